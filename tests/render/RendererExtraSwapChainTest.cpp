// The extra windowed swap chain on the recording device: the bracket of
// Prepare and Present with the rendering lock, and the rebuild on resize.

#include "RenderTestSupport.h"
#include "platform/gl/FakeRenderDevice.h"
#include "render/devices/ZRL_ExtraWindowedSwapChain.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

using namespace marlith;
using namespace marlith::test;

namespace {

// Checks on a recording fake device that an extra windowed swap chain keeps the rendering lock
// from Prepare until Present. The tests build a chain over the fixture's renderer and window, run
// or refuse the bracket, and then probe the lock from a second thread. The calls recorded by the
// device show whether the chain was cleared and presented. A resize is played by assigning a new
// Size to the fake window between two brackets.
class TPreviewWindow final : public TZRL_RenderWindow {
public:
    uintptr_t Handle() const override { return 0x4711; }
    QRect Bounds() const override { return QRect(QPoint(0, 0), Size); }
    QRect ClientRectOnScreen() const override { return QRect(QPoint(0, 0), Size); }
    bool Visible() const override { return true; }
    bool Minimized() const override { return false; }
    bool Borderless() const override { return false; }
    void SetBorderless(bool) override {}
    void SetBounds(const QRect& B) override { Size = B.size(); }
    void SetVisible(bool) override {}
    void Repaint() override {}
    QSize Size{320, 200};
};

class ExtraSwapChain : public ::testing::Test {
protected:
    // No real initialisation runs: the two flags are set by hand so that Prepare accepts the
    // renderer. NoDeviceNoBracket clears the first one again to get a refusal.
    ExtraSwapChain() : Renderer(nullptr, &Clock) {
        Renderer.SetRenderDevice(Device);
        Renderer.SetOutputDevice(std::make_shared<TZRL_OutputDevice>(Device));
        Renderer.FRenderer_Initialized = true;
        Renderer.FNeedsTo_Initialize = false;
    }
    // Whether another thread can take the rendering lock at once.
    bool LockFreeElsewhere() {
        bool free = false;
        // The lock belongs to a thread, so only a try from another thread shows whether it is
        // held. The probe leaves what it has taken, and the join makes the result readable without
        // further synchronisation.
        std::thread([&] {
            free = Renderer.EnterCriticalSection_Rendering(0);
            if (free)
                Renderer.LeaveCriticalSection_Rendering();
        }).join();
        return free;
    }
    int Count(const QString& Prefix) const {
        int n = 0;
        for (const QString& c : Device->Calls())
            n += c.startsWith(Prefix) ? 1 : 0;
        return n;
    }

    // Members are built in this order and destroyed in reverse, so the clock whose address the
    // renderer receives outlives the renderer.
    TTestClock Clock;
    std::shared_ptr<gl::TFakeRenderDevice> Device = std::make_shared<gl::TFakeRenderDevice>();
    TZRL_D3D_Renderer Renderer;
    std::shared_ptr<TPreviewWindow> Window = std::make_shared<TPreviewWindow>();
};

TEST_F(ExtraSwapChain, PresentWithoutPrepareFailsAndLeavesTheLockAlone) {
    TZRL_ExtraWindowedSwapChain chain(&Renderer, Window);
    // The test holds the lock itself, so a Present that left it without a matching Prepare would
    // be noticed.
    ASSERT_TRUE(Renderer.EnterCriticalSection_Rendering(0));
    EXPECT_EQ(chain.Present(), E_FAIL);
    EXPECT_FALSE(LockFreeElsewhere()) << "the caller's own hold stays";
    Renderer.LeaveCriticalSection_Rendering();
    EXPECT_TRUE(LockFreeElsewhere());
}

TEST_F(ExtraSwapChain, PrepareHoldsTheLockUntilPresent) {
    TZRL_ExtraWindowedSwapChain chain(&Renderer, Window);
    gl::TRenderDevice* device = nullptr;
    ASSERT_EQ(chain.Prepare(device, false), S_OK);
    EXPECT_EQ(device, Device.get());
    EXPECT_FALSE(LockFreeElsewhere());
    EXPECT_EQ(Count(QStringLiteral("Clear(")), 1) << "a new chain is cleared";
    EXPECT_EQ(chain.Present(), S_OK);
    EXPECT_EQ(Count(QStringLiteral("PresentToWindow")), 1);
    EXPECT_TRUE(LockFreeElsewhere());
    // The first Present closed the bracket, so a second one fails just as if Prepare had not been
    // called.
    EXPECT_EQ(chain.Present(), E_FAIL);

    // Same size: the chain stays and is not cleared unless asked.
    ASSERT_EQ(chain.Prepare(device, false), S_OK);
    chain.Present();
    EXPECT_EQ(chain.BuildCount(), 1);
    EXPECT_EQ(Count(QStringLiteral("Clear(")), 1);
    // A resized window gets a new chain, cleared.
    Window->Size = QSize(400, 300);
    ASSERT_EQ(chain.Prepare(device, false), S_OK);
    chain.Present();
    EXPECT_EQ(chain.BuildCount(), 2);
    EXPECT_EQ(Count(QStringLiteral("Clear(")), 2);
}

TEST_F(ExtraSwapChain, FrameGuardEndsTheBracketOnAnException) {
    TZRL_ExtraWindowedSwapChain chain(&Renderer, Window);
    try {
        // The guard is destroyed while the exception unwinds, so the bracket has ended before the
        // handler is entered.
        TZRL_ExtraSwapChainFrame frame(chain, true);
        ASSERT_EQ(frame.PrepareResult(), S_OK);
        throw std::runtime_error("drawing failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(chain.Prepared());
    EXPECT_TRUE(LockFreeElsewhere());
}

TEST_F(ExtraSwapChain, NoDeviceNoBracket) {
    Renderer.FRenderer_Initialized = false;
    TZRL_ExtraWindowedSwapChain chain(&Renderer, Window);
    gl::TRenderDevice* device = nullptr;
    // A refused Prepare opens no bracket, so the caller owes no Present: the device pointer stays
    // null and the lock is free.
    EXPECT_EQ(chain.Prepare(device, true), E_FAIL);
    EXPECT_EQ(device, nullptr);
    EXPECT_TRUE(LockFreeElsewhere());
}

} // namespace
