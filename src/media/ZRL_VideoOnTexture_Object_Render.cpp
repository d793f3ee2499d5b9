// The frame pass of the video engine: once per renderer frame the newly
// arrived frames go into the players' textures; the render-helper thread
// runs the same pass on its own thread; memory relief halves the
// multibuffers.

#include "media/ZRL_VideoOnTexture_Object.h"

#include "core/HighPerformanceTimer.h"
#include "media/ZRL_VideoRenderFilter_Interfaces.h"
#include "platform/gl/RenderDevice.h"
#include "platform/os/ThreadUtils.h"
#include "render/frame/ZRL_D3D_RenderTimerThread.h"

#include <exception>

namespace marlith {

// Returns true once at least one player's RenderNewFrame came back without throwing, even with a
// nonzero code. It is false when no player qualified or all of them threw.
bool TGlobal_VideoObjectsManager::RenderNewVideoFrames(int32_t WaitingTime, bool FullRepaint) {
    const int32_t count = PlayersCount();
    // A loop player's flag stays set until one of its players renders.
    for (int32_t id = 0; id < count; ++id)
        if (IZRL_PooledVideoPlayer* p = Player(id)) {
            // Runs as a pass of its own before any player renders. Players of one loop can share a
            // flag, so setting it inside the render loop would undo the clearing done by an
            // earlier player. A pointer to the player's own dummy flag means there is nothing
            // shared to mark.
            std::atomic<bool>* flag = p->FRenderFramesNeedsClearingPTR.load();
            if (flag && flag != &p->FDummyRenderFramesNeedsClearing)
                flag->store(true);
        }
    // Stays reset until all players have been served. frameCall swallows what a player throws
    // while rendering or finishing, so one failing player does not keep the event from being set
    // at the end.
    FRenderNewFramesFinishedEvent.ResetEvent();
    int32_t wait = std::max(0, WaitingTime);
    FCurrentlySyncedPlayerDelayed = false;
    bool result = false;

    auto frameCall = [&](IZRL_PooledVideoPlayer* p, bool Priority) {
        try {
            // Only a return of 0 clears the shared flag. If one player of a loop returns 0 and
            // another returns nonzero, the flag ends up false in either order, because a nonzero
            // return leaves it alone.
            if (p->RenderNewFrame(wait, FullRepaint, p->FRenderFramesBlendfactor.load()) == 0) {
                std::atomic<bool>* flag = p->FRenderFramesNeedsClearingPTR.load();
                if (flag && flag != &p->FDummyRenderFramesNeedsClearing)
                    flag->store(false);
            }
            result = true;
        } catch (...) {
            // Rethrown only to sort the exception by type, so that the text of a std::exception
            // reaches the log and anything else is still caught.
            try {
                std::rethrow_exception(std::current_exception());
            } catch (const std::exception& e) {
                VideoEngineLog(QStringLiteral("TGlobal_VideoObjectsManager.RenderNewVideoFrames() Exception: ") +
                               QString::fromUtf8(e.what()));
            } catch (...) {
                VideoEngineLog(QStringLiteral("TGlobal_VideoObjectsManager.RenderNewVideoFrames() Exception: unknown"));
            }
        }
        // Runs even after RenderNewFrame threw, in a try block of its own: an error here is
        // dropped without a log entry and the next player still gets its turn.
        try {
            p->RenderNewFrameFinish();
            // Ordinary players never touch this mark. With several priority players the last one
            // served decides it; with none it keeps the false set at the start of the pass.
            if (Priority)
                FCurrentlySyncedPlayerDelayed = p->FilterDelayed();
        } catch (...) {
        }
    };

    // Priority players on the way up, the others on the way back down.
    std::vector<IZRL_PooledVideoPlayer*> ordinary;
    ordinary.reserve(size_t(count));
    for (int32_t id = 0; id < count; ++id) {
        IZRL_PooledVideoPlayer* p = Player(id);
        if (!p || !p->HasRenderFilter() || !p->Ready())
            continue;
        TZRL_AV_LoopAndPlaylist_Player* parent = p->FParent_AV_LoopAndPlaylist_Player.load();
        // Inside a loop player only the active player has priority, whatever its own
        // IsCurrentlySyncedPlayer says; that answer counts only for players without a loop parent.
        const bool priority = parent ? parent->VideoPlayer(parent->FActivePlayerIndex.load()) == p
                                     : p->IsCurrentlySyncedPlayer();
        if (priority)
            frameCall(p, true);
        else
            ordinary.push_back(p);
    }
    // With ids 0 to 4 all ready and 1 and 3 having priority, the calls run 1, 3, 4, 2, 0.
    for (auto it = ordinary.rbegin(); it != ordinary.rend(); ++it)
        frameCall(*it, false);
    FRenderNewFramesFinishedEvent.SetEvent();
    return result;
}

// False means that no pass was started: either there is no helper thread or its previous pass did
// not end in time.
bool TGlobal_VideoObjectsManager::Async_RenderNewVideoFrames_Begin(int32_t WaitingTime, bool FullRepaint) {
    return FAsyncRenderNewVideoFramesThread && FAsyncRenderNewVideoFramesThread->Begin_Rendering(WaitingTime, FullRepaint);
}

bool TGlobal_VideoObjectsManager::Async_RenderNewVideoFrames_End() {
    return FAsyncRenderNewVideoFramesThread && FAsyncRenderNewVideoFramesThread->End_Rendering();
}

void TGlobal_VideoObjectsManager::RenderedNewVideoFrames() {
    const int32_t count = PlayersCount();
    for (int32_t id = 0; id < count; ++id)
        if (IZRL_PooledVideoPlayer* p = Player(id))
            p->FilterNewFrameAvailableReset();
}

void TGlobal_VideoObjectsManager::ResetVideoFramesAreRendered() {
    const int32_t count = PlayersCount();
    for (int32_t id = 0; id < count; ++id) {
        IZRL_PooledVideoPlayer* p = Player(id);
        if (p && p->GetEnabled() && p->HasRenderFilter())
            p->FilterResetIsInSync(true);
    }
}

// One enabled player that is due at RefPosition but not loaded, without a filter or out of sync
// makes the answer false. With no such player, or no players at all, it is true.
bool TGlobal_VideoObjectsManager::AreAvailableVideoFramesRendered(int64_t RefPosition) {
    const int32_t count = PlayersCount();
    for (int32_t id = 0; id < count; ++id) {
        IZRL_PooledVideoPlayer* p = Player(id);
        if (!p || !p->GetEnabled())
            continue;
        int64_t start = 0, end = 0;
        if (auto* own = dynamic_cast<IZRL_VideoRenderFilterPlayer*>(p))
            own->DescriptionRange(start, end);
        // Both bounds are inclusive: a player with the range 1000 to 2000 is asked at 1000 and at
        // 2000, but skipped at 999 and 2001.
        if (RefPosition < start || RefPosition > end)
            continue;
        if (!p->Loaded() || !p->HasRenderFilter() || !p->FilterGetIsInSync(RefPosition))
            return false;
    }
    return true;
}

void TGlobal_VideoObjectsManager::ForceCheckWaitForRenderTime() {
    const int32_t count = PlayersCount();
    for (int32_t id = 0; id < count; ++id) {
        IZRL_PooledVideoPlayer* p = Player(id);
        if (p && p->GetEnabled())
            p->ForceCheckWaitForRenderTime();
    }
}

int64_t TGlobal_VideoObjectsManager::Multibuffer_ClearHalfBufferToFreeRAM() {
    // Whatever the renderer can release at once goes first, and the multibuffers then stay whole.
    // A return of 0 can therefore also mean that memory was released here.
    if (FRenderer && FRenderer->ReleaseAllToReleaseNOW() > 0)
        return 0;
    VideoEngineLog(QStringLiteral("Releasing half of all multibuffers to save memory..."));
    int64_t total = 0;
    const int32_t count = PlayersCount();
    for (int32_t id = 0; id < count; ++id) {
        IZRL_PooledVideoPlayer* p = Player(id);
        if (!p || !p->GetEnabled() || !p->UseMultibufferEngine() || !p->HasRenderFilter())
            continue;
        int64_t minPos = 0;
        const int64_t freed = p->Multibuffer_ClearHalfBufferToFreeRAM(minPos);
        // minPos is used only when something was freed. If three players free 0, 300 and 500
        // bytes, the total is 800 and only the last two get their range marked empty and are
        // resynced.
        if (freed > 0) {
            total += freed;
            p->SetMultibufferRangeEmptyAt(minPos);
            p->Resync();
        }
    }
    VideoEngineLog(QStringLiteral("Releasing half of all multibuffers to save memory done: ") + QString::number(total) +
                   QStringLiteral("bytes)"));
    return total;
}

// ---------------------------------------------------------------------------
// Render-helper thread

TAsyncRenderNewVideoFramesThread::TAsyncRenderNewVideoFramesThread(TGlobal_VideoObjectsManager* aOwningVideoObjectsManager)
    : FOwningVideoObjectsManager(aOwningVideoObjectsManager), FContext(std::make_unique<TZRL_ThreadContext>()) {
    // Started in the body, when all members are constructed, because Execute uses the events and
    // the context right away.
    FThread = std::thread([this] { Execute(); });
}

TAsyncRenderNewVideoFramesThread::~TAsyncRenderNewVideoFramesThread() {
    // Set before the event, so that the woken thread sees it and leaves instead of starting
    // another pass. Without the event the join could last until the idle wait runs out; a pass
    // already running is waited for.
    FTerminated = true;
    FDoRenderEvent.SetEvent();
    if (FThread.joinable())
        FThread.join();
}

// Asks for the device anew on each pass, so a replaced device is picked up by the next one. A null
// return does not stop the pass.
std::shared_ptr<gl::TRenderDevice> TAsyncRenderNewVideoFramesThread::AcquireContext() {
    std::shared_ptr<gl::TRenderDevice> device = FOwningVideoObjectsManager->RenderDevice();
    if (!device) {
        FContext->Release();
        return nullptr;
    }
    if (FContext->Acquire(device, QStringLiteral("KTR Videoplayer manager: Render-helper thread"))) {
        FContextFailedFor = nullptr;
        return device;
    }
    // Logs once per device rather than on each frame. The stored pointer is only compared, never
    // dereferenced, and a success clears it, so a later failure is reported again.
    if (FContextFailedFor != device.get())
        FOwningVideoObjectsManager->VideoEngineLog(
            QStringLiteral("Videoplayer manager: Render-helper thread: no context of the render device"));
    FContextFailedFor = device.get();
    return nullptr;
}

void TAsyncRenderNewVideoFramesThread::Execute() {
    if (!FOwningVideoObjectsManager)
        return;
    const QString name = QStringLiteral("KTR Videoplayer manager: Render-helper thread[") +
                         QString::number(os::CurrentThreadId()) + QStringLiteral("]");
    os::SetCurrentThreadName(name);
    while (!FTerminated) {
        if (!FDoRenderEvent.WaitFor(10000)) {
            // Idle: the context goes, so that a device the renderer replaced
            // is not kept alive by this thread.
            FContext->Release();
            continue;
        }
        // The destructor sets the same event to end the wait, so a wake-up is not always a
        // request.
        if (FTerminated)
            break;
        // Starts as false for each pass, so an exception reports failure and not the result of the
        // pass before.
        bool result = false;
        try {
            // The frames are uploaded and drawn through this thread's own
            // context; Finish makes them complete before another context of
            // the share group samples the textures. Without a device (or a
            // context) the players report their own failures.
            const std::shared_ptr<gl::TRenderDevice> device = AcquireContext();
            result = FOwningVideoObjectsManager->RenderNewVideoFrames(WaitingTime, FullRepaint);
            if (device)
                device->Finish();
        } catch (const std::exception& e) {
            FOwningVideoObjectsManager->VideoEngineLog(
                QStringLiteral("Videoplayer manager: Render-helper thread: Execute exception: ") + QString::fromUtf8(e.what()));
        } catch (...) {
            FOwningVideoObjectsManager->VideoEngineLog(
                QStringLiteral("Videoplayer manager: Render-helper thread: Execute exception: unknown"));
        }
        // Stored before the done event is set, since End_Rendering reads it after that wait. The
        // event is set after an exception too; otherwise the next Begin_Rendering would sit out
        // its full wait.
        RenderNewVideoFramesResult = result;
        FIsProcessing = false;
        FDoneRenderEvent.SetEvent();
    }
    FContext->Release();
}

// Waits up to 60 seconds for the previous pass. On a timeout it returns before writing the
// arguments, so the running pass keeps its own.
bool TAsyncRenderNewVideoFramesThread::Begin_Rendering(int32_t aWaitingTime, bool aFullRepaint) {
    if (!FDoneRenderEvent.WaitFor(60000))
        return false;
    // Must come before the request is signalled: left set, it would let End_Rendering return the
    // previous pass's result, and reset later it could wipe out the signal of a quick pass.
    FDoneRenderEvent.ResetEvent();
    FIsProcessing = true;
    FRequested = true;
    WaitingTime = aWaitingTime;
    FullRepaint = aFullRepaint;
    FDoRenderEvent.SetEvent();
    return true;
}

bool TAsyncRenderNewVideoFramesThread::End_Rendering() {
    // The requesting thread's own mark: the helper clears FIsProcessing when
    // it is done, which may come before this call.
    if (!FRequested.exchange(false))
        return false;
    // The request mark is already taken here, so after a timeout a second call returns false at
    // once. The late result is not collected, and the next Begin_Rendering waits for that pass.
    if (!FDoneRenderEvent.WaitFor(FEndRenderingTimeOutMS)) {
        // Bounded: the pass still runs; name the players it may be stuck in.
        QString holders;
        const int32_t count = FOwningVideoObjectsManager->PlayersCount();
        for (int32_t id = 0; id < count; ++id)
            if (IZRL_PooledVideoPlayer* p = FOwningVideoObjectsManager->Player(id); p && p->Ready())
                holders += (holders.isEmpty() ? QString() : QStringLiteral(", ")) + p->PlayerName();
        FOwningVideoObjectsManager->VideoEngineLog(QStringLiteral("Render-helper thread: frame pass not done after ") +
                                                   QString::number(FEndRenderingTimeOutMS) +
                                                   QStringLiteral(" ms, players: ") + holders);
        return false;
    }
    return RenderNewVideoFramesResult;
}

} // namespace marlith
