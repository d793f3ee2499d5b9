/*
 * Lists the mounted volumes, gives each a drive kind and finds the volume that holds a path. The
 * kind comes first from the file system name; a volume that looks fixed is then checked against
 * /sys/block for a removable device. Path lookups read the table anew on each call, so a newly
 * mounted volume shows up without a refresh. A replacement source, kept beside its lock at
 * namespace level, can stand in for the system's list.
 */
#include "core/Globale_Definitionen_Drives.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <mutex>

namespace marlith {

namespace drives_detail {

std::mutex SourceLock;
std::function<std::vector<TMountEntry>()> Source;

// "/dev/sdb1" -> whether /sys/block/sdb says removable.
bool BlockDeviceRemovable(const QByteArray& Device) {
    if (!Device.startsWith("/dev/"))
        return false;
    QString name = QString::fromLocal8Bit(Device.mid(5));
    // The whole name is tried before a number is dropped, since a disk name may itself end in a
    // digit: nvme0n1p1 has no entry here, is cut to nvme0n1, and that one is found on the second
    // pass.
    for (int strip = 0; strip < 3 && !name.isEmpty(); ++strip) {
        QFile f(QStringLiteral("/sys/block/") + name + QStringLiteral("/removable"));
        if (f.open(QIODevice::ReadOnly))
            return f.readAll().trimmed() == "1";
        // A partition: drop its number (and the "p" of nvme0n1p1).
        while (!name.isEmpty() && name.back().isDigit())
            name.chop(1);
        if (name.endsWith(QLatin1Char('p')) && name.size() > 1 && name.at(name.size() - 2).isDigit())
            name.chop(1);
    }
    return false;
}

} // namespace drives_detail

TDriveKind DriveKindOfFileSystem(const QByteArray& FileSystemType) {
    const QByteArray fs = FileSystemType.toLower();
    static const char* const remote[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs", "9p", "afs"};
    for (const char* r : remote)
        if (fs == r)
            return dkRemote;
    if (fs == "iso9660" || fs == "udf")
        return dkCDROM;
    if (fs == "tmpfs" || fs == "ramfs")
        return dkRAMDisk;
    return dkFixed;
}

std::vector<TMountEntry> MountTable() {
    {
        // The source runs while the lock is held and the mutex is not recursive, so a source must
        // not call MountTable or the setter.
        std::lock_guard guard(drives_detail::SourceLock);
        if (drives_detail::Source)
            return drives_detail::Source();
    }
    std::vector<TMountEntry> table;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid())
            continue;
        TMountEntry e;
        e.MountPoint = volume.rootPath();
        e.Label = volume.name();
        e.FileSystemType = volume.fileSystemType();
        e.Device = volume.device();
        e.Kind = DriveKindOfFileSystem(e.FileSystemType);
        // Only dkFixed is refined; a remote, CD-ROM or RAM disk volume keeps its kind.
        if (e.Kind == dkFixed && drives_detail::BlockDeviceRemovable(e.Device))
            e.Kind = dkRemovable;
        table.push_back(e);
    }
    return table;
}

void SetMountTableSourceForTesting(std::function<std::vector<TMountEntry>()> Source) {
    std::lock_guard guard(drives_detail::SourceLock);
    drives_detail::Source = std::move(Source);
}

TMountEntry MountEntryOfPath(const QString& Path) {
    TMountEntry best;
    best.Kind = dkNoRootDir;
    if (!Path.startsWith(QLatin1Char('/')) || Path.startsWith(QStringLiteral("//")))
        return best;
    qsizetype bestLength = -1;
    for (const TMountEntry& e : MountTable()) {
        const QString& mount = e.MountPoint;
        // The slash test stops /media/usb from claiming /media/usb2/a.avi. For /media/usb/a.avi
        // both "/" (length 1) and /media/usb (length 10) hold, and the longer wins. The index
        // stays in range because an equal path was accepted just before.
        const bool holds = mount == QStringLiteral("/") || Path == mount ||
                           (Path.startsWith(mount) && Path.at(mount.size()) == QLatin1Char('/'));
        if (holds && mount.size() > bestLength) {
            best = e;
            bestLength = mount.size();
        }
    }
    return best;
}

QString DriveKindText(TDriveKind Kind) {
    switch (Kind) {
    case dkUnknown: return QStringLiteral("UNKNOWN");
    case dkNoRootDir: return QStringLiteral("NOT EXISTING");
    case dkRemovable: return QStringLiteral("REMOVABLE");
    case dkFixed: return QStringLiteral("FIXED");
    case dkRemote: return QStringLiteral("REMOTE");
    case dkCDROM: return QStringLiteral("CDROM");
    case dkRAMDisk: return QStringLiteral("RAM Disk");
    }
    return QStringLiteral("??");
}

} // namespace marlith
