/*
 * Tests how a command answers the mouse: which edit mode and cursor a pixel means, what a press
 * starts, and where the selected commands end up after a drag. CalcCommandMehrSpurModus picks the
 * mode from the mouse position and the keys, and CommandMehrSpurModusVerarbeitung then applies the
 * moves, so a drag needs press, mode, moves and release in this order. On Track0 one pixel is 1000
 * time units. Selection and scaler state sit in the shared Manager and carry over from one step of
 * a test to the next.
 */
#include "model/EditFakes.h"

using namespace marlith;
using namespace marlith::test;

class MouseModesTest : public TEditTest {
protected:
    // Hovers (no button) at pixel x and asks the command.
    TMehrSpurmodus Hover(TCustomCommand* c, int32_t X, TScanCommandMode Mode = ScanAllModi) {
        Track0->Press(X, 0);
        // Clears the cursor that an earlier hover left, so a 0 afterwards means that this call set
        // none.
        Track0->Cursor = 0;
        return c->CalcCommandMehrSpurModus(Track0, Mode);
    }
    // Presses at pixel x, starts the drag, moves to each pixel in turn and
    // releases; the command under the mouse handles every move.
    void Drag(TCustomCommand* c, int32_t FromX, std::initializer_list<int32_t> ToX, uint32_t Keys) {
        Track0->Press(FromX, Keys);
        c->CalcCommandMehrSpurModus(Track0, ScanAllModi);
        Track0->MoveTo(Track0->MausPos.x());
        c->CommandMehrSpurModusVerarbeitung(Track0);
        for (int32_t x : ToX) {
            Track0->MoveTo(x);
            c->CommandMehrSpurModusVerarbeitung(Track0);
        }
        Track0->Release();
    }
};

TEST_F(MouseModesTest, TheMouseOverACommandMeansAnEditMode) {
    // 200 pixels wide at pixels 100..300.
    auto* c = Add<TEditCommand>(100000, 200000);
    auto* fixed = Add<TEditFixedCommand>(400000, 0);
    struct {
        const char* Name;
        TCustomCommand* Command;
        // The edges count just on a selected command: pixel 297 means msmMoveDauer on the selected
        // c and msmMoveCommand once it is unselected.
        bool Selected;
        int32_t X;
        // ScanBaseModi leaves out the edges and ScanExtendedmodi leaves out moving, so the middle
        // of c gives msmIdle with the latter.
        TScanCommandMode Scan;
        TMehrSpurmodus Mode;
        int32_t Cursor;
    } const cases[] = {
        {"right edge", c, true, 297, ScanAllModi, msmMoveDauer, crSpurMoveDauer},
        {"right edge, outside", c, true, 305, ScanAllModi, msmMoveDauer, crSpurMoveDauer},
        {"left edge", c, true, 103, ScanAllModi, msmMoveStartZeit, crSpurMoveStartZeit},
        {"middle", c, true, 200, ScanAllModi, msmMoveCommand, crSpurMoveCommand},
        {"right edge, not selected", c, false, 297, ScanAllModi, msmMoveCommand, crSpurMoveCommand},
        {"right edge, base modes", c, true, 297, ScanBaseModi, msmMoveCommand, crSpurMoveCommand},
        {"right edge, extended modes", c, true, 297, ScanExtendedmodi, msmMoveDauer, crSpurMoveDauer},
        {"middle, extended modes", c, true, 200, ScanExtendedmodi, msmIdle, 0},
        {"beside the command", c, true, 320, ScanAllModi, msmIdle, 0},
        {"fixed duration", fixed, true, 400, ScanAllModi, msmMoveCommand, crSpurMoveCommand},
        {"fixed duration, extended modes", fixed, true, 400, ScanExtendedmodi, msmIdle, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        if (k.Selected)
            SelectOnly({k.Command});
        else
            Manager->UnSelectAll();
        EXPECT_EQ(Hover(k.Command, k.X, k.Scan), k.Mode);
        EXPECT_EQ(Track0->Cursor, k.Cursor);
        // Hovering starts nothing.
        EXPECT_EQ(Track0->GetMehrSpurModus(), msmIdle);
        if (k.Mode != msmIdle) {
            EXPECT_EQ(Manager->ActualCommand(), k.Command);
        }
    }
    // A track in an edit mode asks nothing.
    Track0->SetMehrSpurModus(msmMoveLocator);
    // Pixel 200 is in the middle of c, where an idle track gets msmMoveCommand, so the msmIdle
    // comes from the track's own mode.
    EXPECT_EQ(Hover(c, 200), msmIdle);
}

TEST_F(MouseModesTest, HitExtentsAndNeighbours) {
    Add<TEditCommand>(100000, 100000);            // pixels 100..200
    auto* b = Add<TEditCommand>(250000, 1000000); // stopped by c: ends at 400499, pixel 400
    auto* c = Add<TEditCommand>(400500, 50000);   // pixels 400..450
    // The lists are brought up to date first, so that CheckDauer finds c behind b. It cuts b's end
    // from 1250000 to 400499, and the hit ranges below rest on that.
    Manager->UpdateLists(true, true);
    b->CheckDauer(true);
    ASSERT_EQ(b->MaxPosition(), 400499);
    struct {
        const char* Name;
        TCustomCommand* Selected;
        TCustomCommand* Tested;
        // First and last pixel of the hit range. Unselected commands reach one pixel further on a
        // free side: b starts at pixel 250 and hits from 249, c ends at 450 and hits up to 451.
        // The selected b reaches 9 pixels further to the left and 7 to the right.
        int32_t Lo;
        int32_t Hi;
    } const cases[] = {
        // Each neighbour cuts the other on the shared pixel.
        {"b, nothing selected", nullptr, b, 249, 400},
        {"c, nothing selected", nullptr, c, 400, 451},
        // The selected command is easier to grab...
        {"b selected", b, b, 241, 407},
        // ...and does not cut its neighbour.
        {"c beside the selected b", b, c, 399, 451},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        if (k.Selected)
            SelectOnly({k.Selected});
        else
            Manager->UnSelectAll();
        int32_t lo = 0;
        int32_t hi = 0;
        EXPECT_TRUE(k.Tested->IsXInCommand(Track0, k.Lo, lo, hi));
        EXPECT_EQ(lo, k.Lo);
        EXPECT_EQ(hi, k.Hi);
        EXPECT_FALSE(k.Tested->IsXInCommand(Track0, k.Hi + 1, lo, hi));
    }
    TRect rect;
    // b is still selected from the last row, so c hits from 399 to 451. The rectangle holds c's
    // own pixels 400..450 without this margin.
    EXPECT_TRUE(c->IsPosInCommand(Track0, QPoint(420, 5), &rect, false));
    EXPECT_EQ(rect, (TRect{400, 0, 450, 40}));
    // A track of another class never hits.
    TEditTrack* other = Edit.Add(FakeOtherTrackClass(), 0, {});
    EXPECT_FALSE(c->IsPosInCommand(other, QPoint(420, 5), &rect, false));
}

TEST_F(MouseModesTest, PressingStartsTheModeOnTheTrack) {
    auto* a = Add<TEditCommand>(100000, 200000); // pixels 100..300
    // b and z widen the selection on both sides of a: b has the earliest start, 50000, and z the
    // largest end, 700000. The scaling areas below show which of the two counts.
    auto* b = Add<TEditCommand>(50000, 20000);
    auto* z = Add<TEditCommand>(600000, 100000);
    SelectOnly({a, b, z});

    // Left button on the right edge: the duration is dragged, the mouse sits
    // on the end.
    Track0->Press(297, MausKeys_LeftButton);
    EXPECT_EQ(a->CalcCommandMehrSpurModus(Track0, ScanAllModi), msmMoveDauer);
    EXPECT_EQ(Track0->GetMehrSpurModus(), msmMoveDauer);
    // The press at 297 is shifted to the exact end at pixel 300, so the drag is measured from the
    // edge and not from where the mouse landed.
    EXPECT_EQ(Track0->MausPos.x(), 300);
    // Each press is released before the next, because a track that is still in a mode gets msmIdle
    // as its answer.
    Track0->Release();

    // Right button on the right edge: scaling from the earliest selected
    // start to this end, the end moving.
    Track0->Press(297, MausKeys_RightButton);
    // The returned mode names the edge that was hit, the same as with the left button. What the
    // right button starts shows in the track's mode, msmScaleCommand.
    EXPECT_EQ(a->CalcCommandMehrSpurModus(Track0, ScanAllModi), msmMoveDauer);
    EXPECT_EQ(Track0->GetMehrSpurModus(), msmScaleCommand);
    EXPECT_TRUE(Manager->Scaler_Active());
    EXPECT_EQ(Manager->Scaler_Mode(), smMoveOutside);
    EXPECT_EQ(Manager->Scaler_Data()->Scaler_AreaStart_Init, 50000);
    EXPECT_EQ(Manager->Scaler_Data()->Scaler_AreaEnd_Init, 300000);
    EXPECT_FALSE(Manager->Scaler_MoveAreaStart());
    Track0->Release();

    // Right button on the left edge: from this start to the largest selected
    // end, the start moving.
    Track0->Press(103, MausKeys_RightButton);
    EXPECT_EQ(a->CalcCommandMehrSpurModus(Track0, ScanAllModi), msmMoveStartZeit);
    EXPECT_EQ(Track0->GetMehrSpurModus(), msmScaleCommand);
    EXPECT_EQ(Track0->MausPos.x(), 100);
    // The dragged edge itself bounds the area, although b starts earlier at 50000. The far side
    // comes from z: 600000 + 100000 = 700000.
    EXPECT_EQ(Manager->Scaler_Data()->Scaler_AreaStart_Init, 100000);
    EXPECT_EQ(Manager->Scaler_Data()->Scaler_AreaEnd_Init, 700000);
    EXPECT_TRUE(Manager->Scaler_MoveAreaStart());
    Track0->Release();

    // Left button in the middle: selected, moved from where it was grabbed.
    Manager->UnSelectAll();
    Track0->Press(150, MausKeys_LeftButton);
    EXPECT_EQ(a->CalcCommandMehrSpurModus(Track0, ScanAllModi), msmMoveCommand);
    EXPECT_EQ(Track0->GetMehrSpurModus(), msmMoveCommand);
    EXPECT_TRUE(a->Selected());
    // Pixel 150 is time 150000 and a starts at 100000, so the mouse holds a 50000 behind its
    // start.
    EXPECT_EQ(Track0->MausToCommandXOffset, 50000);
    Track0->Release();
}

TEST_F(MouseModesTest, DraggingEdgesAndMovingSelectedCommands) {
    struct {
        const char* Name;
        // In single mode the dragged command changes alone; otherwise the other selected command
        // gets the same change.
        bool SingleMode;
        int32_t FromX;
        // Pixels visited after the press. Edges count from the edge itself: 199 is shifted to 200,
        // so 250 adds 50 pixels, or 50000 units, to the duration.
        std::vector<int32_t> ToX;
        TPlace A; // dragged command, starts at 100000 with 100000
        // Both commands share one limit: 150 to 0 would be 150000 units back, but a has just
        // 100000 left, so b also goes back by 100000, to 300000.
        TPlace B; // selected too, 400000 with 100000
        // One check for each pixel in ToX. The first processing call, which moves nothing, adds
        // none.
        int LengthChecks;
    } const cases[] = {
        // Start dragged right by 30 pixels: the end stays.
        {"left edge", false, 101, {130}, {130000, 70000, 0}, {430000, 70000, 0}, 1},
        {"left edge, single mode", true, 101, {130}, {130000, 70000, 0}, {400000, 100000, 0}, 1},
        {"right edge", false, 199, {250}, {100000, 150000, 0}, {400000, 150000, 0}, 1},
        {"right edge, single mode", true, 199, {250}, {100000, 150000, 0}, {400000, 100000, 0}, 1},
        {"move", false, 150, {170, 190}, {140000, 100000, 0}, {440000, 100000, 0}, 2},
        {"move, single mode", true, 150, {170}, {120000, 100000, 0}, {400000, 100000, 0}, 1},
        // Not before 0: the selection stops when the earliest reaches it.
        {"move left past 0", false, 150, {0}, {0, 100000, 0}, {300000, 100000, 0}, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        Fresh();
        Project.LengthChecks = 0;
        auto* a = Add<TEditCommand>(100000, 100000);
        auto* b = Add<TEditCommand>(400000, 100000);
        SelectOnly({a, b});
        Services.SingleMode = k.SingleMode;
        Track0->Press(k.FromX, MausKeys_LeftButton);
        a->CalcCommandMehrSpurModus(Track0, ScanAllModi);
        // The first event sits at the press position, already shifted to the edge by the call
        // above. It covers no distance, so the whole change comes from the moves after it.
        Track0->MoveTo(Track0->MausPos.x());
        a->CommandMehrSpurModusVerarbeitung(Track0);
        for (int32_t x : k.ToX) {
            Track0->MoveTo(x);
            a->CommandMehrSpurModusVerarbeitung(Track0);
        }
        Track0->Release();
        Services.SingleMode = false;
        EXPECT_EQ(PlaceOf(a), k.A);
        EXPECT_EQ(PlaceOf(b), k.B);
        EXPECT_EQ(Project.LengthChecks, k.LengthChecks);
    }
}

TEST_F(MouseModesTest, MovingToAnotherTrackMovesTheSelectionAcrossTracks) {
    TEditTrack* track2 = Edit.Add(FakeEditTrackClass(), 2, {TEditCommand::Class()});
    auto* a = Add<TEditCommand>(100000, 100000);
    auto* b = Add<TEditCommand>(400000, 100000, 1);
    // Selected as well, but of another class, so it has to stay while the rest of the selection
    // changes tracks.
    auto* o = Add<TEditOtherCommand>(400000, 100000, 0);
    SelectOnly({a, b, o});
    Track0->Press(150, MausKeys_LeftButton);
    a->CalcCommandMehrSpurModus(Track0, ScanAllModi);
    Track0->MoveTo(150);
    a->CommandMehrSpurModusVerarbeitung(Track0);
    Edit.MouseTrack = track2;
    // The pixel stays 150, so the commands change track but not time. The drag goes on through
    // Track0, where the button was pressed.
    Track0->MoveTo(150);
    a->CommandMehrSpurModusVerarbeitung(Track0);
    Track0->Release();
    // Both edit-track commands went down two tracks; the other class stays.
    EXPECT_EQ(PlaceOf(a), (TPlace{100000, 100000, 2}));
    // b keeps its distance to a and goes from address 1 to 3, not to the track under the mouse.
    EXPECT_EQ(PlaceOf(b), (TPlace{400000, 100000, 3}));
    EXPECT_EQ(PlaceOf(o), (TPlace{400000, 100000, 0}));
    // The track of address 3 was created (with a spare one behind it).
    EXPECT_NE(Edit.TrackOfClassAndAddress(FakeEditTrackClass(), 3, false), nullptr);
}

TEST_F(MouseModesTest, ScalingWithTheRightButton) {
    auto* a = Add<TEditCommand>(100000, 100000); // 100000..200000
    auto* b = Add<TEditCommand>(300000, 100000); // 300000..400000
    auto* outside = Add<TEditCommand>(900000, 50000);
    SelectOnly({a, b});
    // Right edge of b dragged from 400000 to 700000: the area 100000..400000
    // becomes 100000..700000 (factor 2); the command behind it moves along.
    Track0->Press(399, MausKeys_RightButton);
    // The steps below mean nothing unless scaling has started, so these two checks end the test
    // when they fail.
    ASSERT_EQ(b->CalcCommandMehrSpurModus(Track0, ScanAllModi), msmMoveDauer);
    ASSERT_EQ(Track0->GetMehrSpurModus(), msmScaleCommand);
    Track0->MoveTo(Track0->MausPos.x());
    b->CommandMehrSpurModusVerarbeitung(Track0);
    Track0->MoveTo(700);
    b->CommandMehrSpurModusVerarbeitung(Track0);
    // (700000 - 100000) / (400000 - 100000) = 2. The area starts at a, the earliest selected
    // start, and this point stays fixed.
    EXPECT_DOUBLE_EQ(Manager->Scaler_Data()->Scaler_Factor, 2.0);
    EXPECT_EQ(PlaceOf(a), (TPlace{100000, 200000, 0}));
    EXPECT_EQ(PlaceOf(b), (TPlace{500000, 200000, 0}));
    // Only the selected commands are scaled in this mode.
    EXPECT_EQ(PlaceOf(outside), (TPlace{900000, 50000, 0}));
    EXPECT_GE(Edit.TrackUpdates, 1);
    // Back to factor 1.5: mapped from where the commands began.
    Track0->MoveTo(550);
    b->CommandMehrSpurModusVerarbeitung(Track0);
    EXPECT_EQ(PlaceOf(a), (TPlace{100000, 150000, 0}));
    // With (550000 - 100000) / 300000 = 1.5, b's first start 300000 maps to 100000 + 200000 * 1.5
    // = 400000. Going on from the 500000 of the previous move would give 700000.
    EXPECT_EQ(PlaceOf(b), (TPlace{400000, 150000, 0}));
    Track0->Release();
    Manager->Scaler_Reset();
    EXPECT_EQ(Manager->FirstCommandScalerData(), nullptr);
    EXPECT_EQ(a->CommandScalerData(), nullptr);
}

TEST_F(MouseModesTest, ModeDescriptions) {
    // 10000000 units are one second, so c runs from 1 s to 1.5 s.
    auto* c = Add<TEditCommand>(10000000, 5000000);
    // With no duration the end equals the start, and the text leaves out the Endpos line.
    auto* point = Add<TEditCommand>(30000000, 0);
    Services.Keys = {};
    const QString desc = QStringLiteral("[") + c->CommandDescription(true) + QStringLiteral("]\r\n");
    EXPECT_EQ(c->GetModeDescription(msmMoveCommand, {gmdlFirst}),
              desc + QStringLiteral("Move\r\n Position: 0:00:01.000\r\n  (Endpos: 0:00:01.500)\r\n"));
    EXPECT_EQ(point->GetModeDescription(msmMoveCommand, {gmdlFirst}),
              QStringLiteral("[") + point->CommandDescription(true) +
                  QStringLiteral("]\r\nMove\r\n Position: 0:00:03.000\r\n"));
    EXPECT_EQ(c->GetModeDescription(msmMoveStartZeit, {gmdlFirst}),
              desc + QStringLiteral(
                         "Change duration (Right: Scale right aligned)\r\n Start-Position: 0:00:01.000\r\n"
                         "  (Duration: 0:00:00.500)\r\n"));
    EXPECT_EQ(c->GetModeDescription(msmMoveDauer, {gmdlFirst}),
              desc +
                  QStringLiteral("Change duration (Right: Scale left aligned)\r\n Duration: 0:00:00.500 \r\n"
                                 "  (Endpos: 0:00:01.500)\r\n"));
    EXPECT_EQ(c->GetModeDescription(msmIdle, {gmdlFirst, gmdlMiddle}), QString());
    EXPECT_EQ(c->GetModeDescription(msmWRMoveFadeIn, {gmdlMiddle}),
              QStringLiteral("\r\n Position: 0:00:01.000  \r\n Duration: 0:00:00.500  "));
    // Set after the exact comparisons above, because a comment adds a closing line to the text.
    c->SetComment(QStringLiteral("Cue 7"));
    EXPECT_TRUE(c->GetModeDescription(msmWRMoveFadeIn, {gmdlFirst})
                    .endsWith(QStringLiteral("\r\nComment: Cue 7\r\n")));

    Manager->Scaler_Init(smMoveOutside, false);
    // The source is 1 s to 2 s and its end is dragged to 3 s, so the length doubles and the factor
    // is 2. The -1 leaves the start of the area at its initial value.
    Manager->Scaler_SetData(10000000, 20000000, false, -1, 30000000);
    const QString scaling = c->GetModeDescription(msmScaleCommand, {gmdlFirst});
    EXPECT_TRUE(scaling.contains(QStringLiteral("Scaling / stretching\r\n - Factor: 2.00000\r\n")));
    EXPECT_TRUE(
        scaling.contains(QStringLiteral(" - Destination:\r\n    From: 0:00:01.000  to  0:00:03.000\r\n"
                                        "    Length: 0:00:02.000\r\n")));
    EXPECT_TRUE(scaling.contains(QStringLiteral(" - Source:\r\n    From: 0:00:01.000  to  0:00:02.000\r\n"
                                                "    Length: 0:00:01.000\r\n")));
}
