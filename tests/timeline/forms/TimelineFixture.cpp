/*
 * Puts a single track on a timeline that can be drawn to an image without a window on screen. A
 * test makes a timeline of a given size, adds commands, picks the stretch to see with Show and
 * takes the picture with RenderTrack. While painting, the track fetches the command list for its
 * address from the manager, and the commands place themselves through the track's
 * position-to-pixel conversion. Track invalidation goes to that one track, whatever class or
 * address is named. FixTimelineLook changes application-wide state, so its effect outlasts a
 * single test.
 */
#include "TimelineFixture.h"

#include "core/Globale_Definitionen_Designtime.h"
#include "model/commands/CommandList_Manager_List.h"
#include "ui/forms/WindowFramework_Install.h"

#include <QApplication>
#include <QLayout>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <cmath>

namespace marlith::test {

namespace {
TSyncThreadAccessManager& TimelineAccessManager() {
    // Allocated on first use and not deleted, so it stays valid for code that still runs during
    // program exit.
    static TSyncThreadAccessManager* am = new TSyncThreadAccessManager();
    return *am;
}

TSystemColorTable TimelineColors;
TColor TimelineSystemColor(int Index) {
    // The range check comes before the cast: an Index of -1 would otherwise turn into a huge
    // size_t. Out-of-range indices give 0.
    return Index >= 0 && Index < SystemColorCount ? TimelineColors[size_t(Index)] : 0;
}
} // namespace

// Shared by all commands and not reset in SetUp, so a test has to zero it or compare with a value
// taken earlier.
int TTestPaintCommand::PaintCount = 0;

TSpurControlClass TestTrackClass() {
    static const TSpurControlClassFacts Info("TTestSpurControl", CustomSpurControlClass(), 0, 7, "Test-track");
    return &Info;
}

TCommandClass TTestPaintCommand::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TTestPaintCommand>(
        "TTestPaintCommand", TCustomMoveDauerAndStartZeitWithOthersCommand::Class(), [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 601;
            F.CommandName = "TestPaint";
            F.SpurControlClass = TestTrackClass();
            F.CanCrossfade = true;
            // Same upper address as TestTrackClass(); the two have to change together.
            F.MAXAddress = 7;
        });
    return &Info;
}

void TTestPaintCommand::Paint(TSpurControlView* SpurControl, int32_t Ebene, QPainter* SpurGraph) {
    // Calls for another Ebene leave before the counter, so PaintCount counts only real drawing.
    if (!SpurControl || !SpurGraph || Ebene != 0)
        return;
    ++PaintCount;
    const int32_t x1 = SpurControl->PositionToPixel(StartZeit(), true);
    // The end is converted as a position of its own, not as a width added to x1, so a command that
    // starts where this one ends gets the same pixel edge.
    const int32_t x2 = SpurControl->PositionToPixel(StartZeit() + Dauer(), true);
    const int32_t h = SpurControl->ClientHeight();
    // A command too short for one pixel still shows as a one-pixel column. At a height of 40 the
    // block covers 28 rows from y = 6.
    const QRect r(x1, 6, std::max(1, x2 - x1), h - 12);
    SpurGraph->fillRect(r, Selected() ? QColor(230, 160, 40) : QColor(70, 120, 200));
    SpurGraph->setPen(QColor(20, 30, 60));
    // A one-pixel pen draws one column and one row beyond the rectangle's size, so shrinking by 1
    // keeps the frame inside the filled block.
    SpurGraph->drawRect(r.adjusted(0, 0, -1, -1));
    DrawAnfasser(*SpurGraph, x1, 6 + (h - 12) / 2, aaCenter);
    DrawHaloText(*SpurGraph, r, x1 + 6, 9, Comment(), 10, false, 0xFFFFFF);
}

TTestTrack::TTestTrack(TTestTimeline* Timeline, QWidget* SpurPanel) : TCustomSpurControl(Timeline, SpurPanel) {}

TCommandList* TTestTrack::UsedCommandList(int32_t /*Index*/, int32_t Address) const {
    TCommandListmanager* m = CommandListManager();
    return m ? m->GetCommandList(TTestPaintCommand::Class(), Address, false) : nullptr;
}

void TTestTrack::PaintContents(QPainter& SpurGraph) {
    // Only the clip's stretch of positions is requested, so a partial repaint need not cover the
    // whole list.
    PaintCommandList(UsedCommandList(0, FAddress), PixelToPosition(SpurClipRect().left(), true),
                     PixelToPosition(SpurClipRect().right(), true), SpurGraph, false);
}

TTestTimeline::TTestTimeline(TCommandListmanager* AManager, int32_t Width, int32_t TrackHeight)
    : Manager(AManager), FRange(nullptr) {
    const int32_t header = HeaderPanelWidth();
    resize(header + Width, TrackHeight + 40);
    Bar.SetClientSize(Width, 33);
    // The range is given Bar's address. Bar is declared before FRange in the class and is
    // therefore destroyed after it; keep that order.
    FRange.SetScrollBar(&Bar);
    FRange.SetMaxPosition(1000000000000);
    SpurPanel = new QWidget(this);
    SpurPanel->setGeometry(0, 0, header + Width, TrackHeight);
    Track = new TTestTrack(this, SpurPanel);
    Track->setGeometry(header, 0, Width, TrackHeight);
    // A new QWidget has no layout, so the one used here comes from creating the track, and this
    // line must stay behind that. It places the children without the window being shown.
    SpurPanel->layout()->setGeometry(SpurPanel->rect());
}

int64_t TTestTimeline::GridPosition(int64_t Position) const {
    // Halfway cases go to the even step in the default rounding mode: 14000000 gives 10000000,
    // 15000000 gives 20000000, and 25000000 also gives 20000000.
    return int64_t(std::nearbyint(double(Position) / Grid_Length()) * Grid_Length());
}

void TTestTimeline::InvalidateArea_TracksOfClassAndAddress(int64_t X1, int64_t X2, TSpurControlClass, int32_t,
                                                           TCommandClass CommandClass) {
    Track->NeuZeichnen(X1, X2, CommandClass);
}

void TTestTimeline::Invalidate_TracksOfClassAndAddress(TSpurControlClass, int32_t) {
    Track->Invalidate();
}

void TTestTimeline::ForceInvalidateInIdleAction_TracksOfClassAndAddress(TSpurControlClass, int32_t) {
    Track->ForceInvalidateInIdleAction();
}

void TTestTimeline::Invalidate_Tracks(bool RecalcVisibility, bool ForceRebuildBackground, const QRect*, bool) {
    if (RecalcVisibility)
        Track->NeedsUpdateIsTrackVisible();
    if (ForceRebuildBackground) {
        ForceRebuildSpurPaintResources();
        Track->ForceRebuildBackground();
    }
    Track->Invalidate();
}

void TTestTimeline::IdleAction(int64_t /*IdleTime*/) {
    // Reading and clearing are one atomic step, so a request arriving meanwhile is kept for the
    // next idle call.
    if (FForceInvalidateInIdleAction.exchange(false))
        Track->InvalidateDeferred();
}

void TTestTimeline::Show(int64_t Position, int64_t Bereich) {
    FRange.SetPositionBereich(Position, Bereich);
    // Read back from the range, so the stored values are those it holds, even if they differ from
    // the arguments.
    FRange.SetLastPaintValues(FRange.Position(), FRange.Bereich(), 0);
}

QImage TTestTimeline::RenderTrack() {
    Track->NeedsUpdateIsTrackVisible();
    return Track->grab().toImage();
}

void TTimelineTest::SetUp() {
    SetCommandListAccessManagerForTesting(&TimelineAccessManager());
    Manager = std::make_unique<TCommandListmanager>(&Project);
}

void TTimelineTest::TearDown() {
    // The timeline keeps a plain pointer to the manager, so it has to go first.
    Timeline.reset();
    Manager.reset();
}

void TTimelineTest::MakeTimeline(int32_t Width, int32_t TrackHeight) {
    Timeline = std::make_unique<TTestTimeline>(Manager.get(), Width, TrackHeight);
    Project.Timeline = Timeline.get();
}

TTestPaintCommand* TTimelineTest::Add(int64_t Start, int64_t Dauer, int32_t Address) {
    TTestPaintCommand* c = NewCommand<TTestPaintCommand>(Manager.get());
    c->SetAddress(Address);
    c->SetStartZeit(Start);
    c->SetDauer(Dauer);
    return c;
}

void FixTimelineLook() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The palette comes from the style just set, and the colour table below comes from this
    // palette, so the order matters.
    QApplication::setPalette(QApplication::style()->standardPalette());
    QFont font(QStringLiteral("DejaVu Sans"));
    // A size in pixels does not depend on the screen's DPI, as one in points would.
    font.setPixelSize(11);
    font.setHintingPreference(QFont::PreferNoHinting);
    QApplication::setFont(font);
    TimelineColors = SysColorsFromPalette(QApplication::palette());
    SetSystemColorResolver(&TimelineSystemColor);
    // Runs after the table is filled and the resolver is set, so system colours looked up from
    // here on are the fixed ones.
    UpdateHighlightColor();
    BuildTimelinePaintResources();
}

} // namespace marlith::test
