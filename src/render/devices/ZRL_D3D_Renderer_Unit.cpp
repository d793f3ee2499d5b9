/*
 * Holds the default records that image values and warp corners start from, and moves window
 * rectangles off the monitors used for fullscreen rendering. The defaults are built at program
 * load; Initialize_ZRL_D3D_Renderer builds the image values again and installs the window hook,
 * which Finalize_ZRL_D3D_Renderer takes out. A rectangle passes from the hook to
 * Renderer_KeepRectOffRenderedMonitors, which checks the renderer's state, and on to
 * Renderer_KeepRectOffMonitors, which works only on the data handed to it. The window rule and the
 * size stepping both ask the current renderer instance and have a fallback when there is none.
 */
#include "render/devices/ZRL_D3D_Renderer_Unit.h"

#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Tables.h"

#include <cfenv>

namespace marlith {

namespace {

const QString RendererUnitName = QStringLiteral("KTR_D3D_Renderer");
// Set only when the start-up gate let this unit in; RendererUnitEntered is set even when the gate
// refused. The finalisation needs both: one decides whether the hook is removed, the other whether
// the gate is left.
bool RendererUnitStarted = false;
bool RendererUnitEntered = false;

// Source and destination get the same position, so a corner starts undistorted.
TZRL_WarpBezierTexPoint RendererUnitTexPoint(TD3DVector Position, TD3DVector Prev, TD3DVector Next) {
    TZRL_WarpBezierTexPoint p;
    p.SourcePosition = Position;
    p.DestPosition = Position;
    p.ControlVectorPrev = Prev;
    p.ControlVectorNext = Next;
    p.ControlVectorPrevLengthLinear = true;
    p.ControlVectorNextLengthLinear = true;
    p.ControlVectorPrevLengthFixed = false;
    p.ControlVectorNextLengthFixed = false;
    return p;
}

bool RendererUnitIsBlockCompressed(D3DFORMAT Format) {
    return Format == D3DFMT_DXT1 || Format == D3DFMT_DXT2 || Format == D3DFMT_DXT3 || Format == D3DFMT_DXT4 ||
           Format == D3DFMT_DXT5;
}

// C++ division truncates towards zero, so a quotient with a remainder and operands of different
// sign is lowered by one: -1 / 510 gives 0 and becomes -1.
int64_t RendererUnitFloorDiv(int64_t A, int64_t B) {
    int64_t q = A / B;
    if ((A % B != 0) && ((A < 0) != (B < 0)))
        --q;
    return q;
}

// Fits the result parameter of Renderer_KeepRectOffRenderedMonitors to the hook's form, which
// returns the rectangle.
QRect RendererUnitAdjustWindowRect(const QRect& Rect) {
    QRect result;
    Renderer_KeepRectOffRenderedMonitors(Rect, result);
    return result;
}

} // namespace

// Builds a fresh record on each call, so the load-time initialiser and the unit's start-up get
// equal values whatever was changed in DefaultImageValues in between.
TZRL_D3D_ImageValues MakeDefaultImageValues() {
    TZRL_D3D_ImageValues v;
    v.ThreeDeeModelLoadOwnTextures = true;
    v.ThreeDeeModelAutoScale = true;
    v.ThreeDeeModelTexCalcOp = {tcoNone, tcoNone, tcoNone};
    v.ThreeDeeModelAutoCorrectTexCoords = {true, false, false};
    TMesh_PostProcessing_Options& m = v.Mesh_PostProcessingData;
    m.Enable_Tangents_Binormals = false;
    m.Mesh_PostProcessing_Compute = 0;
    m.Mesh_PostProcessing_PartialEdgeThreshold = -1.01f;
    m.Mesh_PostProcessing_SingularPointThreshold = -0.01f;
    m.Mesh_PostProcessing_NormalEdgeThreshold = -1.01f;
    m.Mesh_PostProcessing_LengthFactor = 1.0f;
    m.Mesh_PostProcessing_AdjacencyEpsilon = 0.0f;
    m.Mesh_PostProcessing_Optimize = 0;
    v.SurfaceFontType = sft3DMesh;
    v.SurfaceFontScalingType = 10;
    v.SurfaceFontTextAlignment_X = sfaxCentered;
    v.SurfaceFontTextAlignment_Y = sfayCentered;
    v.SurfaceFontDeviation = 0.001f;
    v.SurfaceFont3DDepth = 0.1f;
    v.SurfaceFontCharactersOnly = true;
    v.SurfaceFontName = QStringLiteral("Arial");
    v.SurfaceFontHeight = 12;
    v.SurfaceFontPitch = fpDefault;
    v.SurfaceFontStyle = 0;
    v.SurfaceFont_XMLParserEnabled = false;
    v.SurfaceFont_MaxLineWidth = 0.0f;
    v.SurfaceFont_LineSpacing = 1.0f;
    v.SurfaceFont_CharacterSpacing = 1.0f;
    v.SurfaceFont_BlankSpacing = 1.0f;
    v.Appearance = misXYZImageXYZ;
    v.NumSubQuadersPerTextureX = 1;
    v.NumSubQuadersPerTextureY = 1;
    v.MultiheadVisibility = mvBothEyes;
    // The three texture levels start alike: no image, one mipmap level, a 512 pixel square and no
    // video or render target.
    for (size_t level = 0; level < 3; ++level) {
        v.Image[level] = nullptr;
        v.ImageMipmapCount[level] = 1;
        v.ImageTextureSize_Square[level] = 1 << 9; // texture-field size entry 9
        v.TextureFormat[level] = D3DFMT_A8R8G8B8;
        v.VideoPlayback[level] = false;
        v.RenderTarget[level] = false;
        v.RenderTarget_MotionBlurTextureFormat[level] = D3DFMT_UNKNOWN;
        v.RenderTarget_DepthBufferFormat[level] = D3DFMT_UNKNOWN;
        v.Stereo3DSwappedEyes[level] = false;
    }
    v.ShaderRendertargetData = TZRL_RendertargettextureData{rttstOfImage, 0, 0, D3DFMT_A8R8G8B8};
    v.ShaderMasks.clear();
    v.ShaderLightShadowMap_Data = TZRL_RendertargettextureData{rttstOfBackbuffer, 0, 0, D3DFMT_R32F};
    v.ImageRenderTarget_DefaultSize = false;
    v.ImageRenderTarget_BackbufferSize = false;
    v.MaskRenderTargetHasImageTexSize = {false, false};
    return v;
}

// Filled from program load on, so that code running before the unit
// initialisation reads the same defaults; the initialisation sets them again.
TZRL_D3D_ImageValues DefaultImageValues = MakeDefaultImageValues();
// The corners span the unit square with y growing downwards. At top left and bottom right the
// previous control vector lies along y and the next along x; at the other two corners it is the
// reverse.
TZRL_WarpBezierTexPoint DefaultTexTopLeft =
    RendererUnitTexPoint(TD3DVector{0, 0, 0}, TD3DVector{0, 1, 0}, TD3DVector{1, 0, 0});
TZRL_WarpBezierTexPoint DefaultTexTopRight =
    RendererUnitTexPoint(TD3DVector{1, 0, 0}, TD3DVector{1, 0, 0}, TD3DVector{0, 1, 0});
TZRL_WarpBezierTexPoint DefaultTexBottomLeft =
    RendererUnitTexPoint(TD3DVector{0, 1, 0}, TD3DVector{1, 0, 0}, TD3DVector{0, 1, 0});
TZRL_WarpBezierTexPoint DefaultTexBottomRight =
    RendererUnitTexPoint(TD3DVector{1, 1, 0}, TD3DVector{0, 1, 0}, TD3DVector{1, 0, 0});

int32_t Renderer_NoIndex() {
    return -1;
}

// Stepping works on multiples of the step, not on Value plus or minus a step. With a field of 512
// and a border of 2 the step is 510: 1000 goes up to 1020 or down to 510, and 1020 goes down to
// 510.
void Renderer_AdjustTransferBlockSize(int32_t SizeIndex, TAlphaCalcMethod AlphaCalcMethod,
                                      bool UseTextureCompression, bool RoundUp, int32_t Maximum, int32_t& Value) {
    constexpr int64_t Highest = 65535;
    // 64-bit arithmetic keeps g + step from overflowing for a Value near the int32_t limit.
    int64_t value = Value;
    // Brings a value above Maximum back first, so that stepping down from 65535 with a Maximum of
    // 4096 starts at 4096 and gives 4080.
    if (!RoundUp && value > Maximum)
        value = Maximum;
    int64_t border = 2;
    // Without a renderer the format is unknown and the border stays 2.
    if (const TZRL_RendererRef renderer = RendererInstance())
        if (RendererUnitIsBlockCompressed(renderer->AlphaCalcMethodToD3DFormat(AlphaCalcMethod, UseTextureCompression)))
            border = 8;
    // An invalid SizeIndex gives size 0 and so a negative step, and a field as small as its border
    // gives 0. The lower bound of 4 also protects the division below.
    int64_t step = int64_t(Renderer_PowerOfTwoSize(SizeIndex)) - border;
    if (step < 4)
        step = 4;
    const int64_t g = RendererUnitFloorDiv(value, step) * step;
    // A step up past Maximum goes straight to the highest value: from 4080 with a Maximum of 4096
    // the next multiple is 4590, so the result is 65535.
    if (RoundUp)
        value = g + step > Maximum ? Highest : g + step;
    else
        value = value > g ? g : g - step;
    // Stepping down from the first multiple gives 0, which is raised to 1.
    if (value < 1)
        value = 1;
    if (value > Highest)
        value = Highest;
    Value = int32_t(value);
}

// Works on the passed list and test alone, without the renderer. Example: monitor 0 is rendered
// and covers x 0 to 1919, monitor 1 is free and starts at 1920; a rectangle at x 100, 400 wide,
// moves right by 1820 to x 1920.
QRect Renderer_KeepRectOffMonitors(const QRect& Rect, const TMonitorList& Monitors,
                                   const std::function<bool(int32_t MonitorIndex)>& IsRendered) {
    QRect result = Rect;
    const int32_t count = int32_t(Monitors.size());
    int32_t taken = -1;
    for (int32_t i = 0; i < count; ++i) {
        if (IsRendered(i) && Monitors[size_t(i)].WorkArea.intersects(Rect)) {
            taken = i;
            break;
        }
    }
    if (taken < 0)
        return result;
    // Runs downwards so that monitor 0, if not rendered, is applied last and its edges have the
    // final word over earlier shifts.
    for (int32_t i = count - 1; i >= 0; --i) {
        if (i == taken || IsRendered(i))
            continue;
        const TMonitorInfo& m = Monitors[size_t(i)];
        // Monitor 0 pulls the rectangle even from a distance, and so does monitor 1 when monitor 0
        // is the rendered one. Other monitors count only if their work area meets the rectangle as
        // already moved.
        if (!(i == 0 || (i == 1 && taken == 0) || m.WorkArea.intersects(result)))
            continue;
        // Edges as exclusive coordinates, so that a rectangle ending at the
        // monitor's edge counts as inside.
        const QRect& b = m.Bounds;
        const int rRight = result.x() + result.width(), bRight = b.x() + b.width();
        const int rBottom = result.y() + result.height(), bBottom = b.y() + b.height();
        if (rRight > bRight)
            result.translate(bRight - rRight, 0);
        else if (result.x() < b.x())
            result.translate(b.x() - result.x(), 0);
        else if (rBottom > bBottom)
            result.translate(0, bBottom - rBottom);
        else if (result.y() < b.y())
            result.translate(0, b.y() - result.y());
    }
    return result;
}

void Renderer_KeepRectOffRenderedMonitors(const QRect& Rect, QRect& Result) {
    // Set before the checks, so that each early return leaves a valid result.
    Result = Rect;
    const TZRL_RendererRef renderer = RendererInstance();
    if (!renderer || !renderer->D3D_DeviceIfAny() || !renderer->FActuallyFullScreen.load())
        return;
    Result = Renderer_KeepRectOffMonitors(Rect, CurrentMonitors(), [&renderer](int32_t Index) {
        return renderer->MonitorIsRendered(Index);
    });
}

// fedisableexcept is a glibc extension; with other C libraries this does nothing. The mask belongs
// to a thread, so each thread has to make the call itself.
void Renderer_MaskFPUExceptions() {
#if defined(__GLIBC__)
    fedisableexcept(FE_ALL_EXCEPT);
#endif
}

// Examples: 1 gives 0, 5 gives 3 (2, 4, 8) and 8 gives 3 as well.
int32_t Renderer_Log2Ceil(int64_t N) {
    int32_t doublings = 0;
    int64_t v = 1;
    while (v < N) {
        v <<= 1;
        ++doublings;
    }
    return doublings;
}

int32_t Renderer_PowerOfTwoSize(int32_t Index) {
    if (Index < 0 || Index >= int32_t(TextureFieldSizeTable.size()))
        return 0;
    return TextureFieldSizeTable[size_t(Index)].Param;
}

void Renderer_InitFloat3Int(std::array<float, 4>& Vector, float X, float Y, float Z, float W) {
    Vector = {X, Y, Z, W};
}

bool Renderer_FormatTableContains(std::span<const D3DVERTEXELEMENT9> Decl, int32_t HighestIndex, uint8_t Method,
                                  uint8_t Usage, int32_t UsageIndex) {
    // The 64-bit index cannot overflow at the largest HighestIndex, and a negative HighestIndex
    // skips the loop and gives false.
    for (int64_t i = 0; i <= HighestIndex && i < int64_t(Decl.size()); ++i) {
        const D3DVERTEXELEMENT9& e = Decl[size_t(i)];
        if (e.Stream == D3DDECL_END_STREAM)
            return false;
        if (e.Method == Method && e.Usage == Usage && int32_t(e.UsageIndex) == UsageIndex)
            return true;
    }
    return false;
}

void Initialize_ZRL_D3D_Renderer() {
    if (RendererUnitEntered)
        return;
    // Set before the gate is asked, so that the finalisation leaves the gate even after a refused
    // start. Further calls return above without entering it again.
    RendererUnitEntered = true;
    if (!StartupManager_Enter(RendererUnitName))
        return;
    RendererUnitStarted = true;
    DefaultImageValues = MakeDefaultImageValues();
    SetAdjustWindowRectProc(&RendererUnitAdjustWindowRect);
}

void Finalize_ZRL_D3D_Renderer() {
    if (!RendererUnitEntered)
        return;
    RendererUnitEntered = false;
    // An instance that was refused has installed no hook and must not clear one here.
    if (RendererUnitStarted)
        SetAdjustWindowRectProc(nullptr);
    RendererUnitStarted = false;
    StartupManager_Leave(RendererUnitName);
}

} // namespace marlith
