// The transport of the show as the main window offers it.

#include "editor/forms/mainwindow/MainActions_Transport.h"

#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "model/commands/ShowModel_Interfaces.h"

#include <QAction>
#include <cmath>

namespace marlith {

namespace transportactions {
// These follow the Windows virtual-key codes because Key hands them unchanged to the KeyDown hook
// or to GetAsyncKeyStateIfActive.
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
// Toggles accept one change per this many milliseconds.
constexpr int64_t ToggleDebounceMS = 100;
// Fast forward and backward step at most once per this many milliseconds.
constexpr int64_t PrevNextPauseMS = 50;
} // namespace transportactions

using namespace transportactions;

// The debounce, the stepping pause and the speed text's end time all come from this one clock, so
// their differences stay comparable.
int64_t TMainTransport::Now() const {
    return Hooks.Clock ? Hooks.Clock() : ProgramClockMS();
}

bool TMainTransport::Key(int VK) const {
    if (Hooks.KeyDown)
        return Hooks.KeyDown(VK);
    // A negative state means that the key is down: the top bit of the key state is its sign.
    return GetAsyncKeyStateIfActive(VK) < 0;
}

bool TMainTransport::ProjectOpen() const {
    return Hooks.Timeline && Hooks.Timeline() != nullptr;
}

TMediaStatus TMainTransport::Status() const {
    return Hooks.Status ? Hooks.Status() : msClosed;
}

void TMainTransport::Request(TMediaStatus Value, bool FromOperator) {
    if (Hooks.RequestStatus)
        Hooks.RequestStatus(Value, FromOperator);
}

void TMainTransport::Global_StartPlaying(bool FromOperator) {
    // Cleared ahead of both checks, so a pending deferred start is dropped even when the show
    // already plays or no project is open.
    if (StartPlaying)
        *StartPlaying = false;
    if (Status() == msPlaying)
        return;
    if (ProjectOpen())
        Request(msPlaying, FromOperator);
}

void TMainTransport::Global_PausePlaying(bool FromOperator) {
    if (ProjectOpen())
        Request(msPaused, FromOperator);
}

void TMainTransport::Global_StopPlaying(bool FromOperator) {
    if (ProjectOpen())
        Request(msStopped, FromOperator);
}

// Any status other than msPlaying leads to a start. The debounce is shared with StopPause: after a
// toggle at 5000 ms, either one is ignored at 5060 and accepted at 5100.
void TMainTransport::StartPause() {
    if (Now() - LastTransportToggleTime < ToggleDebounceMS)
        return;
    if (ProjectOpen()) {
        if (Status() == msPlaying)
            Global_PausePlaying(true);
        else
            Global_StartPlaying(true);
    }
    // Read again after the request, so the time the request took does not use up the debounce. It
    // is also set when no project is open.
    LastTransportToggleTime = Now();
}

// From playing or paused this stops; only from msStopped does it pause. Two accepted calls while
// playing therefore ask for a stop and, once that status is reached, for a pause.
void TMainTransport::StopPause() {
    if (Now() - LastTransportToggleTime < ToggleDebounceMS)
        return;
    if (ProjectOpen()) {
        if (Status() == msStopped)
            Global_PausePlaying(true);
        else
            Global_StopPlaying(true);
    }
    LastTransportToggleTime = Now();
}

int64_t TMainTransport::StepMS() const {
    const bool ctrl = Key(VK_CONTROL);
    const bool shift = Key(VK_SHIFT);
    // The pair is tested first, since either single test below would also match it. The steps are
    // one minute for both keys, 100 ms for Ctrl, 1 ms for Shift and one second for none.
    if (ctrl && shift)
        return 60000;
    if (ctrl)
        return 100;
    if (shift)
        return 1;
    return 1000;
}

void TMainTransport::GlobalPosition_Next() {
    Move(1);
}

void TMainTransport::GlobalPosition_Prev() {
    Move(-1);
}

void TMainTransport::Move(int Sign) {
    // Keeps a hook called below from starting a second step while this one is still running.
    if (GlobalPositionPrevNext_Rekursion)
        return;
    // Despite its name, the field holds the time the last step finished, so the pause counts from
    // the end of a step, however long that step took.
    if (Now() - NextGlobalPositionPrevNext < PrevNextPauseMS)
        return;
    // The mouse steers a free camera: the keys belong to it.
    if (Hooks.FreeCameraMode && Hooks.FreeCameraMode() && Key(VK_LBUTTON))
        return;
    GlobalPositionPrevNext_Rekursion = true;
    // The destructor runs on every return from here on, so the guard is released and the pause
    // restarts even when the wave editor took the step or no timeline is open. The returns above
    // leave both fields untouched.
    struct TDone {
        TMainTransport* T;
        ~TDone() {
            T->NextGlobalPositionPrevNext = T->Now();
            T->GlobalPositionPrevNext_Rekursion = false;
        }
    } done{this};

    const int64_t step = StepMS();
    if (Hooks.WaveEditorActive && Hooks.WaveEditorActive()) {
        if (Hooks.WaveEditorSpulen)
            Hooks.WaveEditorSpulen(Sign * step);
        return;
    }
    TMehrSpurControlView* c = Hooks.Timeline ? Hooks.Timeline() : nullptr;
    if (!c || !Hooks.PlayPosition || !Hooks.SetPlayPosition)
        return;
    auto toPos = [this](int64_t MS) { return Hooks.MSToPosition ? Hooks.MSToPosition(MS) : MS * 10000; };
    auto toMS = [this](int64_t P) { return Hooks.PositionToMS ? Hooks.PositionToMS(P) : P / 10000; };
    // Whole milliseconds: the conversions truncate towards zero.
    const int64_t moved = Hooks.PlayPosition() + Sign * toPos(step);
    // With the default conversions, a play position of 12,345,678 and a step of 1000 ms give
    // 22,345,678, which is 2234 whole ms, so 22,340,000 is set.
    Hooks.SetPlayPosition(toPos(toMS(moved)));

    const bool visible = Hooks.MainWindowVisible && Hooks.MainWindowVisible();
    // The timeline is asked for again because setting the position runs hooks that may close or
    // change the project; c is used further only if it is still the current one.
    if (!visible || !Hooks.Timeline || Hooks.Timeline() != c)
        return;
    if (!Hooks.ScrollMode || Hooks.ScrollMode() == smNone)
        return;
    // Read back rather than taken from moved, so that scrolling follows the position actually in
    // force.
    const int64_t play = Hooks.PlayPosition();
    const int64_t bereich = c->Bereich();
    const float faktor = Hooks.ScrollFaktor ? Hooks.ScrollFaktor(c) : 0.1f;
    const int64_t margin = int64_t(std::nearbyint(double(bereich) * double(faktor)));
    const int64_t pos = c->Position();
    // With a view of 100,000,000 starting at 0 and a factor of 0.1, the margin is 10,000,000: a
    // play position strictly between 10,000,000 and 90,000,000 only refreshes the locator. At
    // 95,000,000 the view moves to 45,000,000, which puts the play position in its middle. Both
    // scrolling modes are treated alike here.
    if (play > pos + margin && play < pos + bereich - margin) {
        if (Hooks.LocatorAnzeige)
            Hooks.LocatorAnzeige();
    } else {
        c->SetPosition(play - bereich / 2);
    }
}

bool TMainTransport::AnyMouseButtonDown() const {
    return Key(VK_LBUTTON) || Key(VK_RBUTTON);
}

void TMainTransport::SpeedSliderChanged(int32_t Value) {
    // Setting the slider from code also reports a change; without this test such an update would
    // be sent back as a new rate.
    if (!AnyMouseButtonDown())
        return;
    if (Hooks.SetPlaybackRate)
        Hooks.SetPlaybackRate(SpeedSliderRate(Value));
    if (Hooks.DisplayPlayStatus && Hooks.DisplayPlayStatus())
        FTimeUntilShowSpeedInfoStrOnScreen = Now() + 1000;
    if (Hooks.SpeedChanged)
        Hooks.SpeedChanged();
    NextTime_NeedsRepaint_ControlBar_Oben = 0;
}

void TMainTransport::PlaybackVolumeSliderChanged(int32_t Value) {
    if (!AnyMouseButtonDown())
        return;
    // The slider value is passed on unscaled, unlike the speed, which is divided by 1000.
    if (Hooks.ChangePlaybackVolume)
        Hooks.ChangePlaybackVolume(Value);
    NextTime_NeedsRepaint_ControlBar_Oben = 0;
}

void TMainTransport::ApplicationVolumeSliderChanged(int32_t Value) {
    if (!AnyMouseButtonDown())
        return;
    if (Hooks.SetMasterVolume)
        Hooks.SetMasterVolume(Value);
    if (Hooks.MixerChanged)
        Hooks.MixerChanged();
    NextTime_NeedsRepaint_ControlBar_Oben = 0;
}

namespace {
// Copies the image and the hint of the chosen sub-action onto the mode action.
void ShowModeOf(TMainActionRegistry& Actions, const char* ModeAction, const char* SubAction) {
    QAction* mode = Actions.Action(QLatin1String(ModeAction));
    QAction* sub = Actions.Action(QLatin1String(SubAction));
    // Both actions must exist before anything is copied, so the mode action never shows a mix of
    // two modes.
    if (!mode || !sub)
        return;
    Actions.SetImageIndex(QLatin1String(ModeAction), Actions.ImageIndex(QLatin1String(SubAction)));
    mode->setIcon(sub->icon());
    mode->setStatusTip(sub->statusTip());
    mode->setToolTip(sub->toolTip());
    // Checks the chosen sub-action only; the others are not unchecked here.
    sub->setChecked(true);
}
} // namespace

// The mode is stored first and so takes effect even when the actions to display it are missing.
void SetPlayModeAction(TMainActionRegistry& Actions, TPlayMode& Field, TPlayMode Value) {
    Field = Value;
    static const char* subs[] = {"Action_Playback_Playmode_Normal", "Action_Playback_Playmode_Looparea",
                                 "Action_Playback_Playmode_Excludearea"};
    // The number of the mode is the index into subs, so the names must stay in the order of the
    // enum. A value of 3 or more is stored but changes no action.
    if (int(Value) < 3)
        ShowModeOf(Actions, "Action_Playback_Playmode", subs[int(Value)]);
}

// Works like SetPlayModeAction, but the field is a plain int32_t, so the mode is stored as its
// number.
void SetScrollModeAction(TMainActionRegistry& Actions, int32_t& Field, TScrollMode Value) {
    Field = int32_t(Value);
    static const char* subs[] = {"Action_Playback_ScrollMode_Noscrolling", "Action_Playback_ScrollMode_Pagescrolling",
                                 "Action_Playback_ScrollMode_Softscrolling"};
    if (int(Value) < 3)
        ShowModeOf(Actions, "Action_Playback_Scrollmode", subs[int(Value)]);
}

// The bound functions keep pointers to Actions, T, PlayMode and ScrollMode, so all four must live
// as long as the bindings can be triggered.
void BindTransportActions(TMainActionRegistry& Actions, TMainTransport& T, TPlayMode& PlayMode,
                          int32_t& ScrollMode) {
    auto bind = [&Actions](const char* Name, std::function<void()> Fn) {
        Actions.Bind(QLatin1String(Name), std::move(Fn));
    };
    TMainTransport* t = &T;
    for (const char* n : {"Action_Playback_Start", "Action_Playback_Start_NoIcon"})
        bind(n, [t] { t->Global_StartPlaying(true); });
    for (const char* n : {"Action_Playback_Pause", "Action_Playback_Pause_NoIcon"})
        bind(n, [t] { t->Global_PausePlaying(true); });
    for (const char* n : {"Action_Playback_Stop", "Action_Playback_Stop_NoIcon"})
        bind(n, [t] { t->Global_StopPlaying(true); });
    bind("Action_Playback_StartPause", [t] { t->StartPause(); });
    bind("Action_Playback_StopPause", [t] { t->StopPause(); });
    // A held key starts, pauses or stops the show once: a toggle would
    // otherwise flip on every repeat of the key.
    for (const char* n : {"Action_Playback_Start", "Action_Playback_Start_NoIcon", "Action_Playback_Pause",
                          "Action_Playback_Pause_NoIcon", "Action_Playback_Stop", "Action_Playback_Stop_NoIcon",
                          "Action_Playback_StartPause", "Action_Playback_StopPause"})
        if (QAction* action = Actions.Action(QLatin1String(n)))
            action->setAutoRepeat(false);
    // The two stepping actions are left out of the auto-repeat list above: a held key may go on
    // stepping, and Move limits the pace.
    bind("Action_ShortCut_GlobalPosition_Next", [t] { t->GlobalPosition_Next(); });
    bind("Action_ShortCut_GlobalPosition_Prev", [t] { t->GlobalPosition_Prev(); });
    TMainActionRegistry* a = &Actions;
    TPlayMode* pm = &PlayMode;
    int32_t* sm = &ScrollMode;
    bind("Action_Playback_Playmode_Normal", [a, pm] { SetPlayModeAction(*a, *pm, pmNormal); });
    bind("Action_Playback_Playmode_Looparea", [a, pm] { SetPlayModeAction(*a, *pm, pmLoopBereich); });
    bind("Action_Playback_Playmode_Excludearea", [a, pm] { SetPlayModeAction(*a, *pm, pmExcludeBereich); });
    bind("Action_Playback_ScrollMode_Noscrolling", [a, sm] { SetScrollModeAction(*a, *sm, smNone); });
    bind("Action_Playback_ScrollMode_Pagescrolling", [a, sm] { SetScrollModeAction(*a, *sm, smPages); });
    bind("Action_Playback_ScrollMode_Softscrolling", [a, sm] { SetScrollModeAction(*a, *sm, smSoft); });
    // The two mode actions only show the current mode.
    bind("Action_Playback_Playmode", [] {});
    bind("Action_Playback_Scrollmode", [] {});
}

} // namespace marlith
