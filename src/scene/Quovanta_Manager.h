#pragma once

// The owner of the display engine: the renderer, the global device and the
// 300 devices of each kind, the render-prepare worker pool and the display
// settings. The media manager creates one at start-up, hands it the output
// window, calls Finished_Initialization once the windows exist, sets the
// transport status and the play position as they change, exchanges the
// settings with the project and frees it after Before_ShutDown.

#include "core/ProgramHooks.h"
#include "model/clock/GlobalMedia_Manager_Interfaces.h"
#include "model/project/ProjektSettings.h"
#include "render/devices/ZRL_Renderer_Types.h"
#include "scene/Quovanta_Devices.h"

#include <QDateTime>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWindow>
#include <QObject>
#include <QTimer>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

class QWindow;

namespace marlith {

namespace os {
class IScreenSaverInhibitor;
}

class TZRL_D3D_Renderer;
class TZRL_RenderWindow;
class TZRL_RenderPrepareHelperThreadManager;
class TQuovanta_ImageDeviceDirectory;
class TZRLClock;
class TQuovantaCommandHooks;
class TCommandListmanager;
class TCommandList;
class TCustomSubTrackFadeValuesCommand;
class TQuovantaModifierImages;
class TQuovantaMediaDevices;

using PQuovantaManagerSettings = TQuovantaManagerSettings*;

// Per-address once-per-frame counters handed to the devices. The workers
// update the devices of different addresses at the same time: the counters
// of one address share a cache line of their own, so that neighbouring
// addresses do not pass a line between the cores.
struct TQuovanta_Manager_All_ParamsPrepared_Vars {
    struct alignas(64) TAddress {
        std::atomic<int32_t> Object_Update_Image_Prepared{0}, Object_Update_Device_Prepared{0}, Scene_ParamsPrepared{0},
            MaskCoords_ParamsPrepared{0}, Modifier_ParamsPrepared{0}, Light_ParamsPrepared{0}, Fog_ParamsPrepared{0};
    };
    std::array<TAddress, TMediaQuovantaManager::DeviceCount> Addresses{};
    void ZeroFill();
};

// Per-address status-changed flags of the mask-coordinate and modifier
// devices, one cache line per address as above.
struct TQuovanta_Manager_AllStatusChanged_Vars {
    struct alignas(64) TAddress {
        std::atomic<bool> MaskCoords_StatusChanged{false}, Modifier_StatusChanged{false};
    };
    std::array<TAddress, TMediaQuovantaManager::DeviceCount> Addresses{};
    void ZeroFill();
};

// What the manager is made with; tests replace the machine's parts.
struct TQuovantaManagerOptions {
    // Processor cores to plan the worker pool for (0: the machine's).
    int32_t NumCores = 0;
    // The renderer's clock (nullptr: the program clock).
    TZRLClock* Clock = nullptr;
    // Holds the screen saver off (nullptr: the session bus's).
    std::shared_ptr<os::IScreenSaverInhibitor> ScreenSaver;
    // Makes the renderer's window of the output window (nullptr: a Qt
    // render window over it).
    std::function<std::shared_ptr<TZRL_RenderWindow>(QWindow*)> RenderWindowFactory;
    // Set on the renderer before anything else touches it (the render
    // device maker in tests).
    std::function<void(TZRL_D3D_Renderer&)> PrepareRenderer;
};

class TQuovantaManager : public QObject, public TMediaQuovantaManager, public TQuovantaManagerSettingsExchange {
public:
    static constexpr const char* HookOwner = "TQuovantaManager";
    explicit TQuovantaManager(TQuovantaManagerOptions Options = {});
    ~TQuovantaManager() override;
    TQuovantaManager(const TQuovantaManager&) = delete;
    TQuovantaManager& operator=(const TQuovantaManager&) = delete;

    // ---- Life cycle -------------------------------------------------------
    bool CheckSystemSettings(QString& /*ErrorText*/) const { return true; }
    // The window drawn into; its windowed appearance is remembered.
    void SetOutputForm(QWindow* Window);
    // The same with a window the manager keeps until it is freed.
    void AdoptOutputForm(std::unique_ptr<QWindow> Window);
    // The same with an output form of the window layer: the manager keeps
    // Form until it is freed, Window is the form's top-level window, and
    // RenderWindowFactory makes the renderer's window over the form's
    // drawing surface.
    void AdoptOutputForm(std::unique_ptr<QObject> Form, QWindow* Window,
                         std::function<std::shared_ptr<TZRL_RenderWindow>(QWindow*)> RenderWindowFactory);
    QObject* OutputFormObject() const { return FOwnedOutputFormObject.get(); }
    QWindow* OutputForm() const { return FOutputForm; }
    // The seed's name for the output window.
    QWindow* OutputWindow() const { return FOutputForm; }
    void Finished_Initialization() override;
    bool HasFinished_Initialization() const { return FFinished_Initialization; }
    void IdleAction(QObject* Sender, int64_t IdleTime) override;
    // Publishes for the frame thread what the overlay of object status
    // shows: whether the timeline edits (not locked), the selected object
    // devices and the selected light command with its range. Main thread.
    void PublishOverlaySelection();
    void Before_ShutDown() override;
    void ReInitialize();
    // Every object's image loads again (while enabled): the object devices
    // read their changed image files again, then each screen image reloads
    // in full (ForceUpdateOnly, or Shift held while the program is active:
    // an update where the loader can) and its device updates; the modifier
    // devices update too.
    void ForceReloadObjects(bool ForceUpdateOnly);
    // The renderer unloads all its objects (while enabled); with
    // SelectedAndWithinLocatorONLY only the objects whose loaded command is
    // selected and covers the play position, which then start over.
    void UnLoadObjects(bool SelectedAndWithinLocatorONLY);
    // Every object's and modifier's screen image lets its content go.
    void ForceUnloadObjects();

    // ---- State ------------------------------------------------------------
    bool Enabled() const override { return FEnabled.load(); }
    void SetEnabled(bool Value);
    TMediaStatus Status() const { return FStatus.load(); }
    void SetStatus(TMediaStatus Value) override;
    int64_t PlayPosition() const { return FPlayPosition.load(); }
    int64_t PlayPositionMS() const { return FPlayPosition.load() / 10000; }
    void SetPlayPosition(int64_t Position) override;
    bool Display_PlayStatus() const { return FDisplay_PlayStatus; }
    void SetDisplay_PlayStatus(bool Value);
    bool FullScreen() const { return FFullScreen.load(); }
    // Switches the output between fullscreen and its window. With an output
    // window, fullscreen hides the program's other windows on its screen
    // (HideWindowsForFullScreen), keeps the window's look and place and
    // makes it borderless for the renderer's re-initialisation to lay over
    // the screen; windowed gives both back. While the output is on, the
    // renderer is re-initialised at once.
    void SetFullScreen(bool Value);
    THook<void(QWindow* Output)> HideWindowsForFullScreen{HookOwner, "HideWindowsForFullScreen"};
    THook<void()> ShowWindowsAfterFullScreen{HookOwner, "ShowWindowsAfterFullScreen"};
    // An output window of widgets keeps and gives back its own look and
    // place (its flags and geometry are the widget's, not its native
    // window's); unset, the native window's are kept here.
    THook<void(bool FullScreen)> SetOutputFullScreenLook{HookOwner, "SetOutputFullScreenLook"};
    bool RendererAnyObjectLoadingOrBusy() override;

    // ---- Objects ------------------------------------------------------------
    // Reloads the changed images of every object device; true when one
    // changed. False while the program is not the active application or the
    // screen is off.
    bool UpdateChangedAndFreeUnusedImages();
    // Starts the image cache's scan for unused images.
    void ForceFreeUnusedImages();
    // Called (on the frame thread) when an object's web entry changed; the
    // web server raises its change tag with it.
    void SetWebCommandsChangedHook(std::function<void()> Hook);
    void BreakSlowSpeedRenderingWait() override;

    // ---- The frame (Quovanta_UsedDevices.cpp) -------------------------------
    // The renderer's frame thread calls these once per frame in this order
    // (DoRenderScene once per head drawn): the used object devices turn the
    // commands at the play position into their status records on the worker
    // pool, the draw list is sorted and drawn, and the frame's locks are
    // given back.
    void DoPrepareScene();
    void DoRenderShadowMaps();
    void DoRenderScene();
    void DoFinishedRendering();
    // Rebuilds the list of object addresses that hold commands when the
    // show's command lists or their addresses changed, or when forced.
    void CalculateUsedDevicesList(bool ForcedUpdate);
    void Used_ObjectDevices_Enter() { FUsedDeviceListAccess.lock(); }
    void Used_ObjectDevices_Leave() { FUsedDeviceListAccess.unlock(); }
    TQuovanta_ObjectDevice* GetUsed_ObjectDevice(int32_t Index);
    int32_t Used_ObjectDevices_Count();
    // A copy of the used addresses, in their order.
    std::vector<int32_t> UsedDeviceAddresses();
    // The frame's draw list as drawn (valid while the frame is prepared).
    const std::vector<TQuovanta_ObjectDevice*>& DrawList() const { return FDrawList_ObjectDevices; }
    bool FramePrepared() const { return FFramePrepared; }
    // The timing line of the last prepared frame.
    QString PrepareFrameTimeStr() const;
    // Another used object (not aAddress) that shows the same live stream
    // from aStartZeit at aPlayPosition gives its base time; false when none.
    bool FindLiveStreamBaseTimeInUseAndSyncToIt(int32_t aAddress, int64_t aStartZeit, int64_t aPlayPosition,
                                                int64_t& aLiveStreamBaseTime);
    // Negative when A is drawn before B: an object drawing into a render
    // target before the others, into another's target before that one;
    // then lower draw order, greater depth, lower alpha, lower colour alpha
    // and lower address first (compared exactly).
    static int CompareDrawOrder(const TQuovanta_ObjectDevice* A, const TQuovanta_ObjectDevice* B);
    // Sorts a draw list: objects drawing into render targets first, each
    // before the object whose target it draws into (in a cycle the earlier
    // by the other rules comes first), then the rest by the other rules.
    static void SortDrawList(std::vector<TQuovanta_ObjectDevice*>& List);
    // The busy text after Current when no frame could be prepared: the
    // progress in percent while the progress window shows, else "busy"
    // with one more dot per frame, starting again after 20 characters.
    static QString NextBusyText(const QString& Current, bool ProgressShowing, int64_t Position, int64_t Maximum);
    // The shared progress window's position and maximum while it shows
    // (empty: it never shows).
    THook<bool(int64_t& Position, int64_t& Maximum)> ProgressWindowState{HookOwner, "ProgressWindowState"};
    // Whether head Head draws objects of a load command with this head
    // list (empty: an empty list means every head, else the list holds it).
    THook<bool(int32_t Head, const std::vector<int32_t>& Heads)> IsHeadInList{HookOwner, "IsHeadInList"};

    // ---- Settings exchanged with the project --------------------------------
    TQuovantaManagerSettings GetSettings() const override;
    void SetSettings(const TQuovantaManagerSettings& Value) override;
    PQuovantaManagerSettings SettingsPTR() { return &FSettings; }
    void SaveValues(TSectionItemDatei& ProjektDatei) override;
    void LoadValues(TSectionItemDatei& ProjektDatei) override;

    // ---- Parts --------------------------------------------------------------
    TZRL_D3D_Renderer* Renderer() const { return FRenderer.get(); }
    // The modifier commands' images from the shared cache.
    TQuovantaModifierImages& ModifierImages() const { return *FModifierImages; }
    TZRL_RenderPrepareHelperThreadManager* RenderHelperThreadManager() const { return FRenderHelperThreadManager.get(); }
    int32_t NumCores() const { return FNumCores; }
    TQuovanta_GlobalDevice* GetQuovanta_GlobalDevice(int32_t /*Index*/ = 0) const { return FQuovanta_GlobalDevice.get(); }
    TQuovanta_SceneDevice* GetQuovanta_SceneDevice(int32_t Index) const;
    TQuovanta_ObjectDevice* GetQuovanta_ObjectDevice(int32_t Index) const;
    TQuovanta_MaskCoordsDevice* GetQuovanta_MaskCoordsDevice(int32_t Index) const;
    TQuovanta_ModifierDevice* GetQuovanta_ModifierDevice(int32_t Index) const;
    TQuovanta_LightDevice* GetQuovanta_LightDevice(int32_t Index) const;
    TQuovanta_FogDevice* GetQuovanta_FogDevice(int32_t Index) const;
    // The devices as the media manager updates them and finds their
    // commands in force (Quovanta_MediaDevices.h); nullptr outside
    // 0..DeviceCount-1.
    TMediaQuovantaObjectDevice* ObjectDevice(int32_t Address) override;
    TMediaQuovantaModifierDevice* ModifierDevice(int32_t Address) override;
    TMediaQuovantaDevice* MaskCoordsDevice(int32_t Address) override;
    TMediaQuovantaDevice* SceneDevice(int32_t Address) override;
    TMediaQuovantaDevice* LightDevice(int32_t Address) override;
    TMediaQuovantaDevice* FogDevice(int32_t Address) override;
    // What the devices of Address show now, for a command inserted with the
    // "Actual" values: Count singles of the status run that commands of
    // Class fade (the global device's for the global track's classes), and
    // the object device's set-parameters record. False when the class fades
    // no device status, the run is shorter than Count or the devices are
    // kept busy by a frame.
    bool CurrentDeviceValues(TCommandClass Class, int32_t Address, float* Dest, int32_t Count);
    bool CurrentSetParametersStatus(int32_t Address, TZRL_SetParametersStatus& Status);
    TQuovanta_SceneDevice* Quovanta_ActiveSceneDevice() const { return FQuovanta_ActiveSceneDevice; }
    void SetQuovanta_ActiveSceneDevice(TQuovanta_SceneDevice* Value);
    TQuovanta_ObjectDevice* Actually_Selected_ObjectDevice() const { return FActually_Selected_ObjectDevice; }
    void SetActually_Selected_ObjectDevice(TQuovanta_ObjectDevice* Value);
    int32_t SelectedObjectDevice() const override;
    int32_t CameraModeChangedTag() const { return FCameraModeChangedTag.load(); }
    int32_t CamerasInFreeMode() const { return FCamerasInFreeMode.load(); }
    const TQuovanta_Manager_All_ParamsPrepared_Vars& All_ParamsPrepared_Vars() const { return FAll_ParamsPrepared_Vars; }

    // ---- Display settings -------------------------------------------------
    void SetStandardSettings();
    int32_t UseMultithreading_nCoresNOTtoUse() const { return FUseMultithreading_nCoresNOTtoUse.load(); }
    void SetUseMultithreading_nCoresNOTtoUse(int32_t Value);
    bool UseMultithreading() const;
    void SetUseMultithreading(bool Value);
    int32_t MaxPictureWidth() const { return FMaxPictureWidth; }
    int32_t MaxPictureHeight() const { return FMaxPictureHeight; }
    void SetMaxPictureWidth(int32_t Value) { FMaxPictureWidth = Value < 1 ? 1 : Value; }
    void SetMaxPictureHeight(int32_t Value) { FMaxPictureHeight = Value < 1 ? 1 : Value; }
    void ChangeUsed_MaxPictureSize(int32_t newWidth, int32_t newHeight);
    bool VSync() const { return FVSync; }
    void SetVSync(bool Value);
    bool HideMouseInFullscreen() const { return FHideMouseInFullscreen; }
    void SetHideMouseInFullscreen(bool Value);
    bool StretchOutputToScreen() const { return FStretchOutputToScreen; }
    void SetStretchOutputToScreen(bool Value);
    uint32_t MouseHidingDelay() const { return FMouseHidingDelay; }
    void SetMouseHidingDelay(uint32_t Value) { FMouseHidingDelay = Value; }
    bool KeepAspectRatioInWindowMode() const { return FKeepAspectRatioInWindowMode; }
    void SetKeepAspectRatioInWindowMode(bool Value) { FKeepAspectRatioInWindowMode = Value; }
    bool NoBordersIfWindowed() const { return FNoBordersIfWindowed; }
    void SetNoBordersIfWindowed(bool Value) { FNoBordersIfWindowed = Value; }
    // Screen > "No borders when maximized": the main window and the output
    // window (unless maximised over the whole desktop) show without their
    // frames while maximised (stored with the manager's settings).
    bool NoBordersIfMaximized() const { return FNoBordersIfMaximized; }
    void SetNoBordersIfMaximized(bool Value) { FNoBordersIfMaximized = Value; }
    bool DoDrawBackBufferRect_UntilTime() const { return FDoDrawBackBufferRect_UntilTime; }
    // The renderer draws the back-buffer rectangle for 3 s after each
    // initialisation while this is on.
    void SetDoDrawBackBufferRect_UntilTime(bool Value);
    bool NewImageCOMPRESSED() const { return FNewImageCOMPRESSED; }
    void SetNewImageCOMPRESSED(bool Value) { FNewImageCOMPRESSED = Value; }
    bool NewImageTouchFromOutside() const { return FNewImageTouchFromOutside; }
    void SetNewImageTouchFromOutside(bool Value) { FNewImageTouchFromOutside = Value; }
    int32_t DEF_ImageTextureSize_Index() const { return FDEF_ImageTextureSize_Index; }
    void SetDEF_ImageTextureSize_Index(int32_t Value) { FDEF_ImageTextureSize_Index = Value; }
    bool DEF_RendertargetSize_OfBackbuffer() const { return FDEF_RendertargetSize_OfBackbuffer; }
    void SetDEF_RendertargetSize_OfBackbuffer(bool Value) { FDEF_RendertargetSize_OfBackbuffer = Value; }
    int32_t DEF_RendertargetSize_Width() const { return FDEF_RendertargetSize_Width; }
    void SetDEF_RendertargetSize_Width(int32_t Value) { FDEF_RendertargetSize_Width = Value; }
    int32_t DEF_RendertargetSize_Height() const { return FDEF_RendertargetSize_Height; }
    void SetDEF_RendertargetSize_Height(int32_t Value) { FDEF_RendertargetSize_Height = Value; }
    bool RenderSleepTime_Always_ON() const { return FRenderSleepTime_Always_ON; }
    void SetRenderSleepTime_Always_ON(bool Value) { FRenderSleepTime_Always_ON = Value; }
    int32_t RenderSleepTime_Always() const { return FRenderSleepTime_Always; }
    void SetRenderSleepTime_Always(int32_t Value) { FRenderSleepTime_Always = Value; }
    bool GlobalFreezeScreenEnabled() const override { return FGlobalFreezeScreenEnabled; }
    void SetGlobalFreezeScreenEnabled(bool Value) { FGlobalFreezeScreenEnabled = Value; }
    bool GlobalFreezeScreenEnabledForMouseMove() const { return FGlobalFreezeScreenEnabledForMouseMove; }
    void SetGlobalFreezeScreenEnabledForMouseMove(bool Value) { FGlobalFreezeScreenEnabledForMouseMove = Value; }
    TZRL_RendererFreezeScreenMode GlobalFreezeScreenMode() const { return FGlobalFreezeScreenMode; }
    void SetGlobalFreezeScreenMode(TZRL_RendererFreezeScreenMode Value) { FGlobalFreezeScreenMode = Value; }
    int32_t GlobalFreezeScreenTimeOutMS() const { return FGlobalFreezeScreenTimeOutMS; }
    void SetGlobalFreezeScreenTimeOutMS(int32_t Value) { FGlobalFreezeScreenTimeOutMS = Value; }
    int32_t GlobalFreezeScreenFadeDurationMS() const { return FGlobalFreezeScreenFadeDurationMS; }
    void SetGlobalFreezeScreenFadeDurationMS(int32_t Value) { FGlobalFreezeScreenFadeDurationMS = Value; }
    const TZRL_ColormanagementShaderStatus& ColormanagementShaderStatus() const { return FColormanagementShaderStatus; }
    TZRL_ColormanagementShaderStatus* ColormanagementShaderStatusPTR() { return &FColormanagementShaderStatus; }
    void BrightnessFullscreen_Change(int32_t Delta);
    void BrightnessFullscreen_Default();
    void Toggle_BlendOutScreen();

    // ---- Display operations (Quovanta_ManagerDisplay.cpp) ---------------------
    // One entry of the fullscreen resolution, refresh-rate and antialiasing
    // menus; the user interface makes menu items of them and passes a
    // clicked entry's tag to the matching click handler.
    struct TMenuEntry {
        QString Caption, Name, Hint;
        int32_t Tag = 0;
        bool Checked = false, Enabled = true, Visible = true;
    };
    // The caption and hint of the menu item that shows the current choice.
    struct TMenuInfo {
        QString Caption, Hint;
    };
    // The supported fullscreen modes of the used adapter in the used format.
    std::vector<TMenuEntry> Build_FullscreenResolutionSubMenu(TMenuInfo* aMenuItemInfo) const;
    // The renderer's refresh rates, from the last to the first.
    std::vector<TMenuEntry> Build_FullscreenRefreshratesSubMenu(TMenuInfo* aMenuItemInfo) const;
    // Every quality of every supported multisampling type.
    std::vector<TMenuEntry> Build_AntiAliasingModesSubMenu(TMenuInfo* aMenuItemInfo) const;
    void FullscreenResolutionMenuClick(int32_t Tag);
    void FullscreenRefreshrateMenuClick(int32_t Tag);
    void AntiAliasingMenuClick(int32_t Tag);
    // Fills the renderer's adapter, mode, refresh-rate and multisampling
    // lists for a windowed or fullscreen output.
    void EnumerateD3DAdapter(bool ForFullscreenMode);
    // The global freeze screen before a jump of the play position: when it is
    // enabled, or while the show-network client follows its server. The
    // mode "until switched off" freezes at once while playing and until the
    // objects are loaded otherwise (the setting itself is kept).
    bool BeginGlobalFreezeScreenIfEnabled() override;
    // The first move of a locator drag in the timeline: the global freeze
    // when "Freeze on mouse-moving locator in editor" is on.
    bool BeginGlobalFreezeScreenForLocatorMove() override;
    // A freeze with its own values (negative time-out or fade: the global
    // ones); EnableMode is the control events' enable mode (0 automatic if
    // the global freeze is on, 1 automatic, 2 on, 3 off). True when begun.
    bool BeginGlobalFreezeScreenWith(TZRL_RendererFreezeScreenMode Mode, int32_t TimeOutMS, int32_t FadeDurationMS,
                                     int32_t EnableMode);
    void BeginGlobalFreezeScreen(int32_t Mode, int32_t TimeOutMS, int32_t FadeDurationMS, int32_t EnableMode) override;
    void EndGlobalFreezeScreen();
    // Whether the show-network client is connected and follows its server
    // (empty: never).
    THook<bool()> ShowNetClientFollowsServer{HookOwner, "ShowNetClientFollowsServer"};
    // Saves what the output shows into DestFileName (".jpg" or ".jpeg" as
    // JPEG, else BMP; empty: a name in the screenshots folder). With
    // WaitForScreenReady after a fresh frame (at most 3 s). False when
    // nothing was saved.
    bool MakeAScreenShot(const QString& DestFileName, int32_t MaxSize, bool WaitForScreenReady);
    // The default screenshot name: Folder + "/Screenshot", the project's
    // name, the date and time ("yyyy-MM-dd HH_mm_ss") and ".bmp".
    static QString DefaultScreenShotFileName(const QString& Folder, const QString& ProjectFileName,
                                             const QDateTime& Now);
    // The output as the renderer shows it (null without a picture).
    QImage CaptureOutput(bool ReleaseCacheSurfaces);
    // The object under MausPos (output-window client coordinates): the
    // nearest object of the last frame, or the one after
    // ActualDeviceAddress in the order from near to far; -1 without output,
    // window area or object.
    int32_t PickSearch(const QPoint& MausPos, int32_t ActualDeviceAddress);
    // Keeps the frame from its device updates: true when the frame's
    // device-list lock was taken within Timeout; LetFrameUpdatesGo then ends
    // the hold. The object loader prepares a loaded object under it.
    bool HoldFrameUpdates(std::chrono::milliseconds Timeout);
    void LetFrameUpdatesGo();
    // The same on a draw list, for an output of ClientSize.
    static int32_t PickSearchIn(const std::vector<TQuovanta_ObjectDevice*>& DrawList, const QSize& ClientSize,
                                const QPoint& MausPos, int32_t ActualDeviceAddress);
    bool IsWindowOverScreen(const QRect& WindowBounds) const;
    void Toggle_WindowedMultihead();
    // Cameras of the active scene.
    void ActiveCameraToFreeCameraMode();
    void ActiveCameraToInitialPosition();
    void ActiveCameraToShowPosition();
    void Cameras_EnableAll();
    bool ActiveCameraHasInitialStatus() const;
    bool UserCameraControlActive() const { return FUserCameraControlActive; }
    void SetUserCameraControlActive(bool Value);
    void CamerasInFreeModeAddOrRemove(bool TRUE_Add);
    void IncCameraModeChangedTag();
    // Repaints the timeline's tracks (empty: nothing to repaint).
    void Invalidate_EditorTracks();
    THook<void()> InvalidateEditorTracksHook{HookOwner, "InvalidateEditorTracksHook"};
    // Draw orders of the object set-parameters commands: the smallest
    // selected, the greatest unselected and the greatest of all; false (the
    // first two 0) unless both a selected and an unselected one exist.
    bool MaxDrawOrderInProject(int32_t& MinWithinSelected, int32_t& MaxWithinUnSelected, int32_t& MaxTotal);
    void AutoAdjustDrawOrderOfSelectedCommands() override;
    // The same on a command-list manager the caller holds the lock of.
    static bool MaxDrawOrderIn(TCommandListmanager& Commands, int32_t& MinWithinSelected, int32_t& MaxWithinUnSelected,
                               int32_t& MaxTotal);
    // Moves the selected draw orders 10 above the greatest unselected one,
    // keeping their order among themselves.
    static void AutoAdjustDrawOrderIn(TCommandListmanager& Commands);

    // Reads the section "Quovanta_Manager" of the global settings file (at
    // construction); writes it (at shutdown).
    void ReadGlobalSettings();
    void WriteGlobalSettings();

private:
    // Freezes the output with the global freeze settings (a freeze "until
    // switched off" converted for this one freeze); true.
    bool BeginGlobalFreeze();
    void Log(const QString& Text) const;
    // Runs Change while the frame's updates are held: the frame's passes
    // update the scenes' cameras and read the camera input. Without the
    // hold within 2 s nothing changes and What is logged.
    void ChangeCameras(const QString& What, const std::function<void()>& Change);
    void ObjectDeviceSelectionChanged(TCustom_Device* Device);
    void EnterStatusStopped();
    void EnterStatusPaused();
    void EnterStatusPlaying();
    void ScreenSaverOff();
    void ScreenSaverRestore();
    void SyncVideos();
    void UpdateStatusText();
    bool ProgramStartingOrClosing() const;
    void ForEachDeviceInProjectOrder(const std::function<void(TCustom_Device&)>& Action);

    // Declared first so that it is freed last: the renderer draws into it.
    std::unique_ptr<QWindow> FOwnedOutputForm;
    std::unique_ptr<QObject> FOwnedOutputFormObject;
    QWindow* FOutputForm = nullptr;
    TQuovantaManagerOptions FOptions;
    int32_t FNumCores = 1;
    int32_t FMaxPictureWidth = 8160, FMaxPictureHeight = 8160;
    bool FNewImageCOMPRESSED = false;
    int32_t FDEF_ImageTextureSize_Index = 9;
    TQuovantaManagerSettings FSettings;
    std::unique_ptr<TQuovanta_GlobalDeviceSettings> FGlobalDeviceSettings;
    // FSettings.Enabled as the renderer's threads read it.
    std::atomic<bool> FEnabled{false};
    std::recursive_mutex CriticalSection_SetStatus;
    std::atomic<TMediaStatus> FStatus{msStopped};
    TQuovanta_Manager_All_ParamsPrepared_Vars FAll_ParamsPrepared_Vars;
    TQuovanta_Manager_AllStatusChanged_Vars FAll_StatusChanged_Vars;
    bool FDisplay_PlayStatus = true;
    TQuovanta_ObjectDevice* FActually_Selected_ObjectDevice = nullptr;
    bool FGlobalFreezeScreenEnabled = true, FGlobalFreezeScreenEnabledForMouseMove = false;
    TZRL_RendererFreezeScreenMode FGlobalFreezeScreenMode{};
    int32_t FGlobalFreezeScreenTimeOutMS = 1000, FGlobalFreezeScreenFadeDurationMS = 1000;
    std::atomic<int32_t> FRenderSleepTime_Always{-1};
    bool FNoBordersIfWindowed = false, FDoDrawBackBufferRect_UntilTime = true;
    bool FNoBordersIfMaximized = true;
    bool FNewImageTouchFromOutside = false;
    TZRL_ColormanagementShaderStatus FColormanagementShaderStatus{};
    int32_t FDEF_RendertargetSize_Height = 1080;
    bool FDEF_RendertargetSize_OfBackbuffer = true;
    int32_t FDEF_RendertargetSize_Width = 1920;
    std::atomic<int32_t> FUseMultithreading_nCoresNOTtoUse{1};
    std::atomic<bool> FRenderSleepTime_Always_ON{true};
    std::unique_ptr<TQuovanta_GlobalDevice> FQuovanta_GlobalDevice;
    std::unique_ptr<TZRL_D3D_Renderer> FRenderer;
    std::array<std::unique_ptr<TQuovanta_SceneDevice>, DeviceCount> FQuovanta_SceneDevice;
    TQuovanta_SceneDevice* FQuovanta_ActiveSceneDevice = nullptr;
    std::array<std::unique_ptr<TQuovanta_ObjectDevice>, DeviceCount> FQuovanta_ObjectDevice;
    std::array<std::unique_ptr<TQuovanta_MaskCoordsDevice>, DeviceCount> FQuovanta_MaskCoordsDevice;
    std::array<std::unique_ptr<TQuovanta_ModifierDevice>, DeviceCount> FQuovanta_ModifierDevice;
    std::array<std::unique_ptr<TQuovanta_LightDevice>, DeviceCount> FQuovanta_LightDevice;
    std::array<std::unique_ptr<TQuovanta_FogDevice>, DeviceCount> FQuovanta_FogDevice;
    // The media manager's views of the devices above (freed before them).
    std::unique_ptr<TQuovantaMediaDevices> FMediaDevices;
    std::atomic<int32_t> FCamerasInFreeMode{0};
    bool FUserCameraControlActive = false;
    std::atomic<int32_t> FCameraModeChangedTag{0};
    std::atomic<int64_t> FPlayPosition_LastSet{0};
    std::atomic<int64_t> FPlayPosition{0};
    // What the frame being drawn adds to the position for its video frames
    // (TZRL_FrameMediaState::PresentationLead).
    std::atomic<int64_t> FPresentationLead{0};
    bool FFinished_Initialization = false;
    bool SetEnabledRekursion = true;
    bool FVSync = true;
    std::atomic<bool> FFullScreen{false};
    // The output window as it was before fullscreen.
    struct TWindowedLook {
        Qt::WindowFlags Flags;
        Qt::WindowStates States;
        QRect Geometry;
    };
    TWindowedLook FWindowedLook;
    bool FSettingFullScreen = false;
    bool FHideMouseInFullscreen = true;
    uint32_t FMouseHidingDelay = 2000;
    bool FKeepAspectRatioInWindowMode = true, FStretchOutputToScreen = false;
    std::unique_ptr<TZRL_RenderPrepareHelperThreadManager> FRenderHelperThreadManager;
    // The devices as the renderer's image objects read them.
    std::unique_ptr<TQuovanta_ImageDeviceDirectory> FImageDeviceDirectory;
    std::shared_ptr<os::IScreenSaverInhibitor> FScreenSaver;
    // The renderer's idle pass until the media manager's idle passes reach
    // the manager (which then drive it alone).
    QTimer FIdleTimer;
    // What the commands ask of the devices (installed while the manager
    // lives).
    std::unique_ptr<TQuovantaCommandHooks> FCommandHooks;
    std::unique_ptr<TQuovantaModifierImages> FModifierImages;
    // The manager made the program's image cache and frees it.
    bool FOwnsImageCache = false;
    // Held by the frame's handlers; the manager's end waits for a running
    // one and stops further ones.
    std::mutex FObjectPass_CS;
    bool FObjectPassEnabled = true;
    std::mutex FWebCommandsChanged_CS;
    THook<void()> FWebCommandsChanged{HookOwner, "FWebCommandsChanged"};

    // The frame's state (Quovanta_UsedDevices.cpp). The used list is read
    // by other threads under FUsedDeviceListAccess; the draw and prepare
    // lists belong to the frame thread between DoPrepareScene and
    // DoFinishedRendering, which holds FDrawDeviceListAccess for the while.
    // Resets the devices of an address, unless a load holds its object's
    // access area: then nothing is reset, the address waits in
    // FPendingDeviceResets for a later frame and false is returned.
    bool ResetDevicesOfAddress(int32_t Address);
    // The reset waits behind a let-go of the address that waits.
    void ResetDevicesOfAddress_OrLater(int32_t Address);
    bool LetGoWaits(int32_t Address) const;
    // One pass over Items items on the pool (workers only for larger passes).
    void RunPass(void (TQuovantaManager::*Step)(), size_t Items);
    // Brings the command lists and commands of the used objects into the
    // cache ahead of the object pass (frame thread).
    void FetchFrameCommands(TCommandListmanager* Commands);
    void PrepareWork_Object();
    void PrepareWork_DeviceBasics();
    void PrepareWork_Device();
    // Publishes the statuses of the used objects (frame thread, while no
    // pass runs).
    void PublishUsedStatuses();
    void PrepareWork_ResetStatus();
    bool DrawsOnCurrentHead(TQuovanta_ObjectDevice& Device, bool AllowRenderTargets) const;
    std::recursive_mutex FUsedDeviceListAccess;
    std::timed_mutex FDrawDeviceListAccess;
    std::mutex FDrawListAddInternal;
    std::vector<int32_t> FUsedDevicesList, FOldUsedDevicesList;
    // Addresses that left the used list: their devices give back the images
    // of their last hand-over once the loader has let go of them.
    std::vector<int32_t> FLeftDevicesList;
    // Addresses whose reset waits for their object's load to let go of its
    // access area (frame thread, under FUsedDeviceListAccess).
    std::vector<int32_t> FPendingDeviceResets;
    // Addresses that left the used list while a load held their object's
    // access area: their devices let their commands and images go on a
    // later frame (frame thread, under FUsedDeviceListAccess).
    std::vector<int32_t> FPendingLetGoes;
    std::vector<TQuovanta_ObjectDevice*> FDrawList_ObjectDevices, FPrepareList_ObjectDevices;
    // The frame's command lists and fade commands while they are fetched
    // (frame thread only).
    // Each with the number of values its fades read.
    std::vector<std::pair<TCommandList*, int32_t>> FFrameCommandLists;
    std::vector<std::pair<const TCustomSubTrackFadeValuesCommand*, int32_t>> FFrameFadeCommands;
    std::vector<const TCustomCommand*> FFrameLoadCommands;
    TCommandListmanager* FActual_CommandListManager = nullptr;
    bool FFramePrepared = false, FFrameHasCommandListAccess = false, FFrameLeaveActualValuesCS = false;
    std::atomic<bool> FCurrentFrameCompletetlyRendered{false};
    uint32_t FWaitingTimeForCommandListAccess = 2000;
    bool FUseMultithreadingForThisFrame = false;
    std::atomic<int32_t> FRenderPrepareHelperCurrentIndex{-1};
    int64_t FFramePlayPosition = 0;
    int32_t FThreadIndex = -1;
    mutable std::mutex FPrepareFrameTimeStr_CS;
    QString FPrepareFrameTimeStr;
};

// Keeps the manager's frame from its device updates, object preparation and
// drawing for the guard's life, when the hold was granted within Timeout.
class TFrameUpdatesHold {
public:
    TFrameUpdatesHold(TQuovantaManager& Manager, std::chrono::milliseconds Timeout)
        : FManager(Manager), FHeld(Manager.HoldFrameUpdates(Timeout)) {}
    ~TFrameUpdatesHold() {
        if (FHeld)
            FManager.LetFrameUpdatesGo();
    }
    TFrameUpdatesHold(const TFrameUpdatesHold&) = delete;
    TFrameUpdatesHold& operator=(const TFrameUpdatesHold&) = delete;
    bool Held() const { return FHeld; }

private:
    TQuovantaManager& FManager;
    const bool FHeld;
};

// The text of a link to another device given relative to Own: forms 0..4
// from the longest to the shortest; " !" after an address outside 0..299.
QString RelativeDeviceAddressToString(int32_t Own, int32_t Relative, int32_t Form);

// The program's scene manager while the media manager has one.
TQuovantaManager* ProgramQuovantaManager();

// Changing the flags of a shown window may hide it again: it stays as
// visible as it was.
void SetFlagsKeepingVisibility(QWindow& Window, Qt::WindowFlags Flags);

} // namespace marlith
