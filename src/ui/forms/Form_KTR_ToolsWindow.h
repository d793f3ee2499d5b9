#pragma once

#include "core/forms/DragDockObjectEx_AlphaBlend.h"
#include "ui/forms/Form_KTR.h"

#include <memory>

namespace marlith {

class TFormKTR;

// A window that docks tool windows as its pages. The drag of a tool window
// ends here: a drop on the site's target docks the window, a floating drop
// of a docked window undocks it.
class TToolWindowDockSite {
public:
    virtual ~TToolWindowDockSite() = default;
    virtual void DockToolWindow(TFormKTR* Form) = 0;
    virtual void UndockToolWindow(TFormKTR* Form, const QRect& Rect) = 0;
};

// The base of the dockable tool windows. A dock drag shows a half-transparent
// frame captioned with the window's caption and " (@Tools drag)"; a new drag
// is refused within a second of the last one.
class TFormKTRToolsWindow : public TFormKTR {
    Q_OBJECT
public:
    TFormKTRToolsWindow(const QString& Name, QWidget* Owner = nullptr);
    ~TFormKTRToolsWindow() override;

    // Starts a dock drag at the cursor (the current one by default); false
    // (cancelled) while ToolWindowDragLockedUntil lies ahead of the program
    // clock.
    bool FormStartDock();
    bool FormStartDock(const QPoint& Cursor);
    // The mouse moved during the drag: the frame follows or snaps to a dock site.
    void FormDockMove(const QPoint& Cursor);
    // Ends the dock drag and removes the drag frame; a floating window moves
    // to where the frame was shown.
    void FormEndDock();
    QWidget* DragFrame() const;
    TDragDockObjectEx_AlphaBlend* DragObject() const { return FDragObject.get(); }
    // The dock site Form is docked into; nil while it floats.
    static TToolWindowDockSite* DockSiteOf(QWidget* Form);
    // Makes Grip the handle whose mouse drag runs the dock drag.
    void InstallDockGrip(QWidget* Grip);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    std::unique_ptr<TDragDockObjectEx_AlphaBlend> FDragObject;
    QWidget* FDockGrip = nullptr;
};

} // namespace marlith
