#pragma once

// The DMX side of the device tracks: the DMX devices (kind, value size and
// the value their commands give at a play position), the manager that owns
// them with their virtual DMX addresses, the serial port of the DMX
// interface and the settings the project settings copy in and out, and the
// scheduler thread.
//
// No DMX data is sent: the scheduler's thread ends right after it starts,
// scene scheduling does nothing and enabling the output devices does
// nothing. The serial port is opened only by LoadValues and SetCOMNr and
// closed by DisableOutputDevices and SetCOMNr.

#include "core/Global_StartupManager.h"
#include "devices/RS232_Manager.h"
#include "model/commands/Custom_Device.h"
#include "model/clock/GlobalMedia_Manager_Interfaces.h"
#include "model/project/ProjektSettings.h"

#include <QString>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace marlith {

class TCommandListmanager;
class TSectionItemDatei;

inline constexpr int32_t DMXDeviceCount = 1;
inline constexpr int32_t DMXVirtualAddressCount = 100;
inline constexpr int32_t DMXAddressBlockCount = (DMXDeviceCount - 1) / 100 + 1;

enum TDMXDeviceClass : uint8_t { DMXDeviceClass_FADER = 0, DMXDeviceClass_SWITCH = 1 };

struct TDMXDeviceSettings {
    TDMXDeviceClass DMXDeviceClass = DMXDeviceClass_FADER;
    uint8_t ValueByteSize = 1;
    bool ValueSigned = false;
    bool operator==(const TDMXDeviceSettings&) const = default;
};
// FADER, 1, false.
const TDMXDeviceSettings& DefaultDMXDeviceSettings();

struct TDMXManagerSettings {
    std::array<TDevice_CustomSettings, DMXDeviceCount> DMXDeviceCustomSettings{};
    std::array<TDMXDeviceSettings, DMXDeviceCount> DMXDeviceSettings{};
    std::array<int32_t, DMXDeviceCount> vDMXAddressForDevNr{};
    std::array<int32_t, DMXAddressBlockCount> BlockAddressForAddressBlock{};
    int32_t NumBuffers = 0;
    bool OutputDevicesEnabled = false;
    int32_t ComNr = 0;
};

// The frame buffer of the manager; never filled, as nothing is sent.
struct TDMXBuffer {
    std::array<uint8_t, 120> Block{};
    int32_t Size = 0;
};

class TDMXDevice : public TCustom_Device {
public:
    static const TDeviceControlClassInfo ClassInfoData;

    // The device as the track classes make it: the default settings.
    TDMXDevice(int32_t AAddress, PDevice_CustomSettings CustomSettings,
               TDeviceSelectionChangedEvent OnSelectedChange);
    // The device as the manager makes it: zeroed settings.
    TDMXDevice(int32_t AAddress, PDevice_CustomSettings CustomSettings);
    TCustom_DeviceClass ClassInfo() const override { return &ClassInfoData; }

    void InitializeAddress(int32_t Wert);
    void SetEnabled(bool Value) override;
    void SaveValues(TSectionItemDatei& ProjektDatei) override;
    void LoadValues(TSectionItemDatei& ProjektDatei) override;

    // The value the device's commands give at APosition (0 while disabled
    // and before the first command); Manager nullptr: the media manager's
    // command lists.
    int32_t CalcValueAtPos(int64_t APosition, TCommandListmanager* Manager = nullptr);

    TDMXDeviceClass DMXDeviceClass() const { return FSettings.DMXDeviceClass; }
    void SetDMXDeviceClass(TDMXDeviceClass Value);
    int32_t ValueByteSize() const { return FSettings.ValueByteSize; }
    void SetValueByteSize(int32_t Value) { FSettings.ValueByteSize = uint8_t(Value); }
    bool ValueSigned() const { return FSettings.ValueSigned; }
    void SetValueSigned(bool Value) { FSettings.ValueSigned = Value; }
    TDMXDeviceSettings Settings() const { return FSettings; }
    void SetSettings(const TDMXDeviceSettings& Value);
    int32_t Value() const { return FValue.load(); }
    void SetValue(int32_t Value);
    int32_t IsActually_Value() const { return FIsActually_Value; }

private:
    int32_t FAddress = 0;
    TDMXDeviceSettings FSettings;
    std::atomic<int32_t> FValue{0};
    int32_t FIsActually_Value = 0;
};

class TDMXManager;

// The scheduler thread of the DMX output. Its work ends at once: the thread
// signals that it finished and returns, so the manager's destruction never
// waits for it. The statistics stay 0.
class TDMXSheduler {
public:
    explicit TDMXSheduler(TDMXManager* AAssigned_DMXManager);
    ~TDMXSheduler();
    TDMXSheduler(const TDMXSheduler&) = delete;
    TDMXSheduler& operator=(const TDMXSheduler&) = delete;

    // Resumes the thread (which has ended by then: nothing happens).
    void Resume() {}
    // Whether the thread body has ended.
    bool Execute_Finished() const;

    std::atomic<uint32_t> SheduleFrameNr{0};
    std::atomic<float> SheduleAverageFPS{0.0f};
    std::atomic<float> SheduleMinFPS{0.0f};
    std::atomic<float> SheduleMaxFPS{0.0f};

private:
    void Execute();

    TDMXManager* Assigned_DMXManager;
    mutable std::mutex Executing_CS;
    std::condition_variable Execute_Finished_Event;
    bool FExecuteFinished = false;
    std::atomic<bool> Finished{false};
    std::thread FThread;
};

class TDMXManager final : public TMediaOwnedManager, public TDMXManagerSettingsExchange {
public:
    TDMXManager();
    ~TDMXManager() override;

    TDMXDevice* GetDMXDevive(int32_t Index);
    void EnterCriticalSection_Complete() { CS_SheduleScene.lock(); }
    void LeaveCriticalSection_Complete() { CS_SheduleScene.unlock(); }
    // Resumes the scheduler thread.
    void Finished_Initialization();
    // Nothing is sent: both do nothing.
    void SheduleScene() {}
    void IdleAction(QObject* /*Sender*/, int64_t /*IdleTime*/) override {}

    TRS232Manager* RS232Manager() const { return FRS232Manager.get(); }
    TDMXSheduler* Sheduler() const { return FShedulerThread.get(); }
    TMediaStatus Status() const { return FStatus.load(); }
    void SetStatus(TMediaStatus Value) { FStatus = Value; }
    // Play position (100-ns units), only stored.
    int64_t PlayPosition() const { return FPlayPosition.load(); }
    void SetPlayPosition(int64_t Value) override { FPlayPosition = Value; }

    bool OutputDevicesEnabled() const { return FSettings.OutputDevicesEnabled; }
    // False runs DisableOutputDevices; true does nothing.
    void SetOutputDevicesEnabled(bool Value) override;
    // Closes the port when the output is enabled and clears the flag.
    void DisableOutputDevices();
    int32_t COMNr() const { return FSettings.ComNr; }
    // A new number closes the port, takes the number and opens the port.
    void SetCOMNr(int32_t Value);

    void SetvDMXAddressForDevNr(int32_t DevNr, int32_t Wert);
    int32_t GetvDMXAddressForDevNr(int32_t DevNr) const;
    void SetBlockAddressForAddressBlock(int32_t AddressBlock, int32_t Wert);
    int32_t GetBlockAddressForAddressBlock(int32_t AddressBlock) const;
    int32_t GetBlockAddressForDevNr(int32_t aDevNr) const;
    int32_t GetDevNrForVDMXAddress(int32_t VDMXAddress) const;
    TDMXDeviceClass GetDevTypeForVDMXAddress(int32_t VDMXAddress) const;
    TDMXDeviceClass GetDevTypeForDevNr(int32_t DevNr) const;
    static QString StringFromVDMXAddress(int32_t AValue);
    static bool vDMXAddressFromString(const QString& AString, int32_t& vDMXAddress);
    static QString StringBlockAddressForVDMXAddress(int32_t VDMXAddress);
    QString GetInformations() const;

    TDMXManagerSettings GetSettingsRecord();
    void SetSettingsRecord(const TDMXManagerSettings& Value);
    TDMXManagerSettingsValue GetSettings() const override;
    void SetSettings(const TDMXManagerSettingsValue& Value) override;
    void SaveValues(TSectionItemDatei& ProjektDatei) override;
    void LoadValues(TSectionItemDatei& ProjektDatei) override;

    int32_t BytesWritten() const { return FBytesWritten; }
    int32_t BytesReaded() const { return FBytesReaded; }

private:
    void RenumberVDMXAddresses(int32_t Keep);
    bool OpenPortWithFallback();

    std::array<TDevice_CustomSettings, DMXDeviceCount> FDMXDeviceCustomSettings{};
    std::array<std::unique_ptr<TDMXDevice>, DMXDeviceCount> FDMXDevice;
    std::unique_ptr<TRS232Manager> FRS232Manager;
    TDMXBuffer Buffer;
    TDMXManagerSettings FSettings;
    std::array<int32_t, DMXVirtualAddressCount> FDevNrForVDMXAddress{};
    std::array<TDMXDeviceClass, DMXVirtualAddressCount> FDevTypeForVDMXAddress{};
    std::mutex CS_SheduleScene;
    std::atomic<TMediaStatus> FStatus{msStopped};
    std::atomic<int64_t> FPlayPosition{0};
    int32_t FBytesWritten = 0;
    int32_t FBytesReaded = 0;
    QString ReadBuffer;
    std::unique_ptr<TDMXSheduler> FShedulerThread;
};

// The DMX manager of the media manager, else the first one alive; nullptr
// without any.
TDMXManager* GlobalDMXManager();

// Creates a DMX manager for a media manager's factory.
std::unique_ptr<TMediaOwnedManager> CreateDMXManager();

} // namespace marlith
