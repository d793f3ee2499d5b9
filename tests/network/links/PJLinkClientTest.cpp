// The projector client against a fake projector on 127.0.0.1, with the
// program clock injected.

#include "network/links/KTR_PJLinkClient.h"
#include "network/links/KTR_PJLinkRouting.h"
#include "network/links/KTR_ProjectorCredentials.h"
#include "network/links/SimpleTCP.h"

#include "core/Global_Settings.h"
#include "core/Globale_Definitionen_System.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace marlith;

namespace {

bool PJWaitFor(const std::function<bool()>& Condition, int TimeOutMS = 10000)
{
    QElapsedTimer Elapsed;
    Elapsed.start();
    while (!Condition()) {
        if (Elapsed.elapsed() > TimeOutMS)
            return false;
        QEventLoop Loop;
        QTimer::singleShot(1, &Loop, &QEventLoop::quit);
        Loop.exec();
    }
    return true;
}

// A projector that greets every connection and records what it receives.
class FakeProjector {
public:
    explicit FakeProjector(QByteArray Greeting)
        : FGreeting(std::move(Greeting))
    {
        FServer.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* S = FServer.nextPendingConnection()) {
                ++Connections;
                FSocket = S;
                QObject::connect(S, &QTcpSocket::readyRead, [this, S] {
                    const QByteArray Chunk = S->readAll();
                    Chunks << Chunk;
                    Received += Chunk;
                });
                if (!FGreeting.isEmpty())
                    S->write(FGreeting);
            }
        });
    }
    uint16_t Port() const { return FServer.serverPort(); }
    void Send(const QByteArray& Data)
    {
        if (FSocket) {
            FSocket->write(Data);
            FSocket->flush();
        }
    }
    // The greeting of the connections that come from here on.
    void SetGreeting(const QByteArray& Greeting) { FGreeting = Greeting; }
    // Closes the connection, as a projector does after a while.
    void Close()
    {
        if (FSocket)
            FSocket->disconnectFromHost();
    }
    // The commands received so far, split at CR.
    QList<QByteArray> Lines() const
    {
        QList<QByteArray> L = Received.split('\r');
        L.removeLast();
        return L;
    }
    int Connections = 0;
    QByteArray Received;
    QList<QByteArray> Chunks;

private:
    QTcpServer FServer;
    QByteArray FGreeting;
    QTcpSocket* FSocket = nullptr;
};

struct PJLinkFixture : ::testing::Test {
    int64_t Clock = 1000;
    TKTR_PJLinkClientCore Client{[this] { return Clock; }};
    QStringList Log;
    QStringList ProgramLog;

    void SetUp() override
    {
        Client.OnLogLine = [this](const QString& L) { Log << L; };
        Client.OnHintOutput = [this](const QString& L) { ProgramLog << L; };
        Client.OnMessage = [this](const QString& L) { Log << L; };
        Client.TimeOfDay = [] { return QStringLiteral("12:00:00"); };
    }
    void ConnectTo(FakeProjector& P)
    {
        Client.SetHost(QStringLiteral("127.0.0.1"));
        Client.SetPort(P.Port());
        Client.SetEnabled(true);
        ASSERT_TRUE(PJWaitFor([&] { return Client.Active() && P.Connections > 0; }));
    }
    // One idle pass 20 ms later.
    void Idle()
    {
        Clock += 20;
        Client.IdleAction(Clock);
    }
    bool WaitLines(FakeProjector& P, int Count)
    {
        return PJWaitFor([&] { return P.Lines().size() >= Count; });
    }
};

} // namespace

TEST_F(PJLinkFixture, PublishedExampleAuthenticatesThenPollsOneQueryPerAnswer)
{
    FakeProjector P("PJLINK 1 498e4a67\r");
    Client.SetPassword("JBMIAProjectorLink");
    ConnectTo(P);
    ASSERT_TRUE(WaitLines(P, 1));
    ASSERT_EQ(P.Chunks.size(), 1);
    EXPECT_EQ(P.Chunks[0], QByteArray("5d8409bc1c3fa39749434aa3a5c38682%1INFO ?\r"));
    EXPECT_TRUE(Client.PJLinkConnected());
    P.Send("%1INFO=Example\r");
    ASSERT_TRUE(PJWaitFor([&] { return !Client.WaitingForAnswer(); }));
    for (int q = 0; q < PJLinkQueryCommands().size(); ++q) {
        Idle();
        Idle(); // a second pass before the answer sends nothing more
        ASSERT_TRUE(WaitLines(P, q + 2));
        EXPECT_EQ(P.Lines().size(), q + 2);
        P.Send("%1POWR=1\r");
        ASSERT_TRUE(PJWaitFor([&] { return !Client.WaitingForAnswer(); }));
    }
    QStringList Queries;
    for (int i = 1; i < P.Lines().size(); ++i)
        Queries << QString::fromLatin1(P.Lines()[i]);
    EXPECT_EQ(Queries, PJLinkQueryCommands());

    // Neither the password nor the digest reaches the log or the history.
    for (const QString& L : Log + ProgramLog + Client.SentHistory()) {
        EXPECT_FALSE(L.contains(QStringLiteral("JBMIAProjectorLink"))) << L.toStdString();
        EXPECT_FALSE(L.contains(QStringLiteral("5d8409bc"))) << L.toStdString();
    }
    EXPECT_TRUE(Client.SentHistory().last().contains(QString(32, QLatin1Char('*')) + QStringLiteral("%1INFO ?")));
    EXPECT_EQ(Client.StatusLines()[6], QStringLiteral("Power status: On (lamp-on)"));
}

TEST_F(PJLinkFixture, OpenProjectorPollsAtOnceAndARejectionReconnectsAfterFiveSeconds)
{
    FakeProjector P("PJLINK 0\r");
    ConnectTo(P);
    ASSERT_TRUE(PJWaitFor([&] { return Client.PJLinkConnected(); }));
    Idle();
    ASSERT_TRUE(WaitLines(P, 1));
    EXPECT_EQ(P.Lines()[0], QByteArray("%1POWR ?"));

    P.Send("PJLINK ERRA\r");
    ASSERT_TRUE(PJWaitFor([&] { return !Client.Active(); }));
    EXPECT_FALSE(Client.PJLinkConnected());
    Clock += 4990;
    Client.IdleAction(Clock);
    PJWaitFor([] { return false; }, 50);
    EXPECT_EQ(P.Connections, 1);
    Clock += 20;
    Client.IdleAction(Clock);
    ASSERT_TRUE(PJWaitFor([&] { return P.Connections == 2 && Client.Active(); }));
}

TEST_F(PJLinkFixture, CommandsWaitForAnswersTimeOutAndAreBounded)
{
    FakeProjector P("PJLINK 0\r");
    ConnectTo(P);
    ASSERT_TRUE(PJWaitFor([&] { return Client.PJLinkConnected(); }));
    Client.SendData(QStringLiteral("%1POWR 1"));
    Client.SendData(QStringLiteral("%1INPT 31"));
    Client.SendData(QStringLiteral("%1AVMT 30"));
    ASSERT_TRUE(WaitLines(P, 1));
    EXPECT_EQ(Client.CommandsToSendNext().size(), 2);
    P.Send("%1POWR=OK\r");
    ASSERT_TRUE(PJWaitFor([&] { return !Client.WaitingForAnswer(); }));
    Idle();
    ASSERT_TRUE(WaitLines(P, 2));
    EXPECT_EQ(P.Lines()[1], QByteArray("%1INPT 31"));

    // The projector stays silent: after the time-out the next one goes.
    Clock += TKTR_PJLinkClientCore::AnswerTimeoutMS;
    Client.IdleAction(Clock);
    ASSERT_TRUE(WaitLines(P, 3));
    EXPECT_EQ(P.Lines()[2], QByteArray("%1AVMT 30"));
    EXPECT_TRUE(Log.filter(QStringLiteral("No answer from the projector")).size() == 1);

    for (int i = 0; i < TKTR_PJLinkClientCore::MaxWaitingCommands + 3; ++i)
        Client.SendData(QStringLiteral("%1POWR ?"));
    EXPECT_EQ(Client.CommandsToSendNext().size(), TKTR_PJLinkClientCore::MaxWaitingCommands);
    EXPECT_EQ(Log.filter(QStringLiteral("Command refused")).size(), 3);
}

TEST_F(PJLinkFixture, NTControlTakesItsRandomNumberAndPrefixesOnlyWithAnAppendChoice)
{
    FakeProjector P("NTCONTROL 1 0a1b2c3d\r");
    Client.SetPassword("secret");
    ConnectTo(P);
    ASSERT_TRUE(WaitLines(P, 1));
    EXPECT_EQ(Client.CommandPrefix(), QStringLiteral("00"));
    EXPECT_EQ(P.Lines()[0], MD5DigestHex("0a1b2c3dsecret") + "%1INFO ?");
    P.Send("00INFO=x\r");
    ASSERT_TRUE(PJWaitFor([&] { return !Client.WaitingForAnswer(); }));
    Client.SendData(QStringLiteral("%1POWR 1"));
    ASSERT_TRUE(WaitLines(P, 2));
    EXPECT_EQ(P.Lines()[1], QByteArray("00POWR 1"));
    P.Send("00POWR=OK\r");
    ASSERT_TRUE(PJWaitFor([&] { return !Client.WaitingForAnswer(); }));
    Client.SetAppendIndex(0);
    Client.SendData(QStringLiteral("%1POWR 0\r"));
    ASSERT_TRUE(WaitLines(P, 3));
    EXPECT_EQ(P.Lines()[2], QByteArray("%1POWR 0"));
    // Without an append choice a frame still ends in CR, or no projector answers.
    P.Send("%1POWR=OK\r");
    ASSERT_TRUE(PJWaitFor([&] { return !Client.WaitingForAnswer(); }));
    Client.SendData(QStringLiteral("%1LAMP ?"));
    ASSERT_TRUE(WaitLines(P, 4));
    EXPECT_EQ(P.Lines()[3], QByteArray("%1LAMP ?"));
    EXPECT_TRUE(P.Received.endsWith("%1LAMP ?\r"));
}

TEST_F(PJLinkFixture, AnswersSplitAcrossReadsAreJoinedAndPresetMatchesAreLogged)
{
    FakeProjector P("PJLINK 0\r");
    ConnectTo(P);
    ASSERT_TRUE(PJWaitFor([&] { return Client.PJLinkConnected(); }));
    Client.OnInputBlock = [](const QString& Text) { return Text == QStringLiteral("SCENE1"); };
    const int Before = Client.SocketReadNr();
    Client.ReceiveBytes("%1PO");
    EXPECT_EQ(Client.SocketReadNr(), Before);
    Client.ReceiveBytes("WR=0\r");
    EXPECT_EQ(Client.SocketReadNr(), Before + 1);
    EXPECT_EQ(Client.StatusLines()[6], QStringLiteral("Power status: Off (standby)"));
    Client.ReceiveBytes("SCENE1\r\nnoise\r");
    EXPECT_TRUE(Log.contains(QStringLiteral("12:00:00 In#") + QString::number(Before + 2) + QStringLiteral(": (OK) [SCENE1]")));
    EXPECT_TRUE(Log.contains(QStringLiteral("12:00:00 In#") + QString::number(Before + 3) + QStringLiteral(": (unknown) [noise]")));
    Client.ReceiveBytes(QByteArray(5000, 'x'));
    EXPECT_EQ(Client.SocketReadNr(), Before + 3);
    Client.ReceiveBytes("%1POWR=1\r");
    EXPECT_EQ(Client.StatusLines()[6], QStringLiteral("Power status: On (lamp-on)"));
}

TEST_F(PJLinkFixture, ACommandAfterTheProjectorClosedReconnectsAndRefusalsAreErrors)
{
    FakeProjector P("PJLINK 0\r");
    ConnectTo(P);
    ASSERT_TRUE(PJWaitFor([&] { return Client.PJLinkConnected(); }));
    Client.SendData(QStringLiteral("%1POWR 1"));
    ASSERT_TRUE(WaitLines(P, 1));
    // The projector closes before it answers: the wait ends with the
    // connection, which the client opens again; the projector greets late.
    P.SetGreeting(QByteArray());
    P.Close();
    ASSERT_TRUE(PJWaitFor([&] { return P.Connections == 2 && Client.Active(); }));
    EXPECT_FALSE(Client.WaitingForAnswer());
    EXPECT_EQ(Log.filter(QStringLiteral("closed the connection before it answered")).size(), 1);
    // A command before the greeting waits for it.
    Client.SendData(QStringLiteral("%1AVMT 31"));
    Idle();
    PJWaitFor([] { return false; }, 50);
    EXPECT_EQ(P.Lines().size(), 1);
    EXPECT_EQ(Client.CommandsToSendNext(), QStringList{QStringLiteral("%1AVMT 31")});
    P.Send("PJLINK 0\r");
    ASSERT_TRUE(PJWaitFor([&] { return Client.PJLinkConnected(); }));
    Idle();
    ASSERT_TRUE(WaitLines(P, 2));
    EXPECT_EQ(P.Lines()[1], QByteArray("%1AVMT 31"));
    P.Send("%1AVMT=ERR1\r%1POWR=ERR3\r");
    ASSERT_TRUE(PJWaitFor([&] { return Log.filter(QStringLiteral("[%1POWR=ERR3]")).size() == 1; }));
    EXPECT_EQ(Log.filter(QStringLiteral("(ERROR) [%1AVMT=ERR1] AVMT command execution error: Undefined command")).size(), 1)
        << Log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Log.filter(QStringLiteral("(ERROR) [%1POWR=ERR3] Power on/off/query command execution error")).size(), 1);
    EXPECT_EQ(Client.StatusLines()[8], QStringLiteral("AVMT command execution error: Undefined command (ERR1)"));

    // A wrong password is an error too.
    P.Send("PJLINK ERRA\r");
    ASSERT_TRUE(PJWaitFor([&] { return !Client.Active(); }));
    EXPECT_EQ(Log.filter(QStringLiteral("(ERROR) [PJLINK ERRA] Connection denied")).size(), 1);

    // A disabled client tells that the command was not sent.
    Client.SetEnabled(false);
    Client.SendData(QStringLiteral("%1POWR 0"));
    EXPECT_EQ(Log.filter(QStringLiteral("Command not sent, the client is not enabled (%1POWR 0)")).size(), 1);

    // No projector listening: the waiting command is told and dropped, not
    // sent when one comes back.
    uint16_t Closed = 0;
    {
        QTcpServer Probe;
        ASSERT_TRUE(Probe.listen(QHostAddress::LocalHost, 0));
        Closed = Probe.serverPort();
    }
    Client.SetPort(Closed);
    Client.SetEnabled(true);
    Client.SendData(QStringLiteral("%1POWR 1"));
    ASSERT_TRUE(PJWaitFor([&] { return Client.CommandsToSendNext().isEmpty(); }));
    EXPECT_EQ(Log.filter(QStringLiteral("1 command(s) not sent, no connection to the projector (%1POWR 1)")).size(), 1)
        << Log.join(QLatin1Char('\n')).toStdString();
    Client.SetEnabled(false);
}

TEST_F(PJLinkFixture, CommandsForAPeerThatNeverGreetsAreToldAndDropped)
{
    FakeProjector P{QByteArray()};
    ConnectTo(P);
    Client.SendData(QStringLiteral("%1POWR 1"));
    Client.SendData(QStringLiteral("%1INPT 31"));
    Clock += TKTR_PJLinkClientCore::AnswerTimeoutMS - 1;
    Client.IdleAction(Clock);
    EXPECT_EQ(Client.CommandsToSendNext().size(), 2);
    Clock += 1;
    Client.IdleAction(Clock);
    EXPECT_TRUE(Client.CommandsToSendNext().isEmpty());
    EXPECT_EQ(Log.filter(QStringLiteral("2 command(s) not sent, no greeting from the projector within 5000 ms "
                                        "(%1POWR 1, %1INPT 31)")).size(), 1)
        << Log.join(QLatin1Char('\n')).toStdString();
    PJWaitFor([] { return false; }, 50);
    EXPECT_TRUE(P.Received.isEmpty());
}

// Greetings that are cut short or carry more than the random number are
// refused as errors: the client sends no digest of its password, is not
// taken as logged in and closes the connection, to try again in 5 s.
TEST_F(PJLinkFixture, ALoginGreetingWithoutAWholeRandomNumberIsRefusedAndNoDigestGoesOut) {
    const char* Greetings[] = {
        "PJLINK 1\r",          "PJLINK 1 \r",         "PJLINK 1 498e4a\r", "PJLINK 1 498e4a67ff\r",
        "PJLINK 1 498e 4a6\r", "PJLINK 1x498e4a67\r", "NTCONTROL 1 1234\r"};
    for (const char* Greeting : Greetings) {
        SCOPED_TRACE(Greeting);
        FakeProjector P(Greeting);
        Log.clear();
        Client.SetPassword("secret");
        Client.SetHost(QStringLiteral("127.0.0.1"));
        Client.SetPort(P.Port());
        Client.SetEnabled(true);
        const QString Refused =
            QStringLiteral("(ERROR) [") + QString::fromLatin1(Greeting).chopped(1) +
            QStringLiteral("] Connection refused, the projector's greeting carries no random number");
        ASSERT_TRUE(PJWaitFor([&] { return !Log.filter(Refused).isEmpty(); }))
            << Log.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(Log.filter(Refused).size(), 1);
        EXPECT_FALSE(Client.Active());
        EXPECT_FALSE(Client.PJLinkConnected());
        PJWaitFor([] { return false; }, 50);
        EXPECT_TRUE(P.Received.isEmpty()) << P.Received.toStdString();
        // Tried again after the pause.
        Clock += TKTR_PJLinkClientCore::ReconnectIntervalMS + 1;
        Client.IdleAction(Clock);
        ASSERT_TRUE(PJWaitFor([&] { return P.Connections == 2; }));
        Client.SetEnabled(false);
    }
}

// The random number is read from the text: a line feed left over from the
// block before does not shift it.
TEST_F(PJLinkFixture, TheRandomNumberIsTakenFromTheGreetingsText) {
    FakeProjector P("PJLINK 0\r");
    Client.SetPassword("JBMIAProjectorLink");
    ConnectTo(P);
    ASSERT_TRUE(PJWaitFor([&] { return Client.PJLinkConnected(); }));
    Client.ReceiveBytes("\nPJLINK 1 498e4a67\r");
    ASSERT_TRUE(WaitLines(P, 1));
    EXPECT_EQ(P.Lines()[0], QByteArray("5d8409bc1c3fa39749434aa3a5c38682%1INFO ?"));
    Client.SetEnabled(false);
}

// An answer without "=" answers nothing: the command goes on waiting; a
// reply the table does not know is logged as unknown, not as taken.
TEST_F(PJLinkFixture, ABlockWithoutEqualsSignAnswersNothingAndUnknownRepliesAreNotTaken) {
    FakeProjector P("PJLINK 0\r");
    ConnectTo(P);
    ASSERT_TRUE(PJWaitFor([&] { return Client.PJLinkConnected(); }));
    Client.SendData(QStringLiteral("%1POWR ?"));
    ASSERT_TRUE(WaitLines(P, 1));
    ASSERT_TRUE(Client.WaitingForAnswer());
    const QString Before = Client.StatusLines()[6];
    Client.ReceiveBytes("%1POWR\r%1\r");
    EXPECT_TRUE(Client.WaitingForAnswer());
    EXPECT_EQ(Log.filter(QStringLiteral("(unknown) [%1POWR] Unknown command (%1POWR)")).size(), 1)
        << Log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Log.filter(QStringLiteral("(unknown) [%1] Unknown command (%1)")).size(), 1);
    Client.ReceiveBytes("%1POWR=10\r");
    EXPECT_FALSE(Client.WaitingForAnswer());
    EXPECT_EQ(Log.filter(QStringLiteral("(unknown) [%1POWR=10] Unknown command (%1POWR=10)")).size(), 1)
        << Log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Client.StatusLines()[6], Before);
    EXPECT_TRUE(Log.filter(QStringLiteral("(OK) [%1POWR")).isEmpty())
        << Log.join(QLatin1Char('\n')).toStdString();
    Client.SetEnabled(false);
}

TEST(PJLinkReplies, EveryRowGivesItsTextLineAndButtons)
{
    struct Row {
        const char* Block;
        const char* Status;
        int Line;
        int Power;
        int Mute;
    } Rows[] = {
        {"%1POWR=OK", "Power on/off command execution successful", 6, -1, -1},
        {"%1POWR=ERR2", "Power on/off command execution error: Out of parameter", 6, -1, -1},
        {"%1POWR=ERR3", "Power on/off/query command execution error: Unavailable time", 6, -1, -1},
        {"%1POWR=ERR4", "Power on/off/query command execution error: Projector failure", 6, -1, -1},
        {"%1POWR=0", "Power status: Off (standby)", 6, 0, -1},
        {"%1POWR=1", "Power status: On (lamp-on)", 6, 1, -1},
        {"%1POWR=2", "Power status: Cooling...", 6, 0, -1},
        {"%1POWR=3", "Power status: Warm-up...", 6, 1, -1},
        {"%1INPT=OK", "Switch input command execution successful", 7, -1, -1},
        {"%1INPT=ERR2", "Switch input command: Nonexistent input source", 7, -1, -1},
        {"%1INPT=ERR3", "Switch input command: Unavailable time (standby, etc.)", 7, -1, -1},
        {"%1INPT=ERR4", "Switch input command: Projector failure", 7, -1, -1},
        {"%1INPT=13", "Input: RGB[3]", 7, -1, -1},
        {"%1INPT=21", "Input: VIDEO[1]", 7, -1, -1},
        {"%1INPT=39", "Input: DIGITAL[9]", 7, -1, -1},
        {"%1INPT=42", "Input: STORAGE[2]", 7, -1, -1},
        {"%1INPT=55", "Input: NETWORK[5]", 7, -1, -1},
        {"%1AVMT=OK", "Mute command execution successful", 8, -1, -1},
        {"%1AVMT=ERR2", "Mute command execution: Out-of-parameter", 8, -1, -1},
        {"%1AVMT=ERR3", "Mute command execution: Unavailable time (standby, etc.)", 8, -1, -1},
        {"%1AVMT=ERR4", "Mute command execution: Projector failure", 8, -1, -1},
        {"%1AVMT=11", "Video mute ON", 8, -1, PJLinkMuteBold_V},
        {"%1AVMT=21", "Audio mute ON", 8, -1, PJLinkMuteBold_A},
        {"%1AVMT=31", "Video and audio mute ON", 8, -1,
         PJLinkMuteBold_A | PJLinkMuteBold_V | PJLinkMuteBold_AV},
        {"%1AVMT=30", "Video and audio mute OFF", 8, -1, 0},
        {"%1ERST=ERR3", "Error status query: Unavailable time (lamp ignition underway, etc.)", 9, -1, -1},
        {"%1ERST=ERR4", "Error status query: Projector failure with no error status returned", 9, -1, -1},
        {"%1ERST=000102",
         "Error status query: Fan[OK] Lamp[OK] Temp[OK] Cover[Warning] Filter[OK] Other[ERROR]", 9, -1, -1},
        {"%1ERST=00010", "Unknown command (%1ERST=00010)", -1, -1, -1},
        {"%1LAMP=ERR3", "Lamp status query: Unavailable time for any reason", 10, -1, -1},
        {"%1LAMP=ERR4", "Lamp status query: Projector failure with no error status returned", 10, -1, -1},
        {"%1LAMP=1234 1", "Lamp status query: 1234 1", 10, -1, -1},
        {"%1INST=ERR3",
         "Input toggling list query: Unavailable time for any reason, such as being on standby", 11, -1, -1},
        {"%1INST=ERR4", "Input toggling list query: Projector failure with no error status returned", 11, -1,
         -1},
        {"%1INST=11 31", "Input toggling list query: 11 31", 11, -1, -1},
        {"%1NAME=ERR3", "Projector name query: Unavailable time for any reason", 0, -1, -1},
        {"%1NAME=ERR4", "Projector name query: Projector failure with no error status returned", 0, -1, -1},
        {"%1NAME=Hall A", "Projector name query: Hall A", 0, -1, -1},
        {"%1INF1=ERR3", "Manufacture name information query: Unavailable time for any reason", 1, -1, -1},
        {"%1INF1=ERR4", "Manufacture name information query: Projector failure with no error status returned",
         1, -1, -1},
        {"%1INF1=Maker", "Manufacture name information query: Maker", 1, -1, -1},
        {"%1INF2=ERR3", "Product name information query: Unavailable time for any reason", 2, -1, -1},
        {"%1INF2=ERR4", "Product name information query: Projector failure with no error status returned", 2,
         -1, -1},
        {"%1INF2=Model", "Product name information query: Model", 2, -1, -1},
        {"%1INFO=ERR3", "Other information query: Unavailable time for any reason", 3, -1, -1},
        {"%1INFO=ERR4", "Other information query: Projector failure with no error status returned", 3, -1,
         -1},
        {"%1INFO=x y", "Other information query: x y", 3, -1, -1},
        {"%1CLSS=ERR3", "Class information query: Unavailable time for any reason", 4, -1, -1},
        {"%1CLSS=ERR4", "Class information query: Projector failure with no error status returned", 4, -1,
         -1},
        {"%1CLSS=1", "Class information query: 1", 4, -1, -1},
        {"%1ABCD=1", "Unknown command (%1ABCD=1)", -1, -1, -1},
        // Errors the table does not name are errors, never values.
        {"%1POWR=ERR1", "POWR command execution error: Undefined command (ERR1)", 6, -1, -1},
        {"%1AVMT=ERR1", "AVMT command execution error: Undefined command (ERR1)", 8, -1, -1},
        {"%1ERST=ERR1", "ERST command execution error: Undefined command (ERR1)", 9, -1, -1},
        {"%1LAMP=ERR1", "LAMP command execution error: Undefined command (ERR1)", 10, -1, -1},
        {"%1INST=ERR2", "INST command execution error: Out of parameter (ERR2)", 11, -1, -1},
        {"%1NAME=ERR1", "NAME command execution error: Undefined command (ERR1)", 0, -1, -1},
        {"%1CLSS=ERR2", "CLSS command execution error: Out of parameter (ERR2)", 4, -1, -1},
        {"%1ABCD=ERR4", "ABCD command execution error: Projector failure (ERR4)", -1, -1, -1},
        // Replies cut short or carrying more than their row are no reply of it.
        {"%1POWR=10", "Unknown command (%1POWR=10)", -1, -1, -1},
        {"%1POWR=OKAY", "Unknown command (%1POWR=OKAY)", -1, -1, -1},
        {"%1AVMT=311", "Unknown command (%1AVMT=311)", -1, -1, -1},
        {"%1INPT=1", "Unknown command (%1INPT=1)", -1, -1, -1},
        {"%1INPT=123", "Unknown command (%1INPT=123)", -1, -1, -1},
        {"%1ERST=0001020", "Unknown command (%1ERST=0001020)", -1, -1, -1},
        {"%1POWR=ERR2x", "Unknown command (%1POWR=ERR2x)", -1, -1, -1},
        {"%1POWR", "Unknown command (%1POWR)", -1, -1, -1},
    };
    for (const Row& R : Rows) {
        const TPJLinkReply Reply = DecodePJLinkReply(QString::fromLatin1(R.Block));
        EXPECT_EQ(Reply.Status, QString::fromLatin1(R.Status)) << R.Block;
        EXPECT_EQ(Reply.Line, R.Line) << R.Block;
        EXPECT_EQ(Reply.PowerBold, R.Power) << R.Block;
        EXPECT_EQ(Reply.MuteBold, R.Mute) << R.Block;
        const bool ErrorReply = QByteArray(R.Block).contains("=ERR") && !QByteArray(R.Block).endsWith('x');
        EXPECT_EQ(Reply.Error, ErrorReply) << R.Block;
    }
    const QStringList Lines = PJLinkCommandListLines();
    EXPECT_EQ(Lines.filter(QStringLiteral("%1INPT ")).size(), 45 + 1);
    EXPECT_TRUE(Lines.contains(QStringLiteral(" RGB[1]: %1INPT 11")));
    EXPECT_TRUE(Lines.contains(QStringLiteral(" NETWORK[9]: %1INPT 59")));
}

TEST(ProjectorCredentials, FileIsPrivateFromItsFirstWriteAndTheOldKeyMoves)
{
    QTemporaryDir Folder;
    const mode_t Old = umask(022);
    TProjectorCredentials Store(Folder.filePath(QStringLiteral("creds.ini")));
    ASSERT_TRUE(Store.WritePassword(QStringLiteral("Frame_KTR_PJLinkClient_Settings"), "pässword"));
    umask(Old);
    struct stat St {};
    ASSERT_EQ(stat(QFile::encodeName(Store.FileName()).constData(), &St), 0);
    EXPECT_EQ(St.st_mode & 0777, 0600u);
    EXPECT_EQ(Store.ReadPassword(QStringLiteral("Frame_KTR_PJLinkClient_Settings")), QByteArray("pässword"));
    EXPECT_TRUE(Store.ReadPassword(QStringLiteral("Other")).isEmpty());

    const QString Section = QStringLiteral("Frame_KTR_PJLinkClient1_Settings");
    GlobalSettings_WriteString(Section, QStringLiteral("PJlink_Password"), QStringLiteral("legacy"));
    EXPECT_TRUE(Store.MigrateFromGlobalSettings(Section));
    EXPECT_EQ(Store.ReadPassword(Section), QByteArray("legacy"));
    EXPECT_EQ(GlobalSettings_ReadString(Section, QStringLiteral("PJlink_Password"), QStringLiteral("gone")),
              QStringLiteral("gone"));
    EXPECT_FALSE(Store.MigrateFromGlobalSettings(Section));
}

TEST(PJLinkRouting, RemoteTextsBecomeCommandsForTheirClients)
{
    const std::vector<bool> Connected{true, true, true, false};
    struct Case {
        const char* Remote;
        const char* Command;
        QList<int> Clients;
    } Cases[] = {
        {".PJLINK_POWER_ON[0,2]", "%1POWR 1\r", {0, 2}},
        {".PJLINK_POWER_ON", "%1POWR 1\r", {0, 1, 2}},
        {".PJLINK_POWER_ON[]", "%1POWR 1\r", {0, 1, 2}},
        {"[1]%1INPT 31", "%1INPT 31\r", {1}},
        {".PJLINK_INPUT_VIDEO=3", "%1INPT 23\r", {0, 1, 2}},
        {".PJLINK_INPUT_VIDEO=", ".PJLINK_INPUT_VIDEO=\r", {0, 1, 2}},
        {".PJLINK_MUTE_AV[3,7,1,1]", "%1AVMT 31\r", {1, 1}},
        {".PJLINK_MUTE_A", "%1AVMT 21\r", {0, 1, 2}},
        {".PJLINK_UNMUTE_V", "%1AVMT 10\r", {0, 1, 2}},
        {"%1POWR ?\r", "%1POWR ?\r", {0, 1, 2}},
    };
    for (const Case& C : Cases) {
        const TPJLinkRoutedCommand R = PJLinkRouteRemoteText(QString::fromLatin1(C.Remote));
        EXPECT_EQ(R.Text, QString::fromLatin1(C.Command)) << C.Remote;
        EXPECT_EQ(PJLinkDeliveryOrder(R.Targets, Connected), C.Clients) << C.Remote;
    }
    EXPECT_TRUE(PJLinkRouteRemoteText(QString()).Text.isEmpty());
}
