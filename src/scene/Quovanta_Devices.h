#pragma once

// The scene manager's devices: one global device and, per object address
// 0..299, a scene, object, mask-coordinate, modifier, light and fog device.
// All six devices of one address share the address's custom-settings entry
// of the manager. Each device holds its status record, starting from the
// renderer's initial record of its kind; the per-frame updates that fill the
// records from the commands under the play position come with each kind.

#include "model/commands/Custom_Device.h"
#include "model/project/ProjektSettings.h"
#include "render/devices/ZRL_Renderer_Types_DeviceStatus.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace marlith {

// The object device's settings (one value per address in the manager's
// settings record).
using TQuovanta_ObjectDeviceSettings = int32_t;

class TQuovanta_GlobalDevice final : public TCustom_Device {
public:
    static const TDeviceControlClassInfo ClassInfoData;
    explicit TQuovanta_GlobalDevice(PDevice_CustomSettings CustomSettings);
    TCustom_DeviceClass ClassInfo() const override { return &ClassInfoData; }

    TQuovanta_CompleteGlobalDeviceStatus Status;
    // The device's settings object (owned).
    TQuovanta_GlobalDeviceSettings& Settings() { return *FSettings; }
    // Applies the settings object to the device.
    void Activate() {}

private:
    std::unique_ptr<TQuovanta_GlobalDeviceSettings> FSettings;
};

class TQuovanta_SceneDevice final : public TCustom_Device {
public:
    static const TDeviceControlClassInfo ClassInfoData;
    TQuovanta_SceneDevice(int32_t AAddress, PDevice_CustomSettings CustomSettings, std::atomic<int32_t>* Prepared);
    TCustom_DeviceClass ClassInfo() const override { return &ClassInfoData; }
    TQuovanta_CompleteSceneDeviceStatus Status;
};

class TQuovanta_ObjectDevice final : public TCustom_Device {
public:
    static const TDeviceControlClassInfo ClassInfoData;
    TQuovanta_ObjectDevice(int32_t AAddress, PDevice_CustomSettings CustomSettings, std::atomic<int32_t>* ImagePrepared,
                           std::atomic<int32_t>* DevicePrepared, TDeviceSelectionChangedEvent OnSelectedChange);
    TCustom_DeviceClass ClassInfo() const override { return &ClassInfoData; }

    TQuovanta_ObjectDeviceSettings Settings() const { return FSettings; }
    void SetSettings(TQuovanta_ObjectDeviceSettings Value) { FSettings = Value; }

    TQuovanta_CompleteObjectDeviceStatus Status;
    std::atomic<int32_t>* Update_Image_Prepared() const { return FImagePrepared; }

private:
    TQuovanta_ObjectDeviceSettings FSettings = 0;
    std::atomic<int32_t>* FImagePrepared;
};

class TQuovanta_MaskCoordsDevice final : public TCustom_Device {
public:
    static const TDeviceControlClassInfo ClassInfoData;
    TQuovanta_MaskCoordsDevice(int32_t AAddress, PDevice_CustomSettings CustomSettings, std::atomic<int32_t>* Prepared,
                               std::atomic<bool>* StatusChanged);
    TCustom_DeviceClass ClassInfo() const override { return &ClassInfoData; }
    TQuovanta_MaskCoordsDeviceStatus Status;
    std::atomic<bool>* StatusChanged() const { return FStatusChanged; }

private:
    std::atomic<bool>* FStatusChanged;
};

class TQuovanta_ModifierDevice final : public TCustom_Device {
public:
    static const TDeviceControlClassInfo ClassInfoData;
    TQuovanta_ModifierDevice(int32_t AAddress, PDevice_CustomSettings CustomSettings, std::atomic<int32_t>* Prepared,
                             std::atomic<bool>* StatusChanged);
    TCustom_DeviceClass ClassInfo() const override { return &ClassInfoData; }
    // The complete record the image objects read; Status is its S.
    TQuovanta_CompleteModifierDeviceStatus CompleteStatus;
    TQuovanta_ModifierDeviceStatus& Status = CompleteStatus.S;
    std::atomic<bool>* StatusChanged() const { return FStatusChanged; }

private:
    std::atomic<bool>* FStatusChanged;
};

class TQuovanta_LightDevice final : public TCustom_Device {
public:
    static const TDeviceControlClassInfo ClassInfoData;
    TQuovanta_LightDevice(int32_t AAddress, PDevice_CustomSettings CustomSettings, std::atomic<int32_t>* Prepared);
    TCustom_DeviceClass ClassInfo() const override { return &ClassInfoData; }
    // The complete record the image objects read (and store the light's
    // actual position, direction and world matrix in); Status is its S.
    TQuovanta_CompleteLightDeviceStatus CompleteStatus;
    TQuovanta_LightDeviceStatus& Status = CompleteStatus.S;
};

class TQuovanta_FogDevice final : public TCustom_Device {
public:
    static const TDeviceControlClassInfo ClassInfoData;
    TQuovanta_FogDevice(int32_t AAddress, PDevice_CustomSettings CustomSettings, std::atomic<int32_t>* Prepared);
    TCustom_DeviceClass ClassInfo() const override { return &ClassInfoData; }
    TQuovanta_FogDeviceStatus Status;
};

} // namespace marlith
