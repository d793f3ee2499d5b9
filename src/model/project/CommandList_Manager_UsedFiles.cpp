/*
 * Collects the files a project's commands use, watches their folders and finds the commands whose
 * files changed on disk. A rebuild under the command-list lock gathers the commands and a pending
 * file list; a later finish step turns that list into the file, name and folder lists. Idle calls
 * then check the watches: a signalled folder becomes active and requests a scan, which walks the
 * commands in short slices and notes those to be told once the locks are left. The state is
 * guarded by CS, which must be recursive because methods holding it call others that lock it
 * again. Where the command-list lock is needed too, it is taken before CS.
 */
#include "model/project/CommandList_Manager_UsedFiles.h"

#include "core/CachedFile_Changes.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen_Drives.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "core/MainThread.h"
#include "core/SearchPath_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/commands/CommandList_Manager_Tell.h"
#include "model/clock/GlobalMedia_Manager.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <algorithm>
#include <exception>
#include <utility>

namespace marlith {

namespace used_files_detail {

// The states of a folder's Handle. Waiting and failed folders are tried by CheckFolderWatchList, a
// watched one can fall back to failed, and a folder marked not watched is passed over until the
// next rebuild makes a new entry.
constexpr int UsedFolderWatched = 1;
constexpr int UsedFolderWaiting = 0;
constexpr int UsedFolderFailed = -1;
constexpr int UsedFolderNotWatched = -2;
// The largest int32_t, so it is at or above the command count whatever that is.
// ScanForChangedFilesSlice takes such an index as the request to start a new scan.
constexpr int32_t ScanRequested = 2'147'483'647;

// Names that differ only in case sort next to each other but still have a fixed order, so only
// identical strings count as equal. "A.wav" and "a.wav" stay two entries, which the binary search
// for folders relies on.
bool LessNoCase(const QString& A, const QString& B) {
    const int c = QString::compare(A, B, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : A < B;
}

// Everything up to and including the last "/" or "\".
QString UsedFileFolder(const QString& Path) {
    // Both separators are looked for because names may carry either. "C:/Media/a.wav" gives
    // "C:/Media/", and a bare "a.wav" gives an empty string.
    const qsizetype slash = std::max(Path.lastIndexOf(QLatin1Char('/')), Path.lastIndexOf(QLatin1Char('\\')));
    return slash < 0 ? QString() : Path.left(slash + 1);
}

// The lists keep folders with a trailing slash, the watcher is given and reports them without it,
// so every comparison with a watcher path goes through here. "/media/show/" becomes "/media/show";
// the root "/" is kept, as nothing would be left of it.
QString WatchPath(const QString& Folder) {
    return Folder.size() > 1 && Folder.endsWith(QLatin1Char('/')) ? Folder.chopped(1) : Folder;
}

// Rethrows the exception being handled to learn its type, so it may be called only from inside a
// catch block; with no current exception, the bare throw ends the program.
QString ExceptionText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

} // namespace used_files_detail

using namespace used_files_detail;

// Defined here, where QFileSystemWatcher is a complete type, which the owning pointer to the
// watcher needs in order to delete it.
TUsedFilesState::TUsedFilesState() = default;
TUsedFilesState::~TUsedFilesState() = default;

std::unique_ptr<TUsedFilesState> NewUsedFilesState() {
    return std::make_unique<TUsedFilesState>();
}

// Scan dates, the slice budget and the next update time are all read from this clock. The IdleTime
// handed to IdleAction is compared with those times, so it must come from the same clock.
int64_t TCommandListmanager::UsedFilesClock() const {
    return FUsedFiles->Clock ? FUsedFiles->Clock() : ProgramClockMS();
}

// An empty function puts the program clock back in use.
void TCommandListmanager::SetUsedFilesClockForTesting(std::function<int64_t()> Clock) {
    FUsedFiles->Clock = std::move(Clock);
}

// Each function left empty in State falls back to what the global media manager reports, or to a
// fixed default, so a caller can replace single answers.
void TCommandListmanager::SetUsedFilesMediaState(const TUsedFilesMediaState& State) {
    std::lock_guard guard(FUsedFiles->CS);
    FUsedFiles->Media = State;
}

// Called with the command-list lock held, from RecalcCommandsWithUsedFilesList:
// only what needs the commands. What asks the file system about the files
// (their cached infos, their folders' drives and watches) waits for
// FinishUsedFilesLists, outside the lock, so that a rebuild does not keep
// the mixer's refills from the lists.
void TCommandListmanager::RebuildUsedFilesLists() {
    TUsedFilesState& u = *FUsedFiles;
    std::lock_guard guard(u.CS);
    try {
        CommandListManager_Log(QStringLiteral("Updating commands with used files list..."), true);
        FCommandsWithUsedFilesList->Clear();

        // Counts every command of the chain, deleted ones and those without files included; this
        // becomes FCommandsCount, not the length of the used-files list.
        int32_t count = 0;
        QStringList files;
        // Along the chain's array, the commands asked for ahead.
        ForEachCommandAhead(ChainSnapshot(), [&](TCustomCommand* c) {
            ++count;
            // The names of all commands gather in the one list, so a file used by three commands
            // stands in it three times until the duplicates are removed below.
            if (!c->CommandDeleted() && c->UsedFileNamesToStringList(files)) {
                CommandListManager_Log(QStringLiteral("Add to used files list: ") + c->CommandDescription(false),
                                       false, true);
                FCommandsWithUsedFilesList->Add(c, false);
            }
        });
        FCommandsCount.store(count);
        if (FCommandsWithUsedFilesList->NeedsToSort())
            FCommandsWithUsedFilesList->Sort();

        std::sort(files.begin(), files.end(), LessNoCase);
        // unique drops only neighbours, hence the sort before it. The comparison is exact, so
        // names differing in case both remain.
        files.erase(std::unique(files.begin(), files.end()), files.end());
        u.PendingFiles = files;
        // Set last, once PendingFiles is complete. If anything above throws, the flag is not
        // raised here and the file and folder lists in use stay as they were.
        u.Pending.store(true);
    } catch (...) {
        CommandListManager_Log(QStringLiteral("RecalcCommandsWithUsedFilesList exception: ") + ExceptionText(), true);
    }
}

// Turns the pending names into the lists the other methods read. Those methods call it first, so
// whoever asks after a rebuild gets the new lists, and a call with nothing pending costs only a
// flag test.
void TCommandListmanager::FinishUsedFilesLists() {
    if (!FUsedFiles || IsDestroying())
        return;
    TUsedFilesState& u = *FUsedFiles;
    if (!u.Pending.load())
        return;
    std::lock_guard guard(u.CS);
    // Tested again under the lock, since another thread may have finished the lists in between.
    // Clearing the flag before the work also stops the recursion: CheckFolderWatchList, called
    // below, calls this method again and returns here at once.
    if (!u.Pending.exchange(false))
        return;
    try {
        u.UsedFiles = std::exchange(u.PendingFiles, QStringList());
        u.UsedFileNames.clear();
        ClearFolderWatchList();
        for (int i = 0; i < u.UsedFiles.size(); ++i) {
            const QString& file = u.UsedFiles.at(i);
            // A file without a drive path stays in UsedFiles but gets no name entry and no folder,
            // so it is neither found by its bare name nor watched.
            if (!IsDrivePath(file))
                continue;
            // The number is the position in UsedFiles, which also counts the skipped files.
            // UsedFiles must therefore not be reordered without rebuilding the names.
            u.UsedFileNames.emplace_back(ExtractFileNameAny(file), i);
            CachedFileChangeSource().Remember(file);
            const QString folder = UsedFileFolder(file);
            // UsedFolders is kept sorted by this same order: the search gives either the folder's
            // entry or the place where inserting a new one keeps the order.
            auto at = std::lower_bound(u.UsedFolders.begin(), u.UsedFolders.end(), folder,
                                       [](const TUsedFolder& F, const QString& Name) { return LessNoCase(F.Folder, Name); });
            if (at != u.UsedFolders.end() && at->Folder == folder) {
                at->Files.append(file);
                continue;
            }
            TUsedFolder entry;
            entry.Folder = folder;
            entry.Files.append(file);
            // Only marked here; CheckFolderWatchList makes the real watch, because this method may
            // run on another thread.
            entry.Handle = UsedFolderWaiting;
            if (!IsDrivePath(folder)) {
                CommandListManager_Log(QStringLiteral("Folder-watch-list: NOT adding [Network-path]: ") + folder, true);
                entry.Handle = UsedFolderNotWatched;
            } else {
                // Local file systems are watched; network, optical and missing
                // drives are not.
                const TDriveKind kind = MountEntryOfPath(folder).Kind;
                if (kind != dkRemovable && kind != dkFixed && kind != dkRAMDisk) {
                    CommandListManager_Log(QStringLiteral("Folder-watch-list: NOT adding [Wrong drive-type: ") +
                                               DriveKindText(kind) + QStringLiteral("]: ") + folder,
                                           true);
                    entry.Handle = UsedFolderNotWatched;
                }
            }
            u.UsedFolders.insert(at, entry);
        }
        // Equal bare names keep the order of UsedFiles: with x.wav at positions 3 and 7, the pair
        // with 3 comes first. SearchFileNameInUsedFiles meets them in that order.
        std::stable_sort(u.UsedFileNames.begin(), u.UsedFileNames.end(),
                         [](const auto& A, const auto& B) { return LessNoCase(A.first, B.first); });
        // The watches themselves are made on the main thread.
        if (IsMainThread())
            CheckFolderWatchList();
        CommandListManager_Log(QStringLiteral("Updating commands with used files list...OK"), true);
    } catch (...) {
        CommandListManager_Log(QStringLiteral("RecalcCommandsWithUsedFilesList exception: ") + ExceptionText(), true);
    }
}

// Tells each command that uses OldName, compared without regard to case, that its file is there
// now. Returns how many commands were told, or 0 when access is refused or the manager was freed
// on the way.
int32_t TCommandListmanager::UsedFileFoundLater(const QString& OldName) {
    // The GUIDs first, under shared access; each command then takes its
    // files without a lock held by this call (its reload takes the lock it
    // needs, after its files were looked for).
    UpdateLists(false, true);
    // GUIDs are kept instead of pointers, because a command may be deleted while an earlier one is
    // being told.
    std::vector<int32_t> guids;
    {
        TCommandListAccessGuard access(this, false);
        if (!access.Granted())
            return 0;
        QStringList files;
        for (int32_t i = 0, n = FCommandsWithUsedFilesList->Count(); i < n; ++i) {
            TCustomCommand* c = FCommandsWithUsedFilesList->GetCommand(i);
            files.clear();
            if (c && !c->CommandDeleted() && c->UsedFileNamesToStringList(files) &&
                std::any_of(files.begin(), files.end(),
                            [&](const QString& F) { return F.compare(OldName, Qt::CaseInsensitive) == 0; }))
                guids.push_back(c->CommandGUID());
        }
    }
    int32_t taken = 0;
    // A command's taking may ask (a wave file still not found), which runs
    // the event loop: a remote command may close the project and free this
    // manager meanwhile; then nothing was taken.
    const std::weak_ptr<const void> alive = AliveToken();
    // Each command is looked up again under a short guard, and the guard is gone before the
    // command is told. One that has vanished or been deleted meanwhile is skipped and not counted.
    for (const int32_t guid : guids) {
        TCustomCommand* c = nullptr;
        {
            TCommandListAccessGuard access(this, false);
            if (access.Granted())
                c = CommandOfGUID(guid);
        }
        if (!c || c->CommandDeleted())
            continue;
        c->UsedFilesWereUpdated();
        // Must come straight after the call: when the token has expired, this object no longer
        // exists and no member may be touched.
        if (alive.expired())
            return 0;
        ++taken;
    }
    CommandListManager_Log(QStringLiteral("File found after reading: ") + OldName +
                               QStringLiteral(" (taken by %1 command(s))").arg(taken),
                           true);
    return taken;
}

TCustomCommand* TCommandListmanager::CommandsWithUsedFiles(int32_t Index) {
    // The guard ends with the return, so the caller gets a bare pointer with no lock behind it.
    // Null also stands for refused access.
    TCommandListAccessGuard access(this, false);
    return access.Granted() ? FCommandsWithUsedFilesList->GetCommand(Index) : nullptr;
}

int32_t TCommandListmanager::CommandsWithUsedFilesCount() {
    TCommandListAccessGuard access(this, false);
    return access.Granted() ? FCommandsWithUsedFilesList->Count() : 0;
}

QStringList TCommandListmanager::UsedFilesList() {
    TCommandListAccessGuard access(this, false);
    std::lock_guard guard(FUsedFiles->CS);
    FinishUsedFilesLists();
    return FUsedFiles->UsedFiles;
}

std::vector<std::pair<QString, int>> TCommandListmanager::UsedFoldersWatchState() {
    std::lock_guard guard(FUsedFiles->CS);
    FinishUsedFilesLists();
    std::vector<std::pair<QString, int>> state;
    for (const TUsedFolder& f : FUsedFiles->UsedFolders)
        state.emplace_back(f.Folder, f.Handle);
    return state;
}

QStringList TCommandListmanager::ActiveFoldersToScanForChangedFiles() {
    std::lock_guard guard(FUsedFiles->CS);
    return FUsedFiles->ActiveFolders;
}

// Replaces the given name by the used file it most likely means. A full-name match that exists on
// disk wins; otherwise files with the same bare name are compared. When false is returned, the
// argument is unchanged.
bool TCommandListmanager::SearchFileNameInUsedFiles(QString& aCompleteFileName) {
    TCommandListAccessGuard access(this, false);
    if (!access.Granted())
        return false;
    TUsedFilesState& u = *FUsedFiles;
    std::lock_guard guard(u.CS);
    FinishUsedFilesLists();
    for (const QString& file : u.UsedFiles)
        if (QString::compare(file, aCompleteFileName, Qt::CaseInsensitive) == 0 && FileExistsFollowLink(file)) {
            aCompleteFileName = file;
            return true;
        }
    // Backslashes are turned into slashes first, so that a name written with either separator
    // yields its bare name.
    const QString name = ExtractFileNameAny(QString(aCompleteFileName).replace(QLatin1Char('\\'), QLatin1Char('/')));
    int best = -1;
    int bestMeasure = 0;
    for (const auto& [bare, index] : u.UsedFileNames) {
        if (QString::compare(bare, name, Qt::CaseInsensitive) != 0)
            continue;
        // The smaller the absolute result, the closer the candidate counts. With measures 5, 2 and
        // 2 the second is taken, since a tie does not replace the earlier one.
        const int measure = std::abs(SafeCompareText(u.UsedFiles.at(index), aCompleteFileName));
        if (best < 0 || measure < bestMeasure) {
            best = index;
            bestMeasure = measure;
        }
        if (measure == 0)
            break;
    }
    // Only the winner is looked for on disk, not each candidate.
    if (best < 0 || !FileExistsFollowLink(u.UsedFiles.at(best)))
        return false;
    aCompleteFileName = u.UsedFiles.at(best);
    return true;
}

// A request during a running scan starts it over, because the index is overwritten.
// NextTimeToCheck is the earliest IdleTime at which a slice may work; 0 means no wait.
void TCommandListmanager::ForceScanAndUpdateAllFilesInCommandsWithUsedFilesList(int64_t NextTimeToCheck) {
    std::lock_guard guard(FUsedFiles->CS);
    FUsedFiles->ScanIndex = ScanRequested;
    FUsedFiles->ScanStartTime = NextTimeToCheck;
    CommandListManager_Log(QStringLiteral("Scanning for changed files BEGIN..."), true);
}

// True from the request on, even before the first slice has run; the index drops below 0 when the
// last command is done.
bool TCommandListmanager::ScanForChangedFilesInProgress() const {
    std::lock_guard guard(FUsedFiles->CS);
    return FUsedFiles->ScanIndex >= 0;
}

// Empties the folder entries only. ActiveFolders and the scan index are left alone, so a scan that
// was already requested survives a rebuild of the lists.
void TCommandListmanager::ClearFolderWatchList() {
    TUsedFilesState& u = *FUsedFiles;
    std::lock_guard guard(u.CS);
    CommandListManager_Log(QStringLiteral("Clearing folder-watch-list..."), true);
    u.UsedFolders.clear();
    if (u.Watcher) {
        // The watcher belongs to the main thread; elsewhere the next pass
        // drops its paths.
        if (IsMainThread()) {
            const QStringList watched = u.Watcher->directories();
    const QStringList watchedFiles = u.Watcher->files();
            // Qt prints a warning when it is asked to remove an empty list of paths.
            if (!watched.isEmpty())
                u.Watcher->removePaths(watched);
        } else {
            // CheckFolderWatchList then compares the watcher's paths with the new folder list and
            // removes those no entry uses any more.
            u.WatcherNeedsSync = true;
        }
    }
    CommandListManager_Log(QStringLiteral("Clearing folder-watch-list...OK"), true);
}

// One pass over the folders: makes missing watches, notices lost ones and turns counted signals
// into active folders and a scan request. It does nothing off the main thread, where the watcher
// lives.
void TCommandListmanager::CheckFolderWatchList() {
    if (!IsMainThread())
        return;
    TUsedFilesState& u = *FUsedFiles;
    std::lock_guard guard(u.CS);
    FinishUsedFilesLists();
    if (!u.Watcher) {
        // Made on first use, so that it belongs to the main thread. The handlers hold a reference
        // to the state, which owns the watcher and so outlives it.
        u.Watcher = std::make_unique<QFileSystemWatcher>();
        QObject::connect(u.Watcher.get(), &QFileSystemWatcher::directoryChanged, u.Watcher.get(),
                         [&u](const QString& Path) {
                             std::lock_guard inner(u.CS);
                             for (TUsedFolder& f : u.UsedFolders)
                                 if (WatchPath(f.Folder) == Path && f.Handle == UsedFolderWatched)
                                     ++f.Signals;
                         });
        // Files are watched beside their folders because a folder's signal tells of entries added,
        // removed or renamed, while a file rewritten in place need not raise it. Both handlers
        // only count; the work waits for the next pass.
        QObject::connect(u.Watcher.get(), &QFileSystemWatcher::fileChanged, u.Watcher.get(),
                         [&u](const QString& Path) {
                             std::lock_guard inner(u.CS);
                             const QString folder = UsedFileFolder(Path);
                             for (TUsedFolder& f : u.UsedFolders)
                                 if (f.Folder == folder && f.Handle == UsedFolderWatched)
                                     ++f.Signals;
                         });
    }
    if (u.WatcherNeedsSync) {
        u.WatcherNeedsSync = false;
        QStringList stale;
        for (const QString& path : u.Watcher->directories())
            if (std::none_of(u.UsedFolders.begin(), u.UsedFolders.end(),
                             [&](const TUsedFolder& f) { return WatchPath(f.Folder) == path; }))
                stale.append(path);
        for (const QString& path : u.Watcher->files())
            if (std::none_of(u.UsedFolders.begin(), u.UsedFolders.end(),
                             [&](const TUsedFolder& f) { return f.Files.contains(path); }))
                stale.append(path);
        if (!stale.isEmpty())
            u.Watcher->removePaths(stale);
    }
    if (u.UsedFolders.empty())
        return;
    const int64_t tick = ProgramTickCount();
    const QStringList watched = u.Watcher->directories();
    const QStringList watchedFiles = u.Watcher->files();
    // Kept between passes, so a pass goes on where the last one stopped. With five folders and a
    // tick change after the second, the index stays at 2 and the next pass begins with the third;
    // once the end was reached, it starts at 0 again.
    int32_t& index = u.ScanForUsedFoldersChanged_ScanListIndex;
    if (index < 0 || index >= static_cast<int32_t>(u.UsedFolders.size()))
        index = 0;
    bool changed = false;
    while (index < static_cast<int32_t>(u.UsedFolders.size())) {
        TUsedFolder& f = u.UsedFolders[static_cast<size_t>(index)];
        const QString path = WatchPath(f.Folder);
        // Only marks the loss; the new attempt follows on the next visit, because the branch below
        // is an else.
        if (f.Handle == UsedFolderWatched && !watched.contains(path)) {
            // The watcher dropped the folder (deleted or moved away).
            CommandListManager_Log(QStringLiteral("Directory watcher: FindNextChangeNotification failed [") + f.Folder +
                                       QLatin1Char(']'),
                                   true);
            f.Handle = UsedFolderFailed;
        } else if (f.Handle == UsedFolderWaiting || f.Handle == UsedFolderFailed) {
            // The first failed attempt only marks the folder. If a later attempt fails too, the
            // flag asks for a rebuild of the lists, which creates the entries anew.
            const bool retry = f.Handle == UsedFolderFailed;
            if (u.Watcher->addPath(path)) {
                f.Handle = UsedFolderWatched;
            } else {
                f.Handle = UsedFolderFailed;
                if (retry)
                    FNeedsRecalcCommandsWithUsedFilesList.store(true);
            }
        }
        if (f.Handle == UsedFolderWatched) {
            // A file written by replacing it loses its watch: watch it again.
            QStringList missing;
            // This also makes the first watches of a folder's files. A file not on disk is left
            // out and gets its watch on a later visit once it exists.
            for (const QString& file : f.Files)
                if (!watchedFiles.contains(file) && QFileInfo::exists(file))
                    missing.append(file);
            if (!missing.isEmpty())
                u.Watcher->addPaths(missing);
        }
        if (f.Handle == UsedFolderWatched && f.Signals > 0) {
            CommandListManager_Log(QStringLiteral("Directory watcher: Change notification [") + f.Folder +
                                       QLatin1Char(']'),
                                   true);
            // Further signals of the same change are absorbed.
            if (f.Signals > 1)
                CommandListManager_Log(QStringLiteral("Directory watcher: Content change re-reset [") + f.Folder +
                                           QLatin1Char(']'),
                                       true);
            // However many signals were counted, the folder is made active once: three signals
            // from one save lead to a single scan request.
            f.Signals = 0;
            if (!u.ActiveFolders.contains(f.Folder))
                u.ActiveFolders.append(f.Folder);
            if (TSearchPathManager* spm = SearchPathManager())
                spm->SetNext_AllowedUpdateTime(0);
            changed = true;
        }
        ++index;
        // Each pass handles at least one folder and ends when the program's tick count moves on,
        // so a long list does not hold up the caller.
        if (ProgramTickCount() != tick)
            break;
    }
    // Requested once for all folders of the pass. A running scan has to start over, since commands
    // it has already passed may use files in the newly active folder.
    if (changed)
        ForceScanAndUpdateAllFilesInCommandsWithUsedFilesList(0);
}

// Asks only about files in active folders, and goes on after the first change so that each changed
// file is logged. It takes no lock of its own: ScanForChangedFilesSlice calls it with CS held by
// IdleAction.
bool TCommandListmanager::CheckCommandForChangedFiles(TCustomCommand* ACommand) {
    if (!ACommand)
        return false;
    TUsedFilesState& u = *FUsedFiles;
    QStringList files;
    ACommand->UsedFileNamesToStringList(files);
    bool anyChanged = false;
    for (const QString& file : files) {
        if (!u.ActiveFolders.contains(UsedFileFolder(file)))
            continue;
        FileCheckCounter.fetch_add(1);
        bool changed = false;
        try {
            // Compared against the start of the last finished scan. An exception is logged and the
            // file counts as unchanged; as it is caught here, the counter is still taken down
            // again.
            changed = CachedFileChangeSource().FileChanged(file, u.ScanAndUpdateLastDate, UsedFilesClock());
        } catch (...) {
            CommandListManager_Log(QStringLiteral("CheckCommandForChangedFiles exception: ") + ExceptionText(), true);
        }
        FileCheckCounter.fetch_sub(1);
        if (changed) {
            CommandListManager_Log(QStringLiteral("Found changed file[") + file + QStringLiteral("] used in: ") +
                                       ACommand->CommandDescription(false),
                                   true);
            anyChanged = true;
        }
    }
    return anyChanged;
}

namespace {

// Default is worked out by the caller before the call, even when F answers, so the expressions
// passed for it must cope with a missing media manager.
bool UsedFilesAsk(const std::function<bool()>& F, bool Default) {
    return F ? F() : Default;
}

} // namespace

// Does one short piece of the scan and puts the changed commands into Changed rather than
// reloading them. IdleAction calls it holding the command-list access and CS.
void TCommandListmanager::ScanForChangedFilesSlice(int64_t IdleTime, TCommandsToTell& Changed) {
    TUsedFilesState& u = *FUsedFiles;
    TGlobalMediaManager* gmm = GlobalMediaManager();
    TMediaQuovantaManager* q = gmm ? gmm->QuovantaManager() : nullptr;
    const bool playing =
        UsedFilesAsk(u.Media.IsPlaying, gmm && gmm->Status() == msPlaying);
    auto busy = [&] { return UsedFilesAsk(u.Media.RendererLoadingOrBusy, q && q->RendererAnyObjectLoadingOrBusy()); };
    // Nothing happens without a request, before its start time or with no active folder. A busy
    // renderer holds the scan back only during playback; otherwise it just ends the slice after
    // one command.
    if (u.ScanIndex < 0 || IdleTime < u.ScanStartTime || u.ActiveFolders.isEmpty() ||
        UsedFilesAsk(u.Media.RendererWaitingForUpdate, false) || (playing && busy()))
        return;
    std::vector<TCustomCommand*> inEffect;
    if (u.Media.CommandsInEffect) {
        u.Media.CommandsInEffect(inEffect);
    } else if (q) {
        for (int32_t i = 0; i < TMediaQuovantaManager::DeviceCount; ++i) {
            if (TMediaQuovantaObjectDevice* o = q->ObjectDevice(i))
                inEffect.push_back(o->ActualLoadObjectCommand());
            if (TMediaQuovantaModifierDevice* m = q->ModifierDevice(i))
                inEffect.push_back(m->ActualModifierLoadImageCommand());
        }
    }
    const int32_t count = FCommandsWithUsedFilesList->Count();
    // True for a new request, and also when the list has shrunk below the index: at index 40 with
    // 30 commands left, the scan starts over at 29. With an empty list the index becomes -1 and
    // the scan finishes in this same call.
    if (u.ScanIndex >= count) {
        // A new scan: the commands in effect first, the rest in later slices.
        u.ScanAndUpdateNextDate = UsedFilesClock();
        u.ScanIndex = count - 1;
        CommandListManager_Log(QStringLiteral("Scanning for changed files in actual commands (@Locator)..."), true);
        for (TCustomCommand* c : inEffect)
            if (c && !c->CommandDeleted() && CheckCommandForChangedFiles(c))
                Changed.Note(c);
    } else {
        // In milliseconds, and tested only after a command was checked, so each slice gets at
        // least one done. A slice started at 1000 goes on at 1002 and stops at 1003; during
        // playback it already stops at 1001.
        const int64_t budget = playing ? 0 : 2;
        const int64_t start = UsedFilesClock();
        while (u.ScanIndex >= 0) {
            CommandListManager_Log(QStringLiteral("Scanning for changed files (%1 commands to go)...").arg(u.ScanIndex),
                                   true);
            TCustomCommand* c = FCommandsWithUsedFilesList->GetCommand(u.ScanIndex);
            // Lowered before the check, so a command whose check throws is not tried again by the
            // next slice.
            --u.ScanIndex;
            // A command whose files changed ends the slice: its reload, once
            // the lock is left, takes the slice's time.
            const bool changed = c && std::find(inEffect.begin(), inEffect.end(), c) == inEffect.end() &&
                                 CheckCommandForChangedFiles(c);
            if (changed)
                Changed.Note(c);
            if (changed || u.ScanIndex < 0 || busy() || UsedFilesClock() - start > budget)
                break;
        }
    }
    if (u.ScanIndex < 0) {
        // Folders signalled after this point start from an empty list and bring their own scan
        // request.
        u.ActiveFolders.clear();
        CommandListManager_Log(QStringLiteral("Scanning for changed files FINISHED!"), true);
        u.ScanAndUpdateLastDate = u.ScanAndUpdateNextDate;
    }
}

void TCommandListmanager::IdleAction(int64_t IdleTime) {
    // The commands whose files the scan found changed are told once the
    // lists' lock is left: a reload may ask the operator for a missing file,
    // and no lock is held across that question.
    TCommandsToTell changed;
    {
        TCommandListAccessGuard access(this, false, 0);
        // A refused access costs only this round; what is due stays due for the next idle call.
        if (!access.Granted())
            return;
        try {
            // The flag is cleared before the project is told, so a request raised during that call
            // is kept for the next round.
            if (NeedsDisplayTitel.exchange(false) && ParentMehrSpurProjekt)
                ParentMehrSpurProjekt->FireFileDirtyChanged();
            // The main window's group action shows what is selected.
            Ausgabe_Hinweistext();
            // Read once, so that the tests and the call work on the same command even if the
            // actual one is exchanged meanwhile.
            TCustomCommand* actual = FActualCommand.load();
            if (actual && !actual->CommandDeleted() && !DragDropDropping())
                actual->IdleAction(IdleTime);
            TUsedFilesState& u = *FUsedFiles;
            TGlobalMediaManager* gmm = GlobalMediaManager();
            // Limits the file work to one round per 10 ms: done at 5000, it is due again at 5010.
            // It also rests while the media manager is saving.
            if (IdleTime >= u.FolderWatcherNextUpdateTime &&
                !UsedFilesAsk(u.Media.IsSaving, gmm && gmm->IsSaving())) {
                std::lock_guard guard(u.CS);
                try {
                    CheckFolderWatchList();
                    ScanForChangedFilesSlice(IdleTime, changed);
                } catch (...) {
                    // The next time is set on failure too; otherwise a lasting error would be
                    // repeated and logged on every idle call. The rethrow leaves the logging to
                    // the outer handler.
                    u.FolderWatcherNextUpdateTime = UsedFilesClock() + 10;
                    throw;
                }
                u.FolderWatcherNextUpdateTime = UsedFilesClock() + 10;
            }
        } catch (...) {
            CommandListManager_Log(QStringLiteral("TCommandListManager.IdleAction exception: ") + ExceptionText(),
                                   true);
        }
    }
    // A question's event loop may close the show and free this manager:
    // nothing of it is used from here on but through the noted commands,
    // which are found again first.
    changed.TellEach([](TCustomCommand* Command) {
        // Each command has its own handler, so one failing reload does not keep the others from
        // being told. The lambda captures nothing and thus cannot reach the manager, which may be
        // gone.
        try {
            Command->UsedFilesWereUpdated();
        } catch (...) {
            CommandListManager_Log(QStringLiteral("TCommandListManager.IdleAction exception: ") + ExceptionText(),
                                   true);
        }
    });
}

void TCommandListmanager::RePaintAreaInTracks(int64_t Pos1, int64_t Pos2, TCommandClass ACommandClass,
                                              int32_t AAddress) {
    // The command class decides which tracks are repainted. Without a command class, or when it
    // names no track class, CustomSpurControlClass stands in.
    TSpurControlClass track = ACommandClass ? ACommandClass->SpurControlClass() : nullptr;
    if (!track)
        track = CustomSpurControlClass();
    RePaintAreaInTracks(Pos1, Pos2, track, AAddress, ACommandClass);
}

void TCommandListmanager::RePaintAreaInTracks(int64_t Pos1, int64_t Pos2, TSpurControlClass ASpurClass,
                                              int32_t AAddress, TCommandClass ACommandClass) {
    // Without a handler installed, a repaint request is simply dropped.
    if (OnRePaintAreaInTracks)
        OnRePaintAreaInTracks(Pos1, Pos2, ASpurClass, AAddress, ACommandClass);
}

} // namespace marlith
