// The volume and speed controls of the main window's top bar.

#include "editor/forms/mainwindow/MainActions_Volume.h"

#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "platform/sound/SystemMasterVolume.h"

#include <QAction>
#include <algorithm>
#include <cmath>

namespace marlith {

namespace volumeactions {
// Runs the master volume, mute, playback volume and speed controls by passing changes to hooks or
// the system and then mirroring the result in cached values, labels and hints. Volume changes
// refresh their display at once, while a new speed reaches its fader and label when
// UpdateSpeedDisplay runs. The refresh methods compare with what was last shown and call the
// Changed hook only on a difference. Volume texts and usage texts are guarded by two separate
// locks. BindVolumeSpeedActions connects the actions and supplies the registry from which the
// hints take their shortcuts.
constexpr int VK_LBUTTON_VOL = 0x01;
constexpr int VK_CONTROL_VOL = 0x11;
// How long a changed volume or speed stays on the output screen.
constexpr int64_t ScreenTextMS = 1000;
// The speed fader's Tag while a delayed start is pending: no rate matches.
constexpr int64_t SpeedTagPending = 2147483647;
const QString CRLF = QStringLiteral("\r\n");
} // namespace volumeactions

using namespace volumeactions;

// Supplies the first word of the delayed start label, as in "Play in ...". A value outside the
// listed ones gives an empty string.
QString DelayedStartStatusName(TMediaStatus Status) {
    switch (Status) {
    case msClosed:
        return QStringLiteral("Close");
    case msStopped:
        return QStringLiteral("Stop");
    case msPaused:
        return QStringLiteral("Pause");
    case msPlaying:
        return QStringLiteral("Play");
    case msRecording:
        return QStringLiteral("Record");
    }
    return QString();
}

// Both screen text deadlines are taken from this clock, so whatever compares against them needs
// the same time base.
int64_t TMainVolumeSpeed::Now() const {
    return Hooks.Clock ? Hooks.Clock() : ProgramClockMS();
}

bool TMainVolumeSpeed::Key(int VK) const {
    if (Hooks.KeyDown)
        return Hooks.KeyDown(VK);
    // A negative result means the top bit is set, which marks the key as held down right now.
    return GetAsyncKeyStateIfActive(VK) < 0;
}

uint32_t TMainVolumeSpeed::MasterVolume() const {
    return Hooks.GetMasterVolume ? Hooks.GetMasterVolume() : GetMasterVolume();
}

bool TMainVolumeSpeed::MasterMute() const {
    return Hooks.GetMasterMute ? Hooks.GetMasterMute() : GetMasterMute();
}

// Empty until BindVolumeSpeedActions has set the registry; the hints then show empty brackets.
QString TMainVolumeSpeed::Shortcut(const char* Name) const {
    return Actions ? Actions->ShortCutDisplay(QLatin1String(Name)) : QString();
}

void TMainVolumeSpeed::NotifyChanged() {
    if (Hooks.Changed)
        Hooks.Changed();
}

void TMainVolumeSpeed::ShowVolumeOnScreen() {
    // Stores a deadline, not a duration, so each further change extends the display to a full
    // second from then. Without the hook nothing is scheduled.
    if (Hooks.DisplayPlayStatus && Hooks.DisplayPlayStatus())
        FTimeUntilShowVolume = Now() + ScreenTextMS;
}

void TMainVolumeSpeed::ShowSpeedOnScreen() {
    if (Hooks.DisplayPlayStatus && Hooks.DisplayPlayStatus())
        FTimeUntilShowSpeed = Now() + ScreenTextMS;
}

// ----- master volume -----

void TMainVolumeSpeed::ChangeApplicationVolume(int32_t Offset, bool SetInPercent) {
    const int64_t max = ApplicationVolume.Max;
    // Worked out in 64 bits, so a negative offset can go below zero and be clamped instead of
    // wrapping around.
    int64_t v = MasterVolume();
    // In percent mode the offset is the target itself: 50 with a maximum of 65535 gives 32767.5,
    // rounded to 32768. Otherwise it is added in raw volume units.
    if (SetInPercent)
        v = std::llround(double(Offset) / 100.0 * double(max));
    else
        v += Offset;
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires.
    v = std::clamp<int64_t>(v, 0, std::max<int64_t>(0, max));
    if (Hooks.SetMasterVolume)
        Hooks.SetMasterVolume(uint32_t(v));
    else
        SetMasterVolume(uint32_t(v));
    // Reads the volume back, so the display follows what was really set and not what was asked
    // for.
    AudioMixer_SystemControlChange();
    NextTime_NeedsRepaint_ControlBar_Oben = 0;
}

void TMainVolumeSpeed::MasterVolumeUp() {
    // One percent as a whole number, 655 for a maximum of 65535. Dividing by -100 truncates toward
    // zero as well, so the step down is equally large.
    ChangeApplicationVolume(ApplicationVolume.Max / 100, false);
}

void TMainVolumeSpeed::MasterVolumeDown() {
    ChangeApplicationVolume(ApplicationVolume.Max / -100, false);
}

namespace volumeactions {
void SetMute(const TVolumeSpeedHooks& H, bool Mute) {
    if (H.SetMasterMute)
        H.SetMasterMute(Mute);
    else
        SetMasterMute(Mute);
}
} // namespace volumeactions

void TMainVolumeSpeed::MuteOn() {
    // Already muted means no system call and no refresh, so the text does not come up on the
    // screen again.
    if (MasterMute())
        return;
    SetMute(Hooks, true);
    AudioMixer_SystemControlChange();
}

void TMainVolumeSpeed::MuteOff() {
    if (!MasterMute())
        return;
    SetMute(Hooks, false);
    AudioMixer_SystemControlChange();
}

void TMainVolumeSpeed::MuteToggle() {
    // Unlike MuteOn and MuteOff this always writes, since the new state differs from the one just
    // read.
    SetMute(Hooks, !MasterMute());
    AudioMixer_SystemControlChange();
}

void TMainVolumeSpeed::AudioMixer_SystemControlChange() {
    // Hooks called further down may lead back here. The flag ends such a nested call before it
    // reaches for the lock that is already held.
    if (AudioMixer_SystemControlChangeRekursion)
        return;
    const uint32_t vol = MasterVolume();
    const bool mute = MasterMute();
    // Compares the last known system state and also the shown fader and mute state. A fader left
    // out of step, for example after a drag, is therefore brought back on the next call even if
    // the system volume is unchanged.
    if (vol == SysVol && mute == SysMute && int64_t(vol) == ApplicationVolume.Value && mute == MuteChecked)
        return;
    AudioMixer_SystemControlChangeRekursion = true;
    {
        std::lock_guard lock(FCurrentInformationsStr_CS);
        SysVol = vol;
        SysMute = mute;
        // With a maximum of 65535 a unit is 655.35, so a volume of 32768 shows as 50 percent. A
        // maximum of 0 shows 0 instead of dividing by zero.
        const double unit = double(ApplicationVolume.Max) / 100.0;
        CurrentApplicationVolumePercent = unit > 0 ? int32_t(std::lround(double(vol) / unit)) : 0;
        const QString state =
            mute ? QStringLiteral("Mute") : QString::number(CurrentApplicationVolumePercent) + QLatin1Char('%');
        // While the user holds the fader its value is left alone, so the refresh does not pull it
        // from under the mouse; labels and hints still follow.
        const bool dragging = Hooks.MasterFaderDragging && Hooks.MasterFaderDragging();
        // The system value is unsigned, so it is capped before it is narrowed to a signed fader
        // value.
        if (!dragging)
            ApplicationVolume.Value = int32_t(std::min<uint32_t>(vol, uint32_t(INT32_MAX)));
        MuteChecked = mute;
        MasterVolLabel = QStringLiteral("App-Vol: ") + state;
        MasterPanelHint = QStringLiteral("Application master Volume: ") + state + CRLF + QStringLiteral("Use [") +
                          Shortcut("Action_ApplicationVolumeUp") + QStringLiteral("] and [") +
                          Shortcut("Action_ApplicationVolumeDown") + QStringLiteral("] keys to change");
        ApplicationVolume.Hint = MasterPanelHint;
        FCurrentApplicationVolumeInfoStr = MasterVolLabel;
    }
    ShowVolumeOnScreen();
    // Cleared before the notification and after the lock is released, so a Changed handler may
    // read the texts or call back in. Such a call normally finds nothing different and returns.
    AudioMixer_SystemControlChangeRekursion = false;
    NotifyChanged();
}

// ----- playback volume -----

void TMainVolumeSpeed::ChangePlaybackVolume(int32_t NewVolume) {
    // The value is passed on unchecked, so PlaybackVolumeDown at 0 asks for -1; limits are up to
    // the hook.
    if (Hooks.SetVolume)
        Hooks.SetVolume(NewVolume);
    // Read back so that the text shows the volume actually in effect, should the hook have altered
    // the request.
    const int32_t v = Hooks.GetVolume ? Hooks.GetVolume() : NewVolume;
    {
        // Set here as well because the display update below returns early when the volume equals
        // the last one shown.
        std::lock_guard lock(FCurrentInformationsStr_CS);
        FCurrentPlaybackVolumeString = QStringLiteral("Volume: ") + QString::number(v) + QLatin1Char('%');
    }
    ShowVolumeOnScreen();
    UpdatePlaybackVolumeDisplay();
}

void TMainVolumeSpeed::PlaybackVolumeUp() {
    // The step is one percent point from the current volume, which counts as 0 when it cannot be
    // read.
    ChangePlaybackVolume((Hooks.GetVolume ? Hooks.GetVolume() : 0) + 1);
}

void TMainVolumeSpeed::PlaybackVolumeDown() {
    ChangePlaybackVolume((Hooks.GetVolume ? Hooks.GetVolume() : 0) - 1);
}

void TMainVolumeSpeed::PlaybackVolumeLabelDoubleClick() {
    const int32_t v = Hooks.GetVolume ? Hooks.GetVolume() : 0;
    // Anything below 100 jumps to 100, and 100 or more drops to 0, so repeated double-clicks
    // alternate.
    ChangePlaybackVolume(v >= 100 ? 0 : 100);
}

void TMainVolumeSpeed::UpdatePlaybackVolumeDisplay() {
    const int32_t v = Hooks.GetVolume ? Hooks.GetVolume() : 0;
    // Tag holds the volume last shown, which makes repeated calls cheap and keeps them from
    // notifying.
    if (v == PlaybackVolume.Tag)
        return;
    {
        std::lock_guard lock(FCurrentInformationsStr_CS);
        PlaybackVolume.Tag = v;
        const QString text = QString::number(v) + QLatin1Char('%');
        PlaybackVolume.Hint = QStringLiteral("Playback Volume: ") + text + CRLF + QStringLiteral("Use [") +
                              Shortcut("Action_PlaybackVolumeUP") + QStringLiteral("] and [") +
                              Shortcut("Action_PlaybackVolumeDOWN") + QStringLiteral("] keys to change");
        PlaybackVolumeLabel = QStringLiteral("Volume: ") + text;
        PlaybackVolume.Value = v;
        FCurrentPlaybackVolumeString = PlaybackVolumeLabel;
    }
    NotifyChanged();
}

// ----- speed -----

void TMainVolumeSpeed::UpdateSpeedDisplay() {
    bool changed = false;
    if (Hooks.PlaybackRateMin && Hooks.PlaybackRateMax) {
        // The fader works in thousandths: a rate range of -2.0 to 2.0 becomes -2000 to 2000.
        const int32_t lo = int32_t(std::lround(Hooks.PlaybackRateMin() * 1000.0));
        const int32_t hi = int32_t(std::lround(Hooks.PlaybackRateMax() * 1000.0));
        if (lo != Speed.Min || hi != Speed.Max) {
            Speed.Min = lo;
            Speed.Max = hi;
            changed = true;
        }
    }
    TMediaStatus mode = msPlaying;
    int64_t remaining = 0;
    // A pending delayed start takes over the label and shows a countdown in place of the rate.
    if (Hooks.DelayedStart && Hooks.DelayedStart(mode, remaining)) {
        // Cut down to full tenths of a second, 1234 to 1200, so the text does not change on every
        // call. An overdue start shows 0.
        const int64_t ms = std::max<int64_t>(0, remaining) / 100 * 100;
        const QString text = DelayedStartStatusName(mode) + QStringLiteral(" in ") +
                             (Hooks.TimeText ? Hooks.TimeText(ms) : QString::number(ms)) + QStringLiteral("ms");
        if (Speed.Tag != SpeedTagPending || SpeedLabel != text) {
            // The marker differs from a normal rate in thousandths, so once the start has happened
            // the comparison below fails and the rate text is rebuilt, even if the rate never
            // changed.
            Speed.Tag = SpeedTagPending;
            SpeedLabel = text;
            changed = true;
        }
    } else {
        const double rate = Hooks.GetPlaybackRate ? Hooks.GetPlaybackRate() : 1.0;
        // Differences that vanish in rounding to thousandths do not refresh the display: 1.0002
        // still counts as 1000.
        const int64_t r = std::llround(rate * 1000.0);
        if (r != Speed.Tag) {
            // The fader stops at its end while Tag keeps the true rate. At rate 5 with a maximum
            // of 2000 the fader shows 2000 and Tag holds 5000, so the next call sees no change.
            // The inner max keeps the clamp bounds in order.
            Speed.Value = int32_t(std::clamp<int64_t>(r, Speed.Min, std::max(Speed.Min, Speed.Max)));
            Speed.Tag = r;
            Speed.Hint = QStringLiteral("Speed: ") + FloatToStrDot(float(rate), true, 5, true);
            SpeedLabel = Speed.Hint;
            SpeedLabelHint = Speed.Hint + CRLF + QStringLiteral("Double-click to reset to 1");
            changed = true;
        }
    }
    // One notification covers a new range and a new text together.
    if (changed)
        NotifyChanged();
}

void TMainVolumeSpeed::SetRate(double Rate) {
    // Sets the rate without touching label or fader; without the hook the request is dropped.
    if (Hooks.SetPlaybackRate)
        Hooks.SetPlaybackRate(Rate);
}

void TMainVolumeSpeed::ResetToNormalSpeed() {
    SetRate(1.0);
    ShowSpeedOnScreen();
}

void TMainVolumeSpeed::SpeedLabelDoubleClick() {
    SetRate(1.0);
    // Takes the focus away after the double-click. Unlike ResetToNormalSpeed this path puts no
    // speed text on the output screen.
    if (Hooks.ClearActiveControl)
        Hooks.ClearActiveControl();
}

void TMainVolumeSpeed::Faster() {
    // In free camera mode a held left mouse button blocks the speed keys; Slower does the same.
    if (Hooks.FreeCameraMode && Hooks.FreeCameraMode() && Key(VK_LBUTTON_VOL))
        return;
    const double rate = Hooks.GetPlaybackRate ? Hooks.GetPlaybackRate() : 1.0;
    // Ctrl selects steps of 0.001 instead of 0.01. Rounding to the step removes floating point
    // drift and snaps odd rates to the grid: 1.234 becomes 1.24, or 1.235 with Ctrl. A backwards
    // rate moves toward zero, from -1 to -0.99.
    const double r = Key(VK_CONTROL_VOL) ? std::round((rate + 0.001) * 1000.0) / 1000.0
                                         : std::round((rate + 0.01) * 100.0) / 100.0;
    SetRate(std::min(r, 100.0));
    ShowSpeedOnScreen();
}

void TMainVolumeSpeed::Slower() {
    if (Hooks.FreeCameraMode && Hooks.FreeCameraMode() && Key(VK_LBUTTON_VOL))
        return;
    const double rate = Hooks.GetPlaybackRate ? Hooks.GetPlaybackRate() : 1.0;
    // The mirror of Faster: 1.234 becomes 1.22, or 1.233 with Ctrl. Going down from 0 gives -0.01,
    // so playback turns backwards rather than stopping at zero.
    const double r = Key(VK_CONTROL_VOL) ? std::round((rate - 0.001) * 1000.0) / 1000.0
                                         : std::round((rate - 0.01) * 100.0) / 100.0;
    // Only the lower end needs a limit here, as the step can only decrease the rate.
    SetRate(std::max(r, -100.0));
    ShowSpeedOnScreen();
}

void TMainVolumeSpeed::SpeedDefaultForwards() {
    SetRate(1.0);
}

void TMainVolumeSpeed::SpeedDefaultBackwards() {
    // Without the hook the rate stays as it is; there is no built-in backwards default.
    if (Hooks.PlaybackRateBackwardsDefault)
        SetRate(Hooks.PlaybackRateBackwardsDefault());
}

void TMainVolumeSpeed::SpeedDefaultSlowmotion() {
    if (Hooks.PlaybackRateSlowmotionDefault)
        SetRate(Hooks.PlaybackRateSlowmotionDefault());
}

void TMainVolumeSpeed::SpeedToggle() {
    // Reverses the direction at the same pace, so 1.5 becomes -1.5. An unreadable rate counts as
    // 1.
    SetRate(-(Hooks.GetPlaybackRate ? Hooks.GetPlaybackRate() : 1.0));
}

// ----- continue -----

void TMainVolumeSpeed::ContinueOn() {
    if (Hooks.SetContinueFlag)
        Hooks.SetContinueFlag(true);
}

void TMainVolumeSpeed::ContinueOff() {
    if (Hooks.SetContinueFlag)
        Hooks.SetContinueFlag(false);
}

void TMainVolumeSpeed::ContinueToggle() {
    if (!Hooks.SetContinueFlag)
        return;
    // A missing ContinueFlag hook counts as off, so the toggle then switches on.
    const bool on = !(Hooks.ContinueFlag && Hooks.ContinueFlag());
    Hooks.SetContinueFlag(on);
    // The toggle borrows the image of the ON or OFF action that matches the new state.
    if (Actions)
        Actions->SetImageIndex(QStringLiteral("Action_Playback_Continue_Toggle"),
                               Actions->ImageIndex(on ? QStringLiteral("Action_Playback_Continue_ON")
                                                      : QStringLiteral("Action_Playback_Continue_OFF")));
}

// ----- texts -----

QString TMainVolumeSpeed::GetVolumeInfoStr() const {
    // Uses the lock under which both strings are written, so neither is read halfway through a
    // change.
    std::lock_guard lock(FCurrentInformationsStr_CS);
    return FCurrentPlaybackVolumeString + CRLF + FCurrentApplicationVolumeInfoStr;
}

QString TMainVolumeSpeed::GetInfoStr_CPUUsage() const {
    // The returned copy is made before the lock is released, so the caller can use it without
    // locking.
    std::lock_guard lock(CS_InfoStr);
    return FInfoStr_CPUUsage;
}

QString TMainVolumeSpeed::GetInfoStr_CPUUsageShort() const {
    std::lock_guard lock(CS_InfoStr);
    return FInfoStr_CPUUsageShort;
}

QString TMainVolumeSpeed::GetInfoStr_HDUsage() const {
    std::lock_guard lock(CS_InfoStr);
    return FInfoStr_HDUsage;
}

QString TMainVolumeSpeed::GetInfoStr_IdleFreq() const {
    // Needs no lock, as the text comes straight from the hook and is not stored here.
    return Hooks.IdleFrequencyText ? Hooks.IdleFrequencyText() : QString();
}

void TMainVolumeSpeed::SetInfoStr_Usage(const QString& CPU, const QString& CPUShort, const QString& HD) {
    // The three texts change together under one lock. Each getter locks for itself, so two getter
    // calls in a row can still fall on either side of an update.
    std::lock_guard lock(CS_InfoStr);
    FInfoStr_CPUUsage = CPU;
    FInfoStr_CPUUsageShort = CPUShort;
    FInfoStr_HDUsage = HD;
}

void BindVolumeSpeedActions(TMainActionRegistry& Actions, TMainVolumeSpeed& V) {
    // Set here so that hints built from now on can name their shortcuts. The bindings refer to V,
    // so it must outlive them.
    V.Actions = &Actions;
    const struct {
        const char* Name;
        void (TMainVolumeSpeed::*Run)();
    } table[] = {
        {"Action_ApplicationVolumeUp", &TMainVolumeSpeed::MasterVolumeUp},
        {"Action_ApplicationVolumeDown", &TMainVolumeSpeed::MasterVolumeDown},
        {"Action_ApplicationVolumeMuteON", &TMainVolumeSpeed::MuteOn},
        {"Action_ApplicationVolumeMuteOFF", &TMainVolumeSpeed::MuteOff},
        {"Action_ApplicationVolumeMuteTOGGLE", &TMainVolumeSpeed::MuteToggle},
        {"Action_PlaybackVolumeUP", &TMainVolumeSpeed::PlaybackVolumeUp},
        {"Action_PlaybackVolumeDOWN", &TMainVolumeSpeed::PlaybackVolumeDown},
        {"Action_Speed_ResetToOne", &TMainVolumeSpeed::ResetToNormalSpeed},
        {"Action_Speed_Faster", &TMainVolumeSpeed::Faster},
        {"Action_Speed_Slower", &TMainVolumeSpeed::Slower},
        {"Action_Playback_Speed_Default_Vorwards", &TMainVolumeSpeed::SpeedDefaultForwards},
        {"Action_Playback_Speed_Default_Backwards", &TMainVolumeSpeed::SpeedDefaultBackwards},
        {"Action_Playback_Speed_Default_Slowmotion_Vorwards", &TMainVolumeSpeed::SpeedDefaultSlowmotion},
        {"Action_Playback_Speed_Toggle", &TMainVolumeSpeed::SpeedToggle},
        {"Action_Playback_Continue_ON", &TMainVolumeSpeed::ContinueOn},
        {"Action_Playback_Continue_OFF", &TMainVolumeSpeed::ContinueOff},
        {"Action_Playback_Continue_Toggle", &TMainVolumeSpeed::ContinueToggle},
    };
    for (const auto& e : table) {
        // Copies the member pointer, because the table is gone by the time an action is triggered.
        auto run = e.Run;
        Actions.Bind(QLatin1String(e.Name), [&V, run] { (V.*run)(); });
    }
    // Bound apart from the table since these two call a hook with a fixed step of 0.1 up or down
    // and have no method of their own.
    Actions.Bind(QStringLiteral("Action_SpeedINC_AV_LoopePlayer"), [&V] {
        if (V.Hooks.ChangeLoopPlayersSpeed)
            V.Hooks.ChangeLoopPlayersSpeed(0.1);
    });
    Actions.Bind(QStringLiteral("Action_SpeedDEC_AV_LoopePlayer"), [&V] {
        if (V.Hooks.ChangeLoopPlayersSpeed)
            V.Hooks.ChangeLoopPlayersSpeed(-0.1);
    });
}

} // namespace marlith
