/*
 * Wraps Qt's TCP and UDP sockets in a server and a client component that report through callbacks.
 * Qt signals become queued messages carrying a socket handle, an event and an error code;
 * SocketMessage drops stale ones and calls the matching Do... method. Accepted connections are
 * client objects whose messages go to the server, which finds them by handle. Sending and
 * receiving also look the socket up by handle, and failures end in SocketError, which closes what
 * failed and calls the error handler or throws without one. Callbacks may close or delete
 * components, so pointers are checked again after them.
 */
#include "network/links/SimpleTCP.h"


#include "core/Global_Log.h"
#include "core/HighPerformanceTimer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QMetaObject>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <array>
#include <sys/ioctl.h>
#include <atomic>
#include <climits>
#include <utility>

namespace marlith {

namespace {

// Handles are numbers from this counter, not system descriptors. All components share it, so a
// closed socket's handle does not soon return and a late message for it finds no socket. Atomic,
// because components in different threads may draw from it.
std::atomic<uint32_t> SimpleTCPNextHandle{1};

struct TSimpleTCPErrorRow {
    int Code;
    const char* Text;
};

constexpr std::array SimpleTCPErrorTable{
    TSimpleTCPErrorRow{10004, "Interrupted system call"},
    TSimpleTCPErrorRow{10009, "Bad file number"},
    TSimpleTCPErrorRow{10013, "Permission denied"},
    TSimpleTCPErrorRow{10014, "Bad address"},
    TSimpleTCPErrorRow{10022, "Invalid argument"},
    TSimpleTCPErrorRow{10024, "Too many open files"},
    TSimpleTCPErrorRow{10035, "Operation would block"},
    TSimpleTCPErrorRow{10036, "Operation now in progress"},
    TSimpleTCPErrorRow{10037, "Operation already in progress"},
    TSimpleTCPErrorRow{10038, "Socket operation on non-socket"},
    TSimpleTCPErrorRow{10039, "Destination address required"},
    TSimpleTCPErrorRow{10040, "Message too long"},
    TSimpleTCPErrorRow{10041, "Protocol wrong type for socket"},
    TSimpleTCPErrorRow{10042, "Protocol not available"},
    TSimpleTCPErrorRow{10043, "Protocol not supported"},
    TSimpleTCPErrorRow{10044, "Socket type not supported"},
    TSimpleTCPErrorRow{10045, "Operation not supported on socket"},
    TSimpleTCPErrorRow{10046, "Protocol family not supported"},
    TSimpleTCPErrorRow{10047, "Address family not supported by protocol family"},
    TSimpleTCPErrorRow{10048, "Address already in use"},
    TSimpleTCPErrorRow{10049, "Can't assign requested address"},
    TSimpleTCPErrorRow{10050, "Network is down"},
    TSimpleTCPErrorRow{10051, "Network is unreachable"},
    TSimpleTCPErrorRow{10052, "Network dropped connection on reset"},
    TSimpleTCPErrorRow{10053, "Software caused connection abort"},
    TSimpleTCPErrorRow{10054, "Connection reset by peer"},
    TSimpleTCPErrorRow{10055, "No buffer space available"},
    TSimpleTCPErrorRow{10056, "Socket is already connected"},
    TSimpleTCPErrorRow{10057, "Socket is not connected"},
    TSimpleTCPErrorRow{10058, "Can't send after socket shutdown"},
    TSimpleTCPErrorRow{10059, "Too many references: can't splice"},
    TSimpleTCPErrorRow{10060, "Connection timed out"},
    TSimpleTCPErrorRow{10061, "Connection refused"},
    TSimpleTCPErrorRow{10062, "Too many levels of symbolic links"},
    TSimpleTCPErrorRow{10063, "File name too long"},
    TSimpleTCPErrorRow{10064, "Host is down"},
    TSimpleTCPErrorRow{10065, "No route to host"},
    TSimpleTCPErrorRow{10066, "Directory not empty"},
    TSimpleTCPErrorRow{10067, "Too many processes"},
    TSimpleTCPErrorRow{10068, "Too many users"},
    TSimpleTCPErrorRow{10069, "Disk quota exceeded"},
    TSimpleTCPErrorRow{10070, "Stale NFS file handle"},
    TSimpleTCPErrorRow{10071, "Too many levels of remote in path"},
    TSimpleTCPErrorRow{10091, "Network sub-system is unusable"},
    TSimpleTCPErrorRow{10092, "WinSock DLL cannot support this application"},
    TSimpleTCPErrorRow{10093, "WinSock not initialized"},
    TSimpleTCPErrorRow{11001, "Host not found"},
    TSimpleTCPErrorRow{11002, "Non-authoritative host not found"},
    TSimpleTCPErrorRow{11003, "Non-recoverable error"},
    TSimpleTCPErrorRow{11004, "No Data"},
};

// The error numbers of Qt's socket errors. 0: not a failure of the
// connection (the peer closed in order and the close notification follows;
// the time-out of a wait of ReceiveBuf).
struct TSimpleTCPQtErrorRow {
    int QtError;
    int Code;
};
// A zero makes the error handler in WireSocketNotifications post nothing. SimpleTCPFailureCode
// turns the same zero into SimpleTCP_UnknownError, because there a call has already failed and
// needs a code.
constexpr std::array SimpleTCPQtErrorTable{
    TSimpleTCPQtErrorRow{QAbstractSocket::ConnectionRefusedError, SimpleTCP_WSAECONNREFUSED},
    TSimpleTCPQtErrorRow{QAbstractSocket::RemoteHostClosedError, 0},
    TSimpleTCPQtErrorRow{QAbstractSocket::HostNotFoundError, SimpleTCP_WSAHOST_NOT_FOUND},
    TSimpleTCPQtErrorRow{QAbstractSocket::SocketAccessError, SimpleTCP_WSAEACCES},
    TSimpleTCPQtErrorRow{QAbstractSocket::SocketResourceError, SimpleTCP_WSAENOBUFS},
    TSimpleTCPQtErrorRow{QAbstractSocket::SocketTimeoutError, 0},
    TSimpleTCPQtErrorRow{QAbstractSocket::DatagramTooLargeError, SimpleTCP_WSAEMSGSIZE},
    TSimpleTCPQtErrorRow{QAbstractSocket::AddressInUseError, SimpleTCP_WSAEADDRINUSE},
    TSimpleTCPQtErrorRow{QAbstractSocket::SocketAddressNotAvailableError, SimpleTCP_WSAEADDRNOTAVAIL},
    TSimpleTCPQtErrorRow{QAbstractSocket::UnsupportedSocketOperationError, SimpleTCP_WSAEOPNOTSUPP},
    TSimpleTCPQtErrorRow{QAbstractSocket::UnfinishedSocketOperationError, SimpleTCP_WSAEINPROGRESS},
    TSimpleTCPQtErrorRow{QAbstractSocket::TemporaryError, SimpleTCP_WSAEWOULDBLOCK},
    TSimpleTCPQtErrorRow{QAbstractSocket::OperationError, SimpleTCP_WSAEINVAL},
};
// QAbstractSocket::NetworkError by its text; anything else is 10050.
struct TSimpleTCPNetworkErrorRow {
    const char* QtText;
    int Code;
};
// The first row whose text occurs in Qt's message wins, letter case ignored: "Connection timed
// out" contains "timed out" and gives SimpleTCP_WSAETIMEDOUT.
constexpr std::array SimpleTCPNetworkErrorTable{
    TSimpleTCPNetworkErrorRow{"timed out", SimpleTCP_WSAETIMEDOUT},
    TSimpleTCPNetworkErrorRow{"Host unreachable", 10065},
    TSimpleTCPNetworkErrorRow{"reset", SimpleTCP_WSAECONNRESET},
    TSimpleTCPNetworkErrorRow{"Network unreachable", SimpleTCP_WSAENETUNREACH},
};

// A queue beyond this many bytes (or the send buffer size, if larger) marks
// sending blocked until it has drained.
constexpr qint64 SimpleTCPMinBlockingQueue = 64 * 1024;
// Reads into streams go in pieces of this size, so a large announced size
// never allocates more than what arrives.
constexpr int SimpleTCPReadChunk = 64 * 1024;
// Larger than the biggest UDP payload over IPv4 (65507 bytes), so a buffer of this size holds a
// whole datagram.
constexpr int SimpleTCPMaxDatagram = 65536;

// Brings Qt's 64-bit counts into the int results used here: -1 becomes 0 and 3000000000 becomes
// 2147483647.
int SimpleTCPClampToInt(qint64 Value) {
    return int(std::clamp<qint64>(Value, 0, INT_MAX));
}

// Address is written only on success, so callers can preset a default such as AnyIPv4. Empty text,
// host names and IPv6 addresses are refused.
bool SimpleTCPParseIPv4(const QString& Text, QHostAddress& Address) {
    QHostAddress a;
    if (Text.isEmpty() || !a.setAddress(Text) || a.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    Address = a;
    return true;
}

// An IPv4 address mapped into IPv6 comes out in dotted form, so it compares equal to the same
// address from elsewhere; other IPv6 addresses keep their own notation.
QString SimpleTCPIPv4Text(const QHostAddress& Address) {
    bool ok = false;
    const quint32 v4 = Address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : Address.toString();
}

// The error number of a failed Qt socket call; never 0.
int SimpleTCPFailureCode(const QAbstractSocket* Socket) {
    const int code = SimpleTCP_ErrorCodeFromQt(Socket->error(), Socket->errorString());
    return code ? code : SimpleTCP_UnknownError;
}

// Sets a socket buffer size when it is larger than the system's own. A
// smaller fixed size would switch off the system's automatic sizing (and the
// window scaling of TCP), which slows a connection to a crawl.
void SimpleTCPApplyBufferSize(QAbstractSocket* Socket, QAbstractSocket::SocketOption Option, int Size) {
    // A Size of 0 or less leaves the system's choice alone.
    if (Size > 0 && Size > Socket->socketOption(Option).toInt())
        Socket->setSocketOption(Option, Size);
}

// Caps what Qt reads ahead of the owner (Qt reads without limit otherwise).
void SimpleTCPApplyReadBufferLimit(QAbstractSocket* Socket, int RecvBufferSize) {
    // Once this much is unread, Qt stops taking data from the system, the system's buffer fills
    // and TCP holds the peer back. UnreadBytes therefore asks the system for its share too.
    Socket->setReadBufferSize(std::max(RecvBufferSize, SimpleTCP_MinReadBufferLimit));
}

// Marks a read or write call of the component on a socket it owns.
struct TSimpleTCPQtCall {
    // While the depth is above zero, the errorOccurred handler of WireSocketNotifications stays
    // quiet, since the method making the call reports the failure itself. Without this one error
    // would be reported twice. A null Depth makes the guard do nothing. The counter lives in the
    // socket's owner, so the guard must end before anything that may delete that owner.
    explicit TSimpleTCPQtCall(int* Depth) : FDepth(Depth) {
        if (FDepth)
            ++*FDepth;
    }
    ~TSimpleTCPQtCall() {
        if (FDepth)
            --*FDepth;
    }
    TSimpleTCPQtCall(const TSimpleTCPQtCall&) = delete;
    TSimpleTCPQtCall& operator=(const TSimpleTCPQtCall&) = delete;
    int* FDepth;
};

void SimpleTCPLogException(const char* What) {
    GlobalLog(QStringLiteral("Socket notification exception: ") + QString::fromUtf8(What), true, false,
              QStringLiteral("SimpleTCP"));
}

} // namespace

QString SimpleTCP_ErrorText(int ErrorCode) {
    for (const TSimpleTCPErrorRow& row : SimpleTCPErrorTable)
        if (row.Code == ErrorCode)
            return QString::fromLatin1(row.Text);
    return QStringLiteral("Not a WinSock error ?");
}

// Without a text that matches a row, a network error becomes 10050. Errors missing from both
// tables give SimpleTCP_UnknownError.
int SimpleTCP_ErrorCodeFromQt(int QtSocketError, const QString& QtErrorString) {
    // Qt's network error covers several system errors; its text tells them apart.
    if (QtSocketError == QAbstractSocket::NetworkError) {
        for (const TSimpleTCPNetworkErrorRow& row : SimpleTCPNetworkErrorTable)
            if (QtErrorString.contains(QLatin1String(row.QtText), Qt::CaseInsensitive))
                return row.Code;
        return 10050;
    }
    for (const TSimpleTCPQtErrorRow& row : SimpleTCPQtErrorTable)
        if (row.QtError == QtSocketError)
            return row.Code;
    return SimpleTCP_UnknownError;
}

// what() holds the message as UTF-8, which SimpleTCPLogException reads back; FMessage keeps the
// original QString.
ESimpleTCPClientException::ESimpleTCPClientException(const QString& Message)
    : std::runtime_error(Message.toStdString()), FMessage(Message) {}

// ---------------------------------------------------------------------------
// TCustomSimpleSocket

TCustomSimpleSocket::TCustomSimpleSocket(QObject* aOwner) : QObject(aOwner) {}

// The derived parts are already gone here, so this just releases Qt objects and raises no events.
// It finds nothing to do when the derived destructor has closed the socket.
TCustomSimpleSocket::~TCustomSimpleSocket() {
    ReleaseQtSocket();
    FSocket = INVALID_SOCKET;
}

void TCustomSimpleSocket::SetUDPSocket(bool Value) {
    // Accepted connections exist only with TCP, so while there are some the kind goes back to TCP
    // whatever Value says.
    if (FConnections && !FConnections->isEmpty()) {
        FUDPSocket = false;
        FSocketType = SimpleTCP_SOCK_STREAM;
        return;
    }
    if (Value == FUDPSocket)
        return;
    FUDPSocket = Value;
    FSocketType = Value ? SimpleTCP_SOCK_DGRAM : SimpleTCP_SOCK_STREAM;
}

void TCustomSimpleSocket::SetSendBufferSize(int Value) {
    // Rounds down to an even number: 4097 becomes 4096. An open socket keeps its system buffer
    // size, which is set when connecting or accepting, but SendBuf reads this field at each send
    // for its blocking limit.
    FSendBufferSize = Value / 2 * 2;
}

void TCustomSimpleSocket::SetRecvBufferSize(int Value) {
    FRecvBufferSize = Value / 2 * 2;
}

void TCustomSimpleSocket::SetHost(const QString& Value) {
    FHost = Value;
}

bool TCustomSimpleSocket::GetSendingBLOCKED() const {
    // Blocked lasts at most 100 ms after the last full queue, unless DoWrite clears it sooner.
    // Zero stands for "not blocked".
    return FSendingBlocked_Time != 0 && ProgramClockMS() - FSendingBlocked_Time < 100;
}

// Records the error and decides how it is told. Code 0 just clears the last message.
// SimpleTCP_WSAEWOULDBLOCK marks sending as blocked and is not passed on as an error. Other codes
// go to FOnError, or are thrown when there is no handler, so code after a call of SocketError may
// not be reached.
void TCustomSimpleSocket::SocketError(TSocket /*Socket*/, int ErrorCode, bool FireEvent) {
    FLastErrorMsg.clear();
    FLastSocketErrorCode = ErrorCode;
    if (ErrorCode == 0)
        return;
    const QString text = SimpleTCP_ErrorText(ErrorCode);
    if (ErrorCode == SimpleTCP_WSAEWOULDBLOCK) {
        FLastErrorMsg = text;
        // At least 1, because a clock value of 0 would read as "not blocked".
        FSendingBlocked_Time = std::max<int64_t>(1, ProgramClockMS());
        return;
    }
    FLastErrorMsg = QStringLiteral("[Host: ") + FHost + QStringLiteral("  @IP: ") + FConnectionIP_resolved +
                    QStringLiteral("]: ") + text;
    // Thrown even when FireEvent is false; that flag holds back the callback alone.
    if (!FOnError)
        throw ESimpleTCPClientException(FLastErrorMsg);
    if (FireEvent)
        FOnError(this, FSocket, ErrorCode, FLastErrorMsg);
}

void TCustomSimpleSocket::DoWrite() {
    // Cleared before the callback, so that a handler which sends more can mark the socket blocked
    // again.
    FSendingBlocked_Time = 0;
    if (FOnWrite)
        FOnWrite(this);
}

TSocket TCustomSimpleSocket::NewSocketHandle() {
    uint32_t h = 0;
    // After the 32-bit counter wraps, 0 and INVALID_SOCKET come up and are skipped, since neither
    // may name an open socket.
    do
        h = SimpleTCPNextHandle.fetch_add(1);
    while (h == 0 || h == INVALID_SOCKET);
    return h;
}

QAbstractSocket* TCustomSimpleSocket::FindQtSocket(TSocket Socket) const {
    // A closed component has INVALID_SOCKET in FSocket, so that value is ruled out first;
    // otherwise it would match every closed component. The server has its own version that also
    // searches its connections.
    return (Socket != INVALID_SOCKET && Socket == FSocket) ? FQtSocket : nullptr;
}

TCustomSimpleSocket* TCustomSimpleSocket::FindSocketOwner(TSocket Socket) {
    return (Socket != INVALID_SOCKET && Socket == FSocket) ? this : nullptr;
}

void TCustomSimpleSocket::PostSocketMessage(TSocket Socket, int Event, int ErrorCode) {
    // Queued, so the message runs from the event loop after Qt's signal has returned and its
    // handlers may delete the socket. Qt discards the call if this object is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, Socket, Event, ErrorCode] { SocketMessage(Socket, Event, ErrorCode); },
        Qt::QueuedConnection);
}

// Needs FSocket and the Qt object to be set already. The handle is captured by value, so messages
// of an earlier socket keep the old number and SocketMessage can tell them apart. Target is the
// component itself, or the server for an accepted connection; FNotifyTarget remembers it for the
// disconnect in ReleaseQtSocket and for the client's SocketError.
void TCustomSimpleSocket::WireSocketNotifications(TCustomSimpleSocket* Target) {
    FNotifyTarget = Target;
    const TSocket h = FSocket;
    if (FQtListener) {
        connect(FQtListener, &QTcpServer::newConnection, Target,
                [Target, h] { Target->PostSocketMessage(h, SimpleTCP_FD_ACCEPT, 0); });
        connect(FQtListener, &QTcpServer::acceptError, Target, [Target, h](QAbstractSocket::SocketError e) {
            if (const int code = SimpleTCP_ErrorCodeFromQt(e))
                Target->PostSocketMessage(h, SimpleTCP_FD_ACCEPT, code);
        });
        return;
    }
    QAbstractSocket* s = FQtSocket;
    if (!s)
        return;
    connect(s, &QAbstractSocket::readyRead, Target,
            [Target, h] { Target->PostSocketMessage(h, SimpleTCP_FD_READ, 0); });
    connect(s, &QAbstractSocket::connected, Target,
            [Target, h] { Target->PostSocketMessage(h, SimpleTCP_FD_CONNECT, 0); });
    connect(s, &QAbstractSocket::disconnected, Target,
            [Target, h] { Target->PostSocketMessage(h, SimpleTCP_FD_CLOSE, 0); });
    TCustomSimpleSocket* owner = this;
    connect(s, &QAbstractSocket::errorOccurred, Target,
            [Target, owner, h, s](QAbstractSocket::SocketError e) {
                if (owner->FQtCallDepth > 0)
                    return;
                const int code = SimpleTCP_ErrorCodeFromQt(e, s->errorString());
                if (code == 0 || code == SimpleTCP_WSAEWOULDBLOCK)
                    return;
                // A failure outside the connected and closing states belongs to the connection
                // attempt. For codes above 10000 SocketMessage goes to SocketError whichever event
                // is given.
                const bool connecting = s->state() != QAbstractSocket::ConnectedState &&
                                        s->state() != QAbstractSocket::ClosingState;
                Target->PostSocketMessage(h, connecting ? SimpleTCP_FD_CONNECT : SimpleTCP_FD_CLOSE, code);
            });
    connect(s, &QAbstractSocket::bytesWritten, Target, [Target, owner, s, h](qint64) {
        // Posted only after SendBuf marked the queue as too long, and only once it is empty. A
        // queue of 100000 bytes gives one message at 0 bytes left, none when it passes the limit
        // on the way down.
        if (owner->FWriteBlocked && s->bytesToWrite() == 0) {
            owner->FWriteBlocked = false;
            Target->PostSocketMessage(h, SimpleTCP_FD_WRITE, 0);
        }
    });
}

// Lets go of the Qt objects without touching FSocket, which the callers reset. The members are set
// to null before the objects are closed, so a nested call finds nothing, and the disconnect keeps
// closing from posting new messages. Messages already queued are dropped later by their handle.
void TCustomSimpleSocket::ReleaseQtSocket() {
    FWriteBlocked = false;
    if (FQtListener) {
        QTcpServer* l = std::exchange(FQtListener, nullptr);
        disconnect(l, nullptr, FNotifyTarget, nullptr);
        l->close();
        delete l;
    }
    if (!FQtSocket)
        return;
    QAbstractSocket* s = std::exchange(FQtSocket, nullptr);
    disconnect(s, nullptr, FNotifyTarget, nullptr);
    if (s->socketType() == QAbstractSocket::TcpSocket) {
        // What the owner did not read is dropped; what it sent still leaves.
        s->readAll();
        if (s->bytesToWrite() > 0 && s->state() != QAbstractSocket::UnconnectedState) {
            // disconnectFromHost first writes what is queued and then closes. If the socket is
            // unconnected right afterwards, nothing is left to wait for and it is deleted below.
            s->disconnectFromHost();
            if (s->state() != QAbstractSocket::UnconnectedState) {
                // The socket outlives its owner until the rest has left; the
                // application object takes it, so one still sending when the
                // application ends goes with it instead of being lost.
                QCoreApplication* app = QCoreApplication::instance();
                s->setParent(app && app->thread() == s->thread() ? app : nullptr);
                connect(s, &QAbstractSocket::disconnected, s, &QObject::deleteLater);
                connect(s, &QAbstractSocket::errorOccurred, s, [s] {
                    s->abort();
                    s->deleteLater();
                });
                // Ends a socket whose peer has stopped reading. The wait is FSendTimeout but at
                // least a second: 0 gives 1000 ms, 5000 stays 5000. With s as context the timer
                // call lapses if the socket has gone already.
                QTimer::singleShot(std::max(FSendTimeout, 1000), s, [s] {
                    s->abort();
                    s->deleteLater();
                });
                return;
            }
        }
        s->abort();
    } else {
        s->close();
    }
    // Immediate deletion fits here because the notification handlers run from queued messages, not
    // from inside a signal of this socket.
    delete s;
}

// For UDP this is the size of the next datagram alone, for TCP everything Qt has buffered. Empty
// datagrams are read away, since one at the front would hide those behind it.
int TCustomSimpleSocket::PendingReadSize(QAbstractSocket* Socket) const {
    if (!Socket)
        return 0;
    if (Socket->socketType() == QAbstractSocket::UdpSocket) {
        auto* u = static_cast<QUdpSocket*>(Socket);
        while (u->hasPendingDatagrams()) {
            const qint64 n = u->pendingDatagramSize();
            if (n > 0)
                return SimpleTCPClampToInt(n);
            u->readDatagram(nullptr, 0); // an empty datagram carries nothing
        }
        return 0;
    }
    return SimpleTCPClampToInt(Socket->bytesAvailable());
}

void TCustomSimpleSocket::SocketMessage(TSocket Socket, int Event, int ErrorCode) {
    // A notification queued before its socket was closed is stale.
    const bool ownListener = FQtListener && Socket == FSocket;
    if (!ownListener && !FindQtSocket(Socket))
        return;
    // Turns null when a callback deletes this component. After each callback that is followed by
    // more work, the code has to check it before using a member.
    QPointer<QObject> alive(this);
    const bool wasWithin = FWithinUMTPCPSelect;
    FWithinUMTPCPSelect = true;
    try {
        // An error replaces the event, so a failed connect reaches SocketError and not DoConnect.
        // Without an error handler SocketError throws, and the catch below turns that into a log
        // line.
        if (ErrorCode > 10000) {
            SocketError(Socket, ErrorCode, true);
        } else {
            switch (Event) {
            case SimpleTCP_FD_READ: {
                // On a client this is the client itself; on a server the cast gives null and the
                // list is searched. For the server's own UDP socket it stays null, so handlers get
                // a null Client there.
                TSimpleTCPClient* conn = dynamic_cast<TSimpleTCPClient*>(this);
                if (Socket != FSocket && FConnections) {
                    conn = nullptr;
                    for (TSimpleTCPClient* c : *FConnections)
                        if (c->FSocket == Socket) {
                            conn = c;
                            break;
                        }
                }
                const int count = PendingReadSize(FindQtSocket(Socket));
                if (count <= 0) {
                    // A UDP socket also wakes without a datagram, for the ICMP
                    // error an answer to a closed port brings back. Qt announces
                    // the next datagram only after a read, so one read re-arms
                    // it; a datagram that arrived meanwhile is handed on.
                    const QAbstractSocket* qs = FindQtSocket(Socket);
                    if (qs && qs->socketType() == QAbstractSocket::UdpSocket) {
                        QBuffer stream;
                        stream.open(QIODevice::ReadWrite);
                        if (ReceiveToStream(Socket, &stream, SimpleTCPMaxDatagram, false) > 0) {
                            stream.seek(0);
                            DoRead(conn, &stream);
                            if (!alive)
                                return;
                        }
                    }
                    break;
                }
                TCustomSimpleSocket* owner = FindSocketOwner(Socket);
                // Compared after the handlers to see whether someone read. If nobody did, posting
                // another read message would repeat endlessly for the same bytes. A handler that
                // reads 100 of 300 bytes gets a new message for the other 200.
                const uint64_t readsBefore = owner ? owner->FReadCount : 0;
                bool handled = false;
                DoDataAvailable(conn, count, handled);
                if (!alive)
                    return;
                // No data-available handler was set, so the bytes are read here and passed on as a
                // stream. The socket is looked up again because a handler may have closed it.
                if (!handled && FindQtSocket(Socket)) {
                    QBuffer stream;
                    stream.open(QIODevice::ReadWrite);
                    ReceiveToStream(Socket, &stream, count, false);
                    if (stream.size() > 0) {
                        stream.seek(0);
                        DoRead(conn, &stream);
                        if (!alive)
                            return;
                    }
                }
                // Data left after a read gets a notification of its own.
                owner = FindSocketOwner(Socket);
                // The owner was looked up afresh because the handlers may have freed the
                // connection.
                if (owner && owner->FReadCount != readsBefore && PendingReadSize(FindQtSocket(Socket)) > 0)
                    PostSocketMessage(Socket, SimpleTCP_FD_READ, 0);
                break;
            }
            case SimpleTCP_FD_WRITE:
                // DoWrite is called here for a server's accepted connections. A client on its own
                // has no list; its blocked state ends through the time limit in GetSendingBLOCKED.
                if (FConnections)
                    for (TSimpleTCPClient* c : *FConnections)
                        if (c->FSocket == Socket) {
                            static_cast<TCustomSimpleSocket*>(c)->DoWrite();
                            break;
                        }
                break;
            case SimpleTCP_FD_ACCEPT:
                DoAccept();
                break;
            case SimpleTCP_FD_CONNECT:
                DoConnect();
                break;
            case SimpleTCP_FD_CLOSE:
                DoClose(Socket);
                break;
            default:
                break;
            }
        }
    } catch (const std::exception& e) {
        SimpleTCPLogException(e.what());
    } catch (...) {
        SimpleTCPLogException("unknown");
    }
    // The old value is put back, not false, so a message handled inside another one leaves the
    // outer one marked.
    if (alive)
        FWithinUMTPCPSelect = wasWithin;
}

// Queues the data with Qt and returns the number of bytes taken, or 0 on failure. A full queue is
// signalled through SocketError with SimpleTCP_WSAEWOULDBLOCK, yet the data has been taken then
// and must not be sent again. Other errors may close the connection or delete its object before
// this returns.
int TCustomSimpleSocket::SendBuf(TSocket Socket, const char* Buffer, int Length) {
    if (Socket == INVALID_SOCKET || Length <= 0 || !Buffer)
        return 0;
    QAbstractSocket* s = FindQtSocket(Socket);
    if (!s) {
        SocketError(Socket, SimpleTCP_WSAENOTSOCK, true);
        return 0;
    }
    TCustomSimpleSocket* owner = FindSocketOwner(Socket);
    if (s->socketType() == QAbstractSocket::UdpSocket) {
        QHostAddress dest;
        const bool isServer = FConnections != nullptr;
        // A server sends datagrams to its broadcast address, a client to the address found while
        // connecting. A multicast receiver has an empty FSendAddress and is refused here.
        if (!SimpleTCPParseIPv4(isServer ? FUDPBroadcastAddress : FSendAddress, dest) ||
            dest == QHostAddress(QHostAddress::AnyIPv4)) {
            SocketError(Socket, SimpleTCP_WSAEADDRNOTAVAIL, true);
            return 0;
        }
        qint64 n = -1;
        {
            // The inner block ends the guard before SocketError runs, which may delete the owner
            // whose counter it changes.
            const TSimpleTCPQtCall call(owner ? &owner->FQtCallDepth : nullptr);
            n = static_cast<QUdpSocket*>(s)->writeDatagram(Buffer, Length, dest, FPort);
        }
        if (n < 0) {
            SocketError(Socket, SimpleTCPFailureCode(s), true);
            return 0;
        }
        return SimpleTCPClampToInt(n);
    }
    // A socket that is still connecting passes; Qt holds the bytes until the connection stands.
    if (s->state() == QAbstractSocket::UnconnectedState) {
        SocketError(Socket, SimpleTCP_WSAENOTCONN, true);
        return 0;
    }
    // Limits the memory a slow peer can tie up. The block is refused whole, and since this counts
    // as a real error, SocketError also ends the connection.
    if (s->bytesToWrite() + Length > SimpleTCP_MaxPendingSend) {
        SocketError(Socket, SimpleTCP_WSAENOBUFS, true);
        return 0;
    }
    qint64 n = -1;
    {
        const TSimpleTCPQtCall call(owner ? &owner->FQtCallDepth : nullptr);
        n = s->write(Buffer, Length);
    }
    if (n < 0) {
        SocketError(Socket, SimpleTCPFailureCode(s), true);
        return 0;
    }
    // A send buffer size of 8192 gives a limit of 65536, one of 200000 gives 200000.
    const qint64 blockAt = std::max<qint64>(owner ? owner->FSendBufferSize : 0, SimpleTCPMinBlockingQueue);
    if (s->bytesToWrite() > blockAt) {
        // Everything is queued; the owner learns that it should hold back.
        if (owner) {
            // Arms the write message that follows when the queue is empty. The time is set on the
            // owner as well, because SocketError below marks this object, which may be the server
            // and not the connection.
            owner->FWriteBlocked = true;
            owner->FSendingBlocked_Time = std::max<int64_t>(1, ProgramClockMS());
        }
        SocketError(Socket, SimpleTCP_WSAEWOULDBLOCK, true);
    }
    return SimpleTCPClampToInt(n);
}

// Sends the whole stream from its start, wherever it stands, and puts the position back, also when
// reading throws. Returns 0 when there is nothing to send and -1 on failure.
int TCustomSimpleSocket::SendStreamData(TSocket Socket, QIODevice* Stream) {
    if (Socket == INVALID_SOCKET || !Stream)
        return 0;
    const qint64 pos = Stream->pos();
    QByteArray data;
    try {
        Stream->seek(0);
        data = Stream->readAll();
    } catch (...) {
        Stream->seek(pos);
        throw;
    }
    Stream->seek(pos);
    if (data.isEmpty())
        return 0;
    if (data.size() > INT_MAX) {
        SocketError(Socket, SimpleTCP_WSAENOBUFS, true);
        return -1;
    }
    // A send takes all of the data or fails.
    const int n = SendBuf(Socket, data.constData(), int(data.size()));
    // SendBuf reports failure as 0; it becomes -1 here to keep it apart from an empty stream.
    return n > 0 ? n : -1;
}

// Returns the bytes read, 0 when nothing was there, or -1 after an error was reported. With
// ReceiveCompletely a TCP read blocks the calling thread for up to FRecvTimeout and may still
// return less than Size. UDP ignores that flag and delivers one datagram per call.
int TCustomSimpleSocket::ReceiveBuf(TSocket Socket, char* Buffer, int Size, bool ReceiveCompletely) {
    if (Size <= 0 || !Buffer)
        return 0;
    QAbstractSocket* s = FindQtSocket(Socket);
    if (!s) {
        SocketError(Socket, SimpleTCP_WSAENOTSOCK, true);
        return -1;
    }
    TCustomSimpleSocket* owner = FindSocketOwner(Socket);
    int* depth = owner ? &owner->FQtCallDepth : nullptr;
    // Counts the attempt even if it yields nothing; SocketMessage compares this number to learn
    // whether a handler read.
    if (owner)
        ++owner->FReadCount;
    if (s->socketType() == QAbstractSocket::UdpSocket) {
        auto* u = static_cast<QUdpSocket*>(s);
        // Without a pending datagram the read still runs: it re-arms Qt's read
        // notifier and clears the socket's pending ICMP error.
        const bool pending = u->hasPendingDatagrams();
        // Asked before the read, which takes the datagram off the queue and its size with it.
        const qint64 datagramSize = pending ? u->pendingDatagramSize() : 0;
        QHostAddress from;
        quint16 fromPort = 0;
        qint64 n = -1;
        {
            const TSimpleTCPQtCall call(depth);
            n = u->readDatagram(Buffer, Size, &from, &fromPort);
        }
        // With no datagram waiting, a failed read just means there was nothing, not an error.
        if (n < 0 && !pending)
            return 0;
        if (n < 0) {
            SocketError(Socket, SimpleTCPFailureCode(s), true);
            return -1;
        }
        // Describes the last datagram read through this component; UDPDatagramFromHost relies on
        // it and must be asked before the next read.
        FUDPRemoteAddress = SimpleTCPIPv4Text(from);
        FUDPRemotePort = fromPort;
        // A datagram of 1500 bytes read into a buffer of 1000 fills the buffer, but the result is
        // -1 because the last 500 bytes are lost.
        if (datagramSize > Size) {
            // The rest of the datagram is gone, as the socket library reports it.
            SocketError(Socket, SimpleTCP_WSAEMSGSIZE, true);
            return -1;
        }
        return SimpleTCPClampToInt(n);
    }
    qint64 n = -1;
    {
        const TSimpleTCPQtCall call(depth);
        n = s->read(Buffer, Size);
    }
    if (n < 0) {
        SocketError(Socket, SimpleTCP_WSAENOTCONN, true);
        return -1;
    }
    if (ReceiveCompletely) {
        // Waits up to RecvTimeout for the rest; an error or a close during
        // the wait arrives as the socket's own notification.
        const QDeadlineTimer deadline(std::max(FRecvTimeout, 0));
        // Bytes Qt already holds are taken even after the connection ended or the time ran out;
        // state and deadline count only when there are none. The wait stands outside
        // TSimpleTCPQtCall, so that its errors are still posted.
        while (n < Size) {
            if (s->bytesAvailable() == 0) {
                if (s->state() != QAbstractSocket::ConnectedState || deadline.hasExpired() ||
                    !s->waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), INT_MAX))))
                    break;
            }
            qint64 m = -1;
            {
                const TSimpleTCPQtCall call(depth);
                m = s->read(Buffer + n, Size - n);
            }
            // A failure now ends the loop without an error, so the bytes already in Buffer are
            // returned.
            if (m <= 0)
                break;
            n += m;
        }
    }
    return SimpleTCPClampToInt(n);
}

int TCustomSimpleSocket::ReceiveToStream(TSocket Socket, QIODevice* Stream, int DataSize,
                                         bool ReceiveCompletely) {
    if (DataSize <= 0 || !Stream)
        return 0;
    QAbstractSocket* s = FindQtSocket(Socket);
    if (s && s->socketType() == QAbstractSocket::UdpSocket) {
        // One call moves one datagram. If DataSize is smaller than the datagram, ReceiveBuf
        // returns -1 and nothing is written to the stream.
        QByteArray buffer(std::min(DataSize, SimpleTCPMaxDatagram), Qt::Uninitialized);
        const int n = ReceiveBuf(Socket, buffer.data(), int(buffer.size()), false);
        if (n > 0)
            Stream->write(buffer.constData(), n);
        return n;
    }
    // The buffer grows with what arrives, never to a size a peer announced.
    int total = 0;
    QByteArray buffer;
    // Reads in pieces: 150000 pending bytes go as 65536, 65536 and 18928. With ReceiveCompletely
    // each piece is a ReceiveBuf call of its own, so the time-out starts anew for each.
    while (total < DataSize) {
        int chunk = std::min(DataSize - total, SimpleTCPReadChunk);
        if (!ReceiveCompletely) {
            // Asking for no more than is pending keeps the read from expecting bytes that have not
            // come. The first pass still asks for at least one byte, so that ReceiveBuf runs once
            // and can report a closed or missing socket.
            chunk = std::min(chunk, PendingReadSize(FindQtSocket(Socket)));
            if (chunk <= 0 && total > 0)
                break;
            chunk = std::max(chunk, 1);
        }
        buffer.resize(chunk);
        const int n = ReceiveBuf(Socket, buffer.data(), chunk, ReceiveCompletely);
        // Bytes already written to the stream take precedence over the error, so the result
        // matches the stream's contents.
        if (n < 0)
            return total > 0 ? total : n;
        if (n == 0)
            break;
        Stream->write(buffer.constData(), n);
        total += n;
        // A short piece means the data, the time or the connection ran out, so no further wait is
        // started.
        if (n < chunk)
            break;
    }
    return total;
}

// ---------------------------------------------------------------------------
// TSimpleTCPServer

TSimpleTCPServer::TSimpleTCPServer(QObject* aOwner) : TCustomSimpleSocket(aOwner) {
    // A non-null FConnections is how the base class tells a server from a client and finds the
    // accepted connections.
    FConnections = &FConnectionList;
}

TSimpleTCPServer::~TSimpleTCPServer() {
    try {
        SetListen(false);
    } catch (const std::exception& e) {
        SimpleTCPLogException(e.what());
    }
    // SetListen(false) returns at once when the server is not listening, so connections may be
    // left. Each leaves the list before its deletion, so callbacks from its destructor do not find
    // it there.
    while (!FConnectionList.isEmpty()) {
        TSimpleTCPClient* c = FConnectionList.takeLast();
        delete c;
    }
    // The list is destroyed before the base destructor runs, so the base must not keep a pointer
    // to it.
    FConnections = nullptr;
}

TSocket TSimpleTCPServer::SocketOf(TSimpleTCPClient* Client) const {
    // A null Client stands for the server's own socket, which is how UDP data is read.
    return Client ? Client->FSocket : FSocket;
}

int TSimpleTCPServer::Send(TSimpleTCPClient* Client, const char* Buffer, int BufLength) {
    if (!Client)
        return 0;
    // Goes through the server's SendBuf, so a failure reaches the server's SocketError, which may
    // free Client before this returns. After a result of 0 the pointer may no longer be valid.
    return SendBuf(Client->FSocket, Buffer, BufLength);
}

int TSimpleTCPServer::SendWide(TSimpleTCPClient* Client, const QChar* Buffer, int BufLength) {
    // BufLength counts characters, the result bytes. The limit keeps the doubling from overflowing
    // int.
    if (BufLength > INT_MAX / 2)
        return 0;
    return Send(Client, reinterpret_cast<const char*>(Buffer), BufLength * 2);
}

int TSimpleTCPServer::SendStream(TSimpleTCPClient* Client, QIODevice* Stream) {
    if (!Client)
        return 0;
    return SendStreamData(Client->FSocket, Stream);
}

void TSimpleTCPServer::Broadcast(const char* Buffer, int BufLength) {
    if (FUDPSocket) {
        SendBuf(FSocket, Buffer, BufLength);
        return;
    }
    // Works on a copy, since handlers may remove connections during the loop, and checks each
    // pointer against the live list before use. Here the connection's own SendBuf is called, so a
    // failure ends that connection through a later message and not in the middle of the loop.
    const QList<TSimpleTCPClient*> list = FConnectionList;
    for (TSimpleTCPClient* c : list)
        if (FConnectionList.contains(c))
            c->SendBuf(c->FSocket, Buffer, BufLength);
}

void TSimpleTCPServer::BroadcastWide(const QChar* Buffer, int BufLength) {
    if (BufLength > INT_MAX / 2)
        return;
    Broadcast(reinterpret_cast<const char*>(Buffer), BufLength * 2);
}

void TSimpleTCPServer::BroadcastStream(QIODevice* Stream) {
    if (FUDPSocket) {
        SendStreamData(FSocket, Stream);
        return;
    }
    const QList<TSimpleTCPClient*> list = FConnectionList;
    for (TSimpleTCPClient* c : list)
        if (FConnectionList.contains(c))
            c->SendStreamData(c->FSocket, Stream);
}

int TSimpleTCPServer::Receive(TSimpleTCPClient* Client, char* Buffer, int BufLength, bool ReceiveCompletely) {
    return ReceiveBuf(SocketOf(Client), Buffer, BufLength, ReceiveCompletely);
}

int TSimpleTCPServer::ReceiveWide(TSimpleTCPClient* Client, QChar* Buffer, int BufLength,
                                  bool ReceiveCompletely) {
    if (BufLength > INT_MAX / 2)
        return 0;
    return ReceiveBuf(SocketOf(Client), reinterpret_cast<char*>(Buffer), BufLength * 2, ReceiveCompletely);
}

int TSimpleTCPServer::ReceiveStream(TSimpleTCPClient* Client, QIODevice* Stream, int DataSize,
                                    bool ReceiveCompletely) {
    return ReceiveToStream(SocketOf(Client), Stream, DataSize, ReceiveCompletely);
}

// Together with FindSocketOwner this lets the inherited send, receive and message code work on the
// server's socket or an accepted connection by handle alone.
QAbstractSocket* TSimpleTCPServer::FindQtSocket(TSocket Socket) const {
    if (Socket == INVALID_SOCKET)
        return nullptr;
    if (Socket == FSocket)
        return FQtSocket;
    for (TSimpleTCPClient* c : FConnectionList)
        if (c->FSocket == Socket)
            return c->FQtSocket;
    return nullptr;
}

TCustomSimpleSocket* TSimpleTCPServer::FindSocketOwner(TSocket Socket) {
    if (Socket == INVALID_SOCKET)
        return nullptr;
    if (Socket == FSocket)
        return this;
    for (TSimpleTCPClient* c : FConnectionList)
        if (c->FSocket == Socket)
            return c;
    return nullptr;
}

void TSimpleTCPServer::SetPort(uint16_t Value) {
    if (Value == FPort)
        return;
    // Changing the port of a listening server restarts it, which drops its connections; without
    // FAllowChangeHostAndPortOnConnection this throws and the old port stays.
    if (FListen) {
        if (!FAllowChangeHostAndPortOnConnection)
            throw ESimpleTCPClientException(QStringLiteral("Can not change Port while listening"));
        SetListen(false);
        FPort = Value;
        SetListen(true);
        return;
    }
    FPort = Value;
}

void TSimpleTCPServer::CloseListeningSocket() {
    ReleaseQtSocket();
    FSocket = INVALID_SOCKET;
}

// Stopping drops the connections first and then closes the server's own socket. Starting sets
// FListen only after bind or listen has succeeded; until then each failure closes the new socket,
// so a failed start leaves the server stopped.
void TSimpleTCPServer::SetListen(bool Value) {
    if (Value == FListen)
        return;
    if (!Value) {
        DropConnections(true, INVALID_SOCKET);
        CloseListeningSocket();
        FListen = false;
        return;
    }

    // Drawn before WireSocketNotifications, which captures the number for its messages.
    FSocket = NewSocketHandle();
    const auto fail = [this](int Code) {
        // Kept aside because closing resets FSocket. The error is reported once the socket is
        // gone, so the server's SocketError finds no match and does not try to stop it again.
        const TSocket s = FSocket;
        CloseListeningSocket();
        SocketError(s, Code ? Code : SimpleTCP_UnknownError, true);
    };
    QHostAddress bindAddress(QHostAddress::AnyIPv4);
    if (!FBindAddress.isEmpty() && !SimpleTCPParseIPv4(FBindAddress, bindAddress)) {
        fail(SimpleTCP_WSAEADDRNOTAVAIL);
        return;
    }
    if (FUDPSocket) {
        auto* u = new QUdpSocket;
        // Keeps a proxy set for the whole application away from this socket.
        u->setProxy(QNetworkProxy::NoProxy);
        FQtSocket = u;
        WireSocketNotifications(this);
        if (!u->bind(bindAddress, FPort, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
            fail(SimpleTCPFailureCode(u));
            return;
        }
        // With port 0 the system picks a free one; storing it lets the owner read it, and a later
        // start uses the same number.
        if (FPort == 0)
            FPort = u->localPort();
    } else {
        auto* l = new QTcpServer;
        l->setProxy(QNetworkProxy::NoProxy);
        FQtListener = l;
        WireSocketNotifications(this);
        if (!l->listen(bindAddress, FPort)) {
            fail(SimpleTCP_ErrorCodeFromQt(l->serverError(), l->errorString()));
            return;
        }
        if (FPort == 0)
            FPort = l->serverPort();
    }
    FListen = true;
}

// The handler runs while Client is still complete and listed. The list entry goes before the
// object, so no dangling pointer stays behind.
void TSimpleTCPServer::FreeConnection(TSimpleTCPClient* Client) {
    if (FOnDestroy)
        FOnDestroy(this, Client);
    FConnectionList.removeAll(Client);
    delete Client;
}

void TSimpleTCPServer::DoAccept() {
    if (!FQtListener)
        return;
    // Takes one connection per accept message; none waiting is not an error.
    if (QTcpSocket* s = FQtListener->nextPendingConnection())
        AddAcceptedConnection(s);
}

void TSimpleTCPServer::AddAcceptedConnection(QAbstractSocket* NewSocket) {
    // The listener is the parent of its pending sockets and would delete them with itself; from
    // here the connection object owns this one.
    NewSocket->setParent(nullptr);
    if (FConnectionList.size() >= FMaxConnections) {
        NewSocket->abort();
        delete NewSocket;
        const int64_t now = ProgramClockMS();
        // INT64_MIN means nothing was logged yet and is tested first, because subtracting it from
        // the clock would overflow. A burst of refusals gives one log line per second.
        if (FLastRefusalLogTime == INT64_MIN || now - FLastRefusalLogTime >= 1000) {
            FLastRefusalLogTime = now;
            GlobalLog(QStringLiteral("Connection refused: the server on port ") + QString::number(FPort) +
                          QStringLiteral(" already has ") + QString::number(FConnectionList.size()) +
                          QStringLiteral(" connections"),
                      true, false, QStringLiteral("SimpleTCP"));
        }
        return;
    }
    // The connection gets copies of the server's handlers and settings, so later changes on the
    // server do not reach it. It has no Qt parent; FreeConnection or the server's destructor
    // deletes it.
    auto* c = new TSimpleTCPClient(nullptr);
    c->FSocket = c->NewSocketHandle();
    c->FQtSocket = NewSocket;
    c->FHost = SimpleTCPIPv4Text(NewSocket->peerAddress());
    c->FPort = NewSocket->peerPort();
    // Both flags are set as if SetConnected(true) had run, so that a later SetConnected(false)
    // really closes the socket.
    c->FConnected = true;
    c->FConditionallyConnected = true;
    c->FOnDestroy = FOnDestroy;
    c->FOnError = FOnError;
    c->FOnWrite = FOnWrite;
    c->FTCPNoDelay = FTCPNoDelay;
    c->FSendBufferSize = FSendBufferSize;
    c->FSendTimeout = FSendTimeout;
    c->FRecvBufferSize = FRecvBufferSize;
    c->FRecvTimeout = FRecvTimeout;
    // Messages go to the server, not to c, so the server can free c while handling them.
    c->WireSocketNotifications(this);
    NewSocket->setSocketOption(QAbstractSocket::LowDelayOption, FTCPNoDelay ? 1 : 0);
    SimpleTCPApplyBufferSize(NewSocket, QAbstractSocket::SendBufferSizeSocketOption, FSendBufferSize);
    SimpleTCPApplyBufferSize(NewSocket, QAbstractSocket::ReceiveBufferSizeSocketOption, FRecvBufferSize);
    SimpleTCPApplyReadBufferLimit(NewSocket, FRecvBufferSize);

    if (FOnAccept) {
        bool accept = true;
        // c is not in the list yet, so the server's calls by handle do not find it during this
        // handler. A refused connection is freed without a disconnected event.
        FOnAccept(this, c, accept);
        if (!accept) {
            FreeConnection(c);
            return;
        }
    }
    if (!FConnectionList.contains(c))
        FConnectionList.append(c);
    const TSocket h = c->FSocket;
    // An accepted socket can be written at once. What arrived (or a close)
    // before the connection was taken over gets its notification now.
    PostSocketMessage(h, SimpleTCP_FD_WRITE, 0);
    if (NewSocket->bytesAvailable() > 0)
        PostSocketMessage(h, SimpleTCP_FD_READ, 0);
    if (NewSocket->state() == QAbstractSocket::UnconnectedState)
        PostSocketMessage(h, SimpleTCP_FD_CLOSE, 0);
    // Runs before the messages posted above, which wait for the event loop, so the owner normally
    // hears of the connection before its data. It comes last because the handler may remove c.
    if (FOnClientConnected)
        FOnClientConnected(this, c);
}

void TSimpleTCPServer::DoClose(TSocket Socket) {
    DropConnections(false, Socket);
}

// An unknown or already freed pointer is only compared with the list and gives false. The list is
// asked again after the disconnected handler, which may have removed the connection itself.
bool TSimpleTCPServer::RemoveConnection(TSimpleTCPClient* Client) {
    if (!Client || !FConnectionList.contains(Client))
        return false;
    if (Client->FConnected) {
        Client->SetConnected(false);
        if (FOnClientDisconnected)
            FOnClientDisconnected(this, Client);
    }
    if (FConnectionList.contains(Client))
        FreeConnection(Client);
    return true;
}

void TSimpleTCPServer::DropConnections(bool All, TSocket Socket) {
    // Runs backwards and tests the index again because handlers may shorten the list. If two of
    // five entries are removed by the handler for index 4, which is then freed too, indexes 3 and
    // 2 are skipped and 1 and 0 follow.
    for (qsizetype i = FConnectionList.size() - 1; i >= 0; --i) {
        if (i >= FConnectionList.size())
            continue;
        TSimpleTCPClient* c = FConnectionList.at(i);
        if (!All && c->FSocket != Socket)
            continue;
        if (c->FConnected) {
            c->SetConnected(false);
            if (FOnClientDisconnected)
                FOnClientDisconnected(this, c);
        }
        if (FConnectionList.contains(c))
            FreeConnection(c);
    }
}

// Sorts an error by the socket it belongs to. For an accepted connection the server's handler gets
// that connection as sender, then the connection is closed and freed. An error of the TCP listener
// stops the server with all its connections, while a UDP socket stays open. A full send queue
// closes nothing and goes straight to the base class.
void TSimpleTCPServer::SocketError(TSocket Socket, int ErrorCode, bool FireEvent) {
    if (ErrorCode != SimpleTCP_WSAEWOULDBLOCK) {
        for (qsizetype i = FConnectionList.size() - 1; i >= 0; --i) {
            TSimpleTCPClient* c = FConnectionList.at(i);
            if (c->FSocket != Socket)
                continue;
            // Called without the event to build FLastErrorMsg, which the handler call below
            // extends with the code. If no handler is set it throws here.
            TCustomSimpleSocket::SocketError(Socket, ErrorCode, false);
            if (FOnError)
                FOnError(c, Socket, ErrorCode,
                         QStringLiteral("Errorcode ") + QString::number(ErrorCode) + QStringLiteral(": ") +
                             FLastErrorMsg);
            // The handler may have removed the connection already.
            if (FConnectionList.contains(c)) {
                c->SetConnected(false);
                FreeConnection(c);
            }
            return;
        }
        if (Socket != INVALID_SOCKET && Socket == FSocket && !FUDPSocket)
            SetListen(false);
    }
    TCustomSimpleSocket::SocketError(Socket, ErrorCode, FireEvent);
}

void TSimpleTCPServer::DoDataAvailable(TSimpleTCPClient* Client, int DataSize, bool& Handled) {
    // Handled tells that a handler exists, not that it read the data. With one set, SocketMessage
    // does not read for it, and the handler has to call Receive itself.
    Handled = bool(FOnClientDataAvailable);
    if (Handled)
        FOnClientDataAvailable(this, Client, DataSize);
}

void TSimpleTCPServer::DoRead(TSimpleTCPClient* Client, QIODevice* Stream) {
    if (FOnClientRead)
        FOnClientRead(this, Client, Stream);
}

QString TSimpleTCPServer::GetLocalHostName() {
    const QString name = QHostInfo::localHostName();
    if (name.isEmpty())
        SocketError(FSocket, SimpleTCP_UnknownError, true);
    return name;
}

QString TSimpleTCPServer::GetLocalIP() {
    return SimpleTCP_LocalIP(this);
}

// ---------------------------------------------------------------------------
// TSimpleTCPClient

TSimpleTCPClient::TSimpleTCPClient(QObject* aOwner) : TCustomSimpleSocket(aOwner) {
    FOnDestroy = nullptr;
}

TSimpleTCPClient::~TSimpleTCPClient() {
    try {
        // Closes the socket while the client part still exists. An exception must not leave a
        // destructor, so it is logged.
        SetConnected(false);
    } catch (const std::exception& e) {
        SimpleTCPLogException(e.what());
    }
    if (FOnDestroy)
        FOnDestroy(this, this);
}

int TSimpleTCPClient::Send(const char* Buffer, int BufLength) {
    return SendBuf(FSocket, Buffer, BufLength);
}

int TSimpleTCPClient::SendWide(const QChar* Buffer, int BufLength) {
    if (BufLength > INT_MAX / 2)
        return 0;
    return SendBuf(FSocket, reinterpret_cast<const char*>(Buffer), BufLength * 2);
}

void TSimpleTCPClient::SendQueuedNow() {
    QAbstractSocket* s = FindQtSocket(FSocket);
    if (!s || s->socketType() != QAbstractSocket::TcpSocket || s->state() != QAbstractSocket::ConnectedState)
        return;
    TCustomSimpleSocket* owner = FindSocketOwner(FSocket);
    const TSimpleTCPQtCall call(owner ? &owner->FQtCallDepth : nullptr);
    // Hands queued bytes to the system now, as far as it takes them without blocking, and does not
    // wait for the event loop. What does not fit stays queued.
    s->flush();
}

int TSimpleTCPClient::SendStream(QIODevice* Stream) {
    return SendStreamData(FSocket, Stream);
}

int TSimpleTCPClient::Receive(char* Buffer, int BufLength, bool ReceiveCompletely) {
    return ReceiveBuf(FSocket, Buffer, BufLength, ReceiveCompletely);
}

int TSimpleTCPClient::ReceiveWide(QChar* Buffer, int BufLength, bool ReceiveCompletely) {
    if (BufLength > INT_MAX / 2)
        return 0;
    return ReceiveBuf(FSocket, reinterpret_cast<char*>(Buffer), BufLength * 2, ReceiveCompletely);
}

int TSimpleTCPClient::ReceiveStream(QIODevice* Stream, int DataSize, bool ReceiveCompletely) {
    return ReceiveToStream(FSocket, Stream, DataSize, ReceiveCompletely);
}

// Shared by SetHost and SetPort. On an open connection the field changes between closing and
// reopening, so closing still sees the old value; this needs FAllowChangeHostAndPortOnConnection,
// otherwise it throws and nothing changes. An equal value leaves the connection alone.
template <typename T>
void TSimpleTCPClient::ChangeConnectionValue(T& Field, const T& Value, const char* RefusalText) {
    if (Value == Field)
        return;
    if (FConnected) {
        if (!FAllowChangeHostAndPortOnConnection)
            throw ESimpleTCPClientException(QString::fromLatin1(RefusalText));
        SetConnected(false);
        Field = Value;
        SetConnected(true);
        return;
    }
    Field = Value;
}

void TSimpleTCPClient::SetHost(const QString& Value) {
    ChangeConnectionValue(FHost, Value, "Can not change Host while connected");
}

void TSimpleTCPClient::SetPort(uint16_t Value) {
    ChangeConnectionValue(FPort, Value, "Can not change Port while connected");
}

void TSimpleTCPClient::SetConnected(bool Value) {
    // Connect reads the first character of FHost and depends on this check.
    if (Value && FHost.isEmpty())
        throw ESimpleTCPClientException(QStringLiteral("Can not connect: No host set"));
    // FConditionallyConnected is the wanted state, FConnected the one reached. The call does
    // nothing only when both agree with Value, so a wanted but failed connection can be tried
    // again.
    if (FConditionallyConnected == Value && FConnected == Value)
        return;
    FConditionallyConnected = Value;
    if (Value)
        Connect();
    else
        Disconnect();
}

int TSimpleTCPClient::BytesAvailable() const {
    return FQtSocket ? SimpleTCPClampToInt(FQtSocket->bytesAvailable()) : 0;
}

// Adds what the system still holds to what Qt has read: with 65536 bytes in Qt and 20000 in the
// system's buffer the result is 85536. Without an open descriptor, or if the query fails, Qt's
// count stands alone.
int64_t TSimpleTCPClient::UnreadBytes() const {
    if (!FQtSocket)
        return 0;
    int64_t n = FQtSocket->bytesAvailable();
    const qintptr fd = FQtSocket->socketDescriptor();
    int queued = 0;
    if (fd >= 0 && ::ioctl(int(fd), FIONREAD, &queued) == 0 && queued > 0)
        n += queued;
    return n;
}

void TSimpleTCPClient::Disconnect() {
    // A look-up in progress is left to finish: its answer names an attempt
    // that has ended and is ignored (aborting it would leak its receiver).
    if (FHostLookupId != -1) {
        // The answer of the look-up compares its id with this field, and -1 matches none.
        // FConnected is cleared with it, so an attempt that had no socket yet raises no
        // disconnected event.
        FHostLookupId = -1;
        FConnected = false;
    }
    if (!FQtSocket) {
        FSocket = INVALID_SOCKET;
        FConnected = false;
        return;
    }
    const TSocket s = FSocket;
    int leaveError = 0;
    // Leaving the group needs the socket still bound, so it comes before the release. A failure is
    // kept and reported after closing, when a handler or exception can no longer find a
    // half-closed client.
    if (FUDPSocket && !FUDPMulticastIP.isEmpty() && FQtSocket->socketType() == QAbstractSocket::UdpSocket) {
        QHostAddress group;
        if (SimpleTCPParseIPv4(FUDPMulticastIP, group) && group != QHostAddress(QHostAddress::AnyIPv4) &&
            FQtSocket->state() == QAbstractSocket::BoundState &&
            !static_cast<QUdpSocket*>(FQtSocket)->leaveMulticastGroup(group))
            leaveError = SimpleTCPFailureCode(FQtSocket);
    }
    ReleaseQtSocket();
    FSocket = INVALID_SOCKET;
    if (leaveError) {
        FConnected = false;
        SocketError(s, leaveError, true);
        return;
    }
    if (FConnected) {
        FConnected = false;
        if (FOnDisconnected)
            FOnDisconnected(this);
    }
    FConnected = false;
}

// Accepts the last datagram if its sender is the host itself or, for a broadcast target, lies in a
// matching local IPv4 network. The general broadcast address matches each local network, a
// directed one just the network whose broadcast address it is. Addresses that do not parse give
// false.
bool TSimpleTCPClient::UDPDatagramFromHost() const {
    const QHostAddress from(FUDPRemoteAddress);
    const QHostAddress target(FConnectionIP_resolved);
    if (from.isNull() || target.isNull())
        return false;
    if (from.isEqual(target, QHostAddress::ConvertV4MappedToIPv4))
        return true;
    // A broadcast is answered by the hosts of the networks it reached.
    const bool everyNetwork = target == QHostAddress(QHostAddress::Broadcast);
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces())
        for (const QNetworkAddressEntry& e : i.addressEntries())
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol && (everyNetwork || e.broadcast() == target) &&
                from.isInSubnet(e.ip(), e.prefixLength()))
                return true;
    return false;
}

void TSimpleTCPClient::Connect() {
    FConnectionIP_resolved = FHost;
    // A host that begins with a digit is taken as an address and connects within this call; other
    // hosts continue in the look-up's answer.
    if (FHost.at(0).isDigit()) {
        ConnectToResolvedHost();
        return;
    }
    // A name is looked up without holding the event loop (a name that does
    // not resolve can take the resolver seconds); the attempt counts as
    // connected meanwhile, so that owners that retry do not start another.
    FConnected = true;
    // With this as context Qt drops the answer if the client is destroyed first.
    FHostLookupId = QHostInfo::lookupHost(FHost, this, [this](const QHostInfo& Info) {
        if (Info.lookupId() != FHostLookupId)
            return; // the attempt this answer belongs to has ended
        FHostLookupId = -1;
        // The first IPv4 address found is used. If the look-up fails, FConnectionIP_resolved still
        // holds the name, which ConnectToResolvedHost cannot parse and reports as
        // SimpleTCP_WSAEFAULT.
        if (Info.error() == QHostInfo::NoError)
            for (const QHostAddress& a : Info.addresses()) {
                if (a.protocol() != QAbstractSocket::IPv4Protocol)
                    continue;
                const QString text = SimpleTCPIPv4Text(a);
                if (!text.isEmpty() && text.at(0).isDigit())
                    FConnectionIP_resolved = text;
                break;
            }
        // The look-up is over; ConnectToResolvedHost sets the flag again if it gets a socket
        // going.
        FConnected = false;
        // No caller takes an exception here: an owner without an error
        // handler finds the failure in the log.
        try {
            ConnectToResolvedHost();
        } catch (const std::exception& e) {
            SimpleTCPLogException(e.what());
        } catch (...) {
            SimpleTCPLogException("unknown");
        }
    });
}

void TSimpleTCPClient::ConnectToResolvedHost() {
    try {
        // A multicast receiver listens to its group and sends nowhere, so its host is not parsed
        // and its send address stays empty.
        const bool multicastReceiver = FUDPSocket && !FUDPMulticastIP.isEmpty();
        QHostAddress target(QHostAddress::AnyIPv4);
        if (!multicastReceiver && !SimpleTCPParseIPv4(FConnectionIP_resolved, target)) {
            SocketError(INVALID_SOCKET, SimpleTCP_WSAEFAULT, true);
            return;
        }
        FSendAddress = multicastReceiver ? QString() : target.toString();

        FSocket = NewSocketHandle();
        if (FUDPSocket)
            FQtSocket = new QUdpSocket;
        else
            FQtSocket = new QTcpSocket;
        FQtSocket->setProxy(QNetworkProxy::NoProxy);
        WireSocketNotifications(this);

        if (FUDPSocket) {
            auto* u = static_cast<QUdpSocket*>(FQtSocket);
            QHostAddress bindAddress(QHostAddress::AnyIPv4);
            if (!FBindAddress.isEmpty() && !SimpleTCPParseIPv4(FBindAddress, bindAddress)) {
                // SocketError closes the new socket through SetConnected(false), so this and the
                // exits below free nothing. u must not be used afterwards.
                SocketError(FSocket, SimpleTCP_WSAEADDRNOTAVAIL, true);
                return;
            }
            // FPort is the local port here and also the destination port in SendBuf, so both ends
            // use the same number.
            if (!u->bind(bindAddress, FPort,
                         QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
                SocketError(FSocket, SimpleTCPFailureCode(u), true);
                return;
            }
            if (FPort == 0)
                FPort = u->localPort();
            if (multicastReceiver) {
                FConnectionIP_resolved = FUDPMulticastIP;
                QHostAddress group;
                if (!SimpleTCPParseIPv4(FUDPMulticastIP, group)) {
                    SocketError(FSocket, SimpleTCP_WSAEFAULT, true);
                    return;
                }
                // Joining comes after bind, because Qt requires a bound socket for it.
                if (!u->joinMulticastGroup(group)) {
                    SocketError(FSocket, SimpleTCPFailureCode(u), true);
                    return;
                }
            }
        } else {
            auto* t = static_cast<QTcpSocket*>(FQtSocket);
            // Returns before the connection stands; success or failure arrives later as a message.
            t->connectToHost(target, FPort);
            // Options apply once the socket exists (at once for an address).
            t->setSocketOption(QAbstractSocket::LowDelayOption, FTCPNoDelay ? 1 : 0);
            SimpleTCPApplyBufferSize(t, QAbstractSocket::SendBufferSizeSocketOption, FSendBufferSize);
            SimpleTCPApplyBufferSize(t, QAbstractSocket::ReceiveBufferSizeSocketOption, FRecvBufferSize);
            SimpleTCPApplyReadBufferLimit(t, FRecvBufferSize);
        }
        // For TCP this means the attempt is under way, not that the peer has answered;
        // FOnConnected tells that.
        FConnected = FQtSocket != nullptr;
        if (!FConnected)
            FConditionallyConnected = false;
    } catch (const ESimpleTCPClientException&) {
        // Comes from SocketError when there is no error handler and has to reach the caller; other
        // exceptions are logged.
        throw;
    } catch (const std::exception& e) {
        SimpleTCPLogException(e.what());
    }
}

void TSimpleTCPClient::SocketError(TSocket Socket, int ErrorCode, bool FireEvent) {
    if (ErrorCode != SimpleTCP_WSAEWOULDBLOCK) {
        if (FNotifyTarget && FNotifyTarget != this) {
            // A connection a server accepted is ended by that server (its
            // disconnect event, then the end of the connection object), once
            // the call that failed has returned. Closing the socket here would
            // leave an entry in the server's list that no later notice finds,
            // and report the error without the connection's socket. Further
            // failures until then are not reported again.
            if (FDropRequested)
                return;
            // Allows one drop message per connection. The server's DoClose then finds the
            // connection by its handle and frees it.
            FDropRequested = true;
            if (FSocket != INVALID_SOCKET)
                FNotifyTarget->PostSocketMessage(FSocket, SimpleTCP_FD_CLOSE, 0);
        } else {
            // Closed before the base class reports, since that may throw or call a handler that
            // wants to connect again.
            SetConnected(false);
        }
    }
    TCustomSimpleSocket::SocketError(Socket, ErrorCode, FireEvent);
}

void TSimpleTCPClient::DoConnect() {
    // Already set when the attempt began; the event is what tells the owner that the connection
    // stands.
    FConnected = true;
    if (FOnConnected)
        FOnConnected(this);
}

void TSimpleTCPClient::DoClose(TSocket /*Socket*/) {
    // Closing and the disconnected handler may both run owner code that deletes this client, so it
    // is checked before each further step.
    QPointer<QObject> alive(this);
    SetConnected(false);
    if (!alive)
        return;
    if (FOnDisconnected)
        FOnDisconnected(this);
    // Only a close that arrives as a message comes here, so the owner's own SetConnected(false)
    // does not start a new attempt.
    if (alive && FAutoTryReconnect)
        SetConnected(true);
}

void TSimpleTCPClient::DoDataAvailable(TSimpleTCPClient* /*Client*/, int DataSize, bool& Handled) {
    // As on the server, a set handler takes over the reading and FOnRead is then not used for that
    // data.
    Handled = bool(FOnDataAvailable);
    if (Handled)
        FOnDataAvailable(this, DataSize);
}

void TSimpleTCPClient::DoRead(TSimpleTCPClient* /*Client*/, QIODevice* Stream) {
    if (FOnRead)
        FOnRead(this, Stream);
}

// ---------------------------------------------------------------------------

QString SimpleTCP_IPToString(uint32_t Address) {
    // Takes the lowest byte first: 0x04030201 gives the parts 1, 2, 3 and 4 in that order.
    return QString::number(Address & 0xFF) + QLatin1Char('.') + QString::number((Address >> 8) & 0xFF) +
           QLatin1Char('.') + QString::number((Address >> 16) & 0xFF) + QLatin1Char('.') +
           QString::number((Address >> 24) & 0xFF);
}

// Returns the first IPv4 address of this machine's own name, or empty text if there is none.
// Server may be null; it is used just to report a missing host name.
QString SimpleTCP_LocalIP(TSimpleTCPServer* Server) {
    const QString name = QHostInfo::localHostName();
    if (name.isEmpty()) {
        if (Server)
            static_cast<TCustomSimpleSocket*>(Server)->SocketError(Server->FSocket, SimpleTCP_UnknownError,
                                                                   true);
        return {};
    }
    // Unlike the look-up in Connect this one blocks the calling thread until the resolver answers.
    const QHostInfo info = QHostInfo::fromName(name);
    if (info.error() != QHostInfo::NoError)
        return {};
    for (const QHostAddress& a : info.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            return SimpleTCPIPv4Text(a);
    return {};
}

} // namespace marlith
