#pragma once

// The window manager, the close and the session handling of the running
// program, bound to its windows, its media manager and the system.

namespace marlith {
class TWindowManager;
}

namespace marlith::app {

struct TProgramForms;

// Builds the window list of the program's windows and installs the close
// question, the shutdown steps, the end-of-session and power handling.
void InstallWindowManager(TProgramForms& Forms);
TWindowManager* ProgramWindowManager();
// The arrangement at start: the stored one when a window manager of this
// version stored it, else the standard arrangement, stored at once.
void ArrangeWindowsAtStartup(TProgramForms& Forms);
void RemoveWindowManager();

} // namespace marlith::app
