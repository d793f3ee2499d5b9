#pragma once

// The program's own network-stream source "ktrurlsource" (long name "KTR
// URLStreamingSource"): a bin around a URI decoder that offers each decoded
// stream it keeps as a source pad "Out" + the stream's number: raw audio as
// it comes, raw video as YUY2, 32-bit RGB, RGB565 or RGB555. Opening finds
// the streams (the bin runs on its own until they are known) and leaves
// the bin in the state of its parent; when the bin later pauses, the
// decoder opens the stream again and its streams go to the same pads. No
// GStreamer header is included.

#include "platform/gst/GstPlatform.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace marlith::gst {

inline constexpr const char* URLSourceFactoryName = "ktrurlsource";

// Registers the element with the process's registry (once).
bool RegisterURLSourceElement();

// What the source tells its owner; calls come from the decoder's and the
// streams' threads.
class IURLSourceClient {
public:
    virtual ~IURLSourceClient() = default;
    // A buffering message of the decoder: percent, and the time left in ms
    // (-1: not known).
    virtual void URLSourceBuffering(int32_t Percent, int64_t LeftMS) = 0;
    // The bin changed state (any transition).
    virtual void URLSourceStateChanged() = 0;
    // A buffer leaves the video pad of stream Number; Running: the bin is
    // playing.
    virtual void URLSourceVideoDelivered(int32_t Number, bool Running) = 0;
};
// The element keeps the client as long as it lives (nil: none).
bool SetURLSourceClient(const TElementPtr& Element, std::shared_ptr<IURLSourceClient> Client);
std::shared_ptr<IURLSourceClient> URLSourceClient(const TElementPtr& Element);

// A stream the last open found.
struct TURLSourceStream {
    int32_t Number = 0;
    bool Video = false;
    bool Kept = false; // it has a pad
    QString Caps; // as decoded
};

// Opens Uri: first lets go of what a previous open made, then runs the
// decoder until it has found every stream (at most TimeoutMS), makes a pad
// per kept stream and goes back to its parent's state (ready without one).
// False with the reason in Error when no stream was found in time, the
// decoder failed or no stream is kept; nothing is left open then. Abort
// (nil: none) is asked every 50 ms while the decoder looks for streams: a
// true answer ends the open at once, as failed (a slow address must not
// hold an owner that is going away for the whole time-out).
bool URLSourceOpen(const TElementPtr& Element, const QString& Uri, int32_t TimeoutMS,
                   std::vector<TURLSourceStream>& Streams, QString* Error = nullptr,
                   const std::function<bool()>& Abort = {});
// Lets go of the decoder, the pads and the converters of the last open.
void URLSourceRelease(const TElementPtr& Element);
// Whether the element has a decoder (an open that succeeded, not released).
bool URLSourceIsOpen(const TElementPtr& Element);

} // namespace marlith::gst
