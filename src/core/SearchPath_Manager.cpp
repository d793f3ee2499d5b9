/*
 * Turns the name of a missing file into the path of an existing one, trying cheap sources first:
 * hooks into the open project, answers given earlier, a folder index, then a server. SearchFile
 * drives this while holding FCSSearching, which also guards the path list, the first search path
 * and the session answers. The index is built on a separate thread, published as a whole under
 * FIndexLock and read through shared pointers, so readers need no lock while they walk it. Where
 * both locks are needed, FCSSearching is taken first. Changing the user's paths drops index and
 * answers, and the next search that finds nothing builds them anew.
 */
#include "core/SearchPath_Manager.h"

#include "core/Datei_Stream.h"
#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "core/MainThread.h"
#include "core/MessageBox.h"
#include "core/WindowsPath.h"
#include "platform/os/SaveFileCommit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>
#include <chrono>
#include <sys/stat.h>

namespace marlith {

namespace search_path_detail {

constexpr int SearchVkEscape = 0x1B;
constexpr int64_t RebuildIntervalMS = 300'000;
constexpr int NETReceiveTimeOutMS = 10'000;

bool IsSep(QChar C) {
    return C == QLatin1Char('/') || C == QLatin1Char('\\');
}

// The name after the last "/", "\" or drive colon.
QString NamePart(const QString& Path) {
    // The colon counts as well, so "C:clip.avi" gives "clip.avi". A path ending in a separator
    // gives an empty name, which SearchFile treats as nothing to search for.
    for (qsizetype i = Path.size() - 1; i >= 0; --i)
        if (IsSep(Path.at(i)) || Path.at(i) == QLatin1Char(':'))
            return Path.mid(i + 1);
    return Path;
}

// Everything up to and including the last "/" or "\".
QString FolderPart(const QString& Path) {
    // A colon does not end a folder here, unlike in NamePart: a bare name or "C:clip.avi" gives an
    // empty folder. SetFirstSearchPath relies on that to fall back to the program folder.
    for (qsizetype i = Path.size() - 1; i >= 0; --i)
        if (IsSep(Path.at(i)))
            return Path.left(i + 1);
    return QString();
}

// An empty folder stays empty; turning it into "/" would make the file system's root out of an
// unset path.
QString WithSlash(QString Folder) {
    if (!Folder.isEmpty() && !IsSep(Folder.back()))
        Folder += QLatin1Char('/');
    return Folder;
}

bool Exists(const QString& Name) {
    return !Name.isEmpty() && FileExistsFollowLink(Name);
}

// The search-path file was written by older versions in UTF-16 or in the
// 8-bit code page; it is written in UTF-8.
QString DecodePathFile(const QByteArray& Data) {
    // The two-byte mark at the start tells the UTF-16 byte order and is cut off before decoding,
    // so that it does not end up in the first path.
    if (Data.startsWith("\xFF\xFE") || Data.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(Data.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                           : QStringConverter::Utf16BE);
        return decoder(Data.mid(2));
    }
    QByteArray body = Data;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    // UTF-8 is tried first because text in the 8-bit code page with accented letters is rarely
    // valid UTF-8: the byte DC followed by "b" is a decoding error and sends the whole file to the
    // code-page decoder. Plain ASCII reads the same either way.
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8(body);
    if (!utf8.hasError())
        return text;
    return DecodeWindows1252(body.constData(), body.size());
}

} // namespace search_path_detail

using namespace search_path_detail;

// The file need not exist, but a relative name is resolved against the current directory.
// "/media/clip.avi" gives "/media/", and "/clip.avi" gives "/", which already ends in a slash and
// must not get a second one.
QString SearchPathLineOfFile(const QString& FileName) {
    QString folder = QFileInfo(FileName).absolutePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return QDir::toNativeSeparators(folder);
}

QString SearchPathFileName() {
    return Path_Configuration() + QLatin1Char('/') + QLatin1String(ProgramFolderName) +
           QStringLiteral("_SearchPathes.txt");
}

QString OldSearchPathFileName() {
    return Path_Program() + QLatin1Char('/') + QLatin1String(ProgramFolderName) +
           QStringLiteral("_SearchPathes.txt");
}

// Sorts without case first and uses case only to break ties. "/media/A/" and "/media/a/" therefore
// stand side by side but remain two keys; without the second comparison the map would take them
// for one folder and lose the files of the other.
bool TSearchPathManager::TFolderOrder::operator()(const QString& A, const QString& B) const {
    const int c = QString::compare(A, B, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : QString::compare(A, B, Qt::CaseSensitive) < 0;
}

// The order of the steps matters: the old file is moved first, since an empty new file created
// before it would block the move, and the list is loaded last. Failures on the way are only
// logged, and the manager then starts with whatever list it can read, possibly an empty one.
TSearchPathManager::TSearchPathManager(TClock Clock) : FClock(std::move(Clock)) {
    if (!FClock)
        FClock = [] { return ProgramClockMS(); };
    const QString fileName = SearchPathFileName();
    try {
        const QString old = OldSearchPathFileName();
        if (QFileInfo::exists(old) && !QFileInfo::exists(fileName)) {
            QDir().mkpath(Path_Configuration());
            if (!QFile::rename(old, fileName))
                throw std::runtime_error(QFile(old).errorString().toStdString());
        }
    } catch (const std::exception& e) {
        GlobalLog(QStringLiteral("Moving old searchpath file to new config folder exception: ") +
                  QString::fromUtf8(e.what()));
    }
    if (!QFileInfo::exists(fileName)) {
        QDir().mkpath(Path_Configuration());
        QFile f(fileName);
        if (!f.open(QIODevice::WriteOnly))
            GlobalLog(QStringLiteral("Creating searchpath file in config folder exception: ") + f.errorString());
    }
    LoadPathList();
    FFirstSearchPath = WithSlash(Path_Program());
}

// The flag goes up first so that the walk ends at its next folder. The thread is taken out under
// the lock but joined outside it, because RunBuild needs FIndexLock to publish its result and a
// join under that lock would never return.
TSearchPathManager::~TSearchPathManager() {
    FStopBuilding.store(true);
    std::thread builder;
    {
        std::lock_guard guard(FIndexLock);
        builder.swap(FBuilder);
    }
    if (builder.joinable())
        builder.join();
}

bool IsSystemFolderForSearch(const QString& Folder) {
    // Cleaning removes a closing slash, so "/proc/" compares equal to "/proc". The prefix test
    // includes the slash, which keeps "/process" searchable. Links are not resolved here;
    // AddFolderToIndex therefore passes the canonical path.
    QString f = QDir::cleanPath(Folder);
    if (f.isEmpty() || f == QLatin1String("/"))
        return true;
    for (const char* system : {"/proc", "/sys", "/dev", "/run"}) {
        const QLatin1String s(system);
        if (f == s || f.startsWith(s + QLatin1Char('/')))
            return true;
    }
    return false;
}

void TSearchPathManager::Log(const QString& Text, bool WriteToFile) const {
    CallLogHook(Text, WriteToFile, QStringLiteral("KTR Searchpath manager"), false);
}

bool TSearchPathManager::EscapePressed() const {
    return (GetAsyncKeyStateIfActive(SearchVkEscape) & 0x8000) != 0;
}

void TSearchPathManager::SetHooks(const TSearchPathHooks& Hooks) {
    std::lock_guard guard(FHooksLock);
    FHooks = Hooks;
}

// Returns a copy, so SearchFile calls the hooks without holding FHooksLock and works with one
// consistent set even if SetHooks runs meanwhile.
TSearchPathHooks TSearchPathManager::Hooks() const {
    std::lock_guard guard(FHooksLock);
    return FHooks;
}

void TSearchPathManager::LoadPathList() {
    FPathList.clear();
    QFile f(SearchPathFileName());
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QString text = DecodePathFile(f.readAll());
    for (QString line : text.split(QLatin1Char('\n'))) {
        // Trimming also removes the carriage return of files with Windows line ends. Duplicates
        // are dropped by exact spelling, so two lines differing only in case both stay.
        line = line.trimmed();
        if (!line.isEmpty() && !FPathList.contains(line))
            FPathList.append(line);
    }
}

bool TSearchPathManager::SavePathList() {
    QDir().mkpath(Path_Configuration());
    QSaveFile f(SearchPathFileName());
    if (f.open(QIODevice::WriteOnly)) {
        for (const QString& line : FPathList)
            f.write((line + QLatin1Char('\n')).toUtf8());
        if (os::CommitSaveFile(f))
            return true;
    }
    // Reached both when the file could not be opened and when the commit failed; the list in
    // memory is left as it is.
    Log(QStringLiteral("Saving searchpath file failed: ") + f.errorString(), true);
    return false;
}

void TellSearchPathNotSaved() {
    KTRMessageBox(QStringLiteral("The search-path list could not be saved to:\r\n") + SearchPathFileName() +
                      QStringLiteral("\r\n\r\nIts folders are searched until the program ends."),
                  QStringLiteral("Saving the search-path failed"), MB_OK | MB_ICONERROR,
                  DefaultMessageBoxTimeOutMS);
}

QString TSearchPathManager::SearchPath() const {
    std::lock_guard guard(FCSSearching);
    return FPathList.join(QLatin1Char('\n'));
}

// The new list takes effect whether or not it could be saved. Nothing is built here: clearing the
// index also resets FIndexBuiltSinceClear, which lets the next unsuccessful search build at once,
// without regard to the rebuild interval. ClearSearchCache locks FCSSearching a second time, which
// works because that mutex is recursive.
bool TSearchPathManager::SetSearchPath(const QString& Value) {
    std::lock_guard guard(FCSSearching);
    FPathList.clear();
    for (QString line : Value.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (!line.isEmpty() && !FPathList.contains(line))
            FPathList.append(line);
    }
    const bool saved = SavePathList();
    ClearSearchCache(true);
    return saved;
}

QString TSearchPathManager::FirstSearchPath() const {
    std::lock_guard guard(FCSSearching);
    return FFirstSearchPath;
}

void TSearchPathManager::SetFirstSearchPath(const QString& FileName) {
    std::lock_guard guard(FCSSearching);
    // Takes everything up to the last separator, so a folder must be passed with its closing
    // slash: "/Shows/Gala/" stays as it is, while "/Shows/Gala" would give "/Shows/".
    const QString folder = FolderPart(FileName);
    if (QString::compare(folder, FFirstSearchPath, Qt::CaseInsensitive) == 0)
        return;
    FFirstSearchPath = folder.isEmpty() ? WithSlash(Path_Program()) : folder;
    // The answers may differ from the new folder on; the index keeps what
    // it has and takes in the folder at the next search, while the time of
    // the next rebuild stays where it was.
    FSessionCache.clear();
    FFirstSearchPathPending = true;
}

void TSearchPathManager::ClearSearchCache(bool Complete) {
    std::lock_guard guard(FCSSearching);
    FSessionCache.clear();
    if (Complete) {
        std::lock_guard index(FIndexLock);
        // Gives up only the manager's own reference. A search or a build that already took the
        // index keeps its copy of the pointer and can finish with it.
        CompleteSearchPathList.reset();
        FIndexBuiltSinceClear = false;
    }
}

void TSearchPathManager::ReplaceInSessionlist(const QString& SourceFileName, const QString& DestFileName) {
    std::lock_guard guard(FCSSearching);
    // Only an answer already given is redirected; an unknown name is not added. Keys are the
    // lower-cased requested names, as SearchFile writes them.
    auto it = FSessionCache.find(SourceFileName.toLower());
    if (it != FSessionCache.end())
        it->second = DestFileName;
}

// Calls nest: after true, true, false the counter is 1 and searching is still disabled. The
// exchange loop lowers the counter only while it is above zero, so a surplus false cannot cancel a
// later true; a failed exchange reloads the current value before the next try.
void TSearchPathManager::SetDisabled(bool Value) {
    if (Value) {
        FDisabledCounter.fetch_add(1);
        return;
    }
    int32_t current = FDisabledCounter.load();
    while (current > 0 && !FDisabledCounter.compare_exchange_weak(current, current - 1)) {
    }
}

QStringList TSearchPathManager::IndexedFolders() const {
    QStringList folders;
    if (const std::shared_ptr<const TIndex> index = CurrentIndex())
        for (const auto& entry : *index)
            folders.append(entry.second.Folder);
    return folders;
}

std::shared_ptr<const TSearchPathManager::TIndex> TSearchPathManager::CurrentIndex() const {
    // The lock covers just the copying of the pointer. Since a published index is never changed,
    // the caller can read it for as long as it holds the pointer.
    std::lock_guard guard(FIndexLock);
    return CompleteSearchPathList;
}

namespace search_path_detail {
// The folders of a build that get their own log line; the rest are counted.
constexpr int LoggedFoldersPerBuild = 100;
// The index's folders a search shows one by one.
constexpr int ShownFoldersPerSearch = 100;
} // namespace search_path_detail

// On the build thread: no lock of the manager is held.
void TSearchPathManager::AddFolderToIndex(TIndexBuild& Build, const QString& Folder, int Depth) {
    if (FStopBuilding.load())
        return;
    const QString folder = WithSlash(FolderPart(WithSlash(Folder)));
    // The system's folders hold no media, and some never end.
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty() || IsSystemFolderForSearch(real))
        return;
    // A folder reached again (a link back up the tree, two links to one
    // folder) is indexed once: the walk would not end otherwise.
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    // Device and inode identify the folder itself, whatever path led to it. When search paths
    // overlap, the folder thus stays with the root that reached it first.
    const std::pair<uint64_t, uint64_t> id{uint64_t(st.st_dev), uint64_t(st.st_ino)};
    if (std::find(Build.Seen.begin(), Build.Seen.end(), id) != Build.Seen.end())
        return;
    // The count includes folders taken over from the base index: with 9,990 there, an added search
    // path brings in at most 10 more. Reaching the limit is noted here and logged once at the end
    // of the build.
    if (Build.Folders >= SearchIndexMaxFolders) {
        Build.Limited = true;
        return;
    }
    Build.Seen.push_back(id);
    QDir dir(folder);
    // Read once and used twice, for the table of names and for the descent below.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    if (Build.Index->find(folder) == Build.Index->end()) {
        ++Build.Folders;
        if (++Build.Logged <= LoggedFoldersPerBuild)
            Log(QStringLiteral("Updating searchpath [") + folder + QLatin1Char(']'), true);
        // Of names differing only in case the table keeps the first one listed. The others are
        // still found by their exact spelling, which FileInIndexedFolder tries before the table.
        TIndexedFolder indexed;
        indexed.Folder = folder;
        indexed.Root = Build.CurrentRoot;
        for (const QFileInfo& info : entries)
            indexed.LowerToName.emplace(info.fileName().toLower(), info.fileName());
        Build.Index->emplace(folder, std::move(indexed));
    }
    // The search path itself is depth 0. A folder at depth 12 is still indexed with its files, but
    // its subfolders are not visited.
    if (Depth >= SearchIndexMaxDepth) {
        Build.Limited = true;
        return;
    }
    for (const QFileInfo& info : entries)
        if (info.isDir())
            AddFolderToIndex(Build, folder + info.fileName() + QLatin1Char('/'), Depth + 1);
}

void TSearchPathManager::RunBuild(TIndexBuild Build) {
    // Works on a map of its own, into which an existing index is copied, so searches reading the
    // published one are not disturbed.
    Build.Index = std::make_shared<TIndex>();
    try {
        // Added to the index as it is: its folders count and are not
        // walked again.
        if (Build.Base) {
            *Build.Index = *Build.Base;
            Build.Folders = int(Build.Index->size());
            for (const auto& entry : *Build.Index) {
                // A folder of the base that can no longer be read stays in the index but is not
                // marked as seen.
                struct stat st {};
                if (::stat(QFile::encodeName(entry.first).constData(), &st) == 0)
                    Build.Seen.emplace_back(uint64_t(st.st_dev), uint64_t(st.st_ino));
            }
        }
        for (int r = 0; r < Build.Roots.size(); ++r) {
            if (FStopBuilding.load())
                break;
            const QString& root = Build.Roots.at(r);
            Build.CurrentRoot = r;
            if (!root.isEmpty() && QFileInfo(root).isDir())
                AddFolderToIndex(Build, WithSlash(root), 0);
        }
        if (Build.Logged > LoggedFoldersPerBuild)
            Log(QStringLiteral("Updating searchpath: ") + QString::number(Build.Logged - LoggedFoldersPerBuild) +
                    QStringLiteral(" more folders"),
                true);
        if (Build.Limited)
            Log(QStringLiteral("Updating searchpath: the index stops at ") + QString::number(SearchIndexMaxFolders) +
                    QStringLiteral(" folders and ") + QString::number(SearchIndexMaxDepth) +
                    QStringLiteral(" levels below each search path"),
                true);
    } catch (const std::exception& e) {
        Log(QStringLiteral("Updating searchpath exception: ") + QString::fromUtf8(e.what()), true);
    }
    // Also reached after a caught exception, with the folders gathered so far. Otherwise FBuilding
    // would stay set, no later build could start, and waiting searches would sit out their full
    // time. Index, flags and counter change under one lock, so a woken search sees them together.
    std::lock_guard guard(FIndexLock);
    CompleteSearchPathList = std::move(Build.Index);
    // A folder added to an index is no build of all of it.
    if (Build.Replace)
        FIndexBuiltSinceClear = true;
    FBuilding = false;
    ++FBuildsDone;
    FIndexBuilt.notify_all();
}

bool TSearchPathManager::BuildIndex(QStringList Roots, bool Replace) {
    std::unique_lock lock(FIndexLock);
    if (!FBuilding) {
        // A std::thread must be joined before another is assigned to it, or the program
        // terminates. Callers hold FCSSearching, so no second caller can start a build while the
        // lock is released for the join.
        if (FBuilder.joinable()) {
            // The last build ended; its thread is taken back (it only
            // returns from RunBuild, which needs this lock no more).
            std::thread done;
            done.swap(FBuilder);
            lock.unlock();
            done.join();
            lock.lock();
        }
        TIndexBuild build;
        build.Roots = std::move(Roots);
        build.Replace = Replace;
        if (!Replace)
            build.Base = CompleteSearchPathList;
        FBuilding = true;
        FBuilder = std::thread([this, build = std::move(build)]() mutable { RunBuild(std::move(build)); });
    }
    // The same count serves a build just started and one already running: with 3 builds done, both
    // are finished when the counter reaches 4. On a timeout the answer is false and the build
    // carries on.
    const uint64_t target = FBuildsDone + 1;
    const int waitMS = IsMainThread() ? FMainThreadWaitMS.load() : SearchIndexOtherThreadWaitMS;
    return FIndexBuilt.wait_for(lock, std::chrono::milliseconds(waitMS), [&] { return FBuildsDone >= target; });
}

bool TSearchPathManager::WaitForIndex(int MS) {
    std::unique_lock lock(FIndexLock);
    return FIndexBuilt.wait_for(lock, std::chrono::milliseconds(MS), [&] { return !FBuilding; });
}

// Needs FCSSearching held by the caller. The order of the roots is their rank when one name turns
// up in several folders: the first search path is 0, the six program folders are 1 to 6, and the
// user's first path is 7. The closing slashes are written back into FPathList, so SearchPath shows
// them afterwards.
bool TSearchPathManager::RebuildIndex() {
    FSessionCache.clear();
    FRebuildCount.fetch_add(1);
    FFirstSearchPathPending = false;
    QStringList roots{FFirstSearchPath,    Path_Warp(),   Path_SoftedgeMask(),   Path_Projects(),
                      Path_Macros(),       Path_InstalledMacros(), Path_Images()};
    for (QString& item : FPathList) {
        item = WithSlash(item);
        roots.append(item);
    }
    return BuildIndex(roots, true);
}

QString TSearchPathManager::FileInIndexedFolder(const TIndexedFolder& Folder, const QString& Name) {
    // Looks at the disk, not at the table, so a file added after the build is found under its
    // exact name. A table entry is checked too, because the file may have been deleted since.
    const QString exact = Folder.Folder + Name;
    if (Exists(exact))
        return exact;
    // Projects written on Windows name files in any letter case.
    auto it = Folder.LowerToName.find(Name.toLower());
    if (it != Folder.LowerToName.end() && Exists(Folder.Folder + it->second))
        return Folder.Folder + it->second;
    return QString();
}

bool TSearchPathManager::SearchFile(QString& FileName, bool CanRekurse, bool SearchInCurrentProjectsFiles,
                                    bool SkipNETSearchIfRecursedSearchInProgress, bool AllowNETSearch) {
    if (Disabled())
        return true;
    if (FileName.isEmpty())
        return false;
    // A unique_lock, because the download further down has to release it. The mutex is recursive,
    // so a hook may start another search on this thread; SearchRekursion counts such nested
    // searches.
    std::unique_lock guard(FCSSearching);
    SearchRekursion.fetch_add(1);
    const TSearchPathHooks hooks = Hooks();
    auto ask = [](const std::function<bool()>& F) { return F && F(); };
    const bool netClientEnabled = ask(hooks.NETClientEnabled);
    // True only when the server followed runs on another computer; names then have to be mapped to
    // the local client folder before they are looked up.
    const bool clientMode = netClientEnabled && !ask(hooks.NETClientConnectedLocally);
    const bool loading = ask(hooks.IsProjectLoading);

    const QString requested = FileName;
    const QString name = NamePart(FileName);
    bool found = false;
    bool record = false;
    // Three cases count as found without a search and leave no answer behind: searching was
    // disabled while this thread waited for the lock, the name is empty, or the text is not a
    // drive path.
    if (Disabled() || name.isEmpty() || !IsDrivePath(FileName))
        found = true;
    else if (AllowNETSearch || clientMode)
        found = false;
    else
        found = Exists(FileName);

    if (!found && !(Disabled() || name.isEmpty() || !IsDrivePath(FileName))) {
        SearchFile_FirstRun = true;
        record = true;
        // The first kind that fits wins. A project is looked for among the open tabs; the next
        // three kinds skip the hooks, and any other file is looked for among the media in use.
        const bool isProject = IsProjectFile(name, true);
        const bool isU = !isProject && IsExtensionStartingWithU(name);
        const bool isWarp = !isProject && !isU && IsWarpFile(name);
        const bool isMask = !isProject && !isU && !isWarp && IsSoftedgeMaskFile(name);
        bool giveUp = false;

        if (clientMode) {
            FileName = hooks.MapToClientProjects ? hooks.MapToClientProjects(FileName)
                                                 : WithSlash(Path_ClientProjects()) + name;
        }
        if (!loading && SearchInCurrentProjectsFiles) {
            if (isProject) {
                if (!clientMode && hooks.FindOpenProjectTab && hooks.FindOpenProjectTab(FileName))
                    found = true;
            } else if (!isU && !isWarp && !isMask) {
                if (hooks.SearchFileNameInUsedFiles && hooks.SearchFileNameInUsedFiles(FileName))
                    found = true;
            }
        }
        if (!found && Exists(FileName))
            found = true;
        // A path written on Windows names the file this computer keeps under
        // the same folders ("C:\Shows\clip.avi" as "/Shows/clip.avi").
        if (!found && IsWindowsPath(FileName)) {
            const QString posix = WindowsPathToPosix(FileName);
            if (Exists(posix)) {
                FileName = posix;
                found = true;
            }
        }
        // A file found by now needs no index; everything below acts only on
        // a name still missing.
        {
            if (clientMode && !found) {
                const QString clientFolder = WithSlash(Path_ClientProjects());
                if (QString::compare(FFirstSearchPath, clientFolder, Qt::CaseInsensitive) != 0)
                    SetFirstSearchPath(clientFolder);
                if (isU)
                    giveUp = true;
            }
            if (!found && !giveUp) {
                // An empty answer marks an earlier failure. It does not end the search, since the
                // index may have been renewed since then; the name is only set back to what was
                // asked for. A path in the answer is checked again, as the file may be gone.
                auto it = FSessionCache.find(requested.toLower());
                if (it != FSessionCache.end()) {
                    if (it->second.isEmpty()) {
                        FileName = requested;
                        record = false;
                    } else {
                        FileName = it->second;
                        found = Exists(FileName);
                    }
                }
            }
            // Runs at most twice: once over the present index and once after a rebuild, with
            // SearchFile_FirstRun ending it after the second. A client of another computer's
            // server skips it and depends on the server step below.
            while (!found && !clientMode && !giveUp) {
                bool built = false;
                {
                    std::lock_guard guard(FIndexLock);
                    built = FIndexBuiltSinceClear;
                }
                // The folder of the project being opened joins the index
                // before it is searched, without a rebuild (before the first
                // build, the rebuild below takes it in).
                if (FFirstSearchPathPending && built) {
                    FFirstSearchPathPending = false;
                    const std::shared_ptr<const TIndex> before = CurrentIndex();
                    if ((!before || before->find(WithSlash(FFirstSearchPath)) == before->end()) &&
                        !BuildIndex({FFirstSearchPath}, false)) {
                        Log(QStringLiteral("Searching [") + name + QStringLiteral("]: the index is still being built"),
                            true);
                        break;
                    }
                }
                QString candidate;
                std::vector<std::pair<int, QString>> hits;
                // Holding this pointer keeps the index alive through the loop, even if a build
                // publishes a new one meanwhile.
                const std::shared_ptr<const TIndex> index = CurrentIndex();
                int shown = 0;
                static const TIndex noIndex;
                for (const auto& entry : index ? *index : noIndex) {
                    // Escape only cuts the walk short: hits collected up to here are still ranked
                    // and used.
                    if (EscapePressed())
                        break;
                    if (++shown <= ShownFoldersPerSearch)
                        Log(QStringLiteral("Searching [") + name + QStringLiteral("] in [") + entry.second.Folder +
                                QLatin1Char(']'),
                            false);
                    const QString hit = FileInIndexedFolder(entry.second, name);
                    if (!hit.isEmpty())
                        hits.emplace_back(entry.second.Root, hit);
                }
                // In the order the search paths are listed in (the folder
                // of the project being opened and the program's folders
                // first); below one search path, in the index's order.
                std::stable_sort(hits.begin(), hits.end(),
                                 [](const auto& A, const auto& B) { return A.first < B.first; });
                QStringList candidates;
                for (const auto& hit : hits)
                    candidates.append(hit.second);
                if (candidates.size() > 1) {
                    // The folder of the project being opened comes first:
                    // the index keeps those of projects opened before.
                    const QString first = WithSlash(FFirstSearchPath);
                    for (const QString& c : candidates)
                        if (FolderPart(c).compare(first, Qt::CaseInsensitive) == 0) {
                            candidate = c;
                            break;
                        }
                }
                if (candidate.isEmpty() && candidates.size() == 1) {
                    candidate = candidates.front();
                } else if (candidate.isEmpty() && candidates.size() > 1) {
                    // The candidate sharing the longest trailing path with the
                    // requested name wins; the path is compared in whole
                    // folder names ("Gala/" is no end of "Megagala/").
                    QString rest = requested.toLower();
                    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
                    // Drops one leading folder per round. For "C:\Shows\Gala\clip.avi" it tries
                    // "/shows/gala/clip.avi", then "/gala/clip.avi", which fits
                    // "/media/Gala/clip.avi" but not "/media/Megagala/clip.avi", and last
                    // "/clip.avi". In each round the candidate of the best-ranked search path is
                    // tested first. If Escape ends the rounds early, the first candidate is taken.
                    while (candidate.isEmpty()) {
                        const qsizetype sep = rest.indexOf(QLatin1Char('/'));
                        if (sep < 0 || EscapePressed())
                            break;
                        rest = rest.mid(sep);
                        for (const QString& c : candidates)
                            if (c.toLower().endsWith(rest)) {
                                candidate = c;
                                break;
                            }
                        rest = rest.mid(1);
                    }
                    if (candidate.isEmpty())
                        candidate = candidates.front();
                }
                if (!candidate.isEmpty()) {
                    FileName = candidate;
                    found = true;
                    break;
                }
                // Before the first build since a clear, neither CanRekurse nor the interval holds
                // the build back. After that, a rebuild at 1,000,000 ms allows the next one from
                // 1,300,000 ms on.
                if (built && (!CanRekurse || FClock() < FNext_AllowedUpdateTime.load()))
                    break;
                Log(QStringLiteral("Searching [") + name +
                        QStringLiteral("] FAILED -> Rebuild searchpath list and retry..."),
                    true);
                // Set before the build starts, so a build that outlasts the wait also counts
                // against the interval.
                FNext_AllowedUpdateTime.store(FClock() + RebuildIntervalMS);
                if (!RebuildIndex()) {
                    // The build goes on by itself and serves later searches.
                    Log(QStringLiteral("Searching [") + name + QStringLiteral("]: the index is still being built"),
                        true);
                    break;
                }
                if (!SearchFile_FirstRun)
                    break;
                SearchFile_FirstRun = false;
            }
        }
    }

    if (AllowNETSearch && SearchKTRNETMode() && !FileName.isEmpty() && IsDrivePath(FileName) &&
        (!SkipNETSearchIfRecursedSearchInProgress || SearchRekursion.load() == 1)) {
        // A file already found is requested again while an undo step of the show network is
        // running; its state is passed along as the answer to use when the server cannot be asked.
        if (!found || ask(hooks.UndoNETStepInProgress)) {
            // The download waits for the server (in an event loop of its
            // own): the other threads' searches go on meanwhile. What it
            // needs is in locals; the session list is written under the lock
            // again.
            if (hooks.ReceiveFileFromServer) {
                guard.unlock();
                found = hooks.ReceiveFileFromServer(FileName, NETReceiveTimeOutMS, false, found);
                guard.lock();
            }
        }
    }
    if (!found && FileName.isEmpty())
        FileName = requested;
    // Written after the loop, since a rebuild on the way empties the session answers. The key is
    // the name as requested, not the mapped or found one.
    if (record) {
        FSessionCache[requested.toLower()] = found ? FileName : QString();
        // Another letter case is another path here: the project changes.
        if (found && loading && FileName != requested && hooks.ProjectModifiedWhileLoading)
            hooks.ProjectModifiedWhileLoading(requested, FileName);
    }
    SearchRekursion.fetch_sub(1);
    if (!found)
        Log(QStringLiteral("Searching FAILED for [") + requested + QLatin1Char(']'), true);
    else if (FileName != requested)
        Log(QStringLiteral("Searching OK for [") + requested + QStringLiteral("], found in [") + FileName +
                QLatin1Char(']'),
            true);
    return found;
}

QString TSearchPathManager::SearchFile2(QString FileName, bool CanRekurse, bool SearchInCurrentProjectsFiles,
                                        bool SkipNETSearchIfRecursedSearchInProgress, bool AllowNETSearch) {
    SearchFile(FileName, CanRekurse, SearchInCurrentProjectsFiles, SkipNETSearchIfRecursedSearchInProgress,
               AllowNETSearch);
    return FileName;
}

namespace {
std::unique_ptr<TSearchPathManager> SearchPathManagerInstance;
}

TSearchPathManager* SearchPathManager() {
    return SearchPathManagerInstance.get();
}

void Initialize_SearchPath_Manager() {
    InitializeGlobals();
    if (StartupManager_Enter(QString()) && !SearchPathManagerInstance)
        SearchPathManagerInstance = std::make_unique<TSearchPathManager>();
}

void Finalize_SearchPath_Manager() {
    // The manager goes before StartupManager_Leave. Its destructor waits for a running build,
    // which may still be logging.
    if (IsFirstInstance())
        SearchPathManagerInstance.reset();
    StartupManager_Leave(QString());
}

} // namespace marlith
