// How fast the program's web page is answered while its servers are
// flooded. The program's executable is started once, in a home of its own,
// with its web, TCP/IP and show-network servers on 127.0.0.1 and a page of
// its own; peers on loopback then flood it one way after another:
//   - "GetLog": a browser that sends twenty texts of half a megabyte and
//     300 ".Get_Log" over its WebSocket and never reads the answers;
//   - "HalfSentAndWebSockets": 64 requests that never end their header
//     from one address and 64 WebSockets that never read from another;
//   - "SilentShowNetworkPeers": 300 show-network peers, each from an
//     address of its own, that connect and never say a word (each stays
//     until the program has greeted or closed it);
//   - "MissingFileOpens": TCP/IP commands that open a project in the root
//     folder and a sound file that are not there, and a command after them;
// and "Quiet" is the page with nothing else going on (after the program's
// start-up has ended). Throughout, a probe on
// a thread of its own asks for the page ("GET /", the connection closed
// after it) every 25 ms and times each answer's first line.
//
// Reported per flood: the longest answer (the benchmark's time, goal at most
// 200 ms: the main thread answers the page within that throughout), the
// median and 95th percentile, the number of answers and of requests that
// were not answered, and how much the program's resident memory (peak) and
// log grew meanwhile.
//
// MARLITH_BENCH_QUICK keeps the quiet page to one second.

#include "support/FloodPeers.h"
#include "support/ProgramProcess.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace marlith;
using test::TProgramProcess;
using test::TStubbornBrowser;
using test::WaitFor;

const bool QuickRun = std::getenv("MARLITH_BENCH_QUICK") != nullptr;
constexpr int ProbeIntervalMS = 25;

double Percentile(std::vector<double> Values, double P) {
    if (Values.empty())
        return -1;
    std::sort(Values.begin(), Values.end());
    return Values[std::min(Values.size() - 1, size_t(P * double(Values.size() - 1) + 0.5))];
}

// The program of every flood, started at the first and stopped at the end.
struct TFloodedProgram {
    QTemporaryDir Root{QDir::tempPath() + QStringLiteral("/marlith-webflood-XXXXXX")};
    std::unique_ptr<TProgramProcess> Program;
    uint16_t WebPort = 0, TcpPort = 0, ShowNetPort = 0;
    QString Error;

    bool Start() {
        const QString home = Root.path();
        Program = std::make_unique<TProgramProcess>(QStringLiteral(MARLITH2_EXE), home);
        QDir().mkpath(home + QStringLiteral("/web"));
        QFile page(home + QStringLiteral("/web/index.html"));
        if (page.open(QIODevice::WriteOnly))
            page.write("<html><body>show</body></html>");
        page.close();
        WebPort = test::FreeTcpPorts(QHostAddress::LocalHost);
        TcpPort = test::FreeTcpPorts(QHostAddress::LocalHost);
        ShowNetPort = test::FreeTcpPorts(QHostAddress::LocalHost, 3);
        if (!WebPort || !TcpPort || !ShowNetPort) {
            Error = QStringLiteral("no free ports");
            return false;
        }
        if (!Program->WriteSettings(
                {{QStringLiteral("HTTP Server"), QStringLiteral("Enabled"), QStringLiteral("1")},
                 {QStringLiteral("HTTP Server"), QStringLiteral("Port"), QString::number(WebPort)},
                 {QStringLiteral("HTTP Server"), QStringLiteral("Page"), home + QStringLiteral("/web/index.html")},
                 {QStringLiteral("HTTP Server"), QStringLiteral("HeaderTimeOutMS"), QStringLiteral("2000")},
                 {QStringLiteral("KTR_TCPIP_Server"), QStringLiteral("Enabled"), QStringLiteral("1")},
                 {QStringLiteral("KTR_TCPIP_Server"), QStringLiteral("Port"), QString::number(TcpPort)},
                 {QStringLiteral("KTR_LAN_SERVER_Settings"), QStringLiteral("Enabled"), QStringLiteral("1")},
                 {QStringLiteral("KTR_LAN_SERVER_Settings"), QStringLiteral("Port"), QString::number(ShowNetPort)},
                 {QStringLiteral("KTR_LAN_SERVER_Settings"), QStringLiteral("BindAddress"),
                  QStringLiteral("127.0.0.1")}},
                Error) ||
            !Program->Start({}, Error))
            return false;
        // Every server listens (the web server after its first idle passes).
        for (const uint16_t port : {WebPort, TcpPort, ShowNetPort})
            if (!WaitFor(
                    [&] {
                        QTcpSocket s;
                        s.connectToHost(QHostAddress::LocalHost, port);
                        return s.waitForConnected(500);
                    },
                    60000)) {
                Error = QStringLiteral("nothing listens on port %1").arg(port);
                return false;
            }
        // The end of the start-up (its first idle passes) is no flood's.
        test::RunEventsFor(3000);
        return true;
    }
    QString LogFile() const { return Program->Home() + QStringLiteral("/Documents/KTR/Logs/marlith2_log.txt"); }
};

TFloodedProgram* Flooded = nullptr;

// Sends Lines to the TCP/IP server as a peer and waits until they left and
// the program has read them.
bool SendOverTcpIp(uint16_t Port, const QByteArray& Lines) {
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, Port);
    if (!peer.waitForConnected(5000))
        return false;
    peer.write(Lines);
    const bool sent = WaitFor([&] { return peer.bytesToWrite() == 0; }, 10000);
    WaitFor([&] { return peer.state() != QAbstractSocket::ConnectedState; }, 500);
    return sent;
}

// Runs Flood (false with a reason when it could not be done) with the probe
// asking for the page throughout, and reports what the probe saw.
void MeasureDuring(benchmark::State& State, const std::function<bool(QString&)>& Flood) {
    if (!Flooded) {
        Flooded = new TFloodedProgram;
        if (!Flooded->Start()) {
            State.SkipWithError(("the program did not start: " + Flooded->Error).toStdString().c_str());
            return;
        }
    }
    if (!Flooded->Program->Running()) {
        State.SkipWithError("the program is not running");
        return;
    }
    for (auto _ : State) {
        const qint64 pid = Flooded->Program->ProcessId();
        test::ResetResidentPeak(pid);
        const int64_t residentStart = test::ProcStatusKiB(pid, "VmRSS:");
        const qint64 logStart = QFileInfo(Flooded->LogFile()).size();
        test::THttpPageProbe probe(Flooded->WebPort, ProbeIntervalMS);
        QString why;
        const bool done = Flood(why);
        probe.Stop();
        if (!done) {
            State.SkipWithError(why.toStdString().c_str());
            return;
        }
        if (!Flooded->Program->Running()) {
            State.SkipWithError("the program ended during the flood");
            return;
        }
        const std::vector<double> answers = probe.AnswerMS();
        const double longest = double(probe.LongestMS());
        State.SetIterationTime(std::max(longest, answers.empty() ? 0.0 : Percentile(answers, 1.0)) / 1000.0);
        State.counters["median_page_ms"] = Percentile(answers, 0.5);
        State.counters["p95_page_ms"] = Percentile(answers, 0.95);
        State.counters["answers"] = double(probe.Answers());
        State.counters["unanswered"] = double(probe.Unanswered());
        State.counters["resident_growth_mb"] =
            double(test::ProcStatusKiB(pid, "VmHWM:") - residentStart) / 1024.0;
        State.counters["log_growth_kb"] = double(QFileInfo(Flooded->LogFile()).size() - logStart) / 1024.0;
        State.counters["goal_max_ms"] = 200;
    }
}

void BM_PageQuiet(benchmark::State& State) {
    MeasureDuring(State, [](QString&) {
        test::RunEventsFor(QuickRun ? 1000 : 5000);
        return true;
    });
}

void BM_PageDuringGetLogFlood(benchmark::State& State) {
    MeasureDuring(State, [](QString& Why) {
        TStubbornBrowser browser;
        if (!browser.Open(Flooded->WebPort)) {
            Why = QStringLiteral("no WebSocket");
            return false;
        }
        const QByteArray big = ".NO_SUCH_COMMAND_" + QByteArray(512 * 1024, 'x');
        for (int i = 0; i < 20; ++i)
            browser.SendText("{\"jsonrpc\":\"2.0\",\"id\":" + QByteArray::number(i) +
                             ",\"method\":\"message\",\"params\":{\"message\":\"" + big + "\"}}");
        for (int i = 0; i < 300; ++i)
            browser.SendText("{\"jsonrpc\":\"2.0\",\"method\":\"message\",\"params\":{\"message\":\".Get_Log\"}}");
        // Sent, and the last of them read once the log says so (a browser
        // that does not read may be closed before all is sent).
        WaitFor([&] { return browser.Socket().bytesToWrite() == 0 || browser.Refused(); }, 60000);
        WaitFor([] { return Flooded->Program->LogText().contains(QStringLiteral("Command refused[.Get_Log]")); },
                30000);
        test::RunEventsFor(2000);
        return true;
    });
}

void BM_PageDuringHalfSentRequestsAndWebSockets(benchmark::State& State) {
    MeasureDuring(State, [](QString& Why) {
        const uint16_t port = Flooded->WebPort;
        std::vector<std::unique_ptr<QTcpSocket>> halfSent;
        for (int i = 0; i < 64; ++i) {
            halfSent.push_back(test::ConnectFrom(QStringLiteral("127.0.0.2"), port));
            halfSent.back()->write("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\nX-Wait: ");
        }
        std::vector<std::unique_ptr<TStubbornBrowser>> sockets;
        for (int i = 0; i < 64; ++i) {
            sockets.push_back(std::make_unique<TStubbornBrowser>());
            sockets.back()->Open(port, QStringLiteral("127.0.0.3"));
        }
        // Until the half-sent requests have been closed (header time-out).
        const bool closed = WaitFor(
            [&] {
                for (auto& s : halfSent)
                    if (s->state() == QAbstractSocket::ConnectedState)
                        return false;
                return true;
            },
            20000);
        if (!closed)
            Why = QStringLiteral("half-sent requests still hold their connections");
        return closed;
    });
}

void BM_PageDuringSilentShowNetworkPeers(benchmark::State& State) {
    MeasureDuring(State, [](QString&) {
        for (int batch = 0; batch < 6; ++batch) {
            std::vector<std::unique_ptr<QTcpSocket>> peers;
            for (int i = 0; i < 50; ++i)
                peers.push_back(test::ConnectFrom(QStringLiteral("127.0.%1.%2").arg(10 + batch).arg(10 + i),
                                                  Flooded->ShowNetPort));
            // Each stays until the program greeted it (a row) or closed it.
            WaitFor(
                [&] {
                    for (auto& p : peers)
                        if (p->bytesAvailable() == 0 && p->state() != QAbstractSocket::UnconnectedState)
                            return false;
                    return true;
                },
                20000);
        }
        test::RunEventsFor(1000);
        return true;
    });
}

void BM_PageDuringMissingFileOpens(benchmark::State& State) {
    MeasureDuring(State, [](QString& Why) {
        test::TWebChannelWatch browser;
        QString error;
        if (!WaitFor([&] { return browser.Open(QStringLiteral("127.0.0.1"), Flooded->WebPort, {"Vol_Out"}, error); },
                     30000)) {
            Why = QStringLiteral("no web channel: ") + error;
            return false;
        }
        // A volume of its own each time the flood runs, so that its arrival
        // says the commands after the missing files ran.
        static int volume = 30;
        volume = volume == 30 ? 31 : 30;
        if (!SendOverTcpIp(Flooded->TcpPort, "/missing_show.KTR_Project_Quovanta_Veldt\r\n"
                                             "/nowhere/missing_sound.wav\r\n"
                                             ".VOLUME_SET=" +
                                                 QByteArray::number(volume) + "\r\n")) {
            Why = QStringLiteral("the TCP/IP server took no commands");
            return false;
        }
        if (!WaitFor([&] { return browser.Received(QStringLiteral("Vol_Out"), QString::number(volume)); }, 20000)) {
            Why = QStringLiteral("the command after the missing files did not run");
            return false;
        }
        test::RunEventsFor(1000);
        return true;
    });
}

BENCHMARK(BM_PageQuiet)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageDuringGetLogFlood)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageDuringHalfSentRequestsAndWebSockets)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageDuringSilentShowNetworkPeers)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageDuringMissingFileOpens)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The program runs offscreen unless the caller chose a display.
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (Flooded && Flooded->Program && Flooded->Program->Running())
        Flooded->Program->Stop();
    delete Flooded;
    return 0;
}
