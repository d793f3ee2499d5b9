#include "app/ShowNetworkHosts.h"
#include "app/ProgramForms.h"
#include "app/ProgramScreenTarget.h"
#include "app/RemoteCommandsWiring.h"

#include "audio/WaveMixer.h"
#include "control/Control_Manager.h"
#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/Global_Log.h"
#include "core/ProgramHooks.h"
#include "core/Globale_Definitionen_Texts.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "interactivity/ZRL_CaptureInputCommands.h"
#include "media/ZRL_VideoOnTexture_Object.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/CommandList_Manager_ProjektDateiManager.h"
#include "model/project/Undo_Manager.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/ZRL_Multihead_RendererGlue.h"
#include "multihead/ZRL_Warp_Manager.h"
#include "multihead/ZRL_Warp_Rendering.h"
#include "network/shownet/KTR_LAN_ClientDownload.h"
#include "network/shownet/KTR_LAN_ClientHost.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/shownet/KTR_LAN_Server.h"
#include "network/shownet/KTR_LAN_ServerHost.h"
#include "network/shownet/forms/Form_KTR_NETClient.h"
#include "network/shownet/forms/Form_KTR_NETServer.h"
#include "network/shownet/forms/Frame_KTR_LAN_Client.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_ShaderAnnotations.h"
#include "render/devices/ZRL_Renderer_Types_Texts.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_Manager.h"

#include "network/shownet/forms/Form_KTR_NETServer.h"

#include <QFileInfo>
#include <QTimer>

#include <map>
#include <mutex>
#include <vector>

namespace marlith::app {

namespace {

constexpr int GlobalDeviceField = 0;
constexpr int ControlDeviceField = 1;
constexpr int FirstObjectDeviceField = 2;
constexpr int FirstMixerMuteField = 302;

TQuovantaManager* SceneManager() {
    TGlobalMediaManager* gmm = GlobalMediaManager();
    return gmm ? dynamic_cast<TQuovantaManager*>(gmm->QuovantaManager()) : nullptr;
}

// The object device of a show-network object address (0..299; else none).
TQuovanta_ObjectDevice* TextObjectDevice(int Address) {
    TQuovantaManager* scene = SceneManager();
    return scene && Address >= 0 && Address < FirstMixerMuteField - FirstObjectDeviceField
               ? scene->GetQuovanta_ObjectDevice(Address)
               : nullptr;
}

TWaveMixer* Mixer() {
    TGlobalMediaManager* gmm = GlobalMediaManager();
    return gmm ? dynamic_cast<TWaveMixer*>(gmm->WaveMixer()) : nullptr;
}

TFormMehrspurEditor* MainWindow() {
    return ProgramForms().FormMehrspurEditor;
}

TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* PresetManager() {
    return RendererPresetManager(RendererInstance().get());
}

TCustom_Device* DeviceOfField(int Field) {
    TQuovantaManager* scene = SceneManager();
    if (!scene)
        return nullptr;
    if (Field == GlobalDeviceField)
        return scene->GetQuovanta_GlobalDevice();
    if (Field >= FirstObjectDeviceField && Field < FirstMixerMuteField)
        return scene->GetQuovanta_ObjectDevice(Field - FirstObjectDeviceField);
    return nullptr;
}

void ClientLog(const QString& Text) {
    CallLogHook(Text, true, QStringLiteral("KTR-NET Client"), false);
}

// The program refuses to close while a project opens, and forgets the
// request: a server's exit order waits until the opening is done.
void CloseWhenNoProjectOpens() {
    TFormMehrspurEditor* main = MainWindow();
    if (!main || main->MainWindowClosing())
        return;
    if (main->SheetOpening()) {
        QTimer::singleShot(200, main, [] { CloseWhenNoProjectOpens(); });
        return;
    }
    main->RequestClose(false);
}

// What the show-network client asks of the program.
class TProgramKTRLANClientHost final : public TKTRLANClientHost {
public:
    // ----- main window and program -----
    bool ProgramNotRunning() const override {
        const TFormMehrspurEditor* main = MainWindow();
        return !main || main->MainWindowClosing();
    }
    bool MediaManagerStarted() const override { return GlobalMediaManager() != nullptr; }
    bool ProgramBusy() const override { return IsBusy(); }
    void CloseAboutBoxIfSplash() override {
        if (TFormMehrspurEditor* main = MainWindow())
            main->CloseAboutBoxIfSplash();
    }
    void BringApplicationToFront() override {
        if (TFormMehrspurEditor* main = MainWindow())
            main->ActivateApplication();
    }
    void CloseAllProjectTabs() override {
        if (TFormMehrspurEditor* main = MainWindow())
            main->CloseAllSheets();
    }
    // The server's exit order closes the program as ".SHUTDOWN_PROGRAM" does.
    void RequestCloseProgram() override {
        ClientLog(QStringLiteral("Received exit command -> closing the program"));
        CloseWhenNoProjectOpens();
    }
    QString IdleFrequencyText() const override {
        const TFormMehrspurEditor* main = MainWindow();
        return main ? main->Str_IdleFrequency() : QString();
    }
    void SetPlaybackRate(double Rate) override {
        if (TGlobalMediaManager* m = GlobalMediaManager())
            m->SetPlaybackRate(Rate);
    }
    // The server's commands run with the show network as their origin, so
    // commands acting on the computer run only where the operator enabled
    // system commands for the show network.
    bool ExecuteShowNetworkRemoteCommand(const QString& Text) override {
        TZRL_RemoteCommands_Manager* manager = RemoteCommands_Manager();
        return manager && manager->ExecuteCommand(Text, TRemoteCommandOrigin::ShowNetwork);
    }

    // ----- device states -----
    bool DeviceStatusField(int Field) const override { return ProgramDeviceStatusField(Field); }
    void SetDeviceStatusField(int Field, bool Value) override { SetProgramDeviceStatusField(Field, Value); }

    // ----- files from the server -----
    // A mask or warp file from the server: the heads that use it show it
    // from the next frame on.
    void ReloadSoftedgeMaskWhereUsed(const QString& FileName) override {
        TQuovantaManager* scene = SceneManager();
        if (TZRL_SoftedgeMaskConfiguration_Manager* masks = RendererSoftedgeMaskManager(scene ? scene->Renderer() : nullptr))
            masks->UpdateSoftedgeMaskIfUsed(FileName);
    }
    void ReloadWarpWhereUsed(const QString& FileName) override {
        if (TZRL_WarpRendererComponent* warps = RendererWarpComponent(RendererInstance().get()))
            warps->Manager().UpdateWarpIfUsed(FileName);
    }
    QStringList EffectIncludeFiles(const QString& FileName) const override {
        QStringList files;
        GetShaderIncludeFiles(FileName, files);
        return files;
    }

    // A step file of the server's editing arrived: the client replays the
    // server's steps with it into the open project, unless that project's
    // undo manager is replaying them already.
    void DownloadedUndoStepFile(const QString& /*FileName*/) override {
        TKTRLANClientDownload* download = ProgramShowNetClientDownload();
        const TMehrSpurProjekt* project = LoadedProject();
        const TUndo_Manager* undo = project ? project->UndoManager() : nullptr;
        if (download && undo && !undo->NETEdit_Execute_Rekursion())
            download->NETEditStepFileArrived(ProjectLoading());
    }

    // ----- the main window's projects -----
    bool ProjectLoading() const override {
        const TFormMehrspurEditor* main = MainWindow();
        return main && main->SheetOpening();
    }
    TMehrSpurProjekt* LoadedProject() const override {
        const TFormMehrspurEditor* main = MainWindow();
        return main ? main->ActiveProjekt() : nullptr;
    }
    bool ProjectLoaded() const override { return !LoadedProjectFileName().isEmpty(); }
    QString LoadedProjectFileName() const override {
        const TMehrSpurProjekt* project = LoadedProject();
        return project ? project->ProjectFileName() : QString();
    }
    QString OpenedProjectFileName(const QString& FileName) const override {
        const TGlobalMehrspurProjektDateiManager* projects = GlobalMehrspurProjektDateiManager();
        QString name = FileName;
        return projects && !name.isEmpty() && projects->IsProjectNameOpened(name) ? name : QString();
    }
    bool CloseOpenedProject(const QString& FileName) override {
        TFormMehrspurEditor* main = MainWindow();
        return main && !FileName.isEmpty() && main->Sheet_Close(FileName);
    }
    // A project from the server: opened (or brought forward when it is
    // open). A copy that was open (Reopen) was closed before its file was
    // replaced, so it is read from its new file; nothing is closed here,
    // after the file changed.
    void OpenDownloadedProject(const QString& FileName, bool /*Reopen*/) override {
        TFormMehrspurEditor* main = MainWindow();
        if (!main || FileName.isEmpty())
            return;
        main->Sheet_Open(FileName, true);
    }

    // ----- renderer -----
    bool RendererScreenReady() const override {
        TQuovantaManager* scene = SceneManager();
        return !scene || !scene->Renderer() || !scene->RendererAnyObjectLoadingOrBusy();
    }
    void SetRendererInfoMode(bool Value) override {
        if (TProgramScreenTarget* screen = RemoteCommandsScreenTarget())
            screen->SetInfoMode(Value);
    }
    void SetRendererBlendOutDurationActual(int MS) override {
        if (const TZRL_RendererRef r = RendererInstance())
            r->SetBlendOutDurationActual(std::clamp(MS, -1, 60000));
    }
    void SetRendererBlendOutScreen(bool Value) override {
        if (const TZRL_RendererRef r = RendererInstance())
            r->SetBlendOutScreen(Value);
    }
    void RendererBeginFreezeScreen(int TimeOutMS, int FadeDurationMS) override {
        if (TProgramScreenTarget* screen = RemoteCommandsScreenTarget())
            screen->BeginFreezeScreen(TimeOutMS, FadeDurationMS, TRemoteCommandsFreezeMode::UntilManualOff);
    }
    void RendererEndFreezeScreen(int FadeDurationMS) override {
        if (TProgramScreenTarget* screen = RemoteCommandsScreenTarget())
            screen->EndFreezeScreen(FadeDurationMS, TRemoteCommandsFreezeMode::Immediate);
    }
    // Index: a mode of the renderer's full list, as the resolution list
    // names it on each entry (the server picks by that leading number).
    bool SetRendererFullscreenResolutionIndex(int Index) override {
        const TZRL_RendererRef r = RendererInstance();
        if (!r || Index < 0 || Index >= r->FullscreenModesCount())
            return false;
        r->Apply_FullscreenWidthHeight_FromIndex(Index);
        if (TQuovantaManager* scene = SceneManager())
            if (!scene->FullScreen())
                scene->SetFullScreen(true);
        return true;
    }
    void SetRendererFullscreenRefreshrate(int Rate) override {
        if (const TZRL_RendererRef r = RendererInstance(); r && Rate > 0)
            r->SetUsed_FullscreenMode_RefreshRate(uint32_t(Rate));
    }
    bool FullscreenModes(TKTRNETFullscreenModes& Modes) const override {
        const TZRL_RendererRef r = RendererInstance();
        if (!r)
            return false;
        Modes = TKTRNETFullscreenModes();
        Modes.UsedIndex = r->FUsed_FullscreenModeIndex.load();
        Modes.UsedFormat = int(r->FUsed_FullscreenMode_Format.load());
        for (int32_t i = 0; i < r->FullscreenModesCount(); ++i)
            Modes.Modes.push_back({r->GetFullscreenModesDescription(i, true, false, false, -1),
                                   int(r->GetSupportedFullscreenModes(i).Format)});
        Modes.RefreshRate = int(r->FullScreen() ? r->FCurrentDisplayMode.RefreshRate
                                                : r->FUsed_FullscreenMode_RefreshRate.load());
        return true;
    }
    void RendererIdleAction(int64_t IdleTime) override {
        if (const TZRL_RendererRef r = RendererInstance())
            r->IdleAction(uint32_t(IdleTime));
    }
    void RendererFrameStatistics(double& AverageFPS, double& MinFPS, int64_t& FrameNr) const override {
        int64_t position = 0;
        float minFPS = 0;
        FrameNr = 0;
        RendererLogTagValues(position, FrameNr, minFPS);
        MinFPS = minFPS;
        const TZRL_RendererRef r = RendererInstance();
        AverageFPS = r ? r->RenderAverageFPS.load() : 0.0;
    }

    // ----- scene manager and its output window -----
    bool QuovantaEnabled() const override {
        const TQuovantaManager* scene = SceneManager();
        return scene && scene->Enabled();
    }
    bool QuovantaFullscreen() const override {
        const TQuovantaManager* scene = SceneManager();
        return scene && scene->FullScreen();
    }
    bool QuovantaOutputMinimized() const override {
        const TQuovantaManager* scene = SceneManager();
        const QWindow* output = scene ? scene->OutputWindow() : nullptr;
        return output && output->windowStates().testFlag(Qt::WindowMinimized);
    }
    void RestoreQuovantaOutput() override {
        if (TProgramScreenTarget* screen = RemoteCommandsScreenTarget())
            screen->OutputWindowRestore();
    }
    void SetQuovantaFullscreen(bool Value) override {
        if (TQuovantaManager* scene = SceneManager())
            scene->SetFullScreen(Value);
    }
    void SetStretchOutputToScreen(bool Value) override {
        if (TQuovantaManager* scene = SceneManager())
            scene->SetStretchOutputToScreen(Value);
    }
    void ReloadQuovantaObjects() override {
        if (const TZRL_RendererRef r = RendererInstance())
            r->ReloadObjects();
    }
    void SetSurfaceFontText(int Address, const QString& Text) override {
        if (TQuovanta_ObjectDevice* device = TextObjectDevice(Address); device && !Text.isEmpty())
            device->SetSurfaceFont_TextData(Text);
    }
    bool SetColorManagementStatusText(const QString& Text) override {
        TQuovantaManager* scene = SceneManager();
        TZRL_ColormanagementShaderStatus status{};
        if (!scene || !StrToColormanagementShaderStatus(Text, status))
            return false;
        *scene->ColormanagementShaderStatusPTR() = status;
        return true;
    }

    // ----- players -----
    // The server's triggers start, pause and stop the loop player of an
    // address in this program's video engine.
    void TriggerPlayerStart(int Address, int64_t Position, int FadeInMS, int ListID, int ListIndex, bool& Triggered,
                            bool& PlayerExists) override {
        Triggered = false;
        PlayerExists = false;
        if (TGlobal_VideoObjectsManager* engine = VideoEngine())
            engine->TriggerStartForPlayerAtAddress(Address, Position, FadeInMS, false, &PlayerExists, &Triggered, ListID,
                                                   ListIndex);
        else
            ClientLog(NotAvailableYetText(QStringLiteral("Player triggers")));
    }
    void TriggerPlayerPause(int Address, int64_t Position, int FadeOutMS) override {
        if (TGlobal_VideoObjectsManager* engine = VideoEngine())
            engine->TriggerPauseForPlayerAtAddress(Address, Position, FadeOutMS, true);
        else
            ClientLog(NotAvailableYetText(QStringLiteral("Player triggers")));
    }
    void TriggerPlayerStop(int Address, int64_t Position, int FadeOutMS) override {
        if (TGlobal_VideoObjectsManager* engine = VideoEngine())
            engine->TriggerStopForPlayerAtAddress(Address, Position, FadeOutMS);
        else
            ClientLog(NotAvailableYetText(QStringLiteral("Player triggers")));
    }
    static TGlobal_VideoObjectsManager* VideoEngine() {
        const TZRL_RendererRef r = RendererInstance();
        return r ? dynamic_cast<TGlobal_VideoObjectsManager*>(r->FVideoObjectsManager.get()) : nullptr;
    }

    // ----- multi-head presets -----
    int MultiheadPresetChangeTag() const override {
        const TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* m = PresetManager();
        return m ? m->LastChangeTAG() : 0;
    }
    bool MultiheadPresetInClientMode() const override {
        const TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* m = PresetManager();
        return m && m->CurrentPreset() && m->CurrentPreset()->KTRLANClientMode();
    }
    void ReloadMultiheadPresetLeavingClientMode() override {
        TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* m = PresetManager();
        if (!m)
            return;
        m->LoadCurrentPreset(m->CurrentFileName());
        if (m->CurrentPreset())
            m->CurrentPreset()->SetKTRLANClientMode(false);
        m->IncLastChangeTAG();
    }
    TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* MultiheadPresetManager() override {
        return PresetManager();
    }
    bool MultiheadModeOn() const override {
        const TZRL_RendererRef r = RendererInstance();
        return r && r->FUseMultiheadMode.load();
    }
    void SetMultiheadMode(bool Value) override {
        if (const TZRL_RendererRef r = RendererInstance())
            r->SetUseMultiheadMode(Value);
    }
    void SetWindowedMultihead(bool Value) override {
        if (const TZRL_RendererRef r = RendererInstance())
            r->SetWindowedMultihead(Value);
    }
    void RequestGlobalViewportUpdate() override {
        if (const TZRL_RendererRef r = RendererInstance())
            r->SetNeedsAdjustGlobalViewPort(true);
    }
};

// What the show-network server asks of the program: the media manager's
// state for the clients to follow, the open project and the files it uses
// (the only media a client may fetch), the renderer's screens and preset and
// the device states.
class TProgramKTRLANServerHost final : public TKTRLANServerHost {
public:
    bool ProgramNotRunning() const override {
        const TFormMehrspurEditor* main = MainWindow();
        return !main || main->MainWindowClosing();
    }
    bool ProgramShuttingDown() const override {
        const TFormMehrspurEditor* main = MainWindow();
        return main && main->MainWindowClosing();
    }
    bool ProjectInfo(TKTRLANServerProjectInfo& Info) const override {
        const TFormMehrspurEditor* main = MainWindow();
        const TMehrSpurProjekt* project = main ? main->ActiveProjekt() : nullptr;
        if (!project || project->ProjectFileName().isEmpty())
            return false;
        Info.FileName = project->ProjectFileName();
        Info.LastSaveTime = project->ProjectLastSaveDateTime();
        return true;
    }
    bool ProjectLoading() const override {
        const TFormMehrspurEditor* main = MainWindow();
        return main && main->SheetOpening();
    }
    QString ShowFileNamed(const QString& Name) const override {
        TGlobalMediaManager* m = GlobalMediaManager();
        TCommandListmanager* commands = m ? m->CommandListManager() : nullptr;
        if (!commands || Name.isEmpty())
            return QString();
        const QStringList used = commands->UsedFilesList();
        if (used.contains(Name))
            return Name;
        const QString bare = QFileInfo(Name).fileName();
        for (const QString& f : used)
            if (QFileInfo(f).fileName().compare(bare, Qt::CaseInsensitive) == 0)
                return f;
        return QString();
    }
    // The open project's shared-editing base level and its undo state:
    // name; version stamp; editings; base undo count; base ending index;
    // ending index; undo count; redo count.
    bool NETEditBaseLevelFields(QString& Fields) const override {
        const TFormMehrspurEditor* main = MainWindow();
        const TMehrSpurProjekt* project = main ? main->ActiveProjekt() : nullptr;
        const TUndo_Manager* undo = project ? project->UndoManager() : nullptr;
        if (!undo || project->ProjectFileName().isEmpty())
            return false;
        Fields = QFileInfo(project->ProjectFileName()).fileName() + QLatin1Char(';') +
                 QString::number(project->ProjectLastSaveDateTime()) + QLatin1Char(';') +
                 QString::number(undo->NETEdit_NrEditings()) + QLatin1Char(';') +
                 QString::number(project->NETEdit_BaseLevelUndoCount()) + QLatin1Char(';') +
                 QString::number(project->NETEdit_BaseLevelEndungsIndex()) + QLatin1Char(';') +
                 QString::number(NewestStepSlot(*undo)) + QLatin1Char(';') + QString::number(undo->UndoCount()) +
                 QLatin1Char(';') + QString::number(undo->RedoCount());
        return true;
    }
    QString SurfaceFontText(int Address) const override {
        const TQuovanta_ObjectDevice* device = TextObjectDevice(Address);
        return device ? device->GetSurfaceFont_TextData() : QString();
    }
    bool MediaPlaying() const override {
        const TGlobalMediaManager* m = GlobalMediaManager();
        return m && m->Status() == msPlaying;
    }
    bool MediaState(TKTRNETMediaState& State) const override {
        TGlobalMediaManager* m = GlobalMediaManager();
        if (!m)
            return false;
        State = {m->Status(), m->GetPlayPosition(), m->GetPlaybackRate()};
        return true;
    }
    int64_t LiveClockStream0Position() const override {
        int64_t position = 0;
        return GlobalMediaManager_ReadLiveClockMaster(position) ? position : 0;
    }

    // ----- renderer and scene -----
    int BlendOutDurationMS() const override {
        const TZRL_RendererRef r = RendererInstance();
        if (!r)
            return 0;
        const int actual = r->FBlendOutDurationActual.load();
        return actual >= 1 ? actual : r->FBlendOutDurationDefault.load();
    }
    bool FreezeScreenOn() const override {
        const TZRL_RendererRef r = RendererInstance();
        return r && r->GetFreezeScreenActuallyIsON();
    }
    int FreezeScreenFadeDurationMS() const override {
        const TQuovantaManager* scene = SceneManager();
        return scene ? scene->GlobalFreezeScreenFadeDurationMS() : 0;
    }
    QString ColorManagementStatusText() const override {
        const TQuovantaManager* scene = SceneManager();
        return scene ? ColormanagementShaderStatusToStr(scene->ColormanagementShaderStatus()) : QString();
    }
    const TZRL_MultiAdapterPresentationConfiguration_Preset* MultiheadPreset() const override {
        const TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* m = PresetManager();
        return m ? m->CurrentPreset() : nullptr;
    }
    TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* MultiheadPresetManager() const override {
        return PresetManager();
    }
    // The local screen: the server's preset in multihead mode on this
    // screen, with the own-screen heads as the heads to show, side by side
    // in the window when simulated; what the renderer had before returns
    // when the local multihead ends.
    void ApplyLocalScreen(const TKTRLANServerLocalScreen& Screen, const TKTRLANServerLocalScreen& Previous) override {
        const TZRL_RendererRef r = RendererInstance();
        if (!r)
            return;
        r->SetLocalScreenPreviewMode(Screen.PreviewMode);
        TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* presets = PresetManager();
        if (Screen.Multihead) {
            if (!Previous.Multihead) {
                FBeforeLocal.Multihead = r->FUseMultiheadMode.load();
                FBeforeLocal.Windowed = r->FWindowedMultihead.load();
            }
            r->SetUseMultiheadMode(true);
            r->SetWindowedMultihead(Screen.Simulate);
            // The heads to show change only when they differ: setting them
            // lays the preset out anew, which tells the server of a changed
            // preset, which applies the local screen again.
            const std::vector<int> heads = Screen.AllHeads ? std::vector<int>{} : Screen.Heads;
            bool same = presets && presets->CurrentHeadsToShowCount() == int32_t(heads.size());
            for (size_t i = 0; same && i < heads.size(); ++i)
                same = presets->GetCurrentHeadToShow(int32_t(i)) == heads[i];
            if (presets && !same) {
                // The heads are copied with their laid-out places in the
                // whole preset.
                if (TZRL_MultiAdapterPresentationConfiguration_Preset* current = presets->CurrentPreset();
                    current && current->ObjectCS_Enter()) {
                    current->Update_Preset();
                    current->ObjectCS_Leave();
                }
                presets->SetCurrentHeadsToShowCount(int32_t(heads.size()));
                for (size_t i = 0; i < heads.size(); ++i)
                    presets->SetCurrentHeadToShow(int32_t(i), heads[i]);
            }
        } else if (Previous.Multihead) {
            if (presets)
                presets->SetCurrentHeadsToShowCount(0);
            r->SetUseMultiheadMode(FBeforeLocal.Multihead);
            r->SetWindowedMultihead(FBeforeLocal.Windowed);
        }
    }
    bool DeviceStatusField(int Field) const override { return ProgramDeviceStatusField(Field); }

    // ----- capture-input commands -----
    void ClientTriggered(bool Begin, int ListID, int ListIndex) override {
        if (TZRL_CaptureInputCommandsManager* m = CaptureInputCommandsManager())
            Begin ? m->Process_ClientTriggered_Begin(ListID, ListIndex)
                  : m->Process_ClientTriggered_End(ListID, ListIndex);
    }
    void ResetCaptureClientData() override {
        if (TZRL_CaptureInputCommandsManager* m = CaptureInputCommandsManager())
            m->Reset_ClientData();
    }
    void ProcessCaptureMotionData_Begin() override {
        if (TZRL_CaptureInputCommandsManager* m = CaptureInputCommandsManager())
            m->ProcessCaptureMotionData_Begin();
    }
    void ProcessCaptureMotionData(const QString& Param, int FrameNr) override {
        if (TZRL_CaptureInputCommandsManager* m = CaptureInputCommandsManager())
            m->ProcessCaptureMotionData(Param, FrameNr);
    }
    void ProcessCaptureMotionData_End() override {
        if (TZRL_CaptureInputCommandsManager* m = CaptureInputCommandsManager())
            m->ProcessCaptureMotionData_End();
    }
    // The operator's own time-out commands, stored in this computer's
    // settings.
    void ExecuteInputTimeOutCommands(const QString& Commands) override {
        if (TZRL_RemoteCommands_Manager* m = RemoteCommands_Manager())
            m->ExecuteCommand(Commands, TRemoteCommandOrigin::LocalUI);
    }

private:
    // The renderer's multihead switches before the local multihead began.
    struct {
        bool Multihead = false;
        bool Windowed = false;
    } FBeforeLocal;
};

TProgramKTRLANClientHost ClientHost;
TProgramKTRLANServerHost ServerHost;

// The hosts' methods among the program's hooks: installed while the
// engine of its window has the host and the host answers the method itself.
#define MARLITH_CLIENT_HOST_METHOD(Name) HostMethod<TProgramKTRLANClientHost>(#Name, &TProgramKTRLANClientHost::Name),
#define MARLITH_SERVER_HOST_METHOD(Name) HostMethod<TProgramKTRLANServerHost>(#Name, &TProgramKTRLANServerHost::Name),
const THostHooks ClientHostHooks("TKTRLANClientHost",
                                 [] {
                                     TForm_KTR_NETClient* form = ProgramForms().Form_KTR_NETClient;
                                     return form && form->Frame() && &form->Frame()->Engine().Host() == &ClientHost;
                                 },
                                 {MARLITH_KTRLAN_CLIENT_HOST_METHODS(MARLITH_CLIENT_HOST_METHOD)});
const THostHooks ServerHostHooks("TKTRLANServerHost",
                                 [] {
                                     TForm_KTR_NETServer* form = ProgramForms().Form_KTR_NETServer;
                                     return form && &form->Engine().Host() == &ServerHost;
                                 },
                                 {MARLITH_KTRLAN_SERVER_HOST_METHODS(MARLITH_SERVER_HOST_METHOD)});
#undef MARLITH_CLIENT_HOST_METHOD
#undef MARLITH_SERVER_HOST_METHOD

// What waits for the server's next pass on the main thread: the loop
// players' newest states by address, and the fade states of inputs made
// here that their value objects applied (on whatever thread).
struct TShowNetOutbox {
    std::mutex Lock;
    std::map<int32_t, TKTRNETLiveStreamBaseTime> LiveStreams;
    struct TCorrection {
        TZRL_InteractivityValueClassType Type;
        int32_t Address;
        int64_t StartTime, OffsetTime;
        std::vector<TZRL_InteractivityValueData> Values;
    };
    std::vector<TCorrection> Corrections;
    // Only while the server had a client at its last pass; bounded in case
    // its passes stop.
    bool Serving = false;
    static constexpr size_t MaxCorrections = 512;
};
TShowNetOutbox Outbox;

TKTRLANServerEngine* ServingEngine() {
    TForm_KTR_NETServer* w = KTRNETServerWindow();
    return w && w->Engine().IsAnyClientConnected() ? &w->Engine() : nullptr;
}

class TShowNetInteractivityRelay final : public TInteractivityInputRelay {
public:
    void InputMade(const TInteractivityLocalInput& I) override {
        if (TKTRLANServerEngine* server = ServingEngine())
            server->Send_Interactivity_InputData(I.ProcessingDestination, I.DestAddress, I.StartTime, I.OffsetTime,
                                                 I.Values, I.ValuesInUse, I.ValueCalcType,
                                                 I.AddToValuesMultiplicator, I.FadeInTime, I.ExistsTime,
                                                 I.FadeOutTime, I.CompleteOverride);
    }
    void InputApplied(const TZRL_InteractivityValueClass& Object, int64_t StartTime, int64_t OffsetTime) override {
        const std::lock_guard<std::mutex> lock(Outbox.Lock);
        if (!Outbox.Serving || Outbox.Corrections.size() >= TShowNetOutbox::MaxCorrections)
            return;
        Outbox.Corrections.push_back(
            {Object.ProcessingDestination(), Object.Address(), StartTime, OffsetTime, Object.ValuesData()});
    }
};
TShowNetInteractivityRelay InteractivityRelay;

// The waiting states and corrections go to the clients (main thread).
void SendShowNetOutbox(TKTRLANServerEngine& Server) {
    std::map<int32_t, TKTRNETLiveStreamBaseTime> streams;
    std::vector<TShowNetOutbox::TCorrection> corrections;
    {
        const std::lock_guard<std::mutex> lock(Outbox.Lock);
        Outbox.Serving = Server.IsAnyClientConnected();
        streams.swap(Outbox.LiveStreams);
        corrections.swap(Outbox.Corrections);
    }
    for (const auto& [address, state] : streams)
        Server.Send_LiveStreamBaseTime(state);
    for (const TShowNetOutbox::TCorrection& c : corrections)
        Server.Send_Interactivity_InputLiveCorrectionData(c.Type, c.Address, c.StartTime, c.OffsetTime, c.Values);
}

// What the server's clients were last told of the program.
struct TFollowedProgramState {
    bool Taken = false;
    bool BlackScreen = false;
    QString ColorManagement;
    int32_t PresetChangeTag = 0;
    QString DeviceFields;
    int64_t NextDeviceCheck = 0;
};
TFollowedProgramState Followed;

} // namespace

TKTRLANClientHost& ProgramShowNetClientHost() {
    return ClientHost;
}

TKTRLANServerHost& ProgramShowNetServerHost() {
    return ServerHost;
}

void OfferLiveStreamStateToShowNetClients(const TKTRNETLiveStreamBaseTime& State) {
    const std::lock_guard<std::mutex> lock(Outbox.Lock);
    if (Outbox.Serving && State.LiveAVPlayerAddress >= 0)
        Outbox.LiveStreams[State.LiveAVPlayerAddress] = State;
}

void InstallShowNetInteractivityRelay() {
    SetInteractivityInputRelay(&InteractivityRelay);
}

void RemoveShowNetInteractivityRelay() {
    SetInteractivityInputRelay(nullptr);
}

void FollowProgramForShowNetServer(TKTRLANServerEngine& Server, int64_t IdleTime) {
    SendShowNetOutbox(Server);
    const TZRL_RendererRef r = RendererInstance();
    const bool black = r && r->FBlendOutScreen.load();
    const QString colour = ServerHost.ColorManagementStatusText();
    const TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* presets = PresetManager();
    const int32_t tag = presets ? presets->LastChangeTAG() : 0;
    // The 310 fields are read a few times a second, not on every pass.
    const bool checkDevices = IdleTime - Followed.NextDeviceCheck >= 0;
    QString devices = Followed.DeviceFields;
    if (checkDevices) {
        Followed.NextDeviceCheck = IdleTime + 250;
        devices = TKTR_LANConnectionManager::BuildDevicesONOFFStatusFields(ProgramDeviceStatusField);
    }
    if (Followed.Taken) {
        if (black != Followed.BlackScreen)
            Server.Send_BlackScreenMode(black, ServerHost.BlendOutDurationMS());
        if (colour != Followed.ColorManagement)
            Server.ForceUpdateGlobalColorManagementStatus();
        if (tag != Followed.PresetChangeTag)
            Server.ForceUpdateMultiheadPreset();
        if (devices != Followed.DeviceFields)
            Server.ForceUpdateDevicesONOFFStatus();
    }
    Followed.Taken = true;
    Followed.BlackScreen = black;
    Followed.ColorManagement = colour;
    Followed.PresetChangeTag = tag;
    Followed.DeviceFields = devices;
}

bool ProgramDeviceStatusField(int Field) {
    if (Field == ControlDeviceField) {
        const TControlManager* control = GlobalControlManager();
        return control && control->Enabled();
    }
    if (Field >= FirstMixerMuteField && Field < KTRNETDeviceStatusFieldCount) {
        const TWaveMixer* mixer = Mixer();
        return mixer && mixer->GetMutedForAddress(Field - FirstMixerMuteField);
    }
    const TCustom_Device* device = DeviceOfField(Field);
    return device && device->Enabled();
}

void SetProgramDeviceStatusField(int Field, bool Value) {
    if (Field == ControlDeviceField) {
        if (TControlManager* control = GlobalControlManager())
            control->SetEnabled(Value);
    } else if (Field >= FirstMixerMuteField && Field < KTRNETDeviceStatusFieldCount) {
        if (TWaveMixer* mixer = Mixer())
            mixer->SetMutedForAddress(Field - FirstMixerMuteField, Value);
    } else if (TCustom_Device* device = DeviceOfField(Field)) {
        if (device->Enabled() != Value)
            device->SetEnabled(Value);
    }
}

int32_t NewestStepSlot(const TUndo_Manager& Undo) {
    const int32_t ring = Undo.RingSize();
    return ring > 0 ? (Undo.EndungsIndex() + ring - 1) % ring : 0;
}

QString NotAvailableYetText(const QString& Topic) {
    return Topic + QStringLiteral(" not available yet");
}

} // namespace marlith::app
