#include "platform/os/ThreadUtils.h"

#include <QString>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace marlith::os {

void SetCurrentThreadName(const QString& Name) {
    QByteArray utf8 = Name.toUtf8();
    // pthread_setname_np refuses names longer than 15 bytes: keep the start.
    if (utf8.size() > 15)
        utf8.truncate(15);
    pthread_setname_np(pthread_self(), utf8.constData());
}

// A thread's kernel id never changes, so it is asked for once per thread:
// log lines carry it and a system call per line is a measurable cost.
int64_t CurrentThreadId() {
    thread_local const int64_t Id = static_cast<int64_t>(::syscall(SYS_gettid));
    return Id;
}

bool SetCurrentThreadNice(int Nice) {
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(CurrentThreadId()), Nice) == 0;
}

} // namespace marlith::os
