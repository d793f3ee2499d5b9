#pragma once

// The renderer as the host of its effect manager: the manager compiles for
// the renderer's device, waits for its initialisation, knows its frame
// thread, and hands the three built-in technique wrappers to the renderer's
// fields when it is made.

#include "render/effects/ZRL_ShaderRendering_Effect.h"

namespace marlith {

class TZRL_D3D_Renderer;

// The factory to install as TZRL_RendererComponentFactories::EffectManager.
std::unique_ptr<TZRL_RendererComponent> MakeRendererEffectManager(TZRL_D3D_Renderer* Renderer);

// The manager the renderer owns (nil without one).
TZRL_ShaderRendering_Effect_Manager* RendererEffectManager(TZRL_D3D_Renderer* Renderer);

} // namespace marlith
