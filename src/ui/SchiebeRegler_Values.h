#pragma once

// The value side of the faders, without pixels: the range with its limits,
// the value a pointer position means in absolute mode, the steps of a move in
// relative mode, where the value lies on the fader, and the hint texts of the
// volume and brightness faders. The widgets (SchiebeRegler_Component) paint
// and handle the mouse around these.

#include <QString>

namespace marlith {

class TSchiebeReglerRange {
public:
    int MinValue() const { return FMinValue; }
    int MaxValue() const { return FMaxValue; }
    int Value() const { return FValue; }

    // The value limited to the range; false when that is the current value.
    bool SetValue(int V);
    // A new minimum at or above the maximum pushes the maximum to minimum+1
    // (and the other way round); false when equal. The caller clamps the
    // value afterwards.
    bool SetMinValue(int V);
    bool SetMaxValue(int V);
    // The value limited to the range.
    int Clamped(int V) const;

    // Position of the value in the range, 0..1.
    double Fraction() const;
    // Absolute mode: the value at a fraction of the fader (0 = minimum end),
    // rounded to the nearest integer, halves to even.
    int ValueAtFraction(double Fraction) const;

private:
    int FValue = -1; // so the first assignment always counts as a change
    int FMinValue = 0;
    int FMaxValue = 100;
};

// Relative mode: whole steps in a pointer travel (3 pixels each, truncated
// toward zero).
int SchiebeReglerRelativeSteps(int Travel);
// Pixel of a fraction along a size (rounded, halves to even).
int SchiebeReglerPixel(double Fraction, int Size);

// "Volume: 0.00 dB": the value as percent of Value100Prozent on the
// 1024-based gain scale in decibels ("-inf. dB" for silence).
QString VolumeReglerHint(const QString& HintBase, int Value, int Value100Prozent);
// "Brightness: 40%".
QString BrightnessReglerHint(const QString& HintBase, int Value);

} // namespace marlith
