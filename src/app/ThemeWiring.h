#pragma once

// The theme manager's view of the program: the main window's theme menu,
// style switch and repaint, and the media manager's transparency settings.
// Also fills the main window's generated Window and Theme menus at start.

namespace marlith {
class TThemeManagerHost;
}

namespace marlith::app {

struct TProgramForms;

// Lives as long as the program; answers "no main window" until it exists.
marlith::TThemeManagerHost& ProgramThemeHost();

// Fills the Theme menu and the Window menu (one entry per managed window);
// runs after the window manager knows every window.
void CompleteWindowAndThemeMenus(TProgramForms& Forms);

} // namespace marlith::app
