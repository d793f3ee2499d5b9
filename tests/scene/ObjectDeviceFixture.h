/*
 * Creates an object device the first time a test asks for its address and gives it callbacks that
 * read the fixture's members at the moment of each call, so a mask, light or scaling put in place
 * later is still found. A test adds commands with Fade or SetParameters and calls Refresh to bring
 * lists and positions up to date before it evaluates a device. The callbacks capture the fixture
 * itself, so TearDown drops the devices before the manager they ask for.
 */
#pragma once

// A test of object devices on real command lists of the model tests' fake
// project: devices made on demand at their addresses, which find each other,
// the lists, the mask-coordinate and light devices a test puts in place, the
// operator's world scaling the test sets and a live clock of its own.

#include "model/ModelFakes.h"
#include "model/clock/GlobalMedia_Manager_LiveClock.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "scene/Quovanta_CommandClassLists.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_SetParametersCommand.h"

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

namespace marlith::scenetest {

class TObjectDeviceFixture : public test::TModelTest {
protected:
    void SetUp() override {
        TModelTest::SetUp();
        RegisterCommandClasses();
        RegisterQuovantaCommandClasses();
    }
    void TearDown() override {
        for (auto& d : Objects)
            d.reset();
        Manager.reset();
        TModelTest::TearDown();
        // Puts the model tests' own class entries back, because RegisterQuovantaCommandClasses
        // replaced some for this test.
        RegisterCommandClasses();
    }

    // Address must lie in 0 to 299; the index is not checked here, unlike in the callbacks.
    TQuovanta_ObjectDevice& Object(int32_t Address) {
        auto& slot = Objects[size_t(Address)];
        if (!slot) {
            slot = std::make_unique<TQuovanta_ObjectDevice>(Address, &Settings[size_t(Address)], nullptr, nullptr,
                                                            nullptr);
            TQuovanta_ObjectDevice::TEnvironment environment;
            environment.CommandListManager = [this] { return Manager.get(); };
            // A neighbour that no test has requested yet comes back as nullptr instead of being
            // created.
            environment.ObjectDevice = [this](int32_t A) { return InRange(A) ? Objects[size_t(A)].get() : nullptr; };
            environment.MaskCoordsDevice = [this](int32_t A) { return InRange(A) ? Masks[size_t(A)].get() : nullptr; };
            environment.LightDevice = [this](int32_t A) { return InRange(A) ? Lights[size_t(A)] : nullptr; };
            environment.UserWorldScaling = [this] { return WorldScaling; };
            environment.LiveClockStream = [this] { return &Clock; };
            slot->SetEnvironment(std::move(environment));
        }
        return *slot;
    }
    void Refresh() {
        Manager->UpdateLists(true, true);
        Manager->ForceRecalcAllCommandPositions();
        Manager->UpdateLists(true, true);
    }
    // Values fill the indices from 0 upwards; indices past the list keep what a new command holds.
    template <class T> T* Fade(int32_t Address, int64_t Start, int64_t Dauer, std::initializer_list<float> Values) {
        T* c = Add<T>(Start, Dauer, Address);
        int32_t i = 0;
        for (float v : Values)
            c->SetValue(i++, v);
        return c;
    }
    TQuovantaObjectSetParametersCommand* SetParameters(int32_t Address,
                                                       const std::function<void(TZRL_SetParametersStatus&)>& Set,
                                                       int64_t Dauer = 10000000) {
        auto* c = Add<TQuovantaObjectSetParametersCommand>(0, Dauer, Address);
        Set(c->SetParametersStatus);
        return c;
    }
    static bool InRange(int32_t A) { return A >= 0 && A < 300; }

    std::optional<float> WorldScaling;
    // The time source returns 1000 on every call, so it does not advance by itself.
    TLiveClockStream Clock{0, TLiveClockTimeBase{[] { return int64_t(1000); }, 10000}};
    std::array<TDevice_CustomSettings, 300> Settings{};
    std::array<std::unique_ptr<TQuovanta_ObjectDevice>, 300> Objects;
    std::array<std::unique_ptr<TQuovanta_MaskCoordsDevice>, 300> Masks;
    // Plain pointers: the test that sets a light keeps ownership of it.
    std::array<TQuovanta_LightDevice*, 300> Lights{};
};

} // namespace marlith::scenetest
