// The binary commands block of a project: all commands, the commands an edit
// touches, or the identities of commands to delete. Its one use is the body of
// an undo step file.
//
// Layout (little-endian): header (index string), save mode (32 bit), project
// length (64 bit), last save time (64 bit, read and ignored), count (32 bit),
// then count command records (modes 0 and 1) or count GUIDs (mode 2).

#include "core/Datei_Stream.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/project/CommandList_Manager_Projekt.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace marlith {

namespace {

// The smallest record: deleted flag, class ID and GUID.
constexpr int64_t BinaryFileMinRecordBytes = 9;
// Passing hints of long writes and reads at most this often.
constexpr int64_t BinaryFileHintEveryMS = 250;

// Shows a passing hint (not written to the log file) at most every 250 ms,
// and always for the first and the last entry.
class TBinaryFileHint {
public:
    // A template, not a std::function: the text is made so rarely that
    // wrapping it for every entry would cost more than the entry itself.
    template <typename TText> void Show(int32_t Index, int32_t Count, const TText& Text) {
        // The clock is read for every 256th entry only.
        if (Index != 0 && Index + 1 != Count && (Index & 255) != 0)
            return;
        const int64_t now = ProgramClockMS();
        if (Index != 0 && Index + 1 != Count && now - fLast < BinaryFileHintEveryMS)
            return;
        fLast = now;
        CommandListManager_Log(Text(), false, true);
    }

private:
    int64_t fLast = 0;
};

// One command of each class read so far, which belongs to no project: the
// records of the block that the class's own reading must check are read into
// them. A block holds few classes, so they are looked for one after the
// other, the last one first.
class TBinaryFileProbes {
public:
    struct TEntry {
        int32_t ClassID = 0;
        TCommandClass Class = nullptr;
        std::unique_ptr<TCustomCommand> Probe;
        // The limits of the class's plain base record, made when first used.
        std::optional<TBinaryPlainRecordKind> Kind;
    };
    TEntry& Find(int32_t ClassID) {
        if (fLast < fProbes.size() && fProbes[fLast].ClassID == ClassID)
            return fProbes[fLast];
        for (size_t i = 0; i < fProbes.size(); ++i)
            if (fProbes[i].ClassID == ClassID) {
                fLast = i;
                return fProbes[i];
            }
        fProbes.push_back(TEntry{ClassID, nullptr, nullptr, std::nullopt});
        fLast = fProbes.size() - 1;
        return fProbes.back();
    }

    // The entry of a class met before, nullptr for one not yet met.
    const TEntry* Known(int32_t ClassID) const {
        for (const TEntry& entry : fProbes)
            if (entry.ClassID == ClassID)
                return &entry;
        return nullptr;
    }

private:
    std::vector<TEntry> fProbes;
    size_t fLast = 0;
};

// The project's commands by GUID, for comparing the records of a block with
// the commands they would be read into while the caller holds the project's
// commands from the check to the restore: the GUID index, where a GUID's
// entry is looked for where it would stand if the GUIDs between the first
// and the last were spread evenly (GUIDs are handed out one after the
// other, so it stands there or a few entries away). A GUID not found within
// a few steps is not compared; without a project (or with an index not in
// order) nothing is.
class TBinaryFileLive {
public:
    explicit TBinaryFileLive(TCommandListmanager* Live) {
        const TGUIDbasedCommandList* index = Live ? Live->CommandGUIDList() : nullptr;
        if (!index || index->NeedsToSort())
            return;
        const std::vector<TCustomCommand*>& entries = index->RawEntries();
        if (entries.empty() || !entries.front() || !entries.back())
            return;
        fFirst = entries.front()->CommandGUID();
        fLast = entries.back()->CommandGUID();
        if (fLast < fFirst)
            return;
        fScale = fLast > fFirst ? double(entries.size() - 1) / double(fLast - fFirst) : 0.0;
        fEntries = &entries;
    }
    // The project's command of GUID and Class, not deleted, or nullptr.
    const TCustomCommand* Command(int32_t GUID, TCommandClass Class) const {
        if (!fEntries || GUID < fFirst || GUID > fLast)
            return nullptr;
        const std::vector<TCustomCommand*>& entries = *fEntries;
        size_t at = std::min(size_t(double(int64_t(GUID) - fFirst) * fScale), entries.size() - 1);
        int direction = 0;
        for (int step = 0; step < 8; ++step) {
            const TCustomCommand* c = entries[at];
            if (!c)
                return nullptr;
            const int32_t guid = c->CommandGUID();
            if (guid == GUID)
                return c->CommandClass() == Class && !c->CommandDeleted() ? c : nullptr;
            const int towards = guid < GUID ? 1 : -1;
            // Passed over: the GUID has no entry.
            if (direction == -towards || (towards > 0 ? at + 1 >= entries.size() : at == 0))
                return nullptr;
            direction = towards;
            at = towards > 0 ? at + 1 : at - 1;
        }
        return nullptr;
    }

private:
    const std::vector<TCustomCommand*>* fEntries = nullptr;
    int64_t fFirst = 0;
    int64_t fLast = 0;
    double fScale = 0.0;
};

// Whether the record at the stream's position reads, as
// TCustomCommand::BinaryReadCommand would read it; the stream stands behind it
// afterwards. Staged gets the record: a record of a class that reads only the
// base fields, holding neither comment nor group IDs, keeps its fields there
// (it is read once); any other is read into the probe of its class and keeps
// where its fields start. Where Live has the record's command, which already
// holds every value of the record beyond a plain base record (neither
// comment, group IDs, selection nor the actual mark), Staged also gets the
// base fields and the command as Held.
bool BinaryFileCheckRecord(TZRLFileStream& Datei, TBinaryFileProbes& Probes, const TBinaryFileLive& Live,
                           TBinaryStagedRecord& Staged) {
    Staged.Class = nullptr;
    Staged.GUID = -1;
    Staged.DataAt = -1;
    Staged.Held = nullptr;
    if (Datei.Size() - Datei.Position() < BinaryFileMinRecordBytes) {
        CommandListManager_Log(QStringLiteral("Binary read command refused: short data (record head)"));
        return false;
    }
    const bool deleted = Datei.ReadBoolean();
    const int32_t classID = Datei.ReadInteger();
    const int32_t guid = Datei.ReadInteger();
    if (deleted)
        return true;
    Staged.GUID = guid;
    TBinaryFileProbes::TEntry& entry = Probes.Find(classID);
    if (!entry.Class) {
        entry.Class = BinaryRecordCommandClass(classID, guid);
        if (!entry.Class)
            return false;
    }
    Staged.Class = entry.Class;
    const int64_t dataAt = Datei.Position();
    if (entry.Class->ReadsBaseRecordOnly()) {
        QString why;
        int64_t tailAt = -1;
        if (TCustomCommand::ParseBinaryBaseRecord(Datei, entry.Class, Staged.Base, tailAt, why)) {
            if (tailAt >= 0)
                Staged.DataAt = dataAt;
            return true;
        }
        // The probe reads it again and refuses it in the words of its class.
        Datei.SetPosition(dataAt);
    }
    Staged.DataAt = dataAt;
    // Every record begins with the base fields (a class reads its base's
    // fields first): a plain one is decoded from the read-ahead buffer.
    const TCustomCommand* live = Live.Command(guid, entry.Class);
    bool plainBase = false;
    if (live) {
        if (!entry.Kind)
            entry.Kind.emplace(entry.Class);
        if (const uint8_t* p = Datei.PeekBuffered(entry.Kind->Bytes))
            plainBase = entry.Kind->Decode(p, Staged.Base) && !Staged.Base.Selected && !Staged.Base.Actual;
    }
    std::unique_ptr<TCustomCommand>& probe = entry.Probe;
    if (!probe) {
        probe.reset(entry.Class->Create(nullptr));
        if (!probe)
            return false;
    }
    bool read = false;
    try {
        read = probe->BinaryReadData(Datei);
    } catch (const std::exception& e) {
        CommandListManager_Log(QStringLiteral("Binary read command[") + probe->CommandDescription(false) +
                               QStringLiteral("] refused: exception: ") + QString::fromUtf8(e.what()));
    }
    if (!read) {
        probe.reset();
        return false;
    }
    if (plainBase && live->BinaryTailHeldAs(*probe))
        Staged.Held = live;
    return true;
}

// Checks the records that lie whole in the read-ahead buffer from the
// stream's position on, at most Count, as long as each is of the usual kind:
// marked deleted, or of a class met before that reads only the base fields,
// holding a plain base record (see TBinaryPlainRecordKind). Their values are
// decoded from the buffer in place, with the same checks and the same staged
// result as BinaryFileCheckRecord; the first record of another kind, or one
// the buffer's end cuts, is left to BinaryFileCheckRecord. Staged (Count
// entries, or nullptr) gets the records. Answers how many were taken; the
// stream stands behind them.
int32_t BinaryFileCheckPlainRecords(TZRLFileStream& Datei, const TBinaryFileProbes& Probes,
                                    TBinaryStagedRecord* Staged, int32_t Count) {
    int64_t size = 0;
    const uint8_t* p = Datei.PeekBufferedAll(size);
    if (!p)
        return 0;
    // The bytes left in the file bound the records as the buffer does.
    size = std::min(size, Datei.Size() - Datei.Position());
    TBinaryStagedRecord scratch;
    std::optional<TBinaryPlainRecordKind> kind;
    int32_t kindID = 0;
    int64_t at = 0;
    int32_t done = 0;
    for (; done < Count; ++done) {
        if (size - at < BinaryFileMinRecordBytes)
            break;
        const uint8_t* head = p + at;
        TBinaryStagedRecord& staged = Staged ? Staged[done] : scratch;
        if (head[0] != 0) {
            staged.Class = nullptr;
            staged.GUID = -1;
            staged.DataAt = -1;
            staged.Held = nullptr;
            at += BinaryFileMinRecordBytes;
            continue;
        }
        const int32_t classID = qFromLittleEndian<int32_t>(head + 1);
        if (!kind || classID != kindID) {
            const TBinaryFileProbes::TEntry* entry = Probes.Known(classID);
            if (!entry || !entry->Class || !entry->Class->ReadsBaseRecordOnly())
                break;
            kind.emplace(entry->Class);
            kindID = classID;
        }
        if (size - at - BinaryFileMinRecordBytes < kind->Bytes ||
            !kind->Decode(head + BinaryFileMinRecordBytes, staged.Base))
            break;
        staged.Class = kind->Class;
        staged.GUID = qFromLittleEndian<int32_t>(head + 5);
        staged.DataAt = -1;
        staged.Held = nullptr;
        at += BinaryFileMinRecordBytes + kind->Bytes;
    }
    if (at > 0)
        Datei.SetPosition(Datei.Position() + at);
    return done;
}

// One command as a step holds it, for taking an editor's edits back: its
// record split into the values its class reads, in reading order.
struct TTakeBackRecord {
    // Not there: marked deleted, or named to be deleted.
    bool Absent = true;
    int32_t ClassID = 0;
    // Deleted flag, class ID and GUID.
    QByteArray Head;
    std::vector<QByteArray> Values;
    bool operator==(const TTakeBackRecord&) const = default;
};
using TTakeBackState = std::map<int32_t, TTakeBackRecord>;

// Reads the commands of a checked block (the stream at its start) into
// State by GUID; false when a record does not read.
bool TakeBackReadBlock(TZRLFileStream& Datei, TTakeBackState& State) {
    Datei.ReadIndexString(QLatin1String(BinaryCommandsFileHeader));
    const int32_t mode = Datei.ReadInteger();
    Datei.ReadInt64();
    Datei.ReadInt64();
    const int32_t count = Datei.ReadInteger();
    if (mode == bcsmDeleteCommands) {
        for (int32_t i = 0; i < count; ++i)
            State[Datei.ReadInteger()] = TTakeBackRecord{};
        return true;
    }
    std::map<int32_t, std::unique_ptr<TCustomCommand>> probes;
    auto bytes = [&Datei](int64_t From, int64_t To) {
        QByteArray b(qsizetype(To - From), Qt::Uninitialized);
        Datei.SetPosition(From);
        return Datei.ReadBuffer(b.data(), int32_t(b.size())) == int32_t(b.size()) ? b : QByteArray();
    };
    for (int32_t i = 0; i < count; ++i) {
        const int64_t headAt = Datei.Position();
        const bool deleted = Datei.ReadBoolean();
        const int32_t classID = Datei.ReadInteger();
        const int32_t guid = Datei.ReadInteger();
        if (deleted) {
            State[guid] = TTakeBackRecord{};
            continue;
        }
        std::unique_ptr<TCustomCommand>& probe = probes[classID];
        if (!probe) {
            const TCommandClass cls = BinaryRecordCommandClass(classID, guid);
            if (cls)
                probe.reset(cls->Create(nullptr));
            if (!probe)
                return false;
        }
        const int64_t dataAt = Datei.Position();
        std::vector<TZRLFileStream::TValueSpan> spans;
        Datei.NoteValuesRead(&spans);
        bool read = false;
        try {
            read = probe->BinaryReadData(Datei);
        } catch (const std::exception&) {
        }
        Datei.NoteValuesRead(nullptr);
        const int64_t end = Datei.Position();
        if (!read || end < dataAt)
            return false;
        TTakeBackRecord r;
        r.Absent = false;
        r.ClassID = classID;
        r.Head = bytes(headAt, dataAt);
        // A class may pass over values and read them later, or read one
        // again as part of a larger one (a count, then the string): the
        // record is cut where no value read lies across, and bytes no value
        // covered form values of their own.
        std::sort(spans.begin(), spans.end(), [](const auto& A, const auto& B) {
            return A.From != B.From ? A.From < B.From : A.To > B.To;
        });
        const bool inside = std::all_of(spans.begin(), spans.end(), [&](const auto& S) {
            return S.From >= dataAt && S.To <= end && S.From <= S.To;
        });
        if (!inside) {
            r.Values.push_back(bytes(dataAt, end));
        } else {
            int64_t from = dataAt, to = dataAt;
            for (const TZRLFileStream::TValueSpan& span : spans) {
                if (span.From < to) {
                    to = std::max(to, span.To);
                    continue;
                }
                if (to > from)
                    r.Values.push_back(bytes(from, to));
                if (span.From > to)
                    r.Values.push_back(bytes(to, span.From));
                from = span.From;
                to = span.To;
            }
            if (to > from)
                r.Values.push_back(bytes(from, to));
            if (end > to)
                r.Values.push_back(bytes(to, end));
        }
        Datei.SetPosition(end);
        State[guid] = std::move(r);
    }
    return true;
}

// Writes a block header of Mode and Count entries.
void TakeBackWriteHeader(TZRLFileStream& Datei, int32_t Mode, int64_t Length, int32_t Count) {
    Datei.WriteIndexString(QLatin1String(BinaryCommandsFileHeader));
    Datei.WriteInteger(Mode);
    Datei.WriteInt64(Length);
    Datei.WriteInt64(0);
    Datei.WriteInteger(Count);
}

} // namespace

// ---------------------------------------------------------------------------
// Writing

void TMehrSpurProjekt::SaveProjectToBinaryFile(TZRLFileStream& Datei, bool SetDirty, int32_t SaveMode,
                                               const QString& InfoStr) {
    const int64_t t0 = ProgramClockMS();
    TCommandListmanager* m = FCommandListManager.get();
    // The derived lists are brought up to date before the shared hold.
    m->UpdateLists(false, true);
    TCommandListAccessGuard access(m, false);
    if (!access.Granted())
        return;
    CommandListManager_Log(QStringLiteral("Binary saving commands[") + InfoStr + QStringLiteral("]..."));
    if (SetDirty)
        SetFileDirty(true);

    std::vector<TCustomCommand*> selected;
    TCustomCommand* single = nullptr;
    if (SaveMode == bcsmEditedCommands || SaveMode == bcsmDeleteCommands) {
        const int32_t n = m->SelectedCommandsCount();
        for (int32_t i = 0; i < n; ++i)
            if (TCustomCommand* c = m->SelectedCommands(i))
                selected.push_back(c);
        if (selected.empty())
            single = m->ActualCommand();
        // The command an editor edits goes into its steps even when the
        // selection has moved on, so that taking the editor's steps back
        // knows what the editor did to it.
        if (TCustomCommand* also = m->UndoStepAlsoHolds;
            SaveMode == bcsmEditedCommands && also && !also->CommandDeleted() && also != single &&
            std::find(selected.begin(), selected.end(), also) == selected.end()) {
            if (selected.empty() && !single) {
                single = also;
            } else {
                if (selected.empty())
                    selected.push_back(single);
                selected.push_back(also);
            }
        }
        if (SaveMode == bcsmEditedCommands && selected.empty() && !single)
            SaveMode = bcsmAllCommands;
        // A drag changes the commands moving along with it as well (fades
        // scaled with their load command): the step keeps them too, so that
        // its undo gives every one of them back.
        if (SaveMode == bcsmEditedCommands && m->CommandsInProgressCount() > 0) {
            if (selected.empty() && single)
                selected.push_back(single);
            for (int32_t i = 0; i < m->CommandsInProgressCount(); ++i)
                if (TCustomCommand* c = m->CommandsInProgress(i);
                    c && !c->CommandDeleted() && std::find(selected.begin(), selected.end(), c) == selected.end())
                    selected.push_back(c);
        }
    }

    Datei.WriteIndexString(QLatin1String(BinaryCommandsFileHeader));
    Datei.WriteInteger(SaveMode);
    Datei.WriteInt64(FProjektLength.load());
    Datei.WriteInt64(FProjectLastSaveDateTime);

    int32_t count = 0;
    TBinaryFileHint hint;
    if (SaveMode == bcsmAllCommands) {
        std::vector<TCustomCommand*> all;
        all.reserve(static_cast<size_t>(std::max(m->CommandsCount(), 0)));
        TCommandsSearchStruct walk;
        for (TCustomCommand* c = m->Commands(0, walk); c; c = m->Commands(1, walk))
            all.push_back(c);
        count = static_cast<int32_t>(all.size());
        Datei.WriteInteger(count);
        for (int32_t i = 0; i < count; ++i) {
            hint.Show(i, count, [&] {
                return InfoStr + QStringLiteral(" (saving %1 of %2 command(s))...").arg(i + 1).arg(count);
            });
            all[static_cast<size_t>(i)]->BinaryWriteCommand(Datei);
        }
    } else if (SaveMode == bcsmEditedCommands || SaveMode == bcsmDeleteCommands) {
        if (!selected.empty()) {
            count = static_cast<int32_t>(selected.size());
            Datei.WriteInteger(count);
            for (int32_t i = 0; i < count; ++i) {
                hint.Show(i, count, [&] {
                    return InfoStr + QStringLiteral(" (saving %1 of %2 command(s) (Selected-List))...")
                                         .arg(i + 1)
                                         .arg(count);
                });
                TCustomCommand* c = selected[static_cast<size_t>(i)];
                if (SaveMode == bcsmEditedCommands)
                    c->BinaryWriteCommand(Datei);
                else
                    Datei.WriteInteger(c->CommandGUID());
            }
        } else if (single) {
            count = 1;
            Datei.WriteInteger(count);
            CommandListManager_Log(InfoStr + QStringLiteral(" (saving actual command)..."), false, true);
            if (SaveMode == bcsmEditedCommands)
                single->BinaryWriteCommand(Datei);
            else
                Datei.WriteInteger(single->CommandGUID());
        } else {
            Datei.WriteInteger(0);
        }
    } else {
        Datei.WriteInteger(0);
    }
    CommandListManager_Log(QStringLiteral("Binary saving %1 commands[").arg(count) + InfoStr +
                           QStringLiteral("]...OK) (in ") + ProjektElapsedText(ProgramClockMS() - t0) +
                           QLatin1Char(')'));
}

// ---------------------------------------------------------------------------
// Reading

bool TMehrSpurProjekt::CheckBinaryBlock(TZRLFileStream& Datei, const QString& InfoStr,
                                        TBinaryStagedRecords* Staged, int64_t* End, TCommandListmanager* Live) {
    const int64_t start = Datei.Position();
    if (End)
        *End = -1;
    auto fail = [&](const QString& Why) {
        CommandListManager_Log(QStringLiteral("Binary reading commands[") + InfoStr +
                               QStringLiteral("] refused: ") + Why + QStringLiteral(" (nothing restored)"));
        Datei.SetPosition(start);
        return false;
    };
    auto left = [&Datei] { return Datei.Size() - Datei.Position(); };
    if (!Datei.IsOpen())
        return fail(QStringLiteral("no file"));
    // Index string: check value, character count, characters.
    const QString header = QLatin1String(BinaryCommandsFileHeader);
    if (left() < 8 + 2 * header.size() + 4 + 8 + 8 + 4)
        return fail(QStringLiteral("short data"));
    const int32_t check = Datei.ReadInteger();
    if (check != static_cast<int32_t>(Datei.Position()))
        return fail(QStringLiteral("wrong header"));
    if (Datei.ReadString().compare(header, Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("wrong header"));
    if (left() < 4 + 8 + 8 + 4)
        return fail(QStringLiteral("short data"));
    const int32_t mode = Datei.ReadInteger();
    const int64_t length = Datei.ReadInt64();
    Datei.ReadInt64();
    const int32_t count = Datei.ReadInteger();
    if (length < 0 || length > MaxCommandPosition)
        return fail(QStringLiteral("length %1 out of range").arg(length));
    if (count < 0)
        return fail(QStringLiteral("count %1").arg(count));
    if (mode == bcsmDeleteCommands) {
        if (int64_t(count) * 4 > left())
            return fail(QStringLiteral("short data"));
    } else if (mode == bcsmAllCommands || mode == bcsmEditedCommands) {
        if (int64_t(count) * BinaryFileMinRecordBytes > left())
            return fail(QStringLiteral("short data"));
        // Each record is read ahead without touching the project: its base
        // fields into the staged records, or into a command that belongs to
        // no project (one per class, read again for every record of it).
        TBinaryFileProbes probes;
        TBinaryStagedRecord scratch;
        // Records are compared with the project's commands only where they
        // are all restored from what is staged.
        const TBinaryFileLive live(Staged && mode == bcsmAllCommands ? Live : nullptr);
        // Resized, not emptied first: the records are written over, and the
        // memory of the last block of this size is taken as it is.
        if (Staged)
            Staged->resize(size_t(count));
        // The usual records are decoded in runs straight from the read-ahead
        // buffer; each other record, and each one that crosses the buffer's
        // end (which reading it refills), is read on its own.
        for (int32_t i = 0; i < count; ++i) {
            i += BinaryFileCheckPlainRecords(Datei, probes, Staged ? Staged->data() + i : nullptr, count - i);
            if (i == count)
                break;
            if (!BinaryFileCheckRecord(Datei, probes, live, Staged ? (*Staged)[size_t(i)] : scratch)) {
                if (Staged)
                    Staged->clear();
                return fail(QStringLiteral("record %1 of %2 does not read").arg(i + 1).arg(count));
            }
        }
        if (End)
            *End = Datei.Position();
    } else if (count != 0) {
        return fail(QStringLiteral("mode %1 with %2 entries").arg(mode).arg(count));
    }
    Datei.SetPosition(start);
    return true;
}

bool TMehrSpurProjekt::BinaryBlockRestoresAll(TZRLFileStream& Datei) {
    if (!Datei.IsOpen())
        return false;
    const int64_t start = Datei.Position();
    // The mode stands behind the header's check value, character count and
    // characters; only a block of every command is checked whole.
    const int64_t modeAt = start + 4 + 4 + 2 * int64_t(qstrlen(BinaryCommandsFileHeader));
    if (Datei.Size() < modeAt + 4)
        return false;
    Datei.SetPosition(modeAt);
    const int32_t mode = Datei.ReadInteger();
    Datei.SetPosition(start);
    FCheckedAhead = TCheckedAheadBlock{};
    if (mode != bcsmAllCommands)
        return false;
    // The records are staged where the restore takes them from.
    int64_t end = -1;
    if (!CheckBinaryBlock(Datei, QStringLiteral("Looking ahead at a step"), &FCommandListManager->BinaryStaging(),
                          &end, UndoRestoreHoldsCommands() ? FCommandListManager.get() : nullptr))
        return false;
    FCheckedAhead = TCheckedAheadBlock{Datei.FileName(), start, Datei.Size(), end,
                                       QFileInfo(Datei.FileName()).lastModified().toMSecsSinceEpoch()};
    return true;
}

bool TMehrSpurProjekt::SelectCommandsOfBinaryFile(TZRLFileStream& Datei, bool First) {
    TCommandListmanager* m = FCommandListManager.get();
    TBinaryStagedRecords staged;
    const int64_t start = Datei.Position();
    if (!CheckBinaryBlock(Datei, QStringLiteral("Selecting the commands of a step"), &staged))
        return false;
    std::vector<int32_t> guids;
    Datei.ReadIndexString(QLatin1String(BinaryCommandsFileHeader));
    const int32_t mode = Datei.ReadInteger();
    Datei.ReadInt64();
    Datei.ReadInt64();
    const int32_t count = Datei.ReadInteger();
    if (mode == bcsmDeleteCommands)
        for (int32_t i = 0; i < count; ++i)
            guids.push_back(Datei.ReadInteger());
    else
        for (const TBinaryStagedRecord& r : staged)
            if (r.GUID >= 0)
                guids.push_back(r.GUID);
    Datei.SetPosition(start);
    TCommandListAccessGuard access(m, true);
    if (!access.Granted())
        return false;
    if (First)
        for (int32_t i = m->SelectedCommandsCount() - 1; i >= 0; --i)
            m->UnSelect(m->SelectedCommands(i));
    const bool multiSelect = m->MultiSelect;
    m->MultiSelect = true;
    for (const int32_t guid : guids)
        if (TCustomCommand* c = m->CommandOfGUID(guid); c && !c->CommandDeleted())
            c->SetSelected(true);
    m->MultiSelect = multiSelect;
    return true;
}

TUndoTakeBack TMehrSpurProjekt::TakeBackEdits(const std::vector<TUndoEditSteps>& Edits,
                                              const QString& Scratch, bool Apply) {
    TCommandListmanager* m = FCommandListManager.get();
    const QString info = QStringLiteral("Taking back own edits");
    auto readBlock = [&](TZRLFileStream& Datei, TTakeBackState& State) {
        return CheckBinaryBlock(Datei, info) && TakeBackReadBlock(Datei, State);
    };
    auto readStep = [&](const QString& File, TTakeBackState& State) {
        TZRLFileStream stream(File, fmOpenRead, true, true);
        if (!stream.IsOpen() || stream.Size() < 1)
            return false;
        stream.ReadBoolean();
        stream.ReadString();
        return readBlock(stream, State);
    };
    struct TEdit {
        TTakeBackState Before;
        TTakeBackState After;
    };
    std::vector<TEdit> edits(Edits.size());
    std::set<int32_t> guids;
    for (size_t i = 0; i < Edits.size(); ++i) {
        if (!readStep(Edits[i].Before, edits[i].Before) || !readStep(Edits[i].After, edits[i].After))
            return TUndoTakeBack::utbFailed;
        for (const auto& [guid, record] : edits[i].Before)
            guids.insert(guid);
        for (const auto& [guid, record] : edits[i].After)
            guids.insert(guid);
    }
    // The commands as they are now, written as a step writes them and read
    // back the same way.
    TTakeBackState now;
    {
        bool written = false;
        {
            TZRLFileStream out(Scratch, fmCreate, false, true);
            TCommandListAccessGuard access(m, false);
            if (out.IsOpen() && access.Granted()) {
                std::vector<TCustomCommand*> living;
                for (const int32_t guid : guids)
                    if (TCustomCommand* c = m->CommandOfGUID(guid); c && !c->CommandDeleted())
                        living.push_back(c);
                TakeBackWriteHeader(out, bcsmEditedCommands, FProjektLength.load(), int32_t(living.size()));
                for (TCustomCommand* c : living)
                    c->BinaryWriteCommand(out);
                written = out.Close();
            }
        }
        bool read = false;
        if (written) {
            TZRLFileStream in(Scratch, fmOpenRead, true, true);
            read = in.IsOpen() && readBlock(in, now);
        }
        QFile::remove(Scratch);
        if (!read)
            return TUndoTakeBack::utbFailed;
    }

    static const TTakeBackRecord absent;
    auto of = [](const TTakeBackState& State, int32_t GUID) -> const TTakeBackRecord* {
        auto it = State.find(GUID);
        return it != State.end() ? &it->second : nullptr;
    };
    bool othersChanged = false;
    std::vector<const TTakeBackRecord*> restore;
    std::vector<TTakeBackRecord> merged;
    merged.reserve(guids.size());
    std::vector<int32_t> remove;
    for (const int32_t guid : guids) {
        // The command's states in order: before and after each edit that
        // touched it, then now. Between an after and the next before, and
        // from the last after to now, only others changed it.
        std::vector<const TTakeBackRecord*> chain;
        for (const TEdit& e : edits) {
            const TTakeBackRecord* before = of(e.Before, guid);
            const TTakeBackRecord* after = of(e.After, guid);
            if (!before && !after)
                continue;
            chain.push_back(before ? before : after);
            chain.push_back(after ? after : before);
        }
        const TTakeBackRecord* current = of(now, guid);
        chain.push_back(current ? current : &absent);
        bool byOthers = false;
        for (size_t j = 1; j + 1 < chain.size(); j += 2)
            byOthers = byOthers || !(*chain[j] == *chain[j + 1]);
        if (!byOthers) {
            // As the edits left it: its state from before them, whole.
            if (!chain.front()->Absent)
                restore.push_back(chain.front());
            else if (current && !current->Absent)
                remove.push_back(guid);
            continue;
        }
        othersChanged = true;
        const TTakeBackRecord& last = *chain.back();
        const bool linedUp = std::all_of(chain.begin(), chain.end(), [&](const TTakeBackRecord* r) {
            return !r->Absent && r->ClassID == last.ClassID && r->Values.size() == last.Values.size();
        });
        if (!linedUp)
            continue; // left as it is now
        TTakeBackRecord result = last;
        for (size_t v = 0; v < result.Values.size(); ++v) {
            const QByteArray* value = &chain.front()->Values[v];
            for (size_t j = 1; j + 1 < chain.size(); j += 2)
                if (chain[j]->Values[v] != chain[j + 1]->Values[v])
                    value = &chain[j + 1]->Values[v];
            result.Values[v] = *value;
        }
        if (!(result == last)) {
            merged.push_back(std::move(result));
            restore.push_back(&merged.back());
        }
    }
    if (!othersChanged)
        return TUndoTakeBack::utbAsLeft;
    if (!Apply)
        return TUndoTakeBack::utbOthersChanged;

    // The records to restore go into one block, the commands to delete into
    // another; each is checked whole before it changes anything.
    auto restoreBlock = [&](int32_t Mode, int32_t Count, const std::function<void(TZRLFileStream&)>& Write) {
        if (Count == 0)
            return true;
        bool ok = false;
        {
            TZRLFileStream out(Scratch, fmCreate, false, true);
            if (out.IsOpen()) {
                TakeBackWriteHeader(out, Mode, FProjektLength.load(), Count);
                Write(out);
                ok = out.Close();
            }
        }
        if (ok) {
            TZRLFileStream in(Scratch, fmOpenRead, true, true);
            ok = in.IsOpen() && Undo_RestoreIt(in, info);
        }
        QFile::remove(Scratch);
        return ok;
    };
    const bool restored = restoreBlock(bcsmEditedCommands, int32_t(restore.size()), [&](TZRLFileStream& Out) {
        for (const TTakeBackRecord* r : restore) {
            QByteArray record = r->Head;
            for (const QByteArray& value : r->Values)
                record += value;
            Out.WriteBuffer(record.constData(), int32_t(record.size()));
        }
    });
    const bool removed = restoreBlock(bcsmDeleteCommands, int32_t(remove.size()), [&](TZRLFileStream& Out) {
        for (const int32_t guid : remove)
            Out.WriteInteger(guid);
    });
    CommandListManager_Log(
        info + QStringLiteral(": %1 command(s) restored, %2 removed").arg(restore.size()).arg(remove.size()) +
        (restored && removed ? QStringLiteral("...OK") : QStringLiteral("...FAILED")));
    return restored && removed ? TUndoTakeBack::utbOthersChanged : TUndoTakeBack::utbFailed;
}

bool TMehrSpurProjekt::LoadProjectFromBinaryFile(TZRLFileStream& Datei, bool DoEnterLeaveCommandListAccessEtc,
                                                 const QString& InfoStr) {
    const int64_t t0 = ProgramClockMS();
    TCommandListmanager* m = FCommandListManager.get();
    // The check reads every record once without touching the project, and
    // keeps what it read: most records are applied from there, not read
    // again; the GUIDs let the reading below ask for each command's memory
    // ahead of its record. The staged records keep their memory in the
    // manager from one block to the next.
    TBinaryStagedRecords staged;
    staged.swap(m->BinaryStaging());
    struct TStagingBack {
        TBinaryStagedRecords& Staged;
        TCommandListmanager* M;
        ~TStagingBack() { Staged.swap(M->BinaryStaging()); }
    } stagingBack{staged, m};
    int64_t blockEnd = -1;
    // A block checked just before by a look-ahead (its records staged) is
    // not checked again while its file is unchanged.
    const TCheckedAheadBlock ahead = std::exchange(FCheckedAhead, TCheckedAheadBlock{});
    const bool checkedAhead =
        !ahead.FileName.isEmpty() && ahead.FileName == Datei.FileName() && ahead.At == Datei.Position() &&
        ahead.Size == Datei.Size() && staged.size() > 0 &&
        ahead.ModifiedMS == QFileInfo(ahead.FileName).lastModified().toMSecsSinceEpoch();
    if (checkedAhead)
        blockEnd = ahead.End;
    else if (!CheckBinaryBlock(Datei, InfoStr, &staged, &blockEnd, UndoRestoreHoldsCommands() ? m : nullptr))
        return false;
    int64_t length = 0;
    bool result = true;
    TShowModelServices& services = ShowModelServices();
    TGlobalMediaManager* media = GlobalMediaManager();
    if (DoEnterLeaveCommandListAccessEtc) {
        services.Renderer_EnterCriticalSection_Complete();
        if (media)
            media->SetUpdateDevices(false);
    }
    // One exclusive hold for the whole block: the many small steps of each
    // record enter nothing of their own.
    std::optional<TCommandListBulkHold> hold(std::in_place, m);
    const bool granted = hold->Granted();
    if (granted) {
        FIsLoadingCommands.store(true);
        m->SetUpdateCommands_Mode(false);
        if (DoEnterLeaveCommandListAccessEtc) {
            services.FileNotFound_ClearCancelledForAll();
            ChangeBusyCount(true);
            PushCursor(crHourGlass);
            services.SearchPaths_SetDisabled(true);
        }
        SetFileDirty(true);
        Datei.ReadIndexString(QLatin1String(BinaryCommandsFileHeader));
        const int32_t mode = Datei.ReadInteger();
        length = Datei.ReadInt64();
        Datei.ReadInt64();
        const bool multiSelect = m->MultiSelect;
        for (int32_t i = m->SelectedCommandsCount() - 1; i >= 0; --i)
            m->UnSelect(m->SelectedCommands(i));
        m->MultiSelect = true;
        m->UpdateLists(false, true);
        const int32_t count = Datei.ReadInteger();
        CommandListManager_Log(QStringLiteral("Binary reading %1 commands[").arg(count) + InfoStr +
                               QStringLiteral("]..."));
        TBinaryFileHint hint;
        if (mode == bcsmDeleteCommands) {
            for (int32_t i = 0; i < count; ++i) {
                const int32_t guid = Datei.ReadInteger();
                hint.Show(i, count, [&] {
                    return InfoStr +
                           QStringLiteral(" (reading %1 of %2 command(s) [to delete]...)").arg(i).arg(count);
                });
                if (TCustomCommand* c = m->CommandOfGUID(guid))
                    c->DeleteCommand();
            }
        } else if (mode == bcsmAllCommands || mode == bcsmEditedCommands) {
            if (mode == bcsmAllCommands)
                m->RestoreAll_Begin();
            // How many records ahead a command's memory is asked for.
            constexpr size_t PrefetchAhead = 8;
            const bool prefetch = mode == bcsmAllCommands;
            const bool stagedWhole = staged.size() == size_t(count);
            // Restoring every command, the records holding only the base
            // fields are restored in runs, each up to the next record a hint
            // may be shown for.
            const bool runs = prefetch && stagedWhole;
            for (int32_t i = 0; i < count; ++i) {
                if (prefetch && stagedWhole && size_t(i) + PrefetchAhead < staged.size())
                    m->RestoreAll_Prefetch(staged[size_t(i) + PrefetchAhead].GUID);
                hint.Show(i, count, [&] {
                    return InfoStr +
                           QStringLiteral(" (reading %1 of %2 command(s))...").arg(i + 1).arg(count);
                });
                if (runs) {
                    const int32_t to = i + 1 < count ? std::min((i | 255) + 1, count - 1) : count;
                    const int32_t at =
                        TCustomCommand::BinaryRestoreStagedRecords(m, Datei, staged.data(), i, to, count);
                    if (at < 0) {
                        result = false;
                        break;
                    }
                    if (at == to) {
                        i = to - 1;
                        continue;
                    }
                    // This record is read from the stream below.
                    i = at;
                }
                TBinaryReadResult read = TBinaryReadResult::brrRefused;
                // Restoring every command, each record takes the project's
                // command of its GUID and class, or a new command is made and
                // appended to the GUID index, which is sorted once (inserting
                // each in GUID order would shift the index once per command).
                // A GUID stored twice is renewed by the next list update, so
                // no command is lost.
                if (!stagedWhole) {
                    TCustomCommand::BinaryReadCommand(m, Datei, mode != bcsmAllCommands, &read);
                } else {
                    const TBinaryStagedRecord& record = staged[size_t(i)];
                    if (!record.Class)
                        continue; // marked deleted
                    if (record.DataAt >= 0)
                        Datei.SetPosition(record.DataAt);
                    TCustomCommand::BinaryReadRecordData(m, Datei, record.Class, record.GUID,
                                                         mode != bcsmAllCommands,
                                                         record.DataAt >= 0 ? nullptr : &record.Base, &read);
                }
                if (read == TBinaryReadResult::brrRefused) {
                    // The block was checked before: only a file changed
                    // underneath gets here. The position of the next record
                    // is lost.
                    result = false;
                    break;
                }
            }
            if (mode == bcsmAllCommands)
                m->RestoreAll_End();
            if (result && blockEnd >= 0)
                Datei.SetPosition(blockEnd);
        }
        CommandListManager_Log(
            QStringLiteral("Binary reading %1 commands[").arg(count) + InfoStr +
            (result ? QStringLiteral("]...OK) (in ") : QStringLiteral("]...FAILED) (in ")) +
            ProjektElapsedText(ProgramClockMS() - t0) + QLatin1Char(')'));
        m->SetCommandsAddressesChanged(true);
        m->MultiSelect = multiSelect;

        if (DoEnterLeaveCommandListAccessEtc) {
            services.SearchPaths_SetDisabled(false);
            PopCursor();
            services.FileNotFound_ClearCancelledForAll();
            ChangeBusyCount(false);
        }
        m->SetUpdateCommands_Mode(true);
        m->UpdateLists(false, true);
        hold.reset();
        SetProjektLengthAsRead(length);
        FIsLoadingCommands.store(false);
    } else {
        result = false;
    }
    if (DoEnterLeaveCommandListAccessEtc) {
        if (media)
            media->SetUpdateDevices(true);
        services.Renderer_LeaveCriticalSection_Complete();
    }
    return result;
}

} // namespace marlith
