/*
 * Gives a test process its private folders, waits that stretch with the machine's load, text file
 * readers and a filter scan shared between test processes. UsePrivateHome works through
 * environment variables, so it has to run before code that reads them, and started processes
 * inherit them. WaitFor takes its bound from ScaledTimeOutMS, which multiplies by WaitScale.
 * SeedFilterScan and KeepFilterScan meet in one cache folder whose name both compute the same way.
 */
#include "support/TestEnv.h"
#include "support/SanitizerBuild.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sched.h>

namespace marlith::test {

QString TestHome() { return qEnvironmentVariable("HOME"); }

void UsePrivateHome(const QString& Home) {
    for (const char* sub : {"/config", "/data", "/state", "/runtime", "/Documents"})
        QDir().mkpath(Home + QLatin1String(sub));
    // A runtime folder open to others breaks the XDG rules, and Qt complains about it, so only the
    // owner gets access.
    QFile::setPermissions(Home + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const auto set = [](const char* Name, const QString& Value) { ::setenv(Name, Value.toLocal8Bit().constData(), 1); };
    set("HOME", Home);
    set("XDG_CONFIG_HOME", Home + QStringLiteral("/config"));
    set("XDG_DATA_HOME", Home + QStringLiteral("/data"));
    set("XDG_STATE_HOME", Home + QStringLiteral("/state"));
    set("XDG_RUNTIME_DIR", Home + QStringLiteral("/runtime"));
    set("XDG_DOCUMENTS_DIR", Home + QStringLiteral("/Documents"));
    // A cache folder set from outside stays, since a kept filter scan can only serve other test
    // processes from a place they share.
    if (!std::getenv("XDG_CACHE_HOME"))
        set("XDG_CACHE_HOME", Home + QStringLiteral("/cache"));
}

// With a load of 5.2 on two allowed cores, 2.6 rounds up to 3; a sanitizer factor of 2 then gives
// 6. An unreadable load file leaves the load at 0, which the clamp raises to 1.
int WaitScale() {
    double load = 0;
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (loadavg.open(QIODevice::ReadOnly))
        load = QString::fromLatin1(loadavg.readLine()).section(QLatin1Char(' '), 0, 0).toDouble();
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? std::max(1, CPU_COUNT(&allowed)) : 1;
    const int perCore = std::clamp(int(std::ceil(load / cores)), 1, 4);
    return SanitizerWaitFactor() * perCore;
}

int ScaledTimeOutMS(int TimeOutMS) {
    // The product is made in 64 bits and capped, so a huge time-out cannot overflow into a
    // negative one.
    return int(std::min<int64_t>(int64_t(TimeOutMS) * WaitScale(), INT32_MAX));
}

bool WaitFor(const std::function<bool()>& Condition, int TimeOutMS) {
    TimeOutMS = ScaledTimeOutMS(TimeOutMS);
    QElapsedTimer timer;
    timer.start();
    while (!Condition()) {
        // The condition is asked once more after the time is up, because it may have come true
        // during the last sleep.
        if (timer.elapsed() > TimeOutMS)
            return Condition();
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

void RunEventsFor(int MS) {
    // Only the sanitizer's slowness counts here, not the load: this time is always spent in full.
    MS = SanitizerScaledMS(MS);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < MS) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

QString ReadUtf16File(const QString& FileName) {
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = f.readAll();
    // The size is halved because fromUtf16 counts 16-bit units; an odd last byte is dropped.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
}

namespace {

// The files the program's filter scan writes into its configuration folder.
constexpr const char* FilterScanFiles[] = {"CurrentFilters.txt", "CurrentSources.txt", "CurrentSplitters.txt",
                                           "Unused_Codecs.txt"};

// The kept scan, named after the plugin registry it was made with (the
// registry file changes whenever a plugin is added or updated).
QString KeptFilterScanFolder() {
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty())
        cache = TestHome() + QStringLiteral("/cache");
    const QFileInfo registry(qEnvironmentVariable("GST_REGISTRY"));
    const QString stamp = registry.exists() ? QString::number(registry.size()) + QLatin1Char('-') +
                                                  QString::number(registry.lastModified().toMSecsSinceEpoch())
                                            : QStringLiteral("default");
    return cache + QStringLiteral("/marlith-filter-scan-") + stamp;
}

} // namespace

bool SeedFilterScan(const QString& ConfigurationFolder) {
    const QString kept = KeptFilterScanFolder();
    bool anyThere = false;
    for (const char* name : FilterScanFiles)
        anyThere = anyThere || QFileInfo::exists(ConfigurationFolder + QLatin1Char('/') + QLatin1String(name));
    if (anyThere)
        return false;
    // This one file stands for the whole set, because KeepFilterScan puts the folder in place only
    // when complete.
    if (!QFileInfo::exists(kept + QStringLiteral("/CurrentFilters.txt")))
        return true;
    QDir().mkpath(ConfigurationFolder);
    for (const char* name : FilterScanFiles)
        QFile::copy(kept + QLatin1Char('/') + QLatin1String(name),
                    ConfigurationFolder + QLatin1Char('/') + QLatin1String(name));
    return false;
}

void KeepFilterScan(const QString& ConfigurationFolder) {
    const QString kept = KeptFilterScanFolder();
    // A kept scan is never overwritten; a changed registry leads to another folder name instead.
    if (QFileInfo::exists(kept))
        return;
    for (const char* name : FilterScanFiles)
        if (!QFileInfo::exists(ConfigurationFolder + QLatin1Char('/') + QLatin1String(name)))
            return;
    // Written beside and renamed into place whole, so a test running beside
    // this one finds either no kept scan or all of it.
    const QString temp = kept + QStringLiteral(".") + QString::number(QCoreApplication::applicationPid());
    // An earlier process with the same number may have left its folder, and QFile::copy does not
    // overwrite files.
    QDir(temp).removeRecursively();
    if (!QDir().mkpath(temp))
        return;
    bool copied = true;
    for (const char* name : FilterScanFiles)
        copied = copied && QFile::copy(ConfigurationFolder + QLatin1Char('/') + QLatin1String(name),
                                       temp + QLatin1Char('/') + QLatin1String(name));
    // The rename also fails when another test put its scan there first; that one stays and this
    // copy goes.
    if (!copied || !QDir().rename(temp, kept))
        QDir(temp).removeRecursively();
}

// "a\r\nb\r\n" gives "a" and "b". Just one empty tail is removed, so blank lines before it stay,
// and an empty text gives no lines.
QStringList SplitCrLfLines(const QString& Text) {
    QStringList lines = Text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace marlith::test
