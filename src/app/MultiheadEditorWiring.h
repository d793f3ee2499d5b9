#pragma once

// The multi-head preset editor in the running program: the frame on the
// global settings' "Multihead" page, bound to the renderer's preset
// manager, and the heads-to-show dialog behind the preset manager's hook.

#include <memory>

class QWidget;

namespace marlith {
class TGlobalSettingsMultiheadEditor;
struct TActionStateInput;
}

namespace marlith::app {

// The editor for the "Multihead" page, placed in Parent.
std::unique_ptr<TGlobalSettingsMultiheadEditor> MakeGlobalSettingsMultiheadEditor(QWidget* Parent);

// The preset manager's heads-to-show dialog (installed at start-up,
// removed at the end).
void InstallHeadsToShowDialog();
void RemoveHeadsToShowDialog();

// The multi-head part of the main window's menu states: the renderer's
// multi-head mode and its preset's server mode, so that the multi-head
// entries are offered while the output is on.
void FillMultiheadActionState(TActionStateInput& In);

// Runs the heads-to-show dialog for the renderer's presets; false without
// a renderer or when the operator did not confirm.
bool ExecuteRendererHeadsToShowDialog();

} // namespace marlith::app
