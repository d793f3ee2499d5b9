#include "app/MultiheadEditorWiring.h"

#include "editor/forms/mainwindow/MainActions_Update.h"
#include "editor/forms/settings/GlobalSettings_DLG.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "multihead/ZRL_Multihead_RendererGlue.h"
#include "multihead/forms/RenderMultiheadHeadsToShow_DLG.h"
#include "multihead/forms/ZRL_Multihead_Editor_Frame.h"
#include "render/devices/ZRL_D3D_Renderer.h"

#include <QPointer>

namespace marlith::app {

namespace {

TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* RendererManager() {
    return RendererPresetManager(RendererInstance().get());
}

class TProgramMultiheadEditor final : public TGlobalSettingsMultiheadEditor {
public:
    explicit TProgramMultiheadEditor(QWidget* Parent) : FFrame(new TFrame_MultiheadEditor(Parent)) {}

    QWidget* Widget() override { return FFrame.data(); }

    bool Load() override {
        if (!FFrame)
            return false;
        TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* m = RendererManager();
        // A show-network server's presets come from its own page.
        if (!m || m->CurrentPreset_Rendered()->KTRLANServerMode()) {
            FFrame->SetAssignedAdapterConfigurator(nullptr);
            return false;
        }
        // Read anew while the dialog is open (focused again): the edits,
        // their mark and Cancel's starting point stay. Opened anew: Cancel
        // goes back to the preset in use now.
        const bool pending =
            FFrame->HasOriginal() && FFrame->window()->isVisible() && FFrame->AssignedAdapterConfigurator() == m;
        FFrame->SetAssignedAdapterConfigurator(m);
        FFrame->UpdateToCurrentPresetOfAssignedConfigurator = true;
        if (!pending) {
            FFrame->KeepOriginal();
            FFrame->Changed = false;
        }
        return true;
    }

    void IdleAction(int64_t IdleTime) override {
        if (FFrame && FFrame->isEnabled())
            FFrame->IdleAction(IdleTime);
    }

    void ApplyOK() override {
        if (!FFrame)
            return;
        // An edit made as OK was pressed (a field left by the click) waits
        // for the next idle pass, which a hidden page no longer gets: it
        // reaches the output and the mark now.
        if (FFrame->isEnabled())
            FFrame->IdleAction(0);
        if (FFrame->Changed) {
            if (TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* m = FFrame->AssignedAdapterConfigurator())
                m->SaveCurrentPreset(false, true, true);
            FFrame->Changed = false;
        }
        // Applied: a later Cancel (after Set) goes back to this state.
        if (FFrame->HasOriginal())
            FFrame->KeepOriginal();
    }

    void Cancel() override {
        if (FFrame)
            FFrame->RestoreOriginal();
    }

private:
    QPointer<TFrame_MultiheadEditor> FFrame;
};

} // namespace

std::unique_ptr<TGlobalSettingsMultiheadEditor> MakeGlobalSettingsMultiheadEditor(QWidget* Parent) {
    return std::make_unique<TProgramMultiheadEditor>(Parent);
}

void InstallHeadsToShowDialog() { SetHeadsToShowDialogHook(&RenderMultihead_ExecuteHeadsToShowDialog); }

void RemoveHeadsToShowDialog() { SetHeadsToShowDialogHook(nullptr); }

void FillMultiheadActionState(TActionStateInput& In) {
    const TZRL_RendererRef r = RendererInstance();
    if (!r)
        return;
    In.MultiheadOn = r->FUseMultiheadMode.load();
    In.WindowedMultihead = r->FWindowedMultihead.load();
    if (TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* m = RendererPresetManager(r.get()))
        In.MultiheadServerMode = m->CurrentPreset_Rendered()->KTRLANServerMode();
}

bool ExecuteRendererHeadsToShowDialog() {
    TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* m = RendererManager();
    return m && m->ExecuteHeadsToShowDialog();
}

} // namespace marlith::app
