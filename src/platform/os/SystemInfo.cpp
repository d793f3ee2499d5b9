#include "platform/os/SystemInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <QSysInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace marlith::os {

QString OperatingSystemText() {
    return QSysInfo::prettyProductName() + QStringLiteral(" (") + QSysInfo::kernelType() + QLatin1Char(' ') +
           QSysInfo::kernelVersion() + QStringLiteral(", ") + QSysInfo::currentCpuArchitecture() +
           QLatin1Char(')');
}

bool PrivateFolderOfUser(const QString& Folder) {
    const QByteArray path = QFile::encodeName(Folder);
    struct stat st {};
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    // Not through a link, the user's own, and closed to everyone else: a
    // folder someone else made (or left open) in a shared place is not used.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

QString RuntimeFolder() {
    const QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!dir.isEmpty() && QFileInfo(dir).isDir())
        return QDir::cleanPath(dir);
    // Without the session's runtime folder: one folder per user in the temp
    // folder (Qt's own fallback is shared by every user of the same name).
    const QString own = QDir::tempPath() + QStringLiteral("/marlith2-") + QString::number(::getuid());
    if (PrivateFolderOfUser(own))
        return QDir::cleanPath(own);
    // Taken by someone else: a private folder of this run (the single-instance
    // check then covers this run only).
    QByteArray pattern = QFile::encodeName(own + QStringLiteral("-XXXXXX"));
    if (::mkdtemp(pattern.data()))
        return QDir::cleanPath(QFile::decodeName(pattern));
    return QDir::cleanPath(QDir::tempPath());
}

} // namespace marlith::os
