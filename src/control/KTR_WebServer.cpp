/*
 * Serves a transport page over HTTP, pushes playback and control values to browsers over WebSocket
 * channels, and runs the commands they send back. A new connection is counted by the listener and
 * given a guard that screens request heads ahead of the HTTP parser; HandleRequest then answers,
 * or lets an upgrade through to NewWebSockets, which adds it to the connection list. IdleAction is
 * the motor: called repeatedly, it opens or closes the listener to match the settings and runs
 * PublishPass, which sends values that differ from the last pass. Connections, logins and channel
 * lists belong to the server's own thread. Password hashing, log lines and adapter data may run on
 * other threads, and each has its own lock.
 */
#include "control/KTR_WebServer.h"

#include "control/Control_Manager.h"
#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "core/PasswordHash.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/clock/GlobalMedia_Manager_Interfaces.h"

#include <QAbstractHttpServer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>
#include <algorithm>
#include <cmath>
#include <exception>

namespace marlith {

// The HTTP side: every request goes to the web server, which answers it
// itself or, for a WebSocket upgrade it accepts, writes nothing.
class TKTRWebHttpServer final : public QAbstractHttpServer {
public:
    // Owner is kept by reference and must outlive this object; the web server's destructor drops
    // the HTTP server through SetEnabled(false).
    explicit TKTRWebHttpServer(TKTRWebServer& Owner) : FOwner(Owner) {}
    // makeResponder is a protected member of the Qt base class, so this forwards it for the
    // handlers that live in TKTRWebServer.
    static QHttpServerResponder Responder(const QHttpServerRequest& Request, QTcpSocket* Socket) {
        return makeResponder(Request, Socket);
    }

protected:
    // True tells Qt that the request is taken. HandleRequest returns true on each of its paths,
    // also for an upgrade it wrote nothing for, so Qt does not go on to missingHandler.
    bool handleRequest(const QHttpServerRequest& Request, QTcpSocket* Socket) override {
        return FOwner.HandleRequest(Request, Socket);
    }
    void missingHandler(const QHttpServerRequest& Request, QTcpSocket* Socket) override {
        makeResponder(Request, Socket).write(QHttpServerResponder::StatusCode::NotFound);
    }

private:
    TKTRWebServer& FOwner;
};

namespace ktrwebsrv {
// Declared ahead of their definitions because the guard and the listener below already answer and
// close sockets with them.
void CloseSocket(QTcpSocket* Socket);
void WriteRaw(QTcpSocket* Socket, int Code, const char* Reason, const QByteArray& Body, const QByteArray& Extra = {});
const char* ReasonOf(int Code);
QString LoginPage(const QString& Message);
} // namespace ktrwebsrv

// Reads along the bytes of one connection before the HTTP parser does: a
// request's head is checked (size, Host, login and Origin of an upgrade,
// body size) before any of its body is kept, and a refused request is
// answered and the connection closed without the parser seeing it. It also
// keeps the connection's clock: a request must arrive whole within the
// header time-out of its first byte, and a connection with no traffic
// either way is closed after the idle time-out.
class TKTRWebRequestGuard final : public QObject {
public:
    // The guard is a child of its socket and is deleted with it, so FSocket stays valid for as
    // long as the guard exists.
    TKTRWebRequestGuard(TKTRWebServer& Owner, QTcpSocket* Socket) : QObject(Socket), FOwner(Owner), FSocket(Socket) {
        connect(Socket, &QIODevice::readyRead, this, &TKTRWebRequestGuard::Check);
        // Outgoing bytes restart the clock only between requests. A long file download thus does
        // not count as idle while the peer keeps taking data, but an answer still leaving does not
        // extend the time allowed for a request that is arriving.
        connect(Socket, &QIODevice::bytesWritten, this, [this] {
            if (!FInRequest && !FDone)
                Arm();
        });
        FTimer.setSingleShot(true);
        connect(&FTimer, &QTimer::timeout, this, &TKTRWebRequestGuard::TimedOut);
        Arm();
    }

private:
    // Starting a running timer restarts it, and the time-out is picked from FInRequest, so callers
    // set that flag before they call this.
    void Arm() {
        FTimer.start(FInRequest ? FOwner.FSettings.HeaderTimeOutMS : FOwner.FSettings.IdleTimeOutMS);
    }
    // Walks the newly arrived bytes as a small state machine: either a body is being counted off
    // or a head is being collected. The bytes are peeked, not read, so the parser still finds
    // them. One signal may bring the end of one request and the start of the next, hence the loop.
    void Check() {
        // A connection closed meanwhile has nothing left to read.
        if (FDone || !FSocket->isOpen())
            return;
        // The parser reads everything at each signal: what is available now
        // is what arrived since.
        const QByteArray in = FSocket->peek(FSocket->bytesAvailable());
        qsizetype pos = 0;
        while (pos < in.size() && !FDone) {
            if (!FInRequest) {
                // The first byte of a request starts its clock.
                FInRequest = true;
                Arm();
            }
            // Body bytes are counted and not kept. With 1000 bytes left, a chunk of 600 leaves
            // 400; a following chunk of 450 gives up 400 of its bytes, and the other 50 begin the
            // next request's head.
            if (FBodyLeft > 0) {
                const qint64 take = std::min<qint64>(FBodyLeft, in.size() - pos);
                FBodyLeft -= take;
                pos += take;
                if (FBodyLeft == 0)
                    EndOfRequest();
                continue;
            }
            // "before" is what earlier signals already put into FHead. With a limit of 1024 and
            // 1000 bytes held, room is 28 and up to 29 bytes are added, so FHead stays a few bytes
            // above the limit at most, however much has arrived.
            const qsizetype before = FHead.size();
            const qsizetype room = qsizetype(FOwner.FSettings.MaxHeaderBytes) + 4 - before;
            FHead += in.mid(pos, std::max<qsizetype>(room, 0) + 1);
            // The blank line may be split between two signals, so the search starts three bytes
            // before the new data. With 100 bytes held that end in "\r\n\r" and a chunk that
            // begins with "\n", it starts at 97 and finds the end.
            const qsizetype end = FHead.indexOf("\r\n\r\n", std::max<qsizetype>(before - 3, 0));
            // An unfinished head and a finished one beyond the limit both come here. The size test
            // below separates the oversized ones from a head that merely needs more bytes.
            if (end < 0 || end > FOwner.FSettings.MaxHeaderBytes) {
                if (FHead.size() > FOwner.FSettings.MaxHeaderBytes) {
                    FOwner.WebServerLog(Client() + QStringLiteral(" Request REFUSED: header larger than ") +
                                        QString::number(FOwner.FSettings.MaxHeaderBytes) + QStringLiteral(" bytes"));
                    Refuse(431);
                    return;
                }
                return; // the rest of the head is still to come
            }
            // Moves on by the share of this chunk that belonged to the head. With 100 bytes held
            // before and the end found at 250, that is 154 bytes; what follows is body or another
            // request.
            pos += end + 4 - before;
            const QByteArray head = FHead.left(end);
            FHead.clear();
            qint64 body = 0;
            bool passThrough = false;
            // ScreenHead gives 0 for a head that may pass, otherwise the status to refuse it with.
            // It also fills in the body length and says whether the connection becomes a
            // WebSocket.
            if (const int status = FOwner.ScreenHead(head, FSocket, body, passThrough)) {
                Refuse(status);
                return;
            }
            if (passThrough) {
                // A WebSocket keeps its connection as long as it likes.
                FDone = true;
                FTimer.stop();
                return;
            }
            FBodyLeft = body;
            // A request without a body is complete with its head; one with a body is ended by the
            // counting branch above.
            if (FBodyLeft == 0)
                EndOfRequest();
        }
    }
    // Switches the timer back to the idle time-out. If more bytes of the same chunk follow, the
    // loop in Check starts the next request's clock at once.
    void EndOfRequest() {
        FInRequest = false;
        Arm();
    }
    void TimedOut() {
        if (FDone)
            return;
        if (FInRequest) {
            FOwner.WebServerLog(Client() + QStringLiteral(" Request REFUSED: not complete within ") +
                                QString::number(FOwner.FSettings.HeaderTimeOutMS) + QStringLiteral(" ms"));
            Refuse(408);
            return;
        }
        // Idle both ways: the connection goes without a word.
        FDone = true;
        // This removes the connections of all receivers, the parser's included, so bytes that
        // arrive while the socket closes start no further request.
        QObject::disconnect(FSocket, &QIODevice::readyRead, nullptr, nullptr);
        ktrwebsrv::CloseSocket(FSocket);
    }
    QString Client() const {
        return FSocket->peerAddress().toString() + QLatin1Char(':') + QString::number(FSocket->peerPort());
    }
    // Answers and ends the connection. FDone is set first, so Check, TimedOut and the bytesWritten
    // handler do nothing more while the answer leaves.
    void Refuse(int Status) {
        FDone = true;
        FTimer.stop();
        // Neither the parser nor this guard reads another byte; the answer
        // goes out and the connection closes.
        QObject::disconnect(FSocket, &QIODevice::readyRead, nullptr, nullptr);
        // With room for one byte Qt stops taking data from the system, so the rest of a refused
        // request does not pile up in memory.
        FSocket->setReadBufferSize(1);
        // A 401 carries the login form, so that a browser can show it; the other statuses carry
        // their reason as plain text.
        const QByteArray body = Status == 401 ? ktrwebsrv::LoginPage(QStringLiteral("KTR-Web Server login")).toUtf8()
                                              : QByteArray(ktrwebsrv::ReasonOf(Status));
        ktrwebsrv::WriteRaw(FSocket, Status, ktrwebsrv::ReasonOf(Status), body);
    }

    TKTRWebServer& FOwner;
    QTcpSocket* FSocket;
    QTimer FTimer;
    // The part of a request head received so far, without its end; empty while a body is counted
    // off and between requests.
    QByteArray FHead;
    // Bytes of the current request's body still to come. Above zero, Check treats incoming data as
    // body and not as head.
    qint64 FBodyLeft = 0;
    // True from the first byte of a request to its last; it selects which of the two time-outs
    // runs.
    bool FInRequest = false;
    // Set once the connection is refused, closed as idle or handed over to WebSocket, and not
    // reset: from then on the guard stays out of it.
    bool FDone = false;
};

// The listener: counts the open connections (HTTP and WebSocket alike),
// refuses those beyond the limits with 503 (all connections, and the HTTP
// connections of one address) and puts a guard on each other.
class TKTRWebTcpServer final : public QTcpServer {
public:
    TKTRWebTcpServer(TKTRWebServer& Owner, QObject* Parent) : QTcpServer(Parent), FOwner(Owner) {}

protected:
    // Overridden to take the raw handle, so that a connection is counted, refused or guarded
    // before the HTTP server hears of it.
    void incomingConnection(qintptr Handle) override {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(Handle)) {
            delete socket;
            return;
        }
        QString refusal;
        const QString address = socket->peerAddress().toString();
        // The new socket is not in FSockets yet, so the test is "at least": with a limit of 10 and
        // ten open, the eleventh is refused. A refused socket is not entered there and takes up no
        // place while its answer leaves.
        if (FOwner.OpenSockets() >= FOwner.FSettings.MaxConnections)
            refusal = QStringLiteral("Connection REFUSED: more than ") +
                      QString::number(FOwner.FSettings.MaxConnections) + QStringLiteral(" connections open");
        else if (FOwner.OpenHttpConnectionsFrom(socket->peerAddress()) >= FOwner.FSettings.MaxConnectionsPerAddress)
            refusal = QStringLiteral("Connection REFUSED: more than ") +
                      QString::number(FOwner.FSettings.MaxConnectionsPerAddress) +
                      QStringLiteral(" connections open from ") + address;
        if (!refusal.isEmpty()) {
            // Logged once until a connection is taken again.
            if (refusal != FRefusing)
                FOwner.WebServerLog(refusal);
            FRefusing = refusal;
            // Nothing the peer sends is wanted any more; the tiny buffer leaves it in the system
            // while the 503 goes out.
            socket->setReadBufferSize(1);
            ktrwebsrv::WriteRaw(socket, 503, ktrwebsrv::ReasonOf(503), QByteArray(ktrwebsrv::ReasonOf(503)));
            return;
        }
        FRefusing.clear();
        // From here the socket counts towards the limits. The list does not own it: OpenSockets
        // drops the entry once the socket is closed or deleted.
        FOwner.FSockets.emplace_back(socket);
        // The guard has to exist before addPendingConnection hands the socket to the HTTP server.
        // Qt calls slots in the order they were connected, so the guard sees the bytes of a signal
        // before the parser reads them.
        new TKTRWebRequestGuard(FOwner, socket);
        addPendingConnection(socket);
    }

private:
    TKTRWebServer& FOwner;
    // Text of the last refusal, empty once a connection was taken. As the text can name the peer's
    // address, a refusal of another address differs and is logged again.
    QString FRefusing;
};

namespace ktrweb {

namespace {
struct TMimeRow {
    const char* Extension;
    const char* Type;
};
// Extensions include their dot. A file whose extension is not listed gets its type from
// QMimeDatabase in ServeGet.
const TMimeRow MimeRows[] = {
    {".htm", "text/html"},   {".html", "text/html"},   {".shtml", "text/html"}, {".js", "text/javascript"},
    {".css", "text/css"},    {".jpg", "image/jpeg"},   {".jpeg", "image/jpeg"}, {".jpe", "image/jpeg"},
    {".jp2", "image/jpeg"},  {".png", "image/png"},    {".gif", "image/gif"},   {".mp4", "video/mp4"},
    {".m4v", "video/x-m4v"}, {".webm", "video/webm"},  {".ogg", "video/ogg"},   {".3gp", "video/3gpp"},
    {".mp3", "audio/mp3"},   {".wav", "audio/wave"},
};
} // namespace

// Gives the type for the file's extension, or an empty string when it has none or it is not in the
// table. A dot before the last slash belongs to a folder: in "/v1.2/readme" the dot is at 3 and
// the slash at 5, so there is no extension.
QString MimeTypeFromTable(const QString& FileName) {
    const int dot = FileName.lastIndexOf(QLatin1Char('.'));
    const int slash = FileName.lastIndexOf(QLatin1Char('/'));
    if (dot < 0 || dot < slash)
        return QString();
    const QString ext = FileName.mid(dot);
    // The equal length makes the match exact; without it ".htm" and ".html", where one begins the
    // other, could be taken for each other.
    for (const TMimeRow& r : MimeRows)
        if (StartsWithKeyword(QLatin1String(r.Extension), ext, true) && ext.size() == int(strlen(r.Extension)))
            return QLatin1String(r.Type);
    return QString();
}

// Turns the path of a URL into an existing file below Root. On success File is its canonical name.
// On failure Reason says why, and File holds the name that was tried if nothing was found there,
// for the log. ServeGet compares Reason with "FILE NOT FOUND", so that text must stay the same in
// both places.
bool ResolveDocument(const QString& Root, const QString& EncodedPath, QString& File, QString& Reason) {
    File.clear();
    // Decoding comes before any check, so that "%2e%2e" and "%2F" are judged as the dots and the
    // slash they stand for. It is done once: "%252e" becomes the literal name "%2e".
    const QString decoded = QUrl::fromPercentEncoding(EncodedPath.toUtf8());
    // A backslash separates folders on Windows and would carry a second path inside a single part,
    // unseen by the split below.
    if (decoded.contains(QChar(0)) || decoded.contains(QLatin1Char('\\'))) {
        Reason = QStringLiteral("invalid characters");
        return false;
    }
    // Dot parts are worked out on the text before the disk is touched. "/a/./b/../c.css" leaves
    // "a" and "c.css"; "/a/../../x" is refused at its second "..", when no part is left to go back
    // from.
    QStringList parts;
    for (const QString& s : decoded.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (s == QLatin1String("."))
            continue;
        // The test for a leading dot leaves out "..", which has its own branch below; "." was
        // skipped just above.
        if (s.startsWith(QLatin1Char('.')) && s != QLatin1String("..")) {
            Reason = QStringLiteral("hidden file");
            return false;
        }
        if (s == QLatin1String("..")) {
            if (parts.isEmpty()) {
                Reason = QStringLiteral("outside the page folder");
                return false;
            }
            parts.removeLast();
            continue;
        }
        parts.append(s);
    }
    // The root is resolved through links as well, because the check further down compares it with
    // the resolved name of the file. It is empty when the folder does not exist.
    const QString root = QFileInfo(Root).canonicalFilePath();
    if (root.isEmpty()) {
        Reason = QStringLiteral("FILE NOT FOUND");
        return false;
    }
    const QString candidate = root + QLatin1Char('/') + parts.join(QLatin1Char('/'));
    const QFileInfo info(candidate);
    // Follows links to the real file, so that the next check looks at where the name leads and not
    // at how it is spelled.
    const QString real = info.canonicalFilePath();
    if (real.isEmpty()) {
        Reason = QStringLiteral("FILE NOT FOUND");
        File = candidate;
        return false;
    }
    // The slash belongs to the comparison: without it a root "/srv/web" would also accept
    // "/srv/web2/x". A path that comes down to the root itself, such as "/.", fails here too.
    if (!real.startsWith(root + QLatin1Char('/'))) {
        Reason = QStringLiteral("outside the page folder");
        return false;
    }
    // A link may lead to a hidden name inside the folder: no more served.
    for (const QString& s : real.mid(root.size() + 1).split(QLatin1Char('/')))
        if (s.startsWith(QLatin1Char('.'))) {
            Reason = QStringLiteral("hidden file");
            return false;
        }
    // A folder counts as not found; there is no listing of its content.
    if (!QFileInfo(real).isFile()) {
        Reason = QStringLiteral("FILE NOT FOUND");
        File = candidate;
        return false;
    }
    File = real;
    return true;
}

QString StatusText(TMediaStatus Status) { return MediaStatusNames(Status); }

// Puts three numbers into one channel text, separated by blanks: the current rate, then the lowest
// and the highest.
QString PlaybackSpeedText(double Rate, double Min, double Max) {
    return FloatToStrDot(static_cast<float>(Rate), false, 4) + QLatin1Char(' ') +
           FloatToStrDot(static_cast<float>(Min), false, 4) + QLatin1Char(' ') +
           FloatToStrDot(static_cast<float>(Max), false, 4);
}

// Prepares the commands for a page: double quotes become single ones, and a line end is recognised
// by its "\r", the "\n" being dropped. "a\r\nb" becomes "a<br>b", while "a\nb" becomes "ab".
QString WebCommandsChannelText(const QString& Global, const QString& Dynamic) {
    QString t = Global + Dynamic;
    t.replace(QLatin1Char('"'), QLatin1Char('\''));
    t.remove(QLatin1Char('\n'));
    t.replace(QLatin1Char('\r'), QLatin1String("<br>"));
    return t;
}

QString HelpText() {
    return QStringLiteral("KTR-Web server commands:\r\n.Channels_Refresh  \r\n.Get_Log");
}

// This start is compared character by character, blanks included, so the same JSON in another
// spacing or key order is not recognised as the envelope.
QString MessageEnvelope() {
    return QStringLiteral("{\"jsonrpc\":\"2.0\", \"method\":\"sgc@message\", \"params\":{\"message\":\"");
}

// Takes the command out of an enveloped message; a text without the envelope is the command itself
// and comes back unchanged.
QString CommandOfMessage(const QString& Text) {
    const QString envelope = MessageEnvelope();
    if (!Text.startsWith(envelope))
        return Text;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(Text.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && doc.isObject()) {
        const QJsonValue m = doc.object().value(QLatin1String("params")).toObject().value(QLatin1String("message"));
        if (m.isString())
            return m.toString();
    }
    // The envelope may hold text that is not valid JSON, such as unescaped quotes. It is then cut
    // by hand at the first quote followed by a brace: after the envelope, say "hi" now"}} gives
    // say "hi" now. Without such an end the whole rest is taken.
    QString c = Text.mid(envelope.size());
    const int end = c.indexOf(QLatin1String("\"}"));
    if (end >= 0)
        c.truncate(end);
    return c;
}

} // namespace ktrweb

namespace ktrwebsrv {

// Returns the first header of that name in any case, or an empty array; a missing header and an
// empty one look alike to the callers.
QByteArray Header(const QHttpServerRequest& Request, const char* Name) {
    for (const auto& [key, value] : Request.headers())
        if (key.compare(Name, Qt::CaseInsensitive) == 0)
            return value;
    return QByteArray();
}

// The action and the field name tie this form to the code: HandleRequest routes a POST of "/login"
// to HandleLogin, which reads the field "password". Message is escaped, so it may hold any text.
QString LoginPage(const QString& Message) {
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset='utf-8'><title>KTR-Web Server</title></head>"
                          "<body><form method='post' action='/login'><p>") +
           Message.toHtmlEscaped() +
           QStringLiteral("</p><input type='password' name='password' autofocus>"
                          "<input type='submit' value='Login'></form></body></html>");
}

// A status without a row here goes out with the reason "Error", so a new refusal code needs its
// row. The 303 after a login passes its own text to WriteRaw.
const char* ReasonOf(int Code) {
    switch (Code) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

// Closes a connection once what is queued on it has left; a peer that
// does not take it within a few seconds is cut off.
void CloseSocket(QTcpSocket* Socket) {
    if (!Socket || Socket->state() == QAbstractSocket::UnconnectedState)
        return;
    QPointer<QTcpSocket> s(Socket);
    // The socket is the timer's context as well, so the timer lapses if the socket is deleted
    // first.
    QTimer::singleShot(5000, Socket, [s] {
        if (s && s->state() != QAbstractSocket::UnconnectedState)
            s->abort();
    });
    // Qt sends the buffered bytes before it closes, which is why callers can write an answer and
    // call this right after; abort above would throw them away.
    Socket->disconnectFromHost();
}

// Writes a whole answer on a socket that is kept for no further request.
void WriteRaw(QTcpSocket* Socket, int Code, const char* Reason, const QByteArray& Body, const QByteArray& Extra) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(Code) + ' ' + Reason + "\r\n";
    // Extra holds whole header lines, each with its own "\r\n", because it is placed directly
    // before the blank line that ends the head.
    out += "Content-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(Body.size()) +
           "\r\nConnection: close\r\n" + Extra + "\r\n" + Body;
    Socket->write(out);
    CloseSocket(Socket);
}

// The socket property that marks a connection whose peer asked for it to
// end after the current answer ("Connection: close", or HTTP/1.0 without
// keep-alive), and the one of a connection on its way to WebSocket.
constexpr const char* CloseAfterAnswerProperty = "ktrweb_close";
constexpr const char* WebSocketProperty = "ktrweb_ws";
// The property of a connection on which a file is still being sent.
constexpr const char* FileTransferProperty = "ktrweb_file";

// Twelve hours, counted from the last use in LoggedIn. The cookie set in FinishLogin carries the
// same span as Max-Age=43200 seconds; change both together.
constexpr int64_t LoginIdleMS = 12LL * 3600 * 1000;
// Password checks at once (each a worker thread) and waiting at most.
constexpr int LoginCheckThreads = 2;
// Compared with a counter of running and waiting checks together: with two threads, two passwords
// are being hashed while two more wait, and a fifth login is turned away.
constexpr int LoginChecksMax = 4;
// The longest wait an address is given after failed logins.
constexpr int64_t LoginBackoffMaxMS = 60000;
// An address whose wait ended this long ago is forgotten (its next failure
// waits the first delay again), so that logins from ever new addresses do
// not fill the memory; forgetting is looked at once a minute.
constexpr int64_t LoginBackoffForgetMS = 10 * 60000;
constexpr int64_t LoginBackoffPruneEveryMS = 60000;

// The value of a header in a raw request head (first match, any case).
QByteArray HeadValue(const QList<QByteArray>& Lines, const char* Name) {
    // The colon must follow directly after the name, so "host" does not match a longer header name
    // that begins with it. "Host: studio:8080" gives "studio:8080".
    const qsizetype n = qsizetype(strlen(Name));
    for (const QByteArray& line : Lines)
        if (line.size() > n && line[n] == ':' && line.left(n).compare(Name, Qt::CaseInsensitive) == 0)
            return line.mid(n + 1).trimmed();
    return QByteArray();
}

// Sends a file behind its headers in blocks, each when the socket has
// room: a file of any size costs a few blocks of memory.
class TFileTransfer final : public QObject {
public:
    // The transfer is a child of the socket, owns the file and deletes itself, so the caller keeps
    // no pointer to it. A connection that drops half-way also ends it and closes the file.
    TFileTransfer(QTcpSocket* Socket, std::unique_ptr<QFile> File, bool CloseWhenDone)
        : QObject(Socket), FSocket(Socket), FFile(std::move(File)), FCloseWhenDone(CloseWhenDone) {
        // Set before the first Pump, because a small file is finished within this constructor and
        // Pump then clears the mark again.
        Socket->setProperty(FileTransferProperty, true);
        connect(Socket, &QTcpSocket::bytesWritten, this, &TFileTransfer::Pump);
        connect(Socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        Pump();
    }

private:
    // Pump refills while less than four blocks, 1 MiB, are waiting. The queue of one download
    // therefore stays below 1.25 MiB, whatever the size of the file.
    static constexpr qint64 Block = 256 * 1024;
    // Runs once from the constructor and then each time the socket has passed bytes on. FFile is
    // null after the end, so a late signal before the deletion finds nothing to do.
    void Pump() {
        while (FFile && FSocket->bytesToWrite() < 4 * Block) {
            const QByteArray data = FFile->read(Block);
            // An empty read ends the transfer, be it the end of the file or a read error.
            if (data.isEmpty()) {
                FFile.reset();
                FSocket->setProperty(FileTransferProperty, false);
                // HandleRequest leaves a connection with a running transfer open, so the closing
                // the peer asked for is done here, behind the last block.
                if (FCloseWhenDone)
                    CloseSocket(FSocket);
                deleteLater();
                return;
            }
            FSocket->write(data);
        }
    }
    QTcpSocket* FSocket;
    std::unique_ptr<QFile> FFile;
    bool FCloseWhenDone = false;
};

} // namespace ktrwebsrv

// ---------------------------------------------------------------------------
// Settings

QString KTRWebDefaultPage() {
    // Puts the built-in page into the configuration folder the first time and returns its path. A
    // page that is already there is left alone, so changes made to it survive. The result is empty
    // when there is no page and the copy failed.
    const QString folder = Path_ConfigurationRoot() + QStringLiteral("/Web");
    const QString page = folder + QStringLiteral("/index.html");
    if (!QFileInfo::exists(page) && QDir().mkpath(folder) &&
        QFile::copy(QStringLiteral(":/web/index.html"), page))
        QFile::setPermissions(page, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                        QFileDevice::ReadOther);
    return QFileInfo(page).isFile() ? page : QString();
}

// D supplies the value for a key that is not stored. LoadSettings passes the current settings, so
// such a key keeps its present value.
TKTRWebServerSettings ReadKTRWebServerSettings(const TKTRWebServerSettings& D) {
    const QString s = QLatin1String(KTRWebServerSection);
    TKTRWebServerSettings r;
    r.Port = GlobalSettings_ReadString(s, QStringLiteral("Port"), D.Port);
    r.Page = GlobalSettings_ReadString(s, QStringLiteral("Page"), D.Page);
    // Without a page of the operator's the server serves the transport page
    // that comes with the program.
    if (r.Page.trimmed().isEmpty())
        r.Page = KTRWebDefaultPage();
    // The commands may span several lines; they are stored with escaped line ends so that they fit
    // into one settings value.
    r.GlobalWebCommands = UnescapeCRLF(GlobalSettings_ReadString(s, QStringLiteral("GlobalWebCommands"),
                                                                 EscapeCRLF(D.GlobalWebCommands)));
    r.Logging = GlobalSettings_ReadBool(s, QStringLiteral("Logging"), D.Logging);
    r.Channels_LogOutput = GlobalSettings_ReadBool(s, QStringLiteral("Channels_LogOutput"), D.Channels_LogOutput);
    r.Enabled = GlobalSettings_ReadBool(s, QStringLiteral("Enabled"), D.Enabled);
    r.ListenAddress = GlobalSettings_ReadString(s, QStringLiteral("ListenAddress"), D.ListenAddress);
    r.PasswordHash = GlobalSettings_ReadString(s, QStringLiteral("PasswordHash"), D.PasswordHash);
    r.HostNames = GlobalSettings_ReadString(s, QStringLiteral("HostNames"), D.HostNames);
    // Raises a stored number to its minimum: a MaxHeaderBytes of 10 is used as 1024.
    const auto limit = [&](const char* Key, int Default, int Min) {
        return std::max(Min, GlobalSettings_ReadInteger(s, QLatin1String(Key), Default));
    };
    r.MaxHeaderBytes = limit("MaxHeaderBytes", D.MaxHeaderBytes, 1024);
    r.MaxBodyBytes = limit("MaxBodyBytes", D.MaxBodyBytes, 1024);
    r.MaxFrameBytes = limit("MaxFrameBytes", D.MaxFrameBytes, 1024);
    r.MaxConnections = limit("MaxConnections", D.MaxConnections, 1);
    // Each below the whole, so that pages stay reachable.
    r.MaxWebSockets = std::min(limit("MaxWebSockets", D.MaxWebSockets, 1), std::max(1, r.MaxConnections - 1));
    r.MaxConnectionsPerAddress =
        std::min(limit("MaxConnectionsPerAddress", D.MaxConnectionsPerAddress, 1), r.MaxConnections);
    r.HeaderTimeOutMS = limit("HeaderTimeOutMS", D.HeaderTimeOutMS, 100);
    r.IdleTimeOutMS = limit("IdleTimeOutMS", D.IdleTimeOutMS, 100);
    return r;
}

// The counterpart of ReadKTRWebServerSettings. Key names, types and the escaping of
// GlobalWebCommands must match there, so a new setting needs a line in both.
void WriteKTRWebServerSettings(const TKTRWebServerSettings& V) {
    const QString s = QLatin1String(KTRWebServerSection);
    GlobalSettings_WriteString(s, QStringLiteral("Port"), V.Port);
    GlobalSettings_WriteString(s, QStringLiteral("Page"), V.Page);
    GlobalSettings_WriteString(s, QStringLiteral("GlobalWebCommands"), EscapeCRLF(V.GlobalWebCommands));
    GlobalSettings_WriteBool(s, QStringLiteral("Logging"), V.Logging);
    GlobalSettings_WriteBool(s, QStringLiteral("Channels_LogOutput"), V.Channels_LogOutput);
    GlobalSettings_WriteBool(s, QStringLiteral("Enabled"), V.Enabled);
    GlobalSettings_WriteString(s, QStringLiteral("ListenAddress"), V.ListenAddress);
    GlobalSettings_WriteString(s, QStringLiteral("PasswordHash"), V.PasswordHash);
    GlobalSettings_WriteString(s, QStringLiteral("HostNames"), V.HostNames);
    GlobalSettings_WriteInteger(s, QStringLiteral("MaxHeaderBytes"), V.MaxHeaderBytes);
    GlobalSettings_WriteInteger(s, QStringLiteral("MaxBodyBytes"), V.MaxBodyBytes);
    GlobalSettings_WriteInteger(s, QStringLiteral("MaxFrameBytes"), V.MaxFrameBytes);
    GlobalSettings_WriteInteger(s, QStringLiteral("MaxConnections"), V.MaxConnections);
    GlobalSettings_WriteInteger(s, QStringLiteral("MaxWebSockets"), V.MaxWebSockets);
    GlobalSettings_WriteInteger(s, QStringLiteral("MaxConnectionsPerAddress"), V.MaxConnectionsPerAddress);
    GlobalSettings_WriteInteger(s, QStringLiteral("HeaderTimeOutMS"), V.HeaderTimeOutMS);
    GlobalSettings_WriteInteger(s, QStringLiteral("IdleTimeOutMS"), V.IdleTimeOutMS);
}

// ---------------------------------------------------------------------------
// Life cycle

const QStringList& TKTRWebServer::ChannelNames() {
    // The same names as the steps of PublishPass, which registers what can be subscribed to by
    // itself. A channel added there has to be added here by hand.
    static const QStringList names = {
        QStringLiteral("cpu"),           QStringLiteral("fps"),
        QStringLiteral("idle"),          QStringLiteral("Vol_Out"),
        QStringLiteral("Vol_App"),       QStringLiteral("Mute_App"),
        QStringLiteral("PlaybackStatus"), QStringLiteral("Playposition_long"),
        QStringLiteral("Playposition"),  QStringLiteral("PlaybackSpeed"),
        QStringLiteral("PlaybackStartsIn"), QStringLiteral("PlaybackContinue"),
        QStringLiteral("ProjectLength"), QStringLiteral("ProjectName"),
        QStringLiteral("ControlCommandsList"), QStringLiteral("KTRWebCommands"),
        QStringLiteral("KTRWebControlStates"), QStringLiteral("LivePlayers")};
    return names;
}

// The pointers may be null: Media, Control and Interpreter then fall back to the program-wide
// objects at each call. Nothing listens yet; that starts with SetEnabled, normally from the first
// IdleAction.
TKTRWebServer::TKTRWebServer(TGlobalMediaManager* Media, TControlManager* Control,
                             TZRL_RemoteCommands_Manager* Interpreter, QObject* Parent)
    : QObject(Parent), FMedia(Media), FControl(Control), FInterpreter(Interpreter),
      FClock([] { return ProgramClockMS(); }), FAdapterData(1) {
    FWebCommands = std::make_unique<TKTRWebCommands_Manager>(this);
    FControlStates = std::make_unique<TKTRWebControlStates_Manager>(this, Media);
    FLoginPool = std::make_unique<QThreadPool>();
    FLoginPool->setMaxThreadCount(ktrwebsrv::LoginCheckThreads);
}

TKTRWebServer::~TKTRWebServer() {
    FClosing.store(true);
    SetEnabled(false);
    // A check under way ends before the server it reports to.
    FLoginPool->clear();
    FLoginPool->waitForDone();
}

// A hook may be left empty; the code here tests it before the call and uses a neutral value
// instead.
void TKTRWebServer::SetHooks(TKTRWebServerHooks Hooks) {
    FHooks = std::move(Hooks);
    FWebCommands->SetObjectDevicesSource(FHooks.ObjectDevices);
}

// This clock measures login age and the waits after failed logins. The pause before a wrong
// password is answered runs on a real timer regardless.
void TKTRWebServer::SetClockForTesting(std::function<int64_t()> Clock) { FClock = std::move(Clock); }

namespace ktrwebsrv {
// The port a port text gives (8080 for anything that is not a port).
QString NormalPort(const QString& Text) {
    bool ok = false;
    const int port = Text.trimmed().toInt(&ok);
    // " 80 " gives "80"; "abc", "-1" and "70000" give "8080". 0 is let through: Qt then listens on
    // a free port of the system's choice, which SetEnabled reads back into FPort.
    return QString::number(!ok || port < 0 || port > 65535 ? 8080 : port);
}
} // namespace ktrwebsrv

// Takes over a whole set of settings. The limits work without a restart, as guard and listener
// read them from FSettings at each use; the frame limits are given to a WebSocket when it
// connects. A change of Enabled is picked up by IdleAction.
void TKTRWebServer::SetSettings(const TKTRWebServerSettings& Value) {
    // The raised tag makes the next PublishPass see the KTRWebCommands channel as changed and send
    // it again.
    if (Value.GlobalWebCommands != FSettings.GlobalWebCommands)
        KTRWebCommands_LastChangedTag_INC();
    FSettings = Value;
    // An atomic copy, because WebServerLog may be called from other threads and must not read
    // FSettings there.
    FLoggingTag.store(Value.Logging);
    // A running listener follows a new address, port or password at once:
    // the login always belongs to the address actually bound.
    if (FActive && (QHostAddress(Value.ListenAddress.trimmed()) != FBoundAddress ||
                    ktrwebsrv::NormalPort(Value.Port) != FBoundPort || Value.PasswordHash != FBoundPasswordHash)) {
        QString error;
        // After a failure the listener stays closed, and IdleAction tries again while the server
        // is enabled.
        if (!Restart(&error))
            LogListenFailure(error);
    }
}

bool TKTRWebServer::Restart(QString* Error) {
    WebServerLog(QStringLiteral("Server.Restart (address, port or password changed)"));
    // Stopping closes the WebSockets and forgets the logins, so pages have to reconnect and, with
    // remote access, log in again.
    SetEnabled(false);
    return SetEnabled(true, Error);
}

void TKTRWebServer::LoadSettings() { SetSettings(ReadKTRWebServerSettings(FSettings)); }
void TKTRWebServer::SaveSettings() { WriteKTRWebServerSettings(FSettings); }

void TKTRWebServer::SetPassword(const QString& Password) {
    TKTRWebServerSettings s = FSettings;
    s.PasswordHash = MakePasswordHash(Password);
    // Cleared here as well, because SetSettings restarts, and so drops the logins, only when the
    // server is running.
    FLogins.clear();
    SetSettings(s);
}

bool TKTRWebServer::RemoteAccess() const {
    const QHostAddress a = FActive ? FBoundAddress : QHostAddress(FSettings.ListenAddress.trimmed());
    return !a.isNull() && !a.isLoopback();
}

// The object given to the constructor wins over the global one. The global is fetched anew at each
// call and may be null, which the users of these three check.
TGlobalMediaManager* TKTRWebServer::Media() const { return FMedia ? FMedia : GlobalMediaManager(); }
TControlManager* TKTRWebServer::Control() const { return FControl ? FControl : GlobalControlManager(); }
TZRL_RemoteCommands_Manager* TKTRWebServer::Interpreter() const {
    return FInterpreter ? FInterpreter : RemoteCommands_Manager();
}

bool TKTRWebServer::Active() const { return FActive; }

// Counts after dropping dead entries, so it changes FSockets although it is const. Do not call it
// while walking that list.
int TKTRWebServer::OpenSockets() const {
    // Closed ones are let go here.
    FSockets.erase(std::remove_if(FSockets.begin(), FSockets.end(),
                                 [](const QPointer<QTcpSocket>& S) {
                                     return !S || S->state() == QAbstractSocket::UnconnectedState;
                                 }),
                  FSockets.end());
    return int(FSockets.size());
}
int TKTRWebServer::OpenWebSockets() const {
    // Called for its clean-up: the count below dereferences the entries without a null test and
    // relies on dead ones being gone.
    OpenSockets();
    return int(std::count_if(FSockets.begin(), FSockets.end(), [](const QPointer<QTcpSocket>& S) {
        return S->property(ktrwebsrv::WebSocketProperty).toBool();
    }));
}

// The WebSockets of an address are left out, since they have a limit of their own. An IPv4 address
// and its IPv6-mapped form count as the same peer.
int TKTRWebServer::OpenHttpConnectionsFrom(const QHostAddress& Address) const {
    OpenSockets();
    return int(std::count_if(FSockets.begin(), FSockets.end(), [&](const QPointer<QTcpSocket>& S) {
        return !S->property(ktrwebsrv::WebSocketProperty).toBool() &&
               S->peerAddress().isEqual(Address, QHostAddress::ConvertV4MappedToIPv4);
    }));
}

uint16_t TKTRWebServer::ServerPort() const { return FPort; }

// Brings the server into the wanted state; asking for the state it is in does nothing and
// succeeds. Error is filled only on failure, and a failed start leaves the server closed with its
// state untouched.
bool TKTRWebServer::SetEnabled(bool Enabled, QString* Error) {
    if (Enabled == FActive)
        return true;
    if (!Enabled) {
        WebServerLog(QStringLiteral("Server.CloseAll"));
        std::vector<std::unique_ptr<TConnection>> closing;
        // The list is emptied before the sockets are closed, so code that looks at FConnections
        // meanwhile meets no half-closed entry.
        closing.swap(FConnections);
        for (auto& c : closing) {
            // Without this OnClosed would run for each socket while it is being taken down here.
            c->Socket->disconnect(this);
            c->Socket->close();
        }
        closing.clear();
        WebServerLog(QStringLiteral("Server.Stopping..."));
        // Deletes the listener, a child of the server, together with the sockets it still owns;
        // their guards and file transfers go with them as children.
        FServer.reset();
        FActive = false;
        FPort = 0;
        FBoundAddress = QHostAddress();
        FLogins.clear();
        WebServerLog(QStringLiteral("Server.Stopping...OK"));
        WebServerLog(QStringLiteral("Server shutdown"));
        FChannelsInUse.clear();
        Q_EMIT ListsChanged();
        return true;
    }
    auto fail = [&](const QString& Reason) {
        if (Error)
            *Error = Reason;
        return false;
    };
    const int port = ktrwebsrv::NormalPort(FSettings.Port).toInt();
    if (QString::number(port) != FSettings.Port) {
        // The normal text is written back, so that the settings show the port in use and
        // FBoundPort can be compared with it later.
        FSettings.Port = QString::number(port);
        WebServerLog(QStringLiteral("Server.Port:") + FSettings.Port);
    }
    QHostAddress address(FSettings.ListenAddress.trimmed());
    if (address.isNull())
        return fail(QStringLiteral("invalid listen address [") + FSettings.ListenAddress + QLatin1Char(']'));
    // FActive is false here, so RemoteAccess judges the address in the settings, the one about to
    // be bound.
    if (RemoteAccess() && !IsPasswordHash(FSettings.PasswordHash))
        return fail(QStringLiteral("remote access on ") + address.toString() + QStringLiteral(" needs a password"));
    auto server = std::make_unique<TKTRWebHttpServer>(*this);
    // As a child of the server the listener needs no clean-up on the failure path: leaving the
    // function deletes both.
    auto* tcp = new TKTRWebTcpServer(*this, server.get());
    if (!tcp->listen(address, static_cast<quint16>(port)))
        return fail(QStringLiteral("cannot listen on ") + address.toString() + QLatin1Char(':') +
                    QString::number(port) + QStringLiteral(": ") + tcp->errorString());
    server->bind(tcp);
    connect(server.get(), &QAbstractHttpServer::newWebSocketConnection, this, &TKTRWebServer::NewWebSockets);
    WebServerLog(QStringLiteral("Server.Start"));
    FServer = std::move(server);
    FActive = true;
    // Read from the listener, since a configured port of 0 ends up as another number.
    FPort = tcp->serverPort();
    FBoundAddress = address;
    FBoundPort = FSettings.Port;
    // Remembered so that SetSettings notices a changed password and restarts.
    FBoundPasswordHash = FSettings.PasswordHash;
    FLastListenFailure.clear();
    // Makes the next PublishPass enter its channels as available and send all values. Before that
    // first pass Subscribe has none of them to offer and denies the request.
    FBuildAvailableChannelsList = true;
    WebServerLog(QStringLiteral("Server startup (") + address.toString() + QLatin1Char(':') +
                 QString::number(FPort) + QLatin1Char(')'));
    Q_EMIT ListsChanged();
    return true;
}

// The retries would repeat the same message; it is logged again when the reason changes or after a
// successful start, which clears the stored text.
void TKTRWebServer::LogListenFailure(const QString& Reason) {
    if (Reason == FLastListenFailure)
        return;
    FLastListenFailure = Reason;
    WebServerLog(QStringLiteral("Server.Start FAILED (retrying every 5 s): ") + Reason);
}

// Called again and again with a running time in milliseconds. It follows the "Logging" setting,
// matches the listener to "Enabled" about every five seconds, and publishes.
void TKTRWebServer::IdleAction(int64_t IdleTime) {
    try {
        if (!FSetEnabledTimeKnown) {
            FSetEnabledTimeKnown = true;
            // On the first call both times are set to now: the test for the listener passes at
            // once, and the first publishing waits its 50 ms.
            FNextSetEnabled_IdleTime = IdleTime;
            FLastPublish = IdleTime;
        }
        // The traffic log file follows "Logging".
        if (FSettings.Logging != FTrafficLogWanted) {
            // Remembered before the file is opened, so a failure is reported once and not tried
            // again until "Logging" is switched off and on.
            FTrafficLogWanted = FSettings.Logging;
            if (FTrafficLogWanted) {
                const QString name = TrafficLogFileName();
                QDir().mkpath(QFileInfo(name).absolutePath());
                auto f = std::make_unique<QFile>(name);
                const bool existed = f->exists();
                if (f->open(QIODevice::Append | QIODevice::Text)) {
                    if (!existed)
                        WebServerLog(QStringLiteral("Creating logfile OK: ") + name);
                    // WebServerLog takes this lock itself, so it is called first and the lock is
                    // held only for the exchange of the file.
                    std::lock_guard guard(FLogLock);
                    FTrafficLog = std::move(f);
                } else {
                    WebServerLog(QStringLiteral("Creating logfile FAILED: ") + name);
                }
            } else {
                std::lock_guard guard(FLogLock);
                FTrafficLog.reset();
            }
        }
        // A stopped listener is reopened here and a disabled one is closed; SetEnabled returns at
        // once when nothing has changed.
        if (IdleTime - FNextSetEnabled_IdleTime >= 0) {
            FNextSetEnabled_IdleTime = IdleTime + 5000;
            QString error;
            if (!SetEnabled(FSettings.Enabled, &error))
                LogListenFailure(error);
        }
        // Limits publishing to fewer than 20 passes per second: 50 ms after the last pass it still
        // waits, at 51 it runs.
        if (FSettings.Enabled && FActive && IdleTime - FLastPublish > 50) {
            FLastPublish = IdleTime;
            PublishPass();
        }
    } catch (const std::exception& e) {
        WebServerLog(QStringLiteral(".IdleAction exception: ") + QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------
// Log

QString TKTRWebServer::TrafficLogFileName() {
    return Path_Logs() + QLatin1Char('/') + ProgramFileTitle() + QStringLiteral("_KTR-WebServerLog.txt");
}

// Called with FLogLock held. A failure is reported through CallLogHook and not WebServerLog, which
// would take the same lock and come back here.
void TKTRWebServer::WriteTrafficLog(const QString& Line) {
    if (!FTrafficLog)
        return;
    const QByteArray bytes = Line.toUtf8() + '\n';
    if (FTrafficLog->write(bytes) == bytes.size() && FTrafficLog->flush())
        return;
    // A log file that takes no more (a full disk) is said once in the
    // program's log and let go; switching "Logging" on again reopens it.
    CallLogHook(QStringLiteral("Writing the logfile FAILED: ") + FTrafficLog->fileName() +
                    QStringLiteral(" (") + FTrafficLog->errorString() + QLatin1Char(')'),
                true, QLatin1String(KTRWebServerLogSource), false);
    FTrafficLog.reset();
}

// May be called from any thread. While the program is not ready the text goes to the program's log
// alone, without a number and without reaching the traffic log.
void TKTRWebServer::WebServerLog(const QString& Text) {
    if (Text.isEmpty())
        return;
    if (FHooks.ApplicationNotReady && FHooks.ApplicationNotReady()) {
        CallLogHook(Text, true, QLatin1String(KTRWebServerLogSource), false);
        return;
    }
    QString t = Text;
    while (t.endsWith(QLatin1Char('\r')) || t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    bool pending = false;
    {
        // Number, program log, pending list and file are handled under one lock, so lines from
        // several threads have the same order in each of them. The log hook therefore runs with
        // FLogLock held.
        std::lock_guard guard(FLogLock);
        const QString number = QString::number(++FLogEntryNumber);
        CallLogHook(QLatin1Char('#') + number + QStringLiteral(": ") + t, true,
                   QLatin1String(KTRWebServerLogSource), false);
        if (FLoggingTag.load()) {
            QString line = LogDateTimeText() + QStringLiteral(" #") + number;
            // Only lines from a thread other than the server's own name their thread.
            if (QThread::currentThread() != thread())
                line += QStringLiteral(" [TiD:") +
                        QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId())) + QLatin1Char(']');
            line += QStringLiteral(": ") + t;
            FPendingLogLines.append(line);
            WriteTrafficLog(line);
            pending = true;
        }
    }
    // Emitted after the lock is released, because a receiver that answers with TakePendingLogLines
    // takes it again.
    if (pending)
        Q_EMIT LogLinesPending();
}

// Swaps the list out under the lock, so a line is handed over once and the lock is not held while
// the caller works on the lines.
QStringList TKTRWebServer::TakePendingLogLines() {
    std::lock_guard guard(FLogLock);
    QStringList out;
    out.swap(FPendingLogLines);
    return out;
}

// ---------------------------------------------------------------------------
// HTTP

bool TKTRWebServer::LoggedIn(const QByteArray& cookies) {
    if (!RemoteAccess())
        return true;
    const QByteArray prefix = QByteArray(KTRWebLoginCookie) + '=';
    for (QByteArray c : cookies.split(';')) {
        c = c.trimmed();
        if (!c.startsWith(prefix))
            continue;
        const QString token = QString::fromLatin1(c.mid(prefix.size()));
        auto it = FLogins.find(token);
        if (it == FLogins.end())
            continue;
        const int64_t now = FClock();
        if (now - it.value() > ktrwebsrv::LoginIdleMS) {
            // The search goes on after an expired token, as the header may carry the cookie more
            // than once.
            FLogins.erase(it);
            continue;
        }
        // Each use restarts the twelve hours, so a page in use stays logged in on the server's
        // side.
        it.value() = now;
        return true;
    }
    return false;
}

// Starts the password check and returns without an answer; FinishLogin writes it once a worker has
// hashed. Checks turned away for too many attempts are answered here with 429.
void TKTRWebServer::HandleLogin(const QHttpServerRequest& Request, QTcpSocket* Socket, const QString& Client) {
    // A form sends a blank as "+", which QUrlQuery leaves as it is, so it is replaced first. A
    // typed plus arrives as "%2B" and is decoded only afterwards: "a+b%2Bc" gives "a b+c".
    const QUrlQuery form(QString::fromUtf8(Request.body()).replace(QLatin1Char('+'), QLatin1Char(' ')));
    const QString password = form.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
    const QString address = Socket->peerAddress().toString();
    const int64_t now = FClock();
    if (now - FLoginBackoffPrunedAt >= ktrwebsrv::LoginBackoffPruneEveryMS) {
        FLoginBackoffPrunedAt = now;
        for (auto it = FLoginBackoff.begin(); it != FLoginBackoff.end();)
            if (!it->Checking && now - it->NextTry >= ktrwebsrv::LoginBackoffForgetMS)
                it = FLoginBackoff.erase(it);
            else
                ++it;
    }
    TLoginBackoff& b = FLoginBackoff[address];
    // One check at a time per address, none while its wait after failed
    // logins lasts, and only a few at once in all: the rest are answered at
    // once without hashing.
    if (b.Checking || now < b.NextTry || FLoginChecksRunning >= ktrwebsrv::LoginChecksMax) {
        // Whole seconds, rounded up: 2500 ms left give 3. When the refusal has another cause and
        // the wait is over, the browser is still told 1.
        const int64_t wait = std::max<int64_t>(1, (b.NextTry - now + 999) / 1000);
        WebServerLog(Client + QStringLiteral(" Login DELAYED (too many attempts)"));
        ktrwebsrv::WriteRaw(Socket, 429, ktrwebsrv::ReasonOf(429),
                            ktrwebsrv::LoginPage(QStringLiteral("Too many login attempts, please wait.")).toUtf8(),
                            "Retry-After: " + QByteArray::number(wait) + "\r\n");
        return;
    }
    // The worker gets its own copy of the hash and does not touch FSettings; FinishLogin compares
    // the copy with the hash valid then.
    const QString hash = FSettings.PasswordHash;
    // Flag and counter are set here on the main thread, before the task exists, so the very next
    // request already sees them. FinishLogin takes both back.
    b.Checking = true;
    ++FLoginChecksRunning;
    {
        std::lock_guard lock(FLoginChecksCS);
        FLoginChecksWaiting.push_back({QPointer<QTcpSocket>(Socket), Client, address, password, hash, false});
    }
    // Each task checks the oldest waiting login; the answer is queued back
    // and written on the main thread.
    FLoginPool->start([this] {
        TLoginCheck check;
        {
            std::lock_guard lock(FLoginChecksCS);
            if (FLoginChecksWaiting.empty())
                return;
            check = std::move(FLoginChecksWaiting.front());
            FLoginChecksWaiting.erase(FLoginChecksWaiting.begin());
        }
        // Hashing is slow by nature and runs outside the lock, so the main thread can add and
        // collect logins meanwhile.
        check.OK = IsPasswordHash(check.Hash) && VerifyPasswordHash(check.Password, check.Hash);
        check.Password.clear();
        {
            std::lock_guard lock(FLoginChecksCS);
            FLoginChecksDone.push_back(std::move(check));
        }
        QMetaObject::invokeMethod(this, "FinishLoginChecks", Qt::QueuedConnection);
    });
}

// Collects whatever is finished. Two checks ending close together queue two calls; the first may
// take both results and the second then finds an empty list.
void TKTRWebServer::FinishLoginChecks() {
    std::vector<TLoginCheck> done;
    {
        std::lock_guard lock(FLoginChecksCS);
        done.swap(FLoginChecksDone);
    }
    for (const TLoginCheck& c : done)
        FinishLogin(c.Socket, c.Client, c.Address, c.OK, c.Hash);
}

void TKTRWebServer::FinishLogin(const QPointer<QTcpSocket>& Socket, const QString& Client, const QString& Address,
                                bool OK, const QString& HashUsed) {
    // Done for a check of either outcome, as the counterpart of the increment in HandleLogin; a
    // path that skipped it would use up one of the allowed checks for good.
    --FLoginChecksRunning;
    TLoginBackoff& b = FLoginBackoff[Address];
    b.Checking = false;
    // A password changed during the check counts as wrong.
    if (OK && HashUsed == FSettings.PasswordHash && FActive) {
        // This ends the entry that b refers to; b must not be used below on this path.
        FLoginBackoff.remove(Address);
        // The token is 32 bytes from the system's random generator, written as 64 hex digits. It
        // is the key in FLogins and the value of the cookie.
        QByteArray token(32, Qt::Uninitialized);
        for (char& c : token)
            c = static_cast<char>(QRandomGenerator::system()->bounded(256));
        const QString t = QString::fromLatin1(token.toHex());
        FLogins.insert(t, FClock());
        WebServerLog(Client + QStringLiteral(" Login OK"));
        // The browser may have gone during the check. Otherwise the 303 makes it fetch "/" with a
        // GET and the new cookie.
        if (Socket)
            ktrwebsrv::WriteRaw(Socket, 303, "See Other", QByteArray(),
                                "Location: /\r\nSet-Cookie: " + QByteArray(KTRWebLoginCookie) + '=' + t.toLatin1() +
                                    "; Path=/; HttpOnly; SameSite=Strict; Max-Age=43200\r\n");
        return;
    }
    WebServerLog(Client + QStringLiteral(" Login REFUSED"));
    // Each failure doubles the address's wait before its next try.
    ++b.Failures;
    // With a first delay of 1000 ms the waits are 1000, 2000, 4000 and so on; the seventh failure
    // would give 64000 and is held at 60000. The shift stops at 16, so that a long row of failures
    // cannot overflow.
    const int64_t wait =
        std::min<int64_t>(int64_t(FLoginFailureDelayMS) << std::min(b.Failures - 1, 16), ktrwebsrv::LoginBackoffMaxMS);
    b.NextTry = FClock() + wait;
    // A failed login is answered after a pause, which slows guessing.
    QPointer<QTcpSocket> socket(Socket);
    // The answer comes after the first delay however long the address's wait has grown. If the
    // connection closes in the meantime, nothing is written.
    QTimer::singleShot(FLoginFailureDelayMS, this, [socket] {
        if (socket)
            ktrwebsrv::WriteRaw(socket, 401, "Unauthorized",
                                ktrwebsrv::LoginPage(QStringLiteral("Wrong password.")).toUtf8());
    });
}

// Tells whether a request's Host header names this server: localhost, the bound address, the local
// address of the connection, or a name from HostNames. A page of another site whose name was
// pointed at this machine carries its own name and fails. A missing Host fails as well.
bool TKTRWebServer::AllowedHost(const QByteArray& Host, const QHostAddress& Local) const {
    QString h = QString::fromLatin1(Host).trimmed().toLower();
    // An IPv6 address stands in brackets because it has colons of its own, so it is cut out before
    // the port is looked for. Other forms lose what follows the last colon: "studio:8080" becomes
    // "studio".
    if (h.startsWith(QLatin1Char('['))) {
        const int end = h.indexOf(QLatin1Char(']'));
        if (end < 0)
            return false;
        h = h.mid(1, end - 1);
    } else if (const int colon = h.lastIndexOf(QLatin1Char(':')); colon >= 0) {
        h.truncate(colon);
    }
    if (h.isEmpty())
        return false;
    if (h == QLatin1String("localhost"))
        return true;
    const QHostAddress a(h);
    // Local is needed when the server listens on all interfaces: the bound address is then a
    // wildcard and equals none that a browser would use. An address is decided here and not looked
    // up in HostNames.
    if (!a.isNull())
        return a.isEqual(FBoundAddress, QHostAddress::ConvertV4MappedToIPv4) ||
               a.isEqual(Local, QHostAddress::ConvertV4MappedToIPv4);
    // The names are separated by commas; blanks around them and upper or lower case do not matter.
    for (const QString& name : FSettings.HostNames.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (name.trimmed().compare(h, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Judges a request by its head alone, before its body is taken. It returns 0 to let it pass or the
// status to refuse it with. BodyBytes tells the guard how much to count off; PassThrough is set
// for an accepted WebSocket upgrade, after which the guard steps aside.
int TKTRWebServer::ScreenHead(const QByteArray& Head, QTcpSocket* Socket, qint64& BodyBytes, bool& PassThrough) {
    const QString client = Socket->peerAddress().toString() + QLatin1Char(':') + QString::number(Socket->peerPort());
    QList<QByteArray> lines = Head.split('\n');
    // Splitting at "\n" leaves the "\r" at the end of the lines; trimming removes it.
    for (QByteArray& l : lines)
        l = l.trimmed();
    const QByteArray host = ktrwebsrv::HeadValue(lines, "host");
    if (!AllowedHost(host, Socket->localAddress())) {
        WebServerLog(client + QStringLiteral(" Request REFUSED: unknown host [") + QString::fromLatin1(host) +
                     QLatin1Char(']'));
        return 403;
    }
    if (ktrwebsrv::HeadValue(lines, "upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
        if (!LoggedIn(ktrwebsrv::HeadValue(lines, "cookie"))) {
            WebServerLog(client + QStringLiteral(" Login required: WebSocket"));
            return 401;
        }
        const QByteArray origin = ktrwebsrv::HeadValue(lines, "origin");
        if (!SameSiteOrigin(origin, host)) {
            WebServerLog(client + QStringLiteral(" Handshake REFUSED: foreign origin [") + QString::fromLatin1(origin) +
                         QLatin1Char(']'));
            return 403;
        }
        // This connection is not marked yet and so not counted: with a limit of 5 and five open,
        // it is the sixth and is refused.
        if (OpenWebSockets() >= FSettings.MaxWebSockets) {
            WebServerLog(client + QStringLiteral(" Handshake REFUSED: more than ") +
                         QString::number(FSettings.MaxWebSockets) + QStringLiteral(" WebSocket connections open"));
            return 503;
        }
        // From here the socket counts towards MaxWebSockets and no longer towards the HTTP
        // connections of its address.
        Socket->setProperty(ktrwebsrv::WebSocketProperty, true);
        PassThrough = true;
        return 0;
    }
    // The peer's wish to end the connection after this answer.
    const QByteArray connection = ktrwebsrv::HeadValue(lines, "connection").toLower();
    // The first line is the request line, which ends with the protocol version.
    const bool http10 = !lines.isEmpty() && lines.front().endsWith("HTTP/1.0");
    if (connection.contains("close") || (http10 && !connection.contains("keep-alive")))
        Socket->setProperty(ktrwebsrv::CloseAfterAnswerProperty, true);
    // The guard finds the end of a request by counting Content-Length bytes. A transfer encoding
    // has no such number, so the request is refused.
    if (!ktrwebsrv::HeadValue(lines, "transfer-encoding").isEmpty()) {
        WebServerLog(client + QStringLiteral(" Request REFUSED: body without length"));
        return 411;
    }
    const QByteArray length = ktrwebsrv::HeadValue(lines, "content-length");
    bool ok = true;
    // No length means no body. Text that is not a number clears ok, and a negative number is
    // caught by the same test below.
    BodyBytes = length.isEmpty() ? 0 : length.toLongLong(&ok);
    if (!ok || BodyBytes < 0) {
        WebServerLog(client + QStringLiteral(" Request REFUSED: unreadable length"));
        return 400;
    }
    if (BodyBytes > FSettings.MaxBodyBytes) {
        WebServerLog(client + QStringLiteral(" Request REFUSED: body of ") + QString::number(BodyBytes) +
                     QStringLiteral(" bytes"));
        return 413;
    }
    return 0;
}

// Compares host and port of the Origin with the Host header, completing a missing port on both
// sides. An Origin with scheme http, host "studio" and no port gives "studio:80", which equals a
// plain Host "studio"; a page from port 8080 on the same machine does not match.
bool TKTRWebServer::SameSiteOrigin(const QByteArray& origin, const QByteArray& host) const {
    if (origin.isEmpty())
        return true; // not a browser page
    const QUrl o(QString::fromLatin1(origin));
    if (!o.isValid() || o.host().isEmpty() || host.isEmpty())
        return false;
    const int defaultPort = o.scheme() == QLatin1String("https") ? 443 : 80;
    QString originHost = o.host() + QLatin1Char(':') + QString::number(o.port(defaultPort));
    QString requestHost = QString::fromLatin1(host);
    // A bracketed IPv6 host contains colons even without a port; the bracket at its end shows that
    // the port is missing.
    if (!requestHost.contains(QLatin1Char(':')) || requestHost.endsWith(QLatin1Char(']')))
        requestHost += QStringLiteral(":80");
    // QUrl gives an IPv6 host without its brackets, while the Host header has them, so they are
    // put back for the comparison.
    if (o.host().contains(QLatin1Char(':')))
        originHost = QLatin1Char('[') + o.host() + QStringLiteral("]:") + QString::number(o.port(defaultPort));
    return originHost.compare(requestHost, Qt::CaseInsensitive) == 0;
}

// Handles one parsed request. The order matters: host first, then the login form, then the login
// itself, and only then upgrade, method and file.
bool TKTRWebServer::HandleRequest(const QHttpServerRequest& Request, QTcpSocket* Socket) {
    const QString client = Socket->peerAddress().toString() + QLatin1Char(':') + QString::number(Socket->peerPort());
    const QString path = Request.url().path(QUrl::FullyEncoded);
    const bool upgrade =
        ktrwebsrv::Header(Request, "upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
    try {
        if (!AllowedHost(ktrwebsrv::Header(Request, "host"), Socket->localAddress())) {
            WebServerLog(client + QStringLiteral(" Request REFUSED: unknown host [") +
                         QString::fromLatin1(ktrwebsrv::Header(Request, "host")) + QLatin1Char(']'));
            ktrwebsrv::WriteRaw(Socket, 403, ktrwebsrv::ReasonOf(403), QByteArray(ktrwebsrv::ReasonOf(403)));
            return true;
        }
        // Comes before the login test, as otherwise nobody could get in. The answer is written
        // later by FinishLogin and closes the connection itself, so this returns at once.
        if (RemoteAccess() && Request.method() == QHttpServerRequest::Method::Post &&
            path == QLatin1String("/login")) {
            HandleLogin(Request, Socket, client);
            return true;
        }
        if (!LoggedIn(ktrwebsrv::Header(Request, "cookie"))) {
            WebServerLog(client + QStringLiteral(" Login required: ") + path);
            ktrwebsrv::WriteRaw(Socket, 401, "Unauthorized",
                                ktrwebsrv::LoginPage(QStringLiteral("KTR-Web Server login")).toUtf8());
            return true;
        }
        if (upgrade) {
            if (!SameSiteOrigin(ktrwebsrv::Header(Request, "origin"), ktrwebsrv::Header(Request, "host"))) {
                WebServerLog(client + QStringLiteral(" Handshake REFUSED: foreign origin [") +
                             QString::fromLatin1(ktrwebsrv::Header(Request, "origin")) + QLatin1Char(']'));
                TKTRWebHttpServer::Responder(Request, Socket).write(QHttpServerResponder::StatusCode::Forbidden);
                Socket->disconnectFromHost();
                return true;
            }
            WebServerLog(client + QStringLiteral(" Handshake: ") + Socket->peerAddress().toString());
            return true; // writing nothing lets the upgrade through
        }
        if (Request.method() != QHttpServerRequest::Method::Get) {
            WebServerLog(QStringLiteral("OnCommandOther(") +
                         QString::fromLatin1(QVariant::fromValue(Request.method()).toString().toLatin1()) +
                         QStringLiteral("): Unknown command..."));
            TKTRWebHttpServer::Responder(Request, Socket)
                .write(QHttpServerResponder::StatusCode::MethodNotAllowed);
            return true;
        }
        ServeGet(Request, Socket, client);
    } catch (const std::exception& e) {
        WebServerLog(QStringLiteral("Exception: OnCommandGet(") + path + QStringLiteral("): ") +
                     QString::fromUtf8(e.what()));
        TKTRWebHttpServer::Responder(Request, Socket).write(QHttpServerResponder::StatusCode::InternalServerError);
    }
    // "Connection: close": the connection ends once the answer has left (a
    // file still being sent closes it at its end).
    if (Socket->property(ktrwebsrv::CloseAfterAnswerProperty).toBool() &&
        !Socket->property(ktrwebsrv::FileTransferProperty).toBool())
        ktrwebsrv::CloseSocket(Socket);
    return true;
}

// Serves the configured page for "/" and files from the folder of that page for other paths.
void TKTRWebServer::ServeGet(const QHttpServerRequest& Request, QTcpSocket* Socket, const QString& /*Client*/) {
    const QString d = Request.url().path(QUrl::FullyEncoded);
    const QString page = FSettings.Page;
    // For a document the browser is shown just the path it asked for; the resolved file name or
    // the reason of a refusal goes to the log.
    auto notFound = [&](const QString& Shown, const QString& Logged) {
        WebServerLog(QStringLiteral("ERROR: OnCommandGet(") + d + QStringLiteral(") -> ") + Logged);
        TKTRWebHttpServer::Responder(Request, Socket)
            .write((QStringLiteral("KTR-Web Server error: FILE NOT FOUND: [") + Shown.toHtmlEscaped() +
                    QLatin1Char(']'))
                       .toUtf8(),
                   "text/html; charset=utf-8", QHttpServerResponder::StatusCode::NotFound);
    };
    QString file;
    QString type;
    if (d == QLatin1String("/")) {
        if (page.isEmpty() || !QFileInfo(page).isFile()) {
            notFound(page, QStringLiteral("FILE NOT FOUND: [") + page + QLatin1Char(']'));
            return;
        }
        file = page;
        type = ktrweb::MimeTypeFromTable(page);
    } else if (d.startsWith(QLatin1Char('/'))) {
        const QString root = QFileInfo(page).absolutePath();
        QString reason;
        if (page.isEmpty() || !ktrweb::ResolveDocument(root, d, file, reason)) {
            // Separates a missing file from a refused path by the text of the reason; the browser
            // gets the same 404 for both.
            if (reason == QLatin1String("FILE NOT FOUND"))
                notFound(d, QStringLiteral("FILE NOT FOUND: [") + file + QLatin1Char(']'));
            else
                notFound(d, QStringLiteral("REFUSED (") + reason + QLatin1Char(')'));
            return;
        }
        type = ktrweb::MimeTypeFromTable(file);
        if (type.isEmpty()) {
            type = QMimeDatabase().mimeTypeForFile(file).name();
            WebServerLog(QStringLiteral("OK (MIME unknown): OnCommandGet(") + d + QStringLiteral(") -> SmartServing [") +
                         type + QStringLiteral("]: ") + file);
        }
    } else {
        WebServerLog(QStringLiteral("OK: OnCommandGet(GET): Unknown command..."));
        TKTRWebHttpServer::Responder(Request, Socket).write(QHttpServerResponder::StatusCode::NotFound);
        return;
    }
    // Reached with an empty type only for "/", when the page's extension is not in the table; the
    // document branch has filled it already.
    if (type.isEmpty())
        type = QMimeDatabase().mimeTypeForFile(file).name();
    auto f = std::make_unique<QFile>(file);
    if (!f->open(QIODevice::ReadOnly)) {
        WebServerLog(QStringLiteral("Exception in OnCommandGet.Open(") + file + QStringLiteral("): ") +
                     f->errorString());
        TKTRWebHttpServer::Responder(Request, Socket).write(QHttpServerResponder::StatusCode::InternalServerError);
        return;
    }
    WebServerLog(QStringLiteral("OK: OnCommandGet(") + d + QStringLiteral(") -> Serving [") + type +
                 QStringLiteral("]: ") + (d == QLatin1String("/") ? QString() : file));
    // Streamed in blocks, never loaded whole.
    Socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + type.toLatin1() +
                  "\r\nContent-Length: " + QByteArray::number(f->size()) + "\r\n\r\n");
    new ktrwebsrv::TFileTransfer(Socket, std::move(f),
                                 Socket->property(ktrwebsrv::CloseAfterAnswerProperty).toBool());
}

// ---------------------------------------------------------------------------
// WebSocket connections

TKTRWebServer::TConnection* TKTRWebServer::ConnectionOf(QWebSocket* Socket) {
    for (auto& c : FConnections)
        if (c->Socket.get() == Socket)
            return c.get();
    return nullptr;
}

// Takes over the finished upgrades and sets up their signals. FServer is tested in each round,
// because receivers of ListsChanged run in between and might stop the server.
void TKTRWebServer::NewWebSockets() {
    while (FServer && FServer->hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> s = FServer->nextPendingWebSocketConnection();
        if (!s)
            break;
        // The upgrade was answered already when refused; the socket the
        // upgrade made anyway is closed here.
        const QNetworkRequest r = s->request();
        if (!LoggedIn(r.rawHeader("Cookie")) || !SameSiteOrigin(r.rawHeader("Origin"), r.rawHeader("Host")) ||
            !AllowedHost(r.rawHeader("Host"), s->localAddress())) {
            s->abort();
            s.release()->deleteLater();
            continue;
        }
        auto c = std::make_unique<TConnection>();
        c->Text = s->peerAddress().toString() + QLatin1Char(':') + QString::number(s->peerPort());
        // A frame announcing more than the limit closes the connection (1009)
        // before any of it is kept.
        s->setMaxAllowedIncomingFrameSize(quint64(FSettings.MaxFrameBytes));
        // A message may consist of several frames, so its limit is at least 1 MiB: with frames of
        // 65536 bytes allowed, a message may reach 1048576.
        s->setMaxAllowedIncomingMessageSize(quint64(std::max(FSettings.MaxFrameBytes, 1 << 20)));
        QWebSocket* raw = s.get();
        // The handlers keep the bare socket pointer and look the connection up at each call, so
        // they do nothing once it has left the list.
        connect(raw, &QWebSocket::textMessageReceived, this, [this, raw](const QString& T) { OnText(raw, T); });
        connect(raw, &QWebSocket::binaryMessageReceived, this, [this, raw](const QByteArray& B) {
            if (TConnection* k = ConnectionOf(raw))
                WebServerLog(k->Text + QStringLiteral(" Binary: ") + QString::number(B.size()) +
                             QStringLiteral(" bytes received"));
        });
        // QWebSocket has a getter and a signal both named error; qOverload selects the signal.
        connect(raw, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, raw](QAbstractSocket::SocketError) {
            if (TConnection* k = ConnectionOf(raw)) {
                k->LastError = raw->errorString();
                WebServerLog(k->Text + QStringLiteral(" Error=") + k->LastError + QStringLiteral(" (MsgReceived: ") +
                             k->LastReceived + QLatin1Char(')'));
            }
        });
        connect(raw, &QWebSocket::disconnected, this, [this, raw] { OnClosed(raw); });
        c->Socket = std::move(s);
        WebServerLog(c->Text + QStringLiteral(" wsConnect  ") + c->Text);
        FConnections.push_back(std::move(c));
        Q_EMIT ListsChanged();
    }
}

void TKTRWebServer::OnClosed(QWebSocket* Socket) {
    for (auto it = FConnections.begin(); it != FConnections.end(); ++it) {
        if ((*it)->Socket.get() != Socket)
            continue;
        // Taken out of the list before anything else happens, so that log and list receivers no
        // longer see the connection.
        std::unique_ptr<TConnection> c = std::move(*it);
        FConnections.erase(it);
        WebServerLog(c->Text + QStringLiteral(" wsDisconnect= ") + QString::number(Socket->closeCode()) +
                     QStringLiteral(" (MsgReceived: ") + c->LastReceived + QStringLiteral(") (MsgError: ") +
                     c->LastError + QLatin1Char(')'));
        c->Socket->disconnect(this);
        // This runs inside a signal of the socket, which must not be deleted before that returns;
        // deleteLater puts it off to the event loop.
        c->Socket.release()->deleteLater();
        RebuildChannelsInUse();
        Q_EMIT ListsChanged();
        return;
    }
}

// Checks the backlog before a text is queued. A browser that does not take its data is dropped, so
// that its queue cannot grow without end.
bool TKTRWebServer::CanSendTo(QWebSocket* Socket) {
    TConnection* c = ConnectionOf(Socket);
    if (c && c->Dropping)
        return false;
    if (Socket->bytesToWrite() <= KTRWebMaxPendingSendBytes)
        return true;
    if (c) {
        // Keeps later sends in the same pass from logging again or starting another timer, and
        // makes OnText ignore further commands from this connection.
        c->Dropping = true;
        WebServerLog(c->Text + QStringLiteral(" Connection CLOSED: more than ") +
                     QString::number(KTRWebMaxPendingSendBytes / (1024 * 1024)) +
                     QStringLiteral(" MB of answers not taken"));
    }
    // Closed once the current pass is over: the lists may be walked now.
    QPointer<QWebSocket> s(Socket);
    QTimer::singleShot(0, this, [s] {
        if (s)
            s->abort();
    });
    return false;
}

// Sends one JSON-RPC notification. Channel "cpu" with the text 12 leaves as
// {"jsonrpc":"2.0","method":"publish","params":{"channel":"cpu","message":"12"}}; with an empty
// Channel that key is left out.
void TKTRWebServer::SendTo(QWebSocket* Socket, const QString& Method, const QString& Text, const QString& Channel) {
    if (!CanSendTo(Socket))
        return;
    QJsonObject params;
    if (!Channel.isEmpty())
        params.insert(QStringLiteral("channel"), Channel);
    params.insert(QStringLiteral("message"), Text);
    QJsonObject msg{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                    {QStringLiteral("method"), Method},
                    {QStringLiteral("params"), params}};
    Socket->sendTextMessage(QString::fromUtf8(QJsonDocument(msg).toJson(QJsonDocument::Compact)));
}

namespace ktrwebsrv {
void Reply(QWebSocket* Socket, const QJsonValue& Id, const QJsonValue& Result, int ErrorCode = 0,
           const QString& ErrorText = QString()) {
    // A notification gets no answer; a text that is no JSON at all, or no
    // request, gets its error with the id null, as JSON-RPC 2.0 has it.
    const bool noId = Id.isUndefined() || Id.isNull();
    if (noId && ErrorCode != -32700 && ErrorCode != -32600)
        return;
    // A reply to a browser with too much unsent data is dropped; the next SendTo closes that
    // connection.
    if (Socket->bytesToWrite() > KTRWebMaxPendingSendBytes)
        return;
    QJsonObject msg{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                    {QStringLiteral("id"), noId ? QJsonValue(QJsonValue::Null) : Id}};
    if (ErrorCode)
        msg.insert(QStringLiteral("error"),
                   QJsonObject{{QStringLiteral("code"), ErrorCode}, {QStringLiteral("message"), ErrorText}});
    else
        msg.insert(QStringLiteral("result"), Result);
    Socket->sendTextMessage(QString::fromUtf8(QJsonDocument(msg).toJson(QJsonDocument::Compact)));
}
} // namespace ktrwebsrv

// Sorts an incoming text. A JSON array is refused, a JSON-RPC 2.0 object is dispatched by its
// method, and text that does not start with a brace is a plain command. Other text with a brace
// gets an error, unless it starts with the message envelope.
void TKTRWebServer::OnText(QWebSocket* Socket, const QString& Text) {
    TConnection* c = ConnectionOf(Socket);
    if (!c || c->Dropping)
        return;
    // Kept for the log lines about this connection, which show it cut.
    c->LastReceived = LogExcerpt(Text);
    QJsonParseError error{};
    // A text that starts with a bracket but is no valid array goes on as a plain command.
    if (Text.startsWith(QLatin1Char('['))) {
        // A batch of calls is not taken: one error answers all of it.
        if (QJsonDocument::fromJson(Text.toUtf8(), &error).isArray()) {
            ktrwebsrv::Reply(Socket, QJsonValue(QJsonValue::Null), {}, -32600,
                             QStringLiteral("Invalid Request (batches are not supported)"));
            WebServerLog(c->Text + QStringLiteral(" Error=Batch refused"));
            return;
        }
    }
    const QJsonDocument doc = Text.startsWith(QLatin1Char('{')) ? QJsonDocument::fromJson(Text.toUtf8(), &error)
                                                                : QJsonDocument();
    if (!doc.isObject() || doc.object().value(QLatin1String("jsonrpc")).toString() != QLatin1String("2.0")) {
        // A broken envelope is let through, because CommandOfMessage can still cut the command out
        // of it. A valid object without "jsonrpc" set to "2.0" ends in this error too.
        if (Text.startsWith(QLatin1Char('{')) && !Text.startsWith(ktrweb::MessageEnvelope())) {
            ktrwebsrv::Reply(Socket, QJsonValue(QJsonValue::Null), {}, -32700, QStringLiteral("Parse error"));
            WebServerLog(c->Text + QStringLiteral(" Error=Parse error"));
            return;
        }
        ProcessReceivedMessage(Text, Socket, c->Text + QStringLiteral(" Message="));
        return;
    }
    const QJsonObject o = doc.object();
    const QJsonValue id = o.value(QLatin1String("id"));
    if (!o.value(QLatin1String("method")).isString()) {
        ktrwebsrv::Reply(Socket, id, {}, -32600, QStringLiteral("Invalid Request"));
        WebServerLog(c->Text + QStringLiteral(" Error=Invalid Request (no method)"));
        return;
    }
    const QString method = o.value(QLatin1String("method")).toString();
    const QJsonValue paramsValue = o.value(QLatin1String("params"));
    const QJsonObject params = paramsValue.toObject();
    if (method == QLatin1String("subscribe")) {
        Subscribe(*c, params.value(QLatin1String("channel")).toString(), id);
    } else if (method == QLatin1String("unsubscribe")) {
        Unsubscribe(*c, params.value(QLatin1String("channel")).toString(), id);
    } else if (method == QLatin1String("message") || method == QLatin1String("sgc@message")) {
        const bool handled = ProcessReceivedMessage(
            method == QLatin1String("message") ? params.value(QLatin1String("message")).toString() : Text, Socket,
            c->Text + QStringLiteral(" Message="));
        // The command may have closed this connection or stopped the server, so Socket and c are
        // no longer trusted; the lookup tells whether a reply is still possible.
        if (ConnectionOf(Socket))
            ktrwebsrv::Reply(Socket, id, QJsonObject{{QStringLiteral("handled"), handled}});
    } else if (method == QLatin1String("ping")) {
        // A page's check that the connection still carries answers; nothing
        // is run or logged.
        ktrwebsrv::Reply(Socket, id, QStringLiteral("pong"));
    } else if (method == QLatin1String("publish") || method == QLatin1String("broadcast") || method.isEmpty()) {
        ktrwebsrv::Reply(Socket, id, {}, -32601, QStringLiteral("Method not found"));
    } else {
        // The method name is only logged here; the command is in the parameters. A string is taken
        // as it is, an object as its compact JSON text.
        const QString p = paramsValue.isString()
                              ? paramsValue.toString()
                              : QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact));
        // The parameters are the command, which its own line shows.
        const bool handled = ProcessReceivedMessage(p, Socket,
                                                    c->Text + QStringLiteral(" RPC: ID=") +
                                                        LogExcerpt(id.toVariant().toString(), 64) +
                                                        QStringLiteral(" Method=") + LogExcerpt(method, 64));
        if (ConnectionOf(Socket))
            ktrwebsrv::Reply(Socket, id, QJsonObject{{QStringLiteral("handled"), handled}});
    }
}

// A channel can be subscribed to once PublishPass or FlushAdapters has registered it; upper and
// lower case make no difference.
void TKTRWebServer::Subscribe(TConnection& C, const QString& Channel, const QJsonValue& Id) {
    const bool accept = AvailableChannel(Channel);
    WebServerLog(C.Text + QStringLiteral(" BeforeSubscription[") + LogExcerpt(Channel, 64) +
                 (accept ? QStringLiteral("] ACCEPTED") : QStringLiteral("] DENIED")) +
                 QStringLiteral(" (MsgReceived: ") + C.LastReceived + QStringLiteral(") (MsgError: ") + C.LastError +
                 QLatin1Char(')'));
    if (!accept) {
        ktrwebsrv::Reply(C.Socket.get(), Id, {}, -32001, QStringLiteral("Channel not offered"));
        return;
    }
    C.Channels.insert(Channel.toLower());
    WebServerLog(C.Text + QStringLiteral(" Subscription: ") + Channel);
    RebuildChannelsInUse();
    // PublishPass normally sends changes only, so without this a new subscriber would see nothing
    // until the value next moved. The full update goes to the other subscribers as well.
    FForceCompleteUpdate = true;
    // The reply gives the name as it was registered: a request for "CPU" is answered with "cpu".
    // The key is known to exist, so the lookup adds no entry.
    ktrwebsrv::Reply(C.Socket.get(), Id,
                     QJsonObject{{QStringLiteral("channel"), FAvailableChannels[Channel.toLower()]},
                                 {QStringLiteral("subscribed"), true}});
    Q_EMIT ListsChanged();
}

// Unsubscribing from a channel that is not held changes nothing and gets the same reply.
void TKTRWebServer::Unsubscribe(TConnection& C, const QString& Channel, const QJsonValue& Id) {
    C.Channels.erase(Channel.toLower());
    WebServerLog(C.Text + QStringLiteral(" UnSubscription: ") + LogExcerpt(Channel, 64));
    RebuildChannelsInUse();
    ktrwebsrv::Reply(C.Socket.get(), Id,
                     QJsonObject{{QStringLiteral("channel"), Channel}, {QStringLiteral("subscribed"), false}});
    Q_EMIT ListsChanged();
}

// Counts anew from the connections instead of keeping a running sum. A channel without subscribers
// has no entry at all, which is what ChannelInUse relies on.
void TKTRWebServer::RebuildChannelsInUse() {
    FChannelsInUse.clear();
    for (const auto& c : FConnections)
        for (const QString& n : c->Channels)
            ++FChannelsInUse[n];
}

bool TKTRWebServer::ChannelInUse(const QString& Name) const { return FChannelsInUse.count(Name.toLower()) > 0; }

bool TKTRWebServer::AvailableChannel(const QString& Name) const {
    return FAvailableChannels.count(Name.toLower()) > 0;
}

// Sends to the subscribers of the channel, or to all connections when Channel is empty. The result
// counts the connections addressed, including one that CanSendTo turned down.
int TKTRWebServer::Publish(const QString& Text, const QString& Channel) {
    const QString key = Channel.toLower();
    int n = 0;
    for (const auto& c : FConnections)
        if (Channel.isEmpty() || c->Channels.count(key)) {
            SendTo(c->Socket.get(), QStringLiteral("publish"), Text, Channel);
            ++n;
        }
    return n;
}

// Unlike in Publish, the channel is merely written into the message and does not select the
// receivers.
int TKTRWebServer::Broadcast(const QString& Text, const QString& Channel) {
    for (const auto& c : FConnections)
        SendTo(c->Socket.get(), QStringLiteral("broadcast"), Text, Channel);
    return static_cast<int>(FConnections.size());
}

QStringList TKTRWebServer::ConnectionTexts() const {
    QStringList out;
    // New connections are appended to the list, so walking it backwards shows the latest first.
    for (auto it = FConnections.rbegin(); it != FConnections.rend(); ++it)
        out.append((*it)->Text);
    return out;
}

// Lists the channels with their number of subscribers, such as "cpu [2]", then the offered ones
// nobody uses with "[0]", and sorts the two groups together.
QStringList TKTRWebServer::ChannelLines() const {
    QStringList out;
    for (const auto& [key, count] : FChannelsInUse) {
        auto a = FAvailableChannels.find(key);
        out.append(a != FAvailableChannels.end()
                       ? a->second + QStringLiteral(" [") + QString::number(count) + QLatin1Char(']')
                       : key + QStringLiteral(" [") + QString::number(count) + QStringLiteral("] (unknown channel)"));
    }
    for (const auto& [key, name] : FAvailableChannels)
        if (!FChannelsInUse.count(key))
            out.append(name + QStringLiteral(" [0]"));
    out.sort(Qt::CaseInsensitive);
    return out;
}

// ---------------------------------------------------------------------------
// Publishing

void TKTRWebServer::PublishStep(const QString& Name, bool Run, const std::function<QString()>& Text) {
    if (!Run)
        return;
    // Registration happens before the test for subscribers, as nobody can subscribe to a name that
    // is not yet offered. In such a pass Run is true for all steps.
    if (FBuildAvailableChannelsList)
        FAvailableChannels[Name.toLower()] = Name;
    if (!ChannelInUse(Name))
        return;
    const QString t = Text();
    Publish(t, Name);
    if (FSettings.Channels_LogOutput)
        WebServerLog(QStringLiteral("Channel[") + Name + QStringLiteral("] send: ") + t);
}

// Collects the current values into one snapshot, compares it with that of the last pass and sends
// the channels that differ. Media and control manager may be missing; neutral values are used
// then.
void TKTRWebServer::PublishPass() {
    const bool force = FForceCompleteUpdate || FBuildAvailableChannelsList;
    // Cleared at the start, so a refresh asked for during this pass is kept for the next one.
    // FBuildAvailableChannelsList is cleared at the end, as PublishStep still reads it.
    FForceCompleteUpdate = false;
    TGlobalMediaManager* g = Media();
    TControlManager* control = Control();
    TLastSent now;
    const bool project = g && g->MehrSpurProjekt();
    now.ProjectName = project ? g->MehrSpurProjekt()->ProjektDateiName() : QStringLiteral("no project loaded...");
    now.ProjectLength = project && FHooks.ProjectLength ? FHooks.ProjectLength() : 0;
    // Rounded to a whole number before the comparison: a change from 12.3 to 12.4 is 12 both times
    // and sends nothing.
    now.CPU = g ? static_cast<double>(qRound64(g->GetCPU_Total_Current())) : 0;
    now.FPS = FHooks.ScreenFPS ? static_cast<float>(FHooks.ScreenFPS()) : 0;
    now.IdleFPS = FHooks.IdleFPSText ? FHooks.IdleFPSText() : QString();
    now.VolumeSys = g ? g->GetVolume() : 0;
    now.VolumeApp = FHooks.VolumeAppPosition ? FHooks.VolumeAppPosition() : 0;
    now.MuteApp = FHooks.VolumeMuteApp && FHooks.VolumeMuteApp();
    now.Status = g ? g->Status() : msClosed;
    now.PlayPosition = g ? g->GetPlayPosition() : 0;
    now.Rate = g ? g->GetPlaybackRate() : 0;
    now.RateMin = g ? g->GetPlaybackrate_Min() : 0;
    now.RateMax = g ? g->GetPlaybackrate_Max() : 0;
    now.StartsIn = g ? g->NextStartPlaybackTime_TimeUntilInfoStr() : QString();
    now.IgnoreNextRun = control && control->IgnoreActionNextRun();
    now.ControlTag = control ? control->GetLastChangedTag() : 0;
    // Read before the text is built. A change that comes in between raises the tag above this
    // value, so the next pass sends the list again.
    now.WebCommandsTag = FKTRWebCommands_LastChangedTag.load();
    const TLastSent& l = FLast;
    auto time = [g](int64_t P, bool Short) { return g ? g->PositionToTimeStr(P, Short) : QString(); };

    PublishStep(QStringLiteral("cpu"), force || now.CPU != l.CPU,
                [&] { return QString::number(static_cast<qint64>(now.CPU)); });
    PublishStep(QStringLiteral("fps"), force || now.FPS != l.FPS, [&] { return QString::number(now.FPS, 'g', 15); });
    PublishStep(QStringLiteral("idle"), force || now.IdleFPS != l.IdleFPS, [&] { return now.IdleFPS; });
    PublishStep(QStringLiteral("Vol_Out"), force || now.VolumeSys != l.VolumeSys,
                [&] { return QString::number(now.VolumeSys); });
    PublishStep(QStringLiteral("Vol_App"), force || now.VolumeApp != l.VolumeApp, [&] {
        // Rounded as the main window's volume label rounds it: a percentage
        // set from a browser comes back as the same number.
        const int32_t max = FHooks.VolumeAppMaximum ? FHooks.VolumeAppMaximum() : 0;
        // With a maximum of 1000 the unit is 10, and position 337 becomes 33.7 and is sent as 34.
        // Without a maximum 0 is sent and no division takes place.
        const double unit = double(max) / 100.0;
        return QString::number(unit > 0 ? std::lround(double(now.VolumeApp) / unit) : 0L);
    });
    PublishStep(QStringLiteral("Mute_App"), force || now.MuteApp != l.MuteApp,
                [&] { return now.MuteApp ? QStringLiteral("Muted") : QStringLiteral("Unmuted"); });
    PublishStep(QStringLiteral("PlaybackStatus"), force || now.Status != l.Status,
                [&] { return ktrweb::StatusText(now.Status); });
    // Both position channels show the same value in a long and a short form, so they share one
    // test.
    const bool moved = force || now.PlayPosition != l.PlayPosition;
    PublishStep(QStringLiteral("Playposition_long"), moved, [&] { return time(now.PlayPosition, false); });
    PublishStep(QStringLiteral("Playposition"), moved, [&] { return time(now.PlayPosition, true); });
    PublishStep(QStringLiteral("PlaybackSpeed"),
                force || now.Rate != l.Rate || now.RateMin != l.RateMin || now.RateMax != l.RateMax,
                [&] { return ktrweb::PlaybackSpeedText(now.Rate, now.RateMin, now.RateMax); });
    PublishStep(QStringLiteral("PlaybackStartsIn"), force || now.StartsIn != l.StartsIn, [&] { return now.StartsIn; });
    PublishStep(QStringLiteral("PlaybackContinue"), force || now.IgnoreNextRun != l.IgnoreNextRun,
                [&] { return now.IgnoreNextRun ? QStringLiteral("True") : QStringLiteral("False"); });
    PublishStep(QStringLiteral("ProjectLength"), force || now.ProjectLength != l.ProjectLength,
                [&] { return time(now.ProjectLength, true); });
    PublishStep(QStringLiteral("ProjectName"), force || now.ProjectName != l.ProjectName,
                [&] { return now.ProjectName; });
    // The list itself is not compared; the manager's change tag stands for it.
    PublishStep(QStringLiteral("ControlCommandsList"), force || now.ControlTag != l.ControlTag,
                [&] { return control ? control->GetControlCommandsStringList(true) : QString(); });
    PublishStep(QStringLiteral("KTRWebCommands"), force || now.WebCommandsTag != l.WebCommandsTag, [&] {
        return ktrweb::WebCommandsChannelText(FSettings.GlobalWebCommands, FWebCommands->GetWebCommands());
    });
    // A forced pass sends the states as last built and calls IdleAction only if there are none
    // yet; a change since then is noticed in the next pass.
    const bool statesChanged = !force && FControlStates->IdleAction(nullptr, 0);
    if (force && FControlStates->KTRWebControlStates().isEmpty())
        FControlStates->IdleAction(nullptr, 0);
    PublishStep(QStringLiteral("KTRWebControlStates"), force || statesChanged,
                [&] { return FControlStates->KTRWebControlStates(); });
    // Starts from the text sent last, so a forced pass, which does not ask the hook, sends that
    // again and FLast does not lose it.
    now.LivePlayers = FLast.LivePlayers;
    const bool liveChanged = !force && FHooks.LivePlayers && FHooks.LivePlayers(now.LivePlayers);
    PublishStep(QStringLiteral("LivePlayers"), force || liveChanged, [&] { return now.LivePlayers; });

    const bool built = FBuildAvailableChannelsList;
    FBuildAvailableChannelsList = false;
    // The whole snapshot counts as sent, including values of channels without a subscriber. That
    // is why Subscribe has to ask for a complete update.
    FLast = now;
    // The values leave as they were taken, not once the rest of the idle
    // pass is done: a browser that lines up the play positions of several
    // programs by their arrival sees each program's own timing, not where
    // its web server sits in its idle pass. (A socket that fails here may
    // drop its connection on the spot.)
    std::vector<QPointer<QWebSocket>> sockets;
    sockets.reserve(FConnections.size());
    for (const auto& c : FConnections)
        sockets.emplace_back(c->Socket.get());
    for (const QPointer<QWebSocket>& socket : sockets)
        if (socket)
            socket->flush();
    if (built)
        Q_EMIT ListsChanged();
}

// ---------------------------------------------------------------------------
// Show-network adapters

void TKTRWebServer::AddDataToChannel_KTR_NET_Adapter(int32_t Address, const QString& Data) {
    if (Address < 0 || Address > 65535)
        return;
    {
        std::lock_guard guard(FAdapterLock);
        // The list grows to the highest address seen: address 5 gives six entries.
        if (FAdapterData.size() <= static_cast<size_t>(Address))
            FAdapterData.resize(static_cast<size_t>(Address) + 1);
        FAdapterData[static_cast<size_t>(Address)] += Data;
    }
    if (QThread::currentThread() == thread())
        FlushAdapters();
    else if (!FAdapterFlushQueued.exchange(true))
        QMetaObject::invokeMethod(this, [this] { FlushAdapters(); }, Qt::QueuedConnection);
}

void TKTRWebServer::FlushAdapters() {
    // Reset before the data is taken. Data added after this point queues a new flush; in the
    // reverse order some could be left lying with no flush on its way.
    FAdapterFlushQueued.store(false);
    std::vector<std::pair<QString, QString>> out;
    {
        // The data is moved out first, so that sending and logging run without holding up the
        // threads that deliver.
        std::lock_guard guard(FAdapterLock);
        for (size_t i = 0; i < FAdapterData.size(); ++i) {
            if (FAdapterData[i].isEmpty())
                continue;
            out.emplace_back(QStringLiteral("KTRNETAdapter") + QString::number(i), FAdapterData[i]);
            FAdapterData[i].clear();
        }
    }
    bool added = false;
    for (const auto& [name, data] : out) {
        // The channel is offered from its first data on: address 3 becomes "KTRNETAdapter3". The
        // second part of the result is true only for a new name, so the lists are refreshed just
        // then.
        added |= FAvailableChannels.emplace(name.toLower(), name).second;
        // Published now or dropped: nothing waits for a later subscriber.
        if (!ChannelInUse(name))
            continue;
        Publish(data, name);
        if (FSettings.Channels_LogOutput)
            WebServerLog(QStringLiteral("Channel[") + name + QStringLiteral("] send: ") + data);
    }
    if (added)
        Q_EMIT ListsChanged();
}

// The tag is atomic and PublishPass only compares it, so raising it is enough to have the commands
// sent again.
void TKTRWebServer::KTRWebCommands_LastChangedTag_INC() { FKTRWebCommands_LastChangedTag.fetch_add(1); }

void TKTRWebServer::ForceUpdate() {
    FWebCommands->ForceUpdate();
    KTRWebCommands_LastChangedTag_INC();
}

// ---------------------------------------------------------------------------
// Browser messages

bool TKTRWebServer::ProcessReceivedMessage(const QString& Text, QWebSocket* Sender, const QString& Origin) {
    bool handled = Text.isEmpty();
    TZRL_RemoteCommands_Manager* interpreter = Interpreter();
    const bool ready = !(FHooks.ApplicationNotReady && FHooks.ApplicationNotReady());
    TConnection* conn = Sender ? ConnectionOf(Sender) : nullptr;
    // The received text is shown once, cut, in the line's own brackets.
    auto details = [&](bool Blank) {
        if (!conn)
            return QString();
        return (Blank ? QStringLiteral(" [") : QStringLiteral("[")) + conn->Text + QStringLiteral("] (MsgError: ") +
               conn->LastError + QLatin1Char(')');
    };
    if (!Text.isEmpty() && interpreter && ready) {
        const QString c = ktrweb::CommandOfMessage(Text);
        // The server's own commands are recognised by their beginning and do not reach the
        // interpreter; whatever follows them is ignored.
        if (c.startsWith(QLatin1String(".Channels_Refresh"))) {
            WebServerLog(QStringLiteral("Command processed[.Channels_Refresh]: Refreshing all channels..."));
            FForceCompleteUpdate = true;
            handled = true;
        } else if (c.startsWith(QLatin1String(".Get_Log"))) {
            // Only to the asking connection: the log is not every browser's business.
            if (conn)
                DeliverLog(*conn);
            handled = true;
        } else if (c.startsWith(QLatin1String(".Help")) || c.startsWith(QLatin1String(".?")) ||
                   c.startsWith(QLatin1String("?"))) {
            const QString help = ktrweb::HelpText();
            WebServerLog(QStringLiteral("Command processed[.Help]: Delivering help info: ") + help);
            // The help goes to all connected browsers, unlike the log above.
            Broadcast(help);
            handled = true;
        } else {
            // Built before the command runs, because the command may close the connection and
            // leave conn pointing at nothing.
            const QString o = Origin + details(false);
            handled = interpreter->ExecuteCommand(c, TRemoteCommandOrigin::WebServer, nullptr, false, false);
            WebServerLog(QStringLiteral("Command execution[") + LogExcerpt(c) + QStringLiteral(" (Handled=") +
                         (handled ? QStringLiteral("True") : QStringLiteral("False")) + QStringLiteral(")]: ") + o);
        }
        return handled;
    }
    // Reached for an empty text, without an interpreter, or while the program is not ready; it is
    // noted only while "Logging" is on.
    if (FLoggingTag.load())
        WebServerLog(QStringLiteral("Message unknown[") + LogExcerpt(Text) + QStringLiteral(" (Handled=") +
                     (handled ? QStringLiteral("-1") : QStringLiteral("0")) + QStringLiteral(")]: ") + Origin +
                     details(true));
    return handled;
}

void TKTRWebServer::DeliverLog(TConnection& C) {
    // One answer at a time: while the last one is still leaving, another
    // is refused (logged for the first of a row, counted for the rest).
    if (C.Socket->bytesToWrite() > 0) {
        if (C.LogRequestsRefused++ == 0)
            WebServerLog(C.Text + QStringLiteral(" Command refused[.Get_Log]: the last log is still being sent"));
        return;
    }
    QString text = QStringLiteral("Command processed[.Get_Log]: Delivering log...");
    if (C.LogRequestsRefused > 0)
        text += QStringLiteral(" (") + QString::number(C.LogRequestsRefused) +
                QStringLiteral(" more refused while the last was being sent)");
    // The next refusal is again the first of its row and is logged by itself.
    C.LogRequestsRefused = 0;
    WebServerLog(text);
    SendTo(C.Socket.get(), QStringLiteral("message"), Get_LogTail(KTRWebLogTailChars), QString());
}

} // namespace marlith
