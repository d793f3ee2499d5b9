// Opening and saving project files: the stored layout round trip, a file
// written by hand in an older layout, and saves that cannot write.

#include "model/ProjektFakes.h"
#include "core/CoreLogCapture.h"
#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HeldProgramLocks.h"
#include "core/MessageBox.h"
#include "core/PasswordHash.h"
#include "core/Versions_Manager.h"
#include "model/project/Undo_Manager.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <csignal>
#include <map>
#include <sys/resource.h>

using namespace marlith;
using namespace marlith::test;

class ProjektDateiTest : public TProjektTest {};

namespace {

const QString ProjectEnding = QStringLiteral(".KTR_Project_Quovanta_Veldt");

// The sections of a saved file without the time of the save, which changes
// with every save.
QList<TFileSection> WithoutSaveTime(QList<TFileSection> Sections) {
    for (TFileSection& s : Sections)
        s.second.erase(std::remove_if(s.second.begin(), s.second.end(),
                                      [](const QString& Line) {
                                          return Line.startsWith(QStringLiteral("ProjectLastSaveDateTime="));
                                      }),
                       s.second.end());
    return Sections;
}

// The command sections of a file, keyed by their "CommandGUID" (the numbers
// of the sections follow the walk over the lists).
std::map<QString, QStringList> CommandsByGUID(const QList<TFileSection>& Sections) {
    std::map<QString, QStringList> result;
    for (const TFileSection& s : Sections)
        if (s.first.startsWith(QStringLiteral("Command_")))
            for (const QString& line : s.second)
                if (line.startsWith(QStringLiteral("CommandGUID=")))
                    result[line.mid(12)] = s.second;
    return result;
}

QList<TFileSection> WithoutCommands(const QList<TFileSection>& Sections) {
    QList<TFileSection> result;
    for (const TFileSection& s : Sections)
        if (!s.first.startsWith(QStringLiteral("Command_")))
            result.append(s);
    return result;
}

QByteArray FileBytes(const QString& FileName) {
    QFile f(FileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A control command that writes a key into a section all such commands
// share, after its own section (as the interactivity data sets write theirs)
// or, with SharedFirst, before it.
class TSecondSectionCommand : public TFakeControlCommand {
public:
    using TFakeControlCommand::TFakeControlCommand;
    static TCommandClass Class() {
        static const TCommandClassInfo Info = TCommandClassInfo::Derive<TSecondSectionCommand>(
            "TSecondSectionCommand", TFakeControlCommand::Class(), [](TCommandClassFacts&) {});
        return &Info;
    }
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override {
        if (SharedFirst)
            ZielDatei.WriteInteger(QStringLiteral("Shared"), QStringLiteral("Extra%1").arg(FNumber), FNumber);
        TFakeControlCommand::WriteData(ZielDatei, Section);
        if (!SharedFirst)
            ZielDatei.WriteInteger(QStringLiteral("Shared"), QStringLiteral("Extra%1").arg(FNumber), FNumber);
    }
    bool SharedFirst = false;
};

} // namespace

TEST_F(ProjektDateiTest, AFixtureProjectOpensSavesAndReopensWithIdenticalSections) {
    const QString folder = Folder(QStringLiteral("roundtrip"));
    const QString fixture = CopyFixture(QStringLiteral("Fixture") + ProjectEnding, folder);
    const QList<TFileSection> original = ReadFileSections(fixture);

    auto projekt = NewProjekt(fixture, Timeline);
    ASSERT_TRUE(projekt->OpenProjekt(&Timeline));
    EXPECT_FALSE(projekt->ContainsUnknownCommands());
    EXPECT_FALSE(projekt->FileDirty());
    ASSERT_EQ(Timeline.FTracks.size(), 4u);
    EXPECT_EQ(Timeline.FTracks[1]->FExtra, QStringLiteral("0.75"));
    EXPECT_EQ(Timeline.FTracks[3]->FHeight, 120);
    EXPECT_EQ(Timeline.HeaderPanelWidth(), 260);
    EXPECT_EQ(Timeline.AreaStop(), 80000000);
    EXPECT_EQ(projekt->ProjektLength(), 4800000000LL);
    EXPECT_EQ(projekt->CommandListManager()->CommandsCount(), 7);
    EXPECT_EQ(Timeline.FSettings->ProjectSettings.SyncMode, SyncTo_PCClock);
    EXPECT_DOUBLE_EQ(Timeline.FSettings->ProjectSettings.Grid_Length, 5000000.0);
    EXPECT_EQ(Timeline.FSettings->ProjectSettings.Grid_Offset, 250);

    // Saved under a new name, then reopened into a second project and saved
    // again: the three files hold the same sections.
    const QString saved = folder + QStringLiteral("/Saved") + ProjectEnding;
    ASSERT_TRUE(projekt->RenameProjekt(saved));
    ASSERT_TRUE(projekt->SaveProjekt(&Timeline));
    const QList<TFileSection> first = ReadFileSections(saved);

    TFakeMehrSpurControl timeline2;
    timeline2.FSettings->FMehrSpurControl = &timeline2;
    auto reopened = NewProjekt(saved, timeline2);
    ASSERT_TRUE(reopened->OpenProjekt(&timeline2));
    const QString saved2 = folder + QStringLiteral("/Saved2") + ProjectEnding;
    ASSERT_TRUE(reopened->RenameProjekt(saved2));
    ASSERT_TRUE(reopened->SaveProjekt(&timeline2));
    const QList<TFileSection> second = ReadFileSections(saved2);

    EXPECT_EQ(WithoutSaveTime(first), WithoutSaveTime(second));
    EXPECT_EQ(WithoutSaveTime(WithoutCommands(first)), WithoutSaveTime(WithoutCommands(original)));
    EXPECT_EQ(CommandsByGUID(first), CommandsByGUID(original));
    EXPECT_EQ(SectionValue(first, QStringLiteral("Project_Globals"), QStringLiteral("CommandCount")),
              QStringLiteral("7"));
    timeline2.FProjekt = nullptr;
}

TEST_F(ProjektDateiTest, AProjectWrittenByHandInTheLayoutOf490Opens) {
    const QString folder = Folder(QStringLiteral("handwritten"));
    const QString file = CopyFixture(QStringLiteral("Handwritten490") + ProjectEnding, folder);
    auto projekt = NewProjekt(file, Timeline);
    ASSERT_TRUE(projekt->OpenProjekt(&Timeline));

    // Tracks: the D-VEX class is not created, the wave track at address 12
    // lies outside the class's range.
    ASSERT_EQ(Timeline.FTracks.size(), 2u);
    EXPECT_EQ(Timeline.FTracks[0]->SpurControlClass(), FakeControlTrackClass());
    EXPECT_EQ(Timeline.FTracks[1]->FAddress, 1);
    EXPECT_EQ(Timeline.FTracks[1]->FExtra, QStringLiteral("0.5"));
    EXPECT_EQ(Timeline.HeaderPanelWidth(), 200) << "missing key keeps the current width";

    // The missing section and the unknown class are skipped and remembered.
    EXPECT_TRUE(projekt->ContainsUnknownCommands());
    TCommandListmanager* m = projekt->CommandListManager();
    EXPECT_EQ(m->CommandsCount(), 2);
    ASSERT_NE(m->CommandOfGUID(31), nullptr);
    EXPECT_EQ(static_cast<TFakeControlCommand*>(m->CommandOfGUID(31))->FText, QStringLiteral("Hall"));
    ASSERT_NE(m->CommandOfGUID(33), nullptr);
    EXPECT_EQ(m->CommandOfGUID(33)->ChannelNr(), 1);

    // Settings of 4.90: the grid is 1 s whatever is stored; rates clamped.
    const TProjectSettings& ps = Timeline.FSettings->ProjectSettings;
    EXPECT_DOUBLE_EQ(ps.Grid_Length, 10000000.0);
    EXPECT_DOUBLE_EQ(ps.Playbackrate_Min, 0.0);
    EXPECT_DOUBLE_EQ(ps.Playbackrate_Max, 1.0);
    EXPECT_EQ(projekt->ProjektLength(), 1200000000LL);

    // The project opens locked; the password kept in clear became a hash.
    ASSERT_EQ(Timeline.FPasswordsSeenWhenLocking.size(), 1);
    EXPECT_EQ(Timeline.FPasswordsSeenWhenLocking[0], QLatin1String(EditLockSentinel));
    EXPECT_EQ(Timeline.SpurBearbeitungsModus(), SBM_Locked);
    EXPECT_TRUE(IsPasswordHash(projekt->EnableEditPassword()));
    EXPECT_TRUE(projekt->VerifyEnableEditPassword(QStringLiteral("gala")));
    EXPECT_FALSE(projekt->VerifyEnableEditPassword(QStringLiteral("Gala")));

    // Saving asks before the unknown commands are dropped; the default answer
    // keeps the file.
    const QByteArray before = FileBytes(file);
    EXPECT_FALSE(projekt->SaveProjekt(&Timeline));
    EXPECT_EQ(FileBytes(file), before);
}

// The handwritten file cut off inside its last command and with garbage in
// the type of another: the open reports what it lost (a gap the save left
// for a deleted command is no loss) and what it does not load, and the save
// nobody answers writes the project beside the damaged file.
TEST_F(ProjektDateiTest, ACutFileWithGarbageIsReportedAndNotSavedOver) {
    const QString folder = Folder(QStringLiteral("damaged"));
    const QString file = CopyFixture(QStringLiteral("Handwritten490") + ProjectEnding, folder);
    QByteArray bytes = FileBytes(file);
    bytes.replace("Type=77", "Type=7?");
    bytes.truncate(bytes.indexOf("Volume=0.5\r\nCurve=2") + 8);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    auto projekt = NewProjekt(file, Timeline);
    ASSERT_TRUE(projekt->OpenProjekt(&Timeline));
    const TProjektLoadReport& r = projekt->LoadReport();
    EXPECT_TRUE(r.EndsMidLine);
    EXPECT_EQ(r.CommandSlots, 4);
    EXPECT_EQ(r.CommandsLoaded, 2);
    EXPECT_EQ(r.CommandsLost, 1);
    EXPECT_EQ(r.LostSections, QStringList{QStringLiteral("Command_2")});
    EXPECT_EQ(r.TrackSlots, 4);
    EXPECT_EQ(r.TracksLost, 0);
    EXPECT_EQ(r.TracksNotLoaded, (std::map<QString, int64_t>{{QStringLiteral("D-VEX"), 1}}));
    EXPECT_EQ(r.TracksOfUnknownKinds, 1) << "the wave track's address lies outside its range";
    EXPECT_TRUE(r.Damaged());
    EXPECT_EQ(projekt->DamagedFileName(), file);
    EXPECT_TRUE(r.LostText().contains(QStringLiteral("1 of 4 commands could not be read")));
    EXPECT_EQ(r.NotLoadedText(), QStringLiteral("1 D-VEX track and 1 track this program cannot show"));

    EXPECT_TRUE(projekt->SaveProjekt(&Timeline));
    EXPECT_EQ(FileBytes(file), bytes);
    const QString recovered = folder + QStringLiteral("/Handwritten490 (recovered)") + ProjectEnding;
    EXPECT_EQ(projekt->ProjektDateiName(), recovered);
    EXPECT_TRUE(QFileInfo::exists(recovered));
    EXPECT_TRUE(projekt->DamagedFileName().isEmpty());
}

namespace {

// What keeps a save from writing.
enum class TSaveFault { DiskFull, TargetRefusesReplace, SavingFileCannotBeCreated };

bool ProjektTestRefuseReplace(const QString&, TSectionFileSaveStep) {
    return false;
}

} // namespace

TEST_F(ProjektDateiTest, ASaveThatCannotWriteKeepsThePreviousFileAndReportsTheFailure) {
    for (TSaveFault fault :
         {TSaveFault::DiskFull, TSaveFault::TargetRefusesReplace, TSaveFault::SavingFileCannotBeCreated}) {
        SCOPED_TRACE(static_cast<int>(fault));
        const QString folder = Folder(QStringLiteral("fault%1").arg(static_cast<int>(fault)));
        const QString file = CopyFixture(QStringLiteral("Fixture") + ProjectEnding, folder);
        const QByteArray previous = FileBytes(file);
        TFakeMehrSpurControl timeline;
        timeline.FSettings->FMehrSpurControl = &timeline;
        auto projekt = NewProjekt(file, timeline);
        ASSERT_TRUE(projekt->OpenProjekt(&timeline));
        // Enough new content that it does not fit the limited file size.
        for (int i = 0; i < 400; ++i) {
            auto* c = NewCommand<TFakeControlCommand>(projekt->CommandListManager());
            c->SetAddress(3);
            c->SetStartZeit(100000000LL + i * 1000000LL);
            c->SetDauer(500000);
            c->FText = QStringLiteral("cue %1 with a longer text to fill the file").arg(i);
        }
        projekt->CommandListManager()->UpdateLists(false, true);
        projekt->SetFileDirty(true);

        bool saved = true;
        switch (fault) {
        case TSaveFault::DiskFull: {
            TFileSizeLimit limit(16 * 1024);
            saved = projekt->SaveProjekt(&timeline);
            break;
        }
        case TSaveFault::TargetRefusesReplace:
            SetSectionFileReplaceHookForTesting(&ProjektTestRefuseReplace);
            saved = projekt->SaveProjekt(&timeline);
            SetSectionFileReplaceHookForTesting(nullptr);
            break;
        case TSaveFault::SavingFileCannotBeCreated:
            ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("_Backup_Actual")));
            saved = projekt->SaveProjekt(&timeline);
            break;
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(FileBytes(file), previous);
        EXPECT_TRUE(projekt->FileDirty());
        // A backup made on the way is a copy of the previous file, never
        // its replacement.
        const QString backup = TVersions_Manager::BackupFileName(file, 0);
        if (QFileInfo::exists(backup)) {
            EXPECT_EQ(FileBytes(backup), previous);
        }
        if (fault != TSaveFault::TargetRefusesReplace) {
            EXPECT_FALSE(QFileInfo::exists(backup))
                << "backups rotate only after the new content is complete";
        }

        // Once writing works again the save goes through.
        QDir(file + QStringLiteral("_Backup_Actual")).removeRecursively();
        EXPECT_TRUE(projekt->SaveProjekt(&timeline));
        EXPECT_NE(FileBytes(file), previous);
        EXPECT_EQ(FileBytes(TVersions_Manager::BackupFileName(file, 0)), previous);
        EXPECT_FALSE(projekt->FileDirty());
        timeline.FProjekt = nullptr;
    }
}

// A command whose writing throws (no memory) fails the save, on the saving
// thread and on a worker building a batch: the file stays as it was, the
// project stays dirty, no hold is left and the next save goes through.
TEST_F(ProjektDateiTest, ASaveWhoseCommandThrowsWhileWritingFailsAndGivesEveryHoldBack) {
    for (const int workers : {0, 4}) {
        SCOPED_TRACE(workers);
        const QString file = Folder(QStringLiteral("throws%1").arg(workers)) + QStringLiteral("/Throws") + ProjectEnding;
        TFakeMehrSpurControl timeline;
        timeline.FSettings->FMehrSpurControl = &timeline;
        auto projekt = NewProjekt(file, timeline);
        TCommandListmanager* m = projekt->CommandListManager();
        TFakeControlCommand* failing = nullptr;
        // Several batches of 256, the failing command in the third.
        for (int i = 0; i < 1300; ++i) {
            auto* c = NewCommand<TFakeControlCommand>(m);
            c->SetAddress(0);
            c->SetStartZeit(100000000LL + int64_t(i) * 1000000LL);
            c->FNumber = i;
            if (i == 600)
                failing = c;
        }
        m->UpdateLists(false, true);
        SetProjektSaveWorkersForTesting(workers);
        ASSERT_TRUE(projekt->SaveProjekt(&timeline));
        const QByteArray previous = FileBytes(file);
        const QStringList files = QDir(QFileInfo(file).path()).entryList(QDir::Files);
        failing->FNumber = -1;
        failing->FThrowOnWrite = true;
        projekt->SetFileDirty(true);
        EXPECT_FALSE(projekt->SaveProjekt(&timeline));
        EXPECT_EQ(FileBytes(file), previous);
        EXPECT_TRUE(projekt->FileDirty());
        EXPECT_EQ(ProgramLocksHeldByThisThread(), 0);
        // No half-written file is left beside it.
        EXPECT_EQ(QDir(QFileInfo(file).path()).entryList(QDir::Files), files);
        failing->FThrowOnWrite = false;
        EXPECT_TRUE(projekt->SaveProjekt(&timeline));
        SetProjektSaveWorkersForTesting(-1);
        EXPECT_NE(FileBytes(file), previous);
        EXPECT_FALSE(projekt->FileDirty());
        timeline.FProjekt = nullptr;
    }
}

// Commands equal in start, channel and duration are saved in the order of
// their GUIDs, so saving the same project twice gives the same file; a GUID
// stored twice is renewed on loading, and a grid length that is not a
// number falls back to its default.
TEST_F(ProjektDateiTest, EqualCommandsAreSavedInOneOrderAndStoredDuplicatesAreRenewed) {
    const QString folder = Folder(QStringLiteral("equal"));
    const QString file = folder + QStringLiteral("/Equal") + ProjectEnding;
    {
        QStringList lines = {
            "[KTR Marlith 2 Multitrack Project]", "Version=5.30", "[GlobalMediaManager]", "Grid_Length=INF",
            "XFine_Length=NAN", "[Global_Settings]", "Length=600000000", "TrackCount=1", "[TrackInfos_0]",
            "Type=TControlSpurControl", "Address=0", "[Project_Globals]", "CommandCount=4"};
        // Stored newest first: GUID 7 and the second 5 would come first if the
        // order followed the place in memory.
        const int guids[] = {7, 5, 3, 5};
        for (int k = 0; k < 4; ++k)
            lines << QStringLiteral("[Command_%1]").arg(k) << QStringLiteral("Type=9")
                  << QStringLiteral("CommandGUID=%1").arg(guids[k]) << QStringLiteral("Address=0")
                  << QStringLiteral("StartTime=10000000") << QStringLiteral("Duration=5000000")
                  << QStringLiteral("Text=Cue %1").arg(k) << QStringLiteral("Number=%1").arg(k);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
    }

    auto saveAs = [&](TMehrSpurProjekt& Projekt, TFakeMehrSpurControl& Control, const QString& Name) {
        const QString target = folder + QLatin1Char('/') + Name + ProjectEnding;
        EXPECT_TRUE(Projekt.RenameProjekt(target));
        EXPECT_TRUE(Projekt.SaveProjekt(&Control));
        return WithoutSaveTime(ReadFileSections(target));
    };

    auto projekt = NewProjekt(file, Timeline);
    {
        TLogMark log;
        ASSERT_TRUE(projekt->OpenProjekt(&Timeline));
        EXPECT_TRUE(log.Since().contains(QStringLiteral("GUID[5] was stored twice")));
    }
    EXPECT_DOUBLE_EQ(Timeline.FSettings->ProjectSettings.Grid_Length, 10000000.0);
    TCommandListmanager* m = projekt->CommandListManager();
    ASSERT_EQ(m->CommandsCount(), 4);
    // The first command stored with the GUID keeps it.
    ASSERT_NE(m->CommandOfGUID(5), nullptr);
    EXPECT_EQ(static_cast<TFakeControlCommand*>(m->CommandOfGUID(5))->FText, QStringLiteral("Cue 1"));
    ASSERT_NE(m->CommandOfGUID(8), nullptr);
    EXPECT_EQ(static_cast<TFakeControlCommand*>(m->CommandOfGUID(8))->FText, QStringLiteral("Cue 3"));

    const QList<TFileSection> first = saveAs(*projekt, Timeline, QStringLiteral("First"));
    QStringList order;
    for (int k = 0; k < 4; ++k)
        order << SectionValue(first, QStringLiteral("Command_%1").arg(k), QStringLiteral("CommandGUID"));
    EXPECT_EQ(order, (QStringList{"3", "5", "7", "8"}));

    // Reopened (other addresses in memory) and saved again: the same file.
    for (int round = 0; round < 3; ++round) {
        TFakeMehrSpurControl timeline2;
        timeline2.FSettings->FMehrSpurControl = &timeline2;
        auto reopened = NewProjekt(folder + QStringLiteral("/First") + ProjectEnding, timeline2);
        ASSERT_TRUE(reopened->OpenProjekt(&timeline2));
        EXPECT_EQ(saveAs(*reopened, timeline2, QStringLiteral("Again%1").arg(round)), first) << round;
        timeline2.FProjekt = nullptr;
    }
}

namespace {
QStringList ProjektDateiBoxCaptions;
int ProjektDateiAnswerYes(const QString&, const QString& Caption, uint32_t, int) {
    ProjektDateiBoxCaptions.append(Caption);
    return IDYES;
}
} // namespace

TEST_F(ProjektDateiTest, AProjectWhoseSaveFailsStaysOpenAndAnUnattendedCloseKeepsEveryEditInARecoveryCopy) {
    const QString folder = Folder(QStringLiteral("closing"));
    const QString file = CopyFixture(QStringLiteral("Fixture") + ProjectEnding, folder);
    const QByteArray previous = FileBytes(file);
    auto projekt = NewProjekt(file, Timeline);
    ASSERT_TRUE(projekt->OpenProjekt(&Timeline));
    for (int i = 0; i < 40; ++i) {
        auto* c = NewCommand<TFakeControlCommand>(projekt->CommandListManager());
        c->SetAddress(3);
        c->SetStartZeit(100000000LL + i * 1000000LL);
        c->SetDauer(500000);
        c->FText = QStringLiteral("edit %1").arg(i);
    }
    projekt->CommandListManager()->UpdateLists(false, true);
    projekt->SetFileDirty(true);
    // The saving file cannot be created: every save fails.
    ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("_Backup_Actual")));

    ProjektDateiBoxCaptions.clear();
    SetMessageBoxHook(&ProjektDateiAnswerYes);
    bool canClose = true;
    projekt->CloseQuery(canClose);
    EXPECT_FALSE(canClose) << "a close that would lose the edits is refused";
    EXPECT_EQ(ProjektDateiBoxCaptions,
              QStringList({QStringLiteral("[Fixture") + ProjectEnding + QStringLiteral("] modified"),
                           QStringLiteral("Program error")}));
    EXPECT_TRUE(projekt->FileDirty());
    EXPECT_EQ(FileBytes(file), previous);

    // Shut down unattended: nobody is asked, the project file stays as it
    // was and the edits are in the newest backup.
    Services.FUnattended = true;
    ProjektDateiBoxCaptions.clear();
    canClose = true;
    projekt->CloseQuery(canClose);
    Services.FUnattended = false;
    SetMessageBoxHook(nullptr);
    EXPECT_TRUE(canClose);
    EXPECT_TRUE(ProjektDateiBoxCaptions.isEmpty());
    EXPECT_EQ(FileBytes(file), previous);
    const QString recovery = TVersions_Manager::BackupFileName(file, 0);
    ASSERT_TRUE(QFileInfo::exists(recovery));
    EXPECT_FALSE(QFileInfo::exists(recovery + QStringLiteral("_Backup_Actual")));

    const QList<TFileSection> kept = ReadFileSections(recovery);
    TFakeMehrSpurControl timeline2;
    timeline2.FSettings->FMehrSpurControl = &timeline2;
    auto reopened = NewProjekt(recovery, timeline2);
    ASSERT_TRUE(reopened->OpenProjekt(&timeline2));
    EXPECT_EQ(reopened->CommandListManager()->CommandsCount(), 47);
    timeline2.FProjekt = nullptr;
    reopened.reset();

    // What a successful save writes is what the recovery copy holds.
    ASSERT_TRUE(QDir(file + QStringLiteral("_Backup_Actual")).removeRecursively());
    ASSERT_TRUE(projekt->SaveProjekt(&Timeline));
    EXPECT_EQ(CommandsByGUID(kept), CommandsByGUID(ReadFileSections(file)));
    EXPECT_EQ(WithoutSaveTime(WithoutCommands(kept)), WithoutSaveTime(WithoutCommands(ReadFileSections(file))));
}

namespace {

std::atomic<int> ProjektDateiEscapeQueries{0};
std::atomic<int> ProjektDateiEscapeAt{0};
int16_t ProjektDateiEscapeOnce(int Key) {
    if (Key != 0x1B)
        return 0;
    return ++ProjektDateiEscapeQueries == ProjektDateiEscapeAt.load() ? int16_t(1) : int16_t(0);
}

struct TProjektDateiAsked {
    QString Caption;
    int LocksHeld = -1;
};
std::vector<TProjektDateiAsked> ProjektDateiAsked;
int ProjektDateiAnswer = IDNO;
int ProjektDateiRecordAndAnswer(const QString&, const QString& Caption, uint32_t, int) {
    ProjektDateiAsked.push_back({Caption, ProgramLocksHeldByThisThread()});
    return ProjektDateiAnswer;
}

} // namespace

// Escape while the commands of a show are read, opened without a caller that
// asks: the reading gives its locks back and asks "Abort loading ?"; No goes
// on where it stopped and reads the show whole, Yes ends the open with what
// was read so far.
TEST_F(ProjektDateiTest, EscapeWhileReadingAsksWithNoLockHeldAndTheReadingGoesOnOrEnds) {
    const QString folder = Folder(QStringLiteral("escape"));
    const QString file = CopyFixture(QStringLiteral("Fixture") + ProjectEnding, folder);
    int64_t whole = 0;
    {
        auto projekt = NewProjekt(file, Timeline);
        ASSERT_TRUE(projekt->OpenProjekt(&Timeline));
        whole = projekt->LoadReport().CommandsLoaded;
        ASSERT_GE(whole, 2) << "the fixture is meant to hold several commands";
    }
    const bool wasActive = ApplicationActive.exchange(true);
    SetAsyncKeyStateHook(&ProjektDateiEscapeOnce);
    SetMessageBoxHook(&ProjektDateiRecordAndAnswer);
    struct TRestore {
        bool WasActive;
        ~TRestore() {
            SetMessageBoxHook(nullptr);
            SetAsyncKeyStateHook(nullptr);
            ApplicationActive.store(WasActive);
        }
    } restore{wasActive};
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "answered Yes" : "answered No");
        ProjektDateiAsked.clear();
        ProjektDateiAnswer = answer;
        // Pressed after the first command: the two queries before the
        // reading clear what was pressed before.
        ProjektDateiEscapeQueries = 0;
        ProjektDateiEscapeAt = 3;
        TFakeMehrSpurControl timeline;
        auto projekt = NewProjekt(file, timeline);
        const bool opened = projekt->OpenProjekt(&timeline);
        ASSERT_EQ(ProjektDateiAsked.size(), 1u);
        EXPECT_EQ(ProjektDateiAsked[0].Caption, QStringLiteral("You pressed ESC"));
        EXPECT_EQ(ProjektDateiAsked[0].LocksHeld, 0) << "the question was asked under a program lock";
        EXPECT_FALSE(MehrSpurProjekt_OpenRunning());
        if (answer == IDNO) {
            EXPECT_TRUE(opened);
            EXPECT_EQ(projekt->LoadReport().CommandsLoaded, whole);
            EXPECT_EQ(projekt->CommandListManager()->CommandsCount(), whole);
        } else {
            EXPECT_FALSE(opened);
            EXPECT_EQ(projekt->LoadReport().CommandsLoaded, 1);
        }
        EXPECT_FALSE(projekt->IsLoadingCommands());
    }
}

// A save whose commands' sections are built on several threads writes the
// file the saving thread writes alone, with the same log lines in the same
// order, also where a command wrote another section last (the batch after
// it then goes through the saving thread).
TEST_F(ProjektDateiTest, ASaveBuiltOnSeveralThreadsWritesWhatOneThreadWrites) {
    const QString file = Folder(QStringLiteral("threads")) + QStringLiteral("/Threads") + ProjectEnding;
    TFakeMehrSpurControl timeline;
    timeline.FSettings->FMehrSpurControl = &timeline;
    auto projekt = NewProjekt(file, timeline);
    TCommandListmanager* m = projekt->CommandListManager();
    constexpr int Count = 1300;
    ASSERT_TRUE(m->Enter_CS_CommandListManager(true));
    m->SetUpdateCommands_Mode(false);
    for (int i = 0; i < Count; ++i) {
        // Batches (of 256) that end in the shared section, and the first
        // command of the next one goes on in it (no new header).
        TFakeControlCommand* c = nullptr;
        if (i == 255 || i == 256 || i == 767 || i == 768) {
            auto* shared = NewCommand<TSecondSectionCommand>(m);
            shared->SharedFirst = i % 256 == 0;
            c = shared;
        } else {
            c = NewCommand<TFakeControlCommand>(m);
        }
        c->SetAddress(0);
        c->SetStartZeit(100000000LL + int64_t(i) * 1000000LL);
        c->SetDauer(500000);
        c->FText = QStringLiteral("cue %1\r\n= second line").arg(i);
        c->FNumber = i;
    }
    m->SetUpdateCommands_Mode(true);
    m->Leave_CS_CommandListManager(true);
    ASSERT_EQ(m->CommandsCount(), Count);
    // The first save tells the devices of the new commands; the two
    // compared find the show as it is.
    ASSERT_TRUE(projekt->SaveProjekt(&timeline));

    const auto save = [&](int Workers, int64_t& Pieces) {
        TLogCapture log;
        SetProjektSaveWorkersForTesting(Workers);
        EXPECT_TRUE(projekt->SaveProjekt(&timeline));
        SetProjektSaveWorkersForTesting(-1);
        Pieces = ProjektSavePiecesForTesting();
        QStringList lines;
        for (const QString& line : log.Lines())
            if (!line.contains(QLatin1String("Saving project")))
                lines << line;
        return std::pair{WithoutSaveTime(ReadFileSections(file)), lines};
    };
    int64_t pieces = -1, none = -1;
    const auto threaded = save(4, pieces);
    const auto plain = save(0, none);
    EXPECT_EQ(none, 0);
    // Six batches: the two after a second section are not taken from their
    // workers.
    EXPECT_GT(pieces, 0);
    EXPECT_LE(pieces, 4);
    EXPECT_TRUE(threaded.first == plain.first);
    EXPECT_EQ(threaded.second, plain.second);
    EXPECT_EQ(SectionValue(plain.first, QStringLiteral("Project_Globals"), QStringLiteral("CommandCount")),
              QString::number(Count));
    int shared = 0;
    for (const TFileSection& section : plain.first)
        shared += section.first == QLatin1String("Shared") ? 1 : 0;
    EXPECT_EQ(shared, 2);
    timeline.FProjekt = nullptr;
}
