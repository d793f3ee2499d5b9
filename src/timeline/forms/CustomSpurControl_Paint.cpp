// Painting of the track: cached background tiles, scaler areas, the
// commands layer by layer, grid lines and the area boundaries.

#include "core/Globale_Definitionen_Designtime.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/editing/CommandList_Manager_ScalerData.h"
#include "timeline/forms/CustomSpurControl.h"
#include "ui/WindowFramework.h"

#include <QPaintEvent>
#include <QPainter>
#include <exception>

namespace marlith {

namespace {

// Also the step of the tiling loop in paintEvent, so that neighbouring tiles meet without a gap.
constexpr int32_t BackgroundTileWidth = 32;

// Red sits in the lowest byte of the colour value: 0xFF8000 gives red 0, green 128 and blue 255.
QColor TrackPaintColor(TColor Color) {
    const TColor c = ColorToRGBValue(Color);
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

} // namespace

// Only bktSelected as highlight changes the look. It replaces both the body and the top edge,
// whatever BackgroundType asks for.
void TCustomSpurControl::DrawBackgroundBand(QPainter& Graph, int32_t X1, int32_t X2, TBackgroundType BackgroundType,
                                            TBackgroundType HighlightType) {
    const TSpurPaintResources& r = SpurPaintResources();
    const QImage* body = &r.BandImages[BackgroundType];
    const QImage* top = &r.TopEdgeImage;
    if (HighlightType == bktSelected) {
        body = &r.BandImages[bktSelected];
        top = &r.SelectedTopEdgeImage;
    }
    DrawBandImages(Graph, X1, X2, 0, height(), body, top, &r.BottomEdgeImage, 2, 2, height());
}

// The tile is kept per background type together with the height it was drawn for, so a change of
// the track height makes it stale. The reference points into the cache and shows new content after
// the next rebuild.
const QImage& TCustomSpurControl::BackgroundTile(TBackgroundType Type) {
    const int32_t h = height();
    if (NeedsRebuildTrackBackground || FCachedBackground[Type].isNull() || FCachedBackroundHeight[Type] != h) {
        NeedsRebuildTrackBackground = false;
        FCachedBackroundHeight[Type] = h;
        // A QImage of height 0 would be null and could not be painted on, hence at least one row.
        QImage tile(BackgroundTileWidth, std::max(1, h), QImage::Format_ARGB32_Premultiplied);
        tile.fill(Qt::transparent);
        QPainter g(&tile);
        DrawBackgroundBand(g, 0, BackgroundTileWidth, Type, bktNormal);
        // The painter has to finish before the image goes into the cache, because copying a QImage
        // that is still being painted on forces a deep copy.
        g.end();
        FCachedBackground[Type] = tile;
    }
    return FCachedBackground[Type];
}

// PaintRekursion blocks a nested paint of the same track. Each way out after it is set must clear
// it again, or the track would never paint again; this covers the early return and a caught
// exception.
void TCustomSpurControl::paintEvent(QPaintEvent* Event) {
    if (PaintRekursion || !IsTrackVisible())
        return;
    // Kept in a member because the grid lines and the contents read the clip from there while this
    // event runs.
    FSpurClipRect = Event->rect();
    if (FSpurClipRect.isEmpty())
        return;
    PaintRekursion = true;
    try {
        QPainter graph(this);
        if (!BeginBackCanvasDrawing(graph)) {
            PaintRekursion = false;
            return;
        }
        const QImage& tile = BackgroundTile(bktNormal);
        // Tiling starts at the clip's left edge and not at a multiple of 32: a clip from 10 to 80
        // puts tiles at 10, 42 and 74. The tile must therefore look the same in each of its
        // columns, or the pattern would shift between repaints.
        for (int32_t x = FSpurClipRect.left(); x <= FSpurClipRect.right(); x += BackgroundTileWidth)
            graph.drawImage(x, 0, tile);
        if (!ApplicationClosing()) {
            PaintScalerAreas(graph);
            TCommandListmanager* m = CommandListManager();
            if (!m) {
                PaintContents(graph);
            } else if (m->AllowCommandsAccess_Mode()) {
                // If access is refused, the commands are left out of this pass and a repaint is
                // requested for idle time, so painting does not go on with lists it has no access
                // to. Background, grid and boundaries are still drawn.
                TCommandListAccessGuard access(m, false, 0);
                if (access.Granted())
                    PaintContents(graph);
                else
                    ForceInvalidateInIdleAction();
            } else {
                ForceInvalidateInIdleAction();
            }
            PaintGridLines(graph);
            PaintAreaBoundaries(graph);
        }
        EndBackCanvasDrawing(graph);
    } catch (const std::exception& e) {
        TBaseCustomMehrSpurControl::LogMultitrackMessage(QStringLiteral("TCustomSpurControl(Address[") +
                                                          QString::number(FAddress) +
                                                          QStringLiteral("]).Paint exception: ") +
                                                          QString::fromUtf8(e.what()));
    }
    PaintRekursion = false;
}

void TCustomSpurControl::PaintGridLines(QPainter& Graph) {
    if (!FBaseMSControl || FBaseMSControl->GridOff())
        return;
    const float unitsPerPixel = SamplesPerPixel();
    // Written as a negated comparison so that a NaN scale is turned away as well as zero and
    // negative ones.
    if (!(unitsPerPixel > 0))
        return;
    const double g = FBaseMSControl->Grid_Length();
    // Lines only when they are more than 5 pixels apart.
    if (!(g / 5 > unitsPerPixel) || g <= 0)
        return;
    const TSpurPaintResources& r = SpurPaintResources();
    if (!r.GridPen)
        return;
    Graph.setPen(*r.GridPen);
    // The range is widened by one pixel on both sides, so a line on the edge of the clip is not
    // lost.
    const double from = double(FBaseMSControl->GridPosition(PixelToPosition(FSpurClipRect.left() - 1, true)));
    const double to = double(FBaseMSControl->GridPosition(PixelToPosition(FSpurClipRect.right() + 1, true)));
    const int32_t h = height();
    // The position is summed up as a double, so a fractional grid length keeps its fraction from
    // line to line.
    for (double step = from; step <= to; step += g) {
        const int32_t x = PositionToPixel(step, true);
        Graph.drawLine(x, 2, x, h - 2);
    }
}

// Runs before the commands are painted, so the areas lie beneath them.
void TCustomSpurControl::PaintScalerAreas(QPainter& Graph) {
    TCommandListmanager* m = CommandListManager();
    if (!m || !m->Scaler_Active() || m->Scaler_DontShowScaleAreas() || !m->Scaler_Data())
        return;
    const TScalerData& d = *m->Scaler_Data();
    const TSpurPaintResources& r = SpurPaintResources();
    const int32_t w = width();
    const int32_t h = height();
    auto area = [&](int64_t From, int64_t To, const QImage& Image) {
        if (Image.isNull())
            return;
        // Both ends are limited to the track, then put in order, since an area may run backwards.
        // With a width of 800, pixels 900 and -20 become 800 and 0 and are swapped to 0 and 800.
        int32_t x1 = std::clamp(PositionToPixel(From, true), 0, w);
        int32_t x2 = std::clamp(PositionToPixel(To, true), 0, w);
        if (x2 < x1)
            std::swap(x1, x2);
        // The inner 5 x 5 pixels stretched over the area.
        Graph.drawImage(QRect(x1, 0, x2 - x1, h), Image, QRect(0, 0, 5, 5));
    };
    // The initial area comes first, so the current one covers it where they overlap.
    area(d.Scaler_AreaStart_Init, d.Scaler_AreaEnd_Init, r.ScalerInitAreaImage);
    area(d.Scaler_AreaStart, d.Scaler_AreaEnd, r.ScalerAreaImage);
}

void TCustomSpurControl::PaintAreaBoundaries(QPainter& Graph) {
    if (!FBaseMSControl)
        return;
    TMehrSpurRange& range = FBaseMSControl->Range();
    // Equal start and stop mean that there is no area to mark.
    if (range.AreaStart() == range.AreaStop())
        return;
    Graph.setCompositionMode(QPainter::CompositionMode_SourceOver);
    Graph.setPen(TrackPaintColor(ColorBereichsBegrenzung));
    const int32_t h = height();
    for (int64_t p : {range.AreaStart(), range.AreaStop()}) {
        const int32_t x = PositionToPixel(p, true);
        Graph.drawLine(x, 0, x, h);
    }
}

// The layer loop is the outer one: a layer is finished for the whole list before the next begins,
// so a higher layer of one command covers the lower layers of its neighbours.
void TCustomSpurControl::PaintCommandList(TCommandList* CommandList, int64_t FromPosition, int64_t ToPosition,
                                          QPainter& SpurGraph, bool NegativeLayers) {
    if (!CommandList)
        return;
    try {
        const TCommandClassFacts& facts = CommandList->CommandClass()->Facts();
        if (NegativeLayers && facts.ZeichenEbenenMin >= 0)
            return;
        // Both bounds are inclusive. ZeichenEbenenMin of -2 gives the layers -2 and -1, and
        // ZeichenEbenen of 2 gives 0, 1 and 2.
        const int32_t firstLayer = NegativeLayers ? facts.ZeichenEbenenMin : 0;
        const int32_t lastLayer = NegativeLayers ? -1 : facts.ZeichenEbenen;
        for (int32_t layer = firstLayer; layer <= lastLayer; ++layer) {
            if (CommandList->CommandsByChannelInUse()) {
                for (int32_t ch = 0; ch < CommandList->CommandsByChannelChannelCount(); ++ch) {
                    int32_t from = CommandList->IndexOfFirstCommandBehindPosition(FromPosition, -1, ch);
                    if (from < 0)
                        continue;
                    // One command further back is included, since it may begin before the range
                    // and reach into it.
                    if (from > 0)
                        --from;
                    const int32_t to = CommandList->IndexOfLastCommandInPosition(ToPosition, ch);
                    for (int32_t i = from; i <= to; ++i)
                        if (TCustomCommand* c = CommandList->GetCommandsByChannel(ch, i))
                            c->Paint(this, layer, &SpurGraph);
                }
            } else {
                const int32_t count = CommandList->GetCommandCount();
                int32_t from = CommandList->IndexOfFirstCommandBehindPosition(FromPosition, -1, -1);
                if (from < 0)
                    continue;
                if (from > 0)
                    --from;
                int32_t to = CommandList->IndexOfLastCommandInPosition(ToPosition, -1);
                // Without channels the range also grows by one at the end, but not past the last
                // command: indices 5 to 9 of 20 commands become 4 to 10.
                if (to < count - 1)
                    ++to;
                for (int32_t i = from; i <= to; ++i)
                    if (TCustomCommand* c = CommandList->GetCommand(i))
                        c->Paint(this, layer, &SpurGraph);
            }
        }
    } catch (const std::exception& e) {
        // The exception ends the painting of this list only; the caller can go on with the next
        // one.
        TBaseCustomMehrSpurControl::LogMultitrackMessage(QStringLiteral("TCustomSpurControl.PaintCommandList exception: ") +
                                                          QString::fromUtf8(e.what()));
    }
}

void TCustomSpurControl::PaintCommandsInProgressMarker(TCommandsInProgressAction Action, const QRect& PaintRect,
                                                       QPainter* SpurGraph) {
    // Action is used as an index into the images, so a value past the end draws nothing.
    if (!SpurGraph || Action >= SpurPaintResources().InProgressImages.size())
        return;
    const QImage& image = SpurPaintResources().InProgressImages[Action];
    if (!image.isNull())
        SpurGraph->drawImage(PaintRect, image);
}

} // namespace marlith
