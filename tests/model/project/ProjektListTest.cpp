// The list of open projects: finding, opening and creating projects through
// the main window's hooks, and the commands clipboard across projects.

#include "model/MediaManagerFakes.h"
#include "model/ProjektFakes.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "model/project/CommandList_Manager_ProjektDateiManager.h"
#include "model/project/Undo_Manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace marlith;
using namespace marlith::test;

namespace marlith::test {

// One second in the time unit of the commands' start times, so 20 * ListSecond is 200,000,000.
constexpr int64_t ListSecond = 10000000LL;

// The main window as the list sees it: one tab per project, made by
// Sheet_Open with the list as owner.
class TListServices final : public TShowModelServices {
public:
    bool MainWindowVisible() const override { return FVisible; }
    // The call is logged before the search, so a miss shows in FCalls too. Full paths are compared
    // without regard to case, but only the file name is logged.
    bool SelectDatei(const QString& DateiName) override {
        FCalls.append(QStringLiteral("select ") + QFileInfo(DateiName).fileName());
        for (const auto& t : FTabs)
            if (t->DataFileName().compare(DateiName, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
    // LoadIt only changes the log entry: no file is read, so the tests can open names that do not
    // exist on disk. FList has to be set first, as the new project gets it as owner.
    void Sheet_Open(const QString& DateiName, bool LoadIt) override {
        FCalls.append(QStringLiteral("open ") + QFileInfo(DateiName).fileName() +
                      (LoadIt ? QStringLiteral(" load") : QString()));
        // Calls back into the list while its outer call is still waiting for this hook. The new
        // tab is not in FTabs yet, so SelectDatei could not find it either.
        if (FNested)
            FNestedResult = FList->Get_MehrSpurProjektDatei(DateiName, false, true, false, nullptr);
        auto p = std::make_unique<TMehrSpurProjekt>(FList);
        p->SetProjektDateiName(DateiName);
        FTabs.push_back(std::move(p));
    }
    // Plays a user who cancels the question: the answer is false and FileName stays as it was
    // passed in.
    bool FileNotFound_ExecuteProject(QString& FileName, bool, bool) override {
        FCalls.append(QStringLiteral("not found ") + QFileInfo(FileName).fileName());
        return false;
    }
    bool AbsoluteConnectionChecked() const override { return false; }

    TGlobalMehrspurProjektDateiManager* FList = nullptr;
    // Owns the projects behind the raw pointers the tests hold. They were built with the list as
    // owner, so TearDown empties this before it destroys the list.
    std::vector<std::unique_ptr<TMehrSpurProjekt>> FTabs;
    QStringList FCalls;
    bool FVisible = true;
    bool FNested = false;
    // Starts as an address that is neither null nor a project and must not be dereferenced. A
    // nullptr found here later therefore proves that the nested call ran and returned nothing.
    TMehrSpurProjekt* FNestedResult = reinterpret_cast<TMehrSpurProjekt*>(1);
};

} // namespace marlith::test

// Puts a project list with a fake main window beside a media manager bound to Timeline, so a test
// can see both the window calls and the status changes that one list call causes.
class ProjektListTest : public TProjektTest {
protected:
    void SetUp() override {
        TProjektTest::SetUp();
        // A media manager with a mixer and a project, so that its status
        // really changes.
        SetGlobalMediaManager(nullptr);
        // The global pointer is cleared before this, so it does not point to the manager being
        // destroyed.
        Media.reset();
        TGlobalMediaManagerOptions options;
        options.StartWorkerThread = false;
        options.Factory = &MediaFactory;
        Media = std::make_unique<TGlobalMediaManager>(false, options);
        SetGlobalMediaManager(Media.get());
        Timeline.FSettings = std::make_unique<TProjektSettingsClass>();
        // The settings object is new, so its link back to the control has to be set again.
        Timeline.FSettings->FMehrSpurControl = &Timeline;
        // Made before the list exists and not through Sheet_Open, so GetDataFileCount does not
        // count it: the first project opened in a test gives 1.
        Playing = NewProjekt(Folder(QStringLiteral("playing")) + QStringLiteral("/Playing.mp"), Timeline);
        Media->AssignMehrSpurControl(&Timeline);
        List = std::make_unique<TGlobalMehrspurProjektDateiManager>();
        SetGlobalMehrspurProjektDateiManager(List.get());
        ListServices.FList = List.get();
        SetShowModelServices(&ListServices);
        // A status other than stopped or paused is recorded as "playing". The handler captures the
        // fixture, so TearDown removes it before anything else.
        Media->OnStatusChanged = [this](TGlobalMediaManager* M) {
            Statuses.append(M->Status() == msStopped ? QStringLiteral("stopped")
                                                     : (M->Status() == msPaused ? QStringLiteral("paused")
                                                                                : QStringLiteral("playing")));
        };
        Dir = Folder(QStringLiteral("list"));
        QDir().mkpath(Path_MacrosClipboard());
    }
    void TearDown() override {
        Media->OnStatusChanged = nullptr;
        // Detached while Timeline and Playing still exist; only then is the project destroyed.
        Media->AssignMehrSpurControl(nullptr);
        Playing.reset();
        ListServices.FTabs.clear();
        // Cleared before the list is destroyed. A test may have reset List itself, in which case
        // the reset that follows does nothing.
        SetGlobalMehrspurProjektDateiManager(nullptr);
        List.reset();
        // Comes last because the steps above still use Media and Timeline, which the base fixture
        // provides.
        TProjektTest::TearDown();
    }

    QString Dir;
    TMediaFakeFactory MediaFactory;
    std::unique_ptr<TMehrSpurProjekt> Playing;
    TListServices ListServices;
    std::unique_ptr<TGlobalMehrspurProjektDateiManager> List;
    QStringList Statuses;
};

TEST_F(ProjektListTest, AnOpenProjectComesBackUnreopenedWithItsTabInFront) {
    const QString name = Dir + QStringLiteral("/Gala") + ProjectFileType().Ending;
    bool opened = true;
    TMehrSpurProjekt* created = List->Get_MehrSpurProjektDatei(name, false, true, false, &opened);
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(opened);
    // The list first tries to bring an existing tab to the front and asks for a new one only after
    // that fails.
    EXPECT_EQ(ListServices.FCalls, (QStringList{QStringLiteral("select Gala") + ProjectFileType().Ending,
                                                QStringLiteral("open Gala") + ProjectFileType().Ending +
                                                    QStringLiteral(" load")}));
    EXPECT_EQ(List->GetDataFileCount(), 1);

    ListServices.FCalls.clear();
    Statuses.clear();
    Media->SetStatus(msPlaying);
    ASSERT_EQ(Media->Status(), msPlaying);
    // Drops the entry for the change to playing, so that Statuses holds only what the next list
    // call causes.
    Statuses.clear();
    // Upper-cases the whole path and then puts the folder back, so only the file name differs:
    // "/x/Gala.mp" becomes "/x/GALA.MP" in the same folder.
    EXPECT_EQ(List->Get_MehrSpurProjektDatei(name.toUpper().replace(Dir.toUpper(), Dir), false, false, false,
                                             &opened),
              created);
    // A project that was already open is returned with the flag set to false; the flag reports a
    // new opening, not success.
    EXPECT_FALSE(opened);
    EXPECT_EQ(ListServices.FCalls,
              QStringList{QStringLiteral("select GALA") + ProjectFileType().Ending.toUpper()});
    // The playing show is stopped and ends paused, even though nothing had to be loaded.
    EXPECT_EQ(Statuses, (QStringList{QStringLiteral("stopped"), QStringLiteral("paused")}));
    EXPECT_EQ(List->GetDataFileCount(), 1);
    EXPECT_FALSE(Media->GetIsProjectLoading());
}

TEST_F(ProjektListTest, NothingIsOpenedForAHiddenMainWindowOrANestedCall) {
    const QString missing = Dir + QStringLiteral("/Missing") + ProjectFileType().Ending;
    ListServices.FVisible = false;
    bool opened = true;
    EXPECT_EQ(List->Get_MehrSpurProjektDatei(missing, true, false, false, &opened), nullptr);
    // The flag was preset to true, so false shows that the call wrote it even though it returned
    // nothing.
    EXPECT_FALSE(opened);
    EXPECT_FALSE(ListServices.FCalls.join(QLatin1Char('|')).contains(QStringLiteral("not found")));
    EXPECT_FALSE(ListServices.FCalls.join(QLatin1Char('|')).contains(QStringLiteral("open")));

    // The visible window asks; a cancelled question opens nothing either.
    ListServices.FVisible = true;
    ListServices.FCalls.clear();
    EXPECT_EQ(List->Get_MehrSpurProjektDatei(missing, true, false, false, &opened), nullptr);
    // The comparison covers the whole log: after the cancelled question neither a tab was selected
    // nor a sheet opened.
    EXPECT_EQ(ListServices.FCalls,
              QStringList{QStringLiteral("not found Missing") + ProjectFileType().Ending});

    // A call made while one runs gives nothing and asks nothing.
    ListServices.FCalls.clear();
    ListServices.FNested = true;
    ASSERT_NE(List->Get_MehrSpurProjektDatei(Dir + QStringLiteral("/Outer.mp"), false, true, false, &opened),
              nullptr);
    EXPECT_EQ(ListServices.FNestedResult, nullptr);
    // Both entries belong to the outer call, its select and its open. A nested call that got as
    // far as the window would have added more.
    EXPECT_EQ(ListServices.FCalls.size(), 2) << ListServices.FCalls.join(QLatin1Char('|')).toStdString();
}

TEST_F(ProjektListTest, ProjectNamesAndFileKinds) {
    ListServices.Sheet_Open(Dir + QStringLiteral("/shows/Gala.mp"), false);
    // The name is passed by reference. A match on the file name alone, ignoring case and folder,
    // replaces it with the full path of the open project; without a match it stays unchanged.
    QString name = QStringLiteral("gALA.MP");
    EXPECT_TRUE(List->IsProjectNameOpened(name));
    EXPECT_EQ(name, Dir + QStringLiteral("/shows/Gala.mp"));
    name = QStringLiteral("/elsewhere/Other.mp");
    EXPECT_FALSE(List->IsProjectNameOpened(name));
    EXPECT_EQ(name, QStringLiteral("/elsewhere/Other.mp"));

    // Projects take their IDs from the list, one after the other.
    const int32_t next = List->PeekNextProjectID();
    ListServices.Sheet_Open(Dir + QStringLiteral("/Two.mp"), false);
    EXPECT_EQ(ListServices.FTabs.back()->ProjectID(), next);
    // The free function and the list draw on the same counter: if next is 5, "Two.mp" gets 5 and
    // the next project will get 6.
    EXPECT_EQ(MehrSpurProjekt_PeekNextProjectID(), next + 1);

    struct TCase {
        QString Name;
        bool Supported;
    };
    for (const TCase& c :
         {TCase{QStringLiteral("/a/Show") + ProjectFileType().Ending, true},
          TCase{QStringLiteral("/a/show") + ProjectFileType().Ending.toLower(), true},
          TCase{QStringLiteral("/a/Clip") + MacroFileType().Ending, true},
          TCase{QStringLiteral("/a/Song.wav"), false}, TCase{QStringLiteral("/a/Picture.png"), false},
          TCase{QStringLiteral("/a/NoEnding"), false}}) {
        SCOPED_TRACE(c.Name.toStdString());
        EXPECT_EQ(List->IsSupportedFile(c.Name), c.Supported);
    }
}

TEST_F(ProjektListTest, CommandsTravelThroughTheClipboardAndThePasteUndoesByGUID) {
    TFakeMehrSpurControl t1;
    TFakeMehrSpurControl t2;
    auto p1 = NewProjekt(Dir + QStringLiteral("/One.mp"), t1);
    auto p2 = NewProjekt(Dir + QStringLiteral("/Two.mp"), t2);
    TCommandListmanager* m1 = p1->CommandListManager();
    TCommandListmanager* m2 = p2->CommandListManager();
    List->ClearClipboard();
    EXPECT_FALSE(List->CanPaste(p2.get()));
    EXPECT_FALSE(List->PasteCommandsFromClipboard(p2.get(), 0, 0, nullptr));
    EXPECT_FALSE(List->CopySelectedCommandsToClipboard(p1.get())) << "nothing selected";

    // Lets the second Select add to the first, as the paste below expects both commands.
    m1->MultiSelect = true;
    for (int64_t s : {1, 4}) {
        auto* c = NewCommand<TFakeControlCommand>(m1);
        c->SetAddress(1);
        c->SetStartZeit(s * ListSecond);
        c->FText = QStringLiteral("cue %1").arg(s);
        m1->UpdateLists(false, true);
        m1->Select(c);
    }
    ASSERT_TRUE(List->CopySelectedCommandsToClipboard(p1.get()));
    ASSERT_TRUE(List->CanPaste(p2.get()));
    TSpurControlView* track = t2.TrackOfClassAndAddress(FakeControlTrackClass(), 3, true);
    // The earliest command lands on the given time and the others keep their distance: starts at 1
    // s and 4 s become 20 s and 23 s. The address changes from 1 to 3.
    ASSERT_TRUE(List->PasteCommandsFromClipboard(p2.get(), 20 * ListSecond, 3, track));
    m2->UpdateLists(false, true);
    ASSERT_EQ(m2->CommandsCount(), 2);
    // A paste leaves its commands selected, which is how their GUIDs are found here.
    std::vector<int32_t> guids;
    for (int32_t i = 0; i < m2->SelectedCommandsCount(); ++i)
        guids.push_back(m2->SelectedCommands(i)->CommandGUID());
    ASSERT_EQ(guids.size(), 2u);

    // The whole paste is one undo step, so a single Undo removes both commands.
    ASSERT_TRUE(p2->UndoManager()->Undo(1, true));
    m2->UpdateLists(false, true);
    EXPECT_EQ(m2->CommandsCount(), 0);
    ASSERT_TRUE(p2->UndoManager()->Redo(1));
    m2->UpdateLists(false, true);
    ASSERT_EQ(m2->CommandsCount(), 2);
    for (int32_t guid : guids) {
        // Looked up by GUID, since a pointer taken before the undo may no longer be valid. The
        // cast also gives null if the command came back as another class.
        auto* c = dynamic_cast<TFakeControlCommand*>(m2->CommandOfGUID(guid));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->Address(), 3);
        // Either start is accepted because the order of the selection does not tell which GUID
        // belongs to which cue.
        EXPECT_TRUE(c->StartZeit() == 20 * ListSecond || c->StartZeit() == 23 * ListSecond);
    }
    EXPECT_EQ(m1->CommandsCount(), 2) << "copying keeps the source";
    // The projects are declared after the controls and so destroyed first; clearing the link keeps
    // the controls from holding a pointer to a destroyed project.
    t1.FProjekt = nullptr;
    t2.FProjekt = nullptr;
}

TEST_F(ProjektListTest, ACutWhoseWriteFailsKeepsTheSelection) {
    TFakeMehrSpurControl t1;
    auto p1 = NewProjekt(Dir + QStringLiteral("/One.mp"), t1);
    TCommandListmanager* m1 = p1->CommandListManager();
    auto* c = NewCommand<TFakeControlCommand>(m1);
    c->SetAddress(0);
    m1->UpdateLists(false, true);
    m1->Select(c);

    // A folder stands where the clipboard file goes.
    List->ClearClipboard();
    // A file cannot be opened for writing where a folder of that name stands. The clipboard is
    // cleared first because an existing file would make mkpath fail.
    ASSERT_TRUE(QDir().mkpath(TGlobalMehrspurProjektDateiManager::CommandsClipboardFileName()));
    EXPECT_FALSE(List->CutSelectedCommandsToClipboard(p1.get()));
    // Brings the lists up to date before counting, so that a command deleted by the failed cut
    // would show as missing.
    m1->UpdateLists(false, true);
    EXPECT_EQ(m1->CommandsCount(), 1);
    EXPECT_EQ(m1->SelectedCommandsCount(), 1);
    QDir(TGlobalMehrspurProjektDateiManager::CommandsClipboardFileName()).removeRecursively();

    // Written, the cut deletes; a cut without selection keeps the file.
    EXPECT_TRUE(List->CutSelectedCommandsToClipboard(p1.get()));
    m1->UpdateLists(false, true);
    EXPECT_EQ(m1->CommandsCount(), 0);
    // The first cut took the only command, so nothing is selected now. The refused cut must leave
    // the earlier clipboard content, which CanClear confirms.
    EXPECT_FALSE(List->CutSelectedCommandsToClipboard(p1.get()));
    EXPECT_TRUE(List->CanClear());
    List.reset();
    EXPECT_FALSE(QFileInfo::exists(TGlobalMehrspurProjektDateiManager::CommandsClipboardFileName()))
        << "the clipboard ends with the list";
    SetGlobalMehrspurProjektDateiManager(nullptr);
    t1.FProjekt = nullptr;
}
