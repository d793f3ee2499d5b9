// The export's own source and destination on real GStreamer pipelines:
// frames and sound pushed through the source arrive as they were given, the
// WAV writer's headers and limits, and the bounded waits of a delivery.

#include "export/ZRL_DS_WaveDestFilter.h"
#include "export/ZRL_DSquovantaStreamingSource.h"
#include "platform/gst/GstAppStreams.h"
#include "support/FfmpegTools.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace marlith;

namespace export_filters_test {

// Checks the export's streaming source and its file destination, each alone and then joined in one
// GStreamer pipeline. TPinPipeline links one output pin of the source to an appsink that copies
// what arrives into TCollected, and tests compare this with what they gave to DeliverNewData. A
// full run goes in a fixed order: pipeline to Playing, Run, deliveries, EndOfStream, wait for the
// end, Stop, pipeline to Null. The destination works between StartStreaming and StopStreaming, fed
// by direct Transform calls or by a pipeline, and its files are then read back.
struct TCollected {
    // The sink's callback runs on a GStreamer thread. The tests read the vectors without this
    // lock, which relies on Finish having brought the pipeline to Null first.
    std::mutex Lock;
    std::vector<std::vector<uint8_t>> Buffers;
    // In nanoseconds; an entry belongs to the buffer at the same index.
    std::vector<int64_t> Times;
};

// appsrc (the pin) → appsink collecting every buffer with its time.
struct TPinPipeline {
    gst::TPipeline Pipeline;
    // Declared before Sink, whose callback writes to it, so that it is destroyed after Sink.
    TCollected Got;
    gst::TAppSinkReader Sink{QStringLiteral("collect"), [this](const uint8_t* Data, size_t Size, int64_t Pts) {
                                 std::lock_guard<std::mutex> g(Got.Lock);
                                 // Copies the bytes, so the test does not depend on how long the
                                 // sink keeps Data valid.
                                 Got.Buffers.emplace_back(Data, Data + Size);
                                 Got.Times.push_back(Pts);
                                 return true;
                             }};
    // The filter that owns Pin must outlive this object, so the tests create the filter first. The
    // checks are EXPECT because gtest's fatal assertions cannot be used in a constructor; after a
    // failure here the test goes on.
    explicit TPinPipeline(TZRL_quovantaStreamingSourceOutputPin& Pin) {
        EXPECT_TRUE(Pipeline.AddElement(Pin.Element()));
        EXPECT_TRUE(Pipeline.AddElement(Sink.Element()));
        EXPECT_TRUE(gst::LinkPads(gst::ElementPad(Pin.Element(), QStringLiteral("src")),
                                  gst::ElementPad(Sink.Element(), QStringLiteral("sink")), false));
        // Without a clock the sink does not hold buffers back until their time comes, so a test
        // runs as fast as the data flows.
        gst::PipelineUseNoClock(Pipeline);
        EXPECT_TRUE(Pipeline.SetStateAndWait(gst::TPipelineState::Playing, 5000));
    }
    // Ends the stream and waits until the sink saw everything.
    void Finish(TZRL_quovantaStreamingSourceFilter& Filter) {
        // The end of the stream is awaited while the pipeline still plays, and only then is the
        // source stopped, because Stop also breaks off deliveries. After Null the callback no
        // longer runs and Got can be read.
        Filter.EndOfStream();
        QString error;
        EXPECT_EQ(gst::PipelineWaitEndOfStream(Pipeline, 10000, &error), 1) << error.toStdString();
        Filter.Stop();
        Pipeline.SetStateAndWait(gst::TPipelineState::Null, 5000);
    }
};

// A frame whose every row starts with its row number and whose rows are
// Stride bytes apart.
std::vector<uint8_t> Frame(int64_t Stride, int Height, int64_t RowBytes) {
    // Padding keeps the value 0xEE, so padding taken for pixels shows up in the comparison.
    // RowBytes must not exceed Stride, or the last row would be written past the end.
    std::vector<uint8_t> f(size_t(Stride * Height), 0xEE);
    // Row y starts at 7 * y and counts up modulo 256, so row 2 begins with 14, 15, 16.
    // Neighbouring rows differ, and a flipped or shifted picture does not compare equal.
    for (int y = 0; y < Height; ++y)
        for (int64_t x = 0; x < RowBytes; ++x)
            f[size_t(y * Stride + x)] = uint8_t((y * 7 + x) & 0xFF);
    return f;
}

TEST(ExportSourceFilter, FramesArriveUprightRowByRowInEveryFormat) {
    // Some widths give rows whose length is no multiple of 4: 37 pixels of 3 bytes make 111 bytes.
    struct TCase {
        uint32_t Format;
        int Width, Height;
        int64_t ExtraStride; // bytes of padding behind each source row
    } cases[] = {
        {ExportFormat_R8G8B8, 37, 9, 0},        {ExportFormat_R8G8B8, 40, 6, 8},
        {ExportFormat_A8R8G8B8, 33, 5, 0},      {ExportFormat_X8R8G8B8, 15, 4, 4},
        {ExportFormat_A2R10G10B10, 8, 3, 0},    {ExportFormat_YUY2, 32, 7, 0},
        {ExportFormat_YUY2, 30, 5, 4},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(ExportRawVideoFormatName(c.Format).toStdString() + " stride+" + std::to_string(c.ExtraStride));
        // Starts at -1, so the 0 checked below must have come from the constructor.
        int32_t result = -1;
        TZRL_quovantaStreamingSourceFilter filter(result);
        ASSERT_EQ(result, 0);
        filter.SetWaitBoundMS(5000);
        filter.SetVideoSourceFormat(c.Format);
        filter.SetVideoRect(QRect(0, 0, c.Width, c.Height));
        filter.VideoPin().SetAvgTimePerFrame(400000);
        TPinPipeline p(filter.VideoPin());
        filter.Run();
        const int64_t row = filter.VideoRowBytes();
        const int64_t srcStride = row + c.ExtraStride;
        const std::vector<uint8_t> frame = Frame(srcStride, c.Height, row);
        ASSERT_EQ(filter.DeliverNewData(frame.data(), int64_t(frame.size()), srcStride, true, 0, 400000), 0);
        p.Finish(filter);
        ASSERT_EQ(p.Got.Buffers.size(), 1u);
        const std::vector<uint8_t>& got = p.Got.Buffers[0];
        // Source and output can have different strides, so rows are compared one by one, each side
        // with its own offset, and only over the bytes that carry pixels.
        const int64_t outStride = ExportRawVideoStride(c.Format, c.Width);
        ASSERT_EQ(int64_t(got.size()), outStride * c.Height);
        for (int y = 0; y < c.Height; ++y)
            ASSERT_EQ(std::memcmp(got.data() + y * outStride, frame.data() + y * srcStride, size_t(row)), 0)
                << "row " << y;
    }
}

TEST(ExportSourceFilter, TimesThatDoNotMoveOnStillRiseByOneMillisecond) {
    int32_t result = -1;
    TZRL_quovantaStreamingSourceFilter filter(result);
    filter.SetWaitBoundMS(5000);
    filter.SetAudioFormat(TZRL_WaveFormatExtensible::FromWaveFormat(TWaveFormat{2, 44100, 16, false, 3}));
    TPinPipeline p(filter.AudioPin());
    filter.Run();
    std::vector<uint8_t> block(400, 1);
    filter.AudioPin().SetTimeStart(0);
    filter.AudioPin().SetTimeEnd(0);
    // The -1 values give no times with the delivery, so the 0 to 0 set on the pin counts, and that
    // span never moves on by itself. A block of 400 bytes is 100 stereo sample frames, about 2.27
    // ms, so the expected step of 1 ms is not the length of the sound.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(filter.DeliverNewData(block.data(), int64_t(block.size()), int64_t(block.size()), false, -1, -1), 0);
    p.Finish(filter);
    // 100-ns units 0, 10,000, 20,000 → ns.
    EXPECT_EQ(p.Got.Times, (std::vector<int64_t>{0, 1000000, 2000000}));
}

TEST(ExportSourceFilter, PlainPcmOnlyWhereTheFormatAllowsIt) {
    // Tag 1 with 16 bytes is plain PCM; 0xFFFE with 40 bytes is the extensible form, which also
    // carries the channel mask. The first two cases differ only in their sample rate, yet 48000 Hz
    // keeps the extensible form, as do float samples and six channels.
    struct TCase {
        TWaveFormat Format;
        uint16_t Tag;
        int BlockBytes;
    } cases[] = {
        {{2, 48000, 16, false, 3}, 0xFFFE, 40},
        {{2, 44100, 16, false, 3}, 1, 16},
        {{1, 22050, 16, false, 4}, 1, 16},
        {{2, 44100, 32, true, 3}, 0xFFFE, 40},
        {{6, 44100, 16, false, 0x3F}, 0xFFFE, 40},
    };
    for (const TCase& c : cases) {
        int32_t result = -1;
        TZRL_quovantaStreamingSourceFilter filter(result);
        filter.SetAudioFormat(TZRL_WaveFormatExtensible::FromWaveFormat(c.Format));
        EXPECT_EQ(filter.AudioFormat().wFormatTag, c.Tag) << c.Format.SampleRate << " Hz";
        EXPECT_EQ(filter.AudioFormat().FormatBlock().size(), c.BlockBytes);
    }
}

TEST(ExportSourceFilter, DeliveryWaitsAreBoundedAndAStopEndsThem) {
    int32_t result = -1;
    TZRL_quovantaStreamingSourceFilter filter(result);
    std::vector<uint8_t> block(64, 0);
    // No pipeline asks: the delivery gives up after its bound.
    filter.SetWaitBoundMS(200);
    EXPECT_EQ(filter.DeliverNewData(block.data(), 64, 64, false, 0, 1000), ExportE_PENDING);
    // Bad input is refused before any wait.
    EXPECT_EQ(filter.DeliverNewData(nullptr, 64, 64, false, 0, 1000), ExportE_INVALIDARG);
    EXPECT_EQ(filter.DeliverNewData(block.data(), 0, 64, false, 0, 1000), ExportE_INVALIDARG);

    // A delivery waiting (without a bound worth speaking of) ends when the
    // filter stops.
    filter.SetWaitBoundMS(600000);
    filter.Run();
    int32_t waited = 1;
    std::thread t([&] { waited = filter.DeliverNewData(block.data(), 64, 64, false, 0, 1000); });
    // Gives the thread time to get into its wait, so that Stop meets a delivery already under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    filter.Stop();
    // Must come before waited is read, as the thread writes it without a lock. If Stop did not
    // wake the delivery, this would block for up to the 10 minutes of the bound.
    t.join();
    EXPECT_EQ(waited, ExportE_PENDING);
}

TEST(ExportSourceFilter, FramesBiggerThanTheBufferOrShorterThanTheirRowsAreRefused) {
    int32_t result = -1;
    TZRL_quovantaStreamingSourceFilter filter(result);
    filter.SetWaitBoundMS(5000);
    filter.SetVideoSourceFormat(ExportFormat_X8R8G8B8);
    filter.SetVideoRect(QRect(0, 0, 16, 4));
    TPinPipeline p(filter.VideoPin());
    filter.Run();
    std::vector<uint8_t> big(size_t(filter.VideoPin().BufferSize() + 1), 0);
    // One byte more than the pin's buffer holds is enough for a refusal. Too much and too little
    // data have different codes, so a caller can tell them apart.
    EXPECT_EQ(filter.DeliverNewData(big.data(), int64_t(big.size()), 64, true, 0, 1), ExportE_POINTER);
    // 4 rows of 64 bytes claimed, 100 bytes given.
    EXPECT_EQ(filter.DeliverNewData(big.data(), 100, 64, true, 0, 1), ExportE_INVALIDARG);
    p.Finish(filter);
    // A refused delivery leaves nothing in the stream: its end arrives without a buffer before it.
    EXPECT_TRUE(p.Got.Buffers.empty());
}

// ----- the WAV/MP3 writer ------------------------------------------------

QByteArray ReadFile(const QString& Name) {
    // A file that cannot be opened reads as empty, so callers have to check the size or probe the
    // file as well.
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ExportDestFilter, WaveHeadersFollowTheFormatBlock) {
    QTemporaryDir dir;
    TZRL_WaveFormatExtensible plain = TZRL_WaveFormatExtensible::FromWaveFormat({2, 44100, 16, false, 3});
    plain.ReduceToPlainPcmWhenPossible();
    TZRL_WaveFormatExtensible floatTag = TZRL_WaveFormatExtensible::FromWaveFormat({2, 44100, 32, true, 3});
    // Tag 3 is IEEE float. Its format block has 18 bytes, 2 more than plain PCM, which makes the
    // header 46 bytes long.
    floatTag.wFormatTag = 3;
    const TZRL_WaveFormatExtensible ext = TZRL_WaveFormatExtensible::FromWaveFormat({2, 48000, 16, false, 3});
    const TZRL_WaveFormatExtensible mono24 =
        TZRL_WaveFormatExtensible::FromWaveFormat({1, 48000, 24, false, 3});
    // An odd count of data bytes (1001 frames of 24-bit mono) is followed by
    // the pad byte a RIFF chunk ends with; the file's size counts it, the
    // data chunk's does not.
    struct TCase {
        QByteArray Block;
        // 12 bytes of RIFF and WAVE, 8 for the head of the format chunk, the block itself and 8
        // for the head of the data chunk: blocks of 16, 18 and 40 bytes give 44, 46 and 68.
        int Header;
        int64_t Data;
    } cases[] = {{plain.FormatBlock(), 44, 4000},
                 {floatTag.FormatBlock(), 46, 800},
                 {ext.FormatBlock(), 68, 1000000},
                 {mono24.FormatBlock(), 68, 3003}};
    for (const TCase& c : cases) {
        int32_t result = -1;
        TZRL_DS_DestFilter dest(result);
        ASSERT_EQ(result, 0);
        const QString name = dir.filePath(QStringLiteral("h%1_%2.wav").arg(c.Header).arg(c.Data));
        // 1 for an odd count, otherwise 0. The 24-bit case gives a file of 68 + 3003 + 1 = 3072
        // bytes, and its RIFF size field says 3064, as that field leaves out the first 8 bytes.
        const int64_t pad = c.Data & 1;
        ASSERT_TRUE(dest.StartStreaming(name, c.Block));
        std::vector<uint8_t> data(size_t(c.Data), 0x5A);
        ASSERT_TRUE(dest.Transform(data.data(), int64_t(data.size())));
        ASSERT_TRUE(dest.StopStreaming());
        // Read only after StopStreaming, since the sizes in the header cannot be final while more
        // data may follow.
        const QByteArray file = ReadFile(name);
        // Has to be fatal: the checks below read at fixed offsets and would run past the end of a
        // shorter file.
        ASSERT_EQ(file.size(), c.Header + c.Data + pad);
        const auto* p = reinterpret_cast<const uchar*>(file.constData());
        EXPECT_EQ(file.left(4), "RIFF");
        EXPECT_EQ(qFromLittleEndian<uint32_t>(p + 4), uint32_t(c.Header + c.Data + pad - 8));
        if (pad) {
            EXPECT_EQ(file.back(), '\0');
        }
        EXPECT_EQ(qFromLittleEndian<uint32_t>(p + 16), uint32_t(c.Block.size()));
        EXPECT_EQ(file.mid(20, c.Block.size()), c.Block);
        // Counted back from the end of the header, because the data chunk moves with the length of
        // the format block.
        EXPECT_EQ(file.mid(c.Header - 8, 4), "data");
        EXPECT_EQ(qFromLittleEndian<uint32_t>(p + c.Header - 4), uint32_t(c.Data));
    }
}

TEST(ExportDestFilter, AWaveThatWouldPassItsSizeLimitFails) {
    QTemporaryDir dir;
    int32_t result = -1;
    TZRL_DS_DestFilter dest(result);
    // The limit includes the header: 44 + 600 = 644 bytes fit into 1044, while a second block
    // would make 1244.
    dest.SetMaxWaveFileBytes(44 + 1000);
    TZRL_WaveFormatExtensible plain = TZRL_WaveFormatExtensible::FromWaveFormat({2, 44100, 16, false, 3});
    plain.ReduceToPlainPcmWhenPossible();
    ASSERT_TRUE(dest.StartStreaming(dir.filePath(QStringLiteral("big.wav")), plain.FormatBlock()));
    std::vector<uint8_t> data(600, 0);
    EXPECT_TRUE(dest.Transform(data.data(), 600));
    EXPECT_FALSE(dest.Transform(data.data(), 600));
    // The refused block adds nothing, not even the 400 bytes that would still have fitted.
    EXPECT_EQ(dest.WavData(), 600);
    QString error;
    // The refusal is remembered until the end, so a file that was cut short is not reported as a
    // finished one.
    EXPECT_FALSE(dest.StopStreaming(&error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(ExportDestFilter, InputCheckTakesRawAudioMpegAudioAndVideo) {
    EXPECT_TRUE(TZRL_DS_DestFilter::CheckInputType(QStringLiteral("audio/x-raw,format=S16LE")));
    EXPECT_TRUE(TZRL_DS_DestFilter::CheckInputType(QStringLiteral("audio/mpeg,mpegversion=1,layer=3")));
    // Caps without any further fields are enough; the media type alone lets this one pass.
    EXPECT_TRUE(TZRL_DS_DestFilter::CheckInputType(QStringLiteral("video/x-raw")));
    EXPECT_FALSE(TZRL_DS_DestFilter::CheckInputType(QStringLiteral("application/x-id3")));
}

// Source → (encoder) → destination on a real pipeline; ffprobe judges the file.
QString Probe(const QString& File, const QString& Entries) {
    return test::FfprobeValues(File, {QStringLiteral("-show_entries"), Entries});
}

TEST(ExportDestFilter, SoundThroughTheSourceBecomesAWaveOrMp3File) {
    QTemporaryDir dir;
    for (const TZRL_DS_DestFilterMode mode : {fmWAV, fmMP3}) {
        int32_t result = -1;
        TZRL_quovantaStreamingSourceFilter source(result);
        source.SetWaitBoundMS(10000);
        const TWaveFormat wf{2, mode == fmWAV ? 48000 : 44100, 16, false, 3};
        source.SetAudioFormat(TZRL_WaveFormatExtensible::FromWaveFormat(wf));
        TZRL_DS_DestFilter dest(result);
        dest.SetFilterMode(mode);
        gst::TPipeline pipeline;
        ASSERT_TRUE(pipeline.AddElement(source.AudioPin().Element()));
        ASSERT_TRUE(pipeline.AddElement(dest.Element()));
        // Holds the last element linked so far. For WAV it stays at the source; for MP3 it moves
        // on through audioconvert to lamemp3enc, so the final link to the destination is the same
        // for both.
        gst::TElementPtr upstream = source.AudioPin().Element();
        if (mode == fmMP3)
            for (const char* factory : {"audioconvert", "lamemp3enc"}) {
                gst::TElementPtr e = gst::CreateElement(QString::fromLatin1(factory));
                ASSERT_TRUE(e && pipeline.AddElement(e));
                ASSERT_TRUE(gst::LinkPads(gst::ElementPad(upstream, QStringLiteral("src")),
                                          gst::ElementPad(e, QStringLiteral("sink")), true));
                upstream = e;
            }
        ASSERT_TRUE(gst::LinkPads(gst::ElementPad(upstream, QStringLiteral("src")),
                                  gst::ElementPad(dest.Element(), QStringLiteral("sink")), true));
        const QString name = dir.filePath(mode == fmWAV ? QStringLiteral("s.wav") : QStringLiteral("s.mp3"));
        // The file is opened before the pipeline plays, so the destination is ready for the first
        // data. The format block is passed for MP3 too, although that file must not begin with a
        // RIFF header.
        ASSERT_TRUE(dest.StartStreaming(name, source.AudioFormat().FormatBlock()));
        gst::PipelineUseNoClock(pipeline);
        ASSERT_TRUE(pipeline.SetStateAndWait(gst::TPipelineState::Playing, 5000));
        source.Run();
        // One second in blocks of 100 ms.
        const int frames = wf.SampleRate / 10;
        std::vector<int16_t> block(size_t(frames * 2));
        for (int b = 0; b < 10; ++b) {
            // A sawtooth from -10000 to 9900 with a period of 200 samples. Counting from the start
            // of the sound keeps it unbroken at 44100 Hz, where a block of 4410 samples is not a
            // whole number of periods.
            for (int i = 0; i < frames; ++i)
                block[size_t(2 * i)] = block[size_t(2 * i + 1)] = int16_t(((b * frames + i) % 200) * 100 - 10000);
            const int64_t start = int64_t(b) * 1000000;
            ASSERT_EQ(source.DeliverNewData(block.data(), int64_t(block.size() * 2), int64_t(block.size() * 2), false,
                                            start, start + 1000000),
                      0);
        }
        // An encoder holds sound back until it can fill a frame; the end of the stream makes it
        // hand out the rest.
        source.EndOfStream();
        QString error;
        ASSERT_EQ(gst::PipelineWaitEndOfStream(pipeline, 10000, &error), 1) << error.toStdString();
        source.Stop();
        pipeline.SetStateAndWait(gst::TPipelineState::Null, 5000);
        // Called after the pipeline has reached Null, when no more data can arrive for the file.
        ASSERT_TRUE(dest.StopStreaming(&error)) << error.toStdString();
        const QByteArray file = ReadFile(name);
        if (mode == fmWAV) {
            // At 48000 Hz the source keeps the extensible block of 40 bytes, hence a header of 68.
            // One second of 16-bit stereo adds 192000 bytes, 192068 in all.
            EXPECT_EQ(file.size(), 68 + wf.SampleRate * 4);
            EXPECT_EQ(Probe(name, QStringLiteral("stream=codec_name,sample_rate,channels")),
                      QStringLiteral("pcm_s16le\n48000\n2"));
        } else {
            EXPECT_NE(file.left(4), "RIFF");
            EXPECT_EQ(Probe(name, QStringLiteral("stream=codec_name")), QStringLiteral("mp3"));
        }
    }
}

} // namespace export_filters_test
