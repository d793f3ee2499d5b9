/*
 * Repaints the program's windows directly while long work keeps the main thread from its event
 * loop. RefreshWindowsIfDue limits the rate and passes on to RefreshWindowsNow, which runs the
 * hook and then paints the main, active and progress windows. The state is in plain globals
 * without a lock, so it belongs to the main thread.
 */
#include "ui/forms/RefreshWindows.h"

#include "core/Global_Log.h"
#include "core/HighPerformanceTimer.h"
#include "core/MainThread.h"
#include "ui/PaintPacing.h"
#include "ui/WindowFramework.h"
#include "ui/forms/Form_KTRBaseClass.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <exception>

namespace marlith {

namespace {
bool RefreshWindowsRunning = false;
// Far enough back that the first call is due even at clock time 0.
int64_t RefreshWindowsLastTime = -1'000'000;
QPointer<QWidget> RefreshWindowsProgress;
} // namespace

void SetVisibleProgressWindow(QWidget* Window) {
    RefreshWindowsProgress = Window;
}
QWidget* VisibleProgressWindow() {
    return RefreshWindowsProgress.data();
}

void RefreshWindowsNow() {
    // The hook or a paint handler may call back in here; the running flag stops that from
    // recursing.
    if (!IsMainThread() || RefreshWindowsRunning || !qApp)
        return;
    RefreshWindowsRunning = true;
    ChangeBusyCount(true);
    try {
        // At once, whatever the main window's paint pace: during long work
        // the event loop does not run to paint what waits for it.
        TImmediatePaints now;
        if (TRefreshHookProc hook = RefreshHook.load())
            hook();
        if (QWidget* main = MainEditorWindow(); main && main->isVisible())
            main->repaint();
        if (QWidget* active = QApplication::activeWindow(); active && active != MainEditorWindow())
            active->repaint();
        if (QWidget* progress = RefreshWindowsProgress.data(); progress && progress->isVisible())
            progress->repaint();
    } catch (const std::exception& e) {
        GlobalLog(QStringLiteral("RefreshWindows exception: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        GlobalLog(QStringLiteral("RefreshWindows exception: unknown"));
    }
    ChangeBusyCount(false);
    RefreshWindowsRunning = false;
}

void ResetRefreshWindowsIfDue() {
    RefreshWindowsLastTime = -1'000'000;
}

bool RefreshWindowsIfDue() {
    if (!IsMainThread())
        return false;
    const int64_t now = ProgramClockMS();
    if (now - RefreshWindowsLastTime < 500)
        return false;
    // Stored before painting, so the 500 ms count from the start of a refresh.
    RefreshWindowsLastTime = now;
    RefreshWindowsNow();
    return true;
}

} // namespace marlith
