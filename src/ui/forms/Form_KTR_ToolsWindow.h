#pragma once

#include "core/forms/DragDockObjectEx_AlphaBlend.h"
#include "ui/forms/Form_KTR.h"

#include <memory>

namespace marlith {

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
    // Makes Grip the handle whose mouse drag runs the dock drag.
    void InstallDockGrip(QWidget* Grip);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    std::unique_ptr<TDragDockObjectEx_AlphaBlend> FDragObject;
    QWidget* FDockGrip = nullptr;
};

} // namespace marlith
