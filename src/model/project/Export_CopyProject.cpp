/*
 * Copies a project file and the files its commands use into another folder, then edits the copied
 * project so that its lines name the copies. The file names are collected and sorted, turned into
 * entries with size and time, and handed to RunCopyProject, whose result CopyProjectReport puts
 * into words. RunCopyProject settles every target path before it writes anything, because names
 * can clash, and edits the copied project last, because that needs the full list of source and
 * target pairs. Paths are handled as text with "/" between folders.
 */
#include "model/project/Export_CopyProject.h"

#include "core/CachedFile_Manager.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_System.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/project/CommandList_Manager_Projekt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace marlith {

void CopyProjectLog(const QString& Text) {
    GlobalLog(Text, true, false, QLatin1String(CopyProjectLogSource));
}

namespace {

// Gives the folder without a slash at its end: "/a/b.wav" gives "/a". A file in the root,
// "/b.wav", and a bare name both give an empty string; CopyProjectWithSlash turns that back into
// "/".
QString CopyProjectFolderOf(const QString& FileName) {
    const int at = FileName.lastIndexOf(QLatin1Char('/'));
    return at < 0 ? QString() : FileName.left(at);
}

QString CopyProjectWithSlash(const QString& Folder) {
    return Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/');
}

// Whether Path lies in Folder or is Folder (both cleaned, absolute).
bool CopyProjectInside(const QString& Path, const QString& Folder) {
    // The slash is added before comparing so that only whole folder names match: "/media/ab" does
    // not lie in "/media/a".
    return Path == Folder || Path.startsWith(CopyProjectWithSlash(Folder));
}

// The canonical form of a path that may not exist yet: its deepest existing
// folder made canonical (links resolved) with the rest appended.
QString CopyProjectCanonicalOfNew(const QString& CleanPath) {
    // With only "/dst" existing, "/dst/new/sub" is cut twice: rest grows to "/sub", then
    // "/new/sub", and existing ends as "/dst". If "/dst" is a link to "/mnt/x", the result is
    // "/mnt/x/new/sub".
    QString existing = CleanPath;
    QString rest;
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const int at = existing.lastIndexOf(QLatin1Char('/'));
        if (at <= 0) {
            existing = QStringLiteral("/");
            break;
        }
        rest = existing.mid(at) + rest;
        existing = existing.left(at);
    }
    // canonicalFilePath is empty for a path that does not exist; the empty result is passed on,
    // and CopyProjectTarget refuses such a target.
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        return QString();
    return QDir::cleanPath(canonical + rest);
}

bool CopyProjectSameTime(const QDateTime& A, const QDateTime& B) {
    // A missing time never counts as equal, so RunCopyProject asks about the file rather than
    // taking it for unchanged.
    if (!A.isValid() || !B.isValid())
        return false;
    return CompareFileTimeTolerant(DateTimeToFileTime(A), DateTimeToFileTime(B)) == 0;
}

// Folder + "/" + the name with " (N)" before its ending.
QString CopyProjectNumberedName(const QString& TargetFile, int N) {
    const QFileInfo info(TargetFile);
    const QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString number = QStringLiteral(" (%1)").arg(N);
    // "/d/kick.wav" with 2 gives "/d/kick (2).wav". Only the last dot counts, so "a.tar.gz"
    // becomes "a.tar (2).gz"; a name whose only dot comes first, such as ".cfg", gets the number
    // at its end.
    const QString numbered = dot > 0 ? name.left(dot) + number + name.mid(dot) : name + number;
    return CopyProjectFolderOf(TargetFile) + QLatin1Char('/') + numbered;
}

// The key a target is taken under: two names that a stick's file system
// takes for one file (letter case ignored) are one target.
QString CopyProjectTargetKey(const QString& TargetFile) {
    return QDir::cleanPath(TargetFile).toCaseFolded();
}

} // namespace

// The project file is sorted in with the rest, so it need not come first in the result. Empty
// names are dropped. Names that differ only in letter case are both kept, since they can be two
// files on disk.
QStringList SortedUniqueFileNames(const QString& ProjectFileName, const QStringList& UsedFileNames) {
    QStringList names = UsedFileNames;
    names.prepend(ProjectFileName);
    // Letter case orders first; names of one spelling then lie side by side.
    std::stable_sort(names.begin(), names.end(), [](const QString& A, const QString& B) {
        const int c = QString::compare(A, B, Qt::CaseInsensitive);
        // The second comparison is needed for the duplicate test below, which looks only at the
        // neighbour: without it "a.wav", "A.wav", "a.wav" would stay in that order and "a.wav"
        // would be kept twice.
        return c != 0 ? c < 0 : A < B;
    });
    QStringList unique;
    for (const QString& name : names) {
        if (name.isEmpty())
            continue;
        if (!unique.isEmpty() && unique.last() == name)
            continue;
        unique << name;
    }
    return unique;
}

QStringList CollectProjectFileNames(TMehrSpurProjekt& Project) {
    QStringList used;
    if (TCommandListmanager* manager = Project.CommandListManager()) {
        TCommandsSearchStruct search;
        // Release is called only after a successful InitCommandsAccess, once the walk over the
        // commands is done. If access fails, the list still holds the project file's own name.
        if (manager->InitCommandsAccess(search, false)) {
            for (TCustomCommand* c = manager->BaseUniqueCommand(); c; c = c->NextUniqueCommandPtr())
                c->UsedFileNamesToStringList(used);
            manager->ReleaseCommandsAccess(search, false);
        } else {
            CopyProjectLog(QStringLiteral("Copy project: the command list could not be read"));
        }
    }
    return SortedUniqueFileNames(Project.DataFileName(), used);
}

// With a cache, a name it has no infos for is left out, so there may be fewer entries than names.
// Without one, each name gets an entry, and a missing file has Exists false and Size 0.
std::vector<TCopyProjectEntry> BuildCopyProjectEntries(const QStringList& Names, TCachedFileAccessManager* Cache) {
    std::vector<TCopyProjectEntry> entries;
    for (const QString& name : Names) {
        TCopyProjectEntry entry;
        entry.FileName = name;
        if (Cache) {
            // The lock is held for as long as info is read. It is released before the null test
            // below, so the path that skips a name unlocks too; after that point info is only
            // compared, not followed.
            Cache->Enter_Access_CS();
            TCachedFileInfos* info = Cache->GetFileInfos(name, true);
            if (info) {
                entry.SourceFileName = info->SourceFileName();
                entry.Exists = info->File_Exists();
                entry.Size = entry.Exists ? info->File_Size() : 0;
                if (entry.Exists)
                    entry.LastWrite = FileTimeToDateTime(info->FileInfos().ftLastWriteTime);
            }
            Cache->Leave_Access_CS();
            if (!info)
                continue;
        } else {
            const QFileInfo fi(name);
            entry.Exists = fi.isFile();
            entry.Size = entry.Exists ? fi.size() : 0;
            if (entry.Exists)
                entry.LastWrite = fi.lastModified().toUTC();
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

QString TMountPointSource::MountPointOf(const QString& Path) const {
    // Path may name a file or folder that does not exist, which QStorageInfo could not place. The
    // climb ends at the nearest existing parent, or at an empty string, which stands for the root.
    QString probe = Path;
    while (!probe.isEmpty() && !QFileInfo::exists(probe))
        probe = CopyProjectFolderOf(probe);
    const QStorageInfo storage(probe.isEmpty() ? QStringLiteral("/") : probe);
    return storage.isValid() ? storage.rootPath() : QStringLiteral("/");
}

QString TFixedMountPoints::MountPointOf(const QString& Path) const {
    QString best = QStringLiteral("/");
    for (const QString& mount : FMountPoints) {
        const QString m = QDir::cleanPath(mount);
        // The longest mount point holding the path wins: with "/media" and "/media/stick", the
        // file "/media/stick/a.wav" belongs to "/media/stick", whatever the order of the list. If
        // none matches, it is "/".
        if (CopyProjectInside(Path, m) && m.size() > best.size())
            best = m;
    }
    return best;
}

QString CopyProjectEnding() {
    return ProjectFileType().Ending;
}

QString CopyProjectDefaultDestination(const QString& Folder, const QString& ProjectFileName) {
    const QFileInfo project(ProjectFileName);
    // completeBaseName cuts only the last ending, so a project named "song.v2" plus its ending
    // gives "Copy of song.v2" plus the ending from CopyProjectEnding.
    return CopyProjectWithSlash(Folder) + QStringLiteral("Copy of ") + project.completeBaseName() +
           CopyProjectEnding();
}

// Text without "*" or "?" is returned unchanged. Otherwise the typed name is dropped: its folder
// is kept if it exists, else ExportFolder is used, and the default name is put there.
QString ResolveWildcardDestination(const QString& Text, const QString& ProjectFileName, const QString& ExportFolder) {
    if (!Text.contains(QLatin1Char('*')) && !Text.contains(QLatin1Char('?')))
        return Text;
    QString folder = CopyProjectFolderOf(Text);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = ExportFolder;
    return CopyProjectDefaultDestination(folder, ProjectFileName);
}

// Maps one source to its place in the destination. For DestFolder "/out" and mount point
// "/media/stick", "/media/stick/kits/a.wav" goes to "/out/kits/a.wav". Sources from two volumes
// can therefore get the same target; RunCopyProject sorts that out. On false, Error holds the
// reason, and TargetFolder and TargetFile may already be filled.
bool CopyProjectTarget(const QString& Source, const QString& DestProjectFile, const QString& DestFolder,
                       const TMountPointSource& Mounts, QString& TargetFolder, QString& TargetFile,
                       QString& Error) {
    const QString destRoot = QDir::cleanPath(DestFolder);
    // This comes first, so a project file takes the name the user chose and skips the folder rules
    // and the checks further down.
    if (IsProjectFile(Source, true)) {
        TargetFolder = CopyProjectFolderOf(DestProjectFile);
        TargetFile = DestProjectFile;
        return true;
    }
    const QString folder = CopyProjectFolderOf(Source);
    const QString F = CopyProjectWithSlash(destRoot);
    QString relative;
    // A source already below the destination keeps its subfolder, so its target is the file
    // itself. Both sides end in a slash, so "/out2/" is not taken for a part of "/out/".
    if (CopyProjectWithSlash(folder).startsWith(F)) {
        relative = CopyProjectWithSlash(folder).mid(F.size());
    } else {
        // The folders below the volume's mount point (the drive removed).
        const QString mount = CopyProjectWithSlash(QDir::cleanPath(Mounts.MountPointOf(Source)));
        const QString withSlash = CopyProjectWithSlash(folder);
        relative = withSlash.startsWith(mount) ? withSlash.mid(mount.size()) : withSlash;
        while (relative.startsWith(QLatin1Char('/')))
            relative.remove(0, 1);
    }
    // cleanPath folds any ".." before the checks below, so they compare the folder that would
    // really be used.
    TargetFolder = QDir::cleanPath(F + relative);
    TargetFile = TargetFolder + QLatin1Char('/') + QFileInfo(Source).fileName();
    // Names from a project are not trusted: ".." or a link inside the
    // destination must not lead the copy out of it.
    const QString canonicalRoot = QFileInfo(destRoot).canonicalFilePath();
    const QString canonicalTarget = CopyProjectCanonicalOfNew(TargetFolder);
    // The first test compares the paths as spelled, the last one with links in existing folders
    // resolved. A destination folder that does not exist has an empty canonical path, so it must
    // be there before the files are planned.
    if (!CopyProjectInside(TargetFolder, destRoot) || canonicalRoot.isEmpty() || canonicalTarget.isEmpty() ||
        !CopyProjectInside(canonicalTarget, canonicalRoot)) {
        Error = QStringLiteral("target folder outside the destination: ") + TargetFolder;
        return false;
    }
    return true;
}

// Copies through a temporary file, so an existing target keeps its old content until the last
// step. Every return before the rename leaves the target as it was, and the destructor of temp
// deletes the partial file. Progress gets the bytes done so far after each chunk; false from it
// ends the copy as Canceled. An empty source makes no Progress call.
TCopyFileResult CopyFileChunked(const QString& Source, const QString& Target,
                                const std::function<bool(int64_t Done)>& Progress, QString& Error,
                                int64_t ChunkSize) {
    QFile in(Source);
    if (!in.open(QIODevice::ReadOnly)) {
        Error = in.errorString();
        return TCopyFileResult::Failed;
    }
    const QFileInfo targetInfo(Target);
    if (targetInfo.isDir()) {
        Error = QStringLiteral("the target is a folder");
        return TCopyFileResult::Failed;
    }
    // Written beside the target and renamed over it once complete.
    QTemporaryFile temp(Target + QStringLiteral(".XXXXXX.part"));
    if (!temp.open()) {
        Error = temp.errorString();
        return TCopyFileResult::Failed;
    }
    QByteArray buffer;
    int64_t done = 0;
    for (;;) {
        // At least one byte is asked for, since a read of size 0 returns nothing and would look
        // like the end or an error.
        buffer = in.read(std::max<int64_t>(ChunkSize, 1));
        if (buffer.isEmpty()) {
            // read returns an empty array both at the end and on an error. Without this test a
            // source that breaks off halfway would pass as a complete copy.
            if (in.error() != QFileDevice::NoError || !in.atEnd()) {
                Error = in.errorString();
                return TCopyFileResult::Failed;
            }
            break;
        }
        if (temp.write(buffer) != buffer.size()) {
            Error = temp.errorString();
            return TCopyFileResult::Failed;
        }
        done += buffer.size();
        if (Progress && !Progress(done))
            return TCopyFileResult::Canceled;
    }
    // Flushing here brings out write errors while the target is still untouched. It must also come
    // before the time is set, since data written later would change the modification time again.
    if (!temp.flush()) {
        Error = temp.errorString();
        return TCopyFileResult::Failed;
    }
    const QFileInfo sourceInfo(Source);
    // A temporary file is created for its owner only, so the source's permissions are carried
    // over. The source's time is kept because RunCopyProject compares size and time to recognise
    // an unchanged file on a later copy.
    temp.setPermissions(sourceInfo.permissions());
    temp.setFileTime(sourceInfo.lastModified(), QFileDevice::FileModificationTime);
    temp.close();
    std::error_code ec;
    // This rename replaces an existing target, which QFile::rename refuses to do. Lying in the
    // same folder, both names are on one file system, so no data has to be moved.
    std::filesystem::rename(std::filesystem::path(temp.fileName().toStdString()),
                            std::filesystem::path(Target.toStdString()), ec);
    if (ec) {
        Error = QString::fromStdString(ec.message());
        return TCopyFileResult::Failed;
    }
    // The temporary name is gone once the rename has worked; until then auto-removal had to stay
    // on for the failed returns.
    temp.setAutoRemove(false);
    return TCopyFileResult::Copied;
}

// Changes the lines of the form key=value whose value is exactly one of the copied sources, letter
// case included, and leaves all other text alone. Having nothing to change counts as success. On
// false the file still has its old content, since writing is the last step.
bool RewriteCopiedProjectPaths(const QString& ProjectFile,
                               const std::vector<std::pair<QString, QString>>& Copies, QString& Error) {
    QHash<QString, QString> copyOf;
    // Files that stayed in their place need no change. If a source is listed twice, the later
    // target counts.
    for (const auto& [source, target] : Copies)
        if (source != target)
            copyOf.insert(source, target);
    if (copyOf.isEmpty())
        return true;
    QFile in(ProjectFile);
    if (!in.open(QIODevice::ReadOnly)) {
        Error = in.errorString();
        return false;
    }
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        Error = in.errorString();
        return false;
    }
    in.close();
    // The program writes UTF-16LE, beginning with its marker section (a
    // byte-order mark before it is kept); older files are 8-bit text.
    const QByteArray mark("\xFF\xFE", 2);
    const qsizetype skip = bytes.startsWith(mark) ? 2 : 0;
    // Without a byte-order mark, the first two bytes decide: 5B 00 is "[" in UTF-16LE, while 8-bit
    // text has a second character there instead of the zero.
    const bool wide = skip > 0 || (bytes.size() >= 2 && bytes.at(0) != '\0' && bytes.at(1) == '\0');
    // Latin-1 maps each byte to one character and back, so lines of an 8-bit file that are not
    // changed come out byte for byte the same.
    const QString text = wide
                             ? QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + skip),
                                                  (bytes.size() - skip) / 2)
                             : QString::fromLatin1(bytes);
    QString out;
    out.reserve(text.size() + 256);
    int replaced = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype end = at;
        while (end < text.size() && text.at(end) != QLatin1Char('\r') && text.at(end) != QLatin1Char('\n'))
            ++end;
        const QStringView line = QStringView(text).mid(at, end - at);
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        auto found = copyOf.constEnd();
        // The line is split at its first "=", so a file name may contain more of them:
        // "File=/a/x=1.wav" is looked up as "/a/x=1.wav". Section lines and lines with an empty
        // key are passed through.
        if (equals > 0 && !line.startsWith(QLatin1Char('[')))
            found = copyOf.constFind(line.mid(equals + 1).toString());
        if (found != copyOf.constEnd()) {
            // toLatin1 would put a replacement character for anything above 0xFF, and the project
            // would then name a file that does not exist. The whole rewrite is given up instead.
            if (!wide) {
                for (const QChar c : found.value())
                    if (c.unicode() > 0xFF) {
                        Error = QStringLiteral("the name cannot be written in the file's 8-bit text: ") +
                                found.value();
                        return false;
                    }
            }
            out += line.left(equals + 1);
            out += found.value();
            ++replaced;
        } else {
            out += line;
        }
        // The line's own break (CR LF, CR or LF), as it was.
        qsizetype next = end;
        // CR LF is taken as one break. A last line without a break adds nothing here, and the loop
        // ends since at reaches the size of the text.
        if (next < text.size() && text.at(next) == QLatin1Char('\r'))
            ++next;
        if (next < text.size() && text.at(next) == QLatin1Char('\n'))
            ++next;
        out += QStringView(text).mid(end, next - end);
        at = next;
    }
    // With no match the file is not written at all and keeps the modification time it got from the
    // source.
    if (replaced == 0)
        return true;
    const QByteArray written =
        wide ? bytes.left(skip) + QByteArray(reinterpret_cast<const char*>(out.utf16()), out.size() * 2)
             : out.toLatin1();
    // QSaveFile replaces the project only on commit, so a failed open or write leaves the previous
    // file in place.
    QSaveFile file(ProjectFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(written) != written.size() || !file.commit()) {
        Error = file.errorString();
        return false;
    }
    CopyProjectLog(
        QStringLiteral("Copied project names its copied files: %1 names changed in ").arg(replaced) +
        ProjectFile);
    return true;
}

// Works in four steps: plan a target for each entry, resolve clashes between targets, copy, then
// rewrite the names in the copied project. plan runs parallel to Entries by index. Refused means
// nothing was written; after Stopped or Canceled, files copied up to then remain. A failed or
// refused file only adds to Errors unless the user chooses to end the run.
TCopyProjectResult RunCopyProject(const std::vector<TCopyProjectEntry>& Entries, const QString& DestProjectFile,
                                  bool OverwriteAll, bool IgnoreErrors, const TMountPointSource& Mounts,
                                  const TCopyProjectCallbacks& Callbacks) {
    TCopyProjectResult result;
    const QString D = CopyProjectFolderOf(DestProjectFile);
    const QString F = CopyProjectWithSlash(D);
    const int count = int(Entries.size());
    auto endCanceled = [&](const QString& Source) {
        result.Canceled = true;
        CopyProjectLog(QStringLiteral("Copy project CANCELED at: ") + Source);
    };

    // Each file's place, before anything is copied: the project file and
    // the files already in their place keep theirs; a file whose place
    // another took gets a numbered name beside it.
    struct TPlanned {
        bool Ok = false;
        QString Folder, File, Error;
    };
    std::vector<TPlanned> plan(Entries.size());
    QSet<QString> taken;
    const QString destCanonical = QFileInfo(DestProjectFile).canonicalFilePath();
    for (int i = 0; i < count; ++i) {
        const TCopyProjectEntry& entry = Entries[size_t(i)];
        // Entries passed over here keep Ok false and reserve no name; the copy loop logs and
        // counts the missing ones.
        if (!entry.Checked || !QFileInfo(entry.FileName).isFile())
            continue;
        TPlanned& p = plan[size_t(i)];
        p.Ok = CopyProjectTarget(entry.FileName, DestProjectFile, F, Mounts, p.Folder, p.File, p.Error);
        // Canonical paths are compared so that a link or another spelling of the same file is
        // noticed as well. If the destination does not exist yet, destCanonical is empty and there
        // is nothing to protect.
        if (p.Ok && p.File == DestProjectFile && !destCanonical.isEmpty() &&
            QFileInfo(entry.FileName).canonicalFilePath() == destCanonical) {
            // The copy would be made into the project's own file.
            result.Refused =
                QStringLiteral("The destination is the project file itself:\r\n") + DestProjectFile;
            CopyProjectLog(
                QStringLiteral("Copy project refused: the destination is the project file itself: ") +
                DestProjectFile);
            return result;
        }
    }
    // Two passes make the outcome independent of list order. If "/out/kits/a.wav" is already in
    // place and "/media/stick/kits/a.wav" is listed before it, the first pass still reserves the
    // name for the file in place, and the one from the stick becomes "/out/kits/a (2).wav".
    for (const bool fixed : {true, false})
        for (int i = 0; i < count; ++i) {
            TPlanned& p = plan[size_t(i)];
            if (!p.Ok)
                continue;
            const QString& S = Entries[size_t(i)].FileName;
            const bool inPlace = p.File == DestProjectFile || QDir::cleanPath(S) == p.File;
            if (inPlace != fixed)
                continue;
            if (!fixed) {
                const QString first = p.File;
                // Each try starts from the first name, giving "a (2).wav", then "a (3).wav", not
                // "a (2) (3).wav". Only names taken in this run count; a file already on disk is
                // left to the overwrite question.
                for (int n = 2; taken.contains(CopyProjectTargetKey(p.File)); ++n)
                    p.File = CopyProjectNumberedName(first, n);
                if (p.File != first) {
                    ++result.Renamed;
                    CopyProjectLog(QStringLiteral("Another file of the project goes to ") + first +
                                   QStringLiteral(": copying ") + S + QStringLiteral(" as ") + p.File);
                }
            }
            taken.insert(CopyProjectTargetKey(p.File));
        }

    // The copies the copied project is to name, and whether its file came.
    std::vector<std::pair<QString, QString>> copies;
    bool projectCopied = false;
    for (int i = 0; i < count; ++i) {
        const TCopyProjectEntry& entry = Entries[size_t(i)];
        if (!entry.Checked)
            continue;
        // Unchecked entries are counted too, so the numbers shown may have gaps, such as 1 of 5
        // followed by 3 of 5.
        const QString nOfN = QString::number(i + 1) + QStringLiteral(" of ") + QString::number(count);
        const QString& S = entry.FileName;
        if (!QFileInfo(S).isFile()) {
            CopyProjectLog(QStringLiteral("Source-file not found -> Ignoring file [") + nOfN + QStringLiteral("]: ") + S);
            ++result.Skipped;
            continue;
        }
        const TPlanned& p = plan[size_t(i)];
        if (!p.Ok) {
            CopyProjectLog(QStringLiteral("Copy refused [") + nOfN + QStringLiteral("]: ") + S +
                           QStringLiteral(" (") + p.Error + QLatin1Char(')'));
            ++result.Errors;
            continue;
        }
        const QString& targetFolder = p.Folder;
        const QString& targetFile = p.File;
        QString error;
        const bool isProject = targetFile == DestProjectFile;
        // mkpath creates missing parents as well. If it fails, the whole run ends with Stopped
        // set, unlike a failed file, after which the next one is tried.
        if (!QFileInfo(targetFolder).isDir()) {
            CopyProjectLog(QStringLiteral("Creating directory: ") + targetFolder);
            if (!QDir().mkpath(targetFolder)) {
                CopyProjectLog(QStringLiteral("Copy project failed: Could not create directory: ") + D);
                result.Stopped = true;
                return result;
            }
        }
        CopyProjectLog(QStringLiteral("Copying file [") + nOfN + QStringLiteral("]: ") + targetFile);
        if (Callbacks.FileStarted)
            Callbacks.FileStarted(i + 1, count, S, targetFile);

        const QFileInfo targetInfo(targetFile);
        if (targetInfo.exists() && QFileInfo(S).canonicalFilePath() == targetInfo.canonicalFilePath()) {
            // The file already is where it would go (a source inside the destination).
            ++result.Copied;
            copies.emplace_back(S, targetFile);
            continue;
        }
        if (!OverwriteAll && targetInfo.exists()) {
            const QFileInfo sourceInfo(S);
            const int64_t size = entry.Exists ? entry.Size : sourceInfo.size();
            const QDateTime lastWrite = entry.LastWrite.isValid() ? entry.LastWrite : sourceInfo.lastModified();
            // Equal size and time only spare the user the question; the file is still copied over.
            // Size and time come from the entry where it has them, else from the disk.
            const bool same = targetInfo.size() == size && CopyProjectSameTime(targetInfo.lastModified(), lastWrite);
            if (!same && Callbacks.AskOverwrite && !Callbacks.AskOverwrite(targetFile, S)) {
                CopyProjectLog(QStringLiteral("Did NOT overwrite: ") + targetFile);
                ++result.Skipped;
                // The file kept there is the one the copy uses.
                if (!isProject)
                    copies.emplace_back(S, targetFile);
                continue;
            }
        }
        // Progress is reported as a total over the run. A second attempt counts from before again,
        // so the reported value can step back.
        const int64_t before = result.BytesCopied;
        auto progress = [&](int64_t Done) { return !Callbacks.Progress || Callbacks.Progress(before + Done); };
        TCopyFileResult copied = CopyFileChunked(S, targetFile, progress, error);
        if (copied == TCopyFileResult::Failed) {
            CopyProjectLog(QStringLiteral("Copy attempt failed, trying once more: ") + error);
            copied = CopyFileChunked(S, targetFile, progress, error);
        }
        if (copied == TCopyFileResult::Canceled) {
            endCanceled(S);
            break;
        }
        if (copied == TCopyFileResult::Copied) {
            // The size from the entry is added, so the total keeps in step with the sum of the
            // listed sizes even if a file changed since. The answer of the Progress call below is
            // not used; only calls made during a copy can cancel.
            result.BytesCopied += entry.Size;
            ++result.Copied;
            if (isProject)
                projectCopied = true;
            else
                copies.emplace_back(S, targetFile);
            if (Callbacks.Progress)
                Callbacks.Progress(result.BytesCopied);
            continue;
        }
        CopyProjectLog(QStringLiteral("Copy ERROR (Destination write-protected) at: ") + targetFile);
        ++result.Errors;
        // With IgnoreErrors set, or without a callback, the run goes on. A "no" from the user
        // counts as a cancel, so the copied project is not rewritten either.
        if (!IgnoreErrors && Callbacks.AskContinueAfterError && !Callbacks.AskContinueAfterError(targetFile)) {
            endCanceled(S);
            break;
        }
    }
    // Only a project file written by this run is edited; one the user chose not to overwrite stays
    // as it is.
    if (projectCopied && !result.Canceled) {
        QString error;
        if (!RewriteCopiedProjectPaths(DestProjectFile, copies, error)) {
            // The text must not be empty, since the summary below and CopyProjectReport recognise
            // the failure by it.
            result.PathsNotRewritten = error.isEmpty() ? QStringLiteral("unknown error") : error;
            CopyProjectLog(
                QStringLiteral("Copy project: the copied project still names the original files (") +
                result.PathsNotRewritten + QStringLiteral("): ") + DestProjectFile);
        }
    }
    if (result.Canceled)
        CopyProjectLog(QStringLiteral("Copy project failed: CANCELED"));
    else if (result.Errors > 0 || result.Skipped > 0 || !result.PathsNotRewritten.isEmpty())
        CopyProjectLog(
            QStringLiteral("Copy project finished with files not copied: %1 copied, %2 errors, %3 skipped")
                .arg(result.Copied)
                .arg(result.Errors)
                .arg(result.Skipped));
    else
        CopyProjectLog(QStringLiteral("Copy project finished: OK"));
    return result;
}

// Builds the text from independent parts, so several can appear together; Errors 0 with Skipped 1
// already gives the warning form. Canceled, Stopped and Refused are not read here and do not show
// in the text.
TCopyProjectReport CopyProjectReport(const TCopyProjectResult& Result, bool ProjectModified) {
    const QString crlf = QStringLiteral("\r\n");
    TCopyProjectReport report;
    if (Result.Errors == 0 && Result.Skipped == 0) {
        report.Text = QStringLiteral("Files were copied succesfully!");
    } else {
        report.Warning = true;
        report.Text = QStringLiteral("Not all files were copied!") + crlf + crlf +
                      QStringLiteral("Copied: ") + QString::number(Result.Copied) + crlf +
                      QStringLiteral("Errors: ") + QString::number(Result.Errors) + crlf +
                      QStringLiteral("Skipped (source missing or target kept): ") +
                      QString::number(Result.Skipped) + crlf + crlf +
                      QStringLiteral("The log names each file that was not copied.");
    }
    // Numbered names are only mentioned and do not set Warning, because the copied project is made
    // to use them.
    if (Result.Renamed > 0)
        report.Text +=
            crlf + crlf +
            QStringLiteral("%1 file(s) were copied under a numbered name, since another file of the "
                           "same name goes to the same place; the copied project uses them.")
                .arg(Result.Renamed);
    if (!Result.PathsNotRewritten.isEmpty()) {
        report.Warning = true;
        report.Text += crlf + crlf +
                       QStringLiteral("The copied project could not be made to use the copied files (") +
                       Result.PathsNotRewritten + QStringLiteral("): it still names the original files.");
    }
    if (ProjectModified) {
        // The project file is copied as it is on disk, the other files as
        // the commands in memory use them.
        report.Warning = true;
        report.Text +=
            crlf + crlf +
            QStringLiteral("The project has unsaved changes: the copy holds the project as it was last "
                           "saved. Save the project and copy again to carry the changes.");
    }
    return report;
}

} // namespace marlith
