/*
 * Takes decoded pictures from a GStreamer video sink element and passes them to a player, directly
 * or through a multibuffer. Caps become a media type, are checked against the device and stored as
 * picture geometry, which later sizes the buffer pool and the staging records. A frame to be shown
 * gets its times, becomes a record and is announced to the render side once accepted. FFilterLock
 * guards connection, player and end-of-stream state; nested calls take it again on the same
 * thread, so it must be recursive. FIdleLock guards the flag that commands wait on.
 */
#include "media/ZRL_VideoRenderFilter.h"

#include "media/ZRL_MediaTypeCaps.h"
#include "media/ZRL_streamingMEDIA_Base.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>

namespace marlith {

namespace videorenderfilter_detail {

constexpr TGUID NullGuid = {};

constexpr D3DFORMAT FCC(const char* S) { return MAKEFOURCC(S[0], S[1], S[2], S[3]); }

// Compares everything in the GUID except D1, so that D1 may then be read as a four-character code.
// A match of D1 alone would not prove that.
bool IsFourCCSubType(const TGUID& G) {
    static const uint8_t tail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    return G.D2 == 0 && G.D3 == 0x0010 && std::memcmp(G.D4, tail, 8) == 0;
}

struct TFourCCRow {
    D3DFORMAT Code;
    D3DFORMAT Texture; // 0: the FOURCC itself unless the width is a multiple of 4
};
const TFourCCRow FourCCRows[] = {
    {FCC("Y410"), D3DFMT_A2R10G10B10}, {FCC("Y416"), D3DFMT_A16B16G16R16}, {FCC("P010"), D3DFMT_L16},
    {FCC("P016"), D3DFMT_L16},         {FCC("P210"), D3DFMT_L16},          {FCC("P216"), D3DFMT_L16},
    {FCC("RGB0"), D3DFMT_L16},         {FCC("NV12"), 0},                   {FCC("YV12"), 0},
    {FCC("YUY2"), 0},                  {FCC("YUYV"), 0},                   {FCC("UYVY"), 0},
    {FCC("AYUV"), D3DFMT_A8R8G8B8},    {FCC("YV24"), D3DFMT_L8},           {FCC("444P"), D3DFMT_L8},
};

// Formats whose layout the luminance upload would get wrong (packed 4:2:2
// with 16-bit samples, 10-bit packed, palettes): never accepted.
bool IsRefusedUpFront(const TGUID& Sub) {
    if (Sub == MEDIASUBTYPE_RGB8 || Sub == MEDIASUBTYPE_RGB4)
        return true;
    if (!IsFourCCSubType(Sub))
        return false;
    for (const char* c : {"Y210", "Y216", "v210", "v410"})
        if (Sub.D1 == FCC(c))
            return true;
    return false;
}

struct TRgbRow {
    const TGUID* Sub;
    const char* Desc;
    D3DFORMAT Format;
    bool Alpha;
};
// RGB24 travels in an 8-bit luminance texture with three texels per pixel, which is why
// CheckMediaTypeData triples the width for it.
const TRgbRow RgbRows[] = {
    {&MEDIASUBTYPE_RGB555, "RGB555", D3DFMT_X1R5G5B5, false},   {&MEDIASUBTYPE_RGB565, "RGB565", D3DFMT_R5G6B5, false},
    {&MEDIASUBTYPE_RGB24, "RGB24", D3DFMT_L8, false},           {&MEDIASUBTYPE_RGB32, "aRGB32", D3DFMT_A8R8G8B8, true},
    {&MEDIASUBTYPE_ARGB32, "ARGB32", D3DFMT_A8R8G8B8, true},    {&MEDIASUBTYPE_ARGB1555, "ARGB1555", D3DFMT_A1R5G5B5, true},
    {&MEDIASUBTYPE_ARGB4444, "ARGB4444", D3DFMT_A4R4G4B4, true},
};

int32_t I32(const uint8_t* P) { return qFromLittleEndian<int32_t>(P); }
uint32_t U32(const uint8_t* P) { return qFromLittleEndian<uint32_t>(P); }

// Finds the smallest power of two, from 2 upwards, that covers Size and cuts it to Max: 1920 gives
// 2048, or 1024 if Max is 1024. The 64-bit counter lets the doubling go past the 32-bit range, and
// a Max below 1 counts as 1.
int32_t Pow2Covering(int32_t Size, int32_t Max) {
    int64_t v = 2;
    while (v < Size)
        v *= 2;
    return int32_t(std::min<int64_t>(v, std::max(Max, 1)));
}

// Bytes per texel and rows of the staging image of a texture format holding
// a WidthIn x HeightIn block.
void StagingGeometry(D3DFORMAT Texture, int32_t HeightIn, float& BytesPerTexel, int32_t& Rows) {
    const float b = D3DFormatBytesPerPixel(Texture);
    Rows = HeightIn;
    BytesPerTexel = b;
    // At 1.5 bytes per pixel, 1080 rows become 1080 + 540 = 1620 rows of 1-byte texels; at 3.0 the
    // rows are the same and a texel has 2 bytes. Rounding up gives an odd height its last chroma
    // row: 5 rows become 5 + 3 = 8.
    if (b == 1.5f || b == 3.0f) { // planar 4:2:0 kept as its FOURCC
        BytesPerTexel = b / 1.5f;
        Rows = HeightIn + (HeightIn + 1) / 2;
    }
}

// Returns megabytes: the file counts in kB, so 8192000 becomes 8000. The result is -1 if the file
// cannot be opened or has no such line, and SetUseMultibufferEngine does not hold that against the
// engine.
int64_t MemAvailableFromProc() {
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("MemAvailable:"))
            return line.mid(13).trimmed().split(' ').value(0).toLongLong() / 1024;
    return -1;
}

} // namespace videorenderfilter_detail

using namespace videorenderfilter_detail;

TZRL_VideoRenderFilter::TZRL_VideoRenderFilter(IZRL_VideoRenderFilterDevice* Device, TZRLClock* Clock)
    : FMemAvailableMB(MemAvailableFromProc), FDevice(Device), FMultibuffer(this),
      FClock(Clock ? Clock : &ZRLProgramClock()), FSampleReadyToRenderEvent(true, false, FClock),
      FSampleRenderedEvent(true, false, FClock), FSamplePreparedEvent(true, false, FClock),
      FIsInSyncEvent(true, false, FClock), FCheckWaitForRenderTimeDoneEvent(true, true, FClock) {
    FGetIsInSyncFailedCounter = FClock->NowMS() + 30000;
}

TZRL_VideoRenderFilter::~TZRL_VideoRenderFilter() {
    std::lock_guard lock(FFilterLock);
    // The element is unhooked before the state is torn down, and the player is told last. Both
    // calls at the end take FFilterLock again while it is held here.
    if (FElement)
        gst::SetVideoRendererClient(FElement, nullptr);
    ResetDataForLoading(true);
    SetPlayer(nullptr);
}

// Creates the element on first use and makes this filter its client. If registration or creation
// fails the result is null, FElement stays empty and the next call tries again.
gst::TElementPtr TZRL_VideoRenderFilter::Element() {
    std::lock_guard lock(FFilterLock);
    if (!FElement && gst::RegisterVideoRendererElement()) {
        FElement = gst::CreateElement(QString::fromLatin1(gst::VideoRendererFactoryName));
        if (FElement)
            gst::SetVideoRendererClient(FElement, this);
    }
    return FElement;
}

bool TZRL_VideoRenderFilter::AttachElement(const gst::TElementPtr& Element) {
    std::lock_guard lock(FFilterLock);
    // The new element is hooked up before the old one is let go, so a refusal leaves the filter on
    // its old element. The SameElement test covers attaching the same element twice, where
    // clearing the client would undo this call.
    if (!gst::SetVideoRendererClient(Element, this))
        return false;
    if (FElement && !gst::SameElement(FElement, Element))
        gst::SetVideoRendererClient(FElement, nullptr);
    FElement = Element;
    return true;
}

bool TZRL_VideoRenderFilter::CapsToRendererMediaType(const gst::TCapsStructure& Caps, TZRL_MediaType& MediaType) {
    if (!CapsToMediaType(Caps, MediaType))
        return false;
    const TGUID i420 = FourCCMediaSubType(FCC("I420"));
    if (MediaType.subtype == i420) {
        // The same planes as YV12 with the chroma planes swapped; the sink
        // hands them over in YV12 order.
        MediaType.subtype = FourCCMediaSubType(FCC("YV12"));
        // The bitmap header inside the format block names the code as well, 16 bytes in, and has
        // to agree with the subtype. The offset is worked out before data() is called, because
        // data() may detach to a new buffer while p still points into the old one.
        TZRL_MediaInfoTypePointers p;
        if (GetMediaInfoTypePointers(&MediaType, p) && p.FbmiHeader) {
            const qsizetype at = p.FbmiHeader + 16 - reinterpret_cast<const uint8_t*>(MediaType.pbFormat.constData());
            qToLittleEndian<uint32_t>(FCC("YV12"), reinterpret_cast<uint8_t*>(MediaType.pbFormat.data()) + at);
        }
    }
    return true;
}

HRESULT TZRL_VideoRenderFilter::CheckMediaType(const TZRL_MediaType* MediaType) {
    // A pure query: nothing is stored, and the different failure codes are folded into S_FALSE.
    return CheckMediaTypeData(MediaType, false) == S_OK ? S_OK : S_FALSE;
}

// Works in two stages on a local record. The first returns at the first property that cannot be
// shown, so a refusal leaves the stored connection as it was. The second runs only with
// AllowToSetData, derives the geometry of the sample images and hands the record to
// StoreConnectionData.
HRESULT TZRL_VideoRenderFilter::CheckMediaTypeData(const TZRL_MediaType* MediaType, bool AllowToSetData) {
    if (!MediaType)
        return VFW_E_INVALIDMEDIATYPE;
    TZRL_VideoRendererInputPinConnectionData d;
    if (MediaType->majortype == NullGuid && MediaType->subtype == NullGuid)
        return VFW_E_INVALIDMEDIATYPE;
    if (!(MediaType->majortype == MEDIATYPE_Video))
        return VFW_E_INVALIDMEDIATYPE;
    if (IsRefusedUpFront(MediaType->subtype))
        return VFW_E_INVALIDMEDIATYPE;
    TZRL_MediaInfoTypePointers p;
    if (!GetMediaInfoTypePointers(MediaType, p) || !p.FbmiHeader)
        return VFW_E_INVALIDMEDIATYPE;
    // Fields are read by byte offset. In both video info headers, offsets 8 and 12 are the right
    // and bottom edges of the source rectangle; they are taken as the picture size if both are
    // positive, otherwise the bitmap header's own size counts.
    const int32_t biWidth = I32(p.FbmiHeader + 4), biHeight = I32(p.FbmiHeader + 8);
    if (p.FVideoInfoHeader && I32(p.FVideoInfoHeader + 8) > 0 && I32(p.FVideoInfoHeader + 12) > 0) {
        d.FVideoWidth = I32(p.FVideoInfoHeader + 8);
        d.FVideoHeight = I32(p.FVideoInfoHeader + 12);
        d.FVideoBottomUp = biHeight < 0;
    } else if (p.FVideoInfoHeader2 && I32(p.FVideoInfoHeader2 + 8) > 0 && I32(p.FVideoInfoHeader2 + 12) > 0) {
        d.FVideoWidth = I32(p.FVideoInfoHeader2 + 8);
        d.FVideoHeight = I32(p.FVideoInfoHeader2 + 12);
        d.FVideoBottomUp = biHeight < 0;
    } else {
        d.FVideoWidth = biWidth;
        d.FVideoHeight = biHeight;
    }
    // The height may still be negative here, since a bitmap header can mark a top-down picture
    // that way. The sign is needed for the RGB branch and is dropped only after it.
    if (d.FVideoWidth <= 0 || d.FVideoHeight == 0)
        return VFW_E_INVALIDMEDIATYPE;
    d.FVideoSourcePool = 2;     // system memory
    d.FVideoResourceType = 3;   // texture
    const TGUID& sub = MediaType->subtype;
    IZRL_VideoRenderFilterDevice* device;
    {
        std::lock_guard lock(FFilterLock);
        device = FDevice;
    }
    if (!device)
        return VFW_E_INVALIDMEDIATYPE;
    if (IsFourCCSubType(sub)) {
        const char chars[4] = {char(sub.D1 & 0xFF), char((sub.D1 >> 8) & 0xFF), char((sub.D1 >> 16) & 0xFF),
                               char(sub.D1 >> 24)};
        d.FVideoSourceFormatDesc = QString::fromLatin1(chars, 4);
        d.FVideoFormat = d.FVideoTextureFormat = sub.D1;
        // A device that prefers surface transfer gets the code unchanged, and the format check
        // further down decides. Otherwise the code must be in the table, and a row with Texture 0
        // goes up as 8-bit luminance if the width allows: NV12 at width 1920 becomes D3DFMT_L8, at
        // 1922 it stays NV12.
        if (!device->PreferSurfaceTransfer()) {
            const TFourCCRow* row = nullptr;
            for (const auto& r : FourCCRows)
                if (r.Code == sub.D1)
                    row = &r;
            if (!row)
                return VFW_E_INVALIDMEDIATYPE;
            if (row->Texture)
                d.FVideoTextureFormat = row->Texture;
            else if (d.FVideoWidth % 4 == 0)
                d.FVideoTextureFormat = D3DFMT_L8;
        }
    } else {
        const TRgbRow* row = nullptr;
        for (const auto& r : RgbRows)
            if (*r.Sub == sub)
                row = &r;
        if (!row)
            return VFW_E_INVALIDMEDIATYPE;
        d.FVideoSourceFormatDesc = QString::fromLatin1(row->Desc);
        d.FVideoFormat = d.FVideoTextureFormat = row->Format;
        d.FVideoHasAlphaChannel = row->Alpha;
        if (d.FVideoHeight > 0)
            d.FVideoBottomUp = true;
    }
    if (!device->IsSupportedVideoTextureFormat(d.FVideoTextureFormat))
        return VFW_E_INVALIDMEDIATYPE;
    d.FVideoSourceUsage = 0x200; // dynamic
    d.FVideoHeight = std::abs(d.FVideoHeight);
    if (!AllowToSetData)
        return S_OK;

    // Storing: the geometry of the sample images.
    std::memcpy(d.FLocalBmiHeader, p.FbmiHeader, 40);
    d.FVideoSourceRect = QRect(0, 0, d.FVideoWidth, d.FVideoHeight);
    d.FVideoWidthIn = biWidth;
    d.FVideoHeightIn = std::abs(biHeight);
    const float b = D3DFormatBytesPerPixel(d.FVideoFormat);
    const D3DFORMAT t = d.FVideoTextureFormat;
    const bool luma = t == D3DFMT_L8 || t == D3DFMT_L16;
    auto isFcc = [&](const char* C) { return d.FVideoFormat == FCC(C) && IsFourCCSubType(sub); };
    // Converts the picture size into texels of the upload texture. As D3DFMT_L8, NV12 at 1920 x
    // 1080 gets 1620 rows, YUY2 at width 640 gets 1280 texels per row and RGB24 at 640 gets 1920.
    // The order counts: the cases for YV24, 444P, P210 and P216 test the same byte sizes 1.5 and
    // 3.0 as the general luminance case, so they must come before it.
    if (b == 1.5f && t == D3DFMT_L8 && (isFcc("YV24") || isFcc("444P")))
        d.FVideoHeightIn = 3 * d.FVideoHeight;
    else if (b == 6.0f && t == D3DFMT_L16 && isFcc("RGB0"))
        d.FVideoWidthIn = 3 * d.FVideoWidth;
    else if (b == 1.0f && t == D3DFMT_L8 && sub == MEDIASUBTYPE_RGB24)
        d.FVideoWidthIn = 3 * d.FVideoWidth;
    else if (b == 3.0f && t == D3DFMT_L16 && (isFcc("P216") || isFcc("P210")))
        d.FVideoHeightIn = 2 * d.FVideoHeight;
    else if (luma && (b == 1.5f || b == 3.0f))
        d.FVideoHeightIn = int32_t(std::trunc(1.5 * d.FVideoHeight));
    else if (b == 2.0f && t == D3DFMT_L8 && (isFcc("YUY2") || isFcc("UYVY")))
        d.FVideoWidthIn = 2 * d.FVideoWidth;
    d.FVideoSourceRectIn = QRect(0, 0, d.FVideoWidthIn, d.FVideoHeightIn);
    // A 1280 x 720 picture gives 2048 x 1024, and 2048 x 2048 if the device takes only square
    // textures. That size is used for the texture only in the square case; otherwise the texture
    // has exactly the input size.
    d.FConverterSurfaceOrTextureWidth = Pow2Covering(d.FVideoWidth, device->MaxTextureWidth());
    d.FConverterSurfaceOrTextureHeight = Pow2Covering(d.FVideoHeight, device->MaxTextureHeight());
    if (device->TexturesSquareOnly())
        d.FConverterSurfaceOrTextureWidth = d.FConverterSurfaceOrTextureHeight =
            std::max(d.FConverterSurfaceOrTextureWidth, d.FConverterSurfaceOrTextureHeight);
    d.FVideoTextureNonPow2 = !device->TexturesSquareOnly();
    if (d.FVideoTextureNonPow2) {
        d.FVideoTextureWidth = d.FVideoWidthIn;
        d.FVideoTextureHeight = d.FVideoHeightIn;
    } else {
        d.FVideoTextureWidth = d.FConverterSurfaceOrTextureWidth;
        d.FVideoTextureHeight = d.FConverterSurfaceOrTextureHeight;
    }
    if (p.FVideoInfoHeader2) {
        // Offset 48 of the second header type holds the interlace flags. The second bit selects
        // blending only together with the first.
        const uint32_t flags = U32(p.FVideoInfoHeader2 + 48);
        if (flags & 1) {
            d.FVideoIsInterlaced = true;
            if (flags & 2)
                d.FVideoDeInterlaceMethod = vdimBlend;
        }
    }
    StoreConnectionData(d, *MediaType);
    return S_OK;
}

// There are three outcomes. Without a connection or without allocated samples the data is simply
// stored. With samples allocated, equal rectangles and equal type ids change nothing. Anything
// else is a format change within the running stream: the buffered pictures have the old geometry
// and are cleared, and the player adjusts its back buffer.
void TZRL_VideoRenderFilter::StoreConnectionData(const TZRL_VideoRendererInputPinConnectionData& Data,
                                                 const TZRL_MediaType& MediaType) {
    std::unique_lock lock(FFilterLock);
    const QRect oldRect = FZRLInputPinCheckData.FVideoSourceRect;
    const QRect oldRectIn = FZRLInputPinCheckData.FVideoSourceRectIn;
    if (!FAllocated || !FConnected) {
        FPinData = FZRLInputPinCheckData = Data;
        FConnectionMediaType = MediaType;
        FConnected = true;
        return;
    }
    if (oldRect == Data.FVideoSourceRect && oldRectIn == Data.FVideoSourceRectIn &&
        IsSameMTASInPutPin(&MediaType, true))
        return;
    FPinData = FZRLInputPinCheckData = Data;
    FConnectionMediaType = MediaType;
    FMultibuffer.ClearMultiBuffer(true);
    if (FPlayer)
        FPlayer->AdjustVideoBackBufferData(Data.FVideoSourceRect);
    // The element pointer is copied and the lock released before the message is posted, so a
    // receiver on another thread that needs FFilterLock is not held up by this method.
    const gst::TElementPtr element = FElement;
    lock.unlock();
    if (element)
        gst::PostVideoSizeChanged(element, Data.FVideoSourceRectIn.width(), Data.FVideoSourceRectIn.height());
}

// Compares the type ids first, then the size of the format block, then the bitmap header against
// the copy stored with the connection. With OnlyCompareBasics the type ids alone decide, so a
// caller that cares about the picture size must compare it separately, as StoreConnectionData
// does.
bool TZRL_VideoRenderFilter::IsSameMTASInPutPin(const TZRL_MediaType* MediaType, bool OnlyCompareBasics) const {
    if (!MediaType)
        return false;
    std::lock_guard lock(FFilterLock);
    const TZRL_MediaType& c = FConnectionMediaType;
    if (!(c.majortype == MediaType->majortype) || !(c.subtype == MediaType->subtype) ||
        !(c.formattype == MediaType->formattype))
        return false;
    if (OnlyCompareBasics)
        return true;
    if (c.pbFormat.size() != MediaType->pbFormat.size())
        return false;
    if (MediaType->pbFormat.isEmpty())
        return true;
    TZRL_MediaInfoTypePointers p;
    if (!GetMediaInfoTypePointers(MediaType, p))
        return false;
    // The header's first field is its own size, and 0 means that no header has been stored. The
    // stored copy has 40 bytes, so a larger size is refused before memcmp could read past it.
    const uint32_t storedSize = U32(FPinData.FLocalBmiHeader);
    if (storedSize == 0 && !p.FbmiHeader)
        return true;
    if (storedSize == 0 || !p.FbmiHeader || storedSize != U32(p.FbmiHeader) || storedSize > 40)
        return false;
    return std::memcmp(FPinData.FLocalBmiHeader, p.FbmiHeader, storedSize) == 0;
}

TZRL_VideoRendererInputPinConnectionData TZRL_VideoRenderFilter::InputPinConnectionData() const {
    std::lock_guard lock(FFilterLock);
    return FZRLInputPinCheckData;
}

// Without AllowChange this only tests whether Device is the current one. Null with AllowChange
// clears the device and still returns E_FAIL; from then on CheckMediaTypeData refuses every type
// until a device is set.
HRESULT TZRL_VideoRenderFilter::SetD3DDevice(IZRL_VideoRenderFilterDevice* Device, bool AllowChange) {
    std::lock_guard lock(FFilterLock);
    if (AllowChange && Device != FDevice)
        FDevice = Device;
    return FDevice && FDevice == Device ? S_OK : E_FAIL;
}

HRESULT TZRL_VideoRenderFilter::SetPlayer(IZRL_VideoRenderFilterPlayer* Player) {
    IZRL_VideoRenderFilterPlayer* old = nullptr;
    {
        std::lock_guard lock(FFilterLock);
        if (Player == FPlayer)
            return S_OK;
        old = FPlayer;
        // The player is cleared as well, so no later frame reaches a player
        // that has gone.
        FPlayer = Player;
    }
    // The old player is told only when the filter is left without one, not when another player
    // takes its place. FPlayer is already null here, so a call back into SetPlayer(nullptr)
    // returns at once.
    if (!Player && old)
        old->RemoveVideoRendererReference(this);
    return S_OK;
}

IZRL_VideoRenderFilterPlayer* TZRL_VideoRenderFilter::Player() const {
    std::lock_guard lock(FFilterLock);
    return FPlayer;
}

void TZRL_VideoRenderFilter::SetUseMultibufferEngine(bool Value) {
    // Switching on can be turned down without an error: with 400 MB available and 500 MB to keep
    // free the engine stays off, so a caller has to read the flag to know. An unknown amount, -1,
    // does not prevent it.
    if (Value) {
        int32_t keepFree = 500;
        {
            std::lock_guard lock(FFilterLock);
            if (FDevice)
                keepFree = FDevice->VideoMultibufferKeepRAMFreeMB();
        }
        const int64_t available = FMemAvailableMB ? FMemAvailableMB() : -1;
        if (available >= 0 && available < keepFree)
            Value = false;
    }
    FUseMultibufferEngine = Value;
}

void TZRL_VideoRenderFilter::SetFrameTimeDeltaFromPlayerMS(float Value) {
    if (Value == FFrameTimeDeltaFromPlayerMS)
        return;
    // The player's value is kept in ms and in 100-ns units: 40 ms gives 400000. Values below 1 are
    // raised, so 0.5 is kept as 1 ms and 10000 units, and the delta cannot become zero or
    // negative.
    FFrameTimeDeltaFromPlayerMS = std::max(Value, 1.0f);
    FFrameTimeDeltaFromPlayer = int64_t(std::trunc(double(FFrameTimeDeltaFromPlayerMS) * 10000.0));
}

int32_t TZRL_VideoRenderFilter::PoolBufferCount(int32_t Requested) const {
    // A request of 0 or less still gets one buffer. The upper limit is 9, or 20 for a capture
    // source.
    return std::clamp(Requested, 1, FIsCaptureSource.load() ? 20 : 9);
}

HRESULT TZRL_VideoRenderFilter::SetPoolProperties(const TAllocatorProperties& Request,
                                                  TAllocatorProperties& Actual) const {
    Actual = TAllocatorProperties();
    if (Request.cbPrefix != 0)
        return VFW_E_BADALIGN;
    const TZRL_VideoRendererInputPinConnectionData c = InputPinConnectionData();
    const uint8_t* bmi = c.FLocalBmiHeader;
    const int64_t bitCount = qFromLittleEndian<uint16_t>(bmi + 14);
    // The division is an integer one, so 12 bits count as 1 byte and 1920 x 1080 gives 2073600.
    // The requested size then has to raise this, because the last check asks for 1920 x 1620 =
    // 3110400 bytes if such a picture goes up as D3DFMT_L8.
    int64_t size = std::abs(int64_t(I32(bmi + 4))) * std::abs(int64_t(I32(bmi + 8))) * (bitCount / 8);
    size = std::max<int64_t>(size, Request.cbBuffer);
    // Rounds up to the next multiple of the alignment: 1000 with 64 becomes 1024.
    if (Request.cbAlign > 1)
        size = (size + Request.cbAlign - 1) / Request.cbAlign * Request.cbAlign;
    // Sizes beyond 2 GB cannot be a picture of at most 16384 x 16384.
    if (size <= 0 || size > INT32_MAX)
        return VFW_E_BADALIGN;
    // Actual is filled before the remaining checks, so its values count only if S_OK comes back.
    Actual.cbBuffer = int32_t(size);
    Actual.cBuffers = PoolBufferCount(Request.cBuffers);
    Actual.cbAlign = Request.cbAlign;
    Actual.cbPrefix = 0;
    if (c.FVideoWidthIn <= 0 || c.FVideoHeightIn <= 0)
        return VFW_E_BADALIGN;
    const float b = D3DFormatBytesPerPixel(c.FVideoTextureFormat);
    if (b <= 0)
        return E_UNEXPECTED;
    if (double(size) < std::round(double(b) * c.FVideoWidthIn * c.FVideoHeightIn))
        return VFW_E_BADALIGN;
    return S_OK;
}

bool TZRL_VideoRenderFilter::SinkPoolConfig(int32_t& Count, uint32_t& Size, uint32_t Align, uint32_t Prefix) {
    TAllocatorProperties request, actual;
    request.cBuffers = Count;
    // The unsigned values are capped before the cast, so a huge one cannot turn negative. A prefix
    // other than 0 leads to a refusal, and then Count and Size keep what the caller put in.
    request.cbBuffer = int32_t(std::min<uint32_t>(Size, INT32_MAX));
    request.cbAlign = int32_t(std::min<uint32_t>(Align, 1u << 20));
    request.cbPrefix = int32_t(std::min<uint32_t>(Prefix, INT32_MAX));
    if (SetPoolProperties(request, actual) != S_OK)
        return false;
    Count = actual.cBuffers;
    Size = uint32_t(actual.cbBuffer);
    return true;
}

void TZRL_VideoRenderFilter::SetIdle(bool Idle) {
    {
        std::lock_guard lock(FIdleLock);
        FIsIdle = Idle;
    }
    // Notifying after the lock is released spares the woken thread a second wait for FIdleLock.
    FIdleChanged.notify_all();
}

bool TZRL_VideoRenderFilter::IsIdle() {
    std::lock_guard lock(FIdleLock);
    return FIsIdle;
}

bool TZRL_VideoRenderFilter::IsReadyForCommands() {
    std::unique_lock lock(FIdleLock);
    // The predicate covers an idle state reached before the wait and ignores spurious wake-ups.
    // The method also returns true when 1000 ms pass without idle, so its result does not prove
    // that the filter is idle; IsIdle answers that.
    FIdleChanged.wait_for(lock, std::chrono::milliseconds(1000), [this] { return FIsIdle; });
    return true;
}

// Puts the filter back to the state before its first frame. A first frame position of -1 means
// none seen yet, and 0 in the end-of-stream fields means the end is unknown. The media type and
// the flags for connection and allocation are left alone; SinkStart and SinkStop look after those
// flags.
void TZRL_VideoRenderFilter::ResetDataForLoading(bool) {
    std::lock_guard lock(FFilterLock);
    FIsInPreloadArea = true;
    FFirstFramePosition = -1;
    FActualSeekedPosition = 0;
    FActualStartTime = 0;
    FActualEndTime = 0;
    FEOSStartTime_Last = 0;
    FEOSStartTime = 0;
    FEOSStartTime_from_SeekPosition = true;
    FActualFrameNr = 0;
    FSampleAvailable = false;
    FIsLiveDevice = false;
    FTimedSinceStart = false;
    FZRLInputPinCheckData = TZRL_VideoRendererInputPinConnectionData();
    FLastRenderedPosition = 0;
    FNumFramesRenderedSinceLastRun = 0;
    FDroppedFrames = 0;
    FGetIsInSyncFailedCounter = FClock->NowMS() + 30000;
    FIsActuallyStreaming = false;
    FSampleReadyToRenderEvent.ResetEvent();
    FSamplePreparedEvent.ResetEvent();
    FSampleRenderedEvent.ResetEvent();
    FIsInSyncEvent.ResetEvent();
    {
        // The request is withdrawn under its own lock and the done event set after it, so a thread
        // waiting for that event is not left hanging by the reset.
        std::lock_guard waitLock(FWaitCS);
        FCheckWaitForRenderTime = false;
    }
    FCheckWaitForRenderTimeDoneEvent.SetEvent();
    FIgnoreFramesMode = true;
    Last1_ActualStreamPositionSoll = -1;
    Last_ActualStreamFrameRenderedOK = false;
    FDropNextVideoFrame = false;
}

void TZRL_VideoRenderFilter::EndOfStream() {
    std::lock_guard lock(FFilterLock);
    // The end lies one unit past the start of the last frame, so clamping a position to it still
    // lets that frame's own position through.
    const int64_t start = FActualStartTime.load() + 1, end = FActualEndTime.load();
    if (FPlayer) {
        const int64_t seek = FPlayer->SeekedActualPosition();
        // Frames have been timed and belong to the player's current seek, so the end is measured.
        // The first measured end replaces the estimate; later ones can only move it on, so 400001
        // after 800001 leaves 800001.
        if (FTimedSinceStart && seek == FActualSeekedPosition.load()) {
            if (FEOSStartTime_from_SeekPosition) {
                FEOSStartTime_from_SeekPosition = false;
                FEOSStartTime = start;
                FEOSEndTime_Last = end;
            } else {
                FEOSStartTime = std::max(FEOSStartTime.load(), start);
                FEOSEndTime_Last = std::max(FEOSEndTime_Last.load(), end);
            }
        } else if (FEOSStartTime_from_SeekPosition) {
            // Without such a frame the seek target serves as the estimate, or a smaller end
            // already known. A target of 100000000 with no known end gives 100000000. The flag
            // stays set, so the next measured end replaces the estimate.
            FEOSStartTime = FEOSStartTime > 0 ? std::min(seek, FEOSStartTime.load()) : seek;
            FEOSEndTime_Last = FEOSStartTime.load();
        }
        if (FUseMultibufferEngine)
            FPlayer->Multibuffer_RendererSignalsEndPositionReached();
    } else {
        FEOSStartTime = std::max(FEOSStartTime.load(), start);
        FEOSEndTime_Last = std::max(FEOSEndTime_Last.load(), end);
    }
    // This copy outlasts SinkFlush, which zeroes only FEOSStartTime, so the end last seen is still
    // there after a flush.
    FEOSStartTime_Last = FEOSStartTime.load();
    FEndOfStream = true;
    SetIdle(true);
}

bool TZRL_VideoRenderFilter::MultibufferIsFillingStartToEnd() const {
    std::lock_guard lock(FFilterLock);
    return FPlayer && FPlayer->Multibuffer_IsFillingStartToEndPosition();
}

// With InitImage false the record comes without a prepared staging image. Null means that the
// image could not be set up.
TZRL_VideoSampleDataPtr TZRL_VideoRenderFilter::MultibufferNewRecord(bool InitImage) {
    auto data = std::make_shared<TZRL_VideoSampleData>();
    if (InitImage && !MultibufferPrepareRecord(*data))
        return nullptr;
    return data;
}

bool TZRL_VideoRenderFilter::MultibufferPrepareRecord(TZRL_VideoSampleData& Data) {
    // Works on a copy of the connection data, so the format and both sizes belong together even if
    // new caps arrive meanwhile.
    const TZRL_VideoRendererInputPinConnectionData c = InputPinConnectionData();
    float bytes = 0;
    int32_t rows = 0;
    StagingGeometry(c.FVideoTextureFormat, c.FVideoTextureHeight, bytes, rows);
    return Data.Initialize(c.FVideoTextureFormat, c.FVideoTextureWidth, rows, bytes);
}

void TZRL_VideoRenderFilter::MultibufferFreeMemory() {
    IZRL_VideoRenderFilterPlayer* player;
    {
        std::lock_guard lock(FFilterLock);
        player = FPlayer;
    }
    // Without the filter's lock: the engine walks every player's
    // multibuffer, this one's too. The player owns this filter, so it
    // outlives the streaming thread that asks.
    if (player)
        player->Multibuffer_FreeMemory();
}

HRESULT TZRL_VideoRenderFilter::DoPrepareRenderSample(const std::shared_ptr<TZRL_VideoSampleData>& Data) {
    if (!Data || !Data->HasImage())
        return VFW_E_SAMPLE_REJECTED;
    if (FUseMultibufferEngine) {
        // StoreSample may exchange the pointer it is given, so it gets a local one and the
        // caller's Data stays valid. A record that still holds a decoder frame is not kept for
        // reuse, as that would keep the decoder's buffer as well.
        TZRL_VideoSampleDataPtr record = Data;
        FMultibuffer.StoreSample(record, FActualStartTime.load());
        // The record the store gave back takes the next picture.
        if (record && !record->HeldFrame())
            FReturnedRecord = record;
        return S_OK;
    }
    std::lock_guard lock(FFilterLock);
    // Without a player or its first back buffer there is nowhere to show
    // the frame: it is refused and not announced.
    if (!FPlayer || !FPlayer->HasVideoBackBuffer())
        return VFW_E_SAMPLE_REJECTED;
    FPlayer->SetBackBufferPendingUpload(Data);
    return S_OK;
}

bool TZRL_VideoRenderFilter::SinkCaps(const gst::TCapsStructure& Caps, bool Store) {
    TZRL_MediaType mt;
    if (!CapsToRendererMediaType(Caps, mt))
        return false;
    // With Store false the caps are only tried; with true they become the connection whose
    // geometry later frames are copied with.
    return CheckMediaTypeData(&mt, Store) == S_OK;
}

bool TZRL_VideoRenderFilter::SinkFrame(const gst::TVideoFrameView& Frame) { return ReceiveFrame(Frame, nullptr); }

bool TZRL_VideoRenderFilter::SinkHeldFrame(const std::shared_ptr<const gst::THeldFrame>& Frame) {
    // An empty pointer is answered with true and changes nothing.
    return Frame ? ReceiveFrame(Frame->View(), Frame) : true;
}

void TZRL_VideoRenderFilter::SinkBufferWaitTimedOut() {
    StreamingMediaBaseLog(QStringLiteral("VideoRenderer: no picture buffer came back from the render side within %1 ms; "
                                         "the decoder got a buffer of its own")
                              .arg(FBufferWaitMS.load()));
}

// Takes one frame from its times to its announcement. Every path returns true, so a dropped frame
// is not reported to the sink as a failure. The early returns after SetIdle(false) set idle again;
// a new one must do so too, or IsReadyForCommands waits its full second.
bool TZRL_VideoRenderFilter::ReceiveFrame(const gst::TVideoFrameView& Frame,
                                          const std::shared_ptr<const gst::THeldFrame>& Held) {
    // A frame decoded only to reach a later one is never shown.
    if (Frame.DecodeOnly)
        return true;
    FInReceive = true;
    // Clears FInReceive on every way out, the early returns included.
    struct TLeave {
        std::atomic<bool>& InReceive;
        ~TLeave() { InReceive = false; }
    } leave{FInReceive};
    SetIdle(false);
    {
        std::lock_guard lock(FFilterLock);
        FTimedSinceStart = true;
    }
    // A frame without a usable time is refused and counted as dropped; the
    // stream goes on. A clear the player asked for at this seek happens
    // either way, before the frame is stored: a jump far from the buffered
    // range starts a fresh list around its target.
    const HRESULT timed = UpdateSampleTimes(Frame);
    FMultibuffer.ClearIfRequestedAtSeeking();
    if (FAILED(timed)) {
        ++FDroppedFrames;
        SetIdle(true);
        return true;
    }
    if (!FUseMultibufferEngine)
        FIsInSyncEvent.ResetEvent();

    TZRL_VideoSampleDataPtr data;
    if (Held && !FUseMultibufferEngine) {
        // Direct mode holds the decoded buffer itself: it goes back to the
        // decoder's pool once the render side has let it go.
        data = std::make_shared<TZRL_VideoSampleData>();
        data->HoldFrame(Held);
    } else {
        // The multibuffer keeps many pictures, more than the decoder's pool
        // has: they are copied, into the record the last store gave back.
        data = std::move(FReturnedRecord);
        // There is no record to reuse on the first frame, or when the last store gave none back.
        if (!data)
            data = std::make_shared<TZRL_VideoSampleData>();
        data->ReleaseFrame();
        if (!MultibufferPrepareRecord(*data) || !data->CopyFrame(Frame)) {
            // The record is kept even though the copy failed, so the next frame can use it again.
            FReturnedRecord = data;
            SetIdle(true);
            return true; // this frame is skipped; the stream goes on
        }
    }
    data->FStartTime = FActualStartTime.load();
    data->FEndTime = FActualEndTime.load();
    if (DoPrepareRenderSample(data) == S_OK) {
        {
            // The block ends before the announcement, so SignalSampleReadyToRender is called with
            // the flag lowered and without this lock being held here.
            std::lock_guard lock(FSignalSampleReadyToRender_CS);
            FSignaledSampleReadyToRender = false;
        }
        SignalSampleReadyToRender();
        FLastRenderTime = FActualRenderTime.load();
        // Microseconds times 10 are 100-ns units. Frames 400000 units apart give 40 ms and 25
        // frames per second; the floor of 1 ms keeps the division defined and the rate at 1000 or
        // below.
        FActualRenderTime = FClock->NowMicroseconds() * 10;
        const float delta = std::max(1.0f, float(FActualRenderTime - FLastRenderTime) / 10000.0f);
        FFrameTimeDeltaMS = delta;
        FFPS_Is = 1000.0f / delta;
    }
    if (IsRunning()) {
        // The previous announcement is over.
        if (FSamplePreparedEvent.IsSet())
            FSamplePreparedEvent.ResetEvent();
        std::lock_guard lock(FSignalSampleReadyToRender_CS);
        FSignaledSampleReadyToRender = false;
    } else {
        // A frame handed over while paused completes the pause: the
        // streaming thread then waits in the sink, not here, and a command
        // (the first seek and run after loading) need not wait for it.
        SetIdle(true);
    }
    return true;
}

// Forgets the end found at the old position and returns EndOfStream to its estimate from the seek
// target until a new frame has been timed. Setting idle releases a command that waits for the
// streaming side.
void TZRL_VideoRenderFilter::SinkFlush() {
    std::lock_guard lock(FFilterLock);
    FEndOfStream = false;
    FEOSStartTime = 0;
    FEOSStartTime_from_SeekPosition = true;
    FTimedSinceStart = false;
    SetIdle(true);
}

void TZRL_VideoRenderFilter::SinkStart() {
    std::lock_guard lock(FFilterLock);
    FEndOfStream = false;
    // From here on, caps that differ from the stored ones count as a change within the running
    // stream.
    FAllocated = true;
    FTimedSinceStart = false;
}

bool TZRL_VideoRenderFilter::SamplesAllocated() {
    std::lock_guard lock(FFilterLock);
    return FAllocated;
}

// Both flags are cleared, so the next stored caps are taken as a first connection, without
// clearing the multibuffer or posting a size change. The old geometry stays readable until then.
void TZRL_VideoRenderFilter::SinkStop() {
    std::lock_guard lock(FFilterLock);
    FAllocated = false;
    FConnected = false;
    SetIdle(true);
}

} // namespace marlith
