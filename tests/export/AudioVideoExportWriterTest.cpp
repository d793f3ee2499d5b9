// Each export technique's pipeline on generated pictures and sound; ffprobe
// judges the files: container, codecs, frame count and duration.

#include "export/AudioVideoExportWriter.h"
#include "support/FfmpegTools.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace marlith;

namespace av_export_writer_test {

// Runs whole exports through TAudioVideoExportWriter and reads the finished files back, and also
// tries settings that Build must refuse. Each export fills a TExportWriterSettings, then goes
// through Build, Start, a loop of DeliverNewData on the writer's Source, and Finish; the file is
// probed only once Finish has succeeded. The first test has its own delivery loop, while the later
// exporting tests share WriteNoise. Times are in units of 100 ns, and the sound block of a frame
// goes in before its picture, with the same start and end.
TEST(AudioVideoExportWriter, EveryTechniqueWritesTheStreamsFfprobeExpects) {
    struct TCase {
        TExportTechnique Technique;
        QString VideoEncoder, AudioEncoder;
        QString Codecs; // ffprobe's codec names, video first
        bool Video;
    } cases[] = {
        {TExportTechnique::DS_AVI, {}, {}, QStringLiteral("rawvideo\npcm_s16le"), true},
        {TExportTechnique::DS_AVI, QStringLiteral("x264enc"), {}, QStringLiteral("h264\npcm_s16le"), true},
        {TExportTechnique::DS_MPG, {}, {}, QStringLiteral("mpeg1video\nmp2"), true},
        {TExportTechnique::DS_WMV, {}, {}, QStringLiteral("wmv2\nwmav2"), true},
        {TExportTechnique::DS_WMA, {}, {}, QStringLiteral("wmav2"), false},
        {TExportTechnique::DS_MP3, {}, QStringLiteral("lamemp3enc"), QStringLiteral("mp3"), false},
        {TExportTechnique::DS_WAV, {}, {}, QStringLiteral("pcm_s16le"), false},
    };
    QTemporaryDir dir;
    const int width = 64, height = 48, fps = 25, frames = 50;
    for (const TCase& c : cases) {
        SCOPED_TRACE((ExportTechniqueExtension(c.Technique) + QLatin1Char(' ') + c.VideoEncoder).toStdString());
        TExportWriterSettings s;
        s.Technique = c.Technique;
        // The technique's number alone would give both AVI cases the same file name, so the
        // encoder's name is added to keep them apart.
        s.FileName = dir.filePath(QStringLiteral("out%1").arg(int(c.Technique)) + c.VideoEncoder +
                                  ExportTechniqueExtension(c.Technique));
        s.Video = c.Video;
        s.VideoEncoder = c.VideoEncoder;
        s.AudioEncoder = c.AudioEncoder;
        s.FPS = fps;
        s.VideoRect = QRect(0, 0, width, height);
        s.SourceFormat = ExportFormat_X8R8G8B8;
        s.AudioFormat = TZRL_WaveFormatExtensible::FromWaveFormat({2, 44100, 16, false, 3});
        TAudioVideoExportWriter writer;
        QString log, error;
        ASSERT_TRUE(writer.Build(s, log)) << log.toStdString();
        // Bounds how long one delivery may wait for the pipeline, here 10 s, so that a stalled
        // pipeline ends in a failed assertion and not in a hanging test.
        writer.Source().SetWaitBoundMS(10000);
        ASSERT_TRUE(writer.Start(&error)) << error.toStdString();
        // 2 s: audio blocks of 40 ms alternate with the frames, as the run
        // hands them over.
        const int blockFrames = 44100 / fps;
        // Interleaved stereo: 44100 / 25 is 1764 sample frames, so a block has 3528 values or 7056
        // bytes. The division leaves no remainder, so 50 blocks hold 88200 sample frames, exactly
        // 2 s.
        std::vector<int16_t> sound(size_t(blockFrames * 2));
        std::vector<uint8_t> picture(size_t(width * 4 * height));
        for (int k = 0; k < frames; ++k) {
            // The end uses the formula of the next start, so neighbouring intervals meet without a
            // gap: k = 1 gives 400000 to 800000. Multiplying before the integer division keeps
            // rounding from adding up at a rate that does not divide evenly.
            const int64_t start = int64_t(k) * 10000000 / fps, end = int64_t(k + 1) * 10000000 / fps;
            // k * blockFrames + i counts from the start of the export, so the 440 Hz tone runs on
            // across block borders without a jump.
            for (int i = 0; i < blockFrames; ++i)
                sound[size_t(2 * i)] = sound[size_t(2 * i + 1)] =
                    int16_t(8000 * std::sin(2 * M_PI * 440 * (k * blockFrames + i) / 44100.0));
            // Lengths are in bytes, hence twice the number of 16-bit values. For sound, the whole
            // block also takes the place of the row stride.
            ASSERT_EQ(writer.Source().DeliverNewData(sound.data(), int64_t(sound.size() * 2),
                                                     int64_t(sound.size() * 2), false, start, end),
                      0)
                << "sound block " << k << ": " << writer.TakeError().toStdString();
            if (c.Video) {
                // One grey level per picture, rising by 5. The last one, k = 49, gets 245, so the
                // value never wraps and no two pictures are alike.
                std::fill(picture.begin(), picture.end(), uint8_t(k * 5));
                ASSERT_EQ(writer.Source().DeliverNewData(picture.data(), int64_t(picture.size()), width * 4, true,
                                                         start, end),
                          0)
                    << "frame " << k << ": " << writer.TakeError().toStdString();
            }
        }
        ASSERT_TRUE(writer.Finish(30000, &error)) << error.toStdString();
        EXPECT_EQ(test::FfprobeValues(s.FileName, {QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name")}), c.Codecs);
        const double duration =
            test::FfprobeValues(s.FileName, {QStringLiteral("-show_entries"), QStringLiteral("format=duration")}).toDouble();
        // The tolerance is wider than two frames of 40 ms, so a lost frame could pass here; the
        // exact count is checked separately below.
        EXPECT_NEAR(duration, 2.0, 0.1);
        if (c.Video) {
            // With -count_frames ffprobe decodes the stream and counts what comes out, so the
            // check does not rest on a number stored in the container.
            EXPECT_EQ(test::FfprobeValues(s.FileName, {QStringLiteral("-count_frames"), QStringLiteral("-select_streams"),
                                         QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                         QStringLiteral("stream=nb_read_frames")}),
                      QString::number(frames));
        }
    }
}

// Writes Frames pictures at S.FPS (with silence for the sound when the
// file has sound) through the writer of S: noise from Seed, or without a
// seed a ramp that moves by a pixel a frame.
void WriteNoise(const TExportWriterSettings& S, int Frames, uint32_t Seed) {
    // The ASSERT macros return from this function only. Callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE so that they stop as well.
    TAudioVideoExportWriter writer;
    QString log, error;
    ASSERT_TRUE(writer.Build(S, log)) << log.toStdString();
    writer.Source().SetWaitBoundMS(10000);
    ASSERT_TRUE(writer.Start(&error)) << error.toStdString();
    // The fraction is cut off: 29.97 fps gives 1471 sample frames instead of 1471.47, so after 20
    // pictures the sound is about 9 sample frames short. FPS must not be zero.
    const int w = S.VideoRect.width(), h = S.VideoRect.height(), blockFrames = int(44100 / S.FPS);
    std::vector<int16_t> sound(size_t(blockFrames * 2), 0);
    std::vector<uint8_t> picture(size_t(w * 4 * h));
    uint32_t r = Seed;
    for (int k = 0; k < Frames; ++k) {
        // Rounding from k each time, instead of adding up a rounded step, keeps the error from
        // growing with the length of the run. At 29.97 fps the first picture spans 0 to 333667.
        const int64_t start = std::llround(k * 1e7 / S.FPS), end = std::llround((k + 1) * 1e7 / S.FPS);
        // WMV gets its sound blocks even with Audio off, so the WMV quality case below delivers
        // silence along with the pictures.
        if (S.Audio || S.Technique == TExportTechnique::DS_WMV) {
            ASSERT_EQ(writer.Source().DeliverNewData(sound.data(), int64_t(sound.size() * 2), int64_t(sound.size() * 2),
                                                     false, start, end),
                      0);
        }
        // The state r carries on from picture to picture, so the noise gives an encoder little to
        // predict, and the same seed repeats the same pictures in another run. The ramp gives all
        // four bytes of a pixel one value, (pixel + k) * 3 cut to 8 bits: pixel 100 of frame 0
        // gives 300, stored as 44.
        for (size_t i = 0; i < picture.size(); ++i)
            picture[i] = Seed ? uint8_t((r = r * 1664525u + 1013904223u) >> 24) : uint8_t((i / 4 + size_t(k)) * 3);
        ASSERT_EQ(writer.Source().DeliverNewData(picture.data(), int64_t(picture.size()), w * 4, true, start, end), 0)
            << "frame " << k << ": " << writer.TakeError().toStdString();
    }
    ASSERT_TRUE(writer.Finish(30000, &error)) << error.toStdString();
}

TEST(AudioVideoExportWriter, EncoderSettingsMuxerAndFileSinkReachTheFile) {
    QTemporaryDir dir;
    const auto settings = [&](TExportTechnique T, const QString& Name) {
        TExportWriterSettings s;
        s.Technique = T;
        s.FileName = dir.filePath(Name);
        s.Audio = false;
        s.FPS = 25;
        s.VideoRect = QRect(0, 0, 160, 96);
        s.SourceFormat = ExportFormat_X8R8G8B8;
        s.AudioFormat = TZRL_WaveFormatExtensible::FromWaveFormat({2, 44100, 16, false, 3});
        return s;
    };
    // QFileInfo can cache what it has read, so a new one is made per call to see the size after
    // the export.
    const auto size = [&](const QString& Name) { return QFileInfo(dir.filePath(Name)).size(); };
    const auto keyFrames = [&](const QString& Name) {
        const QString types = test::FfprobeValues(
            dir.filePath(Name), {QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                 QStringLiteral("frame=pict_type")});
        // Matching just the start of each line still counts a frame when more text follows the
        // letter.
        return int(types.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^I"))).size());
    };
    {
        SCOPED_TRACE("the muxer and file sink chosen for MPG");
        TExportWriterSettings s = settings(TExportTechnique::DS_MPG, QStringLiteral("ts.mpg"));
        s.VideoEncoder = QStringLiteral("x264enc");
        s.Muxer = QStringLiteral("mpegtsmux");
        s.FileSink = QStringLiteral("filesink");
        ASSERT_NO_FATAL_FAILURE(WriteNoise(s, 25, 1));
        // The name ends in .mpg, but ffprobe goes by the content, so this shows which muxer really
        // wrote the file.
        EXPECT_EQ(test::FfprobeValues(s.FileName, {QStringLiteral("-show_entries"), QStringLiteral("format=format_name")}),
                  QStringLiteral("mpegts"));
        TExportWriterSettings bad = settings(TExportTechnique::DS_MPG, QStringLiteral("bad.mpg"));
        bad.FileSink = QStringLiteral("fakesink");
        TAudioVideoExportWriter writer;
        QString log;
        // fakesink is a real GStreamer element but has no file name to set, so Build must fail and
        // the writer is not started. The log is matched by its wording; a changed message needs a
        // change here too.
        EXPECT_FALSE(writer.Build(bad, log));
        EXPECT_TRUE(log.contains(QStringLiteral("takes no file"))) << log.toStdString();
    }
    {
        SCOPED_TRACE("key frames every 5 frames instead of the encoder's 12");
        TExportWriterSettings s = settings(TExportTechnique::DS_AVI, QStringLiteral("keys.avi"));
        s.VideoEncoder = QStringLiteral("avenc_mpeg4");
        s.VideoEncoding.KeyFrameInterval = 5;
        ASSERT_NO_FATAL_FAILURE(WriteNoise(s, 50, 0));
        EXPECT_EQ(keyFrames(QStringLiteral("keys.avi")), 10);
    }
    {
        SCOPED_TRACE("the quality of the WMV encoder and of an AVI encoder");
        // Low and High of a case differ only in their first value, 0 against 100, so a difference
        // in size comes from that value alone.
        struct {
            TExportTechnique Technique;
            const char* Encoder;
            TExportVideoEncoding Low, High;
        } cases[] = {
            {TExportTechnique::DS_WMV, "", {0, -1, 3000}, {100, -1, 3000}},
            {TExportTechnique::DS_AVI, "avenc_mpeg4", {0, -1, 0}, {100, -1, 0}},
            {TExportTechnique::DS_MPG, "", {0, -1, 40000}, {100, -1, 40000}},
        };
        int n = 0;
        for (const auto& c : cases) {
            const QString ext = ExportTechniqueExtension(c.Technique);
            // Both names are built before n is raised, so a pair shares its number and no case
            // overwrites another: low0 and high0, then low1 and high1.
            const QString low = QStringLiteral("low%1").arg(n) + ext, high = QStringLiteral("high%1").arg(n) + ext;
            ++n;
            for (const auto& [name, encoding] : {std::pair{low, c.Low}, std::pair{high, c.High}}) {
                TExportWriterSettings s = settings(c.Technique, name);
                s.VideoEncoder = QString::fromLatin1(c.Encoder);
                s.VideoEncoding = encoding;
                // The same seed gives both files identical input, and noise compresses badly, so
                // the quality shows clearly in the size.
                ASSERT_NO_FATAL_FAILURE(WriteNoise(s, 50, 3));
            }
            EXPECT_GT(size(high), 2 * size(low)) << ext.toStdString() << " " << c.Encoder;
        }
    }
}

TEST(AudioVideoExportWriter, MpgTakesTheCommonFrameRates) {
    QTemporaryDir dir;
    // MPEG-1 video stores its rate as an index into a fixed list, so 29.97 has to come out as
    // exactly 30000/1001.
    const struct {
        double FPS;
        const char* Rate;
    } cases[] = {{30, "30/1"}, {29.97, "30000/1001"}, {24, "24/1"}, {50, "50/1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Rate);
        TExportWriterSettings s;
        s.Technique = TExportTechnique::DS_MPG;
        s.FileName = dir.filePath(QStringLiteral("rate%1.mpg").arg(c.FPS));
        s.Audio = true;
        s.FPS = c.FPS;
        s.VideoRect = QRect(0, 0, 160, 96);
        s.SourceFormat = ExportFormat_X8R8G8B8;
        s.AudioFormat = TZRL_WaveFormatExtensible::FromWaveFormat({2, 44100, 16, false, 3});
        ASSERT_NO_FATAL_FAILURE(WriteNoise(s, 20, 0));
        EXPECT_EQ(test::FfprobeValues(s.FileName, {QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                                                   QStringLiteral("-show_entries"), QStringLiteral("stream=r_frame_rate")}),
                  QString::fromLatin1(c.Rate));
    }
}

TEST(AudioVideoExportWriter, TheChosenSampleRateReachesTheFile) {
    QTemporaryDir dir;
    // Both rates differ from the 44100 Hz of the delivered sound, one below and one above it, so
    // reaching them takes a real conversion.
    for (const auto& [technique, rate] : {std::pair{TExportTechnique::DS_AVI, 22050}, std::pair{TExportTechnique::DS_MPG, 48000}}) {
        TExportWriterSettings s;
        s.Technique = technique;
        s.FileName = dir.filePath(QStringLiteral("rate") + ExportTechniqueExtension(technique));
        SCOPED_TRACE(s.FileName.toStdString());
        s.Audio = true;
        s.AudioSampleRate = rate;
        s.FPS = 25;
        s.VideoRect = QRect(0, 0, 160, 96);
        s.SourceFormat = ExportFormat_X8R8G8B8;
        s.AudioFormat = TZRL_WaveFormatExtensible::FromWaveFormat({2, 44100, 16, false, 3});
        ASSERT_NO_FATAL_FAILURE(WriteNoise(s, 50, 0));
        EXPECT_EQ(test::FfprobeValues(s.FileName, {QStringLiteral("-select_streams"), QStringLiteral("a:0"),
                                                   QStringLiteral("-show_entries"), QStringLiteral("stream=sample_rate")}),
                  QString::number(rate));
        // Catches samples that are relabelled but not converted: 88200 sample frames played at
        // 22050 Hz would last 4 s instead of 2.
        EXPECT_NEAR(test::FfprobeValues(s.FileName, {QStringLiteral("-show_entries"), QStringLiteral("format=duration")})
                        .toDouble(),
                    2.0, 0.1);
    }
}

// AudioEncoder stays empty here, while the MP3 case of the first test names lamemp3enc. The folder
// in the path need not exist, since Build is expected to fail over the encoder and nothing is
// started.
TEST(AudioVideoExportWriter, Mp3WithoutAnEncoderIsRefused) {
    TExportWriterSettings s;
    s.Technique = TExportTechnique::DS_MP3;
    s.FileName = QStringLiteral("/nonexistent/x.mp3");
    TAudioVideoExportWriter writer;
    QString log;
    EXPECT_FALSE(writer.Build(s, log));
    EXPECT_TRUE(log.contains(QStringLiteral("no audio encoder")));
}

} // namespace av_export_writer_test
