#pragma once

// A pool of worker threads that runs one work method on several threads at
// once: every pool thread calls the same method, which shares the work among
// its concurrent calls itself (for example by taking the next item index with
// an atomic increment) and returns when no work is left. A second operation
// hands one job to whichever pool thread is free first.

#include "core/ZRL_Sync.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace marlith {

using TZRL_MultithreadExecuter_ThreadFunction = std::function<void()>;

// One call of the pool; reused through the spare list.
struct TZRL_MultithreadExecuter_PerTaskData {
    TZRLEvent SubCallerStageIsDoneSyncEvent{true, false};
    TZRLEvent WorkIsDoneEvent{true, false};
    std::atomic<int32_t> WorkingThreadsCounter{0};
    std::atomic<int32_t> QeuedThreadsCounter{0};
    bool FUsedByOwnerCaller = false;
};

struct TZRL_MultithreadExecuter_ThreadFunctionListItem {
    TZRL_MultithreadExecuter_ThreadFunction ThreadFunction;
    TZRL_MultithreadExecuter_ThreadFunction InitalizeWorkerData_Function;
    TZRL_MultithreadExecuter_ThreadFunction FinishedWork_Function;
    std::shared_ptr<TZRL_MultithreadExecuter_PerTaskData> SubCallAsyncMode_InternalTaskData;
    bool FullAsyncExecution_For_Start_Ones = false;
    // The taking thread entered the work (raised WorkingThreadsCounter).
    bool EnteredWork = false;
};

class TZRL_MultithreadExecuter_ThreadManager;

class TZRL_MultithreadExecuter_Thread {
public:
    explicit TZRL_MultithreadExecuter_Thread(TZRL_MultithreadExecuter_ThreadManager* AAssigned_Manager);
    // Asks the thread to end and waits for it in bounded, logged steps.
    ~TZRL_MultithreadExecuter_Thread();
    TZRL_MultithreadExecuter_Thread(const TZRL_MultithreadExecuter_Thread&) = delete;
    TZRL_MultithreadExecuter_Thread& operator=(const TZRL_MultithreadExecuter_Thread&) = delete;

    std::thread::id SelfThreadID() const { return FSelfThreadID.load(); }

private:
    friend class TZRL_MultithreadExecuter_ThreadManager;
    void Execute();
    // Under the manager's execute lock.
    bool TakeNextItem(TZRL_MultithreadExecuter_ThreadFunctionListItem& Item);
    void RunSingleJob(TZRL_MultithreadExecuter_ThreadFunctionListItem& Item);
    void FinishItem(TZRL_MultithreadExecuter_ThreadFunctionListItem& Item);

    TZRL_MultithreadExecuter_ThreadManager* FAssigned_Manager;
    std::atomic<std::thread::id> FSelfThreadID{};
    TZRLEvent FDoRenderEvent{true, false};
    TZRLEvent FFinishedRenderEvent{false, false};
    std::atomic<bool> FTerminated{false};
    std::vector<TZRL_MultithreadExecuter_ThreadFunctionListItem> FFunctionList;
    int32_t FFunctionList_Count = 0;
    int32_t FFunctionList_ReadIndex = 0;
    std::thread FThread;
};

class TZRL_MultithreadExecuter_ThreadManager {
public:
    // At least 3 threads.
    explicit TZRL_MultithreadExecuter_ThreadManager(int32_t aNumThreads);
    ~TZRL_MultithreadExecuter_ThreadManager();
    TZRL_MultithreadExecuter_ThreadManager(const TZRL_MultithreadExecuter_ThreadManager&) = delete;
    TZRL_MultithreadExecuter_ThreadManager& operator=(const TZRL_MultithreadExecuter_ThreadManager&) = delete;

    int32_t ThreadCount() const { return FStackCapacity_Length.load(); }
    void SetThreadCount(int32_t Value);
    int32_t ThreadCount_Used() const { return FThreadCount_Used.load(); }
    void SetThreadCount_Used(int32_t Value);
    int32_t Info_NumThreadLoops() const { return FNumThreadLoops.load(); }

    // Runs the work on the pool (after the initialisation, once per call).
    // True when the call's wait for the work ended in time (or there was
    // nothing to wait for: the work ran on the caller, or FullAsync_Leave).
    bool Execute_Multithreaded(const TZRL_MultithreadExecuter_ThreadFunction& aMultithreadedCalled_DoTheWork_Function,
                               const TZRL_MultithreadExecuter_ThreadFunction& aInitalizeWorkerData_Function,
                               bool DoMultithreading, bool FullAsync_Enter, bool FullAsync_Leave,
                               int64_t WaitingTime);
    // One job for the first free pool thread; true when it was handed over
    // or ran on the caller.
    bool Start_One(const TZRL_MultithreadExecuter_ThreadFunction& aMultithreadedCalled_DoTheWork_Function,
                   bool DoMultithreading);
    // Waits up to WaitingTime until every queued item has finished.
    bool Wait_ForAllStarted_Ones(int64_t WaitingTime);

private:
    friend class TZRL_MultithreadExecuter_Thread;
    std::shared_ptr<TZRL_MultithreadExecuter_PerTaskData> TakeTask();
    void GiveBackTask(const std::shared_ptr<TZRL_MultithreadExecuter_PerTaskData>& Task);
    // Under FExecuteAccessCS.
    void QueueItem(TZRL_MultithreadExecuter_Thread& Thread, TZRL_MultithreadExecuter_ThreadFunctionListItem Item);
    void ItemFinished();

    std::atomic<int32_t> FNumThreadLoops{0};
    std::vector<std::unique_ptr<TZRL_MultithreadExecuter_Thread>> FThreads;
    std::atomic<int32_t> FStackCapacity_Length{0};
    std::atomic<int32_t> FThreadCount_Used{0};
    std::atomic<int32_t> FStackIndex{0};
    std::mutex FExecuteAccessCS;
    std::mutex FStackAccessCS;
    std::atomic<int32_t> FOwnerSubCallerCounter{0};
    TZRLEvent FAllWorkDoneEvent{true, true};
    std::mutex FSpareLock;
    std::vector<std::shared_ptr<TZRL_MultithreadExecuter_PerTaskData>> FSubCallerWaitEventList;
};

} // namespace marlith
