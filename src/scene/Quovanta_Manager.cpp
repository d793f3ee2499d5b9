/*
 * Builds and owns the renderer, the global device and the six devices of each address, and ties
 * them together with hooks that call back into the manager. For a frame the renderer calls the Ev
 * handlers, which take the object-pass lock, bring the play position up to date and then prepare,
 * draw and finish the devices. Transport, full-screen and settings calls run the other way, from
 * the manager into the renderer. Status, enabled flag and play position are atomics because the
 * renderer's hooks read them too. Construction and destruction follow a strict order, since
 * devices, hooks and worker threads hold plain pointers to one another.
 */
#include "scene/Quovanta_Manager.h"
#include "model/project/ProjektSettings_GlobalDevice.h"

#include "scene/Quovanta_ImageDeviceDirectory.h"
#include "scene/Quovanta_MediaDevices.h"
#include "scene/ZRL_RenderPrepareHelperThreadManager.h"
#include "scene/Quovanta_Commands.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_ShaderCommands.h"
#include "scene/Quovanta_ImageCache.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/Quovanta_ModifierImages.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "render/objects/ZRL_ModifierImage.h"

#include "core/Datei_SectionItem.h"
#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Global_StartupManager.h"
#include "media/ZRL_VideoOnTexture_Object.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/clock/GlobalMedia_Manager_LiveClock.h"
#include "multihead/ZRL_Multihead_RendererGlue.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "platform/os/ScreenSaver.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_RenderWindow_Qt.h"
#include "render/devices/ZRL_Renderer_Types_Texts.h"
#include "render/fonts/ZRL_SurfaceFont_Layout.h"

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <vector>

namespace marlith {

namespace {

// Both the global settings and the project file keep the manager's values under this section name,
// so a new name would leave the entries already stored in either of them unread.
const QString SettingsSection = QStringLiteral("Quovanta_Manager");

// Settings stored before 5.13 are replaced by the standard settings.
constexpr int FirstVersionWithCurrentSettings = 513;

// Gives null in two cases: there is no media manager, or the quovanta manager it names is not of
// this class. Callers have to test the result.
TQuovantaManager* ProgramManagerFrom(TGlobalMediaManager* Gmm) {
    return Gmm ? dynamic_cast<TQuovantaManager*>(Gmm->QuovantaManager()) : nullptr;
}

} // namespace

// Clears the counters in place, one atomic at a time. The devices were given pointers to these
// counters at construction, so the records must be reset and not replaced. Each store is atomic
// but the whole run is not: another thread can see some addresses cleared and others not yet.
void TQuovanta_Manager_All_ParamsPrepared_Vars::ZeroFill() {
    for (TAddress& a : Addresses)
        for (std::atomic<int32_t>* c : {&a.Object_Update_Image_Prepared, &a.Object_Update_Device_Prepared,
                                        &a.Scene_ParamsPrepared, &a.MaskCoords_ParamsPrepared, &a.Modifier_ParamsPrepared,
                                        &a.Light_ParamsPrepared, &a.Fog_ParamsPrepared})
            c->store(0);
}

// Cleared in place for the same reason as the counters above: the mask-coords and modifier devices
// were handed the addresses of these flags.
void TQuovanta_Manager_AllStatusChanged_Vars::ZeroFill() {
    for (TAddress& a : Addresses) {
        a.MaskCoords_StatusChanged.store(false);
        a.Modifier_StatusChanged.store(false);
    }
}

// Looks the manager up on each call and keeps nothing, so the answer follows the media manager as
// it comes and goes.
TQuovantaManager* ProgramQuovantaManager() {
    return ProgramManagerFrom(GlobalMediaManager());
}

// ---------------------------------------------------------------------------
// What the commands ask of the devices

namespace {

// Answers what commands ask about devices, image defaults and modifier images. The manager's
// constructor installs the one instance and the destructor takes it out again before it frees a
// device, which matters because FManager is a plain reference and needs a living manager.
class TManagerCommandHooks final : public TQuovantaObjectDeviceHooks {
public:
    // The base gets two lookups and no fixed pointers, so device and renderer are resolved when a
    // command asks. An address without an object device gives null.
    explicit TManagerCommandHooks(TQuovantaManager& Manager)
        : TQuovantaObjectDeviceHooks([&Manager](int32_t Address) { return Manager.GetQuovanta_ObjectDevice(Address); },
                                     [&Manager] { return Manager.Renderer(); }),
          FManager(Manager) {}

    // New commands take the image defaults of the project in force (the
    // global device's display settings); the manager's own values serve
    // only without them.
    int32_t NewImageMAX_Width() override {
        const auto* s = Display();
        return s ? s->NewImageMAX_Width : FManager.MaxPictureWidth();
    }
    int32_t NewImageMAX_Height() override {
        const auto* s = Display();
        return s ? s->NewImageMAX_Height : FManager.MaxPictureHeight();
    }
    int32_t DEF_ImageTextureSize_Index() override {
        const auto* s = Display();
        return s ? s->DEF_ImageTextureSize_Index : FManager.DEF_ImageTextureSize_Index();
    }
    bool NewImageCOMPRESSED() override {
        const auto* s = Display();
        return s ? s->NewImageCOMPRESSED : FManager.NewImageCOMPRESSED();
    }
    bool NewImageTouchFromOutside() override {
        const auto* s = Display();
        return s ? s->NewImageTouchFromOutside : FManager.NewImageTouchFromOutside();
    }
    // Without display settings the ratio is 0. Unlike the image defaults above, the manager has no
    // value of its own to put in its place.
    float ProjectAspectRatio() override {
        const auto* s = Display();
        return s ? s->AspectRatio_Project : 0.0f;
    }
    bool DownloadOnlyFilesUsedInLocalHeads() override {
        const auto* s = Display();
        return s && s->DownloadOnlyFilesUsedInLocalHeads;
    }
    // Without a renderer or a preset manager no head can be ruled out, so the answer is true
    // whatever the list holds.
    bool IsAVisibleHeadInList(const std::vector<int32_t>& Heads) override {
        TZRL_D3D_Renderer* r = FManager.Renderer();
        TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* presets = r ? RendererPresetManager(r) : nullptr;
        return !presets || presets->IsAVisibleHeadInList(&Heads);
    }

    // The modifier commands' images: the shared cache, read by the modifier
    // device of the command's address, which takes its image again.
    bool AcquireModifierImage(TCustomCommand* User, int32_t Address, const QString& FileName,
                              QString& LoadedName) override {
        // The modifier device is marked whether or not the image could be acquired, so that after
        // a failed load too it looks again at what the command has now.
        const bool acquired = FManager.ModifierImages().Acquire(User, FileName, LoadedName);
        ModifierChanged(Address);
        return acquired;
    }
    void ReleaseModifierImage(TCustomCommand* User, int32_t Address) override {
        FManager.ModifierImages().Release(User);
        ModifierChanged(Address);
    }
    bool ReloadModifierImage(TCustomCommand* User, int32_t Address, bool Rebuild, QString& LoadedName) override {
        const bool reloaded = FManager.ModifierImages().Reload(User, Rebuild, LoadedName);
        // Here a failure leaves the device unmarked, in contrast to acquiring and releasing: its
        // flags are raised only when the reload succeeded.
        if (reloaded)
            ModifierChanged(Address);
        return reloaded;
    }

    // A command inserted with the "Actual" values takes what the devices of
    // its address show now.
    bool CurrentDeviceValues(TCommandClass Class, int32_t Address, float* Dest, int32_t Count) override {
        return FManager.CurrentDeviceValues(Class, Address, Dest, Count);
    }
    bool CurrentSetParametersStatus(int32_t Address, TZRL_SetParametersStatus& Status) override {
        return FManager.CurrentSetParametersStatus(Address, Status);
    }

private:
    // Raises both update flags and leaves the work to the device's own next update. The flags are
    // atomics, so no lock is taken here. An address without a modifier device, such as -1 or 300,
    // is passed over.
    void ModifierChanged(int32_t Address) {
        if (TQuovanta_ModifierDevice* device = FManager.GetQuovanta_ModifierDevice(Address)) {
            device->NeedsUpdate_Object.store(true);
            device->NeedsUpdate_Device.store(true);
        }
    }
    // Null covers two cases, no global device and settings from which DisplaySettingsOf gets no
    // display settings. The getters above treat both alike and fall back.
    const TQuovanta_GlobalDeviceDisplaySettings* Display() const {
        TQuovanta_GlobalDevice* device = FManager.GetQuovanta_GlobalDevice();
        return device ? DisplaySettingsOf(&device->Settings()) : nullptr;
    }

    TQuovantaManager& FManager;
};

} // namespace

// ---------------------------------------------------------------------------
// Construction

TQuovantaManager::TQuovantaManager(TQuovantaManagerOptions Options) : FOptions(std::move(Options)) {
    // A core count of 0 or less in the options means that the machine is asked. The number sizes
    // the helper pool and is the upper limit for the cores that can be left out of use.
    FNumCores = FOptions.NumCores > 0 ? FOptions.NumCores : TZRL_RenderPrepareHelperThreadManager::MachineCores();
    // The D-Bus inhibitor is made only when the options bring no screen saver object of their own.
    FScreenSaver = FOptions.ScreenSaver
                       ? FOptions.ScreenSaver
                       : std::make_shared<os::TDBusScreenSaverInhibitor>(QGuiApplication::applicationName());
    // 1.-4.
    FSettings.Enabled = false;
    // FSettings gets a plain pointer to the record that this unique_ptr owns. GetSettings fills
    // the same record again, so it has to stay in place for the manager's whole life.
    FGlobalDeviceSettings = std::make_unique<TQuovanta_GlobalDeviceDisplaySettings>();
    FSettings.GlobalDeviceSettings = FGlobalDeviceSettings.get();
    // 5.
    FQuovanta_GlobalDevice = std::make_unique<TQuovanta_GlobalDevice>(&FSettings.GlobalDeviceCustomSettings);
    // 6. The renderer draws the global device's status record.
    FRenderer = std::make_unique<TZRL_D3D_Renderer>(&FQuovanta_GlobalDevice->Status, FOptions.Clock);
    TZRL_D3D_Renderer& r = *FRenderer;
    // The caller's preparation runs before the manager sets its own hooks, so any of the hooks
    // assigned below that it sets as well is overwritten.
    if (FOptions.PrepareRenderer)
        FOptions.PrepareRenderer(r);
    r.FDoDrawBackBufferRect.store(FDoDrawBackBufferRect_UntilTime);
    // Reads FEnabled, the atomic copy that SetEnabled stores beside FSettings.Enabled, so the
    // renderer can ask from its own threads without a lock.
    r.OutputEnabledHook = [this] { return FEnabled.load(); };
    r.TransportPlayingHook = [this] { return FStatus.load() == msPlaying; };
    // A request from the renderer goes to the media manager and not straight to this manager's
    // status, so FStatus does not change here. Play set to false means paused, not stopped.
    r.SetTransportPlayingHook = [](bool Play) {
        if (TGlobalMediaManager* gmm = GlobalMediaManager())
            gmm->SetStatus(Play ? msPlaying : msPaused);
    };
    // The show as the frame loop sees it: the transport and play position
    // the manager was given, and the position of live clock 0.
    r.FrameMediaStateHook = [this, R = &r] {
        TZRL_D3D_Renderer::TZRL_FrameMediaState state;
        TGlobalMediaManager* gmm = GlobalMediaManager();
        state.Exists = gmm != nullptr;
        // Stopped is true for everything but playing, so a paused show counts as stopped for the
        // frame loop.
        state.Stopped = FStatus.load() != msPlaying;
        state.PlayPosition = FPlayPosition.load();
        // Frame by frame (an export, a screenshot) a frame shows the position
        // as it is: it is not seen while the show runs on.
        state.PresentationLead = R->WaitFor_UpdatedAndWaiting_Event() ? 0 : FPresentationLead.load();
        state.RenderSleepTime_Always_ON = FRenderSleepTime_Always_ON.load();
        state.RenderSleepTime_Always = FRenderSleepTime_Always.load();
        // An export's frames show the position it renders.
        if (const int64_t p = R->FrameByFramePlayPosition.load(); p >= 0 && R->WaitFor_UpdatedAndWaiting_Event())
            state.PlayPosition = p;
        // Without a media manager or a master clock the live position keeps the default value of
        // the state record.
        if (gmm)
            if (TLiveClockStream* clock = gmm->LiveClockStream_Master())
                state.LiveClockPosition = clock->GetPosition();
        return state;
    };
    // Off during construction. SetStandardSettings switches it on further down when there is more
    // than one core.
    r.FUseMultithreading.store(false);
    // 7. The six devices of an address share its custom-settings entry.
    for (int32_t i = 0; i < DeviceCount; ++i) {
        // entry, p and c point into arrays of the manager, so these must neither move nor change
        // size while a device lives. Index 7, for example, gives six devices that all use
        // ObjectDeviceCustomSettings[7], each with its own counters from Addresses[7].
        TDevice_CustomSettings* entry = &FSettings.ObjectDeviceCustomSettings[size_t(i)];
        const size_t k = size_t(i);
        auto& p = FAll_ParamsPrepared_Vars.Addresses[k];
        auto& c = FAll_StatusChanged_Vars.Addresses[k];
        FQuovanta_SceneDevice[k] = std::make_unique<TQuovanta_SceneDevice>(i, entry, &p.Scene_ParamsPrepared);
        FQuovanta_ObjectDevice[k] = std::make_unique<TQuovanta_ObjectDevice>(
            i, entry, &p.Object_Update_Image_Prepared, &p.Object_Update_Device_Prepared,
            [this](TCustom_Device* Device) { ObjectDeviceSelectionChanged(Device); });
        FQuovanta_MaskCoordsDevice[k] = std::make_unique<TQuovanta_MaskCoordsDevice>(
            i, entry, &p.MaskCoords_ParamsPrepared, &c.MaskCoords_StatusChanged);
        FQuovanta_ModifierDevice[k] = std::make_unique<TQuovanta_ModifierDevice>(
            i, entry, &p.Modifier_ParamsPrepared, &c.Modifier_StatusChanged);
        FQuovanta_LightDevice[k] = std::make_unique<TQuovanta_LightDevice>(i, entry, &p.Light_ParamsPrepared);
        FQuovanta_FogDevice[k] = std::make_unique<TQuovanta_FogDevice>(i, entry, &p.Fog_ParamsPrepared);
    }
    // The object devices draw through the renderer and find each other and
    // the show's command lists.
    for (auto& device : FQuovanta_ObjectDevice) {
        device->AttachRenderer(&r);
        TQuovanta_ObjectDevice::TEnvironment environment;
        // The devices get lookups instead of pointers to one another. Each lookup gives null for
        // an address out of range, and also for a device that the destructor has already freed, so
        // users have to test the result.
        environment.ObjectDevice = [this](int32_t Address) { return GetQuovanta_ObjectDevice(Address); };
        environment.SceneDevice = [this](int32_t Address) { return GetQuovanta_SceneDevice(Address); };
        environment.MaskCoordsDevice = [this](int32_t Address) { return GetQuovanta_MaskCoordsDevice(Address); };
        environment.ModifierDevice = [this](int32_t Address) { return GetQuovanta_ModifierDevice(Address); };
        environment.LightDevice = [this](int32_t Address) { return GetQuovanta_LightDevice(Address); };
        environment.FogDevice = [this](int32_t Address) { return GetQuovanta_FogDevice(Address); };
        environment.ScreenAspectRatio = [R = &r] { return R->FAspectRatio_Screen_Corrected.load(); };
        // The rendered preset's world scaling, read under its lock.
        environment.UserWorldScaling = [R = &r]() -> std::optional<float> {
            // No value means that no user scaling applies: no multihead mode, no rendered preset,
            // a lock that was not obtained, or scaling switched off. The number is copied to a
            // local because ObjectCS_Leave must run on each path after a successful
            // ObjectCS_Enter; no return may be put between the two.
            if (!R->ActuallyUsingMultiheadMode())
                return std::nullopt;
            TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* presets = RendererPresetManager(R);
            const TZRL_MultiAdapterPresentationConfiguration_Preset* preset =
                presets ? presets->CurrentPreset_Rendered() : nullptr;
            if (!preset || !preset->ObjectCS_Enter())
                return std::nullopt;
            std::optional<float> scaling;
            if (preset->Enable_UserWorldScaling())
                scaling = preset->UserWorldScaling();
            preset->ObjectCS_Leave();
            return scaling;
        };
        environment.WebCommandsChanged = [this] {
            // The lock stays held during the call, so another thread that replaces the hook waits
            // until the running call has ended.
            std::lock_guard lock(FWebCommandsChanged_CS);
            if (FWebCommandsChanged)
                FWebCommandsChanged();
        };
        // Load commands for named heads show only while one of those
        // heads is rendered.
        environment.IsAVisibleHeadInList = [R = &r](const std::vector<int32_t>& Heads) {
            TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* presets = RendererPresetManager(R);
            return !presets || presets->IsAVisibleHeadInList(&Heads);
        };
        // The project's default render-target size; before a project's
        // settings were activated, the manager's own.
        environment.DefaultRendertargetSize = [this](bool& OfBackbuffer, int32_t& Width, int32_t& Height) {
            if (FQuovanta_GlobalDevice && FQuovanta_GlobalDevice->RendertargetDefaults(OfBackbuffer, Width, Height))
                return;
            OfBackbuffer = DEF_RendertargetSize_OfBackbuffer();
            Width = DEF_RendertargetSize_Width();
            Height = DEF_RendertargetSize_Height();
        };
        // The first other object that shows a live stream from the same
        // start, inside its command, lends its base time.
        environment.FindLiveStreamBaseTime = [this](int32_t Address, int64_t StartZeit, int64_t Position,
                                                    std::atomic<int64_t>& BaseTime) {
            // The search goes upwards and stops at the first match, so the lowest address wins. If
            // address 5 asks for start 1000, and device 2 has start 1000, base time 40 and a
            // command that spans Position, BaseTime becomes 40 and the answer is true. Without a
            // match BaseTime is left as it was.
            for (int32_t a = 0; a < DeviceCount; ++a) {
                TQuovanta_ObjectDevice* other = a == Address ? nullptr : GetQuovanta_ObjectDevice(a);
                if (!other)
                    continue;
                // A negative base or start time counts as no live stream. Position is compared
                // with the other device's command, not with the caller's, and both ends of its
                // range belong to it.
                const int64_t base = other->Merker_LiveStreamBaseTime();
                TCustomCommand* command = other->Actual_LoadObjectCommand();
                if (base >= 0 && other->Merker_LiveStreamStartZeit() >= 0 &&
                    other->Merker_LiveStreamStartZeit() == StartZeit && command &&
                    Position >= command->StartZeit() && Position <= command->GetMaxPosition()) {
                    BaseTime.store(base);
                    return true;
                }
            }
            return false;
        };
        // The show's commands are the open project's; the live streams and
        // the autoscroller run on the media manager's live clock 0, asked
        // on each use (the media manager may start after the scene).
        environment.CommandListManager = []() -> TCommandListmanager* {
            TGlobalMediaManager* gmm = GlobalMediaManager();
            return gmm ? gmm->CommandListManager() : nullptr;
        };
        environment.LiveClockStream = []() -> TLiveClockStream* {
            TGlobalMediaManager* gmm = GlobalMediaManager();
            return gmm ? gmm->LiveClockStream_Master() : nullptr;
        };
        environment.LiveClockPosition = []() -> int64_t {
            const TGlobalMediaManager* gmm = GlobalMediaManager();
            TLiveClockStream* clock = gmm ? gmm->LiveClockStream_Master() : nullptr;
            // A missing media manager or clock reads as position 0, so users of this hook cannot
            // tell it from a clock that stands at its beginning.
            return clock ? clock->GetPosition() : 0;
        };
        device->SetEnvironment(std::move(environment));
    }
    // The media manager reaches the devices through its views of them.
    FMediaDevices = std::make_unique<TQuovantaMediaDevices>(*this);
    // The scene devices know their manager (the active scene, the input
    // controllers); the modifier devices keep the renderer's modifier images.
    for (auto& device : FQuovanta_SceneDevice)
        device->SetManager(this);
    FModifierImages = std::make_unique<TQuovantaModifierImages>();
    for (auto& device : FQuovanta_ModifierDevice) {
        device->AttachRenderer(&r);
        // The lambda goes through FModifierImages on each call, so the cache must outlive the
        // modifier devices. The destructor therefore frees these devices first and the cache after
        // them.
        device->CommandBitmap = [this](TCustomCommand* Command) { return FModifierImages->Bitmap(Command); };
    }
    // The program's image cache, which the load commands take their images
    // from.
    FOwnsImageCache = Initialize_GlobalImageDateiManager();
    // The command hooks are installed only now, when the devices, the renderer and the modifier
    // images from which they answer exist.
    FCommandHooks = std::make_unique<TManagerCommandHooks>(*this);
    SetQuovantaCommandHooks(FCommandHooks.get());
    // The frame: the used devices are prepared, drawn per head and reset.
    // A handler that runs while the manager ends does nothing but give
    // back what the frame holds.
    const auto guarded = [this](void (TQuovantaManager::*Handler)()) {
        // FObjectPassEnabled is tested under the same lock under which the destructor clears it.
        // Once the destructor has had the lock, no guarded pass is running and none can start.
        return [this, Handler](void*) {
            std::lock_guard pass(FObjectPass_CS);
            if (FObjectPassEnabled)
                (this->*Handler)();
        };
    };
    // A camera or view change of the renderer's settings updates every
    // object in place.
    r.ForceReloadObjectsHook = [this](bool ForceUpdateOnly) { ForceReloadObjects(ForceUpdateOnly); };
    // This handler is written out instead of using guarded, because the position has to be set
    // between the test of the flag and DoPrepareScene, within the same hold of the lock.
    r.EvPrepareScene = [this, R = &r](void*) {
        std::lock_guard pass(FObjectPass_CS);
        if (!FObjectPassEnabled)
            return;
        // A frame shows the media manager's current position, which the
        // scene and its video players then follow (the manager hands this
        // one its position only when the transport jumps); frame by frame
        // (an export) the position set for the frame.
        if (TGlobalMediaManager* gmm = GlobalMediaManager(); gmm && !R->WaitFor_UpdatedAndWaiting_Event()) {
            const int64_t position = gmm->GetPlayPosition();
            // SetPlayPosition sets the presentation lead to 0, so the lead for a playing show must
            // be stored after this call. When the show is not playing, the 0 stays and the frame
            // shows the exact position.
            SetPlayPosition(position);
            R->FActualPlayPosition = position;
            // Positions count in units of 100 nanoseconds, so 25000000 gives 2500 ms. The lead
            // below uses the same unit: a latency of 16000 microseconds times 10 is 160000 units
            // at normal speed, and 320000 at a playback rate of 2.
            R->FActualPlayPositionMS = position / 10000;
            // The frame is seen once presented, the frame loop's latency
            // later: its video frames are the show's at that moment.
            if (FStatus.load() == msPlaying)
                FPresentationLead.store(int64_t(std::llround(double(R->FPresentLatencyUS.load()) * 10.0 *
                                                             gmm->GetPlaybackRate())));
        }
        DoPrepareScene();
    };
    r.EvRenderShadowMaps = guarded(&TQuovantaManager::DoRenderShadowMaps);
    r.EvRenderScene = guarded(&TQuovantaManager::DoRenderScene);
    // Does not test FObjectPassEnabled, unlike the other handlers: a frame that was prepared
    // before the flag was cleared still has to be finished, or what it holds would never be given
    // back.
    r.EvFinishedRendering = [this](void*) {
        std::lock_guard pass(FObjectPass_CS);
        DoFinishedRendering();
    };
    // 8.
    FQuovanta_ActiveSceneDevice = FQuovanta_SceneDevice[0].get();
    // The image objects find the devices through the directory.
    FImageDeviceDirectory = std::make_unique<TQuovanta_ImageDeviceDirectory>(*this);
    for (int32_t i = 0; i < DeviceCount; ++i)
        FImageDeviceDirectory->SetModifierImage(i, FQuovanta_ModifierDevice[size_t(i)]->ScreenModifierImage());
    // Each object device's drawer, for the image objects that read another
    // address's object (a connected light, a relative render target).
    for (auto& device : FQuovanta_ObjectDevice)
        FImageDeviceDirectory->SetObjectDrawer(device->Address(), device->QuovantaDrawer());
    // The directory becomes reachable for the image objects only after the modifier images and the
    // drawers have been entered, so nobody finds it half filled.
    SetImageDeviceDirectory(FImageDeviceDirectory.get());
    // Scrolling texts read their object's published fade parameters and
    // the object's autoscroller clock.
    TZRL_SurfaceFont_ObjectDeviceHook fontHook;
    fontHook.FadeParameters = [this](int32_t Address, TQuovanta_FadeParametersStatus& Values) {
        TQuovanta_ObjectDevice* device = GetQuovanta_ObjectDevice(Address);
        if (!device)
            return false;
        // Takes the copy that a frame last published and not the device's working record, which
        // the renderer's threads may be writing at this moment.
        Values = device->PublishedStatus().FadeParametersStatus;
        return true;
    };
    fontHook.SlaveClockPosition = [](const QString& SlaveName) -> std::optional<int64_t> {
        TGlobalMediaManager* gmm = GlobalMediaManager();
        TLiveClockStream* stream = gmm ? gmm->LiveClockStream_Master() : nullptr;
        std::shared_ptr<TLiveClockStream_Slave> slave;
        if (!stream || !stream->SlaveClockStream_Get(SlaveName, slave) || !slave)
            return std::nullopt;
        // Only a successful lookup reaches this point, so each slave clock obtained here is
        // released once. The position is read first, while the clock is still held.
        const int64_t position = slave->GetPosition();
        stream->SlaveClockStream_Release(slave);
        return position;
    };
    SetSurfaceFontObjectDeviceHook(std::move(fontHook));
    // A render object told to update its object device has the device of
    // its address take its commands and status again.
    SetObjectDeviceUpdateHook([this](int32_t Address) {
        if (TQuovanta_ObjectDevice* device = GetQuovanta_ObjectDevice(Address)) {
            device->NeedsUpdate_CompleteStatus.store(true);
            device->NeedsUpdate_Object.store(true);
        }
    });
    // 9. The pool, handed to the renderer for the render objects' work.
    FRenderHelperThreadManager = std::make_unique<TZRL_RenderPrepareHelperThreadManager>(this, FNumCores);
    // Sets the value it already has, because the setter passes the thread count on only when the
    // pool exists, and that is so only from here on.
    SetUseMultithreading_nCoresNOTtoUse(FUseMultithreading_nCoresNOTtoUse.load());
    r.SetRenderPrepareHelperPool(FRenderHelperThreadManager.get());
    // 10., 11.
    SetStandardSettings();
    // The standard values come first, so that a setting which the read leaves alone has a sensible
    // value. If the previous version was below 513, for example 512, the standard values are set a
    // second time and replace what was just read.
    ReadGlobalSettings();
    if (GlobalSettings_PreviousSoftwareVersion() < FirstVersionWithCurrentSettings)
        SetStandardSettings();
    // 12.
    FAll_ParamsPrepared_Vars.ZeroFill();
    // The renderer's idle pass until the media manager's idle passes reach
    // the manager.
    FIdleTimer.setInterval(50);
    // The timer reports -1 as its idle time, by which IdleAction knows it from a call of the media
    // manager. The connection has the manager as its context object and ends with it.
    QObject::connect(&FIdleTimer, &QTimer::timeout, this, [this] { IdleAction(nullptr, -1); });
    FIdleTimer.start();
}

// The order matters throughout: the screen goes off, the frame passes and global hooks are shut,
// the renderer ends with its threads, and only then are the devices freed that those threads and
// hooks reach.
TQuovantaManager::~TQuovantaManager() {
    FIdleTimer.stop();
    // SetEnabled returns at once while this flag is set. Clearing it makes sure that the
    // switch-off in the next line is carried out.
    SetEnabledRekursion = false;
    SetEnabled(false);
    Log(QStringLiteral("Shutting down... (Releasing quovanta-manager)..."));
    // The renderer stops its threads before the pool and the devices whose
    // records it reads go. Its threads may still ask for the frame's media
    // state while they stop, after FRenderer is already cleared: the hook
    // holds the renderer it belongs to.
    {
        // No object pass runs past this point: the drawers go before the
        // renderer they belong to.
        std::lock_guard pass(FObjectPass_CS);
        FObjectPassEnabled = false;
    }
    // These three global hooks lead into the manager and its devices, so they are withdrawn while
    // all that they could look up still exists.
    SetQuovantaCommandHooks(nullptr);
    SetSurfaceFontObjectDeviceHook({});
    SetObjectDeviceUpdateHook({});
    for (auto& d : FQuovanta_ObjectDevice)
        if (d) {
            // The directory no longer names a drawer that goes now.
            if (FImageDeviceDirectory)
                FImageDeviceDirectory->SetObjectDrawer(d->Address(), nullptr);
            d->DetachRenderer();
        }
    if (FImageDeviceDirectory)
        for (int32_t i = 0; i < DeviceCount; ++i)
            FImageDeviceDirectory->SetModifierImage(i, nullptr);
    for (auto& d : FQuovanta_ModifierDevice)
        if (d)
            d->DetachRenderer();
    // The renderer lets go of the pool before the workers end. The pool object itself lives on
    // until after the devices.
    FRenderer->SetRenderPrepareHelperPool(nullptr);
    // The pool's workers ask for the renderer's priority: they end before it
    // goes (with no worker left, queued work runs on the caller).
    if (FRenderHelperThreadManager)
        FRenderHelperThreadManager->SetRenderPrepareHelperThreadCount(0);
    FRenderer.reset();
    // No image object prepares any more: the devices may go.
    if (ImageDeviceDirectory() == FImageDeviceDirectory.get())
        SetImageDeviceDirectory(nullptr);
    // The global pointer was cleared just above only if it still named this directory. A directory
    // that another manager has set in the meantime stays in force.
    FImageDeviceDirectory.reset();
    FActually_Selected_ObjectDevice = nullptr;
    FQuovanta_ActiveSceneDevice = nullptr;
    // The media manager's views go before the devices they name.
    FMediaDevices.reset();
    for (auto& d : FQuovanta_SceneDevice)
        d.reset();
    for (auto& d : FQuovanta_MaskCoordsDevice)
        d.reset();
    for (auto& d : FQuovanta_ModifierDevice)
        d.reset();
    for (auto& d : FQuovanta_LightDevice)
        d.reset();
    for (auto& d : FQuovanta_FogDevice)
        d.reset();
    // The object devices are the last of the addressed devices to go, because their environment
    // holds lookups for the other five kinds.
    for (auto& d : FQuovanta_ObjectDevice)
        d.reset();
    FQuovanta_GlobalDevice.reset();
    FRenderHelperThreadManager.reset();
    FModifierImages.reset();
    // FOwnsImageCache keeps the answer that Initialize_GlobalImageDateiManager gave the
    // constructor. If it is false, the cache belongs to someone else and stays.
    if (FOwnsImageCache)
        Finalize_GlobalImageDateiManager();
    Log(QStringLiteral("Shutting down... (Releasing quovanta-manager)...OK"));
}

void TQuovantaManager::Log(const QString& Text) const {
    GlobalLog(Text, true, false, QStringLiteral("KTR quovanta manager"));
}

// Takes no ownership, so the caller keeps the window alive while it is set here. The renderer
// learns of a new window only when SetEnabled next switches the screen on and builds a render
// window from it.
void TQuovantaManager::SetOutputForm(QWindow* Window) {
    FOutputForm = Window;
}

// The raw pointer is taken before the move, because Window is null afterwards.
void TQuovantaManager::AdoptOutputForm(std::unique_ptr<QWindow> Window) {
    FOutputForm = Window.get();
    FOwnedOutputForm = std::move(Window);
}

// Form is owned here but Window is not, so Window must live as long as Form does. The factory
// replaces the one from the options from the next time the screen is switched on; an empty one
// makes SetEnabled use TZRL_QtRenderWindow.
void TQuovantaManager::AdoptOutputForm(std::unique_ptr<QObject> Form, QWindow* Window,
                                       std::function<std::shared_ptr<TZRL_RenderWindow>(QWindow*)> RenderWindowFactory) {
    FOutputForm = Window;
    FOwnedOutputFormObject = std::move(Form);
    FOptions.RenderWindowFactory = std::move(RenderWindowFactory);
}

// While either flag is set, SetEnabled does not bring up the screen, whatever value it is asked
// for.
bool TQuovantaManager::ProgramStartingOrClosing() const {
    return ApplicationInactive.load() || ApplicationTerminating.load();
}

// ---------------------------------------------------------------------------
// Life cycle

void TQuovantaManager::Finished_Initialization() {
    // The work is done once. Later calls return here, so settings changed in the meantime are not
    // overwritten by the stored ones.
    if (FFinished_Initialization)
        return;
    FFinished_Initialization = true;
    SetEnabledRekursion = false;
    TZRL_D3D_Renderer& r = *FRenderer;
    const bool enabled = GlobalSettings_ReadBool(SettingsSection, QStringLiteral("Enabled"), true);
    // Here and below the renderer's current value serves as the default, so an entry that is not
    // stored changes nothing.
    r.SetUsed_AdapterIndex(
        GlobalSettings_ReadInteger(SettingsSection, QStringLiteral("Direct3DDeviceIndex"), r.Used_AdapterIndex()));
    // The store knows only signed integers, so an unsigned value goes through int and back. The
    // bits survive the round trip: 4294967295 is passed as -1 and comes out as 4294967295 again.
    auto readUInt = [&](const char* Key, uint32_t Current) {
        return uint32_t(GlobalSettings_ReadInteger(SettingsSection, QString::fromLatin1(Key), int(Current)));
    };
    r.SetUsed_FullscreenMode_Width(readUInt("FullscreenMode_Width", r.FUsed_FullscreenMode_Width.load()));
    r.SetUsed_FullscreenMode_Height(readUInt("FullscreenMode_Height", r.FUsed_FullscreenMode_Height.load()));
    r.SetUsed_FullscreenMode_Format(D3DFORMAT(readUInt("FullscreenMode_Format", r.FUsed_FullscreenMode_Format.load())));
    r.SetUsed_ZBufferFormat(D3DFORMAT(readUInt("ZBuffer_Format", r.FUsed_ZBufferFormat.load())));
    r.SetUsed_FullscreenMode_RefreshRate(readUInt("FullscreenMode_RefreshRate", r.FUsed_FullscreenMode_RefreshRate.load()));
    r.SetChangeFullscreenRefreshRate(GlobalSettings_ReadBool(SettingsSection, QStringLiteral("ChangeFullscreenRefreshRate"),
                                                             r.FChangeFullscreenRefreshRate.load()));
    r.SetUsed_MultisamplingType(D3DMULTISAMPLE_TYPE(readUInt("MultisamplingType", r.FUsed_MultisamplingType.load())));
    r.SetUsed_MultisamplingQuality(readUInt("MultisamplingQuality", r.FUsed_MultisamplingQuality.load()));
    r.Finished_Initialization();
    // The mode is set while the screen is still off, so SetEnabled can start the renderer directly
    // in it instead of opening a window and switching afterwards. Without a stored entry the
    // output starts windowed.
    SetFullScreen(GlobalSettings_ReadBool(SettingsSection, QStringLiteral("Fullscreen"), false));
    SetEnabled(enabled);
}

// Called by the manager's own 50 ms timer with -1 and by the media manager with a real idle time.
// An std::exception is logged and goes no further, so one failed pass does not reach the caller or
// end the idle work.
void TQuovantaManager::IdleAction(QObject* /*Sender*/, int64_t IdleTime) {
    try {
        // The first call with a real idle time shows that the media manager has taken over, and
        // the timer is stopped for good.
        if (IdleTime >= 0 && FIdleTimer.isActive())
            FIdleTimer.stop();
        // An unknown idle time, given as -1, becomes 4294967295, the largest 32-bit value, and so
        // counts as a very long idle time for the renderer. The image cache below gets the signed
        // number as it came.
        FRenderer->IdleAction(IdleTime < 0 ? 4294967295u : static_cast<uint32_t>(IdleTime));
        PublishOverlaySelection();
        if (Enabled())
            if (TGlobalImageDateiManager* cache = GlobalImageDateiManager())
                cache->IdleAction(IdleTime);
    } catch (const std::exception& e) {
        Log(QStringLiteral("TQuovantaManager.IdleAction exception: ") + QString::fromUtf8(e.what()));
    }
}

bool TQuovantaManager::UpdateChangedAndFreeUnusedImages() {
    if (!Enabled())
        return false;
    Log(QStringLiteral("Updating changed devices..."));
    bool changed = false;
    // The device's call must stay on the left of the ||. With the operands swapped, the first
    // device that reports a change would keep all later ones from being updated.
    for (auto& device : FQuovanta_ObjectDevice)
        changed = device->Update_Changed_ImageFiles() || changed;
    return changed;
}

void TQuovantaManager::SetWebCommandsChangedHook(std::function<void()> Hook) {
    // Waits for a call of the old hook that runs on another thread, so after the return the old
    // hook is no longer in use there. An empty function switches the notice off.
    std::lock_guard lock(FWebCommandsChanged_CS);
    FWebCommandsChanged = std::move(Hook);
}

void TQuovantaManager::ForceFreeUnusedImages() {
    if (TGlobalImageDateiManager* cache = GlobalImageDateiManager())
        cache->ForceFreeUnused_Images();
}

// The settings are written first, while the screen is still in the state in which it was used.
// SetUnloadAll has to precede the switch-off, whose renderer reset is then to unload everything.
void TQuovantaManager::Before_ShutDown() {
    FIdleTimer.stop();
    WriteGlobalSettings();
    if (Enabled()) {
        FRenderer->SetUnloadAll(true);
        SetEnabled(false);
    }
}

void TQuovantaManager::ReInitialize() {
    if (Enabled())
        FRenderer->ForceReInitialize(QStringLiteral("quovanta manager: ReInitialize"), true, true, true);
}

void TQuovantaManager::ForceReloadObjects(bool ForceUpdateOnly) {
    if (!Enabled())
        return;
    // The Shift key counts only while the program is the active one, so Shift held for another
    // program does not change the reload.
    const bool shift = QGuiApplication::applicationState() == Qt::ApplicationActive &&
                       (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
    // There are three strengths. With ForceUpdateOnly the objects are updated in place and no
    // files are looked at. With Shift held, changed files are read again but the update is not
    // forced through. Otherwise both happen.
    const bool bruteForce = !ForceUpdateOnly && !shift;
    for (auto& device : FQuovanta_ObjectDevice) {
        // A file changed on disk is read again, so that the reload shows it.
        if (!ForceUpdateOnly)
            device->Update_Changed_ImageFiles();
        if (TZRL_Object_Drawer* drawer = device->QuovantaDrawer())
            if (TZRL_D3D_Image* image = drawer->ScreenImage())
                image->Force_UpdateObject(0, bruteForce, true);
    }
    // The modifiers are not reloaded here. The flag makes each device take up its image at its
    // next update.
    for (auto& modifier : FQuovanta_ModifierDevice)
        modifier->NeedsUpdate_Object.store(true);
}

void TQuovantaManager::UnLoadObjects(bool SelectedAndWithinLocatorONLY) {
    if (!Enabled())
        return;
    // Without the restriction the renderer unloads all objects itself, and neither selection nor
    // position is looked at.
    if (!SelectedAndWithinLocatorONLY) {
        FRenderer->UnloadObjects();
        return;
    }
    Log(QStringLiteral("Unloading selected objects within locator..."));
    const int64_t position = PlayPosition();
    for (auto& device : FQuovanta_ObjectDevice) {
        // A device is unloaded only if its loaded command is selected and the play position lies
        // within the command, both ends included. With a range of 100 to 200, position 200 unloads
        // the object and 201 skips it.
        const TCustomCommand* command = device->Actual_LoadObjectCommand_Loaded();
        if (!command || !command->Selected() || position < command->GetMinPosition() ||
            position > command->GetMaxPosition())
            continue;
        Log(QStringLiteral("Unloading selected objects within locator...@Address[") +
            QString::number(device->Address()) + QStringLiteral("]..."));
        if (TZRL_Object_Drawer* drawer = device->QuovantaDrawer())
            if (TZRL_D3D_Image* image = drawer->ScreenImage())
                image->UnloadObject(false);
        device->Reset_Actuals(false);
    }
    Log(QStringLiteral("Unloading selected objects within locator...OK"));
}

// Works with the screen off as well, unlike the reload and unload methods above. Devices that have
// no drawer or no image yet are passed over.
void TQuovantaManager::ForceUnloadObjects() {
    for (auto& device : FQuovanta_ObjectDevice)
        if (TZRL_Object_Drawer* drawer = device->QuovantaDrawer())
            if (TZRL_D3D_Image* image = drawer->ScreenImage())
                image->Assign_Nil();
    for (auto& modifier : FQuovanta_ModifierDevice)
        if (TZRL_D3D_ImageServer_ModifierImage* image = modifier->ScreenModifierImage())
            image->Assign_Nil();
}

bool TQuovantaManager::RendererAnyObjectLoadingOrBusy() {
    return FRenderer->AnyObjectLoadingOrBusy(0, true);
}

void TQuovantaManager::BreakSlowSpeedRenderingWait() {
    FRenderer->SlowSpeedRendering_Break();
}

// ---------------------------------------------------------------------------
// The screen

void TQuovantaManager::SetEnabled(bool Value) {
    // Returns when nothing would change, and also when called from within a running switch, since
    // showing or hiding the window can set off events that lead back here.
    if (Value == FSettings.Enabled || SetEnabledRekursion)
        return;
    SetEnabledRekursion = true;
    TZRL_D3D_Renderer& r = *FRenderer;
    try {
        Log(Value ? QStringLiteral("Initializing Screen...") : QStringLiteral("Disabling Screen..."));
        // Without an output window, or while the program starts or closes, a request to switch on
        // takes the other branch as well: the renderer is reset and the screen ends up off if the
        // renderer reports so.
        if (Value && FOutputForm && !ProgramStartingOrClosing()) {
            // The state reads as off for as long as the renderer starts up. What counts afterwards
            // is Renderer_Initialized and not the value asked for, so a failed start leaves the
            // screen marked as off.
            FSettings.Enabled = false;
            FEnabled.store(false);
            FOutputForm->show();
            r.SetRenderWindow(FOptions.RenderWindowFactory ? FOptions.RenderWindowFactory(FOutputForm)
                                                           : std::make_shared<TZRL_QtRenderWindow>(FOutputForm));
            // The mode goes to the renderer before Renderer_Initialize, so that the start already
            // uses it.
            r.SetFullScreen(FFullScreen.load());
            r.Renderer_Initialize();
            FSettings.Enabled = r.Renderer_Initialized();
            FEnabled.store(FSettings.Enabled);
            if (FSettings.Enabled && FFullScreen.load()) {
                // In full screen the screen saver is held off for as long as the output is on,
                // whatever the transport does. In a window only EnterStatusPaused does so, on the
                // way to paused or playing.
                ScreenSaverOff();
            } else if (!FSettings.Enabled && FFullScreen.load()) {
                // Fullscreen failed: back to the window and its arrangement.
                FFullScreen.store(false);
                r.SetFullScreen(false);
                if (r.RequestWindowManagerRestoreHook)
                    r.RequestWindowManagerRestoreHook();
            }
        } else {
            r.Renderer_Reset(true, true, true, true);
            FSettings.Enabled = r.Renderer_Initialized();
            FEnabled.store(FSettings.Enabled);
            if (!FSettings.Enabled && FOutputForm)
                FOutputForm->hide();
            ScreenSaverRestore();
        }
        Log(Value ? QStringLiteral("Initializing Screen OK") : QStringLiteral("Disabling Screen OK"));
    } catch (const std::exception& e) {
        Log(QStringLiteral("TQuovantaManager.SetEnabled exception: ") + QString::fromUtf8(e.what()));
    }
    // Objects are reloaded only for a screen that really came on, and only once the media manager
    // has finished its initialization. During program start this step is therefore skipped, and so
    // it is when the program is ending.
    const TGlobalMediaManager* gmm = GlobalMediaManager();
    if (FSettings.Enabled && gmm && gmm->HasFinished_Initialization() && !ApplicationTerminating.load())
        r.ReloadObjects();
    SetEnabledRekursion = false;
}

// If the change of flags leaves a visible window hidden, it is shown again. Flags that are already
// right return first, which spares the window the change.
void SetFlagsKeepingVisibility(QWindow& Window, Qt::WindowFlags Flags) {
    if (Window.flags() == Flags)
        return;
    const bool visible = Window.isVisible();
    Window.setFlags(Flags);
    if (visible && !Window.isVisible())
        Window.show();
}

void TQuovantaManager::SetFullScreen(bool Value) {
    QWindow* window = FOutputForm;
    TZRL_D3D_Renderer& r = *FRenderer;
    // The window changes below can produce events that lead back here. A nested call is dropped,
    // and the running switch carries on with its own value.
    if (FSettingFullScreen)
        return;
    if (!window || Value == FFullScreen.load()) {
        // Nothing to switch on screen: the flag is kept for the next start.
        FFullScreen.store(Value);
        if (Enabled())
            r.SetFullScreen(Value);
        return;
    }
    FSettingFullScreen = true;
    FFullScreen.store(Value);
    r.FRenderFullscreen_NextTime = Value;
    // Remembered at the start, so that the window handling, the reinitialization and the final
    // initialization all act on the same answer.
    const bool enabled = Enabled();
    // The frame loop must not present into a window that is being moved.
    r.EnterCriticalSection_Complete();
    r.SetFullScreen(Value);
    if (Value) {
        // The program's windows on the output's screen would stand in its
        // way; they come back with the windowed output.
        if (HideWindowsForFullScreen)
            HideWindowsForFullScreen(window);
        // The change of look is done either by the program's hook or by the manager itself, never
        // by both. The way back has to take the same branch, because FWindowedLook is filled only
        // in the second.
        if (SetOutputFullScreenLook) {
            SetOutputFullScreenLook(true);
        } else {
            // Flags, states and geometry are saved before the first change, as the return to the
            // window restores these three.
            FWindowedLook = {window->flags(), window->windowStates(), window->geometry()};
            if (window->windowStates() != Qt::WindowNoState)
                window->setWindowStates(Qt::WindowNoState);
            SetFlagsKeepingVisibility(*window, window->flags() | Qt::FramelessWindowHint);
        }
        if (enabled && !window->isVisible())
            window->show();
        window->raise();
        window->requestActivate();
        window->requestUpdate();
    } else {
        if (SetOutputFullScreenLook) {
            SetOutputFullScreenLook(false);
        } else {
            // Flags first, then geometry, then states: a maximized state, for example, is laid
            // over the restored normal geometry. The geometry is invalid if no look was ever
            // saved, and then the window keeps the one it has.
            SetFlagsKeepingVisibility(*window, FWindowedLook.Flags);
            if (FWindowedLook.Geometry.isValid())
                window->setGeometry(FWindowedLook.Geometry);
            window->setWindowStates(FWindowedLook.States);
        }
        if (ShowWindowsAfterFullScreen)
            ShowWindowsAfterFullScreen();
    }
    // This asks for the new start and the renderer is initialized after the critical section has
    // been left, in the last lines of the method.
    if (enabled)
        r.ForceReInitialize(Value ? QStringLiteral("quovanta manager: Switching to fullscreen mode")
                                  : QStringLiteral("quovanta manager: Switching to windowed mode"),
                            false, false, false, 0);
    // Pairs with the enter above. A return added between the two would leave the frame loop shut
    // out.
    r.LeaveCriticalSection_Complete();
    FSettingFullScreen = false;
    // The switch happens now, not at the next idle pass: the renderer lays
    // the window over its screen.
    if (enabled && r.NeedsTo_Initialize())
        r.Renderer_Initialize();
}

// A failure is logged and nothing more: the output stays on even if the screen saver could not be
// stopped.
void TQuovantaManager::ScreenSaverOff() {
    QString error;
    if (!FScreenSaver->Inhibit(QStringLiteral("The show output is on"), error))
        Log(QStringLiteral("Failed to disable screensaver."));
}

void TQuovantaManager::ScreenSaverRestore() {
    QString error;
    if (!FScreenSaver->UnInhibit(error))
        Log(QStringLiteral("Failed to restore screensaver state: ") + error);
}

// ---------------------------------------------------------------------------
// Transport

void TQuovantaManager::SyncVideos() {
    // The cast gives null both when there is no video manager and when it is of another kind. In
    // either case nothing is synchronized.
    if (auto* videos = dynamic_cast<TGlobal_VideoObjectsManager*>(FRenderer->FVideoObjectsManager.get()))
        videos->SyncVideos(false, 0);
}

void TQuovantaManager::SetStatus(TMediaStatus Value) {
    std::lock_guard guard(CriticalSection_SetStatus);
    // Stands before the test for an unchanged status, so that even a repeated command ends a
    // slow-speed wait of the renderer.
    FRenderer->SlowSpeedRendering_Break();
    const TMediaStatus from = FStatus.load();
    if (Value == from)
        return;
    const bool enabled = Enabled();
    // Leaving or entering stopped goes through the EnterStatus methods, which also handle the
    // screen saver. Videos are synchronized whenever stopped is left or reached while the screen
    // is on, but not on a change between paused and playing.
    switch (from) {
    case msStopped:
        if (Value == msPaused)
            EnterStatusPaused();
        else if (Value == msPlaying)
            EnterStatusPlaying();
        else
            FStatus.store(Value);
        if (enabled)
            SyncVideos();
        break;
    case msPaused:
        if (Value == msStopped) {
            EnterStatusStopped();
            if (enabled)
                SyncVideos();
        } else if (Value == msPlaying) {
            EnterStatusPlaying();
        } else {
            FStatus.store(Value);
        }
        break;
    case msPlaying:
        if (Value == msStopped) {
            EnterStatusStopped();
            if (enabled)
                SyncVideos();
        } else {
            // From playing to paused only the value is stored: the way into playing led through
            // paused, so the screen saver needs no further change.
            FStatus.store(Value);
        }
        break;
    default:
        FStatus.store(Value);
        break;
    }
    // Reads FStatus itself, so it must come after the switch.
    UpdateStatusText();
}

void TQuovantaManager::EnterStatusStopped() {
    FStatus.store(msStopped);
    // In full screen the output still covers the screen, so the screen saver stays off until the
    // screen itself is switched off.
    if (!FFullScreen.load())
        ScreenSaverRestore();
}

void TQuovantaManager::EnterStatusPaused() {
    // Coming from another status, stopped is passed first, so that an earlier hold on the screen
    // saver is released before a new one is taken.
    if (FStatus.load() != msStopped)
        EnterStatusStopped();
    if (!FFullScreen.load())
        ScreenSaverOff();
    FStatus.store(msPaused);
}

void TQuovantaManager::EnterStatusPlaying() {
    // Stopped leads to playing by way of paused. A windowed output thus has its screen saver
    // switched off by EnterStatusPaused before FStatus becomes msPlaying.
    if (FStatus.load() == msStopped)
        EnterStatusPaused();
    TZRL_D3D_Renderer& r = *FRenderer;
    // A frozen screen that waits for objects to load would hide the start of the show. It is ended
    // here with the set fade time; other freeze modes stay in force.
    if (r.GetFreezeScreenActuallyIsON() && r.FFreezeScreenMode.load() == rfmWaitUntilLoaded)
        r.EndFreezeScreen(r.FFreezeScreenFadeDurationMS.load(), rfmImmediate);
    FStatus.store(msPlaying);
}

// A playing show has no text, just like a display that is switched off. A status outside the three
// leaves the last text standing.
void TQuovantaManager::UpdateStatusText() {
    if (!FDisplay_PlayStatus) {
        FRenderer->SetStatusStr(QString());
        return;
    }
    switch (FStatus.load()) {
    case msStopped:
        FRenderer->SetStatusStr(QStringLiteral("Stopped"));
        break;
    case msPaused:
        FRenderer->SetStatusStr(QStringLiteral("Paused"));
        break;
    case msPlaying:
        FRenderer->SetStatusStr(QString());
        break;
    default:
        break;
    }
}

void TQuovantaManager::SetDisplay_PlayStatus(bool Value) {
    FDisplay_PlayStatus = Value;
    // The text is cleared first in any case, so switching the display off removes it at once. Only
    // stopped and paused put a text back.
    FRenderer->SetStatusStr(QString());
    if (Value && (FStatus.load() == msStopped || FStatus.load() == msPaused))
        UpdateStatusText();
}

void TQuovantaManager::SetPlayPosition(int64_t Position) {
    // Stored also while the screen is off, so that switching it on shows
    // the position the transport stands at.
    const int64_t previous = FPlayPosition.exchange(Position);
    // The previous position comes from the exchange, which reads and writes in one step, so no
    // position set by another thread in between is lost.
    FPlayPosition_LastSet.store(previous);
    // A position handed over (a jump, a stop) is shown as it is until the
    // next frame of a playing show.
    FPresentationLead.store(0);
    // The videos are told about a repeated position as well, then with false, so that they can
    // tell a jump from a confirmation.
    if (auto* videos = dynamic_cast<TGlobal_VideoObjectsManager*>(FRenderer->FVideoObjectsManager.get()))
        videos->UpdatePlayPosition(Position != previous);
}

// ---------------------------------------------------------------------------
// Devices

namespace {

// The device of an address, nil outside 0..299.
template <class TDevice, size_t N>
TDevice* DeviceAtAddress(const std::array<std::unique_ptr<TDevice>, N>& Devices, int32_t Index) {
    // With 300 devices, 299 is the last valid index, while -1 and 300 give null. Null also comes
    // back for a device that has already been freed, as happens while the manager ends.
    return Index >= 0 && size_t(Index) < N ? Devices[size_t(Index)].get() : nullptr;
}

} // namespace

TQuovanta_SceneDevice* TQuovantaManager::GetQuovanta_SceneDevice(int32_t Index) const {
    return DeviceAtAddress(FQuovanta_SceneDevice, Index);
}
TQuovanta_ObjectDevice* TQuovantaManager::GetQuovanta_ObjectDevice(int32_t Index) const {
    return DeviceAtAddress(FQuovanta_ObjectDevice, Index);
}
TQuovanta_MaskCoordsDevice* TQuovantaManager::GetQuovanta_MaskCoordsDevice(int32_t Index) const {
    return DeviceAtAddress(FQuovanta_MaskCoordsDevice, Index);
}
TQuovanta_ModifierDevice* TQuovantaManager::GetQuovanta_ModifierDevice(int32_t Index) const {
    return DeviceAtAddress(FQuovanta_ModifierDevice, Index);
}
TQuovanta_LightDevice* TQuovantaManager::GetQuovanta_LightDevice(int32_t Index) const {
    return DeviceAtAddress(FQuovanta_LightDevice, Index);
}
TQuovanta_FogDevice* TQuovantaManager::GetQuovanta_FogDevice(int32_t Index) const {
    return DeviceAtAddress(FQuovanta_FogDevice, Index);
}

// The media manager gets its own view of a device and not the device itself. This lookup and the
// five below give null before the views are made and after the destructor has dropped them.
TMediaQuovantaObjectDevice* TQuovantaManager::ObjectDevice(int32_t Address) {
    return FMediaDevices ? FMediaDevices->ObjectDevice(Address) : nullptr;
}
TMediaQuovantaModifierDevice* TQuovantaManager::ModifierDevice(int32_t Address) {
    return FMediaDevices ? FMediaDevices->ModifierDevice(Address) : nullptr;
}
TMediaQuovantaDevice* TQuovantaManager::MaskCoordsDevice(int32_t Address) {
    return FMediaDevices ? FMediaDevices->MaskCoordsDevice(Address) : nullptr;
}
TMediaQuovantaDevice* TQuovantaManager::SceneDevice(int32_t Address) {
    return FMediaDevices ? FMediaDevices->SceneDevice(Address) : nullptr;
}
TMediaQuovantaDevice* TQuovantaManager::LightDevice(int32_t Address) {
    return FMediaDevices ? FMediaDevices->LightDevice(Address) : nullptr;
}
TMediaQuovantaDevice* TQuovantaManager::FogDevice(int32_t Address) {
    return FMediaDevices ? FMediaDevices->FogDevice(Address) : nullptr;
}

// ---------------------------------------------------------------------------
// What the devices show now

// The fades write these runs of singles; the values of a new command are
// read back from them.
static_assert(offsetof(TQuovanta_LightDeviceStatus, ShaderlightVar) ==
              offsetof(TQuovanta_LightDeviceStatus, Range) + 7 * sizeof(float));
// With the assertion above, this fixes the light record as one run without gaps: seven singles
// from Range on, then ShaderlightVar, ending exactly after QuovantaLightFadeParametersCount
// singles. A member added or moved within the run stops the build here instead of giving wrong
// values.
static_assert(offsetof(TQuovanta_LightDeviceStatus, ShaderlightVar) + sizeof(TQuovanta_LightDeviceStatus::ShaderlightVar) ==
              offsetof(TQuovanta_LightDeviceStatus, Range) + size_t(QuovantaLightFadeParametersCount) * sizeof(float));
// EndPos is the third single from Density, so the copy of three values below ends with it.
static_assert(offsetof(TQuovanta_FogDeviceStatus, EndPos) == offsetof(TQuovanta_FogDeviceStatus, Density) + 2 * sizeof(float));
// FarPlane starts at byte 8, which makes it the third of the three singles that the scene's
// parameter fade takes.
static_assert(offsetof(TQuovanta_SceneFadeParameters, FarPlane) == 2 * sizeof(float));
static_assert(sizeof(TZRL_ShaderFadeParametersStatus) == size_t(QuovantaShaderFadeAllValuesCount) * sizeof(float));

// Answers in two parts: the object classes read the published copy without a lock, all others wait
// for the frame's device-list lock. True means that exactly Count values were written. On false
// Dest is left as it was.
bool TQuovantaManager::CurrentDeviceValues(TCommandClass Class, int32_t Address, float* Dest, int32_t Count) {
    if (!Class || !Dest || Count <= 0 || Address < 0 || Address >= DeviceCount)
        return false;
    const size_t k = size_t(Address);
    // The first Count singles of a run of Available, or nothing when the
    // command has more values than the run.
    const auto copy = [Dest, Count](const float* From, int32_t Available) {
        // A position has 3 values: a Count of 2 copies x and y, while a Count of 4 copies nothing
        // and gives false.
        if (Count > Available)
            return false;
        std::copy_n(From, Count, Dest);
        return true;
    };
    // The object's record as the frame last published it (the frame's
    // passes write the record itself on the renderer's threads).
    const auto object = [&](auto&& Run) { return Run(FQuovanta_ObjectDevice[k]->PublishedStatus()); };
    // The copying happens inside the lambda that receives the status, so no pointer into the
    // published record is kept beyond this expression.
    if (Class == TQuovantaObjectFadeColorRGBCommand::Class())
        return object([&](const TQuovanta_ObjectDeviceStatus& S) { return copy(&S.AmbientColor.r, 3); });
    if (Class == TQuovantaObjectFadeColorACommand::Class())
        return object([&](const TQuovanta_ObjectDeviceStatus& S) { return copy(&S.AmbientColor.a, 1); });
    if (Class == TQuovantaObjectFadeParametersCommand::Class())
        return object([&](const TQuovanta_ObjectDeviceStatus& S) {
            return copy(&S.FadeParametersStatus.DiffuseColor.r, QuovantaObjectFadeParametersCount);
        });
    if (Class == TQuovantaObjectFadePositionCommand::Class())
        return object([&](const TQuovanta_ObjectDeviceStatus& S) { return copy(&S.Pos.x, 3); });
    if (Class == TQuovantaObjectFadeRotationCommand::Class())
        return object([&](const TQuovanta_ObjectDeviceStatus& S) { return copy(&S.Rotation.x, 3); });
    if (Class == TQuovantaObjectFadeScaleCommand::Class())
        return object([&](const TQuovanta_ObjectDeviceStatus& S) { return copy(&S.Scale.x, 3); });
    if (Class == TQuovantaShaderFadeAllValuesCommand::Class())
        return object([&](const TQuovanta_ObjectDeviceStatus& S) {
            return copy(S.ShaderFadeParameterStatus.fShaderVariable.data(), QuovantaShaderFadeAllValuesCount);
        });

    // The other devices keep no published copy: only the frame's passes
    // write them, under the frame's device-list lock. The values are copied
    // under it too (a track that inserts holds the command lists, which
    // keeps a frame from taking it in the first place).
    const TFrameUpdatesHold hold(*this, std::chrono::milliseconds(2000));
    // If the lock cannot be had within two seconds, the answer is false, the same as for a class
    // without values. When it is held, it stays so until the method returns and thus covers all
    // the copies below.
    if (!hold.Held())
        return false;
    // There is only one global device, so Address plays no part for the next three classes, though
    // it had to pass the range test at the top.
    const TQuovanta_GlobalDeviceStatus& g = FQuovanta_GlobalDevice->Status.S;
    if (Class == TQuovantaGlobalFadeBackgroundColorCommand::Class())
        return copy(&g.Background_Color.r, 3);
    if (Class == TQuovantaGlobalFadeBackgroundAlphaCommand::Class())
        return copy(&g.Background_Color.a, 1);
    if (Class == TQuovantaGlobalFadeDrawBackbufferTextureToBackbufferMotionBlurFactorCommand::Class())
        return copy(&g.DrawBackbufferTextureToBackbuffer_BlurFactor, 1);
    const TQuovanta_MaskCoordsDeviceStatus& mask = FQuovanta_MaskCoordsDevice[k]->Status;
    if (Class == TQuovantaMaskCoordsFadePositionCommand::Class())
        return copy(&mask.Pos.u, 2);
    if (Class == TQuovantaMaskCoordsFadeRotationCommand::Class())
        return copy(&mask.Rotation, 1);
    if (Class == TQuovantaMaskCoordsFadeScaleCommand::Class())
        return copy(&mask.Scale.u, 2);
    const TQuovanta_ModifierDeviceStatus& modifier = FQuovanta_ModifierDevice[k]->Status;
    if (Class == TQuovantaModifierFadeEffectFactorCommand::Class())
        return copy(&modifier.EffectFactor, 1);
    if (Class == TQuovantaModifierFadeEffectOffsetCommand::Class())
        return copy(&modifier.EffectOffset, 1);
    if (Class == TQuovantaModifierFadePositionCommand::Class())
        return copy(&modifier.Pos.u, 2);
    if (Class == TQuovantaModifierFadeRotationCommand::Class())
        return copy(&modifier.Rotation, 1);
    if (Class == TQuovantaModifierFadeScaleCommand::Class())
        return copy(&modifier.Scale.u, 2);
    const TQuovanta_LightDeviceStatus& light = FQuovanta_LightDevice[k]->Status;
    if (Class == TQuovantaLightFadeColorCommand::Class())
        return copy(&light.DiffuseColor.r, 3);
    if (Class == TQuovantaLightFadeParametersCommand::Class())
        return copy(&light.Range, QuovantaLightFadeParametersCount);
    if (Class == TQuovantaLightFadePositionCommand::Class())
        return copy(&light.Position.x, 3);
    if (Class == TQuovantaLightFadeRotationCommand::Class())
        return copy(&light.Direction.x, 3);
    const TQuovanta_FogDeviceStatus& fog = FQuovanta_FogDevice[k]->Status;
    if (Class == TQuovantaFogFadeColorCommand::Class())
        return copy(&fog.Color.r, 3);
    if (Class == TQuovantaFogFadeParametersCommand::Class())
        return copy(&fog.Density, 3);
    // The camera as the scene shows it, flown by the operator in free-camera
    // mode.
    const TQuovanta_SceneDeviceStatus& scene = FQuovanta_SceneDevice[k]->Status.S;
    if (Class == TQuovantaSceneCameraFadePositionCommand::Class())
        return copy(&scene.Camera.Camera.Pos.x, 3);
    if (Class == TQuovantaSceneCameraFadeRotationCommand::Class())
        return copy(&scene.Camera.Camera.Rotation.x, 3);
    if (Class == TQuovantaSceneFadeParametersCommand::Class())
        return copy(&scene.FadeParametersStatus.ViewingAngle, 3);
    return false;
}

bool TQuovantaManager::CurrentSetParametersStatus(int32_t Address, TZRL_SetParametersStatus& Status) {
    TQuovanta_ObjectDevice* device = GetQuovanta_ObjectDevice(Address);
    if (!device)
        return false;
    // Taken from the published copy, so the frame's lock is not needed here. Without a device at
    // the address Status stays unchanged.
    Status = device->PublishedStatus().SetParametersStatus;
    return true;
}

void TQuovantaManager::SetQuovanta_ActiveSceneDevice(TQuovanta_SceneDevice* Value) {
    // Null is ignored, so once the constructor has made scene 0 active there is an active scene
    // until the destructor clears it.
    if (!Value || Value == FQuovanta_ActiveSceneDevice)
        return;
    // The old and the new scene both change how they are shown, so both get their display flags
    // set.
    for (TQuovanta_SceneDevice* d : {FQuovanta_ActiveSceneDevice, Value}) {
        if (!d)
            continue;
        d->SetNeedsDisplayTrack(true);
        d->SetNeedsDisplayDevSettings(true);
        d->SetNeedsDisplayDevState(true);
    }
    FQuovanta_ActiveSceneDevice = Value;
    // Raised after the new pointer is in place, so that code which reacts to a changed number
    // finds the new scene.
    FCameraModeChangedTag.fetch_add(1);
}

void TQuovantaManager::SetActually_Selected_ObjectDevice(TQuovanta_ObjectDevice* Value) {
    // Null is a valid value here, in contrast to the active scene: it means that no object device
    // is selected, for which SelectedObjectDevice gives -1.
    if (Value == FActually_Selected_ObjectDevice)
        return;
    for (TQuovanta_ObjectDevice* d : {FActually_Selected_ObjectDevice, Value}) {
        if (!d)
            continue;
        d->SetNeedsDisplayTrack(true);
        d->SetNeedsDisplayDevSettings(true);
    }
    FActually_Selected_ObjectDevice = Value;
}

int32_t TQuovantaManager::SelectedObjectDevice() const {
    return FActually_Selected_ObjectDevice ? FActually_Selected_ObjectDevice->Address() : -1;
}

void TQuovantaManager::ObjectDeviceSelectionChanged(TCustom_Device* Device) {
    const TGlobalMediaManager* gmm = GlobalMediaManager();
    // While the media manager has device updates switched off, changes of the selection are not
    // followed and the last selected device stays.
    if (!gmm || !gmm->GetUpdateDevices())
        return;
    auto* object = dynamic_cast<TQuovanta_ObjectDevice*>(Device);
    // The selection becomes null when the reporting device is no longer selected or is not an
    // object device.
    SetActually_Selected_ObjectDevice(object && object->Selected() ? object : nullptr);
}

// ---------------------------------------------------------------------------
// Settings exchanged with the project, and the project's values

TQuovantaManagerSettings TQuovantaManager::GetSettings() const {
    TQuovantaManagerSettings result = FSettings;
    // The copy that is returned points to this record, which the manager owns. The next
    // GetSettings call overwrites it and it ends with the manager, so a caller who wants to keep
    // the values longer must copy them.
    FGlobalDeviceSettings->CopyDataFrom(FQuovanta_GlobalDevice->Settings());
    result.GlobalDeviceSettings = FGlobalDeviceSettings.get();
    result.GlobalDeviceCustomSettings = FQuovanta_GlobalDevice->CustomSettings();
    for (size_t i = 0; i < size_t(DeviceCount); ++i) {
        result.ObjectDeviceSettings[i] = FQuovanta_ObjectDevice[i]->Settings();
        result.ObjectDeviceCustomSettings[i] = FQuovanta_ObjectDevice[i]->CustomSettings();
    }
    return result;
}

void TQuovantaManager::SetSettings(const TQuovantaManagerSettings& Value) {
    // The transport is stopped while the devices take their new settings, and afterwards returns
    // to the status it had, also when an exception passes through.
    const TMediaStatus remembered = FStatus.load();
    if (remembered != msStopped)
        SetStatus(msStopped);
    try {
        // The screen is on only when switching it on worked: the outcome of
        // SetEnabled stands, not the value asked for.
        SetEnabled(Value.Enabled);
        FQuovanta_GlobalDevice->SetCustomSettings(Value.GlobalDeviceCustomSettings);
        if (Value.GlobalDeviceSettings)
            FQuovanta_GlobalDevice->Settings().CopyDataFrom(*Value.GlobalDeviceSettings);
        // Activated only after the custom and the display settings are in place, so that the new
        // values are the ones that take effect.
        FQuovanta_GlobalDevice->Activate();
        for (size_t i = 0; i < size_t(DeviceCount); ++i) {
            FQuovanta_ObjectDevice[i]->SetSettings(Value.ObjectDeviceSettings[i]);
            // The record names its address; one written for another address
            // (or a default one) must not move the device there.
            TDevice_CustomSettings custom = Value.ObjectDeviceCustomSettings[i];
            custom.FAddress = int32_t(i);
            FQuovanta_ObjectDevice[i]->SetCustomSettings(custom);
        }
        FRenderer->SetNeedsAdjustGlobalViewPort(true);
    } catch (...) {
        // Only the transport is put back. Devices that were set before the exception keep their
        // new settings, and the caller gets the exception.
        SetStatus(remembered);
        throw;
    }
    SetStatus(remembered);
}

// The order in which the devices write and read their project sections.
void TQuovantaManager::ForEachDeviceInProjectOrder(const std::function<void(TCustom_Device&)>& Action) {
    // Saving and loading both run through this method, so they cannot differ in their order. A new
    // kind of device has to be added here to be stored at all.
    Action(*FQuovanta_GlobalDevice);
    for (auto& d : FQuovanta_ObjectDevice)
        Action(*d);
    for (auto& d : FQuovanta_MaskCoordsDevice)
        Action(*d);
    for (auto& d : FQuovanta_ModifierDevice)
        Action(*d);
    for (auto& d : FQuovanta_LightDevice)
        Action(*d);
    for (auto& d : FQuovanta_FogDevice)
        Action(*d);
    for (auto& d : FQuovanta_SceneDevice)
        Action(*d);
}

void TQuovantaManager::SaveValues(TSectionItemDatei& ProjektDatei) {
    ProjektDatei.WriteBoolean(SettingsSection, QStringLiteral("Enabled"), Enabled());
    ProjektDatei.WriteInteger(SettingsSection, QStringLiteral("ActualCamera"),
                              FQuovanta_ActiveSceneDevice ? FQuovanta_ActiveSceneDevice->Address() : 0);
    ForEachDeviceInProjectOrder([&](TCustom_Device& Device) { Device.SaveValues(ProjektDatei); });
}

void TQuovantaManager::LoadValues(TSectionItemDatei& ProjektDatei) {
    // Read first but applied only after the devices have loaded their own values. A project
    // without this entry gives 0 and so selects the scene of address 0.
    const int64_t camera = ProjektDatei.ReadInteger(SettingsSection, QStringLiteral("ActualCamera"), 0);
    ForEachDeviceInProjectOrder([&](TCustom_Device& Device) { Device.LoadValues(ProjektDatei); });
    // An address outside 0..299 names no scene: the active one stays.
    if (camera >= 0 && camera < DeviceCount)
        SetQuovanta_ActiveSceneDevice(GetQuovanta_SceneDevice(int32_t(camera)));
}

// ---------------------------------------------------------------------------
// Display settings

bool TQuovantaManager::UseMultithreading() const {
    return FRenderer->FUseMultithreading.load();
}

void TQuovantaManager::SetUseMultithreading(bool Value) {
    FRenderer->FUseMultithreading.store(Value);
}

void TQuovantaManager::SetUseMultithreading_nCoresNOTtoUse(int32_t Value) {
    // With 8 cores, a value of 1 leaves 7 helper threads in use, 20 is cut to 8 and leaves none,
    // and -3 becomes 0 and uses all 8. Before the pool exists only the number is kept, and the
    // constructor hands it over later.
    const int32_t stored = std::clamp(Value, 0, FNumCores);
    FUseMultithreading_nCoresNOTtoUse.store(stored);
    if (FRenderHelperThreadManager)
        FRenderHelperThreadManager->SetRenderPrepareHelperThreadCount_Used(FNumCores - stored);
}

void TQuovantaManager::ChangeUsed_MaxPictureSize(int32_t newWidth, int32_t newHeight) {
    // The setters run only if at least one side differs, so a repeated call with the same size has
    // no effect.
    if (newWidth != FMaxPictureWidth || newHeight != FMaxPictureHeight) {
        SetMaxPictureWidth(newWidth);
        SetMaxPictureHeight(newHeight);
    }
}

void TQuovantaManager::SetDoDrawBackBufferRect_UntilTime(bool Value) {
    FDoDrawBackBufferRect_UntilTime = Value;
    FRenderer->FDoDrawBackBufferRect.store(Value);
}

void TQuovantaManager::SetVSync(bool Value) {
    FVSync = Value;
    FRenderer->SetVSync(Value);
}

void TQuovantaManager::SetHideMouseInFullscreen(bool Value) {
    FHideMouseInFullscreen = Value;
    FRenderer->SetHideCursor(Value);
}

void TQuovantaManager::SetStretchOutputToScreen(bool Value) {
    FStretchOutputToScreen = Value;
    FRenderer->SetStretchOutput(Value);
}

void TQuovantaManager::BrightnessFullscreen_Change(int32_t Delta) {
    FRenderer->SetBrightness_FullScreen(FRenderer->FBrightness_FullScreen.load() + Delta);
}

void TQuovantaManager::BrightnessFullscreen_Default() {
    FRenderer->SetBrightness_FullScreen(255);
}

void TQuovantaManager::Toggle_BlendOutScreen() {
    FRenderer->SetBlendOutScreen(!FRenderer->FBlendOutScreen.load());
}

// Needs the renderer, and goes through the setters that also reach the pool. The constructor may
// call it twice, so it has to overwrite whatever stored settings have left behind.
void TQuovantaManager::SetStandardSettings() {
    TZRL_D3D_Renderer& r = *FRenderer;
    SetHideMouseInFullscreen(true);
    FMouseHidingDelay = 2000;
    SetVSync(true);
    FDisplay_PlayStatus = true;
    r.SetRenderPriority(TThreadPriority::tpHighest);
    r.SetObjectLoaderPriority(TThreadPriority::tpHigher);
    r.SetSyncToRasterStatus(false);
    r.FSyncToRasterStatusOffset.store(0);
    r.SetWFG_WaitForGPU(true);
    r.SetRenderSleepTime_MaxWFG(-1);
    FRenderSleepTime_Always_ON = true;
    FRenderSleepTime_Always = -1;
    r.SetForceSoftwareVertexProcessing(false);
    // A machine with one core works without multithreading. With 8 cores it is on, and the next
    // line keeps one core free, which leaves 7 helper threads.
    SetUseMultithreading(FNumCores > 1);
    SetUseMultithreading_nCoresNOTtoUse(1);
    r.SetUseTextureCaching(true);
    r.SetUseDisableDriverManagementEx(true);
    r.SetUseFullDesktopSizedBackbuffer(true);
    FColormanagementShaderStatus = DefaultColormanagementShaderStatus();
    r.SetUsed_MultisamplingType(D3DMULTISAMPLE_TYPE(4));
    r.SetUsed_MultisamplingQuality(0);
    r.SetTransferTexture_BlockSize(1024);
    r.FTransferTexture_EnterCriticalSection_Rendering.store(true);
    r.FTransferTexture_WaitForIdleTime.store(2);
    r.FTransferTexture_SleepAfterTransferTime.store(1);
    r.SetStoppedModeFPS(1);
    // If the renderer reports no monitor ratio, that is 0 or less, 16:9 is assumed. Screen and
    // world get the same ratio, so the standard settings bring no distortion between them.
    const float aspect = r.GetAspectRatio_Monitor() > 0 ? r.GetAspectRatio_Monitor() : 1.7777778f;
    r.SetAspectRatio_Screen(aspect);
    r.SetAspectRatio_World(aspect);
    r.SetAutoCalcAspectRatio(false);
    r.SetUsed_FullscreenMode_Width(0);
    r.SetClipOutputToDevice(false);
    r.SetTriplebuffering(true);
    r.FAutoSelect_Adapter.store(true);
    FMaxPictureWidth = 8160;
    FMaxPictureHeight = 8160;
    FNewImageCOMPRESSED = false;
    FDEF_ImageTextureSize_Index = 9;
    // These three serve the object devices through DefaultRendertargetSize, until the global
    // device has project values to offer.
    FDEF_RendertargetSize_Width = 1920;
    FDEF_RendertargetSize_Height = 1080;
    FDEF_RendertargetSize_OfBackbuffer = true;
    FKeepAspectRatioInWindowMode = true;
    SetStretchOutputToScreen(false);
}

} // namespace marlith
