/*
 * Declares the manager together with the record through which its settings travel. The manager
 * implements three interfaces, so that the media manager and the project settings can drive it
 * without knowing the class. FSettings is the shared state behind most getters, while the devices
 * and the scheduler keep their own values, which are copied into it. All device commands end in
 * SendOutDeviceCommand, whose answer they pass on.
 */
#pragma once

// The D-VEX manager: owns the D-VEX devices, their virtual bus addresses, the
// serial port of the address block, the output scheduler and the standby
// timing, and exchanges all of it with the project settings as one record.
//
// Nothing is sent to the devices: the scans, downloads and the output
// procedures do nothing or answer false, and enabling the output devices
// only reports success.

#include "core/Global_StartupManager.h"
#include "devices/DVex_Device.h"
#include "devices/Output_Sheduler.h"
#include "devices/RS232_Manager.h"
#include "model/clock/GlobalMedia_Manager_Interfaces.h"
#include "model/project/ProjektSettings.h"

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace marlith {

class TSectionItemDatei;

// One block covers 16 devices: 1 to 16 devices give 1 block, and 17 would give 2. Being constexpr,
// it can size the arrays below.
inline constexpr int32_t DVexManager_AddressBlockCount() {
    return (DVEXDeviceCount - 1) / 16 + 1;
}
inline constexpr int32_t DVEXAddressBlockCount = DVexManager_AddressBlockCount();

// Used both as the manager's working copy and as the record handed out and taken in. The device
// parts are current only after GetSettingsRecord has refreshed them.
struct TDVEXManagerSettings {
    std::array<TDevice_CustomSettings, DVEXDeviceCount> DVEXDeviceCustomSettings{};
    std::array<TDVEXDeviceSettings, DVEXDeviceCount> DVEXDeviceSettings{};
    // Indexed by device number; after a reorganization the entries lie in 0..31.
    std::array<int32_t, DVEXDeviceCount> vDVEXAddressForDevNr{};
    std::array<int32_t, DVEXAddressBlockCount> ComNrForAddressBlock{};
    int32_t NumBuffers = 0;
    int32_t AutoScanDelay = 0;
    // In milliseconds; SetAutoStandbyDelay keeps it in 1000..3600000.
    int32_t AutoStandbyDelay = 0;
    bool GlobalStandbyMode = false;
    bool AutoStandbyEnabled = false;
    bool OutputDevicesEnabled = false;
};

// A projector's status answer (never requested here: all zero).
struct TDVexInfos_StatusRequest {
    bool srSystemReturn_OK = false;
    TDVEXDevTyp srDeviceType = Generic_Projector;
    QString srVersionStr;
    uint8_t srPowerFrequency = 0;
    bool srDeviceOFF = false, srAutoFocus = false, srAutoZero = false, srLowLamp = false;
    uint8_t srTraySize = 0, srActiveLamp = 0;
    bool srStandby = false, srHighLight = false, srGetTrayPosition_OK = false, srSlideInGate = false;
    int32_t srTrayPosition = 0;
    bool srTransportDuration_OK = false;
    int32_t srTransportDuration = 0;
    bool srGetKeys_OK = false;
    uint8_t srTimerwheelPos = 0;
    bool srGetSystemStatus_OK = false, srLamp1OK = false, srLamp2OK = false, srBusy = false,
         srZeroPos = false, srSlideLiftMotorError = false, srTrayTransportMotorError = false,
         srCommandError = false, srOverrunError = false, srBufferOverflowError = false,
         srFramingError = false, srGetSystemReport_OK = false;
    int32_t srConfiguration = 0, srSlideLiftCycles = 0;
};

class TDVexManager final : public TCustomDVexManager,
                           public TMediaDVexManager,
                           public TDVEXManagerSettingsExchange {
public:
    TDVexManager();
    ~TDVexManager() override;
    // Copying is ruled out because the devices, the port and scheduler callbacks and the hooks all
    // refer to this very object.
    TDVexManager(const TDVexManager&) = delete;
    TDVexManager& operator=(const TDVexManager&) = delete;

    // TMediaDVexManager
    void SetOnEmergencyStop(std::function<void()> Handler) override { FOnEmergencyStop = std::move(Handler); }
    int32_t DeviceCount() const override { return DVEXDeviceCount; }
    int32_t GetvDVEXAddressForDevNr(int32_t DevNr) const override;
    bool SetvDVEXAddressForDevNr(int32_t DevNr, int32_t Value) override;

    // Devices and addresses.
    TDVEXDevice* GetDVEXDevive(int32_t DevNr);
    int32_t GetDevNrForVDVEXAddress(int32_t Address) const;
    TDVEXDevTyp GetDevTypeForVDVEXAddress(int32_t Address) const;
    TDVEXDevTyp GetDevTypeForDevNr(int32_t DevNr) const;
    // Keeps the type a scan found at an address (0..31; others are ignored).
    void SetDevTypeForVDVEXAddress(int32_t Address, TDVEXDevTyp Type);
    static QString StringFromVDVexAddress(int32_t Address) {
        return marlith::StringFromVDVexAddress(Address);
    }
    static bool vDVexAddressFromString(const QString& Text, int32_t& Address);
    // Partner is valid only when the answer is true.
    bool GetDevNrForMasterOrSlaveForDev(int32_t DevNr, int32_t& Partner) const;
    bool DevsAreOfCompatibleType(int32_t DevNr1, int32_t DevNr2) const;
    void AllDevicesNeedsToUpdateEveryUsedParameter();
    bool Reset_ScanningInfos();

    // Serial ports.
    TRS232Manager* GetRS232Manager(int32_t Block) const;
    void SetComNrForAddressBlock(int32_t Block, int32_t ComNr);
    int32_t GetComNrForAddressBlock(int32_t Block) const;
    int32_t GetComNrForDevNr(int32_t DevNr) const;
    bool GetComNrEnabledForDevNr(int32_t DevNr) const;
    bool OutputEnabledForDevNr(int32_t DevNr) const;
    QString StringRS232NrForVDVEXAddress(int32_t Address) const;
    bool TestIfSomethingWasReceivedOnCOM();

    // Output, standby and status.
    TOutputSheduler* OutputSheduler() const { return FOutputSheduler.get(); }
    int64_t PlayPosition() const { return FPlayPosition; }
    void SetPlayPosition(int64_t Value) override;
    TMediaStatus Status() const { return FStatus; }
    // Only stores the value; neither the scheduler nor the devices are told.
    void SetStatus(TMediaStatus Value) { FStatus = Value; }
    bool OutputDevicesEnabled() const { return FSettings.OutputDevicesEnabled; }
    void SetOutputDevicesEnabled(bool Value) override;
    int64_t SendeRaster() const { return FSendeRaster; }
    int32_t NumBuffers() const { return FSettings.NumBuffers; }
    void SetNumBuffers(int32_t Value);
    bool GlobalStandbyMode() const { return FSettings.GlobalStandbyMode; }
    // Switching standby on takes every enabled device's magazine to
    // StandbySlideNr; -1 leaves the magazines where they are.
    void SetGlobalStandbyMode(bool Value);
    int32_t StandbySlideNr() const { return FStandbySlideNr; }
    // Maps every negative value to -1, the one mark for leaving the magazines alone.
    void SetStandbySlideNr(int32_t Value) { FStandbySlideNr = Value < 0 ? -1 : Value; }
    int32_t AutoStandbyDelay() const { return FSettings.AutoStandbyDelay; }
    void SetAutoStandbyDelay(int32_t Value);
    bool AutoStandbyEnabled() const { return FSettings.AutoStandbyEnabled; }
    void SetAutoStandbyEnabled(bool Value);
    // Despite its look of a plain query, it may move the standby deadline and update the devices.
    QString TestAutoStandbyOn();
    int32_t Errors() const { return FOutputSheduler->Errors(); }
    int32_t PreparedBuffers() const { return FOutputSheduler->PreparedBuffers(); }
    int32_t MinPreparedBuffers() const { return FOutputSheduler->MinPreparedBuffers(); }
    int32_t OutputDelay() const { return FOutputSheduler->OutputDelay(); }
    int32_t MaxOutputDelay() const { return FOutputSheduler->MaxOutputDelay(); }
    QString GetInformations() const;
    void IdleAction(QObject* Sender, int64_t IdleTime) override;

    // Refreshes the working copy from the devices first, so it is not const.
    TDVEXManagerSettings GetSettingsRecord();
    void SetSettingsRecord(const TDVEXManagerSettings& Value);
    TDVEXManagerSettingsValue GetSettings() const override;
    void SetSettings(const TDVEXManagerSettingsValue& Value) override;
    void SaveValues(TSectionItemDatei& ProjektDatei) override;
    void LoadValues(TSectionItemDatei& ProjektDatei) override;

    // What would send to the devices: nothing is sent in this program.
    void ActualizeDevices(bool /*AllParameters*/) {}
    void FillNextBuffer(int32_t /*EventNr*/, int32_t /*BufferNr*/) {}
    void DirectChangeDVEXDeviceParameter(int32_t /*DevNr*/, TDVEXParameter /*Parameter*/, int32_t /*Value*/) {
    }
    // Starts no scan; the answer merely says that the status is not msPlaying.
    bool ScanDeviceTypeForAllSelectedDevs() { return FStatus != msPlaying; }
    bool ScanDeviceTypeForVDVexAddress(int32_t /*Address*/) { return false; }
    bool DownloadTransportDurationToDevNr(int32_t /*DevNr*/) { return false; }
    bool DownloadAdapterSoftwareToKTRDVLaneAdapter(int32_t /*Address*/) { return false; }
    bool IRAdapter_Process_IRSpecialCommand(int32_t /*DevNr*/, int32_t /*ProcessCommandNr*/,
                                            int32_t /*CommandNr*/, int32_t& /*Modulation*/,
                                            uint8_t* /*Parameters*/, int32_t& /*ParameterCount*/) {
        return false;
    }
    // Waits 2.5 seconds before it returns, so it holds up the thread that calls it.
    bool SendOutResetSystemCommandToDevNr(int32_t DevNr);
    bool SendOutClearErrorFlagsCommandToDevNr(int32_t DevNr);
    bool SendOutFocusForwardToDevNr(int32_t DevNr) { return SendOutDeviceCommand(DevNr, 8); }
    bool SendOutFocusBackwardToDevNr(int32_t DevNr) { return SendOutDeviceCommand(DevNr, 12); }
    bool SendOutFocusStopToDevNr(int32_t DevNr) { return SendOutDeviceCommand(DevNr, 16); }

    std::function<void(TDVexManager* Sender)> OnEmergencyStop;
    TDVexInfos_StatusRequest Last_StatusRequest;
    // While true, and with auto standby enabled, TestAutoStandbyOn reports standby without looking
    // at the deadline.
    bool AutoStandby = false;
    // A point on the ProgramClockMS scale, in milliseconds, not a duration.
    int64_t NextTimeToEnableAutoStandby = 0;

private:
    // The single way out for the reset, error and focus commands; because it answers false, all of
    // them do.
    bool SendOutDeviceCommand(int32_t /*DevNr*/, int32_t /*Command*/) { return false; }
    // KeepDevNr names the device that keeps its address when several claim the same one, provided
    // that address is below 16.
    void ReorganizeVDVEXAddresses(int32_t KeepDevNr);
    void EmergencyStop();

    // Declared before the devices, which point into it, so that it is destroyed after them.
    std::array<TDevice_CustomSettings, DVEXDeviceCount> FCustomSettings{};
    std::array<std::unique_ptr<TDVEXDevice>, DVEXDeviceCount> FDVEXDevice;
    std::array<std::unique_ptr<TRS232Manager>, DVEXAddressBlockCount> FRS232Manager;
    std::unique_ptr<TOutputSheduler> FOutputSheduler;
    // The scheduler's buffer number and the port number in here are values read back, not
    // requests.
    TDVEXManagerSettings FSettings;
    // The reverse of vDVEXAddressForDevNr, with -1 for an unused address. It must be rebuilt
    // through ReorganizeVDVEXAddresses after any change of an address.
    std::array<int32_t, 32> FDevNrForVDVEXAddress{};
    // Kept by address rather than by device, so an entry stays behind when a device moves away.
    std::array<TDVEXDevTyp, 32> FDevTypeForVDVEXAddress{};
    bool NeedsUpdateOfGlobalStandbyMode = true;
    int32_t FStandbySlideNr = -1;
    // Set by the media manager, possibly from another thread than the idle
    // pass that reads them.
    std::atomic<int64_t> FPlayPosition{0};
    // The position after rounding; SetPlayPosition compares new values with it, and the idle pass
    // checks it against FPlayPosition_LastIdleAction to see whether there is work.
    std::atomic<int64_t> FPlayPosition_LastSet{0};
    std::atomic<int64_t> FPlayPosition_LastIdleAction{0};
    // The scheduler's period as a length on the position scale, worked out when a settings record
    // is taken over.
    int64_t FSendeRaster = 0;
    TMediaStatus FStatus = msStopped;
    std::function<void()> FOnEmergencyStop;
    // Installed globally as a bare pointer, so the destructor has to uninstall it before this
    // member is destroyed.
    std::unique_ptr<TDVEXDeviceHooks> FHooks;
};

// The D-VEX manager alive (the media manager's); nullptr without one.
TDVexManager* GlobalDVexManager();

} // namespace marlith
