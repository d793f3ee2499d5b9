#pragma once

// The display settings of a project as the Quovanta global device keeps
// them: view expansion, aspect ratios, screen rectangle, shader use, defaults
// for new images and render targets, the video synchronisation, frame-rate
// limiter and multibuffer values the device pushes into the renderer, and
// the video memory to reserve. The project settings copy and compare them
// through the settings base of the project model; the scene manager writes
// and reads them with the global device and pushes them into the renderer.

#include "core/Globale_Typen.h"
#include "model/project/ProjektSettings.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace marlith {

class TSectionItemDatei;

// One entry of the video memory a project reserves at start (the renderer's
// reserved-resources list keeps the same values with its own derived data).
struct TReservedResourceEntry {
    int32_t Number = 0;
    int32_t Size = 1024;
    bool IsVideoConverter = false;
    // 0 ARGB, 1 RGB, 2 bump, 3 bump with luminance.
    uint8_t FormatType = 0;
    friend bool operator==(const TReservedResourceEntry&, const TReservedResourceEntry&) = default;
};

class TQuovanta_GlobalDeviceDisplaySettings : public TQuovanta_GlobalDeviceSettings {
public:
    // Fills a new object with the values in force (the running renderer's and
    // the scene manager's); installed by the program. Without it a new object
    // takes the values used without a renderer.
    static std::function<void(TQuovanta_GlobalDeviceDisplaySettings&)>& DefaultsHook();
    // The bounds of the window the renderer draws into, while there is one
    // (false: none); installed by the program. An empty stored ScreenRect
    // takes them when read.
    static std::function<bool(TRect& Bounds)>& RenderWindowBoundsHook();

    TQuovanta_GlobalDeviceDisplaySettings();
    // Every value but AspectRatio_ObjectsDefault; a source of another class
    // is ignored.
    void CopyDataFrom(const TQuovanta_GlobalDeviceSettings& Source) override;
    // Every value but ScreenRect (floats exactly; a NaN counts as
    // different); a source of another class is different.
    bool SameDataAs(const TQuovanta_GlobalDeviceSettings& Source) const override;

    // The values' keys in Section of the project file; the reserved list has
    // sections of its own, written by the renderer's list. LoadValues reads
    // with the stored defaults; files older than 4.4 get 4:3.
    void SaveValues(TSectionItemDatei& ProjektDatei, const QString& Section) const;
    void LoadValues(TSectionItemDatei& ProjektDatei, const QString& Section);

    // The values used without a renderer.
    void SetNoRendererDefaults();

    bool ExpandView = true;
    bool AutoCalcAspectRatio = false;
    bool UseShaders = false;
    bool CurvilinearProjection = false;
    bool BackbufferTextureEnabled = false;
    float AspectRatio_Screen = 1.3333334f;
    float AspectRatio_Project = 1.3333334f;
    // Compared, never copied.
    float AspectRatio_ObjectsDefault = 0.0f;
    TRect ScreenRect;
    bool DownloadOnlyFilesUsedInLocalHeads = false;
    std::vector<TReservedResourceEntry> ReservedResources;
    // The reserved list's forced video format and resource type.
    int64_t ReservedVideo_ForcedFormat = 0;
    int64_t ReservedVideo_ForcedType = 0;
    int32_t NewImageMAX_Width = 8160;
    int32_t NewImageMAX_Height = 8160;
    bool NewImageCOMPRESSED = false;
    bool NewImageTouchFromOutside = false;
    int32_t DEF_ImageTextureSize_Index = 9;
    int32_t DEF_RendertargetSize_Height = 1080;
    bool DEF_RendertargetSize_OfBackbuffer = true;
    int32_t DEF_RendertargetSize_Width = 1920;
    bool Video_SyncToDisplayHz = false;
    int32_t Video_AutoSyncToVideo_RenderTime = 10;
    int32_t Video_AutoSyncToVideo_NumVideos = 1;
    int32_t Video_AutoSyncToVideo_CPUUsagePercent = 66;
    bool Video_FPSLimiter_Enabled = false;
    int32_t Video_FPSLimiter_FPS = 30;
    bool Video_Multibuffer_EnabledByDefault = true;
    // 100-ns units.
    int64_t Video_Multibuffer_TotalLength = 1'000'000;
    int64_t Video_Multibuffer_PositionOffset = 300'000;
    // The renderer's frame-blending technique (1: linear, synced to the screen).
    int32_t Video_Multibuffer_FrameBlendingTechnique = 1;
    int32_t Video_Multibuffer_KeepRAMFreeMB = 500;

    // The write accessors of the render-target defaults only store the value.
    void SetDEF_RendertargetSize_Width(int32_t Value) { DEF_RendertargetSize_Width = Value; }
    void SetDEF_RendertargetSize_Height(int32_t Value) { DEF_RendertargetSize_Height = Value; }
    void SetDEF_RendertargetSize_OfBackbuffer(bool Value) { DEF_RendertargetSize_OfBackbuffer = Value; }
};

// The display settings behind a settings object of the global device (nil
// for another class).
TQuovanta_GlobalDeviceDisplaySettings* DisplaySettingsOf(TQuovanta_GlobalDeviceSettings* Settings);
const TQuovanta_GlobalDeviceDisplaySettings* DisplaySettingsOf(const TQuovanta_GlobalDeviceSettings* Settings);

} // namespace marlith
