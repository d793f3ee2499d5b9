/*
 * Keeps the live side of a track address on top of a settings record that several devices can
 * share, and the process-wide registry of those devices. Access to a record goes through one
 * file-level lock, and changes raise flags in the record that ask for a redraw. A device that
 * finds its record unnamed becomes the master, enters the registry and is allowed to save and load
 * the values. A selection change runs from the device to the registry and then to the device's own
 * event. Each device keeps the registry pointer it finds at construction, so the registry has to
 * be created first.
 */
#include "model/commands/Custom_Device.h"

#include "core/Datei_SectionItem.h"
#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"

#include <algorithm>
#include <cstdlib>

namespace marlith {

namespace {

// The settings records are shared by the devices of one address and written
// from the user interface and the device threads: one lock guards them all.
std::mutex DeviceRecordLock;

std::mutex GlobalDeviceManagerLock;
TGlobalDevice_Manager* GlobalDeviceManagerInstance = nullptr;

std::mutex HaltLock;
std::function<void()> InstalledHalt;

const QString CustomDeviceUnitName = QStringLiteral("Custom_Device");

// The function is copied and called after the lock is released, because a halt that itself calls
// SetCustom_DeviceHalt would otherwise block on HaltLock, which is not recursive.
void HaltProgram() {
    std::function<void()> halt;
    {
        std::lock_guard lock(HaltLock);
        halt = InstalledHalt;
    }
    if (halt)
        halt();
    else
        std::exit(1);
}

TCustom_Device* CreateCustomDevice(int32_t AAddress, PDevice_CustomSettings CustomSettings,
                                   std::atomic<int32_t>* Counter, TDeviceSelectionChangedEvent OnSelectedChange) {
    return new TCustom_Device(AAddress, CustomSettings, Counter, std::move(OnSelectedChange));
}

} // namespace

const TDeviceControlClassInfo TCustom_Device::ClassInfoData{"TCustom_Device", nullptr, &CreateCustomDevice};

// Classes are compared by the address of their info object, not by name. A class counts as
// inheriting from itself, and a null Other gives false because the loop ends before a null pointer
// is compared.
bool TDeviceControlClassInfo::InheritsFrom(const TDeviceControlClassInfo* Other) const {
    for (const TDeviceControlClassInfo* c = this; c != nullptr; c = c->Parent)
        if (c == Other)
            return true;
    return false;
}

void SetCustom_DeviceHalt(std::function<void()> Halt) {
    std::lock_guard lock(HaltLock);
    InstalledHalt = std::move(Halt);
}

// ---- Device ----------------------------------------------------------------

TCustom_Device::TCustom_Device(int32_t AAddress, PDevice_CustomSettings CustomSettings,
                               std::atomic<int32_t>* AUpdate_Device_Prepared,
                               TDeviceSelectionChangedEvent OnSelectedChange)
    : EvSelectedChange(std::move(OnSelectedChange)),
      FGlobalDevice_Manager(GlobalDevice_Manager()),
      FCustomSettings(CustomSettings),
      FUpdate_Device_Prepared(AUpdate_Device_Prepared) {
    if (CustomSettings == nullptr) {
        GlobalLog(QStringLiteral("FATAL ERROR: Device created without pointer to settings-data -> EXIT"), true);
        HaltProgram();
        // A halt that returns (a test's) still must not leave a device
        // without its record.
        throw std::runtime_error("device without settings record");
    }
    {
        std::lock_guard lock(DeviceRecordLock);
        // An empty name is taken to mean that the record has no master yet. The first device at
        // address 3 finds it empty and becomes master; once the name is filled, a second device on
        // that record is only a sharer. The answer is fixed here for the device's lifetime.
        FIsCustomSettingsMaster = FCustomSettings->DevName.isEmpty();
        // A record that moves to another address drops its selection, which belonged to the former
        // address.
        if (FCustomSettings->FAddress != AAddress) {
            FCustomSettings->FAddress = AAddress;
            FCustomSettings->FSelected = false;
        }
        FCustomSettings->FNeedsDisplayDevState = true;
        FCustomSettings->FNeedsDisplayDevSettings = true;
    }
    // Registration waits until the record lock is released: FindFirstSelectedDeviceOfType takes
    // the list lock first and the record lock second, and the opposite order here could deadlock.
    if (FIsCustomSettingsMaster && FGlobalDevice_Manager != nullptr)
        FGlobalDevice_Manager->AddDevice(this);
}

// Sharers were never registered but are removed too, because a sharer can still be the selected
// device and that pointer has to be cleared.
TCustom_Device::~TCustom_Device() {
    if (FGlobalDevice_Manager != nullptr)
        FGlobalDevice_Manager->RemoveDevice(this);
}

int32_t TCustom_Device::Address() const {
    std::lock_guard lock(DeviceRecordLock);
    return FCustomSettings ? FCustomSettings->FAddress : 0;
}

QString TCustom_Device::DevName() const {
    std::lock_guard lock(DeviceRecordLock);
    return FCustomSettings ? FCustomSettings->DevName : QStringLiteral("DevName: Device settings Pointer = nil");
}

void TCustom_Device::SetDevName(const QString& Value) {
    std::lock_guard lock(DeviceRecordLock);
    FCustomSettings->DevName = Value;
    FCustomSettings->FNeedsDisplayDevSettings = true;
}

bool TCustom_Device::Enabled() const {
    std::lock_guard lock(DeviceRecordLock);
    return FCustomSettings ? FCustomSettings->Enabled : false;
}

void TCustom_Device::SetEnabled(bool Value) {
    std::lock_guard lock(DeviceRecordLock);
    FCustomSettings->Enabled = Value;
    FCustomSettings->FNeedsDisplayDevSettings = true;
    FCustomSettings->FNeedsDisplayDevState = true;
}

bool TCustom_Device::Selected() const {
    std::lock_guard lock(DeviceRecordLock);
    return FCustomSettings ? FCustomSettings->FSelected : false;
}

// The record lock is dropped before the manager and the event are called, because a handler that
// reads Selected or DevName takes the same non-recursive lock. Setting the value already held
// returns early without flags or event. The state lives in the record, so it changes for all
// devices sharing it.
void TCustom_Device::SetSelected(bool Value) {
    {
        std::lock_guard lock(DeviceRecordLock);
        if (FCustomSettings == nullptr || FCustomSettings->FSelected == Value)
            return;
        FCustomSettings->FSelected = Value;
        FCustomSettings->FNeedsDisplayDevSettings = true;
        FCustomSettings->FNeedsDisplayDevState = true;
    }
    if (FGlobalDevice_Manager != nullptr)
        FGlobalDevice_Manager->DeviceSelectionChanged(this, Value);
    if (EvSelectedChange)
        EvSelectedChange(this);
}

TDevice_CustomSettings TCustom_Device::CustomSettings() const {
    std::lock_guard lock(DeviceRecordLock);
    return *FCustomSettings;
}

void TCustom_Device::SetCustomSettings(const TDevice_CustomSettings& Value) {
    std::lock_guard lock(DeviceRecordLock);
    *FCustomSettings = Value;
    FCustomSettings->FNeedsDisplayDevState = true;
    FCustomSettings->FNeedsDisplayDevSettings = true;
}

bool TCustom_Device::NeedsDisplayDevState() const {
    std::lock_guard lock(DeviceRecordLock);
    return FCustomSettings->FNeedsDisplayDevState;
}

void TCustom_Device::SetNeedsDisplayDevState(bool Value) {
    std::lock_guard lock(DeviceRecordLock);
    FCustomSettings->FNeedsDisplayDevState = Value;
}

bool TCustom_Device::NeedsDisplayDevSettings() const {
    std::lock_guard lock(DeviceRecordLock);
    return FCustomSettings->FNeedsDisplayDevSettings;
}

void TCustom_Device::SetNeedsDisplayDevSettings(bool Value) {
    std::lock_guard lock(DeviceRecordLock);
    FCustomSettings->FNeedsDisplayDevSettings = Value;
}

bool TCustom_Device::NeedsDisplayTrack() const {
    std::lock_guard lock(DeviceRecordLock);
    return FCustomSettings->FNeedsDisplayTrack;
}

void TCustom_Device::SetNeedsDisplayTrack(bool Value) {
    std::lock_guard lock(DeviceRecordLock);
    FCustomSettings->FNeedsDisplayTrack = Value;
}

void TCustom_Device::Reset_NeedsDisplayStates() {
    std::lock_guard lock(DeviceRecordLock);
    FCustomSettings->FNeedsDisplayDevState = false;
    FCustomSettings->FNeedsDisplayDevSettings = false;
    FCustomSettings->FNeedsDisplayTrack = false;
}

// fetch_add returns the count before the increment. The first caller of a pass gets 0, and 0 + 1 >
// 1 is false, so it updates; the second gets 1, and 2 > 1 is true, so it skips. Two threads
// arriving together cannot both get the 0.
bool TCustom_Device::UpdateDeviceCalledForThisFrame() {
    if (FUpdate_Device_Prepared == nullptr)
        return false;
    return FUpdate_Device_Prepared->fetch_add(1) + 1 > 1;
}

bool TCustom_Device::Reset_StatusCalledForThisFrame() {
    if (FUpdate_Device_Prepared == nullptr)
        return false;
    return FUpdate_Device_Prepared->exchange(0) == 0;
}

// The class name comes from the virtual ClassInfo, so a kind that overrides that gets its own
// section; the base class at address 3 gives Custom_Device_3.
QString TCustom_Device::SectionName() const {
    return QString::fromLatin1(ClassInfo()->ClassName).mid(1) + QLatin1Char('_') + QString::number(Address());
}

void TCustom_Device::SaveValues(TSectionItemDatei& ProjektDatei) {
    if (!FIsCustomSettingsMaster)
        return;
    const QString section = SectionName();
    ProjektDatei.WriteString(section, QStringLiteral("Name"), DevName());
    ProjektDatei.WriteBoolean(section, QStringLiteral("Enabled"), Enabled());
}

// Values go through the setters, which do the locking and raise the display flags, and a derived
// SetEnabled takes part as well. Each setter locks separately, so another thread may briefly see
// the new name with the old enabled state.
void TCustom_Device::LoadValues(TSectionItemDatei& ProjektDatei) {
    if (!FIsCustomSettingsMaster)
        return;
    const QString section = SectionName();
    SetDevName(ProjektDatei.ReadString(section, QStringLiteral("Name"), DevName()));
    SetEnabled(ProjektDatei.ReadBoolean(section, QStringLiteral("Enabled"), Enabled(), INT32_MAX, INT32_MAX));
    SetNeedsDisplayDevSettings(true);
}

// ---- Global device manager -------------------------------------------------

TGlobalDevice_Manager::TGlobalDevice_Manager() : FCS_Actuals(std::make_unique<TZRLMutex>()) {}

TGlobalDevice_Manager::~TGlobalDevice_Manager() {
    std::lock_guard lock(CS_GlobalDeviceList);
    DeviceList.clear();
}

void TGlobalDevice_Manager::AddDevice(TCustom_Device* Device) {
    std::lock_guard lock(CS_GlobalDeviceList);
    DeviceList.push_back(Device);
}

void TGlobalDevice_Manager::RemoveDevice(TCustom_Device* Device) {
    {
        std::lock_guard lock(CS_GlobalDeviceList);
        DeviceList.erase(std::remove(DeviceList.begin(), DeviceList.end(), Device), DeviceList.end());
    }
    // A freed device is not the selected one any more.
    TCustom_Device* expected = Device;
    FActualSelectedDevice.compare_exchange_strong(expected, nullptr);
}

int32_t TGlobalDevice_Manager::DeviceCount() const {
    std::lock_guard lock(CS_GlobalDeviceList);
    return static_cast<int32_t>(DeviceList.size());
}

TCustom_Device* TGlobalDevice_Manager::Device(int32_t Index) const {
    std::lock_guard lock(CS_GlobalDeviceList);
    if (Index < 0 || Index >= static_cast<int32_t>(DeviceList.size()))
        return nullptr;
    return DeviceList[static_cast<size_t>(Index)];
}

TCustom_Device* TGlobalDevice_Manager::ActualSelectedDevice() const {
    return FActualSelectedDevice.load();
}

void TGlobalDevice_Manager::DeviceSelectionChanged(TCustom_Device* Device, bool Selected) {
    if (!Enter_CS_Actuals(100))
        return;
    if (Selected) {
        FActualSelectedDevice.store(Device);
    } else {
        // Clears the selection only if it is still this device: when A is selected, then B, a
        // later deselect of A finds B in place and leaves it.
        TCustom_Device* expected = Device;
        FActualSelectedDevice.compare_exchange_strong(expected, nullptr);
    }
    Leave_CS_Actuals();
}

// Returns the first match in order of registration; sharers are not in the list. The list lock
// stays held while Selected takes the record lock.
TCustom_Device* TGlobalDevice_Manager::FindFirstSelectedDeviceOfType(TCustom_DeviceClass aDeviceType) const {
    std::lock_guard lock(CS_GlobalDeviceList);
    for (TCustom_Device* d : DeviceList)
        if (d->ClassInfo()->InheritsFrom(aDeviceType) && d->Selected())
            return d;
    return nullptr;
}

void TGlobalDevice_Manager::Reset_Actuals(bool OnlyCommandrelated) {
    if (!Enter_CS_Actuals(1000))
        return;
    // The calls run on a copy so that the list lock is not held during virtual device code. The
    // actuals gate stays held for the whole loop, which keeps selection changes by other threads
    // out.
    std::vector<TCustom_Device*> devices;
    {
        std::lock_guard lock(CS_GlobalDeviceList);
        devices = DeviceList;
    }
    for (TCustom_Device* d : devices)
        d->Reset_Actuals(OnlyCommandrelated);
    Leave_CS_Actuals();
}

void TGlobalDevice_Manager::Reset_NeedsDisplayStates() {
    if (!Enter_CS_Actuals(1000))
        return;
    std::vector<TCustom_Device*> devices;
    {
        std::lock_guard lock(CS_GlobalDeviceList);
        devices = DeviceList;
    }
    for (TCustom_Device* d : devices)
        d->Reset_NeedsDisplayStates();
    Leave_CS_Actuals();
}

// A negative WaitTime counts as 0, though the log shows the value passed. Each true needs one
// matching Leave_CS_Actuals; after false the caller holds nothing and must not leave.
bool TGlobalDevice_Manager::Enter_CS_Actuals(int32_t WaitTime) {
    if (FCS_Actuals->Enter(std::max(WaitTime, 0)))
        return true;
    GlobalLog(QStringLiteral("TGlobalDevice_Manager: the actuals lock was not free within ") +
                  QString::number(WaitTime) + QStringLiteral("ms"),
              true);
    return false;
}

void TGlobalDevice_Manager::Leave_CS_Actuals() {
    FCS_Actuals->Leave();
}

// ---- Unit ------------------------------------------------------------------

TGlobalDevice_Manager* GlobalDevice_Manager() {
    std::lock_guard lock(GlobalDeviceManagerLock);
    return GlobalDeviceManagerInstance;
}

void Initialize_Custom_Device() {
    if (!StartupManager_Enter(CustomDeviceUnitName))
        return;
    std::lock_guard lock(GlobalDeviceManagerLock);
    if (GlobalDeviceManagerInstance == nullptr)
        GlobalDeviceManagerInstance = new TGlobalDevice_Manager();
}

// Devices must be destroyed before the manager is deleted here, since their destructors call
// RemoveDevice through the pointer kept at construction. The manager's list does not own them, so
// deleting it frees no device.
void Finalize_Custom_Device() {
    if (IsFirstInstance()) {
        std::lock_guard lock(GlobalDeviceManagerLock);
        delete GlobalDeviceManagerInstance;
        GlobalDeviceManagerInstance = nullptr;
    }
    StartupManager_Leave(CustomDeviceUnitName);
}

} // namespace marlith
