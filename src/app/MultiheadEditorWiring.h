#pragma once

// The multi-head preset editor in the running program: the frame on the
// global settings' "Multihead" page, bound to the renderer's preset
// manager, and the heads-to-show dialog behind the preset manager's hook.

#include <memory>

class QWidget;

namespace marlith {
class TFormMehrspurEditor;
class TGlobalSettingsMultiheadEditor;
}

namespace marlith::app {

// The editor for the "Multihead" page, placed in Parent.
std::unique_ptr<TGlobalSettingsMultiheadEditor> MakeGlobalSettingsMultiheadEditor(QWidget* Parent);

// The preset manager's heads-to-show dialog (installed at start-up,
// removed at the end).
void InstallHeadsToShowDialog();
void RemoveHeadsToShowDialog();

// The main window's menu states read the output's switch and multi-head
// state, so that the multi-head entries are offered while the output is on
// (an action-state hook installed before is still called first).
void InstallMultiheadActionState(TFormMehrspurEditor& Main);

// Runs the heads-to-show dialog for the renderer's presets; false without
// a renderer or when the operator did not confirm.
bool ExecuteRendererHeadsToShowDialog();

} // namespace marlith::app
