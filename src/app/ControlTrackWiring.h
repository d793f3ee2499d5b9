#pragma once

namespace marlith::app {

struct TProgramForms;

// Registers the control track and lets the main window's pass perform the
// control markers through the control manager.
void InstallControlTrackWiring(TProgramForms& Forms);

} // namespace marlith::app
