#include "app/MainWindowWiring.h"

#include "app/LoadObjectCommandsWiring.h"
#include "app/OutputRenderer.h"
#include "app/ProgramForms.h"
#include "app/QuovantaManagerSeed.h"
#include "control/Control_Manager.h"
#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "core/MainThread.h"
#include "core/ProcessMemory.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/KeyRouting.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/mainwindow/MainActions_Transport.h"
#include "editor/forms/mainwindow/MainActions_Volume.h"
#include "editor/forms/mainwindow/MainApplicationEvents.h"
#include "editor/forms/tools/Form_KTRToolsContainer.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/ShowModel_Interfaces.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/forms/Export_CopyProject_DLG.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "multihead/ZRL_Multihead_RendererGlue.h"
#include "multihead/ZRL_Warp_Manager.h"
#include "multihead/ZRL_Warp_Rendering.h"
#include "network/shownet/KTR_LAN_Client.h"
#include "render/devices/KTR_OpenVR.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/frame/ZRL_D3D_ObjectLoaderThread.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "scene/Quovanta_Manager.h"
#include "scene/forms/Form_QuovantaOutput.h"
#include "ui/ApplicationStyles.h"
#include "ui/SysInfosSource.h"
#include "ui/WindowFramework.h"
#include "ui/forms/AboutMarlith2_DLG.h"
#include "ui/forms/Form_Editor.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include <mutex>

namespace marlith::app {

namespace {

TGlobalMediaManager* Media() {
    return GlobalMediaManager();
}

// The scene manager's renderer while the manager is switched on.
TZRL_D3D_Renderer* EnabledRenderer() {
    TQuovantaManager* scene = ProgramSceneManager();
    return scene && scene->Enabled() ? scene->Renderer() : nullptr;
}

// The main window that queued images reach; cleared (under the lock) before
// the window goes, so a loader thread never queues into a window that is
// gone.
std::mutex QueueTargetLock;
TFormMehrspurEditor* QueueTarget = nullptr;

// A queued image source of the renderer, reloaded by the main window's pass.
class TQueuedBitmap final : public TReloadableImage {
public:
    explicit TQueuedBitmap(std::shared_ptr<TZRL_BitmapReloadTicket> Ticket) : FTicket(std::move(Ticket)) {}
    void Reload() override { FTicket->Reload(); }

private:
    std::shared_ptr<TZRL_BitmapReloadTicket> FTicket;
};

void QueueBitmapForReload(std::shared_ptr<TZRL_BitmapReloadTicket> Ticket) {
    std::lock_guard lock(QueueTargetLock);
    if (QueueTarget && Ticket)
        QueueTarget->QueueImageToUpdate(std::make_shared<TQueuedBitmap>(std::move(Ticket)));
}

void InstallPassHooks(TFormMehrspurEditor& Main) {
    TFormMehrspurEditor::TPassHooks& p = Main.PassHooks;
    // A "... and start" marker asked for playback once the renderer is
    // ready; the pass starts it as the operator's Start does.
    p.Global_StartPlaying = [main = &Main] { main->Transport().Global_StartPlaying(false); };
    p.RendererBusy = [] {
        TQuovantaManager* scene = ProgramSceneManager();
        return scene && scene->Enabled() && scene->RendererAnyObjectLoadingOrBusy();
    };
    p.RendererReady = [] {
        const TZRL_D3D_Renderer* r = EnabledRenderer();
        return r && r->D3D_DeviceIfReady();
    };
    // The jump-from check of a jump that waited for a looping video's end:
    // when the locator passed the loop's end the deferred jump is made now.
    p.CheckExec_OnGotoFrom = [](int64_t OldPos, int64_t NewPos) {
        TGlobalMediaManager* gmm = Media();
        return gmm && gmm->CheckExec_OnGotoFrom_SyncToVideoEnd(OldPos, NewPos);
    };
    // The control manager's one-shot flag "ignore the next loop or exclude
    // jump".
    p.IgnoreFlag = [] {
        const TControlManager* c = GlobalControlManager();
        return c && c->IgnoreActionNextRun();
    };
    p.ClearIgnoreFlag = [] {
        if (TControlManager* c = GlobalControlManager())
            c->SetIgnoreActionNextRun(false);
    };
    // Before a jump of the loop, exclude and end rules: the global freeze
    // screen when it is enabled.
    p.CheckForFreezeScreen = [] {
        if (TZRL_RemoteCommands_Manager* r = RemoteCommands_Manager())
            r->CheckForFreezeScreen();
    };
    p.SetStyle = [](const QString& Name) {
        TProgramForms& forms = ProgramForms();
        // The tool windows' container is hidden while the windows take the
        // style and shown again as it was. The output window stays: it
        // shows the show to the audience, also while the operator changes
        // the look of the program's own windows.
        QWidget* tools = forms.FormKTRToolsContainer;
        const bool toolsShown = tools && tools->isVisible();
        if (toolsShown)
            tools->hide();
        QString error;
        const bool ok = StyleManager().SetActiveStyle(Name, error);
        // A style that cannot be applied leaves the one in force, under its
        // own name (a theme or the style menu set the new name beforehand,
        // and the name in force is what is stored and read at the next start).
        if (ok) {
            SetApplicationStyleName(Name);
        } else {
            LogEditorMessage(QStringLiteral("Setting style: [") + Name + QStringLiteral("] ") + error);
            const QString active = StyleManager().ActiveStyleName();
            if (!active.isEmpty())
                SetApplicationStyleName(active);
        }
        if (toolsShown)
            tools->show();
        return ok;
    };
    // The system master volume and mute, polled every 200 ms.
    p.PollSystemVolume = [main = &Main] { main->VolumeSpeed().AudioMixer_SystemControlChange(); };
    // What the system-information thread shows of the renderer: its frame
    // rates against the display's refresh rate and the objects waiting to
    // load; nothing while the output is off or its device not ready.
    p.RendererInfos = [](TSysInfosAtomicSource& Values) {
        TZRL_D3D_Renderer* r = EnabledRenderer();
        const bool ready = r && r->D3D_DeviceIfReady();
        Values.FRendererReady.store(ready);
        if (!ready)
            return;
        const float interval = r->FCurrentRefreshIntervall.load();
        Values.FCurrentRefreshIntervall.store(interval > 0.0f ? 1000.0f / interval : 0.0f);
        Values.FRenderMinFPS.store(r->RenderMinFPS.load());
        Values.FRenderAverageFPS.store(r->RenderAverageFPS.load());
        Values.FRenderMaxFPS.store(r->RenderMaxFPS.load());
        const TZRL_D3D_ObjectLoaderThread* loader = r->FObjectLoaderThread.get();
        Values.FNumObjectsToLoad.store(loader ? loader->FNumObjectsToLoad.load() : 0);
        Values.FAnyObjectLoadingOrBusy.store(r->AnyObjectLoadingOrBusy(0, true));
    };
}

// What the Screen menu's output entries switch: the scene manager's
// window-mode aspect ratio and stretching, and the renderer's information
// overlay, D3D multi-head mode and VR eye views. Each answer is read from
// its owner when asked, so the entries' marks show the output as it is,
// however it was switched.
class TProgramOutputMenu final : public TOutputMenuTarget {
public:
    bool Enabled() const override {
        const TQuovantaManager* scene = ProgramSceneManager();
        return scene && scene->Enabled();
    }
    bool UseD3DMultihead() const override {
        const TZRL_RendererRef r = RendererInstance();
        return r && r->FUseD3DMultiheadMode.load();
    }
    void SetUseD3DMultihead(bool Value) override {
        if (const TZRL_RendererRef r = RendererInstance())
            r->SetUseD3DMultiheadMode(Value);
    }
    bool KeepAspectRatioInWindowMode() const override {
        const TQuovantaManager* scene = ProgramSceneManager();
        return scene && scene->KeepAspectRatioInWindowMode();
    }
    void SetKeepAspectRatioInWindowMode(bool Value) override {
        if (TQuovantaManager* scene = ProgramSceneManager())
            scene->SetKeepAspectRatioInWindowMode(Value);
    }
    bool StretchOutputToScreen() const override {
        const TQuovantaManager* scene = ProgramSceneManager();
        return scene && scene->StretchOutputToScreen();
    }
    // The manager hands the setting on to the renderer's viewport.
    void SetStretchOutputToScreen(bool Value) override {
        if (TQuovantaManager* scene = ProgramSceneManager())
            scene->SetStretchOutputToScreen(Value);
    }
    bool RendererExists() const override { return static_cast<bool>(RendererInstance()); }
    bool InfoMode() const override {
        const TZRL_RendererRef r = RendererInstance();
        return r && r->InfoMode.load();
    }
    void SetInfoMode(bool Value) override {
        if (const TZRL_RendererRef r = RendererInstance())
            r->InfoMode.store(Value);
    }
    bool VRActive() const override {
        const TZRL_RendererRef r = RendererInstance();
        return r && r->Renderer_Initialized() && r->VRActive();
    }
    void ResetEyeViewMatrixes() override {
        const TZRL_RendererRef r = RendererInstance();
        if (TKTR_OpenVR_Manager* vr = r ? r->OpenVR_Manager() : nullptr)
            vr->ResetEyeViewMatrixes();
    }
};

TProgramOutputMenu ProgramOutputMenu;

void InstallOutputHooks(TFormMehrspurEditor& Main) {
    // Without a scene manager there is no output to switch.
    Main.OutputMenuTarget = []() -> TOutputMenuTarget* {
        return ProgramSceneManager() ? &ProgramOutputMenu : nullptr;
    };
    // A change of the screens leaves the windows alone while the output
    // holds its screen in exclusive fullscreen.
    Main.OutputInRealFullscreen = [] {
        const TQuovantaManager* scene = ProgramSceneManager();
        if (!scene || !scene->Enabled())
            return false;
        const TZRL_RendererRef r = RendererInstance();
        return r && r->FActuallyFullScreen.load();
    };
}

void InstallKeyRouterHooks(TFormMehrspurEditor& Main) {
    TMainKeyRouter* router = Main.KeyRouter();
    if (!router)
        return;
    TKeyRouterHooks& k = router->Hooks;
    // The presenter remote's full stop without a command text.
    k.ToggleBlendOutScreen = [] {
        TQuovantaManager* scene = ProgramSceneManager();
        if (scene && scene->Enabled())
            scene->Toggle_BlendOutScreen();
    };
    // The volume keys: the system volume's display follows at once.
    k.SystemVolumeChanged = [main = &Main] { main->VolumeSpeed().AudioMixer_SystemControlChange(); };
    k.AboutBoxShowing = []() -> QWidget* {
        TAboutMarlith2Dialog* about = StartupSplash();
        return about && about->IsActuallyShowing() ? about->Form() : nullptr;
    };
    // A window's own shortcuts: the pop-up menu of the file editors. A file
    // editor docked into the tools container is not the active window
    // itself: the editor that holds the focused control inside it is.
    k.PopupMenuOf = [](QWidget* Form) -> QMenu* {
        auto* editor = qobject_cast<TForm_Editor*>(Form);
        QWidget* focus = QApplication::focusWidget();
        if (!editor && Form && focus && Form->isAncestorOf(focus))
            for (QWidget* w = focus; w && w != Form && !editor; w = w->parentWidget())
                editor = qobject_cast<TForm_Editor*>(w);
        return editor ? editor->PopupMenu : nullptr;
    };
}

// "Copy project..." copies the active project with every file it uses.
void BindCopyProject(TFormMehrspurEditor& Main) {
    Main.Actions().Bind(QStringLiteral("Action_Project_Export_CopyProject"), [main = &Main] {
        TExport_CopyProjectDialog* dlg = Export_CopyProjectDialog();
        TMehrSpurProjekt* projekt = main->ActiveProjekt();
        if (!dlg || !projekt)
            return;
        dlg->ProjectSource = [projekt] { return projekt; };
        dlg->Owner = main;
        dlg->Execute();
        dlg->ProjectSource = nullptr;
    });
}

} // namespace

void InstallMainWindowWiring(TProgramForms& Forms) {
    TFormMehrspurEditor* main = Forms.FormMehrspurEditor;
    if (!main)
        return;
    InstallPassHooks(*main);
    InstallKeyRouterHooks(*main);
    InstallOutputHooks(*main);
    BindCopyProject(*main);
    InstallLoadObjectCommandsWiring(*main);
    {
        std::lock_guard lock(QueueTargetLock);
        QueueTarget = main;
    }
    SetImageReloadQueueHook(&QueueBitmapForReload);
}

void RemoveMainWindowWiring() {
    SetImageReloadQueueHook(nullptr);
    std::lock_guard lock(QueueTargetLock);
    QueueTarget = nullptr;
}

void InstallRendererProgramHooks(TQuovantaManager& Manager) {
    TZRL_D3D_Renderer& r = *Manager.Renderer();
    // The presentation watchdog (main thread) leaves the output alone while
    // the operator holds a modifier or Escape.
    r.GetAsyncKeyStateIfActiveHook = [](int Key) {
        int vk = 0;
        switch (Key) {
        case Qt::Key_Shift: vk = 0x10; break;
        case Qt::Key_Control: vk = 0x11; break;
        case Qt::Key_Alt: vk = 0x12; break;
        case Qt::Key_Escape: vk = 0x1B; break;
        default: return false;
        }
        return (GetAsyncKeyStateIfActive(vk) & 0x8000) != 0;
    };
    r.ApplicationActiveHook = [] { return ApplicationActive.load(); };
    r.ForegroundWindowOfMainThreadHook = [] { return QGuiApplication::focusWindow() != nullptr; };
    r.RestoreApplicationHook = [] {
        RunOnMainThread([] {
            if (TFormMehrspurEditor* main = ProgramForms().FormMehrspurEditor) {
                if (main->isMinimized())
                    main->showNormal();
                main->activateWindow();
            }
        });
    };
    // The watchdog keeps a fullscreen output in front while the show is
    // locked or this program follows a show-network server.
    r.ShowLockedOrNetworkClientHook = [] {
        const TKTRLANClientEngine* c = KTRLANClientInstance();
        if (c && c->IsConnectedAndInSlaveMode())
            return true;
        TMehrSpurControlView* timeline = nullptr;
        TFormMehrspurEditor* main = ProgramForms().FormMehrspurEditor;
        return main && main->AssignedMehrSpurControl(timeline) && timeline->SpurBearbeitungsModus() == SBM_Locked;
    };
    r.ModalDialogShowingHook = [] { return QApplication::activeModalWidget() != nullptr || ModalDialogCount > 0; };
    // Long waits of the renderer give way to Escape.
    r.EscapeHeldHook = [] { return (GetAsyncKeyStateIfActive(0x1B) & 0x8000) != 0; };
    r.IsProjectLoadingHook = [] {
        const TGlobalMediaManager* gmm = Media();
        return gmm && gmm->GetIsProjectLoading();
    };
    r.MainWindowClosedHook = [] {
        const TFormMehrspurEditor* main = ProgramForms().FormMehrspurEditor;
        return !main || main->MainWindowClosing();
    };
    // The window manager restores the arrangement after a re-initialisation
    // moved windows (request 2), unless it is busy already.
    r.WindowManagerRestorePendingHook = [] { return WindowManagerRequest.load() == 2; };
    r.RequestWindowManagerRestoreHook = [] {
        uint8_t idle = 0;
        WindowManagerRequest.compare_exchange_strong(idle, 2);
    };
    // A fullscreen output hides the program's windows on its screen; the
    // windows are the main thread's, so a layout on another thread hands the
    // hiding over (the output may be windowed again by then).
    r.HideFormsOnRenderedScreensHook = [M = &Manager] {
        const auto hide = [M] {
            QWindow* output = M->OutputForm();
            if (output && M->FullScreen() && M->HideWindowsForFullScreen)
                M->HideWindowsForFullScreen(output);
        };
        if (IsMainThread())
            hide();
        else
            RunOnMainThread(hide);
    };
    // The renderer's long waits on the main thread repaint the windows when
    // due; from other threads nothing is painted.
    r.RefreshWindowsIfDueHook = [] {
        if (IsMainThread())
            RefreshWindowsIfDueFromCore();
    };
    // VR's quit event stops the show.
    r.StopPlaybackHook = [] {
        RunOnMainThread([] {
            if (TFormMehrspurEditor* main = ProgramForms().FormMehrspurEditor)
                main->Transport().Global_StopPlaying(false);
        });
    };
    r.ProjectOpenHook = [] {
        const TGlobalMediaManager* gmm = Media();
        return gmm && gmm->MehrSpurProjekt() != nullptr;
    };
    // The scene manager's global colour management.
    r.GlobalColormanagementStatusHook = [M = &Manager]() -> const TZRL_ColormanagementShaderStatus* {
        return &M->ColormanagementShaderStatus();
    };
    // The multi-head presets count a change of the layout; a head is warped
    // when the warp manager says so.
    r.PresetManager_IncLastChangeTAGHook = [R = &r] {
        if (TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* presets = RendererPresetManager(R))
            presets->IncLastChangeTAG();
    };
    r.WarpEnabledForHeadHook = [R = &r](int32_t Head) {
        TZRL_WarpRendererComponent* warps = RendererWarpComponent(R);
        return warps && warps->Manager().WarpEnabledForHead(Head);
    };

    // ----- what the scene pass shows -----
    TZRL_D3D_Renderer::TZRL_ScenePassHooks& s = r.ScenePassHooks;
    s.PositionToTimeStr = [](int64_t PositionMS) {
        const TGlobalMediaManager* gmm = Media();
        return gmm ? gmm->MSToTimeStr(PositionMS, true) : QString::number(PositionMS);
    };
    s.PlaybackRate = [] {
        TGlobalMediaManager* gmm = Media();
        return gmm ? gmm->GetPlaybackRate() : 1.0;
    };
    s.MediaPlaying = [] {
        const TGlobalMediaManager* gmm = Media();
        return gmm && gmm->Status() == msPlaying;
    };
    // The volume and speed texts while the main window shows them on the
    // output (after a change, for a while).
    s.VolumeInfoStr = [] {
        TFormMehrspurEditor* main = TFormMehrspurEditor::Instance();
        return main ? main->VolumeSpeed().GetVolumeInfoStr() : QString();
    };
    s.TimeUntilShowVolumeInfo = []() -> int64_t {
        TFormMehrspurEditor* main = TFormMehrspurEditor::Instance();
        return main ? main->VolumeSpeed().TimeUntilShowVolumeInfoStrOnScreen() : 0;
    };
    // The speed shows after a speed key and after a drag of the speed fader.
    s.TimeUntilShowSpeedInfo = []() -> int64_t {
        TFormMehrspurEditor* main = TFormMehrspurEditor::Instance();
        return main ? std::max(main->VolumeSpeed().TimeUntilShowSpeedInfoStrOnScreen(),
                               main->Transport().FTimeUntilShowSpeedInfoStrOnScreen.load())
                    : 0;
    };
    s.IdleFrequencyStr = [] {
        TFormMehrspurEditor* main = TFormMehrspurEditor::Instance();
        return main ? main->Str_IdleFrequency() : QString();
    };
    // The program clock of the idle passes.
    s.LastIdlePassTimeMS = [] { return ProgramClockMS(); };
    // The information layer's count of the objects the loader still has to
    // load (the resource manager keeps no counts of its own queues).
    s.LoaderCounts = [R = &r]() -> std::array<int32_t, 4> {
        const TZRL_D3D_ObjectLoaderThread* loader = R->FObjectLoaderThread.get();
        return {loader ? loader->FNumObjectsToLoad.load() : 0, 0, 0, 0};
    };
}

} // namespace marlith::app
