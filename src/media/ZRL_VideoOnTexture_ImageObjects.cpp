// The video engine's side of the image objects: players taken back when an
// object unloads, and the media descriptions the objects compare.

#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_MediaStreamInfos.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/ZRL_VideoOnTexture_Object.h"

#include <algorithm>

namespace marlith {

// Takes the caller's pointer by reference and clears it before the overload with flags stops the
// player, so the object no longer holds the player while it is being stopped. A second call with
// the same variable finds nullptr and does nothing.
void TGlobal_VideoObjectsManager::StopVideoOnTexturePlayer(IZRL_PooledVideoPlayer*& Player) {
    IZRL_PooledVideoPlayer* player = Player;
    Player = nullptr;
    if (player)
        StopVideoOnTexturePlayer(player, false, true);
}

// Same hand-over as for a pooled player: the caller's variable is already nullptr when the stop
// begins, and an empty one is accepted.
void TGlobal_VideoObjectsManager::Stop_AV_LoopAndPlaylist_Player(TZRL_AV_LoopAndPlaylist_Player*& Player) {
    TZRL_AV_LoopAndPlaylist_Player* player = Player;
    Player = nullptr;
    if (player)
        Stop_AV_LoopAndPlaylist_Player(player, true, true);
}

// LoopPlayerAlive is asked before the pointer is dereferenced, so a caller may pass a loop player
// the manager no longer has; the call then does nothing.
void TGlobal_VideoObjectsManager::ForcePlayerDataUpdate(TZRL_AV_LoopAndPlaylist_Player* Player,
                                                        TZRL_StreamingMediaDataObject* Media) {
    if (Player && Media && LoopPlayerAlive(Player))
        Player->ForcePlayerDataUpdate(Media);
}

void TGlobal_VideoObjectsManager::ForcePlayerDataUpdate(IZRL_PooledVideoPlayer* Player,
                                                        TZRL_StreamingMediaDataObject* Media) {
    if (!Player || !Media)
        return;
    // The player keeps a pointer to the description it plays: after an
    // update in place the object's values may carry another record, and the
    // one the player knew can be gone with its command.
    std::lock_guard surface(Player->FSurfaceAccessLock);
    // The description is assigned first, so the update and the resync are both requested with the
    // new one in place. All three calls share one hold of the surface lock.
    Player->AssignDescription(Media);
    Player->TriggerUpdateStreamingMediaDataObject();
    Player->ForceResync(true);
}

IZRL_PooledVideoPlayer* TGlobal_VideoObjectsManager::StartVideoOnTexturePlayer(TZRL_StreamingMediaDataObject* Media,
                                                                              gl::TTextureHandle Texture,
                                                                              int32_t Address, void* Object,
                                                                              bool DontStretchToTextureExtents) {
    return StartVideoOnTexturePlayer(Media, Texture, Address, Object, DontStretchToTextureExtents, QString());
}

TZRL_AV_LoopAndPlaylist_Player* TGlobal_VideoObjectsManager::Start_AV_LoopAndPlaylist_Player(
    TZRL_StreamingMediaDataObject* Media, gl::TTextureHandle Texture, int32_t Address, void* Object,
    bool DontStretchToTextureExtents) {
    return Start_AV_LoopAndPlaylist_Player(Media, Texture, Address, Object, DontStretchToTextureExtents, QString());
}

// The surface lock is taken here, around the call, whereas the loop player's counterpart below
// checks that its player is alive and takes no lock itself.
void TGlobal_VideoObjectsManager::AddDestTexture(IZRL_PooledVideoPlayer* Player, gl::TTextureHandle Texture,
                                                 bool DontStretchToTextureExtents) {
    if (!Player)
        return;
    std::lock_guard surface(Player->FSurfaceAccessLock);
    Player->AddDestTexture(Texture, DontStretchToTextureExtents);
}

void TGlobal_VideoObjectsManager::AddDestTextureData(TZRL_AV_LoopAndPlaylist_Player* Player,
                                                     gl::TTextureHandle Texture, bool DontStretchToTextureExtents) {
    // A loop player the manager has freed meanwhile is not touched.
    if (Player && LoopPlayerAlive(Player))
        Player->AddDestTextureData(Texture, DontStretchToTextureExtents);
}

// Collects the values into a result of its own; without a description the caller gets TMediaFacts
// as constructed.
TZRL_ImageObjectMediaServices::TMediaFacts TGlobal_VideoObjectsManager::MediaFacts(TZRL_StreamingMediaDataObject* Media) {
    TMediaFacts facts;
    if (!Media)
        return facts;
    facts.StreamVideo = Media->StreamVideo();
    facts.StreamAudio = Media->StreamAudio();
    facts.UseLiveClock = Media->UseLiveClock;
    facts.SourceName = Media->SourceName();
    facts.SourceNameEmpty = facts.SourceName.isEmpty();
    facts.VideoAspectRatio = Media->VideoAspectRatio();
    // The size is looked up only when a video stream is chosen, that is, when its index is not
    // negative. Without an informator or stream entry, width and height keep their initial values.
    if (TZRL_MediaInformator* info = Media->MediaInformator(); info && facts.StreamVideo)
        if (TZRL_MediaStreamInfos* stream = info->GetVideoStreamInfos(Media->VideoSourceIndex())) {
            // The lock spans the check and the read, so the rectangle belongs to the infos just
            // checked. It is copied out, and the arithmetic runs after the unlock.
            stream->Lock();
            stream->CheckStreamInfos();
            const TRect rect = stream->VideoRect();
            stream->UnLock();
            // An inverted rectangle counts as empty: Left 0 and Right 1920 give 1920, while Left
            // 100 and Right 40 give -60, which becomes 0.
            facts.VideoWidth = std::max(0, int32_t(rect.Right - rect.Left));
            facts.VideoHeight = std::max(0, int32_t(rect.Bottom - rect.Top));
        }
    return facts;
}

bool TGlobal_VideoObjectsManager::SameMediaDescriptions(TZRL_StreamingMediaDataObject* A,
                                                        TZRL_StreamingMediaDataObject* B,
                                                        bool OnlyCompareReloadRelevantComponents) {
    // Two missing descriptions count as the same, one missing against one present as different.
    if (!A || !B)
        return A == B;
    // This comes before the pointer comparison on purpose: even a description compared with itself
    // answers false once the source behind its name has changed.
    if (!A->SourceNameIdentStr_IsUpToDate() || !B->SourceNameIdentStr_IsUpToDate())
        return false;
    // Video settings and source identities are compared, audio settings are not, so a pure volume
    // change leaves two descriptions the same here.
    return A == B || A->SameDataAs(B, OnlyCompareReloadRelevantComponents, true, false, true);
}

// The answer is dropped. For a stream address asked on the main thread the look may still be
// running on return, so the streams need not be known yet.
void TGlobal_VideoObjectsManager::CheckForUpdate(TZRL_StreamingMediaDataObject* Media) {
    if (Media)
        Media->CheckForUpdate();
}

} // namespace marlith
