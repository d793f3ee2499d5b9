#pragma once

// What the D-VEX commands and their track need of the D-VEX devices and their
// manager: the class, tray size and afterglow of the device at an address,
// the flags that have it recalculate its transport and relay commands, the
// descriptions of its IR commands, its virtual bus address and the direct
// parameter changes of the track header. The D-VEX manager installs its own
// answers; until then every device is a projector with the standard settings,
// nothing is sent and every flag is only remembered.

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace marlith {

// What a device is; decides which command classes it takes.
enum TDVEXDeviceClass : uint8_t {
    DVEXDeviceClass_Projector,
    DVEXDeviceClass_0to10V_Adapter,
    DVEXDeviceClass_Relais_Adapter,
    DVEXDeviceClass_RS232_MIDI_Adapter,
    DVEXDeviceClass_IR_Adapter
};

// One sendable parameter of a device; the track header changes some of them
// directly.
enum TDVEXParameter : uint8_t {
    ppStandby,
    ppSlideNr,
    ppShutter,
    ppBrightness,
    ppAutoFocus,
    ppHighLight,
    ppAutoShutter,
    ppBlockKeys,
    ppBlockFocus,
    ppFocus,
    ppRelais,
    ppRS232_SendDataByteToAdapter,
    ppRS232_SendCommandByteToAdapter,
    ppIR_SendCommandByteToAdapter
};
inline constexpr int32_t DVEXParameterCount = 14;
using TDVEXDirectParameter = TDVEXParameter;

// What the track header shows of a device: its settings and the state it
// reports.
struct TDVEXDeviceState {
    QString DevName;
    // The scanned device type (0 = not detected) and its caption.
    int32_t DevTyp = 0;
    QString DevTypeCaption = QStringLiteral("not detected");
    bool Enabled = false;
    bool Selected = false;
    // The output level in percent, 0..100.
    int32_t Output = 100;
    // The serial port of the device's bus address is open, and its text.
    bool ComPortOK = true;
    QString ComPortText;
    // What the device does now.
    int32_t IsActually_Brightness = 0;
    bool IsActually_ShutterClosed = false;
    int32_t IsActually_SlideNr = 0;
    bool IsActually_Standby = false;
    std::array<bool, 4> IsActually_RelaisClosed{};
    // What the last bus scan reported.
    bool Scan_FatalError = false;
    bool Scan_DeviceOFF = false;
    bool Scan_Lamp1Defect = false;
    bool Scan_Lamp2Defect = false;
    bool Scan_Standby = false;
    bool Scan_HighLight = false;
    bool Scan_EconomyLight = false;
    QString Scan_DeviceInfo;
    QString Scan_RS232_String;
    QString Scan_IR_String;
};

// The focus motor of a projector: forward, stop, backward.
enum TDVEXFocusDirection : int8_t { fdForward = -1, fdStop = 0, fdBackward = 1 };

class TDVEXDeviceHooks {
public:
    TDVEXDeviceHooks();
    virtual ~TDVEXDeviceHooks() = default;
    // The number of D-VEX devices (one in this program).
    virtual int32_t DeviceCount() const { return 1; }
    virtual TDVEXDeviceClass DeviceClass(int32_t /*DevNr*/) const { return DVEXDeviceClass_Projector; }
    // Slides in the tray, 10..250.
    virtual int32_t TraySize(int32_t /*DevNr*/) const { return 80; }
    // The lamp's afterglow in 100-ns units (800 ms).
    virtual int64_t AfterglowTime(int32_t /*DevNr*/) const { return 8'000'000; }
    // The device's transport or relay commands changed: it recalculates them
    // before they are shown next.
    virtual void SetRecalcTransportCommandsBeforeDisplaying(int32_t DevNr);
    virtual void SetRecalcRelaisCommandsBeforeDisplaying(int32_t DevNr);
    // The description of IR command ID (0..63) of the device; empty without.
    virtual QString IRCommandDescription(int32_t /*DevNr*/, int32_t /*ID*/) const { return QString(); }
    // The virtual bus address (0..31) of the device, and storing a new one.
    virtual int32_t GetvDVEXAddressForDevNr(int32_t DevNr) const;
    virtual void SetvDVEXAddressForDevNr(int32_t DevNr, int32_t Address);
    // A direct change of a device parameter from the track header.
    virtual void DirectChangeDVEXDeviceParameter(int32_t /*DevNr*/, TDVEXDirectParameter /*Parameter*/,
                                                 int32_t /*Value*/) {}

    // The settings and state of a device; the defaults keep the settings
    // the header changes (name, enabled, selected, output, bus address).
    virtual TDVEXDeviceState DeviceState(int32_t DevNr) const;
    virtual void SetDevName(int32_t DevNr, const QString& Name);
    virtual void SetEnabled(int32_t DevNr, bool Value);
    virtual void SetSelected(int32_t DevNr, bool Value);
    // Clamped to 0..100.
    virtual void SetOutput(int32_t DevNr, int32_t Value);
    // The manager's global standby is on.
    virtual bool GlobalStandbyMode() const { return false; }
    // The device types with a remote focus (the projector models 1..7 and the first
    // lamp adapter, master and slave).
    static bool HasRemoteFocus(int32_t DevTyp) { return (DevTyp >= 1 && DevTyp <= 7) || DevTyp == 21 || DevTyp == 22; }
    virtual void SendOutFocus(int32_t /*DevNr*/, TDVEXFocusDirection /*Direction*/) {}
    // Scans the type of the device at a bus address.
    virtual void ScanDeviceTypeForVDVexAddress(int32_t /*Address*/) {}
    // The serial port text of a bus address.
    virtual QString StringRS232NrForVDVEXAddress(int32_t /*Address*/) const { return QStringLiteral("COM?"); }
    // The device's state, or its settings, changed and should be shown;
    // answering clears the flag.
    virtual bool ConsumeNeedsDisplayDevState(int32_t DevNr);
    virtual bool ConsumeNeedsDisplayDevSettings(int32_t DevNr);
    void SetNeedsDisplay(int32_t DevNr);
    // The device recalculates its transport commands or its relay states
    // (clears the flag; the defaults only clear it).
    virtual void ReCalc_SlideTransportCommands(int32_t DevNr);
    virtual void ReCalc_RelaisCommands(int32_t DevNr);

    // The flags as remembered by the default answers (for the device
    // counting on them and for checks).
    bool TransportFlagged(int32_t DevNr) const;
    bool RelaisFlagged(int32_t DevNr) const;
    void ClearFlags();

private:
    uint64_t fTransportFlags = 0;
    uint64_t fRelaisFlags = 0;
    uint64_t fDisplayState = ~uint64_t(0);
    uint64_t fDisplaySettings = ~uint64_t(0);
    std::vector<TDVEXDeviceState> fStates;
    std::vector<int32_t> fAddresses;
};

// The hooks in use (the defaults while none is installed); installing
// nullptr returns to the defaults.
TDVEXDeviceHooks& DVEXDeviceHooks();
void SetDVEXDeviceHooks(TDVEXDeviceHooks* Hooks);

// The text of a virtual D-VEX address (clamped to 0..31: "A0".."A31") and
// back: an optional leading letter counts 32 per letter after "A", the rest
// is the decimal number; -1 unless the total is 0..31.
QString StringFromVDVexAddress(int32_t Address);
int32_t vDVexAddressFromString(const QString& Text);

} // namespace marlith
