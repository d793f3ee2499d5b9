// What browsers send the web server, over real loopback sockets: the bytes
// of HTTP requests, and the texts of a WebSocket connection.
//
// The first byte chooses the path: even, the rest is written as it stands
// to a new connection, which is then half-closed; odd, the rest is split at
// each line feed into text messages on one WebSocket connection kept over
// the inputs, followed by a call whose answer shows they all were read.

#include "FuzzSupport.h"

#include "control/KTR_WebServer.h"
#include "control/ZRL_RemoteCommands_Manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>
#include <memory>
#include <sys/socket.h>

namespace marlith::fuzz {

namespace {

constexpr int WebFuzzWaitMS = 2000;

struct TWebFuzzServer {
    TWebFuzzServer() {
        Interpreter = std::make_unique<TZRL_RemoteCommands_Manager>();
        Server = std::make_unique<TKTRWebServer>(nullptr, nullptr, Interpreter.get());
        const QString web = FuzzFolder() + QStringLiteral("/web");
        QDir().mkpath(web + QStringLiteral("/sub"));
        for (const char* name : {"/index.html", "/sub/page.html"}) {
            QFile f(web + QLatin1String(name));
            if (f.open(QIODevice::WriteOnly))
                f.write("<html><body>page</body></html>");
        }
        TKTRWebServerSettings s = Server->Settings();
        s.Port = QStringLiteral("0");
        s.Page = web + QStringLiteral("/index.html");
        s.Enabled = true;
        s.HeaderTimeOutMS = 500;
        Server->SetSettings(s);
        Server->SetEnabled(true);
        // One pass offers the channels.
        Server->PublishPass();
    }
    void RunUntil(const std::function<bool()>& Done) {
        QElapsedTimer t;
        t.start();
        while (!Done() && t.elapsed() < WebFuzzWaitMS)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QWebSocket& Socket() {
        if (!Ws || Ws->state() != QAbstractSocket::ConnectedState) {
            Ws = std::make_unique<QWebSocket>();
            QObject::connect(Ws.get(), &QWebSocket::textMessageReceived, [this](const QString& Text) {
                if (QJsonDocument::fromJson(Text.toUtf8()).object().value(QLatin1String("id")).toString() ==
                    QLatin1String("fuzz-end"))
                    EndSeen = true;
            });
            Ws->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(Server->ServerPort())));
            RunUntil([this] { return Ws->state() == QAbstractSocket::ConnectedState; });
        }
        return *Ws;
    }
    std::unique_ptr<TZRL_RemoteCommands_Manager> Interpreter;
    std::unique_ptr<TKTRWebServer> Server;
    std::unique_ptr<QWebSocket> Ws;
    bool EndSeen = false;
};

} // namespace

int FuzzWebRequest(const uint8_t* Data, size_t Size) {
    if (Size < 1)
        return 0;
    static TWebFuzzServer* web = new TWebFuzzServer();
    if (!web->Server->Active())
        return 0;
    const QByteArray rest = FuzzBytes(Data + 1, Size - 1);
    if ((Data[0] & 1) == 0) {
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), web->Server->ServerPort());
        if (!s.waitForConnected(WebFuzzWaitMS))
            return 0;
        s.write(rest);
        s.waitForBytesWritten(WebFuzzWaitMS);
        // The request is all there is: the server sees the end of it.
        ::shutdown(int(s.socketDescriptor()), SHUT_WR);
        web->RunUntil([&] {
            s.readAll();
            return s.state() == QAbstractSocket::UnconnectedState;
        });
        s.abort();
    } else {
        QWebSocket& ws = web->Socket();
        if (ws.state() != QAbstractSocket::ConnectedState)
            return 0;
        for (const QByteArray& message : rest.split('\n'))
            ws.sendTextMessage(QString::fromUtf8(message));
        web->EndSeen = false;
        ws.sendTextMessage(QStringLiteral(
            R"({"jsonrpc":"2.0","id":"fuzz-end","method":"subscribe","params":{"channel":"no such channel"}})"));
        web->RunUntil([&] { return web->EndSeen || ws.state() != QAbstractSocket::ConnectedState; });
    }
    // What the server answered meanwhile is taken, whatever it was.
    QCoreApplication::processEvents();
    return 0;
}

} // namespace marlith::fuzz
