#pragma once

// The parts of the global definitions that work on widgets: the screen
// cursor, key and colour hooks the engine calls through, the digit spinner of
// the numeric entry fields, tab order by position, menu copies and window
// transparency.

#include <functional>

class QAbstractSlider;
class QCursor;
class QLineEdit;
class QMenu;
class QWidget;

namespace marlith {

// Installs the screen cursor, key state, system colour and program cursor
// hooks of the core (before the units start).
void InstallCoreWindowHooks();

// The cursor of a cursor number: the program's own picture (101..170) when
// loaded, else the standard shape.
QCursor ProgramCursor(int Cursor);

// Raises or lowers the number in the edit by one unit of the digit left of
// the caret, with carry and borrow. The edit's own change signals are held
// back; OnChanged (when given) is called once after a change. With
// ReleaseMouseCapture a mouse grab is released during the call and taken back
// afterwards. False when nothing changed.
bool SpinDigitAtCaret(QLineEdit* Edit, int Delta, const std::function<void(QLineEdit*)>& OnChanged = {},
                      bool ReleaseMouseCapture = false);

// Gives the focusable widgets below Container the tab order top to bottom
// and, at equal top, left to right.
void SortTabOrderByPosition(QWidget* Container);
// W is a part of a compound control below Container (a spin box's edit
// field, an editable combo box's field): the control takes its place in the
// tab order and Qt moves its parts along with it. Ordering such a part apart
// from its control leaves the focus chain broken (a ring that no longer runs
// through the window), and Qt then loops for ever when the window's widgets
// move to another window.
bool IsPartOfCompoundControl(const QWidget* W, const QWidget* Container);

// Fills Dest with copies of Source's items (copies trigger the source item).
// The "Tag" property of menus and items is their tag: KeepTagged skips a menu
// whose tag is set (filled before), keeps tagged items when clearing and tags
// the menu when done.
void CopyMenuItems(QMenu* Dest, QMenu* Source, bool ClearDest, bool KeepTagged, bool KeepSubmenus);

// Window opacity 0..255 (255 opaque); a given slider follows the value.
void SetFormTransparency(QWidget* Form, int Value, QAbstractSlider* TrackBar = nullptr);

} // namespace marlith
