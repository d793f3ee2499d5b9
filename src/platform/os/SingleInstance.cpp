#include "platform/os/SingleInstance.h"

#include "platform/os/SystemInfo.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace marlith::os {

TInstanceLock::TInstanceLock(const QString& Name)
    : FFileName(RuntimeFolder() + QLatin1Char('/') + Name + QStringLiteral(".lock")) {}

TInstanceLock::~TInstanceLock() { Release(); }

TInstanceLock::TResult TInstanceLock::TryAcquire(int TimeOutMS) {
    if (FHeld)
        return TResult::Acquired;
    FErrorText.clear();
    FLock = std::make_unique<QLockFile>(FFileName);
    // Staleness is decided by the owner's process id only, never by age: the
    // program runs for days and its lock must not expire.
    FLock->setStaleLockTime(0);
    if (FLock->tryLock(TimeOutMS)) {
        FHeld = true;
        return TResult::Acquired;
    }
    switch (FLock->error()) {
    case QLockFile::LockFailedError:
        FLock.reset();
        return TResult::HeldByOther;
    case QLockFile::PermissionError:
        FErrorText = QStringLiteral("no permission to create the lock file ") + FFileName;
        break;
    default:
        FErrorText = QStringLiteral("could not create the lock file ") + FFileName;
        break;
    }
    FLock.reset();
    return TResult::Failed;
}

void TInstanceLock::Release() {
    if (FLock && FHeld)
        FLock->unlock();
    FLock.reset();
    FHeld = false;
}

TCrossProcessEvent::TCrossProcessEvent(const QString& Name)
    : FSocketPath(RuntimeFolder() + QLatin1Char('/') + Name) {}

TCrossProcessEvent::~TCrossProcessEvent() {
    if (FServer)
        FServer->close();
}

bool TCrossProcessEvent::Listen() {
    if (FServer && FServer->isListening())
        return true;
    FServer = std::make_unique<QLocalServer>();
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(FSocketPath);
    if (!FServer->listen(FSocketPath)) {
        FServer.reset();
        return false;
    }
    QObject::connect(FServer.get(), &QLocalServer::newConnection, FServer.get(), [this] {
        while (QLocalSocket* s = FServer->nextPendingConnection()) {
            // Any byte counts as a signal; the connection carries nothing else.
            QObject::connect(s, &QLocalSocket::readyRead, s, [this, s] {
                if (!s->readAll().isEmpty())
                    FSignalled.store(true);
            });
            QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            if (s->bytesAvailable() > 0 && !s->readAll().isEmpty())
                FSignalled.store(true);
        }
    });
    return true;
}

bool TCrossProcessEvent::IsListening() const { return FServer && FServer->isListening(); }

bool TCrossProcessEvent::Signal() {
    if (IsListening()) {
        FSignalled.store(true);
        return true;
    }
    QLocalSocket socket;
    socket.connectToServer(FSocketPath);
    if (!socket.waitForConnected(2000))
        return false;
    socket.write("S", 1);
    const bool ok = socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(1000);
    return ok;
}

} // namespace marlith::os
