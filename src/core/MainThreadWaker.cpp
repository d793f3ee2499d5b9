#include "core/MainThreadWaker.h"

#include <QMetaObject>

namespace marlith {

TMainThreadWaker::TMainThreadWaker(std::function<void()> Proc) : FProc(std::move(Proc)) {}

void TMainThreadWaker::Wake() {
    // Invoked by name: the posted call is Qt's own and takes no arguments, so
    // nothing written on this thread is read by the owning thread through it.
    QMetaObject::invokeMethod(this, "RunWoken", Qt::QueuedConnection);
}

void TMainThreadWaker::RunWoken() {
    if (FProc)
        FProc();
}

} // namespace marlith
