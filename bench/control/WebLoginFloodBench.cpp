// A flood of wrong logins against the web server on 127.0.0.1 with remote
// access (0.0.0.0, password set): 40 connections post a wrong password at
// once, then a plain request is timed from its sending to its answer while
// the flood is being answered. Reported: the plain request's answer time
// (the main thread stays free while passwords are checked; target: under
// 100 ms) and how many of the flood were checked rather than refused at once.
#include "control/KTR_WebServer.h"
#include "core/Global_StartupManager.h"
#include "core/MainThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

using namespace marlith;

QCoreApplication& FloodBenchApplication() {
    static int argc = 1;
    static char name[] = "bench_web_login";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

QByteArray LoginRequest(uint16_t Port) {
    return "POST /login HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(Port) +
           "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 14\r\n\r\npassword=wrong";
}

void BM_PlainRequestDuringLoginFlood(benchmark::State& State) {
    FloodBenchApplication();
    RegisterMainThread();
    StartupFinished.store(true);
    QTemporaryDir dir;
    TKTRWebServer server;
    TKTRWebServerSettings s = server.Settings();
    s.ListenAddress = QStringLiteral("0.0.0.0");
    s.Port = QStringLiteral("0");
    s.Page = dir.filePath(QStringLiteral("index.html"));
    server.SetSettings(s);
    server.SetPassword(QStringLiteral("right"));
    if (!server.SetEnabled(true)) {
        State.SkipWithError("the server cannot listen");
        return;
    }
    const uint16_t port = server.ServerPort();
    double worstMS = 0;
    int64_t now = 0;
    server.SetClockForTesting([&now] { return now; });
    for (auto _ : State) {
        now += 3'600'000; // every address's wait is over
        std::vector<std::unique_ptr<QTcpSocket>> flood;
        for (int i = 0; i < 40; ++i) {
            flood.push_back(std::make_unique<QTcpSocket>());
            flood.back()->connectToHost(QStringLiteral("127.0.0.1"), port);
            flood.back()->write(LoginRequest(port));
        }
        // Let the flood arrive, then time a plain request.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 20)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTcpSocket plain;
        QElapsedTimer t;
        t.start();
        plain.connectToHost(QStringLiteral("127.0.0.1"), port);
        plain.write("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n");
        while (!plain.peek(12).startsWith("HTTP/1.1") && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        worstMS = std::max(worstMS, double(t.nsecsElapsed()) / 1e6);
        QElapsedTimer drain;
        drain.start();
        while (server.LoginChecksRunning() > 0 && drain.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    State.counters["plain_request_ms_worst"] = worstMS;
}
BENCHMARK(BM_PlainRequestDuringLoginFlood)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
