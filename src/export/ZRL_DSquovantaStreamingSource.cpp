/*
 * Describes the export's picture and sound as GStreamer caps and pushes the run's blocks into one
 * video and one audio appsrc. The formats live in the filter and the pins read them there, so each
 * setter that changes a format makes its pin apply caps and queue limit anew. A delivery picks its
 * pin, waits for the pipeline to ask, checks the block against the current format, corrects its
 * times under the pin's mutex and pushes it. Run arms the waits and Stop releases them; a push
 * refused during a run stays in its pin and turns away later deliveries.
 */
#include "export/ZRL_DSquovantaStreamingSource.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace marlith {

// ----- the wave format ---------------------------------------------------

TZRL_WaveFormatExtensible TZRL_WaveFormatExtensible::FromWaveFormat(const TWaveFormat& Format) {
    TZRL_WaveFormatExtensible f;
    f.wFormatTag = 0xFFFE;
    f.nChannels = uint16_t(Format.Channels);
    f.nSamplesPerSec = uint32_t(Format.SampleRate);
    f.wBitsPerSample = uint16_t(Format.BitsPerSample);
    f.nBlockAlign = uint16_t(Format.BlockAlign());
    f.nAvgBytesPerSec = uint32_t(Format.BytesPerSecond());
    f.cbSize = 22;
    f.wValidBitsPerSample = uint16_t(Format.BitsPerSample);
    // A mixer format without a speaker mask gets the default one of its channel count, so the
    // extensible block names its speakers.
    f.dwChannelMask = Format.ChannelMask ? Format.ChannelMask : DefaultChannelMask(Format.Channels);
    f.SubFormatIsFloat = Format.IsFloat;
    return f;
}

// Sizes and rates stay as they are, since both forms count them alike. Stereo int16 at 44,100 Hz
// becomes tag 1 with no extra bytes; the same at 48,000 Hz keeps tag 0xFFFE and its 22 extra
// bytes.
void TZRL_WaveFormatExtensible::ReduceToPlainPcmWhenPossible() {
    if (nChannels <= 2 && wBitsPerSample <= 16 && nSamplesPerSec <= 44100 && !IsFloat()) {
        SubFormatIsFloat = false;
        wFormatTag = 1;
        cbSize = 0;
    }
}

QByteArray TZRL_WaveFormatExtensible::FormatBlock() const {
    const int size = wFormatTag == 1 ? 16 : (wFormatTag == 0xFFFE ? 40 : 18);
    // All three block sizes are filled in one zeroed 40-byte buffer and cut at the end, because
    // they share the offsets of the first 16 bytes.
    QByteArray b(40, '\0');
    uchar* p = reinterpret_cast<uchar*>(b.data());
    qToLittleEndian<uint16_t>(wFormatTag, p + 0);
    qToLittleEndian<uint16_t>(nChannels, p + 2);
    qToLittleEndian<uint32_t>(nSamplesPerSec, p + 4);
    qToLittleEndian<uint32_t>(nAvgBytesPerSec, p + 8);
    qToLittleEndian<uint16_t>(nBlockAlign, p + 12);
    qToLittleEndian<uint16_t>(wBitsPerSample, p + 14);
    // Only the extensible form has bytes behind this field; another plain tag stores 0 here
    // whatever cbSize holds.
    if (size >= 18)
        qToLittleEndian<uint16_t>(wFormatTag == 0xFFFE ? cbSize : 0, p + 16);
    if (size == 40) {
        qToLittleEndian<uint16_t>(wValidBitsPerSample, p + 18);
        qToLittleEndian<uint32_t>(dwChannelMask, p + 20);
        // The sub-format GUID {0000000x-0000-0010-8000-00AA00389B71}.
        static const uchar tail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        // The x of the GUID is 3 for float and 1 for PCM, the same numbers as the plain tags. It
        // is written as a little-endian number, while the tail already lies in file order.
        qToLittleEndian<uint32_t>(SubFormatIsFloat ? 3 : 1, p + 24);
        std::memcpy(p + 28, tail, sizeof tail);
    }
    b.truncate(size);
    return b;
}

// Samples of 8 bits are unsigned in a WAV file and so U8; wider integers are signed, so 24 bits
// give S24LE. Float of another width than 64 bits is named F32LE.
QString TZRL_WaveFormatExtensible::Caps() const {
    QString format;
    if (IsFloat())
        format = wBitsPerSample == 64 ? QStringLiteral("F64LE") : QStringLiteral("F32LE");
    else if (wBitsPerSample == 8)
        format = QStringLiteral("U8");
    else
        format = QStringLiteral("S%1LE").arg(wBitsPerSample);
    QString caps = QStringLiteral("audio/x-raw,format=%1,layout=interleaved,rate=%2,channels=%3")
                       .arg(format)
                       .arg(nSamplesPerSec)
                       .arg(nChannels);
    // GStreamer wants the speakers named from three channels on. A plain tag carries no mask of
    // its own, so it gets the default one.
    if (nChannels > 2) {
        const uint32_t mask = wFormatTag == 0xFFFE && dwChannelMask ? dwChannelMask : DefaultChannelMask(nChannels);
        caps += QStringLiteral(",channel-mask=(bitmask)0x%1").arg(mask, 0, 16);
    }
    return caps;
}

// ----- video formats -----------------------------------------------------

QString ExportRawVideoFormatName(uint32_t Format) {
    // Direct3D names its packed formats from the highest bit down; in memory
    // (little-endian) blue comes first.
    switch (Format) {
    case ExportFormat_R8G8B8: return QStringLiteral("BGR");
    case ExportFormat_A8R8G8B8: return QStringLiteral("BGRA");
    case ExportFormat_X8R8G8B8: return QStringLiteral("BGRx");
    case ExportFormat_A2R10G10B10: return QStringLiteral("BGR10A2_LE");
    case ExportFormat_YUY2: return QStringLiteral("YUY2");
    // SetVideoSourceFormat takes the empty name as the sign of a format it must refuse.
    default: return QString();
    }
}

namespace {
// An unknown number also counts as 32 bits here, so the test has to be made by name and not by bit
// count.
int32_t BitCountOf(uint32_t Format) {
    switch (Format) {
    case ExportFormat_YUY2: return 16;
    case ExportFormat_R8G8B8: return 24;
    default: return 32;
    }
}
} // namespace

// Example: 853 pixels of R8G8B8 are 2559 bytes and give a stride of 2560. A negative width counts
// as 0.
int64_t ExportRawVideoStride(uint32_t Format, int32_t Width) {
    const int64_t row = int64_t(BitCountOf(Format)) / 8 * std::max(Width, 0);
    return (row + 3) / 4 * 4;
}

// ----- the pin -----------------------------------------------------------

TZRL_quovantaStreamingSourceOutputPin::TZRL_quovantaStreamingSourceOutputPin(
    TZRL_quovantaStreamingSourceFilter& Filter, int32_t PinNumber, bool IsVideoPin)
    : FFilter(Filter), FPinNumber(PinNumber), FIsVideoPin(IsVideoPin),
      FSource(QStringLiteral("KTR quovantaStreamingSource") + QString::number(PinNumber)) {}

// The lock is the one under which DeliverTo moves the times. Start and end are locked separately,
// so a pair read by two calls may stem from two different buffers.
int64_t TZRL_quovantaStreamingSourceOutputPin::TimeStart() const {
    std::lock_guard<std::mutex> g(FCurrentSampleAccessMutex);
    return FTimeStart;
}
void TZRL_quovantaStreamingSourceOutputPin::SetTimeStart(int64_t Value) {
    std::lock_guard<std::mutex> g(FCurrentSampleAccessMutex);
    FTimeStart = Value;
}
int64_t TZRL_quovantaStreamingSourceOutputPin::TimeEnd() const {
    std::lock_guard<std::mutex> g(FCurrentSampleAccessMutex);
    return FTimeEnd;
}
void TZRL_quovantaStreamingSourceOutputPin::SetTimeEnd(int64_t Value) {
    std::lock_guard<std::mutex> g(FCurrentSampleAccessMutex);
    FTimeEnd = Value;
}

// At least 1, because ApplyCaps divides by this value.
void TZRL_quovantaStreamingSourceOutputPin::SetAvgTimePerFrame(int64_t Value) {
    FAvgTimePerFrame = std::max<int64_t>(Value, 1);
    ApplyCaps();
}

int64_t TZRL_quovantaStreamingSourceOutputPin::BitRate() const {
    return FIsVideoPin ? FVideoBitRate : int64_t(FFilter.FAudioFormat.nAvgBytesPerSec) * 8;
}

// For audio this changes the byte rate inside the filter's shared format, and with it BufferSize,
// which is computed from that rate.
void TZRL_quovantaStreamingSourceOutputPin::SetBitRate(int64_t Value) {
    if (FIsVideoPin)
        FVideoBitRate = Value;
    else
        FFilter.FAudioFormat.nAvgBytesPerSec = uint32_t(Value / 8);
    ApplyCaps();
}

QString TZRL_quovantaStreamingSourceOutputPin::Caps() const {
    if (!FIsVideoPin)
        return FFilter.FAudioFormat.Caps();
    const QRect r = FFilter.FVideoRect;
    int64_t num = 10000000, den = std::max<int64_t>(FAvgTimePerFrame, 1);
    // A frame time in whole 100-ns units rounds the rate: 30 fps become
    // 10000000/333333, which MPEG encoders refuse. A rate within 0.01 % of
    // a whole number, or of a whole number × 1000/1001 (29.97), is named
    // exactly.
    const double fps = double(num) / double(den);
    // Example: 333333 units are 30.00003 fps, within 0.003 of 30, and become 30/1.
    if (const double n = std::round(fps); n >= 1 && std::fabs(fps - n) < fps * 1e-4) {
        num = int64_t(n);
        den = 1;
    } else if (const double m = std::round(fps * 1.001); m >= 1 && std::fabs(fps - m / 1.001) < fps * 1e-4) {
        // Example: 333667 units are 29.97 fps; times 1.001 that rounds to 30, so the rate becomes
        // 30000/1001.
        num = int64_t(m) * 1000;
        den = 1001;
    }
    // Another rate stays an exact fraction in lowest terms: 800000 units (12.5 fps) become 25/2.
    const int64_t g = std::gcd(num, den);
    num /= g;
    den /= g;
    return QStringLiteral("video/x-raw,format=%1,width=%2,height=%3,framerate=%4/%5,pixel-aspect-ratio=1/1")
        .arg(ExportRawVideoFormatName(FFilter.FVideoSourceFormat))
        .arg(std::max(r.width(), 1))
        .arg(std::max(r.height(), 1))
        .arg(num)
        .arg(den);
}

// Rows count in steps of 64 bytes here but are pushed in steps of 4, so callers may hand in frames
// with wider padding. For 1366 pixels of R8G8B8 (4098 bytes) the limit counts 4160 per row and the
// pushed buffer has 4100.
int64_t TZRL_quovantaStreamingSourceOutputPin::BufferSize() const {
    if (FIsVideoPin) {
        const int64_t row = FFilter.VideoRowBytes();
        return std::max<int64_t>((row + 63) / 64 * 64 * std::max(FFilter.FVideoRect.height(), 0), 1);
    }
    const TZRL_WaveFormatExtensible& f = FFilter.FAudioFormat;
    // The audio length is rounded to whole sample frames, so that a float length cannot cut one
    // apart: 0.1 s at 176,400 bytes per second give 17,640 bytes, or 4410 frames of 4.
    const int64_t frame = std::max<int64_t>(int64_t(f.wBitsPerSample) / 8 * f.nChannels, 1);
    return std::max<int64_t>(
        frame * std::llround(double(f.nAvgBytesPerSec) * FFilter.FAudioBufferSizeInSeconds / double(frame)), 1);
}

void TZRL_quovantaStreamingSourceOutputPin::ResetTimes() {
    std::lock_guard<std::mutex> g(FCurrentSampleAccessMutex);
    // With -1 as the previous start, a first buffer at time 0 passes the rising-time rule of
    // DeliverTo; with 0 it would be moved to 1 ms.
    FLastTimeStart = -1;
    FTimeStart = 0;
    FTimeEnd = 0;
}

void TZRL_quovantaStreamingSourceOutputPin::ApplyCaps() {
    FSource.SetCaps(Caps());
    // Muxers interleave by time and wait for the other stream: avimux
    // writes sound up to half a second ahead of the pictures, so the
    // pictures of that half second (and two more) queue here while the run
    // delivers the sound that lets them go. Sound queues two blocks.
    int64_t buffers = 2;
    // Rounded up to whole pictures: at 400000 units per frame 15 are added, which makes 17 in all.
    if (FIsVideoPin)
        buffers += (6000000 + FAvgTimePerFrame - 1) / FAvgTimePerFrame;
    FSource.SetMaxBytes(uint64_t(BufferSize()) * uint64_t(buffers));
}

// ----- the filter --------------------------------------------------------

TZRL_quovantaStreamingSourceFilter::TZRL_quovantaStreamingSourceFilter(int32_t& Result) {
    // Both pins keep a reference to this filter and read its formats in ApplyCaps; the member
    // initialisers have set those before this body runs.
    FVideoPin = std::make_unique<TZRL_quovantaStreamingSourceOutputPin>(*this, 0, true);
    FAudioPin = std::make_unique<TZRL_quovantaStreamingSourceOutputPin>(*this, 1, false);
    Result = FVideoPin->Element() && FAudioPin->Element() ? ExportS_OK : ExportE_OUTOFMEMORY;
    FVideoPin->ApplyCaps();
    FAudioPin->ApplyCaps();
    // Nothing runs yet: a delivery waits for its bound and fails.
    FVideoPin->FSource.Rearm();
    FAudioPin->FSource.Rearm();
}

TZRL_quovantaStreamingSourceFilter::~TZRL_quovantaStreamingSourceFilter() {
    // Frees a delivery that still waits; after an earlier Stop it does nothing.
    Stop();
}

void TZRL_quovantaStreamingSourceFilter::SetVideoSourceFormat(uint32_t Value) {
    if (ExportRawVideoFormatName(Value).isEmpty())
        return;
    FVideoSourceFormat = Value;
    FVideoPin->ApplyCaps();
}

void TZRL_quovantaStreamingSourceFilter::SetVideoRect(const QRect& Value) {
    FVideoRect = Value;
    FVideoPin->ApplyCaps();
}

void TZRL_quovantaStreamingSourceFilter::SetAudioFormat(const TZRL_WaveFormatExtensible& Value) {
    FAudioFormat = Value;
    // Reduced before the caps are applied, so AudioFormat may afterwards give tag 1 although the
    // caller passed the extensible form.
    FAudioFormat.ReduceToPlainPcmWhenPossible();
    FAudioPin->ApplyCaps();
}

void TZRL_quovantaStreamingSourceFilter::SetAudioBufferSizeInSeconds(float Value) {
    FAudioBufferSizeInSeconds = Value;
    FAudioPin->ApplyCaps();
}

int32_t TZRL_quovantaStreamingSourceFilter::VideoBitCount() const {
    return BitCountOf(FVideoSourceFormat);
}

// The bytes of the pixels alone, without padding; ExportRawVideoStride gives the padded row.
int64_t TZRL_quovantaStreamingSourceFilter::VideoRowBytes() const {
    return int64_t(VideoBitCount()) / 8 * std::max(FVideoRect.width(), 0);
}

int32_t TZRL_quovantaStreamingSourceFilter::ResetLastResult() {
    const int32_t audio = FAudioPin->LastResult();
    const int32_t result = audio != 0 ? audio : FLastResult.load();
    FAudioPin->SetLastResult(0);
    FLastResult.store(0);
    return result;
}

int32_t TZRL_quovantaStreamingSourceFilter::Run() {
    // The old errors have to go first, since DeliverTo turns every block away while its pin holds
    // one. Rearm undoes the Release of an earlier Stop.
    FLastResult.store(0);
    FVideoPin->SetLastResult(0);
    FAudioPin->SetLastResult(0);
    FVideoPin->FSource.Rearm();
    FAudioPin->FSource.Rearm();
    FRunning.store(true);
    return ExportS_OK;
}

int32_t TZRL_quovantaStreamingSourceFilter::Stop() {
    // FRunning falls before the waits are released, so a push that fails because of this stop is
    // not kept as the pin's error. A second call finds it false and returns.
    if (!FRunning.exchange(false))
        return ExportS_OK;
    FVideoPin->FSource.Release();
    FAudioPin->FSource.Release();
    FVideoPin->SetLastResult(0);
    return ExportS_OK;
}

// Both streams end together, as a muxer completes its file only after all of its inputs have
// ended.
void TZRL_quovantaStreamingSourceFilter::EndOfStream() {
    FVideoPin->FSource.EndOfStream();
    FAudioPin->FSource.EndOfStream();
}

int32_t TZRL_quovantaStreamingSourceFilter::DeliverNewData(const void* Data, int64_t DataSize, int64_t DataStride,
                                                           bool IsVideoData, int64_t aTimeStart, int64_t aTimeEnd) {
    // Refused before any wait. DataStride matters for video only.
    if (!Data || DataSize <= 0 || FLastResult.load() != 0)
        return ExportE_INVALIDARG;
    return DeliverTo(IsVideoData ? *FVideoPin : *FAudioPin, Data, DataSize, DataStride, aTimeStart, aTimeEnd);
}

int32_t TZRL_quovantaStreamingSourceFilter::DeliverTo(TZRL_quovantaStreamingSourceOutputPin& Pin, const void* Data,
                                                      int64_t DataSize, int64_t DataStride, int64_t aTimeStart,
                                                      int64_t aTimeEnd) {
    // A stored error is returned as it is; a wait that ran out gives ExportE_PENDING and is not
    // stored, so the caller may deliver again.
    auto pending = [&Pin] { return Pin.LastResult() < 0 ? Pin.LastResult() : ExportE_PENDING; };
    if (Pin.LastResult() != 0)
        return pending();
    if (Pin.FSource.WaitForNeedData(FWaitBoundMS) != gst::TAppSource::TWait::Asked)
        return pending();

    const uint8_t* src = static_cast<const uint8_t*>(Data);
    size_t size = 0;
    std::function<void(uint8_t*)> fill;
    if (Pin.IsVideoPin()) {
        const int64_t height = std::max(FVideoRect.height(), 0);
        const int64_t rowBytes = VideoRowBytes();
        const int64_t stride = ExportRawVideoStride(FVideoSourceFormat, FVideoRect.width());
        // The shorter of both rows: a longer one would run into the next row of the target or past
        // the caller's data.
        const int64_t copy = std::min(DataStride, rowBytes);
        if (height <= 0 || DataSize > Pin.BufferSize())
            return ExportE_POINTER;
        // The caller's frame must hold every row it claims.
        if (DataStride <= 0 || copy <= 0 || (height - 1) * DataStride + copy > DataSize)
            return ExportE_INVALIDARG;
        size = size_t(stride * height);
        // Frames come top row first, as raw pictures are stored: rows keep
        // their order; one block when the layouts agree.
        fill = [=](uint8_t* Dest) {
            // A frame whose last row lacks its padding is smaller than stride * height; copying it
            // in one block would read behind its end, so it goes row by row.
            if (DataStride == stride && DataSize >= stride * height) {
                std::memcpy(Dest, src, size_t(stride * height));
                return;
            }
            // Rows may be shorter than the stride, and the bytes they leave must not stay
            // undefined.
            std::memset(Dest, 0, size_t(stride * height));
            for (int64_t i = 0; i < height; ++i)
                std::memcpy(Dest + i * stride, src + i * DataStride, size_t(copy));
        };
    } else {
        if (DataSize > Pin.BufferSize())
            return ExportE_BUFFER_OVERFLOW;
        size = size_t(DataSize);
    }

    int64_t start, end;
    {
        std::lock_guard<std::mutex> g(Pin.FCurrentSampleAccessMutex);
        // A negative time keeps the pin's own. The previous start then equals the new one and the
        // rule below moves it on by 1 ms.
        if (aTimeStart >= 0)
            Pin.FTimeStart = aTimeStart;
        if (aTimeEnd >= 0)
            Pin.FTimeEnd = aTimeEnd;
        // Start times rise by at least 1 ms, and every buffer lasts at least
        // 1 ms: muxers refuse buffers whose times do not move on.
        if (Pin.FLastTimeStart >= Pin.FTimeStart)
            Pin.FTimeStart = Pin.FLastTimeStart + 10000;
        // Example: after a start of 400000, another block for 400000 to 410000 goes out as 410000
        // to 420000.
        Pin.FLastTimeStart = Pin.FTimeStart;
        if (Pin.FTimeStart >= Pin.FTimeEnd)
            Pin.FTimeEnd = Pin.FTimeStart + 10000;
        // Copied out under the lock, so that the push below, which may take long, runs without
        // holding it.
        start = Pin.FTimeStart;
        end = Pin.FTimeEnd;
    }
    int flow = 0;
    if (Pin.IsVideoPin()) {
        // The pin counts in 100-ns units and GStreamer in nanoseconds, hence the factor 100.
        flow = Pin.FSource.Push(size, fill, start * 100, (end - start) * 100);
    } else {
        // A sound block goes out in pieces of at most one frame's time: a
        // muxer interleaves by time and takes the next frame only while it
        // holds sound up to it.
        const TZRL_WaveFormatExtensible& f = FAudioFormat;
        const int64_t frameBytes = std::max<int64_t>(f.nBlockAlign, 1);
        const int64_t pieceTime = std::min<int64_t>(FVideoPin->AvgTimePerFrame(), 400000);
        // At 44,100 Hz stereo int16 and 400000 units a piece has 1764 frames or 7056 bytes, so a
        // block of 17,640 bytes goes out as 7056, 7056 and 3528. The lower bound of one frame
        // keeps the loop moving when the frame time is very short.
        const int64_t pieceBytes =
            std::max<int64_t>(frameBytes, int64_t(f.nSamplesPerSec) * pieceTime / 10000000 * frameBytes);
        for (int64_t offset = 0; offset < DataSize && flow == 0; offset += pieceBytes) {
            const int64_t bytes = std::min(pieceBytes, DataSize - offset);
            // Both ends are computed from the byte offset within the whole block, so each piece
            // ends exactly where the next one begins and rounding does not add up.
            const int64_t pieceStart = start + (end - start) * offset / DataSize;
            const int64_t pieceEnd = start + (end - start) * (offset + bytes) / DataSize;
            flow = Pin.FSource.Push(
                size_t(bytes), [src, offset, bytes](uint8_t* Dest) { std::memcpy(Dest, src + offset, size_t(bytes)); },
                pieceStart * 100, std::max<int64_t>(pieceEnd - pieceStart, 1) * 100);
        }
    }
    if (flow != 0) {
        // A refused buffer while running is the pin's error from now on.
        if (FRunning.load())
            Pin.SetLastResult(ExportE_FAIL);
        return ExportE_FAIL;
    }
    return ExportS_OK;
}

} // namespace marlith
