#include "platform/os/ProcessPriority.h"

#include <QDir>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace marlith::os {

namespace {

bool ProcessPriorityReadNice(id_t Tid, int& Nice) {
    errno = 0;
    const int value = ::getpriority(PRIO_PROCESS, Tid);
    if (value == -1 && errno != 0)
        return false;
    Nice = value;
    return true;
}

} // namespace

int ProcessNice() {
    int nice = 0;
    ProcessPriorityReadNice(static_cast<id_t>(::getpid()), nice);
    return nice;
}

bool SetProcessNice(int Nice) {
    Nice = std::clamp(Nice, -20, 19);
    const int delta = Nice - ProcessNice();
    if (delta == 0)
        return true;
    const QStringList tasks =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::vector<std::pair<id_t, int>> moved; // thread, nice before
    bool ok = true;
    for (const QString& task : tasks) {
        bool isNumber = false;
        const id_t tid = static_cast<id_t>(task.toLong(&isNumber));
        int before = 0;
        if (!isNumber || !ProcessPriorityReadNice(tid, before))
            continue; // the thread ended meanwhile
        if (::setpriority(PRIO_PROCESS, tid, std::clamp(before + delta, -20, 19)) != 0) {
            if (errno == ESRCH)
                continue;
            ok = false;
            break;
        }
        moved.emplace_back(tid, before);
    }
    if (!ok)
        for (const auto& [tid, before] : moved)
            ::setpriority(PRIO_PROCESS, tid, before);
    return ok;
}

} // namespace marlith::os
