// The project document: identity, length rule, dirty state across threads,
// the close question, a new project and what the open refuses.

#include "model/ProjektFakes.h"
#include "core/Datei_Stream.h"
#include "core/MainThread.h"
#include "core/MessageBox.h"
#include "core/Versions_Manager.h"
#include "model/project/Undo_Manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <thread>

using namespace marlith;
using namespace marlith::test;

// Drives TMehrSpurProjekt against a fake timeline and fake services, then checks what it left in
// them, in its own state and on disk. Services, FakeNewMPAnswer and BoxAnswer are state outside
// the project, so a test sets them before the call that is to see them. Message boxes are answered
// through a hook that lasts as long as a TBoxScope. Tests that make a timeline of their own clear
// its FProjekt before the scope ends, because the project declared after it is destroyed first.
class ProjektTest : public TProjektTest {};

namespace {

// Lengths are multiples of this and need 64 bits: ten minutes is 6,000,000,000, and four minutes
// already exceed the range of int32_t.
constexpr int64_t Minute = 600000000LL;

// Answers every message box with a fixed answer and counts the questions.
struct TBoxAnswer {
    int Answer = IDYES;
    int Asked = 0;
    QString LastCaption;
};
// The hook is a plain function without captures, so answer and counters sit in one static that
// both the hook and the tests can reach. They outlive a TBoxScope and keep their values until the
// next one is constructed.
TBoxAnswer& BoxAnswer() {
    static TBoxAnswer a;
    return a;
}
int ProjektTestMessageBox(const QString&, const QString& Caption, uint32_t, int) {
    ++BoxAnswer().Asked;
    BoxAnswer().LastCaption = Caption;
    return BoxAnswer().Answer;
}

// Does not nest: the destructor sets the hook to null instead of the one before it, and the
// constructor overwrites the shared counters. Use one scope at a time.
class TBoxScope {
public:
    explicit TBoxScope(int Answer) {
        BoxAnswer() = TBoxAnswer{Answer, 0, QString()};
        SetMessageBoxHook(&ProjektTestMessageBox);
    }
    ~TBoxScope() { SetMessageBoxHook(nullptr); }
};

} // namespace

TEST_F(ProjektTest, ProjectsCountTheirIDsAndStartTenMinutesLong) {
    // Must be read before a is constructed, since each construction takes the next number.
    const int32_t next = MehrSpurProjekt_PeekNextProjectID();
    TMehrSpurProjekt a(nullptr);
    TMehrSpurProjekt b(nullptr);
    EXPECT_EQ(a.ProjectID(), next);
    EXPECT_EQ(b.ProjectID(), next + 1);
    EXPECT_EQ(b.ProjectIDString(), QString::number(next + 1));
    EXPECT_EQ(a.ProjektLength(), 10 * Minute);
    EXPECT_FALSE(a.FileDirty());
}

// With E as the end of the last command, or 0 without one, the lower bound is E plus one minute
// and the upper bound is the larger of ten minutes and twice the lower bound. For E = 30 minutes
// that gives 31 and 62, so 90 becomes 62; for E = 2 it gives 3 and 10, so 1 becomes 3 and 20
// becomes 10.
TEST_F(ProjektTest, TheLengthStaysAMinuteBeyondTheLastCommandAndAtMostTwiceThatOrTenMinutes) {
    struct TCase {
        int64_t LastEnd; // end of the last command, -1: no command
        int64_t Set;
        int64_t Expected;
    };
    const TCase cases[] = {
        {-1, 0, Minute},                         // 0 gives 1, then one minute beyond 0
        {-1, -5, Minute},                        // negative likewise
        {30 * Minute, 90 * Minute, 62 * Minute}, // cut to twice 31 minutes
        {2 * Minute, 8 * Minute, 8 * Minute},    // within the 10-minute bound
        {2 * Minute, 1 * Minute, 3 * Minute},    // raised to the end plus a minute
        {2 * Minute, 20 * Minute, 10 * Minute},  // cut to 10 minutes
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Set);
        TFakeMehrSpurControl timeline;
        auto p = NewProjekt(QStringLiteral("/shows/Length.mp"), timeline);
        if (c.LastEnd >= 0) {
            auto* cmd = NewCommand<TFakeControlCommand>(p->CommandListManager());
            cmd->SetAddress(0);
            // Start plus the duration of 1000 set below ends exactly at LastEnd. A row with a
            // command needs a LastEnd of at least 1000, or the start would be negative.
            cmd->SetStartZeit(c.LastEnd - 1000);
            cmd->SetDauer(1000);
            p->CommandListManager()->UpdateLists(false, true);
        }
        p->SetProjektLength(c.Set);
        EXPECT_EQ(p->ProjektLength(), c.Expected);
        EXPECT_EQ(timeline.ScrollBarMax(), c.Expected) << "the timeline follows the length";
        EXPECT_EQ(timeline.FSettings->ProjectLength, c.Expected);
        // Cleared while p still lives: p is destroyed before timeline, which would otherwise be
        // left pointing at a deleted project.
        timeline.FProjekt = nullptr;
    }
}

TEST_F(ProjektTest, DirtyStateIsToldOnTheMainThreadAndFlaggedFromOthers) {
    auto p = NewProjekt(QStringLiteral("/shows/Dirty.mp"), Timeline);
    int told = 0;
    p->OnFileDirtyChanged = [&told](TMehrSpurProjekt*) { ++told; };
    p->SetFileDirty(true);
    p->SetFileDirty(true);
    EXPECT_EQ(told, 1) << "only a change is told";
    // This is a real change, true to false, yet the callback count must stay at 1. A change from
    // another thread is expected to show in NeedsDisplayTitel instead. The join comes before the
    // checks so that they read the finished result.
    std::thread other([&p] { p->SetFileDirty(false); });
    other.join();
    EXPECT_FALSE(p->FileDirty());
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(p->CommandListManager()->NeedsDisplayTitel.load());
}

TEST_F(ProjektTest, TheCloseQuestionSavesAsksOrClosesAsTheSituationSays) {
    struct TCase {
        const char* What;
        bool Visible;
        bool NetClient;
        bool OpenedAsClient; // opened while the program was a show-network client
        bool Unattended;
        bool RecoveryBlocked; // the recovery copy cannot be written
        // Rows that expect no question still carry IDYES; for them the check on Asked is what
        // reveals a box that was shown after all.
        int Answer;
        bool ExpectCanClose;
        bool ExpectAsked;
        bool ExpectSaved;
        bool ExpectRecovery;
    };
    // Read together, the rows give an order of decisions. A project opened as a client in a
    // program that is still one closes with no question, save or recovery copy. Otherwise an
    // unattended shutdown closes whether or not the recovery copy succeeds. Otherwise a hidden
    // window, or a program that has since become a client, closes only if the recovery copy was
    // written. What remains asks the user.
    const TCase cases[] = {
        {"Yes saves", true, false, false, false, false, IDYES, true, true, true, false},
        {"No closes without saving", true, false, false, false, false, IDNO, true, true, false, false},
        {"Cancel keeps the project open", true, false, false, false, false, IDCANCEL, false, true, false, false},
        {"a hidden main window keeps the edits in a recovery copy", false, false, false, false, false, IDYES, true,
         false, false, true},
        {"a hidden main window without a recovery copy keeps the project open", false, false, false, false, true,
         IDYES, false, false, false, false},
        {"an unattended shutdown closes without overwriting the file", true, false, false, true, false, IDYES, true,
         false, false, true},
        {"an unattended shutdown closes even without a recovery copy", true, false, false, true, true, IDYES, true,
         false, false, false},
        {"a show-network client never saves", true, true, true, false, false, IDYES, true, false, false, false},
        {"a show-network client never saves when shut down unattended", true, true, true, true, false, IDYES, true,
         false, false, false},
        {"a show-network client never saves behind a hidden main window", false, true, true, false, false, IDYES,
         true, false, false, false},
        {"a project opened before the program became a show-network client keeps the edits in a recovery copy",
         true, true, false, false, false, IDYES, true, false, false, true},
        {"a project opened before the program became a show-network client stays open without a recovery copy",
         true, true, false, false, true, IDYES, false, false, false, false},
        {"a project opened as a client whose program is no client any more asks", true, false, true, false, false,
         IDNO, true, true, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // The rows use the same file name and need a folder without leftovers: the first row saves
        // the file, and the second expects it to be absent.
        const QString file =
            Folder(QStringLiteral("close")) + QStringLiteral("/Close.KTR_Project_Quovanta_Veldt");
        const QString recovery = TVersions_Manager::BackupFileName(file, 0);
        if (c.RecoveryBlocked) {
            // A folder now occupies this name, and a file cannot be written over a folder; that is
            // how the row makes the recovery copy fail.
            ASSERT_TRUE(QDir().mkpath(recovery + QStringLiteral("_Backup_Actual")));
        }
        TFakeMehrSpurControl timeline;
        auto p = NewProjekt(file, timeline);
        // Set before opening because the project takes its client mode from this moment, as the
        // assert below confirms. The flag is set again after opening, which lets a row have a
        // project and a program that disagree, such as opened as a client but no client at
        // closing.
        Services.FNetClient = c.OpenedAsClient;
        ASSERT_TRUE(p->OpenProjekt(&timeline));
        ASSERT_EQ(p->KTR_NET_Client_Mode(), c.OpenedAsClient);
        // Every row starts its close with unsaved edits. The last check relies on it: after No,
        // Cancel or a mere recovery copy the flag must still be set.
        p->SetFileDirty(true);
        Services.FMainWindowVisible = c.Visible;
        Services.FNetClient = c.NetClient;
        Services.FUnattended = c.Unattended;
        TBoxScope box(c.Answer);
        // Starts as true, so a row that expects false passes only if CloseQuery itself refuses.
        bool canClose = true;
        p->CloseQuery(canClose);
        EXPECT_EQ(canClose, c.ExpectCanClose);
        EXPECT_EQ(BoxAnswer().Asked > 0, c.ExpectAsked);
        EXPECT_EQ(QFile::exists(file), c.ExpectSaved);
        EXPECT_EQ(QFileInfo(recovery).isFile(), c.ExpectRecovery);
        EXPECT_EQ(p->FileDirty(), !c.ExpectSaved) << "only a save over the file makes the project clean";
        timeline.FProjekt = nullptr;
    }
    Services = TProjektFakeServices();
}

TEST_F(ProjektTest, OpeningANameWithoutFileSetsUpANewProjectWithTheChosenTracks) {
    const QString file = Folder(QStringLiteral("new")) + QStringLiteral("/New.KTR_Project_Quovanta_Veldt");
    // Three different counts, so a mix-up between track kinds would change the layout: one control
    // track at index 0, waves at 1 to 3, objects at 4 and 5.
    FakeNewMPAnswer().Settings.AnzNewWaveTracks = 3;
    FakeNewMPAnswer().Settings.AnzNewControlTracks = 1;
    FakeNewMPAnswer().Settings.AnzNewQuovantaObjectTracks = 2;
    auto p = NewProjekt(file, Timeline);
    ASSERT_TRUE(p->OpenProjekt(&Timeline));
    EXPECT_EQ(FakeNewMPAnswer().Asked, 1);
    EXPECT_EQ(FakeNewMPAnswer().LocksHeldWhenAsked, 0) << "the question waited under the project's locks";
    // Control, three wave tracks (unmuted), the Quovanta global track is not a
    // class of the fake timeline, two object tracks.
    ASSERT_EQ(Timeline.FTracks.size(), 6u);
    EXPECT_EQ(Timeline.FTracks[0]->SpurControlClass(), FakeControlTrackClass());
    EXPECT_EQ(Timeline.FTracks[3]->SpurControlClass(), FakeWaveTrackClass());
    // Addresses count from 0 within each track class, not over the whole timeline: index 3 is the
    // third wave track and so has address 2.
    EXPECT_EQ(Timeline.FTracks[3]->Address(), 2);
    EXPECT_EQ(Timeline.FTracks[5]->SpurControlClass(), FakeObjectTrackClass());
    EXPECT_EQ(Timeline.FTracks[5]->Address(), 1);
    EXPECT_EQ(Services.FUnmuted, (QList<int32_t>{0, 1, 2}));
    // Opening replaces the ten minutes a new object starts with. Without commands the result is
    // the lowest length allowed, one minute.
    EXPECT_EQ(p->ProjektLength(), Minute);
    EXPECT_TRUE(Timeline.Visible());
    EXPECT_FALSE(QFile::exists(file)) << "nothing is written until the project is saved";
    Timeline.FProjekt = nullptr;

    // Without OK the new project stays empty.
    TFakeMehrSpurControl timeline2;
    // The track counts set above stay in the answer, so the empty timeline below shows that
    // Confirm alone decides whether they are used. Opening still succeeds.
    FakeNewMPAnswer().Confirm = false;
    auto q = NewProjekt(Folder(QStringLiteral("new2")) + QStringLiteral("/Empty.mp"), timeline2);
    ASSERT_TRUE(q->OpenProjekt(&timeline2));
    EXPECT_TRUE(timeline2.FTracks.empty());
    timeline2.FProjekt = nullptr;
}

TEST_F(ProjektTest, AFileThatIsThereButCannotBeReadIsNotOpenedAsANewProject) {
    const QString folder = Folder(QStringLiteral("locked"));
    const QString file = CopyFixture(QStringLiteral("Fixture.KTR_Project_Quovanta_Veldt"), folder);
    // Another writer holds the file.
    TZRLFileStream writer(file, fmOpenReadWrite);
    // Without this hold the file would be an ordinary readable project and the refusal below would
    // prove nothing. The writer stays open until the test ends.
    ASSERT_TRUE(writer.IsOpen());
    auto p = NewProjekt(file, Timeline);
    EXPECT_FALSE(p->OpenProjekt(&Timeline));
    EXPECT_EQ(FakeNewMPAnswer().Asked, 0);
    Timeline.FProjekt = nullptr;
}

TEST_F(ProjektTest, AFileThatIsNotAProjectIsReadOnlyWhenTheUserSaysSo) {
    const QString file = Folder(QStringLiteral("text")) + QStringLiteral("/Notes.KTR_Project_Quovanta_Veldt");
    {
        // The inner block closes the file before any project opens it, so the content is flushed
        // and no handle of the test's own is in the way.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Something]\r\nTrackCount=3\r\n");
    }
    for (int answer : {IDNO, IDYES}) {
        TFakeMehrSpurControl timeline;
        auto p = NewProjekt(file, timeline);
        TBoxScope box(answer);
        EXPECT_TRUE(p->OpenProjekt(&timeline));
        // TBoxScope emptied the caption for this round, so a match proves that the question was
        // asked now and not in the round before.
        EXPECT_EQ(BoxAnswer().LastCaption, QStringLiteral("Confirm action"));
        EXPECT_TRUE(timeline.Visible());
        timeline.FProjekt = nullptr;
    }
    // A show-network client reads nothing and asks nothing.
    Services.FNetClient = true;
    TFakeMehrSpurControl timeline;
    auto p = NewProjekt(file, timeline);
    TBoxScope box(IDYES);
    EXPECT_TRUE(p->OpenProjekt(&timeline));
    EXPECT_EQ(BoxAnswer().Asked, 0);
    timeline.FProjekt = nullptr;
    Services.FNetClient = false;
}

TEST_F(ProjektTest, SavingABackupFileSavesUnderTheProjectEndingAndRenamesTheProject) {
    const QString folder = Folder(QStringLiteral("backup"));
    const QString fixture = CopyFixture(QStringLiteral("Fixture.KTR_Project_Quovanta_Veldt"), folder);
    const QString backup = fixture + QStringLiteral("_Backup_1");
    // After the rename only the backup name exists, so the fixture name found at the end can only
    // come from the save.
    ASSERT_TRUE(QFile::rename(fixture, backup));
    auto p = NewProjekt(backup, Timeline);
    ASSERT_TRUE(p->OpenProjekt(&Timeline));
    ASSERT_TRUE(p->SaveProjekt(&Timeline));
    EXPECT_EQ(p->ProjektDateiName(), fixture);
    EXPECT_TRUE(QFile::exists(fixture));
    EXPECT_EQ(Services.FClosedSheets, QStringList{fixture});
    // Compares the number of sections, not their content. The backup must still be there to be
    // read, so saving may not move or delete it.
    EXPECT_EQ(ReadFileSections(fixture).size(), ReadFileSections(backup).size());
    Timeline.FProjekt = nullptr;
}
