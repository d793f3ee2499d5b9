#pragma once

// The wave editor's stereo peak meter: two bars (one in mono) that jump up to
// each new peak and fall back at a fixed rate, a peak-hold mark per channel
// that sinks after a hold time, an absolute-maximum mark per channel that
// stays until it is reset (a click on the meter), and a three-colour scale.
// Fed with absolute 16-bit peak values through Ausschlag; it keeps its own
// timing with the program clock. Its hint shows the maxima in dB.
//
// No lock of its own: one thread at a time changes it (the wave editor feeds
// it on the main thread only).

#include <QColor>
#include <QFrame>
#include <algorithm>
#include <cstdint>
#include <functional>

namespace marlith {

class TWaveAussteuerungControl : public QFrame {
    Q_OBJECT
public:
    explicit TWaveAussteuerungControl(QWidget* Parent = nullptr);

    // Feeds new peak values (absolute sample values 0..32767).
    void Ausschlag(int32_t nL, int32_t nR);
    void ResetAbsMaxLR();
    void ResetMaxLR();
    QString GetMaxInfo() const;
    // Ausschlag with 0 and 0, then RefreshProc when self refresh is on.
    void TimerEvent();

    bool Horizontal() const { return FHorizontal; }
    void SetHorizontal(bool Value);
    int32_t Bereich() const { return FBereich; }
    void SetBereich(int32_t Value) { FBereich = std::max<int32_t>(1, Value); }
    int32_t L() const { return FL; }
    int32_t R() const { return FR; }
    void SetL(int32_t Value);
    void SetR(int32_t Value);
    bool IsStereo() const { return FIsStereo; }
    void SetIsStereo(bool Value);
    int32_t MaxValueLebensdauer() const { return FMaxValueLebensdauer; }
    void SetMaxValueLebensdauer(int32_t Value) { FMaxValueLebensdauer = Value; }
    int32_t Indolence() const { return FIndolence; }
    void SetIndolence(int32_t Value);
    int32_t TimerRes() const { return FTimerRes; }
    void SetTimerRes(int32_t Value);
    int32_t MaxValue() const { return FMaxValue; }
    void SetMaxValue(int32_t Value) { FMaxValue = Value; }
    int32_t HighArea() const { return FHighArea; }
    void SetHighArea(int32_t Value) { FHighArea = Value; }
    int32_t LowArea() const { return FLowArea; }
    void SetLowArea(int32_t Value) { FLowArea = Value; }
    QColor ColorNormalArea = Qt::yellow;
    QColor ColorLowArea = QColor(0, 255, 0); // lime
    QColor ColorHighArea = Qt::red;
    QColor ColorMaxValue = Qt::white;

    int32_t MaxL() const { return FMaxL; }
    int32_t MaxR() const { return FMaxR; }
    int32_t AbsMaxL() const { return FAbsMaxL; }
    int32_t AbsMaxR() const { return FAbsMaxR; }
    // The colours the marks were set in.
    QColor ColorMaxL() const { return FColorMaxL; }
    QColor ColorAbsMaxL() const { return FColorAbsMaxL; }

    // The colour a value is drawn in.
    QColor LevelColor(int32_t V) const;
    // A value as a row from the top (vertical) or a column (horizontal).
    int ValueToPixelY(int32_t V, int Height) const;
    int ValueToPixelX(int32_t V, int Width) const;

    bool Active_SelfRefresh = false;
    std::function<void()> RefreshProc;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;

private:
    void ChannelStep(int32_t n, int32_t fall, int64_t now, int32_t& F, int32_t& Max, int64_t& AlterMax,
                     QColor& ColorMax, int32_t& AbsMax, QColor& ColorAbsMax, bool& HintDue);
    void Invalidate() { update(); }

    int32_t FL = 0, FR = 0;
    int32_t FLalt = 0, FRalt = 0;
    int32_t FMaxL = 0, FMaxR = 0;
    int32_t FAbsMaxL = 0, FAbsMaxR = 0;
    bool FHorizontal = false;
    bool FIsStereo = true;
    int32_t FMaxValueLebensdauer = 1000;
    int32_t FIndolence = 1000;
    int32_t FTimerRes = 50;
    int32_t FMaxValue = 32767;
    int32_t FHighArea = 30000;
    int32_t FLowArea = 5000;
    int32_t FBereich = 32768;
    int64_t AlterMaxL = 0, AlterMaxR = 0;
    QColor FColorAbsMaxL, FColorAbsMaxR, FColorMaxL, FColorMaxR;
    uint32_t alteZeit = 0;
};

} // namespace marlith
