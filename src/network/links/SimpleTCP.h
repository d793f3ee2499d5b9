#pragma once

// The program's own IPv4 socket components: a listening TCP server with its
// connection objects (or a UDP broadcast socket) and a TCP client (or a UDP
// socket, optionally in a multicast group). They have no threads: every
// socket notification is queued to the event loop of the thread that created
// the component and handled there, one at a time, in the order the sockets
// reported them. Events reach the owner through the handlers it assigns.
//
// Sending never loses data: what the network cannot take at once waits in
// the socket's queue and leaves as soon as it can. SendingBLOCKED tells an
// owner that a queue has grown beyond the send buffer size so that it can
// hold further data back; a queue that would outgrow SimpleTCP_MaxPendingSend
// fails the connection with "No buffer space available" instead.

#include <QList>
#include <QObject>
#include <QString>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <stdexcept>

class QAbstractSocket;
class QIODevice;
class QTcpServer;

namespace marlith {

// A socket handle. Every socket the components open gets a new number that
// is not reused while the program runs; INVALID_SOCKET stands for none.
using TSocket = uint32_t;
inline constexpr TSocket INVALID_SOCKET = 0xFFFFFFFFu;

// The socket types of FSocketType.
inline constexpr int SimpleTCP_SOCK_STREAM = 1;
inline constexpr int SimpleTCP_SOCK_DGRAM = 2;

// The notifications a component handles (the low word of a socket message).
inline constexpr int SimpleTCP_FD_READ = 1;
inline constexpr int SimpleTCP_FD_WRITE = 2;
inline constexpr int SimpleTCP_FD_ACCEPT = 8;
inline constexpr int SimpleTCP_FD_CONNECT = 16;
inline constexpr int SimpleTCP_FD_CLOSE = 32;

// Error numbers the components report (the socket library's numbering, which
// peers, logs and owners know).
inline constexpr int SimpleTCP_WSAEBADF = 10009;
inline constexpr int SimpleTCP_WSAEACCES = 10013;
inline constexpr int SimpleTCP_WSAEFAULT = 10014;
inline constexpr int SimpleTCP_WSAEINVAL = 10022;
inline constexpr int SimpleTCP_WSAEWOULDBLOCK = 10035;
inline constexpr int SimpleTCP_WSAEINPROGRESS = 10036;
inline constexpr int SimpleTCP_WSAENOTSOCK = 10038;
inline constexpr int SimpleTCP_WSAEMSGSIZE = 10040;
inline constexpr int SimpleTCP_WSAEOPNOTSUPP = 10045;
inline constexpr int SimpleTCP_WSAEADDRINUSE = 10048;
inline constexpr int SimpleTCP_WSAEADDRNOTAVAIL = 10049;
inline constexpr int SimpleTCP_WSAENETUNREACH = 10051;
inline constexpr int SimpleTCP_WSAECONNRESET = 10054;
inline constexpr int SimpleTCP_WSAENOBUFS = 10055;
inline constexpr int SimpleTCP_WSAENOTCONN = 10057;
inline constexpr int SimpleTCP_WSAETIMEDOUT = 10060;
inline constexpr int SimpleTCP_WSAECONNREFUSED = 10061;
inline constexpr int SimpleTCP_WSAHOST_NOT_FOUND = 11001;
// A failure the socket library gave no number for.
inline constexpr int SimpleTCP_UnknownError = 10199;

// The text of an error number ("Connection refused" for 10061, "Not a
// WinSock error ?" for numbers outside the table).
QString SimpleTCP_ErrorText(int ErrorCode);
// The error number of a Qt socket error (QAbstractSocket::SocketError);
// 0 for the errors that are not failures of the connection (the peer closing
// in order, a time-out of a wait, a temporary would-block).
// The Qt error text tells apart the system errors that Qt reports under one
// number (a time-out, an unreachable host or network).
int SimpleTCP_ErrorCodeFromQt(int QtSocketError, const QString& QtErrorString = QString());

// The largest amount of accepted but unsent data one socket may queue.
inline constexpr int64_t SimpleTCP_MaxPendingSend = 256LL * 1024 * 1024;
// What a TCP socket holds of received, unread data at most: its receive
// buffer size, but never less than this. Beyond it the socket stops reading,
// so TCP holds a fast peer back instead of the program's memory growing.
inline constexpr int SimpleTCP_MinReadBufferLimit = 64 * 1024;
// The default number of connections a server keeps at once.
inline constexpr int SimpleTCP_DefaultMaxConnections = 64;

class ESimpleTCPClientException : public std::runtime_error {
public:
    explicit ESimpleTCPClientException(const QString& Message);
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};

class TCustomSimpleSocket;
class TSimpleTCPClient;
class TSimpleTCPServer;

QString SimpleTCP_LocalIP(TSimpleTCPServer* Server);

// Event types. Sender is the component that raises the event (for errors of
// a server's connection and for its write-ready events the connection object).
using TSimpleTCPNotifyEvent = std::function<void(QObject* Sender)>;
using TSimpleTCPAcceptEvent = std::function<void(QObject* Sender, TSimpleTCPClient* Client, bool& Accept)>;
using TSimpleTCPServerEvent = std::function<void(QObject* Sender, TSimpleTCPClient* Client)>;
using TSimpleTCPServerDataAvailEvent =
    std::function<void(QObject* Sender, TSimpleTCPClient* Client, int DataSize)>;
using TSimpleTCPClientDataAvailEvent = std::function<void(QObject* Sender, int DataSize)>;
using TSimpleTCPServerIOEvent =
    std::function<void(QObject* Sender, TSimpleTCPClient* Client, QIODevice* Stream)>;
using TSimpleTCPClientIOEvent = std::function<void(QObject* Sender, QIODevice* Stream)>;
using TSimpleTCPErrorEvent =
    std::function<void(QObject* Sender, TSocket Socket, int ErrorCode, const QString& ErrorMsg)>;

class TCustomSimpleSocket : public QObject {
public:
    explicit TCustomSimpleSocket(QObject* aOwner = nullptr);
    ~TCustomSimpleSocket() override;
    TCustomSimpleSocket(const TCustomSimpleSocket&) = delete;
    TCustomSimpleSocket& operator=(const TCustomSimpleSocket&) = delete;

    bool UDPSocket() const { return FUDPSocket; }
    void SetUDPSocket(bool Value);
    QString UDPMulticastIP() const { return FUDPMulticastIP; }
    void SetUDPMulticastIP(const QString& Value) { FUDPMulticastIP = Value; }
    bool TCPNoDelay() const { return FTCPNoDelay; }
    void SetTCPNoDelay(bool Value) { FTCPNoDelay = Value; }
    int SendTimeout() const { return FSendTimeout; }
    void SetSendTimeout(int Value) { FSendTimeout = Value; }
    int RecvTimeout() const { return FRecvTimeout; }
    void SetRecvTimeout(int Value) { FRecvTimeout = Value; }
    int SendBufferSize() const { return FSendBufferSize; }
    void SetSendBufferSize(int Value);
    int RecvBufferSize() const { return FRecvBufferSize; }
    void SetRecvBufferSize(int Value);

    const TSimpleTCPNotifyEvent& OnWrite() const { return FOnWrite; }
    void SetOnWrite(TSimpleTCPNotifyEvent Value) { FOnWrite = std::move(Value); }
    const TSimpleTCPErrorEvent& OnError() const { return FOnError; }
    void SetOnError(TSimpleTCPErrorEvent Value) { FOnError = std::move(Value); }
    const TSimpleTCPServerEvent& OnDestroy() const { return FOnDestroy; }
    void SetOnDestroy(TSimpleTCPServerEvent Value) { FOnDestroy = std::move(Value); }

    // An identity of the component's notification target.
    quintptr WindowHandle() const { return quintptr(FNotifyTarget); }
    // True for 100 ms of the program clock after a send found its socket's
    // queue beyond the send buffer size, or until the queue has drained
    // (the write-ready notification of a server's connection).
    bool SendingBLOCKED() const { return GetSendingBLOCKED(); }
    bool GetSendingBLOCKED() const;
    int LastSocketErrorCode() const { return FLastSocketErrorCode; }
    QString LastErrorMsg() const { return FLastErrorMsg; }
    bool AllowChangeHostAndPortOnConnection() const { return FAllowChangeHostAndPortOnConnection; }
    void SetAllowChangeHostAndPortOnConnection(bool Value) { FAllowChangeHostAndPortOnConnection = Value; }
    QString Host() const { return FHost; }
    virtual void SetHost(const QString& Value);
    uint16_t Port() const { return FPort; }
    virtual void SetPort(uint16_t Value) = 0;
    TSocket Socket() const { return FSocket; }
    QString ConnectionIP_resolved() const { return FConnectionIP_resolved; }
    bool WithinUMTPCPSelect() const { return FWithinUMTPCPSelect; }

    // The local address a server listens on and a UDP client receives on:
    // empty for all interfaces, else a dotted IPv4 address (the address in
    // the owner's settings). Port 0 asks for a free port, which Port then
    // reads after listening or opening.
    QString BindAddress() const { return FBindAddress; }
    void SetBindAddress(const QString& Value) { FBindAddress = Value; }
    // Where a UDP server sends its datagrams: "255.255.255.255" unless the
    // owner names the broadcast address of one network.
    QString UDPBroadcastAddress() const { return FUDPBroadcastAddress; }
    void SetUDPBroadcastAddress(const QString& Value) { FUDPBroadcastAddress = Value; }
    // The sender of the last datagram received.
    QString UDPRemoteAddress() const { return FUDPRemoteAddress; }
    uint16_t UDPRemotePort() const { return FUDPRemotePort; }

protected:
    friend class TSimpleTCPServer;
    friend class TSimpleTCPClient;
    friend QString SimpleTCP_LocalIP(TSimpleTCPServer* Server);

    // Composes the error text and reports it: OnError when assigned (and
    // FireEvent), else an ESimpleTCPClientException. 10035 only marks
    // sending blocked.
    virtual void SocketError(TSocket Socket, int ErrorCode, bool FireEvent);
    virtual void DoAccept() {}
    virtual void DoConnect() {}
    virtual void DoWrite();
    virtual void DoClose(TSocket /*Socket*/) {}
    virtual void DoDataAvailable(TSimpleTCPClient* /*Client*/, int /*DataSize*/, bool& /*Handled*/) {}
    virtual void DoRead(TSimpleTCPClient* /*Client*/, QIODevice* /*Stream*/) {}

    // Handles one queued socket notification (Event: SimpleTCP_FD_*;
    // ErrorCode above 10000: the socket reported that error).
    void SocketMessage(TSocket Socket, int Event, int ErrorCode);

    int SendBuf(TSocket Socket, const char* Buffer, int Length);
    int SendStreamData(TSocket Socket, QIODevice* Stream);
    int ReceiveBuf(TSocket Socket, char* Buffer, int Size, bool ReceiveCompletely);
    int ReceiveToStream(TSocket Socket, QIODevice* Stream, int DataSize, bool ReceiveCompletely);

    // The Qt socket behind a handle of this component (its own socket or one
    // of its connections); nullptr for an unknown or closed handle.
    virtual QAbstractSocket* FindQtSocket(TSocket Socket) const;
    // The component that owns the socket of a handle (itself or a connection).
    virtual TCustomSimpleSocket* FindSocketOwner(TSocket Socket);
    TSocket NewSocketHandle();
    // Routes the notifications of FQtSocket (or FQtListener) to Target.
    void WireSocketNotifications(TCustomSimpleSocket* Target);
    void PostSocketMessage(TSocket Socket, int Event, int ErrorCode);
    // Detaches and closes the Qt socket; queued data still leaves (up to
    // SendTimeout) before the socket goes.
    void ReleaseQtSocket();
    int PendingReadSize(QAbstractSocket* Socket) const;

    bool FAllowChangeHostAndPortOnConnection = false;
    QString FHost;
    uint16_t FPort = 0;
    TSocket FSocket = INVALID_SOCKET;
    TSimpleTCPErrorEvent FOnError;
    TSimpleTCPNotifyEvent FOnWrite;
    TSimpleTCPServerEvent FOnDestroy;
    QList<TSimpleTCPClient*>* FConnections = nullptr;
    int64_t FSendingBlocked_Time = 0;
    int FLastSocketErrorCode = 0;
    QString FLastErrorMsg;
    bool FWithinUMTPCPSelect = false;
    bool FUDPSocket = false;
    QString FUDPMulticastIP;
    int FSocketType = SimpleTCP_SOCK_STREAM;
    QString FUDPRemoteAddress;
    uint16_t FUDPRemotePort = 0;
    int FSendBufferSize = 8192;
    int FSendTimeout = 45000;
    int FRecvBufferSize = 8192;
    int FRecvTimeout = 45000;
    bool FTCPNoDelay = true;
    QString FConnectionIP_resolved;
    QString FBindAddress;
    QString FUDPBroadcastAddress = QStringLiteral("255.255.255.255");
    // The address a client sends to (empty for a multicast receiver).
    QString FSendAddress;

    QAbstractSocket* FQtSocket = nullptr;
    QTcpServer* FQtListener = nullptr;
    TCustomSimpleSocket* FNotifyTarget = this;
    // The queue went beyond the send buffer size; a write-ready
    // notification follows once it has drained.
    bool FWriteBlocked = false;
    uint64_t FReadCount = 0;
    // Inside a read or write of the component's own: a failure of that call
    // is reported there and not once more by the socket's error signal.
    int FQtCallDepth = 0;
};

class TSimpleTCPServer : public TCustomSimpleSocket {
public:
    explicit TSimpleTCPServer(QObject* aOwner = nullptr);
    ~TSimpleTCPServer() override;

    int Send(TSimpleTCPClient* Client, const char* Buffer, int BufLength);
    int SendWide(TSimpleTCPClient* Client, const QChar* Buffer, int BufLength);
    int SendStream(TSimpleTCPClient* Client, QIODevice* Stream);
    void Broadcast(const char* Buffer, int BufLength);
    void BroadcastWide(const QChar* Buffer, int BufLength);
    void BroadcastStream(QIODevice* Stream);
    // Client nullptr reads the server's own (UDP) socket.
    int Receive(TSimpleTCPClient* Client, char* Buffer, int BufLength, bool ReceiveCompletely);
    int ReceiveWide(TSimpleTCPClient* Client, QChar* Buffer, int BufLength, bool ReceiveCompletely);
    int ReceiveStream(TSimpleTCPClient* Client, QIODevice* Stream, int DataSize, bool ReceiveCompletely);

    bool Listen() const { return FListen; }
    virtual void SetListen(bool Value);
    QString LocalHostName() { return GetLocalHostName(); }
    QString GetLocalHostName();
    QString LocalIP() { return GetLocalIP(); }
    QString GetLocalIP();

    void SetPort(uint16_t Value) override;

    const QList<TSimpleTCPClient*>& Connections() const { return FConnectionList; }
    // Closes one connection of this server (OnClientDisconnected when it was
    // connected) and frees it; false for a connection that is not ours.
    bool RemoveConnection(TSimpleTCPClient* Client);
    // A connection beyond this many is closed at once, without any event;
    // the refusal is logged at most once a second.
    int MaxConnections() const { return FMaxConnections; }
    void SetMaxConnections(int Value) { FMaxConnections = std::max(Value, 0); }

    const TSimpleTCPAcceptEvent& OnAccept() const { return FOnAccept; }
    void SetOnAccept(TSimpleTCPAcceptEvent Value) { FOnAccept = std::move(Value); }
    const TSimpleTCPServerEvent& OnClientConnected() const { return FOnClientConnected; }
    void SetOnClientConnected(TSimpleTCPServerEvent Value) { FOnClientConnected = std::move(Value); }
    const TSimpleTCPServerEvent& OnClientDisconnected() const { return FOnClientDisconnected; }
    void SetOnClientDisconnected(TSimpleTCPServerEvent Value) { FOnClientDisconnected = std::move(Value); }
    const TSimpleTCPServerDataAvailEvent& OnClientDataAvailable() const { return FOnClientDataAvailable; }
    void SetOnClientDataAvailable(TSimpleTCPServerDataAvailEvent Value) {
        FOnClientDataAvailable = std::move(Value);
    }
    const TSimpleTCPServerIOEvent& OnClientRead() const { return FOnClientRead; }
    void SetOnClientRead(TSimpleTCPServerIOEvent Value) { FOnClientRead = std::move(Value); }

protected:
    void SocketError(TSocket Socket, int ErrorCode, bool FireEvent) override;
    void DoAccept() override;
    void DoClose(TSocket Socket) override;
    void DoDataAvailable(TSimpleTCPClient* Client, int DataSize, bool& Handled) override;
    void DoRead(TSimpleTCPClient* Client, QIODevice* Stream) override;
    QAbstractSocket* FindQtSocket(TSocket Socket) const override;
    TCustomSimpleSocket* FindSocketOwner(TSocket Socket) override;

private:
    void AddAcceptedConnection(QAbstractSocket* NewSocket);
    // Raises OnDestroy(Self, Client), takes the client out of the list and
    // frees it.
    void FreeConnection(TSimpleTCPClient* Client);
    // From the last to the first, every connection (All) or those of
    // Socket: closed (OnClientDisconnected when it was connected) and freed.
    void DropConnections(bool All, TSocket Socket);
    void CloseListeningSocket();
    TSocket SocketOf(TSimpleTCPClient* Client) const;

    bool FListen = false;
    int FMaxConnections = SimpleTCP_DefaultMaxConnections;
    int64_t FLastRefusalLogTime = INT64_MIN;
    QList<TSimpleTCPClient*> FConnectionList;
    TSimpleTCPAcceptEvent FOnAccept;
    TSimpleTCPServerEvent FOnClientConnected;
    TSimpleTCPServerEvent FOnClientDisconnected;
    TSimpleTCPServerDataAvailEvent FOnClientDataAvailable;
    TSimpleTCPServerIOEvent FOnClientRead;
};

class TSimpleTCPClient : public TCustomSimpleSocket {
public:
    explicit TSimpleTCPClient(QObject* aOwner = nullptr);
    ~TSimpleTCPClient() override;

    int Send(const char* Buffer, int BufLength);
    int SendWide(const QChar* Buffer, int BufLength);
    int SendStream(QIODevice* Stream);
    // Hands what is queued to the system now instead of on the next pass of
    // the event loop: for a message whose time of sending is measured.
    void SendQueuedNow();
    int Receive(char* Buffer, int BufLength, bool ReceiveCompletely);
    int ReceiveWide(QChar* Buffer, int BufLength, bool ReceiveCompletely);
    int ReceiveStream(QIODevice* Stream, int DataSize, bool ReceiveCompletely);

    // Also true while an attempt runs: the look-up of a host name (which
    // does not hold the caller: its answer comes on the event loop, and a
    // name that does not resolve is reported through OnError as a bad
    // address), then the connect.
    bool Connected() const { return FConnected; }
    virtual void SetConnected(bool Value);
    // Received bytes waiting to be read.
    int BytesAvailable() const;
    // Received bytes not read yet wherever they wait: those the socket
    // holds and those the system holds for it (a socket whose buffer is
    // full, or whose read notice has not come yet).
    int64_t UnreadBytes() const;
    bool AutoTryReconnect() const { return FAutoTryReconnect; }
    void SetAutoTryReconnect(bool Value) { FAutoTryReconnect = Value; }

    void SetHost(const QString& Value) override;
    void SetPort(uint16_t Value) override;
    // A UDP client receives on its port from anyone: whether the last
    // datagram came from the host it sends to (for a broadcast target, from
    // a host of a network that broadcast reaches).
    bool UDPDatagramFromHost() const;

    const TSimpleTCPNotifyEvent& OnConnected() const { return FOnConnected; }
    void SetOnConnected(TSimpleTCPNotifyEvent Value) { FOnConnected = std::move(Value); }
    const TSimpleTCPNotifyEvent& OnDisconnected() const { return FOnDisconnected; }
    void SetOnDisconnected(TSimpleTCPNotifyEvent Value) { FOnDisconnected = std::move(Value); }
    const TSimpleTCPClientDataAvailEvent& OnDataAvailable() const { return FOnDataAvailable; }
    void SetOnDataAvailable(TSimpleTCPClientDataAvailEvent Value) { FOnDataAvailable = std::move(Value); }
    const TSimpleTCPClientIOEvent& OnRead() const { return FOnRead; }
    void SetOnRead(TSimpleTCPClientIOEvent Value) { FOnRead = std::move(Value); }

protected:
    void SocketError(TSocket Socket, int ErrorCode, bool FireEvent) override;
    void DoConnect() override;
    void DoClose(TSocket Socket) override;
    void DoDataAvailable(TSimpleTCPClient* Client, int DataSize, bool& Handled) override;
    void DoRead(TSimpleTCPClient* Client, QIODevice* Stream) override;

private:
    friend class TSimpleTCPServer;
    void Disconnect();
    // Looks a host name up first; an address connects at once.
    void Connect();
    void ConnectToResolvedHost();
    // Host or Port: a change while connected reconnects when allowed.
    template <typename T> void ChangeConnectionValue(T& Field, const T& Value, const char* RefusalText);

    bool FAutoTryReconnect = false;
    bool FConditionallyConnected = false;
    bool FConnected = false;
    // A connection a server accepted failed and its server was asked to drop it.
    bool FDropRequested = false;
    // The look-up of the host name in progress (-1: none).
    int FHostLookupId = -1;
    TSimpleTCPNotifyEvent FOnConnected;
    TSimpleTCPNotifyEvent FOnDisconnected;
    TSimpleTCPClientDataAvailEvent FOnDataAvailable;
    TSimpleTCPClientIOEvent FOnRead;
};

// The four bytes of an IPv4 address held in network byte order (first octet
// in the lowest byte) as dotted decimal text.
QString SimpleTCP_IPToString(uint32_t Address);
// This computer's first IPv4 address, dotted; empty when the name lookup
// finds none. When the host name cannot be read and Server is given, the
// server reports the error.
QString SimpleTCP_LocalIP(TSimpleTCPServer* Server);

} // namespace marlith
