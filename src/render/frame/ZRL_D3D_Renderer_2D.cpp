/*
 * Draws the flat parts of a frame in render-target pixels: logo, info text, outlines, filled
 * rectangles and full-viewport textures. Apart from the text, which goes through the font object,
 * the drawing methods build screen-space vertices and end in Draw2DPrimitiveUPEx, which sets the
 * device states and has Prepare2DPrograms build the shaders on first use with a device. The logo
 * needs its steps in order: Check_and_Initialize_Helper_Surfaces loads bitmap and texture,
 * UpdateLogoVertexes places a quad for each head, and DrawLogoInfos draws the quad of the current
 * viewport. That shared viewport index also selects the outlines.
 */
#include "render/frame/ZRL_D3D_Renderer_2D.h"

#include "render/devices/ZRL_Renderer_Types_Formats.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/fonts/ZRL_SurfaceFont.h"

#include <QFile>
#include <QPainter>
#include <cmath>
#include <cstring>

namespace marlith {

namespace twod_detail {

// Pixel positions of the render target, mapped into the current viewport
// (uViewport: x, y, width, height); stage 0 modulates the diffuse colour
// when uUseTexture is set. Lines and points run through pixel centres
// (uLineOffset 0.5), so an outline at integer positions lights exactly the
// pixels it names; filled areas keep their edges on pixel borders.
const char* const TwoDVertexShader = R"(#version 450 core
layout(location = 0) in vec4 aPosition;
layout(location = 10) in vec4 aDiffuse;
layout(location = 2) in vec2 aTex0;
layout(location = 0) uniform vec4 uViewport;
layout(location = 2) uniform float uLineOffset;
out vec4 vDiffuse;
out vec2 vTex0;
void main() {
    vec2 p = (aPosition.xy + uLineOffset - uViewport.xy) / uViewport.zw * 2.0 - 1.0;
    // The device keeps Direct3D's row order: the first row is at the top.
    gl_Position = vec4(p.x, -p.y, aPosition.z, 1.0);
    vDiffuse = aDiffuse;
    vTex0 = aTex0;
}
)";
// Without a texture the stage reads opaque white, so operations 0 and 2 pass the diffuse colour
// through, 3 does so with alpha 1, and 1 gives opaque black.
const char* const TwoDFragmentShader = R"(#version 450 core
layout(location = 1) uniform int uUseTexture;
// Stage 0's operation: 0 colour and alpha = texture x diffuse; 1 colour =
// complement of the texture colour, alpha = texture alpha; 2 colour =
// texture x diffuse, alpha = diffuse; 3 colour = texture x diffuse, alpha 1.
layout(location = 3) uniform int uColorOp;
layout(binding = 0) uniform sampler2D uStage0;
in vec4 vDiffuse;
in vec2 vTex0;
layout(location = 0) out vec4 oColor;
void main() {
    vec4 t = uUseTexture != 0 ? texture(uStage0, vTex0) : vec4(1.0);
    if (uColorOp == 1)
        oColor = vec4(vec3(1.0) - t.rgb, t.a);
    else if (uColorOp == 2)
        oColor = vec4(t.rgb * vDiffuse.rgb, vDiffuse.a);
    else if (uColorOp == 3)
        oColor = vec4(t.rgb * vDiffuse.rgb, 1.0);
    else
        oColor = t * vDiffuse;
}
)";

// The present blit's brightness lookup: each channel of the back buffer
// through its ramp (a 256 x 1 texture), pixel for pixel.
const char* const GammaFragmentShader = R"(#version 450 core
layout(binding = 0) uniform sampler2D uStage0;
layout(binding = 1) uniform sampler2D uLookup;
in vec4 vDiffuse;
in vec2 vTex0;
layout(location = 0) out vec4 oColor;
int Index(float V) { return clamp(int(V * 255.0 + 0.5), 0, 255); }
void main() {
    vec4 c = texelFetch(uStage0, ivec2(gl_FragCoord.xy), 0);
    oColor = vec4(texelFetch(uLookup, ivec2(Index(c.r), 0), 0).r, texelFetch(uLookup, ivec2(Index(c.g), 0), 0).g,
                  texelFetch(uLookup, ivec2(Index(c.b), 0), 0).b, c.a);
}
)";

// The colour-management pass draws pre-transformed vertices like the 2D
// program, into the inputs of the built-in colour-management fragment stage.
const char* const ColorManagementVertexShader = R"(#version 450 core
layout(location = 0) in vec4 aPosition;
layout(location = 10) in vec4 aDiffuse;
layout(location = 2) in vec2 aTex0;
layout(location = 0) uniform vec4 uViewport;
layout(location = 2) uniform float uLineOffset;
layout(location = 0) out vec4 vTex0;
layout(location = 1) out vec4 vTex1;
layout(location = 2) out vec4 vTex2;
layout(location = 3) out vec4 vTex3;
layout(location = 4) out vec4 vTex4;
layout(location = 5) out vec4 vTex5;
layout(location = 6) out vec4 vTex6;
layout(location = 16) out vec4 vColour;
layout(location = 18) out vec4 vNormal;
void main() {
    vec2 p = (aPosition.xy + uLineOffset - uViewport.xy) / uViewport.zw * 2.0 - 1.0;
    gl_Position = vec4(p.x, -p.y, aPosition.z, 1.0);
    vTex0 = vec4(aTex0, 0.0, 1.0);
    vTex1 = vTex0;
    vTex2 = vTex0;
    vTex3 = vTex0;
    vTex4 = vTex0;
    vTex5 = vTex0;
    vTex6 = vTex0;
    vColour = aDiffuse;
    vNormal = vec4(0.0);
}
)";

} // namespace twod_detail

using namespace twod_detail;

// The fields add up to the 32-byte vertex of F2DLayout32. rhw fills the fourth position component,
// which the vertex stages here ignore because they write w = 1 themselves.
TD3DTLVertex ZRL_ScreenVertex(float X, float Y, float Tu, float Tv, D3DCOLOR Diffuse) {
    TD3DTLVertex v{};
    v.sx = X;
    v.sy = Y;
    v.sz = 0;
    v.rhw = 0.5f;
    v.diffuse = Diffuse;
    v.specular = 0;
    v.tu = Tu;
    v.tv = Tv;
    return v;
}

// Centres the logo horizontally in the picture and keeps it 5 pixels above the lower edge. For a
// 1920 x 1080 picture at 0,0 and a 256 x 100 bitmap, left is 960 - 128 = 832 and top is 1080 - 100
// - 5 = 975, so DestRect is 832, 975, 1088, 1075.
void ZRL_LogoVertexes(const TZRL_Renderer_Viewport& Picture, int32_t BitmapWidth, int32_t BitmapHeight,
                      const gl::TRect& SourceRect, gl::TRect& DestRect, TD3DTLVertex (&Quad)[4]) {
    const int32_t left = static_cast<int32_t>(Picture.Viewport9.X) + static_cast<int32_t>(Picture.Viewport9.Width) / 2 -
                         BitmapWidth / 2;
    const int32_t top = static_cast<int32_t>(Picture.Viewport9.Y) + static_cast<int32_t>(Picture.Viewport9.Height) -
                        BitmapHeight - 5;
    DestRect = gl::TRect{left, top, left + BitmapWidth, top + BitmapHeight};
    // The divisor is the fixed size of the logo texture, whose upper left corner holds the bitmap.
    // A bitmap 100 rows high therefore ends at tv = 100 / 256 = 0.39. Only the right and bottom of
    // SourceRect are used, so it has to start at 0,0.
    const float tu = static_cast<float>(SourceRect.Right) / 256.0f, tv = static_cast<float>(SourceRect.Bottom) / 256.0f;
    const float l = static_cast<float>(DestRect.Left), t = static_cast<float>(DestRect.Top),
                r = static_cast<float>(DestRect.Right), b = static_cast<float>(DestRect.Bottom);
    // The corners are in triangle-strip order: upper left, upper right, lower left, lower right.
    Quad[0] = ZRL_ScreenVertex(l, t, 0, 0);
    Quad[1] = ZRL_ScreenVertex(r, t, tu, 0);
    Quad[2] = ZRL_ScreenVertex(l, b, 0, tv);
    Quad[3] = ZRL_ScreenVertex(r, b, tu, tv);
}

// Packs a grey with its alpha, each rounded and then clamped: 0.5 gives 128, 1.2 gives 306 and is
// cut to 255, negative values give 0. The grey is not multiplied by alpha. Under the ONE /
// INVSRCALPHA blending of Draw2DPrimitiveUP, white 0 with alpha 0.5 dims the picture to about
// half, while white above 0 with alpha 0 only adds light.
D3DCOLOR ZRL_ViewPortFillColor(float WhiteFactor, float AlphaFactor) {
    const auto byte = [](float V) {
        return static_cast<uint32_t>(std::clamp<long>(std::lrint(V * 255.0f), 0, 255));
    };
    const uint32_t a = byte(AlphaFactor), w = byte(WhiteFactor);
    return (a << 24) | (w << 16) | (w << 8) | w;
}

// Draw2DPrimitiveUPEx switches depth test and depth write off and leaves them off, so a pass that
// needs depth after a 2D draw must have these states set again.
void TZRL_D3D_Renderer::Update_GlobalRenderStates() {
    const auto device = RenderDevice();
    if (!device)
        return;
    // Scissor off, no culling, depth test and write on, sRGB writes off.
    gl::TRasterizerState raster;
    raster.Cull = D3DCULL_NONE;
    raster.ScissorEnable = false;
    device->SetRasterizerState(raster);
    gl::TDepthStencilState depth;
    depth.DepthEnable = true;
    depth.DepthWrite = true;
    device->SetDepthStencilState(depth);
}

// Positions, counts and the buffer handle are reset together, so no old offset is applied to a new
// buffer. Usage and pool are left alone under Direct3D 11.
void TZRL_D3D_Renderer::ResetGlobalHWVertexBuffer() {
    if (!FRenderAPI_IsD3D11) {
        FGlobalHWVertexBufferUsage = 0x208u; // dynamic, write-only
        FGlobalHWVertexBufferPool = FUseSoftwareVerexProcessing ? D3DPOOL_SYSTEMMEM : D3DPOOL_DEFAULT;
    }
    FGlobalHWVertexBufferToDrawDataPos = 0;
    FGlobalHWVertexBufferToDrawDataIndex = 0;
    FGlobalHWVertexBufferNumVertices = 0;
    FGlobalHWVertexBufferToDraw = {};
    FVertexBufferNumVertices = 0;
}

void TZRL_D3D_Renderer::Check_and_Initialize_Helper_Surfaces() {
    // 1.
    ClearSurfaceTransferQuaderSize = static_cast<uint32_t>(std::min(FTransferTexture_BlockSize.load(), 1024));
    const auto device = RenderDevice();
    // 2. The clear textures: images are zeroed in place on this device, so
    // the sets stay empty.
    // 3. Coordinate cross: three axes of 501 points from -10 to 10, the
    // outer points pushed out to -100, -50, 50, 100.
    LightRangeAndDirectionVertexes.assign(101, TD3DTLVertex{});
    CoordCrossVertexes.assign(3 * 501, TD3DTLVertex{});
    // 500 steps across 20 units are 0.04 each, which puts point 250 at the origin. The evenly
    // spaced points 2 to 498 run from -9.92 to 9.92, and the two at either end reach far out to
    // make the axis look endless.
    const float step = 10.0f * 2.0f / 500.0f;
    for (int axis = 0; axis < 3; ++axis)
        for (int d = 0; d <= 500; ++d) {
            float v = -10.0f + static_cast<float>(d) * step;
            if (d == 0)
                v = -100.0f;
            else if (d == 1)
                v = -50.0f;
            else if (d == 499)
                v = 50.0f;
            else if (d == 500)
                v = 100.0f;
            // Each axis owns 501 consecutive vertices, so the second starts at index 501 and the
            // third at 1002. Only the coordinate of its own axis is written; the other two keep
            // the zero from the assign above.
            TD3DTLVertex& p = CoordCrossVertexes[static_cast<size_t>(axis * 501 + d)];
            (axis == 0 ? p.sx : axis == 1 ? p.sy : p.sz) = v;
        }
    // 4. Logo: the RGB image with its alpha map (red channel), colours
    // multiplied by alpha, at most 256 x 256.
    if (LogoBitmap.isNull()) {
        QImage rgb(QStringLiteral(":/render/BM_QUOVANTA_LOGO.png"));
        QImage alpha(QStringLiteral(":/render/BM_QUOVANTA_LOGO_ALPHAMAP.png"));
        if (!rgb.isNull()) {
            // Only larger images are scaled, and the aspect ratio is kept: 512 x 128 becomes 256 x
            // 64, while a smaller logo keeps its size.
            if (rgb.width() > 256 || rgb.height() > 256)
                rgb = rgb.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            QImage out = rgb.convertToFormat(QImage::Format_ARGB32);
            // The alpha map is stretched to the exact size of the logo, so the loop can read both
            // images at the same x and y.
            if (!alpha.isNull())
                alpha = alpha.scaled(out.size()).convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < out.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
                const auto* a = alpha.isNull() ? nullptr : reinterpret_cast<const QRgb*>(alpha.constScanLine(y));
                for (int x = 0; x < out.width(); ++x) {
                    // Without an alpha map the logo is opaque and its colours stay as they are.
                    // Any alpha in the RGB image itself is replaced.
                    const int al = a ? qRed(a[x]) : 255;
                    // The logo is drawn with source factor ONE, so the colours must already carry
                    // their alpha: red 200 at alpha 128 is stored as 200 * 128 / 255 = 100.
                    // Unmultiplied colours would shine through where the logo should be
                    // transparent.
                    line[x] = qRgba(qRed(line[x]) * al / 255, qGreen(line[x]) * al / 255, qBlue(line[x]) * al / 255, al);
                }
            }
            LogoBitmap = out;
        }
    }
    // The bitmap is loaded once and kept, while the texture is made again whenever its handle is
    // nil. Under Direct3D 11 the handle is not filled here, and DrawLogoInfos draws nothing while
    // it is nil.
    if (!LogoBitmap.isNull() && Logo_Texture.IsNil() && device && !FRenderAPI_IsD3D11) {
        gl::TTextureDesc desc;
        // The texture is 256 x 256 whatever the size of the logo, because ZRL_LogoVertexes divides
        // by that number.
        desc.Width = 256;
        desc.Height = 256;
        desc.Levels = 1;
        desc.Format = D3DFMT_A8R8G8B8;
        if (SUCCEEDED(CheckDXResult(device->CreateTexture(desc, Logo_Texture), false, false,
                                    QStringLiteral("CreateTexture failed for ") + D3DFormatToStr(D3DFMT_A8R8G8B8) +
                                        QStringLiteral(" ")))) {
            QImage full(256, 256, QImage::Format_ARGB32);
            // The area beside a smaller logo must be transparent, since linear filtering at the
            // logo's edge can mix in neighbouring texels.
            full.fill(0);
            {
                // Source mode writes the logo's pixels with their alpha in place of the canvas
                // instead of blending over it. The inner block ends the painter before the image
                // bits are read for the upload.
                QPainter p(&full);
                p.setCompositionMode(QPainter::CompositionMode_Source);
                p.drawImage(0, 0, LogoBitmap);
            }
            // ARGB32 in memory is B, G, R, A: the layout of A8R8G8B8.
            device->UpdateSurface(gl::TSurfaceRef{Logo_Texture, 0, 0}, gl::TRect{0, 0, 256, 256}, full.constBits(),
                                  static_cast<uint32_t>(full.bytesPerLine()));
        }
    }
    Logo_SourceRect = LogoBitmap.isNull() ? gl::TRect{} : gl::TRect{0, 0, LogoBitmap.width(), LogoBitmap.height()};
    // 5. The info font builds its letters for this device.
    if (auto* font = dynamic_cast<TZRL_SurfaceFont*>(InfoStr_ZRLFont.get()); font && device)
        CheckDXResult(font->InitDeviceObjects(device, true, ZRL_InfoFontCharacterSet()), false, false,
                      QStringLiteral("2DFont.InitDeviceObjects"));
}

// Writes text at a position that is remembered between calls. -1 for X or Y keeps the remembered
// value, so it cannot serve as a real coordinate. Relative positions are offset by the current
// viewport's corner for drawing only; the stored position stays without the offset.
HRESULT TZRL_D3D_Renderer::ASCII_TextOut(const QString& AText, bool AbsolutePositions, int32_t X, int32_t Y,
                                         D3DCOLOR Color, uint32_t dwFlags) {
    auto* font = dynamic_cast<TZRL_InfoFont*>(InfoStr_ZRLFont.get());
    // Returning here leaves the stored position untouched, since it is changed only below.
    if (!font || !font->Initialized())
        return E_NOINTERFACE;
    if (X != -1)
        InfoStr_TextOutPos.setX(X);
    if (Y != -1)
        InfoStr_TextOutPos.setY(Y);
    HRESULT result = S_OK;
    QPoint origin(0, 0);
    const auto device = RenderDevice();
    if (!AbsolutePositions) {
        if (device) {
            const gl::TViewport vp = device->GetViewport();
            origin = QPoint(static_cast<int>(vp.X), static_cast<int>(vp.Y));
        } else {
            result = E_FAIL;
        }
    }
    if (SUCCEEDED(result))
        result = font->DrawText(AText, origin.x() + InfoStr_TextOutPos.x(), origin.y() + InfoStr_TextOutPos.y(), Color,
                                dwFlags);
    // Moves down by the whole pixels of the text height, so calls with Y = -1 stack line under
    // line: from 100 with a height of 14.6 the next line starts at 114. The move also happens when
    // the drawing failed.
    InfoStr_TextOutPos.setY(InfoStr_TextOutPos.y() + static_cast<int>(std::trunc(font->LastTextHeight())));
    return result;
}

// Has to run again after the head layout or the logo bitmap changes, because the quads are stored
// in target pixels. Without a bitmap there is still one zeroed quad per head. Logo_DestRect is
// overwritten in each pass and ends with the rectangle of the last head.
void TZRL_D3D_Renderer::UpdateLogoVertexes() {
    const size_t heads = FHeadLayout.FViewPort.size();
    Logo_Vertexes.assign(heads, std::array<TD3DTLVertex, 4>{});
    if (LogoBitmap.isNull())
        return;
    for (size_t i = 0; i < heads; ++i) {
        TD3DTLVertex quad[4];
        ZRL_LogoVertexes(FHeadLayout.FViewPort[i], LogoBitmap.width(), LogoBitmap.height(), Logo_SourceRect,
                         Logo_DestRect, quad);
        std::copy(std::begin(quad), std::end(quad), Logo_Vertexes[i].begin());
    }
}

// The source factor ONE expects colours already multiplied by their alpha; a texel with alpha 1
// replaces the target, and one with all channels 0 leaves it unchanged.
HRESULT TZRL_D3D_Renderer::Draw2DPrimitiveUP(D3DPRIMITIVETYPE Type, uint32_t PrimitiveCount, const void* Vertices,
                                             uint32_t Stride, gl::TTextureHandle Texture) {
    // Alpha blending ONE / INVSRCALPHA.
    gl::TBlendState blend;
    blend.Enable = true;
    blend.Src = D3DBLEND_ONE;
    blend.Dest = D3DBLEND_INVSRCALPHA;
    return Draw2DPrimitiveUPEx(Type, PrimitiveCount, Vertices, Stride, Texture, blend, 0);
}

HRESULT TZRL_D3D_Renderer::Prepare2DPrograms(const std::shared_ptr<gl::TRenderDevice>& Device) {
    // A new device gets its own set, also when it sits where the old one was.
    if (!Device || F2DDevice.Is(Device.get()))
        return S_OK;
    {
        gl::TRenderDevice* device = Device.get();
        QString errors;
        // Noted before the programs are built and taken back if the main one fails, so the next
        // draw tries again instead of using a nil program.
        F2DDevice = gl::TDeviceRef(Device);
        HRESULT hr = device->CreateProgram(
            gl::TProgramSource{TwoDVertexShader, TwoDFragmentShader, QStringLiteral("Renderer 2D")}, F2DProgram, errors);
        if (FAILED(hr)) {
            RendererLog(QStringLiteral("Renderer 2D program: ") + errors);
            F2DDevice.Reset();
            return hr;
        }
        // Offsets follow the 32-byte vertex: 16 bytes of position, 4 each for the two colours,
        // then 8 for one texture coordinate pair. The longer layout appends two more pairs at 32
        // and 40, which makes 48 bytes.
        const std::vector<gl::TVertexElement> common = {
            {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0},
            {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0},
            {0, 20, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1},
            {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0}};
        device->CreateVertexLayout(common, F2DLayout32);
        auto three = common;
        three.push_back({0, 32, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1});
        three.push_back({0, 40, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 2});
        device->CreateVertexLayout(three, F2DLayout48);
        gl::TSamplerDesc sampler;
        sampler.MinFilter = D3DTEXF_LINEAR;
        sampler.MagFilter = D3DTEXF_LINEAR;
        sampler.AddressU = sampler.AddressV = D3DTADDRESS_CLAMP;
        device->CreateSampler(sampler, F2DSampler);
        // Set to nil first, so that a failed build does not leave the program of the previous
        // device behind. The failure is logged but does not stop 2D drawing.
        FGammaProgram = {};
        QString gammaErrors;
        if (FAILED(device->CreateProgram(
                gl::TProgramSource{TwoDVertexShader, GammaFragmentShader, QStringLiteral("Present brightness")},
                FGammaProgram, gammaErrors)))
            RendererLog(QStringLiteral("Present brightness program: ") + gammaErrors);
        // Targets and lookup belong to the previous device and have to be built anew on this one.
        FGammaTargets.clear();
        FGammaLookupTexture = {};
        // The colour-management program: its fragment stage is the built-in
        // effect's; without it the head is drawn uncorrected.
        FCMProgram = {};
        FCMUniforms.clear();
        QFile effect(QStringLiteral(":/effects/KTR.INTERNAL.COLORMANAGEMENT.FX.glsl"));
        if (effect.open(QIODevice::ReadOnly)) {
            const QString text = QString::fromUtf8(effect.readAll());
            // The effect text holds several entries behind markers. The fragment stage is the part
            // from this marker up to the next one, or up to the end of the text. If the resource
            // or the marker is missing, the program stays nil and Draw2DPrimitiveUPEx falls back
            // to the plain 2D program.
            const qsizetype at = text.indexOf(QStringLiteral("//@entry CM_PS"));
            if (at >= 0) {
                // 14 is the length of the marker text searched for above, so both must change
                // together.
                QString fragment = text.mid(at + 14);
                const qsizetype next = fragment.indexOf(QStringLiteral("//@entry"));
                if (next >= 0)
                    fragment.truncate(next);
                QString cmErrors;
                if (SUCCEEDED(device->CreateProgram(gl::TProgramSource{ColorManagementVertexShader,
                                                                        fragment.trimmed().toStdString(),
                                                                        QStringLiteral("Colour management")},
                                                    FCMProgram, cmErrors)))
                    FCMUniforms = device->ProgramUniforms(FCMProgram);
                else
                    RendererLog(QStringLiteral("Colour-management program: ") + cmErrors);
            }
        }
    }
    return S_OK;
}

HRESULT TZRL_D3D_Renderer::Draw2DPrimitiveUPEx(D3DPRIMITIVETYPE Type, uint32_t PrimitiveCount, const void* Vertices,
                                               uint32_t Stride, gl::TTextureHandle Texture,
                                               const gl::TBlendState& Blend, int32_t ColorOp,
                                              const gl::TRect* Scissor) {
    const auto device = RenderDevice();
    if (!device)
        return E_FAIL;
    if (const HRESULT prepared = Prepare2DPrograms(device); FAILED(prepared))
        return prepared;
    // The colour-management pass draws with its own program while active.
    const bool cm = FColorManagementPassActive && !FCMProgram.IsNil();
    const gl::TProgramHandle program = cm ? FCMProgram : F2DProgram;
    device->SetBlendState(Blend);
    // Flat drawing lies at depth 0 and goes on in call order, so it neither tests against the
    // scene nor leaves depth values behind.
    gl::TDepthStencilState depth;
    depth.DepthEnable = false;
    depth.DepthWrite = false;
    device->SetDepthStencilState(depth);
    gl::TRasterizerState raster;
    raster.Cull = D3DCULL_NONE;
    raster.ScissorEnable = Scissor != nullptr;
    if (Scissor)
        device->SetScissorRect(*Scissor);
    device->SetRasterizerState(raster);
    device->SetProgram(program);
    const gl::TViewport vp = device->GetViewport();
    // The vertex stage divides by width and height, so an empty viewport counts as 1 x 1 to avoid
    // a division by zero. With a viewport at x 100 and 800 wide, pixel 500 maps to (500 - 100) /
    // 800 * 2 - 1 = 0, the middle.
    const float viewport[4] = {static_cast<float>(vp.X), static_cast<float>(vp.Y),
                               static_cast<float>(std::max<uint32_t>(vp.Width, 1)),
                               static_cast<float>(std::max<uint32_t>(vp.Height, 1))};
    device->SetUniform(program, 0, gl::TUniformType::Vec4, 1, viewport);
    // These two uniforms belong to the fragment stage of the 2D program. While the
    // colour-management program draws, they are not sent and ColorOp has no effect.
    if (!cm) {
        const int32_t useTexture = Texture.IsNil() ? 0 : 1;
        device->SetUniform(program, 1, gl::TUniformType::Int, 1, &useTexture);
        device->SetUniform(program, 3, gl::TUniformType::Int, 1, &ColorOp);
    }
    const float lineOffset = (Type == D3DPT_LINESTRIP || Type == D3DPT_LINELIST || Type == D3DPT_POINTLIST) ? 0.5f : 0.0f;
    device->SetUniform(program, 2, gl::TUniformType::Float, 1, &lineOffset);
    device->SetTexture(0, Texture);
    device->SetSampler(0, F2DSampler);
    // A stride of 48 selects the layout with three coordinate pairs; any other stride is read as
    // the 32-byte vertex, so callers must pass one of the two.
    device->SetVertexLayout(Stride == 48 ? F2DLayout48 : F2DLayout32);
    const HRESULT hr = device->DrawPrimitiveUP(Type, PrimitiveCount, Vertices, Stride);
    // Stage 0's texture is cleared afterwards, also on failure; a scissor
    // would cut later clears.
    device->SetTexture(0, {});
    if (Scissor) {
        raster.ScissorEnable = false;
        device->SetRasterizerState(raster);
    }
    return hr;
}

void TZRL_D3D_Renderer::DrawLogoInfos() {
    const auto device = RenderDevice();
    // A negative index becomes a huge number through the cast and fails the size checks below.
    // Both lists are checked because the quads have the head count of the last UpdateLogoVertexes
    // call, which may differ from the present layout.
    const size_t i = static_cast<size_t>(FCurrentViewport_Index.load());
    if (Logo_Texture.IsNil() || !device || i >= Logo_Vertexes.size() || i >= FHeadLayout.FViewPort.size())
        return;
    const auto& v = FHeadLayout.FViewPort[i].Viewport9;
    // The quad is in target pixels and the vertex stage subtracts the viewport's corner, so the
    // viewport must be that of the same head. It stays set after the draw.
    device->SetViewport(gl::TViewport{v.X, v.Y, v.Width, v.Height, 0.0f, 1.0f});
    CheckDXResult(Draw2DPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, Logo_Vertexes[i].data(), 32, Logo_Texture), false, false,
                  QStringLiteral("DrawPrimitiveUP"));
}

void TZRL_D3D_Renderer::DrawBackBufferRect() {
    const auto device = RenderDevice();
    const size_t i = static_cast<size_t>(FCurrentViewport_Index.load());
    // The head index only decides whether to draw; the outline itself is that of the whole back
    // buffer.
    if (i >= FHeadLayout.FViewPortRectVertexes.size() || FRenderAPI_IsD3D11 || !device)
        return;
    // Switches from the head's viewport to the whole back buffer, since the outline would
    // otherwise be clipped to the head. The viewport is not put back afterwards.
    device->SetViewport(FViewPortBackBuffer);
    CheckDXResult(Draw2DPrimitiveUP(D3DPT_LINESTRIP, 4, FHeadLayout.FBackbufferRectVertexes.V, 32, {}), false, false,
                  QStringLiteral("DrawPrimitiveUP"));
}

// Draws the outline of the current head when both factors are 0 or less, and otherwise fills the
// viewport. It does not set a viewport, so the caller must have the one of this head active.
void TZRL_D3D_Renderer::DrawViewPortRect(float WhiteFactor, float AlphaFactor) {
    const auto device = RenderDevice();
    const size_t i = static_cast<size_t>(FCurrentViewport_Index.load());
    if (i >= FHeadLayout.FViewPortRectVertexes.size() || !device)
        return;
    const TD3DTLVertex* outline = FHeadLayout.FViewPortRectVertexes[i].V;
    if (WhiteFactor <= 0 && AlphaFactor <= 0) {
        // Four connected lines take five points, so the stored outline has to repeat its first
        // corner at the end.
        CheckDXResult(Draw2DPrimitiveUP(D3DPT_LINESTRIP, 4, outline, 32, {}), false, false,
                      QStringLiteral("DrawPrimitiveUP"));
        return;
    }
    const gl::TViewport vp = device->GetViewport();
    const float x = static_cast<float>(vp.X), y = static_cast<float>(vp.Y), w = static_cast<float>(vp.Width),
                h = static_cast<float>(vp.Height);
    // The outline vertices supply the remaining fields; position and colour are replaced below.
    // The new corners run lower left, upper left, lower right, upper right, because the outline's
    // order round the edge would not give a full rectangle as a strip.
    TD3DTLVertex quad[4] = {outline[0], outline[1], outline[2], outline[3]};
    const float pos[4][2] = {{x, y + h}, {x, y}, {x + w, y + h}, {x + w, y}};
    const D3DCOLOR colour = ZRL_ViewPortFillColor(WhiteFactor, AlphaFactor);
    for (int k = 0; k < 4; ++k) {
        quad[k].sx = pos[k][0];
        quad[k].sy = pos[k][1];
        quad[k].diffuse = colour;
    }
    CheckDXResult(Draw2DPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 32, {}), false, false,
                  QStringLiteral("DrawPrimitiveUP"));
}

// Draws the texture noted in F2DStage0Texture over the current viewport, so both must be set
// before the call. A nil texture means there is nothing to draw and counts as success.
HRESULT TZRL_D3D_Renderer::DrawFullTextureRect() {
    const auto device = RenderDevice();
    if (!device)
        return E_FAIL;
    const gl::TViewport vp = device->GetViewport();
    const gl::TTextureHandle texture = F2DStage0Texture;
    if (texture.IsNil())
        return S_OK;
    // With corners on pixel borders, the centre of the first pixel in a 1920-wide viewport gets u
    // = 0.5 / 1920. That is the centre of texel 0 if the texture is just as wide, so linear
    // filtering returns the texel unblurred.
    const float x = static_cast<float>(vp.X), y = static_cast<float>(vp.Y), w = static_cast<float>(vp.Width),
                h = static_cast<float>(vp.Height);
    // The texture spans the viewport 1:1 in its corners (no half-pixel shift).
    TZRL_FullTextureVertex quad[4] = {
        {x, y, 0, 0.5f, 0xFFFFFFFFu, 0, 0, 0, 0, 0, 0, 0},
        {x + w, y, 0, 0.5f, 0xFFFFFFFFu, 0, 1, 0, 1, 0, 1, 0},
        {x, y + h, 0, 0.5f, 0xFFFFFFFFu, 0, 0, 1, 0, 1, 0, 1},
        {x + w, y + h, 0, 0.5f, 0xFFFFFFFFu, 0, 1, 1, 1, 1, 1, 1},
    };
    // The white diffuse colour leaves the texels unchanged. The stride of 48 covers three equal
    // coordinate pairs, of which the vertex stages here read the first.
    return CheckDXResult(Draw2DPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 48, texture), false, false,
                         QStringLiteral("DrawPrimitiveUP"));
}

} // namespace marlith
