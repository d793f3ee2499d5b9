#include "ui/AudioSamplePeakData.h"

#include "core/Globale_Definitionen_Designtime.h"

#include <algorithm>
#include <cmath>

namespace marlith {

namespace {

// Pixel length of a level in a range over a size.
int PeakDataPixelLength(double Level, double Bereich, int Size, bool Horizontal) {
    if (Size <= 0 || !(Bereich > 0))
        return 0;
    const double scaled = std::trunc(Level / Bereich * Size);
    const int length = int(std::clamp(scaled, -1.0, double(Size) + 1));
    return Horizontal ? std::clamp(length, 0, Size) : std::clamp(Size - length, 0, Size);
}

} // namespace

TAudioSamplePeakMeter::TAudioSamplePeakMeter() {
    FColorMaxAlltime.fill(FColorLowArea);
    FColorMax.fill(FColorLowArea);
}

TAudioSamplePeakMeter::TFeedResult TAudioSamplePeakMeter::Ausschlag(const TSample64& PeakSample,
                                                                    int nChannels, int64_t ActualPosition,
                                                                    int64_t NowMS) {
    TFeedResult result;
    const int64_t elapsed = NowMS - FAlteZeit;
    FAlteZeit = NowMS;
    FChannels = std::clamp(nChannels, 0, PeakMeterChannels_MAX);
    const double fall = std::max(0.0, double(elapsed) * FBereich / double(FIndolence));
    bool changed = false;
    for (int i = 0; i < FChannels; ++i) {
        // A value that is no number counts as silence.
        const double input = std::isfinite(PeakSample.F[i]) ? PeakSample.F[i] : 0.0;
        FPeakSample[i] = std::max(0.0, std::max(FPeakSample[i] - fall, input));
        if (FAlterMax[i] < NowMS && FPeakSampleMax[i] > 0) {
            FPeakSampleMax[i] = std::max(0.0, FPeakSampleMax[i] - 0.005);
            changed = true;
        }
        if (FPeakSample[i] > FPeakSampleMax[i]) {
            FPeakSampleMax[i] = FPeakSample[i];
            FColorMax[i] = ColorOfLevel(FPeakSample[i]);
            FAlterMax[i] = NowMS + FMaxValueLebensdauer;
            if (FPeakSample[i] > FPeakSampleMaxAlltime[i]) {
                FPeakSampleMaxAlltime[i] = FPeakSample[i];
                FColorMaxAlltime[i] = FColorMax[i];
                FPositionMaxAlltime[i] = ActualPosition;
            }
            changed = true;
        }
    }
    bool levelsMoved = false;
    for (int i = 0; i < FChannels; ++i)
        levelsMoved = levelsMoved || FPeakSample[i] != FPeakSampleAlt[i];
    result.Invalidate = changed || levelsMoved;
    result.HintChanged = changed;
    FPeakSampleAlt = FPeakSample;
    return result;
}

TAudioSamplePeakMeter::TFeedResult TAudioSamplePeakMeter::Ausschlag_Null(int64_t NowMS) {
    return Ausschlag(TSample64{}, FChannels, 0, NowMS);
}

void TAudioSamplePeakMeter::Reset() {
    FPeakSample.fill(0);
    FPeakSampleAlt.fill(0);
    FPeakSampleMax.fill(0);
    FPeakSampleMaxAlltime.fill(0);
    FPositionMaxAlltime.fill(0);
    FBereich = 1.0;
}

void TAudioSamplePeakMeter::SetIndolence(int Value) {
    FIndolence = std::clamp(Value, 50, 10000);
}

TAudioSamplePeakMeter::TColor TAudioSamplePeakMeter::ColorOfLevel(double Level) const {
    if (Level > FMaxArea)
        return FColorMaxArea;
    if (Level > FHighArea)
        return FColorHighArea;
    if (Level > FLowArea)
        return FColorNormalArea;
    return FColorLowArea;
}

void TAudioSamplePeakMeter::ComputePixels(int ClientWidth, int ClientHeight) {
    const int size = FHorizontal ? ClientWidth : ClientHeight;
    for (int i = 0; i < FChannels; ++i) {
        for (double level : {FPeakSample[i], FPeakSampleMax[i], FPeakSampleMaxAlltime[i]})
            if (level > FBereich)
                FBereich = level;
    }
    for (int i = 0; i < FChannels; ++i) {
        FPixel[i] = PeakDataPixelLength(FPeakSample[i], FBereich, size, FHorizontal);
        FPixelMax[i] = PeakDataPixelLength(FPeakSampleMax[i], FBereich, size, FHorizontal);
        FPixelMaxAlltime[i] = PeakDataPixelLength(FPeakSampleMaxAlltime[i], FBereich, size, FHorizontal);
    }
}

QString TAudioSamplePeakMeter::HintText(const std::function<QString(int64_t)>& PositionText) const {
    QString text = QString::number(FChannels) + QStringLiteral(" channels (Doubleclick: Reset)");
    for (int i = 0; i < FChannels; ++i) {
        text +=
            QStringLiteral("\r\n") + QString::number(i + 1) + QStringLiteral(": ") +
            FloatToStrFixed(double(float(FPeakSampleMax[i])), 3) + QStringLiteral("  Max: ") +
            FloatToStrFixed(double(float(FPeakSampleMaxAlltime[i])), 7) + QStringLiteral(" @") +
            (PositionText ? PositionText(FPositionMaxAlltime[i]) : QString::number(FPositionMaxAlltime[i]));
    }
    return text;
}

} // namespace marlith
