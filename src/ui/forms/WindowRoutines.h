#pragma once

// Routines every window shares: the menu loop, bringing a window to the
// front, fitting it into its monitor's work area, list and combo-box helpers
// and the question which control takes the mouse wheel.

#include <QEvent>
#include <atomic>

class QWidget;
class QObject;
class QListWidget;

namespace marlith {

// True while a menu of the program shows; the main window and the comments
// window then leave their shortcut and status work alone.
extern std::atomic<bool> MenuLoopActive;
// Sent to the active window when a menu closed (no window needs to handle it).
inline constexpr QEvent::Type MenuClosedEventType = QEvent::Type(1298);
// Watches every menu of the application (an application event filter on
// menu show and hide); main thread, after the application exists. Repeated
// calls install it once.
void InstallMenuLoopWatcher();
// Checks every modal window and every menu of the application as it shows
// (an application event filter) for program locks the main thread holds:
// the toolkit's file, input, colour and font dialogs and a menu's exec run
// their loops like the program's own dialogs, which check themselves.
// Repeated calls install it once.
void InstallModalLockWatcher();

// Restores a minimised window, raises and activates it; true when it is the
// active window afterwards (window managers may refuse: best effort).
bool ForceForegroundWindow(QWidget* Window);

// Shrinks Form to the work area of the monitor under the cursor (AtCursor)
// or of its own monitor, places it centred on the cursor with its lower edge
// 20 pixels below it (AtCursor) and keeps it inside that work area. Uses
// the installed monitor provider. Nothing without monitors.
void FitFormToMonitorWorkArea(QWidget* Form, bool AtCursor);

// The list's horizontal scroll extent: the widest item text + 10 pixels.
// Answers the extent set.
int ListBox_UpdateHorizontalExtent(QListWidget* ListBox);

// The focused control is a group box, a list, a tree or table view or a
// numeric entry field: the windows' wheel handlers leave the wheel to it.
bool ActiveControlTakesMouseWheel();

// Prepares every combo box below Component (searched through the children)
// for the window styles: automatic completion off, and the drop-down list's
// opening and closing tracked in ComboBoxDropDownOpen. A combo box already
// prepared is left alone. Answers the number of combo boxes prepared now.
int HookComboBoxesForStyles(QObject* Component);
// True while the list of a prepared combo box is dropped down.
extern std::atomic<bool> ComboBoxDropDownOpen;

} // namespace marlith
