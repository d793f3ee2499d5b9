/*
 * Replaces the process-wide clock, client facts and value lookup that the interactivity code asks.
 * Each constructor registers its object and each destructor registers null, not whatever was set
 * before, so no two of one kind should exist at once. Tests steer them through public fields and
 * Add.
 */
#pragma once

// A settable live clock, a scripted show-network client and a device table
// for the interactivity tests; each installs itself while it exists.

#include "interactivity/ZRL_InteractivityManagementClasses.h"

#include <atomic>
#include <map>
#include <memory>
#include <utility>

namespace marlith::test {

class TInteractivityTestClock final : public TInteractivityClock {
public:
    TInteractivityTestClock() { SetInteractivityClock(this); }
    ~TInteractivityTestClock() override { SetInteractivityClock(nullptr); }
    int64_t LiveClockPosition() const override { return Now.load(); }
    // Atomic because worker threads advance and read it at the same time.
    std::atomic<int64_t> Now{0};
};

class TInteractivityTestClient final : public TInteractivityClientFacts {
public:
    TInteractivityTestClient() { SetInteractivityClientFacts(this); }
    ~TInteractivityTestClient() override { SetInteractivityClientFacts(nullptr); }
    bool IsConnectedAndInSlaveMode() const override { return Following; }
    int64_t ClientDelay() const override { return Delay; }
    // Plain fields, to be set before the calls that read them and not while other threads run.
    bool Following = false;
    int64_t Delay = 0;
};

class TInteractivityTestDevices final : public TInteractivityValueLookup {
public:
    TInteractivityTestDevices() { SetInteractivityValueLookup(this); }
    ~TInteractivityTestDevices() override { SetInteractivityValueLookup(nullptr); }
    TZRL_InteractivityValueClass& Add(TZRL_InteractivityValueClassType Type, int32_t Address) {
        auto& slot = FObjects[{Type, Address}];
        // Adding the same type and address again destroys the earlier object and leaves references
        // to it dangling. Other objects stay where they are.
        slot = std::make_unique<TZRL_InteractivityValueClass>(InteractivityValueClassTypeValueCount(Type), Address,
                                                              Type);
        return *slot;
    }
    TZRL_InteractivityValueClass* FindValueObject(TZRL_InteractivityValueClassType Type,
                                                  int32_t DestAddress) const override {
        auto it = FObjects.find({Type, DestAddress});
        // An unknown address gives null; otherwise the table keeps ownership.
        return it == FObjects.end() ? nullptr : it->second.get();
    }

private:
    std::map<std::pair<int32_t, int32_t>, std::unique_ptr<TZRL_InteractivityValueClass>> FObjects;
};

} // namespace marlith::test
