// The scene manager's display settings in the section "Quovanta_Manager" of
// the global settings file: one table of keys serves reading at
// construction and writing at shutdown.

#include "scene/Quovanta_Manager.h"

#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "multihead/ZRL_Multihead_RendererGlue.h"
#include "multihead/ZRL_Warp_Manager.h"
#include "multihead/ZRL_Warp_Rendering.h"
#include "render/devices/KTR_OpenVR.h"
#include "render/devices/ZRL_D3D_Renderer.h"

#include <functional>
#include <optional>
#include <vector>

namespace marlith {

namespace {

// Reading and writing both pass this one name, so a value stored at shutdown is looked for in the
// same place at the next start. Changing it would leave every value stored so far unread.
const QString Section = QStringLiteral("Quovanta_Manager");
// Versions before 4.40 did not store the render-thread, texture, multi-head
// and frame-limit keys.
constexpr int FirstVersionWithRenderKeys = 440;

// Builds the numbered keys of the head list: 0 gives "HeadToShow_0", 1 gives "HeadToShow_1". The
// reader and the writer both call it, so the two sides cannot drift apart in spelling.
QString HeadToShowKey(int32_t n) {
    return QStringLiteral("HeadToShow_") + QString::number(n);
}

// Selects which typed call of the settings store handles a key. The value itself travels as a
// double whatever the kind, so the kind matters only at the moment of reading from or writing to
// the file.
enum class TKeyKind { Bool, Int, Float };

// One stored setting: its key, how it is stored, its default when read
// (none: the value in force), how to read and apply the value, and whether
// versions before 4.40 stored it.
struct TSettingKey {
    // Not owned: the entry keeps only the pointer, so the characters must outlive the table.
    // String literals do; a name composed at run time needs storage of its own, as the
    // colour-management keys below have.
    const char* Key;
    // Must fit what Get and Set exchange: Bool uses 0.0 and 1.0, Int is cut to a whole number on
    // the way to the file, and only Float keeps a fraction.
    TKeyKind Kind;
    // An empty optional and a stored 0.0 mean different things: 0.0 is a real fallback, while
    // empty makes the reader ask Get. Writing ignores this field.
    std::optional<double> Default;
    // A double holds every 32-bit integer and every float exactly, so one signature serves all
    // three kinds without losing digits.
    std::function<double()> Get;
    // Casts the double back to the type of its target. Reading calls it for each entry that is not
    // skipped, even when the fallback is what comes back, so a setter must cope with being given
    // the value already in force.
    std::function<void(double)> Set;
    // Entries of the main list leave this out and get false; the later group has it switched on in
    // one loop at the end of SettingKeys.
    bool From440 = false;
};

} // namespace

namespace {

// Builds the table anew on each call. The callbacks hold references to M and R, so the result must
// not outlive either of them. The order of the entries is the order in which the reader applies
// them, so an entry whose setter depends on another one has to come after it.
std::vector<TSettingKey> SettingKeys(TQuovantaManager& M, TZRL_D3D_Renderer& R) {
    using K = TKeyKind;
    // Turns a flag into the 1.0 or 0.0 that the table carries. The getters capture it by copy,
    // because this local is gone by the time they run.
    auto b = [](bool v) { return v ? 1.0 : 0.0; };
    // Each entry gives key, kind, default, getter and setter; {} in the third place is the empty
    // default. Where a number becomes an enumeration, the setter checks the range before the cast:
    // for GlobalFreezeScreenMode a stored 2 is kept, while 5 or -1 becomes rfmWaitUntilLoaded.
    std::vector<TSettingKey> keys = {
        {"DXGI_AdapterToUse", K::Int, {}, [&R] { return double(R.FDXGI_AdapterToUse.load()); },
         [&R](double v) { R.SetDXGI_AdapterToUse(int32_t(v)); }},
        {"DXGI_AdapterOuputToUse", K::Int, {}, [&R] { return double(R.FDXGI_AdapterOuputToUse.load()); },
         [&R](double v) { R.SetDXGI_AdapterOuputToUse(int32_t(v)); }},
        {"DXGI_AdapterOuputFormatModeToUse", K::Int, {},
         [&R] { return double(R.FDXGI_AdapterOuputFormatModeToUse.load()); },
         [&R](double v) { R.SetDXGI_AdapterOuputFormatModeToUse(int32_t(v)); }},
        {"DXGI_FormatToUse", K::Int, {}, [&R] { return double(R.FDXGI_FormatToUse.load()); },
         [&R](double v) { R.SetDXGI_FormatToUse(int32_t(v)); }},
        {"UseMultithreading", K::Bool, 1.0, [&M, b] { return b(M.UseMultithreading()); },
         [&M](double v) { M.SetUseMultithreading(v != 0); }},
        {"UseMultithreading_nCoresNOTtoUse", K::Int, 1.0, [&M] { return double(M.UseMultithreading_nCoresNOTtoUse()); },
         [&M](double v) { M.SetUseMultithreading_nCoresNOTtoUse(int32_t(v)); }},
        {"RenderAPI", K::Int, 0.0, [&R] { return double(R.RenderAPI()); }, [&R](double v) { R.SetRenderAPI(int(v)); }},
        {"Direct3DEx_UseOverlay", K::Bool, {}, [&R, b] { return b(R.FDirect3DEx_UseOverlay.load()); },
         [&R](double v) { R.SetDirect3DEx_UseOverlay(v != 0); }},
        {"HideMouseInFullscreen", K::Bool, {}, [&M, b] { return b(M.HideMouseInFullscreen()); },
         [&M](double v) { M.SetHideMouseInFullscreen(v != 0); }},
        {"VSync", K::Bool, {}, [&M, b] { return b(M.VSync()); }, [&M](double v) { M.SetVSync(v != 0); }},
        {"SyncToRasterStatus", K::Bool, {}, [&R, b] { return b(R.FSyncToRasterStatus.load()); },
         [&R](double v) { R.SetSyncToRasterStatus(v != 0); }},
        {"Display_PlayStatus", K::Bool, {}, [&M, b] { return b(M.Display_PlayStatus()); },
         [&M](double v) { M.SetDisplay_PlayStatus(v != 0); }},
        {"MouseHidingDelay", K::Int, {}, [&M] { return double(M.MouseHidingDelay()); },
         [&M](double v) { M.SetMouseHidingDelay(uint32_t(v)); }},
        {"SyncToRasterStatusOffset", K::Int, {}, [&R] { return double(R.FSyncToRasterStatusOffset.load()); },
         [&R](double v) { R.FSyncToRasterStatusOffset.store(int32_t(v)); }},
        // A stored size below 1 would make every new image empty.
        {"MaxImageWidth", K::Int, 8160.0, [&M] { return double(M.MaxPictureWidth()); },
         [&M](double v) {
             // The condition covers the log entry alone. SetMaxPictureWidth is called for every
             // value and receives it unchanged: a stored 0 is logged and then passed on as 0, so
             // the limit the message names belongs to that setter. The check runs only when a
             // value is applied, not when it is written.
             if (v < 1)
                 GlobalLog(QStringLiteral("Quovanta_Manager: stored MaxImageWidth ") + QString::number(v) +
                               QStringLiteral(" is below 1 - 1 is used"),
                           true, false, QStringLiteral("KTR quovanta manager"));
             M.SetMaxPictureWidth(int32_t(v));
         }},
        {"MaxImageHeight", K::Int, 8160.0, [&M] { return double(M.MaxPictureHeight()); },
         [&M](double v) {
             // Works as for the width, with its own message, so that the log tells which of the
             // two sizes was out of range.
             if (v < 1)
                 GlobalLog(QStringLiteral("Quovanta_Manager: stored MaxImageHeight ") + QString::number(v) +
                               QStringLiteral(" is below 1 - 1 is used"),
                           true, false, QStringLiteral("KTR quovanta manager"));
             // Reached for every value, logged or not; the height is passed on as read, apart from
             // the cut to a whole number.
             M.SetMaxPictureHeight(int32_t(v));
         }},
        {"NewImageCOMPRESSED", K::Bool, 0.0, [&M, b] { return b(M.NewImageCOMPRESSED()); },
         [&M](double v) { M.SetNewImageCOMPRESSED(v != 0); }},
        {"DEF_ImageTextureSize", K::Int, 9.0, [&M] { return double(M.DEF_ImageTextureSize_Index()); },
         [&M](double v) { M.SetDEF_ImageTextureSize_Index(int32_t(v)); }},
        {"DEF_RendertargetSize_OfBackbuffer", K::Bool, 1.0, [&M, b] { return b(M.DEF_RendertargetSize_OfBackbuffer()); },
         [&M](double v) { M.SetDEF_RendertargetSize_OfBackbuffer(v != 0); }},
        {"DEF_RendertargetSize_Width", K::Int, 1920.0, [&M] { return double(M.DEF_RendertargetSize_Width()); },
         [&M](double v) { M.SetDEF_RendertargetSize_Width(int32_t(v)); }},
        {"DEF_RendertargetSize_Height", K::Int, 1080.0, [&M] { return double(M.DEF_RendertargetSize_Height()); },
         [&M](double v) { M.SetDEF_RendertargetSize_Height(int32_t(v)); }},
        {"FullscreenBrightness", K::Int, 255.0, [&R] { return double(R.FBrightness_FullScreen.load()); },
         [&R](double v) { R.SetBrightness_FullScreen(int32_t(v)); }},
        {"KeepAspectRatioInWindowMode", K::Bool, 1.0, [&M, b] { return b(M.KeepAspectRatioInWindowMode()); },
         [&M](double v) { M.SetKeepAspectRatioInWindowMode(v != 0); }},
        {"StretchOutputToScreen", K::Bool, 0.0, [&M, b] { return b(M.StretchOutputToScreen()); },
         [&M](double v) { M.SetStretchOutputToScreen(v != 0); }},
        {"WindowedMultihead", K::Bool, 1.0, [&R, b] { return b(R.FWindowedMultihead.load()); },
         [&R](double v) { R.SetWindowedMultihead(v != 0); }},
        {"NoBordersIfMaximized", K::Bool, 1.0, [&M, b] { return b(M.NoBordersIfMaximized()); },
         [&M](double v) { M.SetNoBordersIfMaximized(v != 0); }},
        {"NoBordersIfWindowed", K::Bool, 0.0, [&M, b] { return b(M.NoBordersIfWindowed()); },
         [&M](double v) { M.SetNoBordersIfWindowed(v != 0); }},
        {"DoDrawBackBufferRect_UntilTime", K::Bool, 1.0, [&M, b] { return b(M.DoDrawBackBufferRect_UntilTime()); },
         [&M](double v) { M.SetDoDrawBackBufferRect_UntilTime(v != 0); }},
        {"ForceSoftwareVertexProcessing", K::Bool, {}, [&R, b] { return b(R.FForceSoftwareVertexProcessing.load()); },
         [&R](double v) { R.SetForceSoftwareVertexProcessing(v != 0); }},
        {"ShowMultiheadBordersInWindowedMode", K::Bool, {},
         [&R, b] { return b(R.FShowMultiheadBordersInWindowedMode.load()); },
         [&R](double v) { R.FShowMultiheadBordersInWindowedMode.store(v != 0); }},
        {"BlendOutDurationDefault", K::Int, {}, [&R] { return double(R.FBlendOutDurationDefault.load()); },
         [&R](double v) { R.SetBlendOutDurationDefault(int32_t(v)); }},
        {"ClipOutputToDevice", K::Bool, {}, [&R, b] { return b(R.FClipOutputToDevice.load()); },
         [&R](double v) { R.SetClipOutputToDevice(v != 0); }},
        {"TripleBuffering", K::Bool, {}, [&R, b] { return b(R.FTriplebuffering.load()); },
         [&R](double v) { R.SetTriplebuffering(v != 0); }},
        {"AutoSelect_Adapter_InWindowedMode", K::Bool, {}, [&R, b] { return b(R.FAutoSelect_Adapter.load()); },
         [&R](double v) { R.FAutoSelect_Adapter.store(v != 0); }},
        {"StoppedModeFPS", K::Int, 1.0, [&R] { return double(R.FStoppedModeFPS.load()); },
         [&R](double v) { R.SetStoppedModeFPS(int32_t(v)); }},
        {"GlobalFreezeScreenEnabled", K::Bool, 1.0, [&M, b] { return b(M.GlobalFreezeScreenEnabled()); },
         [&M](double v) { M.SetGlobalFreezeScreenEnabled(v != 0); }},
        {"GlobalFreezeScreenEnabledForMouseMove", K::Bool, 0.0,
         [&M, b] { return b(M.GlobalFreezeScreenEnabledForMouseMove()); },
         [&M](double v) { M.SetGlobalFreezeScreenEnabledForMouseMove(v != 0); }},
        {"GlobalFreezeScreenMode", K::Int, 0.0, [&M] { return double(M.GlobalFreezeScreenMode()); },
         [&M](double v) { M.SetGlobalFreezeScreenMode(v >= 0 && v <= 2 ? TZRL_RendererFreezeScreenMode(v) : rfmWaitUntilLoaded); }},
        {"GlobalFreezeScreenTimeOutMS", K::Int, 1000.0, [&M] { return double(M.GlobalFreezeScreenTimeOutMS()); },
         [&M](double v) { M.SetGlobalFreezeScreenTimeOutMS(int32_t(v)); }},
        {"GlobalFreezeScreenFadeDurationMS", K::Int, 1000.0,
         [&M] { return double(M.GlobalFreezeScreenFadeDurationMS()); },
         [&M](double v) { M.SetGlobalFreezeScreenFadeDurationMS(int32_t(v)); }},
        {"ColormanagementShaderStatus_CalculationMode", K::Int, {},
         [&M] { return double(M.ColormanagementShaderStatus().CalculationMode); },
         [&M](double v) {
             // Writes straight into the live record through the pointer. Modes 0 to 3 are kept and
             // anything else becomes 3, so a stored 7 and a stored -1 both end as 3 and no value
             // outside the known modes reaches the cast.
             M.ColormanagementShaderStatusPTR()->CalculationMode =
                 TZRL_ColormanagementShaderStatus_CalculationMode(v >= 0 && v <= 3 ? int(v) : 3);
         }},
    };
    // The 23 colour-management factors, in record order.
    struct TFactor {
        // Only the last part of the key; the common prefix is put in front of it further down.
        const char* Name;
        // A pointer to a member, not to a value: it names the field without a record, so one pair
        // of callbacks can serve every factor on whichever record the manager returns.
        float TZRL_ColormanagementShaderStatus::*Field;
    };
    using C = TZRL_ColormanagementShaderStatus;
    // A new factor needs just a line here, since its key, getter and setter are derived from it.
    // Renaming an entry changes its stored key, and values saved under the old key are then no
    // longer found.
    static const TFactor factors[] = {
        {"Brightness_Master", &C::Brightness_Master},
        {"Brightness_R", &C::Brightness_R},
        {"Brightness_G", &C::Brightness_G},
        {"Brightness_B", &C::Brightness_B},
        {"Contrast_Master", &C::Contrast_Master},
        {"Contrast_R", &C::Contrast_R},
        {"Contrast_G", &C::Contrast_G},
        {"Contrast_B", &C::Contrast_B},
        {"ContrastKnee_Master", &C::ContrastKnee_Master},
        {"ContrastKnee_R", &C::ContrastKnee_R},
        {"ContrastKnee_G", &C::ContrastKnee_G},
        {"ContrastKnee_B", &C::ContrastKnee_B},
        {"Invertion_Master", &C::Invertion_Master},
        {"Invertion_R", &C::Invertion_R},
        {"Invertion_G", &C::Invertion_G},
        {"Invertion_B", &C::Invertion_B},
        {"GammaCorrectionFactor_Master", &C::GammaCorrectionFactor_Master},
        {"GammaCorrectionFactor_R", &C::GammaCorrectionFactor_R},
        {"GammaCorrectionFactor_G", &C::GammaCorrectionFactor_G},
        {"GammaCorrectionFactor_B", &C::GammaCorrectionFactor_B},
        {"SoftedgeColorCorrection_GB_EffectFactor", &C::SoftedgeColorCorrection_GB_EffectFactor},
        {"SoftedgeColorCorrection_GR_EffectFactor", &C::SoftedgeColorCorrection_GR_EffectFactor},
        {"SoftedgeColorCorrection_RB_EffectFactor", &C::SoftedgeColorCorrection_RB_EffectFactor},
    };
    // Static because the table entries keep bare character pointers into these strings. As a local
    // it would be destroyed on return and leave the keys of the returned table dangling.
    static std::vector<QByteArray> factorKeys;
    // Filled on the first call and reused by later ones. The check keeps one string per factor, in
    // the order of the factors, so the same index fits both lists. "Brightness_R" becomes
    // "ColormanagementShaderStatus_Brightness_R".
    if (factorKeys.empty())
        for (const TFactor& f : factors)
            factorKeys.push_back(QByteArray("ColormanagementShaderStatus_") + f.Name);
    // Runs by index because name and field come from two parallel lists.
    for (size_t i = 0; i < std::size(factors); ++i) {
        // A copy for the callbacks to capture by value; they run long after this loop and its
        // index have ended.
        auto field = factors[i].Field;
        // Without a default, a factor missing from the file falls back to the value in the record.
        // The getter widens the float without loss and the setter narrows it again.
        keys.push_back({factorKeys[i].constData(), K::Float, {},
                        [&M, field] { return double(M.ColormanagementShaderStatus().*field); },
                        [&M, field](double v) { M.ColormanagementShaderStatusPTR()->*field = float(v); }});
    }
    // Keys that versions before 4.40 did not store.
    auto priority = [](double v) {
        // Values 0 to 6 pass and anything else becomes tpNormal, so a stored 9 gives normal
        // priority. The check comes before the cast, so no number outside that range is turned
        // into a priority.
        return TThreadPriority(v >= 0 && v <= 6 ? int(v) : int(TThreadPriority::tpNormal));
    };
    // Kept apart from the main list so that the version flag can be set for the whole group at
    // once. For a file from an earlier version the reader skips these entries altogether, so not
    // even their defaults are applied: RenderFPS_Limit then keeps the renderer's own value instead
    // of becoming 30.
    std::vector<TSettingKey> from440 = {
        {"RenderPriority", K::Int, {}, [&R] { return double(R.FRendererPriority.load()); },
         [&R, priority](double v) { R.SetRenderPriority(priority(v)); }},
        {"ObjectLoaderPriority", K::Int, {}, [&R] { return double(R.FObjectLoaderPriority.load()); },
         [&R, priority](double v) { R.SetObjectLoaderPriority(priority(v)); }},
        {"RenderSleepTime_MaxWFG", K::Int, -1.0, [&R] { return double(R.FRenderSleepTime_MaxWFG.load()); },
         [&R](double v) { R.SetRenderSleepTime_MaxWFG(int32_t(v)); }},
        {"WFG_WaitForGPU", K::Bool, 1.0, [&R, b] { return b(R.FWFG_WaitForGPU.load()); },
         [&R](double v) { R.SetWFG_WaitForGPU(v != 0); }},
        {"RenderSleepTime_Always_ON", K::Bool, 1.0, [&M, b] { return b(M.RenderSleepTime_Always_ON()); },
         [&M](double v) { M.SetRenderSleepTime_Always_ON(v != 0); }},
        {"RenderSleepTime_Always", K::Int, -1.0, [&M] { return double(M.RenderSleepTime_Always()); },
         [&M](double v) { M.SetRenderSleepTime_Always(int32_t(v)); }},
        {"TransferTexture_BlockSize", K::Int, 1024.0, [&R] { return double(R.FTransferTexture_BlockSize.load()); },
         [&R](double v) { R.SetTransferTexture_BlockSize(int32_t(v)); }},
        {"TransferTexture_EnterCriticalSection_Rendering", K::Bool, 1.0,
         [&R, b] { return b(R.FTransferTexture_EnterCriticalSection_Rendering.load()); },
         [&R](double v) { R.FTransferTexture_EnterCriticalSection_Rendering.store(v != 0); }},
        {"TransferTexture_WaitForIdleTime", K::Int, 2.0, [&R] { return double(R.FTransferTexture_WaitForIdleTime.load()); },
         [&R](double v) { R.FTransferTexture_WaitForIdleTime.store(int32_t(v)); }},
        {"TransferTexture_SleepAfterTransferTime", K::Int, 1.0,
         [&R] { return double(R.FTransferTexture_SleepAfterTransferTime.load()); },
         [&R](double v) { R.FTransferTexture_SleepAfterTransferTime.store(int32_t(v)); }},
        {"UseMultihead", K::Bool, {}, [&R, b] { return b(R.FUseMultiheadMode.load()); },
         [&R](double v) { R.SetUseMultiheadMode(v != 0); }},
        {"UseD3DMultihead", K::Bool, {}, [&R, b] { return b(R.FUseD3DMultiheadMode.load()); },
         [&R](double v) { R.SetUseD3DMultiheadMode(v != 0); }},
        {"RenderFPS_LimitEnabled", K::Bool, 0.0, [&R, b] { return b(R.FRenderFPSLimitEnabled.load()); },
         [&R](double v) { R.SetRenderFPS_LimitEnabled(v != 0); }},
        {"RenderFPS_Limit", K::Int, 30.0, [&R] { return double(R.FRenderFPS_Limit.load()); },
         [&R](double v) { R.SetRenderFPS_Limit(int32_t(v)); }},
        {"UseQueryEvent", K::Bool, 1.0, [&R, b] { return b(R.FUseQueryEvent.load()); },
         [&R](double v) { R.FUseQueryEvent.store(v != 0); }},
        {"UseDisableDriverManagementEx", K::Bool, 1.0, [&R, b] { return b(R.FUseDisableDriverManagementEx.load()); },
         [&R](double v) { R.SetUseDisableDriverManagementEx(v != 0); }},
        {"UseFullDesktopSizedBackbuffer", K::Bool, 1.0, [&R, b] { return b(R.FUseFullDesktopSizedBackbuffer.load()); },
         [&R](double v) { R.SetUseFullDesktopSizedBackbuffer(v != 0); }},
        {"UseTextureCaching", K::Bool, 1.0, [&R, b] { return b(R.FUseTextureCaching.load()); },
         [&R](double v) { R.SetUseTextureCaching(v != 0); }},
    };
    // The wanted texture formats (0: the renderer picks the first it supports).
    struct TFormat {
        // A string literal, so it can go into the table as it is.
        const char* Key;
        // Used for reading only: the getter loads the atomic directly.
        std::atomic<D3DFORMAT> TZRL_D3D_Renderer::*Field;
        // Used for applying: a new format goes through the renderer's method and is not stored
        // into the atomic from here.
        void (TZRL_D3D_Renderer::*Set)(D3DFORMAT);
    };
    using Rd = TZRL_D3D_Renderer;
    // Field and setter in a row must belong to the same format. The compiler cannot notice a
    // mix-up, because the fields all share one type and the setters another.
    static const TFormat formats[] = {
        {"TEXFMT_RGB", &Rd::FTextureFormat_Wanted_RGB, &Rd::SetTextureFormat_Wanted_RGB},
        {"TEXFMT_ARGB", &Rd::FTextureFormat_Wanted_ARGB, &Rd::SetTextureFormat_Wanted_ARGB},
        {"TEXFMT_Bump", &Rd::FTextureFormat_Wanted_BumpMapping, &Rd::SetTextureFormat_Wanted_BumpMapping},
        {"TEXFMT_BumpLuminance", &Rd::FTextureFormat_Wanted_BumpMappingLuminance,
         &Rd::SetTextureFormat_Wanted_BumpMappingLuminance},
        {"TEXFMT_RGB_Compressed", &Rd::FTextureFormat_Wanted_RGB_Compressed,
         &Rd::SetTextureFormat_Wanted_RGB_Compressed},
        {"TEXFMT_ARGB_Compressed", &Rd::FTextureFormat_Wanted_ARGB_Compressed,
         &Rd::SetTextureFormat_Wanted_ARGB_Compressed},
        {"TEXFMT_RenderTargets", &Rd::FTextureFormat_Wanted_RenderTargets,
         &Rd::SetTextureFormat_Wanted_RenderTargets},
    };
    // These entries join the 4.40 group, so they are skipped with it for older files.
    for (const TFormat& f : formats) {
        // The member pointers are copied into locals so that the callbacks capture them by value
        // and do not depend on the loop variable.
        auto field = f.Field;
        auto set = f.Set;
        // The setter goes through a signed 64-bit integer because converting a negative double
        // directly to an unsigned type is undefined. By this route -1.0 becomes -1 and then
        // 4294967295, which is well defined.
        from440.push_back({f.Key, K::Int, {}, [&R, field] { return double((R.*field).load()); },
                           [&R, set](double v) { (R.*set)(D3DFORMAT(uint32_t(int64_t(v)))); }});
    }
    // Without a warp component the table has no such entry, so the key is neither read nor written
    // and a value already in the file is not touched by the writer.
    if (TZRL_WarpRendererComponent* warps = RendererWarpComponent(&R)) {
        // The callbacks copy this pointer, since the local variables of this block end before they
        // run. The component must therefore live as long as the table is used.
        TZRL_WarpConfiguration_Manager* w = &warps->Manager();
        from440.push_back({"GlobalWarp_Enabled", K::Bool, 0.0, [w, b] { return b(w->GlobalWarpEnabled()); },
                           [w](double v) { w->SetGlobalWarpEnabled(v != 0); }});
    }
    // Marks the whole group in one place, so a new entry in it needs no flag of its own. The
    // entries are moved because the temporary list is not used again.
    for (TSettingKey& k : from440) {
        k.From440 = true;
        keys.push_back(std::move(k));
    }
    // The keys stay valid after the return: they point to literals or to the static strings, never
    // into this function's locals.
    return keys;
}

} // namespace

// Applies the stored values in a fixed order: the table, the heads to show, the warp name and the
// VR library path. The renderer must already exist, since it is dereferenced without a test. The
// keys that WriteGlobalSettings stores ahead of its table, such as "Enabled" and "Fullscreen", are
// not applied here.
void TQuovantaManager::ReadGlobalSettings() {
    // The stored version is known once the file is open.
    { const TGlobalSettingsAccess open = GlobalSettings_GetIniFile(); }
    // Must come after the access above, which makes the version known. A file from version 440
    // counts as new and one from 439 as old; the result also decides about the warp name further
    // down.
    const bool render440 = GlobalSettings_PreviousSoftwareVersion() >= FirstVersionWithRenderKeys;
    // The loop keeps the returned table alive until it ends, so the callbacks and keys can be used
    // throughout the body.
    for (const TSettingKey& k : SettingKeys(*this, *FRenderer)) {
        // Leaves before Get and Set are called, so the renderer keeps what it was set up with.
        if (k.From440 && !render440)
            continue;
        // Keys are plain ASCII, so the Latin-1 conversion gives the same characters.
        const QString key = QString::fromLatin1(k.Key);
        // Tests whether a default exists, not whether it is nonzero: RenderAPI with its default
        // 0.0 falls back to 0, while VSync without one falls back to the manager's present state.
        const double current = k.Default ? *k.Default : k.Get();
        // Each branch converts the fallback to the stored type, reads, and hands the result back
        // as a double. If VSync is on and the file says false, the fallback is true, the read
        // gives false, and the setter receives 0.0.
        switch (k.Kind) {
        case TKeyKind::Bool:
            k.Set(GlobalSettings_ReadBool(Section, key, current != 0) ? 1.0 : 0.0);
            break;
        case TKeyKind::Int:
            // For MaxImageWidth without a stored value the fallback 8160.0 becomes 8160 and
            // returns to the setter as 8160.0.
            k.Set(double(GlobalSettings_ReadInteger(Section, key, int(current))));
            break;
        case TKeyKind::Float:
            k.Set(GlobalSettings_ReadFloat(Section, key, current));
            break;
        }
    }
    // Without a preset manager the head list is left out, both here and when writing.
    if (auto* presets = RendererPresetManager(FRenderer.get())) {
        // The count has to be set before the heads, because the loop asks the manager for its
        // limit. If 3 is stored and the manager keeps 2, only HeadToShow_0 and HeadToShow_1 are
        // read. A missing entry n falls back to head n, and a missing count to 0.
        presets->SetCurrentHeadsToShowCount(GlobalSettings_ReadInteger(Section, QStringLiteral("HeadsToShowCount"), 0));
        // The preset manager limits the count; the heads follow what it kept.
        for (int32_t n = 0; n < presets->CurrentHeadsToShowCount(); ++n)
            presets->SetCurrentHeadToShow(n, GlobalSettings_ReadInteger(Section, HeadToShowKey(n), n));
    }
    // A name is text and cannot travel through the table of doubles, so it is handled here under
    // the same version rule as GlobalWarp_Enabled. That flag has already been applied at this
    // point; the name in force is the fallback.
    if (render440)
        if (TZRL_WarpRendererComponent* warps = RendererWarpComponent(FRenderer.get()))
            warps->Manager().SetGlobalWarpName(
                GlobalSettings_ReadString(Section, QStringLiteral("GlobalWarp_Name"), warps->Manager().GlobalWarpName()));
    // The VR helper library is loaded from its full path only.
    FRenderer->ChangeOpenVR_LibraryPath(
        GlobalSettings_ReadString(Section, QStringLiteral("OpenVR_LibraryPath"), KTR_OpenVR_LibraryPath()));
}

// Stores the values in force, whatever version the file came from: the 4.40 keys are written
// without a check. A key added outside the table needs a line here and a matching one in
// ReadGlobalSettings if it is to be applied again.
void TQuovantaManager::WriteGlobalSettings() {
    // The renderer is still needed for nearly every value below, so this has to run before it is
    // released.
    TZRL_D3D_Renderer& r = *FRenderer;
    // From here to the table come values that are only written by this pair of methods; they have
    // no entry in SettingKeys and so no setter that the reader would call.
    GlobalSettings_WriteBool(Section, QStringLiteral("Enabled"), Enabled());
    GlobalSettings_WriteBool(Section, QStringLiteral("Fullscreen"), FullScreen());
    GlobalSettings_WriteInteger(Section, QStringLiteral("Direct3DDeviceIndex"), r.Used_AdapterIndex());
    // Sizes, formats and multisampling values are cast to int and stored as plain numbers.
    GlobalSettings_WriteInteger(Section, QStringLiteral("FullscreenMode_Width"), int(r.FUsed_FullscreenMode_Width.load()));
    GlobalSettings_WriteInteger(Section, QStringLiteral("FullscreenMode_Height"), int(r.FUsed_FullscreenMode_Height.load()));
    GlobalSettings_WriteInteger(Section, QStringLiteral("FullscreenMode_Format"), int(r.FUsed_FullscreenMode_Format.load()));
    GlobalSettings_WriteInteger(Section, QStringLiteral("ZBuffer_Format"), int(r.FUsed_ZBufferFormat.load()));
    GlobalSettings_WriteInteger(Section, QStringLiteral("FullscreenMode_RefreshRate"),
                                int(r.FUsed_FullscreenMode_RefreshRate.load()));
    GlobalSettings_WriteBool(Section, QStringLiteral("ChangeFullscreenRefreshRate"), r.FChangeFullscreenRefreshRate.load());
    GlobalSettings_WriteInteger(Section, QStringLiteral("MultisamplingType"), int(r.FUsed_MultisamplingType.load()));
    GlobalSettings_WriteInteger(Section, QStringLiteral("MultisamplingQuality"), int(r.FUsed_MultisamplingQuality.load()));
    // Uses the same entries as the reader, so key and kind agree on both sides. Each entry is
    // written even if it still equals its default; a later change of a default in the table
    // therefore does not affect files that already hold the key.
    for (const TSettingKey& k : SettingKeys(*this, r)) {
        const QString key = QString::fromLatin1(k.Key);
        switch (k.Kind) {
        case TKeyKind::Bool:
            // Any nonzero value counts as true, the counterpart of the 1.0 and 0.0 used when
            // reading.
            GlobalSettings_WriteBool(Section, key, k.Get() != 0);
            break;
        case TKeyKind::Int:
            // The getters of this kind return whole numbers, so the cast has no fraction to drop.
            GlobalSettings_WriteInteger(Section, key, int(k.Get()));
            break;
        case TKeyKind::Float:
            GlobalSettings_WriteFloat(Section, key, k.Get());
            break;
        }
    }
    if (auto* presets = RendererPresetManager(&r)) {
        // Taken once, so the stored count and the number of entries written after it agree.
        const int32_t count = presets->CurrentHeadsToShowCount();
        GlobalSettings_WriteInteger(Section, QStringLiteral("HeadsToShowCount"), count);
        // Entries beyond the count are neither updated nor removed here. After going from 4 heads
        // to 2, HeadToShow_2 and HeadToShow_3 may still be in the file, but the reader stops at
        // the count and ignores them.
        for (int32_t n = 0; n < count; ++n)
            GlobalSettings_WriteInteger(Section, HeadToShowKey(n), presets->GetCurrentHeadToShow(n));
    }
    // If there is no warp component, a name stored earlier is not overwritten with an empty one.
    if (TZRL_WarpRendererComponent* warps = RendererWarpComponent(&r))
        GlobalSettings_WriteString(Section, QStringLiteral("GlobalWarp_Name"), warps->Manager().GlobalWarpName());
    // Takes the path from the same function that gives the fallback when reading, so a path never
    // changed by the user is stored and read back as it is.
    GlobalSettings_WriteString(Section, QStringLiteral("OpenVR_LibraryPath"), KTR_OpenVR_LibraryPath());
}

} // namespace marlith
