// The object loader: load order, the don't-load time and unloading, on
// render objects the test makes.

#include "RenderTestSupport.h"
#include "platform/gl/FakeRenderDevice.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_RendererHost.h"
#include "render/frame/ZRL_D3D_ObjectLoaderThread.h"
#include "render/objects/ZRL_D3D_Object.h"

#include <gtest/gtest.h>
#include <future>
#include <memory>

using namespace marlith;
using namespace marlith::test;

namespace {

// An object with content that loads in one step and notes the order.
class TLoaderTestObject final : public TZRL_D3D_Object {
public:
    // The base receives the keeper's address before FKeeper itself is constructed, because bases
    // come before members. The keeper's fields are therefore filled in the body, when both exist.
    // Order is held by reference and must outlive the object.
    TLoaderTestObject(const QString& Id, int32_t Address, int64_t Stamp, std::vector<int32_t>& Order)
        : TZRL_D3D_Object(&FKeeper), FOrder(Order) {
        FKeeper.FIDString = Id;
        FAddress = Address;
        LoadTimeStamp = Stamp;
        FHas_AssignedData = true;
    }
    bool NeedsToLoadObject() override { return Pending; }
    bool LoadObject() override {
        // Set before the gate, so a test can see that a load has begun while it is still held
        // there. The address joins the order only after the gate opens.
        Entered.store(true);
        if (Gate)
            Gate->wait();
        FOrder.push_back(FAddress);
        FObjectLoaded = true;
        Pending = false;
        return true;
    }
    // Leaves Pending as it is: an object that was loaded and then unloaded does not ask to be
    // loaded again.
    void UnloadObject(bool) override {
        FObjectLoaded = false;
        ++Unloads;
    }
    std::atomic<bool> Pending{true};
    std::atomic<bool> Entered{false};
    std::atomic<int> Unloads{0};
    // Null means the load does not block. It is a plain pointer, so it has to be set before a
    // loader thread can reach the object, and the future it points to must outlive the load.
    std::shared_future<void> const* Gate = nullptr;

private:
    TZRL_Object_Keeper FKeeper;
    std::vector<int32_t>& FOrder;
};

struct TLoaderRig {
    // Device is declared before Renderer, so it already exists when this initialiser uses it.
    explicit TLoaderRig(TZRLClock* UseClock) : Renderer(InitialisedRenderer(UseClock, Device)) {}
    // The renderer holds raw pointers to the objects and goes first. Plain member destruction
    // would run in reverse order of declaration and free the objects before it.
    ~TLoaderRig() {
        Renderer.reset();
        Objects.clear();
    }
    // Each object sits behind its own unique_ptr, so the returned reference and the renderer's
    // pointer stay valid when the vector grows.
    TLoaderTestObject& Add(int32_t Address, int64_t Stamp) {
        Objects.push_back(std::make_unique<TLoaderTestObject>(QStringLiteral("obj%1").arg(Address), Address, Stamp, Order));
        Renderer->AddReferencedObject(Objects.back().get());
        Renderer->FObjectLoaderThread->FEnabled_Event.SetEvent();
        return *Objects.back();
    }
    TZRL_D3D_ObjectLoaderThread& Loader() { return *Renderer->FObjectLoaderThread; }

    TRunningHostScope Host;
    std::shared_ptr<gl::TFakeRenderDevice> Device = std::make_shared<gl::TFakeRenderDevice>();
    std::unique_ptr<TZRL_D3D_Renderer> Renderer;
    std::vector<int32_t> Order;
    std::vector<std::unique_ptr<TLoaderTestObject>> Objects;
};

} // namespace

TEST(RendererObjectLoader, OldestStampThenLowestAddressOneObjectPerPass) {
    struct TRow {
        int64_t StampA, StampB;
        int32_t AddressA, AddressB;
        int32_t First;
    };
    // In the first row B wins with stamp 3 against 5, although its address 2 is the higher one. In
    // the second row both stamps are 7, so address 4 goes before 12.
    const TRow rows[] = {{5, 3, 1, 2, 2}, {7, 7, 12, 4, 4}};
    for (const TRow& row : rows) {
        TTestClock clock;
        TLoaderRig rig(&clock);
        rig.Add(row.AddressA, row.StampA);
        rig.Add(row.AddressB, row.StampB);
        rig.Loader().RunPass();
        ASSERT_EQ(rig.Order.size(), 1u);
        EXPECT_EQ(rig.Order[0], row.First);
        rig.Loader().RunPass();
        EXPECT_EQ(rig.Order.size(), 2u);
        // The pass that loaded the last object does not report idle; that takes a further pass
        // that finds nothing to do.
        EXPECT_FALSE(rig.Loader().ObjectLoaderIsIdle_Event.IsSet());
        rig.Loader().RunPass(); // a scan without work: idle
        EXPECT_TRUE(rig.Loader().ObjectLoaderIsIdle_Event.IsSet());
        EXPECT_TRUE(rig.Loader().NoObjectToLoad_Event.IsSet());
    }
}

TEST(RendererObjectLoader, NothingLoadsBeforeTheDontLoadTime) {
    TTestClock clock;
    clock.SetNowMS(1000);
    TLoaderRig rig(&clock);
    rig.Add(1, 0);
    // At 1000 the pass leaves both the object and the time alone. At 1500 the limit counts as
    // reached, not only once it has been passed.
    rig.Renderer->FDontLoadObjectsTime = 1500;
    rig.Loader().RunPass();
    EXPECT_TRUE(rig.Order.empty());
    EXPECT_EQ(rig.Renderer->FDontLoadObjectsTime, 1500);
    clock.SetNowMS(1500);
    rig.Loader().RunPass(); // clears the time
    EXPECT_EQ(rig.Renderer->FDontLoadObjectsTime, 0);
    rig.Loader().RunPass();
    EXPECT_EQ(rig.Order, std::vector<int32_t>{1});
}

TEST(RendererObjectLoader, AnObjectWithoutContentIsUnloadedInTheScan) {
    TTestClock clock;
    TLoaderRig rig(&clock);
    auto& empty = rig.Add(3, 0);
    // Changed after Add but before the first pass; with the test clock, passes run only when the
    // test calls them.
    empty.FHas_AssignedData = false;
    rig.Loader().RunPass();
    EXPECT_TRUE(rig.Order.empty());
    EXPECT_EQ(empty.Unloads, 1);
}

TEST(RendererObjectLoader, UnloadObjectsReturnsAfterTheUnloadPass) {
    TLoaderRig rig(nullptr); // the loader thread runs
    auto& a = rig.Add(1, 0);
    auto& b = rig.Add(2, 0);
    ASSERT_TRUE(rig.Renderer->WaitForObjectLoader_Idle(true, 5000));
    ASSERT_TRUE(a.FObjectLoaded && b.FObjectLoaded);
    // A stale signal of an earlier unload must not end the call early.
    rig.Loader().NoObjectsLoaded_Event.SetEvent();
    rig.Renderer->UnloadObjects();
    EXPECT_FALSE(a.FObjectLoaded);
    EXPECT_FALSE(b.FObjectLoaded);
    EXPECT_EQ(rig.Renderer->ObjectLoaderUnloadObjects, 0);
}

TEST(RendererObjectLoader, UnloadObjectsEndsWithinItsBoundWhenTheLoaderStalls) {
    TTestClock clock;
    // The gate outlives the rig: the loader thread may still be inside its
    // wait when the test's last line releases it.
    std::promise<void> release;
    const std::shared_future<void> gate = release.get_future().share();
    TLoaderRig rig(&clock);
    auto& stuck = rig.Add(1, 0);
    stuck.Gate = &gate;
    // A rig on a test clock has no running loader thread, so it is started here, after the gate is
    // in place.
    rig.Loader().Start();
    TLogCapture log;
    // Wait (bounded) until the loader sits in the object's load (a loader
    // thread slow to start would otherwise find the unload request first).
    for (int i = 0; i < 20000 && !stuck.Entered.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The gate is opened before FAIL leaves the test, otherwise the rig would be destroyed with
    // its loader still blocked in the load.
    if (!stuck.Entered.load()) {
        release.set_value();
        FAIL() << "the loader did not begin the object's load";
    }
    const int64_t start = clock.NowMS();
    rig.Renderer->UnloadObjects();
    // The test does not advance the clock itself, so the difference can only come from the waiting
    // inside UnloadObjects.
    EXPECT_GE(clock.NowMS() - start, ZRLLongWaitMS);
    EXPECT_FALSE(log.Texts().filter(QStringLiteral("UnloadObjects: the object loader did not unload within")).isEmpty());
    release.set_value();
}

TEST(RendererObjectLoader, UnloadAfterTheLoaderEndedRunsInTheCaller) {
    TTestClock clock;
    TLoaderRig rig(&clock);
    auto& a = rig.Add(1, 0);
    // Set by hand, since no pass has loaded the object.
    a.FObjectLoaded = true;
    rig.Renderer->UnloadObjects(); // no loader thread runs
    EXPECT_EQ(a.Unloads, 1);
}
