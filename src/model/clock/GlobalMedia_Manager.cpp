#include "model/clock/GlobalMedia_Manager.h"

#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "core/ZRL_Sync.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/Custom_Device.h"
#include "model/clock/GlobalMedia_Manager_LiveClock.h"
#include "platform/os/ProcessPriority.h"
#include "platform/os/ThreadUtils.h"

#include <QObject>
#include <exception>
#include <mutex>
#include <shared_mutex>

namespace marlith {

namespace {

std::atomic<TGlobalMediaManager*> GlobalMediaManagerInstance{nullptr};

// The manager whose status other threads may read, and the lock that keeps it
// alive while they do: the destructor withdraws it under the exclusive lock
// before anything is freed.
std::shared_mutex GlobalMediaManagerStatusLock;
TGlobalMediaManager* GlobalMediaManagerStatusSource = nullptr;
std::atomic<TMediaManagerFactory*> InstalledMediaManagerFactory{nullptr};
std::atomic<TMediaManagerHost*> InstalledMediaManagerHost{nullptr};

TMediaManagerHost& MediaManagerDefaultHost() {
    static TMediaManagerHost host;
    return host;
}

// The nice values that stand for the priority classes.
constexpr int MediaPriorityNiceIdle = 19;
constexpr int MediaPriorityNiceHigh = -10;
// The main thread's "highest" lies two steps above the process's value.
constexpr int MediaPriorityHighestThreadStep = 2;

} // namespace

// ---------------------------------------------------------------------------
// Installed interfaces

void SetMediaManagerFactory(TMediaManagerFactory* Factory) {
    InstalledMediaManagerFactory.store(Factory);
}
TMediaManagerFactory* MediaManagerFactory() {
    return InstalledMediaManagerFactory.load();
}

TMediaManagerHost& MediaManagerHost() {
    TMediaManagerHost* host = InstalledMediaManagerHost.load();
    return host ? *host : MediaManagerDefaultHost();
}
void SetMediaManagerHost(TMediaManagerHost* Host) {
    InstalledMediaManagerHost.store(Host);
}

TProcessPriorityClass TMediaManagerHost::GetProcessPriorityClass() {
    const int nice = os::ProcessNice();
    if (nice > 0)
        return TProcessPriorityClass::Idle;
    if (nice < 0)
        return TProcessPriorityClass::High;
    return TProcessPriorityClass::Normal;
}

bool TMediaManagerHost::SetProcessPriorityClass(TProcessPriorityClass Value) {
    switch (Value) {
    case TProcessPriorityClass::Idle:
        return os::SetProcessNice(MediaPriorityNiceIdle);
    case TProcessPriorityClass::High:
        return os::SetProcessNice(MediaPriorityNiceHigh);
    case TProcessPriorityClass::Normal:
        break;
    }
    return os::SetProcessNice(0);
}

void TMediaManagerHost::SetMainThreadPriority(TMainThreadPriority Value) {
    const int base = os::ProcessNice();
    // Best effort: raising a thread needs the right to do so.
    os::SetCurrentThreadNice(Value == TMainThreadPriority::Highest ? base - MediaPriorityHighestThreadStep
                                                               : base);
}

TGlobalMediaManager* GlobalMediaManager() {
    return GlobalMediaManagerInstance.load();
}
void SetGlobalMediaManager(TGlobalMediaManager* Manager) {
    std::unique_lock lock(GlobalMediaManagerStatusLock);
    GlobalMediaManagerInstance.store(Manager);
    GlobalMediaManagerStatusSource = Manager;
}

bool GlobalMediaManager_ReadStatus(TMediaStatus& Status) {
    std::shared_lock lock(GlobalMediaManagerStatusLock);
    if (!GlobalMediaManagerStatusSource)
        return false;
    Status = GlobalMediaManagerStatusSource->Status();
    return true;
}

bool GlobalMediaManager_ReadLiveClockMaster(int64_t& Position) {
    std::shared_lock lock(GlobalMediaManagerStatusLock);
    TLiveClockStream* stream = GlobalMediaManagerStatusSource ? GlobalMediaManagerStatusSource->LiveClockStream_Master()
                                                              : nullptr;
    if (!stream)
        return false;
    Position = stream->GetPosition();
    return true;
}

// ---------------------------------------------------------------------------
// Creation and destruction

void TGlobalMediaManager::Log(const QString& Text) {
    GlobalLog(Text, true, ApplicationTerminating.load(), QLatin1String(MediaManagerLogSource));
}

QString TGlobalMediaManager::CurrentExceptionText() {
    try {
        if (std::exception_ptr error = std::current_exception())
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown exception");
}

void TGlobalMediaManager::ProjectValueChanged() {
    if (TMediaProjekt* projekt = FMehrSpurProjekt.load())
        projekt->SetProjektChanged();
}

TGlobalMediaManager::TGlobalMediaManager(bool Call_Finished_Initialization,
                                         const TGlobalMediaManagerOptions& Options)
    : FClock(Options.Clock ? Options.Clock : &ProgramClockMS),
      FFineClock(Options.FineClock ? Options.FineClock : Options.Clock ? nullptr : &ProgramClockFine),
      FWaitClock(Options.WaitClock ? Options.WaitClock : &ZRLProgramClock()) {
    Log(QStringLiteral("Initializing GlobalMediaManager..."));
    FReadCachedPlayPosition = true;
    FQueuedCallsValid = std::make_shared<std::atomic<bool>>(true);
    FWorkerWake = std::make_unique<TZRLEvent>(false, false);

    // The system's sleeps are fine-grained already; there is no timer
    // resolution to raise.
    GlobalTimerRes = 1;
    Log(QStringLiteral("Initializing GlobalMediaManager... (Globale timer resolution: %1ms)")
            .arg(GlobalTimerRes));

    ProjectSettings = std::make_unique<TProjektSettingsClass>();
    {
        TProjectSettings& ps = ProjectSettings->ProjectSettings;
        const TGlobalMediaManagerSettings defaults;
        ps.Grid_Length = 0.0;
        ps.Grid_Offset = 0;
        ps.Playbackrate_Min = -1.0;
        ps.Playbackrate_Max = 2.0;
        ps.Playbackrate_Backwards_Default = -0.5;
        ps.Playbackrate_Vorwards_Slowmotion_Default = 0.25;
        ps.XFine_Length = 0.0;
        ps.YFine_Multiplikator = 0.1;
        ps.EditParametersMode = epm5_XYZW_RGBA;
        ps.AFD_Volume = defaults.AFD_Volume;
        ps.AFD_FDStart = defaults.AFD_FDStart;
        ps.AFD_FDEnd = defaults.AFD_FDEnd;
        ps.AFD_FUStart = defaults.AFD_FUStart;
        ps.AFD_FUEnd = defaults.AFD_FUEnd;
        ps.ACC_ImageFadeTime = defaults.ACC_ImageFadeTime;
        ps.ACC_ImageShowTime = defaults.ACC_ImageShowTime;
        ps.ACC_FitCommandLengthToVideo = defaults.ACC_FitCommandLengthToVideo;
        ps.ACC_FitCommandLengthToVideo_MaxLength = defaults.ACC_FitCommandLengthToVideo_MaxLength;
        ps.SyncMode = SyncTo_SoundCard;
    }
    GlobalSettings = TGlobalMediaManagerSettings();
    FStatus.store(msStopped);
    FUpdatePlayback_FreqeqncyMS.store(5);
    FQueueIdleAction_FreqeqncyMS.store(1);

    TMediaManagerFactory* factory = Options.Factory ? Options.Factory : MediaManagerFactory();
    TMediaManagerFactory noManagers;
    if (!factory)
        factory = &noManagers;
    Log(QStringLiteral("Initializing GlobalMediaManager [DirectSound manager]..."));
    FDirectSoundManager = factory->CreateDirectSoundManager();
    Log(QStringLiteral("Initializing GlobalMediaManager [WaveMixer]..."));
    FWaveMixer = factory->CreateWaveMixer(FDirectSoundManager.get());
    Log(QStringLiteral("Initializing GlobalMediaManager [DVEX manager]..."));
    FDVexManager = factory->CreateDVexManager();
    if (FDVexManager)
        FDVexManager->SetOnEmergencyStop([this] { DoEmergencyStop(); });
    Log(QStringLiteral("Initializing GlobalMediaManager [Control manager]..."));
    FControlManager = factory->CreateControlManager();
    Log(QStringLiteral("Initializing GlobalMediaManager [DMX manager]..."));
    FDMXManager = factory->CreateDMXManager();
    Log(QStringLiteral("Initializing GlobalMediaManager [Quovanta manager]..."));
    FQuovantaManager = factory->CreateQuovantaManager();
    Log(QStringLiteral("Initializing GlobalMediaManager [LiveClockStream manager]..."));
    FLiveClockStreamManager = std::make_unique<TLiveClockStreamManager>(TLiveClockTimeBase{FClock, FSampleRateForMS});
    Log(QStringLiteral("Initializing GlobalMediaManager [CaptureInput commands  manager]..."));
    FCaptureInputCommandsManager = factory->CreateCaptureInputCommandsManager();

    FIsOnline_SoundSystem.store(true);
    FIsOnline_QuovantaManager.store(true);
    {
        std::lock_guard guard(CS_GetPlayPosition);
        FReadCachedPlayPosition = false;
    }
    IgnoreAspectRatioNextIdleAction.store(0);
    Merker_ScreenSaverActive = Host().ScreenSaverActive();

    FNextGotoPosition_PlaybackPosition_From.store(-1);
    FNextGotoPosition_PlaybackPosition_To.store(-1);
    FDrivesList.clear();
    FDrivesListWithInfos.clear();
    AudioGraphicData_AllowedDrive_SetToDefault();

    Log(QStringLiteral("Initializing GlobalMediaManager [Loading settings]..."));
    LoadSettings();

    if (Call_Finished_Initialization)
        Finished_Initialization();
    if (Options.StartWorkerThread)
        StartWorker();
    Log(QStringLiteral("Initializing GlobalMediaManager OK"));
}

void TGlobalMediaManager::Finished_Initialization() {
    if (FInitialized.load())
        return;
    try {
        Log(QStringLiteral("Finish initializing GlobalMediaManager..."));
        Log(QStringLiteral(
            "Finish initializing GlobalMediaManager... [Signal ready to DirectSoundManager]..."));
        if (FDirectSoundManager)
            FDirectSoundManager->Finished_Initialization();
        Log(QStringLiteral(
            "Finish initializing GlobalMediaManager... [Signal ready to DirectSoundManager]... DONE"));
        Log(QStringLiteral("Finish initializing GlobalMediaManager... [Signal ready to QuovantaManager]..."));
        if (FQuovantaManager)
            FQuovantaManager->Finished_Initialization();
        Log(QStringLiteral(
            "Finish initializing GlobalMediaManager... [Signal ready to QuovantaManager]... DONE"));
        Log(QStringLiteral("Finish initializing GlobalMediaManager... DONE"));
    } catch (const std::exception& e) {
        Log(QStringLiteral("TGlobalMediaManager.Finished_Initialization exception: ") +
            QString::fromUtf8(e.what()));
    }
    FInitialized.store(true);
}

void TGlobalMediaManager::Before_ShutDown() {
    if (FShutDown_Started.exchange(true))
        return;
    DoSetStatus(msStopped, true);
    Log(QStringLiteral("Shutting down... (Prepare Quovanta manager)..."));
    if (FQuovantaManager)
        FQuovantaManager->Before_ShutDown();
    Log(QStringLiteral("Shutting down... (Prepare Quovanta manager DONE)..."));
    SaveSettings();
    {
        std::lock_guard drives(FDrives_CS);
        FDrivesList.clear();
        FDrivesListWithInfos.clear();
    }
}

TGlobalMediaManager::~TGlobalMediaManager() {
    {
        std::unique_lock lock(GlobalMediaManagerStatusLock);
        if (GlobalMediaManagerStatusSource == this)
            GlobalMediaManagerStatusSource = nullptr;
    }
    // The worker only paces, but its passes read the play position, the
    // schedule and the managers: it ends (joined) before anything goes, and
    // passes still queued to the main thread do nothing any more.
    StopWorker();
    FQueuedCallsValid->store(false);
    // The mixing and sound output threads ask the scene manager for its
    // object devices' meters and streams through their hooks: they end
    // before the first manager goes.
    if (FWaveMixer)
        FWaveMixer->EndThreads();
    auto part = [](const char* Name) {
        Log(QStringLiteral("Shutting down... (Closing global media manager - %1)...")
                .arg(QLatin1String(Name)));
    };
    Log(QStringLiteral("Shutting down... (Closing global media manager)..."));
    AssignMehrSpurControl(nullptr);
    CollectedAddressesInfosForAllTrackTypes_Reset();

    part("CaptureInput commands manager");
    FCaptureInputCommandsManager.reset();
    part("DMX manager");
    FDMXManager.reset();
    part("Quovanta manager");
    FQuovantaManager.reset();
    part("Control manager");
    FControlManager.reset();
    part("DVEX manager");
    FDVexManager.reset();
    part("Audio mixer");
    FWaveMixer.reset();
    part("Sound manager");
    FDirectSoundManager.reset();
    part("releasing streamingMEDIA objects");
    Host().FreeReleasedStreamingMediaObjects(true);
    part("LiveClockStream manager");
    FLiveClockStreamManager.reset();

    part("cleaning up");
    TGlobalMediaManager* self = this;
    GlobalMediaManagerInstance.compare_exchange_strong(self, nullptr);
    ProjectSettings.reset();

    part("inherited");
    Log(QStringLiteral("Shutting down... (Closing global media manager)... DONE"));
}

// ---------------------------------------------------------------------------
// The played timeline

void TGlobalMediaManager::AssignMehrSpurControl(TMediaMehrSpurControl* Wert) {
    TMediaMehrSpurControl* const old = FMehrSpurControl.load();
    if (Wert == old)
        return;
    const TMediaStatus oldStatus = FStatus.load();
    DoSetStatus(msStopped, false);
    TBusyScope busy;
    if (old && Wert && FQuovantaManager)
        old->RememberSelectedObjectDevice(FQuovantaManager->SelectedObjectDevice());
    FMehrSpurControl.store(Wert);
    TMediaProjekt* projekt = Wert ? Wert->Projekt() : nullptr;
    if (Wert && projekt) {
        FMehrSpurProjekt.store(projekt);
        Wert->ReapplySpurBearbeitungsModus();
        FCommandListManager.store(projekt->CommandListManager());
        // The group action shows this project's selection from the next
        // idle pass on.
        if (TCommandListmanager* commands = projekt->CommandListManager())
            commands->NeedsUpdate_HinweisText.store(true);
        SetPlayPosition(Wert->Locator());
    } else {
        FMehrSpurProjekt.store(nullptr);
        FCommandListManager.store(nullptr);
    }
    // Every audio stream goes, once the lists are the new project's: a
    // stream-update pass of the lists before is waited for, and one that
    // comes later serves the new lists only, so no clip of the project
    // before (now in a background tab) sounds on.
    if (!ApplicationTerminating.load() && FWaveMixer)
        FWaveMixer->UnloadAllStreams();
    if (FMehrSpurProjekt.load() && !Host().MainWindowClosing() && !ApplicationTerminating.load()) {
        if (FWaveMixer)
            FWaveMixer->ForceStreamsUpdate();
        if (oldStatus != msStopped)
            DoSetStatus(oldStatus, false);
    }
}

void TGlobalMediaManager::NilCommandListManager() {
    FCommandListManager.store(nullptr);
}

TProjektSettingsClass* TGlobalMediaManager::GetProjectSettingsOfActiveProject() const {
    if (TMediaMehrSpurControl* control = FMehrSpurControl.load())
        if (TProjektSettingsClass* own = control->ProjektSettings())
            return own;
    return ProjectSettings.get();
}

TProjectSettings TGlobalMediaManager::ProjectSettingsCopy() const {
    std::lock_guard guard(CS_GetPlayPosition);
    return ProjectSettings->ProjectSettings;
}

void TGlobalMediaManager::SetProjectSettings(const TProjectSettings& Value) {
    std::lock_guard guard(CS_GetPlayPosition);
    ProjectSettings->ProjectSettings = Value;
}

TEditParametersMode TGlobalMediaManager::GetEditParametersMode() const {
    return ProjectValue(&TProjectSettings::EditParametersMode);
}

void TGlobalMediaManager::SetEditParametersMode(TEditParametersMode Value) {
    if (StoreProjectValue(&TProjectSettings::EditParametersMode, Value))
        Host().SetEditParametersModeCursor(Value);
}

void TGlobalMediaManager::SwitchToNext_EditParametersMode(int32_t NumParameters) {
    if (NumParameters < 0)
        return;
    const int32_t next = (static_cast<int32_t>(GetEditParametersMode()) + 1) % (NumParameters + 1);
    if (next >= 0 && next <= epm4_W_Alpha)
        SetEditParametersMode(static_cast<TEditParametersMode>(next));
}

bool TGlobalMediaManager::GetIsLoading() const {
    TMediaProjekt* projekt = FMehrSpurProjekt.load();
    return GetIsProjectLoading() || FIsMacroLoading.load() || (projekt && projekt->IsLoadingCommands());
}

bool TGlobalMediaManager::GetIsBusyLoadingOrSaving() const {
    return GetIsLoading() || FIsProjectSaving.load();
}

QString TGlobalMediaManager::InfoStr_CPUUsage() const {
    return Host().InfoStr_CPUUsage();
}
QString TGlobalMediaManager::InfoStr_HDUsage() const {
    return Host().InfoStr_HDUsage();
}
double TGlobalMediaManager::GetCPU_Total_Current() const {
    return Host().CPU_Total_Current();
}

void TGlobalMediaManager::Reset_Actuals(bool OnlyCommandrelated) {
    if (TGlobalDevice_Manager* devices = GlobalDevice_Manager())
        devices->Reset_Actuals(OnlyCommandrelated);
}

void TGlobalMediaManager::Reset_NeedsDisplayStatusAndSettingsForAllDevices() {
    if (TGlobalDevice_Manager* devices = GlobalDevice_Manager())
        devices->Reset_NeedsDisplayStates();
}

// ---------------------------------------------------------------------------
// Unit gate

void Initialize_GlobalMedia_Manager() {
    if (!StartupManager_Enter(QStringLiteral("GlobalMedia_Manager")))
        return;
    CreateRegisteredSpurControlClasses();
}

void Finalize_GlobalMedia_Manager() {
    FreeRegisteredSpurControlClasses();
    StartupManager_Leave(QStringLiteral("GlobalMedia_Manager"));
}

} // namespace marlith
