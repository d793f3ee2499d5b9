#pragma once

// The D-VEX device: the setup of one D-VEX output (a projector or an adapter
// box on the bus) and the state its track's commands want at a position. The
// setters flag which parameters changed so that an output could send only
// those; nothing reads the flags to send them in this program.

#include "devices/DVex_Commands.h"
#include "devices/DVex_DeviceHooks.h"
#include "model/commands/Custom_Device.h"

#include <QString>
#include <array>
#include <cstdint>

namespace marlith {

class TSectionItemDatei;
class TCommandListmanager;

inline constexpr int32_t DVEXDeviceCount = 1;

// The device types a bus scan tells apart; the ordinals are fixed (the
// manager pairs masters and slaves and the settings dialog picks its pages
// and standard values by them).
enum TDVEXDevTyp : uint8_t {
    Generic_Projector,
    Ektapro_4010_7000,
    Ektapro_4020,
    Ektapro_5000,
    Ektapro_5020,
    Ektapro_7010_7020,
    Ektapro_9000,
    Ektapro_9010_9020,
    DVLane_Adapter1_Master,
    DVLane_Adapter1_Slave,
    DVLane_Adapter2_Master,
    DVLane_Adapter2_Slave,
    DVLane_Adapter3_Master,
    DVLane_Adapter3_Slave,
    DVLane_Adapter4_Master,
    DVLane_Adapter4_Slave,
    Analog_Adapter_Master,
    Analog_Adapter_Slave,
    Audio_Adapter,
    Relais_Adapter,
    Digital_Adapter,
    Lamp_Adapter_Master,
    Lamp_Adapter_Slave,
    Dissolve_Adapter_Master,
    Dissolve_Adapter_Slave,
    Shutter_Adapter_Master,
    Shutter_Adapter_Slave,
    Analog2_Adapter_Master,
    Analog2_Adapter_Slave,
    Relais2_Adapter,
    Analog_Codec,
    Digital_Codec,
    Motor_Adapter_Master,
    Motor_Adapter_Slave,
    Servo_Adapter_Master,
    Servo_Adapter_Slave,
    RS232_Adapter_Master,
    RS232_Adapter_Slave,
    IR_Adapter_Master,
    IR_Adapter_Slave,
    Video_Adapter_Master,
    Video_Adapter_Slave,
    MIDI_Adapter_Master,
    MIDI_Adapter_Slave
};
inline constexpr int32_t DVEXDevTypCount = 44;

struct TDVEXDeviceInfo {
    const char* Name;
    TDVEXDeviceClass DeviceClass;
};
// The row of a device type; row 0 for an ordinal outside the table.
const TDVEXDeviceInfo& DVEXDeviceInfo(int32_t DevTyp);
// Types whose adapter software can be downloaded, and types that take the
// projector's reset and clear-error-flags commands.
bool DVEXDevTypInDownloadSet(int32_t DevTyp);
bool DVEXDevTypInSpecialCommandsSet(int32_t DevTyp);

// A set of parameters, one bit per ordinal.
using TDVEXParameterUpdateList = uint16_t;
constexpr TDVEXParameterUpdateList DVEXParameterBit(TDVEXParameter P) {
    return uint16_t(1u << P);
}
constexpr bool DVEXParameterIn(TDVEXParameterUpdateList L, TDVEXParameter P) {
    return (L & DVEXParameterBit(P)) != 0;
}
// The events that are never repeated by the periodic refresh.
bool DVEXParameterIsOneShot(TDVEXParameter P);

inline constexpr TRelaisState DVEXDefaultRelaisState{false, false, false, false};

struct TDVEXDeviceSettings {
    int32_t Brightness = 0;
    int32_t SlideNr = 0;
    bool ShutterClosed = false;
    TRelaisState RelaisState = DVEXDefaultRelaisState;
    TDVEXDeviceClass DVEXDeviceClass = DVEXDeviceClass_Projector;
    int32_t AfterglowTimeMS = 800;
    int32_t TransportTimeMS = 1000;
    int32_t TransportTimeRandomMS = 100;
    int32_t Output = 100;
    int32_t TraySize = 80;
    bool RandomAccess = true;
    bool RoundTray = true;
    bool AutoFocus = false;
    bool HighLight = false;
    bool AutoShutter = false;
    bool BlockKeys = false;
    bool BlockFocus = false;
    bool Standby = false;
    int32_t RS232Byte = -1;
    int32_t IRByte = 0;
    std::array<QString, 64> IRCommandDescription{};
    TDVEXParameterUpdateList UpdateParameterList =
        DVEXParameterBit(ppSlideNr) | DVEXParameterBit(ppShutter) | DVEXParameterBit(ppBrightness);
    bool operator==(const TDVEXDeviceSettings&) const = default;
};
const TDVEXDeviceSettings& DefaultDVEXDeviceSettings();

class TCustomDVexManager {
public:
    virtual ~TCustomDVexManager() = default;
    bool IsActualizing = false;
};

class TDVEXDevice : public TCustom_Device {
public:
    static const TDeviceControlClassInfo ClassInfoData;

    TDVEXDevice(TCustomDVexManager* AOwner, int32_t AAddress, PDevice_CustomSettings CustomSettings,
                TDeviceSelectionChangedEvent OnSelectedChange);
    TCustom_DeviceClass ClassInfo() const override { return &ClassInfoData; }

    void SetEnabled(bool Value) override;
    void SaveValues(TSectionItemDatei& ProjektDatei) override;
    void LoadValues(TSectionItemDatei& ProjektDatei) override;

    void IdleAction();
    void ResetScanStrings();

    TDVEXDeviceClass DVEXDeviceClass() const { return FSettings.DVEXDeviceClass; }
    void SetDVEXDeviceClass(TDVEXDeviceClass Value) { FSettings.DVEXDeviceClass = Value; }
    int32_t Brightness() const { return FSettings.Brightness; }
    void SetBrightness(int32_t Value);
    int32_t SlideNr() const { return FSettings.SlideNr; }
    void SetSlideNr(int32_t Value);
    bool ShutterClosed() const { return FSettings.ShutterClosed; }
    void SetShutterClosed(bool Value);
    TRelaisState RelaisState() const { return FSettings.RelaisState; }
    void SetRelaisState(const TRelaisState& Value);
    int32_t RS232Byte() const { return FSettings.RS232Byte; }
    void SetRS232Byte(int32_t Value) { FSettings.RS232Byte = Value; }
    int32_t IRByte() const { return FSettings.IRByte; }
    void SetIRByte(int32_t Value) { FSettings.IRByte = Value; }
    const TDVEXDeviceSettings& Settings() const { return FSettings; }
    void SetSettings(const TDVEXDeviceSettings& Value);
    bool Standby() const { return FSettings.Standby; }
    void SetStandby(bool Value);
    int32_t Output() const { return FSettings.Output; }
    void SetOutput(int32_t Value);
    int32_t AfterglowTimeMS() const { return FSettings.AfterglowTimeMS; }
    void SetAfterglowTimeMS(int32_t Value);
    // The afterglow as a position (100-ns units).
    int64_t AfterglowTime() const;
    int32_t TransportTimeMS() const { return FSettings.TransportTimeMS; }
    void SetTransportTimeMS(int32_t Value);
    int32_t TransportTimeRandomMS() const { return FSettings.TransportTimeRandomMS; }
    void SetTransportTimeRandomMS(int32_t Value);
    int32_t TraySize() const { return FSettings.TraySize; }
    void SetTraySize(int32_t Value);
    bool RandomAccess() const { return FSettings.RandomAccess; }
    void SetRandomAccess(bool Value);
    bool RoundTray() const { return FSettings.RoundTray; }
    void SetRoundTray(bool Value);
    bool AutoFocus() const { return FSettings.AutoFocus; }
    void SetAutoFocus(bool Value) { SetOption(FSettings.AutoFocus, Value, ppAutoFocus); }
    bool HighLight() const { return FSettings.HighLight; }
    void SetHighLight(bool Value) { SetOption(FSettings.HighLight, Value, ppHighLight); }
    bool AutoShutter() const { return FSettings.AutoShutter; }
    void SetAutoShutter(bool Value) { SetOption(FSettings.AutoShutter, Value, ppAutoShutter); }
    bool BlockKeys() const { return FSettings.BlockKeys; }
    void SetBlockKeys(bool Value) { SetOption(FSettings.BlockKeys, Value, ppBlockKeys); }
    bool BlockFocus() const { return FSettings.BlockFocus; }
    void SetBlockFocus(bool Value) { SetOption(FSettings.BlockFocus, Value, ppBlockFocus); }
    TDVEXParameterUpdateList UpdateParameterList() const { return FSettings.UpdateParameterList; }
    void SetUpdateParameterList(TDVEXParameterUpdateList Value) { FSettings.UpdateParameterList = Value; }

    int32_t IsActually_Brightness() const { return FIsActually_Brightness; }
    void SetIsActually_Brightness(int32_t Value);
    int32_t IsActually_SlideNr() const { return FIsActually_SlideNr; }
    void SetIsActually_SlideNr(int32_t Value);
    bool IsActually_ShutterClosed() const { return FIsActually_ShutterClosed; }
    void SetIsActually_ShutterClosed(bool Value);
    bool IsActually_Standby() const { return FIsActually_Standby; }
    void SetIsActually_Standby(bool Value);
    int32_t IsActually_RS232Byte() const { return FIsActually_RS232Byte; }
    void SetIsActually_RS232Byte(int32_t Value);
    int32_t IsActually_IRByte() const { return FIsActually_IRByte; }
    void SetIsActually_IRByte(int32_t Value);
    bool GetIsActually_RelaisClosed(int32_t Index) const;
    void SetIsActually_RelaisClosed(int32_t Index, bool Value);

    QString GetIRCommandDescription(int32_t Index) const;
    void SetIRCommandDescription(int32_t Index, const QString& Value);

    int32_t ParameterValue(TDVEXParameter P) const;
    void DeviceNeedsToUpdateEveryUsedParameter();
    bool FindUpdateParameter(TDVEXParameter& P);

    // Manager nullptr: the media manager's command lists.
    void ReCalc_SlideTransportCommands(TCommandListmanager* Manager = nullptr);
    void ReCalc_RelaisCommands(TCommandListmanager* Manager = nullptr);

    // The wanted state at a position (100-ns units); Manager nullptr: the
    // media manager's command lists.
    int32_t CalcBrightnessAtPos(int64_t Position, TCommandListmanager* Manager = nullptr);
    int32_t CalcSlideNrAtPos(int64_t Position, TCommandListmanager* Manager = nullptr);
    bool CalcStandbyAtPos(int64_t Position, TCommandListmanager* Manager = nullptr);
    bool CalcShutterClosedAtPos(int64_t Position, TCommandListmanager* Manager = nullptr);
    TRelaisState CalcRelaisStateAtPos(int64_t Position, TCommandListmanager* Manager = nullptr);
    int32_t CalcRS232ByteAtPos(int64_t Position, TCommandListmanager* Manager = nullptr);
    int32_t CalcIRCommandAtPos(int64_t Position, TCommandListmanager* Manager = nullptr);

    int32_t CalcSlideTransportDurationMS(int32_t SourceSlide, int32_t DestSlide) const;

    TCustomDVexManager* Owner() const { return FOwner; }

    bool RecalcTransportCommandsBeforeDisplaying = false;
    bool RecalcRelaisCommandsBeforeDisplaying = false;
    bool SendOutAllParameterNextTime = false;
    bool NeedsDownloadOfTransportTimeMS = false;
    std::array<bool, DVEXParameterCount> NeedsUpdateOfParameter{};
    std::array<bool, DVEXParameterCount> NeedsUpdateOfParameterForBuffering{};
    int32_t UpdateCount = 0;
    TDVEXParameter UpdateActualParameter = ppBrightness;
    QString Scan_RS232_String;
    QString Scan_IR_String;
    QString Scan_DeviceInfo;
    bool Scan_DeviceOFF = false;
    bool Scan_FatalError = false;
    bool Scan_Standby = false;
    bool Scan_EconomyLight = false;
    bool Scan_HighLight = false;
    bool Scan_Lamp1Defect = false;
    bool Scan_Lamp2Defect = false;

    bool RS232_ActuallySendingACommand = false;
    int32_t RS232_DataIndex = 0;
    uint8_t RS232_SendingID = 0;

private:
    void Mark(TDVEXParameter P);
    void SetOption(bool& Field, bool Value, TDVEXParameter P);
    // Runs Body with the command the device's Class list has in effect at
    // Position (nullptr: none), under the command-list lock; false when the
    // lock was not granted (nothing changes then).
    template <class F>
    bool WithCommandAt(TCommandClass Class, int64_t Position, TCommandListmanager* Manager, F Body);

    int32_t FIsActually_Brightness = 0;
    int32_t FIsActually_SlideNr = 0;
    bool FIsActually_ShutterClosed = false;
    bool FIsActually_Standby = false;
    std::array<bool, 4> FIsActually_RelaisClosed{};
    int32_t FIsActually_RS232Byte = -1;
    int32_t FIsActually_IRByte = 0;
    const TCustomCommand* RS232_ActualCommand = nullptr;
    const TCustomCommand* IR_ActualCommand = nullptr;
    TDVEXDeviceSettings FSettings;
    TCustomDVexManager* FOwner;
};

} // namespace marlith
