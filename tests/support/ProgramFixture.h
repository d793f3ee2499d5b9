#pragma once

// The fixture of the tests that work the program started in their own
// process: the program started before each test and stopped after it, with
// what such a test reaches for as the operator does (the main window, its
// menu entries, the open project's timeline, the windows it opened).

#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Class.h"
#include "support/MediaClips.h"
#include "support/ProgramHarness.h"
#include "support/TestEnv.h"
#include "timeline/forms/MehrSpurControl.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

namespace marlith::test {

class TProgramTest : public ::testing::Test {
protected:
    // Each test starts the program of its own.
    TProgramTest() : FOwnHarness(std::make_unique<TProgramHarness>()), Harness(*FOwnHarness) {}
    // The tests of a suite share the program that Shared started (see
    // TSharedProgram).
    explicit TProgramTest(TProgramHarness& Shared) : Harness(Shared) {}

    void SetUp() override {
        if (FOwnHarness) {
            QString error;
            ASSERT_TRUE(Harness.Start(error)) << error.toStdString();
        } else {
            ASSERT_TRUE(Harness.Running()) << "the suite's program did not start";
        }
        Main = Harness.Program().MainWindow();
        ASSERT_NE(Main, nullptr);
    }
    void TearDown() override {
        if (!FOwnHarness)
            return;
        QString error;
        EXPECT_TRUE(Harness.Stop(error)) << error.toStdString();
    }

    // A folder of the test's home for the files of one test's shows.
    static QString ShowFolder(const QString& Name) {
        const QString folder = TestHome() + QStringLiteral("/shows/") + Name;
        EXPECT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
        return folder;
    }
    // A clip of Frames frames with video and sound (25 frames a second),
    // "clip.mkv" in the show folder Folder; its path, or empty with a
    // failure noted.
    static QString MakeShowClip(const QString& Folder, int Frames) {
        const QString clip = ShowFolder(Folder) + QStringLiteral("/clip.mkv");
        test::TClipRecipe recipe;
        recipe.Frames = Frames;
        QString error;
        if (!test::MakeMediaClip(clip, recipe, &error)) {
            ADD_FAILURE() << error.toStdString();
            return QString();
        }
        return clip;
    }
    // Writes Project, a show of Length (100-ns units) with Tracks and one
    // section a command (as TProgramHarness::WriteProjectFile), and opens it
    // from the menu as the operator does; Commands is the open show's
    // command lists when it returns without a failure.
    void OpenShow(const QString& Project, const std::vector<TProgramHarness::TProjectTrack>& Tracks,
                  const std::vector<QStringList>& ShowCommands, TCommandListmanager*& Commands,
                  int64_t Length = 600000000) {
        Commands = nullptr;
        ASSERT_TRUE(TProgramHarness::WriteProjectFile(Project, Length, Tracks, ShowCommands))
            << Project.toStdString();
        QString error;
        ASSERT_TRUE(Harness.OpenProjectFromMenu(Project, error)) << error.toStdString();
        ASSERT_NE(Harness.Program().MediaManager(), nullptr);
        Commands = Harness.Program().MediaManager()->CommandListManager();
        ASSERT_NE(Commands, nullptr);
    }
    // A new command of class T in the open show's Commands (whose lock the
    // caller holds), at Address from Start for Dauer, with Values from its
    // first on.
    template <class T>
    static T* AddCommand(TCommandListmanager* Commands, int32_t Address, int64_t Start, int64_t Dauer,
                         std::initializer_list<float> Values = {}) {
        T* c = NewCommand<T>(Commands);
        c->SetAddress(Address);
        c->SetStartZeit(Start);
        c->SetDauer(Dauer);
        if constexpr (requires { c->SetValue(0, 0.0f); }) {
            int32_t i = 0;
            for (const float v : Values)
                c->SetValue(i++, v);
        }
        return c;
    }
    // Commands added or changed behind the editor's back take their places
    // in the lists and reach the devices as the editor's edits do.
    static void CommandsEdited(TCommandListmanager* Commands) {
        Commands->UpdateLists(true, true);
        Commands->ForceRecalcAllCommandPositions();
        Commands->UpdateLists(true, true);
        Commands->SetCommandsAddressesChanged(true);
    }
    // The menu-bar entry of the named action, as the operator finds it.
    QAction* Entry(const char* Name) const {
        return TProgramHarness::MenuEntry(Main->menuBar(), Main->Actions().Action(QLatin1String(Name)));
    }
    // Starts the show from its Playback menu entry, as the operator does,
    // once the entry is enabled; whether it plays within 10 s.
    bool PlayFromMenu() {
        QAction* start = Entry("Action_Playback_Start_NoIcon");
        TGlobalMediaManager* gmm = Harness.Program().MediaManager();
        if (!start || !gmm || !TProgramHarness::RunUntil([&] { return start->isEnabled(); }, 5000))
            return false;
        start->trigger();
        return TProgramHarness::RunUntil([&] { return gmm->Status() == msPlaying; }, 10000);
    }
    // The timeline of the open project.
    TMehrSpurControl* Timeline() const {
        TMehrSpurControlView* view = nullptr;
        return Main->AssignedMehrSpurControl(view) ? dynamic_cast<TMehrSpurControl*>(view) : nullptr;
    }
    // The open project's one track of class T, once shown, with editing
    // unlocked as the operator does from the menu; nullptr (and a failure
    // noted) otherwise.
    template <class T>
    T* UnlockedTrack() {
        TMehrSpurControl* timeline = Timeline();
        EXPECT_NE(timeline, nullptr);
        if (!timeline)
            return nullptr;
        if (timeline->SpurBearbeitungsModus() == SBM_Locked) {
            QAction* unlock = Main->Actions().Action(QStringLiteral("Action_EditMode_UnLock"));
            EXPECT_TRUE(TProgramHarness::RunUntil([&] { return unlock->isEnabled(); }, 5000));
            unlock->trigger();
        }
        EXPECT_TRUE(
            TProgramHarness::RunUntil([&] { return timeline->SpurBearbeitungsModus() != SBM_Locked; }, 5000));
        const QList<T*> tracks = Main->findChildren<T*>();
        EXPECT_EQ(tracks.size(), 1);
        if (tracks.size() != 1)
            return nullptr;
        T* track = tracks.front();
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return track->isVisible() && track->width() > 100; }, 10000));
        return track;
    }
    // Makes the main window the active window, so that typed keys reach
    // it; false when it did not become active within 5 s.
    bool ActivateMain() {
        return TProgramHarness::RunUntil(
            [&] {
                Main->raise();
                Main->activateWindow();
                QApplication::setActiveWindow(Main);
                return QApplication::activeWindow() == Main;
            },
            5000);
    }
    // The visible top-level window of class T, if one is open.
    template <class T>
    static T* OpenWindow() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
                return t;
        return nullptr;
    }

    // Triggers the menu-bar entry of the named action and gives the window
    // of class T it opens, once visible; nullptr when the entry is missing
    // or no such window showed within 10 s.
    template <class T>
    T* OpenFromMenu(const char* Action) {
        QAction* entry = Entry(Action);
        if (!entry)
            return nullptr;
        entry->trigger();
        T* window = nullptr;
        TProgramHarness::RunUntil([&] { return (window = OpenWindow<T>()) != nullptr; }, 10000);
        return window;
    }

private:
    std::unique_ptr<TProgramHarness> FOwnHarness;

protected:
    TProgramHarness& Harness;
    TFormMehrspurEditor* Main = nullptr;
};

// The tests of a suite of fixture Base (TProgramTest or one derived from
// it) that share one program start: it is started before the suite's first
// test and ended as the system ends it after its last, which must succeed.
// For tests that only read what the program shows, or put back at once
// what they change, so that each finds the program as it started; such a
// suite is registered as one test process (marlith_add_test's
// SHARED_PROGRAM_SUITES), so all its tests share the start.
template <class Base>
class TSharedProgram : public Base {
public:
    static void SetUpTestSuite() {
        FShared = std::make_unique<TProgramHarness>();
        QString error;
        if (!FShared->Start(error))
            ADD_FAILURE() << error.toStdString();
    }
    static void TearDownTestSuite() {
        QString error;
        if (FShared && !FShared->Stop(error))
            ADD_FAILURE() << error.toStdString();
        FShared.reset();
    }

protected:
    TSharedProgram() : Base(*FShared) {}

private:
    static inline std::unique_ptr<TProgramHarness> FShared;
};

} // namespace marlith::test
