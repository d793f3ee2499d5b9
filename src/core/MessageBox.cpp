#include "core/MessageBox.h"

#include "core/Global_Log.h"
#include "core/HeldProgramLocks.h"
#include "core/MainThread.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>

namespace marlith {

namespace {
std::atomic<TMessageBoxHookProc> MessageBoxHook{nullptr};
}

uint32_t MessageBoxButtonSet(uint32_t Flags) {
    const uint32_t bits = Flags & 0xF;
    if ((bits & 5) == 5)
        return MB_RETRYCANCEL;
    if (bits & 4)
        return MB_YESNO;
    if ((bits & 3) == 3)
        return MB_YESNOCANCEL;
    if (bits & 2)
        return MB_ABORTRETRYIGNORE;
    if (bits & 1)
        return MB_OKCANCEL;
    return MB_OK;
}

int MessageBoxButtonCount(uint32_t Flags) {
    switch (MessageBoxButtonSet(Flags)) {
    case MB_OKCANCEL:
    case MB_YESNO:
    case MB_RETRYCANCEL:
        return 2;
    case MB_ABORTRETRYIGNORE:
    case MB_YESNOCANCEL:
        return 3;
    default:
        return 1;
    }
}

int MessageBoxButtonResult(uint32_t Flags, int ButtonIndex) {
    static const int Sets[6][3] = {
        {IDOK, 0, 0},     {IDOK, IDCANCEL, 0},   {IDRETRY, IDABORT, IDIGNORE}, {IDYES, IDNO, IDCANCEL},
        {IDYES, IDNO, 0}, {IDRETRY, IDCANCEL, 0}};
    if (ButtonIndex < 0 || ButtonIndex >= MessageBoxButtonCount(Flags))
        return 0;
    return Sets[MessageBoxButtonSet(Flags)][ButtonIndex];
}

int MessageBoxDefaultResult(uint32_t Flags) {
    const int index = ((Flags & MB_DEFBUTTON2) && MessageBoxButtonCount(Flags) > 1) ? 1 : 0;
    return MessageBoxButtonResult(Flags, index);
}

int MessageBoxSafeResult(uint32_t Flags) {
    const int named = int((Flags & MB_SAFEANSWERMASK) >> 12);
    if (named == 0)
        return 0;
    for (int i = 0; i < MessageBoxButtonCount(Flags); ++i)
        if (MessageBoxButtonResult(Flags, i) == named)
            return named;
    return 0;
}

int MessageBoxUnattendedResult(uint32_t Flags) {
    const int safe = MessageBoxSafeResult(Flags);
    return safe != 0 ? safe : MessageBoxDefaultResult(Flags);
}

QString MessageBoxResultText(int Result) {
    switch (Result) {
    case IDOK:
        return QStringLiteral(" -> OK");
    case IDCANCEL:
        return QStringLiteral(" -> Cancel");
    case IDABORT:
        return QStringLiteral(" -> Abort");
    case IDRETRY:
        return QStringLiteral(" -> Retry");
    case IDIGNORE:
        return QStringLiteral(" -> Ignore");
    case IDYES:
        return QStringLiteral(" -> Yes");
    case IDNO:
        return QStringLiteral(" -> No");
    default:
        return QStringLiteral(" -> ") + QString::number(Result);
    }
}

void SetMessageBoxHook(TMessageBoxHookProc Hook) {
    MessageBoxHook.store(Hook);
}

TMessageBoxHookProc GetMessageBoxHook() {
    return MessageBoxHook.load();
}

namespace {
thread_local const QString* UnattendedCause = nullptr;
} // namespace

TUnattendedQuestionsScope::TUnattendedQuestionsScope(const QString& Cause)
    : FOuter(UnattendedCause), FCause(Cause) {
    UnattendedCause = &FCause;
}

TUnattendedQuestionsScope::~TUnattendedQuestionsScope() {
    UnattendedCause = FOuter;
}

QString UnattendedQuestionsCause() {
    return UnattendedCause ? *UnattendedCause : QString();
}

int KTRMessageBox(const QString& Text, const QString& Caption, uint32_t Flags, int TimeOutMS) {
    if (const QString cause = UnattendedQuestionsCause(); !cause.isEmpty()) {
        const int result = MessageBoxUnattendedResult(Flags);
        GlobalLog(QStringLiteral("Messagebox [") + Caption + QStringLiteral(" - ") + Text +
                  QStringLiteral("] not asked (") + cause + QLatin1Char(')') + MessageBoxResultText(result));
        return result;
    }
    // Also where nobody waits for the answer (no box is shown): the code
    // path is the same one an operator's question takes.
    CheckNoProgramLockAtModal(QStringLiteral("message box [") + Caption + QStringLiteral(" - ") + Text +
                              QLatin1Char(']'));
    if (TMessageBoxHookProc hook = MessageBoxHook.load()) {
        const TProgramLockCheckDone checked;
        return hook(Text, Caption, Flags, TimeOutMS);
    }
    const int result = MessageBoxUnattendedResult(Flags);
    GlobalLog(QStringLiteral("Messagebox [") + Caption + QStringLiteral(" - ") + Text + QLatin1Char(']') +
              MessageBoxResultText(result));
    return result;
}

void KTRMessageBoxWithoutLocks(const QString& Text, const QString& Caption, uint32_t Flags, int TimeOutMS,
                               bool Post) {
    if (!Post && IsMainThread() && ProgramLocksHeldByThisThread() == 0) {
        KTRMessageBox(Text, Caption, Flags, TimeOutMS);
        return;
    }
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [Text, Caption, Flags, TimeOutMS] { KTRMessageBox(Text, Caption, Flags, TimeOutMS); });
}

} // namespace marlith
