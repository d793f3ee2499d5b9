#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace marlith::test {

// A small HTTP server on 127.0.0.1 serving one file, with byte ranges (the
// HTTP source asks for them when the demuxer seeks). With a Rate (bytes per
// second) it sends at about that speed, so a reader has to buffer.
class TClipServer {
public:
    explicit TClipServer(const QString& File, qint64 Rate = 0) : BytesPerSecond(Rate) {
        QFile f(File);
        if (f.open(QIODevice::ReadOnly))
            Data = f.readAll();
        Listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if (Listener < 0 || ::bind(Listener, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(Listener, 8) != 0 ||
            ::getsockname(Listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        Port = ntohs(a.sin_port);
        Acceptor = std::thread([this] { Accept(); });
    }
    ~TClipServer() {
        Stop = true;
        if (Acceptor.joinable())
            Acceptor.join();
        for (std::thread& t : Connections)
            t.join();
        if (Listener >= 0)
            ::close(Listener);
    }
    QString Url(const char* Name) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(Port).arg(QLatin1String(Name)); }
    qint64 Size() const { return Data.size(); }
    std::atomic<int> Requests{0};
    // While set, requests get no answer (a source that stopped answering);
    // Unanswered counts them.
    std::atomic<bool> Silent{false};
    std::atomic<int> Unanswered{0};
    // While set, requests wait for their answer until it is cleared (an
    // address that is slow to answer); Held counts the requests waiting now
    // (one whose client went away no longer counts).
    std::atomic<bool> Hold{false};
    std::atomic<int> Held{0};

private:
    void Accept() {
        while (!Stop) {
            pollfd p{Listener, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int c = ::accept(Listener, nullptr, nullptr);
            if (c >= 0)
                Connections.emplace_back([this, c] { Serve(c); });
        }
    }
    void Serve(int C) {
        QByteArray request;
        while (!Stop) {
            pollfd p{C, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char buf[4096];
            const ssize_t n = ::recv(C, buf, sizeof(buf), 0);
            if (n <= 0)
                break;
            request.append(buf, int(n));
            const int end = request.indexOf("\r\n\r\n");
            if (end < 0)
                continue;
            const QByteArray head = request.left(end);
            request.remove(0, end + 4);
            // A silent server holds the request open without an answer.
            if (Silent) {
                ++Unanswered;
                continue;
            }
            if (Hold && !HoldRequest(C))
                break;
            ++Requests;
            qint64 from = 0, to = Data.size() - 1;
            bool range = false;
            for (const QByteArray& line : head.split('\n'))
                if (line.toLower().startsWith("range: bytes=")) {
                    const QList<QByteArray> parts = line.mid(13).trimmed().split('-');
                    from = parts.value(0).toLongLong();
                    if (!parts.value(1).isEmpty())
                        to = std::min<qint64>(parts.value(1).toLongLong(), to);
                    range = true;
                }
            QByteArray reply = range ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
            reply += "Content-Type: video/x-matroska\r\nAccept-Ranges: bytes\r\nContent-Length: " +
                     QByteArray::number(std::max<qint64>(to - from + 1, 0)) + "\r\n";
            if (range)
                reply += "Content-Range: bytes " + QByteArray::number(from) + '-' + QByteArray::number(to) + '/' +
                         QByteArray::number(Data.size()) + "\r\n";
            reply += "\r\n";
            if (!head.startsWith("HEAD") && from <= to)
                reply += Data.mid(from, to - from + 1);
            const qint64 chunk = BytesPerSecond > 0 ? std::max<qint64>(BytesPerSecond / 50, 1) : reply.size();
            for (qint64 sent = 0; sent < reply.size() && !Stop;) {
                if (BytesPerSecond > 0 && sent > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                const ssize_t n2 = ::send(C, reply.constData() + sent, size_t(std::min(reply.size() - sent, chunk)),
                                          MSG_NOSIGNAL);
                if (n2 <= 0)
                    break;
                sent += n2;
            }
        }
        ::close(C);
    }

    // Waits while Hold is set; false when the client went away meanwhile.
    bool HoldRequest(int C) {
        ++Held;
        bool there = true;
        while (Hold && !Stop && there) {
            pollfd p{C, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                char byte;
                there = ::recv(C, &byte, 1, MSG_PEEK) > 0;
                if (there)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        --Held;
        return there && !Stop;
    }

    QByteArray Data;
    qint64 BytesPerSecond = 0;
    int Listener = -1;
    int Port = 0;
    std::atomic<bool> Stop{false};
    std::thread Acceptor;
    std::vector<std::thread> Connections;
};

} // namespace marlith::test
