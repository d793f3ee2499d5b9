#pragma once

namespace marlith {
class TFormComments;
class TFormMehrspurEditor;
} // namespace marlith

namespace marlith::app {

struct TProgramForms;

// Registers the control track and lets the main window's pass perform the
// control markers through the control manager.
void InstallControlTrackWiring(TProgramForms& Forms);

// Lets the control-track commander ask the main window whether a project is
// open and the timeline locked, and jump through the main window's timeline.
void InstallCommanderHooks(TFormComments& Commander, TFormMehrspurEditor& Window);

} // namespace marlith::app
