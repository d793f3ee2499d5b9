#pragma once

// Finds a missing file by its name: in the folder of the project being opened,
// in the media the open project already uses, in the answers given earlier in
// this run, in an index of every folder below the user's search paths and the
// program's data folders, and finally (on a show-network client) by asking
// the server. The index is rebuilt when a search fails, at most every five
// minutes.

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace marlith {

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
    // A file was found under another name while a project loads.
    std::function<void()> ProjectModifiedWhileLoading;
};

// The search-path file's name in Path_Configuration.
QString SearchPathFileName();
// The file name of the search-path file when it was kept in Path_Program.
QString OldSearchPathFileName();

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
    // forgets the index and the answers.
    void SetSearchPath(const QString& Value);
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

    void SetHooks(const TSearchPathHooks& Hooks);
    TSearchPathHooks Hooks() const;

private:
    struct TIndexedFolder {
        QString Folder;                      // ends in "/"
        std::map<QString, QString> LowerToName; // the folder's names without case
    };
    struct TFolderOrder {
        bool operator()(const QString& A, const QString& B) const;
    };

    void LoadPathList();
    void SavePathList();
    void AddFolderToIndex(const QString& Folder, bool Recurse, std::vector<std::pair<uint64_t, uint64_t>>& Seen);
    void RebuildIndex();
    // The existing file named Name in the indexed folder (exact name first,
    // then without case), empty when none.
    static QString FileInIndexedFolder(const TIndexedFolder& Folder, const QString& Name);
    bool EscapePressed() const;
    void Log(const QString& Text, bool WriteToFile) const;

    TClock FClock;
    mutable std::recursive_mutex FCSSearching;
    QStringList FPathList;
    std::map<QString, TIndexedFolder, TFolderOrder> CompleteSearchPathList;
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
