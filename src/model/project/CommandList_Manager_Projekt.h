#pragma once

// The document of one open multitrack project: a data file kept in the list
// of open projects that owns everything of the project — the project file
// object, the command-list manager with all commands, the undo manager and
// the backup-versions manager — and is bound to the timeline that shows its
// tracks. The main editor window creates one per project tab.
//
// Reading and writing the project file: OpenProjekt and SaveProjekt. The
// binary commands block (the body of an undo step): SaveProjectToBinaryFile
// and LoadProjectFromBinaryFile.
//
// Lock order where several are taken: the playback lock, then
// CS_ProjektDateiAccess, then the command-list lock.

#include "core/DataFile.h"
#include "model/clock/GlobalMedia_Manager_Interfaces.h"
#include "model/commands/ShowModel_Interfaces.h"
#include "model/project/ProjektLoadReport.h"
#include "model/project/Undo_Manager.h"

#include <QString>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace marlith {

struct TBinaryStagedRecord;
template <class T> struct TModelLargeArrayAllocator;
using TBinaryStagedRecords = std::vector<TBinaryStagedRecord, TModelLargeArrayAllocator<TBinaryStagedRecord>>;

class TCommandListmanager;
class TSectionItemDatei;
class TUndo_Manager;
class TVersions_Manager;
class TZRLFileStream;

// The answers of the new-project dialog: how many tracks of each kind a new
// project gets. The defaults are the dialog's start values.
struct TNewMPSettings {
    int32_t AnzNewWaveTracks = 2;
    int32_t AnzNewDVEXTracks = 0;
    int32_t AnzNewDMXTracks = 0;
    int32_t AnzNewQuovantaObjectTracks = 10;
    int32_t AnzNewControlTracks = 1;
};
// Asks the new-project question; true when the user confirmed (Settings then
// holds the answers). Installed by the dialog's unit; without it a new
// project starts without tracks.
using TNewMPSettingsProc = bool (*)(TNewMPSettings& Settings);
void SetNewMPSettingsProc(TNewMPSettingsProc Proc);
// Asks it through the installed question; unset when refused or when none
// is installed.
std::optional<TNewMPSettings> AskNewMPSettings();
// The answers asked for the new project Name by the project list before it
// took its locks, handed to the tab that opens it; Take is false when none
// were handed over for that name (main thread).
void HandOverNewProjektAnswers(const QString& Name, const std::optional<TNewMPSettings>& Answers);
bool TakeHandedOverNewProjektAnswers(const QString& Name, std::optional<TNewMPSettings>& Answers);
// A question the reading of a project's commands stopped for: an error
// while a command was made ("Continue loading?"), or Escape ("Abort
// loading ?"). Index is the command section it is about.
enum class TOpenLoadQuestionKind { None, LoadError, Escape };
struct TOpenLoadQuestion {
    TOpenLoadQuestionKind Kind = TOpenLoadQuestionKind::None;
    int64_t Index = -1;
    QString Error;
};
// Asks it (no lock held): true when the reading is to go on.
bool AskOpenLoadQuestion(const TOpenLoadQuestion& Question);
// The open of the file Name asks its questions through its caller, which
// holds locks across the open (the project list): Begin before the caller
// takes them, with the answer to "read a file without a version anyway"
// when it has one, and the last command section whose error the operator
// let the reading pass; End once they are given back is true when the open
// stopped for the version question, and gives the reading's question the
// open stopped for in Load (the caller asks them and opens again).
void BeginOpenQuestionsByCaller(const QString& Name, std::optional<bool> ReadWithoutVersion,
                                int64_t GoOnPastErrorsUpTo = -1);
bool EndOpenQuestionsByCaller(const QString& Name, TOpenLoadQuestion* Load = nullptr);
// "Try reading anyway?" about a file without a version; nobody answering
// reads nothing.
bool AskReadWithoutVersion();
// Why a file was not opened (its layout cannot be converted).
void ShowOpenRefusedNotice(const QString& Text);

// Layout version written into project files.
inline constexpr double ProjektDateiVersion = 5.30;
inline constexpr const char* ProjektDateiHeaderSection = "KTR Marlith 2 Multitrack Project";
// Play positions per millisecond (positions count 100 ns).
inline constexpr int64_t ProjektPositionsPerMS = 10000;
// The header of a binary commands block.
inline constexpr const char* BinaryCommandsFileHeader = "[KTR Marlith2 binary saved commands file 1.1]";

// Test seam: how many threads besides the saving one build the commands'
// sections of a project file (0: the saving thread alone); -1, the default,
// lets the machine's cores decide.
void SetProjektSaveWorkersForTesting(int Count);
// How many batches of commands the last save of a project file had built
// on other threads.
int64_t ProjektSavePiecesForTesting();

// Save modes of a binary commands block.
enum : int32_t {
    bcsmAllCommands = 0,    // every command
    bcsmEditedCommands = 1, // the commands an edit touches
    bcsmDeleteCommands = 2, // the GUIDs of the commands to delete on restore
};

class TMehrSpurProjekt : public TDataFile, public TCommandListProject, public TMediaProjekt {
public:
    // Creates the document and its parts under the playback lock; when the
    // lock is not granted within 10 s the parts are created anyway but the
    // creation is logged.
    explicit TMehrSpurProjekt(TDataFileList* AOwner);
    ~TMehrSpurProjekt() override;

    // ----- identity, parts and state -----
    int32_t ProjectID() const { return FProjectID; }
    QString ProjectIDString() const { return QString::number(FProjectID); }
    TCommandListmanager* CommandListManager() const override { return FCommandListManager.get(); }
    TUndo_Manager* UndoManager() const { return FUndoManager.get(); }
    TVersions_Manager* VersionsManager() const { return FVersionsManager.get(); }
    TSectionItemDatei* ProjektDatei() const { return FProjektDatei.get(); }
    bool KTR_NET_Client_Mode() const { return FKTR_NET_Client_Mode; }
    int32_t NETEdit_BaseLevelEndungsIndex() const { return FNETEdit_BaseLevelEndungsIndex; }
    void SetNETEdit_BaseLevelEndungsIndex(int32_t Value) { FNETEdit_BaseLevelEndungsIndex = Value; }
    int32_t NETEdit_BaseLevelUndoCount() const { return FNETEdit_BaseLevelUndoCount; }
    void SetNETEdit_BaseLevelUndoCount(int32_t Value) { FNETEdit_BaseLevelUndoCount = Value; }
    QString ProjektDateiName() const override { return DataFileName(); }
    void SetProjektDateiName(const QString& Value);
    bool FileDirty() const { return FFileDirty.load(); }
    // May be called from any thread; only the main thread is told at once.
    void SetFileDirty(bool Value) override;
    bool IsLoadingCommands() const override { return FIsLoadingCommands.load(); }
    void FireFileDirtyChanged() override {
        if (OnFileDirtyChanged)
            OnFileDirtyChanged(this);
    }
    bool ContainsUnknownCommands() const { return FContainsUnknownCommands; }
    // What the last open could not read or did not load.
    const TProjektLoadReport& LoadReport() const { return FLoadReport; }
    // The file the project was opened from when that file was damaged (or
    // no project file); saving over it asks first. Empty otherwise, and
    // once the project was saved.
    const QString& DamagedFileName() const { return FDamagedFileName; }
    int64_t ProjektLength() const { return FProjektLength.load(); }
    void SetProjektLength(int64_t Value);
    // Windows file time (UTC, 100 ns since 1601-01-01) of the last save; 0
    // for a project never saved.
    int64_t ProjectLastSaveDateTime() const { return FProjectLastSaveDateTime; }
    bool WithinUndoRestore() const { return FWithinUndoRestore; }

    // ----- edit lock -----
    // The edit-lock password is kept as a salted hash (or the lock marker
    // while a project opens); empty: leaving the locked mode needs no
    // password.
    QString EnableEditPassword() const { return FEnableEditPassword; }
    void SetEnableEditPassword(const QString& Password);
    // Keeps a stored value as it is (a hash, the lock marker or empty).
    void SetEnableEditPasswordHash(const QString& Stored) { FEnableEditPassword = Stored; }
    bool VerifyEnableEditPassword(const QString& Password) const;

    // ----- the timeline -----
    TMehrSpurControlView* MehrSpurControl() const override { return FMehrSpurControl; }
    // False, and nothing changes, when Control is not the multitrack control.
    bool ConnectToMehrSpurControl(TMehrSpurControlView* Control);

    // ----- project file -----
    bool OpenProjekt(TMehrSpurControlView* Control);
    // False when the project could not be written: the previous file then
    // stays as it was.
    bool SaveProjekt(TMehrSpurControlView* Control);
    // The last save wrote over the project file without keeping the
    // previous file as its newest backup (the backup could not be made).
    bool LastSaveKeptNoBackup() const { return FLastSaveKeptNoBackup; }
    bool RenameProjekt(const QString& NewProjektDateiName);
    // Gives the project back the name it had before its last rename, and
    // the questions a save over that file asks: a save under the new name
    // that failed leaves the project named after the file it came from, not
    // after one that was never written. Asks nothing (the name was the
    // project's). False when there is no name to give back or its tab
    // cannot take it.
    bool RenameProjektBack();
    // The close question of the project tab.
    void CloseQuery(bool& CanClose);
    // Writes the project as it is into its newest backup name (the project
    // file is left alone); the copy's name, or "" when it could not be
    // written. Edits already kept in a copy that is still there (no undo
    // step since) are not written again: each copy takes a backup's place.
    QString SaveRecoveryCopy();
    // Modified by edits made in this program (an edit, undo or redo moves
    // the undo manager's place; the show-network server's replayed steps do
    // not) since the project was opened, saved or last kept in a recovery
    // copy. Without recording undo, any modification counts.
    bool HoldsEditsNotKept() const;
    bool ImportML1DiaSchau(const QString& SourceFileName);
    // Keeps the length at least one minute beyond the last command and at
    // most twice that end or 10 minutes, whichever is more.
    void CheckProjectLength(bool UpdateAnyway) override;
    // Saves a preview picture beside a saved file.
    void SaveThumbnail(const QString& FileName);

    // ----- macros -----
    // Writes the selected commands into AFileName as a macro; true only when
    // the file was written.
    bool SaveMacro(const QString& AFileName);
    // Inserts the macro AFileName so that its earliest command starts at
    // DestPosition and, on a track of the macro's kind, its lowest address
    // lands on DestAddress. Every entry is checked first: a macro that does
    // not fit, holds an entry that cannot be loaded or cannot have the locks
    // in time inserts nothing. On success the inserted commands are the
    // selection. With OnlyOntoBaseTrack a macro none of whose commands
    // BaseTrack's kind of track can hold is refused and the operator told
    // (a paste); without, such a macro lands at its own addresses (a macro
    // dragged over the tracks, which follows the mouse to its track).
    bool LoadMacro(const QString& AFileName, int64_t DestPosition, int32_t DestAddress,
                   TSpurControlView* BaseTrack, bool AutoAdjustDrawOrderOfSelectedCommands,
                   bool CheckConnectionsOfSelectedCommands, bool OnlyOntoBaseTrack = false);

    // ----- binary commands block -----
    void SaveProjectToBinaryFile(TZRLFileStream& Datei, bool SetDirty, int32_t SaveMode,
                                 const QString& InfoStr);
    // Reads one block and applies it. The whole block is checked before any
    // command changes: a block that does not read completely changes nothing
    // and gives false.
    bool LoadProjectFromBinaryFile(TZRLFileStream& Datei, bool DoEnterLeaveCommandListAccessEtc,
                                   const QString& InfoStr);
    // Selects the project's commands that one block names (First: only
    // those); the stream returns to where it was. False when the block does
    // not read.
    bool SelectCommandsOfBinaryFile(TZRLFileStream& Datei, bool First);
    // Takes back what an editor's own edits (their step files, oldest first)
    // changed, as TUndo_Manager::OnTakeBackEdits asks. Each command record
    // is taken value by value, in the order its class reads them: a value
    // goes back to what it was before the first edit unless others changed
    // it in between or since; then it keeps what the last change by others
    // gave it. A command that is not there now, or whose values do not line
    // up between the states (another class, a list of another length), is
    // left as it is now when others changed it.
    TUndoTakeBack TakeBackEdits(const std::vector<TUndoEditSteps>& Edits, const QString& Scratch, bool Apply);

    // ----- undo hooks (bound to the undo manager) -----
    void UndoMerken(TZRLFileStream& Datei, bool SetDirty, bool SaveAsDeleted, const QString& InfoStr);
    void Undo_RestoreItBegin();
    bool Undo_RestoreIt(TZRLFileStream& Datei, const QString& InfoStr);
    void Undo_RestoreItEnd();
    void UndoAction();
    // The project file found no file when asked to read: a new project starts.
    void ProjektDateiIsNew();
    // A new project's questions are asked without the locks that opening
    // takes: the tracks before them (by OpenProjekt, or by a caller that
    // takes locks of its own first and hands the answers over), the screen
    // settings after them (by the caller of OpenProjekt, once its own locks
    // are given back; nothing when none is due).
    void AskNewProjektTracks();
    void SetNewProjektAnswers(const std::optional<TNewMPSettings>& Answers);
    void AskNewProjektSettings();

    // ----- events -----
    std::function<void(TMehrSpurProjekt* Sender)> OnFileDirtyChanged;
    std::function<void(TMehrSpurProjekt* Sender)> OnProjektLengthChanged;
    std::function<void(TMehrSpurProjekt* Sender, const QString& FileName)> EvProjectSaved;

    // ----- what the commands and the media manager ask -----
    QString ProjectFileName() const override { return DataFileName(); }
    bool IsUndoRestoring() const override { return FWithinUndoRestore; }
    // The edits of the command-list manager record their steps here.
    void UndoManager_Merken(const QString& Infos, bool IsBeforeAction, bool SetDirty,
                            bool SaveAsDeleted) override;
    void SetProjektChanged() override { SetFileDirty(true); }

    // The file the project is written to and read from; renamed with the
    // project.
    void SetDataFileName(const QString& Value) override;

private:
    void StoreProjektLength(int64_t Value);
    // The length a project file or a binary block was written with: kept as
    // it is (playing or saving the project never lengthens it), unless the
    // commands read reach beyond it; then the length follows them as after
    // an edit. True when it was lengthened so.
    bool SetProjektLengthAsRead(int64_t Value);
    bool OpenProjekt_Locked(TMehrSpurControlView* Control, int64_t T0, double& Version);
    // The open's command reading, which a question stops: the open gives its
    // locks back, asks, and the reading goes on where it stopped or ends as
    // the answer says. When the caller asks the open's questions, the
    // reading ends at the question instead, and the caller opens again with
    // the answer.
    struct TCommandReading {
        // Declared, so that the optional below can make one while this class
        // is still incomplete (clang asks for it there).
        TCommandReading() {}
        int64_t Next = 0;
        int64_t Count = 0;
        int64_t LastPresent = -1;
        // Sections not in the file (see OpenProjekt_ReadCommands_Locked).
        std::vector<int64_t> Missing;
        bool OldCommandLayout = false;
        int64_t Length = 0;
        int64_t AreaStart = 0;
        int64_t AreaStop = 0;
        double Version = 0.0;
        int64_t T0 = 0;
        bool Result = true;
        bool Aborted = false;
        bool HandToCaller = false;
        int64_t GoOnPastErrorsUpTo = -1;
    };
    bool OpenProjekt_ReadCommands_Locked(TMehrSpurControlView* Control);
    bool OpenProjekt_Finish_Locked(TMehrSpurControlView* Control, bool Result, double Version);
    // A reading stopped for a question.
    bool CommandReadingAsks() const;
    // Whether the caller of the open asks its questions (and the answer it
    // handed over); the question and the notice left for the caller.
    bool CallerAsksOpenQuestions(std::optional<bool>& ReadWithoutVersion, int64_t& GoOnPastErrorsUpTo) const;
    void HandOpenQuestionsToCaller(bool ReadWithoutVersionDue, const QString& Notice, const TOpenLoadQuestion& Load);
    // Counts a command section that gave no command in the load report;
    // false when the section is not in the file.
    bool ReportUnloadedCommand(TSectionItemDatei& File, const QString& Section);
    // Asks before a save writes over the damaged file the project came
    // from (no lock held) and gives the project its new name when the answer
    // is to save it under one; false when the save stops.
    bool SaveProjekt_AskForDamagedFile();
    bool SaveProjekt_Write(TMehrSpurControlView* Control);
    bool SaveProjekt_WriteIntoOrAbandon(TSectionItemDatei& file, TMehrSpurControlView* Control, int64_t saveTime,
                                        bool LogFailureOnly);
    bool SaveProjekt_WriteInto(TSectionItemDatei& file, TMehrSpurControlView* Control, int64_t saveTime);
    // Whether the block at the stream's position holds every command and
    // reads whole: restoring it then sets every command anew. The stream
    // returns to where it was.
    bool BinaryBlockRestoresAll(TZRLFileStream& Datei);
    // Checks a whole binary block from the stream's position without
    // changing anything; the stream returns to where it was. Staged, when
    // given, gets each command record read ahead (see TBinaryStagedRecord),
    // and End where the block ends. Live, the project's commands held by the
    // caller until the block is restored, has a block of every command
    // compared with them (see TBinaryStagedRecord::Held).
    bool CheckBinaryBlock(TZRLFileStream& Datei, const QString& InfoStr,
                          TBinaryStagedRecords* Staged = nullptr, int64_t* End = nullptr,
                          TCommandListmanager* Live = nullptr);
    // Whether an undo restore holds the project's commands from its begin
    // to its end (nothing else changes them between a step's check and its
    // restore).
    bool UndoRestoreHoldsCommands() const { return FWithinUndoRestore && FUndoRestoreCSAccessGranted; }
    // Older layouts: the track class name a version stored under, the
    // per-class command layout, and the passes that bring older commands up
    // to date.
    static QString OldLayoutTrackClassName(const QString& Name, double Version);
    bool OldLayout_ReadCommands(TSectionItemDatei& File);
    void OldLayout_RebuildLoadObjectCommands();
    void OldLayout_SetNewDefaultParameters(double Version, bool OnlySelected, bool Macro);
    void OldLayout_ConvertDVEXAddresses();
    // Why a macro was refused, shown once the locks are given back.
    struct TMacroLoadError {
        QString Text;
        QString Caption;
    };
    bool LoadMacro_Locked(const QString& AFileName, int64_t DestPosition, int32_t DestAddress,
                          TSpurControlView* BaseTrack, bool AutoAdjustDrawOrderOfSelectedCommands,
                          bool CheckConnectionsOfSelectedCommands, bool OnlyOntoBaseTrack,
                          TMacroLoadError& Error);

    int32_t FProjectID = 0;
    std::unique_ptr<TUndo_Manager> FUndoManager;
    bool FWithinUndoRestore = false;
    // The block of a step that BinaryBlockRestoresAll checked whole (its
    // records staged in the manager): restoring the same file from the same
    // place, unchanged, right after takes them without a second check.
    struct TCheckedAheadBlock {
        QString FileName;
        int64_t At = -1;
        int64_t Size = -1;
        int64_t End = -1;
        int64_t ModifiedMS = -1;
    };
    TCheckedAheadBlock FCheckedAhead;
    bool FUndoRestoreCSAccessGranted = false;
    std::unique_ptr<TVersions_Manager> FVersionsManager;
    std::unique_ptr<TCommandListmanager> FCommandListManager;
    std::unique_ptr<TSectionItemDatei> FProjektDatei;
    int64_t FProjectLastSaveDateTime = 0;
    std::atomic<int64_t> FProjektLength{0};
    std::atomic<bool> FFileDirty{false};
    // Held while the project file is opened or saved and while a macro loads.
    std::recursive_timed_mutex CS_ProjektDateiAccess;
    bool FContainsUnknownCommands = false;
    // The open left out tracks of kinds this program does not load or show.
    bool FContainsTracksNotLoaded = false;
    TProjektLoadReport FLoadReport;
    QString FDamagedFileName;
    bool FLastSaveKeptNoBackup = false;
    // The name and the save questions before the last rename.
    QString FNameBeforeRename;
    bool FContainedUnknownCommandsBeforeRename = false;
    bool FContainedTracksNotLoadedBeforeRename = false;
    // A rename starts a new undo history once the project is written under
    // the new name; until then (a save that fails, the name given back) the
    // steps stay and move with the name.
    bool FUndoResetOnSave = false;
    // The tracks question asked before the file was opened, and its answers
    // (unset: refused); the settings question still due.
    bool FNewProjektAsked = false;
    std::optional<TNewMPSettings> FNewProjektAnswers;
    bool FNewProjektSettingsDue = false;
    // The open's questions are asked once its locks are given back: whether
    // a file without a version is read (unset: not asked yet; the open runs
    // again with the answer), and a notice why the file was not opened.
    std::optional<bool> FReadWithoutVersion;
    bool FReadWithoutVersionDue = false;
    QString FOpenRefusedNotice;
    // The command reading of the open under way (unset between opens).
    std::optional<TCommandReading> FCommandReading;
    // The question the reading stopped for, until it is asked or handed on.
    TOpenLoadQuestion FLoadQuestion;
    // The open's caller asks its questions; errors of sections up to this
    // one are passed unasked.
    bool FLoadQuestionsToCaller = false;
    int64_t FGoOnPastErrorsUpTo = -1;
    std::atomic<bool> FIsLoadingCommands{false};
    bool FKTR_NET_Client_Mode = false;
    int32_t FNETEdit_BaseLevelUndoCount = 0;
    int32_t FNETEdit_BaseLevelEndungsIndex = 0;
    // The last recovery copy and the undo steps it holds.
    QString FRecoveryCopy;
    std::array<int32_t, 3> FRecoveryCopyEdits{};
    // A failed recovery copy was shown to the operator: the next ones that
    // fail (a client tries again every few seconds) are logged only, until
    // one is written.
    bool FRecoveryCopyFailureShown = false;
    // The undo manager's place (ending index, undo and redo counts) when the
    // project was last opened, saved or kept in a recovery copy.
    std::array<int32_t, 3> UndoPlace() const;
    std::array<int32_t, 3> FKeptUndoPlace{-1, -1, -1};
    QString FEnableEditPassword;
    // Written on the main thread under the command lists' repaint-request
    // lock (SetMehrSpurControlPointer): other threads' repaint requests read it.
    TMehrSpurControlView* FMehrSpurControl = nullptr;
    void SetMehrSpurControlPointer(TMehrSpurControlView* Control);
};

// Whether a project is being opened now (one at a time in the program).
bool MehrSpurProjekt_OpenRunning();

// The open-projects list's counter: the ID the next project gets, and
// taking it (a project created without the list counts on its own).
int32_t MehrSpurProjekt_PeekNextProjectID();
int32_t MehrSpurProjekt_TakeNextProjectID(TDataFileList* Owner);

// The time CS_ProjektDateiAccess is waited for.
inline constexpr std::chrono::milliseconds ProjektDateiAccessWait{10000};

// Play position of a time in ms.
inline constexpr int64_t ProjektMSToPosition(int64_t MS) {
    return MS * ProjektPositionsPerMS;
}

// The elapsed-time text of the log lines (the media manager's shortened time
// text when it exists).
QString ProjektElapsedText(int64_t MS);

} // namespace marlith
