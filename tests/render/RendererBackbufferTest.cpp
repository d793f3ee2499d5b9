// Back-buffer render-target textures (sizes, head entries, the fallback of a
// failed build) and the screen freeze's start, end and status text, on the
// recording device.

#include "RenderTestSupport.h"
#include "platform/gl/FakeRenderDevice.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Backbuffer.h"
#include "render/devices/ZRL_RendererHost.h"

#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace {

TEST(BackbufferTextures, SizeFollowsTheDeviceRules) {
    struct TCase {
        const char* Name;
        bool Pow2, Conditional, Square;
        uint32_t MaxW, MaxH, W, H;
    };
    // Without limits each side grows by 8, twice the 4 passed in: 1000 x 400 becomes 1008 x 408.
    // Powers of two round that up to 1024 x 512, and square takes the larger side for both. The
    // conditional flag lifts the power-of-two rule. A maximum of 0 means no limit, as the first
    // four rows show; a real one cuts the grown size.
    const TCase cases[] = {
        {"free sizes", false, false, false, 0, 0, 1008, 408},
        {"powers of two", true, false, false, 0, 0, 1024, 512},
        {"powers of two, square", true, false, true, 0, 0, 1024, 1024},
        {"conditional powers of two", true, true, false, 0, 0, 1008, 408},
        {"capped", false, false, false, 1000, 300, 1000, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TZRL_DeviceCaps caps;
        caps.TexturePow2 = c.Pow2;
        caps.TextureNonPow2Conditional = c.Conditional;
        caps.TextureSquareOnly = c.Square;
        caps.MaxTextureWidth = c.MaxW;
        caps.MaxTextureHeight = c.MaxH;
        uint32_t w = 0, h = 0;
        ZRL_BackbufferTextureSize(1000, 400, 4, caps, w, h);
        EXPECT_EQ(w, c.W);
        EXPECT_EQ(h, c.H);
    }
    const TZRL_DeviceCaps caps;
    // Equal sizes need no filter. Different sizes use linear filtering, and point once the device
    // cannot magnify linearly.
    EXPECT_EQ(ZRL_BackbufferResolveFilter(1000, 400, 1008, 408, caps), D3DTEXF_LINEAR);
    EXPECT_EQ(ZRL_BackbufferResolveFilter(1008, 408, 1008, 408, caps), D3DTEXF_NONE);
    TZRL_DeviceCaps pointOnly;
    pointOnly.StretchRectMagLinear = false;
    EXPECT_EQ(ZRL_BackbufferResolveFilter(1024, 512, 1008, 408, pointOnly), D3DTEXF_POINT);
}

// The renderer's host hooks of one test, the program ready; put back when
// the test ends.
struct TProgramReadyHooks {
    // Kept as a member so that a test which installs other hooks for a while can put the same set
    // back.
    TZRL_RendererHostHooks Hooks;
    TProgramReadyHooks() {
        Hooks.ProgramNotReady = [] { return false; };
        SetRendererHostHooks(Hooks);
    }
    ~TProgramReadyHooks() { SetRendererHostHooks({}); }
};

// Fixture with a renderer that counts as initialised on a fake device. Flags and formats are
// written directly, so each test starts from known values and changes just the ones it is about.
class BackbufferRendererTest : public ::testing::Test {
protected:
    BackbufferRendererTest() : Renderer(nullptr, &Clock) {
        Renderer.SetRenderDevice(Device);
        Renderer.SetOutputDevice(std::make_shared<TZRL_OutputDevice>(Device));
        Renderer.FRenderer_Initialized = true;
        Renderer.FNeedsTo_Initialize = false;
        Renderer.FRenderAPI_IsD3D11 = false;
        Renderer.FUsed_MultisamplingType = D3DMULTISAMPLE_NONE;
        Renderer.FUsed_ZBufferFormat = D3DFMT_D24S8;
        Renderer.FUsed_FullscreenMode_Format = D3DFMT_X8R8G8B8;
        Renderer.FUsed_DrawBackbufferTextureBufferFormat = D3DFMT_A8R8G8B8;
        // Comes last in the setup; tests call SetHeads again to change the layout of the living
        // renderer.
        SetHeads(1);
    }
    // More than one head switches on both multihead flags, and one head switches them off again.
    // assign replaces the viewport list, so going from 3 heads to 1 leaves no old entries. Every
    // head has the same 1000 x 400 size.
    void SetHeads(int32_t Heads) {
        Renderer.FUseMultiheadMode = Heads > 1;
        Renderer.FWindowedMultihead = Heads > 1;
        Renderer.FHeadLayout.Used_Viewports = Heads;
        TZRL_Renderer_Viewport v;
        Renderer_Viewport_SetWidth(v, 1000);
        Renderer_Viewport_SetHeight(v, 400);
        Renderer.FHeadLayout.FViewPortDev.assign(static_cast<size_t>(Heads), v);
        Renderer.FHeadLayout.FBackBufferViewportRect = gl::TRect{0, 0, 1000, 400};
    }

    // Declared before Renderer, which takes its address: members are built in this order and
    // destroyed in reverse, so the clock outlives the renderer.
    TTestClock Clock;
    std::shared_ptr<gl::TFakeRenderDevice> Device = std::make_shared<gl::TFakeRenderDevice>();
    TZRL_D3D_Renderer Renderer;
};

TEST_F(BackbufferRendererTest, HeadEntriesFollowTheHeadCount) {
    Renderer.FBackbuffer_RenderTargetTexture_Enabled = true;
    Renderer.InitBackbufferRenderTargetTextures(false);
    ASSERT_EQ(Renderer.FBackbuffer_RenderTargetData.size(), 1u);
    EXPECT_EQ(Renderer.FBackbuffer_RenderTargetTexture_Desc.Width, 1000u);
    EXPECT_FALSE(Renderer.FBackbuffer_RenderTargetTextureData.RenderTargetTexture.Texture9.IsNil());
    EXPECT_FALSE(Renderer.FBackbuffer_RenderTargetTextureLayer2.IsNil());
    EXPECT_FALSE(Renderer.Used_ZStencilSurface.IsNil());

    // Growing to 3 heads and shrinking back to 1 has to rebuild the entries in place; the last
    // check of this part makes sure that neither step asked for a new initialisation.
    SetHeads(3);
    Renderer.InitBackbufferRenderTargetTextures(false);
    ASSERT_EQ(Renderer.FBackbuffer_RenderTargetData.size(), 3u);
    for (const auto& d : Renderer.FBackbuffer_RenderTargetData)
        EXPECT_FALSE(d.RenderTargetTexture.Texture9.IsNil());

    SetHeads(1);
    Renderer.InitBackbufferRenderTargetTextures(false);
    ASSERT_EQ(Renderer.FBackbuffer_RenderTargetData.size(), 1u);
    EXPECT_FALSE(Renderer.FBackbuffer_RenderTargetData[0].RenderTargetTexture.Texture9.IsNil());
    EXPECT_FALSE(Renderer.NeedsTo_Initialize());

    // Without the textures only the size is noted.
    Renderer.FBackbuffer_RenderTargetTexture_Enabled = false;
    // Emptied first, so the height of 400 below can only come from the next call. The format stays
    // unknown because no texture is made.
    Renderer.FBackbuffer_RenderTargetTexture_Desc = D3DSURFACE_DESC{};
    Renderer.InitBackbufferRenderTargetTextures(false);
    EXPECT_EQ(Renderer.FBackbuffer_RenderTargetTexture_Desc.Height, 400u);
    EXPECT_EQ(Renderer.FBackbuffer_RenderTargetTexture_Desc.Format, D3DFMT_UNKNOWN);
}

TEST_F(BackbufferRendererTest, FailedBuildFallsBackOneSettingAndReinitialises) {
    // Has to exist before the failing call, as lines are collected from its construction on.
    TLogCapture log;
    Renderer.FBackbuffer_RenderTargetTexture_Enabled = true;
    Renderer.FUsed_DrawBackbufferTextureBufferFormat = D3DFMT_A16B16G16R16F;
    // Makes texture creation fail, so the build cannot succeed with the 16-bit float format.
    // Expected is a step down to X8R8G8B8 plus a request to initialise again, not an immediate
    // success.
    Device->ScriptResult(QStringLiteral("CreateTexture"), E_OUTOFMEMORY, 100);
    Renderer.InitBackbufferRenderTargetTextures(false);
    EXPECT_EQ(Renderer.FUsed_DrawBackbufferTextureBufferFormat.load(), D3DFMT_X8R8G8B8);
    EXPECT_TRUE(Renderer.NeedsTo_Initialize());
    bool logged = false;
    // Searches for a part of the text, so anything the renderer puts around it does not matter.
    for (const QString& t : log.Texts())
        logged = logged || t.contains(QStringLiteral("Force Re-Init (Init backbuffer data error)"));
    EXPECT_TRUE(logged);
}

TEST_F(BackbufferRendererTest, UsageChangeAsksForANewDevice) {
    Renderer.FBackbuffer_RenderTargetTexture_Enabled = false;
    Renderer.FBackbuffer_PostProcessing_Enabled = true;
    // With true, the call compares the wanted usage as well; the tests above pass false and get
    // their textures without a new initialisation. Post-processing was switched on here after the
    // setup, hence the request.
    Renderer.InitBackbufferRenderTargetTextures(true);
    EXPECT_TRUE(Renderer.NeedsTo_Initialize());
}

TEST_F(BackbufferRendererTest, FreezeStartEndAndStatusText) {
    TProgramReadyHooks ready;
    const TZRL_RendererHostHooks hooks = ready.Hooks;
    // Not while the program starts or closes.
    SetRendererHostHooks(TZRL_RendererHostHooks{[] { return false; }, [] { return true; }, {}});
    Renderer.FFreezeScreenInProgress = true;
    EXPECT_FALSE(Renderer.EndFreezeScreen(300, rfmWaitUntilLoaded));
    Renderer.FFreezeScreenInProgress = false;
    SetRendererHostHooks(hooks);
    Renderer.FBackbuffer_RenderTargetTexture_Rect = gl::TRect{0, 0, 64, 32};
    // A frame-by-frame request stops the freeze before it starts.
    Renderer.SetWaitFor_UpdatedAndWaiting_Event(true);
    Renderer.BeginFreezeScreen(5000, 800, rfmImmediate);
    EXPECT_FALSE(Renderer.FFreezeScreenInProgress);
    Renderer.SetWaitFor_UpdatedAndWaiting_Event(false);

    // Nothing is frozen, so there is nothing to end and the call reports false.
    EXPECT_FALSE(Renderer.EndFreezeScreen(300, rfmWaitUntilLoaded));
    Renderer.RenderTime_FrameBegin_MS = 1000;
    // The frame loop captures the picture 20 ms later.
    Clock.At(Clock.NowMS() + 20, [&] { Renderer.FFreezeScreenInitiatedEvent->SetEvent(); });
    Renderer.BeginFreezeScreen(5000, 800, rfmImmediate);
    EXPECT_TRUE(Renderer.FFreezeScreenInProgress);
    // The immediate mode cuts the requested 5000 ms to 100, and the time-out point is the frame's
    // start plus that: 1000 + 100 = 1100.
    EXPECT_EQ(Renderer.FFreezeScreenTimeOutMS.load(), 100);
    EXPECT_EQ(Renderer.FFreezeScreenTimeOut_Internal, 1100u);
    EXPECT_FLOAT_EQ(Renderer.FFreezeScreenFactor.load(), 1.0f);
    EXPECT_EQ(Renderer.FFreezeScreenTexture.size(), 1u);
    // False asks whether the textures fit, without building them; they do, as the freeze has just
    // made one for the single head.
    EXPECT_TRUE(Renderer.PrepareFreezeScreenTextures(false));
    EXPECT_EQ(Renderer.BlackFreezeScreenToStr(), " FS");
    Renderer.SetBlendOutScreen(true);
    EXPECT_EQ(Renderer.BlackFreezeScreenToStr(), " BS FS");

    // Ended before the time-out point: the point stays.
    Renderer.RenderTime_FrameBegin_MS = 1050;
    EXPECT_TRUE(Renderer.EndFreezeScreen(300, rfmWaitUntilLoaded));
    EXPECT_EQ(Renderer.FFreezeScreenTimeOut_Internal, 1100u);
    EXPECT_EQ(Renderer.FFreezeScreenFadeDurationMS.load(), 300);
    // A second end is refused because the first was already accepted, and the status text has
    // dropped its FS by then.
    EXPECT_FALSE(Renderer.EndFreezeScreen(300, rfmWaitUntilLoaded));
    EXPECT_EQ(Renderer.BlackFreezeScreenToStr(), " BS");

    // Until-manual-off keeps its own time-out.
    Renderer.FFreezeScreenInProgress = false;
    Renderer.BeginFreezeScreen(5000, 800, frmFreezeUntilManualOFF);
    EXPECT_EQ(Renderer.FFreezeScreenTimeOutMS.load(), 5000);
}

// A freeze that held its picture until its time-out is ended by the idle
// pass, which starts its fade; a client that follows a show-network server
// leaves that to the server.
TEST_F(BackbufferRendererTest, TheIdlePassEndsAFreezeThatWaitsForItsEnd) {
    TProgramReadyHooks ready;
    ASSERT_TRUE(Renderer.D3D_DeviceIfReady());
    // Waiting and FollowsServer are the input, Ended and StillWaiting the state expected after one
    // idle pass. In the second row the command stays pending, as nobody here has ended the freeze.
    const struct {
        const char* Name;
        bool Waiting;
        bool FollowsServer;
        bool Ended;
        bool StillWaiting;
    } cases[] = {
        {"held, waiting for its end", true, false, true, false},
        {"on a client that follows a server", true, true, false, false},
        {"still before its time-out", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // All cases share one renderer, so every field the idle pass may change is set anew.
        Renderer.FFreezeScreenInProgress = true;
        Renderer.FEndedFreezeScreenByEndFreezeCommand = false;
        Renderer.FReadyForEndFreezeScreenCommand = c.Waiting;
        Renderer.FFreezeScreenFadeDurationMS = 400;
        Renderer.FollowsShowNetServerHook = [&] { return c.FollowsServer; };
        Renderer.IdleAction(4294967295u);
        EXPECT_EQ(Renderer.FEndedFreezeScreenByEndFreezeCommand.load(), c.Ended);
        EXPECT_EQ(Renderer.FReadyForEndFreezeScreenCommand.load(), c.StillWaiting);
        EXPECT_TRUE(Renderer.FFreezeScreenInProgress) << "the fade ends it in the frame loop";
        if (c.Ended) {
            // The fade set beforehand is kept, while the mode changes to the one that waits for
            // loading.
            EXPECT_EQ(Renderer.FFreezeScreenFadeDurationMS.load(), 400);
            EXPECT_EQ(Renderer.FFreezeScreenMode.load(), rfmWaitUntilLoaded);
        }
    }
    // The hook refers to the local table of cases, which ends with the test body, while the
    // renderer lives on in the fixture.
    Renderer.FollowsShowNetServerHook = nullptr;
    Renderer.FFreezeScreenInProgress = false;
}

TEST_F(BackbufferRendererTest, FreezeTexturesFollowTheHeadCount) {
    Renderer.FBackbuffer_RenderTargetTexture_Rect = gl::TRect{0, 0, 64, 32};
    EXPECT_TRUE(Renderer.PrepareFreezeScreenTextures(true));
    SetHeads(2);
    // One texture no longer fits two heads. False just reports that; true in the next call builds
    // the missing one.
    EXPECT_FALSE(Renderer.PrepareFreezeScreenTextures(false));
    EXPECT_TRUE(Renderer.PrepareFreezeScreenTextures(true));
    EXPECT_EQ(Renderer.FFreezeScreenTexture.size(), 2u);
    // This is the fixture's fullscreen format, not the A8R8G8B8 of the draw texture.
    EXPECT_EQ(Renderer.FFreezeScreenTextureDesc.Format, D3DFMT_X8R8G8B8);
}

} // namespace

// The frame thread keeps what it has bound per device. After a reset the new
// device may be made where the old one was: it has bound nothing yet, so a
// draw pass that compares its target with the bound one binds it instead of
// drawing into whatever the old device's handles name on the new one.
TEST_F(BackbufferRendererTest, ANewDeviceWhereTheOldOneWasHasBoundNothing) {
    // Storage for both devices, so that the second one gets the same address for certain instead
    // of by the allocator's chance.
    alignas(gl::TFakeRenderDevice) unsigned char place[sizeof(gl::TFakeRenderDevice)];
    // The deleter calls the destructor alone: the bytes belong to the array, so delete must not be
    // used on them.
    const auto makeAt = [&place] {
        return std::shared_ptr<gl::TRenderDevice>(new (place) gl::TFakeRenderDevice,
                                                  [](gl::TRenderDevice* D) { D->~TRenderDevice(); });
    };
    auto first = makeAt();
    Renderer.SetRenderDevice(first);
    gl::TTextureHandle texture;
    gl::TTextureDesc desc;
    desc.Width = desc.Height = 16;
    desc.Usage = D3DUSAGE_RENDERTARGET;
    ASSERT_EQ(first->CreateTexture(desc, texture), D3D_OK);
    TZRL_Renderer_Surface target;
    target.Surface9 = gl::TSurfaceRef{texture, 0, 0};
    ASSERT_EQ(Renderer.SetRendertargetAndDepthStencilBuffer(target, nullptr, QString()), D3D_OK);
    // Confirms that the binding was remembered; without it the nil check at the end would prove
    // nothing.
    ASSERT_EQ(Renderer.CurrentRenderTarget(), target.Surface9);
    const uint64_t firstSerial = first->Serial();

    // The renderer's reference and the test's own both have to go before the storage is used
    // again, or the second device would be built over a living one.
    Renderer.SetRenderDevice(nullptr);
    first.reset();
    const auto second = makeAt();
    ASSERT_EQ(static_cast<void*>(second.get()), static_cast<void*>(place));
    // With equal addresses a pointer comparison cannot tell the two devices apart; the serial
    // number can.
    EXPECT_NE(second->Serial(), firstSerial);
    Renderer.SetRenderDevice(second);
    EXPECT_TRUE(Renderer.CurrentRenderTarget().IsNil());
    // The storage ends with this function but the renderer does not, so it must let go of the
    // second device here.
    Renderer.SetRenderDevice(Device);
}
