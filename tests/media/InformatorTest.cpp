/*
 * Runs a media informator through its life: taking a source name, reading the streams, noticing
 * changed files, copying, comparing, and storing as keys or as a binary record. What surrounds it
 * is scripted by the fixture, which installs process-wide hooks for the missing-file question, the
 * graph build and the log. Setting a name compares identities and may flag an update;
 * CheckUpdateData then calls the build hook, where a test adds streams through OnBuild or returns
 * a failure through BuildResult. Tests judge the outcome by the number of builds, the streams left
 * and the stored identity.
 */
#include "MediaTestSupport.h"
#include "support/QtPrinters.h"

#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"
#include "core/Global_Log.h"
#include "media/ZRL_DShowFilterConfiguration.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_RenderGraphBuild.h"
#include "media/ZRL_MediaStreamInfos.h"
#include "media/ZRL_streamingMEDIA_Base.h"

#include <QDateTime>
#include <QFile>
#include <QtEndian>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace marlith;
using namespace marlith::test;

namespace informatortest {

// An audio stream (video streams: VideoStream of the media test support).
std::unique_ptr<TZRL_MediaStreamInfos> AudioStream(int32_t Id) {
    TZRL_MediaType t;
    t.majortype = MEDIATYPE_Audio;
    t.subtype = FourCCMediaSubType(1);
    auto s = std::make_unique<TZRL_MediaStreamInfos>(Id);
    s->SetStreamInfo(Id, QStringLiteral("Audio"), false, true);
    s->SetMediaType(t);
    return s;
}

// Questions about missing files, answered from a script.
struct TScriptedHooks final : TStreamingMediaSourceHooks {
    std::vector<std::pair<bool, bool>> Answers; // (result, canceled); then: cancel
    QString Choose;
    int Asked = 0;
    std::function<void()> WhileAsking;
    bool FileNotFound(QString& FileName, bool& Canceled) override {
        // Runs before the answer is given, so a test can act while the question is open.
        if (WhileAsking)
            WhileAsking();
        const size_t i = size_t(Asked++);
        if (i >= Answers.size()) {
            Canceled = true;
            return false;
        }
        Canceled = Answers[i].second;
        // The name is replaced only on a yes with a chosen file; otherwise the caller's name stays
        // as it was.
        if (Answers[i].first && !Choose.isEmpty())
            FileName = Choose;
        return Answers[i].first;
    }
};

// The log hook is a plain function with no fixture to write to, so its lines go into one static
// list. SetUp empties it, or a test would see the lines of the one before.
QStringList& InformatorLog() {
    static QStringList lines;
    return lines;
}
void InformatorLogHook(const QString& Text, bool, const QString&, bool) { InformatorLog() << Text; }

// ASSERT_TRUE leaves only this function: after a failed open the caller goes on, with the failure
// recorded. The file is closed on return, so its size is final for the caller.
void WriteBytes(const QString& Name, const QByteArray& Data) {
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Data);
}

void SetFileTime(const QString& Name, int64_t SecsSinceEpoch) {
    QFile f(Name);
    // ReadWrite keeps the content, while WriteOnly alone would cut the file to nothing. Only the
    // time may change here, not the size, as both are part of the identity.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::fromSecsSinceEpoch(SecsSinceEpoch), QFileDevice::FileModificationTime));
}

} // namespace informatortest

using namespace informatortest;

// Tests set Desc, Hooks, BuildResult and OnBuild to decide what the informator meets, and read
// Builds to see how often it built. The installed hooks point into this object, so they must not
// outlive it.
struct Informator : ::testing::Test {
    // Handed out where no stream can be given; tests recognise it by its address.
    TZRL_MediaStreamInfos Empty{-1};
    TFakeDescription Desc;
    std::unique_ptr<TZRL_MediaInformator> Info;
    TScriptedHooks Hooks;
    int Builds = 0;
    HRESULT BuildResult = S_OK;
    std::function<void(TZRL_MediaInformator&)> OnBuild;
    TLogHookProc OldHook = nullptr;

    void SetUp() override {
        SetEmptyMediaStreamInfos(&Empty);
        SetStreamingMediaSourceHooks(&Hooks);
        SetBuildRenderGraphProc([this](TZRL_MediaInformator& I, TZRL_streamingMEDIA_Player_BaseClass*, bool, bool,
                                       bool, bool) {
            // Counted before the result is known, so failed builds count too. OnBuild also runs
            // when BuildResult is a failure.
            ++Builds;
            if (OnBuild)
                OnBuild(I);
            return BuildResult;
        });
        OldHook = GetLogHook();
        InformatorLog().clear();
        SetLogHook(&InformatorLogHook);
        Info = std::make_unique<TZRL_MediaInformator>(&Desc, smstFileNameURL, QString(), -1);
        // Has to wait until Info exists: the description is given the informator's own source
        // configuration.
        Desc.FCaptureConfig = Info->Preferred_Source();
    }
    void TearDown() override {
        // The informator goes first, while the hooks it may call are still there. After that the
        // pointers into this fixture are taken out, before its members end.
        Info.reset();
        SetBuildRenderGraphProc(nullptr);
        SetStreamingMediaSourceHooks(nullptr);
        SetEmptyMediaStreamInfos(nullptr);
        SetLogHook(OldHook);
    }
    // The audio stream lies between the two video streams, so the indexes differ: video index 1 is
    // media index 2, the 1920 wide one.
    void AddStreams() {
        Info->AddMediaStreamInfos(VideoStream(0, 640, 480));
        Info->AddMediaStreamInfos(AudioStream(1));
        Info->AddMediaStreamInfos(VideoStream(2, 1920, 1080));
    }
    // Four bytes and a fixed time give an identity that is known in advance. Tests change the file
    // for the informator by moving the time alone, without having to wait.
    QString ExistingClip(const char* Name) {
        const QString f = MediaTestFile(QLatin1String(Name));
        WriteBytes(f, "clip");
        SetFileTime(f, 1700000000);
        return f;
    }
};

TEST_F(Informator, StreamAndUsedFilterAccessOutsideTheLists) {
    EXPECT_EQ(Info->MediaStreamCount(), 0);
    EXPECT_EQ(Info->VideoStreamCount(), 0);
    EXPECT_EQ(Info->UsedFiltersCount_Source(), 0);
    EXPECT_EQ(Info->GetVideoStreamInfos(5), &Empty);
    EXPECT_EQ(Info->GetMediaStreamInfos(0), &Empty);
    EXPECT_EQ(Info->GetUsedFilters_Video(0), nullptr);

    AddStreams();
    EXPECT_EQ(Info->MediaStreamCount(), 3);
    EXPECT_EQ(Info->AudioStreamCount(), 1);
    struct TCase {
        int32_t Index;
        int32_t Width; // 0: the shared empty stream
    };
    // With two video streams, index 7 falls back to the first one, 640 wide, while -1 gives the
    // shared empty stream. With no streams at all, as above, a too large index gives the empty one
    // as well.
    for (const TCase& c : {TCase{0, 640}, TCase{1, 1920}, TCase{7, 640}, TCase{-1, 0}}) {
        TZRL_MediaStreamInfos* s = Info->GetVideoStreamInfos(c.Index);
        if (c.Width == 0)
            EXPECT_EQ(s, &Empty) << c.Index;
        else
            EXPECT_EQ(s->VideoRect().Right, c.Width) << c.Index;
    }
    EXPECT_EQ(Info->GetMediaStreamInfos(9)->StreamID(), 0);
}

TEST_F(Informator, SourceNameIdentityDecidesWhatIsKept) {
    const QString clip = ExistingClip("ident/Clip.mp4");
    Info->SetSourceName(clip);
    Info->Preferred_Codec_Video()->SetFilterName(QStringLiteral("avdec_h264"));
    AddStreams();
    Info->SetNeedsUpdateData(false); // leaves the flag as it is
    EXPECT_TRUE(Info->NeedsUpdateData());
    Info->CheckUpdateData();
    ASSERT_FALSE(Info->NeedsUpdateData());
    const int32_t builds = Builds;
    // The update dropped the first three streams and the build hook added none, so they are put in
    // again. The 3 expected below, not 6, depends on this.
    AddStreams();

    // The same name, or the same in other letters: streams and choices stay,
    // the stored spelling too.
    for (const QString& name : {clip, clip.toUpper()}) {
        Info->SetSourceName(name);
        EXPECT_EQ(Info->MediaStreamCount(), 3) << name.toStdString();
        EXPECT_EQ(Info->Preferred_Codec_Video()->FilterName(), QStringLiteral("avdec_h264"));
        EXPECT_EQ(Info->GetSourceName(), clip);
        EXPECT_FALSE(Info->NeedsUpdateData());
    }
    // The setter itself does not build; that is left to CheckUpdateData.
    EXPECT_EQ(Builds, builds);

    // The file changed: the identity differs, streams and used filters go.
    SetFileTime(clip, 1700000100);
    // Same name and size, but the time is 100 s later, which is enough to make it another file.
    Info->SetSourceName(clip);
    EXPECT_EQ(Info->MediaStreamCount(), 0);
    EXPECT_TRUE(Info->NeedsUpdateData());
    // The preferred codec is a choice of the user's side, not something read from the file, so it
    // outlives the change.
    EXPECT_EQ(Info->Preferred_Codec_Video()->FilterName(), QStringLiteral("avdec_h264"));
}

TEST_F(Informator, IndexAndFlagSetters) {
    Info->SetSourceIndex(2);
    Info->CheckUpdateData(); // no name: nothing happens
    AddStreams();
    bool was = Info->NeedsUpdateData();
    // For a file a new index drops the streams but leaves the update flag alone. For a capture
    // device, further down, a new index raises the flag.
    Info->SetSourceIndex(-1);
    EXPECT_EQ(Info->MediaStreamCount(), 0);
    EXPECT_EQ(Info->NeedsUpdateData(), was);

    TZRL_MediaInformator other(nullptr, smstCaptureDevice, QString(), -1);
    EXPECT_FALSE(other.NeedsUpdateData());
    // The index is already -1 from the constructor, so this is no change and flags nothing.
    other.SetSourceIndex(-1);
    EXPECT_FALSE(other.NeedsUpdateData());
    other.SetSourceIndex(3);
    EXPECT_TRUE(other.NeedsUpdateData());

    // Values below -1 are raised to -1, which stands for no preference.
    Info->SetPreferred_VideoStreamIndex(-5);
    EXPECT_EQ(Info->Preferred_VideoStreamIndex(), -1);
    Info->SetPreferred_AudioStreamIndex(2);
    EXPECT_EQ(Info->Preferred_AudioStreamIndex(), 2);

    // Only a reset of the source part answers true.
    Info->Preferred_Codec_Video()->SetFilterName(QStringLiteral("v"));
    Info->Preferred_Codec_Audio()->SetFilterName(QStringLiteral("a"));
    // The arguments stand for source, video and audio. Both codec choices are cleared here, yet
    // the answer is false because the source part was left out.
    EXPECT_FALSE(Info->Reset_PreferredFilters(false, true, true));
    EXPECT_TRUE(Info->Preferred_Codec_Video()->FilterName().isEmpty());
    EXPECT_TRUE(Info->Preferred_Codec_Audio()->FilterName().isEmpty());
    Info->Preferred_Splitter()->SetFilterName(QStringLiteral("s"));
    EXPECT_TRUE(Info->Reset_PreferredFilters(true, false, false));
}

TEST_F(Informator, LeavingANetworkSourceForAFileDropsTheNetworkElement) {
    Desc.FSourceName = QStringLiteral("ndi://studio/cam1");
    Info->SetSourceName(Desc.FSourceName);
    EXPECT_EQ(Info->Preferred_Source()->FilterName(), QStringLiteral("NDI Source"));
    // The description still reports the network name while the informator
    // takes the file.
    Info->SetSourceName(QStringLiteral("http://host/clip.mp4"));
    EXPECT_TRUE(Info->Preferred_Source()->FilterName().isEmpty());
    Info->SetSourceName(QStringLiteral("ndi://studio/cam2"));
    EXPECT_EQ(Info->Preferred_Source()->FilterName(), QStringLiteral("NDI Source"));
}

TEST_F(Informator, MissingFileQuestionIsAskedWithoutTheLockAndEndsOnNo) {
    const QString missing = MediaTestFile(QStringLiteral("gone/clip.mp4"));
    QFile::remove(missing);
    // A writer on another thread gets through while the question is open.
    bool writerPassed = false;
    // (Detached: were the lock held, the writer would finish only after the
    // question, and waiting for it here would never end.)
    Hooks.WhileAsking = [&] {
        // Shared with the writer thread: if that thread is held up, the wait below gives up after
        // 5 s and this function returns, but the promise must still exist when the writer gets to
        // it.
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        // Copied into a local so that the detached thread captures the pointer by value and does
        // not reach back into this lambda or the fixture.
        TZRL_MediaInformator* info = Info.get();
        std::thread([info, done] {
            info->SetPreferred_AudioStreamIndex(1);
            done->set_value();
        }).detach();
        writerPassed = finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    };
    // One answer is expected to be enough. The second is spare: if a no led to another question,
    // Asked would show 2.
    Hooks.Answers = {{false, false}, {false, false}};
    Info->SetSourceName(missing);
    EXPECT_EQ(Hooks.Asked, 1);
    EXPECT_TRUE(writerPassed);
    // A no does not reject the name. It is kept, and the identity records that the file is
    // missing.
    EXPECT_EQ(Info->GetSourceName(), missing);
    EXPECT_TRUE(Info->SourceNameIdentStr().endsWith(QStringLiteral("[NOT EXISTS]")));

    // A chosen file is taken with its identity.
    Hooks.WhileAsking = nullptr;
    // Asked is also the index into Answers, so it has to start at 0 again for the new script.
    Hooks.Asked = 0;
    Hooks.Answers = {{true, false}};
    Hooks.Choose = ExistingClip("found/clip.mp4");
    Info->SetSourceName(MediaTestFile(QStringLiteral("gone/other.mp4")));
    EXPECT_EQ(Hooks.Asked, 1);
    EXPECT_EQ(Info->GetSourceName(), Hooks.Choose);
    // The identity is the name followed by a bracket that begins with the size: 4 bytes for the
    // content "clip".
    EXPECT_TRUE(Info->SourceNameIdentStr().startsWith(Hooks.Choose + QStringLiteral("[4 ")));

    // Not asked: searching not allowed, a URL, a non-media file, another thread.
    Hooks.Asked = 0;
    Info->SetAllowSearchSourceNameNextTime(false);
    Info->SetSourceName(MediaTestFile(QStringLiteral("gone/third.mp4")));
    // Allowed again, so that the following names go unasked for their own reasons and not because
    // of this switch.
    Info->SetAllowSearchSourceNameNextTime(true);
    Info->SetSourceName(QStringLiteral("http://host/x.mp4"));
    Info->SetSourceName(MediaTestFile(QStringLiteral("gone/readme.txt")));
    std::thread([&] { Info->SetSourceName(MediaTestFile(QStringLiteral("gone/fourth.mp4"))); }).join();
    EXPECT_EQ(Hooks.Asked, 0);
}

TEST_F(Informator, CheckUpdateDataBuildsWhenNeededAndTakesTheAspectRatio) {
    OnBuild = [](TZRL_MediaInformator& I) {
        I.AddMediaStreamInfos(VideoStream(0, 640, 480));
        I.AddMediaStreamInfos(VideoStream(1, 1920, 1080));
    };
    const QString clip = ExistingClip("update/clip.mkv");
    // Picks the second stream, so the ratio below must be 1920/1080, about 1.78, and not the
    // 640/480, about 1.33, of the first.
    Info->SetPreferred_VideoStreamIndex(1);
    Info->SetSourceName(clip);
    // During an update of the description the check does nothing and does not use up the need for
    // a build: the same call builds once this is false again.
    Desc.FWithinUpdate = true;
    EXPECT_FALSE(Info->CheckUpdateData());
    EXPECT_EQ(Builds, 0);
    Desc.FWithinUpdate = false;
    EXPECT_TRUE(Info->CheckUpdateData());
    EXPECT_EQ(Builds, 1);
    EXPECT_DOUBLE_EQ(Desc.FVideoAspectRatio, 1920.0 / 1080);
    EXPECT_FALSE(Info->CheckUpdateData()); // up to date
    EXPECT_EQ(Builds, 1);

    // Touching the file is noticed by the next check.
    SetFileTime(clip, 1700000500);
    EXPECT_TRUE(Info->CheckUpdateData());
    EXPECT_EQ(Builds, 2);

    // A failed build is logged and leaves the identity as it was.
    BuildResult = E_FAIL;
    SetFileTime(clip, 1700000900);
    // Taken after the touch but before the check, so it still holds the old time. A failed build
    // must not renew it, or the next check would see no difference and not try again.
    const QString before = Info->SourceNameIdentStr();
    EXPECT_FALSE(Info->CheckUpdateData());
    EXPECT_EQ(Info->SourceNameIdentStr(), before);
    ASSERT_FALSE(InformatorLog().isEmpty());
    EXPECT_TRUE(InformatorLog().last().startsWith(QStringLiteral("ZRL_MediaInformator.CheckUpdateData(") + clip +
                                                  QStringLiteral(") failed: ")));

    // Without a description: only a flag set before makes it build, and
    // the identity is not renewed.
    BuildResult = S_OK;
    TZRL_MediaInformator free(nullptr, smstFileNameURL, clip, -1);
    const int32_t builds = Builds;
    free.SetBlockUpdateData(false);
    EXPECT_TRUE(free.CheckUpdateData()); // the name setter flagged it
    // The flag went down with the first build, so the count rises by exactly one.
    EXPECT_FALSE(free.CheckUpdateData());
    EXPECT_EQ(Builds, builds + 1);
}

// A clip renamed away and back while the show runs: the streams read from it
// stay (a save meanwhile writes them, a player finding the file again sees
// what its command holds); a clip that comes back changed is read again, and
// a file that is there but cannot be read loses what was known of it.
TEST_F(Informator, AClipAwayForAMomentKeepsItsStreams) {
    // The hook calls this before it returns its result, so the result is looked at here: a failing
    // build must not add streams.
    OnBuild = [this](TZRL_MediaInformator& I) {
        if (BuildResult == S_OK)
            I.AddMediaStreamInfos(VideoStream(0, 320, 180));
    };
    const QString clip = ExistingClip("away/clip.mkv");
    const QString away = clip + QStringLiteral(".away");
    Info->SetSourceName(clip);
    ASSERT_TRUE(Info->CheckUpdateData());
    ASSERT_EQ(Info->MediaStreamCount(), 1);
    ASSERT_EQ(Info->VideoStreamCount(), 1);
    const QString ident = Info->SourceNameIdentStr();

    // Away: the file's identity changed, each check reads it again and
    // finds nothing.
    ASSERT_TRUE(QFile::rename(clip, away));
    // This result alone keeps the old streams. E_FAIL, at the end of the test, means the file is
    // there but could not be read, and drops them.
    BuildResult = ZRL_BuildResult_FileNotFound;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(Info->CheckUpdateData());
    // One build for the first read and one for each of the three checks. The identity is not
    // renewed while the file is away, so each check tries again.
    EXPECT_EQ(Builds, 4);
    EXPECT_EQ(Info->MediaStreamCount(), 1);
    EXPECT_EQ(Info->VideoStreamCount(), 1);
    EXPECT_EQ(Info->GetVideoStreamInfos(0)->VideoRect().Right, 320);
    // Still the identity of the file before it went. This is what lets the check after its return
    // find nothing to do.
    EXPECT_EQ(Info->SourceNameIdentStr(), ident);
    EXPECT_TRUE(InformatorLog().last().endsWith(QStringLiteral("; the streams read before are kept")));

    // Back as it was: nothing to read again.
    ASSERT_TRUE(QFile::rename(away, clip));
    // Renaming keeps size and modification time, so the returned clip matches the stored identity
    // and Builds stays at 4.
    BuildResult = S_OK;
    EXPECT_FALSE(Info->CheckUpdateData());
    EXPECT_EQ(Builds, 4);
    EXPECT_EQ(Info->MediaStreamCount(), 1);

    // Back changed: read again.
    SetFileTime(clip, 1700000700);
    EXPECT_TRUE(Info->CheckUpdateData());
    EXPECT_EQ(Builds, 5);
    EXPECT_EQ(Info->MediaStreamCount(), 1);

    // There but unreadable: nothing of the old streams is kept.
    BuildResult = E_FAIL;
    SetFileTime(clip, 1700000800);
    EXPECT_FALSE(Info->CheckUpdateData());
    EXPECT_EQ(Info->MediaStreamCount(), 0);
    EXPECT_EQ(Info->VideoStreamCount(), 0);
}

TEST_F(Informator, CopyAndCompare) {
    const QString clip = ExistingClip("cmp/clip.mkv");
    Info->SetSourceName(clip);
    AddStreams();
    Info->Preferred_Codec_Audio()->SetFilterName(QStringLiteral("vorbisdec"));
    TZRL_MediaInformator copy(nullptr, smstFileNameURL, QString(), -1);
    copy.CopyDataFrom(Info.get(), true, true, false);
    EXPECT_EQ(copy.MediaStreamCount(), 3);
    // The list of video streams is filled along with the list of all streams: 3 in total, 2 of
    // them video.
    EXPECT_EQ(copy.VideoStreamCount(), 2);
    EXPECT_TRUE(copy.SameDataAs(Info.get(), false, true, true));
    copy.Preferred_Codec_Audio()->SetFilterName(QStringLiteral("other"));
    EXPECT_FALSE(copy.SameDataAs(Info.get(), false, true, true));
    // The last argument makes the codec choices count. With false, two different audio decoders
    // still compare as equal.
    EXPECT_TRUE(copy.SameDataAs(Info.get(), false, true, false));

    // Durations: under 2 s apart equal, 2 s apart not (with both settings).
    struct TCase {
        int64_t Duration;
        bool Same;
    };
    // The other duration is 0, so the value is the difference itself, in units of 100 ns: 15000000
    // is 1.5 s and passes, 20000000 is exactly 2 s and does not. The two names differ only in case
    // and count as the same.
    for (const TCase& c : {TCase{15000000, true}, TCase{20000000, false}}) {
        TZRL_MediaInformator a(nullptr, smstFileNameURL, QStringLiteral("x.mkv"), -1);
        TZRL_MediaInformator b(nullptr, smstFileNameURL, QStringLiteral("X.MKV"), -1);
        a.AddMediaStreamInfos(VideoStream(0, 640, 480, 0));
        b.AddMediaStreamInfos(VideoStream(0, 640, 480, c.Duration));
        EXPECT_EQ(a.SameDataAs(&b, false, true, true), c.Same) << c.Duration;
        EXPECT_TRUE(a.SameDataAs(&b, false, true, false)) << c.Duration;
    }

    // Capture devices compare by source and the source-side choices only.
    TZRL_MediaInformator camA(nullptr, smstCaptureDevice, QStringLiteral("Cam"), 1);
    TZRL_MediaInformator camB(nullptr, smstCaptureDevice, QStringLiteral("Cam"), 1);
    // Only camA has a stream and only camB has a codec choice, yet the two are equal. The
    // splitter, set further down, belongs to the source side and makes them differ.
    camA.AddMediaStreamInfos(VideoStream(0, 640, 480));
    camB.Preferred_Codec_Video()->SetFilterName(QStringLiteral("dec"));
    EXPECT_TRUE(camA.SameDataAs(&camB, false, true, true));
    camB.Preferred_Splitter()->SetFilterName(QStringLiteral("xbar"));
    EXPECT_FALSE(camA.SameDataAs(&camB, false, true, true));
}

TEST_F(Informator, KeysRoundTripAndSectionsWithoutKeys) {
    const QString clip = ExistingClip("keys/clip.mkv");
    Info->SetSourceName(clip);
    AddStreams();
    Info->SetPreferred_VideoStreamIndex(1);
    Info->SetUseRefClock(true);
    Info->SetFlipVideoVertically(true);
    for (auto [config, filter] : {std::pair{Info->Preferred_Splitter(), "matroskademux"},
                                  std::pair{Info->Preferred_Additional_VideoFilter(), "videoflip"}}) {
        config->SetCategoryIndex(5);
        config->SetFilterName(QLatin1String(filter));
    }
    const QString name = MediaTestFile(QStringLiteral("keys/informator.txt"));
    {
        TSectionItemDatei f;
        f.SetDateiName(name);
        f.SetMode(pdmWriting);
        Info->WriteData(f, QStringLiteral("Cmd"));
        // The writer leaves its mode and ends with this block, so the reader below opens a
        // finished file.
        f.SetMode(pdmIdle);
    }
    TFakeDescription d2;
    TZRL_MediaInformator loaded(&d2, smstFileNameURL, clip, -1);
    TSectionItemDatei f;
    f.SetDateiName(name);
    f.SetMode(pdmReading);
    loaded.LoadData(f, QStringLiteral("Cmd"));
    EXPECT_TRUE(loaded.SameDataAs(Info.get(), false, true, true));
    EXPECT_EQ(loaded.Preferred_VideoStreamIndex(), 1);
    EXPECT_TRUE(loaded.UseRefClock());
    EXPECT_TRUE(loaded.FlipVideoVertically());
    EXPECT_EQ(loaded.VideoStreamCount(), 2);
    EXPECT_EQ(loaded.AudioStreamCount(), 1);
    EXPECT_EQ(loaded.Preferred_Additional_VideoFilter()->FilterName(), QStringLiteral("videoflip"));

    // A section without these keys.
    TZRL_MediaInformator bare(nullptr, smstFileNameURL, QString(), -1);
    // Set away from the defaults first, to tell a kept value from a reset one.
    bare.SetPreferred_AudioStreamIndex(3);
    bare.SetUseRefClock(true);
    bare.SetFlipVideoVertically(true);
    // Missing keys are not treated alike: the audio index and the clock setting keep their values,
    // while the vertical flip falls back to false. Loading into a used informator is therefore not
    // a full reset.
    bare.LoadData(f, QStringLiteral("Nothing"));
    EXPECT_EQ(bare.Preferred_AudioStreamIndex(), 3);
    EXPECT_TRUE(bare.UseRefClock());
    EXPECT_FALSE(bare.FlipVideoVertically());
    EXPECT_EQ(bare.MediaStreamCount(), 0);
    f.SetMode(pdmIdle);
}

TEST_F(Informator, OlderKeyFilesFollowTheirRules) {
    // 4.52: an update is flagged and the aspect ratio cleared.
    {
        TSectionItemDatei f;
        f.SetDateiName(MediaFixtureCopy("informator_452_keys.txt"));
        f.SetMode(pdmReading);
        // LoadData chooses its rules by this number, so it has to be in place before the call.
        f.Version_Merker = 4.52;
        Info->LoadData(f, QStringLiteral("Cmd"));
        f.SetMode(pdmIdle);
    }
    EXPECT_TRUE(Info->NeedsUpdateData());
    EXPECT_EQ(Desc.FVideoAspectRatio, 0.0);
    EXPECT_EQ(Info->VideoStreamCount(), 1);
    ASSERT_NE(Info->GetUsedFilters_Source(0), nullptr);
    EXPECT_EQ(Info->GetUsedFilters_Source(0)->Name, QStringLiteral("matroskademux"));
    EXPECT_EQ(Info->GetUsedFilters_Source(0)->DevEnumIndex, 12);
    // The flag is up, but loading does not act on it when streams came with the file; the build is
    // left to a later check.
    EXPECT_EQ(Builds, 0); // streams were stored

    // 4.79 without stored streams: the pipeline is built once now.
    OnBuild = [](TZRL_MediaInformator& I) { I.AddMediaStreamInfos(VideoStream(0, 320, 240)); };
    TFakeDescription d2;
    // A URL needs no file on disk and raises no missing-file question.
    TZRL_MediaInformator old(&d2, smstFileNameURL, QStringLiteral("http://host/a.mkv"), -1);
    TSectionItemDatei f;
    f.SetDateiName(MediaFixtureCopy("informator_479_keys.txt"));
    f.SetMode(pdmReading);
    f.Version_Merker = 4.79;
    old.LoadData(f, QStringLiteral("Cmd"));
    f.SetMode(pdmIdle);
    EXPECT_EQ(Builds, 1);
    EXPECT_EQ(old.VideoStreamCount(), 1);
    // The build added a 320 by 240 stream, yet the ratio is not 320/240, about 1.33. Unlike
    // CheckUpdateData, loading does not take it from the stream.
    EXPECT_EQ(d2.FVideoAspectRatio, -1.0);
}

TEST_F(Informator, BinaryRecordRoundTripAndImpossibleCounts) {
    TFakeDescription d2;
    TZRL_MediaInformator fromFixture(&d2, smstFileNameURL, QStringLiteral("clip.mkv"), -1);
    {
        TZRLFileStream s(MediaFixtureCopy("informator.bin"), fmOpenRead);
        ASSERT_TRUE(fromFixture.BinaryReadData(s));
        // The record must be read to its last byte; otherwise whatever follows it in a larger
        // stream would be read from the wrong place.
        EXPECT_EQ(s.Position(), s.Size());
    }
    EXPECT_TRUE(fromFixture.FlipVideoVertically());
    EXPECT_TRUE(fromFixture.UseRefClock());
    EXPECT_EQ(fromFixture.Preferred_AudioStreamIndex(), 1);
    EXPECT_EQ(fromFixture.MediaStreamCount(), 2);
    EXPECT_EQ(fromFixture.UsedFiltersCount_Video(), 1);
    EXPECT_EQ(fromFixture.GetUsedFilters_Video(0)->Name, QStringLiteral("avdec_h264"));
    EXPECT_EQ(fromFixture.GetUsedFilters_Video(0)->SubType, FourCCMediaSubType(0x34363248));
    EXPECT_FALSE(fromFixture.NeedsUpdateData());

    const QString out = MediaTestFile(QStringLiteral("bin/informator.bin"));
    {
        TZRLFileStream s(out, fmCreate);
        fromFixture.BinaryWriteData(s);
    }
    // Comparing the bytes also covers order and width of fields that have no check of their own
    // above.
    EXPECT_EQ(MediaReadAll(out), MediaFixture("informator.bin"));

    // Counts from the file are checked before anything is made.
    const QByteArray good = MediaFixture("informator.bin");
    // Adds up the fields in front of the stream count: 4 + 4 + 3 + 4 + 4 + 20 = 39 bytes. A new
    // field there moves this offset.
    const int streamCountAt = 4 + 4 + 3 + 4 + 4 + 5 * 4;
    struct TCase {
        const char* What;
        int At;
        uint32_t Count;
    };
    // From the end: name and identity ("clip.mkv"), the empty audio list,
    // the video list ("avdec_h264"), then the source list ("matroskademux").
    const int usedSourceAt =
        good.size() - 2 * (4 + 2 * 8) - 4 - (4 + 4 + 2 * 10 + 16 + 4 + 32) - (4 + 4 + 2 * 13 + 16 + 4 + 32);
    // As a signed number 2^31 turns negative and would slip past a check for the upper limit
    // alone; 200 is harmless as a number but more than the remaining bytes can hold. The
    // used-filter count lies 40 + 4 + 80 + 86 = 210 bytes before the end, where strings take 4
    // bytes for the length and 2 for each character.
    for (const TCase& c : {TCase{"2^31-1 streams", streamCountAt, 0x7FFFFFFFu}, TCase{"2^31 streams", streamCountAt, 0x80000000u},
                           TCase{"more streams than bytes", streamCountAt, 200}, TCase{"used filters", usedSourceAt, 100000}}) {
        QByteArray bad = good;
        // Overwrites just the four bytes of one count in a copy, so the refusal can only come from
        // that count.
        qToLittleEndian<uint32_t>(c.Count, bad.data() + c.At);
        const QString name = MediaTestFile(QStringLiteral("bin/bad.bin"));
        WriteBytes(name, bad);
        TZRL_MediaInformator target(nullptr, smstFileNameURL, QString(), -1);
        // Put in beforehand to show that a refused record does not leave the old streams behind.
        target.AddMediaStreamInfos(VideoStream(0, 1, 1));
        TZRLFileStream s(name, fmOpenRead);
        EXPECT_FALSE(target.BinaryReadData(s)) << c.What;
        // In the used-filter case the record's own streams come before the bad count, so those
        // already read must go as well.
        EXPECT_EQ(target.MediaStreamCount(), 0) << c.What;
        EXPECT_EQ(target.UsedFiltersCount_Source(), 0) << c.What;
    }
}
