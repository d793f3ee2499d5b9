#pragma once

// The render-prepare worker pool as the render objects see it. The scene
// manager owns the real pool (worker threads named after it) and hands it to
// the renderer; render objects cut their per-vertex work into items and run
// it through Execute_Multithreaded. Two small pools come with the interface:
// one that runs everything on the caller, and one over the core's
// multithread executer, which keeps the same protocol.

#include <cstdint>
#include <functional>
#include <limits>

namespace marlith {

class TZRL_MultithreadExecuter_ThreadManager;

using TZRL_RenderPrepareHelperThreadFunction = std::function<void()>;

// The bookkeeping of one call, kept by the pool; a caller that leaves early
// (FullAsync_Leave) can keep a handle to wait for the rest later.
class TZRL_RenderPrepareHelperPerTaskData;
using PZRL_RenderPrepareHelperPerTaskData = TZRL_RenderPrepareHelperPerTaskData**;

inline constexpr uint32_t ZRL_RenderPrepare_Infinite = std::numeric_limits<uint32_t>::max();

class IZRL_RenderPrepareHelperPool {
public:
    virtual ~IZRL_RenderPrepareHelperPool() = default;

    // Runs the initialise function once on the caller, then the work
    // function on the caller and on every used worker; each participant
    // takes items from a counter of its own data until none is left. False
    // at once when either function is empty. Without multithreading (flag
    // false, no used workers, program closing) both run on the caller only.
    // With FullAsync_Leave false the call returns when every participant has
    // left the work function, or after WaitingTime ms.
    virtual bool Execute_Multithreaded(const TZRL_RenderPrepareHelperThreadFunction& aMultithreadedCalled_DoTheWork_Function,
                                       const TZRL_RenderPrepareHelperThreadFunction& aRenderPrepareHelperInitalizeWorkerData_Function,
                                       bool DoMultithreading, bool FullAsync_Enter, bool FullAsync_Leave,
                                       PZRL_RenderPrepareHelperPerTaskData WaitForEventTaskData,
                                       uint32_t WaitingTime) = 0;

    // Waits for the rest of a call that left early and kept its handle.
    virtual bool Wait_ForEventTaskData(PZRL_RenderPrepareHelperPerTaskData WaitForEventTaskData,
                                       uint32_t WaitingTime) = 0;

    // Workers used per call (the caller takes part as well).
    virtual int32_t ThreadCount_Used() const = 0;
};

// Everything on the calling thread: used where no pool is set and in tests.
class TZRL_InlineRenderPrepareHelperPool final : public IZRL_RenderPrepareHelperPool {
public:
    bool Execute_Multithreaded(const TZRL_RenderPrepareHelperThreadFunction& aMultithreadedCalled_DoTheWork_Function,
                               const TZRL_RenderPrepareHelperThreadFunction& aRenderPrepareHelperInitalizeWorkerData_Function,
                               bool DoMultithreading, bool FullAsync_Enter, bool FullAsync_Leave,
                               PZRL_RenderPrepareHelperPerTaskData WaitForEventTaskData,
                               uint32_t WaitingTime) override;
    bool Wait_ForEventTaskData(PZRL_RenderPrepareHelperPerTaskData WaitForEventTaskData, uint32_t WaitingTime) override;
    int32_t ThreadCount_Used() const override { return 0; }
};

// Over the core's multithread executer (same protocol; a kept handle is not
// supported there, so a call that asks for one waits before it returns).
class TZRL_ExecuterRenderPrepareHelperPool final : public IZRL_RenderPrepareHelperPool {
public:
    explicit TZRL_ExecuterRenderPrepareHelperPool(TZRL_MultithreadExecuter_ThreadManager& AExecuter)
        : FExecuter(AExecuter) {}
    bool Execute_Multithreaded(const TZRL_RenderPrepareHelperThreadFunction& aMultithreadedCalled_DoTheWork_Function,
                               const TZRL_RenderPrepareHelperThreadFunction& aRenderPrepareHelperInitalizeWorkerData_Function,
                               bool DoMultithreading, bool FullAsync_Enter, bool FullAsync_Leave,
                               PZRL_RenderPrepareHelperPerTaskData WaitForEventTaskData,
                               uint32_t WaitingTime) override;
    bool Wait_ForEventTaskData(PZRL_RenderPrepareHelperPerTaskData WaitForEventTaskData, uint32_t WaitingTime) override;
    int32_t ThreadCount_Used() const override;

private:
    TZRL_MultithreadExecuter_ThreadManager& FExecuter;
};

} // namespace marlith
