#pragma once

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

    // Starts a dock drag; false (cancelled) while ToolWindowDragLockedUntil
    // lies ahead of the program clock.
    bool FormStartDock();
    // Ends the dock drag and removes the drag frame.
    void FormEndDock();
    QWidget* DragFrame() const;

private:
    std::unique_ptr<QWidget> FDragFrame;
};

} // namespace marlith
