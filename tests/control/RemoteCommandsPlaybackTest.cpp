// The commands for playback, the ID string and the system on the real media
// manager (fake owned managers, test clock), the control-track jumps on a
// recording control manager, and the queue of texts from other threads.

#include "control/RemoteCommandsTestSupport.h"
#include "control/ZRL_RemoteCommands_Targets.h"
#include "core/CoreLogCapture.h"
#include "core/MainThread.h"
#include "model/MediaManagerFakes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

using namespace marlith;
using namespace marlith::test;

namespace rcplaybacktest {

constexpr int64_t S = 10'000'000; // one second in position units

QString PlaybackLine(const QString& Text) {
    return QStringLiteral("KTR Remote-commands manager|") + Text;
}

class TFakeControlManager final : public TRemoteCommandsControlManager {
public:
    int64_t GetNextPosition(int64_t From, int32_t Channel) override {
        return Found(QStringLiteral("next %1 ch%2").arg(From).arg(Channel));
    }
    int64_t GetPrevPosition(int64_t From, int32_t Channel) override {
        return Found(QStringLiteral("prev %1 ch%2").arg(From).arg(Channel));
    }
    int64_t GetNextPositionByID(int64_t From) override {
        return Found(QStringLiteral("nextID %1").arg(From));
    }
    int64_t GetPrevPositionByID(int64_t From) override {
        return Found(QStringLiteral("prevID %1").arg(From));
    }
    int64_t PositionOfCommandNo(int32_t Number) override {
        return Found(QStringLiteral("no %1").arg(Number));
    }
    int64_t PositionOfCommandWithID(const QString& ID) override { return Found(QStringLiteral("id ") + ID); }
    bool LastPositionFound() const override { return FFound; }
    QString LastCommandFound_OnJumpHere() override {
        Calls.append(QStringLiteral("jumpHere"));
        return JumpHereText;
    }
    int64_t Found(const QString& Call) {
        Calls.append(Call);
        return Target;
    }
    bool FFound = true;
    int64_t Target = 42 * S;
    QString JumpHereText;
    QStringList Calls;
};

class TFakeSystem final : public TRemoteCommandsSystem {
public:
    int StartProgram(const QString& FileName, const QStringList& Arguments,
                     TRemoteCommandsShowMode) override {
        Started.append(FileName + QLatin1Char('|') + Arguments.join(QLatin1Char('|')));
        return 33;
    }
    bool PowerOff(QString& ErrorText) override {
        ++PowerOffs;
        ErrorText = QStringLiteral("refused");
        return Accept;
    }
    QStringList Started;
    int PowerOffs = 0;
    bool Accept = true;
};

class TFakeMainWindow final : public TRemoteCommandsMainWindow {
public:
    void CloseActiveSheet() override { Calls.append(QStringLiteral("closeActive")); }
    void CloseAllSheets() override { Calls.append(QStringLiteral("closeAll")); }
    void ActivateApplication() override { Calls.append(QStringLiteral("activate")); }
    QStringList Calls;
};

// The interpreter on a real media manager: the manager plays on the test
// clock with the fake mixer; everything starts stopped at 0.
class RemoteCommandsOnMedia : public MediaManagerTest {
protected:
    void SetUp() override {
        MediaManagerTest::SetUp();
        SetGlobalMediaManager(Manager.get());
        SetRemoteCommandsHooks({});
        GlobalSettings_GetIniFile()->EraseSection(QLatin1String(RemoteCommandsSettingsSection));
        R = std::make_unique<TZRL_RemoteCommands_Manager>();
    }
    void TearDown() override {
        R.reset();
        SetRemoteCommandsHooks({});
        SetGlobalMediaManager(nullptr);
        MediaManagerTest::TearDown();
    }
    bool Run(const QString& Text, TRemoteCommandOrigin Origin = TRemoteCommandOrigin::LocalUI) {
        return R->ExecuteCommand(Text, Origin);
    }
    // Lets a jump's delayed return to the earlier status happen.
    void Settle() {
        AdvanceMediaTestClock(501);
        IdlePass();
    }
    std::unique_ptr<TZRL_RemoteCommands_Manager> R;
};

} // namespace rcplaybacktest

using namespace rcplaybacktest;

// ---- Pause, stop, toggle ---------------------------------------------------------------------------

TEST_F(RemoteCommandsOnMedia, PauseFromAControlCommandReturnsToItOverTheNetworkItOnlyPauses) {
    Manager->SetPlayPosition(102 * S / 10);
    Manager->SetStatus(msPlaying);
    // The control manager runs the text of the marker at 10 s.
    R->BasePlayPositionForNextExecute = 10 * S;
    EXPECT_TRUE(Run(QStringLiteral(".PAUSE"), TRemoteCommandOrigin::ControlTrack));
    R->BasePlayPositionForNextExecute = -1;
    Settle();
    EXPECT_EQ(Manager->Status(), msPaused);
    EXPECT_EQ(Manager->GetPlayPosition(), 10 * S);

    Manager->SetPlayPosition(102 * S / 10);
    Settle();
    Manager->SetStatus(msPlaying);
    EXPECT_TRUE(Run(QStringLiteral(".PAUSE"), TRemoteCommandOrigin::TCPIPServer));
    EXPECT_EQ(Manager->Status(), msPaused);
    EXPECT_EQ(Manager->GetPlayPosition(), 102 * S / 10);

    // Toggle: from paused it plays, while playing it pauses; stop stops.
    EXPECT_TRUE(Run(QStringLiteral(".TOGGLE_START_PAUSE")));
    EXPECT_EQ(Manager->Status(), msPlaying);
    EXPECT_TRUE(Run(QStringLiteral(".TOGGLE_START_PAUSE")));
    EXPECT_EQ(Manager->Status(), msPaused);
    EXPECT_TRUE(Run(QStringLiteral(".stop .START")));
    EXPECT_EQ(Manager->Status(), msPlaying) << ".stop is no keyword; .START matches in any case";
    EXPECT_TRUE(Run(QStringLiteral(".STOP")));
    EXPECT_EQ(Manager->Status(), msStopped);
    EXPECT_EQ(Manager->NextStartPlaybackTime(), 0);
}

TEST_F(RemoteCommandsOnMedia, PlainJumpsFreezeTheScreenAndMayBeTakenOver) {
    int freezes = 0;
    std::vector<int64_t> asked;
    bool takeOver = true;
    TRemoteCommandsHooks hooks;
    hooks.BeginGlobalFreezeScreenIfEnabled = [&] { ++freezes; };
    hooks.TakesOverJump = [&](int64_t Target) {
        asked.push_back(Target);
        return takeOver;
    };
    SetRemoteCommandsHooks(hooks);
    Manager->SetPlayPosition(5 * S);
    EXPECT_TRUE(Run(QStringLiteral(".GOTO_TIME=00:01:02.500")));
    EXPECT_EQ(Manager->GetPlayPosition(), 5 * S) << "the media manager waits for the loop's end";
    EXPECT_EQ(freezes, 0);
    takeOver = false;
    EXPECT_TRUE(Run(QStringLiteral(".GOTO_TIME=00:01:02.500")));
    EXPECT_EQ(Manager->GetPlayPosition(), 625 * S / 10);
    EXPECT_TRUE(Run(QStringLiteral(".GOTO_0")));
    EXPECT_EQ(Manager->GetPlayPosition(), 0);
    EXPECT_EQ(asked, (std::vector<int64_t>{625 * S / 10, 625 * S / 10, 0}));
    EXPECT_EQ(freezes, 2);
    EXPECT_TRUE(Run(QStringLiteral(".START_0")));
    EXPECT_EQ(Manager->Status(), msPlaying);
    EXPECT_EQ(freezes, 3);
}

// ---- Playback rate -----------------------------------------------------------------------------------

TEST_F(RemoteCommandsOnMedia, PlaybackRateRules) {
    Manager->SetPlaybackrate_Min(-2.0);
    Manager->SetPlaybackrate_Max(4.0);
    struct TRateCase {
        const char* Text;
        bool Result;
        double Rate; // after the command, starting from 1.5
    };
    for (const TRateCase& c : std::vector<TRateCase>{
             {".SPEED_ADD=0", false, 1.5},
             {".SPEED_ADD=", false, 1.5},
             {".SPEED_ADD=0.25", true, 1.75},
             {".SPEED_ADD=x", false, 1.5},
             {".SPEED_SET=-100", false, 1.5},
             {".SPEED_SET=abc", false, 1.5},
             {".SPEED_SET=-99", true, -2.0}, // the media manager's limit
             {".SPEED_SET=2.5", true, 2.5},
             {".SPEED_MUL=2", true, 3.0},
             {".SPEED_MUL=x", true, 0.0}, // unreadable: 0
             {".SPEED_RESET", true, 1.0},
         }) {
        Manager->SetPlaybackRate(1.5);
        EXPECT_EQ(Run(QString::fromUtf8(c.Text)), c.Result) << c.Text;
        EXPECT_DOUBLE_EQ(Manager->GetPlaybackRate(), c.Rate) << c.Text;
    }

    // Reversing inside a control command's text jumps back to it first and
    // keeps the status.
    Manager->SetPlaybackRate(1.0);
    Manager->SetPlayPosition(12 * S);
    Settle();
    Manager->SetStatus(msPlaying);
    R->BasePlayPositionForNextExecute = 10 * S;
    EXPECT_TRUE(Run(QStringLiteral(".SPEED_MUL=-1"), TRemoteCommandOrigin::ControlTrack));
    R->BasePlayPositionForNextExecute = -1;
    EXPECT_EQ(Manager->Status(), msPlaying);
    EXPECT_DOUBLE_EQ(Manager->GetPlaybackRate(), -1.0);
    EXPECT_EQ(Manager->GetPlayPosition(), 10 * S);

    EXPECT_FALSE(Run(QStringLiteral(".SPEED_FADE=-100;500")));
    EXPECT_TRUE(Run(QStringLiteral(".SPEED_FADE=2;500")));
    EXPECT_TRUE(Manager->PlaybackRate_FadeInProgress());
    EXPECT_DOUBLE_EQ(Manager->PlaybackRate_FadeDest(), 2.0);
    EXPECT_EQ(Manager->PlaybackRate_FadeDurationMS(), 500);
    EXPECT_TRUE(Run(QStringLiteral(".SPEED_FADE=3")));
    EXPECT_EQ(Manager->PlaybackRate_FadeDurationMS(), 1000);
}

// ---- Start-up, ID string ---------------------------------------------------------------------------------

TEST_F(RemoteCommandsOnMedia, WhileStartingTheIDStringWorksButPlaybackWaits) {
    ApplicationInactive.store(true);
    EXPECT_TRUE(Run(QStringLiteral(".0")));
    EXPECT_FALSE(Run(QStringLiteral(".START")));
    EXPECT_EQ(Manager->Status(), msStopped);
    ApplicationInactive.store(false);

    struct TInputCase {
        const char* Before;
        const char* Text;
        const char* After;
    };
    for (const TInputCase& c : std::vector<TInputCase>{{"", ".1 .2 .DOUBLEPOINT .3 .POINT .9", "12:3.9"},
                                                       {"7", ".CLEAR_LAST", ""},
                                                       {"78", ".CLEAR_LAST", "7"},
                                                       {"78", ".CLEAR_ALL", ""},
                                                       {"", ".12", "1"}}) {
        R->SetParameterString(QString::fromUtf8(c.Before));
        EXPECT_TRUE(Run(QString::fromUtf8(c.Text))) << c.Text;
        EXPECT_EQ(R->GetParameterString(), QString::fromUtf8(c.After)) << c.Text;
    }
}

// ---- Control-track jumps
// ------------------------------------------------------------------------------------

TEST_F(RemoteCommandsOnMedia, ControlJumpsSearchFromTheMarkerAndRunItsJumpHereTextAfterwards) {
    TFakeControlManager control;
    BindRemoteCommands_ControlManager(*R, &control);
    TFakeMainWindow window;
    QStringList order;
    TRemoteCommandsHooks hooks;
    hooks.BeginGlobalFreezeScreenIfEnabled = [&] { order.append(QStringLiteral("freeze")); };
    SetRemoteCommandsHooks(hooks);
    Manager->SetPlayPosition(7 * S);
    Settle();

    struct TSearchCase {
        const char* Text;
        int64_t Base;
        const char* Call;
    };
    for (const TSearchCase& c : std::vector<TSearchCase>{
             {".GOTO_CONTROLCOMMAND_NEXT", -1, "next 70000000 ch3"},
             {".goto_controlcommand_prev", 10 * S, "prev 100000000 ch3"},
             {".GOTO_CONTROLCOMMAND_NEXT_ID", 10 * S, "nextID 70000000"},
             {".GOTO_CONTROLCOMMAND_PREV_ID", 10 * S, "prevID 100000000"},
             {".GOTO_CONTROLCOMMAND=12", -1, "no 12"},
             {".GOTO_CONTROLCOMMAND_ID=a1", -1, "id a1"},
         }) {
        control.Calls.clear();
        control.Target = 7 * S; // found where it is: the position stays for the next case
        R->BaseChannelNr = 3;
        R->BasePlayPositionForNextExecute = c.Base;
        EXPECT_TRUE(Run(QString::fromUtf8(c.Text))) << c.Text;
        R->BasePlayPositionForNextExecute = -1;
        EXPECT_EQ(control.Calls, (QStringList{QString::fromUtf8(c.Call), QStringLiteral("jumpHere")}))
            << c.Text;
        Settle();
    }

    // Not a number, or negative: unknown. Not found: nothing, still known.
    EXPECT_FALSE(Run(QStringLiteral(".GOTO_CONTROLCOMMAND=abc")));
    EXPECT_FALSE(Run(QStringLiteral(".GOTO_CONTROLCOMMAND=-3")));
    control.FFound = false;
    control.Calls.clear();
    order.clear();
    EXPECT_TRUE(Run(QStringLiteral(".GOTO_CONTROLCOMMAND_ID=99")));
    EXPECT_EQ(control.Calls, QStringList{QStringLiteral("id 99")});
    EXPECT_TRUE(order.isEmpty());
    EXPECT_EQ(Manager->GetPlayPosition(), 7 * S);

    // Pause: status first, then the jump; play: the jump, then the status.
    // The jump-here text runs after the current text, as the show's text.
    control.FFound = true;
    control.Target = 20 * S;
    control.JumpHereText = QStringLiteral(".SYS_EXECUTE=/usr/bin/true");
    TFakeSystem system;
    BindRemoteCommands_Own(*R, &system);
    Manager->SetStatus(msPlaying);
    EXPECT_TRUE(Run(QStringLiteral(".GOTO_CONTROLCOMMAND_PAUSE_ID=5")));
    EXPECT_EQ(R->QueuedCommandsCount(), 1);
    Settle();
    EXPECT_EQ(Manager->Status(), msPaused);
    EXPECT_EQ(Manager->GetPlayPosition(), 20 * S);
    EXPECT_EQ(R->ExecuteQueuedCommands(), 1);
    EXPECT_TRUE(system.Started.isEmpty()) << "the show's text may not start programs by default";

    control.Target = 30 * S;
    control.JumpHereText.clear();
    EXPECT_TRUE(Run(QStringLiteral(".GOTO_CONTROLCOMMAND_PLAY_ID=6")));
    EXPECT_EQ(Manager->Status(), msPlaying);
    EXPECT_EQ(Manager->GetPlayPosition(), 30 * S);
    EXPECT_EQ(R->QueuedCommandsCount(), 0);
}

// ---- Starting programs, switching off
// ---------------------------------------------------------------------------

TEST_F(RemoteCommandsOnMedia, StartingAProgramNeverGoesThroughAShell) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QStringLiteral("/show scripts");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString script = folder + QStringLiteral("/note args.sh");
    const QString out = folder + QStringLiteral("/out.txt");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/out.tmp\"\n"
                "mv \"$(dirname \"$0\")/out.tmp\" \"$(dirname \"$0\")/out.txt\"\n");
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }

    TLogCapture log;
    // A missing closing quote; a file that does not exist (no log line).
    EXPECT_FALSE(Run(QStringLiteral(".SYS_EXECUTE=<\"") + script + QLatin1Char('>')));
    EXPECT_FALSE(Run(QStringLiteral(".SYS_EXECUTE=") + dir.path() + QStringLiteral("/missing.sh")));
    EXPECT_FALSE(Run(QStringLiteral(".SYS_EXECUTE=")));
    EXPECT_EQ(log.Lines(), QStringList{PlaybackLine(
                               QStringLiteral("Executed: .SYS_EXECUTE= (System: Execute program [normal "
                                              "noactivate]): ShellExecute format error: second <\"> "
                                              "missing..."))});

    const QString param = QLatin1Char('"') + script + QStringLiteral("\"   one \"two words\" $HOME;touch x");
    EXPECT_TRUE(Run(QStringLiteral(".SYS_EXECUTE_HIDE=<") + param + QLatin1Char('>')));
    EXPECT_EQ(log.Lines().last(),
              PlaybackLine(QStringLiteral("Executed: .SYS_EXECUTE_HIDE= (System: Execute program [hidden]): "
                                          "ShellExecute(") +
                           param + QStringLiteral(") result: OK")));
    // The started program writes its arguments; wait for it, bounded.
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(out) && waited.elapsed() < 20000)
        QThread::msleep(10);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the script did not run";
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("one\ntwo words\n$HOME;touch\nx\n"));
    EXPECT_FALSE(QFile::exists(QDir::currentPath() + QStringLiteral("/x")));
}

TEST(RemoteCommandsStartResult, TextsOfTheResults) {
    EXPECT_EQ(RemoteCommandsStartResultText(33), QStringLiteral("OK"));
    EXPECT_EQ(RemoteCommandsStartResultText(2),
              QStringLiteral("ERROR_FILE_NOT_FOUND: The specified file was not found"));
    EXPECT_TRUE(RemoteCommandsStartResultText(31).startsWith(QStringLiteral("SE_ERR_NOASSOC: ")));
    EXPECT_EQ(RemoteCommandsStartResultText(4), QString());
    EXPECT_EQ(RemoteCommandsStartResultText(0), QString());
}

TEST_F(RemoteCommandsOnMedia, SwitchingOffAsksTheSystemOnceAndNotWhileClosing) {
    TFakeSystem system;
    BindRemoteCommands_Own(*R, &system);
    TLogCapture log;
    EXPECT_TRUE(Run(QStringLiteral(".SHUTDOWN_SYSTEM")));
    EXPECT_EQ(system.PowerOffs, 1);
    EXPECT_EQ(log.Lines(), (QStringList{PlaybackLine(QStringLiteral("System shutdown: Initiating...")),
                                        PlaybackLine(QStringLiteral("System shutdown: Initiated OK"))}));
    system.Accept = false;
    EXPECT_TRUE(Run(QStringLiteral(".FORCED_SHUTDOWN_SYSTEM")));
    EXPECT_EQ(log.Lines().last(),
              PlaybackLine(QStringLiteral("System shutdown: PowerOff FAILED... refused")));
    // Only the operator's own front end, unless enabled.
    EXPECT_FALSE(Run(QStringLiteral(".SHUTDOWN_SYSTEM"), TRemoteCommandOrigin::WebServer));
    EXPECT_EQ(system.PowerOffs, 2);
    ApplicationTerminating.store(true);
    EXPECT_TRUE(Run(QStringLiteral(".SHUTDOWN_SYSTEM")));
    ApplicationTerminating.store(false);
    EXPECT_EQ(system.PowerOffs, 2);
}

// ---- Which commands the program binds
// ----------------------------------------------------------------------------

TEST_F(RemoteCommandsOnMedia, TheProgramBindsItsOwnAndTheMainWindowsCommandsTheOthersAreNotAvailable) {
    TFakeMainWindow window;
    BindRemoteCommands_MainWindow(*R, &window);
    const QStringList bound{".START",
                            ".START_0",
                            ".PAUSE",
                            ".TOGGLE_START_PAUSE",
                            ".STOP",
                            ".GOTO_0",
                            ".GOTO_TIME=",
                            ".SPEED_MUL=",
                            ".SPEED_ADD=",
                            ".SPEED_SET=",
                            ".SPEED_FADE=",
                            ".SPEED_RESET",
                            ".0",
                            ".1",
                            ".2",
                            ".3",
                            ".4",
                            ".5",
                            ".6",
                            ".7",
                            ".8",
                            ".9",
                            ".DOUBLEPOINT",
                            ".POINT",
                            ".CLEAR_LAST",
                            ".CLEAR_ALL",
                            ".SHUTDOWN_SYSTEM",
                            ".FORCED_SHUTDOWN_SYSTEM",
                            ".SYS_EXECUTE=",
                            ".SYS_EXECUTE_MAXIMIZED=",
                            ".SYS_EXECUTE_HIDE=",
                            ".SYS_EXECUTE_MINIMIZED=",
                            ".UPDATE_FILE=",
                            ".CLOSEPROJECT_ACTIVE",
                            ".CLOSEPROJECT_ALL",
                            ".ACTIVATE"};
    QStringList found;
    for (int i = 0; i < R->CommandsCount(); ++i)
        if (R->GetCommand(i)->HasExecuteEvent())
            found.append(R->GetCommand(i)->CommandBaseString());
    QStringList sortedBound = bound;
    sortedBound.sort();
    found.sort();
    EXPECT_EQ(found, sortedBound);

    for (int i = 0; i < R->CommandsCount(); ++i) {
        const TZRL_RemoteCommand_CustomCommand* cmd = R->GetCommand(i);
        if (cmd->HasExecuteEvent() || cmd->CommandBaseString().isEmpty())
            continue;
        TLogCapture log;
        const QString text =
            cmd->CommandBaseString() +
            (cmd->CommandBaseString().endsWith(QLatin1Char('=')) ? QStringLiteral("1") : QString());
        EXPECT_FALSE(Run(text)) << text.toStdString();
        EXPECT_EQ(log.Lines(),
                  QStringList{PlaybackLine(QStringLiteral("Command not available [") + text +
                                           QStringLiteral("] (") + cmd->CommandName() + QLatin1Char(')'))});
    }
    EXPECT_TRUE(Run(QStringLiteral(".ACTIVATE .CLOSEPROJECT_ACTIVE .CLOSEPROJECT_ALL")));
    EXPECT_EQ(window.Calls, (QStringList{"activate", "closeActive", "closeAll"}));
    BindRemoteCommands_MainWindow(*R, nullptr);
    EXPECT_FALSE(R->CommandByBaseString(QStringLiteral(".ACTIVATE"))->HasExecuteEvent());
}

// ---- The queue of texts from other threads
// ------------------------------------------------------------------------

TEST_F(RemoteCommandsOnMedia, AWorkersTextsRunOnTheMainThreadInOrderWithOriginAndFlags) {
    // Every command records its text and the origin it ran with; blockable
    // texts are refused while the media manager plays.
    QStringList ran;
    bool offMain = false;
    for (int i = 0; i < R->CommandsCount(); ++i)
        R->GetCommand(i)->SetExecuteEvent([&](TZRL_RemoteCommand_CustomCommand&, const QString& Text) {
            offMain = offMain || !IsMainThread();
            ran.append(Text + QLatin1Char('@') + RemoteCommandOriginName(R->CurrentOrigin()));
            return true;
        });
    R->SetBlockRemoteCommandsIfPlaying(true);
    TRemoteCommandsHooks hooks;
    hooks.MediaStatus = [](TMediaStatus& Status) {
        Status = msPlaying;
        return true;
    };
    SetRemoteCommandsHooks(hooks);

    struct TSent {
        QString Text;
        TRemoteCommandOrigin Origin;
        bool OnlyOne;
        bool Blockable;
        QStringList Runs; // what it runs as
    };
    constexpr int Count = 10000;
    std::vector<TSent> sent;
    QStringList expected;
    for (int i = 0; i < Count; ++i) {
        const QString n = QString::number(i);
        TSent s;
        switch (i % 6) {
        case 0:
            s = {QStringLiteral(" .STOP"),
                 TRemoteCommandOrigin::TCPIPServer,
                 false,
                 false,
                 {".STOP@TCPIPServer"}};
            break;
        case 1:
            s = {QStringLiteral("<a b") + n + QLatin1Char('>'),
                 TRemoteCommandOrigin::WebServer,
                 false,
                 false,
                 {QStringLiteral("a b") + n + QStringLiteral("@WebServer")}};
            break;
        case 2:
            s = {QStringLiteral("/shows/show ") + n + QStringLiteral(".mp"),
                 TRemoteCommandOrigin::OtherProcess,
                 true,
                 false,
                 {QStringLiteral("/shows/show ") + n + QStringLiteral(".mp@OtherProcess")}};
            break;
        case 3:
            s = {QStringLiteral(".TCPIP_SERVER_SEND=") + n + QStringLiteral(" .STOP"),
                 TRemoteCommandOrigin::ShowNetwork,
                 true,
                 false,
                 {QStringLiteral(".TCPIP_SERVER_SEND=") + n + QStringLiteral(" .STOP@ShowNetwork")}};
            break;
        case 4: // the same text from two origins, one blockable
            s = {QStringLiteral(".CLEAR_ALL"), TRemoteCommandOrigin::LANAdapter, false, true, {}};
            break;
        default:
            s = {QStringLiteral(".CLEAR_ALL"),
                 TRemoteCommandOrigin::ControlTrack,
                 false,
                 false,
                 {".CLEAR_ALL@ControlTrack"}};
        }
        expected.append(s.Runs);
        sent.push_back(std::move(s));
    }

    std::atomic<bool> workerDone{false};
    std::atomic<int> accepted{0};
    std::thread worker([&] {
        for (const TSent& s : sent)
            if (R->ExecuteCommand(s.Text, s.Origin, nullptr, s.OnlyOne, s.Blockable))
                ++accepted;
        workerDone.store(true);
    });
    // The main thread's event loop runs meanwhile; it ends once the worker is
    // done and nothing waits (or after a generous bound).
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (workerDone.load() && R->QueuedCommandsCount() == 0)
            loop.quit();
    });
    check.start(1);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    worker.join();

    EXPECT_EQ(accepted.load(), Count);
    EXPECT_FALSE(offMain);
    EXPECT_EQ(R->QueuedCommandsCount(), 0);
    ASSERT_EQ(ran.size(), expected.size());
    EXPECT_EQ(ran, expected);
}
