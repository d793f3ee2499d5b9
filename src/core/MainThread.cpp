#include "core/MainThread.h"

#include "core/MainThreadWaker.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

namespace marlith {

namespace {
std::atomic<std::thread::id> MainThreadId{};

// Procedures handed to the main thread, oldest first. They travel here under
// the lock; the wake posted for each carries nothing.
std::mutex HandedOverLock;
std::deque<std::function<void()>> HandedOver;
std::atomic<TMainThreadWaker*> HandedOverWaker{nullptr};

// One wake runs one procedure, so each runs where its own wake stands among
// the loop's other events, in the order of the calls.
void RunOldestHandedOver() {
    std::function<void()> proc;
    {
        std::lock_guard guard(HandedOverLock);
        if (HandedOver.empty())
            return;
        proc = std::move(HandedOver.front());
        HandedOver.pop_front();
    }
    proc();
}
} // namespace

void RegisterMainThread() {
    MainThreadId.store(std::this_thread::get_id());
    // Belongs to the main thread and stays for the process's life: wakes
    // still waiting when the loop ends are dropped with it.
    static TMainThreadWaker* const waker = new TMainThreadWaker(&RunOldestHandedOver);
    HandedOverWaker.store(waker, std::memory_order_release);
}

bool IsMainThread() {
    return std::this_thread::get_id() == MainThreadId.load();
}

void RunOnMainThread(std::function<void()> Proc) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        if (IsMainThread())
            Proc();
        return;
    }
    TMainThreadWaker* waker = HandedOverWaker.load(std::memory_order_acquire);
    if (!waker) {
        // No main thread registered: the application object's loop runs it.
        QMetaObject::invokeMethod(app, std::move(Proc), Qt::QueuedConnection);
        return;
    }
    {
        std::lock_guard guard(HandedOverLock);
        HandedOver.push_back(std::move(Proc));
    }
    waker->Wake();
}

} // namespace marlith
