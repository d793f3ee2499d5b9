// Downloads from a scripted server over real loopback sockets: whole files,
// a stalled transfer resumed from the temporary file's size, the server's
// refusals, Escape, a disabled client and names that would leave the
// download folder.

#include "core/Global_Log.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "core/MessageBox.h"
#include "core/SearchPath_Manager.h"
#include "multihead/PresetTestSupport.h"
#include "network/shownet/KTRLANClientHostFake.h"
#include "network/shownet/ScriptedShowServer.h"
#include "network/shownet/KTR_LAN_Client.h"
#include "network/shownet/KTR_LAN_ClientDownload.h"
#include "network/shownet/KTR_LAN_ClientInterpreter.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/links/Network_TextHelpers.h"
#include "network/links/SimpleTCP.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace marlith {
namespace {

// Counts nanoseconds and moves only through DlAdvance once SetUp has set it, so the client's
// time-outs pass as fast as a test lets them.
std::atomic<int64_t> DlClockNs{0};
int64_t DlClockCounter() {
    return DlClockNs.load();
}
void DlAdvance(int64_t MS) {
    DlClockNs += MS * 1'000'000;
}

// DlLogHook and Logged both take it, so a line logged from another thread cannot change the list
// while it is searched.
std::mutex DlLogLock;
QStringList DlLogLines;
void DlLogHook(const QString& Text, bool, const QString&, bool) {
    const std::lock_guard<std::mutex> lock(DlLogLock);
    DlLogLines << Text;
}

std::atomic<int> DlEscapeReads{0}; // Escape reads as down this many more times
// Plays the system's key state, where the high bit 0x8000 means down. Each read that answers down
// uses up one of DlEscapeReads, so the key comes up by itself after that many reads. Other keys
// are always up.
int16_t DlKeyHook(int Key) {
    if (Key == 0x1B && DlEscapeReads.load() > 0) {
        --DlEscapeReads;
        return int16_t(0x8000);
    }
    return 0;
}
std::atomic<int> DlAnswer{IDNO};
std::atomic<int> DlQuestions{0};
// Each box gets the answer in DlAnswer without a dialog, but only the abort question is counted,
// so another box cannot make the Escape test pass.
int DlMessageBoxHook(const QString& Text, const QString&, uint32_t, int) {
    if (Text == QLatin1String("Abort download ?"))
        ++DlQuestions;
    return DlAnswer.load();
}

// A pattern that shows misplaced data. i * 131 + 7 alone repeats every 256 bytes; the xor with i
// >> 8 makes neighbouring blocks differ: byte 0 is 7 ^ 0 = 7, byte 256 is 7 ^ 1 = 6. A shorter
// result is the beginning of a longer one.
QByteArray DlBytes(int Size) {
    QByteArray b(Size, Qt::Uninitialized);
    for (int i = 0; i < Size; ++i)
        b[i] = char((i * 131 + 7) ^ (i >> 8));
    return b;
}

using TDlServer = test::TScriptedShowServer;

// Runs the client engine, its interpreter and its download part against a scripted server. Socket
// events are delivered in Pass or, while ReceiveFileFromServer blocks, in the wait procedure set
// here, so a test decides when the client gets on.
class KTRLANClientDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureProgramClock();
        // Starts 1 s ahead of the real counter, so that the program clock does not run backwards
        // when the source is switched on the next line.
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
        // The interpreter takes a reference to the client, and the download takes references to
        // both. They are therefore built in this order and destroyed in reverse by TearDown.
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
    // The clock is not moved here; loops that need time to pass call DlAdvance themselves.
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
        // At most 4000 passes of 5 ms, which is 20 s of program clock. The loop also waits for the
        // server's StreamPeer, because the client's side of a connection can be up before the
        // server has accepted it.
        for (int i = 0; i < 4000 && !(Client->IsConnectedAndInSlaveModeAndNotDisabledByServer() &&
                                       Client->StreamSocket()->Connected() && Server.StreamPeer);
             ++i) {
            Pass();
            DlAdvance(5);
        }
        ASSERT_TRUE(Client->IsConnectedAndInSlaveModeAndNotDisabledByServer());
        ASSERT_TRUE(Client->StreamSocket()->Connected());
    }
    // Idle passes (the program clock 1 ms further each) until Done holds or
    // MS milliseconds of real time passed.
    bool PassUntil(const std::function<bool()>& Done, int MS = 10000) {
        QElapsedTimer t;
        t.start();
        // The limit is real time because the sockets are real. The clock moves 1 ms for a pass
        // that sleeps at least 1 ms, so it does not run ahead of real time and bring the client's
        // time-outs early.
        while (!Done()) {
            if (t.elapsed() > MS)
                return false;
            Pass();
            DlAdvance(1);
            QThread::msleep(1);
        }
        return true;
    }
    // The waits a completed download leaves for the next request end now
    // (rather than by advancing the clock, which would let the command
    // connection of the silent scripted server time out).
    void ForgetRequestTimes() {
        Download->FDownloadFileNextTimeToRequestFromPos = 0;
        Download->ClientToServerRequestInProgress_TimeOut = 0;
        Interpreter->FDownloadFileTransferTimeOut = 0;
    }
    // Connected, and the server identified (the client's file step runs).
    void ConnectIdentified(TDlServer& Server) {
        Connect(Server);
        Server.Identify();
        ASSERT_TRUE(PassUntil([&] { return Client->Identified(); }));
    }
    QString DownloadFolder() const { return Root.path() + QStringLiteral("/dl/"); }
    QString LocalOf(const QString& ServerName) const {
        // The result lies below the projects path. Connect sets that path; a test without Connect
        // sets it itself before asking.
        return TKTR_LANConnectionManager::AdjustFileNameToKTRNETPath(ServerName, true, true);
    }
    static QByteArray Read(const QString& Name) {
        // A missing file and an empty one both give an empty array; a test that must tell them
        // apart asks QFile::exists.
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
        // The iterator promises no order; sorting lets two walks be compared with ==.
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
        // 0 means no stall. Otherwise the server stops after that many bytes, and the client has
        // to ask for the rest.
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
        // The third argument asks for the file without comparing the file infos first; the fourth
        // is the answer to give when the server refuses.
        EXPECT_TRUE(Download->ReceiveFileFromServer(local, 10000, true, false));
        EXPECT_EQ(local, LocalOf(name));
        EXPECT_EQ(Read(local), server.Files[name]);
        EXPECT_FALSE(QFile::exists(TKTRLANClientDownload::DownloadTempFileName()));
        if (c.StallAt > 0) {
            // For the last row the request must read "From 120000;" and the local name: the client
            // goes on at the size its temporary file has reached and does not start at 0 again.
            const QString resume = QStringLiteral("From %1;").arg(c.StallAt) + local;
            EXPECT_TRUE(server.Requests.contains(resume)) << server.Requests.join(QLatin1Char('|')).toStdString();
        }
    }
}

// A size beyond the client's setting or its download folder's free space is
// refused before anything is written.
TEST_F(KTRLANClientDownloadTest, AnnouncedSizesBeyondTheLimitOrTheFreeSpaceAreRefused) {
    TDlServer server;
    Connect(server);
    // The file itself has only 1000 bytes; the announced size is what counts. 2 << 20 is 2 MiB
    // against a limit of 1 MiB. 1 << 52 is 4 PiB but below the second limit of 1 << 62, so that
    // row gets past the limit and fails on the free space.
    const struct {
        const char* Name;
        qint64 Announced;
        int64_t Limit;
        const char* Why;
    } rows[] = {
        {"above the setting", 2 << 20, 1 << 20, "above the limit of 1 MB"},
        {"above the free space", qint64(1) << 52, int64_t(1) << 62, " MB free): "},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        const QString name = QStringLiteral("/Show/huge.bin");
        server.Files[name] = DlBytes(1000);
        server.AnnouncedSize = r.Announced;
        Client->FMaxDownloadBytes = r.Limit;
        QString local = LocalOf(name);
        EXPECT_FALSE(Download->ReceiveFileFromServer(local, 3000, true, false));
        EXPECT_TRUE(Logged(QStringLiteral("Download refused (%1 bytes announced, ").arg(r.Announced)));
        EXPECT_TRUE(Logged(QLatin1String(r.Why)));
        EXPECT_FALSE(QFile::exists(TKTRLANClientDownload::DownloadTempFileName()));
        EXPECT_FALSE(QFile::exists(local));
        // The times the first row leaves behind must not hold back the second row's request.
        ForgetRequestTimes();
    }
}

// Data that trickles in makes no progress: the download is given up after
// its time-out all the same, while bytes still come, and the program is
// free again.
TEST_F(KTRLANClientDownloadTest, ATrickleOfDataDoesNotHoldTheDownloadOpen) {
    TDlServer server;
    Connect(server);
    const QString name = QStringLiteral("/Show/trickle.bin");
    server.Files[name] = DlBytes(1 << 20);
    // Far less than makes progress, and more than the server sends before
    // the download should be given up.
    server.Trickle = 30000;
    server.TricklePaced = true;
    // Each wait of the transfer is 10 ms of the clock, one dispatch of the
    // sockets' events and at most one byte of the trickle: 3000 passes to
    // the give-up rather than 30000 passes, each of which the trickle's
    // round trips would keep busy for the whole of the event loop's time
    // slice.
    // A download held open is cancelled a while after it should have been
    // given up, so that the test fails rather than waits for the trickle's
    // end.
    int64_t lastByteAt = 0;
    int lastSent = 0;
    const int64_t start = DlClockNs.load();
    Download->SetWaitProc([&](int MS) {
        DlAdvance(std::max(MS, 10));
        // 45 s lie beyond the 35 s allowed below, so a download ended by this cancel still fails
        // the test.
        if (DlClockNs.load() - start > 45'000'000'000LL)
            Download->FCancelDownload = true;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        server.TrickleStep();
        // Notes when the last byte went out, for the check that data was still coming when the
        // download was given up.
        if (server.TrickleSent != lastSent) {
            lastSent = server.TrickleSent;
            lastByteAt = DlClockNs.load();
        }
    });
    QString local = LocalOf(name);
    EXPECT_FALSE(Download->ReceiveFileFromServer(local, 3000, true, false));
    const int64_t end = DlClockNs.load();
    EXPECT_TRUE(Logged(QStringLiteral("Download given up (no progress for 30000 ms)")));
    // Given up once the stall time passed, not held open by the trickle ...
    EXPECT_LT(end - start, 35'000'000'000LL);
    // ... which still went on then.
    EXPECT_GT(lastByteAt, end - 1'000'000'000LL);
    EXPECT_FALSE(Client->ReceiveFileFromServer_InProgress);
    // A call made while this flag is set is refused, so a flag left behind would block later
    // downloads.
    EXPECT_FALSE(Interpreter->FDownloadFileInProgress);
    EXPECT_FALSE(QFile::exists(local));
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
    // A server time of 1 is far older than the file just written, so the infos alone settle the
    // matter. The third argument is false here, because with true the file would be fetched in any
    // case.
    EXPECT_TRUE(Download->ReceiveFileFromServer(local, 10000, false, false));
    EXPECT_TRUE(server.Requests.filter(QStringLiteral("File ")).isEmpty());

    // The server refuses: false, unless the caller passes its default.
    server.Mode = TDlServer::RefuseFile;
    QString missing = LocalOf(QStringLiteral("/Show/missing.bin"));
    EXPECT_FALSE(Download->ReceiveFileFromServer(missing, 10000, true, false));
    EXPECT_TRUE(Logged(QStringLiteral("Receive file form server FAILED (File not found)")));
    // The same refusal with the caller's default set to true: the answer is true although no file
    // arrived. Code that passes true cannot take the answer as proof of a file.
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
    // Escape is down for three reads and the answer is No: the question appears at least once, and
    // the file still arrives whole.
    DlEscapeReads = 3;
    EXPECT_TRUE(Download->ReceiveFileFromServer(local, 10000, true, false));
    EXPECT_GE(DlQuestions.load(), 1);
    EXPECT_EQ(Read(local), server.Files[name]);

    // Removed so that the file's absence at the end can only mean that the second download was
    // aborted.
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
    // The client gets its idle passes but is neither enabled nor connected. Its answer is then
    // just whether the local file exists, and the server sees no connection.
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
    // The search rewrites name: the server's name goes in, and the local path of the fetched file
    // comes out.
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
    // presets lives only in the test body while HostFake belongs to the fixture, so the pointer is
    // cleared again at the end.
    HostFake.PresetManager = &presets;
    TDlServer server;
    Connect(server);

    TZRL_MultiAdapterPresentationConfiguration_Preset source(nullptr);
    const QString text = QStringLiteral("#Name:(Head 1) of Wall#NumHeads:0#") + source.PresetMainConfigToString() +
                         QLatin1Char(']');
    auto deliver = [&](const QString& Text) {
        Client->ChangeMultiheadConfig = false;
        server.SendText(QStringLiteral("^SendHeadConfig=[") + Text + KTRNETEndTag());
        // Ends as soon as the text was taken over or a change is flagged, at the latest after 200
        // passes. The 20 passes after it let a flagged change be carried out, so the checks see
        // the final state.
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
    // Names that climb at once, after a valid start, and with backslashes behind a drive letter;
    // then a folder without a file name, and a web address.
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
        // The four announced bytes come although the client broke off. They must not end up in a
        // file, which the walk at the end would show.
        server.SendBytes("abcd");
        for (int i = 0; i < 20; ++i)
            Pass();
        EXPECT_TRUE(Logged(QStringLiteral("Download refused")));
    }
    EXPECT_EQ(Walk(), before);
    EXPECT_FALSE(QFile::exists(Root.path() + QStringLiteral("/escape.bin")));
}

// Needs no client, as the move is a static function. The first call replaces an existing target.
// After it the temporary file is gone, so the second call has nothing to move and must fail
// without touching the target.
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
    // More than 1 because a move that fails is tried again before it is given up.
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
        // Measured on the program clock, which moves here only in the wait procedure, so the
        // difference is the sum of the download's own waits.
        const int64_t before = ProgramClockMS();
        EXPECT_FALSE(Download->ReceiveFileFromServer(missing, 3000, force, false));
        const int64_t waited = ProgramClockMS() - before;
        EXPECT_LE(waited, 3000 + 600); // one wait step beyond the deadline at most
        EXPECT_FALSE(QFileInfo::exists(missing));
    }
}

// A FILETIME (100-ns units since 1601, UTC) for a date-time, and back.
int64_t DlFileTime(const QDateTime& T) {
    // toMSecsSinceEpoch counts from 1970. One millisecond has 10000 units, and the constant is the
    // time from 1601 to 1970. One second after the start of 1970 gives 10000000 +
    // 116444736000000000 = 116444736010000000.
    return T.toMSecsSinceEpoch() * 10000 + 116444736000000000LL;
}

TEST_F(KTRLANClientDownloadTest, TheServersProjectIsConfirmedOpenedOrFetched) {
    TDlServer server;
    ConnectIdentified(server);
    const QString serverName = QStringLiteral("/Show/Gala.KTR_Project_Quovanta_Veldt");
    server.Files[serverName] = DlBytes(300);
    const QString local = LocalOf(serverName);
    ASSERT_FALSE(local.isEmpty());
    // An hour back, so that the local file's time in the rows marked Newer, 60 s later, still lies
    // in the past.
    const QDateTime serverTime = QDateTime::currentDateTimeUtc().addSecs(-3600);
    const int64_t stamp = 133000000000000000LL;
    enum TLocal { Missing, Older, Newer };
    struct TCase {
        const char* What;
        const char* Text; // nullptr: the server's project
        TLocal Local;
        bool Loaded;
        int64_t LoadedStamp;
        bool Downloads;
        bool Opens;
        const char* LogLine;
    };
    // With the project loaded its stamp decides: an equal one means nothing to do, another one
    // means fetch, even though the local file is newer. Without a loaded project the file times
    // decide: an older or missing file is fetched before it is opened, a newer one is opened as it
    // is.
    const TCase cases[] = {
        {"the server has no project", "0;0;", Missing, false, 0, false, false, nullptr},
        {"the loaded project is the server's version", nullptr, Newer, true, stamp, false, false, nullptr},
        {"the loaded project is another version", nullptr, Newer, true, stamp - 1, true, true,
         "Downloading new project from server:  Server-Version: "},
        {"the local file is older", nullptr, Older, false, 0, true, true,
         "Downloading new project from server (no version info):  Server-file time: "},
        {"the local file is current", nullptr, Newer, false, 0, false, true, nullptr},
        {"no local file", nullptr, Missing, false, 0, true, true, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        ForgetRequestTimes();
        QFile::remove(local);
        if (c.Local != Missing) {
            QFile f(local);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(DlBytes(100));
            f.close();
            // Opened again only to set the time. The writing was finished and closed before, so it
            // cannot move the modification time afterwards.
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(serverTime.addSecs(c.Local == Older ? -60 : 60),
                                      QFileDevice::FileModificationTime));
        }
        HostFake.Calls.clear();
        HostFake.Opened.clear();
        HostFake.ProjectFile = c.Loaded ? local : QString();
        if (c.Loaded)
            HostFake.Opened << local;
        HostFake.Stamp = c.LoadedStamp;
        // Takes back what the previous row left in the client, so that each row is checked as if
        // it were the first.
        Interpreter->FProjectNameCheckedForUpdateStatus = false;
        Download->FLastSuccessfulDownloadedFileName.clear();
        server.Requests.clear();
        DlLogLines.clear();
        // The message holds size, file time, version stamp and name; the numbers each end with a
        // semicolon. "0;0;" stands for a server without a project.
        const QString text = c.Text ? QString::fromLatin1(c.Text)
                                    : QStringLiteral("300;%1;%2;").arg(DlFileTime(serverTime)).arg(stamp) + serverName;
        server.SendText(QStringLiteral("^SendProjectName=") + text + KTRNETEndTag());
        // The flag is written as a number, as HostFake notes it: "Open 1 " and the path when the
        // project was loaded, "Open 0 " and the path when it was not.
        const QString opened = QStringLiteral("Open %1 ").arg(c.Loaded) + local;
        // A case that opens nothing waits the whole time.
        PassUntil([&] { return HostFake.Calls.contains(opened); }, c.Opens ? 10000 : 500);
        EXPECT_EQ(server.Requests.contains(QStringLiteral("File ") + serverName), c.Downloads)
            << server.Requests.join(QLatin1Char('|')).toStdString() << "\n"
            << DlLogLines.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(HostFake.Calls.contains(opened), c.Opens) << HostFake.Calls.join(QLatin1Char('|')).toStdString();
        if (c.Downloads) {
            EXPECT_EQ(Read(local), server.Files[serverName]);
        }
        if (c.LogLine) {
            EXPECT_TRUE(Logged(QString::fromLatin1(c.LogLine)));
        }
        if (c.Text) {
            EXPECT_TRUE(Interpreter->FProjectNameCheckedForUpdateStatus);
        }
    }
}

// The server's version of the project the client has open: the project is
// closed before its file is replaced. A close that is refused (its edits
// could not be kept) keeps the file as it was, nothing opens, a wait for the
// file ends as failed, and the next checks do not fetch the server's
// version again until the project or the server's version changed.
TEST_F(KTRLANClientDownloadTest, AnOpenProjectIsClosedBeforeItsFileIsReplacedAndARefusedCloseKeepsIt) {
    TDlServer server;
    ConnectIdentified(server);
    const QString serverName = QStringLiteral("/Show/Open.KTR_Project_Quovanta_Veldt");
    server.Files[serverName] = DlBytes(300);
    const QString local = LocalOf(serverName);
    ASSERT_FALSE(local.isEmpty());
    // DlBytes(120) would be the beginning of the server's 300 bytes. With the first 7 bytes cut
    // off, the old content differs from the server's from its first byte on, so a partly replaced
    // file would show.
    const QByteArray old = DlBytes(120).mid(7);
    {
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    const int64_t serverStamp = 133000000000000000LL;
    HostFake.ProjectFile = local;
    HostFake.Opened = {local};
    HostFake.Stamp = serverStamp - 1;
    HostFake.CloseRefused = true;
    QByteArray atClose;
    // Reads the file at the moment of closing: the old bytes there prove that it had not been
    // replaced yet.
    HostFake.OnClose = [&](const QString& FileName) { atClose = Read(FileName); };
    // Later than the local file's time and the same in each check, so that only the version stamps
    // vary between the checks.
    const int64_t fileTime = DlFileTime(QDateTime::currentDateTimeUtc().addSecs(600));
    const auto check = [&](int64_t Stamp) {
        ForgetRequestTimes();
        server.SendText(QStringLiteral("^SendProjectName=300;%1;%2;").arg(fileTime).arg(Stamp) + serverName +
                        KTRNETEndTag());
    };
    // Requests of the project by either of its names.
    const auto requests = [&] {
        // Counts both names, because the client's own check knows the project by the server's name
        // while ReceiveFileFromServer is given the local one.
        qsizetype n = 0;
        for (const QString& r : server.Requests)
            n += r == QStringLiteral("File ") + serverName || r == QStringLiteral("File ") + local ? 1 : 0;
        return n;
    };
    const QString refused = QStringLiteral("Project not replaced: ") + local;

    check(serverStamp);
    ASSERT_TRUE(PassUntil([&] { return Logged(refused); })) << DlLogLines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(atClose, old);
    EXPECT_EQ(Read(local), old) << "the open project's file was replaced";
    EXPECT_TRUE(HostFake.Calls.filter(QStringLiteral("Open ")).isEmpty()) << HostFake.Calls.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(QFile::exists(TKTRLANClientDownload::DownloadTempFileName()));
    EXPECT_EQ(requests(), 1);

    // A wait for the file ends as failed: the copy that is there is not the
    // server's.
    QString wanted = local;
    // Asks the server again, so the count rises to 2, but the close is refused once more and the
    // old copy stays.
    EXPECT_FALSE(Download->ReceiveFileFromServer(wanted, 10000, true, false));
    EXPECT_EQ(Read(local), old);
    EXPECT_TRUE(HostFake.Calls.filter(QStringLiteral("Open ")).isEmpty());
    EXPECT_EQ(requests(), 2);

    // The next check fetches nothing: the project and the server's version
    // are what they were.
    check(serverStamp);
    EXPECT_TRUE(PassUntil([&] { return Download->FDownloadInformation.contains(QStringLiteral("not replaced")); }));
    // The text waited for shows that the check was handled. The 200 passes then give an unwanted
    // request time to appear.
    for (int i = 0; i < 200; ++i)
        Pass();
    EXPECT_EQ(requests(), 2);

    // Once one of them changed, the server's version is fetched again.
    struct TChange {
        const char* What;
        int64_t ServerStamp;
        int64_t LoadedStamp;
    };
    // Each row changes one side against the state before it: first the server's stamp goes from +0
    // to +1, then the loaded one from -1 to -2 while the server's stays at +1.
    const TChange changes[] = {
        {"the server saved its project", serverStamp + 1, serverStamp - 1},
        {"the operator saved the open project", serverStamp + 1, serverStamp - 2},
    };
    for (const TChange& c : changes) {
        SCOPED_TRACE(c.What);
        HostFake.Stamp = c.LoadedStamp;
        const qsizetype before = requests();
        DlLogLines.clear();
        check(c.ServerStamp);
        EXPECT_TRUE(PassUntil([&] { return Logged(refused); }));
        EXPECT_EQ(requests(), before + 1);
        EXPECT_EQ(Read(local), old);
    }

    // A close that goes through comes before the file is replaced; the
    // project opens again from the server's file.
    HostFake.CloseRefused = false;
    atClose.clear();
    // +2 is a version not yet refused, so the client fetches again, and this time the close goes
    // through.
    check(serverStamp + 2);
    EXPECT_TRUE(PassUntil([&] { return HostFake.Calls.contains(QStringLiteral("Open 1 ") + local); }))
        << HostFake.Calls.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(atClose, old);
    EXPECT_EQ(Read(local), server.Files[serverName]);
}

TEST_F(KTRLANClientDownloadTest, AFileOfEqualTimeButOtherSizeIsFetchedUnlessItIsAProject) {
    TDlServer server;
    ConnectIdentified(server);
    const QDateTime time = QDateTime::currentDateTimeUtc().addSecs(-600);
    server.InfoTime = DlFileTime(time);
    for (const char* n : {"/Show/clip.bin", "/Show/Gala.KTR_Project_Quovanta_Veldt"}) {
        SCOPED_TRACE(n);
        const QString name = QString::fromLatin1(n);
        server.Files[name] = DlBytes(40);
        const QString local = LocalOf(name);
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(DlBytes(30));
        // Flushed before the time is set: bytes still in the buffer would be written by close and
        // move the modification time.
        ASSERT_TRUE(f.flush());
        ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
        f.close();
        server.Requests.clear();
        ForgetRequestTimes();
        server.SendText(QStringLiteral("^AddFileToSyncList=") + name + KTRNETEndTag());
        PassUntil([&] { return Read(local) == server.Files[name]; }, IsProjectFile(name, true) ? 1000 : 10000);
        // The infos are asked for in both rows. The times are equal, so only the size, 40 bytes
        // against 30, tells that the clip differs; the project keeps its local 30 bytes in spite
        // of it.
        EXPECT_TRUE(server.Requests.contains(QStringLiteral("Infos ") + name));
        const bool project = IsProjectFile(name, true);
        ASSERT_EQ(project, name.startsWith(QStringLiteral("/Show/Gala")));
        EXPECT_EQ(Read(local) == server.Files[name], !project);
    }
}

TEST_F(KTRLANClientDownloadTest, ClosedProjectsWaitForTheLoadAndCloseOnePerIdlePass) {
    TDlServer server;
    ConnectIdentified(server);
    const QStringList projects = {QStringLiteral("/dl/A.mp"), QStringLiteral("/dl/B.mp"), QStringLiteral("/dl/C.mp")};
    HostFake.Opened = projects;
    HostFake.Loading = true;
    // mid(4) cuts off "/dl/", so the server names A.mp while HostFake has /dl/A.mp open.
    for (const QString& p : projects)
        server.SendText(QStringLiteral("^CloseProjectName=") + p.mid(4) + KTRNETEndTag());
    PassUntil([&] { return Download->FProjectsToCloseList.size() == 3; });
    EXPECT_EQ(Download->FProjectsToCloseList.size(), 3);
    EXPECT_TRUE(HostFake.Calls.filter(QStringLiteral("Close ")).isEmpty());
    HostFake.Loading = false;
    for (int pass = 1; pass <= 3; ++pass) {
        // Called directly and not through Pass, so that each turn is one step. After the second
        // step "Close /dl/A.mp" and "Close /dl/B.mp" are noted, in the order the server named
        // them.
        Download->IdleStep(ProgramClockMS());
        EXPECT_EQ(HostFake.Calls.filter(QStringLiteral("Close ")), projects.mid(0, pass).replaceInStrings(
                                                                        QStringLiteral("/dl/"), QStringLiteral("Close /dl/")));
    }
}

// "^SendStringFileInPlace=" count ";" name ";", the bytes, a pad byte when
// the count is odd, the end tag.
QByteArray InPlaceMessage(const QString& Name, const QByteArray& Bytes) {
    QByteArray m = nethelp::TextToUTF16LE(QStringLiteral("^SendStringFileInPlace=%1;").arg(Bytes.size()) + Name +
                                          QLatin1Char(';'));
    m += Bytes;
    // The text around the bytes is UTF-16 with two bytes for each unit. After 3 bytes the end tag
    // would start at an odd place; one pad byte makes it 4, while the count in the message stays
    // 3.
    if (Bytes.size() % 2)
        m += ';';
    return m + nethelp::TextToUTF16LE(KTRNETEndTag());
}

TEST_F(KTRLANClientDownloadTest, FilesSentInPlaceArriveByteExactAndTheStreamGoesOn) {
    TDlServer server;
    ConnectIdentified(server);
    QByteArray tricky = nethelp::TextToUTF16LE(KTRNETEndTag());
    // The size is given because the bytes contain NULs, at which a plain C string would end. The
    // end tag has an even length, so these 5 bytes make the total odd and the pad byte is needed
    // too.
    tricky += QByteArray("^\0[x\0", 5);
    struct TCase {
        const char* What;
        QByteArray Bytes;
        int Chunk; // bytes per write, 0: all at once
    };
    const TCase cases[] = {
        {"3 bytes", QByteArray("\0ab", 3), 0},
        {"4 bytes", QByteArray("[\0\1\2", 4), 0},
        {"an end tag, a start tag and NULs", tricky, 0},
        {"the same in pieces of 3 bytes", tricky, 3},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const QString name = QStringLiteral("/Show/inplace%1.bin").arg(n++);
        // The next message follows at once: a second file.
        const QByteArray all =
            InPlaceMessage(name, c.Bytes) + InPlaceMessage(name + QStringLiteral(".next"), QByteArray("next", 4));
        server.Requests.clear();
        if (c.Chunk == 0)
            server.SendRaw(all);
        else
            for (qsizetype p = 0; p < all.size(); p += c.Chunk) {
                // Pieces of 3 bytes cut UTF-16 units and tags in two. The passes after each piece
                // give the client time to read it before the next one comes.
                server.SendRaw(all.mid(p, c.Chunk));
                for (int i = 0; i < 3; ++i)
                    Pass();
            }
        const QString local = LocalOf(name);
        // The second file arrives only if the end of the first was found exactly; a byte too many
        // or too few would spoil the message that follows.
        PassUntil([&] {
            return Read(local + QStringLiteral(".next")) == "next" &&
                   server.Requests.count(QStringLiteral("^ReceivedStringFileInPlaceOK°")) == 2;
        });
        EXPECT_EQ(Read(local), c.Bytes) << DlLogLines.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(Read(local + QStringLiteral(".next")), QByteArray("next"));
        EXPECT_EQ(server.Requests.count(QStringLiteral("^ReceivedStringFileInPlaceOK°")), 2);
        EXPECT_FALSE(Logged(QStringLiteral("Input-data ERROR")));
    }
}

TEST_F(KTRLANClientDownloadTest, AFileInPlaceThatCannotBeWrittenKeepsTheOldOneAndClimbingNamesAreRefused) {
    TDlServer server;
    ConnectIdentified(server);
    const QString name = QStringLiteral("/Show/kept.bin");
    const QString local = LocalOf(name);
    {
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // The temporary file cannot be created where a folder stands.
    ASSERT_TRUE(QDir().mkpath(local + QStringLiteral(".ktrnet-part")));
    // Walk lists files and not folders, so the folder standing in the way is not in it, but a
    // temporary file left behind would be.
    const QStringList before = Walk();
    server.SendRaw(InPlaceMessage(name, QByteArray("new bytes")) +
                   InPlaceMessage(QStringLiteral("../../climb.bin"), QByteArray("up")));
    // The messages are handled in order, so the failure of the second file shows that the first
    // one is done as well.
    PassUntil([] { return Logged(QStringLiteral("Q-Received file FAILED (No data received): ../../climb.bin")); });
    EXPECT_EQ(Read(local), QByteArray("old"));
    EXPECT_TRUE(Logged(QStringLiteral("Q-Received file ERROR: CreateFile(")));
    EXPECT_TRUE(Logged(QStringLiteral("Q-Received file FAILED (No data received): ../../climb.bin")));
    EXPECT_EQ(Walk(), before);
    EXPECT_FALSE(QFile::exists(Root.path() + QStringLiteral("/climb.bin")));
}

} // namespace
} // namespace marlith
