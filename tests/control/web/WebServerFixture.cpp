/*
 * Builds the web server with everything it depends on for each test, and gives the tests a small
 * JSON-RPC client. SetUp creates the server last, and TearDown destroys it first. Client files
 * each incoming text under its socket's address in Messages, and Call and Received only search
 * that map, so both work just for sockets that Client made. Server and clients share one event
 * loop, so answers arrive only while WaitUntil is running it.
 */
#include "WebServerFixture.h"

#include "core/Global_StartupManager.h"

#include <QDir>
#include <QFile>
#include <QNetworkRequest>

namespace marlith::test {

void WebServerTest::SetUp() {
    MediaManagerTest::SetUp();
    ASSERT_TRUE(Dir.isValid());
    // Creates web and web/sub in one go; WriteFile itself makes no folders.
    ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("web/sub")));
    SetGlobalMediaManager(Manager.get());
    SetCommandListAccessManagerForTesting(&TestAccessManager());
    SetShowModelServices(&Services);
    RegisterControlCommandClasses();
    Project.Timeline = &ModelTimeline;
    Commands = std::make_unique<TCommandListmanager>(&Project);
    Timeline.FProjekt.FManager = Commands.get();
    Manager->AssignMehrSpurControl(nullptr);
    AssignTimeline();
    Control = std::make_unique<TControlManager>(Manager.get());
    EnsureGlobalRegistryManager();
    // Cleared before the interpreter is built, so that no entries from an earlier test are in the
    // ini file by then.
    GlobalSettings_GetIniFile()->EraseSection(QLatin1String(RemoteCommandsSettingsSection));
    Interpreter = std::make_unique<TZRL_RemoteCommands_Manager>();
    Log = std::make_unique<TLogCapture>();
    Server = std::make_unique<TKTRWebServer>(Manager.get(), Control.get(), Interpreter.get());
    WriteFile(QStringLiteral("index.html"), "<html><body>main</body></html>");
}

void WebServerTest::TearDown() {
    // The keys may point to sockets the test has already destroyed; they are dropped here, not
    // dereferenced.
    Messages.clear();
    Server.reset();
    Log.reset();
    Interpreter.reset();
    Control.reset();
    Manager->AssignMehrSpurControl(nullptr);
    Commands.reset();
    SetShowModelServices(nullptr);
    SetGlobalMediaManager(nullptr);
    MediaManagerTest::TearDown();
}

bool WebServerTest::Start() {
    TKTRWebServerSettings s = Server->Settings();
    // Port 0 lets the system pick a free port; ServerPort() tells which one.
    s.Port = QStringLiteral("0");
    s.Page = Page(QStringLiteral("index.html"));
    s.Enabled = true;
    Server->SetSettings(s);
    QString error;
    const bool ok = Server->SetEnabled(true, &error);
    // EXPECT, because ASSERT cannot be used in a function returning bool; callers wrap the call in
    // ASSERT_TRUE to stop the test.
    EXPECT_TRUE(ok) << error.toStdString();
    return ok;
}

bool WebServerTest::StartRemote(const QString& Password) {
    TKTRWebServerSettings s = Server->Settings();
    s.ListenAddress = QStringLiteral("0.0.0.0");
    s.Port = QStringLiteral("0");
    s.Page = Page(QStringLiteral("index.html"));
    Server->SetSettings(s);
    // Must precede SetEnabled, which refuses a remote address without a password.
    Server->SetPassword(Password);
    QString error;
    const bool ok = Server->SetEnabled(true, &error);
    EXPECT_TRUE(ok) << error.toStdString();
    return ok;
}

void WebServerTest::WriteFile(const QString& Name, const QByteArray& Data) {
    QFile f(Page(Name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Data);
}

std::unique_ptr<QWebSocket> WebServerTest::Client(const QByteArray& Origin, const QByteArray& Cookie) {
    auto s = std::make_unique<QWebSocket>(QString::fromLatin1(Origin));
    // This address is the key in Messages and stays the same when the unique_ptr moves to the
    // caller.
    QWebSocket* raw = s.get();
    QObject::connect(raw, &QWebSocket::textMessageReceived, [this, raw](const QString& T) {
        Messages[raw].append(QJsonDocument::fromJson(T.toUtf8()).object());
    });
    QNetworkRequest r(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(Server->ServerPort())));
    if (!Cookie.isEmpty())
        r.setRawHeader("Cookie", Cookie);
    bool ended = false;
    QObject::connect(raw, &QWebSocket::disconnected, [&ended] { ended = true; });
    raw->open(r);
    // A second client finds the count above 0 already, so tests needing both registered wait for a
    // count of 2 themselves. The socket is returned even if refused; callers check state().
    WaitUntil([&] { return ended || (raw->state() == QAbstractSocket::ConnectedState && Server->ConnectionCount() > 0); },
              3000);
    // The lambda refers to the local variable ended, so it must be gone before this function
    // returns.
    QObject::disconnect(raw, &QWebSocket::disconnected, nullptr, nullptr);
    return s;
}

QJsonObject WebServerTest::Call(QWebSocket& S, const QString& Method, const QJsonObject& Params) {
    const int id = NextId++;
    QJsonObject msg{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                    {QStringLiteral("id"), id},
                    {QStringLiteral("method"), Method},
                    {QStringLiteral("params"), Params}};
    S.sendTextMessage(QString::fromUtf8(QJsonDocument(msg).toJson(QJsonDocument::Compact)));
    QJsonObject answer;
    // Messages without an id read as 0 and never match, since NextId starts at 1. On a time-out
    // the answer stays an empty object.
    WaitUntil([&] {
        for (const QJsonObject& o : Messages[&S])
            if (o.value(QLatin1String("id")).toInt() == id) {
                answer = o;
                return true;
            }
        return false;
    });
    return answer;
}

QStringList WebServerTest::Received(QWebSocket& S, const QString& Method, const QString& Channel) const {
    QStringList out;
    // find, unlike operator[], adds no entry and so works in a const method.
    auto it = Messages.find(&S);
    if (it == Messages.end())
        return out;
    for (const QJsonObject& o : it->second) {
        if (o.value(QLatin1String("method")).toString() != Method)
            continue;
        const QJsonObject p = o.value(QLatin1String("params")).toObject();
        // With no Channel given, messages that carry none, such as the reply to .Get_Log, are
        // included too.
        if (Channel.isEmpty() || p.value(QLatin1String("channel")).toString() == Channel)
            out.append(p.value(QLatin1String("message")).toString());
    }
    return out;
}

} // namespace marlith::test
