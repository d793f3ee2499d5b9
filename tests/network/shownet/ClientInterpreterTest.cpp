// The show-network client's interpreter: message streams from a loopback
// server through the client's read handler (each stream also cut at every
// byte), the complete status with the server's clock, and the following of
// the server's play position on the real media manager.

#include "core/Global_Log.h"
#include "core/HighPerformanceTimer.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/MediaManagerFakes.h"
#include "network/shownet/KTRLANClientHostFake.h"
#include "network/shownet/KTR_LAN_Client.h"
#include "network/shownet/KTR_LAN_ClientInterpreter.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/links/Network_TextHelpers.h"
#include "platform/os/SystemClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <mutex>

using namespace marlith;

namespace {

std::atomic<int64_t> InterpClockNs{0};
int64_t InterpClockCounter() {
    return InterpClockNs.load();
}

std::mutex InterpLogLock;
QStringList InterpLog;
void InterpLogHook(const QString& Text, bool, const QString&, bool) {
    const std::lock_guard<std::mutex> lock(InterpLogLock);
    InterpLog << Text;
}

// A setter that records its calls and answers as told.
class TRecordingClockSetter final : public TSystemClockSetter {
public:
    bool EnableSetTimePrivilege(QString& Reason) override {
        ++Privileges;
        Reason = QStringLiteral("no right");
        return Privileged;
    }
    bool SetSystemTime(const QDateTime& Value, QString& Reason) override {
        Set << Value;
        Reason = QStringLiteral("refused");
        return Succeeds;
    }
    bool Privileged = true;
    bool Succeeds = true;
    int Privileges = 0;
    QList<QDateTime> Set;
};

// A server that records the UTF-16 text its one connection sends.
struct TInterpServer {
    TInterpServer() {
        Server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        QObject::connect(&Server, &QTcpServer::newConnection, [this] {
            Peer = Server.nextPendingConnection();
            // Small writes go out at once (no wait for the peer's delayed ACK).
            Peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            QObject::connect(Peer, &QTcpSocket::readyRead, [this] { Received += Decoder.Decode(Peer->readAll()); });
            QObject::connect(Peer, &QTcpSocket::disconnected, [this] { Closed = true; });
        });
    }
    void Send(const QByteArray& Bytes) {
        Peer->write(Bytes);
        Peer->flush();
    }
    QTcpServer Server;
    QTcpSocket* Peer = nullptr;
    nethelp::TUTF16LEStreamDecoder Decoder;
    QString Received;
    bool Closed = false;
};

QString E(const char16_t* Text) {
    return QString::fromUtf16(Text);
}

class KTRLANClientInterpreter : public test::MediaManagerTest {
public:
    TGlobalMediaManager& M() { return *Manager; }

public:
    void SetUp() override {
        test::MediaManagerTest::SetUp();
        EnsureProgramClock();
        InterpClockNs = THighPerformanceTimer::ReadCounter() + 1'000'000'000LL;
        SetCounterSourceForTesting(&InterpClockCounter);
        FOldHook = GetLogHook();
        SetLogHook(&InterpLogHook);
        ClearLog();
        FOldSetter = SetSystemClockSetter(&Setter);
        Client = std::make_unique<TKTRLANClientEngine>();
        Client->SetHost(&HostFake);
        NewInterpreter();
    }
    void TearDown() override {
        Interp.reset();
        Client.reset();
        SetSystemClockSetter(FOldSetter);
        SetLogHook(FOldHook);
        SetCounterSourceForTesting(nullptr);
        test::MediaManagerTest::TearDown();
    }
public:
    void NewInterpreter() {
        Host.FNetIdentified = true;
        Interp = std::make_unique<TKTRLANClientInterpreter>(*Client, Manager.get());
        Interp->SetLocalNow([this] { return LocalNow; });
        Interp->FActualProjectFileNameSyncedTolServer = QStringLiteral("show.MP");
        HostFake.ProjectFile = QStringLiteral("Show.mp");
        // Read handler -> counter -> interpreter.
        Client->SetProcessNewData([this](TKTRLANClientEngine&, const QString& Text) {
            ReceivedChars += Text.size();
            Interp->ProcessNewData(Text);
        });
    }
    // A fresh media manager and interpreter on the same connection.
    void NewWorld() {
        Interp.reset();
        test::MediaManagerTest::TearDown();
        Timeline.FLocator = 0;
        test::MediaManagerTest::SetUp();
        HostFake.Calls.clear();
        Client->ResynctoNormalSpeedTimeOut = 0;
        NewInterpreter();
        ClearLog();
    }
    static void ClearLog() {
        const std::lock_guard<std::mutex> lock(InterpLogLock);
        InterpLog.clear();
    }
    static bool Logged(const QString& Part) {
        const std::lock_guard<std::mutex> lock(InterpLogLock);
        for (const QString& l : InterpLog)
            if (l.contains(Part))
                return true;
        return false;
    }
    void Advance(int64_t MS) {
        InterpClockNs += MS * 1'000'000;
        test::AdvanceMediaTestClock(MS);
    }
    bool PassUntil(const std::function<bool()>& Condition, int TimeOutMS = 10000) {
        QElapsedTimer t;
        t.start();
        while (!Condition()) {
            if (t.elapsed() > TimeOutMS)
                return false;
            QCoreApplication::processEvents();
            Client->IdleAction(ProgramClockMS());
        }
        return true;
    }
    // Connected to a fresh loopback server and identified.
    void Connect() {
        Client->SetHostText(QStringLiteral("127.0.0.1"));
        for (int i = 0; i < 6; ++i)
            Client->IdleAction(ProgramClockMS());
        ASSERT_TRUE(Client->Initialized());
        Client->SetHostText(QStringLiteral("127.0.0.1"));
        Client->SetPortText(QString::number(Server.Server.serverPort()));
        Client->ApplyPort();
        Client->SetClientName(QStringLiteral("Display 1"));
        Client->SetEnabled(true);
        ASSERT_TRUE(PassUntil([&] { return Client->SocketConnected() && Server.Peer; }));
        SendAll(E(u"^Authentification:505\u00B0||\u00B0"));
        ASSERT_TRUE(Client->Identified());
    }
    // Sends Bytes in two reads cut at Cut and waits until the client read all.
    void SendCut(const QByteArray& Bytes, qsizetype Cut) {
        const qsizetype start = ReceivedChars;
        if (Cut > 0) {
            Server.Send(Bytes.left(Cut));
            ASSERT_TRUE(PassUntil([&] { return ReceivedChars - start >= Cut / 2; }));
        }
        Server.Send(Bytes.mid(Cut));
        ASSERT_TRUE(PassUntil([&] { return ReceivedChars - start >= Bytes.size() / 2; }));
    }
    void SendAll(const QString& Text) { SendCut(nethelp::TextToUTF16LE(Text), 0); }
    // A complete status as the server builds it.
    static QString CS(int Status, int64_t Position, const QString& Rate, const QString& When, int NoAudio = 0,
                      int Mode = 0) {
        return QStringLiteral("CS%1;%2;0;%3;%4;0;%5;%6;").arg(Status).arg(Position).arg(Rate, When).arg(NoAudio).arg(Mode);
    }

    test::TKTRLANClientHostFake HostFake;
    TRecordingClockSetter Setter;
    TInterpServer Server;
    std::unique_ptr<TKTRLANClientEngine> Client;
    std::unique_ptr<TKTRLANClientInterpreter> Interp;
    qsizetype ReceivedChars = 0;
    QDateTime LocalNow = QDateTime(QDate(2026, 3, 1), QTime(12, 0, 0));
    TLogHookProc FOldHook = nullptr;
    TSystemClockSetter* FOldSetter = nullptr;
};

// ---------------------------------------------------------------------------
// Message streams

struct TStreamCase {
    const char* Name;
    const char16_t* Stream;
    std::function<void(KTRLANClientInterpreter&)> Prepare;
    std::function<void(KTRLANClientInterpreter&, const QString& Replies)> Check;
};

TEST_F(KTRLANClientInterpreter, MessageStreamsActTheSameHoweverTheyAreCut) {
    Connect();
    const auto none = [](KTRLANClientInterpreter&) {};
    const auto mode = [](int M) {
        return [M](KTRLANClientInterpreter& T) { T.M().SetSyncMode_NETClient(M); };
    };
    const char16_t* statusPositionRate =
        u"^SendStatus=3;0\u00B0||\u00B0^SendPlayPosition=20000000\u00B0||\u00B0^SendPlaybackRate=1.5\u00B0||\u00B0";
    const auto followed = [](bool Status, bool PositionAndRate) {
        return [=](KTRLANClientInterpreter& T, const QString&) {
            EXPECT_EQ(T.M().Status(), Status ? msPlaying : msStopped);
            EXPECT_EQ(T.M().GetPlayPosition() >= 20000000, PositionAndRate);
            EXPECT_EQ(T.M().GetPlaybackRate(), PositionAndRate ? 1.5 : 1.0);
        };
    };
    const TStreamCase cases[] = {
        {"two messages and a third", u"^RequestPing=a\u00B0||\u00B0^RequestPing=b\u00B0||\u00B0^SendStatus=2;0\u00B0||\u00B0",
         none,
         [](KTRLANClientInterpreter& T, const QString& R) {
             EXPECT_TRUE(R.contains(E(u";a\u00B0||\u00B0^SendPing=")));
             EXPECT_TRUE(R.endsWith(E(u";b\u00B0||\u00B0")));
             EXPECT_EQ(T.M().Status(), msPaused);
         }},
        {"stray characters", u"xy^RequestPing=c\u00B0||\u00B0", none,
         [](KTRLANClientInterpreter&, const QString& R) {
             EXPECT_TRUE(R.endsWith(E(u";c\u00B0||\u00B0")));
             EXPECT_FALSE(Logged(QStringLiteral("Input-data ERROR")));
         }},
        {"an unknown message before a status", u"^Bogus=1\u00B0||\u00B0^SendStatus=2;0\u00B0||\u00B0", none,
         [](KTRLANClientInterpreter& T, const QString&) {
             EXPECT_EQ(T.M().Status(), msPaused);
             EXPECT_TRUE(Logged(QStringLiteral("Input-data ERROR: Deleting unknown command(s) until ")));
         }},
        {"a requested complete status",
         u"^DeliverCompleteStatus:CS2;50000000;0;2.0000000;01.03.2026 12:00:00;0;0;0;\u00B0||\u00B0",
         [](KTRLANClientInterpreter& T) {
             T.Client->UpdateCompleteStatusTimeInProgress = true;
             T.Client->NextUpdateCompleteStatusTime = ProgramClockMS() + 1'000'000;
             T.Client->FRequestCompleteStatusBaseTime = ProgramClockMS();
         },
         [](KTRLANClientInterpreter& T, const QString&) {
             EXPECT_EQ(T.M().Status(), msPaused);
             EXPECT_EQ(T.M().GetPlayPosition(), 50000000);
             EXPECT_EQ(T.Client->PingTimeMS(), 0);
             EXPECT_FALSE(T.Client->UpdateCompleteStatusTimeInProgress);
         }},
        {"an unrequested complete status",
         u"^DeliverCompleteStatus:CS3;50000000;0;2.0000000;01.03.2026 12:00:00;0;0;0;\u00B0||\u00B0",
         [](KTRLANClientInterpreter& T) {
             T.Client->UpdateCompleteStatusTimeInProgress = false;
             T.Client->NextUpdateCompleteStatusTime = ProgramClockMS() + 1'000'000;
             T.Client->FPingTimeMS = -1;
             T.Client->FServerPlaybackRate = 1.0;
         },
         [](KTRLANClientInterpreter& T, const QString&) {
             EXPECT_EQ(T.M().Status(), msStopped);
             EXPECT_EQ(T.Client->PingTimeMS(), -1);
             EXPECT_EQ(T.Client->FServerPlaybackRate, 1.0);
         }},
        {"full sync", statusPositionRate, mode(0), followed(true, true)},
        {"no sync", statusPositionRate, mode(1), followed(false, false)},
        {"state only", statusPositionRate, mode(2), followed(true, false)},
        {"state changes only, a new status", statusPositionRate, mode(3), followed(true, false)},
        {"state changes only, the same status", statusPositionRate,
         [](KTRLANClientInterpreter& T) {
             T.M().SetSyncMode_NETClient(3);
             T.Interp->ProcessNewData_LastIncoming_Status = msPlaying;
         },
         followed(false, false)},
        {"another project", statusPositionRate,
         [](KTRLANClientInterpreter& T) { T.Interp->FActualProjectFileNameSyncedTolServer = QStringLiteral("Other.mp"); },
         followed(false, false)},
        {"surface-font addresses",
         u"^Deliver_SurfaceFont_TextData=300;far\u00B0||\u00B0^Deliver_SurfaceFont_TextData=299;near\u00B0||\u00B0", none,
         [](KTRLANClientInterpreter& T, const QString&) {
             EXPECT_EQ(T.HostFake.Calls, QStringList{QStringLiteral("SurfaceFont 299 near")});
         }},
        {"a malformed position between two good messages",
         u"^SendStatus=2;0\u00B0||\u00B0^SendPlayPosition=12x\u00B0||\u00B0^RequestPing=d\u00B0||\u00B0", none,
         [](KTRLANClientInterpreter& T, const QString& R) {
             EXPECT_EQ(T.M().Status(), msPaused);
             EXPECT_EQ(T.M().GetPlayPosition(), 0);
             EXPECT_TRUE(R.endsWith(E(u";d\u00B0||\u00B0")));
             EXPECT_TRUE(Logged(QStringLiteral("Processing new data error: ^SendPlayPosition=")));
         }},
        {"power-off from the server", u"^SendSystemPowerOFF\u00B0", none,
         [](KTRLANClientInterpreter& T, const QString&) {
             EXPECT_EQ(T.HostFake.Calls, QStringList{QStringLiteral("Execute .FORCED_SHUTDOWN_SYSTEM")});
             EXPECT_TRUE(Logged(QStringLiteral("System shutdown from the server refused")));
         }},
    };
    for (const TStreamCase& c : cases) {
        const QByteArray bytes = nethelp::TextToUTF16LE(E(c.Stream));
        for (qsizetype cut = 0; cut < bytes.size(); ++cut) {
            SCOPED_TRACE(std::string(c.Name) + " cut at " + std::to_string(cut));
            NewWorld();
            c.Prepare(*this);
            Server.Received.clear();
            SendCut(bytes, cut);
            // The answer to a last ping shows that every reply before it arrived.
            SendAll(E(u"^RequestPing=end\u00B0||\u00B0"));
            Client->SendCommandString_Flush();
            ASSERT_TRUE(PassUntil([&] { return Server.Received.endsWith(E(u";end\u00B0||\u00B0")); }));
            Server.Received.chop(E(u"^SendPing=;end\u00B0||\u00B0").size() +
                                 Server.Received.section(QStringLiteral("^SendPing="), -1).section(QLatin1Char(';'), 0, 0).size());
            c.Check(*this, Server.Received);
            EXPECT_TRUE(Client->FCurrentInputStr.isEmpty());
            if (HasFailure())
                return;
        }
    }
}

TEST_F(KTRLANClientInterpreter, AnotherProtocolNumberIsToldAndDisconnected) {
    Connect();
    SendAll(E(u"^Authentification:530\u00B0||\u00B0"));
    ASSERT_TRUE(PassUntil([&] { return Server.Closed; }));
    EXPECT_TRUE(Logged(QStringLiteral("Version mismatch [Self: 5.30  Server: 5.3] disconnecting...")));
    EXPECT_TRUE(Server.Received.contains(QStringLiteral("^Information=")));
    EXPECT_TRUE(Server.Received.contains(QStringLiteral("Server: 5.3] disconnecting...")));
    EXPECT_FALSE(Client->Identified());
}

TEST_F(KTRLANClientInterpreter, ClockRatesOutsideTheirRangeAreRefused) {
    Connect();
    const double before = GetMasterClockSpeedRate();
    for (const char16_t* bad : {u"0", u"-1", u"5", u"NaN", u"inf", u"fast"}) {
        SCOPED_TRACE(QString::fromUtf16(bad).toStdString());
        ClearLog();
        Interp->ProcessNewData(E(u"^SendClientPCClockSpeedrate=") + E(bad) + E(u"\u00B0||\u00B0"));
        EXPECT_EQ(GetMasterClockSpeedRate(), before);
        EXPECT_TRUE(Logged(QStringLiteral("Refused clock speed rate")));
    }
    Interp->ProcessNewData(E(u"^SendClientPCClockSpeedrate=1.0001\u00B0||\u00B0"));
    EXPECT_DOUBLE_EQ(GetMasterClockSpeedRate(), 1.0001);
    SetMasterClockSpeedRate(before);
}

TEST_F(KTRLANClientInterpreter, PowerOffLeavesTheRestOfItsReadUnapplied) {
    Connect();
    HostFake.Calls.clear();
    Interp->ProcessNewData(E(u"^SendStatus=3;0\u00B0||\u00B0^SendSystemPowerOFF\u00B0^SendBlackScreenMode=-1;500\u00B0||\u00B0"));
    EXPECT_EQ(HostFake.Calls, QStringList{QStringLiteral("Execute .FORCED_SHUTDOWN_SYSTEM")});
    EXPECT_EQ(Manager->Status(), msStopped);
    HostFake.Calls.clear();
    Interp->ProcessNewData(E(u"^SendBlackScreenMode=-1;500\u00B0||\u00B0"));
    EXPECT_EQ(HostFake.Calls, (QStringList{QStringLiteral("BlendOutDuration 500"), QStringLiteral("BlendOut 1")}));
}

TEST_F(KTRLANClientInterpreter, PendingInputBeyondTheCapResetsTheConnection) {
    Connect();
    Interp->ProcessNewData(QStringLiteral("^SendFile=") + QString(int(KTRNETMaxPendingInputChars), QLatin1Char('x')));
    EXPECT_TRUE(Client->FCurrentInputStr.isEmpty());
    EXPECT_EQ(Client->FMainSocketRetryConnection, 1);
}

// ---------------------------------------------------------------------------
// Complete status and the server's clock

TEST_F(KTRLANClientInterpreter, ServerClockIsAdoptedOnlyWhenMeasuredWellAndAllowed) {
    Connect();
    Client->FAllowSetSystemClock = true;
    const auto evaluate = [&](int64_t Ping, int64_t ApartMS) {
        QString text = CS(1, 0, QStringLiteral("1.0000000"),
                          LocalNow.addMSecs(ApartMS).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
        return Interp->EvaluateCompleteStatusString(text, ProgramClockMS() - Ping);
    };
    // The server's text has whole seconds: 1999 ms and 2001 ms differences
    // come from the local side.
    LocalNow = LocalNow.addMSecs(1);
    EXPECT_TRUE(evaluate(50, -1000 + 1)); // 1999 ms apart... measured with the local ms
    struct TCase {
        const char* Name;
        int64_t Ping;
        int64_t LocalOffsetMS; // local = server + this
        bool Adjusts;
    } cases[] = {
        {"ping 100", 100, 5000, false}, {"ping -1", -1, 5000, false},  {"1999 ms apart", 50, 1999, false},
        {"2001 ms apart", 50, 2001, true}, {"2001 ms behind", 50, -2001, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Setter.Set.clear();
        Interp->FNextTimeToCheckServerTime = 0;
        LocalNow = QDateTime(QDate(2026, 3, 1), QTime(12, 0, 0)).addMSecs(c.LocalOffsetMS);
        QString text = CS(1, 0, QStringLiteral("1.0000000"), QStringLiteral("01.03.2026 12:00:00"));
        EXPECT_TRUE(Interp->EvaluateCompleteStatusString(text, ProgramClockMS() - c.Ping));
        EXPECT_EQ(Setter.Set.size(), c.Adjusts ? 1 : 0);
        EXPECT_EQ(Client->PingTimeMS(), c.Ping);
    }
    EXPECT_EQ(Setter.Set.value(0), QDateTime(QDate(2026, 3, 1), QTime(12, 0, 0)));
    EXPECT_TRUE(Logged(QStringLiteral("to server-time(01.03.2026 12:00:00) (Ping: 50ms): OK")));

    // After success the next check is 10 s later; after a failure or a
    // refusal 60 s.
    const auto nextAfter = [&](const std::function<void()>& Prepare) {
        Prepare();
        Setter.Set.clear();
        Interp->FNextTimeToCheckServerTime = 0;
        LocalNow = QDateTime(QDate(2026, 3, 1), QTime(12, 0, 5));
        QString text = CS(1, 0, QStringLiteral("1.0000000"), QStringLiteral("01.03.2026 12:00:00"));
        Interp->EvaluateCompleteStatusString(text, ProgramClockMS() - 10);
        return Interp->FNextTimeToCheckServerTime - ProgramClockMS();
    };
    EXPECT_EQ(nextAfter([&] { Setter.Privileged = true, Setter.Succeeds = true; }), 10000);
    EXPECT_EQ(nextAfter([&] { Setter.Succeeds = false; }), 60000);
    EXPECT_TRUE(Logged(QStringLiteral("SetLocalTime(01.03.2026 12:00:00) FAILED")));
    EXPECT_EQ(nextAfter([&] { Setter.Privileged = false; }), 60000);
    EXPECT_TRUE(Logged(QStringLiteral("Adjusting privilege-level FAILED: no right")));
    Setter.Privileges = 0;
    EXPECT_EQ(nextAfter([&] { Client->FAllowSetSystemClock = false; }), 60000);
    EXPECT_EQ(Setter.Privileges, 0);
    EXPECT_TRUE(Setter.Set.isEmpty());
    EXPECT_TRUE(Logged(QStringLiteral("refused, setting the system clock is disabled (AllowSetSystemClock)")));

    // Within the 60 s nothing is tried.
    Client->FAllowSetSystemClock = true;
    Setter.Privileged = Setter.Succeeds = true;
    Advance(59999);
    QString text = CS(1, 0, QStringLiteral("1.0000000"), QStringLiteral("01.03.2026 12:00:00"));
    Interp->EvaluateCompleteStatusString(text, ProgramClockMS() - 10);
    EXPECT_TRUE(Setter.Set.isEmpty());
}

TEST_F(KTRLANClientInterpreter, CompleteStatusFieldsAndAChangedClockSourceSkipOneFollowing) {
    Connect();
    const QString when = LocalNow.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    QString noCS = QStringLiteral("XX1;0;0;1.0;") + when + QStringLiteral(";0;0;0;");
    EXPECT_FALSE(Interp->EvaluateCompleteStatusString(noCS, ProgramClockMS()));
    // Midnight is written as the date alone.
    QString midnight = CS(2, 30000000, QStringLiteral("0.5000000"), QStringLiteral("01.03.2026"), 0, 2);
    EXPECT_TRUE(Interp->EvaluateCompleteStatusString(midnight, ProgramClockMS() - 7));
    EXPECT_EQ(Interp->FServerTime, QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
    EXPECT_EQ(Client->FServerPlaybackRate, 0.5);
    EXPECT_EQ(Manager->SyncMode_NETClient(), 2);
    EXPECT_EQ(Manager->Status(), msPaused);
    EXPECT_TRUE(Interp->ClientInfosCaption.endsWith(QStringLiteral(" Ping: 7ms)")));

    Manager->SetSyncMode_NETClient(0);
    QString changed = CS(3, 0, QStringLiteral("1.0000000"), when, -1);
    EXPECT_FALSE(Interp->EvaluateCompleteStatusString(changed, ProgramClockMS()));
    EXPECT_TRUE(Manager->GetSyncToPCClockNoAudio_NETClient());
    EXPECT_NE(Manager->Status(), msPlaying);
    QString same = CS(3, 0, QStringLiteral("1.0000000"), when, -1);
    EXPECT_TRUE(Interp->EvaluateCompleteStatusString(same, ProgramClockMS()));
    EXPECT_EQ(Manager->Status(), msPlaying);
}

// ---------------------------------------------------------------------------
// Following the server's play position

TEST_F(KTRLANClientInterpreter, PlayingClientFollowsByGradedRates) {
    Connect();
    struct TCase {
        const char* Name;
        int64_t LocalAheadMS10; // client minus server, in tenths of ms
        int64_t Ping;
        double ServerRate;
        double NewRate;
        const char* SyncText;
    } cases[] = {
        {"ping 1000", -300, 1000, 1.0, 1.0, "High Ping:1000ms"},
        {"30 ms behind, ping 10", -300, 10, 1.0, 1.01, "Catching up with 1%"},
        {"30 ms behind, ping 20", -300, 20, 1.0, 1.0, "High ping"},
        {"15 ms ahead, ping 5", 150, 5, 1.0, 1.0 / 1.01, "Slowing down with 1%"},
        {"3 ms ahead, ping 1", 30, 1, 1.0, 1.0 / 1.0025, "Slowing down with 0.25%"},
        {"1.5 ms ahead, ping 0", 15, 0, 1.0, 1.0 / 1.001, "Slowing down with 0.1%"},
        {"0.3 ms behind, ping 0", -3, 0, 1.0, 1.0002, "Catching up with 0.02%"},
        {"0.1 ms ahead, ping 0", 1, 0, 1.0, 1.0, "In sync. (Ping: 0ms)"},
        {"rate 0, 1 ms ahead", 10, 0, 0.0, 0.0, "Slowing down with 100%"},
        {"at rate 2, 30 ms behind, ping 10", -300, 10, 2.0, 2.0, "In sync.(+--15ms) (Ping: 10ms)"},
        {"at rate 0.5, 30 ms behind, ping 20", -300, 20, 0.5, 0.55, "Catching up with 10%"},
        {"at rate 2, 100 ms ahead, ping 30", 1000, 30, 2.0, 1.0, "High ping (Sync.+-50ms)"},
    };
    const int64_t P = 600'000'000; // 60 s
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        NewWorld();
        Manager->SetPlayPosition(P + c.LocalAheadMS10 * 1000);
        Manager->SetStatus(msPlaying);
        ASSERT_EQ(Manager->GetPlayPosition(), P + c.LocalAheadMS10 * 1000);
        Interp->UpdatePlaybackStatus(msPlaying, P, c.ServerRate, ProgramClockMS() - c.Ping);
        EXPECT_NEAR(Manager->GetPlaybackRate(), c.NewRate, 1e-9);
        EXPECT_EQ(Manager->Status(), msPlaying);
        EXPECT_EQ(Manager->GetPlayPosition(), P + c.LocalAheadMS10 * 1000); // never jumps
        Client->SendCommandString_Flush();
        if (c.Ping > 999)
            PassUntil([&] { return Server.Received.contains(QLatin1String(c.SyncText)); }, 2000);
        const QString caption = c.Ping > 999 ? Server.Received : Interp->ClientSyncStateCaption;
        EXPECT_TRUE(caption.contains(QLatin1String(c.SyncText))) << caption.toStdString();
        const bool corrects = QLatin1String(c.SyncText).startsWith(QLatin1String("Slowing")) ||
                              QLatin1String(c.SyncText).startsWith(QLatin1String("Catching"));
        EXPECT_EQ(Client->ResynctoNormalSpeedTimeOut != 0, corrects);
    }
}

TEST_F(KTRLANClientInterpreter, FarOffClientStopsThenRestartsAtTheExtrapolatedPosition) {
    Connect();
    const int64_t P = 600'000'000;
    Manager->SetPlayPosition(P + 5001 * 10000);
    Manager->SetStatus(msPlaying);
    Interp->UpdatePlaybackStatus(msPlaying, P, 1.0, ProgramClockMS() - 20);
    EXPECT_EQ(Manager->Status(), msStopped);
    Interp->UpdatePlaybackStatus(msPlaying, P, 1.0, ProgramClockMS() - 20);
    EXPECT_EQ(Manager->Status(), msPlaying);
    EXPECT_EQ(Manager->GetPlayPosition(), P + 20 * 10000);
    Client->SendCommandString_Flush();
    ASSERT_TRUE(PassUntil([&] { return Server.Received.contains(QStringLiteral("Starting, Accuracy: 0ms +-20")); }));
    EXPECT_TRUE(Server.Received.contains(QStringLiteral("^SendClientStatusInfos=[")));
    EXPECT_TRUE(Server.Received.contains(QStringLiteral("  FPS: 0.0 (Min: 0.0) #0)")));
}

} // namespace
