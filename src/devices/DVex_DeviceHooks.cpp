#include "devices/DVex_DeviceHooks.h"

#include <atomic>

namespace marlith {

namespace {
TDVEXDeviceHooks DefaultHooks;
std::atomic<TDVEXDeviceHooks*> InstalledHooks{nullptr};

uint64_t Bit(int32_t DevNr) { return DevNr >= 0 && DevNr < 64 ? uint64_t(1) << DevNr : 0; }
} // namespace

TDVEXDeviceHooks::TDVEXDeviceHooks() : fStates(64), fAddresses(64, 0) {}

TDVEXDeviceState TDVEXDeviceHooks::DeviceState(int32_t DevNr) const {
    return DevNr >= 0 && DevNr < int32_t(fStates.size()) ? fStates[size_t(DevNr)] : TDVEXDeviceState{};
}

void TDVEXDeviceHooks::SetDevName(int32_t DevNr, const QString& Name) {
    if (DevNr >= 0 && DevNr < int32_t(fStates.size()))
        fStates[size_t(DevNr)].DevName = Name;
}

void TDVEXDeviceHooks::SetEnabled(int32_t DevNr, bool Value) {
    if (DevNr >= 0 && DevNr < int32_t(fStates.size())) {
        fStates[size_t(DevNr)].Enabled = Value;
        SetNeedsDisplay(DevNr);
    }
}

void TDVEXDeviceHooks::SetSelected(int32_t DevNr, bool Value) {
    if (DevNr >= 0 && DevNr < int32_t(fStates.size()))
        fStates[size_t(DevNr)].Selected = Value;
}

void TDVEXDeviceHooks::SetOutput(int32_t DevNr, int32_t Value) {
    if (DevNr >= 0 && DevNr < int32_t(fStates.size())) {
        fStates[size_t(DevNr)].Output = Value < 0 ? 0 : (Value > 100 ? 100 : Value);
        SetNeedsDisplay(DevNr);
    }
}

int32_t TDVEXDeviceHooks::GetvDVEXAddressForDevNr(int32_t DevNr) const {
    return DevNr >= 0 && DevNr < int32_t(fAddresses.size()) ? fAddresses[size_t(DevNr)] : 0;
}

void TDVEXDeviceHooks::SetvDVEXAddressForDevNr(int32_t DevNr, int32_t Address) {
    if (DevNr >= 0 && DevNr < int32_t(fAddresses.size()) && Address >= 0 && Address <= 31) {
        fAddresses[size_t(DevNr)] = Address;
        SetNeedsDisplay(DevNr);
    }
}

bool TDVEXDeviceHooks::ConsumeNeedsDisplayDevState(int32_t DevNr) {
    const bool r = (fDisplayState & Bit(DevNr)) != 0;
    fDisplayState &= ~Bit(DevNr);
    return r;
}

bool TDVEXDeviceHooks::ConsumeNeedsDisplayDevSettings(int32_t DevNr) {
    const bool r = (fDisplaySettings & Bit(DevNr)) != 0;
    fDisplaySettings &= ~Bit(DevNr);
    return r;
}

void TDVEXDeviceHooks::SetNeedsDisplay(int32_t DevNr) {
    fDisplayState |= Bit(DevNr);
    fDisplaySettings |= Bit(DevNr);
}

void TDVEXDeviceHooks::ReCalc_SlideTransportCommands(int32_t DevNr) { fTransportFlags &= ~Bit(DevNr); }
void TDVEXDeviceHooks::ReCalc_RelaisCommands(int32_t DevNr) { fRelaisFlags &= ~Bit(DevNr); }

void TDVEXDeviceHooks::SetRecalcTransportCommandsBeforeDisplaying(int32_t DevNr) { fTransportFlags |= Bit(DevNr); }
void TDVEXDeviceHooks::SetRecalcRelaisCommandsBeforeDisplaying(int32_t DevNr) { fRelaisFlags |= Bit(DevNr); }
bool TDVEXDeviceHooks::TransportFlagged(int32_t DevNr) const { return (fTransportFlags & Bit(DevNr)) != 0; }
bool TDVEXDeviceHooks::RelaisFlagged(int32_t DevNr) const { return (fRelaisFlags & Bit(DevNr)) != 0; }
void TDVEXDeviceHooks::ClearFlags() { fTransportFlags = fRelaisFlags = 0; }

TDVEXDeviceHooks& DVEXDeviceHooks() {
    TDVEXDeviceHooks* h = InstalledHooks.load(std::memory_order_acquire);
    return h ? *h : DefaultHooks;
}

void SetDVEXDeviceHooks(TDVEXDeviceHooks* Hooks) { InstalledHooks.store(Hooks, std::memory_order_release); }

QString StringFromVDVexAddress(int32_t Address) {
    const int32_t a = Address < 0 ? 0 : (Address > 31 ? 31 : Address);
    return QString(QChar(u'A' + a / 32)) + QString::number(a % 32);
}

int32_t vDVexAddressFromString(const QString& Text) {
    QString t = Text.toUpper();
    int32_t base = 0;
    if (!t.isEmpty() && t[0] >= u'A' && t[0] <= u'Z') {
        base = (t[0].unicode() - u'A') * 32;
        t.remove(0, 1);
    }
    bool ok = false;
    int32_t n = t.toInt(&ok);
    if (!ok)
        n = -1;
    const int32_t a = base + n;
    return a >= 0 && a <= 31 ? a : -1;
}

} // namespace marlith
