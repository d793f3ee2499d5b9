// The binary commands block: which commands each save mode takes, and what
// reading a block changes.

#include "model/ProjektFakes.h"
#include "core/Datei_Stream.h"

#include <QFile>
#include <QSet>
#include <functional>

using namespace marlith;
using namespace marlith::test;

using TModeCount = std::pair<int32_t, int32_t>;

class BinaryFileTest : public TProjektTest {
protected:
    void SetUp() override {
        TProjektTest::SetUp();
        Projekt = NewProjekt(QStringLiteral("/shows/Binary.mp"), Timeline);
        M = Projekt->CommandListManager();
        for (int i = 0; i < 3; ++i) {
            auto* c = NewCommand<TFakeControlCommand>(M);
            c->SetAddress(i);
            c->SetStartZeit(10000000LL * (i + 1));
            c->SetDauer(1000000);
            c->FText = QStringLiteral("cue %1").arg(i);
            Commands.push_back(c);
            Guids.push_back(c->CommandGUID());
        }
        M->UpdateLists(false, true);
        File = Folder(QStringLiteral("binary")) + QStringLiteral("/block.bin");
    }
    void TearDown() override {
        Timeline.FProjekt = nullptr;
        Projekt.reset();
        TProjektTest::TearDown();
    }

    // Writes one block; its mode and count as stored.
    std::pair<int32_t, int32_t> Write(int32_t Mode) {
        {
            TZRLFileStream s(File, fmCreate);
            Projekt->SaveProjectToBinaryFile(s, false, Mode, QStringLiteral("test"));
        }
        TZRLFileStream s(File, fmOpenRead);
        s.ReadInteger();
        s.ReadString();
        const int32_t mode = s.ReadInteger();
        s.ReadInt64();
        s.ReadInt64();
        return {mode, s.ReadInteger()};
    }
    // Reading may free and recreate commands: the fixture's pointers are
    // looked up again by GUID (nullptr once a command is gone).
    bool Read() {
        TZRLFileStream s(File, fmOpenRead);
        const bool ok = Projekt->LoadProjectFromBinaryFile(s, true, QStringLiteral("test"));
        for (size_t i = 0; i < Guids.size(); ++i)
            Commands[i] = static_cast<TFakeControlCommand*>(M->CommandOfGUID(Guids[i]));
        return ok;
    }
    void SelectOnly(std::initializer_list<TCustomCommand*> Selected) {
        for (int32_t i = M->SelectedCommandsCount() - 1; i >= 0; --i)
            M->UnSelect(M->SelectedCommands(i));
        M->MultiSelect = true;
        for (TCustomCommand* c : Selected)
            M->Select(c);
        M->MultiSelect = false;
        M->UpdateLists(false, true);
    }

    std::unique_ptr<TMehrSpurProjekt> Projekt;
    TCommandListmanager* M = nullptr;
    std::vector<TFakeControlCommand*> Commands;
    std::vector<int32_t> Guids;
    QString File;
};

TEST_F(BinaryFileTest, EachSaveModeTakesTheCommandsOfItsPreference) {
    SelectOnly({});
    M->SetActualCommand(Commands[1]);
    EXPECT_EQ(Write(bcsmEditedCommands), (TModeCount{bcsmEditedCommands, 1})) << "only an actual command";
    EXPECT_EQ(Write(bcsmDeleteCommands), (TModeCount{bcsmDeleteCommands, 1}));
    SelectOnly({Commands[0], Commands[2]});
    EXPECT_EQ(Write(bcsmEditedCommands), (TModeCount{bcsmEditedCommands, 2})) << "the selection";
    SelectOnly({});
    M->SetActualCommand(nullptr);
    EXPECT_EQ(Write(bcsmEditedCommands), (TModeCount{bcsmAllCommands, 3})) << "nothing to take: all";
    EXPECT_EQ(Write(bcsmDeleteCommands), (TModeCount{bcsmDeleteCommands, 0}));
    EXPECT_EQ(Write(3), (TModeCount{3, 0}));
}

TEST_F(BinaryFileTest, ReadingABlockReplacesRestoresOrDeletesCommands) {
    // All commands: reading deletes the others first.
    SelectOnly({});
    M->SetActualCommand(nullptr);
    Write(bcsmAllCommands);
    auto* extra = NewCommand<TFakeControlCommand>(M);
    extra->SetAddress(3);
    Commands[0]->FText = QStringLiteral("changed");
    M->UpdateLists(false, true);
    ASSERT_TRUE(Read());
    EXPECT_EQ(M->CommandsCount(), 3);
    ASSERT_NE(Commands[0], nullptr);
    EXPECT_EQ(Commands[0]->FText, QStringLiteral("cue 0"));

    // Identities to delete.
    SelectOnly({Commands[1]});
    const int32_t guid = Commands[1]->CommandGUID();
    Write(bcsmDeleteCommands);
    ASSERT_TRUE(Read());
    M->UpdateLists(true, true);
    EXPECT_EQ(M->CommandOfGUID(guid), nullptr);
    EXPECT_EQ(M->CommandsCount(), 2);

    // A block of another mode creates nothing and changes only the length
    // and the selection.
    Write(3);
    Projekt->SetProjektLength(20 * 600000000LL);
    ASSERT_TRUE(Read());
    EXPECT_EQ(M->CommandsCount(), 2);
    EXPECT_EQ(M->SelectedCommandsCount(), 0);
    EXPECT_LT(Projekt->ProjektLength(), 20 * 600000000LL);
}

TEST_F(BinaryFileTest, ABlockThatDoesNotReadChangesNothing) {
    SelectOnly({});
    M->SetActualCommand(nullptr);
    Write(bcsmAllCommands);
    QByteArray bytes;
    {
        QFile f(File);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
    }
    struct TCase {
        const char* What;
        QByteArray Bytes;
    };
    QByteArray wrongHeader = bytes;
    wrongHeader[10] = 'X';
    QByteArray hugeCount = bytes;
    const int countAt = 4 + 4 + 2 * 45 + 4 + 8 + 8;
    hugeCount[countAt + 3] = 0x40;
    QByteArray badClass = bytes;
    badClass[countAt + 4 + 1] = 77; // the first record's class ID
    const TCase cases[] = {
        {"wrong header", wrongHeader},
        {"count beyond the data", hugeCount},
        {"a record of an unknown class", badClass},
        {"cut in the last record", bytes.left(bytes.size() - 3)},
        {"empty", QByteArray()},
    };
    const int32_t before = M->CommandsCount();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        {
            QFile f(File);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.Bytes);
        }
        EXPECT_FALSE(Read());
        EXPECT_EQ(M->CommandsCount(), before);
        EXPECT_FALSE(Projekt->IsLoadingCommands());
    }
}

TEST_F(BinaryFileTest, AllCommandsBlockKeepsEveryCommandWhateverItsStoredGuids) {
    // Stored out of GUID order and with one GUID twice (a file from an older
    // layout): every command comes back, each under its own GUID.
    SelectOnly({});
    M->SetActualCommand(nullptr);
    Commands[2]->SetCommandGUID(Guids[0], false);
    Write(bcsmAllCommands);
    ASSERT_TRUE(Read());
    M->UpdateLists(true, true);
    ASSERT_EQ(M->CommandsCount(), 3);
    QStringList texts;
    QSet<int32_t> guids;
    for (TCustomCommand* each = M->BaseUniqueCommand(); each; each = each->NextUniqueCommandPtr()) {
        auto* c = static_cast<TFakeControlCommand*>(each);
        texts << c->FText;
        guids.insert(c->CommandGUID());
        EXPECT_EQ(M->CommandOfGUID(c->CommandGUID()), c);
    }
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("cue 0"), QStringLiteral("cue 1"), QStringLiteral("cue 2")}));
    EXPECT_EQ(guids.size(), 3);
}

TEST_F(BinaryFileTest, AllCommandsBlockReadsEachCommandInPlaceHoweverItsGuidsAreSpread) {
    // The commands wait for their records by GUID: GUIDs next to each other,
    // far apart, and bunched at one end are each found again. A command the
    // block does not hold is dropped, one it holds is read again in place.
    SelectOnly({});
    M->SetActualCommand(nullptr);
    const std::vector<std::vector<int32_t>> layouts = {{}, {1000, 50000, 900000}, {2000, 2001, 700000}};
    for (const std::vector<int32_t>& layout : layouts) {
        SCOPED_TRACE(layout.empty() ? 0 : layout.back());
        for (size_t i = 0; i < layout.size(); ++i) {
            Commands[i]->SetCommandGUID(layout[i], true);
            ASSERT_EQ(Commands[i]->CommandGUID(), layout[i]);
            Guids[i] = layout[i];
        }
        M->UpdateLists(true, true);
        const std::vector<TFakeControlCommand*> before = Commands;
        Write(bcsmAllCommands);
        Commands[1]->SetStartZeit(Commands[1]->StartZeit() + 5000000);
        auto* extra = NewCommand<TFakeControlCommand>(M);
        extra->SetStartZeit(90000000);
        M->UpdateLists(true, true);
        const int32_t extraGuid = extra->CommandGUID();
        ASSERT_TRUE(Read());
        M->UpdateLists(true, true);
        EXPECT_EQ(M->CommandsCount(), 3);
        EXPECT_EQ(M->CommandOfGUID(extraGuid), nullptr);
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(Commands[i], before[i]) << i;
            if (Commands[i]) {
                EXPECT_EQ(Commands[i]->StartZeit(), 10000000LL * int64_t(i + 1)) << i;
            }
        }
    }
}

// A block of many records, read in runs straight from the read-ahead buffer:
// plain records of a class that reads only the base fields, among them
// records with a comment and the records of a class that reads fields of its
// own, each of which ends a run, and records that the end of a read-ahead
// block (64 KB) cuts.
class BinaryFileManyRecordsTest : public BinaryFileTest {
protected:
    static constexpr int32_t Count = 2000;
    void SetUp() override {
        BinaryFileTest::SetUp();
        // Made with the list updates held back: one update at the end.
        M->Enter_CS_CommandListManager(true);
        M->SetUpdateCommands_Mode(false);
        for (int32_t i = 0; i < Count; ++i) {
            auto* c = NewCommand<TFakeLoadObjectCommand>(M);
            c->SetAddress(i % 3);
            c->SetStartZeit(1000000LL * (i + 1));
            c->SetDauer(500000);
            if (i % 97 == 5)
                c->SetComment(QStringLiteral("note %1").arg(i));
            Objects.push_back(c);
        }
        M->SetUpdateCommands_Mode(true);
        M->Leave_CS_CommandListManager(true);
        M->UpdateLists(false, true);
        SelectOnly({});
        M->SetActualCommand(nullptr);
        Write(bcsmAllCommands);
        QFile f(File);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        Bytes = f.readAll();
    }
    // Where the record of C starts in the block.
    qsizetype RecordAt(const TCustomCommand* C) const {
        QByteArray head(9, '\0');
        qToLittleEndian<int32_t>(C->CommandClass_GUID(), head.data() + 1);
        qToLittleEndian<int32_t>(C->CommandGUID(), head.data() + 5);
        return Bytes.indexOf(head);
    }
    // Moves every command, so that a read that takes nothing shows.
    void MoveAll() {
        for (TCustomCommand* c : Objects)
            c->SetStartZeit(c->StartZeit() + 7);
        M->UpdateLists(false, true);
    }
    // Reads the block back and checks that each command of Objects (found
    // by GUIDOf(its index)) was read again in place with its stored fields.
    void ExpectEachReadIntoItsCommand(const std::function<int32_t(int32_t)>& GUIDOf) {
        M->UpdateLists(false, true);
        ASSERT_TRUE(Read());
        M->UpdateLists(true, true);
        ASSERT_EQ(M->CommandsCount(), Count + 3);
        for (int32_t i = 0; i < Count; ++i) {
            SCOPED_TRACE(i);
            TCustomCommand* c = M->CommandOfGUID(GUIDOf(i));
            ASSERT_EQ(c, Objects[size_t(i)]) << "read again in place";
            EXPECT_EQ(c->Address(), i % 3);
            EXPECT_EQ(c->StartZeit(), 1000000LL * (i + 1));
            EXPECT_EQ(c->RequestedDauer(), 500000);
            EXPECT_EQ(c->GetComment(), i % 97 == 5 ? QStringLiteral("note %1").arg(i) : QString());
        }
    }
    std::vector<TCustomCommand*> Objects;
    QByteArray Bytes;
};

TEST_F(BinaryFileManyRecordsTest, EveryRecordIsReadIntoItsCommand) {
    MoveAll();
    for (TCustomCommand* c : Objects) {
        c->SetComment(QString());
        c->SetAddress(0);
    }
    ExpectEachReadIntoItsCommand([this](int32_t I) { return Objects[size_t(I)]->CommandGUID(); });
    for (size_t i = 0; i < Guids.size(); ++i) {
        ASSERT_NE(Commands[i], nullptr);
        EXPECT_EQ(Commands[i]->FText, QStringLiteral("cue %1").arg(i));
    }
}

TEST_F(BinaryFileManyRecordsTest, ADamagedRecordAnywhereRestoresNothing) {
    // The record that the end of the first read-ahead block cuts, and
    // records at the start, in the middle and at the end of the block.
    const TCustomCommand* cut = nullptr;
    for (TCustomCommand* c : Objects)
        if (RecordAt(c) < 64 * 1024 && (!cut || RecordAt(c) > RecordAt(cut)))
            cut = c;
    ASSERT_NE(cut, nullptr);
    struct TPlace {
        const char* What;
        const TCustomCommand* Command;
    };
    const TPlace places[] = {
        {"first", Objects.front()}, {"cut by the read-ahead block", cut},
        {"middle", Objects[Count / 2]}, {"last", Objects.back()}};
    struct TDamage {
        const char* What;
        int Offset; // behind the record's head
        int64_t Value;
        int Bytes;
    };
    const TDamage damages[] = {
        {"address beyond the class's last", 0, 300, 4},
        {"negative address", 0, -1, 4},
        {"negative start", 4, -5, 8},
        {"duration beyond the largest", 20, MaxCommandPosition + 1, 8},
        {"negative comment length", 28, -2, 4},
    };
    MoveAll();
    for (const TPlace& place : places)
        for (const TDamage& damage : damages) {
            SCOPED_TRACE(std::string(place.What) + ", " + damage.What);
            QByteArray bytes = Bytes;
            const qsizetype at = RecordAt(place.Command);
            ASSERT_GE(at, 0);
            if (damage.Bytes == 4)
                qToLittleEndian<int32_t>(int32_t(damage.Value), bytes.data() + at + 9 + damage.Offset);
            else
                qToLittleEndian<int64_t>(damage.Value, bytes.data() + at + 9 + damage.Offset);
            {
                QFile f(File);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(bytes);
            }
            EXPECT_FALSE(Read());
            EXPECT_EQ(M->CommandsCount(), Count + 3);
            for (int32_t i = 0; i < Count; i += 499)
                EXPECT_EQ(Objects[size_t(i)]->StartZeit(), 1000000LL * (i + 1) + 7) << i;
        }
}

TEST_F(BinaryFileManyRecordsTest, RecordsInAnotherOrderThanTheGuidsAreEachReadIntoTheirCommand) {
    // The records come in the order of the commands, their GUIDs run
    // against it, with gaps, taking turns between two halves: each record
    // still takes the command of its GUID, whether its GUID's place in the
    // GUID index is guessed right or searched for. The GUIDs stay close
    // enough together for the taken ones to be marked by GUID.
    const auto guid = [](int32_t I) { return 10 + (I % 2) * 2 * Count + (Count - I); };
    // Unsorted while they change: the list update sorts the GUID index once.
    for (int32_t i = 0; i < Count; ++i)
        Objects[size_t(i)]->SetCommandGUID(guid(i), false);
    M->UpdateLists(true, true);
    for (int32_t i = 0; i < Count; ++i)
        ASSERT_EQ(M->CommandOfGUID(guid(i)), Objects[size_t(i)]);
    Write(bcsmAllCommands);
    MoveAll();
    for (TCustomCommand* c : Objects)
        c->SetAddress(0);
    ExpectEachReadIntoItsCommand(guid);
}
