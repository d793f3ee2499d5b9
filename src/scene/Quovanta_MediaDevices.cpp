/*
 * Wraps the scene manager's devices in small view objects that forward calls to them. The
 * constructor asks the manager for each address and kind and keeps one view for every device it
 * gets; the lookup methods then only index these tables. Calls that set an update flag or clear
 * the frame mark go straight to the device, whereas updates and resets are passed as a closure to
 * WhileFrameHeld, which runs them under the lock or skips them with a log line. The views keep
 * references and own no device, so the manager and its devices must outlive them.
 */
#include "scene/Quovanta_MediaDevices.h"

#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_Manager.h"

#include <QString>

namespace marlith {

namespace {

// Runs Change on the device of Address while the frame's device-list lock is
// held; without it in time nothing changes and the call is logged.
template <typename F>
void WhileFrameHeld(TQuovantaManager& Manager, const char* Kind, int32_t Address, const char* What, F&& Change) {
    // The hold is a local object, so it covers Change to its end and is given up on every way out.
    const TFrameUpdatesHold hold(Manager, QuovantaMediaDeviceHoldTimeout);
    if (!hold.Held()) {
        // A skipped call gives a line such as "TQuovantaManager:
        // FogDevice(Address[3]).Update_Device skipped: ...". The caller gets no result, so the log
        // is the only trace that the device was left unchanged.
        RendererLog(QStringLiteral("TQuovantaManager: ") + QLatin1String(Kind) + QStringLiteral("(Address[") +
                    QString::number(Address) + QStringLiteral("]).") + QLatin1String(What) +
                    QStringLiteral(" skipped: the frame did not let the devices go"));
        return;
    }
    Change();
}

// For a scene device this plain function wins over the template below, as overload resolution
// prefers a non-template on an equal match. Both have to stand above TDeviceView, whose body finds
// them by ordinary lookup.
void UpdateDeviceAt(TQuovanta_SceneDevice& Device, int64_t Position) {
    // Outside a frame no object is drawn with the scene: no free-camera
    // start to take over.
    (void)Device.Update_Device(Position, nullptr);
}

template <typename TDevice>
void UpdateDeviceAt(TDevice& Device, int64_t Position) {
    (void)Device.Update_Device(Position);
}

// A scene, mask-coordinate, light or fog device.
template <typename TDevice>
class TDeviceView final : public TMediaQuovantaDevice {
public:
    // Kind is kept as a bare pointer for the log text, so it must outlive the view; the
    // constructor of TQuovantaMediaDevices passes string literals.
    TDeviceView(TQuovantaManager& Manager, TDevice& Device, const char* Kind)
        : FManager(Manager), FDevice(Device), FKind(Kind) {}
    void ClearFrameStatusMark() override { (void)FDevice.Reset_StatusCalledForThisFrame(); }
    // A single atomic store needs no hold; the device looks at the flag in its next update.
    void SetNeedsUpdate_Object(bool Value) override { FDevice.NeedsUpdate_Object.store(Value); }
    void SetNeedsUpdate_Device(bool Value) override { FDevice.NeedsUpdate_Device.store(Value); }
    void Update_Device(int64_t Position) override {
        // Capturing by reference is sound because the closure runs before WhileFrameHeld returns
        // or not at all.
        WhileFrameHeld(FManager, FKind, FDevice.Address(), "Update_Device",
                       [&] { UpdateDeviceAt(FDevice, Position); });
    }

private:
    TQuovantaManager& FManager;
    TDevice& FDevice;
    const char* FKind;
};

class TModifierDeviceView final : public TMediaQuovantaModifierDevice {
public:
    TModifierDeviceView(TQuovantaManager& Manager, TQuovanta_ModifierDevice& Device)
        : FManager(Manager), FDevice(Device) {}
    void ClearFrameStatusMark() override { (void)FDevice.Reset_StatusCalledForThisFrame(); }
    void SetNeedsUpdate_Object(bool Value) override { FDevice.NeedsUpdate_Object.store(Value); }
    void SetNeedsUpdate_Device(bool Value) override { FDevice.NeedsUpdate_Device.store(Value); }
    void Update_Device(int64_t Position) override {
        Held("Update_Device", [&] { (void)FDevice.Update_Device(Position); });
    }
    void Update_ModifierImageFile(int64_t Position, bool Forced) override {
        // Forced becomes the device's Mode_CheckForAlreadyLoadedObjects. With true the device does
        // not clear NeedsUpdate_Object, so a request already pending is still there for the next
        // frame's pass. Fades are not run by this call, only by Update_Device.
        Held("Update_ModifierImageFile", [&] { (void)FDevice.Update_ModifierImageFile(Position, Forced); });
    }
    // Null when no load command was in force at the last update or the device's actual values were
    // reset since.
    TCustomCommand* ActualModifierLoadImageCommand() const override {
        return FDevice.Actual_ModifierLoadImageCommand();
    }

private:
    template <typename F>
    void Held(const char* What, F&& Change) {
        // Supplies the kind and address for the log, so each method names only its operation.
        WhileFrameHeld(FManager, "ModifierDevice", FDevice.Address(), What, std::forward<F>(Change));
    }
    TQuovantaManager& FManager;
    TQuovanta_ModifierDevice& FDevice;
};

class TObjectDeviceView final : public TMediaQuovantaObjectDevice {
public:
    TObjectDeviceView(TQuovantaManager& Manager, TQuovanta_ObjectDevice& Device)
        : FManager(Manager), FDevice(Device) {}
    void ClearFrameStatusMark() override { (void)FDevice.Reset_StatusCalledForThisFrame(); }
    void SetNeedsUpdate_Object(bool Value) override { FDevice.NeedsUpdate_Object.store(Value); }
    void SetNeedsUpdate_Device(bool Value) override { FDevice.NeedsUpdate_Device.store(Value); }
    void SetNeedsUpdate_SetParameters(bool Value) override { FDevice.NeedsUpdate_SetParameters.store(Value); }
    void SetNeedsUpdate_CompleteStatus(bool Value) override { FDevice.NeedsUpdate_CompleteStatus.store(Value); }
    void Reset_Status(bool Forced) override {
        // Resets take the hold like the updates do, since they overwrite the status that a frame
        // or the loader may be working with.
        Held("Reset_Status", [&] { FDevice.Reset_Status(Forced); });
    }
    // Everything the device produced goes, not only what came from its
    // commands.
    void Reset_Actuals() override {
        Held("Reset_Actuals", [&] { FDevice.Reset_Actuals(false); });
    }
    void Update_Object(int64_t Position) override {
        Held("Update_Object", [&] { (void)FDevice.Update_Object(Position); });
    }
    void Update_DeviceBasics(int64_t Position) override {
        Held("Update_DeviceBasics", [&] { (void)FDevice.Update_DeviceBasics(Position); });
    }
    void Update_Device(int64_t Position) override {
        Held("Update_Device", [&] { FDevice.Update_Device(Position); });
    }
    void Update_Image(int64_t Position, bool Forced) override {
        Held("Update_Image", [&] { (void)FDevice.Update_Image(Position, Forced); });
    }
    TCustomCommand* ActualLoadObjectCommand() const override { return FDevice.Actual_LoadObjectCommand(); }

private:
    template <typename F>
    void Held(const char* What, F&& Change) {
        WhileFrameHeld(FManager, "ObjectDevice", FDevice.Address(), What, std::forward<F>(Change));
    }
    TQuovantaManager& FManager;
    TQuovanta_ObjectDevice& FDevice;
};

bool Inside(int32_t Address) {
    // Tested while the number is still signed: -1 cast to size_t would become a huge index into
    // the arrays.
    return Address >= 0 && Address < TMediaQuovantaManager::DeviceCount;
}

} // namespace

// The manager's devices must exist by now, because the tables are filled only here. A getter that
// returns null leaves its slot empty, and the lookup for that address then returns nullptr just as
// it does for an address out of range.
TQuovantaMediaDevices::TQuovantaMediaDevices(TQuovantaManager& Manager) {
    for (int32_t i = 0; i < TMediaQuovantaManager::DeviceCount; ++i) {
        const size_t k = size_t(i);
        if (TQuovanta_ObjectDevice* d = Manager.GetQuovanta_ObjectDevice(i))
            FObject[k] = std::make_unique<TObjectDeviceView>(Manager, *d);
        if (TQuovanta_ModifierDevice* d = Manager.GetQuovanta_ModifierDevice(i))
            FModifier[k] = std::make_unique<TModifierDeviceView>(Manager, *d);
        if (TQuovanta_MaskCoordsDevice* d = Manager.GetQuovanta_MaskCoordsDevice(i))
            FMaskCoords[k] = std::make_unique<TDeviceView<TQuovanta_MaskCoordsDevice>>(Manager, *d, "MaskCoordsDevice");
        if (TQuovanta_SceneDevice* d = Manager.GetQuovanta_SceneDevice(i))
            FScene[k] = std::make_unique<TDeviceView<TQuovanta_SceneDevice>>(Manager, *d, "SceneDevice");
        if (TQuovanta_LightDevice* d = Manager.GetQuovanta_LightDevice(i))
            FLight[k] = std::make_unique<TDeviceView<TQuovanta_LightDevice>>(Manager, *d, "LightDevice");
        if (TQuovanta_FogDevice* d = Manager.GetQuovanta_FogDevice(i))
            FFog[k] = std::make_unique<TDeviceView<TQuovanta_FogDevice>>(Manager, *d, "FogDevice");
    }
}

// Destroys the views only; the devices behind them stay with the manager.
TQuovantaMediaDevices::~TQuovantaMediaDevices() = default;

TMediaQuovantaObjectDevice* TQuovantaMediaDevices::ObjectDevice(int32_t Address) const {
    return Inside(Address) ? FObject[size_t(Address)].get() : nullptr;
}

TMediaQuovantaModifierDevice* TQuovantaMediaDevices::ModifierDevice(int32_t Address) const {
    return Inside(Address) ? FModifier[size_t(Address)].get() : nullptr;
}

TMediaQuovantaDevice* TQuovantaMediaDevices::MaskCoordsDevice(int32_t Address) const {
    return Inside(Address) ? FMaskCoords[size_t(Address)].get() : nullptr;
}

TMediaQuovantaDevice* TQuovantaMediaDevices::SceneDevice(int32_t Address) const {
    return Inside(Address) ? FScene[size_t(Address)].get() : nullptr;
}

TMediaQuovantaDevice* TQuovantaMediaDevices::LightDevice(int32_t Address) const {
    return Inside(Address) ? FLight[size_t(Address)].get() : nullptr;
}

TMediaQuovantaDevice* TQuovantaMediaDevices::FogDevice(int32_t Address) const {
    return Inside(Address) ? FFog[size_t(Address)].get() : nullptr;
}

} // namespace marlith
