#pragma once

// The playback device of the media player window: opens a media file (or the
// audio tracks of a CD drive), plays, pauses, stops without rewinding, seeks
// and reports its mode, position and length in milliseconds.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace marlith {

enum class TMediaPlayerMode : uint8_t { NotReady, Stopped, Playing, Recording, Seeking, Paused, Open };

class TMediaPlayerDevice {
public:
    virtual ~TMediaPlayerDevice() = default;
    // Opens a media file; false (not ready) when it does not play.
    virtual bool OpenFile(const QString& FileName) = 0;
    // Opens the CD in a drive ("/dev/sr0"); its tracks are then listed.
    virtual bool OpenCD(const QString& Drive) = 0;
    virtual void Close() = 0;
    virtual TMediaPlayerMode Mode() = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // Stops where it is (no rewinding).
    virtual void Stop() = 0;
    virtual int64_t Position() = 0;
    virtual void SetPosition(int64_t MS) = 0;
    virtual int64_t Length() = 0;
    // Tracks: a file is one track starting at 0.
    virtual int Tracks() = 0;
    virtual int64_t TrackPosition(int Track) = 0; // 1-based
    virtual void Eject() = 0;
    virtual void CloseDoor() = 0;
};

// Plays media files through GStreamer; AudioSink names the sink element
// (empty: the system's audio output). CDs are reported not ready.
std::unique_ptr<TMediaPlayerDevice> CreateGstMediaPlayerDevice(const QString& AudioSink = QString());

// The device the media player window uses; without a factory the GStreamer one.
using TMediaPlayerDeviceFactory = std::function<std::unique_ptr<TMediaPlayerDevice>()>;
void SetMediaPlayerDeviceFactory(TMediaPlayerDeviceFactory Factory);
std::unique_ptr<TMediaPlayerDevice> CreateMediaPlayerDevice();

} // namespace marlith
