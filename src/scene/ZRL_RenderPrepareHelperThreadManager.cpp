/*
 * Runs a work function on the calling thread and on worker threads at once, with per-call counts
 * that tell when a call has ended. A call takes a bookkeeping object from a free list, runs the
 * initialize function, queues one item per chosen worker, does its own share and then waits or
 * leaves. A worker takes one item per wake-up, runs it if it is still needed and gives up its hold
 * on the bookkeeping. Where locks nest, FStackAccessCS comes first, then FExecuteAccessCS, then a
 * worker's FFunctionListCS, then the free-list or item-count lock.
 */
#include "scene/ZRL_RenderPrepareHelperThreadManager.h"

#include "scene/Quovanta_Manager.h"

#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "platform/os/ThreadUtils.h"
#include "render/devices/ZRL_D3D_Renderer.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <thread>

namespace marlith {

namespace {

// Milliseconds of one round of waiting, not a deadline: the loops that use it wait again when it
// runs out.
constexpr int64_t WorkerWakeMS = 10'000;

void PoolLog(const QString& Text) {
    GlobalLog(Text, true, false, QStringLiteral("KTR quovanta manager"));
}

// Widening to 64 bits keeps large times positive: 4294967295 stays that number, where a signed
// 32-bit value would become -1.
int64_t WaitMS(uint32_t WaitingTime) {
    return static_cast<int64_t>(WaitingTime);
}

} // namespace

// ---------------------------------------------------------------------------
// Worker

TZRL_RenderPrepareHelperThread::TZRL_RenderPrepareHelperThread(TZRL_RenderPrepareHelperThreadManager* AAssigned_Manager)
    : FAssigned_Manager(AAssigned_Manager) {
    // Sized before the thread starts; FThread is also the last member declared, so Execute finds
    // the other members constructed.
    FFunctionList.resize(1000);
    FThread = std::thread([this] { Execute(); });
}

TZRL_RenderPrepareHelperThread::~TZRL_RenderPrepareHelperThread() {
    // The order of these three steps matters. Resetting after the flag is set could wipe out the
    // worker's finish signal and leave the loop below waiting forever, and waking the worker
    // before the flag is set could send it back to sleep for a whole round.
    FFinishedRenderEvent.ResetEvent();
    FTerminated.store(true);
    FDoRenderEvent.SetEvent();
    while (!FFinishedRenderEvent.WaitFor(WorkerWakeMS))
        PoolLog(QStringLiteral("TZRL_RenderPrepareHelperThread.Destroy: still waiting for the worker"));
    if (FThread.joinable())
        FThread.join();
}

bool TZRL_RenderPrepareHelperThread::AddFunctionListItem(std::thread::id CallerThreadID, int32_t TaskGUID,
                                                         const TZRL_RenderPrepareHelperThreadFunction& Function,
                                                         bool FullAsync, TZRL_RenderPrepareHelperPerTaskData* TaskData) {
    // A work function that calls the pool from this worker runs its share
    // itself: an item here would only wait behind the running one.
    if (CallerThreadID == FSelfThreadID.load())
        return false;
    {
        std::lock_guard guard(FFunctionListCS);
        // The slot is the old count. FFunctionList_Length moves in steps of 101 (101, 202, ...
        // 909), so the vector of 1000 is first enlarged at the 910th item since the list last ran
        // empty, when the length becomes 1010.
        const int32_t index = FFunctionList_Count++;
        if (FFunctionList_Count > FFunctionList_Length) {
            FFunctionList_Length = FFunctionList_Count + 100;
            if (size_t(FFunctionList_Length) > FFunctionList.size())
                FFunctionList.resize(size_t(FFunctionList_Length));
        }
        TZRL_RenderPrepareHelperThreadFunctionListItem& item = FFunctionList[size_t(index)];
        item.ItemTaskGUID = TaskGUID;
        item.RenderPrepareHelperThreadFunction = Function;
        item.RenderPrepareHelperInitalizeWorkerData_Function = nullptr;
        item.RenderPrepareHelperFinishedWork_Function = nullptr;
        item.SubCallAsyncMode_InternalTaskData = TaskData;
        item.FullAsyncExecution_For_Start_Ones = FullAsync;
        // Counted before the worker can see the item, so that its finish
        // never runs ahead of the count.
        TaskData->QeuedThreadsCounter.fetch_add(1);
        FAssigned_Manager->ItemQueued();
    }
    // Set after the item is in the list. If the worker has already taken the item and emptied the
    // list by now, this costs one extra wake-up that finds nothing.
    FDoRenderEvent.SetEvent();
    return true;
}

// Takes the oldest item that still matters and passes over those whose call has ended. It holds
// the list lock throughout, also while FinishFunctionListItem takes the pool's locks, so code
// under those must not take this one.
bool TZRL_RenderPrepareHelperThread::NextFunctionListItem(TZRL_RenderPrepareHelperThreadFunctionListItem& Item) {
    std::lock_guard guard(FFunctionListCS);
    for (;;) {
        if (FFunctionList_ReadIndex >= FFunctionList_Count) {
            // Slots are reused only once the list has been read to its end. The event is reset
            // under the same lock that adding takes, so an item added later sets it again and no
            // wake-up is lost.
            FFunctionList_ReadIndex = 0;
            FFunctionList_Count = 0;
            FDoRenderEvent.ResetEvent();
            return false;
        }
        TZRL_RenderPrepareHelperThreadFunctionListItem& next = FFunctionList[size_t(FFunctionList_ReadIndex++)];
        Item = std::move(next);
        // The vector keeps its slots, so without this a used slot could hold on to the work
        // function until it is overwritten.
        next = {};
        TZRL_RenderPrepareHelperPerTaskData* task = Item.SubCallAsyncMode_InternalTaskData;
        if (task->SubCallerStageIsDoneSyncEvent.IsSet()) {
            // The call is over already: nothing left to do for this item.
            FinishFunctionListItem(Item);
            continue;
        }
        // Counted under the lock, so that the caller cannot see the count
        // reach 0 between the look above and the run.
        if (!Item.FullAsyncExecution_For_Start_Ones)
            task->WorkingThreadsCounter.fetch_add(1);
        // Execute takes one item per wake-up, so the event has to be set for the next pass, which
        // takes a further item or finds the list empty and resets it.
        FDoRenderEvent.SetEvent();
        return true;
    }
}

// ItemFinished comes last: when the pool's item count reaches 0, no item still holds bookkeeping
// or a work function. The cleared pointer also tells Execute that a skipped item has been finished
// already.
void TZRL_RenderPrepareHelperThread::FinishFunctionListItem(TZRL_RenderPrepareHelperThreadFunctionListItem& Item) {
    FAssigned_Manager->ReleaseHolder(Item.SubCallAsyncMode_InternalTaskData);
    Item.SubCallAsyncMode_InternalTaskData = nullptr;
    Item.RenderPrepareHelperThreadFunction = nullptr;
    FAssigned_Manager->ItemFinished();
}

// Runs or skips the item, then gives back its place in WorkingThreadsCounter. For a call's item
// NextFunctionListItem took that place; for a Start_One item the fetch_add below takes it, and
// must stay left of the && so that it happens even when the job is done. With workers A and B, A
// reads 0 and runs, B reads 1 and skips, and whichever leaves last reads 1 in fetch_sub and sets
// the stage event.
void TZRL_RenderPrepareHelperThread::RunItem(TZRL_RenderPrepareHelperThreadFunctionListItem& Item) {
    TZRL_RenderPrepareHelperPerTaskData* task = Item.SubCallAsyncMode_InternalTaskData;
    // A single job (Start_One) runs on the first worker only; the done mark
    // closes the gap between its leaving and the next worker's arrival. A
    // call's work runs while its element list is not exhausted.
    const bool run = Item.FullAsyncExecution_For_Start_Ones
                         ? task->WorkingThreadsCounter.fetch_add(1) == 0 && !task->WorkIsDoneEvent.IsSet()
                         : !task->WorkIsDoneEvent.IsSet();
    if (run) {
        // A std::exception from the work ends here as a log entry. The call is still marked done
        // below, so its caller does not learn of the failure from the return value.
        try {
            Item.RenderPrepareHelperThreadFunction();
        } catch (const std::exception& e) {
            PoolLog(QStringLiteral("TZRL_RenderPrepareHelperThread.Execute(RenderPrepareHelperThreadFunction) "
                                   "Exception: ") +
                    QString::fromUtf8(e.what()));
        }
        FAssigned_Manager->FNumThreadLoops.fetch_add(1);
        // Must come before the count is given back: a Start_One worker that then reads 0 finds the
        // mark and does not run the job again.
        task->WorkIsDoneEvent.SetEvent();
    }
    if (task->WorkingThreadsCounter.fetch_sub(1) == 1)
        task->SubCallerStageIsDoneSyncEvent.SetEvent();
    FinishFunctionListItem(Item);
}

void TZRL_RenderPrepareHelperThread::Execute() {
    const int64_t id = os::CurrentThreadId();
    os::SetCurrentThreadName(QStringLiteral("KTR quovanta_Manager: RenderPrepareHelperThread[") +
                             QString::number(id) + QLatin1Char(']'));
    // AddFunctionListItem compares against this id to recognise nested calls, so it is stored
    // before the first item can run.
    FSelfThreadID.store(std::this_thread::get_id());
    // The multimedia timer and the floating-point exception mask of other
    // systems need nothing here: sleeps are exact and exceptions are masked.
    while (!FTerminated.load()) {
        if (!FDoRenderEvent.WaitFor(WorkerWakeMS) || FTerminated.load())
            continue;
        try {
            // The workers work at the renderer's render priority; the system
            // lets an ordinary user not raise it, so the wish is kept only.
            if (!ApplicationTerminating.load()) {
                const TThreadPriority wanted = FAssigned_Manager->RenderPriority();
                if (FActualPriority.load() != wanted)
                    FActualPriority.store(wanted);
            }
            // After a wake-up with nothing to do the item has neither function nor bookkeeping, so
            // both branches below are passed over.
            TZRL_RenderPrepareHelperThreadFunctionListItem item;
            if (NextFunctionListItem(item) && item.RenderPrepareHelperThreadFunction)
                RunItem(item);
            else if (item.SubCallAsyncMode_InternalTaskData)
                FinishFunctionListItem(item);
        } catch (const std::exception& e) {
            PoolLog(QStringLiteral("TZRL_RenderPrepareHelperThread.Execute Exception: ") + QString::fromUtf8(e.what()));
        }
    }
    // The destructor waits for this before it joins the thread.
    FFinishedRenderEvent.SetEvent();
}

// ---------------------------------------------------------------------------
// Pool

int32_t TZRL_RenderPrepareHelperThreadManager::MachineCores() {
    // The cores this process may run on (taskset, cgroup cpusets), not
    // every core the machine has: workers beyond them only take turns.
    // The set grows until it holds every core number the kernel knows.
    for (int count = CPU_SETSIZE; count <= (1 << 16); count *= 2) {
        cpu_set_t* set = CPU_ALLOC(count);
        if (!set)
            break;
        // Size in bytes, which the _S macros and the system call need for a set larger than
        // cpu_set_t; 1024 cores take 128 bytes.
        const size_t size = CPU_ALLOC_SIZE(count);
        CPU_ZERO_S(size, set);
        const int rc = sched_getaffinity(0, size, set);
        const int allowed = rc == 0 ? CPU_COUNT_S(size, set) : 0;
        // Saved before CPU_FREE, which may change errno. EINVAL means the set was too small for
        // the kernel's mask, so the loop doubles it; other errors end the search.
        const int error = errno;
        CPU_FREE(set);
        if (rc == 0)
            return std::max(1, allowed);
        if (error != EINVAL)
            break;
    }
    // hardware_concurrency may return 0 when the number is unknown, hence the lower limit of 1.
    return std::max(1, static_cast<int32_t>(std::thread::hardware_concurrency()));
}

TZRL_RenderPrepareHelperThreadManager::TZRL_RenderPrepareHelperThreadManager(TQuovantaManager* AAssigned_Manager,
                                                                             int32_t NumCores)
    : FAssigned_Manager(AAssigned_Manager) {
    const int32_t cores = NumCores > 0 ? NumCores : MachineCores();
    // The worker count goes first because the used count is limited by it. With 8 cores there are
    // 7 workers and 6 are used; with 2 cores there is 1 worker and none is used, so calls run on
    // their caller until the used count is raised.
    SetRenderPrepareHelperThreadCount(cores - 1);
    SetRenderPrepareHelperThreadCount_Used(cores - 2);
    FNumThreadLoops.store(0);
}

TZRL_RenderPrepareHelperThreadManager::~TZRL_RenderPrepareHelperThreadManager() {
    // Joins the workers before the bookkeeping they point to is freed. FAllTaskData owns those
    // objects, so a handle a caller still keeps is invalid afterwards.
    SetRenderPrepareHelperThreadCount(0);
    std::lock_guard guard(FSubCallerWaitEventListCS);
    FSubCallerWaitEventList.clear();
    FAllTaskData.clear();
}

// Must not be called from a work function on a worker: that worker's own item stays unfinished
// until the function returns, so the wait would never end. Negative values count as 0.
void TZRL_RenderPrepareHelperThreadManager::SetRenderPrepareHelperThreadCount(int32_t Value) {
    const size_t n = size_t(std::max(Value, 0));
    for (;;) {
        while (!FAllWorkDoneEvent.WaitFor(WorkerWakeMS))
            PoolLog(QStringLiteral("TZRL_RenderPrepareHelperThreadManager.SetRenderPrepareHelperThreadCount: still "
                                   "waiting for the queued work"));
        std::unique_lock stack(FStackAccessCS);
        // Nobody queues while the lock is held; work queued between the wait
        // and the lock is waited for once more.
        if (FStackIndex.load() != 0)
            continue;
        try {
            while (FRenderPrepareHelperThreads.size() < n) {
                // Starting a thread can throw. The workers made so far then stay, and the count
                // stored below is the number that really exists.
                auto worker = std::make_unique<TZRL_RenderPrepareHelperThread>(this);
                worker->ThreadIndex = int32_t(FRenderPrepareHelperThreads.size());
                FRenderPrepareHelperThreads.push_back(std::move(worker));
            }
            // Removing from the end keeps each remaining ThreadIndex equal to its place in the
            // vector; pop_back joins the thread.
            while (FRenderPrepareHelperThreads.size() > n)
                FRenderPrepareHelperThreads.pop_back();
        } catch (const std::exception& e) {
            PoolLog(QStringLiteral("TZRL_RenderPrepareHelperThreadManager.SetRenderPrepareHelperThreadCount exception: ") +
                    QString::fromUtf8(e.what()));
        }
        const int32_t count = int32_t(FRenderPrepareHelperThreads.size());
        FStackCapacity_Length.store(count);
        {
            std::lock_guard guard(FStackIndexCS);
            FStackIndex.store(0);
        }
        std::lock_guard execute(FExecuteAccessCS);
        // Only lowers the used count: going from 7 workers to 4 cuts 6 to 4, while adding workers
        // leaves it as it was.
        FThreadCount_Used.store(std::min(FThreadCount_Used.load(), count));
        return;
    }
}

// Limits the value to what exists: with 4 workers, 9 becomes 4 and -1 becomes 0, which turns
// multithreading off.
void TZRL_RenderPrepareHelperThreadManager::SetRenderPrepareHelperThreadCount_Used(int32_t Value) {
    std::lock_guard guard(FExecuteAccessCS);
    FThreadCount_Used.store(std::min(std::max(Value, 0), FStackCapacity_Length.load()));
}

std::vector<std::thread::id> TZRL_RenderPrepareHelperThreadManager::WorkerThreadIDs() const {
    std::shared_lock stack(FStackAccessCS);
    std::vector<std::thread::id> ids;
    // A worker whose thread has not yet stored its id gives the default id, which belongs to no
    // thread.
    for (const auto& worker : FRenderPrepareHelperThreads)
        ids.push_back(worker->SelfThreadID());
    return ids;
}

std::vector<TThreadPriority> TZRL_RenderPrepareHelperThreadManager::WorkerPriorities() const {
    std::shared_lock stack(FStackAccessCS);
    std::vector<TThreadPriority> result;
    for (const auto& worker : FRenderPrepareHelperThreads)
        result.push_back(worker->ActualPriority());
    return result;
}

TThreadPriority TZRL_RenderPrepareHelperThreadManager::RenderPriority() const {
    TZRL_D3D_Renderer* renderer = FAssigned_Manager ? FAssigned_Manager->Renderer() : nullptr;
    return renderer ? renderer->FActualPriority.load() : TThreadPriority::tpNormal;
}

// When this is false the entry points run the work on the caller, so work is still done during
// termination.
bool TZRL_RenderPrepareHelperThreadManager::MultithreadingPossible(bool DoMultithreading) const {
    return DoMultithreading && FThreadCount_Used.load() > 0 && !ApplicationTerminating.load();
}

TZRL_RenderPrepareHelperPerTaskData* TZRL_RenderPrepareHelperThreadManager::AcquireTaskData(bool CreateIfNone) {
    TZRL_RenderPrepareHelperPerTaskData* task = nullptr;
    {
        // One lock covers the free list and the owning list. A new object is made only when none
        // is free, so their number follows the most ever in use together.
        std::lock_guard guard(FSubCallerWaitEventListCS);
        if (!FSubCallerWaitEventList.empty()) {
            task = FSubCallerWaitEventList.front();
            FSubCallerWaitEventList.erase(FSubCallerWaitEventList.begin());
        } else if (CreateIfNone) {
            FAllTaskData.push_back(std::make_unique<TZRL_RenderPrepareHelperPerTaskData>());
            task = FAllTaskData.back().get();
        }
    }
    if (task) {
        // A reused object still carries the set events and counts of its last call. No lock is
        // needed, as the object is now off the free list.
        task->SubCallerStageIsDoneSyncEvent.ResetEvent();
        task->WorkIsDoneEvent.ResetEvent();
        task->WorkingThreadsCounter.store(0);
        task->QeuedThreadsCounter.store(0);
    }
    return task;
}

void TZRL_RenderPrepareHelperThreadManager::ReleaseTaskData(TZRL_RenderPrepareHelperPerTaskData*& TaskData) {
    if (!TaskData)
        return;
    {
        std::lock_guard guard(FSubCallerWaitEventListCS);
        // An object listed twice could be handed to two calls at once, which would then mix their
        // counts.
        if (std::find(FSubCallerWaitEventList.begin(), FSubCallerWaitEventList.end(), TaskData) ==
            FSubCallerWaitEventList.end())
            FSubCallerWaitEventList.push_back(TaskData);
    }
    TaskData = nullptr;
}

void TZRL_RenderPrepareHelperThreadManager::ReleaseHolder(TZRL_RenderPrepareHelperPerTaskData* TaskData) {
    // fetch_sub returns the old value, so 1 means the last holder. A call with 3 items has 4
    // holders, and the fourth release returns the object.
    if (TaskData && TaskData->QeuedThreadsCounter.fetch_sub(1) == 1)
        ReleaseTaskData(TaskData);
}

void TZRL_RenderPrepareHelperThreadManager::ItemQueued() {
    // Count and event change together. Otherwise a finisher could take 1 to 0, a new item 0 to 1
    // with a reset, and the finisher's late set would report idle with one item queued.
    std::lock_guard guard(FStackIndexCS);
    if (FStackIndex.fetch_add(1) == 0)
        FAllWorkDoneEvent.ResetEvent();
}

void TZRL_RenderPrepareHelperThreadManager::ItemFinished() {
    std::lock_guard guard(FStackIndexCS);
    if (FStackIndex.fetch_sub(1) == 1)
        FAllWorkDoneEvent.SetEvent();
}

bool TZRL_RenderPrepareHelperThreadManager::Execute_Multithreaded(
    const TZRL_RenderPrepareHelperThreadFunction& aMultithreadedCalled_DoTheWork_Function,
    const TZRL_RenderPrepareHelperThreadFunction& aRenderPrepareHelperInitalizeWorkerData_Function,
    bool DoMultithreading, bool /*FullAsync_Enter*/, bool FullAsync_Leave,
    PZRL_RenderPrepareHelperPerTaskData WaitForEventTaskData, uint32_t WaitingTime) {
    if (!aMultithreadedCalled_DoTheWork_Function || !aRenderPrepareHelperInitalizeWorkerData_Function)
        return false;
    // Cleared first, so after a run on the caller alone Wait_ForEventTaskData finds no handle and
    // returns false at once.
    if (WaitForEventTaskData)
        *WaitForEventTaskData = nullptr;
    if (!MultithreadingPossible(DoMultithreading)) {
        // False is returned here although the work is complete; it does not mean failure.
        aRenderPrepareHelperInitalizeWorkerData_Function();
        aMultithreadedCalled_DoTheWork_Function();
        return false;
    }
    return ExecuteOnWorkers(aMultithreadedCalled_DoTheWork_Function, aRenderPrepareHelperInitalizeWorkerData_Function,
                            FThreadCount_Used.load(), FullAsync_Leave, WaitForEventTaskData, WaitingTime);
}

int32_t TZRL_RenderPrepareHelperThreadManager::WorkersForItems(size_t ItemCount, int32_t MinItemsPerParticipant) const {
    const size_t perParticipant = size_t(std::max(MinItemsPerParticipant, 1));
    // 100 items with at least 30 each make 3 participants, so 2 workers besides the caller; 50
    // items make 1 participant and no worker.
    const size_t participants = ItemCount / perParticipant;
    const size_t workers = participants > 1 ? participants - 1 : 0;
    return int32_t(std::min(workers, size_t(std::max(FThreadCount_Used.load(), 0))));
}

bool TZRL_RenderPrepareHelperThreadManager::Execute_MultithreadedItems(
    const TZRL_RenderPrepareHelperThreadFunction& aMultithreadedCalled_DoTheWork_Function,
    const TZRL_RenderPrepareHelperThreadFunction& aRenderPrepareHelperInitalizeWorkerData_Function, size_t ItemCount,
    int32_t MinItemsPerParticipant, bool DoMultithreading, bool FullAsync_Leave,
    PZRL_RenderPrepareHelperPerTaskData WaitForEventTaskData, uint32_t WaitingTime) {
    if (!aMultithreadedCalled_DoTheWork_Function || !aRenderPrepareHelperInitalizeWorkerData_Function)
        return false;
    if (WaitForEventTaskData)
        *WaitForEventTaskData = nullptr;
    // The item count only decides how many workers are woken. The work function is not told its
    // share and must divide the items itself.
    const int32_t workers = WorkersForItems(ItemCount, MinItemsPerParticipant);
    if (workers == 0 || !MultithreadingPossible(DoMultithreading)) {
        aRenderPrepareHelperInitalizeWorkerData_Function();
        aMultithreadedCalled_DoTheWork_Function();
        return false;
    }
    return ExecuteOnWorkers(aMultithreadedCalled_DoTheWork_Function, aRenderPrepareHelperInitalizeWorkerData_Function,
                            workers, FullAsync_Leave, WaitForEventTaskData, WaitingTime);
}

bool TZRL_RenderPrepareHelperThreadManager::ExecuteOnWorkers(
    const TZRL_RenderPrepareHelperThreadFunction& aMultithreadedCalled_DoTheWork_Function,
    const TZRL_RenderPrepareHelperThreadFunction& aRenderPrepareHelperInitalizeWorkerData_Function, int32_t Workers,
    bool FullAsync_Leave, PZRL_RenderPrepareHelperPerTaskData WaitForEventTaskData, uint32_t WaitingTime) {
    FOwnerSubCallerCounter.fetch_add(1);
    const int32_t guid = FItemTaskGUID.fetch_add(1) + 1;
    const std::thread::id caller = std::this_thread::get_id();
    TZRL_RenderPrepareHelperPerTaskData* task = AcquireTaskData(true);
    // The caller's own hold; with a handle to keep it passes to the handle.
    task->QeuedThreadsCounter.fetch_add(1);
    // With a handle the caller's hold stays in place until Wait_ForEventTaskData succeeds, even if
    // this call returns true.
    const bool handOver = FullAsync_Leave && WaitForEventTaskData != nullptr;
    if (handOver)
        *WaitForEventTaskData = task;
    // The caller counts as a participant from the start: a worker that is
    // quicker cannot end the call before the caller had its share.
    task->WorkingThreadsCounter.fetch_add(1);

    bool result = false;
    // Gives up the caller's place on the normal and the exception path. The result is true if the
    // caller was the last participant or the others left in time. After a time-out or an early
    // leave workers may still be inside the work function, so what it uses must outlive this call.
    auto leave = [&] {
        if (task->WorkingThreadsCounter.fetch_sub(1) == 1) {
            task->SubCallerStageIsDoneSyncEvent.SetEvent();
            result = true;
        } else if (!FullAsync_Leave) {
            // Every waiting call waits for the participants of its own call.
            result = task->SubCallerStageIsDoneSyncEvent.WaitFor(WaitMS(WaitingTime));
            if (!result)
                PoolLog(QStringLiteral("TZRL_RenderPrepareHelperThreadManager.Execute_Multithreaded: the workers of "
                                       "call ") +
                        QString::number(guid) + QStringLiteral(" did not finish in time"));
        }
        // The workers' items hold the object on: it goes back to the free
        // list only when the last of them has left.
        if (!handOver)
            ReleaseHolder(task);
        FOwnerSubCallerCounter.fetch_sub(1);
    };

    try {
        // Runs before any item is queued, so no worker can read shared state, such as an index
        // counter, before it is set up.
        aRenderPrepareHelperInitalizeWorkerData_Function();
        {
            // Released before the caller's own share: the work may make a nested call that takes
            // this lock again, which a std::shared_mutex does not allow on one thread. The number
            // of workers may have dropped since Workers was worked out, hence the min.
            std::shared_lock stack(FStackAccessCS);
            const int32_t used = std::min(Workers, int32_t(FRenderPrepareHelperThreads.size()));
            for (int32_t i = 0; i < used; ++i)
                FRenderPrepareHelperThreads[size_t(i)]->AddFunctionListItem(
                    caller, guid, aMultithreadedCalled_DoTheWork_Function, false, task);
        }
        // A quick worker may have exhausted the elements already, and then the caller has nothing
        // to do.
        if (!task->WorkIsDoneEvent.IsSet()) {
            try {
                aMultithreadedCalled_DoTheWork_Function();
            } catch (...) {
                // Keeps items not yet started from running the work of a call that has failed.
                task->WorkIsDoneEvent.SetEvent();
                throw;
            }
            task->WorkIsDoneEvent.SetEvent();
        }
    } catch (...) {
        // Without an early leave this waits, up to WaitingTime, for running workers before the
        // exception unwinds data they may be using.
        leave();
        throw;
    }
    leave();
    return result;
}

bool TZRL_RenderPrepareHelperThreadManager::Wait_ForEventTaskData(PZRL_RenderPrepareHelperPerTaskData WaitForEventTaskData,
                                                                  uint32_t WaitingTime) {
    if (!WaitForEventTaskData || !*WaitForEventTaskData)
        return false;
    TZRL_RenderPrepareHelperPerTaskData* task = *WaitForEventTaskData;
    // On a time-out the handle stays valid and can be waited for again.
    if (!task->SubCallerStageIsDoneSyncEvent.WaitFor(WaitMS(WaitingTime)))
        return false;
    *WaitForEventTaskData = nullptr;
    // From here on the object may serve another call, so it must not be touched.
    ReleaseHolder(task);
    return true;
}

// Queues the same job to each used worker and returns without waiting; RunItem lets one of them
// run it and the others drop their items.
bool TZRL_RenderPrepareHelperThreadManager::Start_One(
    const TZRL_RenderPrepareHelperThreadFunction& aMultithreadedCalled_DoTheWork_Function, bool DoMultithreading) {
    if (!aMultithreadedCalled_DoTheWork_Function)
        return false;
    if (!MultithreadingPossible(DoMultithreading)) {
        aMultithreadedCalled_DoTheWork_Function();
        return false;
    }
    TZRL_RenderPrepareHelperPerTaskData* task = AcquireTaskData(true);
    // Held while the items are queued, so that a quick worker cannot return
    // the object before the last item is in.
    task->QeuedThreadsCounter.fetch_add(1);
    {
        // The worker list's lock before the execute lock, as changing the
        // number of workers takes them.
        std::shared_lock stack(FStackAccessCS);
        // Keeps the used count steady, and keeps two Start_One calls from mixing, so workers
        // receive their jobs in the same order.
        std::lock_guard execute(FExecuteAccessCS);
        const int32_t guid = FItemTaskGUID.fetch_add(1) + 1;
        const int32_t used = std::min(FThreadCount_Used.load(), int32_t(FRenderPrepareHelperThreads.size()));
        for (int32_t i = 0; i < used; ++i)
            FRenderPrepareHelperThreads[size_t(i)]->AddFunctionListItem(
                std::this_thread::get_id(), guid, aMultithreadedCalled_DoTheWork_Function, true, task);
    }
    // If the workers have finished by now, this is the last hold and returns the object.
    ReleaseHolder(task);
    return false;
}

// Also covers items queued by Execute_Multithreaded. Inside work on a worker it cannot succeed,
// because that worker's own item still counts.
bool TZRL_RenderPrepareHelperThreadManager::Wait_ForAllStarted_Ones(int64_t WaitingTime) {
    return FAllWorkDoneEvent.WaitFor(WaitingTime);
}

} // namespace marlith
