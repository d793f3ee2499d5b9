// The renderer's settings: every setter stores its value and, where the
// device must be rebuilt, files a re-initialisation request with its reason,
// or only asks the frame loop to recompute the head viewports.

#include "core/MainThread.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_RendererHost.h"
#include "render/devices/ZRL_Renderer_Types_Formats.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/frame/ZRL_D3D_RenderTimerThread.h"

#include <algorithm>
#include <cmath>

namespace marlith {

namespace {

// Stores Value; true when it differed from what was stored.
template <typename T> bool SettingChanged(std::atomic<T>& Field, T Value) {
    // Store and comparison are one atomic step, so when two threads set the same new value only
    // one of them sees a change and files a request.
    return Field.exchange(Value) != Value;
}

// Used for the reason text of a request, where true is written as -1.
QString SettingBoolText(bool Value) {
    return Value ? QStringLiteral("-1") : QStringLiteral("0");
}

} // namespace

// A number outside 0 to 2 selects rAPI_Direct3D9_Ex, so 7 is treated like that entry and causes no
// rebuild if it is already in use.
void TZRL_D3D_Renderer::SetRenderAPI(int Value) {
    const TZRL_RenderAPI api =
        (Value >= 0 && Value <= 2) ? static_cast<TZRL_RenderAPI>(Value) : rAPI_Direct3D9_Ex;
    if (api != FRenderAPI.load()) {
        if (IsMainThread()) {
            // Must run before FRenderAPI is replaced: ResetOrReleaseDevice reads that field to
            // decide whether the old device needs its resources unloaded before a reset.
            Renderer_Reset(true, true, true, true);
        } else {
            // Off the main thread no reset is run. The request is filed under the lock that
            // Renderer_Reset takes when it collects the flags.
            std::lock_guard<std::mutex> lock(FReInitLock);
            FNeedsTo_ReleaseObject = true;
        }
        FRenderAPI = api;
        ForceReInitialize(QStringLiteral("Render API changed"), true);
    }
    // Derived on each call, also when the API did not change, so the two flags agree with api from
    // the first call on.
    FRenderAPI_IsD3D9 = api == rAPI_Direct3D9_Ex || api == rAPI_Direct3D9_Legacy;
    FRenderAPI_IsD3D11 = api == rAPI_Direct3D11;
}

// The change is judged by FUsed_AdapterIndex_Soll, and FUsed_AdapterIndex then follows it. Before
// initialisation both are just stored.
void TZRL_D3D_Renderer::SetUsed_AdapterIndex(int32_t Value) {
    if (!SettingChanged(FUsed_AdapterIndex_Soll, Value))
        return;
    FUsed_AdapterIndex = Value;
    if (FRenderer_Initialized)
        ForceReInitialize(QStringLiteral("Changed used adapter (index)"));
}

void TZRL_D3D_Renderer::SetUsed_FullscreenMode_Width(uint32_t Value) {
    // SettingChanged has to stand first: && stops at the first false, and with
    // FRenderer_Initialized in front the value would not be stored while the renderer is down. The
    // same order is kept in the setters below. The width matters only in full-screen mode, so a
    // windowed renderer is not rebuilt.
    if (SettingChanged(FUsed_FullscreenMode_Width, Value) && FRenderer_Initialized && FRenderFullscreen)
        ForceReInitialize(QStringLiteral("Changed used fullscreen width"));
}

void TZRL_D3D_Renderer::SetUsed_FullscreenMode_Height(uint32_t Value) {
    if (SettingChanged(FUsed_FullscreenMode_Height, Value) && FRenderer_Initialized && FRenderFullscreen)
        ForceReInitialize(QStringLiteral("Changed used fullscreen height"));
}

void TZRL_D3D_Renderer::SetUsed_FullscreenMode_RefreshRate(uint32_t Value) {
    if (SettingChanged(FUsed_FullscreenMode_RefreshRate, Value) && FRenderer_Initialized && FRenderFullscreen)
        ForceReInitialize(QStringLiteral("Changed used refreshrate"));
}

void TZRL_D3D_Renderer::SetUsed_FullscreenMode_Format(D3DFORMAT Value) {
    if (SettingChanged(FUsed_FullscreenMode_Format, Value) && FRenderer_Initialized && FRenderFullscreen)
        ForceReInitialize(QStringLiteral("Changed fullscreen mode/format"));
}

void TZRL_D3D_Renderer::SetChangeFullscreenRefreshRate(bool Value) {
    // Files its request in windowed mode as well, unlike the width, height, rate and format
    // setters above.
    if (SettingChanged(FChangeFullscreenRefreshRate, Value) && FRenderer_Initialized)
        ForceReInitialize(QStringLiteral("Changed fullscreen refresh rate"));
}

void TZRL_D3D_Renderer::SetUsed_ZBufferFormat(D3DFORMAT Value) {
    // A change made while the output is really full screen is stored without a rebuild.
    if (SettingChanged(FUsed_ZBufferFormat, Value) && FRenderer_Initialized && !FActuallyFullScreen)
        ForceReInitialize(QStringLiteral("Changed ZBuffer format"));
}

// Accepts only types from FSupportedMultiSamplingTypes and fits the quality to the chosen type.
// With a stored quality of 5 and a type whose maximum is 3, the quality becomes 3. An unsupported
// type switches multisampling off and sets quality and maximum to 0.
void TZRL_D3D_Renderer::SetUsed_MultisamplingType(D3DMULTISAMPLE_TYPE Value) {
    // The old pair is kept because the result can equal it: asking for an unsupported type while
    // multisampling is already off changes nothing, and no rebuild is filed.
    const D3DMULTISAMPLE_TYPE oldType = FUsed_MultisamplingType;
    const uint32_t oldQuality = FUsed_MultisamplingQuality;
    const auto it = std::find_if(FSupportedMultiSamplingTypes.begin(), FSupportedMultiSamplingTypes.end(),
                                 [&](const auto& Pair) { return Pair.first == Value; });
    if (it != FSupportedMultiSamplingTypes.end()) {
        FUsed_MultisamplingType = Value;
        FUsed_MultisamplingMaxQuality = it->second;
        if (FUsed_MultisamplingQuality > it->second)
            FUsed_MultisamplingQuality = it->second;
    } else {
        FUsed_MultisamplingType = D3DMULTISAMPLE_NONE;
        FUsed_MultisamplingMaxQuality = 0;
        FUsed_MultisamplingQuality = 0;
    }
    if (D3D_DeviceIfReady() &&
        (FUsed_MultisamplingType != oldType || FUsed_MultisamplingQuality != oldQuality))
        ForceReInitialize(QStringLiteral("Changed used multisampling type"), true);
}

void TZRL_D3D_Renderer::SetUsed_MultisamplingQuality(uint32_t Value) {
    if (Value == FUsed_MultisamplingQuality)
        return;
    // The maximum comes from SetUsed_MultisamplingType, so the type must be set first. With
    // multisampling off the maximum is 0, and any quality ends up as 0.
    FUsed_MultisamplingQuality = std::min(Value, FUsed_MultisamplingMaxQuality.load());
    if (D3D_DeviceIfReady())
        ForceReInitialize(QStringLiteral("Changed used multisampling quality"), true);
}

void TZRL_D3D_Renderer::SetVSync(bool Value) {
    if (!SettingChanged(FVSync, Value))
        return;
    // The value is stored by now; it is merely not acted on while there is no running device.
    if (Renderer_ProgramNotReady() || !FRenderer_Initialized)
        return;
    // Compares with the interval the device really runs with. If it already presents immediately,
    // switching vsync off needs no rebuild. Missing present parameters count as no sync.
    const bool syncInUse = FUsed_PresentParameters &&
                           FUsed_PresentParameters->PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE;
    if (Value != syncInUse)
        ForceReInitialize(QStringLiteral("Changed vsync mode"));
}

void TZRL_D3D_Renderer::SetTriplebuffering(bool Value) {
    if (SettingChanged(FTriplebuffering, Value) && FRenderer_Initialized)
        ForceReInitialize(QStringLiteral("Changed triple buffering mode"));
}

void TZRL_D3D_Renderer::SetWFG_WaitForGPU(bool Value) {
    // Does not test FRenderer_Initialized, so a change files a request even before the first
    // initialisation.
    if (SettingChanged(FWFG_WaitForGPU, Value))
        ForceReInitialize(QStringLiteral("Changed WFG mode"));
}

void TZRL_D3D_Renderer::SetUseD3DMultiheadMode(bool Value) {
    // Only a device that is really full screen is rebuilt; in a window the value is just stored.
    if (SettingChanged(FUseD3DMultiheadMode, Value) && FRenderer_Initialized && FActuallyFullScreen)
        ForceReInitialize(
            QStringLiteral("Changed D3D-multihead mode (") + SettingBoolText(Value) + QLatin1Char(')'), true);
}

// A change needs a rebuild only if it alters whether the back buffer is drawn through a
// render-target texture. Otherwise recomputing the viewports is enough.
void TZRL_D3D_Renderer::SetUseMultiheadMode(bool Value) {
    if (!SettingChanged(FUseMultiheadMode, Value))
        return;
    if (PresetManager_IncLastChangeTAGHook)
        PresetManager_IncLastChangeTAGHook();
    // The texture is needed when warping, post-processing or multisampling is on.
    // SetBackbuffer_PostProcessing_Enabled uses the same three conditions, so a new reason has to
    // go into both.
    const bool need = (WarpEnabledForHeadHook && WarpEnabledForHeadHook(-1)) ||
                      FBackbuffer_PostProcessing_Enabled || FUsed_MultisamplingType != D3DMULTISAMPLE_NONE;
    if (need == FBackbuffer_RenderTargetTexture_Enabled) {
        FNeedsAdjustGlobalViewPort = true;
        NeedsMultihead_ForceCheckForRenderSettingsAdjustments = true;
    } else {
        ForceReInitialize(QStringLiteral("Changed D3D-multihead mode"), true);
    }
}

void TZRL_D3D_Renderer::SetWindowedMultihead(bool Value) {
    if (!SettingChanged(FWindowedMultihead, Value))
        return;
    if (PresetManager_IncLastChangeTAGHook)
        PresetManager_IncLastChangeTAGHook();
    // No rebuild and no check for a running renderer: the frame loop is just asked to recompute
    // the viewports.
    FNeedsAdjustGlobalViewPort = true;
}

void TZRL_D3D_Renderer::SetDirect3DEx_UseOverlay(bool Value) {
    if (!SettingChanged(FDirect3DEx_UseOverlay, Value))
        return;
    // Without an adapter description the overlay counts as not supported.
    const bool overlayCapable =
        FUsed_Adapter_3DDevice_Description && FUsed_Adapter_3DDevice_Description->OverlayCapable;
    // A request needs a render device, the Ex API, an adapter with overlay support and a value
    // that differs from the mode in use. Otherwise the setting waits for the next device.
    if (RenderDevice() && FRenderAPI == rAPI_Direct3D9_Ex && overlayCapable && Value != FD3D9Ex_InUse)
        ForceReInitialize(QStringLiteral("Changed using Direct3DEx OVERLAY mode") +
                          (Value ? QStringLiteral(" (ON)") : QStringLiteral(" (OFF)")));
}

void TZRL_D3D_Renderer::SetUseDisableDriverManagementEx(bool Value) {
    if (SettingChanged(FUseDisableDriverManagementEx, Value) && FRenderer_Initialized)
        ForceReInitialize(QStringLiteral("Changed driver managementEx"));
}

void TZRL_D3D_Renderer::SetForceSoftwareVertexProcessing(bool Value) {
    if (SettingChanged(FForceSoftwareVertexProcessing, Value) && FRenderer_Initialized)
        ForceReInitialize(QStringLiteral("Changed vertex processing mode"));
}

void TZRL_D3D_Renderer::SetClipOutputToDevice(bool Value) {
    // Clipping matters here for windowed output only, so nothing is rebuilt while full screen is
    // selected.
    if (SettingChanged(FClipOutputToDevice, Value) && FRenderer_Initialized && !FRenderFullscreen)
        ForceReInitialize(QStringLiteral("Changed device clipping mode"));
}

void TZRL_D3D_Renderer::SetDXGI_AdapterToUse(int32_t Value) {
    if (SettingChanged(FDXGI_AdapterToUse, Value) && FRenderer_Initialized)
        ForceReInitialize(QStringLiteral("Changed DXGI Adapter (") + QString::number(Value) +
                          QLatin1Char(')'));
}

void TZRL_D3D_Renderer::SetDXGI_AdapterOuputToUse(int32_t Value) {
    if (SettingChanged(FDXGI_AdapterOuputToUse, Value) && FRenderer_Initialized)
        ForceReInitialize(QStringLiteral("Changed DXGI Adapter ouput (") + QString::number(Value) +
                          QLatin1Char(')'));
}

void TZRL_D3D_Renderer::SetDXGI_AdapterOuputFormatModeToUse(int32_t Value) {
    if (SettingChanged(FDXGI_AdapterOuputFormatModeToUse, Value) && FRenderer_Initialized)
        ForceReInitialize(QStringLiteral("Changed DXGI Adapter ouput mode (") + QString::number(Value) +
                          QLatin1Char(')'));
}

void TZRL_D3D_Renderer::SetDXGI_FormatToUse(int32_t Value) {
    if (SettingChanged(FDXGI_FormatToUse, Value) && FRenderer_Initialized)
        ForceReInitialize(QStringLiteral("Changed main Rendertarget DXGI_Format"));
}

void TZRL_D3D_Renderer::SetTextureFormat_Wanted_ARGB(D3DFORMAT Value) {
    // Like SetVSync, this also holds back while the program is not ready; the stored value is
    // kept.
    if (SettingChanged(FTextureFormat_Wanted_ARGB, Value) && !Renderer_ProgramNotReady() &&
        FRenderer_Initialized)
        ForceReInitialize(QStringLiteral("Changed main ARGB-texture format"));
}

void TZRL_D3D_Renderer::SetTextureFormat_Wanted_ARGB_Compressed(D3DFORMAT Value) {
    if (SettingChanged(FTextureFormat_Wanted_ARGB_Compressed, Value) && FRenderer_Initialized)
        ForceReInitialize(QStringLiteral("Changed main ARGB-compressed-texture format"));
}

void TZRL_D3D_Renderer::SetTextureFormat_Wanted_RGB(D3DFORMAT Value) {
    if (SettingChanged(FTextureFormat_Wanted_RGB, Value) && FRenderer_Initialized)
        ForceReInitialize(QStringLiteral("Changed main RGB-texture format"));
}

void TZRL_D3D_Renderer::SetTextureFormat_Wanted_RGB_Compressed(D3DFORMAT Value) {
    if (SettingChanged(FTextureFormat_Wanted_RGB_Compressed, Value) && FRenderer_Initialized)
        ForceReInitialize(QStringLiteral("Changed main RGB-compressed-texture format"));
}

void TZRL_D3D_Renderer::SetTextureFormat_Wanted_BumpMapping(D3DFORMAT Value) {
    if (SettingChanged(FTextureFormat_Wanted_BumpMapping, Value) && FRenderer_Initialized)
        ForceReInitialize(QStringLiteral("Changed main Bump-mapping format"));
}

void TZRL_D3D_Renderer::SetTextureFormat_Wanted_BumpMappingLuminance(D3DFORMAT Value) {
    if (SettingChanged(FTextureFormat_Wanted_BumpMappingLuminance, Value) && FRenderer_Initialized)
        ForceReInitialize(QStringLiteral("Changed main Bump-mapping-luminance format"));
}

void TZRL_D3D_Renderer::SetTextureFormat_Wanted_RenderTargets(D3DFORMAT Value) {
    if (SettingChanged(FTextureFormat_Wanted_RenderTargets, Value) && FRenderer_Initialized)
        ForceReInitialize(QStringLiteral("Changed main Rendertarget-texture format to ") +
                          D3DFormatToStr(Value));
}

void TZRL_D3D_Renderer::SetTransferTexture_BlockSize(int32_t Value) {
    // Raised to at least 16 before the comparison: after 4, a call with 10 stores 16 again and
    // does not count as a change.
    if (SettingChanged(FTransferTexture_BlockSize, std::max(Value, 16)) && FRenderer_Initialized)
        ForceReInitialize(QStringLiteral("Changed main texture transfer size"));
}

void TZRL_D3D_Renderer::SetUseFullDesktopSizedBackbuffer(bool Value) {
    // Not acted on in real full screen, where CheckForReInitOrAdjust ignores this setting too.
    if (SettingChanged(FUseFullDesktopSizedBackbuffer, Value) && FRenderer_Initialized &&
        !FActuallyFullScreen)
        ForceReInitialize(QStringLiteral("Changed big backbuffer mode"));
}

void TZRL_D3D_Renderer::SetUseIndependantBackbufferSize(bool Value) {
    // Switching the source of the wanted size does not have to change the size itself, so the
    // check decides between rebuild, adjustment and nothing.
    if (SettingChanged(FUseIndependantBackbufferSize, Value) && FRenderer_Initialized)
        CheckForReInitOrAdjust();
}

// Keeps the width between 10 and the largest texture the adapter supports. With a limit of 8192, a
// value of 5 becomes 10 and 20000 becomes 8192.
void TZRL_D3D_Renderer::SetIndependantBackbufferWidth(int32_t Value) {
    int32_t v = std::max(Value, 10);
    // Without the capabilities of a device there is no upper limit yet.
    if (FUsed_Adapter_3DDevice_Description && FUsed_Adapter_3DDevice_Description->MaxTextureWidth > 0)
        v = std::min<int64_t>(v, FUsed_Adapter_3DDevice_Description->MaxTextureWidth);
    // The limited value is what gets compared, so going from 20000 to 30000 under a limit of 8192
    // changes nothing.
    if (SettingChanged(FIndependantBackbufferWidth, v) && FRenderer_Initialized)
        CheckForReInitOrAdjust();
}

// Works like the width setter, with the adapter's largest texture height as upper limit.
void TZRL_D3D_Renderer::SetIndependantBackbufferHeight(int32_t Value) {
    int32_t v = std::max(Value, 10);
    if (FUsed_Adapter_3DDevice_Description && FUsed_Adapter_3DDevice_Description->MaxTextureHeight > 0)
        v = std::min<int64_t>(v, FUsed_Adapter_3DDevice_Description->MaxTextureHeight);
    if (SettingChanged(FIndependantBackbufferHeight, v) && FRenderer_Initialized)
        CheckForReInitOrAdjust();
}

void TZRL_D3D_Renderer::SetBackbuffer_PostProcessing_Enabled(bool Value) {
    if (!SettingChanged(FBackbuffer_PostProcessing_Enabled, Value))
        return;
    // Uses Value in place of the field, next to the same warp and multisampling conditions as
    // SetUseMultiheadMode. If one of those already requires the texture, switching post-processing
    // changes nothing about the device.
    const bool need = (WarpEnabledForHeadHook && WarpEnabledForHeadHook(-1)) || Value ||
                      FUsed_MultisamplingType != D3DMULTISAMPLE_NONE;
    if (need != FBackbuffer_RenderTargetTexture_Enabled)
        ForceReInitialize(QStringLiteral("Changed backbuffer rendertarget-texture postprocessing mode"));
}

void TZRL_D3D_Renderer::SetUsed_DrawBackbufferTextureBufferFormat(D3DFORMAT Value) {
    // Changes no device parameter, so recomputing the viewports is enough.
    if (SettingChanged(FUsed_DrawBackbufferTextureBufferFormat, Value) && FRenderer_Initialized)
        FNeedsAdjustGlobalViewPort = true;
}

void TZRL_D3D_Renderer::SetAspectRatio_Screen(float Value) {
    // The lower limit keeps a zero or negative ratio out of later calculations: 0 is stored as
    // 0.01.
    if (SettingChanged(FAspectRatio_Screen, std::clamp(Value, 0.01f, 100.0f)) && FRenderer_Initialized)
        FNeedsAdjustGlobalViewPort = true;
}

void TZRL_D3D_Renderer::SetAspectRatio_World(float Value) {
    // Same limits as the screen ratio, and again the limited value is compared.
    if (SettingChanged(FAspectRatio_World, std::clamp(Value, 0.01f, 100.0f)) && FRenderer_Initialized)
        FNeedsAdjustGlobalViewPort = true;
}

void TZRL_D3D_Renderer::SetAutoCalcAspectRatio(bool Value) {
    if (SettingChanged(FAutoCalcAspectRatio, Value) && FRenderer_Initialized)
        FNeedsAdjustGlobalViewPort = true;
}

void TZRL_D3D_Renderer::SetStretchOutput(bool Value) {
    if (SettingChanged(FStretchOutput, Value) && FRenderer_Initialized)
        FNeedsAdjustGlobalViewPort = true;
}

void TZRL_D3D_Renderer::SetExpandView(bool Value) {
    if (!SettingChanged(FExpandView, Value))
        return;
    // Runs before the test for a running renderer, so the presets hear of the change in either
    // case.
    if (Preset_UpdateHook)
        Preset_UpdateHook();
    if (FRenderer_Initialized)
        FNeedsAdjustGlobalViewPort = true;
}

// Stores nothing: true passes the request on to the hook, and false has no effect.
void TZRL_D3D_Renderer::SetNeedsCameraAndViewUpdate(bool Value) {
    if (Value && ForceReloadObjectsHook)
        ForceReloadObjectsHook(true);
}

void TZRL_D3D_Renderer::SetUseShaders(bool Value) {
    // Objects are unloaded whether or not the renderer is initialised, and no device rebuild is
    // filed.
    if (SettingChanged(FUseShaders, Value))
        UnloadObjects();
}

// Only stores the wish and marks the window manager for a restore; FActuallyFullScreen is not
// touched here.
void TZRL_D3D_Renderer::SetFullScreen(bool Value) {
    if (!SettingChanged(FRenderFullscreen, Value))
        return;
    FNeedsWindowManagerRestore = true;
}

void TZRL_D3D_Renderer::SetRenderFPS_Limit(int32_t Value) {
    // The lower limit also keeps the divisor below away from zero.
    const int32_t limit = std::clamp(Value, 10, 200);
    FRenderFPS_Limit = limit;
    // Whole milliseconds, rounded down: 60 gives 16, 200 gives 5 and 10 gives 100.
    FRenderFPS_LimitIntervall = 1000 / limit;
}

void TZRL_D3D_Renderer::SetStoppedModeFPS(int32_t Value) {
    // Zero and negative values become 1, so the stored rate is positive.
    FStoppedModeFPS = Value <= 0 ? 1 : Value;
}

void TZRL_D3D_Renderer::SetRenderSleepTime_MaxWFG(int32_t Value) {
    // The range is symmetrical; negative values are allowed and kept.
    FRenderSleepTime_MaxWFG = std::clamp(Value, -500000, 500000);
}

void TZRL_D3D_Renderer::SetRenderPriority(TThreadPriority Value) {
    // The three levels below normal are raised to tpNormal, and higher ones pass unchanged.
    if (Value == TThreadPriority::tpIdle || Value == TThreadPriority::tpLowest ||
        Value == TThreadPriority::tpLower)
        Value = TThreadPriority::tpNormal;
    FRendererPriority = Value;
}

void TZRL_D3D_Renderer::SetVideo_FPSLimiter_FPS(int32_t Value) {
    FVideo_FPSLimiter_FPS = Value <= 0 ? 1 : Value;
}

void TZRL_D3D_Renderer::SetVideo_AutoSyncToVideo_RenderTime(int32_t Value) {
    FVideo_AutoSyncToVideo_RenderTime = std::clamp(Value, 0, 100);
}

void TZRL_D3D_Renderer::SetVideo_AutoSyncToVideo_CPUUsagePercent(int32_t Value) {
    FVideo_AutoSyncToVideo_CPUUsagePercent = std::clamp(Value, 0, 100);
}

void TZRL_D3D_Renderer::SetVideo_AutoSyncToVideo_NumVideos(int32_t Value) {
    FVideo_AutoSyncToVideo_NumVideos = std::clamp(Value, 0, 10);
}

// Builds the gamma table for a brightness from 0 to 512 and marks it for transfer. All three
// channels get the same curve.
void TZRL_D3D_Renderer::SetBrightness_FullScreen(int32_t Value) {
    const int32_t v = std::clamp(Value, 0, 512);
    // While an update is still pending, the same value is accepted again and the table rebuilt.
    if (!FNeedsUpdate_Brightness_FullScreen && v == FBrightness_FullScreen)
        return;
    {
        // Held over the whole loop, so FullscreenGammaRamp cannot copy a half-filled table.
        std::lock_guard<std::mutex> lock(FSettingsLock);
        FBrightness_FullScreen = v;
        FGammaRampSet = true;
        for (int i = 0; i < 256; ++i) {
            // The factor 257 stretches 0 to 255 over the full 16 bits, since 255 * 257 is 65535.
            // Brightness 255 therefore gives a straight line: entry 128 becomes 32896. At 512,
            // entry 128 would reach 66050 and is held at 65535 before the cast, which would
            // otherwise wrap around.
            const double level = std::round(static_cast<double>(v) * i / 255.0 * 257.0);
            const auto entry = static_cast<uint16_t>(std::min(level, 65535.0));
            for (auto& table : FGammaRamp)
                table[static_cast<size_t>(i)] = entry;
        }
    }
    // Set after the table is complete, so whoever sees the mark finds the new values.
    FNeedsUpdate_Brightness_FullScreen = true;
}

void TZRL_D3D_Renderer::SetNeedsUpdate_Brightness_FullScreen(bool Value) {
    // A pending update cannot be withdrawn by passing false.
    if (Value)
        FNeedsUpdate_Brightness_FullScreen = true;
}

// Returns a copy made under the lock, so the caller can read it without holding anything.
std::array<std::array<uint16_t, 256>, 3> TZRL_D3D_Renderer::FullscreenGammaRamp() const {
    std::lock_guard<std::mutex> lock(FSettingsLock);
    return FGammaRamp;
}

void TZRL_D3D_Renderer::SetBlendOutScreen(bool Value) {
    // The toggle mark is set only by a real change, so repeating the current value does not start
    // anything anew.
    if (SettingChanged(FBlendOutScreen, Value))
        FBlendOutScreenToggled = true;
}

void TZRL_D3D_Renderer::SetBlendOutDurationDefault(int32_t Value) {
    // The two lower limits differ: 0 gives a default of 1 and an actual duration of 0, and -5
    // gives 1 and -1.
    FBlendOutDurationDefault = std::clamp(Value, 1, 60000);
    // The actual duration follows the default within its own range.
    FBlendOutDurationActual = std::clamp(Value, -1, 60000);
}

void TZRL_D3D_Renderer::SetBlendOutDurationActual(int32_t Value) {
    // Leaves the default alone; the next call to SetBlendOutDurationDefault overwrites this value.
    FBlendOutDurationActual = std::clamp(Value, -1, 60000);
}

bool TZRL_D3D_Renderer::Renderer_TimerEnabled() const {
    // Without a frame thread the timer counts as off.
    return FRenderThread && FRenderThread->FRenderTimerEnabled_Event.IsSet();
}

// Switches the frame timer and, when turning it off, waits until the frame thread confirms that it
// has stopped. False means that it did not confirm in time. With no thread, or with the state
// already as wanted, it returns true at once without waiting.
bool TZRL_D3D_Renderer::SetRenderer_TimerEnabled(bool Value) {
    if (!FRenderThread || Value == Renderer_TimerEnabled())
        return true;
    // Must come before the enabled event changes. An old signal left standing would end the wait
    // below at once, while the thread may still be drawing.
    FRenderThread->FRenderTimerIsInactive_Event.ResetEvent();
    if (Value) {
        FRenderThread->FRenderTimerEnabled_Event.SetEvent();
        RendererLog(QStringLiteral("RenderTimer[ON]"));
        return true;
    }
    RendererLog(QStringLiteral("RenderTimer[OFF]..."));
    FRenderThread->FRenderTimerEnabled_Event.ResetEvent();
    // The frame thread answers within a frame; a thread that does not is
    // still drawing, and the caller must know it.
    if (!FRenderThread->Terminating() && !FRenderThread->FRenderTimerIsInactive_Event.WaitFor(10000)) {
        RendererLog(QStringLiteral("RenderTimer[OFF]...TIMEOUT: the frame thread did not stop within 10000 ms"));
        return false;
    }
    RendererLog(QStringLiteral("RenderTimer[OFF]...DONE"));
    return true;
}

void TZRL_D3D_Renderer::SetBackgroundColor(const D3DCOLORVALUE& Value) {
    // The colour has several parts, so setter and getter share a lock and a reader does not get a
    // mix of two colours.
    std::lock_guard<std::mutex> lock(FSettingsLock);
    FBackgroundColor = Value;
}

D3DCOLORVALUE TZRL_D3D_Renderer::BackgroundColor() const {
    std::lock_guard<std::mutex> lock(FSettingsLock);
    return FBackgroundColor;
}

// Compares the wanted back-buffer size with the one in use and picks the cheaper remedy that fits.
// Returns false only when both already agree, and true when a rebuild or a viewport adjustment was
// requested.
bool TZRL_D3D_Renderer::CheckForReInitOrAdjust() {
    const bool independent = FUseIndependantBackbufferSize;
    const int32_t wantedWidth =
        independent ? FIndependantBackbufferWidth.load() : FRenderWindowClientWidth.load();
    const int32_t wantedHeight =
        independent ? FIndependantBackbufferHeight.load() : FRenderWindowClientHeight.load();
    // The size the render thread published: its own rectangle is not for
    // the settings' thread.
    const QSize used = BackbufferViewportSize();
    if (wantedWidth == used.width() && wantedHeight == used.height())
        return false;
    // One side that is too short is enough: a 1920 x 1080 buffer cannot serve 2000 x 900. The
    // buffer sizes are unsigned, so they are widened before the comparison with signed values.
    // Without present parameters the buffer does not count as too small.
    const bool tooSmall = FUsed_PresentParameters &&
                          (static_cast<int64_t>(FUsed_PresentParameters->BackBufferWidth) < wantedWidth ||
                           static_cast<int64_t>(FUsed_PresentParameters->BackBufferHeight) < wantedHeight);
    // A desktop-sized buffer in a window can show a smaller area without a rebuild: 1280 x 720
    // inside 1920 x 1080 just gets new viewports. In the other cases the buffer itself has to
    // change.
    if (!FUseFullDesktopSizedBackbuffer || FActuallyFullScreen || tooSmall) {
        ForceReInitialize(independent
                              ? QStringLiteral("Check for ReInit or adjust (independant backbuffer mode)")
                              : QStringLiteral("Check for ReInit or adjust (backbuffersize changed)"));
        return true;
    }
    FNeedsAdjustGlobalViewPort = true;
    return true;
}

} // namespace marlith
