// Conversions between play positions (100-ns units), seconds, milliseconds,
// samples and time texts.

#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_Texts.h"
#include "model/clock/GlobalMedia_Manager.h"

#include <cmath>
#include <limits>
#include <mutex>

namespace marlith {

namespace {

// Serialises the position texts of every thread.
std::mutex& PositionsFormattingLock() {
    // A function-local static is created on first use, and the language makes that creation
    // thread-safe.
    static std::mutex lock;
    return lock;
}

// The sample rate the conversions use until a wave mixer answers.
constexpr int32_t PositionsDefaultMixerSampleRate = 44100;

// Numerator / Denominator (Denominator > 0) rounded to the nearest integer,
// halves to even, without the loss of a floating-point division.
int64_t PositionsRoundedDiv(int64_t Numerator, int64_t Denominator) {
    // Integer division cuts toward zero, and the remainder then decides whether to step away from
    // zero. 25 / 10 gives 2 with an exact half and stays at the even 2; 35 / 10 gives 3, which is
    // odd, and becomes 4; -35 / 10 becomes -4.
    int64_t q = Numerator / Denominator;
    const int64_t r = Numerator % Denominator;
    const int64_t twice = 2 * (r < 0 ? -r : r);
    if (twice > Denominator || (twice == Denominator && (q % 2) != 0))
        q += (Numerator < 0) ? -1 : 1;
    return q;
}

// Brings a 128-bit intermediate back to 64 bits by saturating, since a plain cast would wrap to an
// unrelated position.
int64_t PositionsClampToInt64(__int128 Value) {
    if (Value > std::numeric_limits<int64_t>::max())
        return std::numeric_limits<int64_t>::max();
    if (Value < std::numeric_limits<int64_t>::min())
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(Value);
}

int32_t PositionsMixerSampleRate(const TMediaWaveMixer* Mixer) {
    // The result is always positive, so callers can divide by it without a test of their own.
    const int32_t rate = Mixer ? Mixer->SampleRate() : PositionsDefaultMixerSampleRate;
    return rate > 0 ? rate : PositionsDefaultMixerSampleRate;
}

TZeitFormat PositionsGlobalZeitFormat() {
    // Read once, so the range test and the cast see the same number. A value above the last known
    // format falls back to ZeitFormatHMSHS.
    const uint8_t format = TimeFormat.load();
    return format <= ZeitFormatMS ? static_cast<TZeitFormat>(format) : ZeitFormatHMSHS;
}

} // namespace

int64_t TGlobalMediaManager::SToPositionFloat(double S) const {
    const double value = std::nearbyint(S * FSampleRateForSecond);
    // Written as a negated range test so that NaN lands here too; it is not above 0 and therefore
    // yields the minimum.
    if (!(value > -9.2e18 && value < 9.2e18))
        return value > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

int64_t TGlobalMediaManager::PositionToMS(int64_t P, bool Round) const {
    // Without rounding the fraction is cut toward zero: at 10000 units per ms, 19999 gives 1
    // unrounded and 2 rounded.
    return Round ? PositionsRoundedDiv(P, FSampleRateForMS) : P / FSampleRateForMS;
}

int64_t TGlobalMediaManager::PositionToSample(int64_t P, int32_t aSampleRate) {
    if (aSampleRate <= 0)
        return 0;
    // The product needs 128 bits: at 48000 Hz it would leave int64 for positions beyond about
    // 1.9e14. One second, 10000000 units, gives 48000 samples.
    return PositionsClampToInt64(static_cast<__int128>(P) * aSampleRate / 10'000'000);
}

int64_t TGlobalMediaManager::SampleToPosition(int64_t Sample, int32_t aSampleRate) {
    if (aSampleRate <= 0)
        return 0;
    // The fraction is cut off, so a round trip can lose a sample: sample 1 at 44100 Hz gives
    // position 226, which converts back to sample 0.
    return PositionsClampToInt64(static_cast<__int128>(Sample) * 10'000'000 / aSampleRate);
}

int64_t TGlobalMediaManager::PositionToWaveMixerSample(int64_t P) const {
    const __int128 scaled = static_cast<__int128>(P) * PositionsMixerSampleRate(FWaveMixer.get());
    return PositionsClampToInt64(scaled / FSampleRateForSecond);
}

double TGlobalMediaManager::WaveMixerSampleToPosition(int64_t Sample) const {
    // The sample number is converted as if it were seconds and divided by the rate afterwards in
    // double, which keeps fractions of a unit.
    return static_cast<double>(SToPosition(Sample)) / PositionsMixerSampleRate(FWaveMixer.get());
}

QString TGlobalMediaManager::WaveMixerSampleToTimeStr(int32_t Sample) const {
    return PositionToTimeStr(WaveMixerSampleToPosition(Sample));
}

int64_t TGlobalMediaManager::GridPosition(int64_t APos) const {
    double gridLength = 0.0;
    int32_t gridOffset = 0;
    {
        // Length and offset are copied under one lock, so the calculation below works with a
        // matching pair.
        std::lock_guard guard(CS_GetPlayPosition);
        gridLength = ProjectSettings->ProjectSettings.Grid_Length;
        gridOffset = ProjectSettings->ProjectSettings.Grid_Offset;
    }
    // A length of zero, below zero or NaN means there is no grid to snap to, and the position
    // comes back unchanged.
    if (!(gridLength > 0.0))
        return APos;
    // Adding half a grid length before cutting picks the nearest line: position 1700 with length
    // 1000 and offset 100 gives 2100 / 1000, cut to 2, and so 2100.
    const double q = std::trunc((static_cast<double>(APos) - gridOffset + gridLength / 2.0) / gridLength);
    return static_cast<int64_t>(std::trunc(q * gridLength + gridOffset));
}

QString TGlobalMediaManager::PositionToTimeStr(int64_t P, bool Shorten) const {
    std::lock_guard guard(PositionsFormattingLock());
    const TZeitFormat format = PositionsGlobalZeitFormat();
    if (P < 0) {
        // The smallest value has no positive counterpart.
        const int64_t magnitude =
            P == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -P;
        // The formatter is given a magnitude without sign, and the minus is put in front here.
        return QLatin1Char('-') + SamplesToZeitFormatStr(magnitude, FSampleRateForSecond, format, Shorten);
    }
    return SamplesToZeitFormatStr(P, FSampleRateForSecond, format, Shorten);
}

QString TGlobalMediaManager::PositionToTimeStr(double P) const {
    const double rounded = std::nearbyint(P);
    // Stays 0 for NaN, which fails all three tests below. Values too large for int64 are saturated
    // before the cast.
    int64_t position = 0;
    if (rounded >= 9.2e18)
        position = std::numeric_limits<int64_t>::max();
    else if (rounded <= -9.2e18)
        position = std::numeric_limits<int64_t>::min();
    else if (rounded == rounded)
        position = static_cast<int64_t>(rounded);
    return PositionToTimeStr(position, false);
}

QString TGlobalMediaManager::PositionToTimeStrInFormat(int64_t P, uint8_t ZeitFormat) const {
    std::lock_guard guard(PositionsFormattingLock());
    // Cast without the range test used for the global format, so callers have to pass the number
    // of an existing format.
    const auto format = static_cast<TZeitFormat>(ZeitFormat);
    if (P < 0) {
        const int64_t magnitude =
            P == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -P;
        return QLatin1Char('-') + SamplesToZeitFormatStr(magnitude, FSampleRateForSecond, format, false);
    }
    return SamplesToZeitFormatStr(P, FSampleRateForSecond, format, false);
}

QString TGlobalMediaManager::MSToTimeStr(int64_t MS, bool Shorten) const {
    // With 1000 units per second the sample formatter serves for milliseconds as well.
    return SamplesToZeitFormatStr(MS, 1000, PositionsGlobalZeitFormat(), Shorten);
}

int64_t TGlobalMediaManager::TimeStrToMS(const QString& TimeStr) const {
    // Set beforehand, so the result is defined even if the parser leaves it untouched.
    int64_t value = 0;
    TimeTextToValue(value, 1000, TimeStr, false);
    return value;
}

int64_t TGlobalMediaManager::TimeStrToPosition(const QString& TimeStr,
                                               bool AllowDoublepointForThousands) const {
    int64_t value = 0;
    TimeTextToValue(value, FSampleRateForSecond, TimeStr, AllowDoublepointForThousands);
    return value;
}

double TGlobalMediaManager::TimeStrToPositionD(const QString& TimeStr) const {
    double value = 0.0;
    TimeTextToValueFloat(value, FSampleRateForSecond, TimeStr);
    return value;
}

int64_t TGlobalMediaManager::GetPlayPositionMS() {
    // The divisor is the number of position units per millisecond. Rounding goes to the nearest
    // millisecond, unlike the unrounded form of PositionToMS.
    return PositionsRoundedDiv(GetPlayPosition(), FSampleRateForSecond / 1000);
}

} // namespace marlith
