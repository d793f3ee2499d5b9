#pragma once

// The end of a WAV or MP3 export pipeline: an appsink whose buffers this
// filter writes into the file at their byte offsets. In WAV mode the audio
// lies behind room for the RIFF header, which is written at offset 0 when
// the stream stops; in MP3 mode the encoded bytes start at offset 0.

#include "platform/gst/GstAppStreams.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace marlith {

enum TZRL_DS_DestFilterMode : uint8_t { fmWAV, fmMP3 };

class TZRL_DS_DestFilter {
public:
    // Result is 0 when the sink element could be made.
    explicit TZRL_DS_DestFilter(int32_t& Result);
    ~TZRL_DS_DestFilter();

    TZRL_DS_DestFilterMode FilterMode() const { return FFilterMode; }
    void SetFilterMode(TZRL_DS_DestFilterMode Value) { FFilterMode = Value; }
    // The element to link the audio (or the encoder's output) to.
    const gst::TElementPtr& Element() const;

    // Whether the filter takes a stream of these caps: raw audio, MPEG audio
    // or video.
    static bool CheckInputType(const QString& Caps);

    // Opens the file (emptied) and keeps room for the header: the format
    // block's size + 28 bytes in WAV mode, none in MP3 mode. False (with the
    // reason in Error) when the file cannot be written.
    bool StartStreaming(const QString& FileName, const QByteArray& FormatBlock, QString* Error = nullptr);
    // One buffer of the stream, written at its offset; false (and nothing
    // counted) when it cannot be written or the file would pass its size
    // limit. Runs on the streaming thread.
    bool Transform(const uint8_t* Data, int64_t Size);
    // Completes the file: in WAV mode the header goes to offset 0 and a pad
    // byte behind an odd count of data bytes. False when the header could
    // not be written or a buffer was refused.
    bool StopStreaming(QString* Error = nullptr);

    int64_t WavData() const { return FWavData.load(); }
    int64_t HeaderSize() const { return FHeader; }
    // The largest WAV file: its RIFF size (file bytes - 8) is 32-bit.
    int64_t MaxWaveFileBytes() const { return FMaxWaveFileBytes; }
    void SetMaxWaveFileBytes(int64_t Value) { FMaxWaveFileBytes = Value; }
    // The error of a refused buffer (empty while none was refused).
    QString StreamError() const;

    // The RIFF header for a format block and a count of data bytes (the
    // file's size counting the pad byte behind an odd count).
    static QByteArray WaveHeader(const QByteArray& FormatBlock, int64_t DataBytes);

private:
    TZRL_DS_DestFilterMode FFilterMode = fmWAV;
    std::atomic<int64_t> FWavData{0};
    int64_t FHeader = 0;
    int64_t FMaxWaveFileBytes = int64_t(0xFFFFFFFFu) + 8;
    QByteArray FFormatBlock;
    QFile FFile;
    mutable std::mutex FLock;
    QString FStreamError;
    std::unique_ptr<gst::TAppSinkReader> FSink;
};

} // namespace marlith
