// The TCP/IP server window with socat peers on 127.0.0.1 (offscreen).

#include "control/ZRL_RemoteCommands_Targets.h"
#include "network/links/SimpleTCP.h"
#include "network/links/forms/Form_KTR_TCPIP_Server.h"
#include "network/links/forms/KTR_TCPIP_TextPages.h"
#include "network/links/forms/ZRL_CommandsInputsPreset_Frame.h"

#include "TCPIPTestSupport.h"

#include <QLineEdit>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTreeView>

using namespace marlith;
using namespace marlith::tcpiptest;

namespace tcpipservertest {

// Prepares an enabled server on a free port of its own that uses the input preset Remote. Tests
// change further settings before Open and then judge by the log, by Calls and by what socat
// received.
class TCPIPServerWindow : public TCPIPWindowTest {
protected:
    void SetUp() override {
        TCPIPWindowTest::SetUp();
        if (IsSkipped())
            return;
        Port = FreePort();
        const QString section = QString::fromLatin1(KTRTCPIPServerSection);
        auto ini = GlobalSettings_GetIniFile();
        // The section is emptied first, so values that a test does not write, such as the listen
        // address and the allowed peers, are the program's defaults.
        ini->EraseSection(section);
        ini->WriteInteger(section, QStringLiteral("Port"), Port);
        ini->WriteBool(section, QStringLiteral("Enabled"), true);
        ini->WriteString(section, QStringLiteral("InputPreset"), QStringLiteral("Remote"));
    }
    // Some tests call this a second time after Form.reset() to play a restart: the new window has
    // to find its values in the settings.
    void Open() {
        Form = std::make_unique<TFormKTRTCPIPServer>(nullptr, M.get());
        Form->show();
        Pass();
    }
    void Pass(int64_t StepMS = 0) {
        Advance(StepMS);
        QApplication::processEvents();
        Form->IdleAction(Now());
    }
    QString Log() const { return Form->Pages()->Memo_Log->toPlainText(); }
    // The pattern is used without the multiline option, so ^ matches only at the very start of the
    // log. As new lines go on top, a pattern that begins with ^ tests the newest entry.
    bool LogHas(const QString& Pattern) const {
        return QRegularExpression(Pattern).match(Log()).hasMatch();
    }
    // The window goes before the base class gives the real clock back, and before M, to which it
    // was given a raw pointer, is destroyed with the fixture.
    void TearDown() override {
        Form.reset();
        TCPIPWindowTest::TearDown();
    }
    uint16_t Port = 0;
    std::unique_ptr<TFormKTRTCPIPServer> Form;
};

} // namespace tcpipservertest

using namespace tcpipservertest;

TEST_F(TCPIPServerWindow, PeerLinesRunThroughThePresetOrAsCommandsAndAreLogged) {
    // ABC is an input of the preset and stands for .START. .STOP is not an input and is run as a
    // command itself, so the two lines sent below reach Calls in different ways.
    Preset(QStringLiteral("Remote"), QStringLiteral("ABC"), QStringLiteral(".START"));
    Open();
    ASSERT_TRUE(Form->Enabled());
    EXPECT_EQ(Form->Local_InputsPreset()->PresetName(), QStringLiteral("Remote"));

    TSocatPeer peer(QStringLiteral("TCP:127.0.0.1:") + QString::number(Port));
    ASSERT_TRUE(peer.Started);
    ASSERT_TRUE(WaitFor([&] { return Form->Server()->Connections().size() == 1; }));
    // One write holds two lines with different ends, CR LF and LF. They must be split into two,
    // and no CR may stay in the text.
    peer.Write("ABC\r\n.STOP\n");
    ASSERT_TRUE(WaitFor([&] { return Calls.size() == 2; }));
    EXPECT_EQ(Calls, QStringList({QStringLiteral(".START|.START"), QStringLiteral(".STOP|.STOP")}));
    // In#2 is expected at the top and In#1 below it, since the log runs from new to old.
    EXPECT_TRUE(LogHas(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d In#2  127\\.0\\.0\\.1\\(@\\d+\\): \\(OK\\) \\[\\.STOP\\]\n")))
        << Log().toStdString();
    EXPECT_TRUE(LogHas(QStringLiteral("\n\\d\\d:\\d\\d:\\d\\d In#1  127\\.0\\.0\\.1\\(@\\d+\\): \\(OK\\) \\[ABC\\]\n")));

    // A line in two writes runs once; unknown text and refused system commands
    // are logged as unknown.
    peer.Write(".ST");
    // Together with the .ST written before, this makes three lines, which are logged as In#3 to
    // In#5.
    peer.Write("ART\n.NO_SUCH_COMMAND\r\n.SYS_EXECUTE=/bin/true\n");
    ASSERT_TRUE(WaitFor([&] { return LogHas(QStringLiteral("In#5 ")); }));
    // The fixture has a recording handler for .SYS_EXECUTE= too, so a system command that got
    // through would show up here as a fourth call.
    EXPECT_EQ(Calls.size(), 3);
    EXPECT_EQ(Calls.last(), QStringLiteral(".START|.START"));
    EXPECT_TRUE(LogHas(QStringLiteral("In#4  \\S+: \\(unknown\\) \\[\\.NO_SUCH_COMMAND\\]")));
    EXPECT_TRUE(LogHas(QStringLiteral("In#5  \\S+: \\(unknown\\) \\[\\.SYS_EXECUTE=/bin/true\\]")));

    // Text without line end runs once the peer paused.
    peer.Write("ABC");
    // The pause is measured on the program clock, so each turn of the wait moves it by 50 ms. With
    // a standing clock the text would go on waiting for its line end.
    ASSERT_TRUE(WaitFor([&] { return Calls.size() == 4; }, [&] { Pass(50); }));
    EXPECT_EQ(Calls.last(), QStringLiteral(".START|.START"));

    // Sending: the target list is read and ignored, the append characters go
    // out with the text.
    Form->Pages()->ComboBox_AppendToSendData->setCurrentIndex(3);
    // Entry 3 of the box adds CR LF, so hello and these two characters are the 7 bytes waited for.
    // The [2] does not go out.
    Form->SendData(QStringLiteral("[2]hello"));
    ASSERT_TRUE(WaitFor([&] {
        peer.Poll();
        return peer.Received.size() >= 7;
    }));
    EXPECT_EQ(peer.Received, QByteArray("hello\r\n"));
    EXPECT_TRUE(Form->Pages()->ListBox_DataToSend->item(0)->text().endsWith(QStringLiteral("  hello\r\n")));
    // The log shows the text without the added characters and with an empty line above it, while
    // the list of sent data checked before keeps them.
    EXPECT_TRUE(LogHas(QStringLiteral("^\\n\\d\\d:\\d\\d:\\d\\d Out: hello\\n")));

    // The remote command that sends through the server window.
    BindRemoteCommands_TCPIP(*M, Form.get(), nullptr);
    peer.Received.clear();
    EXPECT_TRUE(M->ExecuteCommand(QStringLiteral(".TCPIP_SERVER_SEND=go on"), TRemoteCommandOrigin::LocalUI));
    ASSERT_TRUE(WaitFor([&] {
        peer.Poll();
        return peer.Received.size() >= 7;
    }));
    EXPECT_EQ(peer.Received, QByteArray("go on\r\n"));
    // M outlives the window, so the command has to let go of the window while it still exists.
    BindRemoteCommands_TCPIP(*M, nullptr, nullptr);

    // The captions carry the number of connections. The clock moves by 2000 ms first, so that the
    // idle action brings them up to date.
    Pass(2000);
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("TCP/IP Server (ON (1))"));
    EXPECT_EQ(Form->CheckBox_ServerConnected->text(), QStringLiteral("Connected (1)"));
}

TEST_F(TCPIPServerWindow, TooMuchTextWithoutLineEndClosesThatConnection) {
    Open();
    TSocatPeer peer(QStringLiteral("TCP:127.0.0.1:") + QString::number(Port));
    ASSERT_TRUE(WaitFor([&] { return Form->Server()->Connections().size() == 1; }));
    // 70 KiB are 71680 bytes, above the limit of 65536, and hold no line end. socat ends when the
    // server closes the connection, and that is how the test notices the close.
    peer.Write(QByteArray(70 * 1024, 'x'));
    ASSERT_TRUE(WaitFor([&] { return peer.P.state() == QProcess::NotRunning; }));
    EXPECT_TRUE(LogHas(QStringLiteral("more than 64 KiB without line end")));
    Pass(2000);
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("TCP/IP Server (ON (0))"));
    EXPECT_TRUE(Calls.isEmpty());
}

TEST_F(TCPIPServerWindow, PeersOutsideTheAllowedListAreRefused) {
    GlobalSettings_GetIniFile()->WriteString(QString::fromLatin1(KTRTCPIPServerSection), QStringLiteral("AllowedPeers"),
                                             QStringLiteral("10.1.2.3"));
    Open();
    TSocatPeer peer(QStringLiteral("TCP:127.0.0.1:") + QString::number(Port));
    ASSERT_TRUE(WaitFor([&] { return LogHas(QStringLiteral("Refused: 127\\.0\\.0\\.1")); }));
    // Sent after the refusal: the line must not find a connection that would still read it.
    peer.Write(".START\n");
    EXPECT_TRUE(WaitFor([&] { return peer.P.state() == QProcess::NotRunning; }));
    EXPECT_TRUE(Calls.isEmpty());
    EXPECT_TRUE(Form->Server()->Connections().isEmpty());
}

TEST_F(TCPIPServerWindow, APeerTheAllowedListNoLongerNamesIsClosed) {
    Open();
    TSocatPeer peer(QStringLiteral("TCP:127.0.0.1:") + QString::number(Port));
    ASSERT_TRUE(WaitFor([&] { return Form->Server()->Connections().size() == 1; }));
    peer.Write(".START\n");
    ASSERT_TRUE(WaitFor([&] { return Calls.size() == 1; }));
    // The list keeps this peer: the connection goes on.
    Form->Edit_AllowedPeers->setText(QStringLiteral("127.0.0.1, 10.1.2.3"));
    Form->Edit_AllowedPeersExit();
    peer.Write(".STOP\n");
    ASSERT_TRUE(WaitFor([&] { return Calls.size() == 2; }));
    // The list no longer names it: its connection ends, its commands stop.
    Form->Edit_AllowedPeers->setText(QStringLiteral("10.1.2.3"));
    // The test calls the handler for leaving the field itself. It applies the new list at once, so
    // the log is checked below without waiting, while the end of the socat process needs a wait.
    Form->Edit_AllowedPeersExit();
    EXPECT_TRUE(LogHas(QStringLiteral("Closed: 127\\.0\\.0\\.1\\(@\\d+\\) is no longer an allowed peer")))
        << Log().toStdString();
    EXPECT_TRUE(WaitFor([&] { return peer.P.state() == QProcess::NotRunning; }));
    EXPECT_EQ(Calls.size(), 2);
}

TEST_F(TCPIPServerWindow, NothingIsSentOrLoggedWhileNotListening) {
    GlobalSettings_GetIniFile()->WriteBool(QString::fromLatin1(KTRTCPIPServerSection), QStringLiteral("Enabled"),
                                           false);
    Open();
    const QString before = Log();
    Form->SendData(QStringLiteral("hello"));
    EXPECT_EQ(Log(), before);
    EXPECT_EQ(Form->Pages()->ListBox_DataToSend->count(), 0);
    Pass(2000);
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("TCP/IP Server"));
    // The lock is a global flag. It adds the degree sign to the title and disables the content,
    // but code can still turn the server on. It is set back at the end so that it does not reach
    // other tests.
    ToolWindowsLocked = true;
    Form->SetEnabled(true);
    Pass(2000);
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("TCP/IP Server\u00B0 (ON (0))"));
    EXPECT_FALSE(Form->BaseContent()->isEnabled());
    ToolWindowsLocked = false;
}

TEST_F(TCPIPServerWindow, SettingsAndColumnsSurviveClosing) {
    Open();
    Form->Pages()->ComboBox_AppendToSendData->setCurrentIndex(2);
    Form->Pages()->PageControl_Content->setCurrentIndex(1);
    Form->Pages()->Frame_ZRL_CommandsInputsPreset1->VirtualStringTree_InputsPreset->setColumnWidth(0, 222);
    // Saves the values that the second window then has to read back from the settings.
    Form->FormWillBeClosed();
    Form.reset();
    Open();
    EXPECT_EQ(Form->Pages()->ComboBox_AppendToSendData->currentIndex(), 2);
    EXPECT_EQ(Form->Pages()->PageControl_Content->currentIndex(), 1);
    EXPECT_EQ(Form->Pages()->Frame_ZRL_CommandsInputsPreset1->VirtualStringTree_InputsPreset->columnWidth(0), 222);
    EXPECT_EQ(Form->InputPresetName(), QStringLiteral("Remote"));
    EXPECT_TRUE(Form->Enabled());
}

TEST_F(TCPIPServerWindow, ADatagramIsReadOnItsOwn) {
    GlobalSettings_GetIniFile()->WriteBool(QString::fromLatin1(KTRTCPIPServerSection), QStringLiteral("UDP"), true);
    Open();
    ASSERT_TRUE(Form->Enabled());
    TSocatPeer peer(QStringLiteral("UDP-SENDTO:127.0.0.1:") + QString::number(Port));
    ASSERT_TRUE(peer.Started);
    // One datagram holds a full line and a rest without line end. The rest runs as In#2 when the
    // datagram ends, without the pause on the clock that text from a TCP peer needs.
    peer.Write(".START\n.ST");
    ASSERT_TRUE(WaitFor([&] { return LogHas(QStringLiteral("In#2 ")); }));
    EXPECT_EQ(Calls, QStringList({QStringLiteral(".START|.START")}));
    EXPECT_TRUE(LogHas(QStringLiteral("In#1  ->UDP: \\(OK\\) \\[\\.START\\]")));
    EXPECT_TRUE(LogHas(QStringLiteral("In#2  ->UDP: \\(unknown\\) \\[\\.ST\\]")));
}

TEST_F(TCPIPServerWindow, TheLogKeepsItsLastHundredLinesWhateverTheyHold) {
    Open();
    // Received lines put an empty line on top; messages add below it.
    for (int i = 0; i < 250; ++i) {
        if (i % 3 == 0)
            Form->Pages()->AddLineOnTop(QString());
        Form->AddMessage(QStringLiteral("line ") + QString::number(i));
    }
    const QStringList lines = Log().split(QLatin1Char('\n'));
    EXPECT_LE(lines.size(), 100);
    EXPECT_TRUE(Log().contains(QStringLiteral("Message: line 249")));
    EXPECT_FALSE(Log().contains(QStringLiteral("Message: line 100\n")));
}

TEST_F(TCPIPServerWindow, ListenAddressAndAllowedPeersAreShownEditedAndCheckedForDatagramsToo) {
    const QString section = QString::fromLatin1(KTRTCPIPServerSection);
    GlobalSettings_GetIniFile()->WriteBool(section, QStringLiteral("UDP"), true);
    Open();
    ASSERT_TRUE(Form->Enabled());
    // Only this machine by default.
    EXPECT_EQ(Form->Server()->BindAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Form->Edit_ListenAddress->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Form->Edit_AllowedPeers->text(), QStringLiteral("127.0.0.1"));
    Form->Edit_ListenAddress->setText(QStringLiteral("not an address"));
    // A text that is not an address leaves the server's address as it was and is reported in the
    // log.
    Form->Edit_ListenAddressExit();
    EXPECT_EQ(Form->Server()->BindAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(LogHas(QStringLiteral("'not an address' is not a valid IPv4 address")));

    Form->Edit_AllowedPeers->setText(QStringLiteral("10.1.2.3; 10.1.2.4"));
    Form->Edit_AllowedPeersExit();
    // A semicolon is accepted as a separator; the field then shows the list in one form, with a
    // comma and a space.
    EXPECT_EQ(Form->Edit_AllowedPeers->text(), QStringLiteral("10.1.2.3, 10.1.2.4"));
    TSocatPeer peer(QStringLiteral("UDP-SENDTO:127.0.0.1:") + QString::number(Port));
    ASSERT_TRUE(peer.Started);
    peer.Write(".START\n");
    ASSERT_TRUE(WaitFor([&] { return LogHas(QStringLiteral("Refused: datagram from 127\\.0\\.0\\.1")); }))
        << Log().toStdString();
    EXPECT_TRUE(Calls.isEmpty());

    peer.Stop();

    // Allowed again, kept over closing, and the peer's datagram runs.
    Form->Edit_AllowedPeers->setText(QStringLiteral("127.0.0.1"));
    Form->Edit_AllowedPeersExit();
    Form->FormWillBeClosed();
    EXPECT_EQ(GlobalSettings_GetIniFile()->ReadString(section, QStringLiteral("AllowedPeers"), QString()),
              QStringLiteral("127.0.0.1"));
    EXPECT_EQ(GlobalSettings_GetIniFile()->ReadString(section, QStringLiteral("BindAddress"), QString()),
              QStringLiteral("127.0.0.1"));
    Form.reset();
    Open();
    ASSERT_TRUE(Form->Enabled());
    // A new peer for the new window. Calls was empty until here, so a count of 1 shows that this
    // datagram ran and that the refused one was not run later.
    TSocatPeer allowed(QStringLiteral("UDP-SENDTO:127.0.0.1:") + QString::number(Port));
    ASSERT_TRUE(allowed.Started);
    allowed.Write(".START\n");
    ASSERT_TRUE(WaitFor([&] { return Calls.size() == 1; })) << Log().toStdString();
    // Every later datagram runs too, each on its own.
    allowed.Write(".STOP\n");
    ASSERT_TRUE(WaitFor([&] { return Calls.size() == 2; })) << Log().toStdString();
    allowed.Write(".START\n");
    ASSERT_TRUE(WaitFor([&] { return Calls.size() == 3; })) << Log().toStdString();
}
