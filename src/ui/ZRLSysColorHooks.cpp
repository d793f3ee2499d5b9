#include "ui/ZRLSysColorHooks.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <atomic>
#include <mutex>

namespace marlith {

namespace {
std::mutex SysColorLock;
TSystemColorTable SysColorPlatform{};
TSystemColorTable SysColorStyle{};
bool SysColorSystemStyle = true;
std::atomic<bool> SysColorHookIsInstalled{false};
} // namespace

uint32_t GetSysColor(int Index) {
    if (Index < 0 || Index >= SystemColorCount)
        return 0;
    std::lock_guard guard(SysColorLock);
    return SysColorSystemStyle ? SysColorPlatform[Index] : SysColorStyle[Index];
}

void SetStyleSysColors(const TSystemColorTable& Colors, bool SystemStyle) {
    std::lock_guard guard(SysColorLock);
    SysColorStyle = Colors;
    SysColorSystemStyle = SystemStyle;
}

void SetPlatformSysColors(const TSystemColorTable& Colors) {
    std::lock_guard guard(SysColorLock);
    SysColorPlatform = Colors;
}

bool IsSystemStyleActive() {
    std::lock_guard guard(SysColorLock);
    return SysColorSystemStyle;
}

bool InstallSysColorHook() {
    return !SysColorHookIsInstalled.exchange(true);
}
bool SysColorHookInstalled() {
    return SysColorHookIsInstalled.load();
}

bool DirectoryExistsFollowLink(const QString& Path) {
    if (Path.isEmpty())
        return false;
    return QFileInfo(Path).isDir(); // QFileInfo follows symbolic links
}

bool ForceDirectoryPath(const QString& Path) {
    if (Path.isEmpty())
        return false;
    return QDir().mkpath(Path) && DirectoryExistsFollowLink(Path);
}

QString CompilationDateText(const QDate& Date, int Hour, int Minute) {
    const QLocale c = QLocale::c();
    return c.toString(Date, QStringLiteral("d.M.yy")) + QStringLiteral("  ") +
           QString::asprintf("%02d:%02d", Hour, Minute);
}

QString GetCompilationDateStr() {
    const QDate date =
        QLocale::c().toDate(QString::fromLatin1(__DATE__).simplified(), QStringLiteral("MMM d yyyy"));
    const QString time = QString::fromLatin1(__TIME__);
    return CompilationDateText(date, time.left(2).toInt(), time.mid(3, 2).toInt());
}

} // namespace marlith
