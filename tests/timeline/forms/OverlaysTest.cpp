// The locator line and the rubber band laid over the tracks, as widgets the
// operator sees: where they are, when they hide, and what a band selects.

#include "MehrSpurControlFixture.h"

#include <algorithm>

namespace marlith::test {

using namespace mstest;

// Simulated mouse drags and direct calls drive the locator line and the rubber band, and the tests
// read back window geometry and command selection. The locator line is one window for the whole
// program: it is bound to the timeline that last updated it and goes down with the sheet it lies
// in. The band exists only while the button is held, so BandMidDrag has to read its bounds between
// the last move and the release. Pixel positions come from Px, so they follow the view range set
// on the control.
class TOverlaysTest : public TMehrSpurControlTest {
protected:
    TCustomSpurControl* AddShownTrack() {
        TCustomSpurControl* t = Control->AddTrack(-1, TestTrackClass(), false, false);
        QApplication::processEvents();
        return t;
    }
    // The band's window as the operator sees it mid-drag.
    QRect BandMidDrag(TCustomSpurControl* T, QPoint From, QPoint To) {
        // The move without a button comes first, so the track has seen the mouse at the start
        // point before the press arrives there.
        Mouse(T, QEvent::MouseMove, From, Qt::NoButton, Qt::NoButton);
        Mouse(T, QEvent::MouseButtonPress, From, Qt::LeftButton, Qt::LeftButton);
        // Time is advanced by hand through Now, so the first drag move comes 300 after the press
        // and not in the same instant.
        Now += 300;
        // A step of one pixel towards the target comes before the real move, so the drag has
        // already begun when To is reached. A drag straight down steps to the left, because only a
        // larger x counts as rightwards.
        Mouse(T, QEvent::MouseMove, From + QPoint(To.x() > From.x() ? 1 : -1, 0), Qt::NoButton,
              Qt::LeftButton);
        Mouse(T, QEvent::MouseMove, To, Qt::NoButton, Qt::LeftButton);
        TSelectedRectWindow* w = Control->SelectedRectWindow();
        // A missing or hidden window gives an empty QRect, which callers can tell from a real band
        // with isValid.
        const QRect r = w && w->isVisible() ? w->geometry() : QRect();
        Mouse(T, QEvent::MouseButtonRelease, To, Qt::LeftButton, Qt::NoButton);
        Now += 300;
        return r;
    }
};

TEST_F(TOverlaysTest, LocatorLineHidesOutsideTheTrackAreaAndFollowsTheLocator) {
    ShowSheet();
    TCustomSpurControl* t = AddShownTrack();
    struct Case {
        int64_t Locator;
        bool Visible;
    };
    // View: 0 .. 10 s over the track width, starting 1 s in.
    Control->SetPositionBereich(10000000, 100000000);
    Now += 1000;
    Control->IdleAction(Now);
    QApplication::processEvents();
    // Positions count 10000000 to the second: 5 s and 2 s fall into the view, 0 lies before its
    // start at 1 s, and 50 s lies far past its end. The last case is visible on purpose: it shows
    // that the line comes back after hiding, and it leaves a shown window for the bounds check
    // below.
    for (const Case& c : {Case{50000000, true}, Case{0, false}, Case{500000000, false}, Case{20000000, true}}) {
        Control->SetLocator(c.Locator);
        Control->UpdateLocatorWindow(0);
        TLocatorWindow* w = LocatorWindow();
        ASSERT_NE(w, nullptr) << c.Locator;
        EXPECT_EQ(w->isVisible(), c.Visible) << c.Locator;
        if (c.Visible) {
            EXPECT_EQ(w->parentWidget(), Sheet.get());
            EXPECT_EQ(w->width(), 1);
            // The line is a child of the sheet, not of the track, so the track's pixel has to be
            // mapped into sheet coordinates before the two can be compared.
            EXPECT_EQ(w->x(), t->mapTo(Sheet.get(), QPoint(Px(t, c.Locator), 0)).x()) << c.Locator;
            // From the ruler down to just below the tracks, no further
            // than the sheet shows it.
            EXPECT_EQ(w->height(), std::min(Control->height() + 14, Sheet->height() - w->y()));
            EXPECT_TRUE(w->testAttribute(Qt::WA_TransparentForMouseEvents));
        }
    }
    // Unchanged bounds leave the window where it is (no move, no repaint).
    const QRect before = LocatorWindowBounds();
    Control->UpdateLocatorWindow(0);
    EXPECT_EQ(LocatorWindowBounds(), before);
}

TEST_F(TOverlaysTest, OneLocatorLineMovesBetweenTimelinesAndSurvivesTheirEnd) {
    ShowSheet();
    AddShownTrack();
    Control->SetLocator(30000000);
    Control->UpdateLocatorWindow(0);
    TLocatorWindow* first = LocatorWindow();
    ASSERT_NE(first, nullptr);

    auto sheet2 = std::make_unique<QWidget>();
    sheet2->resize(900, 400);
    // No delete follows for this control: it lies in sheet2 and goes with it at the reset further
    // down.
    auto* control2 = new TMehrSpurControl(sheet2.get());
    control2->SetCommandListManager(Manager.get());
    sheet2->show();
    QApplication::processEvents();
    control2->Range().SetMaxPosition(1000000000000);
    control2->SetPositionBereich(0, 100000000);
    control2->SetLocator(30000000);
    control2->UpdateLocatorWindow(0);
    EXPECT_EQ(LocatorWindow(), first) << "one window in the program";
    EXPECT_EQ(first->parentWidget(), sheet2.get());
    EXPECT_EQ(first->BoundTo, control2);

    // The window went down with the sheet it lay in: a new one is made.
    sheet2.reset();
    // From here on "first" points to a destroyed window and must not be used, so the checks ask
    // LocatorWindow() again each time.
    EXPECT_EQ(LocatorWindow(), nullptr);
    Control->UpdateLocatorWindow(0);
    ASSERT_NE(LocatorWindow(), nullptr);
    EXPECT_EQ(LocatorWindow()->parentWidget(), Sheet.get());
    EXPECT_TRUE(LocatorWindow()->isVisible());

    // Released: forgotten, and the idle pass brings it back.
    Control->UpdateLocatorWindow(4);
    EXPECT_EQ(LocatorWindow(), nullptr);
    EXPECT_TRUE(LocatorRefreshRequested());
    Now += 1000;
    // The release only leaves a request behind. IdleAction serves it, so the window is back
    // without another call of UpdateLocatorWindow.
    Control->IdleAction(Now);
    EXPECT_NE(LocatorWindow(), nullptr);
}

TEST_F(TOverlaysTest, LocatorLineNeverTakesTheBlackKeyColour) {
    // Black is raised to 1, the nearest value that is not 0. A value with its top byte set also
    // comes out as 1, while an ordinary colour passes unchanged.
    EXPECT_EQ(LocatorLineColor(0), 1u);
    EXPECT_EQ(LocatorLineColor(0xFF000005u), 1u);
    EXPECT_EQ(LocatorLineColor(0x00808000u), 0x00808000u);
}

TEST_F(TOverlaysTest, BandIsTheSameInBothDirectionsAndStopsAtTheHeaders) {
    ShowSheet();
    TCustomSpurControl* t = AddShownTrack();
    // The mode is set anew before each drag in this test, so no drag depends on the mode the one
    // before it left behind.
    Control->SetSpurBearbeitungsModus(SBM_SelectRect);
    const QPoint a(Px(t, 10000000), 5), b(Px(t, 40000000), 25);
    const QRect forward = BandMidDrag(t, a, b);
    ASSERT_TRUE(forward.isValid());
    Control->SetSpurBearbeitungsModus(SBM_SelectRect);
    // Only the x values change places; y still runs from 5 to 25. The two bands therefore cover
    // the same columns, and left and right must agree to the pixel.
    const QRect backward = BandMidDrag(t, QPoint(b.x(), a.y()), QPoint(a.x(), b.y()));
    EXPECT_EQ(backward.left(), forward.left());
    EXPECT_EQ(backward.right(), forward.right());
    EXPECT_EQ(Control->SelectedRectWindow(), nullptr) << "the band goes with the release";

    // Dragged out under the headers: drawn from their edge.
    Control->SetSpurBearbeitungsModus(SBM_SelectRect);
    // The drag ends at x -60 in track coordinates, which is left of the track and under the header
    // panel.
    const QRect under = BandMidDrag(t, QPoint(Px(t, 30000000), 5), QPoint(-60, 25));
    EXPECT_EQ(under.left(), Control->HeaderPanelWidth() + 2);
    EXPECT_TRUE(Control->SelectPositionLeft_BelowHeaderPanel);
}

TEST_F(TOverlaysTest, BandSelectsWhatLiesInsideCtrlAdds) {
    ShowSheet();
    TCustomSpurControl* t = AddShownTrack();
    TTestPaintCommand* inside = Add(20000000, 5000000);
    TTestPaintCommand* outside = Add(60000000, 5000000);
    struct Case {
        const char* Name;
        bool Ctrl;
        bool OutsideStays;
    };
    // The band covers 1 s to 4 s. "inside" runs from 2 s to 2.5 s, "outside" from 6 s to 6.5 s.
    // "outside" is selected beforehand, so its state after the drag tells replacing from adding.
    for (const Case& c : {Case{"replaces", false, false}, Case{"adds", true, true}}) {
        Manager->UnSelectAll();
        outside->SetSelected(true);
        // With Ctrl the band is drawn from the normal mode; without it the selecting mode has to
        // be set first.
        Control->SetSpurBearbeitungsModus(c.Ctrl ? SBM_Normal : SBM_SelectRect);
        Drag(t, QPoint(Px(t, 10000000), 2), QPoint(Px(t, 40000000), t->height() - 2),
             c.Ctrl ? Qt::ControlModifier : Qt::NoModifier);
        EXPECT_TRUE(inside->Selected()) << c.Name;
        EXPECT_EQ(outside->Selected(), c.OutsideStays) << c.Name;
    }
}

TEST_F(TOverlaysTest, BandTouchingATracksBottomRowSelectsThere) {
    ShowSheet();
    TCustomSpurControl* upper = AddShownTrack();
    TCustomSpurControl* lower = AddShownTrack();
    TTestPaintCommand* up = Add(20000000, 5000000, upper->Address());
    // Both commands have the same start and length and differ only in their address, so the
    // vertical extent of the band alone decides which are selected.
    TTestPaintCommand* low = Add(20000000, 5000000, lower->Address());
    const QPoint bottomRow = upper->mapTo(Control->MehrSpurPanel(), QPoint(0, upper->height() - 1));
    const QPoint intoLower = lower->mapTo(Control->MehrSpurPanel(), QPoint(0, 10));
    // The band is given upside down, from 10 pixels into the lower track up to the last row of the
    // upper one, and its times are reversed as well, 4 s to 1 s. The selection must put both axes
    // in order itself. The x values stay 0 because the time span comes from SelectPositionLeft and
    // SelectPositionRight.
    Control->SelectRect = QRect(QPoint(0, intoLower.y()), QPoint(0, bottomRow.y()));
    Control->SelectPositionLeft = 40000000; // right to left
    Control->SelectPositionRight = 10000000;
    Control->SelectCommandsInSelectRect();
    EXPECT_TRUE(up->Selected());
    EXPECT_TRUE(low->Selected());

    // A band wholly inside the lower track leaves the upper one alone.
    Manager->UnSelectAll();
    Control->SelectRect = QRect(QPoint(0, intoLower.y()), QPoint(0, intoLower.y() + 5));
    Control->SelectPositionLeft = 10000000;
    Control->SelectPositionRight = 40000000;
    Control->SelectCommandsInSelectRect();
    EXPECT_FALSE(up->Selected());
    EXPECT_TRUE(low->Selected());
    // The rectangle is cleared by the selection itself, so no old band is left for the next call.
    EXPECT_EQ(Control->SelectRect, QRect(0, 0, 0, 0));
}

} // namespace marlith::test
