#include "devices/DMX_Manager.h"

#include "core/Datei_SectionItem.h"
#include "core/Global_Log.h"
#include "core/MessageBox.h"
#include "devices/DMX_Commands.h"
#include "model/commands/CommandList_Manager.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/ShowModel_Interfaces.h"
#include "model/commands/SubTrack_FadeEvaluation.h"
#include "platform/os/ThreadUtils.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace marlith {

namespace dmxmgr {

std::atomic<TDMXManager*> FirstManager{nullptr};

TCustom_Device* CreateDMXDevice(int32_t AAddress, PDevice_CustomSettings CustomSettings,
                                std::atomic<int32_t>*, TDeviceSelectionChangedEvent OnSelectedChange) {
    return new TDMXDevice(AAddress, CustomSettings, std::move(OnSelectedChange));
}

} // namespace dmxmgr

using namespace dmxmgr;

const TDMXDeviceSettings& DefaultDMXDeviceSettings() {
    static const TDMXDeviceSettings settings{DMXDeviceClass_FADER, 1, false};
    return settings;
}

// ---------------------------------------------------------------------------
// TDMXDevice

const TDeviceControlClassInfo TDMXDevice::ClassInfoData{"TDMXDevice", &TCustom_Device::ClassInfoData,
                                                        &CreateDMXDevice};

TDMXDevice::TDMXDevice(int32_t AAddress, PDevice_CustomSettings CustomSettings,
                       TDeviceSelectionChangedEvent /*OnSelectedChange*/)
    : TCustom_Device(AAddress, CustomSettings, nullptr, {}), FAddress(AAddress),
      FSettings(DefaultDMXDeviceSettings()) {
    SetNeedsDisplayDevState(true);
    SetNeedsDisplayDevSettings(true);
}

TDMXDevice::TDMXDevice(int32_t AAddress, PDevice_CustomSettings CustomSettings)
    : TCustom_Device(AAddress, CustomSettings, nullptr, {}),
      FAddress(AAddress), FSettings{DMXDeviceClass_FADER, 0, false} {}

void TDMXDevice::InitializeAddress(int32_t Wert) {
    FAddress = Wert;
    SetNeedsDisplayDevState(true);
}

void TDMXDevice::SetEnabled(bool Value) {
    TCustom_Device::SetEnabled(Value);
    if (Value && DevName().isEmpty())
        SetDevName(QStringLiteral("DMX-device ") + QString::number(FAddress));
    SetNeedsDisplayDevSettings(true);
}

void TDMXDevice::SetDMXDeviceClass(TDMXDeviceClass Value) {
    if (Value == FSettings.DMXDeviceClass)
        return;
    FSettings.DMXDeviceClass = Value;
    SetNeedsDisplayDevSettings(true);
}

void TDMXDevice::SetSettings(const TDMXDeviceSettings& Value) {
    FSettings = Value;
    SetNeedsDisplayDevState(true);
    SetNeedsDisplayDevSettings(true);
}

void TDMXDevice::SetValue(int32_t Value) {
    if (FValue.exchange(Value) != Value)
        SetNeedsDisplayDevState(true);
}

void TDMXDevice::SaveValues(TSectionItemDatei& ProjektDatei) {
    TCustom_Device::SaveValues(ProjektDatei);
    const QString s = SectionName();
    const TDMXDeviceSettings& d = DefaultDMXDeviceSettings();
    if (FSettings.DMXDeviceClass != d.DMXDeviceClass)
        ProjektDatei.WriteInteger(s, QStringLiteral("DeviceClass"), FSettings.DMXDeviceClass);
    if (FSettings.ValueByteSize != 1)
        ProjektDatei.WriteInteger(s, QStringLiteral("ValueByteSize"), FSettings.ValueByteSize);
    if (FSettings.ValueSigned)
        ProjektDatei.WriteBoolean(s, QStringLiteral("ValueSigned"), FSettings.ValueSigned);
}

void TDMXDevice::LoadValues(TSectionItemDatei& ProjektDatei) {
    TCustom_Device::LoadValues(ProjektDatei);
    const QString s = SectionName();
    const int64_t kind = ProjektDatei.ReadInteger(s, QStringLiteral("DeviceClass"), FSettings.DMXDeviceClass);
    // Only the two kinds exist; anything else is a damaged file.
    SetDMXDeviceClass(kind == DMXDeviceClass_SWITCH ? DMXDeviceClass_SWITCH : DMXDeviceClass_FADER);
    // A value size is 1 to 4 bytes; 0 is what a new manager's devices hold.
    const int64_t size =
        ProjektDatei.ReadInteger(s, QStringLiteral("ValueByteSize"), FSettings.ValueByteSize);
    FSettings.ValueByteSize = uint8_t(std::clamp<int64_t>(size, 0, 4));
    FSettings.ValueSigned = ProjektDatei.ReadBoolean(s, QStringLiteral("ValueSigned"), FSettings.ValueSigned);
}

int32_t TDMXDevice::CalcValueAtPos(int64_t APosition, TCommandListmanager* Manager) {
    if (!Enabled()) {
        SetValue(0);
        return FValue.load();
    }
    if (!Manager)
        if (TGlobalMediaManager* media = GlobalMediaManager())
            Manager = media->CommandListManager();
    if (!Manager)
        return FValue.load();
    if (!Manager->Enter_CS_CommandListManager(false))
        return FValue.load();
    try {
        // Looked up, not made: the lock is shared, and a track without
        // commands has no list.
        TCommandList* list = Manager->GetCommandList(TDMXFadeValueCommand::Class(), FAddress, false);
        float value = float(FValue.load());
        const float defaults = 0.0f;
        bool changed = false;
        // Before the first command (or without any) the evaluation gives the
        // default 0; only a failed evaluation leaves the value as it was.
        CalcFadeValueFor_CustomSubTrackSetValueCommand(list, APosition, &value, &defaults, 1, &changed, nullptr,
                                                       nullptr, -1);
        const int32_t v = int32_t(std::lround(std::clamp(value, 0.0f, 255.0f)));
        if (v != FValue.load()) {
            SetValue(v);
            SetNeedsDisplayDevSettings(true);
        }
    } catch (const std::exception& e) {
        GlobalLog(QStringLiteral("TDMXDevice.CalcValueAtPos exception: ") + QString::fromUtf8(e.what()));
    }
    Manager->Leave_CS_CommandListManager(false);
    return FValue.load();
}

// ---------------------------------------------------------------------------
// TDMXSheduler

TDMXSheduler::TDMXSheduler(TDMXManager* AAssigned_DMXManager) : Assigned_DMXManager(AAssigned_DMXManager) {
    FThread = std::thread([this] { Execute(); });
}

TDMXSheduler::~TDMXSheduler() {
    Finished = true;
    {
        std::unique_lock g(Executing_CS);
        Execute_Finished_Event.wait(g, [this] { return FExecuteFinished; });
    }
    if (FThread.joinable())
        FThread.join();
}

bool TDMXSheduler::Execute_Finished() const {
    std::lock_guard g(Executing_CS);
    return FExecuteFinished;
}

void TDMXSheduler::Execute() {
    os::SetCurrentThreadName(QStringLiteral("KTR TDMXSheduler"));
    // The DMX output sends nothing: the work ends here.
    {
        std::lock_guard g(Executing_CS);
        FExecuteFinished = true;
    }
    Execute_Finished_Event.notify_all();
}

// ---------------------------------------------------------------------------
// TDMXManager

TDMXManager::TDMXManager() {
    for (int32_t i = 0; i < DMXDeviceCount; ++i) {
        FDMXDevice[size_t(i)] = std::make_unique<TDMXDevice>(i, &FDMXDeviceCustomSettings[size_t(i)]);
        FDMXDevice[size_t(i)]->InitializeAddress(i);
    }
    FRS232Manager = std::make_unique<TRS232Manager>(false);
    FRS232Manager->SetComNr(1);
    FRS232Manager->SetBaudRate(115200);
    FRS232Manager->SetStopBits(0);
    FRS232Manager->SetParityTyp(0);
    FDevTypeForVDMXAddress.fill(DMXDeviceClass_FADER);
    for (int32_t i = 0; i < DMXDeviceCount; ++i)
        FSettings.vDMXAddressForDevNr[size_t(i)] = i;
    RenumberVDMXAddresses(0);
    FShedulerThread = std::make_unique<TDMXSheduler>(this);
    TDMXManager* expected = nullptr;
    FirstManager.compare_exchange_strong(expected, this);
}

TDMXManager::~TDMXManager() {
    TDMXManager* self = this;
    FirstManager.compare_exchange_strong(self, nullptr);
    FShedulerThread.reset();
    for (auto& d : FDMXDevice)
        d.reset();
    FRS232Manager.reset();
}

TDMXManager* GlobalDMXManager() {
    if (TGlobalMediaManager* media = GlobalMediaManager())
        if (auto* m = dynamic_cast<TDMXManager*>(media->DMXManager()))
            return m;
    return FirstManager.load();
}

std::unique_ptr<TMediaOwnedManager> CreateDMXManager() {
    RegisterDMXCommandClasses();
    return std::make_unique<TDMXManager>();
}

TDMXDevice* TDMXManager::GetDMXDevive(int32_t Index) {
    if (Index < 0 || Index >= DMXDeviceCount) {
        KTRMessageBox(QStringLiteral("Illegal access to DMX-device no") + QString::number(Index),
                      QStringLiteral("DMX manager error"), MB_OK, DefaultMessageBoxTimeOutMS);
        Index = 0;
    }
    return FDMXDevice[size_t(Index)].get();
}

void TDMXManager::Finished_Initialization() {
    FShedulerThread->Resume();
}

void TDMXManager::SetOutputDevicesEnabled(bool Value) {
    // Enabling does nothing: no output is driven.
    if (!Value)
        DisableOutputDevices();
}

void TDMXManager::DisableOutputDevices() {
    if (FSettings.OutputDevicesEnabled) {
        FRS232Manager->SetEnabled(false);
        FSettings.OutputDevicesEnabled = false;
    }
}

void TDMXManager::SetCOMNr(int32_t Value) {
    if (Value != FRS232Manager->ComNr()) {
        FRS232Manager->SetEnabled(false);
        FRS232Manager->SetComNr(Value);
        FRS232Manager->SetEnabled(true);
    }
    FSettings.ComNr = FRS232Manager->ComNr();
}

void TDMXManager::RenumberVDMXAddresses(int32_t Keep) {
    std::array<int32_t, DMXVirtualAddressCount> used{};
    for (int32_t j = 0; j < DMXDeviceCount; ++j) {
        const int32_t a = FSettings.vDMXAddressForDevNr[size_t(j)];
        if (a >= 0 && a < DMXVirtualAddressCount)
            ++used[size_t(a)];
    }
    for (int32_t j = 0; j < DMXDeviceCount; ++j) {
        if (j == Keep)
            continue;
        const int32_t a = FSettings.vDMXAddressForDevNr[size_t(j)];
        if (a < 0 || a >= DMXVirtualAddressCount || used[size_t(a)] <= 1)
            continue;
        for (int32_t k = 0; k < DMXVirtualAddressCount - 1; ++k)
            if (used[size_t(k)] == 0) {
                --used[size_t(a)];
                FSettings.vDMXAddressForDevNr[size_t(j)] = k;
                ++used[size_t(k)];
                break;
            }
    }
    FDevNrForVDMXAddress.fill(-1);
    for (int32_t k = 0; k < DMXDeviceCount; ++k) {
        const int32_t a = FSettings.vDMXAddressForDevNr[size_t(k)];
        if (a >= 0 && a < DMXVirtualAddressCount)
            FDevNrForVDMXAddress[size_t(a)] = k;
    }
}

void TDMXManager::SetvDMXAddressForDevNr(int32_t DevNr, int32_t Wert) {
    if (DevNr < 0 || DevNr >= DMXDeviceCount || Wert < 0 || Wert >= DMXVirtualAddressCount)
        return;
    FSettings.vDMXAddressForDevNr[size_t(DevNr)] = Wert;
    FDMXDevice[size_t(DevNr)]->SetNeedsDisplayDevSettings(true);
    RenumberVDMXAddresses(DevNr);
}

int32_t TDMXManager::GetvDMXAddressForDevNr(int32_t DevNr) const {
    return DevNr >= 0 && DevNr < DMXDeviceCount ? FSettings.vDMXAddressForDevNr[size_t(DevNr)] : 0;
}

void TDMXManager::SetBlockAddressForAddressBlock(int32_t AddressBlock, int32_t Wert) {
    if (AddressBlock != 0)
        return;
    if (AddressBlock >= DMXAddressBlockCount)
        Wert = 0;
    FSettings.BlockAddressForAddressBlock[0] = Wert;
}

int32_t TDMXManager::GetBlockAddressForAddressBlock(int32_t AddressBlock) const {
    return AddressBlock == 0 ? FSettings.BlockAddressForAddressBlock[0] : 0;
}

int32_t TDMXManager::GetBlockAddressForDevNr(int32_t) const {
    return FSettings.BlockAddressForAddressBlock[0];
}

int32_t TDMXManager::GetDevNrForVDMXAddress(int32_t VDMXAddress) const {
    return VDMXAddress >= 0 && VDMXAddress < DMXVirtualAddressCount
               ? FDevNrForVDMXAddress[size_t(VDMXAddress)]
               : -1;
}

TDMXDeviceClass TDMXManager::GetDevTypeForVDMXAddress(int32_t VDMXAddress) const {
    return VDMXAddress >= 0 && VDMXAddress < DMXVirtualAddressCount
               ? FDevTypeForVDMXAddress[size_t(VDMXAddress)]
               : DMXDeviceClass_FADER;
}

TDMXDeviceClass TDMXManager::GetDevTypeForDevNr(int32_t DevNr) const {
    if (DevNr < 0 || DevNr >= DMXDeviceCount)
        return DMXDeviceClass_FADER;
    return GetDevTypeForVDMXAddress(FSettings.vDMXAddressForDevNr[size_t(DevNr)]);
}

QString TDMXManager::StringFromVDMXAddress(int32_t AValue) {
    const int32_t a = std::clamp(AValue, 0, DMXVirtualAddressCount - 1);
    return QChar(char16_t(65 + a / 100)) + QString::number(a % 100);
}

bool TDMXManager::vDMXAddressFromString(const QString& AString, int32_t& vDMXAddress) {
    QString s = AString.trimmed().toUpper();
    int64_t result = 0;
    if (!s.isEmpty() && s[0] >= QLatin1Char('A') && s[0] <= QLatin1Char('Z')) {
        result = int64_t(s[0].unicode() - 65) * 100;
        s.remove(0, 1);
    }
    bool ok = false;
    const int v = s.toInt(&ok);
    result = ok ? result + v : -1;
    if (result < 0 || result >= DMXVirtualAddressCount)
        return false;
    vDMXAddress = int32_t(result);
    return true;
}

QString TDMXManager::StringBlockAddressForVDMXAddress(int32_t) {
    return QStringLiteral("not finshed yet");
}

QString TDMXManager::GetInformations() const {
    const QLocale c = QLocale::c();
    const TDMXSheduler* s = FShedulerThread.get();
    return QStringLiteral("[") + QString::number(FSettings.OutputDevicesEnabled ? 1 : 0) +
           QStringLiteral("]") + QStringLiteral("  #") + QString::number(s->SheduleFrameNr.load()) +
           QStringLiteral("  FPS: ") + c.toString(double(s->SheduleAverageFPS.load()), 'f', 2) +
           QStringLiteral(" (") + c.toString(double(s->SheduleMinFPS.load()), 'f', 2) + QStringLiteral(")") +
           QStringLiteral("  Written: ") + QString::number(FBytesWritten) + QStringLiteral("  Readed(") +
           QString::number(FBytesReaded) + QStringLiteral("): ") + ReadBuffer.left(1001);
}

TDMXManagerSettings TDMXManager::GetSettingsRecord() {
    FSettings.ComNr = FRS232Manager->ComNr();
    for (int32_t i = 0; i < DMXDeviceCount; ++i) {
        FSettings.DMXDeviceSettings[size_t(i)] = FDMXDevice[size_t(i)]->Settings();
        FSettings.DMXDeviceCustomSettings[size_t(i)] = FDMXDevice[size_t(i)]->CustomSettings();
    }
    return FSettings;
}

void TDMXManager::SetSettingsRecord(const TDMXManagerSettings& Value) {
    if (FStatus.load() != msStopped)
        FStatus = msStopped;
    // The port takes the number (an open port reopens on it).
    FRS232Manager->SetComNr(Value.ComNr);
    FSettings.ComNr = FRS232Manager->ComNr();
    SetBlockAddressForAddressBlock(0, Value.BlockAddressForAddressBlock[0]);
    for (int32_t i = 0; i < DMXDeviceCount; ++i) {
        FDMXDevice[size_t(i)]->SetSettings(Value.DMXDeviceSettings[size_t(i)]);
        FSettings.DMXDeviceSettings[size_t(i)] = Value.DMXDeviceSettings[size_t(i)];
        // The reverse table has one entry per virtual address: an address
        // outside them keeps the device's address.
        const int32_t a = Value.vDMXAddressForDevNr[size_t(i)];
        if (a >= 0 && a < DMXVirtualAddressCount)
            FSettings.vDMXAddressForDevNr[size_t(i)] = a;
    }
    RenumberVDMXAddresses(0);
    SetOutputDevicesEnabled(Value.OutputDevicesEnabled);
}

TDMXManagerSettingsValue TDMXManager::GetSettings() const {
    return std::make_shared<const TDMXManagerSettings>(const_cast<TDMXManager*>(this)->GetSettingsRecord());
}

void TDMXManager::SetSettings(const TDMXManagerSettingsValue& Value) {
    if (Value)
        SetSettingsRecord(*Value);
}

void TDMXManager::SaveValues(TSectionItemDatei& ProjektDatei) {
    const QString manager = QStringLiteral("DMX_Manager");
    for (int32_t i = 0; i < DMXDeviceCount; ++i)
        ProjektDatei.WriteInteger(manager, QStringLiteral("DMXAddressForDevNr%1").arg(i),
                                  FSettings.vDMXAddressForDevNr[size_t(i)]);
    ProjektDatei.WriteInteger(manager, QStringLiteral("BlockAddressForAddressBlock%1").arg(0),
                              FSettings.BlockAddressForAddressBlock[0]);
    const QString globals = QStringLiteral("DMXDevices_Globals");
    ProjektDatei.WriteInteger(globals, QStringLiteral("COMNr"), FRS232Manager->ComNr());
    ProjektDatei.WriteInteger(globals, QStringLiteral("SavedNumberOfDevices"), DMXDeviceCount);
    for (auto& d : FDMXDevice)
        d->SaveValues(ProjektDatei);
}

bool TDMXManager::OpenPortWithFallback() {
    FRS232Manager->SetEnabled(true);
    for (int32_t n = 1; n <= 4 && !FRS232Manager->Enabled(); ++n)
        FRS232Manager->SetComNr(n), FRS232Manager->SetEnabled(true);
    return FRS232Manager->Enabled();
}

void TDMXManager::LoadValues(TSectionItemDatei& ProjektDatei) {
    const QString manager = QStringLiteral("DMX_Manager");
    for (int32_t i = 0; i < DMXDeviceCount; ++i)
        SetvDMXAddressForDevNr(
            i, int32_t(std::clamp<int64_t>(
                   ProjektDatei.ReadInteger(manager, QStringLiteral("DMXAddressForDevNr%1").arg(i), i),
                   INT32_MIN, INT32_MAX)));
    SetBlockAddressForAddressBlock(0, 0);
    const QString globals = QStringLiteral("DMXDevices_Globals");
    const int64_t comNr = ProjektDatei.ReadInteger(globals, QStringLiteral("COMNr"), FRS232Manager->ComNr());
    FRS232Manager->SetComNr(int32_t(std::clamp<int64_t>(comNr, 0, 255)));
    if (FRS232Manager->ComNr() > 0) {
        FRS232Manager->DisplayMessages = false;
        if (!OpenPortWithFallback()) {
            FRS232Manager->SetComNr(0);
            TGlobalMediaManager* media = GlobalMediaManager();
            const bool suppressed =
                (media && media->NoErrorMessageBoxes.load()) || ShowModelServices().NETClientIdentified();
            if (!suppressed)
                KTRMessageBox(QStringLiteral("No RS232-device found for DMX-output"),
                              QStringLiteral("DMX-manager warning"), MB_OK, DefaultMessageBoxTimeOutMS);
        }
        FRS232Manager->DisplayMessages = true;
    }
    FSettings.ComNr = FRS232Manager->ComNr();
    FSettings.OutputDevicesEnabled = FRS232Manager->Enabled();
    const int64_t saved =
        ProjektDatei.ReadInteger(globals, QStringLiteral("SavedNumberOfDevices"), DMXDeviceCount);
    const int32_t n = int32_t(std::clamp<int64_t>(saved, 0, DMXDeviceCount));
    for (int32_t i = 0; i < n; ++i)
        FDMXDevice[size_t(i)]->LoadValues(ProjektDatei);
}

} // namespace marlith
