#pragma once

#include <QString>
#include <atomic>
#include <memory>

class QLockFile;
class QLocalServer;

namespace marlith::os {

// The process-wide "this program is running" lock. A lock file in the
// runtime folder held for the life of the first instance; a lock left behind
// by a killed instance is recognised by its dead process id and taken over.
class TInstanceLock {
public:
    enum class TResult { Acquired, HeldByOther, Failed };

    explicit TInstanceLock(const QString& Name);
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    // Tries for at most TimeOutMS milliseconds.
    TResult TryAcquire(int TimeOutMS);
    void Release();
    bool IsHeld() const { return FHeld; }
    QString FileName() const { return FFileName; }
    // Text of the last failure (empty after success or HeldByOther).
    QString ErrorText() const { return FErrorText; }

private:
    QString FFileName;
    QString FErrorText;
    std::unique_ptr<QLockFile> FLock;
    bool FHeld = false;
};

// A named, manual-reset event across the processes of one user. The running
// instance listens; any process may signal it. The listener polls it without
// waiting and resets it when done.
class TCrossProcessEvent {
public:
    explicit TCrossProcessEvent(const QString& Name);
    ~TCrossProcessEvent();
    TCrossProcessEvent(const TCrossProcessEvent&) = delete;
    TCrossProcessEvent& operator=(const TCrossProcessEvent&) = delete;

    // Starts accepting signals from other processes. Needs the Qt event loop
    // of the calling thread to deliver them. Removes a stale socket left by a
    // killed owner (the caller holds the instance lock).
    bool Listen();
    bool IsListening() const;

    // Signals the event: directly when this process listens, otherwise by
    // connecting to the listener (false when nobody listens).
    bool Signal();
    bool IsSignalled() const { return FSignalled.load(); }
    void Reset() { FSignalled.store(false); }

    QString SocketPath() const { return FSocketPath; }

private:
    QString FSocketPath;
    std::unique_ptr<QLocalServer> FServer;
    std::atomic<bool> FSignalled{false};
};

} // namespace marlith::os
