#include "platform/os/SystemClock.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace marlith {

namespace {

QString SystemClockErrnoText(int Error) {
    return QString::fromLocal8Bit(std::strerror(Error));
}

TSystemClockSetter* InstalledSystemClockSetter = nullptr;

} // namespace

bool TRealSystemClockSetter::EnableSetTimePrivilege(QString& Reason) {
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) {
        Reason = QStringLiteral("capget failed: ") + SystemClockErrnoText(errno);
        return false;
    }
    const unsigned bit = CAP_SYS_TIME;
    const uint32_t mask = 1u << (bit % 32);
    if (!(data[bit / 32].effective & mask)) {
        Reason = QStringLiteral("the process lacks CAP_SYS_TIME");
        return false;
    }
    return true;
}

bool TRealSystemClockSetter::SetSystemTime(const QDateTime& Value, QString& Reason) {
    if (!Value.isValid()) {
        Reason = QStringLiteral("invalid date-time");
        return false;
    }
    const qint64 ms = Value.toMSecsSinceEpoch();
    timespec ts{};
    ts.tv_sec = time_t(ms / 1000);
    ts.tv_nsec = long((ms % 1000) * 1'000'000);
    if (::clock_settime(CLOCK_REALTIME, &ts) != 0) {
        Reason = SystemClockErrnoText(errno);
        return false;
    }
    return true;
}

TSystemClockSetter& SystemClockSetter() {
    static TRealSystemClockSetter real;
    return InstalledSystemClockSetter ? *InstalledSystemClockSetter : real;
}

TSystemClockSetter* SetSystemClockSetter(TSystemClockSetter* Setter) {
    TSystemClockSetter* previous = InstalledSystemClockSetter;
    InstalledSystemClockSetter = Setter;
    return previous;
}

} // namespace marlith
