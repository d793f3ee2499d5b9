// The operator's actions on the show, on a timeline stand-in with an
// injected clock and key state: the transport toggles and steps, the view
// and area numbers, track sizes, the wheel, the editor table and the D-VEX
// switches.

#include "editor/EditorFixture.h"
#include "editor/forms/mainwindow/MainActions_DVEX.h"
#include "editor/forms/mainwindow/MainActions_Drops.h"
#include "editor/forms/mainwindow/MainActions_Edit.h"
#include "editor/forms/mainwindow/MainActions_Menus.h"
#include "editor/forms/mainwindow/MainActions_Modes.h"
#include "editor/forms/mainwindow/MainActions_Transport.h"
#include "editor/forms/mainwindow/MainActions_View.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/commands/ShowModel_Interfaces.h"

#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSpinBox>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

using namespace marlith;

namespace {

constexpr int64_t PosMS = 10000; // one millisecond in positions

// Stores what the actions set and counts how they set it. Scrolls and Zooms are separate because a
// test must tell a moved view from a rescaled one, and must notice a call that writes the value
// already there. The locator has no setter here, so tests write FLocator directly.
class TShowTimeline final : public editortest::TNullTimelineView {
public:
    bool Visible() const override { return FVisible; }
    void SetVisible(bool V) override { FVisible = V; }
    TSBMModus SpurBearbeitungsModus() const override { return Mode; }
    void SetSpurBearbeitungsModus(TSBMModus V) override { Mode = V; }
    int64_t AreaStart() const override { return FAreaStart; }
    void SetAreaStart(int64_t V) override { FAreaStart = V; }
    int64_t AreaStop() const override { return FAreaStop; }
    void SetAreaStop(int64_t V) override { FAreaStop = V; }
    int64_t Locator() const override { return FLocator; }
    int64_t Position() const override { return FPosition; }
    int64_t Bereich() const override { return FBereich; }
    void SetPosition(int64_t V) override {
        FPosition = V;
        ++Scrolls;
    }
    void SetPositionBereich(int64_t P, int64_t B) override {
        FPosition = P;
        FBereich = B;
        ++Zooms;
    }
    void ScrollVertical(int32_t D) override { VerticalScroll += D; }
    TSBMModus Mode = SBM_Normal;
    bool FVisible = true;
    int64_t FAreaStart = 0, FAreaStop = 0, FLocator = 0;
    int64_t FPosition = 0, FBereich = 20000 * PosMS;
    int Scrolls = 0, Zooms = 0;
    int32_t VerticalScroll = 0;
};

// A transport on the stand-in: the clock, the keys, the media status and
// the play position are the test's.
struct TTransportRig {
    // The hooks capture this and read the fields when called, so a test steers the transport by
    // assigning to the rig. A copied or moved rig would leave them pointing at the old object;
    // each test builds its rig in place.
    TTransportRig() {
        auto& h = T.Hooks;
        h.Clock = [this] { return Now; };
        h.KeyDown = [this](int Key) { return Keys.count(Key) > 0; };
        // A closed project is expressed as a null timeline.
        h.Timeline = [this]() -> TMehrSpurControlView* { return ProjectOpen ? &Timeline : nullptr; };
        h.Status = [this] { return Status; };
        // The request takes effect at once, so the next toggle already sees the new status. The
        // counter shows requests that were rejected, which the status alone could not.
        h.RequestStatus = [this](TMediaStatus S, bool FromOperator) {
            Status = S;
            ++Requests;
            LastFromOperator = FromOperator;
        };
        h.PlayPosition = [this] { return Play; };
        h.SetPlayPosition = [this](int64_t P) { Play = P; };
        h.MainWindowVisible = [] { return true; };
        h.ScrollMode = [this] { return Scroll; };
        h.ScrollFaktor = [](TMehrSpurControlView*) { return 0.1f; };
        h.LocatorAnzeige = [this] { ++LocatorShown; };
        h.SetPlaybackRate = [this](double R) { Rate = R; };
        // The transport receives the address of the flag and clears it through that pointer, so
        // the flag lives in the rig and has to exist as long as the transport is used.
        T.StartPlaying = &StartPlaying;
    }
    TMainTransport T;
    TShowTimeline Timeline;
    int64_t Now = 1000;
    std::set<int> Keys;
    bool ProjectOpen = true;
    TMediaStatus Status = msStopped;
    int Requests = 0;
    bool LastFromOperator = false;
    int64_t Play = 0;
    TScrollMode Scroll = smPages;
    int LocatorShown = 0;
    double Rate = 1.0;
    bool StartPlaying = true;
};

} // namespace

TEST(TransportTest, TogglesShareOneDebounceAndAHeldKeyChangesEveryTenthSecond) {
    TTransportRig r;
    r.T.StartPause();
    EXPECT_EQ(r.Status, msPlaying);
    EXPECT_TRUE(r.LastFromOperator);
    r.Now = 1050;
    r.T.StartPause();
    // StopPause is a different action but is rejected as well, because 50 ms after the accepted
    // StartPause the shared wait is still running.
    r.T.StopPause();
    EXPECT_EQ(r.Requests, 1);
    EXPECT_EQ(r.Status, msPlaying);
    // A rejected toggle leaves the time: a key held from here on changes at
    // 1100, 1200 and 1300.
    for (r.Now = 1060; r.Now <= 1300; r.Now += 20)
        r.T.StartPause();
    // One request from time 1000 plus three from the loop. Exactly 100 ms is enough to be
    // accepted, and the status goes from playing to paused at 1100, playing at 1200 and paused at
    // 1300.
    EXPECT_EQ(r.Requests, 4);
    EXPECT_EQ(r.Status, msPaused);
    r.Now = 1400;
    // StopPause alternates between two states: from paused it stops, and 100 ms later, from
    // stopped, it goes to paused.
    r.T.StopPause();
    EXPECT_EQ(r.Status, msStopped);
    r.Now = 1500;
    r.T.StopPause();
    EXPECT_EQ(r.Status, msPaused);
}

TEST(TransportTest, NothingWithoutAProjectAndAStartWhilePlayingOnlyClearsTheRequest) {
    TTransportRig r;
    r.ProjectOpen = false;
    r.T.StartPause();
    r.T.Global_StopPlaying(true);
    r.T.GlobalPosition_Next();
    EXPECT_EQ(r.Requests, 0);
    EXPECT_EQ(r.Play, 0);
    // The time is taken before the project is looked for, so a toggle that did nothing still
    // starts the wait for the next one.
    EXPECT_EQ(r.T.LastTransportToggleTime, 1000) << "the toggle still takes the time";
    r.ProjectOpen = true;
    r.Status = msPlaying;
    // A pending start request meets a show that already plays: the flag is cleared through the
    // pointer and no status is requested.
    r.StartPlaying = true;
    r.T.Global_StartPlaying(false);
    EXPECT_FALSE(r.StartPlaying);
    EXPECT_EQ(r.Requests, 0);
}

TEST(TransportTest, FastForwardAndBackwardStepByTheKeysHeldInWholeMilliseconds) {
    struct TCase {
        std::set<int> Keys;
        int64_t StepMS;
    };
    // The key codes combine: neither held gives a second, 0x10 a millisecond, 0x11 a tenth of a
    // second, and both together a whole minute, which is more than either alone.
    const TCase cases[] = {{{}, 1000}, {{0x10}, 1}, {{0x11}, 100}, {{0x10, 0x11}, 60000}};
    for (const TCase& c : cases) {
        TTransportRig r;
        r.Keys = c.Keys;
        // The extra 1234 units are less than a millisecond and must vanish. With the 1 ms step,
        // 3,000,001,234 + 10,000 is cut down to 3,000,010,000.
        r.Play = 5 * 60000 * PosMS + 1234;
        r.T.GlobalPosition_Next();
        // The moved position is truncated to whole milliseconds.
        EXPECT_EQ(r.Play, (5 * 60000 + c.StepMS) * PosMS) << c.StepMS;
        // Lets the 50 ms wait between steps pass, or the step back would be rejected. That step
        // ends at exactly five minutes, not at the start value, since the remainder was lost on
        // the way forward.
        r.Now += 50;
        r.T.GlobalPosition_Prev();
        EXPECT_EQ(r.Play, 5 * 60000 * PosMS) << c.StepMS;
    }
}

TEST(TransportTest, StepsWaitFiftyMillisecondsAndTheWaveEditorTakesThemWhenActive) {
    TTransportRig r;
    r.T.GlobalPosition_Next();
    // At 49 ms the step is rejected, and the rejection does not restart the wait: one more
    // millisecond is enough for the next step to count.
    r.Now += 49;
    r.T.GlobalPosition_Next();
    EXPECT_EQ(r.Play, 1000 * PosMS);
    r.Now += 1;
    r.T.GlobalPosition_Next();
    EXPECT_EQ(r.Play, 2000 * PosMS);
    int64_t spulen = 0;
    // With the wave editor active the step goes there, in signed milliseconds, and the play
    // position stays put. Key 0x10 and a step back give -1.
    r.T.Hooks.WaveEditorActive = [] { return true; };
    r.T.Hooks.WaveEditorSpulen = [&](int64_t Step) { spulen += Step; };
    r.Keys = {0x10};
    r.Now += 50;
    r.T.GlobalPosition_Prev();
    EXPECT_EQ(spulen, -1);
    EXPECT_EQ(r.Play, 2000 * PosMS);
    // A free camera steered with the mouse keeps the keys.
    r.T.Hooks.WaveEditorActive = nullptr;
    r.T.Hooks.FreeCameraMode = [] { return true; };
    // Key and camera mode are both set for this check. The time has moved on by 50 ms, so the
    // unchanged position comes from the camera and not from the wait.
    r.Keys = {0x01};
    r.Now += 50;
    r.T.GlobalPosition_Next();
    EXPECT_EQ(r.Play, 2000 * PosMS);
}

TEST(TransportTest, TheViewFollowsOutsideTheMarginsOnly) {
    // View 0..20 s, margin 2 s.
    struct TCase {
        int64_t PlayMS;
        TScrollMode Mode;
        int Scrolls;
        int64_t Position;
    };
    // PlayMS is the position before the step, and the step without keys adds 1000 ms. From 17 s
    // the locator lands at 18 s and the view of 20 s is centred on it: 18 - 10 = 8 s. From 1 s it
    // lands at 2 s, and 2 - 10 gives a start of -8 s, so the view may begin before zero. A locator
    // exactly on a margin already counts as outside.
    const TCase cases[] = {
        {5000, smPages, 0, 0},             // inside: only the locator display
        {17000, smPages, 1, 8000 * PosMS},    // lands at 18 s, on the margin: centred
        {1000, smSoft, 1, -8000 * PosMS},     // lands at 2 s, on the left margin
        {30000, smNone, 0, 0},             // no scrolling at all
    };
    for (const TCase& c : cases) {
        TTransportRig r;
        r.Scroll = c.Mode;
        r.Play = c.PlayMS * PosMS;
        r.T.GlobalPosition_Next();
        EXPECT_EQ(r.Timeline.Scrolls, c.Scrolls) << c.PlayMS;
        EXPECT_EQ(r.Timeline.FPosition, c.Position) << c.PlayMS;
        // The display is updated separately only if the view did not move. With smNone neither
        // happens.
        EXPECT_EQ(r.LocatorShown, c.Scrolls == 0 && c.Mode != smNone ? 1 : 0) << c.PlayMS;
    }
}

TEST(TransportTest, SlidersReactToTheMouseOnly) {
    TTransportRig r;
    // No key is held, as when the program itself moves the slider, so the rate must not follow.
    r.T.SpeedSliderChanged(0);
    EXPECT_DOUBLE_EQ(r.Rate, 1.0);
    r.Keys = {0x01};
    r.T.SpeedSliderChanged(0);
    EXPECT_DOUBLE_EQ(r.Rate, 0.0);
    // Slider values are thousandths of the normal speed: 2000 gives 2.0, and the 0 above gave a
    // rate of 0.
    r.T.SpeedSliderChanged(2000);
    EXPECT_DOUBLE_EQ(r.Rate, 2.0);
    EXPECT_EQ(r.T.NextTime_NeedsRepaint_ControlBar_Oben, 0);
}

namespace {

// Gives the view actions a timeline and two command ranges, the selection and the current command.
// They are kept apart because a view change after an undo consults both.
struct TViewRig {
    TViewRig() {
        auto& h = V.Hooks;
        h.Timeline = [this]() -> TMehrSpurControlView* { return &Timeline; };
        h.Busy = [] { return false; };
        h.MainWindowVisible = [] { return true; };
        h.ScrollFaktor = [](TMehrSpurControlView*) { return 0.1f; };
        // The range is written even if there is no selection, so the return value alone tells
        // whether S and E mean anything.
        h.SelectedExtent = [this](TMehrSpurControlView*, int64_t& S, int64_t& E) {
            S = SelStart;
            E = SelEnd;
            return HasSelection;
        };
        h.CurrentCommand = [this](TMehrSpurControlView*, int64_t& S, int64_t& E) {
            S = CurStart;
            E = CurEnd;
            return HasCurrent;
        };
    }
    TMainViewActions V;
    TShowTimeline Timeline;
    bool HasSelection = false, HasCurrent = false;
    int64_t SelStart = 0, SelEnd = 0, CurStart = 0, CurEnd = 0;
};

} // namespace

TEST(ViewActionsTest, ShowAreaFitsTheAreaInsideTheMargins) {
    TViewRig r;
    // Start and stop are both 0, which counts as no area: the action reports false and leaves the
    // view alone.
    EXPECT_FALSE(r.V.Zoom_Bereich());
    EXPECT_EQ(r.Timeline.Zooms, 0);
    r.Timeline.FAreaStart = 10000 * PosMS;
    r.Timeline.FAreaStop = 20000 * PosMS;
    EXPECT_TRUE(r.V.Zoom_Bereich());
    // A margin of a tenth on each side leaves eight tenths of the view for the area. 10 s / 0.8
    // gives a view of 12.5 s, and its start lies 1.25 s before the area, at 8.75 s.
    EXPECT_EQ(r.Timeline.FBereich, 12500 * PosMS);
    EXPECT_EQ(r.Timeline.FPosition, 8750 * PosMS);
}

TEST(ViewActionsTest, AreaEndsToTheLocatorWithoutAnArea) {
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    TViewRig r;
    r.Timeline.FLocator = 7 * PosMS;
    // Equal ends away from zero are no area either. The 3 ms must not survive as one of the ends
    // when the other is set.
    r.Timeline.FAreaStart = r.Timeline.FAreaStop = 3 * PosMS;
    r.V.Area_StartToLocator();
    EXPECT_EQ(r.Timeline.FAreaStart, 7 * PosMS);
    // Without an area the open end goes to the limit of its side: the largest position here, and 0
    // when the end is set to the locator further down.
    EXPECT_EQ(r.Timeline.FAreaStop, max);
    r.V.Area_UnMark();
    r.V.Area_EndToLocator();
    EXPECT_EQ(r.Timeline.FAreaStart, 0);
    EXPECT_EQ(r.Timeline.FAreaStop, 7 * PosMS);
    // With an area only the one end moves.
    r.Timeline.FLocator = 2 * PosMS;
    r.V.Area_StartToLocator();
    EXPECT_EQ(r.Timeline.FAreaStart, 2 * PosMS);
    EXPECT_EQ(r.Timeline.FAreaStop, 7 * PosMS);
}

TEST(ViewActionsTest, ShowSelectedKeepsTheZoomForAShortCommandAndAfterUndo) {
    TViewRig r;
    r.HasSelection = true;
    r.SelStart = 60000 * PosMS;
    // The command lasts 50 ms. Fitting it would blow it up to the full width, so the 20 s view is
    // kept and moved to start a tenth of its length, 2 s, before the command.
    r.SelEnd = 60050 * PosMS;
    ASSERT_TRUE(r.V.Zoom_Selected(true));
    EXPECT_EQ(r.Timeline.FBereich, 20000 * PosMS);
    EXPECT_EQ(r.Timeline.FPosition, 58000 * PosMS) << "the command sits at the left margin";
    // A view narrower than a second is the exception to keeping the zoom: 500 ms is widened to
    // 1000 ms.
    r.Timeline.FBereich = 500 * PosMS;
    r.V.Zoom_Selected(true);
    EXPECT_EQ(r.Timeline.FBereich, 1000 * PosMS);

    // After an undo: a partly visible current command keeps the view.
    r.Timeline.FPosition = 0;
    r.Timeline.FBereich = 20000 * PosMS;
    r.HasCurrent = true;
    // The view covers 0 to 20 s and the current command 19 to 25 s, so one second of it can be
    // seen. That is enough for the view to stay.
    r.CurStart = 19000 * PosMS;
    r.CurEnd = 25000 * PosMS;
    const int zooms = r.Timeline.Zooms;
    r.V.Zoom_Selected(false);
    EXPECT_EQ(r.Timeline.Zooms, zooms);
    // Not visible: the margin is three times as wide.
    r.CurStart = 40000 * PosMS;
    r.CurEnd = 41000 * PosMS;
    // Visibility is judged by the current command at 40 s, but the view is placed by the selection
    // at 60 s. Three margins of 2 s put the start close to 54 s, and the length stays 20 s.
    r.V.Zoom_Selected(false);
    EXPECT_EQ(r.Timeline.FBereich, 20000 * PosMS);
    // The timeline's scroll factor is a single-precision 0.1.
    EXPECT_EQ(r.Timeline.FPosition, 60000 * PosMS - std::llround(20000.0 * PosMS * 3 * double(0.1f)));
}

TEST(ViewActionsTest, TrackSizesAnchorOnTheTrackNearestTheMiddle) {
    struct TCase {
        std::vector<bool> Selected;
        int32_t Anchor;
        std::vector<int32_t> Sized;
    };
    // The tracks lie at 50, 150, 250 and 350 in a height of 400, so the middle is 200. Tracks 0
    // and 3 are both 150 away from it and the first wins again. With a selection, unselected
    // tracks are neither resized nor considered as anchor, even if they are nearer.
    const TCase cases[] = {
        {{false, false, false, false}, 1, {0, 1, 2, 3}}, // tie 150/250: the first wins
        {{true, false, false, true}, 0, {0, 3}},
        {{false, false, true, false}, 2, {2}},
    };
    for (const TCase& c : cases) {
        TViewRig r;
        std::vector<int32_t> sized;
        // Starts at -2 because -1 is the start value of the anchor below; a relayout that was
        // never called cannot look like a match.
        int32_t relaidAround = -2;
        r.V.Hooks.TrackPlaces = [&](TMehrSpurControlView*, int32_t& H) {
            H = 400;
            std::vector<TTrackPlace> p;
            for (size_t i = 0; i < c.Selected.size(); ++i)
                p.push_back({c.Selected[i], int32_t(50 + 100 * i)});
            return p;
        };
        r.V.Hooks.SetTrackSize = [&](TMehrSpurControlView* T, int32_t I, TTrackSize S) {
            // Checked inside the hook, since the control is visible again by the time the action
            // returns.
            EXPECT_FALSE(T->Visible()) << "the control is hidden meanwhile";
            EXPECT_EQ(S, tsBig);
            sized.push_back(I);
        };
        r.V.Hooks.RelayoutTracks = [&](TMehrSpurControlView*, int32_t A) { relaidAround = A; };
        int32_t anchor = -1;
        ASSERT_TRUE(r.V.ChangeSelectedOrAllTracksHeight(tsBig, &anchor));
        EXPECT_EQ(anchor, c.Anchor);
        EXPECT_EQ(relaidAround, c.Anchor);
        EXPECT_EQ(sized, c.Sized);
        EXPECT_TRUE(r.Timeline.Visible());
    }
}

TEST(ViewActionsTest, TheWheelActsByItsModifiers) {
    struct TCase {
        TWheelKeys Keys;
        int32_t Delta;
        int32_t Vertical;
        int64_t Position;
        int ZoomIn, ZoomOut;
        double HeightFactor;
    };
    // Without modifiers a delta of 120 scrolls by 120 / 3 = 40, and 3000 is first cut to 1000,
    // giving 333. The first and the fourth key scroll sideways: 40 pixels at 100 samples each are
    // 4000 positions, with the sign turned round. The second key zooms, in for a negative delta.
    // The first and second together scale the track heights by 1.2 or its inverse. The third key
    // does nothing, yet the wheel still counts as handled.
    const TCase cases[] = {
        {{}, 120, 40, 0, 0, 0, 0},
        {{}, 3000, 333, 0, 0, 0, 0}, // clamped to 1000
        {{true, false, false, false}, -120, 0, 4000, 0, 0, 0},
        {{false, false, false, true}, 120, 0, -4000, 0, 0, 0},
        {{false, true, false, false}, -120, 0, 0, 1, 0, 0},
        {{false, true, false, false}, 120, 0, 0, 0, 1, 0},
        {{true, true, false, false}, -120, 0, 0, 0, 0, 1.2},
        {{true, true, false, false}, 120, 0, 0, 0, 0, 1.0 / 1.2},
        {{false, false, true, false}, 120, 0, 0, 0, 0, 0},
    };
    for (const TCase& c : cases) {
        TViewRig r;
        int in = 0, out = 0;
        // Zero is not a factor the wheel produces, so it marks rows in which the height hook must
        // not run.
        double factor = 0;
        r.V.Hooks.SamplesPerPixel = [](TMehrSpurControlView*) { return 100.0; };
        r.V.Hooks.Zoom = [&](bool In) { ++(In ? in : out); };
        r.V.Hooks.ZoomTrackHeights = [&](TMehrSpurControlView*, double F) { factor = F; };
        EXPECT_TRUE(r.V.MouseWheel(c.Delta, c.Keys, true));
        EXPECT_EQ(r.Timeline.VerticalScroll, c.Vertical) << c.Delta;
        EXPECT_EQ(r.Timeline.FPosition, c.Position) << c.Delta;
        EXPECT_EQ(in, c.ZoomIn);
        EXPECT_EQ(out, c.ZoomOut);
        EXPECT_DOUBLE_EQ(factor, c.HeightFactor);
    }
    TViewRig r;
    // The last argument refuses the wheel: the same delta that scrolled by 40 above now returns
    // false and moves nothing.
    EXPECT_FALSE(r.V.MouseWheel(120, {}, false));
    EXPECT_EQ(r.Timeline.VerticalScroll, 0);
}

TEST(ViewActionsTest, AFocusedListOrFieldKeepsItsOwnWheel) {
    QListWidget list;
    QSpinBox spin;
    QLabel label;
    // These two widgets use the wheel themselves, so the timeline must not take it from them. A
    // label or no focused widget at all leaves it to the timeline.
    EXPECT_TRUE(ActiveControlTakesMouseWheel(&list));
    EXPECT_TRUE(ActiveControlTakesMouseWheel(&spin));
    EXPECT_FALSE(ActiveControlTakesMouseWheel(&label));
    EXPECT_FALSE(ActiveControlTakesMouseWheel(nullptr));
}

TEST(ModeActionsTest, LockedEditingRefusesEveryStateAndTheLastModeTogglesTheLock) {
    TShowTimeline tl;
    TMainModeActions m;
    m.Hooks.Timeline = [&]() -> TMehrSpurControlView* { return &tl; };
    m.Hooks.Busy = [] { return false; };
    int locks = 0;
    // The hook sets the mode itself, as the actions leave locking to it. Later steps have to put
    // the mode back to normal first.
    m.Hooks.LockEditing = [&] {
        ++locks;
        tl.Mode = SBM_Locked;
    };
    tl.Mode = SBM_Locked;
    for (const TEditStateRule& rule : EditStateRules())
        EXPECT_FALSE(m.ToggleState(rule)) << rule.Action;
    EXPECT_EQ(tl.Mode, SBM_Locked);
    tl.Mode = SBM_Normal;
    // The normal state is asked for while it is already active. There is no other state to fall
    // back to, so this locks the editing.
    m.Activate_LastEditMode(SBM_Normal);
    EXPECT_EQ(locks, 1);
    tl.Mode = SBM_Normal;
    m.Activate_LastEditMode(SBM_InsertDVEXFlashCommands);
    EXPECT_EQ(tl.Mode, SBM_InsertDVEXFlashCommands);
    // Asking for an insertion state that is already active leads back to normal editing and not to
    // the lock.
    m.Activate_LastEditMode(SBM_InsertDVEXFlashCommands);
    EXPECT_EQ(tl.Mode, SBM_Normal);
}

TEST(ModeActionsTest, TheCompleteStatusStateTakesTheRepeatOnlyWhenEntered) {
    TShowTimeline tl;
    TMainModeActions m;
    m.Hooks.Timeline = [&]() -> TMehrSpurControlView* { return &tl; };
    m.Hooks.Busy = [] { return false; };
    int repeats = 0, tagResets = 0;
    m.Hooks.Repeat = [&](const char*, const char*) { ++repeats; };
    m.Hooks.ResetInsertValuesTag = [&] { ++tagResets; };
    // The rule is searched by its state, so the test does not depend on the order of the table.
    const TEditStateRule* complete = nullptr;
    for (const TEditStateRule& r : EditStateRules())
        if (r.State == SBM_InsertSubtrackCommands_Complete)
            complete = &r;
    ASSERT_NE(complete, nullptr);
    m.ToggleState(*complete);
    EXPECT_EQ(tl.Mode, SBM_InsertSubtrackCommands_Complete);
    // The second toggle leaves the state. Both counters must remain at 1, as repeating and
    // resetting the tag belong to entering it.
    m.ToggleState(*complete);
    EXPECT_EQ(tl.Mode, SBM_Normal);
    EXPECT_EQ(repeats, 1);
    EXPECT_EQ(tagResets, 1);
}

TEST(EditActionsTest, TheFirstMatchingEditorClassWinsAndDerivedClassesMatch) {
    const TCommandClass base = TCustomCommand::Class();
    TCommandClassInfo lamp("TDVEXLampCommand", base, base->Facts(), nullptr);
    TCommandClassInfo flash("TDVEXFlashCommand", &lamp, base->Facts(), nullptr);
    TCommandClassInfo ownFlash("TMyFlashCommand", &flash, base->Facts(), nullptr);
    TCommandClassInfo other("TSomethingElse", base, base->Facts(), nullptr);
    EXPECT_EQ(CommandEditorFor(&lamp), QStringLiteral("TDVEXFadeCommandEditor"));
    // A flash command is also a lamp command, so both editors fit it. The flash editor has to come
    // before the fade editor in the table, or this lookup would end at the wrong one.
    EXPECT_EQ(CommandEditorFor(&flash), QStringLiteral("TDVEXFlashCommandEditor"));
    EXPECT_EQ(CommandEditorFor(&ownFlash), QStringLiteral("TDVEXFlashCommandEditor"));
    // A class without an editor of its own still descends from the base and ends at the general
    // editor.
    EXPECT_EQ(CommandEditorFor(&other), QStringLiteral("TCustomCommandEditor"));
}

TEST(DVEXActionsTest, StandbySwitchesOnceASecondAndZeroPositionOnlyWhenStarting) {
    int64_t now = 5000;
    bool standby = false;
    int32_t slide = 7;
    TMediaStatus status = msPlaying;
    std::vector<TMediaStatus> statuses;
    TMainDVEX d;
    d.Hooks.Clock = [&] { return now; };
    d.Hooks.GlobalStandbyMode = [&] { return standby; };
    d.Hooks.SetGlobalStandbyMode = [&](bool V) {
        // The check sits in the hook because playback runs again when the toggle returns: the
        // status goes from playing to stopped, the standby mode switches, and the status is put
        // back.
        EXPECT_EQ(status, msStopped) << "playback stops while the devices switch";
        standby = V;
    };
    d.Hooks.SetStandbySlideNr = [&](int32_t V) { slide = V; };
    d.Hooks.Status = [&] { return status; };
    d.Hooks.SetStatus = [&](TMediaStatus S) {
        status = S;
        statuses.push_back(S);
    };
    EXPECT_TRUE(d.DVEX_ToggleStandby(true));
    EXPECT_TRUE(standby);
    EXPECT_EQ(slide, 0);
    EXPECT_EQ(status, msPlaying);
    // The wait is a full second: 999 ms after the first switch the call is refused and changes
    // nothing, and one millisecond later it is accepted.
    now += 999;
    EXPECT_FALSE(d.DVEX_ToggleStandby(false));
    EXPECT_TRUE(standby);
    now += 1;
    slide = 3;
    // The argument again asks for the zero position, but this switch ends the standby mode, so
    // slide keeps the 3 set just above.
    EXPECT_TRUE(d.DVEX_ToggleStandby(true));
    EXPECT_FALSE(standby);
    EXPECT_EQ(slide, 3);
}

TEST(DVEXActionsTest, LastBitEncodingSizesTheBuffersWhenTheBlocksCarryThem) {
    EXPECT_EQ(LastBitEncodingBuffers(10, 4096, 100, 20), 205);
    EXPECT_EQ(LastBitEncodingBuffers(10, 4096, 1000, 20), 20);
    bool lbe = false;
    int32_t buffers = 20;
    TMainDVEX d;
    d.Hooks.ProjectOpen = [] { return true; };
    d.Hooks.EncodeToLastBitEnabled = [&] { return lbe; };
    d.Hooks.SetEncodeToLastBitEnabled = [&](bool V) { lbe = V; };
    // These hooks supply the same four values as the first direct call at the top, so switching
    // the mode on must store the same 205 buffers.
    d.Hooks.BlockAnzahl = [] { return 10; };
    d.Hooks.BlockSize = [] { return 4096; };
    d.Hooks.SendeRaster = [] { return int64_t(100); };
    d.Hooks.NumBuffers = [&] { return buffers; };
    d.Hooks.SetNumBuffers = [&](int32_t V) { buffers = V; };
    EXPECT_TRUE(d.DVEX_ToggleMode_LastBitEncoding());
    EXPECT_TRUE(lbe);
    EXPECT_EQ(buffers, 205);
    EXPECT_TRUE(d.DVEX_ToggleMode_LastBitEncoding());
    EXPECT_FALSE(lbe);
}

TEST(MenuActionsTest, CommandMenuEntriesFollowTheSelectionAndTheClipboard) {
    QMenu menu;
    // The captions are matched exactly, ampersand and dots included. The first entry is a
    // placeholder whose text the update replaces with the command's title.
    for (const char* c : {"title", "Edit...", "Edit..", "Group", "Save as macro...", "&Cut", "Copy", "Paste", "Delete"})
        menu.addAction(QLatin1String(c));
    auto entry = [&](const char* Caption) {
        for (QAction* a : menu.actions())
            if (a->text() == QLatin1String(Caption))
                return a;
        return static_cast<QAction*>(nullptr);
    };
    TCommandMenuState s;
    s.ForCommand = true;
    s.Title = QStringLiteral("Flash lamp");
    s.HasCurrent = true;
    // The menu shows this as a check mark on "Group": the entry is enabled and checked while the
    // selection can be ungrouped.
    s.CanUnGroup = true;
    s.CanPaste = true;
    UpdateCommandPopupMenu(&menu, s);
    EXPECT_EQ(menu.actions().front()->text(), QStringLiteral("- Flash lamp -"));
    EXPECT_FALSE(entry("Edit...")->isEnabled()) << "the current command is not selected";
    EXPECT_TRUE(entry("Edit..")->isEnabled());
    EXPECT_TRUE(entry("Group")->isEnabled());
    EXPECT_TRUE(entry("Group")->isChecked());
    for (const char* c : {"Save as macro...", "&Cut", "Copy", "Delete"})
        EXPECT_FALSE(entry(c)->isEnabled()) << c;
    // Pasting depends on the clipboard alone, so it is available although nothing is selected, and
    // unavailable below although something is.
    EXPECT_TRUE(entry("Paste")->isEnabled());
    s.CurrentSelected = true;
    s.CanCopy = true;
    s.CanPaste = false;
    UpdateCommandPopupMenu(&menu, s);
    EXPECT_TRUE(entry("Edit...")->isEnabled());
    EXPECT_TRUE(entry("&Cut")->isEnabled());
    EXPECT_FALSE(entry("Paste")->isEnabled());
}

TEST(MenuActionsTest, DropDownsCopyOnceOrAtEachOpening) {
    QMenu source, once, every;
    source.addAction(QStringLiteral("A"));
    QAction* own = once.addAction(QStringLiteral("kept"));
    // An entry with a nonzero Tag belongs to the target menu and survives the copying. The
    // untagged one beside it is thrown out on the first copy.
    own->setProperty("Tag", 7);
    once.addAction(QStringLiteral("dropped"));
    CopyMenuItems(&source, &once, true);
    CopyMenuItems(&source, &every, false);
    source.addAction(QStringLiteral("B"));
    // The flag makes the difference: with true, the second call leaves the finished copy alone and
    // B never appears. With false the menu is rebuilt, giving A and B and not A twice.
    CopyMenuItems(&source, &once, true);
    CopyMenuItems(&source, &every, false);
    auto captions = [](QMenu& M) {
        QStringList c;
        for (QAction* a : M.actions())
            c << a->text();
        return c;
    };
    EXPECT_EQ(captions(once), (QStringList{QStringLiteral("kept"), QStringLiteral("A")}));
    EXPECT_EQ(captions(every), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

TEST(MenuActionsTest, CameraEntriesNameAndActivateTheDevicesAddress) {
    QMenu menu;
    QAction camera(QStringLiteral("Free camera mode"));
    int cameraRuns = 0;
    QObject::connect(&camera, &QAction::triggered, [&] { ++cameraRuns; });
    std::vector<int32_t> activated;
    // Each device gives its number, whether its camera is free, and whether it is listed at all.
    // Device 9 has the last flag off and does not appear; the others are grouped with the free
    // cameras first, whatever their numbers.
    BuildCameraMenu(&menu, {&camera}, {{5, true, true}, {2, false, true}, {9, false, false}},
                    [&](int32_t D) { activated.push_back(D); });
    QStringList captions;
    for (QAction* a : menu.actions())
        if (!a->isSeparator())
            captions << a->text();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Free camera mode"), QStringLiteral("Cameras free: "),
                                     QStringLiteral("  Dev[5] (Camera free)"), QStringLiteral("Cameras in sync:"),
                                     QStringLiteral("  Dev[2]")}));
    // Triggers the two headings as well. They must do nothing, so the lists below contain the
    // camera action once and the two devices.
    for (QAction* a : menu.actions())
        a->trigger();
    EXPECT_EQ(cameraRuns, 1);
    EXPECT_EQ(activated, (std::vector<int32_t>{5, 2}));
    struct TCase {
        const char* Caption;
        int32_t Device;
    };
    // The number is read from between the brackets and text after them is ignored. 299 is the
    // highest number accepted; a larger one, a non-number or a missing bracket gives -1, which
    // cannot be confused with device 0.
    for (const TCase& c : {TCase{"  Dev[299]", 299}, TCase{"  Dev[300]", -1}, TCase{"  Dev[x]", -1},
                           TCase{"  Dev[0] (Camera free)", 0}, TCase{"Dev[4", -1}})
        EXPECT_EQ(CameraEntryDevice(QLatin1String(c.Caption)), c.Device) << c.Caption;
}

namespace {

// Lamp commands as the curve removal sees them: which curves each has.
struct TLampRig {
    struct TLamp {
        bool Flash;
        bool Fade, Up, Down;
    };
    TLampRig() {
        auto& h = D.Commands;
        h.ProjectOpen = [] { return true; };
        // A counter in place of a real lock: it grants the lock every time, shows the hooks
        // whether it is held, and reveals at the end whether each entry was matched by a leave.
        h.EnterExclusive = [this] { return ++Locks > 0; };
        h.LeaveExclusive = [this] { --Locks; };
        h.SelectedLamps = [this] {
            // The items carry addresses of elements of Lamps, so the vector must not grow or
            // shrink while a removal is running.
            std::vector<TDVEXLampItem> items;
            for (TLamp& l : Lamps)
                items.push_back({&l, l.Flash});
            return items;
        };
        // Plays the operator's answer: which curves to remove, and whether the question was
        // confirmed or cancelled. The down curve is never chosen, so it must survive each removal
        // from a flash command.
        h.SelectCurves = [this](const QString&, bool& F, bool& U, bool& Dn) {
            EXPECT_EQ(Locks, 0) << "the command lists stay free while the question waits";
            ++Questions;
            F = ChooseFade;
            U = ChooseUp;
            Dn = false;
            return Confirm;
        };
        h.ClearCurves = [this](const TDVEXLampItem& I, bool F, bool U, bool Dn, bool Apply) {
            EXPECT_EQ(Locks, 1) << "commands change under the exclusive lock only";
            auto* l = static_cast<TLamp*>(I.Command);
            // Worked out before anything changes, so the result means "had one of these curves"
            // for a trial call and a real one alike. With Apply false the lamp stays as it is.
            // With U alone chosen, Up becomes false, while Fade and Down keep their values.
            const bool has = (F && l->Fade) || (U && l->Up) || (Dn && l->Down);
            if (Apply) {
                l->Fade = l->Fade && !F;
                l->Up = l->Up && !U;
                l->Down = l->Down && !Dn;
            }
            return has;
        };
        h.Merken = [this](const QString& T, bool Before) { Records << (Before ? QStringLiteral("before ") : QStringLiteral("after ")) + T; };
    }
    TMainDVEX D;
    std::vector<TLamp> Lamps;
    int Locks = 0, Questions = 0;
    bool Confirm = true, ChooseFade = false, ChooseUp = true;
    QStringList Records;
};

} // namespace

TEST(DVEXActionsTest, RemovingCurvesHonoursCancelAndRecordsEveryChange) {
    {
        TLampRig r;
        // A plain lamp command has one curve to lose, so there is nothing to ask and no question
        // is counted.
        r.Lamps = {{false, true, false, false}};
        EXPECT_TRUE(r.D.RemoveCurvesFromSelected()) << "plain lamp commands alone are recorded too";
        EXPECT_FALSE(r.Lamps[0].Fade);
        EXPECT_EQ(r.Questions, 0);
        EXPECT_EQ(r.Records, (QStringList{QStringLiteral("before Removed curves from selected commands"),
                                          QStringLiteral("after Removed curves from selected commands")}));
    }
    {
        TLampRig r;
        // Two flash commands and a plain lamp command. The question concerns the flash commands,
        // but its cancellation must also protect the plain one.
        r.Lamps = {{true, true, true, true}, {true, false, true, false}, {false, true, false, false}};
        r.Confirm = false;
        EXPECT_FALSE(r.D.RemoveCurvesFromSelected());
        EXPECT_TRUE(r.Lamps[0].Up && r.Lamps[2].Fade) << "Cancel removes nothing";
        EXPECT_TRUE(r.Records.isEmpty());
        r.Confirm = true;
        EXPECT_TRUE(r.D.RemoveCurvesFromSelected());
        EXPECT_EQ(r.Questions, 2) << "one question per removal";
        EXPECT_FALSE(r.Lamps[0].Up);
        EXPECT_TRUE(r.Lamps[0].Fade && r.Lamps[0].Down);
        EXPECT_FALSE(r.Lamps[1].Up);
        // The plain lamp loses its fade curve although the operator did not choose the fade curve;
        // that choice applies to the flash commands.
        EXPECT_FALSE(r.Lamps[2].Fade);
        // One record before and one after for the whole removal, although three commands changed.
        EXPECT_EQ(r.Records.size(), 2);
        EXPECT_EQ(r.Locks, 0);
    }
    {
        TLampRig r;
        // This flash command has a fade curve, but the up curve is chosen. Nothing would change,
        // so the call returns false and no undo step is recorded.
        r.Lamps = {{true, true, false, false}};
        EXPECT_FALSE(r.D.RemoveCurvesFromSelected()) << "no chosen curve to remove";
        EXPECT_TRUE(r.Records.isEmpty());
    }
}

TEST(DVEXActionsTest, TransportsTurnRelativeUnderTheLockWithOneUndoStep) {
    // The middle transport is already relative, so the action meets a mixed selection and has to
    // bring it to one state.
    bool relative[3] = {false, true, false};
    int locks = 0;
    QStringList records;
    TMainDVEX d;
    auto& h = d.Commands;
    h.ProjectOpen = [] { return true; };
    h.EnterExclusive = [&] { return ++locks > 0; };
    h.LeaveExclusive = [&] { --locks; };
    // The action handles transports as untyped pointers, so plain bools can take their place as
    // long as the two hooks below cast them back to the same type.
    h.SelectedTransports = [&] { return std::vector<void*>{&relative[0], &relative[1], &relative[2]}; };
    h.IsRelative = [](void* T) { return *static_cast<bool*>(T); };
    h.SetRelative = [&](void* T, bool V) {
        EXPECT_EQ(locks, 1);
        *static_cast<bool*>(T) = V;
    };
    h.Merken = [&](const QString& T, bool Before) { records << (Before ? QStringLiteral("+") : QStringLiteral("-")) + T; };
    EXPECT_TRUE(d.SelectedTransportsRelative(true));
    EXPECT_TRUE(relative[0] && relative[1] && relative[2]);
    // Two records, one before and one after, cover the change of the whole selection, so a single
    // undo step takes it back.
    EXPECT_EQ(records, (QStringList{QStringLiteral("+Selected transports are relative"),
                                    QStringLiteral("-Selected transports are relative")}));
    EXPECT_FALSE(d.SelectedTransportsRelative(true)) << "nothing to change, nothing recorded";
    EXPECT_EQ(records.size(), 2);
    EXPECT_EQ(locks, 0);
}
