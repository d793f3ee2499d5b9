#include "app/CaptureInputWiring.h"

#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/Global_Log.h"
#include "interactivity/ZRL_CaptureInputCommands.h"
#include "media/ZRL_VideoOnTexture_Object.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "render/devices/ZRL_D3D_Renderer.h"

namespace marlith::app {

namespace {

TGlobal_VideoObjectsManager* VideoEngine(const TZRL_RendererRef& Renderer) {
    return Renderer ? dynamic_cast<TGlobal_VideoObjectsManager*>(Renderer->FVideoObjectsManager.get()) : nullptr;
}

// The media manager owns the manager; the installed pointer goes with it.
class TProgramCaptureInputCommandsManager final {
public:
    static std::unique_ptr<TZRL_CaptureInputCommandsManager> Create() {
        auto manager = std::make_unique<TZRL_CaptureInputCommandsManager>();
        TZRL_CaptureInputHooks& h = manager->Hooks;
        h.LiveClockPosition = [] {
            int64_t position = 0;
            return GlobalMediaManager_ReadLiveClockMaster(position) ? position : InteractivityLiveClockPosition();
        };
        // Capture texts are remote commands of the capture front end: the
        // computer-wide commands among them obey its own switch.
        h.ExecuteCommand = [](const QString& Text) {
            if (TZRL_RemoteCommands_Manager* m = RemoteCommands_Manager())
                m->ExecuteCommand(Text, TRemoteCommandOrigin::MotionCapture);
        };
        h.TriggerStart = [](int32_t Address, int64_t Position, int32_t FadeInMS, bool CheckOnly, bool* Exists,
                            bool* ReallyTriggered, int32_t ListID, int32_t ListIndex) {
            const TZRL_RendererRef r = RendererInstance();
            TGlobal_VideoObjectsManager* videos = VideoEngine(r);
            return videos && videos->TriggerStartForPlayerAtAddress(Address, Position, FadeInMS, CheckOnly, Exists,
                                                                    ReallyTriggered, ListID, ListIndex);
        };
        h.TriggerStop = [](int32_t Address, int64_t Position, int32_t FadeOutMS) {
            const TZRL_RendererRef r = RendererInstance();
            if (TGlobal_VideoObjectsManager* videos = VideoEngine(r))
                videos->TriggerStopForPlayerAtAddress(Address, Position, FadeOutMS);
        };
        SetCaptureInputCommandsManager(manager.get());
        return manager;
    }
};

} // namespace

std::unique_ptr<TZRL_CaptureInputCommandsManager> CreateProgramCaptureInputCommandsManager() {
    return TProgramCaptureInputCommandsManager::Create();
}

} // namespace marlith::app
