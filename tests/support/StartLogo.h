#pragma once

// A started renderer lays its logo over the first 10 s of its frames
// (fading in, standing, fading out). A test or benchmark that looks at the
// picture under it ends the logo instead of waiting it out.

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/frame/ZRL_D3D_Renderer_SceneStates.h"

namespace marlith::test {

// The frame advances the fade under the rendering lock; set under it, the
// end is not overwritten by a frame in flight. False when the lock was not
// free within 5 s (the logo then runs its course).
inline bool EndStartLogo(TZRL_D3D_Renderer& Renderer) {
    if (!Renderer.EnterCriticalSection_Rendering(5000))
        return false;
    Renderer.TimeForInfosToFadeOut = ZRL_LogoFadeIdle;
    Renderer.LeaveCriticalSection_Rendering();
    return true;
}

} // namespace marlith::test
