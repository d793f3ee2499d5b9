#include "render/devices/ZRL_RendererHost.h"

#include "core/Global_StartupManager.h"
#include "core/Global_SyncThreadAccessManager.h"

#include <mutex>

namespace marlith {

namespace {

std::mutex RendererHostLock;
TZRL_RendererHostHooks RendererHostInstalled;

TZRL_RendererHostHooks RendererHostCopy() {
    std::lock_guard<std::mutex> lock(RendererHostLock);
    return RendererHostInstalled;
}

} // namespace

void SetRendererHostHooks(TZRL_RendererHostHooks Hooks) {
    std::lock_guard<std::mutex> lock(RendererHostLock);
    RendererHostInstalled = std::move(Hooks);
}

bool Renderer_ShutdownInProgress() {
    const auto hooks = RendererHostCopy();
    return hooks.ShutdownInProgress ? hooks.ShutdownInProgress() : ApplicationTerminating.load();
}

bool Renderer_ProgramNotReady() {
    const auto hooks = RendererHostCopy();
    return hooks.ProgramNotReady ? hooks.ProgramNotReady() : ApplicationInactive.load();
}

bool Renderer_SyncAccess(bool TrueEnter_FalseLeave, std::atomic<int32_t>& Thread_Index,
                         bool ExclusiveAccessMode, uint32_t TimeOut) {
    const auto hooks = RendererHostCopy();
    if (hooks.SyncAccess)
        return hooks.SyncAccess(TrueEnter_FalseLeave, Thread_Index, ExclusiveAccessMode, TimeOut);
    if (TSyncThreadAccessManager* manager = GlobalSyncThreadAccessManager())
        return manager->SyncAccess(TrueEnter_FalseLeave, Thread_Index, ExclusiveAccessMode, {}, TimeOut);
    return true;
}

} // namespace marlith
