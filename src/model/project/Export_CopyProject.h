#pragma once

// Copying a project with every file its commands use into one destination
// folder, so that a show can be carried to another machine. The dialog in
// the model's forms drives it; this part holds the list building, the
// destination rules and the copy run with its questions as callbacks.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace marlith {

class TMehrSpurProjekt;
class TCachedFileAccessManager;

// Log source of every line of the copy.
inline constexpr const char* CopyProjectLogSource = "KTR Copy project dialog";
// Settings section and keys.
inline constexpr const char* CopyProjectSettingsSection = "Export_CopyProject";
void CopyProjectLog(const QString& Text);

// One file of the list.
struct TCopyProjectEntry {
    QString FileName;       // the file as the project names it
    QString SourceFileName; // the cache entry's source (empty for plain files)
    int64_t Size = 0;
    QDateTime LastWrite;    // UTC; invalid when unknown
    bool Exists = false;
    QString ThumbnailName;
    bool Checked = true;
};

// The project's file name, then every name the project's commands use
// (commands marked deleted too), sorted without regard to letter case,
// without duplicates and without the empty name. Names that differ only in
// letter case are two files here and both stay.
QStringList SortedUniqueFileNames(const QString& ProjectFileName, const QStringList& UsedFileNames);
// The same taken from a project under its command-list lock (shared).
QStringList CollectProjectFileNames(TMehrSpurProjekt& Project);

// The entries of the names: from the file cache when one exists (entries
// forced into it), else from the files themselves. Names without an entry
// are left out.
std::vector<TCopyProjectEntry> BuildCopyProjectEntries(const QStringList& Names, TCachedFileAccessManager* Cache);

// The mount point of the volume that holds a path ("/" when none is known).
// Tests install a fixed table.
class TMountPointSource {
public:
    virtual ~TMountPointSource() = default;
    virtual QString MountPointOf(const QString& Path) const;
};
// A fixed table: the longest listed mount point that holds the path, else "/".
class TFixedMountPoints : public TMountPointSource {
public:
    explicit TFixedMountPoints(QStringList MountPoints) : FMountPoints(std::move(MountPoints)) {}
    QString MountPointOf(const QString& Path) const override;

private:
    QStringList FMountPoints;
};

// The project ending (".KTR_..."), the default destination and the
// normalisation of a typed destination.
QString CopyProjectEnding();
// Folder (with "/") + "Copy of " + the project's file name with the ending.
QString CopyProjectDefaultDestination(const QString& Folder, const QString& ProjectFileName);
// A destination with "*" or "?": its folder when that exists (else
// ExportFolder) + "Copy of " + the project's name with the project ending.
// Other texts stay.
QString ResolveWildcardDestination(const QString& Text, const QString& ProjectFileName, const QString& ExportFolder);

// Where a source lands below DestFolder (with "/"): a project file becomes
// DestProjectFile itself; a file already below DestFolder keeps its place;
// any other keeps its folders below its volume's mount point. False (with
// Error) when the target folder would lie outside DestFolder (".." in the
// name, a link in the destination pointing elsewhere).
bool CopyProjectTarget(const QString& Source, const QString& DestProjectFile, const QString& DestFolder,
                       const TMountPointSource& Mounts, QString& TargetFolder, QString& TargetFile,
                       QString& Error);

// Copies Source to Target in chunks through a temporary file beside Target,
// renamed over it when complete (a cancelled or failed copy leaves no part
// of a file under Target's name). Progress gets the bytes of this file done
// so far and answers false to cancel. The target takes the source's
// modification time.
enum class TCopyFileResult { Copied, Failed, Canceled };
TCopyFileResult CopyFileChunked(const QString& Source, const QString& Target,
                                const std::function<bool(int64_t Done)>& Progress, QString& Error,
                                int64_t ChunkSize = 1 << 20);

// The questions and reports of a run; each may be missing (then: overwrite
// "yes", continue after an error "yes", progress never cancels).
struct TCopyProjectCallbacks {
    // A different target exists: true overwrites it.
    std::function<bool(const QString& Target, const QString& Source)> AskOverwrite;
    // A file could not be copied: true goes on with the next one.
    std::function<bool(const QString& Target)> AskContinueAfterError;
    // A file starts: n (from 1) of N, source, target.
    std::function<void(int N, int Count, const QString& Source, const QString& Target)> FileStarted;
    // Bytes of the whole run copied so far; false cancels the run.
    std::function<bool(int64_t BytesCopied)> Progress;
};

struct TCopyProjectResult {
    bool Canceled = false;
    bool Stopped = false; // a target folder could not be made: the run ended without its report
    // The run was refused before any file was copied (the destination is
    // the project file itself): why. The run ended without its report.
    QString Refused;
    int Copied = 0;
    int Skipped = 0; // missing sources and kept targets
    int Errors = 0;  // failed copies and refused targets
    // Files given another name in the destination, since another file of
    // the project lands on their place.
    int Renamed = 0;
    int64_t BytesCopied = 0;
    // The copied project file could not be made to name the copies: it
    // still names the original files (why).
    QString PathsNotRewritten;
};

// The report of a finished run (not cancelled): the files copied, those
// with errors and those skipped; a warning when any file was not copied or
// when the project has unsaved changes (its file is copied as last saved).
struct TCopyProjectReport {
    QString Text;
    bool Warning = false;
};
TCopyProjectReport CopyProjectReport(const TCopyProjectResult& Result, bool ProjectModified);

// In the copied project file ProjectFile, every value that is one of the
// sources' names (letter case counts) becomes the name of its copy; the
// rest of the file stays byte for byte. The file is replaced only when
// complete. False (with Error) when it could not be read or written, or a
// copy's name cannot be written in the file's 8-bit text.
bool RewriteCopiedProjectPaths(const QString& ProjectFile,
                               const std::vector<std::pair<QString, QString>>& Copies, QString& Error);

// Copies the checked entries to DestProjectFile's folder (which exists).
// No two files land on one target: a file whose place (letter case
// ignored, as on the sticks a show is carried on) another file of the run
// takes gets a number before its ending ("slide (2).png"); files already in
// their place keep it. Once the project file is copied, its names of the
// copied files are made the copies' names, so that the copy opens with its
// own files. A destination that is the project file itself is refused.
TCopyProjectResult RunCopyProject(const std::vector<TCopyProjectEntry>& Entries, const QString& DestProjectFile,
                                  bool OverwriteAll, bool IgnoreErrors, const TMountPointSource& Mounts,
                                  const TCopyProjectCallbacks& Callbacks);

} // namespace marlith
