#pragma once

// The scroll/zoom bar and the area bar as widgets: they paint the range
// model of timeline/ScrollZoomBar.h with the style's scroll-bar parts,
// hand it the mouse and carry out what it asks (repaints, pointer moves,
// cursors and hints). TWaveViewBaseControl is the waveform view a bar can
// drive.

#include "core/Globale_Definitionen_Designtime.h"
#include "timeline/ScrollZoomBar.h"

#include <QWidget>
#include <memory>

namespace marlith {

// A waveform view a bar can drive; the wave views derive from it.
class TWaveViewBaseControl : public QWidget, public TWaveViewLink {
    Q_OBJECT
public:
    explicit TWaveViewBaseControl(QWidget* Parent = nullptr) : QWidget(Parent) {}
};

class TScrollZoomBar : public QWidget {
    Q_OBJECT
public:
    explicit TScrollZoomBar(QWidget* Parent = nullptr);
    ~TScrollZoomBar() override;

    TScrollZoomBarRange& Range() { return *FRange; }
    const TScrollZoomBarRange& Range() const { return *FRange; }
    int64_t Min() const { return FRange->Min(); }
    int64_t Max() const { return FRange->Max(); }
    int64_t Position() const { return FRange->Position(); }
    int64_t Bereich() const { return FRange->Bereich(); }
    void SetMin(int64_t Value) { FRange->SetMin(Value); }
    void SetMax(int64_t Value) { FRange->SetMax(Value); }
    void SetPosition(int64_t Value) { FRange->SetPosition(Value); }
    void SetBereich(int64_t Value) { FRange->SetBereich(Value); }
    void SetPositionBereich(int64_t NewPosition, int64_t NewBereich) {
        FRange->SetPositionBereich(NewPosition, NewBereich);
    }

    TScrollZoomBarStatus BarState() const { return FBarState; }
    void SetBarState(TScrollZoomBarStatus Value);
    TColor ColorBalken() const { return FColorBalken; }
    void SetColorBalken(TColor Value);
    // The linked waveform view; its destruction unlinks it.
    TWaveViewBaseControl* WaveViewControl() const { return FWaveView; }
    void SetWaveViewControl(TWaveViewBaseControl* Value);
    // Sets the thumb's look from the pointer and the buttons.
    void IdleAction(int64_t IdleTime);

protected:
    TScrollZoomBar(QWidget* Parent, std::unique_ptr<TScrollZoomBarRange> ARange);
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    // The thumb strip with its caption.
    void PaintBar(QPainter& Canvas, const QRect& Clip);
    void HandleMouse(QMouseEvent* Event, TScrollZoomMouse::Kind Kind);
    void SyncClientSize();

    std::unique_ptr<TScrollZoomBarRange> FRange;

private:
    void Init();
    TScrollZoomBarStatus FBarState = szbsNormal;
    TColor FColorBalken = 0;
    TWaveViewBaseControl* FWaveView = nullptr;
    QMetaObject::Connection FWaveViewDestroyed;
};

// The area bar: the bar plus an overview strip with the area and the
// locator on the whole range, and a time ruler for the visible window.
class TScrollZoomBereichBar : public TScrollZoomBar {
    Q_OBJECT
public:
    explicit TScrollZoomBereichBar(QWidget* Parent = nullptr);

    TScrollZoomBereichBarRange& Range() { return static_cast<TScrollZoomBereichBarRange&>(*FRange); }
    const TScrollZoomBereichBarRange& Range() const {
        return static_cast<const TScrollZoomBereichBarRange&>(*FRange);
    }
    int64_t AreaStart() const { return Range().AreaStart(); }
    int64_t AreaStop() const { return Range().AreaStop(); }
    int64_t Locator() const { return Range().Locator(); }
    void SetAreaStart(int64_t Value) { Range().SetAreaStart(Value); }
    void SetAreaStop(int64_t Value) { Range().SetAreaStop(Value); }
    void SetLocator(int64_t Value) { Range().SetLocator(Value); }

    TColor ColorBereich = 0x808080;    // grey
    TColor ColorLocator = 0x808000;    // teal
    TColor ColorHintergrund = 0x000000; // black
    // The first rows below the dividing lines, as last painted.
    int32_t Top_Overview() const { return FTop_Overview; }
    int32_t Top_ZeitLeiste() const { return FTop_ZeitLeiste; }
    // The ruler's ticks and labels as the last paint drew them.
    const std::vector<TRulerLabel>& LastRulerLabels() const { return FLastRulerLabels; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    int32_t FTop_Overview = 0;
    int32_t FTop_ZeitLeiste = 0;
    std::vector<TRulerLabel> FLastRulerLabels;
};

// QColor of a colour value (system colours resolved).
QColor ColorOf(TColor Color);

} // namespace marlith
