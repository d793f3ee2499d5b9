#pragma once

// The timed states of the scene pass, apart from any drawing: the screen
// freeze (how much of the frozen picture lies over the live one), the
// blackout (how dark the heads are) and the logo fade. Each is advanced
// once per pass with the frame's begin time, so tests drive them on a
// clock of their own.

#include "render/devices/ZRL_Renderer_Types.h"

#include <cstdint>
#include <functional>

namespace marlith {

// The freeze fields of the renderer, copied in and out around one pass.
struct TZRL_FreezeScreenState {
    bool InProgress = false;
    TZRL_RendererFreezeScreenMode Mode = rfmWaitUntilLoaded;
    float Factor = 0.0f;          // 1: only the frozen picture, 0: only the live one
    uint32_t TimeOut = 0;         // program clock in ms
    int32_t FadeDurationMS = 0;
    bool EndedByEndCommand = false;
    bool ReadyForEndCommand = false;
};

// What the freeze asks of the rest of the program; the questions are put
// only when their answer matters (an empty function answers false).
struct TZRL_FreezeScreenInputs {
    int64_t Now = 0;
    bool FrameByFrameWaiting = false;
    std::function<bool()> ProjectLoading;
    std::function<bool()> MediaPlaying;
    std::function<bool()> ObjectsLoadingOrBusy;
};

// One pass of a freeze in progress: a frame-by-frame caller ends it at once;
// a full freeze holds while it is manual (until its end command) or while the
// program loads; it stands until its time-out, then waits for the end command
// and fades the live picture back in over the fade time.
void ZRL_AdvanceFreezeScreen(TZRL_FreezeScreenState& State, const TZRL_FreezeScreenInputs& In);

// The blackout fields of the renderer.
struct TZRL_BlackoutState {
    bool Screen = false;        // wanted: black
    bool Toggled = false;       // the wanted state changed
    int64_t StartTime = 0;      // 0: no fade running
    int32_t DurationDefault = 1000;
    int32_t DurationActual = 0;
    float Alpha = 0.0f;         // 0 clear, 1 black
};

// Advances a running or newly toggled fade; a toggle during a fade reverses
// it from the current darkness.
void ZRL_AdvanceBlackout(TZRL_BlackoutState& State, int64_t Now);

// Idle value of the logo fade-out time.
inline constexpr int64_t ZRL_LogoFadeIdle = 0xFFFFFFFFll;

// The logo fade: FadeOut 0 is a request that starts a ten-second show
// (hidden for a second, two seconds fading in, full, two seconds fading
// out); at its end FadeOut returns to idle. True when the logo is drawn this
// pass, with its opacity in Alpha.
bool ZRL_AdvanceLogoFade(int64_t& FadeIn, int64_t& FadeOut, int64_t Now, float& Alpha);

} // namespace marlith
