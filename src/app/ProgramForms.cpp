#include "app/ProgramForms.h"
#include "app/ControlTrackWiring.h"
#include "app/CurveEditorWiring.h"
#include "app/ExplorerThumbnails.h"
#include "app/OutputRenderer.h"
#include "app/QuovantaManagerSeed.h"
#include "app/ShowNetworkHosts.h"
#include "audio/WaveMixer.h"

#include "control/Control_Manager.h"
#include "control/ZRL_RemoteCommands_LANAdapters.h"
#include "control/ZRL_RemoteCommands_Manager.h"
#include "control/ZRL_RemoteCommands_Targets.h"
#include "control/forms/Form_Comments.h"
#include "control/forms/Form_KTR_HTTP_Server.h"
#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/SearchPath_Manager.h"
#include "core/forms/Form_Info.h"
#include "editor/forms/tools/Form_Explorer.h"
#include "editor/forms/tools/Form_HintText.h"
#include "editor/forms/tools/Form_KTRToolsContainer.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions_DVEX.h"
#include "editor/forms/mainwindow/MainActions_Transport.h"
#include "editors/forms/Form_CurveEditor.h"
#include "interactivity/ZRL_InteractivityManagementClasses.h"
#include "model/commands/CommandList_Manager.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/CommandList_Manager_ProjektDateiManager.h"
#include "model/project/Undo_Manager.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "scene/forms/Form_QuovantaOutput.h"
#include "model/commands/ShowModel_Interfaces.h"
#include "multihead/ZRL_Multihead_RendererGlue.h"
#include "multihead/ZRL_SoftedgeMask.h"
#include "multihead/ZRL_Warp_Configuration.h"
#include "network/shownet/KTR_LAN_Client.h"
#include "network/shownet/KTR_LAN_ClientDownload.h"
#include "network/shownet/KTR_LAN_ClientInterpreter.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/shownet/KTR_LAN_Server.h"
#include "network/shownet/forms/Frame_KTR_LAN_Client.h"
#include "network/shownet/forms/Form_KTR_NETClient.h"
#include "network/shownet/forms/Form_KTR_NETServer.h"
#include "network/shownet/forms/Frame_KTR_LAN_Server.h"
#include "app/GlobalSettingsWiring.h"
#include "interactivity/forms/Form_CaptureServer.h"
#include "interactivity/forms/InteractivityLimitsCommandEditor_DLG.h"
#include "network/links/forms/Form_KTR_PJLink_Client.h"
#include "network/links/forms/Form_ZRL_LAN_Adapter.h"
#include "network/links/forms/Form_KTR_TCPIP_Client.h"
#include "network/links/forms/Form_KTR_TCPIP_Server.h"
#include "ui/forms/Form_KTRBaseClass.h"
#include "wave/WaveDatei_Manager.h"
#include "wave/forms/Form_MediaPlayer.h"
#include "wave/forms/Form_WaveEditor.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace marlith::app {

namespace {
void LogCreated(QWidget* Form) {
    GlobalLog(QStringLiteral("Created ") + Form->windowTitle());
}

// The interactivity values ask the show-network client whether this
// computer follows a server and for its delay.
class TProgramInteractivityClientFacts final : public TInteractivityClientFacts {
public:
    bool IsConnectedAndInSlaveMode() const override {
        const TKTRLANClientEngine* c = KTRLANClientInstance();
        return c && c->IsConnectedAndInSlaveMode();
    }
    int64_t ClientDelay() const override {
        const TKTRLANClientEngine* c = KTRLANClientInstance();
        return c ? c->ClientDelay() : 0;
    }
};
TProgramInteractivityClientFacts ProgramInteractivityClientFacts;

std::unique_ptr<TKTRLANClientInterpreter> ProgramKTRLANClientInterpreter;
std::unique_ptr<TKTRLANClientDownload> ProgramKTRLANClientDownload;
} // namespace

TProgramForms& ProgramForms() {
    static TProgramForms Forms;
    return Forms;
}

TKTRLANClientDownload* ProgramShowNetClientDownload() {
    return ProgramKTRLANClientDownload.get();
}

namespace {
// One window of the start-up: creates it and connects it to the program;
// returns the window, or nullptr for a window this program does not make.
using TFormStep = QWidget* (*)(TProgramForms& F);

// The Modes menu's last-bit encoding switches the wave mixer's encoding of
// D-VEX data into the lowest bit of the sound; the D-VEX buffers are sized
// from the mixer's ring.
void BindLastBitEncoding(TMainDVEX& DVEX) {
    const auto mixer = []() -> TWaveMixer* {
        TGlobalMediaManager* m = GlobalMediaManager();
        return m ? dynamic_cast<TWaveMixer*>(m->WaveMixer()) : nullptr;
    };
    TDVEXHooks& dv = DVEX.Hooks;
    dv.EncodeToLastBitEnabled = [mixer] {
        const TWaveMixer* w = mixer();
        return w && w->EncodeToLastBitEnabled();
    };
    dv.SetEncodeToLastBitEnabled = [mixer](bool On) {
        if (TWaveMixer* w = mixer())
            w->SetEncodeToLastBitEnabled(On);
    };
    dv.BlockAnzahl = [mixer] {
        const TWaveMixer* w = mixer();
        return w ? w->BlockAnzahl() : 0;
    };
    dv.BlockSize = [mixer] {
        const TWaveMixer* w = mixer();
        return w ? w->BlockSize() : 0;
    };
}

QWidget* CreateMainEditor(TProgramForms& F) {
    F.FormMehrspurEditor = new TFormMehrspurEditor();
    F.FormMehrspurEditor->setAttribute(Qt::WA_DeleteOnClose, false);
    BindOutputKeys(*F.FormMehrspurEditor);
    BindMultiheadPresetMenu(*F.FormMehrspurEditor);
    BindLoopPlayerHooks(*F.FormMehrspurEditor);
    BindSceneStateHooks(*F.FormMehrspurEditor);
    BindScreenDisplayMenus(*F.FormMehrspurEditor);
    BindLastBitEncoding(F.FormMehrspurEditor->DVEX());
    // The output window's idle pass (its frame, caption buttons and cursor).
    F.FormMehrspurEditor->AddIdleAction([](int64_t IdleTime) {
        if (TFormQuovantaOutput* output = ProgramOutputForm())
            output->IdleAction(IdleTime);
    });
    return F.FormMehrspurEditor;
}

QWidget* CreateLogWindow(TProgramForms& F) {
    TFormMehrspurEditor* main = F.FormMehrspurEditor;
    F.FormInfos = new TFormInfos(main);
    main->SetLogWindow(F.FormInfos);
    main->SetWindowIdleAction(QStringLiteral("Log"),
                              [infos = F.FormInfos](int64_t IdleTime) { infos->IdleAction(IdleTime); });
    // The ID string's time-out, while the program is ready and not busy.
    main->SetWindowIdleAction(QStringLiteral("RemoteCommands"), [](int64_t) {
        if (TZRL_RemoteCommands_Manager* manager = RemoteCommands_Manager())
            manager->IdleAction(nullptr, ProgramTickCount());
    });
    return F.FormInfos;
}

// The output window: not made by this program; its place in the order
// stays.
QWidget* NoWindow(TProgramForms&) { return nullptr; }

// The wave editor's times (its locator and area fields, its edit steps) in
// the time format of the global settings, as the main window shows its own.
QString WaveSamplesAsPositionText(int64_t Samples, int SampleRate) {
    const uint8_t format = TimeFormat.load();
    return SamplesToZeitFormatStr(Samples, SampleRate,
                                  format <= ZeitFormatMS ? static_cast<TZeitFormat>(format) : ZeitFormatHMSHS, false);
}

QWidget* CreateWaveEditor(TProgramForms& F) {
    TFormMehrspurEditor* main = F.FormMehrspurEditor;
    SetWaveSamplesToTextProc(&WaveSamplesAsPositionText);
    F.FormWaveEditor = new TFormWaveEditor(main);
    F.FormWaveEditor->ShowIsPlaying = [] {
        const TGlobalMediaManager* gmm = GlobalMediaManager();
        return gmm && gmm->Status() == msPlaying;
    };
    main->AddIdleAction([wave = F.FormWaveEditor](int64_t IdleTime) { wave->IdleAction(IdleTime); });
    // Fast forward and backward move the wave editor's locator while the
    // operator works in it (its window is the active one and shows it).
    TTransportHooks& t = main->Transport().Hooks;
    t.WaveEditorActive = [main, wave = QPointer<TFormWaveEditor>(F.FormWaveEditor)] {
        return wave && wave->isVisible() && wave->window() != main &&
               wave->window() == QApplication::activeWindow();
    };
    t.WaveEditorSpulen = [wave = QPointer<TFormWaveEditor>(F.FormWaveEditor)](int64_t MS) {
        if (wave)
            wave->Spulen(int32_t(std::clamp<int64_t>(MS, INT32_MIN, INT32_MAX)));
    };
    F.FormWaveEditor->RecordHooks.FreeSoundDevice = [](uint32_t DevID) {
        if (TGlobalMediaManager* gmm = GlobalMediaManager())
            gmm->Check_SoundWaveOutDriverBlockedByDirectSoundOutput_andStopIfSo(int32_t(DevID));
    };
    return F.FormWaveEditor;
}

// Every curve the curve manager opens gets a tab in the curve editor.
QWidget* CreateCurveEditorWindow(TProgramForms& F) {
    F.FormCurveEditor = CreateCurveEditor(*F.FormMehrspurEditor);
    InstallCurveFileNotFound(*F.FormCurveEditor);
    return F.FormCurveEditor;
}

// The media player follows the wave editor's recordings when its "Sync." is down.
QWidget* CreateMediaPlayer(TProgramForms& F) {
    F.FormMediaPlayer = new TFormMediaPlayer(F.FormMehrspurEditor);
    if (TFormWaveEditor* wave = F.FormWaveEditor) {
        wave->RecordHooks.RecordingStarted = [player = F.FormMediaPlayer] { player->RecordingStarted(); };
        wave->RecordHooks.RecordingStopped = [player = F.FormMediaPlayer] { player->RecordingStopped(); };
    }
    return F.FormMediaPlayer;
}

// The control-track commander follows the play position on its idle pass.
QWidget* CreateCommander(TProgramForms& F) {
    TFormMehrspurEditor* main = F.FormMehrspurEditor;
    F.FormComments = new TFormComments(main);
    InstallCommanderHooks(*F.FormComments, *main);
    main->AddIdleAction([commander = F.FormComments](int64_t IdleTime) { commander->IdleAction(IdleTime); });
    return F.FormComments;
}

QWidget* CreateExplorer(TProgramForms& F) {
    F.FormExplorer = new TFormExplorer(F.FormMehrspurEditor);
    InstallExplorerThumbnails();
    F.FormMehrspurEditor->AddIdleAction(
        [explorer = F.FormExplorer](int64_t IdleTime) { explorer->IdleAction(IdleTime); });
    return F.FormExplorer;
}

// The LAN adapter boxes: their lines run as remote commands, and
// ".LAN_ADAPTER_COMMAND:" reaches them.
QWidget* CreateLANAdapterWindow(TProgramForms& F) {
    TFormMehrspurEditor* main = F.FormMehrspurEditor;
    InstallRemoteCommands_LANAdapters(RemoteCommands_Manager(), GetLANAdapterManager());
    main->SetWindowIdleAction(QStringLiteral("LANAdapter"), [](int64_t IdleTime) {
        if (TZRL_LAN_Adapter_Manager* adapters = GetLANAdapterManager())
            adapters->IdleAction(nullptr, IdleTime);
    });
    F.FormKTR_LAN_Adapter_Manager = new TFormKTR_LAN_Adapter_Manager(main);
    main->AddIdleAction(
        [adapters = F.FormKTR_LAN_Adapter_Manager](int64_t IdleTime) { adapters->IdleAction(IdleTime); });
    return F.FormKTR_LAN_Adapter_Manager;
}

// The folder of the open projects' edit-step files (the undo folder): a
// server gives its clients step files only from there, and a client maps the
// server's step files into its own.
void SetShowNetworkUndoFolder() {
    SetKTRNETUndoFolderProc([] { return Path_Temp(); });
}

// A saved file handed to the server's Send on the main thread (the save may
// run elsewhere); nothing once the server window is gone.
std::function<void(const QString&)> SendSavedFileWhereUsed(TForm_KTR_NETServer* Form,
                                                          void (TKTRLANServerEngine::*Send)(const QString&)) {
    return [server = QPointer<TForm_KTR_NETServer>(Form), Send](const QString& FileName) {
        if (!server)
            return;
        QMetaObject::invokeMethod(
            server,
            [server, Send, FileName] {
                if (server)
                    (server->Engine().*Send)(FileName);
            },
            Qt::QueuedConnection);
    };
}

QWidget* CreateNETServer(TProgramForms& F) {
    TFormMehrspurEditor* main = F.FormMehrspurEditor;
    SetShowNetworkUndoFolder();
    F.Form_KTR_NETServer = new TForm_KTR_NETServer(main);
    F.Form_KTR_NETServer->Engine().SetHost(&ProgramShowNetServerHost());
    // The complete-status answers carry the media manager's state.
    SetKTRNETMediaStateProc([] {
        TKTRNETMediaState state;
        ProgramShowNetServerHost().MediaState(state);
        return state;
    });
    main->AddIdleAction([server = F.Form_KTR_NETServer](int64_t IdleTime) {
        FollowProgramForShowNetServer(server->Engine(), IdleTime);
        server->IdleAction(IdleTime);
    });
    // A warp or mask saved here goes to the clients whose heads use it; the
    // sending runs on the main thread with the server's other work.
    SetWarpFileSavedHook(SendSavedFileWhereUsed(F.Form_KTR_NETServer, &TKTRLANServerEngine::ForceUpdateWarpFileToClientsUsingIt));
    SetSoftedgeMaskFileSavedHook(
        SendSavedFileWhereUsed(F.Form_KTR_NETServer, &TKTRLANServerEngine::ForceUpdateSoftedgeMaskFileToClientsUsingIt));
    // Shared editing: every edit step of the open project goes to the
    // clients that play it (its step files first, then the new undo state);
    // an undo or redo sends the new state. On a client, a missing step file
    // is fetched from the server.
    {
        TUndoNetworkHooks hooks;
        hooks.StateChanged = [server = F.Form_KTR_NETServer](TUndo_Manager& Undo, const QStringList& NewStepFiles) {
            const TMehrSpurProjekt* project = ProgramForms().FormMehrspurEditor
                                                  ? ProgramForms().FormMehrspurEditor->ActiveProjekt()
                                                  : nullptr;
            if (!project || project->UndoManager() != &Undo)
                return;
            TKTRLANServerEngine& engine = server->Engine();
            for (const QString& file : NewStepFiles)
                engine.Undo_Merken(file, false, false);
            engine.Undo_Execute(Undo.UndoCount(), NewestStepSlot(Undo), Undo.NETEdit_NrEditings(), false);
        };
        hooks.ReceiveFileFromServer = [](const QString& FileName, int TimeOutMS, bool Forced, bool Default) {
            TKTRLANClientDownload* d = ProgramKTRLANClientDownload.get();
            QString name = FileName;
            return d && d->Client().Enabled() ? d->ReceiveFileFromServer(name, TimeOutMS, Forced, Default) : Default;
        };
        SetUndoNetworkHooks(hooks);
    }
    // Value inputs made here reach the clients' value objects.
    InstallShowNetInteractivityRelay();
    F.Form_KTR_NETServer->Frame()->OnOpenGlobalColorManagement = [] {
        OpenGlobalSettings(QStringLiteral("TabSheet_QuovantaSettings"),
                           QStringLiteral("TabSheet_quovanta_GlobalColorManagement"));
    };
    // A project closed here closes on the clients that follow this server.
    main->OnProjectClosed = [server = F.Form_KTR_NETServer](const QString& FileName) {
        server->Engine().Send_CloseProject(QFileInfo(FileName).fileName());
    };
    return F.Form_KTR_NETServer;
}

QWidget* CreateNETClient(TProgramForms& F) {
    TFormMehrspurEditor* main = F.FormMehrspurEditor;
    SetShowNetworkUndoFolder();
    F.Form_KTR_NETClient = new TForm_KTR_NETClient(main);
    SetInteractivityClientFacts(&ProgramInteractivityClientFacts);
    {
        TKTRLANClientEngine& engine = F.Form_KTR_NETClient->Frame()->Engine();
        engine.SetHost(&ProgramShowNetClientHost());
        ProgramKTRLANClientInterpreter = std::make_unique<TKTRLANClientInterpreter>(engine, GlobalMediaManager());
        ProgramKTRLANClientInterpreter->Install();
        ProgramKTRLANClientDownload =
            std::make_unique<TKTRLANClientDownload>(engine, *ProgramKTRLANClientInterpreter);
        ProgramKTRLANClientDownload->Install();
        // Missing files come from the server while the client is enabled.
        if (TSearchPathManager* spm = SearchPathManager()) {
            TSearchPathHooks hooks = spm->Hooks();
            AddKTRNETSearchHooks(hooks, [] { return ProgramKTRLANClientDownload.get(); });
            spm->SetHooks(hooks);
        }
    }
    main->SetWindowIdleAction(QStringLiteral("NETClient"), [client = F.Form_KTR_NETClient](int64_t IdleTime) {
        // The media manager may start after the windows, or before them: the
        // interpreter then had it from the start, and the show network's
        // live clocks (what a server tells its clients, what a client
        // follows) are still to be given theirs.
        TGlobalMediaManager* m = GlobalMediaManager();
        if (ProgramKTRLANClientInterpreter && !ProgramKTRLANClientInterpreter->MediaManager())
            ProgramKTRLANClientInterpreter->SetMediaManager(m);
        if (m && !KTRNETLiveClocks())
            SetKTRNETLiveClocks(m->LiveClockStreamManager());
        client->IdleAction(IdleTime);
    });
    return F.Form_KTR_NETClient;
}

QWidget* CreateToolsContainer(TProgramForms& F) {
    F.FormKTRToolsContainer = new TFormKTRToolsContainer(F.FormMehrspurEditor);
    F.FormMehrspurEditor->AddIdleAction(
        [tools = F.FormKTRToolsContainer](int64_t IdleTime) { tools->IdleAction(IdleTime); });
    return F.FormKTRToolsContainer;
}

QWidget* CreateHintWindow(TProgramForms& F) {
    F.FormHintText = new TFormHintText(F.FormMehrspurEditor);
    F.FormMehrspurEditor->SetHintWindow(F.FormHintText);
    return F.FormHintText;
}

// The TCP/IP text windows; the remote commands that send text reach them
// once both exist.
QWidget* CreateTCPIPServer(TProgramForms& F) {
    F.FormKTRTCPIPServer = new TFormKTRTCPIPServer(F.FormMehrspurEditor);
    return F.FormKTRTCPIPServer;
}

QWidget* CreateTCPIPClient(TProgramForms& F) {
    F.FormKTRTCPIPClient = new TFormKTRTCPIPClient(F.FormMehrspurEditor);
    F.FormMehrspurEditor->AddIdleAction(
        [server = F.FormKTRTCPIPServer, client = F.FormKTRTCPIPClient](int64_t IdleTime) {
            server->IdleAction(IdleTime);
            client->IdleAction(IdleTime);
        });
    if (TZRL_RemoteCommands_Manager* manager = RemoteCommands_Manager())
        BindRemoteCommands_TCPIP(*manager, F.FormKTRTCPIPServer, F.FormKTRTCPIPClient);
    return F.FormKTRTCPIPClient;
}

// The capture server: its exit order closes the program as the main
// window's close does.
QWidget* CreateCaptureServer(TProgramForms& F) {
    TFormMehrspurEditor* main = F.FormMehrspurEditor;
    F.FormCaptureServer = new TFormCaptureServer(main);
    F.FormCaptureServer->OnCloseProgramRequest = [main = QPointer<TFormMehrspurEditor>(main)] {
        if (main)
            QTimer::singleShot(0, main.data(), [main] {
                if (main)
                    main->RequestClose(false);
            });
    };
    main->AddIdleAction([capture = F.FormCaptureServer](int64_t IdleTime) { capture->IdleAction(IdleTime); });
    return F.FormCaptureServer;
}

// The projector clients; the ".PJLINK_" remote commands reach them.
QWidget* CreatePJLinkClient(TProgramForms& F) {
    F.FormKTRPJLinkClient = new TFormKTRPJLinkClient(F.FormMehrspurEditor);
    F.FormMehrspurEditor->AddIdleAction(
        [pjlink = F.FormKTRPJLinkClient](int64_t IdleTime) { pjlink->IdleAction(IdleTime); });
    if (TZRL_RemoteCommands_Manager* manager = RemoteCommands_Manager())
        BindRemoteCommands_PJLink(*manager, F.FormKTRPJLinkClient);
    return F.FormKTRPJLinkClient;
}

// The web server; it starts on a later idle pass when "Enabled" was stored.
QWidget* CreateWebServer(TProgramForms& F) {
    F.FormKTR_HTTP_Server = new TFormKTR_HTTP_Server(F.FormMehrspurEditor);
    // The settings command publishes its limits to the web clients.
    TInteractivityLimitsCommandEditor::WebCommandsChanged() = [web = QPointer<TFormKTR_HTTP_Server>(F.FormKTR_HTTP_Server)] {
        if (web)
            web->ForceUpdate();
    };
    F.FormMehrspurEditor->AddIdleAction(
        [web = F.FormKTR_HTTP_Server](int64_t IdleTime) { web->IdleAction(IdleTime); });
    return F.FormKTR_HTTP_Server;
}

// The program's windows in their order of creation. The main editor window
// comes first: it is the application's main window and every other window
// is its child.
constexpr TFormStep FormSteps[] = {
    CreateMainEditor,      CreateLogWindow,    NoWindow /* output window */,
    CreateWaveEditor,      CreateCurveEditorWindow, CreateMediaPlayer,
    CreateCommander,       CreateExplorer,     CreateLANAdapterWindow,
    CreateNETServer,       CreateNETClient,    CreateToolsContainer,
    CreateHintWindow,      CreateTCPIPServer,  CreateTCPIPClient,
    CreateCaptureServer, CreatePJLinkClient, CreateWebServer,
};
} // namespace

void TProgramForms::CreateForms() {
    for (TFormStep step : FormSteps)
        if (QWidget* form = step(*this))
            LogCreated(form);

    KTRWindowsList().clear();
    KTRWindowsList().push_back(FormMehrspurEditor);
    KTRWindowsList().push_back(FormInfos);
    KTRWindowsList().push_back(Form_KTR_NETClient);
    KTRWindowsList().push_back(Form_KTR_NETServer);
    KTRWindowsList().push_back(FormKTRTCPIPServer);
    KTRWindowsList().push_back(FormKTRTCPIPClient);
    KTRWindowsList().push_back(FormKTRPJLinkClient);
    KTRWindowsList().push_back(FormKTR_LAN_Adapter_Manager);
    KTRWindowsList().push_back(FormKTR_HTTP_Server);
    KTRWindowsList().push_back(FormComments);
    KTRWindowsList().push_back(FormWaveEditor);
    KTRWindowsList().push_back(FormMediaPlayer);
    KTRWindowsList().push_back(FormCurveEditor);
    KTRWindowsList().push_back(FormCaptureServer);
}

QList<QWidget*> TProgramForms::ArrangedForms() const {
    // Output window, log window, main editor window, ... as the window
    // manager lists them; windows not built yet are simply absent.
    QList<QWidget*> list;
    for (QWidget* w : {static_cast<QWidget*>(FormInfos), static_cast<QWidget*>(FormMehrspurEditor),
                       static_cast<QWidget*>(FormComments),
                       static_cast<QWidget*>(Form_KTR_NETClient), static_cast<QWidget*>(FormKTRToolsContainer),
                       static_cast<QWidget*>(FormExplorer)})
        if (w)
            list.append(w);
    std::stable_sort(list.begin(), list.end(), [](QWidget* a, QWidget* b) {
        return a->property("Tag").toInt() < b->property("Tag").toInt();
    });
    return list;
}

void TProgramForms::DestroyForms() {
    UninstallRemoteCommands_LANAdapters(RemoteCommands_Manager());
    if (TZRL_RemoteCommands_Manager* manager = RemoteCommands_Manager())
        BindRemoteCommands_TCPIP(*manager, nullptr, nullptr);
    if (TZRL_RemoteCommands_Manager* manager = RemoteCommands_Manager())
        BindRemoteCommands_PJLink(*manager, nullptr);
    if (Form_KTR_NETClient)
        Form_KTR_NETClient->ShutDown();
    if (Form_KTR_NETServer) {
        RemoveShowNetInteractivityRelay();
        Form_KTR_NETServer->ShutDown();
    }
    SetWarpFileSavedHook(nullptr);
    SetSoftedgeMaskFileSavedHook(nullptr);
    SetWaveSamplesToTextProc(nullptr);
    SetKTRNETMediaStateProc(nullptr);
    SetInteractivityClientFacts(nullptr);
    RemoveExplorerThumbnails();
    // A window undocked from the tools (by the operator, or floated by the
    // shutdown) has no parent any more: deleting the main window no longer
    // deletes it, so every window made here is followed and deleted with it.
    std::vector<QPointer<QWidget>> windows;
    for (QWidget* w : std::initializer_list<QWidget*>{
             FormInfos, FormHintText, Form_KTR_NETClient, Form_KTR_NETServer, FormKTRTCPIPServer,
             FormKTRTCPIPClient, FormKTRPJLinkClient, FormKTR_LAN_Adapter_Manager, FormKTR_HTTP_Server,
             FormComments, FormWaveEditor, FormCurveEditor, FormExplorer, FormKTRToolsContainer, FormMediaPlayer,
             FormCaptureServer})
        if (w)
            windows.emplace_back(w);
    FormKTRTCPIPServer = nullptr;
    FormKTRTCPIPClient = nullptr;
    FormKTRPJLinkClient = nullptr;
    FormKTR_LAN_Adapter_Manager = nullptr;
    FormKTR_HTTP_Server = nullptr;
    FormComments = nullptr;
    FormWaveEditor = nullptr; // owned by the main window
    FormMediaPlayer = nullptr;
    FormCaptureServer = nullptr;
    TInteractivityLimitsCommandEditor::WebCommandsChanged() = nullptr;
    ReleaseCurveEditor();
    FormCurveEditor = nullptr; // owned by the main window
    // The download lets go of the client's sockets before the windows go.
    ProgramKTRLANClientDownload.reset();
    SetKTRNETLiveClocks(nullptr);
    delete FormMehrspurEditor; // owns the docked tool windows
    for (QPointer<QWidget>& w : windows)
        delete w.data();
    ProgramKTRLANClientInterpreter.reset();
    Form_KTR_NETClient = nullptr;
    Form_KTR_NETServer = nullptr;
    FormExplorer = nullptr;
    FormKTRToolsContainer = nullptr;
    FormMehrspurEditor = nullptr;
    FormInfos = nullptr;
    FormHintText = nullptr;
}

} // namespace marlith::app
