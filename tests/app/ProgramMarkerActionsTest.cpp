// Control markers' actions as the running program takes them: the program
// started in this process plays shows with markers. Passing "Goto zero and
// pause" leaves the show paused at 0 with the main window's timeline at its
// start again; a text at the position of a pause marker runs; "Goto ID and
// START" plays on from its target and runs the target's jump-here text, and
// to an ID no marker has it plays on and the log says so.

#include "app/Program.h"
#include "control/Control_Commands.h"
#include "control/ZRL_RemoteCommands_Manager.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_Class.h"
#include "support/ProgramHarness.h"
#include "support/TestEnv.h"
#include "model/commands/ShowModel_Interfaces.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace marlith {
namespace programmarkeractions {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units

// The program started in this process, playing on the sound sink, with a
// show of one control track open; markers are added as the timeline adds
// them, and playback is started as a remote ".START" starts it.
class TProgramMarkerActionsTest : public ::testing::Test {
protected:
    void OpenMarkerShow(const QString& Name) {
        QString error;
        ASSERT_TRUE(Harness.Start(error)) << error.toStdString();
        Main = Harness.Program().MainWindow();
        Media = Harness.Program().MediaManager();
        ASSERT_NE(Main, nullptr);
        ASSERT_NE(Media, nullptr);
        const QString project = Dir.path() + QLatin1Char('/') + Name + QStringLiteral(".KTR_Project_Quovanta_Veldt");
        ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 120 * Second,
                                                      {{QStringLiteral("TControlSpurControl"), 50}}, {}));
        ASSERT_TRUE(Harness.PlayOnPipeWireSink(error)) << error.toStdString();
        ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
        Commands = Media->CommandListManager();
        ASSERT_NE(Commands, nullptr);
    }
    void TearDown() override {
        QString error;
        EXPECT_TRUE(Harness.Stop(error)) << error.toStdString();
    }
    // A marker of the control track (the caller holds the commands' lock).
    TControlCommand* Marker(int32_t Channel, int64_t Start, int32_t Action) {
        auto* m = NewCommand<TControlCommand>(Commands);
        m->SetAddress(0);
        m->SetChannelNr(Channel);
        m->SetStartZeit(Start);
        m->SetAction_Vorwards(Action);
        return m;
    }
    void PlayFrom(int64_t Position) {
        Media->SetPlayPosition(Position);
        TZRL_RemoteCommands_Manager* remote = Harness.Program().RemoteCommands();
        ASSERT_NE(remote, nullptr);
        ASSERT_TRUE(remote->ExecuteCommand(QStringLiteral(".START"), TRemoteCommandOrigin::TCPIPServer));
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Media->Status() == msPlaying; }, 10000));
    }

    TProgramHarness Harness;
    QTemporaryDir Dir;
    TFormMehrspurEditor* Main = nullptr;
    TGlobalMediaManager* Media = nullptr;
    TCommandListmanager* Commands = nullptr;
};

TEST_F(TProgramMarkerActionsTest, GotoZeroAndPauseStopsTheShowAtZeroAndScrollsTheTimelineThere) {
    ASSERT_NO_FATAL_FAILURE(OpenMarkerShow(QStringLiteral("Markers")));

    // The marker at 5 s, made as the timeline makes it.
    {
        TCommandListAccessGuard access(Commands, true);
        Marker(0, 5 * Second, SSE_GotoZeroAndPause)->SetComment(QStringLiteral("back to the top"));
    }
    Commands->UpdateLists(true, true);

    // The timeline shows 20 s from 3 s on; playback starts at 4 s.
    TMehrSpurControlView* timeline = nullptr;
    ASSERT_TRUE(Main->AssignedMehrSpurControl(timeline) && timeline);
    timeline->SetPositionBereich(3 * Second, 20 * Second);
    ASSERT_EQ(timeline->Position(), 3 * Second);
    ASSERT_NO_FATAL_FAILURE(PlayFrom(4 * Second));

    // Playback passes the marker.
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return Media->Status() == msPaused && Media->GetPlayPosition() == 0; }, 15000))
        << "status " << int(Media->Status()) << " at " << Media->GetPlayPosition();
    EXPECT_EQ(timeline->Position(), 0);
    // It stays there: nothing starts it again.
    TProgramHarness::RunFor(1000);
    EXPECT_EQ(Media->Status(), msPaused);
    EXPECT_EQ(Media->GetPlayPosition(), 0);
}

// A pause marker and a text marker at one position, the text on the later
// channel: playback passes both, the show stands paused at the position and
// the text ran all the same (played on from there, it is not passed again).
TEST_F(TProgramMarkerActionsTest, ATextAtThePositionOfAPauseMarkerRuns) {
    ASSERT_NO_FATAL_FAILURE(OpenMarkerShow(QStringLiteral("PauseAndText")));
    TControlCommand* pause = nullptr;
    TControlCommand* text = nullptr;
    {
        TCommandListAccessGuard access(Commands, true);
        // The marker at 1 s gives the text its own place in its channel, so
        // the timeline keeps it at the pause's position.
        Marker(1, 1 * Second, SSE_Idle);
        pause = Marker(0, 5 * Second, SSE_Pause);
        text = Marker(1, 5 * Second, SSE_ExecRemoteCommand);
        text->SetGotoID_Vorwards(QStringLiteral(".LOOPMODE_ON"));
    }
    Commands->UpdateLists(true, true);
    ASSERT_EQ(pause->StartZeit(), 5 * Second);
    ASSERT_EQ(text->StartZeit(), 5 * Second);
    ASSERT_EQ(Main->FPlaymode, pmNormal);
    ASSERT_NO_FATAL_FAILURE(PlayFrom(4 * Second));

    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return Media->Status() == msPaused && Media->GetPlayPosition() == 5 * Second; }, 15000))
        << "status " << int(Media->Status()) << " at " << Media->GetPlayPosition();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return Main->FPlaymode == pmLoopBereich; }, 5000))
        << "the text at the pause's position did not run";
}

// A "Goto ID and START" marker: playback passing it jumps to the marker with
// that ID and plays on from there, and the target's jump-here text runs as it
// does for a remote jump that plays on.
TEST_F(TProgramMarkerActionsTest, AGotoAndStartMarkerRunsTheTargetsJumpHereText) {
    ASSERT_NO_FATAL_FAILURE(OpenMarkerShow(QStringLiteral("GotoAndStart")));
    {
        TCommandListAccessGuard access(Commands, true);
        auto* go = Marker(0, 5 * Second, SSE_GotoIDAndStart);
        go->SetGotoID_Vorwards(QStringLiteral("7"));
        go->SetFreezeScreenEnabledMode(fsemOFF);
        auto* target = NewCommand<TControlCommand>(Commands);
        target->SetAddress(0);
        target->SetChannelNr(0);
        target->SetStartZeit(30 * Second);
        target->SetID(QStringLiteral("7"));
        target->SetOnJumpHereExecuteCommand(QStringLiteral(".LOOPMODE_ON"));
    }
    Commands->UpdateLists(true, true);
    ASSERT_EQ(Main->FPlaymode, pmNormal);
    ASSERT_NO_FATAL_FAILURE(PlayFrom(4 * Second));

    // Passed: the show plays on from the target.
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return Media->Status() == msPlaying && Media->GetPlayPosition() >= 30 * Second; }, 15000))
        << "status " << int(Media->Status()) << " at " << Media->GetPlayPosition();
    EXPECT_LT(Media->GetPlayPosition(), 40 * Second);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return Main->FPlaymode == pmLoopBereich; }, 5000))
        << "the target's jump-here text did not run";
}

// A "Goto ID and START" marker whose ID no marker has: the show plays on past
// it, and the program's log says that the ID was not found.
TEST_F(TProgramMarkerActionsTest, AGotoToAnIDNoMarkerHasIsLoggedAndTheShowPlaysOn) {
    ASSERT_NO_FATAL_FAILURE(OpenMarkerShow(QStringLiteral("GotoNowhere")));
    {
        TCommandListAccessGuard access(Commands, true);
        auto* go = Marker(0, 5 * Second, SSE_GotoIDAndStart);
        go->SetGotoID_Vorwards(QStringLiteral("nowhere"));
        go->SetFreezeScreenEnabledMode(fsemOFF);
    }
    Commands->UpdateLists(true, true);
    const auto logLines = [] { return test::SplitCrLfLines(test::ReadUtf16File(TProgramHarness::LogFile())); };
    const int before = int(logLines().size());
    ASSERT_NO_FATAL_FAILURE(PlayFrom(4 * Second));

    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return Media->Status() == msPlaying && Media->GetPlayPosition() > 6 * Second; }, 15000))
        << "status " << int(Media->Status()) << " at " << Media->GetPlayPosition();
    const QString told = QStringLiteral("Goto ID[nowhere]: no marker has this ID");
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return logLines().mid(before).filter(told).size() == 1; }, 5000))
        << logLines().mid(before).join(QLatin1Char('\n')).toStdString();
}

} // namespace programmarkeractions
} // namespace marlith
