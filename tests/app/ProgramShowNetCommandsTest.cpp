// The show network acting on the program started in this process: as a
// display client, the orders of a scripted server on loopback reach its
// renderer, preset manager, devices and mixer; as a server, a raw display
// client on loopback gets the program's head configuration and device
// states.

#include "app/Program.h"
#include "audio/WaveMixer.h"
#include "core/Global_Log.h"
#include "control/Control_Manager.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/ZRL_Multihead_RendererGlue.h"
#include "multihead/ZRL_Warp_Manager.h"
#include "multihead/ZRL_Warp_Rendering.h"
#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/Globale_Definitionen.h"
#include "core/Versions_Manager.h"
#include "interactivity/ZRL_CaptureInputCommands.h"
#include "interactivity/ZRL_InteractivityManagementClasses.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/windows/ApplicationClose.h"
#include "network/shownet/KTR_LAN_ClientDownload.h"
#include "editor/forms/windows/ProgramSession.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/Undo_Manager.h"
#include "ui/WindowFramework.h"
#include "app/ProgramForms.h"
#include "network/shownet/forms/Form_KTR_NETServer.h"
#include "network/shownet/forms/Frame_KTR_LAN_Server.h"
#include "network/shownet/forms/Frame_KTR_LAN_ServerConnection.h"
#include "ui/forms/KTRDialogMessage.h"
#include "network/links/Network_TextHelpers.h"
#include "network/shownet/KTR_LAN_Client.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/shownet/KTR_LAN_Server.h"
#include "network/shownet/KTR_LAN_ServerClientsList.h"
#include "network/shownet/ScriptedShowServer.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_Manager.h"
#include "ProgramShowNetFixture.h"
#include "support/ProgramHarness.h"
#include "support/ProgramProcess.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <algorithm>
#include <csignal>
#include <limits>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTimer>
#include <QTcpSocket>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace marlith {
namespace programshownetcommands {

using test::TProgramHarness;
using TPreset = TZRL_MultiAdapterPresentationConfiguration_Preset;

// The program's log (named after the running executable).
QString ProgramLog() {
    return test::ReadUtf16File(LogFileName());
}

// The 310 device fields with the given ones set and the rest off; a field
// given as text replaces its Boolean.
QString DeviceFields(const std::map<int, QString>& Set) {
    QString text;
    for (int f = 0; f < KTRNETDeviceStatusFieldCount; ++f)
        text += (Set.count(f) ? Set.at(f) : QStringLiteral("0")) + QLatin1Char(';');
    return text;
}

class TProgramShowNetCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(Harness.Start(error)) << error.toStdString();
        R = Harness.Program().Renderer();
        ASSERT_NE(R, nullptr);
        Presets = RendererPresetManager(R);
        ASSERT_NE(Presets, nullptr);
        Mixer = Harness.Program().WaveMixer();
        ASSERT_NE(Mixer, nullptr);
        Scene = Harness.Program().QuovantaManager();
        ASSERT_NE(Scene, nullptr);
    }
    void TearDown() override {
        QString error;
        EXPECT_TRUE(Harness.Stop(error)) << error.toStdString();
    }

    TKTRLANServerEngine* StartServer() { return test::StartLoopbackShowServer(Harness); }
    // Writes Project as a show of one control track and opens it from the
    // menu, as a display client of Server first when OpenedAsClient, and
    // edits it. Saved: the file's bytes as written.
    void OpenEditedShow(const QString& Project, test::TScriptedShowServer& Server, bool OpenedAsClient,
                        QByteArray& Saved, TMehrSpurProjekt*& Show) {
        ASSERT_TRUE(TProgramHarness::WriteProjectFile(Project, 60 * 10000000ll,
                                                      {{QStringLiteral("TControlSpurControl"), 50}}, {}));
        QFile file(Project);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        Saved = file.readAll();
        file.close();
        if (OpenedAsClient) {
            ASSERT_NE(test::ConnectToScriptedShowServer(Harness, Server), nullptr);
        }
        QString error;
        ASSERT_TRUE(Harness.OpenProjectFromMenu(Project, error)) << error.toStdString();
        Show = Harness.Program().MainWindow()->ActiveProjekt();
        ASSERT_NE(Show, nullptr);
        Show->SetFileDirty(true);
    }
    static TKTRLANServerClientsListItem* IdentifiedClient(TKTRLANServerEngine* Server, int TimeOutMS) {
        return test::IdentifiedShowNetClient(Server, TimeOutMS);
    }

    TProgramHarness Harness;
    TZRL_D3D_Renderer* R = nullptr;
    TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* Presets = nullptr;
    TWaveMixer* Mixer = nullptr;
    TQuovantaManager* Scene = nullptr;
};

TEST_F(TProgramShowNetCommandsTest, ServerOrdersActOnTheDisplayProgram) {
    test::TScriptedShowServer server;
    ASSERT_TRUE(server.Command.isListening());
    TKTRLANClientEngine* client = test::ConnectToScriptedShowServer(Harness, server);
    ASSERT_NE(client, nullptr);

    // The screen orders reach the renderer.
    struct TScreenCase {
        const char* Order;
        std::function<bool()> Holds;
    };
    const TScreenCase screen[] = {
        {"^SendInfoMode=-1°||°", [&] { return R->InfoMode.load(); }},
        {"^SendInfoMode=0°||°", [&] { return !R->InfoMode.load(); }},
        {"^SendBlackScreenMode=-1;250°||°", [&] { return R->FBlendOutScreen.load(); }},
        {"^SendBlackScreenMode=0;250°||°", [&] { return !R->FBlendOutScreen.load(); }},
    };
    for (const TScreenCase& c : screen) {
        SCOPED_TRACE(c.Order);
        server.SendText(QString::fromUtf8(c.Order));
        EXPECT_TRUE(TProgramHarness::RunUntil(c.Holds, 10000));
    }

    // The device states: control track off, object device 5 off, mixer
    // address 3 muted; a damaged field for address 2 keeps its mute.
    Mixer->SetMutedForAddress(2, true);
    Mixer->SetMutedForAddress(3, false);
    TControlManager* control = GlobalControlManager();
    ASSERT_NE(control, nullptr);
    control->SetEnabled(true);
    TQuovanta_ObjectDevice* object5 = Scene->GetQuovanta_ObjectDevice(5);
    ASSERT_NE(object5, nullptr);
    object5->SetEnabled(true);
    std::map<int, QString> fields;
    for (int f = 2; f < 302; ++f)
        fields[f] = QStringLiteral("-1");
    fields[7] = QStringLiteral("0"); // object device 5
    fields[0] = QStringLiteral("-1");
    fields[1] = QStringLiteral("0");
    fields[304] = QStringLiteral("x");
    fields[305] = QStringLiteral("-1");
    server.SendText(QStringLiteral("^DeliverDeviceEnabledStatus=") + DeviceFields(fields) + KTRNETEndTag());
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return Mixer->GetMutedForAddress(3); }, 10000));
    EXPECT_TRUE(Mixer->GetMutedForAddress(2)) << "a damaged field unmuted the address";
    EXPECT_FALSE(control->Enabled());
    EXPECT_FALSE(object5->Enabled());
    EXPECT_TRUE(Scene->GetQuovanta_ObjectDevice(4)->Enabled());

    // A 2-head configuration of the server becomes the current preset.
    TPreset heads(nullptr);
    heads.SetName(QStringLiteral("Wall"));
    heads.SetAdaptersCount(3);
    for (int i = 0; i < 3; ++i)
        heads.GetAdapterConfig(i)->HeadDescription = QStringLiteral("server head %1").arg(i);
    TKTRLANServerClientsListItem row(nullptr);
    row.SetHeadsCount(2);
    row.SetHeadsNr(0, 2);
    row.SetHeadsNr(1, 1);
    server.SendText(TKTR_LANConnectionManager::BuildMultiheadConfigurationString(&heads, row));
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return ProgramLog().contains(QStringLiteral("Updating Multihead configuration OK")); }, 20000))
        << ProgramLog().right(4000).toStdString();
    const TPreset* current = Presets->CurrentPreset();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetAdaptersCount(), 2);
    EXPECT_TRUE(current->KTRLANClientMode());
    EXPECT_EQ(current->GetAdapterConfig(0)->HeadDescription, QStringLiteral("server head 2"));
    EXPECT_EQ(current->GetAdapterConfig(1)->HeadDescription, QStringLiteral("server head 1"));
    EXPECT_TRUE(R->FUseMultiheadMode.load());

    // The fullscreen modes go back to the server.
    server.SendText(QStringLiteral("^RequestFullscreenResolutions°"));
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] {
            for (const QString& r : server.Requests)
                if (r.startsWith(QStringLiteral("^DeliverFullscreenResolutions=")))
                    return true;
            return false;
        },
        10000))
        << server.Requests.join(QLatin1Char('|')).toStdString();

    // A text object asks the server for its text through the renderer, and
    // the text the server delivers is the one the object device shows; an
    // address outside the object devices or an empty text changes nothing.
    const auto asked = [&](const QString& Request) {
        return std::any_of(server.Requests.begin(), server.Requests.end(),
                           [&](const QString& R) { return R.startsWith(Request); });
    };
    ASSERT_TRUE(R->ScenePassHooks.NetworkClientEnabled && R->ScenePassHooks.NetworkClientEnabled());
    ASSERT_TRUE(R->ScenePassHooks.RequestSurfaceFontText);
    R->ScenePassHooks.RequestSurfaceFontText(4);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return asked(QStringLiteral("^Request_SurfaceFont_TextData=4")); },
                                          10000))
        << server.Requests.join(QLatin1Char('|')).toStdString();
    TQuovanta_ObjectDevice* text4 = Scene->GetQuovanta_ObjectDevice(4);
    text4->SetSurfaceFont_TextData(QStringLiteral("Stored"));
    TQuovanta_ObjectDevice* text5 = Scene->GetQuovanta_ObjectDevice(5);
    text5->SetSurfaceFont_TextData(QString());
    for (const char* delivery : {"4;Hello; world", "300;Far", "4;", "5;Last"})
        server.SendText(QStringLiteral("^Deliver_SurfaceFont_TextData=") + QString::fromUtf8(delivery) +
                        KTRNETEndTag());
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return text5->GetSurfaceFont_TextData() == QStringLiteral("Last"); },
                                          10000));
    EXPECT_EQ(text4->GetSurfaceFont_TextData(), QStringLiteral("Hello; world"));

    client->SetEnabled(false);
}

// A raw display client of the program's server: it is told the program's
// head configuration and, when it asks, the program's device states.
TEST_F(TProgramShowNetCommandsTest, ServerHandsItsHeadsAndDeviceStatesToAClient) {
    TKTRLANServerEngine* server = StartServer();
    ASSERT_NE(server, nullptr);
    Mixer->SetMutedForAddress(5, true);
    Mixer->SetMutedForAddress(6, false);

    QTcpSocket peer;
    QByteArray bytes;
    QObject::connect(&peer, &QTcpSocket::readyRead, [&] { bytes += peer.readAll(); });
    peer.bind(QHostAddress(QStringLiteral("127.0.0.1")));
    peer.connectToHost(QHostAddress(server->BindAddress()), server->CommandPort());
    const auto text = [&] {
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    };
    TKTRLANServerClientsListItem* item = IdentifiedClient(server, 20000);
    ASSERT_NE(item, nullptr);
    item->SetHeadsCount(1);
    item->SetHeadsNr(0, 0);
    item->ForceSendMultiheadConfiguration(false);
    const QString preset = Presets->CurrentPreset()->Name();
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] {
            return text().contains(QStringLiteral("^SendHeadConfig=[#Name:(1-head (0)) of ") + preset +
                                   QStringLiteral("#NumHeads:1#"));
        },
        20000))
        << text().left(400).toStdString();

    peer.write(nethelp::TextToUTF16LE(QStringLiteral("^RequestDevicesEnabledStatus°")));
    const QString keyword = QStringLiteral("^DeliverDeviceEnabledStatus=");
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            const QString t = text();
            const qsizetype at = t.indexOf(keyword);
            return at >= 0 && t.indexOf(KTRNETEndTag(), at) > at;
        },
        20000))
        << text().right(400).toStdString();
    QString fields = text().mid(text().indexOf(keyword) + keyword.size());
    fields.truncate(fields.indexOf(KTRNETEndTag()));
    const QStringList values = fields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    ASSERT_EQ(values.size(), KTRNETDeviceStatusFieldCount);
    EXPECT_EQ(values[302 + 5], QStringLiteral("-1"));
    EXPECT_EQ(values[302 + 6], QStringLiteral("0"));
    const TControlManager* control = GlobalControlManager();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(values[1], control->Enabled() ? QStringLiteral("-1") : QStringLiteral("0"));

    // Changes in the program reach the client unasked: the black screen at
    // once, a changed mute with the next device states.
    bytes.clear();
    R->SetBlendOutScreen(true);
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return text().contains(QStringLiteral("^SendBlackScreenMode=-1;")); }, 10000))
        << text().left(400).toStdString();
    Mixer->SetMutedForAddress(6, true);
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] {
            const QString t = text();
            const qsizetype at = t.lastIndexOf(keyword);
            const qsizetype end = at >= 0 ? t.indexOf(KTRNETEndTag(), at) : -1;
            return end > at &&
                   t.mid(at + keyword.size(), end - at - keyword.size()).split(QLatin1Char(';')).value(302 + 6) ==
                       QStringLiteral("-1");
        },
        10000))
        << text().left(400).toStdString();
    R->SetBlendOutScreen(false);

    // The text of an object device, when the client asks for it: no answer
    // for an address outside the object devices nor for a device without
    // text.
    Scene->GetQuovanta_ObjectDevice(7)->SetSurfaceFont_TextData(QStringLiteral("Live; text"));
    Scene->GetQuovanta_ObjectDevice(8)->SetSurfaceFont_TextData(QString());
    bytes.clear();
    for (const char* address : {"300", "-1", "8", "7"})
        peer.write(nethelp::TextToUTF16LE(QStringLiteral("^Request_SurfaceFont_TextData=") +
                                          QString::fromLatin1(address) + KTRNETEndTag()));
    const QString delivered = QStringLiteral("^Deliver_SurfaceFont_TextData=7;Live; text") + KTRNETEndTag();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return text().contains(delivered); }, 10000))
        << text().left(400).toStdString();
    EXPECT_EQ(text().count(QStringLiteral("^Deliver_SurfaceFont_TextData=")), 1) << text().left(400).toStdString();
    server->SetEnabled(false);
}

// The peer on the other end goes away in the middle of a message and comes
// back: the program reads the new connection's text from its own start. As
// a display client, the server's one identification on the new connection
// counts; as a server, the client's name on the new connection is its name.
TEST_F(TProgramShowNetCommandsTest, AMessageBrokenOffByALostConnectionDoesNotSwallowTheNextConnectionsFirst) {
    {
        SCOPED_TRACE("display client");
        test::TScriptedShowServer server;
        ASSERT_TRUE(server.Command.isListening());
        TKTRLANClientEngine* client = test::ConnectToScriptedShowServer(Harness, server);
        ASSERT_NE(client, nullptr);
        server.SendText(QStringLiteral("^SendProjectName=0;0;Half a"));
        TProgramHarness::RunUntil([] { return false; }, 300);
        QTcpSocket* const cut = server.Peer;
        cut->abort();
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !client->SocketConnected(); }, 10000));
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return client->SocketConnected() && server.Peer != cut; }, 30000))
            << "the program did not connect again";
        EXPECT_FALSE(client->Identified());
        server.Identify();
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return client->Identified(); }, 10000))
            << "the identification went into the broken-off message: " << client->FCurrentInputStr.toStdString();
        client->SetEnabled(false);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !client->SocketConnected(); }, 10000));
    }
    {
        SCOPED_TRACE("server");
        TKTRLANServerEngine* server = StartServer();
        ASSERT_NE(server, nullptr);
        const auto connect = [&](QTcpSocket& Peer) {
            Peer.bind(QHostAddress(QStringLiteral("127.0.0.1")));
            Peer.connectToHost(QHostAddress(server->BindAddress()), server->CommandPort());
            return TProgramHarness::RunUntil([&] { return Peer.state() == QAbstractSocket::ConnectedState; }, 10000);
        };
        QTcpSocket first;
        ASSERT_TRUE(connect(first));
        TKTRLANServerClientsListItem* item = IdentifiedClient(server, 20000);
        ASSERT_NE(item, nullptr);
        first.write(nethelp::TextToUTF16LE(QStringLiteral("^SendClientName=Old;old;10.0.0.9\u00B0|")));
        first.flush();
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !item->FCurrentInputStr.isEmpty(); }, 10000));
        first.abort();
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !item->Connected(); }, 10000));

        QTcpSocket again;
        ASSERT_TRUE(connect(again));
        ASSERT_EQ(IdentifiedClient(server, 20000), item) << "the client comes back to its row";
        again.write(nethelp::TextToUTF16LE(QStringLiteral("^SendClientName=Display 7;display7;127.0.0.1") +
                                           KTRNETEndTag()));
        again.flush();
        EXPECT_TRUE(TProgramHarness::RunUntil(
            [&] { return item->ReceivedClientComputerName() == QStringLiteral("Display 7"); }, 10000))
            << "the row took the name " << item->ReceivedClientComputerName().toStdString();
        again.abort();
        server->SetEnabled(false);
    }
}

// A display client that spoke, then goes silent without closing its
// connection (its computer or the network gone): after a minute the server
// disconnects it, its row and the server's status say why, and it no longer
// counts as connected.
TEST_F(TProgramShowNetCommandsTest, AClientThatFallsSilentIsDisconnectedAndShownSo) {
    TKTRLANServerEngine* server = StartServer();
    ASSERT_NE(server, nullptr);
    QTcpSocket peer;
    peer.bind(QHostAddress(QStringLiteral("127.0.0.1")));
    peer.connectToHost(QHostAddress(server->BindAddress()), server->CommandPort());
    TKTRLANServerClientsListItem* item = IdentifiedClient(server, 20000);
    ASSERT_NE(item, nullptr);
    peer.write(nethelp::TextToUTF16LE(QStringLiteral("^SendClientStatusInfos=Playing") + KTRNETEndTag()));
    peer.flush();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return item->Row().Infos == QStringLiteral("Playing"); }, 10000));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return server->IsAnyClientConnected(); }, 10000));
    // Silent from here on.
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !item->Connected(); }, KTRLANServerSilentClientMS + 20000))
        << "the silent client is still shown connected";
    const QString reason = QStringLiteral("sent nothing for 60 s -> Disconnected");
    EXPECT_TRUE(item->Row().Infos.contains(reason)) << item->Row().Infos.toStdString();
    EXPECT_TRUE(server->GetStatusText().contains(reason)) << server->GetStatusText().toStdString();
    EXPECT_TRUE(ProgramLog().contains(reason));
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return !server->IsAnyClientConnected(); }, 5000));
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return peer.state() == QAbstractSocket::UnconnectedState; }, 10000));
    peer.abort();
    server->SetEnabled(false);
}

// A modified show closed without questions (as the end of the session or a
// close order does it): the show file stays as it was saved; the edits go
// into a recovery copy beside it, except on a display client, whose show is
// the server's and is never saved over.
// A row added with the server window's "Add" names no display PC: the raw
// peer that takes it joined by itself and is not trusted with the show's
// files while the server does not trust such peers.
TEST_F(TProgramShowNetCommandsTest, APeerTakingARowAddedInTheServerWindowIsNotTrusted) {
    TKTRLANServerEngine* server = StartServer();
    ASSERT_NE(server, nullptr);
    ASSERT_FALSE(server->TrustSelfJoinedClients());
    QPushButton* add =
        app::ProgramForms().Form_KTR_NETServer->findChild<QPushButton*>(QStringLiteral("Button_Client_Add"));
    ASSERT_NE(add, nullptr);
    add->click();
    ASSERT_EQ(server->DefinedClients()->ClientsCount(), 1);
    ASSERT_TRUE(server->DefinedClients()->GetKTRLANServerClientsListItem(0)->Trusted()) << "the operator's row";

    QTcpSocket peer;
    peer.bind(QHostAddress(QStringLiteral("127.0.0.1")));
    peer.connectToHost(QHostAddress(server->BindAddress()), server->CommandPort());
    TKTRLANServerClientsListItem* item = IdentifiedClient(server, 20000);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(server->DefinedClients()->ClientsCount(), 1) << "the peer takes the operator's row";
    EXPECT_FALSE(item->Trusted());
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return ProgramLog().contains(QStringLiteral("took a row added by the operator")); }, 10000));
    // The operator's enabling of the row, now that a peer holds it, trusts it.
    item->SetEnabledByOperator(true);
    EXPECT_TRUE(item->Trusted());
    peer.abort();
    server->SetEnabled(false);
}

// The server window lists display PCs that joined by themselves up to a
// bound. Past it, a new peer takes the place of the row gone longest, but
// never of a row the operator set anything on in the server window: the
// delay typed into the oldest row keeps that row, and once every row holds
// a setting of the operator the new peer is refused and the log and the
// server's status say why.
TEST_F(TProgramShowNetCommandsTest, RowsTheOperatorSetSomethingOnStayAtTheBoundOfSelfJoinedRows) {
    TKTRLANServerEngine* server = StartServer();
    ASSERT_NE(server, nullptr);
    ASSERT_FALSE(server->TrustSelfJoinedClients());
    auto* frame = app::ProgramForms().Form_KTR_NETServer->findChild<TFrame_KTRLANServer*>();
    ASSERT_NE(frame, nullptr);
    TKTRLANServerClientsList* rows = server->DefinedClients();
    const auto address = [](int Peer) { return QStringLiteral("127.0.5.%1").arg(10 + Peer); };
    const auto rowOf = [&](int Peer) -> TKTRLANServerClientsListItem* {
        for (int i = 0; i < rows->ClientsCount(); ++i)
            if (TKTRLANServerClientsListItem* r = rows->GetKTRLANServerClientsListItem(i);
                r && r->Host() == address(Peer))
                return r;
        return nullptr;
    };
    const auto rowsInUse = [&] {
        int n = 0;
        for (int i = 0; i < rows->ClientsCount(); ++i)
            if (const TKTRLANServerClientsListItem* r = rows->GetKTRLANServerClientsListItem(i); r && !r->Unused())
                ++n;
        return n;
    };
    int next = 0;
    // Count peers from new addresses connect, ask for a ping and leave; true
    // once each was answered (or, Refused, closed without a word) and the
    // server let them go.
    const auto visit = [&](int Count, bool Refused) {
        std::vector<std::unique_ptr<QTcpSocket>> peers;
        std::vector<QByteArray> heard(static_cast<size_t>(Count));
        for (int i = 0; i < Count; ++i, ++next) {
            peers.push_back(std::make_unique<QTcpSocket>());
            QTcpSocket* p = peers.back().get();
            p->bind(QHostAddress(address(next)));
            QObject::connect(p, &QTcpSocket::readyRead, [p, &heard, i] { heard[size_t(i)] += p->readAll(); });
            QObject::connect(p, &QTcpSocket::connected, [p] {
                p->write(nethelp::TextToUTF16LE(QStringLiteral("^RequestPing=1°||°")));
                p->flush();
            });
            p->connectToHost(QHostAddress(server->BindAddress()), server->CommandPort());
        }
        const bool settled = TProgramHarness::RunUntil(
            [&] {
                for (int i = 0; i < Count; ++i) {
                    const QString text = QString::fromUtf16(
                        reinterpret_cast<const char16_t*>(heard[size_t(i)].constData()), heard[size_t(i)].size() / 2);
                    if (Refused ? (peers[size_t(i)]->state() != QAbstractSocket::UnconnectedState ||
                                   !heard[size_t(i)].isEmpty())
                                : !text.contains(QStringLiteral("^SendPing=1")))
                        return false;
                }
                return true;
            },
            20000);
        peers.clear();
        return settled && TProgramHarness::RunUntil([&] { return rowsInUse() == 0; }, 20000);
    };
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    while (rows->SelfJoinedRows() < KTRLANServerMaxSelfJoinedRows)
        ASSERT_TRUE(visit(std::min(8, KTRLANServerMaxSelfJoinedRows - rows->SelfJoinedRows()), false))
            << rows->SelfJoinedRows() << " rows";
    ASSERT_EQ(rows->ClientsCount(), KTRLANServerMaxSelfJoinedRows);

    // The operator types a delay into the oldest row.
    TKTRLANServerClientsListItem* oldest = rowOf(0);
    ASSERT_NE(oldest, nullptr);
    TFrame_KTRLANServerConnection* row = nullptr;
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return (row = frame->RowOf(oldest)) != nullptr; }, 10000));
    row->MouseUpDownEdit_Delay->setText(QStringLiteral("40"));
    QTest::keyClick(row->MouseUpDownEdit_Delay, Qt::Key_Return);
    ASSERT_EQ(oldest->DelayMS(), 40);

    // Once the first rows were gone for the time a lost connection is
    // given, a new peer gets a row: one row went, not the operator's.
    TProgramHarness::RunFor(int(std::max<int64_t>(0, KTRLANServerSilentClientMS + 2000 - sinceFirst.elapsed())));
    ASSERT_TRUE(visit(1, false));
    EXPECT_EQ(rows->SelfJoinedRows(), KTRLANServerMaxSelfJoinedRows);
    ASSERT_EQ(rowOf(0), oldest) << "the row with the operator's delay went";
    EXPECT_EQ(oldest->DelayMS(), 40);
    EXPECT_NE(rowOf(next - 1), nullptr);
    EXPECT_TRUE(ProgramLog().contains(QStringLiteral("1 row of clients that joined by themselves dropped")));

    // The operator switches every row to fullscreen in the window: no row
    // may go now, and the next peer is refused, saying why.
    for (int i = 0; i < rows->ClientsCount(); ++i) {
        TKTRLANServerClientsListItem* item = rows->GetKTRLANServerClientsListItem(i);
        ASSERT_NE(item, nullptr);
        TFrame_KTRLANServerConnection* itsRow = nullptr;
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return (itsRow = frame->RowOf(item)) != nullptr; }, 10000));
        itsRow->CheckBox_Fullscreen->click();
        EXPECT_TRUE(item->Fullscreen());
    }
    ASSERT_TRUE(visit(1, true));
    EXPECT_EQ(rows->SelfJoinedRows(), KTRLANServerMaxSelfJoinedRows);
    EXPECT_EQ(rowOf(next - 1), nullptr);
    const QString why = QString::number(KTRLANServerMaxSelfJoinedRows) +
                        QStringLiteral(" of them hold the operator's settings and stay");
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return ProgramLog().contains(why); }, 10000));
    EXPECT_TRUE(server->GetStatusText().contains(why)) << server->GetStatusText().toStdString();
    EXPECT_EQ(rowOf(0), oldest);
    server->SetEnabled(false);
}

TEST_F(TProgramShowNetCommandsTest, AnUnattendedCloseNeverSavesOverTheShow) {
    TFormMehrspurEditor* main = Harness.Program().MainWindow();
    ASSERT_NE(main, nullptr);
    test::TScriptedShowServer server;
    ASSERT_TRUE(server.Command.isListening());
    const QString folder = test::TestHome() + QStringLiteral("/shows/unattended-close");
    ASSERT_TRUE(QDir().mkpath(folder));
    struct TCase {
        const char* What;
        bool DisplayClient;
        bool ExpectRecovery;
    };
    const TCase cases[] = {
        {"on its own the edits go into a recovery copy", false, true},
        {"a display client keeps the server's show as it is", true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        if (c.DisplayClient) {
            ASSERT_NE(test::ConnectToScriptedShowServer(Harness, server), nullptr);
        }
        const QString project =
            folder + (c.DisplayClient ? QStringLiteral("/Client") : QStringLiteral("/Alone")) +
            QStringLiteral(".KTR_Project_Quovanta_Veldt");
        ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 60 * 10000000ll,
                                                      {{QStringLiteral("TControlSpurControl"), 50}}, {}));
        QFile file(project);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        file.close();
        QString error;
        ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
        TMehrSpurProjekt* show = main->ActiveProjekt();
        ASSERT_NE(show, nullptr);
        show->SetFileDirty(true);

        CloseWithoutConfirmation.store(true);
        const bool closed = main->Project_Close();
        CloseWithoutConfirmation.store(false);
        EXPECT_TRUE(closed);
        EXPECT_EQ(main->ActiveProjekt(), nullptr);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), saved) << "the show was saved over without a question";
        file.close();
        EXPECT_EQ(QFileInfo(TVersions_Manager::BackupFileName(project, 0)).isFile(), c.ExpectRecovery);
    }
}

// A show the operator edited before the program became a display client:
// the server's order to close it and the session's end ask nobody, so the
// edits go into a recovery copy beside the show, the show's file stays as it
// was, and the log says where the edits are. A show opened as the client
// holds the server's copy and is left as it is, unless the operator edited
// it there (an edit recorded for undo).
TEST_F(TProgramShowNetCommandsTest, AShowEditedBeforeTheProgramBecameAClientKeepsItsEditsWhenNobodyIsAsked) {
    TFormMehrspurEditor* main = Harness.Program().MainWindow();
    ASSERT_NE(main, nullptr);
    auto* session = qApp->findChild<TProgramSession*>();
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(bool(session->WriteRecoveryCopies));
    test::TScriptedShowServer server;
    ASSERT_TRUE(server.Command.isListening());
    const QString folder = test::TestHome() + QStringLiteral("/shows/closed-by-server");
    ASSERT_TRUE(QDir().mkpath(folder));
    struct TCase {
        const char* Name;
        bool OpenedAsClient;
        bool SessionEnds; // else the server orders the close
        bool EditedOnTheClient;
    };
    const TCase cases[] = {
        {"Edited", false, false, false},
        {"EditedAtTheEnd", false, true, false},
        {"Served", true, false, false},
        {"ServedAtTheEnd", true, true, false},
        {"ServedEditedHere", true, false, true},
        {"ServedEditedHereAtTheEnd", true, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString bare = QLatin1String(c.Name) + QStringLiteral(".KTR_Project_Quovanta_Veldt");
        const QString project = folder + QLatin1Char('/') + bare;
        QByteArray saved;
        TMehrSpurProjekt* show = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenEditedShow(project, server, c.OpenedAsClient, saved, show));
        QFile file(project);
        if (!c.OpenedAsClient) {
            ASSERT_NE(test::ConnectToScriptedShowServer(Harness, server), nullptr);
        }
        if (c.EditedOnTheClient) {
            TUndo_Manager* undo = show->UndoManager();
            ASSERT_NE(undo, nullptr);
            const int32_t steps = undo->UndoCount();
            undo->Merken(QStringLiteral("Edit on the client"), true, true, false);
            undo->Merken(QStringLiteral("Edit on the client"), false, true, false);
            ASSERT_GT(undo->UndoCount(), steps) << "the edit was not recorded";
        }
        const bool keeps = !c.OpenedAsClient || c.EditedOnTheClient;

        const QString recovery = TVersions_Manager::BackupFileName(project, 0);
        if (c.SessionEnds) {
            session->WriteRecoveryCopies();
            EXPECT_EQ(QFileInfo(recovery).isFile(), keeps) << "the session's end kept no copy";
        }
        server.SendText(QStringLiteral("^CloseProjectName=") + bare + KTRNETEndTag());
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return main->ActiveProjekt() == nullptr; }, 20000))
            << "the server's order did not close the show";
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), saved) << "the show was saved over without a question";
        file.close();
        EXPECT_EQ(QFileInfo(recovery).isFile(), keeps);
        const QString kept = QStringLiteral("the changes of ") + project + QStringLiteral(" are kept in ") + recovery;
        EXPECT_EQ(ProgramLog().contains(kept), keeps) << "the log does not say where the edits are";
        // The close after the session's copy finds the edits kept: no
        // second copy takes another backup's place.
        EXPECT_FALSE(QFileInfo(TVersions_Manager::BackupFileName(project, 1)).exists());
        // The next show opens with the program on its own again.
        Harness.Program().ShowNetClient()->SetEnabled(false);
    }
}

// A show the operator edited before the program became a display client,
// and the server's shared editing of the same show (the same saved version)
// begins: its steps overwrite the commands they touch, so the operator's
// edits go into a recovery copy first and the log says where. A show opened as the
// client holds the server's copy only: no copy is made of it.
TEST_F(TProgramShowNetCommandsTest, TheServersSharedEditingKeepsTheEditsOfAShowEditedBeforeTheProgramBecameAClient) {
    TFormMehrspurEditor* main = Harness.Program().MainWindow();
    ASSERT_NE(main, nullptr);
    const QString folder = test::TestHome() + QStringLiteral("/shows/edited-then-shared");
    ASSERT_TRUE(QDir().mkpath(folder));
    struct TCase {
        const char* Name;
        bool OpenedAsClient;
    };
    const TCase cases[] = {
        {"Edited", false},
        {"Served", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        test::TScriptedShowServer server;
        ASSERT_TRUE(server.Command.isListening());
        const QString bare = QLatin1String(c.Name) + QStringLiteral(".KTR_Project_Quovanta_Veldt");
        const QString project = folder + QLatin1Char('/') + bare;
        QByteArray saved;
        TMehrSpurProjekt* show = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenEditedShow(project, server, c.OpenedAsClient, saved, show));
        QFile file(project);
        TKTRLANClientEngine* client = c.OpenedAsClient ? Harness.Program().ShowNetClient()
                                                       : test::ConnectToScriptedShowServer(Harness, server);
        ASSERT_NE(client, nullptr);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return client->StreamSocket()->Connected(); }, 20000));
        // The client asks for the shared editing's base level; the server's
        // answer to each request names a first step to replay.
        const QString request = QStringLiteral("^RequestNETEditRestoreBaseLevelIndex°");
        const QString baseLevel = QStringLiteral("^SendNETEditBaseLevelIndex=") + bare + QLatin1Char(';') +
                                  QString::number(show->ProjectLastSaveDateTime()) +
                                  QStringLiteral(";1;0;0;1;1;0") + KTRNETEndTag();
        qsizetype answered = 0;
        const auto answer = [&] {
            for (const qsizetype asked = server.Requests.count(request); answered < asked; ++answered)
                server.SendText(baseLevel);
        };
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] {
                answer();
                return answered > 0;
            },
            20000));
        const QString recovery = TVersions_Manager::BackupFileName(project, 0);
        const QString kept = QStringLiteral("the changes of ") + project + QStringLiteral(" are kept in ") + recovery;
        const auto received = [&] {
            return ProgramLog().contains(QStringLiteral("Received NET-Editing baselevel-index: [") + bare);
        };
        if (!c.OpenedAsClient) {
            EXPECT_TRUE(TProgramHarness::RunUntil(
                [&] {
                    answer();
                    return ProgramLog().contains(kept);
                },
                20000))
                << "the log does not say where the edits are";
            EXPECT_TRUE(QFileInfo(recovery).isFile());
        } else {
            EXPECT_TRUE(TProgramHarness::RunUntil(
                [&] {
                    answer();
                    return received();
                },
                20000));
            TProgramHarness::RunUntil(
                [&] {
                    answer();
                    return false;
                },
                2000);
            EXPECT_FALSE(QFileInfo(recovery).exists()) << "a copy of the server's show";
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), saved) << "the show was saved over without a question";
        file.close();
        client->SetEnabled(false);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !client->SocketConnected(); }, 10000));
        CloseWithoutConfirmation.store(true);
        main->Project_Close();
        CloseWithoutConfirmation.store(false);
    }
}

// The program's own executable as a display client of the program in this
// process, watched through its log and its folders.
TEST_F(TProgramShowNetCommandsTest, DisplayProgramFollowsTheServersHeadsPlayAndExitOrder) {
    // A show of one control track, open on the server.
    const QString folder = test::TestHome() + QStringLiteral("/shows/shownet-commands");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString project = folder + QStringLiteral("/Heads.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 60 * 10000000ll, {{QStringLiteral("TControlSpurControl"), 50}}, {}));
    QString error;
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();

    // The server's preset: two heads, the first warped; the warp manager
    // writes the warp's first file.
    TZRL_WarpRendererComponent* warps = RendererWarpComponent(R);
    ASSERT_NE(warps, nullptr);
    ASSERT_NE(warps->Manager().GetWarpByName(QStringLiteral("DisplayWarp")), nullptr);
    const QString warpFile = Path_Warp() + QStringLiteral("/DisplayWarp.KTR_Warp");
    ASSERT_TRUE(QFileInfo(warpFile).isFile()) << warpFile.toStdString();
    TPreset two(nullptr);
    two.SetName(QStringLiteral("Two heads"));
    two.SetAdaptersCount(2);
    two.GetAdapterConfig(0)->WarpEnabled = true;
    two.GetAdapterConfig(0)->WarpName = QStringLiteral("DisplayWarp");
    Presets->SetCurrentPreset(&two);

    TKTRLANServerEngine* server = StartServer();
    ASSERT_NE(server, nullptr);
    server->SetTrustSelfJoinedClients(true);

    test::TProgramProcess client(QStringLiteral(MARLITH2_EXE), test::TestHome() + QStringLiteral("/display"));
    ASSERT_TRUE(test::StartDisplayClient(client, *server, error)) << error.toStdString();
    const auto logged = [&](const QString& Text) { return client.LogText().contains(Text); };
    // The client's show-network lines, for failure messages.
    const auto tail = [&] {
        QStringList lines;
        for (const QString& l : client.LogText().split(QLatin1Char('\n')))
            if (l.contains(QStringLiteral("KTR-NET")))
                lines << l;
        return lines.mid(std::max<qsizetype>(0, lines.size() - 40)).join(QLatin1Char('\n')).toStdString();
    };
    TKTRLANServerClientsListItem* item = IdentifiedClient(server, 90000);
    ASSERT_NE(item, nullptr) << tail();

    // The client opens the server's show first (a program that is opening a
    // project does not close).
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return logged(QStringLiteral("KTR-NET Projects/Heads.KTR_Project_Quovanta_Veldt]...OK")); }, 60000))
        << tail();

    // Both heads with their warp file.
    item->SetHeadsCount(2);
    item->SetHeadsNr(0, 0);
    item->SetHeadsNr(1, 1);
    item->ForceSendMultiheadConfiguration(true);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return logged(QStringLiteral("Updating Multihead configuration OK")); }, 60000))
        << tail();
    const QString clientWarp = client.Home() + Path_Warp().mid(test::TestHome().size()) + QStringLiteral("/DisplayWarp.KTR_Warp");
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return QFileInfo(clientWarp).isFile(); }, 30000))
        << clientWarp.toStdString() << "\n" << tail();

    // The transport of the server reaches the client as it changes.
    TZRL_RemoteCommands_Manager* remote = Harness.Program().RemoteCommands();
    ASSERT_NE(remote, nullptr);
    ASSERT_TRUE(remote->ExecuteCommand(QStringLiteral(".START"), TRemoteCommandOrigin::TCPIPServer));
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return logged(QStringLiteral("Received new playback status: Playing")); }, 30000))
        << tail();
    ASSERT_TRUE(remote->ExecuteCommand(QStringLiteral(".STOP"), TRemoteCommandOrigin::TCPIPServer));
    // The exit question's time-out answers Cancel while a show plays: the
    // client has stopped before it is ordered to exit.
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return logged(QStringLiteral("Set playback status[Stopped]...done")); }, 30000))
        << tail();

    // Power-off stays refused where the client's show-network commands may
    // not act on the computer.
    server->Send_SystemPowerOFF();
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return logged(QStringLiteral("System shutdown from the server refused")); }, 30000))
        << tail();
    EXPECT_TRUE(client.Running());

    // The server window's exit button asks first; Yes sends the exit order,
    // which the client takes as its own close request.
    QPushButton* exitButton = app::ProgramForms().Form_KTR_NETServer->findChild<QPushButton*>(QStringLiteral("Button_ExitClients"));
    ASSERT_NE(exitButton, nullptr);
    QStringList asked;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<TFormKTRDialogWithTimeOut*>(QApplication::activeModalWidget())) {
            asked << box->Label_MessageText->text();
            box->Button_YesOK->click();
        }
    });
    answer.start(50);
    exitButton->click();
    answer.stop();
    EXPECT_EQ(asked, QStringList{QStringLiteral("Close the program on all clients?")});
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return logged(QStringLiteral("Received exit command -> closing the program")); }, 30000))
        << tail();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return !client.Running(); }, 60000))
        << "the display program is still running:\n" << client.LogText().right(6000).toStdString();
    EXPECT_EQ(client.ExitCode(), 0);
    client.Stop();
    Presets->SetCurrentPreset(Presets->GetPresets(0));
    server->SetEnabled(false);
}

// The system ends the display program (SIGTERM) while it waits for a file
// from its server whose transfer stalled: the wait breaks off, and the
// ordered shutdown runs once the download has returned, not inside its wait.
TEST_F(TProgramShowNetCommandsTest, TheSystemsEndDuringAStalledDownloadWaitsForTheDownloadToReturn) {
    test::TScriptedShowServer server;
    ASSERT_TRUE(server.Command.isListening());
    ASSERT_NE(test::ConnectToScriptedShowServer(Harness, server), nullptr);
    server.KeepIdentifying();
    TKTRLANClientDownload* download = app::ProgramShowNetClientDownload();
    ASSERT_NE(download, nullptr);
    const QString name = QStringLiteral("/Show/stalled.bin");
    server.Files[name] = QByteArray(400000, 'x');
    server.StallAt = 100000;
    QString local = TKTR_LANConnectionManager::AdjustFileNameToKTRNETPath(name, true, true);
    ASSERT_FALSE(local.isEmpty());
    TApplicationClose* close = InstalledApplicationClose();
    ASSERT_NE(close, nullptr);
    QTimer::singleShot(1000, [] { std::raise(SIGTERM); });
    download->ReceiveFileFromServer(local, 60000, true, false);
    EXPECT_FALSE(close->ShutdownDone()) << "the shutdown ran inside the download's wait";
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return close->ShutdownDone(); }, 60000))
        << "the program did not end after the download returned";
}

// While the display program waits for a file, its server sends far more on
// the stream connection than a file it has not announced may bring: the
// program asks it to stop and writes none of the excess (the temporary file
// never holds more than the unannounced data it keeps, 16 MB).
TEST_F(TProgramShowNetCommandsTest, UnannouncedStreamDataBeyondWhatIsKeptIsNotWritten) {
    test::TScriptedShowServer server;
    ASSERT_TRUE(server.Command.isListening());
    ASSERT_NE(test::ConnectToScriptedShowServer(Harness, server), nullptr);
    server.KeepIdentifying();
    TKTRLANClientEngine* client = Harness.Program().ShowNetClient();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return client->StreamSocket()->Connected() && server.StreamPeer; },
                                          20000));
    TKTRLANClientDownload* download = app::ProgramShowNetClientDownload();
    ASSERT_NE(download, nullptr);
    server.Mode = test::TScriptedShowServer::Silent;
    QString local = TKTR_LANConnectionManager::AdjustFileNameToKTRNETPath(QStringLiteral("/Show/asked.bin"), true, true);
    ASSERT_FALSE(local.isEmpty());
    const QString temp = TKTRLANClientDownload::DownloadTempFileName();
    constexpr qint64 Kept = 16LL * 1024 * 1024;
    const QString stop = QStringLiteral("^SendFileBREAK°");
    // Once the program asked for the file, the server sends 20 MB it never
    // announced; two seconds after the program asked it to stop (all of it
    // has arrived then), the wait is broken off.
    qint64 held = -1;
    bool sent = false;
    QTimer watch;
    QElapsedTimer sinceStop;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!sent && server.Requests.filter(QStringLiteral("File ")).size() > 0) {
            sent = true;
            server.SendBytes(QByteArray(20 * 1024 * 1024, 'x'));
        }
        if (sent && !sinceStop.isValid() && server.Requests.contains(stop))
            sinceStop.start();
        if (sinceStop.isValid() && sinceStop.elapsed() > 2000 && !download->FCancelDownload) {
            held = QFileInfo(temp).size();
            download->FCancelDownload = true;
        }
    });
    watch.start(20);
    EXPECT_FALSE(download->ReceiveFileFromServer(local, 60000, true, false));
    watch.stop();
    ASSERT_TRUE(sent);
    EXPECT_TRUE(server.Requests.contains(stop)) << server.Requests.join(QLatin1Char('|')).toStdString();
    EXPECT_GE(held, 0);
    EXPECT_LE(held, Kept) << "the excess was written";
    EXPECT_TRUE(test::ReadUtf16File(LogFileName()).contains(QStringLiteral("Download error: Ignoring ")));
    EXPECT_FALSE(QFileInfo::exists(local));
}

// A temporary download file whose next write takes only half of what it
// is given, as a disk that fills up does.
class THalfWriteFile : public QFile {
public:
    using QFile::QFile;
    bool Failed = false;

protected:
    qint64 writeData(const char* Data, qint64 Len) override {
        if (!Failed && Len > 1) {
            Failed = true;
            return QFile::writeData(Data, Len / 2);
        }
        return QFile::writeData(Data, Len);
    }
};

// A write to the temporary download file takes only part of the server's
// bytes: the download ends as failed, and no file other than the server's
// arrives (the following bytes would be written shifted, and a resume would
// complete the file to its announced size).
TEST_F(TProgramShowNetCommandsTest, ADownloadWhoseWriteFellShortDoesNotArriveAsTheServersFile) {
    test::TScriptedShowServer server;
    ASSERT_TRUE(server.Command.isListening());
    ASSERT_NE(test::ConnectToScriptedShowServer(Harness, server), nullptr);
    server.KeepIdentifying();
    TKTRLANClientEngine* client = Harness.Program().ShowNetClient();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return client->StreamSocket()->Connected() && server.StreamPeer; },
                                          20000));
    TKTRLANClientDownload* download = app::ProgramShowNetClientDownload();
    ASSERT_NE(download, nullptr);
    const QString name = QStringLiteral("/Show/short write.bin");
    QByteArray bytes(8 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 131 + 7) ^ (i >> 9));
    server.Files[name] = bytes;
    // The first part comes, then the transfer stalls; it resumes when the
    // program asks from where it stopped.
    constexpr qint64 FirstPart = 500000;
    server.StallAt = FirstPart;
    QString local = TKTR_LANConnectionManager::AdjustFileNameToKTRNETPath(name, true, true);
    ASSERT_FALSE(local.isEmpty());
    // Once the first part is written, the temporary file falls short at its
    // next write.
    THalfWriteFile* half = nullptr;
    QTimer swap;
    QObject::connect(&swap, &QTimer::timeout, [&] {
        QFile* f = download->FDownloadFileTemporaryStream.get();
        if (half || !f || f->size() != FirstPart)
            return;
        const QString temp = f->fileName();
        const qint64 at = f->pos();
        download->FDownloadFileTemporaryStream.reset();
        auto replaced = std::make_unique<THalfWriteFile>(temp);
        ASSERT_TRUE(replaced->open(QIODevice::ReadWrite));
        ASSERT_TRUE(replaced->seek(at));
        half = replaced.get();
        download->FDownloadFileTemporaryStream = std::move(replaced);
    });
    swap.start(5);
    const bool got = download->ReceiveFileFromServer(local, 60000, true, false);
    swap.stop();
    ASSERT_NE(half, nullptr) << "the first part did not arrive";
    EXPECT_TRUE(half->Failed);
    EXPECT_FALSE(got) << "a download that fell short reported success";
    QFile arrived(local);
    if (arrived.open(QIODevice::ReadOnly)) {
        EXPECT_TRUE(arrived.readAll() == bytes) << "a file that is not the server's arrived";
    }
}

// The system ends the program (SIGTERM) while its show server waits for a
// display PC that takes nothing to make room for the next send: the wait
// breaks off, and the ordered shutdown runs once the send has returned, not
// inside its wait under the client it sends to.
TEST_F(TProgramShowNetCommandsTest, TheSystemsEndDuringASendToASlowClientWaitsForTheSendToReturn) {
    TKTRLANServerEngine* server = StartServer();
    ASSERT_NE(server, nullptr);
    QTcpSocket peer;
    peer.setReadBufferSize(1);
    peer.bind(QHostAddress(QStringLiteral("127.0.0.1")));
    peer.connectToHost(QHostAddress(server->BindAddress()), server->CommandPort());
    TKTRLANServerClientsListItem* item = IdentifiedClient(server, 20000);
    ASSERT_NE(item, nullptr);
    TApplicationClose* close = InstalledApplicationClose();
    ASSERT_NE(close, nullptr);
    // More than the connection queues before it reports sending blocked.
    item->SendCommandString(QString(4 << 20, QLatin1Char('x')));
    item->SendCommandString_Flush(false);
    ASSERT_TRUE(item->AssignedTCPClient()->SendingBLOCKED()) << "the connection took it all";
    std::raise(SIGTERM);
    item->SendCommandString(QStringLiteral("^Next\u00B0"));
    item->SendCommandString_Flush(true);
    EXPECT_FALSE(close->ShutdownDone()) << "the shutdown ran inside the send's wait";
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return close->ShutdownDone(); }, 60000))
        << "the program did not end after the send returned";
}

// A display client's report that it began a triggered entry of the capture
// list in force: an identity or index beyond 32 bits is refused (logged)
// instead of being wrapped round onto the list in force; the right report
// counts, in the order sent.
TEST_F(TProgramShowNetCommandsTest, AClientsTriggerReportBeyond32BitsIsRefused) {
    TKTRLANServerEngine* server = StartServer();
    ASSERT_NE(server, nullptr);
    auto* manager = dynamic_cast<TZRL_CaptureInputCommandsManager*>(
        Harness.Program().MediaManager()->CaptureInputCommandsManager());
    ASSERT_NE(manager, nullptr);
    TZRL_CaptureInputCommandList* list = manager->CommandList_Create();
    TZRL_CaptureInputCommand* command = list->Add();
    manager->SetCurrentCommandList(list);
    const int64_t id = list->CurrentID();
    ASSERT_GT(id, 0);

    QTcpSocket peer;
    peer.bind(QHostAddress(QStringLiteral("127.0.0.1")));
    peer.connectToHost(QHostAddress(server->BindAddress()), server->CommandPort());
    ASSERT_NE(IdentifiedClient(server, 20000), nullptr);
    constexpr int64_t wrap = int64_t(1) << 32;
    const struct {
        int64_t Id, Index;
        const char* Logged;
    } refused[] = {
        {id + wrap, 0, "is not a valid list ID"},
        {id - wrap, 0, "is not a valid list ID"},
        {id, wrap, "is not a valid list index"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.Logged);
        const QString bad = QString::number(r.Id) + QLatin1Char(';') + QString::number(r.Index);
        const QString line = QStringLiteral("'") + QString::number(r.Index == wrap ? r.Index : r.Id) +
                             QStringLiteral("' ") + QLatin1String(r.Logged);
        const qsizetype before = Get_Log().count(line);
        peer.write(nethelp::TextToUTF16LE(QStringLiteral("^ClientTriggered_Begin=") + bad + QLatin1Char(';') +
                                          KTRNETEndTag()));
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return Get_Log().count(line) > before; }, 10000))
            << Get_Log().right(1500).toStdString();
        EXPECT_EQ(command->NumberOfClientReferences, 0) << "wrapped round onto the list in force";
    }
    peer.write(nethelp::TextToUTF16LE(QStringLiteral("^ClientTriggered_Begin=%1;0;").arg(id) + KTRNETEndTag()));
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return command->NumberOfClientReferences == 1; }, 10000));
    manager->SetCurrentCommandList(nullptr);
    manager->CommandList_Delete(list);
}

// The server's interactivity inputs reach the display program's value
// objects; one whose times lie beyond any clock (a damaged message) is
// taken with the furthest time, so its end still lies after its start and
// it holds instead of ending before it began.
TEST_F(TProgramShowNetCommandsTest, AnInteractivityInputBeyondAnyClockHoldsOnTheDisplayProgram) {
    test::TScriptedShowServer server;
    ASSERT_NE(test::ConnectToScriptedShowServer(Harness, server), nullptr);
    const TInteractivityValueLookup* lookup = InteractivityValueLookup();
    ASSERT_NE(lookup, nullptr);
    TZRL_InteractivityValueClass* position = lookup->FindValueObject(ivct_Object_Position, 12);
    ASSERT_NE(position, nullptr);
    ASSERT_FALSE(position->Active());
    constexpr int64_t start = 50000000;
    const QString huge = QString::number(std::numeric_limits<int64_t>::max());
    // Value type 2 (object position) of address 12: X 0.25 for ever (no
    // fades, an exists time beyond any clock).
    server.SendText(QStringLiteral("^IA_InputData=2;12;%1;0;3;0.25;0;0;-1;0;0;0;0;0;%2;0;0;").arg(start).arg(huge) +
                    KTRNETEndTag());
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return position->Active(); }, 10000))
        << Get_Log().right(2000).toStdString();
    const TZRL_InteractivityValueData x = position->ValuesData()[0];
    EXPECT_FLOAT_EQ(x.FValue_Soll, 0.25f);
    EXPECT_GE(x.FUpdateTime, start);
    EXPECT_GT(x.Time_End, x.FUpdateTime) << "the input ends after it starts";
    ResetLocalInteractivityInput(*position, 0);
}

} // namespace programshownetcommands
} // namespace marlith
