/*
 * Exercises TZRL_StreamingMediaDataObject: its key and binary forms, clamping setters, change
 * notices, copying and comparing, and the check that rereads a changed source. The fixture puts
 * recording hooks and a counting build procedure in place of the mixer, video manager and media
 * reader, so a test sees the effects of a call as counters. Small helpers store a description to a
 * test file and give back its bytes, or load one from a file, and the storage tests compare these
 * bytes with fixtures. The later tests run a second thread against the description, either during
 * copies or from inside the build procedure or the player's wait, to show what stays reachable
 * meanwhile.
 */
#include "MediaTestSupport.h"
#include "support/QtPrinters.h"

#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"
#include "media/ZRL_DShowFilterConfiguration.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_MediaStreamInfos.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/ZRL_streamingMEDIA_Player_BaseClass.h"
#include "render/devices/ZRL_Renderer_Types.h"

#include <QFile>
#include <QtEndian>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

using namespace marlith;
using namespace marlith::test;

namespace descriptiontest {

// Also the source name stored in the fixture files: ExpectFullValues and the 5.14 test compare
// against it, so it can't change without them.
const QString Url = QStringLiteral("http://host/clip.mkv");

// Mixer, video manager and program state under the test's control.
struct TRecordingHooks final : TStreamingMediaDataHooks {
    bool Loading = false;
    bool HasMixer = true;
    bool MixerPaused = false;
    int64_t Mix = 0;
    int64_t Play = 0;
    int StreamsUpdates = 0, BufferUpdates = 0, VideoChecks = 0;
    bool IsProjectLoading() override { return Loading; }
    int64_t PlayPosition() override { return Play; }
    // Both outputs are filled whatever HasMixer says; the return value alone tells whether a mixer
    // exists.
    bool MixerState(int64_t& MixPosition, bool& WantedPaused) override {
        MixPosition = Mix;
        WantedPaused = MixerPaused;
        return HasMixer;
    }
    void MixerForceStreamsUpdate() override { ++StreamsUpdates; }
    void MixerRequestBufferUpdate() override { ++BufferUpdates; }
    void VideoObjectsCheckVideos() override { ++VideoChecks; }
    // Resets the counters only. Positions, pause and loading state stay as they are, so a case
    // that depends on them has to set them itself.
    void Clear() { StreamsUpdates = BufferUpdates = VideoChecks = 0; }
};

// A capture player that never answers: its wait moves an injected clock on
// by the whole time-out; Meanwhile runs inside the wait.
class TSilentPlayer final : public TZRL_streamingMEDIA_Player_BaseClass {
public:
    TSilentPlayer() : TZRL_streamingMEDIA_Player_BaseClass(QStringLiteral("capture")) {}
    int64_t Clock = 0;
    int Triggers = 0;
    std::function<void()> Meanwhile;
    void TriggerUpdateStreamingMediaDataObject() override { ++Triggers; }
    // Runs on the thread that called the check, and false means the time ran out. Since no real
    // time passes, Clock ends as the sum of the time-outs asked for, however the caller splits its
    // wait.
    bool WaitForMediaDataUpdtodateEvent(uint32_t TimeOut) override {
        if (Meanwhile)
            Meanwhile();
        Clock += TimeOut;
        return false;
    }

protected:
    void Execute() override {}
};

class MediaDescription : public ::testing::Test {
protected:
    TRecordingHooks Hooks;
    int Builds = 0;
    void SetUp() override {
        SetStreamingMediaDataHooks(&Hooks);
        // Stands in for opening the source: it reports success and leaves the informator without
        // any new streams, so Builds counts how often a description wanted its media read.
        SetBuildRenderGraphProc([this](TZRL_MediaInformator&, TZRL_streamingMEDIA_Player_BaseClass*, bool, bool, bool, bool) {
            ++Builds;
            return HRESULT(0);
        });
    }
    // The hooks pointer and the lambda's captured this both point into the fixture object, so they
    // have to be withdrawn before it is destroyed.
    void TearDown() override {
        SetBuildRenderGraphProc(nullptr);
        SetStreamingMediaDataHooks(nullptr);
    }
};

// Replaces an existing file of that name. A failed open ends this helper only, not the calling
// test; the file is closed when f goes out of scope.
void WriteBytes(const QString& Name, const QByteArray& Bytes) {
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
}

// The inner braces matter: the stream is destroyed, and with it the file closed, before the bytes
// are read back.
QByteArray BinaryOf(TZRL_StreamingMediaDataObject& D, const char* Name) {
    const QString name = MediaTestFile(QStringLiteral("desc/") + QLatin1String(Name));
    {
        TZRLFileStream s(name, fmCreate);
        D.BinaryWriteData(s);
    }
    return MediaReadAll(name);
}

// Writes under the section name Cmd, which LoadKeys must use as well to find the values again. The
// file object returns to idle and is destroyed inside the braces, ahead of the read.
QByteArray KeysOf(TZRL_StreamingMediaDataObject& D, const char* Name) {
    const QString name = MediaTestFile(QStringLiteral("desc/") + QLatin1String(Name));
    {
        TSectionItemDatei f;
        f.SetDateiName(name);
        f.SetMode(pdmWriting);
        D.WriteData(f, QStringLiteral("Cmd"));
        f.SetMode(pdmIdle);
    }
    return MediaReadAll(name);
}

// Version is what the loading code sees as the file's version. It is set after the switch to
// reading and before LoadData, and lets the tests load 5.14 and 4.40 layouts.
void LoadKeys(TZRL_StreamingMediaDataObject& D, const QString& FileName, double Version = 5.30) {
    TSectionItemDatei f;
    f.SetDateiName(FileName);
    f.SetMode(pdmReading);
    f.Version_Merker = Version;
    D.LoadData(f, QStringLiteral("Cmd"), true);
    f.SetMode(pdmIdle);
}

// Passes on the verdict of BinaryReadData, so a test can expect a damaged file to be refused.
bool ReadBinary(TZRL_StreamingMediaDataObject& D, const QString& FileName) {
    TZRLFileStream s(FileName, fmOpenRead);
    return D.BinaryReadData(s, true);
}

// The values the fixture scripts give the full description.
void ExpectFullValues(TZRL_StreamingMediaDataObject& d, bool Binary) {
    EXPECT_EQ(d.SourceName(), Url);
    EXPECT_EQ(d.SourceType(), smstFileNameURL);
    EXPECT_EQ(d.StartPosMS(), 1500);
    EXPECT_EQ(d.StartPos(), 15000000);
    EXPECT_EQ(d.StartOffsetTimeMS(), 250);
    EXPECT_EQ(d.PlayToPosMS(), 9000);
    EXPECT_EQ(d.PlayFromPos(), 1000000);
    EXPECT_EQ(d.PlaybackRate(), 1.5);
    EXPECT_EQ(d.VideoAspectRatio(), 1.25);
    EXPECT_EQ(d.AudioMasterVolumeFactor(), 0.75);
    EXPECT_EQ(d.GetAudioMasterVolumeForWavePlayerNr(1), 0.5f);
    EXPECT_EQ(d.GetAudioMasterVolumeForWavePlayerNr(3), 0.25f);
    EXPECT_EQ(d.GetAudioChannelMixer_Factor(0, 1), 0.5f);
    EXPECT_EQ(d.GetAudioChannelMixer_Factor(10, 10), 0.25f);
    EXPECT_EQ(d.GetAudioChannelMixer_Factor(5, 5), 1.0f);
    EXPECT_FALSE(d.VideoMultibufferEnginge_UseGlobalSettings);
    EXPECT_EQ(d.VideoMultibufferEnginge_BufferLengthTotal, 2000000);
    EXPECT_EQ(d.VideoMultibufferEnginge_FrameBlendingTechnique, fbtShiftedSinusBlend);
    EXPECT_TRUE(d.UseLiveClock);
    EXPECT_EQ(d.Loop_NumLoops, 3);
    EXPECT_EQ(d.Loop_CrossfadeTime, 5000000);
    EXPECT_TRUE(d.Start_TriggeredByCommand);
    EXPECT_EQ(d.LiveStreamFadeInTime, 20000);
    EXPECT_EQ(d.LiveStreamDelayTime, 7);
    EXPECT_TRUE(d.LiveStreamShowInKTRNET);
    EXPECT_EQ(d.AudioSourceIndex(), 0);
    EXPECT_EQ(d.VideoSourceIndex(), 0);
    // Stops here on a wrong count, as the next lines dereference both entries. The stop leaves
    // this function only, and the caller carries on.
    ASSERT_EQ(d.FilterConfigurationCount(), 2);
    EXPECT_EQ(d.GetFilterConfiguration(0)->FilterName(), QStringLiteral("AVI Splitter"));
    EXPECT_EQ(d.GetFilterConfiguration(1)->FilterName(), QStringLiteral("Cam \u00dc"));
    if (Binary) {
        EXPECT_EQ(d.LoadPos(), 1000000);
        EXPECT_EQ(d.UnLoadPos(), 150000000);
        EXPECT_EQ(d.VideoMultibufferEnginge_BufferOffset, 400000);
    }
    EXPECT_EQ(d.EndPos(), 0);
}

// Loads each fixture, checks the values and writes it out again. Equal bytes prove that nothing
// was lost, reordered or formatted differently on the way.
TEST_F(MediaDescription, StoredFormsRoundTripByteForByte) {
    TZRL_StreamingMediaDataObject keyed;
    LoadKeys(keyed, MediaFixtureCopy("description_keys.txt"));
    ExpectFullValues(keyed, false);
    EXPECT_EQ(KeysOf(keyed, "keys.txt"), MediaFixture("description_keys.txt"));

    TZRL_StreamingMediaDataObject fresh;
    EXPECT_EQ(BinaryOf(fresh, "empty.bin"), MediaFixture("description_empty.bin"));
    TZRL_StreamingMediaDataObject fromEmpty;
    // A value that differs from the stored one, so the zero read back below proves that reading
    // overwrites instead of merely leaving defaults alone.
    fromEmpty.SetStartPos(5);
    ASSERT_TRUE(ReadBinary(fromEmpty, MediaFixtureCopy("description_empty.bin")));
    EXPECT_EQ(fromEmpty.StartPos(), 0);
    EXPECT_EQ(BinaryOf(fromEmpty, "empty2.bin"), MediaFixture("description_empty.bin"));

    TZRL_StreamingMediaDataObject binary;
    ASSERT_TRUE(ReadBinary(binary, MediaFixtureCopy("description_full.bin")));
    ExpectFullValues(binary, true);
    EXPECT_EQ(BinaryOf(binary, "full.bin"), MediaFixture("description_full.bin"));

    // A description without a source writes no key; loading such a section
    // keeps every value.
    const QByteArray none = KeysOf(fresh, "none.txt");
    // The key file is UTF-16, two bytes for each character unit, hence half the byte count.
    EXPECT_FALSE(QString::fromUtf16(reinterpret_cast<const char16_t*>(none.constData()), none.size() / 2)
                     .contains(QStringLiteral("SMOD")));
    TZRL_StreamingMediaDataObject untouched;
    // Differs from the default rate of 1.0, so a load that reset the object would show. The
    // fade-in time checked below was never set and must still have its initial -10000.
    untouched.SetPlaybackRate(2.0);
    LoadKeys(untouched, MediaTestFile(QStringLiteral("desc/none.txt")));
    EXPECT_EQ(untouched.PlaybackRate(), 2.0);
    EXPECT_EQ(untouched.LiveStreamFadeInTime, -10000);
}

TEST_F(MediaDescription, OlderKeyFilesLoad) {
    TZRL_StreamingMediaDataObject old;
    LoadKeys(old, MediaFixtureCopy("description_514_keys.txt"), 5.14);
    EXPECT_EQ(old.SourceName(), Url);
    // Counts of 12 are read as 11: cell [i][o] holds (i * 12 + o) / 256.
    for (int i : {0, 3, 10})
        for (int o : {0, 7, 10})
            EXPECT_EQ(old.GetAudioChannelMixer_Factor(i, o), float((i * 12 + o) / 256.0)) << i << "," << o;

    TZRL_StreamingMediaDataObject cam;
    LoadKeys(cam, MediaFixtureCopy("description_440_keys.txt"), 4.40);
    EXPECT_EQ(cam.SourceType(), smstCaptureDevice);
    EXPECT_EQ(cam.CaptureDeviceConfig()->FilterName(), QStringLiteral("Cam \u00dc"));
    EXPECT_EQ(cam.CrossbarConfig()->FilterName(), QStringLiteral("Crossbar"));
}

TEST_F(MediaDescription, MultibufferBeyond32BitsAndImpossibleBinaryBlocks) {
    TZRL_StreamingMediaDataObject d;
    d.SetSourceName(Url);
    // Above the 32-bit limit of 2147483647, which is about 214 s. The key form has to keep the
    // full number.
    d.VideoMultibufferEnginge_BufferLengthTotal = 5000000000LL; // 500 s
    d.VideoMultibufferEnginge_BufferOffset = -5000000000LL;
    KeysOf(d, "mb.txt");
    TZRL_StreamingMediaDataObject keyed;
    LoadKeys(keyed, MediaTestFile(QStringLiteral("desc/mb.txt")));
    EXPECT_EQ(keyed.VideoMultibufferEnginge_BufferLengthTotal, 5000000000LL);

    const QByteArray bin = BinaryOf(d, "mb.bin");
    // The binary form has 4 bytes for each of these two values and must stop at the limits. Plain
    // truncation would turn 5000000000 into 705032704, a believable but wrong length. The offsets
    // 598 and 602 are tied to the layout, so a field added ahead of them moves both.
    EXPECT_EQ(qFromLittleEndian<int32_t>(bin.constData() + 598), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(qFromLittleEndian<int32_t>(bin.constData() + 602), std::numeric_limits<int32_t>::min());
    TZRL_StreamingMediaDataObject back;
    ASSERT_TRUE(ReadBinary(back, MediaTestFile(QStringLiteral("desc/mb.bin"))));
    EXPECT_EQ(back.VideoMultibufferEnginge_BufferLengthTotal, std::numeric_limits<int32_t>::max());

    // A configuration count the file cannot hold fails and changes nothing.
    const QByteArray good = MediaFixture("description_full.bin");
    // 0xFFFFFFFF is -1 when read as signed and 0x7FFFFFFF is the largest positive number, while
    // 5000 and 1000 look plausible and can only be refused by comparing them with what the file
    // holds. The count sits at byte 657 of the fixture.
    for (uint32_t count : {0xFFFFFFFFu, 0x7FFFFFFFu, 5000u, 1000u}) {
        QByteArray bad = good;
        qToLittleEndian<uint32_t>(count, bad.data() + 657);
        const QString name = MediaTestFile(QStringLiteral("desc/bad.bin"));
        WriteBytes(name, bad);
        TZRL_StreamingMediaDataObject target;
        // Values unlike those in the fixture, so that even a partial takeover before the refusal
        // would be noticed.
        target.SetSourceName(QStringLiteral("http://other/x.mkv"));
        target.SetStartPos(77);
        EXPECT_FALSE(ReadBinary(target, name)) << count;
        EXPECT_EQ(target.SourceName(), QStringLiteral("http://other/x.mkv")) << count;
        EXPECT_EQ(target.StartPos(), 77) << count;
        EXPECT_EQ(target.FilterConfigurationCount(), 0) << count;
    }
    // Cut short inside the fixed part.
    WriteBytes(MediaTestFile(QStringLiteral("desc/short.bin")), good.left(300));
    // 300 bytes end well ahead of the multibuffer fields at 598, so the read runs out before it
    // reaches the configuration count.
    TZRL_StreamingMediaDataObject shortRead;
    EXPECT_FALSE(ReadBinary(shortRead, MediaTestFile(QStringLiteral("desc/short.bin"))));
}

TEST_F(MediaDescription, SettersClampAndWriteTheirTwins) {
    struct TRate {
        double In, Stored;
    };
    // The size of the rate is held between 0.001 and 100 and its sign is kept: -0.0001 becomes
    // -0.001 and -250 becomes -100. Zero has no sign to keep and becomes +0.001, so a stored rate
    // is not zero.
    for (const TRate& c : {TRate{0, 0.001}, TRate{-0.0005, -0.001}, TRate{-0.0001, -0.001}, TRate{250, 100}, TRate{-250, -100},
                           TRate{0.5, 0.5}}) {
        TZRL_StreamingMediaDataObject d;
        d.SetPlaybackRate(c.In);
        EXPECT_EQ(d.PlaybackRate(), c.Stored) << c.In;
    }
    // One row sets a position through one unit and reads it back in both. Twin is the same
    // position in the other unit, which the setter has to keep in step.
    struct TPos {
        const char* What;
        void (TZRL_StreamingMediaDataObject::*Set)(int64_t);
        int64_t (TZRL_StreamingMediaDataObject::*Get)() const;
        int64_t (TZRL_StreamingMediaDataObject::*GetTwin)() const;
        int64_t In, Stored, Twin;
    };
    using D = TZRL_StreamingMediaDataObject;
    // One millisecond is 10000 units, and going to milliseconds cuts toward zero: 123456789 gives
    // 12345, 19999 gives 1 and -15000 gives -1, not -2. The unit value itself keeps its full
    // precision. Negative input is raised to 0 for the start offset and the play-from position,
    // whereas start and end positions keep it.
    for (const TPos& c : {
             TPos{"offset ms -5", &D::SetStartOffsetTimeMS, &D::StartOffsetTimeMS, &D::StartOffsetTime, -5, 0, 0},
             TPos{"play-from -1", &D::SetPlayFromPos, &D::PlayFromPos, &D::PlayFromPosMS, -1, 0, 0},
             TPos{"play-from ms -3", &D::SetPlayFromPosMS, &D::PlayFromPosMS, &D::PlayFromPos, -3, 0, 0},
             TPos{"start 123456789", &D::SetStartPos, &D::StartPos, &D::StartPosMS, 123456789, 123456789, 12345},
             TPos{"start -15000", &D::SetStartPos, &D::StartPos, &D::StartPosMS, -15000, -15000, -1},
             TPos{"end ms -7", &D::SetEndPosMS, &D::EndPosMS, &D::EndPos, -7, -7, -70000},
             TPos{"load ms 12", &D::SetLoadPosMS, &D::LoadPosMS, &D::LoadPos, 12, 12, 120000},
             TPos{"play-to 19999", &D::SetPlayToPos, &D::PlayToPos, &D::PlayToPosMS, 19999, 19999, 1},
         }) {
        D d;
        (d.*c.Set)(c.In);
        EXPECT_EQ((d.*c.Get)(), c.Stored) << c.What;
        EXPECT_EQ((d.*c.GetTwin)(), c.Twin) << c.What;
    }

    // The mixer text: a new description writes the identity; a smaller grid
    // only changes its own cells.
    D d;
    // The text opens with the highest row and column index, not with counts: 10;10; stands for an
    // 11 by 11 grid. That makes 2 + 121 = 123 entries, each closed by a semicolon.
    const QString text = d.AudioChannelMixer_FactorsPointer()->AsString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("10;10;1;0;0;")));
    EXPECT_EQ(text.count(QLatin1Char(';')), 123);
    TZRL_AudioChannelMixerFactors m = *d.AudioChannelMixer_FactorsPointer();
    // 3;1; means rows 0 to 3 and columns 0 to 1, so eight factors follow, from 9 in the first cell
    // to 2 in [3][1]. The identity around them stays: 0 at [3][2], 1 at [4][4].
    ASSERT_TRUE(m.FromString(QStringLiteral("3;1;9;8;7;6;5;4;3;2;")));
    EXPECT_EQ(m.Factor[0][0], 9.0f);
    EXPECT_EQ(m.Factor[3][1], 2.0f);
    EXPECT_EQ(m.Factor[3][2], 0.0f);
    EXPECT_EQ(m.Factor[4][4], 1.0f);

    // Volumes outside 0..3 read 0 and are not written.
    d.SetAudioMasterVolumeForWavePlayerNr(4, 0.5f);
    EXPECT_EQ(d.GetAudioMasterVolumeForWavePlayerNr(4), 0.0f);
    EXPECT_EQ(d.GetAudioMasterVolumeForWavePlayerNr(0), 1.0f);
}

TEST_F(MediaDescription, ChangesReachMixerAndVideosInsideTheRangeOnly) {
    TZRL_StreamingMediaDataObject d;
    d.SetSourceName(Url);
    // The range for the cases below is 1000 to 5000, with both ends included.
    d.SetStartPos(1000);
    d.SetEndPos(5000);
    d.SetAudioSourceIndex(0);
    d.SetVideoSourceIndex(0);
    struct TCase {
        const char* What;
        int64_t Mix, Play;
        bool Paused;
        std::function<void(TZRL_StreamingMediaDataObject&)> Change;
        int Streams, Buffers, Videos;
    };
    // The rows run in order on the same description, and each starts from what the previous one
    // left. The rate outside the range is stored as 3 although nobody is told, and that is why
    // setting 3 again is no change. A load position concerns the videos, an audio index the mixer
    // and a rate both; a paused mixer is asked for its buffers as well. 999 and 5001 lie one unit
    // beyond either end.
    for (const TCase& c : {
             TCase{"load pos inside", 3000, 3000, false, [](auto& x) { x.SetLoadPos(7); }, 0, 0, 1},
             TCase{"audio index inside", 3000, 3000, false, [](auto& x) { x.SetAudioSourceIndex(1); }, 1, 0, 0},
             TCase{"audio index paused", 1000, 3000, true, [](auto& x) { x.SetAudioSourceIndex(0); }, 1, 1, 0},
             TCase{"rate at the end", 5000, 5000, false, [](auto& x) { x.SetPlaybackRate(2); }, 1, 0, 1},
             TCase{"rate outside", 999, 5001, false, [](auto& x) { x.SetPlaybackRate(3); }, 0, 0, 0},
             TCase{"same rate again", 3000, 3000, false, [](auto& x) { x.SetPlaybackRate(3); }, 0, 0, 0},
         }) {
        Hooks.Clear();
        Hooks.Mix = c.Mix;
        Hooks.Play = c.Play;
        Hooks.MixerPaused = c.Paused;
        c.Change(d);
        EXPECT_EQ(Hooks.StreamsUpdates, c.Streams) << c.What;
        EXPECT_EQ(Hooks.BufferUpdates, c.Buffers) << c.What;
        EXPECT_EQ(Hooks.VideoChecks, c.Videos) << c.What;
    }

    // Nobody hears while a project loads, from an internal description or
    // one without a source.
    Hooks.Mix = Hooks.Play = 3000;
    TZRL_StreamingMediaDataObject internal;
    internal.SetSourceName(Url);
    internal.SetIsInternalStreamingMediaObject(true);
    TZRL_StreamingMediaDataObject unnamed;
    // Range, audio and video are set so that position 3000 would count for all three. What remains
    // to silence them is the loading state, the internal mark or the empty source name.
    for (auto* x : {&d, &internal, &unnamed}) {
        x->SetStartPos(0);
        x->SetEndPos(10000);
        x->SetStreamAudio(true);
        x->SetStreamVideo(true);
    }
    // Drops the notices that the preparation itself may have caused. Loading is then on for the
    // first change only, so the other two stay silent for their own reasons.
    Hooks.Clear();
    Hooks.Loading = true;
    d.SetPlaybackRate(4);
    Hooks.Loading = false;
    internal.SetPlaybackRate(4);
    unnamed.SetPlaybackRate(4);
    // The counters only ever rise between two calls of Clear, so a sum of 0 means that each one is
    // 0.
    EXPECT_EQ(Hooks.StreamsUpdates + Hooks.BufferUpdates + Hooks.VideoChecks, 0);
}

TEST_F(MediaDescription, CopyCompareAndTheFilterList) {
    TZRL_StreamingMediaDataObject full;
    LoadKeys(full, MediaFixtureCopy("description_keys.txt"));
    TZRL_StreamingMediaDataObject copy(&full);
    EXPECT_TRUE(copy.SameDataAs(&full, false, true, true, true));
    EXPECT_TRUE(copy.SameMultibufferDataAs(&full));
    EXPECT_FALSE(copy.LastCopyDataFromFAILED());

    struct TCase {
        const char* What;
        std::function<void(TZRL_StreamingMediaDataObject&)> Change;
        bool SameReloadOnly, SameAll, SameWithoutVideo;
    };
    // With the first argument true, differences in rate, mixer factors or the filter list are
    // ignored, while loop count and stream indexes still count. With false, each of these changes
    // makes the two differ. The second argument set to false leaves the video stream out, so that
    // row matches again.
    for (const TCase& c : {
             TCase{"rate", [](auto& x) { x.SetPlaybackRate(0.5); }, true, false, false},
             TCase{"mixer factor", [](auto& x) { x.SetAudioChannelMixer_Factor(2, 3, 0.5f); }, true, false, false},
             TCase{"loop count", [](auto& x) { x.Loop_NumLoops = 9; }, false, false, false},
             TCase{"audio stream", [](auto& x) { x.SetAudioSourceIndex(2); }, false, false, false},
             TCase{"video stream", [](auto& x) { x.SetVideoSourceIndex(2); }, false, false, true},
             TCase{"filter list", [](auto& x) { x.DeleteFilterConfiguration(0); }, true, false, false},
         }) {
        // A new copy for each row keeps the changes from adding up.
        TZRL_StreamingMediaDataObject other(&full);
        c.Change(other);
        EXPECT_EQ(other.SameDataAs(&full, true, true, true, false), c.SameReloadOnly) << c.What;
        EXPECT_EQ(other.SameDataAs(&full, false, true, true, false), c.SameAll) << c.What;
        if (c.SameWithoutVideo) {
            EXPECT_TRUE(other.SameDataAs(&full, true, false, true, false)) << c.What;
        }
    }
    EXPECT_FALSE(full.SameDataAs(nullptr, true, true, true, true));
    EXPECT_TRUE(full.SameDataAs(&full, false, true, true, true));

    // The filter list keeps its order; outside indexes do nothing.
    TZRL_StreamingMediaDataObject list;
    for (const char* name : {"a", "b", "c"})
        list.AddFilterConfiguration(nullptr)->SetFilterName(QLatin1String(name));
    // Removes b and moves c down to index 1. The two calls after it must leave a and c alone.
    list.DeleteFilterConfiguration(1);
    list.DeleteFilterConfiguration(7);
    list.DeleteFilterConfiguration(-1);
    ASSERT_EQ(list.FilterConfigurationCount(), 2);
    EXPECT_EQ(list.GetFilterConfiguration(0)->FilterName(), QStringLiteral("a"));
    EXPECT_EQ(list.GetFilterConfiguration(1)->FilterName(), QStringLiteral("c"));
    EXPECT_EQ(list.GetFilterConfiguration(2), nullptr);
    // A negative count is taken as 0 and empties the list.
    list.SetFilterConfigurationCount(-4);
    EXPECT_EQ(list.FilterConfigurationCount(), 0);

    // A copy from nothing resets.
    copy.CopyDataFrom(nullptr, true, true, false);
    EXPECT_TRUE(copy.SourceName().isEmpty());
    EXPECT_EQ(copy.SourceType(), smstFileNameURL);
    EXPECT_EQ(copy.PlaybackRate(), 1.0);
    EXPECT_EQ(copy.AudioSourceIndex(), -1);
    EXPECT_EQ(copy.VideoSourceIndex(), -1);
    EXPECT_EQ(copy.StartPos(), 0);

    // Display texts.
    TZRL_StreamingMediaDataObject file;
    file.SetSourceName(QStringLiteral("C:\\Media\\Show\\clip.mkv"));
    EXPECT_EQ(file.SourceName_Description(true), QStringLiteral("clip.mkv"));
    EXPECT_EQ(file.SourceName_Description(false), QStringLiteral("C:\\Media\\Show\\clip.mkv"));
    // A URL is not shortened, even when the short form is asked for.
    EXPECT_EQ(full.SourceName_Description(true), Url);
}

// A reader's copy of its command's description is taken while the editor
// moves the command's faders on another thread: the copy takes the gains
// under the source's lock and ends with the last ones set.
TEST_F(MediaDescription, ACopyTakesTheGainsWhileAnotherThreadMovesThem) {
    TZRL_StreamingMediaDataObject source;
    TZRL_StreamingMediaDataObject copy;
    std::atomic<bool> stop{false};
    // The volume runs through 0 to 0.99 and the factor through 0 to 0.8, so the values keep moving
    // for as long as the copies are taken.
    std::thread faders([&] {
        for (int step = 0; !stop.load(); ++step) {
            source.SetAudioMasterVolumeForWavePlayerNr(0, float(step % 100) / 100.0f);
            source.SetAudioChannelMixer_Factor(0, 1, float(step % 5) / 5.0f);
        }
    });
    // Which step a copy catches depends on timing, so nothing is compared here. The loop is there
    // to make copying and setting overlap.
    for (int i = 0; i < 200; ++i)
        copy.CopyDataFrom(&source, true, false, false);
    // The thread must have ended before the last copy; otherwise the source could move on between
    // that copy and the comparison.
    stop.store(true);
    faders.join();
    copy.CopyDataFrom(&source, true, false, false);
    EXPECT_EQ(copy.GetAudioMasterVolumeForWavePlayerNr(0), source.GetAudioMasterVolumeForWavePlayerNr(0));
    EXPECT_EQ(copy.AudioChannelMixer_FactorsForMixing().Factor[0][1],
              source.AudioChannelMixer_FactorsForMixing().Factor[0][1]);
}

// The mixing threads read the clock choice and the start switch without the
// description's lock while the editor copies new settings in.
TEST_F(MediaDescription, ACopyChangesTheClockChoiceWhileTheMixerReadsIt) {
    TZRL_StreamingMediaDataObject live, file, target;
    live.UseLiveClock = true;
    live.Start_TriggeredByCommand = true;
    std::atomic<bool> stop{false};
    std::atomic<int> liveReads{0};
    // Reads both members without a lock while the loop below writes them. The language allows that
    // only for atomic or otherwise synchronized members; a plain bool would be a data race. The
    // number of hits depends on timing and is not checked.
    std::thread mixer([&] {
        while (!stop.load())
            if (target.UseLiveClock && target.Start_TriggeredByCommand)
                liveReads.fetch_add(1);
    });
    // Even passes copy the live settings and odd ones the defaults. The last pass, 199, leaves
    // both switches off, so the copy after the loop is what turns them on.
    for (int i = 0; i < 200; ++i)
        target.CopyDataFrom(i % 2 ? &file : &live, true, false, false);
    target.CopyDataFrom(&live, true, false, false);
    stop.store(true);
    mixer.join();
    EXPECT_TRUE(target.UseLiveClock);
    EXPECT_TRUE(target.Start_TriggeredByCommand);
    target.CopyDataFrom(&file, true, false, false);
    EXPECT_FALSE(target.UseLiveClock);
    EXPECT_FALSE(target.Start_TriggeredByCommand);
}

TEST_F(MediaDescription, OnlyTheOutermostBracketChecks) {
    TZRL_StreamingMediaDataObject d;
    d.SetSourceName(Url);
    // Taken as a base, so that a build caused by the preparation would not spoil the counts below.
    const int before = Builds;
    d.SetNeedsUpdateData(true);
    d.BeginUpdate();
    d.BeginUpdate();
    EXPECT_TRUE(d.WithinUpdate());
    // The inner end only lowers the nesting. It returns false and starts no build, although it
    // asks for the check and the description is flagged.
    EXPECT_FALSE(d.EndUpdate(true));
    EXPECT_EQ(Builds, before);
    // The outer end runs the check, which builds once and clears the flag; the CheckForUpdate that
    // follows finds nothing left to do.
    EXPECT_TRUE(d.EndUpdate(true));
    EXPECT_EQ(Builds, before + 1);
    EXPECT_FALSE(d.WithinUpdate());
    // Nothing flagged, source unchanged: no check.
    EXPECT_FALSE(d.CheckForUpdate());
    EXPECT_EQ(Builds, before + 1);
}

TEST_F(MediaDescription, SilentCapturePlayerGivesUpWithoutBlockingReaders) {
    TZRL_StreamingMediaDataObject d;
    d.SetSourceType(smstCaptureDevice);
    d.SetSourceName(QStringLiteral("Cam"));
    d.SetVideoSourceIndex(0);
    TSilentPlayer player;
    d.SetAssignedVideoPlayer(&player);
    d.SetNeedsUpdateData(true);
    bool readerGranted = false;
    // Called from inside the player's wait. The reader locks from its own thread, and f.get()
    // holds the wait until it is done. Were the description kept locked while waiting, the reader
    // would be refused or both threads would be stuck.
    player.Meanwhile = [&] {
        auto f = std::async(std::launch::async, [&] {
            const bool ok = d.Lock();
            if (ok) {
                (void)d.SourceName_Description(false);
                d.UnLock();
            }
            return ok;
        });
        readerGranted = f.get();
    };
    const int before = Builds;
    EXPECT_FALSE(d.CheckForUpdate());
    EXPECT_EQ(player.Triggers, 1);
    // The check gives up after 30000 of waiting in total and has asked the player only once for
    // it.
    EXPECT_EQ(player.Clock, 30000);
    EXPECT_TRUE(readerGranted);
    EXPECT_EQ(Builds, before); // the player, not the description, reads the device
    // The flag is cleared even though no answer came, so a silent device does not cost the full
    // wait again on the next check.
    EXPECT_FALSE(d.MediaInformator()->NeedsUpdateData());
    // The player was declared after the description and is destroyed first, so the description
    // must let go of it here.
    d.SetAssignedVideoPlayer(nullptr);
}

// A fresh look at the source's streams opens the file on a copy: a reader of
// the description gets it while the file is read, the new streams are taken
// over only when the description's source part is as it was copied, and an
// unchanged file changes nothing.
TEST_F(MediaDescription, StreamsRedetectedOnACopyLeaveTheDescriptionToItsReaders) {
    // The duration serves as a mark of origin: 8 s is the stream from the file, 30 s the one put
    // in during the read.
    const auto audioStream = [](int64_t Duration) {
        TZRL_MediaType t;
        t.majortype = MEDIATYPE_Audio;
        auto s = std::make_unique<TZRL_MediaStreamInfos>(0);
        s->SetStreamInfo(0, QStringLiteral("Audio"), false, true);
        s->SetMediaType(t);
        s->SetDuration(Duration);
        return s;
    };
    constexpr int64_t Second = 10000000;
    const struct {
        const char* Name;
        int64_t StoredSeconds;   // the stream stored before (0: none)
        int64_t FileSeconds;     // the stream the file holds
        int64_t MeanwhileSeconds; // the description's own check during the read (0: none)
        bool Taken;
        int64_t AfterSeconds;
    } cases[] = {
        {"new streams are taken", 0, 8, 0, true, 8},
        {"an unchanged file changes nothing", 8, 8, 0, false, 8},
        {"a change meanwhile wins", 0, 8, 30, false, 30},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        TZRL_StreamingMediaDataObject d;
        d.SetSourceName(Url);
        d.SetAudioSourceIndex(0);
        // Leaves no pending update, so the single read counted below comes from
        // RedetectStreamsOnCopy itself.
        d.MediaInformator()->ClearNeedsUpdateData();
        if (k.StoredSeconds > 0)
            d.MediaInformator()->AddMediaStreamInfos(audioStream(k.StoredSeconds * Second));
        int reads = 0, readersGranted = 0;
        SetBuildRenderGraphProc([&](TZRL_MediaInformator& I, TZRL_streamingMEDIA_Player_BaseClass*, bool, bool, bool,
                                    bool) -> HRESULT {
            ++reads;
            EXPECT_NE(&I, d.MediaInformator()) << "the description's own media was opened";
            auto reader = std::async(std::launch::async, [&] {
                const bool ok = d.Lock();
                if (ok)
                    d.UnLock();
                return ok;
            });
            readersGranted += reader.get() ? 1 : 0;
            if (k.MeanwhileSeconds > 0) {
                // Happens after the reader has finished and before the read returns. The
                // description then no longer matches what was copied, so the 8 s stream must be
                // dropped and the 30 s one kept.
                d.MediaInformator()->ClearStreamInfos();
                d.MediaInformator()->AddMediaStreamInfos(audioStream(k.MeanwhileSeconds * Second));
            }
            I.ClearStreamInfos();
            I.AddMediaStreamInfos(audioStream(k.FileSeconds * Second));
            return S_OK;
        });
        // False covers two outcomes, an unchanged file and a result overtaken by a newer change;
        // the duration checked below tells them apart.
        EXPECT_EQ(d.RedetectStreamsOnCopy(), k.Taken);
        EXPECT_EQ(reads, 1);
        EXPECT_EQ(readersGranted, 1);
        ASSERT_EQ(d.MediaInformator()->AudioStreamCount(), 1);
        EXPECT_EQ(d.MediaInformator()->GetAudioStreamInfos(0)->Duration(), k.AfterSeconds * Second);
    }
}

} // namespace descriptiontest

namespace descriptiontest {

// The description's own check of a changed file reads it on a copy: a reader
// of the description (the output, the mixer) gets it while the file is read,
// and the streams read are taken over only when the description's source
// part is as it was and the file did not change again during the read (then
// the next check reads it again).
TEST_F(MediaDescription, ACheckReadsTheFileWhileReadersTakeTheDescription) {
    const auto audioStream = [](int64_t Duration) {
        TZRL_MediaType t;
        t.majortype = MEDIATYPE_Audio;
        auto s = std::make_unique<TZRL_MediaStreamInfos>(0);
        s->SetStreamInfo(0, QStringLiteral("Audio"), false, true);
        s->SetMediaType(t);
        s->SetDuration(Duration);
        return s;
    };
    constexpr int64_t Second = 10000000;
    const struct {
        const char* Name;
        int64_t MeanwhileSeconds; // the description's own streams changed during the read (0: not)
        bool FileChangesDuringRead;
        bool Result;
        int64_t AfterSeconds; // 0: no stream
        bool FlaggedAfter;
    } cases[] = {
        {"the streams read are taken", 0, false, true, 8, false},
        {"a change meanwhile wins", 30, false, false, 30, false},
        {"a file changed again during the read is read again next time", 0, true, false, 0, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        const QString file = MediaTestFile(QStringLiteral("desc/changing.mkv"));
        WriteBytes(file, QByteArray(100, 'a'));
        TZRL_StreamingMediaDataObject d;
        d.SetSourceName(file);
        d.SetAudioSourceIndex(0);
        // A new source name flags the description by itself, and this is what makes CheckForUpdate
        // read the file.
        ASSERT_TRUE(d.MediaInformator()->NeedsUpdateData());
        int reads = 0, readersGranted = 0;
        SetBuildRenderGraphProc([&](TZRL_MediaInformator& I, TZRL_streamingMEDIA_Player_BaseClass*, bool, bool, bool,
                                    bool) -> HRESULT {
            ++reads;
            EXPECT_NE(&I, d.MediaInformator()) << "the description's own media was opened";
            auto reader = std::async(std::launch::async, [&] {
                const bool ok = d.Lock();
                if (ok) {
                    (void)d.MediaInformator()->AudioStreamCount();
                    d.UnLock();
                }
                return ok;
            });
            readersGranted += reader.get() ? 1 : 0;
            // Both disturbances are limited to the first read. Without that, the follow-up check
            // of the last case would have its file rewritten again during the read and could not
            // settle.
            if (reads == 1 && k.MeanwhileSeconds > 0) {
                d.MediaInformator()->ClearStreamInfos();
                d.MediaInformator()->AddMediaStreamInfos(audioStream(k.MeanwhileSeconds * Second));
            }
            // 200 bytes in place of 100, so the file differs in size as well as in content from
            // the one the check started with.
            if (reads == 1 && k.FileChangesDuringRead)
                WriteBytes(file, QByteArray(200, 'b'));
            I.ClearStreamInfos();
            I.AddMediaStreamInfos(audioStream(8 * Second));
            return S_OK;
        });
        // A change of the description during the read gives false and clears the flag, since the
        // newer streams stand. A change of the file also gives false, but takes no stream and
        // leaves the flag set for another try.
        EXPECT_EQ(d.CheckForUpdate(), k.Result);
        EXPECT_EQ(reads, 1);
        EXPECT_EQ(readersGranted, 1);
        const int32_t count = d.MediaInformator()->AudioStreamCount();
        if (k.AfterSeconds > 0) {
            ASSERT_EQ(count, 1);
            EXPECT_EQ(d.MediaInformator()->GetAudioStreamInfos(0)->Duration(), k.AfterSeconds * Second);
        } else {
            EXPECT_EQ(count, 0);
        }
        EXPECT_EQ(d.MediaInformator()->NeedsUpdateData(), k.FlaggedAfter);
        if (k.FlaggedAfter) {
            // The next check reads the file as it is now and takes it.
            EXPECT_TRUE(d.CheckForUpdate());
            // Counted over both checks: the first read was discarded, the second is the one taken.
            EXPECT_EQ(reads, 2);
            ASSERT_EQ(d.MediaInformator()->AudioStreamCount(), 1);
            EXPECT_EQ(d.MediaInformator()->GetAudioStreamInfos(0)->Duration(), 8 * Second);
        }
        // The lambda refers to the description and counters of this pass, so it is removed before
        // they go out of scope.
        SetBuildRenderGraphProc(nullptr);
    }
}

} // namespace descriptiontest
