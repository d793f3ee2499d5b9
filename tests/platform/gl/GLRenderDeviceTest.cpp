// The OpenGL render device on Mesa through EGL surfaceless: clears, textured
// draws, depth, culling, read-back and a second context of the share group.

#include "platform/gl/GLRenderDevice.h"

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <string>
#include <thread>

using namespace marlith;
using namespace marlith::gl;

namespace {

// Side of the square colour and depth targets, in pixels. PixelAt and ReadTarget also use it as
// the row length of an image, so they fit images exactly this wide. The tests pick sample points
// as fractions of it: Size / 4 is pixel 16 and 3 * Size / 4 is pixel 48, the middles of the two
// 32-pixel halves.
constexpr uint32_t Size = 64;

// Passes positions through with w = 1, so the vertices are given in clip space and their Z is the
// depth a test asks for. Locations 0 and 2 have to agree with where the device puts the POSITION
// and TEXCOORD elements of the layout made in SetUp.
const char* QuadVertexShader = R"(#version 450
layout(location = 0) in vec3 Position;
layout(location = 2) in vec2 TexCoord0;
layout(location = 0) out vec2 vTex;
void main() {
    vTex = TexCoord0;
    gl_Position = vec4(Position, 1.0);
}
)";

// A white Tint shows the texel unchanged, and a white texel shows the Tint itself; the tests use
// both. Binding 0 is the slot UseQuadProgram fills. Tint has to contribute to the output, because
// a linker may drop an unused uniform and SetUp would then not find its location.
const char* QuadFragmentShader = R"(#version 450
layout(location = 0) in vec2 vTex;
layout(binding = 0) uniform sampler2D Image;
uniform vec4 Tint;
layout(location = 0) out vec4 Colour;
void main() {
    Colour = texture(Image, vTex) * Tint;
}
)";

// Five floats, 20 bytes without padding. SetUp's layout names the texture coordinate by its byte
// offset 12, so a change to the order or type of the fields needs the same change there; the
// strides follow through sizeof.
struct TQuadVertex {
    float X, Y, Z;
    float U, V;
};

// A quad over the whole target at depth Z, as a strip: top-left, top-right,
// bottom-left, bottom-right (clockwise on screen, the front side).
std::array<TQuadVertex, 4> FullQuad(float Z) {
    // V is 0 where Y is 1, which puts row 0 of the image at the top of the target. The strip gives
    // the triangles 0-1-2 and 1-2-3; strip rules flip the winding of every second triangle, so
    // both count as clockwise.
    return {{{-1, 1, Z, 0, 0}, {1, 1, Z, 1, 0}, {-1, -1, Z, 0, 1}, {1, -1, Z, 1, 1}}};
}

// One pixel of a read-back A8R8G8B8 image as 0xAARRGGBB.
D3DCOLOR PixelAt(const std::vector<uint8_t>& Image, uint32_t X, uint32_t Y) {
    // The format is a little-endian 32-bit value, so its bytes lie in memory as blue, green, red,
    // alpha. Pixel (5, 5) starts at byte (5 * 64 + 5) * 4 = 1300. There is no bounds check: X and
    // Y must be below Size and the rows must follow each other without padding.
    const uint8_t* p = Image.data() + (static_cast<size_t>(Y) * Size + X) * 4;
    return D3DCOLOR_ARGB(p[3], p[2], p[1], p[0]);
}

// Gives each test a new device with a bound colour and depth target, the quad program and a small
// image, so render state changed by one test does not reach the next. Creating the device leaves
// its main context current on the test's thread, which is why the tests can call it straight away.
// Device is declared first and is therefore destroyed after the handles.
class GLRenderDeviceTest : public ::testing::Test {
protected:
    // Runs before each test body. The order matters: the program must exist before its uniforms
    // can be looked up, and the Tint location must be known before SetTint. A fatal failure here
    // makes GoogleTest skip the body, so tests can rely on all the members being set.
    void SetUp() override {
        QString error;
        Device = CreateGLRenderDevice({}, error);
        ASSERT_TRUE(Device) << error.toStdString();
        TTextureDesc rt;
        rt.Width = rt.Height = Size;
        rt.Format = D3DFMT_A8R8G8B8;
        rt.Usage = D3DUSAGE_RENDERTARGET;
        ASSERT_EQ(Device->CreateTexture(rt, Target), D3D_OK);
        // Starts from the colour description so that both attachments keep the same size; format
        // and usage are what differ.
        TTextureDesc depth = rt;
        depth.Format = D3DFMT_D24S8;
        depth.Usage = D3DUSAGE_DEPTHSTENCIL;
        ASSERT_EQ(Device->CreateTexture(depth, Depth), D3D_OK);
        const TSurfaceRef colour{Target};
        // Clears and draws go to this pair until a test binds something else. Apart from the
        // viewport test nobody sets a viewport, so the others rely on it covering the whole 64 x
        // 64 target after this call.
        ASSERT_EQ(Device->SetRenderTargets(&colour, 1, TSurfaceRef{Depth}), D3D_OK);

        QString log;
        ASSERT_EQ(Device->CreateProgram({QuadVertexShader, QuadFragmentShader, QStringLiteral("quad")},
                                        Program, log),
                  D3D_OK)
            << log.toStdString();
        // The linker chooses uniform locations, so the shader's name is the way to find this one.
        // 0 is a valid location; the -1 the member starts with means not found and stops the
        // set-up at the check below.
        for (const auto& u : Device->ProgramUniforms(Program))
            if (u.Name == "Tint")
                TintLocation = u.Location;
        ASSERT_GE(TintLocation, 0);
        // OpenGL starts uniforms at zero, which would multiply every texel to transparent black.
        // Tests that change the tint and then want the plain image have to set white again.
        SetTint(1, 1, 1, 1);
        // Both elements come from stream 0, the stream DrawBuffer binds. The second starts at byte
        // 12, after the three 4-byte floats of the position.
        const std::vector<TVertexElement> layout{
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0},
        };
        ASSERT_EQ(Device->CreateVertexLayout(layout, Layout), D3D_OK);
        TSamplerDesc point;
        point.AddressU = point.AddressV = D3DTADDRESS_CLAMP;
        ASSERT_EQ(Device->CreateSampler(point, Sampler), D3D_OK);
        // A 2 x 2 image: red, green on the top row; blue, white below.
        TTextureDesc img;
        img.Width = img.Height = 2;
        ASSERT_EQ(Device->CreateTexture(img, Image), D3D_OK);
        // Texels are written as 0xAARRGGBB, the same form PixelAt returns, so they compare
        // directly with a read-back. The pitch of 8 below is two 4-byte texels. Four different
        // colours let a flip, a mirroring or a swap of channels show up.
        const uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
        ASSERT_EQ(Device->UpdateSurface(TSurfaceRef{Image}, TRect{0, 0, 2, 2}, texels, 8), D3D_OK);
    }

    // The value is stored in Program, not in the draw, so it stays through later clears and draws
    // until the next call. The program need not be the bound one at that moment. A failed check
    // leaves this helper but not the test that called it.
    void SetTint(float R, float G, float B, float A) {
        const float tint[4] = {R, G, B, A};
        ASSERT_EQ(Device->SetUniform(Program, TintLocation, TUniformType::Vec4, 1, tint), D3D_OK);
    }

    // Sets everything a quad draw needs besides its vertices, so a draw does not depend on what an
    // earlier one left bound. The checks return from this function alone, hence the
    // ASSERT_NO_FATAL_FAILURE around its calls: it keeps the caller from drawing with half of the
    // state set.
    void UseQuadProgram(TTextureHandle Texture) {
        ASSERT_EQ(Device->SetProgram(Program), D3D_OK);
        ASSERT_EQ(Device->SetTexture(0, Texture), D3D_OK);
        ASSERT_EQ(Device->SetSampler(0, Sampler), D3D_OK);
        ASSERT_EQ(Device->SetVertexLayout(Layout), D3D_OK);
    }

    // The strip of four vertices in Buffer, with the image.
    void DrawBuffer(TBufferHandle Buffer) {
        ASSERT_NO_FATAL_FAILURE(UseQuadProgram(Image));
        ASSERT_EQ(Device->SetVertexBuffer(0, Buffer, 0, sizeof(TQuadVertex)), D3D_OK);
        // The last argument counts primitives, not vertices: two triangles of a strip use four
        // vertices.
        ASSERT_EQ(Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    }

    void DrawQuad(TTextureHandle Texture, float Z) {
        ASSERT_NO_FATAL_FAILURE(UseQuadProgram(Texture));
        const auto quad = FullQuad(Z);
        // The vertices are a local array that ends with this function, so the device has to have
        // taken them by the time the call returns.
        ASSERT_EQ(Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(TQuadVertex)), D3D_OK);
    }

    // Returns a value, which rules out the ASSERT macros since they return nothing. When the read
    // fails the image stays all zero, so pixel checks for opaque colours fail too. Texture must be
    // Size x Size with four bytes per pixel.
    std::vector<uint8_t> ReadTarget(TTextureHandle Texture) {
        std::vector<uint8_t> image(Size * Size * 4);
        EXPECT_EQ(Device->ReadSurface(TSurfaceRef{Texture}, TRect{0, 0, Size, Size}, image.data(), Size * 4),
                  D3D_OK);
        return image;
    }

    std::unique_ptr<TRenderDevice> Device;
    TTextureHandle Target, Depth, Image;
    TProgramHandle Program;
    int32_t TintLocation = -1;
    TVertexLayoutHandle Layout;
    TSamplerHandle Sampler;
};

TEST_F(GLRenderDeviceTest, ReportsAnOpenGL45CoreDeviceWithItsFormats) {
    const TRenderDeviceInfo info = Device->Info();
    // Compares the beginning only, because a driver's version string goes on after the number.
    EXPECT_TRUE(info.Version.startsWith(QStringLiteral("4.5"))) << info.Version.toStdString();
    EXPECT_GE(info.MaxTextureWidth, 4096u);
    EXPECT_EQ(Device->CheckDeviceFormat(D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8), D3D_OK);
    EXPECT_EQ(Device->CheckDeviceFormat(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8), D3D_OK);
    // INTZ is the Direct3D 9 depth format that shaders can sample, so it is asked for as a
    // texture, while D24S8 above is asked for as a plain surface.
    EXPECT_EQ(Device->CheckDeviceFormat(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, FOURCC_INTZ), D3D_OK);
    // Formats the device does not hold, and usages a format cannot have.
    EXPECT_EQ(Device->CheckDeviceFormat(0, D3DRTYPE_TEXTURE, D3DFMT_P8), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(Device->CheckDeviceFormat(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_A8R8G8B8),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(Device->CheckDeviceFormat(D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_L8),
              D3DERR_NOTAVAILABLE);
    // Starts at 0 so that the 1 checked below must have been written by the device. The later
    // request for 3 samples is a count the device has to refuse.
    uint32_t levels = 0;
    EXPECT_EQ(Device->CheckDeviceMultiSampleType(D3DFMT_A8R8G8B8, D3DMULTISAMPLE_4_SAMPLES, &levels), D3D_OK);
    EXPECT_EQ(levels, 1u);
    EXPECT_EQ(Device->CheckDeviceMultiSampleType(D3DFMT_A8R8G8B8, 3, &levels), D3DERR_NOTAVAILABLE);
}

TEST_F(GLRenderDeviceTest, ClearFillsTheTargetWithTheColour) {
    // Clears colour and depth in one call. The nine points checked are the corners, the edge
    // middles and the centre (0, 32 and 63 on both axes), so a clear that misses a border or part
    // of the target shows. The channels differ, so a swapped order shows as well.
    ASSERT_EQ(Device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0), D3D_OK);
    const auto image = ReadTarget(Target);
    for (uint32_t y : {0u, Size / 2, Size - 1})
        for (uint32_t x : {0u, Size / 2, Size - 1})
            EXPECT_EQ(PixelAt(image, x, y), 0xFF102030u) << x << "," << y;
}

TEST_F(GLRenderDeviceTest, ClearWithRectanglesKeepsTheRest) {
    ASSERT_EQ(Device->Clear(D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    // Left, top, right, bottom, with right and bottom exclusive: columns 0 to 7 and rows 0 to 3.
    // Pixel (7, 3) is the last one inside; (8, 3) and (7, 4) are the first outside. OpenGL counts
    // rows from the bottom, so without a conversion the white block would land in rows 60 to 63.
    const TRect topLeft{0, 0, 8, 4};
    ASSERT_EQ(Device->Clear(D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0, &topLeft, 1), D3D_OK);
    const auto image = ReadTarget(Target);
    EXPECT_EQ(PixelAt(image, 7, 3), 0xFFFFFFFFu);
    EXPECT_EQ(PixelAt(image, 8, 3), 0xFF000000u);
    EXPECT_EQ(PixelAt(image, 7, 4), 0xFF000000u);
}

TEST_F(GLRenderDeviceTest, TexturedQuadKeepsTheImageUpright) {
    ASSERT_EQ(Device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
    DrawQuad(Image, 0.5f);
    const auto image = ReadTarget(Target);
    // Row 0 of the image is the top row of the target.
    EXPECT_EQ(PixelAt(image, Size / 4, Size / 4), 0xFFFF0000u);
    // Each texel covers 32 x 32 pixels and the four points lie near the texel centres, away from
    // the borders between texels.
    EXPECT_EQ(PixelAt(image, 3 * Size / 4, Size / 4), 0xFF00FF00u);
    EXPECT_EQ(PixelAt(image, Size / 4, 3 * Size / 4), 0xFF0000FFu);
    EXPECT_EQ(PixelAt(image, 3 * Size / 4, 3 * Size / 4), 0xFFFFFFFFu);
}

// Each object has a vertex buffer of its own and all draw through one
// layout: every draw takes its own buffer's geometry, also after a buffer
// went and another (maybe of the same driver name) came.
TEST_F(GLRenderDeviceTest, VertexBuffersOfOneLayoutEachDrawTheirOwnGeometry) {
    // Makes a rectangle in the vertex order of FullQuad, Y1 being the upper edge. All corners
    // carry texture coordinate (0, 0), so colour tells the draws apart by tint and position alone.
    // The caller owns the buffer and releases it.
    const auto buffer = [&](float X0, float X1, float Y0, float Y1) {
        const std::array<TQuadVertex, 4> quad{{{X0, Y1, 0.5f, 0, 0}, {X1, Y1, 0.5f, 0, 0}, {X0, Y0, 0.5f, 0, 0},
                                                {X1, Y0, 0.5f, 0, 0}}};
        TBufferHandle b;
        EXPECT_EQ(Device->CreateBuffer({TBufferKind::Vertex, sizeof quad, false}, quad.data(), b), D3D_OK);
        return b;
    };
    const auto draw = [&](TBufferHandle B, float R, float G, float Bl) {
        SetTint(R, G, Bl, 1);
        DrawBuffer(B);
    };
    // The image's top-left texel is red: the tint picks what shows of it.
    TBufferHandle left = buffer(-1, 0, -1, 1), right = buffer(0, 1, -1, 1);
    // Every round switches from left to right and the next one back again, so a device that
    // remembers which buffer the layout last used has to notice each change. The clear removes the
    // previous round's picture, which could otherwise hide a draw that went to the wrong half.
    for (int round = 0; round < 6; ++round) {
        ASSERT_EQ(Device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
        draw(left, 1, 1, 1);
        draw(right, 0.5f, 1, 1);
        const auto image = ReadTarget(Target);
        ASSERT_EQ(PixelAt(image, Size / 4, Size / 2), 0xFFFF0000u) << "round " << round;
        // Red 1 times tint 0.5 is 127.5 of 255, which may round to 127 or 128, so red gets a
        // tolerance of one. The mask 0xFF00FFFF leaves red out and checks alpha, green and blue
        // exactly.
        const D3DCOLOR half = PixelAt(image, 3 * Size / 4, Size / 2);
        ASSERT_EQ(half & 0xFF00FFFFu, 0xFF000000u) << "round " << round;
        ASSERT_NEAR(int((half >> 16) & 0xFF), 128, 1) << "round " << round;
    }
    // Releasing before the next buffer is made gives the driver the chance to hand out the same
    // name again. The new geometry is the upper half, rows 0 to 31. If the old left half were
    // still drawn, (16, 48) would be red and (48, 16) black, the reverse of what is expected for
    // both.
    Device->ReleaseBuffer(left);
    const TBufferHandle top = buffer(-1, 1, 0, 1);
    ASSERT_EQ(Device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
    draw(top, 1, 1, 1);
    const auto image = ReadTarget(Target);
    EXPECT_EQ(PixelAt(image, Size / 4, Size / 4), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(image, Size / 4, 3 * Size / 4), 0xFF000000u);
    EXPECT_EQ(PixelAt(image, 3 * Size / 4, Size / 4), 0xFFFF0000u);
    Device->ReleaseBuffer(right);
    Device->ReleaseBuffer(top);
}

// Index buffers taking turns on one vertex buffer: each draw takes its own
// indices, also from a buffer made after another went.
TEST_F(GLRenderDeviceTest, IndexBuffersTakingTurnsEachDrawTheirOwnTriangle) {
    const auto quad = FullQuad(0.5f);
    TBufferHandle vertices;
    ASSERT_EQ(Device->CreateBuffer({TBufferKind::Vertex, sizeof quad, false}, quad.data(), vertices), D3D_OK);
    // The element type is 16 bits wide and has to match the D3DFMT_INDEX16 given when the buffer
    // is bound.
    const auto indices = [&](std::array<uint16_t, 3> I) {
        TBufferHandle b;
        EXPECT_EQ(Device->CreateBuffer({TBufferKind::Index, sizeof I, false}, I.data(), b), D3D_OK);
        return b;
    };
    // Top left, top right, bottom left: the upper left triangle; top right,
    // bottom right, bottom left: the lower right one (both clockwise).
    const std::array<uint16_t, 3> upper{0, 1, 2}, lower{1, 3, 2};
    // In OpenGL the index buffer binding is part of the vertex array object, not global state. All
    // draws here share one layout, so this test catches a device that believes an index buffer is
    // still bound there when it is not.
    const auto draw = [&](TBufferHandle I) {
        ASSERT_NO_FATAL_FAILURE(UseQuadProgram(Image));
        ASSERT_EQ(Device->SetVertexBuffer(0, vertices, 0, sizeof(TQuadVertex)), D3D_OK);
        ASSERT_EQ(Device->SetIndexBuffer(I, D3DFMT_INDEX16), D3D_OK);
        ASSERT_EQ(Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 1), D3D_OK);
    };
    // The texel under the upper left corner is red, under the lower right
    // one white; neither is black.
    const auto shows = [&](bool Upper, bool Lower, const char* What) {
        const auto image = ReadTarget(Target);
        EXPECT_EQ(PixelAt(image, Size / 8, Size / 8) != 0xFF000000u, Upper) << What;
        EXPECT_EQ(PixelAt(image, 7 * Size / 8, 7 * Size / 8) != 0xFF000000u, Lower) << What;
    };
    TBufferHandle a = indices(upper);
    const TBufferHandle b = indices(lower);
    for (int round = 0; round < 6; ++round) {
        ASSERT_EQ(Device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
        draw(round % 2 ? b : a);
        shows(round % 2 == 0, round % 2 == 1, round % 2 ? "lower" : "upper");
    }
    // The handle a stood for the upper triangle; its successor holds the lower one. Indices left
    // over from the released buffer would colour (8, 8) and leave (56, 56) black.
    Device->ReleaseBuffer(a);
    a = indices(lower);
    ASSERT_EQ(Device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
    draw(a);
    shows(false, true, "the new buffer's lower triangle");
    for (TBufferHandle h : {a, b, vertices})
        Device->ReleaseBuffer(h);
}

TEST_F(GLRenderDeviceTest, ViewportPlacesTheDrawingFromTheTopLeft) {
    ASSERT_EQ(Device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
    // A 32 x 16 area at the top left, with the full depth range. The whole quad shrinks into it,
    // so (2, 2) is still in the red texel, while (2, 17) is just below the area and (33, 2) just
    // to its right. Counted from the bottom, as OpenGL does, it would fill rows 48 to 63.
    ASSERT_EQ(Device->SetViewport(TViewport{0, 0, Size / 2, Size / 4, 0.0f, 1.0f}), D3D_OK);
    SetTint(1, 1, 1, 1);
    DrawQuad(Image, 0.5f);
    const auto image = ReadTarget(Target);
    EXPECT_EQ(PixelAt(image, 2, 2), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(image, 2, Size / 4 + 1), 0xFF000000u);
    EXPECT_EQ(PixelAt(image, Size / 2 + 1, 2), 0xFF000000u);
}

TEST_F(GLRenderDeviceTest, CullingFollowsClockwiseFrontFaces) {
    struct TCase {
        D3DCULL Cull;
        bool Visible;
    };
    // The cull mode names the winding that is removed. FullQuad is clockwise, so it survives
    // D3DCULL_CCW and disappears under D3DCULL_CW. OpenGL's own default takes counter-clockwise as
    // the front, so the device has to set this up.
    for (const TCase c : {TCase{D3DCULL_NONE, true}, TCase{D3DCULL_CCW, true}, TCase{D3DCULL_CW, false}}) {
        ASSERT_EQ(Device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
        TRasterizerState raster;
        raster.Cull = c.Cull;
        ASSERT_EQ(Device->SetRasterizerState(raster), D3D_OK);
        DrawQuad(Image, 0.5f);
        const auto image = ReadTarget(Target);
        EXPECT_EQ(PixelAt(image, Size / 4, Size / 4), c.Visible ? 0xFFFF0000u : 0xFF000000u)
            << "cull " << c.Cull;
    }
}

TEST_F(GLRenderDeviceTest, DepthRunsFromZeroToOne) {
    ASSERT_EQ(Device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
    // Depth 0 is the near plane and passes; then a farther quad fails the test.
    SetTint(1, 0, 0, 1);
    // The point checked later, (48, 48), lies in the white texel, so it shows the tint of
    // whichever quad won: red for this one, green if the farther quad at 0.7 were let through.
    DrawQuad(Image, 0.0f);
    SetTint(0, 1, 0, 1);
    DrawQuad(Image, 0.7f);
    auto image = ReadTarget(Target);
    EXPECT_EQ(PixelAt(image, 3 * Size / 4, 3 * Size / 4), 0xFFFF0000u);
    // Clearing the depth to 0.5 lets only nearer drawing through.
    ASSERT_EQ(Device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 0.5f, 0), D3D_OK);
    SetTint(1, 1, 1, 1);
    // 0.6 is behind the cleared depth of 0.5 and leaves the target black. As the draw is rejected,
    // the stored depth stays 0.5 for the next one.
    DrawQuad(Image, 0.6f);
    image = ReadTarget(Target);
    EXPECT_EQ(PixelAt(image, 3 * Size / 4, 3 * Size / 4), 0xFF000000u);
    // This draw tells the depth ranges apart. With Z from 0 to 1, 0.4 is nearer than 0.5 and
    // passes. With OpenGL's default clip range of -1 to 1 it would become (0.4 + 1) / 2 = 0.7 and
    // be rejected.
    DrawQuad(Image, 0.4f);
    image = ReadTarget(Target);
    EXPECT_EQ(PixelAt(image, 3 * Size / 4, 3 * Size / 4), 0xFFFFFFFFu);
}

TEST_F(GLRenderDeviceTest, MultisampledTargetResolvesThroughStretchRect) {
    TTextureDesc ms;
    ms.Width = ms.Height = Size;
    ms.Usage = D3DUSAGE_RENDERTARGET;
    ms.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
    TTextureHandle msTarget;
    ASSERT_EQ(Device->CreateTexture(ms, msTarget), D3D_OK);
    const TSurfaceRef colour{msTarget};
    // Binds no depth surface: Depth has one sample per pixel, and the attachments of a framebuffer
    // must agree in their sample count.
    ASSERT_EQ(Device->SetRenderTargets(&colour, 1, TSurfaceRef{}), D3D_OK);
    ASSERT_EQ(Device->Clear(D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    // Null rectangles stand for the whole surfaces. Source and destination have the same size, so
    // this is a pure resolve without scaling. Target is single-sampled and can then be read back.
    ASSERT_EQ(Device->StretchRect(colour, nullptr, TSurfaceRef{Target}, nullptr, D3DTEXF_NONE), D3D_OK);
    EXPECT_EQ(PixelAt(ReadTarget(Target), 5, 5), 0xFF00FF00u);
    // A multisampled image cannot be read back directly.
    std::vector<uint8_t> pixels(Size * Size * 4);
    EXPECT_EQ(Device->ReadSurface(colour, TRect{0, 0, Size, Size}, pixels.data(), Size * 4),
              D3DERR_INVALIDCALL);
    Device->ReleaseTexture(msTarget);
}

TEST_F(GLRenderDeviceTest, TextureUploadedOnAnotherThreadIsDrawnAfterItsEvent) {
    // The context is made here on the test's thread and bound on the loader's. Textures are shared
    // between the contexts, so the handle made there can be drawn here.
    TContextHandle loaderContext;
    ASSERT_EQ(Device->CreateContext(QStringLiteral("Loader"), loaderContext), D3D_OK);
    TTextureHandle uploaded;
    TQueryHandle done;
    std::thread loader([&] {
        ASSERT_EQ(Device->MakeCurrent(loaderContext), D3D_OK);
        TTextureDesc img;
        img.Width = img.Height = 2;
        ASSERT_EQ(Device->CreateTexture(img, uploaded), D3D_OK);
        const uint32_t texels[4] = {0xFF804020, 0xFF804020, 0xFF804020, 0xFF804020};
        ASSERT_EQ(Device->UpdateSurface(TSurfaceRef{uploaded}, TRect{0, 0, 2, 2}, texels, 8), D3D_OK);
        ASSERT_EQ(Device->CreateQuery(TQueryKind::Event, done), D3D_OK);
        // Ends the query, which places the event behind the upload in this context's commands;
        // issued earlier, it would say nothing about the texture.
        ASSERT_EQ(Device->IssueQuery(done, false), D3D_OK);
        // Unbinds the context before the thread ends, since the test's thread releases it later.
        Device->MakeCurrent({});
    });
    // The join makes the two handles written by the loader readable here. A failed ASSERT in the
    // lambda ends just the lambda, so the check after the join is what stops the test if no
    // texture was made.
    loader.join();
    ASSERT_FALSE(uploaded.IsNil());
    // The join orders the threads on the CPU but not the commands of two contexts on the GPU. This
    // wait puts the draw below after the upload.
    ASSERT_EQ(Device->WaitQueryOnGPU(done), D3D_OK);
    ASSERT_EQ(Device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
    DrawQuad(uploaded, 0.5f);
    EXPECT_EQ(PixelAt(ReadTarget(Target), Size / 2, Size / 2), 0xFF804020u);
    // The query belonged to the loader's context, which goes with it.
    EXPECT_EQ(Device->ReleaseContext(loaderContext), D3D_OK);
    EXPECT_EQ(Device->GetQueryData(done, true, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(Device->ReleaseContext(Device->MainContext()), D3DERR_INVALIDCALL);
}

TEST_F(GLRenderDeviceTest, CallsWithoutACurrentContextAreRefused) {
    // A current context belongs to one thread, so this new thread starts without one. The checks
    // are EXPECT so that a failure of one call does not skip the others.
    std::thread other([&] {
        TTextureHandle t;
        TTextureDesc d;
        EXPECT_EQ(Device->CreateTexture(d, t), D3DERR_INVALIDCALL);
        EXPECT_EQ(Device->Clear(D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
        // The main context is current on the test's thread, not here.
        EXPECT_EQ(Device->MakeCurrent(Device->MainContext()), D3DERR_INVALIDCALL);
    });
    other.join();
}

TEST_F(GLRenderDeviceTest, TextureLivesUntilItsLastReferenceIsReleased) {
    TTextureDesc desc;
    TTextureHandle texture;
    ASSERT_EQ(Device->CreateTexture(desc, texture), D3D_OK);
    // Creation gives one reference and this makes two. The first release leaves one, so the
    // description can still be read; the second ends the texture and its handle is refused from
    // then on. GetTextureDesc serves as the test for whether the handle is alive.
    Device->AddRefTexture(texture);
    Device->ReleaseTexture(texture);
    TTextureDesc back;
    EXPECT_EQ(Device->GetTextureDesc(texture, back), D3D_OK);
    Device->ReleaseTexture(texture);
    EXPECT_EQ(Device->GetTextureDesc(texture, back), D3DERR_INVALIDCALL);
    // Released on a thread without a context, the texture goes with the next
    // call that has one.
    ASSERT_EQ(Device->CreateTexture(desc, texture), D3D_OK);
    std::thread other([&] { Device->ReleaseTexture(texture); });
    other.join();
    EXPECT_EQ(Device->GetTextureDesc(texture, back), D3DERR_INVALIDCALL);
}

TEST_F(GLRenderDeviceTest, UploadsReadEachRowAtTheDataPitch) {
    // A 3 x 2 image of one-byte and of four-byte texels, its rows Pitch bytes
    // apart: in whole texels the driver reads them in place, otherwise they
    // are repacked. An upload at the exact pitch afterwards reads its rows
    // one after the other.
    struct TCase {
        D3DFORMAT Format;
        uint32_t Pitch;
    };
    // One-byte texels make any pitch a whole number of texels, yet a pitch of 3 does not fit
    // OpenGL's default row alignment of 4. With four-byte texels, 16 is 4 texels per row, while 14
    // is 3.5 and cannot be given as a row length.
    const TCase cases[] = {{D3DFMT_L8, 3}, {D3DFMT_L8, 4}, {D3DFMT_L8, 7},
                           {D3DFMT_A8R8G8B8, 12}, {D3DFMT_A8R8G8B8, 16}, {D3DFMT_A8R8G8B8, 14}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.Format << ", pitch " << c.Pitch);
        TTextureDesc desc;
        desc.Width = 3;
        desc.Height = 2;
        desc.Format = c.Format;
        TTextureHandle texture;
        ASSERT_EQ(Device->CreateTexture(desc, texture), D3D_OK);
        const uint32_t rowBytes = FormatRowPitch(c.Format, 3);
        // The second upload goes into the same texture. OpenGL's unpack row length stays set until
        // it is changed, so a length left over from the first pitch would make this one skip bytes
        // between its rows.
        for (const uint32_t pitch : {c.Pitch, rowBytes}) {
            // The bytes between rows keep 0xEE (238), far above the largest pattern value, 16 + 16
            // + 11 = 43, so padding read as texels is noticed.
            std::vector<uint8_t> data(size_t(pitch) * 2, 0xEE);
            for (uint32_t r = 0; r < 2; ++r)
                for (uint32_t i = 0; i < rowBytes; ++i)
                    data[r * pitch + i] = uint8_t(pitch + r * 16 + i);
            ASSERT_EQ(Device->UpdateSurface(TSurfaceRef{texture}, TRect{0, 0, 3, 2}, data.data(), pitch), D3D_OK);
            std::vector<uint8_t> back(size_t(rowBytes) * 2);
            ASSERT_EQ(Device->ReadSurface(TSurfaceRef{texture}, TRect{0, 0, 3, 2}, back.data(), rowBytes), D3D_OK);
            for (uint32_t r = 0; r < 2; ++r)
                for (uint32_t i = 0; i < rowBytes; ++i)
                    EXPECT_EQ(back[r * rowBytes + i], uint8_t(pitch + r * 16 + i)) << "row " << r << ", byte " << i;
        }
        Device->ReleaseTexture(texture);
    }
}

TEST_F(GLRenderDeviceTest, UploadsWithAWiderPitchAndLockedBuffers) {
    // A 2 x 2 image whose rows lie 16 bytes apart.
    uint8_t rows[32] = {};
    const uint32_t red = 0xFFFF0000, blue = 0xFF0000FF;
    std::memcpy(rows, &red, 4);
    std::memcpy(rows + 4, &red, 4);
    // The second row starts at byte 16; bytes 8 to 15 stay zero as padding. If the pitch were
    // ignored, the second row would come from that padding and back[3] would be 0 instead of blue.
    std::memcpy(rows + 16, &blue, 4);
    std::memcpy(rows + 20, &blue, 4);
    ASSERT_EQ(Device->UpdateSurface(TSurfaceRef{Image}, TRect{0, 0, 2, 2}, rows, 16), D3D_OK);
    uint32_t back[4] = {};
    ASSERT_EQ(Device->ReadSurface(TSurfaceRef{Image}, TRect{0, 0, 2, 2}, back, 8), D3D_OK);
    EXPECT_EQ(back[0], red);
    EXPECT_EQ(back[3], blue);
    // Three columns do not fit the image of width 2. The call has to be refused as a whole, and
    // the draw further down still expects the red and blue rows.
    EXPECT_EQ(Device->UpdateSurface(TSurfaceRef{Image}, TRect{0, 0, 3, 2}, rows, 16), D3DERR_INVALIDCALL);

    TBufferHandle buffer;
    ASSERT_EQ(Device->CreateBuffer({TBufferKind::Vertex, sizeof(TQuadVertex) * 4, true}, nullptr, buffer),
              D3D_OK);
    void* data = nullptr;
    // Offset 0 with size 0 means the whole buffer, as in Direct3D 9. The discard flag gives up the
    // old contents, of which there are none yet, and the copy then fills all 80 bytes.
    ASSERT_EQ(Device->LockBuffer(buffer, 0, 0, D3DLOCK_DISCARD, &data), D3D_OK);
    const auto quad = FullQuad(0.5f);
    std::memcpy(data, quad.data(), sizeof(TQuadVertex) * 4);
    // Done after the copy on purpose: the refused call gets the address of data, so the pointer
    // should not be used afterwards. The first lock stays in force and is ended by the single
    // unlock.
    EXPECT_EQ(Device->LockBuffer(buffer, 0, 0, 0, &data), D3DERR_INVALIDCALL) << "locked twice";
    ASSERT_EQ(Device->UnlockBuffer(buffer), D3D_OK);
    ASSERT_EQ(Device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
    ASSERT_NO_FATAL_FAILURE(DrawBuffer(buffer));
    const auto image = ReadTarget(Target);
    EXPECT_EQ(PixelAt(image, 1, 1), red);
    EXPECT_EQ(PixelAt(image, Size - 2, Size - 2), blue);
    Device->ReleaseBuffer(buffer);
}

TEST_F(GLRenderDeviceTest, EventQueryAnswersOnceTheGPUIsDone) {
    TQueryHandle query;
    ASSERT_EQ(Device->CreateQuery(TQueryKind::Event, query), D3D_OK);
    DrawQuad(Image, 0.5f);
    ASSERT_EQ(Device->IssueQuery(query, false), D3D_OK);
    // Waits for the GPU, so the answer can be demanded at once instead of polling for it.
    Device->Finish();
    uint64_t result = 0;
    EXPECT_EQ(Device->GetQueryData(query, true, &result), S_OK);
    EXPECT_EQ(result, 1u);
    TQueryHandle occlusion;
    ASSERT_EQ(Device->CreateQuery(TQueryKind::Occlusion, occlusion), D3D_OK);
    // The first quad left depth 0.5 everywhere. Without this clear the second quad at the same
    // depth would depend on how the comparison treats equal values, and the count could be 0.
    ASSERT_EQ(Device->Clear(D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    ASSERT_EQ(Device->IssueQuery(occlusion, true), D3D_OK);
    DrawQuad(Image, 0.5f);
    ASSERT_EQ(Device->IssueQuery(occlusion, false), D3D_OK);
    Device->Finish();
    EXPECT_EQ(Device->GetQueryData(occlusion, true, &result), S_OK);
    // Every pixel passes once: 64 * 64 = 4096. The edge shared by the two triangles adds nothing,
    // as the rasterisation rules give each pixel on it to one of them.
    EXPECT_EQ(result, uint64_t{Size} * Size);
}

const char* PickVertexShader = R"(#version 450
layout(location = 0) in vec3 Position;
void main() {
    gl_Position = vec4(Position, 1.0);
}
)";

// The colour is one of three, chosen by Index and passed through a matrix.
const char* PickFragmentShader = R"(#version 450
uniform vec4 Colours[3];
uniform int Index;
uniform mat4 Mix;
layout(location = 0) out vec4 Colour;
void main() {
    Colour = Mix * Colours[Index];
}
)";

// The device gives the driver only the uniform values that changed; what a
// draw shows is still the last value set, whatever came between.
TEST_F(GLRenderDeviceTest, EveryUniformValueSetIsTheOneTheDrawUses) {
    // Two programs of the same source, used by the last case. The loop keeps the locations of the
    // program seen last and the test uses them for both, which relies on equal sources getting
    // equal locations.
    TProgramHandle programs[2];
    int32_t colours = -1, index = -1, mix = -1;
    for (auto& p : programs) {
        QString log;
        ASSERT_EQ(
            Device->CreateProgram({PickVertexShader, PickFragmentShader, QStringLiteral("pick")}, p, log),
            D3D_OK)
            << log.toStdString();
        for (const auto& u : Device->ProgramUniforms(p)) {
            // OpenGL itself reports an array uniform as "Colours[0]"; the device is expected to
            // list it under the bare name.
            if (u.Name == "Colours")
                colours = u.Location;
            else if (u.Name == "Index")
                index = u.Location;
            else if (u.Name == "Mix")
                mix = u.Location;
        }
    }
    ASSERT_GE(colours, 0);
    ASSERT_GE(index, 0);
    ASSERT_GE(mix, 0);
    TVertexLayoutHandle positions;
    // Describes the position alone. The draws still pass FullQuad with a stride of
    // sizeof(TQuadVertex), so the texture coordinates are stepped over.
    ASSERT_EQ(Device->CreateVertexLayout({{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0}}, positions),
              D3D_OK);
    const float rgb[12] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
    const float white[4] = {1, 1, 1, 1};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Column-major as given: red becomes green, green blue, blue red; read
    // transposed it turns the other way.
    const float rotate[16] = {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    const auto setIndex = [&](TProgramHandle P, int32_t I) {
        ASSERT_EQ(Device->SetUniform(P, index, TUniformType::Int, 1, &I), D3D_OK);
    };
    // Brings a program to a known state: red, green, blue as the colours, no mixing and index 0,
    // which draws red. None of the cases expects red, so a change that gets lost is seen.
    const auto start = [&](TProgramHandle P) {
        ASSERT_EQ(Device->SetUniform(P, colours, TUniformType::Vec4, 3, rgb), D3D_OK);
        ASSERT_EQ(Device->SetUniformMatrix4(P, mix, 1, identity, false), D3D_OK);
        setIndex(P, 0);
    };
    // Sets all the state it depends on, with no depth surface, depth test or culling, so the
    // result follows from the program's uniforms alone. The quad has one flat colour, so any pixel
    // would do.
    const auto drawn = [&](TProgramHandle P) {
        const TSurfaceRef colour{Target};
        EXPECT_EQ(Device->SetRenderTargets(&colour, 1, TSurfaceRef{}), D3D_OK);
        EXPECT_EQ(Device->SetDepthStencilState(TDepthStencilState{false, false}), D3D_OK);
        EXPECT_EQ(Device->SetRasterizerState(TRasterizerState{D3DCULL_NONE}), D3D_OK);
        EXPECT_EQ(Device->SetProgram(P), D3D_OK);
        EXPECT_EQ(Device->SetVertexLayout(positions), D3D_OK);
        const auto quad = FullQuad(0.5f);
        EXPECT_EQ(Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(TQuadVertex)), D3D_OK);
        return PixelAt(ReadTarget(Target), 3, 3);
    };
    struct TCase {
        const char* Name;
        std::function<void()> Change;
        int Program;
        D3DCOLOR Expected;
    };
    const TCase cases[] = {
        {"a value set back after another",
         [&] {
             // The index goes from 0 to 2 to 1. Only the last value may count, which draws green.
             setIndex(programs[0], 2);
             setIndex(programs[0], 1);
         },
         0, 0xFF00FF00u},
        {"the whole array again after one element of it",
         [&] {
             setIndex(programs[0], 1);
             // Elements of a uniform array have consecutive locations, so colours + 1 is the
             // second colour. The array call after it passes the same 12 floats as the start did.
             // A device comparing them just with the previous array call would skip them and leave
             // the element white.
             ASSERT_EQ(Device->SetUniform(programs[0], colours + 1, TUniformType::Vec4, 1, white), D3D_OK);
             ASSERT_EQ(Device->SetUniform(programs[0], colours, TUniformType::Vec4, 3, rgb), D3D_OK);
         },
         0, 0xFF00FF00u},
        {"one element again after the whole array",
         [&] {
             setIndex(programs[0], 1);
             ASSERT_EQ(Device->SetUniform(programs[0], colours + 1, TUniformType::Vec4, 1, white), D3D_OK);
             ASSERT_EQ(Device->SetUniform(programs[0], colours, TUniformType::Vec4, 3, rgb), D3D_OK);
             // The mirror of the case before: the same white was already set once at this
             // location, but the array call in between overwrote it, so it has to be sent again.
             ASSERT_EQ(Device->SetUniform(programs[0], colours + 1, TUniformType::Vec4, 1, white), D3D_OK);
         },
         0, 0xFFFFFFFFu},
        {"the same floats transposed",
         [&] {
             ASSERT_EQ(Device->SetUniformMatrix4(programs[0], mix, 1, rotate, false), D3D_OK);
             // Same floats and same location, with only the transpose flag changed. For index 0
             // the first call alone would turn red into green; transposed, red becomes blue. A
             // comparison that leaves out the flag would keep green.
             ASSERT_EQ(Device->SetUniformMatrix4(programs[0], mix, 1, rotate, true), D3D_OK);
         },
         0, 0xFF0000FFu},
        {"another program's value at the same location",
         [&] {
             setIndex(programs[0], 1);
             // Equal value and equal location, but another program. If values were remembered by
             // location alone, this call would be dropped and the second program would still draw
             // red from index 0.
             setIndex(programs[1], 1);
         },
         1, 0xFF00FF00u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (auto p : programs)
            start(p);
        // Draws once with the starting values so that the change meets values already used by a
        // draw. The returned colour is not needed.
        drawn(programs[0]);
        c.Change();
        EXPECT_EQ(drawn(programs[c.Program]), c.Expected);
    }
    for (auto p : programs)
        Device->ReleaseProgram(p);
    Device->ReleaseVertexLayout(positions);
}

} // namespace

TEST(GLRenderDeviceThreads, ADeviceKeepsItsContextSlotWhenAnotherDeviceCameAndWent) {
    QString error;
    auto first = CreateGLRenderDevice({}, error);
    ASSERT_TRUE(first) << error.toStdString();
    {
        // The second device takes this thread's binding and then goes.
        auto second = CreateGLRenderDevice({}, error);
        ASSERT_TRUE(second) << error.toStdString();
        // A thread has one current context at a time, so creating the second device displaced the
        // first one's, and the first must not go on claiming it.
        EXPECT_TRUE(first->CurrentContext().IsNil()) << "the binding now belongs to the second device";
    }
    // The binding does not come back by itself when the second device is destroyed; the thread has
    // to bind the first device's context again. The texture made afterwards shows that this
    // context still works.
    ASSERT_EQ(first->MakeCurrent(first->MainContext()), D3D_OK);
    EXPECT_EQ(first->CurrentContext(), first->MainContext());
    TTextureHandle texture;
    EXPECT_EQ(first->CreateTexture(TTextureDesc{}, texture), D3D_OK);
    first->ReleaseTexture(texture);
}

TEST(GLRenderDeviceThreads, WithoutADisplayThereAreNoWindowSurfaces) {
    // The device is made as on a machine without an X display, even when the
    // tests run under one.
    const char* display = std::getenv("DISPLAY");
    // Copies the value, since the pointer from getenv may not outlive the change to the
    // environment. Later the pointer is compared with null and not read.
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    {
        QString error;
        auto device = CreateGLRenderDevice({}, error);
        ASSERT_TRUE(device) << error.toStdString();
        TWindowSurfaceHandle surface;
        EXPECT_EQ(device->CreateWindowSurface(0x1234, surface), D3DERR_NOTAVAILABLE);
        EXPECT_TRUE(surface.IsNil());
        EXPECT_EQ(device->ResetStatus(), D3D_OK);
    }
    if (display)
        setenv("DISPLAY", saved.c_str(), 1);
}

// A texture made on a device belongs to that device alone: once the device is
// gone, a new device the allocator puts at the same address is not taken for
// it (the renderer's next device after a reset or an API switch). The aliasing
// pointers stand for two devices at one address, each with its own lifetime.
TEST(DeviceRefTest, NamesItsDeviceOnlyWhileThatDeviceLives) {
    // Storage that supplies an address and nothing more: no device is built in it and the pointer
    // to it is not dereferenced.
    alignas(std::max_align_t) static unsigned char place[64];
    TRenderDevice* const address = reinterpret_cast<TRenderDevice*>(place);
    // The aliasing constructor shares the lifetime of the int but returns address from get(). Two
    // such pointers can therefore name the same address while their lifetimes are separate.
    auto first = std::shared_ptr<TRenderDevice>(std::make_shared<int>(1), address);
    const TDeviceRef ref(first);
    EXPECT_TRUE(ref.Is(address));
    EXPECT_FALSE(ref.Is(nullptr));
    first.reset();
    const auto second = std::shared_ptr<TRenderDevice>(std::make_shared<int>(2), address);
    // Confirms that the addresses really are equal, so the refusal that follows comes from the
    // ended lifetime and not from a different pointer.
    EXPECT_EQ(second.get(), address);
    EXPECT_FALSE(ref.Is(second.get()));
    // An empty reference does not match a null device either, so two missing devices do not count
    // as the same one.
    EXPECT_FALSE(TDeviceRef{}.Is(nullptr));
}
