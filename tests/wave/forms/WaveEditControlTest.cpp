// The wave view and edit controls: column and sample arithmetic, the
// clamping of the visible range, the marked area and the locator, the mouse
// drags, scrolling, the link with the area bar and deleting the area.

#include "wave/forms/WaveEditControl.h"

#include "support/TestEnv.h"
#include "timeline/forms/ScrollZoomBars.h"
#include "wave/WaveDatei_Manager.h"

#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace marlith;

namespace {

// A wave file of Frames frames whose samples are Value (left) and Right.
QString MakeWave(const QString& Name, int Channels, int Frames, int16_t Left = 1000, int16_t Right = 1000) {
    const QString file = test::TestHome() + QStringLiteral("/") + Name;
    QFile::remove(file);
    QFile::remove(file.left(file.size() - 4) + QStringLiteral(".WIF"));
    TWaveDatei w(nullptr);
    EXPECT_TRUE(w.CreateWaveDatei(file, Channels, 44100, true));
    std::vector<int16_t> s(size_t(Frames) * Channels);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = Channels == 2 && (i & 1) ? Right : Left;
    EXPECT_EQ(w.WriteSamples(0, Frames, s.data(), int(s.size() * 2)), Frames);
    return file;
}

void Mouse(QWidget& W, QEvent::Type Type, int X, Qt::MouseButton Button, Qt::MouseButtons Buttons,
           Qt::KeyboardModifiers Mods = Qt::NoModifier) {
    QMouseEvent e(Type, QPointF(X, 10), W.mapToGlobal(QPointF(X, 10)), Button, Buttons, Mods);
    QApplication::sendEvent(&W, &e);
}

} // namespace

class WaveEditControlTest : public ::testing::Test {
protected:
    // An edit control 1000 columns wide on a mono file of 100,000 frames,
    // showing 10,000 frames from frame 5,000.
    void SetUp() override {
        Control = std::make_unique<TWaveEditControl>();
        Control->resize(1000, 100);
        Control->SetDateiName(MakeWave(QStringLiteral("view.wav"), 1, 100000));
        ASSERT_FALSE(Control->DateiName().isEmpty());
        Control->SetSampleBereich(10000);
        Control->SetSamplePos_links(5000);
    }
    std::unique_ptr<TWaveEditControl> Control;
};

TEST_F(WaveEditControlTest, ColumnsAndSamplesMapBothWays) {
    struct Case {
        int64_t Sample;
        int32_t Pixel;
    } cases[] = {
        {5000, 0}, {15000, 1000},       {10000, 500}, {4990, -1},
        {0, -1},   {1000000000, 32767}, {5005, 0}, // half a column rounds to the even column
        {5015, 2},                                 // one and a half columns: the even one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sample);
        EXPECT_EQ(Control->Sample_to_Pixel(c.Sample), c.Pixel);
    }
    EXPECT_EQ(Control->Pixel_to_Sample(0), 5000);
    EXPECT_EQ(Control->Pixel_to_Sample(500), 10000);
    EXPECT_EQ(Control->Pixel_to_Sample(1000), 15000);
}

TEST_F(WaveEditControlTest, TheVisibleRangeStaysInsideTheFile) {
    struct Case {
        const char* Name;
        int32_t Pos, Bereich; // set in this order
        int32_t WantPos, WantBereich;
    } cases[] = {
        {"before the start", -50, 10000, 0, 10000},
        {"past the end", 99000, 10000, 90000, 10000},
        {"wider than the file", 0, 200000, 0, 100000},
        {"narrower than ten", 300, 3, 300, 10},
        {"widening at the end moves the start back", 95000, 20000, 80000, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Control->SetSampleBereich(10000);
        Control->SetSamplePos_links(c.Pos);
        Control->SetSampleBereich(c.Bereich);
        EXPECT_EQ(Control->SamplePos_links(), c.WantPos);
        EXPECT_EQ(Control->SampleBereich(), c.WantBereich);
        EXPECT_EQ(Control->Scroll_SamplePos_links(), int64_t(c.WantPos) * 10000);
    }
}

TEST_F(WaveEditControlTest, TheAreaBordersPushEachOtherAndTheLocatorStaysInTheFile) {
    Control->SetMarkedSampleStart(2000);
    Control->SetMarkedSampleStop(3000);
    Control->SetMarkedSampleStart(4000); // past the stop: the stop goes along
    EXPECT_EQ(Control->MarkedSampleStop(), 4000);
    Control->SetMarkedSampleStop(1000); // before the start: the start goes along
    EXPECT_EQ(Control->MarkedSampleStart(), 1000);
    Control->SetMarkedSampleStop(200000);
    EXPECT_EQ(Control->MarkedSampleStop(), 100000);
    Control->SetLocator(-5);
    EXPECT_EQ(Control->Locator(), 0);
    Control->SetLocator(100001);
    EXPECT_EQ(Control->Locator(), 100000);

    Control->SetMarkedSampleStart(100);
    Control->SetMarkedSampleStop(200);
    const struct {
        int64_t Sample;
        bool In;
    } inArea[] = {{99, false}, {100, true}, {150, true}, {200, true}, {201, false}};
    for (const auto& c : inArea)
        EXPECT_EQ(Control->IsSampleInArea(c.Sample), c.In) << c.Sample;
    Control->SetMarkedSampleStop(100);
    EXPECT_FALSE(Control->IsSampleInArea(100)); // no area
}

TEST_F(WaveEditControlTest, MouseDragsMoveTheLocatorAndTheBorders) {
    // Away from the edge zones (15 % of the width) nothing scrolls.
    int moves = 0;
    Control->OnMousemoveLocator = [&](QObject*) { ++moves; };
    Mouse(*Control, QEvent::MouseButtonPress, 300, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(Control->Modus(), TWaveEditModus::Move_Locator);
    Mouse(*Control, QEvent::MouseMove, 400, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(Control->Locator(), 9000);
    Mouse(*Control, QEvent::MouseButtonRelease, 400, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(Control->Modus(), TWaveEditModus::Idle);
    EXPECT_EQ(moves, 2);

    // A right-button drag without an area marks one from the press column.
    Mouse(*Control, QEvent::MouseButtonPress, 300, Qt::RightButton, Qt::RightButton);
    Mouse(*Control, QEvent::MouseMove, 300, Qt::NoButton, Qt::RightButton);
    Mouse(*Control, QEvent::MouseMove, 350, Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(Control->Modus(), TWaveEditModus::Move_MarkedSampleStop); // the start went past the stop
    Mouse(*Control, QEvent::MouseMove, 600, Qt::NoButton, Qt::RightButton);
    Mouse(*Control, QEvent::MouseButtonRelease, 600, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(Control->MarkedSampleStart(), 8000);
    EXPECT_EQ(Control->MarkedSampleStop(), 11000);

    // The stop dragged left past the start stops on it and goes on as a
    // start drag.
    Mouse(*Control, QEvent::MouseButtonPress, 601, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(Control->Modus(), TWaveEditModus::Move_MarkedSampleStop);
    Mouse(*Control, QEvent::MouseMove, 200, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(Control->MarkedSampleStop(), 8000);
    EXPECT_EQ(Control->MarkedSampleStart(), 8000);
    EXPECT_EQ(Control->Modus(), TWaveEditModus::Move_MarkedSampleStart);
    Mouse(*Control, QEvent::MouseMove, 250, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(Control->MarkedSampleStart(), 7500);
    EXPECT_EQ(Control->MarkedSampleStop(), 8000);
    Mouse(*Control, QEvent::MouseButtonRelease, 250, Qt::LeftButton, Qt::NoButton);

    // Ctrl with the locator drag marks a new area.
    Mouse(*Control, QEvent::MouseButtonPress, 700, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    Mouse(*Control, QEvent::MouseMove, 700, Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
    Mouse(*Control, QEvent::MouseMove, 750, Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
    Mouse(*Control, QEvent::MouseMove, 750, Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
    Mouse(*Control, QEvent::MouseButtonRelease, 750, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(Control->MarkedSampleStart(), 12000);
    EXPECT_EQ(Control->MarkedSampleStop(), 12500);
}

TEST_F(WaveEditControlTest, TheContextMenuOpensOnlyWithoutADrag) {
    QMenu menu;
    Control->PopupMenu = &menu;
    Control->SetMarkedSampleStart(8000);
    Control->SetMarkedSampleStop(9000);
    // A right click inside the area (away from the borders) opens it.
    Mouse(*Control, QEvent::MouseButtonPress, 350, Qt::RightButton, Qt::RightButton);
    Mouse(*Control, QEvent::MouseButtonRelease, 350, Qt::RightButton, Qt::NoButton);
    EXPECT_TRUE(menu.isVisible());
    menu.hide();
    // A right drag of a border does not.
    Mouse(*Control, QEvent::MouseButtonPress, 400, Qt::RightButton, Qt::RightButton);
    Mouse(*Control, QEvent::MouseMove, 420, Qt::NoButton, Qt::RightButton);
    Mouse(*Control, QEvent::MouseButtonRelease, 420, Qt::RightButton, Qt::NoButton);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(Control->MarkedSampleStop(), 9200);
}

TEST_F(WaveEditControlTest, ScrollingMovesByWholeColumnsAndStopsAtTheEnds) {
    // Ten frames a column.
    EXPECT_EQ(Control->Scrolle(10), 10);
    EXPECT_EQ(Control->SamplePos_links(), 5100);
    EXPECT_EQ(Control->Scrolle(-1000), -510);
    EXPECT_EQ(Control->SamplePos_links(), 0);
    Control->SetSamplePos_links(89000);
    EXPECT_EQ(Control->Scrolle(500), 100);
    EXPECT_EQ(Control->SamplePos_links(), 90000);
    EXPECT_EQ(Control->ScrollSetLocator(-5, 90123), -5);
    EXPECT_EQ(Control->Locator(), 90123);
}

TEST_F(WaveEditControlTest, TheAreaBarFollowsTheControlAndTheOtherWayRound) {
    TScrollZoomBereichBar bar;
    bar.resize(1000, 40);
    Control->SetLocator(7000);
    Control->SetMarkedSampleStart(6000);
    Control->SetMarkedSampleStop(8000);
    Control->SetScrollZoomBar(&bar);
    EXPECT_EQ(bar.Min(), 0);
    EXPECT_EQ(bar.Max(), 100000);
    EXPECT_EQ(bar.Position(), 5000);
    EXPECT_EQ(bar.Bereich(), 10000);
    Control->SetMarkedSampleStop(8500);
    EXPECT_EQ(bar.Locator(), 7000);
    EXPECT_EQ(bar.AreaStart(), 6000);
    EXPECT_EQ(bar.AreaStop(), 8500);

    // The operator zooms in at the end with the bar.
    bar.SetPositionBereich(95000, 2000);
    EXPECT_EQ(Control->SamplePos_links(), 95000);
    EXPECT_EQ(Control->SampleBereich(), 2000);
    bar.SetLocator(96000);
    EXPECT_EQ(Control->Locator(), 96000);

    Control->SetScrollZoomBar(nullptr);
    EXPECT_EQ(bar.WaveViewControl(), nullptr);
}

TEST_F(WaveEditControlTest, DeletingTheAreaLeavesTheLocatorAtItsStart) {
    Control->SetSampleBereich(100000);
    Control->SetMarkedSampleStart(1000);
    Control->SetMarkedSampleStop(61000);
    Control->SetLocator(50000);
    Control->DeleteMarkedSamples();
    EXPECT_EQ(Control->WaveDatei().WaveDateiSamples(), 40000);
    EXPECT_EQ(Control->Locator(), 1000);
    EXPECT_EQ(Control->MarkedSampleStart(), 1000);
    EXPECT_EQ(Control->MarkedSampleStop(), 1000);
    EXPECT_EQ(Control->SampleBereich(), 40000);
    EXPECT_EQ(Control->SamplePos_links(), 0);
}

TEST(WaveViewControl, TheLoudestVisibleColumnSetsTheDisplayFit) {
    TWaveViewControl view;
    view.resize(200, 400); // stereo lanes of 100 rows
    view.SetDateiName(MakeWave(QStringLiteral("fit.wav"), 2, 5000, 1000, -20000));
    EXPECT_EQ(view.Calculate_MaxFitZoomFaktor(), 327);
    view.SetVerticalZoomMode(TVerticalZoomMode::Fit_to_Track);
    EXPECT_EQ(view.VerticalZoom(), 327); // full scale fills a lane
    view.grab();                         // paints, reading the columns
    EXPECT_EQ(view.Calculate_DisplayFitZoomFaktor(), 200);
}
