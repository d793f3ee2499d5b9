#include "platform/sound/SystemMasterVolume.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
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

// Closes the mixer when the scope ends, whichever way it ends.
struct TMixerCloser {
    TMasterMixer* Mixer;
    ~TMixerCloser() { CloseMasterMixer(Mixer); }
};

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
    TMixerCloser Mixer{OpenMasterMixer()};
    TMasterMixerControl Control;
    if (!Mixer.Mixer || GetMasterVolumeControl(Mixer.Mixer, Control) != 0)
        return false;
    long Value = static_cast<long>(std::min<uint64_t>(Volume, static_cast<uint64_t>(LONG_MAX)));
    Value = std::clamp(Value, Control.Minimum, Control.Maximum);
    return snd_mixer_selem_set_playback_volume_all(FindMasterElement(Mixer.Mixer), Value) >= 0;
}

uint32_t GetMasterVolume()
{
    TMixerCloser Mixer{OpenMasterMixer()};
    TMasterMixerControl Control;
    if (!Mixer.Mixer || GetMasterVolumeControl(Mixer.Mixer, Control) != 0)
        return 0;
    long Value = 0;
    if (snd_mixer_selem_get_playback_volume(FindMasterElement(Mixer.Mixer), SND_MIXER_SCHN_FRONT_LEFT, &Value) < 0
        || Value < 0)
        return 0;
    return static_cast<uint32_t>(Value);
}

bool SetMasterMute(bool Mute)
{
    TMixerCloser Mixer{OpenMasterMixer()};
    TMasterMixerControl Control;
    if (!Mixer.Mixer || GetMasterMuteControl(Mixer.Mixer, Control) != 0)
        return false;
    // The playback switch is on when sound plays.
    return snd_mixer_selem_set_playback_switch_all(FindMasterElement(Mixer.Mixer), Mute ? 0 : 1) >= 0;
}

bool GetMasterMute()
{
    TMixerCloser Mixer{OpenMasterMixer()};
    TMasterMixerControl Control;
    if (!Mixer.Mixer || GetMasterMuteControl(Mixer.Mixer, Control) != 0)
        return false;
    int On = 1;
    if (snd_mixer_selem_get_playback_switch(FindMasterElement(Mixer.Mixer), SND_MIXER_SCHN_FRONT_LEFT, &On) < 0)
        return false;
    return On == 0;
}

int OpenMasterMixerCount()
{
    return OpenMixers.load();
}

} // namespace marlith
