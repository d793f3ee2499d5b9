// A display client follows a scripted server over loopback: the server plays
// at rate 1.0 on the program clock and answers every complete-status request;
// the client's media manager (fake mixer, no audio) runs on a clock 100 ppm
// fast and starts 3 s behind. Time is simulated in 1 ms steps. Reported: the
// time until the two positions first lie within 1 ms, then over 60 s, sampled
// every 10 ms at one instant, the largest and the 99th-percentile difference.
// The client's clock counts milliseconds, as the program's clock does, and
// its play position follows the same clock in 100-ns units between updates.
#include "core/Global_StartupManager.h"
#include "core/HighPerformanceTimer.h"
#include "core/MainThread.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/MediaManagerFakes.h"
#include "network/shownet/KTRLANClientHostFake.h"
#include "network/shownet/KTR_LAN_Client.h"
#include "network/shownet/KTR_LAN_ClientInterpreter.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/links/Network_TextHelpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace marlith;

QCoreApplication& FollowBenchApplication() {
    static int argc = 1;
    static char name[] = "bench_network";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Simulated server time in ns; the client's clock runs 100 ppm fast.
std::atomic<int64_t> FollowServerNs{0};
int64_t FollowCounter() {
    return FollowServerNs.load();
}
int64_t FollowClientClockMS() {
    return int64_t(double(FollowServerNs.load()) * 1.0001 / 1e6);
}
int64_t FollowClientClockFine() {
    return int64_t(double(FollowServerNs.load()) * 1.0001 / 100.0);
}

class TFollowHost final : public test::TKTRLANClientHostFake {
public:
    void SetPlaybackRate(double Rate) override { Manager->SetPlaybackRate(Rate); }
    TGlobalMediaManager* Manager = nullptr;
};

void BM_ClientFollowsServer(benchmark::State& State) {
    FollowBenchApplication();
    RegisterMainThread();
    EnsureProgramClock();
    FollowServerNs = THighPerformanceTimer::ReadCounter() + 1'000'000'000LL;
    SetCounterSourceForTesting(&FollowCounter);
    StartupFinished.store(true);
    ApplicationInactive.store(false);
    for (auto _ : State) {
        test::TMediaFakeFactory factory;
        test::TMediaFakeHost mediaHost;
        mediaHost.FNetIdentified = true;
        SetMediaManagerHost(&mediaHost);
        TGlobalMediaManagerOptions options;
        options.Factory = &factory;
        options.Clock = &FollowClientClockMS;
        options.FineClock = &FollowClientClockFine;
        options.StartWorkerThread = false;
        TGlobalMediaManager manager(true, options);
        // Without a timeline the manager refuses to play: the client would
        // then only jump to each reported position, never follow by rate.
        test::TMediaFakeTimeline timeline;
        manager.AssignMehrSpurControl(&timeline);
        manager.SetSyncToPCClockNoAudio_SELF(true);

        const int64_t serverStartMS = ProgramClockMS();
        const auto serverPos = [&] { return int64_t(double(FollowServerNs.load()) / 100.0) - serverStartMS * 10000; };

        QTcpServer server;
        server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        QTcpSocket* peer = nullptr;
        nethelp::TUTF16LEStreamDecoder decoder;
        QString pending;
        const QString request = QString::fromUtf16(u"^RequestCompleteStatus\u00B0");
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            peer = server.nextPendingConnection();
            peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            peer->write(nethelp::TextToUTF16LE(QString::fromUtf16(u"^Authentification:505\u00B0||\u00B0")));
            QObject::connect(peer, &QTcpSocket::readyRead, [&] {
                pending += decoder.Decode(peer->readAll());
                qsizetype at;
                while ((at = pending.indexOf(request)) >= 0) {
                    pending.remove(0, at + request.size());
                    TKTRNETMediaState media{msPlaying, serverPos(), 1.0};
                    peer->write(nethelp::TextToUTF16LE(
                        QStringLiteral("^DeliverCompleteStatus:") +
                        TKTR_LANConnectionManager::CompleteStatusStringAt(media, QDateTime::currentDateTime(), 0,
                                                                          false, false, 0) +
                        KTRNETEndTag()));
                }
                if (pending.size() > 4096)
                    pending = pending.right(request.size());
            });
        });

        TFollowHost host;
        host.Manager = &manager;
        TKTRLANClientEngine client;
        client.SetHost(&host);
        TKTRLANClientInterpreter interpreter(client, &manager);
        interpreter.Install();
        for (int i = 0; i < 6; ++i)
            client.IdleAction(ProgramClockMS());
        client.SetHostText(QStringLiteral("127.0.0.1"));
        client.SetPortText(QString::number(server.serverPort()));
        client.ApplyPort();
        client.SetEnabled(true);
        QElapsedTimer real;
        real.start();
        while (!client.Identified() && real.elapsed() < 10000) {
            QCoreApplication::processEvents();
            client.IdleAction(ProgramClockMS());
        }
        if (!client.Identified()) {
            State.SkipWithError("the client did not connect");
            break;
        }
        manager.SetPlayPosition(std::max<int64_t>(0, serverPos() - 3000 * 10000));
        manager.SetStatus(msPlaying);
        if (manager.Status() != msPlaying) {
            State.SkipWithError("the client's media manager does not play");
            break;
        }

        const auto step = [&] {
            FollowServerNs += 1'000'000;
            QCoreApplication::processEvents();
            client.IdleAction(ProgramClockMS());
            // An outstanding request is answered within the same simulated
            // millisecond (the loopback round trip counts as no time).
            QElapsedTimer wait;
            wait.start();
            while (client.UpdateCompleteStatusTimeInProgress && wait.elapsed() < 2000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        };
        const auto differenceMS = [&] { return double(manager.GetPlayPosition() - serverPos()) / 10000.0; };

        int64_t convergeMS = 0;
        while (std::abs(differenceMS()) > 1.0 && convergeMS < 120000) {
            step();
            ++convergeMS;
        }
        std::vector<double> samples;
        for (int ms = 0; ms < 60000; ++ms) {
            step();
            if (ms % 10 == 0)
                samples.push_back(std::abs(differenceMS()));
        }
        std::sort(samples.begin(), samples.end());
        State.counters["converge_ms"] = double(convergeMS);
        State.counters["max_diff_ms"] = samples.back();
        State.counters["p99_diff_ms"] = samples[size_t(double(samples.size() - 1) * 0.99)];
        client.SetEnabled(false);
        client.DeInitialize();
        SetMediaManagerHost(nullptr);
    }
    SetCounterSourceForTesting(nullptr);
}
BENCHMARK(BM_ClientFollowsServer)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
