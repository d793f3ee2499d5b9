/*
 * Declares a list of commands that refers to its commands without owning them, in layers: a plain
 * list sorted by start, a wrapper that numbers the commands of one channel, a holder of these
 * wrappers, and the whole list on top. Changes enter at the top and are passed down, either at
 * once or when the list is sorted. Flags that several threads may read are atomic, whereas the
 * vectors themselves rely on the access the callers hold.
 */
#pragma once

// The command list: the commands of one class and address, sorted by start,
// with one sub-list per channel for classes whose commands have channels.

#include "model/commands/CommandList_Manager_Class.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace marlith {

class TCommandList;
class TCommandListKeeper;
class TCommandListmanager;
class TCommandListProject;
class TCustomCommand;

// Commands of one channel, sorted by effective start.
class TSingleStartTimeSortedCommandList {
public:
    explicit TSingleStartTimeSortedCommandList(const QString& ANameDescription);
    // Binary search by effective start: the index of an entry with the
    // command's start, else -1 (ExactSearchOnly) or the insertion place.
    int32_t IndexOf(const TCustomCommand* aCommand, bool ExactSearchOnly) const;
    // Gives the index of the command, also when it was already in the list.
    int32_t Add(TCustomCommand* aCommand);
    int32_t Remove(TCustomCommand* aCommand);
    void Delete(int32_t Index);
    TCustomCommand* GetCommand(int32_t Index) const;
    int32_t Count() const { return static_cast<int32_t>(FCommands.size()); }
    void Clear() { FCommands.clear(); }
    const QString& NameDescription() const { return FNameDescription; }

private:
    // The index of aCommand itself among the entries with its start, or -1.
    int32_t IndexOfCommandItself(const TCustomCommand* aCommand) const;
    QString FNameDescription;
    // Pointers only; removing or clearing entries does not free a command.
    std::vector<TCustomCommand*> FCommands;
    bool FNeedsSorting = false;
};

// Besides keeping the order, writes each command's index within the channel into the command
// itself, which the plain sorted list does not do.
class TCommandListForOneChannel {
public:
    TCommandListForOneChannel(TCommandList* AParentCommandList, int32_t AChannelNr);
    void AddCommand(TCustomCommand* aCommand);
    void RemoveCommand(TCustomCommand* aCommand);
    // An index out of range gives null, so stepping past either end needs no check by the caller.
    TCustomCommand* GetCommand(int32_t Index) const { return FCommands.GetCommand(Index); }
    int32_t CommandCount() const { return FCommands.Count(); }
    void Clear() { FCommands.Clear(); }
    int32_t ChannelNr() const { return FChannelNr; }

private:
    void Renumber(int32_t FromIndex);
    TCommandList* FParentCommandList;
    int32_t FChannelNr;
    TSingleStartTimeSortedCommandList FCommands;
};

// Makes a channel's sub-list when the first command of that channel, or of a higher one, arrives.
class TCommandListForAllChannels {
public:
    explicit TCommandListForAllChannels(TCommandList* AParentCommandList);
    void AddCommand(TCustomCommand* aCommand);
    void RemoveCommand(TCustomCommand* aCommand);
    void ClearAll();
    TCommandListForOneChannel* GetCommandListForChannel(int32_t ChannelNr) const;
    // One more than the highest channel met so far, including channels without commands.
    int32_t CommandListChannelCount() const { return static_cast<int32_t>(FCommandListForChannels.size()); }

private:
    TCommandList* FParentCommandList;
    // The position in the vector is the channel number. As the sub-lists are held by pointer, they
    // stay where they are when the vector grows.
    std::vector<std::unique_ptr<TCommandListForOneChannel>> FCommandListForChannels;
};

class TCommandList {
public:
    TCommandList(TCommandListmanager* AManager, TCommandListKeeper* AKeeper, int32_t AAddress,
                 TCommandClass ACommandClass);
    ~TCommandList();
    // Copying is ruled out because the commands and the channel sub-lists hold pointers to this
    // very object.
    TCommandList(const TCommandList&) = delete;
    TCommandList& operator=(const TCommandList&) = delete;
    // Frees the list (not its commands); with RemoveFromList the keeper
    // forgets it first.
    void Destroy(bool RemoveFromList);

    // Gives the command's index, or -1 when access is refused; in bulk mode the index holds only
    // until the next Sort.
    int32_t Add(TCustomCommand* aCommand);
    int32_t Remove(TCustomCommand* aCommand);
    void Clear();
    void Sort();
    bool Find(TCustomCommand* aCommand, int32_t& Index, bool AllowListSorting);
    // Flags the list for sorting in the manager's next update.
    void NeedsSorting();
    bool ListNeedsSorting() const { return FNeedsSorting.load(std::memory_order_acquire); }
    // The tag only tells that something changed and does not make the list's contents visible to
    // another thread, so relaxed order is enough. It wraps on overflow, so only a difference
    // between two readings means anything.
    void IncLastChangedTag() { FLastChangedTag.fetch_add(1, std::memory_order_relaxed); }
    int32_t LastChangedTag() const { return FLastChangedTag.load(std::memory_order_relaxed); }

    // An index of -1, as the searches give for nothing found, may be passed straight in and yields
    // null.
    TCustomCommand* GetCommand(int32_t Index) const {
        return Index >= 0 && Index < GetCommandCount() ? FCommandList[static_cast<size_t>(Index)] : nullptr;
    }
    TCustomCommand* Commands(int32_t Index) const { return GetCommand(Index); }
    int32_t GetCommandCount() const { return static_cast<int32_t>(FCommandList.size()); }
    int32_t CommandCount() const { return GetCommandCount(); }
    TCustomCommand* GetCommandsByChannel(int32_t Channel, int32_t Index) const;
    int32_t GetCommandsByChannelCountForChannel(int32_t Channel) const;
    // Asks the class of the list, not a single command; a command of such a class may still have
    // no channel set.
    bool CommandsByChannelInUse() const { return FCommandClass->UsesChannels(); }
    int32_t CommandsByChannelChannelCount() const {
        return FCommandListByChannels->CommandListChannelCount();
    }

    // Searches; callers hold at least shared access.
    int32_t IndexOfFirstCommandBehindPosition(int64_t Position, int32_t DefaultResult, int32_t Channel) const;
    // Gives -1 when no command starts at or before Position or the list waits for sorting.
    int32_t IndexOfLastCommandInPosition(int64_t Position, int32_t Channel,
                                         int32_t CachedLastIndex = -1) const;
    // Under shared access: the first command whose end is at or after
    // Position; the command in effect at Position.
    TCustomCommand* FirstCommandInPosition(int64_t Position) const;
    TCustomCommand* LastCommandInPosition(int64_t Position) const;

    void UpdateSpurControls(int32_t aAddress);
    void UpdateHeaderPanels(int32_t aAddress);

    const QString& NameDescription() const { return FNameDescription; }
    TCommandListmanager* ParentCommandListManager() const { return FParentCommandListManager; }
    TCommandListKeeper* ParentCommandListKeeper() const { return FParentCommandListKeeper; }
    TCommandListProject* MehrSpurProjekt() const { return FMehrSpurProjekt; }
    void SetMehrSpurProjekt(TCommandListProject* Value);
    TCommandClass CommandClass() const { return FCommandClass; }
    int32_t CommandAddress() const { return FCommandAddress; }
    bool ContainsSelectedCommands() const {
        return FContainsSelectedCommands.load(std::memory_order_relaxed);
    }
    void SetContainsSelectedCommands(bool Value) { FContainsSelectedCommands.store(Value); }
    bool NeedsRedrawTrack() const { return FCommandListNeedsRedrawTrack.load(); }
    void SetNeedsRedrawTrack(bool Value) { FCommandListNeedsRedrawTrack.store(Value); }
    bool NeedsRecalcCalulatedPositions() const { return FCommandListNeedsRecalcCalulatedPositions.load(); }
    void SetNeedsRecalcCalulatedPositions(bool Value) {
        // Setting a flag that is already up is skipped, so repeated requests do not write to
        // memory other threads are reading. Lowering it is written each time.
        if (!Value || !FCommandListNeedsRecalcCalulatedPositions.load(std::memory_order_relaxed))
            FCommandListNeedsRecalcCalulatedPositions.store(Value);
    }
    bool InBulkAddMode() const { return Mode_FCommandsWereAdded.load(); }
    void SetBulkAddMode(bool Value) { Mode_FCommandsWereAdded.store(Value); }

private:
    friend class TCommandListForOneChannel;
    friend class TCustomCommand;
    // Gives the commands from FromIndex on their list index and channel place.
    void RenumberFrom(int32_t FromIndex);
    // Called after the command has entered the whole list, from Add or from Sort.
    void PlaceInChannelList(TCustomCommand* aCommand);

    QString FNameDescription;
    TCommandListmanager* FParentCommandListManager;
    TCommandListKeeper* FParentCommandListKeeper;
    // Sorted only while FNeedsSorting is down. The same command may stand here twice until Sort
    // removes the duplicate.
    std::vector<TCustomCommand*> FCommandList;
    std::atomic<bool> FCommandListNeedsRedrawTrack{false};
    std::atomic<bool> FCommandListNeedsRecalcCalulatedPositions{false};
    // While set, Add appends instead of inserting; Sort clears it.
    std::atomic<bool> Mode_FCommandsWereAdded{false};
    // While set, the list indexes in the commands and the channel sub-lists may be out of date.
    std::atomic<bool> FNeedsSorting{false};
    TCommandListProject* FMehrSpurProjekt = nullptr;
    TCommandClass FCommandClass;
    int32_t FCommandAddress;
    std::unique_ptr<TCommandListForAllChannels> FCommandListByChannels;
    std::atomic<bool> FContainsSelectedCommands{false};
    // Raised after in-place changes, Clear and Sort, but not when a command is merely appended;
    // the Sort that follows does it then.
    std::atomic<int32_t> FLastChangedTag{0};
};

} // namespace marlith
