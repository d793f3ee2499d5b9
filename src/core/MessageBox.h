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

// The answer to give when nobody answers: a question whose default would
// delete, overwrite or discard data names its safe answer with these bits
// (MB_YESNO | MessageBoxSafeAnswer(IDNO)). On a time-out and while the
// program shuts down unattended the box then answers the safe result instead
// of its default button.
inline constexpr uint32_t MB_SAFEANSWERMASK = 0xF000;
constexpr uint32_t MessageBoxSafeAnswer(int Result) {
    return (uint32_t(Result) & 0xF) << 12;
}

// The button set of Flags: the set bits are tested in this order (the first
// that matches wins): 5 = Retry/Cancel, 4 = Yes/No, 3 = Yes/No/Cancel,
// 2 = Abort/Retry/Ignore, 1 = OK/Cancel, otherwise OK.
uint32_t MessageBoxButtonSet(uint32_t Flags);
// The results of the buttons of a set in the order default button, second
// button, third button: OK/Cancel {OK, Cancel}; Abort/Retry/Ignore {Retry,
// Abort, Ignore}; Yes/No/Cancel {Yes, No, Cancel}; Yes/No {Yes, No};
// Retry/Cancel {Retry, Cancel}; OK {OK}. 0 outside the set.
int MessageBoxButtonCount(uint32_t Flags);
int MessageBoxButtonResult(uint32_t Flags, int ButtonIndex);
// The result of the default button: the first, or the second with MB_DEFBUTTON2.
int MessageBoxDefaultResult(uint32_t Flags);
// The safe answer named in Flags when it is one of the set's results, else 0.
int MessageBoxSafeResult(uint32_t Flags);
// What an unanswered question gives: the named safe answer, else the default.
int MessageBoxUnattendedResult(uint32_t Flags);
// " -> OK", " -> Cancel", ...: how an answer is logged.
QString MessageBoxResultText(int Result);

// The program's modal message box with time-out. Until the window framework
// installs the real dialog, the question is logged and answered at once with
// MessageBoxUnattendedResult.
using TMessageBoxHookProc = int (*)(const QString& Text, const QString& Caption, uint32_t Flags,
                                    int TimeOutMS);
void SetMessageBoxHook(TMessageBoxHookProc Hook);
TMessageBoxHookProc GetMessageBoxHook();
int KTRMessageBox(const QString& Text, const QString& Caption, uint32_t Flags,
                  int TimeOutMS = DefaultMessageBoxTimeOutMS);
// A message whose answer nobody waits for: shown at once when this thread
// holds none of the program's locks (and is the main thread), else posted
// to the main thread's event loop, which shows it once the code that holds
// them has returned. Posted always with Post: a caller's own lock that the
// program's count does not know is held too.
void KTRMessageBoxWithoutLocks(const QString& Text, const QString& Caption, uint32_t Flags,
                               int TimeOutMS = DefaultMessageBoxTimeOutMS, bool Post = false);

// Work that nobody at the screen asked for: while a scope lives on a thread
// (a remote command, a marker, a show-network message or the capture input
// at work), no question, dialog or file dialog waits for the operator there:
// each is logged with the cause and answered at once as if nobody answered
// (its safe answer, Cancel for a dialog), so the command it belongs to is
// refused and the show goes on.
class TUnattendedQuestionsScope {
public:
    explicit TUnattendedQuestionsScope(const QString& Cause);
    ~TUnattendedQuestionsScope();
    TUnattendedQuestionsScope(const TUnattendedQuestionsScope&) = delete;
    TUnattendedQuestionsScope& operator=(const TUnattendedQuestionsScope&) = delete;

private:
    const QString* FOuter;
    QString FCause;
};
// The cause of the innermost scope of the calling thread; empty outside any.
QString UnattendedQuestionsCause();

} // namespace marlith
