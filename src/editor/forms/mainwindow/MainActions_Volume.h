#pragma once

// The master volume, the playback volume and the playback speed of the main
// window's top bar: the actions that change them, the upkeep of their
// faders, labels and hints, the short texts other threads show (volume, CPU
// and disk usage, idle frequency) and the continue-playback switches. The
// faders are plain state here; the window copies it onto its widgets when
// Changed runs. Everything but the getters runs on the main thread.

#include "core/Global_StartupManager.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace marlith {

class TMainActionRegistry;

// One fader of the bar: value, range, the value it last showed (Tag) and
// its hint.
struct TBarFader {
    int32_t Value = 0;
    int32_t Min = 0;
    int32_t Max = 0;
    int64_t Tag = -1;
    QString Hint;
};

struct TVolumeSpeedHooks {
    // Program-clock milliseconds (empty: the program clock).
    std::function<int64_t()> Clock;
    // A key or mouse button is down (0x01 left button, 0x11 Ctrl).
    std::function<bool(int Key)> KeyDown;
    // The system mixer (empty: the ALSA master routines).
    std::function<uint32_t()> GetMasterVolume;
    std::function<void(uint32_t)> SetMasterVolume;
    std::function<bool()> GetMasterMute;
    std::function<void(bool)> SetMasterMute;
    // The user drags the master fader (focused, left button held).
    std::function<bool()> MasterFaderDragging;
    // The media manager.
    std::function<int32_t()> GetVolume;
    std::function<void(int32_t)> SetVolume;
    std::function<double()> GetPlaybackRate;
    std::function<void(double)> SetPlaybackRate;
    std::function<double()> PlaybackRateMin;
    std::function<double()> PlaybackRateMax;
    std::function<double()> PlaybackRateBackwardsDefault;
    std::function<double()> PlaybackRateSlowmotionDefault;
    // A delayed start is pending: its status and the milliseconds left.
    std::function<bool(TMediaStatus& Mode, int64_t& RemainingMS)> DelayedStart;
    // The time text of a millisecond count (empty: plain milliseconds).
    std::function<QString(int64_t MS)> TimeText;
    // The renderer shows the play status on screen.
    std::function<bool()> DisplayPlayStatus;
    // The active scene's camera is steered freely by the mouse.
    std::function<bool()> FreeCameraMode;
    // Every loop and playlist video player's rate changes by Delta.
    std::function<void(double Delta)> ChangeLoopPlayersSpeed;
    // The control manager's continue flag.
    std::function<bool()> ContinueFlag;
    std::function<void(bool)> SetContinueFlag;
    // The value text of the idle-frequency display.
    std::function<QString()> IdleFrequencyText;
    // The active form loses its active control (speed label double click).
    std::function<void()> ClearActiveControl;
    // The state below changed: the window copies it onto its widgets.
    std::function<void()> Changed;
};

class TMainVolumeSpeed {
public:
    TVolumeSpeedHooks Hooks;
    // The registry, for the shortcut texts in the hints and the images of
    // the continue toggle (may stay null).
    TMainActionRegistry* Actions = nullptr;

    // ----- master volume -----
    // Offset in fader units, or in percent of the fader range.
    void ChangeApplicationVolume(int32_t Offset, bool SetInPercent);
    void MasterVolumeUp();
    void MasterVolumeDown();
    void MuteOn();
    void MuteOff();
    void MuteToggle();
    // The upkeep of the master volume, also run when the mixer reports a
    // change.
    void AudioMixer_SystemControlChange();

    // ----- playback volume and speed -----
    void ChangePlaybackVolume(int32_t NewVolume);
    void PlaybackVolumeUp();
    void PlaybackVolumeDown();
    void PlaybackVolumeLabelDoubleClick();
    void UpdatePlaybackVolumeDisplay();
    void UpdateSpeedDisplay();
    void ResetToNormalSpeed();
    void SpeedLabelDoubleClick();
    void Faster();
    void Slower();
    void SpeedDefaultForwards();
    void SpeedDefaultBackwards();
    void SpeedDefaultSlowmotion();
    void SpeedToggle();
    void ContinueOn();
    void ContinueOff();
    void ContinueToggle();

    // ----- texts other threads read -----
    QString GetVolumeInfoStr() const;
    QString GetInfoStr_CPUUsage() const;
    QString GetInfoStr_CPUUsageShort() const;
    QString GetInfoStr_HDUsage() const;
    QString GetInfoStr_IdleFreq() const;
    // Written by the system-information thread.
    void SetInfoStr_Usage(const QString& CPU, const QString& CPUShort, const QString& HD);
    // The machine's processor load in percent, as last measured.
    double CPU_Total_Current() const { return FCPU_Total_Current.load(std::memory_order_relaxed); }
    void SetCPU_Total_Current(double Percent) { FCPU_Total_Current.store(Percent, std::memory_order_relaxed); }
    // Until when the output screen shows the volume or speed text (read by
    // the output's frame thread).
    int64_t TimeUntilShowVolumeInfoStrOnScreen() const { return FTimeUntilShowVolume.load(std::memory_order_relaxed); }
    int64_t TimeUntilShowSpeedInfoStrOnScreen() const { return FTimeUntilShowSpeed.load(std::memory_order_relaxed); }

    // ----- the bar as shown -----
    TBarFader ApplicationVolume, PlaybackVolume, Speed;
    QString MasterVolLabel, MasterPanelHint;
    QString PlaybackVolumeLabel = QStringLiteral("Volume");
    QString SpeedLabel = QStringLiteral("Speed (1)");
    QString SpeedLabelHint;
    // The check mark of the mute toggle.
    bool MuteChecked = false;
    uint32_t SysVol = 0;
    bool SysMute = false;
    int32_t CurrentApplicationVolumePercent = 0;
    // The top bar repaints at the next idle pass when 0.
    int64_t NextTime_NeedsRepaint_ControlBar_Oben = -1;

private:
    int64_t Now() const;
    bool Key(int VK) const;
    uint32_t MasterVolume() const;
    bool MasterMute() const;
    void SetRate(double Rate);
    void ShowSpeedOnScreen();
    void ShowVolumeOnScreen();
    QString Shortcut(const char* Name) const;
    void NotifyChanged();

    mutable std::mutex FCurrentInformationsStr_CS;
    QString FCurrentApplicationVolumeInfoStr;
    QString FCurrentPlaybackVolumeString;
    mutable std::mutex CS_InfoStr;
    QString FInfoStr_CPUUsage, FInfoStr_CPUUsageShort, FInfoStr_HDUsage;
    std::atomic<double> FCPU_Total_Current{0.0};
    std::atomic<int64_t> FTimeUntilShowVolume{0};
    std::atomic<int64_t> FTimeUntilShowSpeed{0};
    bool AudioMixer_SystemControlChangeRekursion = false;
};

// The short name of a status in the delayed-start label ("Play", "Stop", ...).
QString DelayedStartStatusName(TMediaStatus Status);

// Binds the volume, speed and continue actions to VolumeSpeed.
void BindVolumeSpeedActions(TMainActionRegistry& Actions, TMainVolumeSpeed& VolumeSpeed);

} // namespace marlith
