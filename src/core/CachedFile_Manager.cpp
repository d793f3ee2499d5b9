#include "core/CachedFile_Manager.h"

#include <QDateTime>

#include "core/Datei_Stream.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen_Drives.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_System.h"

#include <QFileInfo>
#include <QStorageInfo>
#include <zlib.h>

namespace marlith {

namespace cached_file_detail {

bool ForbiddenInID(QChar C) {
    const char16_t u = C.unicode();
    if (u >= 128)
        return false;
    return u < 32 || u == '"' || u == '*' || u == '/' || u == ':' || u == '<' || u == '>' || u == '?' ||
           u == '\\' || u == '|';
}

// The drive a name stands for: the mounted volume of a local path.
bool LocalDrive(const QString& Name, TMountEntry& Entry) {
    if (Name.isEmpty() || !IsDrivePath(Name) || !Name.startsWith(QLatin1Char('/')))
        return false;
    Entry = MountEntryOfPath(Name);
    return true;
}

void CacheLog(const QString& Text) {
    CallLogHook(Text, true, QStringLiteral("KTR Cache-file-manager"), false);
}

QString FileTimeText(const TFileTime& Time) {
    const QDateTime t = FileTimeToDateTime(Time);
    return t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) : QString();
}

} // namespace cached_file_detail

using namespace cached_file_detail;

QString CachedFileCRCText(const QString& Text) {
    const QByteArray bytes = EncodeWindows1252(Text);
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.constData()),
                            static_cast<uInt>(bytes.size()));
    return QString::number(static_cast<quint32>(crc), 16).toUpper();
}

namespace cached_file_detail {

// One character of a source name in its cache id. The id is lower case and
// holds no character a file name may not hold, and two names that differ in
// any character give two ids: a forbidden character (and the escape
// characters themselves) becomes "%" and its two hexadecimal digits, an
// upper-case letter "^" and the letter in lower case, any other character
// with a lower-case form "%u" and its four hexadecimal digits.
void AppendCachedFileIDChar(QString& ID, QChar C) {
    const char16_t u = C.unicode();
    const auto hex = [&ID](char16_t Value, int Digits) {
        ID += QStringLiteral("%1").arg(uint(Value), Digits, 16, QLatin1Char('0'));
    };
    if (u == '%' || u == '^' || ForbiddenInID(C)) {
        ID += QLatin1Char('%');
        hex(u, 2);
        return;
    }
    const QChar lower = C.toLower();
    if (lower == C) {
        ID += C;
    } else if (u < 128) {
        ID += QLatin1Char('^');
        ID += lower;
    } else {
        ID += QStringLiteral("%u");
        hex(u, 4);
    }
}

} // namespace cached_file_detail

QString BuildCachedFileID(const QString& Source, int MaxLength, bool AsID) {
    if (AsID) {
        QString cleaned;
        cleaned.reserve(Source.size() + 16);
        for (QChar c : Source)
            AppendCachedFileIDChar(cleaned, c);
        if (cleaned.size() <= MaxLength)
            return cleaned;
        const QString crc = QLatin1Char('[') + CachedFileCRCText(cleaned) + QLatin1Char(']');
        const int keep = std::max(10, MaxLength - int(crc.size()));
        return cleaned.left(5) + crc + cleaned.right(keep);
    }
    if (Source.size() <= MaxLength)
        return Source;
    const qsizetype sep = std::max(Source.lastIndexOf(QLatin1Char('\\')), Source.lastIndexOf(QLatin1Char('/')));
    // The folder stays as it is: on this system a folder of other letter
    // case is another folder.
    const QString path = Source.left(sep + 1);
    const QString name = Source.mid(sep + 1);
    return path + (QLatin1Char('[') + CachedFileCRCText(name) + QLatin1Char(']') + ExtractFileExtAny(Source))
                      .toLower();
}

QString TCachedFileIDTable::CreateUniqueCachedFileID(const QString& aSource) {
    std::lock_guard guard(FLock);
    QString id = BuildCachedFileID(aSource, 50, true);
    auto it = FSourceOfID.find(id);
    if (it != FSourceOfID.end() && it->second != aSource) {
        // Two long names whose shortened ids meet: the CRC of the whole name
        // as it is keeps them apart (before the ending, which stays last).
        const QString ext = ExtractFileExtAny(id);
        id = id.left(id.size() - ext.size()) + QLatin1Char('[') + CachedFileCRCText(aSource) +
             QLatin1Char(']') + ext;
        it = FSourceOfID.find(id);
    }
    if (it == FSourceOfID.end())
        FSourceOfID.emplace(id, aSource);
    return id;
}

void TCachedFileIDTable::Clear() {
    std::lock_guard guard(FLock);
    FSourceOfID.clear();
}

QString BytesToInfoStr(int64_t Bytes) {
    static const char* const units[] = {" bytes", " KB", " MB", " GB", " TB"};
    int n = 0;
    while (Bytes > 99'999 && n < 4) {
        Bytes /= 1024;
        ++n;
    }
    return QString::number(Bytes) + QLatin1String(units[n]);
}

QString SizeKBText(int64_t Bytes) {
    QString digits = QString::number(Bytes / 1024);
    for (qsizetype i = digits.size() - 3; i > 0 && digits.at(i - 1).isDigit(); i -= 3)
        digits.insert(i, QLatin1Char('.'));
    return digits + QStringLiteral(" KB");
}

QString DriveTypeText(int DriveType) {
    switch (DriveType) {
    case 0: return QStringLiteral(" [unknown]");
    case 1: return QStringLiteral(" [not existing]");
    case 2: return QStringLiteral(" [REMOVABLE]");
    case 3: return QStringLiteral(" [FIXED (HD)]");
    case 4: return QStringLiteral(" [REMOTE]");
    case 5: return QStringLiteral(" [CD-ROM]");
    case 6: return QStringLiteral(" [RAMDISK]");
    }
    return QString();
}

int GetDriveType(const QString& aDrive) {
    try {
        TMountEntry e;
        if (!LocalDrive(aDrive, e))
            return aDrive.size() >= 2 && aDrive.at(1) == QLatin1Char(':') ? 1 : 0;
        return e.Kind;
    } catch (const std::exception& ex) {
        CacheLog(QStringLiteral("TCachedFileAccessManager.GetDriveType(") + aDrive + QStringLiteral(") exception: ") +
                 QString::fromUtf8(ex.what()));
        return 0;
    }
}

QString GetDriveName(const QString& aDrive) {
    try {
        TMountEntry e;
        return LocalDrive(aDrive, e) ? e.Label : QString();
    } catch (const std::exception& ex) {
        CacheLog(QStringLiteral("TCachedFileAccessManager.GetDriveName(") + aDrive + QStringLiteral(") exception: ") +
                 QString::fromUtf8(ex.what()));
        return QString();
    }
}

QString GetDriveDescription(const QString& aDrive, bool WithDriveName) {
    try {
        if (aDrive.isEmpty() || !IsDrivePath(aDrive))
            return QString();
        TMountEntry e;
        if (!LocalDrive(aDrive, e))
            return aDrive.left(2) + QLatin1Char('\\') + DriveTypeText(1); // a stored Windows drive
        QString text = e.MountPoint + DriveTypeText(e.Kind);
        if (WithDriveName && e.Kind != dkNoRootDir)
            text += QStringLiteral("  ") + e.Label;
        return text;
    } catch (const std::exception& ex) {
        CacheLog(QStringLiteral("TCachedFileAccessManager.GetDriveDescription(") + aDrive +
                 QStringLiteral(") exception: ") + QString::fromUtf8(ex.what()));
        return QString();
    }
}

QString FreeSpace_AllDrivesInfo(const QString& CacheLocation) {
    const TMountEntry cacheVolume = MountEntryOfPath(CacheLocation);
    QString text;
    for (const TMountEntry& e : MountTable()) {
        const QStorageInfo info(e.MountPoint);
        const int64_t free = info.bytesAvailable();
        const int64_t total = info.bytesTotal();
        if (free <= 0 || total <= 0)
            continue;
        text += e.MountPoint == cacheVolume.MountPoint ? QStringLiteral("*") : QStringLiteral(" ");
        text += e.MountPoint + QStringLiteral(": ") + BytesToInfoStr(free) + QStringLiteral(" free") +
                QStringLiteral("  Size: ") + BytesToInfoStr(total) + QStringLiteral("  (") +
                QString::number(100 - free * 100 / total) + QStringLiteral("% used)") + QStringLiteral("\r\n");
    }
    return text;
}

bool GetFileIdentificationString(const QString& FileName, QString& FileIDName, QString& FileSizeAndAgeStr,
                                 bool FileSizeAndAgeStr_OnlyForCDROM, bool MakeUsableFileName) {
    FileIDName = FileName;
    FileSizeAndAgeStr.clear();
    TMountEntry e;
    if (!LocalDrive(FileName, e))
        return false;
    if (!QFileInfo(FileName).isFile()) {
        FileIDName = FileName + QStringLiteral("[NOT EXISTS]");
        return false;
    }
    if (FileSizeAndAgeStr_OnlyForCDROM && e.Kind != dkCDROM)
        return false;
    TFileInfoData info;
    GetFileInfoData(FileName, info);
    const int64_t size = (int64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    QString text = QString::number(size) + QLatin1Char(' ') + FileTimeText(info.ftCreationTime) + QLatin1Char(' ') +
                   FileTimeText(info.ftLastWriteTime);
    FileSizeAndAgeStr = QLatin1Char('[') + text + QLatin1Char(']');
    if (MakeUsableFileName)
        for (QChar& c : FileSizeAndAgeStr)
            if (c != QLatin1Char('\\') && c.unicode() < 128 && ForbiddenInID(c))
                c = QLatin1Char(' ');
    if (e.Kind == dkCDROM) {
        // The same disc gives the same id at any mount point.
        const QString below = e.MountPoint == QStringLiteral("/") ? FileName.mid(1)
                                                                   : FileName.mid(e.MountPoint.size() + 1);
        FileIDName = e.Label + QLatin1Char('/') + below;
    }
    return true;
}

} // namespace marlith
