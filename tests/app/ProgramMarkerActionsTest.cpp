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

TEST(TProgramMarkerActionsTest, GotoZeroAndPauseStopsTheShowAtZeroAndScrollsTheTimelineThere) {
    TProgramHarness harness;
    QString error;
    ASSERT_TRUE(harness.Start(error)) << error.toStdString();
    TFormMehrspurEditor* main = harness.Program().MainWindow();
    TGlobalMediaManager* media = harness.Program().MediaManager();
    ASSERT_NE(main, nullptr);
    ASSERT_NE(media, nullptr);
    QTemporaryDir dir;
    const QString project = dir.path() + QStringLiteral("/Markers.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 120 * Second, {{QStringLiteral("TControlSpurControl"), 50}},
                                                  {}));
    ASSERT_TRUE(harness.PlayOnPipeWireSink(error)) << error.toStdString();
    ASSERT_TRUE(harness.OpenProjectFromMenu(project, error)) << error.toStdString();

    // The marker at 5 s, made as the timeline makes it.
    TCommandListmanager* commands = media->CommandListManager();
    ASSERT_NE(commands, nullptr);
    {
        TCommandListAccessGuard access(commands, true);
        auto* marker = NewCommand<TControlCommand>(commands);
        marker->SetAddress(0);
        marker->SetChannelNr(0);
        marker->SetStartZeit(5 * Second);
        marker->SetAction_Vorwards(SSE_GotoZeroAndPause);
        marker->SetComment(QStringLiteral("back to the top"));
    }
    commands->UpdateLists(true, true);

    // The timeline shows 20 s from 3 s on; playback starts at 4 s.
    TMehrSpurControlView* timeline = nullptr;
    ASSERT_TRUE(main->AssignedMehrSpurControl(timeline) && timeline);
    timeline->SetPositionBereich(3 * Second, 20 * Second);
    ASSERT_EQ(timeline->Position(), 3 * Second);
    media->SetPlayPosition(4 * Second);
    TZRL_RemoteCommands_Manager* remote = harness.Program().RemoteCommands();
    ASSERT_NE(remote, nullptr);
    ASSERT_TRUE(remote->ExecuteCommand(QStringLiteral(".START"), TRemoteCommandOrigin::TCPIPServer));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return media->Status() == msPlaying; }, 10000));

    // Playback passes the marker.
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return media->Status() == msPaused && media->GetPlayPosition() == 0; }, 15000))
        << "status " << int(media->Status()) << " at " << media->GetPlayPosition();
    EXPECT_EQ(timeline->Position(), 0);
    // It stays there: nothing starts it again.
    TProgramHarness::RunFor(1000);
    EXPECT_EQ(media->Status(), msPaused);
    EXPECT_EQ(media->GetPlayPosition(), 0);
    EXPECT_TRUE(harness.Stop(error)) << error.toStdString();
}

// A pause marker and a text marker at one position, the text on the later
// channel: playback passes both, the show stands paused at the position and
// the text ran all the same (played on from there, it is not passed again).
TEST(TProgramMarkerActionsTest, ATextAtThePositionOfAPauseMarkerRuns) {
    TProgramHarness harness;
    QString error;
    ASSERT_TRUE(harness.Start(error)) << error.toStdString();
    TFormMehrspurEditor* main = harness.Program().MainWindow();
    TGlobalMediaManager* media = harness.Program().MediaManager();
    ASSERT_NE(main, nullptr);
    ASSERT_NE(media, nullptr);
    QTemporaryDir dir;
    const QString project = dir.path() + QStringLiteral("/PauseAndText.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 120 * Second, {{QStringLiteral("TControlSpurControl"), 50}},
                                                  {}));
    ASSERT_TRUE(harness.PlayOnPipeWireSink(error)) << error.toStdString();
    ASSERT_TRUE(harness.OpenProjectFromMenu(project, error)) << error.toStdString();

    TCommandListmanager* commands = media->CommandListManager();
    ASSERT_NE(commands, nullptr);
    TControlCommand* pause = nullptr;
    TControlCommand* text = nullptr;
    {
        TCommandListAccessGuard access(commands, true);
        auto marker = [&](int32_t Channel, int64_t Start, int32_t Action, const QString& Text) {
            auto* m = NewCommand<TControlCommand>(commands);
            m->SetAddress(0);
            m->SetChannelNr(Channel);
            m->SetStartZeit(Start);
            m->SetAction_Vorwards(Action);
            m->SetGotoID_Vorwards(Text);
            return m;
        };
        // The marker at 1 s gives the text its own place in its channel, so
        // the timeline keeps it at the pause's position.
        marker(1, 1 * Second, SSE_Idle, QString());
        pause = marker(0, 5 * Second, SSE_Pause, QString());
        text = marker(1, 5 * Second, SSE_ExecRemoteCommand, QStringLiteral(".LOOPMODE_ON"));
    }
    commands->UpdateLists(true, true);
    ASSERT_EQ(pause->StartZeit(), 5 * Second);
    ASSERT_EQ(text->StartZeit(), 5 * Second);
    ASSERT_EQ(main->FPlaymode, pmNormal);

    media->SetPlayPosition(4 * Second);
    TZRL_RemoteCommands_Manager* remote = harness.Program().RemoteCommands();
    ASSERT_NE(remote, nullptr);
    ASSERT_TRUE(remote->ExecuteCommand(QStringLiteral(".START"), TRemoteCommandOrigin::TCPIPServer));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return media->Status() == msPlaying; }, 10000));

    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return media->Status() == msPaused && media->GetPlayPosition() == 5 * Second; }, 15000))
        << "status " << int(media->Status()) << " at " << media->GetPlayPosition();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return main->FPlaymode == pmLoopBereich; }, 5000))
        << "the text at the pause's position did not run";
    EXPECT_TRUE(harness.Stop(error)) << error.toStdString();
}

// A "Goto ID and START" marker: playback passing it jumps to the marker with
// that ID and plays on from there, and the target's jump-here text runs as it
// does for a remote jump that plays on.
TEST(TProgramMarkerActionsTest, AGotoAndStartMarkerRunsTheTargetsJumpHereText) {
    TProgramHarness harness;
    QString error;
    ASSERT_TRUE(harness.Start(error)) << error.toStdString();
    TFormMehrspurEditor* main = harness.Program().MainWindow();
    TGlobalMediaManager* media = harness.Program().MediaManager();
    ASSERT_NE(main, nullptr);
    ASSERT_NE(media, nullptr);
    QTemporaryDir dir;
    const QString project = dir.path() + QStringLiteral("/GotoAndStart.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 120 * Second, {{QStringLiteral("TControlSpurControl"), 50}},
                                                  {}));
    ASSERT_TRUE(harness.PlayOnPipeWireSink(error)) << error.toStdString();
    ASSERT_TRUE(harness.OpenProjectFromMenu(project, error)) << error.toStdString();

    TCommandListmanager* commands = media->CommandListManager();
    ASSERT_NE(commands, nullptr);
    {
        TCommandListAccessGuard access(commands, true);
        auto* go = NewCommand<TControlCommand>(commands);
        go->SetAddress(0);
        go->SetChannelNr(0);
        go->SetStartZeit(5 * Second);
        go->SetAction_Vorwards(SSE_GotoIDAndStart);
        go->SetGotoID_Vorwards(QStringLiteral("7"));
        go->SetFreezeScreenEnabledMode(fsemOFF);
        auto* target = NewCommand<TControlCommand>(commands);
        target->SetAddress(0);
        target->SetChannelNr(0);
        target->SetStartZeit(30 * Second);
        target->SetID(QStringLiteral("7"));
        target->SetOnJumpHereExecuteCommand(QStringLiteral(".LOOPMODE_ON"));
    }
    commands->UpdateLists(true, true);
    ASSERT_EQ(main->FPlaymode, pmNormal);

    media->SetPlayPosition(4 * Second);
    TZRL_RemoteCommands_Manager* remote = harness.Program().RemoteCommands();
    ASSERT_NE(remote, nullptr);
    ASSERT_TRUE(remote->ExecuteCommand(QStringLiteral(".START"), TRemoteCommandOrigin::TCPIPServer));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return media->Status() == msPlaying; }, 10000));

    // Passed: the show plays on from the target.
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return media->Status() == msPlaying && media->GetPlayPosition() >= 30 * Second; }, 15000))
        << "status " << int(media->Status()) << " at " << media->GetPlayPosition();
    EXPECT_LT(media->GetPlayPosition(), 40 * Second);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return main->FPlaymode == pmLoopBereich; }, 5000))
        << "the target's jump-here text did not run";
    EXPECT_TRUE(harness.Stop(error)) << error.toStdString();
}

// A "Goto ID and START" marker whose ID no marker has: the show plays on past
// it, and the program's log says that the ID was not found.
TEST(TProgramMarkerActionsTest, AGotoToAnIDNoMarkerHasIsLoggedAndTheShowPlaysOn) {
    TProgramHarness harness;
    QString error;
    ASSERT_TRUE(harness.Start(error)) << error.toStdString();
    TGlobalMediaManager* media = harness.Program().MediaManager();
    ASSERT_NE(media, nullptr);
    QTemporaryDir dir;
    const QString project = dir.path() + QStringLiteral("/GotoNowhere.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 120 * Second, {{QStringLiteral("TControlSpurControl"), 50}},
                                                  {}));
    ASSERT_TRUE(harness.PlayOnPipeWireSink(error)) << error.toStdString();
    ASSERT_TRUE(harness.OpenProjectFromMenu(project, error)) << error.toStdString();

    TCommandListmanager* commands = media->CommandListManager();
    ASSERT_NE(commands, nullptr);
    {
        TCommandListAccessGuard access(commands, true);
        auto* go = NewCommand<TControlCommand>(commands);
        go->SetAddress(0);
        go->SetChannelNr(0);
        go->SetStartZeit(5 * Second);
        go->SetAction_Vorwards(SSE_GotoIDAndStart);
        go->SetGotoID_Vorwards(QStringLiteral("nowhere"));
        go->SetFreezeScreenEnabledMode(fsemOFF);
    }
    commands->UpdateLists(true, true);
    const auto logLines = [] { return test::SplitCrLfLines(test::ReadUtf16File(TProgramHarness::LogFile())); };
    const int before = int(logLines().size());

    media->SetPlayPosition(4 * Second);
    TZRL_RemoteCommands_Manager* remote = harness.Program().RemoteCommands();
    ASSERT_NE(remote, nullptr);
    ASSERT_TRUE(remote->ExecuteCommand(QStringLiteral(".START"), TRemoteCommandOrigin::TCPIPServer));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return media->Status() == msPlaying; }, 10000));

    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return media->Status() == msPlaying && media->GetPlayPosition() > 6 * Second; }, 15000))
        << "status " << int(media->Status()) << " at " << media->GetPlayPosition();
    const QString told = QStringLiteral("Goto ID[nowhere]: no marker has this ID");
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return logLines().mid(before).filter(told).size() == 1; }, 5000))
        << logLines().mid(before).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(harness.Stop(error)) << error.toStdString();
}

} // namespace programmarkeractions
} // namespace marlith
