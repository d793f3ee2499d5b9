// The program started in this process, with its output window on the X
// display, facing what peers and damaged files do to it: a TCP/IP peer's
// line that arrives in two pieces while the program is busy, pictures that
// cannot be loaded, which are neither tried again on every pass of the
// object loader nor logged each time, and a show server that sends its
// display client a file larger than the client takes.

#include "app/ProgramForms.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "network/shownet/KTR_LAN_Client.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/shownet/ScriptedShowServer.h"
#include "core/Global_Log.h"
#include "core/HighPerformanceTimer.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "network/links/SimpleTCP.h"
#include "network/links/TextLineCollector.h"
#include "network/links/KTR_PJLinkClient.h"
#include "network/links/forms/Form_KTR_PJLink_Client.h"
#include "network/links/forms/Form_KTR_TCPIP_Client.h"
#include "network/links/forms/Form_KTR_TCPIP_Server.h"
#include "network/links/forms/Form_ZRL_LAN_Adapter.h"
#include "network/links/forms/ZRL_LAN_Adapter_Device_Frame.h"
#include "network/links/ZRL_LAN_Adapter_Manager.h"
#include "network/links/forms/Frame_KTR_PJLinkClient.h"
#include "network/links/forms/Frame_KTR_TCPIP_Client.h"
#include "network/links/forms/KTR_TCPIP_TextPages.h"
#include "control/ZRL_RemoteCommands_Manager.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_Manager.h"
#include "support/BoxRecorder.h"
#include "support/ProgramFixture.h"
#include "support/TestEnv.h"
#include "support/WavFile.h"

#include <QDateTime>
#include <QFile>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace marlith {
namespace programpeerfaults {

using test::TProgramHarness;

constexpr int64_t Second = 10000000;

class TProgramPeerFaultsTest : public test::TProgramTest {
protected:
    // The TCP/IP server window's server, listening on a free loopback port.
    void ListenOnAFreePort(TSimpleTCPServer*& Server, uint16_t& Port) {
        TFormKTRTCPIPServer* form = Harness.Program().Forms()->FormKTRTCPIPServer;
        ASSERT_NE(form, nullptr);
        // The window has read its settings (its caption comes with them).
        ASSERT_TRUE(
            TProgramHarness::RunUntil([&] { return form->windowTitle().startsWith("TCP/IP Server"); }, 10000));
        Server = form->Server();
        {
            QTcpServer probe;
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
            Port = probe.serverPort();
        }
        Server->SetListen(false);
        Server->SetBindAddress(QStringLiteral("127.0.0.1"));
        Server->SetPort(Port);
        Server->SetListen(true);
        ASSERT_TRUE(Server->Listen());
    }
    // The first adapter of the projector client window; its log lines, as
    // shown in the window, also go to Log until the test ends.
    void TakeProjectorClient(TKTR_PJLinkClientCore*& Core) {
        TFormKTRPJLinkClient* form = Harness.Program().Forms()->FormKTRPJLinkClient;
        ASSERT_NE(form, nullptr);
        ASSERT_GT(form->AdaptersCount(), 0);
        Core = &form->Adapter(0)->Core();
        ProjectorClient = Core;
        ShownLog = Core->OnLogLine;
        Core->OnLogLine = [this](const QString& Line) {
            Log << Line;
            if (ShownLog)
                ShownLog(Line);
        };
    }
    // The adapter taken connects to Projector on loopback.
    void ConnectProjectorClient(QTcpServer& Projector) {
        ProjectorClient->SetHost(QStringLiteral("127.0.0.1"));
        ProjectorClient->SetPort(Projector.serverPort());
        ProjectorClient->SetEnabled(true);
    }
    void TearDown() override {
        if (ProjectorClient) {
            ProjectorClient->SetEnabled(false);
            ProjectorClient->OnLogLine = ShownLog;
        }
        test::TProgramTest::TearDown();
    }
    TKTR_PJLinkClientCore* ProjectorClient = nullptr;
    std::function<void(const QString&)> ShownLog;
    QStringList Log;
};

// The main thread is busy (a flood's lines run) while the rest of a line
// arrives: the idle pass that comes before the read must not run the first
// piece as a line of its own.
TEST_F(TProgramPeerFaultsTest, ALineInTwoPiecesRunsWholeWhenTheRestArrivesWhileTheProgramIsBusy) {
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    ASSERT_NE(gmm, nullptr);
    TSimpleTCPServer* server = nullptr;
    uint16_t port = 0;
    ASSERT_NO_FATAL_FAILURE(ListenOnAFreePort(server, port));
    ASSERT_NE(gmm->GetVolume(), 37);

    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(peer.waitForConnected(5000));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return server->Connections().size() == 1; }, 5000));
    TSimpleTCPClient* connection = server->Connections().front();
    peer.write(".VOLUME_");
    ASSERT_TRUE(peer.waitForBytesWritten(5000));
    // The program has read the first piece.
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return connection->UnreadBytes() == 0 && peer.bytesToWrite() == 0; },
                                          5000));
    // From here the test holds the main thread, so no idle pass runs before
    // the one below: the rest is sent at once, since a piece that waits for
    // its rest longer than the line-end wait while the program is free
    // rightly runs as it stands (a slow build or a loaded machine running
    // the event loop a little longer here would run it).
    const int64_t firstRead = ProgramClockMS();
    peer.write("SET=37\r\n");
    ASSERT_TRUE(peer.waitForBytesWritten(5000));
    // The rest waits in the system for the program, which is busy with
    // other work until the line-end wait has long passed and then comes to
    // its idle pass first.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (connection->UnreadBytes() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(connection->UnreadBytes(), 0);
    while (ProgramClockMS() - firstRead <= 3 * TTextLineCollector::WaitForLineEndMS)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Harness.Program().Forms()->FormKTRTCPIPServer->IdleAction(ProgramClockMS());
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return gmm->GetVolume() == 37; }, 5000))
        << "the line ran in pieces: the volume is " << gmm->GetVolume();
}

// Peers that close the connection after text without line end: each one's
// text runs as it stands, kept apart from the other peer's text.
TEST_F(TProgramPeerFaultsTest, TextWithoutLineEndRunsWhenItsPeerCloses) {
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    ASSERT_NE(gmm, nullptr);
    TSimpleTCPServer* server = nullptr;
    uint16_t port = 0;
    ASSERT_NO_FATAL_FAILURE(ListenOnAFreePort(server, port));

    QTcpSocket first;
    QTcpSocket second;
    for (QTcpSocket* peer : {&first, &second}) {
        peer->connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(peer->waitForConnected(5000));
    }
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return server->Connections().size() == 2; }, 5000));
    // Both peers' halves are read before either closes.
    first.write(".VOLUME_");
    second.write(".VOLUME_SET=");
    for (QTcpSocket* peer : {&first, &second})
        ASSERT_TRUE(peer->waitForBytesWritten(5000));
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            for (TSimpleTCPClient* c : server->Connections())
                if (c->UnreadBytes() > 0)
                    return false;
            return true;
        },
        5000));
    // Each rest comes with its close: no line end, no line-end wait.
    const auto sendAndClose = [](QTcpSocket& Peer, const char* Rest) {
        Peer.write(Rest);
        Peer.flush();
        Peer.disconnectFromHost();
        if (Peer.state() != QAbstractSocket::UnconnectedState)
            Peer.waitForDisconnected(5000);
    };
    sendAndClose(second, "23");
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return gmm->GetVolume() == 23; }, 5000))
        << "the closing peer's text was lost: the volume is " << gmm->GetVolume();
    sendAndClose(first, "SET=61");
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return gmm->GetVolume() == 61; }, 5000))
        << "the closing peer's text was lost: the volume is " << gmm->GetVolume();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return server->Connections().isEmpty(); }, 5000));
}

// The server's port is taken by another program: the server does not
// listen, and the failure is told in the program's log, not only in the
// window the operator may not have open.
TEST_F(TProgramPeerFaultsTest, AServerPortInUseIsToldInTheProgramLog) {
    TFormKTRTCPIPServer* form = Harness.Program().Forms()->FormKTRTCPIPServer;
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return form->windowTitle().startsWith("TCP/IP Server"); }, 10000));
    TSimpleTCPServer* server = form->Server();
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    form->SetEnabled(false);
    server->SetBindAddress(QStringLiteral("127.0.0.1"));
    server->SetPort(other.serverPort());
    form->SetEnabled(true);
    EXPECT_FALSE(server->Listen());
    EXPECT_FALSE(form->Enabled());
    const QString told = QStringLiteral("Port ") + QString::number(other.serverPort()) + QStringLiteral(": Error");
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] {
            const QString log = test::ReadUtf16File(TProgramHarness::LogFile());
            return log.contains(told) && log.contains(QStringLiteral("Address already in use"));
        },
        5000))
        << "the port in use was not told in the program's log";
}

// The TCP/IP client window's host is a name that does not resolve: the
// connect returns at once, the program's main thread keeps running while the
// name is looked up, the failure is shown in the window, and the enabled
// client tries again later and tells it once more.
TEST_F(TProgramPeerFaultsTest, AClientHostNameThatDoesNotResolveHoldsNothingIsToldAndTriedAgain) {
    TFormKTRTCPIPClient* form = Harness.Program().Forms()->FormKTRTCPIPClient;
    ASSERT_NE(form, nullptr);
    // The window and its client read their settings on the idle pass.
    form->IdleAction(ProgramClockMS());
    TFrame_KTR_TCPIPClient* frame = form->GetAdapter(0);
    ASSERT_NE(frame, nullptr);
    TSimpleTCPClient* client = frame->Client();
    frame->SetEnabled(false);
    uint16_t port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    frame->ComboBox_Host->setEditText(QStringLiteral("name.invalid"));
    frame->ComboBox_HostExit();
    frame->Edit_Port->setText(QString::number(port));
    frame->Edit_PortExit();
    ASSERT_EQ(client->Host(), QStringLiteral("name.invalid"));
    const QString told = QStringLiteral("[Host: name.invalid  @IP: name.invalid]: Bad address (Code: 10014)");
    const auto toldTimes = [&] { return frame->Pages()->Memo_Log->toPlainText().count(told); };
    ASSERT_EQ(toldTimes(), 0);

    frame->CheckBox_ClientEnabled->click();
    ASSERT_TRUE(frame->Enabled());
    // The call came back while the name is still being looked up.
    EXPECT_TRUE(client->Connected());
    EXPECT_EQ(toldTimes(), 0) << "the name was looked up before the connect returned";
    // The window's idle pass may try again at once after the first failure
    // (its 5 s started long ago), so the first round can tell it twice.
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return toldTimes() >= 1; }, 10000))
        << frame->Pages()->Memo_Log->toPlainText().toStdString();
    EXPECT_TRUE(
        TProgramHarness::RunUntil([&] { return !frame->CheckBox_ClientConnected->isChecked(); }, 5000));
    // The enabled client tries again (every 5 s) and tells the failure again.
    const int toldFirst = toldTimes();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return toldTimes() > toldFirst; }, 20000))
        << frame->Pages()->Memo_Log->toPlainText().toStdString();
    EXPECT_TRUE(frame->Enabled());
    frame->SetEnabled(false);
}

// A projector that closes the connection after each answer, as PJLink
// projectors do, greets each new connection only when the test says so and
// refuses one command: the show's command waits for the greeting of the
// connection opened again, reaches the projector, and the refusal is told
// as an error, not as success.
TEST_F(TProgramPeerFaultsTest, APJLinkCommandWaitsForTheGreetingAfterTheProjectorClosedAndItsRefusalIsTold) {
    TZRL_RemoteCommands_Manager* remote = Harness.Program().RemoteCommands();
    ASSERT_NE(remote, nullptr);
    TKTR_PJLinkClientCore* core = nullptr;
    ASSERT_NO_FATAL_FAILURE(TakeProjectorClient(core));

    QTcpServer projector;
    ASSERT_TRUE(projector.listen(QHostAddress::LocalHost, 0));
    QByteArrayList commands;
    QByteArrayList beforeGreeting;
    QList<QPointer<QTcpSocket>> ungreeted;
    int connections = 0;
    QObject::connect(&projector, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = projector.nextPendingConnection()) {
            ++connections;
            ungreeted << s;
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, &commands, &beforeGreeting] {
                const QByteArray received = s->readAll();
                if (!s->property("greeted").toBool()) {
                    beforeGreeting << received;
                    return;
                }
                for (const QByteArray& command : received.split('\r')) {
                    if (command.isEmpty())
                        continue;
                    commands << command;
                    // "%1AVMT 31" is refused as undefined, the rest taken.
                    const QByteArray answer =
                        command.left(6) + (command == "%1AVMT 31" ? QByteArray("=ERR1") : QByteArray("=OK"));
                    s->write(answer + '\r');
                }
                s->flush();
                s->disconnectFromHost();
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    const auto greet = [&] {
        for (const QPointer<QTcpSocket>& s : ungreeted)
            if (s) {
                s->setProperty("greeted", true);
                s->write("PJLINK 0\r");
                s->flush();
            }
        ungreeted.clear();
    };
    ConnectProjectorClient(projector);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return connections == 1; }, 10000));
    greet();
    // The first status query is answered, the projector closes and the
    // client opens the connection again.
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !commands.isEmpty() && connections == 2; }, 10000))
        << commands.join(' ').toStdString();
    ASSERT_TRUE(remote->ExecuteCommand(QStringLiteral(".PJLINK_SEND=%1AVMT 31"), TRemoteCommandOrigin::TCPIPServer));
    TProgramHarness::RunFor(300);
    EXPECT_TRUE(beforeGreeting.isEmpty()) << "sent before the greeting: " << beforeGreeting.join(' ').toStdString();
    greet();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return commands.contains("%1AVMT 31"); }, 10000))
        << "the command did not reach the projector: " << commands.join(' ').toStdString();
    const QString refused = QStringLiteral("AVMT command execution error: Undefined command (ERR1)");
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return core->StatusLines()[8] == refused; }, 10000))
        << core->StatusLines()[8].toStdString();
    EXPECT_EQ(Log.filter(QStringLiteral("(ERROR) [%1AVMT=ERR1] ") + refused).size(), 1) << Log.join('\n').toStdString();
    EXPECT_TRUE(Log.filter(QStringLiteral("(OK) [%1AVMT=ERR1]")).isEmpty());
}

// A peer on the projector port that greets with a login request cut short
// (no whole random number) gets no digest of the password: the program's
// projector client refuses the greeting as an error in its log, closes the
// connection and tries again; a whole greeting then logs in.
TEST_F(TProgramPeerFaultsTest, APJLinkLoginGreetingCutShortGetsNoDigestAndIsToldAsRefused) {
    TKTR_PJLinkClientCore* core = nullptr;
    ASSERT_NO_FATAL_FAILURE(TakeProjectorClient(core));

    QTcpServer projector;
    ASSERT_TRUE(projector.listen(QHostAddress::LocalHost, 0));
    QByteArray greeting = "PJLINK 1 49\r";
    QByteArrayList received;
    int connections = 0;
    QObject::connect(&projector, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = projector.nextPendingConnection()) {
            ++connections;
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, &received] { received << s->readAll(); });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            s->write(greeting);
            s->flush();
        }
    });
    core->SetPassword("JBMIAProjectorLink");
    ConnectProjectorClient(projector);
    const QString refused = QStringLiteral("(ERROR) [PJLINK 1 49] Connection refused, the projector's "
                                           "greeting carries no random number (PJLINK 1 49)");
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !Log.filter(refused).isEmpty(); }, 10000))
        << Log.join('\n').toStdString();
    TProgramHarness::RunUntil([&] { return !core->Active(); }, 2000);
    EXPECT_FALSE(core->PJLinkConnected());
    TProgramHarness::RunFor(200);
    EXPECT_TRUE(received.isEmpty()) << "sent to a cut greeting: " << received.join(' ').toStdString();
    // The next connection (within the 5 s retry) greets whole and logs in.
    greeting = "PJLINK 1 498e4a67\r";
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return core->PJLinkConnected(); }, 15000))
        << Log.join('\n').toStdString();
    EXPECT_GE(connections, 2);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !received.isEmpty(); }, 10000));
    EXPECT_TRUE(received.front().startsWith("5d8409bc1c3fa39749434aa3a5c38682%1INFO ?\r"))
        << received.front().toStdString();
}

// The program's adapter window: a box on loopback takes a driver update
// that waits for its answer with the program's events running; "Remove
// adapter" chosen in that time leaves the updating adapter and its page,
// the update ends with its error told, and the adapter goes once it ended.
// The program's close waits for the update and breaks it off without a box.
TEST_F(TProgramPeerFaultsTest, AnAdapterTakingItsDriverIsNotRemovedUnderTheUpdate) {
    TFormKTR_LAN_Adapter_Manager* window = Harness.Program().Forms()->FormKTR_LAN_Adapter_Manager;
    ASSERT_NE(window, nullptr);
    ASSERT_GE(window->FramesCount(), 1);
    TZRL_LAN_Adapter_Manager* adapters =
        window->Frame(0)->Assigned_LAN_AdapterDevice()->Assigned_LAN_Adapter_Manager();
    ASSERT_NE(adapters, nullptr);
    window->MI_AddadapterClick();
    const int count = adapters->AdaptersCount();
    ASSERT_GE(count, 2);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return window->FramesCount() == count; }, 10000));
    TFrame_KTR_LAN_Adapter_Device* frame = window->Frame(count - 1);
    TZRL_LAN_Adapter_Device* device = adapters->Adapter(count - 1);
    ASSERT_EQ(frame->Assigned_LAN_AdapterDevice(), device);

    QTcpServer box;
    ASSERT_TRUE(box.listen(QHostAddress::LocalHost, 0));
    QByteArray received;
    QObject::connect(&box, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = box.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, &received] { received += s->readAll(); });
            s->write(LANAdapterGreeting);
            s->flush();
        }
    });
    device->SetAdapterHostIP(QStringLiteral("127.0.0.1"));
    device->SetAdapterPort(QString::number(box.serverPort()));
    frame->CheckBox_AdapterEnabled->setChecked(true);
    frame->CheckBox_AdapterEnabledClick();
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return frame->LastReadedData() == QLatin1String(LANAdapterGreeting); }, 10000));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("box.KTR_LAN_Adapter_Driver1"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("firmware");
    f.close();
    frame->OpenDialog_Update_LAN_Adapter = [&] { return file; };
    const auto wait = frame->UpdateWait;
    int countDuring = -1;
    int framesDuring = -1;
    frame->UpdateWait = [&](int MS) {
        // The operator chooses "Remove adapter" while the box is awaited.
        if (countDuring < 0 && received.contains("DataFlash:writebank=1\n")) {
            window->MI_RemoveadapterClick();
            countDuring = adapters->AdaptersCount();
            framesDuring = window->FramesCount();
        }
        wait(std::min(MS, 5));
    };
    test::TBoxRecorder boxes;
    const QString result = frame->MI_Update_LAN_AdapterClick();
    EXPECT_EQ(countDuring, count);
    EXPECT_EQ(framesDuring, count);
    EXPECT_TRUE(result.startsWith(QStringLiteral("Driver update error: DataFlash:sendstream expected")))
        << result.toStdString();
    EXPECT_EQ(boxes.Captions, QStringList{QStringLiteral("Driver update error")});
    EXPECT_EQ(frame->Assigned_LAN_AdapterDevice(), device);
    EXPECT_TRUE(device->IdleActionAllowed());

    // The update is a run the program's close waits for; the close's
    // request to break off ends it at once, with no box left to answer.
    ASSERT_TRUE(device->Connected());
    boxes.Clear();
    received.clear();
    bool runDuring = false;
    int waitsAfterBreak = -1;
    frame->UpdateWait = [&](int MS) {
        if (waitsAfterBreak >= 0) {
            ++waitsAfterBreak;
        } else if (received.contains("DataFlash:writebank=1\n")) {
            runDuring = EventHandlingRunInProgress();
            BreakEventHandlingRuns();
            waitsAfterBreak = 0;
        }
        wait(std::min(MS, 5));
    };
    EXPECT_EQ(frame->MI_Update_LAN_AdapterClick(),
              QStringLiteral("Driver update error: Broken off, the program closes"));
    EXPECT_TRUE(runDuring);
    EXPECT_FALSE(EventHandlingRunInProgress());
    EXPECT_LE(waitsAfterBreak, 1);
    EXPECT_TRUE(boxes.Captions.isEmpty()) << boxes.Captions.join(' ').toStdString();
    frame->UpdateWait = wait;
    frame->CheckBox_AdapterEnabled->setChecked(false);
    frame->CheckBox_AdapterEnabledClick();
    window->MI_RemoveadapterClick();
    EXPECT_EQ(adapters->AdaptersCount(), count - 1);
    EXPECT_EQ(window->FramesCount(), count - 1);
}

// A PNG file of a few hundred bytes whose head claims Width x Height pixels.
QByteArray PngClaiming(uint32_t Width, uint32_t Height) {
    const auto chunk = [](const char* Type, const QByteArray& Data) {
        QByteArray c(4, '\0');
        qToBigEndian<quint32>(quint32(Data.size()), c.data());
        QByteArray typed = QByteArray(Type) + Data;
        // CRC-32 of the type and the data.
        quint32 crc = 0xFFFFFFFFu;
        for (const char byte : typed) {
            crc ^= quint8(byte);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        QByteArray tail(4, '\0');
        qToBigEndian<quint32>(crc ^ 0xFFFFFFFFu, tail.data());
        return c + typed + tail;
    };
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(Width, ihdr.data());
    qToBigEndian<quint32>(Height, ihdr.data() + 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = 6; // RGBA
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) +
           chunk("IDAT", QByteArray::fromHex("789c63000000010001")) + chunk("IEND", QByteArray());
}

// Pictures that cannot be loaded, shown by a playing show: each failure is
// logged once and tried again only after a pause, and a picture that comes
// right is taken at once.
TEST_F(TProgramPeerFaultsTest, APictureThatCannotLoadIsLoggedOnceAndTriedAgainWhenItChanges) {
    TQuovantaManager* manager = Harness.Program().QuovantaManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return manager->Renderer()->Renderer_Initialized(); }, 30000))
        << "the program's renderer did not initialise";
    const QString folder = ShowFolder(QStringLiteral("badpictures"));
    const QString notAPicture = folder + QStringLiteral("/notapicture.png");
    const QString huge = folder + QStringLiteral("/huge.png");
    {
        QFile f(notAPicture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is no picture at all\n");
        QFile g(huge);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write(PngClaiming(60000, 60000));
    }
    TCommandListmanager* lists = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(folder + QStringLiteral("/Bad.KTR_Project_Quovanta_Veldt"),
                                     {{QStringLiteral("TQuovantaObjectSpurControl"), 80}},
                                     {TProgramHarness::PictureLoadCommand(notAPicture, 7, 41, Second, 60 * Second),
                                      TProgramHarness::PictureLoadCommand(huge, 8, 42, Second, 60 * Second)},
                                     lists));
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    ASSERT_NE(gmm, nullptr);
    for (const int32_t address : {7, 8})
        manager->GetQuovanta_ObjectDevice(address)->SetEnabled(true);
    const auto failures = [](int32_t Address) {
        return int(Get_Log().count(QStringLiteral("Image object [%1] could not be loaded").arg(Address)));
    };
    const auto attempts = [](int32_t Address) {
        return int(Get_Log().count(QStringLiteral(": Loading Dev[%1]@").arg(Address)));
    };
    gmm->SetPlayPosition(2 * Second);
    gmm->SetStatus(msPlaying);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return failures(7) > 0 && failures(8) > 0; }, 30000))
        << Get_Log().right(4000).toStdString();
    EXPECT_TRUE(Get_Log().contains(QStringLiteral("60000x60000 is beyond the largest texture")));
    const qsizetype logBefore = Get_Log().size();
    const int attemptsBefore = attempts(7);
    TProgramHarness::RunFor(3000);
    EXPECT_EQ(failures(7), 1);
    EXPECT_EQ(failures(8), 1);
    // Tried again after 1 s and 2 s: a few times, not on every pass.
    EXPECT_LE(attempts(7) - attemptsBefore, 3);
    EXPECT_LT(Get_Log().size() - logBefore, 64 * 1024) << "the log grows while the pictures fail";
    // The picture comes right: it is taken without waiting out the pause.
    ASSERT_FALSE(TProgramHarness::PlainPicture(notAPicture, qRgba(200, 40, 40, 255)).isEmpty());
    TZRL_D3D_Image* image = manager->GetQuovanta_ObjectDevice(7)->QuovantaDrawer()->ScreenImage();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return image->ObjectLoaded(); }, 15000))
        << Get_Log().right(3000).toStdString();
    gmm->SetStatus(msStopped);
}

QByteArray ReadAll(const QString& Name) {
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A show server whose project plays a clip larger than its display client
// takes ("MaxDownloadMB"): the client opens the project, refuses the clip
// before writing a byte of it, and stays free for what comes after.
TEST_F(TProgramPeerFaultsTest, AFileAboveTheDownloadLimitIsRefusedAndTheProjectStillOpens) {
    const QString folder = ShowFolder(QStringLiteral("bigdownload"));
    const QString clip = folder + QStringLiteral("/big.wav");
    QByteArray samples(3 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < samples.size(); ++i)
        samples[i] = char((i * 37) & 0x3F);
    ASSERT_TRUE(test::WriteWavFile(clip, samples, 2, 44100, 16));
    const QString project = folder + QStringLiteral("/Big Clip.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 60 * Second, {{QStringLiteral("TWaveSpurControl"), 80}},
                                                  {TProgramHarness::WaveClipCommand(clip, 0, Second)}));
    test::TScriptedShowServer server;
    ASSERT_TRUE(server.Command.isListening());
    server.Files[clip] = ReadAll(clip);
    server.Files[project] = ReadAll(project);
    const QDateTime written = QFileInfo(project).lastModified();
    // Both exist only on the server.
    ASSERT_TRUE(QFile::remove(project));
    ASSERT_TRUE(QFile::remove(clip));

    TKTRLANClientEngine* client = Harness.Program().ShowNetClient();
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return client->Initialized(); }, 30000));
    // The setting as the client holds it: a megabyte.
    client->FMaxDownloadBytes = 1024 * 1024;
    client->SetHostText(QStringLiteral("127.0.0.1"));
    client->SetPortText(QString::number(server.Command.serverPort()));
    client->ApplyPort();
    client->SetEnabled(true);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return client->SocketConnected() && server.Peer; }, 30000));
    server.KeepIdentifying();
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            return client->Identified() && client->IsConnectedAndInSlaveModeAndNotDisabledByServer() &&
                   server.StreamPeer && client->StreamSocket()->Connected();
        },
        30000));

    const int64_t fileTime = written.toMSecsSinceEpoch() * 10000 + 116444736000000000LL;
    server.SendText(QStringLiteral("^SendProjectName=%1;%2;%3;").arg(server.Files[project].size()).arg(fileTime).arg(0) +
                    project + KTRNETEndTag());
    const QString localProject = TKTR_LANConnectionManager::AdjustFileNameToKTRNETPath(project, true, false);
    const QString localClip = TKTR_LANConnectionManager::AdjustFileNameToKTRNETPath(clip, true, false);
    ASSERT_FALSE(localClip.isEmpty());
    auto open = [&] {
        const TMehrSpurProjekt* p = Main->ActiveProjekt();
        return p && p->ProjectFileName() == localProject && !Main->SheetOpening();
    };
    ASSERT_TRUE(TProgramHarness::RunUntil(open, 60000)) << server.Requests.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(ReadAll(localProject), server.Files[project]);
    // The clip was asked for and refused: nothing of it is written.
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return server.Requests.join(QLatin1Char('|')).contains(QStringLiteral("File ")); }, 30000));
    TProgramHarness::RunUntil([&] { return QFile::exists(localClip); }, 3000);
    EXPECT_FALSE(QFile::exists(localClip)) << "the client wrote a file above its limit ("
                                           << QFileInfo(localClip).size() << " bytes)";
    // The client is free again: with a limit that takes it, a forced
    // update fetches the clip whole.
    client->FMaxDownloadBytes = 64 * 1024 * 1024;
    server.InfoTime = (QDateTime::currentMSecsSinceEpoch() + 3600 * 1000) * 10000 + 116444736000000000LL;
    server.SendText(QStringLiteral("^ForceClientFilesUpdate°"));
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return ReadAll(localClip) == server.Files[clip]; }, 60000))
        << server.Requests.join(QLatin1Char('|')).toStdString();
}

} // namespace programpeerfaults
} // namespace marlith
