/*
 * Takes commands through their two stored forms, sections of keys in a text file and packed binary
 * records, and checks both the bytes and the commands read back. The round trips build a sample,
 * write it, read it into a second manager and write it again for a comparison byte by byte. Other
 * tests feed hand-made sections and records, with older layouts, odd key orders or damaged data,
 * and check that a refusal leaves no half-read command. Groups need at least two members to
 * survive a rebuild, so loading happens inside one exclusive hold. The chain gives out the newest
 * command first, so commands read in file order are reversed before they are written.
 */
#include "model/ModelFakes.h"
#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <cstring>

using namespace marlith;
using namespace marlith::test;

namespace {

// Gives the path of a file that does not exist yet: a leftover of the same name from an earlier
// run is removed, so a test cannot read old data by mistake.
QString PersistenceFile(const QString& Name) {
    const QString dir = TestHome() + QStringLiteral("/persistence");
    QDir().mkpath(dir);
    QFile::remove(dir + QLatin1Char('/') + Name);
    return dir + QLatin1Char('/') + Name;
}

QByteArray ReadAll(const QString& FileName) {
    QFile f(FileName);
    // The placeholder text keeps a file that cannot be opened apart from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Has to return void for ASSERT_TRUE to compile. A failed assertion leaves only this helper, and
// the calling test goes on.
void WriteAll(const QString& FileName, const QByteArray& Bytes) {
    QFile f(FileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Bytes);
}

QString SectionName(int32_t Index) {
    return QStringLiteral("Command_%1").arg(Index);
}

// Writes every command of the chain, head first, into one section each.
void WriteSections(TCommandListmanager& M, const QString& FileName) {
    TSectionItemDatei file;
    file.SetDateiName(FileName);
    file.SetMode(pdmWriting);
    int32_t i = 0;
    TCustomCommand* last = nullptr;
    // The chain index and the section number rise together, so Command_0 is the command created
    // last. The call needs the command before it, which last carries along.
    for (TCustomCommand* c = M.Commands(0, last); c; c = M.Commands(++i, last))
        c->WriteData(file, SectionName(i));
    // Ends the writing; the tests read the file only after this.
    file.SetMode(pdmIdle);
}

void WriteRecords(TCommandListmanager& M, const QString& FileName) {
    TZRLFileStream s(FileName, fmCreate);
    ASSERT_TRUE(s.IsOpen());
    TCustomCommand* last = nullptr;
    // Records follow each other without a count or a separator. A reader can find the end only by
    // comparing its position with the size of the file.
    for (int32_t i = 0; M.Commands(i, last); ++i)
        last->BinaryWriteCommand(s);
}

// Builds a record by hand: head, base fields of a command without channels.
struct TRecordBuilder {
    QByteArray Bytes;
    template <class T> TRecordBuilder& Put(T Value) {
        // Appends the value's bytes in the machine's own order and without padding, so fields lie
        // directly behind one another. Returning the builder lets calls be chained.
        Bytes.append(reinterpret_cast<const char*>(&Value), sizeof(T));
        return *this;
    }
    TRecordBuilder& PutString(const QString& Text) {
        // The length is counted in characters, the text behind it takes two bytes for each: "go"
        // is stored as the number 2 and then four bytes.
        Put<int32_t>(static_cast<int32_t>(Text.size()));
        Bytes.append(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
        return *this;
    }
};

// The fields lie at fixed offsets, which other tests use to change single ones: class ID at 1,
// GUID at 5, address at 9, start at 13, durations at 21 and 29, comment length at 37, comment text
// at 41, group count at 45 and the group IDs from 49 on.
QByteArray ControlRecord(int32_t Address = 1, int32_t CommentChars = 2, int32_t Groups = 1) {
    TRecordBuilder r;
    r.Put<uint8_t>(0).Put<int32_t>(9).Put<int32_t>(77);       // head
    r.Put<int32_t>(Address);                                  // address
    r.Put<int64_t>(1000).Put<int64_t>(500).Put<int64_t>(500); // start, durations
    // CommentChars sets only the stored length; the four bytes of text are written whatever it
    // says. The size is passed to append because the text contains zero bytes, at which it would
    // otherwise stop.
    r.Put<int32_t>(CommentChars).Bytes.append("h\0i\0", 4);   // comment "hi"
    r.Put<int32_t>(Groups);
    // Writes at most four IDs and none for a negative count, so that a count can be stored which
    // does not match the data behind it.
    for (int32_t i = 0; i < std::max(Groups, 0) && i < 4; ++i)
        r.Put<int32_t>(3);
    r.Put<uint8_t>(0).Put<uint8_t>(0);                 // selected, actual
    r.PutString(QStringLiteral("go")).Put<int32_t>(5); // the class's own fields
    return r.Bytes;
}

} // namespace

class PersistenceTest : public TModelTest {
protected:
    // Two kinds, with comments, groups, channels, selection and the actual command.
    void AddSample() {
        // One hold for the whole sample: the groups get their second member before a rebuild can
        // look at them.
        TCommandListAccessGuard access(Manager.get(), true);
        Manager->MultiSelect = true;
        auto* a = Add<TFakeControlCommand>(1000, 500, 1);
        // The line break inside the comment makes the key form store it in another way, since a
        // raw one would end the key's line.
        a->SetComment(QStringLiteral("first line\r\nsecond line"));
        a->FText = QStringLiteral("Pause = 5 s");
        a->FNumber = -42;
        auto* b = Add<TFakeVolumeCommand>(2400, 0, 3);
        b->SetChannelNr(5);
        // Can be held exactly in binary, so the tests may compare it with == after a trip through
        // text.
        b->FVolume = 0.125;
        b->FCurve = fcStep;
        auto* c = Add<TFakeControlCommand>(9000, 100, 2);
        for (auto* g : {static_cast<TCustomCommand*>(a), static_cast<TCustomCommand*>(c)}) {
            g->AddGroupID(5);
            g->AddGroupID(7);
        }
        // Only c: in single mode its group does not come along.
        Services.SingleMode = true;
        c->SetSelected(true);
        Services.SingleMode = false;
        Manager->SetActualCommand(b);
        // Fixed GUIDs let the tests find the three commands again in another manager, where the
        // pointers differ.
        a->SetCommandGUID(1, true);
        b->SetCommandGUID(2, true);
        c->SetCommandGUID(3, true);
    }
    // A second manager that reads into a fresh project.
    std::unique_ptr<TCommandListmanager> Fresh() { return std::make_unique<TCommandListmanager>(&Project); }
};

TEST_F(PersistenceTest, KeysRoundTripByteForByte) {
    AddSample();
    const QString first = PersistenceFile(QStringLiteral("keys1.txt"));
    const QString second = PersistenceFile(QStringLiteral("keys2.txt"));
    WriteSections(*Manager, first);
    const int32_t count = Manager->CommandsCount();

    auto other = Fresh();
    // While this is set, loaded commands keep the GUIDs from the file, on which the lookup of GUID
    // 2 below relies.
    Services.ProjectLoading = true;
    {
        // Loaded in one exclusive hold, as a project loads: a rebuild between
        // two commands would dissolve a group whose second member is not read yet.
        TCommandListAccessGuard access(other.get(), true);
        TSectionItemDatei file;
        file.SetDateiName(first);
        file.SetMode(pdmReading);
        for (int32_t i = 0; i < count; ++i)
            ASSERT_NE(TCustomCommand::CreateLoadData(other.get(), file, SectionName(i)), nullptr) << i;
        file.SetMode(pdmIdle);
    }
    Services.ProjectLoading = false;
    other->UpdateLists(false, true);
    // The chain holds them in reverse order of creation: write them in the
    // order they were read to compare.
    std::vector<TCustomCommand*> read;
    TCustomCommand* last = nullptr;
    // Inserting at the front turns the chain round. The file holds c, b, a; reading creates them
    // in that order, so the chain gives a, b, c, and reversed they match sections 0, 1 and 2
    // again.
    for (int32_t i = 0; other->Commands(i, last); ++i)
        read.insert(read.begin(), last);
    TSectionItemDatei file;
    file.SetDateiName(second);
    file.SetMode(pdmWriting);
    for (size_t i = 0; i < read.size(); ++i)
        read[i]->WriteData(file, SectionName(static_cast<int32_t>(i)));
    file.SetMode(pdmIdle);
    EXPECT_EQ(ReadAll(second), ReadAll(first)) << ReadAll(second).toHex().toStdString() << "\n"
                                               << ReadAll(first).toHex().toStdString();

    auto* v = static_cast<TFakeVolumeCommand*>(other->CommandOfGUID(2));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->ChannelNr(), 5);
    EXPECT_EQ(v->FCurve, fcStep);
    EXPECT_EQ(v->FVolume, 0.125);
}

TEST_F(PersistenceTest, KeysOfTheBaseFields) {
    AddSample();
    const QString name = PersistenceFile(QStringLiteral("keys.txt"));
    WriteSections(*Manager, name);
    const QByteArray bytes = ReadAll(name);
    // The file holds UTF-16, so two bytes make one character and the byte count is halved.
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    // The control command written last in the chain is the first one created.
    const QString a = text.section(QStringLiteral("[Command_2]"), 1);
    // The comment's line break is stored as the characters 0C and 0B, which keeps the comment on
    // one line. The group keys are numbered from 0 without a gap.
    EXPECT_TRUE(a.startsWith(
        QStringLiteral("\r\nType=9\r\nCommandGUID=1\r\nComment=first line\x0C\x0Bsecond line\r\n"
                       "Address=1\r\nStartTime=1000\r\nDuration=500\r\nGroupID_0=5\r\nGroupID_1=7\r\n")))
        << a.toStdString();
    // Cut at the next section head, so that a key of another command could not be taken for one of
    // this command.
    EXPECT_FALSE(a.section(QStringLiteral("[Command_"), 0, 0).contains(QStringLiteral("ChannelNr")));
    const QString v =
        text.section(QStringLiteral("[Command_1]"), 1).section(QStringLiteral("[Command_"), 0, 0);
    EXPECT_TRUE(v.contains(QStringLiteral("\r\nChannelNr=5\r\n")));
    // An empty comment and an empty group list are not written as keys at all.
    EXPECT_FALSE(v.contains(QStringLiteral("Comment=")));
    EXPECT_FALSE(v.contains(QStringLiteral("GroupID_")));
}

TEST_F(PersistenceTest, OlderLayoutsAndMissingKeys) {
    const QString name = PersistenceFile(QStringLiteral("old.txt"));
    {
        TSectionItemDatei file;
        file.SetDateiName(name);
        file.SetMode(pdmWriting);
        for (const char* s : {"Old", "New"}) {
            const QString section = QLatin1String(s);
            file.WriteInteger(section, QStringLiteral("Type"), 9);
            file.WriteInteger(section, QStringLiteral("StartTime"), 48000);
            file.WriteInteger(section, QStringLiteral("Duration"), 24000);
            // Index 1 without an index 0, to see that the reading of groups stops at the first
            // gap.
            file.WriteInteger(section, QStringLiteral("GroupID_1"), 4);
        }
        file.WriteInteger(QStringLiteral("NoType"), QStringLiteral("Address"), 0);
        file.WriteInteger(QStringLiteral("BadAddress"), QStringLiteral("Type"), 9);
        // Just outside the range: addresses of this class go from 0 to 3.
        file.WriteInteger(QStringLiteral("BadAddress"), QStringLiteral("Address"), 4);
        file.WriteInteger(QStringLiteral("Unknown"), QStringLiteral("Type"), 5);
        file.SetMode(pdmIdle);
    }
    TSectionItemDatei file;
    file.SetDateiName(name);
    file.SetMode(pdmReading);
    TLogMark log;
    // Layout 4.53 and older: times are samples of the mixer (48000 Hz here).
    file.Version_Merker = 4.53;
    auto* old = TCustomCommand::CreateLoadData(Manager.get(), file, QStringLiteral("Old"));
    file.Version_Merker = 4.54;
    auto* now = TCustomCommand::CreateLoadData(Manager.get(), file, QStringLiteral("New"));
    ASSERT_NE(old, nullptr);
    ASSERT_NE(now, nullptr);
    // 48000 samples at 48000 Hz are one second, which is 10000000 in the model's unit, and 24000
    // samples give 5000000. From layout 4.54 on the number is taken as it stands.
    EXPECT_EQ(old->StartZeit(), 10000000);
    EXPECT_EQ(old->RequestedDauer(), 5000000);
    EXPECT_EQ(now->StartZeit(), 48000);
    // Without the key of index 0 there are no groups.
    EXPECT_EQ(old->GroupIDCount(), 0);
    // Pasted commands get new identities.
    EXPECT_EQ(old->CommandGUID(), 1);
    EXPECT_EQ(now->CommandGUID(), 2);
    EXPECT_EQ(TCustomCommand::CreateLoadData(Manager.get(), file, QStringLiteral("NoType")), nullptr);
    EXPECT_EQ(TCustomCommand::CreateLoadData(Manager.get(), file, QStringLiteral("BadAddress")), nullptr);
    EXPECT_EQ(TCustomCommand::CreateLoadData(Manager.get(), file, QStringLiteral("Unknown")), nullptr);
    const QString lines = log.Since();
    EXPECT_TRUE(
        lines.contains(QStringLiteral("Command.CreateLoadData.CommandClassFromID(NoType) FAILED (-1)")));
    EXPECT_TRUE(
        lines.contains(QStringLiteral("Command.CreateLoadData.CommandClassFromID(Unknown) FAILED (5)")));
    // This section has a known class and fails only later, at its address, so the message about
    // the class must not name it.
    EXPECT_FALSE(lines.contains(QStringLiteral("(BadAddress)")));
    EXPECT_EQ(Manager->CommandsCount(), 2);
}

// The base keys are taken in one walk over a section and the class's own
// keys behind them: keys in any order, a key held twice (its first value
// wins, even a damaged one), a line without "=", group keys not of the
// written form and missing keys read as they always did.
TEST_F(PersistenceTest, BaseKeysInAnyOrderTwiceOrMissing) {
    // Each case holds the raw lines of one section and the values expected after loading. GUID -1
    // means that the GUID is not checked, and Channel -1 is what a command without channels
    // answers.
    struct TCase {
        const char* Name;
        std::vector<const char*> Lines;
        int32_t GUID, Address, Channel;
        int64_t Start, Dauer;
        const char* Comment;
        std::vector<int32_t> Groups;
        const char* Text; // the control command's own key; nullptr for the volume point
        int32_t Number;
        double Volume;
    };
    // In "Twice" the start is 0, because the damaged "abc" comes first and the 900 behind it is
    // not used. In "GroupKeys" GroupID_00 and GroupID_01 are passed over, GroupID_0 gives 7, and
    // the -1 of GroupID_1 ends the list before the 9 of GroupID_2. In "Volume" the line
    // "ChannelNr" without a value counts as the first one, so the channel is 0 and not 4.
    const TCase cases[] = {
        {"Reversed",
         {"Number=4", "Text=t", "GroupID_1=8", "GroupID_0=6", "Duration=50", "StartTime=700", "Address=2",
          "Comment=c", "CommandGUID=41", "Type=9"},
         41,
         2,
         -1,
         700,
         50,
         "c",
         {6, 8},
         "t",
         4,
         0},
        {"Twice",
         {"Type=9", "Text=early", "CommandGUID=42", "Address=1", "Address=3", "StartTime=abc",
          "StartTime=900", "GroupID_0=5", "GroupID_0=6", "Duration=20", "Text=late", "Number=1", "Number=2"},
         42,
         1,
         -1,
         0,
         20,
         "",
         {5},
         "early",
         1,
         0},
        {"GroupKeys",
         {"Type=9", "CommandGUID=43", "GroupID_00=1", "GroupID_0=7", "GroupID_01=2", "GroupID_1=-1",
          "GroupID_2=9", "GroupID_x=3"},
         43,
         0,
         -1,
         0,
         0,
         "",
         {7},
         "",
         0,
         0},
        {"Volume",
         {"Volume=0.5", "ChannelNr", "ChannelNr=4", "Curve=2", "Type=3", "CommandGUID=44", "Address=3",
          "StartTime=10",
          "Comment=a\x0C\x0B"
          "b"},
         44,
         3,
         0,
         10,
         0,
         "a\r\nb",
         {},
         nullptr,
         0,
         0.5},
        // Last: it takes the next free GUID.
        {"Missing", {"Type=9", "Text=only"}, -1, 0, -1, 0, 0, "", {}, "only", 0, 0},
    };
    const QString name = PersistenceFile(QStringLiteral("order.txt"));
    {
        // Put together by hand, because the normal writer would not produce repeated keys or lines
        // without "=". The text goes out as UTF-16 behind a first section with the file's own
        // settings.
        QString content = QStringLiteral("[KTR-FileSettings]\r\nIs-WideStringFile=1\r\n");
        for (const TCase& c : cases) {
            content += QStringLiteral("[%1]\r\n").arg(QLatin1String(c.Name));
            for (const char* line : c.Lines)
                content += QLatin1String(line) + QStringLiteral("\r\n");
        }
        WriteAll(name, QByteArray(reinterpret_cast<const char*>(content.utf16()), content.size() * 2));
    }
    TSectionItemDatei file;
    file.SetDateiName(name);
    file.SetMode(pdmReading);
    // Needed for the stored GUIDs 41 to 44 to be kept.
    Services.ProjectLoading = true;
    // One hold, as a project loads: a rebuild would dissolve the groups of
    // one member.
    TCommandListAccessGuard access(Manager.get(), true);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TCustomCommand* command = TCustomCommand::CreateLoadData(Manager.get(), file, QLatin1String(c.Name));
        ASSERT_NE(command, nullptr);
        if (c.GUID >= 0) {
            EXPECT_EQ(command->CommandGUID(), c.GUID);
        }
        EXPECT_EQ(command->Address(), c.Address);
        EXPECT_EQ(command->ChannelNr(), c.Channel);
        EXPECT_EQ(command->RequestedStartZeit(), c.Start);
        EXPECT_EQ(command->RequestedDauer(), c.Dauer);
        EXPECT_EQ(command->Comment(), QLatin1String(c.Comment));
        std::vector<int32_t> groups;
        for (int32_t i = 0; i < command->GroupIDCount(); ++i)
            groups.push_back(command->GroupIDs(i));
        EXPECT_EQ(groups, c.Groups);
        if (c.Text) {
            // The cast succeeds only if the Type key led to the right class, even where it is the
            // last key, as in "Reversed".
            auto* control = dynamic_cast<TFakeControlCommand*>(command);
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(control->FText, QLatin1String(c.Text));
            EXPECT_EQ(control->FNumber, c.Number);
        } else {
            auto* volume = dynamic_cast<TFakeVolumeCommand*>(command);
            ASSERT_NE(volume, nullptr);
            EXPECT_EQ(volume->FVolume, c.Volume);
            EXPECT_EQ(volume->FCurve, fcStep);
        }
    }
    Services.ProjectLoading = false;
}

TEST_F(PersistenceTest, SectionThatDoesNotParseLeavesNoCommand) {
    const QString name = PersistenceFile(QStringLiteral("bad.txt"));
    {
        TSectionItemDatei file;
        file.SetDateiName(name);
        file.SetMode(pdmWriting);
        file.WriteInteger(QStringLiteral("Curve"), QStringLiteral("Type"), 3);
        file.WriteInteger(QStringLiteral("Curve"), QStringLiteral("Curve"), 9); // no such curve mode
        file.WriteInteger(QStringLiteral("Guid"), QStringLiteral("Type"), 9);
        // Larger than a 32-bit number can hold, the most being 2147483647. The value must be
        // refused and not cut down to some other GUID.
        file.WriteInteger(QStringLiteral("Guid"), QStringLiteral("CommandGUID"), 99999999999LL);
        file.SetMode(pdmIdle);
    }
    // A good command of the same class as the failing "Curve" section. It makes a leftover
    // visible, as the count would then be 2.
    Add<TFakeVolumeCommand>(0, 0, 0);
    TSectionItemDatei file;
    file.SetDateiName(name);
    file.SetMode(pdmReading);
    Services.ProjectLoading = true;
    TLogMark log;
    EXPECT_EQ(TCustomCommand::CreateLoadData(Manager.get(), file, QStringLiteral("Curve")), nullptr);
    EXPECT_EQ(TCustomCommand::CreateLoadData(Manager.get(), file, QStringLiteral("Guid")), nullptr);
    Services.ProjectLoading = false;
    // The forced rebuild settles the lists, so that the counts show the state after the refusals.
    Manager->UpdateLists(false, true);
    EXPECT_EQ(Manager->CommandsCount(), 1);
    EXPECT_EQ(ListOf(TFakeVolumeCommand::Class())->CommandCount(), 1);
    EXPECT_TRUE(log.Since().contains(
        QStringLiteral("Command.LoadData(Guid) refused: CommandGUID 99999999999 out of range")));
}

TEST_F(PersistenceTest, RecordsRoundTripByteForByte) {
    AddSample();
    const QString first = PersistenceFile(QStringLiteral("records1.bin"));
    const QString second = PersistenceFile(QStringLiteral("records2.bin"));
    WriteRecords(*Manager, first);

    auto other = Fresh();
    {
        TZRLFileStream s(first, fmOpenRead);
        ASSERT_TRUE(s.IsOpen());
        TCommandListAccessGuard access(other.get(), true);
        // Suspended while the records come in and switched on again before the hold ends, so the
        // lists are rebuilt once over the complete set.
        other->SetUpdateCommands_Mode(false);
        // Each call has to consume exactly its own record; one byte too many or too few would
        // spoil all records after it.
        while (s.Position() < s.Size()) {
            // Starts with a value other than the expected one, so the check proves that the call
            // has set it.
            TBinaryReadResult r = TBinaryReadResult::brrRefused;
            ASSERT_NE(TCustomCommand::BinaryReadCommand(other.get(), s, false, &r), nullptr);
            EXPECT_EQ(r, TBinaryReadResult::brrCommand);
        }
        other->SetUpdateCommands_Mode(true);
    }
    // Read in file order, they are in the chain in reverse: write them back in file order.
    std::vector<TCustomCommand*> read;
    TCustomCommand* last = nullptr;
    for (int32_t i = 0; other->Commands(i, last); ++i)
        read.insert(read.begin(), last);
    {
        TZRLFileStream s(second, fmCreate);
        for (TCustomCommand* c : read)
            c->BinaryWriteCommand(s);
    }
    EXPECT_EQ(ReadAll(second), ReadAll(first));
    // Records also carry the marks for the current and the selected command: b with GUID 2 was
    // current, and c was the only one selected.
    EXPECT_EQ(other->ActualCommand(), other->CommandOfGUID(2));
    EXPECT_EQ(other->SelectedCommandsCount(), 1);
    ASSERT_NE(other->CommandOfGUID(3), nullptr);
    // Group 5 was added before group 7, so 7 is the top one.
    EXPECT_EQ(other->CommandOfGUID(3)->TopGroupID(), 7);
    EXPECT_EQ(static_cast<TFakeControlCommand*>(other->CommandOfGUID(1))->FNumber, -42);
}

TEST_F(PersistenceTest, RecordLayout) {
    const QString name = PersistenceFile(QStringLiteral("layout.bin"));
    {
        TCommandListAccessGuard access(Manager.get(), true);
        auto* a = Add<TFakeControlCommand>(1000, 500, 1);
        a->SetCommandGUID(77, true);
        a->SetComment(QStringLiteral("hi"));
        a->FText = QStringLiteral("go");
        a->FNumber = 5;
        // Serves only as second member of group 3. Once it is deleted, the rebuild at the end of
        // the hold finds a group of one.
        auto* g = Add<TFakeControlCommand>(5000, 500, 1);
        a->AddGroupID(3);
        g->AddGroupID(3);
        g->DeleteCommand();
    }
    // Fetched by its GUID after the rebuild, as the pointer from the block above is out of scope.
    TCustomCommand* a = Manager->CommandOfGUID(77);
    ASSERT_NE(a, nullptr);
    {
        TZRLFileStream s(name, fmCreate);
        a->BinaryWriteCommand(s);
    }
    // The group of one was dissolved when its other member went.
    QByteArray expected = ControlRecord(1, 2, 0);
    EXPECT_EQ(ReadAll(name).toHex(), expected.toHex());
    // A record marked deleted is its head alone. (The hold keeps the
    // deleted command from being freed by the rebuild at its leave.)
    {
        TCommandListAccessGuard access(Manager.get(), true);
        a->DeleteCommand();
        TZRLFileStream s(name, fmCreate);
        a->BinaryWriteCommand(s);
    }
    // One byte for the mark, four for the class ID and four for the GUID.
    EXPECT_EQ(ReadAll(name).size(), 9);
    TZRLFileStream s(name, fmOpenRead);
    TBinaryReadResult r = TBinaryReadResult::brrCommand;
    EXPECT_EQ(TCustomCommand::BinaryReadCommand(Manager.get(), s, false, &r), nullptr);
    EXPECT_EQ(r, TBinaryReadResult::brrDeleted);
    // The reader stops right behind the head, where a following record would begin.
    EXPECT_EQ(s.Position(), 9);
}

TEST_F(PersistenceTest, RecordOfAnExistingGUIDChangesThatCommand) {
    auto* a = Add<TFakeControlCommand>(4000, 100, 0);
    a->SetCommandGUID(77, true);
    const QString name = PersistenceFile(QStringLiteral("existing.bin"));
    WriteAll(name, ControlRecord());
    const int32_t count = Manager->CommandsCount();
    {
        TZRLFileStream s(name, fmOpenRead);
        // With true as third argument a record whose GUID is already present is read into that
        // command. The same pointer comes back and the number of commands stays.
        EXPECT_EQ(TCustomCommand::BinaryReadCommand(Manager.get(), s, true), a);
    }
    EXPECT_EQ(Manager->CommandsCount(), count);
    EXPECT_EQ(a->StartZeit(), 1000);
    EXPECT_EQ(a->Address(), 1);
    EXPECT_EQ(a->Comment(), QStringLiteral("hi"));
    EXPECT_EQ(a->FText, QStringLiteral("go"));
    // The address changed from 0 to 1, so the command must also have moved to the list of its new
    // address.
    EXPECT_EQ(a->CurrentCommandList(), ListOf(TFakeControlCommand::Class(), 1));

    // Another class at that GUID gives way to the stored one.
    auto* v = Add<TFakeVolumeCommand>(0, 0, 0);
    v->SetCommandGUID(78, true);
    QByteArray other = ControlRecord();
    const int32_t guid = 78;
    // The GUID lies behind the one-byte mark and the four-byte class ID. The record still names
    // the control class, while the command with GUID 78 is a volume point.
    std::memcpy(other.data() + 5, &guid, 4);
    WriteAll(name, other);
    TLogMark log;
    TCustomCommand* read = nullptr;
    {
        TZRLFileStream s(name, fmOpenRead);
        read = TCustomCommand::BinaryReadCommand(Manager.get(), s, true);
    }
    ASSERT_NE(read, nullptr);
    EXPECT_NE(read, static_cast<TCustomCommand*>(v));
    EXPECT_EQ(read->CommandGUID(), 78);
    EXPECT_EQ(Manager->CommandOfGUID(78), read);
    EXPECT_TRUE(log.Since().contains(
        QStringLiteral("Found another commandclass at GUID[78] -> deleting [Volume-point")));
}

TEST_F(PersistenceTest, RecordThatDoesNotParseIsRefused) {
    auto* keep = Add<TFakeControlCommand>(100, 10, 0);
    keep->SetCommandGUID(77, true);
    const QByteArray good = ControlRecord();
    // Overwrites as many bytes as it is given and works on a copy, so the record keeps its length
    // and each case has one fault only.
    auto with = [&good](int Offset, QByteArray Bytes) {
        QByteArray b = good;
        b.replace(Offset, Bytes.size(), Bytes);
        return b;
    };
    auto int32 = [](int32_t V) { return QByteArray(reinterpret_cast<const char*>(&V), 4); };
    TRecordBuilder volume;
    // A volume point's record has one more 32-bit field before the start than the control record.
    // The curve mode is its last byte and is left off here, to be added in the table.
    volume.Put<uint8_t>(0).Put<int32_t>(3).Put<int32_t>(90).Put<int32_t>(0).Put<int32_t>(0);
    volume.Put<int64_t>(0).Put<int64_t>(0).Put<int64_t>(0).Put<int32_t>(0).Put<int32_t>(0);
    volume.Put<uint8_t>(0).Put<uint8_t>(0).Put<double>(0.5);
    struct {
        const char* What;
        QByteArray Bytes;
        // Text that the log must contain; with nullptr only the refusal itself is checked.
        const char* Reason;
    } const cases[] = {
        {"short head", good.left(7), "short data (record head)"},
        {"short base", good.left(30), "short data"},
        {"short own fields", good.left(good.size() - 2), nullptr},
        {"negative comment length", with(37, int32(-2)), "bad comment length -2"},
        {"comment longer than the file", with(37, int32(4000)), "short data"},
        {"negative group count", with(45, int32(-1)), "bad group count -1"},
        {"group count beyond the data", with(45, int32(100000)), "short data"},
        {"address out of range", with(9, int32(99)), "address 99 outside 0..3"},
        {"negative start", with(13, QByteArray(8, '\xff')), "position -1 outside"},
        {"unknown class", with(1, int32(4711)), "class ID 4711 is not registered"},
        {"class known but never loaded", with(1, int32(5)), "class ID 5 is not registered"},
        {"unknown curve mode", volume.Put<uint8_t>(9).Bytes, nullptr},
    };
    const QString name = PersistenceFile(QStringLiteral("refused.bin"));
    for (const auto& k : cases) {
        SCOPED_TRACE(k.What);
        WriteAll(name, k.Bytes);
        TLogMark log;
        TZRLFileStream s(name, fmOpenRead);
        TBinaryReadResult r = TBinaryReadResult::brrCommand;
        // The record carries GUID 77, the same as keep. With false as third argument that command
        // must stay untouched, which the checks below confirm.
        EXPECT_EQ(TCustomCommand::BinaryReadCommand(Manager.get(), s, false, &r), nullptr);
        EXPECT_EQ(r, TBinaryReadResult::brrRefused);
        if (k.Reason) {
            EXPECT_TRUE(log.Since().contains(QLatin1String(k.Reason))) << log.Since().toStdString();
        }
        Manager->UpdateLists(false, true);
        // Nothing half-read stays behind.
        EXPECT_EQ(Manager->CommandsCount(), 1);
        EXPECT_EQ(Manager->CommandOfGUID(77), keep);
        EXPECT_EQ(keep->StartZeit(), 100);
        // The good record has address 1 and keep has address 0, so a half-read command would show
        // up in this list. The list may be missing altogether, which is just as good as an empty
        // one.
        TCommandList* one = ListOf(TFakeControlCommand::Class(), 1);
        EXPECT_TRUE(!one || one->CommandCount() == 0);
    }
    // A reused command whose record does not parse is not left half-read.
    WriteAll(name, good.left(good.size() - 2));
    {
        TZRLFileStream s(name, fmOpenRead);
        // Here the record is read into keep itself. By the time the last two bytes turn out to be
        // missing, its earlier fields may already be overwritten, so the command is given up:
        // afterwards GUID 77 is not found and the manager is empty.
        EXPECT_EQ(TCustomCommand::BinaryReadCommand(Manager.get(), s, true), nullptr);
    }
    Manager->UpdateLists(false, true);
    EXPECT_EQ(Manager->CommandOfGUID(77), nullptr);
    EXPECT_EQ(Manager->CommandsCount(), 0);
}
