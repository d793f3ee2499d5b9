/*
 * Derives frame rate, picture size, aspect ratio and audio details from the format block of one
 * media stream and keeps them in two stored forms. Setting a media type or the stream's kind drops
 * the pointers into the block; CheckStreamInfos, called by most getters, finds them again and
 * refills FStoredData. The stored forms carry the derived details but not the block, so a loaded
 * stream answers from FStoredData. FAccessCS guards this state and is entered again by nested
 * calls on the same thread, so it has to be recursive.
 */
#include "media/ZRL_MediaStreamInfos.h"

#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"

#include <QtEndian>
#include <cstring>

namespace marlith {

namespace streaminfos_detail {

// Reads a little-endian value at a byte offset, whatever the alignment of the block or the byte
// order of the machine. The caller has to know that Offset plus the size of T lies within the
// block.
template <typename T> T ReadLE(const uint8_t* Block, int Offset) {
    return qFromLittleEndian<T>(Block + Offset);
}

// Offsets inside the format structures.
constexpr int VIH_AvgTimePerFrame = 40;
// Counted from the start of the bitmap header, whose first four bytes hold its own size.
constexpr int BMI_Width = 4;
constexpr int BMI_Height = 8;
// These hold for the plain and the extensible wave format alike, because the extensible one begins
// with the plain one.
constexpr int WFX_FormatTag = 0;
constexpr int WFX_Channels = 2;
constexpr int WFX_SamplesPerSec = 4;
constexpr int WFX_AvgBytesPerSec = 8;
constexpr int WFX_BitsPerSample = 14;
constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 3;

// Writes 16 bytes, four little-endian 32-bit numbers in the order left, top, right, bottom, so
// stored files do not depend on the machine. RectFromBytes is the exact reverse.
void RectToBytes(const TRect& R, uint8_t* Out) {
    qToLittleEndian<int32_t>(R.Left, Out);
    qToLittleEndian<int32_t>(R.Top, Out + 4);
    qToLittleEndian<int32_t>(R.Right, Out + 8);
    qToLittleEndian<int32_t>(R.Bottom, Out + 12);
}

TRect RectFromBytes(const uint8_t* In) {
    return TRect{qFromLittleEndian<int32_t>(In), qFromLittleEndian<int32_t>(In + 4),
                 qFromLittleEndian<int32_t>(In + 8), qFromLittleEndian<int32_t>(In + 12)};
}

// The first three parts are numbers and go out little-endian, the last eight bytes as they are. A
// D1 of 0x01020304 becomes 04 03 02 01. Out needs room for 16 bytes.
void GuidToBytes(const TGUID& G, uint8_t* Out) {
    qToLittleEndian<uint32_t>(G.D1, Out);
    qToLittleEndian<uint16_t>(G.D2, Out + 4);
    qToLittleEndian<uint16_t>(G.D3, Out + 6);
    std::memcpy(Out + 8, G.D4, 8);
}

TGUID GuidFromBytes(const uint8_t* In) {
    TGUID g;
    g.D1 = qFromLittleEndian<uint32_t>(In);
    g.D2 = qFromLittleEndian<uint16_t>(In + 4);
    g.D3 = qFromLittleEndian<uint16_t>(In + 6);
    std::memcpy(g.D4, In + 8, 8);
    return g;
}

// FDuration counts units of 100 ns, so 10000 of them make a millisecond: 25007000 gives 2500 ms
// and 2.5 s. The seconds come from the whole milliseconds, hence the order of the two lines.
void DurationDerived(TZRL_MediaStreamDataBlock& D) {
    D.FDurationMS = static_cast<uint32_t>(D.FDuration / 10000);
    D.FDurationS = D.FDurationMS / 1000.0;
}

// Not owned here: replacing it deletes nothing, and whoever sets it must keep the object alive
// while it is in use. It is nullptr until the first set.
TZRL_MediaStreamInfos* SharedEmptyStreamInfos = nullptr;

} // namespace streaminfos_detail

using namespace streaminfos_detail;

TZRL_MediaStreamInfos* EmptyMediaStreamInfos() { return SharedEmptyStreamInfos; }

void SetEmptyMediaStreamInfos(TZRL_MediaStreamInfos* Infos) { SharedEmptyStreamInfos = Infos; }

// With a source, StreamID is ignored and the copy takes the source's own number. The pointers into
// the format block are not copied, since they belong to the source's block; the copy finds its own
// on the first check.
TZRL_MediaStreamInfos::TZRL_MediaStreamInfos(int32_t StreamID, const TZRL_MediaStreamInfos* FSource) {
    std::lock_guard lock(FAccessCS);
    if (!FSource) {
        FStoredData.FStreamID = StreamID;
        return;
    }
    auto* source = const_cast<TZRL_MediaStreamInfos*>(FSource);
    std::lock_guard sourceLock(source->FAccessCS);
    FStoredData = source->FStoredData;
    FMediaType = source->FMediaType;
    // Gives this object a format block of its own, so that pointers into it do not depend on data
    // shared with the source.
    FMediaType.pbFormat.detach();
}

// The pointers go before the media type, because they lead into the block that is released with
// it.
TZRL_MediaStreamInfos::~TZRL_MediaStreamInfos() {
    std::lock_guard lock(FAccessCS);
    ClearPointers();
    FMediaType = {};
}

// Fills the derived details from the format block if the pointers for the stream's kind are still
// missing, and returns whether a bitmap header is known. An audio stream therefore gets false even
// when its details were found.
bool TZRL_MediaStreamInfos::CheckStreamInfos() {
    std::lock_guard lock(FAccessCS);
    // MediaTypeChecked below calls this method again. The flag ends that circle at once, and the
    // inner call reports what is known so far.
    if (CheckVideoInfos_Rekursion)
        return FMediaInfoPointers.FbmiHeader != nullptr;
    CheckVideoInfos_Rekursion = true;
    TZRL_MediaStreamDataBlock& d = FStoredData;
    // Pointers already found make the evaluation unnecessary; ClearPointers is what causes a new
    // one.
    const bool needVideo = d.FIsVideo && !FMediaInfoPointers.FbmiHeader;
    const bool needAudio =
        d.FIsAudio && !FMediaInfoPointers.FWaveFormatEx && !FMediaInfoPointers.FWaveFormatExtensible;
    // The details are reset only after the lookup has succeeded. If it fails, those loaded from a
    // file or derived earlier stay as they are.
    if ((needVideo || needAudio) && GetMediaInfoTypePointers(&MediaTypeChecked(), FMediaInfoPointers)) {
        TZRL_MediaInfoTypePointers& p = FMediaInfoPointers;
        d.FFramerateFPS = 0.0;
        d.FVideoAspectRatio = 0.0;
        d.FVideoRect = TRect{};
        d.FAudioChannelCount = 0;
        d.FAudioBitsPerSample = 0;
        d.FAudioBytesPerSecond = 0;
        d.FAudioIsFloat = false;
        if (d.FIsVideo) {
            const int64_t vih = p.FVideoInfoHeader ? ReadLE<int64_t>(p.FVideoInfoHeader, VIH_AvgTimePerFrame) : 0;
            const int64_t vih2 = p.FVideoInfoHeader2 ? ReadLE<int64_t>(p.FVideoInfoHeader2, VIH_AvgTimePerFrame) : 0;
            // The time per frame is in units of 100 ns, so 400000 gives 25 frames per second. A
            // zero or negative time is passed over, which also avoids the division by zero, and
            // the second header is tried; otherwise the rate stays 0.
            if (p.FVideoInfoHeader && vih > 0)
                d.FFramerateFPS = 10000000.0 / double(vih);
            else if (p.FVideoInfoHeader2 && vih2 > 0)
                d.FFramerateFPS = 10000000.0 / double(vih2);
            if (p.FbmiHeader) {
                const int32_t w = ReadLE<int32_t>(p.FbmiHeader, BMI_Width);
                const int32_t h = ReadLE<int32_t>(p.FbmiHeader, BMI_Height);
                // A negative height marks a bitmap stored from top to bottom, not a different
                // size: 1920 by -1080 gives a rectangle of 1920 by 1080 and a ratio of about 1.78.
                const int32_t absH = h < 0 ? -h : h;
                d.FVideoRect = TRect{0, 0, w, absH};
                // Without a height the ratio keeps the 0.0 set above.
                if (h != 0)
                    d.FVideoAspectRatio = double(w) / double(absH);
            }
        }
        if (d.FIsAudio) {
            // From here on one pointer serves both forms, and later checks find it set.
            if (!p.FWaveFormatEx && p.FWaveFormatExtensible)
                p.FWaveFormatEx = p.FWaveFormatExtensible;
            if (const uint8_t* w = p.FWaveFormatEx) {
                // An audio stream keeps its sample rate in the frame rate field, for example
                // 48000. AudioSampleRate relies on that when no block is there. For a stream that
                // is both video and audio, this replaces the frame rate found above.
                d.FFramerateFPS = ReadLE<uint32_t>(w, WFX_SamplesPerSec);
                d.FAudioChannelCount = ReadLE<uint16_t>(w, WFX_Channels);
                d.FAudioBitsPerSample = ReadLE<uint16_t>(w, WFX_BitsPerSample);
                d.FAudioIsFloat = ReadLE<uint16_t>(w, WFX_FormatTag) == WAVE_FORMAT_IEEE_FLOAT;
                d.FAudioBytesPerSecond = static_cast<int32_t>(ReadLE<uint32_t>(w, WFX_AvgBytesPerSec));
            }
        }
    }
    const bool result = FMediaInfoPointers.FbmiHeader != nullptr;
    CheckVideoInfos_Rekursion = false;
    return result;
}

const TZRL_MediaType& TZRL_MediaStreamInfos::MediaTypeChecked() {
    CheckStreamInfos();
    return FMediaType;
}

// A changed kind needs other pointers, so the old ones are dropped and the next check evaluates
// the block anew.
void TZRL_MediaStreamInfos::SetStreamInfo(int32_t StreamID, const QString& Description, bool IsVideo, bool IsAudio) {
    std::lock_guard lock(FAccessCS);
    FStoredData.FStreamID = StreamID;
    FStoredData.FStreamDescription = Description;
    FStoredData.FIsVideo = IsVideo;
    FStoredData.FIsAudio = IsAudio;
    ClearPointers();
}

void TZRL_MediaStreamInfos::SetMediaType(const TZRL_MediaType& MediaType) {
    std::lock_guard lock(FAccessCS);
    // Has to come before the assignment, which may release the block the pointers lead into. The
    // derived details stay until the next check replaces them.
    ClearPointers();
    FMediaType = MediaType;
    FMediaType.pbFormat.detach();
}

void TZRL_MediaStreamInfos::SetDuration(int64_t Duration) {
    std::lock_guard lock(FAccessCS);
    FStoredData.FDuration = Duration;
    // Milliseconds and seconds are kept as fields of their own and must follow every change of the
    // duration.
    DurationDerived(FStoredData);
}

// Returns a copy made under the lock, so the caller's media type does not change with later calls.
TZRL_MediaType TZRL_MediaStreamInfos::MediaType() {
    std::lock_guard lock(FAccessCS);
    return MediaTypeChecked();
}

TGUID TZRL_MediaStreamInfos::StreamType() {
    std::lock_guard lock(FAccessCS);
    return MediaTypeChecked().majortype;
}

TGUID TZRL_MediaStreamInfos::StreamSubType() {
    std::lock_guard lock(FAccessCS);
    return MediaTypeChecked().subtype;
}

double TZRL_MediaStreamInfos::FramerateFPS() {
    std::lock_guard lock(FAccessCS);
    CheckStreamInfos();
    return FStoredData.FFramerateFPS;
}

double TZRL_MediaStreamInfos::AspectRatio() {
    std::lock_guard lock(FAccessCS);
    CheckStreamInfos();
    return FStoredData.FVideoAspectRatio;
}

TRect TZRL_MediaStreamInfos::VideoRect() {
    std::lock_guard lock(FAccessCS);
    // With a bitmap header the size is read straight from the block; a loaded stream without one
    // falls back to the stored rectangle.
    if (CheckStreamInfos()) {
        const int32_t h = ReadLE<int32_t>(FMediaInfoPointers.FbmiHeader, BMI_Height);
        return TRect{0, 0, ReadLE<int32_t>(FMediaInfoPointers.FbmiHeader, BMI_Width), h < 0 ? -h : h};
    }
    return FStoredData.FVideoRect;
}

// Gives the time per frame in units of 100 ns. The first header present decides, even when its
// value is 0; only without a header is the time worked back from the rate, where 25 gives 400000.
int64_t TZRL_MediaStreamInfos::AvgTimePerFrame() {
    std::lock_guard lock(FAccessCS);
    CheckStreamInfos();
    if (FMediaInfoPointers.FVideoInfoHeader)
        return ReadLE<int64_t>(FMediaInfoPointers.FVideoInfoHeader, VIH_AvgTimePerFrame);
    if (FMediaInfoPointers.FVideoInfoHeader2)
        return ReadLE<int64_t>(FMediaInfoPointers.FVideoInfoHeader2, VIH_AvgTimePerFrame);
    // The limit keeps an unknown rate of 0 out of the division; such a stream yields 0.
    if (FStoredData.FFramerateFPS > 0.1)
        return static_cast<int64_t>(10000000.0 / FStoredData.FFramerateFPS);
    return 0;
}

int32_t TZRL_MediaStreamInfos::AudioSampleRate() {
    std::lock_guard lock(FAccessCS);
    if (FMediaInfoPointers.FWaveFormatEx)
        return static_cast<int32_t>(ReadLE<uint32_t>(FMediaInfoPointers.FWaveFormatEx, WFX_SamplesPerSec));
    if (FMediaInfoPointers.FWaveFormatExtensible)
        return static_cast<int32_t>(ReadLE<uint32_t>(FMediaInfoPointers.FWaveFormatExtensible, WFX_SamplesPerSec));
    // Without a block the rate comes from the frame rate field, where CheckStreamInfos and the
    // stored forms keep it for audio.
    return static_cast<int32_t>(FStoredData.FFramerateFPS);
}

// ---------------------------------------------------------------------------
// Stored forms

void TZRL_MediaStreamInfos::WriteData(TSectionItemDatei& ZielDatei, const QString& Section, const QString& ItemBase) {
    std::lock_guard lock(FAccessCS);
    const TZRL_MediaStreamDataBlock& d = FStoredData;
    uint8_t block[16];
    ZielDatei.WriteInteger(Section, ItemBase + QStringLiteral("_StreamID"), d.FStreamID);
    ZielDatei.WriteString(Section, ItemBase + QStringLiteral("_StreamDescription"), d.FStreamDescription);
    ZielDatei.WriteBoolean(Section, ItemBase + QStringLiteral("_IsVideo"), d.FIsVideo);
    // LoadData asks for exactly this key text, as do all files already saved; changed here or
    // there, the audio flag would no longer be found.
    ZielDatei.WriteBoolean(Section, ItemBase + QStringLiteral("_IsAdio"), d.FIsAudio);
    GuidToBytes(FMediaType.majortype, block);
    ZielDatei.WriteBuffer(Section, ItemBase + QStringLiteral("Majortype"), block, 16);
    GuidToBytes(FMediaType.subtype, block);
    ZielDatei.WriteBuffer(Section, ItemBase + QStringLiteral("Subtype"), block, 16);
    GuidToBytes(FMediaType.formattype, block);
    ZielDatei.WriteBuffer(Section, ItemBase + QStringLiteral("Formattype"), block, 16);
    RectToBytes(d.FVideoRect, block);
    ZielDatei.WriteBuffer(Section, ItemBase + QStringLiteral("VideoRect"), block, 16);
    ZielDatei.WriteFloat(Section, ItemBase + QStringLiteral("VideoAspectRatio"), d.FVideoAspectRatio);
    // Only the duration in 100 ns units is stored here; LoadData works out milliseconds and
    // seconds from it.
    ZielDatei.WriteInteger(Section, ItemBase + QStringLiteral("Duration"), d.FDuration);
    ZielDatei.WriteFloat(Section, ItemBase + QStringLiteral("FramerateFPS"), d.FFramerateFPS);
    ZielDatei.WriteInteger(Section, ItemBase + QStringLiteral("AudioChannelCount"), d.FAudioChannelCount);
    ZielDatei.WriteInteger(Section, ItemBase + QStringLiteral("AudioBitsPerSample"), d.FAudioBitsPerSample);
    ZielDatei.WriteBoolean(Section, ItemBase + QStringLiteral("AudioIsFloat"), d.FAudioIsFloat);
    ZielDatei.WriteInteger(Section, ItemBase + QStringLiteral("AudioBytesPerSecond"), d.FAudioBytesPerSecond);
}

// Every value falls back to the one the object already has, so a missing key changes nothing. On a
// new object this leaves the number given to the constructor and the initial details.
void TZRL_MediaStreamInfos::LoadData(TSectionItemDatei& ZielDatei, const QString& Section, const QString& ItemBase) {
    std::lock_guard lock(FAccessCS);
    ClearPointers();
    // Loaded objects keep their stored details: no format block survives.
    FMediaType.pbFormat.clear();
    TZRL_MediaStreamDataBlock& d = FStoredData;
    uint8_t block[16];
    d.FStreamID = static_cast<int32_t>(ZielDatei.ReadInteger(Section, ItemBase + QStringLiteral("_StreamID"), d.FStreamID));
    d.FStreamDescription =
        ZielDatei.ReadString(Section, ItemBase + QStringLiteral("_StreamDescription"), d.FStreamDescription);
    d.FIsVideo = ZielDatei.ReadBoolean(Section, ItemBase + QStringLiteral("_IsVideo"), d.FIsVideo, -1, -1);
    d.FIsAudio = ZielDatei.ReadBoolean(Section, ItemBase + QStringLiteral("_IsAdio"), d.FIsAudio, -1, -1);
    // A GUID is replaced only when its buffer could be read; otherwise block may hold bytes of an
    // earlier key.
    if (ZielDatei.ReadBuffer(Section, ItemBase + QStringLiteral("Majortype"), block, 16))
        FMediaType.majortype = GuidFromBytes(block);
    if (ZielDatei.ReadBuffer(Section, ItemBase + QStringLiteral("Subtype"), block, 16))
        FMediaType.subtype = GuidFromBytes(block);
    if (ZielDatei.ReadBuffer(Section, ItemBase + QStringLiteral("Formattype"), block, 16))
        FMediaType.formattype = GuidFromBytes(block);
    if (ZielDatei.ReadBuffer(Section, ItemBase + QStringLiteral("VideoRect"), block, 16))
        d.FVideoRect = RectFromBytes(block);
    d.FVideoAspectRatio =
        ZielDatei.ReadFloat(Section, ItemBase + QStringLiteral("VideoAspectRatio"), d.FVideoAspectRatio);
    d.FDuration = ZielDatei.ReadInteger(Section, ItemBase + QStringLiteral("Duration"), d.FDuration);
    DurationDerived(d);
    d.FFramerateFPS = ZielDatei.ReadFloat(Section, ItemBase + QStringLiteral("FramerateFPS"), d.FFramerateFPS);
    d.FAudioChannelCount = static_cast<int32_t>(
        ZielDatei.ReadInteger(Section, ItemBase + QStringLiteral("AudioChannelCount"), d.FAudioChannelCount));
    d.FAudioBitsPerSample = static_cast<int32_t>(
        ZielDatei.ReadInteger(Section, ItemBase + QStringLiteral("AudioBitsPerSample"), d.FAudioBitsPerSample));
    d.FAudioIsFloat = ZielDatei.ReadBoolean(Section, ItemBase + QStringLiteral("AudioIsFloat"), d.FAudioIsFloat, -1, -1);
    d.FAudioBytesPerSecond = static_cast<int32_t>(
        ZielDatei.ReadInteger(Section, ItemBase + QStringLiteral("AudioBytesPerSecond"), d.FAudioBytesPerSecond));
}

// The sequence of calls is the format, and BinaryReadData mirrors it field by field. Unlike the
// section form, it also holds the duration in seconds and milliseconds.
void TZRL_MediaStreamInfos::BinaryWriteData(TZRLFileStream& Datei) {
    std::lock_guard lock(FAccessCS);
    const TZRL_MediaStreamDataBlock& d = FStoredData;
    uint8_t block[16];
    Datei.WriteInteger(d.FStreamID);
    Datei.WriteString(d.FStreamDescription);
    Datei.WriteBoolean(d.FIsVideo);
    Datei.WriteBoolean(d.FIsAudio);
    for (const TGUID* g : {&FMediaType.majortype, &FMediaType.subtype, &FMediaType.formattype}) {
        GuidToBytes(*g, block);
        Datei.WriteBuffer(block, 16);
    }
    RectToBytes(d.FVideoRect, block);
    Datei.WriteBuffer(block, 16);
    Datei.WriteFloat(d.FVideoAspectRatio);
    Datei.WriteFloat(d.FDurationS);
    Datei.WriteInteger(static_cast<int32_t>(d.FDurationMS));
    Datei.WriteInt64(d.FDuration);
    Datei.WriteFloat(d.FFramerateFPS);
    Datei.WriteInteger(d.FAudioChannelCount);
    Datei.WriteInteger(d.FAudioBitsPerSample);
    Datei.WriteBoolean(d.FAudioIsFloat);
    Datei.WriteInteger(d.FAudioBytesPerSecond);
}

void TZRL_MediaStreamInfos::BinaryReadData(TZRLFileStream& Datei) {
    std::lock_guard lock(FAccessCS);
    ClearPointers();
    // The record brings no format block, and one left from before would describe another stream
    // than the details read below.
    FMediaType.pbFormat.clear();
    TZRL_MediaStreamDataBlock& d = FStoredData;
    uint8_t block[16] = {};
    d.FStreamID = Datei.ReadInteger();
    d.FStreamDescription = Datei.ReadString();
    d.FIsVideo = Datei.ReadBoolean();
    d.FIsAudio = Datei.ReadBoolean();
    for (TGUID* g : {&FMediaType.majortype, &FMediaType.subtype, &FMediaType.formattype}) {
        // Cleared each time, so a read that delivers nothing gives a GUID of zeros instead of
        // repeating the one before.
        std::memset(block, 0, sizeof block);
        Datei.ReadBuffer(block, 16);
        *g = GuidFromBytes(block);
    }
    std::memset(block, 0, sizeof block);
    Datei.ReadBuffer(block, 16);
    d.FVideoRect = RectFromBytes(block);
    d.FVideoAspectRatio = Datei.ReadFloat();
    // Both derived durations are taken as stored, not worked out again, and have to be read even
    // so to keep the following fields in step.
    d.FDurationS = Datei.ReadFloat();
    d.FDurationMS = static_cast<uint32_t>(Datei.ReadInteger());
    d.FDuration = Datei.ReadInt64();
    d.FFramerateFPS = Datei.ReadFloat();
    d.FAudioChannelCount = Datei.ReadInteger();
    d.FAudioBitsPerSample = Datei.ReadInteger();
    d.FAudioIsFloat = Datei.ReadBoolean();
    d.FAudioBytesPerSecond = Datei.ReadInteger();
}

} // namespace marlith
