#include "core/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <thread>

namespace marlith {

namespace {
std::atomic<std::thread::id> MainThreadId{};
}

void RegisterMainThread() { MainThreadId.store(std::this_thread::get_id()); }

bool IsMainThread() { return std::this_thread::get_id() == MainThreadId.load(); }

void RunOnMainThread(std::function<void()> Proc) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        if (IsMainThread())
            Proc();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(Proc), Qt::QueuedConnection);
}

} // namespace marlith
