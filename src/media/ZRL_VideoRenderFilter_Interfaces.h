#pragma once

// What the video render filter needs of the renderer device and of the
// player that owns it. The render objects and the video players implement
// these; tests use recording fakes.

#include "platform/gl/RenderTypes.h"

#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>

namespace marlith {

struct TZRL_VideoSampleData;
class TZRL_VideoRenderFilter;

// The renderer as the filter sees it: which texture formats it can take for
// video, its size limits and its memory reserve for the multibuffer.
class IZRL_VideoRenderFilterDevice {
public:
    virtual ~IZRL_VideoRenderFilterDevice() = default;
    virtual bool IsSupportedVideoTextureFormat(D3DFORMAT Format) const = 0;
    // Keep FOURCC formats as texture formats (the device converts).
    virtual bool PreferSurfaceTransfer() const { return false; }
    virtual int32_t MaxTextureWidth() const { return 16384; }
    virtual int32_t MaxTextureHeight() const { return 16384; }
    virtual bool TexturesSquareOnly() const { return false; }
    virtual int32_t VideoMultibufferKeepRAMFreeMB() const { return 500; }
    virtual bool InfoMode() const { return false; }
};

// The player that owns the filter.
class IZRL_VideoRenderFilterPlayer {
public:
    virtual ~IZRL_VideoRenderFilterPlayer() = default;
    // A video player running without a clock (a live source).
    virtual bool IsClockless() const { return false; }
    // The position of the player's last seek, 100-ns units.
    virtual int64_t SeekedActualPosition() const { return 0; }
    // Direct mode: the prepared frame becomes back buffer 0's pending upload.
    virtual void SetBackBufferPendingUpload(const std::shared_ptr<TZRL_VideoSampleData>& Data) = 0;
    // Whether the first back buffer exists yet; frames are refused before.
    virtual bool HasVideoBackBuffer() const { return true; }
    // The picture size changed while running.
    virtual void AdjustVideoBackBufferData(const QRect& SourceRect) { (void)SourceRect; }
    virtual void RemoveVideoRendererReference(TZRL_VideoRenderFilter* Filter) { (void)Filter; }
    virtual void Multibuffer_RendererSignalsEndPositionReached() {}
    virtual bool Multibuffer_IsFillingStartToEndPosition() const { return false; }
};

} // namespace marlith
