// The web server over real loopback sockets: the page folder over HTTP, the
// channels over WebSocket, browser messages, access rules and streaming.

#include "WebServerFixture.h"

#include "core/Globale_Definitionen.h"
#include "core/PasswordHash.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QWebSocketProtocol>
#include <QFileInfo>
#include <cmath>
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

// Sets the peak back to what is resident now (where the kernel lets this
// process) and returns it: the growth measured from here is what follows,
// not hidden under an earlier peak of the same process.
qint64 PeakResidentFromNowKiB() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
    return PeakResidentKiB();
}

// The address sanitizer keeps freed memory in quarantine (256 MiB by
// default) and pads every block; the thread sanitizer keeps shadow and
// metadata for every byte the process touches, its clients' buffers
// included, and keeps freed blocks in per-thread caches: a peak of resident
// memory says nothing of the server there, so the bounds on it are left out
// in those builds.
#if defined(__SANITIZE_ADDRESS__)
#define MARLITH_PEAK_MEMORY_UNMEASURABLE "the address sanitizer (quarantine)"
#elif defined(__SANITIZE_THREAD__)
#define MARLITH_PEAK_MEMORY_UNMEASURABLE "the thread sanitizer (shadow memory)"
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MARLITH_PEAK_MEMORY_UNMEASURABLE "the address sanitizer (quarantine)"
#elif __has_feature(thread_sanitizer)
#define MARLITH_PEAK_MEMORY_UNMEASURABLE "the thread sanitizer (shadow memory)"
#endif
#endif

// Checks the growth of the peak, or says why this build cannot (the test's
// other checks have run by then).
#ifdef MARLITH_PEAK_MEMORY_UNMEASURABLE
#define EXPECT_PEAK_GROWTH_BELOW_KIB(Before, Limit)                                                              \
    (void)(Before);                                                                                            \
    GTEST_SKIP() << "peak resident memory is not measurable under " MARLITH_PEAK_MEMORY_UNMEASURABLE             \
                    "; the other checks of this test ran"
#else
#define EXPECT_PEAK_GROWTH_BELOW_KIB(Before, Limit) EXPECT_LT(PeakResidentKiB() - (Before), (Limit))
#endif

} // namespace webservertest

using namespace webservertest;

TEST_F(WebServerTest, PathsAreServedInsideThePageFolderOnlyAndEachIsLogged) {
    WriteFile(QStringLiteral("sub/page.html"), "<p>sub</p>");
    WriteFile(QStringLiteral("x.PNG"), "PNGDATA");
    WriteFile(QStringLiteral(".htpasswd"), "SECRET");
    ASSERT_TRUE(QDir(Page(QString())).mkpath(QStringLiteral(".git")));
    WriteFile(QStringLiteral(".git/config"), "SECRET");
    ASSERT_TRUE(QFile::link(Page(QStringLiteral(".htpasswd")), Page(QStringLiteral("visible"))));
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
        // Names beginning with "." are never served, by name or through a link.
        {"/.htpasswd", 404, nullptr, nullptr, "ERROR: OnCommandGet(/.htpasswd) -> REFUSED (hidden file)"},
        {"/.git/config", 404, nullptr, nullptr, "-> REFUSED (hidden file)"},
        {"/sub/%2e%67it/../../.git/config", 404, nullptr, nullptr, "-> REFUSED (hidden file)"},
        {"/visible", 404, nullptr, nullptr, "ERROR: OnCommandGet(/visible) -> REFUSED (hidden file)"},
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

// The traffic log on a full disk: the failure is said once in the
// program's log, the lines before it stay in the file, and nothing more is
// tried until "Logging" is switched on again.
TEST_F(WebServerTest, ATrafficLogThatCannotBeWrittenIsSaidOnceAndLetGo) {
    TKTRWebServerSettings s = Server->Settings();
    s.Logging = true;
    Server->SetSettings(s);
    Server->IdleAction(0);
    Server->WebServerLog(QStringLiteral("before the disk is full"));
    QFile file(TKTRWebServer::TrafficLogFileName());
    ASSERT_TRUE(file.exists());
    const qint64 size = file.size();
    {
        TFileSizeLimit limit(rlim_t(size) + 4);
        for (int i = 0; i < 3; ++i)
            Server->WebServerLog(QStringLiteral("a line the disk has no room for"));
    }
    EXPECT_EQ(Log->Lines().filter(QStringLiteral("Writing the logfile FAILED: ")).size(), 1)
        << Log->Lines().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("before the disk is full"));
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

TEST_F(WebServerTest, WithoutAChosenPageTheProgramsTransportPageIsServed) {
    GlobalSettings_GetIniFile()->EraseSection(QLatin1String(KTRWebServerSection));
    QFile::remove(Path_ConfigurationRoot() + QStringLiteral("/Web/index.html"));
    Server->SetSettings(TKTRWebServerSettings{});
    Server->LoadSettings();
    const QString page = Server->Settings().Page;
    EXPECT_EQ(page, Path_ConfigurationRoot() + QStringLiteral("/Web/index.html"));
    TKTRWebServerSettings s = Server->Settings();
    s.Port = QStringLiteral("0");
    s.Enabled = true;
    Server->SetSettings(s);
    QString error;
    ASSERT_TRUE(Server->SetEnabled(true, &error)) << error.toStdString();
    const THttpAnswer a = HttpRequest(Server->ServerPort(), "/");
    EXPECT_EQ(a.Code, 200);
    for (const char* part : {"<html", "\"subscribe\"", "PlaybackStatus", "Playposition_long", ".START", ".STOP"})
        EXPECT_TRUE(a.Body.contains(part)) << part;
    // The operator's edits of the page stay: it is written only when missing.
    {
        QFile f(page);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("<html>mine</html>");
    }
    EXPECT_EQ(KTRWebDefaultPage(), page);
    EXPECT_EQ(HttpRequest(Server->ServerPort(), "/").Body, QByteArray("<html>mine</html>"));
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

TEST_F(WebServerTest, TheSystemVolumeGoesOutInThePercentTheProgramShowsForIt) {
    // The volume a percentage sets (rounded to the nearest fader unit) must
    // come back as that percentage, as the main window's label shows it, on
    // faders of several ranges, the ends included.
    int32_t position = 0;
    int32_t maximum = 0;
    TKTRWebServerHooks hooks;
    hooks.VolumeAppPosition = [&] { return position; };
    hooks.VolumeAppMaximum = [&] { return maximum; };
    Server->SetHooks(hooks);
    ASSERT_TRUE(Start());
    Server->PublishPass();
    auto ws = Client();
    ASSERT_TRUE(Call(*ws, QStringLiteral("subscribe"), {{QStringLiteral("channel"), QStringLiteral("Vol_App")}})
                    .contains(QLatin1String("result")));
    QStringList expected;
    for (const int32_t max : {65535, 100, 101, 255, 1000})
        for (int percent = 0; percent <= 100; ++percent) {
            maximum = max;
            position = int32_t(std::llround(double(percent) / 100.0 * double(max)));
            // Each case goes out, changed or not.
            Server->ProcessReceivedMessage(QStringLiteral(".Channels_Refresh"), nullptr, QString());
            Server->PublishPass();
            expected.append(QString::number(percent) + QStringLiteral(" of ") + QString::number(max));
        }
    ASSERT_TRUE(WaitUntil(
        [&] { return Received(*ws, QStringLiteral("publish"), QStringLiteral("Vol_App")).size() >= expected.size(); }));
    const QStringList got = Received(*ws, QStringLiteral("publish"), QStringLiteral("Vol_App"));
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_EQ(got.value(i) + expected[i].mid(expected[i].indexOf(QLatin1Char(' '))), expected[i]);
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

TEST_F(WebServerTest, APingIsAnsweredAndRunsNothing) {
    ASSERT_TRUE(Start());
    auto ws = Client();
    ASSERT_EQ(ws->state(), QAbstractSocket::ConnectedState);
    const int before = int(Log->Lines().size());
    const QJsonObject a = Call(*ws, QStringLiteral("ping"), {});
    EXPECT_EQ(a.value(QLatin1String("result")).toString(), QStringLiteral("pong"));
    EXPECT_FALSE(a.contains(QLatin1String("error")));
    // Neither the interpreter nor the log hears of it.
    EXPECT_EQ(Log->Lines().mid(before), QStringList());
    EXPECT_EQ(Manager->Status(), msStopped);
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
#ifdef MARLITH_PEAK_MEMORY_UNMEASURABLE
    // Without the bound on memory the size only sets how long the transfer
    // takes, several times longer under a sanitizer: a quarter of it still
    // passes through many blocks.
    const qint64 size = 1LL << 28;
#else
    const qint64 size = 1LL << 30;
#endif
    {
        QFile f(Page(QStringLiteral("big.mp4")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(size)); // sparse
    }
    ASSERT_TRUE(Start());
    // The client takes at most a MiB from its socket between reads and
    // keeps no body: what grows is the server's (a few blocks in flight).
    const qint64 before = PeakResidentFromNowKiB();
    const THttpAnswer a = HttpRequest(Server->ServerPort(), "/big.mp4", {}, "GET", {}, false, 60000);
    EXPECT_EQ(a.Code, 200);
    EXPECT_EQ(a.BodyBytes, size);
    EXPECT_PEAK_GROWTH_BELOW_KIB(before, 16 * 1024);
}

// Remote access on 0.0.0.0 with a password: what a change while running
// does to the login. Every request without the login is answered 401 and no
// WebSocket gets in, whatever was changed.
TEST_F(WebServerTest, TheLoginFollowsTheBoundAddressAndChangesRestartTheListener) {
    Server->SetLoginFailureDelayForTesting(0);
    ASSERT_TRUE(StartRemote(QStringLiteral("first")));
    const auto login = [&](const QByteArray& Password) {
        const THttpAnswer a = HttpRequest(Server->ServerPort(), "/login", {}, "POST", "password=" + Password);
        return a.Code == 303 ? a.Header("Set-Cookie").split(';').value(0) : QByteArray();
    };
    const auto expectLocked = [&](const QByteArray& OldCookie) {
        EXPECT_EQ(HttpRequest(Server->ServerPort(), "/").Code, 401);
        if (!OldCookie.isEmpty()) {
            EXPECT_EQ(HttpRequest(Server->ServerPort(), "/", "Cookie: " + OldCookie + "\r\n").Code, 401);
        }
        auto ws = Client({}, OldCookie);
        EXPECT_NE(ws->state(), QAbstractSocket::ConnectedState);
        EXPECT_EQ(Server->ConnectionCount(), 0);
    };
    QByteArray cookie = login("first");
    ASSERT_FALSE(cookie.isEmpty());
    struct TCase {
        const char* Name;
        std::function<void()> Change;
        bool Restarted;
        const char* Password; // to log in again with (nullptr: the server is not running)
    } cases[] = {
        {"the same settings again", [&] { Server->SetSettings(Server->Settings()); }, false, "first"},
        {"password changed", [&] { Server->SetPassword(QStringLiteral("second")); }, true, "second"},
        {"address and port texts naming what is bound",
         [&] {
             TKTRWebServerSettings v = Server->Settings();
             v.ListenAddress = QStringLiteral(" 0.0.0.0 ");
             v.Port = QStringLiteral("00");
             Server->SetSettings(v);
         },
         false, "second"},
        {"port changed", [&] {
             TKTRWebServerSettings v = Server->Settings();
             v.Port = QString::number(Server->ServerPort());
             Server->SetSettings(v);
         },
         true, "second"},
        {"address field emptied", [&] {
             TKTRWebServerSettings v = Server->Settings();
             v.ListenAddress.clear();
             Server->SetSettings(v);
         },
         true, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const int restarts = Log->Lines().filter(QStringLiteral("Server.Restart")).size();
        c.Change();
        EXPECT_EQ(Log->Lines().filter(QStringLiteral("Server.Restart")).size(), restarts + (c.Restarted ? 1 : 0));
        if (!c.Password) {
            EXPECT_FALSE(Server->Active());
            EXPECT_EQ(HttpRequest(Server->ServerPort(), "/").Code, 0);
            continue;
        }
        ASSERT_TRUE(Server->Active());
        EXPECT_TRUE(Server->RemoteAccess());
        if (c.Restarted) {
            expectLocked(cookie);
            cookie = login(c.Password);
        } else {
            expectLocked({});
        }
        EXPECT_EQ(HttpRequest(Server->ServerPort(), "/", "Cookie: " + cookie + "\r\n").Code, 200);
    }
    // Back on loopback the address bound decides: no login needed there.
    TKTRWebServerSettings v = Server->Settings();
    v.ListenAddress = QStringLiteral("127.0.0.1");
    Server->SetSettings(v);
    ASSERT_TRUE(Server->SetEnabled(true));
    EXPECT_FALSE(Server->RemoteAccess());
    EXPECT_EQ(HttpRequest(Server->ServerPort(), "/").Code, 200);
}

// Requests that would make the server keep too much, or that come by a
// name that is not the server's, are refused before anything is kept.
TEST_F(WebServerTest, OversizedRequestsForeignHostsAndTooManyConnectionsAreRefused) {
    ASSERT_TRUE(Start());
    const uint16_t port = Server->ServerPort();
    // Sends Head, then up to Stream bytes of body, and reads the answer.
    const auto raw = [&](const QByteArray& Head, qint64 Stream = 0) {
        THttpAnswer a;
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!s.waitForConnected(3000))
            return a;
        s.write(Head);
        const QByteArray chunk(1 << 20, 'x');
        bool closed = false;
        QObject::connect(&s, &QTcpSocket::disconnected, [&] { closed = true; });
        QByteArray in;
        QElapsedTimer t;
        t.start();
        for (qint64 sent = 0;
             sent < Stream && !closed && s.state() == QAbstractSocket::ConnectedState && t.elapsed() < 10000;) {
            if (s.bytesToWrite() < 4 * chunk.size()) {
                s.write(chunk);
                sent += chunk.size();
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            in += s.readAll();
        }
        WaitUntil([&] {
            in += s.readAll();
            return closed || in.contains("\r\n\r\n");
        });
        in += s.readAll();
        a.Code = in.startsWith("HTTP/1.1 ") ? in.mid(9, 3).toInt() : 0;
        return a;
    };
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    const qint64 before = PeakResidentFromNowKiB();
    struct TCase {
        const char* Name;
        QByteArray Head;
        qint64 Stream;
        int Code; // 0: closed without an answer is fine as well
    } cases[] = {
        {"a head of 20 KiB", "GET / HTTP/1.1\r\n" + host + "X-Pad: " + QByteArray(20 * 1024, 'a') + "\r\n\r\n", 0, 431},
        {"a head without end", "GET / HTTP/1.1\r\n" + host + "X-Pad: ", 4 << 20, 431},
        {"a body of 256 MiB", "POST /login HTTP/1.1\r\n" + host + "Content-Length: 268435456\r\n\r\n", 32 << 20, 413},
        {"a body without length", "POST /login HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n", 0, 411},
        {"a foreign host", "GET / HTTP/1.1\r\nHost: evil.example\r\n\r\n", 0, 403},
        {"a foreign host with the server's port", "GET / HTTP/1.1\r\nHost: evil.example:" + QByteArray::number(port) + "\r\n\r\n", 0, 403},
        {"no host", "GET / HTTP/1.1\r\n\r\n", 0, 403},
        {"an upgrade from a foreign page",
         "GET / HTTP/1.1\r\n" + host + "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: http://evil.example\r\n\r\n", 0, 403},
        {"an upgrade by a rebound name",
         "GET / HTTP/1.1\r\nHost: evil.example:" + QByteArray::number(port) + "\r\nUpgrade: websocket\r\n"
         "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
         "Origin: http://evil.example:" + QByteArray::number(port) + "\r\n\r\n", 0, 403},
        {"the server's own name", "GET / HTTP/1.1\r\nHost: localhost:" + QByteArray::number(port) + "\r\n\r\n", 0, 200},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const int code = raw(c.Head, c.Stream).Code;
        if (c.Stream > 0 && code == 0)
            continue; // closed while the body was still coming
        EXPECT_EQ(code, c.Code);
    }
    EXPECT_EQ(Server->ConnectionCount(), 0);
    // A name of the settings is the server's as well.
    TKTRWebServerSettings s = Server->Settings();
    s.HostNames = QStringLiteral("show-pc, show-pc.local");
    Server->SetSettings(s);
    EXPECT_EQ(raw("GET / HTTP/1.1\r\nHost: SHOW-PC.local:8080\r\n\r\n").Code, 200);

    // A WebSocket frame announcing 2 GiB closes its connection (1009).
    {
        auto ws = Client();
        ASSERT_EQ(ws->state(), QAbstractSocket::ConnectedState);
        bool closed = false;
        QObject::connect(ws.get(), &QWebSocket::disconnected, [&] { closed = true; });
        // One binary frame of 2 MiB: over the limit of 1 MiB.
        ws->setOutgoingFrameSize(2 << 20);
        ws->sendBinaryMessage(QByteArray(2 << 20, 'y'));
        EXPECT_TRUE(WaitUntil([&] { return closed; }));
        EXPECT_EQ(ws->closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
    }
    {
        QTcpSocket t;
        t.connectToHost(QStringLiteral("127.0.0.1"), port);
        ASSERT_TRUE(t.waitForConnected(3000));
        t.write("GET / HTTP/1.1\r\n" + host + "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
        QByteArray in;
        ASSERT_TRUE(WaitUntil([&] {
            in += t.readAll();
            return in.contains("\r\n\r\n");
        }));
        EXPECT_TRUE(in.startsWith("HTTP/1.1 101"));
        // FIN, binary, unmasked length 127 with 2^31: a 2 GiB frame header.
        QByteArray frame("\x82\xFF", 2);
        frame += QByteArray::fromHex("0000000080000000");
        frame += QByteArray("\x01\x02\x03\x04", 4);
        t.write(frame + QByteArray(1 << 20, 'z'));
        bool closed = false;
        QObject::connect(&t, &QTcpSocket::disconnected, [&] { closed = true; });
        EXPECT_TRUE(WaitUntil([&] {
            t.readAll();
            return closed;
        }));
    }
    // Connections beyond the limits are answered 503 and closed at once: one
    // address gets 16, all of them 64. They come in batches of 50, each from
    // an address of its own, so that the system's queue of connections not
    // yet taken never overflows (its dropped handshakes would come back only
    // seconds later).
    std::vector<std::unique_ptr<QTcpSocket>> many;
    const auto refused = [&] {
        int n = 0;
        for (auto& m : many)
            n += m->state() == QAbstractSocket::UnconnectedState || m->peek(12).startsWith("HTTP/1.1 503") ? 1 : 0;
        return n;
    };
    for (int batch = 0; batch < 6; ++batch) {
        for (int i = 0; i < 50; ++i) {
            many.push_back(std::make_unique<QTcpSocket>());
            many.back()->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + batch)));
            many.back()->connectToHost(QStringLiteral("127.0.0.1"), port);
        }
        EXPECT_TRUE(WaitUntil([&] { return Server->OpenSockets() + refused() == int(many.size()); }))
            << Server->OpenSockets() << " open, " << refused() << " refused of " << many.size();
    }
    EXPECT_EQ(Server->OpenSockets(), Server->Settings().MaxConnections);
    EXPECT_EQ(refused(), 300 - Server->Settings().MaxConnections);
    EXPECT_TRUE(Log->Contains(QStringLiteral("Connection REFUSED: more than 64 connections open")));
    EXPECT_TRUE(Log->Contains(QStringLiteral("Connection REFUSED: more than 16 connections open from 127.0.0.10")));
    many.clear();
    EXPECT_TRUE(WaitUntil([&] { return Server->OpenSockets() == 0; }));
    EXPECT_EQ(HttpRequest(port, "/").Code, 200);
    EXPECT_PEAK_GROWTH_BELOW_KIB(before, 10 * 1024);
}

// Password checks run on worker threads, one per address at a time: a flood
// of wrong logins gets answers at once and the server goes on serving.
TEST_F(WebServerTest, ALoginFloodIsCheckedOffTheMainThreadAndBacksOffPerAddress) {
    int64_t now = 1000;
    Server->SetClockForTesting([&now] { return now; });
    Server->SetLoginFailureDelayForTesting(200);
    // The whole flood of the one address reaches the password check.
    TKTRWebServerSettings s = Server->Settings();
    s.MaxConnectionsPerAddress = s.MaxConnections;
    Server->SetSettings(s);
    ASSERT_TRUE(StartRemote(QStringLiteral("right")));
    const uint16_t port = Server->ServerPort();
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < 40; ++i) {
        flood.push_back(std::make_unique<QTcpSocket>());
        flood.back()->connectToHost(QStringLiteral("127.0.0.1"), port);
        flood.back()->write("POST /login HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                            "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 14\r\n\r\n"
                            "password=wrong");
    }
    const auto answers = [&](const QByteArray& Code) {
        int n = 0;
        for (auto& f : flood)
            n += f->peek(12) == "HTTP/1.1 " + Code ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(WaitUntil([&] { return answers("429") + answers("401") == 40; }, 10000));
    EXPECT_EQ(answers("401"), 1) << "one check per address at a time";
    EXPECT_LE(Server->LoginChecksRunning(), 0);
    // The address waits now: even the right password is answered 429 until then.
    EXPECT_EQ(HttpRequest(port, "/login", {}, "POST", "password=right").Code, 429);
    now += 200;
    const THttpAnswer ok = HttpRequest(port, "/login", {}, "POST", "password=right");
    EXPECT_EQ(ok.Code, 303);
    // Failures double the wait: 200, 400, 800 ms.
    for (const int64_t wait : {200, 400, 800}) {
        EXPECT_EQ(HttpRequest(port, "/login", {}, "POST", "password=wrong").Code, 401);
        now += wait - 1;
        EXPECT_EQ(HttpRequest(port, "/login", {}, "POST", "password=wrong").Code, 429);
        now += 1;
    }
    // Ten minutes after its wait ended the address is forgotten: its next
    // failure waits the first delay again, not 1.6 s.
    now += 10 * 60000;
    EXPECT_EQ(HttpRequest(port, "/login", {}, "POST", "password=wrong").Code, 401);
    now += 200;
    EXPECT_EQ(HttpRequest(port, "/login", {}, "POST", "password=wrong").Code, 401);
    for (const QString& line : Log->Lines())
        EXPECT_FALSE(line.contains(QStringLiteral("wrong")) || line.contains(QStringLiteral("right")))
            << line.toStdString();
}

TEST_F(WebServerTest, TextThatIsNoJSONGetsItsParseErrorWithIdNull) {
    ASSERT_TRUE(Start());
    auto c = Client();
    ASSERT_EQ(c->state(), QAbstractSocket::ConnectedState);
    c->sendTextMessage(QStringLiteral("{\"jsonrpc\":\"2.0\", \"id\": 5, \"method\": "));
    ASSERT_TRUE(WaitUntil([&] { return !Messages[c.get()].isEmpty(); }));
    const QJsonObject e = Messages[c.get()].first();
    EXPECT_EQ(e.value(QLatin1String("error")).toObject().value(QLatin1String("code")).toInt(), -32700);
    EXPECT_TRUE(e.contains(QLatin1String("id")));
    EXPECT_TRUE(e.value(QLatin1String("id")).isNull());
}

// A request must come whole within the header time-out; a connection idle
// both ways ends after the idle time-out; "Connection: close" ends it after
// the answer, which a request without it keeps open.
TEST_F(WebServerTest, RequestsMustComeInTimeAndConnectionsEndWhenAskedOrIdle) {
    TKTRWebServerSettings s = Server->Settings();
    s.HeaderTimeOutMS = 300;
    s.IdleTimeOutMS = 4000;
    Server->SetSettings(s);
    ASSERT_TRUE(Start());
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(Server->ServerPort()) + "\r\n";
    const struct {
        const char* Name;
        QByteArray Sent;
        const char* Answer; // the start of what comes back
        bool ClosedSoon;    // closed well before the idle time-out
    } rows[] = {
        {"half a head", "GET / HTTP/1.1\r\n" + host + "X-Wait: ", "HTTP/1.1 408", true},
        {"a head without its body", "POST /x HTTP/1.1\r\n" + host + "Content-Length: 10\r\n\r\nabc", "HTTP/1.1 408",
         true},
        {"Connection: close", "GET / HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", "HTTP/1.1 200", true},
        {"HTTP/1.0", "GET / HTTP/1.0\r\n" + host + "\r\n", "HTTP/1.1 200", true},
        {"kept alive", "GET / HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 200", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        QTcpSocket t;
        t.connectToHost(QStringLiteral("127.0.0.1"), Server->ServerPort());
        ASSERT_TRUE(t.waitForConnected(3000));
        t.write(r.Sent);
        QByteArray in;
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(WaitUntil(
            [&] {
                in += t.readAll();
                return t.state() == QAbstractSocket::UnconnectedState;
            },
            10000));
        EXPECT_TRUE(in.startsWith(r.Answer)) << in.left(100).toStdString();
        // Closed well before the idle time-out, or only by it.
        EXPECT_EQ(clock.elapsed() < 3500, r.ClosedSoon) << clock.elapsed() << " ms";
    }
    EXPECT_TRUE(Log->Contains(QStringLiteral("Request REFUSED: not complete within 300 ms")));
}

// WebSockets get their share of the connections: beyond it an upgrade is
// refused, and the pages are still served.
TEST_F(WebServerTest, ThePageStaysReachableWhileTheWebSocketSlotsAreFull) {
    TKTRWebServerSettings s = Server->Settings();
    s.MaxWebSockets = 3;
    Server->SetSettings(s);
    ASSERT_TRUE(Start());
    std::vector<std::unique_ptr<QWebSocket>> open;
    for (int i = 0; i < 3; ++i)
        open.push_back(Client());
    ASSERT_TRUE(WaitUntil([&] { return Server->ConnectionCount() == 3; }));
    auto fourth = Client();
    EXPECT_NE(fourth->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(Server->ConnectionCount(), 3);
    EXPECT_TRUE(Log->Contains(QStringLiteral("Handshake REFUSED: more than 3 WebSocket connections open")));
    EXPECT_EQ(HttpRequest(Server->ServerPort(), "/").Code, 200);
    open.pop_back();
    ASSERT_TRUE(WaitUntil([&] { return Server->ConnectionCount() == 2; }));
    auto again = Client();
    EXPECT_EQ(again->state(), QAbstractSocket::ConnectedState);
}

// Calls that are no request get JSON-RPC's -32600: with their id when they
// have one, and a batch as a whole with the id null.
TEST_F(WebServerTest, CallsWithoutAMethodAndBatchesGetInvalidRequest) {
    ASSERT_TRUE(Start());
    auto c = Client();
    ASSERT_EQ(c->state(), QAbstractSocket::ConnectedState);
    const struct {
        const char* Name;
        const char* Text;
        QJsonValue Id;
    } rows[] = {
        {"no method", R"({"jsonrpc":"2.0","id":7,"params":{}})", QJsonValue(7)},
        {"a method that is no text", R"({"jsonrpc":"2.0","id":"a","method":5})", QJsonValue(QStringLiteral("a"))},
        {"no method and no id", R"({"jsonrpc":"2.0"})", QJsonValue(QJsonValue::Null)},
        {"a batch", R"([{"jsonrpc":"2.0","id":1,"method":"message","params":{"message":".START"}}])",
         QJsonValue(QJsonValue::Null)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        Messages[c.get()].clear();
        c->sendTextMessage(QString::fromUtf8(r.Text));
        ASSERT_TRUE(WaitUntil([&] { return !Messages[c.get()].isEmpty(); }));
        const QJsonObject e = Messages[c.get()].first();
        EXPECT_EQ(e.value(QLatin1String("error")).toObject().value(QLatin1String("code")).toInt(), -32600);
        EXPECT_EQ(e.value(QLatin1String("id")), r.Id);
    }
    // The batch's call did not run.
    EXPECT_NE(Manager->Status(), msPlaying);
}

// A browser's text is logged once, cut, whatever its length; ".Get_Log"
// answers with the log's end.
TEST_F(WebServerTest, AReceivedTextIsLoggedOnceAndCut) {
    ASSERT_TRUE(Start());
    auto c = Client();
    ASSERT_EQ(c->state(), QAbstractSocket::ConnectedState);
    const QString text = QStringLiteral(".NO_SUCH_COMMAND_") + QString(100000, QLatin1Char('y'));
    for (const QString& method : {QStringLiteral("message"), QStringLiteral("other")}) {
        SCOPED_TRACE(method.toStdString());
        const int before = int(Log->Lines().size());
        Call(*c, method, {{QStringLiteral("message"), text}});
        const QStringList lines = Log->Lines().mid(before);
        int withText = 0;
        for (const QString& line : lines) {
            EXPECT_LT(line.size(), 1000) << line.left(200).toStdString();
            // The command's own outcome is the interpreter's line; the web
            // server shows the text once.
            withText += line.startsWith(QStringLiteral("KTR-Web Server|")) &&
                                line.contains(QStringLiteral(".NO_SUCH_COMMAND_yyy"))
                            ? 1
                            : 0;
        }
        EXPECT_EQ(withText, 1) << lines.join('\n').left(2000).toStdString();
    }
}
