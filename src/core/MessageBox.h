#pragma once

#include <QString>
#include <cstdint>

namespace marlith {

// Button sets and results of the program's message box.
enum : uint32_t {
    MB_OK = 0,
    MB_OKCANCEL = 1,
    MB_ABORTRETRYIGNORE = 2,
    MB_YESNOCANCEL = 3,
    MB_YESNO = 4,
    MB_RETRYCANCEL = 5,
    MB_DEFBUTTON2 = 0x100,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

inline constexpr int DefaultMessageBoxTimeOutMS = 20000;

// The results of the buttons of a button set, in order (empty for an
// unknown set, which shows OK).
int MessageBoxButtonCount(uint32_t Flags);
int MessageBoxButtonResult(uint32_t Flags, int ButtonIndex);
// The result of the default button: the first, or the second with MB_DEFBUTTON2.
int MessageBoxDefaultResult(uint32_t Flags);
// " -> OK", " -> Cancel", ...: how an answer is logged.
QString MessageBoxResultText(int Result);

// The program's modal message box with time-out. Until the window framework
// installs the real dialog, the question is logged and answered with the
// default button at once.
using TMessageBoxHookProc = int (*)(const QString& Text, const QString& Caption, uint32_t Flags, int TimeOutMS);
void SetMessageBoxHook(TMessageBoxHookProc Hook);
int KTRMessageBox(const QString& Text, const QString& Caption, uint32_t Flags,
                  int TimeOutMS = DefaultMessageBoxTimeOutMS);

} // namespace marlith
