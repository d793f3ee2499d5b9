/*
 * Drives the video render filter directly against a fake device and player, with no pipeline
 * running. Caps strings are turned into media types, offered to the filter, and the outcome is
 * read back from the data it keeps about its input connection. The tests depend on call order: a
 * type has to be accepted with storing switched on before geometry or pool sizes can be checked,
 * and a player has to be set before its seek position counts.
 */
#include "VideoRenderFakes.h"

#include "media/ZRL_VideoRenderFilter.h"
#include "platform/gst/GstPlatform.h"

#include <QtEndian>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace videorenderfilter_test {

// Only the first parsed structure is converted. When parsing gives nothing, a default-constructed
// type comes back, so a typing error in the caps shows up as a refused format and not as a crash.
TZRL_MediaType TypeFromCaps(const char* Caps) {
    const auto parsed = gst::ParseCaps(QLatin1String(Caps));
    TZRL_MediaType mt;
    if (!parsed.empty())
        TZRL_VideoRenderFilter::CapsToRendererMediaType(parsed.front(), mt);
    return mt;
}

constexpr uint32_t Fcc(const char* S) { return MAKEFOURCC(S[0], S[1], S[2], S[3]); }

} // namespace videorenderfilter_test

using namespace videorenderfilter_test;

TEST(VideoRenderFilter, AcceptsFormatsWithTheirGeometry) {
    ASSERT_TRUE(gst::InitializeGStreamer());
    struct TCase {
        const char* Caps;
        bool NV12Texture; // the device takes NV12 textures
        bool Accepted;
        const char* Desc;
        D3DFORMAT Texture;
        int32_t WidthIn, HeightIn;
        bool Alpha;
    };
    // The expected size is that of the texture, not of the picture. Formats carried in an L8
    // texture count bytes: NV12 and I420 get half as many rows again (1080 becomes 1620, 480
    // becomes 720), YUY2 takes two bytes per pixel (720 becomes 1440) and BGR three (320 becomes
    // 960). BGRx and native NV12 keep the picture's size. Width 1918 passes only with the native
    // NV12 texture.
    const TCase cases[] = {
        {"video/x-raw, format=NV12, width=1920, height=1080", false, true, "NV12", D3DFMT_L8, 1920, 1620, false},
        {"video/x-raw, format=NV12, width=1918, height=1080", true, true, "NV12", Fcc("NV12"), 1918, 1080, false},
        {"video/x-raw, format=NV12, width=1918, height=1080", false, false, "", 0, 0, 0, false},
        {"video/x-raw, format=YUY2, width=720, height=576", false, true, "YUY2", D3DFMT_L8, 1440, 576, false},
        {"video/x-raw, format=I420, width=640, height=480", false, true, "YV12", D3DFMT_L8, 640, 720, false},
        {"video/x-raw, format=BGRx, width=320, height=240", false, true, "aRGB32", D3DFMT_A8R8G8B8, 320, 240, true},
        {"video/x-raw, format=BGR, width=320, height=240", false, true, "RGB24", D3DFMT_L8, 960, 240, false},
        {"video/x-raw, format=GRAY8, width=320, height=240", false, false, "", 0, 0, 0, false},
        {"video/x-h264, width=320, height=240", false, false, "", 0, 0, 0, false},
        {"audio/x-raw, format=S16LE, rate=48000, channels=2", false, false, "", 0, 0, 0, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Caps);
        // A new device and filter for each case keep an added NV12 format, or a stored connection,
        // from leaking into the next one.
        TFakeVideoDevice device;
        if (c.NV12Texture)
            device.FFormats.insert(Fcc("NV12"));
        TZRL_VideoRenderFilter filter(&device);
        const TZRL_MediaType mt = TypeFromCaps(c.Caps);
        // The two checks refuse with different codes: S_FALSE here, an error code from the data
        // check below.
        EXPECT_EQ(filter.CheckMediaType(&mt), c.Accepted ? S_OK : S_FALSE);
        EXPECT_EQ(filter.CheckMediaTypeData(&mt, true), c.Accepted ? S_OK : VFW_E_INVALIDMEDIATYPE);
        const auto d = filter.InputPinConnectionData();
        if (!c.Accepted) {
            EXPECT_EQ(d.FVideoWidth, 0); // nothing stored
            continue;
        }
        EXPECT_EQ(d.FVideoSourceFormatDesc, QLatin1String(c.Desc));
        EXPECT_EQ(d.FVideoTextureFormat, c.Texture);
        EXPECT_EQ(d.FVideoSourceRectIn, QRect(0, 0, c.WidthIn, c.HeightIn));
        EXPECT_EQ(d.FVideoTextureWidth, c.WidthIn);
        EXPECT_EQ(d.FVideoTextureHeight, c.HeightIn);
        EXPECT_EQ(d.FVideoHasAlphaChannel, c.Alpha);
        EXPECT_EQ(d.FVideoSourcePool, 2u);
        EXPECT_EQ(d.FVideoSourceUsage, 0x200u);
    }
}

TEST(VideoRenderFilter, RefusesFormatsItWouldLayOutWrongly) {
    ASSERT_TRUE(gst::InitializeGStreamer());
    TFakeVideoDevice device;
    // With a 10 bit texture format on offer, the refusals below cannot be put down to the device
    // lacking one.
    device.FFormats.insert(D3DFMT_A2R10G10B10);
    TZRL_VideoRenderFilter filter(&device);
    const TGUID rgb8 = {0xe436eb7a, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
    const TGUID rgb4 = {0xe436eb79, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
    for (const TGUID& sub : {FourCCMediaSubType(Fcc("Y210")), FourCCMediaSubType(Fcc("Y216")),
                             FourCCMediaSubType(Fcc("v210")), FourCCMediaSubType(Fcc("v410")), rgb8, rgb4,
                             FourCCMediaSubType(Fcc("ABCD"))}) {
        SCOPED_TRACE(GUIDToString(sub).toStdString());
        // Starting from an NV12 type leaves the subtype as the only thing changed, so the refusal
        // must come from it.
        TZRL_MediaType mt = TypeFromCaps("video/x-raw, format=NV12, width=640, height=480");
        mt.subtype = sub;
        EXPECT_EQ(filter.CheckMediaTypeData(&mt, false), VFW_E_INVALIDMEDIATYPE);
    }
    EXPECT_EQ(filter.CheckMediaTypeData(nullptr, false), VFW_E_INVALIDMEDIATYPE);
    TZRL_MediaType empty;
    EXPECT_EQ(filter.CheckMediaTypeData(&empty, false), VFW_E_INVALIDMEDIATYPE);
    // No device: nothing can be judged.
    TZRL_VideoRenderFilter noDevice(nullptr);
    const TZRL_MediaType nv12 = TypeFromCaps("video/x-raw, format=NV12, width=640, height=480");
    EXPECT_EQ(noDevice.CheckMediaType(&nv12), S_FALSE);
}

TEST(VideoRenderFilter, InterlaceAndPowerOfTwoSizes) {
    ASSERT_TRUE(gst::InitializeGStreamer());
    TFakeVideoDevice device;
    TZRL_VideoRenderFilter filter(&device);
    TZRL_MediaType mt = TypeFromCaps("video/x-raw, format=NV12, width=720, height=576");
    // The same picture described by a second video info header, interlaced
    // with one field per sample.
    QByteArray vih2(72 + 40, '\0');
    auto* p = reinterpret_cast<uint8_t*>(vih2.data());
    qToLittleEndian<int32_t>(720, p + 8);
    qToLittleEndian<int32_t>(576, p + 12);
    qToLittleEndian<uint32_t>(3, p + 48);
    // This reads the old format block, so it has to run before mt.pbFormat is replaced.
    std::memcpy(p + 72, mt.pbFormat.constData() + 48, 40);
    mt.formattype = FORMAT_VideoInfo2;
    mt.pbFormat = vih2;
    ASSERT_EQ(filter.CheckMediaTypeData(&mt, true), S_OK);
    const auto d = filter.InputPinConnectionData();
    EXPECT_TRUE(d.FVideoIsInterlaced);
    EXPECT_EQ(d.FVideoDeInterlaceMethod, vdimBlend);
    // Sizes go up to the next power of two: 720 becomes 1024. The height gives 1024 whether it
    // starts from the 576 picture rows or the 864 rows of the NV12 block.
    EXPECT_EQ(d.FConverterSurfaceOrTextureWidth, 1024);
    EXPECT_EQ(d.FConverterSurfaceOrTextureHeight, 1024);
    EXPECT_TRUE(filter.IsSameMTASInPutPin(&mt, false));
    TZRL_MediaType other = TypeFromCaps("video/x-raw, format=NV12, width=640, height=576");
    EXPECT_FALSE(filter.IsSameMTASInPutPin(&other, true));
    EXPECT_FALSE(filter.IsSameMTASInPutPin(nullptr, true));
}

TEST(VideoRenderFilter, PlayerDeviceAndSettings) {
    TFakeVideoDevice device;
    TFakeVideoPlayer player;
    TZRL_VideoRenderFilter filter(&device);
    EXPECT_EQ(filter.SetD3DDevice(&device, false), S_OK);
    TFakeVideoDevice other;
    // Setting the device already in use succeeds, while a different one is refused.
    EXPECT_EQ(filter.SetD3DDevice(&other, false), E_FAIL);

    filter.SetPlayer(&player);
    EXPECT_EQ(filter.Player(), &player);
    filter.SetPlayer(nullptr);
    EXPECT_EQ(player.FRemoved, 1);
    EXPECT_EQ(filter.Player(), nullptr); // no dangling player
    EXPECT_EQ(filter.DoPrepareRenderSample(std::make_shared<TZRL_VideoSampleData>()), VFW_E_SAMPLE_REJECTED);

    // Half a millisecond is raised to the minimum of 1 ms, which reads as 10000 in units of 100
    // ns.
    filter.SetFrameTimeDeltaFromPlayerMS(0.5f);
    EXPECT_FLOAT_EQ(filter.FrameTimeDeltaFromPlayerMS(), 1.0f);
    EXPECT_EQ(filter.FrameTimeDeltaFromPlayer(), 10000);

    // The memory probe is replaced so the outcome doesn't depend on the machine. With 100 MB the
    // request is dropped without an error, so callers have to read the setting back.
    filter.FMemAvailableMB = [] { return int64_t(100); };
    filter.SetUseMultibufferEngine(true);
    EXPECT_FALSE(filter.UseMultibufferEngine());
    filter.FMemAvailableMB = [] { return int64_t(4000); };
    filter.SetUseMultibufferEngine(true);
    EXPECT_TRUE(filter.UseMultibufferEngine());

    struct TCount {
        bool Capture;
        int32_t Asked, Given;
    };
    // A request for 30 buffers is cut to 9, or to 20 for a capture source; zero is raised to 1 and
    // 4 passes unchanged.
    for (const TCount& c : {TCount{false, 30, 9}, TCount{true, 30, 20}, TCount{false, 0, 1}, TCount{false, 4, 4}}) {
        filter.SetIsCaptureSource(c.Capture);
        EXPECT_EQ(filter.PoolBufferCount(c.Asked), c.Given) << c.Asked;
    }
    EXPECT_TRUE(filter.IsReadyForCommands());
}

TEST(VideoRenderFilter, TwoEndsOfStreamAfterOneSeekKeepTheLater) {
    TFakeVideoDevice device;
    TFakeVideoPlayer player;
    player.FSeek = 5000000;
    TZRL_VideoRenderFilter filter(&device);
    filter.SetPlayer(&player);
    gst::TVideoFrameView frame; // not uploadable: only the times count here
    frame.StreamTime = 9000000;
    frame.Duration = 400000;
    filter.SinkStart();
    filter.SinkFrame(frame);
    filter.EndOfStream();
    // The end of stream starts one unit after the last frame's start time: 9000000 + 1.
    EXPECT_EQ(filter.EOSStartTime(), 9000001);
    frame.StreamTime = 9400000;
    filter.SinkFrame(frame);
    filter.EndOfStream();
    EXPECT_EQ(filter.EOSStartTime(), 9400001);
    EXPECT_EQ(filter.EOSStartTime_Last(), 9400001);
    // The end time is the last frame's start plus its duration: 9400000 + 400000.
    EXPECT_EQ(filter.EOSEndTime_Last(), 9800000);
    // This frame would give 9000001, which is earlier than the 9400001 already kept, so the later
    // value must survive.
    frame.StreamTime = 9000000;
    filter.SinkFrame(frame);
    filter.EndOfStream();
    EXPECT_EQ(filter.EOSStartTime(), 9400001);

    // Without a frame since the seek the end of stream lies at the seek position.
    TZRL_VideoRenderFilter fresh(&device);
    fresh.SetPlayer(&player);
    fresh.EndOfStream();
    EXPECT_EQ(fresh.EOSStartTime(), 5000000);
    fresh.SetPlayer(nullptr);
    filter.SetPlayer(nullptr);
}

TEST(VideoRenderFilter, PoolPropertiesHoldOnePictureOfTheTexture) {
    ASSERT_TRUE(gst::InitializeGStreamer());
    struct TCase {
        const char* Caps; // nullptr: no format accepted yet
        int32_t Buffers, Size, Align, Prefix;
        HRESULT Result;
        int32_t GrantedSize;
    };
    // An unaligned size is rounded up: 3110401 at alignment 64 becomes 48601 * 64 = 3110464. A
    // size of 1 for NV12 is raised only to 1920 * 1080 = 2073600, short of the 3110400 the block
    // takes, so it is refused.
    const TCase cases[] = {
        {"video/x-raw, format=BGRx, width=1920, height=1080", 3, 1, 16, 0, S_OK, 1920 * 1080 * 4},
        {"video/x-raw, format=BGRx, width=1920, height=1080", 3, 1, 16, 4, VFW_E_BADALIGN, 0},
        // NV12 as an L8 block of 1920 x 1620: the picture's own size is enough,
        // a smaller request is not.
        {"video/x-raw, format=NV12, width=1920, height=1080", 3, 3110400, 0, 0, S_OK, 3110400},
        {"video/x-raw, format=NV12, width=1920, height=1080", 3, 3110401, 64, 0, S_OK, 3110464},
        {"video/x-raw, format=NV12, width=1920, height=1080", 3, 1, 0, 0, VFW_E_BADALIGN, 1920 * 1080},
        {nullptr, 3, 4096, 0, 0, VFW_E_BADALIGN, 4096},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Caps ? c.Caps : "no format");
        TFakeVideoDevice device;
        TZRL_VideoRenderFilter filter(&device);
        if (c.Caps) {
            const TZRL_MediaType mt = TypeFromCaps(c.Caps);
            ASSERT_EQ(filter.CheckMediaTypeData(&mt, true), S_OK);
        }
        // The sevens match no expected value, so a field the filter fails to write is noticed.
        TAllocatorProperties request{c.Buffers, c.Size, c.Align, c.Prefix}, actual{7, 7, 7, 7};
        EXPECT_EQ(filter.SetPoolProperties(request, actual), c.Result);
        EXPECT_EQ(actual.cbBuffer, c.GrantedSize);
        // Only the refused prefix clears the granted properties; the other refusals still report
        // the buffer count asked for.
        EXPECT_EQ(actual.cBuffers, c.Prefix ? 0 : c.Buffers);
    }
}
