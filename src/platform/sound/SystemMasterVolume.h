#pragma once

// The system's master volume and mute through ALSA's simple mixer: the
// element "Master" of the mixer device, else "PCM" (playback volume and
// playback switch). The routines share one mixer that they keep open
// between calls (opened again when the device setting changes or the device
// went away; ReleaseMasterMixer closes it). Failures are not reported: the
// set routines and GetMasterMute answer false, GetMasterVolume 0.

#include <QString>
#include <cstdint>

namespace marlith {

// The mixer device the routines open ("default" unless set).
QString MasterMixerDevice();
void SetMasterMixerDevice(const QString& Device);

// An open mixer; nullptr when it cannot be opened.
struct TMasterMixer;
TMasterMixer* OpenMasterMixer();
TMasterMixer* OpenMasterMixer(const QString& Device);
void CloseMasterMixer(TMasterMixer* Mixer);

// One control of the master element: its element name and its range.
struct TMasterMixerControl {
    QString ElementName;
    long Minimum = 0;
    long Maximum = 0;
};
// 0 when the element has the control, else a negative error code.
int GetMasterVolumeControl(TMasterMixer* Mixer, TMasterMixerControl& Control);
int GetMasterMuteControl(TMasterMixer* Mixer, TMasterMixerControl& Control);

// Volume in the control's own range (limited to it); true when set.
bool SetMasterVolume(uint32_t Volume);
// The volume of the first channel, 0 when it cannot be read.
uint32_t GetMasterVolume();
bool SetMasterMute(bool Mute);
// True when muted; false also when it cannot be read.
bool GetMasterMute();

// Closes the mixer the routines keep open (at the program's end); the next
// routine opens it again.
void ReleaseMasterMixer();

// How many mixers are open now (the routines' kept one included).
int OpenMasterMixerCount();

} // namespace marlith
