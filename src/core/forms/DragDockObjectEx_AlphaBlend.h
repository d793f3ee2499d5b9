#pragma once

// The frame shown while a dockable window is dragged: a half-transparent,
// click-through window captioned with the dragged window's caption and
// " (@Tools drag)" that follows the mouse while the window floats and snaps
// to a dock site's rectangle while one is under the mouse. Qt has no dock
// drag for top-level tool windows, so dock sites register their rectangles
// here and the window framework's drag controller asks them.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <memory>

class QWidget;

namespace marlith {

// Where a dragged window would dock: the site under a screen point and the
// rectangle it would take (screen coordinates).
class TDockSiteSource {
public:
    virtual ~TDockSiteSource() = default;
    virtual QObject* DockTargetAt(const QPoint& ScreenPos, QRect& DockRect) const = 0;
};
// Installs the dock sites (not owned; nullptr: none, every drag floats).
void SetDockSiteSource(const TDockSiteSource* Source);
const TDockSiteSource* DockSiteSource();

class TDragDockObjectEx_AlphaBlend {
public:
    // Starts the drag of Form with Caption at the cursor position Cursor.
    TDragDockObjectEx_AlphaBlend(QWidget* Form, const QString& Caption, const QPoint& Cursor);
    ~TDragDockObjectEx_AlphaBlend();
    TDragDockObjectEx_AlphaBlend(const TDragDockObjectEx_AlphaBlend&) = delete;
    TDragDockObjectEx_AlphaBlend& operator=(const TDragDockObjectEx_AlphaBlend&) = delete;

    // A drag object for Sender when it is a form (a top-level widget, or a
    // form docked into another window);
    // nullptr for anything else.
    static std::unique_ptr<TDragDockObjectEx_AlphaBlend> StartFormDock(QObject* Sender, const QPoint& Cursor);

    // The mouse moved: asks the dock sites and places the frame.
    void DragMove(const QPoint& Cursor);
    // Places the frame for the current dock target and rectangle.
    void DrawDragDockImage(const QPoint& Cursor);
    // Ends the drag: the rectangle the window takes (the dock rectangle of
    // its target, or where the frame was shown when it floats); the frame
    // is removed.
    QRect EndDrag();

    QWidget* Frame() const { return FForm.get(); }
    QWidget* OriginalForm() const { return FPOriginalForm.data(); }
    QObject* DragTarget() const { return FDragTarget; }
    const QRect& DockRect() const { return FDockRect; }
    bool Floating() const { return FDragTarget == nullptr; }
    QPoint MouseToTopLeftOfFormOffset() const { return FMouseToTopLeftOfFormOffset; }
    // The frame's opacity: 100 of 255.
    static constexpr int AlphaBlendValue = 100;

private:
    QPointer<QWidget> FPOriginalForm;
    std::unique_ptr<QWidget> FForm;
    QString FCaption;
    QObject* mDragTarget = nullptr;
    QObject* FDragTarget = nullptr;
    QRect FDockRect;
    QPoint FMouseToTopLeftOfFormOffset;
};

} // namespace marlith
