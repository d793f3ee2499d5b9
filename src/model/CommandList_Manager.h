#pragma once

// The command-list manager: owns every command of one project and everything
// derived from them (the chain of all commands, one command list per class
// and address, the GUID index, the selection, the groups), all under the
// command-list lock. The lock is the process-wide thread access manager:
// readers (track painting, the audio mixer, device updates) take shared
// access, editors exclusive access. When a thread leaves its outermost
// exclusive hold, the manager rebuilds its derived lists before other threads
// get in.

#include "model/CommandList_Manager_Class.h"
#include "model/CommandList_Manager_Command.h"
#include "model/CommandList_Manager_Containers.h"
#include "model/CommandList_Manager_Keepers.h"
#include "model/CommandList_Manager_List.h"
#include "model/CommandList_Manager_Registry.h"
#include "model/ShowModel_Interfaces.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace marlith {

class TSyncThreadAccessManager;

// The walk over every command of every list.
struct TCommandsSearchStruct {
    int32_t SearchedIndex = -1;
    int32_t SearchedCommandList_CommandIndex = 0;
    TCommandList* SearchedCommandList = nullptr;
    TCommandListSearchStruct SearchedCLSS;
    int32_t ThreadIndex = -1;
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
    void ForceRecalcAllCommandPositions();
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
    bool CanGroup();
    bool IsSelectedAGroup();
    bool CheckWhichCommandListsContainsSelectedCommands(bool ForcedUpdate);
    void RecalcSelectedLists();
    void RecalcGroupList();
    void RecalcCommandsWithUsedFilesList();
    void Ausgabe_Hinweistext();
    // The texts the last Ausgabe_Hinweistext gave the group action.
    QString HinweisCaption() const { return fHinweisCaption; }
    QString HinweisHint() const { return fHinweisHint; }
    int HinweisImageIndex() const { return fHinweisImageIndex; }

    bool MultiSelect = false;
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

private:
    friend class TCustomCommand;
    friend class TCommandList;
    friend class TKeeperOfCommandListKeeper;

    // Runs the rebuild when the calling thread leaves its outermost
    // exclusive hold.
    void ExclusiveAccessLeaveEvent();
    bool UpdateListsNeeded(bool Refresh);
    void UpdateLists_Rebuild(bool Refresh);
    void FreeCommand(TCustomCommand* ACommand);
    void RemoveCommandInProgress(TCustomCommand* ACommand);
    void SetActualCommandDirect(TCustomCommand* Value) { FActualCommand.store(Value); }

    TCommandListProject* ParentMehrSpurProjekt;
    TCustomCommand* FBaseUniqueCommandPtr = nullptr;
    std::atomic<int32_t> FCommandsCount{0};
    std::unique_ptr<TGroupedCommandList> FGroupedCommandList;
    std::unique_ptr<TSingleCommandList> FSelectedCommandsList;
    std::unique_ptr<TInt64AreasSortedList> FSelectedAreasList;
    std::unique_ptr<TSingleCommandList> FCommandsWithUsedFilesList;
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
    QString fHinweisCaption;
    QString fHinweisHint;
    int fHinweisImageIndex = 261;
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
