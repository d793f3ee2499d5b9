#pragma once

// The program's view of its sound devices: the playback devices of the sound
// system (ALSA, or the clocked null devices of a test), each checked once
// (16-bit frames and a range of frequencies; the speaker layout from the
// channel map), the list of wave players, the two fixed channel matrices,
// and the release of every device on request or after 2 s of stopped idle,
// so that other programs can use them.

#include "audio/Audio_Types.h"
#include "model/clock/GlobalMedia_Manager_Interfaces.h"
#include "platform/sound/SoundDevice.h"

#include <QObject>
#include <QPointer>
#include <QVector>
#include <functional>
#include <memory>
#include <mutex>

namespace marlith {

class TDirectSoundWavePlayer;

// What the idle release asks of the program; each has a safe default.
struct TDirectSoundManagerHooks {
    // The program is starting up or closing (default: no).
    std::function<bool()> ApplicationNotReady;
    // The wave mixer is stopped and stable (default: every player stopped).
    std::function<bool()> MixerStoppedAndStable;
    // The media manager loads, saves or has a delayed start pending (default: no).
    std::function<bool()> MediaBusyOrStartPending;
    // The scene output is enabled and full screen (default: no).
    std::function<bool()> OutputEnabledAndFullScreen;
};

class TDirectSoundManager : public TMediaDirectSoundManager {
public:
    // Without a system: ALSA. Clock paces the null devices and times the
    // players' position reads (default: the steady clock).
    explicit TDirectSoundManager(std::unique_ptr<TSoundSystem> System = nullptr, TSoundDeviceClock* Clock = nullptr);
    ~TDirectSoundManager() override;
    TDirectSoundManager(const TDirectSoundManager&) = delete;
    TDirectSoundManager& operator=(const TDirectSoundManager&) = delete;

    // The output window; setting it releases all devices first. Without one
    // no device is listed.
    QObject* OutputForm() const { return FOutputForm.data(); }
    void SetOutputForm(QObject* Form);

    bool CheckInitialization(int32_t aDevID, bool Forced);
    bool CheckDeviceOK(int32_t aDevID, bool Forced) { return CheckInitialization(aDevID, Forced); }
    void DeInitializeDirectSound() override;
    void IdleAction(QObject* Sender, int64_t IdleTime) override;
    void Finished_Initialization() override {}
    int32_t DirectSoundDevicesCount() const override;
    int32_t WavePlayerDevID(int32_t Index) const override;

    // Opens an output stream on the device (checked first when it was not).
    std::unique_ptr<TSoundOutput> OpenDirectSoundDevice(int32_t Index, QString& Error);
    TSoundDeviceCaps GetDirectSoundCaps(int32_t Index) const;
    TSoundDeviceDescr GetDirectSoundDeviceDescr(int32_t Index) const;
    QString GetDirectSoundSpeakerConfigInfoStr(int32_t Index) const;
    bool GetDevIDisOK(int32_t Index) const;
    // The device the main output plays on while no device is named (the
    // first start): the system's default output (the sound server, or the
    // ALSA default) when one opens, otherwise any other device that opens;
    // the discard device only when none does, which is logged once. -1
    // without devices.
    int32_t PrimaryOutputDevice();
    bool Initialized() const { return FInitialized; }

    int32_t NumDirectSoundWavePlayers() const;
    TDirectSoundWavePlayer* GetDirectSoundWavePlayer(int32_t Index) const;
    // Players add themselves at creation and remove themselves at destruction.
    void AddWavePlayer(TDirectSoundWavePlayer* Player);
    void RemoveWavePlayer(TDirectSoundWavePlayer* Player);

    static void AudioChannelMixerFactors_Make_OneToOne(TZRL_AudioChannelMixerFactors* Factors);
    static void AudioChannelMixerFactors_Make_Downmix_Stereo(TZRL_AudioChannelMixerFactors* Factors);
    const TZRL_AudioChannelMixerFactors& AudioChannelMixerFactors_OneToOne() const { return FOneToOne; }
    const TZRL_AudioChannelMixerFactors& AudioChannelMixerFactors_Downmix_Stereo() const { return FDownmixStereo; }

    TSoundDeviceClock* Clock() const { return FClock; }
    TDirectSoundManagerHooks Hooks;

private:
    void EnumerateLocked();
    void CheckDeviceLocked(int32_t i);
    void Log(const QString& Text) const;

    std::unique_ptr<TSoundSystem> FSystem;
    TSoundDeviceClock* FClock;
    QPointer<QObject> FOutputForm;
    mutable std::recursive_mutex FLock;
    bool FInitialized = false;
    QVector<TSoundDeviceDescr> FDeviceDescr;
    QVector<TSoundDeviceCaps> FCaps;
    QVector<QString> FSpeakerConfigInfoStr;
    QVector<bool> FDevIDisChecked;
    QVector<bool> FDevIDisOK;
    int32_t FDevicesCount = 0;
    bool FDiscardFallbackLogged = false;
    QVector<TDirectSoundWavePlayer*> FPlayers;
    int64_t NextIdleActionTime = 0;
    int64_t NextTimeToDeInitializeDirectSound = 0;
    TZRL_AudioChannelMixerFactors FOneToOne;
    TZRL_AudioChannelMixerFactors FDownmixStereo;
};

} // namespace marlith
