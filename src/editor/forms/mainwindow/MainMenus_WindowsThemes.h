#pragma once

// The generated entries of the main window's Window and Theme menus: one
// Window-menu entry per window of the window manager's list (activate,
// hide, dock and float a tool window) and one Theme-menu entry per theme of
// the theme manager with the active one checked. Main thread only.

#include <QString>
#include <functional>

class QMenu;

namespace marlith {

class TMainActionRegistry;
class TWindowManager;
class TKTR_ThemeManager;

// The activation action of a window in the window list ("F5" for the main
// window and so on); empty for windows without one.
QString ActivateActionOfWindow(const QString& WindowName);

// Removes the leading generated entries of Menu and inserts one entry per
// window of Wm at the top, in list order. The entries reach the windows
// through Wm by name, so a window that left the list is no longer touched.
void UpdateWindowsMenu(QMenu* Menu, TWindowManager& Wm, const TMainActionRegistry& Actions);

// Tells the operator that the theme Name did not load (the appearance is
// left as it was) and lists the themes again, without one whose file is gone.
void ThemeNotLoaded(TKTR_ThemeManager& Themes, const QString& Name);

// Replaces the entries of Menu by the themes of Themes, a separator and
// "Edit..." (which runs Edit), and checks the active theme's entry.
void UpdateThemeMenu(QMenu* Menu, TKTR_ThemeManager& Themes, const std::function<void()>& Edit);

} // namespace marlith
