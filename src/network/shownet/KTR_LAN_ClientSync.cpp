// The show-network client's project and file synchronisation and its replay
// of the server's editing steps: which project the server plays and whether
// the local copy is that version, the projects the server closed, the walk
// over all commands of the project for files to check, and the undo
// manager's stepping to the server's undo state.

#include "core/Global_Log.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/HeldProgramLocks.h"
#include "core/HighPerformanceTimer.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/Undo_Manager.h"
#include "network/shownet/KTR_LAN_Client.h"
#include "network/shownet/KTR_LAN_ClientDownload.h"
#include "network/shownet/KTR_LAN_ClientHost.h"
#include "network/shownet/KTR_LAN_ClientInterpreter.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace marlith {

namespace ktrnet_download {
// Shared with the download (KTR_LAN_ClientDownload.cpp).
QString DlBareName(const QString& Name);
bool DlSameBareName(const QString& A, const QString& B);
int64_t FileTimeOf(const QFileInfo& Info);
bool DlReadInt64(const QString& Field, int64_t& Value);
} // namespace ktrnet_download

using namespace ktrnet_download;

namespace {

using CM = TKTR_LANConnectionManager;

// Inserts Name into a sorted, case-insensitive list without duplicates.
void AddSortedUnique(QStringList& List, const QString& Name) {
    if (Name.isEmpty())
        return;
    auto it = std::lower_bound(List.begin(), List.end(), Name, [](const QString& A, const QString& B) {
        return A.compare(B, Qt::CaseInsensitive) < 0;
    });
    if (it != List.end() && it->compare(Name, Qt::CaseInsensitive) == 0)
        return;
    List.insert(it, Name);
}

// A FILETIME (100-ns units since 1601, UTC) as local date and time.
QString FileTimeText(int64_t FileTime) {
    if (FileTime <= 116444736000000000LL)
        return QString();
    const QDateTime t = QDateTime::fromMSecsSinceEpoch((FileTime - 116444736000000000LL) / 10000, QTimeZone::utc());
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

bool ReadInt(QString& Param, int64_t& Value) {
    return DlReadInt64(CM::ExtractToNextSpacer(Param), Value);
}

// Whether FileName lies in the client's download folder (links resolved).
bool InsideDownloadFolder(const QString& FileName) {
    const QString folder = QFileInfo(KTRNET_ClientProjectsPath()).canonicalFilePath();
    const QString file = QFileInfo(FileName).canonicalFilePath();
    return !folder.isEmpty() && !file.isEmpty() && file.startsWith(folder + QLatin1Char('/'));
}

// The loaded project (and its undo manager) that shared editing may step;
// nullptr while a project loads or none is loaded.
TUndo_Manager* EditableProject(const TKTRLANClientHost& Host, TMehrSpurProjekt*& Project) {
    Project = Host.ProjectLoading() ? nullptr : Host.LoadedProject();
    return Project ? Project->UndoManager() : nullptr;
}

QString ProjectIdMismatch(int64_t ServerStamp, const TMehrSpurProjekt& Project) {
    return QStringLiteral(" -> Project ID mismatch: [Server: ") + QString::number(ServerStamp) +
           QStringLiteral("  Client: ") + QString::number(Project.ProjectLastSaveDateTime()) + QStringLiteral("] -> ");
}

} // namespace

int64_t TKTRLANClientHost::LoadedProjectLastSaveStamp() const {
    const TMehrSpurProjekt* p = LoadedProject();
    return p ? p->ProjectLastSaveDateTime() : 0;
}

// ---------------------------------------------------------------------------
// Project check

// Asks the server for its project by the server's own name; LocalName is
// where the download lands, Version the server's project text it came from.
void TKTRLANClientDownload::RequestProject(const QString& ServerName, const QString& LocalName,
                                           const QString& Version, int64_t Now) {
    FRequestedProjectVersion = Version;
    I.FDownloadFileTransferTimeOut = Now + 10000;
    ClientToServerRequestInProgress_TimeOut = Now + 10000;
    I.FActualProjectFileNameSyncedTolServer = LocalName;
    SendNow(QStringLiteral("^RequestFile=") + ServerName + KTRNETEndTag());
}

void TKTRLANClientDownload::ProjectCheck(const QString& Text, int64_t Now) {
    TKTRLANClientHost& host = C.Host();
    if (host.ProjectLoading() || I.FDownloadFileInProgress || C.ReceiveFileFromServer_InProgress ||
        FDownloadFileTemporaryStream || Now < I.FDownloadFileTransferTimeOut ||
        Now < ClientToServerRequestInProgress_TimeOut)
        return;
    // The server has no project.
    if (Text.isEmpty() || Text.startsWith(QLatin1String("0;0;"))) {
        I.FProjectNameCheckedForUpdateStatus = true;
        return;
    }
    if (Text.indexOf(QLatin1Char(';')) < 1 || Now < FDownloadFileNextTimeToRequestFromPos)
        return;
    QString rest = Text;
    int64_t size = 0, fileTime = 0, stamp = 0;
    if (!ReadInt(rest, size) || !ReadInt(rest, fileTime) || !ReadInt(rest, stamp))
        return;
    const QString name = rest;
    if (name.isEmpty() || size <= 0 || fileTime == 0)
        return;
    QString local;
    if (!FLastSuccessfulDownloadedFileName.isEmpty() && DlSameBareName(FLastSuccessfulDownloadedFileName, name)) {
        if (QFileInfo(FLastSuccessfulDownloadedFileName).isFile())
            local = FLastSuccessfulDownloadedFileName;
        else
            FLastSuccessfulDownloadedFileName.clear();
    }
    const QString opened = host.OpenedProjectFileName(local.isEmpty() ? name : local);
    Show(QStringLiteral("Active project: ") + DlBareName(name));
    ProgressPosition = 10000;
    if (local.isEmpty())
        local = opened;
    // Only the confined mapping names a local copy: a name the mapping
    // refuses is neither searched nor requested.
    if (local.isEmpty())
        local = CM::AdjustFileNameToKTRNETPath(name, true, false);
    if (local.isEmpty())
        return;
    if (opened.isEmpty() && !QFileInfo(local).isFile()) {
        RequestProject(name, local, Text, Now);
        return;
    }
    if (ReceivedFileInfosBREAK)
        return;
    const bool loaded = host.ProjectLoaded() && host.LoadedProjectFileName().compare(local, Qt::CaseInsensitive) == 0;
    const int64_t localStamp = loaded ? host.LoadedProjectLastSaveStamp() : 0;
    const int64_t localTime = FileTimeOf(QFileInfo(local));
    if (loaded && localStamp == stamp) {
        I.FActualProjectFileNameSyncedTolServer = local;
        return;
    }
    if (loaded || localTime < fileTime) {
        // The operator kept edits in this project that could not be kept
        // elsewhere when the server's version came: it is not fetched again
        // at each check, only once the project or the server's version
        // changed.
        if (ProjectReplaceStillRefused(opened, Text)) {
            Show(QStringLiteral("Active project: ") + DlBareName(name) +
                 QStringLiteral(" (not replaced: the open project holds changes that could not be kept)"));
            return;
        }
        QString text;
        if (loaded)
            text = QStringLiteral("Downloading new project from server:  Server-Version: ") + FileTimeText(stamp) +
                   QStringLiteral(" (Server-file time: ") + QString::number(fileTime) +
                   QStringLiteral(") Local-Version: ") +
                   (localStamp != 0 ? FileTimeText(localStamp) : QStringLiteral("not loaded")) +
                   QStringLiteral(" (Local-file time: ") + QString::number(localTime) + QStringLiteral(")");
        else
            text = QStringLiteral("Downloading new project from server (no version info):  Server-file time: ") +
                   QString::number(fileTime) + QStringLiteral(" Local-file time: ") + QString::number(localTime);
        Show(text);
        Log(text);
        RequestProject(name, local, Text, Now);
        return;
    }
    I.FProjectNameCheckedForUpdateStatus = I.FProjectNameCheckedForUpdateStatus &&
                                           local.compare(I.FActualProjectFileNameSyncedTolServer, Qt::CaseInsensitive) == 0;
    I.FActualProjectFileNameSyncedTolServer = local;
    host.OpenDownloadedProject(local, false);
    FNETEditNeedsRestoreBaseLevelIndex = true;
}

QString TKTRLANClientDownload::OpenProjectState(const QString& FileName) const {
    const TKTRLANClientHost& host = C.Host();
    if (FileName.isEmpty() || host.LoadedProjectFileName().compare(FileName, Qt::CaseInsensitive) != 0)
        return QString();
    QString state = FileName + QLatin1Char(';') + QString::number(host.LoadedProjectLastSaveStamp());
    if (const TMehrSpurProjekt* project = host.LoadedProject()) {
        state += QStringLiteral(";%1;%2").arg(project->ProjectID()).arg(project->FileDirty());
        if (const TUndo_Manager* undo = project->UndoManager())
            state += QStringLiteral(";%1;%2;%3").arg(undo->EndungsIndex()).arg(undo->UndoCount()).arg(undo->RedoCount());
    }
    return state;
}

bool TKTRLANClientDownload::ProjectReplaceMustWait(const QString& Target) const {
    const TKTRLANClientHost& host = C.Host();
    if (!IsProjectFile(Target, true) || !QFileInfo(Target).isFile() || host.OpenedProjectFileName(Target).isEmpty())
        return false;
    return host.ProjectLoading() || ProgramLocksHeldByThisThread() > 0;
}

bool TKTRLANClientDownload::CloseProjectToReplace(const QString& Target) {
    TKTRLANClientHost& host = C.Host();
    // A file that is not there yet replaces nothing.
    if (!IsProjectFile(Target, true) || !QFileInfo(Target).isFile())
        return true;
    const QString open = host.OpenedProjectFileName(Target);
    if (open.isEmpty())
        return true;
    Log(QStringLiteral("Closing project to replace it: ") + open);
    if (host.CloseOpenedProject(open) || host.OpenedProjectFileName(Target).isEmpty()) {
        FProjectWasAlreadyOpened = true;
        return true;
    }
    FRefusedProjectReplace.Project = open;
    // The server's text of the last request, when it named this project.
    const QString requested = FRequestedProjectVersion.section(QLatin1Char(';'), 3, -1);
    FRefusedProjectReplace.ServerVersion = DlSameBareName(requested, Target) ? FRequestedProjectVersion : QString();
    FRefusedProjectReplace.ProjectState = OpenProjectState(open);
    Log(QStringLiteral("Project not replaced: ") + open +
        QStringLiteral(" stays open with its changes and its file; the server's version is fetched again once the "
                       "project or the server's version changed"));
    return false;
}

bool TKTRLANClientDownload::ProjectReplaceStillRefused(const QString& Opened, const QString& Text) const {
    const TRefusedProjectReplace& r = FRefusedProjectReplace;
    return !Opened.isEmpty() && !r.Project.isEmpty() && r.Project.compare(Opened, Qt::CaseInsensitive) == 0 &&
           r.ServerVersion == Text && r.ProjectState == OpenProjectState(Opened);
}

void TKTRLANClientDownload::CloseProjectsInList(bool OnlyOne) {
    TKTRLANClientHost& host = C.Host();
    while (!FProjectsToCloseList.isEmpty() && !host.ProjectLoading()) {
        const QString name = FProjectsToCloseList.takeFirst();
        const QString full = host.OpenedProjectFileName(name);
        if (!full.isEmpty()) {
            I.FActualProjectFileNameSyncedTolServer.clear();
            Log(QStringLiteral("Closing project: ") + DlBareName(full));
            host.CloseOpenedProject(full);
        }
        if (OnlyOne)
            break;
    }
}

void TKTRLANClientDownload::ForceClientFilesUpdate() {
    if (ClientFilesUpdate_CommandIndex < 0)
        ClientFilesUpdate_CommandIndex = 0;
}

// Adds the used files of the next commands of the loaded project (at most
// 1001 a pass, under the command list's shared lock) until a name is found;
// at the end of the commands the project file itself.
void TKTRLANClientDownload::WalkCommands() {
    TMehrSpurProjekt* project = C.Host().LoadedProject();
    TCommandListmanager* manager = project ? project->CommandListManager() : nullptr;
    if (!manager) {
        ClientFilesUpdate_CommandIndex = -1;
        return;
    }
    TCommandsSearchStruct search;
    if (!manager->InitCommandsAccess(search, false))
        return;
    int index = 0;
    TCustomCommand* c = manager->Commands(0, search);
    while (c && index < ClientFilesUpdate_CommandIndex) {
        c = manager->Commands(index + 1, search);
        ++index;
    }
    for (int visited = 0; c && visited < 1001 && C.ClientFilesUpdate_FileList.isEmpty(); ++visited) {
        if (!c->CommandDeleted()) {
            QStringList names;
            if (c->UsedFileNamesToStringList(names))
                for (const QString& n : names)
                    AddSortedUnique(C.ClientFilesUpdate_FileList, n);
        }
        c = manager->Commands(index + 1, search);
        ++index;
    }
    manager->ReleaseCommandsAccess(search, false);
    ClientFilesUpdate_CommandIndex = index;
    if (!c) {
        AddSortedUnique(C.ClientFilesUpdate_FileList, project->ProjectFileName());
        ClientFilesUpdate_CommandIndex = -1;
    }
}

// ---------------------------------------------------------------------------
// Files sent in place

bool TKTRLANClientDownload::ReceiveFileInPlace(const QString& Name, const QByteArray& Bytes) {
    if (Bytes.isEmpty()) {
        Log(QStringLiteral("Q-Received file FAILED (No data received (PAnsiChar = ')): ") + Name);
        return false;
    }
    QString target;
    try {
        target = CM::AdjustFileNameToKTRNETPath(Name, true, true);
    } catch (const EKTRNETPathException& e) {
        Log(QStringLiteral("Q-Received file ERROR: ") + e.Message());
    }
    if (target.isEmpty() || !KTRNETPeerFileAllowed(target, QStringLiteral("create"))) {
        Log(QStringLiteral("Q-Received file FAILED (No data received): ") + Name);
        return false;
    }
    // The server sends its heads' warp and soft-edge files this way, never a
    // project: a project's file (open here perhaps) or its backup (which may
    // hold the operator's kept edits) is not replaced from the command
    // stream.
    if (IsProjectFile(Name, true) || IsProjectFile(target, true)) {
        Log(QStringLiteral("Q-Received file FAILED (a project file is not taken from the command stream): ") + Name);
        return false;
    }
    const QString part = target + QStringLiteral(".ktrnet-part");
    QFile f(part);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Log(QStringLiteral("Q-Received file ERROR: CreateFile(") + target + QStringLiteral(") FAILED"));
        return false;
    }
    const qint64 written = f.write(Bytes);
    const bool complete = written == Bytes.size() && f.flush();
    f.close();
    const QString count = QString::number(std::max<qint64>(written, 0));
    if (!complete || std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(part);
        const QString text = QStringLiteral("Q-Received file FAILED (") + count + QStringLiteral(" bytes): ") + Name;
        Log(text);
        Show(text);
        return false;
    }
    const QString text = QStringLiteral("Q-Received file OK (") + count + QStringLiteral(" bytes): ") + Name;
    Log(text);
    Show(text);
    TKTRLANClientHost& host = C.Host();
    if (IsSoftedgeMaskFile(target)) {
        host.ReloadSoftedgeMaskWhereUsed(target);
    } else if (IsWarpFile(target)) {
        host.ReloadWarpWhereUsed(target);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Shared editing

void TKTRLANClientDownload::ResetNETEditing() {
    FNETEditingIsON = true;
    FNETEditNeedsRestoreBaseLevelIndex = true;
    FNETEditNeedsRestoreBaseLevelIndexTimeOut = 0;
    FNETEditNeedsResetToZeroIndex = false;
    FNETEditNeedsExecute = false;
    FNETEditDownloadLastFile = false;
    FNETEditWaitforNextExecuteTime = 0;
}

bool TKTRLANClientDownload::DropOutdatedProject(const QString& FileName) {
    TKTRLANClientHost& host = C.Host();
    const bool closed = host.CloseOpenedProject(FileName);
    I.FActualProjectFileNameSyncedTolServer.clear();
    // A project that stayed open (its edits could not be kept, so its close
    // was refused) keeps its file too.
    if (!closed && !host.OpenedProjectFileName(FileName).isEmpty()) {
        Log(QStringLiteral(" -> Project stays open, not deleted [ ") + FileName + QLatin1Char(']'));
        return false;
    }
    // A project of the same bare name elsewhere may be the operator's own:
    // only a downloaded copy is deleted.
    if (!InsideDownloadFolder(FileName)) {
        Log(QStringLiteral(" -> Project outside the download folder, not deleted [ ") + FileName + QLatin1Char(']'));
        return true;
    }
    if (QFile::remove(FileName))
        Log(QStringLiteral(" -> Deleting Project OK [ ") + FileName + QLatin1Char(']'));
    else
        Log(QStringLiteral(" -> Deleting Project FAILED [ ") + FileName +
            QStringLiteral("] (-> Please try saving the project on server-side or manually delete...)"));
    return true;
}

void TKTRLANClientDownload::OnNETEditBaseLevelIndex(const QString& Param) {
    FNETEditNeedsRestoreBaseLevelIndexTimeOut = 0;
    if (Param.isEmpty()) {
        FNETEditingIsON = false;
        FNETEditNeedsExecute = false;
        FNETEditNeedsRestoreBaseLevelIndex = false;
        Log(QStringLiteral("Received NET-Editing baselevel-index: [] NET-Editing is OFF"));
        return;
    }
    FNETEditingIsON = true;
    Log(QStringLiteral("Received NET-Editing baselevel-index: [") + Param + QLatin1Char(']'));
    TMehrSpurProjekt* project = nullptr;
    TUndo_Manager* undo = EditableProject(C.Host(), project);
    QString p = Param;
    const QString name = CM::ExtractToNextSpacer(p);
    int64_t stamp = 0, editings = 0, baseUndo = 0, baseEnding = 0, endingToProcess = 0, indexToProcess = 0,
            redo = 0;
    if (!undo || !ReadInt(p, stamp) || !ReadInt(p, editings) || !ReadInt(p, baseUndo) || !ReadInt(p, baseEnding) ||
        !ReadInt(p, endingToProcess) || !ReadInt(p, indexToProcess) || !ReadInt(p, redo)) {
        Log(QStringLiteral("Processing of NET-Editing baselevel-index actually not possible, requesting new update..."));
        FNETEditNeedsRestoreBaseLevelIndex = true;
        return;
    }
    const QString file = project->ProjectFileName();
    if (!DlSameBareName(name, file)) {
        Log(QStringLiteral(" -> Project name mismatch: [") + name + QLatin1Char(']'));
        return;
    }
    if (stamp != project->ProjectLastSaveDateTime()) {
        // A project whose close was refused for this version (its edits
        // could not be kept) is not closed again at each answer while it
        // and the server's version stay as they were; the base level is
        // asked for again in 5 s, not at once.
        const QString refusal = QString::number(stamp) + QLatin1Char(';') + OpenProjectState(file);
        if (refusal != FNETEditRefusedDrop) {
            Log(ProjectIdMismatch(stamp, *project) + QStringLiteral("Closing + Deleting..."));
            if (DropOutdatedProject(file)) {
                FNETEditRefusedDrop.clear();
                return;
            }
            FNETEditRefusedDrop = QString::number(stamp) + QLatin1Char(';') + OpenProjectState(file);
        }
        FNETEditNeedsRestoreBaseLevelIndexTimeOut = ProgramClockMS() + 5000;
        return;
    }
    bool reset = false, execute = false;
    if (editings != undo->NETEdit_NrEditings()) {
        undo->SetNETEdit_NrEditings(int32_t(editings));
        reset = true;
    }
    if (baseUndo != project->NETEdit_BaseLevelUndoCount()) {
        project->SetNETEdit_BaseLevelUndoCount(int32_t(baseUndo));
        undo->SetNETEdit_CurrentStepNr(int32_t(baseUndo));
        reset = true;
    }
    if (baseEnding != project->NETEdit_BaseLevelEndungsIndex()) {
        project->SetNETEdit_BaseLevelEndungsIndex(int32_t(baseEnding));
        undo->SetNETEdit_CurrentIndexLocal(int32_t(baseEnding));
        reset = true;
    }
    if (endingToProcess != undo->NETEditEndingIndexToProcess()) {
        undo->SetNETEditEndingIndexToProcess(int32_t(endingToProcess));
        execute = true;
    }
    if (indexToProcess != undo->NetEditIndexToProcess()) {
        undo->SetNetEditIndexToProcess(int32_t(indexToProcess));
        execute = true;
    }
    if (reset)
        FNETEditNeedsResetToZeroIndex = true;
    if (reset || execute)
        FNETEditNeedsExecute = true;
}

void TKTRLANClientDownload::OnNETEditExecute(const QString& Param) {
    Log(QStringLiteral("Received NET-Editing execute-index: [") + Param + QLatin1Char(']'));
    TMehrSpurProjekt* project = nullptr;
    TUndo_Manager* undo = EditableProject(C.Host(), project);
    QString p = Param;
    const QString name = CM::ExtractToNextSpacer(p);
    int64_t stamp = 0, index = 0, ending = 0, editings = 0, downloadLast = 0;
    const bool read = ReadInt(p, stamp) && ReadInt(p, index) && ReadInt(p, ending) && ReadInt(p, editings) &&
                      ReadInt(p, downloadLast);
    if (!FNETEditingIsON || !undo || !read || FNETEditNeedsRestoreBaseLevelIndex ||
        FNETEditNeedsRestoreBaseLevelIndexTimeOut != 0) {
        Log(FNETEditingIsON ? QStringLiteral("Processing of NET-Editing execute-index actually not possible, "
                                             "requesting new update...")
                            : QStringLiteral("Processing of NET-Editing execute-index actually not possible, "
                                             "NET-Editing is OFF -> Enabling..."));
        FNETEditingIsON = true;
        FNETEditNeedsRestoreBaseLevelIndex = true;
        return;
    }
    if (!DlSameBareName(name, project->ProjectFileName())) {
        Log(QStringLiteral(" -> Project name mismatch: [") + name + QLatin1Char(']'));
        return;
    }
    if (stamp != project->ProjectLastSaveDateTime()) {
        Log(ProjectIdMismatch(stamp, *project) + QStringLiteral("unloading project..."));
        C.Host().CloseOpenedProject(project->ProjectFileName());
        I.FActualProjectFileNameSyncedTolServer.clear();
        return;
    }
    undo->SetNetEditIndexToProcess(int32_t(index));
    undo->SetNETEditEndingIndexToProcess(int32_t(ending));
    undo->SetNETEdit_NrEditings(int32_t(editings));
    if (downloadLast != 0)
        FNETEditDownloadLastFile = true;
    FNETEditNeedsExecute = true;
}

void TKTRLANClientDownload::NETEditStepFileArrived(bool ProjectLoading) {
    if (ProjectLoading || FNETEditNeedsRestoreBaseLevelIndex)
        FNETEditNeedsRestoreBaseLevelIndex = true;
    else
        FNETEditNeedsExecute = true;
}

void TKTRLANClientDownload::NETEditStep(int64_t Now) {
    TKTRLANClientHost& host = C.Host();
    if (host.ProjectLoading() || C.IdleAction_Rekursion.load() > 1)
        return;
    TMehrSpurProjekt* project = host.LoadedProject();
    TUndo_Manager* undo = project ? project->UndoManager() : nullptr;
    if (!undo || undo->NETEdit_Execute_Rekursion())
        return;
    if (FNETEditNeedsRestoreBaseLevelIndexTimeOut != 0 && Now >= FNETEditNeedsRestoreBaseLevelIndexTimeOut) {
        FNETEditNeedsRestoreBaseLevelIndex = true;
        FNETEditNeedsRestoreBaseLevelIndexTimeOut = 0;
    }
    if (FNETEditNeedsRestoreBaseLevelIndexTimeOut == 0 && FNETEditingIsON &&
        (FNETEditNeedsRestoreBaseLevelIndex || undo->NetEditIndexToProcess() < 0)) {
        FNETEditNeedsExecute = false;
        FNETEditNeedsRestoreBaseLevelIndex = false;
        FNETEditNeedsRestoreBaseLevelIndexTimeOut = Now + 1000;
        SendNow(QStringLiteral("^RequestNETEditRestoreBaseLevelIndex°"));
        return;
    }
    const int32_t i = undo->NetEditIndexToProcess();
    const int32_t e = undo->NETEditEndingIndexToProcess();
    if (FNETEditNeedsRestoreBaseLevelIndex || FNETEditNeedsRestoreBaseLevelIndexTimeOut != 0 ||
        Now < FNETEditWaitforNextExecuteTime || i < 0 || e < 0)
        return;
    if (!FNETEditNeedsExecute && undo->NETEdit_CurrentIndex() == i && undo->NETEdit_CurrentEndingIndex() == e)
        return;
    // The server's steps overwrite the commands they touch. A project opened
    // before this program followed the server may hold the operator's own
    // edits: before the first step into it they go into a recovery copy,
    // and while no copy can be written the steps wait. So do edits the
    // operator made here, before any step, since the last copy.
    const bool editedBefore = FNETEditEditsKeptOfProject != project->ProjectID() &&
                              !project->KTR_NET_Client_Mode() && project->FileDirty();
    if (editedBefore || project->HoldsEditsNotKept()) {
        const QString recovery = project->SaveRecoveryCopy();
        if (recovery.isEmpty()) {
            Log(QStringLiteral("NET-Editing waits: the changes of ") + project->ProjectFileName() +
                QStringLiteral(" could not be kept in a recovery copy"));
            FNETEditWaitforNextExecuteTime = Now + 5000;
            return;
        }
        Log(QStringLiteral("NET-Editing: the changes of ") + project->ProjectFileName() +
            QStringLiteral(" are kept in ") + recovery);
    }
    FNETEditEditsKeptOfProject = project->ProjectID();
    FNETEditNeedsExecute = false;
    const bool downloadLast = FNETEditDownloadLastFile;
    undo->SetNETEditDownloadLastFile(downloadLast);
    FNETEditDownloadLastFile = false;
    if (FNETEditNeedsResetToZeroIndex) {
        FNETEditNeedsResetToZeroIndex = false;
        Log(QStringLiteral("NET-Editing: Reset to initial index[0, 0]..."));
        undo->NETEdit_Execute(0, 0, true);
        Log(QStringLiteral("NET-Editing: Reset to initial index[0, 0]...OK"));
    }
    if (i == e && i <= std::numeric_limits<int32_t>::max() - 2 && undo->NETEdit_CurrentIndex() < i &&
        undo->NETEdit_CurrentEndingIndex() < e)
        undo->NETEdit_Execute(i + 2, i + 1, false);
    undo->NETEdit_Execute(i, e, false);
    // The server's edits may reach beyond the project's end (its length grew
    // with them there): the length follows the commands here too.
    project->CheckProjectLength(false);
    undo->SetNETEdit_CurrentIndex(i);
    undo->SetNETEdit_CurrentEndingIndex(e);
    FNETEditWaitforNextExecuteTime = downloadLast && !undo->NETEditDownloadLastFile() ? Now + 100 : 0;
}

} // namespace marlith
