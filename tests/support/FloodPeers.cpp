/*
 * Loads a local server over loopback sockets and measures how it and its process hold up. The page
 * probe runs on a thread of its own; its counters are atomics and its list of times is under a
 * mutex, so results can be read meanwhile. The two /proc functions work in an order: reset the
 * peak, apply the load, then read it. The browser gets its socket from ConnectFrom, and its Open
 * must come before SendText, which writes to that socket.
 */
#include "support/FloodPeers.h"

#include "support/TestEnv.h"

#include <QFile>
#include <QHostAddress>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace marlith::test {

THttpPageProbe::THttpPageProbe(uint16_t Port, int IntervalMS) : FPort(Port), FIntervalMS(IntervalMS) {
    // Started in the body, when every member is initialised, since Run uses members declared after
    // FThread.
    FThread = std::thread([this] { Run(); });
}

THttpPageProbe::~THttpPageProbe() { Stop(); }

void THttpPageProbe::Stop() {
    FStop.store(true);
    // The first call waits for the current request and the sleep after it; a later one, such as
    // the destructor's, finds nothing to join.
    if (FThread.joinable())
        FThread.join();
}

std::vector<double> THttpPageProbe::AnswerMS() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FAnswerMS;
}

void THttpPageProbe::Run() {
    while (!FStop.load()) {
        const auto start = std::chrono::steady_clock::now();
        const bool answered = AskOnce();
        const auto took = std::chrono::steady_clock::now() - start;
        const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
        // Load and store are two steps, which is enough because this thread is the only writer.
        FLongest.store(std::max(FLongest.load(), ms));
        (answered ? FAnswers : FUnanswered).fetch_add(1);
        if (answered) {
            std::lock_guard<std::mutex> lock(FLock);
            FAnswerMS.push_back(std::chrono::duration<double, std::milli>(took).count());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(FIntervalMS));
    }
}

bool THttpPageProbe::AskOnce() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(FPort);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    const std::string request =
        "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(FPort) + "\r\nConnection: close\r\n\r\n";
    ok = ok && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
    std::string in;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls in slices of 100 ms so that the deadline is checked even while the server sends
    // nothing.
    while (ok && in.find("\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        in.append(buffer, size_t(n));
    }
    ::close(fd);
    return in.rfind("HTTP/1.1 200", 0) == 0;
}

int64_t ProcStatusKiB(qint64 Pid, const char* Key) {
    QFile f(QStringLiteral("/proc/%1/status").arg(Pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // Key needs its colon: of "VmRSS:  1234 kB" the rest is trimmed to "1234 kB", and its first
    // word gives 1234.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(Key))
            return line.mid(qsizetype(strlen(Key))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

void ResetResidentPeak(qint64 Pid) {
    QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(Pid));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

std::unique_ptr<QTcpSocket> ConnectFrom(const QString& From, uint16_t Port) {
    auto s = std::make_unique<QTcpSocket>();
    s->bind(QHostAddress(From));
    s->connectToHost(QHostAddress::LocalHost, Port);
    return s;
}

bool TStubbornBrowser::Open(uint16_t Port, const QString& From) {
    FSocket = ConnectFrom(From, Port);
    if (!FSocket->waitForConnected(5000))
        return false;
    FSocket->write("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(Port) +
                   "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
    QByteArray in;
    const bool upgraded = WaitFor(
        [&] {
            in += FSocket->readAll();
            return in.contains("\r\n\r\n") || FSocket->state() != QAbstractSocket::ConnectedState;
        },
        5000);
    // Set only after the handshake, which has to be read whole. From here Qt takes no more from
    // the system once its one byte is buffered, so unread data backs up towards the server.
    FSocket->setReadBufferSize(1);
    return upgraded && in.startsWith("HTTP/1.1 101");
}

void TStubbornBrowser::SendText(const QByteArray& Text) {
    QByteArray frame(1, char(0x81));
    const qint64 n = Text.size();
    // Lengths up to 125 fit the second byte; 126 or 127 there announces a length of two or eight
    // bytes, high byte first. 300 bytes give 0xFE 0x01 0x2C.
    if (n < 126) {
        frame += char(0x80 | n);
    } else if (n < 65536) {
        frame += char(0x80 | 126);
        frame += char(n >> 8);
        frame += char(n & 0xFF);
    } else {
        frame += char(0x80 | 127);
        for (int i = 7; i >= 0; --i)
            frame += char((n >> (8 * i)) & 0xFF);
    }
    frame += QByteArray(4, '\0');
    FSocket->write(frame + Text);
}

} // namespace marlith::test
