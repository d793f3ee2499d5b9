#include "app/WindowManagerWiring.h"

#include "app/OutputRenderer.h"
#include "scene/forms/Form_QuovantaOutput.h"

#include "app/GlobalSettingsWiring.h"
#include "app/ProgramForms.h"
#include "app/MultiheadEditorWiring.h"
#include "app/ProgramScreenTarget.h"
#include "app/QuovantaManagerSeed.h"
#include "control/forms/Form_Comments.h"
#include "core/CachedFile_Manager.h"
#include "devices/DVex_Manager.h"
#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/ZRLIniFile.h"
#include "core/forms/Form_Info.h"
#include "core/Monitors.h"
#include "ui/WindowPlacement.h"
#include "editor/forms/windows/ApplicationClose.h"
#include "editor/forms/tools/Form_Explorer.h"
#include "editor/forms/tools/Form_KTRToolsContainer.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/mainwindow/MainActions_Transport.h"
#include "editor/forms/mainwindow/MainActions_Update.h"
#include "interactivity/forms/Form_CaptureServer.h"
#include "editor/forms/mainwindow/MainActions_Window.h"
#include "editor/forms/mainwindow/MainHousekeeping.h"
#include "editor/forms/mainwindow/MainLocks.h"
#include "editor/forms/windows/ProgramSession.h"
#include "editor/forms/windows/WindowManager_Widgets.h"
#include "editors/forms/CustomCommandEditor_DLG.h"
#include "editors/forms/Form_CurveEditor.h"
#include "export/forms/TrackbounceToAVI_DLG.h"
#include "model/project/forms/Export_CopyProject_DLG.h"
#include "ui/forms/AboutMarlith2_DLG.h"
#include "export/forms/TrackbounceToWave_DLG.h"
#include "control/forms/Form_KTR_HTTP_Server.h"
#include "network/links/forms/Form_KTR_PJLink_Client.h"
#include "network/links/forms/Form_KTR_TCPIP_Client.h"
#include "network/links/forms/Form_KTR_TCPIP_Server.h"
#include "network/links/forms/Form_ZRL_LAN_Adapter.h"
#include "network/shownet/forms/Form_KTR_NETServer.h"
#include "wave/forms/Form_MediaPlayer.h"
#include "wave/forms/Form_WaveEditor.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "wave/forms/WaveEditControl.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/CommandList_Manager_ProjektDateiManager.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/ShowModel_Interfaces.h"
#include "media/Global_streamingMEDIAObjectsManager.h"
#include "network/shownet/forms/Form_KTR_NETClient.h"
#include "platform/os/LogindSession.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "timeline/forms/MehrSpurControl.h"
#include "ui/WindowFramework.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <algorithm>
#include <limits>
#include <memory>

namespace marlith::app {

namespace {

// The monitors the renderer covers with full-screen output (bit i = monitor
// i): dialogs there move to a free monitor, the about box does not fade
// over the show's picture.
uint64_t ProgramFullScreenMonitors() {
    const TZRL_RendererRef r = RendererInstance();
    if (!r || !r->D3D_DeviceIfAny() || !r->FActuallyFullScreen.load())
        return 0;
    uint64_t covered = 0;
    const int count = std::min(int(CurrentMonitors().size()), 64);
    for (int i = 0; i < count; ++i)
        if (r->MonitorIsRendered(i))
            covered |= uint64_t(1) << i;
    return covered;
}

bool ProgramFullScreenAt(const QRect& Bounds) {
    const int monitor = MonitorIndexNearestPoint(CurrentMonitors(), Bounds.center());
    return monitor >= 0 && monitor < 64 && (ProgramFullScreenMonitors() & (uint64_t(1) << monitor)) != 0;
}

// The screen output is switched on (the scene manager is enabled).
bool ProgramOutputEnabled() {
    const TGlobalMediaManager* gmm = GlobalMediaManager();
    return gmm && gmm->QuovantaManager() && gmm->QuovantaManager()->Enabled();
}

class TProgramWmHost : public TWmHost {
public:
    TWindowManager* Manager = nullptr;
    QPointer<TFormMehrspurEditor> Main;
    QAction* MainAction(const QString& Name) const { return Main ? Main->Actions().Action(Name) : nullptr; }
    void UserSlotChanged(int Slot, const QString& Caption, bool Enabled) override {
        if (QAction* a = MainAction(QStringLiteral("Action_WindowManager_Activate_User") + QString::number(Slot))) {
            a->setText(Caption);
            a->setEnabled(Enabled);
        }
        if (QAction* a = MainAction(QStringLiteral("Action_WindowManager_Save_User") + QString::number(Slot)))
            a->setText(Caption);
    }
    void ScreenOnlyChecked(bool Checked) override {
        if (QAction* a = MainAction(QStringLiteral("Action_ScreenOnly"))) {
            a->setCheckable(true);
            a->setChecked(Checked);
        }
    }
    bool MediaManagerPresent() const override { return GlobalMediaManager() != nullptr; }
    bool MediaManagerInitialized() const override {
        const TGlobalMediaManager* gmm = GlobalMediaManager();
        return gmm && gmm->HasFinished_Initialization();
    }
    // What the window manager knows of the output comes from the renderer
    // while it lives; without one the output counts as windowed.
    bool OutputEnabled() const override { return ProgramOutputEnabled(); }
    bool OutputFullScreen() const override {
        const TZRL_RendererRef r = RendererInstance();
        return r && r->FullScreen();
    }
    bool ActuallyFullScreen() const override {
        const TZRL_RendererRef r = RendererInstance();
        return r && r->D3D_DeviceIfAny() && r->FActuallyFullScreen.load();
    }
    bool D3DMultiHead() const override {
        const TZRL_RendererRef r = RendererInstance();
        return r && r->FUseMultiheadMode.load() && r->FUseD3DMultiheadMode.load();
    }
    bool RenderApiIsD3D11() const override {
        const TZRL_RendererRef r = RendererInstance();
        return r && r->RenderAPI_IsD3D11();
    }
    bool MonitorIsRendered(int Monitor) const override {
        const TZRL_RendererRef r = RendererInstance();
        return r && r->MonitorIsRendered(Monitor);
    }
    bool TryEnterPlaybackShared() override { return TGlobalMediaManager::EnterCriticalSection_Playback(false, 0); }
    void LeavePlayback() override { TGlobalMediaManager::LeaveCriticalSection_Playback(false); }
    QString ConfigurationFolder() const override { return Path_Configuration(); }
    bool WithGlobalSettings(const std::function<void(TZRLIniFile&)>& Work) override {
        TGlobalSettingsAccess access = GlobalSettings_GetIniFile();
        if (!access.operator->())
            return false;
        Work(*access);
        return true;
    }
    QStringList CommandLine() const override { return CommandLineParameters(); }
    bool ProgramNotReady() const override { return marlith::ProgramNotReady(); }
    bool InputQuery(const QString& Caption, const QString& Prompt, QString& Value) override {
        bool ok = false;
        const QString text = QInputDialog::getText(QApplication::activeWindow(), Caption, Prompt, QLineEdit::Normal, Value, &ok);
        if (ok)
            Value = text;
        return ok;
    }
    void Log(const QString& Text) override { LogEditorMessage(Text); }
    TWmWindow* LastActiveForm() const override {
        return Manager ? WmWindowOf(*Manager, QApplication::activeWindow()) : nullptr;
    }
    void SetForeground(TWmWindow* Window) override {
        if (auto* w = dynamic_cast<TWmWidgetWindow*>(Window); w && w->Widget())
            w->Widget()->activateWindow();
    }
};

struct TWiring {
    TProgramWmHost Host;
    TWindowManager Manager{Host};
    std::vector<std::unique_ptr<TWmWindow>> Windows;
    TApplicationClose Close;
    TMainHousekeeping Housekeeping;
    TProgramScreenTarget Screen{&ProgramSceneManager};
    TProgramSession* Session = nullptr;
    os::TLogindSession* Logind = nullptr;
};
std::unique_ptr<TWiring> Wiring;

void AddWindow(QWidget* Widget, TWmKind Kind, int Tag) {
    if (!Widget)
        return;
    Wiring->Windows.push_back(std::make_unique<TWmWidgetWindow>(Widget, Kind, Tag));
    Wiring->Manager.Add(Wiring->Windows.back().get());
}

// The project settings, export and fade-duration entries of the main window.
void InstallHousekeeping(TFormMehrspurEditor& Main) {
    TMainHousekeeping& h = Wiring->Housekeeping;
    QPointer<TFormMehrspurEditor> main(&Main);
    h.Hooks.Busy = [] { return IsBusy(); };
    h.Hooks.ProjectOpen = [] {
        const TGlobalMehrspurProjektDateiManager* m = GlobalMehrspurProjektDateiManager();
        return m && !m->NoProjectOpen();
    };
    h.Hooks.StopPlaying = [main] {
        if (main)
            main->Transport().Global_StopPlaying(true);
    };
    h.Hooks.RunProjectSettingsDialog = [main](const QString& Page) {
        TMehrSpurControlView* control = nullptr;
        if (main && main->AssignedMehrSpurControl(control))
            if (TProjektSettingsClass* settings = control->ProjektSettings())
                ShowModelServices().ProjektSettingsDialog_Execute(settings, Page);
    };
    // The exports' area: the main window's timeline.
    auto areaHooks = [main] {
        auto timeline = [main]() -> TMehrSpurControlView* {
            TMehrSpurControlView* control = nullptr;
            return main && main->AssignedMehrSpurControl(control) ? control : nullptr;
        };
        TTrackbounceDialogHooks hooks;
        hooks.Ready = [timeline] {
            const TGlobalMediaManager* gmm = GlobalMediaManager();
            return gmm && gmm->Status() == msStopped && gmm->MehrSpurControl() && timeline();
        };
        hooks.ProjectOpen = [timeline] {
            TMehrSpurControlView* c = timeline();
            return c && c->MehrSpurProjekt();
        };
        hooks.AreaStart = [timeline] { return timeline() ? timeline()->AreaStart() : int64_t(0); };
        hooks.AreaStop = [timeline] { return timeline() ? timeline()->AreaStop() : int64_t(0); };
        hooks.SetArea = [timeline](int64_t Start, int64_t Stop) {
            if (TMehrSpurControlView* c = timeline()) {
                c->SetAreaStart(Start);
                c->SetAreaStop(Stop);
            }
        };
        hooks.ProjectLength = [timeline] {
            TMehrSpurControlView* c = timeline();
            TMehrSpurProjekt* p = c ? c->MehrSpurProjekt() : nullptr;
            return p ? p->ProjektLength() : int64_t(0);
        };
        return hooks;
    };
    // The WAVE export. With last-bit encoding the D-VEX manager's data go
    // into the file: its play position starts at the area and is stepped
    // with the mix (its devices send nothing on this platform, so the
    // encoded bits stay clear).
    h.Hooks.RunWaveExportDialog = [areaHooks] {
        TTrackbounceDialogHooks hooks = areaHooks();
        const auto dvex = [] { return GlobalDVexManager(); };
        hooks.Run.DVEXSetPlayPosition = [dvex](int64_t Position) {
            if (TDVexManager* d = dvex())
                d->SetPlayPosition(Position);
        };
        hooks.Run.DVEXUpdateEveryUsedParameter = [dvex] {
            if (TDVexManager* d = dvex())
                d->AllDevicesNeedsToUpdateEveryUsedParameter();
        };
        hooks.Run.DVEXFillNextBuffer = [dvex] {
            if (TDVexManager* d = dvex())
                d->FillNextBuffer(0, 0);
        };
        hooks.Run.DVEXPlayPosition = [dvex] {
            const TDVexManager* d = dvex();
            return d ? d->PlayPosition() : int64_t(0);
        };
        // The written file shows at once in its wave editor tab, which the
        // export closes when asked to.
        hooks.Run.RefreshWaveEditControl = [] {
            TWaveEditControl* control = nullptr;
            if (TFormWaveEditor* editor = ProgramForms().FormWaveEditor)
                if (editor->AssignedWaveEditControl(control)) {
                    // The whole written file, read again.
                    control->SetSampleBereich(std::numeric_limits<int32_t>::max());
                    control->Neuzeichnen(0, control->WaveDatei().WaveDateiSamples());
                    control->update();
                }
        };
        hooks.Run.CloseWaveEditorTab = [](const QString& FileName) {
            if (TFormWaveEditor* editor = ProgramForms().FormWaveEditor)
                editor->Sheet_Close(FileName);
        };
        TTrackbounceToWaveDialog dialog(hooks);
        dialog.Execute();
    };
    // The audio/video export window on the same area; its frames come from
    // the program's renderer.
    h.Hooks.RunAudioVideoExportDialog = [areaHooks] {
        TTrackbounceToAVIDialogHooks hooks;
        hooks.Area = areaHooks();
        TTrackbounceToAVIDialog(hooks).Execute();
    };
    h.Hooks.Log = [](const QString& Text) { LogEditorMessage(Text); };
    h.Hooks.OpenGlobalSettingsPage = [](const QString& Page) { OpenGlobalSettings(Page, QString()); };
    BindHousekeepingActions(Main.Actions(), h);
    // "Exit" does nothing while the program is busy (a load, a save, a close).
    Main.Actions().Bind(QStringLiteral("Action_Project_Exit"), [main] {
        if (main && !IsBusy())
            main->close();
    });
    // Help > About: the about box, modal; not while the start-up splash
    // still shows.
    Main.Actions().Bind(QStringLiteral("Action_AboutMarlith2"), [] {
        if (TAboutMarlith2Dialog::Showing())
            return;
        TAboutMarlith2Dialog about;
        about.Execute();
    });
    // Project > Export > Copy project: the open project's files copied, as
    // the project settings' button does it.
    Main.Actions().Bind(QStringLiteral("Action_Project_Export_CopyProject"), [main] {
        TMehrSpurProjekt* projekt = main ? main->ActiveProjekt() : nullptr;
        TExport_CopyProjectDialog* dialog = Export_CopyProjectDialog();
        if (!projekt || !dialog || IsBusy())
            return;
        dialog->ProjectSource = [projekt] { return projekt; };
        dialog->Owner = main;
        dialog->Execute();
        dialog->ProjectSource = nullptr;
    });
    // The black-screen presets set the renderer's default blend-out; the
    // freeze-screen presets the scene manager's freeze fade.
    AttachFadeDurationPresets(&Main, QStringLiteral("Action_quovanta_Toggle_BlackScreen"), [](int DurationMS) {
        if (const TZRL_RendererRef r = RendererInstance())
            r->SetBlendOutDurationDefault(DurationMS);
    });
    AttachFadeDurationPresets(&Main, QStringLiteral("Action_quovanta_Toggle_FreezeScreen"), [](int DurationMS) {
        if (TGlobalMediaManager* gmm = GlobalMediaManager())
            if (auto* sceneManager = dynamic_cast<TQuovantaManager*>(gmm->QuovantaManager()))
                sceneManager->SetGlobalFreezeScreenFadeDurationMS(DurationMS);
    });
}

} // namespace

namespace {

// The output window as the window arrangements place it: the output form is
// a window of widgets, which takes its own geometry back when its state is
// applied; it is placed through the widget, its native window follows.
class TWmOutputWindow final : public TWmNativeWindow {
public:
    using TWmNativeWindow::TWmNativeWindow;
    void SetPlacement(const QRect& Normal, int ShowCommand) override {
        TWmNativeWindow::SetPlacement(Normal, ShowCommand);
        PlaceForm(Normal);
    }
    void SetBounds(const QRect& Rect) override {
        TWmNativeWindow::SetBounds(Rect);
        PlaceForm(Rect);
    }

private:
    static void PlaceForm(const QRect& Rect) {
        TFormQuovantaOutput* form = ProgramOutputForm();
        QWindow* handle = form ? form->windowHandle() : nullptr;
        if (!handle || (handle->windowStates() & (Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized)))
            return;
        if (form->geometry() != Rect)
            form->setGeometry(Rect);
    }
};

} // namespace

TWindowManager* ProgramWindowManager() {
    return Wiring ? &Wiring->Manager : nullptr;
}

void InstallWindowManager(TProgramForms& Forms) {
    Wiring = std::make_unique<TWiring>();
    Wiring->Host.Manager = &Wiring->Manager;
    Wiring->Host.Main = Forms.FormMehrspurEditor;
    // The windows the program shows at start; the tool windows float until
    // the tool container docks them.
    AddWindow(Forms.FormMehrspurEditor, TWmKind::Main, 1);
    // The renderer's output window, while the scene manager has one.
    Wiring->Windows.push_back(std::make_unique<TWmOutputWindow>(
        [] {
            const TGlobalMediaManager* gmm = GlobalMediaManager();
            auto* sceneManager = gmm ? dynamic_cast<TQuovantaManager*>(gmm->QuovantaManager()) : nullptr;
            return sceneManager ? sceneManager->OutputWindow() : nullptr;
        },
        QStringLiteral("FormQuovantaOutput"), TWmKind::Output, 2));
    Wiring->Manager.Add(Wiring->Windows.back().get());
    // The tool container docks the tool windows and the editors as its pages.
    TFormKTRToolsContainer* tools = Forms.FormKTRToolsContainer;
    if (tools) {
        Wiring->Windows.push_back(std::make_unique<TWmToolsContainerWindow>(tools, 3));
        Wiring->Manager.Add(Wiring->Windows.back().get());
    }
    auto addDockable = [tools](TFormKTR* Form, TWmKind Kind, int Tag) {
        if (!Form)
            return;
        if (tools)
            Wiring->Windows.push_back(std::make_unique<TWmDockableWindow>(Form, tools, Kind, Tag));
        else
            Wiring->Windows.push_back(std::make_unique<TWmWidgetWindow>(Form, Kind, Tag));
        Wiring->Manager.Add(Wiring->Windows.back().get());
    };
    addDockable(Forms.FormExplorer, TWmKind::ToolWindow, 100);
    addDockable(Forms.FormComments, TWmKind::ToolWindow, 110);
    addDockable(Forms.Form_KTR_NETClient, TWmKind::ToolWindow, 280);
    addDockable(Forms.FormInfos, TWmKind::ToolWindow, 99999);
    addDockable(Forms.FormWaveEditor, TWmKind::Editor, 120);
    addDockable(Forms.FormCurveEditor, TWmKind::Editor, 130);
    addDockable(Forms.FormMediaPlayer, TWmKind::ToolWindow, 500);
    addDockable(Forms.FormKTRPJLinkClient, TWmKind::ToolWindow, 137);
    addDockable(Forms.FormKTRTCPIPClient, TWmKind::ToolWindow, 138);
    addDockable(Forms.FormKTRTCPIPServer, TWmKind::ToolWindow, 139);
    addDockable(Forms.FormKTR_LAN_Adapter_Manager, TWmKind::ToolWindow, 140);
    addDockable(Forms.FormCaptureServer, TWmKind::ToolWindow, 141);
    addDockable(Forms.FormKTR_HTTP_Server, TWmKind::ToolWindow, 283);

    TFormMehrspurEditor* main = Forms.FormMehrspurEditor;
    TWindowManager* wm = &Wiring->Manager;
    // The show-network server's window stays out of the arranged windows;
    // the Window menu still reaches it.
    if (QMenu* windows = main->Actions().Menu(QStringLiteral("MainMenu_Windows")))
        if (QPointer<TForm_KTR_NETServer> server = Forms.Form_KTR_NETServer) {
            QAction* show = windows->addAction(server->windowTitle(), windows, [server] {
                if (server) {
                    server->show();
                    server->raise();
                    server->activateWindow();
                }
            });
            show->setObjectName(QStringLiteral("MI_Window_KTR_NETServer"));
        }
    BindWindowManagerActions(main->Actions(), *wm);
    BindLockAndUndoActions(*main);
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        auto* tray = new QSystemTrayIcon(main->windowIcon(), main);
        tray->setContextMenu(BuildTaskbarIconMenu(main->Actions(), *wm, main));
        tray->setToolTip(main->windowTitle());
        QObject::connect(tray, &QSystemTrayIcon::activated, tray, [wm](QSystemTrayIcon::ActivationReason Reason) {
            if (Reason == QSystemTrayIcon::Trigger)
                wm->ActivateMainFormIfAllWindowsHidden();
        });
        tray->show();
    }
    // A file shown in the explorer: the explorer comes to the front with
    // the file selected. "Show project in explorer" shows the active
    // project's file; the command editors' file boxes theirs.
    const auto showInExplorer = [explorer = QPointer<TFormExplorer>(Forms.FormExplorer), wm](const QString& File) {
        if (!explorer || File.isEmpty())
            return;
        explorer->OpenLocation(File);
        wm->Activate_AForm(WmWindowOf(*wm, explorer), false, true);
    };
    main->Actions().Bind(QStringLiteral("Action_Project_ShowProjectInExplorer"), [main, showInExplorer] {
        if (const TMehrSpurProjekt* project = main->ActiveProjekt())
            showInExplorer(project->ProjectFileName());
    });
    CommandEditor_ShowFileInExplorer() = showInExplorer;
    // The Window menu's "Log" entry brings the log window to the front as
    // its tool entry "Activate / Show" does, docked in the tools or not.
    if (Forms.FormInfos) {
        main->SetLogWindow(Forms.FormInfos);
        if (QAction* log = main->menuBar()->findChild<QAction*>(QStringLiteral("MI_Window_Log"))) {
            QObject::disconnect(log, &QAction::triggered, nullptr, nullptr);
            QObject::connect(log, &QAction::triggered, main, [infos = QPointer<QWidget>(Forms.FormInfos), wm] {
                if (infos)
                    wm->Activate_AForm(WmWindowOf(*wm, infos), false, true);
            });
        }
    }
    InstallHousekeeping(*main);
    InstallGlobalSettingsDialog(*main);
    // The screen and camera actions operate the program's output.
    if (TMainWindowParts* parts = TMainWindowParts::Of(*main))
        parts->Screen.Target = &Wiring->Screen;
    // The screen entries' check marks show the output's state.
    main->ActionStateHook = [screen = &Wiring->Screen](TActionStateInput& In) {
        In.QuovantaEnabled = screen->Enabled();
        In.Fullscreen = screen->FullScreen();
        In.NoBordersWindowed = screen->NoBordersIfWindowed();
        In.NoBordersMaximized = screen->NoBordersIfMaximized();
        In.FreezeInProgress = screen->FreezeScreenInProgress();
        In.UserControlsCamera = screen->UserCameraControlActive();
        In.GlobalWarpOn = screen->GlobalWarpEnabled();
        In.GlobalWarpName = screen->GlobalWarpName();
        // The output window's own switches.
        if (const TFormQuovantaOutput* output = ProgramOutputForm()) {
            In.OutputVisible = output->isVisible();
            In.StayOnTop = output->StayOnTop();
            In.MaximizeToDesktop = output->MaximizeToDesktop();
            In.OutputMaximized = output->isMaximized();
        }
        // The renderer's black screen and fullscreen brightness.
        if (const TZRL_RendererRef r = RendererInstance()) {
            In.BlackScreen = r->FBlendOutScreen.load();
            In.Brightness = r->FBrightness_FullScreen.load();
        }
        // The active camera, and whether any camera of the show is free.
        const int32_t camera = screen->ActiveSceneDevice();
        In.CameraAddress = QString::number(camera);
        In.CameraFree = screen->FreeCameraMode(camera);
        In.CameraSynchronized = !In.CameraFree;
        In.CameraAtInitialPosition = screen->CameraHasInitialStatus(camera);
        const std::vector<TCameraDevice> cameras = screen->UsedObjectDevices();
        In.NoCameraFree = In.CameraSynchronized &&
                          std::none_of(cameras.begin(), cameras.end(), [](const TCameraDevice& D) { return D.FreeCamera; });
        FillMultiheadActionState(In);
    };
    main->ScreenOnlyHook = [wm](bool ScreenOnly, bool Focus) { wm->ShowScreenOnly(ScreenOnly, Focus); };
    main->PassHooks.SaveWindowSettings = [wm] { wm->SaveWindowSettings(-1); };
    // The level meters above the tracks follow the mixer while the show plays.
    main->PassHooks.UpdateLevelMeters = [main] {
        TMehrSpurControlView* view = nullptr;
        if (!main->AssignedMehrSpurControl(view))
            return;
        if (auto* timeline = dynamic_cast<TMehrSpurControl*>(view)) {
            const TGlobalMediaManager* gmm = GlobalMediaManager();
            timeline->FeedMainLevelMeters(gmm && gmm->Status() == msPlaying, main->ActualPlayPosition);
        }
    };
    main->PassHooks.RestoreWindowSettings = [wm] { wm->RestoreWindowSettings(-1); };
    // After the arrangement was stored the renderer waits at least 500 ms
    // before it may re-initialise (windows may still be moving).
    main->PassHooks.PostponeRendererInit = [] {
        if (const TZRL_RendererRef r = RendererInstance())
            r->SetNextTimeAllowedToInitialize(
                std::max(r->NextTimeAllowedToInitialize(), int64_t(r->Clock().NowMS()) + 500));
    };

    TApplicationClose& close = Wiring->Close;
    close.MediaManagerInitialized = [] {
        const TGlobalMediaManager* gmm = GlobalMediaManager();
        return gmm && gmm->HasFinished_Initialization();
    };
    close.SheetOpening = [main] { return main->SheetOpening(); };
    // The project tabs are asked within the question, while a no can still
    // keep the program running; the shutdown then closes them unasked.
    close.TabsCloseQuery = [main] { return AskFileTabsToClose(*main); };
    // Every other open window is asked too; a no keeps the program running.
    close.WindowsCloseQuery = [main] { return AskOpenWindowsToClose(main); };
    // A paused or stopped show is not live: the question's time-out then
    // gives the question's own default.
    close.ShowPlaying = [] {
        const TGlobalMediaManager* gmm = GlobalMediaManager();
        return gmm && (gmm->Status() == msPlaying || gmm->Status() == msRecording);
    };
    TFormKTRDialog::SetFullScreenMonitorsHook(&ProgramFullScreenMonitors);
    TForm_AboutDialog_Marlith2::SetFullScreenAtHook(&ProgramFullScreenAt);
    TShutdownServices services;
    // The wave editor's player and recorder stop with the show, before
    // anything they use goes; a recording keeps what it took in its file.
    services.StopWaveEditor = [editor = QPointer<TFormWaveEditor>(Forms.FormWaveEditor)] {
        if (editor)
            editor->Stop_All();
    };
    services.PrepareStreamingManager = [] {
        if (TGlobal_streamingMEDIAObjectsManager* m = GlobalStreamingMediaObjectsManager())
            m->BeforeShutDown();
    };
    services.ShutDownNETClient = [client = QPointer<TForm_KTR_NETClient>(Forms.Form_KTR_NETClient)] {
        if (client)
            client->ShutDown();
    };
    services.SaveExplorerCache = [] {
        if (CachedFilesManager)
            CachedFilesManager->Save();
    };
    // The texture cache's index: its manager's destructor leaves the save
    // out once the program terminates, so the shutdown saves it here.
    services.SaveTextureCache = [] {
        if (TextureCacheManager)
            TextureCacheManager->Save();
    };
    AddMainWindowShutdownSteps(close, *main, wm, services);
    InstallApplicationClose(&close);

    auto* session = new TProgramSession(qApp);
    Wiring->Session = session;
    session->CloseMainWindow = [main] {
        main->close();
        return ApplicationClosing();
    };
    session->GiveUp = [] { QCoreApplication::quit(); };
    // Before the session's close (which may give up and quit), each
    // modified project's edits go into a recovery copy beside it; the
    // project file itself is left alone. A project opened as the
    // show-network client it still is holds the server's copy and has none,
    // unless the operator edited it here.
    session->WriteRecoveryCopies = [] {
        TGlobalMehrspurProjektDateiManager* projects = GlobalMehrspurProjektDateiManager();
        if (!projects)
            return;
        for (int i = 0; i < projects->GetDataFileCount(); ++i) {
            TMehrSpurProjekt* projekt = projects->Projekt(i);
            if (!projekt || !projekt->FileDirty() ||
                (projekt->KTR_NET_Client_Mode() && ShowModelServices().NETClientEnabled() &&
                 !projekt->HoldsEditsNotKept()))
                continue;
            const QString recovery = projekt->SaveRecoveryCopy();
            GlobalLog(recovery.isEmpty()
                          ? QStringLiteral("End of session: no recovery copy of ") + projekt->DataFileName() +
                                QStringLiteral(" could be written")
                          : QStringLiteral("End of session: the changes of ") + projekt->DataFileName() +
                                QStringLiteral(" are kept in ") + recovery);
        }
    };
    session->OutputEnabled = [] { return ProgramOutputEnabled(); };
    session->ReInitializeRenderer = [](const QString& Reason) {
        if (const TZRL_RendererRef r = RendererInstance())
            r->ForceReInitialize(Reason);
    };
    session->InstallSignalHandlers();
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, session,
                     [session](QSessionManager&) { session->EndSession(QStringLiteral("Session end requested")); });
    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected()) {
        auto* logind = new os::TLogindSession(system, QStringLiteral("Marlith2"), qApp);
        Wiring->Logind = logind;
        QObject::connect(logind, &os::TLogindSession::SleepPrepared, session, &TProgramSession::SleepPrepared);
        QObject::connect(logind, &os::TLogindSession::ShutdownPrepared, session, &TProgramSession::ShutdownPrepared);
        QObject::connect(logind, &os::TLogindSession::InhibitorChanged, session, &TProgramSession::SleepInhibited);
        logind->Start();
    }
}

void ArrangeWindowsAtStartup(TProgramForms& Forms) {
    TWindowManager* wm = ProgramWindowManager();
    for (QWidget* w : Forms.ArrangedForms())
        w->show();
    if (GlobalSettings_StoredWindowArrangementUsable()) {
        WindowManagerRequest.store(2);
        wm->RestoreWindowSettings(-1);
    } else {
        WindowManagerRequest.store(0);
        wm->ArrangeWindowsStandard();
        WindowManagerRequest.store(1);
        wm->SaveWindowSettings(-1);
    }
    GlobalSettings_WriteInteger(QLatin1String(GlobalSettingsSection), QStringLiteral("Windowmanager-Version"),
                                WindowManagerVersion);
    wm->RefreshUserSlotCaptions();
}

void RemoveWindowManager() {
    CommandEditor_ShowFileInExplorer() = nullptr;
    TFormKTRDialog::SetFullScreenMonitorsHook(nullptr);
    TForm_AboutDialog_Marlith2::SetFullScreenAtHook(nullptr);
    InstallApplicationClose(nullptr);
    RemoveGlobalSettingsDialog();
    if (Wiring && Wiring->Host.Main) {
        if (TMainWindowParts* parts = TMainWindowParts::Of(*Wiring->Host.Main); parts && parts->Screen.Target == &Wiring->Screen)
            parts->Screen.Target = nullptr;
        Wiring->Host.Main->ActionStateHook = nullptr;
        Wiring->Host.Main->ScreenOnlyHook = nullptr;
    }
    if (Wiring && Wiring->Logind)
        Wiring->Logind->ReleaseShutdownDelay();
    Wiring.reset();
}

} // namespace marlith::app
