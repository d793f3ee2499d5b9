/*
 * Translates GStreamer caps into media types and back through one constant table, CapsRows. Both
 * directions walk the table from the top and take the first row that fits, so the order of the
 * rows decides ambiguous cases. On the way to a media type, the row supplies the subtype and bit
 * count while the caps supply size, rates and channels, and both are packed into a little-endian
 * format block. On the way back, the subtype selects the row and the figures are read from the
 * block at the same offsets. No state is kept between calls.
 */
#include "media/ZRL_MediaTypeCaps.h"

#include "media/ZRL_streamingMEDIA_Types.h"

#include <QtEndian>
#include <cstring>

namespace marlith {

namespace mediacaps_detail {

// Packs four characters with the first one in the lowest byte, the order a FOURCC has in
// little-endian memory: "NV12" gives 0x3231564E. The array reference of length 5 accepts only
// literals of exactly four characters plus the terminator, so a wrong length does not compile.
constexpr uint32_t FourCC(const char (&C)[5]) {
    return uint32_t(uint8_t(C[0])) | (uint32_t(uint8_t(C[1])) << 8) | (uint32_t(uint8_t(C[2])) << 16) |
           (uint32_t(uint8_t(C[3])) << 24);
}

// Subtypes that are not of the FOURCC form (the RGB ones are in the header).
constexpr TGUID MEDIASUBTYPE_MPEG1Payload = {0xe436eb81, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
constexpr TGUID MEDIASUBTYPE_MPEG2_VIDEO = {0xe06d8026, 0xdb46, 0x11cf, {0xb4, 0xd1, 0x00, 0x80, 0x5f, 0x6c, 0xbb, 0xea}};

// One row: caps name, an optional field that must have the value, and the
// subtype with its bits per pixel (video) or its format tag (audio).
struct TCapsRow {
    const char* CapsName;
    const char* Field;     // nullptr: any
    const char* TextValue; // the field's text value, or nullptr
    int IntValue;          // the field's int value when TextValue is nullptr
    bool IsVideo;
    uint32_t Code;         // FOURCC or format tag; 0 with Guid set
    const TGUID* Guid;     // a subtype not of the FOURCC form
    uint16_t BitCount;     // video: bits per pixel (0 compressed); audio: bits per sample
    bool RgbTopDown;       // RGB: negative height marks top-down rows
};

// Order matters here, because the first matching row wins. MP3 caps usually carry both mpegversion
// 1 and layer 3, so the layer row must come before the mpegversion rows. In the other direction,
// mpegversion 4 and 2 share the tag 0x00FF, so a media type with that tag turns into the
// mpegversion 4 caps.
const TCapsRow CapsRows[] = {
    // raw video
    {"video/x-raw", "format", "I420", 0, true, FourCC("I420"), nullptr, 12, false},
    {"video/x-raw", "format", "YV12", 0, true, FourCC("YV12"), nullptr, 12, false},
    {"video/x-raw", "format", "NV12", 0, true, FourCC("NV12"), nullptr, 12, false},
    {"video/x-raw", "format", "YUY2", 0, true, FourCC("YUY2"), nullptr, 16, false},
    {"video/x-raw", "format", "UYVY", 0, true, FourCC("UYVY"), nullptr, 16, false},
    {"video/x-raw", "format", "YVYU", 0, true, FourCC("YVYU"), nullptr, 16, false},
    {"video/x-raw", "format", "AYUV", 0, true, FourCC("AYUV"), nullptr, 32, false},
    {"video/x-raw", "format", "v210", 0, true, FourCC("v210"), nullptr, 20, false},
    {"video/x-raw", "format", "P010_10LE", 0, true, FourCC("P010"), nullptr, 24, false},
    {"video/x-raw", "format", "GRAY8", 0, true, FourCC("Y800"), nullptr, 8, false},
    {"video/x-raw", "format", "BGRx", 0, true, 0, &MEDIASUBTYPE_RGB32, 32, true},
    {"video/x-raw", "format", "BGRA", 0, true, 0, &MEDIASUBTYPE_ARGB32, 32, true},
    {"video/x-raw", "format", "BGR", 0, true, 0, &MEDIASUBTYPE_RGB24, 24, true},
    {"video/x-raw", "format", "RGB16", 0, true, 0, &MEDIASUBTYPE_RGB565, 16, true},
    {"video/x-raw", "format", "RGB15", 0, true, 0, &MEDIASUBTYPE_RGB555, 16, true},
    // compressed video
    {"video/x-h264", nullptr, nullptr, 0, true, FourCC("H264"), nullptr, 0, false},
    {"video/x-h265", nullptr, nullptr, 0, true, FourCC("HEVC"), nullptr, 0, false},
    {"video/mpeg", "mpegversion", nullptr, 4, true, FourCC("MP4V"), nullptr, 0, false},
    {"video/mpeg", "mpegversion", nullptr, 2, true, 0, &MEDIASUBTYPE_MPEG2_VIDEO, 0, false},
    {"video/mpeg", "mpegversion", nullptr, 1, true, 0, &MEDIASUBTYPE_MPEG1Payload, 0, false},
    {"video/x-divx", nullptr, nullptr, 0, true, FourCC("DIVX"), nullptr, 0, false},
    {"video/x-xvid", nullptr, nullptr, 0, true, FourCC("XVID"), nullptr, 0, false},
    {"image/jpeg", nullptr, nullptr, 0, true, FourCC("MJPG"), nullptr, 0, false},
    {"video/x-wmv", "wmvversion", nullptr, 3, true, FourCC("WMV3"), nullptr, 0, false},
    {"video/x-wmv", "wmvversion", nullptr, 2, true, FourCC("WMV2"), nullptr, 0, false},
    {"video/x-wmv", "wmvversion", nullptr, 1, true, FourCC("WMV1"), nullptr, 0, false},
    {"video/x-vp8", nullptr, nullptr, 0, true, FourCC("VP80"), nullptr, 0, false},
    {"video/x-vp9", nullptr, nullptr, 0, true, FourCC("VP90"), nullptr, 0, false},
    {"video/x-av1", nullptr, nullptr, 0, true, FourCC("AV01"), nullptr, 0, false},
    {"video/x-prores", nullptr, nullptr, 0, true, FourCC("apch"), nullptr, 0, false},
    {"video/x-dv", nullptr, nullptr, 0, true, FourCC("dvsd"), nullptr, 0, false},
    // raw audio
    {"audio/x-raw", "format", "S16LE", 0, false, 0x0001, nullptr, 16, false},
    {"audio/x-raw", "format", "U8", 0, false, 0x0001, nullptr, 8, false},
    {"audio/x-raw", "format", "S24LE", 0, false, 0x0001, nullptr, 24, false},
    {"audio/x-raw", "format", "S32LE", 0, false, 0x0001, nullptr, 32, false},
    {"audio/x-raw", "format", "F32LE", 0, false, 0x0003, nullptr, 32, false},
    {"audio/x-raw", "format", "F64LE", 0, false, 0x0003, nullptr, 64, false},
    // compressed audio (layer 3 before layers 1 and 2)
    {"audio/mpeg", "layer", nullptr, 3, false, 0x0055, nullptr, 0, false},
    {"audio/mpeg", "mpegversion", nullptr, 1, false, 0x0050, nullptr, 0, false},
    {"audio/mpeg", "mpegversion", nullptr, 4, false, 0x00FF, nullptr, 0, false},
    {"audio/mpeg", "mpegversion", nullptr, 2, false, 0x00FF, nullptr, 0, false},
    {"audio/x-ac3", nullptr, nullptr, 0, false, 0x2000, nullptr, 0, false},
    {"audio/x-dts", nullptr, nullptr, 0, false, 0x2001, nullptr, 0, false},
    {"audio/x-wma", "wmaversion", nullptr, 2, false, 0x0161, nullptr, 0, false},
    {"audio/x-wma", "wmaversion", nullptr, 1, false, 0x0160, nullptr, 0, false},
    {"audio/x-alaw", nullptr, nullptr, 0, false, 0x0006, nullptr, 8, false},
    {"audio/x-mulaw", nullptr, nullptr, 0, false, 0x0007, nullptr, 8, false},
    {"audio/x-flac", nullptr, nullptr, 0, false, 0xF1AC, nullptr, 0, false},
};

// A row with a field needs that field to be present in the caps: video/mpeg without mpegversion
// matches none of its three rows. Rows without a field match on the name alone.
bool RowMatches(const TCapsRow& Row, const gst::TCapsStructure& Caps) {
    if (Caps.Name != QLatin1String(Row.CapsName))
        return false;
    if (!Row.Field)
        return true;
    const QVariant v = Caps.Fields.value(QLatin1String(Row.Field));
    // Checked before the comparison because an invalid QVariant would read as 0 or as empty text
    // and could pass for a real value.
    if (!v.isValid())
        return false;
    if (Row.TextValue)
        return v.toString() == QLatin1String(Row.TextValue);
    return v.toInt() == Row.IntValue;
}

// Used in both directions, so a subtype written by CapsToMediaType compares equal when
// MediaTypeToCaps looks it up. Audio format tags go through FourCCMediaSubType just like FOURCC
// codes.
TGUID RowSubType(const TCapsRow& Row) { return Row.Guid ? *Row.Guid : FourCCMediaSubType(Row.Code); }

// A field that is missing or not convertible to a number gives 0, which then lands in the format
// block as an unknown value.
int FieldInt(const gst::TCapsStructure& Caps, const char* Name) {
    return Caps.Fields.value(QLatin1String(Name)).toInt();
}

// The frame duration in 100-ns units from a "framerate" fraction; 0 for a
// variable or missing rate.
int64_t FrameTime(const gst::TCapsStructure& Caps) {
    const QVariantList f = Caps.Fields.value(QStringLiteral("framerate")).toList();
    // The fraction is expected as a list of numerator and denominator. A numerator of 0 is how
    // GStreamer expresses a variable rate, and testing it here also prevents the division by zero
    // below.
    if (f.size() != 2 || f[0].toInt() <= 0)
        return 0;
    // Multiplied in 64 bits before dividing, to keep precision and avoid overflow. 25/1 gives
    // 400000; 30000/1001 gives 10000000 * 1001 / 30000 = 333666, rounded down.
    return int64_t(10000000) * f[1].toInt() / f[0].toInt();
}

// Builds a VIDEOINFOHEADER of 88 bytes: 48 bytes of rectangles, rates and frame time, followed by
// the 40-byte bitmap info header. Everything not written stays zero from the initial fill,
// including the left and top edges of both rectangles. A null Row is allowed and yields a header
// with the size but no bit count or compression code.
QByteArray VideoInfoBlock(const gst::TCapsStructure& Caps, const TCapsRow* Row) {
    QByteArray block(88, '\0');
    auto* p = reinterpret_cast<uint8_t*>(block.data());
    const int32_t w = FieldInt(Caps, "width");
    const int32_t h = FieldInt(Caps, "height");
    const uint16_t bits = Row ? Row->BitCount : 0;
    qToLittleEndian<int32_t>(w, p + 8);   // rcSource right
    qToLittleEndian<int32_t>(h, p + 12);  // rcSource bottom
    qToLittleEndian<int32_t>(w, p + 24);  // rcTarget right
    qToLittleEndian<int32_t>(h, p + 28);  // rcTarget bottom
    qToLittleEndian<int64_t>(FrameTime(Caps), p + 40);
    uint8_t* bmi = p + 48;
    qToLittleEndian<uint32_t>(40, bmi);
    qToLittleEndian<int32_t>(w, bmi + 4);
    // Only the bitmap header carries the sign for the row order; the rectangles above and the
    // image size below use the positive height.
    qToLittleEndian<int32_t>(Row && Row->RgbTopDown ? -h : h, bmi + 8);
    qToLittleEndian<uint16_t>(1, bmi + 12);
    qToLittleEndian<uint16_t>(bits, bmi + 14);
    // Rows identified by a GUID have no FOURCC, so their compression field stays 0.
    qToLittleEndian<uint32_t>(Row && !Row->Guid ? Row->Code : 0, bmi + 16);
    // Widened to 64 bits because width * height * bits can exceed 32 bits before the division.
    // I420 at 1920 x 1080 gives 1920 * 1080 * 12 / 8 = 3110400 bytes; compressed formats have 0
    // bits and so a size of 0.
    qToLittleEndian<uint32_t>(uint32_t(int64_t(w) * h * bits / 8), bmi + 20);
    return block;
}

// Builds an 18-byte WAVEFORMATEX. Its last two bytes, the length of extra data, stay zero because
// no extra data follows. A null Row gives tag 0 and 0 bits but keeps the channels and the sample
// rate.
QByteArray WaveFormatBlock(const gst::TCapsStructure& Caps, const TCapsRow* Row) {
    QByteArray block(18, '\0');
    auto* p = reinterpret_cast<uint8_t*>(block.data());
    const uint16_t tag = Row ? uint16_t(Row->Code) : 0;
    const uint16_t channels = uint16_t(FieldInt(Caps, "channels"));
    const uint32_t rate = uint32_t(FieldInt(Caps, "rate"));
    const uint16_t bits = Row ? Row->BitCount : 0;
    // Bytes of one sample across all channels: 2 channels of 16 bits give 4, which at 48000 Hz
    // makes 192000 bytes per second.
    const uint16_t blockAlign = uint16_t(channels * bits / 8);
    uint32_t bytesPerSecond = rate * blockAlign;
    // Without a sample size the block alignment is 0 and the product above with it, so the data
    // rate comes from the bitrate in the caps instead: 128000 bits per second become 16000 bytes.
    // It stays 0 when the caps name no bitrate.
    if (bits == 0)
        bytesPerSecond = uint32_t(FieldInt(Caps, "bitrate") / 8);
    qToLittleEndian<uint16_t>(tag, p);
    qToLittleEndian<uint16_t>(channels, p + 2);
    qToLittleEndian<uint32_t>(rate, p + 4);
    qToLittleEndian<uint32_t>(bytesPerSecond, p + 8);
    qToLittleEndian<uint16_t>(blockAlign, p + 12);
    qToLittleEndian<uint16_t>(bits, p + 14);
    return block;
}

} // namespace mediacaps_detail

using namespace mediacaps_detail;

bool CapsToMediaType(const gst::TCapsStructure& Caps, TZRL_MediaType& MediaType) {
    // Cleared first, so that the caller never keeps parts of an earlier media type, even when the
    // result is false.
    MediaType = {};
    // The image/ prefix counts as video because Motion JPEG streams arrive as image/jpeg.
    const bool video = Caps.Name.startsWith(QLatin1String("video/")) || Caps.Name.startsWith(QLatin1String("image/"));
    const bool audio = Caps.Name.startsWith(QLatin1String("audio/"));
    if (!video && !audio)
        return false;
    const TCapsRow* row = nullptr;
    for (const TCapsRow& r : CapsRows)
        if (r.IsVideo == video && RowMatches(r, Caps)) {
            row = &r;
            break;
        }
    if (video) {
        MediaType.majortype = MEDIATYPE_Video;
        MediaType.formattype = FORMAT_VideoInfo;
        MediaType.pbFormat = VideoInfoBlock(Caps, row);
    } else {
        MediaType.majortype = MEDIATYPE_Audio;
        MediaType.formattype = FORMAT_WaveFormatEx;
        MediaType.pbFormat = WaveFormatBlock(Caps, row);
    }
    // Without a row the subtype stays empty, yet the result is still true: the caps were
    // recognised as video or audio and the format block holds what they said.
    if (row)
        MediaType.subtype = RowSubType(*row);
    return true;
}

QString MediaTypeToCaps(const TZRL_MediaType& MediaType) {
    const bool video = MediaType.majortype == MEDIATYPE_Video;
    const bool audio = MediaType.majortype == MEDIATYPE_Audio;
    for (const TCapsRow& r : CapsRows) {
        // The middle test is needed because a media type that is neither video nor audio has video
        // == false and would otherwise be compared with the audio rows.
        if (r.IsVideo != video || !(video || audio) || !(RowSubType(r) == MediaType.subtype))
            continue;
        QString caps = QLatin1String(r.CapsName);
        if (r.Field)
            caps += QStringLiteral(", %1=%2").arg(QLatin1String(r.Field),
                                                 r.TextValue ? QString::fromLatin1(r.TextValue)
                                                             : QStringLiteral("(int)%1").arg(r.IntValue));
        TZRL_MediaInfoTypePointers p;
        // The pointers lead into the format block of MediaType and stay null where the block
        // offers no such header, so each use below is guarded.
        GetMediaInfoTypePointers(&MediaType, p);
        if (video && p.FbmiHeader) {
            const int32_t w = qFromLittleEndian<int32_t>(p.FbmiHeader + 4);
            const int32_t h = qFromLittleEndian<int32_t>(p.FbmiHeader + 8);
            // The sign only tells the row order and has no place in caps, so -1080 is written as
            // height 1080.
            caps += QStringLiteral(", width=(int)%1, height=(int)%2").arg(w).arg(h < 0 ? -h : h);
        }
        if (audio && p.FWaveFormatEx) {
            caps += QStringLiteral(", rate=(int)%1, channels=(int)%2")
                        .arg(qFromLittleEndian<uint32_t>(p.FWaveFormatEx + 4))
                        .arg(qFromLittleEndian<uint16_t>(p.FWaveFormatEx + 2));
            if (r.Code == 0x0001 || r.Code == 0x0003)
                caps += QStringLiteral(", layout=(string)interleaved");
        }
        // Raw audio rows share the format tag: the bits per sample choose the row.
        if (audio && p.FWaveFormatEx && r.BitCount && qFromLittleEndian<uint16_t>(p.FWaveFormatEx + 14) != r.BitCount)
            continue;
        return caps;
    }
    return QString();
}

} // namespace marlith
