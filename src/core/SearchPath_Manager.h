#pragma once

// Finds a missing file by its name: in the folder of the project being opened,
// in the media the open project already uses, in the answers given earlier in
// this run, in an index of every folder below the user's search paths and the
// program's data folders, and finally (on a show-network client) by asking
// the server. The index is rebuilt when a search fails, at most every five
// minutes; a new folder of the project being opened joins the index at once
// but does not let a rebuild come sooner.
//
// The index is built on a thread of its own and never takes in the system's
// folders (the root itself, /proc, /sys, /dev, /run), nor more than
// SearchIndexMaxDepth levels below a folder or SearchIndexMaxFolders folders
// in all. A search waits for a build only so long (on the main thread
// briefly); a build it did not wait for serves the searches after it.

#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace marlith {

// The bounds of the index: levels below each folder it starts from, and
// folders in all.
inline constexpr int SearchIndexMaxDepth = 12;
inline constexpr int SearchIndexMaxFolders = 10000;
// How long a search waits for a build of the index: on the main thread, and
// on any other.
inline constexpr int SearchIndexMainThreadWaitMS = 100;
inline constexpr int SearchIndexOtherThreadWaitMS = 30000;

// The system's own folders, never indexed: "/" itself and what lies below
// /proc, /sys, /dev and /run. Folder: an absolute path.
bool IsSystemFolderForSearch(const QString& Folder);

// What the search needs of the show model, the main window and the show
// network; installed by them at start-up. Every unset member answers the
// safe default (nothing loading, nothing open, no show network).
struct TSearchPathHooks {
    // A project is being loaded.
    std::function<bool()> IsProjectLoading;
    // Main window: the full name of an open project tab with that file name.
    std::function<bool(QString& FileName)> FindOpenProjectTab;
    // Show model: a file of that name among the media the open project uses.
    std::function<bool(QString& FileName)> SearchFileNameInUsedFiles;
    // Show network: the client is enabled / follows a server on this computer.
    std::function<bool()> NETClientEnabled;
    std::function<bool()> NETClientConnectedLocally;
    // Show network: the name a file of the server has below the client's
    // project folder (default: the file name in Path_ClientProjects).
    std::function<QString(const QString& FileName)> MapToClientProjects;
    // Show network: receive the file from the server; the answer is whether
    // it is there now (Default when the client cannot ask).
    std::function<bool(QString& FileName, int TimeOutMS, bool Forced, bool Default)> ReceiveFileFromServer;
    // The open project's undo manager is carrying out a show-network step.
    std::function<bool()> UndoNETStepInProgress;
    // A file was found under another name while a project loads: the
    // name the project gave and the file it uses now.
    std::function<void(const QString& Requested, const QString& Found)> ProjectModifiedWhileLoading;
};

// The search-path file's name in Path_Configuration.
QString SearchPathFileName();
// The file name of the search-path file when it was kept in Path_Program.
QString OldSearchPathFileName();
// Tells the operator that the search paths an editor set could not be saved.
void TellSearchPathNotSaved();
// The line of a search-path list for the folder of FileName: the folder
// with a closing separator, in the system's spelling.
QString SearchPathLineOfFile(const QString& FileName);

class TSearchPathManager {
public:
    // The program clock in milliseconds (tests inject their own).
    using TClock = std::function<int64_t()>;

    explicit TSearchPathManager(TClock Clock = nullptr);
    ~TSearchPathManager();
    TSearchPathManager(const TSearchPathManager&) = delete;
    TSearchPathManager& operator=(const TSearchPathManager&) = delete;

    // Searches a missing file; FileName receives the found path. True when
    // found (and always while searching is disabled).
    bool SearchFile(QString& FileName, bool CanRekurse, bool SearchInCurrentProjectsFiles,
                    bool SkipNETSearchIfRecursedSearchInProgress, bool AllowNETSearch);
    // SearchFile on a copy: the found path, or the name as SearchFile left it.
    QString SearchFile2(QString FileName, bool CanRekurse, bool SearchInCurrentProjectsFiles,
                        bool SkipNETSearchIfRecursedSearchInProgress, bool AllowNETSearch);

    QString SearchPath() const;
    // Replaces the user's search paths (one folder per line), saves them and
    // forgets the index and the answers. False when they could not be saved:
    // they are searched all the same until the program ends.
    bool SetSearchPath(const QString& Value);
    QString FirstSearchPath() const;
    void SetFirstSearchPath(const QString& FileName);
    void ClearSearchCache(bool Complete);
    void ReplaceInSessionlist(const QString& SourceFileName, const QString& DestFileName);

    bool Disabled() const { return FDisabledCounter.load() > 0; }
    void SetDisabled(bool Value);
    // Show-network search is allowed while the counter is 0 or less.
    bool SearchKTRNETMode() const { return FSearchKTRNETMode.load() <= 0; }
    void SearchKTRNETMode_Disable() { FSearchKTRNETMode.fetch_add(1); }
    void SearchKTRNETMode_Enable() { FSearchKTRNETMode.fetch_sub(1); }

    int64_t Next_AllowedUpdateTime() const { return FNext_AllowedUpdateTime.load(); }
    void SetNext_AllowedUpdateTime(int64_t Value) { FNext_AllowedUpdateTime.store(Value); }
    bool Execute() { return false; }

    // The indexed folders (each ending in "/") in index order.
    QStringList IndexedFolders() const;
    // How often the index was rebuilt (each rebuild logs a line too).
    int32_t RebuildCount() const { return FRebuildCount.load(); }
    // How long searches on the main thread wait for a build of the index
    // (tests that check the index itself wait as long as other threads do).
    void SetMainThreadWaitMS(int MS) { FMainThreadWaitMS.store(MS); }
    // Waits up to MS for a build under way; true when none runs (then).
    bool WaitForIndex(int MS);

    void SetHooks(const TSearchPathHooks& Hooks);
    TSearchPathHooks Hooks() const;

private:
    struct TIndexedFolder {
        QString Folder;                      // ends in "/"
        std::map<QString, QString> LowerToName; // the folder's names without case
        // The place, among the folders the build started from, of the one
        // this folder was reached from: a file of one name in several
        // folders is taken from the search path listed first.
        int Root = 0;
    };
    struct TFolderOrder {
        bool operator()(const QString& A, const QString& B) const;
    };
    using TIndex = std::map<QString, TIndexedFolder, TFolderOrder>;
    // One build: the folders it starts from, and whether it replaces the
    // index or adds to it.
    struct TIndexBuild {
        QStringList Roots;
        bool Replace = true;
        std::shared_ptr<const std::map<QString, TIndexedFolder, TFolderOrder>> Base;
        int Folders = 0;
        int CurrentRoot = 0;
        int Logged = 0;
        bool Limited = false;
        std::vector<std::pair<uint64_t, uint64_t>> Seen;
        std::shared_ptr<TIndex> Index;
    };

    void LoadPathList();
    bool SavePathList();
    void AddFolderToIndex(TIndexBuild& Build, const QString& Folder, int Depth);
    // Starts a build (unless one runs) and waits for it as long as the
    // calling thread may; true when the build it waited for is done.
    bool BuildIndex(QStringList Roots, bool Replace);
    void RunBuild(TIndexBuild Build);
    std::shared_ptr<const TIndex> CurrentIndex() const;
    // Clears the answers and builds the index anew from every folder; true
    // when the build was waited for to its end.
    bool RebuildIndex();
    // The existing file named Name in the indexed folder (exact name first,
    // then without case), empty when none.
    static QString FileInIndexedFolder(const TIndexedFolder& Folder, const QString& Name);
    bool EscapePressed() const;
    void Log(const QString& Text, bool WriteToFile) const;

    TClock FClock;
    mutable std::recursive_mutex FCSSearching;
    QStringList FPathList;
    // The index as the last build left it (replaced whole, never changed in
    // place: a search reads the one it took), its build thread and the lock
    // of both.
    mutable std::mutex FIndexLock;
    std::condition_variable FIndexBuilt;
    std::shared_ptr<const TIndex> CompleteSearchPathList;
    std::thread FBuilder;
    bool FBuilding = false;
    uint64_t FBuildsDone = 0;
    std::atomic<bool> FStopBuilding{false};
    std::atomic<int> FMainThreadWaitMS{SearchIndexMainThreadWaitMS};
    // Built since the index was last cleared; the first folder not in it yet.
    bool FIndexBuiltSinceClear = false;
    bool FFirstSearchPathPending = false;
    QString FFirstSearchPath;
    std::atomic<int64_t> FNext_AllowedUpdateTime{0};
    std::atomic<int32_t> FDisabledCounter{0};
    std::map<QString, QString> FSessionCache; // lower-cased requested name -> answer ("" = failed)
    std::atomic<int32_t> SearchRekursion{0};
    bool SearchFile_FirstRun = false;
    std::atomic<int32_t> FSearchKTRNETMode{0};
    std::atomic<int32_t> FRebuildCount{0};
    mutable std::mutex FHooksLock;
    TSearchPathHooks FHooks;
};

// The one manager of the program (nullptr before InitializeSearchPathManager
// and in a second instance).
TSearchPathManager* SearchPathManager();
void Initialize_SearchPath_Manager();
void Finalize_SearchPath_Manager();

} // namespace marlith
