// The renderer's settings: the values each setter accepts and the exact
// reason texts of the re-initialisation requests changes file.

#include "RenderTestSupport.h"
#include "platform/gl/FakeRenderDevice.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_RendererHost.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace {

// One setter call and the value it must leave behind. Read returns a double so that integer, float
// and enum settings fit in one table.
struct TClampCase {
    const char* Name;
    // May do more than call the setter, for instance fill in device capabilities the limit depends
    // on or store a first value.
    std::function<void(TZRL_D3D_Renderer&)> Set;
    std::function<double(TZRL_D3D_Renderer&)> Read;
    double Expected;
};

// Out-of-range values are moved to the nearest limit and stored, not rejected. The frame interval
// follows the clamped rate: 7 becomes 10 fps and 1000 / 10 = 100 ms, 250 becomes 200 fps and 5 ms.
// The blend default also sets the actual duration, but with other limits: 0 stores 1 as default
// and 0 as actual, and -7 gives an actual value of -1.
TEST(RendererSettings, SettersClampTheirValues) {
    const TClampCase cases[] = {
        {"fps limit 7", [](auto& R) { R.SetRenderFPS_Limit(7); },
         [](auto& R) { return R.FRenderFPS_Limit.load(); }, 10},
        {"fps limit 7 interval", [](auto& R) { R.SetRenderFPS_Limit(7); },
         [](auto& R) { return R.RenderFPS_LimitIntervall(); }, 100},
        {"fps limit 250", [](auto& R) { R.SetRenderFPS_Limit(250); },
         [](auto& R) { return R.FRenderFPS_Limit.load(); }, 200},
        {"fps limit 250 interval", [](auto& R) { R.SetRenderFPS_Limit(250); },
         [](auto& R) { return R.RenderFPS_LimitIntervall(); }, 5},
        {"stopped fps 0", [](auto& R) { R.SetStoppedModeFPS(0); },
         [](auto& R) { return R.FStoppedModeFPS.load(); }, 1},
        {"stopped fps -3", [](auto& R) { R.SetStoppedModeFPS(-3); },
         [](auto& R) { return R.FStoppedModeFPS.load(); }, 1},
        {"sleep max high", [](auto& R) { R.SetRenderSleepTime_MaxWFG(600000); },
         [](auto& R) { return R.FRenderSleepTime_MaxWFG.load(); }, 500000},
        {"sleep max low", [](auto& R) { R.SetRenderSleepTime_MaxWFG(-600000); },
         [](auto& R) { return R.FRenderSleepTime_MaxWFG.load(); }, -500000},
        {"video fps 0", [](auto& R) { R.SetVideo_FPSLimiter_FPS(0); },
         [](auto& R) { return R.FVideo_FPSLimiter_FPS.load(); }, 1},
        {"sync render time", [](auto& R) { R.SetVideo_AutoSyncToVideo_RenderTime(150); },
         [](auto& R) { return R.FVideo_AutoSyncToVideo_RenderTime.load(); }, 100},
        {"sync render time low", [](auto& R) { R.SetVideo_AutoSyncToVideo_RenderTime(-1); },
         [](auto& R) { return R.FVideo_AutoSyncToVideo_RenderTime.load(); }, 0},
        {"cpu percent", [](auto& R) { R.SetVideo_AutoSyncToVideo_CPUUsagePercent(101); },
         [](auto& R) { return R.FVideo_AutoSyncToVideo_CPUUsagePercent.load(); }, 100},
        {"num videos", [](auto& R) { R.SetVideo_AutoSyncToVideo_NumVideos(11); },
         [](auto& R) { return R.FVideo_AutoSyncToVideo_NumVideos.load(); }, 10},
        {"transfer block", [](auto& R) { R.SetTransferTexture_BlockSize(5); },
         [](auto& R) { return R.FTransferTexture_BlockSize.load(); }, 16},
        {"backbuffer width 5", [](auto& R) { R.SetIndependantBackbufferWidth(5); },
         [](auto& R) { return R.FIndependantBackbufferWidth.load(); }, 10},
        {"backbuffer width above the device",
         [](auto& R) {
             // The capabilities must be in place before the setter runs, because the upper limit
             // is taken from them: 5000 becomes 4096, the first number.
             R.FUsed_Adapter_3DDevice_Description = TZRL_DeviceCaps{4096, 2048, false};
             R.SetIndependantBackbufferWidth(5000);
         },
         [](auto& R) { return R.FIndependantBackbufferWidth.load(); }, 4096},
        {"backbuffer height above the device",
         [](auto& R) {
             // The height is limited by the second number, so 5000 becomes 2048. Two different
             // limits reveal a mix-up of width and height.
             R.FUsed_Adapter_3DDevice_Description = TZRL_DeviceCaps{4096, 2048, false};
             R.SetIndependantBackbufferHeight(5000);
         },
         [](auto& R) { return R.FIndependantBackbufferHeight.load(); }, 2048},
        {"aspect low", [](auto& R) { R.SetAspectRatio_Screen(0.0f); },
         [](auto& R) { return R.FAspectRatio_Screen.load(); }, 0.01f},
        {"aspect high", [](auto& R) { R.SetAspectRatio_World(1000.0f); },
         [](auto& R) { return R.FAspectRatio_World.load(); }, 100},
        {"brightness 600", [](auto& R) { R.SetBrightness_FullScreen(600); },
         [](auto& R) { return R.FBrightness_FullScreen.load(); }, 512},
        {"brightness -1",
         [](auto& R) {
             // Stores 100 first, so that the expected 0 can only come from clamping -1 and not
             // from a call that was ignored.
             R.SetBrightness_FullScreen(100);
             R.SetBrightness_FullScreen(-1);
         },
         [](auto& R) { return R.FBrightness_FullScreen.load(); }, 0},
        {"blend default 0", [](auto& R) { R.SetBlendOutDurationDefault(0); },
         [](auto& R) { return R.FBlendOutDurationDefault.load(); }, 1},
        {"blend default 0 actual", [](auto& R) { R.SetBlendOutDurationDefault(0); },
         [](auto& R) { return R.FBlendOutDurationActual.load(); }, 0},
        {"blend default high actual", [](auto& R) { R.SetBlendOutDurationDefault(90000); },
         [](auto& R) { return R.FBlendOutDurationActual.load(); }, 60000},
        {"blend default low actual", [](auto& R) { R.SetBlendOutDurationDefault(-7); },
         [](auto& R) { return R.FBlendOutDurationActual.load(); }, -1},
        {"blend actual low", [](auto& R) { R.SetBlendOutDurationActual(-5); },
         [](auto& R) { return R.FBlendOutDurationActual.load(); }, -1},
        {"blend actual high", [](auto& R) { R.SetBlendOutDurationActual(70000); },
         [](auto& R) { return R.FBlendOutDurationActual.load(); }, 60000},
        {"priority lower", [](auto& R) { R.SetRenderPriority(TThreadPriority::tpLower); },
         [](auto& R) { return static_cast<double>(R.FRendererPriority.load()); },
         static_cast<double>(TThreadPriority::tpNormal)},
        {"priority higher", [](auto& R) { R.SetRenderPriority(TThreadPriority::tpHigher); },
         [](auto& R) { return static_cast<double>(R.FRendererPriority.load()); },
         static_cast<double>(TThreadPriority::tpHigher)},
        {"render api 5", [](auto& R) { R.SetRenderAPI(5); },
         [](auto& R) { return static_cast<double>(R.RenderAPI()); }, rAPI_Direct3D9_Ex},
    };
    for (const auto& c : cases) {
        // A new renderer for each row, as many setters touch more than one field and would disturb
        // the next case.
        TZRL_D3D_Renderer renderer(nullptr);
        c.Set(renderer);
        // Float limits such as 0.01f are written as floats in the table too, so both sides carry
        // the same rounding.
        EXPECT_NEAR(c.Read(renderer), c.Expected, 1e-6) << c.Name;
    }
}

// An entry is i * brightness / 255 * 257, rounded and capped at 65535. The factor 257 stretches 8
// bits to 16, as 255 * 257 = 65535, so brightness 255 gives the neutral ramp.
TEST(RendererSettings, BrightnessFillsTheGammaRamp) {
    TZRL_D3D_Renderer renderer(nullptr);
    renderer.SetBrightness_FullScreen(255);
    auto ramp = renderer.FullscreenGammaRamp();
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(ramp[0][i], i * 257) << i;
    // The three colour channels share one curve, so brightness never shifts the hue.
    EXPECT_EQ(ramp[1], ramp[0]);
    EXPECT_EQ(ramp[2], ramp[0]);
    EXPECT_TRUE(renderer.FNeedsUpdate_Brightness_FullScreen.load());
    renderer.SetBrightness_FullScreen(512);
    ramp = renderer.FullscreenGammaRamp();
    EXPECT_EQ(ramp[0][100], 51602); // round(512 * 100 / 255 * 257)
    // The formula gives about 103203 here, beyond 16 bits; without the cap the entry would wrap
    // around to a darker value.
    EXPECT_EQ(ramp[0][200], 65535);
    // The update flag can only be raised by its setter.
    renderer.SetNeedsUpdate_Brightness_FullScreen(false);
    EXPECT_TRUE(renderer.FNeedsUpdate_Brightness_FullScreen.load());
}

// A renderer that runs a device and has no request pending.
void MakeRunning(TZRL_D3D_Renderer& Renderer, std::shared_ptr<gl::TRenderDevice> Device) {
    // Must come before the next line, which moves the pointer away; in the other order the output
    // device would receive an empty one.
    Renderer.SetOutputDevice(std::make_shared<TZRL_OutputDevice>(Device));
    Renderer.SetRenderDevice(std::move(Device));
    // Written straight to the fields after both setters, so the renderer counts as running
    // whatever those calls have left in the flags.
    Renderer.FRenderer_Initialized = true;
    // Any request still pending would make the later checks for a new one meaningless.
    Renderer.FNeedsTo_Initialize = false;
}

// One setting change on a running renderer. Prepare brings about the state in which the change
// matters, Change is the call under test, and Reason is the text expected between the brackets of
// the log line, or empty if no request may be filed.
struct TReasonCase {
    const char* Name;
    std::function<void(TZRL_D3D_Renderer&)> Prepare;
    std::function<void(TZRL_D3D_Renderer&)> Change;
    const char* Reason;
    // Whether the request must also give up the device. It is compared only for cases with a
    // reason.
    bool ReleasesDevice;
};

// Runs one change on a running renderer: a case with a reason must file
// exactly that request, one with an empty reason none.
void CheckReasonCase(const TReasonCase& Case) {
    TLogCapture log;
    TZRL_D3D_Renderer renderer(nullptr);
    MakeRunning(renderer, std::make_shared<gl::TFakeRenderDevice>());
    // Runs after MakeRunning so that a case can undo part of it, such as clearing
    // FRenderer_Initialized.
    Case.Prepare(renderer);
    // Drops the messages of the set-up, so a match below stems from the change. It does not reset
    // the request flag, so Prepare must not file a request itself.
    log.Clear();
    Case.Change(renderer);
    // Collects all messages of the change, so that a failure shows which reason was filed instead.
    const QString trace =
        QLatin1String(Case.Name) + QStringLiteral(": ") + log.Texts().join(QStringLiteral(" | "));
    // Without a reason only the missing request is checked; what was logged does not matter.
    if (*Case.Reason == '\0') {
        EXPECT_FALSE(renderer.NeedsTo_Initialize()) << trace.toStdString();
        return;
    }
    // The closing bracket is part of the search text, so a longer reason that merely begins the
    // same way does not match.
    EXPECT_TRUE(
        log.Contains(QStringLiteral("Force Re-Init (") + QLatin1String(Case.Reason) + QLatin1Char(')')))
        << trace.toStdString();
    EXPECT_TRUE(renderer.NeedsTo_Initialize()) << Case.Name;
    // Checked in both directions: a needless release of the device fails just as a missing one
    // does.
    EXPECT_EQ(renderer.NeedsTo_ReleaseDevice(), Case.ReleasesDevice) << Case.Name;
}

// Start-up finished (or not) as far as the renderer is concerned.
class TRunningScope {
public:
    // The hook outlives the constructor, so it captures the flag by value.
    explicit TRunningScope(bool Running) {
        TZRL_RendererHostHooks hooks;
        // The hook asks the opposite question, hence the negation.
        hooks.ProgramNotReady = [Running] { return !Running; };
        SetRendererHostHooks(hooks);
    }
    // Installs empty hooks and does not bring back earlier ones, so two of these scopes must not
    // be nested. Without the reset the start-up answer would carry over into the tests that
    // follow.
    ~TRunningScope() { SetRendererHostHooks({}); }
};

// Covers the settings that need a rebuild. The texts are compared letter for letter, spelling and
// embedded values included, so DXGI adapter 2 must appear as "(2)". Changing a text in the
// renderer means changing it here too.
TEST(RendererSettings, ChangesFileTheirReasonTexts) {
    // Needed for the whole table: during start-up a change such as vsync is only stored and files
    // nothing.
    TRunningScope running(true);
    const auto none = [](TZRL_D3D_Renderer&) {};
    // The fullscreen mode settings only matter in this mode; the next test shows that a new width
    // files nothing in a window. The field is set directly because Prepare has to leave no request
    // behind.
    const auto fullscreen = [](TZRL_D3D_Renderer& R) { R.FRenderFullscreen = true; };
    // Each change has to differ from the value the renderer starts with, as setting the same value
    // files no request. Triple buffering is therefore switched off here, while switching it on
    // serves as the unchanged case in the next test. For vsync, Prepare sets the immediate
    // interval so that the present parameters in use disagree with the new setting.
    const TReasonCase cases[] = {
        {"adapter", none, [](auto& R) { R.SetUsed_AdapterIndex(1); }, "Changed used adapter (index)", false},
        {"width", fullscreen, [](auto& R) { R.SetUsed_FullscreenMode_Width(1280); },
         "Changed used fullscreen width", false},
        {"height", fullscreen, [](auto& R) { R.SetUsed_FullscreenMode_Height(720); },
         "Changed used fullscreen height", false},
        {"refresh", fullscreen, [](auto& R) { R.SetUsed_FullscreenMode_RefreshRate(50); },
         "Changed used refreshrate", false},
        {"mode format", fullscreen, [](auto& R) { R.SetUsed_FullscreenMode_Format(D3DFMT_X8R8G8B8); },
         "Changed fullscreen mode/format", false},
        {"change refresh", none, [](auto& R) { R.SetChangeFullscreenRefreshRate(false); },
         "Changed fullscreen refresh rate", false},
        {"zbuffer", none, [](auto& R) { R.SetUsed_ZBufferFormat(D3DFMT_D24S8); }, "Changed ZBuffer format",
         false},
        {"vsync",
         [](auto& R) { R.FWindowedPresentParameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE; },
         [](auto& R) { R.SetVSync(true); }, "Changed vsync mode", false},
        {"triple", none, [](auto& R) { R.SetTriplebuffering(false); }, "Changed triple buffering mode",
         false},
        {"wfg", none, [](auto& R) { R.SetWFG_WaitForGPU(false); }, "Changed WFG mode", false},
        {"d3d multihead", [](auto& R) { R.FActuallyFullScreen = true; },
         [](auto& R) { R.SetUseD3DMultiheadMode(true); }, "Changed D3D-multihead mode (-1)", true},
        {"multihead", [](auto& R) { R.FBackbuffer_RenderTargetTexture_Enabled = true; },
         [](auto& R) {
             // The same two calls only ask for an adjustment in the last test of this file. Here
             // Prepare has switched on the render-target texture, so the change alters the
             // back-buffer textures and needs a rebuild that releases the device.
             R.FUsed_MultisamplingType = D3DMULTISAMPLE_NONE;
             R.SetUseMultiheadMode(true);
         },
         "Changed D3D-multihead mode", true},
        {"overlay",
         [](auto& R) {
             // The description is replaced before the change, this time with its last flag set,
             // unlike in the clamping cases.
             R.FUsed_Adapter_3DDevice_Description = TZRL_DeviceCaps{4096, 4096, true};
         },
         [](auto& R) { R.SetDirect3DEx_UseOverlay(true); }, "Changed using Direct3DEx OVERLAY mode (ON)",
         false},
        {"driver management", none, [](auto& R) { R.SetUseDisableDriverManagementEx(false); },
         "Changed driver managementEx", false},
        {"vertex processing", none, [](auto& R) { R.SetForceSoftwareVertexProcessing(true); },
         "Changed vertex processing mode", false},
        {"clipping", none, [](auto& R) { R.SetClipOutputToDevice(true); }, "Changed device clipping mode",
         false},
        {"dxgi adapter", none, [](auto& R) { R.SetDXGI_AdapterToUse(2); }, "Changed DXGI Adapter (2)", false},
        {"dxgi output", none, [](auto& R) { R.SetDXGI_AdapterOuputToUse(1); },
         "Changed DXGI Adapter ouput (1)", false},
        {"dxgi mode", none, [](auto& R) { R.SetDXGI_AdapterOuputFormatModeToUse(3); },
         "Changed DXGI Adapter ouput mode (3)", false},
        {"dxgi format", none, [](auto& R) { R.SetDXGI_FormatToUse(2); },
         "Changed main Rendertarget DXGI_Format", false},
        {"argb", none, [](auto& R) { R.SetTextureFormat_Wanted_ARGB(D3DFMT_A8R8G8B8); },
         "Changed main ARGB-texture format", false},
        {"argb compressed", none, [](auto& R) { R.SetTextureFormat_Wanted_ARGB_Compressed(D3DFMT_DXT5); },
         "Changed main ARGB-compressed-texture format", false},
        {"rgb", none, [](auto& R) { R.SetTextureFormat_Wanted_RGB(D3DFMT_X8R8G8B8); },
         "Changed main RGB-texture format", false},
        {"rgb compressed", none, [](auto& R) { R.SetTextureFormat_Wanted_RGB_Compressed(D3DFMT_DXT1); },
         "Changed main RGB-compressed-texture format", false},
        {"bump", none, [](auto& R) { R.SetTextureFormat_Wanted_BumpMapping(D3DFMT_V8U8); },
         "Changed main Bump-mapping format", false},
        {"bump luminance", none,
         [](auto& R) { R.SetTextureFormat_Wanted_BumpMappingLuminance(D3DFMT_L6V5U5); },
         "Changed main Bump-mapping-luminance format", false},
        {"render targets", none,
         [](auto& R) { R.SetTextureFormat_Wanted_RenderTargets(D3DFMT_A16B16G16R16F); },
         "Changed main Rendertarget-texture format to A16B16G16R16F", false},
        {"transfer", none, [](auto& R) { R.SetTransferTexture_BlockSize(512); },
         "Changed main texture transfer size", false},
        {"big backbuffer", none, [](auto& R) { R.SetUseFullDesktopSizedBackbuffer(false); },
         "Changed big backbuffer mode", false},
        {"multisampling type",
         [](auto& R) {
             // Pairs of a type and its highest quality. Type 2 is in the list, so it is accepted
             // as a real change; a type outside the list would be replaced by none.
             R.FSupportedMultiSamplingTypes = {{D3DMULTISAMPLE_NONE, 0}, {2, 3}, {4, 1}};
         },
         [](auto& R) { R.SetUsed_MultisamplingType(2); }, "Changed used multisampling type", true},
        {"multisampling quality", [](auto& R) { R.FUsed_MultisamplingMaxQuality = 3; },
         [](auto& R) { R.SetUsed_MultisamplingQuality(2); }, "Changed used multisampling quality", true},
        {"post processing", none,
         [](auto& R) {
             // Fixes multisampling to none first, so the case does not depend on the type a new
             // renderer starts with.
             R.FUsed_MultisamplingType = D3DMULTISAMPLE_NONE;
             R.SetBackbuffer_PostProcessing_Enabled(true);
         },
         "Changed backbuffer rendertarget-texture postprocessing mode", false},
        {"independent backbuffer",
         [](auto& R) {
             // Direct writes again: the setter for the desktop-sized back buffer would file its
             // own request, and the check could no longer tell which change caused it.
             R.FIndependantBackbufferWidth = 800;
             R.FIndependantBackbufferHeight = 600;
             R.FUseFullDesktopSizedBackbuffer = false;
         },
         [](auto& R) { R.SetUseIndependantBackbufferSize(true); },
         "Check for ReInit or adjust (independant backbuffer mode)", false},
        {"render api", none, [](auto& R) { R.SetRenderAPI(rAPI_Direct3D11); }, "Render API changed", true},
    };
    for (const auto& c : cases)
        CheckReasonCase(c);
}

// The counterpart of the table above: the same kind of setters, each with one condition missing.
// The renderer is not initialised, is not in fullscreen, already has the value, or uses a mode in
// which the setting has no effect on the device.
TEST(RendererSettings, ChangesThatNeedNoRebuildFileNoRequest) {
    TRunningScope running(true);
    // The last column is never read for these rows, because the check returns early on an empty
    // reason.
    const TReasonCase cases[] = {
        {"not initialised", [](auto& R) { R.FRenderer_Initialized = false; },
         [](auto& R) { R.SetTriplebuffering(false); }, "", false},
        {"windowed width", [](auto&) {}, [](auto& R) { R.SetUsed_FullscreenMode_Width(1280); }, "", false},
        {"unchanged", [](auto&) {}, [](auto& R) { R.SetTriplebuffering(true); }, "", false},
        {"render api unchanged", [](auto&) {}, [](auto& R) { R.SetRenderAPI(rAPI_Direct3D9_Ex); }, "", false},
        {"vsync as in use", [](auto&) {}, [](auto& R) { R.SetVSync(true); }, "", false},
        {"zbuffer in real fullscreen", [](auto& R) { R.FActuallyFullScreen = true; },
         [](auto& R) { R.SetUsed_ZBufferFormat(D3DFMT_D24S8); }, "", false},
        {"multisampling unsupported while already off",
         [](auto& R) {
             // Type 8 is not in the list and falls back to none, which is already in use. The
             // comparison must therefore use the resulting type and not the one asked for;
             // otherwise each such call would trigger a rebuild that changes nothing.
             R.FUsed_MultisamplingType = D3DMULTISAMPLE_NONE;
             R.FSupportedMultiSamplingTypes = {{D3DMULTISAMPLE_NONE, 0}};
         },
         [](auto& R) { R.SetUsed_MultisamplingType(8); }, "", false},
    };
    for (const auto& c : cases)
        CheckReasonCase(c);
}

// Same preparation as the vsync row that files a request; only the host hook differs. This shows
// that the start-up state alone holds the request back.
TEST(RendererSettings, VSyncDuringStartUpIsOnlyStored) {
    // Has to stay alive for the whole test, since the setter asks the hook when it is called.
    TRunningScope starting(false);
    TZRL_D3D_Renderer renderer(nullptr);
    MakeRunning(renderer, std::make_shared<gl::TFakeRenderDevice>());
    // Makes the interval in use differ from vsync on, so the missing request cannot be explained
    // by an unchanged mode.
    renderer.FWindowedPresentParameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    renderer.SetVSync(true);
    // The wish is kept even though no request was filed.
    EXPECT_TRUE(renderer.FVSync.load());
    EXPECT_FALSE(renderer.NeedsTo_Initialize());
}

// Type, highest quality and quality must always agree with one entry of the list. Choosing type 4
// brings the highest quality down to 1 and pulls the stored quality from 2 to 1 with it; choosing
// type 2 later raises the limit to 3.
TEST(RendererSettings, MultisamplingFollowsTheSupportedList) {
    TZRL_D3D_Renderer renderer(nullptr);
    renderer.FSupportedMultiSamplingTypes = {{D3DMULTISAMPLE_NONE, 0}, {2, 3}, {4, 1}};
    // Above the limit of type 4, so that the next call has something to lower.
    renderer.FUsed_MultisamplingQuality = 2;
    renderer.SetUsed_MultisamplingType(4);
    EXPECT_EQ(renderer.FUsed_MultisamplingType.load(), 4u);
    EXPECT_EQ(renderer.FUsed_MultisamplingMaxQuality.load(), 1u);
    EXPECT_EQ(renderer.FUsed_MultisamplingQuality.load(), 1u);
    // A type not in the list switches multisampling off.
    renderer.SetUsed_MultisamplingType(8);
    // All three values go to 0 together; a quality left over from type 4 would not be valid for
    // none.
    EXPECT_EQ(renderer.FUsed_MultisamplingType.load(), 0u);
    EXPECT_EQ(renderer.FUsed_MultisamplingMaxQuality.load(), 0u);
    EXPECT_EQ(renderer.FUsed_MultisamplingQuality.load(), 0u);
    // Quality is capped; the capped value is what is stored.
    renderer.SetUsed_MultisamplingType(2);
    // 7 is above the limit of 3 that type 2 has just set, so the order of these two calls matters.
    renderer.SetUsed_MultisamplingQuality(7);
    EXPECT_EQ(renderer.FUsed_MultisamplingQuality.load(), 3u);
}

// The chosen interface is the one a new renderer already has, so the setter sees no change. It
// must still derive the flags anew, which is why one is set wrongly by hand, and must do so
// without asking for a rebuild.
TEST(RendererSettings, RenderApiFlagsAreRecomputedEvenWhenUnchanged) {
    TZRL_D3D_Renderer renderer(nullptr);
    // Lowered first, so the last check shows that the setter itself filed nothing.
    renderer.FNeedsTo_Initialize = false;
    renderer.FRenderAPI_IsD3D11 = true; // stale
    renderer.SetRenderAPI(rAPI_Direct3D9_Ex);
    EXPECT_TRUE(renderer.RenderAPI_IsD3D9());
    EXPECT_FALSE(renderer.RenderAPI_IsD3D11());
    EXPECT_FALSE(renderer.NeedsTo_Initialize());
}

// Covers changes that need less than a rebuild: a new viewport, a camera update or a call to the
// owner through a hook. The adjustment flag is lowered before each step, so that every check sees
// the effect of one setter only.
TEST(RendererSettings, AdjustRequestsAndHooks) {
    TZRL_D3D_Renderer renderer(nullptr);
    MakeRunning(renderer, std::make_shared<gl::TFakeRenderDevice>());
    int tags = 0, presetUpdates = 0, reloads = 0;
    renderer.PresetManager_IncLastChangeTAGHook = [&] { ++tags; };
    renderer.Preset_UpdateHook = [&] { ++presetUpdates; };
    // The weights tell the two kinds of reload apart: a total of 1 means exactly one update-only
    // call and no full reload, which would add 100.
    renderer.ForceReloadObjectsHook = [&](bool UpdateOnly) { reloads += UpdateOnly ? 1 : 100; };
    renderer.SetWindowedMultihead(true);
    // One change moves the preset tag exactly once; a second call of the hook would fail here.
    EXPECT_EQ(tags, 1);
    EXPECT_TRUE(renderer.NeedsAdjustGlobalViewPort());
    renderer.SetNeedsAdjustGlobalViewPort(false);
    // Unlike the change before, this one goes through the preset update hook, and it asks for a
    // new viewport as well.
    renderer.SetExpandView(true);
    EXPECT_EQ(presetUpdates, 1);
    EXPECT_TRUE(renderer.NeedsAdjustGlobalViewPort());
    renderer.SetNeedsAdjustGlobalViewPort(false);
    // An aspect ratio within the limits needs no hook, just a new viewport.
    renderer.SetAspectRatio_Screen(1.5f);
    EXPECT_TRUE(renderer.NeedsAdjustGlobalViewPort());
    renderer.SetNeedsCameraAndViewUpdate(false);
    // Only raising the flag reloads the objects; the call with false before it leaves the counter
    // alone.
    renderer.SetNeedsCameraAndViewUpdate(true);
    EXPECT_EQ(reloads, 1);
    // Multi-head without a change of the back-buffer textures only adjusts.
    renderer.SetNeedsAdjustGlobalViewPort(false);
    // No multisampling and no render-target texture: multi-head then leaves the back-buffer
    // textures as they are.
    renderer.FUsed_MultisamplingType = D3DMULTISAMPLE_NONE;
    renderer.SetUseMultiheadMode(true);
    EXPECT_TRUE(renderer.NeedsAdjustGlobalViewPort());
    // The adjustment of the render settings is requested through a flag of its own, next to the
    // viewport flag.
    EXPECT_TRUE(renderer.NeedsMultihead_ForceCheckForRenderSettingsAdjustments.load());
    // Holds for all changes made so far: none of them may have slipped into a full rebuild.
    EXPECT_FALSE(renderer.NeedsTo_Initialize());
    // Switching to fullscreen also marks the window manager for a later restore.
    renderer.SetFullScreen(true);
    EXPECT_TRUE(renderer.FNeedsWindowManagerRestore.load());
}

} // namespace
