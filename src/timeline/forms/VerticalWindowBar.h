#pragma once

// The vertical window bar: scrolls and zooms one child window vertically.
// Its own client height stands for the visible height, the window's top
// (never positive) is the scroll position and the window's height the zoom.
// The left button drags the thumb absolutely, the right button 1:1; either
// end of the thumb zooms; a double click fits the window into the bar. An
// end drag only moves the thumb end while the pointer moves; the window is
// resized once, when the pointer has rested for 2 s or at the release.

#include "core/Globale_Definitionen_Designtime.h"
#include "timeline/ScrollZoomBar.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QTimer;

namespace marlith {

class TVerticalWindowBar : public QWidget {
    Q_OBJECT
public:
    enum TActionModus : uint8_t { Idle, Scrolling, ZoomTop, ZoomBottom };

    explicit TVerticalWindowBar(QWidget* Parent = nullptr);
    ~TVerticalWindowBar() override;

    QWidget* ControlWindow() const { return FControlWindow; }
    void SetControlWindow(QWidget* Value);
    TColor ColorBalken() const { return FColorBalken; }
    void SetColorBalken(TColor Value);
    TScrollZoomBarStatus BarState() const { return FBarState; }
    void SetBarState(TScrollZoomBarStatus Value);
    bool AdjustControlWindowHeightIfResized = true;
    // A window lower than the bar is made as high as the bar when the bar
    // resizes. The timeline turns this off: its tracks keep their own
    // heights and the space below the last track stays empty.
    bool GrowControlWindowToBar = true;

    void SetControlWindowHeight(int32_t Height);
    void SetControlWindowTop(int32_t Top);
    void IdleAction(int64_t IdleTime);

    TActionModus Modus() const { return FModus; }
    double Faktor() const { return FFaktor; }
    const QRect& Balken() const { return FBalken; }
    // The time source of the end-drag rest (program-clock milliseconds).
    std::function<int64_t()> Clock;
    // Applies a pending end-drag zoom once the pointer has rested for 2 s
    // (the bar's timer calls it).
    void CheckZoomRest();
    bool ZoomPending() const { return FZoomPending; }

    std::function<void(TVerticalWindowBar* Sender, int32_t NewHeight)> OnWindowHeightChanged;
    std::function<void(TVerticalWindowBar* Sender, QPainter& Canvas)> OnOwnPainting;
    std::function<void(TVerticalWindowBar* Sender, int32_t YPos)> OnGetHintText;
    std::function<void(int32_t Value)> OnChangeTop;
    std::function<void(int32_t Value)> OnChangeHeight;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
    void HandleMouse(bool IsPress, QPoint Pos, Qt::MouseButtons Buttons);
    void CalcBalken();
    void ApplyPendingZoom();
    int64_t Now() const;

    QPointer<QWidget> FControlWindow;
    TColor FColorBalken;
    TScrollZoomBarStatus FBarState = szbsNormal;
    QPoint oldMausPos;
    TActionModus FModus = Idle;
    int32_t YOffset = 0;
    double FFaktor = 1;
    QRect FBalken;
    double Merker_TopFaktor = 0;
    bool FZoomPending = false;
    int64_t FZoomApplyAt = 0;
    QTimer* FZoomTimer;
};

} // namespace marlith
