/*
 * Drives TCustom_Device, directly and through a derived kind, against the global device manager.
 * The fixture creates that manager before each test and finalizes it afterwards; the devices are
 * locals of the test bodies, so they are gone before it is. Devices built on one settings record
 * share its state, and devices given one counter share the count of the frame. The tests follow
 * these links through selection, a save and reload, concurrent updates and a constructor that
 * fails.
 */
#include "model/commands/Custom_Device.h"

#include "core/CoreLogCapture.h"
#include "core/Datei_SectionItem.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace marlith {

namespace {

// A device kind of its own, derived from the base, for the class tests.
class TTestDMXDevice : public TCustom_Device {
public:
    static const TDeviceControlClassInfo ClassInfoData;
    using TCustom_Device::TCustom_Device;
    TCustom_DeviceClass ClassInfo() const override { return &ClassInfoData; }
    // Keeps the flag of each call, so a test can see that the manager's Reset_Actuals reached the
    // device and with which argument.
    void Reset_Actuals(bool OnlyCommandrelated) override { Resets.push_back(OnlyCommandrelated); }
    std::vector<bool> Resets;
};
// SectionName shows this name without its leading T, followed by the address: DMXDevice_3 for
// address 3.
const TDeviceControlClassInfo TTestDMXDevice::ClassInfoData{"TDMXDevice", &TCustom_Device::ClassInfoData, nullptr};

} // namespace

class CustomDevice : public ::testing::Test {
protected:
    void SetUp() override {
        Initialize_Custom_Device();
        ASSERT_NE(GlobalDevice_Manager(), nullptr);
    }
    void TearDown() override { Finalize_Custom_Device(); }
};

TEST_F(CustomDevice, RecordsMastersAndSelection) {
    TDevice_CustomSettings record;
    record.FAddress = 3;
    record.FSelected = true;
    // The events list lives outside this block because the callback of master refers to it.
    std::vector<TCustom_Device*> events;
    {
        TTestDMXDevice master(3, &record, nullptr, [&](TCustom_Device* d) { events.push_back(d); });
        // Same address: the selection stays; the empty name makes a master.
        EXPECT_TRUE(master.Selected());
        EXPECT_TRUE(master.IsCustomSettingsMaster());
        EXPECT_EQ(GlobalDevice_Manager()->DeviceCount(), 1);
        EXPECT_EQ(master.SectionName(), QStringLiteral("DMXDevice_3"));
        // Once the name is set, second, built on the same record, is no master and the device
        // count stays at 1.
        master.SetDevName(QStringLiteral("Haze"));

        TCustom_Device second(3, &record, nullptr, {});
        EXPECT_FALSE(second.IsCustomSettingsMaster());
        EXPECT_EQ(GlobalDevice_Manager()->DeviceCount(), 1);

        // Selecting what is selected changes nothing; deselecting another
        // device than the selected one leaves the selection.
        master.SetSelected(true);
        EXPECT_TRUE(events.empty());
        master.SetSelected(false);
        master.SetSelected(true);
        EXPECT_EQ(GlobalDevice_Manager()->ActualSelectedDevice(), &master);
        GlobalDevice_Manager()->DeviceSelectionChanged(&second, false);
        EXPECT_EQ(GlobalDevice_Manager()->ActualSelectedDevice(), &master);
        // One event for the deselection and one for the selection; the redundant SetSelected(true)
        // and the call for second added none.
        EXPECT_EQ(events.size(), 2u);
        // Asking for the base class also finds a device of a derived class.
        EXPECT_EQ(GlobalDevice_Manager()->FindFirstSelectedDeviceOfType(&TCustom_Device::ClassInfoData), &master);
        EXPECT_EQ(GlobalDevice_Manager()->Device(-1), nullptr);
        EXPECT_EQ(GlobalDevice_Manager()->Device(1), nullptr);
        GlobalDevice_Manager()->Reset_Actuals(true);
        EXPECT_EQ(master.Resets, std::vector<bool>{true});
    }
    // A freed device is neither listed nor selected.
    EXPECT_EQ(GlobalDevice_Manager()->DeviceCount(), 0);
    EXPECT_EQ(GlobalDevice_Manager()->ActualSelectedDevice(), nullptr);

    // Another address: re-addressed and deselected.
    TDevice_CustomSettings moved;
    moved.FAddress = 1;
    moved.FSelected = true;
    TCustom_Device d(0, &moved, nullptr, {});
    EXPECT_EQ(d.Address(), 0);
    EXPECT_FALSE(d.Selected());
    EXPECT_EQ(d.SectionName(), QStringLiteral("Custom_Device_0"));
}

TEST_F(CustomDevice, SectionKeepsNameAndEnabledState) {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("devices.mp"));
    TDevice_CustomSettings record;
    TTestDMXDevice device(2, &record, nullptr, {});
    device.SetDevName(QStringLiteral("Fog"));
    device.SetEnabled(true);
    {
        TSectionItemDatei f;
        f.SetDateiName(name);
        f.SetMode(pdmWriting);
        device.SaveValues(f);
        f.SetMode(pdmIdle);
        ASSERT_TRUE(f.LastSaveSucceeded());
    }
    device.SetDevName(QStringLiteral("changed"));
    device.SetEnabled(false);
    // Cleared after the setters, so that the flag checked at the end can only come from
    // LoadValues.
    device.Reset_NeedsDisplayStates();
    TSectionItemDatei f;
    f.SetDateiName(name);
    f.SetMode(pdmReading);
    device.LoadValues(f);
    f.SetMode(pdmIdle);
    EXPECT_EQ(device.DevName(), QStringLiteral("Fog"));
    EXPECT_TRUE(device.Enabled());
    EXPECT_TRUE(device.NeedsDisplayDevSettings());
}

TEST_F(CustomDevice, TheFrameCounterIsSharedAndAtomic) {
    TDevice_CustomSettings record;
    std::atomic<int32_t> counter{0};
    TCustom_Device a(5, &record, &counter, {});
    TCustom_Device b(5, &record, &counter, {});
    // Without a counter both calls answer false, whatever the other devices do.
    TCustom_Device none(5, &record, nullptr, {});
    EXPECT_FALSE(none.UpdateDeviceCalledForThisFrame());
    EXPECT_FALSE(none.Reset_StatusCalledForThisFrame());
    // The counter runs 0, then 1 after the update of a (first, so false), 2 after that of b
    // (true), and the reset by b returns it to 0.
    EXPECT_TRUE(a.Reset_StatusCalledForThisFrame()); // nothing updated yet
    EXPECT_FALSE(a.UpdateDeviceCalledForThisFrame());
    EXPECT_TRUE(b.UpdateDeviceCalledForThisFrame());
    EXPECT_FALSE(b.Reset_StatusCalledForThisFrame());

    std::atomic<int> first{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i)
                if (!a.UpdateDeviceCalledForThisFrame())
                    ++first;
        });
    for (auto& t : threads)
        t.join();
    // Starting from 0, 4 threads with 1000 calls each bring the counter to 4000, and exactly one
    // call finds it at 0.
    EXPECT_EQ(first.load(), 1);
    EXPECT_EQ(counter.load(), 4000);
}

TEST_F(CustomDevice, ADeviceWithoutRecordEndsTheProgram) {
    test::TLogCapture log;
    bool halted = false;
    // The hook stands in for ending the process, so the constructor goes on to throw and the test
    // can observe both.
    SetCustom_DeviceHalt([&] { halted = true; });
    EXPECT_THROW(TCustom_Device(1, nullptr, nullptr, {}), std::runtime_error);
    // Removed before the test ends, since the hook holds a reference to the local halted.
    SetCustom_DeviceHalt(nullptr);
    EXPECT_TRUE(halted);
    EXPECT_TRUE(log.Contains(QStringLiteral("FATAL ERROR: Device created without pointer to settings-data -> EXIT")));
}

} // namespace marlith
