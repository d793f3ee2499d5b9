#include "core/MessageBox.h"

#include "core/Global_Log.h"

#include <atomic>

namespace marlith {

namespace {
std::atomic<TMessageBoxHookProc> MessageBoxHook{nullptr};
}

int MessageBoxButtonCount(uint32_t Flags) {
    switch (Flags & 0xF) {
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
    static const int Sets[6][3] = {{IDOK, 0, 0},          {IDOK, IDCANCEL, 0},     {IDABORT, IDRETRY, IDIGNORE},
                                   {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, 0},        {IDRETRY, IDCANCEL, 0}};
    const uint32_t set = Flags & 0xF;
    if (set > MB_RETRYCANCEL)
        return IDOK;
    if (ButtonIndex < 0 || ButtonIndex >= MessageBoxButtonCount(Flags))
        return 0;
    return Sets[set][ButtonIndex];
}

int MessageBoxDefaultResult(uint32_t Flags) {
    const int index = ((Flags & MB_DEFBUTTON2) && MessageBoxButtonCount(Flags) > 1) ? 1 : 0;
    return MessageBoxButtonResult(Flags, index);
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

void SetMessageBoxHook(TMessageBoxHookProc Hook) { MessageBoxHook.store(Hook); }

int KTRMessageBox(const QString& Text, const QString& Caption, uint32_t Flags, int TimeOutMS) {
    if (TMessageBoxHookProc hook = MessageBoxHook.load())
        return hook(Text, Caption, Flags, TimeOutMS);
    const int result = MessageBoxDefaultResult(Flags);
    GlobalLog(QStringLiteral("Messagebox [") + Caption + QStringLiteral(" - ") + Text + QLatin1Char(']') +
              MessageBoxResultText(result));
    return result;
}

} // namespace marlith
