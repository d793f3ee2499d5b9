#pragma once

// The program's own video sink element "ktrvideorenderer": a base sink that
// hands each decoded frame to a client (the video render filter of the media
// layer) instead of drawing it. It offers its own buffer pool to the decoder
// and lets the client judge every format. No GStreamer header is included.

#include "platform/gst/GstPlatform.h"

#include <cstdint>
#include <memory>

namespace marlith::gst {

// One frame as the sink got it: planes in the order the client asked for
// (I420 arrives with its chroma planes swapped, as YV12), stream time in
// 100-ns units (-1 when the buffer has none).
struct TVideoFrameView {
    static constexpr int MaxPlanes = 4;
    const uint8_t* Planes[MaxPlanes] = {};
    int32_t Strides[MaxPlanes] = {};
    int32_t RowBytes[MaxPlanes] = {}; // bytes of picture in one row of the plane
    int32_t Rows[MaxPlanes] = {};
    int32_t PlaneCount = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int64_t StreamTime = -1;
    int64_t Duration = -1;
    bool Discontinuity = false;
    // Decoded only to reach a later frame: never shown.
    bool DecodeOnly = false;
};

// A frame held by reference: its buffer stays mapped, and out of its pool,
// until the last holder lets it go. Nothing is copied.
class THeldFrame {
public:
    virtual ~THeldFrame() = default;
    const TVideoFrameView& View() const { return FView; }

protected:
    TVideoFrameView FView;
};

// What the sink asks of its owner. Calls come from the streaming thread
// (frames, caps, pool) and from the pipeline's caller (state, unlock).
class IVideoSinkClient {
public:
    virtual ~IVideoSinkClient() = default;
    // Judges (Store false) or takes (Store true) the caps of the input.
    virtual bool SinkCaps(const TCapsStructure& Caps, bool Store) = 0;
    // The number of buffers the sink's pool holds for a request of Requested.
    virtual int32_t SinkPoolBufferCount(int32_t Requested) = 0;
    // Judges a configuration of the sink's pool: Count and Size come in as
    // asked and go out as granted; Align is in bytes (0 or a power of two),
    // Prefix the bytes asked for before the picture. False refuses it.
    virtual bool SinkPoolConfig(int32_t& Count, uint32_t& /*Size*/, uint32_t /*Align*/, uint32_t Prefix) {
        Count = Count < 1 ? 1 : Count;
        return Prefix == 0;
    }
    // One frame; false stops the stream with an error.
    virtual bool SinkFrame(const TVideoFrameView& Frame) = 0;
    // One frame the client may keep without copying; by default it is
    // handed over as a view.
    virtual bool SinkHeldFrame(const std::shared_ptr<const THeldFrame>& Frame) { return SinkFrame(Frame->View()); }
    // After a frame was handed over while playing (and for the prerolled
    // frame once playing starts), the streaming thread waits here until the
    // client wants the next one. Paused: the sink goes back to paused, it
    // completes the pause and asks again once playing; Unlocked: a flush or
    // stop released the wait.
    enum class TWaitResult : uint8_t { Done, Paused, Unlocked };
    virtual TWaitResult SinkWaitForRenderTime() { return TWaitResult::Done; }
    // The sink starts or stops playing (paused to playing and back).
    virtual void SinkRunning(bool Running) { (void)Running; }
    // How long a decoder waits for a buffer of the sink's pool to come back
    // from the render side, and what the client is told when that ran out
    // (the decoder then gets a buffer of its own, outside the pool).
    virtual int32_t SinkBufferWaitMS() { return 100000; }
    virtual void SinkBufferWaitTimedOut() {}
    // Leave any wait of SinkFrame at once (flush, stop); SinkUnlockStop
    // allows waiting again. From a flush's start to its stop the sink's
    // pool is flushing as well, so a decoder waiting for a free buffer
    // returns.
    virtual void SinkUnlock() {}
    virtual void SinkUnlockStop() {}
    virtual void SinkEndOfStream() {}
    virtual void SinkFlush() {}
    // Called when the sink goes from ready to paused and back.
    virtual void SinkStart() {}
    virtual void SinkStop() {}
};

// The element's factory name and the plugin that holds it.
inline constexpr const char* VideoRendererFactoryName = "ktrvideorenderer";

// Registers the element (rank none: autoplugging never picks it) in a static
// plugin; later calls answer the first result.
bool RegisterVideoRendererElement();
// Sets (or clears with nullptr) the client of a "ktrvideorenderer"; false for
// any other element. The client must outlive the element or be cleared first.
bool SetVideoRendererClient(const TElementPtr& Element, IVideoSinkClient* Client);
// Posts the element message "video-size-changed" with width and height.
bool PostVideoSizeChanged(const TElementPtr& Element, int32_t Width, int32_t Height);

} // namespace marlith::gst
