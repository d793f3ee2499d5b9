// The interpreter's rules around a run: threads and re-entry, origins and
// system commands, blocking while playing, start-up, the ID string, logging
// and settings.

#include "control/RemoteCommandsTestSupport.h"
#include "core/CoreLogCapture.h"
#include "core/Global_Settings.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/MainThread.h"

#include <QCollator>
#include <QCoreApplication>
#include <QMap>
#include <stdexcept>
#include <thread>

using namespace marlith;
using marlith::test::RemoteCommandsTest;
using marlith::test::TLogCapture;

namespace {

const QString Section = QLatin1String(RemoteCommandsSettingsSection);

QString ManagerLine(const QString& Text) {
    return QStringLiteral("KTR Remote-commands manager|") + Text;
}

bool AnyLineStartsWith(const QStringList& Lines, const QString& Prefix) {
    for (const QString& l : Lines)
        if (l.startsWith(Prefix))
            return true;
    return false;
}

const std::vector<TRemoteCommandOrigin> NonLocalOrigins{
    TRemoteCommandOrigin::ControlTrack, TRemoteCommandOrigin::QueueThisProcess,
    TRemoteCommandOrigin::OtherProcess, TRemoteCommandOrigin::TCPIPServer,
    TRemoteCommandOrigin::TCPIPClient,  TRemoteCommandOrigin::WebServer,
    TRemoteCommandOrigin::LANAdapter,   TRemoteCommandOrigin::ShowNetwork,
    TRemoteCommandOrigin::PJLink,       TRemoteCommandOrigin::MotionCapture,
};

} // namespace

// ---- The command table ----------------------------------------------------------------

TEST_F(RemoteCommandsTest, EveryCommandOfTheTableIsRegisteredInCaptionOrder) {
    ASSERT_EQ(M->CommandsCount(), 120);
    QMap<QString, int> groups;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (int i = 0; i < M->CommandsCount(); ++i) {
        const TZRL_RemoteCommand_CustomCommand* c = M->GetCommand(i);
        EXPECT_EQ(c->CommandNr(), i);
        if (i > 0) {
            EXPECT_LT(collator.compare(M->GetCommand(i - 1)->CommandName(), c->CommandName()), 0) << i;
        }
        groups[c->CommandName().left(c->CommandName().indexOf(QLatin1Char(':')) + 1)]++;
    }
    EXPECT_EQ(M->GetCommand(-1), nullptr);
    EXPECT_EQ(M->GetCommand(120), nullptr);
    const QMap<QString, int> expected{
        {"Media:", 5},           {"Playback:", 30},     {"System:", 15},
        {"Inputs:", 14},         {"Screen:", 22},       {"PJLink:", 14},
        {"TCP/IP Server:", 1},   {"TCP/IP Client:", 1}, {"TCP/IP Client+Server:", 1},
        {"KTR-NET Adapter:", 1}, {"Multihead:", 1},     {"Interactivity:", 15},
    };
    EXPECT_EQ(groups, expected);
}

TEST_F(RemoteCommandsTest, TableTextsAndMarkers) {
    struct RowCase {
        const char16_t* Keyword;
        const char16_t* Caption;
        const char16_t* Description;
        uint8_t Flags;
    };
    const std::vector<RowCase> rows{
        {u"", u"Media: Open file", u"Open the given file (Project, Sound, Curve)", 0},
        {u".START", u"Playback: Start", u"Start playback at actual position", rcfWholeText},
        {u".START_0", u"Playback: Start form zero", u"Start playback from beginnig (0)", rcfWholeText},
        {u".VOLUME_SET=", u"Playback: Volume %", u"Set audio-engine output volume  (0=silent 100=Max)",
         rcfRepeatable | rcfRunsWhileNotReady},
        {u".Continue_ON", u"Playback: Continue ON", u"Ignore next jump-point (\"Goto action\" or \"area\")",
         0},
        {u".FORCED_SHUTDOWN_PROGRAM", u"System: Exit Direct!", u"Exit program [without dialogs and saving!!]",
         rcfSystemCommand},
        {u".SYS_EXECUTE_MINIMIZED=", u"System: Execute program [minimized noactivate]",
         u"Execute/start external program (Append arguments with leading \"vertical line\" sign)",
         rcfSystemCommand},
        {u".7", u"Inputs: Add Digit 7", u"Add 7 to ID string", rcfRunsWhileNotReady},
        {u".SCREEN_STAYONTOP=", u"Screen: Stay on top",
         u"Keep\u00B4s the screen the topmost window (1=on top, 0=normal)", 0},
        {u".BLACKSCREEN_ON", u"Screen: Black-screen mode ON",
         u"Enable black-screen. (Append \"=12345\" to use non a default fade-time (1..60000ms))",
         rcfRunsWhileNotReady},
        {u".LAN_ADAPTER_COMMAND:", u"KTR-NET Adapter: Execute command",
         u"Send a command to the KTR-NET Adapter (append [addresses] to address specific adapters)",
         rcfRepeatable},
        {u".IA_ShaderVar=", u"Interactivity: Change shader variable",
         u"=Address;Channel;Value[;Delay][;++ or ;-- for relative input][;Add;Mul for calctype]", 0},
    };
    for (const RowCase& r : rows) {
        const TZRL_RemoteCommand_CustomCommand* c = M->CommandByName(QString::fromUtf16(r.Caption));
        ASSERT_NE(c, nullptr) << QString::fromUtf16(r.Caption).toStdString();
        EXPECT_EQ(c->CommandBaseString(), QString::fromUtf16(r.Keyword));
        EXPECT_EQ(c->CommandDescr(), QString::fromUtf16(r.Description));
        EXPECT_EQ(c->Flags(), r.Flags) << QString::fromUtf16(r.Caption).toStdString();
        EXPECT_EQ(c->IsRepeatable(), (r.Flags & rcfRepeatable) != 0);
    }
    // The commands that act on the computer.
    QStringList system;
    for (int i = 0; i < M->CommandsCount(); ++i)
        if (M->GetCommand(i)->IsSystemCommand())
            system.append(M->GetCommand(i)->CommandBaseString());
    system.sort();
    EXPECT_EQ(system, (QStringList{".FORCED_SHUTDOWN_PROGRAM", ".FORCED_SHUTDOWN_SYSTEM", ".SHUTDOWN_PROGRAM",
                                   ".SHUTDOWN_SYSTEM",
                                   ".SYS_EXECUTE=", ".SYS_EXECUTE_HIDE=", ".SYS_EXECUTE_MAXIMIZED=",
                                   ".SYS_EXECUTE_MINIMIZED="}));
}

TEST_F(RemoteCommandsTest, AKeywordWithoutHandlerIsNotAvailableRatherThanUnknown) {
    M->Log_UnknownCommands = true;
    TLogCapture log;
    EXPECT_FALSE(
        M->ExecuteCommand(QStringLiteral(".FULLSCREEN_ON .FOO\n/shows/a.mp"), TRemoteCommandOrigin::LocalUI));
    EXPECT_EQ(log.Lines(),
              (QStringList{
                  ManagerLine(
                      QStringLiteral("Command not available [.FULLSCREEN_ON] (Screen: Fullscreen mode ON)")),
                  ManagerLine(QStringLiteral("Unknown command [.FOO]")),
                  ManagerLine(QStringLiteral("Command not available [/shows/a.mp] (Media: Open file)")),
              }));
}

TEST_F(RemoteCommandsTest, ExecutionLogLines) {
    M->SetCommandHandler(QStringLiteral(".MULTIHEAD="),
                         [this](TZRL_RemoteCommand_CustomCommand& Cmd, const QString&) {
                             M->FResultLastExecuteDescription = QStringLiteral("Now active: Wall");
                             Cmd.LogResult(QStringLiteral(": note"), false);
                             return true;
                         });
    M->Log_CommandExecution = true;
    TLogCapture log;
    EXPECT_TRUE(M->ExecuteCommand(QStringLiteral(".MULTIHEAD=Wall"), TRemoteCommandOrigin::WebServer));
    EXPECT_EQ(
        log.Lines(),
        (QStringList{
            ManagerLine(QStringLiteral("Executing command [.MULTIHEAD=Wall]")),
            ManagerLine(
                QStringLiteral("Executed: .MULTIHEAD= (Multihead: Switch preset (Enable/disable)): note")),
            ManagerLine(QStringLiteral(
                "Executed OK: .MULTIHEAD= (Multihead: Switch preset (Enable/disable))  Now active: Wall")),
        }));
    // The description belongs to one run.
    EXPECT_FALSE(M->ExecuteCommand(QStringLiteral(".FOO"), TRemoteCommandOrigin::WebServer));
    EXPECT_TRUE(M->FResultLastExecuteDescription.isEmpty());
}

// ---- Threads and re-entry -------------------------------------------------------------------

TEST_F(RemoteCommandsTest, TextsFromAWorkerThreadRunOnTheMainThreadInOrder) {
    QStringList texts;
    std::vector<bool> onMain;
    M->SetCommandHandler(QStringLiteral(".TCPIP_SERVER_SEND="),
                         [&](TZRL_RemoteCommand_CustomCommand&, const QString& Text) {
                             texts.append(Text);
                             onMain.push_back(IsMainThread());
                             return true;
                         });
    TLogCapture log;
    std::vector<bool> results;
    std::thread worker([&] {
        for (int i = 0; i < 20; ++i)
            results.push_back(
                M->ExecuteCommand(QStringLiteral(".TCPIP_SERVER_SEND=msg ") + QString::number(i),
                                  TRemoteCommandOrigin::TCPIPServer));
    });
    worker.join();
    EXPECT_EQ(results, std::vector<bool>(20, true));
    EXPECT_TRUE(texts.isEmpty()); // nothing ran on the worker
    EXPECT_TRUE(AnyLineStartsWith(
        log.Lines(), ManagerLine(QStringLiteral("Qeue remote command from non-mainthread(ID:"))));
    EXPECT_TRUE(log.Lines().last().endsWith(QStringLiteral("): [.TCPIP_SERVER_SEND=msg 19]...")));

    EXPECT_EQ(PumpQueue(), 20);
    QStringList expected;
    for (int i = 0; i < 20; ++i)
        expected.append(QStringLiteral(".TCPIP_SERVER_SEND=msg ") + QString::number(i));
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(onMain, std::vector<bool>(20, true));
}

TEST_F(RemoteCommandsTest, ATextStartedByAHandlerRunsAfterTheCurrentText) {
    RecordAll();
    // A jump whose target carries a text of its own.
    M->SetCommandHandler(
        QStringLiteral(".GOTO_CONTROLCOMMAND_ID="),
        [this](TZRL_RemoteCommand_CustomCommand& Cmd, const QString& Text) {
            Calls.append(Cmd.CommandBaseString() + QLatin1Char('|') + Text);
            EXPECT_EQ(M->RekursionsLevel(), 1);
            EXPECT_TRUE(M->ExecuteCommand(QStringLiteral(".PAUSE"), TRemoteCommandOrigin::ControlTrack));
            // A nested event loop of the handler does not run it yet.
            QCoreApplication::processEvents();
            EXPECT_EQ(M->ExecuteQueuedCommands(), 0);
            return true;
        });
    EXPECT_TRUE(
        M->ExecuteCommand(QStringLiteral(".GOTO_CONTROLCOMMAND_ID=7 .START"), TRemoteCommandOrigin::LocalUI));
    EXPECT_EQ(Calls, (QStringList{".GOTO_CONTROLCOMMAND_ID=|.GOTO_CONTROLCOMMAND_ID=7", ".START|.START"}));
    EXPECT_EQ(M->RekursionsLevel(), 0);
    // The main thread's event loop runs it once the text is done.
    QCoreApplication::processEvents();
    EXPECT_EQ(M->QueuedCommandsCount(), 0);
    EXPECT_EQ(Calls.last(), QStringLiteral(".PAUSE|.PAUSE"));
}

TEST_F(RemoteCommandsTest, AHandlerExceptionRestoresTheRunState) {
    RecordAll();
    M->SetCommandHandler(QStringLiteral(".STOP"),
                         [](TZRL_RemoteCommand_CustomCommand&, const QString&) -> bool {
                             throw std::runtime_error("device gone");
                         });
    const bool wasBusy = IsBusy();
    EXPECT_THROW(M->ExecuteCommand(QStringLiteral(".STOP .START"), TRemoteCommandOrigin::LocalUI),
                 std::runtime_error);
    EXPECT_TRUE(Calls.isEmpty());
    EXPECT_EQ(M->RekursionsLevel(), 0);
    EXPECT_EQ(IsBusy(), wasBusy);
    // The next text runs normally, not queued.
    EXPECT_TRUE(M->ExecuteCommand(QStringLiteral(".START"), TRemoteCommandOrigin::LocalUI));
    EXPECT_EQ(Calls, QStringList{QStringLiteral(".START|.START")});
}

// ---- Origins and system commands ---------------------------------------------------------------

TEST_F(RemoteCommandsTest, SystemCommandsRunFromTheOperatorsFrontEndOnly) {
    RecordAll();
    const QStringList systemTexts{".SHUTDOWN_SYSTEM", ".FORCED_SHUTDOWN_SYSTEM", ".FORCED_SHUTDOWN_PROGRAM", ".SHUTDOWN_PROGRAM",
                                  ".SYS_EXECUTE=/usr/bin/true", ".SYS_EXECUTE_HIDE=/usr/bin/true"};
    for (const TRemoteCommandOrigin local : {TRemoteCommandOrigin::LocalUI})
        for (const QString& text : systemTexts) {
            Calls.clear();
            EXPECT_TRUE(M->ExecuteCommand(text, local)) << text.toStdString();
            EXPECT_EQ(Calls.size(), 1);
        }
    for (const TRemoteCommandOrigin origin : NonLocalOrigins) {
        EXPECT_FALSE(M->SystemCommandsAllowed(origin));
        for (const QString& text : systemTexts) {
            Calls.clear();
            TLogCapture log;
            EXPECT_FALSE(M->ExecuteCommand(text, origin)) << text.toStdString();
            EXPECT_TRUE(Calls.isEmpty());
            EXPECT_EQ(log.Lines(),
                      QStringList{ManagerLine(
                          QStringLiteral("Refused system command from ") + RemoteCommandOriginName(origin) +
                          QStringLiteral(" (not enabled for this front end): [") + text + QLatin1Char(']'))});
        }
        // Show commands are not affected.
        Calls.clear();
        EXPECT_TRUE(M->ExecuteCommand(QStringLiteral(".STOP .SPEED_RESET"), origin));
        EXPECT_EQ(Calls, (QStringList{".STOP|.STOP", ".SPEED_RESET|.SPEED_RESET"}));
    }
    // Enabled for one front end: that one may, the others still may not.
    M->SetSystemCommandsAllowed(TRemoteCommandOrigin::ShowNetwork, true);
    Calls.clear();
    EXPECT_TRUE(M->ExecuteCommand(QStringLiteral(".SHUTDOWN_SYSTEM"), TRemoteCommandOrigin::ShowNetwork,
                                  nullptr, true));
    EXPECT_FALSE(M->ExecuteCommand(QStringLiteral(".SHUTDOWN_SYSTEM"), TRemoteCommandOrigin::TCPIPServer));
    EXPECT_EQ(Calls, QStringList{QStringLiteral(".SHUTDOWN_SYSTEM|.SHUTDOWN_SYSTEM")});
    // Local front ends cannot be switched off.
    M->SetSystemCommandsAllowed(TRemoteCommandOrigin::LocalUI, false);
    EXPECT_TRUE(M->SystemCommandsAllowed(TRemoteCommandOrigin::LocalUI));
}

TEST_F(RemoteCommandsTest, TheShowsTextsRunSystemCommandsOnlyWithBothSwitches) {
    RecordAll();
    bool project = false;
    TRemoteCommandsHooks hooks;
    hooks.ProjectAllowsSystemCommands = [&project] { return project; };
    SetRemoteCommandsHooks(hooks);
    struct TSwitchCase {
        bool Project;
        bool Machine;
        bool Runs;
    };
    for (const TSwitchCase& c : std::vector<TSwitchCase>{
             {false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}}) {
        project = c.Project;
        M->SetSystemCommandsAllowed(TRemoteCommandOrigin::ControlTrack, c.Machine);
        Calls.clear();
        // Through the queue too: a jump-here text is queued during a run.
        std::thread([&] {
            M->ExecuteCommand(QStringLiteral(".SYS_EXECUTE=/usr/bin/true"),
                              TRemoteCommandOrigin::ControlTrack);
        }).join();
        EXPECT_EQ(PumpQueue(), 1);
        EXPECT_EQ(Calls.size(), c.Runs ? 1 : 0) << c.Project << c.Machine;
    }
    // Without a project nothing of the show may.
    SetRemoteCommandsHooks({});
    EXPECT_FALSE(M->SystemCommandsAllowed(TRemoteCommandOrigin::ControlTrack));
    // The machine's switch is stored under the front end's name.
    M.reset();
    EXPECT_TRUE(GlobalSettings_ReadBool(Section, QStringLiteral("AllowSystemCommands_ControlTrack"), false));
}

// ---- Blocking while playing, start-up ---------------------------------------------------------

TEST_F(RemoteCommandsTest, BlockableTextsAreRefusedWhilePlaying) {
    RecordAll();
    TMediaStatus status = msPlaying;
    TRemoteCommandsHooks hooks;
    hooks.MediaStatus = [&status](TMediaStatus& S) {
        S = status;
        return true;
    };
    SetRemoteCommandsHooks(hooks);

    // Off by default.
    EXPECT_TRUE(
        M->ExecuteCommand(QStringLiteral(".STOP"), TRemoteCommandOrigin::LANAdapter, nullptr, false, true));
    M->SetBlockRemoteCommandsIfPlaying(true);
    Calls.clear();
    TLogCapture log;
    EXPECT_FALSE(
        M->ExecuteCommand(QStringLiteral(".STOP"), TRemoteCommandOrigin::LANAdapter, nullptr, false, true));
    EXPECT_EQ(log.Lines(),
              QStringList{ManagerLine(QStringLiteral("Blocked remote command while playing [.STOP]..."))});
    // From another thread: queued without looking at the media manager there,
    // refused when it runs.
    bool fromWorker = false;
    int statusReads = 0;
    hooks.MediaStatus = [&](TMediaStatus& S) {
        EXPECT_TRUE(IsMainThread());
        ++statusReads;
        S = status;
        return true;
    };
    SetRemoteCommandsHooks(hooks);
    std::thread([&] {
        fromWorker = M->ExecuteCommand(QStringLiteral(".STOP"), TRemoteCommandOrigin::LANAdapter, nullptr,
                                       false, true);
    }).join();
    EXPECT_TRUE(fromWorker);
    EXPECT_EQ(statusReads, 0);
    EXPECT_EQ(PumpQueue(), 1);
    EXPECT_EQ(statusReads, 1);
    EXPECT_TRUE(Calls.isEmpty());
    // The control track's text is not blockable.
    EXPECT_TRUE(M->ExecuteCommand(QStringLiteral(".STOP"), TRemoteCommandOrigin::ControlTrack));
    // Not playing, or no media manager: runs.
    status = msPaused;
    EXPECT_TRUE(
        M->ExecuteCommand(QStringLiteral(".STOP"), TRemoteCommandOrigin::LANAdapter, nullptr, false, true));
    hooks.MediaStatus = [](TMediaStatus&) { return false; };
    SetRemoteCommandsHooks(hooks);
    EXPECT_TRUE(
        M->ExecuteCommand(QStringLiteral(".STOP"), TRemoteCommandOrigin::LANAdapter, nullptr, false, true));
    EXPECT_EQ(Calls.size(), 3);
}

TEST_F(RemoteCommandsTest, WhileNotReadyOnlyMarkedCommandsRun) {
    RecordAll();
    ApplicationInactive.store(true);
    struct ReadyCase {
        const char* Text;
        bool Runs;
    };
    for (const ReadyCase& c : std::vector<ReadyCase>{{".0", true},
                                                     {".VOLUME_INC", true},
                                                     {".STOP", true},
                                                     {".BLACKSCREEN_ON=500", true},
                                                     {".START", false},
                                                     {".PAUSE", false},
                                                     {"/shows/a.mp", false},
                                                     {".IA_ObjectPos=12;0.5", false}}) {
        Calls.clear();
        EXPECT_EQ(M->ExecuteCommand(QString::fromUtf8(c.Text), TRemoteCommandOrigin::LocalUI), c.Runs)
            << c.Text;
        EXPECT_EQ(Calls.size(), c.Runs ? 1 : 0) << c.Text;
    }
}

// ---- The ID string ------------------------------------------------------------------------------

TEST_F(RemoteCommandsTest, AKeywordWithoutValueTakesTheIDString) {
    RecordAll();
    QStringList shown;
    TRemoteCommandsHooks hooks;
    hooks.ShowIDString = [&shown](const QString& Text) { shown.append(Text); };
    SetRemoteCommandsHooks(hooks);

    M->SetParameterString(QStringLiteral("12"));
    EXPECT_TRUE(
        M->ExecuteCommand(QStringLiteral(".GOTO_CONTROLCOMMAND_ID="), TRemoteCommandOrigin::LANAdapter));
    EXPECT_EQ(Calls, QStringList{QStringLiteral(".GOTO_CONTROLCOMMAND_ID=|.GOTO_CONTROLCOMMAND_ID=12")});
    EXPECT_TRUE(M->GetParameterString().isEmpty());
    EXPECT_EQ(shown, (QStringList{"12", ""}));

    // Only a text whose first "=" ends it; each such command takes the string.
    Calls.clear();
    M->SetParameterString(QStringLiteral("A1"));
    EXPECT_TRUE(
        M->ExecuteCommand(QStringLiteral(".GOTO_TIME=00:00:01.000 .GOTO_CONTROLCOMMAND_PLAY_ID= .SPEED_SET="),
                          TRemoteCommandOrigin::LocalUI));
    EXPECT_EQ(Calls, (QStringList{".GOTO_TIME=|.GOTO_TIME=00:00:01.000",
                                  ".GOTO_CONTROLCOMMAND_PLAY_ID=|.GOTO_CONTROLCOMMAND_PLAY_ID=A1",
                                  ".SPEED_SET=|.SPEED_SET="}));
    Calls.clear();
    M->SetParameterString(QStringLiteral("5"));
    EXPECT_TRUE(M->ExecuteCommand(QStringLiteral(".IA_ObjectPos=1;2=3"), TRemoteCommandOrigin::LocalUI));
    EXPECT_EQ(M->GetParameterString(), QStringLiteral("5"));
}

TEST_F(RemoteCommandsTest, IDStringLengthDisplayAndTimeOut) {
    QStringList shown;
    TRemoteCommandsHooks hooks;
    hooks.ShowIDString = [&shown](const QString& Text) { shown.append(Text); };
    SetRemoteCommandsHooks(hooks);
    int64_t tick = 1000;
    M->SetTickCountSourceForTesting([&tick] { return tick; });

    // 41 digits keep the last 40.
    QString digits;
    for (int i = 0; i < 41; ++i)
        digits.append(QChar(u'0' + i % 10));
    M->SetParameterString(digits);
    EXPECT_EQ(M->GetParameterString(), digits.mid(1));
    EXPECT_EQ(shown.last(), digits.mid(1));

    // Cleared once more than the time-out passed since the last change.
    M->SetParameterString(QStringLiteral("5"));
    EXPECT_EQ(M->ParameterString_DeleteTimeBase(), 1000u);
    M->IdleAction(nullptr, 11000);
    EXPECT_EQ(M->GetParameterString(), QStringLiteral("5"));
    M->IdleAction(nullptr, 11001);
    EXPECT_TRUE(M->GetParameterString().isEmpty());
    EXPECT_EQ(M->ParameterString_DeleteTimeBase(), 0u);
    EXPECT_EQ(shown.last(), QString());

    // Across the wrap of the 32-bit tick count.
    tick = 0xFFFFFF00LL;
    M->SetParameterString(QStringLiteral("7"));
    M->IdleAction(nullptr, 0x100000000LL + 0x2000);
    EXPECT_EQ(M->GetParameterString(), QStringLiteral("7"));
    M->IdleAction(nullptr, 0x100000000LL + 0x3000);
    EXPECT_TRUE(M->GetParameterString().isEmpty());

    // A tick count of 0 still starts the time-out.
    tick = 0;
    M->SetParameterString(QStringLiteral("8"));
    EXPECT_NE(M->ParameterString_DeleteTimeBase(), 0u);

    // Time-out 0: the string stays.
    M->ParameterString_DeleteTimeOut = 0;
    M->SetParameterString(QStringLiteral("9"));
    EXPECT_EQ(M->ParameterString_DeleteTimeBase(), 0u);
    M->IdleAction(nullptr, 1000000);
    EXPECT_EQ(M->GetParameterString(), QStringLiteral("9"));

    // Hidden: the screen shows nothing until shown again.
    shown.clear();
    M->SetHideIDString(true);
    M->SetParameterString(QStringLiteral("91"));
    M->SetHideIDString(true);
    M->SetHideIDString(false);
    EXPECT_EQ(shown, (QStringList{"", "91"}));
}

// ---- Settings --------------------------------------------------------------------------------------

TEST_F(RemoteCommandsTest, SettingsAreReadAtStartAndWrittenAtTheEnd) {
    M.reset();
    GlobalSettings_WriteBool(Section, QStringLiteral("BlockCommandsIfPlaying"), true);
    GlobalSettings_WriteBool(Section, QStringLiteral("HideIDString"), true);
    GlobalSettings_WriteInteger(Section, QStringLiteral("ParameterString_DeleteTimeOut"), 2500);
    GlobalSettings_WriteBool(Section, QStringLiteral("Log_CommandExecution"), true);
    GlobalSettings_WriteBool(Section, QStringLiteral("Log_UnknownCommands"), true);
    GlobalSettings_WriteBool(Section, QStringLiteral("AllowSystemCommands_WebServer"), true);
    M = std::make_unique<TZRL_RemoteCommands_Manager>();
    EXPECT_TRUE(M->BlockRemoteCommandsIfPlaying());
    EXPECT_TRUE(M->HideIDString());
    EXPECT_EQ(M->ParameterString_DeleteTimeOut, 2500);
    EXPECT_TRUE(M->Log_CommandExecution);
    EXPECT_TRUE(M->Log_UnknownCommands);
    EXPECT_TRUE(M->SystemCommandsAllowed(TRemoteCommandOrigin::WebServer));
    EXPECT_FALSE(M->SystemCommandsAllowed(TRemoteCommandOrigin::TCPIPServer));
    EXPECT_EQ(M->ParameterStringMaxLength, 40);

    M->SetBlockRemoteCommandsIfPlaying(false);
    M->Log_UnknownCommands = false;
    M->ParameterString_DeleteTimeOut = 0;
    M->SetSystemCommandsAllowed(TRemoteCommandOrigin::WebServer, false);
    M->SetSystemCommandsAllowed(TRemoteCommandOrigin::LANAdapter, true);
    M.reset();
    EXPECT_FALSE(GlobalSettings_ReadBool(Section, QStringLiteral("BlockCommandsIfPlaying"), true));
    EXPECT_FALSE(GlobalSettings_ReadBool(Section, QStringLiteral("Log_UnknownCommands"), true));
    EXPECT_EQ(GlobalSettings_ReadInteger(Section, QStringLiteral("ParameterString_DeleteTimeOut"), -1), 0);
    EXPECT_FALSE(GlobalSettings_ReadBool(Section, QStringLiteral("AllowSystemCommands_WebServer"), true));
    EXPECT_TRUE(GlobalSettings_ReadBool(Section, QStringLiteral("AllowSystemCommands_LANAdapter"), false));
    EXPECT_FALSE(GlobalSettings_ReadBool(Section, QStringLiteral("AllowSystemCommands_ShowNetwork"), true));
    M = std::make_unique<TZRL_RemoteCommands_Manager>();
}

TEST(RemoteCommandsUnit, TheProgramWideInstanceLivesBetweenStartAndEnd) {
    EXPECT_EQ(RemoteCommands_Manager(), nullptr);
    Initialize_ZRL_RemoteCommands_Manager();
    ASSERT_NE(RemoteCommands_Manager(), nullptr);
    EXPECT_EQ(RemoteCommands_Manager()->CommandsCount(), 120);
    Finalize_ZRL_RemoteCommands_Manager();
    EXPECT_EQ(RemoteCommands_Manager(), nullptr);
}
