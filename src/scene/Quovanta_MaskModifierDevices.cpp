// The mask-coordinate and modifier devices' frame passes. Mask coordinates
// fade from their commands with the operator's interactive input on top.
// The modifier device assigns the image of the modifier command in force
// (kept up to 5 s past the command's end so that a fade-out does not lose
// it) to the renderer's modifier image, and fades its effect values while
// the effect factor is not 0.

#include "scene/Quovanta_Devices.h"

#include "interactivity/ZRL_InteractivityManagementClasses.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/commands/SubTrack_FadeEvaluation.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/objects/ZRL_ModifierImage.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_ModifierLoadObjectCommand.h"

#include <exception>

namespace marlith {

namespace {

// A modifier image stays assigned this long before and after its command.
constexpr int64_t ModifierKeepMS = 5000;

// The operator's input on top of the faded values.
class TInteractivityOnTop final : public TFadeValueInteractivity {
public:
    // Value is borrowed, not owned, and may be null; Calculate then returns false and leaves Dest
    // as the fade computed it.
    explicit TInteractivityOnTop(TZRL_InteractivityValueClass* Value) : FValue(Value) {}
    bool Calculate(float* Dest, int32_t Count, float* /*Extra*/, bool Flag) override {
        // The extra values are not passed on; the input object gets nullptr in their place.
        return FValue && FValue->Calculate(Dest, Count, nullptr, Flag);
    }

private:
    TZRL_InteractivityValueClass* FValue;
};

// Builds one log line such as "TQuovanta_ModifierDevice(Address[3]).Update_Device exception: ...".
// Class name and operation are read as Latin-1 literals, the exception's own text as UTF-8.
void LogMaskModifierError(const char* ClassName, int32_t Address, const char* Operation, const std::exception& e) {
    RendererLog(QString::fromLatin1(ClassName) + QStringLiteral("(Address[") + QString::number(Address) +
                QStringLiteral("]).") + QString::fromLatin1(Operation) + QStringLiteral(" exception: ") +
                QString::fromUtf8(e.what()));
}

} // namespace

// ---------------------------------------------------------------------------
// Mask coordinates

TQuovanta_MaskCoordsDevice::~TQuovanta_MaskCoordsDevice() = default;

// Switching on requests an update; switching off withdraws one still pending. The next
// Update_Device of a disabled device then returns early, so the coordinates stay where the last
// pass left them.
void TQuovanta_MaskCoordsDevice::SetEnabled(bool Value) {
    TCustom_Device::SetEnabled(Value);
    SetNeedsDisplayDevSettings(true);
    SetNeedsDisplayDevState(true);
    NeedsUpdate_Device.store(Value);
}

void TQuovanta_MaskCoordsDevice::Reset_Actuals(bool /*OnlyCommandrelated*/) {
    // The whole status is replaced, its change flag included, so both kinds of reset have the same
    // effect here.
    Status = InitialMaskCoordsDeviceStatus;
}

void TQuovanta_MaskCoordsDevice::Reset_Status() {
    (void)Reset_StatusCalledForThisFrame();
    Status.StatusChanged_MaskCoordsDevice = false;
}

// Runs at most one pass per frame and returns whether the status has changed since Reset_Status.
// The early returns hand back the flag as it stands and leave NeedsUpdate_Device set, so a request
// made before the command lists exist is not lost.
bool TQuovanta_MaskCoordsDevice::Update_Device(int64_t APosition) {
    TQuovanta_MaskCoordsDeviceStatus& S = Status;
    if (UpdateDeviceCalledForThisFrame())
        return S.StatusChanged_MaskCoordsDevice;
    TCommandListmanager* clm = DeviceCommandLists(CommandListManager);
    if (!clm || (!Enabled() && !NeedsUpdate_Device.load()))
        return S.StatusChanged_MaskCoordsDevice;
    try {
        TQuovanta_MaskCoordsDeviceStatus defaults = InitialMaskCoordsDeviceStatus;
        const int32_t own = Address();
        const auto fade = [&](TCommandClass Class, float* Dest, const float* Defaults, int32_t Count,
                              TZRL_InteractivityValueClass* Input) {
            // The adapter lives on the stack for this one fade. Without an input object nullptr is
            // passed instead of an adapter around nothing.
            TInteractivityOnTop input(Input);
            CalcFadeValueFor_CustomSubTrackSetValueCommand(clm->GetCommandList(Class, own, false), APosition,
                                                           Dest, Defaults, Count, &S.StatusChanged_MaskCoordsDevice,
                                                           nullptr, Input ? &input : nullptr, -1);
        };
        // Two floats are written from u onward, so the second coordinate has to lie directly
        // behind u in the status and in the defaults. The same holds for the scale.
        fade(TQuovantaMaskCoordsFadePositionCommand::Class(), &S.Pos.u, &defaults.Pos.u, 2,
             FInteractivityValue_Position.get());
        fade(TQuovantaMaskCoordsFadeScaleCommand::Class(), &S.Scale.u, &defaults.Scale.u, 2,
             FInteractivityValue_Scaling.get());
        fade(TQuovantaMaskCoordsFadeRotationCommand::Class(), &S.Rotation, &defaults.Rotation, 1,
             FInteractivityValue_Rotation.get());
    } catch (const std::exception& e) {
        // An exception ends the remaining fades of this pass: if the scale throws, the position is
        // already new and the rotation keeps its previous value. The update request is still
        // cleared below.
        LogMaskModifierError("TQuovanta_MaskCoordsDevice", Address(), "Update_Device", e);
    }
    NeedsUpdate_Device.store(false);
    // The shared flag is only raised here, because other devices may have raised it too; lowering
    // it would hide their changes.
    if (FStatusChanged && S.StatusChanged_MaskCoordsDevice)
        FStatusChanged->store(true);
    return S.StatusChanged_MaskCoordsDevice;
}

// ---------------------------------------------------------------------------
// Modifier

TQuovanta_ModifierDevice::~TQuovanta_ModifierDevice() {
    // The keeper was given a pointer to CompleteStatus, so it has to go while that member still
    // exists.
    DetachRenderer();
}

// The old keeper is destroyed before the new one is built, so two of them never stand for this
// address at once. A null Renderer amounts to a detach.
void TQuovanta_ModifierDevice::AttachRenderer(TZRL_D3D_Renderer* Renderer) {
    FModifierImage_Keeper.reset();
    if (Renderer)
        FModifierImage_Keeper = std::make_unique<TZRL_ModifierImage_Keeper>(Renderer, &CompleteStatus, Address());
}

void TQuovanta_ModifierDevice::DetachRenderer() {
    FModifierImage_Keeper.reset();
}

TZRL_D3D_ImageServer_ModifierImage* TQuovanta_ModifierDevice::ScreenModifierImage() const {
    return FModifierImage_Keeper ? FModifierImage_Keeper->ModifierImage() : nullptr;
}

// Packs both numbers into one key with the GUID in the upper 32 bits: GUID 1 at address 2 gives
// 0x100000002, which is 4294967298. Without the step through uint32_t a negative address would be
// sign-extended over the GUID.
int64_t TQuovanta_ModifierDevice::ModifierIdentity(int32_t CommandGUID, int32_t Address) {
    // Unsigned halves: a GUID and an address never carry into each other.
    const uint64_t identity = (uint64_t(uint32_t(CommandGUID)) << 32) | uint64_t(uint32_t(Address));
    return int64_t(identity);
}

// Writes to the shared flag when one is connected and to the device's own flag otherwise, not to
// both.
void TQuovanta_ModifierDevice::SetChanged(bool Value) {
    if (FStatusChanged)
        FStatusChanged->store(Value);
    else
        FOwnChanged.store(Value);
}

void TQuovanta_ModifierDevice::SetEnabled(bool Value) {
    TCustom_Device::SetEnabled(Value);
    SetChanged(true);
    SetNeedsDisplayDevSettings(true);
    SetNeedsDisplayDevState(true);
    // Set for switching off as well, unlike in the mask device: a disabled device needs one more
    // pass to take its image off the renderer and bring the effect factor to 0.
    NeedsUpdate_Device.store(true);
    NeedsUpdate_Object.store(true);
}

void TQuovanta_ModifierDevice::Reset_Actuals(bool OnlyCommandrelated) {
    if (!OnlyCommandrelated)
        FActual_ModifierImage = nullptr;
    // LastActual_ModifierLoadImageCommand is deliberately left as it is. If no command is in force
    // after the reset, the difference between the two still makes Update_ModifierImageFile clear
    // the renderer's image.
    FActual_ModifierLoadImageCommand = nullptr;
    Status = InitialModifierDeviceStatus;
}

void TQuovanta_ModifierDevice::Reset_Status() {
    (void)Reset_StatusCalledForThisFrame();
    SetChanged(false);
}

// Chooses the load command for APosition, compares it with the one applied last and reassigns the
// image only on a difference or a pending request. The result tells Update_Device whether FadeStep
// has to run.
bool TQuovanta_ModifierDevice::Update_ModifierImageFile(int64_t APosition, bool Mode_CheckForAlreadyLoadedObjects) {
    TCommandListmanager* clm = DeviceCommandLists(CommandListManager);
    if (!clm)
        return false;
    TZRL_D3D_ImageServer_ModifierImage* image = ScreenModifierImage();
    // 1. The candidate.
    TCustomCommand* candidate = nullptr;
    // While the renderer unloads everything the candidate stays null, so the branch without a
    // command below takes the image away.
    const bool unloadAll = image && image->Assigned_Renderer() && image->Assigned_Renderer()->UnloadAll();
    if (!unloadAll)
        if (TCommandList* list = clm->GetCommandList(TQuovantaModifierLoadObjectCommand::Class(), Address(), false);
            list && list->CommandCount() > 0) {
            candidate = list->GetCommand(list->IndexOfLastCommandInPosition(APosition, -1));
            TGlobalMediaManager* gmm = GlobalMediaManager();
            // Without a media manager one millisecond counts as 10000 position units, so the 5000
            // ms become 50000000. A command from 100000000 to 200000000 then stays usable from
            // 50000000 to 250000000, both ends included.
            const int64_t keep = gmm ? gmm->MSToPosition(ModifierKeepMS) : ModifierKeepMS * 10000;
            if (candidate &&
                (APosition > candidate->GetMaxPosition() + keep || APosition < candidate->GetMinPosition() - keep))
                candidate = nullptr;
        }
    // 2.
    const bool enabled = Enabled();
    // Nothing to assign, but a command still in force returns true so that its fades go on running
    // every frame.
    if (!NeedsUpdate_Object.load() && candidate == FActual_ModifierLoadImageCommand.load() &&
        candidate == LastActual_ModifierLoadImageCommand && enabled == FActual_ModifierImageEnabled)
        return candidate != nullptr;
    // 3.
    FActual_ModifierLoadImageCommand = candidate;
    LastActual_ModifierLoadImageCommand = candidate;
    FActual_ModifierImageEnabled = enabled;
    const TQuovanta_ModifierDeviceStatus& D = InitialModifierDeviceStatus;
    bool assigned = true;
    if (auto* command = dynamic_cast<TQuovantaModifierLoadObjectCommand*>(candidate)) {
        TModifierImageTarget target = D.Target;
        TModifierImageSource source = D.Source;
        // The number is checked before the cast; one outside the enumeration falls back to the
        // initial status instead of becoming an invalid enumerator.
        if (command->ModifierTarget() >= 0 && command->ModifierTarget() < ModifierImageTargetCount)
            target = TModifierImageTarget(command->ModifierTarget());
        if (command->ModifierSource() >= 0 && command->ModifierSource() < ModifierImageSourceCount)
            source = TModifierImageSource(command->ModifierSource());
        Status.Target = target;
        Status.Source = source;
        Status.ImageAddressing[0] = TZRL_ImageAddressing(command->GetImageAddressing(0));
        Status.ImageAddressing[1] = TZRL_ImageAddressing(command->GetImageAddressing(1));
        // A disabled device gets a null bitmap here although its command stays in force; that is
        // how switching off reaches the renderer and FadeStep.
        FActual_ModifierImage =
            command->HasModifierImage() && enabled && CommandBitmap ? CommandBitmap(command) : nullptr;
        if (image)
            assigned = image->Assign_ModifierImage(ModifierIdentity(command->CommandGUID(), Address()),
                                                   FActual_ModifierImage, Mode_CheckForAlreadyLoadedObjects);
    } else {
        FActual_ModifierImage = nullptr;
        Status.Target = D.Target;
        Status.Source = D.Source;
        Status.ImageAddressing = D.ImageAddressing;
        if (image)
            assigned = image->Assign_ModifierImage(0, nullptr, Mode_CheckForAlreadyLoadedObjects);
    }
    if (!assigned)
        NeedsUpdate_Object.store(true);
    if (!Mode_CheckForAlreadyLoadedObjects)
        NeedsUpdate_Object.store(false);
    SetNeedsDisplayDevSettings(true);
    // True even when the command has just gone: FadeStep must run once more to set the effect
    // factor to 0.
    return true;
}

void TQuovanta_ModifierDevice::FadeStep(TCommandListmanager& Commands, int64_t APosition) {
    TQuovanta_ModifierDeviceStatus& S = Status;
    // No image, no effect. The change is reported only when the factor was not 0 yet, so idle
    // frames do not count as changes.
    if (!FActual_ModifierImage) {
        if (S.EffectFactor != 0.0f)
            SetChanged(true);
        S.EffectFactor = 0.0f;
        return;
    }
    TQuovanta_ModifierDeviceStatus defaults = InitialModifierDeviceStatus;
    // Collected in a plain bool because the fades need a bool pointer, while the device's flag is
    // atomic and may be shared.
    bool changed = false;
    const auto fade = [&](TCommandClass Class, float* Dest, const float* Defaults, int32_t Count) {
        CalcFadeValueFor_CustomSubTrackSetValueCommand(Commands.GetCommandList(Class, Address(), false), APosition,
                                                       Dest, Defaults, Count, &changed, nullptr, nullptr, -1);
    };
    // The factor goes first, since its new value decides whether the other fades run in this same
    // frame.
    fade(TQuovantaModifierFadeEffectFactorCommand::Class(), &S.EffectFactor, &defaults.EffectFactor, 1);
    // A switched-off effect keeps the values it had.
    if (S.EffectFactor != 0.0f) {
        fade(TQuovantaModifierFadeEffectOffsetCommand::Class(), &S.EffectOffset, &defaults.EffectOffset, 1);
        fade(TQuovantaModifierFadePositionCommand::Class(), &S.Pos.u, &defaults.Pos.u, 2);
        fade(TQuovantaModifierFadeScaleCommand::Class(), &S.Scale.u, &defaults.Scale.u, 2);
        fade(TQuovantaModifierFadeRotationCommand::Class(), &S.Rotation, &defaults.Rotation, 1);
    }
    if (changed)
        SetChanged(true);
}

bool TQuovanta_ModifierDevice::Update_Device(int64_t APosition) {
    if (UpdateDeviceCalledForThisFrame())
        return Changed();
    if (!Enabled() && !NeedsUpdate_Device.load())
        return Changed();
    TCommandListmanager* clm = DeviceCommandLists(CommandListManager);
    if (!clm)
        return Changed();
    try {
        // Order matters: FadeStep looks at FActual_ModifierImage, which this call has just brought
        // up to date.
        if (Update_ModifierImageFile(APosition, false))
            FadeStep(*clm, APosition);
    } catch (const std::exception& e) {
        LogMaskModifierError("TQuovanta_ModifierDevice", Address(), "Update_Device", e);
    }
    // Reached by a disabled device only in the pass that SetEnabled requested; clearing the
    // request below makes later frames return early.
    if (!Enabled())
        SetChanged(true);
    NeedsUpdate_Device.store(false);
    return Changed();
}

} // namespace marlith
