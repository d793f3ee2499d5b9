#pragma once

#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_Texts.h"

#include <QString>
#include <atomic>
#include <cstdint>

namespace marlith {

// Program-wide state of the window framework. Written on the main thread,
// read from any thread. (ApplicationActive, the busy counter and the
// window-rectangle hook are the core's.)

// The program closes without asking: the message box answers at once and
// windows may close (set by the end of the session and the remote quit).
extern std::atomic<bool> CloseWithoutConfirmation;
// The main window's close question accepted the closing of its windows.
extern std::atomic<bool> CloseQueryAccepted;
// The end of the desktop session has been handled.
extern std::atomic<bool> SessionEnding;
// Dropped files are taken as plain file drops only (no drag-over answers).
extern std::atomic<bool> ForceWMDropFiles;
// The window manager's state: 0 idle; 1 the arrangement changed (the idle
// pass saves the automatic configuration); 2 the idle pass restores it; 3 the
// standard arrangement was just made (the idle pass returns to 0); 4 busy or
// closing: every window-manager operation does nothing.
extern std::atomic<uint8_t> WindowManagerRequest;
// Program-clock time before which no tool window starts a dock drag.
extern std::atomic<int64_t> ToolWindowDragLockedUntil;

// Modal dialogs showing now; the renderer reads it.
extern std::atomic<int> ModalDialogCount;
bool IsAnyModalDialogShowing();

// From program start until the main window completed its start-up, and
// again once closing was accepted: windows skip their idle work.
bool ProgramNotReady();
// Closing of the program has been accepted.
bool ApplicationClosing();

// The start-up splash shows log lines until start-up has finished; the
// splash installs its text routine while it exists.
using TSplashHintProc = void (*)(const QString& Text);
void SetSplashHintProc(TSplashHintProc Proc);
// False when no splash shows.
bool ShowSplashHint(const QString& Text);
// Closes the splash when it shows as the start-up splash (the media
// manager's request once start-up is complete); the splash installs it.
using TSplashCloseProc = void (*)();
void SetSplashCloseProc(TSplashCloseProc Proc);
void CloseSplashIfShowing();

// Called first by every repaint of the windows (RefreshWindowsNow); the log
// routine installs the status-bar update there. Any thread may set it.
using TRefreshHookProc = void (*)();
extern std::atomic<TRefreshHookProc> RefreshHook;

// Log line of the window framework (source "KTR window manager").
void WindowManagerLog(const QString& Text);

// The answer texts of the message box's log line: " -> OK" ... " -> YesToAll";
// empty for other values.
QString DialogAnswerText(int ModalResult);

} // namespace marlith
