// The shared render types: the log tag, result texts and checks, format and
// media-type names, the 3D math and the small records.

#include "RenderTestSupport.h"
#include "core/MessageBox.h"
#include "platform/gl/FakeRenderDevice.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_ResourceManager.h"
#include "render/devices/ZRL_Renderer_Types.h"
#include "render/devices/ZRL_Renderer_Types_Formats.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"

#include <cmath>
#include <cstring>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <numbers>
#include <thread>

using namespace marlith;
using namespace marlith::test;

namespace {

// ---------------------------------------------------------------------------
// Log and result checks.

TEST(RendererLog, TagShowsPositionFrameAndLowestRate) {
    // The capture is declared outside the inner block so that it outlives the renderer and can
    // also show the tag after the renderer is gone.
    TLogCapture log;
    RendererLog(QStringLiteral("before"));
    {
        TZRL_D3D_Renderer renderer(nullptr);
        // 3723004 ms is 3600000 + 2 x 60000 + 3 x 1000 + 4, so the tag must read 1:02:03.004.
        renderer.FActualPlayPositionMS = 3723004;
        renderer.RenderFrameNr = 42;
        renderer.RenderMinFPS = 59.94f;
        // Drops "before" and whatever the renderer logged while it was built.
        log.Clear();
        RendererLog(QStringLiteral("a"));
        // A negative position keeps its sign in front of the hours: -1500 ms becomes -0:00:01.500.
        // The frame number is not touched and stays #42.
        renderer.FActualPlayPositionMS = -1500;
        renderer.RenderMinFPS = 5.0f;
        RendererLog(QStringLiteral("b"));
        // A tag given by the caller replaces the whole default one, so position, frame and rate
        // are missing from this line even though a renderer exists.
        RendererLog(QStringLiteral("c"), false, QStringLiteral("KTR Font-RENDERER"));
        // The renderer's own threads log as they start; only this test's
        // lines are compared.
        QStringList lines;
        for (const QString& line : log.Lines())
            if (line.endsWith(QLatin1String("] a")) || line.endsWith(QLatin1String("] b")) ||
                line.endsWith(QLatin1String("] c")))
                lines << line;
        EXPECT_EQ(lines, (QStringList{
                                   QStringLiteral("[KTR-Renderer[1:02:03.004  #42  Min-FPS: 059.90]] a"),
                                   QStringLiteral("[KTR-Renderer[-0:00:01.500  #42  Min-FPS: 005.00]] b"),
                                   QStringLiteral("[KTR Font-RENDERER] c"),
                               }));
    }
    // The renderer has been destroyed by now, so the tag falls back to its bare form, and the
    // complete list can be compared without filtering.
    log.Clear();
    RendererLog(QStringLiteral("after"));
    EXPECT_EQ(log.Lines(), QStringList{QStringLiteral("[KTR-Renderer] after")});
}

TEST(RendererLog, ZeroPaddedFloatText) {
    struct TCase {
        float Value;
        const char* Text;
    };
    // The integer part is padded to three digits and a minus sign is not counted among them: -7.25
    // gives -007.25. The fractions are pinned as they stand; 59.94 gives .90 and 123.456 gives
    // .00, so ordinary two-place formatting would not pass.
    for (const TCase c : {TCase{59.94f, "059.90"}, TCase{0.0f, "000.00"}, TCase{123.456f, "123.00"},
                          TCase{-7.25f, "-007.25"}, TCase{1.005f, "001.00"}})
        EXPECT_EQ(RendererFloatText_ZeroPadded(c.Value, 3, 2), QLatin1String(c.Text)) << c.Value;
}

TEST(RendererLog, DXErrorTexts) {
    struct TCase {
        HRESULT Code;
        const char* Text;
    };
    // Codes are written as eight upper-case hex digits. Zero is the one code here that reads as
    // OK; S_FALSE, a success by its sign bit, still gets an ERROR text. A code without a name
    // keeps its number and loses the quoted description.
    const TCase cases[] = {
        {0, "OK"},
        {1, "ERROR [00000001: S_FALSE, \"Success but nonstandard completion\"]"},
        {D3DERR_INVALIDCALL, "ERROR [8876086C: D3DERR_INVALIDCALL, \"Invalid call\"]"},
        {D3DERR_DEVICELOST, "ERROR [88760868: D3DERR_DEVICELOST, \"Device lost\"]"},
        {E_FAIL, "ERROR [80004005: E_FAIL & DSERR_GENERIC, \"An undetermined error occurred\"]"},
        {MakeResult(0x12345678u), "ERROR [12345678: unknown]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DXErrorToStr(c.Code), QString::fromLatin1(c.Text));
}

// CountingBox leaves its latest call in these three variables. They outlive a test, so the counter
// has to be reset before it is used.
int BoxCalls = 0;
QString BoxCaption;
int BoxTimeOut = 0;
// Answers IDOK at once, so a check that asks for a box never waits for a user.
int CountingBox(const QString&, const QString& Caption, uint32_t, int TimeOutMS) {
    ++BoxCalls;
    BoxCaption = Caption;
    BoxTimeOut = TimeOutMS;
    return IDOK;
}

TEST(RendererLog, CheckDXResultLogsShowsAndRaisesAsAsked) {
    TLogCapture log;
    SetMessageBoxHook(CountingBox);
    BoxCalls = 0;
    // Successes: only logged when asked and named.
    EXPECT_EQ(CheckDXResult(S_OK, true, true, QStringLiteral("Present()")), S_OK);
    // Logging of successes is asked for, but the empty name keeps this call silent.
    EXPECT_EQ(CheckDXResult(S_OK, false, false, QString(), true), S_OK);
    // S_FALSE counts as a success here and is logged as "OK", unlike the error text DXErrorToStr
    // gives it. The code itself is still returned unchanged.
    EXPECT_EQ(CheckDXResult(S_FALSE, false, false, QStringLiteral("Query()"), true), S_FALSE);
    EXPECT_EQ(log.Texts(), QStringList{QStringLiteral("Query(): OK")});
    log.Clear();
    // The code appears twice because the line wraps the complete DXErrorToStr text: first with 0x
    // in front, then inside that text.
    const QString line = QStringLiteral(
        "CreateTexture(): FAILED[0x8876086C: ERROR [8876086C: D3DERR_INVALIDCALL, \"Invalid call\"]]");
    // A failure is logged without being asked for. With both flags false it is neither shown nor
    // raised, and the caller gets the code back.
    EXPECT_EQ(CheckDXResult(D3DERR_INVALIDCALL, false, false, QStringLiteral("CreateTexture()")),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(log.Texts(), QStringList{line});
    EXPECT_EQ(BoxCalls, 0);
    // With both flags true the call has to leave through the exception; reaching the next
    // statement is itself a failure.
    try {
        CheckDXResult(D3DERR_INVALIDCALL, true, true, QStringLiteral("CreateTexture()"));
        ADD_FAILURE() << "no EDirectX";
    } catch (const EDirectX& e) {
        // The operation name stands twice in the message: once put in front, and once as the start
        // of the logged line.
        EXPECT_EQ(e.Message(), QStringLiteral("CreateTexture()") + line);
    }
    EXPECT_EQ(BoxCalls, 1);
    EXPECT_EQ(BoxCaption, QStringLiteral("DX-Error: "));
    // The box closes by itself after 20000 ms, that is 20 seconds.
    EXPECT_EQ(BoxTimeOut, 20000);
    // From a worker: logged and raised, but no box.
    bool raised = false;
    // The exception must be caught inside the worker, since one that leaves a std::thread function
    // ends the whole process. The plain bool is enough because it is read after join().
    std::thread worker([&] {
        try {
            CheckDXResult(E_FAIL, true, true, QStringLiteral("Reset()"));
        } catch (const EDirectX&) {
            raised = true;
        }
    });
    worker.join();
    EXPECT_TRUE(raised);
    EXPECT_EQ(BoxCalls, 1);
    // The two matches are the quiet call and the raising call on this thread. The worker's line
    // names Reset() and another code, so it does not count.
    EXPECT_EQ(log.Count(line), 2);
    // The hook is global, so it is taken out again; otherwise later tests would run into the
    // counting box.
    SetMessageBoxHook(nullptr);
}

// ---------------------------------------------------------------------------
// Format names.

TEST(RendererFormatNames, Direct3DAndDXGIFormats) {
    // Zero has a text of its own in both tables, distinct from a number that is not in the table.
    EXPECT_EQ(D3DFormatToStr(0), QStringLiteral("unknown (off)"));
    EXPECT_EQ(D3DFormatToStr(D3DFMT_A8R8G8B8), QStringLiteral("A8R8G8B8"));
    EXPECT_EQ(D3DFormatToStr(D3DFMT_DXT5), QStringLiteral("DXT5"));
    // This name keeps its FOURCC_ prefix, while the ordinary formats above are given without
    // D3DFMT_.
    EXPECT_EQ(D3DFormatToStr(FOURCC_INTZ), QStringLiteral("FOURCC_INTZ"));
    EXPECT_EQ(D3DFormatToStr(999), QStringLiteral("unknown"));
    EXPECT_EQ(DXGIFormatToStr(0), QStringLiteral("unknown (off)"));
    EXPECT_EQ(DXGIFormatToStr(1), QStringLiteral("DXGI_FORMAT_R32G32B32A32_TYPELESS"));
    EXPECT_EQ(DXGIFormatToStr(28), QStringLiteral("DXGI_FORMAT_R8G8B8A8_UNORM"));
    EXPECT_EQ(DXGIFormatToStr(87), QStringLiteral("DXGI_FORMAT_B8G8R8A8_UNORM"));
    EXPECT_EQ(DXGIFormatToStr(115), QStringLiteral("DXGI_FORMAT_B4G4R4A4_UNORM"));
    EXPECT_EQ(DXGIFormatToStr(132), QStringLiteral("DXGI_FORMAT_V408"));
    // 116 and 129 lie in the gap between 115 and 132. An unlisted DXGI number is repeated in the
    // text, whereas D3DFormatToStr answers just "unknown".
    EXPECT_EQ(DXGIFormatToStr(116), QStringLiteral("unknown(116)"));
    EXPECT_EQ(DXGIFormatToStr(129), QStringLiteral("unknown(129)"));
}

TEST(RendererFormatNames, NamesReadBackToTheirFormats) {
    struct TCase {
        const char* Name;
        D3DFORMAT Format;
    };
    // Case does not matter, the D3DFMT_ prefix may be missing, and words before it are skipped.
    // RGBG and GRGB are the character codes of the two packed formats. The rest must match as a
    // whole, so the extra X gives 0, the same answer as for empty text.
    for (const TCase c : {TCase{"D3DFMT_A8R8G8B8", D3DFMT_A8R8G8B8}, TCase{"a8r8g8b8", D3DFMT_A8R8G8B8},
                          TCase{"format D3DFMT_dxt5", D3DFMT_DXT5}, TCase{"RGBG", D3DFMT_R8G8_B8G8},
                          TCase{"GRGB", D3DFMT_G8R8_G8B8}, TCase{"FOURCC_INTZ", FOURCC_INTZ}, TCase{"", 0},
                          TCase{"D3DFMT_", 0}, TCase{"A8R8G8B8X", 0}})
        EXPECT_EQ(D3DFormatFromStr(QString::fromLatin1(c.Name)), c.Format) << c.Name;
}

TEST(RendererFormatNames, MultisamplingAndBytesPerPixel) {
    // The second argument chooses the short form. Type 1 is Direct3D's non-maskable mode and not a
    // sample count, hence NM; 16 is the highest count, so 17 is unknown.
    EXPECT_EQ(MultiSampleTypeToStr(0, false), QStringLiteral("NONE (Off)"));
    EXPECT_EQ(MultiSampleTypeToStr(0, true), QStringLiteral("off"));
    EXPECT_EQ(MultiSampleTypeToStr(1, true), QStringLiteral("NM"));
    EXPECT_EQ(MultiSampleTypeToStr(4, false), QStringLiteral("4_SAMPLES"));
    EXPECT_EQ(MultiSampleTypeToStr(16, true), QStringLiteral("16S"));
    EXPECT_EQ(MultiSampleTypeToStr(17, false), QStringLiteral("Multisampling Type unknown"));
    EXPECT_EQ(MultiSampleTypeToStr(17, true), QStringLiteral("??"));
    struct TCase {
        D3DFORMAT Format;
        float Bytes;
    };
    // NV12 has one byte of brightness per pixel plus a two-byte colour pair for every four pixels:
    // 1 + 2/4 = 1.5. The compressed formats are pinned at the program's own figures, not their
    // packed size: DXT1 stores 8 bytes per 16 pixels but counts as 2. All values are exact in a
    // float, so plain equality works.
    for (const TCase c :
         {TCase{0, 0}, TCase{D3DFMT_VERTEXDATA, 0}, TCase{D3DFMT_A8, 1},
          TCase{MAKEFOURCC('N', 'V', '1', '2'), 1.5f}, TCase{D3DFMT_DXT1, 2}, TCase{D3DFMT_R8G8B8, 3},
          TCase{D3DFMT_DXT5, 4}, TCase{D3DFMT_A8R8G8B8, 4}, TCase{D3DFMT_D24X4S4, 6},
          TCase{D3DFMT_A16B16G16R16F, 8}, TCase{D3DFMT_A32B32G32R32F, 16}})
        EXPECT_EQ(D3DFormatBytesPerPixel(c.Format), c.Bytes) << c.Format;
}

// A media type with a video-info block of the given size and image.
TZRL_MediaType VideoType(const TGUID& SubType, int Size, int32_t Width, int32_t Height, uint16_t Bits,
                         uint32_t Compression) {
    TZRL_MediaType mt;
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = SubType;
    mt.formattype = FORMAT_VideoInfo;
    mt.pbFormat = QByteArray(Size, '\0');
    // A BITMAPINFOHEADER of 40 bytes starts at offset 48 of the video-info block, so 88 is the
    // smallest size holding it. Smaller blocks stay zeroed, and nothing is written past their end.
    if (Size >= 88) {
        char* bmi = mt.pbFormat.data() + 48;
        // The offsets are those of width, height, bit count and compression in the header. Copying
        // bytes avoids any alignment demand on the buffer.
        std::memcpy(bmi + 4, &Width, 4);
        std::memcpy(bmi + 8, &Height, 4);
        std::memcpy(bmi + 14, &Bits, 2);
        std::memcpy(bmi + 16, &Compression, 4);
    }
    return mt;
}

TEST(RendererFormatNames, MediaSubTypes) {
    EXPECT_EQ(MediaSubTypeToStr(FourCCMediaSubType(MAKEFOURCC('Y', 'V', '1', '2')), true),
              QStringLiteral("YV12"));
    EXPECT_EQ(MediaSubTypeToStr(FourCCMediaSubType(MAKEFOURCC('I', '4', '2', '0')), true),
              QStringLiteral("(WM)I420"));
    // The same helper takes audio format tags as well as four-character codes: 1 is PCM, and
    // 0x0055, 0x0161 and 0xFFFE below are tags too.
    EXPECT_EQ(MediaSubTypeToStr(FourCCMediaSubType(1), false), QStringLiteral("PCM"));
    EXPECT_EQ(MediaSubTypeToStr(FourCCMediaSubType(MAKEFOURCC('W', 'M', 'V', '3')), true),
              QStringLiteral("WM Video 9 (WMV3)"));
    EXPECT_EQ(MediaSubTypeToStr(FourCCMediaSubType(MAKEFOURCC('W', 'M', 'V', '3')), false),
              QStringLiteral("Windows Media Video 9 (WMV3)"));
    EXPECT_EQ(MediaSubTypeToStr(FourCCMediaSubType(0x0161), true), QStringLiteral("WM Audio 8"));
    EXPECT_EQ(MediaSubTypeToStr(FourCCMediaSubType(0x0055), true), QStringLiteral("MPEGLAYER3"));
    EXPECT_EQ(MediaSubTypeToStr(FourCCMediaSubType(0xFFFE), true), QStringLiteral("EXTENSIBLE"));
    // An unlisted tag gives an empty text; the "UnKnown" form with the full GUID belongs to
    // subtypes like the one built below.
    EXPECT_EQ(MediaSubTypeToStr(FourCCMediaSubType(0x0777), true), QString());
    EXPECT_EQ(MediaSubTypeToStr(FourCCMediaSubType(MAKEFOURCC('H', '2', '6', '4')), true),
              QStringLiteral("H264"));
    // Built by hand instead of from a code, so it lacks the fixed tail that code-based subtypes
    // share. The parts not set here print as zeros.
    TGUID odd;
    odd.D1 = 0x12345678;
    odd.D2 = 0xABCD;
    EXPECT_EQ(MediaSubTypeToStr(odd, true), QStringLiteral("UnKnown {12345678-ABCD-0000-0000-000000000000}"));
}

TEST(RendererFormatNames, MediaTypeTextsAndFormatBlocks) {
    const TGUID yv12 = FourCCMediaSubType(MAKEFOURCC('Y', 'V', '1', '2'));
    // The bit count is simply what was stored: 32 is printed although YV12 itself needs 12 bits
    // per pixel.
    const TZRL_MediaType video = VideoType(yv12, 88, 1920, 1080, 32, MAKEFOURCC('Y', 'V', '1', '2'));
    EXPECT_EQ(MediaTypeToStr(video, true), QStringLiteral("YV12 VI: 1920x1080, 32 bits"));
    EXPECT_EQ(
        MediaTypeToStr(video, false),
        QStringLiteral("Major Type: Video - Sub Type: YV12, Format: VideoInfo YV12 1920x1080, 32 bits"));
    TZRL_MediaInfoTypePointers p;
    EXPECT_TRUE(GetMediaInfoTypePointers(&video, p));
    // The pointers lead into the media type's own buffer and are no copies, so they hold only as
    // long as that buffer lives and is not reallocated.
    EXPECT_EQ(p.FVideoInfoHeader, reinterpret_cast<const uint8_t*>(video.pbFormat.constData()));
    EXPECT_EQ(p.FbmiHeader, p.FVideoInfoHeader + 48);
    // One byte less than the 88 needed.
    const TZRL_MediaType shortBlock = VideoType(yv12, 87, 0, 0, 0, 0);
    // The same record is used again on purpose: a failed call must also clear the pointers that
    // the successful call before it left behind.
    EXPECT_FALSE(GetMediaInfoTypePointers(&shortBlock, p));
    EXPECT_EQ(p.FbmiHeader, nullptr);
    EXPECT_EQ(MediaTypeToStr(shortBlock, true), QStringLiteral("YV12 VI: ")) << "a short block is not read";
    EXPECT_FALSE(GetMediaInfoTypePointers(nullptr, p));

    TZRL_MediaType audio;
    audio.majortype = MEDIATYPE_Audio;
    audio.subtype = FourCCMediaSubType(1);
    audio.formattype = FORMAT_WaveFormatEx;
    // 18 bytes is exactly a WAVEFORMATEX. The writes below fill its tag at 0, channels at 2, rate
    // at 4 and bits at 14; the extra-size field at 16 stays 0.
    audio.pbFormat = QByteArray(18, '\0');
    const uint16_t tag = 1, channels = 2, bits = 16;
    const uint32_t rate = 48000;
    std::memcpy(audio.pbFormat.data(), &tag, 2);
    std::memcpy(audio.pbFormat.data() + 2, &channels, 2);
    std::memcpy(audio.pbFormat.data() + 4, &rate, 4);
    std::memcpy(audio.pbFormat.data() + 14, &bits, 2);
    EXPECT_EQ(MediaTypeToStr(audio, true), QStringLiteral("PCM (48000Hz, 2)"));
    EXPECT_EQ(MediaTypeToStr(audio, false),
              QStringLiteral(
                  "Major Type: Audio - Sub Type: PCM, Format:  WaveFormatTag: PCM(48000 Hertz, 16 Bits, 2 "
                  "Channels)"));
    ASSERT_TRUE(GetMediaInfoTypePointers(&audio, p));
    EXPECT_NE(p.FWaveFormatEx, nullptr);
    EXPECT_EQ(p.FWaveFormatExtensible, nullptr);
    // 40 bytes is the size of a WAVEFORMATEXTENSIBLE. The tag is still 1, so the larger block
    // alone is enough to get the second pointer. Resizing may move the buffer, which is why the
    // pointers are fetched again.
    audio.pbFormat.resize(40);
    ASSERT_TRUE(GetMediaInfoTypePointers(&audio, p));
    EXPECT_NE(p.FWaveFormatExtensible, nullptr);

    // No format block is set, so the text ends right after the subtype, with the separating space
    // still there.
    TZRL_MediaType stream;
    stream.majortype = MEDIATYPE_Stream;
    stream.subtype = FourCCMediaSubType(MAKEFOURCC('M', 'J', 'P', 'G'));
    EXPECT_EQ(MediaTypeToStr(stream, true), QStringLiteral("Stream@MJPG "));
}

// ---------------------------------------------------------------------------
// 3D math.

void ExpectMatrixNear(const TD3DMatrix& A, const TD3DMatrix& B, float Tolerance = 1e-5f) {
    // Failures name the element counting from 1, so m[2][0] is reported as m31.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(A.m[r][c], B.m[r][c], Tolerance) << "m" << r + 1 << c + 1;
}

TEST(RendererMath, ProductAppliesTheSecondArgumentFirst) {
    TD3DMatrix t, rz, m;
    D3DMatrixTranslation(t, 1, 0, 0);
    D3DMatrixRotationZ(rz, static_cast<float>(std::numbers::pi / 2));
    TD3DVector v;
    D3DVec3TransformCoordAffine(v, TD3DVector{1, 0, 0}, rz);
    EXPECT_NEAR(v.x, 0, 1e-6);
    EXPECT_NEAR(v.y, -1, 1e-6) << "the program's Z rotation turns the other way";
    // The rotation acts first: (1, 0, 0) turns to (0, -1, 0) and then moves to (1, -1, 0). In the
    // other order the point would move to (2, 0, 0) and end at (0, -2, 0).
    D3DMatrixMultiply(m, t, rz);
    D3DVec3TransformCoordAffine(v, TD3DVector{1, 0, 0}, m);
    EXPECT_NEAR(v.x, 1, 1e-6);
    EXPECT_NEAR(v.y, -1, 1e-6);
    EXPECT_NEAR(v.z, 0, 1e-6);
    // The result may be one of the arguments.
    D3DMatrixMultiply(t, t, rz);
    ExpectMatrixNear(t, m);
}

TEST(RendererMath, ProjectionAndViewMatchGlmsLeftHandedForms) {
    TD3DMatrix p;
    D3DMatrixPerspectiveFovLH(p, 0.1, 100.0, 0.8, 16.0 / 9.0);
    // The argument orders differ: the program takes near, far, angle, aspect, and GLM takes angle,
    // aspect, near, far. The angle is in radians.
    ExpectMatrixNear(p, FromGLM(glm::perspectiveLH_ZO(0.8f, 16.0f / 9.0f, 0.1f, 100.0f)), 1e-4f);
    TD3DMatrix z;
    // Zoom 1 and offset 0 must leave the plain projection unchanged.
    D3DMatrixPerspectiveFovLH_ZoomOffset(z, 0.1, 100.0, 0.8, 16.0 / 9.0, 1, 1, 0, 0);
    ExpectMatrixNear(z, p);
    D3DMatrixPerspectiveFovLH_ZoomOffset(z, 0.1, 100.0, 0.8, 1.0, 2, 3, 0.5, 0.25);
    // The offset is doubled, and negated for x: 0.5 gives -1.0 and 0.25 gives 0.5. The zoom does
    // not enter, since a y zoom of 3 would make the second value 0.75.
    EXPECT_NEAR(z.m[2][0], -1.0f, 1e-6);
    EXPECT_NEAR(z.m[2][1], 0.5f, 1e-6);

    const TD3DVector eye{1, 2, -5}, target{0, 0.5f, 1}, up{0, 1, 0};
    TD3DMatrix view;
    D3DMatrixLookAt(view, eye, target, up, 0.0f);
    ExpectMatrixNear(view,
                     FromGLM(glm::lookAtLH(glm::vec3(1, 2, -5), glm::vec3(0, 0.5f, 1), glm::vec3(0, 1, 0))));
    // The matrix uploaded to a shader transforms column vectors alike.
    const glm::vec4 h = ToGLM(view) * glm::vec4(0, 0.5f, 1, 1);
    TD3DVector v;
    // The target lies on the view axis, so x comes out near 0 and z is its distance from the eye:
    // the square root of 1 + 2.25 + 36, about 6.265.
    D3DVec3TransformCoordAffine(v, target, view);
    EXPECT_NEAR(h.x, v.x, 1e-5);
    EXPECT_NEAR(h.z, v.z, 1e-5);
}

TEST(RendererMath, LookAtFallbacks) {
    TD3DMatrix view;
    // With eye and target at the same point there is no direction to look in, so the default view
    // is used.
    D3DMatrixLookAt(view, TD3DVector{3, 3, 3}, TD3DVector{3, 3, 3}, TD3DVector{0, 1, 0}, 0.0f);
    ExpectMatrixNear(view, DefaultViewMatrix());
    // Looking straight down the up vector: (0, 0, 1) becomes the helper up.
    D3DMatrixLookAt(view, TD3DVector{0, 0, 0}, TD3DVector{0, 5, 0}, TD3DVector{0, 1, 0}, 0.0f);
    // Row 2 tells where world z goes. As the helper up it has to become the view's +y, so its y
    // part is 1 and its x part 0.
    EXPECT_NEAR(view.m[2][1], 1.0f, 1e-6) << "z axis along +y";
    EXPECT_NEAR(view.m[2][0], 0.0f, 1e-6);
    // Roll turns the view about its axis.
    TD3DMatrix rolled;
    D3DMatrixLookAt(rolled, TD3DVector{0, 0, -2}, TD3DVector{}, TD3DVector{0, 1, 0},
                    static_cast<float>(std::numbers::pi / 2));
    TD3DVector v;
    D3DVec3TransformCoordAffine(v, TD3DVector{1, 0, 0}, rolled);
    // A quarter turn carries the x axis onto the y axis. The absolute value leaves open which way
    // the roll goes.
    EXPECT_NEAR(std::fabs(v.y), 1.0f, 1e-5);
}

TEST(RendererMath, RotationAnglesComeBackNearThePreviousOnes) {
    TD3DMatrix rx, ry, rz, m, t;
    D3DMatrixRotationX(rx, 0.3f);
    D3DMatrixRotationY(ry, 0.2f);
    D3DMatrixRotationZ(rz, 0.1f);
    // Rx · Ry · Rz as ordinary products: Multiply(Multiply(Rz, Ry), Rx).
    D3DMatrixMultiply(t, rz, ry);
    D3DMatrixMultiply(m, t, rx);
    struct TCase {
        float PreviousX;
        float ExpectedX;
    };
    // The found angle gets back the whole turns by which the previous one exceeds it. (6.6 - 0.3)
    // / 2π is just over 1 and adds a turn; (6.5 - 0.3) / 2π is about 0.99 and adds none, although
    // 6.583 would be closer.
    for (const TCase c : {TCase{0.0f, 0.3f}, TCase{6.6f, 0.3f + static_cast<float>(2 * std::numbers::pi)},
                          TCase{6.5f, 0.3f}}) {
        // The three angles go in as the previous values and come back as the result, so they are
        // set afresh for each case.
        float x = c.PreviousX, y = 0, z = 0;
        ASSERT_TRUE(D3DMatrixToRotationAngles(x, y, z, m));
        EXPECT_NEAR(x, c.ExpectedX, 1e-4);
        EXPECT_NEAR(y, 0.2f, 1e-4);
        EXPECT_NEAR(z, 0.1f, 1e-4);
    }
    // At Y = 90° the angles found still rebuild the matrix.
    D3DMatrixRotationY(ry, static_cast<float>(std::numbers::pi / 2));
    D3DMatrixMultiply(t, rz, ry);
    D3DMatrixMultiply(m, t, rx);
    // Here the X and Z rotations act about the same axis, so many pairs of angles give one matrix.
    // That is why the rebuilt matrix is compared and not the angles.
    float x = 0.3f, y = 0, z = 0;
    ASSERT_TRUE(D3DMatrixToRotationAngles(x, y, z, m));
    D3DMatrixRotationX(rx, x);
    D3DMatrixRotationY(ry, y);
    D3DMatrixRotationZ(rz, z);
    TD3DMatrix back;
    D3DMatrixMultiply(t, rz, ry);
    D3DMatrixMultiply(back, t, rx);
    ExpectMatrixNear(back, m, 1e-4f);
    // A scaling is no rotation: the angles stay.
    D3DMatrixScaling(m, 2, 2, 2);
    // Values unlike any real result, so that an overwritten angle would be noticed.
    x = 1;
    y = 2;
    z = 3;
    EXPECT_FALSE(D3DMatrixToRotationAngles(x, y, z, m));
    EXPECT_EQ(x, 1);
}

TEST(RendererMath, VectorsAndVertexWalkers) {
    TD3DVector n;
    D3DVec3Normalize(n, TD3DVector{3, 0, 4});
    EXPECT_NEAR(n.x, 0.6f, 1e-6);
    D3DVec3Normalize(n, TD3DVector{0, 0, 0});
    EXPECT_EQ(n, (TD3DVector{0, 0, 0})) << "no NaN from a zero vector";
    TD3DVector c;
    EXPECT_EQ(D3DVec3Cross(c, TD3DVector{1, 0, 0}, TD3DVector{0, 1, 0}), (TD3DVector{0, 0, 1}));
    EXPECT_FLOAT_EQ(D3DVec3Dot(TD3DVector{1, 2, 3}, TD3DVector{4, 5, 6}), 32.0f);
    EXPECT_FLOAT_EQ(D3DVec3Length(TD3DVector{2, 3, 6}), 7.0f);

    TZRL_D3D_Vertex vertices[2]{};
    vertices[1].tu1 = 0.5f;
    TZRL_VertexDataClass_D3D_Vertex walker;
    walker.SetDataPointer(vertices);
    // Steps by a whole vertex, not by bytes; the accessors then point into the caller's array.
    walker.IncDataPointer(1);
    EXPECT_EQ(walker.Tex(1)->u, 0.5f);
    EXPECT_EQ(walker.Pos(), &vertices[1].vP);
    // This vertex layout has no tangent, so asking for one throws instead of returning a pointer
    // to some other field.
    EXPECT_THROW(walker.Tangent(), std::logic_error);
    // Each vertex of this layout takes 18 floats, so index 18 starts the second one.
    float mesh[2 * 18] = {};
    mesh[18 + 6] = 7.0f;  // tangent x of the second vertex
    mesh[18 + 12] = 9.0f; // first coordinate pair
    TZRL_VertexDataClass_D3D_3DMeshVertex_NTB meshWalker;
    meshWalker.SetDataPointer(mesh);
    meshWalker.IncDataPointer(1);
    EXPECT_EQ(meshWalker.Tangent()->x, 7.0f);
    EXPECT_EQ(meshWalker.Tex(0)->u, 9.0f);
}

// ---------------------------------------------------------------------------
// Records.

TEST(RendererRecords, ChannelMixerTextRoundTrip) {
    TZRL_AudioChannelMixerFactors zero;
    // The text starts with the highest row and column index, not the count: 10 and 10 stand for 11
    // x 11 = 121 cells, each closed by a semicolon.
    QString expected = QStringLiteral("10;10;");
    for (int i = 0; i < 121; ++i)
        expected += QStringLiteral("0;");
    EXPECT_EQ(zero.AsString(), expected);

    TZRL_AudioChannelMixerFactors f;
    f.Factor[0][0] = 1.0f;
    f.Factor[10][10] = 0.5f;
    f.Factor[3][4] = -0.25f;
    // 0.1 has no exact float form, unlike the other three values. The text must carry enough
    // digits for the exact comparison below, hence 0.100000001490116.
    f.Factor[1][1] = 0.1f;
    TZRL_AudioChannelMixerFactors back;
    EXPECT_TRUE(back.FromString(f.AsString()));
    for (int r = 0; r < 11; ++r)
        for (int c = 0; c < 11; ++c)
            ASSERT_EQ(back.Factor[r][c], f.Factor[r][c]) << r << "," << c;
    EXPECT_TRUE(f.AsString().contains(QStringLiteral(";0.100000001490116;")));
}

TEST(RendererRecords, ChannelMixerReadsSmallerGridsAndKeepsTheRest) {
    TZRL_AudioChannelMixerFactors f;
    // Fills the grid with a mark that shows which cells the reading leaves alone.
    for (auto& row : f.Factor)
        for (float& v : row)
            v = 9.0f;
    // A 3 x 4 corner; the last item without ";" repeats for the cells left.
    EXPECT_TRUE(f.FromString(QStringLiteral("2;3;1;2;3;4;5;6;0.5")));
    // Items fill the grid row by row: 1 to 4 go to row 0, then 5 and 6 start row 1, and 0.5 covers
    // the remaining cells of the 3 x 4 corner.
    EXPECT_EQ(f.Factor[0][0], 1.0f);
    EXPECT_EQ(f.Factor[1][1], 6.0f);
    EXPECT_EQ(f.Factor[1][2], 0.5f);
    EXPECT_EQ(f.Factor[2][3], 0.5f);
    EXPECT_EQ(f.Factor[3][0], 9.0f);
    EXPECT_EQ(f.Factor[0][4], 9.0f);
    // Used up: further cells get 0.
    EXPECT_TRUE(f.FromString(QStringLiteral("1;1;4;")));
    // The semicolon after 4 closes the item, so it is not repeated as 0.5 was above.
    EXPECT_EQ(f.Factor[0][0], 4.0f);
    EXPECT_EQ(f.Factor[1][1], 0.0f);
    // Refused are a highest index of 0, an empty text, an unreadable index and a header without
    // any factor. A refused text must leave the old factors in place.
    for (const char* unchanged : {"0;5;1;", "", "3;x;1;", "2;2;"}) {
        TZRL_AudioChannelMixerFactors g;
        g.Factor[0][0] = 3.0f;
        EXPECT_FALSE(g.FromString(QString::fromLatin1(unchanged))) << unchanged;
        EXPECT_EQ(g.Factor[0][0], 3.0f) << unchanged;
    }
    TZRL_AudioChannelMixerFactors big;
    // 11 is one past the highest index, yet the text is accepted, and the last cell still gets its
    // factor.
    EXPECT_TRUE(big.FromString(QStringLiteral("11;11;2")));
    EXPECT_EQ(big.Factor[10][10], 2.0f);
    // An item that reads as no number, an endless one or one no float holds
    // gives 0 as an unreadable one does.
    TZRL_AudioChannelMixerFactors endless;
    // 1e39 fits a double but exceeds the largest float, about 3.4e38. Four items fill the four
    // cells, so each kind of bad value is checked.
    EXPECT_TRUE(endless.FromString(QStringLiteral("1;1;nan;inf;-inf;1e39;")));
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 2; ++r)
            EXPECT_EQ(endless.Factor[r][c], 0.0f) << r << "," << c;
}

// Notes what it is handed and does not call the base class, so the objects stay alive in the
// device. The test relies on this to tell a hand-over from a real release.
class TRecordingResources final : public TZRL_D3D_ResourceManager {
public:
    using TZRL_D3D_ResourceManager::TZRL_D3D_ResourceManager;
    void ReleaseSurface(const gl::TSurfaceRef& Surface, bool, bool Discard) override {
        Given << QStringLiteral("surface %1%2")
                     .arg(Surface.Texture.Id)
                     .arg(Discard ? QStringLiteral(" discard") : QString());
    }
    void ReleaseTexture(gl::TTextureHandle Texture, uint32_t Delay) override {
        Given << QStringLiteral("texture %1 after %2").arg(Texture.Id).arg(Delay);
    }
    QStringList Given;
};

TEST(RendererRecords, SurfaceRecordsGiveTheirObjectsBack) {
    TZRL_Renderer_Surface s;
    s.Init();
    EXPECT_TRUE(s.IsNil());
    s.Surface11 = gl::TSurfaceRef{gl::TTextureHandle{5}};
    EXPECT_FALSE(s.IsNil()) << "one part is enough";
    // Without a renderer the record is only cleared.
    s.SetToNil();
    EXPECT_TRUE(s.IsNil());

    // Must come before the renderer, which builds its resource manager through these factories.
    // Being declared first, it also outlives the renderer.
    TFactoriesScope scope([] {
        auto f = DefaultRendererComponentFactories();
        f.ResourceManager = [](TZRL_D3D_Renderer* R) { return std::make_unique<TRecordingResources>(R); };
        return f;
    }());
    TZRL_D3D_Renderer renderer(nullptr);
    auto device = std::make_shared<gl::TFakeRenderDevice>();
    renderer.SetRenderDevice(device);
    // The cast is valid because the factory above created exactly this type.
    auto* resources = static_cast<TRecordingResources*>(renderer.FD3DResoureReleaseManagerThread.get());
    gl::TTextureDesc d;
    gl::TTextureHandle a, b;
    ASSERT_EQ(device->CreateTexture(d, a), D3D_OK);
    ASSERT_EQ(device->CreateTexture(d, b), D3D_OK);

    TZRL_Renderer_DepthStencilSurface depth;
    depth.Surface9 = gl::TSurfaceRef{a};
    // Not released on the device: the surface goes to the resource manager with its discard flag
    // set.
    depth.SetToNil(true, false);
    EXPECT_EQ(resources->Given, QStringList{QStringLiteral("surface %1 discard").arg(a.Id)});
    EXPECT_TRUE(depth.IsNil());

    TZRL_Renderer_Texture texture;
    texture.Texture9 = a;
    texture.SetToNil();
    // Without arguments the texture is handed over with a delay of 1000. The handle a could be
    // used again because the recorder did not release it.
    EXPECT_EQ(resources->Given.last(), QStringLiteral("texture %1 after 1000").arg(a.Id));

    // Directly: straight to the device, the resource manager is not asked.
    resources->Given.clear();
    texture.Texture9 = b;
    texture.SetToNil(true);
    EXPECT_TRUE(resources->Given.isEmpty());
    // The single call is the one for b; neither earlier hand-over reached the device.
    EXPECT_EQ(device->CallCount(QStringLiteral("ReleaseTexture")), 1);
    // b is gone, a (handed to the resource manager, which keeps it) is not;
    // the renderer's own threads may hold further objects of the device.
    gl::TTextureDesc left;
    EXPECT_NE(device->GetTextureDesc(b, left), D3D_OK);
    EXPECT_EQ(device->GetTextureDesc(a, left), D3D_OK);
}

TEST(RendererRecords, ViewportPartsStayAlikeThroughTheSetters) {
    TZRL_Renderer_Viewport v;
    Renderer_Viewport_SetX(v, 10);
    Renderer_Viewport_SetY(v, 20);
    Renderer_Viewport_SetWidth(v, 300);
    Renderer_Viewport_SetHeight(v, 200);
    Renderer_Viewport_SetMaxZ(v, 1.0f);
    // Right and bottom are sums: 10 + 300 = 310 and 20 + 200 = 220.
    EXPECT_EQ(v.GetRect(), (gl::TRect{10, 20, 310, 220}));
    EXPECT_EQ(v.Viewport11.Width, 300.0f);
    // The record takes no renderer as an argument. The same call succeeds below once a renderer
    // with a device exists.
    EXPECT_EQ(v.GetViewport11(), E_FAIL) << "no renderer";
    TZRL_D3D_Renderer renderer(nullptr);
    auto device = std::make_shared<gl::TFakeRenderDevice>();
    renderer.SetRenderDevice(device);
    // Set on the device alone, so the new values can reach the record only by being read back.
    // They replace those from the setters in both the integer and the float part.
    device->SetViewport(gl::TViewport{1, 2, 640, 480, 0.0f, 0.5f});
    EXPECT_EQ(v.GetViewport11(), S_OK);
    EXPECT_EQ(v.nViewports, 1u);
    EXPECT_EQ(v.Viewport9.Width, 640u);
    EXPECT_EQ(v.Viewport9.MaxZ, 0.5f);
    EXPECT_EQ(v.Viewport11.TopLeftY, 2.0f);
}

TEST(RendererRecords, RenderTargetDataCompare) {
    TZRL_RendertargettextureData a{rttstOfBackbuffer, 100, 50, D3DFMT_A8R8G8B8}, b = a;
    EXPECT_TRUE(TZRL_RendertargettextureData::Compare(a, b));
    // One differing field is enough to make the records unequal.
    b.SizeY = 51;
    EXPECT_FALSE(TZRL_RendertargettextureData::Compare(a, b));
}

} // namespace
