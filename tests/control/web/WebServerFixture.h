#pragma once

// The web server on the real media manager (model fakes for its owned
// managers), the real interpreter and a control list, listening on
// 127.0.0.1 on a free port. Helpers talk raw HTTP and JSON-RPC over real
// loopback sockets; every wait is bounded.

#include "control/Control_Commands.h"
#include "control/Control_Manager.h"
#include "control/KTR_WebServer.h"
#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/CoreLogCapture.h"
#include "core/GlobalRegistry_Manager.h"
#include "core/Global_Settings.h"
#include "core/ZRLIniFile.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/MediaManagerFakes.h"
#include "model/ModelFakes.h"
#include "support/TestEnv.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>
#include <functional>
#include <memory>

namespace marlith::test {

// Runs the event loop until Done holds or Ms passed; answers Done().
inline bool WaitUntil(const std::function<bool()>& Done, int Ms = 5000) {
    Ms = ScaledTimeOutMS(Ms);
    QElapsedTimer t;
    t.start();
    while (!Done() && t.elapsed() < Ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return Done();
}

struct THttpAnswer {
    int Code = 0;
    QByteArray Head;
    QByteArray Body;
    qint64 BodyBytes = 0;
    QByteArray Header(const QByteArray& Name) const {
        for (const QByteArray& line : Head.split('\n')) {
            const int colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare(Name, Qt::CaseInsensitive) == 0)
                return line.mid(colon + 1).trimmed();
        }
        return QByteArray();
    }
};

// Sends a raw request (Target exactly as given) and reads the answer;
// KeepBody false counts the body's bytes without keeping them. The socket
// holds at most a MiB between reads: the answer's flow is bounded by how
// fast the client reads, as a browser's is (without the bound Qt reads
// all the kernel has whenever the event loop runs, tens of MiB for a big
// file on loopback).
inline THttpAnswer HttpRequest(uint16_t Port, const QByteArray& Target, const QByteArray& Extra = {},
                               const QByteArray& Method = "GET", const QByteArray& Body = {}, bool KeepBody = true,
                               int Ms = 10000) {
    THttpAnswer a;
    QTcpSocket s;
    s.setReadBufferSize(1 << 20);
    s.connectToHost(QStringLiteral("127.0.0.1"), Port);
    if (!s.waitForConnected(3000))
        return a;
    QByteArray req = Method + ' ' + Target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(Port) +
                     "\r\nConnection: close\r\n" + Extra;
    if (!Body.isEmpty())
        req += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               QByteArray::number(Body.size()) + "\r\n";
    s.write(req + "\r\n" + Body);
    QByteArray buffer;
    bool headDone = false;
    qint64 length = -1;
    bool closed = false;
    QObject::connect(&s, &QTcpSocket::disconnected, [&] { closed = true; });
    WaitUntil(
        [&] {
            buffer += s.readAll();
            if (!headDone) {
                const int end = buffer.indexOf("\r\n\r\n");
                if (end < 0)
                    return closed;
                a.Head = buffer.left(end);
                buffer.remove(0, end + 4);
                headDone = true;
                a.Code = a.Head.mid(9, 3).toInt();
                bool ok = false;
                length = a.Header("Content-Length").toLongLong(&ok);
                if (!ok)
                    length = -1;
            }
            a.BodyBytes += buffer.size();
            if (KeepBody)
                a.Body += buffer;
            buffer.clear();
            return closed || (length >= 0 && a.BodyBytes >= length);
        },
        Ms);
    return a;
}

class WebServerTest : public MediaManagerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the server on a free port; false when it cannot.
    bool Start();
    // Starts it with remote access (0.0.0.0) and Password on a free port.
    bool StartRemote(const QString& Password);
    QString Page(const QString& Name) const { return Dir.filePath(QStringLiteral("web/") + Name); }
    void WriteFile(const QString& Name, const QByteArray& Data);

    // A JSON-RPC client on the server's WebSocket; Origin empty: none.
    std::unique_ptr<QWebSocket> Client(const QByteArray& Origin = {}, const QByteArray& Cookie = {});
    // Sends one call and waits for its answer (id).
    QJsonObject Call(QWebSocket& S, const QString& Method, const QJsonObject& Params);
    // The texts received on Channel by S since it connected.
    QStringList Received(QWebSocket& S, const QString& Method, const QString& Channel = QString()) const;

    QTemporaryDir Dir;
    TFakeTimeline ModelTimeline;
    TFakeProject Project;
    TFakeServices Services;
    std::unique_ptr<TCommandListmanager> Commands;
    std::unique_ptr<TControlManager> Control;
    std::unique_ptr<TZRL_RemoteCommands_Manager> Interpreter;
    std::unique_ptr<TKTRWebServer> Server;
    std::unique_ptr<TLogCapture> Log;
    std::map<QWebSocket*, QList<QJsonObject>> Messages;
    int NextId = 1;
};

} // namespace marlith::test
