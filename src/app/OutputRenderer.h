#pragma once

// The program's side of the scene manager's renderer: the renderer parts the
// program links (multi-head presets with their warps and masks, the video
// engine) and the output window with the hooks into the running program.

namespace marlith {
class TQuovantaManager;
class TFormQuovantaOutput;
class TFormMehrspurEditor;
}

namespace marlith::app {

// Makes every renderer made from now on carry the multi-head presets and
// the video engine (once per process).
void InstallProgramRendererComponents();

// Gives the manager's renderer the program's hooks and, with Windows, the
// output window "Screen" to draw into.
void AttachProgramOutput(TQuovantaManager& Manager, bool Windows);
// Makes the output window of widgets with its caption bar, registered as
// "FormQuovantaOutput", the window the manager's renderer draws into.
void AttachProgramOutputForm(TQuovantaManager& Manager);

// The main window's keys that act on the output (Escape leaves fullscreen).
void BindOutputKeys(TFormMehrspurEditor& Main);
// The Screen menu's "Quovanta multihead preset": a submenu of the renderer's
// multi-head presets, rebuilt each time it opens.
void BindMultiheadPresetMenu(TFormMehrspurEditor& Main);

// The Screen menu's fullscreen resolution, refresh-rate and antialiasing
// entries open the renderer's modes as submenus, their captions naming the
// modes in use.
void BindScreenDisplayMenus(TFormMehrspurEditor& Main);

// The main window's reach into the video engine's loop players: Alt+Up and
// Alt+Down change their speed, the media manager's schedule asks for their
// next loop end.
void BindLoopPlayerHooks(TFormMehrspurEditor& Main);

// The main window's reach into the scene manager: the volume and speed
// texts show on the output while it shows the play status, and the keys and
// Delete leave the show alone while the operator steers the free camera
// with the mouse.
void BindSceneStateHooks(TFormMehrspurEditor& Main);

// The output window while it lives (nil without windows).
TFormQuovantaOutput* ProgramOutputForm();

} // namespace marlith::app
