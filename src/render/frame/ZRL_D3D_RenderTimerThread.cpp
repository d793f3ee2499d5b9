#include "render/frame/ZRL_D3D_RenderTimerThread.h"

#include "render/devices/ZRL_D3D_Renderer.h"

namespace marlith {

TZRL_D3D_RenderTimerThread::TZRL_D3D_RenderTimerThread(TZRL_D3D_Renderer* AAssigned_Renderer)
    : Assigned_Renderer(AAssigned_Renderer),
      InActive_Because_CriticalSection_Complete_Event(true, true, &AAssigned_Renderer->Clock()),
      FRenderTimerForceARun_Event(false, false, &AAssigned_Renderer->Clock()),
      FRenderTimerEnabled_Event(true, false, &AAssigned_Renderer->Clock()),
      FRenderTimerIsInactive_Event(true, false, &AAssigned_Renderer->Clock()) {}

TZRL_D3D_RenderTimerThread::~TZRL_D3D_RenderTimerThread() = default;

bool TZRL_D3D_RenderTimerThread::IsCurrentThread() const {
    return FThreadId.load() == std::this_thread::get_id();
}

} // namespace marlith
