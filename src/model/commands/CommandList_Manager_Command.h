#pragma once

// The command base class: every cue on the timeline is an object of a class
// derived from TCustomCommand. A command holds values only (position,
// duration, address, channel, comment, groups, selection); the output devices
// read them under the play position.

#include "core/Globale_Typen.h"
#include "model/commands/CommandList_Manager_Class.h"

#include <QPoint>
#include <QtEndian>
#include <QRect>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <typeinfo>
#include <vector>

class QPainter;

namespace marlith {

class TCommandList;
class TCommandListmanager;
class TCommandsInProgressObject;
class TCommandScalerData;
class TCustom_Device;
class TSectionItemDatei;
class TZRLFileStream;
class TSpurControlView;

// The largest position or duration a command takes: the largest 64-bit value
// divided by 1000. It also stands for "no limit" in position searches.
inline constexpr int64_t MaxCommandPosition = 9223372036854775LL;
static_assert(MaxCommandPosition == INT64_MAX / 1000);

// The neighbours of a command and their limits.
struct TCommandCheckPositionData {
    int64_t PrevCommandMaxPos = 0;
    int64_t NextCommandMinPos = INT64_MAX;
    TCustomCommand* PrevCommand = nullptr;
    TCustomCommand* NextCommand = nullptr;
};

enum TGetModeDescriptionLevel : uint8_t { gmdlFirst, gmdlMiddle, gmdlLast };

// A set of TGetModeDescriptionLevel.
class TGetModeDescriptionLevels {
public:
    constexpr TGetModeDescriptionLevels() = default;
    constexpr TGetModeDescriptionLevels(std::initializer_list<TGetModeDescriptionLevel> Levels) {
        for (TGetModeDescriptionLevel l : Levels)
            fBits = static_cast<uint8_t>(fBits | (1u << l));
    }
    constexpr bool Contains(TGetModeDescriptionLevel Level) const { return (fBits & (1u << Level)) != 0; }

private:
    uint8_t fBits = 0;
};

// Which edit modes a hit test may answer: all, only moving, only the edges.
enum TScanCommandMode : uint8_t { ScanAllModi, ScanBaseModi, ScanExtendedmodi };

// How a stored binary record was read.
enum class TBinaryReadResult : uint8_t {
    brrCommand, // a command was read
    brrDeleted, // the record was marked deleted: no command
    brrRefused, // the record could not be read; the stream position is lost
};

// The base fields of a binary record, read and checked before a command
// takes them.
struct TBinaryBaseRecord {
    int64_t Start = 0;
    int64_t PossibleDauer = 0;
    int64_t Dauer = 0;
    int32_t Address = 0;
    int32_t ChannelNr = -1;
    bool Selected = false;
    bool Actual = false;
};

// A binary record read ahead of the command that takes it: its class
// (nullptr for a record marked deleted), its GUID, and its base fields
// (DataAt -1) or where its fields start in the stream (read from there).
// Held: the project's command the check found holding every value of the
// record beyond its base fields (which Base then holds); it takes the base
// fields only, and the record is read from DataAt when the restore finds
// another command at its GUID. A step holds a record for every command of
// the project, so the record is kept small.
struct TBinaryStagedRecord {
    TCommandClass Class = nullptr;
    int64_t DataAt = -1;
    TBinaryBaseRecord Base;
    int32_t GUID = -1;
    const TCustomCommand* Held = nullptr;
};
static_assert(sizeof(TBinaryStagedRecord) <= 72);

// Memory for a large array kept over many uses (the staged records of a
// binary block): from 1 MB on it is mapped in whole large pages, so filling
// it the first time takes a few page faults instead of one for every 4 KB
// (each costs about as much as filling its page); smaller arrays come from
// the heap. Give takes back exactly what Take gave for the same Bytes.
void* ModelLargeArrayTake(size_t Bytes);
void ModelLargeArrayGive(void* Memory, size_t Bytes) noexcept;
template <class T> struct TModelLargeArrayAllocator {
    using value_type = T;
    TModelLargeArrayAllocator() = default;
    template <class U> TModelLargeArrayAllocator(const TModelLargeArrayAllocator<U>&) noexcept {}
    T* allocate(size_t Count) { return static_cast<T*>(ModelLargeArrayTake(Count * sizeof(T))); }
    void deallocate(T* Memory, size_t Count) noexcept { ModelLargeArrayGive(Memory, Count * sizeof(T)); }
    template <class U> bool operator==(const TModelLargeArrayAllocator<U>&) const noexcept { return true; }
};
using TBinaryStagedRecords = std::vector<TBinaryStagedRecord, TModelLargeArrayAllocator<TBinaryStagedRecord>>;

// The limits of the usual binary base record of one class: address, channel
// (when the class uses channels) and the three positions in range, and
// neither comment nor group IDs. Such a record is decoded straight from
// memory; any other is read by TCustomCommand::ParseBinaryBaseRecord, which
// gives the reason of a refusal.
struct TBinaryPlainRecordKind {
    explicit TBinaryPlainRecordKind(TCommandClass AClass);
    TCommandClass Class;
    int32_t MaxAddress;
    int32_t MaxChannel;
    bool Channels;
    // The bytes of the base fields: address, channel, three positions,
    // comment length, group count, selected and actual.
    int64_t Bytes;

    // Decodes the base fields at P (Bytes bytes); false, R untouched, when
    // they are not of the usual kind.
    bool Decode(const uint8_t* P, TBinaryBaseRecord& R) const {
        const auto i32 = [P](int At) { return qFromLittleEndian<int32_t>(P + At); };
        const auto i64 = [P](int At) { return qFromLittleEndian<int64_t>(P + At); };
        const int at = Channels ? 4 : 0;
        const int32_t address = i32(0);
        const int32_t channel = Channels ? i32(4) : -1;
        const int64_t start = i64(4 + at);
        const int64_t possibleDauer = i64(12 + at);
        const int64_t dauer = i64(20 + at);
        // Both counts zero in one test.
        const uint64_t counts = qFromLittleEndian<uint64_t>(P + 28 + at);
        // Unsigned: a negative position lies above the limit.
        const auto position = [](int64_t V) { return uint64_t(V) <= uint64_t(MaxCommandPosition); };
        if (counts != 0 || address < 0 || address > MaxAddress || (Channels && (channel < 0 || channel > MaxChannel)) ||
            !position(start) || !position(possibleDauer) || !position(dauer))
            return false;
        R.Address = address;
        R.ChannelNr = channel;
        R.Start = start;
        R.PossibleDauer = possibleDauer;
        R.Dauer = dauer;
        R.Selected = P[36 + at] != 0;
        R.Actual = P[37 + at] != 0;
        return true;
    }
};

class TCustomCommand {
public:
    explicit TCustomCommand(const TCommandCreateArgs& Args);
    virtual ~TCustomCommand();
    // Commands are cut from blocks of commands of their size (see
    // CommandList_Manager_Memory.cpp): a project's commands are many.
    static void* operator new(size_t Size);
    static void operator delete(void* Memory) noexcept;
    TCustomCommand(const TCustomCommand&) = delete;
    TCustomCommand& operator=(const TCustomCommand&) = delete;

    // The descriptor of TCustomCommand (class ID -1: never stored).
    static TCommandClass Class();

    // ----- class facts (the class of this command) -----
    TCommandClass CommandClass() const { return FClass; }
    TSpurControlClass SpurControlClass() const { return FClass->SpurControlClass(); }
    bool UsesChannels() const { return FClass->UsesChannels(); }
    int32_t Channel_MAX() const { return FClass->Channel_MAX(); }
    int32_t MINAddress() const { return FClass->MINAddress(); }
    int32_t MAXAddress() const { return FClass->MAXAddress(); }
    bool Dauer_IsFixed() const { return FClass->Dauer_IsFixed(); }
    bool CanCrossfade() const { return FClass->CanCrossfade(); }
    int32_t CommandClass_GUID() const { return FClass->CommandClass_GUID(); }
    QString CommandName() const { return FClass->CommandName(); }

    // ----- properties -----
    int32_t CommandGUID() const { return FCommandGUID; }
    int32_t Address() const { return FAddress; }
    int32_t ChannelNr() const { return FChannelNr; }
    void SetChannelNr(int32_t Value);
    bool Selected() const { return FSelected; }
    void SetSelected(bool Value);
    QString Comment() const { return GetComment(); }
    void SetComment(const QString& Value);
    // The effective start and duration.
    int64_t StartZeit() const { return FPossibleStartZeit; }
    int64_t Dauer() const { return FPossibleDauer; }
    // The start and duration as last requested.
    int64_t RequestedStartZeit() const { return FStartZeit; }
    int64_t RequestedDauer() const { return FDauer; }
    int64_t MinPosition() const { return GetMinPosition(); }
    int64_t MaxPosition() const { return GetMaxPosition(); }
    bool StretchToNext() const { return FStretchToNext; }
    void SetStretchToNext(bool Value) { FStretchToNext = Value; }
    int32_t GroupIDs(int32_t Index) const { return GetGroupID(Index); }
    int32_t GroupIDCount() const { return static_cast<int32_t>(FGroupIDs.size()); }
    int32_t CommandList_Index() const { return FCommandList_Index; }
    int32_t ChannelbasedCommandList_Index() const { return FChannelbasedCommandList_Index; }
    bool CommandDeleted() const { return FCommandDeleted.load(std::memory_order_relaxed); }
    TCommandScalerData* CommandScalerData() const { return FCommandScalerData; }
    TCommandsInProgressObject* CommandInProgressObject() const { return FCommandInProgressObject; }
    TCustomCommand* NextUniqueCommandPtr() const { return FNextUniqueCommandPtr; }
    TCustomCommand* PrevUniqueCommandPtr() const { return FPrevUniqueCommandPtr; }
    TCommandListmanager* ParentCommandListManager() const { return FParentCommandListManager; }
    TCommandList* ParentCommandList() { return GetParentCommandList(); }
    // The list the command is in now, without looking for the right one.
    TCommandList* CurrentCommandList() const { return FParentCommandList; }
    bool NeedsRecalcCalulatedPositionsFlag() const { return FNeedsRecalcCalulatedPositions; }

    // ----- virtual operations, in slot order -----
    virtual bool RecalcCalulatedPositions(bool ForcedUpdate, bool DoCheckDauer);
    virtual bool CanSnapToItself() { return false; }
    virtual int64_t GetSnapPosition(int64_t Reference, int64_t Current, int64_t MinPos, int64_t MaxPos,
                                    int64_t& BestDistance);
    virtual int64_t GetMaxDauerToNext();
    virtual void CheckStartZeitDelta(int64_t& Delta);
    virtual void CheckDauerDelta(int64_t& Delta);
    virtual QString GetComment() const { return FComment; }
    virtual void SetStartZeit(int64_t Value);
    virtual void SetDauer(int64_t Value);
    virtual void SetAddress(int32_t Value);
    virtual int64_t GetMaxPosition() const { return FMaxPosition; }
    virtual int64_t GetMinPosition() const { return FPossibleStartZeit; }
    // Reads the record fields behind the head; false when the record does
    // not parse (the caller then drops the command). Overrides call the base
    // first and read their own fields behind.
    virtual bool BinaryReadData(TZRLFileStream& Datei);
    virtual void BinaryWriteData(TZRLFileStream& Datei);
    // Whether this command already holds every value beyond the base fields
    // that a binary record gave Probe, a command of the same class that
    // belongs to no project and read the record through the same setters:
    // reading the record into this command would then change its base
    // fields only. True only where the command's own class compares every
    // value its BinaryReadData sets (it names itself in
    // BinaryTailComparedBy); any other class, even one deriving from a
    // class that compares, answers false and has its records read.
    bool BinaryTailHeldAs(const TCustomCommand& Probe) const;
    virtual void CommandGUIDChanged() {}
    virtual void DeleteCommand();
    virtual void IdleAction(int64_t /*IdleTime*/) {}
    virtual bool CanUseAddress(int32_t AAddress) const;
    virtual void WriteData(TSectionItemDatei& ZielDatei, const QString& Section);
    // Whether WriteData may run on another thread than the saving one while
    // that one holds the command lists' access: it only reads the command
    // (and what it owns, under their own locks) and writes through the file
    // it is given. A class whose WriteData changes the command or touches
    // program-wide state answers false; its commands are written by the
    // saving thread itself.
    virtual bool WritesDataOnAnyThread() const { return true; }
    // Reads the keys back; false when a stored value is not acceptable.
    virtual bool LoadData(TSectionItemDatei& ZielDatei, const QString& Section);
    virtual void LoadActualDataFromLocatorPos();
    virtual void LoadReferenceDataFromCommand(TCustomCommand* ACommand, bool Also_Dauer);
    // The last tie-break of the list order.
    virtual int SortCompareWith(const TCustomCommand* /*ACommand*/) const { return 0; }
    virtual void Paint(TSpurControlView* /*SpurControl*/, int32_t /*Ebene*/, QPainter* /*SpurGraph*/) {}
    virtual QString CommandDescription(bool ShortForm) const;
    virtual int32_t GetSubtrack_Y(TSpurControlView* /*SpurControl*/) const { return 0; }
    virtual int64_t RasterPosition(int64_t APosition) const;
    virtual int64_t RasterWert() const { return 1; }
    virtual bool CommandInY(TSpurControlView* /*SpurControl*/, int32_t /*Y1*/, int32_t /*Y2*/) const {
        return true;
    }
    virtual void CalcCheckPositionData(TCommandCheckPositionData& CheckPositionData);
    virtual bool CheckDauer(bool ForcedCheck);
    virtual int64_t CheckMoveStartZeitAndFitDauer(int64_t Delta);
    virtual void MoveStartZeit(int64_t Delta);
    virtual void MoveDauer(int64_t Delta);
    virtual void MoveStartZeitAndFitDauer(int64_t Delta);
    virtual bool UsedFileNamesToStringList(QStringList& /*AStringList*/) { return false; }
    virtual void UsedFilesWereUpdated() {}
    virtual bool IsFileUsed(const QString& /*FileName*/) const { return false; }
    virtual TCustom_Device* Device() const { return nullptr; }
    virtual void Refresh();
    virtual void InvalidateCommand() { Refresh(); }
    virtual bool Setze_StartZeit(int64_t nSZ);
    virtual bool Setze_Dauer(int64_t nD);
    virtual void UpdateConnections() {}
    virtual void CheckConnections(int32_t /*AddressDiff*/) {}
    virtual void Setze_Address(int32_t nAddress);
    virtual QRect Rect_DropTarget(TSpurControlView* /*aSpurControl*/) const { return QRect(0, 0, 0, 0); }
    virtual void CheckMoveAddressDeltaY(int32_t& DeltaY, bool TrueCommandsInProgress_FalseSelected);
    virtual bool PositionInCommandArea(int64_t Position);
    virtual bool StreamingMediaData_Force_CheckForUpdate() { return false; }

    // ----- scaling -----
    // Maps the command from where it was when scaling began into the
    // manager's current scale area (or, in the checking passes, reports the
    // mapped positions to the manager). DoRefresh is for overrides.
    virtual void CommandScaler_Scale(bool DoRefresh);
    virtual void CommandScaler_ScaleExecute();
    // Records the command's current place in its scaler data.
    virtual void CommandScalerData_Update();
    // Creates the scaler data (from the current place) when there is none;
    // refills existing data only with UpdateAnyway.
    void CommandScalerData_CheckInit(bool UpdateAnyway);
    // Frees the previous scaler data when it differs from Data.
    void SetCommandScalerData(TCommandScalerData* Data);
    void CommandScalerData_Release() { SetCommandScalerData(nullptr); }
    // Which sides of the command a scaling step may move.
    void GetScaleStartAndEnd(bool& ScaleStart, bool& ScaleEnd) const;
    bool CommandScalesPartial() const { return FClass->CommandScalesPartial(); }

    // ----- hit tests and mouse edit modes -----
    // Whether pixel column X of the track lies on the command; MinPos and
    // MaxPos get the command's pixel extent.
    virtual bool IsXInCommand(TSpurControlView* SpurControl, int32_t X, int32_t& MinPos, int32_t& MaxPos);
    // Whether the point lies on the command; on a hit ExtendsRect (when
    // given) gets the command's rectangle in the track.
    virtual bool IsPosInCommand(TSpurControlView* SpurControl, QPoint APos, TRect* ExtendsRect,
                                bool CheckWithTolerance);
    // The edit mode the mouse over the command means; starts it on the
    // track when a button is down.
    virtual TMehrSpurmodus CalcCommandMehrSpurModus(TSpurControlView* SpurControl, TScanCommandMode Mode);
    // Applies a mouse move of the track's running edit mode; true when the
    // mouse moved.
    virtual bool CommandMehrSpurModusVerarbeitung(TSpurControlView* SpurControl);
    // The hint text of an edit mode (CR LF line ends).
    virtual QString GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level);
    // Draws the in-progress marker over PaintRect.
    virtual void PaintAfterPaint(TSpurControlView* SpurControl, const QRect& PaintRect, QPainter* SpurGraph);
    // False while the command is in progress with cipaMoveCommand.
    bool CommandInProgressContinue() const;

    // ----- identity -----
    void SetCommandGUID(int32_t NewGUID, bool KeepSorted);

    // ----- groups -----
    void AddGroupID(int32_t ID);
    void RemoveGroupID(int32_t ID);
    int32_t TopGroupID() const { return FGroupIDs.empty() ? -1 : FGroupIDs.back(); }
    int32_t GetGroupID(int32_t Index) const;
    void SetGroupID(int32_t Index, int32_t Wert);

    // ----- repainting -----
    // The deferred repaint; the only one that other threads may ask for.
    void RefreshFromThread();

    // ----- positions -----
    bool CheckPrevDauer();
    bool CheckNextDauer();
    bool CheckRecalcCalulatedPositions(bool ForcedUpdate, bool DoCheckDauer);
    void NeedsRecalcCalulatedPositions();
    bool TryUpdate_Command();
    bool FitPositionsToPossiblePositions();
    static int64_t CheckSnapPosition(int64_t Reference, int64_t Candidate, int64_t Current, int64_t MinPos,
                                     int64_t MaxPos, int64_t& BestDistance);

    // ----- neighbours and list -----
    TCommandList* GetParentCommandList();
    TCustomCommand* CommandAtRelativePos(int32_t Pos, bool IgnoreChannelsMode);
    bool IsFirstCommandOfAddressAndChannel() const;
    bool IsLastCommandOfAddressAndChannel() const;

    // ----- persistence -----
    // Writes the record head (deleted flag, class ID, GUID) and, unless the
    // command is deleted, the record fields.
    void BinaryWriteCommand(TZRLFileStream& Datei);
    // Creates the command stored in Section; nullptr when its class is not
    // registered, its address is out of range or its keys are refused.
    static TCustomCommand* CreateLoadData(TCommandListmanager* AOwner, TSectionItemDatei& ZielDatei,
                                          const QString& Section);
    // Reads one record. A record marked deleted gives nullptr with
    // brrDeleted; a record that does not parse gives nullptr with brrRefused
    // (logged; the reader cannot find the next record then).
    static TCustomCommand* BinaryReadCommand(TCommandListmanager* AOwner, TZRLFileStream& Datei,
                                             bool SearchInListBeforeCreate,
                                             TBinaryReadResult* Result = nullptr);
    // The same for a record whose head (class and GUID) was read already:
    // its fields come from Staged when given (a record of a class that reads
    // only the base fields, checked by ParseBinaryBaseRecord, without a
    // comment or group IDs), else from the stream's position.
    static TCustomCommand* BinaryReadRecordData(TCommandListmanager* AOwner, TZRLFileStream& Datei,
                                                TCommandClass Class, int32_t GUID, bool SearchInListBeforeCreate,
                                                const TBinaryBaseRecord* Staged, TBinaryReadResult* Result);
    // Restores the staged records From..To-1 of a block of every command
    // (Records holds all Total of them), each as BinaryReadRecordData would
    // without searching the list first; a record marked deleted is passed
    // over; a held record (see TBinaryStagedRecord) gives its command the
    // base fields only. Stops at the first record that is read from the
    // stream (one holding more than the base fields, or held by a command
    // no longer at its GUID). Answers where it stopped, or -1 when a record
    // was refused.
    static int32_t BinaryRestoreStagedRecords(TCommandListmanager* AOwner, TZRLFileStream& Datei,
                                              const TBinaryStagedRecord* Records, int32_t From, int32_t To,
                                              int32_t Total);
    // Reads and checks the base fields of a record of class Class as
    // BinaryReadData does, without any command; the comment and group IDs
    // are only checked and passed over. False and Why when they do not read.
    // TailAt gets where the comment's count stands in the stream when the
    // record holds a comment or group IDs, -1 when it holds neither.
    static bool ParseBinaryBaseRecord(TZRLFileStream& Datei, TCommandClass Class, TBinaryBaseRecord& Record,
                                      int64_t& TailAt, QString& Why);

protected:
    // Runs once the object of the concrete class is complete, before it is
    // linked into its owner: for set-up that needs the class's virtual facts.
    virtual void AfterCreate() {}
    // The class whose BinaryTailSame, with those of its bases, compares
    // every value its binary record holds beyond the base fields; nullptr
    // where none does.
    virtual const std::type_info* BinaryTailComparedBy() const { return nullptr; }
    // Whether this class's own values of a record equal Probe's (a command
    // of the same class); an override asks its base class first. The base
    // fields are compared by the restore itself.
    virtual bool BinaryTailSame(const TCustomCommand& /*Probe*/) const { return true; }
    // The list's change tag, if the command is in a list.
    void IncParentListChangedTag();
    // SetDauer for a duration the class computes itself (a class of fixed
    // duration whose length follows from its values): stored even so.
    void SetComputedDauer(int64_t Value);

private:
    friend class TCommandList;
    friend class TCommandListForOneChannel;
    friend class TCommandListForAllChannels;
    friend class TSingleStartTimeSortedCommandList;
    friend class TCommandListmanager;
    friend class TKeeperOfCommandListKeeper;
    friend class TCommandClassInfo;
    friend class TCommandScalerData;
    friend int CompareCommandsByStartTime(const TCustomCommand* A, const TCustomCommand* B);

    // Links a new command into its owner (the second half of creation).
    void AttachToOwner();
    void SetStartZeit_Locked(int64_t Value);
    void SetDauerValue(int64_t Value, bool Fixed);
    bool CheckDauer_Locked(bool ForcedCheck);
    bool ReadBaseRecord(TZRLFileStream& Datei);
    // Takes checked base fields (the second half of ReadBaseRecord).
    void ApplyBaseRecord(const TBinaryBaseRecord& R, QString Comment, const std::vector<int32_t>& GroupIDs);
    // The same for a record holding neither comment nor group IDs.
    void ApplyPlainBaseRecord(const TBinaryBaseRecord& R);
    // Takes back a command marked deleted (a command read again in place).
    void Undelete();
    // A checked plain record into this command, undeleted; false, the
    // command dropped, when applying it fails.
    bool TakeStagedRecord(const TBinaryBaseRecord& R);
    // The base fields, then the selection, of ApplyBaseRecord.
    void ApplyBaseRecordFields(const TBinaryBaseRecord& R);
    void ApplyBaseRecordSelection(const TBinaryBaseRecord& R);
    void Log_BinaryReadRefused(const QString& Reason) const;

    // The fields are ordered by use. First what the walks over every
    // command look at (class, the next command of the chain, identity,
    // deleted flag, selection, groups: within the first 64 bytes), then what
    // a restored record is compared with and written to, up to FComment;
    // the rest behind. A restore of every command then waits for the memory
    // of those fields only, not for all of every command.
    TCommandClass FClass;
    TCustomCommand* FNextUniqueCommandPtr = nullptr;
    int32_t FCommandGUID = -1;
    int32_t FAddress = -1;
    bool FSelected = false;
    std::atomic<bool> FCommandDeleted{false};
    bool FNeedsCheckDauer = false;
    bool FNeedsRecalcCalulatedPositions = false;
    int32_t FCommandList_Index = -1;
    std::vector<int32_t> FGroupIDs;
    TCommandListmanager* FParentCommandListManager = nullptr;
    TCommandList* FParentCommandList = nullptr;
    int32_t FChannelNr = -1;
    int32_t FChannelbasedCommandList_Index = -1;
    int64_t FStartZeit = 0;
    int64_t FPossibleStartZeit = 0;
    int64_t FDauer = 0;
    int64_t FPossibleDauer = 0;
    int64_t FMaxPosition = 0;
    QString FComment;
    TCustomCommand* FPrevUniqueCommandPtr = nullptr;
    TCommandsInProgressObject* FCommandInProgressObject = nullptr;
    TCommandScalerData* FCommandScalerData = nullptr;
    bool CheckRecalcCalulatedPositions_Rekursion = false;
    bool Update_Command_Rekursion = false;
    bool FStretchToNext = false;
};

// Asks for the memory of a command's base fields ahead of a pass that reads
// or fills them: the commands of a long list lie anywhere in memory, and a
// pass over all of them otherwise waits for each one in turn.
inline void PrefetchCommand(const TCustomCommand* Command) {
    const char* bytes = reinterpret_cast<const char*>(Command);
    for (size_t at = 0; at < sizeof(TCustomCommand); at += 64)
        __builtin_prefetch(bytes + at, 1);
}
// The same for the walks that only look at a command's head (GUID, deleted
// flag, selection, groups).
inline void PrefetchCommandHead(const TCustomCommand* Command) {
    const char* bytes = reinterpret_cast<const char*>(Command);
    __builtin_prefetch(bytes);
    __builtin_prefetch(bytes + 64);
}
// Visits every command of a chain in order (deleted ones too), asking for the
// heads of the commands a little ahead while the present one is looked at.
template <class Visit> inline void ForEachCommandAhead(const std::vector<TCustomCommand*>& Chain, Visit&& Visitor) {
    constexpr size_t Ahead = 16;
    for (size_t i = 0; i < Chain.size(); ++i) {
        if (i + Ahead < Chain.size())
            PrefetchCommandHead(Chain[i + Ahead]);
        Visitor(Chain[i]);
    }
}

// The one direct descendant of TCustomCommand and the base of every concrete
// command class: when the start or duration of one selected command is
// dragged, every selected command of a class derived from it moves along.
class TCustomMoveDauerAndStartZeitWithOthersCommand : public TCustomCommand {
public:
    using TCustomCommand::TCustomCommand;
    static TCommandClass Class();
};

// The order of a command list: effective start, channel, effective duration,
// current list index, then SortCompareWith, then the command GUID; -1, 0 or 1.
int CompareCommandsByStartTime(const TCustomCommand* A, const TCustomCommand* B);

// The bytes of the blocks commands are cut from, all sizes together (spare
// emptied blocks not counted).
int64_t CommandMemoryBlockBytes();

// While one list's positions are recalculated on this thread, the repaint
// requests of its commands (TCustomCommand::Refresh, one per command checked)
// are taken together: their track is asked once, as Refresh asks for a
// whole track, when the scope ends. Requests for other tracks, of other
// threads and of classes with a repaint of their own go as before.
class TCommandListRefreshBatch {
public:
    explicit TCommandListRefreshBatch(TCommandListmanager* Manager, const TCommandList* List);
    ~TCommandListRefreshBatch();
    TCommandListRefreshBatch(const TCommandListRefreshBatch&) = delete;
    TCommandListRefreshBatch& operator=(const TCommandListRefreshBatch&) = delete;
    // Whether the repaint of Command (a track of SpurClass at Address) was
    // taken into this thread's batch.
    static bool Take(const TCustomCommand* Command, const TCommandList* List, TSpurControlClass SpurClass,
                     int32_t Address);

private:
    TCommandListmanager* FManager;
    const TCommandList* FList;
    TCommandListRefreshBatch* FOuter;
    TSpurControlClass FSpurClass = nullptr;
    int32_t FAddress = 0;
    bool FPending = false;
};

} // namespace marlith
