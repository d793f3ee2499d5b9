#pragma once

// The command-list manager: owns every command of one project and everything
// derived from them (the chain of all commands, one command list per class
// and address, the GUID index, the selection, the groups), all under the
// command-list lock. The lock is the process-wide thread access manager:
// readers (track painting, the audio mixer, device updates) take shared
// access, editors exclusive access. When a thread leaves its outermost
// exclusive hold, the manager rebuilds its derived lists before other threads
// get in.

#include "model/commands/CommandList_Manager_Class.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/commands/CommandList_Manager_Containers.h"
#include "model/commands/CommandList_Manager_Keepers.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/editing/CommandList_Manager_ScalerData.h"
#include "model/commands/ShowModel_Interfaces.h"

#include <QString>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace marlith {

class TSyncThreadAccessManager;
struct TUsedFilesState;
class TCommandsToTell;

// What the used-files pass asks of the media manager; each unset member
// answers from the program's media manager (no media manager: not saving,
// not playing, nothing loading, no commands in effect).
struct TUsedFilesMediaState {
    std::function<bool()> IsSaving;
    std::function<bool()> IsPlaying;
    // The renderer is loading objects or busy, or waits for an update.
    std::function<bool()> RendererLoadingOrBusy;
    std::function<bool()> RendererWaitingForUpdate;
    // The load-object and modifier-load-image commands in effect.
    std::function<void(std::vector<TCustomCommand*>& Commands)> CommandsInEffect;
};

// The walk over every command of every list.
struct TCommandsSearchStruct {
    int32_t SearchedIndex = -1;
    int32_t SearchedCommandList_CommandIndex = 0;
    TCommandList* SearchedCommandList = nullptr;
    TCommandListSearchStruct SearchedCLSS;
    int32_t ThreadIndex = -1;
};

// The walk over the selected commands of a class (and its descendants).
struct TSelCommandSearchStruct {
    TCommandClass SearchCommandClass = nullptr;
    int32_t SearchIndex = 0;
};

// Time-out value that asks for the longest wait the manager allows.
inline constexpr uint32_t CommandListAccess_Infinite = 0xFFFFFFFFu;
// The longest wait for the command-list lock. A request that asks for an
// unlimited wait, and every request of a thread that holds only shared access
// for exclusive access (an upgrade), waits at most this long and logs the
// failure.
inline constexpr uint32_t CommandListAccess_MaxWaitMS = 10000;
uint32_t CommandListAccessMaxWaitMS();
// For tests: a shorter longest wait (0 restores CommandListAccess_MaxWaitMS).
void SetCommandListAccessMaxWaitForTesting(uint32_t MaxWaitMS);

// Operations that change more commands than this suspend the manager's
// updates while they run.
extern std::atomic<int32_t> MultiCommandUpdateThreshold;

class TCommandListmanager {
public:
    explicit TCommandListmanager(TCommandListProject* AOwner);
    ~TCommandListmanager();
    TCommandListmanager(const TCommandListmanager&) = delete;
    TCommandListmanager& operator=(const TCommandListmanager&) = delete;

    TCommandListProject* MehrSpurProjekt() const { return ParentMehrSpurProjekt; }
    // The project's timeline, nullptr without project or timeline.
    TMehrSpurControlView* MehrSpurControl() const;
    // Any thread (a waveform overview that was built, a clip whose media
    // changed): flags the timeline's tracks of that class and address for
    // repainting in its next idle pass. Nothing once the project has begun
    // to close.
    void ForceInvalidateInIdleAction_FromThread(TSpurControlClass SpurClass, int32_t Address);
    // The project begins to close: returns once a request of another thread
    // in progress has finished; later requests do nothing. Main thread.
    void EndRepaintRequestsFromThreads();
    // Held by the project while it changes its timeline pointer, which the
    // requests of other threads read.
    std::mutex& RepaintRequestsLock() { return FRepaintRequests_CS; }

    // ----- lock and update state -----
    // aThreadIndex: the caller's thread-index cell, nullptr for the unit's
    // default cell. False when access was not granted in time.
    bool Enter_CS_CommandListManager(bool ExclusiveAccess, int32_t* aThreadIndex = nullptr,
                                     uint32_t aTimeOut = CommandListAccess_Infinite);
    void Leave_CS_CommandListManager(bool ExclusiveAccess, int32_t* aThreadIndex = nullptr);
    // True on the thread that created the manager (it does not look at the lock).
    bool HasExclusiveCommandListAccess() const;
    // Whether the calling thread holds exclusive access taken through a
    // command-list manager.
    static bool CallingThreadHoldsExclusiveAccess();
    // Runs Work once the calling thread holds no exclusive access to the
    // command lists: at once when it holds none, else when its outermost
    // exclusive hold has been let go. For what takes long and needs no
    // command (ending a stream reader's thread), so that freeing a command
    // does not keep the lists from the mixer's refills.
    static void AfterExclusiveAccess(std::function<void()> Work);
    bool InitCommandsAccess(TCommandsSearchStruct& SearchStruct, bool ExclusiveAccess);
    void ReleaseCommandsAccess(TCommandsSearchStruct& SearchStruct, bool ExclusiveAccess);
    // True while updates run (the suspension counter is 0).
    bool UpdateCommands_Mode() const { return FUpdateCommands_Mode.load() == 0; }
    // false suspends updates (+1), true resumes them (-1); pairs nest.
    void SetUpdateCommands_Mode(bool Value);
    bool AllowCommandsAccess_Mode() const;
    bool UpdateLists(bool Refresh, bool IgnoreUpdateCommands_ModeOFF);
    bool CommandsAddressesChanged() const;
    void SetCommandsAddressesChanged(bool Value);
    bool CommandsAddressesChanged_Reset();
    int32_t WithinExclusiveAccessAreaCounter() const { return FWithinExclusiveAccessAreaCounter.load(); }

    // ----- lists and commands -----
    TCommandList* GetCommandList(TCommandClass ACommandClass, int32_t AAddress, bool CreateIt);
    TCommandList* GetCommandListForCommand(const TCustomCommand* ACommand, bool CreateIt);
    TCommandList* FindFirstCommandList(TCommandListSearchStruct& SearchStruct) const;
    TCommandList* FindNextCommandList(TCommandListSearchStruct& SearchStruct) const;
    TCustomCommand* FindFirstCommand(TCommandsSearchStruct& SearchStruct) const;
    TCustomCommand* FindNextCommand(TCommandsSearchStruct& SearchStruct) const;
    TCustomCommand* Commands(int32_t Index, TCommandsSearchStruct& SearchStruct) const;
    TCustomCommand* Commands(int32_t Index, TCustomCommand*& LastCommandFound);
    TCustomCommand* BaseUniqueCommand();
    TCustomCommand* CommandByGUID(int32_t Command_GUID);
    TCustomCommand* CommandOfGUID(int32_t aCommandGUID);
    int32_t NewCommandGUID();
    TCustomCommand* LastCommandOfClassAndAddressAtPosition(TCommandClass aCommandClass, int32_t aAddress,
                                                           int64_t aPosition);
    int32_t CommandsCount();
    int64_t MaxPositionInProjekt(bool UpdateAnyway);
    bool GetMinStartZeitAndAddressForTrackType(int64_t& Min_StartZeit, int32_t& Min_Address,
                                               TSpurControlClass BaseTrack, bool OnlySelected);
    void AutoCreateAndEnableTracks(bool CheckSelectedCommands, bool CheckCommandsInProgress);
    void DeleteAllCommands(bool UpdateNow);
    // Restoring every command of the project from a stored block (an undo
    // step): what DeleteAllCommands drops (actual and selected command,
    // selection, groups, commands in progress, undo list) is dropped at the
    // begin, but the commands stay to be read again in place: the stored
    // record of a GUID takes the command of that GUID and class
    // (RestoreAll_Take, each command once, nullptr when there is none; the
    // reader then makes a new one). A command taken keeps its list and its
    // place there when its record leaves what orders and files it as it
    // was; only the lists that something entered, left or moved in are
    // sorted and recalculated by the next list update. The end deletes
    // every command that no record took, so the project holds exactly the
    // stored commands. Called under exclusive access. With Expected, the
    // command RestoreAll_Take would give is taken only when it is that very
    // one.
    void RestoreAll_Begin();
    TCustomCommand* RestoreAll_Take(int32_t GUID, TCommandClass Class, const TCustomCommand* Expected = nullptr);
    // Asks for the memory of the command RestoreAll_Take would give for
    // GUID, a few records ahead of reading it: the records come one after
    // the other, their commands lie anywhere in memory.
    // Inline: it is asked for once per record.
    void RestoreAll_Prefetch(int32_t GUID) const {
        if (!FRestoringAll || GUID < 0)
            return;
        if (FRestoreFromListed) {
            RestoreAll_PrefetchCommand(FRestoreListed[RestoreAll_ListedGuess(GUID)]);
            return;
        }
        if (size_t(GUID) < FRestoreByGUID.size())
            if (const TCustomCommand* c = FRestoreByGUID[size_t(GUID)])
                RestoreAll_PrefetchCommand(c);
    }
    // PrefetchCommand as instructions the compiler keeps: GCC counts a
    // prefetch whose address is chosen through branches, as the look-up
    // above, as dead code and leaves it out. Only the lines of the fields a
    // record is compared with and written to are asked for: those up to the
    // comment (see TCustomCommand), not the rest of the command.
    static void RestoreAll_PrefetchCommand(const TCustomCommand* Command) {
#if defined(__x86_64__) || defined(__i386__)
        const uintptr_t last = reinterpret_cast<uintptr_t>(&Command->FComment + 1) - 1;
        for (uintptr_t at = reinterpret_cast<uintptr_t>(Command) & ~uintptr_t(63); at <= last; at += 64)
            asm volatile("prefetcht0 %0" : : "m"(*reinterpret_cast<const char*>(at)));
#else
        PrefetchCommand(Command);
#endif
    }
    void RestoreAll_End();
    // The records of a binary block being read, kept with their memory from
    // one block to the next.
    TBinaryStagedRecords& BinaryStaging() { return FBinaryStaging; }
    void ForceRecalcAllCommandPositions();
    // Room for Count more commands in the GUID index and in the record of
    // the commands attached to the chain, ahead of reading that many.
    void ReserveForCommands(int64_t Count);
    TKeeperOfCommandListKeeper* KeeperOfCommandListKeeper() const { return FKeeperOfCommandListKeeper.get(); }
    TSingleCommandList* CurrentUndoCommandsList() const { return FCurrentUndoCommandsList.get(); }
    TGUIDbasedCommandList* CommandGUIDList() const { return FCommandGUIDList.get(); }

    // ----- actual and selected command, selection, groups -----
    TCustomCommand* ActualCommand();
    void SetActualCommand(TCustomCommand* Value);
    TCustomCommand* SelectedCommand();
    void SetSelectedCommand(TCustomCommand* Value);
    std::function<void(TCommandListmanager*)> OnActualCommandChanged;
    std::function<void(int64_t Pos1, int64_t Pos2, TSpurControlClass TrackClass, int32_t Address,
                       TCommandClass CommandClass)>
        OnRePaintAreaInTracks;
    void Select(TCustomCommand* ACommand);
    void UnSelect(TCustomCommand* ACommand);
    int32_t SelectedCommandsCount();
    TCustomCommand* SelectedCommands(int32_t Index);
    bool SelectedCommandsAvail() const;
    TInt64AreasSortedList* SelectedAreasList() const { return FSelectedAreasList.get(); }
    TGroupedCommandList* GroupedCommandList() const { return FGroupedCommandList.get(); }
    void UnSelectAll();
    // Selects every command (of CommandType, any for nullptr) of the selected
    // tracks, or every command when no track is selected.
    void SelectAll(TCommandClass CommandType);
    // Selects the commands starting after the command in effect at APosLeft
    // up to the one in effect at APosRight.
    void SelectAllInArea(int64_t APosLeft, int64_t APosRight);
    // Deletes the selected commands (after a question with RequestDLG), as one
    // undo step with UndoMerken.
    void DeleteAllSelected(bool RequestDLG, bool UndoMerken);
    TCustomCommand* FindFirstSelectedCommand(TCommandClass CommandClass,
                                             TSelCommandSearchStruct& SearchStruct);
    TCustomCommand* FindNextSelectedCommand(TSelCommandSearchStruct& SearchStruct);
    int64_t SelectedCommands_MaxPosition(int64_t Default);
    int64_t SelectedCommands_MinPosition(int64_t Start);
    int64_t SelectedCommands_MinStartZeit(int64_t Start);
    // The positions (in the chain of commands not deleted) of the selected
    // commands, and selecting them again.
    void SaveSelectedState(std::vector<int32_t>& List);
    void RestoreSelectedState(const std::vector<int32_t>& List);
    bool CanGroup();
    bool IsSelectedAGroup();
    bool CanUnGroup() { return IsSelectedAGroup(); }
    // Groups the selected commands under the smallest free group ID.
    void BuildGroup(bool Merken, const QString& Undo_Descr = QString());
    // Removes the top group of the first selected command from the selection.
    void UnGroup();
    // Removes every group of the selected commands.
    void TotalUnGroup();
    bool GetMinMaxGroupIDs(int32_t& Min_GroupID, int32_t& Max_GroupID, bool OnlySelected);
    TCustomCommand* FindFirstGroupedCommand(TCustomCommand* aCommand,
                                            TSortedCommandListSearchStruct& aCommandGroupSearchStruct,
                                            bool FindUngroupedCommands);
    TCustomCommand* FindNextGroupedCommand(TSortedCommandListSearchStruct& aCommandGroupSearchStruct);
    // The first command of the Index-th group; nullptr while the group list
    // waits for rebuilding or outside.
    TCustomCommand* GroupedCommand(int32_t Index);
    bool CheckWhichCommandListsContainsSelectedCommands(bool ForcedUpdate);
    void RecalcSelectedLists();
    void RecalcGroupList();
    void RecalcCommandsWithUsedFilesList();
    void Ausgabe_Hinweistext();
    // The texts the last Ausgabe_Hinweistext gave the group action.
    QString HinweisCaption() const { return fHinweisCaption; }
    QString HinweisHint() const { return fHinweisHint; }
    int HinweisImageIndex() const { return fHinweisImageIndex; }

    // ----- used files, folder watch and idle action -----
    // The lists are rebuilt on the next UpdateLists while updates run.
    void ForceRecalcCommandsWithUsedFilesList() { FNeedsRecalcCommandsWithUsedFilesList.store(true); }
    TCustomCommand* CommandsWithUsedFiles(int32_t Index);
    int32_t CommandsWithUsedFilesCount();
    // Full names of every used file, sorted without case.
    QStringList UsedFilesList();
    // A moved file found by its bare name among the used files: the stored
    // full name closest to aCompleteFileName that exists.
    bool SearchFileNameInUsedFiles(QString& aCompleteFileName);
    // A file that was missing when the commands naming it were read exists
    // now (the operator was asked once the reading had given back its
    // locks): each command naming OldName takes its files again. Main
    // thread, no lock held; the number of commands that did (0 when the
    // project closed while a command asked).
    int32_t UsedFileFoundLater(const QString& OldName);
    // Starts a changed-file scan not before NextTimeToCheck (program clock).
    void ForceScanAndUpdateAllFilesInCommandsWithUsedFilesList(int64_t NextTimeToCheck);
    bool ScanForChangedFilesInProgress() const;
    void ClearFolderWatchList();
    // Main thread: one round of the folder watch.
    void CheckFolderWatchList();
    // Main thread, from the media manager's idle pass.
    void IdleAction(int64_t IdleTime);
    void RePaintAreaInTracks(int64_t Pos1, int64_t Pos2, TCommandClass ACommandClass, int32_t AAddress);
    void RePaintAreaInTracks(int64_t Pos1, int64_t Pos2, TSpurControlClass ASpurClass, int32_t AAddress,
                             TCommandClass ACommandClass);
    // The used folders and their watch state: 1 watched, 0 waiting for its
    // watch, -1 the watch failed, -2 not watched (network or drive type).
    std::vector<std::pair<QString, int>> UsedFoldersWatchState();
    // The folders that reported a change and wait for the scan.
    QStringList ActiveFoldersToScanForChangedFiles();
    // For tests: the program clock of the used-files pass and the media
    // manager's state.
    void SetUsedFilesClockForTesting(std::function<int64_t()> Clock);
    void SetUsedFilesMediaState(const TUsedFilesMediaState& State);

    // ----- snapping and moving -----
    // The position NewPosition snaps to: the locator, the scale area's
    // initial edges, or the nearest edge of a command on the active track
    // (then on the tracks beside it) within SnapRangePixels.
    int64_t SnapPos(TCustomCommand* ACommand, int64_t NewPosition, int64_t OldPosition, float SamplesPerPixel,
                    bool ExcludeSelected, bool ExcludeCommandsInProgress, int32_t SnapRangePixels);
    // Moves the selected commands of the actual command's track class by
    // AddressDiff tracks (limited to the class's address range).
    void Selected_MoveAddress(int32_t& AddressDiff, TSpurControlView* BaseTrack, bool DoCheckConnections);
    // Moves the selected commands by StartZeitDiff (not before 0 unless Alt
    // is held; not at all while Ctrl without Alt is held).
    void Selected_MoveStartZeit(int64_t& StartZeitDiff);
    // Called before a macro is pasted; nothing to prepare.
    void MoveSelectedCommands_KeepConnections_Prepare() {}
    int32_t FitPositionsToPossiblePositions_All();
    bool FitPositionsToPossiblePositions_Selected();
    bool NoCommandsInAreaFor(TCommandClass aCommandClass, int32_t aAddess, int64_t MinPos, int64_t MaxPos,
                             bool IncludingDauer, TCustomCommand* CommandToIgnore);
    bool GetLastCommandBeforeAreaFor(TCommandClass aCommandClass, int32_t aAddess, int64_t SearchPosition,
                                     TCustomCommand*& ResultCommand);

    // ----- the scaler -----
    void Scaler_Init(TScalerMode NewScaler_Mode, bool DontShowScaleAreas);
    void Scaler_Reset();
    // AreaStart/AreaEnd < 0: the initial value; UsedScalerData nullptr: the
    // manager's scaler data.
    void Scaler_SetData(int64_t AreaStart_Init, int64_t AreaEnd_Init, bool MoveAreaStart, int64_t AreaStart,
                        int64_t AreaEnd, TScalerData* UsedScalerData = nullptr);
    void Scaler_SetDeltaX(int64_t Delta);
    bool Scaler_SetScaling(int64_t DestStart, int64_t DestEnd, bool InvalidateTracks);
    bool Scaler_CheckScaleFactor();
    bool Scaler_MoveAreaStart() const { return FScalerData->Scaler_MoveAreaStart; }
    // Narrows the scale area so that the checked position keeps within the
    // command's neighbours and the given limits (-1: none); false when that
    // failed (no command is scaled then).
    bool Scaler_CheckPositionForCommand(TCustomCommand* CheckCommand, int64_t CheckPosition,
                                        int64_t InitPosition, bool TrueAdjustScale_FalseAdjustMove,
                                        int64_t OffsetPosition, int64_t MinPosPossible,
                                        int64_t MaxPosPossible);
    // Maps a position from the initial into the current scale area.
    int64_t Scaler_Scale(int64_t aPos, bool DoPartialScale, bool* MovedPosition = nullptr) const;
    TScalerData* Scaler_Data() const { return FScalerData.get(); }
    TScalerMode Scaler_Mode() const { return FScalerMode; }
    void SetScaler_Mode(TScalerMode Value) { FScalerMode = Value; }
    TScalerAction Scaler_Action() const { return FScalerAction; }
    void SetScaler_Action(TScalerAction Value) { FScalerAction = Value; }
    bool Scaler_DontShowScaleAreas() const { return FScaler_DontShowScaleAreas; }
    void SetScaler_DontShowScaleAreas(bool Value) { FScaler_DontShowScaleAreas = Value; }
    bool Scaler_ScaleStartZeitOnly() const { return FScalerScaleStartZeitOnly; }
    void SetScaler_ScaleStartZeitOnly(bool Value) { FScalerScaleStartZeitOnly = Value; }
    bool Scaler_SingleMode() const { return FScaler_SingleMode; }
    void SetScaler_SingleMode(bool Value) { FScaler_SingleMode = Value; }
    bool Scaler_Active() const { return FScalerActive; }
    // The head of the chain of per-command scaler data.
    TCommandScalerData* FirstCommandScalerData() const { return FirstCommandScalerDataObject; }

    // ----- commands in progress -----
    // True when the command joined the set or its action changed from
    // something other than cipaMoveCommand; false while the set has no owner.
    bool AddCommandInProgress(TCustomCommand* aCommand, TCommandsInProgressAction aAction,
                              bool AddAreaAction);
    int32_t CommandsInProgressCount() const { return static_cast<int32_t>(FCommandsInProgress.size()); }
    TCustomCommand* CommandsInProgress(int32_t Index) const;
    TCommandsInProgressAction CommandsInProgressAction(int32_t Index) const;
    bool CommandsInProgressMoveAddressAllowed(int32_t Index) const;
    void SetCommandsInProgressMoveAddressAllowed(int32_t Index, bool Value);
    TCustomCommand* CommandsInProgressOwner() const { return FCommandsInProgressOwner; }
    bool IsCommandInProgress(const TCustomCommand* aCommand) const;
    bool IsCommandsInProgressOwner(const TCustomCommand* aCommand) const;
    // Empties the set (resetting the scaler when NewOwner is nullptr) and
    // gives it NewOwner.
    void ClearCommandsInProgress(TCustomCommand* NewOwner);
    void RefreshCommandsInProgress();
    void SelectAllCommandsInProgress();
    // Limits the deltas of a drag step so that no command runs into a
    // neighbour that stays, and applies them to the set; false when the set
    // does not take the step (BaseCommand does not own it, it is empty, or
    // the mode is not a drag mode).
    bool ProcessCommandsInProgress(TCustomCommand* BaseCommand, TMehrSpurmodus aMehrSpurModus,
                                   int64_t& DeltaX, int32_t& DeltaY);
    bool DragDropProcessing() const { return FDragDropProcessing; }
    void SetDragDropProcessing(bool Value);
    bool DragDropDropping() const { return FDragDropDropping.load(); }
    void SetDragDropDropping(bool Value) { FDragDropDropping.store(Value); }

    bool MultiSelect = false;
    // A command the steps recorded now hold beside the selection: the one an
    // editor edits, which the selection may have left meanwhile (nullptr:
    // none).
    TCustomCommand* UndoStepAlsoHolds = nullptr;
    // A drag-and-drop onto the timeline is being dropped.
    std::atomic<bool> FDragDropDropping{false};
    std::atomic<bool> NeedsUpdate_HinweisText{false};
    std::atomic<bool> NeedsDisplayTitel{false};

    // ----- flags the commands and lists set -----
    std::atomic<bool> FNeedsRecalcCommandsCount{false};
    std::atomic<bool> FCommandsWereAdded{false};
    std::atomic<bool> FCommandsWereDeleted{false};
    std::atomic<bool> FNeedsRecalcGroupList{false};
    std::atomic<bool> FNeedsRecalcSelectedList{false};
    std::atomic<bool> FNeedsRecalcSelectedAreasList{false};
    std::atomic<bool> FNeedsRecalcCommandsWithUsedFilesList{false};
    std::atomic<bool> FNeedsUpdateMaxPositionInProjekt{false};
    bool IsDestroying() const { return FIsDestroying.load(); }
    // Expires as the manager begins to be freed: work posted for later (run
    // once the event loop gets to it, a project close may come first) checks
    // it before it uses the manager.
    std::weak_ptr<const void> AliveToken() const {
        return FAliveToken;
    }

private:
    // No command stays actual, selected, grouped, in progress, in the undo
    // step being built or open in an editor: for replacing every command.
    void ForgetCommandReferences();
    friend class TCustomCommand;
    friend class TCommandList;
    friend class TKeeperOfCommandListKeeper;
    friend class TCommandScalerData;

    // Runs the rebuild when the calling thread leaves its outermost
    // exclusive hold.
    void ExclusiveAccessLeaveEvent();
    bool UpdateListsNeeded(bool Refresh);
    void UpdateLists_Rebuild(bool Refresh);
    void RenewDuplicateCommandGUIDs();
    // The chain of all commands as one array in chain order (newest first),
    // made again only after the chain changed. The passes over every command
    // under exclusive access run over it: following the chain from command
    // to command waits for memory at each step.
    const std::vector<TCustomCommand*>& ChainSnapshot();
    void FreeCommand(TCustomCommand* ACommand);
    void RemoveCommandInProgress(TCustomCommand* ACommand);
    // Frees the scaler data of the chain that belongs to ACommand (a command
    // being freed).
    void ReleaseScalerDataOf(const TCustomCommand* ACommand);
    void LinkScalerData(TCommandScalerData* Data);
    void UnlinkScalerData(TCommandScalerData* Data);
    void FreeCommandsInProgressObjects();
    int32_t IndexOfCommandInProgress(const TCustomCommand* aCommand) const;
    // Scaling: the area change that makes a checked position land on Limit.
    bool Scaler_AdjustToLimit(int64_t Limit, int64_t CheckPosition, int64_t InitPosition,
                              bool TrueAdjustScale_FalseAdjustMove, int64_t OffsetPosition);
    bool Scaler_SetScalingOf(TScalerData& Data, int64_t DestStart, int64_t DestEnd, bool InvalidateTracks);
    // Searches one track's commands for SnapPos.
    struct TSnapSearch;
    void SnapToTrack(TSnapSearch& Search, TSpurControlView* Track);
    // Start folded with every selected command (under shared access; Start
    // when access is refused).
    template <class F> int64_t FoldSelectedCommands(int64_t Start, F Fold);
    // The undo step of the owning project.
    void Merken(const QString& Infos, bool IsBeforeAction, bool SetDirty, bool SaveAsDeleted);
    void SetActualCommandDirect(TCustomCommand* Value) { FActualCommand.store(Value); }
    // Under the lists' lock: the commands with used files and their files,
    // left for FinishUsedFilesLists to sort into names and folders.
    void RebuildUsedFilesLists();
    // Sorts the files the last rebuild collected into the used-file names
    // and the watched folders, which asks the file system about each file
    // and folder; called once the lists' lock is let go (and by every reader
    // of those lists, which thus never sees them out of date).
    void FinishUsedFilesLists();
    // Under the lists' lock: whether a file of ACommand changed since the
    // last scan (each such file logged); the caller tells the command once
    // the lock is left.
    bool CheckCommandForChangedFiles(TCustomCommand* ACommand);
    // One slice of the changed-files scan; the commands whose files changed
    // are noted in Changed, in the order found.
    void ScanForChangedFilesSlice(int64_t IdleTime, TCommandsToTell& Changed);
    int64_t UsedFilesClock() const;

    TCommandListProject* ParentMehrSpurProjekt;
    // Declared before the command lists: it outlives every command, whose
    // overview may still ask for a repaint until the command is freed.
    std::mutex FRepaintRequests_CS;
    bool FRepaintRequestsEnded = false;
    TCustomCommand* FBaseUniqueCommandPtr = nullptr;
    std::atomic<int32_t> FCommandsCount{0};
    std::unique_ptr<TGroupedCommandList> FGroupedCommandList;
    std::unique_ptr<TSingleCommandList> FSelectedCommandsList;
    std::unique_ptr<TInt64AreasSortedList> FSelectedAreasList;
    std::unique_ptr<TSingleCommandList> FCommandsWithUsedFilesList;
    std::unique_ptr<TUsedFilesState> FUsedFiles;
    std::unique_ptr<TKeeperOfCommandListKeeper> FKeeperOfCommandListKeeper;
    std::atomic<int32_t> FUpdateCommands_Mode{0};
    bool FCommandsAddressesChanged = false;
    mutable std::mutex FCommandsAddressesChanged_CS;
    std::atomic<int64_t> FMaxPositionInProjekt{0};
    std::mutex CS_CheckRekursion;
    std::thread::id MasterThreadID;
    std::atomic<TCustomCommand*> FActualCommand{nullptr};
    std::atomic<TCustomCommand*> FSelectedCommand{nullptr};
    std::unique_ptr<TGUIDbasedCommandList> FCommandGUIDList;
    std::unique_ptr<TSingleCommandList> FCurrentUndoCommandsList;
    std::atomic<int32_t> FWithinExclusiveAccessAreaCounter{0};
    std::atomic<bool> FIsDestroying{false};
    std::shared_ptr<const int> FAliveToken = std::make_shared<const int>(0);
    // Set while DeleteAllCommands runs: it closes the command editor once
    // instead of once per command.
    bool FDeletingAllCommands = false;
    // The commands waiting to be taken while every command is restored:
    // indexed by GUID when the GUIDs are dense, else (GUID, command) pairs
    // sorted by GUID; a taken entry becomes nullptr. Commands that cannot be
    // found by GUID (none, or one stored twice) wait in the leftovers.
    std::vector<TCustomCommand*> FRestoreByGUID;
    std::vector<std::pair<int32_t, TCustomCommand*>> FRestoreSorted;
    std::vector<TCustomCommand*> FRestoreLeftovers;
    // When the GUID index lists every command of the chain, the commands
    // wait there instead (a copy sorted by GUID, with a mark per entry
    // taken): a record's command is looked for there and checked as it is
    // read, so no command is visited that no record asks for.
    std::vector<TCustomCommand*> FRestoreListed;
    std::vector<uint8_t> FRestoreTaken;
    // Marks by GUID (from the first) which GUIDs were taken, when the GUIDs
    // lie close together.
    std::vector<uint8_t> FRestoreGUIDTaken;
    size_t FRestoreTakenCount = 0;
    int32_t FRestoreListedFirstGUID = 0;
    int32_t FRestoreListedLastGUID = -1;
    bool FRestoreFromListed = false;
    bool FRestoreListedDense = false;
    double FRestoreListedScale = 0.0;
    // Where GUID would stand in the waiting copy of the GUID index if the
    // GUIDs between its first and its last were spread evenly (they are
    // handed out one after the other: usually exactly there).
    size_t RestoreAll_ListedGuess(int32_t GUID) const {
        if (GUID <= FRestoreListedFirstGUID)
            return 0;
        if (GUID >= FRestoreListedLastGUID)
            return FRestoreListed.size() - 1;
        const int64_t offset = int64_t(GUID) - FRestoreListedFirstGUID;
        // Without a gap the entry stands at its offset (no division).
        if (FRestoreListedDense)
            return size_t(offset);
        return std::min(size_t(double(offset) * FRestoreListedScale), FRestoreListed.size() - 1);
    }
    // The usual case of RestoreAll_Take, inline for the run of an undo
    // step's records: the command at the entry GUID's guess points to, when
    // it has that GUID and class, is not deleted and its GUID was not taken
    // yet (with the GUIDs handed out one after the other, every command
    // stands there). nullptr leaves the record to RestoreAll_Take, which
    // starts its search at the same entry. With Expected, only that very
    // command is taken.
    TCustomCommand* RestoreAll_TakeAtGuess(int32_t GUID, TCommandClass Class,
                                           const TCustomCommand* Expected = nullptr) {
        if (!FRestoringAll || !FRestoreFromListed || FRestoreGUIDTaken.empty() || GUID < 0 ||
            GUID < FRestoreListedFirstGUID || GUID > FRestoreListedLastGUID)
            return nullptr;
        const size_t at = RestoreAll_ListedGuess(GUID);
        const TCustomCommand* c = FRestoreListed[at];
        const size_t guidOffset = size_t(int64_t(GUID) - FRestoreListedFirstGUID);
        if ((Expected && c != Expected) || c->FCommandGUID != GUID || FRestoreGUIDTaken[guidOffset] ||
            c->FClass != Class || c->CommandDeleted())
            return nullptr;
        return RestoreAll_MarkTaken(at, true, guidOffset);
    }
    // Marks the listed command at At (and its GUID where GUIDs are marked)
    // as taken by a record.
    TCustomCommand* RestoreAll_MarkTaken(size_t At, bool MarkGUID, size_t GUIDOffset) {
        if (MarkGUID)
            FRestoreGUIDTaken[GUIDOffset] = 1;
        TCustomCommand* c = FRestoreListed[At];
        FRestoreTaken[At] = 1;
        ++FRestoreTakenCount;
        if (c->FSelected)
            FNeedsRecalcSelectedList.store(true, std::memory_order_relaxed);
        return c;
    }
    bool FRestoringAll = false;
    // The lists whose order a restore changed (a command moved in them):
    // each is sorted and every command in it recalculated once at the end.
    std::vector<TCommandList*> FRestoreReordered;
    TBinaryStagedRecords FBinaryStaging;
    std::vector<TCustomCommand*> FChainSnapshot;
    // Counts the changes of the chain; the snapshot is valid while it holds
    // the count it was made at.
    uint64_t FChainChanges = 1;
    // How many commands the chain holds (deleted ones not yet freed too).
    int64_t FChainLength = 0;
    // An empty chain has an empty snapshot from the start.
    uint64_t FChainSnapshotAt = 1;
    // The commands attached since the snapshot was made, oldest first, while
    // nothing else changed the chain (a project being read only adds): the
    // snapshot is then brought up to date from them instead of walking the
    // whole chain, one command after the other.
    std::vector<TCustomCommand*> FChainAttached;
    std::vector<std::unique_ptr<TCommandsInProgressObject>> FCommandsInProgress;
    TCustomCommand* FCommandsInProgressOwner = nullptr;
    bool FDragDropProcessing = false;
    TScalerMode FScalerMode = smScaleAll;
    TScalerAction FScalerAction = saCheckSelected;
    bool FScalerScaleStartZeitOnly = false;
    bool FScalerActive = false;
    bool FScaler_DontShowScaleAreas = false;
    bool FScaler_SingleMode = false;
    TCommandScalerData* FirstCommandScalerDataObject = nullptr;
    std::unique_ptr<TScalerData> FScalerData;
    QString fHinweisCaption;
    QString fHinweisHint;
    int fHinweisImageIndex = 261;
};

// A command kept across a run of the main thread's event loop (a menu, a
// dialog, a question to the operator): a remote command, a show-network
// message or a timer may close the project or delete the command meanwhile.
// Taken before the loop, it says afterwards whether the command is still
// its manager's (main thread; the command is never touched to find out).
class TCommandWatch {
public:
    explicit TCommandWatch(TCustomCommand* Command);
    // The command while its manager lives and still holds it, not deleted;
    // else nullptr.
    TCustomCommand* Command() const;
    // The manager while it lives; else nullptr.
    TCommandListmanager* Manager() const;

private:
    TCustomCommand* FCommand = nullptr;
    TCommandListmanager* FManager = nullptr;
    std::weak_ptr<const void> FManagerAlive;
    int32_t FGUID = -1;
};

// The process-wide access manager the command-list lock runs on.
TSyncThreadAccessManager* CommandListAccessManager();
// For tests that run without the program's units: the access manager to use
// instead of the process-wide one (nullptr: the process-wide one again).
void SetCommandListAccessManagerForTesting(TSyncThreadAccessManager* AccessManager);

// The unit gate of the command-list unit ("Commandlist manager"): registers
// the command classes and sets MultiCommandUpdateThreshold.
void Initialize_CommandList_Manager();
void Finalize_CommandList_Manager();

} // namespace marlith
