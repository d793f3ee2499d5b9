// The light and fog devices' frame passes: the mode command in force gives
// the light's type, shadows and connection (the fog's type and range
// mode); the fade commands give colours, position, direction and
// parameters. A light follows its commands also while disabled; a disabled
// fog keeps its last values.

#include "scene/Quovanta_Devices.h"

#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/commands/SubTrack_FadeEvaluation.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "scene/Quovanta_FadeCommands.h"

#include <cstddef>
#include <exception>

namespace marlith {

// The fades write these records as runs of singles.
static_assert(offsetof(TQuovanta_LightDeviceStatus, ShaderlightVar) ==
              offsetof(TQuovanta_LightDeviceStatus, Range) + 7 * sizeof(float));
// The fog's parameter fade writes three singles starting at Density, so EndPos has to be the third
// of an unbroken run.
static_assert(offsetof(TQuovanta_FogDeviceStatus, EndPos) == offsetof(TQuovanta_FogDeviceStatus, Density) + 2 * sizeof(float));

namespace {

// The highest object number a light may be connected to; Update_Device tests its computed number
// against it.
constexpr int32_t LightAddressMax = 299;

// The last command of Class at Address starting at or before APosition.
TCustomCommand* ModeCommandAt(TCommandListmanager& Commands, TCommandClass Class, int32_t Address, int64_t APosition) {
    TCommandList* list = Commands.GetCommandList(Class, Address, false);
    // No list and an empty list both mean that no mode command is in force, and the device then
    // takes its initial mode.
    if (!list || list->CommandCount() == 0)
        return nullptr;
    return list->GetCommand(list->IndexOfLastCommandInPosition(APosition, -1));
}

void LogLightFogError(const char* ClassName, int32_t Address, const std::exception& e) {
    // The frame pass logs and goes on, so one failing device does not stop the pass for its
    // caller.
    RendererLog(QString::fromLatin1(ClassName) + QStringLiteral("(Address[") + QString::number(Address) +
                QStringLiteral("]).Update_Device exception: ") + QString::fromUtf8(e.what()));
}

} // namespace

// ---------------------------------------------------------------------------
// Light

void TQuovanta_LightDevice::SetEnabled(bool Value) {
    TCustom_Device::SetEnabled(Value);
    SetNeedsDisplayDevSettings(true);
    SetNeedsDisplayDevState(true);
    // Switching on asks for a full pass: the next Update_Device reads the mode again even when the
    // mode command is still the same. Switching off withdraws such a request.
    NeedsUpdate_Device.store(Value);
}

void TQuovanta_LightDevice::SetSelected(bool Value) {
    TCustom_Device::SetSelected(Value);
}

void TQuovanta_LightDevice::Reset_Actuals(bool /*OnlyCommandrelated*/) {
    // Takes over the whole initial record, whatever the parameter says.
    Status = InitialLightDeviceStatus;
}

void TQuovanta_LightDevice::Reset_Status() {
    (void)Reset_StatusCalledForThisFrame();
    // The changed mark gathers everything since the last reset, so it must be cleared once the
    // frame has used it.
    Status.StatusChanged_LightDevice = false;
}

bool TQuovanta_LightDevice::Update_Device(int64_t APosition) {
    TQuovanta_LightDeviceStatus& S = Status;
    // A second call in the same frame does no work and returns the mark gathered so far.
    if (UpdateDeviceCalledForThisFrame())
        return S.StatusChanged_LightDevice;
    TCommandListmanager* clm = DeviceCommandLists(CommandListManager);
    if (!clm)
        return S.StatusChanged_LightDevice;
    const TQuovanta_LightDeviceStatus& D = InitialLightDeviceStatus;
    const int32_t own = Address();
    try {
        // The mode.
        TCustomCommand* mode = ModeCommandAt(*clm, TQuovantaLightSetParametersCommand::Class(), own, APosition);
        // The mode is read when another command comes into force or an update was asked for. Later
        // edits inside the same command therefore need NeedsUpdate_Device to be seen here.
        if (NeedsUpdate_Device.load() || mode != FActual_SetModeCommand) {
            FActual_SetModeCommand = mode;
            if (auto* m = dynamic_cast<TQuovantaLightSetParametersCommand*>(mode)) {
                S.LightType = TZRL_D3D_LightType(m->LightType());
                S.CastsShadows = m->CastsShadows();
                S.ConnectedToObject = m->ConnectedToObject();
            } else {
                S.LightType = D.LightType;
                S.CastsShadows = D.CastsShadows;
                S.ConnectedToObject = D.ConnectedToObject;
            }
            // The value for "not connected" is passed on as it is and must not be added to the
            // address.
            if (S.ConnectedToObject == QuovantaNotConnected) {
                S.ConnectedToObject_Nr = QuovantaNotConnected;
            } else {
                // The connection is an offset from the light's own address: light 10 with offset
                // -3 follows object 7. Light 298 with offset 5 would be 303, beyond the last
                // address, and gives -1. The sum is made in 64 bits so that it cannot overflow.
                const int64_t nr = int64_t(own) + S.ConnectedToObject;
                S.ConnectedToObject_Nr = nr >= 0 && nr <= LightAddressMax ? int32_t(nr) : -1;
            }
            S.StatusChanged_LightDevice = true;
            SetNeedsDisplayDevSettings(true);
        }
        // The fades.
        TQuovanta_LightDeviceStatus defaults = D;
        // The four fades below share this one mark with the mode part above, so any of them can
        // report the change.
        bool& changed = S.StatusChanged_LightDevice;
        const auto fade = [&](TCommandClass Class, float* Dest, const float* Defaults, int32_t Count) {
            CalcFadeValueFor_CustomSubTrackSetValueCommand(clm->GetCommandList(Class, own, false), APosition, Dest,
                                                           Defaults, Count, &changed, nullptr, nullptr, -1);
        };
        // Three singles starting at r; the colour's fourth component is not faded.
        fade(TQuovantaLightFadeColorCommand::Class(), &S.DiffuseColor.r, &defaults.DiffuseColor.r, 3);
        // The specular colour has no fade of its own. It is copied after the colour fade, so it
        // holds this frame's value.
        S.SpecularColor = S.DiffuseColor;
        S.AmbientColor = {0.0f, 0.0f, 0.0f, 0.0f};
        fade(TQuovantaLightFadePositionCommand::Class(), &S.Position.x, &defaults.Position.x, 3);
        fade(TQuovantaLightFadeRotationCommand::Class(), &S.Direction.x, &defaults.Direction.x, 3);
        // Writes a run that starts at Range; the layout check at the top of the file protects it.
        fade(TQuovantaLightFadeParametersCommand::Class(), &S.Range, &defaults.Range, QuovantaLightFadeParametersCount);
    } catch (const std::exception& e) {
        // Values written before the exception stay in the record.
        LogLightFogError("TQuovanta_LightDevice", own, e);
    }
    // Cleared after an exception too, so a failing device is not forced through the full update in
    // each frame.
    NeedsUpdate_Device.store(false);
    return S.StatusChanged_LightDevice;
}

// ---------------------------------------------------------------------------
// Fog

void TQuovanta_FogDevice::SetEnabled(bool Value) {
    TCustom_Device::SetEnabled(Value);
    SetNeedsDisplayDevSettings(true);
    SetNeedsDisplayDevState(true);
    // Enabling requests an update, which is also what lets Update_Device pass its test for
    // disabled fogs.
    NeedsUpdate_Device.store(Value);
}

void TQuovanta_FogDevice::Reset_Actuals(bool /*OnlyCommandrelated*/) {
    Status = InitialFogDeviceStatus;
}

void TQuovanta_FogDevice::Reset_Status() {
    (void)Reset_StatusCalledForThisFrame();
    Status.StatusChanged_FogDevice = false;
}

bool TQuovanta_FogDevice::Update_Device(int64_t APosition) {
    TQuovanta_FogDeviceStatus& S = Status;
    if (UpdateDeviceCalledForThisFrame())
        return S.StatusChanged_FogDevice;
    TCommandListmanager* clm = DeviceCommandLists(CommandListManager);
    // A disabled fog ends here unless an update is pending, so neither its mode nor its fades
    // move.
    if (!clm || (!Enabled() && !NeedsUpdate_Device.load()))
        return S.StatusChanged_FogDevice;
    const TQuovanta_FogDeviceStatus& D = InitialFogDeviceStatus;
    const int32_t own = Address();
    try {
        TCustomCommand* mode = ModeCommandAt(*clm, TQuovantaFogSetParametersCommand::Class(), own, APosition);
        // As for the light: a new command or a pending update brings the mode in again, and
        // without a mode command the initial type and range mode apply.
        if (NeedsUpdate_Device.load() || mode != FActual_SetModeCommand) {
            FActual_SetModeCommand = mode;
            if (auto* m = dynamic_cast<TQuovantaFogSetParametersCommand*>(mode)) {
                S.FogType = TZRL_D3D_FogType(m->FogType());
                S.RangeFog = m->RangeFog();
            } else {
                S.FogType = D.FogType;
                S.RangeFog = D.RangeFog;
            }
            S.StatusChanged_FogDevice = true;
        }
        TQuovanta_FogDeviceStatus defaults = D;
        // Only r, g and b are faded.
        CalcFadeValueFor_CustomSubTrackSetValueCommand(clm->GetCommandList(TQuovantaFogFadeColorCommand::Class(), own, false),
                                                       APosition, &S.Color.r, &defaults.Color.r, 3,
                                                       &S.StatusChanged_FogDevice, nullptr, nullptr, -1);
        // Density and the two singles after it, up to EndPos.
        CalcFadeValueFor_CustomSubTrackSetValueCommand(
            clm->GetCommandList(TQuovantaFogFadeParametersCommand::Class(), own, false), APosition, &S.Density,
            &defaults.Density, 3, &S.StatusChanged_FogDevice, nullptr, nullptr, -1);
    } catch (const std::exception& e) {
        LogLightFogError("TQuovanta_FogDevice", own, e);
    }
    NeedsUpdate_Device.store(false);
    return S.StatusChanged_FogDevice;
}

} // namespace marlith
