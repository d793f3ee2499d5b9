// The worker thread that paces the program's idle passes, the media part of
// each idle pass on the main thread, and the suspension of device updates.

#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/MainThread.h"
#include "core/ZRL_Sync.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Tell.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "platform/os/ProcessPriority.h"
#include "platform/os/ThreadUtils.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace marlith {

namespace {

// How long the destruction waits for the worker loop to end before it logs
// that it still waits.
constexpr int WorkerFinishWaitMS = 5000;

// Whether the command's class is the named class or derives from it.
bool WorkerCommandIsOfClass(const TCustomCommand* Command, const char* ClassName) {
    // Walks up the class chain comparing names. A null command, or one without a class, gives
    // false.
    for (TCommandClass cls = Command ? Command->CommandClass() : nullptr; cls; cls = cls->ClassParent())
        if (qstrcmp(cls->ClassNameChars(), ClassName) == 0)
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// Worker thread

void TGlobalMediaManager::StartWorker() {
    // The flags and times are set before the thread exists, so the loop never sees values from an
    // earlier run, and StopWorker finds the worker marked active even before it has run.
    FTerminateWorker.store(false);
    FWorkerActive.store(true);
    // Set before the thread runs, so that a pass reported done meanwhile is
    // not forgotten.
    FWorkerLastClock = FClock();
    {
        std::lock_guard guard(CS_UpdatePlayPosition);
        // With 0 as the last time, the first unforced update of a playing show is not held back by
        // an old stamp.
        FLastTime_UpdatePlayPosition = 0;
    }
    FLastTime_QueueIdleAction.store(0);
    // No pass is queued until IdleActionDone has been called for the first time.
    FNeedsQueueIdleAction.store(false);
    FWorkerThread = std::thread([this] { WorkerLoop(); });
}

void TGlobalMediaManager::StopWorker() {
    // Set before the wake, so the woken worker finds it and leaves its loop. Without a running
    // thread this is all that happens.
    FTerminateWorker.store(true);
    if (!FWorkerThread.joinable())
        return;
    WakeWorker();
    // The deadline decides only whether the delay is logged. The join below waits without a limit,
    // since the thread uses this object and must have ended before it goes away.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WorkerFinishWaitMS);
    while (FWorkerActive.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (FWorkerActive.load())
        Log(QStringLiteral("Timer-thread did not finish within %1ms; waiting for it")
                .arg(WorkerFinishWaitMS));
    FWorkerThread.join();
}

void TGlobalMediaManager::WorkerLoop() {
    const QString name = QStringLiteral("KTR GlobalMediaManager: WorkerThread[") +
                         QString::number(os::CurrentThreadId()) + QLatin1Char(']');
    os::SetCurrentThreadName(name);
    // One step below normal.
    os::SetCurrentThreadNice(os::ProcessNice() + 1);
    Log(name);
    try {
        while (!FTerminateWorker.load() && !FShutDown_Started.load()) {
            // Waits for the next due pass, not a fixed tick: at rest the
            // worker sleeps until a pass is due or someone wakes it.
            FWorkerWake->WaitFor(WorkerWaitMS());
            // Tested again after the wait, because the wake may have come from StopWorker and no
            // further pass should run then.
            if (FTerminateWorker.load() || FShutDown_Started.load())
                break;
            Execute_WorkerPass();
        }
    } catch (...) {
        // An exception from a pass ends the loop; the steps below still run, so StopWorker is not
        // left polling for its full time.
        Log(QStringLiteral("TGlobalMediaManager.Execute exception: ") + CurrentExceptionText());
    }
    Log(QStringLiteral("Timer-thread nearly FINISHED..."));
    // Calls still queued to the main thread do nothing any more.
    FQueuedCallsValid->store(false);
    FWorkerActive.store(false);
    Log(QStringLiteral("Timer-thread FINISHED..."));
}

// Returns true only if an idle action was queued to the main thread. The schedule checks before
// that run even when no idle action is due.
bool TGlobalMediaManager::Execute_WorkerPass() {
    if (!StartupFinished.load())
        return false;
    const int64_t now = FClock();
    // Several wakes within one millisecond of the clock lead to one pass.
    if (now == FWorkerLastClock)
        return false;
    FWorkerLastClock = now;
    if (!ApplicationInactive.load())
        CheckSystemTimeForSheduleEvents();
    // Threads that wait for the play position are woken here.
    if (PlaypositionSheduleEventCount() > 0)
        CheckPlayPositionForSheduleEvents(GetPlayPosition());
    // With 20 ms for play and 100 ms at rest, a playing show gets a pass every 20 ms at best and a
    // paused or stopped one every 100 ms.
    int32_t interval = FQueueIdleAction_FreqeqncyMS.load();
    if (FStatus.load() != msPlaying)
        interval = std::max(interval, FQueueIdleAction_AtRestMS.load());
    if (!FNeedsQueueIdleAction.load() || now - FLastTime_QueueIdleAction.load() < interval)
        return false;
    // Cleared before queuing and set again by IdleActionDone, so the worker does not pile up calls
    // when the main thread is slow.
    FNeedsQueueIdleAction.store(false);
    // The lambda holds its own share of the flag, which therefore outlives the manager. It has to
    // be tested before anything is reached through this.
    std::shared_ptr<std::atomic<bool>> valid = FQueuedCallsValid;
    RunOnMainThread([this, valid] {
        if (valid->load())
            QueuedIdleAction();
    });
    return true;
}

// Gives the time to the nearest due event, at most WorkerRestWaitMS. Whoever brings an event
// forward has to call WakeWorker, as a wait already begun is not recomputed.
int64_t TGlobalMediaManager::WorkerWaitMS() const {
    // A playing show, and threads that wait for the play position, are
    // served each millisecond.
    if (FStatus.load() == msPlaying || PlaypositionSheduleEventCount() > 0)
        return 1;
    const int64_t now = FClock();
    int64_t wait = WorkerRestWaitMS;
    if (!ApplicationInactive.load()) {
        // The event and its time belong together and are read under their lock.
        std::lock_guard lock(Quovanta_NextFrame_CS);
        if (Quovanta_NextFrameEvent != nullptr)
            wait = std::min(wait, Quovanta_NextFrameTime - now);
    }
    // A cleared flag means that a pass is still out or none was reported yet. It needs no timer,
    // because IdleActionDone wakes the worker.
    if (FNeedsQueueIdleAction.load() && StartupFinished.load()) {
        // The show is not playing at this point, so the longer interval holds. Last pass at 1000,
        // interval 100 and now 1040 give a wait of 60; an overdue pass gives a negative value,
        // raised to 1 below.
        int64_t interval = std::max(FQueueIdleAction_FreqeqncyMS.load(), FQueueIdleAction_AtRestMS.load());
        wait = std::min(wait, FLastTime_QueueIdleAction.load() + interval - now);
    }
    // A pass never comes twice in one millisecond of the clock.
    return std::max<int64_t>(wait, 1);
}

// May be called before the wake event exists; it then does nothing.
void TGlobalMediaManager::WakeWorker() {
    if (FWorkerWake)
        FWorkerWake->SetEvent();
}

void TGlobalMediaManager::SetQueueIdleAction_FreqeqncyMS(int32_t Value) {
    FQueueIdleAction_FreqeqncyMS.store(std::clamp(Value, 0, 1000));
    // The worker may be asleep on the old, longer interval, so it is woken to work out its wait
    // anew.
    WakeWorker();
}

void TGlobalMediaManager::SetQueueIdleAction_AtRestMS(int32_t Value) {
    FQueueIdleAction_AtRestMS.store(std::clamp(Value, 0, 1000));
    WakeWorker();
}

// Reports a pass as finished and allows the next one. The time and the flag are stored before the
// wake, since the worker computes its next wait from them.
void TGlobalMediaManager::IdleActionDone() {
    FLastTime_QueueIdleAction.store(FClock());
    FThreadRunning.store(true);
    FIdleActionDoneCount.fetch_add(1);
    FNeedsQueueIdleAction.store(true);
    WakeWorker();
}

void TGlobalMediaManager::QueuedIdleAction() {
    try {
        if (!ApplicationTerminating.load())
            UpdatePlayPosition(false);
        // The count is compared and not FNeedsQueueIdleAction: the worker may already have cleared
        // that flag again for the next pass, while the count only grows.
        const uint64_t doneBefore = FIdleActionDoneCount.load();
        MediaManagerHost().DoIdleActionSynchronized();
        // A pass that ended without reporting done would stop the passes for
        // good (no other idle event drives them): re-arm the worker.
        if (FIdleActionDoneCount.load() == doneBefore && !ApplicationTerminating.load())
            IdleActionDone();
    } catch (...) {
        Log(QStringLiteral("TGlobalMediaManager.QueuedIdleAction exception: ") + CurrentExceptionText());
        // A pass that threw must re-arm the worker as well, or no further pass would be queued.
        if (!ApplicationTerminating.load())
            IdleActionDone();
    }
}

// ---------------------------------------------------------------------------
// Idle pass (main thread)

void TGlobalMediaManager::IdleAction(QObject* Sender, int64_t IdleTime) {
    try {
        // Runs ahead of the startup and busy tests, so commands get their idle time even when the
        // rest of the pass is skipped.
        if (TCommandListmanager* commands = FCommandListManager.load())
            commands->IdleAction(IdleTime);
        if (FInitialized.load() && !IsBusy() && StartupFinished.load()) {
            Host().VideoIdleAction(Sender, IdleTime);
            // Clears a pending start in each pass, whichever way it was set.
            if (Host().NETClientIdentified())
                FNextStartPlaybackTime.store(0);
            // Missing timecode pauses the show (times in the low 32 bits).
            if (FTimeCodeReadingActive.load() && FStatus.load() == msPlaying &&
                static_cast<int32_t>(static_cast<uint32_t>(IdleTime) -
                                     static_cast<uint32_t>(FTimeCodeTolerancyTime.load())) >= 0) {
                // Cleared first, so one loss of timecode pauses the show once. The subtraction
                // above survives a wrap of the low 32 bits: a limit of 0xFFFFFFF0 and a time of
                // 0x10 differ by 32, which counts as reached.
                FTimeCodeReadingActive.store(false);
                DoSetStatus(msPaused, false);
            }
            const int64_t resync = FTimeCodeResynctoNormalSpeedTimeOut.load();
            if (resync > 0 && IdleTime >= resync) {
                // A value of 0 means no resync is due; clearing it makes the return to rate 1.0
                // happen once.
                FTimeCodeResynctoNormalSpeedTimeOut.store(0);
                SetPlaybackRate(1.0);
            }
            if (FOnContinue_WaitForReady_TryStart.load()) {
                // Without a project, or once playing, there is nothing left to
                // start; the retry would otherwise end every pass here.
                if (!FMehrSpurProjekt.load() || FStatus.load() == msPlaying) {
                    FOnContinue_WaitForReady_TryStart.store(false);
                } else {
                    // Goes through the full status change, which either starts the show or, with
                    // the renderer still busy, leaves the retry set for the next pass. The rest of
                    // this pass is skipped either way.
                    DoSetStatus(msPlaying, false);
                    return;
                }
            }
            // After a delayed start the devices get their idle time from the next pass on.
            if (CheckNextStartPlaybackTime(FClock()))
                return;
            PriorityClassStep();
            PlaybackRate_FadeStep(IdleTime);
            if (FWaveMixer)
                FWaveMixer->IdleAction(IdleTime);
            if (FDirectSoundManager)
                FDirectSoundManager->IdleAction(Sender, IdleTime);
            if (FQuovantaManager)
                FQuovantaManager->IdleAction(Sender, IdleTime);
            if (FDVexManager)
                FDVexManager->IdleAction(Sender, IdleTime);
            if (FDMXManager)
                FDMXManager->IdleAction(Sender, IdleTime);
        } else if (!ApplicationInactive.load() && !StartupFinished.load()) {
            // The first pass lands here while StartupFinished is false. It is set only after the
            // initialization returned, so if that throws, the next pass tries again. A pass that
            // finds the program busy after startup takes neither branch.
            Log(QStringLiteral("Starting global mediamanager..."));
            Finished_Initialization();
            StartupFinished.store(true);
            Host().CloseAboutBoxIfSplash();
            Log(QStringLiteral("Starting global mediamanager... DONE"));
        }
    } catch (...) {
        Log(QStringLiteral("TGlobalMediaManager.IdleAction exception: ") + CurrentExceptionText());
    }
}

void TGlobalMediaManager::PriorityClassStep() {
    const TMediaStatus status = FStatus.load();
    // Acts on a change of status; the first call goes through even without one.
    if (status == mStatus && !FirstCheckForPriorityClass)
        return;
    TMediaManagerHost& host = Host();
    TProcessPriorityClass cls = host.GetProcessPriorityClass();
    if (FirstCheckForPriorityClass) {
        // A program started at high priority is left alone.
        AllowChangePriorityClass = cls != TProcessPriorityClass::High;
        FirstCheckForPriorityClass = false;
    }
    if (AllowChangePriorityClass) {
        // A stopped show moves the process to Idle unless it stands at Normal, so a show that ran
        // at High ends at Idle.
        if (status == msStopped) {
            if (cls != TProcessPriorityClass::Normal)
                host.SetProcessPriorityClass(TProcessPriorityClass::Idle);
        } else if ((status == msPaused || status == msPlaying) && cls != TProcessPriorityClass::High) {
            if (!host.SetProcessPriorityClass(TProcessPriorityClass::High)) {
                Log(QStringLiteral("PLAYBACK: Switching to REALTIME priority FAILED..."));
            } else {
                // Read back because the call can succeed and still give a lower class than was
                // asked for.
                cls = host.GetProcessPriorityClass();
                if (cls == TProcessPriorityClass::Normal)
                    Log(QStringLiteral("PLAYBACK: Switching priority-class to [HIGH] resulted in [NORMAL] "
                                       "(missing admin-rights)..."));
                else if (cls == TProcessPriorityClass::Idle)
                    Log(QStringLiteral("PLAYBACK: Switching priority-class to [HIGH] resulted in [IDLE] "
                                       "(missing admin-rights)..."));
            }
        }
    }
    // Set at each status change, also when the process class must not be changed.
    host.SetMainThreadPriority(FPresentationMode.load() ? TMainThreadPriority::Normal : TMainThreadPriority::Highest);
    mStatus = status;
}

// ---------------------------------------------------------------------------
// Device updates

void TGlobalMediaManager::SetUpdateDevices(bool Value) {
    if (!Value) {
        if (FUpdateDevices.fetch_add(1) != 0)
            return;
        Log(QStringLiteral("UpdateDevices(OFF)..."));
        // Waits as long as needed and is false only without an access manager. The result is kept
        // so that the resume leaves the lock only if it was entered.
        FUpdateDevices_GotCS = EnterCriticalSection_Playback_Waiting(QStringLiteral("UpdateDevices(OFF)"));
        ChangeBusyCount(true);
        Log(QStringLiteral("UpdateDevices(OFF)...OK"));
        return;
    }
    // A resume without a suspension would leave updates reported as
    // suspended and the next suspension without the lock: refused.
    int32_t current = FUpdateDevices.load();
    // A plain decrement could take the count below 0 when two resumes meet. A failed exchange
    // reloads current, so the test for 0 is made again on the fresh value.
    do {
        if (current <= 0) {
            Log(QStringLiteral("UpdateDevices(ON) without UpdateDevices(OFF): ignored"));
            return;
        }
    } while (!FUpdateDevices.compare_exchange_weak(current, current - 1));
    // Going from 2 to 1 leaves the updates suspended; going from 1 to 0 does the work below.
    if (current != 1)
        return;
    Log(QStringLiteral("UpdateDevices(ON)..."));
    try {
        const int64_t position = GetPlayPosition();
        Log(QStringLiteral("UpdateDevices(ON)...updating devices..."));
        // Still under the playback lock. An exception is logged and goes no further, so the lock
        // and the busy count are released in any case.
        UpdateAllDevicesAt(position);
    } catch (...) {
        Log(QStringLiteral("TGlobalMediaManager.SetUpdateDevices exception: ") + CurrentExceptionText());
    }
    if (FUpdateDevices_GotCS) {
        // Cleared while the lock is still held, because the next suspension may take the lock and
        // set the flag as soon as it is free.
        FUpdateDevices_GotCS = false;
        LeaveCriticalSection_Playback(true);
    }
    if (FWaveMixer)
        FWaveMixer->ForceStreamsUpdate();
    ChangeBusyCount(false);
    Log(QStringLiteral("UpdateDevices(ON)...OK"));
}

// Brings each device to position P in three sweeps: parameters, then object images, then modifier
// images. Each update is preceded by its marks, so that state left from before the suspension does
// not make the device skip it.
void TGlobalMediaManager::UpdateAllDevicesAt(int64_t P) {
    TMediaQuovantaManager* q = FQuovantaManager.get();
    const int32_t count = TMediaQuovantaManager::DeviceCount;
    if (q) {
        for (int32_t i = 0; i < count; ++i) {
            TMediaQuovantaObjectDevice* object = q->ObjectDevice(i);
            if (object) {
                object->Reset_Status(true);
                object->Reset_Actuals();
                object->ClearFrameStatusMark();
                object->SetNeedsUpdate_Object(true);
                object->SetNeedsUpdate_Device(true);
                object->SetNeedsUpdate_SetParameters(true);
                object->SetNeedsUpdate_CompleteStatus(true);
                object->Update_Object(P);
                object->Update_Device(P);
            }
            // The casts give the list one element type. The order is mask, modifier, scene, light,
            // fog, after the object of the same index.
            for (TMediaQuovantaDevice* device : {static_cast<TMediaQuovantaDevice*>(q->MaskCoordsDevice(i)),
                                                 static_cast<TMediaQuovantaDevice*>(q->ModifierDevice(i)),
                                                 q->SceneDevice(i), q->LightDevice(i), q->FogDevice(i)}) {
                if (!device)
                    continue;
                device->ClearFrameStatusMark();
                device->SetNeedsUpdate_Device(true);
                device->Update_Device(P);
            }
            if (object) {
                // The object is updated a second time, now that the other devices of its index
                // stand at P.
                object->Update_DeviceBasics(P);
                object->Update_Device(P);
            }
        }
    }
    Log(QStringLiteral("UpdateDevices(ON)...images..."));
    if (q)
        for (int32_t i = 0; i < count; ++i)
            if (TMediaQuovantaObjectDevice* object = q->ObjectDevice(i)) {
                // Marked again, since the first sweep has already updated this object.
                object->SetNeedsUpdate_Object(true);
                object->SetNeedsUpdate_Device(true);
                object->ClearFrameStatusMark();
                object->Update_Image(P, true);
                // Marked once more after the image update, so the object is due again at its next
                // regular update.
                object->SetNeedsUpdate_Object(true);
            }
    Log(QStringLiteral("UpdateDevices(ON)...modifiers..."));
    if (q)
        for (int32_t i = 0; i < count; ++i)
            if (TMediaQuovantaModifierDevice* modifier = q->ModifierDevice(i)) {
                modifier->SetNeedsUpdate_Object(true);
                modifier->SetNeedsUpdate_Device(true);
                modifier->ClearFrameStatusMark();
                modifier->Update_ModifierImageFile(P, true);
                // As with the objects, the modifier stays marked for the next update after its
                // image is done.
                modifier->SetNeedsUpdate_Object(true);
            }
    Log(QStringLiteral("UpdateDevices(ON)...streamingMEDIA..."));
    // Runs last, and also when there is no scene manager.
    Host().UpdatePlayersStreamingMediaData();
}

void TGlobalMediaManager::FileWasUpdated(const QString& FileName) {
    if (FileName.isEmpty() || ApplicationTerminating.load())
        return;
    // The commands in force that use the file are found under the playback
    // lock; each is told afterwards, with no lock held by this call: its
    // reload may ask the operator for another of its files that is missing,
    // and no lock is held across that question.
    TCommandsToTell found;
    // Shared access is enough, as the commands are only looked up here. If it is not granted
    // within 10 s, no command is told of this file change.
    if (!EnterCriticalSection_Playback(false, 10'000)) {
        Log(QStringLiteral("FileWasUpdated(") + FileName + QStringLiteral("): playback lock not granted"));
        return;
    }
    try {
        // Takes a command if it is of the given class or derives from it and uses the file. An
        // empty slot passes as null and is filtered out by the class test.
        const auto note = [&](TCustomCommand* Command, const char* ClassName) {
            if (WorkerCommandIsOfClass(Command, ClassName) && Command->IsFileUsed(FileName))
                found.Note(Command);
        };
        if (TMediaQuovantaManager* q = FQuovantaManager.get())
            for (int32_t i = 0; i < TMediaQuovantaManager::DeviceCount; ++i) {
                if (TMediaQuovantaObjectDevice* object = q->ObjectDevice(i))
                    note(object->ActualLoadObjectCommand(), "TQuovantaObjectLoadObjectCommand");
                if (TMediaQuovantaModifierDevice* modifier = q->ModifierDevice(i))
                    note(modifier->ActualModifierLoadImageCommand(), "TQuovantaModifierLoadObjectCommand");
            }
    } catch (...) {
        // Caught here so that the lock below is left in any case; commands found before the error
        // are still told.
        Log(QStringLiteral("TGlobalMediaManager.FileWasUpdated exception: ") + CurrentExceptionText());
    }
    LeaveCriticalSection_Playback(false);
    found.TellEach([this](TCustomCommand* Command) {
        // Caught for each command on its own, so one failed reload does not keep the others from
        // being told.
        try {
            Command->UsedFilesWereUpdated();
        } catch (...) {
            Log(QStringLiteral("TGlobalMediaManager.FileWasUpdated exception: ") + CurrentExceptionText());
        }
    });
}

} // namespace marlith
