#pragma once

// The main window's hooks into the running program: what its idle pass asks
// (a start after a marker once the renderer is ready, the loop and exclude
// rules' ignore flag and freeze, the renderer's readiness and complete lock
// around a style switch, the system volume), the key router's remaining
// ones, the queue of images to reload, the edits of the scene's load-object
// commands, and the renderer's questions about the program's windows,
// transport and main window.

namespace marlith {
class TQuovantaManager;
}

namespace marlith::app {

struct TProgramForms;

void InstallMainWindowWiring(TProgramForms& Forms);
void RemoveMainWindowWiring();

// What the manager's renderer asks of the program (its windows, the main
// window, the media manager) and what its scene pass shows of them.
void InstallRendererProgramHooks(TQuovantaManager& Manager);

} // namespace marlith::app
