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
class TZRL_VideoTextureOutput;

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
    // The renderer draws frame by frame, each frame waited for by a caller.
    virtual bool WaitForUpdatedAndWaiting() const { return false; }
    // The render device can draw now.
    virtual bool DeviceIfReady() const { return true; }
    // The media manager's playback rate.
    virtual double MediaPlaybackRate() const { return 1.0; }
    // The renderer's throttle: true when it takes the stream's frame times
    // (ms) to pace its frames by.
    virtual bool SlowDownRendering(uint32_t& CheckTime, float AverageFrameMS, float FrameMS, int32_t Reserved) {
        (void)CheckTime;
        (void)AverageFrameMS;
        (void)FrameMS;
        (void)Reserved;
        return false;
    }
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
    // The multibuffer ran short of memory: the video engine frees what it
    // can (the renderer's pending releases, else half of every
    // multibuffer); the bytes freed.
    virtual int64_t Multibuffer_FreeMemory() { return 0; }
    virtual bool Multibuffer_IsFillingStartToEndPosition() const { return false; }

    // Frame timing. A player that is no video player (the default) takes
    // every frame at once; a video player holds each until its stream
    // position reaches it.
    virtual bool IsVideoPlayer() const { return false; }
    // The player's status is playing.
    virtual bool StatusIsPlaying() const { return true; }
    // The stream position the frames are timed against, 100-ns units.
    virtual int64_t CalcActualStreamPosition(bool CalledFromReceive) {
        (void)CalledFromReceive;
        return 0;
    }
    virtual double CurrentPlaybackRate() const { return 1.0; }
    virtual double CachedActualStreamSpeed() const { return 1.0; }
    virtual int64_t Multibuffer_ActualStartPosition() const { return 0; }
    virtual void SetMultibuffer_ActualStartPosition(int64_t Value) { (void)Value; }
    virtual int64_t Multibuffer_ActualEndPosition() const { return 0; }
    virtual int64_t Multibuffer_PositionOffset_Ist() const { return 0; }
    // The video objects manager's synced player is this one.
    virtual bool IsCurrentlySyncedPlayer() const { return false; }
    virtual void SetCurrentlySyncedPlayer() {}

    // Frame rendering (render thread).
    // The texture output the frames are drawn into; nullptr: none.
    virtual TZRL_VideoTextureOutput* VideoTextureOutput() { return nullptr; }
    // The player is open and ready for its frames to be drawn.
    virtual bool ReadyForRendering() { return false; }
    virtual bool HasLoopParent() const { return false; }
    virtual bool IsPlayingVorwards() { return true; }
    // Direct mode: the frame handed over last, taken once.
    virtual std::shared_ptr<TZRL_VideoSampleData> TakeBackBufferPendingUpload() { return nullptr; }
    // Direct mode: a frame was handed over and not taken yet.
    virtual bool HasBackBufferPendingUpload() { return false; }
    // The play position last computed, 100-ns units.
    virtual int64_t CachedCalcActualPlayPosition() const { return 0; }
    // The description's start and end on the timeline, 100-ns units.
    virtual void DescriptionRange(int64_t& StartPos, int64_t& EndPos) const {
        StartPos = 0;
        EndPos = 0;
    }
    virtual bool Multibuffer_IsPositionReallyInBuffer(int64_t Position) {
        (void)Position;
        return true;
    }
    virtual double VideoAvgRasterTimeFromMediaMS() const { return 40.0; }
    virtual int64_t CurrentPlayFromPosMS() const { return 0; }
    virtual int64_t CurrentPlayToPosMS() const { return 0; }
    virtual int64_t Multibuffer_ActualLength() const { return 0; }
    virtual QString FrameBlendingTechniqueName() const { return QString(); }
    virtual void SetRenderInfoStr(const QString& Text) { (void)Text; }
    virtual void AddVideoInfoText(const QString& Text, bool Reset) {
        (void)Text;
        (void)Reset;
    }
};

} // namespace marlith
