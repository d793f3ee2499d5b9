// The running program's WAVE export of a show whose wave clips come in the
// sample formats and layouts a show holds: 8-bit (unsigned), 16, 24 and
// 32-bit integer and float files, mono, another sample rate than the
// output's, a clip that starts some way into its file, files shorter and
// longer than their clips, fades, the clip's left and right volumes, the
// track's fader, balance and volume points, two loud clips at once,
// damaged files and files cut or removed while they play; and the opened
// show mixed by the program's mixer in blocks of a length that spans no
// whole number of 100-ns units. Each clip has a
// stretch of the timeline of its own; the samples are compared frame by
// frame with the mix computed from the signals the files were made of.

#include "audio/WaveCommands.h"
#include "audio/WaveMixer.h"
#include "audio/forms/WaveSpurControl.h"
#include "core/Global_Log.h"
#include "ui/forms/controls/SchiebeRegler_Component.h"
#include "export/forms/TrackbounceToWave_DLG.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "support/ProgramBoxAnswers.h"
#include "support/ProgramFixture.h"
#include "support/OfflineMix.h"
#include "support/SinkRecording.h"
#include "support/WavFile.h"
#include "support/WaveExportDialog.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace marlith {
namespace programwavemix {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units

// A file damaged after it was written: its header broken, or its data cut
// at the file's length though the header tells the clip's; or, once the
// show holds it, cut at that length or removed by another program.
enum TDamage { dmNone, dmHeader, dmCut, dmCutWhilePlaying, dmRemovedWhilePlaying };

// One clip of the show and the file it plays.
struct TClipCase {
    const char* Name;
    int32_t Channels;
    int32_t Bits;
    bool Float;
    // The file's rate; 0: the output's.
    int32_t FileRate;
    // Where the clip lies on the timeline and how much of its file it
    // starts into (100-ns units).
    int64_t Start, Duration, PlayFrom;
    // The file's length (100-ns units); 0: the clip's length and its start
    // into the file.
    int64_t FileLength;
    int64_t FadeIn, FadeOut;
    int32_t VolumeL, VolumeR; // of 1024
    // The signal of the file's channel c at Time (seconds into the file),
    // full scale 1.
    double (*Signal)(int32_t Channel, double Time);
    // The allowed difference in 16-bit steps: the file's own quantisation
    // and, for another rate, the interpolation.
    int32_t Tolerance;
    // The output channel each file channel is heard on; -1: on both.
    int32_t Heard[6];
    // The clip's track: its fader (of 1024) and balance (-100 .. 100).
    int32_t TrackVolume = 1024, Balance = 0;
    TDamage Damage = dmNone;
    // The track's volume points at Time (seconds) on output o; nullptr: none.
    double (*Points)(int32_t Output, double Time) = nullptr;
};

double Tone(int32_t Channel, double Time) {
    // A different tone and level per channel: a swapped or lost channel shows.
    return (0.5 - 0.08 * Channel) * std::sin(2 * M_PI * (110.0 + 55.0 * Channel) * Time);
}
double Loud(int32_t Channel, double /*Time*/) { return Channel == 0 ? 0.7 : -0.7; }
double Level(int32_t Channel, double /*Time*/) { return Channel == 0 ? 0.5 : -0.25; }

// The file's channel c at its frame k as the file stores it.
void PutSample(QByteArray& Out, const TClipCase& C, double Value) {
    const double v = std::clamp(Value, -1.0, 1.0);
    if (C.Float) {
        const float f = float(v);
        Out.append(reinterpret_cast<const char*>(&f), 4);
        return;
    }
    switch (C.Bits) {
    case 8:
        Out.append(char(uint8_t(std::clamp<long>(std::lround(v * 128.0) + 128, 0, 255))));
        break;
    case 16: {
        const int16_t s = int16_t(std::clamp<long>(std::lround(v * 32768.0), -32768, 32767));
        Out.append(reinterpret_cast<const char*>(&s), 2);
        break;
    }
    case 24: {
        const int32_t s = int32_t(std::clamp<long>(std::lround(v * 8388608.0), -8388608, 8388607));
        Out.append(char(s & 0xFF)).append(char((s >> 8) & 0xFF)).append(char((s >> 16) & 0xFF));
        break;
    }
    default: {
        const int32_t s = int32_t(std::clamp<long long>(std::llround(v * 2147483648.0), INT32_MIN, INT32_MAX));
        Out.append(reinterpret_cast<const char*>(&s), 4);
    }
    }
}

class TProgramWaveMixTest : public test::TProgramTest {
protected:
    // The clips' files written and the show of a wave track per clip
    // exported from AreaStart to AreaStop; the exported frames.
    test::TStereoFrames Export(const std::vector<TClipCase>& Cases, const QString& Name,
                               const std::function<void()>& BeforeExport = {}) {
        TWaveMixer* mixer = Harness.Program().WaveMixer();
        EXPECT_NE(mixer, nullptr);
        if (!mixer)
            return {};
        Rate = mixer->WaveFormatEx().SampleRate;
        const QString folder = ShowFolder(Name);
        std::vector<TProgramHarness::TProjectTrack> tracks;
        std::vector<QStringList> commands;
        for (size_t k = 0; k < Cases.size(); ++k) {
            const TClipCase& c = Cases[k];
            const int32_t fileRate = c.FileRate > 0 ? c.FileRate : Rate;
            const bool cut = c.Damage == dmCut || c.Damage == dmCutWhilePlaying;
            const int64_t length = c.FileLength > 0 && !cut ? c.FileLength : c.PlayFrom + c.Duration;
            const int64_t frames = int64_t(fileRate) * length / Second;
            QByteArray data;
            for (int64_t f = 0; f < frames; ++f)
                for (int32_t ch = 0; ch < c.Channels; ++ch)
                    PutSample(data, c, c.Signal(ch, double(f) / fileRate));
            const QString file = folder + QStringLiteral("/clip%1.wav").arg(k);
            EXPECT_TRUE(test::WriteWavFile(file, data, c.Channels, fileRate, c.Bits, c.Float)) << c.Name;
            Files.push_back(file);
            if (c.Damage == dmHeader || c.Damage == dmCut) {
                QFile f(file);
                EXPECT_TRUE(f.open(QIODevice::ReadWrite)) << c.Name;
                if (c.Damage == dmHeader) {
                    f.seek(8);
                    f.write("WAVEfmX \xff\xff\xff\x7f", 12);
                } else {
                    const int64_t kept = int64_t(fileRate) * c.FileLength / Second;
                    f.resize(44 + kept * c.Channels * c.Bits / 8);
                }
            }
            tracks.push_back({QStringLiteral("TWaveSpurControl"), 40, int32_t(k)});
            QStringList lines = TProgramHarness::WaveClipCommand(file, c.Start, c.Duration, int32_t(k));
            // The project's version stores the start into the file in
            // frames of the output.
            lines << QStringLiteral("PlayFromPosition=%1").arg(int64_t(Rate) * c.PlayFrom / Second)
                  << QStringLiteral("FadeIn=%1").arg(c.FadeIn) << QStringLiteral("FadeOut=%1").arg(c.FadeOut)
                  << QStringLiteral("VolumeL=%1").arg(c.VolumeL) << QStringLiteral("VolumeR=%1").arg(c.VolumeR);
            commands.push_back(lines);
        }
        const QString project = folder + QStringLiteral("/") + Name + QStringLiteral(".KTR_Project_Quovanta_Veldt");
        EXPECT_TRUE(TProgramHarness::WriteProjectFile(project, 60 * Second, tracks, commands));
        // The boxes the open and the export show are answered as they come.
        // The timeline's own reader of a clip's file takes 16-bit PCM only:
        // a clip of another format, or a damaged file, is told so there (the
        // mix reads it all the same); nothing else is asked.
        test::TBoxAnswers answers([](TFormKTRDialogWithTimeOut& Box, const test::TShownBox&) { return Box.Button_YesOK; });
        QString error;
        EXPECT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
        TMehrSpurControl* timeline = Timeline();
        EXPECT_NE(timeline, nullptr);
        if (!timeline)
            return {};
        timeline->SetAreaStart(AreaStart);
        timeline->SetAreaStop(AreaStop);
        if (BeforeExport)
            BeforeExport();
        const QString out = folder + QStringLiteral("/export.wav");
        QFile::remove(out);
        EXPECT_TRUE(test::RunWaveExportFromMenu(Entry("Action_Project_Export_WavetracksAsWaveFile"), out, {}, 60000))
            << "the WAVE export did not run";
        for (const test::TShownBox& b : answers.Shown)
            EXPECT_TRUE(b.Caption == QLatin1String("Wrong WAVE-format") || b.Caption == QLatin1String("Wave-file"))
                << b.Caption.toStdString() << ": " << b.Text.toStdString();
        return test::ReadWav16(out);
    }

    // What another program does to the files of the clips damaged while
    // the show plays them.
    void DamageWhilePlaying(const std::vector<TClipCase>& Cases) {
        for (size_t k = 0; k < Cases.size() && k < Files.size(); ++k) {
            const TClipCase& c = Cases[k];
            if (c.Damage == dmRemovedWhilePlaying) {
                EXPECT_TRUE(QFile::remove(Files[k])) << c.Name;
            } else if (c.Damage == dmCutWhilePlaying) {
                const int32_t fileRate = c.FileRate > 0 ? c.FileRate : Rate;
                // The cut leaves half a frame after the last whole one.
                const int64_t kept = int64_t(fileRate) * c.FileLength / Second;
                const int64_t frameBytes = c.Channels * c.Bits / 8;
                EXPECT_TRUE(QFile::resize(Files[k], 44 + kept * frameBytes + frameBytes / 2)) << c.Name;
            }
        }
    }

    // The mix of the clips at the output's frame n of the export (16-bit
    // steps, before the output's limit), channel o.
    double Expected(const std::vector<TClipCase>& Cases, int64_t n, int32_t o) const {
        const double t = double(AreaStart) / Second + double(n) / Rate;
        double sum = 0.0;
        for (const TClipCase& c : Cases) {
            // A removed file's clip is compared on its own.
            if (c.Damage == dmHeader || c.Damage == dmRemovedWhilePlaying)
                continue;
            const double start = double(c.Start) / Second;
            const double end = double(c.Start + c.Duration) / Second;
            if (t < start - 0.5 / Rate || t >= end - 0.5 / Rate)
                continue;
            const double into = t - start + double(c.PlayFrom) / Second;
            const int64_t length = c.FileLength > 0 ? c.FileLength : c.PlayFrom + c.Duration;
            const int32_t fileRate = c.FileRate > 0 ? c.FileRate : Rate;
            const int64_t frames = int64_t(fileRate) * length / Second;
            if (into >= double(frames) / fileRate - 0.5 / Rate)
                continue;
            // Between a resampled file's first two frames and after its
            // last one the mix holds the frame it has.
            if (fileRate != Rate && (into < 1.0 / fileRate || into > double(frames - 1) / fileRate))
                return std::nan("");
            double gain = 1.0;
            if (c.FadeIn > 0)
                gain *= std::min(1.0, (t - start) / (double(c.FadeIn) / Second));
            if (c.FadeOut > 0)
                gain *= std::min(1.0, (end - t) / (double(c.FadeOut) / Second));
            gain *= double(o == 0 ? c.VolumeL : c.VolumeR) / 1024.0;
            gain *= double(c.TrackVolume) / 1024.0;
            if (c.Points)
                gain *= c.Points(o, t);
            if (o == 0 && c.Balance > 0)
                gain *= double(100 - c.Balance) / 100.0;
            if (o == 1 && c.Balance < 0)
                gain *= double(100 + c.Balance) / 100.0;
            for (int32_t ch = 0; ch < c.Channels; ++ch)
                if (c.Heard[ch] == o || c.Heard[ch] == -1)
                    sum += gain * c.Signal(ch, into);
        }
        return sum * 32768.0;
    }

    // Per clip: the frames of its stretch (and a little around it) where
    // the export differs from the mix by more than the clip allows, and the
    // first of them.
    void Compare(const std::vector<TClipCase>& Cases, const test::TStereoFrames& Frames) {
        const int64_t total = int64_t(Rate) * (AreaStop - AreaStart) / Second;
        ASSERT_NEAR(double(Frames.size()), double(total), double(Rate) / 100.0);
        for (const TClipCase& c : Cases) {
            if (c.Damage == dmRemovedWhilePlaying)
                continue;
            SCOPED_TRACE(c.Name);
            const int64_t from = std::max<int64_t>(0, int64_t(Rate) * (c.Start - AreaStart - Second / 10) / Second);
            const int64_t to = std::min<int64_t>(int64_t(Frames.size()),
                                                 int64_t(Rate) * (c.Start + c.Duration - AreaStart + Second / 10) / Second);
            int64_t wrong = 0, first = -1;
            double firstGot = 0, firstWanted = 0;
            for (int64_t n = from; n < to; ++n)
                for (int32_t o = 0; o < 2; ++o) {
                    const double mixed = Expected(Cases, n, o);
                    if (std::isnan(mixed))
                        continue;
                    const double wanted = std::clamp(mixed, -32767.0, 32767.0);
                    const double got = double(Frames[size_t(n)][size_t(o)]) * 32768.0;
                    if (std::abs(got - wanted) > c.Tolerance) {
                        if (first < 0) {
                            first = n;
                            firstGot = got;
                            firstWanted = wanted;
                        }
                        ++wrong;
                    }
                }
            EXPECT_EQ(wrong, 0) << "first at frame " << first << " (" << double(first) / Rate
                                << " s into the export): " << firstGot << " instead of " << firstWanted;
        }
    }

    int64_t AreaStart = 0;
    int64_t AreaStop = 0;
    int32_t Rate = 0;
    std::vector<QString> Files;
};

TEST_F(TProgramWaveMixTest, EachSampleFormatAndLayoutIsMixedAtItsScaleOnItsChannels) {
    // Each clip its own second from 0.1 s on, 0.2 s apart.
    auto at = [](int k) { return Second / 10 + int64_t(k) * 12 * Second / 10; };
    const std::vector<TClipCase> cases = {
        {"8-bit stereo", 2, 8, false, 0, at(0), Second, 0, 0, 0, 0, 1024, 1024, Tone, 300, {0, 1}},
        {"16-bit stereo", 2, 16, false, 0, at(1), Second, 0, 0, 0, 0, 1024, 1024, Tone, 2, {0, 1}},
        {"24-bit stereo", 2, 24, false, 0, at(2), Second, 0, 0, 0, 0, 1024, 1024, Tone, 2, {0, 1}},
        {"32-bit stereo", 2, 32, false, 0, at(3), Second, 0, 0, 0, 0, 1024, 1024, Tone, 2, {0, 1}},
        {"float stereo", 2, 32, true, 0, at(4), Second, 0, 0, 0, 0, 1024, 1024, Tone, 2, {0, 1}},
        {"16-bit mono", 1, 16, false, 0, at(5), Second, 0, 0, 0, 0, 1024, 1024, Tone, 2, {-1}},
        {"8-bit mono", 1, 8, false, 0, at(6), Second, 0, 0, 0, 0, 1024, 1024, Tone, 300, {-1}},
        {"the left and right volumes", 2, 16, false, 0, at(7), Second, 0, 0, 0, 0, 512, 256, Level, 2, {0, 1}},
    };
    AreaStop = at(int(cases.size())) + Second / 10;
    const test::TStereoFrames frames = Export(cases, QStringLiteral("wavemix_formats"));
    Compare(cases, frames);
}

TEST_F(TProgramWaveMixTest, PositionsFadesAndOverlapsAreMixedAtTheirSamples) {
    auto at = [](int k) { return Second / 10 + int64_t(k) * 12 * Second / 10; };
    const int64_t half = Second / 2;
    std::vector<TClipCase> cases = {
        {"half a second into its file", 2, 16, false, 0, at(0), Second, half, 0, 0, 0, 1024, 1024, Tone, 2, {0, 1}},
        {"a file of half the clip", 2, 16, false, 0, at(1), Second, 0, half, 0, 0, 1024, 1024, Tone, 2, {0, 1}},
        // A level, not a tone: the frame after the clip's end is heard.
        {"a file longer than its clip", 2, 16, false, 0, at(6), half, 0, 2 * Second, 0, 0, 1024, 1024, Level, 2,
         {0, 1}},
        {"at another rate, longer than its clip", 2, 16, false, 22050, at(6) + 6 * Second / 10, half, 0,
         2 * Second, 0, 0, 1024, 1024, Level, 40, {0, 1}},
        {"fades in and out", 2, 16, false, 0, at(2), Second, 0, 0, Second / 5, 3 * Second / 10, 1024, 1024, Level,
         2, {0, 1}},
        {"a file at another rate", 2, 16, false, 22050, at(3), Second, 0, 0, 0, 0, 1024, 1024, Tone, 40, {0, 1}},
        {"loud, with the next", 2, 16, false, 0, at(4), Second, 0, 0, 0, 0, 1024, 1024, Loud, 2, {0, 1}},
        {"the next, loud", 2, 16, false, 0, at(4) + half, Second, 0, 0, 0, 0, 1024, 1024, Loud, 2, {0, 1}},
    };
    AreaStop = at(7) + Second / 10;
    const test::TStereoFrames frames = Export(cases, QStringLiteral("wavemix_positions"));
    Compare(cases, frames);
}

// The track's fader, moved as the operator moves it, and its balance scale
// the track's clips once; another track keeps its level.
TEST_F(TProgramWaveMixTest, TheTracksFaderAndBalanceScaleItsClips) {
    auto at = [](int k) { return Second / 10 + int64_t(k) * 12 * Second / 10; };
    std::vector<TClipCase> cases = {
        {"the fader at half", 2, 16, false, 0, at(0), Second, 0, 0, 0, 0, 1024, 1024, Level, 2, {0, 1}, 512, 0},
        {"balance half right", 2, 16, false, 0, at(1), Second, 0, 0, 0, 0, 1024, 1024, Level, 2, {0, 1}, 1024, 50},
        {"balance all left", 1, 16, false, 0, at(2), Second, 0, 0, 0, 0, 1024, 1024, Tone, 2, {-1}, 1024, -100},
        {"another track", 2, 16, false, 0, at(2) + Second / 2, Second, 0, 0, 0, 0, 1024, 1024, Tone, 2, {0, 1}},
    };
    AreaStop = at(3) + Second / 2;
    TWaveMixer* mixer = Harness.Program().WaveMixer();
    ASSERT_NE(mixer, nullptr);
    const test::TStereoFrames frames = Export(cases, QStringLiteral("wavemix_tracks"), [&] {
        TWaveSpurControl* first = nullptr;
        for (TWaveSpurControl* t : Main->findChildren<TWaveSpurControl*>())
            if (t->Address() == 0)
                first = t;
        ASSERT_NE(first, nullptr);
        ASSERT_NE(first->VolumeRegler, nullptr);
        first->VolumeRegler->SetValue(50);
        ASSERT_EQ(mixer->GetVolumeForAddress(0), 512);
        ASSERT_EQ(mixer->GetVolumeForAddress(1), 1024);
        mixer->SetBalanceForAddress(1, 50);
        mixer->SetBalanceForAddress(2, -100);
    });
    Compare(cases, frames);
}

// An export whose area begins inside clips starts each of them at its
// sample there, whatever the file's format or rate, and one that starts
// some way into its file too.
TEST_F(TProgramWaveMixTest, AnAreaThatBeginsInsideClipsStartsThemAtTheirSamplesThere) {
    const int64_t from = Second / 2;
    std::vector<TClipCase> cases = {
        {"16-bit stereo", 2, 16, false, 0, Second / 10, Second, 0, 0, 0, 0, 1024, 1024, Tone, 2, {0, 1}},
        {"24-bit mono, into its file", 1, 24, false, 0, 2 * Second / 10, Second, 3 * Second / 10, 0, 0, 0, 1024,
         1024, Tone, 2, {-1}},
        {"at another rate", 2, 16, false, 22050, 3 * Second / 10, Second, 0, 0, 0, 0, 1024, 1024, Tone, 40, {0, 1}},
    };
    AreaStart = from;
    AreaStop = 15 * Second / 10;
    const test::TStereoFrames frames = Export(cases, QStringLiteral("wavemix_inside"));
    Compare(cases, frames);
}

// A file with a broken header and one whose data end before its header
// says: the export runs through, the cut file sounds up to its end and
// silence follows, the broken one is silent, and the clips beside them
// sound as they are; the log names what could not be read.
TEST_F(TProgramWaveMixTest, DamagedFilesLeaveTheOtherClipsSoundingAndAreLogged) {
    auto at = [](int k) { return Second / 10 + int64_t(k) * 12 * Second / 10; };
    std::vector<TClipCase> cases = {
        {"a broken header", 2, 16, false, 0, at(0), Second, 0, 0, 0, 0, 1024, 1024, Tone, 2, {0, 1}, 1024, 0,
         dmHeader},
        {"beside the broken one", 2, 16, false, 0, at(0) + Second / 2, Second, 0, 0, 0, 0, 1024, 1024, Tone, 2,
         {0, 1}},
        {"data cut short", 2, 16, false, 0, at(1) + Second / 2, Second, 0, 3 * Second / 10, 0, 0, 1024, 1024, Tone,
         2, {0, 1}, 1024, 0, dmCut},
    };
    AreaStop = at(2) + Second / 2;
    const test::TStereoFrames frames = Export(cases, QStringLiteral("wavemix_damaged"));
    Compare(cases, frames);
    EXPECT_TRUE(Get_Log().contains(QStringLiteral("clip0.wav"))) << Get_Log().right(3000).toStdString();
}

// The show mixed by the program's mixer in blocks of 55 ms (2425.5
// frames at 44.1 kHz, as a block length of the sound settings gives them)
// holds each clip's frames at their times: no block repeats the frame the
// one before ended with.
TEST_F(TProgramWaveMixTest, BlocksOfAnyLengthJoinWithoutARepeatedFrame) {
    std::vector<TClipCase> cases = {
        {"16-bit stereo", 2, 16, false, 0, Second / 10, Second, 0, 0, 0, 0, 1024, 1024, Tone, 2, {0, 1}},
        {"mono at another rate", 1, 16, false, 22050, 13 * Second / 10, Second, 0, 0, 0, 0, 1024, 1024, Tone, 40,
         {-1}},
    };
    AreaStop = 25 * Second / 10;
    ASSERT_FALSE(Export(cases, QStringLiteral("wavemix_blocks")).empty());
    TWaveMixer* mixer = Harness.Program().WaveMixer();
    TGlobalMediaManager* media = Harness.Program().MediaManager();
    ASSERT_NE(media, nullptr);
    ASSERT_EQ(Rate, test::SinkRate);
    mixer->ReleaseSoundDevices();
    const int32_t blocks = int32_t(AreaStop / (Second / 1000) / 55) + 1;
    test::TStereoFrames frames = test::MixShowOffline(*mixer, *media, blocks, 55);
    // Compared over the area's frames.
    frames.resize(std::min(frames.size(), size_t(int64_t(Rate) * AreaStop / Second)));
    Compare(cases, frames);
}

// Files cut short or removed by another program while the program's mixer
// plays them: the mix runs through block by block, the cut clip sounds up
// to its file's new end and silence follows, the removed one plays on from
// the file it opened or falls silent (never sounding again once silent),
// the clip beside them sounds as it is, and the log names what could not
// be read any more.
TEST_F(TProgramWaveMixTest, FilesCutOrRemovedWhileTheShowPlaysEndTheirClipsAndLeaveTheOthersSounding) {
    std::vector<TClipCase> cases = {
        {"cut while it plays", 2, 16, false, 0, Second / 10, 24 * Second, 0, 18 * Second, 0, 0, 1024, 1024, Tone,
         2, {0, 1}, 1024, 0, dmCutWhilePlaying},
        {"beside it", 1, 16, false, 0, 2 * Second, 2 * Second, 0, 0, 0, 0, 1024, 1024, Tone, 2, {-1}},
        {"removed while it plays", 2, 16, false, 0, 25 * Second, 2 * Second, 0, 0, 0, 0, 1024, 1024, Level, 2,
         {0, 1}, 1024, 0, dmRemovedWhilePlaying},
    };
    AreaStop = 55 * Second / 2;
    ASSERT_FALSE(Export(cases, QStringLiteral("wavemix_while_playing")).empty());
    TWaveMixer* mixer = Harness.Program().WaveMixer();
    TGlobalMediaManager* media = Harness.Program().MediaManager();
    ASSERT_NE(media, nullptr);
    ASSERT_EQ(Rate, test::SinkRate);
    mixer->ReleaseSoundDevices();
    // A second into the mix, long before the cut clip's reader has decoded
    // its file up to the cut; the next block is mixed once each reader has
    // found its file changed, as a show that plays on finds it. The wait
    // runs no events: the program's idle pass would bring the released
    // sound device back, and its player would mix beside this mix.
    const int32_t blockMS = 100;
    const qsizetype logged = Get_Log().size();
    auto told = [&] {
        const QString log = Get_Log().mid(logged);
        return log.contains(QStringLiteral("clip0.wav")) && log.contains(QStringLiteral("clip2.wav"));
    };
    test::TStereoFrames frames = test::MixShowOffline(
        *mixer, *media, int32_t(AreaStop / (Second / 1000) / blockMS) + 1, blockMS, {}, [&](int32_t Block) {
            if (Block == 10)
                DamageWhilePlaying(cases);
            else if (Block == 11)
                for (int i = 0; i < 300 && !told(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
        });
    frames.resize(std::min(frames.size(), size_t(int64_t(Rate) * AreaStop / Second)));
    Compare(cases, frames);

    // The removed file's clip: its level or silence, and silent once it fell
    // silent.
    const TClipCase& removed = cases[2];
    const int64_t from = int64_t(Rate) * (removed.Start - Second / 10) / Second;
    const int64_t to = std::min<int64_t>(int64_t(frames.size()),
                                         int64_t(Rate) * (removed.Start + removed.Duration + Second / 10) / Second);
    int64_t wrong = 0, soundAfterSilence = 0;
    bool fellSilent = false;
    for (int64_t n = from; n < to; ++n) {
        const bool inside = n >= int64_t(Rate) * removed.Start / Second + 1 &&
                            n < int64_t(Rate) * (removed.Start + removed.Duration) / Second - 1;
        const double left = double(frames[size_t(n)][0]) * 32768.0;
        const double right = double(frames[size_t(n)][1]) * 32768.0;
        const bool silent = std::abs(left) <= 1 && std::abs(right) <= 1;
        const bool level = std::abs(left - 0.5 * 32768.0) <= 2 && std::abs(right + 0.25 * 32768.0) <= 2;
        if (!inside) {
            if (n < int64_t(Rate) * removed.Start / Second && !silent)
                ++wrong;
            continue;
        }
        if (!silent && !level)
            ++wrong;
        if (silent)
            fellSilent = true;
        else if (fellSilent)
            ++soundAfterSilence;
    }
    EXPECT_EQ(wrong, 0) << "frames of the removed file's clip that are neither its level nor silence";
    EXPECT_EQ(soundAfterSilence, 0) << "the removed file's clip sounded again after it fell silent";
    EXPECT_TRUE(told()) << Get_Log().mid(logged).right(3000).toStdString();
}

// Two volume points on a clip's track, 0.5 s and 1.5 s: full level before
// the first, from there a straight fade to the second's values (left 0,
// right 0.5), which hold after it.
double TwoPoints(int32_t Output, double Time) {
    const double target = Output == 0 ? 0.0 : 0.5;
    if (Time <= 0.5)
        return 1.0;
    if (Time >= 1.5)
        return target;
    return 1.0 + (target - 1.0) * (Time - 0.5);
}

TEST_F(TProgramWaveMixTest, VolumePointsFadeTheirTracksClipsOnce) {
    std::vector<TClipCase> cases = {
        {"under two points", 2, 16, false, 0, Second / 10, 2 * Second, 0, 0, 0, 0, 1024, 1024, Level, 2, {0, 1},
         1024, 0, dmNone, TwoPoints},
        {"another track", 1, 16, false, 0, 3 * Second / 10, Second, 0, 0, 0, 0, 1024, 1024, Tone, 2, {-1}},
    };
    AreaStop = 23 * Second / 10;
    const test::TStereoFrames frames = Export(cases, QStringLiteral("wavemix_points"), [&] {
        TCommandListmanager* commands = Harness.Program().MediaManager()->CommandListManager();
        ASSERT_NE(commands, nullptr);
        ASSERT_TRUE(commands->Enter_CS_CommandListManager(true, nullptr, 5000));
        for (int i = 0; i < 2; ++i) {
            auto* point = NewCommand<TWaveVolumeCommand>(commands);
            point->SetAddress(0);
            point->SetStartZeit(Second / 2 + i * Second);
            point->SetValue(0, i == 0 ? 1.0f : 0.0f);
            point->SetValue(1, i == 0 ? 1.0f : 0.5f);
        }
        CommandsEdited(commands);
        commands->Leave_CS_CommandListManager(true, nullptr);
    });
    Compare(cases, frames);
}

// Another program touches the clips' files and adds one beside them while
// the export runs: the folder watcher's scan must not bring a player back
// to mix beside the export.
TEST_F(TProgramWaveMixTest, FilesTouchedWhileTheExportRunsLeaveItsMixExact) {
    std::vector<TClipCase> cases = {
        {"touched", 2, 16, false, 0, Second / 10, 25 * Second, 0, 0, 0, 0, 1024, 1024, Tone, 2, {0, 1}},
        {"beside it", 2, 16, false, 0, Second / 5, 24 * Second, 0, 0, 0, 0, 1024, 1024, Level, 2, {0, 1}},
    };
    AreaStop = 26 * Second;
    // The other program runs beside this one, whether or not the export
    // lets the main thread's event loop run.
    std::atomic<bool> done{false};
    std::atomic<int> touched{0};
    std::thread other;
    const test::TStereoFrames frames = Export(cases, QStringLiteral("wavemix_touched"), [&] {
        other = std::thread([&, files = Files] {
            while (!done.load()) {
                const int n = ++touched;
                for (const QString& f : files) {
                    QFile file(f);
                    if (file.open(QIODevice::ReadWrite))
                        file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
                }
                QFile beside(QFileInfo(files.front()).path() + QStringLiteral("/other%1.txt").arg(n));
                if (beside.open(QIODevice::WriteOnly))
                    beside.write("x");
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    });
    done.store(true);
    if (other.joinable())
        other.join();
    EXPECT_GT(touched.load(), 2) << "the files were not touched during the export";
    Compare(cases, frames);
}

} // namespace programwavemix
} // namespace marlith
