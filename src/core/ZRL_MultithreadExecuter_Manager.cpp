/*
 * Queues each call as one item per used pool thread, with a shared task record that ties the items
 * together. A worker takes its item under FExecuteAccessCS, runs the function without that lock,
 * waits at a barrier until the other threads in the work are out, and then signs the item off. Two
 * counts drive the ending: QueuedThreadsCounter tells when a task record can be reused, and
 * FStackIndex counts the unfinished items of the whole pool and drives FAllWorkDoneEvent. Single
 * jobs take the same queues, but only the first thread to reach one runs it.
 */
#include "core/ZRL_MultithreadExecuter_Manager.h"

#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "platform/os/ThreadUtils.h"

#include <exception>
#include <sstream>

namespace marlith {

namespace executer_detail {

// Idle workers look up at this interval; the destructor and SetThreadCount log a line each time it
// passes and then wait on.
constexpr int64_t ExecuterWakeMS = 10'000;
constexpr int64_t ExecuterBarrierPollMS = 5;

QString ExecuterThreadIdText(std::thread::id Id) {
    std::ostringstream s;
    s << Id;
    return QString::fromStdString(s.str());
}

void ExecuterLog(const QString& Text) {
    GlobalLog(Text);
}

} // namespace executer_detail

using namespace executer_detail;

// ---------------------------------------------------------------------------
// Pool thread

TZRL_MultithreadExecuter_Thread::TZRL_MultithreadExecuter_Thread(
    TZRL_MultithreadExecuter_ThreadManager* AAssigned_Manager)
    : FAssigned_Manager(AAssigned_Manager) {
    // The list must have its size before the thread starts, because Execute can run at once.
    // QueueItem enlarges it when it is full.
    FFunctionList.resize(1000);
    FThread = std::thread([this] { Execute(); });
}

TZRL_MultithreadExecuter_Thread::~TZRL_MultithreadExecuter_Thread() {
    // The flag is set before the event, so the thread that the event wakes already sees it and
    // leaves its loop.
    FTerminated.store(true);
    FDoRenderEvent.SetEvent();
    // Work still running ends first; the wait is logged while it lasts.
    while (!FFinishedRenderEvent.WaitFor(ExecuterWakeMS))
        ExecuterLog(QStringLiteral("TZRL_MultithreadExecuter_Thread.Destroy: still waiting for thread [") +
                    ExecuterThreadIdText(FSelfThreadID.load()) + QLatin1Char(']'));
    // The event comes from the last statement of Execute, so the thread may still be returning. A
    // std::thread destroyed while joinable ends the program, hence the join.
    if (FThread.joinable())
        FThread.join();
}

// Hands out the next item of this thread's list, or rewinds the list and answers false when all
// were taken. The list is only rewound here, so the indexes keep growing while items remain.
bool TZRL_MultithreadExecuter_Thread::TakeNextItem(TZRL_MultithreadExecuter_ThreadFunctionListItem& Item) {
    if (FFunctionList_ReadIndex < FFunctionList_Count) {
        TZRL_MultithreadExecuter_ThreadFunctionListItem& next = FFunctionList[size_t(FFunctionList_ReadIndex)];
        next.EnteredWork = false;
        // The thread registers in the work while it still holds the execute lock. The first one
        // (fetch_add answers 0) therefore completes the initialisation before another thread can
        // take its item and start working. A thread that comes after the work is done leaves
        // EnteredWork false and skips both work and barrier.
        if (!next.FullAsyncExecution_For_Start_Ones && !next.SubCallAsyncMode_InternalTaskData->WorkIsDoneEvent.IsSet()) {
            next.EnteredWork = true;
            if (next.SubCallAsyncMode_InternalTaskData->WorkingThreadsCounter.fetch_add(1) == 0 &&
                next.InitalizeWorkerData_Function)
                next.InitalizeWorkerData_Function();
        }
        // The item is moved out so that it can run without the lock while QueueItem resizes the
        // list. A move leaves the flags as they were, so the slot is also reset.
        Item = std::move(next);
        next = {};
        ++FFunctionList_ReadIndex;
        FDoRenderEvent.SetEvent();
        return true;
    }
    // QueueItem adds items and sets the event under the same lock, so this reset cannot swallow
    // the wake-up of a new item.
    FFunctionList_ReadIndex = 0;
    FFunctionList_Count = 0;
    FDoRenderEvent.ResetEvent();
    return false;
}

// Each used thread holds a copy of the job, and the shared counter picks the one that runs it: the
// first fetch_add answers 0, later ones 1, 2 and so on and return. The counter is not lowered
// again, so the job cannot run twice.
void TZRL_MultithreadExecuter_Thread::RunSingleJob(TZRL_MultithreadExecuter_ThreadFunctionListItem& Item) {
    if (Item.SubCallAsyncMode_InternalTaskData->WorkingThreadsCounter.fetch_add(1) != 0)
        return;
    try {
        Item.ThreadFunction();
    } catch (const std::exception& e) {
        ExecuterLog(QStringLiteral("TZRL_MultithreadExecuter_Thread.Execute(ThreadFunction) Exception: ") +
                    QString::fromUtf8(e.what()));
    }
    FAssigned_Manager->FNumThreadLoops.fetch_add(1);
}

// Signs off one item, whether or not this thread did any work for it. With three threads queued,
// the counter goes 3, 2, 1, and the thread that gets 1 back is the last; it calls
// FinishedWork_Function and releases the task. The count is complete by then, because all items of
// a call are queued under one hold of the execute lock.
void TZRL_MultithreadExecuter_Thread::FinishItem(TZRL_MultithreadExecuter_ThreadFunctionListItem& Item) {
    auto task = Item.SubCallAsyncMode_InternalTaskData;
    if (task->QeuedThreadsCounter.fetch_sub(1) == 1) {
        if (Item.FinishedWork_Function)
            Item.FinishedWork_Function();
        FAssigned_Manager->GiveBackTask(task);
    }
    FAssigned_Manager->ItemFinished();
}

// The thread's main loop: wait for the event, take one item under the lock, run it without the
// lock, finish it. A time-out only leads to another look at FTerminated.
void TZRL_MultithreadExecuter_Thread::Execute() {
    // QueueItem compares this id with its caller's. Until it is stored it is the default id, which
    // no running thread has.
    FSelfThreadID.store(std::this_thread::get_id());
    const QString name = QStringLiteral("KTR TZRL_MultithreadExecuter_Thread[") +
                         ExecuterThreadIdText(std::this_thread::get_id()) + QLatin1Char(']');
    os::SetCurrentThreadName(name);
    while (!FTerminated.load()) {
        if (!FDoRenderEvent.WaitFor(ExecuterWakeMS) || FTerminated.load())
            continue;
        TZRL_MultithreadExecuter_ThreadFunctionListItem item;
        {
            std::lock_guard guard(FAssigned_Manager->FExecuteAccessCS);
            if (!TakeNextItem(item))
                continue;
        }
        if (item.FullAsyncExecution_For_Start_Ones) {
            RunSingleJob(item);
            FinishItem(item);
            continue;
        }
        auto task = item.SubCallAsyncMode_InternalTaskData;
        if (item.EnteredWork) {
            // Another thread may have finished the work since this one took its item; it then goes
            // straight to the barrier, since it is already counted there.
            if (!task->WorkIsDoneEvent.IsSet()) {
                try {
                    item.ThreadFunction();
                } catch (const std::exception& e) {
                    ExecuterLog(QStringLiteral("TZRL_MultithreadExecuter_Thread.Execute(ThreadFunction) Exception: ") +
                                QString::fromUtf8(e.what()));
                }
                FAssigned_Manager->FNumThreadLoops.fetch_add(1);
                // The work function returns when nothing is left to share out, so the first return
                // (or logged exception) closes the work to threads that have not entered yet. It
                // must come before the counter is lowered: once the counter is back at 0, nobody
                // can enter again and the barrier opens just once.
                task->WorkIsDoneEvent.SetEvent();
            }
            // The stage barrier: all threads of the call leave together;
            // single jobs that arrive meanwhile still run.
            if (task->WorkingThreadsCounter.fetch_sub(1) == 1) {
                task->SubCallerStageIsDoneSyncEvent.SetEvent();
            } else {
                // The barrier event says nothing about newly queued jobs, so the wait is cut into
                // short polls and the list is checked between them.
                while (!task->SubCallerStageIsDoneSyncEvent.WaitFor(ExecuterBarrierPollMS)) {
                    TZRL_MultithreadExecuter_ThreadFunctionListItem job;
                    bool have = false;
                    {
                        std::lock_guard guard(FAssigned_Manager->FExecuteAccessCS);
                        // Only a single job at the head is taken. An item of another
                        // Execute_Multithreaded call would lead into a second barrier inside this
                        // one, so it stays for the main loop.
                        if (FFunctionList_ReadIndex < FFunctionList_Count &&
                            FFunctionList[size_t(FFunctionList_ReadIndex)].FullAsyncExecution_For_Start_Ones)
                            have = TakeNextItem(job);
                    }
                    if (have) {
                        RunSingleJob(job);
                        FinishItem(job);
                    }
                }
            }
        }
        // Comes after the barrier, so the task record is not reused while a thread still waits on
        // its events.
        FinishItem(item);
    }
    FFinishedRenderEvent.SetEvent();
}

// ---------------------------------------------------------------------------
// Pool

TZRL_MultithreadExecuter_ThreadManager::TZRL_MultithreadExecuter_ThreadManager(int32_t aNumThreads) {
    // Requests for 2 or fewer give 3 threads, while 8 gives 8. SetThreadCount only ever lowers the
    // used count, which starts at 0, so it is raised separately afterwards.
    SetThreadCount(aNumThreads > 2 ? aNumThreads : 3);
    FThreadCount_Used.store(FStackCapacity_Length.load());
}

TZRL_MultithreadExecuter_ThreadManager::~TZRL_MultithreadExecuter_ThreadManager() {
    SetThreadCount(0);
}

// Waits without an overall limit until the pool is idle, then adds or removes threads at the end
// of the list; removing one joins it. A negative value counts as 0. Going from 8 to 4 threads cuts
// a used count of 8 to 4, but growing back to 8 leaves it at 4.
void TZRL_MultithreadExecuter_ThreadManager::SetThreadCount(int32_t Value) {
    std::lock_guard stack(FStackAccessCS);
    while (!FAllWorkDoneEvent.WaitFor(ExecuterWakeMS))
        ExecuterLog(QStringLiteral("TZRL_MultithreadExecuter_ThreadManager.SetThreadCount: still waiting for the work"));
    const size_t n = size_t(std::max(Value, 0));
    while (FThreads.size() < n)
        FThreads.push_back(std::make_unique<TZRL_MultithreadExecuter_Thread>(this));
    while (FThreads.size() > n)
        FThreads.pop_back();
    FStackCapacity_Length.store(int32_t(n));
    FStackIndex.store(0);
    if (FThreadCount_Used.load() > int32_t(n))
        FThreadCount_Used.store(int32_t(n));
}

// Limits the value to 0 up to the thread count. At 0, later calls run their work on the caller.
// The lock keeps the number from changing while a call is being queued.
void TZRL_MultithreadExecuter_ThreadManager::SetThreadCount_Used(int32_t Value) {
    std::lock_guard guard(FExecuteAccessCS);
    FThreadCount_Used.store(std::min(std::max(Value, 0), FStackCapacity_Length.load()));
}

std::shared_ptr<TZRL_MultithreadExecuter_PerTaskData> TZRL_MultithreadExecuter_ThreadManager::TakeTask() {
    std::shared_ptr<TZRL_MultithreadExecuter_PerTaskData> task;
    {
        std::lock_guard guard(FSpareLock);
        if (!FSubCallerWaitEventList.empty()) {
            task = FSubCallerWaitEventList.front();
            FSubCallerWaitEventList.erase(FSubCallerWaitEventList.begin());
        }
    }
    if (!task)
        task = std::make_shared<TZRL_MultithreadExecuter_PerTaskData>();
    // A reused record still has both events set from its last call; without the reset, threads
    // would take the new work for finished and skip it.
    task->SubCallerStageIsDoneSyncEvent.ResetEvent();
    task->WorkIsDoneEvent.ResetEvent();
    task->WorkingThreadsCounter.store(0);
    task->QeuedThreadsCounter.store(0);
    return task;
}

void TZRL_MultithreadExecuter_ThreadManager::GiveBackTask(
    const std::shared_ptr<TZRL_MultithreadExecuter_PerTaskData>& Task) {
    if (Task->FUsedByOwnerCaller)
        return;
    std::lock_guard guard(FSpareLock);
    FSubCallerWaitEventList.push_back(Task);
}

void TZRL_MultithreadExecuter_ThreadManager::QueueItem(TZRL_MultithreadExecuter_Thread& Thread,
                                                       TZRL_MultithreadExecuter_ThreadFunctionListItem Item) {
    // A pool thread never queues work to itself: it would wait for itself.
    if (Thread.SelfThreadID() == std::this_thread::get_id())
        return;
    if (Thread.FFunctionList_Count >= int32_t(Thread.FFunctionList.size()))
        Thread.FFunctionList.resize(Thread.FFunctionList.size() + 100);
    // Both counts rise before the execute lock is released, so no worker can finish an item that
    // is not counted yet.
    Item.SubCallAsyncMode_InternalTaskData->QeuedThreadsCounter.fetch_add(1);
    Thread.FFunctionList[size_t(Thread.FFunctionList_Count++)] = std::move(Item);
    if (FStackIndex.fetch_add(1) == 0)
        FAllWorkDoneEvent.ResetEvent();
    Thread.FDoRenderEvent.SetEvent();
}

// The count and the event change together under the execute lock. Otherwise an item queued between
// the two steps could be pending while the event reports an idle pool.
void TZRL_MultithreadExecuter_ThreadManager::ItemFinished() {
    std::lock_guard guard(FExecuteAccessCS);
    if (FStackIndex.fetch_sub(1) == 1)
        FAllWorkDoneEvent.SetEvent();
}

bool TZRL_MultithreadExecuter_ThreadManager::Execute_Multithreaded(
    const TZRL_MultithreadExecuter_ThreadFunction& aMultithreadedCalled_DoTheWork_Function,
    const TZRL_MultithreadExecuter_ThreadFunction& aInitalizeWorkerData_Function, bool DoMultithreading,
    bool FullAsync_Enter, bool FullAsync_Leave, int64_t WaitingTime) {
    if (!aMultithreadedCalled_DoTheWork_Function || !aInitalizeWorkerData_Function)
        return false;
    // On this path the caller does everything itself, and an exception reaches it directly instead
    // of being logged.
    if (!DoMultithreading || FThreadCount_Used.load() == 0 || ApplicationTerminating.load()) {
        aInitalizeWorkerData_Function();
        aMultithreadedCalled_DoTheWork_Function();
        return true;
    }
    // Only a call that finds no other in progress waits, before queuing or after it; overlapping
    // calls queue their items and return.
    const bool outermost = FOwnerSubCallerCounter.fetch_add(1) == 0;
    bool done = true;
    try {
        // A time-out here is only logged; the new items are queued behind the earlier ones.
        if (outermost && !FullAsync_Enter && !FAllWorkDoneEvent.WaitFor(WaitingTime))
            ExecuterLog(QStringLiteral("TZRL_MultithreadExecuter_ThreadManager.Execute_Multithreaded: earlier work "
                                       "not finished in time"));
        auto task = TakeTask();
        {
            std::lock_guard guard(FExecuteAccessCS);
            const int32_t used = FThreadCount_Used.load();
            for (int32_t i = 0; i < used && i < int32_t(FThreads.size()); ++i) {
                TZRL_MultithreadExecuter_ThreadFunctionListItem item;
                item.ThreadFunction = aMultithreadedCalled_DoTheWork_Function;
                item.InitalizeWorkerData_Function = aInitalizeWorkerData_Function;
                item.SubCallAsyncMode_InternalTaskData = task;
                QueueItem(*FThreads[size_t(i)], std::move(item));
            }
        }
    } catch (const std::exception& e) {
        ExecuterLog(QStringLiteral("TZRL_MultithreadExecuter_ThreadManager.Execute_Multithreaded exception: ") +
                    QString::fromUtf8(e.what()));
        done = false;
    }
    // The event covers the whole pool, so this wait also includes single jobs and items of other
    // calls.
    if (outermost && !FullAsync_Leave)
        done = FAllWorkDoneEvent.WaitFor(WaitingTime) && done;
    FOwnerSubCallerCounter.fetch_sub(1);
    return done;
}

// Queues the job to every used thread under one task record and returns without waiting. The
// copies that do not run still count as unfinished until their threads have taken and dropped
// them.
bool TZRL_MultithreadExecuter_ThreadManager::Start_One(
    const TZRL_MultithreadExecuter_ThreadFunction& aMultithreadedCalled_DoTheWork_Function, bool DoMultithreading) {
    if (!aMultithreadedCalled_DoTheWork_Function)
        return false;
    if (!DoMultithreading || FThreadCount_Used.load() == 0 || ApplicationTerminating.load()) {
        aMultithreadedCalled_DoTheWork_Function();
        return true;
    }
    auto task = TakeTask();
    std::lock_guard guard(FExecuteAccessCS);
    const int32_t used = FThreadCount_Used.load();
    for (int32_t i = 0; i < used && i < int32_t(FThreads.size()); ++i) {
        TZRL_MultithreadExecuter_ThreadFunctionListItem item;
        item.ThreadFunction = aMultithreadedCalled_DoTheWork_Function;
        item.SubCallAsyncMode_InternalTaskData = task;
        item.FullAsyncExecution_For_Start_Ones = true;
        QueueItem(*FThreads[size_t(i)], std::move(item));
    }
    return true;
}

bool TZRL_MultithreadExecuter_ThreadManager::Wait_ForAllStarted_Ones(int64_t WaitingTime) {
    return FAllWorkDoneEvent.WaitFor(WaitingTime);
}

} // namespace marlith
