// The track-control base on a real command-list manager: hit tests,
// rectangle selection, deferred repaints, address and persistence, and the
// painted track compared with its reference picture.

#include "TimelineFixture.h"
#include "core/Datei_SectionItem.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_Containers.h"
#include "model/commands/CommandList_Manager_List.h"
#include "support/PictureCompare.h"

#include <QApplication>
#include <QPainter>
#include <chrono>
#include <future>
#include <thread>

using namespace marlith;
using namespace marlith::test;

namespace {

// Ten million units to the second, so one unit is 100 ns and halves of a second stay whole
// numbers.
constexpr int64_t Second = 10000000;

QString TrackReferenceFile() {
    return QStringLiteral(MARLITH_FIXTURES_DIR "/timeline/track_paint.png");
}

} // namespace

TEST_F(TTimelineTest, OverlappingCommandsHitTheHighestIndex) {
    MakeTimeline(1000, 50);
    Timeline->Show(0, 10 * Second); // 100 pixels per second
    TTestPaintCommand* first = Add(0, 4 * Second);
    TTestPaintCommand* second = Add(2 * Second, 4 * Second);
    Manager->UpdateLists(true, true);
    TCommandList* list = Timeline->Track->UsedCommandList(0, 0);
    ASSERT_NE(list, nullptr);
    // The overlap expectations below rest on this order; were the indexes the other way round,
    // first would be the right answer at pixel 300.
    ASSERT_GT(second->CommandList_Index(), first->CommandList_Index());
    // At 100 pixels per second, first covers pixels 0 to 400 and second 200 to 600. Pixel 300 lies
    // in both and goes to the higher index, 550 lies in second alone, and 900 in neither, which
    // must give nullptr.
    struct TCase {
        int X;
        TCustomCommand* Expected;
    };
    const TCase cases[] = {{100, first}, {300, second}, {550, second}, {900, nullptr}};
    for (const TCase& c : cases) {
        EXPECT_EQ(Timeline->Track->FindCommandAtPos(list, QPoint(c.X, 20), 10), c.Expected) << c.X;
        EXPECT_EQ(Timeline->Track->CommandAtPos(QPoint(c.X, 20)), c.Expected) << c.X;
    }
    // A missing list counts as no hit, even at a point where a command lies.
    EXPECT_EQ(Timeline->Track->FindCommandAtPos(nullptr, QPoint(300, 20), 10), nullptr);
}

TEST_F(TTimelineTest, RectangleSelectsOnlyCommandsStrictlyInside) {
    MakeTimeline(1000, 50);
    Timeline->Show(0, 10 * Second); // one pixel is 100,000 units
    // Starts exactly at 1 s, the rectangle's left edge, and ends at 1.5 s; touching the edge is
    // not enough to be selected. On the other side toRightEdge ends at exactly 6 s. A QRect built
    // from two points includes both, so its right() is 600 and the two edges really coincide.
    TTestPaintCommand* atLeftEdge = Add(1 * Second, Second / 2);
    TTestPaintCommand* inside = Add(2 * Second, Second);
    TTestPaintCommand* toRightEdge = Add(4 * Second, 2 * Second);
    TTestPaintCommand* outside = Add(7 * Second, Second);
    Manager->UpdateLists(true, true);
    Manager->MultiSelect = true;
    // Left pixel 100 is 1 s, right pixel 600 is 6 s.
    Timeline->Track->Select_AllCommandsInRect(QRect(QPoint(100, 0), QPoint(600, 49)));
    EXPECT_FALSE(atLeftEdge->Selected());
    EXPECT_TRUE(inside->Selected());
    EXPECT_FALSE(toRightEdge->Selected());
    EXPECT_FALSE(outside->Selected());
}

TEST_F(TTimelineTest, RepaintWhileAnotherThreadHoldsTheListsWaitsForTheIdlePass) {
    MakeTimeline(400, 40);
    Timeline->Show(0, 10 * Second);
    Add(Second, Second);
    Manager->UpdateLists(true, true);
    // Two promises put the threads in order: held tells the test that the lock is taken, release
    // tells the holder to give it back. The lock is taken on a second thread so that the GUI
    // thread finds it held by someone else.
    std::promise<void> held;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::thread holder([&] {
        Manager->Enter_CS_CommandListManager(true);
        held.set_value();
        // The wait is bounded, so a repaint that blocks on the lock instead of putting itself off
        // gets through after ten seconds and the test can go on to its checks rather than hang.
        released.wait_for(std::chrono::seconds(10));
        Manager->Leave_CS_CommandListManager(true);
    });
    ASSERT_EQ(held.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    Timeline->Track->Invalidate();
    // Neither repaint call may wait for the lock. Both return at once and leave the wish in two
    // flags, one on the track and one on the timeline, which the idle pass later clears.
    Timeline->Track->NeuZeichnen(0, Second, 0, 0);
    EXPECT_TRUE(Timeline->Track->NeedsInvalidateTrack());
    EXPECT_TRUE(Timeline->FForceInvalidateInIdleAction.load());
    // Painting meanwhile leaves the commands out and asks again.
    TTestPaintCommand::PaintCount = 0;
    // grab() paints the widget before it returns, so the count can be read on the next line
    // without running the event loop.
    Timeline->Track->grab();
    EXPECT_EQ(TTestPaintCommand::PaintCount, 0);
    release.set_value();
    // Joining makes sure the lock has been given back before the idle pass runs; otherwise
    // IdleAction could still find it held and the flags would stay set.
    holder.join();
    Timeline->IdleAction(0);
    EXPECT_FALSE(Timeline->Track->NeedsInvalidateTrack());
    EXPECT_FALSE(Timeline->FForceInvalidateInIdleAction.load());
    Timeline->Track->grab();
    EXPECT_GT(TTestPaintCommand::PaintCount, 0);
}

TEST_F(TTimelineTest, AddressIsClampedAndStoredAfterTheHeight) {
    MakeTimeline(300, 40);
    TTestTrack* track = Timeline->Track;
    // Addresses run from 0 to 7: 12 comes down to 7 and -3 goes up to 0.
    track->SetAddress(12);
    EXPECT_EQ(track->Address(), 7);
    track->SetAddress(-3);
    EXPECT_EQ(track->Address(), 0);
    EXPECT_EQ(track->PredefinedTrackHeight(1), 50);

    const QString file = QDir::tempPath() + QStringLiteral("/track.ini");
    {
        // The writer has a block of its own, so it is destroyed before the same file is opened for
        // reading.
        TSectionItemDatei out;
        out.SetDateiName(file);
        out.PrepareWriting();
        // Out of range on purpose: a loaded address has to pass the same limits as one that is
        // set, so 99 arrives as 7.
        out.WriteInteger(QStringLiteral("Track"), QStringLiteral("Address"), 99);
        out.WriteInteger(QStringLiteral("Track"), QStringLiteral("Height"), 70);
        // Makes the section exist without an Address or Height key, which is what the second
        // LoadData relies on.
        out.WriteInteger(QStringLiteral("Empty"), QStringLiteral("Other"), 1);
    }
    TSectionItemDatei in;
    in.SetDateiName(file);
    in.PrepareReading();
    track->LoadData(in, QStringLiteral("Track"));
    EXPECT_EQ(track->Address(), 7);
    EXPECT_EQ(Timeline->SpurPanel->height(), 70);
    // A value other than 0 shows that loading without the key really resets the address. The
    // height behaves differently: with no key it keeps its 70.
    track->SetAddress(5);
    track->LoadData(in, QStringLiteral("Empty"));
    EXPECT_EQ(track->Address(), 0);
    EXPECT_EQ(Timeline->SpurPanel->height(), 70);
}

TEST_F(TTimelineTest, GridLinesOnlyWhenMoreThanFivePixelsApart) {
    FixTimelineLook();
    MakeTimeline(500, 40);
    // Pixels between lines are the width divided by the seconds shown. 980,000,000 units are 98 s,
    // so 500 / 98 gives 5.1 pixels and lines appear; 2,000,000,000 units are 200 s and leave 2.5
    // pixels, too few. Exactly 5 still counts as too few.
    struct TCase {
        int64_t Bereich;
        bool Lines;
    };
    // One second of grid at 500 pixels: 1e9 units show it 5 pixels apart.
    const TCase cases[] = {{1000000000, false}, {980000000, true}, {2000000000, false}};
    for (const TCase& c : cases) {
        Timeline->Show(0, c.Bereich);
        Timeline->Range().CalcSamplesPerPixel();
        // The two renders differ in this switch alone, so a differing pixel can only come from the
        // grid, and the test needs to know neither its colour nor its place.
        Timeline->GridIsOff = true;
        const QImage without = Timeline->RenderTrack();
        Timeline->GridIsOff = false;
        const QImage with = Timeline->RenderTrack();
        EXPECT_EQ(with != without, c.Lines) << c.Bereich;
    }
}

TEST_F(TTimelineTest, ForcedRebuildRebuildsTheSharedResourcesAtTheNextPaint) {
    FixTimelineLook();
    MakeTimeline(200, 30);
    Timeline->RenderTrack();
    ASSERT_TRUE(SpurPaintResourcesBuilt());
    // Drops the shared resources at once but does not build new ones; that waits for the next
    // paint, which is why the check between the two renders finds none.
    Timeline->Invalidate_Tracks(false, true, nullptr, false);
    EXPECT_FALSE(SpurPaintResourcesBuilt());
    Timeline->RenderTrack();
    EXPECT_TRUE(SpurPaintResourcesBuilt());
}

namespace {

// Commands, grid, area and scaler areas in a fixed look.
QImage RenderReferenceTrack(TTimelineTest& /*Fixture*/, TTestTimeline& Timeline, TCommandListmanager& Manager,
                            const std::function<TTestPaintCommand*(int64_t, int64_t)>& AddCommand) {
    Timeline.Show(0, 10 * Second); // 60 pixels per second
    Timeline.Range().CalcSamplesPerPixel();
    // In pixels, a covers 30 to 150, b 180 to 360 and the third command 420 to 480, so the gaps
    // between them show bare track and grid.
    TTestPaintCommand* a = AddCommand(Second / 2, 2 * Second);
    a->SetComment(QStringLiteral("Intro"));
    TTestPaintCommand* b = AddCommand(3 * Second, 3 * Second);
    b->SetComment(QStringLiteral("Scene"));
    AddCommand(7 * Second, Second);
    Manager.UpdateLists(true, true);
    Manager.MultiSelect = true;
    b->SetSelected(true);
    Timeline.Bar.SetMax(100 * Second);
    // The area from 2.5 s to 5 s covers pixels 150 to 300: it begins where a ends and stops inside
    // b, so its edge is seen both on the track and on a command.
    Timeline.Range().SetAreaStop(5 * Second);
    Timeline.Range().SetAreaStart(2 * Second + Second / 2);
    Manager.Scaler_Init(smScaleAll, false);
    // The two pairs of times lie at pixels 360 to 420 and 390 to 480, so they overlap, and the
    // second one ends together with the last command.
    Manager.Scaler_SetData(6 * Second, 7 * Second, false, 6 * Second + Second / 2, 8 * Second);
    return Timeline.RenderTrack();
}

} // namespace

TEST_F(TTimelineTest, PaintedTrackMatchesTheReference) {
    FixTimelineLook();
    MakeTimeline(600, 60);
    // The scene is built by the same function that the reference writer below uses, so picture and
    // reference can't drift apart. The size of 600 by 60 has to be kept equal in both tests.
    const QImage actual = RenderReferenceTrack(*this, *Timeline, *Manager,
                                               [this](int64_t s, int64_t d) { return Add(s, d); });
    QString report;
    EXPECT_TRUE(PicturesMatch(actual, QImage(TrackReferenceFile()), QStringLiteral("track_paint"), &report))
        << report.toStdString();
}

// GoogleTest skips names that begin with DISABLED_ unless told to run them too. Running this one
// overwrites the picture that the test above compares with, so it belongs after an intended change
// of the look.
TEST_F(TTimelineTest, DISABLED_WriteTrackReference) {
    FixTimelineLook();
    MakeTimeline(600, 60);
    const QImage image = RenderReferenceTrack(*this, *Timeline, *Manager,
                                              [this](int64_t s, int64_t d) { return Add(s, d); });
    // QImage::save creates no folders and would simply return false if the path were missing.
    QDir().mkpath(QFileInfo(TrackReferenceFile()).path());
    ASSERT_TRUE(image.save(TrackReferenceFile()));
}

TEST_F(TTimelineTest, SelectedAreaMarksCoverABarWiderThanTenThousandPixels) {
    struct THost : TMehrSpurRangeHost {
        TCommandListmanager* CommandListManager() const override { return Manager; }
        TCommandListmanager* Manager = nullptr;
    } host;
    host.Manager = Manager.get();
    TScrollZoomBereichBarRange bar;
    bar.SetClientSize(12000, 33);
    TMehrSpurRange range(&host);
    range.SetScrollBar(&bar);
    // 12,000 positions on 12,000 pixels make one position per pixel, so the area from 11900 to
    // 12000 has to mark the last hundred pixels.
    range.SetMaxPosition(12000);
    range.SetBereich(1000);
    Manager->SelectedAreasList()->AddArea(11900, 12000);
    QImage canvas(12000, 33, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    range.ScrollBarOwnPainting(p, canvas.rect());
    p.end();
    // One entry per pixel is required here, because index 11999 is read next and would lie outside
    // a shorter array.
    ASSERT_EQ(range.PixelColorArray_Oben().size(), 12000u);
    EXPECT_EQ(range.PixelColorArray_Oben()[11999], 1);
    EXPECT_EQ(range.PixelColorArray_Oben()[11000], 0);
    // The canvas was filled with white, so another colour in the middle of the area proves that
    // the mark was painted and not just entered in the array.
    EXPECT_NE(canvas.pixel(11950, bar.Top_Overview()), QColor(Qt::white).rgb());
}

TEST_F(TTimelineTest, HiddenTrackIgnoresRepaintsAndHandlesAlignToTheirPoint) {
    FixTimelineLook();
    MakeTimeline(300, 40);
    Timeline->Track->Invalidate();
    EXPECT_TRUE(Timeline->Track->IsTrackVisible());
    // Scrolled below the timeline: the cached answer changes only when asked
    // to recompute.
    Timeline->SpurPanel->move(0, Timeline->height() + 10);
    EXPECT_TRUE(Timeline->Track->IsTrackVisible());
    Timeline->Track->NeedsUpdateIsTrackVisible();
    EXPECT_FALSE(Timeline->Track->IsTrackVisible());

    // The align value names the part of the handle that sits on the point. Left or top keeps 20,
    // centre takes off 7 / 2 = 3 in whole numbers and gives 17, right or bottom takes off the full
    // 7 and gives 13.
    struct TCase {
        TAnfasserAlignMethod Align;
        QPoint TopLeft;
    };
    // A 7 x 7 handle at (20, 20).
    const TCase cases[] = {{aaCenter, {17, 17}},      {aaCenterTop, {17, 20}},   {aaCenterBottom, {17, 13}},
                           {aaLeftCenter, {20, 17}},  {aaRightCenter, {13, 17}}, {aaLeftTop, {20, 20}},
                           {aaRightTop, {13, 20}},    {aaLeftBottom, {20, 13}},  {aaRightBottom, {13, 13}}};
    for (const TCase& c : cases) {
        EXPECT_EQ(AnfasserTopLeft(20, 20, c.Align, 7, 7), c.TopLeft) << int(c.Align);
        QImage canvas(40, 40, QImage::Format_ARGB32);
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        DrawAnfasser(p, 20, 20, c.Align); // the default handle
        p.end();
        // The corner pixel is painted and its diagonal neighbour outside is still transparent, so
        // DrawAnfasser puts the default handle where AnfasserTopLeft says for a size of 7 x 7.
        EXPECT_NE(qAlpha(canvas.pixel(c.TopLeft)), 0) << int(c.Align);
        EXPECT_EQ(qAlpha(canvas.pixel(c.TopLeft - QPoint(1, 1))), 0) << int(c.Align);
    }
}
