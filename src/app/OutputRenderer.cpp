#include "app/OutputRenderer.h"
#include "app/MainWindowWiring.h"

#include "audio/ZRL_AudioStreamReader.h"
#include "media/ZRL_VideoOnTexture_Object.h"
#include "media/ZRL_VideoOnTexture_PoolPlayer.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "multihead/ZRL_Multihead_RendererGlue.h"
#include "network/shownet/KTR_LAN_Client.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_RenderWindow_Qt.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_Manager.h"
#include "ui/forms/Progress_Dlg.h"

#include "app/GlobalSettingsWiring.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen_Texts.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/KeyRouting.h"
#include "app/QuovantaManagerSeed.h"
#include "app/ShowNetworkHosts.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/mainwindow/MainActions_Edit.h"
#include "editor/forms/mainwindow/MainActions_Transport.h"
#include "editor/forms/mainwindow/MainActions_Volume.h"
#include "editor/forms/mainwindow/MainActions_Window.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "multihead/ZRL_Warp_Manager.h"
#include "multihead/ZRL_Warp_Rendering.h"
#include "render/devices/ZRL_Renderer_Types_Formats.h"
#include "scene/forms/Form_QuovantaOutput.h"
#include "scene/forms/Quovanta_DisplayMenus.h"
#include "ui/WindowFramework.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QWindow>
#include <algorithm>
#include <string_view>

namespace marlith::app {

namespace {

QPointer<TFormQuovantaOutput> FOutputForm;

TFormMehrspurEditor* Main() {
    return TFormMehrspurEditor::Instance();
}

QAction* MainAction(const QString& Name) {
    TFormMehrspurEditor* main = Main();
    return main ? main->Actions().Action(Name) : nullptr;
}

// The video engine of the living renderer (nil without one).
TGlobal_VideoObjectsManager* ProgramVideoEngine() {
    const TZRL_RendererRef r = RendererInstance();
    return r ? dynamic_cast<TGlobal_VideoObjectsManager*>(r->FVideoObjectsManager.get()) : nullptr;
}

TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* Presets(TQuovantaManager* Manager) {
    TZRL_D3D_Renderer* r = Manager->Renderer();
    auto* component = r ? dynamic_cast<TZRL_MultiheadRendererComponent*>(r->FAdapterConfigurator.get()) : nullptr;
    return component ? &component->Manager() : nullptr;
}

TZRL_WarpConfiguration_Manager* Warps(TQuovantaManager* Manager) {
    TZRL_WarpRendererComponent* warps = RendererWarpComponent(Manager->Renderer());
    return warps ? &warps->Manager() : nullptr;
}

// One checkable item per multi-head preset of the renderer, the current
// one checked; a click makes that preset current, saves it as the current
// preset and switches multi-head on. The output window's presets pop-up and
// the main window's Screen menu share it.
void AddMultiheadPresetItems(TQuovantaManager* m, QMenu* Menu) {
    auto* presets = Presets(m);
    if (!presets || !presets->Lock())
        return;
    const QString current = presets->CurrentPreset() ? presets->CurrentPreset()->Name() : QString();
    for (int32_t i = 0; i < presets->PresetsCount(); ++i) {
        TZRL_MultiAdapterPresentationConfiguration_Preset* p = presets->GetPresets(i);
        if (!p)
            continue;
        QAction* item = Menu->addAction(p->Name());
        item->setToolTip(p->Name() + QStringLiteral("\r\n\r\n") + p->Description().join(QStringLiteral("\r\n")));
        item->setCheckable(true);
        item->setChecked(p->Name().compare(current, Qt::CaseInsensitive) == 0);
        const QString name = p->Name();
        QObject::connect(item, &QAction::triggered, Menu, [m, name] {
            auto* presets = Presets(m);
            int32_t index = -1;
            if (!presets || !presets->ExistsPreset(name, &index, nullptr) || index < 0)
                return;
            presets->SetCurrentPreset(presets->GetPresets(index));
            if (presets->CurrentPreset())
                presets->CurrentPreset()->Save(presets->CurrentFileName(), true);
            if (TZRL_D3D_Renderer* r = m->Renderer())
                r->SetUseMultiheadMode(true);
        });
    }
    presets->UnLock();
}

// The output window's reach into the program: the main window's actions
// and menus, the transport, the settings dialog, the multi-head presets and
// warps of the renderer.
TQuovantaOutputServices OutputServices(TQuovantaManager& Manager) {
    TQuovantaManager* m = &Manager;
    TQuovantaOutputServices s;
    s.StartingOrClosing = [] { return ProgramNotReady(); };
    s.Busy = [] { return IsBusy(); };
    s.StartupFinished = [] { return StartupFinished.load(); };
    s.ProjectExists = [] {
        const TGlobalMediaManager* gmm = GlobalMediaManager();
        return gmm && gmm->MehrSpurProjekt();
    };
    s.ModalWindowOpen = [] { return QApplication::activeModalWidget() != nullptr; };
    s.Playing = [] {
        const TGlobalMediaManager* gmm = GlobalMediaManager();
        return gmm && gmm->Status() == msPlaying;
    };
    s.SetPlaying = [](bool Play) {
        if (TGlobalMediaManager* gmm = GlobalMediaManager())
            gmm->SetStatus(Play ? msPlaying : msPaused);
    };
    s.GotoZero = [] {
        if (TGlobalMediaManager* gmm = GlobalMediaManager())
            gmm->SetPlayPosition(0);
    };
    s.MainAction = [](const QString& Name) { return MainAction(Name); };
    s.MainScreenMenu = []() -> QMenu* {
        TFormMehrspurEditor* main = Main();
        return main ? main->Actions().Menu(QStringLiteral("MainMenu_Screen")) : nullptr;
    };
    s.ProcessDroppedFiles = [](const QStringList& Files, const QPoint& At) {
        if (TFormMehrspurEditor* main = Main())
            main->ProcessDroppedFiles(Files, main->mapFromGlobal(At));
    };
    s.OpenGlobalSettings = [](const QString& Page, const QString& SubPage) { OpenGlobalSettings(Page, SubPage); };
    s.PresetInLanServerMode = [m] {
        auto* presets = Presets(m);
        return presets && presets->CurrentPreset_Rendered() && presets->CurrentPreset_Rendered()->KTRLANServerMode();
    };
    s.AddMultiheadPresetItems = [m](QMenu* Menu) { AddMultiheadPresetItems(m, Menu); };
    s.PresetChangeTag = [m]() -> int64_t {
        auto* presets = Presets(m);
        return presets ? presets->LastChangeTAG() : 0;
    };
    s.PresetName = [m] {
        auto* presets = Presets(m);
        return presets && presets->CurrentPreset() ? presets->CurrentPreset()->Name() : QString();
    };
    s.PresetDescription = [m] {
        auto* presets = Presets(m);
        return presets && presets->CurrentPreset() ? presets->CurrentPreset()->Description().join(QStringLiteral("\r\n"))
                                                   : QString();
    };
    s.HeadsToShowDescription = [m] {
        auto* presets = Presets(m);
        return presets ? presets->CurrentHeadsToShowDescription() : QStringLiteral("All");
    };
    s.HeadsSelected = [m] {
        auto* presets = Presets(m);
        return presets && presets->CurrentHeadsToShowCount() > 0;
    };
    s.IncPresetChangeTag = [m] {
        if (auto* presets = Presets(m))
            presets->IncLastChangeTAG();
    };
    s.ExecuteHeadsToShowDialog = [m] {
        if (auto* presets = Presets(m))
            presets->ExecuteHeadsToShowDialog();
    };
    s.UseMultihead = [m] { return m->Renderer() && m->Renderer()->FUseMultiheadMode.load(); };
    s.SetUseMultihead = [m](bool Value) {
        if (TZRL_D3D_Renderer* r = m->Renderer())
            r->SetUseMultiheadMode(Value);
    };
    s.AddWarpPresetItems = [](QMenu* Menu) {
        TFormMehrspurEditor* main = Main();
        if (TMainWindowParts* parts = main ? TMainWindowParts::Of(*main) : nullptr)
            parts->Screen.AddWarpPresetSubMenuItems(Menu);
    };
    s.GlobalWarpEnabled = [m] {
        TZRL_WarpConfiguration_Manager* w = Warps(m);
        return w && w->GlobalWarpEnabled();
    };
    s.GlobalWarpName = [m] {
        TZRL_WarpConfiguration_Manager* w = Warps(m);
        return w ? w->GlobalWarpName() : QString();
    };
    s.WarpChangeTag = [m]() -> int64_t {
        TZRL_WarpConfiguration_Manager* w = Warps(m);
        return w ? w->LastChangeTAG() : 0;
    };
    return s;
}

} // namespace

void InstallProgramRendererComponents() {
    // The renderer makes its multi-head presets (with their masks) and its
    // warp manager with itself, so that each head is drawn through its warp
    // and blended by its masks.
    if (TZRL_RendererComponentFactories factories = RendererComponentFactories(); !factories.PresetManager) {
        InstallMultiheadRendererFactory(factories);
        SetRendererComponentFactories(std::move(factories));
    }
    if (TZRL_RendererComponentFactories factories = RendererComponentFactories(); !factories.VideoEngine) {
        // The loop players' sound: a reader in manual control beside each of
        // their two video players, as a reader of the object track at the
        // player's address.
        TZRL_VideoEngineServices services;
        services.AudioReaderFactory = [](int32_t Address, int32_t ID, TZRL_StreamingMediaDataObject* Description) {
            constexpr int ObjectTrackClass = 6;
            static_assert(std::string_view(RegisteredSpurControlClassNames[ObjectTrackClass]) ==
                          "TQuovantaObjectSpurControl");
            return std::unique_ptr<IZRL_LoopAudioReader>(std::make_unique<TZRL_LoopAudioStreamReader>(
                GetCustomSpurControlClass(ObjectTrackClass), Address, ID, Description));
        };
        // The loop players' states go to the show server while this program
        // is its connected display client.
        services.SendToShowServer = [](const QString& Command) {
            TKTRLANClientEngine* c = KTRLANClientInstance();
            if (c && c->IsConnectedAndInSlaveMode())
                c->SendCommandString(Command);
        };
        // A loop player's state goes to the show server while this program
        // is its connected display client, and to this program's own
        // display clients while its show server serves them.
        services.OfferLiveStreamState = [](const TKTRNETLiveStreamBaseTime& State) {
            TKTRLANClientEngine* c = KTRLANClientInstance();
            if (c && c->IsConnectedAndInSlaveMode())
                c->SendCommandString(KTRNETLiveStreamBaseTimeMessage(State));
            OfferLiveStreamStateToShowNetClients(State);
        };
        // A client-triggered list entry that ended is reported to the show
        // server while this program is its display client.
        services.SendClientTriggerEnd = [](int32_t ListID, int32_t ListIndex) {
            if (TKTRLANClientEngine* c = KTRLANClientInstance())
                c->Send_ClientTrigger_End(ListID, ListIndex);
        };
        services.LiveStreamStartZeit = [](int32_t Address) -> int64_t {
            TQuovantaManager* scene = ProgramQuovantaManager();
            const TQuovanta_ObjectDevice* device = scene ? scene->GetQuovanta_ObjectDevice(Address) : nullptr;
            return device ? device->LiveStreamStartZeit() : -1;
        };
        // The loop players' volume: the media manager's master volume times
        // the brightest of the red, green and blue of the object's colour,
        // so that the object's colour fades fade its sound with its picture.
        services.AudioVolume = [](int32_t Address) {
            const TGlobalMediaManager* m = GlobalMediaManager();
            const double master = m ? m->GetVolume() / 100.0 : 1.0;
            const TQuovantaManager* scene = ProgramQuovantaManager();
            const TQuovanta_ObjectDevice* device = scene ? scene->GetQuovanta_ObjectDevice(Address) : nullptr;
            if (!device)
                return master;
            const D3DCOLORVALUE c = device->PublishedStatus().AmbientColor;
            return master * double(std::max({c.r, c.g, c.b}));
        };
        // A loop player that starts takes the base time of another object
        // that plays the same live stream, so that both show the same frame.
        services.FindLiveStreamBaseTime = [](int32_t SkipAddress, int64_t StartPos, int64_t PlayPosition,
                                             int64_t& BaseTime) {
            TQuovantaManager* scene = ProgramQuovantaManager();
            return scene && scene->FindLiveStreamBaseTimeInUseAndSyncToIt(SkipAddress, StartPos, PlayPosition, BaseTime);
        };
        // A loop player stopped or triggered anew: its object takes a new
        // base time with its next image update.
        services.LiveStreamBaseTimeReset = [](int32_t Address) {
            TQuovantaManager* scene = ProgramQuovantaManager();
            if (TQuovanta_ObjectDevice* device = scene ? scene->GetQuovanta_ObjectDevice(Address) : nullptr)
                device->LiveStreamBaseTime_Reset();
        };
        // A loop player whose media changed in what needs a new pipeline has
        // its object's image load again.
        services.ForceObjectDeviceImageUpdate = [](int32_t Address) {
            TQuovantaManager* scene = ProgramQuovantaManager();
            TQuovanta_ObjectDevice* device = scene ? scene->GetQuovanta_ObjectDevice(Address) : nullptr;
            if (!device)
                return;
            if (TZRL_Object_Drawer* drawer = device->QuovantaDrawer())
                if (TZRL_D3D_Image* image = drawer->ScreenImage(); image && image->Has_AssignedData())
                    image->Force_UpdateObject(0, true, false);
            device->NeedsUpdate_Object.store(true);
        };
        // A video player on an object shows its clip shifted by the object's
        // video offset (the offset commands fade it).
        services.ObjectDeviceVideoOffset = [](int32_t Address) {
            const TQuovantaManager* scene = ProgramQuovantaManager();
            const TQuovanta_ObjectDevice* device = scene ? scene->GetQuovanta_ObjectDevice(Address) : nullptr;
            return device ? device->PublishedStatus().streamingMEDIA_VideoOffset : 0.0f;
        };
        services.PositionToTimeStr = [](int64_t Position) {
            const TGlobalMediaManager* m = GlobalMediaManager();
            return m ? m->PositionToTimeStr(Position, true) : QString::number(Position);
        };
        InstallVideoEngineRendererFactory(factories, std::move(services));
        SetRendererComponentFactories(std::move(factories));
    }
    // States of loop players that the show network delivers (from the
    // server, or on the server from a client) go to the video engine of the
    // living renderer.
    SetKTRNETLiveStreamBaseTimeProc([](const TKTRNETLiveStreamBaseTime& T) {
        TGlobal_VideoObjectsManager* engine = ProgramVideoEngine();
        return engine && engine->SetStreamBaseTimeForPlayerAtAddress(T);
    });
}

void AttachProgramOutput(TQuovantaManager& Manager, bool Windows) {
    TZRL_D3D_Renderer& r = *Manager.Renderer();
    InstallRendererProgramHooks(Manager);
    r.ApplicationMinimizedHook = [] { return QGuiApplication::applicationState() == Qt::ApplicationHidden; };
    r.PrimaryMouseButtonHeldHook = [] {
        return QGuiApplication::applicationState() == Qt::ApplicationActive &&
               (QGuiApplication::mouseButtons() & Qt::LeftButton);
    };
    r.FollowsShowNetServerHook = [] {
        const TKTRLANClientEngine* c = KTRLANClientInstance();
        return c && c->IsConnectedAndInSlaveMode();
    };
    // A text object on a display client asks the server for its current
    // text; a display client reads no text files of its own.
    r.ScenePassHooks.NetworkClientEnabled = [] { return KTRLANClientEnabled(); };
    r.ScenePassHooks.RequestSurfaceFontText = [](int32_t Address) {
        if (TKTRLANClientEngine* c = KTRLANClientInstance())
            c->Request_SurfaceFont_TextData(Address);
    };
    // The information layer names the camera the operator steers: the
    // active scene's, while user camera control is on and it is free.
    r.ScenePassHooks.UserCameraAddress = [M = &Manager]() -> int32_t {
        const TQuovanta_SceneDevice* camera = M->Quovanta_ActiveSceneDevice();
        return M->UserCameraControlActive() && camera && camera->FreeCameraMode() ? camera->Address() : -1;
    };
    // A load command for named heads draws on a head when the rendered
    // preset's head of that index has one of the named IDs.
    Manager.IsHeadInList = [R = &r](int32_t Head, const std::vector<int32_t>& Heads) {
        if (TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* presets = RendererPresetManager(R))
            return presets->IsHeadInList(Head, &Heads);
        return Heads.empty() || std::find(Heads.begin(), Heads.end(), Head) != Heads.end();
    };
    // While the program's progress window shows, the output's busy text
    // gives its progress.
    Manager.ProgressWindowState = [](int64_t& Position, int64_t& Maximum) {
        TProgressDialog* dialog = KTRProgressDialog();
        if (!dialog || !dialog->Showing())
            return false;
        Position = dialog->Progress();
        Maximum = dialog->MaxProgress();
        return true;
    };
    if (!Windows)
        return;
    // The output window "Screen" with its caption bar, drawn into from the
    // start, so that the renderer's idle pass knows its window before the
    // screen is switched on.
    AttachProgramOutputForm(Manager);
}

void AttachProgramOutputForm(TQuovantaManager& Manager) {
    TZRL_D3D_Renderer& r = *Manager.Renderer();
    auto form = std::make_unique<TFormQuovantaOutput>(&Manager, OutputServices(Manager));
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->show();
    form->AttachRendererHooks();
    FOutputForm = form.get();
    QWindow* window = form->windowHandle();
    r.SetRenderWindow(form->MakeRenderWindow());
    r.HelperWindowFactory = QtHeadWindowFactory(&r);
    TFormQuovantaOutput* output = form.get();
    Manager.SetOutputFullScreenLook = [form = QPointer<TFormQuovantaOutput>(output)](bool FullScreen) {
        if (form)
            form->SetFullScreenLook(FullScreen);
    };
    Manager.AdoptOutputForm(std::move(form), window, [output](QWindow*) { return output->MakeRenderWindow(); });
}

void BindOutputKeys(TFormMehrspurEditor& Main) {
    TMainKeyRouter* router = Main.KeyRouter();
    if (!router)
        return;
    // Escape in any window of the program leaves the fullscreen output; on
    // a maximised, active output window it restores the window.
    TKeyRouterHooks& k = router->Hooks;
    k.OutputEnabled = [] {
        const TQuovantaManager* m = ProgramSceneManager();
        return m && m->Enabled();
    };
    k.OutputFullscreen = [] {
        const TQuovantaManager* m = ProgramSceneManager();
        return m && m->FullScreen();
    };
    k.EscapeFullscreen = [] {
        if (TFormQuovantaOutput* output = ProgramOutputForm())
            output->RunCommand(QStringLiteral("EscapeFullscreen"));
    };
    k.OutputWindow = []() -> QWidget* { return ProgramOutputForm(); };
}

void BindScreenDisplayMenus(TFormMehrspurEditor& Main) {
    TMainActionRegistry& actions = Main.Actions();
    auto* menus = new TQuovantaScreenDisplayMenus(
        [] { return ProgramSceneManager(); },
        actions.Action(QStringLiteral("Action_quovanta_FullscreenResolution")),
        actions.Action(QStringLiteral("Action_Screen_FullscreenRefreshrate")),
        actions.Action(QStringLiteral("Action_Screen_AnitAliasing")), &Main);
    // The entries' captions follow the renderer's choice, also while their
    // submenus stay closed.
    Main.AddIdleAction([menus = QPointer<TQuovantaScreenDisplayMenus>(menus)](int64_t) {
        if (menus)
            menus->Update();
    });
}

void BindMultiheadPresetMenu(TFormMehrspurEditor& Main) {
    QAction* entry = Main.Actions().Action(QStringLiteral("Action_quovanta_MultiheadPreset"));
    if (!entry)
        return;
    auto* menu = new QMenu(&Main);
    menu->setObjectName(QStringLiteral("PopupMenu_Main_MultiheadPresets"));
    entry->setMenu(menu);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        menu->clear();
        if (TQuovantaManager* m = ProgramSceneManager())
            AddMultiheadPresetItems(m, menu);
    });
}

void BindLoopPlayerHooks(TFormMehrspurEditor& Main) {
    Main.VolumeSpeed().Hooks.ChangeLoopPlayersSpeed = [](double Delta) {
        if (TGlobal_VideoObjectsManager* engine = ProgramVideoEngine())
            engine->ChangeSpeed_ForFirst_AV_LoopAndPlaylist_Player(Delta);
    };
    Main.NextLoopVideoEndHook = [](int32_t PlayerAddress, int64_t* EndPosition) -> int64_t {
        TGlobal_VideoObjectsManager* engine = ProgramVideoEngine();
        return engine ? engine->CalcTimeUntilNextLoopVideoEndsMS(PlayerAddress, false, EndPosition) : 0;
    };
}

void BindSceneStateHooks(TFormMehrspurEditor& Main) {
    const auto displayPlayStatus = [] {
        const TQuovantaManager* m = ProgramSceneManager();
        return m && m->Display_PlayStatus();
    };
    Main.VolumeSpeed().Hooks.DisplayPlayStatus = displayPlayStatus;
    Main.Transport().Hooks.DisplayPlayStatus = displayPlayStatus;
    // The operator steers the active scene's camera: user camera control is
    // on and the camera is free (the mouse then flies it over the output).
    const auto freeCamera = [] {
        const TQuovantaManager* m = ProgramSceneManager();
        const TQuovanta_SceneDevice* camera = m ? m->Quovanta_ActiveSceneDevice() : nullptr;
        return m && m->UserCameraControlActive() && camera && camera->FreeCameraMode();
    };
    Main.Transport().Hooks.FreeCameraMode = freeCamera;
    Main.VolumeSpeed().Hooks.FreeCameraMode = freeCamera;
    Main.GotoActions().Hooks.FreeCameraMode = freeCamera;
    Main.EditActions().Hooks.FreeCameraSteering = [freeCamera] {
        return freeCamera() && GetAsyncKeyStateIfActive(0x01) < 0;
    };
}

TFormQuovantaOutput* ProgramOutputForm() {
    return FOutputForm.data();
}

} // namespace marlith::app
