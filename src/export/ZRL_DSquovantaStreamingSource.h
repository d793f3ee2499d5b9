#pragma once

// The program's own source of an export pipeline: rendered frames and mixed
// sound handed in by the export run, one at a time, into two appsrc
// elements (pin 0 video, pin 1 audio). The run waits until the pipeline asks
// for the next buffer, so data flows at the pace of the export, not of a
// clock. Time stamps come from the run and always rise.

#include "audio/Audio_Types.h"
#include "platform/gst/GstAppStreams.h"

#include <QByteArray>
#include <QRect>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace marlith {

// Result codes of the export filters (the values the run logs).
inline constexpr int32_t ExportS_OK = 0;
inline constexpr int32_t ExportS_FALSE = 1;
inline constexpr int32_t ExportE_FAIL = int32_t(0x80004005u);
inline constexpr int32_t ExportE_POINTER = int32_t(0x80004003u);
inline constexpr int32_t ExportE_INVALIDARG = int32_t(0x80070057u);
inline constexpr int32_t ExportE_PENDING = int32_t(0x8000000Au);
inline constexpr int32_t ExportE_UNEXPECTED = int32_t(0x8000FFFFu);
inline constexpr int32_t ExportE_NOINTERFACE = int32_t(0x80004002u);
inline constexpr int32_t ExportE_BUFFER_OVERFLOW = int32_t(0x80040218u);
inline constexpr int32_t ExportE_OUTOFMEMORY = int32_t(0x8007000Eu);
// The Direct3D format numbers of the frames the source takes.
inline constexpr uint32_t ExportFormat_R8G8B8 = 20;
inline constexpr uint32_t ExportFormat_A8R8G8B8 = 21;
inline constexpr uint32_t ExportFormat_X8R8G8B8 = 22;
inline constexpr uint32_t ExportFormat_A2R10G10B10 = 35;
inline constexpr uint32_t ExportFormat_YUY2 = 0x32595559u;

// The 40-byte extensible wave format of the export's audio.
struct TZRL_WaveFormatExtensible {
    uint16_t wFormatTag = 0xFFFE; // 1 plain PCM, 3 float, 0xFFFE extensible
    uint16_t nChannels = 2;
    uint32_t nSamplesPerSec = 44100;
    uint32_t nAvgBytesPerSec = 176400;
    uint16_t nBlockAlign = 4;
    uint16_t wBitsPerSample = 16;
    uint16_t cbSize = 22;
    uint16_t wValidBitsPerSample = 16;
    uint32_t dwChannelMask = 3;
    bool SubFormatIsFloat = false; // else PCM

    // The extensible form of a mixer format.
    static TZRL_WaveFormatExtensible FromWaveFormat(const TWaveFormat& Format);
    // Plain PCM (tag 1) when the format allows it: at most 2 channels, 16
    // bits and 44,100 samples per second, not float.
    void ReduceToPlainPcmWhenPossible();
    bool IsFloat() const { return wFormatTag == 3 || (wFormatTag == 0xFFFE && SubFormatIsFloat); }
    // The format block as a file stores it: 16 bytes for plain PCM, 18 for
    // another plain tag, 40 for the extensible form.
    QByteArray FormatBlock() const;
    // The caps of raw interleaved audio in this format.
    QString Caps() const;
};

class TZRL_quovantaStreamingSourceFilter;

class TZRL_quovantaStreamingSourceOutputPin {
public:
    TZRL_quovantaStreamingSourceOutputPin(TZRL_quovantaStreamingSourceFilter& Filter, int32_t PinNumber,
                                          bool IsVideoPin);
    int32_t PinNumber() const { return FPinNumber; }
    bool IsVideoPin() const { return FIsVideoPin; }
    QString PinName() const { return QStringLiteral("Out") + QString::number(FPinNumber); }
    // The pin's element for the pipeline.
    const gst::TElementPtr& Element() const { return FSource.Element(); }
    int32_t LastResult() const { return FLastResult.load(); }
    void SetLastResult(int32_t Value) { FLastResult.store(Value); }
    int64_t TimeStart() const;
    void SetTimeStart(int64_t Value);
    int64_t TimeEnd() const;
    void SetTimeEnd(int64_t Value);
    // 100-ns units per frame (video).
    int64_t AvgTimePerFrame() const { return FAvgTimePerFrame; }
    void SetAvgTimePerFrame(int64_t Value);
    // Bits per second: video as set, audio 8 x the bytes per second.
    int64_t BitRate() const;
    void SetBitRate(int64_t Value);
    // The caps the pin offers now.
    QString Caps() const;
    // The bytes one buffer may hold: video rows rounded up to 64 bytes,
    // audio the buffer length of the filter.
    int64_t BufferSize() const;
    // Back to the start of a stream: times at 0, no previous start.
    void ResetTimes();

private:
    friend class TZRL_quovantaStreamingSourceFilter;
    void ApplyCaps();

    TZRL_quovantaStreamingSourceFilter& FFilter;
    int32_t FPinNumber;
    bool FIsVideoPin;
    std::atomic<int32_t> FLastResult{0};
    mutable std::mutex FCurrentSampleAccessMutex;
    int64_t FLastTimeStart = -1, FTimeStart = 0, FTimeEnd = 0;
    int64_t FAvgTimePerFrame = 400000;
    int64_t FVideoBitRate = 0;
    gst::TAppSource FSource;
};

class TZRL_quovantaStreamingSourceFilter {
public:
    // Result is 0 when both pins' elements could be made.
    explicit TZRL_quovantaStreamingSourceFilter(int32_t& Result);
    ~TZRL_quovantaStreamingSourceFilter();

    TZRL_quovantaStreamingSourceOutputPin& VideoPin() { return *FVideoPin; }
    TZRL_quovantaStreamingSourceOutputPin& AudioPin() { return *FAudioPin; }
    QString SourceName() const { return FSourceName; }

    uint32_t VideoSourceFormat() const { return FVideoSourceFormat; }
    // A format of the table; any other number keeps the current one.
    void SetVideoSourceFormat(uint32_t Value);
    QRect VideoRect() const { return FVideoRect; }
    void SetVideoRect(const QRect& Value);
    const TZRL_WaveFormatExtensible& AudioFormat() const { return FAudioFormat; }
    void SetAudioFormat(const TZRL_WaveFormatExtensible& Value);
    float AudioBufferSizeInSeconds() const { return FAudioBufferSizeInSeconds; }
    void SetAudioBufferSizeInSeconds(float Value);

    // Bytes per pixel and row bytes of the current video format.
    int32_t VideoBitCount() const;
    int64_t VideoRowBytes() const;

    // The audio pin's error when it has one, else the filter's; clears both.
    int32_t ResetLastResult();
    // Hands one frame (IsVideoData) or one audio block to its pin: waits at
    // most the wait bound for the pipeline to ask, then copies the data into
    // one buffer with the pin's times. Times of -1 keep the pin's times.
    int32_t DeliverNewData(const void* Data, int64_t DataSize, int64_t DataStride, bool IsVideoData,
                           int64_t aTimeStart, int64_t aTimeEnd);
    // The pipeline is to run: clears the stored errors and arms the waits.
    int32_t Run();
    // The pipeline stops: every wait ends at once.
    int32_t Stop();
    bool Running() const { return FRunning.load(); }
    // Ends both streams (after the last data).
    void EndOfStream();
    // How long a delivery waits for the pipeline (60,000 ms in the program).
    int WaitBoundMS() const { return FWaitBoundMS; }
    void SetWaitBoundMS(int Value) { FWaitBoundMS = Value; }

private:
    friend class TZRL_quovantaStreamingSourceOutputPin;
    int32_t DeliverTo(TZRL_quovantaStreamingSourceOutputPin& Pin, const void* Data, int64_t DataSize,
                      int64_t DataStride, int64_t aTimeStart, int64_t aTimeEnd);

    QString FSourceName = QStringLiteral("KTR-sourcefilter");
    uint32_t FVideoSourceFormat = ExportFormat_R8G8B8;
    std::atomic<int32_t> FLastResult{0};
    QRect FVideoRect;
    TZRL_WaveFormatExtensible FAudioFormat;
    float FAudioBufferSizeInSeconds = 1.0f;
    int FWaitBoundMS = 60000;
    std::atomic<bool> FRunning{false};
    std::unique_ptr<TZRL_quovantaStreamingSourceOutputPin> FVideoPin, FAudioPin;
};

// The row bytes of a raw GStreamer picture of that format and width (rows
// padded to 4 bytes).
int64_t ExportRawVideoStride(uint32_t Format, int32_t Width);
// The GStreamer format name of a source format ("BGR", "BGRA", "BGRx",
// "BGR10A2_LE", "YUY2"); empty for an unknown number.
QString ExportRawVideoFormatName(uint32_t Format);

} // namespace marlith
