// The VR manager over stand-in helper libraries: loading only from a full
// path, a missing export, the once-per-frame eye matrices, and the idle
// action's event pass with its quit handling, and the device reset ending
// a running session.

#include "RenderTestSupport.h"
#include "render/devices/KTR_OpenVR.h"
#include "render/devices/ZRL_D3D_Renderer.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace {

// Opens the stand-in a second time to drive its scripted state.
class TFakeVRControl {
public:
    // Opening a library that is already loaded gives the same instance, so this control and the
    // manager see one shared state. The extra handle also keeps the library mapped after the
    // manager unloads it, so its counters can still be read.
    explicit TFakeVRControl(const char* Path) : FHandle(dlopen(Path, RTLD_NOW | RTLD_LOCAL)) {}
    ~TFakeVRControl() {
        if (FHandle)
            dlclose(FHandle);
    }
    // dlsym gives an untyped address and nothing checks F against the export, so each caller must
    // spell out the exact signature.
    template <typename F> F Get(const char* Name) { return reinterpret_cast<F>(dlsym(FHandle, Name)); }
    // The defaults script a start that succeeds; Reset(0, 5) scripts one that fails with error 5.
    void Reset(uint8_t InitResult = 1, uint32_t InitError = 0) {
        Get<void (*)(uint8_t, uint32_t)>("FakeVR_Reset")(InitResult, InitError);
    }
    void PushEvent(uint32_t Type) { Get<void (*)(uint32_t)>("FakeVR_PushEvent")(Type); }
    int ViewCalls() { return Get<int (*)()>("FakeVR_ViewCalls")(); }
    int UnloadCalls() { return Get<int (*)()>("FakeVR_UnloadCalls")(); }
    void* FHandle;
};

class OpenVRManager : public ::testing::Test {
protected:
    void SetUp() override {
        SetKTR_OpenVR_LibraryPath(QStringLiteral(FAKE_OPENVR_PATH));
        Control.Reset();
    }
    // Unloads also after a test that ends with VR still active, and drops the path that a test may
    // have replaced.
    void TearDown() override {
        KTR_OpenVR_Dll_Unload();
        SetKTR_OpenVR_LibraryPath(QString());
    }
    // Built anew for each test and destroyed after TearDown, so its handle is still open during
    // the unload there.
    TFakeVRControl Control{FAKE_OPENVR_PATH};
};

TEST_F(OpenVRManager, LoadsFromTheFullPathAndStarts) {
    TLogCapture log;
    TKTR_OpenVR_Manager vr;
    EXPECT_EQ(vr.LastHintStr(), "Created");
    ASSERT_TRUE(vr.Init_VR());
    EXPECT_TRUE(vr.Active());
    EXPECT_EQ(vr.KTR_OpenVR_InitError(), 0u);
    EXPECT_EQ(vr.KTR_OpenVR_WantedWidth, 1000u);
    EXPECT_EQ(vr.KTR_OpenVR_WantedHeight, 1100u);
    EXPECT_EQ(vr.KTR_OpenVR_D3D9FullscreenDeviceIndex, -2);
    // The projection matrices come with the start, for planes 0.1 and 100.
    EXPECT_FLOAT_EQ(vr.KTR_OpenVR_ProjectionMatrix_LeftEye[0], 0.1f);
    // The near plane is looked for in the left eye and the far plane in the right, so the two
    // lines cover both eyes and both planes.
    EXPECT_FLOAT_EQ(vr.KTR_OpenVR_ProjectionMatrix_RightEye[15], 100.0f);
    EXPECT_TRUE(log.Contains("KTR OpenVR Manager loaded."));
    EXPECT_TRUE(log.Contains("KTR OpenVR Manager: Initialing OpenVR OK (0)"));
    EXPECT_EQ(vr.SubmitEyes(7, 8), 0u);
    // Index 1 must hold the second argument, 8; swapped eyes would give 7.
    EXPECT_EQ(Control.Get<uint32_t (*)(int)>("FakeVR_LastSubmitted")(1), 8u);
}

TEST_F(OpenVRManager, RefusesWhatIsNotAFullPath) {
    struct TCase {
        const char* Path;
        const char* InStatus;
    };
    // The cases fail at successive stages: a bare file name is refused before any load is tried, a
    // full path to no file fails in the load, and the last library loads but lacks one export.
    const TCase cases[] = {
        {"", "no full path"},
        {"libfake_openvr.so", "no full path"},
        {"/nonexistent/KTR_OpenVR_Manager.so", "LoadLibrary(/nonexistent/KTR_OpenVR_Manager.so) failed: "},
        {FAKE_OPENVR_NORIGHT_PATH, "GetProcAddress[KTR_OpenVR_CompositorSubmitEye_Right] failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        SetKTR_OpenVR_LibraryPath(QString::fromUtf8(c.Path));
        TKTR_OpenVR_Manager vr;
        EXPECT_FALSE(vr.Init_VR());
        EXPECT_FALSE(vr.Active());
        EXPECT_EQ(vr.KTR_OpenVR_InitError(), 1u);
        EXPECT_TRUE(vr.LastHintStr().startsWith("KTR OpenVR Manager: Loading KTR_OpenVR_DLL error: "));
        EXPECT_TRUE(vr.LastHintStr().contains(QString::fromUtf8(c.InStatus))) << qPrintable(vr.LastHintStr());
        // Matters most for the last case, where the library was already open when the export
        // turned out to be missing.
        EXPECT_FALSE(KTR_OpenVR_Dll_Loaded());
    }
}

TEST_F(OpenVRManager, FailedStartUnloadsAndNothingIsCalledWhileInactive) {
    Control.Reset(0, 5);
    TKTR_OpenVR_Manager vr;
    EXPECT_FALSE(vr.Init_VR());
    EXPECT_EQ(vr.LastHintStr(), "KTR OpenVR Manager: Initialing OpenVR FAILED (5)");
    EXPECT_FALSE(KTR_OpenVR_Dll_Loaded());
    // The runtime's own code, 5, appears only in the hint; InitError reads 1, as it does when the
    // library cannot be loaded.
    EXPECT_EQ(vr.KTR_OpenVR_InitError(), 1u);
    uint32_t type = 0;
    EXPECT_FALSE(vr.ProcessMessage(type));
    EXPECT_FALSE(vr.UpdateWantedSize(1, 1));
    EXPECT_FALSE(vr.UpdateEyeViewMatrixes(false, nullptr));
}

TEST_F(OpenVRManager, EyeViewMatricesAreFetchedOncePerFrame) {
    TKTR_OpenVR_Manager vr;
    ASSERT_TRUE(vr.Init_VR());
    // Passing true fetches nothing and returns false; it marks the matrices as due. The next call
    // with false fetches them, and the one after it reuses them, which leaves the count at 1.
    EXPECT_FALSE(vr.UpdateEyeViewMatrixes(true, nullptr));
    EXPECT_TRUE(vr.UpdateEyeViewMatrixes(false, nullptr));
    EXPECT_TRUE(vr.UpdateEyeViewMatrixes(false, nullptr));
    EXPECT_EQ(Control.ViewCalls(), 1);
    // A new mark allows exactly one more fetch, so the count goes from 1 to 2.
    vr.UpdateEyeViewMatrixes(true, nullptr);
    vr.UpdateEyeViewMatrixes(false, nullptr);
    EXPECT_EQ(Control.ViewCalls(), 2);
    EXPECT_FLOAT_EQ(vr.KTR_OpenVR_ViewMatrix_LeftEye[5], 1.0f);
}

TEST_F(OpenVRManager, WantedSizeComparesWithTheCallersHeadSize) {
    TKTR_OpenVR_Manager vr;
    ASSERT_TRUE(vr.Init_VR());
    EXPECT_FALSE(vr.UpdateWantedSize(1000, 1100));
    EXPECT_TRUE(vr.UpdateWantedSize(1920, 1080));
    Control.Get<void (*)(uint32_t, uint32_t)>("FakeVR_SetWantedSize")(1200, 1300);
    EXPECT_TRUE(vr.UpdateWantedSize(1000, 1100));
    EXPECT_EQ(vr.KTR_OpenVR_WantedWidth, 1200u);
}

TEST_F(OpenVRManager, IdlePassLogsEventsAndQuitReleasesUnderTheRenderingLock) {
    TTestClock clock;
    TZRL_D3D_Renderer renderer(nullptr, &clock);
    TKTR_OpenVR_Manager* vr = renderer.OpenVR_Manager();
    ASSERT_NE(vr, nullptr);
    ASSERT_TRUE(vr->Init_VR());
    EXPECT_TRUE(renderer.VRActive());
    bool lockHeldAtStop = false;
    int stops = 0;
    renderer.StopPlaybackHook = [&] {
        ++stops;
        // Another thread must not get the lock while VR is released.
        bool other = true;
        // The probe needs its own thread, because the thread in this hook is the one expected to
        // hold the lock. The zero timeout matters: a probe that waited for the lock would never
        // end, as the hook itself waits in join.
        std::thread([&] {
            other = renderer.EnterCriticalSection_Rendering(0);
            if (other)
                renderer.LeaveCriticalSection_Rendering();
        }).join();
        lockHeldAtStop = !other;
    };
    TLogCapture log;
    Control.PushEvent(105);
    // An event type without a known name is logged by its number, and neither of these two events
    // stops playback.
    Control.PushEvent(9999);
    renderer.OpenVR_PollEvents();
    EXPECT_TRUE(log.Contains("KTR OpenVR event: VREvent_IpdChanged"));
    EXPECT_TRUE(log.Contains("KTR OpenVR event: VREvent[9999]"));
    EXPECT_TRUE(vr->Active());
    EXPECT_EQ(stops, 0);

    Control.PushEvent(700);
    renderer.OpenVR_PollEvents();
    EXPECT_TRUE(log.Contains("KTR OpenVR event: VREvent_Quit"));
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(lockHeldAtStop);
    EXPECT_FALSE(vr->Active());
    EXPECT_TRUE(vr->OpenVRQuited());
    EXPECT_TRUE(renderer.NeedsAdjustGlobalViewPort());
    const QStringList texts = log.Texts();
    // indexOf compares whole entries, so the shorter text does not match the one ending in OK.
    EXPECT_LT(texts.indexOf("KTR OpenVR: Releasing VR..."), texts.indexOf("KTR OpenVR: Releasing VR...OK"));
    // The lock was left again.
    EXPECT_TRUE(renderer.EnterCriticalSection_Rendering(0));
    renderer.LeaveCriticalSection_Rendering();
}

// Every device reset ends a running VR session, since VR submits from the
// device; it is not a quit of the runtime, so the next head layout may
// start VR again. Without a session the reset leaves the library alone.
TEST_F(OpenVRManager, TheDeviceResetEndsARunningSessionWithoutTheQuitMark) {
    struct TCase {
        const char* Name;
        bool Release3DDevice, Release3DObject, UnloadLibrary, ResetDevice;
    };
    // The last row sets no flag at all and still expects the session to end, so the ending must
    // not depend on the four arguments.
    const TCase cases[] = {
        {"output switched off", true, true, true, true},
        {"device reset only", false, false, false, true},
        {"nothing asked", false, false, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTestClock clock;
        TZRL_D3D_Renderer renderer(nullptr, &clock);
        TKTR_OpenVR_Manager* vr = renderer.OpenVR_Manager();
        ASSERT_NE(vr, nullptr);
        // Brings the unload count back to 0; the previous row left it at 1.
        Control.Reset();

        TLogCapture idle;
        renderer.Renderer_Reset(c.Release3DDevice, c.Release3DObject, c.UnloadLibrary, c.ResetDevice);
        EXPECT_FALSE(idle.Contains("Renderer_Reset: Unloading KTR_OpenVR..."));
        EXPECT_EQ(Control.UnloadCalls(), 0) << "the reset touched the library without a session";

        ASSERT_TRUE(vr->Init_VR());
        // Started after Init_VR, so it holds only what the second reset logs.
        TLogCapture log;
        renderer.Renderer_Reset(c.Release3DDevice, c.Release3DObject, c.UnloadLibrary, c.ResetDevice);
        EXPECT_TRUE(log.Contains("Renderer_Reset: Unloading KTR_OpenVR..."));
        EXPECT_FALSE(vr->Active());
        EXPECT_FALSE(KTR_OpenVR_Dll_Loaded());
        EXPECT_EQ(Control.UnloadCalls(), 1);
        EXPECT_FALSE(vr->OpenVRQuited()) << "the reset counts as a quit of the VR runtime";
    }
}

} // namespace
