/*
 * Keeps the list of sound devices with the check result of each, and the list of wave players that
 * use them. Devices are enumerated on demand once an output form is set, and a device is checked
 * when it is first needed. The device arrays run in parallel and are filled and cleared together
 * under FLock, so one index addresses all of them until the next release. The idle handler
 * releases everything after a quiet period, and a later check enumerates again.
 */
#include "audio/DirectSoundManager.h"

#include "audio/DirectSoundWavePlayer.h"
#include "core/Global_Log.h"

#include <algorithm>

namespace marlith {

// Without a given system the ALSA one is created, and without a clock the steady one is used. A
// given clock is only pointed to, so it must outlive the manager.
TDirectSoundManager::TDirectSoundManager(std::unique_ptr<TSoundSystem> System, TSoundDeviceClock* Clock)
    : FSystem(System ? std::move(System) : CreateAlsaSoundSystem()),
      FClock(Clock ? Clock : &SteadySoundDeviceClock()) {
    AudioChannelMixerFactors_Make_OneToOne(&FOneToOne);
    AudioChannelMixerFactors_Make_Downmix_Stereo(&FDownmixStereo);
}

// The players still registered are called here, so a player has to be removed from the list before
// it is destroyed.
TDirectSoundManager::~TDirectSoundManager() {
    DeInitializeDirectSound();
    FOutputForm = nullptr;
}

void TDirectSoundManager::Log(const QString& Text) const {
    GlobalLog(Text, true, false, QStringLiteral("KTR DirectSoundManager"));
}

// Devices of the former form are released first. A null form keeps the manager from enumerating or
// checking anything.
void TDirectSoundManager::SetOutputForm(QObject* Form) {
    DeInitializeDirectSound();
    FOutputForm = Form;
}

void TDirectSoundManager::AudioChannelMixerFactors_Make_OneToOne(TZRL_AudioChannelMixerFactors* Factors) {
    if (!Factors)
        return;
    *Factors = TZRL_AudioChannelMixerFactors{};
    for (int i = 0; i < 11; ++i)
        Factors->Factor[i][i] = 1.0f;
}

void TDirectSoundManager::AudioChannelMixerFactors_Make_Downmix_Stereo(TZRL_AudioChannelMixerFactors* Factors) {
    if (!Factors)
        return;
    *Factors = TZRL_AudioChannelMixerFactors{};
    for (int i = 0; i < 11; ++i) {
        // Rows 2 and 3 go to both columns at 0.8. The others alternate at full level: row 4 feeds
        // column 0, row 5 column 1.
        if (i == 2 || i == 3) {
            Factors->Factor[i][0] = 0.8f;
            Factors->Factor[i][1] = 0.8f;
        } else {
            Factors->Factor[i][i % 2] = 1.0f;
        }
    }
}

// The caller holds FLock. A filled list is kept, while an empty result leaves the count at 0, so
// the next call asks the system again.
void TDirectSoundManager::EnumerateLocked() {
    if (!FOutputForm || FDevicesCount != 0)
        return;
    FDeviceDescr = FSystem->Enumerate();
    FDevicesCount = int32_t(FDeviceDescr.size());
    FCaps = QVector<TSoundDeviceCaps>(FDevicesCount);
    FSpeakerConfigInfoStr = QVector<QString>(FDevicesCount);
    FDevIDisChecked = QVector<bool>(FDevicesCount, false);
    FDevIDisOK = QVector<bool>(FDevicesCount, false);
}

void TDirectSoundManager::CheckDeviceLocked(int32_t i) {
    const qsizetype k = i;
    // Set before the attempt, so a device that fails isn't tried again until a forced check or a
    // new enumeration.
    FDevIDisChecked[k] = true;
    FDevIDisOK[k] = false;
    FCaps[k] = TSoundDeviceCaps{};
    FSpeakerConfigInfoStr[k].clear();
    const TSoundDeviceDescr& d = FDeviceDescr[k];
    TSoundDeviceCaps caps;
    QString error;
    if (!FSystem->Check(d, caps, error)) {
        Log(QStringLiteral("Device[") + d.Description + QStringLiteral("].Open: ") + error);
    } else {
        FCaps[k] = caps;
        // The range must be a real one: equal lowest and highest rates fail. The capabilities stay
        // readable even when the device fails this test.
        FSpeakerConfigInfoStr[k] = SpeakerConfigText(caps.SpeakerConfig);
        // Required: 16-bit frames and a continuous range of frequencies.
        FDevIDisOK[k] = caps.Plays16Bit && caps.ContinuousRate &&
                        caps.MinSecondarySampleRate < caps.MaxSecondarySampleRate;
    }
    Log(QStringLiteral("Initialize[%1: %2]: ").arg(i).arg(d.Description) +
        (FDevIDisOK[k] ? QStringLiteral("OK") : QStringLiteral("FAILED")));
}

// An index from 0 up answers for that device alone. A negative index checks all devices, and true
// then means the scan has run, not that a device passed. One device that passed already counts as
// initialized, so an unforced negative call after it skips the scan.
bool TDirectSoundManager::CheckInitialization(int32_t aDevID, bool Forced) {
    std::lock_guard lock(FLock);
    if (!FOutputForm)
        return false;
    EnumerateLocked();
    if (aDevID >= 0 && aDevID < FDevicesCount) {
        if (!FDevIDisChecked[aDevID] || Forced)
            CheckDeviceLocked(aDevID);
        if (FDevIDisOK[aDevID])
            FInitialized = true;
        return FDevIDisOK[aDevID];
    }
    if (aDevID < 0) {
        if (!FInitialized || Forced) {
            Log(QStringLiteral("Check Initializing available Sound devices..."));
            for (int32_t i = 0; i < FDevicesCount; ++i)
                CheckDeviceLocked(i);
            Log(QStringLiteral("Check Initializing available Sound devices...done"));
            FInitialized = true;
            return true;
        }
        return FInitialized;
    }
    return false;
}

void TDirectSoundManager::DeInitializeDirectSound() {
    Log(QStringLiteral("Releasing Sound devices..."));
    QVector<TDirectSoundWavePlayer*> players;
    {
        std::lock_guard lock(FLock);
        FInitialized = false;
        // The loop below runs over this copy without FLock, so other threads can take the lock
        // while players close, and a change to the list doesn't disturb the loop.
        players = FPlayers;
    }
    // The players first: they hold the open streams.
    for (TDirectSoundWavePlayer* p : players)
        p->DeInitialize(-1);
    std::lock_guard lock(FLock);
    FDeviceDescr.clear();
    FCaps.clear();
    FSpeakerConfigInfoStr.clear();
    FDevIDisChecked.clear();
    FDevIDisOK.clear();
    // A count of 0 lets EnumerateLocked fill the list again. Indices taken before this point are
    // no longer valid.
    FDevicesCount = 0;
    Log(QStringLiteral("Releasing Sound devices...OK"));
}

// Works at most every 200 ms. Each call that finds a reason to keep the devices moves the release
// to 2000 ms later: blocked last at 5000, the devices go at the first pass from 7000 on.
void TDirectSoundManager::IdleAction(QObject* /*Sender*/, int64_t IdleTime) {
    if ((Hooks.ApplicationNotReady && Hooks.ApplicationNotReady()) || IdleTime < NextIdleActionTime)
        return;
    // The time this pass was due is kept to measure its delay. Due at 1200 and run at 1250 is in
    // time; run at 1600 it is 400 late, which is over the limit of 300 and postpones the release.
    const int64_t scheduled = NextIdleActionTime;
    NextIdleActionTime = IdleTime + 200;
    if (!FInitialized) {
        NextTimeToDeInitializeDirectSound = IdleTime + 2000;
        return;
    }
    bool stoppedAndStable = true;
    if (Hooks.MixerStoppedAndStable) {
        stoppedAndStable = Hooks.MixerStoppedAndStable();
    } else {
        // Without the mixer hook the players decide, and one that isn't stopped is enough to keep
        // the devices.
        std::lock_guard lock(FLock);
        for (TDirectSoundWavePlayer* p : FPlayers)
            stoppedAndStable = stoppedAndStable && p->Status() == msStopped;
    }
    const bool mayRelease = stoppedAndStable && !(Hooks.MediaBusyOrStartPending && Hooks.MediaBusyOrStartPending()) &&
                            IdleTime - scheduled < 300 &&
                            !(Hooks.OutputEnabledAndFullScreen && Hooks.OutputEnabledAndFullScreen());
    if (!mayRelease) {
        NextTimeToDeInitializeDirectSound = IdleTime + 2000;
        return;
    }
    if (IdleTime < NextTimeToDeInitializeDirectSound)
        return;
    // The players are asked even when the mixer hook reports a stop, since an initialized player
    // that isn't stopped still needs its device.
    bool anyActive = false;
    {
        std::lock_guard lock(FLock);
        for (TDirectSoundWavePlayer* p : FPlayers)
            anyActive = anyActive || (p->Initialized() && p->Status() != msStopped);
    }
    if (anyActive) {
        NextTimeToDeInitializeDirectSound = IdleTime + 2000;
        return;
    }
    Log(QStringLiteral("Idle in stopped mode (non fullscreen) for 2s++..."));
    DeInitializeDirectSound();
}

int32_t TDirectSoundManager::DirectSoundDevicesCount() const {
    std::lock_guard lock(FLock);
    return FDevicesCount;
}

int32_t TDirectSoundManager::WavePlayerDevID(int32_t Index) const {
    TDirectSoundWavePlayer* p = GetDirectSoundWavePlayer(Index);
    return p ? p->DevID() : -1;
}

// The devices must have been enumerated before, else every index is out of range and the answer is
// null with an error text.
std::unique_ptr<TSoundOutput> TDirectSoundManager::OpenDirectSoundDevice(int32_t Index, QString& Error) {
    std::lock_guard lock(FLock);
    if (Index < 0 || Index >= FDevicesCount) {
        Error = QStringLiteral("no device %1").arg(Index);
        return nullptr;
    }
    // CheckInitialization takes FLock again on the same thread, so the lock has to be a recursive
    // one. Its answer isn't used: a device that failed the check is still tried, and the system
    // reports the error.
    if (!FDevIDisChecked[Index])
        CheckInitialization(Index, false);
    if (Index >= FDevicesCount) {
        Error = QStringLiteral("no device %1").arg(Index);
        return nullptr;
    }
    return FSystem->Open(FDeviceDescr[Index], Error);
}

// A device that hasn't been checked yet gives default capabilities, the same as an index out of
// range.
TSoundDeviceCaps TDirectSoundManager::GetDirectSoundCaps(int32_t Index) const {
    std::lock_guard lock(FLock);
    return Index >= 0 && Index < FDevicesCount ? FCaps[Index] : TSoundDeviceCaps{};
}

TSoundDeviceDescr TDirectSoundManager::GetDirectSoundDeviceDescr(int32_t Index) const {
    std::lock_guard lock(FLock);
    return Index >= 0 && Index < FDevicesCount ? FDeviceDescr[Index] : TSoundDeviceDescr{};
}

// "[null]" stands for an index out of range; a device that is unchecked or failed to open gives an
// empty text.
QString TDirectSoundManager::GetDirectSoundSpeakerConfigInfoStr(int32_t Index) const {
    std::lock_guard lock(FLock);
    return Index >= 0 && Index < FDevicesCount ? FSpeakerConfigInfoStr[Index] : QStringLiteral("[null]");
}

bool TDirectSoundManager::GetDevIDisOK(int32_t Index) const {
    std::lock_guard lock(FLock);
    return Index >= 0 && Index < FDevicesCount && FDevIDisOK[Index];
}

// Answers -1 only without an output form or without any device. Checks made here are remembered
// but don't mark the manager as initialized.
int32_t TDirectSoundManager::PrimaryOutputDevice() {
    std::lock_guard lock(FLock);
    if (!FOutputForm)
        return -1;
    EnumerateLocked();
    // Uses the stored result where there is one, so repeated calls don't open the devices again.
    auto opens = [this](int32_t i) {
        if (!FDevIDisChecked[i])
            CheckDeviceLocked(i);
        return FDevIDisOK[i];
    };
    auto named = [this](const QString& Name) {
        for (int32_t i = 0; i < FDevicesCount; ++i)
            if (FDeviceDescr[i].Name == Name)
                return i;
        return -1;
    };
    // The sound server first: it mixes with the other programs and keeps
    // time; then the ALSA default, which routes to it or to the first card.
    for (const char* name : {"pipewire", "pulse", "default", "sysdefault"})
        if (const int32_t i = named(QLatin1String(name)); i >= 0 && opens(i))
            return i;
    // The discard device plays nothing and keeps no time: a show clocked by
    // it runs as fast as the mixer fills.
    const int32_t discard = named(QStringLiteral("null"));
    // Without a discard device the index is -1, which matches no device, so all are tried in list
    // order.
    for (int32_t i = 0; i < FDevicesCount; ++i)
        if (i != discard && opens(i))
            return i;
    if (FDevicesCount == 0)
        return -1;
    // Logged once in the manager's life, however often the fallback is chosen.
    if (!FDiscardFallbackLogged) {
        FDiscardFallbackLogged = true;
        Log(QStringLiteral("No sound output opens: the main output plays into [") +
            FDeviceDescr[discard >= 0 ? discard : 0].Description +
            QStringLiteral("] (choose a device on the Sound page of the global settings)"));
    }
    // This device is returned without having passed a check, so opening it can still fail.
    return discard >= 0 ? discard : 0;
}

int32_t TDirectSoundManager::NumDirectSoundWavePlayers() const {
    std::lock_guard lock(FLock);
    return int32_t(FPlayers.size());
}

TDirectSoundWavePlayer* TDirectSoundManager::GetDirectSoundWavePlayer(int32_t Index) const {
    std::lock_guard lock(FLock);
    return Index >= 0 && Index < FPlayers.size() ? FPlayers[Index] : nullptr;
}

// The list holds plain pointers and doesn't own the players. A player added twice is listed twice,
// and RemoveWavePlayer takes out both entries.
void TDirectSoundManager::AddWavePlayer(TDirectSoundWavePlayer* Player) {
    std::lock_guard lock(FLock);
    FPlayers.append(Player);
}

void TDirectSoundManager::RemoveWavePlayer(TDirectSoundWavePlayer* Player) {
    std::lock_guard lock(FLock);
    FPlayers.removeAll(Player);
}

} // namespace marlith
