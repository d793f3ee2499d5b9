#pragma once

// The show-network client's file download: the stream-transfer socket's
// data go into one temporary file in the download folder; the server's file
// messages announce, resume and break off downloads; the client's idle pass
// completes a download by moving the temporary file onto its target; and the
// blocking ReceiveFileFromServer fetches one file and waits for it while the
// program keeps running (socket events and idle passes run inside it).
//
// Every name a peer makes this client write, move or delete passes the
// show network's path mapping and write guard. Main thread only.

#include <QFile>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace marlith {

class TKTRLANClientEngine;
class TKTRLANClientInterpreter;
struct TSearchPathHooks;

class TKTRLANClientDownload {
public:
    // Neither is owned; both outlive the download.
    TKTRLANClientDownload(TKTRLANClientEngine& Client, TKTRLANClientInterpreter& Interpreter);
    ~TKTRLANClientDownload();
    TKTRLANClientDownload(const TKTRLANClientDownload&) = delete;
    TKTRLANClientDownload& operator=(const TKTRLANClientDownload&) = delete;

    // Takes the stream socket's events, the client's file step and the
    // interpreter's deferred messages (file messages here; live clocks,
    // live-stream base times, device states and the head configuration to
    // the connection manager).
    void Install();
    TKTRLANClientEngine& Client() const { return C; }

    // Fetches one file and waits until it is present or the attempt ended.
    // True only when the file was got (FileName then names the local file);
    // a caller that passes DefaultResult gets it back on failure and applies
    // it itself. A second call while one runs returns false at once.
    bool ReceiveFileFromServer(QString& FileName, int TimeOut, bool ForceDownload, bool DefaultResult);
    // Puts the completed file FDownloadFileName to use by its kind; false
    // for a kind it does not know.
    bool ApplyDownloadedFile();
    // A file message of the server (keyword and parameter text); false when
    // the keyword is not a file message.
    bool HandleMessage(const QString& Keyword, QString& Param);
    // The download completion, then the first of: a project to close, a
    // file to download, a file to ask about (or the next part of the walk
    // over the project's commands), the project name request, the
    // shared-editing step (idle pass).
    void IdleStep(int64_t Now);

    // ----- project and file synchronisation -----
    // The server's project text (size; file time; version stamp; name):
    // confirms, opens or requests the server's project.
    void ProjectCheck(const QString& Text, int64_t Now);
    // Closes the projects the server closed, while no project loads; at
    // most one when OnlyOne.
    void CloseProjectsInList(bool OnlyOne);
    // Starts the walk over all commands of the loaded project.
    void ForceClientFilesUpdate();
    // A file the server sent inside the command stream: exactly its bytes,
    // written to a temporary file beside the target and renamed over it only
    // when all were written (a failed write keeps the old file). True when
    // the file was written.
    bool ReceiveFileInPlace(const QString& Name, const QByteArray& Bytes);

    // ----- shared editing -----
    void OnNETEditBaseLevelIndex(const QString& Param);
    void OnNETEditExecute(const QString& Param);
    // The shared-editing step of the idle pass.
    void NETEditStep(int64_t Now);
    // A step file of shared editing arrived for the open project, whose
    // undo manager is not replaying: the next shared-editing step replays
    // with it; while a project loads, or while the base level is still to
    // be asked for, the base level is asked for again instead.
    void NETEditStepFileArrived(bool ProjectLoading);
    // The state a fresh connection starts with: shared editing on, the base
    // level to be asked for.
    void ResetNETEditing();
    // Bytes waiting on the stream socket.
    void StreamDataAvailable(int DataSize);
    // What the stream socket brought at the program clock Now: written to
    // the download's temporary file as far as the download takes it.
    void TakeStreamData(const char* Data, int Size, int64_t Now);

    // Moves Temp onto Target, replacing it: a rename, or across file
    // systems a copy written to disk and renamed; retried for 1000 ms. On
    // failure the old target stays as it was.
    static bool LocalMoveTempFileToDownloadFile(const QString& Temp, const QString& Target, int& Attempts);
    // The download folder + "KTR_DownloadInProgress.tmp".
    static QString DownloadTempFileName();

    // How the blocking download waits MS milliseconds while events run.
    // Default: the event loop processes events for up to MS ms.
    using TWaitProc = std::function<void(int MS)>;
    void SetWaitProc(TWaitProc Proc) { FWait = std::move(Proc); }

    // ----- state -----
    QString FDownloadFileName; // mapped local target of the announced download
    int64_t FDownloadFileSize = 0;
    std::unique_ptr<QFile> FDownloadFileTemporaryStream;
    QString FDownloadFileTemporaryFileName;
    int64_t FDownloadFileNextTimeToRequestFromPos = 0;
    // When the transfer last made progress, and what came since.
    int64_t FLastDownloadProgress = 0;
    int64_t FBytesSinceProgress = 0;
    int64_t ClientToServerRequestInProgress_TimeOut = 0;
    QString FReceiveFileFromServer_Internal_FileName;
    // Set by the program's close as well, whichever thread downloads.
    std::atomic<bool> FCancelDownload{false};
    bool ReceivedFileInfosBREAK = false;
    bool ReceivedDownloadBREAK = false;
    QStringList ClientFilesToDownload_FileList;
    QString FLastSuccessfulDownloadedFileName;
    QString FDownloadInformation;
    QStringList FProjectsToCloseList;
    int ClientFilesUpdate_CommandIndex = -1; // -1: no walk over the commands
    QString ClientFilesToDownload_FileList_CurrentFileName;
    int64_t ClientFilesToDownload_FileList_CurrentFileNameSetAtTime = 0;
    bool FNETEditingIsON = true;
    bool FNETEditNeedsRestoreBaseLevelIndex = true;
    int64_t FNETEditNeedsRestoreBaseLevelIndexTimeOut = 0;
    bool FNETEditNeedsResetToZeroIndex = false;
    bool FNETEditNeedsExecute = false;
    bool FNETEditDownloadLastFile = false;
    int64_t FNETEditWaitforNextExecuteTime = 0;
    // The project (by its ID) the server's steps went into already, its own
    // edits kept in a recovery copy before the first; -1: none.
    int32_t FNETEditEditsKeptOfProject = -1;
    // The server's version stamp and OpenProjectState of a project of
    // another version whose close was refused: while both are the same, the
    // server's base level closes it no more (it is asked for every 5 s).
    QString FNETEditRefusedDrop;
    // The completed download replaces a project that was open: it was
    // closed first, and opens again from the new file.
    bool FProjectWasAlreadyOpened = false;
    // The server's project text (size; file time; version stamp; name) of
    // the last project request.
    QString FRequestedProjectVersion;
    // An open project whose close was refused when the server's version of
    // it came (its edits could not be kept): its file stayed as it was, and
    // the server's version is not fetched again while the project, its
    // state and the server's version are what they were then.
    struct TRefusedProjectReplace {
        QString Project;       // the open project's file name
        QString ServerVersion; // the server's project text then (empty: unknown)
        QString ProjectState;  // OpenProjectState then
    };
    TRefusedProjectReplace FRefusedProjectReplace;
    int ProgressPosition = 0; // 0..10000

private:
    void Wait(int MS);
    void PassIdle();
    bool EscapeAbort();
    void DropDownload();
    // A refused or failed download of Name ends the wait of a caller that
    // asked for it.
    void EndWaitForRefused(const QString& Name);
    void CloseAndDeleteTemp();
    void SendNow(const QString& Text);
    void Show(const QString& Text);
    void Log(const QString& Text) const;
    void OnSendFile(QString& P);
    void OnSendFileFrom(QString& P);
    void OnDeliverFileInfos(QString& P);
    // The server's head configuration through the connection manager; the
    // client remembers it when applied and forgets it when it failed.
    void ApplyHeadConfiguration(const QString& Text);
    void CompleteDownload();
    void RequestProject(const QString& ServerName, const QString& LocalName, const QString& Version, int64_t Now);
    void WalkCommands();
    // A project that is open under the bare name of the existing project
    // file Target is closed before Target is replaced (its close may ask
    // the operator or keep its edits in a recovery copy). False when it
    // stays open: Target must not be replaced then.
    bool CloseProjectToReplace(const QString& Target);
    // The completion of a download onto Target waits: Target is an open
    // project's file and it cannot be closed now (a project loads, or a
    // lock of the program is held, which no close question may wait under).
    bool ProjectReplaceMustWait(const QString& Target) const;
    // What a refused close depended on of the loaded project FileName (its
    // identity, version stamp, dirty flag and undo place); empty when
    // another project, or none, is loaded.
    QString OpenProjectState(const QString& FileName) const;
    // The server's version Text of the open project Opened was refused
    // before, and nothing changed since.
    bool ProjectReplaceStillRefused(const QString& Opened, const QString& Text) const;
    // A version stamp that differs from the server's: a project in the
    // download folder is closed and deleted (the next project check fetches
    // the server's version); any other project is only closed. False when
    // it stays open (its close was refused).
    bool DropOutdatedProject(const QString& FileName);

    TKTRLANClientEngine& C;
    TKTRLANClientInterpreter& I;
    TWaitProc FWait;
};

// Lets the search for missing files use the show-network client: it is in
// client mode while the client is enabled, maps a server's name into the
// client's folders as a download would write it, and fetches a file it did
// not find from the server (10 s, answering its caller's default when the
// file did not come). Download: the client's download, asked on each use
// (nullptr: none, the search then answers its default).
void AddKTRNETSearchHooks(TSearchPathHooks& Hooks, std::function<TKTRLANClientDownload*()> Download);

} // namespace marlith
