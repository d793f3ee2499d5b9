#include "model/commands/CommandList_Manager_Command.h"

#include "core/Global_StartupManager.h"
#include "core/HighPerformanceTimer.h"
#include "core/MainThread.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"

#include <algorithm>
#include <exception>

namespace marlith {

namespace {

QString CommandExceptionText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

} // namespace

// ---------------------------------------------------------------------------
// Classes

TCommandClass TCustomCommand::Class() {
    static const TCommandClassInfo Info("TCustomCommand", nullptr, TCommandClassFacts{},
                                        &CommandFactoryOf<TCustomCommand>);
    return &Info;
}

TCommandClass TCustomMoveDauerAndStartZeitWithOthersCommand::Class() {
    static const TCommandClassInfo Info =
        TCommandClassInfo::Derive<TCustomMoveDauerAndStartZeitWithOthersCommand>(
            "TCustomMoveDauerAndStartZeitWithOthersCommand", TCustomCommand::Class(),
            [](TCommandClassFacts& F) { F.MoveDauerAndStartZeitCommandClass = &Info; });
    return &Info;
}

// A total order that depends only on what the commands hold: the command
// GUID breaks the last ties, so that commands loaded from one file are put in
// the same order every time, wherever they lie in memory.
int CompareCommandsByStartTime(const TCustomCommand* A, const TCustomCommand* B) {
    if (A->FPossibleStartZeit != B->FPossibleStartZeit)
        return A->FPossibleStartZeit < B->FPossibleStartZeit ? -1 : 1;
    if (A->FChannelNr != B->FChannelNr)
        return A->FChannelNr < B->FChannelNr ? -1 : 1;
    if (A->FPossibleDauer != B->FPossibleDauer)
        return A->FPossibleDauer < B->FPossibleDauer ? -1 : 1;
    if (A->FCommandList_Index != B->FCommandList_Index)
        return A->FCommandList_Index < B->FCommandList_Index ? -1 : 1;
    const int r = A->SortCompareWith(B);
    if (r != 0)
        return r < 0 ? -1 : 1;
    if (A->FCommandGUID != B->FCommandGUID)
        return A->FCommandGUID < B->FCommandGUID ? -1 : 1;
    return 0;
}

// ---------------------------------------------------------------------------
// Creation, deletion, destruction

TCustomCommand::TCustomCommand(const TCommandCreateArgs& Args)
    : FClass(Args.Class()), FParentCommandListManager(Args.Owner()) {
    FChannelNr = FClass->UsesChannels() ? 0 : -1;
}

void TCustomCommand::AttachToOwner() {
    TCommandListmanager* m = FParentCommandListManager;
    TCommandListAccessGuard access(m, true);
    if (!access.Granted()) {
        // Without access the command cannot join the chain: it stays free-standing.
        CommandListManager_Log(QStringLiteral("TCustomCommand.Create(%1): command-list access not granted")
                                   .arg(FClass->ClassName()));
        FParentCommandListManager = nullptr;
        return;
    }
    // Written only when not yet set: every command of a project being read
    // comes here, and a write with full ordering waits for every memory
    // access before it. A new command names its files once its fields are
    // set: the used-files list (the files the show-network server hands out)
    // is rebuilt with the next list update.
    for (std::atomic<bool>* flag : {&m->FCommandsWereAdded, &m->FNeedsRecalcGroupList, &m->FNeedsRecalcCommandsCount,
                                    &m->FNeedsRecalcCommandsWithUsedFilesList})
        if (!flag->load(std::memory_order_relaxed))
            flag->store(true);
    TCustomCommand* head = m->BaseUniqueCommand();
    FNextUniqueCommandPtr = head;
    if (head)
        head->FPrevUniqueCommandPtr = this;
    m->FBaseUniqueCommandPtr = this;
    ++m->FChainChanges;
    if (m->FChainSnapshotAt + m->FChainAttached.size() + 1 == m->FChainChanges)
        m->FChainAttached.push_back(this);
    ++m->FChainLength;
    const TCommandListProject* project = m->MehrSpurProjekt();
    if (!ShowModelServices().IsProjectLoading() && !(project && project->IsUndoRestoring()))
        m->FCurrentUndoCommandsList->Add(this, false);
}

TCustomCommand::~TCustomCommand() {
    TCommandListmanager* m = FParentCommandListManager;
    if (m) {
        TCommandListTeardownGuard access(m, "Freeing command");
        if (!CommandDeleted() && !m->IsDestroying())
            TCustomCommand::DeleteCommand();
        // Out of the chain of all commands.
        if (m->FBaseUniqueCommandPtr == this || FPrevUniqueCommandPtr || FNextUniqueCommandPtr)
            --m->FChainLength;
        if (m->FBaseUniqueCommandPtr == this)
            m->FBaseUniqueCommandPtr = FPrevUniqueCommandPtr ? FPrevUniqueCommandPtr : FNextUniqueCommandPtr;
        m->FNeedsRecalcCommandsCount.store(true);
        ++m->FChainChanges;
        if (FPrevUniqueCommandPtr)
            FPrevUniqueCommandPtr->FNextUniqueCommandPtr = FNextUniqueCommandPtr;
        if (FNextUniqueCommandPtr)
            FNextUniqueCommandPtr->FPrevUniqueCommandPtr = FPrevUniqueCommandPtr;
        FPrevUniqueCommandPtr = FNextUniqueCommandPtr = nullptr;
        if (FParentCommandList) {
            FParentCommandList->Remove(this);
            FParentCommandList = nullptr;
        }
        FGroupIDs.clear();
        m->FCommandGUIDList->Remove(this);
        // No derived list keeps a reference to a freed command.
        m->FSelectedCommandsList->Remove(this);
        m->FCurrentUndoCommandsList->Remove(this);
        m->FCommandsWithUsedFilesList->Remove(this);
        for (int32_t i = 0; i < m->FGroupedCommandList->Count(); ++i)
            if (TSingleCommandList* sub = m->FGroupedCommandList->GetCriteriaCommandList(i))
                sub->Remove(this);
        TCustomCommand* self = this;
        m->FActualCommand.compare_exchange_strong(self, nullptr);
        self = this;
        m->FSelectedCommand.compare_exchange_strong(self, nullptr);
        // Out of the drag and the scaler.
        if (FCommandInProgressObject)
            m->RemoveCommandInProgress(this);
        if (m->FCommandsInProgressOwner == this)
            m->FCommandsInProgressOwner = nullptr;
        m->ReleaseScalerDataOf(this);
    }
    SetCommandScalerData(nullptr);
    FParentCommandListManager = nullptr;
}

void TCustomCommand::DeleteCommand() {
    TCommandListmanager* m = FParentCommandListManager;
    if (!m || CommandDeleted())
        return;
    TCommandListAccessGuard access(m, true);
    if (!access.Granted() || CommandDeleted())
        return;
    FCommandDeleted.store(true);
    if (!m->FDeletingAllCommands) {
        if (IsMainThread())
            ShowModelServices().CommandEditor_CloseOpen();
        else
            RunOnMainThread([] { ShowModelServices().CommandEditor_CloseOpen(); });
    }
    TCustomCommand* self = this;
    m->FSelectedCommand.compare_exchange_strong(self, nullptr);
    self = this;
    m->FActualCommand.compare_exchange_strong(self, nullptr);
    if (FSelected) {
        FSelected = false;
        m->FNeedsRecalcSelectedList.store(true);
        m->NeedsUpdate_HinweisText.store(true);
    }
    m->FCommandsWereDeleted.store(true);
    m->FNeedsUpdateMaxPositionInProjekt.store(true);
    if (!ApplicationTerminating.load()) {
        if (!FGroupIDs.empty())
            m->FNeedsRecalcGroupList.store(true);
        if (m->FCommandsWithUsedFilesList->Count() > 0)
            m->FNeedsRecalcCommandsWithUsedFilesList.store(true);
    }
    if (FCommandInProgressObject)
        m->RemoveCommandInProgress(this);
    m->FCurrentUndoCommandsList->Remove(this);
    if (!FParentCommandList)
        return;
    if (m->AllowCommandsAccess_Mode()) {
        const int64_t minPos = GetMinPosition();
        const int64_t maxPos = GetMaxPosition();
        TCustomCommand* prev = CommandAtRelativePos(-1, false);
        FParentCommandList->Remove(this);
        FParentCommandList = nullptr;
        // The previous command may stretch into the room this one leaves.
        if (prev && !prev->CommandDeleted())
            prev->CheckDauer(true);
        if (TMehrSpurControlView* view = m->MehrSpurControl(); view && IsMainThread())
            view->InvalidateArea_TracksOfClassAndAddress(minPos, maxPos, SpurControlClass(), FAddress,
                                                         FClass);
    } else {
        FParentCommandList->SetNeedsRedrawTrack(true);
        m->FKeeperOfCommandListKeeper->SetNeedsChecking_CommandLists(true);
    }
}

// ---------------------------------------------------------------------------
// Identity

void TCustomCommand::SetCommandGUID(int32_t NewGUID, bool KeepSorted) {
    TCommandListmanager* m = FParentCommandListManager;
    if (!m)
        return;
    TCommandListAccessGuard access(m, true);
    if (!access.Granted())
        return;
    TGUIDbasedCommandList& list = *m->FCommandGUIDList;
    const int32_t oldGUID = FCommandGUID;
    bool listed = false;
    if (oldGUID != -1) {
        const int32_t i = list.IndexOf(this);
        if (i >= 0) {
            if (oldGUID != NewGUID) {
                list.Delete(i);
                CommandListManager_Log(QStringLiteral("Changing command[") + CommandDescription(false) +
                                       QStringLiteral("]\u00B4s GUID to [%1] (i%2)").arg(NewGUID).arg(i));
            } else {
                listed = true;
            }
        }
    }
    FCommandGUID = NewGUID;
    if (!listed) {
        if (KeepSorted) {
            int32_t index = 0;
            if (list.Find(NewGUID, index)) {
                TCustomCommand* found = list.GetCommand(index);
                if (found && found != this) {
                    // Taken by another command: this one gets the next free GUID.
                    FCommandGUID = m->NewCommandGUID();
                    list.Add(this, true, list.Count());
                } else if (!found) {
                    list.Delete(index);
                    list.Add(this, true, index);
                }
            } else {
                list.Add(this, true, index);
            }
        } else {
            list.Add(this, false, -1);
        }
    }
    CommandGUIDChanged();
}

QString TCustomCommand::CommandDescription(bool ShortForm) const {
    QString s = CommandName() + QStringLiteral(" #%1 @address[%2]").arg(FCommandList_Index).arg(FAddress);
    if (!ShortForm)
        s += QStringLiteral(" GUID[%1]").arg(FCommandGUID);
    return s;
}

// ---------------------------------------------------------------------------
// Groups, selection, comment

void TCustomCommand::AddGroupID(int32_t ID) {
    TCommandListAccessGuard access(FParentCommandListManager, true);
    if (FParentCommandListManager && !access.Granted())
        return;
    if (std::find(FGroupIDs.begin(), FGroupIDs.end(), ID) == FGroupIDs.end())
        FGroupIDs.push_back(ID);
    if (FParentCommandListManager)
        FParentCommandListManager->FNeedsRecalcGroupList.store(true);
}

void TCustomCommand::RemoveGroupID(int32_t ID) {
    TCommandListAccessGuard access(FParentCommandListManager, true);
    if (FParentCommandListManager && !access.Granted())
        return;
    const auto it = std::find(FGroupIDs.begin(), FGroupIDs.end(), ID);
    if (it != FGroupIDs.end())
        FGroupIDs.erase(it);
    if (FParentCommandListManager)
        FParentCommandListManager->FNeedsRecalcGroupList.store(true);
}

int32_t TCustomCommand::GetGroupID(int32_t Index) const {
    if (Index < 0 || Index >= GroupIDCount())
        return -1;
    return FGroupIDs[static_cast<size_t>(Index)];
}

void TCustomCommand::SetGroupID(int32_t Index, int32_t Wert) {
    if (CommandDeleted() || Index < 0 || Index >= GroupIDCount() ||
        FGroupIDs[static_cast<size_t>(Index)] == Wert)
        return;
    TCommandListAccessGuard access(FParentCommandListManager, true);
    if (FParentCommandListManager && !access.Granted())
        return;
    FGroupIDs[static_cast<size_t>(Index)] = Wert;
    IncParentListChangedTag();
}

void TCustomCommand::SetSelected(bool Value) {
    if (!FParentCommandListManager)
        return;
    if (Value)
        FParentCommandListManager->Select(this);
    else
        FParentCommandListManager->UnSelect(this);
}

void TCustomCommand::SetComment(const QString& Value) {
    TCommandListAccessGuard access(FParentCommandListManager, true);
    if (FParentCommandListManager && !access.Granted())
        return;
    FComment = Value;
    IncParentListChangedTag();
}

void TCustomCommand::IncParentListChangedTag() {
    if (FParentCommandList)
        FParentCommandList->IncLastChangedTag();
}

// ---------------------------------------------------------------------------
// Repainting

void TCustomCommand::Refresh() {
    TCommandListmanager* m = FParentCommandListManager;
    if (!m)
        return;
    if (TCommandListRefreshBatch::Take(this, FParentCommandList, SpurControlClass(), FAddress))
        return;
    if (!IsMainThread()) {
        RefreshFromThread();
        return;
    }
    try {
        TMehrSpurControlView* view = m->MehrSpurControl();
        if (!view)
            return;
        if (m->AllowCommandsAccess_Mode()) {
            int64_t endPos = MaxCommandPosition;
            if (TCustomCommand* next = CommandAtRelativePos(1, false))
                endPos = next->GetMaxPosition();
            view->InvalidateArea_TracksOfClassAndAddress(GetMinPosition(), endPos, SpurControlClass(),
                                                         FAddress, FClass);
        } else {
            view->ForceInvalidateInIdleAction_TracksOfClassAndAddress(SpurControlClass(), FAddress);
        }
    } catch (const std::exception& e) {
        CommandListManager_Log(
            QStringLiteral("TCustomCommand(Address[%1]).Refresh exception: ").arg(FAddress) +
            CommandExceptionText(e));
    }
}

namespace {
constinit thread_local TCommandListRefreshBatch* CommandRefreshBatch = nullptr;
} // namespace

TCommandListRefreshBatch::TCommandListRefreshBatch(TCommandListmanager* Manager, const TCommandList* List)
    : FManager(Manager), FList(List), FOuter(CommandRefreshBatch) {
    CommandRefreshBatch = this;
}

bool TCommandListRefreshBatch::Take(const TCustomCommand* Command, const TCommandList* List,
                                    TSpurControlClass SpurClass, int32_t Address) {
    TCommandListRefreshBatch* batch = CommandRefreshBatch;
    if (!batch || !List || List != batch->FList || Command->ParentCommandListManager() != batch->FManager)
        return false;
    if (!batch->FPending) {
        batch->FSpurClass = SpurClass;
        batch->FAddress = Address;
        batch->FPending = true;
        return true;
    }
    return SpurClass == batch->FSpurClass && Address == batch->FAddress;
}

TCommandListRefreshBatch::~TCommandListRefreshBatch() {
    CommandRefreshBatch = FOuter;
    if (!FPending || !FManager)
        return;
    // As Refresh asks for a track: from another thread deferred, through the
    // manager; on the main thread at once where the commands may be looked
    // at, else in the next idle action.
    if (!IsMainThread()) {
        FManager->ForceInvalidateInIdleAction_FromThread(FSpurClass, FAddress);
        return;
    }
    try {
        if (TMehrSpurControlView* view = FManager->MehrSpurControl()) {
            if (FManager->AllowCommandsAccess_Mode())
                view->Invalidate_TracksOfClassAndAddress(FSpurClass, FAddress);
            else
                view->ForceInvalidateInIdleAction_TracksOfClassAndAddress(FSpurClass, FAddress);
        }
    } catch (const std::exception& e) {
        CommandListManager_Log(QStringLiteral("TCommandListRefreshBatch(Address[%1]) exception: ").arg(FAddress) +
                               CommandExceptionText(e));
    }
}

void TCustomCommand::RefreshFromThread() {
    if (TCommandListmanager* m = FParentCommandListManager)
        m->ForceInvalidateInIdleAction_FromThread(SpurControlClass(), FAddress);
}

// ---------------------------------------------------------------------------
// Reference data

void TCustomCommand::LoadReferenceDataFromCommand(TCustomCommand* ACommand, bool Also_Dauer) {
    if (Also_Dauer)
        SetDauer(ACommand ? ACommand->Dauer() : MSToRefTime(1000));
}

void TCustomCommand::LoadActualDataFromLocatorPos() {
    TCommandList* list = FParentCommandList;
    if (!list)
        return;
    if (TCustomCommand* c = list->LastCommandInPosition(ShowModelServices().PlayPosition()))
        LoadReferenceDataFromCommand(c, false);
}

// ---------------------------------------------------------------------------
// Neighbours

bool TCustomCommand::IsFirstCommandOfAddressAndChannel() const {
    if (UsesChannels())
        return FChannelbasedCommandList_Index == 0;
    return FCommandList_Index == 0;
}

bool TCustomCommand::IsLastCommandOfAddressAndChannel() const {
    const TCommandList* list = FParentCommandList;
    if (!list)
        return false;
    if (UsesChannels())
        return FChannelbasedCommandList_Index + 1 == list->GetCommandsByChannelCountForChannel(FChannelNr);
    return FCommandList_Index + 1 == list->GetCommandCount();
}

void TCustomCommand::CalcCheckPositionData(TCommandCheckPositionData& CheckPositionData) {
    CheckPositionData.PrevCommand = CommandAtRelativePos(-1, false);
    CheckPositionData.NextCommand = CommandAtRelativePos(1, false);
    CheckPositionData.PrevCommandMaxPos =
        CheckPositionData.PrevCommand ? CheckPositionData.PrevCommand->GetMaxPosition() : 0;
    CheckPositionData.NextCommandMinPos =
        CheckPositionData.NextCommand ? CheckPositionData.NextCommand->GetMinPosition() : INT64_MAX;
}

bool TCustomCommand::CanUseAddress(int32_t AAddress) const {
    return MINAddress() <= AAddress && AAddress <= MAXAddress();
}

} // namespace marlith
