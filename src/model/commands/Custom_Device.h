#pragma once

// The output device base. A device does not own its settings: the manager of
// its kind keeps one record per address and hands each device a pointer to
// it; the devices of one address share the record.

#include "core/ZRL_Sync.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace marlith {

struct TDevice_CustomSettings {
    // The device's name as shown to the user.
    QString DevName;
    // The device produces output.
    bool Enabled = false;
    // The device is selected in the user interface.
    bool FSelected = false;
    // The track address the record belongs to.
    int32_t FAddress = 0;
    // The device's state or settings changed, or its track must be redrawn.
    bool FNeedsDisplayDevState = false;
    bool FNeedsDisplayDevSettings = false;
    bool FNeedsDisplayTrack = false;
};
using PDevice_CustomSettings = TDevice_CustomSettings*;

} // namespace marlith

// ---------------------------------------------------------------------------
// The output device base: the live side of one track address. Every pass a
// device computes from the commands under the play position what its output
// shows. What all devices share: the address, the enabled and selected state,
// the display flags that tell the user interface what to redraw, the shared
// per-frame update counter and the project-file section with name and
// enabled state.

namespace marlith {

class TCustom_Device;
class TGlobalDevice_Manager;
class TSectionItemDatei;

// Fired after the selection of a device changed.
using TDeviceSelectionChangedEvent = std::function<void(TCustom_Device* NewSelectedDevice)>;

// The class of a device kind: its name (the section name is derived from
// it), its parent class and its constructor.
struct TDeviceControlClassInfo {
    const char* ClassName;
    const TDeviceControlClassInfo* Parent;
    TCustom_Device* (*Create)(int32_t AAddress, PDevice_CustomSettings CustomSettings,
                              std::atomic<int32_t>* AUpdate_Device_Prepared,
                              TDeviceSelectionChangedEvent OnSelectedChange);
    // Whether this class is Other or derived from it.
    bool InheritsFrom(const TDeviceControlClassInfo* Other) const;
};
using TCustom_DeviceClass = const TDeviceControlClassInfo*;

class TCustom_Device {
public:
    static const TDeviceControlClassInfo ClassInfoData;

    // The record is shared with the other devices of the address and must
    // outlive the device. Without a record the program ends (logged).
    TCustom_Device(int32_t AAddress, PDevice_CustomSettings CustomSettings,
                   std::atomic<int32_t>* AUpdate_Device_Prepared, TDeviceSelectionChangedEvent OnSelectedChange);
    virtual ~TCustom_Device();
    TCustom_Device(const TCustom_Device&) = delete;
    TCustom_Device& operator=(const TCustom_Device&) = delete;

    virtual TCustom_DeviceClass ClassInfo() const { return &ClassInfoData; }

    virtual void SetEnabled(bool Value);
    virtual void SetSelected(bool Value);
    // The class name without its first letter, "_" and the address:
    // DMXDevice_3.
    virtual QString SectionName() const;
    // Forgets the values last produced (only those from commands when
    // OnlyCommandrelated), so the next pass sends everything again.
    virtual void Reset_Actuals(bool /*OnlyCommandrelated*/) {}
    // Name and enabled state in the device's section (settings masters only).
    virtual void SaveValues(TSectionItemDatei& ProjektDatei);
    virtual void LoadValues(TSectionItemDatei& ProjektDatei);

    int32_t Address() const;
    QString DevName() const;
    void SetDevName(const QString& Value);
    bool Enabled() const;
    bool Selected() const;
    TDevice_CustomSettings CustomSettings() const;
    void SetCustomSettings(const TDevice_CustomSettings& Value);
    bool NeedsDisplayDevState() const;
    void SetNeedsDisplayDevState(bool Value);
    bool NeedsDisplayDevSettings() const;
    void SetNeedsDisplayDevSettings(bool Value);
    bool NeedsDisplayTrack() const;
    void SetNeedsDisplayTrack(bool Value);
    void Reset_NeedsDisplayStates();
    bool IsCustomSettingsMaster() const { return FIsCustomSettingsMaster; }

    // Counts this device's update in the current pass: true when a device of
    // the address was updated already (the caller skips its update). False
    // without a counter.
    bool UpdateDeviceCalledForThisFrame();
    // Starts a new pass: true when nothing was updated since the last reset.
    // False without a counter.
    bool Reset_StatusCalledForThisFrame();
    std::atomic<int32_t>* Update_Device_Prepared() const { return FUpdate_Device_Prepared; }

    // Set by anybody who wants the device recomputed on the next pass.
    std::atomic<bool> NeedsUpdate_Device{false};
    std::atomic<bool> NeedsUpdate_Object{false};

protected:
    TDeviceSelectionChangedEvent EvSelectedChange;

private:
    TGlobalDevice_Manager* FGlobalDevice_Manager;
    PDevice_CustomSettings FCustomSettings;
    bool FIsCustomSettingsMaster = false;
    std::atomic<int32_t>* FUpdate_Device_Prepared;
};

// The one list of the show's devices (settings masters), the selected
// device and the reset of every device's actual values.
class TGlobalDevice_Manager {
public:
    TGlobalDevice_Manager();
    ~TGlobalDevice_Manager();

    void AddDevice(TCustom_Device* Device);
    // Also forgets the device as the selected one.
    void RemoveDevice(TCustom_Device* Device);
    int32_t DeviceCount() const;
    // nullptr outside 0 .. count − 1.
    TCustom_Device* Device(int32_t Index) const;
    TCustom_Device* ActualSelectedDevice() const;
    void DeviceSelectionChanged(TCustom_Device* Device, bool Selected);
    TCustom_Device* FindFirstSelectedDeviceOfType(TCustom_DeviceClass aDeviceType) const;
    void Reset_Actuals(bool OnlyCommandrelated);
    void Reset_NeedsDisplayStates();

    // The actuals gate: a real lock, entered within WaitTime ms (false and
    // logged after that). Re-entrant for the thread that holds it.
    bool Enter_CS_Actuals(int32_t WaitTime);
    void Leave_CS_Actuals();

private:
    mutable std::recursive_mutex CS_GlobalDeviceList;
    std::vector<TCustom_Device*> DeviceList;
    std::atomic<TCustom_Device*> FActualSelectedDevice{nullptr};
    std::unique_ptr<TZRLMutex> FCS_Actuals;
};

// The one global device manager between the unit's start-up and shutdown
// (first instance); nullptr otherwise.
TGlobalDevice_Manager* GlobalDevice_Manager();
void Initialize_Custom_Device();
void Finalize_Custom_Device();
// What ends the program when a device is made without its settings record
// (tests install one that throws). nullptr restores the default.
void SetCustom_DeviceHalt(std::function<void()> Halt);

// Settings objects that a device manager can activate and copy.
class TCustomDynamicSettingsClass {
public:
    virtual ~TCustomDynamicSettingsClass() = default;
    virtual void Activate() = 0;
    virtual void CopyDataFrom(const TCustomDynamicSettingsClass& Source) = 0;
};

} // namespace marlith
