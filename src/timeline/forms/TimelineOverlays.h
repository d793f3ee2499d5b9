#pragma once

// The two overlays laid over the timeline's tracks: the locator line and the
// rubber band of a rectangle selection. Both are mouse-transparent child
// widgets painted over the tracks, so moving the locator moves a one-pixel
// widget instead of repainting the tracks.

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <cstdint>

namespace marlith {

class TMehrSpurControl;

// The dashed locator line; one per program, bound to the timeline that
// last placed it.
class TLocatorWindow : public QWidget {
    Q_OBJECT
public:
    explicit TLocatorWindow(QWidget* Parent);
    // The timeline the line is bound to; nullptr: the next update re-parents it.
    QPointer<TMehrSpurControl> BoundTo;

protected:
    void paintEvent(QPaintEvent* Event) override;
};

// The translucent rectangle a rubber-band drag shows.
class TSelectedRectWindow : public QWidget {
    Q_OBJECT
public:
    explicit TSelectedRectWindow(TMehrSpurControl* Owner);
    // Bounds last applied, in the owner's client coordinates.
    QRect DrawRect;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    TMehrSpurControl* FOwner;
};

// Opacity of the rubber band over the tracks.
inline constexpr int SelectedRectWindowAlpha = 64;

// The colour the locator line is drawn in: black and system colours become
// value 1 so the line never vanishes into a black background key.
uint32_t LocatorLineColor(uint32_t Color);

// The one locator window (nullptr while none exists or after it was freed
// together with the widget it was placed in).
TLocatorWindow* LocatorWindow();
// A refresh of the locator window is pending for the next idle pass.
bool LocatorRefreshRequested();
void SetLocatorRefreshRequested(bool Value);
// Whether the locator window was last shown (not hidden) and where.
bool LocatorWindowShown();
QRect LocatorWindowBounds();

} // namespace marlith
