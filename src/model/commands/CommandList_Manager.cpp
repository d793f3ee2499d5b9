#include "model/commands/CommandList_Manager.h"

#include <unordered_set>

#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/Global_SyncThreadAccessManager.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "core/MainThread.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/project/CommandList_Manager_ProjektDateiManager.h"
#include "model/project/CommandList_Manager_UsedFiles.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <unordered_set>
#include <vector>

namespace marlith {

std::atomic<int32_t> MultiCommandUpdateThreshold{1};

constinit thread_local TCommandListmanager* CommandListBulkHolderOfThread = nullptr;
constinit thread_local int32_t CommandListDefaultThreadIndex = 0;
constinit std::atomic<TSyncThreadAccessManager*> CommandListTestAccessManager{nullptr};

namespace {

// Exclusive holds the calling thread took through a command-list manager or
// directly for a rebuild; tells a nested exclusive request from an upgrade.
thread_local int32_t CommandListExclusiveDepth = 0;
// Work left for the end of the calling thread's outermost exclusive hold
// (TCommandListmanager::AfterExclusiveAccess).
thread_local std::vector<std::function<void()>> CommandListAfterExclusive;

// Runs the work left for the end of the thread's exclusive hold, once it
// holds none any more; work left by that work runs too.
void RunAfterExclusiveAccess() {
    while (CommandListExclusiveDepth == 0 && !CommandListAfterExclusive.empty()) {
        std::vector<std::function<void()>> work = std::move(CommandListAfterExclusive);
        CommandListAfterExclusive.clear();
        for (std::function<void()>& w : work)
            w();
    }
}
// The manager whose exclusive-area counter the calling thread's outermost
// exclusive bracket on it counted, and the depth that bracket opened at.
// Brackets on that manager nested inside it leave the counter alone: it
// stays above zero until that bracket ends anyway, and loading a project
// opens and closes such a bracket several times per command, each a locked
// operation on a shared counter.
thread_local const TCommandListmanager* CommandListCountedManager = nullptr;
thread_local int32_t CommandListCountedDepth = 0;

// The unit-wide flag that some manager of the process rebuilds its lists
// (the selection, group and used-files rebuilds have theirs beside them).
std::atomic<bool> CommandListUpdateListsRunning{false};

std::atomic<uint32_t> CommandListMaxWaitMS{CommandListAccess_MaxWaitMS};

// The time-out a request really waits: an unlimited wait and any upgrade from
// shared to exclusive access are bounded.
uint32_t CommandListBoundedTimeOut(TSyncThreadAccessManager& AccessManager, bool Exclusive, uint32_t TimeOut,
                                   bool& Upgrade, bool& Bounded) {
    Upgrade = Exclusive && CommandListExclusiveDepth == 0 && AccessManager.NestingDepthOfCallingThread() > 0;
    Bounded = false;
    const uint32_t maxWait = CommandListMaxWaitMS.load();
    if (TimeOut == CommandListAccess_Infinite || (Upgrade && TimeOut > maxWait)) {
        Bounded = true;
        return maxWait;
    }
    return TimeOut;
}

void CommandListLogAccessRefused(bool Upgrade, uint32_t TimeOut) {
    CommandListManager_Log(
        QStringLiteral("Command-list lock: exclusive access not granted within %1 ms%2")
            .arg(TimeOut)
            .arg(Upgrade ? QStringLiteral(" (asked for while holding shared access)") : QString()));
}

} // namespace

TSyncThreadAccessManager* CommandListAccessManager() {
    return CommandListAccessManagerInline();
}

void SetCommandListAccessManagerForTesting(TSyncThreadAccessManager* AccessManager) {
    CommandListTestAccessManager.store(AccessManager);
}

uint32_t CommandListAccessMaxWaitMS() {
    return CommandListMaxWaitMS.load();
}

void SetCommandListAccessMaxWaitForTesting(uint32_t MaxWaitMS) {
    CommandListMaxWaitMS.store(MaxWaitMS ? MaxWaitMS : CommandListAccess_MaxWaitMS);
}

bool CommandListsBeingRebuilt() {
    return CommandListUpdateListsRunning.load();
}

bool CommandListDirectExclusiveEnter() {
    TSyncThreadAccessManager* am = CommandListAccessManager();
    if (!am)
        return false;
    if (CommandListExclusiveDepth > 0) {
        ++CommandListExclusiveDepth;
        return true;
    }
    bool upgrade = false;
    bool bounded = false;
    const uint32_t timeOut =
        CommandListBoundedTimeOut(*am, true, CommandListAccess_Infinite, upgrade, bounded);
    if (!am->SyncAccess(true, CommandListDefaultThreadIndex, true, {}, timeOut)) {
        CommandListLogAccessRefused(upgrade, timeOut);
        return false;
    }
    ++CommandListExclusiveDepth;
    return true;
}

void CommandListDirectExclusiveLeave() {
    TSyncThreadAccessManager* am = CommandListAccessManager();
    if (!am)
        return;
    if (CommandListExclusiveDepth > 1) {
        --CommandListExclusiveDepth;
        return;
    }
    am->SyncAccess(false, CommandListDefaultThreadIndex, true, {}, TSyncThreadAccessManager::Infinite);
    --CommandListExclusiveDepth;
    RunAfterExclusiveAccess();
}

// ---------------------------------------------------------------------------
// Life

TCommandListmanager::TCommandListmanager(TCommandListProject* AOwner)
    : ParentMehrSpurProjekt(AOwner),
      FGroupedCommandList(std::make_unique<TGroupedCommandList>(QStringLiteral("GroupedCommandsList: "))),
      FSelectedCommandsList(std::make_unique<TSingleCommandList>(QStringLiteral("SelectedCommandsList: "))),
      FSelectedAreasList(std::make_unique<TInt64AreasSortedList>()),
      FCommandsWithUsedFilesList(
          std::make_unique<TSingleCommandList>(QStringLiteral("CommandsWithUsedFilesList: "))),
      FUsedFiles(NewUsedFilesState()),
      FKeeperOfCommandListKeeper(std::make_unique<TKeeperOfCommandListKeeper>(this)),
      MasterThreadID(std::this_thread::get_id()), FCommandGUIDList(std::make_unique<TGUIDbasedCommandList>()),
      FCurrentUndoCommandsList(
          std::make_unique<TSingleCommandList>(QStringLiteral("CurrentUndoCommandsList: "))),
      FScalerData(std::make_unique<TScalerData>(this)) {}

TCommandListmanager::~TCommandListmanager() {
    FAliveToken.reset();
    const QString bracket =
        ParentMehrSpurProjekt
            ? QStringLiteral("[") + ParentMehrSpurProjekt->ProjectFileName() + QStringLiteral("]")
            : QStringLiteral("[no project]");
    CommandListManager_Log(QStringLiteral("Releasing CommandListManager") + bracket + QStringLiteral("..."),
                           true);
    EndRepaintRequestsFromThreads();
    SetUpdateCommands_Mode(false);
    {
        TCommandListTeardownGuard access(this, "Releasing CommandListManager");
        FIsDestroying.store(true);
        FreeCommandsInProgressObjects();
        FCommandsInProgressOwner = nullptr;
        while (FirstCommandScalerDataObject)
            delete FirstCommandScalerDataObject;
        FCommandGUIDList->Clear();
        FCurrentUndoCommandsList->Clear();
        FActualCommand.store(nullptr);
        FSelectedCommand.store(nullptr);
        TCustomCommand* c = BaseUniqueCommand();
        while (c) {
            TCustomCommand* next = c->FNextUniqueCommandPtr;
            if (TCommandList* list = c->FParentCommandList) {
                list->Clear();
                c->FParentCommandList = nullptr;
            }
            delete c;
            c = next;
        }
        FBaseUniqueCommandPtr = nullptr;
        ++FChainChanges;
        FChainLength = 0;
        FKeeperOfCommandListKeeper.reset();
        FGroupedCommandList->Clear();
        FSelectedCommandsList->Clear();
        FSelectedAreasList->Clear();
        FCommandsWithUsedFilesList->Clear();
    }
    ClearFolderWatchList();
    CommandListManager_Log(QStringLiteral("Releasing CommandListManager") + bracket + QStringLiteral("...OK"),
                           true);
}

TMehrSpurControlView* TCommandListmanager::MehrSpurControl() const {
    return ParentMehrSpurProjekt ? ParentMehrSpurProjekt->MehrSpurControl() : nullptr;
}

void TCommandListmanager::ForceInvalidateInIdleAction_FromThread(TSpurControlClass SpurClass, int32_t Address) {
    // Under the lock the project takes before it lets go of its timeline: the
    // project and its timeline stay whole while the request is handed over.
    std::lock_guard guard(FRepaintRequests_CS);
    if (FRepaintRequestsEnded || !ParentMehrSpurProjekt)
        return;
    if (TMehrSpurControlView* view = ParentMehrSpurProjekt->MehrSpurControl())
        view->ForceInvalidateInIdleAction_TracksOfClassAndAddress(SpurClass, Address);
}

void TCommandListmanager::EndRepaintRequestsFromThreads() {
    std::lock_guard guard(FRepaintRequests_CS);
    FRepaintRequestsEnded = true;
}

void TCommandListmanager::FreeCommand(TCustomCommand* ACommand) {
    if (!ACommand)
        return;
    if (!ACommand->CommandDeleted() && !IsDestroying())
        ACommand->DeleteCommand();
    delete ACommand;
}

// ---------------------------------------------------------------------------
// Lock and update state

bool TCommandListmanager::Enter_CS_CommandListManager(bool ExclusiveAccess, int32_t* aThreadIndex,
                                                      uint32_t aTimeOut) {
    TSyncThreadAccessManager* am = CommandListAccessManager();
    if (!am)
        return false;
    // A reader's steady state (every device update during a show): no lock,
    // no system call. (The access guard takes it inline.)
    if (!ExclusiveAccess && am->EnterSharedFast(aThreadIndex ? *aThreadIndex : CommandListDefaultThreadIndex))
        return true;
    // Nested exclusive access of a thread that already holds it has nothing
    // to wait for, only the depth to count: restoring a step reaches here
    // once per command, so it stays out of the access manager.
    if (!(ExclusiveAccess && CommandListExclusiveDepth > 0)) {
        bool upgrade = false;
        bool bounded = false;
        const uint32_t timeOut = CommandListBoundedTimeOut(*am, ExclusiveAccess, aTimeOut, upgrade, bounded);
        int32_t& cell = aThreadIndex ? *aThreadIndex : CommandListDefaultThreadIndex;
        if (!am->SyncAccess(true, cell, ExclusiveAccess, {}, timeOut)) {
            if (bounded || upgrade)
                CommandListLogAccessRefused(upgrade, timeOut);
            return false;
        }
    }
    if (ExclusiveAccess) {
        ++CommandListExclusiveDepth;
        if (CommandListCountedManager == this)
            return true;
        if (!CommandListCountedManager) {
            CommandListCountedManager = this;
            CommandListCountedDepth = CommandListExclusiveDepth;
        }
        if (FWithinExclusiveAccessAreaCounter.fetch_add(1) == 0) {
            ChangeBusyCount(true);
            ChangeProgramBusyState(true);
        }
    }
    return true;
}

TCommandListTeardownGuard::TCommandListTeardownGuard(TCommandListmanager* AManager, const char* AWhat)
    : fManager(AManager) {
    if (!fManager || !CommandListAccessManager())
        return;
    uint64_t waitedMS = 0;
    for (;;) {
        const uint32_t wait = CommandListMaxWaitMS.load();
        if (fManager->Enter_CS_CommandListManager(true, nullptr, wait)) {
            fGranted = true;
            return;
        }
        waitedMS += wait;
        CommandListManager_Log(QLatin1String(AWhat) +
                                   QStringLiteral(": still waiting for the readers of the command lists (%1 s)")
                                       .arg(waitedMS / 1000.0),
                               true);
    }
}

void TCommandListmanager::Leave_CS_CommandListManager(bool ExclusiveAccess, int32_t* aThreadIndex) {
    TSyncThreadAccessManager* am = CommandListAccessManager();
    if (!am)
        return;
    if (!ExclusiveAccess && am->LeaveSharedFast(aThreadIndex ? *aThreadIndex : CommandListDefaultThreadIndex))
        return;
    // A nested exclusive bracket ends without the access manager; the
    // outermost one leaves it and runs the leave event.
    if (!(ExclusiveAccess && CommandListExclusiveDepth > 1)) {
        int32_t& cell = aThreadIndex ? *aThreadIndex : CommandListDefaultThreadIndex;
        // The leave event can only run where an exclusive level ends; a
        // reader outside any exclusive hold (every device frame) leaves
        // without building it.
        if (ExclusiveAccess || CommandListExclusiveDepth > 0)
            am->SyncAccess(
                false, cell, ExclusiveAccess, [this](TSyncThreadAccessManager&) { ExclusiveAccessLeaveEvent(); },
                TSyncThreadAccessManager::Infinite);
        else
            am->SyncAccess(false, cell, false, {}, TSyncThreadAccessManager::Infinite);
    }
    if (ExclusiveAccess) {
        const int32_t depth = CommandListExclusiveDepth--;
        // The rebuild in the leave event left its file-system part (and
        // freed commands the ending of their readers) for after the lock.
        if (CommandListExclusiveDepth == 0) {
            FinishUsedFilesLists();
            RunAfterExclusiveAccess();
        }
        if (CommandListCountedManager == this) {
            if (depth != CommandListCountedDepth)
                return;
            CommandListCountedManager = nullptr;
        }
        if (FWithinExclusiveAccessAreaCounter.fetch_sub(1) == 1) {
            ChangeProgramBusyState(false);
            ChangeBusyCount(false);
        }
    }
}

void TCommandListmanager::ExclusiveAccessLeaveEvent() {
    if (!ShowModelServices().MainWindowClosing())
        UpdateLists(false, false);
}

bool TCommandListmanager::HasExclusiveCommandListAccess() const {
    return std::this_thread::get_id() == MasterThreadID;
}

void TCommandListmanager::AfterExclusiveAccess(std::function<void()> Work) {
    if (!Work)
        return;
    CommandListAfterExclusive.push_back(std::move(Work));
    RunAfterExclusiveAccess();
}

bool TCommandListmanager::CallingThreadHoldsExclusiveAccess() {
    return CommandListExclusiveDepth > 0;
}

bool TCommandListmanager::InitCommandsAccess(TCommandsSearchStruct& SearchStruct, bool ExclusiveAccess) {
    // The rebuild changes lists: it runs before shared access is taken, or
    // inside exclusive access, never as an upgrade of shared access.
    if (!ExclusiveAccess)
        UpdateLists(false, true);
    const bool granted = Enter_CS_CommandListManager(ExclusiveAccess, &SearchStruct.ThreadIndex);
    if (granted && ExclusiveAccess)
        UpdateLists(false, true);
    SearchStruct.SearchedIndex = -1;
    SearchStruct.SearchedCommandList = nullptr;
    return granted;
}

void TCommandListmanager::ReleaseCommandsAccess(TCommandsSearchStruct& SearchStruct, bool ExclusiveAccess) {
    Leave_CS_CommandListManager(ExclusiveAccess, &SearchStruct.ThreadIndex);
}

void TCommandListmanager::SetUpdateCommands_Mode(bool Value) {
    if (Value)
        FUpdateCommands_Mode.fetch_sub(1);
    else
        FUpdateCommands_Mode.fetch_add(1);
}

bool TCommandListmanager::AllowCommandsAccess_Mode() const {
    return !CommandListUpdateListsRunning.load() && UpdateCommands_Mode();
}

bool TCommandListmanager::CommandsAddressesChanged() const {
    std::lock_guard lock(FCommandsAddressesChanged_CS);
    return FCommandsAddressesChanged;
}

void TCommandListmanager::SetCommandsAddressesChanged(bool Value) {
    std::lock_guard lock(FCommandsAddressesChanged_CS);
    FCommandsAddressesChanged = Value;
}

bool TCommandListmanager::CommandsAddressesChanged_Reset() {
    std::lock_guard lock(FCommandsAddressesChanged_CS);
    const bool result = FCommandsAddressesChanged;
    FCommandsAddressesChanged = false;
    return result;
}

// ---------------------------------------------------------------------------
// The rebuild

bool TCommandListmanager::UpdateListsNeeded(bool Refresh) {
    const TKeeperOfCommandListKeeper* k = FKeeperOfCommandListKeeper.get();
    return Refresh || (k && (k->NeedsRecalcAll() || k->NeedsChecking_CommandLists() || k->NeedsSorting())) ||
           FCommandsWereAdded.load() || FCommandsWereDeleted.load() || FNeedsRecalcCommandsCount.load() ||
           FNeedsRecalcGroupList.load() || FNeedsRecalcSelectedList.load() ||
           FCommandGUIDList->NeedsToSort() ||
           ((FNeedsRecalcSelectedAreasList.load() || FNeedsRecalcCommandsWithUsedFilesList.load()) &&
            UpdateCommands_Mode());
}

bool TCommandListmanager::UpdateLists(bool Refresh, bool IgnoreUpdateCommands_ModeOFF) {
    if (!UpdateCommands_Mode() && !Refresh && !IgnoreUpdateCommands_ModeOFF)
        return false;
    if (IsDestroying() || !FKeeperOfCommandListKeeper)
        return false;
    {
        std::lock_guard lock(CS_CheckRekursion);
        if (CommandListUpdateListsRunning.load() || !UpdateListsNeeded(Refresh))
            return false;
    }
    {
        // The running flag is taken only once exclusive access is held: a
        // thread still waiting for access must not keep the holder that is
        // leaving from rebuilding before the others get in.
        TCommandListDirectExclusiveGuard access;
        if (!access.Granted())
            return false;
        TCommandListRunningFlag running(CommandListUpdateListsRunning);
        if (!running.Owned())
            return false;
        {
            std::lock_guard lock(CS_CheckRekursion);
            if (!UpdateListsNeeded(Refresh))
                return false;
        }
        UpdateLists_Rebuild(Refresh);
    }
    // A caller that held no exclusive access has let the lists go again.
    if (CommandListExclusiveDepth == 0)
        FinishUsedFilesLists();
    return true;
}

void TCommandListmanager::UpdateLists_Rebuild(bool Refresh) {
    CommandListManager_Log(QStringLiteral("CommandlistManager: Updatelists..."), true);
    const int64_t startMS = ProgramClockMS();

    if (FCommandsWereDeleted.load() || FNeedsRecalcCommandsCount.load()) {
        // The manager's own lists drop the deleted commands in one pass each;
        // the destructors below then find nothing left to remove.
        FCommandGUIDList->RemoveDeleted();
        FSelectedCommandsList->RemoveDeleted();
        FCurrentUndoCommandsList->RemoveDeleted();
        FCommandsWithUsedFilesList->RemoveDeleted();
        for (int32_t i = 0; i < FGroupedCommandList->Count(); ++i)
            if (TSingleCommandList* sub = FGroupedCommandList->GetCriteriaCommandList(i))
                sub->RemoveDeleted();
        int32_t count = 0;
        // Freeing changes the chain, not the array walked here.
        for (TCustomCommand* c : ChainSnapshot()) {
            if (c->CommandDeleted()) {
                if (LogMessageHasReceiver(false))
                    CommandListManager_Log(QStringLiteral("CommandlistManager: Updatelists...Removing: ") +
                                               c->CommandDescription(true),
                                           false, true);
                if (TCommandList* list = c->FParentCommandList) {
                    if (!list->InBulkAddMode()) {
                        list->SetBulkAddMode(true);
                        list->Clear();
                    }
                    c->FParentCommandList = nullptr;
                    FCommandsWereAdded.store(true);
                }
                delete c;
            } else {
                ++count;
            }
        }
        FCommandsCount.store(count);
        FNeedsRecalcCommandsCount.store(false);
    }

    const bool added = FCommandsWereAdded.load();
    if (added) {
        RenewDuplicateCommandGUIDs();
        const std::vector<TCustomCommand*>& chain = ChainSnapshot();
        // Filed oldest first (the chain holds the newest command first): the
        // commands of a project read from its file then come to each list in
        // the list's order, which the list's sort finds in place instead of
        // sorting a reversed list. The order of a list does not depend on the
        // order its commands were filed in.
        bool withoutGUID = false;
        for (size_t i = chain.size(); i-- > 0;) {
            if (i >= 8)
                PrefetchCommand(chain[i - 8]);
            TCustomCommand* c = chain[i];
            c->GetParentCommandList();
            withoutGUID = withoutGUID || c->FCommandGUID == -1;
        }
        // New GUIDs in the order of the chain, as they always were given.
        if (withoutGUID)
            for (TCustomCommand* c : chain)
                if (c->FCommandGUID == -1)
                    c->SetCommandGUID(NewCommandGUID(), true);
    }
    if (Refresh || added) {
        FNeedsRecalcCommandsCount.store(true);
        FNeedsRecalcGroupList.store(true);
        FNeedsRecalcSelectedList.store(true);
        SetCommandsAddressesChanged(true);
    }
    // Readers on other threads look GUIDs up without sorting.
    if (FCommandGUIDList->NeedsToSort())
        FCommandGUIDList->Sort();

    FKeeperOfCommandListKeeper->Update();
    RecalcGroupList();
    RecalcSelectedLists();

    if (UpdateCommands_Mode()) {
        CommandsCount();
        RecalcCommandsWithUsedFilesList();
        ShowModelServices().FreeReleasedStreamingMediaObjects(false);
    }
    FCommandsWereDeleted.store(false);
    FCommandsWereAdded.store(false);
    CommandListManager_Log(
        QStringLiteral("CommandlistManager: Updatelists...OK (%1ms)").arg(ProgramClockMS() - startMS), true);
}

// ---------------------------------------------------------------------------
// Lists and commands

TCommandList* TCommandListmanager::GetCommandList(TCommandClass ACommandClass, int32_t AAddress,
                                                  bool CreateIt) {
    if (!FKeeperOfCommandListKeeper)
        return nullptr;
    return FKeeperOfCommandListKeeper->CommandList(ACommandClass, AAddress, CreateIt);
}

TCommandList* TCommandListmanager::GetCommandListForCommand(const TCustomCommand* ACommand, bool CreateIt) {
    if (!ACommand)
        return nullptr;
    return GetCommandList(ACommand->CommandClass()->ListCommandClass(), ACommand->FAddress, CreateIt);
}

TCommandList* TCommandListmanager::FindFirstCommandList(TCommandListSearchStruct& SearchStruct) const {
    return FKeeperOfCommandListKeeper ? FKeeperOfCommandListKeeper->FindFirst(SearchStruct) : nullptr;
}

TCommandList* TCommandListmanager::FindNextCommandList(TCommandListSearchStruct& SearchStruct) const {
    return FKeeperOfCommandListKeeper ? FKeeperOfCommandListKeeper->FindNext(SearchStruct) : nullptr;
}

TCustomCommand* TCommandListmanager::FindFirstCommand(TCommandsSearchStruct& SearchStruct) const {
    SearchStruct.SearchedIndex = 0;
    SearchStruct.SearchedCommandList_CommandIndex = 0;
    SearchStruct.SearchedCommandList = FindFirstCommandList(SearchStruct.SearchedCLSS);
    return FindNextCommand(SearchStruct);
}

TCustomCommand* TCommandListmanager::FindNextCommand(TCommandsSearchStruct& SearchStruct) const {
    while (SearchStruct.SearchedCommandList) {
        TCommandList* list = SearchStruct.SearchedCommandList;
        if (SearchStruct.SearchedCommandList_CommandIndex >= 0 &&
            SearchStruct.SearchedCommandList_CommandIndex < list->GetCommandCount()) {
            TCustomCommand* c = list->GetCommand(SearchStruct.SearchedCommandList_CommandIndex);
            ++SearchStruct.SearchedCommandList_CommandIndex;
            ++SearchStruct.SearchedIndex;
            return c;
        }
        SearchStruct.SearchedCommandList_CommandIndex = 0;
        SearchStruct.SearchedCommandList = FindNextCommandList(SearchStruct.SearchedCLSS);
    }
    return nullptr;
}

TCustomCommand* TCommandListmanager::Commands(int32_t Index, TCommandsSearchStruct& SearchStruct) const {
    if (Index == 0 || SearchStruct.SearchedIndex < 0)
        return FindFirstCommand(SearchStruct);
    return FindNextCommand(SearchStruct);
}

TCustomCommand* TCommandListmanager::Commands(int32_t Index, TCustomCommand*& LastCommandFound) {
    TCustomCommand* c =
        (Index > 0 && LastCommandFound) ? LastCommandFound->FNextUniqueCommandPtr : BaseUniqueCommand();
    while (c && c->CommandDeleted())
        c = c->FNextUniqueCommandPtr;
    LastCommandFound = c;
    return c;
}

const std::vector<TCustomCommand*>& TCommandListmanager::ChainSnapshot() {
    if (FChainSnapshotAt != FChainChanges) {
        if (!FChainAttached.empty() && FChainSnapshotAt + FChainAttached.size() == FChainChanges) {
            // Only attached since: the newest first, in front of the rest.
            std::reverse(FChainAttached.begin(), FChainAttached.end());
            if (FChainSnapshot.empty())
                FChainSnapshot.swap(FChainAttached);
            else
                FChainSnapshot.insert(FChainSnapshot.begin(), FChainAttached.begin(), FChainAttached.end());
        } else {
            FChainSnapshot.clear();
            for (TCustomCommand* c = BaseUniqueCommand(); c; c = c->FNextUniqueCommandPtr)
                FChainSnapshot.push_back(c);
        }
        FChainAttached.clear();
        FChainSnapshotAt = FChainChanges;
    }
    return FChainSnapshot;
}

TCustomCommand* TCommandListmanager::BaseUniqueCommand() {
    TCustomCommand* head = FBaseUniqueCommandPtr;
    while (head && head->FPrevUniqueCommandPtr)
        head = head->FPrevUniqueCommandPtr;
    if (head != FBaseUniqueCommandPtr)
        FBaseUniqueCommandPtr = head;
    return head;
}

// A GUID stored twice (a file edited by hand or damaged) would make lookups
// by GUID find either command: the command created first keeps it, every
// later one gets a new GUID. The chain holds the newest command first.
void TCommandListmanager::RenewDuplicateCommandGUIDs() {
    const std::vector<TCustomCommand*>& chain = ChainSnapshot();
    // Each command is read once: its GUID, -1 for a deleted one (those are
    // skipped below as commands without a GUID are).
    std::vector<int32_t> guids;
    guids.reserve(chain.size());
    int32_t highest = -1;
    ForEachCommandAhead(chain, [&](const TCustomCommand* c) {
        highest = std::max(highest, c->FCommandGUID);
        guids.push_back(c->CommandDeleted() ? -1 : c->FCommandGUID);
    });
    // GUIDs are handed out one after the other: where they are dense a table
    // of the GUIDs seen tells in one pass that none is stored twice, the
    // usual case.
    if (highest < 0)
        return;
    if (size_t(highest) <= 4 * chain.size() + 1024) {
        std::vector<uint64_t> seen(size_t(highest) / 64 + 1, 0);
        bool twice = false;
        for (const int32_t guid : guids) {
            if (guid == -1)
                continue;
            if (guid < 0) {
                twice = true;
                break;
            }
            uint64_t& word = seen[size_t(guid) / 64];
            const uint64_t bit = uint64_t(1) << (size_t(guid) % 64);
            twice = twice || (word & bit) != 0;
            word |= bit;
        }
        if (!twice)
            return;
    }
    // The last command of the chain with a GUID keeps it; every earlier one
    // with the same GUID gets a new one. Found by sorting (GUID, place)
    // pairs: one block of memory instead of a hash node per command.
    std::vector<std::pair<int32_t, size_t>> keyed;
    keyed.reserve(chain.size());
    for (size_t i = chain.size(); i-- > 0;)
        if (!chain[i]->CommandDeleted() && chain[i]->FCommandGUID != -1)
            keyed.emplace_back(chain[i]->FCommandGUID, chain.size() - 1 - i);
    std::vector<TCustomCommand*> renew;
    const auto byGuid = [](const std::pair<int32_t, size_t>& A, const std::pair<int32_t, size_t>& B) {
        return A.first < B.first || (A.first == B.first && A.second < B.second);
    };
    if (!std::is_sorted(keyed.begin(), keyed.end(), byGuid))
        std::sort(keyed.begin(), keyed.end(), byGuid);
    std::vector<size_t> renewPlaces;
    for (size_t i = 1; i < keyed.size(); ++i)
        if (keyed[i].first == keyed[i - 1].first)
            renewPlaces.push_back(keyed[i].second);
    // In the order the chain is walked from its end, as before.
    std::sort(renewPlaces.begin(), renewPlaces.end());
    for (const size_t place : renewPlaces)
        renew.push_back(chain[chain.size() - 1 - place]);
    if (renew.empty())
        return;
    if (FCommandGUIDList->NeedsToSort())
        FCommandGUIDList->Sort();
    for (TCustomCommand* c : renew) {
        const int32_t old = c->FCommandGUID;
        c->SetCommandGUID(NewCommandGUID(), true);
        CommandListManager_Log(QStringLiteral("CommandlistManager: GUID[%1] was stored twice; ").arg(old) +
                               c->CommandDescription(false) + QStringLiteral(" got a new one"));
    }
}

TCustomCommand* TCommandListmanager::CommandByGUID(int32_t Command_GUID) {
    for (TCustomCommand* c = BaseUniqueCommand(); c; c = c->FNextUniqueCommandPtr)
        if (c->FCommandGUID == Command_GUID)
            return c;
    return nullptr;
}

TCommandWatch::TCommandWatch(TCustomCommand* Command) : FCommand(Command) {
    FManager = Command ? Command->ParentCommandListManager() : nullptr;
    if (FManager)
        FManagerAlive = FManager->AliveToken();
    if (Command)
        FGUID = Command->CommandGUID();
}

TCustomCommand* TCommandWatch::Command() const {
    TCommandListmanager* m = Manager();
    if (!m || !FCommand)
        return nullptr;
    // The command is looked for among the manager's own: a freed one is
    // never read. A deleted one stays in the chain until the next list
    // update frees it.
    for (TCustomCommand* c = m->BaseUniqueCommand(); c; c = c->NextUniqueCommandPtr())
        if (c == FCommand)
            return c->CommandGUID() == FGUID && !c->CommandDeleted() ? c : nullptr;
    return nullptr;
}

TCommandListmanager* TCommandWatch::Manager() const {
    return FManager && !FManagerAlive.expired() && !FManager->IsDestroying() ? FManager : nullptr;
}

TCustomCommand* TCommandListmanager::CommandOfGUID(int32_t aCommandGUID) {
    TCommandListAccessGuard access(this, false);
    if (!access.Granted())
        return nullptr;
    const TGUIDbasedCommandList& list = *FCommandGUIDList;
    const int32_t n = list.RawCount();
    if (list.NeedsToSort()) {
        // Not sorted yet: looked for without changing the list.
        for (int32_t i = 0; i < n; ++i)
            if (TCustomCommand* c = list.RawCommand(i); c && c->FCommandGUID == aCommandGUID)
                return c;
        return nullptr;
    }
    int32_t lo = 0;
    int32_t hi = n - 1;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        TCustomCommand* c = list.RawCommand(mid);
        const int32_t g = c ? c->FCommandGUID : -1;
        if (g < aCommandGUID)
            lo = mid + 1;
        else if (g > aCommandGUID)
            hi = mid - 1;
        else
            return c;
    }
    return nullptr;
}

int32_t TCommandListmanager::NewCommandGUID() {
    const TGUIDbasedCommandList& list = *FCommandGUIDList;
    const int32_t n = list.RawCount();
    if (n == 0)
        return 1;
    int32_t highest = 0;
    if (list.NeedsToSort()) {
        for (int32_t i = 0; i < n; ++i)
            if (const TCustomCommand* c = list.RawCommand(i))
                highest = std::max(highest, c->FCommandGUID);
    } else if (const TCustomCommand* c = list.RawCommand(n - 1)) {
        highest = c->FCommandGUID;
    }
    return highest + 1;
}

TCustomCommand* TCommandListmanager::LastCommandOfClassAndAddressAtPosition(TCommandClass aCommandClass,
                                                                            int32_t aAddress,
                                                                            int64_t aPosition) {
    TCommandListAccessGuard access(this, false);
    if (!access.Granted())
        return nullptr;
    TCommandList* list = GetCommandList(aCommandClass, aAddress, false);
    return list ? list->LastCommandInPosition(aPosition) : nullptr;
}

int32_t TCommandListmanager::CommandsCount() {
    TCommandListAccessGuard access(this, false);
    if (!access.Granted())
        return 0;
    if (FNeedsRecalcCommandsCount.exchange(false)) {
        int32_t count = 0;
        for (TCustomCommand* c = BaseUniqueCommand(); c; c = c->FNextUniqueCommandPtr)
            ++count;
        FCommandsCount.store(count);
    }
    return FCommandsCount.load();
}

int64_t TCommandListmanager::MaxPositionInProjekt(bool UpdateAnyway) {
    const bool recompute =
        UpdateAnyway || (UpdateCommands_Mode() &&
                         (FNeedsUpdateMaxPositionInProjekt.load() || FMaxPositionInProjekt.load() == 0));
    if (recompute) {
        TCommandListAccessGuard access(this, false);
        if (access.Granted()) {
            int64_t maxPos = 0;
            TCommandListSearchStruct s;
            for (TCommandList* list = FindFirstCommandList(s); list; list = FindNextCommandList(s))
                if (const TCustomCommand* last = list->GetCommand(list->GetCommandCount() - 1))
                    maxPos = std::max(maxPos, last->MaxPosition());
            FMaxPositionInProjekt.store(maxPos);
            FNeedsUpdateMaxPositionInProjekt.store(false);
        }
    }
    return FMaxPositionInProjekt.load();
}

namespace {

// Whether the class of ACommand is the class named ClassName or derives from it.
bool CommandListClassInheritsFromName(TCommandClass AClass, const char* ClassName) {
    for (TCommandClass c = AClass; c; c = c->ClassParent())
        if (qstrcmp(c->ClassNameChars(), ClassName) == 0)
            return true;
    return false;
}

} // namespace

bool TCommandListmanager::GetMinStartZeitAndAddressForTrackType(int64_t& Min_StartZeit, int32_t& Min_Address,
                                                                TSpurControlClass BaseTrack,
                                                                bool OnlySelected) {
    TCommandListAccessGuard access(this, false);
    if (!access.Granted())
        return false;
    SetActualCommand(nullptr);
    const int32_t maxAddress = BaseTrack ? BaseTrack->MaxAddress() : 0;
    if (!OnlySelected) {
        Min_StartZeit = MaxCommandPosition;
        Min_Address = maxAddress;
        TCommandListSearchStruct s;
        for (TCommandList* list = FindFirstCommandList(s); list; list = FindNextCommandList(s))
            for (int32_t i = 0; i < list->GetCommandCount(); ++i) {
                const TCustomCommand* c = list->GetCommand(i);
                Min_StartZeit = std::min(Min_StartZeit, c->FPossibleStartZeit);
                if (c->SpurControlClass() == BaseTrack)
                    Min_Address = std::min(Min_Address, c->FAddress);
            }
        return true;
    }
    const int32_t n = SelectedCommandsCount();
    if (n == 0)
        return false;
    Min_StartZeit = MaxCommandPosition;
    Min_Address = maxAddress;
    auto isLoadObject = [](const TCustomCommand* c) {
        return CommandListClassInheritsFromName(c->CommandClass(), "TQuovantaObjectLoadObjectCommand");
    };
    TCustomCommand* best = nullptr;
    auto take = [&](TCustomCommand* c) {
        best = c;
        SetActualCommand(c);
        Min_Address = c->FAddress;
        Min_StartZeit = c->FPossibleStartZeit;
    };
    auto better = [&](const TCustomCommand* c) {
        return c->FAddress < Min_Address ||
               (c->FAddress == Min_Address && c->FPossibleStartZeit < Min_StartZeit);
    };
    for (int32_t i = 0; i < n; ++i) {
        TCustomCommand* c = SelectedCommands(i);
        if (!c || c->SpurControlClass() != BaseTrack)
            continue;
        const bool lo = isLoadObject(c);
        if (best && isLoadObject(best) && !lo)
            continue;
        if ((best && !isLoadObject(best) && lo) || better(c))
            take(c);
    }
    if (!best)
        for (int32_t i = 0; i < n; ++i)
            if (TCustomCommand* c = SelectedCommands(i); c && better(c))
                take(c);
    return true;
}

void TCommandListmanager::AutoCreateAndEnableTracks(bool CheckSelectedCommands,
                                                    bool CheckCommandsInProgress) {
    TMehrSpurControlView* view = MehrSpurControl();
    if (!view || !view->IsMehrSpurControl())
        return;
    TCommandListAccessGuard access(this, false);
    if (!access.Granted())
        return;
    const bool wasVisible = view->Visible();
    struct TRestore {
        TMehrSpurControlView* View;
        bool Visible;
        ~TRestore() {
            View->SetVisible(Visible);
            View->RelayoutTrackPanels();
        }
    } restore{view, wasVisible};
    auto check = [view](TCustomCommand* c) {
        if (!c || CommandListClassInheritsFromName(c->CommandClass(), "TDVEXCommand"))
            return;
        const TSpurControlClass cls = c->SpurControlClass();
        if (!view->TrackOfClassAndAddress(cls, c->FAddress, false)) {
            view->SetVisible(false);
            for (;;) {
                TSpurControlView* track = view->AddTrack(-1, cls, false, false);
                if (!track)
                    break;
                track->Enable_Track(true);
                if (track->Address() >= c->FAddress)
                    break;
            }
        } else if (c->FAddress < c->MAXAddress()) {
            view->TrackOfClassAndAddress(cls, c->FAddress + 1, true);
        }
    };
    if (CheckSelectedCommands)
        for (int32_t i = 0; i < SelectedCommandsCount(); ++i)
            check(SelectedCommands(i));
    if (CheckCommandsInProgress)
        for (int32_t i = 0; i < CommandsInProgressCount(); ++i)
            check(CommandsInProgress(i));
}

void TCommandListmanager::ForgetCommandReferences() {
    SetActualCommand(nullptr);
    FSelectedCommand.store(nullptr);
    ShowModelServices().Reset_Actuals(true);
    FSelectedCommandsList->Clear();
    FSelectedAreasList->Clear();
    FGroupedCommandList->Clear();
    ClearCommandsInProgress(nullptr);
    FCurrentUndoCommandsList->Clear();
    if (IsMainThread())
        ShowModelServices().CommandEditor_CloseOpen();
    else
        RunOnMainThread([] { ShowModelServices().CommandEditor_CloseOpen(); });
}

void TCommandListmanager::DeleteAllCommands(bool UpdateNow) {
    TCommandListAccessGuard access(this, true);
    if (!access.Granted())
        return;
    CommandListManager_Log(QStringLiteral("DeleteAllCommands..."), true);
    ForgetCommandReferences();
    // Every list is emptied at once: taking the commands out one by one
    // would shift each list once per command.
    std::unordered_set<TCommandList*> lists;
    for (TCustomCommand* c = BaseUniqueCommand(); c; c = c->FNextUniqueCommandPtr)
        if (c->FParentCommandList && !c->CommandDeleted())
            lists.insert(c->FParentCommandList);
    for (TCommandList* list : lists) {
        list->Clear();
        list->SetNeedsRedrawTrack(true);
    }
    FDeletingAllCommands = true;
    for (TCustomCommand* c = BaseUniqueCommand(); c; c = c->FNextUniqueCommandPtr)
        c->DeleteCommand();
    FDeletingAllCommands = false;
    if (UpdateNow)
        UpdateLists(true, true);
    CommandListManager_Log(QStringLiteral("DeleteAllCommands...OK"), true);
}

void TCommandListmanager::RestoreAll_Begin() {
    TCommandListAccessGuard access(this, true);
    if (!access.Granted())
        return;
    CommandListManager_Log(QStringLiteral("Restoring all commands..."), true);
    ForgetCommandReferences();

    FRestoreByGUID.clear();
    FRestoreSorted.clear();
    FRestoreLeftovers.clear();
    FRestoreReordered.clear();
    FRestoreListed.clear();
    FRestoreTaken.clear();
    FRestoreGUIDTaken.clear();
    FRestoreTakenCount = 0;
    FRestoreFromListed = false;
    // Usually the GUID index holds every command of the chain, sorted: the
    // commands then wait in a copy of it, and none is visited here. A
    // command that was selected is seen when its record is applied or when
    // the end drops it.
    if (FCommandGUIDList->NeedsToSort())
        FCommandGUIDList->Sort();
    const std::vector<TCustomCommand*>& listed = FCommandGUIDList->RawEntries();
    if (!listed.empty() && int64_t(listed.size()) == FChainLength &&
        std::find(listed.begin(), listed.end(), nullptr) == listed.end()) {
        FRestoreListed = listed;
        FRestoreTaken.assign(listed.size(), 0);
        FRestoreListedFirstGUID = listed.front()->FCommandGUID;
        FRestoreListedLastGUID = listed.back()->FCommandGUID;
        const int64_t span = int64_t(FRestoreListedLastGUID) - FRestoreListedFirstGUID;
        FRestoreListedDense = span + 1 == int64_t(listed.size());
        FRestoreListedScale = span > 0 ? double(listed.size() - 1) / double(span) : 0.0;
        if (span <= 4 * int64_t(listed.size()) + 1024)
            FRestoreGUIDTaken.assign(size_t(span) + 1, 0);
        FRestoreFromListed = true;
        FRestoringAll = true;
        return;
    }
    // Each command's GUID is read once, with the command: the second walk
    // goes over this array only.
    std::vector<std::pair<int32_t, TCustomCommand*>> all;
    all.reserve(ChainSnapshot().size());
    int32_t highest = -1;
    bool ascending = true;
    int32_t last = -1;
    ForEachCommandAhead(ChainSnapshot(), [&](TCustomCommand* c) {
        if (c->CommandDeleted())
            return;
        // The selection lists were emptied above: a command still marked
        // selected has them rebuilt (reading its record only marks a change).
        if (c->FSelected)
            FNeedsRecalcSelectedList.store(true, std::memory_order_relaxed);
        const int32_t guid = c->FCommandGUID;
        all.emplace_back(guid, c);
        highest = std::max(highest, guid);
        ascending = ascending && guid >= last;
        last = guid;
    });
    // GUIDs are handed out one after the other, so a table by GUID is
    // usually hardly larger than the project.
    const bool dense = highest >= 0 && size_t(highest) <= 4 * all.size() + 1024;
    // The tables keep their memory from one restore to the next.
    if (dense)
        FRestoreByGUID.assign(size_t(highest) + 1, nullptr);
    else
        FRestoreSorted.reserve(all.size());
    for (const auto& [guid, c] : all) {
        if (guid < 0) {
            FRestoreLeftovers.push_back(c);
        } else if (dense) {
            TCustomCommand*& slot = FRestoreByGUID[size_t(guid)];
            if (slot)
                FRestoreLeftovers.push_back(c);
            else
                slot = c;
        } else {
            FRestoreSorted.emplace_back(guid, c);
        }
    }
    if (!dense && !ascending)
        std::stable_sort(FRestoreSorted.begin(), FRestoreSorted.end(),
                         [](const auto& A, const auto& B) { return A.first < B.first; });
    FRestoringAll = true;
}

TCustomCommand* TCommandListmanager::RestoreAll_Take(int32_t GUID, TCommandClass Class,
                                                     const TCustomCommand* Expected) {
    if (!FRestoringAll || GUID < 0)
        return nullptr;
    TCustomCommand* found = nullptr;
    if (FRestoreFromListed) {
        if (GUID < FRestoreListedFirstGUID || GUID > FRestoreListedLastGUID)
            return nullptr;
        // Searched between two entries known to lie below and above GUID,
        // probing where GUID would stand if the GUIDs between them were
        // spread evenly, every other probe halving the range.
        const std::vector<TCustomCommand*>& listed = FRestoreListed;
        const auto guidAt = [&listed](int64_t I) { return listed[size_t(I)]->FCommandGUID; };
        int64_t below = -1, above = int64_t(listed.size());
        int64_t guidBelow = int64_t(FRestoreListedFirstGUID) - 1, guidAbove = int64_t(FRestoreListedLastGUID) + 1;
        int64_t at = int64_t(RestoreAll_ListedGuess(GUID));
        bool halve = false;
        for (;;) {
            const int32_t g = guidAt(at);
            if (g == GUID)
                break;
            if (g < GUID) {
                below = at;
                guidBelow = g;
            } else {
                above = at;
                guidAbove = g;
            }
            if (above - below <= 1)
                return nullptr;
            if (halve || guidAbove - guidBelow <= 1)
                at = below + (above - below) / 2;
            else
                at = below + 1 + (int64_t(GUID) - guidBelow - 1) * (above - below - 1) / (guidAbove - guidBelow - 1);
            at = std::clamp(at, below + 1, above - 1);
            halve = !halve;
        }
        // Commands sharing a GUID stand side by side. One of them is taken,
        // the first of this class, by the first record of the GUID: a second
        // record of it makes a new command, whose GUID the next list update
        // renews, and the commands left over are dropped at the end.
        // Whether a GUID was taken is marked by GUID where the GUIDs are
        // close together: the neighbours are then looked at only when the
        // entry found is not of this class (they lie anywhere in memory).
        const size_t guidOffset = size_t(int64_t(GUID) - FRestoreListedFirstGUID);
        const bool markedByGUID = !FRestoreGUIDTaken.empty();
        if (markedByGUID && FRestoreGUIDTaken[guidOffset])
            return nullptr;
        int64_t take = -1;
        const TCustomCommand* foundAt = listed[size_t(at)];
        if (markedByGUID && foundAt->CommandClass() == Class && !foundAt->CommandDeleted()) {
            take = at;
        } else {
            while (at > 0 && guidAt(at - 1) == GUID)
                --at;
            for (; at < int64_t(listed.size()) && guidAt(at) == GUID; ++at) {
                if (FRestoreTaken[size_t(at)])
                    return nullptr;
                const TCustomCommand* c = listed[size_t(at)];
                if (take < 0 && c->CommandClass() == Class && !c->CommandDeleted())
                    take = at;
            }
        }
        if (take < 0 || (Expected && listed[size_t(take)] != Expected))
            return nullptr;
        return RestoreAll_MarkTaken(size_t(take), markedByGUID, guidOffset);
    }
    if (!FRestoreByGUID.empty()) {
        if (size_t(GUID) < FRestoreByGUID.size()) {
            TCustomCommand*& slot = FRestoreByGUID[size_t(GUID)];
            if (slot && slot->CommandClass() == Class && (!Expected || slot == Expected)) {
                found = slot;
                slot = nullptr;
            }
        }
    } else {
        auto it = std::lower_bound(FRestoreSorted.begin(), FRestoreSorted.end(), GUID,
                                   [](const auto& A, int32_t G) { return A.first < G; });
        for (; it != FRestoreSorted.end() && it->first == GUID; ++it)
            if (it->second && it->second->CommandClass() == Class) {
                if (Expected && it->second != Expected)
                    break;
                found = it->second;
                it->second = nullptr;
                break;
            }
    }
    // The command keeps its list index: reading its record marks its list
    // only when the record changes its place there (among commands that
    // sort alike the order they had stays).
    return found;
}

void TCommandListmanager::RestoreAll_End() {
    if (!FRestoringAll)
        return;
    FRestoringAll = false;
    TCommandListAccessGuard access(this, true);
    if (!access.Granted())
        return;
    // Marked deleted only: the next list update frees them, each list that
    // held one is rebuilt once.
    FDeletingAllCommands = true;
    int32_t deleted = 0;
    auto drop = [this, &deleted](TCustomCommand* c) {
        if (c && !c->CommandDeleted()) {
            if (c->FSelected)
                FNeedsRecalcSelectedList.store(true, std::memory_order_relaxed);
            c->DeleteCommand();
            ++deleted;
        }
    };
    // Only the entries no record took are visited.
    if (FRestoreFromListed && FRestoreTakenCount < FRestoreListed.size())
        for (size_t i = 0; i < FRestoreListed.size(); ++i)
            if (!FRestoreTaken[i])
                drop(FRestoreListed[i]);
    for (TCustomCommand* c : FRestoreByGUID)
        drop(c);
    for (const auto& entry : FRestoreSorted)
        drop(entry.second);
    for (TCustomCommand* c : FRestoreLeftovers)
        drop(c);
    FDeletingAllCommands = false;
    // A list a command moved in gets new neighbours for many of its
    // commands: each of them is recalculated once the list is in order (a
    // list that is refilled anyway recalculates the commands it takes).
    std::sort(FRestoreReordered.begin(), FRestoreReordered.end());
    FRestoreReordered.erase(std::unique(FRestoreReordered.begin(), FRestoreReordered.end()),
                            FRestoreReordered.end());
    for (TCommandList* list : FRestoreReordered) {
        list->NeedsSorting();
        if (list->InBulkAddMode())
            continue;
        list->SetNeedsRecalcCalulatedPositions(true);
        for (int32_t i = 0; i < list->GetCommandCount(); ++i) {
            TCustomCommand* c = list->GetCommand(i);
            c->FNeedsCheckDauer = true;
            c->FNeedsRecalcCalulatedPositions = true;
        }
    }
    FRestoreByGUID.clear();
    FRestoreSorted.clear();
    FRestoreLeftovers.clear();
    FRestoreReordered.clear();
    FRestoreListed.clear();
    FRestoreTaken.clear();
    FRestoreGUIDTaken.clear();
    FRestoreFromListed = false;
    CommandListManager_Log(QStringLiteral("Restoring all commands...OK (%1 deleted)").arg(deleted), true);
}

void TCommandListmanager::ReserveForCommands(int64_t Count) {
    if (Count <= 0)
        return;
    TCommandListAccessGuard access(this, true);
    if (!access.Granted())
        return;
    FCommandGUIDList->Reserve(size_t(FCommandGUIDList->RawCount()) + size_t(Count));
    // The record grows only while the chain only grows.
    if (FChainSnapshotAt + FChainAttached.size() == FChainChanges)
        FChainAttached.reserve(FChainAttached.size() + size_t(Count));
}

void TCommandListmanager::ForceRecalcAllCommandPositions() {
    TCommandListAccessGuard access(this, true);
    if (!access.Granted())
        return;
    // Along the chain's array, the commands asked for ahead: following the
    // chain's links waits for each command's memory in turn (after opening
    // a large project, none of it is in the cache).
    ForEachCommandAhead(ChainSnapshot(), [](TCustomCommand* c) {
        if (c->FParentCommandList)
            c->FParentCommandList->NeedsSorting();
        c->NeedsRecalcCalulatedPositions();
    });
}

// ---------------------------------------------------------------------------
// Actual and selected command

TCustomCommand* TCommandListmanager::ActualCommand() {
    TCustomCommand* c = FActualCommand.load();
    if (c && c->CommandDeleted()) {
        FActualCommand.compare_exchange_strong(c, nullptr);
        return nullptr;
    }
    return c;
}

void TCommandListmanager::SetActualCommand(TCustomCommand* Value) {
    if (Value == FActualCommand.load())
        return;
    TCommandListAccessGuard access(this, false);
    if (!access.Granted())
        return;
    if (TCustomCommand* old = ActualCommand())
        old->Refresh();
    FActualCommand.store(Value);
    if (OnActualCommandChanged && UpdateCommands_Mode())
        OnActualCommandChanged(this);
    TMehrSpurControlView* view = MehrSpurControl();
    if (Value && view && view->IsMehrSpurControl()) {
        if (Value->Selected())
            SetSelectedCommand(Value);
        if (UpdateCommands_Mode()) {
            if (TSpurControlView* track =
                    view->TrackOfClassAndAddress(Value->SpurControlClass(), Value->FAddress, false))
                view->SetActualSpurControl(track);
            Value->Refresh();
        }
    }
}

TCustomCommand* TCommandListmanager::SelectedCommand() {
    TCustomCommand* c = FSelectedCommand.load();
    if (c && c->CommandDeleted()) {
        FSelectedCommand.compare_exchange_strong(c, nullptr);
        return nullptr;
    }
    return c;
}

void TCommandListmanager::SetSelectedCommand(TCustomCommand* Value) {
    TCommandListAccessGuard access(this, false);
    if (!access.Granted() || Value == FSelectedCommand.load())
        return;
    FSelectedCommand.store(Value);
    if (Value && !FActualCommand.load())
        SetActualCommand(Value);
}

// ---------------------------------------------------------------------------
// Unit

void Initialize_CommandList_Manager() {
    if (!StartupManager_Enter(QStringLiteral("Commandlist manager")))
        return;
    RegisterCommandClasses();
    MultiCommandUpdateThreshold.store(1);
    Initialize_MehrspurProjektDateiManager();
}

void Finalize_CommandList_Manager() {
    Finalize_MehrspurProjektDateiManager();
    RegisterCommandClasses();
    StartupManager_Leave(QStringLiteral("Commandlist manager"));
}

} // namespace marlith
