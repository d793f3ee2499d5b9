#pragma once

// The one mount table of the program: every mounted volume with the drive
// type the original drive lists show (a mount point stands for a drive).

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace marlith {

// The drive types in the order of the system's numbers.
enum TDriveKind : uint8_t {
    dkUnknown = 0,
    dkNoRootDir = 1,
    dkRemovable = 2,
    dkFixed = 3,
    dkRemote = 4,
    dkCDROM = 5,
    dkRAMDisk = 6
};

struct TMountEntry {
    QString MountPoint; // without trailing "/" except the root
    QString Label;      // the volume name
    QByteArray FileSystemType;
    QByteArray Device;
    TDriveKind Kind = dkUnknown;
};

// iso9660/udf: CD-ROM; network file systems: remote; tmpfs/ramfs: RAM disk;
// else fixed (removable is decided from the block device).
TDriveKind DriveKindOfFileSystem(const QByteArray& FileSystemType);
// The mounted volumes (QStorageInfo; removable per /sys/block).
std::vector<TMountEntry> MountTable();
// For tests: the table to use instead (nullptr: the system's).
void SetMountTableSourceForTesting(std::function<std::vector<TMountEntry>()> Source);
// The volume holding Path (longest mount point), nullptr-like Kind
// dkNoRootDir when Path is no local path of a mounted volume.
TMountEntry MountEntryOfPath(const QString& Path);
// "UNKNOWN", "NOT EXISTING", "REMOVABLE", "FIXED", "REMOTE", "CDROM",
// "RAM Disk", "??".
QString DriveKindText(TDriveKind Kind);

} // namespace marlith
