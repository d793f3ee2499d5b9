// A real browser drives the show: the headless shell loads pages from the
// server and talks to it over the WebSocket as an operator's browser would.
// The first test uses a page of its own; the others load the transport page
// that comes with the program and read and click it over the browser's
// DevTools protocol.

#include "WebServerFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

using namespace marlith;
using namespace marlith::test;

namespace chromiumpagetest {

const char* const PageText = R"(<!DOCTYPE html><html><body><script>
const ws = new WebSocket("ws://" + location.host + "/");
let id = 0;
function call(method, params) {
  ws.send(JSON.stringify({jsonrpc: "2.0", id: ++id, method: method, params: params}));
}
ws.onopen = () => call("subscribe", {channel: "PlaybackStatus"});
ws.onmessage = (e) => {
  const m = JSON.parse(e.data);
  if (m.id === 1 && m.result) call("message", {message: ".START"});
  if (m.method === "publish" && m.params.channel === "PlaybackStatus" && m.params.message === "Playing")
    fetch("/reported-" + m.params.message + ".txt");
};
</script></body></html>)";

// The headless shell; empty when it is not installed.
QString Shell() { return QStandardPaths::findExecutable(QStringLiteral("chromium-headless-shell")); }

// Under CI the browser is part of the test machine: missing, it fails.
bool UnderCI() {
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

#define REQUIRE_BROWSER(Shell)                                                                                  \
    do {                                                                                                       \
        if ((Shell).isEmpty()) {                                                                               \
            if (chromiumpagetest::UnderCI())                                                                   \
                FAIL() << "chromium-headless-shell is not installed (required under CI)";                       \
            GTEST_SKIP() << "chromium-headless-shell is not installed";                                        \
        }                                                                                                      \
    } while (false)

// Starts the shell in its own process group (its helpers end with it).
void StartShell(QProcess& Browser, const QString& Shell, const QStringList& Arguments) {
    Browser.setProgram(Shell);
    Browser.setArguments(QStringList{QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                                     QStringLiteral("--no-first-run")} +
                         Arguments);
    Browser.setStandardOutputFile(QProcess::nullDevice());
    Browser.setStandardErrorFile(QProcess::nullDevice());
    Browser.setChildProcessModifier([] { ::setpgid(0, 0); });
    Browser.start();
}

void StopShell(QProcess& Browser) {
    if (Browser.state() == QProcess::NotRunning)
        return;
    ::kill(-static_cast<pid_t>(Browser.processId()), SIGKILL);
    Browser.waitForFinished(5000);
}

// A headless browser driven over its DevTools protocol: each tab loads a
// page; expressions are evaluated in it. Pump runs whenever the test waits
// (the program's idle pass).
class TBrowser {
public:
    TBrowser(const QString& Shell, const QString& UserDir, std::function<void()> Pump)
        : FShell(Shell), FUserDir(UserDir), FPump(std::move(Pump)) {}
    ~TBrowser() {
        FTabs.clear();
        StopShell(FProcess);
    }

    bool Start() {
        StartShell(FProcess, FShell,
                   {QStringLiteral("--remote-debugging-port=0"), QStringLiteral("--user-data-dir=") + FUserDir,
                    QStringLiteral("about:blank")});
        if (!FProcess.waitForStarted(5000))
            return false;
        // The shell writes the port it took into the profile folder.
        return WaitUntil(
            [&] {
                QFile f(FUserDir + QStringLiteral("/DevToolsActivePort"));
                if (!f.open(QIODevice::ReadOnly))
                    return false;
                FPort = uint16_t(f.readLine().trimmed().toUInt());
                return FPort != 0;
            },
            20000);
    }

    // Opens Url in a new tab; its number, or -1.
    int Open(const QString& Url) {
        const THttpAnswer a = HttpRequest(FPort, "/json/new?" + Url.toLatin1(), {}, "PUT");
        const QString target =
            QJsonDocument::fromJson(a.Body).object().value(QLatin1String("webSocketDebuggerUrl")).toString();
        if (target.isEmpty())
            return -1;
        auto s = std::make_unique<QWebSocket>();
        QWebSocket* raw = s.get();
        QObject::connect(raw, &QWebSocket::textMessageReceived, [this](const QString& T) {
            const QJsonObject o = QJsonDocument::fromJson(T.toUtf8()).object();
            if (o.contains(QLatin1String("id")))
                FAnswers[o.value(QLatin1String("id")).toInt()] = o;
        });
        raw->open(QUrl(target));
        if (!WaitUntil([&] {
                FPump();
                return raw->state() == QAbstractSocket::ConnectedState;
            }))
            return -1;
        FTabs.push_back(std::move(s));
        return int(FTabs.size()) - 1;
    }

    // The value of Expression in the tab's page (a promise is waited for);
    // undefined when it could not be evaluated.
    QJsonValue Eval(int Tab, const QString& Expression) {
        if (Tab < 0 || Tab >= int(FTabs.size()))
            return QJsonValue(QJsonValue::Undefined);
        const int id = FNextId++;
        const QJsonObject call{{QStringLiteral("id"), id},
                               {QStringLiteral("method"), QStringLiteral("Runtime.evaluate")},
                               {QStringLiteral("params"),
                                QJsonObject{{QStringLiteral("expression"), Expression},
                                            {QStringLiteral("returnByValue"), true},
                                            {QStringLiteral("awaitPromise"), true}}}};
        FTabs[size_t(Tab)]->sendTextMessage(QString::fromUtf8(QJsonDocument(call).toJson(QJsonDocument::Compact)));
        if (!WaitUntil([&] {
                FPump();
                return FAnswers.count(id) > 0;
            }))
            return QJsonValue(QJsonValue::Undefined);
        const QJsonObject answer = FAnswers[id];
        FAnswers.erase(id);
        return answer.value(QLatin1String("result")).toObject().value(QLatin1String("result")).toObject().value(
            QLatin1String("value"));
    }
    QString Text(int Tab, const QString& ElementId) {
        return Eval(Tab, QStringLiteral("document.getElementById('%1') ? document.getElementById('%1').textContent : null")
                             .arg(ElementId))
            .toString();
    }
    // Waits until Condition holds in the tab's page.
    bool WaitFor(int Tab, const QString& Condition, int Ms = 15000) {
        return WaitUntil([&] { return Eval(Tab, QStringLiteral("!!(") + Condition + QLatin1Char(')')).toBool(); }, Ms);
    }
    bool WaitForText(int Tab, const QString& ElementId, const QString& Text) {
        return WaitUntil([&] { return this->Text(Tab, ElementId) == Text; }, 15000);
    }
    // Clicks the tab's button that shows Caption.
    bool Click(int Tab, const QString& Caption) {
        return Eval(Tab, QStringLiteral("(function () { var b = Array.prototype.find.call("
                                        "document.querySelectorAll('button'), function (b) { return b.textContent === %1; });"
                                        " if (!b || b.disabled) return false; b.click(); return true; })()")
                             .arg(QString::fromUtf8(QJsonDocument(QJsonArray{Caption}).toJson(QJsonDocument::Compact))
                                      .mid(1)
                                      .chopped(1)))
            .toBool();
    }

private:
    QString FShell;
    QString FUserDir;
    std::function<void()> FPump;
    QProcess FProcess;
    uint16_t FPort = 0;
    std::vector<std::unique_ptr<QWebSocket>> FTabs;
    std::map<int, QJsonObject> FAnswers;
    int FNextId = 1;
};

// A TCP relay between a browser and the server. Hold makes the network go
// quiet: nothing more is passed on and nothing is closed, on the open
// connections and on new ones. Release cuts what was held, as the peers
// find once the network is back, and passes new connections on again.
class TRelay {
public:
    explicit TRelay(uint16_t Target) : FTarget(Target) {
        QObject::connect(&FServer, &QTcpServer::newConnection, [this] { Accept(); });
    }
    bool Listen() { return FServer.listen(QHostAddress::LocalHost, 0); }
    uint16_t Port() const { return FServer.serverPort(); }
    void Hold() { FHeld = true; }
    void Release() {
        FHeld = false;
        for (auto& p : FPairs) {
            p->In->abort();
            p->Out->abort();
        }
        FPairs.clear();
    }

private:
    struct TPair {
        std::unique_ptr<QTcpSocket> In, Out;
    };
    void Accept() {
        while (QTcpSocket* in = FServer.nextPendingConnection()) {
            auto p = std::make_unique<TPair>();
            in->setParent(nullptr);
            p->In.reset(in);
            p->Out = std::make_unique<QTcpSocket>();
            TPair* raw = p.get();
            auto pass = [this, raw] {
                if (FHeld || raw->Out->state() != QAbstractSocket::ConnectedState)
                    return;
                raw->Out->write(raw->In->readAll());
                raw->In->write(raw->Out->readAll());
            };
            QObject::connect(raw->In.get(), &QTcpSocket::readyRead, pass);
            QObject::connect(raw->Out.get(), &QTcpSocket::readyRead, pass);
            QObject::connect(raw->Out.get(), &QTcpSocket::connected, pass);
            QObject::connect(raw->In.get(), &QTcpSocket::disconnected, [this, raw] {
                if (!FHeld)
                    raw->Out->disconnectFromHost();
            });
            QObject::connect(raw->Out.get(), &QTcpSocket::disconnected, [this, raw] {
                if (!FHeld)
                    raw->In->disconnectFromHost();
            });
            raw->Out->connectToHost(QHostAddress::LocalHost, FTarget);
            FPairs.push_back(std::move(p));
        }
    }
    uint16_t FTarget;
    QTcpServer FServer;
    bool FHeld = false;
    std::vector<std::unique_ptr<TPair>> FPairs;
};

// The program's transport page in the server's folder, and the server on a
// fixed port (a restart binds the same one, where the page looks for it).
class TransportPageTest : public WebServerTest {
protected:
    void SetUp() override {
        WebServerTest::SetUp();
        QFile::remove(Page(QStringLiteral("index.html")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(":/web/index.html"), Page(QStringLiteral("index.html"))));
    }
    void TearDown() override {
        Browser.reset();
        WebServerTest::TearDown();
    }
    void FixPort() {
        TKTRWebServerSettings s = Server->Settings();
        s.Port = QString::number(Server->ServerPort());
        s.Enabled = true;
        Server->SetSettings(s);
    }
    bool StartBrowser() {
        Browser = std::make_unique<TBrowser>(Shell(), Dir.filePath(QStringLiteral("browser")), [this] { Pump(); });
        return Browser->Start();
    }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(Server->ServerPort()); }
    // The program's idle pass, every 50 ms of program time; PassesOn false
    // leaves the server's passes out (the channels stay unoffered).
    void Pump() {
        if (PassesOn)
            Server->IdleAction(Clock += 60);
    }
    int Count(const QString& Part) const {
        int n = 0;
        for (const QString& line : Log->Lines())
            n += line.contains(Part) ? 1 : 0;
        return n;
    }
    bool PassesOn = true;
    int64_t Clock = 0;
    std::unique_ptr<TBrowser> Browser;
};

} // namespace chromiumpagetest

using namespace chromiumpagetest;

TEST_F(WebServerTest, HeadlessBrowserStartsPlaybackAndSeesPlaying) {
    const QString shell = Shell();
    REQUIRE_BROWSER(shell);
    WriteFile(QStringLiteral("index.html"), chromiumpagetest::PageText);
    WriteFile(QStringLiteral("reported-Playing.txt"), "ok");
    ASSERT_TRUE(Start());
    Server->PublishPass(); // offers the channels
    QProcess browser;
    StartShell(browser, shell,
               {QStringLiteral("--user-data-dir=") + Dir.filePath(QStringLiteral("browser")),
                QStringLiteral("http://127.0.0.1:%1/").arg(Server->ServerPort())});
    ASSERT_TRUE(browser.waitForStarted(5000));
    // The publish pass runs as the idle pass would, every 50 ms of program time.
    int64_t clock = 0;
    const bool reported = WaitUntil(
        [&] {
            Server->IdleAction(clock += 60);
            return Log->Contains(QStringLiteral("OnCommandGet(/reported-Playing.txt) -> Serving"));
        },
        20000);
    StopShell(browser);
    EXPECT_EQ(Manager->Status(), msPlaying);
    EXPECT_TRUE(Log->Contains(QStringLiteral("Command execution[.START (Handled=True)]")));
    EXPECT_TRUE(reported);
}

TEST_F(TransportPageTest, TwoBrowsersShowTheProgramsStateAsTextAndTheirButtonsDriveTheTransport) {
    REQUIRE_BROWSER(Shell());
    // Markup, quotes and letters beyond ASCII in a name are text on the page.
    Manager->SetPlaybackrate_Min(0.5);
    Manager->SetPlaybackrate_Max(2.0);
    const QString name = QStringLiteral("Zo\u00eb's \"Sh\u00f6w\" <b>&amp;</b> <img src=x onerror=\"window.hit=1\">");
    Timeline.FProjekt.FName = name;
    ASSERT_TRUE(Start());
    ASSERT_TRUE(StartBrowser());
    // The pages connect before the server's first pass offered the
    // channels: each refused channel is asked for again until it is taken,
    // once for each refusal.
    PassesOn = false;
    const int first = Browser->Open(Url());
    const int second = Browser->Open(Url());
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    ASSERT_TRUE(WaitUntil([&] { return Count(QStringLiteral("] DENIED")) >= 10; }));
    // The refused ones come back after half a second each: a second round
    // arrives before the channels are offered.
    ASSERT_TRUE(WaitUntil([&] { return Count(QStringLiteral("] DENIED")) >= 20; }));
    PassesOn = true;
    for (const int tab : {first, second}) {
        ASSERT_TRUE(Browser->WaitForText(tab, QStringLiteral("status"), QStringLiteral("Stopped")));
        ASSERT_TRUE(Browser->WaitForText(tab, QStringLiteral("project"), name));
        EXPECT_EQ(Browser->Text(tab, QStringLiteral("link")), QStringLiteral("Connected"));
        EXPECT_EQ(Browser->Eval(tab, QStringLiteral("document.getElementById('project').children.length")).toInt(-1), 0);
        EXPECT_FALSE(Browser->Eval(tab, QStringLiteral("window.hit === 1")).toBool());
    }
    // The speed field shows the rate of "rate minimum maximum", as it changes.
    for (const double rate : {1.0, 0.5, 2.0}) {
        Manager->SetPlaybackRate(rate);
        for (const int tab : {first, second})
            EXPECT_TRUE(Browser->WaitForText(tab, QStringLiteral("speed"), QString::number(rate)))
                << rate << ": " << Browser->Text(tab, QStringLiteral("speed")).toStdString();
    }
    // Retries that were still waiting have run by now.
    Browser->Eval(first, QStringLiteral("new Promise(function (done) { setTimeout(done, 1500); })"));
    for (const char* channel : {"ProjectName", "Playposition_long", "PlaybackStatus", "ProjectLength", "PlaybackSpeed"})
        EXPECT_EQ(Count(QStringLiteral(" Subscription: ") + QLatin1String(channel)), 2) << channel;

    // A button of either page moves the program's transport; both pages
    // follow, as they follow what the program does itself.
    struct TCase {
        int Tab;
        const char* Button;
        TMediaStatus Status;
        const char* Shown;
    };
    for (const TCase& c : {TCase{first, "Start", msPlaying, "Playing"}, TCase{second, "Pause", msPaused, "Paused"},
                           TCase{first, "Stop", msStopped, "Stopped"}, TCase{second, "Start", msPlaying, "Playing"}}) {
        ASSERT_TRUE(Browser->Click(c.Tab, QLatin1String(c.Button))) << c.Button;
        EXPECT_TRUE(WaitUntil([&] {
            Pump();
            return Manager->Status() == c.Status;
        })) << c.Button;
        for (const int tab : {first, second})
            EXPECT_TRUE(Browser->WaitForText(tab, QStringLiteral("status"), QLatin1String(c.Shown)))
                << c.Button << " tab " << tab;
    }
    Manager->SetStatus(msPaused);
    for (const int tab : {first, second})
        EXPECT_TRUE(Browser->WaitForText(tab, QStringLiteral("status"), QStringLiteral("Paused")));
    Manager->SetPlayPosition(90000);
    const QString position = Manager->PositionToTimeStr(90000, false);
    for (const int tab : {first, second})
        EXPECT_TRUE(Browser->WaitForText(tab, QStringLiteral("position"), position));
    ASSERT_TRUE(Browser->Click(second, QStringLiteral("To start")));
    EXPECT_TRUE(WaitUntil([&] {
        Pump();
        return Manager->GetPlayPosition() == 0;
    }));
    EXPECT_TRUE(Browser->WaitForText(first, QStringLiteral("position"), Manager->PositionToTimeStr(0, false)));
}

TEST_F(TransportPageTest, WhileTheServerIsGoneThePageShowsNoValuesAndThenTheCurrentOnes) {
    REQUIRE_BROWSER(Shell());
    ASSERT_TRUE(Start());
    FixPort();
    ASSERT_TRUE(StartBrowser());
    const int tab = Browser->Open(Url());
    ASSERT_GE(tab, 0);
    ASSERT_TRUE(Browser->WaitForText(tab, QStringLiteral("status"), QStringLiteral("Stopped")));
    ASSERT_TRUE(Browser->WaitForText(tab, QStringLiteral("project"), QStringLiteral("Show.mp")));
    // The program stops its server: no field keeps a value as if it were
    // live, and the buttons take no clicks.
    ASSERT_TRUE(Server->SetEnabled(false));
    TKTRWebServerSettings s = Server->Settings();
    s.Enabled = false;
    Server->SetSettings(s);
    EXPECT_TRUE(Browser->WaitForText(tab, QStringLiteral("link"), QStringLiteral("Not connected: trying again...")));
    for (const char* field : {"project", "position", "status", "length", "speed"})
        EXPECT_TRUE(Browser->Text(tab, QLatin1String(field)) == QLatin1String("-") ||
                    Browser->Text(tab, QLatin1String(field)) == QLatin1String("--:--"))
            << field << ": " << Browser->Text(tab, QLatin1String(field)).toStdString();
    EXPECT_TRUE(Browser->Eval(tab, QStringLiteral("Array.prototype.every.call(document.querySelectorAll('button'),"
                                                  " function (b) { return b.disabled; })"))
                    .toBool());
    EXPECT_FALSE(Browser->Click(tab, QStringLiteral("Start")));
    // The show moves on meanwhile; the server comes back on its port.
    Manager->SetStatus(msPaused);
    s.Enabled = true;
    Server->SetSettings(s);
    QString error;
    ASSERT_TRUE(Server->SetEnabled(true, &error)) << error.toStdString();
    EXPECT_TRUE(Browser->WaitForText(tab, QStringLiteral("status"), QStringLiteral("Paused")));
    EXPECT_TRUE(Browser->WaitForText(tab, QStringLiteral("project"), QStringLiteral("Show.mp")));
    EXPECT_EQ(Browser->Text(tab, QStringLiteral("link")), QStringLiteral("Connected"));
    ASSERT_TRUE(Browser->Click(tab, QStringLiteral("Start")));
    EXPECT_TRUE(WaitUntil([&] {
        Pump();
        return Manager->Status() == msPlaying;
    }));
}

TEST_F(TransportPageTest, APageWithoutAValidLoginShowsTheLoginFormAndAfterItTheShow) {
    REQUIRE_BROWSER(Shell());
    Server->SetLoginFailureDelayForTesting(0);
    ASSERT_TRUE(StartRemote(QStringLiteral("secret")));
    FixPort();
    ASSERT_TRUE(StartBrowser());
    // Opened before the login: the login form, then the show.
    const int tab = Browser->Open(Url());
    ASSERT_GE(tab, 0);
    const QString form = QStringLiteral("document.querySelector('input[name=password]')");
    ASSERT_TRUE(Browser->WaitFor(tab, form));
    Browser->Eval(tab, form + QStringLiteral(".value = 'secret'; document.forms[0].submit(); true"));
    ASSERT_TRUE(Browser->WaitForText(tab, QStringLiteral("status"), QStringLiteral("Stopped")));
    EXPECT_EQ(Browser->Text(tab, QStringLiteral("link")), QStringLiteral("Connected"));
    // The server restarts and forgets the login (as it does when the
    // password changes, or the login expired): the page shows the form
    // again rather than trying the refused connection for ever.
    ASSERT_TRUE(Server->SetEnabled(false));
    QString error;
    ASSERT_TRUE(Server->SetEnabled(true, &error)) << error.toStdString();
    EXPECT_TRUE(Browser->WaitFor(tab, form));
    Browser->Eval(tab, form + QStringLiteral(".value = 'secret'; document.forms[0].submit(); true"));
    EXPECT_TRUE(Browser->WaitForText(tab, QStringLiteral("status"), QStringLiteral("Stopped")));
}

TEST_F(TransportPageTest, WhenTheNetworkGoesQuietThePageShowsNoValuesUntilItIsBack) {
    REQUIRE_BROWSER(Shell());
    ASSERT_TRUE(Start());
    TRelay relay(Server->ServerPort());
    ASSERT_TRUE(relay.Listen());
    ASSERT_TRUE(StartBrowser());
    const int tab = Browser->Open(QStringLiteral("http://127.0.0.1:%1/").arg(relay.Port()));
    ASSERT_GE(tab, 0);
    ASSERT_TRUE(Browser->WaitForText(tab, QStringLiteral("status"), QStringLiteral("Stopped")));
    EXPECT_EQ(Browser->Text(tab, QStringLiteral("link")), QStringLiteral("Connected"));
    // No connection ends: the page finds out by itself that nothing answers,
    // while the show moves on where it cannot see it.
    relay.Hold();
    Manager->SetStatus(msPaused);
    EXPECT_TRUE(Browser->WaitForText(tab, QStringLiteral("link"), QStringLiteral("Not connected: trying again...")));
    EXPECT_EQ(Browser->Text(tab, QStringLiteral("status")), QStringLiteral("-"));
    EXPECT_FALSE(Browser->Click(tab, QStringLiteral("Start")));
    relay.Release();
    EXPECT_TRUE(Browser->WaitForText(tab, QStringLiteral("status"), QStringLiteral("Paused")));
    EXPECT_EQ(Browser->Text(tab, QStringLiteral("link")), QStringLiteral("Connected"));
}
