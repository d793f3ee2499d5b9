/*
 * Keeps the commands of one class and address in start order and finds the command at a given
 * position. A command enters through its own GetParentCommandList, which picks the list and calls
 * Add. Add either inserts in place and numbers the commands at once, or appends and leaves order,
 * numbers and channel sub-lists to a later Sort. A command carries its index in the whole list and
 * in its channel sub-list, so neighbours are reached without a search while those numbers match
 * the lists. While a list is flagged for sorting, searches by position give only their default or
 * empty result.
 */
#include "model/commands/CommandList_Manager_List.h"

#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>

namespace marlith {

namespace {

QString ListExceptionText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// The last index in 0..Count-1 whose start (GetMinPosition) is at or before
// Position, by the bisection the position searches use; -1 when none.
template <class At> int32_t ListLastStartAtOrBefore(int32_t Count, At CommandAt, int64_t Position) {
    if (Count <= 0)
        return -1;
    int32_t lo = 0;
    int32_t hi = Count - 1;
    int32_t index = (hi - lo) / 2;
    // Narrows lo and hi until they are neighbours. With starts 0, 10, 20, 30 and Position 25 the
    // probes are index 1 and index 2, which leaves lo = 2 and hi = 3; 30 is too late, 20 fits, and
    // the result is 2. For a single command the body runs once with lo, hi and index all 0.
    do {
        if (CommandAt(index)->GetMinPosition() > Position)
            hi = index;
        else
            lo = index;
        // With hi - lo of 2 or more this probe lies strictly between the two, so the range shrinks
        // on each pass and the loop ends.
        index = hi - (hi - lo) / 2;
    } while (hi - lo >= 2);
    // Up to two candidates are left, and hi may not have been probed yet. It is asked first
    // because the later of two fitting commands is wanted.
    if (CommandAt(hi)->GetMinPosition() <= Position)
        return hi;
    if (CommandAt(lo)->GetMinPosition() <= Position)
        return lo;
    return -1;
}

} // namespace

// ---------------------------------------------------------------------------
// TSingleStartTimeSortedCommandList

TSingleStartTimeSortedCommandList::TSingleStartTimeSortedCommandList(const QString& ANameDescription)
    : FNameDescription(ANameDescription) {}

// Among several entries of the same start the one the bisection hits first is given, not the first
// of them: with starts 20, 20, 20 that is index 1. To find one particular command,
// IndexOfCommandItself is needed.
int32_t TSingleStartTimeSortedCommandList::IndexOf(const TCustomCommand* aCommand,
                                                   bool ExactSearchOnly) const {
    const int64_t start = aCommand->StartZeit();
    int32_t lo = 0;
    int32_t hi = Count() - 1;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        const int64_t s = FCommands[static_cast<size_t>(mid)]->StartZeit();
        if (s < start) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (s == start)
                return mid;
        }
    }
    // After a miss lo equals the number of entries that start earlier, so inserting there keeps
    // the order. For starts 10 and 30 and a new 20 it ends at 1, for an empty list at 0.
    return ExactSearchOnly ? -1 : lo;
}

int32_t TSingleStartTimeSortedCommandList::IndexOfCommandItself(const TCustomCommand* aCommand) const {
    const int32_t at = IndexOf(aCommand, true);
    if (at < 0)
        return -1;
    const int64_t start = aCommand->StartZeit();
    // The bisection landed somewhere in the run of equal starts. The run is walked from there to
    // its beginning and then to its end, comparing pointers, since equal starts do not mean the
    // same command.
    for (int32_t i = at; i >= 0 && FCommands[static_cast<size_t>(i)]->StartZeit() == start; --i)
        if (FCommands[static_cast<size_t>(i)] == aCommand)
            return i;
    for (int32_t i = at + 1; i < Count() && FCommands[static_cast<size_t>(i)]->StartZeit() == start; ++i)
        if (FCommands[static_cast<size_t>(i)] == aCommand)
            return i;
    return -1;
}

int32_t TSingleStartTimeSortedCommandList::Add(TCustomCommand* aCommand) {
    // A list filled in order (the sort of the whole list) appends: a start
    // behind every start here is neither in the list nor placed elsewhere.
    if (FCommands.empty() || FCommands.back()->StartZeit() < aCommand->StartZeit()) {
        FCommands.push_back(aCommand);
        return Count() - 1;
    }
    // Adding a command that is already filed changes nothing and gives the place it has.
    const int32_t existing = IndexOfCommandItself(aCommand);
    if (existing >= 0)
        return existing;
    // When the start is already present, the new command goes in front of the entry found: a
    // second 20 added to 10, 20, 30 takes index 1 and moves the old one to 2.
    const int32_t place = IndexOf(aCommand, false);
    FCommands.insert(FCommands.begin() + place, aCommand);
    return place;
}

// Gives the index the command had, so that the caller can renumber from that place on, or -1 if it
// was not here.
int32_t TSingleStartTimeSortedCommandList::Remove(TCustomCommand* aCommand) {
    int32_t index = IndexOfCommandItself(aCommand);
    if (index < 0) {
        // The start may have changed since the command was filed.
        const auto it = std::find(FCommands.begin(), FCommands.end(), aCommand);
        if (it == FCommands.end())
            return -1;
        index = static_cast<int32_t>(it - FCommands.begin());
    }
    FCommands.erase(FCommands.begin() + index);
    return index;
}

void TSingleStartTimeSortedCommandList::Delete(int32_t Index) {
    if (Index >= 0 && Index < Count())
        FCommands.erase(FCommands.begin() + Index);
}

TCustomCommand* TSingleStartTimeSortedCommandList::GetCommand(int32_t Index) const {
    if (Index < 0 || Index >= Count())
        return nullptr;
    return FCommands[static_cast<size_t>(Index)];
}

// ---------------------------------------------------------------------------
// Channel sub-lists

TCommandListForOneChannel::TCommandListForOneChannel(TCommandList* AParentCommandList, int32_t AChannelNr)
    : FParentCommandList(AParentCommandList), FChannelNr(AChannelNr),
      FCommands(QStringLiteral("CommandListForOneChannel[%1[%2, %3]]: ")
                    .arg(AParentCommandList->CommandClass()->CommandName())
                    .arg(AParentCommandList->CommandAddress())
                    .arg(AChannelNr)) {}

// After an insert or erase only the entries from that place on have shifted, so the earlier ones
// keep their numbers. CommandAtRelativePos steps from these numbers to the neighbours.
void TCommandListForOneChannel::Renumber(int32_t FromIndex) {
    for (int32_t i = std::max(FromIndex, 0); i < FCommands.Count(); ++i)
        FCommands.GetCommand(i)->FChannelbasedCommandList_Index = i;
}

void TCommandListForOneChannel::AddCommand(TCustomCommand* aCommand) {
    const int32_t place = FCommands.Add(aCommand);
    Renumber(place);
}

void TCommandListForOneChannel::RemoveCommand(TCustomCommand* aCommand) {
    const int32_t index = FCommands.Remove(aCommand);
    if (index >= 0) {
        aCommand->FChannelbasedCommandList_Index = -1;
        Renumber(index);
    }
}

TCommandListForAllChannels::TCommandListForAllChannels(TCommandList* AParentCommandList)
    : FParentCommandList(AParentCommandList) {}

void TCommandListForAllChannels::AddCommand(TCustomCommand* aCommand) {
    try {
        // A command that uses no channels, or has none set, gets -1 in both fields, so that a
        // later RemoveCommand finds no sub-list for it.
        if (aCommand->UsesChannels() && aCommand->FChannelNr >= 0) {
            // A sub-list lies at the index of its channel number, so gaps have to be filled: with
            // one sub-list present and a command of channel 3 arriving, those for 1, 2 and 3 are
            // made.
            while (CommandListChannelCount() <= aCommand->FChannelNr)
                FCommandListForChannels.push_back(std::make_unique<TCommandListForOneChannel>(
                    FParentCommandList, CommandListChannelCount()));
            FCommandListForChannels[static_cast<size_t>(aCommand->FChannelNr)]->AddCommand(aCommand);
        } else {
            aCommand->FChannelNr = -1;
            aCommand->FChannelbasedCommandList_Index = -1;
        }
    } catch (const std::exception&) {
    }
}

// The channel number the command has now selects the sub-list, so it must still be the one the
// command was filed under.
void TCommandListForAllChannels::RemoveCommand(TCustomCommand* aCommand) {
    if (TCommandListForOneChannel* sub = GetCommandListForChannel(aCommand->FChannelNr))
        sub->RemoveCommand(aCommand);
}

// The sub-lists are emptied but kept, so the channel count does not shrink and a refill by Sort
// can reuse them.
void TCommandListForAllChannels::ClearAll() {
    for (auto& sub : FCommandListForChannels)
        sub->Clear();
}

// A channel above the highest one met so far gives null just as -1 does; callers take null to mean
// that the channel has no commands.
TCommandListForOneChannel* TCommandListForAllChannels::GetCommandListForChannel(int32_t ChannelNr) const {
    if (ChannelNr < 0 || ChannelNr >= CommandListChannelCount())
        return nullptr;
    return FCommandListForChannels[static_cast<size_t>(ChannelNr)].get();
}

// ---------------------------------------------------------------------------
// TCommandList

TCommandList::TCommandList(TCommandListmanager* AManager, TCommandListKeeper* AKeeper, int32_t AAddress,
                           TCommandClass ACommandClass)
    : FNameDescription(
          QStringLiteral("CommandList[%1[%2]]: ").arg(ACommandClass->CommandName()).arg(AAddress)),
      FParentCommandListManager(AManager), FParentCommandListKeeper(AKeeper),
      FMehrSpurProjekt(AManager ? AManager->MehrSpurProjekt() : nullptr), FCommandClass(ACommandClass),
      FCommandAddress(AAddress), FCommandListByChannels(std::make_unique<TCommandListForAllChannels>(this)) {
    FCommandList.reserve(500);
}

// A command may belong to another list by now, so the pointer is cleared only where it still names
// this one.
TCommandList::~TCommandList() {
    // The commands stay; they only forget this list.
    for (TCustomCommand* c : FCommandList)
        if (c->FParentCommandList == this)
            c->FParentCommandList = nullptr;
}

// The list must have been made with new, and the caller must not touch it after this call.
void TCommandList::Destroy(bool RemoveFromList) {
    if (RemoveFromList && FParentCommandListKeeper)
        FParentCommandListKeeper->RemoveCommandList(this);
    delete this;
}

// Null is ignored: a project once set can be replaced but not taken away.
void TCommandList::SetMehrSpurProjekt(TCommandListProject* Value) {
    if (Value && Value != FMehrSpurProjekt)
        FMehrSpurProjekt = Value;
}

void TCommandList::PlaceInChannelList(TCustomCommand* aCommand) {
    if (FCommandClass->UsesChannels())
        FCommandListByChannels->AddCommand(aCommand);
    else
        aCommand->FChannelbasedCommandList_Index = -1;
}

// Find and CommandAtRelativePos check that the slot really holds the command before they use its
// index. A wrong number therefore costs Find a search and leaves the command without neighbours,
// which is why in-place changes renumber at once.
void TCommandList::RenumberFrom(int32_t FromIndex) {
    for (int32_t i = std::max(FromIndex, 0); i < GetCommandCount(); ++i)
        FCommandList[static_cast<size_t>(i)]->FCommandList_Index = i;
}

int32_t TCommandList::Add(TCustomCommand* aCommand) {
    // Changes to the list ask for access with true, searches with false. A list without a manager
    // goes on without access being granted.
    TCommandListAccessGuard access(FParentCommandListManager, true);
    if (FParentCommandListManager && !access.Granted())
        return -1;
    TCommandListmanager* m = FParentCommandListManager;
    if (InBulkAddMode() || CommandListsBeingRebuilt() || (m && !m->UpdateCommands_Mode())) {
        // Appended now and put in order once by Sort: the order there is a
        // total one, so where a command was appended does not matter.
        FCommandList.push_back(aCommand);
        // Until Sort has run, the command has neither its list index nor its place in a channel
        // sub-list, and the index given back is only the place at the end. A command appended
        // twice is tolerated here, because Sort drops the duplicate.
        NeedsSorting();
        return GetCommandCount() - 1;
    }
    int32_t index = 0;
    // Find may sort the list first. A command already present is not inserted again. On a miss,
    // the index Find leaves behind takes only the start into account, so the place is worked out
    // anew below.
    if (Find(aCommand, index, true))
        return index;
    // Among commands of the same start the place follows the whole order
    // (channel, duration), not the start alone.
    index = static_cast<int32_t>(std::lower_bound(FCommandList.begin(), FCommandList.end(), aCommand,
                                                  [](const TCustomCommand* A, const TCustomCommand* B) {
                                                      return CompareCommandsByStartTime(A, B) < 0;
                                                  }) -
                                 FCommandList.begin());
    FCommandList.insert(FCommandList.begin() + index, aCommand);
    // The new command and all those behind it have moved, so the numbers are renewed from the
    // insertion place on: an insert at 2 in a list of 5 renumbers indexes 2 to 5.
    RenumberFrom(index);
    PlaceInChannelList(aCommand);
    IncLastChangedTag();
    return index;
}

// Takes the command out of the whole list and its channel sub-list and gives the index it had. The
// command's FParentCommandList is left alone; GetParentCommandList sets it afterwards.
int32_t TCommandList::Remove(TCustomCommand* aCommand) {
    TCommandListAccessGuard access(FParentCommandListManager, true);
    if (FParentCommandListManager && !access.Granted())
        return -1;
    int32_t index = -1;
    try {
        if (Find(aCommand, index, true)) {
            FCommandList.erase(FCommandList.begin() + index);
            FCommandListByChannels->RemoveCommand(aCommand);
            aCommand->FCommandList_Index = -1;
            TCommandListmanager* m = FParentCommandListManager;
            // While changes are being collected, one later Sort renumbers everything. Otherwise
            // the commands behind the gap move up now: after removing index 2 of 5, the former 3
            // and 4 become 2 and 3.
            if (m && (!m->UpdateCommands_Mode() || m->FCommandsWereAdded.load()))
                NeedsSorting();
            else
                RenumberFrom(index);
            IncLastChangedTag();
        } else {
            // Find may have left an insertion place here, which must not be mistaken for the index
            // of a removed command.
            index = -1;
        }
    } catch (const std::exception& e) {
        CommandListManager_Log(QStringLiteral("TCommandList.Remove exception: ") + ListExceptionText(e));
    }
    return index;
}

// The commands themselves stay alive but lose their parent, so their next GetParentCommandList
// looks up a list for them again. Their list indexes are not reset, which is why
// CommandAtRelativePos checks the slot.
void TCommandList::Clear() {
    TCommandListAccessGuard access(FParentCommandListManager, true);
    if (FParentCommandListManager && !access.Granted())
        return;
    for (TCustomCommand* c : FCommandList)
        if (c->FParentCommandList == this)
            c->FParentCommandList = nullptr;
    FCommandList.clear();
    FCommandListByChannels->ClearAll();
    // The flag keeps searches by position from treating the emptied list as complete before Sort
    // has run.
    NeedsSorting();
    IncLastChangedTag();
}

void TCommandList::NeedsSorting() {
    TCommandListmanager* m = FParentCommandListManager;
    // A list without a keeper, or one whose manager is being destroyed, is not flagged.
    if (!FParentCommandListKeeper || (m && m->IsDestroying()))
        return;
    // The list's own flag goes up before the keeper is told, so that a check started by that call
    // already finds this list marked.
    FNeedsSorting.store(true, std::memory_order_release);
    if (m)
        m->FKeeperOfCommandListKeeper->SetNeedsChecking_CommandLists(true);
}

// Puts the list in its total order, drops duplicates, renumbers, and fills the channel sub-lists
// anew. The list must not be read by index across this call, since any command may move.
void TCommandList::Sort() {
    TCommandListDirectExclusiveGuard access;
    if (!access.Granted())
        return;
    try {
        // Lowered before the work and not after it, so that a request arriving during the sort
        // stays standing instead of being wiped out at the end.
        FNeedsSorting.store(false, std::memory_order_release);
        // From here on Add inserts in place again, unless the manager or a rebuild still asks for
        // appending.
        SetBulkAddMode(false);
        CommandListManager_Log(FNameDescription + QStringLiteral("Sorting..."), false);
        // Equal commands keep their order by their list index; the reference
        // breaks the last ties so that the same command twice ends up side by
        // side and is dropped below.
        const auto before = [](const TCustomCommand* A, const TCustomCommand* B) {
            // std::less gives pointers a total order, which a plain comparison of unrelated
            // pointers does not promise. It decides only when the commands compare as equal.
            const int r = CompareCommandsByStartTime(A, B);
            return r < 0 || (r == 0 && std::less<const TCustomCommand*>()(A, B));
        };
        // A project read from disk arrives mostly in order: the sorted head
        // stays, only the rest is sorted and merged in.
        const auto tail = std::is_sorted_until(FCommandList.begin(), FCommandList.end(), before);
        // With starts 10, 20, 30, 25, 5 the sorted head ends before 25. The rest becomes 5, 25,
        // and the merge gives 5, 10, 20, 25, 30. A list already in order skips both steps.
        if (tail != FCommandList.end()) {
            std::sort(tail, FCommandList.end(), before);
            std::inplace_merge(FCommandList.begin(), tail, FCommandList.end(), before);
        }
        CommandListManager_Log(FNameDescription + QStringLiteral("Sorting...numbering..."), false);
        // The sub-lists are refilled in the loop below. As the commands then arrive in list order,
        // a sub-list can mostly append instead of searching for the place.
        FCommandListByChannels->ClearAll();
        // Duplicates must go before the numbering, or one command would be given two indexes and
        // keep the second. std::unique removes only adjacent equals, which the tie-break by
        // pointer provides.
        FCommandList.erase(std::unique(FCommandList.begin(), FCommandList.end()), FCommandList.end());
        for (int32_t i = 0; i < GetCommandCount(); ++i) {
            TCustomCommand* c = FCommandList[static_cast<size_t>(i)];
            // Only a command whose index changed is told to recalculate its positions.
            if (c->FCommandList_Index != i) {
                c->FCommandList_Index = i;
                c->NeedsRecalcCalulatedPositions();
            }
            PlaceInChannelList(c);
        }
        IncLastChangedTag();
        CommandListManager_Log(FNameDescription + QStringLiteral("Sorting...OK"), false);
    } catch (const std::exception& e) {
        CommandListManager_Log(QStringLiteral("TCommandList.Sort exception: ") + ListExceptionText(e));
    }
}

// Index is set to the command's place on success. When the search misses, it holds the place for
// the start, or a command with the same start. When access is refused or the list still needs
// sorting, it is left untouched.
bool TCommandList::Find(TCustomCommand* aCommand, int32_t& Index, bool AllowListSorting) {
    TCommandListAccessGuard access(FParentCommandListManager, false);
    if (FParentCommandListManager && !access.Granted())
        return false;
    try {
        if (ListNeedsSorting() && AllowListSorting)
            Sort();
        const int32_t n = GetCommandCount();
        const int32_t own = aCommand->FCommandList_Index;
        // The command's own index is tried first and counts only if the slot holds that very
        // command. This works even in an unsorted list and spares the search in the normal case.
        if (own >= 0 && own < n && FCommandList[static_cast<size_t>(own)] == aCommand) {
            Index = own;
            return true;
        }
        // The bisection needs an ordered list. This is reached when sorting was not allowed or did
        // not take place.
        if (ListNeedsSorting())
            return false;
        // The whole list is searched by FPossibleStartZeit, whereas the channel sub-lists go by
        // StartZeit(); the two must not be mixed within one search.
        const int64_t start = aCommand->FPossibleStartZeit;
        int32_t lo = 0;
        int32_t hi = n - 1;
        bool match = false;
        while (lo <= hi) {
            const int32_t mid = (lo + hi) / 2;
            const int64_t s = FCommandList[static_cast<size_t>(mid)]->FPossibleStartZeit;
            if (s < start) {
                lo = mid + 1;
            } else {
                hi = mid - 1;
                if (s == start) {
                    match = true;
                    // With hi already at mid - 1 this ends the loop and leaves lo on the match.
                    lo = mid;
                }
            }
        }
        Index = lo;
        if (!match)
            return false;
        if (FCommandList[static_cast<size_t>(Index)] == aCommand)
            return true;
        // Other commands may share the start, so its neighbours are checked in both directions.
        // With starts 10, 20, 20, 30 the bisection stops at index 1; if the command sought is the
        // other 20, the walk back ends at the 10 and the walk forward finds it at 2.
        for (int32_t i = Index - 1;
             i >= 0 && FCommandList[static_cast<size_t>(i)]->FPossibleStartZeit == start; --i)
            if (FCommandList[static_cast<size_t>(i)] == aCommand) {
                Index = i;
                return true;
            }
        for (int32_t i = Index + 1;
             i < n && FCommandList[static_cast<size_t>(i)]->FPossibleStartZeit == start; ++i)
            if (FCommandList[static_cast<size_t>(i)] == aCommand) {
                Index = i;
                return true;
            }
        return false;
    } catch (const std::exception& e) {
        CommandListManager_Log(QStringLiteral("TCommandList.Find exception: ") + ListExceptionText(e));
        return false;
    }
}

TCustomCommand* TCommandList::GetCommandsByChannel(int32_t Channel, int32_t Index) const {
    // Appended commands reach the sub-lists only in Sort, so until then the sub-lists are
    // incomplete and count as empty.
    if (ListNeedsSorting() || !CommandsByChannelInUse())
        return nullptr;
    const TCommandListForOneChannel* sub = FCommandListByChannels->GetCommandListForChannel(Channel);
    return sub ? sub->GetCommand(Index) : nullptr;
}

int32_t TCommandList::GetCommandsByChannelCountForChannel(int32_t Channel) const {
    if (ListNeedsSorting() || !CommandsByChannelInUse())
        return 0;
    const TCommandListForOneChannel* sub = FCommandListByChannels->GetCommandListForChannel(Channel);
    return sub ? sub->CommandCount() : 0;
}

// Bisects by the ends of the commands, which relies on the ends rising with the list order. A
// negative Channel, or a class without channels, searches the whole list.
int32_t TCommandList::IndexOfFirstCommandBehindPosition(int64_t Position, int32_t DefaultResult,
                                                        int32_t Channel) const {
    if (ListNeedsSorting())
        return DefaultResult;
    int32_t index = DefaultResult;
    try {
        const TCommandListForOneChannel* sub = nullptr;
        if (CommandsByChannelInUse() && Channel >= 0) {
            sub = FCommandListByChannels->GetCommandListForChannel(Channel);
            if (!sub)
                return DefaultResult;
        }
        const int32_t count = sub ? sub->CommandCount() : GetCommandCount();
        if (count <= 0)
            return DefaultResult;
        auto at = [this, sub](int32_t i) {
            return sub ? sub->GetCommand(i) : FCommandList[static_cast<size_t>(i)];
        };
        int32_t lo = 0;
        int32_t hi = count - 1;
        index = (hi - lo) / 2;
        // Finds the first end at or after Position. With ends 10, 20, 30 and Position 15 it probes
        // index 1, then 0, and ends at 1. With Position 40 it ends at 2, the last command,
        // although that one ends before Position; FirstCommandInPosition tests for this.
        while (lo < hi) {
            if (at(index)->GetMaxPosition() < Position)
                lo = index + 1;
            else
                hi = index;
            index = lo + (hi - lo) / 2;
        }
    } catch (const std::exception& e) {
        CommandListManager_Log(QStringLiteral("TCommandList.IndexOfFirstCommandBehindPosition exception: ") +
                               ListExceptionText(e));
    }
    return index;
}

namespace {

// The result of each thread's last whole-list position search of a list, the
// first guess of its next search of that list: a device looks up the same
// list frame after frame, mostly finding the same command or the next one.
// Kept per thread, so that readers on several cores (the devices, the
// timeline) never write a line they share; a guess is checked before it is
// used, so a list freed and another made at the same place costs one search.
struct TListPositionGuess {
    const TCommandList* List;
    int32_t Index;
};
// Must stay a power of two, because the slot is picked with a mask of this number less one.
constexpr size_t ListPositionGuesses = 64;
// All slots start with a null List, so no list matches until its first search has stored a guess.
constinit thread_local TListPositionGuess ListPositionGuess[ListPositionGuesses] = {};

TListPositionGuess& ListPositionGuessOf(const TCommandList* List) {
    // The low six bits of the address are dropped and the next six choose the slot. Lists at
    // 0x1000 and 0x1040 get slots 0 and 1, while one at 0x2000 shares slot 0 with the first; such
    // lists displace each other's guess, which costs a search but gives no wrong result.
    return ListPositionGuess[(reinterpret_cast<uintptr_t>(List) >> 6) & (ListPositionGuesses - 1)];
}

// The bisection of the whole list, remembered as the next first guess.
[[gnu::noinline]] int32_t WholeListSearch(const std::vector<TCustomCommand*>& Commands, const TCommandList* List,
                                          int64_t Position) noexcept {
    // The list must not be empty here. A Position before the first command is answered at once and
    // stores no guess.
    if (Commands.front()->GetMinPosition() > Position)
        return -1;
    const int32_t result = ListLastStartAtOrBefore(
        static_cast<int32_t>(Commands.size()), [&Commands](int32_t i) { return Commands[static_cast<size_t>(i)]; },
        Position);
    ListPositionGuessOf(List) = {List, result};
    return result;
}

// The last command of the whole (sorted) list that starts at or before
// Position, or -1. The usual case during playback is tried first: the same
// command as last time, or the one behind it. A guess that holds implies
// that the list's first command starts at or before Position too.
inline int32_t WholeListLastStartAtOrBefore(const std::vector<TCustomCommand*>& Commands, const TCommandList* List,
                                            int64_t Position) noexcept {
    const int32_t count = static_cast<int32_t>(Commands.size());
    if (count == 0)
        return -1;
    TListPositionGuess& guess = ListPositionGuessOf(List);
    const int32_t c = guess.List == List ? guess.Index : -1;
    // The list may have shrunk since the guess was stored, so the index is checked against the
    // present count before it is used.
    if (c >= 0 && c < count) {
        const TCustomCommand* at = Commands[static_cast<size_t>(c)];
        if (!at->CommandDeleted() && at->GetMinPosition() <= Position) {
            // The test for the last index comes first, so that the entry behind it is not read
            // past the end. With starts 0, 100, 200, 300, guess 1 and Position 150, 100 fits and
            // 200 is too late, so the result is 1.
            if (c == count - 1 || Commands[static_cast<size_t>(c) + 1]->GetMinPosition() > Position)
                return c;
            // The next command is known to start at or before Position, since the test above
            // failed; only the one after it is left to check. In the same example Position 250
            // gives 2, while 350 goes on to the full search.
            if (c + 1 == count - 1 || Commands[static_cast<size_t>(c) + 2]->GetMinPosition() > Position) {
                // The slot already belongs to this list, or there would have been no guess, so
                // only the index has to change.
                guess.Index = c + 1;
                return c + 1;
            }
        }
    }
    return WholeListSearch(Commands, List, Position);
}

} // namespace

int32_t TCommandList::IndexOfLastCommandInPosition(int64_t Position, int32_t Channel,
                                                   int32_t /*CachedLastIndex*/) const {
    if (ListNeedsSorting())
        return -1;
    try {
        // Only the search of the whole list keeps a guess; a channel sub-list is bisected each
        // time.
        if (CommandsByChannelInUse() && Channel >= 0) {
            const TCommandListForOneChannel* sub = FCommandListByChannels->GetCommandListForChannel(Channel);
            if (!sub)
                return -1;
            return ListLastStartAtOrBefore(
                sub->CommandCount(), [sub](int32_t i) { return sub->GetCommand(i); }, Position);
        }
        return WholeListLastStartAtOrBefore(FCommandList, this, Position);
    } catch (const std::exception& e) {
        CommandListManager_Log(QStringLiteral("TCommandList.IndexOfLastCommandInPosition exception: ") +
                               ListExceptionText(e));
        return -1;
    }
}

TCustomCommand* TCommandList::FirstCommandInPosition(int64_t Position) const {
    TCommandListAccessGuard access(FParentCommandListManager, false);
    if (FParentCommandListManager && !access.Granted())
        return nullptr;
    TCustomCommand* c = GetCommand(IndexOfFirstCommandBehindPosition(Position, -1, -1));
    // The search gives the last command even when all commands end before Position, so the end is
    // tested again here. For an empty or unsorted list the default of -1 has already led to null.
    if (!c || c->GetMaxPosition() < Position)
        return nullptr;
    return c;
}

TCustomCommand* TCommandList::LastCommandInPosition(int64_t Position) const {
    TCommandListAccessGuard access(FParentCommandListManager, false);
    if ((FParentCommandListManager && !access.Granted()) || ListNeedsSorting())
        return nullptr;
    // Every index found is in the list, of a command starting at or before
    // Position.
    const int32_t i = WholeListLastStartAtOrBefore(FCommandList, this, Position);
    // The command's end is not looked at: it counts as in effect until the next one starts.
    return i >= 0 ? FCommandList[static_cast<size_t>(i)] : nullptr;
}

void TCommandList::UpdateSpurControls(int32_t aAddress) {
    if (!ShowModelServices().MainWindowHasMehrSpurControl() || !FParentCommandListManager)
        return;
    // An address of -1 stands for the list's own address.
    if (TMehrSpurControlView* view = FParentCommandListManager->MehrSpurControl())
        view->Invalidate_TracksOfClassAndAddress(FCommandClass->SpurControlClass(),
                                                 aAddress == -1 ? FCommandAddress : aAddress);
}

void TCommandList::UpdateHeaderPanels(int32_t aAddress) {
    if (!ShowModelServices().MainWindowHasMehrSpurControl() || !FParentCommandListManager)
        return;
    if (TMehrSpurControlView* view = FParentCommandListManager->MehrSpurControl())
        view->Invalidate_HeaderPanelsOfClassAndAddress(FCommandClass->SpurControlClass(),
                                                       aAddress == -1 ? FCommandAddress : aAddress);
}

// ---------------------------------------------------------------------------
// TCustomCommand: its list and its neighbours

TCommandList* TCustomCommand::GetParentCommandList() {
    TCommandListmanager* m = FParentCommandListManager;
    if (!m)
        return nullptr;
    TCommandList* old = FParentCommandList;
    // The usual case is settled without asking for access: the present list still fits.
    if (old && old->CommandAddress() == FAddress && old->CommandClass() == FClass->ListCommandClass())
        return old;
    TCommandListAccessGuard access(m, true);
    if (!access.Granted())
        return old;
    try {
        TCommandList* list = m->GetCommandListForCommand(this, true);
        if (list == old)
            return old;
        // A command joining a list (anew, or again after its list was
        // emptied to be refilled) has neighbours to be measured against.
        if (list) {
            list->SetNeedsRecalcCalulatedPositions(true);
            FNeedsCheckDauer = true;
            FNeedsRecalcCalulatedPositions = true;
        }
        // Read once, so that leaving the old list and joining the new one follow the same
        // decision.
        const bool bulkPending = m->FCommandsWereAdded.load();
        if (old) {
            if (!bulkPending || m->AllowCommandsAccess_Mode()) {
                old->Remove(this);
            } else if (!old->InBulkAddMode()) {
                // While commands are being added in bulk, the old list is emptied as a whole
                // instead of losing single commands. Clear also takes the parent from its
                // commands, so that they can join again, and the bulk mode keeps this from
                // happening a second time.
                old->Clear();
                old->SetBulkAddMode(true);
            }
        }
        if (list) {
            // During a rebuild Add is called as well, and there it only appends. In the remaining
            // case the command is not added here: its new list is emptied once and put in bulk
            // mode.
            if (!bulkPending || m->AllowCommandsAccess_Mode() || CommandListsBeingRebuilt()) {
                list->Add(this);
            } else if (!list->InBulkAddMode()) {
                list->Clear();
                list->SetBulkAddMode(true);
            }
        }
        // Set last, after both lists have been dealt with, because clearing the old list may have
        // taken the parent from this command.
        FParentCommandList = list;
        return list;
    } catch (const std::exception& e) {
        CommandListManager_Log(
            QStringLiteral("TCustomCommand(Address[%1]).GetParentCommandList exception: ").arg(FAddress) +
            ListExceptionText(e));
        return FParentCommandList;
    }
}

// Pos counts from this command, -1 being the one before and 1 the one behind; past either end the
// result is null. With list index 5 and channel index 2, Pos -1 gives index 4 of the whole list or
// index 1 of the channel sub-list.
TCustomCommand* TCustomCommand::CommandAtRelativePos(int32_t Pos, bool IgnoreChannelsMode) {
    TCommandList* list = FParentCommandList;
    if (!list || FCommandList_Index == -1)
        return nullptr;
    // Sorting renews both indexes of the command, so it has to come before either of them is used.
    if (list->ListNeedsSorting())
        list->Sort();
    // A command that is not where its index says (its list waits for the
    // rebuild) has no neighbours.
    if (list->GetCommand(FCommandList_Index) != this)
        return nullptr;
    if (IgnoreChannelsMode || !UsesChannels() || FChannelNr < 0)
        return list->GetCommand(FCommandList_Index + Pos);
    const TCommandListForOneChannel* sub = list->FCommandListByChannels->GetCommandListForChannel(FChannelNr);
    if (!sub)
        return nullptr;
    return sub->GetCommand(FChannelbasedCommandList_Index + Pos);
}

} // namespace marlith
