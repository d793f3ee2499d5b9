#pragma once

// The program locks each thread holds: the thread access manager's shared
// and exclusive access (which the command lists, the playback lock and the
// renderer's complete lock use), read from the manager's own record of the
// thread when asked, so that its inline reader path stays as it is, and the
// renderer's rendering lock, counted by the lock itself. A modal dialog or message box opened on the
// main thread while one of them is held keeps that lock for as long as the
// operator takes: the output, the mixer or the loaders wait on the question.
// The dialogs and the message box ask CheckNoProgramLockAtModal before their
// loop; a hit is logged, and tests turn it into a failure.

#include <QString>

namespace marlith {

// The calling thread took (Held true) or gave back a counted program lock;
// Name names it in the log (a literal that outlives the hold).
void NoteProgramLockHeld(const char* Name, bool Held);
// The program locks the calling thread holds now.
int ProgramLocksHeldByThisThread();
// Their names, the first taken first ("command lists, rendering lock").
QString ProgramLocksHeldText();

// Before a modal loop: false, logged and reported to the installed hook
// (and added to the file MARLITH_MODAL_LOCK_REPORT names, if it names one),
// when the main thread holds a program lock. What names the question.
bool CheckNoProgramLockAtModal(const QString& What);

// Called with the log text of every hit (tests install one that fails the
// running test); nullptr: only logged.
using TProgramLockAtModalHook = void (*)(const QString& Text);
void SetProgramLockAtModalHook(TProgramLockAtModalHook Hook);

// While it exists the calling thread's modal entry points check nothing
// (the message box checks once for the dialog it opens).
class TProgramLockCheckDone {
public:
    TProgramLockCheckDone();
    ~TProgramLockCheckDone();
    TProgramLockCheckDone(const TProgramLockCheckDone&) = delete;
    TProgramLockCheckDone& operator=(const TProgramLockCheckDone&) = delete;
};

} // namespace marlith
