// The loop and playlist player: its action thread, its start with two
// video players from the pool, the triggers and the update pass applied to
// its video players and audio readers; and the list that holds the loop
// players.

#include "media/ZRL_VideoOnTexture_Object.h"

#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_MediaStreamInfos.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "core/HighPerformanceTimer.h"
#include "platform/os/ThreadUtils.h"

#include <exception>

namespace marlith {

namespace {

// Call it only from inside a catch block: it rethrows the exception being handled to find out its
// type, and catches it again here.
void LogException(TGlobal_VideoObjectsManager* M, const QString& Where) {
    try {
        std::rethrow_exception(std::current_exception());
    } catch (const std::exception& e) {
        M->VideoEngineLog(Where + QStringLiteral(" Exception: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        M->VideoEngineLog(Where + QStringLiteral(" Exception: unknown"));
    }
}

} // namespace

// The action thread starts as the last step, because Execute at once uses the events, the manager
// and the prepared description.
TZRL_AV_LoopAndPlaylist_Player::TZRL_AV_LoopAndPlaylist_Player(TGlobal_VideoObjectsManager* OwningVideoObjectsManager,
                                                               int32_t _UsedAddress, int32_t _ID,
                                                               TZRL_StreamingMediaDataObject* _UsedStreamingMediaObject)
    : FOwningVideoObjectsManager(OwningVideoObjectsManager), FID(_ID), FUsedAddress(_UsedAddress),
      FIDStr(QStringLiteral("Address: ") + QString::number(_UsedAddress)),
      FPrivatePreparedStreamingMediaObject(std::make_unique<TZRL_StreamingMediaDataObject>()) {
    if (_UsedStreamingMediaObject)
        FPrivatePreparedStreamingMediaObject->CopyDataFrom(_UsedStreamingMediaObject, true, false, false);
    const auto& services = FOwningVideoObjectsManager->Services();
    // One sound reader for each of the two player slots. The addresses -1 and -2 match the -1 -
    // Index that Start uses when a reader is still missing. Both readers receive a plain pointer
    // to the prepared description, which therefore has to outlive them.
    if (FPrivatePreparedStreamingMediaObject->StreamAudio() && services.AudioReaderFactory) {
        FAudioPlayers[0] = services.AudioReaderFactory(_UsedAddress, -1, FPrivatePreparedStreamingMediaObject.get());
        FAudioPlayers[1] = services.AudioReaderFactory(_UsedAddress, -2, FPrivatePreparedStreamingMediaObject.get());
    }
    FThread = std::thread([this] { Execute(); });
}

TZRL_AV_LoopAndPlaylist_Player::~TZRL_AV_LoopAndPlaylist_Player() {
    // Set before the event, so that the woken loop finds the flag and leaves instead of running
    // another action.
    FTerminated = true;
    FDoPlayerControlActionEvent.SetEvent();
    FPlayerTerminatedEvent.WaitFor(60000);
    if (FThread.joinable()) {
        // A thread can't join itself, so when the player is destroyed on its own action thread the
        // handle is detached.
        if (FThread.get_id() == std::this_thread::get_id())
            FThread.detach();
        else
            FThread.join();
    }
    ClearDestTextureData();
    // Only the pointers are dropped here; the video players belong to the pool and aren't freed by
    // the loop player.
    FVideoPlayers[0] = FVideoPlayers[1] = nullptr;
    // The sound readers' threads follow the prepared description: they end
    // before it is freed (members would free it first).
    FAudioPlayers[0].reset();
    FAudioPlayers[1].reset();
}

// Runs the requests that the Force methods leave in FPlayerAction, one action per round. An action
// can also choose a follow-up, which the next round runs first. For example, a resync that finds
// no original description turns into an unload, and that round retires the player.
void TZRL_AV_LoopAndPlaylist_Player::Execute() {
    os::SetCurrentThreadName(QStringLiteral("KTR AV_LoopAndPlaylist_Player[") + QString::number(FUsedAddress.load()) +
                             QStringLiteral("]"));
    TZRL_AV_LoopAndPlaylist_Player_Action followUp = avpaIdle;
    while (!FTerminated) {
        // The event ends the wait early; after 10 seconds without one the loop just checks
        // FTerminated again.
        if (!FDoPlayerControlActionEvent.WaitFor(10000) || FTerminated)
            continue;
        TZRL_AV_LoopAndPlaylist_Player_Action action;
        {
            // ForceReloadPlayer and ForcePlayerDataUpdate store their action and set the event
            // under this same lock. Their requests thus can't fall between the exchange and the
            // reset and lose their wake-up.
            std::lock_guard lock(FPlayer_CS);
            if (followUp != avpaIdle) {
                action = followUp;
                followUp = avpaIdle;
            } else {
                action = FPlayerAction.exchange(avpaIdle);
            }
            FDoPlayerControlActionEvent.ResetEvent();
        }
        try {
            switch (action) {
            case avpaReloadPlayer:
                // The reload isn't carried out here: the action only asks the host, through the
                // hook, to update the image of the object at this address.
                if (FOwningVideoObjectsManager->Services().ForceObjectDeviceImageUpdate)
                    FOwningVideoObjectsManager->Services().ForceObjectDeviceImageUpdate(FUsedAddress);
                break;
            case avpaResyncPlayer: {
                // Held for the whole decision, so that the original description can't be swapped
                // or cleared by the Force methods between the comparisons and the copy.
                std::lock_guard lock(FPlayer_CS);
                TZRL_StreamingMediaDataObject* original = FUsedOriginalStreamingMediaObject_PTR;
                // Four outcomes, from hardest to mildest: no original leads to an unload; a failed
                // first comparison to a reload; a match in the second comparison to a plain resync
                // of the video players. What is left is a change that the running players can take
                // over, so it is copied and announced to them.
                if (!original) {
                    followUp = avpaUnloadAndFreePlayer;
                } else if (!FPrivatePreparedStreamingMediaObject->SameDataAs(original, true, false, true, true)) {
                    followUp = avpaReloadPlayer;
                } else if (FPrivatePreparedStreamingMediaObject->SameDataAs(original, false, true, true, true)) {
                    for (auto& v : FVideoPlayers)
                        if (IZRL_PooledVideoPlayer* p = v.load())
                            p->Resync();
                } else {
                    FPrivatePreparedStreamingMediaObject->CopyDataFrom(original, true, true, false);
                    for (auto& v : FVideoPlayers)
                        if (IZRL_PooledVideoPlayer* p = v.load())
                            p->TriggerUpdateStreamingMediaDataObject();
                    // Follows the copy because the duration is worked out from the prepared
                    // description.
                    CalcLoopDuration();
                }
                // The event was reset at the start of this round, so without setting it again the
                // follow-up would sit until the next request.
                if (followUp != avpaIdle)
                    FDoPlayerControlActionEvent.SetEvent();
                break;
            }
            case avpaUnloadAndFreePlayer:
                // The manager takes the video players back, takes the player
                // out of its list and frees it later on another thread.
                FOwningVideoObjectsManager->RetireLoopPlayer(this);
                // Ends the loop once the manager has retired the player, so that the destructor,
                // run later on another thread, gets its terminated event and can join.
                FTerminated = true;
                break;
            default:
                break;
            }
        } catch (...) {
            // A failing action is logged and the thread goes on serving requests.
            LogException(FOwningVideoObjectsManager, QStringLiteral("TZRL_AV_LoopAndPlaylist_Player.Execute()"));
        }
    }
    // Releases the destructor's wait; the thread doesn't touch the player after this.
    FPlayerTerminatedEvent.SetEvent();
}

// The texture is remembered for a later Start and also handed at once to the video players that
// already run. An empty handle is refused.
bool TZRL_AV_LoopAndPlaylist_Player::AddDestTextureData(gl::TTextureHandle UsedTexture, bool DontStretchToTextureExtents) {
    if (!UsedTexture)
        return false;
    std::lock_guard lock(FPlayer_CS);
    FUsedTextureData.push_back({UsedTexture, DontStretchToTextureExtents});
    for (auto& v : FVideoPlayers)
        if (IZRL_PooledVideoPlayer* p = v.load())
            p->AddDestTexture(UsedTexture, DontStretchToTextureExtents);
    return true;
}

// Forgets the textures for the next Start; video players that already got them aren't told.
void TZRL_AV_LoopAndPlaylist_Player::ClearDestTextureData() {
    std::lock_guard lock(FPlayer_CS);
    FUsedTextureData.clear();
}

// Works in two stages. Under both locks it resets the timeline and refreshes the prepared
// description; then, with the locks released, it attaches the video players. Attaching and the
// pause between the two players therefore don't block triggers or position queries. Calling it
// again reuses the players already attached.
void TZRL_AV_LoopAndPlaylist_Player::Start() {
    gl::TTextureHandle texture;
    bool dontStretch = false;
    {
        std::lock_guard lock(FPlayer_CS);
        std::lock_guard position(FGetPlayPosition_CS);
        FTimeline.S.IsPlaying = false;
        FTimeline.S.NeedsFirstTimeCheckedForStartPlaying = true;
        if (!FUsedOriginalStreamingMediaObject_PTR)
            return;
        // Must precede CalcLoopDuration, which reads positions, offsets and loop count from this
        // copy.
        FPrivatePreparedStreamingMediaObject->CopyDataFrom(FUsedOriginalStreamingMediaObject_PTR, true, true, false);
        FTimeline.S.Loop_NumLoopsDone = 0;
        FTimeline.S.ActivePlayerIndex = 0;
        FActivePlayerIndex = 0;
        FTimeline.S.TriggerReadyToTrigger = true;
        FOffer.Started(FTimeline.S.Loop_NumLoopsDone, FTimeline.S.ActivePlayerIndex);
        CalcLoopDuration();
        // Only the first remembered texture is used to start the video players.
        if (!FUsedTextureData.empty()) {
            texture = FUsedTextureData.front().FUsedTexture;
            dontStretch = FUsedTextureData.front().FDontStretchToTextureExtents;
        }
    }
    TZRL_StreamingMediaDataObject* prepared = FPrivatePreparedStreamingMediaObject.get();
    const bool audio = prepared->StreamAudio();
    // Without a texture there is nothing to draw on, but a description with sound still needs its
    // players.
    if (!texture && !audio)
        return;
    const auto& services = FOwningVideoObjectsManager->Services();
    auto attach = [&](int Index) {
        if (audio && !FAudioPlayers[Index] && services.AudioReaderFactory)
            FAudioPlayers[Index] = services.AudioReaderFactory(FUsedAddress, -1 - Index, prepared);
        // An empty slot gets a player from the pool; an occupied one keeps its player and just
        // receives the description again.
        if (!FVideoPlayers[Index].load())
            FVideoPlayers[Index] = FOwningVideoObjectsManager->StartVideoOnTexturePlayer(
                prepared, texture, FUsedAddress, FAssigned_D3D_Object, dontStretch, FUsedVideoEffectTechnique, this,
                Index == 1);
        else
            FVideoPlayers[Index].load()->AssignDescription(prepared);
    };
    attach(0);
    bool attached = false;
    int64_t loopDuration = 0;
    {
        // Read afresh because the locks were open while the first player was attached, and
        // ForcePlayerDataUpdate may have cleared the original meanwhile.
        std::lock_guard lock(FPlayer_CS);
        std::lock_guard position(FGetPlayPosition_CS);
        attached = FUsedOriginalStreamingMediaObject_PTR != nullptr;
        loopDuration = FTimeline.S.Loop_Duration;
    }
    // The second player is needed only where playback can pass from one player to the other, and
    // only with a known duration. With 0 loops and a fade-out time of 500 the first player stays
    // alone; with 3 loops and a duration of 10000 the second is attached too.
    if (FVideoPlayers[0].load() && attached && (prepared->Loop_NumLoops != 0 || prepared->LiveStreamFadeOutTime < 0) &&
        loopDuration > 0) {
        // Spaces out the loading of the two players. A negative value skips the pause.
        const int32_t sleep = FOwningVideoObjectsManager->SleepTime_VideoLoaderSerializer();
        if (sleep >= 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(sleep));
        attach(1);
    }
}

// Start and the resync action call this while already holding FPlayer_CS, and Start holds the
// position lock as well, so both locks have to stay re-entrant.
void TZRL_AV_LoopAndPlaylist_Player::CalcLoopDuration() {
    std::lock_guard lock(FPlayer_CS);
    std::lock_guard position(FGetPlayPosition_CS);
    FCachedPlayPosition[0] = FCachedPlayPosition[1] = 0;
    // Without an original description the old loop times would be stale, so duration, crossfade
    // and both cached positions go to 0.
    if (!FUsedOriginalStreamingMediaObject_PTR) {
        FTimeline.S.Loop_Duration = FTimeline.S.Loop_CrossfadeTime = 0;
        FTimeline.S.CachedPlayPosition[0] = FTimeline.S.CachedPlayPosition[1] = 0;
        return;
    }
    TZRL_StreamingMediaDataObject* d = FPrivatePreparedStreamingMediaObject.get();
    int64_t duration = 0;
    // The first video stream sets the duration, and the first audio stream steps in when there is
    // no video or its duration isn't positive. A video duration of 0 with an audio duration of
    // 180000 gives 180000; with neither, the timeline gets 0.
    if (TZRL_MediaInformator* info = d->MediaInformator()) {
        if (TZRL_MediaStreamInfos* v = info->GetVideoStreamInfos(0))
            duration = v->Duration();
        if (duration <= 0)
            if (TZRL_MediaStreamInfos* a = info->GetAudioStreamInfos(0))
                duration = a->Duration();
    }
    FTimeline.CalcLoopDuration(duration, d->PlayFromPos(), d->PlayToPos(), d->Loop_DurationOffset,
                               d->Loop_CrossfadeTime, d->Loop_NumLoops);
}

// Collects in one structure what the timeline needs from the services, the description and the
// players, so that the timeline calculates without touching them. Hooks that aren't set yield
// neutral values: 0 for clock and position, 1.0 for the volume.
TZRL_LoopUpdateInput TZRL_AV_LoopAndPlaylist_Player::Snapshot() {
    TZRL_LoopUpdateInput in;
    const auto& services = FOwningVideoObjectsManager->Services();
    in.Now = services.LiveClockNow ? services.LiveClockNow() : 0;
    in.PlayPosition = services.PlayPosition ? services.PlayPosition() : 0;
    const TZRL_StreamingMediaDataObject* d = FPrivatePreparedStreamingMediaObject.get();
    in.D.StartPos = d->StartPos();
    in.D.EndPos = d->EndPos();
    in.D.PlaybackRate = d->PlaybackRate();
    in.D.NumLoops = d->Loop_NumLoops;
    in.D.StartTriggeredByCommand = d->Start_TriggeredByCommand;
    in.D.LiveStreamFadeInTime = d->LiveStreamFadeInTime;
    in.D.LiveStreamFadeOutTime = d->LiveStreamFadeOutTime;
    in.D.LiveStreamDelayTime = d->LiveStreamDelayTime;
    in.D.StreamsAudio = d->StreamAudio();
    in.D.AudioMasterVolumeFactor = d->AudioMasterVolumeFactor();
    for (int i = 0; i < 2; ++i) {
        IZRL_PooledVideoPlayer* p = FVideoPlayers[i].load();
        in.Exists[i] = p != nullptr;
        // An empty slot counts as loaded, so that a player that doesn't exist isn't waited for;
        // Exists tells the two cases apart.
        in.Loaded[i] = !p || p->Loaded();
        in.Blend[i] = p ? p->FRenderFramesBlendfactor.load() : 0.0f;
        in.AudioManual[i] = FAudioPlayers[i] && FAudioPlayers[i]->ManualControl();
    }
    in.AudioVolume = services.AudioVolume ? services.AudioVolume(FUsedAddress) : 1.0;
    if (services.FindLiveStreamBaseTime) {
        const int32_t address = FUsedAddress;
        // Passes -1 as the address, so the lookup goes by start position. The function refers to
        // the manager's services and mustn't be kept longer than the manager lives.
        in.FindLiveStreamBaseTime = [&services, address](int64_t StartPos, int64_t PlayPosition, int64_t& Base) {
            (void)address;
            return services.FindLiveStreamBaseTime(-1, StartPos, PlayPosition, Base);
        };
    }
    return in;
}

// Carries the result of a timeline pass over to the cached positions, video players and sound
// readers. Callers hold FGetPlayPosition_CS, since FTimeline.S is read here.
void TZRL_AV_LoopAndPlaylist_Player::Apply(const TZRL_LoopUpdateOutput& Out) {
    for (int i = 0; i < 2; ++i) {
        // Published before the check for a player, so that the position is current for an empty
        // slot too.
        FCachedPlayPosition[i] = FTimeline.S.CachedPlayPosition[i];
        IZRL_PooledVideoPlayer* p = FVideoPlayers[i].load();
        if (!p)
            continue;
        if (Out.SetRate[i])
            p->SetDynamicPlaybackRate(Out.Rate[i]);
        if (Out.SetBlend[i])
            p->FRenderFramesBlendfactor = Out.F[i];
        if (Out.ResyncEvent[i])
            p->Resync();
        if (Out.ForceResync[i])
            p->ForceResync(false);
    }
    FActivePlayerIndex = FTimeline.S.ActivePlayerIndex;
    for (const TZRL_LoopAudioAction& a : Out.Audio) {
        IZRL_LoopAudioReader* reader = FAudioPlayers[a.Index].get();
        if (!reader)
            continue;
        switch (a.Command) {
        case TZRL_LoopAudioCommand::GotoStart:
            reader->ManualControl_GotoStartPosition(-1);
            break;
        case TZRL_LoopAudioCommand::Pause:
            reader->ManualControl_Pause(a.Position);
            break;
        case TZRL_LoopAudioCommand::StartAndSync:
            // A negative volume means that the reader keeps the one it has. A new volume is set
            // before the start, so that the sound doesn't begin at the old level.
            if (a.Volume >= 0)
                reader->SetManualControl_Volume(a.Volume);
            reader->ManualControl_StartAndSyncToClockTime(a.Position);
            break;
        }
    }
    // EndInteractivityListEntry clears the list ID after the first call. With a count of 2 and
    // list ID 5, the end of list 5 is reported once and the second call finds nothing to report.
    for (int32_t n = 0; n < Out.EndInteractivity; ++n)
        EndInteractivityListEntry();
}

// One full update: snapshot, received network state, timeline pass, then the effects on the
// players. The network offer comes last. Without an original description it returns 0 and changes
// nothing.
int64_t TZRL_AV_LoopAndPlaylist_Player::UpdatePositions() {
    if (!FUsedOriginalStreamingMediaObject_PTR)
        return 0;
    int64_t now = 0, result = 0;
    bool runEnded = false;
    TZRL_LoopPlayerState state;
    {
        std::lock_guard position(FGetPlayPosition_CS);
        const TZRL_LoopUpdateInput in = Snapshot();
        now = in.Now;
        // A state the show network delivered, once its moment has come.
        TKTRNETLiveStreamBaseTime received;
        // Applied before the pass, so that this same pass already calculates with the received
        // state.
        if (FReceivedState.TakeDue(now, received))
            runEnded = ZRL_ApplyReceivedState(FTimeline.S, received);
        const TZRL_LoopUpdateOutput out = FTimeline.UpdatePass(in);
        Apply(out);
        result = out.Result;
        // A copy for the offer below, which runs after the position lock is released; sending then
        // can't hold up other threads that ask for positions.
        state = FTimeline.S;
    }
    if (runEnded)
        EndInteractivityListEntry();
    OfferState(now, state);
    return result;
}

// Two clocks are in use: Check judges by the program clock whether an offer is due, while the
// state sent carries Now from the live clock.
void TZRL_AV_LoopAndPlaylist_Player::OfferState(int64_t Now, const TZRL_LoopPlayerState& S) {
    if (FOffer.Check(ZRL_LiveStreamOfferValues(S), ProgramClockMS()))
        FOwningVideoObjectsManager->KTRNET_SendLiveStreamBaseTime(ZRL_LiveStreamOfferedState(FUsedAddress, Now, S));
}

// Tells the offer logic the trigger times that the timeline has just set. Call it with
// FGetPlayPosition_CS held and after the timeline has accepted the trigger.
void TZRL_AV_LoopAndPlaylist_Player::OfferTriggerTimes() {
    const TZRL_LoopPlayerState& s = FTimeline.S;
    FOffer.TakeTriggerTimes(s.TriggerStartPosition, s.TriggerPausePosition, s.TriggerResumePosition,
                            s.TriggerStopPosition);
}

// A null player asks for a full update pass; the two attached players just read the position
// cached by the last pass. A player in neither slot gets 0.
int64_t TZRL_AV_LoopAndPlaylist_Player::GetPlayPositionForPlayer(IZRL_PooledVideoPlayer* Player) {
    if (!Player)
        return UpdatePositions();
    if (Player == FVideoPlayers[0].load())
        return FCachedPlayPosition[0];
    if (Player == FVideoPlayers[1].load())
        return FCachedPlayPosition[1];
    return 0;
}

bool TZRL_AV_LoopAndPlaylist_Player::Visible() const {
    for (const auto& v : FVideoPlayers)
        if (IZRL_PooledVideoPlayer* p = v.load(); p && p->FRenderFramesBlendfactor.load() > 0.01f)
            return true;
    return false;
}

// Shared last step of the triggers and of SetPlayPositionTotal; the caller holds the position
// lock.
void TZRL_AV_LoopAndPlaylist_Player::ApplyTriggerEffects(const TZRL_LoopPlayerTimeline::TTriggerEffects& Effects) {
    if (Effects.RanPass)
        Apply(Effects.Pass);
    // Repeated even after Apply, because a trigger can change the timeline without running a pass,
    // and the lock-free readers would keep the old values.
    FActivePlayerIndex = FTimeline.S.ActivePlayerIndex;
    for (int i = 0; i < 2; ++i)
        FCachedPlayPosition[i] = FTimeline.S.CachedPlayPosition[i];
    // The active index is 0 or 1, so 1 - a is the other slot: with 1 active, the other is 0.
    const int a = FTimeline.S.ActivePlayerIndex;
    if (Effects.ResyncActive)
        if (IZRL_PooledVideoPlayer* p = FVideoPlayers[a].load())
            p->Resync();
    if (Effects.ResyncOther)
        if (IZRL_PooledVideoPlayer* p = FVideoPlayers[1 - a].load())
            p->Resync();
    if (Effects.LiveStreamBaseTimeReset && FOwningVideoObjectsManager->Services().LiveStreamBaseTimeReset)
        FOwningVideoObjectsManager->Services().LiveStreamBaseTimeReset(FUsedAddress);
}

// With CheckOnly the answer is worked out but no trigger times are offered and no list entry is
// taken over.
bool TZRL_AV_LoopAndPlaylist_Player::TriggerStart(int64_t TriggerStartPosition, int32_t FadeInTimeMS, bool CheckOnly,
                                                  int32_t Interactivity_ListID, int32_t Interactivity_ListIndex) {
    std::lock_guard lock(FPlayer_CS);
    if (!FUsedOriginalStreamingMediaObject_PTR)
        return false;
    std::lock_guard position(FGetPlayPosition_CS);
    TZRL_LoopPlayerTimeline::TTriggerEffects effects;
    // Has to be read before the timeline handles the trigger, which can change IsPlaying.
    const bool started = !FTimeline.S.IsPlaying;
    const bool r = FTimeline.TriggerStart(Snapshot(), TriggerStartPosition, FadeInTimeMS, CheckOnly, Visible(), effects);
    if (r && !CheckOnly)
        OfferTriggerTimes();
    // The list entry is taken over only when the trigger starts a player that wasn't playing. A
    // trigger during playback keeps the earlier entry, so the end is reported to the list that
    // began the run.
    if (r && !CheckOnly && started) {
        FInteractivity_ListID = Interactivity_ListID;
        FInteractivity_ListIndex = Interactivity_ListIndex;
    }
    ApplyTriggerEffects(effects);
    return r;
}

// Unlike start and stop, this needs neither a snapshot nor an original description; the timeline
// decides from its own state.
bool TZRL_AV_LoopAndPlaylist_Player::TriggerPause(int64_t TriggerPausePosition, int32_t FadeOutTimeMS,
                                                  bool IsKTRNETClientMode) {
    (void)IsKTRNETClientMode;
    std::lock_guard lock(FPlayer_CS);
    std::lock_guard position(FGetPlayPosition_CS);
    TZRL_LoopPlayerTimeline::TTriggerEffects effects;
    const bool r = FTimeline.TriggerPause(TriggerPausePosition, FadeOutTimeMS, effects);
    if (r)
        OfferTriggerTimes();
    ApplyTriggerEffects(effects);
    return r;
}

bool TZRL_AV_LoopAndPlaylist_Player::TriggerStop(int64_t TriggerStopPosition, int32_t FadeOutTimeMS) {
    std::lock_guard lock(FPlayer_CS);
    if (!FUsedOriginalStreamingMediaObject_PTR)
        return false;
    std::lock_guard position(FGetPlayPosition_CS);
    TZRL_LoopPlayerTimeline::TTriggerEffects effects;
    // The timeline needs just the description part of the snapshot here, together with whether a
    // picture is visible at the moment.
    const bool r = FTimeline.TriggerStop(Snapshot().D, TriggerStopPosition, FadeOutTimeMS, Visible(), effects);
    if (r)
        OfferTriggerTimes();
    ApplyTriggerEffects(effects);
    return r;
}

void TZRL_AV_LoopAndPlaylist_Player::SetPlayPositionTotal(int64_t Position) {
    std::lock_guard lock(FPlayer_CS);
    if (!FUsedOriginalStreamingMediaObject_PTR)
        return;
    std::lock_guard position(FGetPlayPosition_CS);
    TZRL_LoopPlayerTimeline::TTriggerEffects effects;
    // The result is a bit mask: 1 asks for a resync of the active player, 2 of the other, 3 of
    // both. The direction flag counts a rate of 0 as forward.
    const int resyncs = FTimeline.SetPlayPositionTotal(Snapshot(), Position,
                                                       FPrivatePreparedStreamingMediaObject->PlaybackRate() >= 0, effects);
    ApplyTriggerEffects(effects);
    // Read after the timeline has moved, since a jump can change which player is active; the mask
    // refers to the new one.
    const int a = FTimeline.S.ActivePlayerIndex;
    if (resyncs & 1)
        if (IZRL_PooledVideoPlayer* p = FVideoPlayers[a].load())
            p->Resync();
    if (resyncs & 2)
        if (IZRL_PooledVideoPlayer* p = FVideoPlayers[1 - a].load())
            p->Resync();
}

// Takes no lock and doesn't advance anything: it gives the position of the active player as last
// published. The mask with 1 keeps the index within the two slots.
int64_t TZRL_AV_LoopAndPlaylist_Player::PlayPositionTotal() const {
    return FCachedPlayPosition[FActivePlayerIndex.load() & 1].load();
}

void TZRL_AV_LoopAndPlaylist_Player::SetPlaybackRate(double Rate) {
    std::lock_guard position(FGetPlayPosition_CS);
    const auto& services = FOwningVideoObjectsManager->Services();
    FTimeline.SetPlaybackRate(Rate, services.LiveClockNow ? services.LiveClockNow() : 0);
}

double TZRL_AV_LoopAndPlaylist_Player::PlaybackRate() const {
    // The getter is const but locking changes the mutex, hence the cast.
    auto& self = const_cast<TZRL_AV_LoopAndPlaylist_Player&>(*this);
    std::lock_guard position(self.FGetPlayPosition_CS);
    return FTimeline.S.PlaybackRate;
}

// Returns false without an original description or when the timeline has no answer. The end
// position is optional and written only on success.
bool TZRL_AV_LoopAndPlaylist_Player::CalcTimeUntilNextLoopEndsMS(bool SubtractLocatorFromCommandEnd,
                                                                 int64_t* pStreamingMediaEndPos, int64_t& TimeMS) {
    std::lock_guard position(FGetPlayPosition_CS);
    if (!FUsedOriginalStreamingMediaObject_PTR)
        return false;
    const TZRL_LoopUpdateInput in = Snapshot();
    if (!FTimeline.CalcTimeUntilNextLoopEndsMS(in.D, in.PlayPosition, SubtractLocatorFromCommandEnd, TimeMS))
        return false;
    if (pStreamingMediaEndPos)
        *pStreamingMediaEndPos = in.D.EndPos;
    return true;
}

void TZRL_AV_LoopAndPlaylist_Player::ResetPlayerBaseTimes() {
    std::lock_guard position(FGetPlayPosition_CS);
    FTimeline.ResetPlayerBaseTimes();
}

// Reports the end of the interactivity list entry that started the run. Clearing the ID afterwards
// keeps the same entry from being reported twice; an ID of 0 or less means there is none.
void TZRL_AV_LoopAndPlaylist_Player::EndInteractivityListEntry() {
    std::lock_guard lock(FPlayer_CS);
    if (FInteractivity_ListID > 0 && FOwningVideoObjectsManager->Services().SendClientTriggerEnd)
        FOwningVideoObjectsManager->Services().SendClientTriggerEnd(FInteractivity_ListID, FInteractivity_ListIndex);
    FInteractivity_ListID = 0;
}

// The exchange stores the frame number and returns the previous one in a single step, so of
// several callers in the same frame one gets true. Each eye has its own counter: after the left
// eye has asked for frame 42, another left call gives false, while the first right call still
// gives true.
bool TZRL_AV_LoopAndPlaylist_Player::IsFirstRenderFrameCallThisFrame(bool StereoEyeIndex, int64_t RenderFrameNr) {
    return FIsFirstRenderFrameCallThisFrame_FrameCounter[StereoEyeIndex ? 1 : 0].exchange(RenderFrameNr) != RenderFrameNr;
}

// Keeps a plain pointer to the caller's description. It must stay alive until it is replaced here
// or cleared by ForcePlayerDataUpdate with null.
void TZRL_AV_LoopAndPlaylist_Player::ForceReloadPlayer(TZRL_StreamingMediaDataObject* _UsedStreamingMediaObject) {
    std::lock_guard lock(FPlayer_CS);
    FUsedOriginalStreamingMediaObject_PTR = _UsedStreamingMediaObject;
    TZRL_AV_LoopAndPlaylist_Player_Action expected = FPlayerAction.load();
    // A pending resync is replaced by the reload, but a pending unload stays, though the new
    // description is stored in either case.
    if (expected != avpaUnloadAndFreePlayer) {
        FPlayerAction = avpaReloadPlayer;
        FDoPlayerControlActionEvent.SetEvent();
    }
}

// Replaces whatever request is still pending.
void TZRL_AV_LoopAndPlaylist_Player::ForceUnloadAndFreePlayer() {
    FPlayerAction = avpaUnloadAndFreePlayer;
    FDoPlayerControlActionEvent.SetEvent();
}

// Wakes the action thread only if the source differs from the prepared description. The source is
// just compared here; the resync itself copies from the stored original.
void TZRL_AV_LoopAndPlaylist_Player::ForcePlayerDataUpdate(TZRL_StreamingMediaDataObject* SourceStreamingMediaObject) {
    std::lock_guard lock(FPlayer_CS);
    // A null source detaches the player. The video players lose their description at once, and the
    // resync requested below then finds no original and goes on to unload the player.
    if (!SourceStreamingMediaObject && FUsedOriginalStreamingMediaObject_PTR) {
        FUsedOriginalStreamingMediaObject_PTR = nullptr;
        for (auto& v : FVideoPlayers)
            if (IZRL_PooledVideoPlayer* p = v.load())
                p->AssignDescription(nullptr);
    }
    // Null counts as different, and testing it first keeps it out of the comparison.
    const bool differs = !SourceStreamingMediaObject ||
                         !FPrivatePreparedStreamingMediaObject->SameDataAs(SourceStreamingMediaObject, false, true, true, true);
    // Only a pending reload wins over a resync; an unload stays.
    TZRL_AV_LoopAndPlaylist_Player_Action current = FPlayerAction.load();
    if (differs && current != avpaReloadPlayer && current != avpaUnloadAndFreePlayer) {
        FPlayerAction = avpaResyncPlayer;
        FDoPlayerControlActionEvent.SetEvent();
    }
}

int32_t TZRL_AV_LoopAndPlaylist_Player::LoopsDone() {
    std::lock_guard position(FGetPlayPosition_CS);
    return FTimeline.S.Loop_NumLoopsDone;
}

int64_t TZRL_AV_LoopAndPlaylist_Player::TotalPlayingTime() {
    std::lock_guard position(FGetPlayPosition_CS);
    return FTimeline.S.CachedTotalPlayingTime;
}

int32_t TZRL_AV_LoopAndPlaylist_Player::NumLoops() const { return FPrivatePreparedStreamingMediaObject->Loop_NumLoops; }

// Hands out a copy, so the caller can read it as one consistent state after the lock is gone.
TZRL_LoopPlayerState TZRL_AV_LoopAndPlaylist_Player::State() {
    std::lock_guard position(FGetPlayPosition_CS);
    return FTimeline.S;
}

// ---------------------------------------------------------------------------
// The loop player list

TZRL_AV_LoopAndPlaylistPlayerlist::~TZRL_AV_LoopAndPlaylistPlayerlist() { TakeAll().clear(); }

// The list becomes the owner. The exclusive lock waits without a limit, unlike the shared locks of
// the readers, which give up after 10 seconds.
void TZRL_AV_LoopAndPlaylistPlayerlist::AddPlayer(std::unique_ptr<TZRL_AV_LoopAndPlaylist_Player> aPlayer) {
    std::unique_lock lock(FLock);
    for (const auto& p : FList)
        if (p.get() == aPlayer.get())
            return;
    FList.push_back(std::move(aPlayer));
}

// Gives ownership back to the caller, so that the player is destroyed outside the list lock. Its
// destructor waits for the action thread, which would otherwise block the whole list. A null or
// unlisted player gives null.
std::unique_ptr<TZRL_AV_LoopAndPlaylist_Player>
TZRL_AV_LoopAndPlaylistPlayerlist::RemovePlayer(TZRL_AV_LoopAndPlaylist_Player* aPlayer) {
    if (!aPlayer)
        return nullptr;
    std::unique_lock lock(FLock);
    for (auto it = FList.begin(); it != FList.end(); ++it)
        if (it->get() == aPlayer) {
            // Moved out before the erase, which would otherwise destroy the player right here.
            auto owned = std::move(*it);
            FList.erase(it);
            return owned;
        }
    return nullptr;
}

// Compares addresses without using the player, so the pointer may belong to one already freed.
// False also means that the list couldn't be locked in time.
bool TZRL_AV_LoopAndPlaylistPlayerlist::FindPlayer(TZRL_AV_LoopAndPlaylist_Player* aPlayer) {
    std::shared_lock lock(FLock, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::milliseconds(10000)))
        return false;
    for (const auto& p : FList)
        if (p.get() == aPlayer)
            return true;
    return false;
}

// The shared lock ends with the return, so the pointer itself doesn't keep the player in the list
// or alive. Null stands for an index out of range as well as for a lock timeout.
TZRL_AV_LoopAndPlaylist_Player* TZRL_AV_LoopAndPlaylistPlayerlist::GetAVLoopAndPlaylistPlayer(int32_t Index) {
    std::shared_lock lock(FLock, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::milliseconds(10000)))
        return nullptr;
    return Index >= 0 && Index < int32_t(FList.size()) ? FList[size_t(Index)].get() : nullptr;
}

// 0 can mean an empty list or a lock timeout.
int32_t TZRL_AV_LoopAndPlaylistPlayerlist::Count() {
    std::shared_lock lock(FLock, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::milliseconds(10000)))
        return 0;
    return int32_t(FList.size());
}

// Call Unlock only after this has returned true, and on the same thread. While the lock is held,
// adding and removing players has to wait.
bool TZRL_AV_LoopAndPlaylistPlayerlist::Lock() { return FLock.try_lock_shared_for(std::chrono::milliseconds(10000)); }

void TZRL_AV_LoopAndPlaylistPlayerlist::Unlock() { FLock.unlock_shared(); }

// The result tells whether the list could be locked, not whether every player was visited: a
// visitor that returns false ends the walk and the result is still true. Visitors run under the
// shared lock and mustn't add or remove players, since the exclusive lock would wait for their
// own.
bool TZRL_AV_LoopAndPlaylistPlayerlist::ForEach(const std::function<bool(TZRL_AV_LoopAndPlaylist_Player*)>& Visit) {
    std::shared_lock lock(FLock, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::milliseconds(10000)))
        return false;
    for (const auto& p : FList)
        if (!Visit(p.get()))
            break;
    return true;
}

// Empties the list under the lock and leaves the destruction to the caller, after the lock is
// released. The list's destructor clears its players this way.
std::vector<std::unique_ptr<TZRL_AV_LoopAndPlaylist_Player>> TZRL_AV_LoopAndPlaylistPlayerlist::TakeAll() {
    std::unique_lock lock(FLock);
    return std::move(FList);
}

} // namespace marlith
