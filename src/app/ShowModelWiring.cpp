#include "app/ShowModelWiring.h"

#include "control/ZRL_RemoteCommands_Manager.h"
#include "editor/forms/Form_MehrspurEditor.h"
#include "media/Global_streamingMEDIAObjectsManager.h"
#include "model/GlobalMedia_Manager.h"
#include "model/ShowModel_Interfaces.h"

namespace marlith::app {

namespace {

class TMediaManagerShowModelServices final : public TMainWindowShowModelServices {
public:
    bool IsProjectLoading() const override {
        TGlobalMediaManager* gmm = GlobalMediaManager();
        return gmm && gmm->GetIsProjectLoading();
    }
    void Reset_Actuals(bool OnlyCommandrelated) override {
        if (TGlobalMediaManager* gmm = GlobalMediaManager())
            gmm->Reset_Actuals(OnlyCommandrelated);
    }
    int64_t PlayPosition() const override {
        TGlobalMediaManager* gmm = GlobalMediaManager();
        return gmm ? gmm->GetPlayPosition() : 0;
    }
    void FreeReleasedStreamingMediaObjects(bool All) override {
        if (TGlobal_streamingMEDIAObjectsManager* m = GlobalStreamingMediaObjectsManager())
            m->FreeReleasedStreamingMediaObjects(All);
    }
};

TMediaManagerShowModelServices WiringServices;

} // namespace

void InstallShowModelWiring() {
    SetShowModelServices(&WiringServices);
    TRemoteCommandsHooks hooks = RemoteCommandsHooks();
    // Asked on the network threads: read through the guard that outlives
    // the manager, never through its bare address.
    hooks.MediaStatus = [](TMediaStatus& Status) { return GlobalMediaManager_ReadStatus(Status); };
    // The open project's consent to system commands of its own texts.
    hooks.ProjectAllowsSystemCommands = [] {
        TGlobalMediaManager* gmm = GlobalMediaManager();
        return gmm && gmm->MehrSpurProjekt() && gmm->ProjectSettingsCopy().AllowSystemCommands_ControlTrack;
    };
    // A jump waits for a looping video's end when the media manager is told
    // to: it then jumps itself.
    hooks.TakesOverJump = [](int64_t Target) {
        TGlobalMediaManager* gmm = GlobalMediaManager();
        return gmm && gmm->CheckCalcAndReset_OnGotoFrom_SyncToVideoEnd(Target);
    };
    SetRemoteCommandsHooks(hooks);
}

void RemoveShowModelWiring() {
    TRemoteCommandsHooks hooks = RemoteCommandsHooks();
    hooks.MediaStatus = nullptr;
    hooks.ProjectAllowsSystemCommands = nullptr;
    hooks.TakesOverJump = nullptr;
    SetRemoteCommandsHooks(hooks);
    SetShowModelServices(nullptr);
}

} // namespace marlith::app
