#pragma once

// Recording fakes of the renderer device and the player as the video render
// filter sees them.

#include "media/ZRL_VideoRenderFilter.h"

#include <QRect>
#include <mutex>
#include <set>
#include <vector>

namespace marlith::test {

class TFakeVideoDevice final : public IZRL_VideoRenderFilterDevice {
public:
    std::set<D3DFORMAT> FFormats{D3DFMT_L8, D3DFMT_L16, D3DFMT_A8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5};
    int32_t FKeepFreeMB = 500;
    bool IsSupportedVideoTextureFormat(D3DFORMAT Format) const override { return FFormats.count(Format) > 0; }
    int32_t VideoMultibufferKeepRAMFreeMB() const override { return FKeepFreeMB; }
};

class TFakeVideoPlayer final : public IZRL_VideoRenderFilterPlayer {
public:
    mutable std::mutex FLock;
    std::vector<int64_t> FUploads; // start times of the back buffer's pending uploads
    std::vector<QRect> FAdjusted;
    int FRemoved = 0;
    int FEndReached = 0;
    int64_t FSeek = 0;
    TZRL_VideoSampleDataPtr FLast;

    bool FHasBackBuffer = true;

    int64_t SeekedActualPosition() const override { return FSeek; }
    bool HasVideoBackBuffer() const override { return FHasBackBuffer; }
    void SetBackBufferPendingUpload(const TZRL_VideoSampleDataPtr& Data) override {
        std::lock_guard lock(FLock);
        FUploads.push_back(Data->FStartTime);
        FLast = Data;
    }
    void AdjustVideoBackBufferData(const QRect& Rect) override {
        std::lock_guard lock(FLock);
        FAdjusted.push_back(Rect);
    }
    void RemoveVideoRendererReference(TZRL_VideoRenderFilter*) override { ++FRemoved; }
    void Multibuffer_RendererSignalsEndPositionReached() override { ++FEndReached; }
    size_t Uploads() const {
        std::lock_guard lock(FLock);
        return FUploads.size();
    }
};

} // namespace marlith::test
