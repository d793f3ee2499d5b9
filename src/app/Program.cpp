#include "app/Program.h"

#include "app/ControlTrackWiring.h"
#include "app/DVexTrackWiring.h"
#include "app/InteractivityValuesWiring.h"
#include "app/MainWindowWiring.h"
#include "app/ProgramForms.h"
#include "app/ProgramUnits.h"
#include "app/QuovantaManagerSeed.h"
#include "app/RemoteCommandsWiring.h"
#include "app/ShowModelWiring.h"
#include "app/ThemeWiring.h"
#include "app/WebChannelsWiring.h"
#include "app/WindowManagerWiring.h"
#include "audio/WaveMixer.h"
#include "audio/forms/WaveSpurControl.h"
#include "control/ZRL_RemoteCommands_Manager.h"
#include "control/forms/Form_KTR_HTTP_Server.h"
#include "core/GlobalRegistry_Manager.h"
#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "core/forms/Globale_Definitionen_Widgets.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "network/links/forms/Form_KTR_TCPIP_Server.h"
#include "network/shownet/forms/Form_KTR_NETClient.h"
#include "network/shownet/forms/Form_KTR_NETServer.h"
#include "network/shownet/forms/Frame_KTR_LAN_Client.h"
#include "platform/sound/SystemMasterVolume.h"
#include "scene/forms/Quovanta_SpurControl.h"
#include "timeline/forms/MehrSpurControl.h"
#include "ui/ApplicationStyles.h"
#include "ui/UiSettings.h"
#include "ui/forms/AboutMarlith2_DLG.h"
#include "ui/forms/KTR_ThemeManager.h"
#include "ui/forms/WindowFramework_Install.h"

#include <QCoreApplication>
#include <QEvent>

namespace marlith::app {

namespace {

// The first instance's work after all windows exist.
void ArrangeFormsAfterStartup(TProgramForms& Forms) {
    InstallWindowManager(Forms);
    InstallMainWindowWiring(Forms);
    InstallRemoteCommandsWiring();
    InstallInteractivityValuesWiring();
    InstallWebChannelsWiring(Forms);
    ArrangeWindowsAtStartup(Forms);
    CompleteWindowAndThemeMenus(Forms);
    Forms.FormMehrspurEditor->raise();
    Forms.FormMehrspurEditor->Initialize_AfterStartup();
}

} // namespace

TProgram::TProgram() : FFactory(std::make_unique<TProgramMediaManagerFactory>()) {}

TProgram::~TProgram() {
    if (Started())
        Stop();
}

namespace {
// The least time between idle passes while the show does not play: the
// displays then change only on the operator's doing, and 100 ms is still
// quicker than the eye follows a menu's or button's state (the window's
// entries follow every 200 ms in any case); each pass wakes the main thread.
constexpr int32_t ProgramIdleAtRestMS = 100;
} // namespace

bool TProgram::Start() {
    if (FStarted)
        return false;
    FStarted = true;
    InstallCoreWindowHooks();
    InitializeUnits();
    // Further instances may hand over files from now on; what they queue is
    // looked at once start-up is complete.
    StartupManager_ListenForHandOver();
    // The system check (an unusable system ends the program here) and the
    // global media manager, whose start completes with the first idle pass.
    TGlobalMediaManager::CheckSystemSettings(true);
    QCoreApplication::setApplicationName(QStringLiteral("KTR_Marlith2"));
    SetMediaManagerFactory(FFactory.get());
    SetGlobalMediaManager(new TGlobalMediaManager(false));
    // At rest the idle passes run at 50 per second, not a thousand.
    GlobalMediaManager()->SetQueueIdleAction_AtRestMS(ProgramIdleAtRestMS);
    InstallShowModelWiring();
    // Project tabs get their multitrack control from the timeline.
    InstallMehrSpurControlFactory();
    // The window framework and the window style come before any window.
    UseGlobalSettingsForUi();
    InstallWindowFramework();
    InitializeApplicationStyles(Path_Styles());
    ShowStartupSplash();
    CreateThemeManager(&ProgramThemeHost());

    GlobalLog(QStringLiteral("Creating forms..."));
    TProgramForms& forms = ProgramForms();
    forms.CreateForms();
    InstallControlTrackWiring(forms);
    InstallDVexTrackWiring(forms);
    // Projects with wave tracks and scene tracks open with them.
    TWaveSpurControl::RegisterClass();
    RegisterQuovantaSpurControlClasses();
    GlobalLog(QStringLiteral("Creating forms...OK"));
    // The file types marked for linking are linked to the program at every start.
    EnsureGlobalRegistryManager()->LinkToApplication_Marlith2_CompatibleFileTypes(false);

    ArrangeFormsAfterStartup(forms);
    HandOverCommandLineFiles(false);
    return true;
}

void TProgram::Stop() {
    if (!FStarted || FStopped)
        return;
    FStopped = true;
    FreeThemeManager();
    FreeStartupSplash();

    RemoveInteractivityValuesWiring();
    RemoveRemoteCommandsWiring();
    RemoveMainWindowWiring();
    RemoveWebChannelsWiring(ProgramForms());
    // Normally the main window's close freed the media manager.
    if (TGlobalMediaManager* gmm = GlobalMediaManager()) {
        gmm->Before_ShutDown();
        delete gmm;
    }

    RemoveShowModelWiring();
    RemoveWindowManager();
    ProgramForms().DestroyForms();
    // The windows read and set the system volume through a mixer kept open:
    // it goes with them (its connection to the sound server and thread).
    ReleaseMasterMixer();
    // What the windows left for the event loop's next turn (the about box,
    // popups) goes now: the loop has ended and takes no further turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    StartupManager_Leave(QStringLiteral("Application"));
    FinalizeUnits();
    // The factory goes with this object; no later manager may ask for it.
    SetMediaManagerFactory(nullptr);
}

TProgramForms* TProgram::Forms() const {
    return Started() ? &ProgramForms() : nullptr;
}

TFormMehrspurEditor* TProgram::MainWindow() const {
    return Started() ? ProgramForms().FormMehrspurEditor : nullptr;
}

TGlobalMediaManager* TProgram::MediaManager() const {
    return Started() ? GlobalMediaManager() : nullptr;
}

TZRL_RemoteCommands_Manager* TProgram::RemoteCommands() const {
    return Started() ? RemoteCommands_Manager() : nullptr;
}

TWaveMixer* TProgram::WaveMixer() const {
    TGlobalMediaManager* gmm = MediaManager();
    return gmm ? dynamic_cast<TWaveMixer*>(gmm->WaveMixer()) : nullptr;
}

TQuovantaManager* TProgram::QuovantaManager() const {
    TGlobalMediaManager* gmm = MediaManager();
    return gmm ? dynamic_cast<TQuovantaManager*>(gmm->QuovantaManager()) : nullptr;
}

TZRL_D3D_Renderer* TProgram::Renderer() const {
    TQuovantaManager* sceneManager = QuovantaManager();
    return sceneManager ? sceneManager->Renderer() : nullptr;
}

TKTRWebServer* TProgram::WebServer() const {
    TProgramForms* forms = Forms();
    return forms && forms->FormKTR_HTTP_Server ? &forms->FormKTR_HTTP_Server->Server() : nullptr;
}

TKTRLANServerEngine* TProgram::ShowNetServer() const {
    TProgramForms* forms = Forms();
    return forms && forms->Form_KTR_NETServer ? &forms->Form_KTR_NETServer->Engine() : nullptr;
}

TKTRLANClientEngine* TProgram::ShowNetClient() const {
    TProgramForms* forms = Forms();
    return forms && forms->Form_KTR_NETClient && forms->Form_KTR_NETClient->Frame()
               ? &forms->Form_KTR_NETClient->Frame()->Engine()
               : nullptr;
}

TSimpleTCPServer* TProgram::TCPIPServer() const {
    TProgramForms* forms = Forms();
    return forms && forms->FormKTRTCPIPServer ? forms->FormKTRTCPIPServer->Server() : nullptr;
}

} // namespace marlith::app
