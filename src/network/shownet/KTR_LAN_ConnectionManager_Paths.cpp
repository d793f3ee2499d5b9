// KTR-NET paths: where a file named by the server belongs on a client.
//
// File names from a peer are outside input. Every mapped name ends up inside
// the folder it belongs to: a bare file name inside the download, warp, mask
// or undo folder, or a chain of plain folder names below the download folder.
// ".", "..", empty names and NUL characters are refused.

#include "core/Global_Log.h"
#include "core/Globale_Definitionen.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/links/Network_TextHelpers.h"

#include <QDir>
#include <QFileInfo>

namespace marlith {

namespace {

const QString& KTRNETPathRootDrive() {
    static const QString drive = QStringLiteral("ROOT");
    return drive;
}

const QString& KTRNETPathUNCDrive() {
    static const QString drive = QStringLiteral("UNC");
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

// The canonical form of a path that may not exist yet: the deepest existing
// ancestor with its links resolved, followed by the rest. Empty when an
// existing part cannot be resolved (a dangling link).
QString KTRNETPathCanonical(const QString& Path) {
    QString existing = QDir::cleanPath(QFileInfo(Path).absoluteFilePath());
    QString tail;
    while (!QFileInfo::exists(existing) && !QFileInfo(existing).isSymLink()) {
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return QDir::cleanPath(existing + QLatin1Char('/') + tail);
        tail = existing.mid(slash + 1) + (tail.isEmpty() ? QString() : QLatin1Char('/') + tail);
        existing.truncate(slash);
    }
    const QString resolved = QFileInfo(existing).canonicalFilePath();
    if (resolved.isEmpty())
        return {};
    return tail.isEmpty() ? resolved : QDir::cleanPath(resolved + QLatin1Char('/') + tail);
}

bool KTRNETPathIsBelow(const QString& Canonical, const QString& Folder) {
    if (Folder.isEmpty() || !QDir::isAbsolutePath(Folder))
        return false;
    const QString base = KTRNETPathCanonical(Folder);
    if (base.isEmpty())
        return false;
    return Canonical == base || Canonical.startsWith(base == QStringLiteral("/") ? base : base + QLatin1Char('/'));
}

// Whether a path lies (links resolved) in the download, warp, mask or undo
// folder.
bool KTRNETPathInsideClientFolders(const QString& Path) {
    if (Path.isEmpty() || !QDir::isAbsolutePath(Path))
        return false;
    const QString canonical = KTRNETPathCanonical(Path);
    if (canonical.isEmpty())
        return false;
    for (const QString& folder :
         {KTRNET_ClientProjectsPath(), Path_Warp(), Path_SoftedgeMask(), KTRNETCurrentUndoFolder()})
        if (KTRNETPathIsBelow(canonical, folder))
            return true;
    return false;
}

// A mapped name that passes the folder guard; empty (refused) otherwise.
QString KTRNETPathGuarded(const QString& Result, const QString& Original) {
    if (Result.isEmpty() || KTRNETPathInsideClientFolders(Result))
        return Result;
    KTRNETPathRefused(Original, QStringLiteral("leads out of its folder"));
    return {};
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
    // A link below the folder must not lead the new folders elsewhere.
    if (!KTRNETPathInsideClientFolders(target)) {
        KTRNETPathRefused(Original, QStringLiteral("leads out of the download folder"));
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
    // No name from a peer may climb, whatever its form (URLs included).
    if (KTRNETPathHasClimbingSegment(aFileName)) {
        KTRNETPathRefused(aFileName, QStringLiteral("climbing path"));
        return {};
    }
    QString name = aFileName;
    // "\\?\D:\x" is the drive path "D:\x".
    if (name.startsWith(QStringLiteral("\\\\?\\")) || name.startsWith(QStringLiteral("//?/")))
        name.remove(0, 4);
    const bool uncPath = name.startsWith(QStringLiteral("\\\\")) || name.startsWith(QStringLiteral("//"));
    const bool drivePath = !uncPath && name.size() >= 2 && name.at(1) == QLatin1Char(':');
    const bool rootPath = !uncPath && (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')));
    const bool hasScheme = !drivePath && name.contains(QLatin1Char(':'));
    const bool relativeName = !(name.size() == 1 || drivePath || rootPath || uncPath);
    const QString download = KTRNET_ClientProjectsPath();
    if (relativeName) {
        if (!AdjustAnyway)
            return aFileName; // URLs and bare or relative names stay
        if (hasScheme) {
            KTRNETPathRefused(aFileName, QStringLiteral("not a file name"));
            return {};
        }
        return KTRNETPathGuarded(
            KTRNETPathJoinRelative(download, name, CreateFolderIfNotExist, aFileName), aFileName);
    }

    const QString filePart = KTRNETPathFilePart(name);
    if (nethelp::IsProjectFile(name, true))
        return KTRNETPathGuarded(KTRNETPathJoinBare(download, filePart, aFileName), aFileName);
    if (nethelp::IsWarpFile(name))
        return KTRNETPathGuarded(KTRNETPathJoinBare(Path_Warp(), filePart, aFileName), aFileName);
    if (nethelp::IsSoftedgeMaskFile(name))
        return KTRNETPathGuarded(KTRNETPathJoinBare(Path_SoftedgeMask(), filePart, aFileName), aFileName);
    if (!(AdjustAnyway || drivePath || rootPath || uncPath))
        return aFileName;

    const qsizetype markerStart = name.indexOf(QStringLiteral("[_"));
    if (markerStart >= 0 && name.contains(QStringLiteral("_]")))
        return KTRNETPathGuarded(
            KTRNETPathJoinRelative(download, name.mid(markerStart), CreateFolderIfNotExist, aFileName),
            aFileName);

    if (nethelp::IsExtensionStartingWithU(name)) {
        const QString undoFolder = KTRNETCurrentUndoFolder();
        if (!undoFolder.isEmpty())
            return KTRNETPathGuarded(KTRNETPathJoinBare(undoFolder, filePart, aFileName), aFileName);
    }

    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString drive;
    if (uncPath) {
        drive = KTRNETPathUNCDrive();
        name.remove(0, 1); // "//server/share/x" continues as "/server/share/x"
    } else if (drivePath) {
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
        if (!download.isEmpty() && !uncPath && folderPart.startsWith(downloadPrefix))
            folderPart.remove(0, downloadPrefix.size());
        else if (drivePath)
            folderPart.remove(0, std::min<qsizetype>(3, folderPart.size()));
    }
    return KTRNETPathGuarded(KTRNETPathJoinRelative(download, driveFolder + folderPart + filePart,
                                                    CreateFolderIfNotExist, aFileName),
                             aFileName);
}

bool KTRNETPeerFileAllowed(const QString& FileName, const QString& Action) {
    if (KTRNETPathInsideClientFolders(FileName))
        return true;
    KTRNETPathRefused(FileName, Action + QStringLiteral(" outside the client folders"));
    return false;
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
