// The scene device's frame pass: the scene commands fade viewing angle and
// planes; the camera follows the camera commands, or, in free-camera mode,
// the renderer's input controllers relative to the view the object was
// drawn with when free mode was switched on.

#include "scene/Quovanta_Devices.h"

#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/SubTrack_FadeEvaluation.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_Manager.h"

#include <exception>

namespace marlith {

namespace {

// Computes the camera and viewing state that one scene contributes to a frame and reports whether
// it changed. Reset_Status clears the change flag, and Update_Device then refills Status from the
// fade commands or the input controllers and returns that flag. InitialCompleteSceneDeviceStatus
// supplies the defaults for the fades and the resets, and FCameraAtInitialStatus is refreshed
// whenever the camera may have moved. Two atomic flags carry a switch to free-camera mode into the
// next update of the active scene. The functions at the end reset and update the devices that
// share an object's address.
constexpr double SceneDegToRad = 0.017453292519943295;
constexpr double SceneRadToDeg = 57.29577951308232;

// Compares exactly, without a tolerance, so even the smallest step of a slow fade counts as a
// change. Only position and rotation are looked at; Camera_InputRotationMatrix is not.
bool SameCamera(const TCameraStatus& A, const TCameraStatus& B) {
    return A.Pos.x == B.Pos.x && A.Pos.y == B.Pos.y && A.Pos.z == B.Pos.z && A.Rotation.x == B.Rotation.x &&
           A.Rotation.y == B.Rotation.y && A.Rotation.z == B.Rotation.z;
}

} // namespace

// A source that is set decides alone: if it returns null, there is no fallback to the global
// manager. The result can therefore be null on both paths, and Update_Device tests for it.
TCommandListmanager* DeviceCommandLists(const std::function<TCommandListmanager*()>& Source) {
    if (Source)
        return Source();
    TGlobalMediaManager* gmm = GlobalMediaManager();
    return gmm ? gmm->CommandListManager() : nullptr;
}

// FreeCameraMode is copied along with the rest, but the steps that belong to a mode change (view
// takeover, editor tracks, the manager's count) are done in SetFreeCameraMode.
void TQuovanta_SceneDevice::SetSettings(const TQuovanta_SceneDeviceSettings& Value) {
    FSettings = Value;
    SetNeedsDisplayDevState(true);
    SetNeedsDisplayDevSettings(true);
}

void TQuovanta_SceneDevice::SetFreeCameraMode(bool Value) {
    if (Value == FSettings.FreeCameraMode)
        return;
    FSettings.FreeCameraMode = Value;
    // Only a request: Update_Device fulfils it once this is the active scene and it is given a
    // view to take over.
    FIsFirstTimeSwitchingToFreeCameraMode.store(true);
    Status.S.StatusChanged_SceneDevice = true;
    if (FManager) {
        FManager->Invalidate_EditorTracks();
        FManager->CamerasInFreeModeAddOrRemove(Value);
        FManager->IncCameraModeChangedTag();
    }
}

bool TQuovanta_SceneDevice::IsActiveScene() const {
    return FManager && FManager->Quovanta_ActiveSceneDevice() == this;
}

// Enters free mode at the initial camera. The takeover request is withdrawn, since Update_Device
// would otherwise replace this camera with the drawn view; the second flag makes the next update
// of the active scene report a change instead.
void TQuovanta_SceneDevice::CameraToInitialPosition() {
    FSettings.FreeCameraMode = true;
    FIsFirstTimeSwitchingToFreeCameraMode.store(false);
    FWasSwitchingToFreeCameraMode.store(true);
    Status.S = InitialCompleteSceneDeviceStatus.S;
    // Has to follow the copy, which overwrites the whole status including this flag.
    Status.S.StatusChanged_SceneDevice = true;
    FCameraAtInitialStatus.store(true);
}

bool TQuovanta_SceneDevice::CameraHasInitialStatus() const {
    return FCameraAtInitialStatus.load();
}

void TQuovanta_SceneDevice::NoteCameraStatus() {
    FCameraAtInitialStatus.store(SameCamera(Status.S.Camera.Camera, InitialCompleteSceneDeviceStatus.S.Camera.Camera));
}

void TQuovanta_SceneDevice::SetEnabled(bool Value) {
    if (Value == Enabled())
        return;
    TCustom_Device::SetEnabled(Value);
    // Enabling this device can affect which scene is shown, so the scene active at this point is
    // marked for redisplay as well.
    if (Value && FManager)
        if (TQuovanta_SceneDevice* active = FManager->Quovanta_ActiveSceneDevice(); active && active != this) {
            active->SetNeedsDisplayDevSettings(true);
            active->SetNeedsDisplayDevState(true);
        }
    SetNeedsDisplayDevSettings(true);
    SetNeedsDisplayDevState(true);
    // Disabling also drops a pending update: Update_Device then skips this device unless the
    // object at its address is waiting for a complete status.
    NeedsUpdate_Device.store(Value);
}

void TQuovanta_SceneDevice::SetSelected(bool Value) {
    TCustom_Device::SetSelected(Value);
}

// Outside free mode everything returns to the initial status. In free mode the user's camera
// survives, with its input matrix, and only the other values are reset.
void TQuovanta_SceneDevice::Reset_Actuals(bool /*OnlyCommandrelated*/) {
    if (!FSettings.FreeCameraMode) {
        Status.S = InitialCompleteSceneDeviceStatus.S;
        FCameraAtInitialStatus.store(true);
        return;
    }
    const TCameraCompleteStatus camera = Status.S.Camera;
    Status.S = InitialCompleteSceneDeviceStatus.S;
    Status.S.Camera = camera;
    NoteCameraStatus();
}

// Belongs before Update_Device in a frame, because it clears the flag that the update raises and
// returns.
void TQuovanta_SceneDevice::Reset_Status() {
    (void)Reset_StatusCalledForThisFrame();
    Status.S.StatusChanged_SceneDevice = false;
}

// Takes degrees and builds the product Z * Y * X. The order matters, as matrix products do not
// commute. A Rotation.z of 90 enters as about 1.5708 radians.
TD3DMatrix TQuovanta_SceneDevice::CameraRotationMatrix(const TD3DVector& Rotation) {
    TD3DMatrix rz, ry, rx, zy, zyx, identity, result;
    D3DMatrixRotationZ(rz, float(Rotation.z * SceneDegToRad));
    D3DMatrixRotationY(ry, float(Rotation.y * SceneDegToRad));
    D3DMatrixRotationX(rx, float(Rotation.x * SceneDegToRad));
    D3DMatrixMultiply(zy, rz, ry);
    D3DMatrixMultiply(zyx, zy, rx);
    D3DMatrixIdentity(identity);
    return D3DMatrixMultiply(result, identity, zyx);
}

// Returns the change flag on every path; the early exits return it as it stands.
// aFreeCameraInitialStatus may be null, in which case a requested takeover stays pending.
bool TQuovanta_SceneDevice::Update_Device(int64_t APosition, const TQuovanta_SceneDeviceStatus* aFreeCameraInitialStatus) {
    TQuovanta_SceneDeviceStatus& S = Status.S;
    // A reference into Status, so the fades can raise the flag directly through its address, and
    // assigning the whole status rewrites it too.
    bool& changed = S.StatusChanged_SceneDevice;
    if (UpdateDeviceCalledForThisFrame())
        return changed;
    TCommandListmanager* clm = DeviceCommandLists(CommandListManager);
    if (!clm)
        return changed;
    // A disabled device is still worked through when its own update is pending or when the object
    // at the same address needs its complete status.
    if (!Enabled() && !NeedsUpdate_Device.load()) {
        TQuovanta_ObjectDevice* object = FManager ? FManager->GetQuovanta_ObjectDevice(Address()) : nullptr;
        if (!object || !object->NeedsUpdate_CompleteStatus.load())
            return changed;
    }
    try {
        const TQuovanta_SceneDeviceStatus& D = InitialCompleteSceneDeviceStatus.S;
        const int32_t own = Address();
        // 1. Viewing angle and planes.
        TQuovanta_SceneFadeParameters fadeDefaults = D.FadeParametersStatus;
        // Fades three consecutive floats starting at ViewingAngle, so the two plane values must
        // stay directly behind it in the structure.
        CalcFadeValueFor_CustomSubTrackSetValueCommand(clm->GetCommandList(TQuovantaSceneFadeParametersCommand::Class(), own, false),
                                                       APosition, &S.FadeParametersStatus.ViewingAngle,
                                                       &fadeDefaults.ViewingAngle, 3, &changed, nullptr, nullptr, -1);
        // 2.
        const TCameraStatus before = S.Camera.Camera;
        TZRL_D3D_Renderer* renderer = FManager ? FManager->Renderer() : nullptr;
        TCameraCompleteStatus& cam = S.Camera;
        if (FSettings.FreeCameraMode) {
            // Input moves only the active scene; other scenes in free mode keep their camera.
            if (IsActiveScene()) {
                // 3a. The first update in free mode takes over the view the
                // object was drawn with.
                if (FIsFirstTimeSwitchingToFreeCameraMode.load() && aFreeCameraInitialStatus) {
                    FIsFirstTimeSwitchingToFreeCameraMode.store(false);
                    cam = aFreeCameraInitialStatus->Camera;
                    // Turning works on the matrix, not on the angles, so it must be rebuilt from
                    // the adopted rotation. Otherwise the first turn would start from the previous
                    // orientation.
                    cam.Camera_InputRotationMatrix = CameraRotationMatrix(cam.Camera.Rotation);
                    changed = true;
                } else if (FWasSwitchingToFreeCameraMode.exchange(false)) {
                    // The exchange clears the flag as it reads it, so the return to the initial
                    // camera is reported once.
                    changed = true;
                }
                if (renderer) {
                    const int32_t step = renderer->RenderTime_Intervall_MS_Int;
                    // 3b. Movement along the camera's own axes.
                    const TD3DVector move{TZRL_D3D_Renderer::Update_InputController(renderer->PositionX_Input, step),
                                          TZRL_D3D_Renderer::Update_InputController(renderer->PositionY_Input, step),
                                          TZRL_D3D_Renderer::Update_InputController(renderer->PositionZ_Input, step)};
                    // With idle controllers nothing is written and no change is reported, so a
                    // resting camera causes no work here.
                    if (move.x != 0.0f || move.y != 0.0f || move.z != 0.0f) {
                        TD3DVector along;
                        // The matrix turns the step from camera axes into scene axes. For an
                        // unrotated camera a move of (0, 0, 2) adds exactly (0, 0, 2) to the
                        // position.
                        D3DVec3TransformCoordAffine(along, move, cam.Camera_InputRotationMatrix);
                        D3DVec3Add(cam.Camera.Pos, cam.Camera.Pos, along);
                        changed = true;
                    }
                    // 3c. Turning.
                    const double rx =
                        TZRL_D3D_Renderer::Update_InputController(renderer->RotationX_Input, step) * SceneDegToRad;
                    const double ry =
                        TZRL_D3D_Renderer::Update_InputController(renderer->RotationY_Input, step) * SceneDegToRad;
                    const double rz =
                        TZRL_D3D_Renderer::Update_InputController(renderer->RotationZ_Input, step) * SceneDegToRad;
                    if (rx != 0.0 || ry != 0.0 || rz != 0.0) {
                        changed = true;
                        TD3DMatrix r, turned;
                        D3DXMatrixRotationYawPitchRoll(r, float(rx), float(ry), float(rz));
                        // The new turn is multiplied onto the accumulated matrix, through a
                        // separate result so that no operand is overwritten during the product.
                        D3DMatrixMultiply(turned, cam.Camera_InputRotationMatrix, r);
                        cam.Camera_InputRotationMatrix = turned;
                        // The stored angles must follow the matrix, as the rest of the status uses
                        // degrees. If the conversion reports failure, the angles stay as they were
                        // while the matrix keeps the turn, so a later successful conversion
                        // includes it.
                        float x = float(cam.Camera.Rotation.x * SceneDegToRad), y = float(cam.Camera.Rotation.y * SceneDegToRad),
                              z = float(cam.Camera.Rotation.z * SceneDegToRad);
                        if (D3DMatrixToRotationAngles(x, y, z, cam.Camera_InputRotationMatrix))
                            cam.Camera.Rotation = {float(x * SceneRadToDeg), float(y * SceneRadToDeg), float(z * SceneRadToDeg)};
                    }
                }
            }
            // 3d., 4.
            if (renderer && renderer->InfoMode.load())
                renderer->AddTextToFreeCameraInfos(QString::number(own));
        } else if (Enabled()) {
            // 5. The camera commands.
            TCameraStatus defaults = D.Camera.Camera;
            CalcFadeValueFor_CustomSubTrackSetValueCommand(
                clm->GetCommandList(TQuovantaSceneCameraFadePositionCommand::Class(), own, false), APosition,
                &cam.Camera.Pos.x, &defaults.Pos.x, 3, &changed, nullptr, nullptr, -1);
            // Only the angles are faded here; the input matrix is left alone and is rebuilt when
            // free mode takes over a view.
            CalcFadeValueFor_CustomSubTrackSetValueCommand(
                clm->GetCommandList(TQuovantaSceneCameraFadeRotationCommand::Class(), own, false), APosition,
                &cam.Camera.Rotation.x, &defaults.Rotation.x, 3, &changed, nullptr, nullptr, -1);
        } else {
            // 6.
            S = D;
        }
        // 7.
        if (!SameCamera(before, S.Camera.Camera))
            S.StatusChanged_SceneDevice = true;
        // Runs after every branch, so CameraHasInitialStatus also reflects fades and input of this
        // frame.
        NoteCameraStatus();
    } catch (const std::exception& e) {
        // The exception ends here: values written before it stay in Status, and the pending mark
        // below is cleared all the same.
        RendererLog(QStringLiteral("TQuovanta_SceneDevice(Address[") + QString::number(Address()) +
                    QStringLiteral("]).Update_Device exception: ") + QString::fromUtf8(e.what()));
    }
    NeedsUpdate_Device.store(false);
    return S.StatusChanged_SceneDevice;
}

} // namespace marlith

namespace marlith {

// Each lookup function may be unset and may return null for an address without such a device; both
// cases are skipped.
void ResetSameAddressDevices(const TQuovanta_ObjectDevice::TEnvironment& Devices, int32_t Address) {
    if (Devices.SceneDevice)
        if (TQuovanta_SceneDevice* d = Devices.SceneDevice(Address))
            d->Reset_Status();
    if (Devices.FogDevice)
        if (TQuovanta_FogDevice* d = Devices.FogDevice(Address))
            d->Reset_Status();
    if (Devices.ModifierDevice)
        if (TQuovanta_ModifierDevice* d = Devices.ModifierDevice(Address))
            d->Reset_Status();
    if (Devices.LightDevice)
        if (TQuovanta_LightDevice* d = Devices.LightDevice(Address))
            d->Reset_Status();
    if (Devices.MaskCoordsDevice)
        if (TQuovanta_MaskCoordsDevice* d = Devices.MaskCoordsDevice(Address))
            d->Reset_Status();
}

// Unlike the reset above, this leaves out the scene device, whose Update_Device takes the view for
// free mode as a further argument.
void UpdateSameAddressDevices(const TQuovanta_ObjectDevice::TEnvironment& Devices, int32_t Address,
                              int64_t APosition) {
    if (Devices.MaskCoordsDevice)
        if (TQuovanta_MaskCoordsDevice* d = Devices.MaskCoordsDevice(Address)) {
            // Its three live inputs live apart from the device: fetched
            // together rather than one after the other by its fades (which
            // do not read them while no input of the process is active).
            if (TZRL_InteractivityValueClass::AnyActive())
                for (const TZRL_InteractivityValueClass* value :
                     {d->InteractivityValue_Position(), d->InteractivityValue_Scaling(), d->InteractivityValue_Rotation()})
                    if (value)
                        __builtin_prefetch(value);
            d->Update_Device(APosition);
        }
    if (Devices.LightDevice)
        if (TQuovanta_LightDevice* d = Devices.LightDevice(Address))
            d->Update_Device(APosition);
    if (Devices.FogDevice)
        if (TQuovanta_FogDevice* d = Devices.FogDevice(Address))
            d->Update_Device(APosition);
    if (Devices.ModifierDevice)
        if (TQuovanta_ModifierDevice* d = Devices.ModifierDevice(Address))
            d->Update_Device(APosition);
}

} // namespace marlith
