/*
 * Carries out screen commands (on and off, full screen, cameras, freeze, blend-out, warp, output
 * window) by passing them to the scene manager, the renderer or the output window. The scene
 * manager comes from a callback and the renderer from RendererInstance(), looked up again in every
 * call that needs them, so neither is kept between calls. Where the one needed is absent, setters
 * leave it out and getters return a default such as false, 0 or an empty list. Durations are
 * limited to the renderer's range on the way through, and window flags, position and size are set
 * directly on the window. The only state written here is a few remembered window settings.
 */
#include "app/ProgramScreenTarget.h"

#include "app/GlobalSettingsWiring.h"
#include "app/MultiheadEditorWiring.h"
#include "app/OutputRenderer.h"
#include "app/QuovantaManagerSeed.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/ZRL_Multihead_RendererGlue.h"
#include "multihead/ZRL_Warp_Configuration.h"
#include "multihead/ZRL_Warp_Manager.h"
#include "multihead/ZRL_Warp_Rendering.h"
#include "multihead/forms/ZRL_Warp_Editor_Dialog.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "scene/forms/Form_QuovantaOutput.h"

#include <QWindow>
#include <algorithm>
#include <limits>

namespace marlith::app {

namespace {

// The inverse of the switch in FreezeScreenMode(). A new mode needs a case in both, or it is
// silently treated as WaitUntilLoaded.
TZRL_RendererFreezeScreenMode RendererFreezeMode(TRemoteCommandsFreezeMode Mode) {
    switch (Mode) {
    case TRemoteCommandsFreezeMode::Immediate:
        return rfmImmediate;
    case TRemoteCommandsFreezeMode::UntilManualOff:
        return frmFreezeUntilManualOFF;
    case TRemoteCommandsFreezeMode::WaitUntilLoaded:
        break;
    }
    // Reached by WaitUntilLoaded and by a value outside the enumeration. Without a default label,
    // compilers can still warn when an enumerator has no case.
    return rfmWaitUntilLoaded;
}

// Durations from the fields and presets stay within what the renderer keeps.
int32_t ClampedMS(int64_t MS) {
    // The limit is applied in 64 bits, before the cast, so large values cannot wrap: 3000000000
    // becomes 2147483647, and -5 becomes 0. The result is never negative, which the unsigned casts
    // in BeginFreezeScreen() rely on.
    return static_cast<int32_t>(std::clamp<int64_t>(MS, 0, std::numeric_limits<int32_t>::max()));
}

// The running renderer's warp manager (nil without a renderer).
TZRL_WarpConfiguration_Manager* WarpManager() {
    // The result is a plain pointer that holds no reference to the renderer. Callers use it within
    // one call and do not store it.
    TZRL_WarpRendererComponent* warps = RendererWarpComponent(RendererInstance().get());
    return warps ? &warps->Manager() : nullptr;
}

} // namespace

// Takes a callback instead of a manager pointer, so the object can be built before the manager
// exists and follows it if it is replaced. The callback may be empty, which counts as no manager.
TProgramScreenTarget::TProgramScreenTarget(std::function<TQuovantaManager*()> SceneManager)
    : FSceneManager(std::move(SceneManager)) {}

bool TProgramScreenTarget::Enabled() const {
    // Two tests are needed: calling an empty std::function throws, and a valid callback may still
    // return null. The other methods that use the manager repeat this pattern.
    const TQuovantaManager* sceneManager = FSceneManager ? FSceneManager() : nullptr;
    return sceneManager && sceneManager->Enabled();
}

void TProgramScreenTarget::SetEnabled(bool Value) {
    if (TQuovantaManager* sceneManager = FSceneManager ? FSceneManager() : nullptr)
        sceneManager->SetEnabled(Value);
}

bool TProgramScreenTarget::FullScreen() const {
    // The reference is fetched once, then tested and used, so both steps see the same renderer.
    const TZRL_RendererRef r = RendererInstance();
    return r && r->FullScreen();
}

void TProgramScreenTarget::SetFullScreen(bool Value) {
    // The scene manager switches: the renderer's flag alone would wait for
    // a re-initialisation that nobody files, and leave the window as it is.
    if (TQuovantaManager* sceneManager = FSceneManager ? FSceneManager() : nullptr)
        sceneManager->SetFullScreen(Value);
}

void TProgramScreenTarget::ReInitialize() {
    if (const TZRL_RendererRef r = RendererInstance())
        r->ForceReInitialize(QStringLiteral("Re-Initialize requested by user"), true, true);
}

void TProgramScreenTarget::ForceReloadObjects() {
    if (TQuovantaManager* sceneManager = FSceneManager ? FSceneManager() : nullptr)
        sceneManager->ForceReloadObjects(false);
}

void TProgramScreenTarget::BrightnessFullscreen_Change(int Delta) {
    // Delta is relative to the present value, so repeated calls add up. No range is enforced here;
    // the sum goes to the renderer's setter as it is.
    if (const TZRL_RendererRef r = RendererInstance())
        r->SetBrightness_FullScreen(r->FBrightness_FullScreen.load() + Delta);
}

void TProgramScreenTarget::BrightnessFullscreen_Default() {
    if (const TZRL_RendererRef r = RendererInstance())
        r->SetBrightness_FullScreen(DefaultBrightness);
}

void TProgramScreenTarget::Toggle_WindowedMultihead() {
    if (TQuovantaManager* sceneManager = FSceneManager ? FSceneManager() : nullptr)
        sceneManager->Toggle_WindowedMultihead();
}

void TProgramScreenTarget::MakeAScreenShot(const QString& FileName) {
    if (TQuovantaManager* sceneManager = FSceneManager ? FSceneManager() : nullptr)
        sceneManager->MakeAScreenShot(FileName, 0, true);
}

// The result 0 also stands for no scene manager and for no active scene device.
int32_t TProgramScreenTarget::ActiveSceneDevice() const {
    const TQuovantaManager* sceneManager = FSceneManager ? FSceneManager() : nullptr;
    const TQuovanta_SceneDevice* scene = sceneManager ? sceneManager->Quovanta_ActiveSceneDevice() : nullptr;
    return scene ? scene->Address() : 0;
}

void TProgramScreenTarget::SetActiveSceneDevice(int32_t Address) {
    // The address is turned into a device first. The lookup's result is handed on untested, so the
    // manager decides what an address without a scene device means.
    if (TQuovantaManager* sceneManager = FSceneManager ? FSceneManager() : nullptr)
        sceneManager->SetQuovanta_ActiveSceneDevice(sceneManager->GetQuovanta_SceneDevice(Address));
}

// False covers three cases: no manager, no scene device at this address, or a camera not in free
// mode. CameraHasInitialStatus() folds its cases the same way.
bool TProgramScreenTarget::FreeCameraMode(int32_t Address) const {
    const TQuovantaManager* sceneManager = FSceneManager ? FSceneManager() : nullptr;
    const TQuovanta_SceneDevice* scene = sceneManager ? sceneManager->GetQuovanta_SceneDevice(Address) : nullptr;
    return scene && scene->FreeCameraMode();
}

bool TProgramScreenTarget::CameraHasInitialStatus(int32_t Address) const {
    const TQuovantaManager* sceneManager = FSceneManager ? FSceneManager() : nullptr;
    const TQuovanta_SceneDevice* scene = sceneManager ? sceneManager->GetQuovanta_SceneDevice(Address) : nullptr;
    return scene && scene->CameraHasInitialStatus();
}

void TProgramScreenTarget::ActiveCameraToShowPosition() {
    if (TQuovantaManager* sceneManager = FSceneManager ? FSceneManager() : nullptr)
        sceneManager->ActiveCameraToShowPosition();
}

void TProgramScreenTarget::ActiveCameraToFreeCameraMode() {
    if (TQuovantaManager* sceneManager = FSceneManager ? FSceneManager() : nullptr)
        sceneManager->ActiveCameraToFreeCameraMode();
}

void TProgramScreenTarget::ActiveCameraToInitialPosition() {
    if (TQuovantaManager* sceneManager = FSceneManager ? FSceneManager() : nullptr)
        sceneManager->ActiveCameraToInitialPosition();
}

void TProgramScreenTarget::Cameras_EnableAll() {
    if (TQuovantaManager* sceneManager = FSceneManager ? FSceneManager() : nullptr)
        sceneManager->Cameras_EnableAll();
}

bool TProgramScreenTarget::UserCameraControlActive() const {
    const TQuovantaManager* sceneManager = FSceneManager ? FSceneManager() : nullptr;
    return sceneManager && sceneManager->UserCameraControlActive();
}

void TProgramScreenTarget::SetUserCameraControlActive(bool Value) {
    if (TQuovantaManager* sceneManager = FSceneManager ? FSceneManager() : nullptr)
        sceneManager->SetUserCameraControlActive(Value);
}

// Builds a snapshot by value, so later changes in the manager do not show in a list already
// returned.
std::vector<TCameraDevice> TProgramScreenTarget::UsedObjectDevices() const {
    std::vector<TCameraDevice> devices;
    TQuovantaManager* sceneManager = FSceneManager ? FSceneManager() : nullptr;
    if (!sceneManager)
        return devices;
    for (const int32_t address : sceneManager->UsedDeviceAddresses()) {
        // An address is looked up both as a scene and as an object device, and either may be
        // missing. The entry is still listed then, with the matching flag false.
        const TQuovanta_SceneDevice* scene = sceneManager->GetQuovanta_SceneDevice(address);
        const TQuovanta_ObjectDevice* object = sceneManager->GetQuovanta_ObjectDevice(address);
        TCameraDevice d;
        d.Address = address;
        d.FreeCamera = scene && scene->FreeCameraMode();
        // An object device alone is not enough: it must also have a load command in effect.
        d.DrawsObject = object && object->Actual_LoadObjectCommand() != nullptr;
        devices.push_back(d);
    }
    return devices;
}

int64_t TProgramScreenTarget::GlobalFreezeScreenFadeDurationMS() const {
    const TQuovantaManager* sceneManager = FSceneManager ? FSceneManager() : nullptr;
    return sceneManager ? sceneManager->GlobalFreezeScreenFadeDurationMS() : 0;
}

void TProgramScreenTarget::SetGlobalFreezeScreenFadeDurationMS(int64_t Value) {
    if (TQuovantaManager* sceneManager = FSceneManager ? FSceneManager() : nullptr)
        sceneManager->SetGlobalFreezeScreenFadeDurationMS(ClampedMS(Value));
}

bool TProgramScreenTarget::FreezeScreenInProgress() const {
    const TZRL_RendererRef r = RendererInstance();
    return r && r->FFreezeScreenInProgress.load();
}

// Without a renderer the answer is WaitUntilLoaded, the same as for a renderer in that mode.
// FreezeScreenInProgress() tells whether a freeze is running.
TRemoteCommandsFreezeMode TProgramScreenTarget::FreezeScreenMode() const {
    const TZRL_RendererRef r = RendererInstance();
    if (!r)
        return TRemoteCommandsFreezeMode::WaitUntilLoaded;
    switch (r->FFreezeScreenMode.load()) {
    case rfmImmediate:
        return TRemoteCommandsFreezeMode::Immediate;
    case frmFreezeUntilManualOFF:
        return TRemoteCommandsFreezeMode::UntilManualOff;
    case rfmWaitUntilLoaded:
        break;
    }
    return TRemoteCommandsFreezeMode::WaitUntilLoaded;
}

void TProgramScreenTarget::BeginFreezeScreen(int64_t TimeOutMS, int64_t FadeMS, TRemoteCommandsFreezeMode Mode) {
    // Only while the output is on: a switched-off renderer has no picture to hold.
    if (!Enabled())
        return;
    // Limiting comes before the unsigned cast: a time-out of -1 arrives as 0, not as 4294967295.
    if (const TZRL_RendererRef r = RendererInstance())
        r->BeginFreezeScreen(static_cast<uint32_t>(ClampedMS(TimeOutMS)), static_cast<uint32_t>(ClampedMS(FadeMS)),
                             RendererFreezeMode(Mode));
}

void TProgramScreenTarget::EndFreezeScreen(int64_t FadeMS, TRemoteCommandsFreezeMode Mode) {
    // There is no Enabled() test here, unlike in BeginFreezeScreen(), so a freeze can still be
    // ended after the output was switched off.
    if (const TZRL_RendererRef r = RendererInstance())
        r->EndFreezeScreen(ClampedMS(FadeMS), RendererFreezeMode(Mode));
}

void TProgramScreenTarget::SetBlendOutDurationDefault(int64_t MS) {
    if (const TZRL_RendererRef r = RendererInstance())
        r->SetBlendOutDurationDefault(ClampedMS(MS));
}

void TProgramScreenTarget::ChangeSyncToRasterStatusOffset(int Delta) {
    // The atomic add keeps every step when several threads adjust the offset at once. Delta may be
    // negative.
    if (const TZRL_RendererRef r = RendererInstance())
        r->FSyncToRasterStatusOffset.fetch_add(Delta);
}

bool TProgramScreenTarget::GlobalWarpEnabled() const {
    const TZRL_WarpConfiguration_Manager* m = WarpManager();
    return m && m->GlobalWarpEnabled();
}

void TProgramScreenTarget::SetGlobalWarpEnabled(bool Value) {
    if (TZRL_WarpConfiguration_Manager* m = WarpManager())
        m->SetGlobalWarpEnabled(Value);
}

QStringList TProgramScreenTarget::WarpNames() const {
    QStringList names;
    if (TZRL_WarpConfiguration_Manager* m = WarpManager()) {
        // The refresh has to come before the loop, because the count and the indexes refer to the
        // list it updates.
        m->UpdateAvailableWarpNames();
        for (int32_t i = 0; i < m->AvailableWarpCount(); ++i)
            names << m->GetAvailableWarpName(i);
    }
    return names;
}

QString TProgramScreenTarget::GlobalWarpName() const {
    const TZRL_WarpConfiguration_Manager* m = WarpManager();
    return m ? m->GlobalWarpName() : QString();
}

void TProgramScreenTarget::SetGlobalWarpName(const QString& Name) {
    if (TZRL_WarpConfiguration_Manager* m = WarpManager())
        m->SetGlobalWarpName(Name);
}

// Name is the lookup key first and is then handed to the editor. An unknown name returns false
// before the editor is called.
bool TProgramScreenTarget::EditWarp(QString& Name) {
    TZRL_WarpConfiguration_Manager* m = WarpManager();
    TZRL_WarpConfiguration* warp = m ? m->GetWarpByName(Name) : nullptr;
    if (!warp)
        return false;
    // The global warp covers the whole output: no head, its content shown.
    return ZRL_WarpConfiguration_Edit(*warp, Name, nullptr, -1, {}, true, weemStandardWarp);
}

int64_t TProgramScreenTarget::GlobalFreezeScreenTimeOutMS() const {
    // The scene manager's time-out setting comes with its freeze presets;
    // until then a freeze of the remote commands waits for the manual off.
    return 0;
}

void TProgramScreenTarget::SetNoBordersIfWindowed(bool Value) {
    FNoBordersIfWindowed = Value;
    // The output window's idle pass keeps the borders the manager asks for.
    if (TQuovantaManager* sceneManager = FSceneManager ? FSceneManager() : nullptr)
        sceneManager->SetNoBordersIfWindowed(Value);
    QWindow* w = OutputWindow();
    // A full-screen window keeps its present flags. The manager already has the new value by this
    // point.
    if (!w || w->visibility() == QWindow::FullScreen)
        return;
    // flags() returns a copy, so setFlag() changes just the frameless bit and the other window
    // flags are carried over.
    SetFlagsKeepingVisibility(*w, w->flags().setFlag(Qt::FramelessWindowHint, Value));
}

// The manager's value takes precedence; the remembered field answers only while there is no
// manager.
bool TProgramScreenTarget::NoBordersIfMaximized() const {
    const TQuovantaManager* sceneManager = FSceneManager ? FSceneManager() : nullptr;
    return sceneManager ? sceneManager->NoBordersIfMaximized() : FNoBordersIfMaximized;
}

// Writes both places the getter can read from. Unlike SetNoBordersIfWindowed(), it does not touch
// the window's flags itself.
void TProgramScreenTarget::SetNoBordersIfMaximized(bool Value) {
    FNoBordersIfMaximized = Value;
    if (TQuovantaManager* sceneManager = FSceneManager ? FSceneManager() : nullptr)
        sceneManager->SetNoBordersIfMaximized(Value);
}

void TProgramScreenTarget::SetBlendOutDurationActual(int64_t MS) {
    if (const TZRL_RendererRef r = RendererInstance())
        r->SetBlendOutDurationActual(ClampedMS(MS));
}

void TProgramScreenTarget::Toggle_BlendOutScreen() {
    // Negates the renderer's own flag rather than a copy kept here, so the toggle also follows
    // changes made through SetBlendOutScreen().
    if (const TZRL_RendererRef r = RendererInstance())
        r->SetBlendOutScreen(!r->FBlendOutScreen.load());
}

void TProgramScreenTarget::SetFullscreenModeFromDescription(const QString& Description) {
    if (const TZRL_RendererRef r = RendererInstance())
        r->SetFullscreenModeFromDescription(Description);
}

void TProgramScreenTarget::SetBlendOutScreen(bool Value) {
    if (const TZRL_RendererRef r = RendererInstance())
        r->SetBlendOutScreen(Value);
}

bool TProgramScreenTarget::FreezeScreenActuallyIsOn() const {
    const TZRL_RendererRef r = RendererInstance();
    return r && r->GetFreezeScreenActuallyIsON();
}

bool TProgramScreenTarget::InfoMode() const {
    const TZRL_RendererRef r = RendererInstance();
    return r && r->InfoMode.load();
}

void TProgramScreenTarget::SetInfoMode(bool Value) {
    if (const TZRL_RendererRef r = RendererInstance())
        r->InfoMode.store(Value);
}

QWindow* TProgramScreenTarget::OutputWindow() const {
    TQuovantaManager* sceneManager = FSceneManager ? FSceneManager() : nullptr;
    return sceneManager ? sceneManager->OutputWindow() : nullptr;
}

int32_t TProgramScreenTarget::ClampedCoordinate(int32_t Value) {
    // Keeps positions within 16 bits, -32768 to 32767: 40000 becomes 32767. Negative values stay
    // allowed, as screens left of or above the primary one have them.
    return std::clamp<int32_t>(Value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max());
}

int32_t TProgramScreenTarget::ClampedExtent(int32_t Value) {
    // The lower limit is 1, so a width or height of 0 or less cannot give an empty window.
    return std::clamp<int32_t>(Value, 1, std::numeric_limits<int16_t>::max());
}

void TProgramScreenTarget::PlaceTopmost(QWindow& Window) {
    // The hints are added to the existing flags and stay set after the move or resize that asked
    // for them.
    SetFlagsKeepingVisibility(Window, Window.flags() | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
}

void TProgramScreenTarget::OutputWindowMaximize() {
    if (QWindow* w = OutputWindow())
        w->showMaximized();
}

void TProgramScreenTarget::OutputWindowMinimize() {
    if (QWindow* w = OutputWindow())
        w->showMinimized();
}

void TProgramScreenTarget::OutputWindowRestore() {
    QWindow* w = OutputWindow();
    if (!w)
        return;
    // Only a minimized window goes through showNormal(). That call would also end a maximized or
    // full-screen state, so in other cases the window is just made visible and keeps its state.
    if (w->windowStates() & Qt::WindowMinimized)
        w->showNormal();
    else
        w->setVisible(true);
}

void TProgramScreenTarget::OutputWindowMove(int32_t X, int32_t Y) {
    QWindow* w = OutputWindow();
    if (!w)
        return;
    // The flags are set before the position, so the requested position is the last change applied.
    PlaceTopmost(*w);
    // The point is the outer corner, frame included, whereas resize() in OutputWindowResize() sets
    // the size without the frame.
    w->setFramePosition(QPoint(ClampedCoordinate(X), ClampedCoordinate(Y)));
}

void TProgramScreenTarget::OutputWindowResize(int32_t Width, int32_t Height) {
    QWindow* w = OutputWindow();
    if (!w)
        return;
    PlaceTopmost(*w);
    w->resize(ClampedExtent(Width), ClampedExtent(Height));
}

void TProgramScreenTarget::SetOutputWindowStayOnTop(bool Value) {
    QWindow* w = OutputWindow();
    if (!w)
        return;
    SetFlagsKeepingVisibility(*w, w->flags().setFlag(Qt::WindowStaysOnTopHint, Value));
}

void TProgramScreenTarget::SetOutputWindowHidden(bool Hidden) {
    // Recorded even when there is no window to hide at the moment.
    FHiddenByWindowManager = Hidden;
    if (QWindow* w = OutputWindow())
        w->setVisible(!Hidden);
}

// Tries the handlers in order and stops at the first that takes the name: the output form, the
// settings dialog, then the soft-edge table. An unknown name has no effect.
void TProgramScreenTarget::OutputWindowCommand(const QString& Name) {
    // The output window's own commands first.
    if (TFormQuovantaOutput* form = ProgramOutputForm(); form && form->RunCommand(Name))
        return;
    if (Name == QLatin1String("OpenMultiheadPresetsManagerDialog")) {
        OpenGlobalSettings(QStringLiteral("TabSheet_QuovantaSettings"), QStringLiteral("TabSheet_Multihead"));
        return;
    }
    // The soft-edge brightness corrections of the preset the renderer shows:
    // the masks' edge offset and the lift of the area no other head overlaps.
    const TZRL_RendererRef r = RendererInstance();
    // The configurator may be of another type. The cast then gives null, no preset is found and
    // the command ends.
    auto* component = r ? dynamic_cast<TZRL_MultiheadRendererComponent*>(r->FAdapterConfigurator.get()) : nullptr;
    TZRL_MultiAdapterPresentationConfiguration_Preset* preset =
        component ? component->Manager().CurrentPreset_Rendered() : nullptr;
    if (!preset)
        return;
    // Edges selects the masks' edge offset, otherwise the centre brightness is meant. With Reset
    // the value goes to 0 and Step is ignored.
    struct TSoftedgeCommand {
        const char* Name;
        bool Edges;
        bool Reset;
        double Step;
    };
    // The signs differ between the two groups: brighter lowers the edge offset but raises the
    // centre brightness.
    static const TSoftedgeCommand commands[] = {
        {"MI_SoftedgeMasks_DefaultBrightnessClick", true, true, 0},
        {"MI_SoftedgeMasks_BrighterClick", true, false, -0.01},
        {"MI_SoftedgeMasks_DarkerClick", true, false, 0.01},
        {"MI_Softedge_NonoverlappedareatodefaultbrightnessClick", false, true, 0},
        {"MI_Softedge_NonoverlappedareabrighterClick", false, false, 1},
        {"MI_Softedge_NonoverlappedareadarkerClick", false, false, -1},
    };
    for (const TSoftedgeCommand& c : commands) {
        if (Name != QLatin1String(c.Name))
            continue;
        // The edge offset moves in fractions without a limit here: 0.05 made brighter becomes
        // 0.04. The centre brightness moves in whole steps within 0 to 255, so 255 made brighter
        // stays 255. Its steps must be whole numbers, since the integer cast would turn 0.5 into
        // 0.
        if (c.Edges)
            preset->SetSoftedgeCorrectionOffset(c.Reset ? 0.0f
                                                        : float(preset->SoftedgeCorrectionOffset() + c.Step));
        else
            preset->SetSoftedgeCorrectionOffsetCenterBrightness(
                c.Reset ? 0 : std::clamp(preset->SoftedgeCorrectionOffsetCenterBrightness() + int32_t(c.Step), 0, 255));
        return;
    }
}

void TProgramScreenTarget::ExecuteHeadsToShowDialog() { ExecuteRendererHeadsToShowDialog(); }

} // namespace marlith::app
