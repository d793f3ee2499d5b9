// The scene pass and the back-buffer post-processing on a real GL device,
// on 16 x 16 heads read back from memory-only swap chains: motion blur,
// darkening, soft-edge masks, the information layer, colour management,
// warps and the freeze overlay, with a fake info font and fake warp and mask
// managers.

#include "../RenderTestSupport.h"
#include "platform/gl/GLRenderDevice.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_ResourceManager.h"
#include "render/devices/ZRL_Renderer_Types_Texts.h"
#include "render/frame/ZRL_D3D_Renderer_2D.h"
#include "render/frame/ZRL_D3D_Renderer_SceneStates.h"
#include "support/WallClock.h"

#include <QImage>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace marlith {
namespace {

using TSceneWallClock = test::TWallClock;

// Records every text with its position and marks a 2 x 2 opaque red block
// at it in the bound target.
class TFakeInfoFont final : public TZRL_InfoFont {
public:
    explicit TFakeInfoFont(gl::TRenderDevice* Device) : FDevice(Device) {}
    bool Initialized() const override { return true; }
    // The block is made with a clear, which writes its colour without blending. A test can
    // therefore expect exactly 0xFFFF0000 in whichever target is bound, be it the information
    // layer or the back buffer.
    HRESULT DrawText(const QString& Text, int32_t X, int32_t Y, D3DCOLOR, uint32_t) override {
        Drawn.push_back({Text, QPoint(X, Y)});
        const gl::TRect block{X, Y, X + 2, Y + 2};
        return FDevice->Clear(D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0, &block, 1);
    }
    // The overlay places a following text by this height: in the information text test the video
    // line lands 12 below the text that starts at row 0.
    float LastTextHeight() const override { return 12.0f; }
    // Entries pile up in drawing order over all frames, so a test that looks at a second frame
    // clears the list first.
    std::vector<std::pair<QString, QPoint>> Drawn;

private:
    // Not owned. The renderer owns the font, and the fixture keeps the device until the renderer
    // is gone.
    gl::TRenderDevice* FDevice;
};

// A warp whose mesh shows the left half of the head texture over the whole
// head.
class TFakeWarp final : public TZRL_WarpView {
public:
    bool UseDepthBuffer() const override { return DepthBuffer; }
    // Builds the head's rectangle as a triangle strip in the order top left, top right, bottom
    // left, bottom right, with the texture's u running from 0 to 0.5 only. Head column 14 thus
    // shows texture column 7, which still belongs to the left half of the scene.
    HRESULT Render(TZRL_WarpDrawContext& Context, int32_t, int32_t) override {
        ++Renders;
        const gl::TViewport v = Context.HeadViewport();
        const float x = float(v.X), y = float(v.Y), w = float(v.Width), h = float(v.Height);
        const auto vertex = [](float X, float Y, float U, float V) {
            TD3DTLVertex t{};
            t.sx = X;
            t.sy = Y;
            // The four corners share one rhw, so the texture coordinates run evenly over the quad
            // without any perspective effect.
            t.rhw = 0.5f;
            t.diffuse = 0xFFFFFFFFu;
            t.tu = U;
            t.tv = V;
            return t;
        };
        const TD3DTLVertex mesh[4] = {vertex(x, y, 0, 0), vertex(x + w, y, 0.5f, 0), vertex(x, y + h, 0, 1),
                                      vertex(x + w, y + h, 0.5f, 1)};
        return Context.DrawMesh(D3DPT_TRIANGLESTRIP, 2, mesh);
    }
    bool DepthBuffer = false;
    int Renders = 0;
};

// Stands in for both the warp and the mask managers. The tests set its fields directly; the
// renderer gets its address and asks it while drawing.
class TFakeWarpAndMasks final : public TZRL_WarpAndMaskSource {
public:
    // One flag answers for the single head and for the global warp, so a test switches both
    // together.
    bool WarpEnabledForHead(int32_t) override { return WarpOn; }
    bool GlobalWarpEnabled() override { return WarpOn; }
    QString GlobalWarpName() override { return WarpName; }
    // The pointer is to a member and stays valid as long as this object does. Any name but W gives
    // null, which the warp test uses to reach the drawing without a mesh.
    TZRL_WarpView* GetWarpByName(const QString& Name) override {
        return Name == QStringLiteral("W") ? &Warp : nullptr;
    }
    gl::TTextureHandle GetSoftedgeMaskTexture(int32_t, TZRL_ViewportSoftedgeArea Area) override {
        // An area without a mask gives a nil handle. Looking it up with find leaves the map as it
        // is, where operator[] would add an entry.
        const auto it = Masks.find(Area);
        return it == Masks.end() ? gl::TTextureHandle{} : it->second;
    }
    bool WarpOn = false;
    QString WarpName = QStringLiteral("W");
    TFakeWarp Warp;
    std::map<TZRL_ViewportSoftedgeArea, gl::TTextureHandle> Masks;
};

TD3DTLVertex Corner(float X, float Y) {
    TD3DTLVertex v{};
    v.sx = X;
    v.sy = Y;
    v.rhw = 0.5f;
    v.diffuse = 0xFFFFFFFFu;
    // Texture coordinates are the position divided by 16, so a vertex on the 16 x 16 head shows
    // the texel that lies under it.
    v.tu = X / 16.0f;
    v.tv = Y / 16.0f;
    return v;
}

// Fills the corners in triangle strip order. Taking the array by reference with its size lets the
// compiler reject anything but four vertices.
void RectQuad(float L, float T, float R, float B, TD3DTLVertex (&Quad)[4]) {
    Quad[0] = Corner(L, T);
    Quad[1] = Corner(R, T);
    Quad[2] = Corner(L, B);
    Quad[3] = Corner(R, B);
}

// Frame moves the renderer's clock on and calls RenderScene, which calls back into DrawScene for
// the scene and then puts the head on the swap chain's back buffer, where Screen reads it. A test
// sets the scene colours, the renderer's state and the fake source before that. Tests that run a
// table call Restart for each row, because renderer and device keep state from one frame to the
// next.
class ScenePassGL : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        Device = std::shared_ptr<gl::TRenderDevice>(gl::CreateGLRenderDevice({}, error));
        ASSERT_TRUE(Device) << error.toStdString();
        ASSERT_EQ(Device->MakeCurrent(Device->MainContext()), D3D_OK);
        Global.S.Background_Color = D3DCOLORVALUE{0, 0, 0, 1};
        Renderer = std::make_unique<TZRL_D3D_Renderer>(&Global, &Clock);
        Renderer->SetRenderDevice(Device);
        Renderer->FRenderer_Initialized = true;
        Renderer->FD3DResoureReleaseManagerThread->Start();
        Renderer->FNeedsTo_Initialize = false;
        Renderer->FRenderAPI_IsD3D11 = false;
        Renderer->TimeForInfosToFadeOut = ZRL_LogoFadeIdle;
        // The start lies far enough above 0 for a test to place a time in the past; the freeze
        // test goes back 2000 ms and stores the result unsigned.
        Renderer->RenderTime_FrameBegin_MS = 100000;
        MakeOutput(16);
        auto font = std::make_unique<TFakeInfoFont>(Device.get());
        // The raw pointer is taken before ownership moves to the renderer. It is valid as long as
        // that renderer lives, and Restart replaces it.
        Font = font.get();
        Renderer->InfoStr_ZRLFont = std::move(font);
        // The renderer gets the address of a fixture member, so TearDown destroys the renderer
        // while Source still exists.
        Renderer->WarpAndMaskSource = &Source;
        Renderer->EvRenderScene = [this](void*) { DrawScene(); };
        Layout(16);
    }
    void TearDown() override {
        if (Renderer) {
            // The surfaces are let go first, then the output device, then the renderer, all while
            // Device is still there. The check around this matters when SetUp ended before the
            // renderer was made.
            Renderer->Actual_Backbuffer.SetToNil(true);
            Renderer->Used_Backbuffer.SetToNil(true);
            Renderer->Warp_ZBufferSurface.SetToNil(false, true);
            Renderer->SetOutputDevice(nullptr);
            Renderer->FRenderer_Initialized = false;
        }
        Renderer.reset();
    }
    // A fresh renderer and device for the next row of a table.
    void Restart() {
        // The renderer goes first because it points at Source. The handles in Owned belong to the
        // device that SetUp is about to replace and mean nothing on the next one. What a row
        // arranges has to come after this call. Global is the exception: SetUp renews its
        // background colour, while its other settings carry over to the next row.
        TearDown();
        Source = {};
        Owned.clear();
        SceneLeft = SceneRight = 0xFF404040u;
        ScenesDrawn = 0;
        SetUp();
    }
    // Replaces the output device with one that has a single swap chain in memory. A test may call
    // it again to change the size of the back buffer; the head layout stays as it was.
    void MakeOutput(uint32_t Size) {
        auto output = std::make_shared<TZRL_OutputDevice>(Device);
        D3DPRESENT_PARAMETERS params;
        params.BackBufferWidth = params.BackBufferHeight = Size;
        ASSERT_EQ(output->CreateOffscreenSwapChains(1, params), D3D_OK);
        Renderer->SetOutputDevice(output);
    }
    // One head covering the 16 x 16 back buffer.
    void Layout(uint32_t Size) {
        auto& l = Renderer->FHeadLayout;
        TZRL_Renderer_Viewport vp;
        Renderer_Viewport_SetWidth(vp, Size);
        Renderer_Viewport_SetHeight(vp, Size);
        Renderer_Viewport_SetMaxZ(vp, 1);
        l.Used_Viewports = 1;
        // Device area, content and place in the back buffer are all the same full rectangle, so a
        // scene pixel keeps its position on the screen. Tests that need letterboxing or a moved
        // head change one of them.
        l.FViewPortDev = l.FViewPort = l.FViewPortHeadToBackbuffer = {vp};
        l.FViewPortBackBufferTexture = vp;
        l.FViewPortRectVertexes.assign(1, TZRL_ViewportVertexLineStripRect{});
        ZRL_OutlineVertexes(0, 0, float(Size), float(Size), 1, l.FViewPortRectVertexes[0]);
        l.FViewPortDarknessVertexes.assign(1, TZRL_ViewportVertexTriangleStripRect{});
        RectQuad(0, 0, float(Size), float(Size), l.FViewPortDarknessVertexes[0].V);
        l.FViewPortSoftedgeVertexes.assign(1, TZRL_ViewportSoftedgeRects{});
        auto& se = l.FViewPortSoftedgeVertexes[0].V;
        // The five areas cover the head without overlapping. Left and right take 4 columns over
        // the full height, corners included; top and bottom fill the 8 columns between them; the
        // centre is 8 x 8. The numbers are written for a size of 16 and don't follow Size.
        RectQuad(4, 4, 12, 12, se[vsaCenter]);
        RectQuad(0, 0, 4, 16, se[vsaLeft]);
        RectQuad(12, 0, 16, 16, se[vsaRight]);
        RectQuad(4, 0, 12, 4, se[vsaTop]);
        RectQuad(4, 12, 12, 16, se[vsaBottom]);
        l.FViewPortSoftedgeMaskAdjusterLinesVertexes.assign(1, TZRL_ViewportSoftedgeMaskAdjusterLinesVertexes{});
    }
    // The texture can be drawn into as well as sampled, so it serves as head texture, mask or
    // blend target alike. The pixels are uploaded instead of cleared, which leaves the bound
    // render target untouched.
    gl::TTextureHandle MakeTexture(D3DCOLOR Fill, uint32_t Size = 16) {
        gl::TTextureDesc desc;
        desc.Width = desc.Height = Size;
        desc.Usage = D3DUSAGE_RENDERTARGET;
        gl::TTextureHandle t;
        EXPECT_EQ(Device->CreateTexture(desc, t), D3D_OK);
        std::vector<uint32_t> pixels(Size * Size, Fill);
        Device->UpdateSurface(gl::TSurfaceRef{t, 0, 0}, gl::TRect{0, 0, int32_t(Size), int32_t(Size)}, pixels.data(),
                              Size * 4);
        Owned.push_back(t);
        return t;
    }
    // The head, shared and layer textures of post-processing.
    // A Size x Size 4-sample target as the renderer's multisampled back
    // buffer; the fixture owns it. Nil when the device refused it.
    gl::TSurfaceRef UseMultisampledBackbuffer(uint32_t Size) {
        gl::TTextureDesc desc;
        desc.Width = desc.Height = Size;
        desc.Usage = D3DUSAGE_RENDERTARGET;
        desc.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
        gl::TTextureHandle samples;
        EXPECT_EQ(Device->CreateTexture(desc, samples), D3D_OK);
        if (!samples)
            return {};
        Owned.push_back(samples);
        // The renderer's surface gets a reference of its own beside the one recorded in Owned.
        Device->AddRefTexture(samples);
        Renderer->FBackbuffer_RenderTargetMultiSampleSurface.Surface9 = gl::TSurfaceRef{samples, 0, 0};
        return Renderer->FBackbuffer_RenderTargetMultiSampleSurface.Surface9;
    }
    // Makes by hand the textures that post-processing works with: one for the head, a shared one
    // and the information layer. TextureSize enlarges the first two only, for tests with a frame
    // around the picture; the layer and the described size stay at 16.
    void EnablePostProcessing(uint32_t TextureSize = 16) {
        const auto entry = [this, TextureSize](TZRL_D3D_Renderer::TDrawBackbuffer_RenderTargetData& D) {
            D.RenderTargetTexture.Texture9 = MakeTexture(0xFF000000u, TextureSize);
            // One reference is for the renderer's entry; the first one belongs to the handle in
            // Owned.
            Device->AddRefTexture(D.RenderTargetTexture.Texture9);
            D.RenderTargetSurface.Surface9 = gl::TSurfaceRef{D.RenderTargetTexture.Texture9, 0, 0};
        };
        Renderer->FBackbuffer_RenderTargetData.resize(1);
        entry(Renderer->FBackbuffer_RenderTargetData[0]);
        entry(Renderer->FBackbuffer_RenderTargetTextureData);
        // The layer starts with alpha 0 everywhere, so it covers nothing until a text is drawn on
        // it.
        Renderer->FBackbuffer_RenderTargetTextureLayer2 = MakeTexture(0);
        Device->AddRefTexture(Renderer->FBackbuffer_RenderTargetTextureLayer2);
        Renderer->FBackbuffer_RenderTargetTextureSurfaceLayer2.Surface9 =
            gl::TSurfaceRef{Renderer->FBackbuffer_RenderTargetTextureLayer2, 0, 0};
        Renderer->FBackbuffer_RenderTargetTexture_Desc.Width = 16;
        Renderer->FBackbuffer_RenderTargetTexture_Desc.Height = 16;
        Renderer->FBackbuffer_RenderTargetTexture_Desc.Format = D3DFMT_A8R8G8B8;
        Renderer->FBackbuffer_RenderTargetTexture_Enabled = true;
        Renderer->FBackbuffer_PostProcessing_Enabled = true;
    }
    // Multi-head mode with one windowed head of the rendered preset.
    TZRL_RenderedPresetHead& MultiheadPreset() {
        Renderer->FUseMultiheadMode = true;
        Renderer->FWindowedMultihead = true;
        Renderer->FShowMultiheadBordersInWindowedMode = false;
        Renderer->FRenderedPreset.FNumHeads = 1;
        Renderer->FRenderedPreset.Heads.assign(1, TZRL_RenderedPresetHead{});
        Renderer->FRenderedPresetValid = true;
        return Renderer->FRenderedPreset.Heads[0];
    }
    // The scene is made of clears alone, so its colours reach the target exactly, alpha included.
    // The right half, columns 8 to 15, is painted separately only when its colour differs.
    void DrawScene() {
        ++ScenesDrawn;
        Device->Clear(D3DCLEAR_TARGET, SceneLeft, 1.0f, 0);
        if (SceneRight != SceneLeft) {
            const gl::TRect right{8, 0, 16, 16};
            Device->Clear(D3DCLEAR_TARGET, SceneRight, 1.0f, 0, &right, 1);
        }
    }
    QImage Screen() {
        // The size comes from the swap chain, so the picture follows a later MakeOutput. There has
        // to be at least one swap chain.
        const auto& chain = Renderer->OutputDevice()->SwapChains()[0];
        QImage image(int(chain.Width), int(chain.Height), QImage::Format_ARGB32);
        EXPECT_EQ(Device->ReadSurface(gl::TSurfaceRef{chain.BackBuffer, 0, 0},
                                      gl::TRect{0, 0, int32_t(chain.Width), int32_t(chain.Height)}, image.bits(),
                                      uint32_t(image.bytesPerLine())),
                  D3D_OK);
        return image;
    }
    // Time moves on 40 ms before the scene is drawn, so a test that works out a moment relative to
    // the frame has to add those 40.
    bool Frame() {
        Renderer->RenderTime_FrameBegin_MS += 40;
        return Renderer->RenderScene();
    }

    TSceneWallClock Clock;
    TQuovanta_CompleteGlobalDeviceStatus Global;
    std::shared_ptr<gl::TRenderDevice> Device;
    std::unique_ptr<TZRL_D3D_Renderer> Renderer;
    TFakeInfoFont* Font = nullptr;
    TFakeWarpAndMasks Source;
    std::vector<gl::TTextureHandle> Owned;
    D3DCOLOR SceneLeft = 0xFF404040u, SceneRight = 0xFF404040u;
    int ScenesDrawn = 0;
};

TEST_F(ScenePassGL, UninitialisedOrTargetlessRendererDrawsNothingAndReportsTrue) {
    // Capturing starts before the first frame so that the re-init message of the second one is in
    // it.
    test::TLogCapture log;
    // An uninitialised renderer still reports true: having nothing to draw is no failure. The
    // scene callback must not have run, and the back buffer is still black.
    Renderer->FRenderer_Initialized = false;
    EXPECT_TRUE(Frame());
    EXPECT_EQ(ScenesDrawn, 0);
    EXPECT_EQ(qRed(Screen().pixel(8, 8)), 0);
    // Post-processing without a head entry and no shared target: the swap
    // chain is used; with no swap chain either, no target at all.
    Renderer->FRenderer_Initialized = true;
    Renderer->SetOutputDevice(std::make_shared<TZRL_OutputDevice>(Device));
    EXPECT_TRUE(Frame());
    EXPECT_EQ(ScenesDrawn, 0);
    // A missing target isn't reported through the return value either. The renderer asks to be
    // initialised again, which is how it gets its targets back.
    EXPECT_TRUE(Renderer->NeedsTo_Initialize());
    EXPECT_TRUE(log.Contains(QStringLiteral("Force Re-Init (GetBackbuffer failed)")));
}

TEST_F(ScenePassGL, MotionBlurConvergesOnAStaticScene) {
    for (const bool blendFactor : {true, false}) {
        SCOPED_TRACE(blendFactor ? "blend factor" : "alpha path");
        Restart();
        EnablePostProcessing();
        if (!blendFactor) {
            // A default device description leads to the path that does without a blend factor, so
            // both ways of blending are held to the same numbers.
            TZRL_DeviceCaps caps;
            Renderer->FUsed_Adapter_3DDevice_Description = caps;
        }
        Global.S.DrawBackbufferTextureToBackbuffer_BlurFactor = 0.9f;
        SceneLeft = SceneRight = 0xFFFFFFFFu;
        for (int n = 1; n <= 6; ++n) {
            ASSERT_TRUE(Frame());
            // Each frame keeps 0.9 of the old picture and adds 0.1 of the white scene, starting
            // from black: 25.5 after the first frame, 48.5 after the second and about 119.5 after
            // the sixth. The tolerance of 3 allows for 8-bit rounding that adds up from frame to
            // frame.
            const double expected = 255.0 * (1.0 - std::pow(0.9, n));
            EXPECT_NEAR(qGreen(Screen().pixel(5, 9)), expected, 3.0) << "frame " << n;
        }
        EXPECT_EQ(Renderer->FScenePassTargetText, QStringLiteral("BT(MB)"));
    }
}

TEST_F(ScenePassGL, PostProcessingWithoutBlurShowsTheHeadUnchanged) {
    EnablePostProcessing();
    // The halves differ so that a swapped, mirrored or shifted picture is noticed.
    SceneLeft = 0xFF336699u;
    SceneRight = 0xFF996633u;
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Renderer->FScenePassTargetText, QStringLiteral("BT"));
    const QImage s = Screen();
    EXPECT_EQ(s.pixel(0, 0), 0xFF336699u);
    EXPECT_EQ(s.pixel(7, 15), 0xFF336699u);
    EXPECT_EQ(s.pixel(8, 0), 0xFF996633u);
    EXPECT_EQ(s.pixel(15, 15), 0xFF996633u);
    // The head quad follows a new place of the head in the back buffer.
    TZRL_Renderer_Viewport moved = Renderer->FHeadLayout.FViewPortHeadToBackbuffer[0];
    // The head now covers columns 8 to 15, so the 16 texture columns are squeezed into 8. Column
    // 8, which showed the right colour before, has to show the left one.
    Renderer_Viewport_SetX(moved, 8);
    Renderer_Viewport_SetWidth(moved, 8);
    Renderer->FHeadLayout.FViewPortHeadToBackbuffer[0] = moved;
    ASSERT_TRUE(Frame());
    const QImage m = Screen();
    EXPECT_EQ(m.pixel(8, 5), 0xFF336699u) << "the head's left edge now starts at column 8";
}

TEST_F(ScenePassGL, DarknessBlackHeadsAndBlackout) {
    // Expected is the green of the scene's grey, 0x40 when the head shows and 0 when it is black.
    // The rows show that a black head needs no blackout and that a blackout needs no black head.
    struct TCase {
        const char* Name;
        bool BlackHead;
        bool BlackedOut;
        int Expected;
    };
    const TCase cases[] = {{"clear", false, false, 0x40},
                           {"black head without blackout", true, false, 0},
                           {"blackout", false, true, 0}};
    for (const auto& c : cases) {
        Restart();
        // The preset is set up in the clear row too, so the rows differ in nothing but the two
        // flags.
        MultiheadPreset().BlackHead = c.BlackHead;
        Renderer->FBlendOutScreen = c.BlackedOut;
        Renderer->FBlendOutAlpha = c.BlackedOut ? 1.0f : 0.0f;
        ASSERT_TRUE(Frame());
        EXPECT_EQ(qGreen(Screen().pixel(8, 8)), c.Expected) << c.Name;
    }
    // Darkness 0 keeps, 1 blacks out.
    Restart();
    ASSERT_TRUE(Frame());
    // Both calls draw on the target the frame left bound. Darkness 0 has to leave 0x40 in place,
    // or the second call would not start from a lit pixel.
    Renderer->DrawViewportDarkness(0.0f);
    EXPECT_EQ(qGreen(Screen().pixel(3, 3)), 0x40);
    Renderer->DrawViewportDarkness(1.0f);
    EXPECT_EQ(qGreen(Screen().pixel(3, 3)), 0);
}

TEST_F(ScenePassGL, SoftedgeMasksOnlyOnUsedEdges) {
    auto& head = MultiheadPreset();
    Renderer->FRenderedPreset.FDrawSoftedgeMasks = true;
    // A mask needs two things to count: the head has to use the edge, and the source has to have a
    // texture for it. The right edge has the texture only, while the centre has both and still
    // stays clear.
    head.ActuallyUsingSoftedgeArea[vsaLeft] = true;
    head.ActuallyUsingSoftedgeArea[vsaTop] = true;
    head.ActuallyUsingSoftedgeArea[vsaCenter] = true;
    Source.Masks[vsaLeft] = MakeTexture(0xFFFFFFFFu);   // white: blacks out
    Source.Masks[vsaRight] = MakeTexture(0xFFFFFFFFu);  // not used by the head
    Source.Masks[vsaTop] = MakeTexture(0xFF000000u);    // black: keeps
    Source.Masks[vsaCenter] = MakeTexture(0xFFFFFFFFu); // the centre never takes a mask
    // Over a white scene a mask shows directly in green: 0 where it blacks out and 255 where it
    // keeps the picture.
    SceneLeft = SceneRight = 0xFFFFFFFFu;
    ASSERT_TRUE(Frame());
    const QImage s = Screen();
    EXPECT_EQ(qGreen(s.pixel(1, 8)), 0) << "left edge";
    EXPECT_EQ(qGreen(s.pixel(14, 8)), 255) << "right edge not used";
    EXPECT_EQ(qGreen(s.pixel(8, 1)), 255) << "top edge with a black mask";
    EXPECT_EQ(qGreen(s.pixel(8, 8)), 255) << "centre";
}

TEST_F(ScenePassGL, InformationLayerOnlyWhereItsAlphaIsAboveZero) {
    EnablePostProcessing();
    // The parameter text appears as an ID line at the middle of the head, 16 / 2 = 8 in both
    // directions. It is the one text of this frame.
    Renderer->SetCommandParameterString(QStringLiteral("X"));
    ASSERT_TRUE(Frame());
    ASSERT_EQ(Font->Drawn.size(), 1u);
    EXPECT_EQ(Font->Drawn[0].first, QStringLiteral("ID: X"));
    EXPECT_EQ(Font->Drawn[0].second, QPoint(8, 8));
    // The font's block covers columns and rows 8 and 9. The pixels just outside it belong to the
    // layer as well, but alpha 0 there lets the scene through.
    const QImage s = Screen();
    EXPECT_EQ(s.pixel(8, 8), 0xFFFF0000u);
    EXPECT_EQ(s.pixel(9, 9), 0xFFFF0000u);
    EXPECT_EQ(s.pixel(7, 8), 0xFF404040u);
    EXPECT_EQ(s.pixel(10, 10), 0xFF404040u);
}

TEST_F(ScenePassGL, HeadPictureIsOpaqueWithTheSceneColoursWhateverTheScreenHeld) {
    // Half-transparent scene pixels and a screen full of an old picture:
    // the head shows the scene's colours with alpha 1 over the whole head.
    EnablePostProcessing();
    // The two alphas would give themselves away if the head were blended: 0x80 would mix the left
    // half with the old picture, and 0 would leave the right half entirely green.
    SceneLeft = 0x80336699u;
    SceneRight = 0x00996633u;
    const auto& chain = Renderer->OutputDevice()->SwapChains()[0];
    const gl::TSurfaceRef screen{chain.BackBuffer, 0, 0};
    // The screen is spoilt again before the second frame, so that frame can't pass on the picture
    // the first one left there.
    for (int n = 0; n < 2; ++n) {
        ASSERT_EQ(Device->SetRenderTargets(&screen, 1, {}), D3D_OK);
        ASSERT_EQ(Device->Clear(D3DCLEAR_TARGET, 0x7F00FF00u, 1.0f, 0), D3D_OK);
        ASSERT_TRUE(Frame());
        const QImage s = Screen();
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(s.pixel(x, y), x < 8 ? 0xFF336699u : 0xFF996633u) << x << "," << y << " frame " << n;
    }
}

TEST_F(ScenePassGL, MultisampledHeadGoesStraightToTheScreenOnlyWhereNothingReadsItsTexture) {
    // The default record is on but changes no colour; a darker one does.
    const TZRL_ColormanagementShaderStatus neutral = DefaultColormanagementShaderStatus();
    TZRL_ColormanagementShaderStatus managed = neutral;
    // With half the master brightness the record does change colours, so the head has to go
    // through the shader and needs its texture.
    managed.CalculationMode = cmssMixed;
    managed.Brightness_Master = 0.5f;
    // Straight says whether the samples may go to the back buffer without a pass through the head
    // texture. Arrange runs after the common setup of the row, on the fresh renderer.
    struct TCase {
        const char* Name;
        std::function<void()> Arrange;
        bool Straight;
    };
    const TCase cases[] = {
        {"nothing reads the head texture", [] {}, true},
        {"a warp", [this] { Source.WarpOn = true; }, false},
        {"colour management", [&] { Renderer->GlobalColormanagementStatusHook = [&] { return &managed; }; },
         false},
        {"colour management that changes no colour",
         [&] { Renderer->GlobalColormanagementStatusHook = [&] { return &neutral; }; }, true},
        {"the information layer", [this] { Renderer->SetCommandParameterString(QStringLiteral("X")); },
         false},
        {"motion blur", [this] { Global.S.DrawBackbufferTextureToBackbuffer_BlurFactor = 0.5f; }, false},
        {"multi-head", [this] { MultiheadPreset(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Restart();
        EnablePostProcessing();
        ASSERT_FALSE(UseMultisampledBackbuffer(16).IsNil());
        SceneLeft = 0x80336699u;
        SceneRight = 0xFF996633u;
        Renderer->FHeadLayout.FBackBufferTextureTargetRect = gl::TRect{0, 0, 16, 16};
        // What the render thread's size check sets: its own rectangle and the
        // size it publishes for captures from other threads.
        Renderer->FUsedBackbufferRect = gl::TRect{0, 0, 16, 16};
        Renderer->SetBackbufferViewport(gl::TViewport{0, 0, 16, 16, 0.0f, 1.0f});
        c.Arrange();
        // The screen full of an old picture.
        const auto& chain = Renderer->OutputDevice()->SwapChains()[0];
        const gl::TSurfaceRef screen{chain.BackBuffer, 0, 0};
        ASSERT_EQ(Device->SetRenderTargets(&screen, 1, {}), D3D_OK);
        ASSERT_EQ(Device->Clear(D3DCLEAR_TARGET, 0x7F00FF00u, 1.0f, 0), D3D_OK);
        ASSERT_TRUE(Frame());
        // The target text is the same in all rows, because the scene is drawn multisampled either
        // way. Only the flag after it tells the two routes apart.
        EXPECT_EQ(Renderer->FScenePassTargetText, QStringLiteral("BT(MS)"));
        EXPECT_EQ(Renderer->FHeadPictureOnlyOnScreen.load(), c.Straight);
        if (!c.Straight)
            continue;
        const QImage s = Screen();
        // Alpha is left out of the comparison: the straight route copies the samples and is held
        // to the scene's colours only. The captures below check alpha on their own.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(s.pixel(x, y) & 0xFFFFFFu, x < 8 ? 0x336699u : 0x996633u) << x << "," << y;
        // What follows the head picture draws on the screen.
        EXPECT_EQ(Renderer->CurrentRenderTarget(), screen);
        // A capture shows what the head pass would have made: from the
        // screen opaque, from the head texture the resolved samples.
        for (const bool fromScreen : {true, false}) {
            SCOPED_TRACE(fromScreen ? "capture of the screen" : "capture of the head texture");
            TZRL_D3D_Renderer::TZRL_CaptureImage image;
            ASSERT_TRUE(Renderer->GetCurrentRenderTargetData(image, QSize(16, 16), D3DFMT_A8R8G8B8, true,
                                                             fromScreen, false));
            uint32_t left = 0, right = 0;
            // Row 5 is read at column 2 and at column 12, one pixel from each half. The left one
            // tells the sources apart by its alpha, 0x80 in the head texture and 0xFF from the
            // screen.
            std::memcpy(&left, image.Data.data() + 5 * image.Pitch + 2 * 4, 4);
            std::memcpy(&right, image.Data.data() + 5 * image.Pitch + 12 * 4, 4);
            EXPECT_EQ(left, fromScreen ? 0xFF336699u : 0x80336699u);
            EXPECT_EQ(right, 0xFF996633u);
        }
    }
}

TEST_F(ScenePassGL, StraightResolveTakesTheSamplesInsideTheOnePixelFrame) {
    // An 18 x 18 target with a one-pixel frame around the 16 x 16 head, as
    // the head layout makes it for filtering: the head pass shows what lies
    // inside the frame, and so does the straight resolve.
    EnablePostProcessing(18);
    // With an offset of 1, head column c lies in target column c + 1, and likewise for the rows.
    Renderer->FHeadLayout.ViewportOffsetPixels = 1;
    ASSERT_FALSE(UseMultisampledBackbuffer(18).IsNil());
    // Paints all 18 x 18 texels magenta and the two halves over columns 1 to 8 and 9 to 16. A
    // resolve that began at 0 or took the whole target would bring magenta into the first row and
    // column. The viewport is widened first so that it doesn't hold back the frame.
    Renderer->EvRenderScene = [this](void*) {
        Device->SetViewport(gl::TViewport{0, 0, 18, 18, 0, 1});
        const gl::TRect all{0, 0, 18, 18}, left{1, 1, 9, 17}, right{9, 1, 17, 17};
        Device->Clear(D3DCLEAR_TARGET, 0xFFFF00FFu, 1.0f, 0, &all, 1);
        Device->Clear(D3DCLEAR_TARGET, 0xFF336699u, 1.0f, 0, &left, 1);
        Device->Clear(D3DCLEAR_TARGET, 0xFF996633u, 1.0f, 0, &right, 1);
    };
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(Renderer->FHeadPictureOnlyOnScreen.load());
    const QImage s = Screen();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(s.pixel(x, y) & 0xFFFFFFu, x < 8 ? 0x336699u : 0x996633u) << x << "," << y;
}

TEST_F(ScenePassGL, SceneClearTakesTheWholeMultisampledTargetOnlyWhereItsFrameIsNeverShown) {
    // An 18 x 18 multisampled target with the one-pixel frame around the
    // 16 x 16 content, as the head layout makes it, the frame filled with
    // magenta before the frame and the scene drawing nothing: the clear in
    // the scene's background shows, and only where the samples go straight
    // to the screen from exactly the content area may the clear take the
    // frame too. A warp reads the head texture, frame included; letterboxed
    // content keeps the device area's own background around it.
    struct TCase {
        const char* Name;
        std::function<void()> Arrange;
        bool FrameCleared;
        int BarRows; // of the device area's background above and below
    };
    const TCase cases[] = {
        {"straight to the screen", [] {}, true, 0},
        {"a warp", [this] { Source.WarpOn = true; }, false, 0},
        {"letterboxed content",
         [this] {
             // The device area starts at target row 1 and the content at row 3 with a height of
             // 12, so on the screen the content takes rows 2 to 13. That leaves two rows of bar
             // above and two below.
             auto& content = Renderer->FHeadLayout.FViewPort[0];
             Renderer_Viewport_SetY(content, 3);
             Renderer_Viewport_SetHeight(content, 12);
         },
         false, 2},
    };
    // Scene is the background set further down: 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153, or
    // 0x33, 0x66 and 0x99. Magenta occurs in neither background, so where it survives no clear has
    // been.
    constexpr uint32_t Magenta = 0xFFFF00FFu, Scene = 0xFF336699u, Device0 = 0xFF000000u;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Restart();
        EnablePostProcessing(18);
        auto& layout = Renderer->FHeadLayout;
        layout.ViewportOffsetPixels = 1;
        TZRL_Renderer_Viewport inner;
        Renderer_Viewport_SetX(inner, 1);
        Renderer_Viewport_SetY(inner, 1);
        Renderer_Viewport_SetWidth(inner, 16);
        Renderer_Viewport_SetHeight(inner, 16);
        Renderer_Viewport_SetMaxZ(inner, 1);
        // Content and device area start out as the same inner rectangle, while the texture's
        // viewport takes in the frame. The letterboxed row then changes the content alone.
        layout.FViewPort = layout.FViewPortDev = {inner};
        Renderer_Viewport_SetWidth(layout.FViewPortBackBufferTexture, 18);
        Renderer_Viewport_SetHeight(layout.FViewPortBackBufferTexture, 18);
        // Set after Restart, because SetUp puts the background back to black.
        Global.S.Background_Color = D3DCOLORVALUE{0.2f, 0.4f, 0.6f, 1.0f};
        const gl::TSurfaceRef samplesSurface = UseMultisampledBackbuffer(18);
        ASSERT_FALSE(samplesSurface.IsNil());
        ASSERT_EQ(Device->SetRenderTargets(&samplesSurface, 1, {}), D3D_OK);
        ASSERT_EQ(Device->Clear(D3DCLEAR_TARGET, Magenta, 1.0f, 0), D3D_OK);
        // Without a scene callback the renderer's own clears are the only thing that can replace
        // the magenta.
        Renderer->EvRenderScene = nullptr;
        c.Arrange();
        ASSERT_TRUE(Frame());
        // Letterboxed content still goes straight to the screen. It differs from the first row in
        // how far the clear may reach, not in the route.
        EXPECT_EQ(Renderer->FHeadPictureOnlyOnScreen.load(), !Source.WarpOn);
        const QImage s = Screen();
        if (!Source.WarpOn)
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    const bool bar = y < c.BarRows || y >= 16 - c.BarRows;
                    ASSERT_EQ(s.pixel(x, y), bar ? Device0 : Scene) << x << "," << y;
                }
        // The frame of the samples, resolved.
        const gl::TTextureHandle resolved = MakeTexture(0, 18);
        // Multisampled texels can't be read back directly in GL, so they are resolved into a plain
        // texture of the same size first.
        ASSERT_EQ(Device->StretchRect(samplesSurface, nullptr, gl::TSurfaceRef{resolved, 0, 0}, nullptr, D3DTEXF_NONE),
                  D3D_OK);
        uint32_t corners[2] = {};
        // Texels (0, 0) and (17, 17) are opposite corners of the frame. Each is read as a 1 x 1
        // rectangle with a pitch of 4 bytes.
        ASSERT_EQ(Device->ReadSurface(gl::TSurfaceRef{resolved, 0, 0}, gl::TRect{0, 0, 1, 1}, &corners[0], 4), D3D_OK);
        ASSERT_EQ(Device->ReadSurface(gl::TSurfaceRef{resolved, 0, 0}, gl::TRect{17, 17, 18, 18}, &corners[1], 4),
                  D3D_OK);
        for (const uint32_t corner : corners)
            EXPECT_EQ(corner, c.FrameCleared ? Scene : Magenta);
    }
}

TEST_F(ScenePassGL, InformationLayerForgetsWhatWasDrawnOnItBefore) {
    EnablePostProcessing();
    // Reads the layer texture itself. On the screen, leftover colour with alpha 0 would go
    // unnoticed.
    const auto layer = [this] {
        QImage image(16, 16, QImage::Format_ARGB32);
        EXPECT_EQ(Device->ReadSurface(gl::TSurfaceRef{Renderer->FBackbuffer_RenderTargetTextureLayer2, 0, 0},
                                      gl::TRect{0, 0, 16, 16}, image.bits(), uint32_t(image.bytesPerLine())),
                  D3D_OK);
        return image;
    };
    // The text block at the centre, a frame without texts, the text again.
    Renderer->SetCommandParameterString(QStringLiteral("X"));
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Screen().pixel(8, 8), 0xFFFF0000u);
    Renderer->SetCommandParameterString(QString());
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Screen().pixel(8, 8), 0xFF404040u);
    // The frame without texts has to leave the layer at 0 in colour and alpha alike, not just hide
    // the old block.
    const QImage empty = layer();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(empty.pixel(x, y), 0u) << x << "," << y;
    // Drawing a text again after the empty frame shows that the layer is taken back into use once
    // it has been emptied.
    Renderer->SetCommandParameterString(QStringLiteral("Y"));
    ASSERT_TRUE(Frame());
    const QImage s = Screen();
    EXPECT_EQ(s.pixel(9, 9), 0xFFFF0000u);
    EXPECT_EQ(s.pixel(10, 10), 0xFF404040u);
}

TEST_F(ScenePassGL, TextsAndPositionsOfTheOverlay) {
    Renderer->SetStatusStr(QStringLiteral("Show"));
    // 61500 ms is 1 minute and 1.5 seconds, shown behind the status text as 0:01:01.500.
    Renderer->FActualPlayPositionMS = 61500;
    // The hook holds this variable by reference, so the second half of the test can end the speed
    // text by changing the value. 200000 lies after the frame's time of 100040, so the text shows
    // at first.
    int64_t until = 200000;
    Renderer->ScenePassHooks.TimeUntilShowSpeedInfo = [&until] { return until; };
    Renderer->ScenePassHooks.PlaybackRate = [] { return 1.5; };
    Renderer->ScenePassHooks.VolumeInfoStr = [] { return QStringLiteral("Vol 80%"); };
    // A time of 0 has long passed, so the volume text is supplied but not drawn, and two texts
    // remain.
    Renderer->ScenePassHooks.TimeUntilShowVolumeInfo = [] { return int64_t(0); };
    ASSERT_TRUE(Frame());
    ASSERT_EQ(Font->Drawn.size(), 2u);
    EXPECT_EQ(Font->Drawn[0].first, QStringLiteral("Show (0:01:01.500)"));
    EXPECT_EQ(Font->Drawn[0].second, QPoint(2, -4));
    EXPECT_EQ(Font->Drawn[1].first, QStringLiteral("Speed: 1.5000"));
    // On a head of 16 x 16 these positions lie partly outside the picture, so the test goes by the
    // recorded calls and not by pixels.
    EXPECT_EQ(Font->Drawn[1].second, QPoint(-54, -4));
    // A show-network client shows no status line; the speed text has ended.
    Renderer->ScenePassHooks.NetworkClientEnabled = [] { return true; };
    until = 0;
    Font->Drawn.clear();
    ASSERT_TRUE(Frame());
    EXPECT_TRUE(Font->Drawn.empty());
}

TEST_F(ScenePassGL, ColourManagementOfAHead) {
    struct TCase {
        const char* Name;
        bool Multihead;
        TZRL_ColormanagementShaderStatus_CalculationMode GlobalMode;
        float HeadBrightness;
        int Expected; // green of a grey 204 scene
    };
    // The last row carries a head brightness of 0.5, but no head is set up for it, so the value
    // goes unused and the grey stays 204. The middle row shows that the head's own record works
    // although the global one is off.
    const TCase cases[] = {{"default status", false, cmssMixed, 1.0f, 204},
                           {"mixed head with an off global status", true, cmssOFF, 0.5f, 77},
                           {"global status off without multi-head", false, cmssOFF, 0.5f, 204}};
    for (const auto& c : cases) {
        Restart();
        EnablePostProcessing();
        TZRL_ColormanagementShaderStatus global = DefaultColormanagementShaderStatus();
        global.CalculationMode = c.GlobalMode;
        // The hook points at a local of this round. It is taken away at the end of the round,
        // before that local goes out of scope.
        Renderer->GlobalColormanagementStatusHook = [&global] { return &global; };
        if (c.Multihead) {
            auto& head = MultiheadPreset();
            head.ColorManagement = DefaultColormanagementShaderStatus();
            head.ColorManagement.CalculationMode = cmssMixed;
            head.ColorManagement.Brightness_Master = c.HeadBrightness;
        }
        SceneLeft = SceneRight = 0xFFCCCCCCu;
        ASSERT_TRUE(Frame());
        EXPECT_NEAR(qGreen(Screen().pixel(8, 8)), c.Expected, 1) << c.Name;
        Renderer->GlobalColormanagementStatusHook = nullptr;
    }
}

TEST_F(ScenePassGL, WarpDrawsTheHeadThroughItsMeshAndItsDepthBufferFollowsTheTarget) {
    EnablePostProcessing();
    Source.WarpOn = true;
    Source.Warp.DepthBuffer = true;
    // Red on the left and blue on the right let column 14 tell the mesh from the plain quad: red
    // through the mesh, blue without it.
    SceneLeft = 0xFFFF0000u;
    SceneRight = 0xFF0000FFu;
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Source.Warp.Renders, 1);
    const QImage s = Screen();
    EXPECT_EQ(s.pixel(2, 8), 0xFFFF0000u);
    EXPECT_EQ(s.pixel(14, 8), 0xFFFF0000u) << "the mesh shows the left half over the whole head";
    gl::TTextureDesc depth;
    ASSERT_FALSE(Renderer->Warp_ZBufferSurface.IsNil());
    ASSERT_EQ(Device->GetTextureDesc(Renderer->Warp_ZBufferSurface.Surface9.Texture, depth), D3D_OK);
    // The depth buffer has the size of the back buffer. Only the output grows to 32 below, the
    // head layout stays at 16, so the second size can't come from the head.
    EXPECT_EQ(depth.Width, 16u);
    // The back buffer grows: the depth buffer is made anew at its size.
    MakeOutput(32);
    ASSERT_TRUE(Frame());
    ASSERT_EQ(Device->GetTextureDesc(Renderer->Warp_ZBufferSurface.Surface9.Texture, depth), D3D_OK);
    EXPECT_EQ(depth.Width, 32u);
    EXPECT_EQ(depth.Height, 32u);
    // A warp name that is not found draws the plain quad.
    Source.WarpName = QStringLiteral("missing");
    MakeOutput(16);
    ASSERT_TRUE(Frame());
    // The count stays at 2, one for each of the earlier frames, so the warp was not asked to draw
    // this time.
    EXPECT_EQ(Source.Warp.Renders, 2);
    EXPECT_EQ(Screen().pixel(14, 8), 0xFF0000FFu);
}

TEST_F(ScenePassGL, FreezeOverlayMixesFrozenAndLive) {
    struct TCase {
        const char* Name;
        int64_t SinceTimeOut;
        int Expected;
    };
    // Frozen white over a live grey 64, fading over 1000 ms.
    const TCase cases[] = {{"half way", 500, 160}, {"faded out", 2000, 64}};
    for (const auto& c : cases) {
        Restart();
        Renderer->FFreezeScreenTexture = {MakeTexture(0xFFFFFFFFu)};
        Renderer->FFreezeScreenTextureDesc.Width = Renderer->FFreezeScreenTextureDesc.Height = 16;
        Renderer->FFreezeScreenInProgress = true;
        Renderer->FFreezeScreenMode = rfmImmediate;
        Renderer->FFreezeScreenFactor = 1.0f;
        Renderer->FEndedFreezeScreenByEndFreezeCommand = true;
        Renderer->FFreezeScreenFadeDurationMS = 1000;
        // Frame adds 40 ms before it draws, so the same 40 are added here. For the first row the
        // time-out is 100000 + 40 - 500 = 99540, and the frame at 100040 finds exactly 500 ms
        // gone.
        Renderer->FFreezeScreenTimeOut_Internal = uint32_t(Renderer->RenderTime_FrameBegin_MS + 40 - c.SinceTimeOut);
        ASSERT_TRUE(Frame());
        EXPECT_NEAR(qGreen(Screen().pixel(8, 8)), c.Expected, 2) << c.Name;
    }
}

TEST_F(ScenePassGL, FullscreenBrightnessGoesThroughThePresentBlit) {
    SceneLeft = SceneRight = 0xFF808080u;
    Renderer->SetBrightness_FullScreen(128);
    const auto& chain = Renderer->OutputDevice()->SwapChains()[0];
    const gl::TSurfaceRef backBuffer{chain.BackBuffer, 0, 0};
    // Windowed output is presented unchanged.
    ASSERT_TRUE(Frame());
    // Getting the very same surface back means no copy was made for windowed output, even though a
    // brightness is set.
    EXPECT_EQ(Renderer->PresentSource(Device, 0, backBuffer, 16, 16), backBuffer);
    // Fullscreen: every channel through the ramp (128 of 255 halves 128).
    Renderer->FRenderFullscreen = true;
    ASSERT_TRUE(Frame());
    const gl::TSurfaceRef shown = Renderer->PresentSource(Device, 0, backBuffer, 16, 16);
    ASSERT_NE(shown, backBuffer);
    // The picture is read from the surface to be presented, since Screen would read the back
    // buffer. 128 x 128 / 255 is about 64, or 0x40.
    QImage image(16, 16, QImage::Format_ARGB32);
    ASSERT_EQ(Device->ReadSurface(shown, gl::TRect{0, 0, 16, 16}, image.bits(), uint32_t(image.bytesPerLine())), D3D_OK);
    EXPECT_EQ(image.pixel(3, 12), 0xFF404040u);
    EXPECT_EQ(qGreen(Screen().pixel(3, 12)), 0x80) << "the back buffer itself keeps its picture";
}

// After a reset or an API switch the renderer's new device may sit where the
// old one was; it gets 2D programs of its own instead of the old device's
// handles, which name nothing on it (soft-edge masks, logo and head copies
// then draw nothing). The aliasing pointers stand for two devices at one
// address, each with its own lifetime.
TEST_F(ScenePassGL, ANewDeviceWhereTheOldOneWasGetsItsOwn2DPrograms) {
    // This pointer counts references to the int but points at the fixture's device. Letting go of
    // it ends a lifetime without destroying the device, which stays with the fixture.
    auto first = std::shared_ptr<gl::TRenderDevice>(std::make_shared<int>(1), Device.get());
    ASSERT_EQ(Renderer->Prepare2DPrograms(first), S_OK);
    const gl::TProgramHandle made = Renderer->F2DProgram;
    ASSERT_FALSE(made.IsNil());
    ASSERT_EQ(Renderer->Prepare2DPrograms(first), S_OK);
    EXPECT_TRUE(Renderer->F2DProgram == made) << "one set per device";
    // From here on the first lifetime is over while the address is still in use. A renderer that
    // compared addresses alone would take the second device for the first and keep the old
    // program.
    first.reset();
    const auto second = std::shared_ptr<gl::TRenderDevice>(std::make_shared<int>(2), Device.get());
    ASSERT_EQ(Renderer->Prepare2DPrograms(second), S_OK);
    EXPECT_FALSE(Renderer->F2DProgram == made);
}

TEST_F(ScenePassGL, BlendTextureIntoRenderTargetKeepsTheTargetAlpha) {
    for (const bool blendFactor : {true, false}) {
        SCOPED_TRACE(blendFactor ? "blend factor" : "alpha path");
        Restart();
        if (!blendFactor)
            Renderer->FUsed_Adapter_3DDevice_Description = TZRL_DeviceCaps{};
        // Target: white with alpha 0x80; texture: black opaque.
        const gl::TTextureHandle target = MakeTexture(0x80FFFFFFu);
        const gl::TTextureHandle texture = MakeTexture(0xFF000000u);
        TZRL_Renderer_Surface surface;
        // The wrappers in this test only borrow their textures. They take no reference and are not
        // set to nil, so they have nothing to give back.
        surface.Surface9 = gl::TSurfaceRef{target, 0, 0};
        D3DSURFACE_DESC desc;
        desc.Width = desc.Height = 16;
        const auto& chain = Renderer->OutputDevice()->SwapChains()[0];
        TZRL_Renderer_Surface screen;
        screen.Surface9 = gl::TSurfaceRef{chain.BackBuffer, 0, 0};
        // The screen is bound first so that there is a known target to come back to after the
        // blend.
        ASSERT_EQ(Renderer->SetRendertargetAndDepthStencilBuffer(screen, nullptr, QString()), D3D_OK);
        Renderer->BlendTextureIntoRenderTarget(surface, desc, 0.25f, D3DCOLORVALUE{1, 1, 1, 1}, texture, false, true,
                                               QStringLiteral("Blend"));
        EXPECT_EQ(Renderer->CurrentRenderTarget(), screen.Surface9) << "the target is restored";
        QImage image(16, 16, QImage::Format_ARGB32);
        ASSERT_EQ(Device->ReadSurface(surface.Surface9, gl::TRect{0, 0, 16, 16}, image.bits(),
                                      uint32_t(image.bytesPerLine())),
                  D3D_OK);
        // texture x 0.75 + target x 0.25.
        EXPECT_NEAR(qGreen(image.pixel(5, 5)), 64, 2);
        // Alpha is compared on the alpha path only; there the target's 0x80 has to survive the
        // blend.
        if (!blendFactor) {
            EXPECT_EQ(qAlpha(image.pixel(5, 5)), 0x80);
        }
        // Without RestoreTarget the given surface stays bound; a surface
        // without image does nothing.
        Renderer->BlendTextureIntoRenderTarget(surface, desc, 0.25f, D3DCOLORVALUE{1, 1, 1, 1}, texture, false,
                                               false, QStringLiteral("Blend"));
        EXPECT_EQ(Renderer->CurrentRenderTarget(), surface.Surface9);
        // This call asks for the target to be restored but is given an empty surface. The target
        // bound by the call before has to stay, so nothing was switched on the way.
        Renderer->BlendTextureIntoRenderTarget(TZRL_Renderer_Surface{}, desc, 0.25f, D3DCOLORVALUE{1, 1, 1, 1},
                                               texture, false, true, QStringLiteral("Blend"));
        EXPECT_EQ(Renderer->CurrentRenderTarget(), surface.Surface9);
    }
}

TEST_F(ScenePassGL, InformationTextOfAHead) {
    Renderer->InfoMode = true;
    Renderer->SetBusyLoadingStr(QStringLiteral("Loading clip"));
    Renderer->FActualPlayPositionMS = 5000;
    Renderer->RenderFrameNr = 77;
    Renderer->ScenePassHooks.PlaybackRate = [] { return 1.0; };
    Renderer->ScenePassHooks.ActiveVideosInfoStr = [] { return QStringLiteral("Videos: 0"); };
    // The first count is shown as objects to load and the last as objects to prepare. The two
    // zeros between them get no line: the expected text goes straight from one to the other.
    Renderer->ScenePassHooks.LoaderCounts = [] { return std::array<int32_t, 4>{2, 0, 0, 1}; };
    ASSERT_TRUE(Frame());
    // The order is the busy text at the middle of the head, then the information text at the top,
    // then the line about the videos.
    ASSERT_EQ(Font->Drawn.size(), 3u);
    EXPECT_EQ(Font->Drawn[0].first, QStringLiteral("Loading clip"));
    EXPECT_EQ(Font->Drawn[0].second, QPoint(8, 8));
    const QString info = Font->Drawn[1].first;
    EXPECT_EQ(Font->Drawn[1].second, QPoint(2, 0));
    // The start is compared up to the API name only, and the later parts are searched for
    // separately. The test thus fixes the order of the first line without depending on what
    // follows the API name.
    EXPECT_TRUE(info.startsWith(QStringLiteral("0:00:05.000  Speed: 1.0000  #77\nD3D9"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("\nObjects: 000\nLights: 00 on 0.000.000 triangles"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("\nObjects to load: 2\nTo prepare: 1\n"))) << info.toStdString();
    EXPECT_EQ(Font->Drawn[2].first, QStringLiteral("Videos: 0"));
    // Row 12 is the information text's row 0 plus the 12 that the fake font reports as the height
    // of its last text.
    EXPECT_EQ(Font->Drawn[2].second, QPoint(2, 12)) << "below the information text";
}

} // namespace
} // namespace marlith
