// Bringing up, resetting and releasing the output device on a recording
// device, two screens the test makes up and a clock the test drives.

#include "RenderTestSupport.h"
#include "core/Monitors.h"
#include "platform/gl/FakeRenderDevice.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_RendererHost.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

using namespace marlith;
using namespace marlith::test;

namespace {

// The work area keeps the left, top and right edges and ends 40 rows higher, so a screen 1080 high
// has 1040 usable rows.
TMonitorInfo DeviceTestMonitor(const QRect& Bounds, const char* Name, uint32_t Rate) {
    TMonitorInfo m;
    m.Bounds = Bounds;
    m.WorkArea = Bounds.adjusted(0, 0, 0, -40);
    m.Name = QString::fromLatin1(Name);
    m.RefreshRate = Rate;
    return m;
}

} // namespace

// Host hooks and the monitor provider are process-wide, so the fixture installs them before
// building the renderer and removes them afterwards. The renderer's hooks capture the fixture and
// read its flags at call time; a test steers the renderer by changing Playing, ButtonHeld,
// ShuttingDown or Refuse between calls.
class RendererDeviceTest : public ::testing::Test {
public:
    RendererDeviceTest() {
        TZRL_RendererHostHooks hooks;
        hooks.ProgramNotReady = [] { return false; };
        hooks.ShutdownInProgress = [this] { return ShuttingDown; };
        // Refuse blocks entering only. Leaving still succeeds while it is set, so a lock that is
        // already held can be given back.
        hooks.SyncAccess = [this](bool Enter, std::atomic<int32_t>&, bool, uint32_t) { return !Enter || !Refuse; };
        SetRendererHostHooks(hooks);
        // The second screen begins at x = 1920, directly to the right of the first. Tests choose a
        // screen by placing the window's frame in one of these ranges.
        Screens->List = {DeviceTestMonitor({0, 0, 1920, 1080}, "DP-1", 60),
                         DeviceTestMonitor({1920, 0, 1280, 1024}, "DP-2", 75)};
        SetMonitorProvider(Screens);
        Clock.SetNowMS(100000);
        Renderer = std::make_unique<TZRL_D3D_Renderer>(nullptr, &Clock);
        // The lambda reads the Device member when it is called, so a test that replaces Device
        // affects the next creation without setting the factory again.
        Renderer->RenderDeviceFactory = [this](QString&) { return Device; };
        Renderer->SetRenderWindow(Window);
        Renderer->TransportPlayingHook = [this] { return Playing; };
        Renderer->SetTransportPlayingHook = [this](bool Play) { Playing = Play; };
        Renderer->PrimaryMouseButtonHeldHook = [this] { return ButtonHeld; };
        Renderer->FNeedsTo_Initialize = false; // the request filed at construction
        Log.Clear();
    }
    ~RendererDeviceTest() override {
        // The renderer goes first because its teardown may still call hooks that use this fixture.
        // The process-wide hooks are cleared last, so none of them is left capturing a destroyed
        // object.
        Renderer.reset();
        SetMonitorProvider(nullptr);
        SetRendererHostHooks({});
    }

    // One idle pass a little more than a second after the last one.
    void IdlePass() {
        Clock.SetNowMS(Clock.NowMS() + 1001);
        Renderer->IdleAction();
    }
    // The closing bracket must follow Reason directly, so a reason that merely begins the same way
    // does not match. The log accumulates, so a test clears it when an earlier request with the
    // same text could be mistaken for a new one.
    bool Filed(const QString& Reason) const { return Log.Contains(QStringLiteral("Force Re-Init (") + Reason + ')'); }

    // Declared ahead of Renderer, which receives its address, so the clock outlives the renderer
    // when members are destroyed in reverse order.
    TTestClock Clock;
    TLogCapture Log;
    std::shared_ptr<gl::TFakeRenderDevice> Device = std::make_shared<gl::TFakeRenderDevice>();
    std::shared_ptr<TFakeMonitors> Screens = std::make_shared<TFakeMonitors>();
    std::shared_ptr<TFakeRenderWindow> Window = std::make_shared<TFakeRenderWindow>();
    std::unique_ptr<TZRL_D3D_Renderer> Renderer;
    bool Playing = false, ButtonHeld = false, ShuttingDown = false, Refuse = false;
};

TEST_F(RendererDeviceTest, WindowedInitialisationOnTheScreenUnderTheWindowCentre) {
    // The centre lies near x = 2400, y = 400. That is inside the second screen, which spans x from
    // 1920 to 3199, so adapter 1 is expected.
    Window->Frame = QRect(2000, 100, 800, 600);
    Playing = true;
    ASSERT_TRUE(Renderer->Renderer_Initialize());
    EXPECT_TRUE(Log.Contains(QStringLiteral("Renderer_Initialize: Windowed... ")));
    EXPECT_TRUE(Log.Contains(QStringLiteral("Renderer_Initialize: Using Adapter[1]")));
    EXPECT_TRUE(Log.Contains(QStringLiteral("Renderer_Initialize: Windowed... ") + DXErrorToStr(S_OK)));
    EXPECT_EQ(Renderer->Used_AdapterIndex(), 1) << "the chosen screen becomes the wanted one";
    EXPECT_TRUE(Playing) << "the transport plays again";
    EXPECT_TRUE(Renderer->D3D_DeviceIfReady());
    EXPECT_TRUE(Renderer->Renderer_TimerEnabled());
    const auto device = Renderer->OutputDevice();
    ASSERT_EQ(device->SwapChains().size(), 1u);
    EXPECT_EQ(device->SwapChains()[0].Window, Window->Id);
    // A full-desktop back buffer: the larger of the screen and the window.
    EXPECT_EQ(device->SwapChains()[0].Width, 1280u);
    // The 1280x1024 screen exceeds the 800x600 window in both directions, so the screen decides
    // width and height alike.
    EXPECT_EQ(device->SwapChains()[0].Height, 1024u);
    EXPECT_EQ(Device->CallCount(QStringLiteral("CreateWindowSurface")), 1);

    // Without auto-selection the wanted screen counts; out of range gives 0.
    Renderer->FAutoSelect_Adapter = false;
    // Two screens make 0 and 1 the valid indices. Both 7 and -3 fall back to 0 instead of being
    // clamped to the nearest end, which for 7 would give 1.
    for (const auto& [wanted, used] : {std::pair{1, 1}, std::pair{7, 0}, std::pair{-3, 0}}) {
        Renderer->FUsed_AdapterIndex_Soll = wanted;
        Renderer->ForceReInitialize(QStringLiteral("test"));
        Renderer->Renderer_Initialize();
        EXPECT_EQ(Renderer->Actual_AdapterIndex(), used) << wanted;
    }
}

TEST_F(RendererDeviceTest, EachEarlyFailureFilesItsRequest) {
    // Setup breaks one thing on a freshly built renderer. Reason is the exact text of the request
    // that must follow, the two booleans are the release flags filed with it, and HoldOff is the
    // number of milliseconds before another attempt is allowed: 5000 when no screen exists, 2000
    // in the other rows.
    struct Row {
        const char* Name;
        std::function<void(RendererDeviceTest&)> Setup;
        QString Reason;
        bool ReleaseDevice, ReleaseObjects;
        int64_t HoldOff;
    };
    // Throws from inside a hook. The hooks capture it by value because they are stored in the
    // renderer, and their return statements after the call exist only to satisfy the hook's return
    // type.
    const auto gone = [] { throw std::runtime_error("gone"); };
    const Row rows[] = {
        {"library missing", [](auto& T) { T.Renderer->LoadRenderLibraryHook = [] { return false; }; },
         "Renderer_Initialize: Loading Direct3D9 FAILED!!!", false, false, 2000},
        {"library raises",
         [gone](auto& T) { T.Renderer->LoadRenderLibraryHook = [gone]() -> bool { gone(); return true; }; },
         "Renderer_Initialize: Error loading Direct3D9: gone", true, true, 2000},
        {"stereo raises",
         [gone](auto& T) { T.Renderer->StereoDriverInitializeHook = [gone]() -> int32_t { gone(); return 0; }; },
         "Renderer_Initialize: Exception loading nvAPI: gone", false, false, 2000},
        {"interface lists raise",
         [](auto& T) {
             // With Direct3D11 selected, the failing screen list is reported from the interface
             // setup and only the device release is requested. The later row with the same failure
             // but the default interface reports it from the adapter count and requests both
             // releases.
             T.Renderer->SetRenderAPI(rAPI_Direct3D11);
             T.Screens->Fails = true;
         },
         "Renderer_Initialize: Exception setting up Direct3D11: no screens", true, false, 2000},
        {"no render device", [](auto& T) { T.Renderer->RenderDeviceFactory = [](QString&) { return nullptr; }; },
         "Renderer_Initialize: Failed to create Direct3D main object", true, false, 2000},
        {"render device raises",
         [gone](auto& T) {
             T.Renderer->RenderDeviceFactory = [gone](QString&) -> std::shared_ptr<gl::TRenderDevice> {
                 gone();
                 return nullptr;
             };
         },
         "Renderer_Initialize: Exception creating Direct3D9 main object: gone", true, true, 2000},
        {"screens raise", [](auto& T) { T.Screens->Fails = true; },
         "Renderer_Initialize: Exception in D3D_Object.GetAdapterCount(): no screens", true, true, 2000},
        {"no screens", [](auto& T) { T.Screens->List.clear(); },
         "Renderer_Initialize: There are NO adapters available (D3D_Object.GetAdapterCount = 0) -> Initialization "
         "FAILED",
         true, true, 5000},
        {"no window surface",
         [](auto& T) { T.Device->ScriptResult(QStringLiteral("CreateWindowSurface"), D3DERR_NOTAVAILABLE, 5); },
         "Renderer_Initialize FAILED (Device = nil) " + DXErrorToStr(D3DERR_NOTAVAILABLE), false, false, 2000},
    };
    for (const Row& row : rows) {
        RendererDeviceTest& t = *this;
        // A new renderer per row keeps hooks and release flags of one row from reaching the next.
        // The assignment destroys the previous renderer only after the new one has been
        // constructed, so two exist for a moment.
        Renderer = std::make_unique<TZRL_D3D_Renderer>(nullptr, &Clock);
        Renderer->RenderDeviceFactory = [this](QString&) { return Device; };
        Renderer->SetRenderWindow(Window);
        Renderer->TransportPlayingHook = [this] { return Playing; };
        Renderer->SetTransportPlayingHook = [this](bool Play) { Playing = Play; };
        // A fresh device drops recorded calls and any scripted results left over. The screens are
        // shared by all rows and have to be put back by hand below.
        Device = std::make_shared<gl::TFakeRenderDevice>();
        Screens->Fails = false;
        Screens->List = {DeviceTestMonitor({0, 0, 1920, 1080}, "DP-1", 60)};
        row.Setup(t);
        // This has to come after Setup, which may file a request of its own. While a request is
        // pending, a later one is not logged, and the expected reason would be missing.
        Renderer->FNeedsTo_Initialize = false; // the requests of construction and settings
        Playing = true;
        Log.Clear();
        // The hold-off is compared exactly against this reading, so none of these failure paths
        // may let the clock advance before filing its request.
        const int64_t now = Clock.NowMS();
        EXPECT_FALSE(Renderer->Renderer_Initialize()) << row.Name;
        EXPECT_TRUE(Filed(row.Reason)) << row.Name << "\n" << Log.Texts().join('\n').toStdString();
        EXPECT_TRUE(Renderer->NeedsTo_Initialize()) << row.Name;
        EXPECT_EQ(Renderer->NeedsTo_ReleaseDevice(), row.ReleaseDevice) << row.Name;
        EXPECT_EQ(Renderer->NeedsTo_ReleaseObject(), row.ReleaseObjects) << row.Name;
        EXPECT_EQ(Renderer->NextTimeAllowedToInitialize(), now + row.HoldOff) << row.Name;
        EXPECT_TRUE(Playing) << row.Name << ": an early leave gives the transport back";
        EXPECT_FALSE(Renderer->D3D_DeviceIfAny()) << row.Name;
    }
}

TEST_F(RendererDeviceTest, GuardsLeaveWithoutTouchingTheDevice) {
    Playing = true;
    ShuttingDown = true;
    EXPECT_FALSE(Renderer->Renderer_Initialize());
    // Compares the whole log, so during shutdown this one line is written and no request is filed.
    EXPECT_EQ(Log.Texts(), QStringList{"Renderer_Initialize: Ignored[application shutdown]..."});
    EXPECT_FALSE(Renderer->NeedsTo_Initialize());
    ShuttingDown = false;

    // A worker thread never builds a device; it files the request.
    bool result = true;
    // The result starts out true, so the false checked below must come from the call. Joining
    // first makes reading it from this thread well defined.
    std::thread worker([&] { result = Renderer->Renderer_Initialize(); });
    worker.join();
    EXPECT_FALSE(result);
    EXPECT_TRUE(Filed(QStringLiteral("Initialization left, caused by wrong software-condition...")));
    EXPECT_TRUE(Device->Calls().isEmpty());

    // Without the complete lock nothing is touched; the request waits.
    Renderer->FNeedsTo_Initialize = false;
    Refuse = true;
    Log.Clear();
    EXPECT_FALSE(Renderer->Renderer_Initialize());
    EXPECT_TRUE(Filed(QStringLiteral("Renderer_Initialize: Renderer could not be locked")));
    EXPECT_TRUE(Device->Calls().isEmpty());
    EXPECT_FALSE(Renderer->D3D_DeviceIfAny());
    EXPECT_TRUE(Playing);
    Refuse = false;
    // A reset that cannot lock leaves a running device alone.
    ASSERT_TRUE(Renderer->Renderer_Initialize());
    // A request still pending would keep the reset's own reason out of the log.
    Renderer->FNeedsTo_Initialize = false;
    Refuse = true;
    // All four arguments are true, yet without the lock the call returns E_PENDING before
    // releasing anything. The device is still there and no window surface has been released.
    EXPECT_EQ(Renderer->Renderer_Reset(true, true, true, true), E_PENDING);
    EXPECT_TRUE(Filed(QStringLiteral("Renderer_Reset: Renderer could not be locked")));
    EXPECT_TRUE(Renderer->D3D_DeviceIfAny());
    EXPECT_EQ(Device->CallCount(QStringLiteral("ReleaseWindowSurface")), 0);
    Refuse = false;

    // An exception files a request and forces windowed output next time.
    Renderer->FNeedsTo_Initialize = false;
    Renderer->FRenderFullscreen = true;
    // The exception is raised from within the device setup and must not leave Renderer_Initialize.
    // It becomes a failed result, a filed request carrying its text, and a switch away from the
    // fullscreen output asked for just above.
    Renderer->DeviceSetupHook = [] { throw std::runtime_error("broken"); };
    Log.Clear();
    EXPECT_FALSE(Renderer->Renderer_Initialize());
    EXPECT_TRUE(Filed(QStringLiteral("Renderer_Initialize: FAILED with Exception: broken")));
    EXPECT_FALSE(Renderer->FullScreen());
    EXPECT_TRUE(Renderer->NeedsTo_ReleaseDevice());
    EXPECT_TRUE(Playing);
}

TEST_F(RendererDeviceTest, EscapeFallsBackToWindowedOutput) {
    Renderer->FRenderFullscreen = true;
    // The key is reported as held throughout. The call still succeeds, but with a windowed device
    // in place of the fullscreen one.
    Renderer->EscapeHeldHook = [] { return true; };
    ASSERT_TRUE(Renderer->Renderer_Initialize());
    EXPECT_TRUE(Log.Contains(
        QStringLiteral("Renderer_Initialize: ESC pressed -> Fallback from fullscreen to windowed mode...")));
    EXPECT_TRUE(Log.Contains(QStringLiteral("Renderer_Initialize: Windowed... ")));
    EXPECT_FALSE(Renderer->FullScreen());
    EXPECT_FALSE(Window->NoBorder);
}

TEST_F(RendererDeviceTest, EnumerationFillsTheListsAndBuildsNoDevice) {
    Renderer->EnumerationMode = true;
    ASSERT_TRUE(Renderer->Renderer_Initialize());
    // Success here means that the lists were filled. No surface is created and the timer stays
    // off, so a true result in this mode must not be taken to mean that a device exists.
    EXPECT_EQ(Device->CallCount(QStringLiteral("CreateWindowSurface")), 0);
    EXPECT_FALSE(Renderer->D3D_DeviceIfAny());
    EXPECT_FALSE(Renderer->Renderer_TimerEnabled());
    EXPECT_EQ(Renderer->SupportedAdaptersCount(), 2);
    // The two screens count as two supported adapters but appear as two outputs of a single DXGI
    // adapter, so the two counts must not be used as indices for each other.
    ASSERT_EQ(Renderer->GetDXGI_AdapterCount(), 1);
    EXPECT_EQ(Renderer->GetDXGI_AdapterInfos(0)->OutputCount(), 2);
    EXPECT_EQ(DXGIOutputDescriptionStr(Renderer->GetDXGI_AdapterInfos(0)->GetOutput(1)),
              QStringLiteral("DP-2 Size: 1280x1024 Pos: 1920, 0"));
    EXPECT_EQ(Renderer->GetFullscreenModesDescription(0, true, false, true, 0), QStringLiteral("0: 1920x1080@60Hz"));
}

TEST_F(RendererDeviceTest, FullscreenOverTwoScreensGetsAWindowPerHead) {
    std::vector<QRect> made;
    // Records the bounds it is asked for and gives the helper window its own Id, by which the
    // second swap chain can be told apart from the one on the render window.
    Renderer->HelperWindowFactory = [&](const QRect& Bounds) {
        made.push_back(Bounds);
        auto w = std::make_unique<TFakeRenderWindow>();
        w->Id = 0x2002;
        w->Frame = Bounds;
        return w;
    };
    Renderer->PresetHeadsHook = [] { return 2; };
    Renderer->FUseMultiheadMode = true;
    Renderer->FUseD3DMultiheadMode = true;
    Renderer->FRenderFullscreen = true;
    ASSERT_TRUE(Renderer->Renderer_Initialize());
    EXPECT_TRUE(Log.Contains(QStringLiteral("Renderer_Initialize: Fullscreen-D3D-multihead... ")));
    EXPECT_TRUE(Window->NoBorder);
    EXPECT_EQ(Window->Frame, QRect(0, 0, 1920, 1080)) << "the render window covers its screen";
    // Exactly one helper window is made for two heads: the render window itself serves the first
    // screen, and the helper covers the second.
    EXPECT_EQ(made, std::vector<QRect>{QRect(1920, 0, 1280, 1024)});
    const auto& chains = Renderer->OutputDevice()->SwapChains();
    ASSERT_EQ(chains.size(), 2u);
    EXPECT_EQ(chains[1].Window, 0x2002u);
    EXPECT_EQ(chains[0].Width, 1920u);
    // In Direct3D 9 this flag makes one device drive all heads of an adapter, which fits the
    // single device with two swap chains checked above.
    EXPECT_EQ(Renderer->FUsed_DeviceCreationFlags & D3DCREATE_ADAPTERGROUP_DEVICE, uint32_t{D3DCREATE_ADAPTERGROUP_DEVICE});
}

TEST_F(RendererDeviceTest, AResetKeepsTheSurfacesAndChangedFlagsReleaseTheDevice) {
    ASSERT_TRUE(Renderer->Renderer_Initialize());
    Renderer->ForceReInitialize(QStringLiteral("again"));
    ASSERT_TRUE(Renderer->Renderer_Initialize());
    // The counts run from the start of the test, so 1 after two initialisations means that the
    // second one created no surface.
    EXPECT_EQ(Device->CallCount(QStringLiteral("CreateWindowSurface")), 1) << "a reset keeps the window surface";

    // Vertex processing is chosen when a Direct3D 9 device is created and a reset cannot change
    // it. The old device must therefore go, which raises the creations to 2 and the releases to 1.
    Renderer->FForceSoftwareVertexProcessing = true;
    Renderer->ForceReInitialize(QStringLiteral("flags"));
    Log.Clear();
    ASSERT_TRUE(Renderer->Renderer_Initialize());
    EXPECT_TRUE(Log.Contains(
        QStringLiteral("Renderer_Initialize: Used adapter or device settings changed -> Release device...")));
    EXPECT_EQ(Device->CallCount(QStringLiteral("CreateWindowSurface")), 2);
    EXPECT_EQ(Device->CallCount(QStringLiteral("ReleaseWindowSurface")), 1) << "the old device went";
}

TEST_F(RendererDeviceTest, FailedResetsAreRetriedOnceThenReleaseTheDevice) {
    ASSERT_TRUE(Renderer->Renderer_Initialize());
    Clock.SetNowMS(Clock.NowMS() + 5000);
    Log.Clear();
    EXPECT_EQ(Renderer->Renderer_Reset(false, false, false, true), S_OK);
    EXPECT_EQ(Log.Texts().first(), QStringLiteral("Renderer_Reset ( [IsInitialized] )... "));
    EXPECT_EQ(Log.Texts().last(), QStringLiteral("Renderer_Reset ( [IsInitialized] )... DONE"));

    // The last argument is how many calls fail. With one failure the first try breaks on it, the
    // retry gets through and the caller sees S_OK.
    Device->ScriptResult(QStringLiteral("CreateTexture"), E_OUTOFMEMORY, 1);
    Log.Clear();
    EXPECT_EQ(Renderer->Renderer_Reset(false, false, false, true), S_OK);
    EXPECT_TRUE(Log.Contains(QStringLiteral("Renderer_Reset: First try failed (") + DXErrorToStr(E_OUTOFMEMORY) +
                             ") - > Retry..."));
    EXPECT_TRUE(Renderer->D3D_DeviceIfAny());

    // Two failures use up both the first try and the retry. The error is then returned and the
    // device is released instead of being kept in a half-reset state.
    Device->ScriptResult(QStringLiteral("CreateTexture"), E_OUTOFMEMORY, 2);
    Log.Clear();
    EXPECT_EQ(Renderer->Renderer_Reset(false, false, false, true), E_OUTOFMEMORY);
    EXPECT_TRUE(Log.Contains(
        QStringLiteral("Renderer_Reset: Releasing D3D_Device because second Reset failed...")));
    EXPECT_FALSE(Renderer->D3D_DeviceIfAny());
    EXPECT_TRUE(Log.Contains(QStringLiteral("Released old D3D9-device(1) OK"))) << "nobody else held it";
}

TEST_F(RendererDeviceTest, AParkedDeviceWaitsForItsHolderAtMostTenSeconds) {
    ASSERT_TRUE(Renderer->Renderer_Initialize());
    // This extra reference keeps the old device alive after the renderer lets go of it, which is
    // what forces the wait below.
    const auto held = Renderer->OutputDevice();
    const int64_t start = Clock.NowMS();
    Log.Clear();
    Renderer->Renderer_Reset(true, false, false, false);
    // Matches only the beginning of the line, because the rest varies with the wait.
    EXPECT_TRUE(Log.Texts().filter(QStringLiteral("Waiting for old D3D9-device(s) to release (1 to do, First: 2, ")).size() > 0);
    EXPECT_EQ(Renderer->OldDevicesCount(), 1) << "the reset's wait ends with the holder still there";
    // The test does not move the clock between the two readings, so the ten seconds must have
    // passed through the reset's own waiting.
    EXPECT_GE(Clock.NowMS() - start, 10000);
    // The idle pass after the ten seconds drops it all the same.
    Clock.SetNowMS(start + 10001);
    // One millisecond past the limit, measured from before the reset, is enough for the device to
    // be dropped even though it is still held.
    EXPECT_TRUE(Renderer->WaitForOldDevicesToRelease(0));
    EXPECT_EQ(Log.Texts().filter(QStringLiteral("Releasing old D3D9-device[0] (1 to do, First: 2, ")).size(), 1);
    EXPECT_EQ(Renderer->OldDevicesCount(), 0);
    // Only the reference taken by this test remains, so the renderer has really given up its own.
    EXPECT_EQ(held.use_count(), 1) << "the holder keeps its reference";
}

// The video engine's players around the device: an initialisation lets
// them build their pipelines and resync (an enumeration builds no device
// and leaves them be), a plain reset leaves them be, a reset that lets the
// device and the objects go first takes them back and then has them give
// up their pipelines, and an unload of every object lets them resync.
TEST_F(RendererDeviceTest, TheVideoPlayersFollowTheDevicesLife) {
    using TCalls = std::vector<std::pair<bool, bool>>; // ForceUnload, ForceRelease
    TCalls calls;
    Renderer->CheckVideoGraphsHook = [&](bool ForceUnload, bool ForceRelease) {
        calls.emplace_back(ForceUnload, ForceRelease);
    };
    // The steps run in order on one renderer, and each relies on the state the previous one left.
    // The reset that lets device and objects go, for example, is what makes the following
    // initialisation build a new device.
    const struct {
        const char* Step;
        std::function<void()> Run;
        TCalls Expected;
    } steps[] = {
        {"enumeration",
         [&] {
             // The mode is switched off again in the same step, or the next step would enumerate
             // as well and build no device.
             Renderer->EnumerationMode = true;
             Renderer->Renderer_Initialize();
             Renderer->EnumerationMode = false;
         },
         {}},
        {"initialisation", [&] { EXPECT_TRUE(Renderer->Renderer_Initialize()); }, {{false, false}}},
        {"reset of the device", [&] { Renderer->Renderer_Reset(false, false, false, true); }, {}},
        {"reset letting device and objects go",
         [&] { Renderer->Renderer_Reset(true, true, false, false); },
         {{true, false}, {true, true}}},
        {"initialisation of a new device",
         [&] { EXPECT_TRUE(Renderer->Renderer_Initialize()); },
         {{false, false}}},
        {"unload of every object", [&] { Renderer->UnloadObjects(); }, {{false, false}}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Step);
        calls.clear();
        Clock.SetNowMS(Clock.NowMS() + 5000);
        step.Run();
        // Compares number, order and arguments of the calls. In the releasing reset, {true, false}
        // must come before {true, true}.
        EXPECT_EQ(calls, step.Expected);
    }
    // The renderer's teardown resets once more, after this test's calls went.
    Renderer->CheckVideoGraphsHook = nullptr;
}

TEST_F(RendererDeviceTest, IdleActionRequestsAndRuns) {
    ASSERT_TRUE(Renderer->Renderer_Initialize());
    // Two requests: only the first counts; a later hold-off still pushes.
    EXPECT_TRUE(Renderer->ForceReInitialize(QStringLiteral("one"), true));
    // The refused request leaves the first one's reason and device release in place, but its 3000
    // ms still move the earliest time for the next initialisation.
    EXPECT_FALSE(Renderer->ForceReInitialize(QStringLiteral("two"), false, true, false, 3000));
    EXPECT_TRUE(Filed(QStringLiteral("one")));
    EXPECT_FALSE(Filed(QStringLiteral("two")));
    EXPECT_TRUE(Renderer->NeedsTo_ReleaseDevice());
    EXPECT_FALSE(Renderer->NeedsTo_ReleaseObject());
    EXPECT_EQ(Renderer->NextTimeAllowedToInitialize(), Clock.NowMS() + 3000);
    // Each pass adds 1001 ms. After the first, 1001 of the 3000 have gone by and the request must
    // still be pending; the third reaches 3003 and may carry it out.
    IdlePass();
    EXPECT_TRUE(Renderer->NeedsTo_Initialize()) << "not before the hold-off";
    IdlePass();
    IdlePass();
    EXPECT_FALSE(Renderer->NeedsTo_Initialize());
    EXPECT_TRUE(Renderer->D3D_DeviceIfReady());
}

TEST_F(RendererDeviceTest, AResizeWaitsForTheButtonAndInsideTheBackBufferOnlyMovesViewports) {
    ASSERT_TRUE(Renderer->Renderer_Initialize());
    // Without the full-desktop back buffer a change of size needs a new initialisation. Even one
    // pixel counts, but only once the mouse button is up.
    Renderer->FUseFullDesktopSizedBackbuffer = false;
    ButtonHeld = true;
    Window->Frame.setWidth(Window->Frame.width() + 1);
    IdlePass();
    IdlePass();
    EXPECT_FALSE(Renderer->NeedsTo_Initialize()) << "not while the button is held";
    ButtonHeld = false;
    IdlePass();
    EXPECT_TRUE(Filed(QStringLiteral("IdleAction: Windowsize changed")));

    Renderer->FNeedsTo_Initialize = false;
    Renderer->FUseFullDesktopSizedBackbuffer = true;
    // Cleared beforehand so that finding it set afterwards shows that the idle pass asked for the
    // viewport adjustment.
    Renderer->SetNeedsAdjustGlobalViewPort(false);
    Log.Clear();
    IdlePass();
    EXPECT_FALSE(Renderer->NeedsTo_Initialize());
    EXPECT_TRUE(Renderer->NeedsAdjustGlobalViewPort()) << "the window still fits the back buffer";
}

TEST_F(RendererDeviceTest, AWorkersWaitNeverInitialises) {
    // With a request pending, the worker's wait can end only by somebody else initialising or by
    // running out of time. It must return false without starting an initialisation on its own
    // thread.
    Renderer->FNeedsTo_Initialize = true;
    bool updated = true;
    std::thread worker([&] { updated = Renderer->WaitForRendererUpdated(1000, false); });
    worker.join();
    EXPECT_FALSE(updated);
    EXPECT_TRUE(Device->Calls().isEmpty());
    EXPECT_TRUE(Log.Texts().filter(QStringLiteral("Renderer_Initialize:")).isEmpty());
}

TEST_F(RendererDeviceTest, RendererInstanceIsCounted) {
    auto ref = RendererInstance();
    ASSERT_EQ(ref.get(), Renderer.get());
    auto copy = ref;
    ref.reset();
    EXPECT_EQ(copy.get(), Renderer.get());
    // Both counted references are given back before the renderer is destroyed. Afterwards
    // RendererInstance yields an empty reference, which callers have to check for.
    copy.reset();
    Renderer.reset();
    EXPECT_FALSE(RendererInstance());
}

TEST_F(RendererDeviceTest, QueriesReadTheListsSafely) {
    // The format list is filled before any initialisation. Its valid indices are 0 to 7, so 8 is
    // one past the end and reads as 0.
    EXPECT_EQ(Renderer->GetDXGI_FormatCount(), 8);
    EXPECT_EQ(Renderer->GetDXGI_FormatList(8), 0u);
    // The depth formats and fullscreen modes are still empty at this point, so even index 0 is out
    // of range and yields the neutral value.
    EXPECT_EQ(Renderer->GetSupportedZBufferFormats(0), D3DFMT_UNKNOWN);
    EXPECT_EQ(Renderer->GetSupportedFullscreenModes(0), D3DDISPLAYMODE{});
    ASSERT_TRUE(Renderer->Renderer_Initialize());
    Renderer->ForceReInitialize(QStringLiteral("pending"));
    // A pending request hides the device from D3D_DeviceIfReady, while D3D_DeviceIfAny still
    // returns it. Code about to draw and code that only needs the object therefore get different
    // answers.
    EXPECT_FALSE(Renderer->D3D_DeviceIfReady());
    EXPECT_TRUE(Renderer->D3D_DeviceIfAny());
    // The client area with its right edge.
    EXPECT_TRUE(Renderer->MouseInRenderScreen(QPoint(900, 300)));
    EXPECT_FALSE(Renderer->MouseInRenderScreen(QPoint(901, 300)));
    // The mode in use again: nothing to do.
    Renderer->FNeedsTo_Initialize = false;
    Renderer->FRenderFullscreen = true;
    Log.Clear();
    Renderer->Apply_FullscreenWidthHeight_FromIndex(0);
    EXPECT_TRUE(Log.Texts().isEmpty());
    EXPECT_GT(Renderer->GetSupportedZBufferFormats(0), 0u);
    EXPECT_EQ(Renderer->GetSupportedMultiSamplingTypes(0), TZRL_D3DMultiSamplingType{});
    // A height of 0 must not cause a division by zero. The expected ratio equals 1920 / 1, as if
    // the height were 1.
    Renderer->FCurrentDisplayMode = {1920, 0, 60, D3DFMT_X8R8G8B8};
    EXPECT_FLOAT_EQ(Renderer->GetAspectRatio_Monitor(), 1920.0f);
    EXPECT_TRUE(Renderer->SetFullscreenModeFromDescription(QStringLiteral("1920x1080 60Hz")));
    EXPECT_FALSE(Renderer->SetFullscreenModeFromDescription(QStringLiteral("none")));
}
