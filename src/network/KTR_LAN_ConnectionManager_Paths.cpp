// KTR-NET paths: where a file named by the server belongs on a client.
//
// File names from a peer are outside input. Every mapped name ends up inside
// the folder it belongs to: a bare file name inside the download, warp, mask
// or undo folder, or a chain of plain folder names below the download folder.
// ".", "..", empty names and NUL characters are refused.

#include "core/Global_Log.h"
#include "core/Globale_Definitionen.h"
#include "network/KTR_LAN_ConnectionManager.h"
#include "network/Network_TextHelpers.h"

#include <QDir>

namespace marlith {

namespace {

const QString& KTRNETPathRootDrive() {
    static const QString drive = QStringLiteral("ROOT");
    return drive;
}

void KTRNETPathRefused(const QString& Name, const QString& Why) {
    CallLogHook(QStringLiteral("KTR-NET path refused (") + Why + QStringLiteral("): \"") + Name +
                    QStringLiteral("\""),
                true, QStringLiteral("KTR-NET manager"), false);
}

bool KTRNETPathIsPlainSegment(const QString& Segment) {
    return !Segment.isEmpty() && Segment != QStringLiteral(".") && Segment != QStringLiteral("..") &&
           !Segment.contains(QChar(u'\0')) && !Segment.contains(QLatin1Char('/')) &&
           !Segment.contains(QLatin1Char('\\'));
}

// The file-name part after the last "/" or "\" (or the ":" of a drive).
QString KTRNETPathFilePart(const QString& Name) {
    qsizetype slash = std::max(Name.lastIndexOf(QLatin1Char('/')), Name.lastIndexOf(QLatin1Char('\\')));
    if (slash < 1 && Name.size() >= 2 && Name.at(1) == QLatin1Char(':'))
        slash = 1;
    return Name.mid(slash + 1);
}

bool KTRNETPathHasClimbingSegment(const QString& Name) {
    QString n = Name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = n.split(QLatin1Char('/'));
    for (const QString& p : parts)
        if (p == QStringLiteral(".."))
            return true;
    return false;
}

// Folder + "/" + a bare file name; empty (refused) when the name is not one.
QString KTRNETPathJoinBare(const QString& Folder, const QString& FilePart, const QString& Original) {
    if (Folder.isEmpty() || !QDir::isAbsolutePath(Folder)) {
        KTRNETPathRefused(Original, QStringLiteral("no target folder"));
        return {};
    }
    if (!KTRNETPathIsPlainSegment(FilePart)) {
        KTRNETPathRefused(Original, QStringLiteral("no file name"));
        return {};
    }
    QString folder = Folder;
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder + QLatin1Char('/') + FilePart;
}

// Folder + a relative path of plain segments ("/" or "\" between them);
// empty (refused) when a segment is not plain or the result leaves Folder.
QString KTRNETPathJoinRelative(const QString& Folder, const QString& Relative, bool CreateFolderIfNotExist,
                               const QString& Original) {
    if (Folder.isEmpty() || !QDir::isAbsolutePath(Folder)) {
        KTRNETPathRefused(Original, QStringLiteral("no download folder"));
        return {};
    }
    QString rel = Relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = rel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty() || rel.endsWith(QLatin1Char('/'))) {
        KTRNETPathRefused(Original, QStringLiteral("no file name"));
        return {};
    }
    for (const QString& p : parts)
        if (!KTRNETPathIsPlainSegment(p)) {
            KTRNETPathRefused(Original, QStringLiteral("outside the download folder"));
            return {};
        }
    const QString base = QDir::cleanPath(Folder);
    const QString target = base + QLatin1Char('/') + parts.join(QLatin1Char('/'));
    if (!QDir::cleanPath(target).startsWith(base + QLatin1Char('/'))) {
        KTRNETPathRefused(Original, QStringLiteral("outside the download folder"));
        return {};
    }
    if (CreateFolderIfNotExist) {
        const QString folder = target.left(target.lastIndexOf(QLatin1Char('/')));
        if (!QDir(folder).exists() && !QDir().mkpath(folder))
            throw EKTRNETPathException(QStringLiteral("Could not create directory: ") + QLatin1Char('\n') +
                                       folder);
    }
    return target;
}

} // namespace

QString TKTR_LANConnectionManager::AdjustFileNameToKTRNETPath(const QString& aFileName, bool AdjustAnyway,
                                                              bool CreateFolderIfNotExist) {
    if (aFileName.isEmpty())
        return aFileName;
    const bool drivePath = aFileName.size() >= 2 && aFileName.at(1) == QLatin1Char(':');
    const bool rootPath = aFileName.startsWith(QLatin1Char('/'));
    if (!(aFileName.size() == 1 || drivePath || rootPath)) {
        // URLs and bare or relative names stay, unless they climb out of
        // wherever they are taken from.
        if (!aFileName.contains(QStringLiteral("://")) && KTRNETPathHasClimbingSegment(aFileName)) {
            KTRNETPathRefused(aFileName, QStringLiteral("relative path leaving its folder"));
            return {};
        }
        return aFileName;
    }

    const QString download = KTRNET_ClientProjectsPath();
    const QString filePart = KTRNETPathFilePart(aFileName);
    if (nethelp::IsProjectFile(aFileName, true))
        return KTRNETPathJoinBare(download, filePart, aFileName);
    if (nethelp::IsWarpFile(aFileName))
        return KTRNETPathJoinBare(Path_Warp(), filePart, aFileName);
    if (nethelp::IsSoftedgeMaskFile(aFileName))
        return KTRNETPathJoinBare(Path_SoftedgeMask(), filePart, aFileName);
    if (!(AdjustAnyway || drivePath || rootPath))
        return aFileName;

    const qsizetype markerStart = aFileName.indexOf(QStringLiteral("[_"));
    if (markerStart >= 0 && aFileName.contains(QStringLiteral("_]")))
        return KTRNETPathJoinRelative(download, aFileName.mid(markerStart), CreateFolderIfNotExist,
                                      aFileName);

    if (nethelp::IsExtensionStartingWithU(aFileName)) {
        const QString undoFolder = KTRNETCurrentUndoFolder();
        if (!undoFolder.isEmpty())
            return KTRNETPathJoinBare(undoFolder, filePart, aFileName);
    }

    QString name = aFileName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString drive;
    if (drivePath) {
        drive = name.left(2);
        for (const QChar c : QStringLiteral("*/:<>?\\|"))
            drive.remove(c);
    } else if (rootPath) {
        drive = KTRNETPathRootDrive();
    }
    const QString driveFolder =
        drive.isEmpty() ? QString() : QStringLiteral("[_") + drive + QStringLiteral("_]/");
    QString folderPart = name.left(name.lastIndexOf(QLatin1Char('/')) + 1);
    if (folderPart.size() > 1) {
        QString downloadPrefix = QDir::cleanPath(download) + QLatin1Char('/');
        if (!download.isEmpty() && folderPart.startsWith(downloadPrefix))
            folderPart.remove(0, downloadPrefix.size());
        else if (drivePath)
            folderPart.remove(0, std::min<qsizetype>(3, folderPart.size()));
    }
    return KTRNETPathJoinRelative(download, driveFolder + folderPart + filePart, CreateFolderIfNotExist,
                                  aFileName);
}

QString TKTR_LANConnectionManager::AdjustFileNameFromKTRNETPath(const QString& aFileName) {
    const qsizetype open = aFileName.indexOf(QStringLiteral("[_"));
    if (open < 0)
        return aFileName;
    const qsizetype close = aFileName.indexOf(QStringLiteral("_]"), open + 2);
    if (close < 0)
        return aFileName;
    const QString drive = aFileName.mid(open + 2, close - open - 2);
    const QString rest = aFileName.mid(close + 2);
    if (drive == KTRNETPathRootDrive())
        return rest.startsWith(QLatin1Char('/')) ? rest : QLatin1Char('/') + rest;
    return drive + QLatin1Char(':') + rest;
}

} // namespace marlith
