/*
 * Probes the rendering lock from a second thread and adds up what successive file reads saw.
 */
#include "support/RenderingLockProbe.h"

#include "core/ZRL_Sync.h"
#include "render/devices/ZRL_D3D_Renderer.h"

#include <future>

namespace marlith::test {

bool RenderingLockFreeForOthers(TZRL_D3D_Renderer& R) {
    return std::async(std::launch::async,
                      [&R] {
                          if (!R.EnterCriticalSection_Rendering(5000))
                              return false;
                          R.LeaveCriticalSection_Rendering();
                          return true;
                      })
        .get();
}

void TRenderingLockReads::See() {
    if (!R)
        return;
    ++Count;
    Held = Held || R->Renderer_Rendering_Mutex->HeldByCurrentThread();
    // Once false, LockFree stays false, and the && then starts no further probe thread, though
    // Count and Held go on.
    LockFree = LockFree && RenderingLockFreeForOthers(*R);
}

} // namespace marlith::test
