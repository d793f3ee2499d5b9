#include "ui/WindowFramework.h"

#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"

namespace marlith {

std::atomic<bool> CloseWithoutConfirmation{false};
std::atomic<bool> CloseQueryAccepted{false};
std::atomic<bool> SessionEnding{false};
std::atomic<bool> ForceWMDropFiles{false};
std::atomic<uint8_t> WindowManagerRequest{0};
std::atomic<int64_t> ToolWindowDragLockedUntil{0};
std::atomic<int> ModalDialogCount{0};

std::atomic<TRefreshHookProc> RefreshHook{nullptr};

namespace {
std::atomic<TSplashHintProc> WindowFrameworkSplashHint{nullptr};
std::atomic<TSplashCloseProc> WindowFrameworkSplashClose{nullptr};
} // namespace

bool ProgramNotReady() {
    return ApplicationInactive.load();
}
bool ApplicationClosing() {
    return ApplicationTerminating.load();
}

void SetSplashCloseProc(TSplashCloseProc Proc) {
    WindowFrameworkSplashClose.store(Proc);
}

void CloseSplashIfShowing() {
    if (TSplashCloseProc proc = WindowFrameworkSplashClose.load())
        proc();
}

void SetSplashHintProc(TSplashHintProc Proc) {
    WindowFrameworkSplashHint.store(Proc);
}

bool ShowSplashHint(const QString& Text) {
    TSplashHintProc proc = WindowFrameworkSplashHint.load();
    if (!proc)
        return false;
    proc(Text);
    return true;
}

bool IsAnyModalDialogShowing() {
    return ModalDialogCount.load() > 0;
}

void WindowManagerLog(const QString& Text) {
    CallLogHook(Text, true, QStringLiteral("KTR window manager"), false);
}

QString DialogAnswerText(int ModalResult) {
    switch (ModalResult) {
    case 1:
        return QStringLiteral(" -> OK");
    case 2:
        return QStringLiteral(" -> Cancel");
    case 3:
        return QStringLiteral(" -> Abort");
    case 4:
        return QStringLiteral(" -> Retry");
    case 5:
        return QStringLiteral(" -> Ignore");
    case 6:
        return QStringLiteral(" -> Yes");
    case 7:
        return QStringLiteral(" -> No");
    case 12:
        return QStringLiteral(" -> All");
    case 13:
        return QStringLiteral(" -> NoToAll");
    case 14:
        return QStringLiteral(" -> YesToAll");
    default:
        return QString();
    }
}

} // namespace marlith
