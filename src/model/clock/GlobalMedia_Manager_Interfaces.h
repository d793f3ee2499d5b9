#pragma once

// What the global media manager needs of the subsystems that stand above the
// show model: the device managers it owns (sound, wave mixer, D-VEX, control,
// DMX, Quovanta scene manager, live clock streams, capture input), the
// timeline control and project it plays, and the process-wide services of the
// main window, the show network client, the video engine and the system.
// Each subsystem implements its interface when it is built; until then the
// factory creates none of the owned managers and the host answers with safe
// defaults (nothing loading, no network client, no loop video).

#include "core/Global_StartupManager.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QObject;

namespace marlith {

class TCustomCommand;
class TCommandListmanager;
class TProjektSettingsClass;

// The display mode of the parameter editors (which value the mouse edits).
enum TEditParametersMode : uint8_t { epm5_XYZW_RGBA, epm1_X_Red, epm2_Y_Green, epm3_Z_Blue, epm4_W_Alpha };

// ---------------------------------------------------------------------------
// Owned device managers

// The audio mixer: its own clock while the show follows the sound card.
class TMediaWaveMixer {
public:
    virtual ~TMediaWaveMixer() = default;
    // True from its creation; a disabled mixer does not drive the position.
    virtual bool Enabled() const = 0;
    virtual TMediaStatus RequestedStatus() const = 0;
    // A start that failed leaves the actual status stopped.
    virtual TMediaStatus ActualStatus() const = 0;
    virtual void SetStatus(TMediaStatus Value) = 0;
    virtual int64_t GetPlayPosition() = 0;
    // Clamped by the mixer to 0..9223372036854775.
    virtual void SetPlayPosition(int64_t Position) = 0;
    // The current position after re-syncing the players.
    virtual int64_t UpdatePlayposition() = 0;
    virtual double PlaybackRate() const = 0;
    // Applied within the players' limits.
    virtual void SetPlaybackRate(double Rate) = 0;
    virtual int32_t Volume() const = 0;
    // 0..100.
    virtual void SetVolume(int32_t Volume) = 0;
    virtual int32_t SampleRate() const = 0;
    virtual void ForceStreamsUpdate() = 0;
    // Lets go of every audio stream reader (the show's lists changed to
    // another project's); a stream-update pass that runs is waited for.
    virtual void UnloadAllStreams() {}
    virtual void ReleaseSoundDevices() = 0;
    virtual void IdleAction(int64_t /*IdleTime*/) {}
    // The status line of the main window's information box: errors, bytes
    // in the output rings, mixing times and the players' offsets.
    virtual QString GetInformations() = 0;
    // Ends the mixing and sound output threads for good. At shutdown they
    // end before the managers their hooks ask for (the scene manager's
    // meters and streams) are freed; the mixer itself goes later.
    virtual void EndThreads() {}
};

// The sound output manager under the mixer.
class TMediaDirectSoundManager {
public:
    virtual ~TMediaDirectSoundManager() = default;
    virtual void Finished_Initialization() {}
    virtual void IdleAction(QObject* /*Sender*/, int64_t /*IdleTime*/) {}
    virtual void DeInitializeDirectSound() = 0;
    virtual int32_t DirectSoundDevicesCount() const = 0;
    // The output device id the player at Index uses.
    virtual int32_t WavePlayerDevID(int32_t Index) const = 0;
};

// One device of the scene manager at one address, as far as a full
// re-update at a position needs it.
class TMediaQuovantaDevice {
public:
    virtual ~TMediaQuovantaDevice() = default;
    // Clears the per-frame status mark of the device base.
    virtual void ClearFrameStatusMark() = 0;
    virtual void SetNeedsUpdate_Object(bool /*Value*/) {}
    virtual void SetNeedsUpdate_Device(bool Value) = 0;
    virtual void SetNeedsUpdate_SetParameters(bool /*Value*/) {}
    virtual void SetNeedsUpdate_CompleteStatus(bool /*Value*/) {}
    virtual void Update_Device(int64_t Position) = 0;
};

class TMediaQuovantaObjectDevice : public TMediaQuovantaDevice {
public:
    virtual void Reset_Status(bool Forced) = 0;
    virtual void Reset_Actuals() = 0;
    virtual void Update_Object(int64_t Position) = 0;
    virtual void Update_DeviceBasics(int64_t Position) = 0;
    virtual void Update_Image(int64_t Position, bool Forced) = 0;
    // The load-object command in force, nullptr when none.
    virtual TCustomCommand* ActualLoadObjectCommand() const = 0;
};

class TMediaQuovantaModifierDevice : public TMediaQuovantaDevice {
public:
    virtual void Update_ModifierImageFile(int64_t Position, bool Forced) = 0;
    // The modifier-load-image command in force, nullptr when none.
    virtual TCustomCommand* ActualModifierLoadImageCommand() const = 0;
};

// The scene manager and its renderer.
class TMediaQuovantaManager {
public:
    static constexpr int32_t DeviceCount = 300;

    virtual ~TMediaQuovantaManager() = default;
    virtual bool Enabled() const = 0;
    // Once: completes the renderer's initialisation.
    virtual void Finished_Initialization() = 0;
    virtual void Before_ShutDown() = 0;
    virtual void IdleAction(QObject* /*Sender*/, int64_t /*IdleTime*/) {}
    virtual void SetStatus(TMediaStatus Value) = 0;
    virtual void SetPlayPosition(int64_t Position) = 0;
    // The renderer: objects are loading or busy (asked without waiting for
    // the loader).
    virtual bool RendererAnyObjectLoadingOrBusy() = 0;
    // Ends the renderer's wait of slow-speed rendering.
    virtual void BreakSlowSpeedRenderingWait() {}
    // The address of the selected object device, -1 when none.
    virtual int32_t SelectedObjectDevice() const { return -1; }
    // The devices of address 0..DeviceCount-1; nullptr outside or when the
    // kind does not exist.
    virtual TMediaQuovantaObjectDevice* ObjectDevice(int32_t /*Address*/) { return nullptr; }
    virtual TMediaQuovantaModifierDevice* ModifierDevice(int32_t /*Address*/) { return nullptr; }
    virtual TMediaQuovantaDevice* MaskCoordsDevice(int32_t /*Address*/) { return nullptr; }
    virtual TMediaQuovantaDevice* SceneDevice(int32_t /*Address*/) { return nullptr; }
    virtual TMediaQuovantaDevice* LightDevice(int32_t /*Address*/) { return nullptr; }
    virtual TMediaQuovantaDevice* FogDevice(int32_t /*Address*/) { return nullptr; }
    // Freezes the output while a project opens when the global freeze screen
    // is enabled; whether it started.
    virtual bool BeginGlobalFreezeScreenIfEnabled() { return false; }
    // The first move of a locator drag in the timeline: freezes the output
    // when its freeze-on-mouse-move setting is on; whether it started.
    virtual bool BeginGlobalFreezeScreenForLocatorMove() { return false; }
    // The global freeze screen the control markers ask for: whether it is
    // enabled, and a freeze with its mode, time-out, fade and enable mode.
    virtual bool GlobalFreezeScreenEnabled() const { return false; }
    virtual void BeginGlobalFreezeScreen(int32_t /*Mode*/, int32_t /*TimeOutMS*/, int32_t /*FadeDurationMS*/,
                                         int32_t /*EnableMode*/) {}
    // Raises the draw order of the selected object set-parameters commands
    // above the unselected ones (after a macro was inserted).
    virtual void AutoAdjustDrawOrderOfSelectedCommands() {}
};

// The D-VEX device manager: its emergency stop stops the show.
class TMediaDVexManager {
public:
    virtual ~TMediaDVexManager() = default;
    virtual void SetOnEmergencyStop(std::function<void()> Handler) = 0;
    // The number of D-VEX devices of the program.
    virtual int32_t DeviceCount() const { return 0; }
    // The virtual address (0..31) of device DevNr; 0 outside the devices.
    virtual int32_t GetvDVEXAddressForDevNr(int32_t /*DevNr*/) const { return 0; }
    // Taken only for a valid DevNr and Value 0..31; whether it was taken.
    virtual bool SetvDVEXAddressForDevNr(int32_t /*DevNr*/, int32_t /*Value*/) { return false; }
    // The media manager's idle pass and play position jumps.
    virtual void IdleAction(QObject* /*Sender*/, int64_t /*IdleTime*/) {}
    virtual void SetPlayPosition(int64_t /*Position*/) {}
};

// Owned managers of which the media manager needs little more than their
// life: control, DMX, live clock streams, capture input commands. The DMX
// manager takes the idle pass and the play position jumps; the others keep
// the defaults, which do nothing.
class TMediaOwnedManager {
public:
    virtual ~TMediaOwnedManager() = default;
    virtual void IdleAction(QObject* /*Sender*/, int64_t /*IdleTime*/) {}
    virtual void SetPlayPosition(int64_t /*Position*/) {}
};

// Creates the owned managers, in the media manager's creation order. A
// manager that is not available answers nullptr; the media manager works
// without it (without a wave mixer the status is msClosed).
class TMediaManagerFactory {
public:
    virtual ~TMediaManagerFactory() = default;
    virtual std::unique_ptr<TMediaDirectSoundManager> CreateDirectSoundManager() { return nullptr; }
    virtual std::unique_ptr<TMediaWaveMixer>
    CreateWaveMixer(TMediaDirectSoundManager* /*DirectSoundManager*/) {
        return nullptr;
    }
    virtual std::unique_ptr<TMediaDVexManager> CreateDVexManager() { return nullptr; }
    virtual std::unique_ptr<TMediaOwnedManager> CreateControlManager() { return nullptr; }
    virtual std::unique_ptr<TMediaOwnedManager> CreateDMXManager() { return nullptr; }
    virtual std::unique_ptr<TMediaQuovantaManager> CreateQuovantaManager() { return nullptr; }
    virtual std::unique_ptr<TMediaOwnedManager> CreateCaptureInputCommandsManager() { return nullptr; }
};

// The factory a manager created without one uses (installed by the program
// at start-up; nullptr: none of the owned managers).
void SetMediaManagerFactory(TMediaManagerFactory* Factory);
TMediaManagerFactory* MediaManagerFactory();

// The LAN adapter device that delivers timecode: its timecode settings and
// its two status texts. Called on the adapter's thread.
class TMediaTimeCodeDevice {
public:
    virtual ~TMediaTimeCodeDevice() = default;
    // Milliseconds.
    virtual int32_t TimeCodeOffsetTime() const = 0;
    virtual int32_t TimeCodeTolerancyTime() const = 0;
    virtual int32_t TimeCodePrerollTime() const = 0;
    virtual float FreeTimeCodeMultiplicator() const = 0;
    // Positions (100-ns units).
    virtual int64_t FreeTimeCodePreOffset() const = 0;
    virtual int64_t FreeTimeCodeOffset() const = 0;
    virtual int32_t FreeTimeCodeAbsorbabilityValue() const = 0;
    virtual void SetTimeCodeInfoStr(const QString& Text) = 0;
    virtual void SetFreeTimeCodeInfoStr(const QString& Text) = 0;
};

// ---------------------------------------------------------------------------
// The played timeline and its project

class TMediaProjekt {
public:
    virtual ~TMediaProjekt() = default;
    virtual QString ProjektDateiName() const = 0;
    virtual TCommandListmanager* CommandListManager() const = 0;
    // The project is loading its commands.
    virtual bool IsLoadingCommands() const { return false; }
    // Marks the project as changed.
    virtual void SetProjektChanged() {}
};

// The timeline control whose project is played.
class TMediaMehrSpurControl {
public:
    virtual ~TMediaMehrSpurControl() = default;
    virtual int64_t Locator() const = 0;
    virtual void SetLocator(int64_t Position) = 0;
    // Applies the control's current track-edit mode again.
    virtual void ReapplySpurBearbeitungsModus() {}
    // Remembers the scene manager's selected object device (address).
    virtual void RememberSelectedObjectDevice(int32_t /*Address*/) {}
    // nullptr without project.
    virtual TMediaProjekt* Projekt() const = 0;
    // The control's own project settings; nullptr when it has none.
    virtual TProjektSettingsClass* ProjektSettings() const { return nullptr; }
};

// ---------------------------------------------------------------------------
// Process-wide services of higher subsystems and of the system

enum class TProcessPriorityClass : uint8_t { Idle, Normal, High };
enum class TMainThreadPriority : uint8_t { Normal, Highest };

class TMediaManagerHost {
public:
    virtual ~TMediaManagerHost() = default;

    // ----- main window -----
    // Runs one idle pass of the application on behalf of the worker; the
    // pass calls IdleAction and, at its end, IdleActionDone.
    virtual void DoIdleActionSynchronized() {}
    // Copies the play position into the main window's remembered positions.
    virtual void UpdateInternalPlaybackPositionsFromGlobalMediaManager(int64_t /*Position*/) {}
    // The main window has begun to close.
    virtual bool MainWindowClosing() const { return false; }
    // Closes the about box when it shows as the start-up splash.
    virtual void CloseAboutBoxIfSplash() {}
    // Gives the track control under the mouse the cursor of the mode.
    virtual void SetEditParametersModeCursor(TEditParametersMode /*Mode*/) {}
    virtual QString InfoStr_CPUUsage() const { return QString(); }
    virtual QString InfoStr_HDUsage() const { return QString(); }
    virtual double CPU_Total_Current() const { return 0.0; }

    // ----- show network client -----
    // This instance follows a show-network server as an identified client.
    virtual bool NETClientIdentified() const { return false; }
    // The show-network client window is enabled.
    virtual bool NETClientWindowEnabled() const { return false; }

    // ----- video engine, streaming media, audio streams, devices -----
    // The earliest program-clock time (ms) at which a loop player at the
    // address (any loop player for a negative address) reaches its loop end;
    // 0 when there is none.
    virtual int64_t CalcTimeUntilNextLoopVideoEndsMS(int32_t /*PlayerAddress*/) { return 0; }
    // The stream end position of that loop player (where its loop ends on
    // the timeline); -1 when there is none.
    virtual int64_t LoopVideoStreamEndPosition(int32_t /*PlayerAddress*/) { return -1; }
    // Control manager: runs the on-jump-here command of the control command
    // it found last.
    virtual void ExecuteOnJumpHereOfLastFoundControlCommand() {}
    // The end of UpdateDevices(ON): the video players' media data. Nothing
    // to do in this program: the device updates before it hand every render
    // image its values again, which passes the media on to its player, and a
    // description changed in place tells its players itself.
    virtual bool UpdatePlayersStreamingMediaData() { return false; }
    // The video engine's step of the idle pass. Nothing to do in this
    // program: the engine's work runs with the frames, and the renderer's
    // idle step comes through the scene manager's idle pass.
    virtual void VideoIdleAction(QObject* /*Sender*/, int64_t /*IdleTime*/) {}
    virtual void FreeReleasedStreamingMediaObjects(bool /*All*/) {}

    // ----- system -----
    // The process's priority class and the main thread's priority; the
    // default answers use the system's nice values.
    virtual TProcessPriorityClass GetProcessPriorityClass();
    virtual bool SetProcessPriorityClass(TProcessPriorityClass Value);
    virtual void SetMainThreadPriority(TMainThreadPriority Value);
    // The system's screen-saver-active setting.
    virtual bool ScreenSaverActive() const { return false; }
};

// The installed host (the main window installs itself); a default object
// when none is installed. The object must live until it is replaced.
TMediaManagerHost& MediaManagerHost();
void SetMediaManagerHost(TMediaManagerHost* Host);

} // namespace marlith
