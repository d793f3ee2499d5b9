// How texts are cut into commands, which command a text reaches, and the
// parameter fields.

#include "control/RemoteCommandsTestSupport.h"
#include "core/CoreLogCapture.h"

using namespace marlith;
using marlith::test::RemoteCommandsTest;
using marlith::test::TLogCapture;

namespace {

struct SplitCase {
    const char* Line;
    QStringList Commands;
    const char* WrongFormatLog = nullptr; // the counts part of the log line, when one is expected
};

const QString WrongFormatPrefix =
    QStringLiteral("KTR Remote-commands manager|Wrong command format: Each \"<\" must be closed with \">\" ");

} // namespace

TEST(RemoteCommandsSplit, LinesIntoCommands) {
    const std::vector<SplitCase> cases{
        // A blank before a point starts the next command.
        {".START .GOTO_TIME=00:00:05.000", {".START", ".GOTO_TIME=00:00:05.000"}},
        {".START    .STOP", {".START", ".STOP"}},
        {"   .START .STOP  ", {".START", ".STOP  "}},
        // A point after a letter or digit belongs to a value.
        {".GOTO_TIME=00:01:02.500", {".GOTO_TIME=00:01:02.500"}},
        {".GOTO_TIME=00:00:05.000 .START", {".GOTO_TIME=00:00:05.000", ".START"}},
        {".IA_ObjectPos=12;0.5 .START", {".IA_ObjectPos=12;0.5", ".START"}},
        {".START.STOP", {".START.STOP"}},
        {".SYS_EXECUTE=C:\\show.exe  .START", {".SYS_EXECUTE=C:\\show.exe", ".START"}},
        // Blanks inside a value: the value runs to the blank after its point.
        {".TCPIP_SERVER_SEND=Hello World file.txt", {".TCPIP_SERVER_SEND=Hello World file.txt"}},
        {".TCPIP_SERVER_SEND=Hello World file.txt .STOP",
         {".TCPIP_SERVER_SEND=Hello World file.txt", ".STOP"}},
        {".TCPIP_SERVER_SEND=a b .START", {".TCPIP_SERVER_SEND=a b", ".START"}},
        // A double blank ends a command whose value goes on with a point.
        {".TCPIP_SERVER_SEND=Hello World  file.txt", {".TCPIP_SERVER_SEND=Hello World", "file.txt"}},
        // Angle brackets protect blanks and points and are removed.
        {".SYS_EXECUTE=<C:\\Program Files\\Show Player\\player.exe> -x .START",
         {".SYS_EXECUTE=C:\\Program Files\\Show Player\\player.exe -x", ".START"}},
        {".SYS_EXECUTE=<C:\\My Shows\\a .b> .STOP", {".SYS_EXECUTE=C:\\My Shows\\a .b", ".STOP"}},
        {".TCPIP_SERVER_SEND=<.START .STOP>", {".TCPIP_SERVER_SEND=.START .STOP"}},
        {"<C:\\My Shows\\a.mp>", {"C:\\My Shows\\a.mp"}},
        {"C:\\Shows\\a.mp", {"C:\\Shows\\a.mp"}},
        // Unbalanced brackets: logged, used as cut, all brackets removed.
        {".TCPIP_SERVER_SEND=<<a b>", {".TCPIP_SERVER_SEND=a b"}, "(Number of \"<\": 2  \">\": 1)"},
        {".TCPIP_SERVER_SEND=a>b .STOP", {".TCPIP_SERVER_SEND=ab .STOP"}, "(Number of \"<\": 0  \">\": 1)"},
        // The double blank counts even inside brackets.
        {".X=<a  b>c.d", {".X=a", "bc.d"}, "(Number of \"<\": 1  \">\": 0)"},
        {"", {}},
        {"     ", {}},
    };
    for (const SplitCase& c : cases) {
        TLogCapture log;
        EXPECT_EQ(TZRL_RemoteCommands_Manager::SplitLineIntoCommands(QString::fromUtf8(c.Line)), c.Commands)
            << c.Line;
        if (c.WrongFormatLog)
            EXPECT_TRUE(log.Lines().contains(WrongFormatPrefix + QString::fromUtf8(c.WrongFormatLog)))
                << c.Line << " " << log.Lines().join(QLatin1Char('\n')).toStdString();
        else
            EXPECT_TRUE(log.Lines().isEmpty()) << c.Line;
    }
}

TEST(RemoteCommandsSplit, ParameterFields) {
    struct FieldCase {
        const char* Input;
        const char* Spacer;
        const char* Field;
        const char* Rest;
    };
    const std::vector<FieldCase> cases{
        {"12;0.5;7", ";", "12", "0.5;7"},
        {"7", ";", "7", ""},
        {"", ";", "", ""},
        // An empty field in the middle stays empty ("12;;0.5" sets Y only).
        {";0.5", ";", "", "0.5"},
        {"100,50", ",", "100", "50"},
        {"1920x1080", "x", "1920", "1080"},
        {"x||y||z", "||", "x", "y||z"},
        {"abc", "", "abc", ""},
    };
    for (const FieldCase& c : cases) {
        QString input = QString::fromUtf8(c.Input);
        EXPECT_EQ(TZRL_RemoteCommands_Manager::ExtractToNextSpacer(input, QString::fromUtf8(c.Spacer)),
                  QString::fromUtf8(c.Field))
            << c.Input;
        EXPECT_EQ(input, QString::fromUtf8(c.Rest)) << c.Input;
    }
    // Taking fields one by one.
    QString fields = QStringLiteral("12;;0.5");
    QStringList taken;
    for (int i = 0; i < 4; ++i)
        taken.append(TZRL_RemoteCommands_Manager::ExtractToNextSpacer(fields, QStringLiteral(";")));
    EXPECT_EQ(taken, (QStringList{"12", "", "0.5", ""}));
}

// Which command each text reaches (every command accepts what it matches).
TEST_F(RemoteCommandsTest, TextsReachTheirCommand) {
    RecordAll();
    struct RouteCase {
        const char* Text;
        const char* Reached; // "keyword|text"; nullptr: none
    };
    const std::vector<RouteCase> cases{
        {".STOP", ".STOP|.STOP"},
        {".STOP now", ".STOP|.STOP now"},
        {".STOPX", nullptr},
        {".stop", nullptr},
        {".STOP=1", ".STOP|.STOP=1"},
        {".STOP(1)", ".STOP|.STOP(1)"},
        {".STOP7", ".STOP|.STOP7"},
        // Whole-text commands match in any case and take no parameters.
        {".START", ".START|.START"},
        {".start", ".START|.start"},
        {".START_0", ".START_0|.START_0"},
        {".Start_0", ".START_0|.Start_0"},
        {".START=1", nullptr},
        {".START 5", nullptr},
        {".goto_controlcommand_next", ".GOTO_CONTROLCOMMAND_NEXT|.goto_controlcommand_next"},
        {".GOTO_CONTROLCOMMAND_NEXT_ID", ".GOTO_CONTROLCOMMAND_NEXT_ID|.GOTO_CONTROLCOMMAND_NEXT_ID"},
        {".GOTO_CONTROLCOMMAND_PREV_ID", ".GOTO_CONTROLCOMMAND_PREV_ID|.GOTO_CONTROLCOMMAND_PREV_ID"},
        {".GOTO_CONTROLCOMMAND_PREV", ".GOTO_CONTROLCOMMAND_PREV|.GOTO_CONTROLCOMMAND_PREV"},
        // Keywords that begin alike stay apart.
        {".GOTO_CONTROLCOMMAND=5", ".GOTO_CONTROLCOMMAND=|.GOTO_CONTROLCOMMAND=5"},
        {".GOTO_CONTROLCOMMAND_ID=A1", ".GOTO_CONTROLCOMMAND_ID=|.GOTO_CONTROLCOMMAND_ID=A1"},
        {".GOTO_CONTROLCOMMAND_INPUT_ID", ".GOTO_CONTROLCOMMAND_INPUT_ID|.GOTO_CONTROLCOMMAND_INPUT_ID"},
        {".PJLINK_MUTE_A", ".PJLINK_MUTE_A|.PJLINK_MUTE_A"},
        {".PJLINK_MUTE_AV", ".PJLINK_MUTE_AV|.PJLINK_MUTE_AV"},
        {".PJLINK_MUTE_AV [1,2]", ".PJLINK_MUTE_AV|.PJLINK_MUTE_AV [1,2]"},
        {".SYS_EXECUTE=show.exe", ".SYS_EXECUTE=|.SYS_EXECUTE=show.exe"},
        {".SYS_EXECUTE_HIDE=show.exe", ".SYS_EXECUTE_HIDE=|.SYS_EXECUTE_HIDE=show.exe"},
        {".IA_ObjectRGB=5;1;2;3", ".IA_ObjectRGB=|.IA_ObjectRGB=5;1;2;3"},
        {".IA_ObjectRGBA=5;1;2;3;4", ".IA_ObjectRGBA=|.IA_ObjectRGBA=5;1;2;3;4"},
        {".IA_ObjectRGB=5;reset", ".IA_ObjectRGB=|.IA_ObjectRGB=5;reset"},
        {".BLACKSCREEN_ON", ".BLACKSCREEN_ON|.BLACKSCREEN_ON"},
        {".BLACKSCREEN_ON=500", ".BLACKSCREEN_ON|.BLACKSCREEN_ON=500"},
        {".VOLUME_APP_MUTE_TOGGLE", ".VOLUME_APP_MUTE_TOGGLE|.VOLUME_APP_MUTE_TOGGLE"},
        {".TCPIP_CLIENT+SERVER_SEND=hi", ".TCPIP_CLIENT+SERVER_SEND=|.TCPIP_CLIENT+SERVER_SEND=hi"},
        {".LAN_ADAPTER_COMMAND:[1,3]ping", ".LAN_ADAPTER_COMMAND:|.LAN_ADAPTER_COMMAND:[1,3]ping"},
        {".MULTIHEAD=on", ".MULTIHEAD=|.MULTIHEAD=on"},
        {".Continue_ON", ".Continue_ON|.Continue_ON"},
        {".CONTINUE_ON", nullptr},
        // Digits: ".1" takes further digits, not letters.
        {".1", ".1|.1"},
        {".12", ".1|.12"},
        {".1a", nullptr},
        {".POINT", ".POINT|.POINT"},
        // ".SCREEN_ONLY" also works bare, in any case.
        {".SCREEN_ONLY", ".SCREEN_ONLY=|.SCREEN_ONLY"},
        {".screen_only", ".SCREEN_ONLY=|.screen_only"},
        {".SCREEN_ONLY=0", ".SCREEN_ONLY=|.SCREEN_ONLY=0"},
        // A text that is no remote command is a file to open.
        {"/shows/a.mp", "|/shows/a.mp"},
        {".hidden.mp", nullptr},
        {".FOO", nullptr},
    };
    for (const RouteCase& c : cases) {
        Calls.clear();
        const bool ok = M->ExecuteCommand(QString::fromUtf8(c.Text), TRemoteCommandOrigin::LocalUI);
        if (c.Reached) {
            EXPECT_TRUE(ok) << c.Text;
            EXPECT_EQ(Calls, QStringList{QString::fromUtf8(c.Reached)}) << c.Text;
        } else {
            EXPECT_FALSE(ok) << c.Text;
            EXPECT_TRUE(Calls.isEmpty())
                << c.Text << " reached " << Calls.join(QLatin1Char(',')).toStdString();
        }
    }
}

TEST_F(RemoteCommandsTest, SeveralCommandsInOneText) {
    RecordAll();
    struct TextCase {
        const char* Text;
        bool OnlyOne;
        QStringList Reached;
        bool Result;
    };
    const std::vector<TextCase> cases{
        {".START .STOP", false, {".START|.START", ".STOP|.STOP"}, true},
        {".START.STOP", false, {}, false},
        {".START .STOP", true, {}, false},
        {".STOP\r\n.START", true, {".STOP|.STOP", ".START|.START"}, true},
        // The result is that of the last command.
        {".START .FOO", false, {".START|.START"}, false},
        {".FOO .START", false, {".START|.START"}, true},
        // Lines at CR, LF or CR LF; lines of one character are skipped.
        {".STOP\r\n.PAUSE\n.START\r.0",
         false,
         {".STOP|.STOP", ".PAUSE|.PAUSE", ".START|.START", ".0|.0"},
         true},
        {".\nx\r\n", false, {}, false},
        {"x", false, {}, false},
        // The silent-start switch is skipped and counts as not recognised.
        {".SILENT_START", false, {}, false},
        {".silent_start .STOP", false, {".STOP|.STOP"}, true},
        {".STOP .SILENT_START", false, {".STOP|.STOP"}, false},
        {".GOTO_TIME=00:00:05.000 .START\n.SYS_EXECUTE=<C:\\A B\\c.exe> .STOP",
         false,
         {".GOTO_TIME=|.GOTO_TIME=00:00:05.000", ".START|.START", ".SYS_EXECUTE=|.SYS_EXECUTE=C:\\A B\\c.exe",
          ".STOP|.STOP"},
         true},
    };
    for (const TextCase& c : cases) {
        Calls.clear();
        TLogCapture log;
        EXPECT_EQ(
            M->ExecuteCommand(QString::fromUtf8(c.Text), TRemoteCommandOrigin::LocalUI, nullptr, c.OnlyOne),
            c.Result)
            << c.Text;
        EXPECT_EQ(Calls, c.Reached) << c.Text;
        if (QString::fromUtf8(c.Text) == QStringLiteral(".SILENT_START")) {
            EXPECT_TRUE(log.Lines().isEmpty());
        }
    }
    EXPECT_FALSE(M->ExecuteCommand(QString(), TRemoteCommandOrigin::LocalUI));
}

TEST_F(RemoteCommandsTest, RepeatableFlagOfTheCommandThatRan) {
    RecordAll();
    bool repeatable = false;
    EXPECT_TRUE(
        M->ExecuteCommand(QStringLiteral(".SPEED_ADD=0.1"), TRemoteCommandOrigin::LANAdapter, &repeatable));
    EXPECT_TRUE(repeatable);
    EXPECT_TRUE(
        M->ExecuteCommand(QStringLiteral(".SPEED_SET=1"), TRemoteCommandOrigin::LANAdapter, &repeatable));
    EXPECT_FALSE(repeatable);
    repeatable = true;
    EXPECT_FALSE(M->ExecuteCommand(QStringLiteral(".FOO"), TRemoteCommandOrigin::LANAdapter, &repeatable));
    EXPECT_TRUE(repeatable); // untouched when nothing ran
}

TEST_F(RemoteCommandsTest, AHandlerThatRejectsItsParametersLeavesTheTextUnknown) {
    Record(QStringLiteral(".GOTO_CONTROLCOMMAND="), false);
    M->Log_UnknownCommands = true;
    TLogCapture log;
    EXPECT_FALSE(
        M->ExecuteCommand(QStringLiteral(".GOTO_CONTROLCOMMAND=x"), TRemoteCommandOrigin::TCPIPServer));
    EXPECT_EQ(Calls, QStringList{QStringLiteral(".GOTO_CONTROLCOMMAND=|.GOTO_CONTROLCOMMAND=x")});
    EXPECT_TRUE(log.Lines().contains(
        QStringLiteral("KTR Remote-commands manager|Unknown command [.GOTO_CONTROLCOMMAND=x]")));
}

TEST_F(RemoteCommandsTest, CommandByCommandStrIgnoresCase) {
    ASSERT_NE(M->CommandByCommandStr(QStringLiteral(".stop")), nullptr);
    EXPECT_EQ(M->CommandByCommandStr(QStringLiteral(".stop"))->CommandName(),
              QStringLiteral("Playback: Stop"));
    EXPECT_EQ(M->CommandByCommandStr(QStringLiteral(".goto_time="))->CommandBaseString(),
              QStringLiteral(".GOTO_TIME="));
    EXPECT_EQ(M->CommandByCommandStr(QStringLiteral(".STOP now")), nullptr);
    EXPECT_EQ(M->CommandByCommandStr(QString()), nullptr);
}
