// The show-network server over loopback sockets: the program's own client
// follows it (play position, status, rate, screen settings, files); a raw
// peer shows the per-client cycle, the in-place upload on the command
// connection and what happens to text that is not the protocol.

#include "core/Global_Log.h"
#include "core/HighPerformanceTimer.h"
#include "interactivity/ZRL_InteractivityManagementClasses.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/MediaManagerFakes.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "network/shownet/KTRLANClientHostFake.h"
#include "network/shownet/KTR_LAN_Client.h"
#include "network/shownet/KTR_LAN_ClientDownload.h"
#include "network/shownet/KTR_LAN_ClientInterpreter.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/shownet/KTR_LAN_Server.h"
#include "network/shownet/KTR_LAN_ServerClientsList.h"
#include "network/links/Network_TextHelpers.h"
#include "network/links/SimpleTCP.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

using namespace marlith;

namespace {

std::atomic<int64_t> SrvClockNs{0};
int64_t SrvClockCounter() {
    return SrvClockNs.load();
}

std::mutex SrvLogLock;
QStringList SrvLog;
void SrvLogHook(const QString& Text, bool, const QString& Source, bool) {
    const std::lock_guard<std::mutex> lock(SrvLogLock);
    SrvLog << Source + QStringLiteral(": ") + Text;
}
bool SrvLogged(const QString& Part) {
    const std::lock_guard<std::mutex> lock(SrvLogLock);
    for (const QString& l : SrvLog)
        if (l.contains(Part))
            return true;
    return false;
}
int SrvLogCount(const QString& Part) {
    const std::lock_guard<std::mutex> lock(SrvLogLock);
    int n = 0;
    for (const QString& l : SrvLog)
        n += l.contains(Part) ? 1 : 0;
    return n;
}

QString SrvBare(const QString& Name) {
    return QFileInfo(Name).fileName();
}

// The open show of the server: its project and the files it uses.
class TServerHostFake final : public TKTRLANServerHost {
public:
    QString ShowFileNamed(const QString& Name) const override {
        for (const QString& f : ShowFiles)
            if (f == Name || SrvBare(f).compare(SrvBare(Name), Qt::CaseInsensitive) == 0)
                return f;
        return QString();
    }
    int BlendOutDurationMS() const override { return 750; }
    bool ProjectInfo(TKTRLANServerProjectInfo& Info) const override {
        if (Project.isEmpty())
            return false;
        Info.FileName = Project;
        Info.LastSaveTime = 77;
        return true;
    }
    void ProcessCaptureMotionData_Begin() override { Capture << QStringLiteral("begin"); }
    void ProcessCaptureMotionData(const QString& Param, int FrameNr) override {
        Capture << QString::number(FrameNr) + QLatin1Char(' ') + Param;
    }
    void ProcessCaptureMotionData_End() override { Capture << QStringLiteral("end"); }
    void ExecuteInputTimeOutCommands(const QString& Commands) override { TimeOutCommands << Commands; }
    const TZRL_MultiAdapterPresentationConfiguration_Preset* MultiheadPreset() const override { return Preset; }
    const TZRL_MultiAdapterPresentationConfiguration_Preset* Preset = nullptr;
    QStringList ShowFiles;
    QString Project;
    QStringList Capture;
    QStringList TimeOutCommands;
};

QByteArray SrvBytes(int Size) {
    QByteArray b(Size, Qt::Uninitialized);
    for (int i = 0; i < Size; ++i)
        b[i] = char((i * 131 + 7) ^ (i >> 8));
    return b;
}

// A command port whose next two ports are free as well.
uint16_t SrvFreePortPair() {
    for (int tries = 0; tries < 50; ++tries) {
        QTcpServer a, b, c;
        if (a.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0) && a.serverPort() < 65534 &&
            b.listen(QHostAddress(QStringLiteral("127.0.0.1")), uint16_t(a.serverPort() + 1)) &&
            c.listen(QHostAddress(QStringLiteral("127.0.0.1")), uint16_t(a.serverPort() + 2)))
            return a.serverPort();
    }
    return 0;
}

// A peer that speaks raw bytes to the server's command port.
struct TRawPeer {
    void Connect(uint16_t Port) {
        Socket.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), Port);
        QObject::connect(&Socket, &QTcpSocket::readyRead, [this] { Bytes += Socket.readAll(); });
    }
    void Send(const QString& Text) {
        Socket.write(nethelp::TextToUTF16LE(Text));
        Socket.flush();
    }
    QString Text() const {
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(Bytes.constData()), Bytes.size() / 2);
    }
    QTcpSocket Socket;
    QByteArray Bytes;
};

class KTRLANServerTest : public test::MediaManagerTest {
public:
    void SetUp() override {
        test::MediaManagerTest::SetUp();
        EnsureProgramClock();
        SrvClockNs = THighPerformanceTimer::ReadCounter() + 1'000'000'000LL;
        SetCounterSourceForTesting(&SrvClockCounter);
        FOldHook = GetLogHook();
        {
            const std::lock_guard<std::mutex> lock(SrvLogLock);
            SrvLog.clear();
        }
        SetLogHook(&SrvLogHook);
        ASSERT_TRUE(Root.isValid());
        SetKTRNET_ClientProjectsPath(Root.path() + QStringLiteral("/dl/"));
        SetKTRNETMediaStateProc([this] { return ServerMedia; });

        Port = SrvFreePortPair();
        ASSERT_NE(Port, 0);
        Server = std::make_unique<TKTRLANServerEngine>();
        Server->SetHost(&ServerHost);
        Server->SetHostText(QStringLiteral("10.255.255.1")); // the server's own address
        Server->Initialize();
        Server->SetBindAddress(QStringLiteral("127.0.0.1"));
        ASSERT_TRUE(Server->SetPortText(QString::number(Port)));
        Server->SetEnabled(true);
        ASSERT_TRUE(Server->CommandServer()->Listen());
        ASSERT_TRUE(Server->StreamServer()->Listen());
    }
    void TearDown() override {
        Download.reset();
        Interp.reset();
        Client.reset();
        Server.reset();
        SetKTRNETMediaStateProc(nullptr);
        SetLogHook(FOldHook);
        SetCounterSourceForTesting(nullptr);
        test::MediaManagerTest::TearDown();
    }

    void Advance(int64_t MS) {
        SrvClockNs += MS * 1'000'000;
        test::AdvanceMediaTestClock(MS);
    }
    // The sockets' events, then the idle passes of both sides.
    void Pump() {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        if (Client)
            Client->IdleAction(ProgramClockMS());
        Server->IdleAction(ProgramClockMS());
    }
    // Passes StepMS apart until Condition holds; bounded in real time.
    bool PumpUntil(const std::function<bool()>& Condition, int StepMS = 5, int TimeOutMS = 10000) {
        QElapsedTimer t;
        t.start();
        while (!Condition()) {
            if (t.elapsed() > TimeOutMS)
                return false;
            Pump();
            Advance(StepMS);
        }
        return true;
    }
    TKTRLANServerClientsListItem* Item(int Index = 0) const {
        return Server->DefinedClients()->GetKTRLANServerClientsListItem(Index);
    }

    // The program's client with its interpreter and download, connected
    // and identified on both connections.
    void ConnectClient() {
        Client = std::make_unique<TKTRLANClientEngine>();
        Client->SetHost(&ClientHost);
        Host.FNetIdentified = true;
        Interp = std::make_unique<TKTRLANClientInterpreter>(*Client, Manager.get());
        Interp->Install();
        Download = std::make_unique<TKTRLANClientDownload>(*Client, *Interp);
        Download->Install();
        Download->SetWaitProc([this](int MS) {
            Advance(MS);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            Server->IdleAction(ProgramClockMS());
        });
        for (int i = 0; i < 6; ++i)
            Pump();
        ASSERT_TRUE(Client->Initialized());
        SetKTRNET_ClientProjectsPath(Root.path() + QStringLiteral("/dl/"));
        Client->SetHostText(QStringLiteral("127.0.0.1"));
        Client->SetPortText(QString::number(Port));
        Client->ApplyPort();
        Client->SetClientName(QStringLiteral("Display 1"));
        Client->SetEnabled(true);
        ASSERT_TRUE(PumpUntil([&] {
            return Client->Identified() && Client->IsConnectedAndInSlaveModeAndNotDisabledByServer() &&
                   Client->StreamSocket()->Connected() && Item() && Item()->Identified() &&
                   Item()->AssignedStreamingTCPClient() && Server->ClientsConnected() == 1;
        }));
        // The program's client joined by itself: the operator enables its row.
        EXPECT_FALSE(Item()->Trusted());
        Item()->SetEnabledByOperator(true);
    }
    // A row the operator added by hand.
    void Button_Client_AddKept() {
        Server->Button_Client_Add();
        ASSERT_EQ(Server->DefinedClients()->ClientsCount(), 1);
        ASSERT_FALSE(Item()->Unheard());
    }
    // A raw peer connected and known to the server (no pass has run yet).
    void ConnectRaw(TRawPeer& Peer) {
        Peer.Connect(Port);
        QElapsedTimer t;
        t.start();
        while (!(Item() && Item()->Identified()) && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        ASSERT_TRUE(Item() && Item()->Identified());
    }

    QTemporaryDir Root;
    uint16_t Port = 0;
    TServerHostFake ServerHost;
    TKTRNETMediaState ServerMedia;
    test::TKTRLANClientHostFake ClientHost;
    std::unique_ptr<TKTRLANServerEngine> Server;
    std::unique_ptr<TKTRLANClientEngine> Client;
    std::unique_ptr<TKTRLANClientInterpreter> Interp;
    std::unique_ptr<TKTRLANClientDownload> Download;
    TLogHookProc FOldHook = nullptr;
};

QString SrvE(const char16_t* Text) {
    return QString::fromUtf16(Text);
}

} // namespace

// ---------------------------------------------------------------------------
// The program's client as the peer

TEST_F(KTRLANServerTest, ClientFollowsPlayPositionStatusAndRate) {
    // The client plays the project the server plays (as after its project
    // sync): only then does it follow the server's status.
    ClientHost.ProjectFile = QStringLiteral("Show.mp");
    ConnectClient();
    Interp->FActualProjectFileNameSyncedTolServer = QStringLiteral("show.MP");
    // The name request was answered and the ping measured.
    ASSERT_TRUE(PumpUntil([&] {
        return Item()->ReceivedClientComputerName() == QLatin1String("Display 1") &&
               Item()->Row().Ping != QLatin1String("9.999ms ");
    }));
    EXPECT_EQ(Item()->Name(), QStringLiteral("DISPLAY 1"));
    EXPECT_EQ(Item()->Host(), QStringLiteral("127.0.0.1"));

    const int64_t position = 123'456'789;
    ServerMedia = {msPaused, position, 0.5};
    Server->Send_PlayPosition(position);
    Server->Send_NewPlaybackStatus(msPaused, false);
    Server->Send_PlaybackRate(0.5f);
    ASSERT_TRUE(PumpUntil([&] {
        return Manager->GetPlayPosition() == position && Manager->Status() == msPaused &&
               Manager->GetPlaybackRate() == 0.5;
    }));
    // The client's complete-status round trip answers with the same state.
    ASSERT_TRUE(
        PumpUntil([&] { return Client->PingTimeMS() >= 0 && !Interp->ClientInfosCaption.isEmpty(); }, 50));
    EXPECT_EQ(Manager->Status(), msPaused);
    EXPECT_EQ(Manager->GetPlayPosition(), position);

    // A rate the client has got already is not sent again.
    const QString before = Item()->PendingCommandText();
    Server->Send_PlaybackRate(0.5f);
    EXPECT_EQ(Item()->PendingCommandText(), before);
    EXPECT_EQ(Item()->FLastSendedPlaybackrate, 0.5f);
}

TEST_F(KTRLANServerTest, ScreenSettingsAndForcedUpdatesReachTheClient) {
    ConnectClient();
    struct TCase {
        const char* Name;
        std::function<void(KTRLANServerTest&)> Act;
        const char* Call; // what the client's host was told
    } cases[] = {
        {"reload objects", [](KTRLANServerTest& T) { T.Server->ForceReloadObjectsToAllClients(); },
         "ReloadQuovantaObjects"},
        {"black screen broadcast", [](KTRLANServerTest& T) { T.Server->Send_BlackScreenMode(true, 500); },
         "BlendOut 1"},
        {"black screen of the row", [](KTRLANServerTest& T) { T.Item()->SetBlackScreenMode(false); },
         "BlendOut 0"},
        {"fullscreen by the complete status", [](KTRLANServerTest& T) { T.Item()->SetFullscreen(true); },
         "Fullscreen 1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ClientHost.Calls.clear();
        c.Act(*this);
        EXPECT_TRUE(PumpUntil([&] { return ClientHost.Calls.contains(QLatin1String(c.Call)); }, 20))
            << ClientHost.Calls.join(QLatin1Char('|')).toStdString();
    }
    EXPECT_TRUE(ClientHost.Calls.contains(QStringLiteral("Fullscreen 1")));
}

TEST_F(KTRLANServerTest, FilesOfTheShowArriveByteIdenticalOthersAreRefused) {
    ConnectClient();
    QDir().mkpath(Root.path() + QStringLiteral("/show"));
    const auto write = [&](const QString& Name, const QByteArray& Bytes) {
        QFile f(Root.path() + QStringLiteral("/show/") + Name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
        return f.fileName();
    };
    const QString small = write(QStringLiteral("one.bin"), SrvBytes(1));
    const QString large = write(QStringLiteral("clip.bin"), SrvBytes(1'300'001)); // three chunks
    const QString secret = write(QStringLiteral("secret.txt"), QByteArray("not for peers"));
    ServerHost.ShowFiles = {small, large};

    int uploads = 0;
    for (const QString& name : {small, large}) {
        SCOPED_TRACE(name.toStdString());
        ++uploads;
        QString local = TKTR_LANConnectionManager::AdjustFileNameToKTRNETPath(name, true, true);
        ASSERT_FALSE(local.isEmpty());
        ASSERT_TRUE(Download->ReceiveFileFromServer(local, 10000, true, false));
        QFile in(local);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QFile original(name);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), original.readAll());
        // The server ends its upload with the step after the last chunk.
        EXPECT_TRUE(PumpUntil([&] { return SrvLogCount(QStringLiteral("Uploaded OK (")) == uploads; }));
    }
    EXPECT_TRUE(Item()->StreamingDateiName.isEmpty());
    EXPECT_FALSE(Item()->StreamingDateiStream);

    // A file the show does not use is refused.
    QString local = TKTR_LANConnectionManager::AdjustFileNameToKTRNETPath(secret, true, true);
    ASSERT_FALSE(local.isEmpty());
    EXPECT_FALSE(Download->ReceiveFileFromServer(local, 3000, true, false));
    EXPECT_FALSE(QFileInfo::exists(local));
    EXPECT_TRUE(SrvLogged(QStringLiteral("file request refused: ")));
    // The client itself refuses a climbing name before asking ...
    EXPECT_TRUE(TKTR_LANConnectionManager::AdjustFileNameToKTRNETPath(QStringLiteral("../show/secret.txt"), true,
                                                                      true)
                    .isEmpty());
    // ... and the server refuses it from a peer that asks anyway.
    Client->SendCommandString(SrvE(u"^RequestFile=../show/secret.txt\u00B0||\u00B0"));
    EXPECT_TRUE(PumpUntil([&] { return SrvLogged(QStringLiteral("file request refused: ../show/secret.txt")); }));
}

// A peer that joined by itself is asked for file information, the project
// and a file: answered only once the server setting or the operator's
// enabling of its row trusts it. Connect brings the peer to its row.
void ExpectFileInformationOnlyWhenTrusted(KTRLANServerTest& T, const std::function<void(TRawPeer&)>& Connect) {
    const QTemporaryDir& Root = T.Root;
    QDir().mkpath(Root.path() + QStringLiteral("/show"));
    const QString clip = Root.path() + QStringLiteral("/show/clip.bin");
    const QString project = Root.path() + QStringLiteral("/show/show.MP");
    for (const QString& name : {clip, project}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(SrvBytes(100));
    }
    T.ServerHost.ShowFiles = {clip};
    T.ServerHost.Project = project;
    TRawPeer peer;
    Connect(peer);
    if (::testing::Test::HasFatalFailure())
        return;
    const QString ask = SrvE(u"^RequestFileInfos=clip.bin\u00B0||\u00B0^RequestProjectName\u00B0||\u00B0"
                             u"^RequestFile=clip.bin\u00B0||\u00B0^RequestPing=9\u00B0||\u00B0");
    struct TCase {
        const char* Name;
        std::function<void(KTRLANServerTest&)> Prepare;
        bool Served;
    } cases[] = {
        {"unknown socket", [](KTRLANServerTest&) {}, false},
        {"trusted by the server setting", [](KTRLANServerTest& T) { T.Server->SetTrustSelfJoinedClients(true); },
         true},
        {"setting off again", [](KTRLANServerTest& T) { T.Server->SetTrustSelfJoinedClients(false); }, false},
        {"row enabled by the operator", [](KTRLANServerTest& T) { T.Item()->SetEnabledByOperator(true); }, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Prepare(T);
        peer.Bytes.clear();
        peer.Send(ask);
        ASSERT_TRUE(T.PumpUntil([&] { return peer.Text().contains(SrvE(u"^SendPing=9\u00B0||\u00B0")); }, 1))
            << peer.Text().toStdString();
        for (int i = 0; i < 10; ++i)
            T.Pump();
        const QString got = peer.Text();
        EXPECT_EQ(got.contains(Root.path()), c.Served) << got.toStdString();
        EXPECT_EQ(got.contains(QStringLiteral("^DeliverFileInfos=100;")), c.Served) << got.toStdString();
        EXPECT_EQ(got.contains(QStringLiteral("^DeliverFileInfosBREAK:clip.bin")), !c.Served);
        EXPECT_EQ(got.contains(QStringLiteral("^SendFileBREAK")), !c.Served);
        if (!c.Served) {
            EXPECT_TRUE(got.contains(QStringLiteral("^SendProjectName=0;0;0;")));
        }
        T.Item()->ClearUpload();
    }
}

TEST_F(KTRLANServerTest, ASocketThatJoinedByItselfGetsNoFileInformationOrPathUntilEnabledOrTrusted) {
    ExpectFileInformationOnlyWhenTrusted(*this, [this](TRawPeer& Peer) { ConnectRaw(Peer); });
}

// A row the operator added names no display PC yet: the peer that takes it
// joined by itself all the same, and the row stays the operator's.
TEST_F(KTRLANServerTest, APeerTakingARowTheOperatorAddedIsNotTrustedUntilTheRowIsEnabled) {
    ExpectFileInformationOnlyWhenTrusted(*this, [this](TRawPeer& Peer) {
        Button_Client_AddKept();
        ConnectRaw(Peer);
        ASSERT_EQ(Server->DefinedClients()->ClientsCount(), 1) << "the peer takes the operator's row";
        EXPECT_FALSE(Item()->Unheard()) << "the operator's row never expires";
        EXPECT_TRUE(SrvLogged(QStringLiteral("took a row added by the operator")));
    });
}

TEST_F(KTRLANServerTest, ReconnectFromTheSameAddressKeepsTheRowsSettings) {
    ConnectClient();
    Item()->SetDelayMS(40);
    Item()->SetHeadsCount(2);
    Item()->SetHeadsNr(1, 5);
    Item()->SetEnabled(true);
    Client->SetEnabled(false);
    ASSERT_TRUE(PumpUntil([&] { return !Item()->Connected(); }));
    Client->SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return Client->Identified() && Item()->Identified(); }, 20));
    EXPECT_EQ(Server->DefinedClients()->ClientsCount(), 1);
    EXPECT_EQ(Item()->DelayMS(), 40);
    EXPECT_EQ(Item()->GetHeadsModeDescr(false), QStringLiteral("2-head (0, 5)"));
}

// ---------------------------------------------------------------------------
// A raw peer

TEST_F(KTRLANServerTest, PerClientCycleAsATable) {
    TRawPeer peer;
    ConnectRaw(peer);
    // The operator enabled the row: the uploads of the table are its to have.
    Item()->SetEnabledByOperator(true);
    TKTRLANServerClientsListItem* item = Item();
    const QString auth = SrvE(u"^Authentification:505\u00B0||\u00B0");
    struct TStep {
        const char* Name;
        std::function<void(KTRLANServerTest&, TKTRLANServerClientsListItem&)> Act;
        int64_t AdvanceMS;
        QStringList Expected;   // texts the peer receives in this step
        QStringList Unexpected; // texts it must not receive
    } steps[] = {
        {"assigned: identification answer and name request",
         [](auto&, auto&) {},
         10,
         {auth, SrvE(u"^RequestClientName\u00B0")},
         {QStringLiteral("^RequestPing=")}},
        {"next pass: ping and the 10-second requests",
         [](auto&, auto&) {},
         10,
         {QStringLiteral("^RequestPing="),
          SrvE(u"^RequestFullscreenResolutions\u00B0^RequestClientPCClockSpeedrate\u00B0")},
         {}},
        {"no answer for 5 s: identification repeated",
         [](auto&, auto&) {},
         5001,
         {auth},
         {QStringLiteral("^RequestPing=")}},
        {"then a new ping", [](auto&, auto&) {}, 10, {QStringLiteral("^RequestPing=")}, {auth}},
        {"clock rate pushed",
         [](auto&, TKTRLANServerClientsListItem& I) { I.SetPCClockSpeed(1.5); },
         10,
         {SrvE(u"^SendClientPCClockSpeedrate=1.2\u00B0||\u00B0")},
         {}},
        {"resolution and refresh rate pushed",
         [](auto&, TKTRLANServerClientsListItem& I) {
             I.FForceFullscreenResolutionIndex = 3;
             I.FForceFullscreenRefreshrate = QStringLiteral("60");
         },
         10,
         {SrvE(u"^SetFullscreenResolutionIndex=3\u00B0||\u00B0"),
          SrvE(u"^SetFullscreenRefreshrate=60\u00B0||\u00B0")},
         {}},
        {"upload queue before sync queue",
         [](auto&, TKTRLANServerClientsListItem& I) {
             I.AddFileToSyncWithClientList(QStringLiteral("/show/s.bin"));
             I.AddFileToUpload(QStringLiteral("/show/u.bin"));
             EXPECT_FALSE(I.AddFileToUpload(QStringLiteral("/SHOW/U.BIN")));
         },
         10,
         {QStringLiteral("^ForceFileUpload=/show/u.bin")},
         {QStringLiteral("^AddFileToSyncList=")}},
        {"then the sync queue",
         [](auto&, auto&) {},
         10,
         {QStringLiteral("^AddFileToSyncList=/show/s.bin")},
         {}},
        {"disabled: logged once and closed",
         [](auto&, TKTRLANServerClientsListItem& I) { I.SetEnabled(false); },
         10,
         {},
         {auth}},
    };
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.Name);
        peer.Bytes.clear();
        s.Act(*this, *item);
        Advance(s.AdvanceMS);
        Server->IdleAction(ProgramClockMS());
        // What the pass sent has arrived once the peer reads nothing more.
        for (int i = 0; i < 40; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            if (!peer.Socket.waitForReadyRead(5) && i >= 2)
                break;
        }
        const QString got = peer.Text();
        for (const QString& e : s.Expected)
            EXPECT_TRUE(got.contains(e)) << e.toStdString() << " in " << got.toStdString();
        for (const QString& u : s.Unexpected)
            EXPECT_FALSE(got.contains(u)) << u.toStdString() << " in " << got.toStdString();
    }
    ASSERT_TRUE(PumpUntil([&] { return peer.Socket.state() == QAbstractSocket::UnconnectedState; }, 1));
    EXPECT_EQ(SrvLogCount(QStringLiteral("] timed out -> Disconnected")), 1);
    EXPECT_FALSE(item->Connected());
    // A disabled client that tries again is refused at once.
    TRawPeer again;
    again.Connect(Port);
    ASSERT_TRUE(PumpUntil([&] { return again.Socket.state() == QAbstractSocket::UnconnectedState; }, 1));
    EXPECT_TRUE(SrvLogged(QStringLiteral("Client connection refused: Client DISABLED [")));
}

TEST_F(KTRLANServerTest, InPlaceUploadPadsAnOddFileToAnEvenByte) {
    TRawPeer peer;
    ConnectRaw(peer);
    // Past the name request and the first pushes.
    for (int i = 0; i < 5; ++i) {
        Advance(1);
        Pump();
    }
    struct TCase {
        const char* Name;
        QByteArray Content;
        bool Pad;
    } cases[] = {{"three bytes", QByteArray("abc"), true}, {"four bytes", QByteArray("abcd"), false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file =
            Root.path() + QStringLiteral("/") + QLatin1String(c.Name) + QStringLiteral(".KTR_Warp");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.Content);
        f.close();
        peer.Bytes.clear();
        Item()->UploadStringFileOnPrimarySocket(file);
        const QByteArray header = nethelp::TextToUTF16LE(
            QStringLiteral("^SendStringFileInPlace=%1;").arg(c.Content.size()) + file + QStringLiteral(";"));
        const QByteArray expected = header + c.Content + (c.Pad ? QByteArray(";") : QByteArray()) +
                                    nethelp::TextToUTF16LE(KTRNETEndTag());
        ASSERT_TRUE(PumpUntil([&] { return peer.Bytes.contains(expected); }, 1))
            << peer.Bytes.toHex().toStdString();
        EXPECT_NE(Item()->UploadStringFileOnPrimarySocket_TimeOut, 0);
        peer.Send(SrvE(u"^ReceivedStringFileInPlaceOK\u00B0"));
        ASSERT_TRUE(PumpUntil([&] { return Item()->UploadStringFileOnPrimarySocket_TimeOut == 0; }, 1));
    }
    Item()->UploadStringFileOnPrimarySocket(Root.path() + QStringLiteral("/missing.KTR_Warp"));
    EXPECT_TRUE(SrvLogged(QStringLiteral("Q-Send file FAILED: ")));
}

TEST_F(KTRLANServerTest, UnknownAndRefusedPeerTextIsDroppedAndAnswered) {
    TRawPeer peer;
    ConnectRaw(peer);
    struct TCase {
        const char* Name;
        QString Sent;
        QString Answer; // empty: none expected
        QString LogPart;
    } cases[] = {
        {"text before the first start tag", SrvE(u"garbage^RequestPing=1\u00B0||\u00B0"),
         SrvE(u"^SendPing=1\u00B0||\u00B0"), QStringLiteral("until first START-tag")},
        {"unknown keyword before a known one", SrvE(u"^Bogus=x^RequestPing=2\u00B0||\u00B0"),
         SrvE(u"^SendPing=2\u00B0||\u00B0"), QStringLiteral("until second START-tag")},
        {"unknown keyword with an end tag", SrvE(u"^Bogus=x\u00B0||\u00B0"), QString(),
         QStringLiteral("until first END-tag")},
        {"file outside the show", SrvE(u"^RequestFile=../../etc/passwd\u00B0||\u00B0"),
         SrvE(u"^SendFileBREAK\u00B0"), QStringLiteral("file request refused: ../../etc/passwd")},
        {"file infos outside the show", SrvE(u"^RequestFileInfos=/etc/passwd\u00B0||\u00B0"),
         SrvE(u"^DeliverFileInfosBREAK:/etc/passwd\u00B0||\u00B0"), QString()},
        {"unreadable Boolean ends only that message",
         SrvE(u"^SendScreenReady=maybe\u00B0||\u00B0^RequestPing=3\u00B0||\u00B0"),
         SrvE(u"^SendPing=3\u00B0||\u00B0"), QStringLiteral("ProcessNewData exception")},
        {"a message cut in two waits for its rest", SrvE(u"^RequestPing=4\u00B0|"),
         SrvE(u"^SendPing=4\u00B0||\u00B0"), QString()},
        {"a character cut between two reads", SrvE(u"^RequestPing=\u00E55\u00B0||\u00B0"),
         SrvE(u"^SendPing=\u00E55\u00B0||\u00B0"), QString()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        peer.Bytes.clear();
        if (QLatin1String(c.Name).startsWith(QLatin1String("a character cut"))) {
            // The odd byte of the first read belongs to the next character.
            const QByteArray bytes = nethelp::TextToUTF16LE(c.Sent);
            peer.Socket.write(bytes.left(27));
            peer.Socket.flush();
            for (int i = 0; i < 10; ++i)
                Pump();
            peer.Socket.write(bytes.mid(27));
            peer.Socket.flush();
        } else {
            peer.Send(c.Sent);
        }
        if (QLatin1String(c.Name).startsWith(QLatin1String("a message cut"))) {
            for (int i = 0; i < 10; ++i)
                Pump();
            EXPECT_FALSE(peer.Text().contains(c.Answer));
            peer.Send(SrvE(u"|\u00B0"));
        }
        if (!c.Answer.isEmpty()) {
            EXPECT_TRUE(PumpUntil([&] { return peer.Text().contains(c.Answer); }, 1))
                << peer.Text().toStdString();
        } else {
            for (int i = 0; i < 10; ++i)
                Pump();
        }
        if (!c.LogPart.isEmpty()) {
            EXPECT_TRUE(SrvLogged(c.LogPart));
        }
    }
    // The connection stays up through all of it.
    EXPECT_TRUE(Item()->Connected());
    EXPECT_TRUE(Item()->FCurrentInputStr.isEmpty());
}

TEST_F(KTRLANServerTest, TheCompleteStatusLeavesAsTheRequestIsRead) {
    // A client takes half the round trip as the age of the play position in
    // the answer: the answer goes out with the request's read, not with the
    // row's next idle pass (none runs here).
    TRawPeer peer;
    ConnectRaw(peer);
    Item()->SetEnabledByOperator(true);
    ServerMedia = {msPlaying, 987'654'321, 1.0};
    peer.Bytes.clear();
    peer.Send(SrvE(u"^RequestCompleteStatus\u00B0"));
    QElapsedTimer t;
    t.start();
    while (!peer.Text().contains(QStringLiteral(";987654321;")) && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    EXPECT_TRUE(
        peer.Text().contains(QStringLiteral("^DeliverCompleteStatus:CS%1;987654321;").arg(int(msPlaying))))
        << peer.Text().toStdString();
    EXPECT_FALSE(Item()->PendingCommandText().contains(QStringLiteral("^DeliverCompleteStatus:")));
}

TEST_F(KTRLANServerTest, BroadcastsSkipClientsThatMayNotHaveThem) {
    TRawPeer peer;
    ConnectRaw(peer);
    Server->UpdateClientsStatus();
    struct TCase {
        const char* Name;
        std::function<void(KTRLANServerTest&)> Prepare;
        bool Receives;
    } cases[] = {
        {"identified and enabled", [](KTRLANServerTest&) {}, true},
        {"own host", [](KTRLANServerTest& T) { T.Server->SetHostText(QStringLiteral("127.0.0.1")); }, false},
        {"server disabled", [](KTRLANServerTest& T) { T.Server->SetEnabled(false); }, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Prepare(*this);
        const bool got = Server->Send_CommandStrToClients(SrvE(u"^ReloadObjects\u00B0"));
        EXPECT_EQ(got, c.Receives);
    }
    // The exit order is not sent while the server is off, and says so.
    Server->Send_ExitProgram();
    EXPECT_TRUE(SrvLogged(QStringLiteral("Sending NO Exit-command: Server is OFF")));
}

// Loop-player states and value inputs of the master reach an identified
// client as their readers take them; nothing goes out while the server is
// off or to the client that is the server's own computer.
TEST_F(KTRLANServerTest, LoopPlayerStatesAndValueInputsReachTheClients) {
    TRawPeer peer;
    ConnectRaw(peer);
    Server->UpdateClientsStatus();
    TKTRNETLiveStreamBaseTime state;
    state.LiveAVPlayerAddress = 7;
    state.LiveClockPosition = 5000000;
    state.StreamBaseTime = 123;
    state.PlayPositionBaseTime_true = 40;
    state.ActivePlayerIndex = 1;
    state.IsPlaying = 1;
    state.Time_Start = 4000000;
    TZRL_InteractivityValueData fade;
    fade.FValue_Soll = 0.5f;
    fade.FSpeed_Begin = -2;
    fade.FValue_Begin = 0.25f;
    fade.FValue_Ist = 1;
    struct TCase {
        const char* Name;
        std::function<void()> Send;
        QString Text;
    } cases[] = {
        {"loop-player state", [&] { Server->Send_LiveStreamBaseTime(state); },
         SrvE(u"^SendLiveStreamBaseTime=7;5000000;123;-1;40;-1;-1;-1;1;-1;1;4000000;-1;-1;-1;-1;\u00B0||\u00B0")},
        {"value input",
         [&] {
             Server->Send_Interactivity_InputData(ivct_Object_Position, 17, 5000000, 0, {0.5f, 0.0f, 1.0f},
                                                  {true, false, true}, ivctAbs, 0.0f, -1, -2, -1, false);
         },
         SrvE(u"^IA_InputData=2;17;5000000;0;3;0.5;0;1;-1;0;-1;0;0;-1;-2;-1;0;\u00B0||\u00B0")},
        {"fade state", [&] { Server->Send_Interactivity_InputLiveCorrectionData(ivct_Object_A, 3, 10, 20, {fade}); },
         SrvE(u"^IA_InputLiveCorrectionData=1;3;10;20;1;0.5;-2;0.25;1;\u00B0||\u00B0")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        peer.Bytes.clear();
        c.Send();
        EXPECT_TRUE(PumpUntil([&] { return peer.Text().contains(c.Text); }, 1, 2000)) << peer.Text().toStdString();
        // The client reads it as a whole message.
        EXPECT_EQ(peer.Text().count(c.Text), 1);
    }
    // The reader on a client takes the state over in its loop player of
    // the address.
    TKTRNETLiveStreamBaseTime read;
    SetKTRNETLiveStreamBaseTimeProc([&](const TKTRNETLiveStreamBaseTime& T) {
        read = T;
        return true;
    });
    QString fields = cases[0].Text.mid(int(qstrlen("^SendLiveStreamBaseTime=")));
    fields.chop(4);
    EXPECT_TRUE(GetLANConnectionManager()->LiveStreamPlayers_EvaluateStreamBaseTime(fields));
    SetKTRNETLiveStreamBaseTimeProc(nullptr);
    EXPECT_EQ(KTRNETLiveStreamBaseTimeMessage(read), KTRNETLiveStreamBaseTimeMessage(state));

    for (const char* off : {"own host", "server off"}) {
        SCOPED_TRACE(off);
        if (QLatin1String(off) == QLatin1String("own host"))
            Server->SetHostText(QStringLiteral("127.0.0.1"));
        else
            Server->SetEnabled(false);
        peer.Bytes.clear();
        for (const TCase& c : cases)
            c.Send();
        for (int i = 0; i < 20; ++i) {
            Pump();
            Advance(5);
        }
        for (const TCase& c : cases)
            EXPECT_FALSE(peer.Text().contains(c.Text.left(c.Text.indexOf(QLatin1Char('=')) + 1))) << c.Name;
    }
}

// A client's loop-player state is taken for the loop players' addresses
// 0..299 only: another address is no player's and is neither taken nor kept
// among the senders (a client naming ever new ones would grow that list).
TEST_F(KTRLANServerTest, ALiveStreamStateOfAnAddressNoLoopPlayerHasIsRefused) {
    TRawPeer peer;
    ConnectRaw(peer);
    std::vector<int> taken;
    SetKTRNETLiveStreamBaseTimeProc([&](const TKTRNETLiveStreamBaseTime& T) {
        taken.push_back(int(T.LiveAVPlayerAddress));
        return true;
    });
    const auto state = [](int Address) {
        return QStringLiteral("^SendLiveStreamBaseTime=%1;5000000;123;-1;40;-1;-1;-1;1;-1;1;4000000;-1;-1;-1;-1;")
                   .arg(Address) +
               SrvE(u"\u00B0||\u00B0");
    };
    for (const int address : {300, 1000000, 299})
        peer.Send(state(address));
    EXPECT_TRUE(PumpUntil([&] { return !taken.empty(); }, 1, 5000));
    for (int i = 0; i < 20; ++i) {
        Pump();
        Advance(5);
    }
    SetKTRNETLiveStreamBaseTimeProc(nullptr);
    EXPECT_EQ(taken, std::vector<int>{299});
    EXPECT_FALSE(Server->LiveStreamSenderAccepted(300, QStringLiteral("127.0.0.1"), 0));
    EXPECT_FALSE(Server->LiveStreamSenderAccepted(-1, QStringLiteral("127.0.0.1"), 0));
    EXPECT_TRUE(Server->LiveStreamSenderAccepted(0, QStringLiteral("127.0.0.1"), 0));
}

// The own host that broadcasts skip: a display client on the server's
// computer that connects to the server's bind address from another local
// address is a client like any other.
// The port box takes a command port whose file-transfer and capture ports
// (one and two above) are ports too; any other text keeps the ports.
TEST(KTRLANServerPorts, APortWhoseNeighboursWouldBeNoPortsIsRefused) {
    TKTRLANServerEngine server;
    ASSERT_TRUE(server.SetPortText(QStringLiteral("65533")));
    EXPECT_EQ(server.CommandPort(), 65533);
    EXPECT_EQ(server.StreamPort(), 65534);
    for (const char* text : {"65534", "65535", "70000", "0", "-1", "port"}) {
        EXPECT_FALSE(server.SetPortText(QString::fromLatin1(text))) << text;
        EXPECT_EQ(server.PortText(), QStringLiteral("65533")) << text;
        EXPECT_EQ(server.CommandPort(), 65533) << text;
        EXPECT_EQ(server.StreamPort(), 65534) << text;
    }
}

TEST(KTRLANServerOwnHost, IsTheSetTextElseTheBindAddressElseThisComputersAddress) {
    const QString computer = GetLANConnectionManager()->ComputerIP();
    struct TCase {
        const char* Set;
        const char* Bind;
        QString Expected;
    } cases[] = {
        {"", "", QStringLiteral("127.0.0.1")}, // no address given: loopback only
        {"", "0.0.0.0", computer},
        {"", "::", computer},
        {"", "127.0.0.2", QStringLiteral("127.0.0.2")},
        {"10.255.255.1", "127.0.0.2", QStringLiteral("10.255.255.1")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Set) + " / " + c.Bind);
        TKTRLANServerEngine server;
        server.SetHostText(QString::fromLatin1(c.Set));
        server.SetBindAddress(QString::fromLatin1(c.Bind));
        EXPECT_EQ(server.HostText(), c.Expected);
    }
}

TEST_F(KTRLANServerTest, FreezeScreenAndSharedEditingReachOnlyTheirClients) {
    TRawPeer peer;
    ConnectRaw(peer);
    Server->UpdateClientsStatus();
    const auto received = [&](const QString& Text) {
        Server->IdleAction(ProgramClockMS());
        return PumpUntil([&] { return peer.Text().contains(Text); }, 1, 2000);
    };
    EXPECT_FALSE(Server->AnyClientScreenBusy());
    Server->BeginFreezeScreen(3000, 200);
    EXPECT_TRUE(Server->AnyClientScreenBusy());
    EXPECT_TRUE(received(SrvE(u"^SendFreezeScreenModeBegin=3000;200\u00B0||\u00B0")));
    peer.Send(SrvE(u"^SendScreenReady=-1\u00B0||\u00B0"));
    EXPECT_TRUE(PumpUntil([&] { return !Server->AnyClientScreenBusy(); }, 1));
    Server->EndFreezeScreen(100);
    EXPECT_TRUE(received(SrvE(u"^SendFreezeScreenModeEnd=100\u00B0||\u00B0")));

    struct TCase {
        const char* Name;
        bool LiveEditing;
        QString Project;
        bool SameProject;
        bool Approved; // the operator enabled the row
        bool Sent;
    } cases[] = {
        {"NET editing off", false, QStringLiteral("/show/show.MP"), true, true, false},
        {"no project open", true, QString(), true, true, false},
        {"client plays another project", true, QStringLiteral("/show/show.MP"), false, true, false},
        {"joined by itself, row not enabled", true, QStringLiteral("/show/show.MP"), true, false, false},
        {"shared", true, QStringLiteral("/show/show.MP"), true, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Item()->SetApproved(c.Approved);
        Server->SetKTRNET_LiveEditing(c.LiveEditing);
        ServerHost.Project = c.Project;
        Item()->SetSameProjectAsServer(c.SameProject);
        peer.Bytes.clear();
        Server->Undo_Merken(QStringLiteral("/show/undo/show.U01"), false, false);
        Server->Undo_Execute(3, 2, 5, true);
        const QString execute = SrvE(u"^SendNETEditExecute=show.MP;77;3;2;5;1\u00B0||\u00B0");
        if (c.Sent) {
            EXPECT_TRUE(received(execute)) << peer.Text().toStdString();
            EXPECT_TRUE(peer.Text().contains(QStringLiteral("^ForceFileUpload=/show/undo/show.U01")));
        } else {
            for (int i = 0; i < 5; ++i)
                Pump();
            EXPECT_FALSE(peer.Text().contains(QStringLiteral("^SendNETEditExecute=")));
            EXPECT_FALSE(peer.Text().contains(QStringLiteral("^ForceFileUpload=")));
        }
    }
}

// A client goes away in the middle of a message and comes back: its row
// reads the new connection's text from its own start.
TEST_F(KTRLANServerTest, AMessageBrokenOffByTheLastConnectionDoesNotSwallowTheNextOnesText) {
    struct TCase {
        const char* Name;
        QByteArray Tail; // the last bytes the old connection brought
    } cases[] = {
        {"cut in its parameter", nethelp::TextToUTF16LE(QStringLiteral("^SendClientStatusInfos=Playing, Accu"))},
        {"cut in its keyword", nethelp::TextToUTF16LE(QStringLiteral("^SendClientNa"))},
        {"cut in its end tag", nethelp::TextToUTF16LE(QStringLiteral(u"^SendClientName=Old;old;1.2.3.4\u00B0|"))},
        {"cut in a character", nethelp::TextToUTF16LE(QStringLiteral("^Information=x")).left(9)},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRawPeer old;
        ConnectRaw(old);
        TKTRLANServerClientsListItem* const row = Item();
        old.Socket.write(c.Tail);
        old.Socket.flush();
        ASSERT_TRUE(PumpUntil([&] { return !row->FCurrentInputStr.isEmpty(); }));
        old.Socket.abort();
        ASSERT_TRUE(PumpUntil([&] { return !row->Connected(); }));

        TRawPeer again;
        ConnectRaw(again);
        ASSERT_EQ(Item(), row) << "the client comes back to its row";
        const QString name = QStringLiteral("Display %1").arg(++n);
        again.Send(QStringLiteral("^SendClientName=") + name + QStringLiteral(";display;127.0.0.1") + KTRNETEndTag());
        EXPECT_TRUE(PumpUntil([&] { return row->ReceivedClientComputerName() == name; }, 5, 3000))
            << "received " << row->ReceivedClientComputerName().toStdString();
        EXPECT_TRUE(row->FCurrentInputStr.isEmpty()) << row->FCurrentInputStr.toStdString();
        again.Socket.abort();
        ASSERT_TRUE(PumpUntil([&] { return !row->Connected(); }));
    }
}

// A client that was heard from and then sends nothing (its computer or the
// network gone, the connection never closed): its row is disconnected once
// the silence lasts KTRLANServerSilentClientMS, and the status says so. A
// client that keeps talking stays, and so does a peer that never spoke
// (its row has its own expiry).
TEST_F(KTRLANServerTest, AClientSilentForAMinuteIsDisconnected) {
    struct TCase {
        const char* Name;
        bool Heard;
        bool KeepsTalking;
        bool Dropped;
    } cases[] = {
        {"never heard", false, false, false},
        {"heard and talking", true, true, false},
        {"heard, then silent", true, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRawPeer peer;
        ConnectRaw(peer);
        TKTRLANServerClientsListItem* const row = Item();
        const auto say = [&](const QString& Text) {
            peer.Send(QStringLiteral("^SendClientStatusInfos=") + Text + KTRNETEndTag());
            return PumpUntil([&] { return row->Row().Infos == Text; }, 1, 3000);
        };
        if (c.Heard) {
            ASSERT_TRUE(say(QStringLiteral("first")));
        }
        {
            const std::lock_guard<std::mutex> lock(SrvLogLock);
            SrvLog.clear();
        }
        const int64_t quiet = ProgramClockMS();
        for (int second = 1; ProgramClockMS() - quiet < KTRLANServerSilentClientMS + 2000; ++second) {
            Advance(1000);
            Pump();
            if (c.KeepsTalking && second % 10 == 0) {
                ASSERT_TRUE(say(QStringLiteral("still here %1").arg(second)));
            }
            if (ProgramClockMS() - quiet < KTRLANServerSilentClientMS - 1000) {
                ASSERT_TRUE(row->Connected()) << second << " s";
            }
        }
        for (int i = 0; i < 5; ++i)
            Pump();
        EXPECT_EQ(!row->Connected(), c.Dropped);
        EXPECT_EQ(SrvLogged(QStringLiteral("sent nothing for 60 s -> Disconnected")), c.Dropped);
        EXPECT_EQ(Server->GetStatusText().contains(QStringLiteral("sent nothing for 60 s")), c.Dropped)
            << Server->GetStatusText().toStdString();
        if (c.Dropped) {
            EXPECT_TRUE(row->Row().Infos.contains(QStringLiteral("sent nothing for 60 s"))) << row->Row().Infos.toStdString();
            EXPECT_FALSE(row->Identified());
            EXPECT_EQ(Server->ClientsConnected(), 0);
            EXPECT_TRUE(PumpUntil([&] { return peer.Socket.state() == QAbstractSocket::UnconnectedState; }, 1, 3000))
                << "the connection stays open on the client's side";
        }
        peer.Socket.abort();
        ASSERT_TRUE(PumpUntil([&] { return !row->Connected(); }));
    }
    // The server itself was busy for longer than the limit: the messages
    // that wait unread are no silence; the count begins anew.
    TRawPeer peer;
    ConnectRaw(peer);
    TKTRLANServerClientsListItem* const row = Item();
    Pump();
    Advance(KTRLANServerSilentClientMS + 30000);
    Pump();
    EXPECT_TRUE(row->Connected()) << "dropped after the server's own long pass";
    for (int i = 0; i < 58; ++i) {
        Advance(1000);
        Pump();
    }
    EXPECT_TRUE(row->Connected());
    for (int i = 0; i < 4; ++i) {
        Advance(1000);
        Pump();
    }
    EXPECT_FALSE(row->Connected());
    peer.Socket.abort();
}

TEST_F(KTRLANServerTest, MastersStateIsFollowedOnChange) {
    TRawPeer peer;
    ConnectRaw(peer);
    Server->UpdateClientsStatus();
    struct TCase {
        const char* Name;
        TKTRNETMediaState State;
        QStringList Sent;
        QStringList NotSent;
    } cases[] = {
        {"first state",
         {msPaused, 100, 1.0},
         {SrvE(u"^SendPlayPosition=100\u00B0"), QStringLiteral("^SendStatus=2;"),
          SrvE(u"^SendPlaybackRate=1.0000000\u00B0")},
         {}},
        {"seek while paused",
         {msPaused, 200, 1.0},
         {SrvE(u"^SendPlayPosition=200\u00B0")},
         {QStringLiteral("^SendStatus="), QStringLiteral("^SendPlaybackRate=")}},
        {"start",
         {msPlaying, 200, 1.0},
         {QStringLiteral("^SendStatus=3;")},
         {QStringLiteral("^SendPlaybackRate=")}},
        {"playing on",
         {msPlaying, 900, 1.0},
         {},
         {QStringLiteral("^SendPlayPosition="), QStringLiteral("^SendStatus=")}},
        {"rate change",
         {msPlaying, 1000, 0.5},
         {SrvE(u"^SendPlaybackRate=0.5000000\u00B0")},
         {QStringLiteral("^SendPlayPosition=")}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        peer.Bytes.clear();
        Server->FollowMediaState(c.State);
        Item()->SendCommandString_Flush(false);
        for (const QString& t : c.Sent)
            EXPECT_TRUE(PumpUntil([&] { return peer.Text().contains(t); }, 1, 2000)) << t.toStdString();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        for (const QString& t : c.NotSent)
            EXPECT_FALSE(peer.Text().contains(t)) << t.toStdString();
    }
}

TEST_F(KTRLANServerTest, CaptureClientIsAnsweredOnItsConnection) {
    ASSERT_TRUE(Server->CaptureConnectServer()->Listen());
    ASSERT_FALSE(Server->FUsedMotionCapturePort.isEmpty());
    TRawPeer capture;
    capture.Connect(uint16_t(Port + 2));
    ASSERT_TRUE(
        PumpUntil([&] { return capture.Text().contains(SrvE(u"^Authentification:505\u00B0||\u00B0")); }, 1));
    EXPECT_TRUE(Server->CaptureServerConnected());
    struct TCase {
        const char* Name;
        QString Sent;
        QString Answer;
    } cases[] = {
        {"ping then interactivity address in one read",
         SrvE(u"^RequestPING\u00B0^RequestInteractivityServerConnectionData\u00B0"),
         SrvE(u"^SendPING=1\u00B0||\u00B0^DeliverInteractivityServerConnectionData=;\u00B0||\u00B0")},
        {"the UDP address of the blob reports", SrvE(u"^RequestMotionCaptureServerConnectionData\u00B0"),
         SrvE(u"^DeliverMotionCaptureServerConnectionData=127.0.0.1;") + Server->FUsedMotionCapturePort +
             SrvE(u"\u00B0||\u00B0")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        capture.Bytes.clear();
        capture.Send(c.Sent);
        EXPECT_TRUE(PumpUntil([&] { return capture.Text().contains(c.Answer); }, 1, 2000))
            << capture.Text().toStdString();
    }
    capture.Send(QStringLiteral("^Nonsense"));
    EXPECT_TRUE(
        PumpUntil([&] { return SrvLogged(QStringLiteral("Received unknown command: [^Nonsense]")); }, 1));
    // The exit order reaches the capture client too.
    capture.Bytes.clear();
    Server->Send_ExitProgram();
    EXPECT_TRUE(PumpUntil([&] { return capture.Text().contains(SrvE(u"^SendExitProgram\u00B0")); }, 1));
    EXPECT_TRUE(SrvLogged(QStringLiteral(" Capture-client ]")));
}

TEST_F(KTRLANServerTest, BlobReportsAreAppliedFrameByFrame) {
    TRawPeer capture;
    capture.Connect(uint16_t(Port + 2));
    ASSERT_TRUE(PumpUntil([&] { return Server->CaptureServerConnected(); }, 1));
    QUdpSocket sender;
    const uint16_t udpPort = uint16_t(Server->FUsedMotionCapturePort.toUInt());
    const auto send = [&](const QString& Text) {
        sender.writeDatagram(nethelp::TextToAnsi(Text), QHostAddress(QStringLiteral("127.0.0.1")), udpPort);
    };
    // Not enabled: the datagram waits in the socket.
    send(SrvE(u"^CaptureMotionData=0;a\u00B0||\u00B0"));
    for (int i = 0; i < 5; ++i) {
        Pump();
        Server->ReceiveAndProcessDataFromMotionCaptureSocket(1);
    }
    EXPECT_TRUE(ServerHost.Capture.isEmpty());
    Server->SetCaptureServerEnabled(true);
    // The socket's own data event drains it as well, with its own frame
    // numbers: only the parameters are compared.
    struct TCase {
        const char* Name;
        QStringList Datagrams;
        QStringList Applied; // parameters
    } cases[] = {
        {"the waiting one", {}, {QStringLiteral("0;a")}},
        {"two in one datagram",
         {SrvE(u"^CaptureMotionData=1;b\u00B0||\u00B0^CaptureMotionData=2;c\u00B0||\u00B0")},
         {QStringLiteral("1;b"), QStringLiteral("2;c")}},
        // Each datagram stands alone: a cut message is dropped and does not
        // hold up the whole one behind it.
        {"a cut message, then a whole one",
         {QStringLiteral("^CaptureMotionData=3;"), SrvE(u"d\u00B0||\u00B0"),
          SrvE(u"^CaptureMotionData=4;e\u00B0||\u00B0")},
         {QStringLiteral("4;e")}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ServerHost.Capture.clear();
        for (const QString& d : c.Datagrams)
            send(d);
        QStringList applied;
        EXPECT_TRUE(PumpUntil(
            [&] {
                Server->ReceiveAndProcessDataFromMotionCaptureSocket(7);
                applied.clear();
                for (const QString& e : std::as_const(ServerHost.Capture))
                    if (e != QLatin1String("begin") && e != QLatin1String("end"))
                        applied << e.mid(e.indexOf(QLatin1Char(' ')) + 1);
                return applied.size() >= c.Applied.size();
            },
            1, 3000));
        EXPECT_EQ(applied, c.Applied);
    }
    EXPECT_TRUE(SrvLogged(QStringLiteral("Received unknown motion capture command(s): [^CaptureMotionData=3;]")));
    EXPECT_TRUE(SrvLogged(SrvE(u"Received unknown motion capture command(s): [d\u00B0||\u00B0]")));
    // Unparsed text beyond 100 characters is logged shortened and dropped.
    send(QString(101, QLatin1Char('x')));
    EXPECT_TRUE(PumpUntil(
        [&] {
            Server->ReceiveAndProcessDataFromMotionCaptureSocket(7);
            return SrvLogged(QStringLiteral("Received unknown motion capture command(s): [") +
                             QString(99, QLatin1Char('x')) + QStringLiteral("...]"));
        },
        1, 3000));
    EXPECT_TRUE(Server->FCaptureServerInputStr.isEmpty());

    // No input for the time-out: the commands run once.
    Server->FCaptureServerTime_TimeOut_Exec = 500;
    Server->FCaptureInputTimeOut_Enabled = true;
    Server->FExecuteOnInputTimeOut = QStringLiteral(".STOP");
    Advance(499);
    Server->IdleAction(ProgramClockMS());
    EXPECT_TRUE(ServerHost.TimeOutCommands.isEmpty());
    for (int i = 0; i < 3; ++i) {
        Advance(200);
        Server->IdleAction(ProgramClockMS());
    }
    EXPECT_EQ(ServerHost.TimeOutCommands, QStringList{QStringLiteral(".STOP")});
}

TEST_F(KTRLANServerTest, SocketsThatCannotOpenAreTriedAgainAfterTheirWaitNotOnEveryPass) {
    struct TCase {
        const char* Name;
        QString BindAddress;
        QString LogPart; // one line per attempt
    } cases[] = {
        {"ports taken by the first server", QStringLiteral("127.0.0.1"),
         QStringLiteral("Server socket ERROR")},
        {"an address that is none", QStringLiteral("256.0.0.1"),
         QStringLiteral("Motion capture socket error")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TKTRLANServerEngine second;
        second.SetHostText(QStringLiteral("10.255.255.2"));
        second.Initialize();
        second.SetBindAddress(c.BindAddress);
        ASSERT_TRUE(second.SetPortText(QString::number(Port)));
        {
            const std::lock_guard<std::mutex> lock(SrvLogLock);
            SrvLog.clear();
        }
        second.SetEnabled(true);
        EXPECT_FALSE(second.CommandServer()->Listen());
        const int first = SrvLogCount(c.LogPart);
        EXPECT_EQ(first, 1);
        for (int i = 0; i < 150; ++i) { // 1.5 s of passes
            Advance(10);
            QCoreApplication::processEvents();
            second.IdleAction(ProgramClockMS());
        }
        EXPECT_EQ(SrvLogCount(c.LogPart), first);
        Advance(5000);
        second.IdleAction(ProgramClockMS());
        EXPECT_EQ(SrvLogCount(c.LogPart), first + 1);
        second.SetEnabled(false);
    }
}

// The server listens on the address of its settings only: loopback until
// the operator names another, every interface only with 0.0.0.0. A second
// loopback address (127.0.0.2) tells the two apart.
TEST_F(KTRLANServerTest, TheServersListenOnlyWhereTheSettingsSay) {
    const struct {
        const char* Name;
        const char* Bind; // nullptr: the default
        bool ReachedElsewhere;
    } rows[] = {
        {"the default", nullptr, false},
        {"an empty setting", "", false},
        {"every interface", "0.0.0.0", true},
    };
    Server->SetEnabled(false);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        TKTRLANServerEngine server;
        server.SetHostText(QStringLiteral("10.255.255.3"));
        server.Initialize();
        if (r.Bind)
            server.SetBindAddress(QString::fromLatin1(r.Bind));
        EXPECT_EQ(server.BindAddress(), QString::fromLatin1(r.Bind && *r.Bind ? r.Bind : "127.0.0.1"));
        // A port found free for this row just before it listens: the tests
        // beside this one take ports of the same range for their own
        // connections while it runs, and may take it in between (another
        // one is tried then).
        uint16_t port = 0;
        for (int attempt = 0; attempt < 5 && !server.CommandServer()->Listen(); ++attempt) {
            server.SetEnabled(false);
            port = SrvFreePortPair();
            ASSERT_NE(port, 0);
            ASSERT_TRUE(server.SetPortText(QString::number(port)));
            server.SetEnabled(true);
        }
        ASSERT_TRUE(server.CommandServer()->Listen());
        for (const char* to : {"127.0.0.1", "127.0.0.2"}) {
            QTcpSocket s;
            s.connectToHost(QHostAddress(QString::fromLatin1(to)), port);
            const bool reached = s.waitForConnected(3000);
            EXPECT_EQ(reached, QLatin1String(to) == QLatin1String("127.0.0.1") || r.ReachedElsewhere) << to;
        }
        server.SetEnabled(false);
    }
}

// Peers that connect and never send a message of the show network get rows
// of their own only up to a bound, and the rows go some time after their
// connections ended; a row the operator enabled stays.
TEST_F(KTRLANServerTest, RowsOfSilentPeersAreBoundedAndExpire) {
    Button_Client_AddKept();
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    for (int i = 0; i < KTRLANServerMaxUnheardRows + 8; ++i) {
        peers.push_back(std::make_unique<QTcpSocket>());
        peers.back()->bind(QHostAddress(QStringLiteral("127.0.3.%1").arg(10 + i)));
        peers.back()->connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), Port);
    }
    // Every peer is either answered with a row or refused.
    ASSERT_TRUE(PumpUntil([&] { return SrvLogged(QStringLiteral("clients that sent nothing yet")); }, 5, 10000));
    EXPECT_LE(Server->DefinedClients()->UnheardRows(), KTRLANServerMaxUnheardRows);
    EXPECT_EQ(SrvLogCount(QStringLiteral("clients that sent nothing yet")), 1) << "logged once for the flood";
    peers.clear();
    ASSERT_TRUE(PumpUntil([&] { return Server->ClientsConnected() == 0; }, 5, 10000));
    // The time counts from when the server let each row's connection go,
    // which can come a pass after the count of connected clients fell.
    ASSERT_TRUE(PumpUntil(
        [&] {
            TKTRLANServerClientsList* rows = Server->DefinedClients();
            for (int i = 0; i < rows->ClientsCount(); ++i)
                if (const TKTRLANServerClientsListItem* row = rows->GetKTRLANServerClientsListItem(i);
                    row && row->Unheard() && !row->Unused())
                    return false;
            return true;
        },
        5, 10000));
    EXPECT_GT(Server->DefinedClients()->UnheardRows(), 0) << "rows go only after a while";
    Advance(KTRLANServerUnheardRowExpiryMS + 2000);
    for (int i = 0; i < 3; ++i)
        Pump();
    EXPECT_EQ(Server->DefinedClients()->UnheardRows(), 0);
    EXPECT_EQ(Server->DefinedClients()->ClientsCount(), 1) << "the operator's row stays";
}

// Peers from ever new addresses that each speak the show network once and
// leave keep their rows only up to a bound: beyond it a new peer is refused
// (logged once) while every row is recent, and takes the place of the row
// gone silent longest (for the time a lost connection is given) once there
// is one. A row the operator set anything on is never dropped: with every
// row the operator's, the peer is refused and the log says why. The
// operator's own row stays throughout.
TEST_F(KTRLANServerTest, RowsOfPeersThatJoinedByThemselvesAreBounded) {
    Button_Client_AddKept();
    // The operator's row names a display PC that is not among the peers.
    Item()->SetHost(QStringLiteral("10.255.255.9"));
    TKTRLANServerClientsList* rows = Server->DefinedClients();
    const auto rowsInUse = [&] {
        int n = 0;
        for (int i = 0; i < rows->ClientsCount(); ++i)
            if (const TKTRLANServerClientsListItem* r = rows->GetKTRLANServerClientsListItem(i);
                r && !r->Unused())
                ++n;
        return n;
    };
    const auto rowOf = [&](int Peer) -> TKTRLANServerClientsListItem* {
        const QString from = QStringLiteral("127.0.%1.%2").arg(4 + Peer / 200).arg(10 + Peer % 200);
        for (int i = 0; i < rows->ClientsCount(); ++i)
            if (TKTRLANServerClientsListItem* r = rows->GetKTRLANServerClientsListItem(i); r && r->Host() == from)
                return r;
        return nullptr;
    };
    int next = 0;
    // Count peers from new addresses connect, each sends one message, and
    // they leave; true once each was answered with a row of its own (or,
    // Refused, each was closed) and the server let them go.
    const auto visit = [&](int Count, bool Refused) {
        std::vector<std::unique_ptr<TRawPeer>> peers;
        for (int i = 0; i < Count; ++i, ++next) {
            peers.push_back(std::make_unique<TRawPeer>());
            const QString from = QStringLiteral("127.0.%1.%2").arg(4 + next / 200).arg(10 + next % 200);
            peers.back()->Socket.bind(QHostAddress(from));
            peers.back()->Connect(Port);
        }
        // Closed without a word of the server.
        const auto closed = [](const std::unique_ptr<TRawPeer>& P) {
            return P->Socket.state() == QAbstractSocket::UnconnectedState && P->Bytes.isEmpty();
        };
        const auto answered = [](const std::unique_ptr<TRawPeer>& P) {
            return P->Text().contains(QStringLiteral("^SendPing=1"));
        };
        std::vector<bool> sent(peers.size(), false);
        const bool settled = PumpUntil(
            [&] {
                for (size_t i = 0; i < peers.size(); ++i)
                    if (!sent[i] && peers[i]->Socket.state() == QAbstractSocket::ConnectedState) {
                        peers[i]->Send(QStringLiteral("^RequestPing=1\u00B0||\u00B0"));
                        sent[i] = true;
                    }
                if (Refused)
                    return std::all_of(peers.begin(), peers.end(), closed);
                return rowsInUse() == Count && std::all_of(peers.begin(), peers.end(), answered);
            },
            5, 10000);
        peers.clear();
        return settled &&
               PumpUntil([&] { return rowsInUse() == 0 && Server->ClientsConnected() == 0; }, 5, 10000);
    };
    // Each visit a little later than the one before: the rows' ages differ.
    while (rows->SelfJoinedRows() < KTRLANServerMaxSelfJoinedRows) {
        ASSERT_TRUE(visit(std::min(8, KTRLANServerMaxSelfJoinedRows - rows->SelfJoinedRows()), false))
            << rows->SelfJoinedRows() << " rows";
        Advance(100);
    }
    EXPECT_EQ(rows->ClientsCount(), KTRLANServerMaxSelfJoinedRows + 1);
    EXPECT_EQ(rows->UnheardRows(), 0);
    // The operator gives the oldest row a delay, and leaves another one's
    // delay as it was.
    ASSERT_NE(rowOf(0), nullptr);
    ASSERT_NE(rowOf(1), nullptr);
    rowOf(0)->OperatorChange([&] { rowOf(0)->SetDelayMS(40); });
    rowOf(1)->OperatorChange([&] { rowOf(1)->SetDelayMS(rowOf(1)->DelayMS()); });
    EXPECT_TRUE(rowOf(0)->SetByOperator());
    EXPECT_FALSE(rowOf(1)->SetByOperator());

    // Every row is recent: the next two peers are refused, logged once.
    ASSERT_TRUE(visit(2, true));
    EXPECT_EQ(rows->SelfJoinedRows(), KTRLANServerMaxSelfJoinedRows);
    EXPECT_EQ(SrvLogCount(QStringLiteral("clients that joined by themselves are listed")), 1);

    // Gone silent long enough: each new peer takes the place of the row
    // gone longest that holds nothing of the operator's; the rest stay.
    Advance(KTRLANServerSilentClientMS + 1000);
    const int firstNew = next;
    ASSERT_TRUE(visit(1, false));
    ASSERT_TRUE(visit(1, false));
    EXPECT_EQ(rows->SelfJoinedRows(), KTRLANServerMaxSelfJoinedRows);
    EXPECT_EQ(SrvLogCount(QStringLiteral("1 row of clients that joined by themselves dropped")), 2);
    EXPECT_EQ(rows->ClientsCount(), KTRLANServerMaxSelfJoinedRows + 1);
    ASSERT_NE(rowOf(0), nullptr) << "the row with the operator's delay went";
    EXPECT_EQ(rowOf(0)->DelayMS(), 40);
    // The two rows gone are of the first visit (the oldest), but not the
    // operator's.
    int firstVisitLeft = 0;
    for (int peer = 1; peer < 8; ++peer)
        firstVisitLeft += rowOf(peer) ? 1 : 0;
    EXPECT_EQ(firstVisitLeft, 5);
    EXPECT_NE(rowOf(firstNew), nullptr);
    EXPECT_NE(rowOf(firstNew + 1), nullptr);
    for (int peer = 8; peer < KTRLANServerMaxSelfJoinedRows; ++peer) {
        EXPECT_NE(rowOf(peer), nullptr) << "a younger row went: peer " << peer;
    }

    // The operator switches every row to fullscreen: no row may go, and a
    // new peer is refused with the reason in the log and the status line.
    for (int i = 0; i < rows->ClientsCount(); ++i)
        if (TKTRLANServerClientsListItem* r = rows->GetKTRLANServerClientsListItem(i))
            r->OperatorChange([&] { r->SetFullscreen(true); });
    EXPECT_EQ(rows->SelfJoinedRowsSetByOperator(), KTRLANServerMaxSelfJoinedRows);
    Advance(KTRLANServerSilentClientMS + 1000);
    ASSERT_TRUE(visit(1, true));
    EXPECT_EQ(rows->ClientsCount(), KTRLANServerMaxSelfJoinedRows + 1);
    const QString why = QString::number(KTRLANServerMaxSelfJoinedRows) +
                        QStringLiteral(" of them hold the operator's settings and stay");
    EXPECT_TRUE(SrvLogged(why));
    EXPECT_TRUE(Server->GetStatusText().contains(why)) << Server->GetStatusText().toStdString();
    EXPECT_EQ(rowOf(0)->DelayMS(), 40);
}

TEST(KTRLANServerClientsList, HeadsClockRateAndDeleteRules) {
    TKTRLANServerClientsList list(nullptr);
    TKTRLANServerClientsListItem* item = list.UpdateOrAddClient(nullptr, false, 0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetHeadsModeDescr(true), QStringLiteral("def."));
    EXPECT_EQ(item->GetHeadsModeDescr(false), QStringLiteral("Default-view (Project)"));
    item->SetHeadsCount(150);
    EXPECT_EQ(item->GetHeadsCount(), 100);
    item->SetHeadsCount(2);
    item->SetHeadsNr(0, 2);
    item->SetHeadsNr(1, 5);
    item->SetHeadsCount(4);
    EXPECT_EQ(item->GetHeadsModeDescr(true), QStringLiteral("2, 5, 0, 0"));
    EXPECT_EQ(item->GetHeadsNr(-1), -1);
    EXPECT_EQ(item->GetHeadsNr(4), -1);
    // Not connected: the rate is stored, neither pushed nor logged.
    item->SetPCClockSpeed(1.5);
    EXPECT_EQ(item->PCClockSpeed(), 1.2);
    EXPECT_EQ(item->FForcePCClockSpeedrate, 0);
    // A text sent without a connection is dropped.
    item->SendCommandString(QStringLiteral("^ReloadObjects\u00B0"));
    EXPECT_TRUE(item->PendingCommandText().isEmpty());
    EXPECT_TRUE(list.Delete(0));
    EXPECT_EQ(list.ClientsCount(), 0);
    EXPECT_FALSE(list.Delete(0));
}

TEST_F(KTRLANServerTest, TheCapturePortAndItsDataAreTheCaptureClientsOnly) {
    EXPECT_EQ(Server->CaptureClientAddress(), QStringLiteral("127.0.0.1"));
    TRawPeer capture;
    capture.Connect(uint16_t(Port + 2));
    ASSERT_TRUE(PumpUntil([&] { return Server->CaptureServerConnected(); }, 1));
    Server->SetCaptureServerEnabled(true);
    QUdpSocket sender;
    const uint16_t udpPort = uint16_t(Server->FUsedMotionCapturePort.toUInt());
    const auto applied = [&] {
        QStringList out;
        Server->ReceiveAndProcessDataFromMotionCaptureSocket(7);
        // The socket's data event drains it too: parameters only.
        for (const QString& e : std::as_const(ServerHost.Capture))
            if (e != QLatin1String("begin") && e != QLatin1String("end"))
                out << e.mid(e.indexOf(QLatin1Char(' ')) + 1);
        return out;
    };
    // Another capture client is configured: this one's data is dropped ...
    Server->SetCaptureClientAddress(QStringLiteral("10.9.8.7"));
    sender.writeDatagram(nethelp::TextToAnsi(SrvE(u"^CaptureMotionData=5;x\u00B0||\u00B0")),
                         QHostAddress(QStringLiteral("127.0.0.1")), udpPort);
    for (int i = 0; i < 20; ++i) {
        Pump();
        EXPECT_TRUE(applied().isEmpty());
    }
    // ... and a new connection from it refused.
    TRawPeer stranger;
    stranger.Connect(uint16_t(Port + 2));
    EXPECT_TRUE(PumpUntil([&] { return SrvLogged(QStringLiteral("is not the capture client (10.9.8.7)")); }, 1));
    EXPECT_FALSE(stranger.Text().contains(QStringLiteral("^Authentification:")));
    // The configured client's data is taken.
    Server->SetCaptureClientAddress(QStringLiteral("127.0.0.1"));
    sender.writeDatagram(nethelp::TextToAnsi(SrvE(u"^CaptureMotionData=6;y\u00B0||\u00B0")),
                         QHostAddress(QStringLiteral("127.0.0.1")), udpPort);
    QStringList got;
    EXPECT_TRUE(PumpUntil(
        [&] {
            got = applied();
            return !got.isEmpty();
        },
        1, 3000));
    EXPECT_EQ(got, QStringList{QStringLiteral("6;y")});
}

// A peer's clock values in its ping answers may be anything: the clock-rate
// measurement holds its differences within 64 bits instead of wrapping.
TEST_F(KTRLANServerTest, ExtremePeerClockValuesInPingAnswersDoNotWrap) {
    TRawPeer peer;
    ConnectRaw(peer);
    const auto answerNextPing = [&](const QString& ClientClock) {
        peer.Bytes.clear();
        // A new ping is asked for 100 ms after the last answer.
        Advance(150);
        QElapsedTimer t;
        t.start();
        while (!peer.Text().contains(QStringLiteral("^RequestPing=")) && t.elapsed() < 5000) {
            Pump();
            if (!peer.Text().contains(QStringLiteral("^RequestPing=")))
                Advance(1);
        }
        ASSERT_TRUE(peer.Text().contains(QStringLiteral("^RequestPing=")));
        // Answered at once: a ping of at most 1 ms is measured.
        peer.Send(QStringLiteral("^SendPing=") + ClientClock + SrvE(u"\u00B0||\u00B0"));
        // The answer is taken when the ping is no longer outstanding.
        t.restart();
        while (Item()->FPingBaseTime != 0 && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        ASSERT_EQ(Item()->FPingBaseTime, 0);
    };
    answerNextPing(QStringLiteral("9223372036854775807"));
    ASSERT_FALSE(Item()->Row().PCClockSpeedrateHint.isEmpty());
    EXPECT_DOUBLE_EQ(Item()->PCClockSpeedrateMeasurement_Speedrate(), 1.0);
    // From the largest clock value to the smallest: no measurable rate.
    answerNextPing(QStringLiteral("-9223372036854775808"));
    EXPECT_DOUBLE_EQ(Item()->PCClockSpeedrateMeasurement_Speedrate(), 1.0);
    EXPECT_TRUE(Item()->Connected());
}

namespace marlith {

// A changed warp or mask file goes in place to each client one of whose
// heads uses it, once per client.
TEST_F(KTRLANServerTest, ChangedWarpAndMaskFilesGoOnlyToClientsWhoseHeadsUseThem) {
    using TPreset = TZRL_MultiAdapterPresentationConfiguration_Preset;
    TPreset preset(nullptr);
    preset.SetAdaptersCount(3);
    // Head 1 blends left and right with the same mask.
    TPreset::THead* h1 = preset.GetAdapterConfig(1);
    h1->Resulting_SoftedgeArea[vsaLeft] = h1->Resulting_SoftedgeArea[vsaRight] = true;
    h1->SoftedgeMaskName[vsaLeft] = h1->SoftedgeMaskName[vsaRight] = QStringLiteral("edge");
    h1->SoftedgeMaskName[vsaTop] = QStringLiteral("unusedside"); // its area is off
    // Head 2: its warp is off; the top soft-edge warp has the same name and
    // is on; the bottom one is off.
    TPreset::THead* h2 = preset.GetAdapterConfig(2);
    h2->WarpEnabled = false;
    h2->WarpName = QStringLiteral("stage");
    h2->SoftedgeMaskWarpEnabled[vsaTop] = true;
    h2->SoftedgeMaskWarpName[vsaTop] = QStringLiteral("stage");
    h2->SoftedgeMaskWarpName[vsaBottom] = QStringLiteral("floor");
    // Head 0 warps with "wall".
    TPreset::THead* h0 = preset.GetAdapterConfig(0);
    h0->WarpEnabled = true;
    h0->WarpName = QStringLiteral("wall");
    ServerHost.Preset = &preset;

    TRawPeer peer;
    ConnectRaw(peer);
    for (int i = 0; i < 5; ++i) {
        Advance(1);
        Pump();
    }
    const auto write = [&](const QString& Name) {
        QFile f(Root.path() + QLatin1Char('/') + Name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("data");
        return f.fileName();
    };
    struct TCase {
        const char* Name;
        std::vector<int> Heads;
        QString File;
        bool Mask;
        int Uploads;
    };
    const TCase cases[] = {
        {"mask used left and right goes once", {1}, write(QStringLiteral("EDGE.KTR_Softedge_mask")), true, 1},
        {"mask of an area the head does not use", {1}, write(QStringLiteral("unusedside.KTR_Softedge_mask")), true, 0},
        {"mask of a head the client does not show", {0, 2}, write(QStringLiteral("edge.KTR_Softedge_mask")), true, 0},
        {"warp of an enabled head warp", {0}, write(QStringLiteral("wall.KTR_Warp")), false, 1},
        {"warp taken as a side's soft-edge warp", {2}, write(QStringLiteral("stage.KTR_Softedge_warp")), false, 1},
        {"soft-edge warp that is off", {2}, write(QStringLiteral("floor.KTR_Softedge_warp")), false, 0},
        {"head number outside the preset", {7}, write(QStringLiteral("wall.KTR_Warp")), false, 0},
        {"two heads using it still once", {0, 0}, write(QStringLiteral("wall.KTR_Warp")), false, 1},
    };
    const QString announce = QStringLiteral("^SendStringFileInPlace=");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Item()->SetHeadsCount(int(c.Heads.size()));
        for (size_t i = 0; i < c.Heads.size(); ++i)
            Item()->SetHeadsNr(int(i), c.Heads[i]);
        peer.Bytes.clear();
        if (c.Mask)
            Server->ForceUpdateSoftedgeMaskFileToClientsUsingIt(c.File);
        else
            Server->ForceUpdateWarpFileToClientsUsingIt(c.File);
        for (int i = 0; i < 20; ++i) {
            Advance(1);
            Pump();
        }
        EXPECT_EQ(peer.Text().count(announce), c.Uploads) << peer.Text().left(300).toStdString();
        if (c.Uploads > 0) {
            peer.Send(SrvE(u"^ReceivedStringFileInPlaceOK\u00B0"));
            ASSERT_TRUE(PumpUntil([&] { return Item()->UploadStringFileOnPrimarySocket_TimeOut == 0; }, 1));
        }
    }

    // Nothing goes while the server does not listen.
    Item()->SetHeadsCount(1);
    Item()->SetHeadsNr(0, 0);
    peer.Bytes.clear();
    Server->SetEnabled(false);
    Server->ForceUpdateWarpFileToClientsUsingIt(Root.path() + QStringLiteral("/wall.KTR_Warp"));
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    EXPECT_FALSE(peer.Text().contains(announce));
}

} // namespace marlith
