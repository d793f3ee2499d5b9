/*
 * Answers a pooled player's calls without decoding or drawing: a test sets the public fields, and
 * the overrides reply from them or with fixed values. Some calls leave traces in those fields,
 * such as counters or the last texture and description given. Players built on the same call list
 * append their ids to it, so its order is the order of rendering across players.
 */
#pragma once

// A pooled video player that records what the video objects manager asks of
// it: the frame calls of all players in one list, and how often it was told
// to work out its stream position again.

#include "media/ZRL_VideoOnTexture_Object.h"

#include <atomic>
#include <vector>

namespace marlith::test {

class TRecordingVideoPlayer final : public IZRL_PooledVideoPlayer {
public:
    // Calls is borrowed and written to without a null check, so the list must exist until the
    // player's last RenderNewFrame.
    TRecordingVideoPlayer(int32_t ID, std::vector<int32_t>* Calls) : FID(ID), FCalls(Calls) {}
    int32_t FID;
    std::vector<int32_t>* FCalls;
    std::atomic<bool> FEnabled{false};
    bool FReady = false, FHasFilter = true, FSynced = false, FGraph = false;
    int32_t FAddress = -1;
    QString FName, FSourceDescr = QStringLiteral("clip.mkv"), FInfo = QStringLiteral("25 fps");
    TZRL_StreamingMediaDataObject* FDescription = nullptr;
    gl::TTextureHandle FTexture;
    // The WaitTime passed to each RenderNewFrame, one entry per call; the caller's variable is
    // left as it was.
    std::vector<int32_t> FWaitSeen;
    HRESULT FRenderResult = 0;

    int32_t ID() const override { return FID; }
    void SetEnabled(bool Value, bool) override { FEnabled = Value; }
    bool GetEnabled() override { return FEnabled; }
    bool Ready() override { return FReady; }
    // Follows FEnabled, so an enabled player counts as loaded even while FReady is still false.
    bool Loaded() override { return FEnabled; }
    bool Destroy() override { return true; }
    // Rebuilds the name too, replacing one set by SetPlayerName: address 2 on the player with id 7
    // gives "Videoplayer[Address: 2, GID: 7]".
    void SetAssignedAddress(int32_t A) override {
        FAddress = A;
        FName = QStringLiteral("Videoplayer[Address: %1, GID: %2]").arg(A).arg(FID);
    }
    int32_t AssignedAddress() const override { return FAddress; }
    void SetPlayerName(const QString& V) override { FName = V; }
    QString PlayerName() const override { return FName; }
    void SetUseMultibufferEngine(bool) override {}
    bool UseMultibufferEngine() const override { return false; }
    void AssignDescription(TZRL_StreamingMediaDataObject* D) override { FDescription = D; }
    HRESULT SetDestTexture(gl::TTextureHandle V, bool) override {
        FTexture = V;
        return 0;
    }
    bool AddDestTexture(gl::TTextureHandle, bool) override { return true; }
    bool OwnStreamsVideo() const override { return true; }
    bool MeantToStreamAudio() const override { return false; }
    QString FUsedVideoFilter;
    int FReloads = 0;
    QString FirstUsedVideoFilter() const override { return FUsedVideoFilter; }
    bool HasGraph() override { return FGraph; }
    void SetPLayerGraphEnabled(bool) override {}
    // Answers at once whatever the timeout; while a test keeps FGraph true, the graph counts as
    // not released.
    bool WaitForIdleAndGraphReleased(int64_t) override { return !FGraph; }
    void Resync() override {}
    void ForceResync(bool) override {}
    void TriggerUpdateStreamingMediaDataObject() override {}
    int PositionCalcs = 0;
    int64_t CalcActualStreamPosition(bool) override {
        ++PositionCalcs;
        return 0;
    }
    void SetNeedsVideoReLoad() override { ++FReloads; }
    // Gives 0 when ready and 1 when not, the reverse of Ready's bool.
    int32_t SyncVideo(bool, uint32_t) override { return FReady ? 0 : 1; }
    bool HasRenderFilter() override { return FHasFilter; }
    // Both lists are written before FRenderResult is returned, so a call made to fail is recorded
    // as well.
    HRESULT RenderNewFrame(int32_t& WaitTime, bool, float) override {
        FCalls->push_back(FID);
        FWaitSeen.push_back(WaitTime);
        return FRenderResult;
    }
    void RenderNewFrameFinish() override {}
    bool FilterDelayed() override { return false; }
    bool IsCurrentlySyncedPlayer() const override { return FSynced; }
    void FilterResetIsInSync(bool) override {}
    bool FilterIsInSyncEventSet(uint32_t) override { return true; }
    bool FilterGetIsInSync(int64_t) override { return true; }
    void ForceCheckWaitForRenderTime() override {}
    int64_t Multibuffer_ClearHalfBufferToFreeRAM(int64_t& MinPos) override {
        MinPos = 0;
        return 0;
    }
    void SetMultibufferRangeEmptyAt(int64_t) override {}
    void* FindFilterByName(const QString&) override { return nullptr; }
    bool Infos_Lock() override { return true; }
    void Infos_Unlock() override {}
    QString CurrentSourceNameDescr() const override { return FSourceDescr; }
    QString GetVideoInfoStr() override { return FInfo; }
};

} // namespace marlith::test
