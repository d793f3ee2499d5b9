#include "app/WebChannelsWiring.h"

#include "app/ProgramForms.h"
#include "control/KTR_WebServer.h"
#include "control/forms/Form_KTR_HTTP_Server.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions_Volume.h"
#include "media/ZRL_VideoOnTexture_Object.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "network/links/forms/Form_ZRL_LAN_Adapter.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "scene/Quovanta_InteractivityCommands.h"
#include "scene/Quovanta_Manager.h"
#include "ui/WindowFramework.h"

#include <QPointer>

namespace marlith::app {

namespace {

// The objects' interactivity limits go into the web server's object
// commands, under the list's own (re-entrant) lock.
class TWebCommandsPublisher final : public TQuovantaWebCommandsPublisher {
public:
    explicit TWebCommandsPublisher(TKTRWebCommands_Manager& Commands) : FCommands(Commands) {}
    void Access_Enter() override { FCommands.Access_Enter(); }
    void Access_Leave() override { FCommands.Access_Leave(); }
    int32_t AddOrUpdateCommandsForObjectByID(const QString& ID, const QString& Commands,
                                             const QString& Comment) override {
        return FCommands.AddOrUpdateCommandsForObjectByID(ID, Commands, Comment);
    }

private:
    TKTRWebCommands_Manager& FCommands;
};
std::unique_ptr<TWebCommandsPublisher> WebCommandsPublisher;

} // namespace

// The server asks on the main thread, in its idle pass: the main window's
// cached values are read there as the window itself reads them.
void InstallWebChannelsWiring(TProgramForms& Forms) {
    TFormKTR_HTTP_Server* web = Forms.FormKTR_HTTP_Server;
    if (!web)
        return;
    QPointer<TFormMehrspurEditor> main(Forms.FormMehrspurEditor);
    TKTRWebServerHooks hooks;
    hooks.ApplicationNotReady = [] { return ProgramNotReady(); };
    hooks.ScreenFPS = [] {
        const TZRL_RendererRef r = RendererInstance();
        return r ? double(r->RenderAverageFPS.load()) : 0.0;
    };
    hooks.IdleFPSText = [main] { return main ? main->Str_IdleFrequency() : QString(); };
    hooks.VolumeAppPosition = [main] { return main ? int32_t(main->VolumeSpeed().SysVol) : 0; };
    hooks.VolumeAppMaximum = [main] { return main ? main->VolumeSpeed().ApplicationVolume.Max : 0; };
    hooks.VolumeMuteApp = [main] { return main && main->VolumeSpeed().SysMute; };
    hooks.ProjectLength = [] {
        const TGlobalMediaManager* gmm = GlobalMediaManager();
        const auto* project = gmm ? dynamic_cast<const TMehrSpurProjekt*>(gmm->MehrSpurProjekt()) : nullptr;
        return project ? project->ProjektLength() : int64_t(0);
    };
    // The objects' entries, as each object device keeps its own.
    hooks.ObjectDevices = [] {
        std::vector<TKTRWebObjectData> list;
        if (TQuovantaManager* manager = ProgramQuovantaManager())
            for (int32_t i = 0; i < TMediaQuovantaManager::DeviceCount; ++i)
                if (TQuovanta_ObjectDevice* device = manager->GetQuovanta_ObjectDevice(i)) {
                    TKTRWebObjectData d;
                    device->KTR_WEB_Server_GetData(d.InList, d.ID, d.MediaType, d.Commands, d.Comment);
                    list.push_back(std::move(d));
                }
        return list;
    };
    // The loop players shown in the show network, with their positions.
    hooks.LivePlayers = [](QString& Text) {
        const TZRL_RendererRef r = RendererInstance();
        auto* engine = r ? dynamic_cast<TGlobal_VideoObjectsManager*>(r->FVideoObjectsManager.get()) : nullptr;
        return engine ? engine->KTRWeb_ChannelData_LivePlayers(Text) : false;
    };
    web->Server().SetHooks(hooks);
    // Raised from the frame thread (the tag is an atomic of the server);
    // the hook goes before the server (RemoveWebChannelsWiring).
    if (TQuovantaManager* manager = ProgramQuovantaManager()) {
        TKTRWebServer* server = &web->Server();
        manager->SetWebCommandsChangedHook([server] { server->KTRWebCommands_LastChangedTag_INC(); });
    }
    WebCommandsPublisher = std::make_unique<TWebCommandsPublisher>(web->Server().KTRWebCommands_Manager());
    SetQuovantaWebCommandsPublisher(WebCommandsPublisher.get());
    if (TFormKTR_LAN_Adapter_Manager* adapters = Forms.FormKTR_LAN_Adapter_Manager) {
        QPointer<TFormKTR_HTTP_Server> server(web);
        adapters->SetWebChannelLine([server](int32_t Address, const QString& Line) {
            if (server)
                server->AddDataToChannel_KTR_NET_Adapter(Address, Line);
        });
    }
}

void RemoveWebChannelsWiring(TProgramForms& Forms) {
    // Waits for a limits computation that is publishing.
    SetQuovantaWebCommandsPublisher(nullptr);
    WebCommandsPublisher.reset();
    if (TQuovantaManager* manager = ProgramQuovantaManager())
        manager->SetWebCommandsChangedHook(nullptr);
    if (TFormKTR_LAN_Adapter_Manager* adapters = Forms.FormKTR_LAN_Adapter_Manager)
        adapters->SetWebChannelLine(nullptr);
    if (TFormKTR_HTTP_Server* web = Forms.FormKTR_HTTP_Server) {
        TKTRWebServerHooks hooks;
        hooks.ApplicationNotReady = [] { return ProgramNotReady(); };
        web->Server().SetHooks(hooks);
    }
}

} // namespace marlith::app
