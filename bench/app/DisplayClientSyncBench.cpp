// A display client playing in step with its show server: the program's
// executable started twice, each in a home of its own, one as the server
// (bound to 127.0.0.2) with a show of one generated clip, one as a display
// client with an empty download folder. Once the client has fetched and
// opened the show, the server plays it (".START" from a browser) for 60 s.
// Both web servers' "Playposition_long" channels are watched; each client
// value is paired with the server's position at the same receive time
// (interpolated between the server's neighbouring values); each value is
// stamped when it arrives. Reported: the
// median and 95th percentile of |client - server| in ms, the number of
// pairs, and beside them the median round trip of one byte over a loopback
// TCP connection measured in the same run and how unevenly each program's
// own positions arrive (its jitter). Goal: median |offset| <= 1 ms.
//
// MARLITH_BENCH_QUICK plays 5 s instead of 60 s.

#include "core/Globale_Definitionen_Texts.h"
#include "network/shownet/KTR_LAN_Client.h"
#include "network/shownet/KTR_LAN_Server.h"
#include "control/KTR_WebServer.h"
#include "support/ProgramHarness.h"
#include "support/ProgramProcess.h"
#include "support/TestEnv.h"
#include "support/WavFile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace marlith;
using test::TProgramProcess;
using test::TWebChannelWatch;

constexpr int64_t Second = 10000000; // 100-ns units

int PlaySeconds() { return std::getenv("MARLITH_BENCH_QUICK") ? 5 : 60; }

double Percentile(std::vector<double> Values, double P) {
    if (Values.empty())
        return -1;
    std::sort(Values.begin(), Values.end());
    const size_t i = std::min(Values.size() - 1, size_t(P * double(Values.size() - 1) + 0.5));
    return Values[i];
}

// The median round trip in ms of one byte over a loopback TCP connection
// (an echo thread on the other end); -1 when the connection failed.
double LoopbackRoundTripMS(int Rounds) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
        ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (listener >= 0)
            ::close(listener);
        return -1;
    }
    std::thread echo([listener] {
        const int peer = ::accept(listener, nullptr, nullptr);
        if (peer < 0)
            return;
        const int one = 1;
        ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        char c = 0;
        while (::recv(peer, &c, 1, 0) == 1 && ::send(peer, &c, 1, 0) == 1) {
        }
        ::close(peer);
    });
    std::vector<double> trips;
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0) {
        const int one = 1;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        char c = 'x';
        for (int i = 0; i < Rounds; ++i) {
            QElapsedTimer t;
            t.start();
            if (::send(s, &c, 1, 0) != 1 || ::recv(s, &c, 1, 0) != 1)
                break;
            trips.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    if (s >= 0)
        ::close(s);
    ::shutdown(listener, SHUT_RDWR);
    echo.join();
    ::close(listener);
    return Percentile(trips, 0.5);
}

// A position text of the channel in ms; false when it is none.
bool PositionMS(const QString& Text, double& MS) {
    int64_t value = 0;
    if (Text.isEmpty() || !TimeTextToValue(value, 1000, Text, false))
        return false;
    MS = double(value);
    return true;
}

// The server's position at each client value's receive time, interpolated
// between the server's values around it: client - server in ms.
std::vector<double> PairedOffsets(const std::vector<TWebChannelWatch::TValue>& Server,
                                  const std::vector<TWebChannelWatch::TValue>& Client) {
    struct TPoint {
        int64_t Ns;
        double MS;
    };
    std::vector<TPoint> server;
    for (const auto& v : Server) {
        double ms = 0;
        if (PositionMS(v.Text, ms))
            server.push_back({v.ReceivedNs, ms});
    }
    std::vector<double> offsets;
    size_t j = 0;
    for (const auto& v : Client) {
        double ms = 0;
        if (!PositionMS(v.Text, ms))
            continue;
        while (j + 1 < server.size() && server[j + 1].Ns < v.ReceivedNs)
            ++j;
        if (j + 1 >= server.size() || server[j].Ns > v.ReceivedNs)
            continue;
        const TPoint& a = server[j];
        const TPoint& b = server[j + 1];
        // Only while the server moved on steadily between the two values
        // (a jump or a stop in between says nothing about the client).
        if (b.MS < a.MS || b.MS - a.MS > 1.5 * double(b.Ns - a.Ns) / 1e6 + 50)
            continue;
        const double f = b.Ns > a.Ns ? double(v.ReceivedNs - a.Ns) / double(b.Ns - a.Ns) : 0;
        offsets.push_back(ms - (a.MS + f * (b.MS - a.MS)));
    }
    return offsets;
}

// Runs the event loop for MS, handling each socket's data when it comes.
void ReceiveFor(int MS) {
    QEventLoop loop;
    QTimer::singleShot(MS, &loop, &QEventLoop::quit);
    loop.exec();
}

// How unevenly one program's positions arrive: each value against the
// straight line between its neighbours (by receive time), the median of
// |difference| in ms. Part of every offset above comes from this.
double MedianJitterMS(const std::vector<TWebChannelWatch::TValue>& Values) {
    std::vector<std::pair<int64_t, double>> points;
    for (const auto& v : Values) {
        double ms = 0;
        if (PositionMS(v.Text, ms))
            points.push_back({v.ReceivedNs, ms});
    }
    std::vector<double> residuals;
    for (size_t i = 1; i + 1 < points.size(); ++i) {
        const auto& [an, am] = points[i - 1];
        const auto& [bn, bm] = points[i + 1];
        // Only where the show moved on steadily around the value.
        if (bn <= an || bm < am || bm - am > 1.5 * double(bn - an) / 1e6 + 50)
            continue;
        const double f = double(points[i].first - an) / double(bn - an);
        residuals.push_back(std::abs(points[i].second - (am + f * (bm - am))));
    }
    return Percentile(residuals, 0.5);
}

// A program of the bench with its web server on loopback; Extra: its show
// network settings.
bool StartProgram(TProgramProcess& P, uint16_t WebPort, std::vector<TProgramProcess::TSetting> Extra,
                  const QStringList& Args, TWebChannelWatch& Web, QString& Error) {
    const QString web = QString::fromLatin1(KTRWebServerSection);
    Extra.push_back({web, QStringLiteral("Enabled"), QStringLiteral("1")});
    Extra.push_back({web, QStringLiteral("Port"), QString::number(WebPort)});
    Extra.push_back({web, QStringLiteral("ListenAddress"), QStringLiteral("127.0.0.1")});
    if (!P.WriteSettings(Extra, Error) || !P.Start(Args, Error))
        return false;
    const QStringList channels{QStringLiteral("ProjectName"), QStringLiteral("PlaybackStatus"),
                               QStringLiteral("Playposition_long")};
    for (int attempt = 0; attempt < 60 && P.Running(); ++attempt) {
        if (Web.Open(QStringLiteral("127.0.0.1"), WebPort, channels, Error, 2000))
            return true;
        QThread::msleep(500);
    }
    return false;
}

void BM_DisplayClientPlaySync(benchmark::State& State) {
    for (auto _ : State) {
        QTemporaryDir root(QDir::tempPath() + QStringLiteral("/marlith-sync-XXXXXX"));
        const QString shows = root.path() + QStringLiteral("/server/shows");
        QDir().mkpath(shows);
        const QString clip = shows + QStringLiteral("/tone.wav");
        QByteArray samples(44100 * 4 * 2, '\0');
        for (qsizetype i = 0; i < samples.size(); ++i)
            samples[i] = char((i * 37) & 0x3F);
        const QString project = shows + QStringLiteral("/Sync Show.KTR_Project_Quovanta_Veldt");
        if (!test::WriteWavFile(clip, samples, 2, 44100, 16) ||
            !test::TProgramHarness::WriteProjectFile(project, int64_t(PlaySeconds() + 70) * Second,
                                                     {{QStringLiteral("TWaveSpurControl"), 80}},
                                                     {test::TProgramHarness::WaveClipCommand(clip, 0, Second)})) {
            State.SkipWithError("cannot write the show");
            return;
        }
        const QHostAddress serverAddress(QStringLiteral("127.0.0.2"));
        const uint16_t port = test::FreeTcpPorts(serverAddress, 3);
        const uint16_t serverWebPort = test::FreeTcpPorts(QHostAddress::LocalHost);
        TProgramProcess server(QStringLiteral(MARLITH2_EXE), root.path() + QStringLiteral("/server"));
        TWebChannelWatch serverWeb;
        QString error;
        const QString s = QString::fromLatin1(KTRLANServerSettingsSection);
        if (!port || !StartProgram(server, serverWebPort,
                                   {{s, QStringLiteral("Enabled"), QStringLiteral("1")},
                                    {s, QStringLiteral("BindAddress"), serverAddress.toString()},
                                    {s, QStringLiteral("Port"), QString::number(port)},
                                    {s, QStringLiteral("NETEditing"), QStringLiteral("1")},
                                    {s, QStringLiteral("TrustSelfJoinedClients"), QStringLiteral("1")}},
                                   {project}, serverWeb, error)) {
            State.SkipWithError(("server: " + error).toStdString().c_str());
            return;
        }
        const uint16_t clientWebPort = test::FreeTcpPorts(QHostAddress::LocalHost);
        TProgramProcess client(QStringLiteral(MARLITH2_EXE), root.path() + QStringLiteral("/client"));
        const QString downloads = client.Home() + QStringLiteral("/downloads");
        QDir().mkpath(downloads);
        TWebChannelWatch clientWeb;
        const QString c = QString::fromLatin1(KTRLANClientSettingsSection);
        if (!StartProgram(client, clientWebPort,
                          {{c, QStringLiteral("Enabled"), QStringLiteral("1")},
                           {c, QStringLiteral("Host"), serverAddress.toString()},
                           {c, QStringLiteral("Port"), QString::number(port)},
                           {QStringLiteral("Global Settings"), QStringLiteral("Path_ClientProjects"), downloads}},
                          {}, clientWeb, error)) {
            State.SkipWithError(("client: " + error).toStdString().c_str());
            return;
        }
        const QString bare = QFileInfo(project).completeBaseName();
        if (!test::WaitFor([&] { return clientWeb.Last(QStringLiteral("ProjectName")).contains(bare); }, 120000)) {
            State.SkipWithError("the client did not open the server's show");
            return;
        }
        // The client settles on the show before the server plays.
        test::WaitFor([] { return false; }, 3000);
        serverWeb.SendMessage(QStringLiteral(".START"));
        QElapsedTimer played;
        played.start();
        // Each value is stamped as it arrives: an event loop that waits for
        // the sockets, not a poll every few milliseconds that would stamp a
        // whole batch of values with one time.
        ReceiveFor(PlaySeconds() * 1000);
        const double elapsed = double(played.nsecsElapsed()) / 1e9;
        serverWeb.SendMessage(QStringLiteral(".STOP"));
        test::WaitFor([] { return false; }, 500);

        std::vector<double> offsets = PairedOffsets(serverWeb.Values(QStringLiteral("Playposition_long")),
                                                    clientWeb.Values(QStringLiteral("Playposition_long")));
        // The first seconds are the client catching up with the start.
        const size_t settle = std::min(offsets.size(), size_t(offsets.size() / 10));
        std::vector<double> steady(offsets.begin() + std::ptrdiff_t(settle), offsets.end());
        std::vector<double> magnitudes;
        for (double o : steady)
            magnitudes.push_back(std::abs(o));
        State.SetIterationTime(elapsed);
        State.counters["median_abs_offset_ms"] = Percentile(magnitudes, 0.5);
        State.counters["p95_abs_offset_ms"] = Percentile(magnitudes, 0.95);
        State.counters["median_offset_ms"] = Percentile(steady, 0.5);
        State.counters["pairs"] = double(steady.size());
        State.counters["loopback_rtt_ms"] = LoopbackRoundTripMS(1000);
        State.counters["server_jitter_ms"] = MedianJitterMS(serverWeb.Values(QStringLiteral("Playposition_long")));
        State.counters["client_jitter_ms"] = MedianJitterMS(clientWeb.Values(QStringLiteral("Playposition_long")));
        State.counters["goal_max_median_abs_offset_ms"] = 1;
        clientWeb.Close();
        serverWeb.Close();
        client.Stop();
        server.Stop();
    }
}
BENCHMARK(BM_DisplayClientPlaySync)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    // The programs run offscreen unless the caller chose a display.
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
