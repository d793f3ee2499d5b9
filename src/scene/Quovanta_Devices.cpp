/*
 * Builds the global, scene, mask-coordinate, modifier, light and fog devices in their starting
 * state, and gives each device class, the object device included, a static class record. A record
 * ties a class name to the base class's record and to a maker function, so a device can be created
 * from its class alone. The makers share one signature and drop or fill in whatever their
 * constructor doesn't share with it. The constructors hand address, custom settings and counter to
 * TCustom_Device and then set the status record, which later resets and per-frame updates change.
 */
#include "scene/Quovanta_Devices.h"
#include "model/project/ProjektSettings_GlobalDevice.h"

#include "interactivity/ZRL_InteractivityManagementClasses.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"
#include "render/objects/ZRL_ModifierImage.h"

namespace marlith {

namespace {

// The class records' makers, for code that makes a device from its class
// alone (without the manager's per-frame entries).
TCustom_Device* MakeGlobalDevice(int32_t, PDevice_CustomSettings S, std::atomic<int32_t>*, TDeviceSelectionChangedEvent) {
    // The address and counter are dropped because the constructor fixes the address at 0 and
    // passes the base no counter.
    return new TQuovanta_GlobalDevice(S);
}
TCustom_Device* MakeSceneDevice(int32_t A, PDevice_CustomSettings S, std::atomic<int32_t>* P, TDeviceSelectionChangedEvent) {
    return new TQuovanta_SceneDevice(A, S, P);
}
TCustom_Device* MakeObjectDevice(int32_t A, PDevice_CustomSettings S, std::atomic<int32_t>* P,
                             TDeviceSelectionChangedEvent E) {
    // P goes in as DevicePrepared and nullptr as ImagePrepared. Both parameters have the same
    // pointer type, so swapping them would still compile.
    return new TQuovanta_ObjectDevice(A, S, nullptr, P, std::move(E));
}
TCustom_Device* MakeMaskCoordsDevice(int32_t A, PDevice_CustomSettings S, std::atomic<int32_t>* P,
                                 TDeviceSelectionChangedEvent) {
    // Without a shared changed flag, StatusChanged() returns nullptr on a device made this way, so
    // a caller has to test it before use.
    return new TQuovanta_MaskCoordsDevice(A, S, P, nullptr);
}
TCustom_Device* MakeModifierDevice(int32_t A, PDevice_CustomSettings S, std::atomic<int32_t>* P,
                               TDeviceSelectionChangedEvent) {
    // With no shared flag, Changed() reads the device's own FOwnChanged instead.
    return new TQuovanta_ModifierDevice(A, S, P, nullptr);
}
TCustom_Device* MakeLightDevice(int32_t A, PDevice_CustomSettings S, std::atomic<int32_t>* P, TDeviceSelectionChangedEvent) {
    return new TQuovanta_LightDevice(A, S, P);
}
TCustom_Device* MakeFogDevice(int32_t A, PDevice_CustomSettings S, std::atomic<int32_t>* P, TDeviceSelectionChangedEvent) {
    return new TQuovanta_FogDevice(A, S, P);
}

} // namespace

// ClassInfo() returns the address of this one static object, so a device's class can be told by
// comparing pointers.
const TDeviceControlClassInfo TQuovanta_GlobalDevice::ClassInfoData{"TQuovanta_GlobalDevice",
                                                                    &TCustom_Device::ClassInfoData, &MakeGlobalDevice};
const TDeviceControlClassInfo TQuovanta_SceneDevice::ClassInfoData{"TQuovanta_SceneDevice",
                                                                   &TCustom_Device::ClassInfoData, &MakeSceneDevice};
const TDeviceControlClassInfo TQuovanta_ObjectDevice::ClassInfoData{"TQuovanta_ObjectDevice",
                                                                    &TCustom_Device::ClassInfoData, &MakeObjectDevice};
const TDeviceControlClassInfo TQuovanta_MaskCoordsDevice::ClassInfoData{
    "TQuovanta_MaskCoordsDevice", &TCustom_Device::ClassInfoData, &MakeMaskCoordsDevice};
const TDeviceControlClassInfo TQuovanta_ModifierDevice::ClassInfoData{"TQuovanta_ModifierDevice",
                                                                      &TCustom_Device::ClassInfoData, &MakeModifierDevice};
const TDeviceControlClassInfo TQuovanta_LightDevice::ClassInfoData{"TQuovanta_LightDevice",
                                                                   &TCustom_Device::ClassInfoData, &MakeLightDevice};
const TDeviceControlClassInfo TQuovanta_FogDevice::ClassInfoData{"TQuovanta_FogDevice", &TCustom_Device::ClassInfoData,
                                                                 &MakeFogDevice};

// Settings() dereferences FSettings without a test, so the object has to exist from construction
// on. It is the display-settings type, held through a pointer to TQuovanta_GlobalDeviceSettings.
TQuovanta_GlobalDevice::TQuovanta_GlobalDevice(PDevice_CustomSettings CustomSettings)
    : TCustom_Device(0, CustomSettings, nullptr, nullptr), Status(InitialGlobalDeviceStatus),
      FSettings(std::make_unique<TQuovanta_GlobalDeviceDisplaySettings>()) {}

// FCameraAtInitialStatus starts as true, which agrees with the initial record set here. A
// different starting camera would need that flag changed too.
TQuovanta_SceneDevice::TQuovanta_SceneDevice(int32_t AAddress, PDevice_CustomSettings CustomSettings,
                                             std::atomic<int32_t>* Prepared)
    : TCustom_Device(AAddress, CustomSettings, Prepared, nullptr), Status(MakeInitialCompleteSceneDeviceStatus()) {}

TQuovanta_MaskCoordsDevice::TQuovanta_MaskCoordsDevice(int32_t AAddress, PDevice_CustomSettings CustomSettings,
                                                       std::atomic<int32_t>* Prepared,
                                                       std::atomic<bool>* StatusChanged)
    : TCustom_Device(AAddress, CustomSettings, Prepared, nullptr), Status(MakeInitialMaskCoordsDeviceStatus()),
      FStatusChanged(StatusChanged) {
    // Takes the value count from the kind, so the two can't disagree. For address 12, the three
    // calls below give three separate inputs, all with address 12 and differing in kind.
    const auto input = [AAddress](TZRL_InteractivityValueClassType Type) {
        return std::make_unique<TZRL_InteractivityValueClass>(InteractivityValueClassTypeValueCount(Type), AAddress,
                                                              Type);
    };
    FInteractivityValue_Position = input(ivct_Mask_Position);
    FInteractivityValue_Rotation = input(ivct_Mask_Rotation);
    FInteractivityValue_Scaling = input(ivct_Mask_Scaling);
    SetNeedsDisplayDevState(true);
    SetNeedsDisplayDevSettings(true);
}

TQuovanta_ModifierDevice::TQuovanta_ModifierDevice(int32_t AAddress, PDevice_CustomSettings CustomSettings,
                                                   std::atomic<int32_t>* Prepared, std::atomic<bool>* StatusChanged)
    : TCustom_Device(AAddress, CustomSettings, Prepared, nullptr), FStatusChanged(StatusChanged) {
    // Status is a reference to CompleteStatus.S, so this assignment fills the complete record's S
    // part. Naming Status in the initializer list would bind the reference to something else
    // instead of copying values.
    Status = MakeInitialModifierDeviceStatus();
}

TQuovanta_LightDevice::TQuovanta_LightDevice(int32_t AAddress, PDevice_CustomSettings CustomSettings,
                                             std::atomic<int32_t>* Prepared)
    : TCustom_Device(AAddress, CustomSettings, Prepared, nullptr) {
    Status = MakeInitialLightDeviceStatus();
    // The matrix lies in CompleteStatus outside S, so the assignment to Status above doesn't set
    // it.
    D3DMatrixIdentity(CompleteStatus.Actual_LightWorlMatrix);
    // The first update resolves the mode (and the connection) even without
    // a mode command.
    NeedsUpdate_Device.store(true);
}

// Status is a plain member here, not a reference into a larger record as in the light and modifier
// devices, so the initializer list can fill it directly.
TQuovanta_FogDevice::TQuovanta_FogDevice(int32_t AAddress, PDevice_CustomSettings CustomSettings,
                                         std::atomic<int32_t>* Prepared)
    : TCustom_Device(AAddress, CustomSettings, Prepared, nullptr), Status(MakeInitialFogDeviceStatus()) {}

} // namespace marlith
