/*
 * Converts between a wave track's volumes, timeline positions and pixels. Drawing takes the
 * envelope corners, column lines and source range from here; mouse editing takes handle hits,
 * inserted volumes and drag deltas. The free functions keep no state. The factor table does, and
 * it has to be sized by Reset before Fill and Ramp have columns to write. WaveClipGeometry runs
 * before WaveClipHandleAt, which tests the mouse against the pixels it computed.
 */
#include "audio/WaveTrackGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace marlith {

// Inverse of WaveLevelYL and WaveLevelYR, up to integer truncation. With Height 100 the middle is
// 50, so Y 25 gives (50 - 25) * 1024 / 50 = 512 on the left. A track lower than two pixels has no
// middle to divide by and reads as 0.
int32_t WaveVolumeAtY(int32_t Height, int32_t Y, bool LeftChannel) {
    const int32_t mid = WaveTrackMid(Height);
    if (mid <= 0)
        return 0;
    return LeftChannel ? (mid - Y) * WaveVolumeUnity / mid : (Y - mid) * WaveVolumeUnity / mid;
}

TWaveInsertedVolume WaveVolumeForInsertAtY(int32_t Height, int32_t Y, bool Shift, int32_t CurrentL,
                                           int32_t CurrentR) {
    TWaveInsertedVolume r;
    r.VolumeL = CurrentL;
    r.VolumeR = CurrentR;
    const int32_t mid = WaveTrackMid(Height);
    // The middle row itself belongs to the right channel, where it gives volume 0.
    if (Y < mid) {
        r.VolumeL = std::clamp(WaveVolumeAtY(Height, Y, true), 0, WaveVolumeUnity);
        if (!Shift)
            r.VolumeR = r.VolumeL;
        r.Mode = msmWVMoveLPoints;
    } else {
        r.VolumeR = std::clamp(WaveVolumeAtY(Height, Y, false), 0, WaveVolumeUnity);
        if (!Shift)
            r.VolumeL = r.VolumeR;
        r.Mode = msmWVMoveRPoints;
    }
    return r;
}

// ----- volume-factor table ------------------------------------------------------------------

void TWaveVolumeFactorTable::Reset(int32_t Columns) {
    FFactors.assign(size_t(std::max(0, Columns)), {1.0, 1.0});
}

std::pair<double, double> TWaveVolumeFactorTable::At(int32_t Column) const {
    if (Column < 0 || Column >= Columns())
        return {1.0, 1.0};
    return FFactors[size_t(Column)];
}

void TWaveVolumeFactorTable::Fill(int32_t From, int32_t To, double L, double R) {
    From = std::max(From, 0);
    To = std::min(To, Columns() - 1);
    for (int32_t c = From; c <= To; ++c)
        FFactors[size_t(c)] = {L, R};
}

void TWaveVolumeFactorTable::Ramp(int32_t PX, int32_t PL, int32_t PR, int32_t X, int32_t VL, int32_t VR,
                                  int32_t ClipLeft, int32_t ClipRight) {
    // Keeps the span at 1 or more, so two points on the same column do not divide by zero.
    if (PX >= X)
        PX = X - 1;
    const double span = double(X - PX);
    const int32_t first = std::max({PX, ClipLeft, 0});
    const int32_t last = std::min({X - 1, ClipRight - 1, Columns() - 1});
    for (int32_t c = first; c <= last; ++c) {
        // t is 0 at the previous point and stays below 1, since column X itself is not written.
        // From volume 1024 at column 10 to 0 at 14, columns 10 to 13 get 1, 0.75, 0.5 and 0.25.
        // Measuring from PX rather than from the first written column keeps the slope when the
        // ramp is clipped.
        const double t = double(c - PX) / span;
        FFactors[size_t(c)] = {(PL + (VL - PL) * t) / WaveVolumeUnity, (PR + (VR - PR) * t) / WaveVolumeUnity};
    }
}

// ----- clip envelope -------------------------------------------------------------------------

double WaveFadeLevel(int64_t P, int64_t Start, int64_t Length, int64_t FadeIn, int64_t FadeOut) {
    const int64_t end = Start + Length;
    double g = 1.0;
    // The fade-in is tested first, so where the fades overlap the fade-out has no effect until the
    // fade-in has ended.
    if (FadeIn > 0 && P < Start + FadeIn)
        g = double(P - Start) / double(FadeIn);
    else if (FadeOut > 0 && P > end - FadeOut)
        g = double(end - P) / double(FadeOut);
    return std::clamp(g, 0.0, 1.0);
}

TWaveClipGeometry WaveClipGeometry(const TWaveClipGeometryInput& In) {
    TWaveClipGeometry g;
    const int32_t h = In.Height;
    g.Mid = WaveTrackMid(h);
    const int64_t end = In.Start + In.Length;
    g.StartPx = In.ToPixel(In.Start);
    g.EndPx = In.ToPixel(end);
    g.FadeInEndPx = In.ToPixel(In.Start + In.FadeIn);
    g.FadeOutStartPx = In.ToPixel(end - In.FadeOut);
    g.HL = std::max(1, g.Mid * In.VolumeL / WaveVolumeUnity);
    // Rows end at h - 1, so the lower half has one row less: h = 100 at full volume gives HL 50
    // and HR 49. The minimum of 1 keeps a clip of volume 0 visible.
    g.HR = std::max(1, In.VolumeR * (h - g.Mid - 1) / WaveVolumeUnity);

    auto levelIn = [&](int32_t Px) {
        return In.FadeIn > 0 ? std::clamp(double(In.ToPosition(Px) - In.Start) / double(In.FadeIn), 0.0, 1.0)
                             : 0.0;
    };
    auto levelOut = [&](int32_t Px) {
        return In.FadeOut > 0 ? std::clamp(double(end - In.ToPosition(Px)) / double(In.FadeOut), 0.0, 1.0) : 0.0;
    };
    // The corners: the fade levels just outside the start and end pixels
    // (0 for a clip that starts and ends on the track).
    const double startLevel = levelIn(g.StartPx - 1);
    const double endLevel = levelOut(g.EndPx + 1);
    // A fade cut by the track's edge keeps its slope.
    double inLevel = 1.0;
    double outLevel = 1.0;
    // ToPixel limits its result, so the end of a long fade can be reported nearer than it is. The
    // level at that pixel puts the corner on the true slope: 40 percent into the fade it is 0.4,
    // not 1.
    if (g.FadeInEndPx > In.ClientWidth)
        inLevel = In.FadeIn > 0 ? levelIn(g.FadeInEndPx) : 1.0;
    if (g.FadeOutStartPx < 0)
        outLevel = In.FadeOut > 0 ? levelOut(g.FadeOutStartPx) : 1.0;
    auto up = [&](double L) { return g.Mid - int32_t(std::lround(g.HL * L)); };
    auto down = [&](double L) { return g.Mid + int32_t(std::lround(g.HR * L)); };
    g.Envelope = {QPoint(g.StartPx, up(startLevel)),       QPoint(g.FadeInEndPx, up(inLevel)),
                  QPoint(g.FadeOutStartPx, up(outLevel)),  QPoint(g.EndPx, up(endLevel)),
                  QPoint(g.StartPx, down(startLevel)),     QPoint(g.FadeInEndPx, down(inLevel)),
                  QPoint(g.FadeOutStartPx, down(outLevel)), QPoint(g.EndPx, down(endLevel))};
    return g;
}

TWaveColumnLine WaveColumnLine(int32_t Mid, int32_t Up, int32_t Down, double FL, double FR, double G, int32_t KL,
                               int32_t KR) {
    KL = std::max(1, KL);
    KR = std::max(1, KR);
    // With HL 50, KL is 655, and a peak of 32767 at factor 1 reaches 32767 / 655 = 50 rows up. A
    // silent column still gives a line one pixel high.
    const int64_t u = G == 1.0 ? int64_t(Up * FL) : int64_t(Up * FL * G);
    const int64_t d = G == 1.0 ? int64_t(Down * FR) : int64_t(Down * FR * G);
    return {Mid - int32_t(u / KL), Mid + int32_t(d / KR) + 1};
}

TWaveSourceRange WaveSourceRange(int64_t P0, int64_t P1, int64_t Start, int64_t Length, int64_t PlayFrom,
                                 double PlaybackRate, int64_t MediaPlayFrom, int64_t MediaDuration) {
    const double r = std::fabs(PlaybackRate);
    TWaveSourceRange s;
    s.S0 = Start < P0 ? PlayFrom + int64_t(double(P0 - Start) * r) : PlayFrom;
    s.S1 = P1 < Start + Length ? s.S0 + int64_t(double(P1 - P0) * r) : PlayFrom + int64_t(double(Length) * r);
    if (PlaybackRate < 0) {
        const double f = double(MediaPlayFrom);
        const double top = f + double(MediaDuration) * r;
        // Playing backwards turns the distance from the media's start into the distance from its
        // end, so S0 and S1 swap roles to stay in ascending order. With media from 0 to 1000 and
        // rate -1, 100..300 becomes 700..900.
        const int64_t s0 = int64_t(top - double(s.S1 - MediaPlayFrom));
        const int64_t s1 = int64_t(top - double(s.S0 - MediaPlayFrom));
        s.S0 = s0;
        s.S1 = s1;
    }
    return s;
}

// ----- handle zones --------------------------------------------------------------------------

bool WaveClipHandlesOffered(bool Selected, TScanCommandMode Scan, int32_t WidthPx, bool Shift) {
    return Selected && (Scan == ScanAllModi || Scan == ScanExtendedmodi) && (WidthPx > 15 || Shift);
}

TWaveHandleHit WaveClipHandleAt(const TWaveClipGeometry& G, int32_t Height, int32_t VolumeL, int32_t VolumeR,
                                int32_t Left, int32_t Right, QPoint Mouse) {
    const int32_t x = Mouse.x();
    const int32_t y = Mouse.y();
    const int32_t mid = G.Mid;
    const int32_t yL = WaveLevelYL(Height, VolumeL);
    const int32_t yR = WaveLevelYR(Height, VolumeR);
    const bool onLevelBand = (yL <= y && y <= yL + 4) || (yR - 4 <= y && y <= yR);
    const bool onMiddle = mid - 2 <= y && y <= mid + 2;
    // Without this limit a fade of length 0 would have its zone outside the clip, where the mouse
    // does not reach it.
    const int32_t fx = std::max(G.FadeInEndPx, Left + 6);
    const int32_t gx = std::min(G.FadeOutStartPx, Right - 6);
    struct TRow {
        bool Match;
        TMehrSpurmodus Mode;
        int32_t Cursor;
        TWaveHandleBase Base;
    };
    // The first matching row wins, so the order is the priority. At Height 100 and full volume the
    // right level band covers rows 96 to 100 and meets the play-from strip at the bottom left;
    // play-from wins there, and the fade-in stays reachable at the upper band. The volume rows
    // leave out the middle row, so a volume of 0 does not hide the start and end handles there.
    const TRow rows[] = {
        {x <= G.StartPx + 6 && y >= Height - 4, msmWRMovePlayFromPosition, crWavePlayFrom, TWaveHandleBase::Start},
        {fx - 6 <= x && x <= fx && onLevelBand, msmWRMoveFadeIn, crWaveFadeIn, TWaveHandleBase::FadeInEnd},
        {gx <= x && x <= gx + 6 && onLevelBand, msmWRMoveFadeOut, crWaveFadeOut, TWaveHandleBase::FadeOutStart},
        {G.FadeInEndPx <= x && x <= G.FadeOutStartPx && yL - 2 <= y && y <= yL + 2 && y != mid, msmWRMoveVolumeL,
         crWaveVolume, TWaveHandleBase::None},
        {G.FadeInEndPx <= x && x <= G.FadeOutStartPx && yR - 2 <= y && y <= yR + 2 && y != mid, msmWRMoveVolumeR,
         crWaveVolume, TWaveHandleBase::None},
        {x >= G.EndPx - 6 && onMiddle, msmMoveDauer, crSpurMoveDauer, TWaveHandleBase::End},
        {x <= G.StartPx + 6 && onMiddle, msmMoveStartZeit, crSpurMoveStartZeit, TWaveHandleBase::Start},
    };
    for (int32_t i = 0; i < int32_t(std::size(rows)); ++i)
        if (rows[i].Match)
            return {rows[i].Mode, rows[i].Cursor, rows[i].Base, i + 1};
    return {};
}

TMehrSpurmodus WaveVolumePointModeAt(int32_t Height, int32_t X, int32_t VolumeL, int32_t VolumeR, QPoint Mouse) {
    if (std::abs(Mouse.x() - X) > 3)
        return msmIdle;
    // At volume 0 both level lines lie on the middle, and the left channel gets the mouse.
    if (std::abs(Mouse.y() - WaveLevelYL(Height, VolumeL)) <= 2)
        return msmWVMoveLPoints;
    if (std::abs(Mouse.y() - WaveLevelYR(Height, VolumeR)) <= 2)
        return msmWVMoveRPoints;
    return msmIdle;
}

// ----- vertical drags ------------------------------------------------------------------------

int32_t WaveVerticalDragDelta(bool Fine, bool LeftMode, int32_t Height, int32_t LastY, int32_t Y,
                              int32_t CurrentL, int32_t CurrentR) {
    if (Fine)
        return LeftMode ? LastY - Y : Y - LastY;
    return LeftMode ? WaveVolumeAtY(Height, Y, true) - CurrentL : WaveVolumeAtY(Height, Y, false) - CurrentR;
}

// With V = 1000 a delta of 100 becomes 24, and one of -2000 becomes -1000.
int32_t WaveLimitVolumeDelta(int32_t Delta, int32_t V) { return std::clamp(Delta, -V, WaveVolumeUnity - V); }

// ----- automatic volume reduction ------------------------------------------------------------

std::array<TWaveAutoFadePoint, 4> WaveAutoFadeDownPoints(int64_t Start, int64_t End,
                                                         const TWaveAutoFadeSettings& S,
                                                         const std::function<int64_t(int64_t)>& MSToPosition) {
    // The fade-down offsets count from Start, the fade-up offsets from End. The default settings
    // reach volume 257 at Start and hold it until End, with 1000 ms of ramp on either side.
    return {TWaveAutoFadePoint{Start + MSToPosition(S.FDStart), WaveVolumeUnity},
            TWaveAutoFadePoint{Start + MSToPosition(S.FDEnd), S.Volume},
            TWaveAutoFadePoint{End + MSToPosition(S.FUStart), S.Volume},
            TWaveAutoFadePoint{End + MSToPosition(S.FUEnd), WaveVolumeUnity}};
}

} // namespace marlith
