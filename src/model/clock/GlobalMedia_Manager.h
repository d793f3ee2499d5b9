#pragma once

// The global media manager: the show's clock. It converts between play
// positions (100-ns units), seconds, milliseconds, samples and time texts;
// runs the transport (stopped, paused, playing), the play position that
// follows the sound card or the PC clock, and the playback rate with its
// limits and fades; owns the device managers of the show; runs the worker
// thread that paces the program's idle passes on the main thread; suspends
// and resumes device updates; and keeps the program-wide playback settings.

#include "core/Global_StartupManager.h"
#include "model/clock/GlobalMedia_Manager_Interfaces.h"
#include "model/project/ProjektSettings.h"

#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QObject;

namespace marlith {

class TSectionItemDatei;
class TSyncThreadAccessManager;
class TLiveClockStream;
class TLiveClockStreamManager;
class TZRLClock;
class TZRLEvent;
class TSpurControlClassInfo;
using TSpurControlClass = const TSpurControlClassInfo*;

// The log source of every line of the manager.
inline constexpr const char* MediaManagerLogSource = "KTR Global Media manager";

// The program-wide playback settings, stored in section
// "GlobalMediamanager_Settings" of the global settings file.
struct TGlobalMediaManagerSettings {
    int32_t MaxUndo = 2000;
    int32_t MaxVersions = 2;
    uint8_t Transparency_Dialogs = 255;
    uint8_t Transparency_HintWindow = 255;
    int32_t AFD_Volume = 257; // -12 dB
    int32_t AFD_FDStart = -1000;
    int32_t AFD_FDEnd = 0;
    int32_t AFD_FUStart = 0;
    int32_t AFD_FUEnd = 1000;
    int32_t ACC_ImageFadeTime = 2000;
    int32_t ACC_ImageShowTime = 2000;
    bool ACC_FitCommandLengthToVideo = true;
    int64_t ACC_FitCommandLengthToVideo_MaxLength = 36'000'000; // 10 hours
};
inline constexpr const char* GlobalMediaManagerSettingsSection = "GlobalMediamanager_Settings";

// A check list (lines with check marks) as the drive settings page shows it.
class TMediaCheckList {
public:
    virtual ~TMediaCheckList() = default;
    virtual void SetLines(const QStringList& Lines) = 0;
    virtual int Count() const = 0;
    virtual bool Checked(int Index) const = 0;
    virtual void SetChecked(int Index, bool Value) = 0;
};

// The drive types of the waveform-cache drive settings.
enum TMediaDriveType : uint8_t {
    dtUnknown = 0,
    dtNoRootDir = 1,
    dtRemovable = 2,
    dtFixed = 3,
    dtRemote = 4,
    dtCDROM = 5,
    dtRAMDisk = 6
};
// A drive of the drive list: its letter root ("C:\"), its description and
// type, and the mount point the letter stands for ("" when none).
struct TMediaDriveInfo {
    QString Root;
    QString Description;
    TMediaDriveType Type = dtUnknown;
    QString MountPoint;
};
// Lists the drives of the machine: entries whose Root is a mount point ("/",
// "/media/stick") get the free letters from C: on in the order of their mount
// points; entries with a letter root keep their letter. The default source
// lists the mounted volumes (QStorageInfo).
using TMediaDriveSource = std::function<std::vector<TMediaDriveInfo>()>;
std::vector<TMediaDriveInfo> MediaMountedDrives();

// The address statistics of one track-control class.
struct TCollectedAddressesInfos {
    int32_t NumCmds = 0;
    int32_t AddressMin = 10000;
    int32_t AddressMax = 0;
    std::vector<int32_t> Addresses;
    void Reset();
    void Add(int32_t Address);
};

// The registry of track-control classes: seven fixed places in this order.
// The timeline binds each class when it starts (RegisterSpurControlClass);
// the statistics of a class are kept here beside it.
inline constexpr std::array<const char*, 7> RegisteredSpurControlClassNames{
    "TCustomSpurControl", "TControlSpurControl",        "TWaveSpurControl",          "TDVEXSpurControl",
    "TDMXSpurControl",    "TQuovantaGlobalSpurControl", "TQuovantaObjectSpurControl"};
// Whether the class holds commands at the address of the manager's lists.
using TSpurContainsCommandsProc =
    std::function<bool(TSpurControlClass Class, TCommandListmanager& Manager, int32_t Address)>;
struct TRegisteredSpurControlClass {
    TSpurControlClass Class = nullptr;
    TSpurContainsCommandsProc ContainsCommands;
    TCollectedAddressesInfos Infos;
};
// False (logged) when the class name has no place in the registry or the
// registry does not exist.
bool RegisterSpurControlClass(TSpurControlClass Class, TSpurContainsCommandsProc ContainsCommands = {});
// The bound class at Index (0..6), nullptr when unbound or outside.
TSpurControlClass GetCustomSpurControlClass(int Index);
// The statistics of a bound class, nullptr when it is not bound.
TCollectedAddressesInfos* CollectedAddressesInfosPTR(TSpurControlClass Class);

// Time source of the manager in ms (the program clock unless a test
// injects another).
using TMediaClockProc = int64_t (*)();

struct TGlobalMediaManagerOptions {
    // The owned managers; nullptr: the installed factory (MediaManagerFactory).
    TMediaManagerFactory* Factory = nullptr;
    // nullptr: ProgramClockMS.
    TMediaClockProc Clock = nullptr;
    // The same clock in 100-ns units, which the play position follows
    // between two updates, so that it moves in steps finer than a
    // millisecond. nullptr: ProgramClockFine when Clock is nullptr, else
    // Clock's milliseconds.
    TMediaClockProc FineClock = nullptr;
    // Tests that drive the worker's passes themselves leave it off.
    bool StartWorkerThread = true;
    // The clock of the schedule waits (nullptr: the program clock with real
    // waits).
    TZRLClock* WaitClock = nullptr;
};

// One waiting request of a thread that waits for the play position.
class TTimeSheduleEvent {
public:
    TTimeSheduleEvent(int64_t WakeUpTime, TZRLEvent* aEventHandle, std::function<void()> aEventProc);

    // The key of the event list: the handle's identity as decimal text.
    QString TheID;
    // Signalled when the time is reached; nullptr: none.
    TZRLEvent* TheEvent;
    // The play position to wake at (under the list's lock).
    int64_t TheTime;
    // Called when the time is reached; may be empty.
    std::function<void()> TheEventProc;
    // The order in which the waits were asked for: requests due in the same
    // pass fire by time, then in this order.
    uint64_t TheOrder = 0;
    // The event fired and left the list.
    std::atomic<bool> EventRemovedFromList{false};
};
using PTimeSheduleEvent = std::shared_ptr<TTimeSheduleEvent>;

// The timecode state that timecode chasing keeps (a copy).
struct TMediaTimeCodeState {
    int64_t NextChangeStatusTime = 0;
    int64_t LastEventTime = 0;
    int64_t ThisEventTime = 0;
    double PlaybackRate = 1.0;
    int32_t EventNr = 0;
    int32_t EventInterval = 0;
    int32_t EventAccuracy = 0;
    int32_t PlaypositionDiffMS = 0;
    int64_t PlaypositionOld = 0;
    int64_t Playposition = 0;
    QString EventAccuracyInfoStr;
    QString EventAccuracyValueStr;
};

class TGlobalMediaManager {
public:
    explicit TGlobalMediaManager(bool Call_Finished_Initialization,
                                 const TGlobalMediaManagerOptions& Options = {});
    ~TGlobalMediaManager();
    TGlobalMediaManager(const TGlobalMediaManager&) = delete;
    TGlobalMediaManager& operator=(const TGlobalMediaManager&) = delete;

    // ===== positions, conversions and time texts =====
    int32_t SampleRate() const { return FSampleRateForSecond; }
    int32_t SampleRateForMS() const { return FSampleRateForMS; }
    int64_t SToPosition(int64_t S) const { return S * FSampleRateForSecond; }
    int64_t PositionToS(int64_t P) const { return P / FSampleRateForSecond; }
    int64_t SToPositionFloat(double S) const;
    double PositionToSFloat(int64_t P) const { return static_cast<double>(P) / FSampleRateForSecond; }
    int64_t MSToPosition(int64_t MS) const { return MS * FSampleRateForMS; }
    double MSToPosition(double MS) const { return MS * FSampleRateForMS; }
    // Truncating toward zero, or with Round to the nearest (halves to even).
    int64_t PositionToMS(int64_t P, bool Round = false) const;
    // (P x rate) div 10,000,000 and (sample x 10,000,000) div rate; a rate
    // of 0 or less gives 0.
    static int64_t PositionToSample(int64_t P, int32_t aSampleRate);
    static int64_t SampleToPosition(int64_t Sample, int32_t aSampleRate);
    // At the wave mixer's sample rate (44100 without mixer).
    int64_t PositionToWaveMixerSample(int64_t P) const;
    double WaveMixerSampleToPosition(int64_t Sample) const;
    QString WaveMixerSampleToTimeStr(int32_t Sample) const;
    // The nearest point of the grid of the manager's own settings; the
    // position itself while the grid length is not positive.
    int64_t GridPosition(int64_t APos) const;
    QString PositionToTimeStr(int64_t P, bool Shorten = false) const;
    QString PositionToTimeStr(double P) const;
    QString PositionToTimeStrInFormat(int64_t P, uint8_t ZeitFormat) const;
    QString MSToTimeStr(int64_t MS, bool Shorten = false) const;
    int64_t TimeStrToMS(const QString& TimeStr) const;
    int64_t TimeStrToPosition(const QString& TimeStr, bool AllowDoublepointForThousands = false) const;
    double TimeStrToPositionD(const QString& TimeStr) const;
    int64_t GetPlayPositionMS();

    // ===== status, transport and playback rate =====
    TMediaStatus Status() const { return FStatus.load(); }
    // A stop request also cancels a pending delayed status change and a
    // pending wait-for-ready start.
    void SetStatus(TMediaStatus Value);
    int64_t GetPlayPosition();
    void SetPlayPosition(int64_t P);
    void UpdatePlayPosition(bool ForcedUpdate);
    bool ReadCachedPlayPosition();
    void SetReadCachedPlayPosition(bool Value);
    int32_t GetVolume() const;
    void SetVolume(int32_t Value);

    double GetPlaybackRate();
    void SetPlaybackRate(double Value);
    bool PlaybackRate_FadeStart(double aPlaybackRate_FadeDest, int32_t aPlaybackRate_FadeDurationMS,
                                int32_t OffsetMS);
    bool PlaybackRate_FadeRESET();
    bool PlaybackRate_FadeInProgress() const { return FPlaybackRate_FadeInProgress.load(); }
    double PlaybackRate_FadeDest() const;
    double PlaybackRate_FadeBegin() const;
    int32_t PlaybackRate_FadeDurationMS() const;

    TSyncMode SyncMode() const;
    void SetSyncMode(TSyncMode Value);
    double GetPlaybackrate_Min() const;
    void SetPlaybackrate_Min(double Value);
    double GetPlaybackrate_Max() const;
    void SetPlaybackrate_Max(double Value);
    double Playbackrate_Backwards_Default() const;
    void SetPlaybackrate_Backwards_Default(double Value);
    double Playbackrate_Vorwards_Slowmotion_Default() const;
    void SetPlaybackrate_Vorwards_Slowmotion_Default(double Value);
    int32_t SyncMode_NETClient() const { return FSyncMode_NETClient.load(); }
    void SetSyncMode_NETClient(int32_t Value) { FSyncMode_NETClient.store(Value); }
    static QString SyncMode_NETClientToStr(int32_t Value);
    bool GetSyncToPCClockNoAudio_NETClient() const { return FSyncToPCClockNoAudio_NET.load(); }
    void SetSyncToPCClockNoAudio_NETClient(bool Value);
    bool SyncToPCClockNoAudio_SELF() const { return FSyncToPCClockNoAudio_SELF.load(); }
    void SetSyncToPCClockNoAudio_SELF(bool Value);
    bool GetSyncToPCClockNoAudio() const {
        return FSyncToPCClockNoAudio_NET.load() || FSyncToPCClockNoAudio_SELF.load();
    }
    bool IsOnline_SoundSystem() const { return FIsOnline_SoundSystem.load(); }
    void SetIsOnline_SoundSystem(bool Value);
    bool IsOnline_QuovantaManager() const { return FIsOnline_QuovantaManager.load(); }
    void SetIsOnline_QuovantaManager(bool Value) { FIsOnline_QuovantaManager.store(Value); }

    void NextStartPlaybackTime_Reset();
    int64_t NextStartPlaybackTime_TimeUntil() const;
    QString NextStartPlaybackTime_TimeUntilInfoStr() const;
    int64_t NextStartPlaybackTime() const { return FNextStartPlaybackTime.load(); }
    void SetNextStartPlaybackTime(int64_t Value) { FNextStartPlaybackTime.store(Value); }
    TMediaStatus NextStartPlaybackTime_Mode() const { return FNextStartPlaybackTime_Mode.load(); }
    void SetNextStartPlaybackTime_Mode(TMediaStatus Value) { FNextStartPlaybackTime_Mode.store(Value); }
    bool OnContinue_WaitForReady() const { return FOnContinue_WaitForReady.load(); }
    void SetOnContinue_WaitForReady(bool Value) { FOnContinue_WaitForReady.store(Value); }
    bool OnContinue_WaitForReady_TryStart() const { return FOnContinue_WaitForReady_TryStart.load(); }
    bool OnContinue_SyncToVideoEnd() const { return FOnContinue_SyncToVideoEnd.load(); }
    void SetOnContinue_SyncToVideoEnd(bool Value) { FOnContinue_SyncToVideoEnd.store(Value); }
    int32_t OnContinue_SyncToVideoEnd_OfPlayerAtAddress() const {
        return FOnContinue_SyncToVideoEnd_OfPlayerAtAddress.load();
    }
    void SetOnContinue_SyncToVideoEnd_OfPlayerAtAddress(int32_t Value) {
        FOnContinue_SyncToVideoEnd_OfPlayerAtAddress.store(Value);
    }
    int32_t UpdatePlayback_FreqeqncyMS() const { return FUpdatePlayback_FreqeqncyMS.load(); }
    void SetUpdatePlayback_FreqeqncyMS(int32_t Value);

    // The playback lock: the process-wide thread access manager with the
    // lock's own thread-index cell. False after the time-out.
    static bool EnterCriticalSection_Playback(bool ExclusiveAccess, uint32_t TimeOut);
    static void LeaveCriticalSection_Playback(bool ExclusiveAccess);
    // Exclusive playback lock for work that must never go on without it
    // (freeing a project, suspending device updates): waits however long it
    // takes and logs "<Who>: still waiting for the playback lock" after every
    // 10 s. False only when there is no lock at all.
    static bool EnterCriticalSection_Playback_Waiting(const QString& Who);

    void Check_SoundWaveOutDriverBlockedByDirectSoundOutput_andStopIfSo(int32_t aDevID);
    void DoEmergencyStop();

    // Called with the manager after every status change.
    std::function<void(TGlobalMediaManager* Sender)> OnStatusChanged;
    // Set at the end of every SetStatus; other parts set and read it.
    std::atomic<bool> UseStartSyncOffsetTime{true};

    // ===== worker thread, idle action and device updates =====
    void Finished_Initialization();
    bool HasFinished_Initialization() const { return FInitialized.load(); }
    void Before_ShutDown();
    // The media part of the main window's idle pass (main thread).
    void IdleAction(QObject* Sender, int64_t IdleTime);
    // Called by the main window at the end of each idle pass.
    void IdleActionDone();
    // What the worker queues to the main thread.
    void QueuedIdleAction();
    // One pass of the worker loop; true when it queued an idle pass. The
    // worker thread calls it after each wait; tests without the thread call
    // it themselves.
    bool Execute_WorkerPass();
    // How long the worker may wait before its next pass (ms): 1 while the
    // show plays or a thread waits for the play position, else until the
    // next idle pass or a waiting thread's time is due. With nothing due the
    // worker sleeps until woken (a pass done, a status change, a new waiter),
    // at most WorkerRestWaitMS.
    int64_t WorkerWaitMS() const;
    static constexpr int64_t WorkerRestWaitMS = 250;
    bool ThreadRunning() const { return FThreadRunning.load(); }
    bool WorkerThreadActive() const { return FWorkerActive.load(); }
    int32_t QueueIdleAction_FreqeqncyMS() const { return FQueueIdleAction_FreqeqncyMS.load(); }
    void SetQueueIdleAction_FreqeqncyMS(int32_t Value);
    // The least time between idle passes while the show does not play (the
    // program at rest): its displays change only on events, and a pass each
    // millisecond would keep a core busy. 0 (the default): the interval
    // above in every state. Clamped to 0..1000.
    int32_t QueueIdleAction_AtRestMS() const { return FQueueIdleAction_AtRestMS.load(); }
    void SetQueueIdleAction_AtRestMS(int32_t Value);

    bool GetUpdateDevices() const { return FUpdateDevices.load() == 0; }
    void SetUpdateDevices(bool Value);

    void AssignMehrSpurControl(TMediaMehrSpurControl* Wert);
    void NilCommandListManager();
    TMediaMehrSpurControl* MehrSpurControl() const { return FMehrSpurControl.load(); }
    TMediaProjekt* MehrSpurProjekt() const { return FMehrSpurProjekt.load(); }
    TCommandListmanager* CommandListManager() const { return FCommandListManager.load(); }
    TProjektSettingsClass* GetProjectSettingsOfActiveProject() const;
    // The manager's own settings object (the values in force). Its project
    // values are read and written through ProjectSettingsCopy and
    // SetProjectSettings.
    TProjektSettingsClass* OwnProjectSettings() const { return ProjectSettings.get(); }
    // The manager's own settings (the values in force); read and written
    // under the position lock so that the clock's readers see whole values.
    TProjectSettings ProjectSettingsCopy() const;
    void SetProjectSettings(const TProjectSettings& Value);

    TEditParametersMode GetEditParametersMode() const;
    void SetEditParametersMode(TEditParametersMode Value);
    void SwitchToNext_EditParametersMode(int32_t NumParameters);

    bool GetIsProjectLoading() const { return FIsProjectLoading.load() > 0; }
    void SetIsProjectLoading(bool Value) { FIsProjectLoading.fetch_add(Value ? 1 : -1); }
    bool GetIsProjectRenaming() const { return FIsProjectRenaming.load() > 0; }
    void SetIsProjectRenaming(bool Value) { FIsProjectRenaming.fetch_add(Value ? 1 : -1); }
    bool IsMacroLoading() const { return FIsMacroLoading.load(); }
    void SetIsMacroLoading(bool Value) { FIsMacroLoading.store(Value); }
    bool IsProjectSaving() const { return FIsProjectSaving.load(); }
    void SetIsProjectSaving(bool Value) { FIsProjectSaving.store(Value); }
    bool IsSaving() const { return FIsProjectSaving.load(); }
    bool IsModifiedWhileLoading() const { return FIsModifiedWhileLoading.load(); }
    // Clearing it forgets the files noted as found elsewhere as well.
    void SetIsModifiedWhileLoading(bool Value) {
        FIsModifiedWhileLoading.store(Value);
        if (!Value) {
            std::lock_guard guard(FFoundElsewhereLock);
            FFoundElsewhere.clear();
        }
    }
    // A file the project being opened names was found under another name
    // (any thread): the open tells the operator, the project now uses it.
    void NoteFileFoundElsewhereWhileLoading(const QString& Requested, const QString& Found) {
        std::lock_guard guard(FFoundElsewhereLock);
        const QString entry = Requested + QStringLiteral(" -> ") + Found;
        if (!FFoundElsewhere.contains(entry))
            FFoundElsewhere << entry;
    }
    // The files noted since the modified mark was cleared ("requested ->
    // found"), in the order they were found.
    QStringList FilesFoundElsewhereWhileLoading() const {
        std::lock_guard guard(FFoundElsewhereLock);
        return FFoundElsewhere;
    }
    bool GetIsLoading() const;
    bool GetIsBusyLoadingOrSaving() const;
    bool PresentationMode() const { return FPresentationMode.load(); }
    void SetPresentationMode(bool Value) { FPresentationMode.store(Value); }
    bool GetOutputDevicesEnabled() const { return false; }
    void SetOutputDevicesEnabled(bool /*Value*/) {}
    QString InfoStr_CPUUsage() const;
    QString InfoStr_HDUsage() const;
    double GetCPU_Total_Current() const;

    void FileWasUpdated(const QString& FileName);
    void Reset_Actuals(bool OnlyCommandrelated);
    void Reset_NeedsDisplayStatusAndSettingsForAllDevices();

    TMediaWaveMixer* WaveMixer() const { return FWaveMixer.get(); }
    TMediaDirectSoundManager* DirectSoundManager() const { return FDirectSoundManager.get(); }
    TMediaDVexManager* DVexManager() const { return FDVexManager.get(); }
    TMediaOwnedManager* ControlManager() const { return FControlManager.get(); }
    TMediaOwnedManager* DMXManager() const { return FDMXManager.get(); }
    TMediaQuovantaManager* QuovantaManager() const { return FQuovantaManager.get(); }
    TLiveClockStreamManager* LiveClockStreamManager() const { return FLiveClockStreamManager.get(); }
    // Stream 0 of the live clocks.
    TLiveClockStream* LiveClockStream_Master() const;
    TMediaOwnedManager* CaptureInputCommandsManager() const { return FCaptureInputCommandsManager.get(); }

    // Fields other parts set and read.
    std::atomic<bool> NoErrorMessageBoxes{false};
    std::atomic<int32_t> IgnoreAspectRatioNextIdleAction{0};
    bool Merker_ScreenSaverActive = false;
    uint32_t GlobalTimerRes = 1;

    // Timecode state read by the idle pass (filled by timecode chasing).
    std::atomic<bool> FTimeCodeReadingActive{false};
    // Program-clock time (low 32 bits) after which missing timecode pauses.
    std::atomic<int32_t> FTimeCodeTolerancyTime{0};
    // When above 0, the program-clock time at which the rate returns to 1.0.
    std::atomic<int64_t> FTimeCodeResynctoNormalSpeedTimeOut{0};
    // The deferred jump of a loop video's end: -1 none.
    std::atomic<int64_t> FNextGotoPosition_PlaybackPosition_From{-1};
    std::atomic<int64_t> FNextGotoPosition_PlaybackPosition_To{-1};

    // ===== schedule events, the deferred jump and timecode =====
    // Waits until the play position reaches WakeUpTime: a new request is
    // listed (and given back in GivenEvent) or the given one re-timed, then
    // its handle is waited for at most WaitingTime ms. A reached time
    // signals the handle, drops the request and sleeps MinSleepTime ms. A
    // second request with a handle that is listed already is refused
    // (false, logged).
    bool WaitFor_PlayPositionForSheduleEvent(int64_t WakeUpTime, int32_t WaitingTime, int32_t MinSleepTime,
                                             TZRLEvent* aEventHandle, std::function<void()> aEventProc,
                                             PTimeSheduleEvent& GivenEvent, bool ClearEventIfWaitedSuccessfully);
    // Fires every listed request whose time aPlayPosition (plus a look-ahead
    // set by a firing procedure) has reached. Procedures run after the list
    // is left.
    void CheckPlayPositionForSheduleEvents(int64_t aPlayPosition);
    void RemoveAndFreePlayPositionSheduleEvent(PTimeSheduleEvent& GivenEvent);
    // From a firing procedure: fire the requests up to OffsetTime ahead in
    // the same pass.
    void StartDynamicOffsetForActualPlayPositionSheduleEvent(int32_t OffsetTime);
    int32_t PlaypositionSheduleEventCount() const;
    // The one waiter for a program-clock time.
    bool WaitFor_SystemTimeForSheduleEvent(int64_t WakeUpTime, int32_t WaitingTime, TZRLEvent* aEventHandle);
    // The worker's pass: signals the waiter whose time has come.
    void CheckSystemTimeForSheduleEvents();

    bool OnGotoFrom_SyncToVideoEnd() const { return FOnGotoFrom_SyncToVideoEnd.load(); }
    void SetOnGotoFrom_SyncToVideoEnd(bool Value) { FOnGotoFrom_SyncToVideoEnd.store(Value); }
    int32_t OnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress() const {
        return FOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress.load();
    }
    void SetOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress(int32_t Value) {
        FOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress.store(Value);
    }
    // True when the jump to Dest waits for a loop video's end (the caller
    // does not jump now).
    bool CheckCalcAndReset_OnGotoFrom_SyncToVideoEnd(int64_t Dest_PlaybackPosition);
    // The main window, while playing: makes the deferred jump when the
    // locator passed its position.
    bool CheckExec_OnGotoFrom_SyncToVideoEnd(int64_t OldLocator, int64_t NewLocator);

    // Timecode from a LAN adapter device (its thread); false when the event
    // was ignored.
    bool ProcessTimeCode(int64_t TimeCodeTime, TMediaTimeCodeDevice& Device, bool SetPositionOnly);
    bool ProcessFreeTimeCode(int64_t TimeCodeTime, TMediaTimeCodeDevice& Device, bool SetPositionOnly);
    TMediaTimeCodeState TimeCodeState() const;
    bool TimeCodeProcessTimeCodeRekursion() const { return FTimeCodeProcessTimeCodeRekursion.load(); }

    // ===== settings =====
    TGlobalMediaManagerSettings GlobalSettings;
    void LoadSettings();
    void SaveSettings();
    // Whether this machine can run the program: an OpenGL 4.5 context can
    // be made (the sound devices are reported in the log). An unusable
    // system with HaltIfUnusable shows the message and ends the program.
    static bool CheckSystemSettings(bool HaltIfUnusable);

    void DrivesList_Update();
    bool DriveType_Not_CD(const QString& DriveStr) const;
    bool AudioGraphicData_AllowedDrive(const QString& DriveStr) const;
    bool AudioGraphicData_AllowedDriveSet(const QString& DriveStr, bool Allowed);
    bool AudioGraphicData_AllowedDriveSet(int32_t DriveIndex, bool Allowed);
    void AudioGraphicData_AllowedDrive_SetToDefault();
    // The flags of all drive indices at once (kept and put back by the
    // global settings dialog's "Cancel").
    std::array<bool, 24> AudioGraphicData_AllowedDrives() const;
    void SetAudioGraphicData_AllowedDrives(const std::array<bool, 24>& Allowed);
    void AudioGraphicData_DrivesListToCheckListBox(TMediaCheckList* DestList) const;
    void AudioGraphicData_CheckListBoxToDrivesList(const TMediaCheckList* SourceList);
    const std::vector<TMediaDriveInfo>& DrivesList() const { return FDrivesList; }
    // The drive source (default: none on Linux); for tests and other systems.
    void SetDriveSource(TMediaDriveSource Source) { FDriveSource = std::move(Source); }

    double GetGrid_Length() const;
    void SetGrid_Length(double Value);
    int32_t GetGrid_Offset() const;
    void SetGrid_Offset(int32_t Value);
    double GetXFine_Length() const;
    void SetXFine_Length(double Value);
    double GetYFine_Multiplikator() const;
    void SetYFine_Multiplikator(double Value);

    void CollectedAddressesInfosForAllTrackTypes_Reset();
    void CollectedAddressesInfosForTrackType_Add(TSpurControlClass aSpurControlClass, int32_t aAddress);
    void CollectedAddressesInfosForTrackType_CollectUsedFor(TSpurControlClass aSpurControlClass);
    // The selected commands of Commands (nullptr: of the assigned project).
    void CollectedAddressesInfosForAllTrackTypes_Selectedommands_Write(TSectionItemDatei& ProjektDatei,
                                                                       const QString& Section,
                                                                       TCommandListmanager* Commands = nullptr);
    void CollectedAddressesInfosForAllTrackTypes_Read(TSectionItemDatei& ProjektDatei,
                                                      const QString& Section);
    bool CollectedAddressesInfosForAllTrackTypes_AreCompatible(QString* PInfoStr);

    // ===== for tests =====
    // The manager's clock (ms).
    int64_t Now() const { return FClock(); }
    // The manager's clock in 100-ns units.
    int64_t FineNow() const { return FFineClock ? FFineClock() : FClock() * 10'000; }
    // A manager object with the command-list manager of a project that the
    // tests build without a timeline.
    void SetCommandListManagerForTesting(TCommandListmanager* Manager) { FCommandListManager.store(Manager); }

private:
    friend struct TGlobalMediaManagerTransport;

    static void Log(const QString& Text);
    // The message of the exception being handled.
    static QString CurrentExceptionText();
    // A value of the manager's own project settings, read and written under
    // the position lock; the store answers whether the value changed.
    template <class T> T ProjectValue(T TProjectSettings::*Field) const {
        std::lock_guard guard(CS_GetPlayPosition);
        return ProjectSettings->ProjectSettings.*Field;
    }
    template <class T> bool StoreProjectValue(T TProjectSettings::*Field, T Value) {
        std::lock_guard guard(CS_GetPlayPosition);
        T& stored = ProjectSettings->ProjectSettings.*Field;
        if (stored == Value)
            return false;
        stored = Value;
        return true;
    }
    // Marks the assigned project as changed.
    void ProjectValueChanged();
    TMediaManagerHost& Host() const { return MediaManagerHost(); }

    void DoSetStatus(TMediaStatus Value, bool CancelsPending);
    // Steps of a status change while a project is assigned.
    void SetStatusChange(TMediaStatus Value);
    bool ApplyStatusChange(TMediaStatus Value);
    void RebaseClock(int64_t Position, int64_t FineNow);
    bool RendererBusy();
    // The delayed status change of a jump or of a loop video's end; true
    // when it fired.
    bool CheckNextStartPlaybackTime(int64_t Now);
    void PlaybackRate_FadeStep(int64_t IdleTime);
    void PriorityClassStep();
    void WorkerLoop();
    void StartWorker();
    void StopWorker();
    // The deferred jump at a loop video's end: jumps and restores the
    // status it had.
    void ExecDeferredJump();
    // Whether a timecode event may be processed now (then it is marked as
    // being processed).
    enum TTimeCodeEntry { tceTaken, tceBusy, tceRecursion };
    TTimeCodeEntry EnterTimeCodeEvent();
    void UpdateAllDevicesAt(int64_t P);
    double DoGetPlaybackRate();

    TMediaClockProc FClock;
    TMediaClockProc FFineClock;

    // positions
    const int32_t FSampleRateForSecond = 10'000'000;
    const int32_t FSampleRateForMS = 10'000;

    // clock and transport (guarded by CS_GetPlayPosition unless atomic)
    std::atomic<TMediaStatus> FStatus{msStopped};
    TMediaStatus mStatus = msStopped;
    int64_t FPlayPosition = 0;
    int64_t TimeGetTimeDynamicBasePlayPosition = 0;
    // The fine clock (100-ns units) at TimeGetTimeDynamicBasePlayPosition.
    int64_t TimeGetTimeOffset = 0;
    double FPlaybackRate = 1.0;
    bool FReadCachedPlayPosition = true;
    int64_t FLastTime_UpdatePlayPosition = 0;
    std::atomic<int32_t> FUpdatePlayback_FreqeqncyMS{5};
    std::atomic<int64_t> FNextStartPlaybackTime{0};
    std::atomic<TMediaStatus> FNextStartPlaybackTime_Mode{msStopped};
    std::atomic<bool> FOnContinue_WaitForReady{false};
    std::atomic<bool> FOnContinue_WaitForReady_TryStart{false};
    std::atomic<bool> FOnContinue_SyncToVideoEnd{false};
    std::atomic<int32_t> FOnContinue_SyncToVideoEnd_OfPlayerAtAddress{0};
    std::atomic<int32_t> FSyncMode_NETClient{0};
    std::atomic<bool> FSyncToPCClockNoAudio_NET{false};
    std::atomic<bool> FSyncToPCClockNoAudio_SELF{false};
    std::atomic<bool> FIsOnline_SoundSystem{true};
    std::atomic<bool> FIsOnline_QuovantaManager{true};
    std::atomic<bool> FPlaybackRate_FadeInProgress{false};
    double FPlaybackRate_FadeBegin = 0.0;
    double FPlaybackRate_FadeDest = 0.0;
    int32_t FPlaybackRate_FadeDurationMS = 0;
    int64_t FPlaybackRate_FadeStartTimeMS = 0;
    int64_t FPlaybackRate_FadeEndTimeMS = 0;
    mutable std::recursive_mutex CS_GetPlayPosition;
    std::recursive_mutex CS_UpdatePlayPosition;
    std::recursive_mutex CS_GlobalMediaManager;
    // The re-entry flags of SetStatus and SetPlayPosition.
    bool FInSetStatus = false;
    bool FInSetPlayPosition = false;

    // worker and idle pass
    std::thread FWorkerThread;
    // Wakes the worker from its wait before the wait's end.
    std::unique_ptr<TZRLEvent> FWorkerWake;
    void WakeWorker();
    std::atomic<bool> FTerminateWorker{false};
    std::atomic<bool> FWorkerActive{false};
    std::shared_ptr<std::atomic<bool>> FQueuedCallsValid;
    int64_t FWorkerLastClock = 0;
    std::atomic<int64_t> FLastTime_QueueIdleAction{0};
    std::atomic<int32_t> FQueueIdleAction_FreqeqncyMS{1};
    std::atomic<int32_t> FQueueIdleAction_AtRestMS{0};
    std::atomic<bool> FNeedsQueueIdleAction{false};
    std::atomic<uint64_t> FIdleActionDoneCount{0};
    std::atomic<bool> FThreadRunning{false};
    std::atomic<bool> FInitialized{false};
    std::atomic<bool> FShutDown_Started{false};
    std::atomic<bool> FPresentationMode{true};
    bool FirstCheckForPriorityClass = true;
    bool AllowChangePriorityClass = false;
    std::atomic<int32_t> FUpdateDevices{0};
    bool FUpdateDevices_GotCS = false;
    std::atomic<int32_t> FIsProjectLoading{0};
    std::atomic<int32_t> FIsProjectRenaming{0};
    std::atomic<bool> FIsMacroLoading{false};
    std::atomic<bool> FIsProjectSaving{false};
    std::atomic<bool> FIsModifiedWhileLoading{false};
    mutable std::mutex FFoundElsewhereLock;
    QStringList FFoundElsewhere;
    bool FDestroyed = false;

    // Assigned on the main thread, read by any thread.
    std::atomic<TMediaMehrSpurControl*> FMehrSpurControl{nullptr};
    std::atomic<TMediaProjekt*> FMehrSpurProjekt{nullptr};
    std::atomic<TCommandListmanager*> FCommandListManager{nullptr};

    std::unique_ptr<TProjektSettingsClass> ProjectSettings;
    std::unique_ptr<TMediaDirectSoundManager> FDirectSoundManager;
    std::unique_ptr<TMediaWaveMixer> FWaveMixer;
    std::unique_ptr<TMediaDVexManager> FDVexManager;
    std::unique_ptr<TMediaOwnedManager> FControlManager;
    std::unique_ptr<TMediaOwnedManager> FDMXManager;
    std::unique_ptr<TMediaQuovantaManager> FQuovantaManager;
    std::unique_ptr<TLiveClockStreamManager> FLiveClockStreamManager;
    std::unique_ptr<TMediaOwnedManager> FCaptureInputCommandsManager;

    // schedule events
    TZRLClock* FWaitClock;
    mutable std::mutex FPlaypositionSheduleEventList_CS;
    std::map<QString, PTimeSheduleEvent> FPlaypositionSheduleEventList;
    uint64_t FPlaypositionSheduleEventOrder = 0;
    bool FWithinCheckPlayPositionForSheduleEvents = false;
    int32_t FPlaypositionSheduleEventDynamicRunAheadOffset = 0;
    bool FPlaypositionSheduleEventRestart = false;
    mutable std::mutex Quovanta_NextFrame_CS;
    TZRLEvent* Quovanta_NextFrameEvent = nullptr;
    int64_t Quovanta_NextFrameTime = 0;
    std::atomic<bool> FOnGotoFrom_SyncToVideoEnd{false};
    std::atomic<int32_t> FOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress{0};
    // timecode (the recursion flag guards the rest)
    std::atomic<bool> FTimeCodeProcessTimeCodeRekursion{false};
    mutable std::mutex FTimeCode_CS;
    TMediaTimeCodeState FTimeCode;

    // settings; the drive lists and flags under FDrives_CS (the waveform
    // builder thread asks for the flags)
    mutable std::recursive_mutex FDrives_CS;
    std::vector<TMediaDriveInfo> FDrivesList;
    std::vector<TMediaDriveInfo> FDrivesListWithInfos;
    std::array<bool, 24> FAudioGraphicData_AutoCreate_DrivesBoolArray{};
    TMediaDriveSource FDriveSource;
};

// The global media manager; nullptr before the start-up creates it and after
// the main window freed it.
TGlobalMediaManager* GlobalMediaManager();
void SetGlobalMediaManager(TGlobalMediaManager* Manager);
// The play status of the global media manager, for any thread: false when
// there is none. A manager being destroyed is no longer read.
bool GlobalMediaManager_ReadStatus(TMediaStatus& Status);
// The position of live-clock stream 0 (100-ns units), for any thread under
// the same guard: false when there is no manager or no stream.
bool GlobalMediaManager_ReadLiveClockMaster(int64_t& Position);

// The playback lock's thread access manager for tests (nullptr: the
// process-wide one).
void SetPlaybackAccessManagerForTesting(TSyncThreadAccessManager* AccessManager);
// The longest single wait for the playback lock (10 s): a bounded request
// gives up after it, EnterCriticalSection_Playback_Waiting logs after each.
uint32_t PlaybackLockPatienceMS();
// For tests: a shorter wait (0 restores 10 s).
void SetPlaybackLockPatienceForTesting(uint32_t MS);

// What the system check looks at; tests replace the probes and the halt.
struct TSystemCheckProbes {
    // Makes an OpenGL 4.5 context; false with a reason when it cannot.
    std::function<bool(QString& ErrorText)> ProbeOpenGL;
    // The sound devices of the machine (names); empty when none is found.
    std::function<QStringList()> ProbeAudioDevices;
    // Ends the program at once.
    std::function<void()> Halt;
};
void SetSystemCheckProbesForTesting(const TSystemCheckProbes* Probes);

// The registry of track-control classes exists between these calls (the
// unit gate makes them; tests call them directly).
void CreateRegisteredSpurControlClasses();
void FreeRegisteredSpurControlClasses();
bool RegisteredSpurControlClassesExist();

// The unit gate: the registry of track-control classes.
void Initialize_GlobalMedia_Manager();
void Finalize_GlobalMedia_Manager();

} // namespace marlith
