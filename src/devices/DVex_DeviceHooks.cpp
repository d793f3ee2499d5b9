#include "devices/DVex_DeviceHooks.h"

#include <atomic>

namespace marlith {

namespace {
TDVEXDeviceHooks DefaultHooks;
std::atomic<TDVEXDeviceHooks*> InstalledHooks{nullptr};

uint64_t Bit(int32_t DevNr) { return DevNr >= 0 && DevNr < 64 ? uint64_t(1) << DevNr : 0; }
} // namespace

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
