#pragma once

// The render-prepare worker pool of the scene manager: a few worker threads
// that run one work function together with the calling thread. The work
// function shares the elements among its participants itself (normally by
// taking the next index from a shared atomic counter), so a call ends when
// the element list is exhausted. The pool counts the participants of each
// call, reuses the bookkeeping of finished calls and lets a caller either
// wait for every participant or leave as soon as its own share is done.
//
// Every call that waits, waits for the participants of its own call only,
// also when other calls (from other threads, or nested in a work function on
// a worker) run at the same time. A call's bookkeeping lives until the last
// of its participants and queued items has left, also after a time-out.

#include "render/devices/ZRL_Renderer_Types.h"
#include "render/frame/ZRL_RenderPrepareHelperPool.h"

#include "core/ZRL_Sync.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace marlith {

class TQuovantaManager;
class TZRL_RenderPrepareHelperThreadManager;

// The bookkeeping of one call.
class TZRL_RenderPrepareHelperPerTaskData {
public:
    // Set when the last participant has left the work function.
    TZRLEvent SubCallerStageIsDoneSyncEvent{true, false};
    // Set when any participant has returned from the work function once:
    // the element list is exhausted then.
    TZRLEvent WorkIsDoneEvent{true, false};
    // Participants inside the work function.
    std::atomic<int32_t> WorkingThreadsCounter{0};
    // Holders: one per queued worker item plus the caller (or the handle a
    // caller that left early kept); the last one returns the object.
    std::atomic<int32_t> QeuedThreadsCounter{0};
};

// One queued piece of work in a worker's list.
struct TZRL_RenderPrepareHelperThreadFunctionListItem {
    int32_t ItemTaskGUID = 0;
    TZRL_RenderPrepareHelperThreadFunction RenderPrepareHelperThreadFunction;
    TZRL_RenderPrepareHelperThreadFunction RenderPrepareHelperInitalizeWorkerData_Function;
    TZRL_RenderPrepareHelperThreadFunction RenderPrepareHelperFinishedWork_Function;
    TZRL_RenderPrepareHelperPerTaskData* SubCallAsyncMode_InternalTaskData = nullptr;
    // From Start_One: only the first worker to take its item runs it.
    bool FullAsyncExecution_For_Start_Ones = false;
};

class TZRL_RenderPrepareHelperThread {
public:
    explicit TZRL_RenderPrepareHelperThread(TZRL_RenderPrepareHelperThreadManager* AAssigned_Manager);
    // Stops the thread and waits for it (queued work is finished first by
    // the pool, which frees workers only when no item is queued).
    ~TZRL_RenderPrepareHelperThread();
    TZRL_RenderPrepareHelperThread(const TZRL_RenderPrepareHelperThread&) = delete;
    TZRL_RenderPrepareHelperThread& operator=(const TZRL_RenderPrepareHelperThread&) = delete;

    std::thread::id SelfThreadID() const { return FSelfThreadID.load(); }
    // The render priority the worker took over from the renderer last.
    TThreadPriority ActualPriority() const { return FActualPriority.load(); }
    int32_t ThreadIndex = 0;

private:
    friend class TZRL_RenderPrepareHelperThreadManager;
    void Execute();
    // False for the worker's own thread (a nested call from its work).
    bool AddFunctionListItem(std::thread::id CallerThreadID, int32_t TaskGUID,
                             const TZRL_RenderPrepareHelperThreadFunction& Function, bool FullAsync,
                             TZRL_RenderPrepareHelperPerTaskData* TaskData);
    bool NextFunctionListItem(TZRL_RenderPrepareHelperThreadFunctionListItem& Item);
    void FinishFunctionListItem(TZRL_RenderPrepareHelperThreadFunctionListItem& Item);
    void RunItem(TZRL_RenderPrepareHelperThreadFunctionListItem& Item);

    TZRL_RenderPrepareHelperThreadManager* FAssigned_Manager;
    std::atomic<std::thread::id> FSelfThreadID{};
    std::atomic<TThreadPriority> FActualPriority{TThreadPriority::tpNormal};
    TZRLEvent FDoRenderEvent{true, false};
    TZRLEvent FFinishedRenderEvent{false, false};
    std::atomic<bool> FTerminated{false};
    std::mutex FFunctionListCS;
    int32_t FFunctionList_Length = 0;
    int32_t FFunctionList_Count = 0;
    int32_t FFunctionList_ReadIndex = 0;
    std::vector<TZRL_RenderPrepareHelperThreadFunctionListItem> FFunctionList;
    std::thread FThread;
};

class TZRL_RenderPrepareHelperThreadManager final : public IZRL_RenderPrepareHelperPool {
public:
    // NumCores: the processor cores to plan for (0: the machine's). The
    // pool makes cores - 1 workers and uses all but one of them until the
    // owner sets the used count.
    explicit TZRL_RenderPrepareHelperThreadManager(TQuovantaManager* AAssigned_Manager, int32_t NumCores = 0);
    ~TZRL_RenderPrepareHelperThreadManager() override;
    TZRL_RenderPrepareHelperThreadManager(const TZRL_RenderPrepareHelperThreadManager&) = delete;
    TZRL_RenderPrepareHelperThreadManager& operator=(const TZRL_RenderPrepareHelperThreadManager&) = delete;

    // The processor cores the process may run on (its affinity mask; at
    // least 1).
    static int32_t MachineCores();

    int32_t RenderPrepareHelperThreadCount() const { return FStackCapacity_Length.load(); }
    // Waits until no queued item is unfinished, then makes or frees workers.
    void SetRenderPrepareHelperThreadCount(int32_t Value);
    int32_t RenderPrepareHelperThreadCount_Used() const { return FThreadCount_Used.load(); }
    void SetRenderPrepareHelperThreadCount_Used(int32_t Value);
    int32_t Info_NumThreadLoops() const { return FNumThreadLoops.load(); }
    void ResetInfo_NumThreadLoops() { FNumThreadLoops.store(0); }
    // Queued items not yet finished, over all workers.
    int32_t QueuedItems() const { return FStackIndex.load(); }
    // The worker's thread ids (for tests and the statistics).
    std::vector<std::thread::id> WorkerThreadIDs() const;
    std::vector<TThreadPriority> WorkerPriorities() const;

    bool Execute_Multithreaded(const TZRL_RenderPrepareHelperThreadFunction& aMultithreadedCalled_DoTheWork_Function,
                               const TZRL_RenderPrepareHelperThreadFunction& aRenderPrepareHelperInitalizeWorkerData_Function,
                               bool DoMultithreading, bool FullAsync_Enter, bool FullAsync_Leave,
                               PZRL_RenderPrepareHelperPerTaskData WaitForEventTaskData,
                               uint32_t WaitingTime) override;
    bool Wait_ForEventTaskData(PZRL_RenderPrepareHelperPerTaskData WaitForEventTaskData, uint32_t WaitingTime) override;
    int32_t ThreadCount_Used() const override { return FThreadCount_Used.load(); }
    // As Execute_Multithreaded for work that takes ItemCount items from a
    // shared counter: only as many workers are woken as leave each
    // participant (the caller included) at least MinItemsPerParticipant
    // items; too few items for two participants run on the caller alone.
    bool Execute_MultithreadedItems(const TZRL_RenderPrepareHelperThreadFunction& aMultithreadedCalled_DoTheWork_Function,
                                    const TZRL_RenderPrepareHelperThreadFunction& aRenderPrepareHelperInitalizeWorkerData_Function,
                                    size_t ItemCount, int32_t MinItemsPerParticipant, bool DoMultithreading,
                                    bool FullAsync_Leave, PZRL_RenderPrepareHelperPerTaskData WaitForEventTaskData,
                                    uint32_t WaitingTime);
    // The workers woken for ItemCount items (at most the used count).
    int32_t WorkersForItems(size_t ItemCount, int32_t MinItemsPerParticipant) const;

    // One run of the function on the first worker that gets to it (on the
    // caller without multithreading). Always false.
    bool Start_One(const TZRL_RenderPrepareHelperThreadFunction& aMultithreadedCalled_DoTheWork_Function,
                   bool DoMultithreading);
    // Whether every queued item has finished within WaitingTime ms.
    bool Wait_ForAllStarted_Ones(int64_t WaitingTime);

private:
    friend class TZRL_RenderPrepareHelperThread;
    bool MultithreadingPossible(bool DoMultithreading) const;
    bool ExecuteOnWorkers(const TZRL_RenderPrepareHelperThreadFunction& Work,
                          const TZRL_RenderPrepareHelperThreadFunction& Initialize, int32_t Workers,
                          bool FullAsync_Leave, PZRL_RenderPrepareHelperPerTaskData WaitForEventTaskData,
                          uint32_t WaitingTime);
    TZRL_RenderPrepareHelperPerTaskData* AcquireTaskData(bool CreateIfNone);
    void ReleaseTaskData(TZRL_RenderPrepareHelperPerTaskData*& TaskData);
    // Drops one holder of the object; the last one returns it.
    void ReleaseHolder(TZRL_RenderPrepareHelperPerTaskData* TaskData);
    void ItemQueued();
    void ItemFinished();
    TThreadPriority RenderPriority() const;

    std::atomic<int32_t> FNumThreadLoops{0};
    TQuovantaManager* FAssigned_Manager;
    std::vector<std::unique_ptr<TZRL_RenderPrepareHelperThread>> FRenderPrepareHelperThreads;
    std::atomic<int32_t> FItemTaskGUID{0};
    std::atomic<int32_t> FStackCapacity_Length{0};
    std::atomic<int32_t> FThreadCount_Used{0};
    std::atomic<int32_t> FStackIndex{0};
    // Guards FStackIndex together with FAllWorkDoneEvent, so that the event
    // always follows the count.
    std::mutex FStackIndexCS;
    std::mutex FExecuteAccessCS;
    // Callers hold it shared while they queue items; changing the number of
    // workers holds it exclusively.
    mutable std::shared_mutex FStackAccessCS;
    std::atomic<int32_t> FOwnerSubCallerCounter{0};
    TZRLEvent FAllWorkDoneEvent{true, true};
    std::mutex FSubCallerWaitEventListCS;
    std::vector<TZRL_RenderPrepareHelperPerTaskData*> FSubCallerWaitEventList;
    // Every bookkeeping object made, freed with the pool.
    std::vector<std::unique_ptr<TZRL_RenderPrepareHelperPerTaskData>> FAllTaskData;
};

} // namespace marlith
