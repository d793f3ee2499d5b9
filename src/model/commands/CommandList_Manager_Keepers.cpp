/*
 * Command lists are found by direct indexing: the class ID picks a keeper, the address picks the
 * list in it, and null slots mark what was never created or has been removed. A lookup runs
 * through both levels and creates missing entries on request, under exclusive access. Edits
 * elsewhere only raise flags; Update later consumes them, first rebuilding all lists from the
 * manager's chain of commands if asked, then sorting, recalculating and repainting list by list.
 * With no manager set, the access checks are passed over and the work goes on.
 */
#include "model/commands/CommandList_Manager_Keepers.h"

#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"

#include <exception>

namespace marlith {

namespace {

QString KeepersExceptionText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// Tables grow to the largest address or class ID asked for; this bounds what
// a damaged value could ask for.
constexpr int32_t KeepersMaxTableLength = 1 << 20;

} // namespace

// ---------------------------------------------------------------------------
// TCommandListKeeper

TCommandListKeeper::TCommandListKeeper(TCommandClass ACommandClass, TCommandListmanager* AManager,
                                       TKeeperOfCommandListKeeper* AKeeperOfKeepers)
    : FParentKeeperOfCommandListKeeper(AKeeperOfKeepers), FParentCommandListManager(AManager),
      FCommandClass(ACommandClass) {}

// After Destroy the table is already empty, so this clearing finds no lists; it does the work when
// a keeper is deleted directly.
TCommandListKeeper::~TCommandListKeeper() {
    ClearCommandLists();
}

// Ends in "delete this", so the keeper must come from new and the caller's pointer is dead
// afterwards. RemoveFromList is false when the owner is emptying its whole table and needs no slot
// cleared one by one.
void TCommandListKeeper::Destroy(bool RemoveFromList) {
    ClearCommandLists();
    if (RemoveFromList && FParentKeeperOfCommandListKeeper)
        FParentKeeperOfCommandListKeeper->RemoveKeeper(this);
    delete this;
}

// On success Index is simply the address, since lists stand at their address in the table; on
// failure Index is left as it was. Pending sorting is done first. If Sort gets no access, its flag
// stays up and the lookup still answers, because finding a slot does not depend on the order
// inside the lists.
bool TCommandListKeeper::Find(int32_t Address, int32_t& Index) {
    if (FNeedsSorting_CommandListKeeper.load()) {
        try {
            Sort();
        } catch (const std::exception& e) {
            CommandListManager_Log(QStringLiteral("TCommandListKeeper(%1 Address[%2]).Find exception: ")
                                       .arg(FCommandClass->ClassName())
                                       .arg(Address) +
                                   KeepersExceptionText(e));
            return false;
        }
    }
    if (Address < 0 || Address >= static_cast<int32_t>(FCommandListList.size()) ||
        !FCommandListList[static_cast<size_t>(Address)])
        return false;
    Index = Address;
    return true;
}

void TCommandListKeeper::Sort() {
    TCommandListAccessGuard access(FParentCommandListManager, true);
    if (FParentCommandListManager && !access.Granted())
        return;
    // The flag falls only after every list has been handled. An exception leaves it standing, so
    // the next Find tries again.
    try {
        for (TCommandList* list : FCommandListList)
            if (list && list->ListNeedsSorting())
                list->Sort();
        FNeedsSorting_CommandListKeeper.store(false);
    } catch (const std::exception& e) {
        CommandListManager_Log(
            QStringLiteral("TCommandListKeeper(%1).Sort exception: ").arg(FCommandClass->ClassName()) +
            KeepersExceptionText(e));
    }
}

// Works in two stages: a look under non-exclusive access, then creation under exclusive access.
// The inner block ends the first guard before the second is requested.
TCommandList* TCommandListKeeper::CommandList(int32_t Address, bool CreateIt) {
    {
        TCommandListAccessGuard access(FParentCommandListManager, false);
        if (FParentCommandListManager && !access.Granted())
            return nullptr;
        if (Address >= 0 && Address < static_cast<int32_t>(FCommandListList.size()) &&
            FCommandListList[static_cast<size_t>(Address)])
            return FCommandListList[static_cast<size_t>(Address)];
    }
    // The highest address that can get a list is 1048575, one below the table limit. A negative
    // address could not index the table at all.
    if (!CreateIt || Address < 0 || Address >= KeepersMaxTableLength)
        return nullptr;
    // A new list changes the table: exclusive access.
    TCommandListAccessGuard access(FParentCommandListManager, true);
    if (FParentCommandListManager && !access.Granted())
        return nullptr;
    // Growth fills the gap with null slots: with a length of 3, address 7 makes the length 8, and
    // slots 3 to 7 are null until a list is stored.
    if (Address >= static_cast<int32_t>(FCommandListList.size()))
        FCommandListList.resize(static_cast<size_t>(Address) + 1, nullptr);
    // This reference points into the vector, so it must be taken after the resize, which may move
    // the elements.
    TCommandList*& slot = FCommandListList[static_cast<size_t>(Address)];
    // Checked again because another thread may have created the list between the two guards;
    // without the test that list would be overwritten and lost.
    if (!slot)
        slot = new TCommandList(FParentCommandListManager, this, Address, FCommandClass);
    return slot;
}

// This is the length of the table, empty slots included, not the number of existing lists.
int32_t TCommandListKeeper::CommandListCount() const {
    return static_cast<int32_t>(FCommandListList.size());
}

// Null means either an index outside the table or an empty slot, so callers walking the table must
// test each result.
TCommandList* TCommandListKeeper::CommandListAt(int32_t Index) const {
    if (Index < 0 || Index >= CommandListCount())
        return nullptr;
    return FCommandListList[static_cast<size_t>(Index)];
}

void TCommandListKeeper::ClearCommandLists() {
    TCommandListTeardownGuard access(FParentCommandListManager, "Freeing command-list keeper");
    // A list that unregisters through RemoveCommandList during this loop only nulls its slot. The
    // length does not change, so the remaining indexes stay valid.
    for (int32_t i = CommandListCount() - 1; i >= 0; --i)
        if (TCommandList* list = FCommandListList[static_cast<size_t>(i)])
            list->Destroy(true);
    FCommandListList.clear();
}

// Unregisters the list without freeing it, and takes no access itself. The slot is cleared only if
// it holds this very list, so a different list at the same address is left alone. The request for
// a full rebuild lets the next Update file the remaining commands again.
void TCommandListKeeper::RemoveCommandList(TCommandList* AList) {
    if (!AList)
        return;
    const int32_t a = AList->CommandAddress();
    if (a >= 0 && a < CommandListCount() && FCommandListList[static_cast<size_t>(a)] == AList) {
        FCommandListList[static_cast<size_t>(a)] = nullptr;
        if (FParentKeeperOfCommandListKeeper)
            FParentKeeperOfCommandListKeeper->SetNeedsRecalcAll(true);
    }
}

// ---------------------------------------------------------------------------
// TKeeperOfCommandListKeeper

TKeeperOfCommandListKeeper::TKeeperOfCommandListKeeper(TCommandListmanager* AParentCommandListManager)
    : FParentCommandListManager(AParentCommandListManager) {}

TKeeperOfCommandListKeeper::~TKeeperOfCommandListKeeper() {
    Clear();
}

// Index is set even when the result is false: it is then the class ID, or -1 for a null class.
// CommandList relies on this to place a new keeper. With ID 13 and a table of length 10 the result
// is false with Index 13, and the table then grows to 14.
bool TKeeperOfCommandListKeeper::FindKeeper(TCommandClass ACommandClass, int32_t& Index) const {
    Index = ACommandClass ? ACommandClass->CommandClass_GUID() : -1;
    return Index >= 0 && Index < KeeperCount() && FCommandListKeeperList[static_cast<size_t>(Index)];
}

TCommandListKeeper* TKeeperOfCommandListKeeper::KeeperAt(int32_t Index) const {
    if (Index < 0 || Index >= KeeperCount())
        return nullptr;
    return FCommandListKeeperList[static_cast<size_t>(Index)];
}

TCommandList* TKeeperOfCommandListKeeper::CommandList(TCommandClass ACommandClass, int32_t Address,
                                                      bool CreateIfNotExisting) {
    try {
        int32_t index = -1;
        if (FindKeeper(ACommandClass, index)) {
            TCommandListKeeper* keeper = FCommandListKeeperList[static_cast<size_t>(index)];
            int32_t listIndex = 0;
            // Going through Find rather than straight to CommandList makes sure that sorting still
            // pending in this keeper is done first.
            if (keeper->Find(Address, listIndex))
                return keeper->CommandListAt(listIndex);
            return CreateIfNotExisting ? keeper->CommandList(Address, true) : nullptr;
        }
        if (!CreateIfNotExisting || index < 0 || index >= KeepersMaxTableLength)
            return nullptr;
        // This access is still held when the new keeper's CommandList asks for its own below, so
        // the code relies on one thread being able to nest these guards.
        TCommandListAccessGuard access(FParentCommandListManager, true);
        if (FParentCommandListManager && !access.Granted())
            return nullptr;
        if (index >= KeeperCount())
            FCommandListKeeperList.resize(static_cast<size_t>(index) + 1, nullptr);
        TCommandListKeeper*& slot = FCommandListKeeperList[static_cast<size_t>(index)];
        if (!slot)
            slot = new TCommandListKeeper(ACommandClass, FParentCommandListManager, this);
        return slot->CommandList(Address, true);
    } catch (const std::exception& e) {
        CommandListManager_Log(QStringLiteral("TKeeperOfCommandListKeeper(%1, Address[%2]). exception: ")
                                   .arg(ACommandClass ? ACommandClass->ClassName() : QStringLiteral("nil"))
                                   .arg(Address) +
                               KeepersExceptionText(e));
        return nullptr;
    }
}

TCommandList* TKeeperOfCommandListKeeper::FindFirst(TCommandListSearchStruct& SearchStruct) const {
    SearchStruct.CommandListKeeper_Index = 0;
    SearchStruct.CommandList_Index = 0;
    return FindNext(SearchStruct);
}

// The cursor is moved past a list before that list is returned. If only keeper 1 exists, with
// lists at addresses 0 and 3, the calls return address 0 with the cursor at (1, 1), then address 3
// with the cursor at (1, 4), then null. No access is taken here, so the caller must hold it for
// the whole walk.
TCommandList* TKeeperOfCommandListKeeper::FindNext(TCommandListSearchStruct& SearchStruct) const {
    while (SearchStruct.CommandListKeeper_Index >= 0 &&
           SearchStruct.CommandListKeeper_Index < KeeperCount()) {
        const TCommandListKeeper* keeper =
            FCommandListKeeperList[static_cast<size_t>(SearchStruct.CommandListKeeper_Index)];
        if (keeper) {
            while (SearchStruct.CommandList_Index >= 0 &&
                   SearchStruct.CommandList_Index < keeper->CommandListCount()) {
                TCommandList* list = keeper->CommandListAt(SearchStruct.CommandList_Index);
                ++SearchStruct.CommandList_Index;
                if (list)
                    return list;
            }
        }
        ++SearchStruct.CommandListKeeper_Index;
        // Each keeper is walked from address 0; keeping the old value would skip the low addresses
        // of the next one.
        SearchStruct.CommandList_Index = 0;
    }
    return nullptr;
}

void TKeeperOfCommandListKeeper::Clear() {
    TCommandListTeardownGuard access(FParentCommandListManager, "Freeing command-list keepers");
    // Destroy(false) leaves the slots untouched, so they hold dead pointers until the clear after
    // the loop. The two steps belong together.
    for (int32_t i = KeeperCount() - 1; i >= 0; --i)
        if (TCommandListKeeper* keeper = FCommandListKeeperList[static_cast<size_t>(i)])
            keeper->Destroy(false);
    FCommandListKeeperList.clear();
}

// Nulls the slot instead of erasing it, because erasing would shift the keepers behind it away
// from their class IDs. The keeper itself is not freed here.
void TKeeperOfCommandListKeeper::RemoveKeeper(TCommandListKeeper* AKeeper) {
    TCommandListAccessGuard access(FParentCommandListManager, true);
    int32_t index = -1;
    if (AKeeper && FindKeeper(AKeeper->CommandClass(), index) &&
        FCommandListKeeperList[static_cast<size_t>(index)] == AKeeper)
        FCommandListKeeperList[static_cast<size_t>(index)] = nullptr;
}

// Takes no access itself; Update calls it while holding exclusive access. The order within a list
// matters: recalculation can raise the redraw flag, which is tested last, so one pass covers both.
void TKeeperOfCommandListKeeper::Internal_SortCommandlists() {
    try {
        CommandListManager_Log(QStringLiteral("TKeeperOfCommandListKeeper.Internal_SortCommandlists..."),
                               true);
        TMehrSpurControlView* view =
            FParentCommandListManager ? FParentCommandListManager->MehrSpurControl() : nullptr;
        for (TCommandListKeeper* keeper : FCommandListKeeperList) {
            if (!keeper)
                continue;
            for (int32_t a = 0; a < keeper->CommandListCount(); ++a) {
                TCommandList* list = keeper->CommandListAt(a);
                if (!list)
                    continue;
                if (list->ListNeedsSorting())
                    list->Sort();
                if (list->NeedsRecalcCalulatedPositions()) {
                    // Lowered before the work, so a request raised while the commands are
                    // recalculated is not wiped out at the end.
                    list->SetNeedsRecalcCalulatedPositions(false);
                    const QString text = QStringLiteral("TKeeperOfCommandListKeeper.Internal_"
                                                        "SortCommandlists...RecalcCalulatedPositions(") +
                                         list->NameDescription() + QStringLiteral(")...");
                    CommandListManager_Log(text, false);
                    TCommandListRefreshBatch refreshes(FParentCommandListManager, list);
                    for (int32_t i = list->GetCommandCount() - 1; i >= 0; --i) {
                        // Asks for the command eight places ahead of the backward walk: command 12
                        // at i = 20, command 0 at i = 8. Below 8 none are left to request. This
                        // affects speed only, not the result.
                        if (i >= 8)
                            if (const TCustomCommand* ahead = list->GetCommand(i - 8))
                                PrefetchCommand(ahead);
                        if (TCustomCommand* c = list->GetCommand(i))
                            if (c->CheckRecalcCalulatedPositions(false, true))
                                list->SetNeedsRedrawTrack(true);
                    }
                    CommandListManager_Log(text + QStringLiteral("OK"), false);
                }
                if (list->NeedsRedrawTrack()) {
                    // However many commands changed, the list causes a single invalidation here.
                    // Without a view the request is dropped.
                    list->SetNeedsRedrawTrack(false);
                    if (view)
                        view->Invalidate_TracksOfClassAndAddress(keeper->CommandClass()->SpurControlClass(),
                                                                 list->CommandAddress());
                }
            }
        }
        CommandListManager_Log(QStringLiteral("TKeeperOfCommandListKeeper.Internal_SortCommandlists...OK"),
                               true);
    } catch (const std::exception& e) {
        CommandListManager_Log(
            QStringLiteral("TKeeperOfCommandListKeeper.Internal_SortCommandlists exception: ") +
            KeepersExceptionText(e));
    }
}

void TKeeperOfCommandListKeeper::RecalcAll() {
    TCommandListmanager* m = FParentCommandListManager;
    TCommandListAccessGuard access(m, true);
    // The recursion flag is a plain bool because it is read and written under the exclusive access
    // taken above. A nested call returns at once, and a refused one leaves the rebuild request
    // standing.
    if ((m && !access.Granted()) || RecalcAllRekursion)
        return;
    RecalcAllRekursion = true;
    bool updatesSuspended = false;
    try {
        CommandListManager_Log(QStringLiteral("CommandlistManager: Recalculating all..."), true);
        if (m) {
            m->SetUpdateCommands_Mode(false);
            updatesSuspended = true;
            // The exchange reads and lowers the flag in one step, so a deletion reported by
            // another thread in between cannot be lost.
            if (m->FCommandsWereDeleted.exchange(false))
                ShowModelServices().Reset_Actuals(false);
        }
        for (TCommandListKeeper* keeper : FCommandListKeeperList)
            if (keeper)
                for (int32_t a = 0; a < keeper->CommandListCount(); ++a)
                    if (TCommandList* list = keeper->CommandListAt(a))
                        list->Clear();
        if (m) {
            TCustomCommand* c = m->BaseUniqueCommand();
            while (c) {
                // Fetched first because FreeCommand may end the life of c, after which its link
                // must not be read.
                TCustomCommand* next = c->NextUniqueCommandPtr();
                // The inner try limits a failure to one command; the walk then goes on with the
                // next.
                try {
                    CommandListManager_Log(QStringLiteral("CommandlistManager: Recalculating all...") +
                                               c->CommandDescription(true),
                                           false);
                    if (c->CommandDeleted()) {
                        m->FreeCommand(c);
                    } else if (TCommandList* list = m->GetCommandListForCommand(c, true)) {
                        // Updates are suspended: the list takes it at the front
                        // and sorts itself in the following pass.
                        list->Add(c);
                        c->FParentCommandList = list;
                        c->NeedsRecalcCalulatedPositions();
                        list->SetNeedsRedrawTrack(true);
                    }
                } catch (const std::exception&) {
                }
                c = next;
            }
            m->SetUpdateCommands_Mode(true);
            updatesSuspended = false;
        }
        CommandListManager_Log(QStringLiteral("CommandlistManager: Recalculating all...OK"), true);
        // Both requests count as met only once the rebuild has run through. After an exception
        // they stay up, so a later Update repeats it.
        FNeedsSorting_KeeperOfCommandListKeeper.store(false);
        FNeedsRecalcAll.store(false);
    } catch (const std::exception& e) {
        CommandListManager_Log(QStringLiteral("TKeeperOfCommandListKeeper.RecalcAll exception: ") +
                               KeepersExceptionText(e));
        // updatesSuspended can be true only when m is not null, so m needs no test here. Without
        // this call updates would stay switched off after a failed rebuild.
        if (updatesSuspended)
            m->SetUpdateCommands_Mode(true);
    }
    // Reached after success and after a logged exception alike; if it stayed true, every later
    // rebuild would return immediately.
    RecalcAllRekursion = false;
}

// Returns whether work was pending, not whether it succeeded: an exception in the sorting pass is
// logged and the result is still true. Refused access gives false and leaves the flags for a later
// call.
bool TKeeperOfCommandListKeeper::Update() {
    TCommandListAccessGuard access(FParentCommandListManager, true);
    if (FParentCommandListManager && !access.Granted())
        return false;
    bool result = false;
    try {
        // Taken before RecalcAll, which lowers two of these flags. If only the rebuild was
        // requested, testing afterwards would find nothing and skip the sorting that the refilled
        // lists need.
        result = FNeedsRecalcAll.load() || FNeedsSorting_KeeperOfCommandListKeeper.load() ||
                 FNeedsChecking_CommandLists.load();
        if (FNeedsRecalcAll.load())
            RecalcAll();
        if (result) {
            // Lowered before the pass, so that requests raised during it remain for the next
            // Update.
            FNeedsSorting_KeeperOfCommandListKeeper.store(false);
            FNeedsChecking_CommandLists.store(false);
            Internal_SortCommandlists();
        }
    } catch (const std::exception& e) {
        CommandListManager_Log(QStringLiteral("TKeeperOfCommandListKeeper.Update exception: ") +
                               KeepersExceptionText(e));
    }
    return result;
}

} // namespace marlith
