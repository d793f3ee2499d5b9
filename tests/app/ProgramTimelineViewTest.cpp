// The timeline of the program started in this process as the operator
// looks at it and points into it on the X display: a click on empty space
// puts the locator (and its line) under the pointer at every scroll offset,
// the zoom of the mouse wheel keeps the time under the pointer and zooms
// back out from the closest zoom, the playing view follows the locator
// forward only, and a rubber band selects exactly the commands inside it.

#include "control/forms/Control_SpurControl.h"
#include "core/Globale_Definitionen_Texts.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/ShowModel_Interfaces.h"
#include "support/ProgramFixture.h"
#include "timeline/forms/TimelineOverlays.h"

#include <QGuiApplication>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <utility>

#include <gtest/gtest.h>

namespace marlith {
namespace programtimelineview {

using test::TProgramHarness;

constexpr int64_t Second = 10'000'000; // 100-ns units

// The section of a control command at address 0 from Start for Duration
// (100-ns units).
QStringList ControlCommand(int32_t GUID, int64_t Start, int64_t Duration) {
    return {QStringLiteral("Type=9"), QStringLiteral("CommandGUID=%1").arg(GUID), QStringLiteral("Address=0"),
            QStringLiteral("StartTime=%1").arg(Start), QStringLiteral("Duration=%1").arg(Duration)};
}

// The keys the timeline reads while a test holds Ctrl: Ctrl as the test
// says, every other key from the program's own key state.
bool CtrlHeld = false;
TAsyncKeyStateHook ProgramKeyState = nullptr;
int16_t HeldKeyState(int Key) {
    if (Key == 0x11)
        return CtrlHeld ? int16_t(0x8000) : int16_t(0);
    return ProgramKeyState ? ProgramKeyState(Key) : int16_t(0);
}

class TProgramTimelineViewTest : public test::TProgramTest {
protected:
    void TearDown() override {
        if (ProgramKeyState)
            SetAsyncKeyStateHook(std::exchange(ProgramKeyState, nullptr));
        CtrlHeld = false;
        test::TProgramTest::TearDown();
    }
    // A show of one control track of Length with the given commands,
    // opened and unlocked, snapping off, the main window active.
    void OpenControlShow(const QString& Name, const std::vector<QStringList>& ShowCommands, int64_t Length) {
        const QString project = ShowFolder(Name) + QStringLiteral("/View.KTR_Project_Quovanta_Veldt");
        OpenShow(project, {{QStringLiteral("TControlSpurControl"), 60}}, ShowCommands, Commands, Length);
        ASSERT_NE(Commands, nullptr);
        Track = UnlockedTrack<TControlSpurControl>();
        ASSERT_NE(Track, nullptr);
        ASSERT_TRUE(ActivateMain());
        QAction* snap = Entry("Action_Modes_SwapSnapMode");
        ASSERT_NE(snap, nullptr);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return snap->isEnabled(); }, 5000));
        if (ShowModelServices().SnapModeChecked())
            snap->trigger();
        ASSERT_TRUE(TProgramHarness::RunUntil([] { return !ShowModelServices().SnapModeChecked(); }, 5000));
    }
    // The window set and painted (the smooth scroll has taken it).
    void View(int64_t Position, int64_t Bereich) {
        Timeline()->SetPositionBereich(Position, Bereich);
        TProgramHarness::RunFor(150);
    }
    // One notch of the wheel at At over the track, with Keys.
    void Wheel(QPoint At, int Delta, Qt::KeyboardModifiers Keys) {
        const QPointF global = Track->mapToGlobal(QPointF(At));
        QWheelEvent e(QPointF(At), global, QPoint(), QPoint(0, Delta), Qt::NoButton, Keys, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Track, &e);
    }
    TCommandListmanager* Commands = nullptr;
    TControlSpurControl* Track = nullptr;
};

// A click on empty space puts the locator at the time the track shows under
// the pointer, and its line on the clicked pixel, at whole and fractional
// scroll offsets and on odd and even pixels.
TEST_F(TProgramTimelineViewTest, AClickPutsTheLocatorAndItsLineOnTheClickedPixel) {
    ASSERT_NO_FATAL_FAILURE(OpenControlShow(QStringLiteral("viewclick"), {}, 600 * Second));
    const int64_t bereich = 20 * Second;
    const double unitsPerPixel = double(bereich) / Track->width();
    const int y = Track->height() / 2;
    for (const double offset : {0.0, 0.5, 1.6, 2.25, 3.75}) {
        View(30 * Second, bereich);
        // Moved by the fraction of a pixel after the last paint.
        Timeline()->SetPosition(30 * Second + std::llround(offset * unitsPerPixel));
        TProgramHarness::RunFor(150);
        for (const int x : {101, 250, 333}) {
            SCOPED_TRACE(testing::Message() << "offset " << offset << " px, pixel " << x);
            const int64_t before = Timeline()->Locator();
            QTest::mouseMove(Track, QPoint(x, y));
            TProgramHarness::RunFor(50);
            QTest::mouseClick(Track, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
            ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Timeline()->Locator() != before; }, 5000))
                << "the click leaves the locator where it was";
            EXPECT_EQ(Track->PositionToPixel(Timeline()->Locator(), true), x);
            EXPECT_EQ(Track->PixelToPosition(x, true), Timeline()->Locator());
            // The line follows at the next idle pass, later on a loaded machine.
            ASSERT_TRUE(TProgramHarness::RunUntil([&] { return LocatorWindowShown(); }, 5000));
            const int clicked = Track->mapTo(LocatorWindow()->parentWidget(), QPoint(x, 0)).x();
            TProgramHarness::RunUntil([&] { return LocatorWindowBounds().x() == clicked; }, 5000);
            EXPECT_EQ(LocatorWindowBounds().x(), clicked) << "the locator line is not on the clicked pixel";
        }
    }
}

// Ctrl and the wheel over the track zoom about the time under the pointer,
// in and back out, at the whole show, at a show of many hours and from the
// closest zoom.
TEST_F(TProgramTimelineViewTest, TheWheelZoomKeepsTheTimeUnderThePointer) {
    ASSERT_NO_FATAL_FAILURE(OpenControlShow(QStringLiteral("viewzoom"), {}, 10 * 3600 * Second));
    const int y = Track->height() / 2;
    // Units: how far the time under the pointer may go besides one pixel
    // (at the closest zooms a pixel is a fraction of the unit the window's
    // start rounds to at each step).
    struct {
        const char* Name;
        int64_t Position;
        int64_t Bereich;
        int X;
        int64_t Units;
    } const cases[] = {
        {"20 s", 30 * Second, 20 * Second, 137, 0},
        {"the whole show", 0, 10 * 3600 * Second, 400, 0},
        {"late in the show", 9 * 3600 * Second, 60 * Second, 77, 0},
        {"the closest zooms", 100 * Second, 4, 222, 4},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        View(k.Position, k.Bereich);
        const QPoint at(k.X, y);
        QTest::mouseMove(Track, at);
        TProgramHarness::RunFor(50);
        const int64_t under = Track->PixelToPosition(k.X, false);
        const auto expectUnder = [&](const char* After) {
            const double unitsPerPixel = double(Timeline()->Bereich()) / Track->width();
            EXPECT_NEAR(double(Track->PixelToPosition(k.X, false)), double(under),
                        std::max(1.0, unitsPerPixel) + double(k.Units))
                << After;
        };
        for (int i = 0; i < 6; ++i) {
            Wheel(at, -120, Qt::ControlModifier);
            TProgramHarness::RunFor(20);
        }
        EXPECT_LT(Timeline()->Bereich(), k.Bereich) << "zoomed in";
        expectUnder("in");
        const int64_t closest = Timeline()->Bereich();
        for (int i = 0; i < 6; ++i) {
            Wheel(at, 120, Qt::ControlModifier);
            TProgramHarness::RunFor(20);
        }
        EXPECT_GT(Timeline()->Bereich(), closest) << "zoomed back out";
        expectUnder("out");
    }
}

// While the show plays, the view follows the locator as the scroll mode
// says: page by page or with the locator, never back and never past it; the
// locator stays in view.
TEST_F(TProgramTimelineViewTest, ThePlayingViewFollowsTheLocatorForwardOnly) {
    ASSERT_NO_FATAL_FAILURE(OpenControlShow(QStringLiteral("viewfollow"), {}, 600 * Second));
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    ASSERT_NE(gmm, nullptr);
    gmm->SetSyncMode(SyncTo_PCClock);
    QAction* start = Entry("Action_Playback_Start_NoIcon");
    ASSERT_NE(start, nullptr);
    const int64_t bereich = Second;
    for (const char* mode : {"Action_Playback_ScrollMode_Pagescrolling", "Action_Playback_ScrollMode_Softscrolling"}) {
        SCOPED_TRACE(mode);
        Main->Actions().Action(QLatin1String(mode))->trigger();
        gmm->SetStatus(msStopped);
        gmm->SetPlayPosition(10 * Second);
        View(10 * Second - bereich / 2, bereich);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return start->isEnabled(); }, 5000));
        start->trigger();
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msPlaying; }, 10000));
        int64_t last = Timeline()->Position();
        int moves = 0;
        const bool ran = TProgramHarness::RunUntil(
            [&] {
                const int64_t p = Timeline()->Position();
                const int64_t l = Timeline()->Locator();
                EXPECT_GE(p, last) << "the view went back";
                EXPECT_LE(p, l) << "the view went past the locator";
                EXPECT_LE(l, p + bereich) << "the locator left the view";
                moves += p != last;
                last = p;
                return l > 13 * Second;
            },
            15000);
        gmm->SetStatus(msStopped);
        ASSERT_TRUE(ran) << "the show did not play on";
        EXPECT_GT(moves, 1) << "the view did not follow";
    }
}

// A rubber band drawn with the mouse in the rectangle mode selects the
// commands inside it and no other, also beside a long command that starts
// before the band and ends after it; Ctrl adds to the selection.
TEST_F(TProgramTimelineViewTest, ARubberBandSelectsExactlyTheCommandsInsideIt) {
    ASSERT_NO_FATAL_FAILURE(OpenControlShow(
        QStringLiteral("viewband"),
        {ControlCommand(101, 2 * Second, 18 * Second), ControlCommand(102, 6 * Second, Second),
         ControlCommand(103, 8 * Second, Second), ControlCommand(104, 14 * Second, Second)},
        600 * Second));
    ProgramKeyState = SetAsyncKeyStateHook(&HeldKeyState);
    View(0, 30 * Second);
    const auto command = [&](int32_t GUID) { return Commands->CommandOfGUID(GUID); };
    for (const int32_t g : {101, 102, 103, 104})
        ASSERT_NE(command(g), nullptr) << g;
    const auto band = [&](int64_t From, int64_t To) {
        QAction* rectangle = Entry("Action_Commands_Select_WithinMouseRectangle");
        ASSERT_NE(rectangle, nullptr);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return rectangle->isEnabled(); }, 5000));
        rectangle->trigger();
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Timeline()->SpurBearbeitungsModus() == SBM_SelectRect; }, 5000));
        // From the track's top row to below it: the band holds the
        // commands' rows whole.
        const QPoint a(Track->PositionToPixel(From, true), 0);
        const QPoint b(Track->PositionToPixel(To, true), Track->height() + 10);
        QTest::mouseMove(Track, a);
        TProgramHarness::RunFor(30);
        QTest::mousePress(Track, Qt::LeftButton, Qt::NoModifier, a);
        // The timeline takes the drag's moves from 200 ms after the press.
        TProgramHarness::RunFor(250);
        for (int i = 1; i <= 8; ++i) {
            QTest::mouseMove(Track, a + (b - a) * i / 8);
            TProgramHarness::RunFor(20);
        }
        QTest::mouseRelease(Track, Qt::LeftButton, Qt::NoModifier, b);
        TProgramHarness::RunFor(150);
    };
    struct {
        const char* Name;
        int64_t From, To;
        bool Ctrl;
        std::vector<int32_t> Selected;
    } const cases[] = {
        {"the two short ones beside the long one", 5 * Second, 10 * Second, false, {102, 103}},
        {"Ctrl adds the third", 13 * Second, 16 * Second, true, {102, 103, 104}},
        {"all four", Second, 25 * Second, false, {101, 102, 103, 104}},
        {"none cut by the band", 6 * Second + Second / 2, 12 * Second, false, {103}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        CtrlHeld = k.Ctrl;
        ASSERT_NO_FATAL_FAILURE(band(k.From, k.To));
        CtrlHeld = false;
        TCommandListAccessGuard access(Commands, false, 10000);
        ASSERT_TRUE(access.Granted());
        for (const int32_t g : {101, 102, 103, 104}) {
            const bool expected = std::find(k.Selected.begin(), k.Selected.end(), g) != k.Selected.end();
            EXPECT_EQ(command(g)->Selected(), expected) << g;
        }
    }
}

} // namespace programtimelineview
} // namespace marlith
