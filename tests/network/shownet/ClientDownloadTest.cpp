// Downloads from a scripted server over real loopback sockets: whole files,
// a stalled transfer resumed from the temporary file's size, the server's
// refusals, Escape, a disabled client and names that would leave the
// download folder.

#include "core/Global_Log.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "core/MessageBox.h"
#include "core/SearchPath_Manager.h"
#include "multihead/PresetTestSupport.h"
#include "network/shownet/KTRLANClientHostFake.h"
#include "network/shownet/KTR_LAN_Client.h"
#include "network/shownet/KTR_LAN_ClientDownload.h"
#include "network/shownet/KTR_LAN_ClientInterpreter.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/links/Network_TextHelpers.h"
#include "network/links/SimpleTCP.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace marlith {
namespace {

std::atomic<int64_t> DlClockNs{0};
int64_t DlClockCounter() {
    return DlClockNs.load();
}
void DlAdvance(int64_t MS) {
    DlClockNs += MS * 1'000'000;
}

std::mutex DlLogLock;
QStringList DlLogLines;
void DlLogHook(const QString& Text, bool, const QString&, bool) {
    const std::lock_guard<std::mutex> lock(DlLogLock);
    DlLogLines << Text;
}

std::atomic<int> DlEscapeReads{0}; // Escape reads as down this many more times
int16_t DlKeyHook(int Key) {
    if (Key == 0x1B && DlEscapeReads.load() > 0) {
        --DlEscapeReads;
        return int16_t(0x8000);
    }
    return 0;
}
std::atomic<int> DlAnswer{IDNO};
std::atomic<int> DlQuestions{0};
int DlMessageBoxHook(const QString& Text, const QString&, uint32_t, int) {
    if (Text == QLatin1String("Abort download ?"))
        ++DlQuestions;
    return DlAnswer.load();
}

QByteArray DlBytes(int Size) {
    QByteArray b(Size, Qt::Uninitialized);
    for (int i = 0; i < Size; ++i)
        b[i] = char((i * 131 + 7) ^ (i >> 8));
    return b;
}

// A server of a command and a stream port that serves its files.
struct TDlServer {
    enum TMode { Serve, RefuseFile, BreakInfos };
    TDlServer() {
        for (int tries = 0; tries < 20; ++tries) {
            if (Command.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0) &&
                Stream.listen(QHostAddress(QStringLiteral("127.0.0.1")), Command.serverPort() + 1))
                break;
            Command.close();
        }
        QObject::connect(&Command, &QTcpServer::newConnection, [this] {
            Peer = Command.nextPendingConnection();
            Decoder.Reset();
            QObject::connect(Peer, &QTcpSocket::readyRead, [this, p = Peer] {
                if (p == Peer)
                    Read(Peer->readAll());
            });
        });
        QObject::connect(&Stream, &QTcpServer::newConnection, [this] {
            StreamPeer = Stream.nextPendingConnection();
            QObject::connect(StreamPeer, &QTcpSocket::readyRead, [p = StreamPeer] { p->readAll(); });
        });
    }
    void SendText(const QString& Text) {
        if (Peer) {
            Peer->write(nethelp::TextToUTF16LE(Text));
            Peer->flush();
        }
    }
    void SendBytes(const QByteArray& Bytes) {
        if (StreamPeer) {
            StreamPeer->write(Bytes);
            StreamPeer->flush();
        }
    }
    void Read(const QByteArray& Bytes) {
        Input += Decoder.Decode(Bytes);
        QString p;
        for (;;) {
            TKTR_LANConnectionManager::DeleteForeigenCharsFromInputStr(Input);
            if (TKTR_LANConnectionManager::ExtractCommandString(QStringLiteral("^RequestFile="), Input, p, true)) {
                Requests << QStringLiteral("File ") + p;
                Current = TKTR_LANConnectionManager::AdjustFileNameFromKTRNETPath(p);
                if (Mode == RefuseFile || !Files.count(Current)) {
                    SendText(QStringLiteral("^SendFileBREAK°"));
                    continue;
                }
                SendText(QStringLiteral("^SendFile=%1;").arg(Files[Current].size()) + Current +
                         KTRNETEndTag());
            } else if (TKTR_LANConnectionManager::ExtractCommandString(QStringLiteral("^RequestFileFrom="), Input,
                                                                       p, true)) {
                Requests << QStringLiteral("From ") + p;
                const qint64 pos = TKTR_LANConnectionManager::ExtractToNextSpacer(p).toLongLong();
                SendText(QStringLiteral("^SendFileFrom=%1;").arg(pos) + Current + KTRNETEndTag());
                SendBytes(Files[Current].mid(pos));
            } else if (TKTR_LANConnectionManager::ExtractCommandString(QStringLiteral("^RequestFileInfos="), Input,
                                                                       p, true)) {
                Requests << QStringLiteral("Infos ") + p;
                if (Mode == BreakInfos) {
                    SendText(QStringLiteral("^DeliverFileInfosBREAK:no°||°"));
                    continue;
                }
                const QString name = TKTR_LANConnectionManager::AdjustFileNameFromKTRNETPath(p);
                SendText(QStringLiteral("^DeliverFileInfos=%1;%2;").arg(Files[name].size()).arg(InfoTime) + name +
                         KTRNETEndTag());
            } else if (TKTR_LANConnectionManager::ExtractCommandString(QStringLiteral("^SendFileSTART°"), Input, p,
                                                                       false)) {
                const QByteArray& b = Files[Current];
                SendBytes(StallAt > 0 ? b.left(StallAt) : b);
                StallAt = 0;
            } else if (Input.startsWith(QLatin1Char('^'))) {
                const qsizetype end = Input.indexOf(QStringLiteral("°"), 1);
                if (end < 0)
                    return;
                const qsizetype tag = Input.indexOf(KTRNETEndTag());
                const qsizetype cut = (tag >= 0 && tag <= end) ? tag + KTRNETEndTag().size() : end + 1;
                Requests << Input.left(cut);
                Input.remove(0, cut);
            } else
                return;
        }
    }

    QTcpServer Command, Stream;
    QTcpSocket* Peer = nullptr;
    QTcpSocket* StreamPeer = nullptr;
    nethelp::TUTF16LEStreamDecoder Decoder;
    QString Input;
    QStringList Requests;
    std::map<QString, QByteArray> Files;
    QString Current;
    qint64 StallAt = 0;
    int64_t InfoTime = 0;
    TMode Mode = Serve;
};

class KTRLANClientDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureProgramClock();
        DlClockNs = THighPerformanceTimer::ReadCounter() + 1'000'000'000LL;
        SetCounterSourceForTesting(&DlClockCounter);
        FOldHook = GetLogHook();
        DlLogLines.clear();
        SetLogHook(&DlLogHook);
        SetAsyncKeyStateHook(&DlKeyHook);
        SetMessageBoxHook(&DlMessageBoxHook);
        DlEscapeReads = 0;
        DlQuestions = 0;
        ASSERT_TRUE(Root.isValid());
        Client = std::make_unique<TKTRLANClientEngine>();
        Client->SetHost(&HostFake);
        Interpreter = std::make_unique<TKTRLANClientInterpreter>(*Client, nullptr);
        Interpreter->Install();
        Download = std::make_unique<TKTRLANClientDownload>(*Client, *Interpreter);
        Download->Install();
        // Waiting advances the injected clock and lets the sockets work.
        Download->SetWaitProc([](int MS) {
            DlAdvance(MS);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        });
    }
    void TearDown() override {
        Download.reset();
        Interpreter.reset();
        Client.reset();
        SetAsyncKeyStateHook(nullptr);
        SetMessageBoxHook(nullptr);
        SetLogHook(FOldHook);
        SetCounterSourceForTesting(nullptr);
    }
    void Pass() {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        Client->IdleAction(ProgramClockMS());
    }
    // Enabled, both sockets up and connected for more than 3 s.
    void Connect(TDlServer& Server) {
        for (int i = 0; i < 6; ++i)
            Pass();
        ASSERT_TRUE(Client->Initialized());
        SetKTRNET_ClientProjectsPath(DownloadFolder());
        Client->SetHostText(QStringLiteral("127.0.0.1"));
        Client->SetPortText(QString::number(Server.Command.serverPort()));
        Client->ApplyPort();
        Client->SetEnabled(true);
        for (int i = 0; i < 4000 && !(Client->IsConnectedAndInSlaveModeAndNotDisabledByServer() &&
                                       Client->StreamSocket()->Connected() && Server.StreamPeer);
             ++i) {
            Pass();
            DlAdvance(5);
        }
        ASSERT_TRUE(Client->IsConnectedAndInSlaveModeAndNotDisabledByServer());
        ASSERT_TRUE(Client->StreamSocket()->Connected());
    }
    QString DownloadFolder() const { return Root.path() + QStringLiteral("/dl/"); }
    QString LocalOf(const QString& ServerName) const {
        return TKTR_LANConnectionManager::AdjustFileNameToKTRNETPath(ServerName, true, true);
    }
    static QByteArray Read(const QString& Name) {
        QFile f(Name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static bool Logged(const QString& Part) {
        const std::lock_guard<std::mutex> lock(DlLogLock);
        for (const QString& l : DlLogLines)
            if (l.contains(Part))
                return true;
        return false;
    }
    // Every file below Root.
    QStringList Walk() const {
        QStringList out;
        QDirIterator it(Root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next();
        out.sort();
        return out;
    }

    QTemporaryDir Root;
    test::TKTRLANClientHostFake HostFake;
    std::unique_ptr<TKTRLANClientEngine> Client;
    std::unique_ptr<TKTRLANClientInterpreter> Interpreter;
    std::unique_ptr<TKTRLANClientDownload> Download;
    TLogHookProc FOldHook = nullptr;
};

TEST_F(KTRLANClientDownloadTest, FilesArriveByteIdenticalAndAStallResumesFromTheTemporarySize) {
    TDlServer server;
    struct TCase {
        const char* Name;
        int Size;
        qint64 StallAt;
    };
    const TCase cases[] = {
        {"/Show/one.bin", 1, 0},
        {"/Show/mib.bin", 1024 * 1024, 0},
        {"/Show/odd.bin", 77777, 0},
        {"/Show/stall.bin", 300001, 120000},
    };
    Connect(server);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = QString::fromLatin1(c.Name);
        server.Files[name] = DlBytes(c.Size);
        server.StallAt = c.StallAt;
        server.Requests.clear();
        QString local = LocalOf(name);
        ASSERT_FALSE(local.isEmpty());
        EXPECT_TRUE(Download->ReceiveFileFromServer(local, 10000, true, false));
        EXPECT_EQ(local, LocalOf(name));
        EXPECT_EQ(Read(local), server.Files[name]);
        EXPECT_FALSE(QFile::exists(TKTRLANClientDownload::DownloadTempFileName()));
        if (c.StallAt > 0) {
            const QString resume = QStringLiteral("From %1;").arg(c.StallAt) + local;
            EXPECT_TRUE(server.Requests.contains(resume)) << server.Requests.join(QLatin1Char('|')).toStdString();
        }
    }
}

TEST_F(KTRLANClientDownloadTest, AnswersWithoutTransfer) {
    TDlServer server;
    Connect(server);
    const QString name = QStringLiteral("/Show/current.bin");
    server.Files[name] = DlBytes(10);
    QString local = LocalOf(name);
    {
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(server.Files[name]);
    }
    // The local copy is current: true without a transfer.
    server.InfoTime = 1;
    EXPECT_TRUE(Download->ReceiveFileFromServer(local, 10000, false, false));
    EXPECT_TRUE(server.Requests.filter(QStringLiteral("File ")).isEmpty());

    // The server refuses: false, unless the caller passes its default.
    server.Mode = TDlServer::RefuseFile;
    QString missing = LocalOf(QStringLiteral("/Show/missing.bin"));
    EXPECT_FALSE(Download->ReceiveFileFromServer(missing, 10000, true, false));
    EXPECT_TRUE(Logged(QStringLiteral("Receive file form server FAILED (File not found)")));
    EXPECT_TRUE(Download->ReceiveFileFromServer(missing, 10000, true, true));
    server.Mode = TDlServer::BreakInfos;
    EXPECT_FALSE(Download->ReceiveFileFromServer(missing, 10000, false, false));

    // A second call while a server download is announced is refused.
    Interpreter->FDownloadFileInProgress = true;
    EXPECT_FALSE(Download->ReceiveFileFromServer(local, 10000, true, false));
    Interpreter->FDownloadFileInProgress = false;
}

TEST_F(KTRLANClientDownloadTest, EscapeAsksAndOnlyYesAborts) {
    TDlServer server;
    Connect(server);
    const QString name = QStringLiteral("/Show/esc.bin");
    server.Files[name] = DlBytes(5000);
    server.StallAt = 2000; // the transfer waits, so Escape is read while it runs
    QString local = LocalOf(name);
    DlAnswer = IDNO;
    DlEscapeReads = 3;
    EXPECT_TRUE(Download->ReceiveFileFromServer(local, 10000, true, false));
    EXPECT_GE(DlQuestions.load(), 1);
    EXPECT_EQ(Read(local), server.Files[name]);

    QFile::remove(local);
    server.StallAt = 2000;
    DlAnswer = IDYES;
    DlEscapeReads = 1000000;
    EXPECT_FALSE(Download->ReceiveFileFromServer(local, 10000, true, false));
    EXPECT_FALSE(QFile::exists(local));
    DlEscapeReads = 0;
}

TEST_F(KTRLANClientDownloadTest, DisabledClientAnswersFromTheDisk) {
    TDlServer server;
    for (int i = 0; i < 6; ++i)
        Pass();
    SetKTRNET_ClientProjectsPath(DownloadFolder());
    QString local = LocalOf(QStringLiteral("/Show/here.bin"));
    QString absent = LocalOf(QStringLiteral("/Show/absent.bin"));
    {
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    EXPECT_TRUE(Download->ReceiveFileFromServer(local, 10000, true, false));
    EXPECT_FALSE(Download->ReceiveFileFromServer(absent, 10000, true, false));
    EXPECT_EQ(server.Peer, nullptr);
}

TEST_F(KTRLANClientDownloadTest, SearchFetchesMissingFilesFromTheServer) {
    TDlServer server;
    Connect(server);
    TSearchPathManager search([] { return ProgramClockMS(); });
    TSearchPathHooks hooks;
    AddKTRNETSearchHooks(hooks, [this] { return Download.get(); });
    search.SetHooks(hooks);

    const QString wanted = QStringLiteral("/Show/wanted.bin");
    server.Files[wanted] = DlBytes(4321);
    QString name = wanted;
    EXPECT_TRUE(search.SearchFile(name, false, false, false, true));
    EXPECT_EQ(name, LocalOf(wanted));
    EXPECT_EQ(Read(name), server.Files[wanted]);

    // Not got: false, nothing left behind.
    server.Mode = TDlServer::BreakInfos;
    name = QStringLiteral("/Show/gone.bin");
    EXPECT_FALSE(search.SearchFile(name, false, false, false, true));
    EXPECT_FALSE(QFile::exists(LocalOf(QStringLiteral("/Show/gone.bin"))));

    // A name the mapping refuses is neither searched nor asked for.
    server.Mode = TDlServer::Serve;
    server.Requests.clear();
    name = QStringLiteral("/Show/../../../escape.bin");
    EXPECT_FALSE(search.SearchFile(name, false, false, false, true));
    EXPECT_TRUE(server.Requests.isEmpty()) << server.Requests.join(QLatin1Char('|')).toStdString();
}

TEST_F(KTRLANClientDownloadTest, HeadConfigurationIsRememberedOnlyWhenApplied) {
    test::TShowModelScope showModel;
    test::ClearPresetFolder();
    TZRL_MultiAdapterPresentationConfiguration_Preset_Manager presets(nullptr, true, QString());
    HostFake.PresetManager = &presets;
    TDlServer server;
    Connect(server);

    TZRL_MultiAdapterPresentationConfiguration_Preset source(nullptr);
    const QString text = QStringLiteral("#Name:(Head 1) of Wall#NumHeads:0#") + source.PresetMainConfigToString() +
                         QLatin1Char(']');
    auto deliver = [&](const QString& Text) {
        Client->ChangeMultiheadConfig = false;
        server.SendText(QStringLiteral("^SendHeadConfig=[") + Text + KTRNETEndTag());
        for (int i = 0; i < 200 && !Client->ChangeMultiheadConfig &&
                        Client->Actual_MultiheadConfigurationString != Text;
             ++i)
            Pass();
        for (int i = 0; i < 20; ++i)
            Pass();
    };
    deliver(text);
    EXPECT_EQ(Client->Actual_MultiheadConfigurationString, text);
    EXPECT_FALSE(Client->ChangeMultiheadConfig);
    EXPECT_TRUE(HostFake.Calls.contains(QStringLiteral("Multihead 0")));
    EXPECT_TRUE(Logged(QStringLiteral("Updating Multihead configuration OK")));

    // A text the manager cannot read is forgotten, so the server's next one
    // is applied again.
    const QString broken = QString(text).replace(QStringLiteral("#NumHeads:0#"), QStringLiteral("#NumHeads:x#"));
    deliver(broken);
    EXPECT_TRUE(Client->Actual_MultiheadConfigurationString.isEmpty());
    EXPECT_TRUE(Logged(QStringLiteral("Updating Multihead configuration FAILED")));
    HostFake.PresetManager = nullptr;
}

TEST_F(KTRLANClientDownloadTest, ServerNamesNeverLeaveTheDownloadFolder) {
    TDlServer server;
    Connect(server);
    const QStringList before = Walk();
    const char* names[] = {"../../escape.bin", "/Show/../../../escape.bin", "C:\\..\\..\\escape.bin",
                           "/Show/", "https://host/x.bin"};
    for (const char* n : names) {
        SCOPED_TRACE(n);
        DlLogLines.clear();
        server.SendText(QStringLiteral("^SendFile=4;") + QString::fromLatin1(n) + KTRNETEndTag());
        server.Requests.clear();
        for (int i = 0; i < 200 && !server.Requests.contains(QStringLiteral("^SendFileBREAK°")); ++i)
            Pass();
        EXPECT_TRUE(server.Requests.contains(QStringLiteral("^SendFileBREAK°")));
        EXPECT_FALSE(Interpreter->FDownloadFileInProgress);
        server.SendBytes("abcd");
        for (int i = 0; i < 20; ++i)
            Pass();
        EXPECT_TRUE(Logged(QStringLiteral("Download refused")));
    }
    EXPECT_EQ(Walk(), before);
    EXPECT_FALSE(QFile::exists(Root.path() + QStringLiteral("/escape.bin")));
}

TEST(KTRLANClientDownloadMove, ReplacesTheTargetOrLeavesItAsItWas) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString temp = dir.path() + QStringLiteral("/t.tmp");
    const QString target = dir.path() + QStringLiteral("/sub/target.bin");
    QDir().mkpath(dir.path() + QStringLiteral("/sub"));
    auto write = [](const QString& Name, const QByteArray& Bytes) {
        QFile f(Name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
    };
    write(target, "old");
    write(temp, "new bytes");
    int attempts = 0;
    EXPECT_TRUE(TKTRLANClientDownload::LocalMoveTempFileToDownloadFile(temp, target, attempts));
    EXPECT_FALSE(QFile::exists(temp));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("new bytes"));
    f.close();
    // A temporary file that cannot be moved leaves the old target whole.
    EXPECT_FALSE(TKTRLANClientDownload::LocalMoveTempFileToDownloadFile(temp, target, attempts));
    EXPECT_GT(attempts, 1);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("new bytes"));
}

TEST_F(KTRLANClientDownloadTest, AServerThatIsGoneCostsNoMoreThanTheTimeOut) {
    auto server = std::make_unique<TDlServer>();
    Connect(*server);
    // The server ends: its peers and its ports go.
    server.reset();
    for (const bool force : {true, false}) {
        SCOPED_TRACE(force ? "file" : "file infos");
        QString missing = LocalOf(QStringLiteral("/Show/missing.bin"));
        const int64_t before = ProgramClockMS();
        EXPECT_FALSE(Download->ReceiveFileFromServer(missing, 3000, force, false));
        const int64_t waited = ProgramClockMS() - before;
        EXPECT_GE(waited, 0);
        EXPECT_LE(waited, 3000 + 600); // one wait step beyond the deadline at most
        EXPECT_FALSE(QFileInfo::exists(missing));
    }
}

} // namespace
} // namespace marlith
