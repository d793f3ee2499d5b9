// The renderer object: what it makes and frees in which order, the log lines
// of its teardown, the request it is born with, the complete lock, the list
// of referenced render objects and the format and display-mode checks.

#include "RenderTestSupport.h"
#include "core/Global_SyncThreadAccessManager.h"
#include "platform/gl/FakeRenderDevice.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_RendererHost.h"
#include "render/frame/ZRL_D3D_ObjectLoaderThread.h"
#include "render/frame/ZRL_D3D_RenderTimerThread.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "render/objects/ZRL_PermanentObjectsManager.h"

#include <gtest/gtest.h>
#include <thread>

using namespace marlith;
using namespace marlith::test;

namespace {

// Builds real renderers around a captured log, a test clock and replaceable factories or hooks,
// then compares log lines, flags and events after each call. The order of the locals matters: log,
// factories and clock come before the renderer, so they see its constructor and are still there
// for its destructor. Where the teardown itself is checked, the renderer sits in an inner block
// and the checks follow it. A new renderer already has an initialise request pending, so tests
// about requests clear that flag first. The program's renderer instance and the host hooks are
// shared by the whole process, so hooks are reset before a test ends.
const QString Tag = QStringLiteral("[KTR-Renderer[0:00:00.000  #0  Min-FPS: 000.00]] ");

// Gives the complete line expected for one teardown step, prefix included. The prefix with time
// and frame counters is used only while the renderer is the program's instance, which still holds
// during these steps.
QString Step(const char* Text) {
    return Tag + QStringLiteral("Shutting down... (Releasing KTR-realtimeRenderer: ") + QLatin1String(Text) +
           QStringLiteral(")...");
}

TEST(RendererLifecycle, CreatesItsObjectsInOrderAndFilesTheFirstRequest) {
    TLogCapture log;
    // These factories put the "create ..." and "free ..." lines into the log, so the component
    // order can be compared together with the renderer's own messages.
    TFactoriesScope factories(RecordingFactories());
    TTestClock clock;
    // A hold-off counted from this clock would be 5000 or more, so the 0 expected further down
    // shows that it was really cleared.
    clock.SetNowMS(5000);
    {
        TZRL_D3D_Renderer renderer(nullptr, &clock);
        // The whole list is compared, so a component that is added, dropped or moved in the
        // constructor fails here. The request is filed after the render thread exists but before
        // the preset manager does.
        EXPECT_EQ(log.Lines(), (QStringList{
                                   QStringLiteral("create OverlayFont"),
                                   QStringLiteral("create ResourceManager"),
                                   QStringLiteral("create ObjectLoader"),
                                   QStringLiteral("create RenderThread"),
                                   // No renderer is the program's yet: the plain tag.
                                   QStringLiteral("[KTR-Renderer] Force Re-Init (Changed WFG mode)"),
                                   QStringLiteral("create PresetManager"),
                                   QStringLiteral("create WarpManager"),
                                   QStringLiteral("create SoftedgeMaskManager"),
                                   QStringLiteral("create EffectManager"),
                                   QStringLiteral("create RendertargetsToClearList"),
                                   QStringLiteral("create OpenVRManager"),
                                   QStringLiteral("create VideoEngine"),
                                   QStringLiteral("create PermanentObjects"),
                               }));
        EXPECT_EQ(RendererInstance().get(), &renderer);
        // The request stays, its hold-off is lifted again.
        EXPECT_TRUE(renderer.NeedsTo_Initialize());
        EXPECT_EQ(renderer.NextTimeAllowedToInitialize(), 0);
        EXPECT_FALSE(renderer.Renderer_Initialized());
        EXPECT_EQ(renderer.FDXGI_FormatList, (std::vector<uint32_t>{28, 29, 87, 91, 88, 93, 93, 10}));
        EXPECT_EQ(renderer.RenderFPS_LimitIntervall(), 33);
        EXPECT_EQ(renderer.FVideo_FPSLimiter_RenderIntervallMSMin, 45);
        EXPECT_EQ(renderer.FPickActualAddress, -1);
        // The complete lock starts free and the renderer starts idle, so waiting on either event
        // returns at once. The updated event starts unset, since nothing has been initialised yet.
        EXPECT_TRUE(renderer.FCriticalSectionCompleteAvailable_Event->IsSet());
        EXPECT_TRUE(renderer.RendererIsIdle_Event->IsSet());
        EXPECT_FALSE(renderer.RendererUpdated_Event->IsSet());
        // Drops the constructor's lines, so that the list after the block holds the destructor's
        // alone.
        log.Clear();
    }
    EXPECT_EQ(RendererInstance().get(), nullptr);
    // This renderer was never initialised and has no device, so there is no unloading step and no
    // reset between the first two lines. The render thread goes before the object loader, and both
    // go before the resource manager. The list of render targets to clear is freed without a step
    // line of its own.
    EXPECT_EQ(log.Lines(),
              (QStringList{
                  Tag + QStringLiteral("Shutting down... (Releasing KTR-realtimeRenderer)..."),
                  Step("Clearing old D3D-devices list"),
                  Step("releasing old D3D-devices list"),
                  Step("releasing swapchains"),
                  Step("releasing OpenVR-manager"),
                  QStringLiteral("free OpenVRManager"),
                  Step("releasing render-thread"),
                  QStringLiteral("free RenderThread"),
                  Step("releasing objectloader"),
                  QStringLiteral("free ObjectLoader"),
                  Step("releasing resource-manager"),
                  QStringLiteral("free ResourceManager"),
                  Step("releasing video-engine"),
                  QStringLiteral("free VideoEngine"),
                  Step("releasing PermanentObjects-manager"),
                  QStringLiteral("free PermanentObjects"),
                  Step("releasing 2D-font"),
                  QStringLiteral("free OverlayFont"),
                  Step("releasing depth-texture"),
                  Step("releasing warp-manager"),
                  QStringLiteral("free WarpManager"),
                  Step("releasing softedge-manager"),
                  QStringLiteral("free SoftedgeMaskManager"),
                  Step("releasing shaderEffects-manager"),
                  QStringLiteral("free EffectManager"),
                  QStringLiteral("free RendertargetsToClearList"),
                  Step("releasing adapterConfigurator"),
                  QStringLiteral("free PresetManager"),
                  Step("releasing reserved resources"),
                  Step("releasing referenced objects"),
                  Step("releasing rest"),
                  // The renderer is no longer the program's.
                  QStringLiteral("[KTR-Renderer] Shutting down... (Releasing KTR-realtimeRenderer)...OK"),
              }));
}

TEST(RendererLifecycle, InitialisedRendererResetsAndReleasesItsDeviceFirst) {
    TLogCapture log;
    TTestClock clock;
    auto device = std::make_shared<gl::TFakeRenderDevice>();
    // Watches the device without owning it. Once the test gives up its own pointer below, only the
    // renderer's side can keep the device alive, so an expired pointer after the block proves its
    // release.
    std::weak_ptr<gl::TFakeRenderDevice> watch = device;
    {
        TZRL_D3D_Renderer renderer(nullptr, &clock);
        renderer.SetRenderDevice(device);
        device.reset();
        // Sets the flag directly instead of running an initialisation. This alone makes the
        // destructor take the path through unloading and reset.
        renderer.FRenderer_Initialized = true;
        renderer.FNeedsTo_Initialize = false;
        log.Clear();
    }
    EXPECT_TRUE(watch.expired()) << "the device outlived the renderer";
    const QStringList texts = log.Texts();
    // The reset logs this text twice, first bare and then with DONE appended, so it is kept in one
    // place.
    const QString opening = QStringLiteral(
        "Renderer_Reset ( Release3DDevice  Release3DObject  UnloadD3DLibrary  [IsInitialized] )... ");
    // The cached resources are released before the reset starts. Inside the reset, the effects are
    // unloaded and the object is released between entering and leaving the complete lock, and DONE
    // follows only after the lock is left. These texts carry no prefix, unlike the full lines
    // compared in the test before.
    const QStringList expectedStart{
        QStringLiteral("Shutting down... (Releasing KTR-realtimeRenderer)..."),
        QStringLiteral("Shutting down... (Releasing KTR-realtimeRenderer: unloading objects)..."),
        QStringLiteral("Releasing cached D3DResources..."),
        QStringLiteral("Releasing cached D3DResources done: 0 elements released"),
        opening,
        QStringLiteral("Renderer.Lock.Complete.Enter..."),
        QStringLiteral("Renderer.Lock.Complete.Enter...OK"),
        // The effects' programs go with the device.
        QStringLiteral("Effect Unload[KTR.INTERNAL.COLORMANAGEMENT.FX]..."),
        QStringLiteral("Effect Unload[KTR.INTERNAL.FIXEDFUNCTION.FX]..."),
        QStringLiteral("Effect Unload[KTR.INTERNAL.VIDEOSOURCERENDERER.FX]..."),
        QStringLiteral("Renderer_Reset: Releasing D3D_Object..."),
        QStringLiteral("Renderer.Lock.Complete.Leave"),
        opening + QStringLiteral("DONE"),
        QStringLiteral("Shutting down... (Releasing KTR-realtimeRenderer: Clearing old D3D-devices list)..."),
    };
    // A shorter log stops the test here. Beyond this start only the last line is checked; the
    // steps between them are covered by the test of a renderer without a device.
    ASSERT_GE(texts.size(), expectedStart.size());
    EXPECT_EQ(texts.mid(0, expectedStart.size()), expectedStart);
    EXPECT_EQ(texts.last(), QStringLiteral("Shutting down... (Releasing KTR-realtimeRenderer)...OK"));
}

TEST(RendererLifecycle, OnlyTheFirstOfConcurrentRequestsIsRegisteredAndLogged) {
    TLogCapture log;
    TZRL_D3D_Renderer renderer(nullptr);
    // The constructor's own request is still pending and would make all eight calls below return
    // false.
    renderer.FNeedsTo_Initialize = false;
    log.Clear();
    std::atomic<int> registered{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            // Even threads ask to release the device, odd ones to release the object, so each
            // request carries exactly one of the two wishes.
            if (renderer.ForceReInitialize(QStringLiteral("Thread %1").arg(i), i % 2 == 0, i % 2 == 1))
                registered.fetch_add(1);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(registered.load(), 1);
    // The renderer's own threads log their start beside the requests.
    const QStringList texts = log.Texts().filter(QStringLiteral("Force Re-Init ("));
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Force Re-Init (Thread ")));
    // Only the wishes of the registered request are kept.
    EXPECT_NE(renderer.NeedsTo_ReleaseDevice(), renderer.NeedsTo_ReleaseObject());
}

TEST(RendererLifecycle, PendingRequestKeepsItsWishesButLaterWaitsStillCount) {
    TLogCapture log;
    TTestClock clock;
    TZRL_D3D_Renderer renderer(nullptr, &clock);
    renderer.FNeedsTo_Initialize = false;
    clock.SetNowMS(10000);
    log.Clear();
    EXPECT_TRUE(renderer.ForceReInitialize(QStringLiteral("first"), true));
    // With no wait given, the hold-off is 1000 ms: 10000 + 1000 = 11000.
    EXPECT_EQ(renderer.NextTimeAllowedToInitialize(), 11000);
    // The refused call asks for object and library release and a wait of 3000 ms. Its wishes are
    // dropped, but its wait moves the allowed time from 11000 to 10000 + 3000 = 13000.
    EXPECT_FALSE(renderer.ForceReInitialize(QStringLiteral("second"), false, true, true, 3000));
    EXPECT_EQ(log.Texts(), QStringList{QStringLiteral("Force Re-Init (first)")});
    EXPECT_TRUE(renderer.NeedsTo_ReleaseDevice());
    EXPECT_FALSE(renderer.NeedsTo_ReleaseObject());
    EXPECT_FALSE(renderer.NeedsTo_UnloadLibs());
    EXPECT_EQ(renderer.NextTimeAllowedToInitialize(), 13000);
}

TEST(RendererCompleteLock, OverlappingHoldersFreeItOnlyWithTheLastLeave) {
    TLogCapture log;
    TTestClock clock;
    TZRL_D3D_Renderer renderer(nullptr, &clock);
    log.Clear();
    // The first holder resets the available event and wakes both worker threads, so that they
    // notice the lock and park instead of sleeping on.
    renderer.EnterCriticalSection_Complete();
    EXPECT_FALSE(renderer.FCriticalSectionCompleteAvailable_Event->IsSet());
    // Both threads were woken to park.
    EXPECT_TRUE(renderer.FObjectLoaderThread->FForceARun_Event.IsSet());
    EXPECT_TRUE(renderer.FRenderThread->FRenderTimerForceARun_Event.IsSet());
    // The lock is counted: this second enter takes the counter to 2, so the next leave brings it
    // to 1 and the event must stay unset until the leave after that.
    renderer.EnterCriticalSection_Complete();
    renderer.LeaveCriticalSection_Complete();
    EXPECT_FALSE(renderer.FCriticalSectionCompleteAvailable_Event->IsSet());
    renderer.LeaveCriticalSection_Complete();
    EXPECT_TRUE(renderer.FCriticalSectionCompleteAvailable_Event->IsSet());
    // A leave too many does not make the counter negative.
    renderer.LeaveCriticalSection_Complete();
    EXPECT_EQ(renderer.Complete_CS_Counter.load(), 0);
    // Shows that the surplus leave did no lasting harm. From a counter of -1 this enter would only
    // reach 0, and the lock would not count as held.
    renderer.EnterCriticalSection_Complete();
    EXPECT_FALSE(renderer.FCriticalSectionCompleteAvailable_Event->IsSet());
    renderer.LeaveCriticalSection_Complete();
    EXPECT_EQ(log.Texts().mid(0, 2), (QStringList{QStringLiteral("Renderer.Lock.Complete.Enter..."),
                                                  QStringLiteral("Renderer.Lock.Complete.Enter...OK")}));
    EXPECT_EQ(log.Count(QStringLiteral("Renderer.Lock.Complete.Leave without Enter")), 1);
    EXPECT_TRUE(clock.Waits.empty()) << "threads that are parked need no wait";
}

TEST(RendererCompleteLock, TakesAndGivesBackTheProgramsExclusiveAccess) {
    TSyncThreadAccessManager manager;
    int enters = 0, leaves = 0;
    TZRL_RendererHostHooks hooks;
    // Passes each call on to a real access manager, so the test sees true exclusion between
    // threads and not just the number of calls.
    hooks.SyncAccess = [&](bool Enter, std::atomic<int32_t>& Index, bool Exclusive, uint32_t TimeOut) {
        EXPECT_TRUE(Exclusive);
        EXPECT_NE(TimeOut, TSyncThreadAccessManager::Infinite) << "the wait is bounded";
        // The conditional yields a reference to one of the two counters, and that one is
        // incremented.
        ++(Enter ? enters : leaves);
        return manager.SyncAccess(Enter, Index, Exclusive, {}, TimeOut);
    };
    SetRendererHostHooks(hooks);
    {
        TZRL_D3D_Renderer renderer(nullptr);
        renderer.EnterCriticalSection_Complete();
        EXPECT_EQ(manager.NestingDepthOfCallingThread(), 1);
        // Another thread cannot get shared access meanwhile.
        bool otherGot = true;
        std::thread other([&] {
            int32_t index = -1;
            // Asks for shared access for 20 ms at most. The exclusive holder is waiting in join,
            // so an unbounded wait here would deadlock.
            otherGot = manager.SyncAccess(true, index, false, {}, 20);
            if (otherGot)
                manager.SyncAccess(false, index, false);
        });
        other.join();
        EXPECT_FALSE(otherGot);
        renderer.LeaveCriticalSection_Complete();
        EXPECT_EQ(manager.NestingDepthOfCallingThread(), 0);
    }
    // The hooks are global and capture this test's locals by reference, so they must be removed
    // before those go out of scope. The renderer has already ended at this point.
    SetRendererHostHooks({});
    // Counted after the renderer is gone: its constructor and destructor took no exclusive access
    // of their own, since it was never initialised.
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(leaves, 1);
}

TEST(RendererCompleteLock, RefusedAccessAndAThreadThatNeverParksAreLoggedNotHung) {
    TLogCapture log;
    TTestClock clock;
    int leaves = 0;
    TZRL_RendererHostHooks hooks;
    hooks.SyncAccess = [&](bool Enter, std::atomic<int32_t>&, bool, uint32_t) {
        // Refuses every request and counts only the leave calls, which must stay at zero.
        leaves += Enter ? 0 : 1;
        return false;
    };
    SetRendererHostHooks(hooks);
    {
        TZRL_D3D_Renderer renderer(nullptr, &clock);
        // Makes the frame thread look as if it had not parked, which forces the enter below to
        // wait for it.
        renderer.FRenderThread->InActive_Because_CriticalSection_Complete_Event.ResetEvent();
        log.Clear();
        renderer.EnterCriticalSection_Complete();
        // The test clock records the wait instead of sleeping, so the 30000 ms pass at once.
        // Exactly one entry means that only the frame thread was waited for.
        EXPECT_EQ(clock.TakeWaits(), std::vector<int64_t>{ZRLLongWaitMS});
        EXPECT_TRUE(log.Contains(
            QStringLiteral("Renderer.Lock.Complete.Enter: frame thread did not park within 30000 ms")));
        EXPECT_TRUE(log.Contains(QStringLiteral("Renderer.Lock.Complete.Enter...FAILED")));
        // A failed enter is still paired with a leave. The renderer has to remember that the
        // exclusive access was refused, so that this leave does not give back what it never had.
        renderer.LeaveCriticalSection_Complete();
        EXPECT_EQ(leaves, 0) << "access that was refused is not left";
    }
    SetRendererHostHooks({});
}

class TTestKeeper : public TZRL_Object_Keeper {};

// Stands in for the permanent objects' manager and notes each ID it is told to remove, without
// calling the base class. The inherited constructors let a factory build it from the renderer
// pointer alone.
class TRecordingPermanent final : public TZRL_PermanentObjectsManager {
public:
    using TZRL_PermanentObjectsManager::TZRL_PermanentObjectsManager;
    void Remove_D3DObject(const QString& IDString) override { Removed << IDString; }
    QStringList Removed;
};

TEST(RendererReferences, ListsEachIDOnceSortedWithoutCase) {
    TZRL_D3D_Renderer renderer(nullptr);
    TTestKeeper k1, k2, k3, k4;
    k1.FIDString = QStringLiteral("Obj_B");
    k2.FIDString = QStringLiteral("obj_a");
    k3.FIDString = QStringLiteral("OBJ_B"); // same ID as k1 without regard to case
    k4.FIDString = QStringLiteral("Obj_C");
    // Locals are destroyed in reverse order, so the objects go first, then the keepers they point
    // to, and the renderer last.
    TZRL_D3D_Object o1(&k1), o2(&k2), o3(&k3), o4(&k4);
    for (auto* o : {&o1, &o2, &o3, &o4})
        renderer.AddReferencedObject(o);
    renderer.AddReferencedObject(nullptr);
    // Five calls leave three entries: the null pointer is ignored, and o3 is dropped because its
    // ID equals that of o1 apart from case.
    ASSERT_EQ(renderer.GetReferencedObjectCount(), 3);
    // Added second but sorted first. A comparison with case would put "obj_a" last, because
    // capital letters come before small ones. In the next slot o1 shows that the object added
    // first keeps its place when an ID repeats.
    EXPECT_EQ(renderer.GetReferencedObject(0), &o2);
    EXPECT_EQ(renderer.GetReferencedObject(1), &o1);
    EXPECT_EQ(renderer.GetReferencedObject(2), &o4);
    EXPECT_EQ(renderer.GetReferencedObject(-1), nullptr);
    EXPECT_EQ(renderer.GetReferencedObject(3), nullptr);
}

TEST(RendererReferences, RemovingAnObjectOfAnInactiveKeeperDropsItsPermanentObject) {
    // The lambda is called on the spot: it takes the default factories and replaces just one. This
    // has to happen before the renderer is built, because its constructor uses the factories.
    TFactoriesScope scope([] {
        auto f = DefaultRendererComponentFactories();
        f.PermanentObjectsManager = [](TZRL_D3D_Renderer* R) {
            return std::make_unique<TRecordingPermanent>(R);
        };
        return f;
    }());
    TZRL_D3D_Renderer renderer(nullptr);
    // The cast holds because the factory above made this very type. The renderer stays the owner,
    // so the pointer is usable only while the renderer lives.
    auto* permanent = static_cast<TRecordingPermanent*>(renderer.FPermanentObjectsManager.get());
    TTestKeeper active, inactive;
    active.FIDString = QStringLiteral("A");
    inactive.FIDString = QStringLiteral("I");
    inactive.FObject_Active = false;
    TZRL_D3D_Object a(&active), i(&inactive), orphan(nullptr);
    renderer.AddReferencedObject(&a);
    renderer.AddReferencedObject(&i);
    renderer.RemoveReferencedObject(&a);
    renderer.RemoveReferencedObject(&i);
    // An object without a keeper that was never added, and a null pointer after it, must both pass
    // without a crash and without a removal being noted.
    renderer.RemoveReferencedObject(&orphan);
    renderer.RemoveReferencedObject(nullptr);
    EXPECT_EQ(renderer.GetReferencedObjectCount(), 0);
    // Both objects have left the list, but only the one with the inactive keeper also loses its
    // permanent object; that of "A" is kept.
    EXPECT_EQ(permanent->Removed, QStringList{QStringLiteral("I")});
}

TEST(RendererFormats, FindSupportedFormatTakesTheWishThenTheFirstSupportedAlternative) {
    TZRL_D3D_Renderer renderer(nullptr);
    // Without a device nothing is supported and the wish comes back.
    EXPECT_FALSE(renderer.FormatCheck(D3DFMT_D24S8, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL));
    EXPECT_EQ(
        renderer.FindSupportedFormat(D3DFMT_D24S8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, {D3DFMT_D16}),
        D3DFMT_D24S8);
    auto device = std::make_shared<gl::TFakeRenderDevice>();
    // Only D16 as a depth-stencil surface passes; usage, type and format must all match.
    device->SetFormatRule([](uint32_t Usage, D3DRESOURCETYPE Type, D3DFORMAT Format) {
        return Usage == D3DUSAGE_DEPTHSTENCIL && Type == D3DRTYPE_SURFACE && Format == D3DFMT_D16;
    });
    renderer.SetRenderDevice(device);
    // The wish D24S8 fails, then D32 and D24X8 fail, and the third alternative is taken.
    EXPECT_EQ(renderer.FindSupportedFormat(D3DFMT_D24S8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                           {D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D16}),
              D3DFMT_D16);
    // When no alternative is supported either, the wish comes back unchanged. The returned format
    // is therefore no proof of support; a caller that needs to know must ask FormatCheck.
    EXPECT_EQ(
        renderer.FindSupportedFormat(D3DFMT_D24S8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, {D3DFMT_D32}),
        D3DFMT_D24S8);
    EXPECT_EQ(renderer.FindSupportedFormat(D3DFMT_D16, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, {}),
              D3DFMT_D16);
    // This check only looks the format up in the given list and needs no device, so an empty list
    // supports nothing.
    EXPECT_TRUE(TZRL_D3D_Renderer::FormatSupported(D3DFMT_D16, {D3DFMT_D32, D3DFMT_D16}));
    EXPECT_FALSE(TZRL_D3D_Renderer::FormatSupported(D3DFMT_D16, {}));
}

TEST(RendererFormats, SelectNearestFullscreenModeTakesTheLastOfEqualDistanceAndTheFormatOnly) {
    TZRL_D3D_Renderer renderer(nullptr);
    TZRL_DirectX_AdapterDescription adapter;
    // For 1280x720 in X8R8G8B8, entries 1 and 2 fit equally well although their refresh rates
    // differ, and the later one wins. Entry 3 has the same size but another format, so it does not
    // count.
    adapter.DisplayModes = {{1920, 1080, 60, D3DFMT_X8R8G8B8},
                            {1280, 720, 50, D3DFMT_X8R8G8B8},
                            {1280, 720, 60, D3DFMT_X8R8G8B8},
                            {1280, 720, 60, D3DFMT_R5G6B5}};
    renderer.FSupportedAdapters = {adapter};
    renderer.FUsed_FullscreenMode_Width = 1280;
    renderer.FUsed_FullscreenMode_Height = 720;
    renderer.FUsed_FullscreenMode_Format = D3DFMT_X8R8G8B8;
    // Starts at the 1920x1080 entry, so choosing index 2 is a real change and the call returns
    // true.
    renderer.FUsed_FullscreenModeIndex = 0;
    EXPECT_TRUE(renderer.SelectNearestFullscreenMode());
    EXPECT_EQ(renderer.FUsed_FullscreenModeIndex.load(), 2);
    // The wanted mode is the mode at the index: nothing to change.
    EXPECT_FALSE(renderer.SelectNearestFullscreenMode());
    // No mode of the wanted format: entry 0 is copied.
    renderer.FUsed_FullscreenMode_Format = D3DFMT_A2R10G10B10;
    // The result is false although the index goes from 2 to 0 and the wanted size and format are
    // overwritten. False therefore does not mean that the fields are untouched.
    EXPECT_FALSE(renderer.SelectNearestFullscreenMode());
    EXPECT_EQ(renderer.FUsed_FullscreenModeIndex.load(), 0);
    EXPECT_EQ(renderer.FUsed_FullscreenMode_Width.load(), 1920u);
    EXPECT_EQ(renderer.FUsed_FullscreenMode_Format.load(), D3DFMT_X8R8G8B8);
    // Without modes the wanted mode stays as it is.
    renderer.FSupportedAdapters[0].DisplayModes.clear();
    // A width that none of the earlier modes had, so finding 800 afterwards shows that nothing was
    // copied from a mode.
    renderer.FUsed_FullscreenMode_Width = 800;
    EXPECT_FALSE(renderer.SelectNearestFullscreenMode());
    EXPECT_EQ(renderer.FUsed_FullscreenMode_Width.load(), 800u);
}

} // namespace
