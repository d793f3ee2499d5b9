// The D-VEX commands on a track: what their drawing puts where, which points
// hit them, the edit modes the mouse finds over them, the drags in those
// modes and the hint texts.

#include "DVexTrackFakes.h"
#include "model/commands/CommandList_Manager.h"
#include "model/ModelFakes.h"

#include <QPainter>
#include <functional>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace dvexpainttest {

// Times in these tests are written as pixel times PX, so that expected values can be read as
// columns of the picture.
constexpr int64_t PX = TFakeDVEXTrack::UnitsPerPixel;

// The members are public because the case tables use plain functions that get the fixture as a
// parameter and call New and Fade on it.
class DVexCommandsPaintTest : public ::testing::Test {
public:
    void SetUp() override {
        // The access manager and the services are in place before the command manager is made.
        // TearDown destroys the manager while the services are still set.
        SetCommandListAccessManagerForTesting(&TestAccessManager());
        SetShowModelServices(&Services);
        RegisterDVEXCommandClasses();
        Project.Timeline = &Timeline;
        Manager = std::make_unique<TCommandListmanager>(&Project);
        // Several tests drag or select more than one command, which needs multiple selection.
        Manager->MultiSelect = true;
    }
    void TearDown() override {
        Manager.reset();
        SetShowModelServices(nullptr);
        SetDVEXDeviceHooks(nullptr);
    }
    // A command from pixel X1 to pixel X2.
    template <class T> T* New(int X1, int X2 = -1, bool Selected = false) {
        T* c = NewCommand<T>(Manager.get());
        c->SetAddress(0);
        c->SetStartZeit(X1 * PX);
        // Without X2 the duration stays what the command itself sets, as for relay and RS-232
        // commands, whose length is not chosen by the user.
        if (X2 >= 0)
            c->SetDauer((X2 - X1) * PX);
        c->SetSelected(Selected);
        return c;
    }
    TDVEXLampCommand* Fade(int X1, int X2, int32_t E, bool Selected = false) {
        auto* c = New<TDVEXLampCommand>(X1, X2, Selected);
        c->SetEndHelligkeit(E);
        return c;
    }

    TFakeTimeline Timeline;
    TFakeProject Project;
    TFakeServices Services;
    TFakeDVEXTrack Track;
    std::unique_ptr<TCommandListmanager> Manager;
};

QColor At(const QImage& Img, int X, int Y) { return Img.pixelColor(X, Y); }
const QColor Yellow(255, 255, 0), Aqua(0, 255, 255), Red(255, 0, 0), Fuchsia(255, 0, 255), Silver(192, 192, 192),
    Black(0, 0, 0), Grey(128, 128, 128);

} // namespace dvexpainttest

using namespace dvexpainttest;

TEST_F(DVexCommandsPaintTest, AFadeDrawsItsBrightnessAsColumnsAndHoldsItUntilTheNextCommand) {
    // Bottom row 58, full scale 57 rows.
    auto* fade = Fade(10, 60, 100);
    const QImage img = Track.PaintCommands({fade});
    // Column 35 is 25 of 50 pixels into the fade, so the light reaches 28 rows up from row 58, to
    // about row 30. Row 40 is therefore lit and row 25 dark. In column 11 the fade has risen by
    // about one row, so row 40 is still black.
    EXPECT_EQ(At(img, 35, 40), Yellow) << "half-way the column reaches half the height";
    EXPECT_EQ(At(img, 35, 25), Black);
    EXPECT_EQ(At(img, 59, 5), Yellow);
    EXPECT_EQ(At(img, 11, 40), Black) << "the fade starts dark";
    // Full brightness reaches up to row 1, so row 2 is lit even far to the right of the fade's end
    // at 60.
    EXPECT_EQ(At(img, 300, 2), Yellow) << "the destination is held to the track's end";
    // After the painting the command knows the columns it was drawn in.
    EXPECT_EQ(fade->StartPixel, 10);
    EXPECT_EQ(fade->EndPixel, 60);
}

TEST_F(DVexCommandsPaintTest, SelectionAndUnchangedBrightnessShowInTheOutline) {
    struct Case {
        const char* Name;
        // The commands are built by a function and not in advance because the reset before each
        // case destroys the manager and its commands.
        std::function<std::vector<TCustomCommand*>(DVexCommandsPaintTest&)> Make;
        QPoint At;
        QColor Want;
    };
    using T = DVexCommandsPaintTest;
    // Each case probes one pixel that tells its drawing from the others. The selected fade of 50
    // pixels gets a red frame while the one of 10 pixels is fuchsia. A fade to 0 with nothing lit
    // before it changes nothing, and its cross is met at the middle, column 120.
    const std::vector<Case> cases{
        {"selected wide fade: red frame", [](T& t) { return std::vector<TCustomCommand*>{t.Fade(10, 60, 50, true)}; },
         {10, 5}, Red},
        {"selected fade is aqua", [](T& t) { return std::vector<TCustomCommand*>{t.Fade(10, 60, 100, true)}; },
         {40, 50}, Aqua},
        {"selected narrow fade: fuchsia", [](T& t) { return std::vector<TCustomCommand*>{t.Fade(100, 110, 50, true)}; },
         {100, 20}, Fuchsia},
        {"unchanged brightness: silver cross",
         [](T& t) { return std::vector<TCustomCommand*>{t.Fade(100, 140, 0)}; }, {120, 29}, Silver},
        {"relay closed after the command: grey row",
         [](T& t) {
             auto* r = t.New<TDVEXRelaisCommand>(100);
             // The state after the command is set by hand. Relay 1 has the rows 15 to 29, so the
             // point at row 20 lies in its band, to the right of the command at 100.
             r->RelaisState[1] = true;
             return std::vector<TCustomCommand*>{r};
         },
         {130, 20}, Grey},
        {"relay open after the command: no row",
         [](T& t) { return std::vector<TCustomCommand*>{t.New<TDVEXRelaisCommand>(100)}; }, {130, 20}, Black},
        {"selected wide transport: red frame",
         [](T& t) { return std::vector<TCustomCommand*>{t.New<TDVEXTransportCommand>(100, 200, true)}; }, {100, 7},
         Red},
        {"selected wide shutter: red frame",
         [](T& t) { return std::vector<TCustomCommand*>{t.New<TDVEXShutterCommand>(100, 200, true)}; }, {99, 30}, Red},
        {"unselected shutter: silver frame",
         [](T& t) { return std::vector<TCustomCommand*>{t.New<TDVEXShutterCommand>(100, 200)}; }, {99, 30}, Silver},
    };
    for (const Case& k : cases) {
        // A new manager for each case keeps the commands of the case before from changing the
        // brightness or the relay state that this one starts from.
        TearDown();
        SetUp();
        const QImage img = Track.PaintCommands(k.Make(*this));
        EXPECT_EQ(At(img, k.At.x(), k.At.y()), k.Want) << k.Name;
    }
}

TEST_F(DVexCommandsPaintTest, HitTests) {
    struct Case {
        const char* Name;
        std::function<TCustomCommand*(DVexCommandsPaintTest&)> Make;
        QPoint P;
        bool Hit;
    };
    using T = DVexCommandsPaintTest;
    // The points lie on both sides of each limit. The fade to 100 is at 80% in column 50, about
    // row 12, so row 50 hits; in column 20 it is at 20%, about row 47, so row 5 misses. A level of
    // 50 is held at about row 30, between the points at 40 and 10. The relay's two rows of 15
    // pixels end at column 130, between 125 and 135.
    const std::vector<Case> cases{
        {"fade below its curve", [](T& t) { return t.Fade(10, 60, 100); }, {50, 50}, true},
        {"fade above its curve", [](T& t) { return t.Fade(10, 60, 100); }, {20, 5}, false},
        {"selected fade anywhere", [](T& t) { return t.Fade(10, 60, 100, true); }, {20, 5}, true},
        {"sustain area of a lit fade", [](T& t) { return t.Fade(10, 60, 50); }, {300, 40}, true},
        {"above the sustain area", [](T& t) { return t.Fade(10, 60, 50); }, {300, 10}, false},
        {"transport in its top row", [](T& t) { return t.New<TDVEXTransportCommand>(100, 200); }, {150, 10}, true},
        {"transport below it", [](T& t) { return t.New<TDVEXTransportCommand>(100, 200); }, {150, 20}, false},
        {"shutter inside", [](T& t) { return t.New<TDVEXShutterCommand>(100, 200); }, {150, 30}, false},
        {"shutter border", [](T& t) { return t.New<TDVEXShutterCommand>(100, 200); }, {150, 2}, true},
        {"selected shutter inside", [](T& t) { return t.New<TDVEXShutterCommand>(100, 200, true); }, {150, 30}, true},
        {"selected relay within two rows", [](T& t) { return t.New<TDVEXRelaisCommand>(100, -1, true); }, {125, 30},
         true},
        {"selected relay beyond", [](T& t) { return t.New<TDVEXRelaisCommand>(100, -1, true); }, {135, 30}, false},
    };
    for (const Case& k : cases) {
        TearDown();
        SetUp();
        TCustomCommand* c = k.Make(*this);
        // Nothing is painted here, so the hit test has to work out the command's place without
        // relying on columns stored by an earlier drawing.
        EXPECT_EQ(c->IsPosInCommand(&Track, k.P, nullptr, false), k.Hit) << k.Name;
    }
}

TEST_F(DVexCommandsPaintTest, TheEndCornerOfASelectedFadeDragsDurationAndBrightness) {
    auto* fade = Fade(10, 60, 50, true);
    // Brightness 50 on 60 rows is row 30.
    Track.Mouse(61, 30, MausKeys_LeftButton);
    // Asking for the mode does more than return it: the track gets the mode and the cursor, and
    // the grabbed command becomes the actual one.
    EXPECT_EQ(fade->CalcCommandMehrSpurModus(&Track, ScanAllModi), msmDCMoveEndHelligkeitAndDauer);
    EXPECT_EQ(Track.Cursor, crDVEXMoveXY);
    EXPECT_EQ(Track.GetMehrSpurModus(), msmDCMoveEndHelligkeitAndDauer);
    EXPECT_EQ(Manager->ActualCommand(), fade);

    Track.Mouse(80, 12, MausKeys_LeftButton);
    // The test sets the mouse directly, so the flag that tells a drag from a still click is set by
    // hand too.
    Track.MausMoved = true;
    ASSERT_TRUE(fade->CommandMehrSpurModusVerarbeitung(&Track));
    // Row 12 of 60 leaves 48 rows below it, which is 80%. Column 80 is 70 pixels after the start
    // at 10, which gives the new duration.
    EXPECT_EQ(fade->EndHelligkeit(), 80);
    EXPECT_EQ(fade->Dauer(), 70 * PX);
}

TEST_F(DVexCommandsPaintTest, DraggingTheBrightnessOfSeveralFadesStopsAtTheFullest) {
    auto* a = Fade(10, 60, 20, true);
    auto* b = Fade(100, 150, 50, true);
    auto* c = Fade(200, 250, 80, true);
    // The mode is set directly, without grabbing the fade first. The offset between mouse and
    // command, normally fixed by the grab, therefore has to be cleared by hand.
    Track.SetMehrSpurModus(msmDCMoveEndHelligkeit);
    Track.MausToCommandYOffset = 0;
    // Row 12 is brightness 80: 30 more than the dragged fade.
    Track.Mouse(150, 12, MausKeys_LeftButton);
    Track.MausMoved = true;
    // The drag is handled by b alone; a and c follow because they are selected.
    ASSERT_TRUE(b->CommandMehrSpurModusVerarbeitung(&Track));
    // The mouse asks for 30 more, but c has room for 20 before it reaches 100. All three get the
    // same 20, which keeps the differences between them: 20, 50 and 80 become 40, 70 and 100.
    EXPECT_EQ(a->EndHelligkeit(), 40);
    EXPECT_EQ(b->EndHelligkeit(), 70);
    EXPECT_EQ(c->EndHelligkeit(), 100);
}

TEST_F(DVexCommandsPaintTest, TheSlideHandleCountsOneSlidePerTenPixelsUpToOneBeyondTheTray) {
    auto* t = New<TDVEXTransportCommand>(100, 200, true);
    Track.Mouse(101, 5, MausKeys_LeftButton);
    EXPECT_EQ(t->CalcCommandMehrSpurModus(&Track, ScanAllModi), msmDTMoveSlideNr);
    EXPECT_EQ(Track.Cursor, crDVEXMoveSlideNr);
    t->SetDirectReadWrite_SlideNr(5);
    // The anchor is at row 40 and the mouse at row 15, so it moved up 25 pixels. That makes two
    // whole slides, the rest is dropped, and 5 becomes 7.
    Track.MausToCommandYOffset = 40;
    Track.Mouse(101, 15, MausKeys_LeftButton);
    Track.MausMoved = true;
    ASSERT_TRUE(t->CommandMehrSpurModusVerarbeitung(&Track));
    EXPECT_EQ(t->SlideNr(), 7);
    EXPECT_EQ(Track.MausPos.y(), 40) << "each step measures from the anchor again";

    t->SetDirectReadWrite_SlideNr(80);
    // The mouse is placed again because the step before put it back to the anchor. Two slides more
    // would be 82, but the count stops at 81.
    Track.Mouse(101, 15, MausKeys_LeftButton);
    ASSERT_TRUE(t->CommandMehrSpurModusVerarbeitung(&Track));
    EXPECT_EQ(t->SlideNr(), 81) << "a tray of 80 slides";
}

TEST_F(DVexCommandsPaintTest, AClickOnARelayRowChangesItsActionWithTheLeastChange) {
    // A click turns the relay's state after the command around. If the relay was open before and
    // is closed by this command, dropping the close is enough, so the action becomes
    // raRelaisNoAction and not raRelaisOpen. With Shift, no action becomes an explicit open
    // although the relay is open already.
    struct Case {
        bool Shift;
        bool ClosedAfter;
        TRelaisAction Before;
        TRelaisAction Want;
    } cases[] = {
        {false, false, raRelaisNoAction, raRelaisClose}, // open before and after
        {false, true, raRelaisClose, raRelaisNoAction},  // open before, closed after
        {true, false, raRelaisNoAction, raRelaisOpen},
        {true, false, raRelaisClose, raRelaisNoAction},
    };
    for (const Case& k : cases) {
        TearDown();
        SetUp();
        // The project belongs to the fixture and is not renewed by SetUp, so the undo steps of the
        // case before would add to the count.
        Project.UndoSteps.clear();
        Services.Keys.Shift = k.Shift;
        auto* r = New<TDVEXRelaisCommand>(100, -1, true);
        r->SetRelaisAction(1, k.Before);
        r->RelaisState[1] = k.ClosedAfter;
        // The track also lives on from case to case, so the mode left by the last click is set
        // back.
        Track.SetMehrSpurModus(msmIdle);
        // Row 1 of 15-pixel rows.
        Track.Mouse(120, 20, MausKeys_LeftButton);
        // The button is down now and was up before, which makes this a fresh press. A button that
        // is merely held should not switch the relay again.
        Track.MausKeysOld = 0;
        EXPECT_EQ(r->CalcCommandMehrSpurModus(&Track, ScanAllModi), msmClickAction);
        EXPECT_EQ(r->GetRelaisAction(1), k.Want) << k.Shift << k.ClosedAfter << k.Before;
        EXPECT_EQ(Project.UndoSteps.size(), 2);
        // The click also flags device 0, the address of the command, in the device hooks.
        EXPECT_TRUE(DVEXDeviceHooks().RelaisFlagged(0));
    }
}

TEST_F(DVexCommandsPaintTest, CommandsOfFixedLengthOnlyMove) {
    auto* rs = New<TDVEXRS232Command>(100, -1, true);
    Track.Mouse(101, 30, MausKeys_LeftButton);
    // Column 101 is next to both the start and any short end, yet no handle for the duration is
    // offered.
    EXPECT_EQ(rs->CalcCommandMehrSpurModus(&Track, ScanAllModi), msmMoveCommand);
    EXPECT_EQ(Track.Cursor, crDVEXMoveX);
}

TEST_F(DVexCommandsPaintTest, HintTexts) {
    auto* rs = New<TDVEXRS232Command>(100);
    // Without data the heading remains with a count of 0 and no lines for the bytes follow.
    EXPECT_TRUE(rs->GetModeDescription(msmMoveCommand, {gmdlMiddle}).endsWith(QStringLiteral("RS232/MIDI-data (0 bytes): \r\n")));
    rs->RS232Data = {0x41, 0x00, 0x0A};
    rs->RS232Delay = 5;
    // The zero byte is left out of the text form but appears as 0 among the numbers and as 00 in
    // hex. The byte 0x0A appears in the text as a real line break.
    EXPECT_EQ(rs->DataText(),
              QStringLiteral(" STR: A\n\r\n INT: 65 0 10 \r\n HEX: 41 00 0A \r\n Delay: 5ms"));
    auto* r = New<TDVEXRelaisCommand>(200);
    // Relays count from 0 in the code and from 1 in the text, so index 0 is shown as relay 1.
    r->SetRelaisAction(0, raRelaisClose);
    EXPECT_TRUE(r->GetModeDescription(msmMoveCommand, {gmdlMiddle})
                    .contains(QStringLiteral("\r\nRelays-state: \r\n 1: close \r\n 2: unchange ")));
    // In the idle mode the text is empty even when all its parts are asked for.
    EXPECT_TRUE(r->GetModeDescription(msmIdle, {gmdlFirst, gmdlMiddle, gmdlLast}).isEmpty());
}

TEST_F(DVexCommandsPaintTest, GrabbingALitFadeRightOfItsEndSelectsItsWholeLitChain) {
    auto* a = Fade(10, 20, 0);
    auto* b = Fade(30, 40, 50);
    auto* c = Fade(50, 60, 60);
    auto* d = Fade(70, 80, 0);
    auto* e = Fade(90, 100, 70);
    // In c's sustain area, below its brightness row.
    Track.Mouse(65, 50, MausKeys_LeftButton);
    // Finding the mode also makes the selection. From c it goes back to b and stops before the
    // dark fade a, then forward until d turns the light off. The fade e begins a new chain and
    // stays out.
    EXPECT_EQ(c->CalcCommandMehrSpurModus(&Track, ScanAllModi), msmMoveCommand);
    EXPECT_EQ(Track.Cursor, crDVEXMoveFadeCommandSpecial);
    EXPECT_FALSE(a->Selected());
    EXPECT_TRUE(b->Selected());
    EXPECT_TRUE(c->Selected());
    EXPECT_TRUE(d->Selected()) << "the fade to dark ends the chain";
    EXPECT_FALSE(e->Selected());
}

TEST_F(DVexCommandsPaintTest, FlashHandlesMoveTheirValuesWithinTheDuration) {
    auto* f = New<TDVEXFlashCommand>(100, 300, true);
    // Here 2000000 units are 20 pixels, so one pixel is 100000 units. The fade-in takes 5 pixels
    // and the fade-out 10, which is where the handles are looked for.
    f->SetPeriod(2'000'000);
    f->SetFadeIn(500'000);
    f->SetFadeOut(1'000'000);
    Manager->SetActualCommand(f);
    // The period handle at the bottom, 20 pixels after the start.
    Track.Mouse(121, Track.Height - 2, MausKeys_LeftButton);
    EXPECT_EQ(f->CalcCommandMehrSpurModus(&Track, ScanAllModi), msmDFMovePeriod);
    EXPECT_EQ(Track.Cursor, crDVEXMovePeriod);
    Track.Mouse(400, Track.Height - 2, MausKeys_LeftButton);
    Track.MausMoved = true;
    ASSERT_TRUE(f->CommandMehrSpurModusVerarbeitung(&Track));
    // Column 400 asks for a period of 300 pixels, but the command is 200 pixels long, so the
    // period ends at the whole duration.
    EXPECT_EQ(f->PossiblePeriod(), f->Dauer()) << "at most the duration";

    // Back to idle, so that the next press looks for a handle again instead of going on with the
    // period.
    Track.SetMehrSpurModus(msmIdle);
    // The fade-out handle at the top, 10 pixels before the end: dragging it
    // right shortens the fade-out.
    Track.Mouse(291, 2, MausKeys_LeftButton);
    EXPECT_EQ(f->CalcCommandMehrSpurModus(&Track, ScanAllModi), msmDFMoveFadeOut);
    Track.Mouse(295, 2, MausKeys_LeftButton);
    ASSERT_TRUE(f->CommandMehrSpurModusVerarbeitung(&Track));
    // Column 295 is 5 pixels before the end at 300, and 5 times 100000 units is the new fade-out.
    EXPECT_EQ(f->PossibleFadeOut(), 500'000);
}

TEST_F(DVexCommandsPaintTest, GrabbingAFadeInsideItsSpanMovesItAlone) {
    auto* b = Fade(30, 40, 50);
    auto* c = Fade(50, 60, 60, true);
    // Inside c, below its curve; c was never drawn.
    Track.Mouse(55, 55, MausKeys_LeftButton);
    EXPECT_EQ(c->CalcCommandMehrSpurModus(&Track, ScanAllModi), msmMoveCommand);
    EXPECT_EQ(Track.Cursor, crDVEXMoveFadeCommand);
    // Both fades are lit and would form a chain, but the mouse is between columns 50 and 60,
    // inside c itself. Grabbing there must leave b unselected, unlike a grab to the right of the
    // end.
    EXPECT_FALSE(b->Selected());
}
