// The wave export on the real mixer, real readers of a generated clip and
// real wave files: each way of merging into the file, the block sizes, the
// failures, and the program state after every kind of run.

#include "export/TrackbounceToWave.h"

#include "audio/WaveCommands.h"
#include "audio/WaveMixer.h"
#include "core/Global_Settings.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/MessageBox.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/ModelFakes.h"
#include "support/FileSizeLimit.h"
#include "support/SilentSoundManager.h"
#include "support/WavFile.h"
#include "wave/WaveDatei_Manager.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace marlith;
using namespace marlith::test;

namespace trackbounce_test {

constexpr int64_t Second = 10000000;
constexpr int32_t Rate = 40000; // 250 units per frame: every position is a whole frame
constexpr int64_t FrameUnits = Second / Rate;
constexpr int64_t ClipStartFrame = Rate / 2;
constexpr int64_t ClipFrames = 2 * Rate;

// Stereo 16-bit frames, interleaved.
using TFrames = std::vector<int16_t>;

TFrames Pattern(int64_t Frames, int Seed) {
    TFrames f(size_t(Frames * 2));
    for (int64_t i = 0; i < Frames; ++i) {
        f[size_t(2 * i)] = int16_t(std::lround(9000 * std::sin(0.013 * double(i + Seed))));
        f[size_t(2 * i + 1)] = int16_t(std::lround(7000 * std::sin(0.029 * double(i + 3 * Seed))));
    }
    return f;
}

bool WriteFrames(const QString& File, const TFrames& F, int Channels = 2, int ARate = Rate) {
    return WriteWavFile(File, QByteArray(reinterpret_cast<const char*>(F.data()), qsizetype(F.size() * 2)),
                        Channels, ARate, 16);
}

// The message box: every box is kept, questions get the given answer.
struct TBoxes {
    static inline QStringList Shown;
    static inline int Answer = IDYES;
    static int Hook(const QString& Text, const QString& Caption, uint32_t, int) {
        Shown << Caption + QStringLiteral(": ") + Text;
        return Answer;
    }
    static bool Has(const QString& Part) {
        for (const QString& s : Shown)
            if (s.contains(Part))
                return true;
        return false;
    }
};

// What the export changes of the media manager, kept here.
struct TMediaState {
    TMediaStatus Status = msStopped;
    int64_t PlayPosition = 0;
    bool Online = true;
};

class Trackbounce : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        TBoxes::Shown.clear();
        TBoxes::Answer = IDYES;
        SetMessageBoxHook(&TBoxes::Hook);
        SetCommandListAccessManagerForTesting(&TestAccessManager());
        SetShowModelServices(&Services);
        RegisterCommandClasses();
        RegisterWaveCommandClasses();
        Project.Timeline = &Timeline;
        Manager = std::make_unique<TCommandListmanager>(&Project);
        Mixer = std::make_unique<TWaveMixer>(&Sound);
        Mixer->MixingHooks.CommandListManager = [this] { return Manager.get(); };
        Mixer->SetChannels(2);
        Mixer->SetSampleRate(Rate);
        Mixer->SetBlockSizeMS(100);
        Mixer->SetMainVolume(1024);
        Mixer->SetBitsPerSampleFormat(abps16bitInt);
        Mixer->SetAudioChannelModeForWavePlayerNr(0, acmmOneToOne);
        for (int32_t a = 0; a < WaveMixerTrackCount; ++a)
            Mixer->SetMutedForAddress(a, false);
        // The project's routing: address 3 plays on player B.
        Mixer->SetWavePlayerNrForAddress(3, 1);
        ProjectSettings = Mixer->GetSettings();

        Files = std::make_unique<TGlobalWaveDateiManager>();
        TWaveDateiLookupHooks lookup;
        lookup.OpenInWaveEditor = [this](const QString& Name) -> TWaveDatei* {
            auto* w = new TWaveDatei(Files.get());
            w->SetWaveDateiName(Name);
            if (w->IsOpen())
                return w;
            delete w;
            return nullptr;
        };
        SetWaveDateiLookupHooks(lookup);

        Source = Pattern(ClipFrames, 1);
        ASSERT_TRUE(WriteFrames(Dir.filePath("clip.wav"), Source));
        auto* c = NewCommand<TWaveReferenceCommand>(Manager.get());
        c->SetAddress(3);
        c->SetWaveDateiName(Dir.filePath("clip.wav"));
        c->StreamingMediaDataObject()->SetAudioSourceIndex(0);
        c->StreamingMediaDataObject()->CheckForUpdate();
        c->SetStartZeit(ClipStartFrame * FrameUnits);
        c->SetDauer(ClipFrames * FrameUnits);
    }
    void TearDown() override {
        SetWaveDateiLookupHooks({});
        Files.reset();
        Mixer.reset();
        Manager.reset();
        SetShowModelServices(nullptr);
        SetMessageBoxHook(nullptr);
    }

    TTrackbounceHooks Hooks() {
        TTrackbounceHooks h;
        h.MediaStatus = [this] { return Media.Status; };
        h.SetMediaStatus = [this](TMediaStatus S) { Media.Status = S; };
        h.GetPlayPosition = [this] { return Media.PlayPosition; };
        h.SetPlayPosition = [this](int64_t P) { Media.PlayPosition = P; };
        h.IsOnline_SoundSystem = [this] { return Media.Online; };
        h.SetIsOnline_SoundSystem = [this](bool V) {
            Media.Online = V;
            OnlineDuringRun = OnlineDuringRun && !V;
        };
        h.ProjectWaveMixerSettings = [this] { return std::optional<TWaveMixerSettings>(ProjectSettings); };
        h.Wait = [](int) {};
        h.EscPressed = [] { return false; };
        h.MSToTimeStr = [](int64_t MS) { return MSToTimeStr_HMS(MS); };
        return h;
    }

    // The mix of the clip at timeline frame n (silence outside it).
    int16_t Mixed(int64_t n, int c) const {
        const int64_t i = n - ClipStartFrame;
        return i >= 0 && i < ClipFrames ? Source[size_t(2 * i + c)] : 0;
    }

    // The frames of the file, read by the wave file model.
    TFrames FileFrames(const QString& Name) {
        TWaveDatei w(nullptr);
        w.SetWaveDateiName(Name);
        TFrames f(size_t(w.WaveDateiSamples() * 2));
        if (!f.empty()) {
            EXPECT_EQ(w.ReadSamples(0, uint32_t(w.WaveDateiSamples()), f.data(), int(f.size() * 2)),
                      w.WaveDateiSamples());
        }
        return f;
    }

    // Frames [From, From + Count) of the file against the mix of the
    // timeline frames from MixFrame on (within one step of the 16-bit mix).
    void ExpectMix(const TFrames& F, int64_t From, int64_t Count, int64_t MixFrame) {
        int64_t worstAt = -1;
        int worst = 0;
        for (int64_t k = 0; k < Count; ++k)
            for (int c = 0; c < 2; ++c) {
                const int d = std::abs(int(F[size_t(2 * (From + k) + c)]) - int(Mixed(MixFrame + k, c)));
                if (d > worst) {
                    worst = d;
                    worstAt = k;
                }
            }
        EXPECT_LE(worst, 1) << "at frame " << worstAt << " of the area";
    }

    // The state the export must leave as it found it.
    void ExpectRestored() {
        EXPECT_EQ(Media.PlayPosition, 1234 * FrameUnits);
        EXPECT_TRUE(Media.Online);
        EXPECT_TRUE(Mixer->EncodeToLastBitEnabled());
        EXPECT_EQ(Mixer->GetWavePlayerNrForAddress(3), 1);
        EXPECT_EQ(Mixer->GetWavePlayerNrForAddress(0), 0);
        EXPECT_FALSE(IsBusy());
    }
    void PrepareState() {
        Media.PlayPosition = 1234 * FrameUnits;
        Media.Online = true;
        OnlineDuringRun = true;
        Mixer->SetEncodeToLastBitEnabled(true);
        ProjectSettings.EncodeToLastBitEnabled = false;
    }

    QTemporaryDir Dir;
    TFakeTimeline Timeline;
    TFakeProject Project;
    TFakeServices Services;
    std::unique_ptr<TCommandListmanager> Manager;
    test::TSilentSoundManager Sound;
    std::unique_ptr<TWaveMixer> Mixer;
    std::unique_ptr<TGlobalWaveDateiManager> Files;
    TWaveMixerSettings ProjectSettings;
    TFrames Source;
    TMediaState Media;
    bool OnlineDuringRun = true;
};

// Each way into the file, on an area of 1.5 s (blocks of 25,000, 25,000 and
// 10,000 frames) from 0.25 s on; the old frames stay where the method keeps
// them.
TEST_F(Trackbounce, EachMethodPutsTheMixWhereItBelongs) {
    constexpr int64_t AreaStartFrame = Rate / 4;
    constexpr int64_t AreaFrames = 3 * Rate / 2;
    struct Case {
        const char* Name;
        int32_t Method;
        int64_t OldFrames; // -1: no file yet
        int64_t MixAt;     // where the mix lands in the file
        int64_t Total;     // frames of the file afterwards
    } cases[] = {
        {"create new on a new file", tbmCreateNewFile, -1, 0, AreaFrames},
        {"create new empties the file", tbmCreateNewFile, 5000, 0, AreaFrames},
        {"append after the last frame", tbmAppendToWaveFile, 5000, 5000, 5000 + AreaFrames},
        {"overwrite from the area start, extending", tbmOverwriteWaveData, 20000, AreaStartFrame,
         AreaStartFrame + AreaFrames},
        {"overwrite inside a longer file", tbmOverwriteWaveData, 100000, AreaStartFrame, 100000},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = Dir.filePath(QStringLiteral("out%1.WAV").arg(++n));
        const TFrames old = c.OldFrames < 0 ? TFrames{} : Pattern(c.OldFrames, 99);
        if (c.OldFrames >= 0) {
            ASSERT_TRUE(WriteFrames(file, old));
        }
        PrepareState();
        TTrackbounceRun run(*Mixer, *Files, Hooks());
        EXPECT_EQ(run.Execute(file, c.Method, false, false, AreaStartFrame * FrameUnits,
                              (AreaStartFrame + AreaFrames) * FrameUnits),
                  TTrackbounceResult::Done)
            << TBoxes::Shown.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(run.BlocksWritten(), 3);
        EXPECT_EQ(run.LastBlockFrames(), 10000);
        EXPECT_FALSE(OnlineDuringRun) << "the sound system was offline while mixing";
        ExpectRestored();

        const TFrames f = FileFrames(file);
        ASSERT_EQ(int64_t(f.size()) / 2, c.Total);
        ExpectMix(f, c.MixAt, AreaFrames, AreaStartFrame);
        // The old frames in front of the mix and behind it.
        if (c.Method != tbmCreateNewFile) {
            const int64_t keptBefore = std::min(c.MixAt, c.OldFrames);
            EXPECT_TRUE(std::equal(old.begin(), old.begin() + 2 * keptBefore, f.begin()));
            if (c.OldFrames > c.MixAt + AreaFrames) {
                EXPECT_TRUE(std::equal(old.begin() + 2 * (c.MixAt + AreaFrames), old.end(),
                                       f.begin() + 2 * (c.MixAt + AreaFrames)));
            }
        }
    }
    // The existing files were asked about.
    EXPECT_TRUE(TBoxes::Has(
        QStringLiteral("The selected file already exists: Do you really want to trackbounce to this file?")));
}

// An area shorter than a block is one block of exactly its frames; "No" to
// the existing-file question changes nothing.
TEST_F(Trackbounce, AShortAreaIsOneBlockAndDecliningTheFileChangesNothing) {
    const QString file = Dir.filePath(QStringLiteral("short.wav"));
    PrepareState();
    TTrackbounceHooks h = Hooks();
    QStringList closed;
    h.CloseWaveEditorTab = [&closed](const QString& Name) { closed << Name; };
    TTrackbounceRun run(*Mixer, *Files, h);
    ASSERT_EQ(run.Execute(file, tbmCreateNewFile, false, true, 24000 * FrameUnits, 28000 * FrameUnits),
              TTrackbounceResult::Done);
    EXPECT_EQ(closed, QStringList{file});
    EXPECT_EQ(run.BlocksWritten(), 1);
    EXPECT_EQ(run.LastBlockFrames(), 4000);
    TFrames f = FileFrames(file);
    ASSERT_EQ(f.size(), size_t(2 * 4000));
    ExpectMix(f, 0, 4000, 24000);
    ExpectRestored();

    TBoxes::Answer = IDNO;
    Media.Online = true;
    EXPECT_EQ(run.Execute(file, tbmAppendToWaveFile, false, false, 0, Second),
              TTrackbounceResult::NotStarted);
    EXPECT_TRUE(Media.Online);
    EXPECT_EQ(Media.PlayPosition, 1234 * FrameUnits);
    EXPECT_TRUE(FileFrames(file) == f);
}

// A run that fails, the mixer filling nothing or the wave file manager
// giving no file, or that ends in an exception puts everything back.
TEST_F(Trackbounce, EveryEndOfARunPutsTheProgramBack) {
    const QString file = Dir.filePath(QStringLiteral("fail.wav"));
    {
        SCOPED_TRACE("the mixer fills nothing");
        PrepareState();
        TTrackbounceHooks h = Hooks();
        // A position change that never ends: every fill gives up at once.
        h.DVEXFillNextBuffer = [this] { Mixer->FNewRequestWaitingEvent.SetEvent(); };
        h.DVEXPlayPosition = [] { return int64_t(0); };
        bool closed = false;
        h.CloseWaveEditorTab = [&closed](const QString&) { closed = true; };
        TTrackbounceRun run(*Mixer, *Files, h);
        EXPECT_EQ(run.Execute(file, tbmCreateNewFile, true, true, 0, Second), TTrackbounceResult::Failed);
        EXPECT_FALSE(closed) << "the tab closes after a run without error only";
        Mixer->FNewRequestWaitingEvent.ResetEvent();
        EXPECT_TRUE(TBoxes::Has(QStringLiteral("Trackbouncing Error: Trackbouncing was aborted")));
        EXPECT_EQ(run.BlocksWritten(), 0);
        EXPECT_FALSE(QFileInfo::exists(file));
        ExpectRestored();
    }
    {
        SCOPED_TRACE("no folder for the destination");
        PrepareState();
        TTrackbounceRun run(*Mixer, *Files, Hooks());
        EXPECT_EQ(run.Execute(Dir.filePath(QStringLiteral("missing/none.wav")), tbmCreateNewFile, false, false, 0,
                              Second),
                  TTrackbounceResult::Failed);
        EXPECT_TRUE(TBoxes::Has(QStringLiteral("Trackbouncing Error: Could not open destination wave-file")));
        ExpectRestored();
    }
    {
        SCOPED_TRACE("merging into a file of another format");
        PrepareState();
        const QString mono = Dir.filePath(QStringLiteral("mono.wav"));
        ASSERT_TRUE(WriteFrames(mono, Pattern(1000, 5), 1));
        const QByteArray before = [&] {
            QFile f(mono);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        TTrackbounceRun run(*Mixer, *Files, Hooks());
        EXPECT_EQ(run.Execute(mono, tbmAppendToWaveFile, false, false, 0, Second), TTrackbounceResult::Failed);
        EXPECT_TRUE(TBoxes::Has(QStringLiteral("is not 16-bit stereo")));
        QFile f(mono);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
        ExpectRestored();
    }
    {
        SCOPED_TRACE("the project closed while the run keeps the windows answering");
        PrepareState();
        ASSERT_TRUE(WriteFrames(file, Pattern(3000, 13)));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray old = f.readAll();
        f.close();
        // The close makes another project the active one, whose lists the
        // mixer mixes from then on.
        TCommandListmanager other(&Project);
        const TCommandListmanager* active = Manager.get();
        int refreshes = 0;
        TTrackbounceHooks h = Hooks();
        h.ProjectCommandLists = [&active] { return active; };
        h.RefreshWindows = [&] {
            if (++refreshes == 1) {
                active = &other;
                Mixer->MixingHooks.CommandListManager = [&other] { return &other; };
            }
        };
        TTrackbounceRun run(*Mixer, *Files, h);
        EXPECT_EQ(run.Execute(file, tbmCreateNewFile, false, false, 0, 2 * Second),
                  TTrackbounceResult::Failed);
        Mixer->MixingHooks.CommandListManager = [this] { return Manager.get(); };
        EXPECT_EQ(run.BlocksWritten(), 1);
        EXPECT_TRUE(TBoxes::Has(
            QStringLiteral("Trackbouncing Error: Trackbouncing was aborted: the project was closed")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), old);
        EXPECT_FALSE(QFileInfo::exists(TrackbounceTempFileName(file)));
        ExpectRestored();
        QFile::remove(file);
    }
    {
        SCOPED_TRACE("an exception in the block loop");
        PrepareState();
        TTrackbounceHooks h = Hooks();
        h.RefreshWindows = [] { throw std::runtime_error("window gone"); };
        TTrackbounceRun run(*Mixer, *Files, h);
        EXPECT_THROW(run.Execute(file, tbmCreateNewFile, false, false, 0, Second), std::runtime_error);
        ExpectRestored();
    }
}

// A fill that fails after it took its stretch is tried again on the same
// stretch: the file has no gap and nothing twice.
TEST_F(Trackbounce, ARetriedBlockMixesTheSameStretchAgain) {
    // Fills of the export (the mixer's own thread asks for the command lists
    // too): the second is broken off by a position change after it has
    // taken its stretch (where the peak meters are reset), and the change is
    // over when the third begins.
    const std::thread::id exportThread = std::this_thread::get_id();
    int fills = 0;
    Mixer->MixingHooks.CommandListManager = [this, &fills, exportThread] {
        if (std::this_thread::get_id() == exportThread && ++fills == 3)
            Mixer->FNewRequestWaitingEvent.ResetEvent();
        return Manager.get();
    };
    Mixer->MixingHooks.ObjectDevicePeakDataSet = [this, &fills](int32_t Address,
                                                                int32_t) -> TWavePeakDataSet* {
        if (Address == 0 && fills == 2)
            Mixer->FNewRequestWaitingEvent.SetEvent();
        return nullptr;
    };
    PrepareState();
    const QString file = Dir.filePath(QStringLiteral("retry.wav"));
    TTrackbounceRun run(*Mixer, *Files, Hooks());
    ASSERT_EQ(run.Execute(file, tbmCreateNewFile, false, false, 0, 2 * Second), TTrackbounceResult::Done);
    EXPECT_EQ(fills, 5) << "four blocks, one of them twice";
    EXPECT_EQ(run.BlocksWritten(), 4);
    const TFrames f = FileFrames(file);
    ASSERT_EQ(f.size(), size_t(2 * 2 * Rate));
    ExpectMix(f, 0, 2 * Rate, 0);
    ExpectRestored();
}

// ESC with "Yes" cancels the run: it says so and the target stays as it
// was (absent, or its old frames, whatever the method); "No" goes on.
TEST_F(Trackbounce, EscapeCancelsWhenTheOperatorAgreesAndLeavesTheTargetAsItWas) {
    struct Case {
        const char* Name;
        int Answer;
        int32_t Method;
        int64_t OldFrames; // -1: no file yet
    } cases[] = {
        {"yes, new file", IDYES, tbmCreateNewFile, -1},
        {"yes, create new over an old file", IDYES, tbmCreateNewFile, 3000},
        {"yes, append", IDYES, tbmAppendToWaveFile, 3000},
        {"yes, overwrite", IDYES, tbmOverwriteWaveData, 30000},
        {"no", IDNO, tbmCreateNewFile, -1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TBoxes::Answer = c.Answer;
        TBoxes::Shown.clear();
        PrepareState();
        const QString file = Dir.filePath(QStringLiteral("esc%1.wav").arg(++n));
        QByteArray old;
        if (c.OldFrames >= 0) {
            ASSERT_TRUE(WriteFrames(file, Pattern(c.OldFrames, 7)));
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            old = f.readAll();
        }
        TTrackbounceHooks h = Hooks();
        h.EscPressed = [] { return true; };
        TTrackbounceRun run(*Mixer, *Files, h);
        const TTrackbounceResult r = run.Execute(file, c.Method, false, false, 0, 2 * Second);
        EXPECT_TRUE(TBoxes::Has(QStringLiteral("ESC pressed: Do you want to cancel the trackbouncing?")));
        ExpectRestored();
        EXPECT_FALSE(QFileInfo::exists(TrackbounceTempFileName(file)));
        if (c.Answer == IDYES) {
            EXPECT_EQ(r, TTrackbounceResult::Cancelled);
            EXPECT_TRUE(TBoxes::Has(QStringLiteral("Trackbouncing cancelled: [") + file +
                                    QStringLiteral("] was not changed")));
            if (c.OldFrames < 0) {
                EXPECT_FALSE(QFileInfo::exists(file));
            } else {
                QFile f(file);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                EXPECT_EQ(f.readAll(), old);
            }
            continue;
        }
        ASSERT_EQ(r, TTrackbounceResult::Done);
        const TFrames f = FileFrames(file);
        ASSERT_EQ(int64_t(f.size()) / 2, 2 * Rate);
        ExpectMix(f, 0, 2 * Rate, 0);
    }
}

// With LBE the D-VEX manager fills its buffers up to past the block before
// it is mixed; one that advances too slowly is given up on at the bound.
TEST_F(Trackbounce, TheDVEXWaitEndsPastTheBlockOrAtItsBound) {
    struct Case {
        const char* Name;
        int64_t Step;
        int Calls;
    } cases[] = {
        // Blocks of 0.625 s and 0.375 s: the first waits for 1.25 s (13
        // steps of 0.1 s), the second for 0.625 + 0.75 s (one step more).
        {"advancing", Second / 10, 14},
        {"too slow", 1, 2 * TrackbounceDVEXFillCallsMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        PrepareState();
        int64_t position = -1;
        int calls = 0, marked = 0;
        TTrackbounceHooks h = Hooks();
        h.DVEXSetPlayPosition = [&position](int64_t P) { position = P; };
        h.DVEXUpdateEveryUsedParameter = [&marked] { ++marked; };
        h.DVEXFillNextBuffer = [&] {
            ++calls;
            position += c.Step;
        };
        h.DVEXPlayPosition = [&position] { return position; };
        TTrackbounceRun run(*Mixer, *Files, h);
        EXPECT_EQ(
            run.Execute(Dir.filePath(QStringLiteral("dvex.wav")), tbmCreateNewFile, true, false, 0, Second),
            TTrackbounceResult::Done);
        EXPECT_EQ(marked, 1);
        EXPECT_EQ(calls, c.Calls);
        ExpectRestored();
    }
}

// Only 16-bit stereo bytes make a right file: another output format is
// refused before anything changes.
TEST_F(Trackbounce, AnOutputFormatOtherThanSixteenBitStereoIsRefused) {
    Mixer->SetBitsPerSampleFormat(abps24bitInt);
    PrepareState();
    const QString file = Dir.filePath(QStringLiteral("fmt.wav"));
    TTrackbounceRun run(*Mixer, *Files, Hooks());
    EXPECT_EQ(run.Execute(file, tbmCreateNewFile, false, false, 0, Second), TTrackbounceResult::NotStarted);
    EXPECT_TRUE(TBoxes::Has(QStringLiteral("16-bit stereo")));
    EXPECT_FALSE(QFileInfo::exists(file));
    ExpectRestored();
}

// What a destination name allows.
TEST_F(Trackbounce, TheDestinationNameDecidesTheMethodsOnOffer) {
    ASSERT_TRUE(WriteFrames(Dir.filePath("short.wav"), Pattern(9999, 1)));
    ASSERT_TRUE(WriteFrames(Dir.filePath("long.WaV"), Pattern(10000, 1)));
    ASSERT_TRUE(WriteFrames(Dir.filePath("mono.wav"), Pattern(10000, 1), 1));
    ASSERT_TRUE(WriteFrames(Dir.filePath("rate.wav"), Pattern(10000, 1), 2, 48000));
    struct Case {
        const char* Name;
        bool OK, Append, Overwrite, WrongFormat;
    } cases[] = {
        {"new.mp3", false, false, false, false}, {"new", false, false, false, false},
        {"new.wav", true, false, false, false},  {"NEW.WAV", true, false, false, false},
        {"short.wav", true, true, false, false}, {"long.WaV", true, true, true, false},
        {"mono.wav", false, false, false, true}, {"rate.wav", false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TBoxes::Shown.clear();
        const TTrackbounceAvailability a =
            CheckTrackbounceFile(Dir.filePath(QLatin1String(c.Name)), Rate, 10000);
        EXPECT_EQ(a.OK, c.OK);
        EXPECT_EQ(a.Append, c.Append);
        EXPECT_EQ(a.Overwrite, c.Overwrite);
        EXPECT_EQ(
            TBoxes::Has(QStringLiteral(
                "Wrong fileformat: Only stereo wavefiles with the same samplerate as project are allowed, "
                "or enter a new filename.")),
            c.WrongFormat);
    }
}

TEST_F(Trackbounce, SettingsAreWrittenAndReadBack) {
    const TTrackbounceSettings d = ReadTrackbounceSettings();
    EXPECT_EQ(d.TrackbounceFile, Path_Configuration() + QStringLiteral("/unnamed.wav"));
    EXPECT_EQ(d.MergeDataMethod, tbmCreateNewFile);
    EXPECT_FALSE(d.EnableLastBitEncoding);
    EXPECT_FALSE(d.CloseWaveFileAfterwards);
    const TTrackbounceSettings s{Dir.filePath("x.wav"), tbmOverwriteWaveData, true, true};
    WriteTrackbounceSettings(s);
    const TTrackbounceSettings r = ReadTrackbounceSettings();
    EXPECT_EQ(r.TrackbounceFile, s.TrackbounceFile);
    EXPECT_EQ(r.MergeDataMethod, s.MergeDataMethod);
    EXPECT_TRUE(r.EnableLastBitEncoding);
    EXPECT_TRUE(r.CloseWaveFileAfterwards);
    EXPECT_EQ(GlobalSettings_ReadInteger(QStringLiteral("Wave_Trackbouncing"),
                                         QStringLiteral("MergeDataMethod"), 0),
              2);
}

// At rates whose frames are no whole number of position units each block
// edge still joins its frames: the file is the clip, every frame once.
TEST_F(Trackbounce, EveryFrameOnceAtRatesWithoutWholePositionUnits) {
    for (const int32_t rate : {44100, 48000}) {
        SCOPED_TRACE(rate);
        Mixer->SetSampleRate(rate);
        ProjectSettings = Mixer->GetSettings();
        const int64_t frames = 3 * int64_t(rate); // six blocks and a part
        const TFrames clip = Pattern(frames, 3);
        const QString clipName = Dir.filePath(QStringLiteral("clip%1.wav").arg(rate));
        ASSERT_TRUE(WriteFrames(clipName, clip, 2, rate));
        Manager = std::make_unique<TCommandListmanager>(&Project);
        auto* c = NewCommand<TWaveReferenceCommand>(Manager.get());
        c->SetAddress(3);
        c->SetWaveDateiName(clipName);
        c->StreamingMediaDataObject()->SetAudioSourceIndex(0);
        c->StreamingMediaDataObject()->CheckForUpdate();
        c->SetStartZeit(0);
        c->SetDauer(3 * Second);
        PrepareState();
        const QString file = Dir.filePath(QStringLiteral("exact%1.wav").arg(rate));
        TTrackbounceRun run(*Mixer, *Files, Hooks());
        ASSERT_EQ(run.Execute(file, tbmCreateNewFile, false, false, 0, 3 * Second), TTrackbounceResult::Done)
            << TBoxes::Shown.join(QLatin1Char('\n')).toStdString();
        EXPECT_GE(run.BlocksWritten(), 6);
        const TFrames f = FileFrames(file);
        ASSERT_EQ(f.size(), clip.size());
        int64_t firstWrong = -1;
        for (int64_t k = 0; k < frames && firstWrong < 0; ++k)
            for (int ch = 0; ch < 2; ++ch)
                if (std::abs(int(f[size_t(2 * k + ch)]) - int(clip[size_t(2 * k + ch)])) > 1)
                    firstWrong = k;
        EXPECT_EQ(firstWrong, -1) << "first wrong frame " << firstWrong << " at "
                                  << double(firstWrong) / rate << " s";
        ExpectRestored();
    }
}

} // namespace trackbounce_test

namespace trackbounce_test {

// With "LBE" on, the D-VEX data queued while the export runs ends up in the
// lowest bits of the file's left samples, byte for byte.
TEST_F(Trackbounce, SerialDataQueuedDuringTheExportIsInTheLowestBits) {
    Mixer->SetSampleRate(48000);
    ProjectSettings = Mixer->GetSettings();
    const std::vector<uint8_t> data = {0x00, 0xFF, 0xA5, 0x3C, 0x81};
    const int64_t areaStart = Second / 4;
    const int64_t areaStop = areaStart + Second / 2;
    PrepareState();
    TTrackbounceHooks h = Hooks();
    // The D-VEX manager's part: its data for the area, queued once.
    int64_t dvexPosition = 0;
    h.DVEXSetPlayPosition = [&](int64_t P) { dvexPosition = P; };
    h.DVEXPlayPosition = [&] { return dvexPosition; };
    h.DVEXFillNextBuffer = [&] {
        if (dvexPosition == areaStart) {
            EXPECT_TRUE(Mixer->LBE_AddData(areaStart, 1, 6, data.data(), int32_t(data.size())));
        }
        dvexPosition = areaStop + 1;
    };
    const QString file = Dir.filePath(QStringLiteral("lbe.WAV"));
    TTrackbounceRun run(*Mixer, *Files, h);
    ASSERT_EQ(run.Execute(file, tbmCreateNewFile, true, false, areaStart, areaStop), TTrackbounceResult::Done)
        << TBoxes::Shown.join(QLatin1Char('\n')).toStdString();
    const TFrames f = FileFrames(file);
    ASSERT_EQ(int64_t(f.size()) / 2, 24000);
    std::vector<uint8_t> decoded;
    for (size_t b = 0; b < data.size(); ++b) {
        auto bit = [&](int k) { return f[2 * (b * 15 + size_t(k))] & 1; };
        EXPECT_EQ(bit(0), 1);
        EXPECT_EQ(bit(1), 1); // port 1
        EXPECT_EQ(bit(2) * 4 + bit(3) * 2 + bit(4), 6);
        int value = 0, parity = 0;
        for (int k = 5; k < 13; ++k) {
            value = value * 2 + bit(k);
            parity ^= bit(k);
        }
        EXPECT_EQ(bit(13), parity);
        EXPECT_EQ(bit(14), 1);
        decoded.push_back(uint8_t(value));
    }
    EXPECT_EQ(decoded, data);
    // Nothing after the data.
    for (size_t n = data.size() * 15; n < 24000; ++n)
        ASSERT_EQ(f[2 * n] & 1, 0) << n;
    ExpectRestored();
}

} // namespace trackbounce_test

namespace trackbounce_test {

// A disk that fills during the run fails it: the operator is told, the old
// file at the target stays as it was and the temporary file goes. A last
// block small enough to wait in the file's buffer fails as a whole block
// does.
TEST_F(Trackbounce, AFullDiskFailsTheRunAndKeepsTheOldFile) {
    struct Case {
        const char* Name;
        int64_t AreaFrames;
        rlim_t LimitBytes;
    } cases[] = {
        {"a block bigger than the file's buffer", 3 * Rate / 2, 150000},
        {"one small block that waits in the file's buffer", 4000, 4096},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TBoxes::Shown.clear();
        PrepareState();
        const QString file = Dir.filePath(QStringLiteral("full%1.wav").arg(++n));
        ASSERT_TRUE(WriteFrames(file, Pattern(3000, 11)));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray old = f.readAll();
        f.close();
        TTrackbounceRun run(*Mixer, *Files, Hooks());
        TTrackbounceResult r = TTrackbounceResult::NotStarted;
        {
            const TFileSizeLimit full(c.LimitBytes);
            r = run.Execute(file, tbmCreateNewFile, false, false, 0, c.AreaFrames * FrameUnits);
        }
        EXPECT_EQ(r, TTrackbounceResult::Failed);
        EXPECT_TRUE(TBoxes::Has(QStringLiteral("Trackbouncing Error: Could not write samples to file")))
            << TBoxes::Shown.join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), old);
        f.close();
        EXPECT_FALSE(QFileInfo::exists(TrackbounceTempFileName(file)));
        ExpectRestored();
    }
}

} // namespace trackbounce_test
