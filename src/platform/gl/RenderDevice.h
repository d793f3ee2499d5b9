#pragma once

// The render device: the one way the program talks to the graphics API.
//
// A device owns one share group of contexts. Textures, buffers, programs,
// samplers and vertex layouts belong to the share group and may be used from
// every context; render-target bindings, the render state and queries belong
// to the context that is current on the calling thread. Every thread that
// draws, uploads or reads back creates its own context with CreateContext and
// makes it current once (MakeCurrent); the main context is made at creation
// and is current on the creating thread afterwards.
//
// Coordinates follow the program's Direct3D-style conventions: the origin of
// viewports, scissor and copy rectangles is the top-left pixel, row 0 of an
// uploaded image is the top row (texture coordinate v = 0), clip-space depth
// runs from 0 to 1, and front faces are clockwise on screen. Read-back gives
// rows top first.
//
// Operations return the program's result codes (RenderTypes.h): D3D_OK,
// D3DERR_INVALIDCALL for a call the device cannot make (no current context,
// unknown handle, bad arguments), D3DERR_NOTAVAILABLE for an unsupported
// format, E_OUTOFMEMORY / D3DERR_OUTOFVIDEOMEMORY when the driver refuses
// the memory.

#include "platform/gl/RenderTypes.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace marlith::gl {

// A typed number naming one device object; 0 is "none".
template <typename Tag> struct TRenderHandle {
    uint32_t Id = 0;
    constexpr bool IsNil() const { return Id == 0; }
    explicit constexpr operator bool() const { return Id != 0; }
    friend constexpr bool operator==(TRenderHandle, TRenderHandle) = default;
};

using TContextHandle = TRenderHandle<struct TContextTag>;
using TTextureHandle = TRenderHandle<struct TTextureTag>;
using TBufferHandle = TRenderHandle<struct TBufferTag>;
using TVertexLayoutHandle = TRenderHandle<struct TVertexLayoutTag>;
using TProgramHandle = TRenderHandle<struct TProgramTag>;
using TSamplerHandle = TRenderHandle<struct TSamplerTag>;
using TQueryHandle = TRenderHandle<struct TQueryTag>;
using TWindowSurfaceHandle = TRenderHandle<struct TWindowSurfaceTag>;

enum class TTextureKind : uint8_t { Texture2D, TextureCube, Texture3D };

struct TTextureDesc {
    TTextureKind Kind = TTextureKind::Texture2D;
    uint32_t Width = 1;
    uint32_t Height = 1;
    uint32_t Depth = 1;  // 3D textures only
    uint32_t Levels = 1; // 0: the full chain down to 1 x 1
    D3DFORMAT Format = D3DFMT_A8R8G8B8;
    uint32_t Usage = 0;                                        // D3DUSAGE_ flags
    D3DMULTISAMPLE_TYPE MultiSampleType = D3DMULTISAMPLE_NONE; // 2D render targets and depth buffers
    uint32_t MultiSampleQuality = 0;
    friend bool operator==(const TTextureDesc&, const TTextureDesc&) = default;
};

// One image of a texture: a mip level of a 2D texture, a face (0..5: +X, -X,
// +Y, -Y, +Z, -Z) of a cube or a slice of a 3D texture. Render targets, depth
// buffers and plain surfaces are all images of textures.
struct TSurfaceRef {
    TTextureHandle Texture;
    uint32_t Level = 0;
    uint32_t Layer = 0;
    constexpr bool IsNil() const { return Texture.IsNil(); }
    friend constexpr bool operator==(const TSurfaceRef&, const TSurfaceRef&) = default;
};

enum class TBufferKind : uint8_t { Vertex, Index, Uniform };

struct TBufferDesc {
    TBufferKind Kind = TBufferKind::Vertex;
    uint32_t Size = 0;    // bytes
    bool Dynamic = false; // rewritten often (locked with discard)
};

// One element of a vertex layout. The shader finds it at the attribute
// location of its meaning (VertexAttributeLocation).
struct TVertexElement {
    uint16_t Stream = 0;
    uint16_t Offset = 0;
    D3DDECLTYPE Type = D3DDECLTYPE_FLOAT3;
    D3DDECLUSAGE Usage = D3DDECLUSAGE_POSITION;
    uint8_t UsageIndex = 0;
    friend bool operator==(const TVertexElement&, const TVertexElement&) = default;
};

// The attribute location of a vertex meaning; shaders declare their inputs
// with these locations. -1 when the meaning has no location.
//   POSITION/POSITIONT 0, NORMAL 1, TEXCOORD0..7 2..9, COLOR0..1 10..11,
//   TANGENT 12, BINORMAL 13, BLENDWEIGHT 14, BLENDINDICES 15.
int VertexAttributeLocation(D3DDECLUSAGE Usage, uint8_t UsageIndex);

// GLSL 4.50 sources of one program. Vertex inputs use the locations above;
// samplers and uniform blocks name their bindings in the source.
struct TProgramSource {
    std::string VertexShader;
    std::string FragmentShader;
    QString Name; // for logs
};

enum class TUniformType : uint8_t {
    Float,
    Vec2,
    Vec3,
    Vec4,
    Int,
    IVec2,
    IVec3,
    IVec4,
    Bool,
    UInt,
    Mat3,
    Mat4,
    Sampler2D,
    SamplerCube,
    Sampler3D,
    Sampler2DShadow,
    Sampler2DMS,
    Other,
};

struct TProgramUniform {
    std::string Name;
    TUniformType Type = TUniformType::Other;
    int32_t Location = -1;
    int32_t ArraySize = 1;
    int32_t TextureUnit = -1; // samplers: the unit they read
};

struct TSamplerDesc {
    D3DTEXTUREFILTERTYPE MinFilter = D3DTEXF_POINT;
    D3DTEXTUREFILTERTYPE MagFilter = D3DTEXF_POINT;
    D3DTEXTUREFILTERTYPE MipFilter = D3DTEXF_NONE;
    D3DTEXTUREADDRESS AddressU = D3DTADDRESS_WRAP;
    D3DTEXTUREADDRESS AddressV = D3DTADDRESS_WRAP;
    D3DTEXTUREADDRESS AddressW = D3DTADDRESS_WRAP;
    D3DCOLOR BorderColor = 0;
    uint32_t MaxAnisotropy = 1;
    float MipLODBias = 0.0f;
    uint32_t MaxMipLevel = 0;  // the most detailed level used
    bool DepthCompare = false; // shadow-map lookups (less-or-equal)
    friend bool operator==(const TSamplerDesc&, const TSamplerDesc&) = default;
};

struct TBlendState {
    bool Enable = false;
    D3DBLEND Src = D3DBLEND_ONE;
    D3DBLEND Dest = D3DBLEND_ZERO;
    D3DBLENDOP Op = D3DBLENDOP_ADD;
    bool SeparateAlpha = false;
    D3DBLEND SrcAlpha = D3DBLEND_ONE;
    D3DBLEND DestAlpha = D3DBLEND_ZERO;
    D3DBLENDOP OpAlpha = D3DBLENDOP_ADD;
    uint32_t WriteMask = 0xF; // D3DCOLORWRITEENABLE_ flags
    D3DCOLOR BlendFactor = 0xFFFFFFFF;
    friend bool operator==(const TBlendState&, const TBlendState&) = default;
};

struct TDepthStencilState {
    bool DepthEnable = true;
    bool DepthWrite = true;
    D3DCMPFUNC DepthFunc = D3DCMP_LESSEQUAL;
    bool StencilEnable = false;
    D3DCMPFUNC StencilFunc = D3DCMP_ALWAYS;
    D3DSTENCILOP StencilFail = D3DSTENCILOP_KEEP;
    D3DSTENCILOP StencilDepthFail = D3DSTENCILOP_KEEP;
    D3DSTENCILOP StencilPass = D3DSTENCILOP_KEEP;
    uint32_t StencilRef = 0;
    uint32_t StencilReadMask = 0xFFFFFFFF;
    uint32_t StencilWriteMask = 0xFFFFFFFF;
    friend bool operator==(const TDepthStencilState&, const TDepthStencilState&) = default;
};

struct TRasterizerState {
    D3DCULL Cull = D3DCULL_CCW;
    D3DFILLMODE Fill = D3DFILL_SOLID;
    bool ScissorEnable = false;
    float DepthBias = 0.0f;
    float SlopeScaleDepthBias = 0.0f;
    bool MultisampleEnable = true;
    float PointSize = 1.0f;
    friend bool operator==(const TRasterizerState&, const TRasterizerState&) = default;
};

struct TViewport {
    uint32_t X = 0;
    uint32_t Y = 0;
    uint32_t Width = 0;
    uint32_t Height = 0;
    float MinZ = 0.0f;
    float MaxZ = 1.0f;
    friend bool operator==(const TViewport&, const TViewport&) = default;
};

struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    constexpr int32_t Width() const { return Right - Left; }
    constexpr int32_t Height() const { return Bottom - Top; }
    friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

// Event queries tell when the GPU has finished the commands issued before
// them (and can make another context wait for that); occlusion queries count
// the samples that passed between begin and end. A query belongs to the
// context that created it.
enum class TQueryKind : uint8_t { Event, Occlusion };

struct TRenderDeviceInfo {
    QString Vendor;
    QString Renderer;
    QString Version;
    QString ShadingLanguageVersion;
    uint32_t MaxTextureWidth = 0;
    uint32_t MaxTextureHeight = 0;
    uint32_t MaxVolumeExtent = 0;
    uint32_t MaxTextureUnits = 0;
    uint32_t MaxRenderTargets = 0;
    uint32_t MaxSamples = 0;
    uint32_t MaxVertexAttributes = 0;
    float MaxAnisotropy = 1.0f;
};

class TRenderDevice {
public:
    TRenderDevice();
    virtual ~TRenderDevice() = default;
    TRenderDevice(const TRenderDevice&) = delete;
    TRenderDevice& operator=(const TRenderDevice&) = delete;

    // A number no other device of this run has, for state kept per device
    // where only a plain pointer is at hand: a later device that the
    // allocator puts at the same address has another serial.
    uint64_t Serial() const { return FSerial; }

    // What the device is; filled at creation.
    virtual TRenderDeviceInfo Info() const = 0;

    // Format questions; answer D3D_OK when supported, D3DERR_NOTAVAILABLE
    // otherwise. Callable from any thread.
    virtual HRESULT CheckDeviceFormat(uint32_t Usage, D3DRESOURCETYPE ResourceType,
                                      D3DFORMAT Format) const = 0;
    // QualityLevels (may be null) gets the number of quality levels.
    virtual HRESULT CheckDeviceMultiSampleType(D3DFORMAT Format, D3DMULTISAMPLE_TYPE Type,
                                               uint32_t* QualityLevels) const = 0;
    virtual HRESULT CheckDeviceFormatConversion(D3DFORMAT Source, D3DFORMAT Target) const = 0;

    // Contexts of the share group.
    virtual TContextHandle MainContext() const = 0;
    virtual HRESULT CreateContext(const QString& Name, TContextHandle& Context) = 0;
    // Makes Context current on the calling thread (nil: none). A context is
    // current on at most one thread.
    virtual HRESULT MakeCurrent(TContextHandle Context) = 0;
    virtual TContextHandle CurrentContext() const = 0;
    // Frees a context that is current on no other thread.
    virtual HRESULT ReleaseContext(TContextHandle Context) = 0;

    // Share-group objects. Creation and release need a current context.
    virtual HRESULT CreateTexture(const TTextureDesc& Desc, TTextureHandle& Texture) = 0;
    virtual HRESULT GetTextureDesc(TTextureHandle Texture, TTextureDesc& Desc) const = 0;
    // Textures are counted: creation gives one reference, every holder of an
    // image of the texture (a surface record) takes one more, and the last
    // release frees the texture.
    virtual void AddRefTexture(TTextureHandle Texture) = 0;
    virtual void ReleaseTexture(TTextureHandle Texture) = 0;
    virtual HRESULT CreateBuffer(const TBufferDesc& Desc, const void* InitialData, TBufferHandle& Buffer) = 0;
    virtual void ReleaseBuffer(TBufferHandle Buffer) = 0;
    virtual HRESULT CreateVertexLayout(const std::vector<TVertexElement>& Elements,
                                       TVertexLayoutHandle& Layout) = 0;
    virtual void ReleaseVertexLayout(TVertexLayoutHandle Layout) = 0;
    // ErrorLog gets the compiler's and linker's messages.
    virtual HRESULT CreateProgram(const TProgramSource& Source, TProgramHandle& Program,
                                  QString& ErrorLog) = 0;
    virtual std::vector<TProgramUniform> ProgramUniforms(TProgramHandle Program) const = 0;
    virtual void ReleaseProgram(TProgramHandle Program) = 0;
    virtual HRESULT CreateSampler(const TSamplerDesc& Desc, TSamplerHandle& Sampler) = 0;
    virtual void ReleaseSampler(TSamplerHandle Sampler) = 0;

    // Context objects.
    virtual HRESULT CreateQuery(TQueryKind Kind, TQueryHandle& Query) = 0;
    virtual void ReleaseQuery(TQueryHandle Query) = 0;
    // Begin = true starts an occlusion count; false ends it, or marks the
    // point an event query waits for.
    virtual HRESULT IssueQuery(TQueryHandle Query, bool Begin) = 0;
    // S_OK with the result (samples; 1 for an event) when done, S_FALSE while
    // the GPU is still busy. Flush sends pending commands first.
    virtual HRESULT GetQueryData(TQueryHandle Query, bool Flush, uint64_t* Result) = 0;
    // Makes the current context's later commands wait on the GPU for an
    // event query issued on another context.
    virtual HRESULT WaitQueryOnGPU(TQueryHandle Query) = 0;

    // Uploads and read-back. Data is in the texture's own format; rows are
    // Pitch bytes apart (block rows for compressed formats).
    virtual HRESULT UpdateSurface(const TSurfaceRef& Target, const TRect& Rect, const void* Data,
                                  uint32_t Pitch) = 0;
    virtual HRESULT ReadSurface(const TSurfaceRef& Source, const TRect& Rect, void* Data, uint32_t Pitch) = 0;
    virtual HRESULT GenerateMipSubLevels(TTextureHandle Texture) = 0;
    // Sets every texel of Rect of the image to zero in place, without a
    // render-target binding. Devices that cannot answer D3DERR_NOTAVAILABLE
    // (so do block-compressed formats; the caller uploads zero blocks then).
    virtual HRESULT ClearSurfaceRect(const TSurfaceRef& Target, const TRect& Rect) {
        (void)Target;
        (void)Rect;
        return D3DERR_NOTAVAILABLE;
    }
    virtual HRESULT UpdateBuffer(TBufferHandle Buffer, uint32_t Offset, uint32_t Size, const void* Data) = 0;
    virtual HRESULT LockBuffer(TBufferHandle Buffer, uint32_t Offset, uint32_t Size, uint32_t Flags,
                               void** Data) = 0;
    virtual HRESULT UnlockBuffer(TBufferHandle Buffer) = 0;
    // Copies (and scales, resolves multisampling) between images; rectangles
    // may be null for the whole image.
    virtual HRESULT StretchRect(const TSurfaceRef& Source, const TRect* SourceRect, const TSurfaceRef& Target,
                                const TRect* TargetRect, D3DTEXTUREFILTERTYPE Filter) = 0;

    // Drawing on the current context.
    virtual HRESULT SetRenderTargets(const TSurfaceRef* Colours, uint32_t Count,
                                     const TSurfaceRef& DepthStencil) = 0;
    virtual HRESULT Clear(uint32_t Flags, D3DCOLOR Colour, float Z, uint32_t Stencil,
                          const TRect* Rects = nullptr, uint32_t RectCount = 0) = 0;
    virtual HRESULT SetViewport(const TViewport& Viewport) = 0;
    virtual TViewport GetViewport() const = 0;
    virtual HRESULT SetScissorRect(const TRect& Rect) = 0;
    virtual HRESULT SetBlendState(const TBlendState& State) = 0;
    virtual HRESULT SetDepthStencilState(const TDepthStencilState& State) = 0;
    virtual HRESULT SetRasterizerState(const TRasterizerState& State) = 0;
    virtual HRESULT SetProgram(TProgramHandle Program) = 0;
    // Uniform values of a program (need not be the current one). Matrices
    // are 16 floats each; Transpose turns the program's row-major matrices
    // into the shader's column-major ones.
    virtual HRESULT SetUniform(TProgramHandle Program, int32_t Location, TUniformType Type, uint32_t Count,
                               const void* Data) = 0;
    virtual HRESULT SetUniformMatrix4(TProgramHandle Program, int32_t Location, uint32_t Count,
                                      const float* Data, bool Transpose) = 0;
    virtual HRESULT SetUniformBuffer(uint32_t Binding, TBufferHandle Buffer, uint32_t Offset,
                                     uint32_t Size) = 0;
    virtual HRESULT SetTexture(uint32_t Unit, TTextureHandle Texture) = 0;
    virtual HRESULT SetSampler(uint32_t Unit, TSamplerHandle Sampler) = 0;
    virtual HRESULT SetVertexLayout(TVertexLayoutHandle Layout) = 0;
    virtual HRESULT SetVertexBuffer(uint32_t Stream, TBufferHandle Buffer, uint32_t Offset,
                                    uint32_t Stride) = 0;
    // Format is D3DFMT_INDEX16 or D3DFMT_INDEX32.
    virtual HRESULT SetIndexBuffer(TBufferHandle Buffer, D3DFORMAT Format) = 0;
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE Type, uint32_t StartVertex, uint32_t PrimitiveCount) = 0;
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE Type, int32_t BaseVertex, uint32_t StartIndex,
                                         uint32_t PrimitiveCount) = 0;
    // Draws vertices from memory through stream 0 of the current layout.
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE Type, uint32_t PrimitiveCount, const void* Vertices,
                                    uint32_t Stride) = 0;
    // Sends the current context's commands to the GPU; Finish also waits.
    virtual void Flush() = 0;
    virtual void Finish() = 0;

    // Window surfaces: the on-screen side of the output. NativeWindow is the
    // window system's id of a window on the running display; devices without
    // a display answer D3DERR_NOTAVAILABLE.
    virtual HRESULT CreateWindowSurface(uintptr_t NativeWindow, TWindowSurfaceHandle& Surface) = 0;
    virtual void ReleaseWindowSurface(TWindowSurfaceHandle Surface) = 0;
    // Copies SourceRect of Source, stretched, over the whole window surface
    // (WindowWidth x WindowHeight pixels) and shows it; SyncInterval 1 waits
    // for the display's refresh, 0 does not. The calling thread's context is
    // current again afterwards.
    virtual HRESULT PresentToWindow(TWindowSurfaceHandle Surface, const TSurfaceRef& Source,
                                    const TRect& SourceRect, uint32_t WindowWidth, uint32_t WindowHeight,
                                    uint32_t SyncInterval) = 0;
    // Bytes of video memory still free as the driver tells on the calling
    // thread's context; 0 when it does not tell.
    virtual uint64_t AvailableVideoMemory() { return 0; }
    // D3D_OK while the device works, D3DERR_DEVICELOST once the driver has
    // reset it (every object is gone then; the device must be made anew).
    virtual HRESULT ResetStatus() const = 0;

private:
    const uint64_t FSerial;
};

// Vertices of PrimitiveCount primitives of a type.
uint32_t PrimitiveVertexCount(D3DPRIMITIVETYPE Type, uint32_t PrimitiveCount);

// Bytes of one row (of blocks, for block-compressed formats) and of a whole
// image of a format; 0 for formats the device cannot hold in memory.
uint32_t FormatRowPitch(D3DFORMAT Format, uint32_t Width);
uint32_t FormatImageSize(D3DFORMAT Format, uint32_t Width, uint32_t Height);
bool IsDepthFormat(D3DFORMAT Format);
bool IsCompressedFormat(D3DFORMAT Format);

// A device named without keeping it alive, for what was made on it. The
// reference expires with its device, so a later device that the allocator
// puts at the same address is never taken for the old one (whose textures
// went with it).
class TDeviceRef {
public:
    TDeviceRef() = default;
    explicit TDeviceRef(const std::shared_ptr<TRenderDevice>& Device) : FDevice(Device) {}
    // Whether Device is the very device this names, still alive.
    bool Is(const TRenderDevice* Device) const {
        const std::shared_ptr<TRenderDevice> held = FDevice.lock();
        return held && held.get() == Device;
    }
    void Reset() { FDevice.reset(); }

private:
    std::weak_ptr<TRenderDevice> FDevice;
};

} // namespace marlith::gl
