/*
 * Steps three time-based screen effects: a freeze that holds and then fades, a blackout that can
 * reverse midway, and a logo that fades in and out. Each function keeps no state of its own; it
 * reads the caller's state and time, updates that state in place and expects to be called
 * repeatedly.
 */
#include "render/frame/ZRL_D3D_Renderer_SceneStates.h"

#include <algorithm>
#include <cmath>

namespace marlith {

namespace scenestates_detail {

// An empty callback counts as "no"; calling an empty std::function would throw.
bool Ask(const std::function<bool()>& Question) { return Question && Question(); }

} // namespace scenestates_detail

void ZRL_AdvanceFreezeScreen(TZRL_FreezeScreenState& S, const TZRL_FreezeScreenInputs& In) {
    using scenestates_detail::Ask;
    const uint32_t now = static_cast<uint32_t>(In.Now);
    if (In.FrameByFrameWaiting) {
        S.Factor = 0.0f;
        S.InProgress = false;
        return;
    }
    // A manual freeze holds only until its end command: the command may keep
    // the manual mode, and the freeze must still end then.
    const bool manualHold = S.Mode == frmFreezeUntilManualOFF && !S.EndedByEndCommand;
    if (S.Factor == 1.0f &&
        (manualHold || Ask(In.ProjectLoading) ||
         (S.Mode == rfmWaitUntilLoaded && !Ask(In.MediaPlaying) && Ask(In.ObjectsLoadingOrBusy)))) {
        // Moving the deadline along with the hold makes a later fade measure its time from the
        // release.
        if (now > S.TimeOut)
            S.TimeOut = now;
        return;
    }
    if (now < S.TimeOut) {
        S.Factor = 1.0f;
        return;
    }
    if (S.EndedByEndCommand) {
        const int64_t passed = static_cast<int64_t>(now) - static_cast<int64_t>(S.TimeOut);
        if (S.FadeDurationMS > 0 && passed < S.FadeDurationMS) {
            const float f = 1.0f - static_cast<float>(passed) / static_cast<float>(S.FadeDurationMS);
            // Staying below 1.0 keeps the hold test above, which needs exactly 1.0, from catching
            // a running fade.
            S.Factor = std::clamp(f, 0.0f, 0.9999f);
        } else {
            S.Factor = 0.0f;
            S.InProgress = false;
        }
        return;
    }
    S.ReadyForEndCommand = true;
    S.Factor = 1.0f;
    S.TimeOut = now;
}

void ZRL_AdvanceBlackout(TZRL_BlackoutState& S, int64_t Now) {
    if (!S.Toggled && S.StartTime == 0)
        return;
    if (S.DurationActual < 1)
        S.DurationActual = S.DurationDefault;
    if (S.DurationActual < 1)
        S.DurationActual = 1;
    const double duration = S.DurationActual;
    if (S.Toggled) {
        S.Toggled = false;
        const double covered = S.Screen ? duration * S.Alpha : duration * (1.0 - S.Alpha);
        // Backdating the start continues from the current alpha: with duration 1000, alpha 0.25
        // and Screen false, 750 ms count as covered, so value is 0.75 and alpha stays 0.25.
        S.StartTime = Now - static_cast<int64_t>(std::trunc(covered));
    }
    double value = static_cast<double>(Now - S.StartTime) / duration;
    if (value >= 1.0) {
        value = 1.0;
        // Zero marks the fade as idle until the next toggle.
        S.StartTime = 0;
        S.DurationActual = 0;
    }
    S.Alpha = static_cast<float>(S.Screen ? value : 1.0 - value);
}

bool ZRL_AdvanceLogoFade(int64_t& FadeIn, int64_t& FadeOut, int64_t Now, float& Alpha) {
    Alpha = 0.0f;
    if (FadeOut == ZRL_LogoFadeIdle)
        return false;
    if (FadeOut == 0) {
        FadeIn = Now + 1000;
        FadeOut = Now + 10000;
        return false;
    }
    if (Now >= FadeOut) {
        FadeOut = ZRL_LogoFadeIdle;
        return false;
    }
    float a = static_cast<float>(Now - FadeIn) / 2000.0f;
    if (a < 0)
        a = 0;
    // Past the fade-in, the time left sets alpha: armed at 0, it is 0.5 at 2000, 1 at 5000 and 0.5
    // at 9000.
    if (a > 1)
        a = std::clamp(static_cast<float>(FadeOut - Now) / 2000.0f, 0.0f, 1.0f);
    Alpha = a;
    return true;
}

} // namespace marlith
