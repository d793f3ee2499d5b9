/*
 * Builds, copies, compares, saves and loads the display settings of the Quovanta global device. A
 * new object first takes fixed values, and then an installed hook may replace them with those in
 * force. Copying and comparing arrive through the settings base class, so both first cast the
 * other object to this class and handle a failed cast in their own way. Saving writes the fields
 * as they are; the repairs (clamping, ratio checks, the replacement of an empty rectangle, the
 * override for old files) happen in loading. The two hooks are shared by the whole program, so
 * they have to be installed before the construction or load that is meant to use them.
 */
#include "model/project/ProjektSettings_GlobalDevice.h"

#include "core/Datei_SectionItem.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace marlith {

namespace {

// Files written before this version kept no usable aspect ratios.
constexpr double AspectRatiosKeptSince = 4.4;
// The nearest float to 4/3. SameDataAs compares ratios exactly, so code that means 4:3 has to use
// this same value; a shorter literal such as 1.3333f would count as a different setting.
constexpr float FourToThree = 1.3333334f;

// Saturates instead of wrapping: 3'000'000'000 becomes 2'147'483'647, where a plain cast would
// give a negative number.
int32_t ClampedInt32(int64_t Value) {
    return int32_t(std::clamp<int64_t>(Value, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

// A stored ratio that is no finite positive number keeps the default.
float ReadRatio(TSectionItemDatei& File, const QString& Section, const QString& Key, float Default) {
    // The default is widened to double for the read and the result narrowed again. Both tests are
    // needed: infinity would pass the comparison with 0, and a stored 0 or -1.5 is finite.
    const double v = File.ReadFloat(Section, Key, Default);
    return std::isfinite(v) && v > 0.0 ? float(v) : Default;
}

} // namespace

// The function object lives in a local static that is created on the first call, so it can be
// installed during static initialisation in any order. Callers install the hook by assigning to
// the returned reference; objects that already exist are not touched by that.
std::function<void(TQuovanta_GlobalDeviceDisplaySettings&)>& TQuovanta_GlobalDeviceDisplaySettings::DefaultsHook() {
    static std::function<void(TQuovanta_GlobalDeviceDisplaySettings&)> hook;
    return hook;
}

// Kept in the same way as DefaultsHook, but asked during LoadValues and not in the constructor, so
// it takes effect on existing objects at their next load.
std::function<bool(TRect& Bounds)>& TQuovanta_GlobalDeviceDisplaySettings::RenderWindowBoundsHook() {
    static std::function<bool(TRect&)> Hook;
    return Hook;
}

// The order matters: the fixed values come first and the hook runs on top, so a field the hook
// leaves alone still has a defined value. Fields that SetNoRendererDefaults does not set, such as
// the image and render-target sizes, come from their member initialisers.
TQuovanta_GlobalDeviceDisplaySettings::TQuovanta_GlobalDeviceDisplaySettings() {
    SetNoRendererDefaults();
    // Calling an empty std::function throws, so a program that installed no hook must skip the
    // call.
    if (const auto& hook = DefaultsHook())
        hook(*this);
}

// Resets only the fields listed here. Called on an object already in use, it leaves ScreenRect,
// the reserved list, the new-image values and the render-target defaults at whatever they were.
void TQuovanta_GlobalDeviceDisplaySettings::SetNoRendererDefaults() {
    ExpandView = true;
    AutoCalcAspectRatio = false;
    BackbufferTextureEnabled = false;
    UseShaders = false;
    CurvilinearProjection = false;
    DownloadOnlyFilesUsedInLocalHeads = false;
    AspectRatio_Screen = FourToThree;
    AspectRatio_Project = FourToThree;
    Video_AutoSyncToVideo_RenderTime = 10;
    Video_AutoSyncToVideo_CPUUsagePercent = 66;
    Video_AutoSyncToVideo_NumVideos = 1;
    Video_FPSLimiter_Enabled = false;
    Video_FPSLimiter_FPS = 30;
    Video_SyncToDisplayHz = false;
    Video_Multibuffer_EnabledByDefault = true;
    // In 100-ns units this total is 100 ms, and the offset below is 30 ms.
    Video_Multibuffer_TotalLength = 1'000'000;
    Video_Multibuffer_PositionOffset = 300'000;
    Video_Multibuffer_FrameBlendingTechnique = 1;
    Video_Multibuffer_KeepRAMFreeMB = 500;
}

// The checked cast yields null both for a null argument and for an object of another class, so
// callers have to test the result.
TQuovanta_GlobalDeviceDisplaySettings* DisplaySettingsOf(TQuovanta_GlobalDeviceSettings* Settings) {
    return dynamic_cast<TQuovanta_GlobalDeviceDisplaySettings*>(Settings);
}

// Overload for read-only objects; CopyDataFrom and SameDataAs go through it because their argument
// is const.
const TQuovanta_GlobalDeviceDisplaySettings* DisplaySettingsOf(const TQuovanta_GlobalDeviceSettings* Settings) {
    return dynamic_cast<const TQuovanta_GlobalDeviceDisplaySettings*>(Settings);
}

// Assigns field by field, so a new member has to be added here by hand, and in SameDataAs,
// SaveValues and LoadValues as far as it belongs there.
void TQuovanta_GlobalDeviceDisplaySettings::CopyDataFrom(const TQuovanta_GlobalDeviceSettings& From) {
    const TQuovanta_GlobalDeviceDisplaySettings* source = DisplaySettingsOf(&From);
    // A source of another class leaves this object completely unchanged, without an error. Copying
    // an object onto itself has nothing to do and ends here too.
    if (!source || source == this)
        return;
    const TQuovanta_GlobalDeviceDisplaySettings& Source = *source;
    ExpandView = Source.ExpandView;
    AutoCalcAspectRatio = Source.AutoCalcAspectRatio;
    UseShaders = Source.UseShaders;
    CurvilinearProjection = Source.CurvilinearProjection;
    BackbufferTextureEnabled = Source.BackbufferTextureEnabled;
    AspectRatio_Screen = Source.AspectRatio_Screen;
    AspectRatio_Project = Source.AspectRatio_Project;
    ScreenRect = Source.ScreenRect;
    DownloadOnlyFilesUsedInLocalHeads = Source.DownloadOnlyFilesUsedInLocalHeads;
    // Copies the entries themselves, so later changes to one object's list do not reach the other.
    ReservedResources = Source.ReservedResources;
    ReservedVideo_ForcedFormat = Source.ReservedVideo_ForcedFormat;
    ReservedVideo_ForcedType = Source.ReservedVideo_ForcedType;
    NewImageMAX_Width = Source.NewImageMAX_Width;
    NewImageMAX_Height = Source.NewImageMAX_Height;
    NewImageCOMPRESSED = Source.NewImageCOMPRESSED;
    NewImageTouchFromOutside = Source.NewImageTouchFromOutside;
    DEF_ImageTextureSize_Index = Source.DEF_ImageTextureSize_Index;
    DEF_RendertargetSize_Height = Source.DEF_RendertargetSize_Height;
    DEF_RendertargetSize_OfBackbuffer = Source.DEF_RendertargetSize_OfBackbuffer;
    DEF_RendertargetSize_Width = Source.DEF_RendertargetSize_Width;
    Video_SyncToDisplayHz = Source.Video_SyncToDisplayHz;
    Video_AutoSyncToVideo_RenderTime = Source.Video_AutoSyncToVideo_RenderTime;
    Video_AutoSyncToVideo_NumVideos = Source.Video_AutoSyncToVideo_NumVideos;
    Video_AutoSyncToVideo_CPUUsagePercent = Source.Video_AutoSyncToVideo_CPUUsagePercent;
    Video_FPSLimiter_Enabled = Source.Video_FPSLimiter_Enabled;
    Video_FPSLimiter_FPS = Source.Video_FPSLimiter_FPS;
    Video_Multibuffer_EnabledByDefault = Source.Video_Multibuffer_EnabledByDefault;
    Video_Multibuffer_TotalLength = Source.Video_Multibuffer_TotalLength;
    Video_Multibuffer_PositionOffset = Source.Video_Multibuffer_PositionOffset;
    Video_Multibuffer_FrameBlendingTechnique = Source.Video_Multibuffer_FrameBlendingTechnique;
    Video_Multibuffer_KeepRAMFreeMB = Source.Video_Multibuffer_KeepRAMFreeMB;
    // Compared by SameDataAs, so copied: a copy equals its source.
    AspectRatio_ObjectsDefault = Source.AspectRatio_ObjectsDefault;
}

// Where CopyDataFrom ignores an object of another class, this reports it as different, so the two
// still compare as different after such a copy. ScreenRect is copied but takes no part here:
// settings that differ only in the rectangle count as the same.
bool TQuovanta_GlobalDeviceDisplaySettings::SameDataAs(const TQuovanta_GlobalDeviceSettings& Other) const {
    const TQuovanta_GlobalDeviceDisplaySettings* source = DisplaySettingsOf(&Other);
    if (!source)
        return false;
    const TQuovanta_GlobalDeviceDisplaySettings& Source = *source;
    // Built-in comparison of floats: a NaN on either side is different.
    return ExpandView == Source.ExpandView && AutoCalcAspectRatio == Source.AutoCalcAspectRatio &&
           UseShaders == Source.UseShaders && CurvilinearProjection == Source.CurvilinearProjection &&
           BackbufferTextureEnabled == Source.BackbufferTextureEnabled &&
           AspectRatio_Screen == Source.AspectRatio_Screen && AspectRatio_Project == Source.AspectRatio_Project &&
           AspectRatio_ObjectsDefault == Source.AspectRatio_ObjectsDefault &&
           DownloadOnlyFilesUsedInLocalHeads == Source.DownloadOnlyFilesUsedInLocalHeads &&
           ReservedResources == Source.ReservedResources && NewImageMAX_Width == Source.NewImageMAX_Width &&
           NewImageMAX_Height == Source.NewImageMAX_Height && NewImageCOMPRESSED == Source.NewImageCOMPRESSED &&
           NewImageTouchFromOutside == Source.NewImageTouchFromOutside &&
           DEF_ImageTextureSize_Index == Source.DEF_ImageTextureSize_Index &&
           DEF_RendertargetSize_Height == Source.DEF_RendertargetSize_Height &&
           DEF_RendertargetSize_OfBackbuffer == Source.DEF_RendertargetSize_OfBackbuffer &&
           DEF_RendertargetSize_Width == Source.DEF_RendertargetSize_Width &&
           Video_SyncToDisplayHz == Source.Video_SyncToDisplayHz &&
           Video_AutoSyncToVideo_RenderTime == Source.Video_AutoSyncToVideo_RenderTime &&
           Video_AutoSyncToVideo_NumVideos == Source.Video_AutoSyncToVideo_NumVideos &&
           Video_AutoSyncToVideo_CPUUsagePercent == Source.Video_AutoSyncToVideo_CPUUsagePercent &&
           Video_FPSLimiter_Enabled == Source.Video_FPSLimiter_Enabled &&
           Video_FPSLimiter_FPS == Source.Video_FPSLimiter_FPS &&
           Video_Multibuffer_EnabledByDefault == Source.Video_Multibuffer_EnabledByDefault &&
           Video_Multibuffer_TotalLength == Source.Video_Multibuffer_TotalLength &&
           Video_Multibuffer_PositionOffset == Source.Video_Multibuffer_PositionOffset &&
           Video_Multibuffer_FrameBlendingTechnique == Source.Video_Multibuffer_FrameBlendingTechnique &&
           Video_Multibuffer_KeepRAMFreeMB == Source.Video_Multibuffer_KeepRAMFreeMB;
}

// The key names are the file format: LoadValues looks up the same strings, so changing one on one
// side only makes the stored value fall back to its default. The reserved-memory fields and
// AspectRatio_ObjectsDefault are not written here.
void TQuovanta_GlobalDeviceDisplaySettings::SaveValues(TSectionItemDatei& F, const QString& S) const {
    auto key = [](const char* Name) { return QString::fromLatin1(Name); };
    F.WriteBoolean(S, key("ExpandView"), ExpandView);
    F.WriteBoolean(S, key("AutoCalcAspectRatio"), AutoCalcAspectRatio);
    F.WriteBoolean(S, key("BackbufferTextureEnabled"), BackbufferTextureEnabled);
    F.WriteBoolean(S, key("UseShaders"), UseShaders);
    F.WriteBoolean(S, key("CurvilinearProjection"), CurvilinearProjection);
    F.WriteFloat(S, key("AspectRatio_Screen"), AspectRatio_Screen);
    F.WriteFloat(S, key("AspectRatio_Project"), AspectRatio_Project);
    // Written even when it is empty; LoadValues then tries to replace it with the bounds of the
    // render window.
    F.WriteTRect(S, key("ScreenRect"), ScreenRect);
    F.WriteInteger(S, key("NewImageMAX_Width"), NewImageMAX_Width);
    F.WriteInteger(S, key("NewImageMAX_Height"), NewImageMAX_Height);
    // The key lacks the _Index ending of the field, and LoadValues reads it under the same shorter
    // name.
    F.WriteInteger(S, key("DEF_ImageTextureSize"), DEF_ImageTextureSize_Index);
    F.WriteBoolean(S, key("NewImageCOMPRESSED"), NewImageCOMPRESSED);
    F.WriteBoolean(S, key("NewImageTouchFromOutside"), NewImageTouchFromOutside);
    F.WriteBoolean(S, key("DownloadOnlyFilesUsedInLocalHeads"), DownloadOnlyFilesUsedInLocalHeads);
    F.WriteBoolean(S, key("DEF_RendertargetSize_OfBackbuffer"), DEF_RendertargetSize_OfBackbuffer);
    F.WriteInteger(S, key("DEF_RendertargetSize_Width"), DEF_RendertargetSize_Width);
    F.WriteInteger(S, key("DEF_RendertargetSize_Height"), DEF_RendertargetSize_Height);
    F.WriteInteger(S, key("Video_AutoSyncToVideo_RenderTime"), Video_AutoSyncToVideo_RenderTime);
    F.WriteInteger(S, key("Video_AutoSyncToVideo_NumVideos"), Video_AutoSyncToVideo_NumVideos);
    F.WriteInteger(S, key("Video_AutoSyncToVideo_CPUUsagePercent"), Video_AutoSyncToVideo_CPUUsagePercent);
    F.WriteBoolean(S, key("Video_FPSLimiter_Enabled"), Video_FPSLimiter_Enabled);
    F.WriteInteger(S, key("Video_FPSLimiter_FPS"), Video_FPSLimiter_FPS);
    F.WriteBoolean(S, key("Video_SyncToDisplayHz"), Video_SyncToDisplayHz);
    F.WriteInteger(S, key("Video_Multibuffer_FrameBlendingTechnique"), Video_Multibuffer_FrameBlendingTechnique);
    F.WriteInteger(S, key("Video_Multibuffer_PositionOffset"), Video_Multibuffer_PositionOffset);
    F.WriteInteger(S, key("Video_Multibuffer_KeepRAMFreeMB"), Video_Multibuffer_KeepRAMFreeMB);
    F.WriteBoolean(S, key("Video_Multibuffer_EnabledByDefault"), Video_Multibuffer_EnabledByDefault);
    F.WriteInteger(S, key("Video_Multibuffer_TotalLength"), Video_Multibuffer_TotalLength);
}

// A missing key mostly sets a fixed default and does not keep the object's current value;
// AspectRatio_Screen and ScreenRect are the exceptions. Fields without a key here, such as the
// reserved list, stay as they were.
void TQuovanta_GlobalDeviceDisplaySettings::LoadValues(TSectionItemDatei& F, const QString& S) {
    auto key = [](const char* Name) { return QString::fromLatin1(Name); };
    auto readInt = [&](const char* Name, int32_t Default) {
        // Clamps for the 32-bit fields, so an oversized number in the file ends at the limit and
        // does not change its sign.
        return ClampedInt32(F.ReadInteger(S, key(Name), Default));
    };
    // The defaults for missing keys differ in places from those of a new object: without its key
    // ExpandView becomes false here, while SetNoRendererDefaults sets it to true.
    // Video_SyncToDisplayHz is the reverse case.
    ExpandView = F.ReadBoolean(S, key("ExpandView"), false);
    AutoCalcAspectRatio = F.ReadBoolean(S, key("AutoCalcAspectRatio"), false);
    BackbufferTextureEnabled = F.ReadBoolean(S, key("BackbufferTextureEnabled"), false);
    UseShaders = F.ReadBoolean(S, key("UseShaders"), false);
    CurvilinearProjection = F.ReadBoolean(S, key("CurvilinearProjection"), false);
    // The screen ratio defaults to the one in force, the project's to the
    // screen ratio just read.
    AspectRatio_Screen = ReadRatio(F, S, key("AspectRatio_Screen"), AspectRatio_Screen);
    // Must follow the read of the screen ratio, which serves as its default. With 1.6 stored for
    // the screen and a missing, zero or negative project ratio, both end up at 1.6.
    AspectRatio_Project = ReadRatio(F, S, key("AspectRatio_Project"), AspectRatio_Screen);
    ScreenRect = F.ReadTRect(S, key("ScreenRect"), ScreenRect);
    // One collapsed or inverted axis is enough: 0, 0, 1920, 0 (left, top, right, bottom) counts as
    // empty because top is not above bottom. Without a hook, or when it reports no window, the
    // empty rectangle stays.
    if (ScreenRect.Left >= ScreenRect.Right || ScreenRect.Top >= ScreenRect.Bottom)
        if (const auto& bounds = RenderWindowBoundsHook()) {
            // The hook fills a separate rectangle, so one that writes to it and then returns false
            // does not disturb ScreenRect.
            TRect window;
            if (bounds(window))
                ScreenRect = window;
        }
    // The margin absorbs rounding in the version number: 4.3999999999 still counts as 4.4, while
    // 4.3 is older. For older files this overrides both ratios even if valid ones were read above,
    // so it has to come after those reads. Version_Merker must already hold the file's version at
    // this point.
    if (F.Version_Merker < AspectRatiosKeptSince - 1e-9) {
        AspectRatio_Screen = FourToThree;
        AspectRatio_Project = FourToThree;
    }
    NewImageMAX_Width = readInt("NewImageMAX_Width", 8160);
    NewImageMAX_Height = readInt("NewImageMAX_Height", 8160);
    DEF_ImageTextureSize_Index = readInt("DEF_ImageTextureSize", 9);
    NewImageCOMPRESSED = F.ReadBoolean(S, key("NewImageCOMPRESSED"), false);
    NewImageTouchFromOutside = F.ReadBoolean(S, key("NewImageTouchFromOutside"), false);
    DownloadOnlyFilesUsedInLocalHeads = F.ReadBoolean(S, key("DownloadOnlyFilesUsedInLocalHeads"), false);
    DEF_RendertargetSize_OfBackbuffer = F.ReadBoolean(S, key("DEF_RendertargetSize_OfBackbuffer"), true);
    DEF_RendertargetSize_Width = readInt("DEF_RendertargetSize_Width", 1920);
    DEF_RendertargetSize_Height = readInt("DEF_RendertargetSize_Height", 1080);
    Video_AutoSyncToVideo_RenderTime = readInt("Video_AutoSyncToVideo_RenderTime", 10);
    Video_AutoSyncToVideo_NumVideos = readInt("Video_AutoSyncToVideo_NumVideos", 1);
    Video_AutoSyncToVideo_CPUUsagePercent = readInt("Video_AutoSyncToVideo_CPUUsagePercent", 66);
    Video_FPSLimiter_Enabled = F.ReadBoolean(S, key("Video_FPSLimiter_Enabled"), false);
    Video_FPSLimiter_FPS = readInt("Video_FPSLimiter_FPS", 30);
    Video_SyncToDisplayHz = F.ReadBoolean(S, key("Video_SyncToDisplayHz"), true);
    Video_Multibuffer_FrameBlendingTechnique = readInt("Video_Multibuffer_FrameBlendingTechnique", 1);
    // Read without readInt because the field has 64 bits, so no clamping is needed; the same holds
    // for Video_Multibuffer_TotalLength.
    Video_Multibuffer_PositionOffset = F.ReadInteger(S, key("Video_Multibuffer_PositionOffset"), 300'000);
    Video_Multibuffer_KeepRAMFreeMB = readInt("Video_Multibuffer_KeepRAMFreeMB", 500);
    Video_Multibuffer_EnabledByDefault = F.ReadBoolean(S, key("Video_Multibuffer_EnabledByDefault"), true);
    Video_Multibuffer_TotalLength = F.ReadInteger(S, key("Video_Multibuffer_TotalLength"), 1'000'000);
}

} // namespace marlith
