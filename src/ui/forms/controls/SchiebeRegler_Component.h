#pragma once

// The faders: a horizontal or vertical bar whose filled length shows an
// integer value, changed by the mouse in absolute mode (the value follows
// the pointer) or relative mode (coarse steps with the left button, fine
// steps with the right one, every 3 pixels), reset to its standard value by a
// double-click. The volume fader marks the unity point and shows decibels;
// the brightness fader shows the part above the device's limit. The value
// rules live in ui/SchiebeRegler_Values.

#include "core/Globale_Definitionen_Designtime.h"
#include "ui/SchiebeRegler_Values.h"

#include <QFrame>
#include <functional>

namespace marlith {

class TSchiebeRegler : public QFrame {
    Q_OBJECT
public:
    // Sender and whether the user's mouse made the change.
    using TValueChangedEvent = std::function<void(QObject* Sender, bool ValueChangedByMouse)>;

    explicit TSchiebeRegler(QWidget* Parent = nullptr);
    ~TSchiebeRegler() override;

    int Value() const { return FRange.Value(); }
    // Limited to the range; a write of the current value changes nothing.
    // Repaints, runs ValueChanged and fires OnValueChanged.
    virtual void SetValue(int V);
    // Sets the value without firing OnValueChanged (for showing a value).
    void UpdateValue(int Wert);
    // Brings the value back into the range.
    virtual void ClampValue();

    int MinValue() const { return FRange.MinValue(); }
    void SetMinValue(int V);
    int MaxValue() const { return FRange.MaxValue(); }
    void SetMaxValue(int V);
    int StandardValue() const { return FStandardValue; }
    void SetStandardValue(int V);
    int Increment_L() const { return FIncrement_L; }
    void SetIncrement_L(int V) { FIncrement_L = V; }
    int Increment_R() const { return FIncrement_R; }
    void SetIncrement_R(int V) { FIncrement_R = V; }
    bool AbsoluteMode() const { return FAbsoluteMode; }
    void SetAbsoluteMode(bool V) { FAbsoluteMode = V; }
    TColor BalkenColor() const { return FBalkenColor; }
    void SetBalkenColor(TColor V);
    bool Vertical() const { return FVertical; }
    void SetVertical(bool V);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool V);

    TValueChangedEvent OnValueChanged;

    bool MouseChangingValue() const { return FMouseChangingValue; }
    // The pointer position (client) that stands for the current value.
    QPoint MausPos() const { return FMausPos; }

protected:
    // Runs after every change of the value.
    virtual void ValueChanged() {}

    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

    // The paint rectangle.
    void ComputePaintRect();
    int ValueX(int V) const;
    void FillPanel(QPainter& P, const QRect& R) const;
    void DrawBarOutline(QPainter& P, int ValueX) const;
    void EndMouseChange();
    void MoveMouseToValuePosition(const QPoint& Pointer);

    int cl = 1, ct = 1, cw = 0, ch = 0, cr = 0, cb = 0;
    QString Hint_Base;

private:
    TSchiebeReglerRange FRange;
    int FStandardValue = 0;
    int FIncrement_L = 10;
    int FIncrement_R = 1;
    bool FAbsoluteMode = true;
    TColor FBalkenColor;
    bool FVertical = false;
    bool FTransparent = false;
    QPoint FMausPos;
    bool WndProc_Rekursion = false;
    bool FMouseChangingValue = false;
    bool FValueChangedDetached = false;
};

// The volume fader: the unity mark at StandardValue, the part above it in
// red, the level in decibels in the hint.
class TVolumeRegler : public TSchiebeRegler {
    Q_OBJECT
public:
    explicit TVolumeRegler(QWidget* Parent = nullptr);
    // The value that means 100 %.
    int Value100Prozent = 100;

protected:
    void ValueChanged() override;
    void paintEvent(QPaintEvent* Event) override;
};

// The brightness fader (0..100 %): the part above OutputLimit in
// OutputLimitColor.
class TBrightnessRegler : public TSchiebeRegler {
    Q_OBJECT
public:
    explicit TBrightnessRegler(QWidget* Parent = nullptr);
    int OutputLimit() const { return FOutputLimit; }
    void SetOutputLimit(int V);
    TColor OutputLimitColor() const { return FOutputLimitColor; }
    void SetOutputLimitColor(TColor V);

protected:
    void ValueChanged() override;
    void paintEvent(QPaintEvent* Event) override;

private:
    int FOutputLimit = 0;
    TColor FOutputLimitColor = 0x0000FF; // red
};

} // namespace marlith
