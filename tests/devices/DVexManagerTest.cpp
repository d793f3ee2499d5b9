// The D-VEX device and manager: the tray and transport arithmetic, the state
// the track's commands give at a position, the stored forms of device and
// manager, the virtual addresses, standby timing and play position, and that
// nothing reaches the serial port (a pseudo terminal).

#include "core/Datei_SectionItem.h"
#include "core/Global_Settings.h"
#include "core/MessageBox.h"
#include "devices/DVex_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/ModelFakes.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace marlith::test {

namespace dvexmgrtest {

// Ten thousand units of 100 ns, one millisecond. Durations whose names end in MS are plain
// milliseconds and are not multiplied by it.
constexpr int64_t MS = 10'000;

// The message box hook is a plain function and cannot carry a list of its own, so the texts it
// sees are gathered here.
QStringList& DVexBoxes() {
    static QStringList list;
    return list;
}
// Stands in for the dialog: it notes caption and text and answers OK at once, so no test waits for
// a user.
int RecordDVexBox(const QString& Text, const QString& Caption, uint32_t, int) {
    DVexBoxes() << Caption + QStringLiteral(": ") + Text;
    return IDOK;
}

} // namespace dvexmgrtest
using namespace dvexmgrtest;

class DVexManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        SetCommandListAccessManagerForTesting(&TestAccessManager());
        SetShowModelServices(&Services);
        RegisterDVEXCommandClasses();
        Project.Timeline = &Timeline;
        Manager = std::make_unique<TCommandListmanager>(&Project);
        // The ports 1 to 9 lead to paths that do not exist before the device manager is created,
        // so no test opens a real serial port of the machine.
        for (int n = 1; n <= 9; ++n)
            SetRS232DevicePathForComNr(n, QStringLiteral("/nonexistent/dvex%1").arg(n));
        DVex = std::make_unique<TDVexManager>();
        Dev = DVex->GetDVEXDevive(0);
    }
    // The device manager goes before the command lists and the services. The port paths are reset
    // last, when no manager is left to use them.
    void TearDown() override {
        DVex.reset();
        Manager.reset();
        SetShowModelServices(nullptr);
        for (int n = 1; n <= 9; ++n)
            SetRS232DevicePathForComNr(n, QString());
    }
    // Address 0 is the one the first device has in a new manager, so its calculations find these
    // commands. The duration stays at the default of the class.
    template <class T> T* New(int64_t Start) {
        T* c = NewCommand<T>(Manager.get());
        c->SetAddress(0);
        c->SetStartZeit(Start);
        return c;
    }
    // Writing starts the file anew: what an earlier save put there is gone. The settings test
    // needs this when it expects the default for a buffer count that had been saved before.
    TSectionItemDatei& Writing() {
        File.SetDateiName(Dir.path() + QStringLiteral("/p.MP"));
        File.SetMode(pdmWriting);
        return File;
    }
    // Passes through idle so that the writing is finished before the file is read.
    TSectionItemDatei& Reading() {
        File.SetMode(pdmIdle);
        File.SetMode(pdmReading);
        return File;
    }

    QTemporaryDir Dir;
    TFakeTimeline Timeline;
    TFakeProject Project;
    TFakeServices Services;
    std::unique_ptr<TCommandListmanager> Manager;
    std::unique_ptr<TDVexManager> DVex;
    // Fetched once in SetUp. A test that replaces DVex has to fetch it again before using it.
    TDVEXDevice* Dev = nullptr;
    TSectionItemDatei File;
};

TEST_F(DVexManagerTest, SlideNumbersWrapOnARoundTrayAndClampOnALinearOne) {
    Dev->SetEnabled(true);
    EXPECT_EQ(Dev->DevName(), QStringLiteral("Projector 0"));
    struct Case {
        bool Round;
        int32_t Set, Expected;
    };
    // A round tray of 80 has the positions 0 to 80, so -1 is 80 and 81 is 0 again. A linear one
    // stops at 0 and at 81, one past the tray size. The 255 is not wrapped.
    for (const Case& k : {Case{true, -1, 80}, Case{true, 81, 0}, Case{true, 40, 40}, Case{true, 255, 255},
                          Case{false, 90, 81}, Case{false, -3, 0}, Case{false, 81, 81}}) {
        Dev->SetRoundTray(k.Round);
        // Puts the device on another slide first, so that the expected number can only come from
        // the call that follows.
        Dev->SetSlideNr(k.Set == 1 ? 2 : 1);
        Dev->SetSlideNr(k.Set);
        EXPECT_EQ(Dev->SlideNr(), k.Expected) << k.Round << " " << k.Set;
    }
    // Standby forces brightness and slide to 0.
    Dev->SetStandby(true);
    // With standby on, both setters accept the call but the values stay at 0.
    Dev->SetBrightness(500);
    Dev->SetSlideNr(7);
    EXPECT_EQ(Dev->Brightness(), 0);
    EXPECT_EQ(Dev->SlideNr(), 0);
}

TEST_F(DVexManagerTest, TransportDurations) {
    struct Case {
        bool Round, Random;
        int32_t From, To, Expected;
    };
    // Afterglow 800, transport 1000, 100 per further random step, tray 80.
    for (const Case& k : {Case{true, false, 1, 80, 2 * 1000 + 800}, Case{true, false, 1, 41, 40 * 1000 + 800},
                          Case{true, true, 1, 5, 800 + 1000 + 300}, Case{true, true, 255, 3, 5000},
                          Case{false, false, 3, 255, 5000}, Case{false, false, 9, 9, 800},
                          Case{false, false, 1, 80, 79 * 1000 + 800}}) {
        Dev->SetRoundTray(k.Round);
        Dev->SetRandomAccess(k.Random);
        EXPECT_EQ(Dev->CalcSlideTransportDurationMS(k.From, k.To), k.Expected) << k.From << "->" << k.To;
    }
}

// The same commands are asked about three times, with the device off, on and off again. Only the
// enabled device may show them.
TEST_F(DVexManagerTest, ADisabledDeviceIsOffAndAnEnabledOneFollowsItsCommands) {
    auto* t = New<TDVEXTransportCommand>(0);
    t->SetSlideNr(12);
    auto* r = New<TDVEXRelaisCommand>(0);
    r->SetRelaisAction(2, raRelaisClose);
    Dev->ReCalc_RelaisCommands(Manager.get());
    // A relative transport counts from the slide before it.
    auto* rel = New<TDVEXTransportCommand>(20000 * MS);
    rel->SetIsRelativeTransport(true);
    // Only the steps are written; the slide number is left for the recalculation to fill in.
    rel->SetDirectReadWrite_SlideSteps(70);
    // The first transport starts from slide 0, so its number 12 means 12 steps. The relative one
    // reaches 82, and with 81 positions that is slide 1.
    Dev->ReCalc_SlideTransportCommands(Manager.get());
    EXPECT_EQ(t->SlideSteps(), 12);
    EXPECT_EQ(rel->SlideNr(), 1) << "12 + 70 on a round tray of 80";
    EXPECT_FALSE(Dev->RecalcTransportCommandsBeforeDisplaying);
    // Five seconds lie well behind the first slide change and before the relative transport at 20
    // s, so slide 12 is the one to expect.
    const int64_t at = 5000 * MS;
    // Only slide and relay differ between off and on. The other values have no command on the
    // track and must give their idle state, with -1 for no byte and no IR command.
    auto check = [&](int32_t Slide, bool Relais2) {
        EXPECT_EQ(Dev->CalcSlideNrAtPos(at, Manager.get()), Slide);
        EXPECT_EQ(Dev->CalcRelaisStateAtPos(at, Manager.get())[2], Relais2);
        EXPECT_EQ(Dev->CalcBrightnessAtPos(at, Manager.get()), 0);
        EXPECT_FALSE(Dev->CalcShutterClosedAtPos(at, Manager.get()));
        EXPECT_FALSE(Dev->CalcStandbyAtPos(at, Manager.get()));
        EXPECT_EQ(Dev->CalcRS232ByteAtPos(at, Manager.get()), -1);
        EXPECT_EQ(Dev->CalcIRCommandAtPos(at, Manager.get()), -1);
    };
    check(0, false);
    Dev->SetEnabled(true);
    // Slide 12 must have no part in the disabled answers above and appears once the device is
    // enabled, together with the closed third relay.
    check(12, true);
    // The slide change takes effect after the afterglow.
    EXPECT_EQ(Dev->CalcSlideNrAtPos(700 * MS, Manager.get()), 0);
    Dev->SetEnabled(false);
    check(0, false);
}

// Sampled every 100 ms, the command gives a start marker, its bytes, the delay and an end marker,
// then -1. The markers are 256 and 512 plus the running number, so they cannot be taken for data
// bytes of 0 to 255.
TEST_F(DVexManagerTest, AnRS232CommandIsSentByteByByteWithItsMarkers) {
    Dev->SetEnabled(true);
    auto* c = New<TDVEXRS232Command>(1000 * MS);
    c->RS232Data = {0x41, 0x00, 0xFF};
    c->RS232Delay = 9;
    std::vector<int32_t> got;
    // The samples go forward in time because the state is kept in the device: the start raises the
    // running number, and the end marker repeats it.
    for (int i = 0; i < 7; ++i)
        got.push_back(Dev->CalcRS232ByteAtPos(1000 * MS + i * 100 * MS, Manager.get()));
    EXPECT_EQ(got, (std::vector<int32_t>{256 + 1, 0x41, 0x00, 0xFF, 9, 512 + 1, -1}));
    // The running number wraps at 256: a command at its exact start restarts.
    Dev->RS232_SendingID = 255;
    // The number 255 is raised by one and wraps to 0, so the marker is 256 and does not run into
    // the range of the end markers.
    EXPECT_EQ(Dev->CalcRS232ByteAtPos(1000 * MS, Manager.get()), 256 + 0);
}

TEST_F(DVexManagerTest, TheDeviceStoresOnlyWhatDiffersFromTheDefaults) {
    Dev->SaveValues(Writing());
    Reading();
    const QString section = Dev->SectionName();
    // The fallback text can only come back if the key is not in the file, which shows that a
    // default was not written.
    EXPECT_EQ(File.ReadString(section, QStringLiteral("TRansportTimeMS"), QStringLiteral("none")),
              QStringLiteral("none"));
    EXPECT_EQ(File.ReadString(section, QStringLiteral("UpdateParameterList"), QStringLiteral("none")),
              QStringLiteral("none"));

    Dev->SetTransportTimeMS(25000); // clamped to 10000
    Dev->SetTraySize(140);
    Dev->SetRoundTray(false);
    Dev->SetIRCommandDescription(63, QStringLiteral("Power"));
    // Two bits far apart in the list. As text, each parameter has one place: standby is the first
    // character and the relay the eleventh of fourteen.
    Dev->SetUpdateParameterList(DVEXParameterBit(ppRelais) | DVEXParameterBit(ppStandby));
    Dev->SaveValues(Writing());
    Reading();
    EXPECT_EQ(File.ReadInteger(section, QStringLiteral("TRansportTimeMS"), 0), 10000);
    EXPECT_EQ(File.ReadString(section, QStringLiteral("UpdateParameterList"), QString()),
              QStringLiteral("10000000001000"));
    // A second manager has a device with default values, so what it shows after loading comes from
    // the file.
    TDVexManager other;
    TDVEXDevice* back = other.GetDVEXDevive(0);
    back->LoadValues(File);
    EXPECT_EQ(back->TransportTimeMS(), 10000);
    EXPECT_EQ(back->TraySize(), 140);
    EXPECT_FALSE(back->RoundTray());
    EXPECT_EQ(back->GetIRCommandDescription(63), QStringLiteral("Power"));
    EXPECT_EQ(back->UpdateParameterList(), DVEXParameterBit(ppRelais) | DVEXParameterBit(ppStandby));

    // A short list text leaves the rest out.
    for (const auto& [text, expected] :
         {std::pair{QStringLiteral("1"), DVEXParameterBit(ppStandby)}, std::pair{QString(), uint16_t(0)}}) {
        Writing().WriteString(section, QStringLiteral("UpdateParameterList"), text);
        // The device still has the relay bit from the load before. The short text must clear it
        // and not merely leave it as it was.
        back->LoadValues(Reading());
        EXPECT_EQ(back->UpdateParameterList(), expected) << text.toStdString();
    }
}

TEST_F(DVexManagerTest, AddressesTextsAndTheHooksFollowTheManager) {
    int32_t a = -1;
    EXPECT_TRUE(TDVexManager::vDVexAddressFromString(QStringLiteral("A16"), a));
    EXPECT_EQ(a, 16);
    EXPECT_FALSE(TDVexManager::vDVexAddressFromString(QStringLiteral("B0"), a));
    EXPECT_EQ(TDVexManager::StringFromVDVexAddress(-3), QStringLiteral("A0"));
    EXPECT_EQ(TDVexManager::StringFromVDVexAddress(40), QStringLiteral("A31"));
    // Address 16 is above the block's addresses: the device moves to the
    // lowest free one.
    EXPECT_TRUE(DVex->SetvDVEXAddressForDevNr(0, 16));
    EXPECT_EQ(DVex->GetvDVEXAddressForDevNr(0), 0);
    EXPECT_TRUE(DVex->SetvDVEXAddressForDevNr(0, 7));
    EXPECT_EQ(DVex->GetDevNrForVDVEXAddress(7), 0);
    EXPECT_EQ(DVex->GetDevNrForVDVEXAddress(0), -1);
    // Addresses end at 31. A refused address changes nothing: the hooks below still report 7.
    EXPECT_FALSE(DVex->SetvDVEXAddressForDevNr(0, 32));
    // The fixture sets no device hooks itself; the answers come from the manager, which serves
    // them from its devices.
    EXPECT_EQ(DVEXDeviceHooks().GetvDVEXAddressForDevNr(0), 7);

    Dev->SetTraySize(50);
    Dev->SetIRCommandDescription(4, QStringLiteral("Play"));
    EXPECT_EQ(DVEXDeviceHooks().TraySize(0), 50);
    EXPECT_EQ(DVEXDeviceHooks().IRCommandDescription(0, 4), QStringLiteral("Play"));
    // Setting through the hooks reaches the same device and has the same upper limit of 100.
    DVEXDeviceHooks().SetOutput(0, 140);
    EXPECT_EQ(Dev->Output(), 100);

    SetMessageBoxHook(&RecordDVexBox);
    DVexBoxes().clear();
    // A device number that does not exist gives an error message and the first device, not a null
    // pointer.
    EXPECT_EQ(DVex->GetDVEXDevive(3), Dev);
    SetMessageBoxHook(nullptr);
    EXPECT_EQ(DVexBoxes(),
              QStringList{QStringLiteral("GlobalMediaManager error: Illegal access to DVEXDevice No3")});
}

TEST_F(DVexManagerTest, StandbyDelayAndPlayPositionSteps) {
    // The delay is in milliseconds and is held between one second and one hour. The last pair
    // leaves 2000, which the countdown below starts from.
    for (const auto& [set, expected] :
         {std::pair{500, 1000}, std::pair{4000000, 3600000}, std::pair{2000, 2000}}) {
        DVex->SetAutoStandbyDelay(set);
        EXPECT_EQ(DVex->AutoStandbyDelay(), expected);
    }
    EXPECT_EQ(DVex->TestAutoStandbyOn(), QStringLiteral("Auto"));
    DVex->SetAutoStandbyEnabled(true);
    // 2 s left, shown with 900 ms added.
    EXPECT_EQ(DVex->TestAutoStandbyOn(), QStringLiteral("00:02"));
    // A due time of 0 has long passed, so the text changes from the countdown to the standby
    // state.
    DVex->NextTimeToEnableAutoStandby = 0;
    EXPECT_EQ(DVex->TestAutoStandbyOn(), QStringLiteral("Standby"));

    // The clamped delay outlives the manager in the global settings.
    DVex->SetAutoStandbyDelay(500);
    // Destroying the manager is what stores the settings, so they are read only after this.
    DVex.reset();
    EXPECT_EQ(
        GlobalSettings_ReadInteger(QStringLiteral("DVEX_Manager"), QStringLiteral("AutoStandbyDelay"), 0),
        1000);
    EXPECT_TRUE(
        GlobalSettings_ReadBool(QStringLiteral("DVEX_Manager"), QStringLiteral("AutoStandbyEnabled"), false));
    DVex = std::make_unique<TDVexManager>();
    EXPECT_EQ(DVex->AutoStandbyDelay(), 1000);
    // The manager stores this switch again when TearDown destroys it, so the global settings do
    // not keep auto standby on after this test.
    DVex->SetAutoStandbyEnabled(false);

    // The play position steps in the scheduler's 50 ms.
    for (const auto& [set, expected] :
         {std::pair{int64_t(1234567), int64_t(1000000)}, std::pair{int64_t(-5), int64_t(0)},
          std::pair{int64_t(1499999), int64_t(1000000)}}) {
        DVex->SetPlayPosition(set);
        EXPECT_EQ(DVex->PlayPosition(), expected) << set;
    }
}

// Standby starting takes an enabled projector's magazine to the standby
// slide, unless that is -1; standby already on or ending moves nothing, and
// a disabled projector is left alone.
TEST_F(DVexManagerTest, StandbyStartingSendsTheMagazineToTheStandbySlide) {
    struct Case {
        const char* Name;
        bool Enabled;
        int32_t StandbySlide;
        bool From, To;
        int32_t Expected;
    };
    for (const Case& k : {Case{"plain standby", true, -1, false, true, 12},
                          Case{"standby with 0-position", true, 0, false, true, 0},
                          Case{"another slide", true, 3, false, true, 3},
                          Case{"standby already on", true, 0, true, true, 12},
                          Case{"standby ends", true, 0, true, false, 12},
                          Case{"a disabled projector", false, 5, false, true, 12}}) {
        SCOPED_TRACE(k.Name);
        // The starting state is set before the slide, because switching standby on may itself move
        // the magazine.
        DVex->SetGlobalStandbyMode(k.From);
        // Enabled while the magazine is put on slide 12; the state the case asks for is set right
        // after.
        Dev->SetEnabled(true);
        Dev->SetSlideNr(12);
        Dev->SetEnabled(k.Enabled);
        DVex->SetStandbySlideNr(k.StandbySlide);
        // Placing the magazine raised update flags as well. They are cleared so that only the
        // switch of the standby mode can set one.
        Dev->NeedsUpdateOfParameter.fill(false);
        DVex->SetGlobalStandbyMode(k.To);
        EXPECT_EQ(DVex->GlobalStandbyMode(), k.To);
        EXPECT_EQ(Dev->SlideNr(), k.Expected);
        // A magazine that moves is sent its new slide.
        EXPECT_EQ(Dev->NeedsUpdateOfParameter[ppSlideNr], k.Expected != 12);
    }
    // Every number below -1 is brought to -1, the value for not moving.
    DVex->SetStandbySlideNr(-7);
    EXPECT_EQ(DVex->StandbySlideNr(), -1);
}

TEST_F(DVexManagerTest, TheManagerSettingsRoundTripThroughTheProjectAndTheRecord) {
    DVex->SetvDVEXAddressForDevNr(0, 5);
    DVex->SetNumBuffers(12);
    DVex->SaveValues(Writing());
    Reading();
    EXPECT_EQ(File.ReadInteger(QStringLiteral("DVEX_Manager"), QStringLiteral("NumBuffers"), -1), 12);
    EXPECT_EQ(File.ReadInteger(QStringLiteral("DVEX_Manager"), QStringLiteral("DVEXAddressForDevNr0"), -1),
              5);
    // No port was chosen for the block, and that is stored as 0.
    EXPECT_EQ(File.ReadInteger(QStringLiteral("DVEX_Manager"), QStringLiteral("COMNrForAddressBlock0"), -1),
              0);
    EXPECT_EQ(
        File.ReadInteger(QStringLiteral("DVEXDevices_Globals"), QStringLiteral("SavedNumberOfDevices"), -1),
        1);

    // More saved devices than the program has: only the existing one loads;
    // a missing buffer count gives 40.
    TSectionItemDatei& w = Writing();
    w.WriteInteger(QStringLiteral("DVEX_Manager"), QStringLiteral("DVEXAddressForDevNr0"), 9);
    w.WriteInteger(QStringLiteral("DVEXDevices_Globals"), QStringLiteral("SavedNumberOfDevices"), 5);
    w.WriteInteger(Dev->SectionName(), QStringLiteral("TraySize"), 120);
    // The file claims five devices and the manager has one. The sections of the others are
    // missing, and loading must get by with what exists.
    TDVexManager other;
    other.LoadValues(Reading());
    EXPECT_EQ(other.NumBuffers(), 40);
    EXPECT_EQ(other.GetvDVEXAddressForDevNr(0), 9);
    EXPECT_EQ(other.GetDVEXDevive(0)->TraySize(), 120);

    // The record is taken from the second manager and given to the first, which still has its own
    // address 5 and 12 buffers. Each value checked afterwards must have come over with the record.
    TDVEXManagerSettings r = other.GetSettingsRecord();
    EXPECT_EQ(r.DVEXDeviceSettings[0].TraySize, 120);
    r.DVEXDeviceSettings[0].Output = 60;
    r.vDVEXAddressForDevNr[0] = 3;
    r.NumBuffers = 500; // the scheduler's limit is 200
    r.GlobalStandbyMode = true;
    DVex->SetSettings(std::make_shared<const TDVEXManagerSettings>(r));
    const TDVEXManagerSettingsValue back = DVex->GetSettings();
    EXPECT_EQ(back->DVEXDeviceSettings[0].Output, 60);
    EXPECT_EQ(back->DVEXDeviceSettings[0].TraySize, 120);
    EXPECT_EQ(back->vDVEXAddressForDevNr[0], 3);
    EXPECT_EQ(back->NumBuffers, 200);
    EXPECT_TRUE(back->GlobalStandbyMode);
    // The way back from address to device must follow the address taken from the record.
    EXPECT_EQ(DVex->GetDevNrForVDVEXAddress(3), 0);
}

// A pseudo terminal takes the place of the serial port: whatever the manager wrote to the slave's
// path could be read at the master end.
TEST_F(DVexManagerTest, NothingReachesTheSerialPort) {
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    // The path has to be known before the port number is given to the address block.
    SetRS232DevicePathForComNr(9, QString::fromLocal8Bit(name));
    DVex->SetComNrForAddressBlock(0, 9);
    EXPECT_EQ(DVex->GetComNrForAddressBlock(0), 9);
    EXPECT_EQ(DVex->StringRS232NrForVDVEXAddress(0), QStringLiteral("COM9"));
    DVex->SetOutputDevicesEnabled(true);
    // The switch for the output devices stays off even when it is asked to go on, and the serial
    // manager of the block is off too.
    EXPECT_FALSE(DVex->OutputDevicesEnabled());
    EXPECT_FALSE(DVex->GetRS232Manager(0)->Enabled());

    Dev->SetEnabled(true);
    New<TDVEXLampCommand>(0);
    // From here on come the occasions for output: a new play position with a lamp command on the
    // track, the idle action, standby, the device scans and the focus.
    DVex->SetPlayPosition(20'000'000);
    DVex->IdleAction(nullptr, 0);
    DVex->SetGlobalStandbyMode(true);
    EXPECT_TRUE(DVex->ScanDeviceTypeForAllSelectedDevs());
    EXPECT_FALSE(DVex->ScanDeviceTypeForVDVexAddress(0));
    EXPECT_FALSE(DVex->SendOutFocusForwardToDevNr(0));
    // The slave end stays open until the poll is over, since its closing would be reported as a
    // hang-up even though only input is asked for. A result of 0 means that 50 ms passed without a
    // byte.
    pollfd p{master, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 50), 0) << "no byte was written";
    ::close(master);
    ::close(slave);
}

} // namespace marlith::test
