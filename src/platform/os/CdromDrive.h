#pragma once

// The CD-ROM drives of the system and their tray, through the kernel's
// CD-ROM ioctls.

#include <QString>
#include <QStringList>

namespace marlith::os {

enum class TCdromDriveStatus { NoInfo, NoDisc, TrayOpen, NotReady, DiscOK };

// The CD-ROM drives ("/dev/sr0", ...), in name order.
QStringList CdromDrives();
// The drive's state; NoInfo when Drive is no CD-ROM drive or cannot be opened.
TCdromDriveStatus CdromStatus(const QString& Drive);
// Opens or closes the tray; false when the drive refused.
bool CdromEject(const QString& Drive);
bool CdromCloseTray(const QString& Drive);

} // namespace marlith::os
