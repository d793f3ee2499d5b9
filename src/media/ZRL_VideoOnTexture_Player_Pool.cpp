// The video player as the video objects manager keeps it in its pool: its
// description, its graph and its renderer filter as the manager's passes use
// them.

#include "media/ZRL_VideoOnTexture_Player.h"

namespace marlith {

void TZRL_VideoOnTexture_Player::AssignDescription(TZRL_StreamingMediaDataObject* Description) {
    std::lock_guard lock(FAssigned_StreamingMediaDataObject_CS);
    SetAssignedStreamingMediaDataObject(Description);
    if (Description && FOwn)
        FOwn->CopyDataFrom(Description, true, true, false);
}

bool TZRL_VideoOnTexture_Player::OwnStreamsVideo() const { return FOwn && FOwn->StreamVideo(); }

QString TZRL_VideoOnTexture_Player::FirstUsedVideoFilter() const {
    // The description does not name its decoder before the graph is built;
    // an unknown decoder reloads with every codec change.
    return QString();
}

bool TZRL_VideoOnTexture_Player::HasGraph() {
    // The player thread makes and releases its pipeline under the source
    // lock; the pool asks from the main thread.
    {
        std::lock_guard lock(FSourceCS);
        if (FGraph)
            return true;
    }
    return !FPlayerIdleAndGraphReleasedEvent.IsSet();
}

int32_t TZRL_VideoOnTexture_Player::SyncVideo(bool SetUnSync, uint32_t WaitForNewState) {
    (void)WaitForNewState;
    if (!Ready())
        return 1;
    if (SetUnSync) {
        if (FZRL_VideoRenderer)
            FZRL_VideoRenderer->ResetIsInSync(true);
        FResyncEvent.SetEvent();
    }
    return 0;
}

HRESULT TZRL_VideoOnTexture_Player::RenderNewFrame(int32_t& WaitTime, bool FullRepaint, float RenderBlendfactor) {
    return FZRL_VideoRenderer ? FZRL_VideoRenderer->RenderNewFrame(WaitTime, FullRepaint, RenderBlendfactor) : S_FALSE;
}

void TZRL_VideoOnTexture_Player::RenderNewFrameFinish() {
    if (FZRL_VideoRenderer)
        FZRL_VideoRenderer->RenderNewFrameFinish();
}

void TZRL_VideoOnTexture_Player::FilterResetIsInSync(bool Reset) {
    if (FZRL_VideoRenderer)
        FZRL_VideoRenderer->ResetIsInSync(Reset);
}

bool TZRL_VideoOnTexture_Player::FilterIsInSyncEventSet(uint32_t WaitingTime) {
    return FZRL_VideoRenderer && FZRL_VideoRenderer->IsInSyncEventSet(WaitingTime);
}

bool TZRL_VideoOnTexture_Player::FilterGetIsInSync(int64_t RefPosition) {
    (void)RefPosition;
    return FZRL_VideoRenderer && FZRL_VideoRenderer->GetIsInSync();
}

int64_t TZRL_VideoOnTexture_Player::Multibuffer_ClearHalfBufferToFreeRAM(int64_t& MinPosInBuffer) {
    if (!FZRL_VideoRenderer)
        return 0;
    TZRL_MultibufferSampleList& list = FZRL_VideoRenderer->Multibuffer();
    const int64_t freed = list.ClearHalfBufferToFreeRAM();
    MinPosInBuffer = list.MinPosInBuffer();
    return freed;
}

int64_t TZRL_VideoOnTexture_Player::Multibuffer_FreeMemory() {
    return FVideoObjectsManager ? FVideoObjectsManager->Multibuffer_ClearHalfBufferToFreeRAM() : 0;
}

void TZRL_VideoOnTexture_Player::SetMultibufferRangeEmptyAt(int64_t Position) {
    FMultibuffer_ActualStartPosition = Position;
    FMultibuffer_ActualEndPosition = Position;
}

void* TZRL_VideoOnTexture_Player::FindFilterByName(const QString& FilterName) {
    if (!FGraph)
        return nullptr;
    // The element itself, which the graph holds: the wrapper made for the
    // lookup goes with it.
    gst::TElementPtr e = FGraph->ElementByName(FilterName);
    return e ? e->Native() : nullptr;
}

} // namespace marlith
