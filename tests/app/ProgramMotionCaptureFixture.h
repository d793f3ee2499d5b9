#pragma once

// The fixture of the motion-capture tests of the program started in their
// own process: a TCP/IP peer of the program, its show server with the
// capture connection, and its own capture server on a generated ball.

#include "app/ProgramForms.h"
#include "core/Global_Log.h"
#include "editors/forms/CustomCommandEditor_DLG.h"
#include "interactivity/forms/InteractivityLimitsCommandEditor_DLG.h"
#include "interactivity/ZRL_CaptureInputCommands.h"
#include "interactivity/forms/Form_CaptureServer.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_List.h"
#include "network/links/SimpleTCP.h"
#include "network/links/forms/Form_KTR_TCPIP_Server.h"
#include "network/shownet/KTR_LAN_Server.h"
#include "scene/Quovanta_InteractivityCommands.h"
#include "support/ProgramFixture.h"
#include "support/ProgramProcess.h"
#include "support/TestEnv.h"

#include <QHostAddress>
#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace marlith::test {

class TProgramMotionCaptureTest : public test::TProgramTest {
protected:
    // The program's TCP/IP server on a free port with one peer; what the
    // peer receives collects in Received.
    void ConnectTcpIpPeer() {
        TFormKTRTCPIPServer* tcpip = Harness.Program().Forms()->FormKTRTCPIPServer;
        ASSERT_NE(tcpip, nullptr);
        const uint16_t port = test::FreeTcpPorts(QHostAddress(QStringLiteral("127.0.0.1")), 1);
        tcpip->Edit_Port->setText(QString::number(port));
        tcpip->Edit_PortExit();
        tcpip->SetEnabled(true);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return tcpip->Server()->Listen(); }, 10000));
        Peer.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), port);
        ASSERT_TRUE(
            TProgramHarness::RunUntil([&] { return Peer.state() == QAbstractSocket::ConnectedState; }, 10000));
        QObject::connect(&Peer, &QTcpSocket::readyRead, [this] { Received += Peer.readAll(); });
    }
    // The program's show server on 127.0.0.1 with its capture connection
    // enabled; its command port in ServerPort.
    void StartShowServer() {
        Server = Harness.Program().ShowNetServer();
        ASSERT_NE(Server, nullptr);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Server->Initialized(); }, 30000));
        ServerPort = test::FreeTcpPorts(QHostAddress(QStringLiteral("127.0.0.1")), 3);
        Server->SetBindAddress(QStringLiteral("127.0.0.1"));
        ASSERT_TRUE(Server->SetPortText(QString::number(ServerPort)));
        Server->SetEnabled(true);
        Server->SetCaptureServerEnabled(true);
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] { return Server->CaptureConnectServer()->Listen() && !Server->FUsedMotionCapturePort.isEmpty(); },
            10000));
    }
    // The program's own capture server on a generated moving ball,
    // connected to the show server and sending its reports.
    void StartBallCapture(TFormCaptureServer*& Capture) {
        Capture = Harness.Program().Forms()->FormCaptureServer;
        ASSERT_NE(Capture, nullptr);
        Capture->SetPipelineText(
            QStringLiteral("videotestsrc pattern=ball is-live=true ! video/x-raw,width=160,height=120,framerate=15/1"));
        // The ball's soft edge leaves a few specks beside it: only blobs of a
        // tenth of the picture or more count.
        Capture->Edit_MinSize->setText(QStringLiteral("0.1"));
        Capture->Edit_MinSize->editingFinished();
        Capture->SetHostText(QStringLiteral("127.0.0.1"));
        Capture->SetPortText(QString::number(ServerPort));
        Capture->SetEnabled(true);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Server->CaptureServerConnected(); }, 20000))
            << Get_Log().right(3000).toStdString();
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Capture->MotionCaptureSocketOpen(); }, 20000))
            << Get_Log().right(3000).toStdString();
    }
    // Writes Project, a show of 60 s whose global track holds one
    // capture-input command at 1 s with Duration (Keys after its type,
    // identity, address and times) and whose object track holds
    // ObjectCommands, opens it from the menu and gives the command and its
    // list.
    void OpenCaptureShow(const QString& Project, int64_t Duration, const QStringList& Keys,
                         TQuovantaGlobalSetCaptureCommandsCommand*& Command,
                         TZRL_CaptureInputCommandList*& List,
                         const std::vector<QStringList>& ObjectCommands = {}) {
        constexpr int64_t Second = 10000000;
        const QStringList capture = QStringList{QStringLiteral("Type=93"), QStringLiteral("CommandGUID=51"),
                                                QStringLiteral("Address=0"), QStringLiteral("StartTime=%1").arg(Second),
                                                QStringLiteral("Duration=%1").arg(Duration)} +
                                    Keys;
        std::vector<QStringList> commands{capture};
        commands.insert(commands.end(), ObjectCommands.begin(), ObjectCommands.end());
        std::vector<TProgramHarness::TProjectTrack> tracks{
            {QStringLiteral("TQuovantaGlobalSpurControl"), 80}};
        if (!ObjectCommands.empty())
            tracks.push_back({QStringLiteral("TQuovantaObjectSpurControl"), 80});
        TCommandListmanager* lists = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenShow(Project, tracks, commands, lists));
        TCommandList* track =
            lists->GetCommandList(TQuovantaGlobalSetCaptureCommandsCommand::Class(), 0, false);
        ASSERT_NE(track, nullptr);
        ASSERT_EQ(track->GetCommandCount(), 1);
        Command = dynamic_cast<TQuovantaGlobalSetCaptureCommandsCommand*>(track->GetCommand(0));
        ASSERT_NE(Command, nullptr);
        List = dynamic_cast<TZRL_CaptureInputCommandList*>(Command->CaptureInputCommandList());
        ASSERT_NE(List, nullptr);
    }
    // Opens the show Limits in Folder with one interactivity settings
    // command of CommandGUID on object track 5 and gives the command.
    void OpenLimitsShow(const QString& Folder, int CommandGUID, TQuovantaInteractivitySettingsCommand*& Command) {
        constexpr int64_t Second = 10000000;
        const QString project = ShowFolder(Folder) + QStringLiteral("/Limits.KTR_Project_Quovanta_Veldt");
        const QStringList settings{
            QStringLiteral("Type=190"), QStringLiteral("CommandGUID=%1").arg(CommandGUID),
            QStringLiteral("Address=5"), QStringLiteral("StartTime=%1").arg(Second),
            QStringLiteral("Duration=%1").arg(10 * Second),
        };
        TCommandListmanager* commands = nullptr;
        ASSERT_NO_FATAL_FAILURE(
            OpenShow(project, {{QStringLiteral("TQuovantaObjectSpurControl"), 80}}, {settings}, commands));
        TCommandList* track = commands->GetCommandList(TQuovantaInteractivitySettingsCommand::Class(), 5, false);
        ASSERT_NE(track, nullptr);
        Command = dynamic_cast<TQuovantaInteractivitySettingsCommand*>(track->GetCommand(0));
        ASSERT_NE(Command, nullptr);
    }
    // Opens the limits editor on Command; gives the editor and its window.
    void OpenLimitsEditor(TQuovantaInteractivitySettingsCommand* Command, TCustomCommandEditor*& Editor,
                          TForm_InteractivityLimitsCommandEditor*& Form) {
        Editor = CommandEditor_ByName(QString::fromLatin1(InteractivityLimitsEditorName));
        ASSERT_NE(Editor, nullptr);
        Editor->Execute(Command);
        Form = dynamic_cast<TForm_InteractivityLimitsCommandEditor*>(CommandEditor_OpenForm());
        ASSERT_NE(Form, nullptr);
    }
    // A capture client's control connection, Control, to the show server's
    // capture port (its command port + 2), taken by the server.
    void ConnectCaptureControl(QTcpSocket& Control) {
        Control.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), uint16_t(ServerPort + 2));
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Server->CaptureServerConnected(); }, 10000));
    }
    // Where the show server takes its capture client's blob reports.
    uint16_t CaptureReportPort() const { return uint16_t(Server->FUsedMotionCapturePort.toUInt()); }
    // The program's capture window on black pictures connected to StandIn,
    // which stands in for a show server on the capture control port (a free
    // command port + 2); Link is the window's connection as StandIn took it.
    void ConnectCaptureWindowToStandIn(TFormCaptureServer*& Capture, QTcpServer& StandIn, QTcpSocket*& Link) {
        Capture = Harness.Program().Forms()->FormCaptureServer;
        ASSERT_NE(Capture, nullptr);
        Capture->SetPipelineText(QStringLiteral(
            "videotestsrc pattern=black is-live=true ! video/x-raw,width=160,height=120,framerate=15/1"));
        const uint16_t port = test::FreeTcpPorts(QHostAddress(QStringLiteral("127.0.0.1")), 3);
        ASSERT_TRUE(StandIn.listen(QHostAddress(QStringLiteral("127.0.0.1")), uint16_t(port + 2)));
        Capture->SetHostText(QStringLiteral("127.0.0.1"));
        Capture->SetPortText(QString::number(port));
        Capture->SetEnabled(true);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return StandIn.hasPendingConnections(); }, 20000));
        Link = StandIn.nextPendingConnection();
        ASSERT_NE(Link, nullptr);
    }
    // The program's capture-input commands manager; nullptr when it has none.
    TZRL_CaptureInputCommandsManager* CaptureManager() {
        return dynamic_cast<TZRL_CaptureInputCommandsManager*>(
            Harness.Program().MediaManager()->CaptureInputCommandsManager());
    }
    // Ends a test that made List of Manager current: no list is current, List
    // is gone and the servers stop.
    void DropCaptureList(TZRL_CaptureInputCommandsManager& Manager, TZRL_CaptureInputCommandList* List) {
        Manager.SetCurrentCommandList(nullptr);
        Manager.CommandList_Delete(List);
        StopServers();
    }
    void StopServers() {
        if (Server)
            Server->SetEnabled(false);
        if (TFormKTRTCPIPServer* tcpip = Harness.Program().Forms()->FormKTRTCPIPServer)
            tcpip->SetEnabled(false);
    }

    QTcpSocket Peer;
    QByteArray Received;
    TKTRLANServerEngine* Server = nullptr;
    uint16_t ServerPort = 0;
};

} // namespace marlith::test
