#pragma once

namespace marlith::app {

struct TProgramForms;

// Registers the D-VEX track and its commands and lets the main window's
// D-VEX command operations (removing curves, relative or absolute
// transports) work on the selected D-VEX commands.
void InstallDVexTrackWiring(TProgramForms& Forms);

} // namespace marlith::app
