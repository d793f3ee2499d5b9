/*
 * Exercises the wave clip and volume point commands: value limits, ties to source files and their
 * streams, deletion, and storage as text and binary. A fixture builds a command manager over fake
 * timeline, project and services, and tests add commands that this manager owns. Decoding is
 * replaced by a settable procedure that reports an audio stream of a chosen length, so no real
 * media is needed. Hooks record when clips are deleted or their descriptions released. Several of
 * these helpers are installed as globals, so they must be withdrawn before the objects they point
 * to go away.
 */
#include "audio/WaveCommands.h"

#include "audio/WaveMixer.h"
#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_MediaStreamInfos.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/ModelFakes.h"
#include "wave/WaveDatei_Manager.h"
#include "support/WavFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

using namespace marlith;
using namespace marlith::test;

namespace {

// Times count in ticks of 100 ns, so ten million make one second.
constexpr int64_t Second = 10000000;

// Builds a fresh description on each call, because the informator it is handed to takes ownership
// of it.
std::unique_ptr<TZRL_MediaStreamInfos> AudioStreamOf(int64_t Duration) {
    TZRL_MediaType t;
    t.majortype = MEDIATYPE_Audio;
    auto s = std::make_unique<TZRL_MediaStreamInfos>(0);
    s->SetStreamInfo(0, QStringLiteral("Audio"), false, true);
    s->SetMediaType(t);
    s->SetDuration(Duration);
    return s;
}

// A 16-bit stereo wave file of Frames silent frames.
void WriteWav(const QString& Path, int Frames) {
    // Four bytes make one frame: two channels of two bytes each, so 4410 frames are 17640 bytes or
    // 0.1 s at 44100 Hz. A failing ASSERT leaves just this helper; the calling test runs on.
    ASSERT_TRUE(marlith::test::WriteWavFile(Path, QByteArray(Frames * 4, '\0'), 2, 44100, 16));
}

// Notes what the commands report. The pointers in Forgotten may refer to freed objects by the time
// a test looks at them, so compare them but do not follow them.
struct TRecordingHooks : TWaveCommandHooks {
    std::vector<int32_t> Deleted;
    void DeleteAudioStream(int32_t GUID) override { Deleted.push_back(GUID); }
    std::vector<const TZRL_StreamingMediaDataObject*> Forgotten;
    void ForgetAudioStreamData(const TZRL_StreamingMediaDataObject* Data) override { Forgotten.push_back(Data); }
};

// The show model's fakes without their command classes (their class IDs
// would take the wave commands' IDs).
class WaveCommandsTest : public ::testing::Test {
protected:
    // Access manager, services and command classes are in place before the manager is built and
    // the first command is made. The timeline is hung on the project before the manager receives
    // that project.
    void SetUp() override {
        SetCommandListAccessManagerForTesting(&TestAccessManager());
        SetShowModelServices(&Services);
        RegisterCommandClasses();
        RegisterWaveCommandClasses();
        Project.Timeline = &Timeline;
        Manager = std::make_unique<TCommandListmanager>(&Project);
        SetWaveCommandHooks(&Hooks);
    }
    // The hooks go first, so clips freed by the reset below no longer report to Hooks. The manager
    // goes while the services are still set. A test may already have emptied Manager; resetting it
    // again does nothing.
    void TearDown() override {
        SetWaveCommandHooks(nullptr);
        SetBuildRenderGraphProc({});
        Manager.reset();
        SetShowModelServices(nullptr);
        SetCommandListAccessMaxWaitForTesting(0);
    }
    // The manager owns the result, so a test does not free it as a rule. The length goes through
    // SetDauer and is subject to the limits of the class: a volume point asked for 5 s still has
    // length 0.
    template <class T> T* Add(int64_t Start, int64_t Dauer, int32_t Address) {
        T* c = NewCommand<T>(Manager.get());
        c->SetAddress(Address);
        c->SetStartZeit(Start);
        c->SetDauer(Dauer);
        return c;
    }
    // A source file that "decodes" to one audio stream of Duration.
    QString SourceWithStream(const char* Name, int64_t Duration) {
        const QString name = Path(Name);
        // Three bytes are enough, since the procedure set below answers in place of a decoder. The
        // file closes when the function returns, before a clip uses it.
        QFile source(name);
        EXPECT_TRUE(source.open(QIODevice::WriteOnly));
        source.write("ID3");
        // Duration is captured by value because the procedure outlives this call: it stays set
        // until TearDown and answers for whatever source is built meanwhile, not just this file.
        SetBuildRenderGraphProc([Duration](TZRL_MediaInformator& I, TZRL_streamingMEDIA_Player_BaseClass*, bool,
                                           bool, bool, bool) -> HRESULT {
            // Clearing first leaves one stream, even when the same informator is built twice.
            I.ClearStreamInfos();
            I.AddMediaStreamInfos(AudioStreamOf(Duration));
            return S_OK;
        });
        return name;
    }
    TFakeTimeline Timeline;
    TFakeProject Project;
    TFakeServices Services;
    // Declared after the timeline, project and services it works with, so it is destroyed before
    // them.
    std::unique_ptr<TCommandListmanager> Manager;
    TWaveReferenceCommand* Clip(int64_t Start, int64_t Length) {
        return Add<TWaveReferenceCommand>(Start, Length, 1);
    }
    // Puts the stream straight into the clip's description, so its duration is known without
    // opening a source.
    static void GiveStream(TWaveReferenceCommand* c, int64_t Duration) {
        c->StreamingMediaDataObject()->MediaInformator()->AddMediaStreamInfos(AudioStreamOf(Duration));
    }
    QString Path(const char* Name) { return Dir.filePath(QLatin1String(Name)); }

    TRecordingHooks Hooks;
    // Each test has a fixture of its own and with it a new folder, which is removed along with its
    // files when the fixture is destroyed.
    QTemporaryDir Dir;
};

} // namespace

// Volumes run from 0 to 1024, and the mixer factor is the stored volume divided by 1024: 512 gives
// 0.5, while 2000 is cut to 1024 and gives 1.0. Left drives matrix cell (0, 0), right drives (1,
// 1). The three factors are exact in float, so EXPECT_EQ is enough.
TEST_F(WaveCommandsTest, ClipVolumesClampIntoTheChannelMixer) {
    TWaveReferenceCommand* c = Clip(0, Second);
    TZRL_StreamingMediaDataObject* d = c->StreamingMediaDataObject();
    struct Case {
        int32_t Value;
        int32_t Stored;
        float Factor;
    };
    for (const Case& k : {Case{2000, 1024, 1.0f}, Case{-3, 0, 0.0f}, Case{512, 512, 0.5f}}) {
        c->SetVolumeL(k.Value);
        c->SetVolumeR(k.Value);
        EXPECT_EQ(c->VolumeL(), k.Stored) << k.Value;
        EXPECT_EQ(d->GetAudioChannelMixer_Factor(0, 0), k.Factor) << k.Value;
        EXPECT_EQ(d->GetAudioChannelMixer_Factor(1, 1), k.Factor) << k.Value;
    }
    // The same value again leaves an edited matrix alone.
    d->SetAudioChannelMixer_Factor(0, 0, 0.3f);
    // 512 is the volume the last row of the table left behind. Another last row would make this a
    // real change, which writes the factor again.
    c->SetVolumeL(512);
    EXPECT_EQ(d->GetAudioChannelMixer_Factor(0, 0), 0.3f);
}

// The two fades together may not exceed the clip's length, and the one set later gets what is
// left: with 8 s of 10 s taken by the fade-in, a fade-out of 5 s becomes 2 s.
TEST_F(WaveCommandsTest, FadesShareTheLengthInSettingOrder) {
    TWaveReferenceCommand* c = Clip(0, 10 * Second);
    c->SetFadeIn(8 * Second);
    c->SetFadeOut(5 * Second);
    EXPECT_EQ(c->FadeIn(), 8 * Second);
    EXPECT_EQ(c->FadeOut(), 2 * Second);
    c->SetFadeIn(-5);
    EXPECT_EQ(c->FadeIn(), 0);
    // Shortening below the sum keeps the fade-in as far as it fits.
    c->SetFadeIn(6 * Second);
    // 6 s and 4 s fill the 10 s exactly, so neither is cut yet. At a length of 7 s the fade-in
    // stays at 6 s and the fade-out drops to 1 s.
    c->SetFadeOut(4 * Second);
    c->SetDauer(7 * Second);
    EXPECT_EQ(c->Dauer(), 7 * Second);
    EXPECT_EQ(c->FadeIn(), 6 * Second);
    EXPECT_EQ(c->FadeOut(), 1 * Second);
}

// The start within the source is held between 0 and the stream's duration, and the clip can be no
// longer than the rest of the source lasts at the playback rate.
TEST_F(WaveCommandsTest, StreamDurationLimitsPlayFromAndLength) {
    TWaveReferenceCommand* c = Clip(0, Second);
    c->SetPlayFromPosition(3 * Second);
    EXPECT_EQ(c->PlayFromPosition(), 0); // duration unknown
    GiveStream(c, 10 * Second);
    c->SetPlayFromPosition(30 * Second);
    EXPECT_EQ(c->PlayFromPosition(), 10 * Second);
    c->SetPlayFromPosition(-1);
    EXPECT_EQ(c->PlayFromPosition(), 0);
    c->SetPlayFromPosition(2 * Second);
    struct Case {
        double Rate;
        int64_t Length;
    };
    // From 2 s on, 8 s of the 10 s source remain. Rate 1 allows 8 s; rate -2 counts by its size
    // and allows 4 s; rate 0.5 would allow 16 s, so the 9 s asked for stand.
    for (const Case& k : {Case{1.0, 8 * Second}, Case{-2.0, 4 * Second}, Case{0.5, 9 * Second}}) {
        c->StreamingMediaDataObject()->SetPlaybackRate(k.Rate);
        c->SetDauer(9 * Second + 1); // a new request, checked against the source
        c->SetDauer(9 * Second);
        EXPECT_EQ(c->Dauer(), k.Length) << k.Rate;
        // The end kept in the media description has to follow each correction of the length.
        EXPECT_EQ(c->StreamingMediaDataObject()->EndPos(), c->MaxPosition()) << k.Rate;
    }
}

TEST_F(WaveCommandsTest, OnlyWaveFilesGetAWaveFileReference) {
    auto* manager = new TGlobalWaveDateiManager();
    GlobalWaveDateiManager.store(manager);
    // The hook keeps the bare manager pointer, so it must be removed before that manager is
    // deleted.
    SetWaveDateiLookupHooks({nullptr, nullptr, [manager](const QString& Name) {
                                 auto* w = new TWaveDatei(manager);
                                 w->SetWaveDateiName(Name);
                                 return w;
                             }});
    const QString wav = Path("clip.wav");
    WriteWav(wav, 4410);
    {
        TWaveReferenceCommand* c = Clip(0, Second);
        c->SetWaveDateiName(wav);
        ASSERT_NE(c->WaveDateiReference(), nullptr);
        EXPECT_EQ(c->WaveDateiReference()->WaveDateiName(), wav);
        EXPECT_EQ(c->StreamingMediaDataObject()->SourceName(), wav);
        // No such file was written. The name is still taken as clip name and source; just the wave
        // file reference from before is dropped.
        c->SetWaveDateiName(Path("music.mp3"));
        EXPECT_EQ(c->WaveDateiReference(), nullptr);
        EXPECT_EQ(c->StreamingMediaDataObject()->SourceName(), Path("music.mp3"));
        EXPECT_EQ(c->WaveDateiName(), Path("music.mp3"));
        c->SetWaveDateiName(Path("missing.WAV")); // cannot be opened: plays without a waveform
        EXPECT_EQ(c->WaveDateiReference(), nullptr);
        delete c;
    }
    // Commands go first, then the hook, and the wave file manager last. The exchange empties the
    // global before the delete runs, so nothing finds a half-destroyed manager through it.
    Manager.reset();
    SetWaveDateiLookupHooks({});
    delete GlobalWaveDateiManager.exchange(nullptr);
}

// A wave file found later is taken by the clips naming it; the question
// for one still missing runs the event loop, where the project may close
// (its manager freed with the clip): nothing is taken then, and neither the
// clip nor the manager is touched again.
TEST_F(WaveCommandsTest, AWaveFileFoundLaterIsNotTakenByAClipFreedWhileAsked) {
    auto* manager = new TGlobalWaveDateiManager();
    GlobalWaveDateiManager.store(manager);
    const QString found = Path("found.wav");
    WriteWav(found, 4410);
    bool asked = false;
    TWaveDateiLookupHooks hooks;
    hooks.FileNotFound = [&](QString& FileName, bool) {
        asked = true;
        // Frees the clip and its manager while UsedFileFoundLater is still running on them, so
        // that call may not touch its members once the question returns.
        Manager.reset(); // the project closed by a remote command meanwhile
        // The answer names a file that exists and reports success. Nothing being taken is thus due
        // to the freed clip, not to a failed search.
        FileName = found;
        return true;
    };
    hooks.OpenInWaveEditor = [manager](const QString& Name) {
        auto* w = new TWaveDatei(manager);
        w->SetWaveDateiName(Name);
        return w;
    };
    // Read without its file, as a project's reading leaves it.
    const QString missing = Path("missing.wav");
    Clip(0, Second)->SetWaveDateiName(missing, nullptr);
    // These steps build the list of commands with used files that UsedFileFoundLater depends on.
    // The count of 1 proves the clip is in it; with an empty list the question would not come up.
    Manager->UpdateLists(true, true);
    Manager->ForceRecalcCommandsWithUsedFilesList();
    Manager->RecalcCommandsWithUsedFilesList();
    ASSERT_EQ(Manager->CommandsWithUsedFilesCount(), 1);
    // Set after the list is built, so the question can come from the call below alone.
    SetWaveDateiLookupHooks(hooks);
    EXPECT_EQ(Manager->UsedFileFoundLater(missing), 0);
    EXPECT_TRUE(asked) << "the clip did not look for its file";
    EXPECT_EQ(Manager, nullptr);
    // The hooks refer to locals of this test and must be gone before it returns.
    SetWaveDateiLookupHooks({});
    delete GlobalWaveDateiManager.exchange(nullptr);
}

// A volume point marks a moment: the 5 s asked for are ignored, its end equals its start, and
// moving it adds no length. Its volumes also set values 0 and 1 on the scale of 1024, so 512 gives
// 0.5 and 5000 is cut to 1024, giving 1.0.
TEST_F(WaveCommandsTest, VolumePointsKeepZeroLengthAndGainValues) {
    auto* p = Add<TWaveVolumeCommand>(2 * Second, 5 * Second, 3);
    EXPECT_EQ(p->Dauer(), 0);
    EXPECT_EQ(p->MaxPosition(), 2 * Second);
    p->SetStartZeit(4 * Second);
    EXPECT_EQ(p->Dauer(), 0);
    p->SetVolumeL(512);
    p->SetVolumeR(5000);
    EXPECT_FLOAT_EQ(p->GetValue(0), 0.5f);
    EXPECT_EQ(p->VolumeR(), 1024);
    EXPECT_FLOAT_EQ(p->GetValue(1), 1.0f);
    EXPECT_EQ(p->Used_Num_Values(), 2);
    EXPECT_EQ(p->CommandClass_GUID(), 3);
    EXPECT_TRUE(p->CommandClass()->CommandType_AlwaysFadeFromPrev());
    EXPECT_EQ(TWaveCommand::Class()->CommandClass_GUID(), 1);
    EXPECT_EQ(TWaveReferenceCommand::Class()->MoveDauerAndStartZeitCommandClass(), TWaveCommand::Class());
    EXPECT_EQ(p->MAXAddress(), 7);
}

TEST_F(WaveCommandsTest, DeletingAClipEndsItsReader) {
    TWaveReferenceCommand* c = Clip(0, Second);
    // Read beforehand, since c is not to be used after DeleteCommand.
    const int32_t guid = c->CommandGUID();
    c->DeleteCommand();
    EXPECT_EQ(Hooks.Deleted, std::vector<int32_t>{guid});
}

// Clips that go with their project are not deleted one by one; their
// readers must still let go of the descriptions before these are freed.
TEST_F(WaveCommandsTest, ClipsFreedWithTheirProjectReleaseTheirDescriptions) {
    // The addresses are kept for comparison only; both objects are gone after the reset.
    const TZRL_StreamingMediaDataObject* a = Clip(0, Second)->StreamingMediaDataObject();
    const TZRL_StreamingMediaDataObject* b = Clip(2 * Second, Second)->StreamingMediaDataObject();
    Manager.reset();
    EXPECT_TRUE(Hooks.Deleted.empty());
    // The count catches a description reported twice, which the sets below would hide. Sets are
    // used because the order of release does not matter.
    ASSERT_EQ(Hooks.Forgotten.size(), 2u);
    EXPECT_EQ((std::set<const TZRL_StreamingMediaDataObject*>(Hooks.Forgotten.begin(), Hooks.Forgotten.end())),
              (std::set<const TZRL_StreamingMediaDataObject*>{a, b}));
}

TEST_F(WaveCommandsTest, TextAndBinaryFormsRestoreEveryField) {
    const QString source = SourceWithStream("song.ogg", 20 * Second);
    TWaveReferenceCommand* a = Clip(Second, 10 * Second);
    a->SetWaveDateiName(source);
    // The duration has to be known before the position is set, or the position would stay 0.
    GiveStream(a, 20 * Second);
    // The odd 1234 and 7 ticks would be lost if a form rounded to milliseconds.
    a->SetPlayFromPosition(3 * Second + 1234);
    a->SetFadeIn(2 * Second);
    a->SetFadeOut(Second + 7);
    a->SetVolumeL(100);
    a->SetVolumeR(900);
    a->SetComment(QStringLiteral("intro"));
    auto* p = Add<TWaveVolumeCommand>(5 * Second, 0, 1);
    p->SetVolumeL(256);
    p->SetVolumeR(768);

    // Shared by both forms; the form's name tells which one failed. An ASSERT in here ends the
    // lambda, not the test.
    auto check = [&](TCustomCommand* ca, TCustomCommand* cp, const char* form) {
        auto* b = dynamic_cast<TWaveReferenceCommand*>(ca);
        auto* q = dynamic_cast<TWaveVolumeCommand*>(cp);
        ASSERT_TRUE(b) << form;
        ASSERT_TRUE(q) << form;
        EXPECT_EQ(b->WaveDateiName(), source) << form;
        EXPECT_EQ(b->StreamingMediaDataObject()->SourceName(), source) << form;
        EXPECT_EQ(b->PlayFromPosition(), 3 * Second + 1234) << form;
        EXPECT_EQ(b->FadeIn(), 2 * Second) << form;
        EXPECT_EQ(b->FadeOut(), Second + 7) << form;
        EXPECT_EQ(b->VolumeL(), 100) << form;
        EXPECT_EQ(b->VolumeR(), 900) << form;
        EXPECT_EQ(b->StartZeit(), Second) << form;
        EXPECT_EQ(b->Comment(), QStringLiteral("intro")) << form;
        EXPECT_EQ(q->VolumeL(), 256) << form;
        EXPECT_EQ(q->VolumeR(), 768) << form;
        EXPECT_FLOAT_EQ(q->GetValue(1), 0.75f) << form;
        EXPECT_EQ(q->StartZeit(), 5 * Second) << form;
    };

    // Each form loads into a manager of its own.
    TCommandListmanager textLoaded(&Project), binaryLoaded(&Project);
    const QString text = Path("show.mp");
    {
        // The writer's scope ends before the same file is opened for reading.
        TSectionItemDatei f;
        f.SetDateiName(text);
        f.SetMode(pdmWriting);
        a->WriteData(f, QStringLiteral("Command_0"));
        p->WriteData(f, QStringLiteral("Command_1"));
        f.SetMode(pdmIdle);
    }
    {
        TSectionItemDatei f;
        f.SetDateiName(text);
        f.SetMode(pdmReading);
        // Text commands are found by section name, so these names must match the ones written.
        TCustomCommand* b = TCustomCommand::CreateLoadData(&textLoaded, f, QStringLiteral("Command_0"));
        TCustomCommand* q = TCustomCommand::CreateLoadData(&textLoaded, f, QStringLiteral("Command_1"));
        f.SetMode(pdmIdle);
        check(b, q, "text");
    }

    const QString bin = Path("show.bin");
    {
        TZRLFileStream s(bin, fmCreate);
        a->BinaryWriteCommand(s);
        p->BinaryWriteCommand(s);
    }
    {
        TZRLFileStream s(bin, fmOpenRead);
        // The binary stream is read one command after the other, so the clip must come first, as
        // it was written.
        TCustomCommand* b = TCustomCommand::BinaryReadCommand(&binaryLoaded, s, false);
        TCustomCommand* q = TCustomCommand::BinaryReadCommand(&binaryLoaded, s, false);
        check(b, q, "binary");
    }
}

namespace {
// A class deriving from the volume point that compares nothing of its own.
class TDerivedVolumeCommand : public TWaveVolumeCommand {
public:
    using TWaveVolumeCommand::TWaveVolumeCommand;
};
} // namespace

// A volume point read from its own record holds it beyond the base fields;
// one that differs in any single value of its record does not, nor does a
// derived class that does not compare its own values.
TEST_F(WaveCommandsTest, AVolumePointHoldsItsRecordOnlyWithEveryValueOfIt) {
    auto* p = Add<TWaveVolumeCommand>(5 * Second, 0, 1);
    p->SetVolumeL(256);
    p->SetVolumeR(768);
    // Volume 768 had set this value to 0.75. With 0.5 the point and its stored volume now
    // disagree, which the first check below relies on.
    p->SetValue(1, 0.5f);
    p->SetValue_Tangent_Prev(0, 0.125f);
    p->SetValue_Tangent_Next(1, -0.25f);
    p->SetInterpolation(2);
    p->SetInterpolationfactor(0.5f);
    const QString name = Path("held.bin");
    {
        TZRLFileStream s(name, fmCreate);
        p->BinaryWriteData(s);
    }
    // Opens the file anew for each read, so each one starts at the beginning of the record.
    const auto read = [&](TCustomCommand* Into) {
        TZRLFileStream s(name, fmOpenRead);
        return Into->BinaryReadData(s);
    };
    // Created without a manager, so the unique_ptr owns it. It serves as the reference for the
    // record's contents.
    std::unique_ptr<TCustomCommand> probe(TWaveVolumeCommand::Class()->Create(nullptr));
    ASSERT_TRUE(read(probe.get()));
    // The volumes set the first two values: the point written holds another
    // second value than its record gives, and reading it would change that.
    EXPECT_FALSE(p->BinaryTailHeldAs(*probe));
    // Each entry alters one value, the volumes by a single step (256 to 255, 768 to 769). The sign
    // entry matters because -0.0f == 0.0f is true: against a stored plain zero, just a comparison
    // of the bits sees the difference.
    const std::vector<std::pair<const char*, std::function<void(TWaveVolumeCommand*)>>> changes = {
        {"VolumeL", [](TWaveVolumeCommand* m) { m->SetVolumeL(255); }},
        {"VolumeR", [](TWaveVolumeCommand* m) { m->SetVolumeR(769); }},
        {"Value", [](TWaveVolumeCommand* m) { m->SetValue(1, 0.25f); }},
        {"Value's sign", [](TWaveVolumeCommand* m) { m->SetValue_Tangent_Prev(3, -0.0f); }},
        {"Tangent_Prev", [](TWaveVolumeCommand* m) { m->SetValue_Tangent_Prev(0, 0.0f); }},
        {"Tangent_Next", [](TWaveVolumeCommand* m) { m->SetValue_Tangent_Next(19, 1.0f); }},
        {"Interpolation", [](TWaveVolumeCommand* m) { m->SetInterpolation(1); }},
        {"Interpolationfactor", [](TWaveVolumeCommand* m) { m->SetInterpolationfactor(0.75f); }},
        {"StretchToNext", [](TWaveVolumeCommand* m) { m->SetStretchToNext(true); }},
    };
    for (const auto& [what, change] : changes) {
        auto* m = Add<TWaveVolumeCommand>(9 * Second, 0, 1);
        ASSERT_TRUE(read(m)) << what;
        // Shows that the fresh point matched before the change, so the mismatch afterwards comes
        // from that change alone.
        ASSERT_TRUE(m->BinaryTailHeldAs(*probe)) << what;
        change(m);
        EXPECT_FALSE(m->BinaryTailHeldAs(*probe)) << what;
    }

    // Static, so the class information outlives the commands created from it.
    static const TCommandClassInfo derived = TCommandClassInfo::Derive<TDerivedVolumeCommand>(
        "TDerivedVolumeCommand", TWaveVolumeCommand::Class(), [](TCommandClassFacts&) {});
    std::unique_ptr<TCustomCommand> a(derived.Create(nullptr)), b(derived.Create(nullptr));
    ASSERT_TRUE(read(a.get()));
    ASSERT_TRUE(read(b.get()));
    // Both were read from the same record, yet the answer must be no: a derived class might hold
    // more values that the inherited comparison does not know.
    EXPECT_FALSE(a->BinaryTailHeldAs(*b));
}

TEST_F(WaveCommandsTest, OlderProjectsConvertSampleIndices) {
    // The constructor enters the mixer as GlobalWaveMixer, which the next line confirms.
    TWaveMixer mixer(nullptr);
    ASSERT_EQ(GlobalWaveMixer.load(), &mixer);
    // Older versions stored samples, which become ticks as samples * Second / 44100: 44100 gives
    // one second, 22050 half a second. The position is converted up to 5.13 and taken as it stands
    // from 5.14 on. The fade-in is converted at 4.53 but no longer at 5.13.
    struct Case {
        double Version;
        int64_t PlayFrom;
        int64_t FadeIn;
    };
    // Stored: PlayFromPosition 44100, FadeIn 22050.
    const Case cases[] = {
        {5.30, 44100, 22050},
        {5.14, 44100, 22050},
        {5.13, Second, 22050},
        {4.53, Second, Second / 2},
    };
    const QString source = SourceWithStream("old.mp3", 20 * Second);
    TWaveReferenceCommand* a = Clip(0, 10 * Second);
    a->SetWaveDateiName(source);
    GiveStream(a, 20 * Second);
    // Stored here as plain ticks, the same numbers are read as samples under an old version.
    // Converted, they still fit the 10 s clip and the 20 s source, so no limit alters the results.
    a->SetPlayFromPosition(44100);
    a->SetFadeIn(22050);
    const QString file = Path("old.mp");
    {
        TSectionItemDatei f;
        f.SetDateiName(file);
        f.SetMode(pdmWriting);
        a->WriteData(f, QStringLiteral("Command_0"));
        f.SetMode(pdmIdle);
    }
    for (const Case& k : cases) {
        TSectionItemDatei f;
        f.SetDateiName(file);
        f.SetMode(pdmReading);
        // Makes the one file pass for an older project. It must be set before the load, which
        // picks the conversion by it.
        f.Version_Merker = k.Version;
        auto* b = dynamic_cast<TWaveReferenceCommand*>(
            TCustomCommand::CreateLoadData(Manager.get(), f, QStringLiteral("Command_0")));
        f.SetMode(pdmIdle);
        ASSERT_NE(b, nullptr) << k.Version;
        EXPECT_EQ(b->PlayFromPosition(), k.PlayFrom) << k.Version;
        EXPECT_EQ(b->FadeIn(), k.FadeIn) << k.Version;
        EXPECT_TRUE(b->StreamingMediaDataObject()->StreamAudio()) << k.Version;
    }
}
