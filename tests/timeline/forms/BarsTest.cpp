// The bars as widgets, driven by synthetic events: the scroll/zoom bar and
// the area bar, the vertical window bar with its end-zone zoom on an
// injected clock, and the viewer that ties them to a data panel.

#include "core/Globale_Definitionen.h"
#include "timeline/forms/ScrollZoomBars.h"
#include "timeline/forms/ScrollZoomViewer.h"
#include "timeline/forms/VerticalWindowBar.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSet>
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

// The ruler's labels as the paint routine lays them out, over a table of
// zoom levels and bar widths, in the timeline's units (100 ns) and in
// samples, in every time format: no two labels overlap, each tick carries
// its label once, and no label is cut by either end of the bar.
TEST(ScrollZoomBereichBar, RulerLabelsNeverOverlapAtAnyZoomOrWidth) {
    struct TUnits {
        int32_t SampleRate;
        int64_t Max;
    };
    const TUnits units[] = {{10000000, int64_t(36000) * 10000000}, {44100, int64_t(3600) * 44100}};
    const uint8_t savedFormat = TimeFormat.load();
    for (uint8_t format : {uint8_t(ZeitFormatHMSHS), uint8_t(ZeitFormatSamples), uint8_t(ZeitFormatMS)}) {
        TimeFormat.store(format);
        for (const TUnits& u : units) {
            for (int w : {60, 200, 777, 1500, 3840}) {
                for (double seconds : {0.0001, 0.013, 0.5, 1.7, 9.99, 10.0, 95.0, 1234.5, 35999.0}) {
                    TScrollZoomBereichBar bar;
                    bar.resize(w, 33);
                    bar.Range().SampleRate = u.SampleRate;
                    bar.SetMax(u.Max);
                    const int64_t bereich = std::max<int64_t>(1, int64_t(seconds * u.SampleRate));
                    // An odd start, so the first tick lies left of the bar.
                    const int64_t position = std::min<int64_t>(u.Max - bereich, int64_t(7.3 * u.SampleRate));
                    bar.SetPositionBereich(position, bereich);
                    // Twice, as the scroll and zoom bars repaint it.
                    bar.grab();
                    bar.grab();
                    const std::vector<TRulerLabel>& labels = bar.LastRulerLabels();
                    const std::string where = "format " + std::to_string(format) + ", rate " +
                                              std::to_string(u.SampleRate) + ", width " + std::to_string(w) +
                                              ", " + std::to_string(seconds) + " s";
                    ASSERT_FALSE(labels.empty()) << where;
                    QSet<int64_t> ticks;
                    QSet<QString> texts;
                    const TRulerLabel* previous = nullptr;
                    for (const TRulerLabel& l : labels) {
                        EXPECT_FALSE(ticks.contains(l.Position)) << where;
                        ticks.insert(l.Position);
                        if (l.TextRect.isEmpty())
                            continue;
                        EXPECT_FALSE(texts.contains(l.Text)) << where << ": " << l.Text.toStdString();
                        texts.insert(l.Text);
                        EXPECT_GE(l.TextRect.left(), 0) << where;
                        EXPECT_LE(l.TextRect.left() + l.TextRect.width(), w) << where;
                        if (previous) {
                            EXPECT_FALSE(previous->TextRect.adjusted(0, 0, 2, 0).intersects(l.TextRect))
                                << where << ": " << previous->Text.toStdString() << " and " << l.Text.toStdString();
                        }
                        previous = &l;
                    }
                }
            }
        }
    }
    TimeFormat.store(savedFormat);
}

// At the design's label distance the step stays the design's; only where
// the labels would not fit does it grow, to the next round number.
TEST(ScrollZoomBereichBar, RulerStepGrowsOnlyWhereLabelsWouldCollide) {
    TScrollZoomBereichBarRange r;
    r.SetClientSize(1000, 33);
    r.SampleRate = 44100;
    r.SetMax(int64_t(3600) * 44100);
    r.SetPositionBereich(0, 441000);
    auto width = [](int32_t PerCharacter) {
        return [PerCharacter](const QString& T) { return int32_t(T.size()) * PerCharacter; };
    };
    // 60-pixel labels: one a second, the design's step.
    std::vector<TRulerLabel> labels = r.RulerLabels(ZeitFormatHMSHS, width(6), 20, 12);
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels[1].Position - labels[0].Position, 44100);
    // 110-pixel labels would touch at 100 pixels a second: two seconds.
    labels = r.RulerLabels(ZeitFormatHMSHS, width(11), 20, 12);
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels[1].Position - labels[0].Position, 2 * 44100);
    EXPECT_EQ(TScrollZoomBereichBarRange::CoarserTickStep(9000, ZeitFormatSamples, 1), 10000);
    EXPECT_EQ(TScrollZoomBereichBarRange::CoarserTickStep(44100, ZeitFormatHMSHS, 44100), 88200);
}
