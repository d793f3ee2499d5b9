/*
 * Gives the window tests a clock that moves only when a test moves it, free ports, socat processes
 * as network peers and a fixture with a fresh commands manager. SetUp puts the clock in place and
 * gives a few commands handlers that append to Calls; a test then lets socat send, pumps events
 * with WaitFor until a result shows, and compares. Two times are in use: the program sees ClockNs,
 * while the waits of the tests are limited by real time, since the program clock may stand still.
 */
#pragma once

// What the TCP/IP window tests share: a program clock the test moves, an own
// remote-commands manager whose commands record what they receive, and peers
// played by socat on 127.0.0.1.

#include "control/ZRL_RemoteCommands_InputsPreset.h"
#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/GlobalRegistry_Manager.h"
#include "core/Global_Settings.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "core/HighPerformanceTimer.h"
#include "core/ZRLIniFile.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include <signal.h>

namespace marlith::tcpiptest {

// Counts nanoseconds: Advance multiplies its milliseconds by 1'000'000. It is atomic so that the
// counter can also be read from another thread.
inline std::atomic<int64_t> ClockNs{0};
inline int64_t ClockCounter() {
    return ClockNs.load();
}

// A port nobody listens on right now.
inline uint16_t FreePort() {
    QTcpServer s;
    s.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    return s.serverPort();
}

// Count different ports nobody listens on right now.
inline QList<uint16_t> FreePorts(int Count) {
    // The probes stay open until the function returns. If each were closed before the next one
    // asks, the system could give the same port twice.
    std::vector<std::unique_ptr<QTcpServer>> held;
    QList<uint16_t> ports;
    for (int i = 0; i < Count; ++i) {
        held.push_back(std::make_unique<QTcpServer>());
        held.back()->listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        ports.append(held.back()->serverPort());
    }
    return ports;
}

// socat relaying its standard input and output to one TCP peer.
class TSocatPeer {
public:
    // Args: the socat address, such as "TCP:127.0.0.1:5000" or
    // "TCP-LISTEN:5000,bind=127.0.0.1,reuseaddr".
    explicit TSocatPeer(const QString& Address) {
        P.setProgram(QStringLiteral("socat"));
        // The doubled -d makes socat write its notices to standard error; WaitListening needs the
        // one that says it is listening.
        P.setArguments({QStringLiteral("-d"), QStringLiteral("-d"), QStringLiteral("-"), Address});
        P.start();
        Started = P.waitForStarted(5000);
    }
    ~TSocatPeer() { Stop(); }
    void Stop() {
        // A test may call Stop before the destructor does; the second call then finds the process
        // ended and does nothing. SIGTERM lets socat end in order, and kill follows if it is still
        // there after 5 s.
        if (P.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(P.processId()), SIGTERM);
            if (!P.waitForFinished(5000))
                P.kill();
            P.waitForFinished(5000);
        }
    }
    void Write(const QByteArray& Data) {
        P.write(Data);
        P.waitForBytesWritten(5000);
    }
    // A listening socat reports when it listens.
    bool WaitListening() {
        QElapsedTimer t;
        t.start();
        while (!Log.contains("listening on")) {
            // waitForReadyRead is false both after 100 ms without data and when socat has ended.
            // Only false together with a stopped process gives up early, as when the port is
            // taken.
            if (t.elapsed() > marlith::test::ScaledTimeOutMS(5000) || (!P.waitForReadyRead(100) && P.state() == QProcess::NotRunning))
                return false;
            Log += P.readAllStandardError();
        }
        return true;
    }
    QByteArray Log;
    QByteArray Received;
    // Collects what arrived.
    void Poll() { Received += P.readAllStandardOutput(); }
    QProcess P;
    bool Started = false;
};

class TCPIPWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty())
            GTEST_SKIP() << "socat is not installed";
        EnsureProgramClock();
        // Read from the real counter before the source is switched, and set 1 s ahead of it, so
        // that the program clock does not jump back when this value takes over.
        ClockNs = THighPerformanceTimer::ReadCounter() + 1'000'000'000LL;
        SetCounterSourceForTesting(&ClockCounter);
        ApplicationInactive.store(false);
        ToolWindowsLocked = false;
        EnsureGlobalRegistryManager();
        GlobalSettings_GetIniFile()->EraseSection(QLatin1String(RemoteCommandsSettingsSection));
        QDir(Path_InputPresets()).removeRecursively();
        QDir().mkpath(Path_InputPresets());
        M = std::make_unique<TZRL_RemoteCommands_Manager>();
        // The handlers record instead of acting and report success. .START gives the entry
        // ".START|.START": the command's base string, then the text. They write to this fixture's
        // Calls, so M must not run commands once the fixture is gone.
        for (const char* k : {".START", ".STOP", ".SYS_EXECUTE=", ".PLAY_ID="})
            M->SetCommandHandler(QString::fromLatin1(k), [this](TZRL_RemoteCommand_CustomCommand& Cmd,
                                                                const QString& Text) {
                Calls.append(Cmd.CommandBaseString() + QLatin1Char('|') + Text);
                return true;
            });
    }
    void TearDown() override {
        SetCounterSourceForTesting(nullptr);
    }
    void Advance(int64_t MS) { ClockNs += MS * 1'000'000; }
    int64_t Now() { return ProgramClockMS(); }
    // Pumps events (and idle passes through Idle) until Done or 5 s passed.
    bool WaitFor(const std::function<bool()>& Done, const std::function<void()>& Idle = {}) {
        QElapsedTimer t;
        t.start();
        while (!Done()) {
            if (t.elapsed() > marlith::test::ScaledTimeOutMS(5000))
                return false;
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            if (Idle)
                Idle();
        }
        return true;
    }
    TZRL_RemoteCommand_InputsPreset* Preset(const QString& Name, const QString& Input, const QString& Command) {
        TZRL_RemoteCommand_InputsPreset* p = M->FindOrAddInputPreset(Name, true, nullptr);
        TZRL_RemoteCommand_Input* in = p->AddInput();
        in->SetInputString(Input);
        in->SetOutputCommand(Command);
        return p;
    }

    std::unique_ptr<TZRL_RemoteCommands_Manager> M;
    QStringList Calls;
};

} // namespace marlith::tcpiptest
