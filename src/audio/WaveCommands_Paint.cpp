// The wave commands on their track: the clip's envelope, waveform, outline
// and handles, the volume point's factors, shading and handles, the hit
// tests, the edit modes under the mouse, the drags and the hint texts.

#include "audio/WaveCommands.h"
#include "audio/WaveMixer.h"
#include "audio/WaveTrackView.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_MediaStreamInfos.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/SpurPaintResources.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <exception>

namespace marlith {

namespace wavepaint {

TWaveformColumnsReader DefaultColumnsReader;
// Null selects DefaultColumnsReader. The pointer is not owned here, so an installed reader must
// stay alive until a paint that has already fetched it is done.
std::atomic<TWaveformColumnsReader*> CurrentColumnsReader{nullptr};

// The peak records of the track being painted (one track paints at a time).
TWaveGraphicSampleArray& SharedPeaks() {
    // Built on the first call and indexed by pixel column of the track. The 10000 entries are just
    // a starting size: PaintWaveform and the default reader enlarge the array when a column lies
    // beyond it.
    static TWaveGraphicSampleArray peaks(10000);
    return peaks;
}

const QColor WaveRed(255, 0, 0);
const QColor WaveYellow(255, 255, 0);
const QColor WaveAqua(0, 255, 255);
const QColor WaveWhite(255, 255, 255);

void LogPaintException(const char* Who, const std::exception& e) {
    GlobalLog(QString::fromLatin1(Who) + QStringLiteral(" exception: ") + QString::fromLocal8Bit(e.what()), true,
              false, QStringLiteral("Global"));
}

// Converts a time position to sub-samples of the source. Without a mixer the samples are counted
// at 10,000,000 units per second, so position 5,000,000 at 48000 Hz gives 24000 samples, which are
// then multiplied by WaveSubSamplesPerSample. In that branch a Rate of 0 or less, as when the
// stream's rate is unknown, is replaced by the default rate. The product is formed in 128 bits so
// that a long position cannot overflow before the division.
int64_t PositionToSubSample(int64_t Position, int32_t Rate) {
    int64_t sample;
    // The atomic pointer is loaded once, so the null test and the call see the same mixer.
    if (TWaveMixer* m = GlobalWaveMixer.load())
        sample = m->PositionToSample(Position, Rate);
    else
        sample = int64_t(__int128(Position) * (Rate > 0 ? Rate : ShowModelDefaultSampleRate) / 10000000);
    return sample * WaveSubSamplesPerSample;
}

QString TimeText(int64_t Position) { return ShowModelServices().PositionToTimeStr(Position); }

// Every other mode yields false, and WaveVerticalVolumeDrag takes false as the right channel. That
// function must therefore be entered only in one of the four volume modes.
bool IsLeftVolumeMode(TMehrSpurmodus Mode) { return Mode == msmWRMoveVolumeL || Mode == msmWVMoveLPoints; }

// With a multi-track control, the request is limited to From..To and names the command's address.
// Without one, the whole track with its header is repainted and the range is ignored.
void RepaintTrackArea(TSpurControlView* T, TCustomCommand* C, int64_t From, int64_t To) {
    if (TMehrSpurControlView* ms = T->MSControl())
        ms->InvalidateArea_TracksOfClassAndAddress(From, To, WaveSpurControlClass(), C->Address(), nullptr);
    else
        T->InvalidateTrackAndHeader();
}

} // namespace wavepaint

using namespace wavepaint;

// The static object gives the class one fixed address, so the returned pointer is the same on each
// call and can be compared.
TSpurControlClass WaveSpurControlClass() {
    static const TSpurControlClassFacts Info("TWaveSpurControl", CustomSubTracksSpurControlClass(), 0, 7, "Sound");
    return &Info;
}

// Null comes back both for a null track and for a track of another kind, so callers need a single
// test for the two cases.
TWaveTrackView* WaveTrackViewOf(TSpurControlView* Track) {
    return Track ? dynamic_cast<TWaveTrackView*>(Track) : nullptr;
}

// A false result means that there are no peaks to draw, and PaintWaveform then shows a flat line.
// This covers a clip without an open file as well as an invalid column range.
bool TWaveformColumnsReader::ReadColumns(TWaveReferenceCommand& Clip, TWaveGraphicSampleArray& Samples,
                                         int32_t FirstColumn, int32_t LastColumn, int64_t FromSubSample,
                                         int64_t ToSubSample) {
    TWaveDatei* f = Clip.WaveDateiReference();
    if (!f || !f->IsOpen() || FirstColumn < 0 || LastColumn < FirstColumn)
        return false;
    // LastColumn is inclusive, hence the extra entry: columns 300 to 799 need an array of 800. The
    // 64-bit comparison keeps the addition from overflowing.
    if (int64_t(Samples.size()) < int64_t(LastColumn) + 1)
        Samples.resize(size_t(LastColumn) + 1);
    return f->ReadGraphicSamples(Samples, FirstColumn, LastColumn, FromSubSample, ToSubSample);
}

// Passing null brings the default reader back. The new reader counts from the next call of
// WaveformColumnsReader.
void SetWaveformColumnsReader(TWaveformColumnsReader* Reader) { CurrentColumnsReader.store(Reader); }

TWaveformColumnsReader& WaveformColumnsReader() {
    TWaveformColumnsReader* r = CurrentColumnsReader.load();
    return r ? *r : DefaultColumnsReader;
}

// ----- the clip --------------------------------------------------------------------------------

namespace wavepaint {

// Painting, outline and handle hit test all obtain their geometry here, so a handle is looked for
// where it was drawn. Change the inputs in this place and not in a single caller.
TWaveClipGeometry ClipGeometry(const TWaveReferenceCommand& C, TSpurControlView& T) {
    TWaveClipGeometryInput in;
    in.Height = T.ClientHeight();
    in.ClientWidth = T.ClientWidth();
    in.Start = C.StartZeit();
    in.Length = C.Dauer();
    in.FadeIn = C.FadeIn();
    in.FadeOut = C.FadeOut();
    in.VolumeL = C.VolumeL();
    in.VolumeR = C.VolumeR();
    // At high zoom a clip can reach far beyond the window. The clamp keeps its pixel coordinates
    // within a bounded range for the integer arithmetic and the painter.
    in.ToPixel = [&T](int64_t P) { return std::clamp(T.PositionToPixel(P, true), -WavePixelLimit, WavePixelLimit); };
    in.ToPosition = [&T](int32_t X) { return T.PixelToPosition(X, true); };
    return WaveClipGeometry(in);
}

} // namespace wavepaint

// Returns 0 when the rate is unknown: no informator, no selected audio stream, an index past the
// stream count, or no information on the stream. PositionToSubSample accepts this 0.
int32_t TWaveReferenceCommand::AudioStreamSampleRate() const {
    TZRL_MediaInformator* informator = FStreamingMediaDataObject->MediaInformator();
    const int32_t index = FStreamingMediaDataObject->AudioSourceIndex();
    if (!informator || index < 0 || index >= informator->AudioStreamCount())
        return 0;
    TZRL_MediaStreamInfos* infos = informator->GetAudioStreamInfos(index);
    return infos ? infos->AudioSampleRate() : 0;
}

// Paints one layer per call: 0 fills the body, 1 draws the waveform, 2 draws what belongs to a
// selection. The outline of an unselected clip goes with layer 1, that of a selected clip with
// layer 2, so with ascending layers it ends up above everything painted in layer 1.
void TWaveReferenceCommand::Paint(TSpurControlView* SpurControl, int32_t Ebene, QPainter* SpurGraph) {
    TWaveTrackView* w = WaveTrackViewOf(SpurControl);
    if (!w || !SpurGraph || CommandDeleted())
        return;
    try {
        QPainter& g = *SpurGraph;
        const TWaveClipGeometry geo = ClipGeometry(*this, *SpurControl);
        // Stored before the visibility test, so the track view gets the current pixel range even
        // when the clip lies outside the painted area.
        w->StartPixel = geo.StartPx;
        w->EndPixel = geo.EndPx;
        const QRect clip = w->WaveClipRect();
        // QRect::right() is the last column inside, so right() + 1 is the first one outside. A
        // clip starting exactly there passes this test, but PaintWaveform then receives C1 < C0
        // and returns at once.
        if (geo.EndPx < clip.left() || geo.StartPx > clip.right() + 1)
            return;
        const int32_t h = SpurControl->ClientHeight();
        switch (Ebene) {
        case 0:
            g.setPen(w->WaveFaceColor());
            g.setBrush(w->WaveFaceColor());
            g.drawPolygon(geo.Envelope.data(), int(geo.Envelope.size()));
            break;
        case 1:
            PaintWaveform(SpurControl, g, std::max(geo.StartPx, clip.left()), std::min(geo.EndPx, clip.right()));
            if (!Selected())
                PaintEnvelopeOutline(SpurControl, g);
            break;
        case 2: {
            if (!Selected())
                break;
            PaintEnvelopeOutline(SpurControl, g);
            TCommandListmanager* m = ParentCommandListManager();
            // Handles appear only on the manager's current command and only when the clip is wider
            // than 15 pixels; on a narrower clip they would cover each other.
            if (geo.EndPx - geo.StartPx > 15 && m && m->ActualCommand() == this) {
                g.setPen(WaveRed);
                g.setBrush(WaveWhite);
                // The fade handles stay at least 6 pixels away from the clip's edges so that they
                // remain separate from the edge handles when a fade is short. With a start at
                // pixel 100 and no fade-in, the handle is drawn at 106.
                const int32_t fx = std::max(geo.FadeInEndPx, geo.StartPx + 6);
                const int32_t gx = std::min(geo.FadeOutStartPx, geo.EndPx - 6);
                const int32_t top = geo.Mid - geo.HL;
                const int32_t bottom = geo.Mid + geo.HR - 4;
                DrawAnfasser(g, geo.StartPx, h, aaLeftBottom);
                DrawAnfasser(g, fx, top, aaRightTop);
                DrawAnfasser(g, fx, bottom, aaRightTop);
                DrawAnfasser(g, gx, top, aaLeftTop);
                DrawAnfasser(g, gx, bottom, aaLeftTop);
                DrawAnfasser(g, geo.StartPx, h / 2, aaLeftCenter);
                DrawAnfasser(g, geo.EndPx, h / 2, aaRightCenter);
            }
            PaintAfterPaint(SpurControl, QRect(geo.StartPx, 0, geo.EndPx - geo.StartPx, h), SpurGraph);
            break;
        }
        default:
            break;
        }
    } catch (const std::exception& e) {
        // The exception ends this layer of this clip only. It is logged and not passed on, so the
        // caller can go on with its other commands.
        LogPaintException("TWaveReferenceCommand.Paint", e);
    }
}

// Draws one vertical line per pixel column. The visible columns are converted to positions, then
// to a range of the source file, whose peaks are read in one call and scaled by the volume factors
// and the fade.
void TWaveReferenceCommand::PaintWaveform(TSpurControlView* SpurControl, QPainter& G, int32_t C0, int32_t C1) {
    TWaveTrackView* w = WaveTrackViewOf(SpurControl);
    if (!w || C1 < C0)
        return;
    const TWaveClipGeometry geo = ClipGeometry(*this, *SpurControl);
    const int32_t mid = geo.Mid;
    G.setBrush(Qt::NoBrush);
    G.setPen(w->WaveAddressMuted() ? w->WaveShadowColor() : (Selected() ? WaveRed : WaveYellow));
    // Sample units per pixel of the half height: with HL = 50 this is 32767 / 50 = 655. Neither
    // half height may be zero here.
    const int32_t kL = 32767 / geo.HL;
    const int32_t kR = 32767 / geo.HR;
    const int64_t p0 = SpurControl->PixelToPosition(C0, true);
    const int64_t p1 = SpurControl->PixelToPosition(C1, true);
    const double rate = FStreamingMediaDataObject->PlaybackRate();
    const TWaveSourceRange src =
        WaveSourceRange(p0, p1, StartZeit(), Dauer(), PlayFromPosition(), rate, FStreamingMediaDataObject->PlayFromPos(),
                        FStreamingMediaDataObject->DurationStartToEndPos());
    const int32_t sampleRate = AudioStreamSampleRate();
    TWaveGraphicSampleArray& peaks = SharedPeaks();
    // The array is enlarged before the reader is called, so an installed reader finds room for
    // column C1 without having to resize anything itself.
    if (int64_t(peaks.size()) < int64_t(C1) + 1)
        peaks.resize(size_t(C1) + 1);
    // The test of C0 comes first so that a reader is never given a negative column. If nothing can
    // be read, a line along the middle still shows where the clip lies.
    if (C0 < 0 || !WaveformColumnsReader().ReadColumns(*this, peaks, C0, C1, PositionToSubSample(src.S0, sampleRate),
                                                      PositionToSubSample(src.S1, sampleRate))) {
        G.drawLine(C0, mid, C1, mid);
        return;
    }
    // TWaveVolumeCommand::Paint fills this table in layer 0. The volume points must have had that
    // layer before a clip paints its layer 1, otherwise the columns are scaled with factors from
    // an earlier state.
    const TWaveVolumeFactorTable& factors = w->VolumeFactorTable();
    const double step = w->WavePositionsPerPixel();
    // The position is kept as a double because a pixel rarely covers a whole number of units;
    // rounding at each step would add up across the track.
    double p = double(p0);
    for (int32_t c = C0; c < C1; ++c, p += step) {
        // A negative playback rate mirrors the peaks within the drawn range. With C0 = 100 and C1
        // = 200, column 100 takes entry 199 and column 199 takes entry 100.
        const TWaveGraphicSample& r = peaks[size_t(rate < 0 ? C1 + C0 - c - 1 : c)];
        // The larger magnitude of the two extremes counts: 1200 and -3000 give 3000. The
        // conversion to 32 bits before the sign change lets -32768 become 32768.
        const int32_t up = std::max<int32_t>(r.lp, -int32_t(r.lm));
        const int32_t down = std::max<int32_t>(r.rp, -int32_t(r.rm));
        const double fade = WaveFadeLevel(int64_t(p), StartZeit(), Dauer(), FFadeIn, FFadeOut);
        const auto [fL, fR] = factors.At(c);
        const TWaveColumnLine line = WaveColumnLine(mid, up, down, fL, fR, fade, kL, kR);
        // Bottom is exclusive, whereas drawLine also paints its end point, hence the - 1.
        G.drawLine(c, line.Top, c, line.Bottom - 1);
    }
}

// Gives the clip a raised look, with a light upper edge (points 0 to 3) and a dark lower edge
// (points 7 to 4). The vertical ends between points 7 and 0 and between 3 and 4 are left open.
void TWaveReferenceCommand::PaintEnvelopeOutline(TSpurControlView* SpurControl, QPainter& G) {
    TWaveTrackView* w = WaveTrackViewOf(SpurControl);
    if (!w)
        return;
    const std::array<QPoint, 8> e = ClipGeometry(*this, *SpurControl).Envelope;
    auto steep = [](QPoint A, QPoint B) { return std::abs(B.x() - A.x()) < std::abs(B.y() - A.y()); };
    const QColor hi = w->WaveHighlightColor();
    const QColor sh = w->WaveShadowColor();
    G.setBrush(Qt::NoBrush);
    G.setPen(hi);
    G.drawLine(e[0], e[1]);
    G.drawLine(e[1], e[2]);
    // A fade-out steeper than 45 degrees looks like a right-hand side rather than a top, so it
    // gets the shadow colour. From (190,10) to (200,40) the width 10 is less than the height 30,
    // so it counts as steep. The lower edge swaps its colours by the same test.
    G.setPen(steep(e[2], e[3]) ? sh : hi);
    G.drawLine(e[2], e[3]);
    G.setPen(sh);
    G.drawLine(e[7], e[6]);
    G.drawLine(e[6], e[5]);
    G.setPen(steep(e[5], e[4]) ? hi : sh);
    G.drawLine(e[5], e[4]);
}

// With tolerance, the answer of the base class is enough. Without it, the point must also lie
// between the two volume levels and touch the waveform, so a click on the empty body does not take
// the clip.
bool TWaveReferenceCommand::IsPosInCommand(TSpurControlView* SpurControl, QPoint APos, TRect* ExtendsRect,
                                           bool CheckWithTolerance) {
    if (!TWaveCommand::IsPosInCommand(SpurControl, APos, ExtendsRect, CheckWithTolerance))
        return false;
    if (CheckWithTolerance)
        return true;
    TWaveTrackView* w = WaveTrackViewOf(SpurControl);
    if (!w)
        return false;
    const int32_t h = SpurControl->ClientHeight();
    if (APos.y() < WaveLevelYL(h, FVolumeL) - 1 || APos.y() > WaveLevelYR(h, FVolumeR) + 1)
        return false;
    // The same choice as the pen in PaintWaveform for an address that is not muted. The test reads
    // the canvas, so both places must keep using the same colours.
    const QRgb colour = (Selected() ? WaveRed : WaveYellow).rgb();
    // The clip is grabbed on its drawn waveform.
    return w->WaveCanvasPixelIs(APos, colour) || w->WaveCanvasPixelIs(APos - QPoint(0, 1), colour) ||
           w->WaveCanvasPixelIs(APos + QPoint(0, 1), colour);
}

// Finds the edit mode under the mouse and, if a button is down, also starts it on the track.
// Handles are tried first and the waveform second. While the track is already in a mode the result
// is msmIdle, so a running drag is not replaced.
TMehrSpurmodus TWaveReferenceCommand::CalcCommandMehrSpurModus(TSpurControlView* SpurControl,
                                                               TScanCommandMode Mode) {
    TWaveTrackView* w = WaveTrackViewOf(SpurControl);
    TCommandListmanager* m = ParentCommandListManager();
    if (!w || !m || SpurControl->GetMehrSpurModus() != msmIdle)
        return msmIdle;
    try {
        TSpurControlView& t = *SpurControl;
        const QPoint mouse = t.MausPos;
        // The handles are found by the clip's extent; moving it takes its
        // drawn waveform.
        TRect extent;
        // The qualified call bypasses this class's own override and with it the pixel test. It
        // also fills extent, whose left and right bounds WaveClipHandleAt needs.
        if (!TWaveCommand::IsPosInCommand(SpurControl, mouse, &extent, false))
            return msmIdle;
        const bool left = (t.MausKeys & MausKeys_LeftButton) != 0;
        const bool right = (t.MausKeys & MausKeys_RightButton) != 0;
        const bool shift = ShowModelServices().ModifierKeys().Shift;
        const int32_t h = t.ClientHeight();
        const TWaveClipGeometry geo = ClipGeometry(*this, t);
        const int64_t start = StartZeit();
        const int64_t end = StartZeit() + Dauer();
        if (WaveClipHandlesOffered(Selected(), Mode, geo.EndPx - geo.StartPx, shift)) {
            const TWaveHandleHit hit = WaveClipHandleAt(geo, h, FVolumeL, FVolumeR, extent.Left, extent.Right, mouse);
            if (hit.Mode != msmIdle) {
                t.SetDefaultCursor(hit.Cursor);
                // Done on mere hovering, without a button. Paint draws the handles of a selected
                // clip only when it is the current command.
                m->SetActualCommand(this);
                const bool edge = hit.Mode == msmMoveDauer || hit.Mode == msmMoveStartZeit;
                if (edge && right && !left) {
                    // The right button scales the selection at this edge.
                    t.SetMehrSpurModus(msmScaleCommand);
                    t.SetMausPosXToBasePos(hit.Mode == msmMoveDauer ? end : start, true);
                    m->Scaler_Init(smMoveOutside, false);
                    // The dragged side is this clip's own edge, while the opposite side comes from
                    // the whole selection. If the clip runs from 10 to 20 and the earliest
                    // selected start is 4, dragging the end scales the range 4 to 20.
                    if (hit.Mode == msmMoveDauer)
                        m->Scaler_SetData(std::min(m->SelectedCommands_MinStartZeit(start), start), end, false, -1, -1);
                    else
                        m->Scaler_SetData(start, std::max(m->SelectedCommands_MaxPosition(end), end), true, -1, -1);
                } else if (left) {
                    // The mouse base is set to the exact position of the gripped point, so the
                    // drag does not begin with the few pixels by which the click missed it. With a
                    // start of 1000 and a fade-in of 200, the fade-in handle gives 1200.
                    switch (hit.Base) {
                    case TWaveHandleBase::Start: t.SetMausPosXToBasePos(start, true); break;
                    case TWaveHandleBase::FadeInEnd: t.SetMausPosXToBasePos(start + FFadeIn, true); break;
                    case TWaveHandleBase::FadeOutStart: t.SetMausPosXToBasePos(end - FFadeOut, true); break;
                    case TWaveHandleBase::End: t.SetMausPosXToBasePos(end, true); break;
                    case TWaveHandleBase::None: break;
                    }
                    if (hit.Mode == msmWRMoveVolumeL || hit.Mode == msmWRMoveVolumeR) {
                        // WaveVerticalVolumeDrag measures its first change from this y value.
                        // Horizontal scrolling is turned off because only the vertical movement
                        // matters in these modes.
                        t.MausToCommandYOffset = mouse.y();
                        w->WaveSetHorizontalAutoScroll(false);
                    } else if (hit.Mode == msmWRMovePlayFromPosition) {
                        w->WaveSetHorizontalAutoScroll(false);
                    }
                    t.SetMehrSpurModus(hit.Mode);
                }
                return hit.Mode;
            }
        }
        // Here the unqualified call applies the pixel test, so moving needs a hit on the waveform.
        if ((Mode == ScanAllModi || Mode == ScanBaseModi) && w->WaveNextModeAllowsMove() &&
            IsPosInCommand(SpurControl, mouse, nullptr, false)) {
            t.SetDefaultCursor(crWaveMoveClip);
            m->SetActualCommand(this);
            if (left) {
                SetSelected(true);
                // The distance between mouse and clip start is kept in time units, so the clip can
                // follow the mouse without its start jumping to the pointer.
                t.MausToCommandXOffset = t.PixelToPosition(mouse.x(), true) - start;
                t.SetMehrSpurModus(msmMoveCommand);
            }
            return msmMoveCommand;
        }
    } catch (const std::exception& e) {
        LogPaintException("TWaveReferenceCommand.CalcCommandMehrSpurModus", e);
    }
    return msmIdle;
}

// Carries out one mouse move of the running mode. Volume modes go to WaveVerticalVolumeDrag and
// unknown modes to the base class. For the modes handled here the result is true even if nothing
// changed, the list could not be accessed or an exception was logged.
bool TWaveReferenceCommand::CommandMehrSpurModusVerarbeitung(TSpurControlView* SpurControl) {
    TWaveTrackView* w = WaveTrackViewOf(SpurControl);
    if (!w || !SpurControl->MausMoved)
        return false;
    TSpurControlView& t = *SpurControl;
    const TMehrSpurmodus mode = t.GetMehrSpurModus();
    if (mode == msmWRMoveVolumeL || mode == msmWRMoveVolumeR)
        return WaveVerticalVolumeDrag(this, SpurControl);
    if (mode != msmMoveStartZeit && mode != msmMoveDauer && mode != msmWRMovePlayFromPosition &&
        mode != msmWRMoveFadeIn && mode != msmWRMoveFadeOut)
        return TCustomMoveDauerAndStartZeitWithOthersCommand::CommandMehrSpurModusVerarbeitung(SpurControl);
    TCommandListmanager* m = ParentCommandListManager();
    if (!m)
        return true;
    // The old values must be taken before any setter runs: they define the repaint range, and the
    // end drag compares against oldDauer.
    t.oldStartZeit = StartZeit();
    t.oldDauer = Dauer();
    const int64_t oldStart = StartZeit();
    const int64_t oldEnd = StartZeit() + Dauer();
    const int64_t oldPlayFrom = PlayFromPosition();
    const int64_t oldIn = FFadeIn;
    const int64_t oldOut = FFadeOut;
    const bool single = ShowModelServices().SingleModeActive();
    const bool moveCursor = ShowModelServices().XFineModeChecked();
    // Distance from Base as determined by CalcDeltaX. It starts at 0, and each case below treats 0
    // as nothing to do.
    auto delta = [&](int64_t Base) {
        int64_t d = 0;
        t.CalcDeltaX(this, Base, d, -1, true, true);
        return d;
    };
    // Other selected volume points that move with an edge.
    auto movePoints = [&](int64_t Change, bool AtStart) {
        if (single || Change == 0)
            return;
        for (int32_t i = 0; i < m->SelectedCommandsCount(); ++i) {
            auto* p = dynamic_cast<TWaveVolumeCommand*>(m->SelectedCommands(i));
            if (!p)
                continue;
            // At the start, points up to the end of the old fade-in follow; at the end, points
            // from the start of the old fade-out on. With a start of 1000 and a fade-in of 200, a
            // point at 1200 still moves and one at 1201 stays. The old values are used because the
            // clip itself has already been changed.
            if (AtStart ? p->StartZeit() <= oldStart + oldIn : p->StartZeit() >= oldEnd - oldOut)
                p->MoveStartZeit(Change);
        }
    };
    try {
        TCommandListAccessGuard access(m, true);
        if (!access.Granted())
            return true;
        switch (mode) {
        case msmMoveStartZeit: {
            const int64_t d = delta(oldStart);
            if (d == 0)
                break;
            // Moves the start while the end stays in place. The play position is set first and
            // read back, since the setter may not accept the full change: if only -300 of -500 is
            // applied, the start moves by -300 too and the sound keeps its place in time. The
            // duration is then rebuilt from the old end.
            SetDauer(0);
            SetPlayFromPosition(oldPlayFrom + d);
            const int64_t moved = PlayFromPosition() - oldPlayFrom;
            SetStartZeit(oldStart + moved);
            SetDauer(oldEnd - (oldStart + moved));
            RecalcCalulatedPositions(true, false);
            // The old fades are set again only after the final duration is in place, so whatever
            // the interim duration of 0 did to them is undone.
            SetFadeOut(oldOut);
            SetFadeIn(oldIn);
            movePoints(StartZeit() - oldStart, true);
            RepaintTrackArea(SpurControl, this, std::min(oldStart, StartZeit()), oldEnd);
            t.SetMausPosXToBasePos(StartZeit(), moveCursor);
            break;
        }
        case msmMoveDauer: {
            const int64_t d = delta(oldEnd);
            if (d == 0)
                break;
            SetDauer(Dauer() + d);
            RecalcCalulatedPositions(true, true);
            // The points follow the change that was really applied, not d, because the duration
            // may have been limited.
            movePoints(Dauer() - t.oldDauer, false);
            RepaintTrackArea(SpurControl, this, oldStart, std::max(oldEnd, StartZeit() + Dauer()));
            t.SetMausPosXToBasePos(StartZeit() + Dauer(), moveCursor);
            break;
        }
        case msmWRMovePlayFromPosition: {
            const int64_t d = delta(oldStart);
            if (d == 0)
                break;
            // Start and duration stay as they are; only the part of the source heard within the
            // clip shifts.
            SetPlayFromPosition(oldPlayFrom + d);
            RepaintTrackArea(SpurControl, this, oldStart, oldEnd);
            t.SetMausPosXToBasePos(StartZeit(), moveCursor);
            break;
        }
        case msmWRMoveFadeIn: {
            const int64_t d = delta(oldStart + oldIn);
            if (d == 0)
                break;
            SetFadeIn(oldIn + d);
            RepaintTrackArea(SpurControl, this, oldStart, oldStart + std::max(oldIn, FFadeIn));
            t.SetMausPosXToBasePos(StartZeit() + FFadeIn, moveCursor);
            break;
        }
        case msmWRMoveFadeOut: {
            const int64_t d = delta(oldEnd - oldOut);
            if (d == 0)
                break;
            // The sign is reversed because the fade-out grows to the left. With an end of 5000 and
            // a fade-out of 400 the base is 4600; dragging it to 4500 gives d = -100 and a
            // fade-out of 500.
            SetFadeOut(oldOut - d);
            RepaintTrackArea(SpurControl, this, oldEnd - std::max(oldOut, FFadeOut), oldEnd);
            t.SetMausPosXToBasePos(StartZeit() + Dauer() - FFadeOut, moveCursor);
            break;
        }
        default:
            break;
        }
    } catch (const std::exception& e) {
        LogPaintException("TWaveReferenceCommand.CommandMehrSpurModusVerarbeitung", e);
    }
    return true;
}

// Level is a set, so the three parts can be requested singly or together. Each part begins with
// the base class's text for the same level, and msmIdle gives an empty text.
QString TWaveReferenceCommand::GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) {
    QString text;
    if (AMode == msmIdle)
        return text;
    const int64_t playTo = PlayFromPosition() + Dauer();
    if (Level.Contains(gmdlFirst)) {
        text += TCustomMoveDauerAndStartZeitWithOthersCommand::GetModeDescription(AMode, {gmdlFirst});
        switch (AMode) {
        case msmMoveDauer: text += QStringLiteral(" [Playing to: %1]\r\n").arg(TimeText(playTo)); break;
        case msmWRMovePlayFromPosition:
            text += QStringLiteral("Playing from: %1").arg(TimeText(PlayFromPosition())) +
                    QStringLiteral("  to: %1\r\n").arg(TimeText(playTo));
            break;
        case msmWRMoveFadeIn: text += QStringLiteral("Fade-in: %1\r\n").arg(TimeText(FFadeIn)); break;
        case msmWRMoveFadeOut: text += QStringLiteral("Fade-out: %1\r\n").arg(TimeText(FFadeOut)); break;
        case msmWRMoveVolumeL:
            text += QStringLiteral("Volume L: %1  (R: %2)\r\n").arg(VolumeToDBStr(FVolumeL), VolumeToDBStr(FVolumeR));
            break;
        case msmWRMoveVolumeR:
            text += QStringLiteral("Volume R: %1  (L: %2)\r\n").arg(VolumeToDBStr(FVolumeR), VolumeToDBStr(FVolumeL));
            break;
        default: break;
        }
    }
    if (Level.Contains(gmdlMiddle)) {
        text += TCustomMoveDauerAndStartZeitWithOthersCommand::GetModeDescription(AMode, {gmdlMiddle});
        text += QStringLiteral("\r\nWavefile: %1  ").arg(FWaveDateiName) +
                QStringLiteral("\r\nPlaying from: %1").arg(TimeText(PlayFromPosition())) +
                QStringLiteral("  to: %1  ").arg(TimeText(playTo)) +
                QStringLiteral("\r\nFade-in: %1  ").arg(TimeText(FFadeIn)) +
                QStringLiteral("\r\nFade-out: %1  ").arg(TimeText(FFadeOut)) +
                QStringLiteral("\r\nVolume: L: %1  R: %2  ").arg(VolumeToDBStr(FVolumeL), VolumeToDBStr(FVolumeR));
    }
    if (Level.Contains(gmdlLast))
        text += TCustomMoveDauerAndStartZeitWithOthersCommand::GetModeDescription(AMode, {gmdlLast});
    return text;
}

// ----- the volume point ------------------------------------------------------------------------

void TWaveVolumeCommand::Paint(TSpurControlView* SpurControl, int32_t Ebene, QPainter* SpurGraph) {
    // Each point paints the stretch from its predecessor up to itself, and the last point also
    // paints the rest up to the right edge. Layer 0 fills the factor table, layer 1 shades the
    // area outside the levels, layer 2 draws the handles.
    TWaveTrackView* w = WaveTrackViewOf(SpurControl);
    if (!w || !SpurGraph || CommandDeleted())
        return;
    try {
        QPainter& g = *SpurGraph;
        TSpurControlView& t = *SpurControl;
        const int32_t h = t.ClientHeight();
        auto px = [&t](int64_t P) { return std::clamp(t.PositionToPixel(P, true), -WavePixelLimit, WavePixelLimit); };
        const int32_t x = px(StartZeit());
        auto* prev = dynamic_cast<TWaveVolumeCommand*>(CommandAtRelativePos(-1, false));
        const bool last = CommandAtRelativePos(1, false) == nullptr;
        // Without a predecessor the stretch begins at position 0 with this point's own volumes, so
        // the level before the first point is constant.
        const int64_t prevPos = prev ? prev->StartZeit() : 0;
        const int32_t pxPrev = px(prevPos);
        const int32_t pL = prev ? prev->VolumeL() : FVolumeL;
        const int32_t pR = prev ? prev->VolumeR() : FVolumeR;
        const QRect clip = w->WaveClipRect();
        const int32_t clipLeft = clip.left();
        // Exclusive right edge, one more than QRect::right().
        const int32_t clipRight = clip.left() + clip.width();
        switch (Ebene) {
        case 0:
            // Writes the linear course between the two points into the table that PaintWaveform
            // reads. After the last point, Fill continues with constant factors, 1.0 for a volume
            // equal to WaveVolumeUnity.
            w->VolumeFactorTable().Ramp(pxPrev, pL, pR, x, FVolumeL, FVolumeR, clipLeft, clipRight);
            if (last)
                w->VolumeFactorTable().Fill(x, clipRight, double(FVolumeL) / WaveVolumeUnity,
                                            double(FVolumeR) / WaveVolumeUnity);
            break;
        case 1: {
            int32_t upPrev = WaveLevelYL(h, pL) - 1;
            int32_t lowPrev = WaveLevelYR(h, pR) + 1;
            int32_t up = WaveLevelYL(h, FVolumeL) - 1;
            int32_t low = WaveLevelYR(h, FVolumeR) + 1;
            // The order test on the positions also keeps the divisor in the lambda above zero.
            if (prev && x > t.ClientWidth() && pxPrev < 0 && StartZeit() > prevPos) {
                // Both ends cut by the pixel limit: the levels at the cut
                // pixels keep the slope between the two points.
                auto at = [&](int32_t Px, int32_t A, int32_t B) {
                    // The share of the way covered at pixel Px. If the cut lies at a quarter of
                    // the distance between volumes 100 and 200, f is 0.25 and the level there is
                    // 125.
                    const double f = double(t.PixelToPosition(Px, true) - prevPos) / double(StartZeit() - prevPos);
                    return int32_t(std::lround(A + (B - A) * std::clamp(f, 0.0, 1.0)));
                };
                upPrev = WaveLevelYL(h, at(pxPrev, pL, FVolumeL)) - 1;
                up = WaveLevelYL(h, at(x, pL, FVolumeL)) - 1;
                lowPrev = WaveLevelYR(h, at(pxPrev, pR, FVolumeR)) + 1;
                low = WaveLevelYR(h, at(x, pR, FVolumeR)) + 1;
            }
            // The bitwise AND with aqua clears red and keeps green and blue, so what is already
            // painted stays visible under the shading: a yellow waveform (255,255,0) turns green
            // (0,255,0).
            g.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
            g.setPen(WaveAqua);
            g.setBrush(WaveAqua);
            // Two points on the same pixel would give an area without width; starting one pixel
            // earlier keeps a step in volume visible.
            const int32_t from = pxPrev >= x ? x - 1 : pxPrev;
            // One area lies above the left level and one below the right level; the band between
            // them stays unshaded. The outer edges at -1 and h + 1 lie outside the track, so no
            // border line shows there.
            auto quads = [&](int32_t X0, int32_t U0, int32_t L0, int32_t X1, int32_t U1, int32_t L1) {
                const QPoint top[4] = {{X0, U0}, {X1, U1}, {X1, -1}, {X0, -1}};
                const QPoint bottom[4] = {{X0, L0}, {X1, L1}, {X1, h + 1}, {X0, h + 1}};
                g.drawPolygon(top, 4);
                g.drawPolygon(bottom, 4);
            };
            quads(from, upPrev, lowPrev, x, up, low);
            if (last)
                quads(x, up, low, clipRight, up, low);
            // The painter is shared with whatever is painted next, which must not inherit the AND
            // mode.
            g.setCompositionMode(QPainter::CompositionMode_SourceOver);
            break;
        }
        case 2: {
            // At extreme volumes the handle centre is kept 2 pixels inside the track, so that part
            // of it can still be seen.
            const int32_t up = std::max(2, WaveLevelYL(h, FVolumeL) - 1);
            const int32_t low = std::min(h - 2, WaveLevelYR(h, FVolumeR) + 1);
            if (const QImage* handle = w->VolumePointHandle(Selected())) {
                DrawAnfasser(g, x, up, aaCenter, handle);
                DrawAnfasser(g, x, low, aaCenter, handle);
            }
            PaintAfterPaint(SpurControl, QRect(QPoint(x - 3, up), QPoint(x + 3, low)), SpurGraph);
            break;
        }
        default:
            break;
        }
    } catch (const std::exception& e) {
        LogPaintException("TWaveVolumeCommand.Paint", e);
    }
}

// Tests whether Y1..Y2 overlaps the band between the two levels; merely touching a border does not
// count. With mid = 50 and a left volume of half WaveVolumeUnity, the band begins at y = 25.
bool TWaveVolumeCommand::CommandInY(TSpurControlView* SpurControl, int32_t Y1, int32_t Y2) const {
    if (!SpurControl)
        return false;
    const int32_t mid = WaveTrackMid(SpurControl->ClientHeight());
    return Y1 < mid + mid * FVolumeR / WaveVolumeUnity && mid - mid * FVolumeL / WaveVolumeUnity < Y2;
}

// The scan mode is ignored: a point offers its handles in every scan. Hovering sets the cursor and
// the current command, and the left button starts the drag.
TMehrSpurmodus TWaveVolumeCommand::CalcCommandMehrSpurModus(TSpurControlView* SpurControl, TScanCommandMode) {
    TWaveTrackView* w = WaveTrackViewOf(SpurControl);
    TCommandListmanager* m = ParentCommandListManager();
    if (!w || !m || SpurControl->GetMehrSpurModus() != msmIdle)
        return msmIdle;
    TSpurControlView& t = *SpurControl;
    const TMehrSpurmodus mode = WaveVolumePointModeAt(t.ClientHeight(), t.PositionToPixel(StartZeit(), true),
                                                      FVolumeL, FVolumeR, t.MausPos);
    if (mode == msmIdle)
        return msmIdle;
    t.SetDefaultCursor(crWaveVolumePoint);
    m->SetActualCommand(this);
    if (t.MausKeys & MausKeys_LeftButton) {
        t.MausToCommandYOffset = t.MausPos.y();
        SetSelected(true);
        t.SetMehrSpurModus(mode);
        // Recorded when the button goes down, before a volume changes, so that undo leads back to
        // the state before the whole drag.
        if (TCommandListProject* p = m->MehrSpurProjekt())
            p->UndoManager_Merken(mode == msmWVMoveLPoints ? QStringLiteral("Volume-command: Move Left-channel")
                                                           : QStringLiteral("Volume-command: Move Right-channel"),
                                  true, false, false);
        w->WaveUndoBeforeRecorded();
    }
    return mode;
}

bool TWaveVolumeCommand::CommandMehrSpurModusVerarbeitung(TSpurControlView* SpurControl) {
    if (!WaveTrackViewOf(SpurControl) || !SpurControl->MausMoved)
        return false;
    const TMehrSpurmodus mode = SpurControl->GetMehrSpurModus();
    if (mode == msmWVMoveLPoints || mode == msmWVMoveRPoints)
        WaveVerticalVolumeDrag(this, SpurControl);
    return true;
}

QString TWaveVolumeCommand::GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) {
    QString text;
    if (AMode == msmIdle)
        return text;
    if (Level.Contains(gmdlFirst)) {
        text += TCustomMoveDauerAndStartZeitWithOthersCommand::GetModeDescription(AMode, {gmdlFirst});
        const bool shift = ShowModelServices().ModifierKeys().Shift;
        // Without Shift both channels are dragged and both are listed; with Shift only the gripped
        // one is. This matches changeL and changeR in WaveVerticalVolumeDrag.
        if (AMode == msmWVMoveLPoints || !shift)
            text += QStringLiteral("Left: %1\r\n").arg(VolumeToDBStr(FVolumeL));
        if (AMode == msmWVMoveRPoints || !shift)
            text += QStringLiteral("Right: %1\r\n").arg(VolumeToDBStr(FVolumeR));
    }
    if (Level.Contains(gmdlMiddle)) {
        text += TCustomMoveDauerAndStartZeitWithOthersCommand::GetModeDescription(AMode, {gmdlMiddle});
        text += QStringLiteral("\r\nPosition: %1  ").arg(TimeText(StartZeit())) +
                QStringLiteral("\r\nVolume L: %1  R: %2").arg(VolumeToDBStr(FVolumeL), VolumeToDBStr(FVolumeR));
    }
    if (Level.Contains(gmdlLast))
        text += TCustomMoveDauerAndStartZeitWithOthersCommand::GetModeDescription(AMode, {gmdlLast});
    return text;
}

// ----- vertical volume drags -------------------------------------------------------------------

bool WaveVerticalVolumeDrag(TWaveCommand* Command, TSpurControlView* SpurControl) {
    // Shared by clips and volume points. The mouse movement becomes a volume change, which is
    // limited and applied to the targets; afterwards the reference height is set anew from the
    // volume really reached.
    TWaveTrackView* w = WaveTrackViewOf(SpurControl);
    if (!w || !Command)
        return false;
    TSpurControlView& t = *SpurControl;
    TShowModelServices& services = ShowModelServices();
    const TMehrSpurmodus mode = t.GetMehrSpurModus();
    const bool leftMode = IsLeftVolumeMode(mode);
    const bool fine = services.SwapYFineModeChecked();
    const bool shift = services.ModifierKeys().Shift;
    const bool single = services.SingleModeActive();
    // The gripped channel is changed in either case, and the other one joins in unless Shift is
    // held.
    const bool changeL = leftMode || !shift;
    const bool changeR = !leftMode || !shift;
    const int32_t h = t.ClientHeight();
    TCommandListmanager* m = Command->ParentCommandListManager();
    auto* clip = dynamic_cast<TWaveReferenceCommand*>(Command);
    auto* point = dynamic_cast<TWaveVolumeCommand*>(Command);
    // Reads the volumes from the clip or else from the point without a further test, so Command
    // must be one of these two classes.
    auto volumes = [&]() -> std::pair<int32_t, int32_t> {
        return clip ? std::make_pair(clip->VolumeL(), clip->VolumeR())
                    : std::make_pair(point->VolumeL(), point->VolumeR());
    };
    auto [curL, curR] = volumes();
    int32_t delta = WaveVerticalDragDelta(fine, leftMode, h, t.MausToCommandYOffset, t.MausPos.y(), curL, curR);
    try {
        TCommandListAccessGuard access(m, true);
        if (m && !access.Granted())
            return true;
        if (clip) {
            // Both limits act on the same delta, so the channels keep their difference: if left
            // can rise by 20 and right by 50, both rise by 20. Only the dragged clip sets the
            // limit; other selected clips receive the same delta.
            if (changeL)
                delta = WaveLimitVolumeDelta(delta, curL);
            if (changeR)
                delta = WaveLimitVolumeDelta(delta, curR);
            if (delta != 0) {
                // The dragged clip comes first and is skipped in the selection, otherwise it would
                // be changed twice.
                std::vector<TWaveReferenceCommand*> targets{clip};
                if (!single && m)
                    for (int32_t i = 0; i < m->SelectedCommandsCount(); ++i)
                        if (auto* c = dynamic_cast<TWaveReferenceCommand*>(m->SelectedCommands(i)); c && c != clip)
                            targets.push_back(c);
                for (TWaveReferenceCommand* c : targets) {
                    if (changeR)
                        c->SetVolumeR(c->VolumeR() + delta);
                    if (changeL)
                        c->SetVolumeL(c->VolumeL() + delta);
                    c->InvalidateCommand();
                }
            }
        } else if (point) {
            // Unlike a clip, a point can move in time and in level during the same drag.
            int64_t dx = 0;
            t.CalcDeltaX(point, point->StartZeit(), dx, -1, true, true);
            if (dx != 0) {
                if (single || !m)
                    point->MoveStartZeit(dx);
                else
                    m->Selected_MoveStartZeit(dx);
                w->WaveDragChanged();
            }
            t.SetMausPosXToBasePos(point->StartZeit(), false);
            // With Ctrl the vertical movement selects another address instead of a volume. Without
            // a multi-track control the difference is 0 and the address stays. The early return
            // skips the new reference height at the end, as no level was changed.
            if (services.ModifierKeys().Ctrl) {
                const TMehrSpurControlView* ms = t.MSControl();
                int32_t da = (ms ? ms->AddressOfTrackAtMausPos(WaveSpurControlClass(), point->Address())
                                 : point->Address()) -
                             point->Address();
                if (da != 0) {
                    if (single || !m)
                        point->Setze_Address(point->Address() + da);
                    else
                        m->Selected_MoveAddress(da, SpurControl, true);
                    w->WaveDragChanged();
                }
                return true;
            }
            std::vector<TWaveVolumeCommand*> targets{point};
            if (!single && m)
                for (int32_t i = 0; i < m->SelectedCommandsCount(); ++i)
                    if (auto* c = dynamic_cast<TWaveVolumeCommand*>(m->SelectedCommands(i)); c && c != point)
                        targets.push_back(c);
            // The delta is narrowed by one target after another until it fits them all. If one
            // point can rise by 30 and another by 10, a delta of 40 becomes 10 for both, and their
            // distance is kept.
            if (!single)
                for (TWaveVolumeCommand* c : targets) {
                    if (changeL)
                        delta = WaveLimitVolumeDelta(delta, c->VolumeL());
                    if (changeR)
                        delta = WaveLimitVolumeDelta(delta, c->VolumeR());
                }
            if (delta != 0) {
                for (TWaveVolumeCommand* c : targets) {
                    if (changeL)
                        c->SetVolumeL(c->VolumeL() + delta);
                    if (changeR)
                        c->SetVolumeR(c->VolumeR() + delta);
                    if (single)
                        break;
                }
                for (TWaveVolumeCommand* c : targets)
                    c->InvalidateCommand();
                // A point's volume also shapes the ramp to the next point, so repainting the
                // points alone would leave old shading and waveform heights behind.
                t.InvalidateTrackAndHeader();
                w->WaveDragChanged();
            }
        }
    } catch (const std::exception& e) {
        LogPaintException("WaveVerticalVolumeDrag", e);
    }
    // The volumes are read again because the setters decide the final value. The next movement is
    // measured from the level actually reached, so a limited drag does not pile up a surplus.
    const auto [newL, newR] = volumes();
    t.MausToCommandYOffset = leftMode ? WaveLevelYL(h, newL) : WaveLevelYR(h, newR);
    // In fine mode the pointer is placed on the level line too, so that pointer and level do not
    // drift apart.
    if (fine)
        w->WaveMoveMouseTo(QPoint(t.MausPos.x(), t.MausToCommandYOffset));
    return true;
}

} // namespace marlith
