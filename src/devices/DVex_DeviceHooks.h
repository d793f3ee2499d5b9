#pragma once

// What the D-VEX commands and their track need of the D-VEX devices and their
// manager: the class, tray size and afterglow of the device at an address,
// the flags that have it recalculate its transport and relay commands, the
// descriptions of its IR commands, its virtual bus address and the direct
// parameter changes of the track header. The D-VEX manager installs its own
// answers; until then every device is a projector with the standard settings,
// nothing is sent and every flag is only remembered.

#include <QString>
#include <cstdint>

namespace marlith {

// What a device is; decides which command classes it takes.
enum TDVEXDeviceClass : uint8_t {
    DVEXDeviceClass_Projector,
    DVEXDeviceClass_0to10V_Adapter,
    DVEXDeviceClass_Relais_Adapter,
    DVEXDeviceClass_RS232_MIDI_Adapter,
    DVEXDeviceClass_IR_Adapter
};

// The parameters the track header changes directly on a device.
enum TDVEXDirectParameter : uint8_t { ppBrightness, ppSlideNr, ppShutter, ppRelais };

class TDVEXDeviceHooks {
public:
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
    virtual int32_t GetvDVEXAddressForDevNr(int32_t /*DevNr*/) const { return 0; }
    virtual void SetvDVEXAddressForDevNr(int32_t /*DevNr*/, int32_t /*Address*/) {}
    // A direct change of a device parameter from the track header.
    virtual void DirectChangeDVEXDeviceParameter(int32_t /*DevNr*/, TDVEXDirectParameter /*Parameter*/,
                                                 int32_t /*Value*/) {}

    // The flags as remembered by the default answers (for the device
    // counting on them and for checks).
    bool TransportFlagged(int32_t DevNr) const;
    bool RelaisFlagged(int32_t DevNr) const;
    void ClearFlags();

private:
    uint64_t fTransportFlags = 0;
    uint64_t fRelaisFlags = 0;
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
