/*
 * Carries the project's display settings between the settings object, the project file, the
 * renderer and the scene manager. Saving and loading send the reserved-resource entries through a
 * temporary renderer list, which writes and reads them itself. Activation pushes values into the
 * renderer, and GlobalDeviceSettingsInForce goes the other way, filling a settings object from the
 * renderer and the scene manager. The installed hooks use that second direction for defaults. The
 * global device ties this to its own settings and keeps a locked copy of the render-target
 * defaults for its readers.
 */
#include "scene/Quovanta_GlobalDeviceSettings.h"

#include "core/Datei_SectionItem.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_RenderWindow.h"
#include "render/devices/ZRL_ReservedTextureOrSurfaceList.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_Manager.h"

#include <algorithm>

namespace marlith {

// Replaces the list's whole content, so calling it twice with the same settings does not double
// the entries.
void ReservedListFromSettings(const TQuovanta_GlobalDeviceDisplaySettings& Settings, TZRLReservedTextureOrSurfaceList& List) {
    List.ClearList();
    for (const TReservedResourceEntry& e : Settings.ReservedResources) {
        TZRLReservedTextureOrSurfaceListItem* item = List.NewElement();
        item->Number = e.Number;
        item->Size = e.Size;
        item->IsVideoConverter = e.IsVideoConverter;
        // The stored byte is capped before the cast, so a value above pftBumpLuminance becomes
        // pftBumpLuminance. The byte is unsigned, so no lower bound is needed.
        item->FormatType = TZRLPixelFormatType(std::min<uint8_t>(e.FormatType, pftBumpLuminance));
    }
    // Set after the items: a changed value sorts the list as the renderer
    // would.
    List.SetVideo_ForcedFormat(D3DFORMAT(Settings.ReservedVideo_ForcedFormat));
    List.SetVideo_ForcedType(D3DRESOURCETYPE(Settings.ReservedVideo_ForcedType));
}

// Rebuilds the entries from nothing. Null items are skipped, so the settings can end up with fewer
// entries than GetItemCount reports.
void ReservedListToSettings(TZRLReservedTextureOrSurfaceList& List, TQuovanta_GlobalDeviceDisplaySettings& Settings) {
    Settings.ReservedResources.clear();
    const int32_t count = List.GetItemCount();
    for (int32_t i = 0; i < count; ++i)
        if (const TZRLReservedTextureOrSurfaceListItem* item = List.GetItem(i))
            Settings.ReservedResources.push_back(
                {item->Number, item->Size, item->IsVideoConverter, uint8_t(item->FormatType)});
    Settings.ReservedVideo_ForcedFormat = int64_t(List.Video_ForcedFormat());
    Settings.ReservedVideo_ForcedType = int64_t(List.Video_ForcedType());
}

void SaveGlobalDeviceSettings(const TQuovanta_GlobalDeviceDisplaySettings& Settings, TSectionItemDatei& ProjektDatei,
                              const QString& Section) {
    Settings.SaveValues(ProjektDatei, Section);
    // The list lives only for this call. It takes no Section, so Section places just the settings'
    // own keys. LoadGlobalDeviceSettings mirrors this order.
    TZRLReservedTextureOrSurfaceList list;
    ReservedListFromSettings(Settings, list);
    list.SaveValues(ProjektDatei);
}

void LoadGlobalDeviceSettings(TQuovanta_GlobalDeviceDisplaySettings& Settings, TSectionItemDatei& ProjektDatei,
                              const QString& Section) {
    Settings.LoadValues(ProjektDatei, Section);
    TZRLReservedTextureOrSurfaceList list;
    list.LoadValues(ProjektDatei);
    // Whatever reserved entries and forced video values Settings held up to here are replaced by
    // those of the list just read.
    ReservedListToSettings(list, Settings);
}

void ActivateGlobalDeviceSettings(const TQuovanta_GlobalDeviceDisplaySettings& S, TZRL_D3D_Renderer& R) {
    R.SetExpandView(S.ExpandView);
    R.SetAspectRatio_Screen(S.AspectRatio_Screen);
    R.SetAspectRatio_World(S.AspectRatio_Project);
    R.SetAutoCalcAspectRatio(S.AutoCalcAspectRatio);
    R.SetUseShaders(S.UseShaders);
    R.FCurvilinearProjection.store(S.CurvilinearProjection);
    R.SetBackbuffer_PostProcessing_Enabled(S.BackbufferTextureEnabled);
    // Requested on every activation, whether or not a value differs, after the aspect ratios, view
    // expansion and backbuffer switch above are in place.
    R.SetNeedsAdjustGlobalViewPort(true);
    R.SetVideo_AutoSyncToVideo_RenderTime(S.Video_AutoSyncToVideo_RenderTime);
    R.SetVideo_AutoSyncToVideo_CPUUsagePercent(S.Video_AutoSyncToVideo_CPUUsagePercent);
    R.SetVideo_AutoSyncToVideo_NumVideos(S.Video_AutoSyncToVideo_NumVideos);
    R.SetVideo_FPSLimiter_Enabled(S.Video_FPSLimiter_Enabled);
    R.SetVideo_FPSLimiter_FPS(S.Video_FPSLimiter_FPS);
    R.FVideo_UseMultibufferVideoEngineByDefault.store(S.Video_Multibuffer_EnabledByDefault);
    R.FVideo_Multibuffer_TotalLength.store(S.Video_Multibuffer_TotalLength);
    R.FVideo_Multibuffer_PositionOffset.store(S.Video_Multibuffer_PositionOffset);
    // The number is limited to 0 to 6 before it becomes an enumeration value: 9 is stored as 6 and
    // -1 as 0.
    R.FVideo_Multibuffer_FrameBlendingTechnique.store(
        TZRL_FrameBlendingTechnique(std::clamp(S.Video_Multibuffer_FrameBlendingTechnique, 0, 6)));
    R.FVideo_Multibuffer_KeepRAMFreeMB.store(S.Video_Multibuffer_KeepRAMFreeMB);
}

// Writes only the members listed here. Everything else in S, and the whole part of a null R or M,
// keeps the value it had on entry, so the caller needs an S that is already initialised.
void GlobalDeviceSettingsInForce(TQuovanta_GlobalDeviceDisplaySettings& S, const TZRL_D3D_Renderer* R,
                                 const TQuovantaManager* M) {
    if (R) {
        S.ExpandView = R->ExpandView();
        S.AutoCalcAspectRatio = R->AutoCalcAspectRatio();
        S.BackbufferTextureEnabled = R->FBackbuffer_RenderTargetTexture_Enabled.load();
        S.AspectRatio_Screen = R->AspectRatio_Screen();
        S.AspectRatio_Project = R->AspectRatio_World();
        S.UseShaders = R->FUseShaders.load();
        S.Video_AutoSyncToVideo_RenderTime = R->FVideo_AutoSyncToVideo_RenderTime.load();
        S.Video_AutoSyncToVideo_CPUUsagePercent = R->FVideo_AutoSyncToVideo_CPUUsagePercent.load();
        S.Video_AutoSyncToVideo_NumVideos = R->FVideo_AutoSyncToVideo_NumVideos.load();
        S.Video_FPSLimiter_Enabled = R->FVideo_FPSLimiter_Enabled.load();
        S.Video_FPSLimiter_FPS = R->FVideo_FPSLimiter_FPS.load();
        S.Video_Multibuffer_EnabledByDefault = R->FVideo_UseMultibufferVideoEngineByDefault.load();
        S.Video_Multibuffer_TotalLength = R->FVideo_Multibuffer_TotalLength.load();
        S.Video_Multibuffer_PositionOffset = R->FVideo_Multibuffer_PositionOffset.load();
        S.Video_Multibuffer_FrameBlendingTechnique = int32_t(R->FVideo_Multibuffer_FrameBlendingTechnique.load());
        S.Video_Multibuffer_KeepRAMFreeMB = R->FVideo_Multibuffer_KeepRAMFreeMB.load();
    }
    if (M) {
        S.NewImageMAX_Width = M->MaxPictureWidth();
        S.NewImageMAX_Height = M->MaxPictureHeight();
        S.NewImageCOMPRESSED = M->NewImageCOMPRESSED();
        S.DEF_ImageTextureSize_Index = M->DEF_ImageTextureSize_Index();
        S.NewImageTouchFromOutside = M->NewImageTouchFromOutside();
        S.DEF_RendertargetSize_OfBackbuffer = M->DEF_RendertargetSize_OfBackbuffer();
        S.DEF_RendertargetSize_Width = M->DEF_RendertargetSize_Width();
        S.DEF_RendertargetSize_Height = M->DEF_RendertargetSize_Height();
    }
}

namespace {
// The bounds of the living renderer's window.
bool RenderWindowBounds(TRect& Bounds) {
    const TZRL_RendererRef renderer = RendererInstance();
    const auto window = renderer ? renderer->RenderWindow() : nullptr;
    // Bounds is left untouched on failure, so a caller may keep an earlier value in it.
    if (!window)
        return false;
    const QRect r = window->Bounds();
    // The right and bottom edges are computed because QRect::right() is left + width - 1. A window
    // at left 100 with width 800 gives 900 here, while r.right() would give 899.
    Bounds = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return true;
}
} // namespace

void InstallGlobalDeviceSettingsDefaults() {
    // The lambda captures nothing and looks up the renderer and the managers each time it runs. It
    // can therefore be installed before they exist, and it follows a renderer that is replaced
    // later.
    TQuovanta_GlobalDeviceDisplaySettings::DefaultsHook() = [](TQuovanta_GlobalDeviceDisplaySettings& S) {
        const TZRL_RendererRef renderer = RendererInstance();
        const TGlobalMediaManager* gmm = GlobalMediaManager();
        // A missing media manager or a scene manager of another type gives null, and the scene
        // manager's part is then skipped.
        const auto* manager = gmm ? dynamic_cast<const TQuovantaManager*>(gmm->QuovantaManager()) : nullptr;
        GlobalDeviceSettingsInForce(S, renderer.get(), manager);
        // The result is ignored on purpose of the fallback: without a window, S.ScreenRect stays
        // as it was.
        RenderWindowBounds(S.ScreenRect);
    };
    TQuovanta_GlobalDeviceDisplaySettings::RenderWindowBoundsHook() = RenderWindowBounds;
}

// Empties both hooks, the counterpart of InstallGlobalDeviceSettingsDefaults.
void RemoveGlobalDeviceSettingsDefaults() {
    TQuovanta_GlobalDeviceDisplaySettings::DefaultsHook() = nullptr;
    TQuovanta_GlobalDeviceDisplaySettings::RenderWindowBoundsHook() = nullptr;
}

// ---------------------------------------------------------------------------
// The global device's part

void TQuovanta_GlobalDevice::Activate() {
    // Without display settings nothing is changed: an earlier copy of the render-target defaults
    // stays valid and the renderer is not touched.
    const auto* settings = DisplaySettingsOf(FSettings.get());
    if (!settings)
        return;
    {
        // The three values and the flag change under one lock, so RendertargetDefaults never
        // returns a width from one activation with a height from another. The block ends before
        // the renderer is called, so its setters do not run under this lock.
        std::lock_guard lock(FRendertargetDefaultsLock);
        FRendertargetDefault_OfBackbuffer = settings->DEF_RendertargetSize_OfBackbuffer;
        FRendertargetDefault_Width = settings->DEF_RendertargetSize_Width;
        FRendertargetDefault_Height = settings->DEF_RendertargetSize_Height;
        FRendertargetDefaultsSet = true;
    }
    // With no renderer running, the defaults above are still recorded; the remaining values wait
    // for a later Activate.
    if (const TZRL_RendererRef renderer = RendererInstance())
        ActivateGlobalDeviceSettings(*settings, *renderer);
}

// Returns false, with the arguments unchanged, until an Activate has found display settings. After
// that it hands out the copy made by the latest such call, not later edits to the settings.
bool TQuovanta_GlobalDevice::RendertargetDefaults(bool& OfBackbuffer, int32_t& Width, int32_t& Height) const {
    std::lock_guard lock(FRendertargetDefaultsLock);
    if (!FRendertargetDefaultsSet)
        return false;
    OfBackbuffer = FRendertargetDefault_OfBackbuffer;
    Width = FRendertargetDefault_Width;
    Height = FRendertargetDefault_Height;
    return true;
}

void TQuovanta_GlobalDevice::SaveValues(TSectionItemDatei& ProjektDatei) {
    TCustom_Device::SaveValues(ProjektDatei);
    if (const auto* settings = DisplaySettingsOf(FSettings.get()))
        SaveGlobalDeviceSettings(*settings, ProjektDatei, SectionName());
}

// Fills the settings object only. The locked defaults are renewed by Activate, so that has to
// follow for loaded values to show in RendertargetDefaults.
void TQuovanta_GlobalDevice::LoadValues(TSectionItemDatei& ProjektDatei) {
    TCustom_Device::LoadValues(ProjektDatei);
    if (auto* settings = DisplaySettingsOf(FSettings.get()))
        LoadGlobalDeviceSettings(*settings, ProjektDatei, SectionName());
}

} // namespace marlith
