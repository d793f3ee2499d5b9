#pragma once

// The command lists of a project in a two-level table: one keeper per
// command class (indexed by class ID), one list per address in each keeper.
// The keeper of keepers runs the work that editing leaves behind: sorting,
// recalculating, repainting and the full rebuild after bulk changes.

#include "model/commands/CommandList_Manager_Class.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace marlith {

class TCommandList;
class TCommandListmanager;
class TKeeperOfCommandListKeeper;

// The cursor of a walk over all lists.
struct TCommandListSearchStruct {
    int32_t CommandListKeeper_Index = 0;
    int32_t CommandList_Index = 0;
    int32_t ThreadIndex = -1;
};

class TCommandListKeeper {
public:
    TCommandListKeeper(TCommandClass ACommandClass, TCommandListmanager* AManager,
                       TKeeperOfCommandListKeeper* AKeeperOfKeepers);
    ~TCommandListKeeper();
    TCommandListKeeper(const TCommandListKeeper&) = delete;
    TCommandListKeeper& operator=(const TCommandListKeeper&) = delete;
    void Destroy(bool RemoveFromList);

    bool Find(int32_t Address, int32_t& Index);
    void Sort();
    TCommandList* CommandList(int32_t Address, bool CreateIt);
    int32_t CommandListCount() const;
    // The list at table index Index (no lock; callers hold access).
    TCommandList* CommandListAt(int32_t Index) const;
    void ClearCommandLists();
    void RemoveCommandList(TCommandList* AList);
    TCommandClass CommandClass() const { return FCommandClass; }
    void SetNeedsSorting() { FNeedsSorting_CommandListKeeper.store(true); }

private:
    TKeeperOfCommandListKeeper* FParentKeeperOfCommandListKeeper;
    TCommandListmanager* FParentCommandListManager;
    std::vector<TCommandList*> FCommandListList;
    TCommandClass FCommandClass;
    std::atomic<bool> FNeedsSorting_CommandListKeeper{false};
};

class TKeeperOfCommandListKeeper {
public:
    explicit TKeeperOfCommandListKeeper(TCommandListmanager* AParentCommandListManager);
    ~TKeeperOfCommandListKeeper();
    TKeeperOfCommandListKeeper(const TKeeperOfCommandListKeeper&) = delete;
    TKeeperOfCommandListKeeper& operator=(const TKeeperOfCommandListKeeper&) = delete;

    bool FindKeeper(TCommandClass ACommandClass, int32_t& Index) const;
    TCommandList* CommandList(TCommandClass ACommandClass, int32_t Address, bool CreateIfNotExisting);
    TCommandList* FindFirst(TCommandListSearchStruct& SearchStruct) const;
    TCommandList* FindNext(TCommandListSearchStruct& SearchStruct) const;
    void Clear();
    void RemoveKeeper(TCommandListKeeper* AKeeper);
    void Internal_SortCommandlists();
    void RecalcAll();
    bool Update();

    int32_t KeeperCount() const { return static_cast<int32_t>(FCommandListKeeperList.size()); }
    TCommandListKeeper* KeeperAt(int32_t Index) const;
    bool NeedsRecalcAll() const { return FNeedsRecalcAll.load(); }
    void SetNeedsRecalcAll(bool Value) { FNeedsRecalcAll.store(Value); }
    bool NeedsChecking_CommandLists() const { return FNeedsChecking_CommandLists.load(); }
    // Set once per command of a large edit: a flag already standing is not
    // written again (a write with full ordering waits for every memory access
    // before it).
    void SetNeedsChecking_CommandLists(bool Value) {
        if (!Value || !FNeedsChecking_CommandLists.load(std::memory_order_relaxed))
            FNeedsChecking_CommandLists.store(Value);
    }
    bool NeedsSorting() const { return FNeedsSorting_KeeperOfCommandListKeeper.load(); }
    void SetNeedsSorting(bool Value) { FNeedsSorting_KeeperOfCommandListKeeper.store(Value); }

private:
    TCommandListmanager* FParentCommandListManager;
    std::vector<TCommandListKeeper*> FCommandListKeeperList;
    std::atomic<bool> FNeedsChecking_CommandLists{false};
    std::atomic<bool> FNeedsSorting_KeeperOfCommandListKeeper{false};
    std::atomic<bool> FNeedsRecalcAll{false};
    bool RecalcAllRekursion = false;
};

} // namespace marlith
