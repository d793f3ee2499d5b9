// The object device's value passes of a frame: the set-parameters command in
// force and the device links it names, the fades of colour, alpha,
// position, rotation, scale, material and shader values, the links to the
// mask-coordinate, modifier, light and fog devices, the world matrix on top
// of a parent object's and the camera with the object's projected centre.

#include "scene/Quovanta_Devices.h"

#include "model/clock/GlobalMedia_Manager.h"
#include "model/clock/GlobalMedia_Manager_LiveClock.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/commands/SubTrack_FadeEvaluation.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/Quovanta_SetParametersCommand.h"
#include "scene/Quovanta_ShaderCommands.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <exception>
#include <vector>

namespace marlith {

// The fades write these records as runs of singles.
static_assert(sizeof(D3DCOLORVALUE) == 4 * sizeof(float));
static_assert(sizeof(TD3DVector) == 3 * sizeof(float));
// The fade-parameters fade writes QuovantaObjectFadeParametersCount singles starting at
// DiffuseColor. This pins the integer AlphaRefValue directly behind that run, so a field added or
// moved in the record stops the build instead of letting the fade write over the integer.
static_assert(offsetof(TQuovanta_FadeParametersStatus, AlphaRefValue) ==
              size_t(QuovantaObjectFadeParametersCount) * sizeof(float));
// The all-values fade fills the shader record from its first float to its last. The record must
// therefore hold nothing else, and having no padding is also what lets Update_FadeParameters
// compare two copies byte by byte.
static_assert(sizeof(TZRL_ShaderFadeParametersStatus) == size_t(QuovantaShaderFadeAllValuesCount) * sizeof(float));

namespace {

constexpr double DegToRad = 0.017453292519943295;
constexpr int32_t AddressMax = 299;
constexpr int32_t MaxUsedLights = 8;
// Shader variable numbers of the per-channel shader fades.
constexpr int32_t ShaderVarFloatCount = 30, ShaderVarColorCount = 5, ShaderVarLightCount = 20;
// The three groups share one numbering of 55 variables: 0 to 29 are single floats, 30 to 34 are
// colours and 35 to 54 are light variables.
constexpr int32_t ShaderVarNumbers = ShaderVarFloatCount + ShaderVarColorCount + ShaderVarLightCount;

// Takes 64 bits so that a caller can test a sum that would not fit 32 bits. Both "no device"
// numbers, -1 and -999999, fail this test, so one check covers them.
bool InAddressRange(int64_t Value) {
    return Value >= 0 && Value <= AddressMax;
}

// Own address plus a relative link: -1 outside 0..299.
int32_t LinkNr(int32_t Own, int32_t Relative) {
    // Widened before adding, so an extreme relative link cannot overflow. Own address 10 with link
    // -3 gives 7, while 299 with link 1 gives 300 and so -1.
    const int64_t sum = int64_t(Own) + Relative;
    return InAddressRange(sum) ? int32_t(sum) : -1;
}

// The same, where -999999 means "no link" and stays so.
int32_t OptionalLinkNr(int32_t Own, int32_t Relative) {
    // The marker has to be tested before the addition: with own address 5 it would become -999994,
    // and LinkNr would turn that into -1, losing the difference between "not linked" and "linked
    // outside the range".
    return Relative == QuovantaNotConnected ? QuovantaNotConnected : LinkNr(Own, Relative);
}

// Gives the first of four singles in the order r, g, b, a. A fade with a count of 3 therefore
// leaves the alpha alone, which has its own command.
float* Floats(D3DCOLORVALUE& C) {
    return &C.r;
}
float* Floats(TD3DVector& V) {
    return &V.x;
}

TCommandListmanager* ShowCommands(const std::function<TCommandListmanager*()>& Source) {
    // A source that is set decides alone: if it returns null, the global manager is not asked
    // instead. The result can be null either way, and the update passes then return without
    // touching the status.
    if (Source)
        return Source();
    TGlobalMediaManager* gmm = GlobalMediaManager();
    return gmm ? gmm->CommandListManager() : nullptr;
}

// An interactivity value as the fade evaluation's live input: its inputs
// blend onto the faded values at the live clock's position.
class TInteractivityFadeInput final : public TFadeValueInteractivity {
public:
    // Holds the pointer without owning it and accepts null, in which case Calculate reports false
    // and leaves Dest as it is. The passes make one on the stack for the length of a fade call.
    explicit TInteractivityFadeInput(TZRL_InteractivityValueClass* Value) : FValue(Value) {}
    bool Calculate(float* Dest, int32_t Count, float* /*Extra*/, bool Flag) override {
        return FValue && FValue->Calculate(Dest, Count, nullptr, Flag);
    }

private:
    TZRL_InteractivityValueClass* FValue;
};

} // namespace

const TQuovanta_ObjectDeviceStatus& TQuovanta_ObjectDevice::DefaultStatus() {
    // Built once at first use, which the language makes thread-safe, and shared by all object
    // devices. It must stay unchanged; code that needs a writable pointer to a default takes a
    // copy first.
    static const TQuovanta_ObjectDeviceStatus status = [] {
        TQuovanta_ObjectDeviceStatus s = MakeInitialObjectDeviceStatus();
        s.AmbientColor = {1.0f, 1.0f, 1.0f, 1.0f};
        s.Alpha = 1.0;
        return s;
    }();
    return status;
}

// ---------------------------------------------------------------------------
// Set parameters and links

void TQuovanta_ObjectDevice::Update_SetParameters(int64_t APosition) {
    // fetch_add returns the old count, so only the first caller passes. Update_WorldMatrix and
    // Update_Scene both start with this pass and can be called in either order without doing the
    // work twice.
    if (FUpdate_SetParameters_Prepared.fetch_add(1) != 0)
        return;
    try {
        TCommandListmanager* clm = ShowCommands(FEnvironment.CommandListManager);
        if (!clm)
            return;
        // Stays null when there is no list or the list is empty. Null is a valid result here: it
        // selects the default parameters below, so an object whose command goes away loses the old
        // links.
        TCustomCommand* command = nullptr;
        if (TCommandList* list = clm->GetCommandList(TQuovantaObjectSetParametersCommand::Class(), FOwnAddress, false);
            list && list->CommandCount() > 0)
            command = list->GetCommand(list->IndexOfLastCommandInPosition(APosition, -1));
        // The same command as last time needs no work, and that includes null after null. The flag
        // forces a new pass even then.
        if (!NeedsUpdate_SetParameters.load() && command == FActual_ObjectSetParametersCommand)
            return;
        auto* setCommand = dynamic_cast<TQuovantaObjectSetParametersCommand*>(command);
        NeedsUpdate_SetParameters.store(false);
        FActual_ObjectSetParametersCommand = command;
        TZRL_SetParametersStatus& sp = Status.S.SetParametersStatus;
        // Copied by value before the next line overwrites the whole record, resolved numbers
        // included. Without the copy the mask loop could not tell which links really changed.
        const TZRL_StageInt previousMasks = sp.UsedMaskCoords_Nr;
        // The assignment replaces the _Nr fields too, so each link must be resolved again for this
        // address below. The same command at address 12 with a scene link of 3 gives 15, at
        // address 20 it gives 23.
        sp = setCommand ? setCommand->SetParametersStatus : DefaultStatus().SetParametersStatus;
        FActual_DrawingOrder.store(sp.DrawOrder);
        const int32_t own = FOwnAddress;
        sp.ConnectedShaderUsesScene_Nr = LinkNr(own, sp.ConnectedShaderUsesScene);
        // The shader's scene falls back on the object's own address when its link leads outside
        // the range. The plain scene link above or below gets no such fallback: it stays -1 and
        // Update_Scene handles it.
        if (sp.ConnectedShaderUsesScene_Nr < 0)
            sp.ConnectedShaderUsesScene_Nr = own;
        sp.ConnectedToScene_Nr = LinkNr(own, sp.ConnectedToScene);
        sp.ConnectedToObject_Nr = OptionalLinkNr(own, sp.ConnectedToObject);
        for (size_t k = 0; k < 3; ++k) {
            sp.UsedMaskCoords_Nr[k] = OptionalLinkNr(own, sp.UsedMaskCoords[k]);
            // Only a slot that now points to another valid address wakes its mask device. An
            // unchanged link would otherwise make the device recalculate each time the parameters
            // are taken again.
            if (sp.UsedMaskCoords_Nr[k] != previousMasks[k] && sp.UsedMaskCoords_Nr[k] >= 0 && FEnvironment.MaskCoordsDevice)
                if (TQuovanta_MaskCoordsDevice* mask = FEnvironment.MaskCoordsDevice(sp.UsedMaskCoords_Nr[k]))
                    mask->NeedsUpdate_Device.store(true);
        }
        // The count comes with the record, so it is clamped before it is used as a loop bound. A
        // negative count gives no passes, and one that is too large stops at the array's end.
        const int32_t modifiers = std::clamp(sp.UsedModifiers.ModifiersCount, 0, ZRL_ModifiersArray_MAX);
        for (int32_t i = 0; i < modifiers; ++i) {
            TZRL_DeviceConnection& m = sp.UsedModifiers.Modifiers[size_t(i)];
            m.Nr = LinkNr(own, m.Address);
        }
        const int32_t lights = std::clamp(sp.UsedLights.LightsCount, 0, MaxUsedLights);
        for (int32_t i = 0; i < lights; ++i) {
            TZRL_LightConnection& l = sp.UsedLights.Lights[size_t(i)];
            l.Nr = LinkNr(own, l.Address);
        }
        sp.UsedFogDevice_Nr = OptionalLinkNr(own, sp.UsedFogDevice);
        sp.Rendertarget_RelativeDevice_Nr = LinkNr(own, sp.Rendertarget_RelativeDevice);
        // Turning the normals round matters only to a lit object. The comparison with the last
        // value seen avoids recalculating them when a new command keeps the same setting.
        if (sp.UsedLights.LightsCount > 0 && sp.UsedLights.InvertNormalVectors != FActual_LightInvertNormalVectors)
            Status.NeedsRecalcNormalVectors = true;
        FActual_LightInvertNormalVectors = sp.UsedLights.InvertNormalVectors;
        // Stays set until Reset_Status clears it at the next frame start. Other objects learn of
        // it through PublishedStatusChanged, for instance when one of their lights hangs on this
        // object.
        sp.SetParametersStatusChanged = true;
        SetNeedsDisplayDevSettings(true);
    } catch (const std::exception& e) {
        Log("Update_SetParameters", QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------
// Fades

void TQuovanta_ObjectDevice::Update_Status(int64_t APosition) {
    if (FUpdate_Status_Prepared.fetch_add(1) != 0)
        return;
    TQuovanta_ObjectDeviceStatus& S = Status.S;
    const TQuovanta_ObjectDeviceStatus& D = DefaultStatus();
    // The scale fade gets a flag of its own, because a new scale has a second effect besides the
    // redraw: the normal vectors of a lit object must be recalculated.
    bool scaleChanged = false;
    try {
        TCommandListmanager* clm = ShowCommands(FEnvironment.CommandListManager);
        if (!clm)
            return;
        if (!NeedsUpdate_CompleteStatus.load() && !FActual_LoadObjectCommand) {
            // Nothing in force: the object shows the defaults, but keeps the
            // links and drawing settings its set-parameters pass found.
            const TZRL_SetParametersStatus sp = S.SetParametersStatus;
            const TZRL_ShaderSetParametersStatus shader = S.ShaderSetParameterStatus;
            // Overwrites everything, which is why the two set-parameters records were copied out
            // first. Update_SetParameters returns early for an unchanged command and would not
            // restore them.
            S = D;
            S.SetParametersStatus = sp;
            S.ShaderSetParameterStatus = shader;
            Status.Address = FOwnAddress;
            return;
        }
        const int32_t own = FOwnAddress;
        // 1. The interactivity settings in force and their limits. Most
        // objects have none: the mask device's record is then not read.
        if (clm->GetCommandList(TQuovantaInteractivitySettingsCommand::Class(), own, false)) {
            TQuovantaInteractivityLimitsTarget target;
            // The slots get plain pointers to this object's own values first; the mask kinds are
            // then replaced by those of the mask device, if there is one at this address.
            for (size_t k = 0; k < target.Values.size(); ++k)
                target.Values[k] = FInteractivityValues[k].get();
            target.ObjectStatusChanged = &S.StatusChanged_ObjectDevice;
            // The mask kinds are the values of this address's mask
            // coordinates, which mark their own status changed.
            if (TQuovanta_MaskCoordsDevice* mask =
                    FEnvironment.MaskCoordsDevice ? FEnvironment.MaskCoordsDevice(own) : nullptr) {
                target.Values[size_t(ivct_Mask_Position)] = mask->InteractivityValue_Position();
                target.Values[size_t(ivct_Mask_Rotation)] = mask->InteractivityValue_Rotation();
                target.Values[size_t(ivct_Mask_Scaling)] = mask->InteractivityValue_Scaling();
                target.MaskStatusChanged = &mask->Status.StatusChanged_MaskCoordsDevice;
            }
            target.SetWebCommands = [this](const QString& Commands) { SetKTR_WEB_Server_Command_Commands(Commands); };
            TQuovantaInteractivitySettingsCommand::CalcInteractivityLimits(clm, own, APosition, FActual_LoadObjectCommand,
                                                                           FInteractivityLimits, target);
        }
        // Runs one fade for this address: the commands of Class write Count singles to Dest. Kind
        // names the live input to blend in; -1 means none, and then a null input is handed over
        // rather than an empty wrapper.
        const auto fade = [&](TCommandClass Class, float* Dest, const float* Defaults, int32_t Count, bool* Changed,
                              int32_t Kind = -1, float* Target = nullptr) {
            TInteractivityFadeInput input(InteractivityValue(Kind));
            CalcFadeValueFor_CustomSubTrackSetValueCommand(clm->GetCommandList(Class, own, false), APosition, Dest,
                                                           Defaults, Count, Changed, Target,
                                                           Kind >= 0 ? &input : nullptr, -1);
        };
        bool& changed = S.StatusChanged_ObjectDevice;
        // A writable copy, because Floats takes a non-const reference and the default record is
        // constant and shared.
        D3DCOLORVALUE defaults = D.AmbientColor;
        fade(TQuovantaObjectFadeColorRGBCommand::Class(), Floats(S.AmbientColor), Floats(defaults), 3, &changed,
             ivct_Object_RGB);
        // The alpha fade's target value is a single; the record keeps it as
        // a double.
        float alphaTarget = float(S.Alpha);
        fade(TQuovantaObjectFadeColorACommand::Class(), &S.AmbientColor.a, &defaults.a, 1, &changed, ivct_Object_A,
             &alphaTarget);
        S.Alpha = double(alphaTarget);
        TD3DVector pos = D.Pos, rotation = D.Rotation, scale = D.Scale;
        fade(TQuovantaObjectFadePositionCommand::Class(), Floats(S.Pos), Floats(pos), 3, &changed, ivct_Object_Position);
        fade(TQuovantaObjectFadeRotationCommand::Class(), Floats(S.Rotation), Floats(rotation), 3, &changed,
             ivct_Object_Rotation);
        fade(TQuovantaObjectFadeScaleCommand::Class(), Floats(S.Scale), Floats(scale), 3, &scaleChanged,
             ivct_Object_Scaling);
        float offset = D.streamingMEDIA_VideoOffset;
        fade(TQuovantastreamingMEDIAVideoOffsetCommand::Class(), &S.streamingMEDIA_VideoOffset, &offset, 1, &changed);
        // Cleared only after the main fades have run. If one of them throws, or no command manager
        // is there yet, the flag stays set and the next pass goes through the full calculation
        // again instead of taking the early way out.
        NeedsUpdate_CompleteStatus.store(false);
        const TZRL_D3D_ImageValues& values = Actual_ImageValues();
        // The clear colour and the blur factor only concern an object that draws into a target of
        // its own, so the three command lists are not looked up for the others.
        if (values.RenderTarget[0] || values.RenderTarget[1] || values.RenderTarget[2]) {
            D3DCOLORVALUE clear = D.DrawRenderTarget_Color;
            float blur = D.DrawRenderTarget_BlurFactor;
            fade(TQuovantaObjectRenderTargetClearColorRGBCommand::Class(), Floats(S.DrawRenderTarget_Color),
                 Floats(clear), 3, &changed);
            fade(TQuovantaObjectRenderTargetClearColorACommand::Class(), &S.DrawRenderTarget_Color.a, &clear.a, 1,
                 &changed);
            fade(TQuovantaObjectRenderTargetMotionBlurFactorCommand::Class(), &S.DrawRenderTarget_BlurFactor, &blur, 1,
                 &changed);
        }
    } catch (const std::exception& e) {
        Log("Update_Status", QString::fromUtf8(e.what()));
    }
    // Placed after the catch, so a scale that did change still counts when a later fade throws.
    if (scaleChanged) {
        S.StatusChanged_ObjectDevice = true;
        if (S.SetParametersStatus.UsedLights.LightsCount > 0)
            Status.NeedsRecalcNormalVectors = true;
    }
}

void TQuovanta_ObjectDevice::Update_FadeParameters(int64_t APosition) {
    if (FUpdate_FadeParameters_Prepared.fetch_add(1) != 0)
        return;
    TQuovanta_ObjectDeviceStatus& S = Status.S;
    const TQuovanta_ObjectDeviceStatus& D = DefaultStatus();
    try {
        TCommandListmanager* clm = ShowCommands(FEnvironment.CommandListManager);
        if (!clm)
            return;
        const int32_t own = FOwnAddress;
        TQuovanta_FadeParametersStatus& F = S.FadeParametersStatus;
        // The fade only reads its defaults: they come straight from the
        // default record.
        CalcFadeValueFor_CustomSubTrackSetValueCommand(
            clm->GetCommandList(TQuovantaObjectFadeParametersCommand::Class(), own, false), APosition, Floats(F.DiffuseColor),
            &D.FadeParametersStatus.DiffuseColor.r, QuovantaObjectFadeParametersCount, &S.StatusChanged_ObjectDevice,
            nullptr, nullptr, -1);
        // AlphaRefValue lies behind the run the fade writes, so it has to be derived again after
        // each fade or it would keep the old threshold.
        F.AlphaRefValue = AlphaRefValueOf(F.AlphaRefValue_AsSingle);
        // Must follow the fade above, since the clock takes its speed from the record just
        // written.
        Update_AutoscrollerClock();

        // The shader fades below are given no changed flag. Their combined result is compared with
        // this copy at the end, so a channel that ends up at the same value causes no redraw.
        const TZRL_ShaderFadeParametersStatus before = S.ShaderFadeParameterStatus;
        const TZRL_ShaderFadeParametersStatus& sDefaults = D.ShaderFadeParameterStatus;
        float* shader = S.ShaderFadeParameterStatus.fShaderVariable.data();
        TInteractivityFadeInput shaderInput(InteractivityValue(ivct_Shader));
        CalcFadeValueFor_CustomSubTrackSetValueCommand(
            clm->GetCommandList(TQuovantaShaderFadeAllValuesCommand::Class(), own, false), APosition, shader,
            sDefaults.fShaderVariable.data(), QuovantaShaderFadeAllValuesCount, nullptr, nullptr, &shaderInput, -1);
        // The channel fades must come after the all-values fade, because each one adds to or
        // multiplies what that fade left. Run the other way round, their results would be
        // overwritten.
        if (TCommandList* channels = clm->GetCommandList(TQuovantaShaderFadeValueCommand::Class(), own, false);
            channels && channels->CommandsByChannelInUse()) {
            const float* channelDefaults = sDefaults.fShaderVariable.data();
            const int32_t count = channels->CommandsByChannelChannelCount();
            for (int32_t c = 0; c < count && c < ZRL_ShaderSetParameters; ++c) {
                float work[QuovantaShaderFadeValueCount];
                // Each channel starts from the defaults at its own index. The minimum holds the
                // start back for the last channels, so that copying QuovantaShaderFadeValueCount
                // floats never reads past the end of the record.
                std::copy_n(channelDefaults + std::min(c, QuovantaShaderFadeAllValuesCount - QuovantaShaderFadeValueCount),
                            QuovantaShaderFadeValueCount, work);
                // The buffer is both the default and the destination, so nothing needs to be
                // cleared between channels: the copy above fills it afresh for each one.
                CalcFadeValueFor_CustomSubTrackSetValueCommand(channels, APosition, work, work,
                                                               QuovantaShaderFadeValueCount, nullptr, nullptr, nullptr, c);
                CombineShaderChannel(S.ShaderSetParameterStatus.ShaderTrackAssignedToShaderVar[size_t(c)], work,
                                     S.ShaderFadeParameterStatus);
            }
        }
        // Compares bytes, not numbers: a change from 0 to -0 counts as a change, while a NaN that
        // keeps its bits does not.
        if (std::memcmp(&S.ShaderFadeParameterStatus, &before, sizeof before) != 0)
            S.StatusChanged_ObjectDevice = true;
    } catch (const std::exception& e) {
        Log("Update_FadeParameters", QString::fromUtf8(e.what()));
    }
}

uint32_t TQuovanta_ObjectDevice::AlphaRefValueOf(float Value) {
    // Written as a negation so that NaN also ends at 0. Both limits are needed before the cast,
    // since converting a float outside the integer's range is undefined. 127.9 gives 127, 300
    // gives 255 and -3 gives 0.
    if (!(Value > 0.0f))
        return 0;
    if (Value >= 255.0f)
        return 255;
    return uint32_t(std::trunc(Value));
}

void TQuovanta_ObjectDevice::CombineShaderChannel(const TZRL_ShaderSetParameter& Assignment, const float* Work,
                                                  TZRL_ShaderFadeParametersStatus& Shader) {
    // Turns the variable number into a place in the record: 32 is the third colour,
    // ShaderColor[2], and 37 is the third light variable, fShaderlightVariable[2]. Numbers from 55
    // up and calculation types above 1 are ignored.
    const int32_t var = Assignment.DestVarID;
    if (var >= ShaderVarNumbers || Assignment.DestVarCalcType > 1)
        return;
    float* dest = nullptr;
    int32_t width = 1;
    if (var < ShaderVarFloatCount) {
        dest = &Shader.fShaderVariable[size_t(var)];
    } else if (var < ShaderVarFloatCount + ShaderVarColorCount) {
        dest = Floats(Shader.ShaderColor[size_t(var - ShaderVarFloatCount)]);
        width = 4;
    } else {
        dest = &Shader.fShaderlightVariable[size_t(var - ShaderVarFloatCount - ShaderVarColorCount)];
    }
    // A one-float variable takes one component whatever the count says.
    const int32_t n = std::min(std::clamp(int32_t(Assignment.DestDimensions), 1, 4), width);
    for (int32_t k = 0; k < n; ++k)
        dest[k] = Assignment.DestVarCalcType == 0 ? dest[k] + Work[k] : dest[k] * Work[k];
}

// ---------------------------------------------------------------------------
// Basics and links

bool TQuovanta_ObjectDevice::Update_DeviceBasics(int64_t APosition) {
    TZRL_Object_Drawer* drawer = FQuovantaDrawer.get();
    // Read before the work below, so the answer is the drawer's flag as it stood on entry, and an
    // exception does not change it. Without a drawer the result is false.
    const bool result = drawer && drawer->DrawObject.load();
    try {
        UpdateSameAddressDevices(FEnvironment, FOwnAddress, APosition);
        if (drawer && (FActual_LoadObjectCommand || NeedsUpdate_CompleteStatus.load()))
            drawer->PreparePerFrameData();
    } catch (const std::exception& e) {
        Log("Update_DeviceBasics", QString::fromUtf8(e.what()));
    }
    return result;
}

void TQuovanta_ObjectDevice::Update_Device(int64_t /*APosition*/) {
    // The steps below use the device numbers that Update_SetParameters resolved and collect
    // changes into flags that Reset_Status clears, so one run per frame is enough.
    if (UpdateDeviceCalledForThisFrame())
        return;
    try {
        TZRL_SetParametersStatus& sp = Status.S.SetParametersStatus;
        // 1. The mask slots copy their mask-coordinate device's status.
        for (size_t k = 0; k < 3; ++k) {
            const int32_t nr = sp.UsedMaskCoords_Nr[k];
            TQuovanta_MaskCoordsDevice* mask =
                InAddressRange(nr) && FEnvironment.MaskCoordsDevice ? FEnvironment.MaskCoordsDevice(nr) : nullptr;
            // Static because its address is remembered as the slot's source. A slot without a mask
            // device then sees the same source each frame and does not count as changed.
            static const TQuovanta_MaskCoordsDeviceStatus defaultMask = MakeInitialMaskCoordsDeviceStatus();
            const TQuovanta_MaskCoordsDeviceStatus& source = mask ? mask->Status : defaultMask;
            TQuovanta_MaskCoordsDeviceStatus& slot = Status.Actual_MaskCoordsDeviceStatus[k];
            // The values are compared as well as the flags, so a slot that has fallen behind its
            // source catches up even when neither side is marked.
            const bool moved = source.Pos.u != slot.Pos.u || source.Pos.v != slot.Pos.v ||
                               source.Scale.u != slot.Scale.u || source.Scale.v != slot.Scale.v ||
                               source.Rotation != slot.Rotation;
            if (source.StatusChanged_MaskCoordsDevice || slot.StatusChanged_MaskCoordsDevice ||
                &source != FActual_MaskCoordsSource[k] || moved) {
                // Remembering the address catches a link that moved to another device whose values
                // happen to be equal.
                FActual_MaskCoordsSource[k] = &source;
                slot = source;
                // Set after the copy, which would otherwise replace it with the source's own flag.
                slot.StatusChanged_MaskCoordsDevice = true;
            }
        }
        // 2. Modifiers that changed.
        const int32_t modifiers = std::clamp(sp.UsedModifiers.ModifiersCount, 0, ZRL_ModifiersArray_MAX);
        for (int32_t i = 0; i < modifiers; ++i) {
            const int32_t nr = sp.UsedModifiers.Modifiers[size_t(i)].Nr;
            if (!InAddressRange(nr) || !FEnvironment.ModifierDevice)
                continue;
            // The flag is reached through a pointer that may be null. The array entry is only ever
            // set here, never cleared, so a change noted earlier in the frame is kept.
            if (TQuovanta_ModifierDevice* m = FEnvironment.ModifierDevice(nr);
                m && m->StatusChanged() && m->StatusChanged()->load())
                Status.Actual_ModifiersStatusChanged[size_t(i)] = true;
        }
        // 3. Lights that changed, with the objects they hang on. Another
        // object is read in the status it published (it may be updated on
        // another worker meanwhile).
        const auto objectChanged = [&](int32_t Nr) {
            TQuovanta_ObjectDevice* o =
                InAddressRange(Nr) && FEnvironment.ObjectDevice ? FEnvironment.ObjectDevice(Nr) : nullptr;
            if (!o)
                return false;
            // A light can hang on this very object. Its working status is then read directly, as
            // the published copy only knows what the last PublishStatus put there.
            if (o == this)
                return Status.S.StatusChanged_ObjectDevice || Status.S.SetParametersStatus.SetParametersStatusChanged;
            return o->PublishedStatusChanged();
        };
        const auto lightDevice = [&](int32_t Nr) -> TQuovanta_LightDevice* {
            return InAddressRange(Nr) && FEnvironment.LightDevice ? FEnvironment.LightDevice(Nr) : nullptr;
        };
        // A change of the object itself already calls for new lighting, and the loop below is then
        // skipped. It also ends at the first light that changed.
        if (!Status.Actual_LightStatusChanged)
            Status.Actual_LightStatusChanged = Status.S.StatusChanged_ObjectDevice;
        const int32_t lights = std::clamp(sp.UsedLights.LightsCount, 0, MaxUsedLights);
        for (int32_t i = 0; i < lights && !Status.Actual_LightStatusChanged; ++i) {
            const int32_t nr = sp.UsedLights.Lights[size_t(i)].Nr;
            TQuovanta_LightDevice* light = lightDevice(nr);
            if (!light || !light->Enabled())
                continue;
            // The light and the object at the same address count together: moving object 7 changes
            // light 7 even if the light's own values stand still.
            bool changed = light->Status.StatusChanged_LightDevice || objectChanged(nr);
            const int32_t parent = light->Status.ConnectedToObject_Nr;
            // Looks one step up, to the device the light is connected to. That device's own parent
            // is not followed here.
            if (!changed && InAddressRange(parent)) {
                TQuovanta_LightDevice* parentLight = lightDevice(parent);
                changed = (parentLight && parentLight->Status.StatusChanged_LightDevice) || objectChanged(parent);
            }
            Status.Actual_LightStatusChanged = changed;
        }
        // 4. A fog that changed redraws the object.
        if (InAddressRange(sp.UsedFogDevice_Nr) && FEnvironment.FogDevice)
            if (TQuovanta_FogDevice* fog = FEnvironment.FogDevice(sp.UsedFogDevice_Nr);
                fog && fog->Status.StatusChanged_FogDevice)
                Status.S.StatusChanged_ObjectDevice = true;
    } catch (const std::exception& e) {
        Log("Update_Device", QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------
// World matrix and camera

void TQuovanta_ObjectDevice::Update_WorldMatrix(int64_t APosition) {
    // Ends loops of parent links. If 5 hangs on 6 and 6 on 5, updating 5 enters 6, which calls 5
    // again; that call returns at once and 6 goes on with the matrix 5 holds at that moment.
    if (FUpdate_WorldMatrix_Rekursion)
        return;
    FUpdate_WorldMatrix_Rekursion = true;
    try {
        // These passes must run first: the parent's number comes from the set parameters, and
        // position, rotation and scale come from the fades.
        Update_SetParameters(APosition);
        Update_Status(APosition);
        Update_FadeParameters(APosition);
        const int32_t parent = Status.S.SetParametersStatus.ConnectedToObject_Nr;
        TQuovanta_ObjectDevice* other = InAddressRange(parent) && parent != FOwnAddress && FEnvironment.ObjectDevice
                                            ? FEnvironment.ObjectDevice(parent)
                                            : nullptr;
        if (other) {
            other->Update_WorldMatrix(APosition);
            // Takes the parent's basic matrix, not its final one, because the final one may
            // already hold the operator's scaling. With a scaling of 2, a child would otherwise be
            // enlarged by 4.
            Status.Actual_WorldMatrix_Basic = other->Status.Actual_WorldMatrix_Basic;
        } else {
            D3DMatrixIdentity(Status.Actual_WorldMatrix_Basic);
        }
    } catch (const std::exception& e) {
        Log("Update_WorldMatrix", QString::fromUtf8(e.what()));
    }
    FUpdate_WorldMatrix_Rekursion = false;
    // Needs the starting matrix set above, the parent's or the identity, and works on it in place.
    // Running it twice without setting that again would apply the object's own placement twice.
    ZRL_ComposeWorldMatrix(Status, false);
    Status.Actual_UserWorldScaling = 1.0f;
    Status.Actual_WorldMatrix = Status.Actual_WorldMatrix_Basic;
    // The operator's world scaling applies to objects drawn into the output,
    // not to those drawing into another object's target.
    if (Status.S.SetParametersStatus.Rendertarget_RelativeDevice == 0 && FEnvironment.UserWorldScaling)
        if (const std::optional<float> scaling = FEnvironment.UserWorldScaling()) {
            Status.Actual_UserWorldScaling = *scaling;
            TD3DMatrix scale, world;
            D3DMatrixScaling(scale, *scaling, *scaling, *scaling);
            D3DMatrixMultiply(world, scale, Status.Actual_WorldMatrix);
            Status.Actual_WorldMatrix = world;
        }
}

void TQuovanta_ObjectDevice::Update_Scene(int64_t APosition, bool SearchRekursive, bool ForcedEnter) {
    if (!ForcedEnter && FUpdate_Scene_Prepared)
        return;
    // Set before the linked object is visited. If the scenes of 3 and 4 point to each other, the
    // visit that comes back to 3 finds the mark and returns, because the recursion never forces
    // entry.
    FUpdate_Scene_Prepared = true;
    TQuovanta_CompleteSceneDeviceStatus& C = SceneStatus;
    // Static for the same reason as the default mask: its address is compared with the last
    // source, so it must not change between frames.
    static const TQuovanta_CompleteSceneDeviceStatus defaultScene = MakeInitialCompleteSceneDeviceStatus();
    const TQuovanta_SceneDeviceStatus* source = &defaultScene.S;
    bool sourceChanged = false;
    try {
        Update_SetParameters(APosition);
        Update_Status(APosition);
        Update_FadeParameters(APosition);
        if (TQuovanta_SceneDevice* own = FEnvironment.SceneDevice ? FEnvironment.SceneDevice(FOwnAddress) : nullptr)
            own->Update_Device(APosition, &C.S);
        const int32_t nr = Status.S.SetParametersStatus.ConnectedToScene_Nr;
        TQuovanta_ObjectDevice* compared = this;
        int32_t used = FOwnAddress;
        if (InAddressRange(nr)) {
            used = nr;
            TQuovanta_SceneDevice* scene = FEnvironment.SceneDevice ? FEnvironment.SceneDevice(nr) : nullptr;
            // The linked object goes first, so that its scene flag is up to date when it is
            // checked below.
            if (nr != FOwnAddress && SearchRekursive && FEnvironment.ObjectDevice)
                if (TQuovanta_ObjectDevice* o = FEnvironment.ObjectDevice(nr)) {
                    compared = o;
                    o->Update_Scene(APosition, SearchRekursive, false);
                }
            // Without a scene device at the linked address the default camera stays in force,
            // although the drawer is still told the linked address.
            if (scene) {
                source = &scene->Status.S;
                sourceChanged = scene->Status.StatusChanged_CompleteSceneDevice || scene->Status.S.StatusChanged_SceneDevice;
            }
        }
        if (FQuovantaDrawer)
            FQuovantaDrawer->Used_Scene_Address = used;
        if (compared != this && compared->SceneStatus.StatusChanged_CompleteSceneDevice)
            sourceChanged = true;
    } catch (const std::exception& e) {
        Log("Update_Scene", QString::fromUtf8(e.what()));
    }
    // The camera record is taken again when it changed or its source did.
    const bool firstTime = FActual_SceneSource == nullptr;
    // Copying the source also overwrites the computed camera vectors in C.S, so the part below has
    // to fill them in on each pass, from the memo or by calculating.
    if (ForcedEnter || firstTime || source != FActual_SceneSource || sourceChanged) {
        FActual_SceneSource = source;
        C.S = *source;
        C.StatusChanged_CompleteSceneDevice = true;
    }
    const float aspect = FEnvironment.ScreenAspectRatio ? FEnvironment.ScreenAspectRatio() : 16.0f / 9.0f;
    const TQuovanta_SceneFadeParameters& F = C.S.FadeParametersStatus;
    TSceneCameraMemo& memo = FSceneCameraMemo;
    TCameraCompleteStatus& cam = C.S.Camera;
    // Compared bit for bit: a zero's sign or a NaN computes afresh.
    const bool same = memo.Valid && std::memcmp(&memo.Camera, &cam.Camera, sizeof memo.Camera) == 0 &&
                      std::memcmp(&memo.Planes, &F, sizeof memo.Planes) == 0 &&
                      std::memcmp(&memo.Aspect, &aspect, sizeof aspect) == 0;
    if (same) {
        // What the camera computation writes; the rest of the record (a
        // free camera's input matrix among it) stays as it is.
        const TCameraCompleteStatus& m = memo.Computed;
        cam.Camera_crX = m.Camera_crX;
        cam.Camera_crY = m.Camera_crY;
        cam.Camera_crZ = m.Camera_crZ;
        cam.Camera_Matrix = m.Camera_Matrix;
        cam.Camera_DirectionVector = m.Camera_DirectionVector;
        cam.Camera_UpVector = m.Camera_UpVector;
        cam.Camera_PositionVector = m.Camera_PositionVector;
        cam.Camera_TargetVector = m.Camera_TargetVector;
    } else {
        // The order counts: the view matrix needs the vectors that ComputeCamera writes, and the
        // memo must take the camera record after they are in it.
        ComputeCamera(cam);
        D3DMatrixLookAt(memo.View, cam.Camera_PositionVector, cam.Camera_TargetVector, cam.Camera_UpVector, 0.0f);
        D3DMatrixPerspectiveFovLH(memo.Projection, F.NearPlane, F.FarPlane, double(F.ViewingAngle) * DegToRad, aspect);
        memo.Camera = cam.Camera;
        memo.Planes = F;
        memo.Aspect = aspect;
        memo.Computed = cam;
        memo.Valid = true;
    }
    const TD3DMatrix& view = memo.View;
    const TD3DMatrix& projection = memo.Projection;
    TD3DMatrix worldView;
    // Not part of the memo, since the object can move under a camera that stands still.
    // Update_WorldMatrix must have run before for the centre to match this frame's placement.
    D3DMatrixMultiply(worldView, view, Status.Actual_WorldMatrix);
    Status.S.Center = ProjectedCenter(worldView, projection);
}

void TQuovanta_ObjectDevice::ComputeCamera(TCameraCompleteStatus& Cam) {
    // The record keeps degrees and the matrix functions take radians, so 90 becomes about 1.5708.
    Cam.Camera_crX = float(Cam.Camera.Rotation.x * DegToRad);
    Cam.Camera_crY = float(Cam.Camera.Rotation.y * DegToRad);
    Cam.Camera_crZ = float(Cam.Camera.Rotation.z * DegToRad);
    TD3DMatrix rz, ry, rx, zy;
    D3DMatrixRotationZ(rz, Cam.Camera_crZ);
    D3DMatrixRotationY(ry, Cam.Camera_crY);
    D3DMatrixRotationX(rx, Cam.Camera_crX);
    D3DMatrixMultiply(zy, rz, ry);
    D3DMatrixMultiply(Cam.Camera_Matrix, zy, rx);
    // The looking direction has length 2. With no rotation a camera at (1, 2, 3) gets the target
    // (1, 2, 5); up is turned by the same matrix, so it stays at right angles to the view.
    const TD3DVector ahead{0.0f, 0.0f, 2.0f}, up{0.0f, 1.0f, 0.0f};
    D3DVec3TransformCoordAffine(Cam.Camera_DirectionVector, ahead, Cam.Camera_Matrix);
    D3DVec3TransformCoordAffine(Cam.Camera_UpVector, up, Cam.Camera_Matrix);
    Cam.Camera_PositionVector = Cam.Camera.Pos;
    D3DVec3Add(Cam.Camera_TargetVector, Cam.Camera_PositionVector, Cam.Camera_DirectionVector);
}

TD3DVector TQuovanta_ObjectDevice::ProjectedCenter(const TD3DMatrix& WorldView, const TD3DMatrix& Projection) {
    TD3DVector viewed, projected;
    D3DVec3TransformCoordAffine(viewed, TD3DVector{0.0f, 0.0f, 0.0f}, WorldView);
    D3DVec3TransformCoordAffine(projected, viewed, Projection);
    // Divides by depth only when the centre lies clearly in front: (2, 1, 4) becomes (0.5, 0.25,
    // 4). Otherwise x and y are set to 0, which avoids a huge or mirrored position, and z keeps
    // its value.
    if (projected.z > 0.01f) {
        projected.x /= projected.z;
        projected.y /= projected.z;
    } else {
        projected.x = projected.y = 0.0f;
    }
    return projected;
}

// ---------------------------------------------------------------------------
// Autoscroller clock

void TQuovanta_ObjectDevice::Update_AutoscrollerClock() {
    const TQuovanta_FadeParametersStatus& F = Status.S.FadeParametersStatus;
    // Without a clock and without scrolling there is nothing to do. The
    // clock is made and let go only by this device's frame passes, so the
    // look without the lock sees the pass's own last change.
    if (!FSlaveLiveClockStream && F.Autoscroller_Speed == 0.0f && !(F.Autoscroller_Repeats > 0.0f))
        return;
    // Guards the pointer against SlaveLiveClockStream, which hands it out under the same lock.
    std::lock_guard lock(FSlaveLiveClockStream_CS);
    if (!FSlaveLiveClockStream && (F.Autoscroller_Speed != 0.0f || F.Autoscroller_Repeats > 0.0f)) {
        TLiveClockStream* stream = nullptr;
        if (FEnvironment.LiveClockStream)
            stream = FEnvironment.LiveClockStream();
        else if (TGlobalMediaManager* gmm = GlobalMediaManager())
            stream = gmm->LiveClockStream_Master();
        // A clock another object or a peer made already keeps its status.
        std::shared_ptr<TLiveClockStream_Slave> slave;
        const QString id = QStringLiteral("AS") + QString::number(Address());
        // The chain first looks for a clock under this name, "AS12" for address 12, and adds one
        // only if none is found. Only a clock added here is set playing.
        if (stream && !stream->SlaveClockStream_Get(id, slave) && stream->SlaveClockStream_Add(id, slave) && slave)
            slave->SetStatus(msPlaying);
        // If no stream or clock could be had, nothing is stored and the next pass tries again. The
        // stream is remembered because the clock must be given back to the one it came from.
        if (slave) {
            FSlaveLiveClockStream = std::move(slave);
            FSlaveLiveClockStreamOwner = stream;
        }
    }
    if (FSlaveLiveClockStream) {
        FSlaveLiveClockStream->SetSpeedRate(double(F.Autoscroller_Speed));
        FSlaveLiveClockStream->KTRNET_Sync_SendStatus_Periodically();
    }
}

void TQuovanta_ObjectDevice::ReleaseAutoscrollerClock() {
    std::lock_guard lock(FSlaveLiveClockStream_CS);
    // Gives the clock back before the own reference is dropped. Both pointers are empty
    // afterwards, so a second call does nothing.
    if (FSlaveLiveClockStream && FSlaveLiveClockStreamOwner)
        FSlaveLiveClockStreamOwner->SlaveClockStream_Release(FSlaveLiveClockStream);
    FSlaveLiveClockStream.reset();
    FSlaveLiveClockStreamOwner = nullptr;
}

std::shared_ptr<TLiveClockStream_Slave> TQuovanta_ObjectDevice::SlaveLiveClockStream() const {
    std::lock_guard lock(FSlaveLiveClockStream_CS);
    // Returns a counted reference, so a caller can go on using the clock after this device has
    // released it.
    return FSlaveLiveClockStream;
}

// ---------------------------------------------------------------------------
// Published status and interactivity

TQuovanta_ObjectDeviceStatus TQuovanta_ObjectDevice::PublishedStatus() const {
    std::lock_guard lock(FPublishedStatus_CS);
    return FPublishedStatus;
}

bool TQuovanta_ObjectDevice::PublishedStatusChanged() const {
    std::lock_guard lock(FPublishedStatus_CS);
    // Reads the two flags under the lock rather than going through PublishedStatus, which would
    // copy the whole record for them.
    return FPublishedStatus.StatusChanged_ObjectDevice ||
           FPublishedStatus.SetParametersStatus.SetParametersStatusChanged;
}

void TQuovanta_ObjectDevice::PublishStatus() {
    std::lock_guard lock(FPublishedStatus_CS);
    // From here on other objects see this frame's values and flags; until then they read those of
    // the previous call.
    FPublishedStatus = Status.S;
}

void TQuovanta_ObjectDevice::FetchForFrame(int32_t Stage) const {
    // The stages follow the pointers: first the object's own memory, then what it points to, then
    // what the drawer points to. Each stage reads pointers the one before has fetched, so they
    // should be called in order, with time between them.
    switch (Stage) {
    case 0: {
        QuovantaFetchLines(this, 256);
        QuovantaFetchLines(&Status, std::min<size_t>(sizeof(Status.S), 1024));
        // The pass state, from the once-per-frame counters to the web marks.
        const char* from = reinterpret_cast<const char*>(&FUpdate_SetParameters_Prepared);
        // Relies on the declaration order of the members: the web mark must stay behind the
        // counter, or the difference turns negative and becomes a huge size.
        const char* to = reinterpret_cast<const char*>(&FHTTPServer_MerkerObjectID + 1);
        QuovantaFetchLines(from, size_t(to - from));
        QuovantaFetchLines(&FCommandRefs_CS, sizeof FCommandRefs_CS);
        QuovantaFetchLines(FInteractivityValues.data(), sizeof FInteractivityValues);
        break;
    }
    case 1:
        __builtin_prefetch(FImagePrepared);
        __builtin_prefetch(FQuovantaDrawer.get());
        __builtin_prefetch(FImpl.get());
        // The fades ask every live input whether it is active; while no
        // input of the process is, they do not read them.
        if (TZRL_InteractivityValueClass::AnyActive())
            for (const auto& value : FInteractivityValues)
                if (value)
                    __builtin_prefetch(value.get());
        break;
    case 2:
        if (FQuovantaDrawer)
            __builtin_prefetch(FQuovantaDrawer->ScreenImage());
        break;
    default: break;
    }
}

TZRL_InteractivityValueClass* TQuovanta_ObjectDevice::InteractivityValue(int32_t Kind) const {
    // Null for a kind outside the table, which includes the -1 that the fades use for "no live
    // input". The device keeps ownership of the value.
    return Kind >= 0 && Kind < InteractivityValueClassTypeCount ? FInteractivityValues[size_t(Kind)].get() : nullptr;
}

TQuovantaInteractivityLimitsState TQuovanta_ObjectDevice::InteractivityLimitsState() const {
    return FInteractivityLimits;
}

// ---------------------------------------------------------------------------
// Frame start

void TQuovanta_ObjectDevice::Reset_Status(bool Forced) {
    ResetSameAddressDevices(FEnvironment, FOwnAddress);
    (void)Reset_StatusCalledForThisFrame();
    BeginFrame();
    FUpdate_WorldMatrix_Rekursion = false;
    // Clearing this and the change flags opens the new frame. It has to happen before the passes
    // run, since they only add marks and would otherwise leave those of the last frame standing.
    FUpdate_Scene_Prepared = false;
    Status.S.StatusChanged_ObjectDevice = false;
    Status.S.SetParametersStatus.SetParametersStatusChanged = false;
    Status.NeedsRecalcNormalVectors = false;
    Status.NeedsRecalcVertexData = false;
    Status.Actual_ModifiersStatusChanged.fill(false);
    Status.Actual_LightStatusChanged = false;
    for (auto& slot : Status.Actual_MaskCoordsDeviceStatus)
        slot.StatusChanged_MaskCoordsDevice = false;
    SceneStatus.StatusChanged_CompleteSceneDevice = false;
    // Makes the next Update_Status calculate everything, even for an object with no load command
    // in force, which would otherwise just get the defaults.
    if (Forced)
        NeedsUpdate_CompleteStatus.store(true);
}

} // namespace marlith
