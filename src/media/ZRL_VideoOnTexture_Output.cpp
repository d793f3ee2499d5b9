#include "media/ZRL_VideoOnTexture_Output.h"

#include "core/Globale_Definitionen_Designtime.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/effects/ZRL_ShaderRendering_Effect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace marlith {

namespace {

// A read of the destination and back-buffer lists. When the section is not
// had within its time the read is skipped (the frame goes without it) and
// counted, never done without the section.
class TSurfaceRead {
public:
    TSurfaceRead(TZRLMultiReadSingleWriteAccessSection& Lock, std::atomic<int64_t>& Skips)
        : FLock(Lock), FHeld(Lock.Enter(10000)) {
        if (!FHeld)
            Skips.fetch_add(1);
    }
    ~TSurfaceRead() {
        if (FHeld)
            FLock.Leave();
    }
    TSurfaceRead(const TSurfaceRead&) = delete;
    TSurfaceRead& operator=(const TSurfaceRead&) = delete;
    bool Held() const { return FHeld; }

private:
    TZRLMultiReadSingleWriteAccessSection& FLock;
    const bool FHeld;
};

} // namespace


namespace videotextureoutput_detail {

constexpr D3DFORMAT OutFourCC(const char* S) { return MAKEFOURCC(S[0], S[1], S[2], S[3]); }

// Texture weighted by the vertex colour: the colour holds the blend weight
// in all four bytes, so a weight below one scales the frame before it is
// added to what the destination holds.
const char* const CombineVS = R"(#version 450
layout(location = 0) in vec4 inPos;
layout(location = 10) in vec4 inColour;
layout(location = 2) in vec2 inTex;
uniform vec2 TargetSize;
out vec4 vColour;
out vec2 vTex;
void main() {
    gl_Position = vec4(inPos.x / TargetSize.x * 2.0 - 1.0, 1.0 - inPos.y / TargetSize.y * 2.0, 0.0, 1.0);
    vColour = inColour;
    vTex = inTex;
}
)";
const char* const CombinePS = R"(#version 450
layout(binding = 0) uniform sampler2D sFrame;
in vec4 vColour;
in vec2 vTex;
layout(location = 0) out vec4 outColour;
void main() {
    outColour = texture(sFrame, vTex) * vColour;
}
)";

std::vector<gl::TVertexElement> VideoVertexLayout() {
    return {{0, 0, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0},
            {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0},
            {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0}};
}

bool EmptyRect(const gl::TRect& R) { return R.Left >= R.Right || R.Top >= R.Bottom; }

} // namespace videotextureoutput_detail

using namespace videotextureoutput_detail;

// ---------------------------------------------------------------------------
// Rules

gl::TRect ZRL_SetDestTextureRect(const gl::TRect& V, int32_t W, int32_t H, bool DontStretchToTextureExtents) {
    if (DontStretchToTextureExtents && V.Right >= 1 && V.Bottom >= 1) {
        gl::TRect r = V;
        r.Right = std::min(r.Right, W);
        r.Bottom = std::min(r.Bottom, H);
        if (V.Right < W - 1 && V.Bottom < H - 1)
            r = {r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1};
        return r;
    }
    if ((V.Right == W && V.Bottom < H) || (V.Bottom == H && V.Right < W))
        return {0, 0, V.Right, V.Bottom};
    return {0, 0, W, H};
}

gl::TRect ZRL_AddDestTextureRect(const gl::TRect& V, bool HasVideo, int32_t W, int32_t H,
                                 bool DontStretchToTextureExtents) {
    if (DontStretchToTextureExtents && HasVideo && V.Right > 0 && V.Right < W - 1 && V.Bottom > 0 && V.Bottom < H - 1)
        return {V.Left + 1, V.Top + 1, V.Right + 1, V.Bottom + 1};
    return {0, 0, W, H};
}

int32_t ZRL_VideoSourceMethod(D3DFORMAT F, D3DFORMAT B, const QString& FormatDesc) {
    if (F == OutFourCC("YV24") || F == OutFourCC("444P"))
        return 9;
    if (F == OutFourCC("Y416"))
        return 8;
    if (F == OutFourCC("AYUV"))
        return 6;
    if (F == OutFourCC("Y410"))
        return 7;
    if (F == OutFourCC("UYVY"))
        return 10;
    if (F == OutFourCC("P210") || F == OutFourCC("P216"))
        return 11;
    if (B == D3DFMT_L8 && FormatDesc.compare(QLatin1String("RGB24"), Qt::CaseInsensitive) == 0)
        return 12;
    if (B == D3DFMT_L16 && F == OutFourCC("RGB0"))
        return 13;
    if (F == OutFourCC("v210"))
        return 14;
    if (F == OutFourCC("v410"))
        return 15;
    const bool luma = B == D3DFMT_L8 || B == D3DFMT_L16;
    if (luma && F == OutFourCC("YUY2"))
        return 1;
    if (luma && F == OutFourCC("YV12"))
        return 2;
    if (B == D3DFMT_P8 || luma)
        return 3;
    if (B == D3DFMT_A8)
        return 4;
    if (B == D3DFMT_A8L8)
        return 5;
    return 0;
}

QString ZRL_FadeFactorInfoStr(float Factor, float Blendfactor) {
    return FloatToStrFixed(Factor, 2) + QLatin1Char('[') + FloatToStrFixed(Blendfactor, 2) + QLatin1Char(']');
}

void ZRL_AddToVideoInfoStr(QString& Text, const QString& Infos, bool Reset) {
    if (Reset || Infos.contains(QLatin1Char('\n')) || Text.size() > 1000)
        Text = Infos;
    else
        Text += Infos;
}

// ---------------------------------------------------------------------------
// Device objects shared by every destination of this output

struct TZRL_VideoTextureOutput::TDeviceObjects {
    std::shared_ptr<gl::TRenderDevice> Device;
    gl::TProgramHandle Combine;
    int32_t TargetSizeLocation = -1;
    gl::TVertexLayoutHandle Layout;
    gl::TSamplerHandle Sampler;
    gl::TBufferHandle UnitQuad; // the effect's quad: 0..1 over the viewport
    bool Failed = false;

    void Release() {
        if (!Device)
            return;
        Device->ReleaseProgram(Combine);
        Device->ReleaseVertexLayout(Layout);
        Device->ReleaseSampler(Sampler);
        Device->ReleaseBuffer(UnitQuad);
    }
};

TZRL_VideoTextureOutput::TZRL_VideoTextureOutput(IZRL_VideoTextureOutputHost* Host, TZRLClock* Clock)
    : FHost(Host), FClock(Clock ? Clock : &ZRLProgramClock()) {}

TZRL_VideoTextureOutput::~TZRL_VideoTextureOutput() {
    ReleaseDestinations();
    ReleaseBackBuffers();
    // Device objects are released where a context is current; elsewhere the
    // device frees them with its share group.
    std::shared_ptr<gl::TRenderDevice> device = FObjects ? FObjects->Device : (FHost ? FHost->OutputDevice() : nullptr);
    if (device && !device->CurrentContext().IsNil()) {
        FlushReleases(*device);
        if (FObjects)
            FObjects->Release();
    }
}

bool TZRL_VideoTextureOutput::EnsureDeviceObjects(gl::TRenderDevice& Device) {
    if (FObjects && FObjects->Device.get() == &Device)
        return !FObjects->Failed;
    FObjects = std::make_unique<TDeviceObjects>();
    FObjects->Device = FHost->OutputDevice();
    QString error;
    if (Device.CreateProgram({CombineVS, CombinePS, QStringLiteral("VideoOnTexture.Combine")}, FObjects->Combine, error) != D3D_OK) {
        RendererLog(QStringLiteral("TZRL_VideoOnTexture_Player: texture program failed: ") + error);
        FObjects->Failed = true;
        return false;
    }
    for (const gl::TProgramUniform& u : Device.ProgramUniforms(FObjects->Combine))
        if (u.Name == "TargetSize")
            FObjects->TargetSizeLocation = u.Location;
    gl::TSamplerDesc sampler;
    sampler.MinFilter = sampler.MagFilter = D3DTEXF_LINEAR;
    sampler.AddressU = sampler.AddressV = sampler.AddressW = D3DTADDRESS_CLAMP;
    TZRL_VideoVertex unit[4];
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        unit[i].X = corners[i][0];
        unit[i].Y = corners[i][1];
        unit[i].RHW = 1;
        unit[i].TU = corners[i][0];
        unit[i].TV = corners[i][1];
    }
    if (Device.CreateVertexLayout(VideoVertexLayout(), FObjects->Layout) != D3D_OK ||
        Device.CreateSampler(sampler, FObjects->Sampler) != D3D_OK ||
        Device.CreateBuffer({gl::TBufferKind::Vertex, sizeof unit, false}, unit, FObjects->UnitQuad) != D3D_OK) {
        FObjects->Failed = true;
        return false;
    }
    return true;
}

void TZRL_VideoTextureOutput::FlushReleases(gl::TRenderDevice& Device) {
    std::vector<gl::TTextureHandle> textures;
    std::vector<gl::TBufferHandle> buffers;
    {
        std::lock_guard lock(FReleaseCS);
        textures.swap(FTexturesToRelease);
        buffers.swap(FBuffersToRelease);
    }
    for (gl::TTextureHandle t : textures)
        Device.ReleaseTexture(t);
    for (gl::TBufferHandle b : buffers)
        Device.ReleaseBuffer(b);
}

// ---------------------------------------------------------------------------
// Destinations

void TZRL_VideoTextureOutput::ReleaseDestinations() {
    std::lock_guard lock(FReleaseCS);
    for (TZRL_VideoDestinationRenderData& d : FVideoDestinationRenderData) {
        if (d.VertexBuffer)
            FBuffersToRelease.push_back(d.VertexBuffer);
        // The caller's texture stays the caller's; a right-eye texture made
        // here goes.
        if (d.OwnsRightEye && d.DestTexture[1])
            FTexturesToRelease.push_back(d.DestTexture[1]);
    }
    FVideoDestinationRenderData.clear();
}

void TZRL_VideoTextureOutput::ReleaseBackBuffers() {
    std::lock_guard lock(FReleaseCS);
    for (TZRL_VideoRTBackBufferData& b : FVideoRTBackBufferData)
        for (gl::TTextureHandle t : b.Texture)
            if (t)
                FTexturesToRelease.push_back(t);
    FVideoRTBackBufferData.clear();
    FBackBuffersPending = false;
}

HRESULT TZRL_VideoTextureOutput::SetDestTexture(gl::TTextureHandle Value, bool DontStretchToTextureExtents) {
    FSurfaceAccessLock.EnterForWriting(TZRLMultiReadSingleWriteAccessSection::Infinite);
    ReleaseDestinations();
    ReleaseBackBuffers();
    HRESULT result = S_OK;
    std::shared_ptr<gl::TRenderDevice> device = FHost->OutputDevice();
    if (Value && device) {
        TZRL_VideoDestinationRenderData d;
        d.DestTexture[0] = Value;
        d.DontStretchToExtents = DontStretchToTextureExtents;
        result = device->GetTextureDesc(Value, d.DestDescr);
        if (result == D3D_OK) {
            gl::TRect v;
            if (!FHost->OutputVideoRect(v))
                v = {};
            d.DestRect = ZRL_SetDestTextureRect(v, int32_t(d.DestDescr.Width), int32_t(d.DestDescr.Height),
                                                DontStretchToTextureExtents);
            if (FStereo) {
                d.DestTexture[1] = FHost->OutputSharedRightEyeTexture(0);
                d.OwnsRightEye = false;
            }
            FVideoDestinationRenderData.push_back(d);
        } else {
            RendererLog(QStringLiteral(
                "TZRL_VideoOnTexture_Player.SetDestTexture().DestTexture[false].GetSurfaceLevel() failed"));
        }
    }
    FSurfaceAccessLock.LeaveFromWriting();
    return result;
}

bool TZRL_VideoTextureOutput::AddDestTexture(gl::TTextureHandle UsedTexture, bool DontStretchToTextureExtents) {
    if (!UsedTexture)
        return false;
    FSurfaceAccessLock.EnterForWriting(TZRLMultiReadSingleWriteAccessSection::Infinite);
    std::shared_ptr<gl::TRenderDevice> device = FHost->OutputDevice();
    bool added = false;
    if (device) {
        TZRL_VideoDestinationRenderData d;
        d.DestTexture[0] = UsedTexture;
        d.DontStretchToExtents = DontStretchToTextureExtents;
        if (device->GetTextureDesc(UsedTexture, d.DestDescr) == D3D_OK) {
            gl::TRect v;
            const bool hasVideo = FHost->OutputVideoRect(v);
            d.DestRect = ZRL_AddDestTextureRect(v, hasVideo, int32_t(d.DestDescr.Width), int32_t(d.DestDescr.Height),
                                                DontStretchToTextureExtents);
            FVideoDestinationRenderData.push_back(d);
            added = true;
        } else {
            // Without a surface the player keeps no destination at all.
            FSurfaceAccessLock.LeaveFromWriting();
            SetDestTexture({}, false);
            return false;
        }
    }
    FSurfaceAccessLock.LeaveFromWriting();
    return added;
}

bool TZRL_VideoTextureOutput::GetStereo3D_RightEyeTex(int32_t Index, gl::TTextureHandle& RightEyeTex) {
    RightEyeTex = {};
    // Read under the section: a writer may be replacing the list.
    if (TSurfaceRead read(FSurfaceAccessLock, FSkippedSurfaceReads); read.Held()) {
        if (Index >= 0 && Index < int32_t(FVideoDestinationRenderData.size()))
            RightEyeTex = FVideoDestinationRenderData[size_t(Index)].DestTexture[1];
    }
    return bool(RightEyeTex);
}

D3DFORMAT TZRL_VideoTextureOutput::Tex0Format() {
    D3DFORMAT f = D3DFMT_X8R8G8B8;
    if (TSurfaceRead read(FSurfaceAccessLock, FSkippedSurfaceReads); read.Held() && !FVideoDestinationRenderData.empty())
        f = FVideoDestinationRenderData[0].DestDescr.Format;
    return f;
}

int32_t TZRL_VideoTextureOutput::DestinationCount() {
    int32_t n = 0;
    if (TSurfaceRead read(FSurfaceAccessLock, FSkippedSurfaceReads); read.Held())
        n = int32_t(FVideoDestinationRenderData.size());
    return n;
}

gl::TRect TZRL_VideoTextureOutput::DestinationRect(int32_t Index) {
    gl::TRect r;
    if (TSurfaceRead read(FSurfaceAccessLock, FSkippedSurfaceReads); read.Held()) {
        if (Index >= 0 && Index < int32_t(FVideoDestinationRenderData.size()))
            r = FVideoDestinationRenderData[size_t(Index)].DestRect;
    }
    return r;
}

HRESULT TZRL_VideoTextureOutput::CreateDestinationVertexBuffer(gl::TRenderDevice& Device,
                                                                TZRL_VideoDestinationRenderData& D) {
    if (D.VertexBuffer)
        return S_OK;
    D.LastBlendColorByte = 255;
    const float x[4] = {0, 0, float(D.DestRect.Right + 1), float(D.DestRect.Right + 1)};
    const float y[4] = {0, float(D.DestRect.Bottom + 1), 0, float(D.DestRect.Bottom + 1)};
    const float u[4] = {0, 0, 1, 1}, v[4] = {0, 1, 0, 1};
    for (int i = 0; i < 4; ++i) {
        D.Vertexes[i] = TZRL_VideoVertex();
        D.Vertexes[i].X = x[i];
        D.Vertexes[i].Y = y[i];
        D.Vertexes[i].TU = u[i];
        D.Vertexes[i].TV = v[i];
    }
    return Device.CreateBuffer({gl::TBufferKind::Vertex, sizeof D.Vertexes, true}, D.Vertexes, D.VertexBuffer);
}

HRESULT TZRL_VideoTextureOutput::CreateDestinationStateBlock(int32_t Index) {
    if (Index < 0 || Index >= int32_t(FVideoDestinationRenderData.size()))
        return E_INVALIDARG;
    TZRL_VideoDestinationRenderData& d = FVideoDestinationRenderData[size_t(Index)];
    if (d.StateBlockReady)
        return S_OK;
    std::shared_ptr<gl::TRenderDevice> device = FHost->OutputDevice();
    if (!device)
        return E_ACCESSDENIED;
    // The recorded states become this record, applied by the draws: the
    // viewport of the destination rectangle, no depth, no culling, linear
    // clamped sampling, additive blending set per draw.
    d.Viewport = {uint32_t(std::max(0, d.DestRect.Left)), uint32_t(std::max(0, d.DestRect.Top)),
                  uint32_t(std::max(0, d.DestRect.Width())), uint32_t(std::max(0, d.DestRect.Height())), 0.0f, 1.0f};
    d.StateBlockReady = true;
    return S_OK;
}

HRESULT TZRL_VideoTextureOutput::DrawTextureToRenderTarget(gl::TTextureHandle Texture, int32_t Index, bool ClearDest,
                                                           D3DCOLOR ClearColor, float Blendfactor, int32_t Eye) {
    std::shared_ptr<gl::TRenderDevice> device = FHost->OutputDevice();
    if (!device || Index < 0 || Index >= int32_t(FVideoDestinationRenderData.size()))
        return E_INVALIDARG;
    gl::TRenderDevice& dev = *device;
    if (!EnsureDeviceObjects(dev))
        return E_FAIL;
    TZRL_VideoDestinationRenderData& d = FVideoDestinationRenderData[size_t(Index)];
    const gl::TSurfaceRef target{d.DestTexture[Eye ? 1 : 0]};
    if (target.IsNil())
        return E_FAIL;
    HRESULT hr = dev.SetRenderTargets(&target, 1, {});
    if (hr != D3D_OK)
        return hr;
    hr = CreateDestinationStateBlock(Index);
    if (hr != S_OK)
        return hr;
    hr = CreateDestinationVertexBuffer(dev, d);
    if (hr != S_OK)
        return hr;
    const int32_t b = int32_t(std::lround(Blendfactor * 255.0f));
    if (ClearDest) {
        dev.SetViewport({0, 0, d.DestDescr.Width, d.DestDescr.Height, 0, 1});
        dev.Clear(D3DCLEAR_TARGET, ClearColor, 1.0f, 0);
    }
    if (b <= 0)
        return S_OK;
    if (b != d.LastBlendColorByte) {
        d.LastBlendColorByte = uint8_t(std::min(b, 255));
        for (TZRL_VideoVertex& v : d.Vertexes)
            v.Diffuse = uint32_t(d.LastBlendColorByte) * 0x01010101u;
        dev.UpdateBuffer(d.VertexBuffer, 0, sizeof d.Vertexes, d.Vertexes);
    }
    // The destination's states.
    dev.SetViewport({0, 0, d.DestDescr.Width, d.DestDescr.Height, 0, 1});
    gl::TRasterizerState raster;
    raster.Cull = D3DCULL_NONE;
    raster.ScissorEnable = true;
    dev.SetRasterizerState(raster);
    dev.SetScissorRect(d.DestRect);
    gl::TDepthStencilState depth;
    depth.DepthEnable = false;
    depth.DepthWrite = false;
    dev.SetDepthStencilState(depth);
    gl::TBlendState blend;
    blend.Enable = true;
    blend.Src = D3DBLEND_ONE;
    blend.Dest = Blendfactor < 1.0f ? D3DBLEND_ONE : D3DBLEND_ZERO;
    dev.SetBlendState(blend);
    dev.SetProgram(FObjects->Combine);
    const float size[2] = {float(d.DestDescr.Width), float(d.DestDescr.Height)};
    dev.SetUniform(FObjects->Combine, FObjects->TargetSizeLocation, gl::TUniformType::Vec2, 1, size);
    dev.SetTexture(0, Texture);
    dev.SetSampler(0, FObjects->Sampler);
    dev.SetVertexLayout(FObjects->Layout);
    dev.SetVertexBuffer(0, d.VertexBuffer, 0, sizeof(TZRL_VideoVertex));
    hr = dev.DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    if (hr != D3D_OK)
        RendererLog(QStringLiteral("TZRL_VideoOnTexture_Player.DrawTextureToRenderTarget().DrawPrimitive() failed: ") +
                           DXErrorToStr(hr));
    raster.ScissorEnable = false;
    dev.SetRasterizerState(raster);
    dev.SetBlendState({});
    return dev.SetTexture(0, {});
}

// ---------------------------------------------------------------------------
// Back buffers

HRESULT TZRL_VideoTextureOutput::CheckCreateMBFrameBlenderTextures(D3DFORMAT Format, int32_t Width, int32_t Height,
                                                                   const gl::TRect& VideoRect, bool Multibuffer,
                                                                   bool Stereo) {
    if (!FSurfaceAccessLock.EnterForWriting(TZRLMultiReadSingleWriteAccessSection::Infinite))
        return S_OK;
    ReleaseBackBuffers();
    HRESULT result = S_OK;
    if (Width <= 0 || Height <= 0) {
        result = E_INVALIDARG;
    } else {
        FVideoRTBackBufferData.resize(Multibuffer ? 2 : 1);
        for (TZRL_VideoRTBackBufferData& b : FVideoRTBackBufferData) {
            b.Descr = gl::TTextureDesc();
            b.Descr.Width = uint32_t(Width);
            b.Descr.Height = uint32_t(Height);
            b.Descr.Format = Format;
            b.DestRect = VideoRect;
            if (EmptyRect(b.DestRect))
                b.DestRect.Left = b.DestRect.Top = 0;
            b.DestRect.Right = Width;
            b.DestRect.Bottom = Height;
        }
        FStereo = Stereo;
        // The textures are made by the render thread at its next draw.
        FBackBuffersPending = true;
    }
    FSurfaceAccessLock.LeaveFromWriting();
    return result;
}

bool TZRL_VideoTextureOutput::CreateBackBufferTextures(gl::TRenderDevice& Device) {
    if (!FBackBuffersPending)
        return true;
    FBackBuffersPending = false;
    bool ok = true;
    for (TZRL_VideoRTBackBufferData& b : FVideoRTBackBufferData)
        for (int e = 0; e < (FStereo ? 2 : 1); ++e)
            if (!b.Texture[e] && Device.CreateTexture(b.Descr, b.Texture[e]) != D3D_OK)
                ok = false;
    return ok;
}

int32_t TZRL_VideoTextureOutput::BackBufferCount() {
    int32_t n = 0;
    if (TSurfaceRead read(FSurfaceAccessLock, FSkippedSurfaceReads); read.Held())
        n = int32_t(FVideoRTBackBufferData.size());
    return n;
}

TZRL_VideoRTBackBufferData TZRL_VideoTextureOutput::BackBuffer(int32_t Index) {
    TZRL_VideoRTBackBufferData b;
    if (TSurfaceRead read(FSurfaceAccessLock, FSkippedSurfaceReads); read.Held()) {
        if (Index >= 0 && Index < int32_t(FVideoRTBackBufferData.size()))
            b = FVideoRTBackBufferData[size_t(Index)];
    }
    return b;
}

bool TZRL_VideoTextureOutput::BackBuffersHoldData() {
    bool r = false;
    if (TSurfaceRead read(FSurfaceAccessLock, FSkippedSurfaceReads); read.Held())
        r = FVideoRTBackBufferData.size() == 2 && FVideoRTBackBufferData[0].HasData && FVideoRTBackBufferData[1].HasData;
    return r;
}

bool TZRL_VideoTextureOutput::CheckHasFreeRTBackBufferData(int64_t ActualFrameTime) {
    if (FVideoRTBackBufferData.size() < 2)
        return false;
    const auto& b = FVideoRTBackBufferData;
    const auto holds = [&](size_t i) { return b[i].HasData && b[i].FrameTime == ActualFrameTime; };
    const int withData = int(b[0].HasData) + int(b[1].HasData);
    if (!holds(0) && !holds(1))
        return withData < 2;
    return withData == 1;
}

bool TZRL_VideoTextureOutput::CheckPrepareNextRTBackBufferData(int64_t t) {
    if (FVideoRTBackBufferData.size() < 2)
        return false;
    const auto& b = FVideoRTBackBufferData;
    if (!b[0].HasData || !b[1].HasData)
        return true;
    if (b[0].FrameTime == b[1].FrameTime && t != b[0].FrameTime)
        return true;
    return t != b[0].FrameTime && t != b[1].FrameTime;
}

HRESULT TZRL_VideoTextureOutput::UploadPicture(gl::TRenderDevice& Device, const TZRL_VideoSampleData& Source,
                                               gl::TTextureHandle Target, const gl::TRect& SourceRect) {
    (void)SourceRect;
    gl::TTextureDesc desc;
    HRESULT hr = Device.GetTextureDesc(Target, desc);
    if (hr != D3D_OK)
        return hr;
    const int32_t texW = int32_t(desc.Width), texH = int32_t(desc.Height);
    int32_t stride = 0;
    const uint8_t* plane0 = Source.Plane(0, stride);
    if (!plane0)
        return E_POINTER;
    const gst::THeldFrame* held = Source.HeldFrame();
    if (!held) {
        // The own image is laid out as the texture.
        const int32_t rows = std::min(texH, Source.FHeight);
        return Device.UpdateSurface({Target}, {0, 0, std::min(texW, Source.FWidth), rows}, plane0, uint32_t(stride));
    }
    const gst::TVideoFrameView& v = held->View();
    const int32_t bpp = std::max<int32_t>(1, int32_t(gl::FormatRowPitch(desc.Format, 1)));
    const int32_t yRows = std::min(texH, v.Rows[0]);
    if (v.PlaneCount == 3 && desc.Format == D3DFMT_L8 && texH > v.Rows[0]) {
        // Planar 4:2:0 in one luminance texture: the picture's rows, then
        // each chroma plane as its rows follow one another at half the
        // picture's width, as the video-source effect reads them (it takes
        // every other chroma row from the left half). The chroma rows go
        // first, while the decoder's last writes are still in the caches;
        // the luminance, the largest plane, follows.
        const int32_t quarter = (texH - yRows) / 2;
        for (int p = 1; p < 3 && hr == D3D_OK; ++p) {
            const int32_t top = yRows + (p - 1) * quarter;
            const int32_t rows = std::min(quarter, (v.Rows[p] + 1) / 2);
            if (rows > 0)
                hr = Device.UpdateSurface({Target}, {0, top, std::min(texW, v.RowBytes[p]), top + rows}, v.Planes[p],
                                          uint32_t(v.Strides[p]) * 2);
        }
        if (hr == D3D_OK)
            hr = Device.UpdateSurface({Target}, {0, 0, std::min(texW, v.RowBytes[0]), yRows}, v.Planes[0], uint32_t(v.Strides[0]));
        return hr;
    }
    // Any other layout: the planes one after the other, as a decoder writes
    // them into a locked texture.
    const int64_t pitch = int64_t(texW) * bpp;
    FStaging.assign(size_t(pitch * texH), 0);
    int64_t offset = 0;
    for (int p = 0; p < v.PlaneCount; ++p) {
        if (v.RowBytes[0] <= 0 || !v.Planes[p])
            break;
        const int64_t planePitch = pitch * v.RowBytes[p] / v.RowBytes[0];
        for (int32_t r = 0; r < v.Rows[p] && offset + planePitch * (r + 1) <= int64_t(FStaging.size()); ++r)
            std::memcpy(FStaging.data() + offset + planePitch * r, v.Planes[p] + int64_t(v.Strides[p]) * r,
                        size_t(std::min<int64_t>(v.RowBytes[p], planePitch)));
        offset += planePitch * v.Rows[p];
    }
    return Device.UpdateSurface({Target}, {0, 0, texW, texH}, FStaging.data(), uint32_t(pitch));
}

HRESULT TZRL_VideoTextureOutput::PrepareNextRTBackBufferData(const TZRL_VideoSampleData& Source,
                                                             const gl::TRect& SourceRect, int64_t ActualFrameTime,
                                                             int64_t FrameTimeToKeep, gl::TRect& TargetRect) {
    if (!FSurfaceAccessLock.Enter(10000)) {
        FSkippedSurfaceReads.fetch_add(1);
        return S_FALSE; // this frame goes without the video
    }
    std::shared_ptr<gl::TRenderDevice> device = FHost->OutputDevice();
    HRESULT result = S_FALSE;
    if (device && !FVideoRTBackBufferData.empty() && Source.HasImage()) {
        gl::TRenderDevice& dev = *device;
        FlushReleases(dev);
        CreateBackBufferTextures(dev);
        auto& b = FVideoRTBackBufferData;
        if (b[0].Texture[0]) {
            // Keep rule: the frame still needed survives in entry 1.
            if (b.size() == 2 && b[0].HasData && b[0].FrameTime == FrameTimeToKeep)
                std::swap(b[0], b[1]);
            b[0].FrameTime = ActualFrameTime;
            FVideoRTBackBufferData_StartPosition_LastAdded = ActualFrameTime;
            TargetRect = b[0].DestRect;
            result = UploadPicture(dev, Source, b[0].Texture[0], SourceRect);
            FMultibuffer_NewFrameInBuffer = SUCCEEDED(result);
            b[0].HasData = true;
            // Order rule: entry 0 holds the earlier frame.
            if (b.size() == 2 && b[1].HasData && b[1].FrameTime < b[0].FrameTime)
                std::swap(b[0], b[1]);
            if (result != S_OK && FHost->OutputInfoMode())
                FHost->OutputAddToVideoInfoStr(QStringLiteral("PrepareNextRTBackBufferData failed: ") + DXErrorToStr(result));
        }
    }
    FSurfaceAccessLock.Leave();
    return result;
}

// ---------------------------------------------------------------------------
// Blending

void TZRL_VideoTextureOutput::ShiftBlendPosition(int64_t& p, int64_t Earlier, int64_t Later) {
    const bool newFrame = FMultibuffer_NewFrameInBuffer;
    int32_t& n = FMultibufferNumberOfRenderFramesWithinVideoFrame;
    n = newFrame ? 0 : n + 1;
    int64_t& L = FCachedActualStreamPosition_Last_ForFrameShifting;
    int64_t s = FMultibuffer_FrameBlendShiftingTime;
    if (newFrame || n > 4 || p == L) {
        int64_t target = 0;
        if (p != L && n <= 4) {
            FCachedActualStreamPositionTickCount_ForFrameShifting_Last = FCachedActualStreamPositionTickCount_ForFrameShifting;
            FCachedActualStreamPositionTickCount_ForFrameShifting = FClock->NowMS();
            FCachedActualStreamSpeed_ForFrameShifting_Last = FCachedActualStreamSpeed_ForFrameShifting;
            const int64_t dtMS = std::max<int64_t>(
                5, FCachedActualStreamPositionTickCount_ForFrameShifting - FCachedActualStreamPositionTickCount_ForFrameShifting_Last);
            const double speed = double(std::llabs(p - L)) / double(dtMS * 10000);
            FCachedActualStreamSpeed_ForFrameShifting = speed;
            const int64_t d = std::llround(double(FVideoAvgRasterTimeFromMedia) * speed);
            if (L < p)
                target = (p - Earlier >= 1 && p - Earlier <= d) ? p - Earlier : d;
            else
                target = (p - Later >= -d && p - Later <= 0) ? p - Later : -d;
            L = p;
        }
        if (s != target) {
            const int64_t step = int64_t(std::lround(FHost->OutputRefreshIntervalMS())) * 10000;
            if (std::llabs(s - target) < step)
                s = target;
            else
                s += s < target ? step : -step;
        }
        FMultibuffer_FrameBlendShiftingTime = s;
    }
    p -= s;
}

float TZRL_VideoTextureOutput::FrameBlendFactor(float Blendfactor) {
    const TZRL_FrameBlendingTechnique t = FMultibuffer_FrameBlendingTechnique;
    const auto& b = FVideoRTBackBufferData;
    float f = 1.0f;
    if (b.size() >= 2 && b[1].HasData && b[0].FrameTime != b[1].FrameTime) {
        int64_t p = FCachedActualStreamPosition;
        const int64_t t0 = b[0].FrameTime, t1 = b[1].FrameTime;
        if (t == fbtNoBlend || (FHost && FHost->OutputFrameByFrame())) {
            // One frame whole: the later of the two from its start time on,
            // the earlier before (a frame starting exactly at the position
            // lies beside the frame before it, the earlier of the two).
            const bool laterIs0 = t0 > t1;
            const bool showLater = p >= std::max(t0, t1);
            f = showLater == laterIs0 ? 1.0f : 0.0f;
        } else {
            if (t == fbtShiftedLinearBlend || t == fbtShiftedSinusBlend)
                ShiftBlendPosition(p, std::min(t0, t1), std::max(t0, t1));
            f = float(double(p - t1) / double(t0 - t1));
            if (t == fbtSinusBlend || t == fbtShiftedSinusBlend || t == fbtFullFrameOnceSinusBlend)
                f = float(std::sin((double(f) - 0.5) * std::numbers::pi));
            if ((t == fbtFullFrameOnceLinearBlend || t == fbtFullFrameOnceSinusBlend) && FMultibuffer_NewFrameInBuffer)
                f = f >= 0.5f ? 1.0f : 0.0f;
            FMultibuffer_NewFrameInBuffer = false;
        }
    }
    f = std::clamp(f, 0.0f, 1.0f);
    std::lock_guard lock(FInfoCS);
    FVideoRTFadeFactorInfosStr = ZRL_FadeFactorInfoStr(f, Blendfactor);
    return f;
}

QString TZRL_VideoTextureOutput::FadeFactorInfosStr() {
    std::lock_guard lock(FInfoCS);
    return FVideoRTFadeFactorInfosStr;
}

HRESULT TZRL_VideoTextureOutput::DrawWithEffect(gl::TRenderDevice& Device, TZRL_ShaderRendering_EffectTechnique& Effect,
                                                float Factor, float Blendfactor, bool FlipVertical) {
    auto& b = FVideoRTBackBufferData;
    Effect.Lock();
    struct TUnlock {
        TZRL_ShaderRendering_EffectTechnique& E;
        ~TUnlock() { E.Unlock(); }
    } unlock{Effect};
    if (!Effect.GetEffect(true) || !Effect.BaseEffect())
        return S_FALSE;
    TZRL_ShaderRendering_Effect& fx = *Effect.BaseEffect();
    uint32_t passes = 0;
    HRESULT hr = fx.Begin(&passes);
    if (hr != D3D_OK) {
        RendererLog(QStringLiteral("RenderVideoRTBackbuffersToDestTextures.aEffect._Begin() failed: ") + DXErrorToStr(hr));
        return hr;
    }
    const auto setF = [&](const char* Name, float V) { fx.SetValue(fx.GetParameterByName(QLatin1String(Name)), &V, 4); };
    const auto setI = [&](const char* Name, int32_t V) { fx.SetValue(fx.GetParameterByName(QLatin1String(Name)), &V, 4); };
    const gl::TTextureDesc& d0 = b[0].Descr;
    setF("VideoSourceRenderer_fMasterBlendFactor", Blendfactor);
    setF("VideoSourceRenderer_fBlendFactor", Factor);
    setF("VideoSourceRenderer_fOnePixelXFactor", 1.0f / float(std::max(1u, d0.Width)));
    setF("VideoSourceRenderer_fOnePixelYFactor", 1.0f / float(std::max(1u, d0.Height)));
    setI("VideoSourceRenderer_iMethod", ZRL_VideoSourceMethod(FVideoFormat, d0.Format, FVideoSourceFormatDesc));
    setI("VideoSourceRenderer_bFlipVertical", FlipVertical ? 1 : 0);
    setI("VideoSourceRenderer_iWidthIn", int32_t(d0.Width));
    setI("VideoSourceRenderer_iHeightIn", int32_t(d0.Height));
    hr = fx.BeginPass(0);
    if (hr != D3D_OK) {
        RendererLog(QStringLiteral("RenderVideoRTBackbuffersToDestTextures.aEffect.BeginPass() failed: ") +
                           DXErrorToStr(hr));
        fx.End();
        return hr;
    }
    gl::TRasterizerState raster;
    raster.Cull = D3DCULL_NONE;
    Device.SetRasterizerState(raster);
    gl::TDepthStencilState depth;
    depth.DepthEnable = false;
    depth.DepthWrite = false;
    Device.SetDepthStencilState(depth);
    // Both frames are sampled in one pass. At the full master factor the
    // result replaces; a part of it (a crossfade between two players) is
    // added to what the other player drew, as without the effect.
    gl::TBlendState blend;
    if (Blendfactor < 1.0f) {
        blend.Enable = true;
        blend.Src = D3DBLEND_ONE;
        blend.Dest = D3DBLEND_ONE;
    }
    Device.SetBlendState(blend);
    const int32_t eyes = FUsingTwoEyes ? 2 : 1;
    for (int32_t e = 0; e < eyes && hr == D3D_OK; ++e) {
        Device.SetTexture(0, b[0].Texture[e]);
        Device.SetTexture(1, b.size() == 1 ? b[0].Texture[e] : b[1].Texture[e]);
        Device.SetSampler(0, FObjects->Sampler);
        Device.SetSampler(1, FObjects->Sampler);
        hr = Device.SetTexture(2, {});
        bool clearFirst = FHost->OutputClearFirst(e);
        for (size_t i = 0; i < FVideoDestinationRenderData.size() && hr == D3D_OK; ++i) {
            if (CreateDestinationStateBlock(int32_t(i)) != S_OK)
                break;
            TZRL_VideoDestinationRenderData& d = FVideoDestinationRenderData[i];
            const gl::TSurfaceRef target{d.DestTexture[e]};
            hr = Device.SetRenderTargets(&target, 1, {});
            if (hr != D3D_OK) {
                RendererLog(QStringLiteral(
                    "RenderVideoRTBackbuffersToDestTextures.SetRendertargetAndDepthStencilBuffer() failed"));
                break;
            }
            if (clearFirst) {
                Device.SetViewport({0, 0, d.DestDescr.Width, d.DestDescr.Height, 0, 1});
                Device.Clear(D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
            }
            Device.SetViewport(d.Viewport);
            Device.SetVertexLayout(FObjects->Layout);
            Device.SetVertexBuffer(0, FObjects->UnitQuad, 0, sizeof(TZRL_VideoVertex));
            hr = Device.DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        }
    }
    fx.EndPass();
    Device.SetTexture(0, {});
    const HRESULT last = Device.SetTexture(1, {});
    fx.End();
    return hr == D3D_OK ? last : hr;
}

HRESULT TZRL_VideoTextureOutput::RenderVideoRTBackbuffersToDestTextures(const gl::TRect& SourceRect, float Blendfactor,
                                                                        bool FlipVertical) {
    (void)SourceRect;
    if (!FSurfaceAccessLock.Enter(10000)) {
        FSkippedSurfaceReads.fetch_add(1);
        return S_FALSE; // this frame goes without the video
    }
    struct TLeave {
        TZRLMultiReadSingleWriteAccessSection& S;
        ~TLeave() { S.Leave(); }
    } leave{FSurfaceAccessLock};
    auto& b = FVideoRTBackBufferData;
    if (b.empty() || (b.size() == 2 && !b[0].HasData))
        return S_FALSE;
    std::shared_ptr<gl::TRenderDevice> device = FHost->OutputDevice();
    if (!device || !EnsureDeviceObjects(*device))
        return S_FALSE;
    gl::TRenderDevice& dev = *device;
    FlushReleases(dev);
    if (!CreateBackBufferTextures(dev))
        return E_OUTOFMEMORY;
    const float f = FrameBlendFactor(Blendfactor);
    if (TZRL_ShaderRendering_EffectTechnique* effect = FHost->OutputVideoSourceEffect())
        return DrawWithEffect(dev, *effect, f, Blendfactor, FlipVertical);

    // Without the effect: each frame drawn with its weight, the later one
    // added to the earlier.
    HRESULT hr = S_FALSE;
    const int32_t eyes = FUsingTwoEyes ? 2 : 1;
    for (int32_t e = 0; e < eyes; ++e) {
        for (size_t i = 0; i < FVideoDestinationRenderData.size(); ++i) {
            bool clearFirst = FHost->OutputClearFirst(e);
            if (Blendfactor * f > ZRL_VideoBlendDrawThreshold) {
                hr = DrawTextureToRenderTarget(b[0].Texture[e], int32_t(i), clearFirst, 0, Blendfactor * f, e);
                clearFirst = false;
                if (FAILED(hr))
                    return hr;
            }
            if (b.size() == 2 && (clearFirst || (b[1].HasData && Blendfactor * (1 - f) > ZRL_VideoBlendDrawThreshold))) {
                hr = DrawTextureToRenderTarget(b[1].Texture[e], int32_t(i), clearFirst, 0, Blendfactor * (1 - f), e);
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    return hr;
}

} // namespace marlith

namespace marlith {

namespace {

// The rehearsal's output: the device and the effect, and a clear before
// each draw as the renderer's players have.
class TZRL_RehearsalOutputHost final : public IZRL_VideoTextureOutputHost {
public:
    TZRL_RehearsalOutputHost(std::shared_ptr<gl::TRenderDevice> D, TZRL_ShaderRendering_EffectTechnique& E)
        : FDevice(std::move(D)), FEffect(E) {}
    std::shared_ptr<gl::TRenderDevice> OutputDevice() override { return FDevice; }
    TZRL_ShaderRendering_EffectTechnique* OutputVideoSourceEffect() override { return &FEffect; }
    bool OutputClearFirst(int32_t) override { return true; }

private:
    std::shared_ptr<gl::TRenderDevice> FDevice;
    TZRL_ShaderRendering_EffectTechnique& FEffect;
};

} // namespace

bool ZRL_RehearseVideoSourceEffect(const std::shared_ptr<gl::TRenderDevice>& Device,
                                   TZRL_ShaderRendering_EffectTechnique& Effect, D3DFORMAT DestinationFormat) {
    if (!Device || !Effect.BaseEffect() || !Effect.GetEffect(false))
        return false;
    // A 66 x 38 picture; its planar 4:2:0 frame takes half its height again
    // in the luminance texture, as the decoders' frames do.
    constexpr int32_t W = 66, H = 38, HIn = H * 3 / 2;
    gl::TTextureHandle destination;
    if (Device->CreateTexture({gl::TTextureKind::Texture2D, W, H, 1, 1, DestinationFormat, D3DUSAGE_RENDERTARGET},
                              destination) != D3D_OK)
        return false;
    bool ok = true;
    {
        TZRL_RehearsalOutputHost host(Device, Effect);
        TZRL_VideoTextureOutput output(&host);
        output.FVideoFormat = MAKEFOURCC('I', '4', '2', '0');
        output.FVideoSourceFormatDesc = QStringLiteral("I420");
        output.FMultibuffer_FrameBlendingTechnique = fbtLinearBlend;
        const gl::TRect picture{0, 0, W, H}, frame{0, 0, W, HIn};
        ok = output.SetDestTexture(destination, false) == D3D_OK &&
             output.CheckCreateMBFrameBlenderTextures(D3DFMT_L8, W, HIn, picture, true, false) == S_OK;
        TZRL_VideoSampleData frames[2];
        for (int k = 0; k < 2 && ok; ++k) {
            ok = frames[k].Initialize(D3DFMT_L8, W, HIn, 1.0f);
            if (ok) {
                std::memset(frames[k].Bits(), 128, size_t(frames[k].FPitch) * size_t(HIn));
                frames[k].FStartTime = k * 400000;
            }
        }
        gl::TRect target;
        // One frame: drawn at its full weight.
        ok = ok && output.PrepareNextRTBackBufferData(frames[0], frame, 0, -1, target) == D3D_OK;
        output.FCachedActualStreamPosition = 0;
        ok = ok && output.RenderVideoRTBackbuffersToDestTextures(picture, 1.0f, false) == D3D_OK;
        // Two frames, a quarter of the way from the first to the second:
        // blended.
        ok = ok && output.PrepareNextRTBackBufferData(frames[1], frame, 400000, 0, target) == D3D_OK;
        output.FCachedActualStreamPosition = 100000;
        ok = ok && output.RenderVideoRTBackbuffersToDestTextures(picture, 1.0f, false) == D3D_OK;
    }
    Device->ReleaseTexture(destination);
    return ok;
}

} // namespace marlith
