#pragma once

// Small containers of command references that the command-list manager keeps
// beside its lists: sets of commands, the GUID index, integer sets, commands
// filed under text keys, and merged position areas. They hold references
// only (never free commands) and have no lock of their own: they are used
// under the command-list lock of their owner.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace marlith {

class TCustomCommand;

// A set of command references, sorted by reference.
class TSingleCommandList {
public:
    explicit TSingleCommandList(const QString& aNameDescription);
    // KeepSorted false appends and returns -1; true inserts in order and
    // returns the place (or the index where the command already is).
    int32_t Add(TCustomCommand* aCommand, bool KeepSorted);
    bool Find(const TCustomCommand* aCommand, int32_t& Index);
    TCustomCommand* GetCommand(int32_t Index);
    int32_t Count();
    int32_t IndexOf(const TCustomCommand* aCommand);
    void Remove(const TCustomCommand* aCommand);
    // Drops every command marked deleted in one pass, keeping the order, so
    // that freeing many commands does not shift the list once per command.
    void RemoveDeleted();
    void Delete(int32_t Index);
    void Clear();
    void Sort();
    bool NeedsToSort() const { return fNeedsToSort; }
    // The number of entries without sorting.
    int32_t RawCount() const { return static_cast<int32_t>(FCommands.size()); }
    const QString& NameDescription() const { return FNameDescription; }

private:
    QString FNameDescription;
    std::vector<TCustomCommand*> FCommands;
    bool fNeedsToSort = false;
    int32_t LastFindIndex = -1;
};

// Commands sorted by GUID (the manager's GUID index).
class TGUIDbasedCommandList {
public:
    // See the unit: KeepSorted with Index < 0 finds the place itself; with
    // Index >= 0 the caller vouches for the place.
    int32_t Add(TCustomCommand* aCommand, bool KeepSorted, int32_t Index = -1);
    bool Find(int32_t aCommandGUID, int32_t& Index);
    TCustomCommand* GetCommand(int32_t Index);
    int32_t Count();
    int32_t IndexOf(const TCustomCommand* aCommand);
    void Remove(const TCustomCommand* aCommand);
    // Drops every command marked deleted in one pass, keeping the order, so
    // that freeing many commands does not shift the list once per command.
    void RemoveDeleted();
    void Delete(int32_t Index);
    void Clear();
    void Sort();
    void Reserve(size_t Count) { FCommands.reserve(Count); }
    bool NeedsToSort() const { return fNeedsToSort; }
    // The entry at Index without sorting (for readers that must not sort).
    TCustomCommand* RawCommand(int32_t Index) const;
    int32_t RawCount() const { return static_cast<int32_t>(FCommands.size()); }
    // Every entry without sorting, in the order they stand.
    const std::vector<TCustomCommand*>& RawEntries() const { return FCommands; }

private:
    bool SortDenseGUIDs(std::vector<int32_t>& GUIDs, int32_t Lowest, int32_t Highest);
    std::vector<TCustomCommand*> FCommands;
    bool fNeedsToSort = false;
    int32_t LastFindIndex = -1;
};

// A set of 32-bit integers, sorted ascending.
class TSortedIntegerList {
public:
    int32_t Add(int32_t aInteger, bool KeepSorted, int32_t Index = -1);
    bool Find(int32_t aInteger, int32_t& Index);
    // The value at Index, -1 outside the range.
    int32_t GetIntegers(int32_t Index);
    int32_t Integers(int32_t Index) { return GetIntegers(Index); }
    // Adds Value in order; the index is not used.
    void SetIntegers(int32_t Index, int32_t Value);
    int32_t Count();
    int32_t IndexOf(int32_t aInteger);
    void Remove(int32_t aInteger);
    void Delete(int32_t Index);
    void Clear();
    void Sort();

private:
    std::vector<int32_t> FIntegers;
    bool fNeedsToSort = false;
    int32_t LastFindIndex = -1;
};

// The walk over the commands of one key.
struct TSortedCommandListSearchStruct {
    TCustomCommand* FoundCommand = nullptr;
    QString SearchString;
    int32_t ActualIndex = -1;
    int32_t ActualSubIndex = 0;
};

// Commands filed under text keys, one TSingleCommandList per key; keys are
// sorted as text.
class TCustomSortedCommandList {
public:
    explicit TCustomSortedCommandList(const QString& aNameDescription);
    virtual ~TCustomSortedCommandList();
    TCustomSortedCommandList(const TCustomSortedCommandList&) = delete;
    TCustomSortedCommandList& operator=(const TCustomSortedCommandList&) = delete;

    virtual QString GetKey(const TCustomCommand* aCommand) const;
    bool Add(TCustomCommand* aCommand);
    bool AddCriteria(const QString& aCriteria);
    bool InList(const TCustomCommand* aCommand);
    bool InCriteria(const TCustomCommand* aCommand) const;
    bool FindFirst(const TCustomCommand* aCommand, TSortedCommandListSearchStruct& SearchStruct);
    bool FindNext(TSortedCommandListSearchStruct& SearchStruct);
    TSingleCommandList* GetCriteriaCommandList(int32_t Index) const;
    QString Key(int32_t Index) const;
    bool Delete(int32_t Index);
    void Clear();
    int32_t Count() const { return static_cast<int32_t>(fKeys.size()); }
    int32_t CriteriaCommandListCount() const { return Count(); }
    bool NeedsRebuildCommandIndexes = false;

protected:
    QString FNameDescription;

private:
    // The index of Key, or the insertion place with false.
    bool FindKey(const QString& Key, int32_t& Index) const;
    int32_t InsertKey(int32_t Index, const QString& Key, std::unique_ptr<TSingleCommandList> Sub);
    std::vector<QString> fKeys;
    std::vector<std::unique_ptr<TSingleCommandList>> fSubLists;
};

// Commands by their top group: key = TopGroupID in decimal.
class TGroupedCommandList : public TCustomSortedCommandList {
public:
    using TCustomSortedCommandList::TCustomSortedCommandList;
    QString GetKey(const TCustomCommand* aCommand) const override;
};

// Commands by track class and address: key = the track class reference in
// hexadecimal (at least 8 digits) and the address in hexadecimal (at least 3).
class TSpurClassAddressCommandList : public TCustomSortedCommandList {
public:
    using TCustomSortedCommandList::TCustomSortedCommandList;
    QString GetKey(const TCustomCommand* aCommand) const override;
};

struct TInt64AreasSortedList_Element {
    int64_t MinPos = 0;
    int64_t MaxPos = 0;
};
using PInt64AreasSortedList_Element = TInt64AreasSortedList_Element*;

// Position areas, sorted and merged where they overlap.
class TInt64AreasSortedList {
public:
    int32_t AddArea(int64_t MinPos, int64_t MaxPos);
    TInt64AreasSortedList_Element GetArea(int32_t Index) const;
    PInt64AreasSortedList_Element GetAreaPTR(int32_t Index);
    int32_t AreaCount() const { return static_cast<int32_t>(FList.size()); }
    void Delete(int32_t Index);
    void Clear() { FList.clear(); }

private:
    std::vector<std::unique_ptr<TInt64AreasSortedList_Element>> FList;
};

// Reserved for commands that refer to master commands; does nothing yet.
class TMasterReferenceCommandsManager {
public:
    bool AddCommmand(TCustomCommand* aCommand, const QString& IDString);
    TCustomCommand* FindCommandByMasterReferenceIDString(const QString& IDString) const;
    void RemoveCommand(TCustomCommand* aCommand, const QString& IDString);

private:
    QStringList FCommands;
};

} // namespace marlith
