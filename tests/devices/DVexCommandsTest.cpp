// The D-VEX commands: the stored forms of every class, the brightness of
// fades and flashes, the limits of their values, the transport's slide
// arithmetic, the fixed durations and which device takes which command.

#include "devices/DVex_Commands.h"
#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/commands/Curve_Manager.h"
#include "model/ModelFakes.h"

#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace dvextest {

// The model counts time in units of 100 ns, so 10'000 units make one millisecond and 10'000'000
// make a second.
constexpr int64_t MS = 10'000;

// Gives each test an empty project on fake services. Commands are made through the list manager at
// device address 0, so the commands of one test can find each other as predecessors.
class DVexCommandsTest : public ::testing::Test {
public:
    // The access manager, the services, the command classes and the timeline are in place before
    // the list manager is built on them. A failed assertion here makes GoogleTest skip the test
    // body.
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        SetCommandListAccessManagerForTesting(&TestAccessManager());
        SetShowModelServices(&Services);
        RegisterDVEXCommandClasses();
        Project.Timeline = &Timeline;
        Manager = std::make_unique<TCommandListmanager>(&Project);
        // The device hooks are shared by the whole process, so flags raised by an earlier test are
        // dropped before this one looks at them.
        DVEXDeviceHooks().ClearFlags();
    }
    // The list manager goes first, while the services it was built with are still set.
    void TearDown() override {
        Manager.reset();
        SetShowModelServices(nullptr);
        SetDVEXDeviceHooks(nullptr);
    }
    // A negative Dauer keeps the duration the class starts with, while 0 is a real value and is
    // set. The tests never delete the result and stop using it once Fresh() has replaced the
    // manager.
    template <class T> T* New(int64_t Start = 0, int64_t Dauer = -1) {
        T* c = NewCommand<T>(Manager.get());
        c->SetAddress(0);
        c->SetStartZeit(Start);
        if (Dauer >= 0)
            c->SetDauer(Dauer);
        return c;
    }
    QString File(const QString& Name) const { return Dir.path() + QLatin1Char('/') + Name; }
    // An empty project again (a command read back must not meet the
    // command it was written from).
    void Fresh() {
        Manager.reset();
        Manager = std::make_unique<TCommandListmanager>(&Project);
    }

    QTemporaryDir Dir;
    TFakeTimeline Timeline;
    TFakeProject Project;
    TFakeServices Services;
    // Declared after the timeline, the project and the services, so C++ would destroy it before
    // them even without the reset in TearDown.
    std::unique_ptr<TCommandListmanager> Manager;
};

// One class: a command with every field set, and its fields as one text.
struct StoredCase {
    // Shown with each failed expectation, since all classes run through the same loop.
    const char* Name;
    // Builds the command to be stored. Its values lie within the limits of the class, so that a
    // difference after reading comes from the storing and not from a clamp.
    std::function<TCustomCommand*(DVexCommandsTest&)> Make;
    // Builds a command with the default values, which the stored form is then loaded into.
    std::function<TCustomCommand*(DVexCommandsTest&)> Empty;
    // Turns the fields into one text, so that a single comparison covers them all and a failure
    // shows both sides.
    std::function<QString(TCustomCommand*)> Fields;
};

// Start, duration, address and comment, the part each class shares. The fade below gives
// "15000000/20000000/0/warm up|". The comment is filled in last because a later arg() would
// replace a percent sign and digit inside it.
QString Base(TCustomCommand* c) {
    return QStringLiteral("%1/%2/%3/%4|").arg(c->StartZeit()).arg(c->Dauer()).arg(c->Address()).arg(c->Comment());
}

} // namespace dvextest

using namespace dvextest;

// Each command is written in both forms, then read into a default command of the same class in an
// empty project. The field texts taken before writing and after reading must be equal.
TEST_F(DVexCommandsTest, EveryClassKeepsItsFieldsInTheProjectFileAndTheBinaryStream) {
    using T = DVexCommandsTest;
    const std::vector<StoredCase> cases{
        {"fade",
         [](T& t) {
             auto* c = t.New<TDVEXLampCommand>(3 * 500 * MS, 2000 * MS);
             c->SetEndHelligkeit(70);
             c->SetComment(QStringLiteral("warm up"));
             return c;
         },
         [](T& t) { return t.New<TDVEXLampCommand>(); },
         [](TCustomCommand* c) {
             auto* l = static_cast<TDVEXLampCommand*>(c);
             return Base(c) + QString::number(l->EndHelligkeit()) + l->CurveName();
         }},
        {"flash",
         [](T& t) {
             auto* c = t.New<TDVEXFlashCommand>(500 * MS, 4000 * MS);
             c->SetEndHelligkeit(40);
             c->SetPeriod(300 * MS);
             c->SetFadeIn(1000 * MS);
             c->SetFadeOut(500 * MS);
             return c;
         },
         [](T& t) { return t.New<TDVEXFlashCommand>(); },
         [](TCustomCommand* c) {
             auto* f = static_cast<TDVEXFlashCommand*>(c);
             // The Possible getters give the values as limited by the duration. Fades of 1 s and
             // 0.5 s and a period of 300 ms fit into the 4 s set above, so they come back
             // unchanged.
             return Base(c) + QStringLiteral("%1 %2 %3 %4")
                                  .arg(f->EndHelligkeit())
                                  .arg(f->PossiblePeriod())
                                  .arg(f->PossibleFadeIn())
                                  .arg(f->PossibleFadeOut());
         }},
        {"transport",
         [](T& t) {
             auto* c = t.New<TDVEXTransportCommand>(1000 * MS, 1500 * MS);
             // The direct setters write number and steps independently. SetSlideNr would shift the
             // steps along with the number, and the pair 12 and -3 would not survive.
             c->SetDirectReadWrite_SlideNr(12);
             c->SetDirectReadWrite_SlideSteps(-3);
             c->SetIsRelativeTransport(true);
             return c;
         },
         [](T& t) { return t.New<TDVEXTransportCommand>(); },
         [](TCustomCommand* c) {
             auto* r = static_cast<TDVEXTransportCommand*>(c);
             return Base(c) + QStringLiteral("%1 %2 %3")
                                  .arg(r->SlideNr())
                                  .arg(r->SlideSteps())
                                  .arg(r->IsRelativeTransport());
         }},
        {"shutter", [](T& t) { return t.New<TDVEXShutterCommand>(500 * MS, 1000 * MS); },
         [](T& t) { return t.New<TDVEXShutterCommand>(); }, [](TCustomCommand* c) { return Base(c); }},
        {"standby", [](T& t) { return t.New<TDVEXStandbyCommand>(2000 * MS, 3000 * MS); },
         [](T& t) { return t.New<TDVEXStandbyCommand>(); }, [](TCustomCommand* c) { return Base(c); }},
        {"relay",
         [](T& t) {
             auto* c = t.New<TDVEXRelaisCommand>(500 * MS);
             // The four outputs get a mixed pattern with all three actions, so an output stored
             // under the wrong index or an action lost on the way changes the text.
             c->SetRelaisAction(0, raRelaisClose);
             c->SetRelaisAction(1, raRelaisNoAction);
             c->SetRelaisAction(2, raRelaisOpen);
             c->SetRelaisAction(3, raRelaisClose);
             return c;
         },
         [](T& t) { return t.New<TDVEXRelaisCommand>(); },
         [](TCustomCommand* c) {
             auto* r = static_cast<TDVEXRelaisCommand*>(c);
             QString s = Base(c);
             for (int i = 0; i < 4; ++i)
                 s += QString::number(r->GetRelaisAction(i));
             return s;
         }},
        {"RS-232",
         [](T& t) {
             auto* c = t.New<TDVEXRS232Command>(1000 * MS);
             // The zero byte must not end the data, and 0xFF must come back as 255 and not as a
             // negative number.
             c->RS232Data = {0x41, 0x00, 0xFF, 7};
             c->RS232Delay = 2;
             // The data is a plain field, so the duration is worked out by this call and has to
             // follow the assignment. The 0 itself is not kept, as the test of the fixed durations
             // shows.
             c->SetDauer(0);
             return c;
         },
         [](T& t) { return t.New<TDVEXRS232Command>(); },
         [](TCustomCommand* c) {
             auto* r = static_cast<TDVEXRS232Command*>(c);
             QString s = Base(c) + QString::number(r->RS232Delay) + QLatin1Char(':');
             // The comma after each byte keeps different data apart: without it 1, 23 and 12, 3
             // would give the same text.
             for (uint8_t b : r->RS232Data)
                 s += QString::number(b) + QLatin1Char(',');
             return s;
         }},
        {"IR",
         [](T& t) {
             auto* c = t.New<TDVEXIRCommand>(1500 * MS);
             c->IR_Command_ID = 63;
             c->IR_Command_nRepeat = 4;
             return c;
         },
         [](T& t) { return t.New<TDVEXIRCommand>(); },
         [](TCustomCommand* c) {
             auto* r = static_cast<TDVEXIRCommand*>(c);
             return Base(c) + QStringLiteral("%1 %2").arg(r->IR_Command_ID).arg(r->IR_Command_nRepeat);
         }},
    };
    int n = 0;
    for (const StoredCase& k : cases) {
        Fresh();
        TCustomCommand* c = k.Make(*this);
        // Text and class number are taken now, because the command is not used again after the
        // next Fresh().
        const QString want = k.Fields(c);
        const int32_t type = c->CommandClass_GUID();

        TSectionItemDatei f;
        f.SetDateiName(File(QStringLiteral("c%1.ini").arg(n)));
        f.SetMode(pdmWriting);
        c->WriteData(f, QStringLiteral("Cmd"));
        // Leaving the writing mode comes before reading the same file object again further down.
        f.SetMode(pdmIdle);
        // The number is raised here, after both names have used it, so each case has its own pair
        // of files.
        const QString name = File(QStringLiteral("c%1.bin").arg(n++));
        {
            // The inner block closes the stream before the file is opened again for reading.
            TZRLFileStream s(name, fmCreate);
            c->BinaryWriteData(s);
            // A marker behind the record. If the reader takes too few or too many bytes, the
            // integer read after it is a different one.
            s.WriteInteger(0x5A5A5A5A);
        }

        Fresh();
        f.SetMode(pdmReading);
        // The class number has to be in the text form too; -1 is the answer for a missing key.
        EXPECT_EQ(f.ReadInteger(QStringLiteral("Cmd"), QStringLiteral("Type"), -1), type) << k.Name;
        TCustomCommand* fromText = k.Empty(*this);
        ASSERT_TRUE(fromText->LoadData(f, QStringLiteral("Cmd"))) << k.Name;
        EXPECT_EQ(k.Fields(fromText), want) << k.Name << " (project file)";

        Fresh();
        // The binary form is read in yet another empty project, so nothing loaded from the text
        // can make this half pass.
        TZRLFileStream s(name, fmOpenRead);
        TCustomCommand* fromBinary = k.Empty(*this);
        ASSERT_TRUE(fromBinary->BinaryReadData(s)) << k.Name;
        EXPECT_EQ(k.Fields(fromBinary), want) << k.Name << " (binary stream)";
        EXPECT_EQ(s.ReadInteger(), 0x5A5A5A5A) << k.Name << ": the record was read to its end";
    }
}

TEST_F(DVexCommandsTest, TransportAndRelayKeysMissingFromAFileGiveTheirDefaults) {
    // A transport and a relay command of a file without their own keys.
    TSectionItemDatei g;
    g.SetDateiName(File(QStringLiteral("bare.ini")));
    g.SetMode(pdmWriting);
    // One common key is enough to create the section; the keys of the transport and the relay are
    // left out on purpose.
    g.WriteInteger(QStringLiteral("Cmd"), QStringLiteral("StartTime"), 0);
    g.SetMode(pdmIdle);
    g.SetMode(pdmReading);
    auto* t = New<TDVEXTransportCommand>();
    ASSERT_TRUE(t->LoadData(g, QStringLiteral("Cmd")));
    // Without its keys a transport is a relative one by one step, with slide number 0.
    EXPECT_EQ(t->SlideNr(), 0);
    EXPECT_EQ(t->SlideSteps(), 1);
    EXPECT_TRUE(t->IsRelativeTransport());
    auto* r = New<TDVEXRelaisCommand>();
    ASSERT_TRUE(r->LoadData(g, QStringLiteral("Cmd")));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r->GetRelaisAction(i), raRelaisOpen);
}

// Both passes read the same file; only the version set on the reader differs. Up to 4.53 the
// period counts samples, from 4.54 on it counts units of 100 ns.
TEST_F(DVexCommandsTest, FlashValuesOfOldProjectsAreSamplesAndAreConverted) {
    TSectionItemDatei f;
    f.SetDateiName(File(QStringLiteral("old.ini")));
    f.SetMode(pdmWriting);
    // The duration of 2 s is longer than the converted period of 1 s, which would otherwise be cut
    // to the duration.
    f.WriteInteger(QStringLiteral("Cmd"), QStringLiteral("Duration"), 20'000'000);
    f.WriteInteger(QStringLiteral("Cmd"), QStringLiteral("Period"), 48'000);
    f.SetMode(pdmIdle);
    for (const double version : {4.53, 4.54}) {
        f.SetMode(pdmReading);
        f.Version_Merker = version;
        auto* c = New<TDVEXFlashCommand>();
        ASSERT_TRUE(c->LoadData(f, QStringLiteral("Cmd")));
        // The fake mixer runs at 48000 Hz.
        // 48000 units are below the shortest period of 100 ms.
        EXPECT_EQ(c->PossiblePeriod(), version <= 4.53 ? 10'000'000 : 1'000'000) << version;
        f.SetMode(pdmIdle);
    }
}

// A fade starts from the destination of the command before it, or from 0 if there is none. Before
// its start it gives that value, and after its end it stays at its own destination.
TEST_F(DVexCommandsTest, FadesGoFromThePreviousDestinationAlongTheirDuration) {
    auto* first = New<TDVEXLampCommand>(1000 * MS, 1000 * MS);
    first->SetEndHelligkeit(20);
    auto* fade = New<TDVEXLampCommand>(3000 * MS, 2000 * MS);
    fade->SetEndHelligkeit(80);
    auto* jump = New<TDVEXLampCommand>(8000 * MS, 0);
    jump->SetEndHelligkeit(60);
    // The second fade runs from 20 to 80 between 3 s and 5 s, so it is at 50 after 4 s. The jump
    // has no duration: at 7999 ms the 80 still holds, at 8000 ms exactly the 60 is there.
    struct Case {
        TDVEXLampCommand* C;
        int64_t P;
        float Want;
    } cases[] = {
        {first, 500 * MS, 0.0f},   {first, 1500 * MS, 10.0f}, {fade, 2500 * MS, 20.0f},
        {fade, 4000 * MS, 50.0f},  {fade, 6000 * MS, 80.0f},  {jump, 7999 * MS, 80.0f},
        {jump, 8000 * MS, 60.0f},
    };
    for (const Case& k : cases)
        EXPECT_FLOAT_EQ(k.C->BrightnessAtPosition(k.P), k.Want) << k.P;
}

TEST_F(DVexCommandsTest, AFlashWithoutFadesSwingsBetweenDarkAndItsDestination) {
    auto* f = New<TDVEXFlashCommand>(0, 5000 * MS);
    f->SetEndHelligkeit(100);
    // A new flash has fades of 100 ms, which would bend the plain swing expected here.
    f->SetFadeIn(0);
    f->SetFadeOut(0);
    f->SetPeriod(1000 * MS);
    // Within a period of 1 s the brightness rises in a straight line to the destination at 500 ms
    // and falls back. At 2.5 s it is at a peak again. At the end, 5 s, the swing would be dark,
    // but the flash gives its destination.
    for (const auto& [p, want] : std::vector<std::pair<int64_t, float>>{
             {0, 0.0f}, {250 * MS, 50.0f}, {500 * MS, 100.0f}, {750 * MS, 50.0f}, {1000 * MS, 0.0f},
             {2500 * MS, 100.0f}, {5000 * MS, 100.0f}})
        EXPECT_NEAR(f->BrightnessAtPosition(p), want, 1e-3) << p;
}

TEST_F(DVexCommandsTest, FlashParametersStayWithinTheDurationAndTheRaster) {
    auto* f = New<TDVEXFlashCommand>();
    EXPECT_EQ(f->Dauer(), 500 * MS);
    EXPECT_EQ(f->PossibleFadeIn(), 100 * MS);
    EXPECT_EQ(f->PossibleFadeOut(), 100 * MS);
    f->SetDauer(2000 * MS);
    f->SetPeriod(30 * MS);
    // Two limits act one after the other: the stored period becomes 50 ms, and the getter for the
    // usable period raises that to 100 ms.
    EXPECT_EQ(f->Period(), 50 * MS);
    EXPECT_EQ(f->PossiblePeriod(), 100 * MS);
    f->SetPeriod(3000 * MS);
    // Upwards the duration is the limit, so 3 s become 2 s.
    EXPECT_EQ(f->PossiblePeriod(), 2000 * MS);
    f->SetFadeIn(5000 * MS);
    EXPECT_EQ(f->PossibleFadeIn(), 2000 * MS);
    // The fade in takes its share first and the fade out gets what is left: 2000 - 2000 = 0,
    // although its own value was not touched.
    EXPECT_EQ(f->PossibleFadeOut(), 0);
    f->SetFadeIn(-1);
    EXPECT_EQ(f->PossibleFadeIn(), 0);
}

TEST_F(DVexCommandsTest, BrightnessIsClampedAndLampCommandsShareOneList) {
    auto* l = New<TDVEXLampCommand>(0, 1000 * MS);
    auto* f = New<TDVEXFlashCommand>(2000 * MS);
    l->SetEndHelligkeit(130);
    EXPECT_EQ(l->EndHelligkeit(), 100);
    l->SetEndHelligkeit(-4);
    EXPECT_EQ(l->EndHelligkeit(), 0);
    // Flashes are filed in the list of the lamp class, so a fade and a flash at one address see
    // each other as neighbours. The last line finds the fade as the predecessor of the flash.
    EXPECT_EQ(l->ParentCommandList(), f->ParentCommandList());
    EXPECT_EQ(l->ParentCommandList()->CommandClass(), TDVEXLampCommand::Class());
    EXPECT_EQ(f->CommandAtRelativePos(-1, false), l);
}

TEST_F(DVexCommandsTest, TransportSlideNumbersAndStepsFollowEachOther) {
    auto* t = New<TDVEXTransportCommand>();
    struct Case {
        int32_t Set;
        int32_t Want;
    } numbers[] = {{300, 250}, {255, 255}, {-5, 0}, {17, 17}};
    for (const Case& k : numbers) {
        t->SetSlideNr(k.Set);
        EXPECT_EQ(t->SlideNr(), k.Want) << k.Set;
    }
    // Slide 10 after 3 steps means that the transport comes from slide 7. The setters below keep
    // that origin and carry the other value along.
    t->SetDirectReadWrite_SlideNr(10);
    t->SetDirectReadWrite_SlideSteps(3);
    DVEXDeviceHooks().ClearFlags();
    t->SetSlideNr(20);
    // From 10 to 20 the number grows by 10, and so do the steps: 3 + 10 = 13. The change also
    // flags the transport at address 0.
    EXPECT_EQ(t->SlideSteps(), 13);
    EXPECT_TRUE(DVEXDeviceHooks().TransportFlagged(0));
    t->SetSlideSteps(150);
    // Steps stop at 100. The number follows the steps really taken: they grew from 13 to 100, so
    // it goes from 20 to 107.
    EXPECT_EQ(t->SlideSteps(), 100);
    EXPECT_EQ(t->SlideNr(), 20 + 100 - 13);
    t->SetDauer(-7);
    EXPECT_EQ(t->Dauer(), 0);
    t->SetDauer(1200 * MS);
    EXPECT_EQ(t->Dauer(), 1200 * MS);
}

// These classes ignore the duration passed to them, here 5 s.
TEST_F(DVexCommandsTest, FixedDurations) {
    auto* rs = New<TDVEXRS232Command>(0, 5000 * MS);
    EXPECT_EQ(rs->Dauer(), 150 * MS);
    rs->RS232Data = {1, 2, 3, 4};
    rs->SetDauer(0);
    // An empty RS-232 command lasts 150 ms and each byte adds 100 ms, so four bytes give 150 + 400
    // = 550 ms.
    EXPECT_EQ(rs->Dauer(), 550 * MS);
    auto* ir = New<TDVEXIRCommand>(0, 5000 * MS);
    auto* relay = New<TDVEXRelaisCommand>(0, 5000 * MS);
    EXPECT_EQ(ir->Dauer(), 0);
    EXPECT_EQ(relay->Dauer(), 0);
    // An index beyond the four outputs is answered with open.
    EXPECT_EQ(relay->GetRelaisAction(9), raRelaisOpen);
}

namespace dvextest {
// Reports the class set in the field for whatever address is asked; the other answers are those of
// the base.
struct ClassHooks : TDVEXDeviceHooks {
    TDVEXDeviceClass Class = DVEXDeviceClass_Projector;
    TDVEXDeviceClass DeviceClass(int32_t) const override { return Class; }
};
} // namespace dvextest

TEST_F(DVexCommandsTest, EachDeviceClassTakesItsCommands) {
    ClassHooks hooks;
    SetDVEXDeviceHooks(&hooks);
    // The order matters: the marks in Takes are matched to these commands by position, lamp first
    // and IR last.
    std::vector<TCustomCommand*> all{New<TDVEXLampCommand>(),    New<TDVEXFlashCommand>(),
                                     New<TDVEXTransportCommand>(), New<TDVEXShutterCommand>(),
                                     New<TDVEXStandbyCommand>(),  New<TDVEXRelaisCommand>(),
                                     New<TDVEXRS232Command>(),    New<TDVEXIRCommand>()};
    struct Case {
        TDVEXDeviceClass Class;
        const char* Takes; // one mark per command above
    } cases[] = {{DVEXDeviceClass_Projector, "xxxxx..."},       {DVEXDeviceClass_0to10V_Adapter, "xx......"},
                 {DVEXDeviceClass_Relais_Adapter, ".....x.."},  {DVEXDeviceClass_RS232_MIDI_Adapter, "xxxxxxxx"},
                 {DVEXDeviceClass_IR_Adapter, "xxxxxxxx"}};
    for (const Case& k : cases) {
        // The commands ask the hooks at each call, so the same eight objects can be tested against
        // one class after another.
        hooks.Class = k.Class;
        for (size_t i = 0; i < all.size(); ++i)
            EXPECT_EQ(all[i]->CanUseAddress(0), k.Takes[i] == 'x') << k.Class << " " << i;
        EXPECT_FALSE(all[0]->CanUseAddress(1));
    }
}

// Numbers outside 0..31 are brought to the nearest end when written as text, but refused with -1
// when read from text. The letter may be small or missing; another letter is an error.
TEST(DVexAddressTexts, TextsAndNumbers) {
    EXPECT_EQ(StringFromVDVexAddress(-3), QStringLiteral("A0"));
    EXPECT_EQ(StringFromVDVexAddress(40), QStringLiteral("A31"));
    EXPECT_EQ(StringFromVDVexAddress(3), QStringLiteral("A3"));
    struct Case {
        const char* Text;
        int32_t Want;
    } cases[] = {{"a5", 5}, {"7", 7}, {"A16", 16}, {"B0", -1}, {"A32", -1}, {"x", -1}, {"", -1}};
    for (const Case& k : cases)
        EXPECT_EQ(vDVexAddressFromString(QString::fromLatin1(k.Text)), k.Want) << k.Text;
}

TEST_F(DVexCommandsTest, ACurveShapesTheFadeAndIsHeldUntilItsNameIsCleared) {
    TCurveManagerHooks hooks;
    // The directory holds no curve file. The test relies on this answer and on InitializeNewCurves
    // to get a curve all the same.
    hooks.FileNotFound = [](QString&) { return true; };
    // Every look-up of a curve opens its sheet: a count of opened sheets
    // shows whether naming the held curve again looked it up anew.
    int sheetsOpened = 0;
    hooks.Sheet_Open = [&sheetsOpened](const QString&) { ++sheetsOpened; };
    SetCurveManagerHooks(hooks);
    GlobalCurveManager()->InitializeNewCurves = true;
    // A jump to 20 at time 0 gives the fade below its starting value.
    auto* prev = New<TDVEXLampCommand>(0, 0);
    prev->SetEndHelligkeit(20);
    auto* fade = New<TDVEXLampCommand>(1000 * MS, 1000 * MS);
    fade->SetEndHelligkeit(80);
    const QString name = Dir.path() + QStringLiteral("/fade");
    fade->SetCurveName(name);
    ASSERT_NE(fade->Curve(), nullptr);
    TCurve* curve = fade->Curve();
    const double f = curve->GetFaktorAtFaktorPos(0.25);
    // If the curve were straight, the shaped and the linear brightness would be equal and the next
    // check would prove nothing.
    ASSERT_GT(std::abs(f - 0.25), 0.01) << "the new curve is not a straight line";
    // 1250 ms is a quarter of the fade, so the curve's factor for 0.25 scales the way of 60 from
    // 20 to 80.
    EXPECT_NEAR(fade->BrightnessAtPosition(1250 * MS), 20 + float(f) * 60, 1e-3);

    // Counted after the first look-up. Upper case and the ending .crv name the same curve, so the
    // count must stay where it is.
    const int opened = sheetsOpened;
    for (const QString& again : {name.toUpper(), name + QStringLiteral(".crv"), name + QStringLiteral(".CRV")}) {
        fade->SetCurveName(again);
        EXPECT_EQ(fade->Curve(), curve) << qPrintable(again);
        EXPECT_EQ(sheetsOpened, opened) << "the held curve named again as " << qPrintable(again)
                                        << " was released and looked up anew";
    }
    QStringList used;
    EXPECT_TRUE(fade->UsedFileNamesToStringList(used));
    EXPECT_EQ(used.size(), 1);

    // Clearing the name lets go of the curve. A quarter of the way is then 20 + 0.25 * 60 = 35,
    // and the fade has no file to report.
    fade->SetCurveName(QString());
    EXPECT_EQ(fade->Curve(), nullptr);
    EXPECT_NEAR(fade->BrightnessAtPosition(1250 * MS), 35.0f, 1e-3) << "linear again";
    used.clear();
    EXPECT_FALSE(fade->UsedFileNamesToStringList(used));
    // The hook counts in a local variable, so it is taken out before that variable ends.
    SetCurveManagerHooks({});
}

TEST_F(DVexCommandsTest, ScalingAFlashScalesItsFadesAndItsPeriod) {
    // A flash of 2 s from 1 s, period 0.5 s, fades of 0.5 s, stretched by
    // dragging the end of the area 0..4 s to 8 s (factor 2).
    auto* f = New<TDVEXFlashCommand>(1000 * MS, 2000 * MS);
    f->SetPeriod(500 * MS);
    f->SetFadeIn(500 * MS);
    f->SetFadeOut(500 * MS);
    Manager->Scaler_Init(smMoveOutside, true);
    // The old area 0..4 s is mapped to 0..8 s. Area, factor flag and action are all set before a
    // command is scaled.
    Manager->Scaler_SetData(0, 4000 * MS, false, 0, 8000 * MS);
    Manager->Scaler_Data()->Scaler_FactorOK = true;
    Manager->SetScaler_Action(saScale);
    f->CommandScaler_Scale(true);
    auto* data = dynamic_cast<TDVEXFlashCommandScalerData*>(f->CommandScalerData());
    ASSERT_NE(data, nullptr);
    // The fades are kept as positions and not as lengths: the fade in ends at 1000 + 500 ms, the
    // fade out begins at 3000 - 500 ms.
    EXPECT_EQ(data->Init_FadeIn, 1500 * MS);
    EXPECT_EQ(data->Init_FadeOut, 2500 * MS);
    EXPECT_EQ(f->StartZeit(), 2000 * MS);
    EXPECT_EQ(f->Dauer(), 4000 * MS);
    // Doubled, the flash runs from 2 s to 6 s and the fade in ends at 3 s, which leaves 1 s. The
    // fade out begins at 5 s and has 1 s as well.
    EXPECT_EQ(f->PossibleFadeIn(), 1000 * MS);
    EXPECT_EQ(f->PossibleFadeOut(), 1000 * MS);
    EXPECT_EQ(f->PossiblePeriod(), 1000 * MS);

    // Scaling only the starts leaves the flash's own lengths.
    auto* g = New<TDVEXFlashCommand>(5000 * MS, 2000 * MS);
    g->SetFadeIn(500 * MS);
    Manager->SetScaler_ScaleStartZeitOnly(true);
    g->CommandScaler_Scale(true);
    EXPECT_EQ(g->PossibleFadeIn(), 500 * MS);
}
