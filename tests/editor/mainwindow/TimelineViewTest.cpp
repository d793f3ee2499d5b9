// The displays and the zoom and scroll commands against a stand-in
// timeline: anchors in their order, widths that cannot change, the repeat
// action of the scroll commands and the hints of the time displays.

#include "editor/EditorFixture.h"
#include "editor/forms/mainwindow/MainTimelineView.h"
#include "timeline/MehrSpur_Modes.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

using namespace marlith;

namespace {

// A track whose scale is fixed at ten positions per pixel, so a mouse column turns into a position
// by plain arithmetic: column 60 is position 600. The scale ignores the timeline's own width,
// which keeps the mouse anchors independent of the zoom in force.
class TZoomTrack final : public TSpurControlView {
public:
    TSpurControlClass SpurControlClass() const override { return CustomSpurControlClass(); }
    int32_t Address() const override { return 0; }
    void Enable_Track(bool) override {}
    // 10 positions per pixel from position 0.
    int64_t PixelToPosition(int32_t Pixel, bool) const override { return int64_t(Pixel) * 10; }
};

// Holds the view as plain fields that a test writes before a command and reads after it. Pos and
// Width are what the commands move; the rest is input, namely the locator, the marked area, the
// pixel width and the pointer.
class TZoomTimeline final : public editortest::TNullTimelineView {
public:
    bool Visible() const override { return true; }
    void SetVisible(bool) override {}
    int64_t Position() const override { return Pos; }
    int64_t Bereich() const override { return Width; }
    void SetPosition(int64_t V) override { Pos = V; }
    void SetPositionBereich(int64_t P, int64_t W) override {
        Pos = P;
        Width = W;
        ++RangeSets;
    }
    int32_t ClientWidthPixels() const override { return Pixels; }
    int64_t Locator() const override { return Loc; }
    int64_t AreaStart() const override { return A; }
    int64_t AreaStop() const override { return B; }
    // X is filled even when no track is returned, and its default of -1 tells the caller that
    // there is no pointer column.
    TSpurControlView* TrackAtMouse(int32_t& X) const override {
        X = MouseX;
        return MouseTrack;
    }
    // With these defaults nothing can serve as an anchor: the locator lies left of the view 0 to
    // 1000, and the area is empty because its start and stop are equal.
    int64_t Pos = 0, Width = 1000, Loc = -1, A = 0, B = 0;
    int32_t Pixels = 800;
    int32_t MouseX = -1;
    TSpurControlView* MouseTrack = nullptr;
    int RangeSets = 0;
};

struct TZoomCase {
    const char* Name;
    int64_t Pos, Width, Locator, AreaStart, AreaStop;
    bool HasSelection;
    int64_t SelStart, SelEnd;
    bool In; // Zoom_In, else Zoom_Out
    bool Changes;
    int64_t NewPos, NewWidth;
};

} // namespace

TEST(TimelineZoom, AnchorsInTheirOrder) {
    // In the selection rows the locator 5000 lies outside the view and drops out as an anchor.
    // Start 500 wins over end 700, which would give 700 - 0.7 * 800 = 140 instead of 100. Where
    // the start -300 is outside, the end 1000 counts although it sits on the right edge: 1000 -
    // 800 = 200.
    const std::vector<TZoomCase> cases = {
        {"locator keeps its column", 1000, 1000, 1500, 0, 0, false, 0, 0, true, true, 1100, 800},
        {"no anchor keeps the centre", 0, 1000, -1, 0, 0, false, 0, 0, true, true, 100, 800},
        {"selected command start", 0, 1000, 5000, 0, 0, true, 500, 700, true, true, 100, 800},
        {"selected command end", 0, 1000, 5000, 0, 0, true, -300, 1000, true, true, 200, 800},
        {"area start", 0, 1000, 5000, 250, 2000, false, 0, 0, true, true, 50, 800},
        {"area stop when the start is outside", 1000, 1000, 0, 0, 1500, false, 0, 0, true, true, 1100, 800},
        {"an empty area is no anchor", 0, 1000, -1, 250, 250, false, 0, 0, true, true, 100, 800},
        {"width 1 zooms out by one unit", 0, 1, -1, 0, 0, false, 0, 0, false, true, -1, 2},
        {"width 2 zooms out by one unit", 0, 2, -1, 0, 0, false, 0, 0, false, true, 0, 3},
        {"width 2 is the least zooming in", 0, 2, -1, 0, 0, false, 0, 0, true, false, 0, 2},
        {"zoom out about the locator", 1000, 1000, 1500, 0, 0, false, 0, 0, false, true, 900, 1200},
    };
    for (const TZoomCase& c : cases) {
        TZoomTimeline tl;
        tl.Pos = c.Pos;
        tl.Width = c.Width;
        tl.Loc = c.Locator;
        tl.A = c.AreaStart;
        tl.B = c.AreaStop;
        TMainTimelineCommands cmd([&] { return &tl; });
        cmd.Hooks.SelectedCommand = [&](TMehrSpurControlView*, int64_t& S, int64_t& E) {
            S = c.SelStart;
            E = c.SelEnd;
            return c.HasSelection;
        };
        const bool changed = c.In ? cmd.Zoom_In(false) : cmd.Zoom_Out(false);
        EXPECT_EQ(changed, c.Changes) << c.Name;
        EXPECT_EQ(tl.Pos, c.NewPos) << c.Name;
        EXPECT_EQ(tl.Width, c.NewWidth) << c.Name;
    }
}

// The locator at 100 stays inside the view throughout and would give position 20, so the results
// 120 and 40 prove that the mouse came first.
TEST(TimelineZoom, MouseAnchorComesFirstAndUsesTheStoredPointWithoutAPointer) {
    TZoomTimeline tl;
    TZoomTrack track;
    tl.Pos = 0;
    tl.Width = 1000;
    tl.Loc = 100;
    tl.MouseTrack = &track;
    tl.MouseX = 60; // position 600
    TMainTimelineCommands cmd([&] { return &tl; });
    ASSERT_TRUE(cmd.Zoom_In(true));
    EXPECT_EQ(tl.Pos, 120); // 600 - 800 * 0.6
    // Without a pointer x the track's stored mouse point is the anchor.
    tl.Pos = 0;
    tl.Width = 1000;
    tl.MouseX = -1;
    track.MausPos = QPoint(20, 5);
    ASSERT_TRUE(cmd.Zoom_In(true));
    EXPECT_EQ(tl.Pos, 40); // 200 - 800 * 0.2
    // A button zoom does not ask the mouse: the locator is the anchor.
    tl.Pos = 0;
    tl.Width = 1000;
    ASSERT_TRUE(cmd.Zoom_In(false));
    EXPECT_EQ(tl.Pos, 20); // 100 - 800 * 0.1
}

// Zoom_1To sets the width to the client pixels divided by X: 800 / 4 = 200. The divisor 0 counts
// as 1, and 3 / 10 would cut to 0, so the width is held at 1. Zoom_ToMS gets its width from the
// hook, 1000 * 10000 = 10000000.
TEST(TimelineZoom, OneToXAndMillisecondsAndNothingWithoutControl) {
    TZoomTimeline tl;
    TMainTimelineCommands cmd([&] { return &tl; });
    cmd.Hooks.MSToPosition = [](int64_t MS) { return MS * 10000; };
    tl.Pixels = 800;
    EXPECT_TRUE(cmd.Zoom_1To(0)); // as 1
    EXPECT_EQ(tl.Width, 800);
    EXPECT_TRUE(cmd.Zoom_1To(4));
    EXPECT_EQ(tl.Width, 200);
    tl.Pixels = 3;
    EXPECT_TRUE(cmd.Zoom_1To(10)); // narrower than X pixels
    EXPECT_EQ(tl.Width, 1);
    EXPECT_TRUE(cmd.Zoom_ToMS(1000, false));
    EXPECT_EQ(tl.Width, 10000000);

    // The cast gives the lambda a pointer return type. With a null timeline the commands report
    // false.
    TMainTimelineCommands none([] { return static_cast<TMehrSpurControlView*>(nullptr); });
    EXPECT_FALSE(none.Zoom_In(false));
    EXPECT_FALSE(none.Zoom_1To(1));
    EXPECT_FALSE(none.Scroll_Anfang());
}

// A refused lock ends the zoom before the range is touched and writes one log entry. LeaveLock
// stays uncalled, since a lock that was not entered must not be left. The second half runs on the
// same object, which shows that a refusal does not leave a zoom marked as running.
TEST(TimelineZoom, RefusedLockChangesNothingAndLogsANestedZoomDoesNothing) {
    TZoomTimeline tl;
    TMainTimelineCommands cmd([&] { return &tl; });
    std::vector<QString> log;
    int leaves = 0;
    cmd.Hooks.EnterLock = [](TMehrSpurControlView*) { return false; };
    cmd.Hooks.LeaveLock = [&](TMehrSpurControlView*) { ++leaves; };
    cmd.Hooks.Log = [&](const QString& L) { log.push_back(L); };
    EXPECT_FALSE(cmd.Zoom_In(false));
    EXPECT_EQ(tl.Width, 1000);
    EXPECT_EQ(tl.RangeSets, 0);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(leaves, 0);

    // Granted: the lock is left once; a zoom asked for from inside the
    // selected-command read (as a range event would) does nothing.
    cmd.Hooks.EnterLock = [](TMehrSpurControlView*) { return true; };
    // Starts as true, so the false checked below can come from nothing but the nested call.
    bool nested = true;
    cmd.Hooks.SelectedCommand = [&](TMehrSpurControlView*, int64_t&, int64_t&) {
        nested = cmd.Zoom_To(10, false);
        return false;
    };
    EXPECT_TRUE(cmd.Zoom_In(false));
    EXPECT_FALSE(nested);
    EXPECT_EQ(tl.RangeSets, 1);
    EXPECT_EQ(leaves, 1);
}

// The area commands centre their edge: 300 - 1000 / 2 = -200, a negative start being allowed, and
// 9000 - 500 = 8500. A command that does not scroll must not report a name either, or it would
// replace the action to repeat.
TEST(TimelineScroll, CommandsMoveTheViewAndHandOverTheRepeatAction) {
    TZoomTimeline tl;
    tl.Pos = 5000;
    tl.Width = 1000;
    TMainTimelineCommands cmd([&] { return &tl; });
    std::vector<QString> repeat;
    cmd.Hooks.ScrollDone = [&](const QString& Name) { repeat.push_back(Name); };
    // An empty area scrolls nothing and keeps the repeat action.
    tl.A = tl.B = 300;
    EXPECT_FALSE(cmd.Scroll_AreaStart());
    EXPECT_FALSE(cmd.Scroll_AreaStop());
    EXPECT_EQ(tl.Pos, 5000);
    EXPECT_TRUE(repeat.empty());
    tl.B = 9000;
    EXPECT_TRUE(cmd.Scroll_AreaStart());
    EXPECT_EQ(tl.Pos, -200);
    EXPECT_TRUE(cmd.Scroll_AreaStop());
    EXPECT_EQ(tl.Pos, 8500);
    EXPECT_TRUE(cmd.Scroll_Anfang());
    EXPECT_EQ(tl.Pos, 0);
    EXPECT_TRUE(cmd.Scroll_Ende());
    EXPECT_EQ(tl.Pos, 9223372036854775LL);
    // The names are compared letter by letter, so the lower-case "to" in ScrolltoAreaEnd counts,
    // and so does the order of the calls above.
    EXPECT_EQ(repeat, (std::vector<QString>{QStringLiteral("Action_View_Scroll_ScrollToAreaStart"),
                                            QStringLiteral("Action_View_Scroll_ScrolltoAreaEnd"),
                                            QStringLiteral("Action_View_Scroll_ScrollTo0"),
                                            QStringLiteral("Action_View_Scroll_ScrollToEndOfProject")}));
}

// The mode passed as last is both read and written: a special mode is stored in it, while
// SBM_Normal leaves it alone, so the hint of normal mode can offer the way back to the mode used
// before.
TEST(TimelineDisplays, EditModeCaptionImageAndHint) {
    TSBMModus last = SBM_MarkArea;
    TEditModeDisplay d = BuildEditModeDisplay(SBM_InsertWaveSample, last, QStringLiteral("F2"), false, {});
    EXPECT_EQ(last, SBM_InsertWaveSample);
    EXPECT_EQ(d.ImageAction, QStringLiteral("Action_EditMode_Wave_InsertSample"));
    EXPECT_EQ(d.Caption, QString::fromLatin1(SBMDescription(SBM_InsertWaveSample).Descr));
    EXPECT_EQ(d.Hint, QStringLiteral("Actual edit-mode:") + SBMDescription(SBM_InsertWaveSample).Descr +
                          "\r\nClick to activate Unlocked/Normal mode [F2]");
    d = BuildEditModeDisplay(SBM_Normal, last, QStringLiteral("F2"), false, {});
    EXPECT_EQ(last, SBM_InsertWaveSample);
    EXPECT_EQ(d.ImageIndex, 83);
    EXPECT_EQ(d.Hint, QStringLiteral("Actual edit-mode:") + SBMDescription(SBM_Normal).Descr +
                          "\r\nClick to activate " + SBMDescription(SBM_InsertWaveSample).Descr + " [F2]");
    EXPECT_EQ(BuildEditModeDisplay(SBM_Locked, last, {}, false, {}).ImageIndex, 82);
    EXPECT_EQ(BuildEditModeDisplay(SBM_AutoFadeDown, last, {}, false, {}).ImageAction,
              QStringLiteral("Action_EditMode_Lock"));
    // A show-network client shows its privileges whatever the mode.
    for (TSBMModus m : {SBM_Normal, SBM_Locked, SBM_InsertDMXCommands_Single})
        EXPECT_EQ(BuildEditModeDisplay(m, last, {}, true, QStringLiteral("Full")).Caption,
                  QStringLiteral("KTR-NET Client mode [Full privileges]"));
}

TEST(TimelineDisplays, HintsAfterAFormatChangeAndInvalidTags) {
    const TTimeDisplayHints h = BuildTimeDisplayHints(QString::fromLatin1(ZeitFormatNames(2).Long));
    const QString t = " in miliseconds (Doubleclick to change format)\r\n"
                      "(Place mouse over any digit and move it up/down to change the value)";
    EXPECT_EQ(h.Locator, "Locatorposition" + t);
    EXPECT_EQ(h.GridOffset, "GRID offset (base-position)" + t);
    EXPECT_EQ(h.GridLength, "GRID distance" + t);
    EXPECT_EQ(h.AreaStartBase, "Start of marked area" + t + "\r\n(Hold down SHIFT to move the entire area)");
    EXPECT_TRUE(h.AreaEndBase.startsWith(QStringLiteral("End of marked area in miliseconds")));
    EXPECT_STREQ(ZeitFormatNames(1).Long, "Hours:Minutes:Seconds.Thousands");
    EXPECT_STREQ(ZeitFormatNames(0).Short, "smpls");
    // The invalid tag is an infinity, which differs from any finite tag; a NaN would fail this
    // check.
    EXPECT_TRUE(std::isinf(YFineTagInvalid()));
}
