/*
 * Checks how capture command lists are stored and how a manager turns blob reports into command
 * texts, player starts and object movements. The storage tests load a list, write it as a section
 * file and as a binary record, and compare what comes back. The manager tests mostly run on
 * TCiRig, whose hooks record what the manager orders and whose clock moves just when a test adds
 * to Now. A list has to be made current before reports reach its commands. A command's
 * NextTriggerTime is 0 while it is idle and nonzero while it holds, and the tests read their
 * results from it.
 */
#include "interactivity/ZRL_CaptureInputCommands.h"

#include "core/CoreLogCapture.h"
#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <limits>
#include <set>
#include <memory>

namespace marlith {

namespace {

QString CiFixture(const char* Name) {
    return QStringLiteral(MARLITH_FIXTURES_DIR "/interactivity/") + QLatin1String(Name);
}

// The items of one section of a section file, in file order.
std::vector<std::pair<QString, QString>> CiSectionItems(const QString& FileName, const QString& Section) {
    TSectionItemDatei f;
    f.SetDateiName(FileName);
    f.SetMode(pdmReading);
    // A vector of pairs and not a map, so comparing two results with == also catches a changed
    // order or a doubled key.
    std::vector<std::pair<QString, QString>> items;
    for (const auto& item : f.SectionItems(Section))
        items.emplace_back(item.Key.toString(), item.Value.toString());
    f.SetMode(pdmIdle);
    return items;
}

void CiLoad(TZRL_CaptureInputCommandList& L, const QString& FileName) {
    TSectionItemDatei f;
    f.SetDateiName(FileName);
    f.SetMode(pdmReading);
    L.LoadData(f, QStringLiteral("Capture"));
    f.SetMode(pdmIdle);
}

void CiWrite(TZRL_CaptureInputCommandList& L, const QString& FileName) {
    TSectionItemDatei f;
    f.SetDateiName(FileName);
    f.SetMode(pdmWriting);
    L.WriteData(f, QStringLiteral("Capture"));
    f.SetMode(pdmIdle);
    // Asked after the switch to pdmIdle has ended the writing. A failed ASSERT leaves just this
    // helper, and the calling test goes on.
    ASSERT_TRUE(f.LastSaveSucceeded());
}

void CiExpectSameList(TZRL_CaptureInputCommandList& A, TZRL_CaptureInputCommandList& B) {
    // Fatal, because the loop takes the same index from both lists and a shorter B would have no
    // command there.
    ASSERT_EQ(A.Count(), B.Count());
    for (int32_t i = 0; i < A.Count(); ++i)
        EXPECT_TRUE(A.Commands(i)->SameSettings(*B.Commands(i))) << "command " << i;
    EXPECT_EQ(A.VariablesCount(), B.VariablesCount());
    EXPECT_EQ(A.ZERO_VarsOnActivate(), B.ZERO_VarsOnActivate());
}

// The object devices' value objects of the test: real ones, made on demand.
class TCiValues final : public TInteractivityValueLookup {
public:
    TZRL_InteractivityValueClass* FindValueObject(TZRL_InteractivityValueClassType Type,
                                                  int32_t DestAddress) const override {
        // The first lookup of a type and address makes an empty slot, which is then filled. Later
        // lookups return the same object, so a test can read what the manager has written to it.
        auto& slot = Objects[{Type, DestAddress}];
        if (!slot)
            slot = std::make_unique<TZRL_InteractivityValueClass>(InteractivityValueClassTypeValueCount(Type),
                                                                  DestAddress, Type);
        return slot.get();
    }
    // Mutable because the const lookup above adds to it. The objects live until the rig is gone,
    // so pointers handed out stay valid throughout a test.
    mutable std::map<std::pair<int32_t, int32_t>, std::unique_ptr<TZRL_InteractivityValueClass>> Objects;
};

// A manager with a test clock; its texts and player orders are recorded.
// Players named in Playing answer that a new start is not taken.
struct TCiRig {
    TZRL_CaptureInputCommandsManager Manager;
    TZRL_CaptureInputCommandList* List = nullptr;
    TCiValues Values;
    // Milliseconds. The clock starts far from 0 because a NextTriggerTime of 0 means that a
    // command is idle.
    int64_t Now = 100000;
    QStringList Texts;
    std::vector<int32_t> Starts;
    std::vector<int32_t> Stops;
    // A started address stays here until TriggerStop removes it or the test clears the set to say
    // that the player has finished.
    std::set<int32_t> Playing;

    TCiRig() {
        // The lookup is global to the process, so the destructor takes it back before Values goes.
        SetInteractivityValueLookup(&Values);
        Manager.Hooks.ProgramClockMS = [this] { return Now; };
        // Derived from the same Now, so both clocks move together: one millisecond is 10000 steps
        // here.
        Manager.Hooks.LiveClockPosition = [this] { return Now * 10000; };
        Manager.Hooks.ExecuteCommand = [this](const QString& T) { Texts << T; };
        Manager.Hooks.TriggerStart = [this](int32_t Address, int64_t, int32_t, bool CheckOnly, bool* Exists,
                                            bool* Really, int32_t, int32_t) {
            if (Exists)
                *Exists = true;
            // Exists is already set at this point, so a busy player is reported as present but not
            // startable.
            if (Playing.count(Address))
                return false;
            // A check answers whether a start would be taken and records nothing, so Starts holds
            // real starts alone.
            if (!CheckOnly) {
                Starts.push_back(Address);
                Playing.insert(Address);
                if (Really)
                    *Really = true;
            }
            return true;
        };
        Manager.Hooks.TriggerStop = [this](int32_t Address, int64_t, int32_t) {
            Stops.push_back(Address);
            Playing.erase(Address);
        };
        List = Manager.CommandList_Create();
    }
    ~TCiRig() {
        // A test may have deleted the list itself. CommandList_Delete sets the caller's pointer to
        // null, so List is then null here.
        Manager.CommandList_Delete(List);
        SetInteractivityValueLookup(nullptr);
    }
    // One frame with one blob report at (X, Y).
    void Frame(double X, double Y, int32_t ID = 0, double P = 0.001, double Size = 0.1) {
        Manager.ProcessCaptureMotionData_Begin();
        // A NaN for X stands for a frame without a blob. Begin and End still run, because the end
        // pass is what lets a hold run out.
        if (!std::isnan(X)) {
            // Ten arguments fill eleven fields, as %6 gives both the width and the height. X =
            // 0.01 with Size = 0.1 gives the edges -0.04 and 0.06.
            const QString report = QStringLiteral("%1;%2;%3;%4;%5;%6;%6;%7;%8;%9;%10")
                                       .arg(ID)
                                       .arg(1)
                                       .arg(P)
                                       .arg(X)
                                       .arg(Y)
                                       .arg(Size)
                                       .arg(X - Size / 2)
                                       .arg(Y - Size / 2)
                                       .arg(X + Size / 2)
                                       .arg(Y + Size / 2);
            Manager.ProcessCaptureMotionData(report, 1);
        }
        Manager.ProcessCaptureMotionData_End();
    }
    void Empty() { Frame(std::nan(""), 0); }
};

} // namespace

TEST(CaptureInputCommands, NamesAndOutputMappingFollowTheTables) {
    EXPECT_STREQ(CaptureMotionInputCommandTypeNames[cmictNumberOfPixels], "nPixels");
    EXPECT_STREQ(CaptureMotionInputCommandTypeNames[cmictPositionMaxY], "Max Y");
    EXPECT_STREQ(CaptureMotionOutputCommandTypeNames[cmoctObject_ScalingZ], "Obj.ScalingZ");
    EXPECT_STREQ(CaptureMotionOutputCommandTypeNames[cmoctObject_A], "Obj.A");
    EXPECT_STREQ(IntVarOperationTypeNames[ivotShuffle], "Shuffle");
    struct TCase {
        TZRL_CaptureMotionOutputCommandType Type;
        TZRL_InteractivityValueClassType Kind;
        // For each of the object's three values, the number of the motion value that feeds it,
        // with 0 for none. XZ is {1, 0, 2}: the first motion value goes to x, the second to z, and
        // y is left alone. XYZ is {1, 1, 1}: the first feeds all three.
        int32_t Slots[3];
    } cases[] = {
        {cmoctObject_PositionXYZ, ivct_Object_Position, {1, 1, 1}},
        {cmoctObject_PositionXZ, ivct_Object_Position, {1, 0, 2}},
        {cmoctObject_ScalingYZ, ivct_Object_Scaling, {0, 1, 2}},
        {cmoctObject_RotationY, ivct_Object_Rotation, {0, 1, 0}},
        {cmoctObject_GB, ivct_Object_RGB, {0, 1, 2}},
        {cmoctObject_RB, ivct_Object_RGB, {1, 0, 2}},
        {cmoctObject_B, ivct_Object_RGB, {0, 0, 1}},
        {cmoctObject_A, ivct_Object_A, {1, 0, 0}},
    };
    for (const TCase& c : cases) {
        const TZRL_CaptureMotionOutputMapping m = CaptureMotionOutputMapping(c.Type);
        ASSERT_TRUE(m.Valid) << c.Type;
        EXPECT_EQ(m.Kind, c.Kind) << c.Type;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(m.Slot[i], c.Slots[i]) << c.Type << " value " << i;
    }
    // A type that moves nothing has no mapping, so Valid has to be asked before Kind and Slot are
    // used.
    EXPECT_FALSE(CaptureMotionOutputMapping(cmoctNothing).Valid);
}

TEST(CaptureInputCommands, AnOlderProjectLoadsAndWritesTheCurrentKeys) {
    TZRL_CaptureInputCommandsManager manager;
    TZRL_CaptureInputCommandList* list = manager.CommandList_Create();
    CiLoad(*list, CiFixture("capture_commands_older.txt"));
    ASSERT_EQ(list->Count(), 2);
    const TZRL_CaptureInputCommand& a = *list->Commands(0);
    // 0.15 has no exact binary form, so it is compared with a tolerance. Values such as 0.5 and
    // -0.25 do have one and are compared exactly further down.
    EXPECT_NEAR(a.FInput_StartPosition_Min.x, 0.15, 1e-6);
    EXPECT_NEAR(a.FInput_StartPosition_Max.x, 0.25, 1e-6);
    EXPECT_NEAR(a.FInput_StartPosition_Min.y, 0.05, 1e-6);
    EXPECT_NEAR(a.FInput_StartPosition_Max.y, 0.15, 1e-6);
    EXPECT_EQ(a.FCommandAddress, 12);
    EXPECT_EQ(a.FExecuteString, QStringLiteral(".TCPIP_SERVER_SEND=start {A}"));
    EXPECT_EQ(a.FMotionOutputCommandType, cmoctObject_PositionXY);
    // Keys the file does not hold keep a new command's values.
    EXPECT_EQ(a.FInput_AreaMax.x, 0.5f);
    EXPECT_EQ(a.FTriggerCommandReTriggerDelayMS, 1000);
    const TZRL_CaptureInputCommand& b = *list->Commands(1);
    EXPECT_EQ(b.FInput_StartPosition_Min.x, -0.25f);
    EXPECT_EQ(b.FCommandInputVarOperation, ivotInc);
    EXPECT_TRUE(b.FTrigger);
    EXPECT_EQ(list->VariablesCount(), 2);
    EXPECT_TRUE(list->ZERO_VarsOnActivate());

    QTemporaryDir dir;
    const QString written = dir.filePath(QStringLiteral("written.mp"));
    CiWrite(*list, written);
    // Compares keys, values and their order with the fixture, so a renamed, missing or moved key
    // fails even if this program could still read it back.
    EXPECT_EQ(CiSectionItems(written, QStringLiteral("Capture")),
              CiSectionItems(CiFixture("capture_commands_written.txt"), QStringLiteral("Capture")));
    TZRL_CaptureInputCommandList* again = manager.CommandList_Create();
    CiLoad(*again, written);
    CiExpectSameList(*list, *again);

    // The binary record holds the same; a cut record changes nothing.
    const QString bin = dir.filePath(QStringLiteral("list.bin"));
    {
        TZRLFileStream s(bin, fmCreate);
        list->BinaryWriteData(s);
        ASSERT_TRUE(s.Close());
    }
    TZRL_CaptureInputCommandList* fromBinary = manager.CommandList_Create();
    {
        TZRLFileStream s(bin, fmOpenRead);
        ASSERT_TRUE(fromBinary->BinaryReadData(s));
        // The reader has to use up the record exactly. Bytes left over would mean that writer and
        // reader disagree about the layout.
        EXPECT_EQ(s.Position(), s.Size());
    }
    CiExpectSameList(*list, *fromBinary);
    QFile file(bin);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(file.size() - 3));
    file.close();
    // The record holds two commands. With a third one in the list, a count that is still 3 after
    // the failed read shows that nothing was replaced.
    fromBinary->Add();
    {
        TZRLFileStream s(bin, fmOpenRead);
        EXPECT_FALSE(fromBinary->BinaryReadData(s));
    }
    EXPECT_EQ(fromBinary->Count(), 3);
    // The loop variable is a copy, so the deletion sets that copy to null and the three named
    // pointers keep their old values. They must not be used after this.
    for (TZRL_CaptureInputCommandList* l : {list, again, fromBinary})
        manager.CommandList_Delete(l);
}

TEST(CaptureInputCommands, DamagedCountsReadNothing) {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("damaged.mp"));
    {
        TSectionItemDatei f;
        f.SetDateiName(name);
        f.SetMode(pdmWriting);
        // A count of two billion must be refused before anything is made for it, and the negative
        // variable count as well.
        f.WriteInteger(QStringLiteral("Capture"), QStringLiteral("nElements"), 2000000000);
        f.WriteInteger(QStringLiteral("Capture"), QStringLiteral("VariablesCount"), -4);
        f.SetMode(pdmIdle);
    }
    TZRL_CaptureInputCommandsManager manager;
    TZRL_CaptureInputCommandList* list = manager.CommandList_Create();
    // Set to 3 beforehand, so that a count left alone can be told from one reset to 0.
    list->SetVariablesCount(3);
    CiLoad(*list, name);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(list->VariablesCount(), 3);
    manager.CommandList_Delete(list);
    // CommandList_Delete takes the pointer by reference and clears it.
    EXPECT_EQ(list, nullptr);
}

TEST(CaptureInputCommands, TokensVariablesAndDeletion) {
    TZRL_CaptureInputCommandsManager manager;
    TZRL_CaptureInputCommandList* list = manager.CommandList_Create();
    TZRL_CaptureInputCommand* c = list->Add();
    // {A} now stands for 12 and a number behind the letter is added: {A3} gives 15 and {A-2} gives
    // 10.
    list->SetUsedCommandAddress(*c, 12);
    struct TCase {
        const char* In;
        const char* Out;
    } cases[] = {
        {"go {A3}", "go 15"}, {"go {A-2}", "go 10"}, {"go {A}", "go 12"},   {"v{I}!", "v!"},
        {"x{X5}y", "xy"},     {"x{}y", "xy"},        {"{A}{A}", "12{A}"},   {"}{A}", "}{A}"},
        {"{a1x}", "12"},      {"none", "none"},
    };
    // One token is replaced per call, so {A}{A} becomes 12{A}. An unknown letter or an empty token
    // disappears, a lower-case letter counts as well, and a number that cannot be read adds
    // nothing, so {a1x} gives 12. A closing brace before the first opening one leaves the text as
    // it is.
    for (const TCase& t : cases)
        EXPECT_EQ(list->ConvertAddressVarTokenString(*c, QLatin1String(t.In)), QLatin1String(t.Out)) << t.In;

    list->SetVariablesCount(2);
    list->SetInputVars(0, 5);
    list->SetInputVars(1, 6);
    // Growing keeps the values already set and fills the new places with 0. Index 4 is one past
    // the end and reads as 0 too.
    list->SetVariablesCount(4);
    EXPECT_EQ(list->InputVars(0), 5);
    EXPECT_EQ(list->InputVars(1), 6);
    EXPECT_EQ(list->InputVars(2), 0);
    EXPECT_EQ(list->InputVars(3), 0);
    EXPECT_EQ(list->InputVars(4), 0);
    c->FCommandInputVarNr = 1;
    c->FCommandResultVarNr = 2;
    // With a result variable chosen, setting the used address also stores it there, so result
    // variable 2 becomes 30.
    list->SetUsedCommandAddress(*c, 30);
    EXPECT_EQ(list->ResultVars(2), 30);
    // Input variable 1 holds 6, so {I1} gives 6 + 1 = 7. {R} stays because just the first token is
    // replaced.
    EXPECT_EQ(list->ConvertAddressVarTokenString(*c, QStringLiteral("{I1} {R}")), QStringLiteral("7 {R}"));
    c->FCommandResultVarNrToAdd = 2;
    c->FCommandAddress = 4;
    // The command's own address 4 plus the 30 kept in result variable 2.
    EXPECT_EQ(list->GetUsedCommandAddress(*c), 34);

    list->Add();
    list->Add();
    list->Delete(1);
    EXPECT_EQ(list->Count(), 2);
    // Deleting a later command must leave the earlier ones at their addresses, as pointers such as
    // c are held across the call. An index past the end gives null.
    EXPECT_EQ(list->Commands(0), c);
    EXPECT_EQ(list->Commands(2), nullptr);
    manager.CommandList_Delete(list);
}

TEST(CaptureInputCommandsManager, ADefaultCommandStartsFollowsAndEnds) {
    TCiRig rig;
    TZRL_CaptureInputCommand* c = rig.List->Add();
    c->FCommandAddress = 12;
    c->FExecuteString = QStringLiteral("start {A}");
    c->FExecuteAtLifeEndString = QStringLiteral("end {A}");
    c->FMotionInputCommandType = cmictPositionXY;
    c->FMotionOutputCommandType = cmoctObject_PositionXY;
    c->FMotionFactorX = 1;
    c->FMotionFactorY = 1;
    // Reports before a list is current change nothing.
    rig.Frame(0.01, -0.02);
    EXPECT_EQ(c->NextTriggerTime, 0);
    rig.Manager.SetCurrentCommandList(rig.List);

    // The steps build on each other and their order matters: each continues with the state and the
    // clock that the one before it left.
    struct TStep {
        const char* Name;
        double X, Y;
        int64_t Advance;
        bool Holding;
        QStringList Texts;
    } steps[] = {
        {"outside the start window", 0.2, 0.0, 0, false, {}},
        {"starts inside it", 0.01, -0.02, 0, true, {QStringLiteral("start 12")}},
        {"follows far away", 0.45, -0.49, 500, true, {}},
        {"still holds 1100 ms after", std::nan(""), 0, 1100, true, {}},
        {"ends after more", std::nan(""), 0, 1, false, {QStringLiteral("end 12")}},
    };
    // The last report comes at 100500. At 101600, exactly 1100 ms later, the command still holds,
    // and at 101601 it ends. The start window decides just about starting: once it holds, the
    // command follows the blob far outside it.
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.Name);
        rig.Texts.clear();
        rig.Now += s.Advance;
        rig.Frame(s.X, s.Y);
        EXPECT_EQ(c->NextTriggerTime != 0, s.Holding);
        EXPECT_EQ(rig.Texts, s.Texts);
    }
    // The follow step moved object 12's position.
    rig.Frame(0.2, 0.1);
    TZRL_InteractivityValueClass* position = rig.Values.FindValueObject(ivct_Object_Position, 12);
    ASSERT_TRUE(position->Active());
    const auto data = position->ValuesData();
    EXPECT_TRUE(data[0].FValuesInUse);
    EXPECT_TRUE(data[1].FValuesInUse);
    // The XY output feeds no z, so the third value must stay unused.
    EXPECT_FALSE(data[2].FValuesInUse);
    EXPECT_NEAR(data[0].FValue_Soll, 0.45, 1e-6);
    EXPECT_NEAR(data[1].FValue_Soll, -0.49, 1e-6);
}

// A lifetime typed negative holds for no time, as 0 does: the first end
// pass more than 100 ms after the report ends the command, however far
// below the clock the lifetime reaches.
TEST(CaptureInputCommandsManager, ANegativeLifetimeHoldsAsLongAsNone) {
    // From a clock of 100000, a lifetime of -200000 reaches down to -100000. The smallest int32_t
    // also catches arithmetic that overflows in 32 bits.
    for (const int32_t lifetime : {0, -50, -200000, std::numeric_limits<int32_t>::min()}) {
        SCOPED_TRACE(lifetime);
        TCiRig rig;
        TZRL_CaptureInputCommand* c = rig.List->Add();
        c->FCommandAddress = 3;
        c->FInput_LifetimeMS = lifetime;
        c->FExecuteAtLifeEndString = QStringLiteral("end {A}");
        rig.Manager.SetCurrentCommandList(rig.List);
        rig.Frame(0, 0);
        // The hold must show as a positive time even here, because 0 would read as idle.
        EXPECT_GT(c->NextTriggerTime, 0);
        rig.Now += 100;
        rig.Empty();
        EXPECT_NE(c->NextTriggerTime, 0) << "not more than 100 ms yet";
        rig.Now += 1;
        rig.Empty();
        EXPECT_EQ(c->NextTriggerTime, 0);
        EXPECT_EQ(rig.Texts, QStringList{QStringLiteral("end 3")});
    }
}

// A trigger's end actions (its end text and the stop of its player) run
// once its player finished and the hold ran out: at once with no re-trigger
// delay or a negative one (no delay either), at the delay's start with a
// positive one.
TEST(CaptureInputCommandsManager, ATriggersEndActionsRunWithEveryReTriggerDelay) {
    for (const int32_t delay : {0, -100, 300}) {
        SCOPED_TRACE(delay);
        TCiRig rig;
        TZRL_CaptureInputCommand* c = rig.List->Add();
        c->FCommandAddress = 7;
        c->FTrigger = true;
        c->FStopTrigger = true;
        c->FTriggerCommandReTriggerDelayMS = delay;
        c->FExecuteAtLifeEndString = QStringLiteral("end {A}");
        rig.Manager.SetCurrentCommandList(rig.List);
        rig.Frame(0, 0);
        // Without a start there would be nothing to end, and the checks below would say nothing
        // about the delay.
        ASSERT_EQ(rig.Starts, std::vector<int32_t>{7});
        rig.Playing.clear(); // the player finished
        // 1200 ms is past the 1100 ms for which a default command holds, so this one empty frame
        // has to bring the end actions for all three delays.
        rig.Now += 1200;
        rig.Empty();
        EXPECT_EQ(rig.Texts, QStringList{QStringLiteral("end 7")});
        EXPECT_EQ(rig.Stops, std::vector<int32_t>{7});
    }
}

// Damaged reports of a capture client: each is refused whole with one log
// line and starts nothing; the whole report after them is taken. A factor
// that carries a value beyond a float's range moves nothing.
TEST(CaptureInputCommandsManager, DamagedReportsAreRefusedAndLoggedOnce) {
    TCiRig rig;
    TZRL_CaptureInputCommand* c = rig.List->Add();
    c->FCommandAddress = 12;
    c->FExecuteString = QStringLiteral("start {A}");
    c->FMotionInputCommandType = cmictPositionXY;
    c->FMotionOutputCommandType = cmoctObject_PositionXY;
    c->FMotionFactorX = 1;
    c->FMotionFactorY = 1;
    rig.Manager.SetCurrentCommandList(rig.List);
    const QString whole = QStringLiteral("0;3;0.002;0.01;-0.02;0.1;0.1;-0.04;-0.07;0.06;0.03");
    // The values cover different ways to fail: 1e300 is a valid double but beyond a float,
    // 99999999999 is beyond an int32_t, and the row of semicolons has the right eleven fields with
    // no number in any of them.
    const QString damaged[] = {
        QString(),
        QStringLiteral("0;3;0.002;0.01;-0.02;0.1;0.1;-0.04;-0.07;0.06"),   // ten fields
        QStringLiteral("0;3;0.002;0.01;-0.02;0.1;0.1;-0.04;-0.07;0.06;x"), // no number
        QStringLiteral("0;3;0.002;1e300;-0.02;0.1;0.1;-0.04;-0.07;0.06;0.03"),
        QStringLiteral("0;3;0.002;nan;-0.02;0.1;0.1;-0.04;-0.07;0.06;0.03"),
        QStringLiteral("0;3;0.002;-inf;-0.02;0.1;0.1;-0.04;-0.07;0.06;0.03"),
        QStringLiteral("99999999999;3;0.002;0.01;-0.02;0.1;0.1;-0.04;-0.07;0.06;0.03"),
        QStringLiteral(";;;;;;;;;;"),
    };
    for (const QString& d : damaged) {
        SCOPED_TRACE(d.toStdString());
        TZRL_CaptureMotionReport r;
        EXPECT_FALSE(ParseCaptureMotionReport(d, r));
        // Made anew for each report, so the count of one line belongs to this report alone.
        test::TLogCapture log;
        rig.Manager.ProcessCaptureMotionData_Begin();
        rig.Manager.ProcessCaptureMotionData(d, 1);
        rig.Manager.ProcessCaptureMotionData_End();
        EXPECT_EQ(log.Lines().filter(QStringLiteral("Damaged capture report refused")).size(), 1);
        EXPECT_EQ(c->NextTriggerTime, 0);
        EXPECT_TRUE(rig.Texts.isEmpty());
    }
    // The same command must still start after all the refusals, which shows that they left no
    // state behind that blocks it.
    rig.Manager.ProcessCaptureMotionData_Begin();
    rig.Manager.ProcessCaptureMotionData(whole, 1);
    rig.Manager.ProcessCaptureMotionData_End();
    EXPECT_EQ(rig.Texts, QStringList{QStringLiteral("start 12")});

    // Following: 10 × (1e38 + 0.3) is beyond a float, and that report gives
    // the object no input; the next whole one does.
    rig.Frame(0.2, 0.1);
    TZRL_InteractivityValueClass* position = rig.Values.FindValueObject(ivct_Object_Position, 12);
    ASSERT_TRUE(position->Active());
    // The count is taken after a report that did move the object, so the next two checks measure
    // what one report adds: nothing when its value is out of range, one input when it is whole.
    const int32_t queued = position->InputQueueCount();
    c->FMotionFactorX = 10;
    c->FMotionFactorOffsetX = 1e38f;
    rig.Frame(0.3, 0.1);
    EXPECT_EQ(position->InputQueueCount(), queued);
    c->FMotionFactorX = 1;
    c->FMotionFactorOffsetX = 0;
    rig.Frame(0.3, 0.1);
    EXPECT_EQ(position->InputQueueCount(), queued + 1);
}

TEST(CaptureInputCommandsManager, CountedAddressesRunThroughTheSpread) {
    for (const bool trigger : {false, true}) {
        SCOPED_TRACE(trigger ? "trigger" : "start");
        TCiRig rig;
        rig.List->SetVariablesCount(1);
        TZRL_CaptureInputCommand* c = rig.List->Add();
        c->FCommandAddress = 20;
        c->FCommandInputVarNr = 0;
        c->FCommandInputVarOperation = ivotInc;
        // The counter runs from 0 to 2 and then starts over, so four starts at address 20 give 20,
        // 21, 22 and 20 again.
        c->FCommandInputVarMax = 2;
        c->FTrigger = trigger;
        // With a delay, a trigger would not be idle again after the one empty frame in the loop.
        c->FTriggerCommandReTriggerDelayMS = 0;
        c->FExecuteString = QStringLiteral("{A}");
        rig.Manager.SetCurrentCommandList(rig.List);
        for (int i = 0; i < 4; ++i) {
            rig.Frame(0, 0);
            // The time passes the hold and the player is cleared before the empty frame, so the
            // command is idle and the next round is a new start and not a follow.
            rig.Now += 2000;
            rig.Playing.clear();
            rig.Empty();
            ASSERT_EQ(c->NextTriggerTime, 0);
        }
        EXPECT_EQ(rig.Texts, (QStringList{"20", "21", "22", "20"}));
        // Both kinds send their text, but just a trigger orders a player.
        if (trigger)
            EXPECT_EQ(rig.Starts, (std::vector<int32_t>{20, 21, 22, 20}));
        else
            EXPECT_TRUE(rig.Starts.empty());
    }
}

TEST(CaptureInputCommandsManager, AClientStillPlayingBlocksTheNextTrigger) {
    TCiRig rig;
    TZRL_CaptureInputCommand* c = rig.List->Add();
    c->FCommandAddress = 7;
    c->FTrigger = true;
    c->FTriggerCommandReTriggerDelayMS = 0;
    rig.Manager.SetCurrentCommandList(rig.List);
    rig.Frame(0, 0);
    ASSERT_EQ(rig.Starts, std::vector<int32_t>{7});
    const int32_t id = rig.List->CurrentID();
    // A client names the activation by its ID and the command by its index. A wrong ID is refused,
    // and so is index 1 in a list of one command.
    EXPECT_TRUE(rig.Manager.Process_ClientTriggered_Begin(id, 0));
    EXPECT_FALSE(rig.Manager.Process_ClientTriggered_Begin(id + 1, 0));
    EXPECT_FALSE(rig.Manager.Process_ClientTriggered_Begin(id, 1));
    // The local player finished; the client's still plays: every frame of
    // the blob extends the hold and nothing starts again.
    rig.Playing.clear();
    // The frames cover 4000 ms, far beyond a single hold of 1100 ms, so the hold lasts just
    // because the client's player extends it.
    for (int i = 0; i < 5; ++i) {
        rig.Now += 800;
        rig.Frame(0.1, 0.1);
        EXPECT_NE(c->NextTriggerTime, 0);
    }
    EXPECT_EQ(rig.Starts.size(), 1u);
    EXPECT_TRUE(rig.Manager.Process_ClientTriggered_End(id, 0));
    // The first end gave back the one reference, so a second has nothing left to end.
    EXPECT_FALSE(rig.Manager.Process_ClientTriggered_End(id, 0));
    rig.Now += 1200;
    rig.Empty();
    EXPECT_EQ(c->NextTriggerTime, 0);
    rig.Frame(0, 0);
    EXPECT_EQ(rig.Starts.size(), 2u);
}

TEST(CaptureInputCommandsManager, EachActivationGetsItsOwnIdentity) {
    TCiRig rig;
    rig.List->SetVariablesCount(1);
    rig.List->SetInputVars(0, 4);
    rig.List->Add();
    rig.Manager.SetCurrentCommandList(rig.List);
    const int32_t first = rig.List->CurrentID();
    EXPECT_TRUE(rig.Manager.Process_ClientTriggered_Begin(first, 0));
    // Taking the list out of use drops the client references, so a client that never reports its
    // end cannot block the command in the next activation.
    rig.Manager.SetCurrentCommandList(nullptr);
    EXPECT_EQ(rig.List->Commands(0)->NumberOfClientReferences, 0);
    rig.List->SetZERO_VarsOnActivate(true);
    rig.Manager.SetCurrentCommandList(rig.List);
    EXPECT_GT(first, 0);
    EXPECT_NE(rig.List->CurrentID(), first);
    EXPECT_EQ(rig.List->InputVars(0), 0);
    // The client began under the first ID. Its late end must not count against the new activation.
    EXPECT_FALSE(rig.Manager.Process_ClientTriggered_End(first, 0));
    // A deleted current list is current no more.
    rig.Manager.CommandList_Delete(rig.List);
    // The manager must not keep a pointer to the freed list.
    EXPECT_EQ(rig.Manager.CurrentCommandList(), nullptr);
}

TEST(CaptureInputCommandsManager, ShufflesStayWithinTheSpreadAndVary) {
    TCiRig rig;
    rig.List->SetVariablesCount(1);
    TZRL_CaptureInputCommand* c = rig.List->Add();
    c->FCommandAddress = 100;
    c->FCommandInputVarNr = 0;
    c->FCommandInputVarOperation = ivotShuffle;
    c->FCommandInputVarMax = 9;
    c->FExecuteString = QStringLiteral("{A}");
    rig.Manager.SetCurrentCommandList(rig.List);
    // Many starts within one clock tick: a generator seeded from the clock
    // each time would give the same address every time.
    std::set<QString> seen;
    for (int i = 0; i < 40; ++i) {
        rig.Frame(0, 0);
        // Makes the command idle again without moving the clock, so that each frame is a new start
        // at the same time.
        c->NextTriggerTime = 0;
    }
    for (const QString& t : std::as_const(rig.Texts)) {
        const int a = t.toInt();
        // The variable runs from 0 to 9 on top of address 100.
        EXPECT_GE(a, 100);
        EXPECT_LE(a, 109);
        seen.insert(t);
    }
    // Forty even draws from ten addresses practically never give three or fewer different ones, so
    // chance does not fail this.
    EXPECT_GT(seen.size(), 3u);
}

TEST(CaptureInputCommandsManager, ListsOutliveTheirManager) {
    TZRL_CaptureInputCommandList* list = nullptr;
    {
        TZRL_CaptureInputCommandsManager manager;
        SetCaptureInputCommandsManager(&manager);
        list = dynamic_cast<TZRL_CaptureInputCommandList*>(CaptureInputCommandList_CreateInManager());
        ASSERT_NE(list, nullptr);
        // The list is still current when the manager goes, so the manager's end has to let go of
        // it without freeing it.
        manager.SetCurrentCommandList(list);
    }
    // The manager also takes itself out of the global pointer when it ends, and without one no
    // list can be created.
    EXPECT_EQ(CaptureInputCommandsManager(), nullptr);
    EXPECT_EQ(CaptureInputCommandList_CreateInManager(), nullptr);
    EXPECT_EQ(list->ParentManager(), nullptr);
    list->Add();
    EXPECT_EQ(list->Count(), 1);
    // Works without a manager, so an owner that outlives it can still free its list.
    CaptureInputCommandList_DeleteInManager(list);
    // A list this unit did not make is not its to free.
    struct TForeign final : TQuovantaCaptureInputCommandList {
        bool* Freed;
        explicit TForeign(bool* F) : Freed(F) {}
        // Reports the destructor through a flag outside the object, which can still be read after
        // a deletion.
        ~TForeign() override { *Freed = true; }
        void LoadData(TSectionItemDatei&, const QString&) override {}
        void WriteData(TSectionItemDatei&, const QString&) override {}
        bool BinaryReadData(TZRLFileStream&) override { return true; }
        void BinaryWriteData(TZRLFileStream&) override {}
    };
    bool freed = false;
    // Lives on the stack, so its destructor runs at the end of the test, after the flag has been
    // checked.
    TForeign foreign(&freed);
    CaptureInputCommandList_DeleteInManager(&foreign);
    EXPECT_FALSE(freed);
}

// The texts of a report run after the list lock is let go: a text that
// closes the project frees the list the report walked, and a text that asks
// the operator keeps no other thread (the frame making a list current) from
// the lock meanwhile.
TEST(CaptureInputCommandsManager, TextsRunAfterTheListLockIsLetGo) {
    TCiRig rig;
    for (const char* text : {"close all", "second"}) {
        TZRL_CaptureInputCommand* c = rig.List->Add();
        c->FCommandAddress = 3;
        c->FExecuteString = QLatin1String(text);
    }
    rig.Manager.SetCurrentCommandList(rig.List);
    // Written by the other thread and read by this one while it waits, hence atomic.
    std::atomic<bool> otherGotTheLock{false};
    std::thread frame;
    rig.Manager.Hooks.ExecuteCommand = [&](const QString& T) {
        rig.Texts << T;
        // Just the first text closes the project. The second is recorded and nothing more, as the
        // list is gone by then.
        if (T != QStringLiteral("close all"))
            return;
        // The project closes: its capture command frees the list.
        rig.Manager.CommandList_Delete(rig.List);
        // A question is open: another thread makes a list current.
        frame = std::thread([&] {
            rig.Manager.SetCurrentCommandList(nullptr);
            otherGotTheLock = true;
        });
        // The wait has a limit, so a lock that is still held fails the check below and does not
        // hang the test for ever.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!otherGotTheLock && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(otherGotTheLock.load()) << "another thread waited for the list lock while a text ran";
    };
    rig.Frame(0.0, 0.0);
    // Joined after the report has finished, when no text is running any more. A std::thread
    // destroyed while still joinable would end the process.
    if (frame.joinable())
        frame.join();
    // The second text runs although the first one freed the list, so the texts must have been
    // gathered before any of them ran.
    EXPECT_EQ(rig.Texts, (QStringList{QStringLiteral("close all"), QStringLiteral("second")}));
    EXPECT_EQ(rig.List, nullptr);
}

} // namespace marlith
