#pragma once

// The scene manager's devices: one global device and, per object address
// 0..299, a scene, object, mask-coordinate, modifier, light and fog device.
// All six devices of one address share the address's custom-settings entry
// of the manager. Each device holds its status record, starting from the
// renderer's initial record of its kind; the per-frame updates that fill the
// records from the commands under the play position come with each kind.

#include "core/ProgramHooks.h"
#include "interactivity/ZRL_InteractivityManagementClasses.h"
#include "model/commands/Custom_Device.h"
#include "scene/Quovanta_Commands.h"
#include "scene/Quovanta_InteractivityCommands.h"
#include "model/project/ProjektSettings.h"
#include "render/devices/ZRL_Renderer_Types_DeviceStatus.h"

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace marlith {

// The cache lines from Address on, Bytes long, asked for without waiting
// for them.
inline void QuovantaFetchLines(const void* Address, size_t Bytes) {
    const char* p = static_cast<const char*>(Address);
    for (size_t offset = 0; offset < Bytes; offset += 64)
        __builtin_prefetch(p + offset);
}

class TCommandListmanager;
class TCustomCommand;
class TQuovanta_SceneDevice;
class TQuovanta_MaskCoordsDevice;
class TQuovanta_ModifierDevice;
class TQuovanta_LightDevice;
class TQuovanta_FogDevice;
class TZRL_D3D_Renderer;
class TZRL_Object_Drawer;
class TLiveClockStream;
class TLiveClockStream_Slave;
class TQuovantaManager;
class TZRL_Bitmap;
class TZRL_InteractivityValueClass;
class TZRL_ModifierImage_Keeper;
class TZRL_D3D_ImageServer_ModifierImage;
class TWavePeakDataSet;
struct TZRL_D3D_ImageValues;

// The object device's settings (one value per address in the manager's
// settings record).
using TQuovanta_ObjectDeviceSettings = int32_t;

class TQuovanta_GlobalDevice final : public TCustom_Device {
public:
    static const TDeviceControlClassInfo ClassInfoData;
    explicit TQuovanta_GlobalDevice(PDevice_CustomSettings CustomSettings);
    TCustom_DeviceClass ClassInfo() const override { return &ClassInfoData; }

    TQuovanta_CompleteGlobalDeviceStatus Status;
    // The device's settings object (owned).
    TQuovanta_GlobalDeviceSettings& Settings() { return *FSettings; }
    // Pushes the settings object into the running renderer, and takes its
    // default render-target size for the images loaded from then on.
    void Activate();
    // The default render-target size of the settings last activated; false
    // while none were (the scene manager's own defaults serve then).
    bool RendertargetDefaults(bool& OfBackbuffer, int32_t& Width, int32_t& Height) const;
    // The custom settings, then the display settings and the reserved list.
    void SaveValues(TSectionItemDatei& ProjektDatei) override;
    void LoadValues(TSectionItemDatei& ProjektDatei) override;
    // The frame's pass: the background colour and alpha and the backbuffer
    // blur of the global track's commands at APosition, and the capture-input
    // list in force.
    void Update_Device(int64_t APosition);
    // Where the commands are (empty: the show's).
    std::function<TCommandListmanager*()> CommandListManager;

private:
    // The capture-input commands command in force at APosition makes its
    // list the capture manager's current one (none without a command).
    void UpdateCaptureCommands(TCommandListmanager& Commands, int64_t APosition);

    std::unique_ptr<TQuovanta_GlobalDeviceSettings> FSettings;
    // A copy of the settings' render-target defaults for the loader thread,
    // which must not read the settings while the dialog writes them; taken
    // whole under the lock, so that no size mixes two activations.
    mutable std::mutex FRendertargetDefaultsLock;
    bool FRendertargetDefaultsSet = false;
    bool FRendertargetDefault_OfBackbuffer = true;
    int32_t FRendertargetDefault_Width = 1920;
    int32_t FRendertargetDefault_Height = 1080;
    // Compared only, never read: the command whose list was made current.
    const TCustomCommand* FCurrent_QuovantaGlobalSetCaptureCommandsCommand = nullptr;
};

// The scene device's settings: whether its camera is steered by the
// operator's input instead of the camera commands.
struct TQuovanta_SceneDeviceSettings {
    bool FreeCameraMode = false;
};

// The scene and camera of one address (Quovanta_SceneDevice.cpp): viewing
// angle and planes faded from the scene commands, the camera either faded
// from the camera commands or, in free-camera mode, flown with the
// renderer's input controllers (only the active scene's camera moves).
class TQuovanta_SceneDevice final : public TCustom_Device {
public:
    static const TDeviceControlClassInfo ClassInfoData;
    TQuovanta_SceneDevice(int32_t AAddress, PDevice_CustomSettings CustomSettings, std::atomic<int32_t>* Prepared);
    TCustom_DeviceClass ClassInfo() const override { return &ClassInfoData; }
    TQuovanta_CompleteSceneDeviceStatus Status;

    // The manager it belongs to (nullptr: never the active scene, no input).
    void SetManager(TQuovantaManager* Manager) { FManager = Manager; }
    // Where the commands are (empty: the show's).
    std::function<TCommandListmanager*()> CommandListManager;

    TQuovanta_SceneDeviceSettings Settings() const { return FSettings; }
    void SetSettings(const TQuovanta_SceneDeviceSettings& Value);
    bool FreeCameraMode() const { return FSettings.FreeCameraMode; }
    // Switching on makes the next update take over the camera the object
    // is drawn with; the manager counts the cameras in free mode.
    void SetFreeCameraMode(bool Value);
    bool IsActiveScene() const;
    // Free mode with the camera back at the default position.
    void CameraToInitialPosition();
    // Whether the camera's position and rotation are the default ones, as
    // the last frame (or a reset) left them: other threads ask while the
    // frame thread moves the camera.
    bool CameraHasInitialStatus() const;
    void SetEnabled(bool Value) override;
    void SetSelected(bool Value) override;
    // In free-camera mode the camera stays where the operator put it.
    void Reset_Actuals(bool OnlyCommandrelated) override;
    void Reset_Status();
    // Once per frame; aFreeCameraInitialStatus is the scene the calling
    // object is drawn with (may be nullptr). Returns the changed mark.
    bool Update_Device(int64_t APosition, const TQuovanta_SceneDeviceStatus* aFreeCameraInitialStatus);
    // The camera's input rotation of Rotation (degrees): about Z, then Y,
    // then X.
    static TD3DMatrix CameraRotationMatrix(const TD3DVector& Rotation);

private:
    TQuovanta_SceneDeviceSettings FSettings;
    std::atomic<bool> FWasSwitchingToFreeCameraMode{false};
    std::atomic<bool> FIsFirstTimeSwitchingToFreeCameraMode{false};
    std::atomic<bool> FCameraAtInitialStatus{true};
    TQuovantaManager* FManager = nullptr;
    void NoteCameraStatus();
};

class TQuovanta_ObjectDevice final : public TCustom_Device {
public:
    static const TDeviceControlClassInfo ClassInfoData;
    TQuovanta_ObjectDevice(int32_t AAddress, PDevice_CustomSettings CustomSettings, std::atomic<int32_t>* ImagePrepared,
                           std::atomic<int32_t>* DevicePrepared, TDeviceSelectionChangedEvent OnSelectedChange);
    ~TQuovanta_ObjectDevice() override;
    TCustom_DeviceClass ClassInfo() const override { return &ClassInfoData; }

    TQuovanta_ObjectDeviceSettings Settings() const { return FSettings; }
    void SetSettings(TQuovanta_ObjectDeviceSettings Value) { FSettings = Value; }

    TQuovanta_CompleteObjectDeviceStatus Status;
    // The camera the object is drawn with.
    TQuovanta_CompleteSceneDeviceStatus SceneStatus;
    std::atomic<int32_t>* Update_Image_Prepared() const { return FImagePrepared; }

    // ---- The renderer's side (Quovanta_ObjectDevice.cpp) --------------------
    // What the device asks of the program around it. Every member may be
    // empty: no command lists, no other objects, every head visible, no web
    // server.
    struct TEnvironment {
        static constexpr const char* HookOwner = "TQuovanta_ObjectDevice::TEnvironment";
        THook<TCommandListmanager*()> CommandListManager{HookOwner, "CommandListManager"};
        THook<TQuovanta_ObjectDevice*(int32_t Address)> ObjectDevice{HookOwner, "ObjectDevice"};
        // Whether a visible head of the rendered preset is in the list.
        THook<bool(const std::vector<int32_t>& Heads)> IsAVisibleHeadInList{HookOwner, "IsAVisibleHeadInList"};
        // The web commands changed (raises the web server's change tag).
        THook<void()> WebCommandsChanged{HookOwner, "WebCommandsChanged"};
        // Another object that shows a live stream from StartZeit at
        // Position gives its base time: true with BaseTime set.
        THook<bool(int32_t Address, int64_t StartZeit, int64_t Position, std::atomic<int64_t>& BaseTime)>
            FindLiveStreamBaseTime{HookOwner, "FindLiveStreamBaseTime"};
        // The position of live clock stream 0 (empty: the media manager's).
        THook<int64_t()> LiveClockPosition{HookOwner, "LiveClockPosition"};
        // The global device's size of a render target of default size: the
        // output's size (OfBackbuffer) or Width x Height.
        THook<void(bool& OfBackbuffer, int32_t& Width, int32_t& Height)> DefaultRendertargetSize{HookOwner, "DefaultRendertargetSize"};
        // The other devices the object links to by address (nullptr outside
        // 0..299); empty: no such devices.
        THook<TQuovanta_SceneDevice*(int32_t Address)> SceneDevice{HookOwner, "SceneDevice"};
        THook<TQuovanta_MaskCoordsDevice*(int32_t Address)> MaskCoordsDevice{HookOwner, "MaskCoordsDevice"};
        THook<TQuovanta_ModifierDevice*(int32_t Address)> ModifierDevice{HookOwner, "ModifierDevice"};
        THook<TQuovanta_LightDevice*(int32_t Address)> LightDevice{HookOwner, "LightDevice"};
        THook<TQuovanta_FogDevice*(int32_t Address)> FogDevice{HookOwner, "FogDevice"};
        // The aspect ratio the camera projects with (empty: the renderer's
        // corrected screen aspect ratio, 16:9 without a renderer).
        THook<float()> ScreenAspectRatio{HookOwner, "ScreenAspectRatio"};
        // The operator's scaling of the world in multi-head mode, when the
        // rendered preset enables it (empty or no value: none).
        THook<std::optional<float>()> UserWorldScaling{HookOwner, "UserWorldScaling"};
        // Live clock stream 0, the autoscroller's clock's master (empty:
        // the media manager's).
        THook<TLiveClockStream*()> LiveClockStream{HookOwner, "LiveClockStream"};
    };
    void SetEnvironment(TEnvironment Value) { FEnvironment = std::move(Value); }
    // Makes the object drawer of this address on Renderer; DetachRenderer
    // frees it (before the renderer goes). Without a drawer the device
    // chooses its command but shows nothing.
    void AttachRenderer(TZRL_D3D_Renderer* Renderer);
    void DetachRenderer();
    TZRL_Object_Drawer* QuovantaDrawer() const { return FQuovantaDrawer.get(); }
    // The text the device's shown image draws (empty when it shows no text)
    // and setting it; the show network hands texts from server to client.
    QString GetSurfaceFont_TextData() const;
    void SetSurfaceFont_TextData(const QString& Value);

    // The first pass of a frame: the image update and the colour test; true
    // when the object is drawn. Later calls in the same frame return the
    // first call's answer.
    bool Update_Object(int64_t APosition);
    // Chooses the load command at APosition, hands its values to the drawer
    // and says whether the object is drawn. Mode_CheckForAlreadyLoadedObjects
    // runs the body even when it ran this frame and re-decides the command.
    bool Update_Image(int64_t APosition, bool Mode_CheckForAlreadyLoadedObjects);
    // A new frame: the once-per-frame passes may run again.
    void BeginFrame();
    void Reset_Actuals(bool OnlyCommandrelated) override;
    // Reset_Actuals without waiting for the drawer's access area: false,
    // with nothing reset, while another thread (a load) holds it.
    bool TryReset_Actuals(bool OnlyCommandrelated);
    // RefCommand is going: when it is the command in force the device lets
    // it go and empties its image.
    void Reset_StreamingMediaDataObject(TCustomCommand* RefCommand);
    // The address has no commands any more (or the show is gone): the device
    // forgets its commands (without looking at them) and empties its image.
    // It never waits: false, with nothing let go, while another thread (a
    // load) holds the drawer's access area.
    bool TryLetCommandsGo();
    // Reloads the changed image files of the command in force; true when
    // one changed.
    bool Update_Changed_ImageFiles();
    // Gives back the images of earlier hand-overs once the renderer has
    // finished with them.
    void ReleaseFinishedImages();
    // Whether Command may show here: its list of heads is empty or names a
    // visible head.
    bool LoadsOnVisibleHeads(const TCustomCommand* Command) const;
    // The live clock's position at which the live stream of the command in
    // force started, and that stream's start in its media (-1: none).
    int64_t Merker_LiveStreamBaseTime() const { return FMerker_LiveStreamBaseTime.load(); }
    int64_t Merker_LiveStreamStartZeit() const { return FMerker_LiveStreamStartZeit.load(); }
    void SetMerker_LiveStreamBaseTime(int64_t Value) { FMerker_LiveStreamBaseTime.exchange(Value); }
    // The player of the object stopped or was triggered: the next image
    // update takes a new base time.
    void LiveStreamBaseTime_Reset();
    // The level meters of the object's sound on the wave players 0..3
    // (nullptr outside).
    TWavePeakDataSet* GetPeakDataSet(int32_t Index) const;
    // Whether the wave mixer has given that meter its ring.
    bool PeakDataInitialized(int32_t WavePlayerNr) const;
    // Has the wave mixer set that meter up as used, at 40 readings a second.
    void PeakDataUpdateConfiguration(int32_t WavePlayerNr);
    void Draw();

    // ---- The frame's value passes (Quovanta_ObjectDevice_Update.cpp) -------
    // Each of the three runs once per frame (the caller that raises its
    // counter to 1 runs it): the set-parameters command in force and the
    // links it names; the colour, alpha, position, rotation, scale, video
    // offset and render-target fades; the material, autoscroller and shader
    // fades.
    void Update_SetParameters(int64_t APosition);
    void Update_Status(int64_t APosition);
    void Update_FadeParameters(int64_t APosition);
    // The same-address devices and the drawer's per-frame data; returns
    // whether the drawer draws the object (as on entry).
    bool Update_DeviceBasics(int64_t APosition);
    // What the linked mask-coordinate, modifier, light and fog devices
    // changed (once per frame).
    void Update_Device(int64_t APosition);
    // The object's world matrix, on top of its parent's (guarded against
    // cycles of parents).
    void Update_WorldMatrix(int64_t APosition);
    // The camera the object is drawn with and its projected centre.
    void Update_Scene(int64_t APosition, bool SearchRekursive, bool ForcedEnter);
    // A new frame: changed marks and once-per-frame guards are cleared.
    void Reset_Status(bool Forced);
    // The status every reset and fade starts from (full colour and alpha).
    static const TQuovanta_ObjectDeviceStatus& DefaultStatus();
    // The alpha-test reference of a faded single: truncated toward zero and
    // held within 0..255.
    static uint32_t AlphaRefValueOf(float Value);
    // Adds (operation 0) or multiplies (operation 1) a shader channel's
    // values into the variable it is assigned to; other operations and
    // variable numbers of 55 or more change nothing.
    static void CombineShaderChannel(const TZRL_ShaderSetParameter& Assignment, const float* Work,
                                     TZRL_ShaderFadeParametersStatus& Shader);
    // The camera's rotation matrix, direction, up, position and target
    // vectors from its position and rotation (degrees, about Z, then Y,
    // then X).
    static void ComputeCamera(TCameraCompleteStatus& Cam);
    // The object's origin through view and projection, x and y divided by
    // the depth; (0, 0) in x and y for a point at or behind the camera.
    static TD3DVector ProjectedCenter(const TD3DMatrix& WorldView, const TD3DMatrix& Projection);
    // Ends the live input of all six at once (a new load command shows the
    // object as its commands set it).
    void InteractivityValue_Reset();
    // Asks the next frame to compute the object's vertex data again. From
    // any thread and without a lock: the status record belongs to the
    // frame's passes, so the request waits in a flag of its own, which the
    // next object pass takes into the status record (a request made after a
    // frame's preparation is thus not cleared by that frame's end).
    void RequestVertexDataRecalc() { FVertexDataRecalcRequested.store(true, std::memory_order_release); }
    bool VertexDataRecalcRequested() const { return FVertexDataRecalcRequested.load(std::memory_order_acquire); }
    // Flags of the next value passes.
    std::atomic<bool> NeedsUpdate_SetParameters{true};
    std::atomic<bool> NeedsUpdate_CompleteStatus{true};
    // The place in the frame's sorted draw list (-1: not drawn).
    std::atomic<int32_t> Actual_DrawingIndex{-1};
    int32_t Actual_DrawingOrder() const { return FActual_DrawingOrder.load(); }
    TCustomCommand* Actual_ObjectSetParametersCommand() const { return FActual_ObjectSetParametersCommand; }
    // The live-clock base and start time of the stream the object shows
    // (negative: none).
    int64_t LiveStreamBaseTime() const { return FMerker_LiveStreamBaseTime.load(); }
    int64_t LiveStreamStartZeit() const { return FMerker_LiveStreamStartZeit; }

    // The web entry: compares the caller's values with the device's (false
    // when all equal) and copies the device's into them.
    bool KTR_WEB_Server_GetData(bool& CommandInList, QString& Command_ID, QString& Command_MediaType,
                                QString& Command_Commands, QString& Command_Comment);
    void SetKTR_WEB_Server_Command_Commands(const QString& Value);

    TCustomCommand* Actual_LoadObjectCommand() const { return FActual_LoadObjectCommand.load(); }
    TCustomCommand* Actual_LoadObjectCommand_Loaded() const { return FActual_LoadObjectCommand_Loaded.load(); }
    TCustomCommand* Actual_LoadObjectCommand_AtLocator() const { return FActual_LoadObjectCommand_AtLocator.load(); }
    int32_t Actual_IndexObjectToDraw_Ist() const { return FActual_IndexObjectToDraw_Ist.load(); }
    // The values handed to the drawer last.
    const TZRL_D3D_ImageValues& Actual_ImageValues() const;

    // The status as other devices and threads see it: the frame publishes
    // the whole record at points where no pass writes it, so a reader never
    // sees a half-written record nor one that changes while it reads.
    TQuovanta_ObjectDeviceStatus PublishedStatus() const;
    // Whether the published record says the object or its set parameters
    // changed this frame (what a light hanging on the object asks), without
    // a copy of the record.
    bool PublishedStatusChanged() const;
    void PublishStatus();
    // The frame's object pass reads the device's counters, command
    // references and live-input table, and what these point to, scattered
    // over a large record that the rest of the frame pushed out of the
    // cache. Asked for ahead of the pass, all devices one stage after the
    // other (each once the one before arrived), the loads do not wait for
    // each other. Stage 0: the device's own record; 1: what it points to;
    // 2: the drawer's screen image.
    static constexpr int32_t FrameFetchStages = 3;
    void FetchForFrame(int32_t Stage) const;
    // The interactivity value of an object kind (colour, alpha, position,
    // rotation, scaling, shader; nullptr for other kinds).
    TZRL_InteractivityValueClass* InteractivityValue(int32_t Kind) const;
    // What the interactivity limits were published for last.
    TQuovantaInteractivityLimitsState InteractivityLimitsState() const;
    // The autoscroller's clock ("AS" + address on live clock stream 0)
    // while the object scrolls; nullptr otherwise.
    std::shared_ptr<TLiveClockStream_Slave> SlaveLiveClockStream() const;

private:
    struct TImpl;
    bool Update_Image_Body(int64_t APosition, bool CheckMode, bool Result);
    void HandOver(int64_t APosition);
    void EmptyScreenImage();
    void Log(const char* Operation, const QString& Message) const;
    void UpdateWebEntry(int64_t APosition);
    void UpdateLiveStreamBaseTime(TCustomCommand* Candidate, int64_t APosition);
    void UsePermanentImage(TCustomCommand* Command);
    void SetPerHeadVisibility(uint8_t MultiheadVisibility);
    bool LoaderCaughtUp() const;

    TQuovanta_ObjectDeviceSettings FSettings = 0;
    std::array<std::unique_ptr<TWavePeakDataSet>, 4> FPeakData;
    // The value passes' state (Quovanta_ObjectDevice_Update.cpp).
    std::atomic<int32_t> FUpdate_SetParameters_Prepared{0}, FUpdate_Status_Prepared{0},
        FUpdate_FadeParameters_Prepared{0};
    bool FUpdate_WorldMatrix_Rekursion = false;
    bool FUpdate_Scene_Prepared = false;
    std::atomic<int32_t> FActual_DrawingOrder{0};
    TCustomCommand* FActual_ObjectSetParametersCommand = nullptr;
    bool FActual_LightInvertNormalVectors = false;
    // The mask-coordinate status each mask slot copied last.
    std::array<const TQuovanta_MaskCoordsDeviceStatus*, 3> FActual_MaskCoordsSource{};
    // The scene record the camera was taken from last.
    const TQuovanta_SceneDeviceStatus* FActual_SceneSource = nullptr;
    // The camera, planes and output aspect of the last scene step and what
    // was made of them: the camera's vectors and matrix, the view and the
    // projection. The same inputs, bit for bit, give the same results: a
    // frame whose camera did not move takes them over instead of computing
    // them again.
    struct TSceneCameraMemo {
        bool Valid = false;
        TCameraStatus Camera;
        TQuovanta_SceneFadeParameters Planes;
        float Aspect = 0.0f;
        TCameraCompleteStatus Computed;
        TD3DMatrix View, Projection;
    };
    TSceneCameraMemo FSceneCameraMemo;
    std::atomic<int32_t>* FImagePrepared;
    // The address the device was made for, its place in the manager's table
    // for good: the frame passes read it without the device records' lock,
    // which every device of the program shares.
    int32_t FOwnAddress = 0;
    std::atomic<int32_t> FUpdate_Object_Prepared{0};
    std::atomic<bool> FVertexDataRecalcRequested{false};
    std::atomic<int32_t> FOwnImagePrepared{0};
    TEnvironment FEnvironment;
    std::unique_ptr<TZRL_Object_Drawer> FQuovantaDrawer;
    std::unique_ptr<TImpl> FImpl;
    // Written by the frame's object pass, read by the track headers on the
    // main thread.
    std::atomic<TCustomCommand*> FActual_LoadObjectCommand_AtLocator{nullptr};
    std::atomic<TCustomCommand*> FActual_LoadObjectCommand{nullptr};
    std::atomic<TCustomCommand*> FActual_LoadObjectCommand_Loaded{nullptr};
    int32_t FActual_IndexObjectToDraw_Soll = 0;
    std::atomic<int32_t> FActual_IndexObjectToDraw_Ist{0};
    int32_t FActualObjectID_ObjectToDraw = -1;
    int64_t Update_Image_OldPosition = 0;
    std::atomic<int64_t> FMerker_LiveStreamBaseTime{-1};
    std::atomic<int64_t> FMerker_LiveStreamStartZeit{-1};
    bool FHTTPServer_ObjectLoadedAndWithinDrawArea = false;
    bool FHTTPServer_MerkerForObjectLoadedAndWithinDrawArea = false;
    TCustomCommand* FHTTPServer_MerkerTheCommand = nullptr;
    int32_t FHTTPServer_MerkerObjectID = -1;
    // The change count of the loaded command's list when the web entry was
    // last built: an edit of the command (its comment) counts there.
    int32_t FHTTPServer_MerkerListChangedTag = -1;
    std::mutex FKTR_WEB_Server_CS;
    bool FKTR_WEB_Server_CommandInList = false;
    QString FKTR_WEB_Server_Command_ID, FKTR_WEB_Server_Command_MediaType, FKTR_WEB_Server_Command_Commands,
        FKTR_WEB_Server_Command_Comment;
    // Guards the command references against a command that is going while
    // a frame looks at it.
    std::recursive_mutex FCommandRefs_CS;
    // Reset_Actuals waiting at most TimeOut ms (ZRL_WaitInfinite: no limit)
    // for the drawer's access area; false, with nothing reset, without it.
    bool ResetActuals_Within(bool OnlyCommandrelated, int64_t TimeOut);
    mutable std::mutex FPublishedStatus_CS;
    TQuovanta_ObjectDeviceStatus FPublishedStatus;
    std::array<std::unique_ptr<TZRL_InteractivityValueClass>, InteractivityValueClassTypeCount> FInteractivityValues;
    TQuovantaInteractivityLimitsState FInteractivityLimits;
    // The autoscroller's clock and the stream it was added to.
    mutable std::mutex FSlaveLiveClockStream_CS;
    std::shared_ptr<TLiveClockStream_Slave> FSlaveLiveClockStream;
    TLiveClockStream* FSlaveLiveClockStreamOwner = nullptr;
    void Update_AutoscrollerClock();
    void ReleaseAutoscrollerClock();
};

// The mask coordinates of one address (Quovanta_MaskModifierDevices.cpp):
// position, scale and rotation of a mask texture faded from the
// mask-coordinate commands.
class TQuovanta_MaskCoordsDevice final : public TCustom_Device {
public:
    static const TDeviceControlClassInfo ClassInfoData;
    TQuovanta_MaskCoordsDevice(int32_t AAddress, PDevice_CustomSettings CustomSettings, std::atomic<int32_t>* Prepared,
                               std::atomic<bool>* StatusChanged);
    ~TQuovanta_MaskCoordsDevice() override;
    TCustom_DeviceClass ClassInfo() const override { return &ClassInfoData; }
    TQuovanta_MaskCoordsDeviceStatus Status;
    std::atomic<bool>* StatusChanged() const { return FStatusChanged; }
    // Where the commands are (empty: the show's).
    std::function<TCommandListmanager*()> CommandListManager;
    // A mask-coordinate device never holds the active mask coordinates.
    bool IsActiveMaskCoords() const { return false; }
    // The operator's inputs of position, rotation and scaling.
    TZRL_InteractivityValueClass* InteractivityValue_Position() const { return FInteractivityValue_Position.get(); }
    TZRL_InteractivityValueClass* InteractivityValue_Rotation() const { return FInteractivityValue_Rotation.get(); }
    TZRL_InteractivityValueClass* InteractivityValue_Scaling() const { return FInteractivityValue_Scaling.get(); }
    void SetEnabled(bool Value) override;
    void Reset_Actuals(bool OnlyCommandrelated) override;
    void Reset_Status();
    // Once per frame; returns the changed mark.
    bool Update_Device(int64_t APosition);

private:
    std::atomic<bool>* FStatusChanged;
    std::unique_ptr<TZRL_InteractivityValueClass> FInteractivityValue_Position, FInteractivityValue_Rotation,
        FInteractivityValue_Scaling;
};

// The modifier image of one address (Quovanta_MaskModifierDevices.cpp): the
// image of the modifier command in force (kept up to 5 s past its end),
// its target, source and addressing, and its faded effect values.
class TQuovanta_ModifierDevice final : public TCustom_Device {
public:
    static const TDeviceControlClassInfo ClassInfoData;
    TQuovanta_ModifierDevice(int32_t AAddress, PDevice_CustomSettings CustomSettings, std::atomic<int32_t>* Prepared,
                             std::atomic<bool>* StatusChanged);
    ~TQuovanta_ModifierDevice() override;
    TCustom_DeviceClass ClassInfo() const override { return &ClassInfoData; }
    // The complete record the image objects read; Status is its S.
    TQuovanta_CompleteModifierDeviceStatus CompleteStatus;
    TQuovanta_ModifierDeviceStatus& Status = CompleteStatus.S;
    std::atomic<bool>* StatusChanged() const { return FStatusChanged; }

    // Where the commands are (empty: the show's).
    std::function<TCommandListmanager*()> CommandListManager;
    // The image of a modifier command (empty or nullptr: none).
    std::function<TZRL_Bitmap*(TCustomCommand* Command)> CommandBitmap;
    // Gives the device its renderer's modifier image (nullptr: none).
    void AttachRenderer(TZRL_D3D_Renderer* Renderer);
    void DetachRenderer();
    TZRL_D3D_ImageServer_ModifierImage* ScreenModifierImage() const;
    // Written by the frame's passes, read by the main thread (the media
    // manager's reload of a changed file, the scan for changed files).
    TCustomCommand* Actual_ModifierLoadImageCommand() const { return FActual_ModifierLoadImageCommand.load(); }
    TZRL_Bitmap* Actual_ModifierImage() const { return FActual_ModifierImage; }
    // The identity the renderer's modifier image tells commands apart by:
    // the command's GUID and the address, never mixed up.
    static int64_t ModifierIdentity(int32_t CommandGUID, int32_t Address);

    void SetEnabled(bool Value) override;
    void Reset_Actuals(bool OnlyCommandrelated) override;
    void Reset_Status();
    // Chooses the modifier command at APosition and assigns its image; true
    // when a command is in force or the choice changed.
    bool Update_ModifierImageFile(int64_t APosition, bool Mode_CheckForAlreadyLoadedObjects);
    // Once per frame; returns the changed flag (always set while disabled).
    bool Update_Device(int64_t APosition);

private:
    bool Changed() const { return FStatusChanged ? FStatusChanged->load() : FOwnChanged.load(); }
    void SetChanged(bool Value);
    void FadeStep(TCommandListmanager& Commands, int64_t APosition);
    std::atomic<bool>* FStatusChanged;
    std::atomic<bool> FOwnChanged{false};
    std::unique_ptr<TZRL_ModifierImage_Keeper> FModifierImage_Keeper;
    TZRL_Bitmap* FActual_ModifierImage = nullptr;
    std::atomic<TCustomCommand*> FActual_ModifierLoadImageCommand{nullptr};
    TCustomCommand* LastActual_ModifierLoadImageCommand = nullptr;
    // Whether the address was switched on when the image in force was
    // taken: the six devices of an address share that switch, so it may
    // change through another of them without this device being told.
    bool FActual_ModifierImageEnabled = false;
};

// The light of one address (Quovanta_LightFogDevices.cpp): type, shadows
// and connection from the light mode command in force, colour, position,
// direction and the 27 parameters faded. It follows its commands also
// while disabled.
class TQuovanta_LightDevice final : public TCustom_Device {
public:
    static const TDeviceControlClassInfo ClassInfoData;
    TQuovanta_LightDevice(int32_t AAddress, PDevice_CustomSettings CustomSettings, std::atomic<int32_t>* Prepared);
    TCustom_DeviceClass ClassInfo() const override { return &ClassInfoData; }
    // The complete record the image objects read (and store the light's
    // actual position, direction and world matrix in); Status is its S.
    TQuovanta_CompleteLightDeviceStatus CompleteStatus;
    TQuovanta_LightDeviceStatus& Status = CompleteStatus.S;
    // Where the commands are (empty: the show's).
    std::function<TCommandListmanager*()> CommandListManager;
    TCustomCommand* Actual_SetModeCommand() const { return FActual_SetModeCommand; }
    void SetEnabled(bool Value) override;
    void SetSelected(bool Value) override;
    void Reset_Actuals(bool OnlyCommandrelated) override;
    void Reset_Status();
    // Once per frame; returns the changed mark.
    bool Update_Device(int64_t APosition);

private:
    TCustomCommand* FActual_SetModeCommand = nullptr;
};

// The fog of one address (Quovanta_LightFogDevices.cpp); a disabled fog
// keeps its last values.
class TQuovanta_FogDevice final : public TCustom_Device {
public:
    static const TDeviceControlClassInfo ClassInfoData;
    TQuovanta_FogDevice(int32_t AAddress, PDevice_CustomSettings CustomSettings, std::atomic<int32_t>* Prepared);
    TCustom_DeviceClass ClassInfo() const override { return &ClassInfoData; }
    TQuovanta_FogDeviceStatus Status;
    // Where the commands are (empty: the show's).
    std::function<TCommandListmanager*()> CommandListManager;
    TCustomCommand* Actual_SetModeCommand() const { return FActual_SetModeCommand; }
    void SetEnabled(bool Value) override;
    void Reset_Actuals(bool OnlyCommandrelated) override;
    void Reset_Status();
    // Once per frame; returns the changed mark.
    bool Update_Device(int64_t APosition);

private:
    TCustomCommand* FActual_SetModeCommand = nullptr;
};

// The command lists a device reads: Source's when given, else the show's.
TCommandListmanager* DeviceCommandLists(const std::function<TCommandListmanager*()>& Source);

// The frame passes of the scene, fog, modifier, light and mask-coordinate
// devices of an object's address (Quovanta_SceneDevice.cpp): their status
// is reset at the start of a frame, and their updates run with the
// object's.
void ResetSameAddressDevices(const TQuovanta_ObjectDevice::TEnvironment& Devices, int32_t Address);
void UpdateSameAddressDevices(const TQuovanta_ObjectDevice::TEnvironment& Devices, int32_t Address,
                              int64_t APosition);

// What the load commands ask of the object devices: a changed command is
// taken again, a command that goes is let go, and its images take the
// renderer's texture format. The scene manager installs it (with its own
// settings for new images on top).
class TQuovantaObjectDeviceHooks : public TQuovantaCommandHooks {
public:
    TQuovantaObjectDeviceHooks(std::function<TQuovanta_ObjectDevice*(int32_t Address)> Device,
                               std::function<TZRL_D3D_Renderer*()> Renderer);
    void ForceUpdateToDevice(int32_t Address, bool ForceReload) override;
    void LoadObjectCommandReleased(TCustomCommand* Command, int32_t Address) override;
    int32_t ImageTextureFormat(uint8_t AlphaCalcMethod, bool Compressed) override;
    float WorldAspectRatio() override;
    bool MaxTextureSize(uint32_t& Width, uint32_t& Height) override;
    void RemovePermanentObject(const QString& IDString) override;

private:
    std::function<TQuovanta_ObjectDevice*(int32_t Address)> FDevice;
    std::function<TZRL_D3D_Renderer*()> FRenderer;
};

} // namespace marlith
