#pragma once

#include <QString>
#include <cstdint>

namespace marlith {

// Stopwatch on the system's monotonic counter (nanosecond ticks). One owner
// starts it; any thread may read it afterwards.
class THighPerformanceTimer {
public:
    explicit THighPerformanceTimer(bool StartOnCreate);

    // The counter's current value; the program's counter source in tests.
    static int64_t ReadCounter();

    void Start();

    bool IsHighResolution() const { return fIsHighResolution; }
    int64_t Frequency() const { return fFrequency; }

    int64_t ElapsedTicks() const;
    int64_t ElapsedMilliseconds() const;
    // Tenths of a millisecond.
    int64_t ElapsedMillisecondsPlus1() const;
    int64_t ElapsedMikroseconds() const;
    int64_t ElapsedNanoseconds() const;

    static float MikrosecondsToSecond(int64_t Mikrosecs);

    // "%d days, hh:nn:ss.z"
    QString ElapsedStrMilliseconds() const;
    QString ElapsedStrMikroseconds() const;
    // Milliseconds elapsed since BaseTimeMikroseconds (a value of this
    // stopwatch's ElapsedMikroseconds) with Digits (0..3) decimals.
    QString ElapsedStrMillisecondsPlus(int64_t BaseTimeMikroseconds, int Digits) const;

private:
    int64_t Scaled(int64_t PerSecond) const;

    int64_t fFrequency;
    bool fIsHighResolution;
    int64_t fStartCount = 0;
};

// Replaces the counter under every stopwatch and the program clock; for
// tests that drive time by hand. nullptr restores the system counter. The
// source returns nanoseconds.
using TCounterSource = int64_t (*)();
void SetCounterSourceForTesting(TCounterSource Source);

// The program clock: milliseconds since the clock was created, scaled by the
// master clock speed rate. Callable from any thread.
int64_t ProgramClockMS();
int64_t ProgramTickCount();
// The same clock (origin and master speed rate) in 100-ns units, for
// positions that must move between two milliseconds.
int64_t ProgramClockFine();
// Unscaled microseconds and 100-ns units of the clock timer.
int64_t ProgramClockMicroseconds();
int64_t ProgramClock100ns();

double GetMasterClockSpeedRate();
// Changes the rate without a jump of the clock; logs the change and hands it
// to the persist hook (the global settings store it as "RealtimeClockSpeedRate").
void SetMasterClockSpeedRate(double Rate);
using TClockRatePersistHook = void (*)(double Rate);
void SetMasterClockSpeedRatePersistHook(TClockRatePersistHook Hook);

// Creates the clock timer when it does not exist (done by the global
// initialisation so the clock starts at 0 there).
void EnsureProgramClock();

// 100-ns units <-> milliseconds (truncating toward zero).
constexpr int64_t RefTimeToMS(int64_t Value) { return Value / 10000; }
constexpr int64_t MSToRefTime(int64_t Value) { return Value * 10000; }

// Formats a millisecond duration as the stopwatch texts do: "%d days, hh:nn:ss.z".
QString DaysTimeText(int64_t Milliseconds);

} // namespace marlith
