/*
 * Measures elapsed time from a nanosecond counter and builds on it one program-wide clock whose
 * speed can be changed while it runs. Timers store a start count and scale the difference to the
 * unit asked for. The program clock keeps such a timer with a rate, a base and an offset, and
 * computes its time as (raw - base) * rate + offset. Readers take no lock, while a change of rate
 * is serialised and rebases the clock so that its time does not jump.
 */
#include "core/HighPerformanceTimer.h"

#include "core/Global_Log.h"

#include <QLocale>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>

namespace marlith {

namespace {

std::atomic<TCounterSource> HptCounterSource{nullptr};
std::atomic<TClockRatePersistHook> HptPersistHook{nullptr};

// Readers take no lock: a change of rate (under Lock) makes Version odd while
// it stores the three values, and a reader that saw Version change or odd
// reads again.
struct TProgramClockState {
    // Serialises writers. Store raises Version with a plain load and store, so two writers at once
    // could leave it even in the middle of an update.
    std::recursive_mutex Lock;
    THighPerformanceTimer Timer{true};
    std::atomic<uint32_t> Version{0};
    std::atomic<double> Rate{1.0};
    std::atomic<int64_t> Base{0};   // raw timer milliseconds at the last change of rate
    std::atomic<int64_t> Offset{0}; // program clock at the last change of rate

    struct TValues {
        double Rate;
        int64_t Base;
        int64_t Offset;
    };
    TValues Load() const {
        for (;;) {
            const uint32_t v = Version.load(std::memory_order_acquire);
            const TValues values{Rate.load(std::memory_order_relaxed), Base.load(std::memory_order_relaxed),
                                 Offset.load(std::memory_order_relaxed)};
            // Keeps the three relaxed loads ahead of the second read of Version; without it a mix
            // of old and new values could pass the check.
            std::atomic_thread_fence(std::memory_order_acquire);
            if ((v & 1u) == 0 && Version.load(std::memory_order_relaxed) == v)
                return values;
        }
    }
    // Only with Lock held.
    void Store(const TValues& Values) {
        const uint32_t v = Version.load(std::memory_order_relaxed);
        Version.store(v + 1, std::memory_order_relaxed);
        // Makes the odd Version visible to a reader that sees one of the new values, so that it
        // rejects the mix.
        std::atomic_thread_fence(std::memory_order_release);
        Rate.store(Values.Rate, std::memory_order_relaxed);
        Base.store(Values.Base, std::memory_order_relaxed);
        Offset.store(Values.Offset, std::memory_order_relaxed);
        Version.store(v + 2, std::memory_order_release);
    }
};

// Built on the first call, which also starts the timer: that moment is the clock's zero.
TProgramClockState& ProgramClockState() {
    static TProgramClockState State;
    return State;
}

// The product Ticks * PerSecond overflows 64 bits after a few days of
// nanosecond ticks, so it is formed in 128 bits.
int64_t MulDiv(int64_t Value, int64_t Mul, int64_t Div) {
    return static_cast<int64_t>(static_cast<__int128>(Value) * Mul / Div);
}

} // namespace

// The frequency is in ticks per second and fits the nanoseconds of ReadCounter, so an installed
// counter source has to count in nanoseconds too.
THighPerformanceTimer::THighPerformanceTimer(bool StartOnCreate)
    : fFrequency(1'000'000'000), fIsHighResolution(true) {
    if (StartOnCreate)
        Start();
}

int64_t THighPerformanceTimer::ReadCounter() {
    if (TCounterSource src = HptCounterSource.load())
        return src();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void THighPerformanceTimer::Start() { fStartCount = ReadCounter(); }

int64_t THighPerformanceTimer::ElapsedTicks() const { return ReadCounter() - fStartCount; }

// Truncates toward zero: 1'500'000 ticks at PerSecond 1000 give 1.
int64_t THighPerformanceTimer::Scaled(int64_t PerSecond) const {
    return MulDiv(ReadCounter() - fStartCount, PerSecond, fFrequency);
}

int64_t THighPerformanceTimer::ElapsedMilliseconds() const { return Scaled(1000); }
// Counts tenths of a millisecond: 1.5 ms gives 15.
int64_t THighPerformanceTimer::ElapsedMillisecondsPlus1() const { return Scaled(10'000); }
int64_t THighPerformanceTimer::ElapsedMikroseconds() const { return Scaled(1'000'000); }
int64_t THighPerformanceTimer::ElapsedNanoseconds() const { return Scaled(1'000'000'000); }

float THighPerformanceTimer::MikrosecondsToSecond(int64_t Mikrosecs) {
    return static_cast<float>(static_cast<double>(Mikrosecs) / 1'000'000.0);
}

QString DaysTimeText(int64_t Milliseconds) {
    const int64_t days = Milliseconds / 86'400'000;
    int64_t rest = Milliseconds % 86'400'000;
    // The remainder takes the sign of Milliseconds, so a negative time would put minus signs into
    // the fields.
    if (rest < 0)
        rest = 0;
    const int h = static_cast<int>(rest / 3'600'000);
    const int n = static_cast<int>(rest / 60'000 % 60);
    const int s = static_cast<int>(rest / 1000 % 60);
    const int z = static_cast<int>(rest % 1000);
    return QStringLiteral("%1 days, %2:%3:%4.%5")
        .arg(days)
        .arg(h, 2, 10, QLatin1Char('0'))
        .arg(n, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'))
        .arg(z);
}

QString THighPerformanceTimer::ElapsedStrMilliseconds() const { return DaysTimeText(ElapsedMilliseconds()); }

QString THighPerformanceTimer::ElapsedStrMikroseconds() const {
    return DaysTimeText(ElapsedMikroseconds() / 1000);
}

// Formats microseconds as milliseconds with Digits decimals, cut off and not rounded. 1234 with
// Digits 2 becomes "1.234", then "1.23", and is padded to "01.23".
QString THighPerformanceTimer::ElapsedStrMillisecondsPlus(int64_t BaseTimeMikroseconds, int Digits) const {
    Digits = std::clamp(Digits, 0, 3);
    QString text = QString::number(ElapsedMikroseconds() - BaseTimeMikroseconds);
    // Four digits leave at least one in front of the point: 7 becomes "0007", then "0.007".
    while (text.size() < 4)
        text.prepend(QLatin1Char('0'));
    text.insert(text.size() - 3, QLatin1Char('.'));
    text.chop(3 - Digits);
    const int minPointPos = std::max(Digits + 1, 2); // 1-based position of the point
    while (text.indexOf(QLatin1Char('.')) + 1 < minPointPos)
        text.prepend(QLatin1Char('0'));
    return text;
}

void SetCounterSourceForTesting(TCounterSource Source) { HptCounterSource.store(Source); }

// Fixes the clock's zero now instead of at its first reading.
void EnsureProgramClock() { (void)ProgramClockState(); }

int64_t ProgramClockMS() {
    TProgramClockState& st = ProgramClockState();
    const int64_t raw = st.Timer.ElapsedMilliseconds();
    const TProgramClockState::TValues c = st.Load();
    return static_cast<int64_t>(std::nearbyint(static_cast<double>(raw - c.Base) * c.Rate)) + c.Offset;
}

int64_t ProgramClockFine() {
    TProgramClockState& st = ProgramClockState();
    // 100-ns units like the result: tenths of a millisecond here made every
    // position that follows this clock run at a thousandth of its speed.
    const int64_t raw = st.Timer.ElapsedNanoseconds() / 100;
    const TProgramClockState::TValues c = st.Load();
    // Base and Offset are whole milliseconds, hence the factor 10'000 to 100-ns units.
    return std::llrint(static_cast<double>(raw - c.Base * 10'000) * c.Rate) + c.Offset * 10'000;
}

int64_t ProgramTickCount() { return ProgramClockMS(); }

// Raw time since the clock's zero; the speed rate does not affect it.
int64_t ProgramClockMicroseconds() { return ProgramClockState().Timer.ElapsedMikroseconds(); }

int64_t ProgramClock100ns() { return ProgramClockState().Timer.ElapsedMikroseconds() * 10; }

double GetMasterClockSpeedRate() {
    return ProgramClockState().Load().Rate;
}

void SetMasterClockSpeedRate(double Rate) {
    constexpr double Epsilon = 1.1920930e-7;
    TProgramClockState& st = ProgramClockState();
    {
        std::lock_guard guard(st.Lock);
        const TProgramClockState::TValues c = st.Load();
        // A rate that is practically unchanged is neither stored, logged nor passed to the hook.
        if (std::fabs(c.Rate - Rate) <= Epsilon)
            return;
        const int64_t raw = st.Timer.ElapsedMilliseconds();
        const int64_t now =
            static_cast<int64_t>(std::nearbyint(static_cast<double>(raw - c.Base) * c.Rate)) + c.Offset;
        // The time reached under the old rate becomes the new offset. Going from rate 1 to 2 at
        // raw 10'000 stores base and offset 10'000, so raw 11'000 reads 12'000.
        st.Store({Rate, raw, now});
    }
    GlobalLog(QStringLiteral("Master PC-Clock speedrate changed to ") + QString::number(Rate, 'g', 15), true,
              false, QStringLiteral("Master PC-Clock"));
    // Runs after the lock is released, so a slow hook does not hold up another change of rate.
    if (TClockRatePersistHook hook = HptPersistHook.load())
        hook(Rate);
}

void SetMasterClockSpeedRatePersistHook(TClockRatePersistHook Hook) { HptPersistHook.store(Hook); }

} // namespace marlith
