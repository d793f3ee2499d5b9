#pragma once

// The program's own executable run as a separate process in a home folder
// of its own (its settings, logs, lock and download folders apart from the
// caller's), and a browser on a program's web server that keeps every value
// its channels publish with the moment it arrived.

#include "support/StartedProgram.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QWebSocket>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace marlith::test {

// A TCP port on Address that is free now, and whose Count - 1 following
// ports are free too; 0 when none was found.
uint16_t FreeTcpPorts(const QHostAddress& Address, int Count = 1);

// Connects Peer to a started program's TCP/IP server on the loopback
// address, trying again until the server listens; false after TimeOutMS.
bool ConnectToProgramServer(QTcpSocket& Peer, uint16_t Port, int TimeOutMS = 30000);

class TProgramProcess {
public:
    // Executable: the program's binary; Home: the folder that becomes its
    // HOME (made when missing).
    TProgramProcess(QString Executable, QString Home);
    ~TProgramProcess();
    TProgramProcess(const TProgramProcess&) = delete;
    TProgramProcess& operator=(const TProgramProcess&) = delete;

    // Settings the program reads at its start: Section, Key, Value. Written
    // into its settings file before Start.
    struct TSetting {
        QString Section, Key, Value;
    };
    bool WriteSettings(const std::vector<TSetting>& Settings, QString& Error);

    // Starts the program with Args (files to open); false with Error when it
    // did not start.
    bool Start(const QStringList& Args, QString& Error);
    // Ends it as the system does (SIGTERM), then kills it when it has not
    // ended within TimeOutMS. True when it ended by itself. How it ended is
    // checked (a crash, an exit code other than 0, a sanitizer report fail
    // the test), here or when the object goes.
    bool Stop(int TimeOutMS = 30000);
    // Kills it at once (SIGKILL), as a crash or an operator's kill -9 ends
    // it: no shutdown, nothing written on the way out (its sanitizer
    // reports are still checked).
    void Kill();
    bool Running() const;
    // Its process id while it runs (0 otherwise).
    qint64 ProcessId() const { return FProcess.processId(); }
    // The exit code once it ended by itself; -1 while it runs or after a
    // crash.
    int ExitCode() const;

    QString Home() const { return FHome; }
    QString SettingsFile() const;
    // The program's log (UTF-16LE) as text.
    QString LogText() const;

private:
    QString FExecutable;
    QString FHome;
    TStartedProgram FProcess;
};

// A browser on a program's web server: subscribes to channels and keeps
// every published value with its receive time (nanoseconds on the
// monotonic clock).
class TWebChannelWatch {
public:
    struct TValue {
        QString Text;
        int64_t ReceivedNs = 0;
    };

    // Opens ws://Host:Port/ and subscribes to Channels; false with Error
    // when the connection or a subscription was not answered in TimeOutMS,
    // or the server refused a subscription (it offers its channels only
    // after its first publish pass).
    bool Open(const QString& Host, uint16_t Port, const QStringList& Channels, QString& Error,
              int TimeOutMS = 10000);
    void Close();
    // Sends Text as a browser message (a remote command to the program).
    void SendMessage(const QString& Text);

    const std::vector<TValue>& Values(const QString& Channel) const;
    // The newest value of Channel; empty when none came yet.
    QString Last(const QString& Channel) const;
    bool Received(const QString& Channel, const QString& Text) const;

private:
    std::unique_ptr<QWebSocket> FSocket;
    std::map<QString, std::vector<TValue>> FValues;
    int FAnswers = 0;
    int FNextId = 1;
    // The error texts of the answers, by the call's id.
    std::map<int, QString> FRefused;
};

} // namespace marlith::test
