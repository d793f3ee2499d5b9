#include "ui/forms/Form_KTR_ToolsWindow.h"

#include "core/HighPerformanceTimer.h"
#include "ui/WindowFramework.h"

#include <QLabel>
#include <QVBoxLayout>

namespace marlith {

TFormKTRToolsWindow::TFormKTRToolsWindow(const QString& Name, QWidget* Owner)
    : TFormKTR(Name, Owner, Qt::Tool) {
    setWindowTitle(QStringLiteral("FormKTRToolsWindow"));
}

TFormKTRToolsWindow::~TFormKTRToolsWindow() = default;

QWidget* TFormKTRToolsWindow::DragFrame() const {
    return FDragFrame.get();
}

bool TFormKTRToolsWindow::FormStartDock() {
    const int64_t now = ProgramClockMS();
    if (now < ToolWindowDragLockedUntil.load())
        return false;
    ToolWindowDragLockedUntil.store(now + 1000);
    FDragFrame =
        std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint |
                                               Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    FDragFrame->setObjectName(QStringLiteral("ToolsDragFrame"));
    FDragFrame->setAttribute(Qt::WA_ShowWithoutActivating);
    FDragFrame->setWindowOpacity(0.5);
    auto* layout = new QVBoxLayout(FDragFrame.get());
    auto* caption = new QLabel(windowTitle() + QStringLiteral(" (@Tools drag)"), FDragFrame.get());
    layout->addWidget(caption, 0, Qt::AlignTop);
    FDragFrame->setGeometry(frameGeometry());
    FDragFrame->show();
    ToolWindowDragLockedUntil.store(ProgramClockMS() + 1000);
    return true;
}

void TFormKTRToolsWindow::FormEndDock() {
    FDragFrame.reset();
}

} // namespace marlith

#include "moc_Form_KTR_ToolsWindow.cpp"
