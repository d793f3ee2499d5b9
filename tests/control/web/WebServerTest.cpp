// The web server over real loopback sockets: the page folder over HTTP, the
// channels over WebSocket, browser messages, access rules and streaming.

#include "WebServerFixture.h"

#include "core/PasswordHash.h"

#include <QFile>
#include <QFileInfo>
#include <unistd.h>

using namespace marlith;
using namespace marlith::test;

namespace webservertest {

// Peak resident memory of this process in KiB.
qint64 PeakResidentKiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace webservertest

using namespace webservertest;

TEST_F(WebServerTest, PathsAreServedInsideThePageFolderOnlyAndEachIsLogged) {
    WriteFile(QStringLiteral("sub/page.html"), "<p>sub</p>");
    WriteFile(QStringLiteral("x.PNG"), "PNGDATA");
    QFile secret(Dir.filePath(QStringLiteral("s")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("SECRET");
    secret.close();
    ASSERT_TRUE(QFile::link(Dir.filePath(QStringLiteral("s")), Page(QStringLiteral("out"))));
    ASSERT_TRUE(Start());
    struct Row {
        const char* Target;
        int Code;
        const char* Type;
        const char* Body;
        const char* Logged;
    };
    const Row rows[] = {
        {"/", 200, "text/html", "<html><body>main</body></html>", "OK: OnCommandGet(/) -> Serving [text/html]"},
        {"/sub/page.html", 200, "text/html", "<p>sub</p>", "OK: OnCommandGet(/sub/page.html) -> Serving [text/html]"},
        // Capital letters are not in the server's table: the MIME database decides.
        {"/x.PNG", 200, "image/png", "PNGDATA", "OK (MIME unknown): OnCommandGet(/x.PNG) -> SmartServing [image/png]"},
        {"/../s", 404, nullptr, nullptr, "ERROR: OnCommandGet(/../s) -> REFUSED"},
        {"/%2e%2e/s", 404, nullptr, nullptr, "-> REFUSED (outside the page folder)"},
        {"/a/../../s", 404, nullptr, nullptr, "ERROR: OnCommandGet(/a/../../s) -> REFUSED"},
        {"/out", 404, nullptr, nullptr, "ERROR: OnCommandGet(/out) -> REFUSED"},
        {"/missing.html", 404, nullptr, "FILE NOT FOUND", "ERROR: OnCommandGet(/missing.html) -> FILE NOT FOUND"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Target);
        const int logged = Log->Lines().size();
        const THttpAnswer a = HttpRequest(Server->ServerPort(), r.Target);
        EXPECT_EQ(a.Code, r.Code);
        EXPECT_FALSE(a.Body.contains("SECRET"));
        if (r.Type) {
            EXPECT_TRUE(a.Header("Content-Type").startsWith(r.Type)) << a.Header("Content-Type").toStdString();
        }
        if (r.Body) {
            EXPECT_TRUE(a.Body.contains(r.Body)) << a.Body.toStdString();
        }
        EXPECT_TRUE(Log->Lines().mid(logged).join(QLatin1Char('\n')).contains(QLatin1String(r.Logged)));
    }
}

TEST_F(WebServerTest, MainPageMissingAnswersWithItsName) {
    ASSERT_TRUE(Start());
    TKTRWebServerSettings s = Server->Settings();
    s.Page = Page(QStringLiteral("gone.html"));
    Server->SetSettings(s);
    const THttpAnswer a = HttpRequest(Server->ServerPort(), "/");
    EXPECT_EQ(a.Code, 404);
    EXPECT_TRUE(a.Body.contains("KTR-Web Server error: FILE NOT FOUND: [" + s.Page.toUtf8() + "]"));
}

TEST_F(WebServerTest, ChannelsSubscriptionsAndPublishedTexts) {
    ASSERT_TRUE(Start());
    auto ws = Client();
    ASSERT_EQ(ws->state(), QAbstractSocket::ConnectedState);
    // Nothing is offered before the first pass collected the channels.
    QJsonObject a = Call(*ws, QStringLiteral("subscribe"), {{QStringLiteral("channel"), QStringLiteral("PlaybackStatus")}});
    EXPECT_EQ(a.value(QLatin1String("error")).toObject().value(QLatin1String("code")).toInt(), -32001);
    Server->PublishPass();
    for (const QString& name : TKTRWebServer::ChannelNames())
        EXPECT_TRUE(Server->AvailableChannel(name)) << name.toStdString();
    a = Call(*ws, QStringLiteral("subscribe"), {{QStringLiteral("channel"), QStringLiteral("NoSuchChannel")}});
    EXPECT_EQ(a.value(QLatin1String("error")).toObject().value(QLatin1String("code")).toInt(), -32001);
    EXPECT_TRUE(Log->Contains(QStringLiteral("BeforeSubscription[NoSuchChannel] DENIED")));
    for (const char* c : {"PlaybackStatus", "PlaybackSpeed", "ProjectName"}) {
        a = Call(*ws, QStringLiteral("subscribe"), {{QStringLiteral("channel"), QLatin1String(c)}});
        EXPECT_TRUE(a.value(QLatin1String("result")).toObject().value(QLatin1String("subscribed")).toBool()) << c;
    }
    Manager->SetPlaybackrate_Min(0.5);
    Manager->SetPlaybackrate_Max(2.0);
    Manager->SetPlaybackRate(1.0);
    // A subscription forces the next pass: the newcomer gets every channel's text.
    Server->PublishPass();
    EXPECT_TRUE(WaitUntil([&] { return !Received(*ws, QStringLiteral("publish"), QStringLiteral("PlaybackStatus")).isEmpty(); }));
    EXPECT_EQ(Received(*ws, QStringLiteral("publish"), QStringLiteral("PlaybackStatus")), QStringList{QStringLiteral("Stopped")});
    EXPECT_EQ(Received(*ws, QStringLiteral("publish"), QStringLiteral("PlaybackSpeed")),
              QStringList{QStringLiteral("001.0000 000.5000 002.0000")});
    EXPECT_EQ(Received(*ws, QStringLiteral("publish"), QStringLiteral("ProjectName")).value(0),
              Manager->MehrSpurProjekt()->ProjektDateiName());
    // An unchanged value is not sent again; a changed one is.
    Server->PublishPass();
    Manager->SetStatus(msPaused);
    Server->PublishPass();
    EXPECT_TRUE(WaitUntil([&] { return Received(*ws, QStringLiteral("publish"), QStringLiteral("PlaybackStatus")).size() == 2; }));
    EXPECT_EQ(Received(*ws, QStringLiteral("publish"), QStringLiteral("PlaybackStatus")),
              (QStringList{QStringLiteral("Stopped"), QStringLiteral("Paused")}));
    EXPECT_EQ(Received(*ws, QStringLiteral("publish"), QStringLiteral("cpu")), QStringList());
}

TEST_F(WebServerTest, AdapterDataIsPublishedAtOnceOrDropped) {
    ASSERT_TRUE(Start());
    auto ws = Client();
    QJsonObject a = Call(*ws, QStringLiteral("subscribe"), {{QStringLiteral("channel"), QStringLiteral("KTRNETAdapter0")}});
    EXPECT_TRUE(a.contains(QLatin1String("error")));
    Server->AddDataToChannel_KTR_NET_Adapter(0, QStringLiteral("early"));
    a = Call(*ws, QStringLiteral("subscribe"), {{QStringLiteral("channel"), QStringLiteral("KTRNETAdapter0")}});
    EXPECT_TRUE(a.contains(QLatin1String("result")));
    Server->AddDataToChannel_KTR_NET_Adapter(0, QStringLiteral("late"));
    EXPECT_TRUE(WaitUntil([&] { return !Received(*ws, QStringLiteral("publish"), QStringLiteral("KTRNETAdapter0")).isEmpty(); }));
    EXPECT_EQ(Received(*ws, QStringLiteral("publish"), QStringLiteral("KTRNETAdapter0")), QStringList{QStringLiteral("late")});
}

TEST_F(WebServerTest, BrowserMessagesReachTheRightConnectionsAndTheInterpreter) {
    ASSERT_TRUE(Start());
    auto asker = Client();
    auto other = Client();
    ASSERT_TRUE(WaitUntil([&] { return Server->ConnectionCount() == 2; }));
    // The log goes to the asking connection only.
    Call(*asker, QStringLiteral("message"), {{QStringLiteral("message"), QStringLiteral(".Get_Log")}});
    EXPECT_EQ(Received(*asker, QStringLiteral("message")).size(), 1);
    EXPECT_TRUE(Received(*other, QStringLiteral("message")).isEmpty());
    // The envelope's message is the command: help goes to every browser.
    asker->sendTextMessage(ktrweb::MessageEnvelope() + QStringLiteral(".Help\"}}"));
    EXPECT_TRUE(WaitUntil([&] { return !Received(*other, QStringLiteral("broadcast")).isEmpty(); }));
    EXPECT_EQ(Received(*other, QStringLiteral("broadcast")).value(0), ktrweb::HelpText());
    // A show command runs with the web server's origin; a system command is refused.
    QJsonObject a = Call(*asker, QStringLiteral("message"), {{QStringLiteral("message"), QStringLiteral(".START")}});
    EXPECT_TRUE(a.value(QLatin1String("result")).toObject().value(QLatin1String("handled")).toBool());
    EXPECT_EQ(Manager->Status(), msPlaying);
    EXPECT_TRUE(Log->Contains(QStringLiteral("Command execution[.START (Handled=True)]")));
    Call(*asker, QStringLiteral("message"), {{QStringLiteral("message"), QStringLiteral(".FORCED_SHUTDOWN_SYSTEM")}});
    EXPECT_TRUE(Log->Contains(QStringLiteral("Refused system command from WebServer")));
}

TEST_F(WebServerTest, ByDefaultOnlyLoopbackListens) {
    EXPECT_EQ(Server->Settings().ListenAddress, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Server->Settings().Port, QStringLiteral("8080"));
    ASSERT_TRUE(Start());
    EXPECT_FALSE(Server->RemoteAccess());
    EXPECT_EQ(HttpRequest(Server->ServerPort(), "/").Code, 200);
}

TEST_F(WebServerTest, RemoteAccessNeedsAPasswordAndTheLoginCookie) {
    TKTRWebServerSettings s = Server->Settings();
    s.ListenAddress = QStringLiteral("0.0.0.0");
    Server->SetSettings(s);
    s.Port = QStringLiteral("0");
    s.Page = Page(QStringLiteral("index.html"));
    Server->SetSettings(s);
    QString error;
    EXPECT_FALSE(Server->SetEnabled(true, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("needs a password")));

    Server->SetPassword(QStringLiteral("open sesame"));
    EXPECT_TRUE(IsPasswordHash(Server->Settings().PasswordHash));
    EXPECT_FALSE(Server->Settings().PasswordHash.contains(QStringLiteral("sesame")));
    Server->SetLoginFailureDelayForTesting(0);
    ASSERT_TRUE(Server->SetEnabled(true, &error)) << error.toStdString();
    const uint16_t port = Server->ServerPort();
    EXPECT_EQ(HttpRequest(port, "/").Code, 401);
    EXPECT_EQ(HttpRequest(port, "/login", {}, "POST", "password=wrong").Code, 401);
    const THttpAnswer login = HttpRequest(port, "/login", {}, "POST", "password=open+sesame");
    EXPECT_EQ(login.Code, 303);
    const QByteArray cookie = login.Header("Set-Cookie");
    EXPECT_TRUE(cookie.contains("HttpOnly"));
    EXPECT_TRUE(cookie.contains("SameSite=Strict"));
    const QByteArray pair = cookie.split(';').value(0);
    int64_t now = 0;
    Server->SetClockForTesting([&now] { return now; });
    const THttpAnswer withLogin = HttpRequest(port, "/", "Cookie: " + pair + "\r\n");
    EXPECT_EQ(withLogin.Code, 200);
    // No credentials in the log.
    for (const QString& line : Log->Lines())
        EXPECT_FALSE(line.contains(QStringLiteral("sesame")) || line.contains(QStringLiteral("wrong")))
            << line.toStdString();
    // A WebSocket without the login is refused, with it accepted.
    auto refused = Client();
    EXPECT_NE(refused->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(Server->ConnectionCount(), 0);
    auto accepted = Client({}, pair);
    EXPECT_EQ(accepted->state(), QAbstractSocket::ConnectedState);
    // A login unused for 12 hours has expired.
    now += 12LL * 3600 * 1000 + 1;
    EXPECT_EQ(HttpRequest(port, "/", "Cookie: " + pair + "\r\n").Code, 401);
}

TEST_F(WebServerTest, AForeignOriginIsRefused) {
    ASSERT_TRUE(Start());
    auto foreign = Client("http://evil.example");
    EXPECT_NE(foreign->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(Server->ConnectionCount(), 0);
    EXPECT_TRUE(Log->Contains(QStringLiteral("Handshake REFUSED: foreign origin [http://evil.example]")));
    auto own = Client(QStringLiteral("http://127.0.0.1:%1").arg(Server->ServerPort()).toLatin1());
    EXPECT_EQ(own->state(), QAbstractSocket::ConnectedState);
}

TEST_F(WebServerTest, ABindFailureIsLoggedOnceAndRetried) {
    ASSERT_TRUE(Start());
    TKTRWebServer second(Manager.get(), Control.get(), Interpreter.get());
    TKTRWebServerSettings s = Server->Settings();
    s.Port = QString::number(Server->ServerPort());
    second.SetSettings(s);
    for (int64_t t : {0, 1000, 5000, 10000, 15000})
        second.IdleAction(t);
    EXPECT_FALSE(second.Active());
    int failures = 0;
    for (const QString& line : Log->Lines())
        failures += line.contains(QStringLiteral("Server.Start FAILED")) ? 1 : 0;
    EXPECT_EQ(failures, 1);
    Server->SetEnabled(false);
    second.IdleAction(20000);
    EXPECT_TRUE(second.Active());
}

TEST_F(WebServerTest, AHugeFileIsStreamedInBlocks) {
    const qint64 size = 1LL << 30;
    {
        QFile f(Page(QStringLiteral("big.mp4")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(size)); // sparse
    }
    ASSERT_TRUE(Start());
    const qint64 before = PeakResidentKiB();
    const THttpAnswer a = HttpRequest(Server->ServerPort(), "/big.mp4", {}, "GET", {}, false, 60000);
    EXPECT_EQ(a.Code, 200);
    EXPECT_EQ(a.BodyBytes, size);
    EXPECT_LT(PeakResidentKiB() - before, 64 * 1024);
}
