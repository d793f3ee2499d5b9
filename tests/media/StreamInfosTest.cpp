#include "MediaTestSupport.h"

#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"
#include "media/ZRL_MediaStreamInfos.h"

#include <QtEndian>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace {

// A video media type with a video info header (or a second-form header).
TZRL_MediaType StreamInfosVideoType(int64_t AvgTimePerFrame, int32_t Width, int32_t Height, bool SecondForm = false) {
    TZRL_MediaType t;
    t.majortype = MEDIATYPE_Video;
    t.subtype = FourCCMediaSubType(0x30323449); // I420
    t.formattype = SecondForm ? FORMAT_VideoInfo2 : FORMAT_VideoInfo;
    t.pbFormat = QByteArray(SecondForm ? 112 : 88, '\0');
    auto* p = reinterpret_cast<uint8_t*>(t.pbFormat.data());
    qToLittleEndian<int64_t>(AvgTimePerFrame, p + 40);
    uint8_t* bmi = p + (SecondForm ? 72 : 48);
    qToLittleEndian<uint32_t>(40, bmi);
    qToLittleEndian<int32_t>(Width, bmi + 4);
    qToLittleEndian<int32_t>(Height, bmi + 8);
    return t;
}

TZRL_MediaType StreamInfosAudioType(uint16_t Tag, uint32_t Rate, uint16_t Channels, uint16_t Bits) {
    TZRL_MediaType t;
    t.majortype = MEDIATYPE_Audio;
    t.subtype = FourCCMediaSubType(Tag);
    t.formattype = FORMAT_WaveFormatEx;
    t.pbFormat = QByteArray(18, '\0');
    auto* p = reinterpret_cast<uint8_t*>(t.pbFormat.data());
    qToLittleEndian<uint16_t>(Tag, p);
    qToLittleEndian<uint16_t>(Channels, p + 2);
    qToLittleEndian<uint32_t>(Rate, p + 4);
    qToLittleEndian<uint32_t>(Rate * Channels * Bits / 8, p + 8);
    qToLittleEndian<uint16_t>(uint16_t(Channels * Bits / 8), p + 12);
    qToLittleEndian<uint16_t>(Bits, p + 14);
    return t;
}

struct TDeriveCase {
    const char* Name;
    bool Video;
    TZRL_MediaType Type;
    bool HasBitmap;
    double Fps;
    TRect Rect;
    double Aspect;
    int64_t AvgTimePerFrame;
    int32_t Channels, Bits, BytesPerSecond;
    bool Float;
};

// The two example streams of the stored fixtures.
void StreamInfosFillVideo(TZRL_MediaStreamInfos& S) {
    S.SetStreamInfo(0, QStringLiteral("Video: 720x576 I420"), true, false);
    S.SetMediaType(StreamInfosVideoType(400000, 720, -576));
    S.SetDuration(12345678);
    S.CheckStreamInfos();
}

void StreamInfosFillAudio(TZRL_MediaStreamInfos& S) {
    S.SetStreamInfo(1, QStringLiteral("Audio: 48 kHz Stereo"), false, true);
    S.SetMediaType(StreamInfosAudioType(1, 48000, 2, 16));
    S.CheckStreamInfos();
}

} // namespace

TEST(StreamInfos, DetailsDerivedFromTheFormatBlock) {
    const TDeriveCase cases[] = {
        {"top-down PAL", true, StreamInfosVideoType(400000, 720, -576), true, 25.0, {0, 0, 720, 576}, 1.25, 400000, 0, 0, 0, false},
        {"second header form", true, StreamInfosVideoType(333667, 1920, 1080, true), true, 10000000.0 / 333667,
         {0, 0, 1920, 1080}, 1920.0 / 1080, 333667, 0, 0, 0, false},
        {"no frame time", true, StreamInfosVideoType(0, 640, 480), true, 0.0, {0, 0, 640, 480}, 640.0 / 480, 0, 0, 0, 0, false},
        {"48 kHz stereo 16 bit", false, StreamInfosAudioType(1, 48000, 2, 16), false, 48000.0, {}, 0.0,
         10000000 / 48000, 2, 16, 192000, false},
        {"float samples", false, StreamInfosAudioType(3, 44100, 2, 32), false, 44100.0, {}, 0.0, 10000000 / 44100, 2, 32,
         352800, true},
    };
    for (const TDeriveCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TZRL_MediaStreamInfos s(3);
        s.SetStreamInfo(3, QString(), c.Video, !c.Video);
        s.SetMediaType(c.Type);
        EXPECT_EQ(s.CheckStreamInfos(), c.HasBitmap);
        EXPECT_DOUBLE_EQ(s.FramerateFPS(), c.Fps);
        EXPECT_EQ(s.VideoRect(), c.Rect);
        EXPECT_DOUBLE_EQ(s.AspectRatio(), c.Aspect);
        EXPECT_EQ(s.AvgTimePerFrame(), c.AvgTimePerFrame);
        EXPECT_EQ(s.AudioChannelCount(), c.Channels);
        EXPECT_EQ(s.AudioBitsPerSample(), c.Bits);
        EXPECT_EQ(s.AudioBytesPerSecond(), c.BytesPerSecond);
        EXPECT_EQ(s.AudioIsFloat(), c.Float);
        if (!c.Video) {
            EXPECT_EQ(s.AudioSampleRate(), int32_t(c.Fps));
        }
    }
}

TEST(StreamInfos, NewObjectAndCopy) {
    TZRL_MediaStreamInfos fresh(7);
    EXPECT_EQ(fresh.StreamID(), 7);
    EXPECT_DOUBLE_EQ(fresh.FramerateFPS(), 1.0);
    EXPECT_EQ(fresh.AvgTimePerFrame(), 10000000);
    EXPECT_FALSE(fresh.CheckStreamInfos());

    TZRL_MediaStreamInfos source(4);
    StreamInfosFillVideo(source);
    TZRL_MediaStreamInfos copy(-1, &source);
    EXPECT_EQ(copy.StreamID(), 0);
    EXPECT_EQ(copy.bmiHeader(), nullptr); // derived again, not shared
    EXPECT_TRUE(copy.CheckStreamInfos());
    EXPECT_NE(copy.bmiHeader(), source.bmiHeader());
    EXPECT_DOUBLE_EQ(copy.FramerateFPS(), 25.0);
    EXPECT_EQ(copy.StreamDescription(), QStringLiteral("Video: 720x576 I420"));
    EXPECT_EQ(copy.DurationMS(), 1234u);
}

TEST(StreamInfos, KeysEqualTheStoredLayout) {
    const QString name = MediaTestFile(QStringLiteral("stream_keys.txt"));
    {
        TZRL_MediaStreamInfos video(0), audio(1);
        StreamInfosFillVideo(video);
        StreamInfosFillAudio(audio);
        TSectionItemDatei f;
        f.SetDateiName(name);
        f.SetMode(pdmWriting);
        ASSERT_EQ(f.Mode(), pdmWriting);
        video.WriteData(f, QStringLiteral("Streams"), QStringLiteral("StreamInfos0"));
        audio.WriteData(f, QStringLiteral("Streams"), QStringLiteral("StreamInfos1"));
        f.SetMode(pdmIdle);
    }
    EXPECT_EQ(MediaReadAll(name), MediaFixture("stream_infos_keys.txt"));

    TSectionItemDatei f;
    f.SetDateiName(MediaFixtureCopy("stream_infos_keys.txt"));
    f.SetMode(pdmReading);
    TZRL_MediaStreamInfos video(9);
    video.LoadData(f, QStringLiteral("Streams"), QStringLiteral("StreamInfos0"));
    // Loaded details stay as stored: there is no format block to derive from.
    EXPECT_FALSE(video.CheckStreamInfos());
    EXPECT_EQ(video.StreamID(), 0);
    EXPECT_EQ(video.VideoRect(), (TRect{0, 0, 720, 576}));
    EXPECT_DOUBLE_EQ(video.FramerateFPS(), 25.0);
    EXPECT_DOUBLE_EQ(video.AspectRatio(), 1.25);
    EXPECT_EQ(video.Duration(), 12345678);
    EXPECT_EQ(video.DurationMS(), 1234u);
    EXPECT_DOUBLE_EQ(video.DurationS(), 1.234);
    EXPECT_EQ(video.StreamSubType(), FourCCMediaSubType(0x30323449));
    EXPECT_EQ(video.AvgTimePerFrame(), 400000);
    TZRL_MediaStreamInfos audio(9);
    audio.LoadData(f, QStringLiteral("Streams"), QStringLiteral("StreamInfos1"));
    EXPECT_TRUE(audio.IsAudio());
    EXPECT_EQ(audio.AudioSampleRate(), 48000);
    EXPECT_EQ(audio.AudioBytesPerSecond(), 192000);
    f.SetMode(pdmIdle);
}

TEST(StreamInfos, SlowStoredFrameRateHasNoFrameTime) {
    const QString name = MediaTestFile(QStringLiteral("slow.txt"));
    {
        TSectionItemDatei f;
        f.SetDateiName(name);
        f.SetMode(pdmWriting);
        f.WriteFloat(QStringLiteral("S"), QStringLiteral("XFramerateFPS"), 0.05);
        f.WriteString(QStringLiteral("S"), QStringLiteral("XVideoRect"), QStringLiteral("003001002003"));
        f.SetMode(pdmIdle);
    }
    TSectionItemDatei f;
    f.SetDateiName(name);
    f.SetMode(pdmReading);
    TZRL_MediaStreamInfos s(0);
    s.LoadData(f, QStringLiteral("S"), QStringLiteral("X"));
    EXPECT_EQ(s.AvgTimePerFrame(), 0);
    // A rectangle of the wrong size is not taken.
    EXPECT_EQ(s.VideoRect(), TRect{});
    f.SetMode(pdmIdle);
}

TEST(StreamInfos, BinaryFormEqualsTheStoredLayout) {
    const QString name = MediaTestFile(QStringLiteral("streams.bin"));
    {
        TZRL_MediaStreamInfos video(0), audio(1);
        StreamInfosFillVideo(video);
        StreamInfosFillAudio(audio);
        TZRLFileStream s(name, fmCreate);
        video.BinaryWriteData(s);
        audio.BinaryWriteData(s);
        s.Close();
    }
    EXPECT_EQ(MediaReadAll(name), MediaFixture("stream_infos.bin"));

    TZRLFileStream s(MediaFixtureCopy("stream_infos.bin"), fmOpenRead);
    TZRL_MediaStreamInfos video(5), audio(5);
    video.BinaryReadData(s);
    audio.BinaryReadData(s);
    EXPECT_FALSE(video.CheckStreamInfos());
    EXPECT_EQ(video.VideoRect(), (TRect{0, 0, 720, 576}));
    EXPECT_DOUBLE_EQ(video.DurationS(), 1.234);
    EXPECT_EQ(audio.StreamID(), 1);
    EXPECT_EQ(audio.AudioChannelCount(), 2);
    EXPECT_EQ(audio.StreamDescription(), QStringLiteral("Audio: 48 kHz Stereo"));
}
