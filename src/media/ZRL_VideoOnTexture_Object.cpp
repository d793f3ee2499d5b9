// The video objects manager: its pool of video players, starting and
// stopping them for render objects and loop players, the transport passes,
// the triggers by address, the status text and the settings.

#include "media/ZRL_VideoOnTexture_Object.h"

#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "core/MainThread.h"
#include "media/Global_streamingMEDIAObjectsManager.h"
#include "media/ZRL_ElementSettings.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/ZRL_VideoOnTexture_Player.h"

#include <algorithm>
#include <exception>

namespace marlith {

namespace {

// Rethrows the stored exception to get at its type. E must hold an exception, because rethrowing a
// null pointer is undefined; the callers pass std::current_exception() from inside a catch block.
QString ExceptionMessage(const std::exception_ptr& E) {
    try {
        std::rethrow_exception(E);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

// Position as a time text "h:mm:ss.mmm", shortened, negative with a sign.
QString PositionText(int64_t Position) {
    const bool negative = Position < 0;
    // Whole milliseconds, cut towards zero. 36,610,050,000 units are 3,661,005 ms and give
    // "1:01:01.005"; 755,000,000 units give "1:15.500", as the minutes are padded only behind an
    // hour.
    int64_t ms = (negative ? -Position : Position) / 10000;
    const int64_t h = ms / 3600000;
    ms %= 3600000;
    const int64_t m = ms / 60000;
    ms %= 60000;
    QString t = h > 0 ? QStringLiteral("%1:%2:%3.%4")
                            .arg(h)
                            .arg(m, 2, 10, QLatin1Char('0'))
                            .arg(ms / 1000, 2, 10, QLatin1Char('0'))
                            .arg(ms % 1000, 3, 10, QLatin1Char('0'))
                      : QStringLiteral("%1:%2.%3").arg(m).arg(ms / 1000, 2, 10, QLatin1Char('0')).arg(ms % 1000, 3, 10, QLatin1Char('0'));
    return negative ? QStringLiteral("-") + t : t;
}

} // namespace

// ---------------------------------------------------------------------------
// Player lists

void TZRL_PooledPlayerList::Add(IZRL_PooledVideoPlayer* P) {
    std::lock_guard lock(FLock);
    // A player is listed at most once. Stopping a player that is already unused adds it again, and
    // a second entry would let TakeFirst hand the same player to two holders.
    if (std::find(FItems.begin(), FItems.end(), P) == FItems.end())
        FItems.push_back(P);
}

void TZRL_PooledPlayerList::Insert(IZRL_PooledVideoPlayer* P) {
    // Puts the newest player in front; one that is already listed keeps its place.
    std::lock_guard lock(FLock);
    if (std::find(FItems.begin(), FItems.end(), P) == FItems.end())
        FItems.insert(FItems.begin(), P);
}

bool TZRL_PooledPlayerList::Remove(IZRL_PooledVideoPlayer* P) {
    std::lock_guard lock(FLock);
    auto it = std::find(FItems.begin(), FItems.end(), P);
    if (it == FItems.end())
        return false;
    FItems.erase(it);
    return true;
}

// Together with Add, which appends, this hands out the player that has been unused the longest.
// Null means that the list is empty and the caller has to create a player.
IZRL_PooledVideoPlayer* TZRL_PooledPlayerList::TakeFirst() {
    std::lock_guard lock(FLock);
    if (FItems.empty())
        return nullptr;
    IZRL_PooledVideoPlayer* p = FItems.front();
    FItems.erase(FItems.begin());
    return p;
}

// Returns a copy, so callers walk it without holding the lock. It can be outdated at once, but its
// pointers stay valid while the manager keeps its pool.
std::vector<IZRL_PooledVideoPlayer*> TZRL_PooledPlayerList::Items() const {
    std::lock_guard lock(FLock);
    return FItems;
}

int32_t TZRL_PooledPlayerList::Count() const {
    std::lock_guard lock(FLock);
    return int32_t(FItems.size());
}

// ---------------------------------------------------------------------------
// Creation and destruction

TGlobal_VideoObjectsManager::TGlobal_VideoObjectsManager(TZRL_D3D_Renderer* Renderer,
                                                         TZRL_PooledPlayerFactory PlayerFactory,
                                                         std::shared_ptr<TStreamingMediaEnvironment> Environment,
                                                         TZRL_VideoEngineServices Services)
    : FRenderer(Renderer), FPlayerFactory(std::move(PlayerFactory)),
      FEnvironment(Environment ? std::move(Environment) : std::make_shared<TStreamingMediaEnvironment>()),
      FServices(std::move(Services)) {
    FAsyncRenderNewVideoFramesThread = std::make_unique<TAsyncRenderNewVideoFramesThread>(this);
    // Stored through the accessors, which clamp them and write them back.
    FSleepTime_forVideoThread_PerFrame_InPreloadArea = -2;
    // -2 lies outside the range of -1 to 1000, so a configured value within that range differs
    // from it and passes the setters' test for an unchanged value.
    FSleepTime_VideoLoaderSerializer = -2;
    SetSleepTime_forVideoThread_PerFrame_InPreloadArea(FEnvironment->SleepTime_forVideoThread_PerFrame_InPreloadArea());
    SetSleepTime_VideoLoaderSerializer(FEnvironment->SleepTime_VideoLoaderSerializer());
    FPlayersCount = 0;
    // Comes last, because the factory receives this manager and may only see it with its services
    // and settings in place.
    UpdatePlayerPool();
}

TGlobal_VideoObjectsManager::~TGlobal_VideoObjectsManager() {
    // The hook's function captures this manager, so it has to go before the manager does. The flag
    // makes sure that only the manager that installed the hook removes it.
    if (FServesDecoderSettingChanges)
        SetForceReloadHook({});
    if (FRenderer) {
        // The hooks are cut before anything is torn down, so that the renderer starts no further
        // calls into a manager whose players are going away.
        FRenderer->RenderNewVideoFramesHook = nullptr;
        FRenderer->RehearseFirstDrawsHook = nullptr;
        FRenderer->ResetVideoFramesAreRenderedHook = nullptr;
        FRenderer->AreAvailableVideoFramesRenderedHook = nullptr;
        FRenderer->UpdateIsAnyVideoBusyHook = nullptr;
        FRenderer->AnyVideoBusyHook = nullptr;
        FRenderer->ResetVideoRenderedMarksHook = nullptr;
        FRenderer->CheckVideoGraphsHook = nullptr;
        FRenderer->ScenePassHooks.ActiveVideosInfoStr = nullptr;
        StartupManager_Leave(QStringLiteral("KTR_VideoOnTexture_Object"));
    }
    FAsyncRenderNewVideoFramesThread.reset();
    // The loop players give their video players back before they go, so no
    // video player reaches a freed loop player afterwards. They are freed
    // without the mutex: a player's thread that is unloading itself takes
    // it, and the player's destructor waits for that thread.
    std::vector<std::unique_ptr<TZRL_AV_LoopAndPlaylist_Player>> loopPlayers;
    {
        std::lock_guard lock(AddRemovePlayer_Mutex);
        loopPlayers = FAVLoopAndPlaylistPlayers.TakeAll();
        for (auto& player : loopPlayers) {
            TZRL_AV_LoopAndPlaylist_Player* p = player.get();
            for (int i = 0; i < 2; ++i) {
                // The exchange empties the slot in one step, so the loop player no longer refers
                // to a video player that is back in the pool. The local v is then cleared by the
                // stop call, which also resets the links into the loop player.
                IZRL_PooledVideoPlayer* v = p->FVideoPlayers[i].exchange(nullptr);
                StopVideoOnTexturePlayer(v, false, true);
            }
        }
    }
    loopPlayers.clear();
    // Retired loop players have left the list and are not among those taken above, so they are
    // freed separately, again before the video players they used.
    FreeRetiredLoopPlayers();
    std::lock_guard lock(AddRemovePlayer_Mutex);
    const int32_t count = PlayersCount();
    // From here on Player() returns null for every ID, so a walk that starts now finds no player
    // that is being destroyed.
    FPlayersCount.store(0, std::memory_order_release);
    for (int32_t id = 0; id < count && id < int32_t(FOwnedPlayers.size()); ++id) {
        bool ended = true;
        try {
            // Each player has its own try block, so that one failure does not keep the others from
            // being ended.
            ended = FOwnedPlayers[size_t(id)]->Destroy();
        } catch (...) {
            VideoEngineLog(QStringLiteral("TGlobal_VideoObjectsManager.Destroy() Exception: ") +
                           ExceptionMessage(std::current_exception()));
        }
        if (!ended) {
            // A player whose thread still runs is kept rather than freed under it.
            VideoEngineLog(QStringLiteral("TGlobal_VideoObjectsManager.Destroy(): player ") + QString::number(id) +
                           QStringLiteral(" still running"));
            (void)FOwnedPlayers[size_t(id)].release();
        }
    }
    // Frees the players that ended; the entries released above are null by now and are skipped.
    FOwnedPlayers.clear();
}

// Works without the mutex. The acquire loads pair with the release stores in CreatePlayerAt, and
// blocks are neither moved nor freed while the manager lives. An ID of BlockSize + 3 is entry 3 of
// block 1; an ID outside the count gives null.
IZRL_PooledVideoPlayer* TGlobal_VideoObjectsManager::Player(int32_t ID) const {
    if (ID < 0 || ID >= FPlayersCount.load(std::memory_order_acquire))
        return nullptr;
    TBlock* block = FBlocks[size_t(ID / BlockSize)].load(std::memory_order_acquire);
    return block ? block->Entries[size_t(ID % BlockSize)].load(std::memory_order_acquire) : nullptr;
}

// The caller holds AddRemovePlayer_Mutex and passes the current count as ID, since the count is
// set to ID + 1 afterwards. Returns null when the block table is full, there is no factory or the
// factory delivers nothing.
IZRL_PooledVideoPlayer* TGlobal_VideoObjectsManager::CreatePlayerAt(int32_t ID) {
    if (ID >= BlockSize * MaxBlocks || !FPlayerFactory)
        return nullptr;
    TBlock* block = FBlocks[size_t(ID / BlockSize)].load(std::memory_order_acquire);
    if (!block) {
        FOwnedBlocks.push_back(std::make_unique<TBlock>());
        block = FOwnedBlocks.back().get();
        // Published only after the block is fully built, because readers follow this pointer
        // without a lock. FOwnedBlocks keeps the ownership.
        FBlocks[size_t(ID / BlockSize)].store(block, std::memory_order_release);
    }
    std::unique_ptr<IZRL_PooledVideoPlayer> player = FPlayerFactory(this, ID);
    if (!player)
        return nullptr;
    IZRL_PooledVideoPlayer* p = player.get();
    // Players are appended in the order of their IDs; the destructor relies on it when it uses an
    // ID as index into this list.
    FOwnedPlayers.push_back(std::move(player));
    // The entry first, then the count: a walk that sees the count sees the entry.
    block->Entries[size_t(ID % BlockSize)].store(p, std::memory_order_release);
    FPlayersCount.store(ID + 1, std::memory_order_release);
    return p;
}

void TGlobal_VideoObjectsManager::UpdatePlayerPool() {
    // The pool is made once with ten players and only grows afterwards;
    // players are never removed while the manager lives.
    std::lock_guard lock(AddRemovePlayer_Mutex);
    for (int32_t id = PlayersCount(); id < 10; ++id)
        if (IZRL_PooledVideoPlayer* p = CreatePlayerAt(id))
            FVideoOnTexturePlayers_Unused.Add(p);
}

// Takes the player out of circulation only: it stays owned by the pool and reachable by its ID,
// but is not handed out until it is added to the unused list again.
void TGlobal_VideoObjectsManager::RemovePlayerFromLists(IZRL_PooledVideoPlayer* Player) {
    FVideoOnTexturePlayers_Active.Remove(Player);
    FVideoOnTexturePlayers_Unused.Remove(Player);
}

void TGlobal_VideoObjectsManager::RemoveVideoOnTexturePlayer(TZRL_VideoOnTexture_Player* Player) {
    RemovePlayerFromLists(Player);
}

void TGlobal_VideoObjectsManager::EnterSerialAllocateDeAllocate_CS() { FSerialAllocateDeAllocate_CS.lock(); }

void TGlobal_VideoObjectsManager::LeaveSerialAllocateDeAllocate_CS() {
    // The pause is taken while the lock is still held, so the next allocation or release begins at
    // least 100 ms after the previous one ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    FSerialAllocateDeAllocate_CS.unlock();
}

void TGlobal_VideoObjectsManager::VideoEngineLog(const QString& Text) {
    if (FLogSink)
        FLogSink(Text);
    else
        TZRL_VideoOnTexture_Player::LogVideoEngine(Text);
}

// Without a renderer a device counts as present, so players can also be started by a manager that
// has none.
bool TGlobal_VideoObjectsManager::DeviceIfAny() const { return !FRenderer || FRenderer->D3D_DeviceIfAny(); }

// The service takes precedence over the renderer; the result is null when neither is set.
std::shared_ptr<gl::TRenderDevice> TGlobal_VideoObjectsManager::RenderDevice() const {
    if (FServices.RenderDevice)
        return FServices.RenderDevice();
    return FRenderer ? FRenderer->RenderDevice() : nullptr;
}

bool TGlobal_VideoObjectsManager::ProgramShuttingDown() const {
    return StreamingMediaDataHooks().ProgramIsShuttingDown();
}

// ---------------------------------------------------------------------------
// Handing players out and taking them back

void TGlobal_VideoObjectsManager::PrepareVideoEffect() {
    // Does nothing on other threads and reports nothing. A start that goes on in a thread of its
    // own therefore has to call this beforehand, as the loop player start does.
    if (FServices.PrepareVideoEffect && IsMainThread())
        FServices.PrepareVideoEffect();
}

IZRL_PooledVideoPlayer* TGlobal_VideoObjectsManager::StartVideoOnTexturePlayer(
    TZRL_StreamingMediaDataObject* UsedStreamingMediaObject, gl::TTextureHandle UsedTexture, int32_t UsedAddress,
    void* Assigned_D3D_Object, bool DontStretchToTextureExtents, const QString& UsedVideoEffectTechnique,
    TZRL_AV_LoopAndPlaylist_Player* NewParent, bool NewParent_PlayerIndex) {
    (void)Assigned_D3D_Object;
    PrepareVideoEffect();
    // One start at a time; after the time-out the caller goes on anyway.
    FVideoPlayerLoadSerializer_Event.WaitFor(10000);
    IZRL_PooledVideoPlayer* player = nullptr;
    // A missing source or an empty source name gives null without a log entry, but still passes
    // the SetEvent at the end.
    if (UsedStreamingMediaObject && !UsedStreamingMediaObject->SourceName().isEmpty()) {
        std::unique_lock lock(AddRemovePlayer_Mutex);
        if (DeviceIfAny()) {
            try {
                player = FVideoOnTexturePlayers_Unused.TakeFirst();
                if (!player) {
                    try {
                        // The IDs have no gaps, so the present count is the next ID. The mutex
                        // held here keeps two starts from taking the same one.
                        player = CreatePlayerAt(PlayersCount());
                        if (player)
                            VideoEngineLog(QStringLiteral("Created new videoplayer [") + QString::number(PlayersCount()) +
                                           QStringLiteral("]"));
                    } catch (...) {
                        player = nullptr;
                        VideoEngineLog(QStringLiteral("StartVideoOnTexturePlayer().CreateNewPlayer Exception: ") +
                                       ExceptionMessage(std::current_exception()));
                    }
                }
                if (player) {
                    try {
                        // The player is disabled before its parent, source and texture change, and
                        // enabled again only after all of them are set.
                        player->SetEnabled(false, true);
                        {
                            // Parent, position source, audio player, source and texture change
                            // together under the surface lock, so code that takes this lock does
                            // not meet a mixture of the old and the new use.
                            std::lock_guard surface(player->FSurfaceAccessLock);
                            player->FParent_AV_LoopAndPlaylist_Player = NewParent;
                            player->FParent_AV_LoopAndPlaylist_Player_SelfIndex = NewParent_PlayerIndex;
                            if (NewParent) {
                                player->FPositionSource = NewParent;
                                // This points into the loop player. It has to be turned back to
                                // the player's own dummy before the loop player is freed, which
                                // StopVideoOnTexturePlayer does when asked to reset the data.
                                player->FRenderFramesNeedsClearingPTR = &NewParent->FVideoPlayersRenderFramesNeedsClearing;
                                // A loop player's video player starts invisible and stays so until
                                // a fade factor is applied; otherwise the waiting player B would
                                // be drawn over A.
                                player->FRenderFramesBlendfactor = 0.0f;
                                TZRL_StreamingMediaDataObject* prepared = NewParent->PreparedDescription();
                                // The audio player at the same index is lent only when the
                                // prepared description streams audio. It stays owned by the loop
                                // player.
                                player->FAudioPlayer = prepared && prepared->StreamAudio()
                                                           ? NewParent->FAudioPlayers[NewParent_PlayerIndex ? 1 : 0].get()
                                                           : nullptr;
                            } else {
                                // A player a loop player handed back without
                                // resetting it would still follow that loop
                                // player's position and its crossfade weight
                                // (0 draws nothing).
                                player->FPositionSource = nullptr;
                                player->FRenderFramesNeedsClearingPTR = &player->FDummyRenderFramesNeedsClearing;
                                player->FRenderFramesBlendfactor = 1.0f;
                                player->FAudioPlayer = nullptr;
                            }
                            player->SetAssignedAddress(UsedAddress);
                            if (NewParent)
                                player->SetPlayerName(QStringLiteral("Live-Videoplayer[") +
                                                      QString::number(NewParent->UsedAddress()) +
                                                      (NewParent_PlayerIndex ? QStringLiteral("-B") : QStringLiteral("-A")) +
                                                      QStringLiteral(", GID: ") + QString::number(player->ID()) +
                                                      QStringLiteral("]"));
                            // The source's own switch counts only when it does not follow the
                            // global setting. A source that follows it, with the default off,
                            // plays without the engine even if its own switch is on; having no
                            // renderer counts as default on.
                            const bool byDefault = !FRenderer || FRenderer->FVideo_UseMultibufferVideoEngineByDefault.load();
                            player->SetUseMultibufferEngine(
                                (UsedStreamingMediaObject->VideoMultibufferEnginge_UseGlobalSettings && byDefault) ||
                                (!UsedStreamingMediaObject->VideoMultibufferEnginge_UseGlobalSettings &&
                                 UsedStreamingMediaObject->VideoMultibufferEnginge_ON));
                            player->FUsedVideoEffectTechnique = UsedVideoEffectTechnique;
                            player->AssignDescription(UsedStreamingMediaObject);
                            player->SetDestTexture(UsedTexture, DontStretchToTextureExtents);
                        }
                        player->SetEnabled(true, true);
                        FVideoOnTexturePlayers_Active.Insert(player);
                    } catch (...) {
                        VideoEngineLog(QStringLiteral(" TGlobal_VideoObjectsManager.StartVideoOnTexturePlayer().EnablePlayer Exception: ") +
                                       ExceptionMessage(std::current_exception()));
                    }
                }
            } catch (...) {
                VideoEngineLog(QStringLiteral(" TGlobal_VideoObjectsManager.StartVideoOnTexturePlayer() Exception: ") +
                               ExceptionMessage(std::current_exception()));
            }
            if (!player)
                VideoEngineLog(QStringLiteral("Error: Could not create videoplayer"));
        }
    }
    // Has to be reached on every way out, hence the catch blocks above instead of early returns.
    // If the event stayed unset, the next start would wait out its full 10 seconds.
    FVideoPlayerLoadSerializer_Event.SetEvent();
    return player;
}

// Player is a reference to the holder's own pointer and may be cleared here. A null pointer counts
// as already stopped and gives true.
bool TGlobal_VideoObjectsManager::StopVideoOnTexturePlayer(IZRL_PooledVideoPlayer*& Player, bool _FreeAndNil,
                                                           bool _ResetData) {
    if (!Player)
        return true;
    bool result = true;
    try {
        // The manager's destructor and Stop_AV_LoopAndPlaylist_Player call this while they hold
        // the same mutex, so it must allow repeated locking by one thread.
        std::lock_guard lock(AddRemovePlayer_Mutex);
        // Leaves the active list before it is shut down, so that nobody who reads the list
        // meanwhile takes it for a playing one.
        FVideoOnTexturePlayers_Active.Remove(Player);
        Player->SetEnabled(false, true);
        Player->AssignDescription(nullptr);
        {
            std::lock_guard surface(Player->FSurfaceAccessLock);
            Player->SetDestTexture({}, false);
            Player->SetAssignedAddress(-1);
            // Cuts each link into the loop player. Without the reset they remain, because the loop
            // player keeps this video player in its slot, and they must not outlive that loop
            // player.
            if (_ResetData) {
                Player->FParent_AV_LoopAndPlaylist_Player = nullptr;
                Player->FAudioPlayer = nullptr;
                Player->FPositionSource = nullptr;
                Player->FRenderFramesNeedsClearingPTR = &Player->FDummyRenderFramesNeedsClearing;
            }
        }
        Player->SetEnabled(false, true);
    } catch (...) {
        // A failure only changes the result: the player still goes back to the unused list below,
        // so the pool does not lose it.
        result = false;
        VideoEngineLog(QStringLiteral("TGlobal_VideoObjectsManager.StopVideoOnTexturePlayer() Exception: ") +
                       ExceptionMessage(std::current_exception()));
    }
    // A pooled player is never freed by a holder: it returns to the unused
    // list, also when the caller asked for it to be freed.
    FVideoOnTexturePlayers_Unused.Add(Player);
    if (_FreeAndNil || _ResetData)
        Player = nullptr;
    return result;
}

TZRL_AV_LoopAndPlaylist_Player* TGlobal_VideoObjectsManager::Start_AV_LoopAndPlaylist_Player(
    TZRL_StreamingMediaDataObject* UsedStreamingMediaObject, gl::TTextureHandle UsedTexture, int32_t UsedAddress,
    void* Assigned_D3D_Object, bool DontStretchToTextureExtents, const QString& UsedVideoEffectTechnique) {
    // Null is returned both without a device and after an exception. In the second case the
    // unique_ptr frees the half-started player.
    if (!DeviceIfAny())
        return nullptr;
    // Its players start on its own thread, where no effect compiles.
    PrepareVideoEffect();
    try {
        std::unique_ptr<TZRL_AV_LoopAndPlaylist_Player> player;
        {
            std::lock_guard lock(AddRemovePlayer_Mutex);
            player = std::make_unique<TZRL_AV_LoopAndPlaylist_Player>(this, UsedAddress, 0, UsedStreamingMediaObject);
            // The lock order is the manager's mutex first and FPlayer_CS second, the same as when
            // stopping. Taking them the other way round could deadlock against a stop.
            std::lock_guard playerLock(player->FPlayer_CS);
            player->FUsedOriginalStreamingMediaObject_PTR = UsedStreamingMediaObject;
            player->FUsedVideoEffectTechnique = UsedVideoEffectTechnique;
            player->FAssigned_D3D_Object = Assigned_D3D_Object;
            player->ClearDestTextureData();
            player->AddDestTextureData(UsedTexture, DontStretchToTextureExtents);
        }
        // Started without the mutex: the start waits for its video players
        // to load and pauses between the two, while other objects hand
        // players out and back. No one else knows the player until it is
        // listed.
        TZRL_AV_LoopAndPlaylist_Player* p = player.get();
        p->Start();
        {
            std::lock_guard lock(AddRemovePlayer_Mutex);
            // The list takes over the ownership here. The plain pointer p was taken before, since
            // player is empty after the move.
            FAVLoopAndPlaylistPlayers.AddPlayer(std::move(player));
        }
        return p;
    } catch (...) {
        VideoEngineLog(QStringLiteral("TGlobal_VideoObjectsManager.Start_AV_LoopAndPlaylist_Player() Exception: ") +
                       ExceptionMessage(std::current_exception()));
        return nullptr;
    }
}

bool TGlobal_VideoObjectsManager::Stop_AV_LoopAndPlaylist_Player(TZRL_AV_LoopAndPlaylist_Player*& Player,
                                                                 bool RemoveAndFreePlayer, bool ResetData) {
    if (!Player)
        return false;
    bool result = true;
    // Declared outside the try block so that the loop player outlives the guard on its own
    // FPlayer_CS; freeing it inside would destroy a lock that is still held.
    std::unique_ptr<TZRL_AV_LoopAndPlaylist_Player> owned;
    try {
        std::lock_guard lock(AddRemovePlayer_Mutex);
        if (RemoveAndFreePlayer) {
            owned = FAVLoopAndPlaylistPlayers.RemovePlayer(Player);
            // Null means that the player was not in the list, and the call then reports false.
            result = owned != nullptr;
        }
        {
            std::lock_guard playerLock(Player->FPlayer_CS);
            for (int i = 0; i < 2; ++i) {
                // The slot is atomic and cannot be passed as a plain pointer reference, so a local
                // copy goes through the stop call and is written back: null with ResetData,
                // otherwise the same player.
                IZRL_PooledVideoPlayer* v = Player->FVideoPlayers[i].load();
                StopVideoOnTexturePlayer(v, false, ResetData);
                Player->FVideoPlayers[i] = v;
            }
            {
                // The run state is read under the position lock, so both flags change together.
                // FGetPlayPosition_CS is taken inside FPlayer_CS, and the timeline is left waiting
                // for a new trigger.
                std::lock_guard position(Player->FGetPlayPosition_CS);
                Player->FTimeline.S.IsPlaying = false;
                Player->FTimeline.S.TriggerReadyToTrigger = true;
            }
            // A negative address belongs to no object device, so there is no base time to forget.
            if (Player->UsedAddress() >= 0 && FServices.LiveStreamBaseTimeReset)
                FServices.LiveStreamBaseTimeReset(Player->UsedAddress());
            if (RemoveAndFreePlayer) {
                try {
                    Player->ClearDestTextureData();
                    Player->FUsedOriginalStreamingMediaObject_PTR = nullptr;
                } catch (...) {
                    VideoEngineLog(QStringLiteral("TGlobal_VideoObjectsManager.Stop_AV_LoopAndPlaylist_Player().RemoveAndFreePlayer Exception: ") +
                                   ExceptionMessage(std::current_exception()));
                }
            }
        }
    } catch (...) {
        result = false;
        VideoEngineLog(QStringLiteral("TGlobal_VideoObjectsManager.Stop_AV_LoopAndPlaylist_Player() Exception: ") +
                       ExceptionMessage(std::current_exception()));
    }
    if (RemoveAndFreePlayer) {
        // Freed here, off the player's own thread; without a listing the
        // player belongs to someone else (or is already gone).
        owned.reset();
        Player = nullptr;
    }
    return result;
}

void TGlobal_VideoObjectsManager::RetireLoopPlayer(TZRL_AV_LoopAndPlaylist_Player* Player) {
    // The player asked to be unloaded and freed: it leaves the list now (so
    // its render object's handle no longer finds it) and is freed later by
    // the manager, never by its own thread.
    TZRL_AV_LoopAndPlaylist_Player* p = Player;
    // Stops without freeing, because the caller may be the player's own thread. The reset gives
    // both video players back to the pool at once, although the loop player itself lives on for a
    // while.
    Stop_AV_LoopAndPlaylist_Player(p, false, true);
    auto owned = FAVLoopAndPlaylistPlayers.RemovePlayer(Player);
    // Null when someone else has already taken the player from the list; that side then owns it,
    // and nothing may be retired here.
    if (owned) {
        std::lock_guard lock(FRetiredCS);
        FRetired.push_back(std::move(owned));
    }
}

void TGlobal_VideoObjectsManager::FreeRetiredLoopPlayers() {
    std::vector<std::unique_ptr<TZRL_AV_LoopAndPlaylist_Player>> retired;
    {
        std::lock_guard lock(FRetiredCS);
        // Only the swap happens under the lock. The players are freed after it, since a destructor
        // waits for its thread and other players must be able to retire meanwhile.
        retired.swap(FRetired);
    }
    retired.clear();
}

// ---------------------------------------------------------------------------
// Transport

void TGlobal_VideoObjectsManager::UpdatePlayPosition(bool PositionChanged) {
    // This pass is the regular place where retired loop players are freed, off their own threads.
    FreeRetiredLoopPlayers();
    // Loop players are updated even when the play position stands still, because they run on the
    // live clock.
    FAVLoopAndPlaylistPlayers.ForEach([](TZRL_AV_LoopAndPlaylist_Player* P) {
        P->UpdatePositions();
        return true;
    });
    if (!PositionChanged)
        return;
    const int32_t count = PlayersCount();
    for (int32_t id = 0; id < count; ++id) {
        IZRL_PooledVideoPlayer* p = Player(id);
        // A player with a parent is left out, since its position comes from the loop player that
        // was just updated.
        if (p && !p->FParent_AV_LoopAndPlaylist_Player.load() && p->Loaded())
            p->CalcActualStreamPosition(false);
    }
}

int32_t TGlobal_VideoObjectsManager::SyncVideos(bool SetUnSync, uint32_t WaitForNewState) {
    // Marked busy before the walk, so that nobody reads the old idle state while the players are
    // being unsynced.
    if (SetUnSync)
        FIsAnyVideoBusy = true;
    // The result is that of the enabled player with the highest ID, and 0 when none is enabled.
    int32_t result = 0;
    const int32_t count = PlayersCount();
    for (int32_t id = 0; id < count; ++id) {
        IZRL_PooledVideoPlayer* p = Player(id);
        if (p && p->GetEnabled())
            result = p->SyncVideo(SetUnSync, WaitForNewState);
    }
    return result;
}

void TGlobal_VideoObjectsManager::CheckVideos() {
    const int32_t count = PlayersCount();
    for (int32_t id = 0; id < count; ++id) {
        IZRL_PooledVideoPlayer* p = Player(id);
        if (p && p->GetEnabled())
            p->TriggerUpdateStreamingMediaDataObject();
    }
}

// Works in one of three ways: wait until all graphs are released, return every player to the pool,
// or enable the graphs again and force a resync. A program shutdown selects the first, whatever
// the arguments say. The result is true in each case, also after the time-out.
bool TGlobal_VideoObjectsManager::CheckVideoGraphs(bool ForceUnload, bool ForceRelease) {
    const int32_t count = PlayersCount();
    if (ForceRelease || ProgramShuttingDown()) {
        // Passes until every graph is released; bounded, then the players
        // that still hold theirs are named in the log.
        const int64_t start = ProgramClockMS();
        std::vector<int32_t> holders;
        for (;;) {
            // Collected anew in each pass, so that the log names only the players left over from
            // the last one.
            holders.clear();
            bool allReleased = true;
            for (int32_t id = 0; id < count; ++id) {
                IZRL_PooledVideoPlayer* p = Player(id);
                if (!p || !p->HasGraph())
                    continue;
                p->SetPLayerGraphEnabled(false);
                // After the first failed wait of a pass the remaining players are not waited for,
                // only told to resync. A pass thus contains one failed wait at most, however many
                // players still hold a graph.
                if (allReleased && p->WaitForIdleAndGraphReleased(100))
                    continue;
                allReleased = false;
                holders.push_back(id);
                p->Resync();
            }
            if (allReleased)
                break;
            // Checked after a complete pass only, so the wait can exceed the limit by the length
            // of one pass.
            if (ProgramClockMS() - start >= FCheckVideoGraphsTimeOutMS) {
                QString list;
                for (int32_t id : holders)
                    list += (list.isEmpty() ? QString() : QStringLiteral(", ")) + QString::number(id);
                VideoEngineLog(QStringLiteral("CheckVideoGraphs: graphs not released after ") +
                               QString::number(FCheckVideoGraphsTimeOutMS) + QStringLiteral(" ms, players: ") + list);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } else if (ForceUnload) {
        for (int32_t id = 0; id < count; ++id) {
            IZRL_PooledVideoPlayer* p = Player(id);
            // Only the local copy p is cleared by this call; the pool keeps its entry. Players
            // that are already unused go through it too and are not listed twice.
            StopVideoOnTexturePlayer(p, false, true);
        }
    } else {
        for (int32_t id = 0; id < count; ++id) {
            IZRL_PooledVideoPlayer* p = Player(id);
            if (!p)
                continue;
            p->SetPLayerGraphEnabled(true);
            p->ForceResync(false);
        }
    }
    return true;
}

void TGlobal_VideoObjectsManager::ServeDecoderSettingChanges() {
    FServesDecoderSettingChanges = true;
    // Every player when the request names no element.
    SetForceReloadHook([this](PZRL_DSFilterID UsedVideoFilter) {
        if (!UsedVideoFilter) {
            ForceReload(nullptr);
            return;
        }
        // The name is copied and its address passed on; ForceReload uses it only during the call,
        // so the local may end right after.
        const QString name = UsedVideoFilter->Name;
        ForceReload(&name);
    });
}

void TGlobal_VideoObjectsManager::ForceReload(const QString* UsedVideoCodec) {
    const int32_t count = PlayersCount();
    for (int32_t id = 0; id < count; ++id) {
        IZRL_PooledVideoPlayer* p = Player(id);
        if (!p || !p->GetEnabled())
            continue;
        const QString used = p->FirstUsedVideoFilter();
        // A player that names no filter is reloaded as well, because it cannot be ruled out. For a
        // request "X", players with "X" or an empty name reload and one with "Y" plays on; a null
        // request reloads every enabled player.
        if (!UsedVideoCodec || used.isEmpty() || used == *UsedVideoCodec) {
            p->SetNeedsVideoReLoad();
            p->Resync();
        }
    }
}

bool TGlobal_VideoObjectsManager::UpdateIsAnyVideoBusy() {
    // The program's busy state is the exclusive hold of the command lists,
    // not every long operation: an export holds the busy count for its
    // whole run and its frames must still become complete.
    bool busy = ProgramBusyState() || FNumBusyPlayers.load() > 0;
    // The walk over the players is needed only when the two quick tests found nothing, and it ends
    // at the first enabled player whose render filter is out of sync.
    if (!busy) {
        const int32_t count = PlayersCount();
        for (int32_t id = 0; id < count && !busy; ++id) {
            IZRL_PooledVideoPlayer* p = Player(id);
            busy = p && p->GetEnabled() && p->HasRenderFilter() && !p->FilterIsInSyncEventSet(0);
        }
    }
    FIsAnyVideoBusy = busy;
    return busy;
}

int32_t TGlobal_VideoObjectsManager::CurrentlySyncedPlayerID() {
    const auto active = FVideoOnTexturePlayers_Active.Items();
    // The remembered ID changes only while exactly one player is active. If 7 is alone the answer
    // is 7, and it stays 7 when 9 joins, until one player is left alone again.
    if (active.size() == 1)
        FCurrentlySyncedPlayerID = active.front()->ID();
    return FCurrentlySyncedPlayerID.load();
}

QString TGlobal_VideoObjectsManager::ActiveVideosInfoStr() {
    auto entry = [](IZRL_PooledVideoPlayer* P, const QString& Indent) -> QString {
        QString e;
        if (!P || !P->GetEnabled())
            return e;
        try {
            if (P->Infos_Lock()) {
                if (P->GetEnabled()) {
                    QString flags = P->IsCurrentlySyncedPlayer() ? QStringLiteral("*") : QString();
                    if (P->MeantToStreamAudio())
                        flags += QLatin1Char('A');
                    if (P->OwnStreamsVideo())
                        flags += QLatin1Char('V');
                    flags += QLatin1Char(' ') + P->PlayerName();
                    e = QStringLiteral("\r\n") + Indent + flags + QStringLiteral(": ") + P->CurrentSourceNameDescr();
                    e += QStringLiteral("\r\n") + Indent + QLatin1Char(' ') + P->GetVideoInfoStr();
                }
                P->Infos_Unlock();
            }
        } catch (...) {
        }
        // Puts the indent after each line break once more, so that the lines of players A and B
        // stand deeper than the line of their loop player.
        if (!Indent.isEmpty())
            e.replace(QLatin1Char('\n'), QStringLiteral("\n") + Indent);
        return e;
    };
    QString s;
    FAVLoopAndPlaylistPlayers.ForEach([&](TZRL_AV_LoopAndPlaylist_Player* P) {
        // A loop player without a prepared description is left out; returning true lets the walk
        // go on to the next one.
        if (!P->HasPreparedDescription())
            return true;
        s += QStringLiteral("\r\nLiveplayer[") + P->IDStr() + QStringLiteral("]: ") + PositionText(P->PlayPositionTotal()) +
             QStringLiteral(" / ") + PositionText(P->TotalPlayingTime()) + QStringLiteral(" Loops: ") +
             QString::number(P->LoopsDone()) + QStringLiteral(" / ") + QString::number(P->NumLoops());
        s += entry(P->VideoPlayer(0), QStringLiteral(" "));
        s += entry(P->VideoPlayer(1), QStringLiteral(" "));
        return true;
    });
    // Walks from the highest ID down. Players with a parent are skipped, as they were listed under
    // their loop player above.
    for (int32_t id = PlayersCount() - 1; id >= 0; --id) {
        IZRL_PooledVideoPlayer* p = Player(id);
        if (p && !p->FParent_AV_LoopAndPlaylist_Player.load())
            s += entry(p, QString());
    }
    return s;
}

void* TGlobal_VideoObjectsManager::SearchVideoOnTexturePlayerForFilter(int32_t UsedAddress, const QString& FilterName) {
    const int32_t count = PlayersCount();
    for (int32_t id = 0; id < count; ++id) {
        IZRL_PooledVideoPlayer* p = Player(id);
        // Several players can share an address, so the search goes on when a matching player does
        // not know the filter name.
        if (p && p->GetEnabled() && p->AssignedAddress() == UsedAddress)
            if (void* filter = p->FindFilterByName(FilterName))
                return filter;
    }
    return nullptr;
}

int64_t TGlobal_VideoObjectsManager::CalcTimeUntilNextLoopVideoEndsMS(int32_t PlayerAddress,
                                                                      bool SubtractLocatorFromCommandEnd,
                                                                      int64_t* pStreamingMediaEndPos) {
    bool any = false;
    int64_t best = 0, bestEnd = 0;
    FAVLoopAndPlaylistPlayers.ForEach([&](TZRL_AV_LoopAndPlaylist_Player* P) {
        // A negative address asks all loop players, otherwise only those at that address count.
        if (PlayerAddress >= 0 && P->UsedAddress() != PlayerAddress)
            return true;
        int64_t t = 0, end = 0;
        // Keeps the smallest time, and with it the end position of the same player, so that the
        // two values belong together.
        if (P->CalcTimeUntilNextLoopEndsMS(SubtractLocatorFromCommandEnd, &end, t) && (!any || t < best)) {
            best = t;
            bestEnd = end;
            any = true;
        }
        return true;
    });
    // 0 stands for no loop end ahead; the caller's end position is then left untouched and must
    // not be read.
    if (!any || best <= 0)
        return 0;
    if (pStreamingMediaEndPos)
        *pStreamingMediaEndPos = bestEnd;
    // Gives a point on the program clock, not a remaining time: with the clock at 50,000 ms and
    // 1,200 ms to go the result is 51,200.
    return ProgramClockMS() + best;
}

double TGlobal_VideoObjectsManager::ChangeSpeed_ForFirst_AV_LoopAndPlaylist_Player(double Offset) {
    double rate = 1.0;
    FAVLoopAndPlaylistPlayers.ForEach([&](TZRL_AV_LoopAndPlaylist_Player* P) {
        // Applied to each loop player in the list, based on its own rate. Rates of 1.0 and 1.5
        // with an offset of 0.25 become 1.25 and 1.75; the last one is returned, or 1.0 when the
        // list is empty.
        rate = P->PlaybackRate() + Offset;
        P->SetPlaybackRate(rate);
        return true;
    });
    return rate;
}

// ---------------------------------------------------------------------------
// Triggers by address

namespace {

// Runs Action on the first loop player at Address and ends the walk there. False can mean that
// there is no such player or that the action refused; TriggerStartForPlayerAtAddress tells the two
// apart through its output flags.
template <typename F>
bool AtAddress(TZRL_AV_LoopAndPlaylistPlayerlist& List, int32_t Address, F Action) {
    bool found = false, result = false;
    List.ForEach([&](TZRL_AV_LoopAndPlaylist_Player* P) {
        if (P->UsedAddress() != Address)
            return true;
        found = true;
        result = Action(P);
        return false;
    });
    return found && result;
}

} // namespace

bool TGlobal_VideoObjectsManager::TriggerStartForPlayerAtAddress(int32_t Address, int64_t TriggerStartPosition,
                                                                 int32_t FadeInTimeMS, bool CheckOnly,
                                                                 bool* PlayerAtAddressExists,
                                                                 bool* PlayerAtAddressWasReallyTriggered,
                                                                 int32_t Interactivity_ListID,
                                                                 int32_t Interactivity_ListIndex) {
    // Both flags are set to false first, because the function below does not run when no player
    // has this address.
    if (PlayerAtAddressExists)
        *PlayerAtAddressExists = false;
    if (PlayerAtAddressWasReallyTriggered)
        *PlayerAtAddressWasReallyTriggered = false;
    return AtAddress(FAVLoopAndPlaylistPlayers, Address, [&](TZRL_AV_LoopAndPlaylist_Player* P) {
        if (PlayerAtAddressExists)
            *PlayerAtAddressExists = true;
        const bool r = P->TriggerStart(TriggerStartPosition, FadeInTimeMS, CheckOnly, Interactivity_ListID,
                                       Interactivity_ListIndex);
        // A check alone starts nothing, so it is not reported as triggered even when the start
        // would be possible.
        if (PlayerAtAddressWasReallyTriggered)
            *PlayerAtAddressWasReallyTriggered = r && !CheckOnly;
        return r;
    });
}

bool TGlobal_VideoObjectsManager::TriggerPauseForPlayerAtAddress(int32_t Address, int64_t TriggerPausePosition,
                                                                 int32_t FadeOutTimeMS, bool IsKTRNETClientMode) {
    return AtAddress(FAVLoopAndPlaylistPlayers, Address, [&](TZRL_AV_LoopAndPlaylist_Player* P) {
        return P->TriggerPause(TriggerPausePosition, FadeOutTimeMS, IsKTRNETClientMode);
    });
}

bool TGlobal_VideoObjectsManager::TriggerStopForPlayerAtAddress(int32_t Address, int64_t TriggerStopPosition,
                                                                int32_t FadeOutTimeMS) {
    return AtAddress(FAVLoopAndPlaylistPlayers, Address, [&](TZRL_AV_LoopAndPlaylist_Player* P) {
        return P->TriggerStop(TriggerStopPosition, FadeOutTimeMS);
    });
}

bool TGlobal_VideoObjectsManager::TriggerPlayPositionForPlayerAtAddress(int32_t Address, int64_t PlayPosition) {
    return AtAddress(FAVLoopAndPlaylistPlayers, Address, [&](TZRL_AV_LoopAndPlaylist_Player* P) {
        P->SetPlayPositionTotal(PlayPosition);
        // The move itself gives no result, so true only says that a loop player was found at the
        // address.
        return true;
    });
}

bool TGlobal_VideoObjectsManager::TriggerPlayPositionRelativeForPlayerAtAddress(int32_t Address, int64_t Delta) {
    return AtAddress(FAVLoopAndPlaylistPlayers, Address, [&](TZRL_AV_LoopAndPlaylist_Player* P) {
        // Delta counts in 100-ns units and may be negative: from 30 s, a delta of -50,000,000 asks
        // for 25 s.
        P->SetPlayPositionTotal(P->PlayPositionTotal() + Delta);
        return true;
    });
}

// This and the next four methods are the plain form of the triggers: they drop the result, so a
// caller does not learn whether a player was there. Fade times are narrowed to 32 bits and must
// fit, which limits them to about 24 days in ms.
void TGlobal_VideoObjectsManager::TriggerStart(int32_t Address, int64_t Position, int64_t FadeInMS) {
    TriggerStartForPlayerAtAddress(Address, Position, int32_t(FadeInMS), false);
}

void TGlobal_VideoObjectsManager::TriggerPause(int32_t Address, int64_t Position, int64_t FadeOutMS) {
    TriggerPauseForPlayerAtAddress(Address, Position, int32_t(FadeOutMS), false);
}

void TGlobal_VideoObjectsManager::TriggerStop(int32_t Address, int64_t Position, int64_t FadeOutMS) {
    TriggerStopForPlayerAtAddress(Address, Position, int32_t(FadeOutMS));
}

void TGlobal_VideoObjectsManager::TriggerPlayPosition(int32_t Address, int64_t Position) {
    TriggerPlayPositionForPlayerAtAddress(Address, Position);
}

void TGlobal_VideoObjectsManager::TriggerPlayPositionRelative(int32_t Address, int64_t Delta) {
    TriggerPlayPositionRelativeForPlayerAtAddress(Address, Delta);
}

// ---------------------------------------------------------------------------
// Settings

void TGlobal_VideoObjectsManager::SetSleepTime_forVideoThread_PerFrame_InPreloadArea(int32_t Value) {
    if (Value == FSleepTime_forVideoThread_PerFrame_InPreloadArea.load())
        return;
    // The test above compares the value as given, the clamp comes after it: 5000 is stored as
    // 1000, and a following 1000 changes and writes nothing.
    FSleepTime_forVideoThread_PerFrame_InPreloadArea = std::clamp(Value, -1, 1000);
    FEnvironment->WriteVideoSleepTime(QStringLiteral("SleepTime_forVideoThread_PerFrame_InPreloadArea"),
                                      FSleepTime_forVideoThread_PerFrame_InPreloadArea.load());
}

void TGlobal_VideoObjectsManager::SetSleepTime_VideoLoaderSerializer(int32_t Value) {
    if (Value == FSleepTime_VideoLoaderSerializer.load())
        return;
    FSleepTime_VideoLoaderSerializer = std::clamp(Value, -1, 1000);
    // Writes the stored value, not the argument, so the settings receive what the clamp left.
    FEnvironment->WriteVideoSleepTime(QStringLiteral("SleepTime_VideoLoaderSerializer"),
                                      FSleepTime_VideoLoaderSerializer.load());
}

} // namespace marlith
