// The PJLink tool window against fake projectors on 127.0.0.1 (offscreen).

#include "network/links/KTR_PJLinkClient.h"
#include "network/links/KTR_ProjectorCredentials.h"
#include "network/links/SimpleTCP.h"
#include "network/links/forms/Form_KTR_PJLink_Client.h"
#include "network/links/forms/Frame_KTR_PJLinkClient.h"
#include "network/links/forms/KTR_TCPIP_TextPages.h"

#include "TCPIPTestSupport.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTcpSocket>
#include <QTemporaryDir>

using namespace marlith;
using namespace marlith::tcpiptest;

namespace pjlinkwindowtest {

// A projector that greets without a password and records what it gets.
struct TFakeProjector {
    // Listens on a port chosen by the system and greets each client as soon as it connects, since
    // in PJLink the projector speaks first. The handlers capture this, so the object has to stay
    // where it was made.
    TFakeProjector()
    {
        Server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&Server, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so all are taken. Socket ends
            // up at the latest, while Received collects the bytes of every connection.
            while (QTcpSocket* S = Server.nextPendingConnection()) {
                Socket = S;
                QObject::connect(S, &QTcpSocket::readyRead, [this, S] { Received += S->readAll(); });
                S->write("PJLINK 0\r");
            }
        });
    }
    // Needs a connected client, as Socket is null until then. The flush hands the bytes over
    // without waiting for the event loop.
    void Answer(const QByteArray& Data)
    {
        Socket->write(Data);
        Socket->flush();
    }
    QTcpServer Server;
    QTcpSocket* Socket = nullptr;
    QByteArray Received;
};

// Client 0 has no number in its section name: 0 gives "Frame_KTR_PJLinkClient_Settings" and 2
// gives "Frame_KTR_PJLinkClient2_Settings".
QString SectionOf(int N)
{
    return (N == 0 ? QStringLiteral("Frame_KTR_PJLinkClient") : QStringLiteral("Frame_KTR_PJLinkClient") + QString::number(N))
           + QStringLiteral("_Settings");
}

class PJLinkWindow : public TCPIPWindowTest {
protected:
    void SetUp() override
    {
        TCPIPWindowTest::SetUp();
        // A skip in the base SetUp only returns from that function, so this one has to stop by
        // itself.
        if (IsSkipped())
            return;
        auto Ini = GlobalSettings_GetIniFile();
        Ini->EraseSection(QString::fromLatin1(KTRPJLinkClientGlobalSection));
        for (int i = 0; i < 3; ++i)
            Ini->EraseSection(SectionOf(i));
    }
    void TearDown() override
    {
        // The form was built on the base fixture's M, so it is destroyed before the base tears
        // down.
        Form.reset();
        TCPIPWindowTest::TearDown();
    }
    // Writes the settings of one client. Call it before Open, because the form is built from them
    // there.
    static void Client(int N, const QString& Host, uint16_t Port, bool Enabled)
    {
        auto Ini = GlobalSettings_GetIniFile();
        Ini->WriteString(SectionOf(N), QStringLiteral("Host"), Host);
        Ini->WriteInteger(SectionOf(N), QStringLiteral("Port"), Port);
        Ini->WriteBool(SectionOf(N), QStringLiteral("Enabled"), Enabled);
    }
    void Open(int Clients)
    {
        GlobalSettings_GetIniFile()->WriteInteger(QString::fromLatin1(KTRPJLinkClientGlobalSection),
                                                  QStringLiteral("ClientsCount"), Clients);
        Form = std::make_unique<TFormKTRPJLinkClient>(nullptr, M.get());
        // The credentials file in the temporary folder is set before the first idle pass, and for
        // client 0 only.
        Form->Adapter(0)->SetCredentials(
            std::make_unique<TProjectorCredentials>(Creds.filePath(QStringLiteral("creds.ini"))));
        Pass();
    }
    void Pass()
    {
        Advance(20);
        Form->IdleAction(Now());
    }
    QTemporaryDir Creds;
    std::unique_ptr<TFormKTRPJLinkClient> Form;
};

TEST_F(PJLinkWindow, RemoteCommandsReachOnlyTheListedConnectedClients)
{
    TFakeProjector P0, P2;
    Client(0, QStringLiteral("127.0.0.1"), P0.Server.serverPort(), true);
    Client(1, QStringLiteral("127.0.0.1"), FreePort(), true);
    Client(2, QStringLiteral("127.0.0.1"), P2.Server.serverPort(), true);
    Open(3);
    ASSERT_EQ(Form->AdaptersCount(), 3);
    ASSERT_TRUE(WaitFor([&] {
        return Form->Adapter(0)->Core().PJLinkConnected() && Form->Adapter(2)->Core().PJLinkConnected();
    }));
    EXPECT_FALSE(Form->Adapter(1)->Active());

    Form->SendData(QStringLiteral(".PJLINK_POWER_ON[0,2]"));
    // Bytes may arrive in pieces, so the wait is for the closing carriage return before whole
    // commands are compared.
    ASSERT_TRUE(WaitFor([&] { return P0.Received.contains('\r') && P2.Received.contains('\r'); }));
    EXPECT_EQ(P0.Received, QByteArray("%1POWR 1\r"));
    EXPECT_EQ(P2.Received, QByteArray("%1POWR 1\r"));

    // An answer that is also a preset input runs its command.
    Preset(QStringLiteral("unnamed"), QStringLiteral("%1POWR=OK"), QStringLiteral(".START"));
    P0.Answer("%1POWR=OK\r");
    P2.Answer("%1POWR=OK\r");
    ASSERT_TRUE(WaitFor([&] { return !Form->Adapter(0)->Core().WaitingForAnswer() && !Form->Adapter(2)->Core().WaitingForAnswer(); }));
    // Two projectors gave the answer, so the preset's command has to run twice.
    EXPECT_EQ(Calls.size(), 2) << Calls.join(QLatin1Char(';')).toStdString();
    EXPECT_TRUE(Form->Adapter(0)->Pages_Content->Memo_Log->toPlainText().contains(QStringLiteral("(OK) [%1POWR=OK]")));

    P0.Received.clear();
    P2.Received.clear();
    // Client 1 is not connected and client 5 does not exist; both are passed over and client 2 is
    // still served. Video input 3 becomes "23", the digit 2 for video followed by the input
    // number.
    Form->SendData(QStringLiteral(".PJLINK_INPUT_VIDEO=3[1,5,2]"));
    ASSERT_TRUE(WaitFor([&] { return P2.Received.contains('\r'); }));
    EXPECT_EQ(P2.Received, QByteArray("%1INPT 23\r"));
    EXPECT_TRUE(P0.Received.isEmpty());
}

TEST_F(PJLinkWindow, PasswordStaysOutOfTheSettingsAndAHostlessClientStillLoads)
{
    GlobalSettings_GetIniFile()->WriteString(SectionOf(0), QStringLiteral("PJlink_Password"), QStringLiteral("old-secret"));
    Client(0, QString(), 4999, true);
    // A stored count of zero still opens one client.
    Open(0);
    EXPECT_EQ(Form->AdaptersCount(), 1);
    // Migrated on loading: gone from the global settings, kept privately.
    EXPECT_EQ(Form->Adapter(0)->Core().Password(), QByteArray("old-secret"));
    EXPECT_EQ(Form->Adapter(0)->Core().Port(), 4999);
    // Five passes, each 6000 further on the test clock, give the client repeated chances to
    // connect, yet the missing host may be logged just once.
    for (int i = 0; i < 5; ++i) {
        Advance(6000);
        Form->IdleAction(Now());
    }
    EXPECT_EQ(Form->Adapter(0)->Pages_Content->Memo_Log->toPlainText().count(QStringLiteral("No host set")), 1);
    Form->Adapter(0)->SetPassword(QStringLiteral("new-secret"));
    Form->FormWillBeClosed();
    auto Ini = GlobalSettings_GetIniFile();
    EXPECT_FALSE(Ini->ValueExists(SectionOf(0), QStringLiteral("PJlink_Password")));
    // A second credentials object reads the file, so the new password must have been stored there.
    EXPECT_EQ(TProjectorCredentials(Creds.filePath(QStringLiteral("creds.ini"))).ReadPassword(SectionOf(0)),
              QByteArray("new-secret"));
    // Both passwords contain "secret", so this one search covers the old and the new.
    EXPECT_FALSE(Form->Adapter(0)->Pages_Content->Memo_Log->toPlainText().contains(QStringLiteral("secret")));
}

} // namespace pjlinkwindowtest
