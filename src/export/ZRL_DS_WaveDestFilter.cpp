/*
 * Takes the encoded or raw stream from the end of a pipeline and writes it to a file, either as
 * plain bytes or, in mode fmWAV, behind a RIFF header. StartStreaming must come first, because a
 * block arriving with no file open is refused; the sink then hands its blocks to Transform, and
 * StopStreaming completes the header and closes the file. FLock guards the file and the error text
 * across these calls. The first stream error sticks and blocks later data until the next start.
 */
#include "export/ZRL_DS_WaveDestFilter.h"

#include <QtEndian>

namespace marlith {

// Result becomes 0 when the sink has its element, otherwise a negative code. The callback keeps
// this object's address, so the object must outlive the sink's deliveries.
TZRL_DS_DestFilter::TZRL_DS_DestFilter(int32_t& Result) {
    FSink = std::make_unique<gst::TAppSinkReader>(
        QStringLiteral("KTR Destination filter"),
        [this](const uint8_t* Data, size_t Size, int64_t) { return Transform(Data, int64_t(Size)); });
    Result = FSink->Element() ? 0 : int32_t(0x8007000Eu);
}

TZRL_DS_DestFilter::~TZRL_DS_DestFilter() = default;

const gst::TElementPtr& TZRL_DS_DestFilter::Element() const {
    return FSink->Element();
}

// Compares only the start of the caps text, so "audio/x-raw, rate=48000" passes.
bool TZRL_DS_DestFilter::CheckInputType(const QString& Caps) {
    return Caps.startsWith(QLatin1String("audio/x-raw")) || Caps.startsWith(QLatin1String("audio/mpeg")) ||
           Caps.startsWith(QLatin1String("video/"));
}

// The 28 fixed bytes are 12 for RIFF and WAVE, 8 for the fmt chunk's head and 8 for the data
// chunk's. With an 18-byte format block and 1001 data bytes, the header takes 46 bytes, the RIFF
// size is 1040 and the data size stays 1001, without the pad.
QByteArray TZRL_DS_DestFilter::WaveHeader(const QByteArray& FormatBlock, int64_t DataBytes) {
    const int64_t f = FormatBlock.size();
    QByteArray h(int(28 + f), '\0');
    uchar* p = reinterpret_cast<uchar*>(h.data());
    std::memcpy(p, "RIFF", 4);
    // The file counts the pad byte behind an odd count of data bytes.
    qToLittleEndian<uint32_t>(uint32_t(DataBytes + (DataBytes & 1) + 28 + f - 8), p + 4);
    std::memcpy(p + 8, "WAVE", 4);
    std::memcpy(p + 12, "fmt ", 4);
    qToLittleEndian<uint32_t>(uint32_t(f), p + 16);
    std::memcpy(p + 20, FormatBlock.constData(), size_t(f));
    std::memcpy(p + 20 + f, "data", 4);
    qToLittleEndian<uint32_t>(uint32_t(DataBytes), p + 24 + f);
    return h;
}

bool TZRL_DS_DestFilter::StartStreaming(const QString& FileName, const QByteArray& FormatBlock, QString* Error) {
    std::lock_guard<std::mutex> g(FLock);
    FFormatBlock = FormatBlock;
    // Must equal the size WaveHeader returns, or the final header would overlap the sound or leave
    // a gap.
    FHeader = FFilterMode == fmWAV ? FormatBlock.size() + 28 : 0;
    FWavData.store(0);
    FStreamError.clear();
    if (FFile.isOpen())
        FFile.close();
    FFile.setFileName(FileName);
    if (!FFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (Error)
            *Error = FFile.errorString();
        return false;
    }
    // The header room stays zero until the stream stops.
    if (FHeader > 0 && FFile.write(QByteArray(int(FHeader), '\0')) != FHeader) {
        if (Error)
            *Error = FFile.errorString();
        return false;
    }
    return true;
}

bool TZRL_DS_DestFilter::Transform(const uint8_t* Data, int64_t Size) {
    std::lock_guard<std::mutex> g(FLock);
    if (!FFile.isOpen() || !FStreamError.isEmpty())
        return false;
    // The test below subtracts from INT64_MAX so that the sum itself cannot overflow.
    const int64_t p = FWavData.load() + FHeader;
    // A WAV file cannot describe more than 4 GiB: its sizes would wrap.
    if (Size < 0 || p > INT64_MAX - Size || (FFilterMode == fmWAV && p + Size > FMaxWaveFileBytes)) {
        FStreamError = QStringLiteral("The WAV file would pass its size limit of 4 GiB");
        return false;
    }
    if (!FFile.seek(p) || FFile.write(reinterpret_cast<const char*>(Data), Size) != Size) {
        FStreamError = FFile.errorString();
        return false;
    }
    // Counted only after a full write, so the header never describes bytes that failed.
    FWavData.fetch_add(Size);
    return true;
}

bool TZRL_DS_DestFilter::StopStreaming(QString* Error) {
    std::lock_guard<std::mutex> g(FLock);
    if (!FFile.isOpen()) {
        if (Error)
            *Error = QStringLiteral("no file");
        return false;
    }
    // An earlier stream error makes the result false, but the header is still written for the data
    // counted so far.
    bool ok = FStreamError.isEmpty();
    if (!ok && Error)
        *Error = FStreamError;
    if (FFilterMode == fmWAV) {
        const int64_t data = FWavData.load();
        // A RIFF chunk of an odd size ends with a pad byte.
        if ((data & 1) && (!FFile.seek(FHeader + data) || FFile.write("\0", 1) != 1)) {
            if (Error)
                *Error = FFile.errorString();
            ok = false;
        }
        const QByteArray header = WaveHeader(FFormatBlock, data);
        if (!FFile.seek(0) || FFile.write(header) != header.size()) {
            if (Error)
                *Error = FFile.errorString();
            ok = false;
        }
    }
    if (!FFile.flush())
        ok = false;
    FFile.close();
    return ok;
}

QString TZRL_DS_DestFilter::StreamError() const {
    std::lock_guard<std::mutex> g(FLock);
    return FStreamError;
}

} // namespace marlith
