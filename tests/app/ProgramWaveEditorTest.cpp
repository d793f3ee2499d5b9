// The program's wave editor worked as the operator works it: areas at the
// file's start and end cut, copied and pasted through the wave clipboard
// with exactly the marked frames, the header and the waveform overview
// following; an edit whose file cannot be written is told; a recording that
// can no longer be written stops and is told, and keeps what it recorded.

#include "app/ProgramForms.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/windows/ApplicationClose.h"
#include "support/BoxRecorder.h"
#include "support/FileSizeLimit.h"
#include "support/ProgramBoxAnswers.h"
#include "support/ProgramFixture.h"
#include "wave/WaveDatei_Manager.h"
#include "wave/WavePlayer.h"
#include "wave/WaveRecorder.h"
#include "wave/WaveTestSupport.h"
#include "wave/MediaPlayerDevice.h"
#include "wave/forms/Form_MediaPlayer.h"
#include "wave/forms/Form_WaveEditor.h"
#include "wave/forms/WaveEditControl.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/resource.h>

namespace marlith {
namespace programwaveeditor {

using test::TBoxRecorder;
using test::TProgramHarness;
using Samples = std::vector<int16_t>;

uint32_t LE32(const QByteArray& B, qsizetype Pos) {
    uint32_t v = 0;
    std::memcpy(&v, B.constData() + Pos, 4);
    return v;
}

QByteArray FileBytes(const QString& Name) {
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads the wave file File into Bytes and checks that its RIFF size is the
// file's; Data is where its data chunk starts.
void ReadWaveFile(const QString& File, QByteArray& Bytes, qsizetype& Data) {
    Bytes = FileBytes(File);
    ASSERT_GT(Bytes.size(), 44);
    EXPECT_EQ(LE32(Bytes, 4), uint32_t(Bytes.size() - 8));
    Data = Bytes.indexOf(QByteArrayLiteral("data"));
    ASSERT_GT(Data, 0);
}

// Where the sound server's device is among Devices; -1 when it is not listed.
int PipeWireDevice(const QVector<TSoundDeviceDescr>& Devices) {
    for (int i = 0; i < Devices.size(); ++i)
        if (Devices[i].Name == QStringLiteral("pipewire"))
            return i;
    return -1;
}

QString PeakName(const QString& Wave) {
    return Wave.left(Wave.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".WIF");
}

class TProgramWaveEditorTest : public test::TProgramTest {
protected:
    void SetUp() override {
        test::TProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        Editor = Harness.Program().Forms()->FormWaveEditor;
        ASSERT_NE(Editor, nullptr);
        Folder = ShowFolder(QStringLiteral("waveeditor"));
        SetWaveClipboardFileName(Folder + QStringLiteral("/Wave_Clipboard.WAV"));
    }

    // Opens a new file of these samples in its tab; its edit control.
    TWaveEditControl* Open(const QString& File, int Channels, const Samples& S) {
        QFile::remove(File);
        QFile::remove(PeakName(File));
        test::SoxWaveFromSamples(File, 44100, Channels, S);
        Editor->Sheet_Open(File);
        TWaveEditControl* c = nullptr;
        EXPECT_TRUE(Editor->AssignedWaveEditControl(c));
        EXPECT_TRUE(c && c->DateiName() == File);
        return c;
    }

    // Triggers an entry of the editor's menu as the operator picks it: the
    // menu opened first enables what fits.
    void Pick(const char* Name) {
        Editor->PopupMenu_WaveEditorPopup();
        QAction* a = Editor->PopupMenu_WaveEditor->findChild<QAction*>(QString::fromLatin1(Name));
        ASSERT_NE(a, nullptr) << Name;
        ASSERT_TRUE(a->isEnabled()) << Name;
        a->trigger();
    }

    // The file closed in the editor holds the samples, its header the sizes
    // of the file and of its frames, and its peak file the overview of them.
    static void ExpectFile(const QString& File, const Samples& Expected, int Channels) {
        QByteArray b;
        qsizetype data = 0;
        ASSERT_NO_FATAL_FAILURE(ReadWaveFile(File, b, data));
        EXPECT_EQ(LE32(b, data + 4), uint32_t(Expected.size() * 2));
        EXPECT_TRUE(test::SoxSamples(File) == Expected);
        const int64_t frames = int64_t(Expected.size()) / Channels;
        std::vector<TWaveGraphicSample> got = test::ReadPeakFile(PeakName(File));
        const size_t covering = size_t((frames + 199) / 200);
        ASSERT_GE(got.size(), covering);
        got.resize(covering);
        std::vector<TWaveGraphicSample> want = test::RefPeakFile(Expected, Channels, 0);
        want.resize(covering);
        EXPECT_TRUE(got == want);
    }

    TFormWaveEditor* Editor = nullptr;
    QString Folder;
};

// Areas at the very start and end of a mono and a stereo file, cut or
// copied and pasted again: every frame moves once, none is lost or doubled
// at either edge; the header and the overview follow.
TEST_F(TProgramWaveEditorTest, AreasAtTheFilesEdgesAreCutCopiedAndPastedFrameExactly) {
    constexpr int64_t N = 1000;
    auto frames = [](const Samples& S, int C, int64_t From, int64_t To) {
        return Samples(S.begin() + From * C, S.begin() + To * C);
    };
    auto join = [](std::initializer_list<Samples> Parts) {
        Samples out;
        for (const Samples& p : Parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const struct Case {
        const char* Name;
        int32_t Start, Stop; // the marked area
        const char* Take;    // "Menu_Copy" or "Menu_Cut"
        int32_t Locator;     // where it is pasted (in the file after the cut)
        const char* Paste;
        std::function<Samples(const Samples&, int)> Expect;
    } cases[] = {
        {"the first 50 frames copied to the end", 0, 50, "Menu_Copy", int32_t(N), "Menu_Insert",
         [&](const Samples& A, int C) {
             return join({A, frames(A, C, 0, 50)});
         }},
        {"the last 37 frames copied to the start", int32_t(N - 37), int32_t(N), "Menu_Copy", 0, "Menu_Insert",
         [&](const Samples& A, int C) {
             return join({frames(A, C, N - 37, N), A});
         }},
        {"the first frame cut and pasted at the end", 0, 1, "Menu_Cut", int32_t(N - 1), "Menu_Insert",
         [&](const Samples& A, int C) {
             return join({frames(A, C, 1, N), frames(A, C, 0, 1)});
         }},
        {"the last 250 frames cut and pasted at the start", int32_t(N - 250), int32_t(N), "Menu_Cut", 0,
         "Menu_Insert",
         [&](const Samples& A, int C) {
             return join({frames(A, C, N - 250, N), frames(A, C, 0, N - 250)});
         }},
        {"the last frame copied over the first", int32_t(N - 1), int32_t(N), "Menu_Copy", 0,
         "Menu_PasteMergeIn_OverwriteOldSamples",
         [&](const Samples& A, int C) {
             return join({frames(A, C, N - 1, N), frames(A, C, 1, N)});
         }},
        {"the first 120 frames mixed in at the end", 0, 120, "Menu_Copy", int32_t(N - 20), "Menu_PasteMixIn",
         [&](const Samples& A, int C) {
             Samples out = frames(A, C, 0, N - 20);
             for (int64_t i = 0; i < 120 * C; ++i) {
                 const int64_t own = (N - 20) * C + i;
                 out.push_back(own < N * C ? int16_t(std::clamp(A[size_t(own)] + A[size_t(i)], -32767, 32767))
                                           : A[size_t(i)]);
             }
             return out;
         }},
    };
    TBoxRecorder boxes; // "Are you sure?" answered with Yes
    for (int channels : {1, 2}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.Name) + (channels == 2 ? " (stereo)" : " (mono)"));
            const QString file = Folder + QStringLiteral("/edges.wav");
            const Samples a = test::PatternSamples(N, channels, 41);
            TWaveEditControl* c = Open(file, channels, a);
            ASSERT_NE(c, nullptr);
            c->SetMarkedSampleStart(k.Start);
            c->SetMarkedSampleStop(k.Stop);
            c->SetMarkedSampleStart(k.Start);
            Pick(k.Take);
            c->SetLocator(k.Locator);
            ASSERT_EQ(c->Locator(), k.Locator);
            Pick(k.Paste);
            const Samples expected = k.Expect(a, channels);
            EXPECT_EQ(c->WaveDatei().WaveDateiSamples(), int64_t(expected.size()) / channels);
            // The pasted frames are marked.
            EXPECT_EQ(c->MarkedSampleStart(), k.Locator);
            EXPECT_EQ(c->MarkedSampleStop(), k.Locator + (k.Stop - k.Start));
            ASSERT_TRUE(Editor->Close_File(file));
            ExpectFile(file, expected, channels);
        }
    }
    EXPECT_FALSE(boxes.Captions.contains(QStringLiteral("Error editing wave-data")))
        << boxes.Texts.join('\n').toStdString();
}

// An edit of a file that can no longer be written (its folder was removed
// while it was open) is told to the operator; none comes back as done.
TEST_F(TProgramWaveEditorTest, AnEditWhoseFileCannotBeWrittenIsTold) {
    const struct Case {
        const char* Name;
        std::function<void()> Run;
        const char* Told;
    } cases[] = {
        {"silence", [this] { Pick("Menu_AreaSilent"); }, "Making silence failed"},
        {"delete", [this] { Pick("Menu_AreaDelete"); }, "Deleting failed"},
        {"cut", [this] { Pick("Menu_Cut"); }, "Cutting to the clipboard"},
        {"paste", [this] { Pick("Menu_Insert"); }, "Pasting the clipboard"},
        {"normalise", [this] { Editor->Edit_Normalize(32767, true); }, "Normalizing failed"},
        {"fade", [this] { Editor->Edit_Fade(0, 1000); }, "Fading failed"},
    };
    // A clipboard to paste from, outside the removed folder.
    {
        const QString source = Folder + QStringLiteral("/clip_source.wav");
        TWaveEditControl* c = Open(source, 2, test::PatternSamples(300, 2, 3));
        ASSERT_NE(c, nullptr);
        c->SetMarkedSampleStart(0);
        c->SetMarkedSampleStop(100);
        TBoxRecorder boxes;
        Pick("Menu_Copy");
        ASSERT_TRUE(Editor->Close_File(source));
        ASSERT_TRUE(boxes.Captions.isEmpty()) << boxes.Texts.join('\n').toStdString();
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        const QString sub = Folder + QStringLiteral("/gone");
        ASSERT_TRUE(QDir().mkpath(sub));
        const QString file = sub + QStringLiteral("/edited.wav");
        TWaveEditControl* c = Open(file, 2, test::PatternSamples(1000, 2, 8));
        ASSERT_NE(c, nullptr);
        c->SetMarkedSampleStart(100);
        c->SetMarkedSampleStop(900);
        c->SetMarkedSampleStart(100);
        ASSERT_TRUE(QDir(sub).removeRecursively());
        TBoxRecorder boxes;
        k.Run();
        const qsizetype told = boxes.Captions.indexOf(QStringLiteral("Error editing wave-data"));
        ASSERT_GE(told, 0) << boxes.Texts.join('\n').toStdString();
        EXPECT_TRUE(boxes.Texts[told].contains(QLatin1String(k.Told))) << boxes.Texts[told].toStdString();
        EXPECT_TRUE(boxes.Texts[told].contains(file)) << boxes.Texts[told].toStdString();
        Editor->Close_File(file);
    }
}

// The stages an edit of the program passes on the disk, each with whether
// the journal of StagedWave was there at that moment.
QString StagedWave;
std::vector<std::pair<TWaveEditStage, bool>> StagesPassed;
void RecordStage(TWaveEditStage Stage, const QString&) {
    StagesPassed.emplace_back(Stage, QFileInfo::exists(TWaveDatei::EditJournalName(StagedWave)));
}

// The area at the end of a file whose samples another chunk follows, deleted
// from the editor's menu: the chunk moves over the deleted frames only while
// a journal keeps them, and the shorter file lasts on disk before the journal
// goes; the file keeps the frames before the area, its header and the chunk.
TEST_F(TProgramWaveEditorTest, DeletingTheFilesEndKeepsAJournalUntilTheShorterFileIsOnDisk) {
    const QString file = Folder + QStringLiteral("/cut_the_end.wav");
    const Samples before = test::PatternSamples(4000, 2, 81);
    const QByteArray chunk("LIST\x04\0\0\0INFO", 12);
    QFile::remove(file);
    QFile::remove(PeakName(file));
    test::SoxWaveFromSamples(file, 44100, 2, before);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(f.size()));
        ASSERT_EQ(f.write(chunk), chunk.size());
        const uint32_t riff = uint32_t(f.size() - 8);
        ASSERT_TRUE(f.seek(4));
        ASSERT_EQ(f.write(reinterpret_cast<const char*>(&riff), 4), 4);
    }
    Editor->Sheet_Open(file);
    TWaveEditControl* c = nullptr;
    ASSERT_TRUE(Editor->AssignedWaveEditControl(c));
    c->SetMarkedSampleStart(3000);
    c->SetMarkedSampleStop(4000);
    c->SetMarkedSampleStart(3000);
    StagedWave = file;
    StagesPassed.clear();
    SetWaveEditStageProc(&RecordStage);
    {
        TBoxRecorder boxes; // "Are you sure?" answered with OK
        Pick("Menu_AreaDelete");
        EXPECT_FALSE(boxes.Captions.contains(QStringLiteral("Error editing wave-data")))
            << boxes.Texts.join('\n').toStdString();
    }
    SetWaveEditStageProc(nullptr);
    EXPECT_EQ(c->WaveDatei().WaveDateiSamples(), 3000);
    using S = TWaveEditStage;
    const std::vector<std::pair<S, bool>> expected = {
        {S::JournalSynced, false}, {S::JournalFolderSynced, true}, {S::ChunksPlaced, true},
        {S::FileCut, true},        {S::FileSynced, true},          {S::FileSynced, true},
        {S::JournalRemoved, false}, {S::JournalFolderSynced, false}};
    EXPECT_TRUE(StagesPassed == expected);
    ASSERT_TRUE(Editor->Close_File(file));
    ExpectFile(file, Samples(before.begin(), before.begin() + 3000 * 2), 2);
    EXPECT_TRUE(FileBytes(file).endsWith(chunk));
}

// A clipboard of another format than the file is not pasted, and the
// operator is told so; the file keeps its frames.
TEST_F(TProgramWaveEditorTest, AClipboardOfAnotherFormatIsNotPastedAndThatIsTold) {
    const QString source = Folder + QStringLiteral("/stereo_source.wav");
    TWaveEditControl* c = Open(source, 2, test::PatternSamples(300, 2, 5));
    ASSERT_NE(c, nullptr);
    c->SetMarkedSampleStart(0);
    c->SetMarkedSampleStop(100);
    Pick("Menu_Copy");
    ASSERT_TRUE(Editor->Close_File(source));

    const QString file = Folder + QStringLiteral("/mono.wav");
    const Samples a = test::PatternSamples(500, 1, 6);
    c = Open(file, 1, a);
    ASSERT_NE(c, nullptr);
    c->SetLocator(250);
    for (const char* paste : {"Menu_Insert", "Menu_PasteMergeIn_OverwriteOldSamples", "Menu_PasteMixIn"}) {
        SCOPED_TRACE(paste);
        TBoxRecorder boxes;
        Pick(paste);
        ASSERT_EQ(boxes.Captions, QStringList{QStringLiteral("Error inserting wave-data")});
        EXPECT_TRUE(boxes.Texts[0].contains(file)) << boxes.Texts[0].toStdString();
        EXPECT_EQ(c->WaveDatei().WaveDateiSamples(), 500);
    }
    ASSERT_TRUE(Editor->Close_File(file));
    ExpectFile(file, a, 1);
}

// A paste that fails half way (the disk fills while the file grows) is told
// to the operator, and the file is as it was before, frame for frame and
// byte for byte; the view shows its old length.
TEST_F(TProgramWaveEditorTest, APasteThatFailsHalfWayIsToldAndLeavesTheFileAsItWas) {
    const QString source = Folder + QStringLiteral("/big_clip.wav");
    TWaveEditControl* c = Open(source, 2, test::PatternSamples(3000, 2, 9));
    ASSERT_NE(c, nullptr);
    c->SetMarkedSampleStart(0);
    c->SetMarkedSampleStop(3000);
    {
        TBoxRecorder boxes;
        Pick("Menu_Copy");
        ASSERT_TRUE(Editor->Close_File(source));
        ASSERT_TRUE(boxes.Captions.isEmpty()) << boxes.Texts.join('\n').toStdString();
    }
    for (const char* paste : {"Menu_Insert", "Menu_PasteMixIn", "Menu_PasteMergeIn_OverwriteOldSamples"}) {
        SCOPED_TRACE(paste);
        const QString file = Folder + QStringLiteral("/pasted_into.wav");
        const Samples a = test::PatternSamples(1000, 2, 10);
        c = Open(file, 2, a);
        ASSERT_NE(c, nullptr);
        c->SetLocator(500);
        const QByteArray before = FileBytes(file);
        TBoxRecorder boxes; // "Are you sure ?" answered with Yes
        {
            // Room for 100 more frames: the paste fails while the file grows.
            test::TFileSizeLimit full(rlim_t(before.size() + 400));
            Pick(paste);
        }
        const qsizetype told = boxes.Captions.indexOf(QStringLiteral("Error editing wave-data"));
        ASSERT_GE(told, 0) << boxes.Texts.join('\n').toStdString();
        EXPECT_TRUE(boxes.Texts[told].contains(QStringLiteral("It is as it was before.")))
            << boxes.Texts[told].toStdString();
        EXPECT_EQ(c->WaveDatei().WaveDateiSamples(), 1000);
        EXPECT_FALSE(QFileInfo::exists(TWaveDatei::EditJournalName(file)));
        ASSERT_TRUE(Editor->Close_File(file));
        const QByteArray after = FileBytes(file);
        EXPECT_TRUE(after == before);
        ExpectFile(file, a, 2);
    }
}

// While it exists, no file of the process grows beyond Bytes: a write past
// them fails as on a full disk (also for a process that ignores file
// permissions).
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(int64_t Bytes) {
        getrlimit(RLIMIT_FSIZE, &FOld);
        FOldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = FOld;
        limit.rlim_cur = rlim_t(Bytes);
        Set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldSignal);
    }
    bool Set = false;

private:
    rlimit FOld{};
    void (*FOldSignal)(int) = SIG_DFL;
};

// The recorder of the wave editor records from the sound server's input
// (the null sink's monitor of the test services) at the end of a file:
// stopped by the operator the file has the right header; when the disk is
// full or the file's folder is removed the recording stops by itself, the
// operator is told, and a full disk leaves what was recorded in the file.
TEST_F(TProgramWaveEditorTest, ARecordingThatCannotBeWrittenStopsIsToldAndKeepsWhatWasRecorded) {
    ASSERT_TRUE(std::getenv("MARLITH_PIPEWIRE_SINK")) << "no PipeWire sink (started by the test services)";
    const int device = PipeWireDevice(WaveInDevices());
    ASSERT_GE(device, 0) << "the sound server's capture device is not listed";

    enum TFault { None, DiskFull, FolderGone };
    const struct Case {
        const char* Name;
        TFault Fault;
    } cases[] = {{"stopped by the operator", None}, {"disk full", DiskFull}, {"folder removed", FolderGone}};
    constexpr int64_t Before = 4410;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        const QString sub = Folder + QStringLiteral("/recording");
        ASSERT_TRUE(QDir().mkpath(sub));
        const QString file = sub + QStringLiteral("/recorded.wav");
        const Samples before = test::PatternSamples(Before, 2, 17);
        TWaveEditControl* c = Open(file, 2, before);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(Editor->WaveRecorder->Status(), msClosed);
        Editor->WaveRecorder->SetDevID(uint32_t(device));

        TBoxRecorder boxes; // "Place locator at the end of file?" answered with Yes
        Editor->SpeedButton_Record->click();
        ASSERT_TRUE(Editor->AufnahmeModus());
        ASSERT_EQ(c->Locator(), Before);
        Editor->SpeedButton_Start->click();
        ASSERT_EQ(Editor->WaveRecorder->Status(), msRecording)
            << Editor->WaveRecorder->DevStatus().toStdString();
        // A second of sound recorded.
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] { return c->WaveDatei().WaveDateiSamples() >= Before + 44100; }, 20000));
        int64_t kept = 0;
        if (k.Fault == None) {
            Editor->SpeedButton_Stop->click();
            EXPECT_EQ(Editor->WaveRecorder->Status(), msClosed);
            kept = c->WaveDatei().WaveDateiSamples();
        } else {
            std::unique_ptr<TFileSizeLimit> full;
            if (k.Fault == DiskFull) {
                full = std::make_unique<TFileSizeLimit>(QFileInfo(file).size() + 44100 * 4);
                ASSERT_TRUE(full->Set);
            } else {
                ASSERT_TRUE(QDir(sub).removeRecursively());
            }
            ASSERT_TRUE(TProgramHarness::RunUntil(
                [&] { return boxes.Captions.contains(QStringLiteral("Error recording")); }, 20000))
                << boxes.Texts.join('\n').toStdString();
            EXPECT_NE(Editor->WaveRecorder->Status(), msRecording);
            const QString told = boxes.Texts[boxes.Captions.indexOf(QStringLiteral("Error recording"))];
            EXPECT_TRUE(told.contains(file)) << told.toStdString();
            kept = c->WaveDatei().WaveDateiSamples();
            if (k.Fault == DiskFull) {
                EXPECT_TRUE(told.contains(QStringLiteral("stays in the file"))) << told.toStdString();
            }
            // Nothing more is written once it stopped.
            TProgramHarness::RunFor(300);
            EXPECT_EQ(c->WaveDatei().WaveDateiSamples(), kept);
            Editor->SpeedButton_Stop->click();
        }
        if (Editor->AufnahmeModus())
            Editor->SpeedButton_Record->click();
        Editor->Close_File(file);
        if (k.Fault == FolderGone) {
            EXPECT_FALSE(QFileInfo::exists(file));
            continue;
        }
        // The file holds the frames before and those recorded, and its
        // header says so.
        QByteArray b;
        qsizetype data = 0;
        ASSERT_NO_FATAL_FAILURE(ReadWaveFile(file, b, data));
        EXPECT_EQ(LE32(b, data + 4), uint32_t(kept * 4));
        EXPECT_EQ(b.size() - data - 8, kept * 4);
        EXPECT_GE(kept, Before + 44100);
        const Samples got = test::SoxSamples(file);
        ASSERT_EQ(int64_t(got.size()), kept * 2);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), got.begin()));
    }
}

// The tab of the file that plays or records is closed ("Close" of the
// editor's menu): the player or recorder stops before the file goes (they
// read or write it on their own thread), and a recording keeps its take.
TEST_F(TProgramWaveEditorTest, ClosingTheTabOfAFileThatPlaysOrRecordsStopsItFirst) {
    ASSERT_TRUE(std::getenv("MARLITH_PIPEWIRE_SINK")) << "no PipeWire sink (started by the test services)";
    const int input = PipeWireDevice(WaveInDevices());
    const int output = PipeWireDevice(WaveOutDevices());
    ASSERT_GE(input, 0) << "the sound server's capture device is not listed";
    ASSERT_GE(output, 0) << "the sound server's output device is not listed";
    constexpr int64_t Before = 4410;
    for (bool record : {true, false}) {
        SCOPED_TRACE(record ? "recording" : "playing");
        const QString file = Folder + QStringLiteral("/closed_while_running.wav");
        // Ten seconds to play, or a tenth of a second to record after.
        const Samples before = test::PatternSamples(record ? Before : 441000, 2, 29);
        TWaveEditControl* c = Open(file, 2, before);
        ASSERT_NE(c, nullptr);
        Editor->WaveRecorder->SetDevID(uint32_t(input));
        Editor->WavePlayer->SetDevID(uint32_t(output));
        if (record) {
            TBoxRecorder boxes; // "Place locator at the end of file?" answered with Yes
            Editor->SpeedButton_Record->click();
            ASSERT_TRUE(Editor->AufnahmeModus());
        }
        Editor->SpeedButton_Start->click();
        if (record) {
            ASSERT_EQ(Editor->WaveRecorder->Status(), msRecording)
                << Editor->WaveRecorder->DevStatus().toStdString();
            ASSERT_TRUE(TProgramHarness::RunUntil(
                [&] { return c->WaveDatei().WaveDateiSamples() >= Before + 22050; }, 20000));
        } else {
            ASSERT_EQ(Editor->WavePlayer->Status(), msPlaying);
            TProgramHarness::RunFor(500);
            ASSERT_EQ(Editor->WavePlayer->Status(), msPlaying);
        }
        Pick("Menu_CloseWaveFile");
        TWaveEditControl* none = nullptr;
        EXPECT_FALSE(Editor->AssignedWaveEditControl(none));
        EXPECT_NE(Editor->WaveRecorder->Status(), msRecording);
        EXPECT_NE(Editor->WavePlayer->Status(), msPlaying);
        // Nothing runs on into the file that went.
        TProgramHarness::RunFor(500);
        EXPECT_NE(Editor->WaveRecorder->Status(), msRecording);
        EXPECT_NE(Editor->WavePlayer->Status(), msPlaying);
        QByteArray b;
        qsizetype data = 0;
        ASSERT_NO_FATAL_FAILURE(ReadWaveFile(file, b, data));
        const int64_t kept = (b.size() - data - 8) / 4;
        EXPECT_EQ(LE32(b, data + 4), uint32_t(kept * 4));
        const Samples got = test::SoxSamples(file);
        ASSERT_EQ(int64_t(got.size()), kept * 2);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), got.begin()));
        if (record) {
            EXPECT_GE(kept, Before + 22050);
        } else {
            EXPECT_EQ(kept, int64_t(before.size()) / 2);
        }
    }
}

// An edit of the file while it is recorded (the area marked in the frames
// that were there): the recording stops first, keeping its take, and the
// edit changes what it marked; nothing is written into the file after it.
TEST_F(TProgramWaveEditorTest, AnEditDuringARecordingStopsItFirst) {
    ASSERT_TRUE(std::getenv("MARLITH_PIPEWIRE_SINK")) << "no PipeWire sink (started by the test services)";
    const int device = PipeWireDevice(WaveInDevices());
    ASSERT_GE(device, 0) << "the sound server's capture device is not listed";
    constexpr int64_t Before = 4410;
    const struct Case {
        const char* Name;
        const char* Edit;
        int64_t Removed; // frames the edit takes out of the file
    } cases[] = {{"delete", "Menu_AreaDelete", 1000}, {"silence", "Menu_AreaSilent", 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        const QString file = Folder + QStringLiteral("/edited_while_recorded.wav");
        const Samples before = test::PatternSamples(Before, 2, 33);
        TWaveEditControl* c = Open(file, 2, before);
        ASSERT_NE(c, nullptr);
        Editor->WaveRecorder->SetDevID(uint32_t(device));
        TBoxRecorder boxes; // the record and edit questions answered with Yes
        Editor->SpeedButton_Record->click();
        ASSERT_TRUE(Editor->AufnahmeModus());
        Editor->SpeedButton_Start->click();
        ASSERT_EQ(Editor->WaveRecorder->Status(), msRecording)
            << Editor->WaveRecorder->DevStatus().toStdString();
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] { return c->WaveDatei().WaveDateiSamples() >= Before + 22050; }, 20000));
        c->SetMarkedSampleStart(1000);
        c->SetMarkedSampleStop(2000);
        c->SetMarkedSampleStart(1000);
        Pick(k.Edit);
        EXPECT_NE(Editor->WaveRecorder->Status(), msRecording);
        const int64_t frames = c->WaveDatei().WaveDateiSamples();
        TProgramHarness::RunFor(300);
        EXPECT_EQ(c->WaveDatei().WaveDateiSamples(), frames) << "nothing written after the edit";
        if (Editor->AufnahmeModus())
            Editor->SpeedButton_Record->click();
        ASSERT_TRUE(Editor->Close_File(file));
        EXPECT_FALSE(boxes.Captions.contains(QStringLiteral("Error editing wave-data")))
            << boxes.Texts.join('\n').toStdString();
        Samples edited = before;
        if (k.Removed > 0) {
            edited.erase(edited.begin() + 1000 * 2, edited.begin() + 2000 * 2);
        } else {
            std::fill(edited.begin() + 1000 * 2, edited.begin() + 2000 * 2, 0);
        }
        const Samples got = test::SoxSamples(file);
        ASSERT_EQ(int64_t(got.size()), frames * 2);
        EXPECT_GE(frames, Before - k.Removed + 22050);
        EXPECT_TRUE(std::equal(edited.begin(), edited.end(), got.begin()));
        QByteArray b;
        qsizetype data = 0;
        ASSERT_NO_FATAL_FAILURE(ReadWaveFile(file, b, data));
        EXPECT_EQ(LE32(b, data + 4), uint32_t(frames * 4));
    }
}

// The program ends while the wave editor records: the recorder stops with
// the show, at the shutdown's start (before the dialogs and projects are
// closed), and the file keeps the frames before and the take, with a header
// that says so.
TEST_F(TProgramWaveEditorTest, ARecordingRunningWhenTheProgramEndsStopsWithTheShowAndKeepsItsTake) {
    ASSERT_TRUE(std::getenv("MARLITH_PIPEWIRE_SINK")) << "no PipeWire sink (started by the test services)";
    const int device = PipeWireDevice(WaveInDevices());
    ASSERT_GE(device, 0) << "the sound server's capture device is not listed";
    TApplicationClose* close = InstalledApplicationClose();
    ASSERT_NE(close, nullptr);

    constexpr int64_t Before = 4410;
    const QString file = Folder + QStringLiteral("/recorded_at_exit.wav");
    const Samples before = test::PatternSamples(Before, 2, 23);
    TWaveEditControl* c = Open(file, 2, before);
    ASSERT_NE(c, nullptr);
    Editor->WaveRecorder->SetDevID(uint32_t(device));
    {
        TBoxRecorder boxes; // "Place locator at the end of file?" answered with Yes
        Editor->SpeedButton_Record->click();
    }
    ASSERT_TRUE(Editor->AufnahmeModus());
    Editor->SpeedButton_Start->click();
    ASSERT_EQ(Editor->WaveRecorder->Status(), msRecording) << Editor->WaveRecorder->DevStatus().toStdString();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return c->WaveDatei().WaveDateiSamples() >= Before + 44100; },
                                          20000));

    // The recorder's state when the shutdown reaches the open dialogs.
    std::optional<TMediaStatus> atDialogs;
    const std::function<void(const QString&)> oldLog = close->Log;
    close->Log = [&, oldLog](const QString& Text) {
        if (!atDialogs && Text == QStringLiteral("Shutting down... (Closing opened dialogs)..."))
            atDialogs = Editor->WaveRecorder->Status();
        if (oldLog)
            oldLog(Text);
        else
            LogEditorMessage(Text);
    };
    QAction* exit = TProgramHarness::MenuEntry(Main->menuBar(),
                                               Main->Actions().Action(QStringLiteral("Action_Project_Exit")));
    ASSERT_NE(exit, nullptr);
    test::TBoxAnswers answers(
        [](TFormKTRDialogWithTimeOut& Box, const test::TShownBox&) { return Box.Button_YesOK; });
    exit->trigger();
    const bool done = TProgramHarness::RunUntil([&] { return close->ShutdownDone(); }, 60000);
    close->Log = oldLog;
    ASSERT_TRUE(done);
    ASSERT_TRUE(atDialogs.has_value());
    EXPECT_NE(*atDialogs, msRecording);
    EXPECT_NE(Editor->WaveRecorder->Status(), msRecording);

    // The shutdown closed the file: it holds what was there and the take.
    QByteArray b;
    qsizetype data = 0;
    ASSERT_NO_FATAL_FAILURE(ReadWaveFile(file, b, data));
    const int64_t kept = (b.size() - data - 8) / 4;
    EXPECT_EQ(LE32(b, data + 4), uint32_t(kept * 4));
    EXPECT_GE(kept, Before + 44100);
    const Samples got = test::SoxSamples(file);
    ASSERT_EQ(int64_t(got.size()), kept * 2);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), got.begin()));
}

// With "Sync." down in the media player window, a recording of the wave
// editor starts the player on a media file (its sound going to the sound
// server's null sink); the program ends while both run: the player stops
// with the recording at the shutdown's start, not at its own window's close.
TEST_F(TProgramWaveEditorTest, AMediaPlayerStartedByARecordingStopsWithItWhenTheProgramEnds) {
    ASSERT_TRUE(std::getenv("MARLITH_PIPEWIRE_SINK")) << "no PipeWire sink (started by the test services)";
    const int device = PipeWireDevice(WaveInDevices());
    ASSERT_GE(device, 0) << "the sound server's capture device is not listed";
    TApplicationClose* close = InstalledApplicationClose();
    ASSERT_NE(close, nullptr);
    TFormMediaPlayer* player = Harness.Program().Forms()->FormMediaPlayer;
    ASSERT_NE(player, nullptr);

    const QString media = Folder + QStringLiteral("/media_tone.wav");
    QFile::remove(media);
    test::SoxSynthWave(media, 44100, 2, 44100 * 20);
    player->PageControl_MediaPlayer->setCurrentWidget(player->TabSheet_MediaFile);
    player->AskMediaFileName = [media](const QString&) { return media; };
    player->Button_BrowseMediaFile->click();
    ASSERT_TRUE(player->MediaPlayerOn());
    ASSERT_EQ(player->MediaPlayer().Mode(), TMediaPlayerMode::Stopped);
    player->SpeedButton_SnycMediaPlayer->click();
    ASSERT_TRUE(player->SpeedButton_SnycMediaPlayer->isChecked());

    const QString file = Folder + QStringLiteral("/recorded_with_media.wav");
    TWaveEditControl* c = Open(file, 2, test::PatternSamples(4410, 2, 91));
    ASSERT_NE(c, nullptr);
    Editor->WaveRecorder->SetDevID(uint32_t(device));
    {
        TBoxRecorder boxes; // "Place locator at the end of file?" answered with Yes
        Editor->SpeedButton_Record->click();
    }
    ASSERT_TRUE(Editor->AufnahmeModus());
    Editor->SpeedButton_Start->click();
    ASSERT_EQ(Editor->WaveRecorder->Status(), msRecording) << Editor->WaveRecorder->DevStatus().toStdString();
    ASSERT_EQ(player->MediaPlayer().Mode(), TMediaPlayerMode::Playing) << "the recording did not start it";
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return player->MediaPlayer().Position() >= 500; }, 20000));

    // Both devices' states when the shutdown reaches the open dialogs.
    std::optional<TMediaPlayerMode> playerAtDialogs;
    std::optional<TMediaStatus> recorderAtDialogs;
    const std::function<void(const QString&)> oldLog = close->Log;
    close->Log = [&, oldLog](const QString& Text) {
        if (!playerAtDialogs && Text == QStringLiteral("Shutting down... (Closing opened dialogs)...")) {
            playerAtDialogs = player->MediaPlayer().Mode();
            recorderAtDialogs = Editor->WaveRecorder->Status();
        }
        if (oldLog)
            oldLog(Text);
        else
            LogEditorMessage(Text);
    };
    QAction* exit = TProgramHarness::MenuEntry(Main->menuBar(),
                                               Main->Actions().Action(QStringLiteral("Action_Project_Exit")));
    ASSERT_NE(exit, nullptr);
    test::TBoxAnswers answers(
        [](TFormKTRDialogWithTimeOut& Box, const test::TShownBox&) { return Box.Button_YesOK; });
    exit->trigger();
    const bool done = TProgramHarness::RunUntil([&] { return close->ShutdownDone(); }, 60000);
    close->Log = oldLog;
    ASSERT_TRUE(done);
    ASSERT_TRUE(playerAtDialogs.has_value());
    EXPECT_NE(*recorderAtDialogs, msRecording);
    EXPECT_EQ(*playerAtDialogs, TMediaPlayerMode::Stopped);
    EXPECT_NE(player->MediaPlayer().Mode(), TMediaPlayerMode::Playing);
}

} // namespace programwaveeditor
} // namespace marlith
