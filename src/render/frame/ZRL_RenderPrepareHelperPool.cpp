#include "render/frame/ZRL_RenderPrepareHelperPool.h"

#include "core/ZRL_MultithreadExecuter_Manager.h"

namespace marlith {

bool TZRL_InlineRenderPrepareHelperPool::Execute_Multithreaded(
    const TZRL_RenderPrepareHelperThreadFunction& aMultithreadedCalled_DoTheWork_Function,
    const TZRL_RenderPrepareHelperThreadFunction& aRenderPrepareHelperInitalizeWorkerData_Function,
    bool /*DoMultithreading*/, bool /*FullAsync_Enter*/, bool /*FullAsync_Leave*/,
    PZRL_RenderPrepareHelperPerTaskData WaitForEventTaskData, uint32_t /*WaitingTime*/) {
    if (!aMultithreadedCalled_DoTheWork_Function || !aRenderPrepareHelperInitalizeWorkerData_Function) {
        return false;
    }
    if (WaitForEventTaskData != nullptr) {
        *WaitForEventTaskData = nullptr;
    }
    aRenderPrepareHelperInitalizeWorkerData_Function();
    aMultithreadedCalled_DoTheWork_Function();
    return false;
}

bool TZRL_InlineRenderPrepareHelperPool::Wait_ForEventTaskData(PZRL_RenderPrepareHelperPerTaskData WaitForEventTaskData,
                                                               uint32_t /*WaitingTime*/) {
    return WaitForEventTaskData != nullptr && *WaitForEventTaskData != nullptr;
}

bool TZRL_ExecuterRenderPrepareHelperPool::Execute_Multithreaded(
    const TZRL_RenderPrepareHelperThreadFunction& aMultithreadedCalled_DoTheWork_Function,
    const TZRL_RenderPrepareHelperThreadFunction& aRenderPrepareHelperInitalizeWorkerData_Function,
    bool DoMultithreading, bool FullAsync_Enter, bool FullAsync_Leave,
    PZRL_RenderPrepareHelperPerTaskData WaitForEventTaskData, uint32_t WaitingTime) {
    if (WaitForEventTaskData != nullptr) {
        // No handle to keep: the call waits for all participants instead.
        *WaitForEventTaskData = nullptr;
        FullAsync_Leave = false;
    }
    // The executer knows no endless wait: a day stands for it.
    const int64_t Wait = WaitingTime == ZRL_RenderPrepare_Infinite ? int64_t{86'400'000} : static_cast<int64_t>(WaitingTime);
    return FExecuter.Execute_Multithreaded(aMultithreadedCalled_DoTheWork_Function,
                                           aRenderPrepareHelperInitalizeWorkerData_Function, DoMultithreading,
                                           FullAsync_Enter, FullAsync_Leave, Wait);
}

bool TZRL_ExecuterRenderPrepareHelperPool::Wait_ForEventTaskData(PZRL_RenderPrepareHelperPerTaskData WaitForEventTaskData,
                                                                 uint32_t /*WaitingTime*/) {
    return WaitForEventTaskData != nullptr && *WaitForEventTaskData != nullptr;
}

int32_t TZRL_ExecuterRenderPrepareHelperPool::ThreadCount_Used() const {
    return FExecuter.ThreadCount_Used();
}

} // namespace marlith
