/*
 * Loads and unloads the renderer's referenced objects on a separate thread, one pass at a time.
 * RunPass waits for the enabled or the force-run event, then LoadPass scans the list, sorts what
 * needs loading and loads until one object is handled, or UnloadOrWait serves an unload request or
 * idles. The renderer's methods at the end steer this from outside: they leave a request in
 * ObjectLoaderUnloadObjects or new object IDs and set both events. A pending complete lock makes
 * the loader give up its context before it reports itself parked.
 */
#include "render/frame/ZRL_D3D_ObjectLoaderThread.h"

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_ResourceManager.h"
#include "render/devices/ZRL_RendererHost.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "render/objects/ZRL_PermanentObjectsManager.h"
#include "platform/os/ProcessPriority.h"
#include "platform/os/ThreadUtils.h"

#include <algorithm>
#include <cfenv>
#include <exception>
#include <pthread.h>

namespace marlith {

TZRL_D3D_ObjectLoaderThread::TZRL_D3D_ObjectLoaderThread(TZRL_D3D_Renderer* AAssigned_Renderer)
    : Assigned_Renderer(AAssigned_Renderer),
      InActive_Because_CriticalSection_Complete_Event(true, true, &AAssigned_Renderer->Clock()),
      ObjectLoaderIsIdle_Event(true, true, &AAssigned_Renderer->Clock()),
      NoObjectToLoad_Event(true, true, &AAssigned_Renderer->Clock()),
      NoObjectsLoaded_Event(true, true, &AAssigned_Renderer->Clock()),
      FForceARun_Event(false, false, &AAssigned_Renderer->Clock()),
      FEnabled_Event(true, false, &AAssigned_Renderer->Clock()) {
    FActualPriority = AAssigned_Renderer->FObjectLoaderPriority.load();
}

TZRL_D3D_ObjectLoaderThread::~TZRL_D3D_ObjectLoaderThread() {
    Stop();
}

void TZRL_D3D_ObjectLoaderThread::Start() {
    if (FRunning)
        return;
    FRunning = true;
    Execute_Finished = false;
    FThread = std::thread([this] { Execute(); });
}

// Both events are set after the flag so that a wait in RunPass ends at once. FRunning stays true,
// so a later Start returns without a new thread.
void TZRL_D3D_ObjectLoaderThread::Stop() {
    Terminate_Signal = true;
    FEnabled_Event.SetEvent();
    FForceARun_Event.SetEvent();
    // A thread cannot join itself, so a call from the loader thread only raises the signal.
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
        FThread.join();
}

bool TZRL_D3D_ObjectLoaderThread::IsCurrentThread() const {
    return FThreadId.load() == std::this_thread::get_id();
}

void TZRL_D3D_ObjectLoaderThread::Execute() {
    FThreadId = std::this_thread::get_id();
    pthread_setname_np(pthread_self(), "Object-loader");
    // Loading never goes before drawing: where the processors are busy, the
    // frame loop and the rasteriser threads drawing it get the time first
    // and the load takes what is left.
    os::SetCurrentThreadNice(os::ProcessNice() + ObjectLoaderNiceStep);
    RendererLog(QStringLiteral("KTR Renderer: Object-loader started"));
    std::fenv_t fenv;
    std::feholdexcept(&fenv);
    while (!Terminate_Signal && Assigned_Renderer) {
        try {
            RunPass();
        } catch (const std::exception& e) {
            RendererLog(QStringLiteral("TZRL_D3D_ObjectLoaderThread.Execute exception: ") + QString::fromUtf8(e.what()));
            Assigned_Renderer->Clock().Sleep(100);
        }
    }
    FPending.clear();
    // The context goes before the event is set: whoever waits for the parked loader may replace
    // the device right after.
    FContext.Release();
    InActive_Because_CriticalSection_Complete_Event.SetEvent();
    RendererLog(QStringLiteral("KTR Renderer: Object-loader ended"));
    // Set last, because UnloadObjects and UnloadAllDirect take it as the sign that this thread no
    // longer touches the objects.
    Execute_Finished = true;
}

bool TZRL_D3D_ObjectLoaderThread::CompleteLockPending() const {
    return !Assigned_Renderer->FCriticalSectionCompleteAvailable_Event->IsSet();
}

// LoadPass asks this again before each object of its scan, so a lock, an unload request or a
// shutdown cuts a long scan short.
bool TZRL_D3D_ObjectLoaderThread::LoadAllowed() const {
    const auto& r = *Assigned_Renderer;
    return !Renderer_ShutdownInProgress() && !Terminate_Signal && !CompleteLockPending() &&
           r.ObjectLoaderUnloadObjects == 0 && r.FDontLoadObjectsTime == 0 && !r.FRenderingBlocked &&
           r.D3D_DeviceIfAny();
}

void TZRL_D3D_ObjectLoaderThread::CheckPriority() {
    auto& r = *Assigned_Renderer;
    if (Renderer_ProgramNotReady())
        return;
    TThreadPriority wanted = TThreadPriority::tpNormal;
    const auto media = r.FrameMediaState();
    if (r.WaitFor_UpdatedAndWaiting_Event())
        wanted = TThreadPriority::tpHighest;
    else if (media.Exists && !media.Stopped)
        wanted = r.FObjectLoaderPriority.load();
    // exchange hands back the previous value, so the log gets a line only when the priority
    // changes. The value is recorded here, not passed to the system.
    if (FActualPriority.exchange(wanted) != wanted)
        RendererLog(QStringLiteral("KTR Renderer: Object-loader priority ") + QString::number(static_cast<int>(wanted)));
}

int TZRL_D3D_ObjectLoaderThread::CompareLoadOrder(TZRL_D3D_Object* A, TZRL_D3D_Object* B) {
    // With only B null this gives -1 + 0 = -1 and A goes first; with both null it gives 0.
    if (!A || !B)
        return (A ? -1 : 0) + (B ? 1 : 0);
    const int64_t stamps = A->LoadTimeStamp.load() - B->LoadTimeStamp.load();
    if (stamps != 0)
        return stamps < 0 ? -1 : 1;
    return A->FAddress.load() - B->FAddress.load();
}

// The pass runs even when the wait times out, so the list is still looked at about every WaitMS
// without a wake-up. With WaitMS 0 the wait is skipped altogether.
void TZRL_D3D_ObjectLoaderThread::RunPass(int64_t WaitMS) {
    CheckPriority();
    if (!FEnabled_Event.IsSet() && !FForceARun_Event.WaitFor(0)) {
        // Who enables the loader also wakes it; the look at the enabled
        // event between the waits only bounds the delay for anyone who
        // does not.
        const int64_t until = Assigned_Renderer->Clock().NowMS() + WaitMS;
        while (!Terminate_Signal && Assigned_Renderer->Clock().NowMS() < until && !FEnabled_Event.IsSet()) {
            if (FForceARun_Event.WaitFor(std::min<int64_t>(250, until - Assigned_Renderer->Clock().NowMS())))
                break;
        }
    }
    if (LoadAllowed())
        LoadPass();
    else
        UnloadOrWait();
}

namespace {

// Lets go of the object the loader holds when the step ends (or throws).
struct THeldObject {
    TZRL_D3D_Renderer& Renderer;
    ~THeldObject() { Renderer.LetGoOfHeldObject(); }
};

} // namespace

// Loads at most one object per call. Starting over with a new scan each time lets newer requests,
// changed time stamps and freed objects count before the next load.
void TZRL_D3D_ObjectLoaderThread::LoadPass() {
    auto& r = *Assigned_Renderer;
    CheckPriority();
    ObjectLoaderIsIdle_Event.ResetEvent();
    InActive_Because_CriticalSection_Complete_Event.ResetEvent();
    FPending.clear();
    // Kept apart from FPending because an object that needs attention but has no assigned data is
    // unloaded during the scan and never listed; the loader must not go idle after such a pass.
    bool workFound = false;
    int32_t index = 0;
    // Each object is held while the loader looks at it: another thread may
    // free a listed object at any time, but not the one held.
    for (; LoadAllowed() && index < r.GetReferencedObjectCount(); ++index) {
        TZRL_D3D_Object* object = r.HoldReferencedObject(index);
        const THeldObject held{r};
        if (!object || !object->NeedsToLoadObject())
            continue;
        workFound = true;
        NoObjectToLoad_Event.ResetEvent();
        if (object->FHas_AssignedData) {
            FPending.push_back(object);
        } else {
            int32_t zero = 0;
            // Raises the count from 0 to 1 only, so a higher count left from before is not
            // lowered.
            FNumObjectsToLoad.compare_exchange_strong(zero, 1);
            object->UnloadObject(false);
        }
    }
    if (workFound)
        NoObjectsLoaded_Event.ResetEvent();
    FNumObjectsToLoad = static_cast<int32_t>(FPending.size());
    if (FPending.empty()) {
        // The count is read again under the list's lock. If the scan ended at index 12 and the
        // list now holds 13 objects, or the scan was cut short, the loader stays enabled for
        // another pass instead of going idle.
        std::lock_guard<TZRLCriticalSection> lock(r.References_Lock());
        if (!workFound && index >= r.GetReferencedObjectCount()) {
            // With an unload requested meanwhile the enabled event stays set, and the next pass
            // goes straight to UnloadOrWait.
            if (r.ObjectLoaderUnloadObjects == 0) {
                FEnabled_Event.ResetEvent();
                ObjectLoaderIsIdle_Event.SetEvent();
            }
            NoObjectToLoad_Event.SetEvent();
        } else {
            FNumObjectsToLoad = 1;
            FEnabled_Event.SetEvent();
        }
        return;
    }
    std::stable_sort(FPending.begin(), FPending.end(),
                     [](TZRL_D3D_Object* A, TZRL_D3D_Object* B) { return CompareLoadOrder(A, B) < 0; });
    // The objects load through this thread's own context of the device.
    FContext.Acquire(r.RenderDevice(), QStringLiteral("KTR Renderer: Object-loader"));
    for (TZRL_D3D_Object* object : FPending) {
        if (Renderer_ShutdownInProgress() || Terminate_Signal)
            break;
        if (!r.FRenderer_Initialized)
            continue;
        CheckPriority();
        // Taken off the list since the scan: it may be gone.
        if (!r.HoldReferencedObject(object))
            continue;
        const THeldObject held{r};
        bool handled;
        // A pending complete lock also counts as handled, which ends the pass so that the loader
        // can park soon.
        if (!object->FHas_AssignedData || CompleteLockPending()) {
            object->UnloadObject(false);
            handled = true;
        } else {
            handled = object->LoadObject();
        }
        // An object whose LoadObject returns false does not end the pass; the next one in order
        // gets its turn.
        if (handled) {
            --FNumObjectsToLoad;
            break;
        }
    }
    // The raw pointers are valid only together with a hold, so none are kept for the next pass.
    FPending.clear();
}

void TZRL_D3D_ObjectLoaderThread::UnloadOrWait() {
    auto& r = *Assigned_Renderer;
    auto& clock = r.Clock();
    if (r.FDontLoadObjectsTime == 0 && (r.ObjectLoaderUnloadObjects != 0 || Renderer_ShutdownInProgress())) {
        try {
            NoObjectToLoad_Event.ResetEvent();
            FEnabled_Event.ResetEvent();
            for (int32_t i = r.GetReferencedObjectCount() - 1; i >= 0; --i) {
                TZRL_D3D_Object* object = r.GetReferencedObject(i);
                if (!object || !object->FObjectLoaded)
                    continue;
                object->UnloadObject(false);
                // fetch_add returns the value before the addition: with the counter at 41, the
                // object gets 42 and the counter stands at 42.
                if (!Renderer_ProgramNotReady())
                    object->FActualObjectID.exchange(ObjectIDCounter.fetch_add(1) + 1);
            }
            if (r.FPermanentObjectsManager)
                r.FPermanentObjectsManager->Clear();
            r.LoadingObjects_NumTexturesUpdated = 0;
        } catch (...) {
            // A failed unload ends the request as well, otherwise each following pass would try it
            // again.
            EndUnloadPass();
            throw;
        }
        // The single unload is over before anybody learns that nothing is
        // loaded, so a waiting caller sees the loader back in its normal mode.
        EndUnloadPass();
        ObjectLoaderIsIdle_Event.SetEvent();
        NoObjectsLoaded_Event.SetEvent();
        IdleWait();
        return;
    }
    // A positive value is a deadline on the renderer's clock; once it has passed, 0 lets
    // LoadAllowed agree again. A negative value is not lifted here and keeps blocking loads.
    const int32_t dontLoad = r.FDontLoadObjectsTime;
    if (dontLoad > 0 && clock.NowMS() >= dontLoad)
        r.FDontLoadObjectsTime.exchange(0);
    IdleWait();
}

// Only a request of 1 is taken back. A value of 2 or more remains, so LoadAllowed keeps refusing
// and later passes unload again.
void TZRL_D3D_ObjectLoaderThread::EndUnloadPass() {
    auto& r = *Assigned_Renderer;
    int32_t one = 1;
    r.ObjectLoaderUnloadObjects.compare_exchange_strong(one, 0);
    if (r.FDontLoadObjectsTime > 0)
        r.FDontLoadObjectsTime.exchange(static_cast<int32_t>(r.Clock().NowMS() + 1000));
}

void TZRL_D3D_ObjectLoaderThread::IdleWait() {
    auto& r = *Assigned_Renderer;
    if (CompleteLockPending()) {
        // Parked without a context: the lock's owner may replace the device.
        FContext.Release();
        InActive_Because_CriticalSection_Complete_Event.SetEvent();
        r.FCriticalSectionCompleteAvailable_Event->WaitFor(100);
    }
    // Without this pause the loop in Execute would spin while loading is not allowed.
    r.Clock().Sleep(100);
}

void TZRL_D3D_ObjectLoaderThread::UnloadAllDirect() {
    // A loader told to stop but not yet finished may still be working on an object, so nothing is
    // unloaded beside it.
    if (Terminate_Signal && FRunning && !Execute_Finished)
        return;
    auto& r = *Assigned_Renderer;
    for (int32_t i = r.GetReferencedObjectCount() - 1; i >= 0; --i)
        if (TZRL_D3D_Object* object = r.GetReferencedObject(i))
            object->UnloadObject(false);
}

// ---------------------------------------------------------------------------
// Renderer side.

void TZRL_D3D_Renderer::UnloadObjects() {
    if (EnumerationMode || !FObjectLoaderThread)
        return;
    auto& loader = *FObjectLoaderThread;
    RendererLog(QStringLiteral("UnloadObjects..."));
    const bool loaderRuns = loader.Running() && !loader.Execute_Finished && !loader.Terminate_Signal;
    if (!loaderRuns) {
        loader.UnloadAllDirect();
    } else {
        FDontLoadObjectsTime.exchange(0);
        // A standing request of 2 or more must not be lowered to 1, since EndUnloadPass would then
        // clear it.
        if (ObjectLoaderUnloadObjects < 2) {
            ObjectLoaderUnloadObjects.exchange(1);
            loader.NoObjectToLoad_Event.ResetEvent();
        }
        // Reset first: the event may still be signalled from an earlier
        // unload, and the call must not return before this one.
        loader.NoObjectsLoaded_Event.ResetEvent();
        loader.ObjectLoaderIsIdle_Event.ResetEvent();
        loader.FEnabled_Event.SetEvent();
        loader.FForceARun_Event.SetEvent();
        const int64_t start = FClock->NowMS();
        while (!loader.NoObjectsLoaded_Event.WaitFor(100)) {
            // Set again in each round, because a pass already under way may reset the event after
            // it was set above.
            loader.FEnabled_Event.SetEvent();
            if (RefreshWindowsIfDueHook)
                RefreshWindowsIfDueHook();
            // The wait is bounded: after ZRLLongWaitMS the call logs and goes on, although objects
            // may still be loaded.
            if (FClock->NowMS() - start >= ZRLLongWaitMS) {
                RendererLog(QStringLiteral("UnloadObjects: the object loader did not unload within ") +
                            QString::number(ZRLLongWaitMS) + QStringLiteral(" ms"));
                break;
            }
        }
    }
    // The video players the objects gave back resync.
    if (CheckVideoGraphsHook)
        CheckVideoGraphsHook(false, false);
    if (FD3DResoureReleaseManagerThread)
        FD3DResoureReleaseManagerThread->UnloadAll();
    LoadingObjects_NumTexturesUpdated = 0;
    LoadingObjects_BytesTransferred = 0;
    RendererLog(QStringLiteral("UnloadObjects...DONE"));
}

// Only marks the objects and wakes the loader, then returns; nothing has been loaded again by
// then.
void TZRL_D3D_Renderer::ReloadObjects() {
    std::lock_guard<TZRLCriticalSection> lock(References_CS);
    for (const auto& entry : References) {
        TZRL_D3D_Object* object = entry.second;
        if (!object || !object->FHas_AssignedData)
            continue;
        // A full reload: a new object ID and a fresh load by the loader.
        object->FActualObjectID.exchange(ObjectIDCounter.fetch_add(1) + 1);
        if (FObjectLoaderThread) {
            FObjectLoaderThread->NoObjectToLoad_Event.ResetEvent();
            FObjectLoaderThread->FEnabled_Event.SetEvent();
            FObjectLoaderThread->FForceARun_Event.SetEvent();
        }
    }
}

} // namespace marlith
