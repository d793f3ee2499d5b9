#pragma once

// Names and texts of the file cache: short stable ids for cache files derived
// from long source names, identification texts of media files, and the texts
// of drives, sizes and free space.

#include <QString>
#include <cstdint>
#include <map>
#include <mutex>

namespace marlith {

// The cache file id (AsID) or the shortened path of a source name.
QString BuildCachedFileID(const QString& Source, int MaxLength, bool AsID);
// CRC-32 (zlib) of Text in Windows-1252, upper-case hexadecimal.
QString CachedFileCRCText(const QString& Text);

// A byte count in a unit that keeps at most five digits: "99999 bytes",
// "97 KB", up to " TB".
QString BytesToInfoStr(int64_t Bytes);
// Bytes / 1024 with "." every three digits and " KB".
QString SizeKBText(int64_t Bytes);

// Drive texts. A drive is the mounted volume holding a local path (its mount
// point is the root); a stored Windows drive path or a URL names none.
// The drive type number (0 for an empty or non-drive name).
int GetDriveType(const QString& aDrive);
// The volume label, empty when none.
QString GetDriveName(const QString& aDrive);
// The root, the type text (" [FIXED (HD)]" ...) and, WithDriveName, two
// blanks and the label; empty for an empty or non-drive name.
QString GetDriveDescription(const QString& aDrive, bool WithDriveName);
// " [unknown]", " [not existing]", " [REMOVABLE]", " [FIXED (HD)]",
// " [REMOTE]", " [CD-ROM]", " [RAMDISK]".
QString DriveTypeText(int DriveType);
// One line per volume with free space: "*" for the volume of CacheLocation
// (else a blank), the root, ": ", free, "  Size: ", size, "  (n% used)", CR LF.
QString FreeSpace_AllDrivesInfo(const QString& CacheLocation);

// Identification of a media file: FileIDName is its name (on an optical disc
// the volume label + the path below the mount point, the same in any drive);
// FileSizeAndAgeStr "[size created modified]". False when the file does not
// exist or (OnlyForCDROM) it is not on an optical disc.
bool GetFileIdentificationString(const QString& FileName, QString& FileIDName, QString& FileSizeAndAgeStr,
                                 bool FileSizeAndAgeStr_OnlyForCDROM, bool MakeUsableFileName);

// Cache file ids handed out so far: an id another source already holds gets
// the CRC of the whole source name too, so two sources never share a file.
class TCachedFileIDTable {
public:
    QString CreateUniqueCachedFileID(const QString& aSource);
    void Clear();

private:
    std::mutex FLock;
    std::map<QString, QString> FSourceOfID;
};

} // namespace marlith
