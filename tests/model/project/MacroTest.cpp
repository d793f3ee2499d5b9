// Macro files: what a saved macro holds, where a loaded one lands, and the
// macros that must insert nothing.

#include "model/ProjektFakes.h"
#include "model/SceneFakes.h"
#include "core/HeldProgramLocks.h"
#include "core/MessageBox.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <condition_variable>
#include <set>
#include <thread>
#include <vector>

using namespace marlith;
using namespace marlith::test;

namespace {

// Times count in steps of 100 ns, so 10,000,000 of them make one second. The macro files written
// below carry the same unit in StartTime and Duration.
constexpr int64_t MacroSecond = 10000000LL;

// One entry is added to each list per box, so index i of all three describes the same box.
struct TMacroBoxes {
    QStringList Captions;
    QStringList Texts;
    // The program locks the showing thread held at each box.
    std::vector<int> LocksHeld;
};
// The hook is a plain function with no object passed to it, so its records live in a static. They
// outlast a test and have to be reset by assigning a fresh TMacroBoxes.
TMacroBoxes& MacroBoxes() {
    static TMacroBoxes b;
    return b;
}
// Stands in for the real message box and answers at once, so a test never waits for a click.
int MacroTestMessageBox(const QString& Text, const QString& Caption, uint32_t, int) {
    MacroBoxes().Captions.append(Caption);
    MacroBoxes().Texts.append(Text);
    // The count has to be taken inside the hook and on its thread. Once LoadMacro or SaveMacro has
    // returned, it would no longer tell what was held while the box was up.
    MacroBoxes().LocksHeld.push_back(ProgramLocksHeldByThisThread());
    return IDOK;
}

// Writes a macro file by hand (8-bit, CR LF): the header, the globals and
// one section per entry.
void WriteMacroFile(const QString& FileName, const QString& Version, const QStringList& Globals,
                    const QList<QStringList>& Entries) {
    // These four lines come before the caller's globals, which therefore land in the
    // [Macro_Globals] section, as does the CommandCount line that follows them.
    QStringList lines{QStringLiteral("[KTR Marlith 2 Multitrack Project]"),
                      QStringLiteral("Version=") + Version, QStringLiteral("Filetype=Macro"),
                      QStringLiteral("[Macro_Globals]")};
    lines += Globals;
    lines.append(QStringLiteral("CommandCount=%1").arg(Entries.size()));
    // Sections are numbered from 0, so three entries give CommandCount=3 and CmdNr_0 to CmdNr_2.
    // With no entries the file ends after CommandCount=0.
    for (qsizetype i = 0; i < Entries.size(); ++i) {
        lines.append(QStringLiteral("[CmdNr_%1]").arg(i));
        lines += Entries[i];
    }
    QFile f(FileName);
    // A failed ASSERT returns from this helper only. The calling test runs on and then fails at
    // its own checks, because the file was not written.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The data is flushed when f is destroyed at the end of this function, so a caller can load
    // the file straight afterwards.
    f.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
}

// Entries built here differ in address and start alone; Start is in the units of MacroSecond.
// Duration and text are fixed because no test compares them.
QStringList MacroControlEntry(int Address, int64_t Start) {
    return {QStringLiteral("Type=9"), QStringLiteral("Address=%1").arg(Address),
            QStringLiteral("StartTime=%1").arg(Start), QStringLiteral("Duration=0"),
            QStringLiteral("Text=x")};
}

// Holds the command-list lock shared on a thread of its own.
class TMacroLockHolder {
public:
    // Returns only after the other thread's request for the lock has been answered, so the test
    // cannot run ahead of it.
    explicit TMacroLockHolder(TCommandListmanager* M) {
        // The thread is started in the body, not in the initializer list: fThread is declared
        // first, and a thread started there could use fLock and fChanged before they are
        // constructed.
        fThread = std::thread([this, M] {
            const bool granted = M->Enter_CS_CommandListManager(false);
            std::unique_lock l(fLock);
            // Set whether or not the lock was granted, so that the constructor comes back in both
            // cases; only the local variable granted knows the answer.
            fHolding = true;
            fChanged.notify_all();
            // Waiting gives fLock up, which lets the constructor see fHolding and the destructor
            // set fRelease. The predicate also covers a release that comes before this wait
            // begins.
            fChanged.wait(l, [this] { return fRelease; });
            l.unlock();
            // The lock is left on the thread that entered it, and only if the request was granted.
            if (granted)
                M->Leave_CS_CommandListManager(false);
        });
        std::unique_lock l(fLock);
        fChanged.wait(l, [this] { return fHolding; });
    }
    // Joining makes the end of the holder's scope the point where the command-list lock has been
    // given back; code after that scope can count on it.
    ~TMacroLockHolder() {
        {
            // The flag changes under fLock. Otherwise the notification could fall between the
            // thread's check of fRelease and its going to sleep, and join would wait forever.
            std::lock_guard l(fLock);
            fRelease = true;
        }
        fChanged.notify_all();
        fThread.join();
    }

private:
    std::thread fThread;
    std::mutex fLock;
    std::condition_variable fChanged;
    bool fHolding = false;
    bool fRelease = false;
};

} // namespace

class MacroTest : public TProjektTest {
protected:
    void SetUp() override {
        TProjektTest::SetUp();
        // Boxes recorded by an earlier test in the same process would otherwise be counted in this
        // one.
        MacroBoxes() = TMacroBoxes();
        SetMessageBoxHook(&MacroTestMessageBox);
        Dir = Folder(QStringLiteral("macros"));
        // Source and Target get a timeline each, so commands and tracks of the one do not show up
        // in the other.
        Source = NewProjekt(Dir + QStringLiteral("/Source.mp"), SourceTimeline);
        Target = NewProjekt(Dir + QStringLiteral("/Target.mp"), Timeline);
    }
    // Both projects are destroyed before the base class tears down. SourceTimeline is a member and
    // lives longer than its project, so its FProjekt is cleared by hand.
    void TearDown() override {
        SetMessageBoxHook(nullptr);
        Source.reset();
        Target.reset();
        SourceTimeline.FProjekt = nullptr;
        // One test registers a conversion that is a local variable of its own. Taking it out here
        // also covers the case where a failed ASSERT ends that test early.
        SetQuovantaCommandConversion(nullptr);
        TProjektTest::TearDown();
    }

    // Groups keep the order of the list: {5, 7} makes GroupIDs(0) 5 and GroupIDs(1) 7. The
    // returned pointer is for selecting or checking the command; the tests do not delete it.
    TFakeControlCommand* AddControl(TMehrSpurProjekt& P, int32_t Address, int64_t Start,
                                    std::initializer_list<int32_t> Groups) {
        auto* c = NewCommand<TFakeControlCommand>(P.CommandListManager());
        c->SetAddress(Address);
        c->SetStartZeit(Start);
        for (int32_t g : Groups)
            c->AddGroupID(g);
        return c;
    }

    // The living commands of a project: "address start groups", sorted.
    static QStringList Commands(TMehrSpurProjekt& P) {
        TCommandListmanager* m = P.CommandListManager();
        // Brings the manager's lists up to date first, so that commands added since the last
        // update are seen by the walk.
        m->UpdateLists(false, true);
        QStringList result;
        TCustomCommand* last = nullptr;
        // Commands() hands out the command at index i through last and ends the loop by returning
        // false past the last one.
        for (int32_t i = 0; m->Commands(i, last); ++i) {
            // Dividing as double keeps fractions of a second: 15,000,000 prints as 1.5s, where an
            // integer division would give 1s.
            QString text = QStringLiteral("%1@%2 %3s")
                               .arg(last->CommandClass()->ClassName())
                               .arg(last->Address())
                               .arg(double(last->StartZeit()) / MacroSecond);
            // Groups are printed in slot order and not sorted, so a load that swapped a command's
            // groups would change the text.
            for (int32_t g = 0; g < last->GroupIDCount(); ++g)
                text += QStringLiteral(" g%1").arg(last->GroupIDs(g));
            result.append(text);
        }
        // Sorting frees the comparisons from the order in which the manager lists its commands. It
        // goes by text, so a command at 10s comes before one at 2s.
        result.sort();
        return result;
    }

    TSpurControlView* Track(TSpurControlClass Class, int32_t Address) {
        return Timeline.TrackOfClassAndAddress(Class, Address, true);
    }

    QString Dir;
    TFakeMehrSpurControl SourceTimeline;
    std::unique_ptr<TMehrSpurProjekt> Source;
    std::unique_ptr<TMehrSpurProjekt> Target;
};

// Saving subtracts the lowest selected group: 5 and 7 become 0 and 2. The target's highest group
// is 9, so loading adds 10 and yields 10 and 12. Times shift alike: the earliest command, at 2 s,
// goes to the destination at 10 s, and those at 3 s and 5 s go to 11 s and 13 s.
TEST_F(MacroTest, GroupsAreStoredRelativeAndLandAboveTheProjectsGroupsAtTheDestination) {
    struct TCase {
        const char* Name;
        TSpurControlClass TrackClass;
        int32_t DestAddress;
        int32_t ExpectedAddress;
    };
    // On a control track the commands move from address 1 to the destination address 2. On a wave
    // track the address 5 belongs to another kind of track, and the control commands stay at 1.
    for (const TCase& c : {TCase{"same track kind", FakeControlTrackClass(), 2, 2},
                           TCase{"other track kind", FakeWaveTrackClass(), 5, 1}}) {
        SCOPED_TRACE(c.Name);
        // Each case starts with new timelines and projects. Commands left by the first case would
        // raise the target's highest group above 9 and spoil the expected numbers.
        TFakeMehrSpurControl sourceTimeline;
        TFakeMehrSpurControl targetTimeline;
        auto source = NewProjekt(Dir + QStringLiteral("/S.mp"), sourceTimeline);
        auto target = NewProjekt(Dir + QStringLiteral("/T.mp"), targetTimeline);
        TCommandListmanager* sm = source->CommandListManager();
        sm->MultiSelect = true;
        // Groups of one command are dissolved by the manager: every group
        // here has two.
        // here has two. The first group of each is 5, 5 and 7.
        std::vector<TCustomCommand*> chosen;
        {
            TCommandListAccessGuard access(sm, true);
            chosen = {AddControl(*source, 1, 2 * MacroSecond, {5, 7}),
                      AddControl(*source, 1, 3 * MacroSecond, {5, 7}),
                      AddControl(*source, 1, 5 * MacroSecond, {7})};
            // Group 1 lies below the selected ones on purpose. If the save took the lowest group
            // of the whole project, the first groups would be stored as 4, 4 and 6.
            AddControl(*source, 0, 0, {1}); // not selected
            AddControl(*source, 0, MacroSecond, {1});
        }
        sm->UpdateLists(false, true);
        for (TCustomCommand* c : chosen)
            sm->Select(c);
        {
            TCommandListAccessGuard access(target->CommandListManager(), true);
            // Two commands share group 9 so that it survives the list update and is the highest
            // group the load has to stay above.
            AddControl(*target, 0, 0, {9});
            AddControl(*target, 0, MacroSecond, {9});
        }
        target->CommandListManager()->UpdateLists(false, true);

        const QString file = Dir + QStringLiteral("/Three.KTR_Macro");
        ASSERT_TRUE(source->SaveMacro(file));
        const QList<TFileSection> sections = ReadFileSections(file);
        EXPECT_EQ(SectionValue(sections, QStringLiteral("KTR Marlith 2 Multitrack Project"),
                               QStringLiteral("Filetype")),
                  QStringLiteral("Macro"));
        EXPECT_EQ(SectionValue(sections, QStringLiteral("Macro_Globals"), QStringLiteral("CommandCount")),
                  QStringLiteral("3"));
        QStringList stored;
        for (int i = 0; i < 3; ++i)
            stored.append(
                SectionValue(sections, QStringLiteral("CmdNr_%1").arg(i), QStringLiteral("GroupID_0")));
        // The test does not depend on which command is written to which CmdNr section, so the
        // three values are sorted before the comparison.
        stored.sort();
        EXPECT_EQ(stored, (QStringList{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("2")}));

        TSpurControlView* track = targetTimeline.TrackOfClassAndAddress(c.TrackClass, c.DestAddress, true);
        ASSERT_NE(track, nullptr);
        ASSERT_TRUE(target->LoadMacro(file, 10 * MacroSecond, c.DestAddress, track, false, false));
        const QString a = QString::number(c.ExpectedAddress);
        EXPECT_EQ(
            Commands(*target),
            (QStringList{QStringLiteral("TControlCommand@0 0s g9"), QStringLiteral("TControlCommand@0 1s g9"),
                         QStringLiteral("TControlCommand@") + a + QStringLiteral(" 10s g10 g12"),
                         QStringLiteral("TControlCommand@") + a + QStringLiteral(" 11s g10 g12"),
                         QStringLiteral("TControlCommand@") + a + QStringLiteral(" 13s g12")}));
        TCommandListmanager* tm = target->CommandListManager();
        // The load leaves exactly the three inserted commands selected, not the two that were
        // there before.
        ASSERT_EQ(tm->SelectedCommandsCount(), 3);
        EXPECT_NE(tm->ActualCommand(), nullptr);
        // The inserted commands got GUIDs of their own in the project.
        std::set<int32_t> guids;
        TCustomCommand* last = nullptr;
        for (int32_t i = 0; tm->Commands(i, last); ++i)
            guids.insert(last->CommandGUID());
        // Two old commands and three new ones make five. The set drops duplicates, so a GUID used
        // twice would leave fewer.
        EXPECT_EQ(guids.size(), 5u);
        // The source keeps its groups.
        EXPECT_EQ(chosen[0]->GroupIDs(0), 5);
        EXPECT_EQ(chosen[2]->GroupIDs(0), 7);
        // The projects are declared after the timelines and so are destroyed first. Clearing
        // FProjekt keeps the timelines from referring to them in the meantime.
        sourceTimeline.FProjekt = nullptr;
        targetTimeline.FProjekt = nullptr;
    }
}

TEST_F(MacroTest, MacrosThatCannotLoadCompletelyInsertNothing) {
    struct TCase {
        const char* Name;
        QStringList Globals;
        QStringList BadEntry;
        QString Caption;
    };
    // In the first case the bad entry itself is valid, and the refusal comes from the address
    // range in the globals. The other four have no such globals and fail on the entry, which gives
    // the other caption. The group ID 99999999999 does not fit into 32 bits.
    const QList<TCase> cases{
        {"addresses beyond the track kind",
         {QStringLiteral("TControlSpurControl_NumCmds=1"), QStringLiteral("TControlSpurControl_AddressMin=0"),
          QStringLiteral("TControlSpurControl_AddressMax=9")},
         MacroControlEntry(0, 0),
         QStringLiteral("Macro not loadable...")},
        {"unknown class",
         {},
         {QStringLiteral("Type=77"), QStringLiteral("Address=0")},
         QStringLiteral("Macro load error")},
        {"address above the class", {}, MacroControlEntry(9, 0), QStringLiteral("Macro load error")},
        {"no address",
         {},
         {QStringLiteral("Type=9"), QStringLiteral("StartTime=0")},
         QStringLiteral("Macro load error")},
        {"group ID out of range",
         {},
         {QStringLiteral("Type=9"), QStringLiteral("Address=0"), QStringLiteral("GroupID_0=99999999999")},
         QStringLiteral("Macro load error")},
    };
    // With one command already there, the comparison with before also notices a refused load that
    // removes or changes something.
    AddControl(*Target, 3, 0, {});
    Target->CommandListManager()->UpdateLists(false, true);
    const QStringList before = Commands(*Target);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        MacroBoxes() = TMacroBoxes();
        const QString file = Dir + QStringLiteral("/Bad.KTR_Macro");
        // The bad entry sits between two good ones. A loader that inserted each command as it read
        // it would leave the one at address 1 behind.
        WriteMacroFile(
            file, QStringLiteral("5.30"), c.Globals,
            {MacroControlEntry(1, MacroSecond), c.BadEntry, MacroControlEntry(2, 2 * MacroSecond)});
        EXPECT_FALSE(Target->LoadMacro(file, 0, 0, Track(FakeControlTrackClass(), 0), false, false));
        EXPECT_EQ(Commands(*Target), before);
        EXPECT_EQ(Target->CommandListManager()->SelectedCommandsCount(), 0);
        // An ASSERT, because Texts[0] is read below and exists only if a box came.
        ASSERT_EQ(MacroBoxes().Captions, QStringList{c.Caption});
        // The list holds a single 0: one box, shown while this thread held no program lock.
        EXPECT_EQ(MacroBoxes().LocksHeld, std::vector<int>{0}) << "the box came under the load's locks";
        if (c.Caption == QLatin1String("Macro not loadable...")) {
            EXPECT_TRUE(MacroBoxes().Texts[0].contains(QStringLiteral("track addresses used: 9")))
                << MacroBoxes().Texts[0].toStdString();
        }
    }
    // Neither an empty macro nor a missing file inserts anything.
    WriteMacroFile(Dir + QStringLiteral("/Empty.KTR_Macro"), QStringLiteral("5.30"), {}, {});
    EXPECT_FALSE(Target->LoadMacro(Dir + QStringLiteral("/Empty.KTR_Macro"), 0, 0, nullptr, false, false));
    EXPECT_FALSE(Target->LoadMacro(Dir + QStringLiteral("/Missing.KTR_Macro"), 0, 0, nullptr, false, false));
    EXPECT_EQ(Commands(*Target), before);
}

// A macro dragged over a track is loaded under the drag's hold of the
// command lists: why it cannot load is shown once the event loop turns,
// after the caller has given the hold back.
TEST_F(MacroTest, ARefusalUnderTheCallersLockIsShownOnceItIsGivenBack) {
    const QString file = Dir + QStringLiteral("/Unknown.KTR_Macro");
    WriteMacroFile(file, QStringLiteral("5.30"), {},
                   {{QStringLiteral("Type=77"), QStringLiteral("Address=0")}});
    TCommandListmanager* m = Target->CommandListManager();
    // The test thread takes the lock itself, as the caller in a drag would, and LoadMacro then
    // runs inside that hold.
    ASSERT_TRUE(m->Enter_CS_CommandListManager(true));
    EXPECT_FALSE(Target->LoadMacro(file, 0, 0, Track(FakeControlTrackClass(), 0), false, false));
    EXPECT_TRUE(MacroBoxes().Captions.isEmpty()) << "the box came while the caller held the lock";
    m->Leave_CS_CommandListManager(true);
    // No event loop runs in the test, so it is turned by hand. This has to follow the Leave call,
    // or the waiting box would come up with the lock still held.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(MacroBoxes().Captions, QStringList{QStringLiteral("Macro load error")});
    EXPECT_EQ(MacroBoxes().LocksHeld, std::vector<int>{0});
    EXPECT_TRUE(Commands(*Target).isEmpty());
}

TEST_F(MacroTest, ALoadThatCannotHaveTheLockInTimeInsertsNothing) {
    const QString file = Dir + QStringLiteral("/One.KTR_Macro");
    WriteMacroFile(file, QStringLiteral("5.30"), {}, {MacroControlEntry(1, 0)});
    // Bounds how long a load waits for the lock, so the refusal below comes soon.
    SetCommandListAccessMaxWaitForTesting(100);
    {
        // The lock must be held by another thread: a hold of the test's own thread does not keep
        // LoadMacro out, as the test before this one shows. The block ends the hold before the
        // second load.
        TMacroLockHolder reader(Target->CommandListManager());
        EXPECT_FALSE(Target->LoadMacro(file, 0, 0, nullptr, false, false));
    }
    EXPECT_TRUE(Commands(*Target).isEmpty());
    // The loading flag must be off again after a load that gave up, not only after one that
    // succeeded.
    EXPECT_FALSE(Media->IsMacroLoading());
    // Afterwards the same macro loads.
    EXPECT_TRUE(Target->LoadMacro(file, 0, 0, Track(FakeControlTrackClass(), 1), false, false));
    EXPECT_EQ(Commands(*Target).size(), 1);
}

TEST_F(MacroTest, SaveMacroAnswersWhetherItWroteTheFile) {
    const QString file = Dir + QStringLiteral("/Nothing.KTR_Macro");
    // The project has a command, but none is selected. This separates an empty selection from an
    // empty project.
    AddControl(*Source, 0, 0, {});
    Source->CommandListManager()->UpdateLists(false, true);
    EXPECT_FALSE(Source->SaveMacro(file)) << "nothing selected";
    EXPECT_FALSE(QFileInfo::exists(file));

    Source->CommandListManager()->Select(AddControl(*Source, 1, 0, {}));
    Source->CommandListManager()->UpdateLists(false, true);
    const QString blocked = Dir + QStringLiteral("/Blocked.KTR_Macro");
    QDir().mkpath(blocked); // a folder where the file should go
    // A command is selected by now, so what fails here is the writing. The next line saves the
    // same selection to a free path, which shows that the failed attempt did not use it up.
    EXPECT_FALSE(Source->SaveMacro(blocked));
    EXPECT_TRUE(Source->SaveMacro(file));
    EXPECT_TRUE(QFileInfo(file).isFile());
}

// A macro that cannot be saved is told once, after the save has given the
// command lists back, whatever keeps it from being written.
TEST_F(MacroTest, AMacroThatCannotBeSavedIsToldOnceWithoutLocks) {
    Source->CommandListManager()->Select(AddControl(*Source, 1, 0, {}));
    Source->CommandListManager()->UpdateLists(false, true);
    QFile plain(Dir + QStringLiteral("/plain.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString blocked = Dir + QStringLiteral("/Blocked.KTR_Macro");
    QDir().mkpath(blocked);
    const struct {
        const char* Fault;
        QString File;
    } cases[] = {
        {"a folder is in the file's place", blocked},
        {"its folder is a file", plain.fileName() + QStringLiteral("/Inside.KTR_Macro")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Fault);
        MacroBoxes() = TMacroBoxes();
        EXPECT_FALSE(Source->SaveMacro(c.File));
        // A box that was put off until the event loop turns is delivered here. Without this step
        // it would be missed, and so would a second one.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(MacroBoxes().Captions, QStringList{QStringLiteral("Program error")});
        EXPECT_EQ(MacroBoxes().LocksHeld, std::vector<int>{0});
    }
}

// A command whose writing throws (no memory) fails the macro's save: no
// file is left, every command keeps its own group IDs, and the command
// lists are given back.
TEST_F(MacroTest, AMacroWhoseCommandThrowsWhileWritingIsNotSavedAndKeepsTheGroups) {
    TCommandListmanager* m = Source->CommandListManager();
    TFakeControlCommand* first = AddControl(*Source, 1, 2 * MacroSecond, {5, 7});
    TFakeControlCommand* failing = AddControl(*Source, 1, 3 * MacroSecond, {6});
    m->Select(first);
    m->Select(failing);
    m->UpdateLists(false, true);
    const QStringList before = Commands(*Source);
    failing->FThrowOnWrite = true;
    const QString file = Dir + QStringLiteral("/Throws.KTR_Macro");
    MacroBoxes() = TMacroBoxes();
    EXPECT_FALSE(Source->SaveMacro(file));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(Commands(*Source), before);
    // An exception that skipped the matching Leave call would show here as a count above 0.
    EXPECT_EQ(ProgramLocksHeldByThisThread(), 0);
    EXPECT_EQ(MacroBoxes().LocksHeld, std::vector<int>{0});
    // The same command and selection now save, so the failure came from the throw alone and left
    // nothing behind that blocks a later save.
    failing->FThrowOnWrite = false;
    EXPECT_TRUE(Source->SaveMacro(file));
    EXPECT_TRUE(QFileInfo(file).isFile());
}

// The set-parameters command starts 50,000 units, or 5 ms, after the load-object command ends at
// 10 s. From a 4.97 file its stored 7 is replaced by 0; from a 4.98 file the 7 is kept.
TEST_F(MacroTest, SetParameterCommandsOfMacrosBefore498TakeTheNewDefaults) {
    RegisterSceneFakeCommandClasses();
    // Registered by address, so it has to outlive both loads and is declared outside the loop.
    TSceneConversion conversion;
    SetQuovantaCommandConversion(&conversion);
    for (auto [version, expected] : {std::pair{"4.97", 0}, std::pair{"4.98", 7}}) {
        SCOPED_TRACE(version);
        TFakeMehrSpurControl timeline;
        auto target = NewProjekt(Dir + QStringLiteral("/Scene.mp"), timeline);
        const QString file = Dir + QStringLiteral("/Scene.KTR_Macro");
        WriteMacroFile(
            file, QLatin1String(version), {},
            {{QStringLiteral("Type=13"), QStringLiteral("Address=0"), QStringLiteral("StartTime=0"),
              QStringLiteral("Duration=%1").arg(10 * MacroSecond), QStringLiteral("Image0=a.png")},
             {QStringLiteral("Type=27"), QStringLiteral("Address=0"),
              QStringLiteral("StartTime=%1").arg(10 * MacroSecond + 50000), QStringLiteral("Duration=0"),
              QStringLiteral("Params=7")}});
        TSpurControlView* track = timeline.TrackOfClassAndAddress(FakeObjectTrackClass(), 0, true);
        ASSERT_TRUE(target->LoadMacro(file, 0, 0, track, false, false));
        TCommandListmanager* m = target->CommandListManager();
        TCommandList* list = m->GetCommandList(TSceneSetParametersCommand::Class(), 0, false);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->GetCommandCount(), 1);
        // The cast relies on the list having been fetched by this very class.
        EXPECT_EQ(static_cast<TSceneSetParametersCommand*>(list->GetCommand(0))->FParams, expected);
        timeline.FProjekt = nullptr;
    }
}
