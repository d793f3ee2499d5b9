/*
 * Keeps commands, integers and number spans in ordered vectors, so that lookups can halve the list
 * or start from a remembered place. An addition may simply append and set fNeedsToSort; the next
 * Find, Count or indexed read then sorts the vector and drops repeated entries, so even a read can
 * move entries and outdate positions obtained earlier. The command lists hold plain pointers and
 * do not delete the commands they drop. TCustomSortedCommandList builds on this: it turns a
 * command into a text key with GetKey and files it in the TSingleCommandList stored at the same
 * index as that key. TInt64AreasSortedList stands apart and folds a new span into one that it
 * overlaps.
 */
#include "model/commands/CommandList_Manager_Containers.h"

#include "core/Global_Log.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/commands/CommandList_Manager_Registry.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <functional>
#include <vector>

namespace marlith {

namespace {

// Tries the entries at Last, Last + 1 and Last - 1 before a search.
template <class V, class T>
bool ContainersTryLastFind(const std::vector<V>& List, int32_t Last, const T& Item, int32_t& Index) {
    const int32_t n = static_cast<int32_t>(List.size());
    // Last is only a hint and may be outdated or -1: each candidate is checked against the bounds
    // and compared with Item before it counts. With Last = -1 only entry 0 is tested, and an empty
    // list tests nothing.
    for (int32_t i : {Last, Last + 1, Last - 1})
        if (i >= 0 && i < n && List[static_cast<size_t>(i)] == Item) {
            Index = i;
            return true;
        }
    return false;
}

// The binary search of the sets: the lowest place whose key is not below
// Key; Found when an entry has Key.
template <class GetKey, class K>
int32_t ContainersBinarySearch(int32_t Count, GetKey KeyAt, const K& Key, bool& Found,
                               int32_t* Steps = nullptr) {
    // With keys 2, 5, 9 and Key 6, mid is 1 (5 is below, lo becomes 2), then 2 (9 is not below, hi
    // becomes 1). The loop ends with 2, the place where 6 has to be inserted. A Count of 0 skips
    // the loop and gives place 0.
    int32_t lo = 0;
    int32_t hi = Count - 1;
    Found = false;
    int32_t steps = 0;
    while (lo <= hi) {
        ++steps;
        const int32_t mid = (lo + hi) / 2;
        const K k = KeyAt(mid);
        if (k < Key) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (k == Key) {
                Found = true;
                // hi is already mid - 1, so this ends the loop on the first hit. Where several
                // entries share a key, the result is the one the halving happened to reach, and
                // callers that need a particular entry must look at its neighbours.
                lo = mid;
            }
        }
    }
    if (Steps)
        *Steps = steps;
    return lo;
}

// MinDigits pads but does not cut: 47 with three digits gives "02F", while a 64-bit pointer longer
// than eight digits keeps them all.
QString ContainersHex(quint64 Value, int MinDigits) {
    return QString::number(Value, 16).toUpper().rightJustified(MinDigits, QLatin1Char('0'));
}

} // namespace

// ---------------------------------------------------------------------------
// TSingleCommandList

TSingleCommandList::TSingleCommandList(const QString& aNameDescription)
    : FNameDescription(aNameDescription) {}

// Without KeepSorted the command is appended and the sort is put off, so a series of additions
// costs one sort instead of many shifting inserts. The result is then -1, because the final place
// is not known yet. With KeepSorted the result is the command's index, and a command already held
// is not inserted again.
int32_t TSingleCommandList::Add(TCustomCommand* aCommand, bool KeepSorted) {
    if (!KeepSorted) {
        FCommands.push_back(aCommand);
        fNeedsToSort = true;
        return -1;
    }
    int32_t index = 0;
    if (Find(aCommand, index))
        return index;
    FCommands.insert(FCommands.begin() + index, aCommand);
    return index;
}

// Index is also set on a miss: it is then the place where the command has to be inserted, which
// Add relies on. LastFindIndex keeps that place too, so looking up a command just added there
// succeeds on the first try.
bool TSingleCommandList::Find(const TCustomCommand* aCommand, int32_t& Index) {
    if (fNeedsToSort)
        Sort();
    if (ContainersTryLastFind(FCommands, LastFindIndex, const_cast<TCustomCommand*>(aCommand), Index)) {
        LastFindIndex = Index;
        return true;
    }
    bool found = false;
    // The search needs < and ==, but the language promises no overall order for < between pointers
    // to unrelated objects. std::less does, and it is the same order that Sort uses; the two must
    // stay alike or the halving would miss entries.
    struct TKey {
        const TCustomCommand* P;
        bool operator<(const TKey& O) const { return std::less<const TCustomCommand*>()(P, O.P); }
        bool operator==(const TKey& O) const { return P == O.P; }
    };
    Index = ContainersBinarySearch(
        static_cast<int32_t>(FCommands.size()),
        [this](int32_t i) { return TKey{FCommands[static_cast<size_t>(i)]}; }, TKey{aCommand}, found);
    LastFindIndex = Index;
    return found;
}

// Index counts in the sorted order, so a pending sort has to run first. Null marks an index
// outside the list, which is how FindNext in TCustomSortedCommandList notices the end of a sub
// list.
TCustomCommand* TSingleCommandList::GetCommand(int32_t Index) {
    if (fNeedsToSort)
        Sort();
    if (Index < 0 || Index >= static_cast<int32_t>(FCommands.size()))
        return nullptr;
    return FCommands[static_cast<size_t>(Index)];
}

// The sort comes before counting because it also removes repeated commands: after appending the
// same command twice, the count is 1, not 2.
int32_t TSingleCommandList::Count() {
    if (fNeedsToSort)
        Sort();
    return static_cast<int32_t>(FCommands.size());
}

int32_t TSingleCommandList::IndexOf(const TCustomCommand* aCommand) {
    int32_t index = -1;
    return Find(aCommand, index) ? index : -1;
}

void TSingleCommandList::Remove(const TCustomCommand* aCommand) {
    const int32_t index = IndexOf(aCommand);
    if (index >= 0)
        Delete(index);
}

// Reads CommandDeleted() through the stored pointers, so it has to run while the marked commands
// still exist. std::remove_if keeps the remaining entries in their relative order, so a sorted
// list stays sorted and no new sort is needed. Null entries are kept.
void TSingleCommandList::RemoveDeleted() {
    const auto gone = std::remove_if(FCommands.begin(), FCommands.end(),
                                     [](const TCustomCommand* c) { return c && c->CommandDeleted(); });
    if (gone == FCommands.end())
        return;
    FCommands.erase(gone, FCommands.end());
    LastFindIndex = -1;
}

// Works on the vector as it stands, without sorting first. An index is therefore only meaningful
// if it was obtained after the last pending sort, as Remove does through IndexOf.
void TSingleCommandList::Delete(int32_t Index) {
    if (Index < 0 || Index >= static_cast<int32_t>(FCommands.size()))
        return;
    FCommands.erase(FCommands.begin() + Index);
}

void TSingleCommandList::Clear() {
    FCommands.clear();
    fNeedsToSort = false;
    LastFindIndex = -1;
}

void TSingleCommandList::Sort() {
    if (FCommands.empty()) {
        fNeedsToSort = false;
        return;
    }
    try {
        CommandListManager_Log(FNameDescription + QStringLiteral("Sorting..."), true);
        std::sort(FCommands.begin(), FCommands.end(), std::less<TCustomCommand*>());
        // std::unique only removes neighbours, so it depends on the sort above having brought
        // equal pointers together.
        FCommands.erase(std::unique(FCommands.begin(), FCommands.end()), FCommands.end());
        // Cleared only once the entries are sorted and unique. If an exception leaves the block
        // earlier, the flag stays set and the next access tries again.
        fNeedsToSort = false;
        CommandListManager_Log(FNameDescription + QStringLiteral("Sorting...OK"), true);
    } catch (const std::exception& e) {
        CommandListManager_Log(QStringLiteral("TSingleCommandList().Sort exception: ") +
                               QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------
// TGUIDbasedCommandList

int32_t TGUIDbasedCommandList::Add(TCustomCommand* aCommand, bool KeepSorted, int32_t Index) {
    const int32_t n = static_cast<int32_t>(FCommands.size());
    if (KeepSorted) {
        if (fNeedsToSort)
            Sort();
        // A negative Index leaves the place to the GUID. The lookup goes by GUID alone: if an
        // entry already has it, the list is unchanged and the place of that entry is returned.
        // aCommand must not be null here.
        if (Index < 0) {
            int32_t place = 0;
            if (Find(aCommand->CommandGUID(), place))
                return place;
            FCommands.insert(FCommands.begin() + place, aCommand);
            return place;
        }
        FCommands.insert(FCommands.begin() + std::min(Index, n), aCommand);
        return -1;
    }
    // Appending needs no GUID, and the sort is left to the next access. The -1 says that the final
    // place is still open.
    if (Index < 0) {
        FCommands.push_back(aCommand);
        fNeedsToSort = true;
        return -1;
    }
    if (n > 0 && FCommands.back() && FCommands.back()->CommandGUID() >= aCommand->CommandGUID())
        fNeedsToSort = true;
    FCommands.insert(FCommands.begin() + std::min(Index, n), aCommand);
    return -1;
}

bool TGUIDbasedCommandList::Find(int32_t aCommandGUID, int32_t& Index) {
    if (fNeedsToSort)
        Sort();
    const int32_t n = static_cast<int32_t>(FCommands.size());
    // A null entry counts as GUID -1, the same value that Sort gives it; with a different value
    // here the search would not fit the stored order.
    auto guidAt = [this](int32_t i) {
        const TCustomCommand* c = FCommands[static_cast<size_t>(i)];
        return c ? c->CommandGUID() : -1;
    };
    // The end is checked first, so a GUID above all the others needs no search. With GUIDs 3, 5,
    // 9, looking for 12 gives Index 3 and false, which is directly the place to append; looking
    // for 9 gives Index 2 and true.
    if (n > 0) {
        const int32_t last = guidAt(n - 1);
        if (aCommandGUID > last) {
            Index = n;
            return false;
        }
        if (aCommandGUID == last) {
            Index = n - 1;
            LastFindIndex = Index;
            return true;
        }
    }
    bool found = false;
    int32_t steps = 0;
    Index = ContainersBinarySearch(n, guidAt, aCommandGUID, found, &steps);
    LastFindIndex = Index;
    // The receiver is asked before the text is built, so that lookups do not pay for formatting a
    // message nobody takes. An empty list makes no steps and logs nothing.
    if (steps > 0 && LogMessageHasReceiver(false))
        CommandListManager_Log(QStringLiteral("TGUIDbasedCommandList.Find(GUID[%1]): %2 (%3 iterations @i%4)")
                                   .arg(aCommandGUID)
                                   .arg(found ? QStringLiteral("FOUND") : QStringLiteral("NOT FOUND"))
                                   .arg(steps)
                                   .arg(Index),
                               false);
    return found;
}

TCustomCommand* TGUIDbasedCommandList::GetCommand(int32_t Index) {
    if (fNeedsToSort)
        Sort();
    return RawCommand(Index);
}

// Does not sort, so while a sort is pending the index refers to the order in which entries were
// put in. GetCommand sorts first and then uses this for the bounds check.
TCustomCommand* TGUIDbasedCommandList::RawCommand(int32_t Index) const {
    if (Index < 0 || Index >= static_cast<int32_t>(FCommands.size()))
        return nullptr;
    return FCommands[static_cast<size_t>(Index)];
}

int32_t TGUIDbasedCommandList::Count() {
    if (fNeedsToSort)
        Sort();
    return static_cast<int32_t>(FCommands.size());
}

int32_t TGUIDbasedCommandList::IndexOf(const TCustomCommand* aCommand) {
    if (!aCommand)
        return -1;
    int32_t index = 0;
    if (!Find(aCommand->CommandGUID(), index))
        return -1;
    // Several commands may share a GUID for a while: the entry of this very
    // command is looked for among them.
    const int32_t n = static_cast<int32_t>(FCommands.size());
    const int32_t guid = aCommand->CommandGUID();
    // Find may land anywhere in a run of equal GUIDs, so both directions are walked. With GUIDs 4,
    // 7, 7, 7, 9 it lands on index 2; a command at index 3 is missed going down over 2 and 1 and
    // found going up. A null entry or another GUID ends the walk.
    for (int32_t i = index; i >= 0 && FCommands[static_cast<size_t>(i)] &&
                            FCommands[static_cast<size_t>(i)]->CommandGUID() == guid;
         --i)
        if (FCommands[static_cast<size_t>(i)] == aCommand)
            return i;
    for (int32_t i = index + 1; i < n && FCommands[static_cast<size_t>(i)] &&
                                FCommands[static_cast<size_t>(i)]->CommandGUID() == guid;
         ++i)
        if (FCommands[static_cast<size_t>(i)] == aCommand)
            return i;
    return -1;
}

void TGUIDbasedCommandList::Remove(const TCustomCommand* aCommand) {
    const int32_t index = IndexOf(aCommand);
    if (index >= 0)
        Delete(index);
}

void TGUIDbasedCommandList::RemoveDeleted() {
    const auto gone = std::remove_if(FCommands.begin(), FCommands.end(),
                                     [](const TCustomCommand* c) { return c && c->CommandDeleted(); });
    if (gone == FCommands.end())
        return;
    FCommands.erase(gone, FCommands.end());
    LastFindIndex = -1;
}

void TGUIDbasedCommandList::Delete(int32_t Index) {
    if (Index < 0 || Index >= static_cast<int32_t>(FCommands.size()))
        return;
    FCommands.erase(FCommands.begin() + Index);
}

void TGUIDbasedCommandList::Clear() {
    FCommands.clear();
    fNeedsToSort = false;
    LastFindIndex = -1;
}

// GUIDs are handed out one after the other: where they are dense and each
// is held once, every command goes straight to the place its GUID gives
// (when they are exactly the GUIDs from the lowest to the highest, by
// swapping within the list itself; otherwise through a table as long as the
// range of GUIDs). False when they are not dense or one is held twice: the
// list is then in some order of the same entries, for the full sort.
bool TGUIDbasedCommandList::SortDenseGUIDs(std::vector<int32_t>& GUIDs, int32_t Lowest, int32_t Highest) {
    const size_t n = FCommands.size();
    // The difference is taken in 64 bits because two 32-bit GUIDs can lie further apart than
    // int32_t can hold. The limit ties the table's size to the number of commands: 100 commands
    // may span a difference of at most 1424.
    if (n == 0 || Highest < Lowest || uint64_t(int64_t(Highest) - Lowest) > 4 * uint64_t(n) + 1024)
        return false;
    const size_t range = size_t(int64_t(Highest) - Lowest) + 1;
    if (range == n) {
        // Each swap brings one entry to its final place, so the inner loop stays linear overall.
        // GUIDs 12, 10, 11 with Lowest 10 become 11, 10, 12 and then 10, 11, 12.
        for (size_t i = 0; i < n; ++i)
            while (size_t(int64_t(GUIDs[i]) - Lowest) != i) {
                const size_t to = size_t(int64_t(GUIDs[i]) - Lowest);
                // Swapping two equal GUIDs would change nothing and the loop would never end, so
                // this test must come before the swap.
                if (GUIDs[to] == GUIDs[i])
                    return false; // held twice: the pointers decide their order
                std::swap(GUIDs[i], GUIDs[to]);
                // Both vectors are swapped in step, so that GUIDs[i] still belongs to FCommands[i]
                // if a repeated GUID turns up later and Sort has to build its pairs from them.
                std::swap(FCommands[i], FCommands[to]);
            }
        return true;
    }
    std::vector<TCustomCommand*> table(range, nullptr);
    // A separate mark is needed because a null pointer in the table can be a real entry, filed
    // under GUID -1. FCommands is written only after all places are known to be distinct, so
    // returning false here leaves it untouched.
    std::vector<bool> taken(range, false);
    for (size_t i = 0; i < n; ++i) {
        const size_t at = size_t(int64_t(GUIDs[i]) - Lowest);
        if (taken[at])
            return false;
        taken[at] = true;
        table[at] = FCommands[i];
    }
    size_t k = 0;
    // Reading the table from the front closes the gaps: GUIDs 5, 2, 9 with Lowest 2 are at places
    // 3, 0 and 7 of 8 and come back as 2, 5, 9.
    for (size_t at = 0; at < range; ++at)
        if (taken[at])
            FCommands[k++] = table[at];
    return true;
}

void TGUIDbasedCommandList::Sort() {
    try {
        // Each command's GUID is read once; a list already in order (a
        // project whose commands were filed in the order of their GUIDs) is
        // left as it is.
        const size_t n = FCommands.size();
        std::vector<int32_t> guids;
        guids.reserve(n);
        bool ascending = true;
        int32_t lowest = INT32_MAX;
        int32_t highest = INT32_MIN;
        for (size_t i = 0; i < n; ++i) {
            // Asks the processor to load a command 16 entries ahead, since reading GUIDs means
            // visiting objects scattered in memory. It is only a hint and does not affect the
            // result.
            if (i + 16 < n && FCommands[i + 16])
                __builtin_prefetch(FCommands[i + 16]);
            const int32_t g = FCommands[i] ? FCommands[i]->CommandGUID() : -1;
            // The comparison is strict, so equal neighbouring GUIDs also count as unordered and go
            // on to the steps that can deal with repeats.
            ascending = ascending && (i == 0 || guids.back() < g);
            guids.push_back(g);
            lowest = std::min(lowest, g);
            highest = std::max(highest, g);
        }
        if (!ascending && !SortDenseGUIDs(guids, lowest, highest)) {
            // Sorted as (GUID, pointer) pairs side by side in memory:
            // comparing through the pointers would visit every command about
            // log n times.
            std::vector<std::pair<int32_t, TCustomCommand*>> keyed;
            keyed.reserve(n);
            for (size_t i = 0; i < n; ++i)
                keyed.emplace_back(guids[i], FCommands[i]);
            const auto less = [](const std::pair<int32_t, TCustomCommand*>& A,
                                 const std::pair<int32_t, TCustomCommand*>& B) {
                if (A.first != B.first)
                    return A.first < B.first;
                // The pointer decides between equal GUIDs, so that the same command listed twice
                // ends up side by side. Sorted by GUID alone, the order A, B, A could remain and
                // std::unique below would miss the repeat.
                return std::less<const TCustomCommand*>()(A.second, B.second);
            };
            if (!std::is_sorted(keyed.begin(), keyed.end(), less)) {
                std::sort(keyed.begin(), keyed.end(), less);
                for (size_t i = 0; i < keyed.size(); ++i)
                    FCommands[i] = keyed[i].second;
            }
        }
        // Compares pointers, not GUIDs: a command listed twice is reduced to one entry, while two
        // different commands sharing a GUID both stay, which is why IndexOf has to search among
        // them.
        const auto end = std::unique(FCommands.begin(), FCommands.end());
        const bool duplicates = end != FCommands.end();
        FCommands.erase(end, FCommands.end());
        fNeedsToSort = false;
        if (duplicates)
            CommandListManager_Log(
                QStringLiteral("TGUIDbasedCommandList.Sort() ERROR: Found duplicate commands in list!"));
    } catch (const std::exception& e) {
        CommandListManager_Log(QStringLiteral("TGUIDbasedCommandList.Sort() exception: ") +
                               QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------
// TSortedIntegerList

int32_t TSortedIntegerList::Add(int32_t aInteger, bool KeepSorted, int32_t Index) {
    const int32_t n = static_cast<int32_t>(FIntegers.size());
    // Keeps the list a set: a value already present is not inserted again and its index is
    // returned.
    if (KeepSorted && Index < 0) {
        int32_t place = 0;
        if (Find(aInteger, place))
            return place;
        FIntegers.insert(FIntegers.begin() + place, aInteger);
        return place;
    }
    // An explicit place is used without comparing neighbours or requesting a sort, so the caller
    // must give one that fits the order. An Index beyond the end is lowered to the count: 9 in a
    // list of three appends at 3.
    if (Index >= 0) {
        FIntegers.insert(FIntegers.begin() + std::min(Index, n), aInteger);
        return -1;
    }
    FIntegers.push_back(aInteger);
    fNeedsToSort = true;
    return -1;
}

bool TSortedIntegerList::Find(int32_t aInteger, int32_t& Index) {
    if (fNeedsToSort)
        Sort();
    if (ContainersTryLastFind(FIntegers, LastFindIndex, aInteger, Index)) {
        LastFindIndex = Index;
        return true;
    }
    bool found = false;
    Index = ContainersBinarySearch(
        static_cast<int32_t>(FIntegers.size()),
        [this](int32_t i) { return FIntegers[static_cast<size_t>(i)]; }, aInteger, found);
    LastFindIndex = Index;
    return found;
}

// -1 stands for an index outside the list, so a caller that also stores -1 has to check Count to
// tell the two apart.
int32_t TSortedIntegerList::GetIntegers(int32_t Index) {
    if (fNeedsToSort)
        Sort();
    if (Index < 0 || Index >= static_cast<int32_t>(FIntegers.size()))
        return -1;
    return FIntegers[static_cast<size_t>(Index)];
}

// The position follows from the value, so Index plays no part: Value joins the set and no existing
// entry is overwritten.
void TSortedIntegerList::SetIntegers(int32_t /*Index*/, int32_t Value) {
    Add(Value, true, -1);
}

int32_t TSortedIntegerList::Count() {
    if (fNeedsToSort)
        Sort();
    return static_cast<int32_t>(FIntegers.size());
}

int32_t TSortedIntegerList::IndexOf(int32_t aInteger) {
    int32_t index = -1;
    return Find(aInteger, index) ? index : -1;
}

void TSortedIntegerList::Remove(int32_t aInteger) {
    const int32_t index = IndexOf(aInteger);
    if (index >= 0)
        Delete(index);
}

void TSortedIntegerList::Delete(int32_t Index) {
    if (Index < 0 || Index >= static_cast<int32_t>(FIntegers.size()))
        return;
    FIntegers.erase(FIntegers.begin() + Index);
}

void TSortedIntegerList::Clear() {
    FIntegers.clear();
    fNeedsToSort = false;
    LastFindIndex = -1;
}

void TSortedIntegerList::Sort() {
    try {
        std::sort(FIntegers.begin(), FIntegers.end());
        FIntegers.erase(std::unique(FIntegers.begin(), FIntegers.end()), FIntegers.end());
        fNeedsToSort = false;
    } catch (const std::exception& e) {
        CommandListManager_Log(QStringLiteral("TSortedIntegerList.Sort() exception: ") +
                               QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------
// TCustomSortedCommandList

TCustomSortedCommandList::TCustomSortedCommandList(const QString& aNameDescription)
    : FNameDescription(aNameDescription) {}

TCustomSortedCommandList::~TCustomSortedCommandList() {
    Clear();
}

// By default the key is the command's own address, so each command living at the same time gets
// its own sub list.
QString TCustomSortedCommandList::GetKey(const TCustomCommand* aCommand) const {
    return ContainersHex(reinterpret_cast<quintptr>(aCommand), 8);
}

// Index is set on a miss as well, to the place where the key belongs. With keys "10" and "9",
// looking for "12" gives Index 1 and false, because text is compared digit by digit.
bool TCustomSortedCommandList::FindKey(const QString& Key, int32_t& Index) const {
    // Keys are ordered as text without regard to case, like a sorted text list.
    const auto it = std::lower_bound(fKeys.begin(), fKeys.end(), Key, [](const QString& A, const QString& B) {
        return QString::compare(A, B, Qt::CaseInsensitive) < 0;
    });
    Index = static_cast<int32_t>(it - fKeys.begin());
    return it != fKeys.end() && QString::compare(*it, Key, Qt::CaseInsensitive) == 0;
}

// Index must come from a FindKey miss with the same Key, otherwise the key order breaks. Key and
// sub list go in at the same index, as a key finds its commands only through that shared position.
// Later positions move up by one.
int32_t TCustomSortedCommandList::InsertKey(int32_t Index, const QString& Key,
                                            std::unique_ptr<TSingleCommandList> Sub) {
    fKeys.insert(fKeys.begin() + Index, Key);
    fSubLists.insert(fSubLists.begin() + Index, std::move(Sub));
    NeedsRebuildCommandIndexes = true;
    return Index;
}

bool TCustomSortedCommandList::Add(TCustomCommand* aCommand) {
    if (!aCommand)
        return false;
    const QString key = GetKey(aCommand);
    int32_t index = 0;
    if (!FindKey(key, index))
        InsertKey(index, key,
                  std::make_unique<TSingleCommandList>(FNameDescription + QStringLiteral("@Add(") +
                                                       aCommand->CommandDescription(true) +
                                                       QStringLiteral("): ")));
    // The sub list drops repeats itself, so adding a command again changes nothing and still
    // returns true.
    fSubLists[static_cast<size_t>(index)]->Add(aCommand, true);
    return true;
}

// Creates the key with an empty sub list before any command has it. InCriteria then accepts
// commands whose GetKey gives this text, ignoring case, while FindFirst still reports nothing
// until one is added.
bool TCustomSortedCommandList::AddCriteria(const QString& aCriteria) {
    int32_t index = 0;
    if (FindKey(aCriteria, index))
        return false;
    InsertKey(index, aCriteria,
              std::make_unique<TSingleCommandList>(QStringLiteral("CustomSortedCommandList[") + aCriteria +
                                                   QStringLiteral("]: ")));
    return true;
}

// The key is worked out anew from the command's present state. A command whose key data has
// changed since Add is looked up under the new key, not under the one it was filed with.
bool TCustomSortedCommandList::InList(const TCustomCommand* aCommand) {
    int32_t index = 0;
    return aCommand && FindKey(GetKey(aCommand), index) &&
           fSubLists[static_cast<size_t>(index)]->IndexOf(aCommand) >= 0;
}

bool TCustomSortedCommandList::InCriteria(const TCustomCommand* aCommand) const {
    int32_t index = 0;
    return aCommand && FindKey(GetKey(aCommand), index);
}

// Starts a walk over the commands that share aCommand's key, which need not include aCommand
// itself. The struct carries the key and both positions, so FindNext can go on from it alone.
bool TCustomSortedCommandList::FindFirst(const TCustomCommand* aCommand,
                                         TSortedCommandListSearchStruct& SearchStruct) {
    SearchStruct.FoundCommand = nullptr;
    SearchStruct.ActualSubIndex = 0;
    SearchStruct.ActualIndex = -1;
    if (!aCommand)
        return false;
    SearchStruct.SearchString = GetKey(aCommand);
    int32_t index = 0;
    if (FindKey(SearchStruct.SearchString, index)) {
        SearchStruct.ActualIndex = index;
        SearchStruct.FoundCommand = fSubLists[static_cast<size_t>(index)]->GetCommand(0);
    }
    return SearchStruct.FoundCommand != nullptr;
}

bool TCustomSortedCommandList::FindNext(TSortedCommandListSearchStruct& SearchStruct) {
    // The key at ActualIndex is compared again because keys may have been added or deleted since
    // the last call. If another key has moved to that index, the walk ends instead of continuing
    // in a foreign group.
    if (!SearchStruct.FoundCommand || SearchStruct.ActualIndex < 0 || SearchStruct.ActualIndex >= Count() ||
        QString::compare(fKeys[static_cast<size_t>(SearchStruct.ActualIndex)], SearchStruct.SearchString,
                         Qt::CaseInsensitive) != 0) {
        SearchStruct.FoundCommand = nullptr;
        return false;
    }
    // The step is by position: if the first of A, B, C is removed during the walk, B moves to 0
    // and the next call returns C.
    ++SearchStruct.ActualSubIndex;
    SearchStruct.FoundCommand =
        fSubLists[static_cast<size_t>(SearchStruct.ActualIndex)]->GetCommand(SearchStruct.ActualSubIndex);
    return SearchStruct.FoundCommand != nullptr;
}

// The sub list stays owned by this object. The pointer survives the insertion of other keys, since
// only the owning pointers move, but not Delete of its index or Clear.
TSingleCommandList* TCustomSortedCommandList::GetCriteriaCommandList(int32_t Index) const {
    if (Index < 0 || Index >= Count())
        return nullptr;
    return fSubLists[static_cast<size_t>(Index)].get();
}

QString TCustomSortedCommandList::Key(int32_t Index) const {
    if (Index < 0 || Index >= Count())
        return QString();
    return fKeys[static_cast<size_t>(Index)];
}

bool TCustomSortedCommandList::Delete(int32_t Index) {
    if (Index < 0 || Index >= Count())
        return false;
    // Both vectors must lose the same index, or later keys would point to the wrong sub lists.
    // Erasing the owning pointer frees the sub list, not the commands in it.
    fSubLists.erase(fSubLists.begin() + Index);
    fKeys.erase(fKeys.begin() + Index);
    return true;
}

// Deleting from the end means no remaining entries have to be moved.
void TCustomSortedCommandList::Clear() {
    while (Count() > 0)
        Delete(Count() - 1);
}

// Commands with the same TopGroupID share a sub list. The number becomes text, so group 10 is
// ordered before group 9.
QString TGroupedCommandList::GetKey(const TCustomCommand* aCommand) const {
    return QString::number(aCommand->TopGroupID());
}

// Joins the class pointer and the address, so equal addresses under different control classes stay
// apart. Address 3 adds "003" and address 300 adds "12C".
QString TSpurClassAddressCommandList::GetKey(const TCustomCommand* aCommand) const {
    return ContainersHex(reinterpret_cast<quintptr>(aCommand->SpurControlClass()), 8) +
           ContainersHex(static_cast<quint32>(aCommand->Address()), 3);
}

// ---------------------------------------------------------------------------
// TInt64AreasSortedList

int32_t TInt64AreasSortedList::AddArea(int64_t MinPos, int64_t MaxPos) {
    int32_t i = 0;
    // Passes the areas that end before the new one begins. Ends are inclusive: an area ending
    // exactly at MinPos is not passed and will be joined, while 1-5 and 6-8 remain two areas.
    while (i < AreaCount() && FList[static_cast<size_t>(i)]->MaxPos < MinPos)
        ++i;
    if (i < AreaCount()) {
        // Following areas that end within the new one are absorbed. Adding 4-15 to 1-5 and 10-12
        // stops at index 0, deletes 10-12 and widens the first area to 1-15.
        while (i + 1 < AreaCount() && FList[static_cast<size_t>(i + 1)]->MaxPos <= MaxPos) {
            MinPos = std::min(MinPos, FList[static_cast<size_t>(i + 1)]->MinPos);
            Delete(i + 1);
        }
        TInt64AreasSortedList_Element& area = *FList[static_cast<size_t>(i)];
        // If this fails, the area at i begins after MaxPos, and the new one is inserted in front
        // of it: 3-5 goes before 10-12.
        if (area.MinPos <= MaxPos && area.MaxPos >= MinPos) {
            area.MaxPos = std::max(area.MaxPos, MaxPos);
            area.MinPos = std::min(area.MinPos, MinPos);
            return i;
        }
    }
    FList.insert(FList.begin() + i, std::make_unique<TInt64AreasSortedList_Element>(
                                        TInt64AreasSortedList_Element{MinPos, MaxPos}));
    return i;
}

TInt64AreasSortedList_Element TInt64AreasSortedList::GetArea(int32_t Index) const {
    if (Index < 0 || Index >= AreaCount())
        return {};
    return *FList[static_cast<size_t>(Index)];
}

// Gives access to the stored area itself, unlike the copy from GetArea. Changing its limits must
// keep the areas in ascending order, as AddArea scans from the front. The pointer ends with the
// area, which AddArea may also delete when it absorbs it.
PInt64AreasSortedList_Element TInt64AreasSortedList::GetAreaPTR(int32_t Index) {
    if (Index < 0 || Index >= AreaCount())
        return nullptr;
    return FList[static_cast<size_t>(Index)].get();
}

void TInt64AreasSortedList::Delete(int32_t Index) {
    if (Index < 0 || Index >= AreaCount())
        return;
    FList.erase(FList.begin() + Index);
}

// ---------------------------------------------------------------------------
// TMasterReferenceCommandsManager

bool TMasterReferenceCommandsManager::AddCommmand(TCustomCommand* /*aCommand*/, const QString& /*IDString*/) {
    return false;
}

TCustomCommand*
TMasterReferenceCommandsManager::FindCommandByMasterReferenceIDString(const QString& /*IDString*/) const {
    return nullptr;
}

void TMasterReferenceCommandsManager::RemoveCommand(TCustomCommand* /*aCommand*/,
                                                    const QString& /*IDString*/) {}

} // namespace marlith
