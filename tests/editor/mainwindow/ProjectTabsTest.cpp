/*
 * Drives a real main window through opening, saving, switching and closing project tabs, on
 * project files in a temporary directory. The fixture installs the global managers, locks and log
 * hook before it creates the window, and takes them down again afterwards, window first. Each test
 * picks the timeline factory itself, because a project opened without one becomes read-only.
 * Results are read from the tab captions, the media manager's current control, the bytes on disk
 * and the log text. The last test needs none of this and checks how handed over file names are
 * made absolute.
 */
#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/Global_SyncThreadAccessManager.h"
#include "model/commands/CommandList_Manager.h"
#include "editor/forms/windows/ApplicationClose.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/CommandList_Manager_ProjektDateiManager.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "support/TestEnv.h"
#include "editor/EditorFixture.h"
#include "ui/WindowFramework.h"
#include "ui/forms/WindowFramework_Install.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>

using namespace marlith;
using namespace marlith::editortest;

namespace {

QStringList TabsLog;
void TabsTestLog(const QString& Text, bool, const QString&, bool) {
    TabsLog << Text;
}

// Sends the press and release straight to the bar, so the click has been handled when the call
// returns. It takes the user's way in and not setCurrentIndex, because the refusal during playback
// has to act on a real click. The release passes NoButton as the buttons still held, as Qt does
// for a real one.
void ClickTab(QTabBar* Bar, int Index) {
    const QPointF pos = Bar->tabRect(Index).center();
    QMouseEvent press(QEvent::MouseButtonPress, pos, Bar->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(Bar, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, Bar->mapToGlobal(pos), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(Bar, &release);
}

class ProjectTabsTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallWindowFramework();
        SetLogHook(&TabsTestLog);
        if (!IsLogOpen())
            OpenLogFile();
        ClearMemoryLog();
        TabsLog.clear();
        // These flags are global and a shutdown run by another test may have changed them, so each
        // test starts from a program that is started, active and not terminating.
        ApplicationInactive.store(false);
        ApplicationTerminating.store(false);
        StartupFinished.store(true);
        // One object serves both the command list lock and the playback lock. A test can take one
        // of them away by passing nullptr, without touching the other.
        SetCommandListAccessManagerForTesting(&Access);
        SetPlaybackAccessManagerForTesting(&Access);
        TGlobalMediaManagerOptions options;
        // Without the worker thread no playback work runs beside the test, so a status set by the
        // test is not changed from there.
        options.StartWorkerThread = false;
        options.Factory = &MediaFactory;
        // The manager is created and published before the project list and the window, which come
        // later in this function.
        Media = std::make_unique<TGlobalMediaManager>(true, options);
        SetGlobalMediaManager(Media.get());
        List = std::make_unique<TGlobalMehrspurProjektDateiManager>();
        SetGlobalMehrspurProjektDateiManager(List.get());
        SetShowModelServices(&Services);
        Main = std::make_unique<TFormMehrspurEditor>();
        Main->show();
        Dir = Temp.path();
    }
    void TearDown() override {
        // The collected log is printed for a failed test only, to keep passing runs quiet.
        if (HasFailure())
            for (const QString& l : TabsLog)
                std::cerr << l.toStdString() << "\n";
        if (HasFailure())
            std::cerr << MemoryLog().toStdString();
        // The window goes while the managers it works with still exist. After that each global
        // pointer is cleared before its object is deleted, so nothing can fetch a pointer to a
        // dead manager in between.
        Main.reset();
        SetMehrSpurControlFactory(nullptr);
        SetShowModelServices(nullptr);
        SetGlobalMehrspurProjektDateiManager(nullptr);
        List.reset();
        SetGlobalMediaManager(nullptr);
        Media.reset();
        SetPlaybackAccessManagerForTesting(nullptr);
        SetCommandListAccessManagerForTesting(nullptr);
        StartupFinished.store(false);
        SetLogHook(&LogMessage);
    }
    QString Name(const QString& Base) const {
        return Dir + QLatin1Char('/') + Base + QStringLiteral(".KTR_Project_Quovanta_Veldt");
    }
    // Searches the hooked lines one by one and then the memory log as a whole. A text logged
    // earlier in a test also matches, so a test that needs fresh evidence clears both stores
    // first.
    bool Logged(const QString& Part) const {
        for (const QString& l : TabsLog)
            if (l.contains(Part))
                return true;
        return MemoryLog().contains(Part);
    }
    QString ActiveTabText() const {
        return Main->PageControl_Dateien->tabText(Main->PageControl_Dateien->currentIndex());
    }

    TSyncThreadAccessManager Access;
    // The media manager is given the address of this factory, so the factory has to outlive it.
    // TearDown resets Media before the members are destroyed.
    TTabsMediaFactory MediaFactory;
    QTemporaryDir Temp;
    QString Dir;
    TMainWindowShowModelServices Services;
    std::unique_ptr<TGlobalMediaManager> Media;
    std::unique_ptr<TGlobalMehrspurProjektDateiManager> List;
    std::unique_ptr<TFormMehrspurEditor> Main;
};

TEST_F(ProjectTabsTest, WithoutATimelineAProjectOpensReadOnlyAndIsNeverSaved) {
    const QString name = Name(QStringLiteral("Show"));
    // The project file is first written with a timeline present, since the read-only state under
    // test could not produce one.
    SetMehrSpurControlFactory(&FakeTimelineFactory);
    ASSERT_TRUE(Main->Sheet_Open(name, true));
    ASSERT_TRUE(Main->Project_Save());
    ASSERT_TRUE(Main->Project_Close());
    SetMehrSpurControlFactory(nullptr);
    TabsLog.clear();
    ClearMemoryLog();
    // The lambda is called on the spot, so its QFile is closed again before the window opens the
    // same project.
    const QByteArray before = [&] {
        QFile f(name);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // With an empty file the later byte comparison would prove nothing.
    ASSERT_FALSE(before.isEmpty());

    Main->OpenQueuedFile(name);
    ASSERT_EQ(Main->ProjektSheetCount(), 1);
    EXPECT_EQ(List->GetDataFileCount(), 1);
    EXPECT_TRUE(Logged(QStringLiteral("Activating project [") + name + QStringLiteral("]...OK")));
    EXPECT_TRUE(ActiveTabText().contains(QStringLiteral("[ReadOnly]")));
    EXPECT_FALSE(Main->Project_Save());
    EXPECT_TRUE(Logged(QStringLiteral("refused: the project is open read-only")));
    QFile after(name);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);

    // Handing the same file over again only brings its tab to the front.
    Main->OpenQueuedFile(name);
    EXPECT_EQ(Main->ProjektSheetCount(), 1);

    // Closing the last tab leaves the media manager without a control and
    // shows the no-project page.
    EXPECT_TRUE(Main->Project_Close());
    EXPECT_EQ(Main->ProjektSheetCount(), 0);
    // The manager must not keep pointing at the control of a project that has just been closed.
    EXPECT_EQ(Media->MehrSpurControl(), nullptr);
    EXPECT_EQ(Main->PageControl_Dateien->currentWidget()->objectName(), QStringLiteral("TabSheet_NoProjectLoaded"));
    EXPECT_TRUE(Logged(QStringLiteral("Closing project OK [")));
}

TEST_F(ProjectTabsTest, ModifiedUntilSavedAndNoTabChangeWhilePlaying) {
    SetMehrSpurControlFactory(&FakeTimelineFactory);
    const QString a = Name(QStringLiteral("A"));
    const QString b = Name(QStringLiteral("B"));
    ASSERT_TRUE(Main->Sheet_Open(a, true));
    ASSERT_TRUE(Main->Sheet_Open(b, true));
    EXPECT_EQ(Main->ProjektSheetCount(), 2);
    TMehrSpurProjekt* pb = Main->ActiveProjekt();
    ASSERT_NE(pb, nullptr);
    // The project opened last is the active one, so pb stands for B and the tab of A is the other
    // one.
    EXPECT_EQ(pb->ProjektDateiName(), b);
    EXPECT_EQ(Media->MehrSpurControl(), dynamic_cast<TMediaMehrSpurControl*>(pb->MehrSpurControl()));

    pb->SetFileDirty(true);
    EXPECT_TRUE(ActiveTabText().contains(QStringLiteral("[Modified]")));
    EXPECT_TRUE(Main->Project_Save());
    EXPECT_FALSE(ActiveTabText().contains(QStringLiteral("[Modified]")));
    EXPECT_TRUE(QFile::exists(b));

    // A click on the other tab is refused while the show plays.
    QTabBar* bar = Main->PageControl_Dateien->tabBar();
    // The index is looked up because the page control also holds pages that are not projects, such
    // as the no-project page.
    const int other = Main->PageControl_Dateien->indexOf(Main->FindDateiSheet(a));
    Media->SetStatus(msPlaying);
    // If the manager had not taken the status, the refused click below would be tested in the
    // wrong state.
    ASSERT_EQ(Media->Status(), msPlaying);
    ClickTab(bar, other);
    EXPECT_EQ(Main->ActiveProjekt(), pb);
    // Pausing is enough to allow the change; playback does not have to be stopped.
    Media->SetStatus(msPaused);
    ClickTab(bar, other);
    ASSERT_NE(Main->ActiveProjekt(), pb);
    EXPECT_EQ(Main->ActiveProjekt()->ProjektDateiName(), a);
    EXPECT_EQ(Media->MehrSpurControl(),
              dynamic_cast<TMediaMehrSpurControl*>(Main->ActiveProjekt()->MehrSpurControl()));

    // Activation without the playback lock says so.
    SetPlaybackAccessManagerForTesting(nullptr);
    TabsLog.clear();
    Main->Verbinde();
    // The lock is given back directly after the call under test, before the checks and before
    // Project_CloseAll.
    SetPlaybackAccessManagerForTesting(&Access);
    EXPECT_TRUE(Logged(QStringLiteral("]...FAILED (the playback lock was not granted)")));
    EXPECT_FALSE(Logged(QStringLiteral("]...OK")));

    EXPECT_TRUE(Main->Project_CloseAll());
    EXPECT_EQ(Main->ProjektSheetCount(), 0);
    EXPECT_EQ(Media->MehrSpurControl(), nullptr);
}

TEST_F(ProjectTabsTest, TheEndOfTheSessionKeepsUnsavedEditsInARecoveryCopyBesideTheUntouchedProject) {
    SetMehrSpurControlFactory(&FakeTimelineFactory);
    const QString name = Name(QStringLiteral("Live"));
    ASSERT_TRUE(Main->Sheet_Open(name, true));
    ASSERT_TRUE(Main->Project_Save());
    QFile saved(name);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray before = saved.readAll();
    saved.close();
    // The file on disk is clean and the project in memory counts as changed. Both halves are
    // needed: the file must stay as it is, and the edits must turn up elsewhere.
    Main->ActiveProjekt()->SetFileDirty(true);

    // The program's close: its question asks the tabs, then the shutdown
    // closes them.
    TApplicationClose close;
    close.MediaManagerInitialized = [] { return true; };
    close.TabsCloseQuery = [this] { return AskFileTabsToClose(*Main); };
    close.Log = [](const QString& L) { TabsLog << L; };
    // Set before the question and kept until the shutdown is done, so both run as part of a
    // session's end.
    SessionEnding.store(true);
    // The answer is kept and asserted only after the three flags are reset. A failing ASSERT
    // leaves the test, and SetUp does not reset those flags for the next one.
    const bool closes = close.CloseQuery();
    close.AddStep(QStringLiteral("Closing opened projects"), [this] { Main->Close_AllSheets(); });
    close.Shutdown();
    SessionEnding.store(false);
    CloseQueryAccepted.store(false);
    CloseRequested.store(false);
    ASSERT_TRUE(closes);
    EXPECT_EQ(Main->ProjektSheetCount(), 0);

    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), before);
    // The project itself is one file, so a count above one means that something was written next
    // to it. The copy's name is left open.
    const QStringList beside = QDir(Dir).entryList(QDir::Files);
    EXPECT_GT(beside.size(), 1) << beside.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(Logged(QStringLiteral("Recovery copy of project: ") + name));
    EXPECT_TRUE(Logged(QStringLiteral("...OK")));
}

TEST_F(ProjectTabsTest, SaveAsTakesTheChosenFilterEnding) {
    SetMehrSpurControlFactory(&FakeTimelineFactory);
    ASSERT_TRUE(Main->Sheet_Open(Name(QStringLiteral("Orig")), true));
    const QString filter = TFormMehrspurEditor::ProjectFilesFilter(true);
    // Entry 2 is the first single type; the first entry keeps the typed name.
    const QString second = TFormMehrspurEditor::FilterEntryEnding(filter, 2);
    ASSERT_TRUE(second.startsWith(QStringLiteral(".KTR_Project")));
    struct Case {
        int Index;
        QString Typed;
        QString Expected;
    } cases[] = {
        {2, Dir + QStringLiteral("/Renamed.txt"), Dir + QStringLiteral("/Renamed") + second},
        {1, Dir + QStringLiteral("/Kept.KTR_Project_Quovanta_Veldt"),
         Dir + QStringLiteral("/Kept.KTR_Project_Quovanta_Veldt")},
    };
    for (const Case& c : cases) {
        // Stands in for the file dialog: Index is passed by reference and reports the chosen
        // filter entry, the return value is the typed name. For entry 2, Renamed.txt loses .txt
        // and gets that entry's ending; for entry 1 the name stays as typed.
        Main->SaveDialogHook = [&](const QString&, const QString&, int& Index) {
            Index = c.Index;
            return c.Typed;
        };
        EXPECT_TRUE(Main->Project_SaveAs()) << c.Typed.toStdString();
        EXPECT_EQ(Main->ActiveProjekt()->ProjektDateiName(), c.Expected);
        EXPECT_TRUE(QFile::exists(c.Expected));
    }
    EXPECT_TRUE(TFormMehrspurEditor::FilterEntryEnding(filter, 99).isEmpty());
}

// Relative names are resolved against the given directory and their dots removed: ../Show from
// /work/dir becomes /work/Show. A name that is already absolute ignores the directory.
TEST(HandedOverNames, RelativeNamesBecomeAbsolute) {
    struct Case {
        QString Name;
        QString Expected;
    } cases[] = {
        {QStringLiteral("./Show.KTR_Project_Gorran"), QStringLiteral("/work/dir/Show.KTR_Project_Gorran")},
        {QStringLiteral("../Show.KTR_Project_Gorran"), QStringLiteral("/work/Show.KTR_Project_Gorran")},
        {QStringLiteral("Show.KTR_Project_Gorran"), QStringLiteral("/work/dir/Show.KTR_Project_Gorran")},
        {QStringLiteral("/abs/Show.KTR_Project_Gorran"), QStringLiteral("/abs/Show.KTR_Project_Gorran")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFormMehrspurEditor::AbsoluteHandedOverName(c.Name, QStringLiteral("/work/dir")), c.Expected)
            << c.Name.toStdString();
}

} // namespace
