#pragma once

// Peers that flood a program's servers on loopback, and what the floods are
// measured with: a probe that asks for the web server's page from a thread
// of its own and keeps every answer's time, and a process's memory as the
// system counts it.

#include <QByteArray>
#include <QString>
#include <QTcpSocket>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace marlith::test {

// Asks for the web server's page ("GET /", the connection closed after it)
// every IntervalMS on a thread of its own and keeps how long each answer's
// first line took; an answer that does not come within 10 s, or that is not
// "200", counts as unanswered (and as that long).
class THttpPageProbe {
public:
    explicit THttpPageProbe(uint16_t Port, int IntervalMS = 100);
    ~THttpPageProbe();
    THttpPageProbe(const THttpPageProbe&) = delete;
    THttpPageProbe& operator=(const THttpPageProbe&) = delete;

    void Stop();
    int64_t LongestMS() const { return FLongest.load(); }
    int Answers() const { return FAnswers.load(); }
    int Unanswered() const { return FUnanswered.load(); }
    // The answers' times in ms so far, in the order they came.
    std::vector<double> AnswerMS() const;

private:
    void Run();
    bool AskOnce();

    uint16_t FPort;
    int FIntervalMS;
    std::thread FThread;
    std::atomic<bool> FStop{false};
    std::atomic<int64_t> FLongest{0};
    std::atomic<int> FAnswers{0};
    std::atomic<int> FUnanswered{0};
    mutable std::mutex FLock;
    std::vector<double> FAnswerMS;
};

// A value of /proc/<pid>/status in KiB ("VmRSS:", "VmHWM:"); -1 when
// unreadable.
int64_t ProcStatusKiB(qint64 Pid, const char* Key);
// Sets the peak of the process's resident memory (VmHWM) back to what is
// resident now, so that what follows is measured, not an earlier peak.
void ResetResidentPeak(qint64 Pid);

// A TCP connection to Port on 127.0.0.1 from a loopback address of its own
// (127.x.y.z), connecting.
std::unique_ptr<QTcpSocket> ConnectFrom(const QString& From, uint16_t Port);

// A browser that opens a WebSocket by hand and then never reads what it is
// sent (its socket takes one byte at a time).
class TStubbornBrowser {
public:
    // True when the server upgraded the connection.
    bool Open(uint16_t Port, const QString& From = QStringLiteral("127.0.0.1"));
    bool Refused() const { return !FSocket || FSocket->state() != QAbstractSocket::ConnectedState; }
    // One masked text frame (a zero mask keeps the bytes as they are).
    void SendText(const QByteArray& Text);
    QTcpSocket& Socket() { return *FSocket; }

private:
    std::unique_ptr<QTcpSocket> FSocket;
};

} // namespace marlith::test
