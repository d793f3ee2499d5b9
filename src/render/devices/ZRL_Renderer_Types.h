#pragma once

// The shared render types: the value records the renderer, the render
// objects, the scene devices and the video and multi-head code exchange, the
// render enumerations and the small operations of these records. The log and
// result checks, the format names and the 3D math of the same unit are in
// ZRL_Renderer_Types_Log.h, ZRL_Renderer_Types_Formats.h and
// ZRL_Renderer_Types_Math.h.

#include "platform/gl/RenderDevice.h"
#include "platform/gl/RenderTypes.h"
#include "render/devices/ZRL_Renderer_Types_Records.h"

#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace marlith {

// ---------------------------------------------------------------------------
// Basic value types of the render vocabulary.

// Trivial, so that it can share storage in the vertex layouts; TD3DVector{}
// is the zero vector.
struct TD3DVector {
    float x;
    float y;
    float z;
    friend bool operator==(const TD3DVector&, const TD3DVector&) = default;
};
using D3DVECTOR = TD3DVector;

// A 4 x 4 matrix stored row by row; m[R][C] is element (R+1)(C+1), the
// translation lies in row 4 (row vectors).
struct TD3DMatrix {
    float m[4][4] = {};
    friend bool operator==(const TD3DMatrix&, const TD3DMatrix&) = default;
};
using D3DMATRIX = TD3DMatrix;

struct D3DCOLORVALUE {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
    friend bool operator==(const D3DCOLORVALUE&, const D3DCOLORVALUE&) = default;
};

struct D3DDISPLAYMODE {
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint32_t RefreshRate = 0;
    D3DFORMAT Format = D3DFMT_UNKNOWN;
    friend bool operator==(const D3DDISPLAYMODE&, const D3DDISPLAYMODE&) = default;
};

// Presentation intervals of the present parameters.
enum : uint32_t {
    D3DPRESENT_INTERVAL_DEFAULT = 0,
    D3DPRESENT_INTERVAL_ONE = 1,
    D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u,
};

// How the output's back buffers are presented; filled by device
// initialisation.
struct D3DPRESENT_PARAMETERS {
    uint32_t BackBufferWidth = 0;
    uint32_t BackBufferHeight = 0;
    D3DFORMAT BackBufferFormat = D3DFMT_UNKNOWN;
    uint32_t BackBufferCount = 0;
    D3DMULTISAMPLE_TYPE MultiSampleType = D3DMULTISAMPLE_NONE;
    uint32_t MultiSampleQuality = 0;
    uint32_t SwapEffect = 0;
    bool Windowed = false;
    bool EnableAutoDepthStencil = false;
    D3DFORMAT AutoDepthStencilFormat = D3DFMT_UNKNOWN;
    uint32_t Flags = 0;
    uint32_t FullScreen_RefreshRateInHz = 0;
    uint32_t PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
};

// The capabilities of the device in use that the settings look at.
// Every screen is one adapter of one group whose master is adapter 0.
struct TZRL_DeviceCaps {
    uint32_t MaxTextureWidth = 0;
    uint32_t MaxTextureHeight = 0;
    bool OverlayCapable = false;
    bool HWTransformAndLight = true;
    uint32_t MasterAdapterOrdinal = 0;
    uint32_t AdapterOrdinalInGroup = 0;
    // Adapters of the group on the master, 0 on the others.
    uint32_t NumberOfAdaptersInGroup = 1;
    // Texture size rules: powers of two (unless only conditionally), square.
    bool TexturePow2 = false;
    bool TextureNonPow2Conditional = false;
    bool TextureSquareOnly = false;
    // Most primitives one draw call may hold; image objects keep the cells
    // of their grid within it. GL sets no such limit, so this bounds the
    // memory of one grid.
    uint32_t MaxPrimitiveCount = 0xFFFFF;
    // Filters a scaling copy between surfaces offers (minify, magnify).
    bool StretchRectMinLinear = true, StretchRectMinPoint = true;
    bool StretchRectMagLinear = true, StretchRectMagPoint = true;
    // Capability bits of the option tables (comparison functions, blend
    // factors, filters, addressing modes, texture-stage operations).
    uint32_t AlphaCmpCaps = 0, ZCmpCaps = 0, SrcBlendCaps = 0, DestBlendCaps = 0, TextureFilterCaps = 0,
             TextureAddressCaps = 0, TextureOpCaps = 0;
};
// The capability bits a GL 4.5 core device offers: every comparison, blend
// factor and addressing mode; point and linear filters (anisotropic with
// MaxAnisotropy above 1); every texture-stage operation through the
// fixed-function emulation.
void SetCapsFromGLLimits(TZRL_DeviceCaps& Caps, uint32_t MaxTextureWidth, uint32_t MaxTextureHeight,
                         float MaxAnisotropy);

// One adapter (a screen) of the adapter list with its display modes.
struct TZRL_DirectX_AdapterDescription {
    int32_t ID = 0;
    QString DeviceName; // the screen's name
    QString Description; // the render device and the screen's maker and model
    QString Driver;      // the graphics driver's version
    int32_t Monitor = -1; // index of the screen in the monitor list
    QRect MonitorBounds;
    QRect MonitorDesktopRect; // the screen's work area
    D3DDISPLAYMODE DisplayMode_Normal;
    TZRL_DeviceCaps DevCaps;
    int32_t DisplayModesCount = 0;
    std::vector<D3DDISPLAYMODE> DisplayModes;
};
using PZRL_DirectX_AdapterDescription = TZRL_DirectX_AdapterDescription*;

using TZRL_D3DFORMAT_ARRAY = std::vector<D3DFORMAT>;

// The thread priorities of the program's threads.
enum class TThreadPriority : uint8_t {
    tpIdle,
    tpLowest,
    tpLower,
    tpNormal,
    tpHigher,
    tpHighest,
    tpTimeCritical
};

// ---------------------------------------------------------------------------
// Enumerations (first value 0).

enum TZRL_RenderAPI : uint8_t { rAPI_Direct3D9_Ex, rAPI_Direct3D9_Legacy, rAPI_Direct3D11 };
enum TZRL_D3D_RenderStage : uint8_t { rsRenderContent, rsPrepareShadowMaps };
enum TZRL_FrameBlendingTechnique : uint8_t {
    fbtLinearBlend,
    fbtShiftedLinearBlend,
    fbtFullFrameOnceLinearBlend,
    fbtSinusBlend,
    fbtShiftedSinusBlend,
    fbtFullFrameOnceSinusBlend,
    fbtNoBlend
};
enum TZRL_RendererFreezeScreenMode : uint8_t { rfmWaitUntilLoaded, rfmImmediate, frmFreezeUntilManualOFF };
enum TZRL_Renderer_HeadEyeType : uint8_t { etMonoEye, etStereo3DLeftEye, etStereo3DRightEye };
enum TKTR_VR_Type : uint8_t { vrtOpenVR };
enum TZRL_AudioChannelMixingMode : uint8_t { acmmOneToOne, acmmUserMatrix, acmmDownmixStereo };
enum TZRL_WarpEditorEditingMode : uint8_t {
    weemStandardWarp,
    weemSoftedgeWarp_Left,
    weemSoftedgeWarp_Right,
    weemSoftedgeWarp_Top,
    weemSoftedgeWarp_Bottom
};
enum TZRL_ImageAddressing : uint8_t { iaClamp, iaWrap, iaMirror };
using TZRL_ModifierImageAddressing = std::array<TZRL_ImageAddressing, 3>;
enum TObjectTarget : uint8_t { otPosX, otPosY, otPosZ, otTex0U, otTex0V, otTex1U, otTex1V, otTex2U, otTex2V };
using TObjectTargetBoolArray = std::array<bool, 9>;
enum TModifierImageTarget : uint8_t {
    mitPosX,
    mitPosY,
    mitPosZ,
    mitPosXY,
    mitPosXZ,
    mitPosYZ,
    mitPosXYZ,
    mitTex0U,
    mitTex0V,
    mitTex0UV,
    mitTex1U,
    mitTex1V,
    mitTex1UV,
    mitTex2U,
    mitTex2V,
    mitTex2UV
};
enum TModifierImageSource : uint8_t {
    misVertexPos,
    misTriangleCenterPos,
    misQuaderCenterPos,
    misXYZImageXYZ,
    misXYZImageYZ,
    misXYZImageZ,
    misXZBallXZ,
    misXZBallZ,
    misXYZBallXYZ,
    misXYZBallYZ,
    misXYZBallZ,
    misXYZHalfBallXYZ,
    misXYZHalfBallYZ,
    misXYZHalfBallZ,
    misXZPipeXZ,
    misXZPipeZ,
    misXYZQuaderXYZ,
    misXYZQuaderYZ,
    misXYZQuaderZ,
    misXZQuadPipeXZ,
    misXZQuadPipeZ,
    misXYZExplodeVertexes,
    misXYZExplodeTriangles,
    misXYZExplodeQuaders
};
enum TModifierType : uint8_t { mtModification, mtTransformation, mtManipulation };
// 55 values: svtFloat_LOW, svtFloat01..28, svtFloat_HIGH, svtColorA0..4,
// svtFloatShaderlight_LOW, svtFloatShaderlight01..18, svtFloatShaderlight_HIGH.
enum TZRL_ShaderVarID : uint8_t {
    svtFloat_LOW,
    svtFloat01,
    svtFloat02,
    svtFloat03,
    svtFloat04,
    svtFloat05,
    svtFloat06,
    svtFloat07,
    svtFloat08,
    svtFloat09,
    svtFloat10,
    svtFloat11,
    svtFloat12,
    svtFloat13,
    svtFloat14,
    svtFloat15,
    svtFloat16,
    svtFloat17,
    svtFloat18,
    svtFloat19,
    svtFloat20,
    svtFloat21,
    svtFloat22,
    svtFloat23,
    svtFloat24,
    svtFloat25,
    svtFloat26,
    svtFloat27,
    svtFloat28,
    svtFloat_HIGH,
    svtColorA0,
    svtColorA1,
    svtColorA2,
    svtColorA3,
    svtColorA4,
    svtFloatShaderlight_LOW,
    svtFloatShaderlight01,
    svtFloatShaderlight02,
    svtFloatShaderlight03,
    svtFloatShaderlight04,
    svtFloatShaderlight05,
    svtFloatShaderlight06,
    svtFloatShaderlight07,
    svtFloatShaderlight08,
    svtFloatShaderlight09,
    svtFloatShaderlight10,
    svtFloatShaderlight11,
    svtFloatShaderlight12,
    svtFloatShaderlight13,
    svtFloatShaderlight14,
    svtFloatShaderlight15,
    svtFloatShaderlight16,
    svtFloatShaderlight17,
    svtFloatShaderlight18,
    svtFloatShaderlight_HIGH
};
enum TZRL_ViewportSoftedgeArea : uint8_t { vsaCenter, vsaLeft, vsaRight, vsaTop, vsaBottom };
enum TZRL_ColormanagementShaderStatus_CalculationMode : uint8_t {
    cmssOFF,
    cmssGlobalOnly,
    cmssLocalOnly,
    cmssMixed
};

// ---------------------------------------------------------------------------
// Records that pair the object of each render API. One backend serves all
// API choices here, so both fields hold device images; the renderer fills
// the one of the API in use and leaves the other nil.

struct TZRL_Renderer_Surface {
    gl::TSurfaceRef Surface9;
    gl::TSurfaceRef Surface11;
    // Clears both fields without releasing anything (fresh memory).
    void Init();
    bool IsNil() const;
    // Gives the surfaces back: unless Directly, the first goes to the
    // renderer's resource manager for a later release; then both are cleared.
    void SetToNil(bool Directly = false);
};

struct TZRL_Renderer_DepthStencilSurface {
    gl::TSurfaceRef Surface9;
    gl::TSurfaceRef Surface11;
    void Init();
    bool IsNil() const;
    void SetToNil(bool Discard = false, bool Directly = false);
};
using PZRL_Renderer_DepthStencilSurface = TZRL_Renderer_DepthStencilSurface*;

struct TZRL_Renderer_Texture {
    gl::TTextureHandle Texture9;
    gl::TTextureHandle Texture11;
    // Unless Directly, the first goes to the resource manager with a free
    // delay of 1000 ms; then both are cleared.
    void SetToNil(bool Directly = false);
};

struct D3DVIEWPORT9 {
    uint32_t X = 0;
    uint32_t Y = 0;
    uint32_t Width = 0;
    uint32_t Height = 0;
    float MinZ = 0.0f;
    float MaxZ = 0.0f;
};

struct D3D11_VIEWPORT {
    float TopLeftX = 0.0f;
    float TopLeftY = 0.0f;
    float Width = 0.0f;
    float Height = 0.0f;
    float MinDepth = 0.0f;
    float MaxDepth = 0.0f;
};

struct TZRL_Renderer_Viewport {
    D3DVIEWPORT9 Viewport9;
    D3D11_VIEWPORT Viewport11;
    uint32_t nViewports = 0;
    // (X, Y, X + Width, Y + Height) of the first part.
    gl::TRect GetRect() const;
    // Reads the viewport of the renderer's device into both parts; E_FAIL
    // without a renderer or device.
    HRESULT GetViewport11();
};

// The two parts of a viewport are kept alike only through these setters.
void Renderer_Viewport_SetX(TZRL_Renderer_Viewport& Viewport, uint32_t Value);
void Renderer_Viewport_SetY(TZRL_Renderer_Viewport& Viewport, uint32_t Value);
void Renderer_Viewport_SetWidth(TZRL_Renderer_Viewport& Viewport, uint32_t Value);
void Renderer_Viewport_SetHeight(TZRL_Renderer_Viewport& Viewport, uint32_t Value);
void Renderer_Viewport_SetMinZ(TZRL_Renderer_Viewport& Viewport, float Value);
void Renderer_Viewport_SetMaxZ(TZRL_Renderer_Viewport& Viewport, float Value);

// ---------------------------------------------------------------------------
// Vertex layouts. Several names reach the same bytes, as the drawing code
// and the stored geometry address them.

struct TD3DTLVertex {
    union {
        struct {
            float sx, sy, sz, rhw;
            D3DCOLOR diffuse, specular;
            float tu, tv;
        };
        struct {
            float dvSX, dvSY, dvSZ, dvRHW;
            D3DCOLOR dcDiffuse, dcSpecular;
            float dvTU, dvTV;
        };
    };
};
static_assert(sizeof(TD3DTLVertex) == 32);

struct TZRL_ViewportVertexLineStripRect {
    TD3DTLVertex V[5];
    gl::TBufferHandle Buffer11;
    gl::TVertexLayoutHandle InputLayout11;
    // Releases the buffer and the layout (the vertices stay).
    void Reset();
};

struct TZRL_ViewportVertexTriangleStripRect {
    TD3DTLVertex V[4];
};

struct TZRL_ViewportSoftedgeRects {
    TD3DTLVertex V[5][4];
};

struct TZRL_ViewportSoftedgeMaskAdjusterLinesVertexes {
    TD3DTLVertex V[5][2];
};

struct TZRL_D3D_TexCoord {
    union {
        struct {
            float u, v;
        };
        struct {
            float x, y;
        };
        float C[2];
    };
};
static_assert(sizeof(TZRL_D3D_TexCoord) == 8);

struct TZRL_D3D_SmallVertex {
    union {
        struct {
            float x, y, z;
        };
        float C[3];
        TD3DVector V;
    };
};
static_assert(sizeof(TZRL_D3D_SmallVertex) == 12);

struct TZRL_D3D_Vertex {
    union {
        struct {
            float x, y, z, nx, ny, nz, tu, tv, tu1, tv1, tu2, tv2;
        };
        struct {
            TZRL_D3D_SmallVertex Pos, Normal;
            TZRL_D3D_TexCoord Tex[3];
        };
        float V[12];
        struct {
            TD3DVector vP, vN;
            TZRL_D3D_TexCoord vT[3];
        };
    };
};
static_assert(sizeof(TZRL_D3D_Vertex) == 48);
using PZRL_D3D_Vertex = TZRL_D3D_Vertex*;

struct TZRL_D3D_Warp_Vertex {
    union {
        struct {
            TD3DVector Pos, Normal;
            TZRL_D3D_TexCoord Tex[6];
        };
        struct {
            float x, y, z, nx, ny, nz, tu, tv, tu1, tv1, tu2, tv2, tu3, tv3, tu4, tv4, tu5, tv5;
        };
        float V[18];
    };
};
static_assert(sizeof(TZRL_D3D_Warp_Vertex) == 72);

struct TZRL_D3D_SoftedgeMask_Vertex {
    union {
        struct {
            TD3DVector Pos, Normal;
        };
        struct {
            float x, y, z, nx, ny, nz;
        };
        float V[6];
    };
};
static_assert(sizeof(TZRL_D3D_SoftedgeMask_Vertex) == 24);

struct TZRL_D3D_TransformedVertex {
    float sx, sy, sz, rhw;
    D3DCOLOR color, specular;
    float tu, tv, tu1, tv1, tu2, tv2;
};
static_assert(sizeof(TZRL_D3D_TransformedVertex) == 48);

using TZRL_D3D_TextureArray = std::vector<gl::TTextureHandle>;
struct TZRL_D3D_VertexTriangle {
    TZRL_D3D_Vertex V[3];
};
using TZRL_D3D_TriangleListArray = std::vector<TZRL_D3D_VertexTriangle>;
using TZRL_D3D_Warp_VertexList = std::vector<TZRL_D3D_Warp_Vertex>;
using TZRL_D3D_SoftedgeMask_VertexList = std::vector<TZRL_D3D_SoftedgeMask_Vertex>;
// A locked vertex buffer seen as triangles (never allocated as such).
using PZRL_D3D_TriangleList = TZRL_D3D_VertexTriangle*;
struct TZRL_D3D_TransformedVertexTriangle {
    TZRL_D3D_TransformedVertex V[3];
};
using PZRL_D3D_TransformedTriangleList = TZRL_D3D_TransformedVertexTriangle*;

struct TZRL_D3D_TriangleTexCoord {
    TZRL_D3D_TexCoord C[3];
};
struct TZRL_D3D_TriangleVertexCoord {
    TZRL_D3D_SmallVertex C[3];
};

// The per-triangle coordinate sets modifier images take their sources from;
// also addressable as 75 floats.
struct TZRL_VertexTriangleData {
    union {
        struct {
            TZRL_D3D_TriangleVertexCoord ReferencePos;
            TZRL_D3D_TriangleTexCoord Tex0Coords, Tex1Coords, BallCoordsXZ, PipeCoordsXZ;
            TZRL_D3D_TriangleVertexCoord BallCoordsXYZ, HalfBallCoordsXYZ, QuaderCoordsXYZ;
            TZRL_D3D_TriangleTexCoord QuadPipeCoordsXZ;
            TZRL_D3D_TriangleVertexCoord ImageCoordsXYZ;
        };
        float Sources[75];
    };
};
static_assert(sizeof(TZRL_VertexTriangleData) == 300);

struct TZRL_VertexTriangleReferenceData {
    union {
        struct {
            TZRL_D3D_TriangleTexCoord RefCoords;
            TZRL_D3D_TexCoord TriangleReferencePosCenter, QuaderReferencePosCenter;
        };
        TZRL_D3D_TexCoord Sources[5];
    };
};
static_assert(sizeof(TZRL_VertexTriangleReferenceData) == 40);

struct TZRL_D3D_VertexTriangle_AdditionalInfos {
    bool IsVisible = false;
    float ZCompareValue = 0.0f;
    int32_t TriangleIndex = 0;
    int32_t Tex1Index = 0;
    TD3DVector FaceNormalVector{};
    int32_t NeighboringTrinagleIndexes[18] = {};
    TZRL_VertexTriangleData Data{};
    TZRL_VertexTriangleReferenceData RefData{};
};
using TZRL_D3D_TriangleList_AdditionalInfos = std::vector<TZRL_D3D_VertexTriangle_AdditionalInfos>;

// ---------------------------------------------------------------------------
// Shader annotation records.

struct TZRL_ShaderTechniqueParameterDescription {
    QString Name;
    QString Description;
};
struct TZRL_ShaderTechniqueParameterDescriptionList {
    std::vector<TZRL_ShaderTechniqueParameterDescription> Items;
};
struct TZRL_ShaderTechniqueParameterPresetItem {
    QString ParameterName;
    double ParameterValue[4] = {};
};
struct TZRL_ShaderTechniqueParameterPreset {
    QString PresetName;
    std::vector<TZRL_ShaderTechniqueParameterPresetItem> Items;
};
struct TZRL_ShaderTechniqueParameterPresetList {
    std::vector<TZRL_ShaderTechniqueParameterPreset> Items;
};
struct TZRL_ShaderPassInfos {
    bool Render3D = false;
    bool IsShadowMapPass = false;
    bool IsShadowMapPostprocessingPass = false;
    int32_t KeepRendertargetTexAtSlot = -1;
    int32_t KeepDepthbufferTexAtSlot = -1;
    D3DFORMAT Format = D3DFMT_UNKNOWN;
    bool MultisamplingOFF = false;
    bool DepthbufferOFF = false;
};
struct TZRL_ShaderTechniquePassInfos {
    int32_t NumPasses = 0;
    D3DFORMAT Format = D3DFMT_UNKNOWN;
    bool MultisamplingOFF = false;
    bool ShaderNeedsDepthTexture_Actual = false;
    int32_t VertexShaderTextureLevel[4] = {-1, -1, -1, -1};
    bool ShaderNeedsDepthTexture_RT[4] = {};
    std::vector<TZRL_ShaderPassInfos> ShaderPassInfo;
};
struct TZRL_ShaderParameter {
    QByteArray Name;
    const void* Handle = nullptr;
};

// ---------------------------------------------------------------------------
// Other records of the unit.

struct TZRL_ColormanagementShaderStatus {
    TZRL_ColormanagementShaderStatus_CalculationMode CalculationMode = cmssOFF;
    float Brightness_Master = 0, Brightness_R = 0, Brightness_G = 0, Brightness_B = 0;
    float Contrast_Master = 0, Contrast_R = 0, Contrast_G = 0, Contrast_B = 0;
    float ContrastKnee_Master = 0, ContrastKnee_R = 0, ContrastKnee_G = 0, ContrastKnee_B = 0;
    float Invertion_Master = 0, Invertion_R = 0, Invertion_G = 0, Invertion_B = 0;
    float GammaCorrectionFactor_Master = 0, GammaCorrectionFactor_R = 0, GammaCorrectionFactor_G = 0,
          GammaCorrectionFactor_B = 0;
    float SoftedgeColorCorrection_GB_EffectFactor = 0, SoftedgeColorCorrection_GR_EffectFactor = 0,
          SoftedgeColorCorrection_RB_EffectFactor = 0;
};
using PZRL_ColormanagementShaderStatus = TZRL_ColormanagementShaderStatus*;

// The user channel-mixing matrix of a wave player: Factor[row][column].
struct TZRL_AudioChannelMixerFactors {
    float Factor[11][11] = {};
    // "10;10;" followed by the 121 factors row by row, each followed by ";".
    QString AsString() const;
    // Reads a grid written by AsString (or a smaller one); cells outside
    // the given rows and columns keep their values. True when a grid was read.
    bool FromString(const QString& aString);
};
using PZRL_AudioChannelMixerFactors = TZRL_AudioChannelMixerFactors*;

struct TMesh_PostProcessing_Options {
    bool Enable_Tangents_Binormals = false;
    uint32_t Mesh_PostProcessing_Compute = 0;
    float Mesh_PostProcessing_PartialEdgeThreshold = 0.0f;
    float Mesh_PostProcessing_SingularPointThreshold = 0.0f;
    float Mesh_PostProcessing_NormalEdgeThreshold = 0.0f;
    float Mesh_PostProcessing_LengthFactor = 0.0f;
    float Mesh_PostProcessing_AdjacencyEpsilon = 0.0f;
    uint32_t Mesh_PostProcessing_Optimize = 0;
};
using PMesh_PostProcessing_Options = TMesh_PostProcessing_Options*;

struct TZRL_AspectRatioPreset {
    double AspectRatio = 0.0;
    QString Description;
};

struct TModifierImageSourceData {
    int32_t RefDataIndex = 0;
    int32_t AssignedXYZCoord[3] = {};
    int32_t Q_Offset2[3] = {};
    int32_t DataIndex2 = 0;
    int32_t DataIndexes2[4] = {};
    QString Descr;
    TModifierType ModType = mtModification;
};


// One element of a vertex declaration as meshes store it (8 bytes); an
// element whose Stream is 0xFF ends the declaration.
struct D3DVERTEXELEMENT9 {
    uint16_t Stream = 0;
    uint16_t Offset = 0;
    uint8_t Type = 0;
    uint8_t Method = 0;
    uint8_t Usage = 0;
    uint8_t UsageIndex = 0;
};
static_assert(sizeof(D3DVERTEXELEMENT9) == 8);
inline constexpr uint16_t D3DDECL_END_STREAM = 0xFF;

class TZRL_WarpBezierPoint;

// One texture corner of a warp: where the texture corner lies and the
// tangents of the texture border curves on either side of it.
struct TZRL_WarpBezierTexPoint {
    TD3DVector SourcePosition{};
    TD3DVector DestPosition{};
    TD3DVector ControlVectorPrev{};
    TD3DVector ControlVectorNext{};
    bool ControlVectorPrevLengthFixed = false;
    bool ControlVectorNextLengthFixed = false;
    bool ControlVectorPrevLengthLinear = false;
    bool ControlVectorNextLengthLinear = false;
    float ControlVectorPrevLength = 0.0f;
    float ControlVectorNextLength = 0.0f;
    TZRL_WarpBezierTexPoint* PrevPoint = nullptr;
    TZRL_WarpBezierTexPoint* NextPoint = nullptr;
    TZRL_WarpBezierPoint* AssignedWarpPoint = nullptr;
    TD3DVector PaintVectorSource{};
    TD3DVector MouseControlVectorDest{};
    TD3DVector MouseControlVectorPrev{};
    TD3DVector MouseControlVectorNext{};
};

// ---------------------------------------------------------------------------
// The abstract base of the renderer's objects.
class TZRL_D3D_BaseObject {
public:
    virtual ~TZRL_D3D_BaseObject() = default;
    // Asks the object loader for an update; true when one was requested.
    virtual bool Force_UpdateObject(int64_t aLoadTimeStamp, bool BruteForceUpdate, bool ForceObjectDeviceUpdate) = 0;
    // The shader lights' matrices for the world matrix used (nil: the
    // object's own).
    virtual HRESULT UpdateShaderLightMatrixes(const TD3DMatrix* UsedWorldMatrix) = 0;
};

} // namespace marlith
