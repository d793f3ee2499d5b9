#pragma once

// Undo and redo of one project. No edit history is kept in memory: every edit
// is recorded as two step files, one written just before the change (the
// before-step) and one just after it (the after-step); each holds the state of
// the commands the edit touches, written by the project as a binary commands
// block. Undoing restores the before-step, redoing the after-step. The step
// files lie in a ring of numbered files beside a base name in the undo folder
// (the configuration folder's "Temp"), so the disk use stays bounded.
//
// Step file: kind (Boolean, true for a before-step), the step text (string),
// then the project's commands block.
//
// The ring has 2 x MaxUndo slots, so every step the manager counts (at most
// 2 x MaxUndo: MaxUndo edits of two steps) is still on disk, and before-steps
// always lie on even slots, after-steps on odd ones. Step files are the base
// name + ".U" + the slot with at least two digits; the base is unique among
// the open projects.
//
// All operations run on the main thread; undo, redo, network replay and the
// menus of all projects are serialised by one lock.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace marlith {

class TZRLFileStream;

// The log source of the undo manager's lines.
inline constexpr const char* UndoManagerLogSource = "KTR Undo manager";
void UndoManager_Log(const QString& Text);

// One entry of the undo or redo menu; a click calls Undo(Tag, true) or
// Redo(Tag).
struct TUndoMenuItem {
    QString Caption;
    int32_t Tag = 0;
};

// The step files of one recorded edit.
struct TUndoEditSteps {
    QString Before;
    QString After;
};

// What taking back an editor's own edits finds (see OnTakeBackEdits).
enum class TUndoTakeBack {
    utbFailed,        // a step could not be read, or restoring failed
    utbAsLeft,        // every command the edits touched is as they left it
    utbOthersChanged, // others changed some of them in between or since
};

class TUndo_Manager {
public:
    using TNotifyEvent = std::function<void(TUndo_Manager* Sender)>;
    // Writes the commands into a step file.
    using TSaveEvent = std::function<void(TUndo_Manager* Sender, TZRLFileStream& Datei, bool SetDirty,
                                          bool SaveAsDeleted, const QString& InfoStr)>;
    // Restores the commands of one step file; false when the step could not
    // be read, in which case nothing was changed.
    using TRestoreEvent =
        std::function<bool(TUndo_Manager* Sender, TZRLFileStream& Datei, const QString& InfoStr)>;

    // The largest MaxUndo.
    static constexpr int32_t MaxUndoLimit = 1000000;

    TUndo_Manager();
    // Gives the setting back and deletes every step file of the base.
    ~TUndo_Manager();
    TUndo_Manager(const TUndo_Manager&) = delete;
    TUndo_Manager& operator=(const TUndo_Manager&) = delete;

    // ----- recording, undo and redo -----
    // Records a before-step (IsBeforeAction) or an after-step. Nothing happens
    // while recording is off, MaxUndo is 0 or a record, undo or redo runs.
    void Merken(const QString& Infos, bool IsBeforeAction, bool SetDirty, bool SaveAsDeleted);
    // Goes back Steps steps, restoring them when DoUndo; one undo of an
    // after-step goes on over its before-step. False when nothing was
    // possible or a step could not be restored: the counts then stand at the
    // last step that was restored.
    bool Undo(int32_t Steps, bool DoUndo);
    bool Redo(int32_t Steps);
    bool CanUndo() const { return FUndoCount - FPopupMenu_BaseStepRestrictor_Undo > 1; }
    bool CanRedo() const { return FRedoCount > 0; }
    bool Undo_ToBaseStepRestrictor();
    // Deletes every step file of the base; the counts and the ring position
    // become 0.
    void Reset();

    // ----- who recorded a step -----
    // An editor's opening tags the steps it records, so that its Cancel can
    // take back those and leave the steps others recorded meanwhile (on the
    // timeline, by remote commands, by shared editing). 0 tags nobody.
    int32_t NewStepOwner() { return ++FLastStepOwner; }
    // The tag of the steps recorded from now on.
    int32_t RecordingOwner() const { return FRecordingOwner; }
    void SetRecordingOwner(int32_t Owner) { FRecordingOwner = Owner; }
    // The tag of the newest step that can be undone (0: none, or untagged).
    int32_t NewestStepOwner() const;
    // Takes back what Owner recorded since the base step. When every step
    // since then is Owner's and nothing else changed the commands they
    // touched, they are undone (and can be redone). Otherwise the commands of
    // Owner's steps get back, as one new step named Infos, their state from
    // before those steps: whole when nobody else changed them in between or
    // since, else value by value, keeping every value others changed (see
    // OnTakeBackEdits); the steps of others stay as they are. False when
    // Owner recorded nothing since the base step or a step could not be read.
    bool TakeBackOwnSteps(int32_t Owner, const QString& Infos);

    // ----- the editor dialogs' restrictor -----
    void PopupMenus_BaseStepRestrictor_Restrict(TNotifyEvent aUndoRedoNotifyEvent);
    void PopupMenus_BaseStepRestrictor_Reset();
    int32_t PopupMenu_BaseStepRestrictor_Undo() const { return FPopupMenu_BaseStepRestrictor_Undo; }
    void SetPopupMenu_BaseStepRestrictor_Undo(int32_t Value) { FPopupMenu_BaseStepRestrictor_Undo = Value; }

    // ----- menus -----
    // The items of the undo menu (newest first, before-steps only) and of the
    // redo menu (after-steps only), read from the step files.
    std::vector<TUndoMenuItem> UndoMenuItems();
    std::vector<TUndoMenuItem> RedoMenuItems();
    void UndoMenuItemClick(int32_t Tag) { Undo(Tag, true); }
    void RedoMenuItemClick(int32_t Tag) { Redo(Tag); }

    // ----- files -----
    // The undo folder + the bare file name of FileName; empty when FileName
    // names no file ("", ".", "..").
    static QString ChangeToUndoPath(const QString& FileName);
    // The step file of the Index-th counted step from the oldest one (0 ..
    // TotalUndoCount - 1); empty outside.
    QString GetUndoFileName(int32_t Index) const;
    // The file of ring slot Slot.
    QString SlotFileName(int32_t Slot) const;
    QString FileNameFirst() const { return FFileNameFirst; }
    // Sets the base from a file name (undo folder + the project's bare file
    // name); its last "." becomes "_". Existing steps move to the new base.
    void SetFileNameFirst(const QString& Value);
    QString CurrentMerkenBeforeFileName() const { return FCurrentMerkenBeforeFileName; }

    // ----- settings -----
    // MaxUndo from and to the media manager's global setting.
    void LoadValues();
    void SaveValues();
    int32_t MaxUndo() const { return FMaxUndo; }
    // Clamped to 0 .. MaxUndoLimit. Existing steps are discarded when the
    // ring changes its size.
    void SetMaxUndo(int32_t Value);
    // The number of ring slots (2 x MaxUndo).
    int32_t RingSize() const { return 2 * FMaxUndo; }

    // ----- state -----
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }
    bool UndoRedo_Rekursion() const { return FUndoRedo_Rekursion; }
    int32_t UndoCount() const { return FUndoCount; }
    int32_t RedoCount() const { return FRedoCount; }
    int32_t TotalUndoCount() const { return FUndoCount + FRedoCount; }
    int32_t EndungsIndex() const { return FEndungsIndex; }
    int32_t Prev_EndungsIndex() const;
    QString StepInfos() const { return FStepInfos; }

    // ----- show network replay -----
    // Brings the local project to the server's step DestIndex (single steps,
    // an edit counts 2) whose ring slot on the server is DestEndungsIndex.
    void NETEdit_Execute(int32_t DestIndex, int32_t DestEndungsIndex, bool IsReset);
    void NETEdit_Merken(const QString& /*FileName*/, bool /*IsLastFileNow*/) {}
    bool NETEdit_Execute_Rekursion() const { return FNETEdit_Execute_Rekursion; }
    int32_t NETEdit_NrEditings() const { return FNETEdit_NrEditings; }
    void SetNETEdit_NrEditings(int32_t Value) { FNETEdit_NrEditings = Value; }
    int32_t NETEdit_CurrentStepNr() const { return FNETEdit_CurrentStepNr; }
    void SetNETEdit_CurrentStepNr(int32_t Value) { FNETEdit_CurrentStepNr = Value; }
    int32_t NETEdit_CurrentIndexLocal() const { return FNETEdit_CurrentIndexLocal; }
    void SetNETEdit_CurrentIndexLocal(int32_t Value) { FNETEdit_CurrentIndexLocal = Value; }
    int32_t NETEditEndingIndexToProcess() const { return FNETEditEndingIndexToProcess; }
    void SetNETEditEndingIndexToProcess(int32_t Value) { FNETEditEndingIndexToProcess = Value; }
    int32_t NETEdit_CurrentIndex() const { return FNETEdit_CurrentIndex; }
    void SetNETEdit_CurrentIndex(int32_t Value) { FNETEdit_CurrentIndex = Value; }
    int32_t NETEdit_CurrentEndingIndex() const { return FNETEdit_CurrentEndingIndex; }
    void SetNETEdit_CurrentEndingIndex(int32_t Value) { FNETEdit_CurrentEndingIndex = Value; }
    bool NETEdit_IsBeforeAction() const { return FNETEdit_IsBeforeAction; }
    void SetNETEdit_IsBeforeAction(bool Value) { FNETEdit_IsBeforeAction = Value; }
    int32_t NetEditIndexToProcess() const { return FNetEditIndexToProcess; }
    void SetNetEditIndexToProcess(int32_t Value) { FNetEditIndexToProcess = Value; }
    QString NetEditFileNameToProcess() const { return FNetEditFileNameToProcess; }
    void SetNetEditFileNameToProcess(const QString& Value) { FNetEditFileNameToProcess = Value; }
    bool NETEditDownloadLastFile() const { return FNETEditDownloadLastFile; }
    // Only true is stored; the flag is cleared when it is used.
    void SetNETEditDownloadLastFile(bool Value) {
        if (Value)
            FNETEditDownloadLastFile = true;
    }

    // ----- events -----
    TSaveEvent OnSaveIt;
    TNotifyEvent OnRestoreItBegin;
    TRestoreEvent OnRestoreIt;
    TNotifyEvent OnRestoreItEnd;
    TNotifyEvent OnAction;
    TNotifyEvent EvRestoreItEnd_ForEditDialog;
    // Adds the commands of one step file to those the next step records
    // (the selection; First starts it afresh); false when the step could
    // not be read.
    std::function<bool(TUndo_Manager* Sender, TZRLFileStream& Datei, bool First)> OnSelectStepCommands;
    // Compares, for each command the edits (oldest first) touched, its state
    // before and after each of them with the one before the next and, after
    // the last, with its state now. Answers utbAsLeft when no change by
    // others shows; else utbOthersChanged, and with Apply it restores (inside
    // OnRestoreItBegin / OnRestoreItEnd) what the edits changed and nobody
    // changed since. Scratch is a file it may write and delete. Without this
    // event every command counts as left as the edits left it.
    std::function<TUndoTakeBack(TUndo_Manager* Sender, const std::vector<TUndoEditSteps>& Edits,
                                const QString& Scratch, bool Apply)>
        OnTakeBackEdits;
    // Whether restoring the block at the stream's position sets every
    // command of the project anew (a block of every command that reads
    // whole), so that whatever a step restored just before it did is
    // replaced; the stream returns to its position. An undo or redo of
    // several steps passes over each step such a step follows. Without this
    // event every step is restored.
    std::function<bool(TUndo_Manager* Sender, TZRLFileStream& Datei)> OnStepRestoresAll;

private:
    int32_t RingIndexAdd(int32_t A, int32_t B) const;
    int32_t RingIndexSub(int32_t A, int32_t B) const;
    // Where the replay to DestIndex starts: the step number and ring slot
    // before its first step.
    void NETEdit_StartIndexes(int32_t DestIndex, int32_t DestEndungsIndex, int32_t& StepNr,
                              int32_t& IndexLocal) const;
    // The first after-step file the replay to DestIndex applies; "" when it
    // applies none.
    QString NETEdit_FirstAfterStepFile(int32_t DestIndex, int32_t DestEndungsIndex) const;
    void NETEdit_PassOverWholeLaps(int32_t DestIndex);
    bool DoRestoreStep(TZRLFileStream& Datei, const QString& Prefix);
    // A step the next one of the same undo or redo replaces whole: its text
    // is read and the step logged as passed over.
    bool PassOverStep(TZRLFileStream& Datei, const QString& Prefix);
    // Whether the step in FileName is one that replaces whole what a step
    // before it restored (OnStepRestoresAll).
    bool StepRestoresAll(const QString& FileName) const;
    // Opens the file of a slot for reading; false when it is not there.
    bool OpenStep(const QString& FileName, TZRLFileStream*& Stream, bool& IsBeforeAction) const;
    void ReleaseBase();

    bool FEnabled = true;
    QString FCurrentMerkenBeforeFileName;
    QString FFileNameFirst;
    int32_t FMaxUndo = 20;
    int32_t FUndoCount = 0;
    int32_t FRedoCount = 0;
    int32_t FEndungsIndex = 0;
    QString FStepInfos;
    bool FNETEdit_Execute_Rekursion = false;
    bool FUndoRedo_Rekursion = false;
    bool IsBeforeActionOld = false;
    QString FNETEdit_FileNameFirst;
    int32_t FNETEdit_NrEditings = 0;
    int32_t FNETEdit_CurrentStepNr = 0;
    int32_t FNETEdit_CurrentIndexLocal = 0;
    int32_t FNETEditEndingIndexToProcess = -1;
    int32_t FNETEdit_CurrentIndex = 0;
    int32_t FNETEdit_CurrentEndingIndex = -1;
    int32_t FNetEditIndexToProcess = -1;
    bool FNETEdit_IsBeforeAction = false;
    QString FNetEditFileNameToProcess;
    QString FLast_Descr;
    bool FNETEditDownloadLastFile = false;
    int32_t FPopupMenu_BaseStepRestrictor_Undo = 0;
    // The owner tags of the before-step slots of recorded edits; a slot
    // missing here is untagged.
    std::map<int32_t, int32_t> FSlotOwner;
    int32_t FRecordingOwner = 0;
    int32_t FLastStepOwner = 0;
};

// What the show network client offers the replay of server steps (installed
// by the client; without it nothing is downloaded).
struct TUndoNetworkHooks {
    // Downloads FileName from the server; true when the file is there now.
    std::function<bool(const QString& FileName, int TimeOutMS, bool ForceDownload, bool DefaultResult)>
        ReceiveFileFromServer;
    // Finds a step file through the search paths; the found name or "".
    std::function<QString(const QString& FileName)> SearchFile;
    // The manager's undo state changed by an edit step (NewStepFiles: the
    // step files of the recorded edit, before-step first) or by an undo or
    // redo (NewStepFiles empty). The show-network server passes it on.
    std::function<void(TUndo_Manager& Manager, const QStringList& NewStepFiles)> StateChanged;
};
void SetUndoNetworkHooks(const TUndoNetworkHooks& Hooks);

// Told of every step file written (the file cache refreshes its entry).
using TUndoFileWrittenProc = void (*)(const QString& FileName);
void SetUndoFileWrittenHook(TUndoFileWrittenProc Proc);

// The unit gate of the undo manager.
void Initialize_Undo_Manager();
void Finalize_Undo_Manager();

} // namespace marlith
