#include "render/frame/ZRL_D3D_ObjectLoaderThread.h"

#include "render/devices/ZRL_D3D_Renderer.h"

namespace marlith {

TZRL_D3D_ObjectLoaderThread::TZRL_D3D_ObjectLoaderThread(TZRL_D3D_Renderer* AAssigned_Renderer)
    : Assigned_Renderer(AAssigned_Renderer),
      InActive_Because_CriticalSection_Complete_Event(true, true, &AAssigned_Renderer->Clock()),
      ObjectLoaderIsIdle_Event(true, true, &AAssigned_Renderer->Clock()),
      NoObjectToLoad_Event(true, true, &AAssigned_Renderer->Clock()),
      NoObjectsLoaded_Event(true, true, &AAssigned_Renderer->Clock()),
      FForceARun_Event(false, false, &AAssigned_Renderer->Clock()),
      FEnabled_Event(true, false, &AAssigned_Renderer->Clock()) {}

TZRL_D3D_ObjectLoaderThread::~TZRL_D3D_ObjectLoaderThread() = default;

bool TZRL_D3D_ObjectLoaderThread::IsCurrentThread() const {
    return FThreadId.load() == std::this_thread::get_id();
}

} // namespace marlith
