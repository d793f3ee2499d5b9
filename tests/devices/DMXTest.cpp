// The DMX commands, device and manager: value limits and steps, the stored
// forms of the commands and of the manager, the virtual addresses, the
// scheduler thread that ends at once, and which operations open and close
// the DMX interface's port (a pseudo terminal) while nothing is sent.

#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"
#include "core/MessageBox.h"
#include "devices/DMX_Commands.h"
#include "devices/DMX_Manager.h"
#include "model/ModelFakes.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <tuple>
#include <unistd.h>

namespace marlith::test {

namespace dmxtest {

class TDMXServices : public TFakeServices {
public:
    bool SwapYFineModeChecked() const override { return YFine; }
    bool YFine = false;
};

QStringList& Warnings() {
    static QStringList list;
    return list;
}
int RecordBox(const QString& Text, const QString& Caption, uint32_t, int) {
    Warnings() << Caption + QStringLiteral(": ") + Text;
    return IDOK;
}

} // namespace dmxtest
using namespace dmxtest;

class DMXTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        SetCommandListAccessManagerForTesting(&TestAccessManager());
        SetShowModelServices(&Services);
        RegisterDMXCommandClasses();
        Project.Timeline = &Timeline;
        Manager = std::make_unique<TCommandListmanager>(&Project);
        // No test reaches the machine's own serial ports.
        for (int n = 1; n <= 4; ++n)
            SetRS232DevicePathForComNr(n, QStringLiteral("/nonexistent/dmx%1").arg(n));
        DMX = std::make_unique<TDMXManager>();
    }
    void TearDown() override {
        DMX.reset();
        Manager.reset();
        SetShowModelServices(nullptr);
        for (int n = 1; n <= 4; ++n)
            SetRS232DevicePathForComNr(n, QString());
    }
    TDMXFadeValueCommand* Command(int64_t Start, float Value) {
        auto* c = NewCommand<TDMXFadeValueCommand>(Manager.get());
        c->SetAddress(0);
        c->SetStartZeit(Start);
        c->SetValue(0, Value);
        return c;
    }
    QString File(const QString& Name) const { return Dir.path() + QLatin1Char('/') + Name; }

    QTemporaryDir Dir;
    TFakeTimeline Timeline;
    TFakeProject Project;
    TDMXServices Services;
    std::unique_ptr<TCommandListmanager> Manager;
    std::unique_ptr<TDMXManager> DMX;
};

TEST_F(DMXTest, ValuesStayInTheDMXRangeWhateverTheDeviceSize) {
    for (int size : {0, 1, 2, 4}) {
        DMX->GetDMXDevive(0)->SetValueByteSize(size);
        auto* c = Command(0, 0);
        for (const auto& [in, out] : {std::pair{300.0f, 255.0f}, {-5.0f, 0.0f}, {17.0f, 17.0f}}) {
            c->SetValue(0, in);
            EXPECT_EQ(c->GetValue(0), out) << size << " " << in;
        }
    }
}

TEST_F(DMXTest, AStepIsTenOrOneAndStopsAtZeroForOneSelectedCommand) {
    auto* c = Command(0, 3);
    c->SetSelected(true);
    struct Case {
        bool Fine;
        float From;
        int32_t Steps;
        float Expected;
    };
    for (const Case k : {Case{false, 3, 1, 13}, Case{false, 7, -1, 0}, Case{false, 15, -1, 0},
                         Case{true, 3, 1, 4}, Case{false, 250, 1, 255}, Case{false, 30, -1, 20}}) {
        Services.YFine = k.Fine;
        float v = k.From;
        c->Add_Value(v, k.Steps, 0);
        EXPECT_EQ(v, k.Expected) << k.From << " " << k.Steps << " fine " << k.Fine;
    }
}

TEST_F(DMXTest, TheCommandKeepsItsValueInTheTextAndBinaryForms) {
    auto* c = Command(10000000, 200);
    c->SetInterpolation(2);
    TSectionItemDatei f;
    f.SetDateiName(File(QStringLiteral("cmd.ini")));
    f.SetMode(pdmWriting);
    c->WriteData(f, QStringLiteral("Cmd"));
    f.SetMode(pdmIdle);
    f.SetMode(pdmReading);
    auto* t = NewCommand<TDMXFadeValueCommand>(Manager.get());
    ASSERT_TRUE(t->LoadData(f, QStringLiteral("Cmd")));
    EXPECT_EQ(t->GetValue(0), 200.0f);
    // The start comes back on the sample raster of the load (within one unit).
    EXPECT_NEAR(double(t->StartZeit()), double(c->StartZeit()), 1.0);
    EXPECT_EQ(t->Interpolation(), 2);
    const QString name = File(QStringLiteral("cmd.bin"));
    {
        TZRLFileStream s(name, fmCreate);
        c->BinaryWriteData(s);
    }
    TZRLFileStream s(name, fmOpenRead);
    auto* b = Command(0, 0);
    ASSERT_TRUE(b->BinaryReadData(s));
    EXPECT_EQ(b->GetValue(0), 200.0f);
    EXPECT_EQ(b->StartZeit(), c->StartZeit());
    EXPECT_EQ(b->Interpolation(), 2);
    EXPECT_EQ(TDMXFadeValueCommand::Class()->CommandClass_GUID(), 88);
    EXPECT_EQ(TDMXFadeValueCommand::Class()->CommandName(), QStringLiteral("DMX command"));
}

TEST_F(DMXTest, TheDeviceFollowsItsCommandsOnlyWhileEnabled) {
    Command(0, 0);
    Command(1000000, 200);
    TDMXDevice* d = DMX->GetDMXDevive(0);
    EXPECT_EQ(d->CalcValueAtPos(2000000, Manager.get()), 0);
    d->SetEnabled(true);
    EXPECT_EQ(d->DevName(), QStringLiteral("DMX-device 0"));
    EXPECT_EQ(d->CalcValueAtPos(2000000, Manager.get()), 200);
    d->SetEnabled(false);
    EXPECT_EQ(d->CalcValueAtPos(2000000, Manager.get()), 0);
}

// Positions visited in any order, as jumps of the locator reach them: the
// value belongs to the position alone, never to the one before.
TEST_F(DMXTest, TheDeviceTakesTheValueOfEachPositionJumpedTo) {
    constexpr int64_t Second = 10000000;
    TDMXDevice* d = DMX->GetDMXDevive(0);
    d->SetEnabled(true);
    EXPECT_EQ(d->CalcValueAtPos(2 * Second, Manager.get()), 0) << "no commands: the default";
    // 40 at once at 1 s, a fade to 240 from 3 s to 5 s, 0 at once at 6 s.
    Command(1 * Second, 40)->SetDauer(0);
    Command(3 * Second, 240)->SetDauer(2 * Second);
    Command(6 * Second, 0)->SetDauer(0);
    struct Case {
        int64_t Position;
        int32_t Value;
    };
    for (const Case k : {Case{4 * Second, 140}, Case{Second / 2, 0}, Case{5 * Second, 240}, Case{0, 0},
                         Case{3 * Second, 40}, Case{1 * Second, 40}, Case{6 * Second, 0},
                         Case{2 * Second, 40}, Case{60 * Second, 0}, Case{1 * Second - 1, 0},
                         Case{5 * Second - 1, 240}, Case{5 * Second + Second / 2, 240},
                         Case{6 * Second - 1, 240}})
        EXPECT_EQ(d->CalcValueAtPos(k.Position, Manager.get()), k.Value) << k.Position;
}

TEST_F(DMXTest, TheValueLimitOfEachDeviceSizeFitsItsBytes) {
    for (const auto& [size, limit, step] :
         {std::tuple{0, 255LL, 1LL}, {1, 255LL, 1LL}, {2, 65535LL, 256LL}, {3, 16777215LL, 65536LL},
          {4, 4294967295LL, 16777216LL}}) {
        EXPECT_EQ(DMXValueLimitForByteSize(size), limit) << size;
        EXPECT_EQ(DMXStepFactorForByteSize(size), step) << size;
    }
}

TEST_F(DMXTest, VirtualAddressTexts) {
    for (const auto& [a, s] : {std::pair{0, "A0"}, {42, "A42"}, {99, "A99"}, {-3, "A0"}, {250, "A99"}})
        EXPECT_EQ(TDMXManager::StringFromVDMXAddress(a), QString::fromLatin1(s)) << a;
    struct Case {
        const char* Text;
        bool Ok;
        int32_t Address;
    };
    for (const Case k : {Case{"a7", true, 7}, Case{"A5", true, 5}, Case{"5", true, 5}, Case{"B5", false, -1},
                         Case{"A", false, -1}, Case{"x", false, -1}, Case{"100", false, -1}}) {
        int32_t v = -1;
        EXPECT_EQ(TDMXManager::vDMXAddressFromString(QString::fromLatin1(k.Text), v), k.Ok) << k.Text;
        EXPECT_EQ(v, k.Address) << k.Text;
    }
    DMX->SetvDMXAddressForDevNr(0, 100);
    EXPECT_EQ(DMX->GetvDMXAddressForDevNr(0), 0);
    DMX->SetvDMXAddressForDevNr(0, 12);
    EXPECT_EQ(DMX->GetvDMXAddressForDevNr(0), 12);
    EXPECT_EQ(DMX->GetDevNrForVDMXAddress(12), 0);
    EXPECT_EQ(DMX->GetDevNrForVDMXAddress(0), -1);
}

TEST_F(DMXTest, TheManagerSettingsRoundTripThroughTheProjectAndTheRecord) {
    DMX->SetvDMXAddressForDevNr(0, 9);
    DMX->SetCOMNr(0);
    TSectionItemDatei f;
    f.SetDateiName(File(QStringLiteral("p.ini")));
    f.SetMode(pdmWriting);
    DMX->SaveValues(f);
    f.SetMode(pdmIdle);
    f.SetMode(pdmReading);
    EXPECT_EQ(f.ReadInteger(QStringLiteral("DMX_Manager"), QStringLiteral("DMXAddressForDevNr0"), -1), 9);
    EXPECT_EQ(
        f.ReadInteger(QStringLiteral("DMX_Manager"), QStringLiteral("BlockAddressForAddressBlock0"), -1), 0);
    EXPECT_EQ(f.ReadInteger(QStringLiteral("DMXDevices_Globals"), QStringLiteral("COMNr"), -1), 0);
    EXPECT_EQ(f.ReadInteger(QStringLiteral("DMXDevices_Globals"), QStringLiteral("SavedNumberOfDevices"), -1),
              1);
    // The devices of a new manager hold zeroed settings.
    EXPECT_EQ(f.ReadInteger(QStringLiteral("DMXDevice_0"), QStringLiteral("ValueByteSize"), -1), 0);

    TDMXManager other;
    f.SetMode(pdmIdle);
    f.SetMode(pdmReading);
    other.LoadValues(f);
    EXPECT_EQ(other.GetvDMXAddressForDevNr(0), 9);
    EXPECT_EQ(other.COMNr(), 0);
    EXPECT_FALSE(other.OutputDevicesEnabled());

    TDMXManagerSettings r = DMX->GetSettingsRecord();
    r.DMXDeviceSettings[0] = {DMXDeviceClass_SWITCH, 2, true};
    r.vDMXAddressForDevNr[0] = 500; // outside the addresses: kept as it was
    other.SetSettings(std::make_shared<const TDMXManagerSettings>(r));
    const TDMXManagerSettingsValue back = other.GetSettings();
    EXPECT_EQ(back->DMXDeviceSettings[0], (TDMXDeviceSettings{DMXDeviceClass_SWITCH, 2, true}));
    EXPECT_EQ(back->vDMXAddressForDevNr[0], 9);
    EXPECT_EQ(other.GetDevNrForVDMXAddress(9), 0);

    EXPECT_EQ(other.GetInformations(), QStringLiteral("[0]  #0  FPS: 0.00 (0.00)  Written: 0  Readed(0): "));
}

TEST_F(DMXTest, WithoutAnyPortTheLoadWarnsOnceAndLeavesTheOutputOff) {
    TSectionItemDatei f;
    f.SetDateiName(File(QStringLiteral("p.ini")));
    f.SetMode(pdmWriting);
    f.WriteInteger(QStringLiteral("DMXDevices_Globals"), QStringLiteral("COMNr"), 2);
    f.WriteInteger(QStringLiteral("DMXDevices_Globals"), QStringLiteral("SavedNumberOfDevices"), 5);
    f.SetMode(pdmIdle);
    f.SetMode(pdmReading);
    int portMessages = 0;
    TRS232Manager::SetPortMessageProcForTesting(
        [&](const QString&, const QString&) { return ++portMessages; });
    Warnings().clear();
    SetMessageBoxHook(&RecordBox);
    DMX->LoadValues(f);
    SetMessageBoxHook(nullptr);
    TRS232Manager::SetPortMessageProcForTesting(nullptr);
    // The port's own messages are off while probing; one warning says it all.
    EXPECT_EQ(portMessages, 0);
    EXPECT_EQ(Warnings(),
              QStringList{QStringLiteral("DMX-manager warning: No RS232-device found for DMX-output")});
    EXPECT_EQ(DMX->COMNr(), 0);
    EXPECT_FALSE(DMX->OutputDevicesEnabled());
}

// The scheduler's work ends right after it starts; resuming it changes
// nothing and the statistics stay 0.
TEST_F(DMXTest, TheShedulerThreadEndsRightAfterItStarts) {
    for (int i = 0; i < 200 && !DMX->Sheduler()->Execute_Finished(); ++i)
        ::usleep(10000);
    ASSERT_TRUE(DMX->Sheduler()->Execute_Finished());
    DMX->Finished_Initialization();
    DMX->SheduleScene();
    EXPECT_EQ(DMX->GetInformations(), QStringLiteral("[0]  #0  FPS: 0.00 (0.00)  Written: 0  Readed(0): "));
    DMX.reset();
}

// A pseudo terminal as the DMX interface: the port is opened by LoadValues
// and SetCOMNr and closed by DisableOutputDevices and SetCOMNr; enabling the
// output opens nothing, and not one byte reaches the line.
TEST_F(DMXTest, OnlyLoadAndSetCOMNrOpenThePortAndNothingIsSent) {
    int master[2] = {-1, -1}, slave[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
        char name[256] = {};
        ASSERT_EQ(::openpty(&master[i], &slave[i], name, nullptr, nullptr), 0);
        SetRS232DevicePathForComNr(7 + i, QString::fromLocal8Bit(name));
    }
    Command(0, 77);
    DMX->GetDMXDevive(0)->SetEnabled(true);
    TRS232Manager* port = DMX->RS232Manager();
    ASSERT_FALSE(port->Enabled()) << "the new manager leaves its port closed";

    // Enabling the output does nothing.
    DMX->SetOutputDevicesEnabled(true);
    EXPECT_FALSE(port->Enabled());
    EXPECT_FALSE(DMX->OutputDevicesEnabled());

    // SetCOMNr opens the new port, leaves the output flag, and moves the
    // port to another number.
    DMX->SetCOMNr(8);
    EXPECT_TRUE(port->Enabled());
    EXPECT_EQ(DMX->COMNr(), 8);
    EXPECT_FALSE(DMX->OutputDevicesEnabled());
    DMX->DisableOutputDevices();
    EXPECT_TRUE(port->Enabled()) << "closed only while the output counts as enabled";
    DMX->SetCOMNr(7);
    EXPECT_TRUE(port->Enabled());
    EXPECT_EQ(port->ComNr(), 7);
    DMX->SetCOMNr(0);
    EXPECT_FALSE(port->Enabled());
    EXPECT_EQ(DMX->COMNr(), 0);

    // LoadValues opens the stored port and counts the output as enabled;
    // switching the output off closes it.
    TSectionItemDatei f;
    f.SetDateiName(File(QStringLiteral("p.ini")));
    f.SetMode(pdmWriting);
    f.WriteInteger(QStringLiteral("DMXDevices_Globals"), QStringLiteral("COMNr"), 8);
    f.SetMode(pdmIdle);
    f.SetMode(pdmReading);
    DMX->LoadValues(f);
    EXPECT_TRUE(port->Enabled());
    EXPECT_EQ(DMX->COMNr(), 8);
    EXPECT_TRUE(DMX->OutputDevicesEnabled());
    DMX->SetPlayPosition(20000000);
    DMX->SheduleScene();
    DMX->SetOutputDevicesEnabled(false);
    EXPECT_FALSE(port->Enabled());
    EXPECT_FALSE(DMX->OutputDevicesEnabled());
    EXPECT_EQ(DMX->COMNr(), 8);

    // The settings record enables nothing either.
    TDMXManagerSettings r = DMX->GetSettingsRecord();
    r.OutputDevicesEnabled = true;
    DMX->SetSettings(std::make_shared<const TDMXManagerSettings>(r));
    EXPECT_FALSE(port->Enabled());
    EXPECT_FALSE(DMX->OutputDevicesEnabled());

    DMX.reset();
    for (int i = 0; i < 2; ++i) {
        pollfd p{master[i], POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 0), 0) << "bytes on COM" << 7 + i;
        ::close(master[i]);
        ::close(slave[i]);
        SetRS232DevicePathForComNr(7 + i, QString());
    }
}

} // namespace marlith::test
