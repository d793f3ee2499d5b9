/*
 * Divides the render target into one cell per head, fits a picture of the wanted aspect ratio into
 * each cell and derives the outlines, darkness quads and soft-edge ramps that belong to it.
 * ZRL_CalcHeadLayout does this from an input record and a preset into an output record.
 * AdjustGlobalViewPort fills that input under the rendering lock, runs the calculation and copies
 * the results into the renderer's fields. The steps build on each other: cells first, then the
 * fitted pictures, then the one-pixel shift for a render-target texture, and last the geometry of
 * each head in ascending order.
 */
#include "render/frame/ZRL_D3D_Renderer_HeadLayout.h"
#include "render/frame/ZRL_D3D_Renderer_2D.h"

#include <algorithm>
#include <cmath>

namespace marlith {

namespace headlayout_detail {

// Nearest integer, ties to even (the default rounding mode).
int32_t RoundEven(float Value) { return static_cast<int32_t>(std::nearbyint(Value)); }

// Builds a viewport with the full depth range 0 to 1. Positions and sizes are stored unsigned, so
// callers have to pass values that are not negative.
TZRL_Renderer_Viewport MakeViewport(int64_t X, int64_t Y, int64_t W, int64_t H) {
    TZRL_Renderer_Viewport v;
    Renderer_Viewport_SetX(v, static_cast<uint32_t>(X));
    Renderer_Viewport_SetY(v, static_cast<uint32_t>(Y));
    Renderer_Viewport_SetWidth(v, static_cast<uint32_t>(W));
    Renderer_Viewport_SetHeight(v, static_cast<uint32_t>(H));
    Renderer_Viewport_SetMinZ(v, 0.0f);
    Renderer_Viewport_SetMaxZ(v, 1.0f);
    v.nViewports = 1;
    return v;
}

// The four readers widen to signed 64 bits so that differences such as cell height minus picture
// height can become negative instead of wrapping.
int64_t VX(const TZRL_Renderer_Viewport& V) { return V.Viewport9.X; }
int64_t VY(const TZRL_Renderer_Viewport& V) { return V.Viewport9.Y; }
int64_t VW(const TZRL_Renderer_Viewport& V) { return V.Viewport9.Width; }
int64_t VH(const TZRL_Renderer_Viewport& V) { return V.Viewport9.Height; }
void SetXY(TZRL_Renderer_Viewport& V, int64_t X, int64_t Y) {
    Renderer_Viewport_SetX(V, static_cast<uint32_t>(X));
    Renderer_Viewport_SetY(V, static_cast<uint32_t>(Y));
}

// Prefix brings the opening bracket: "ViewPort.Final.Head[" with head 1 starts the line
// "ViewPort.Final.Head[1]: X=".
QString ViewportLogLine(const char* Prefix, int32_t Head, const TZRL_Renderer_Viewport& V) {
    return QLatin1String(Prefix) + QString::number(Head) + QStringLiteral("]: X=") + QString::number(VX(V)) +
           QStringLiteral(", Y=") + QString::number(VY(V)) + QStringLiteral(", W=") + QString::number(VW(V)) +
           QStringLiteral(", H=") + QString::number(VH(V)) + QStringLiteral(", ");
}

// The two keep values leave a picture where the aspect fit has centred it on that axis.
enum THeadAlignX : uint8_t { haxKeep, haxLeft, haxRight };
enum THeadAlignY : uint8_t { hayKeep, hayTop, hayBottom };
// One row of HeadAligns, which is indexed by a head's ViewportAdjustment: value 3 puts the picture
// at the top right, and values from 9 on are treated as 0.
struct THeadAlign {
    THeadAlignX X;
    THeadAlignY Y;
};
// In the order of the preset's viewport adjustments.
constexpr THeadAlign HeadAligns[9] = {{haxKeep, hayKeep},   {haxLeft, hayTop},    {haxKeep, hayTop},
                                      {haxRight, hayTop},   {haxLeft, hayKeep},   {haxRight, hayKeep},
                                      {haxLeft, hayBottom}, {haxKeep, hayBottom}, {haxRight, hayBottom}};

// The soft-edge geometry of head i (D: the darkness vertices before the
// last one-pixel growth; P: the head's picture).
void SoftedgeGeometry(const TZRL_HeadLayoutInput& In, const TZRL_RenderedPresetValues& Preset, TZRL_HeadLayout& Out,
                      int32_t i, int32_t s, bool Warped) {
    // Index i is the head being built and s the head whose picture supplies the coordinates: 0 for
    // a warped head, otherwise i itself. The caller must have filled the darkness vertices of i
    // and the outline of s already.
    const TZRL_RenderedPresetHead& head = Preset.Heads[static_cast<size_t>(i)];
    const TD3DTLVertex* D = Out.FViewPortDarknessVertexes[static_cast<size_t>(i)].V;
    const TZRL_Renderer_Viewport& P = Out.FViewPort[static_cast<size_t>(i)];
    const TZRL_Renderer_Viewport& Dev = Out.FViewPortDev[static_cast<size_t>(i)];
    TZRL_ViewportSoftedgeRects& se = Out.FViewPortSoftedgeVertexes[static_cast<size_t>(i)];
    TZRL_ViewportSoftedgeMaskAdjusterLinesVertexes& lines =
        Out.FViewPortSoftedgeMaskAdjusterLinesVertexes[static_cast<size_t>(i)];
    auto& brighter = Out.SoftedgeCorrectionOffset_Brighter[static_cast<size_t>(i)];
    auto& darker = Out.SoftedgeCorrectionOffset_Darker[static_cast<size_t>(i)];
    se = TZRL_ViewportSoftedgeRects{};
    lines = TZRL_ViewportSoftedgeMaskAdjusterLinesVertexes{};

    // The head's own rectangle: D's left and top edges with the head's
    // width and height. D grows by the outline's one-pixel inset, which the
    // D3D9 render API has and the others have not, so its right and bottom
    // edges are not the head's; the ramps lie on pixel borders either way.
    const TZRL_Renderer_Viewport& Ps = Out.FViewPort[static_cast<size_t>(s)];
    // D is in strip order: bottom left, top left, bottom right, top right. D[1] is therefore the
    // top left corner, and C below follows the same order.
    const float x0 = D[1].sx, y0 = D[1].sy;
    const float dW = static_cast<float>(VW(Ps)), dH = static_cast<float>(VH(Ps));
    const float x1 = x0 + dW, y1 = y0 + dH;
    const float ox = Preset.FResulting_SoftedgeOverlappingX, oy = Preset.FResulting_SoftedgeOverlappingY;
    // The pixel offset of a render-target texture is subtracted from the centre and the side
    // blocks; a warped head subtracts nothing.
    const float off = Warped ? 0.0f : static_cast<float>(Out.ViewportOffsetPixels);
    const auto& MO = head.SoftedgeManualOffset;
    // 1., 2.
    const D3DCOLOR centre = ZRL_SoftedgeCenterColor(Preset.FSoftedgeCorrectionOffsetCenterBrightness,
                                                    head.SoftedgeCorrection[0], head.ActuallyUsingSoftedgeArea[vsaCenter]);
    // The comparison with vsaRight picks the horizontal or the vertical base offset, so left and
    // right have to stay ahead of top and bottom in the enumeration.
    for (int k = vsaLeft; k <= vsaBottom; ++k)
        ZRL_SoftedgeCorrectionOffsets(k <= vsaRight ? Preset.FSoftedgeCorrectionOffset : Preset.FSoftedgeCorrectionOffsetY,
                                      head.SoftedgeCorrection[static_cast<size_t>(k)], brighter[static_cast<size_t>(k)],
                                      darker[static_cast<size_t>(k)]);
    // 3. Centre block.
    TD3DTLVertex* C = se.V[vsaCenter];
    for (int k = 0; k < 4; ++k) {
        C[k] = D[k];
        C[k].diffuse = centre;
    }
    // The overlap is a share of the head's width (height) on each side.
    C[0].sx = x0 + dW * ox;
    // For a head of 1920 pixels at x0 = 0 and an overlap of 0.1, the centre block runs from 192 to
    // 1728 before the offset.
    C[0].sy = y1 - dH * oy;
    C[1].sx = C[0].sx;
    C[1].sy = y0 + dH * oy;
    C[2].sx = x1 - dW * ox;
    C[2].sy = C[0].sy;
    C[3].sx = C[2].sx;
    C[3].sy = C[1].sy;
    for (int k = 0; k < 4; ++k) {
        C[k].sx -= off;
        C[k].sy -= off;
    }
    // 4. Side blocks.
    const auto used = [&](int Area) { return head.ActuallyUsingSoftedgeArea[static_cast<size_t>(Area)]; };
    // The last argument is the position on the ramp: the outer edge gets the darker value and the
    // inner edge the brighter one. The other coordinate runs from 0 to 1 along the edge.
    const auto side = [&](int Area, int k, float X, float Y, float Tu, float Tv) {
        se.V[Area][k] = ZRL_ScreenVertex(X, Y, Tu, Tv);
    };
    // The inner edges are read from C here, so the side blocks have to be built before step 6
    // moves C out to the picture's edges. C already contains the offset, which is why only the
    // outer edges subtract it.
    if (used(vsaLeft)) {
        side(vsaLeft, 0, x0 - off, y1 - off, 1, darker[vsaLeft]);
        side(vsaLeft, 1, x0 - off, y0 - off, 0, darker[vsaLeft]);
        side(vsaLeft, 2, C[0].sx + MO[vsaLeft] * dW, y1 - off, 1, brighter[vsaLeft]);
        side(vsaLeft, 3, C[0].sx + MO[vsaLeft] * dW, y0 - off, 0, brighter[vsaLeft]);
    }
    // The manual offset is subtracted here and added on the left, so a positive value widens the
    // ramp on both sides.
    if (used(vsaRight)) {
        side(vsaRight, 0, C[2].sx - MO[vsaRight] * dW, y1 - off, 0, brighter[vsaRight]);
        side(vsaRight, 1, C[2].sx - MO[vsaRight] * dW, y0 - off, 1, brighter[vsaRight]);
        side(vsaRight, 2, x1 - off, y1 - off, 0, darker[vsaRight]);
        side(vsaRight, 3, x1 - off, y0 - off, 1, darker[vsaRight]);
    }
    // With a height of 1080, an overlap of 0.1 and a manual offset of 0.05, the top ramp ends 108
    // + 54 = 162 pixels below the upper edge.
    if (used(vsaTop)) {
        side(vsaTop, 0, x0 - off, C[1].sy + MO[vsaTop] * dH, 0, brighter[vsaTop]);
        side(vsaTop, 1, x0 - off, y0 - off, 0, darker[vsaTop]);
        side(vsaTop, 2, x1 - off, C[1].sy + MO[vsaTop] * dH, 1, brighter[vsaTop]);
        side(vsaTop, 3, x1 - off, y0 - off, 1, darker[vsaTop]);
    }
    if (used(vsaBottom)) {
        side(vsaBottom, 0, x0 - off, y1 - off, 0, darker[vsaBottom]);
        side(vsaBottom, 1, x0 - off, C[0].sy - MO[vsaBottom] * dH, 0, brighter[vsaBottom]);
        side(vsaBottom, 2, x1 - off, y1 - off, 1, darker[vsaBottom]);
        side(vsaBottom, 3, x1 - off, C[0].sy - MO[vsaBottom] * dH, 1, brighter[vsaBottom]);
    }
    // 5. Adjuster lines.
    const float B = Out.FViewPortDarknessVertexes[static_cast<size_t>(s)].V[0].sy;
    // B lies one pixel below the outline's bottom edge and Rx on its right edge. For a 1920x1080
    // head at the origin without the outline inset, B - 2 is 1079 and Rx - 1 is 1919, the last row
    // and column.
    const float Rx = Out.FViewPortRectVertexes[static_cast<size_t>(s)].V[3].sx;
    float mx = 0, my = 0;
    if (Warped) {
        mx = static_cast<float>((VX(P) - VX(Dev)) -
                                (VX(Out.FViewPort[static_cast<size_t>(s)]) - VX(Out.FViewPortDev[static_cast<size_t>(s)])));
        my = static_cast<float>((VY(P) - VY(Dev)) -
                                (VY(Out.FViewPort[static_cast<size_t>(s)]) - VY(Out.FViewPortDev[static_cast<size_t>(s)])));
    }
    const auto line = [&](int Area, int k, float X, float Y) {
        lines.V[Area][k] = ZRL_ScreenVertex(X + mx, Y + my, 0, 0);
        lines.V[Area][k].rhw = 0;
    };
    // The left line stands on the last pixel column of its ramp, hence the -1. The right ramp
    // begins at its inner edge, so that line needs no correction.
    if (used(vsaLeft)) {
        line(vsaLeft, 0, se.V[vsaLeft][2].sx - 1, B - 2);
        line(vsaLeft, 1, se.V[vsaLeft][3].sx - 1, se.V[vsaLeft][3].sy);
    }
    if (used(vsaRight)) {
        line(vsaRight, 0, se.V[vsaRight][0].sx, B - 2);
        line(vsaRight, 1, se.V[vsaRight][1].sx, se.V[vsaRight][1].sy);
    }
    // The same holds vertically: the top line takes the last row of its ramp, the bottom line the
    // first row of its own.
    if (used(vsaTop)) {
        line(vsaTop, 0, se.V[vsaTop][0].sx, se.V[vsaTop][0].sy - 1);
        line(vsaTop, 1, Rx - 1, se.V[vsaTop][2].sy - 1);
    }
    if (used(vsaBottom)) {
        line(vsaBottom, 0, se.V[vsaBottom][1].sx, se.V[vsaBottom][1].sy);
        line(vsaBottom, 1, Rx - 1, se.V[vsaBottom][3].sy);
    }
    // 6. The centre reaches the picture edge on every side not in use.
    if (!used(vsaLeft))
        C[0].sx = C[1].sx = static_cast<float>(VX(P));
    if (!used(vsaRight))
        C[2].sx = C[3].sx = static_cast<float>(VX(P) + VW(P));
    if (!used(vsaTop))
        C[1].sy = C[3].sy = static_cast<float>(VY(P));
    if (!used(vsaBottom))
        C[0].sy = C[2].sy = static_cast<float>(VY(P) + VH(P));
    // Overlaps that meet or cross leave no centre. With an overlap of 0.5 on both sides of a 1920
    // pixel head both edges are at 960, and all four corners are put on one point so that the
    // strip has no area.
    if (C[0].sx >= C[2].sx || C[1].sy >= C[0].sy)
        for (int k = 1; k < 4; ++k) {
            C[k].sx = C[0].sx;
            C[k].sy = C[0].sy;
        }
    (void)In;
}

} // namespace headlayout_detail

using namespace headlayout_detail;

// Four decimals with a decimal point whatever the locale: 16:9 gives "1.7778".
QString ZRL_AspectText(float Value) { return QString::number(static_cast<double>(Value), 'f', 4); }

// Puts one brightness into all four bytes, alpha included, and returns 0 for a centre that is not
// in use. A brightness of 40 with a correction of 2.7 is cut to 42 and gives 0x2A2A2A2A.
D3DCOLOR ZRL_SoftedgeCenterColor(int32_t CenterBrightness, float Correction, bool CenterInUse) {
    if (!CenterInUse)
        return 0;
    const float sum = static_cast<float>(CenterBrightness) + Correction;
    // The inner clamp brings large sums into a range that converts to an integer without overflow;
    // the outer one limits the result to a byte.
    const int32_t c = std::clamp<int64_t>(static_cast<int64_t>(std::trunc(std::clamp(sum, -1e6f, 1e6f))), 0, 255);
    return static_cast<D3DCOLOR>(c) * 0x01010101u;
}

// Turns the correction into the two ends of a ramp, keeping one end at its normal place and moving
// the other outwards. A sum of -0.3 gives -0.3 to 1, a sum of 0.3 gives 0 to 1.3, so the range is
// at least 1 wide.
void ZRL_SoftedgeCorrectionOffsets(float Base, float Correction, float& Brighter, float& Darker) {
    const float v = Base + Correction;
    if (v <= 0) {
        Brighter = v;
        Darker = 1;
    } else {
        Brighter = 0;
        Darker = v + 1;
    }
}

// A closed line strip: bottom left, top left, top right, bottom right and the first point again.
// The inset r applies to the right and bottom edges only, so a width of 1920 at L = 0 ends at 1919
// when r is 1.
void ZRL_OutlineVertexes(float L, float T, float W, float H, int32_t r, TZRL_ViewportVertexLineStripRect& Out) {
    const float rf = static_cast<float>(r);
    Out.V[0] = ZRL_ScreenVertex(L, T + H - rf, 1, 1);
    Out.V[1] = ZRL_ScreenVertex(L, T, 0, 0);
    Out.V[2] = ZRL_ScreenVertex(L + W - rf, T, 1, 0);
    Out.V[3] = ZRL_ScreenVertex(L + W - rf, T + H - rf, 0, 1);
    Out.V[4] = Out.V[0];
}

float CalcViewportScalingFactorForMultiheadPreset(const TZRL_RenderedPresetValues& Preset, bool ExpandView,
                                                  float AspectRatio_World, float AspectRatio_Screen) {
    const float P = Preset.FAspectratio_Preset, Hd = Preset.FAspectratio_Head,
                Z = Preset.FViewportZoomCorrectionFactor, Wd = AspectRatio_World, S = AspectRatio_Screen;
    // Both ratios are divisors below, so a value that is not positive gives the neutral scale 1.
    if (P <= 0 || Wd <= 0)
        return 1.0f;
    // True when the screen and the head ratio lie on the same side of the preset ratio, for
    // example 1.6 and 1.6 against 3.2.
    const bool crossing = (P > S && Hd < P) || (S > P && Hd > P);
    float f;
    if (ExpandView) {
        // With two or more lines the head ratio plays no part and the zoom correction applies in
        // each case. ExpandView shrinks for a world wider than the preset; the other mode enlarges
        // for a narrower one.
        if (Preset.FNumLines >= 2)
            return P < Wd ? Z * (P / Wd) : Z;
        f = Hd / P;
        if (P < Wd)
            f *= P / Wd;
        // The zoom condition is opposite in the two modes: here it counts when the ratios do not
        // cross, in the last return when they do.
        return (Z != 1.0f && !crossing) ? f * Z : f;
    }
    if (Preset.FNumLines >= 2)
        return P > Wd ? Z * (P / Wd) : Z;
    f = Hd / P;
    if (P > Wd)
        f *= P / Wd;
    return (Z != 1.0f && crossing) ? f * Z : f;
}

// Works on its arguments alone and takes no lock; the caller provides for that. Out may hold an
// earlier layout, so the lists and flags that depend on the head count are set anew.
void ZRL_CalcHeadLayout(const TZRL_HeadLayoutInput& In, const TZRL_RenderedPresetValues& Preset,
                        TZRL_HeadLayout& Out) {
    const int32_t r = In.RenderAPI_IsD3D9 ? 1 : 0;
    // Negative sizes are raised to 0 before they reach the unsigned viewport fields.
    const int64_t vsW = std::max(In.VirtualScreenWidth, 0), vsH = std::max(In.VirtualScreenHeight, 0);
    const int64_t bbW = In.UsedBackbufferRect.Width(), bbH = In.UsedBackbufferRect.Height();
    Out.LogLines.clear();
    Out.WarpsToRecalc.clear();
    Out.FRenderBorders = false;
    Out.FAspectRatio_BackBuffer = In.AspectRatio_BackBuffer;
    // 4.
    Out.FAspectRatio_Screen =
        (In.AutoCalcAspectRatio || !In.ProjectOpen) ? In.AspectRatio_BackBuffer : In.AspectRatio_Screen;
    // 5. One head.
    Out.Used_Viewports = Out.Used_HeadsX = Out.Used_HeadsY = 1;
    Out.ViewportOffsetPixels = 0;
    // The single head covering the whole screen is also the starting value for several heads: the
    // row and column layouts replace one axis and keep the other from it.
    Out.FViewPortDev.assign(1, MakeViewport(0, 0, vsW, vsH));
    Out.FViewPort = Out.FViewPortDev;
    Out.FViewPortHeadToBackbuffer.assign(1, MakeViewport(0, 0, bbW, bbH));
    // 6.
    ZRL_OutlineVertexes(static_cast<float>(In.UsedBackbufferRect.Left), static_cast<float>(In.UsedBackbufferRect.Top),
                        static_cast<float>(bbW), static_cast<float>(bbH), r, Out.FBackbufferRectVertexes);
    // 7. Multi-head.
    const bool multihead = In.Multihead && !Preset.Heads.empty();
    // A multi-head request with an empty head list is laid out as one head. The number of
    // viewports follows the list, whereas the shape of the grid follows FNumHeads.
    if (multihead) {
        const int32_t count = static_cast<int32_t>(Preset.Heads.size());
        Out.Used_Viewports = count;
        Out.FViewPortDev.assign(static_cast<size_t>(count), Out.FViewPortDev[0]);
        Out.FViewPort.assign(static_cast<size_t>(count), Out.FViewPort[0]);
        Out.FViewPortHeadToBackbuffer.assign(static_cast<size_t>(count), Out.FViewPortHeadToBackbuffer[0]);
        const int32_t N = std::max(Preset.FNumHeads, 1), lines = Preset.FNumLines;
        const int32_t SC = std::max(In.Used_SwapChains, 1);
        int32_t hx, hy;
        if (lines < 2) {
            hx = N;
            hy = 1;
        } else if ((In.Windowed && !In.OutputWindowMaximized) || (lines < N && (In.Used_SwapChains < 2 || N < In.Used_SwapChains))) {
            // Heads per line, rounded up: 5 heads in 2 lines give 2 with a remainder, so 3
            // columns. Fewer heads than lines still give one column.
            hx = N / lines;
            if (hx < 1 || N % lines > 0)
                ++hx;
            hy = lines;
        } else if (In.AspectRatio_BackBuffer > Preset.FAspectratio_Head || In.Used_SwapChains >= 2) {
            // Outside the line-based case the heads form a single row when the back buffer is
            // wider than a head or several swap chains are in use, and a single column otherwise.
            hx = N;
            hy = 1;
        } else {
            hx = 1;
            hy = N;
        }
        // Drops lines that would stay empty: 2 heads asked for in 3 lines of one column end up
        // with 2 lines.
        while (hy > 1 && hx * hy - N >= hx)
            --hy;
        Out.Used_HeadsX = hx;
        Out.Used_HeadsY = hy;
        const int64_t UV = Out.Used_Viewports;
        // The cells form a grid only in a window or on a back buffer of moderate shape. Four heads
        // as 2x2 on a full-screen back buffer of ratio 3.2 are placed in one row of four instead,
        // while Used_HeadsX and Used_HeadsY keep 2 and 2.
        if (hy > 1 && N > 2 && hx < UV &&
            (In.Windowed || (In.AspectRatio_BackBuffer > 0.5f && In.AspectRatio_BackBuffer < 2.0f))) {
            // Cells are filled line by line. For 5 heads in 3 columns and 2 lines on 1920x1080
            // each cell is 640x540, and head 4 starts at (640, 540). The remainder by Width makes
            // positions begin again at 0 when several swap chains each have their own buffer.
            const auto grid = [&](std::vector<TZRL_Renderer_Viewport>& List, int64_t Width, int64_t Height) {
                int64_t p = 0;
                for (int64_t i = 0; i < UV; ++i) {
                    const int64_t w = Width * SC / hx, h = Height / hy;
                    List[static_cast<size_t>(i)] = MakeViewport(p % std::max<int64_t>(Width, 1), (i / hx) * h, w, h);
                    p = ((i + 1) % hx == 0) ? 0 : p + w;
                }
            };
            grid(Out.FViewPortDev, vsW, vsH);
            // The pictures start as copies of the cells and are fitted in step 11. The back-buffer
            // list is computed separately because the virtual screen can differ in size from the
            // back buffer.
            Out.FViewPort = Out.FViewPortDev;
            grid(Out.FViewPortHeadToBackbuffer, bbW, bbH);
        } else if (hx < hy) {
            // Stacks the heads and returns to the top when the next one would not fit: with 3
            // heads on 1080 pixels y is 0, 360 and 720. Multiplying before dividing keeps the
            // rounding loss small.
            const auto column = [&](std::vector<TZRL_Renderer_Viewport>& List, int64_t Height) {
                int64_t p = 0;
                for (int64_t i = 0; i < UV; ++i) {
                    auto& v = List[static_cast<size_t>(i)];
                    const int64_t y = p % std::max<int64_t>(Height, 1), h = Height * SC / UV;
                    v = MakeViewport(VX(v), y, VW(v), h);
                    p = y + h;
                    if (Height < p + h)
                        p = 0;
                }
            };
            column(Out.FViewPortDev, vsH);
            Out.FViewPort = Out.FViewPortDev;
            column(Out.FViewPortHeadToBackbuffer, bbH);
        } else {
            // Places the heads side by side, with the position starting over for each swap chain:
            // 4 heads on 2 chains of 1920 pixels are 960 wide and stand at 0, 960, 0 and 960.
            const auto row = [&](std::vector<TZRL_Renderer_Viewport>& List, int64_t Width, int64_t Width3D) {
                int64_t p = 0;
                for (int64_t i = 0; i < UV; ++i) {
                    auto& v = List[static_cast<size_t>(i)];
                    int64_t x = p % std::max<int64_t>(Width, 1), w = Width * SC / UV;
                    // In this mode each head starts at 0 with the full width passed in, so the
                    // heads share the same area.
                    if (In.NvAPI_3DVision_ON) {
                        x = 0;
                        w = Width3D;
                    }
                    v = MakeViewport(x, VY(v), w, VH(v));
                    p = x + w;
                    if (Width < p + w)
                        p = 0;
                }
            };
            row(Out.FViewPortDev, vsW, In.VirtualHeadWidth);
            Out.FViewPort = Out.FViewPortDev;
            row(Out.FViewPortHeadToBackbuffer, bbW, bbW);
        }
    }
    const size_t heads = Out.FViewPort.size();
    // The per-head lists get their new length and are cleared together. Soft-edge entries are
    // filled only for presets that draw the masks and stay empty otherwise.
    Out.FViewPortRectVertexes.assign(heads, TZRL_ViewportVertexLineStripRect{});
    Out.FViewPortDarknessVertexes.assign(heads, TZRL_ViewportVertexTriangleStripRect{});
    Out.FViewPortSoftedgeVertexes.assign(heads, TZRL_ViewportSoftedgeRects{});
    Out.FViewPortSoftedgeMaskAdjusterLinesVertexes.assign(heads, TZRL_ViewportSoftedgeMaskAdjusterLinesVertexes{});
    Out.SoftedgeCorrectionOffset_Brighter.assign(heads, {});
    Out.SoftedgeCorrectionOffset_Darker.assign(heads, {});
    Out.FViewPortAspectRatio.assign(heads, 0.0f);
    Out.FViewPortAspectInfoStr.assign(heads, QString());
    // 8.
    Out.FBackBufferViewportRect = gl::TRect{0, 0, static_cast<int32_t>(bbW), static_cast<int32_t>(bbH)};
    Out.FViewPortBackBufferTexture = Out.FViewPortDev[0];
    // Head 0 starts at (0, 0) in each of the layouts above, so its width and height serve as the
    // right and bottom edges of the rectangle.
    Out.FBackBufferTextureTargetRect =
        gl::TRect{static_cast<int32_t>(VX(Out.FViewPortDev[0])), static_cast<int32_t>(VY(Out.FViewPortDev[0])),
                  static_cast<int32_t>(VW(Out.FViewPortDev[0])), static_cast<int32_t>(VH(Out.FViewPortDev[0]))};
    Out.FBackBufferTextureViewportRect = Out.FBackBufferViewportRect;
    // 9.
    if (multihead) {
        Out.FAspectRatio_RenderWindow = In.AspectRatio_BackBuffer;
        Out.FAspectRatio_Screen_Corrected = Preset.FAspectratio_CorrectionFactor * Preset.FAspectratio_Head;
    } else {
        // A window without client area counts as one pixel, which keeps the division valid.
        Out.FAspectRatio_RenderWindow = static_cast<float>(std::max(In.RenderWindowClientWidth, 1)) /
                                        static_cast<float>(std::max(In.RenderWindowClientHeight, 1));
        Out.FAspectRatio_Screen_Corrected = Out.FAspectRatio_Screen;
    }
    const float a = Out.FAspectRatio_Screen_Corrected;
    // 10. A zero aspect ratio or a zero-sized head stays unfitted.
    Out.FUsedViewPortWidth = static_cast<int32_t>(VW(Out.FViewPort[0]));
    Out.FUsedViewPortHeight = static_cast<int32_t>(VH(Out.FViewPort[0]));
    {
        // The same fit as in step 11 for head 0, but recorded in the used sizes only. It therefore
        // runs with StretchOutput as well, where the viewports stay unfitted.
        const int64_t W = VW(Out.FViewPortDev[0]), H = VH(Out.FViewPortDev[0]);
        if (a > 0 && std::isfinite(a) && W > 0 && H > 0) {
            if (a >= static_cast<float>(W) / static_cast<float>(H)) {
                const int32_t h = RoundEven(static_cast<float>(W) / a);
                // A difference of a single pixel is put down to rounding and ignored. A cell of
                // 1920x1200 with ratio 1.7778 gives a height of 1080, which is 120 less and is
                // taken.
                if (H - h > 1)
                    Out.FUsedViewPortHeight = h;
            } else {
                const int32_t w = RoundEven(static_cast<float>(H) * a);
                if (W - w > 1)
                    Out.FUsedViewPortWidth = w;
            }
        }
    }
    // 11. Aspect fit and alignment.
    if (!In.StretchOutput)
        for (size_t i = 0; i < heads; ++i) {
            // The cell is copied and the picture is referenced: D stays the fixed frame while P is
            // changed step by step.
            const TZRL_Renderer_Viewport D = Out.FViewPortDev[i];
            TZRL_Renderer_Viewport& P = Out.FViewPort[i];
            if (!(a > 0 && std::isfinite(a) && VW(D) > 0 && VH(D) > 0))
                continue;
            // The wanted ratio is wider than the cell, so the height shrinks and bars appear above
            // and below: 1080 in a cell of 1200 is moved down by 60.
            if (a >= static_cast<float>(VW(D)) / static_cast<float>(VH(D))) {
                const int32_t h = RoundEven(static_cast<float>(VW(D)) / a);
                if (VH(D) - h > 1) {
                    Renderer_Viewport_SetY(P, static_cast<uint32_t>(VY(P) + (VH(D) - h) / 2));
                    Renderer_Viewport_SetHeight(P, static_cast<uint32_t>(h));
                    Out.FRenderBorders = true;
                }
            } else {
                // The cell is wider than wanted, so the width shrinks: ratio 4:3 in 1920x1080
                // gives 1440 pixels, moved right by 240.
                const int32_t w = RoundEven(static_cast<float>(VH(D)) * a);
                if (VW(D) - w > 1) {
                    Renderer_Viewport_SetX(P, static_cast<uint32_t>(VX(P) + (VW(D) - w) / 2));
                    Renderer_Viewport_SetWidth(P, static_cast<uint32_t>(w));
                    Out.FRenderBorders = true;
                }
            }
            if (multihead) {
                const uint8_t adj = Preset.Heads[i].ViewportAdjustment;
                const THeadAlign al = HeadAligns[adj < 9 ? adj : 0];
                // The start values are the centred position, so an axis set to keep needs no case
                // of its own. Right and bottom alignment need the fitted size, hence the order
                // after the fit.
                int64_t x = VX(P), y = VY(P);
                if (al.X == haxLeft)
                    x = VX(D);
                else if (al.X == haxRight)
                    x = VX(D) + VW(D) - VW(P);
                if (al.Y == hayTop)
                    y = VY(D);
                else if (al.Y == hayBottom)
                    y = VY(D) + VH(D) - VH(P);
                SetXY(P, x, y);
            }
        }
    // 12. One-pixel frame inside a back-buffer render-target texture.
    if (In.Backbuffer_RenderTargetTexture_Enabled && In.RenderAPI_IsD3D9) {
        Out.ViewportOffsetPixels = 1;
        // Both values were taken from head 0's cell in step 8 and match here. The target moves by
        // one pixel and the texture viewport grows by two, so 1920 becomes 1922 with a border
        // pixel on each side.
        if (Out.FBackBufferTextureTargetRect.Left == static_cast<int32_t>(VX(Out.FViewPortBackBufferTexture))) {
            auto& t = Out.FBackBufferTextureTargetRect;
            t = gl::TRect{t.Left + 1, t.Top + 1, t.Right + 1, t.Bottom + 1};
            Renderer_Viewport_SetWidth(Out.FViewPortBackBufferTexture,
                                       static_cast<uint32_t>(VW(Out.FViewPortBackBufferTexture) + 2));
            Renderer_Viewport_SetHeight(Out.FViewPortBackBufferTexture,
                                        static_cast<uint32_t>(VH(Out.FViewPortBackBufferTexture) + 2));
            // Cells and pictures move together, which leaves the picture's inset in its cell
            // unchanged.
            for (size_t i = 0; i < heads; ++i) {
                SetXY(Out.FViewPort[i], VX(Out.FViewPort[i]) + 1, VY(Out.FViewPort[i]) + 1);
                SetXY(Out.FViewPortDev[i], VX(Out.FViewPortDev[i]) + 1, VY(Out.FViewPortDev[i]) + 1);
            }
        }
    }
    // 13. Per head.
    const auto warped = [&](int32_t i) { return In.WarpEnabledForHead && In.WarpEnabledForHead(i); };
    // Ascending order matters: a warped head reads the outline and darkness vertices of head 0,
    // which have to be finished by then.
    for (size_t ui = 0; ui < heads; ++ui) {
        const int32_t i = static_cast<int32_t>(ui);
        TZRL_Renderer_Viewport& P = Out.FViewPort[ui];
        TZRL_Renderer_Viewport& D = Out.FViewPortDev[ui];
        auto& outline = Out.FViewPortRectVertexes[ui];
        ZRL_OutlineVertexes(static_cast<float>(VX(P)), static_cast<float>(VY(P)), static_cast<float>(VW(P)),
                            static_cast<float>(VH(P)), r, outline);
        Out.FViewPortAspectRatio[ui] = VH(P) > 0 ? static_cast<float>(VW(P)) / static_cast<float>(VH(P)) : 0.0f;
        if (multihead)
            Out.FViewPortAspectInfoStr[ui] =
                QStringLiteral("  Head: ") + ZRL_AspectText(Out.FViewPortAspectRatio[ui]) + QStringLiteral(":1");
        const bool isWarped = warped(i);
        // A warped head takes head 0's rectangle as its source. Without a warp hook no head counts
        // as warped and each uses its own.
        const int32_t s = isWarped ? 0 : i;
        auto& dark = Out.FViewPortDarknessVertexes[ui];
        const auto& src = Out.FViewPortRectVertexes[static_cast<size_t>(s)].V;
        // The outline runs round the rectangle, whereas a triangle strip goes bottom left, top
        // left, bottom right, top right, so the last two corners change places.
        dark.V[0] = src[0];
        dark.V[1] = src[1];
        dark.V[2] = src[3];
        dark.V[3] = src[2];
        // The quad grows to the right and downwards first. The left and top edges wait until the
        // soft-edge geometry has read the head's true corner from them.
        dark.V[0].sy += 1;
        dark.V[2].sx += 1;
        dark.V[2].sy += 1;
        dark.V[3].sx += 1;
        // This has to run before the heads are moved onto head 0 below, because it compares
        // positions of pictures and cells in the common layout.
        if (multihead && Preset.FDrawSoftedgeMasks && ui < Preset.Heads.size())
            SoftedgeGeometry(In, Preset, Out, i, s, isWarped);
        if (Out.ViewportOffsetPixels == 1 && isWarped)
            Out.WarpsToRecalc.push_back(i);
        // With a render-target texture each further head is moved back by its distance from head
        // 0, so all are drawn at the same place. Cells at 961 and 1 give a shift of 960, and the
        // second cell lands at 1 too.
        if (In.Backbuffer_RenderTargetTexture_Enabled && heads > 1 && i > 0) {
            const int64_t dx = VX(D) - VX(Out.FViewPortDev[0]), dy = VY(D) - VY(Out.FViewPortDev[0]);
            SetXY(P, VX(P) - dx, VY(P) - dy);
            SetXY(D, VX(D) - dx, VY(D) - dy);
            for (auto& v : outline.V) {
                v.sx -= static_cast<float>(dx);
                v.sy -= static_cast<float>(dy);
            }
            // A warped head's quad was copied from head 0 and is already in the right place;
            // moving it would shift it twice.
            if (!isWarped)
                for (auto& v : dark.V) {
                    v.sx -= static_cast<float>(dx);
                    v.sy -= static_cast<float>(dy);
                }
        }
        // Completes the growth on the left and top. Without the outline inset a 1920x1080 head at
        // the origin is covered from (-1, -1) to (1921, 1081).
        dark.V[0].sx -= 1;
        dark.V[1].sx -= 1;
        dark.V[1].sy -= 1;
        dark.V[3].sy -= 1;
        // Logged after the last shift, so the lines show the values the renderer will use.
        Out.LogLines << ViewportLogLine("VPortDev.Final.Head[", i, D)
                     << ViewportLogLine("ViewPort.Final.Head[", i, P)
                     << ViewportLogLine("VPBackbu.Final.Head[", i, Out.FViewPortHeadToBackbuffer[ui]);
    }
    // 14.
    if (VH(Out.FViewPort[0]) > 0)
        Out.FAspectRatio_BackBuffer =
            static_cast<float>(VW(Out.FViewPort[0])) / static_cast<float>(VH(Out.FViewPort[0]));
    // 15.
    if (multihead && Preset.FKTRLANClientMode && !Preset.FKTRLANServerMode)
        Out.FViewPortScalingFactor = Preset.FViewPortScalingFactorMerker;
    else if (multihead)
        Out.FViewPortScalingFactor =
            CalcViewportScalingFactorForMultiheadPreset(Preset, In.ExpandView, In.AspectRatio_World, Out.FAspectRatio_Screen);
    else if (In.AspectRatio_World > 0 && (In.ExpandView ? Out.FAspectRatio_Screen < In.AspectRatio_World
                                                        : Out.FAspectRatio_Screen > In.AspectRatio_World))
        Out.FViewPortScalingFactor = Out.FAspectRatio_Screen / In.AspectRatio_World;
    else
        Out.FViewPortScalingFactor = 1.0f;
    // 16.
    const float shown = (In.ActuallyUsingMultiheadMode && multihead) ? Preset.FAspectratio_Preset : Out.FAspectRatio_Screen;
    // Ratios closer than 0.001 are shown as one value, such as "1.7778:1"; otherwise the text
    // gives both, such as "Screen: 1.7778:1  Dev: 1.6000:1".
    if (std::fabs(shown - Out.FAspectRatio_RenderWindow) < 0.001f)
        Out.FAspectRatio_InfoStr = ZRL_AspectText(shown) + QStringLiteral(":1");
    else
        Out.FAspectRatio_InfoStr = QStringLiteral("Screen: ") + ZRL_AspectText(shown) + QStringLiteral(":1") +
                                   QStringLiteral("  Dev: ") + ZRL_AspectText(Out.FAspectRatio_RenderWindow) +
                                   QStringLiteral(":1");
}

} // namespace marlith

// ---- The renderer's run of the layout --------------------------------------------

#include "render/devices/KTR_OpenVR.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_DepthTexture.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/frame/ZRL_D3D_ObjectLoaderThread.h"

#include <exception>

namespace marlith {

// Collects the settings, has the layout calculated and publishes it in the renderer's fields. It
// returns true when the new layout is in force and false when the lock was not free.
bool TZRL_D3D_Renderer::AdjustGlobalViewPort(bool Flag) {
    // 1. Bounded: a layout that cannot lock keeps its request for the next frame.
    if (!EnterCriticalSection_Rendering(AdjustGlobalViewPortLockTimeOutMS)) {
        FNeedsAdjustGlobalViewPort = true;
        RendererLog(QStringLiteral("AdjustGlobalViewPort: rendering lock not free, kept for the next frame"));
        return false;
    }
    // Steps 18 to 20 run on every path, exceptions included.
    struct TFinish {
        // The object is created after the lock has been obtained, so a call that fails to lock
        // skips this follow-up work.
        TZRL_D3D_Renderer& R;
        bool Flag;
        TZRL_RenderingLockGuard Lock;
        ~TFinish() {
            // The guard's hold on the lock is given up before the textures are prepared. An
            // exception that leaves this destructor would end the program, so the calls below must
            // not let one out.
            Lock.Release();
            if (R.InitBackbufferRenderTargetTexturesHook)
                R.InitBackbufferRenderTargetTexturesHook(Flag);
            else
                R.InitBackbufferRenderTargetTextures(Flag);
            if (R.PrepareFreezeScreenTexturesHook)
                R.PrepareFreezeScreenTexturesHook(true);
            else
                R.PrepareFreezeScreenTextures(true);
            // The loader thread is enabled first and then told to run, after the new layout has
            // been published.
            if (R.FObjectLoaderThread) {
                R.FObjectLoaderThread->FEnabled_Event.SetEvent();
                R.FObjectLoaderThread->FForceARun_Event.SetEvent();
            }
        }
    } finish{*this, Flag, TZRL_RenderingLockGuard(*this)};

    // The request is taken before the switches are read: a switch set while
    // this layout runs asks again, and the next frame lays out with it.
    FNeedsAdjustGlobalViewPort = false;
    // The layout works on this local copy, so changes to the preset during the calculation do not
    // mix into it.
    TZRL_RenderedPresetValues preset;
    const bool multiheadMode = ActuallyUsingMultiheadMode();
    // Multi-head mode alone is not enough: without a successful snapshot there are no heads to
    // divide, and the layout falls back to a single one.
    const bool havePreset = multiheadMode && RenderedPresetView && RenderedPresetView->Snapshot(preset);
    // 2. VR start.
    TKTR_OpenVR_Manager* vr = OpenVR_Manager();
    if (vr && multiheadMode && havePreset && preset.FVR_Enabled && preset.FVR_Type == vrtOpenVR && !EnumerationMode &&
        !vr->Active() && !vr->OpenVRQuited()) {
        // A failed start is only logged and the layout goes on with the back buffer's size. After
        // an exception the manager is released as well, so nothing half started remains active.
        try {
            if (vr->Init_VR())
                RendererLog(QStringLiteral("AdjustGlobalViewPort: KTR OpenVR Manager loaded."));
            else
                RendererLog(QStringLiteral("AdjustGlobalViewPort: KTR OpenVR Manager: Initialing OpenVR FAILED (") +
                            QString::number(vr->KTR_OpenVR_InitError()) + QStringLiteral(")"));
        } catch (const std::exception& E) {
            RendererLog(QStringLiteral("AdjustGlobalViewPort: Exception initializing FKTR_OpenVR_Manager: ") +
                        QString::fromUtf8(E.what()));
            vr->Release_VR(false);
        }
    }
    // 3.
    CheckBackbufferSize();
    if (FDepthTexture)
        FDepthTexture->Unload();
    TZRL_HeadLayoutInput in;
    in.RenderAPI_IsD3D9 = FRenderAPI_IsD3D9;
    in.Multihead = multiheadMode && havePreset;
    in.ActuallyUsingMultiheadMode = multiheadMode;
    in.Windowed = !FRenderFullscreen;
    in.OutputWindowMaximized = OutputWindowMaximizedHook && OutputWindowMaximizedHook();
    in.UsedBackbufferRect = FUsedBackbufferRect;
    // At least one pixel in each direction keeps later ratios and divisions valid while the back
    // buffer is empty.
    in.VirtualHeadWidth = std::max(FUsedBackbufferRect.Width(), 1);
    in.VirtualHeadHeight = std::max(FUsedBackbufferRect.Height(), 1);
    in.VirtualScreenWidth = in.VirtualHeadWidth;
    in.VirtualScreenHeight = in.VirtualHeadHeight;
    // An active headset sets the size of a head, and the screen becomes two heads wide: a wanted
    // width of 1512 gives a screen width of 3024.
    if (vr && vr->Active() && vr->KTR_OpenVR_WantedWidth > 0 && vr->KTR_OpenVR_WantedHeight > 0) {
        in.VirtualHeadWidth = static_cast<int32_t>(vr->KTR_OpenVR_WantedWidth);
        in.VirtualHeadHeight = static_cast<int32_t>(vr->KTR_OpenVR_WantedHeight);
        in.VirtualScreenWidth = 2 * in.VirtualHeadWidth;
    }
    in.AspectRatio_BackBuffer = FAspectRatio_BackBuffer;
    in.Used_SwapChains = std::max(Used_SwapChains(), 1);
    in.AspectRatio_Screen = FAspectRatio_Screen;
    in.AutoCalcAspectRatio = FAutoCalcAspectRatio;
    in.ProjectOpen = ProjectOpenHook && ProjectOpenHook();
    in.StretchOutput = FStretchOutput;
    in.ExpandView = FExpandView;
    in.AspectRatio_World = FAspectRatio_World;
    in.Backbuffer_RenderTargetTexture_Enabled = FBackbuffer_RenderTargetTexture_Enabled;
    in.NvAPI_3DVision_ON = NvAPI_3DVision_ON;
    in.RenderWindowClientWidth = FRenderWindowClientWidth;
    in.RenderWindowClientHeight = FRenderWindowClientHeight;
    in.WarpEnabledForHead = WarpEnabledForHeadHook.Function();
    // The hooks and fields were read into the input beforehand, so the calculation needs no access
    // to the renderer.
    ZRL_CalcHeadLayout(in, preset, FHeadLayout);
    FRenderedPreset = preset;
    FRenderedPresetValid = havePreset;
    for (const QString& line : FHeadLayout.LogLines)
        RendererLog(line);
    // The heads listed here are warped and affected by the one-pixel offset; their warps are
    // recalculated after the layout is complete.
    if (WarpForceRecalcHook)
        for (int32_t head : FHeadLayout.WarpsToRecalc)
            WarpForceRecalcHook(head);
    // The screen's ratio is the operator's setting as well as what the
    // layout puts in force (the back buffer's while the ratio is found by
    // itself). A setting stored while this layout ran stays: it asked for
    // the next layout, which lays out with it.
    float laidOut = in.AspectRatio_Screen;
    // The value is stored only if the field still holds what the layout was given. If 1.6 was read
    // and 1.33 was set meanwhile, the exchange fails and 1.33 stays.
    FAspectRatio_Screen.compare_exchange_strong(laidOut, FHeadLayout.FAspectRatio_Screen);
    FAspectRatio_Screen_Corrected = FHeadLayout.FAspectRatio_Screen_Corrected;
    FAspectRatio_BackBuffer = FHeadLayout.FAspectRatio_BackBuffer;
    FViewPortScalingFactor = FHeadLayout.FViewPortScalingFactor;
    Used_HeadsY = FHeadLayout.Used_HeadsY;
    FVirtualHead_Width = in.VirtualHeadWidth;
    FVirtualHead_Height = in.VirtualHeadHeight;
    // The counter is raised after the fields above are written. With release order, a thread that
    // reads the new count with acquire order also sees those values.
    FHeadLayoutCount.fetch_add(1, std::memory_order_release);
    if (UpdateLogoVertexesHook)
        UpdateLogoVertexesHook();
    else
        UpdateLogoVertexes();
    // The destructor of finish runs before the caller gets this result, so the follow-up work is
    // done by then.
    return true;
}

// Tells whether output reaches the given monitor: through the window's own monitor, the used
// adapter's monitor or, in full-screen multi-head mode, another output of the same adapter group.
// Without adapter or window the answer is false.
bool TZRL_D3D_Renderer::MonitorIsRendered(int32_t MonitorHandle) const {
    if (!FUsed_Adapter || !RenderWindow())
        return false;
    if (MonitorOfRenderWindow() == MonitorHandle || FUsed_Adapter->Monitor == MonitorHandle)
        return true;
    // With 2 swap chains the group members 0 and 1 count and member 2 does not; adapters with
    // another master ordinal are passed over.
    if (FRenderFullscreen && FUseMultiheadMode && FUsingFullscreenMultiheadMode && Used_SwapChains() > 1) {
        const uint32_t master = FUsed_Adapter->DevCaps.MasterAdapterOrdinal;
        for (const auto& a : FSupportedAdapters)
            if (a.DevCaps.MasterAdapterOrdinal == master &&
                a.DevCaps.AdapterOrdinalInGroup < static_cast<uint32_t>(Used_SwapChains()) && a.Monitor == MonitorHandle)
                return true;
    }
    return false;
}

} // namespace marlith
