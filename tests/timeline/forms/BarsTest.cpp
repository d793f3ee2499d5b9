// The bars as widgets, driven by synthetic events: the scroll/zoom bar and
// the area bar, the vertical window bar with its end-zone zoom on an
// injected clock, and the viewer that ties them to a data panel.

#include "timeline/forms/ScrollZoomBars.h"
#include "timeline/forms/ScrollZoomViewer.h"
#include "timeline/forms/VerticalWindowBar.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <memory>

using namespace marlith;

namespace {

void Send(QWidget* W, QEvent::Type Type, QPoint Pos, Qt::MouseButton Button, Qt::MouseButtons Buttons,
          Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QMouseEvent e(Type, QPointF(Pos), QPointF(W->mapToGlobal(Pos)), Button, Buttons, Modifiers);
    QApplication::sendEvent(W, &e);
}

// A bar 100 pixels high beside a window 200 pixels high at top 0: the thumb
// covers the upper half, its bottom end lies at y 50.
struct TVerticalFixture {
    TVerticalFixture() {
        Parent.resize(300, 100);
        Window = new QWidget(&Parent);
        Window->setGeometry(0, 0, 270, 200);
        Bar = new TVerticalWindowBar(&Parent);
        Bar->AdjustControlWindowHeightIfResized = false;
        Bar->setGeometry(278, 0, 22, 100);
        Bar->SetControlWindow(Window);
        Bar->Clock = [this] { return Now; };
    }
    QWidget Parent;
    QWidget* Window;
    TVerticalWindowBar* Bar;
    int64_t Now = 1000;
};

} // namespace

TEST(VerticalWindowBar, EndZoomWaitsForTheRestOrTheRelease) {
    // Dragging the bottom end from 50 to 90 asks for 100 / 90 x 100 = 111.
    {
        TVerticalFixture f;
        Send(f.Bar, QEvent::MouseButtonPress, QPoint(10, 50), Qt::LeftButton, Qt::LeftButton);
        ASSERT_EQ(f.Bar->Modus(), TVerticalWindowBar::ZoomBottom);
        Send(f.Bar, QEvent::MouseMove, QPoint(10, 90), Qt::NoButton, Qt::LeftButton);
        EXPECT_TRUE(f.Bar->ZoomPending());
        EXPECT_EQ(f.Bar->Balken().bottom(), 90); // the end follows the pointer
        f.Now += 1999;
        f.Bar->CheckZoomRest();
        EXPECT_EQ(f.Window->height(), 200);
        f.Now += 1;
        f.Bar->CheckZoomRest();
        EXPECT_EQ(f.Window->height(), 111);
        EXPECT_EQ(f.Window->y(), 0);
        EXPECT_TRUE(f.Window->isVisibleTo(&f.Parent));
    }
    {
        TVerticalFixture f;
        Send(f.Bar, QEvent::MouseButtonPress, QPoint(10, 50), Qt::LeftButton, Qt::LeftButton);
        Send(f.Bar, QEvent::MouseMove, QPoint(10, 90), Qt::NoButton, Qt::LeftButton);
        f.Now += 100;
        Send(f.Bar, QEvent::MouseButtonRelease, QPoint(10, 90), Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(f.Window->height(), 111);
        EXPECT_FALSE(f.Bar->ZoomPending());
        EXPECT_EQ(f.Bar->Modus(), TVerticalWindowBar::Idle);
    }
}

TEST(VerticalWindowBar, ScrollingKeepsTheWindowInsideAndDoubleClickFits) {
    TVerticalFixture f;
    // Grab the thumb in its middle and drag far down: the window's bottom
    // stops at the bar's bottom.
    Send(f.Bar, QEvent::MouseButtonPress, QPoint(10, 25), Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(f.Bar->Modus(), TVerticalWindowBar::Scrolling);
    Send(f.Bar, QEvent::MouseMove, QPoint(10, 400), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(f.Window->y(), -100);
    Send(f.Bar, QEvent::MouseMove, QPoint(10, -400), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(f.Window->y(), 0);
    Send(f.Bar, QEvent::MouseButtonRelease, QPoint(10, -400), Qt::LeftButton, Qt::NoButton);
    Send(f.Bar, QEvent::MouseButtonDblClick, QPoint(10, 40), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(f.Window->y(), 0);
    EXPECT_EQ(f.Window->height(), 100);
}

TEST(VerticalWindowBar, WithoutWindowTheMouseChangesNothing) {
    QWidget parent;
    auto* bar = new TVerticalWindowBar(&parent);
    bar->setGeometry(0, 0, 22, 100);
    int hints = 0;
    bar->OnGetHintText = [&](TVerticalWindowBar*, int32_t) { ++hints; };
    Send(bar, QEvent::MouseButtonPress, QPoint(10, 50), Qt::LeftButton, Qt::LeftButton);
    Send(bar, QEvent::MouseMove, QPoint(10, 70), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(hints, 0);
    EXPECT_EQ(bar->Modus(), TVerticalWindowBar::Idle);
}

TEST(ScrollZoomBar, DragAndDoubleClickByEvents) {
    TScrollZoomBar bar;
    bar.resize(1000, 20);
    bar.SetMax(10000);
    bar.SetBereich(1000);
    bar.SetPosition(2000); // thumb 200..300
    Send(&bar, QEvent::MouseButtonPress, QPoint(250, 5), Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(bar.Range().ScrollZoomModus(), Scrollen_absolut);
    Send(&bar, QEvent::MouseMove, QPoint(300, 5), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(bar.Position(), 2500);
    Send(&bar, QEvent::MouseButtonRelease, QPoint(300, 5), Qt::LeftButton, Qt::NoButton);
    Send(&bar, QEvent::MouseButtonDblClick, QPoint(300, 5), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(bar.Bereich(), 10000);
    // Painting works at any width, also 0.
    bar.resize(0, 20);
    bar.grab();
}

TEST(ScrollZoomViewer, PanelFollowsTheAreaBar) {
    TScrollZoomViewerComponent viewer;
    viewer.resize(400, 300);
    auto* panel = new TScrollZoomViewerPanel(&viewer);
    viewer.SetDataPanel(panel);
    viewer.show();
    QApplication::processEvents();
    ASSERT_EQ(panel->ScrollZoomViewerComponent(), &viewer);
    panel->SetMax(100000);
    panel->SetBereich(1000);
    panel->SetPosition(5000);
    EXPECT_EQ(viewer.HorizontalScrollBar()->Position(), 5000);
    EXPECT_EQ(panel->XPixelToPosition(panel->width() / 2), 5000 + 1000 * (panel->width() / 2) / panel->width());
    panel->SetLocator(5100);
    EXPECT_EQ(panel->GetLocator(), 5100);
    EXPECT_EQ(viewer.VerticalScrollBar()->ControlWindow(), panel);
    viewer.SetSampleRate(48000);
    EXPECT_EQ(viewer.GetSampleRate(), 48000);
}

TEST(ScrollZoomBereichBar, PaintsAtAnyWidthWithAreaAndLocator) {
    TScrollZoomBereichBar bar;
    bar.SetMax(10000000000);
    bar.SetAreaStop(3000000000);
    bar.SetAreaStart(1000000000);
    bar.SetLocator(2000000000);
    int ownPaintings = 0;
    bar.Range().OnOwnPainting = [&](QPainter&, const QRect&) { ++ownPaintings; };
    for (int w : {0, 1, 7, 640, 15000}) {
        bar.resize(w, 33);
        for (int64_t bereich : {int64_t(1), int64_t(44100), int64_t(10000000000)}) {
            bar.SetBereich(bereich);
            const QImage image = bar.grab().toImage();
            EXPECT_EQ(image.width(), w);
        }
    }
    EXPECT_GT(ownPaintings, 0);
}
