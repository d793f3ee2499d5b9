#include "platform/os/CdromDrive.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace marlith::os {

namespace {

// A non-blocking descriptor: a drive without a disc opens all the same.
int OpenDrive(const QString& Drive) {
    return ::open(QFile::encodeName(Drive).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

bool DriveIoctl(const QString& Drive, unsigned long Request) {
    const int fd = OpenDrive(Drive);
    if (fd < 0)
        return false;
    const bool ok = ::ioctl(fd, Request, 0) >= 0;
    ::close(fd);
    return ok;
}

} // namespace

QStringList CdromDrives() {
    QStringList result;
    const QStringList names =
        QDir(QStringLiteral("/dev")).entryList({QStringLiteral("sr*")}, QDir::System | QDir::Files, QDir::Name);
    for (const QString& n : names)
        result << QStringLiteral("/dev/") + n;
    return result;
}

TCdromDriveStatus CdromStatus(const QString& Drive) {
    const int fd = OpenDrive(Drive);
    if (fd < 0)
        return TCdromDriveStatus::NoInfo;
    const int status = ::ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
    ::close(fd);
    switch (status) {
    case CDS_NO_DISC:
        return TCdromDriveStatus::NoDisc;
    case CDS_TRAY_OPEN:
        return TCdromDriveStatus::TrayOpen;
    case CDS_DRIVE_NOT_READY:
        return TCdromDriveStatus::NotReady;
    case CDS_DISC_OK:
        return TCdromDriveStatus::DiscOK;
    default:
        return TCdromDriveStatus::NoInfo;
    }
}

bool CdromEject(const QString& Drive) {
    return DriveIoctl(Drive, CDROMEJECT);
}

bool CdromCloseTray(const QString& Drive) {
    return DriveIoctl(Drive, CDROMCLOSETRAY);
}

} // namespace marlith::os
