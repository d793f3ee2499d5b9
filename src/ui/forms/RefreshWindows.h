#pragma once

class QWidget;

namespace marlith {

// Repaints the windows at once during long work on the main thread: calls
// the refresh hook (the status-bar hint), redraws the main editor window and
// the active window and the visible progress window. Does nothing on other
// threads or when re-entered.
void RefreshWindowsNow();
// RefreshWindowsNow at most once per 500 ms of the program clock; true when
// it ran.
bool RefreshWindowsIfDue();
// The next RefreshWindowsIfDue runs whenever it comes (tests: one test's
// repaint must not hold back the next test's).
void ResetRefreshWindowsIfDue();

// The progress window while it is visible (set and cleared by the progress
// dialog).
void SetVisibleProgressWindow(QWidget* Window);
QWidget* VisibleProgressWindow();

} // namespace marlith
