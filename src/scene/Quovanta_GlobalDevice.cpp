// The global device's frame pass: the background the scene pass clears the
// output with and the blur of the backbuffer texture, faded from the global
// track's commands at the play position, and the capture-input list in
// force there.

#include "scene/Quovanta_Devices.h"

#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/SubTrack_FadeEvaluation.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "interactivity/ZRL_CaptureInputCommands.h"
#include "model/commands/CommandList_Manager_List.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_InteractivityCommands.h"

#include <exception>

namespace marlith {

// Runs the three fades and then the capture list inside one try block. An exception in any step is
// logged and ends the pass there, so fades already evaluated keep their new values and the steps
// after it are skipped until the next call.
void TQuovanta_GlobalDevice::Update_Device(int64_t APosition) {
    try {
        TCommandListmanager* clm = nullptr;
        // When the CommandListManager function is set, its answer is final: a null result ends the
        // pass without asking the media manager.
        if (CommandListManager)
            clm = CommandListManager();
        else if (TGlobalMediaManager* gmm = GlobalMediaManager())
            clm = gmm->CommandListManager();
        if (!clm)
            return;
        TQuovanta_GlobalDeviceStatus& S = Status.S;
        TQuovanta_GlobalDeviceStatus defaults = InitialGlobalDeviceStatus.S;
        bool& changed = S.StatusChanged_GlobalDevice;
        // Every fade writes straight into Status.S and shares one change flag, which this pass
        // hands on but never resets.
        const auto fade = [&](TCommandClass Class, float* Dest, const float* Defaults, int32_t Count) {
            CalcFadeValueFor_CustomSubTrackSetValueCommand(clm->GetCommandList(Class, Address(), false), APosition,
                                                           Dest, Defaults, Count, &changed, nullptr, nullptr, -1);
        };
        // Count 3 covers the consecutive floats from r on, so the colour members must stay
        // contiguous and in this order. Alpha has its own command class and is faded separately.
        fade(TQuovantaGlobalFadeBackgroundColorCommand::Class(), &S.Background_Color.r, &defaults.Background_Color.r, 3);
        fade(TQuovantaGlobalFadeBackgroundAlphaCommand::Class(), &S.Background_Color.a, &defaults.Background_Color.a, 1);
        fade(TQuovantaGlobalFadeDrawBackbufferTextureToBackbufferMotionBlurFactorCommand::Class(),
             &S.DrawBackbufferTextureToBackbuffer_BlurFactor, &defaults.DrawBackbufferTextureToBackbuffer_BlurFactor, 1);
        UpdateCaptureCommands(*clm, APosition);
    } catch (const std::exception& e) {
        RendererLog(QStringLiteral("TQuovanta_GlobalDevice.Update_Device exception: ") + QString::fromUtf8(e.what()));
    }
}

void TQuovanta_GlobalDevice::UpdateCaptureCommands(TCommandListmanager& Commands, int64_t APosition) {
    TCustomCommand* current = nullptr;
    // A missing or empty list leaves current null, which below counts as a change if a command was
    // in force before.
    if (TCommandList* list = Commands.GetCommandList(TQuovantaGlobalSetCaptureCommandsCommand::Class(), Address(), false);
        list && list->CommandCount() > 0)
        current = list->GetCommand(list->IndexOfLastCommandInPosition(APosition, -1));
    // Commands are compared by address, so the manager hears of a list only when another command
    // takes over, not on every frame.
    if (current == FCurrent_QuovantaGlobalSetCaptureCommandsCommand)
        return;
    FCurrent_QuovantaGlobalSetCaptureCommandsCommand = current;
    TZRL_CaptureInputCommandsManager* manager = CaptureInputCommandsManager();
    if (!manager)
        return;
    // The cast of a null command gives null, so when no command is in force the manager's current
    // list is cleared.
    const auto* command = dynamic_cast<TQuovantaGlobalSetCaptureCommandsCommand*>(current);
    manager->SetCurrentCommandList(
        command ? static_cast<TZRL_CaptureInputCommandList*>(command->CaptureInputCommandList()) : nullptr);
}

} // namespace marlith
