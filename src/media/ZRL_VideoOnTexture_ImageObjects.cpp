// The video engine's side of the image objects: players taken back when an
// object unloads, and the media descriptions the objects compare.

#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/ZRL_VideoOnTexture_Object.h"

namespace marlith {

void TGlobal_VideoObjectsManager::StopVideoOnTexturePlayer(IZRL_PooledVideoPlayer*& Player) {
    IZRL_PooledVideoPlayer* player = Player;
    Player = nullptr;
    if (player)
        StopVideoOnTexturePlayer(player, false, true);
}

void TGlobal_VideoObjectsManager::Stop_AV_LoopAndPlaylist_Player(TZRL_AV_LoopAndPlaylist_Player*& Player) {
    TZRL_AV_LoopAndPlaylist_Player* player = Player;
    Player = nullptr;
    if (player)
        Stop_AV_LoopAndPlaylist_Player(player, true, true);
}

void TGlobal_VideoObjectsManager::ForcePlayerDataUpdate(TZRL_AV_LoopAndPlaylist_Player* Player,
                                                        TZRL_StreamingMediaDataObject* Media) {
    if (Player && Media && LoopPlayerAlive(Player))
        Player->ForcePlayerDataUpdate(Media);
}

TZRL_ImageObjectMediaServices::TMediaFacts TGlobal_VideoObjectsManager::MediaFacts(TZRL_StreamingMediaDataObject* Media) {
    TMediaFacts facts;
    if (!Media)
        return facts;
    facts.StreamVideo = Media->StreamVideo();
    facts.StreamAudio = Media->StreamAudio();
    facts.UseLiveClock = Media->UseLiveClock;
    facts.SourceNameEmpty = Media->SourceName().isEmpty();
    return facts;
}

bool TGlobal_VideoObjectsManager::SameMediaDescriptions(TZRL_StreamingMediaDataObject* A,
                                                        TZRL_StreamingMediaDataObject* B,
                                                        bool OnlyCompareReloadRelevantComponents) {
    if (!A || !B)
        return A == B;
    if (!A->SourceNameIdentStr_IsUpToDate() || !B->SourceNameIdentStr_IsUpToDate())
        return false;
    return A == B || A->SameDataAs(B, OnlyCompareReloadRelevantComponents, true, false, true);
}

void TGlobal_VideoObjectsManager::CheckForUpdate(TZRL_StreamingMediaDataObject* Media) {
    if (Media)
        Media->CheckForUpdate();
}

} // namespace marlith
