// The media manager drives its D-VEX and DMX managers: play position jumps
// reach both (the D-VEX manager on its send raster), the idle pass runs the
// D-VEX manager's idle action, activating a project's settings switches both
// managers' output off, and none of it writes to the serial ports.

#include "devices/DMX_Manager.h"
#include "devices/DVex_Manager.h"
#include "devices/RS232_Manager.h"
#include "core/Datei_SectionItem.h"
#include "model/MediaManagerFakes.h"
#include "model/ProjektFakes.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace marlith::test {

namespace mediadevicestest {

// Creates the program's real D-VEX and DMX managers and nothing else.
class TDeviceManagersFactory final : public TMediaManagerFactory {
public:
    std::unique_ptr<TMediaDVexManager> CreateDVexManager() override {
        auto dvex = std::make_unique<TDVexManager>();
        DVex = dvex.get();
        return dvex;
    }
    std::unique_ptr<TMediaOwnedManager> CreateDMXManager() override {
        auto dmx = std::make_unique<TDMXManager>();
        DMX = dmx.get();
        return dmx;
    }
    TDVexManager* DVex = nullptr;
    TDMXManager* DMX = nullptr;
};

} // namespace mediadevicestest
using namespace mediadevicestest;

class MediaDrivesDevices : public ::testing::Test {
protected:
    void SetUp() override {
        Flags = std::make_unique<TMediaFlagsScope>();
        ApplicationTerminating.store(false);
        ApplicationInactive.store(false);
        StartupFinished.store(true);
        SetMediaManagerHost(&Host);
        for (int i = 0; i < 2; ++i) {
            char name[256] = {};
            ASSERT_EQ(::openpty(&Master[i], &Slave[i], name, nullptr, nullptr), 0);
            SetRS232DevicePathForComNr(7 + i, QString::fromLocal8Bit(name));
        }
        TGlobalMediaManagerOptions options;
        options.Factory = &Factory;
        options.Clock = &MediaTestClock;
        options.StartWorkerThread = false;
        Manager = std::make_unique<TGlobalMediaManager>(true, options);
        ASSERT_NE(Factory.DVex, nullptr);
        ASSERT_NE(Factory.DMX, nullptr);
    }
    void TearDown() override {
        Manager.reset();
        SetMediaManagerHost(nullptr);
        for (int i = 0; i < 2; ++i) {
            SetRS232DevicePathForComNr(7 + i, QString());
            ::close(Master[i]);
            ::close(Slave[i]);
        }
        Flags.reset();
    }
    void IdlePass() { Manager->IdleAction(nullptr, MediaTestClock()); }
    bool SomethingWasWritten() {
        pollfd p[2] = {{Master[0], POLLIN, 0}, {Master[1], POLLIN, 0}};
        return ::poll(p, 2, 50) != 0;
    }

    std::unique_ptr<TMediaFlagsScope> Flags;
    TMediaFakeHost Host;
    TDeviceManagersFactory Factory;
    std::unique_ptr<TGlobalMediaManager> Manager;
    int Master[2] = {-1, -1};
    int Slave[2] = {-1, -1};
};

TEST_F(MediaDrivesDevices, JumpsReachBothManagersAndTheIdlePassSettlesTheDVexManager) {
    // The D-VEX port and the DMX port are open on pseudo terminals.
    Factory.DVex->SetComNrForAddressBlock(0, 7);
    Factory.DMX->SetCOMNr(8);
    ASSERT_TRUE(Factory.DMX->RS232Manager()->Enabled());

    struct TJump {
        int64_t Position;
        int64_t DVexPosition; // rounded down to the 50 ms send raster
        bool Settles;         // the raster position changed
    };
    const TJump jumps[] = {
        {50'000'000, 50'000'000, true},
        {12'345'678, 12'000'000, true},
        {12'400'000, 12'000'000, false},
        {499'999, 0, true},
        {7'500'000, 7'500'000, true},
    };
    for (const TJump& j : jumps) {
        SCOPED_TRACE(j.Position);
        Factory.DVex->SetStatus(msPaused);
        Manager->SetPlayPosition(j.Position);
        EXPECT_EQ(Factory.DMX->PlayPosition(), j.Position);
        EXPECT_EQ(Factory.DVex->PlayPosition(), j.DVexPosition);
        EXPECT_EQ(Factory.DVex->Status(), msPaused) << "the jump keeps the manager's status";
        IdlePass();
        EXPECT_EQ(Factory.DVex->Status(), j.Settles ? msStopped : msPaused)
            << "the idle pass handles only a new raster position";
    }

    // Without a new position the idle pass leaves the status alone.
    Factory.DVex->SetStatus(msPaused);
    IdlePass();
    EXPECT_EQ(Factory.DVex->Status(), msPaused);

    EXPECT_FALSE(SomethingWasWritten());
}

// A project's settings activated into a media manager with the real managers.
class MediaActivatesDevices : public TProjektTest {
protected:
    void SetUp() override {
        TProjektTest::SetUp();
        char name[256] = {};
        ASSERT_EQ(::openpty(&Master, &Slave, name, nullptr, nullptr), 0);
        SetRS232DevicePathForComNr(8, QString::fromLocal8Bit(name));
        SetGlobalMediaManager(nullptr);
        TGlobalMediaManagerOptions options;
        options.StartWorkerThread = false;
        options.Factory = &Factory;
        Media = std::make_unique<TGlobalMediaManager>(false, options);
        SetGlobalMediaManager(Media.get());
        ASSERT_NE(Factory.DMX, nullptr);
    }
    void TearDown() override {
        TProjektTest::TearDown();
        SetRS232DevicePathForComNr(8, QString());
        ::close(Master);
        ::close(Slave);
    }

    TDeviceManagersFactory Factory;
    int Master = -1;
    int Slave = -1;
};

TEST_F(MediaActivatesDevices, ActivatingAProjectsSettingsSwitchesTheOutputOffAndSendsNothing) {
    // The DMX output counts as enabled with its port open, as after loading
    // a project that names the port.
    TSectionItemDatei f;
    f.SetDateiName(Folder(QStringLiteral("dmx")) + QStringLiteral("/p.ini"));
    f.SetMode(pdmWriting);
    f.WriteInteger(QStringLiteral("DMXDevices_Globals"), QStringLiteral("COMNr"), 8);
    f.SetMode(pdmIdle);
    f.SetMode(pdmReading);
    Factory.DMX->LoadValues(f);
    ASSERT_TRUE(Factory.DMX->OutputDevicesEnabled());
    ASSERT_TRUE(Factory.DMX->RS232Manager()->Enabled());

    auto p = NewProjekt(QStringLiteral("/shows/Devices.mp"), Timeline);
    TProjektSettingsClass& s = *Timeline.FSettings;
    s.CopyFromGMM(false);
    EXPECT_TRUE(s.Activate(true));
    EXPECT_FALSE(Factory.DMX->OutputDevicesEnabled());
    EXPECT_FALSE(Factory.DMX->RS232Manager()->Enabled()) << "switching the output off closes the port";
    EXPECT_FALSE(Factory.DVex->OutputDevicesEnabled());
    pollfd poll{Master, POLLIN, 0};
    EXPECT_EQ(::poll(&poll, 1, 50), 0) << "no byte was written";
    Timeline.FProjekt = nullptr;
    Media->AssignMehrSpurControl(nullptr);
}

} // namespace marlith::test
