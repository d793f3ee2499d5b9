// The resource manager and the surface transfer on a real GL device: a
// loader thread's request is made on the manager's context and handed over
// through an event query; transfers fill textures block by block and clear
// the margins in place.

#include "platform/gl/GLRenderDevice.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_ResourceManager.h"
#include "render/objects/ZRL_TransferImageSource.h"

#include "support/WallClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace marlith {
namespace {

using test::TWallClock;

// One A8R8G8B8 tile holding the whole image; every pixel tells where it is.
class TPatternImage final : public TZRL_TransferImageSource {
public:
    // Tile.Data points into FPixels, so the vector must keep its size once the constructor has
    // run. The pitch is in bytes without padding: 1920 pixels make 7680. The cast to size_t comes
    // before the product so that it is worked out in the wider type.
    TPatternImage(int32_t W, int32_t H) : FPixels(static_cast<size_t>(W) * H) {
        Tile.Width = static_cast<uint32_t>(W);
        Tile.Height = static_cast<uint32_t>(H);
        Tile.Pitch = static_cast<uint32_t>(W) * 4;
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                FPixels[static_cast<size_t>(y) * W + x] = PixelAt(x, y);
        Tile.Data = reinterpret_cast<const uint8_t*>(FPixels.data());
    }
    static uint32_t PixelAt(int32_t X, int32_t Y) {
        // Red and green hold the low 8 bits of X and Y; blue holds the next bits, X's in its high
        // half and Y's in its low half. For (1500, 1050) that is red 220, green 26 and blue 0x54,
        // since 1500 = 5 x 256 + 220 and 1050 = 4 x 256 + 26. Colours stay unique up to 4095 in
        // either direction, so a block put in the wrong place can't pass. Alpha 255 sets a picture
        // pixel apart from a cleared margin of 0.
        return D3DCOLOR_ARGB(255, X & 255, Y & 255, ((X >> 8) << 4) | (Y >> 8));
    }
    int32_t TotalWidth() const override { return static_cast<int32_t>(Tile.Width); }
    int32_t TotalHeight() const override { return static_cast<int32_t>(Tile.Height); }
    int32_t HighMipIndex() const override { return 0; }
    // The image has no mip levels: both mip sizes are 0 and the mip lookup further down returns
    // null.
    int32_t GetMipWidth(int32_t) const override { return 0; }
    int32_t GetMipHeight(int32_t) const override { return 0; }
    // Any position within the picture yields the same single tile, and a position past the right
    // or bottom edge yields null. The pointer is to a member, so the image has to outlive the
    // transfer.
    const TZRL_TransferObject* GetImageTransferObject(int32_t X, int32_t Y) const override {
        return X < TotalWidth() && Y < TotalHeight() ? &Tile : nullptr;
    }
    const TZRL_TransferObject* GetMipmapTransferObject(int32_t, int32_t, int32_t) const override { return nullptr; }
    TZRL_TransferObject Tile;

private:
    std::vector<uint32_t> FPixels;
};

// The resource manager runs on a thread of its own here, while requests come from the test thread
// or from a loader thread started by OnLoader. A test therefore sees a texture pass between three
// sides: the thread that asks, the manager that creates and releases it, and the test thread that
// reads the result back.
class RendererResourcesGL : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        Device = std::shared_ptr<gl::TRenderDevice>(gl::CreateGLRenderDevice({}, error));
        ASSERT_TRUE(Device) << error.toStdString();
        Renderer = std::make_unique<TZRL_D3D_Renderer>(nullptr, &Clock);
        Renderer->SetRenderDevice(Device);
        // The flag is set before the manager starts and cleared in TearDown before the renderer is
        // destroyed, so it brackets the manager's working time.
        Renderer->FRenderer_Initialized = true;
        Manager().Start();
    }
    void TearDown() override {
        // SetUp can end before the renderer exists, and TearDown still runs then.
        if (Renderer)
            Renderer->FRenderer_Initialized = false;
        Renderer.reset();
    }
    TZRL_D3D_ResourceManager& Manager() { return *Renderer->FD3DResoureReleaseManagerThread; }

    // Runs Work on a thread with a context of its own, as the object loader
    // does; the event query it issues last marks the end of its commands.
    gl::TQueryHandle OnLoader(const std::function<void()>& Work) {
        gl::TQueryHandle done;
        std::thread loader([&] {
            // An assertion that fails inside the lambda returns from the lambda alone. The loader
            // then ends early and the query handle comes back without a query in it.
            ASSERT_EQ(Device->CreateContext(QStringLiteral("Loader"), LoaderContext), D3D_OK);
            ASSERT_EQ(Device->MakeCurrent(LoaderContext), D3D_OK);
            Work();
            ASSERT_EQ(Device->CreateQuery(gl::TQueryKind::Event, done), D3D_OK);
            // The query goes in after Work, so its completion covers the commands Work issued. The
            // flush sends it to the GPU; without it the query could stay in this context's own
            // queue while another context waits for it.
            Device->IssueQuery(done, false);
            Device->Flush();
            // A GL context can be current on one thread at a time, so the loader gives it up
            // before it ends. The tests release the context later from the test thread.
            Device->MakeCurrent({});
        });
        // Joining before the return makes it valid for the lambda to capture locals by reference,
        // and lets the tests read what Work stored without a lock.
        loader.join();
        return done;
    }

    std::vector<uint32_t> Read(gl::TTextureHandle Texture, uint32_t W, uint32_t H) {
        std::vector<uint32_t> pixels(static_cast<size_t>(W) * H);
        EXPECT_EQ(Device->ReadSurface(gl::TSurfaceRef{Texture}, gl::TRect{0, 0, int32_t(W), int32_t(H)},
                                      pixels.data(), W * 4),
                  D3D_OK);
        return pixels;
    }

    TWallClock Clock;
    std::shared_ptr<gl::TRenderDevice> Device;
    std::unique_ptr<TZRL_D3D_Renderer> Renderer;
    // OnLoader fills this in and TearDown doesn't release it, so a test that uses OnLoader calls
    // it once and releases the context itself.
    gl::TContextHandle LoaderContext;
};

TEST_F(RendererResourcesGL, LoaderRenderTargetIsReadyAfterItsDelayAndOpaqueBlack) {
    gl::TTextureHandle target, capped, single;
    // E_PENDING is a start value the test doesn't accept, so a loader that stops before its
    // request is not mistaken for a success.
    HRESULT hr = E_PENDING;
    int64_t waitedMS = 0;
    const gl::TQueryHandle done = OnLoader([&] {
        const D3DSURFACE_DESC rt{D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                                 D3DMULTISAMPLE_NONE, 0, 1920, 1080};
        const auto start = std::chrono::steady_clock::now();
        // The call returns once the texture is ready for use, so the time around it is the delay
        // the loader sees. It is measured on the loader thread, which leaves out starting and
        // joining the thread.
        hr = Renderer->CreateNewTexture(target, rt, 1, false);
        waitedMS = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                       .count();
        const D3DSURFACE_DESC plain{D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE, 0, D3DPOOL_MANAGED, D3DMULTISAMPLE_NONE,
                                    0, 256, 64};
        // Of the 20 levels asked for, 7 are expected: the shorter side of 64 goes 64, 32, 16, 8,
        // 4, 2, 1. Counting from the longer side, 256, would give 9. The request for 0 levels
        // after it is expected to give a single one.
        EXPECT_EQ(Renderer->CreateNewTexture(capped, plain, 20, false), D3D_OK);
        EXPECT_EQ(Renderer->CreateNewTexture(single, plain, 0, false), D3D_OK);
    });
    ASSERT_EQ(hr, D3D_OK);
    ASSERT_FALSE(target.IsNil());
    // 1920 x 1080 / 100000: prepared no sooner than 20 ms after creation.
    EXPECT_GE(waitedMS, 20);
    // The frame side waits for the loader's commands, then reads.
    ASSERT_EQ(Device->WaitQueryOnGPU(done), D3D_OK);
    // The probes are the first texel, the end of the first row, the middle and the last texel.
    // Nothing in the test draws into the target, so the opaque black comes from its creation.
    const auto pixels = Read(target, 1920, 1080);
    for (const size_t at : {size_t(0), size_t(1919), size_t(540) * 1920 + 960, pixels.size() - 1})
        EXPECT_EQ(pixels[at], 0xFF000000u) << "texel " << at;
    gl::TTextureDesc desc;
    ASSERT_EQ(Device->GetTextureDesc(capped, desc), D3D_OK);
    EXPECT_EQ(desc.Levels, 7u);
    ASSERT_EQ(Device->GetTextureDesc(single, desc), D3D_OK);
    EXPECT_EQ(desc.Levels, 1u);
    // Once the requests have returned, neither queue of the manager may still hold an entry for
    // them.
    EXPECT_EQ(Manager().NumElementsToCreate(), 0);
    EXPECT_EQ(Manager().NumElementsToPrepare(), 0);

    // Given back, the textures are released on the manager's thread.
    for (gl::TTextureHandle* t : {&target, &capped, &single}) {
        // The handle is copied before the release and put back after it, because the check below
        // needs the old value to ask the device whether that texture still exists.
        const gl::TTextureHandle kept = *t;
        Renderer->ReleaseTexture(*t, 0);
        *t = kept;
    }
    // The result is the number of textures still waiting when the time is up, so 0 means the
    // manager has released them all.
    EXPECT_EQ(Manager().WaitForAllReleased(5000), 0);
    for (gl::TTextureHandle t : {target, capped, single})
        EXPECT_NE(Device->GetTextureDesc(t, desc), D3D_OK);
    EXPECT_EQ(Device->ReleaseContext(LoaderContext), D3D_OK);
}

TEST_F(RendererResourcesGL, RequestWhileHoldingTheResourceAccessLockFailsAtOnce) {
    // S_OK is the wrong answer here, so the E_FAIL checked below can only come from the call
    // itself.
    HRESULT hr = S_OK;
    gl::TTextureHandle texture;
    OnLoader([&] {
        // The lock is taken on the same loader thread that then makes the request, since it is the
        // requester's own hold on the lock that has to be refused.
        Renderer->EnterCriticalSection_DXResourceAccessSerialization(false, false);
        const D3DSURFACE_DESC rt{D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                                 D3DMULTISAMPLE_NONE, 0, 64, 64};
        hr = Renderer->CreateNewTexture(texture, rt, 1, false);
        Renderer->LeaveCriticalSection_DXResourceAccessSerialization(false);
    });
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_TRUE(texture.IsNil());
    // A refused request must not stay queued: its caller has gone on and its texture variable may
    // no longer exist when the manager gets to it.
    EXPECT_EQ(Manager().NumElementsToCreate(), 0);
    EXPECT_EQ(Device->ReleaseContext(LoaderContext), D3D_OK);
}

TEST_F(RendererResourcesGL, TheCompleteLockParksTheManagerWithoutItsContext) {
    const D3DSURFACE_DESC rt{D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                             D3DMULTISAMPLE_NONE, 0, 64, 64};
    gl::TTextureHandle before, after;
    // The first request gives the manager a reason to hold a context, so that the later loss of it
    // can be told from never having had one.
    ASSERT_EQ(Renderer->CreateNewTexture(before, rt, 1, false), D3D_OK);
    EXPECT_TRUE(Manager().HoldsContext());
    // The checks right after this don't wait, so the manager must already be parked, with its
    // context given up, when the call returns.
    ASSERT_TRUE(Renderer->EnterCriticalSection_Complete());
    EXPECT_TRUE(Manager().InActive_Because_CriticalSection_Complete_Event.IsSet());
    EXPECT_FALSE(Manager().HoldsContext());
    // The holder (a device reset, say) is served on its own thread instead
    // of waiting for the parked manager (which would fail the request after
    // its bound and leave the release queued).
    gl::TTextureHandle held;
    ASSERT_EQ(Renderer->CreateNewTexture(held, rt, 1, false), D3D_OK);
    const gl::TTextureHandle heldHandle = held;
    Renderer->ReleaseTexture(held, 0);
    // The release is carried out on the calling thread while the manager is still parked; 0 means
    // nothing is left in the queue.
    EXPECT_EQ(Renderer->ReleaseAllToReleaseNOW(), 0);
    gl::TTextureDesc desc;
    EXPECT_NE(Device->GetTextureDesc(heldHandle, desc), D3D_OK);
    Renderer->LeaveCriticalSection_Complete();
    // It wakes with a new context and serves requests again.
    ASSERT_EQ(Renderer->CreateNewTexture(after, rt, 1, false), D3D_OK);
    EXPECT_TRUE(Manager().HoldsContext());
    // This texture was made before the manager was parked and is given back after it woke, so its
    // handle has to stay valid across the change of context.
    Renderer->ReleaseTexture(before, 0);
    Renderer->ReleaseTexture(after, 0);
    EXPECT_EQ(Manager().WaitForAllReleased(5000), 0);
}

// A texture given back while a frame is under way is freed only once the GPU
// has done that frame, which may still read it; the test thread draws the
// frame.
TEST_F(RendererResourcesGL, ATextureGivenBackDuringAFrameIsFreedOnceTheFrameIsDone) {
    const D3DSURFACE_DESC rt{D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                             D3DMULTISAMPLE_NONE, 0, 64, 64};
    gl::TTextureHandle texture;
    ASSERT_EQ(Renderer->CreateNewTexture(texture, rt, 1, false), D3D_OK);
    const gl::TTextureHandle handle = texture;
    TZRL_FrameFences& frames = Renderer->FrameFences;
    // The frame has to begin before the texture is given back; that order is what ties the release
    // to a frame that is still under way.
    frames.FrameBegun();
    Renderer->ReleaseTexture(texture, 0);
    // The wait runs out after 300 ms with one texture left. The description read after it shows
    // that the texture is alive and not merely uncounted.
    EXPECT_EQ(Manager().WaitForAllReleased(300), 1) << "freed while the frame was under way";
    gl::TTextureDesc desc;
    EXPECT_EQ(Device->GetTextureDesc(handle, desc), D3D_OK);
    frames.FrameEnded(*Device);
    // The rounds are limited to 500, so a fence that doesn't complete fails the expectation below
    // instead of hanging the test.
    for (int i = 0; i < 500 && !frames.IsDone(frames.Begun()); ++i)
        frames.Check(*Device, 10);
    EXPECT_TRUE(frames.IsDone(frames.Begun()));
    EXPECT_EQ(Manager().WaitForAllReleased(5000), 0);
    EXPECT_NE(Device->GetTextureDesc(handle, desc), D3D_OK);
}

TEST_F(RendererResourcesGL, DepthStencilSurfaceIsKeptWhenItFits) {
    TZRL_Renderer_DepthStencilSurface depth;
    ASSERT_EQ(Renderer->CreateNewDepthStencilSurface(512, 256, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, false, depth),
              D3D_OK);
    // D3D_OK and S_OK are the same value, so the return code can't tell a kept surface from a new
    // one. The comparison with this copy does.
    const gl::TSurfaceRef first = depth.Surface9;
    EXPECT_EQ(Renderer->CreateNewDepthStencilSurface(512, 256, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, false, depth),
              S_OK);
    EXPECT_EQ(depth.Surface9, first);
    // A smaller request is not served from the larger surface: the width read back afterwards is
    // 256, not 512.
    ASSERT_EQ(Renderer->CreateNewDepthStencilSurface(256, 256, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, false, depth),
              D3D_OK);
    gl::TTextureDesc desc;
    ASSERT_EQ(Device->GetTextureDesc(depth.Surface9.Texture, desc), D3D_OK);
    EXPECT_EQ(desc.Width, 256u);
    EXPECT_EQ(desc.Usage, uint32_t(D3DUSAGE_DEPTHSTENCIL));
    Renderer->ReleaseSurface(depth.Surface9, false, false);
    EXPECT_EQ(Renderer->ReleaseAllToReleaseNOW(), 0);
}

TEST_F(RendererResourcesGL, FullHDImageFillsItsCornerOfATwoKTextureAndClearsBothMargins) {
    const TPatternImage image(1920, 1080);
    gl::TTextureDesc td;
    td.Width = td.Height = 2048;
    gl::TTextureHandle texture;
    ASSERT_EQ(Device->CreateTexture(td, texture), D3D_OK);
    // Whatever was there before must not show in the margins.
    const std::vector<uint32_t> white(size_t(2048) * 2048, 0xFFFFFFFFu);
    ASSERT_EQ(Device->UpdateSurface(gl::TSurfaceRef{texture}, gl::TRect{0, 0, 2048, 2048}, white.data(), 2048 * 4),
              D3D_OK);
    Renderer->SetTransferTexture_BlockSize(1024);
    // The counters add up over transfers, so they start from 0 right before the one that is
    // measured.
    Renderer->LoadingObjects_NumTexturesUpdated = 0;
    Renderer->LoadingObjects_BytesTransferred = 0;

    EXPECT_TRUE(Renderer->TransferSurfaceData(texture, &image, false, 0, 0, -1, 0, 0, true));

    // Four blocks, then the right and the bottom margin.
    EXPECT_EQ(Renderer->LoadingObjects_NumTexturesUpdated.load(), 6u);
    // Blocks of 1024 cut the picture into widths 1024 and 896 and heights 1024 and 56. Its 1920 x
    // 1080 x 4 = 8294400 bytes and the margins' 8482816 make 16777216, the size of the texture, so
    // no texel is sent twice or left out.
    EXPECT_EQ(Renderer->LoadingObjects_BytesTransferred.load(), 2048u * 2048u * 4u);
    const auto pixels = Read(texture, 2048, 2048);
    const auto at = [&](int32_t X, int32_t Y) { return pixels[size_t(Y) * 2048 + size_t(X)]; };
    // The points lie on both sides of the block seam at 1023 and 1024 and at the picture's last
    // pixel, (1919, 1079).
    for (const auto& [x, y] : {std::pair{0, 0}, {1023, 1023}, {1024, 0}, {1919, 1079}, {1500, 1050}})
        EXPECT_EQ(at(x, y), TPatternImage::PixelAt(x, y)) << x << "," << y;
    // Column 1920 and row 1080 are the first of the margins. They must read 0 in alpha too, where
    // the texture held white before.
    for (const auto& [x, y] : {std::pair{1920, 0}, {2047, 1079}, {0, 1080}, {2047, 2047}, {1000, 2000}})
        EXPECT_EQ(at(x, y), 0u) << x << "," << y;
    Device->ReleaseTexture(texture);
}

} // namespace
} // namespace marlith
