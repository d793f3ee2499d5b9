#include "platform/sound/SystemMasterVolume.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <mutex>

namespace marlith {

struct TMasterMixer {
    snd_mixer_t* Handle = nullptr;
};

namespace {

std::mutex MasterMixerDeviceLock;
QString& MasterMixerDeviceName()
{
    static QString Name = QStringLiteral("default");
    return Name;
}
std::atomic<int> OpenMixers{0};

// The master element: "Master", else "PCM"; nullptr when neither exists.
snd_mixer_elem_t* FindMasterElement(TMasterMixer* Mixer)
{
    if (!Mixer || !Mixer->Handle)
        return nullptr;
    for (const char* Name : {"Master", "PCM"}) {
        snd_mixer_selem_id_t* Id = nullptr;
        if (snd_mixer_selem_id_malloc(&Id) < 0)
            return nullptr;
        snd_mixer_selem_id_set_index(Id, 0);
        snd_mixer_selem_id_set_name(Id, Name);
        snd_mixer_elem_t* Elem = snd_mixer_find_selem(Mixer->Handle, Id);
        snd_mixer_selem_id_free(Id);
        if (Elem)
            return Elem;
    }
    return nullptr;
}

// The mixer the routines read and set through, kept open between calls.
// Opening one connects to the sound server anew (the PipeWire plug-in makes
// a context, loads its modules and starts a thread of its own): on a busy
// machine that takes the caller tens of milliseconds, and the main window
// reads volume and mute every 200 ms. What others change reaches the kept
// mixer as events, taken in before each use; a mixer whose events fail
// (its device went away) is closed and opened again. While the device
// cannot be opened, the reads try again at most once a second; the set
// routines, which the operator calls, try at once.
struct TKeptMixer {
    std::mutex Lock;
    TMasterMixer* Mixer = nullptr;
    QString Device;
    std::chrono::steady_clock::time_point NextOpenAttempt{};
};
TKeptMixer& Kept()
{
    static TKeptMixer* K = new TKeptMixer; // left to the process's end, as the sound server's library is
    return *K;
}
constexpr std::chrono::seconds ReopenAfterFailure{1};

void CloseKept(TKeptMixer& K)
{
    CloseMasterMixer(K.Mixer);
    K.Mixer = nullptr;
}

// Runs Use(mixer) on the kept mixer under its lock; false when there is
// none to use.
template <typename F>
bool WithKeptMixer(bool OpenAtOnce, F&& Use)
{
    TKeptMixer& K = Kept();
    const QString Device = MasterMixerDevice();
    std::lock_guard Guard(K.Lock);
    if (K.Mixer && K.Device != Device)
        CloseKept(K);
    if (K.Mixer && snd_mixer_handle_events(K.Mixer->Handle) < 0)
        CloseKept(K);
    if (!K.Mixer) {
        const auto Now = std::chrono::steady_clock::now();
        if (!OpenAtOnce && K.Device == Device && Now < K.NextOpenAttempt)
            return false;
        K.Device = Device;
        K.Mixer = OpenMasterMixer(Device);
        if (!K.Mixer) {
            K.NextOpenAttempt = Now + ReopenAfterFailure;
            return false;
        }
    }
    return Use(K.Mixer);
}

} // namespace

QString MasterMixerDevice()
{
    std::lock_guard Guard(MasterMixerDeviceLock);
    return MasterMixerDeviceName();
}

void SetMasterMixerDevice(const QString& Device)
{
    std::lock_guard Guard(MasterMixerDeviceLock);
    MasterMixerDeviceName() = Device.isEmpty() ? QStringLiteral("default") : Device;
}

TMasterMixer* OpenMasterMixer()
{
    return OpenMasterMixer(MasterMixerDevice());
}

TMasterMixer* OpenMasterMixer(const QString& Device)
{
    snd_mixer_t* Handle = nullptr;
    if (snd_mixer_open(&Handle, 0) < 0 || !Handle)
        return nullptr;
    const QByteArray Name = Device.toUtf8();
    if (snd_mixer_attach(Handle, Name.constData()) < 0 || snd_mixer_selem_register(Handle, nullptr, nullptr) < 0
        || snd_mixer_load(Handle) < 0) {
        snd_mixer_close(Handle);
        return nullptr;
    }
    ++OpenMixers;
    return new TMasterMixer{Handle};
}

void CloseMasterMixer(TMasterMixer* Mixer)
{
    if (!Mixer)
        return;
    if (Mixer->Handle) {
        snd_mixer_close(Mixer->Handle);
        --OpenMixers;
    }
    delete Mixer;
}

int GetMasterVolumeControl(TMasterMixer* Mixer, TMasterMixerControl& Control)
{
    snd_mixer_elem_t* Elem = FindMasterElement(Mixer);
    if (!Elem || !snd_mixer_selem_has_playback_volume(Elem))
        return -ENOENT;
    long Min = 0, Max = 0;
    const int Err = snd_mixer_selem_get_playback_volume_range(Elem, &Min, &Max);
    if (Err < 0)
        return Err;
    Control.ElementName = QString::fromUtf8(snd_mixer_selem_get_name(Elem));
    Control.Minimum = Min;
    Control.Maximum = Max;
    return 0;
}

int GetMasterMuteControl(TMasterMixer* Mixer, TMasterMixerControl& Control)
{
    snd_mixer_elem_t* Elem = FindMasterElement(Mixer);
    if (!Elem || !snd_mixer_selem_has_playback_switch(Elem))
        return -ENOENT;
    Control.ElementName = QString::fromUtf8(snd_mixer_selem_get_name(Elem));
    Control.Minimum = 0;
    Control.Maximum = 1;
    return 0;
}

bool SetMasterVolume(uint32_t Volume)
{
    return WithKeptMixer(true, [Volume](TMasterMixer* Mixer) {
        TMasterMixerControl Control;
        if (GetMasterVolumeControl(Mixer, Control) != 0)
            return false;
        long Value = static_cast<long>(std::min<uint64_t>(Volume, static_cast<uint64_t>(LONG_MAX)));
        Value = std::clamp(Value, Control.Minimum, Control.Maximum);
        return snd_mixer_selem_set_playback_volume_all(FindMasterElement(Mixer), Value) >= 0;
    });
}

uint32_t GetMasterVolume()
{
    uint32_t Volume = 0;
    WithKeptMixer(false, [&Volume](TMasterMixer* Mixer) {
        TMasterMixerControl Control;
        long Value = 0;
        if (GetMasterVolumeControl(Mixer, Control) != 0
            || snd_mixer_selem_get_playback_volume(FindMasterElement(Mixer), SND_MIXER_SCHN_FRONT_LEFT, &Value) < 0
            || Value < 0)
            return false;
        Volume = static_cast<uint32_t>(Value);
        return true;
    });
    return Volume;
}

bool SetMasterMute(bool Mute)
{
    return WithKeptMixer(true, [Mute](TMasterMixer* Mixer) {
        TMasterMixerControl Control;
        if (GetMasterMuteControl(Mixer, Control) != 0)
            return false;
        // The playback switch is on when sound plays.
        return snd_mixer_selem_set_playback_switch_all(FindMasterElement(Mixer), Mute ? 0 : 1) >= 0;
    });
}

bool GetMasterMute()
{
    bool Muted = false;
    WithKeptMixer(false, [&Muted](TMasterMixer* Mixer) {
        TMasterMixerControl Control;
        int On = 1;
        if (GetMasterMuteControl(Mixer, Control) != 0
            || snd_mixer_selem_get_playback_switch(FindMasterElement(Mixer), SND_MIXER_SCHN_FRONT_LEFT, &On) < 0)
            return false;
        Muted = On == 0;
        return true;
    });
    return Muted;
}

void ReleaseMasterMixer()
{
    TKeptMixer& K = Kept();
    std::lock_guard Guard(K.Lock);
    CloseKept(K);
    K.NextOpenAttempt = {};
}

int OpenMasterMixerCount()
{
    return OpenMixers.load();
}

} // namespace marlith
