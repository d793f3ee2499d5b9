// Commands stored as keys in a section text file and as records in a binary
// stream. The base class writes and reads the base fields; every command
// class first calls the base and then stores its own fields behind them.

#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"

#include <array>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <span>

namespace marlith {

namespace {

// Files of layout 4.53 and older store command times as sample counts.
constexpr double PersistenceLastSampleTimesVersion = 4.53;

bool PersistenceIsInt32(int64_t Value) {
    return Value >= std::numeric_limits<int32_t>::min() && Value <= std::numeric_limits<int32_t>::max();
}

QString PersistenceGroupKey(int32_t Index) {
    // Every command asks for the first keys when it is read or written: they
    // are made once.
    static const std::array<QString, 16> first = [] {
        std::array<QString, 16> keys;
        for (size_t i = 0; i < keys.size(); ++i)
            keys[i] = QStringLiteral("GroupID_%1").arg(i);
        return keys;
    }();
    if (Index >= 0 && size_t(Index) < first.size())
        return first[size_t(Index)];
    return QStringLiteral("GroupID_%1").arg(Index);
}

// The base keys of a command's section, found in one walk over its items
// (the first of a key held twice, as the readers of the file give it);
// a key not found has no value. Found is one past the last base key found:
// the keys of the command's class are stored behind them.
struct TPersistenceBaseKeys {
    const QStringView* Type = nullptr;
    const QStringView* GUID = nullptr;
    const QStringView* Comment = nullptr;
    const QStringView* Address = nullptr;
    const QStringView* Start = nullptr;
    const QStringView* Dauer = nullptr;
    const QStringView* Channel = nullptr;
    // The values of "GroupID_<n>" by n (only n below the number of items can
    // be part of the unbroken row from 0 that is read).
    std::vector<const QStringView*> Groups;
    size_t Found = 0;

    explicit TPersistenceBaseKeys(std::span<const TSectionItemDatei::TItemView> Items) {
        // Only keys of the same length are compared (the switch below, or a
        // longer key for the prefix). The name's length is known here, so the
        // compare is a few loads, not a call: a class's own keys often have
        // a base key's length ("Value_1" that of "Address").
        const auto is = []<size_t N>(QStringView Key, const char16_t (&Name)[N]) {
            return std::memcmp(Key.utf16(), Name, (N - 1) * 2) == 0;
        };
        // The letters the base keys begin with: a class's own keys mostly
        // begin with another one ("Value_..."), and are passed at the first.
        constexpr uint32_t firstLetters = 1u << ('A' - 'A') | 1u << ('C' - 'A') | 1u << ('D' - 'A') |
                                          1u << ('G' - 'A') | 1u << ('S' - 'A') | 1u << ('T' - 'A');
        for (size_t i = 0; i < Items.size(); ++i) {
            const QStringView key = Items[i].Key;
            if (key.size() < 4)
                continue;
            if (const unsigned letter = unsigned(key.utf16()[0]) - unsigned(u'A');
                letter >= 26 || !((firstLetters >> letter) & 1u))
                continue;
            const QStringView* value = &Items[i].Value;
            const QStringView** slot = nullptr;
            switch (key.size()) {
            case 4:
                slot = is(key, u"Type") ? &Type : nullptr;
                break;
            case 7:
                slot = is(key, u"Address") ? &Address : is(key, u"Comment") ? &Comment : nullptr;
                break;
            case 8:
                slot = is(key, u"Duration") ? &Dauer : nullptr;
                break;
            case 9:
                slot = is(key, u"StartTime") ? &Start : is(key, u"ChannelNr") ? &Channel : nullptr;
                break;
            case 11:
                slot = is(key, u"CommandGUID") ? &GUID : nullptr;
                break;
            default:
                break;
            }
            if (!slot && key.size() > 8 && is(key, u"GroupID_")) {
                // The key PersistenceGroupKey makes: decimal digits, no
                // leading zero.
                const QStringView digits = key.mid(8);
                size_t n = 0;
                bool number = digits.size() == 1 || digits[0] != u'0';
                for (qsizetype k = 0; number && k < digits.size(); ++k) {
                    const char16_t c = digits[k].unicode();
                    number = c >= u'0' && c <= u'9' && n < Items.size();
                    n = n * 10 + size_t(c - u'0');
                }
                if (number && n < Items.size()) {
                    if (Groups.size() <= n)
                        Groups.resize(n + 1, nullptr);
                    slot = &Groups[n];
                }
            }
            if (slot && !*slot) {
                *slot = value;
                Found = i + 1;
            }
        }
    }
    static int64_t Integer(const QStringView* Value, int64_t Default) {
        int64_t v = 0;
        return Value && TSectionItemDatei::ValueToInt64(*Value, v) ? v : Default;
    }
    int64_t Group(size_t Index) const { return Integer(Index < Groups.size() ? Groups[Index] : nullptr, -1); }
};

// The base keys CreateLoadData found for the command it is loading, handed
// to the command's LoadData (which finds them again only when it is asked
// for another section or file): one walk over a command's section instead
// of one for the class and address and another for the rest.
struct TPersistencePreparedKeys {
    const TSectionItemDatei* File = nullptr;
    const TSectionItemDatei::TItemView* Items = nullptr;
    const TPersistenceBaseKeys* Keys = nullptr;
};
constinit thread_local TPersistencePreparedKeys PersistencePrepared;

class TPersistencePrepareScope {
public:
    TPersistencePrepareScope(const TSectionItemDatei& File, std::span<const TSectionItemDatei::TItemView> Items,
                             const TPersistenceBaseKeys& Keys)
        : fPrevious(PersistencePrepared) {
        PersistencePrepared = {&File, Items.data(), &Keys};
    }
    ~TPersistencePrepareScope() { PersistencePrepared = fPrevious; }
    TPersistencePrepareScope(const TPersistencePrepareScope&) = delete;
    TPersistencePrepareScope& operator=(const TPersistencePrepareScope&) = delete;

private:
    TPersistencePreparedKeys fPrevious;
};

// The longest comment and group list a record may hold: what the stream
// still has is the real bound, these only keep a damaged count from asking
// for absurd amounts.
constexpr int32_t PersistenceMaxGroupIDs = 1 << 20;
constexpr int32_t PersistenceMaxChannel = 1 << 16;

// A command that did not load is not left half-read among the others: it is
// deleted (and freed by the next rebuild), a free-standing one at once.
void PersistenceDropHalfRead(TCustomCommand* ACommand) {
    if (ACommand->ParentCommandListManager())
        ACommand->DeleteCommand();
    else
        delete ACommand;
}

} // namespace

// ---------------------------------------------------------------------------
// Keys

void TCustomCommand::WriteData(TSectionItemDatei& ZielDatei, const QString& Section) {
    ZielDatei.WriteInteger(Section, QStringLiteral("Type"), CommandClass_GUID());
    ZielDatei.WriteInteger(Section, QStringLiteral("CommandGUID"), FCommandGUID);
    const QString comment = GetComment();
    if (!comment.isEmpty())
        ZielDatei.WriteText(Section, QStringLiteral("Comment"), comment);
    ZielDatei.WriteInteger(Section, QStringLiteral("Address"), FAddress);
    ZielDatei.WriteInteger(Section, QStringLiteral("StartTime"), FPossibleStartZeit);
    ZielDatei.WriteInteger(Section, QStringLiteral("Duration"), FPossibleDauer);
    for (int32_t i = 0; i < GroupIDCount(); ++i)
        ZielDatei.WriteInteger(Section, PersistenceGroupKey(i), FGroupIDs[static_cast<size_t>(i)]);
    if (UsesChannels())
        ZielDatei.WriteInteger(Section, QStringLiteral("ChannelNr"), FChannelNr);
}

bool TCustomCommand::LoadData(TSectionItemDatei& ZielDatei, const QString& Section) {
    TCommandListmanager* m = FParentCommandListManager;
    TCommandListAccessGuard access(m, true);
    if (m && !access.Granted())
        return false;
    auto refuse = [&](const QString& Reason) {
        CommandListManager_Log(QStringLiteral("Command.LoadData(") + Section + QStringLiteral(") refused: ") +
                               Reason);
        return false;
    };

    // Everything is read and checked first; nothing changes on a refusal.
    // The base keys are found in one walk over the section; the keys of the
    // command's class, stored behind them, are then read from there on.
    const std::span<const TSectionItemDatei::TItemView> items = ZielDatei.SectionItems(Section);
    const TPersistencePreparedKeys prepared = PersistencePrepared;
    // Made only when not handed over (a held optional would be cleared on
    // every command's way through here).
    std::unique_ptr<TPersistenceBaseKeys> own;
    if (prepared.File != &ZielDatei || prepared.Items != items.data() || items.empty())
        own = std::make_unique<TPersistenceBaseKeys>(items);
    const TPersistenceBaseKeys& keys = own ? *own : *prepared.Keys;
    ZielDatei.ItemsTakenBefore(keys.Found);
    // A base value that stands there but is no number reads as its default,
    // and the file is told so, as the typed reads tell it.
    const auto integer = [&](const QStringView* Value, int64_t Default, const QString& Key) {
        int64_t v = 0;
        if (Value && TSectionItemDatei::ValueToInt64(*Value, v))
            return v;
        if (Value && !Value->trimmed().isEmpty())
            ZielDatei.NoteDamagedValue(Section, Key);
        return Default;
    };
    int64_t guid = FCommandGUID;
    if (ShowModelServices().IsProjectLoading() || !m)
        guid = integer(keys.GUID, FCommandGUID, QStringLiteral("CommandGUID"));
    else
        guid = m->NewCommandGUID();
    if (!PersistenceIsInt32(guid))
        return refuse(QStringLiteral("CommandGUID %1 out of range").arg(guid));
    const QString comment = keys.Comment ? TSectionItemDatei::ValueToText(*keys.Comment) : QString();
    const int64_t address = keys.Integer(keys.Address, 0);
    if (!PersistenceIsInt32(address))
        return refuse(QStringLiteral("Address %1 out of range").arg(address));
    int64_t start = integer(keys.Start, 0, QStringLiteral("StartTime"));
    int64_t dauer = integer(keys.Dauer, 0, QStringLiteral("Duration"));
    const bool sampleTimes = ZielDatei.Version_Merker <= PersistenceLastSampleTimesVersion + 1e-9;
    if (sampleTimes) {
        start = ShowModelServices().SampleToPosition(start, 0);
        dauer = ShowModelServices().SampleToPosition(dauer, 0);
    }
    // The program writes no time below 0 or past the last position: such a
    // time is damage. The command takes the nearest time it can have, and
    // the file is told so.
    if (keys.Start && (start < 0 || start > MaxCommandPosition))
        ZielDatei.NoteDamagedValue(Section, QStringLiteral("StartTime"));
    if (keys.Dauer && (dauer < 0 || dauer > MaxCommandPosition))
        ZielDatei.NoteDamagedValue(Section, QStringLiteral("Duration"));
    std::vector<int32_t> groups;
    for (size_t i = 0;; ++i) {
        const int64_t id = keys.Group(i);
        if (id < 0)
            break;
        if (!PersistenceIsInt32(id))
            return refuse(QStringLiteral("group ID %1 out of range").arg(id));
        groups.push_back(static_cast<int32_t>(id));
    }
    int64_t channel = FChannelNr;
    if (UsesChannels()) {
        channel = integer(keys.Channel, FChannelNr, QStringLiteral("ChannelNr"));
        if (!PersistenceIsInt32(channel))
            return refuse(QStringLiteral("ChannelNr %1 out of range").arg(channel));
    }

    SetComment(comment);
    SetAddress(static_cast<int32_t>(address));
    SetStartZeit(start);
    SetDauer(dauer);
    if (sampleTimes)
        NeedsRecalcCalulatedPositions();
    FGroupIDs.clear();
    for (int32_t id : groups)
        AddGroupID(id);
    if (UsesChannels())
        SetChannelNr(static_cast<int32_t>(channel));
    SetCommandGUID(static_cast<int32_t>(guid), false);
    return true;
}

TCustomCommand* TCustomCommand::CreateLoadData(TCommandListmanager* AOwner, TSectionItemDatei& ZielDatei,
                                               const QString& Section) {
    const std::span<const TSectionItemDatei::TItemView> items = ZielDatei.SectionItems(Section);
    const TPersistenceBaseKeys keys(items);
    const int64_t id = keys.Integer(keys.Type, -1);
    TCommandClass cls =
        PersistenceIsInt32(id) ? CommandClassFromID(static_cast<int32_t>(id), nullptr) : nullptr;
    if (!cls) {
        CommandListManager_Log(QStringLiteral("Command.CreateLoadData.CommandClassFromID(") + Section +
                               QStringLiteral(") FAILED (%1)").arg(id));
        return nullptr;
    }
    const int64_t address = keys.Integer(keys.Address, 0);
    if (address < cls->MINAddress() || address > cls->MAXAddress())
        return nullptr;
    TPersistencePrepareScope prepare(ZielDatei, items, keys);
    // Created and loaded in one hold: no rebuild sees the command half-made.
    TCommandListAccessGuard access(AOwner, true);
    if (AOwner && !access.Granted())
        return nullptr;
    TCustomCommand* command = cls->Create(AOwner);
    if (!command)
        return nullptr;
    bool loaded = false;
    try {
        loaded = command->LoadData(ZielDatei, Section);
    } catch (const std::exception& e) {
        CommandListManager_Log(QStringLiteral("Command.CreateLoadData(") + Section +
                               QStringLiteral(") exception: ") + QString::fromUtf8(e.what()));
    }
    if (loaded)
        return command;
    PersistenceDropHalfRead(command);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Binary records

void TCustomCommand::BinaryWriteCommand(TZRLFileStream& Datei) {
    const bool deleted = CommandDeleted();
    Datei.WriteBoolean(deleted);
    Datei.WriteInteger(CommandClass_GUID());
    Datei.WriteInteger(FCommandGUID);
    if (!deleted)
        BinaryWriteData(Datei);
}

void TCustomCommand::BinaryWriteData(TZRLFileStream& Datei) {
    Datei.WriteInteger(FAddress);
    if (UsesChannels())
        Datei.WriteInteger(FChannelNr);
    FStartZeit = FPossibleStartZeit;
    Datei.WriteInt64(FPossibleStartZeit);
    Datei.WriteInt64(FPossibleDauer);
    Datei.WriteInt64(FDauer);
    Datei.WriteString(GetComment());
    Datei.WriteInteger(GroupIDCount());
    for (int32_t id : FGroupIDs)
        Datei.WriteInteger(id);
    Datei.WriteBoolean(FSelected);
    Datei.WriteBoolean(FParentCommandListManager && FParentCommandListManager->ActualCommand() == this);
}

void TCustomCommand::Log_BinaryReadRefused(const QString& Reason) const {
    CommandListManager_Log(QStringLiteral("Binary read command[") + CommandDescription(false) +
                           QStringLiteral("] refused: ") + Reason);
}

TBinaryPlainRecordKind::TBinaryPlainRecordKind(TCommandClass AClass)
    : Class(AClass), MaxAddress(AClass->MAXAddress()),
      MaxChannel(AClass->Channel_MAX() > 0 ? AClass->Channel_MAX() : PersistenceMaxChannel),
      Channels(AClass->UsesChannels()), Bytes(4 + (Channels ? 4 : 0) + 3 * 8 + 4 + 4 + 2) {}

bool TCustomCommand::ParseBinaryBaseRecord(TZRLFileStream& Datei, TCommandClass Class, TBinaryBaseRecord& R,
                                           int64_t& TailAt, QString& Why) {
    TailAt = -1;
    auto left = [&Datei] { return Datei.Size() - Datei.Position(); };
    auto refuse = [&Why](QString Reason) {
        Why = std::move(Reason);
        return false;
    };
    // The usual record, without comment and group IDs and with every value
    // in range, is taken straight from the read-ahead buffer; any other is
    // read by the checks below, which give the reason of a refusal.
    const TBinaryPlainRecordKind plain(Class);
    if (const uint8_t* p = Datei.PeekBuffered(plain.Bytes); p && plain.Decode(p, R)) {
        Datei.SetPosition(Datei.Position() + plain.Bytes);
        return true;
    }
    const bool channels = plain.Channels;
    const int64_t fixed = 4 + (channels ? 4 : 0) + 3 * 8 + 4;
    if (left() < fixed)
        return refuse(QStringLiteral("short data"));
    R.Address = Datei.ReadInteger();
    const int32_t maxAddress = plain.MaxAddress;
    if (R.Address < 0 || R.Address > maxAddress)
        return refuse(QStringLiteral("address %1 outside 0..%2").arg(R.Address).arg(maxAddress));
    R.ChannelNr = -1;
    if (channels) {
        R.ChannelNr = Datei.ReadInteger();
        const int32_t maxChannel = plain.MaxChannel;
        if (R.ChannelNr < 0 || R.ChannelNr > maxChannel)
            return refuse(QStringLiteral("channel %1 outside 0..%2").arg(R.ChannelNr).arg(maxChannel));
    }
    R.Start = Datei.ReadInt64();
    R.PossibleDauer = Datei.ReadInt64();
    R.Dauer = Datei.ReadInt64();
    for (int64_t v : {R.Start, R.PossibleDauer, R.Dauer})
        if (v < 0 || v > MaxCommandPosition)
            return refuse(QStringLiteral("position %1 outside 0..%2").arg(v).arg(MaxCommandPosition));
    const int64_t tailAt = Datei.Position();
    const int32_t chars = Datei.ReadInteger();
    if (chars < 0)
        return refuse(QStringLiteral("bad comment length %1").arg(chars));
    if (static_cast<int64_t>(chars) * 2 + 4 + 2 > left())
        return refuse(QStringLiteral("short data"));
    if (chars > 0)
        Datei.SetPosition(Datei.Position() + static_cast<int64_t>(chars) * 2);
    const int32_t groups = Datei.ReadInteger();
    if (groups < 0 || groups > PersistenceMaxGroupIDs)
        return refuse(QStringLiteral("bad group count %1").arg(groups));
    if (static_cast<int64_t>(groups) * 4 + 2 > left())
        return refuse(QStringLiteral("short data"));
    if (groups > 0)
        Datei.SetPosition(Datei.Position() + static_cast<int64_t>(groups) * 4);
    TailAt = chars > 0 || groups > 0 ? tailAt : -1;
    R.Selected = Datei.ReadBoolean();
    R.Actual = Datei.ReadBoolean();
    return true;
}

bool TCustomCommand::ReadBaseRecord(TZRLFileStream& Datei) {
    TBinaryBaseRecord r;
    int64_t tailAt = -1;
    QString why;
    if (!ParseBinaryBaseRecord(Datei, FClass, r, tailAt, why)) {
        Log_BinaryReadRefused(why);
        return false;
    }
    QString comment;
    std::vector<int32_t> groups;
    if (tailAt >= 0) {
        // The comment and group IDs, passed over by the check, are read
        // now; the stream then stands behind the record again.
        const int64_t end = Datei.Position();
        Datei.SetPosition(tailAt);
        if (Datei.ReadInteger() > 0) {
            Datei.SetPosition(tailAt);
            comment = Datei.ReadString();
        }
        const int32_t n = Datei.ReadInteger();
        groups.reserve(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i)
            groups.push_back(Datei.ReadInteger());
        Datei.SetPosition(end);
    }
    ApplyBaseRecord(r, std::move(comment), groups);
    return true;
}

// Inline: the records of a step are many, and most are applied by the run
// below, which must not pay a call for each.
inline void TCustomCommand::ApplyBaseRecordFields(const TBinaryBaseRecord& r) {
    // Applied without the setters.
    TCommandListmanager* m = FParentCommandListManager;
    // Restoring every command, a command that stands in its list where its
    // index says keeps its place when the record leaves its list (class and
    // address) and its order (start, channel, effective duration) as they
    // were: its list is then neither refiled nor sorted. Only a changed
    // requested duration asks for the command's positions to be
    // recalculated; a changed order has every command of the list
    // recalculated once it is sorted again (their neighbours change).
    TCommandList* const filed = FParentCommandList;
    const bool inPlace = m && m->FRestoringAll && filed && filed->CommandAddress() == r.Address &&
                         filed->CommandClass() == FClass->ListCommandClass() && !filed->InBulkAddMode() &&
                         filed->GetCommand(FCommandList_Index) == this;
    const bool channels = UsesChannels();
    // The comparisons are combined, each field's difference taken without a
    // branch: most records of a step hold what their command holds, and
    // then one test passes them all.
    const auto differs = [](auto Field, auto Value) { return uint64_t(Field) ^ uint64_t(Value); };
    const bool sameOrder = (differs(FPossibleStartZeit, r.Start) | differs(FPossibleDauer, r.PossibleDauer) |
                            (channels ? differs(FChannelNr, r.ChannelNr) : 0)) == 0;
    const bool sameDauer = r.Dauer == FDauer;
    const bool unchanged = sameOrder && sameDauer &&
                           (differs(FAddress, r.Address) | differs(FStartZeit, r.Start) |
                            differs(FMaxPosition, r.Start + r.PossibleDauer)) == 0;
    // A field is written only when the record changes it: its memory then
    // stays clean (a written line goes back to memory, one untouched is only
    // dropped).
    if (!unchanged) {
        const auto take = [](auto& Field, auto Value) {
            if (Field != Value)
                Field = Value;
        };
        take(FAddress, r.Address);
        if (channels)
            take(FChannelNr, r.ChannelNr);
        take(FStartZeit, r.Start);
        take(FPossibleStartZeit, r.Start);
        take(FPossibleDauer, r.PossibleDauer);
        take(FDauer, r.Dauer);
        take(FMaxPosition, r.Start + r.PossibleDauer);
    }
    if (inPlace) {
        if (!sameOrder) {
            m->FRestoreReordered.push_back(filed);
            NeedsRecalcCalulatedPositions();
        } else if (!sameDauer) {
            NeedsRecalcCalulatedPositions();
        }
    } else {
        if (filed && channels)
            filed->NeedsSorting();
        if (m && !m->FCommandsWereAdded.load(std::memory_order_relaxed))
            m->FCommandsWereAdded.store(true);
        TCommandList* list = GetParentCommandList();
        NeedsRecalcCalulatedPositions();
        if (list) {
            list->NeedsSorting();
            if (m && m->FRestoringAll)
                m->FRestoreReordered.push_back(list);
            if (list->InBulkAddMode())
                FParentCommandList = nullptr;
        }
    }
}

inline void TCustomCommand::ApplyBaseRecordSelection(const TBinaryBaseRecord& r) {
    TCommandListmanager* m = FParentCommandListManager;
    // Restoring every command, the selection was dropped at the begin and
    // its lists emptied: they are rebuilt only when a record selects.
    const bool selectionChanged = FSelected != r.Selected;
    if (selectionChanged)
        FSelected = r.Selected;
    if (m) {
        if (r.Actual)
            m->SetActualCommandDirect(this);
        if ((selectionChanged || !m->FRestoringAll) && !m->FNeedsRecalcSelectedList.load(std::memory_order_relaxed))
            m->FNeedsRecalcSelectedList.store(true);
    }
}

void TCustomCommand::ApplyBaseRecord(const TBinaryBaseRecord& r, QString Comment,
                                     const std::vector<int32_t>& GroupIDs) {
    ApplyBaseRecordFields(r);
    if (!Comment.isEmpty() || !FComment.isEmpty())
        FComment = std::move(Comment);
    FGroupIDs.clear();
    for (int32_t id : GroupIDs)
        AddGroupID(id);
    ApplyBaseRecordSelection(r);
}

// Inline as well: the run of staged records below calls it for each record.
inline void TCustomCommand::ApplyPlainBaseRecord(const TBinaryBaseRecord& r) {
    ApplyBaseRecordFields(r);
    if (!FComment.isEmpty())
        FComment = QString();
    FGroupIDs.clear();
    ApplyBaseRecordSelection(r);
}

inline void TCustomCommand::Undelete() {
    // Written only when set: a write with full ordering waits for the
    // command's memory, and most commands read again are not deleted.
    if (FCommandDeleted.load(std::memory_order_relaxed))
        FCommandDeleted.store(false);
}

inline bool TCustomCommand::TakeStagedRecord(const TBinaryBaseRecord& r) {
    Undelete();
    try {
        // Checked already, and the command's class reads nothing more.
        ApplyPlainBaseRecord(r);
        return true;
    } catch (const std::exception& e) {
        Log_BinaryReadRefused(QStringLiteral("exception: ") + QString::fromUtf8(e.what()));
    }
    // A reused command goes too: part of it may already hold the damaged record.
    PersistenceDropHalfRead(this);
    return false;
}

bool TCustomCommand::BinaryTailHeldAs(const TCustomCommand& Probe) const {
    const std::type_info* by = BinaryTailComparedBy();
    return by && *by == typeid(*this) && typeid(Probe) == typeid(*this) && BinaryTailSame(Probe);
}

bool TCustomCommand::BinaryReadData(TZRLFileStream& Datei) {
    TCommandListAccessGuard access(FParentCommandListManager, true);
    if (FParentCommandListManager && !access.Granted())
        return false;
    return ReadBaseRecord(Datei);
}

TCustomCommand* TCustomCommand::BinaryReadCommand(TCommandListmanager* AOwner, TZRLFileStream& Datei,
                                                  bool SearchInListBeforeCreate, TBinaryReadResult* Result) {
    auto result = [Result](TBinaryReadResult R) {
        if (Result)
            *Result = R;
    };
    result(TBinaryReadResult::brrRefused);
    if (Datei.Size() - Datei.Position() < 9) {
        CommandListManager_Log(QStringLiteral("Binary read command refused: short data (record head)"));
        return nullptr;
    }
    const bool deleted = Datei.ReadBoolean();
    const int32_t classID = Datei.ReadInteger();
    const int32_t guid = Datei.ReadInteger();
    if (deleted) {
        result(TBinaryReadResult::brrDeleted);
        return nullptr;
    }
    const TCommandClass cls = BinaryRecordCommandClass(classID, guid);
    if (!cls)
        return nullptr;
    return BinaryReadRecordData(AOwner, Datei, cls, guid, SearchInListBeforeCreate, nullptr, Result);
}

TCustomCommand* TCustomCommand::BinaryReadRecordData(TCommandListmanager* AOwner, TZRLFileStream& Datei,
                                                     TCommandClass cls, int32_t guid, bool SearchInListBeforeCreate,
                                                     const TBinaryBaseRecord* Staged, TBinaryReadResult* Result) {
    auto result = [Result](TBinaryReadResult R) {
        if (Result)
            *Result = R;
    };
    result(TBinaryReadResult::brrRefused);
    TCommandListAccessGuard access(AOwner, true);
    if (AOwner && !access.Granted())
        return nullptr;

    TCustomCommand* command = nullptr;
    if (AOwner && AOwner->FRestoringAll) {
        // Restoring every command: the project's command of this GUID and
        // class is read again in place instead of being freed and made anew.
        command = AOwner->RestoreAll_Take(guid, cls);
    } else if (SearchInListBeforeCreate && AOwner) {
        command = AOwner->CommandOfGUID(guid);
        if (command && command->CommandClass() != cls) {
            CommandListManager_Log(
                QStringLiteral("Binary read command[") + command->CommandDescription(false) +
                QStringLiteral("] Found another commandclass at GUID[%1] -> deleting [").arg(guid) +
                command->CommandDescription(true) + QStringLiteral("]"));
            command->FCommandDeleted.store(true);
            if (command->FParentCommandList)
                command->FParentCommandList->NeedsSorting();
            AOwner->FCommandsWereDeleted.store(true);
            AOwner->FCommandGUIDList->Remove(command);
            command = nullptr;
        }
    }
    if (!command) {
        command = cls->Create(AOwner);
        if (!command)
            return nullptr;
        if (AOwner)
            AOwner->FCommandsWereAdded.store(true);
        command->SetCommandGUID(guid, SearchInListBeforeCreate);
        if (AOwner && command->FCommandGUID != guid)
            CommandListManager_Log(QStringLiteral("Binary read command[") +
                                   command->CommandDescription(false) +
                                   QStringLiteral("] GUID mismatch FATAL ERROR! (Is: %1 should be: %2)")
                                       .arg(command->FCommandGUID)
                                       .arg(guid));
    }
    if (Staged) {
        if (!command->TakeStagedRecord(*Staged))
            return nullptr;
        result(TBinaryReadResult::brrCommand);
        return command;
    }
    command->Undelete();
    bool read = false;
    try {
        read = command->BinaryReadData(Datei);
    } catch (const std::exception& e) {
        command->Log_BinaryReadRefused(QStringLiteral("exception: ") + QString::fromUtf8(e.what()));
    }
    if (read) {
        result(TBinaryReadResult::brrCommand);
        return command;
    }
    // A reused command goes too: part of it may already hold the damaged record.
    PersistenceDropHalfRead(command);
    return nullptr;
}

int32_t TCustomCommand::BinaryRestoreStagedRecords(TCommandListmanager* AOwner, TZRLFileStream& Datei,
                                                   const TBinaryStagedRecord* Records, int32_t From, int32_t To,
                                                   int32_t Total) {
    TCommandListAccessGuard access(AOwner, true);
    if (!AOwner || !access.Granted())
        return -1;
    TCommandListmanager& m = *AOwner;
    // How many records ahead a command's memory is asked for: a record
    // takes far less than a command's memory takes to arrive (8 ahead left
    // the run waiting for it; 32 gains nothing over 16).
    constexpr int32_t PrefetchAhead = 16;
    for (int32_t i = From; i < To; ++i) {
        if (i + PrefetchAhead < Total)
            m.RestoreAll_Prefetch(Records[i + PrefetchAhead].GUID);
        const TBinaryStagedRecord& record = Records[i];
        if (!record.Class)
            continue; // marked deleted
        if (record.DataAt >= 0 && !record.Held)
            return i;
        TCustomCommand* command = m.RestoreAll_TakeAtGuess(record.GUID, record.Class, record.Held);
        if (!command && record.Held)
            command = m.RestoreAll_Take(record.GUID, record.Class, record.Held);
        if (!command) {
            // Another command stands at the GUID now: it reads the whole
            // record.
            if (record.Held)
                return i;
            TBinaryReadResult read = TBinaryReadResult::brrRefused;
            BinaryReadRecordData(AOwner, Datei, record.Class, record.GUID, false, &record.Base, &read);
            if (read == TBinaryReadResult::brrRefused)
                return -1;
            continue;
        }
        if (!command->TakeStagedRecord(record.Base))
            return -1;
    }
    return To;
}

} // namespace marlith
