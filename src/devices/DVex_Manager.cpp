/*
 * Runs the D-VEX devices of the program and answers the commands and the track on their behalf.
 * The constructor builds the devices, the serial port and the output scheduler, fills the address
 * tables and then installs a hooks object, through which outside calls reach the manager and its
 * devices. Virtual bus addresses link devices and types: the address belongs to the device, while
 * the scanned type belongs to the address. Position changes are only noted when they are set, and
 * the idle pass acts on them later. Project values arrive either as one record or from a section
 * file, and both ways stop the status and reorganize the addresses.
 */
#include "devices/DVex_Manager.h"

#include "core/Datei_SectionItem.h"
#include "core/Global_Settings.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/HighPerformanceTimer.h"
#include "core/MessageBox.h"
#include "model/clock/GlobalMedia_Manager.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace marlith {

namespace {

// Holds the manager that registered first; it is atomic so that it can be read and exchanged
// without a lock.
std::atomic<TDVexManager*> AliveManager{nullptr};

const QString GlobalSection = QStringLiteral("DVEX_Manager");

// The answers the D-VEX commands and track get from the manager's devices.
class TDVexManagerHooks final : public TDVEXDeviceHooks {
public:
    explicit TDVexManagerHooks(TDVexManager& M) : m(M) {}

    int32_t DeviceCount() const override { return DVEXDeviceCount; }
    TDVEXDeviceClass DeviceClass(int32_t DevNr) const override { return Dev(DevNr)->DVEXDeviceClass(); }
    int32_t TraySize(int32_t DevNr) const override { return Dev(DevNr)->TraySize(); }
    int64_t AfterglowTime(int32_t DevNr) const override { return Dev(DevNr)->AfterglowTime(); }
    void SetRecalcTransportCommandsBeforeDisplaying(int32_t DevNr) override {
        Dev(DevNr)->RecalcTransportCommandsBeforeDisplaying = true;
    }
    void SetRecalcRelaisCommandsBeforeDisplaying(int32_t DevNr) override {
        Dev(DevNr)->RecalcRelaisCommandsBeforeDisplaying = true;
    }
    QString IRCommandDescription(int32_t DevNr, int32_t ID) const override {
        return Dev(DevNr)->GetIRCommandDescription(ID);
    }
    int32_t GetvDVEXAddressForDevNr(int32_t DevNr) const override { return m.GetvDVEXAddressForDevNr(DevNr); }
    void SetvDVEXAddressForDevNr(int32_t DevNr, int32_t Address) override {
        m.SetvDVEXAddressForDevNr(DevNr, Address);
    }
    void DirectChangeDVEXDeviceParameter(int32_t DevNr, TDVEXDirectParameter Parameter,
                                         int32_t Value) override {
        m.DirectChangeDVEXDeviceParameter(DevNr, Parameter, Value);
    }
    // Gathers a snapshot from three sources: the device itself, the type table of its address and
    // the state of the serial port. The range is checked here first because Dev would show a
    // message box and answer with device 0, whereas a display gets the plain defaults of
    // TDVEXDeviceState.
    TDVEXDeviceState DeviceState(int32_t DevNr) const override {
        TDVEXDeviceState s;
        if (DevNr < 0 || DevNr >= DVEXDeviceCount)
            return s;
        TDVEXDevice* d = Dev(DevNr);
        const int32_t address = m.GetvDVEXAddressForDevNr(DevNr);
        s.DevName = d->DevName();
        s.DevTyp = m.GetDevTypeForDevNr(DevNr);
        s.DevTypeCaption = QString::fromLatin1(DVEXDeviceInfo(s.DevTyp).Name);
        s.Enabled = d->Enabled();
        s.Selected = d->Selected();
        s.Output = d->Output();
        s.ComPortOK = m.GetComNrEnabledForDevNr(DevNr);
        s.ComPortText = m.StringRS232NrForVDVEXAddress(address);
        s.IsActually_Brightness = d->IsActually_Brightness();
        s.IsActually_ShutterClosed = d->IsActually_ShutterClosed();
        s.IsActually_SlideNr = d->IsActually_SlideNr();
        s.IsActually_Standby = d->IsActually_Standby();
        for (int32_t r = 0; r < 4; ++r)
            s.IsActually_RelaisClosed[size_t(r)] = d->GetIsActually_RelaisClosed(r);
        s.Scan_FatalError = d->Scan_FatalError;
        s.Scan_DeviceOFF = d->Scan_DeviceOFF;
        s.Scan_Lamp1Defect = d->Scan_Lamp1Defect;
        s.Scan_Lamp2Defect = d->Scan_Lamp2Defect;
        s.Scan_Standby = d->Scan_Standby;
        s.Scan_HighLight = d->Scan_HighLight;
        s.Scan_EconomyLight = d->Scan_EconomyLight;
        s.Scan_DeviceInfo = d->Scan_DeviceInfo;
        s.Scan_RS232_String = d->Scan_RS232_String;
        s.Scan_IR_String = d->Scan_IR_String;
        return s;
    }
    void SetDevName(int32_t DevNr, const QString& Name) override { Dev(DevNr)->SetDevName(Name); }
    void SetEnabled(int32_t DevNr, bool Value) override { Dev(DevNr)->SetEnabled(Value); }
    void SetSelected(int32_t DevNr, bool Value) override { Dev(DevNr)->SetSelected(Value); }
    void SetOutput(int32_t DevNr, int32_t Value) override { Dev(DevNr)->SetOutput(Value); }
    bool GlobalStandbyMode() const override { return m.GlobalStandbyMode(); }
    void SendOutFocus(int32_t DevNr, TDVEXFocusDirection Direction) override {
        if (Direction == fdForward)
            m.SendOutFocusForwardToDevNr(DevNr);
        else if (Direction == fdBackward)
            m.SendOutFocusBackwardToDevNr(DevNr);
        else
            m.SendOutFocusStopToDevNr(DevNr);
    }
    void ScanDeviceTypeForVDVexAddress(int32_t Address) override { m.ScanDeviceTypeForVDVexAddress(Address); }
    QString StringRS232NrForVDVEXAddress(int32_t Address) const override {
        return m.StringRS232NrForVDVEXAddress(Address);
    }
    // Reads the flag before clearing it, so a change is reported once and further calls answer
    // false until the device raises the flag again.
    bool ConsumeNeedsDisplayDevState(int32_t DevNr) override {
        TDVEXDevice* d = Dev(DevNr);
        const bool r = d->NeedsDisplayDevState();
        d->SetNeedsDisplayDevState(false);
        return r;
    }
    bool ConsumeNeedsDisplayDevSettings(int32_t DevNr) override {
        TDVEXDevice* d = Dev(DevNr);
        const bool r = d->NeedsDisplayDevSettings();
        d->SetNeedsDisplayDevSettings(false);
        return r;
    }
    void ReCalc_SlideTransportCommands(int32_t DevNr) override {
        Dev(DevNr)->ReCalc_SlideTransportCommands();
    }
    void ReCalc_RelaisCommands(int32_t DevNr) override { Dev(DevNr)->ReCalc_RelaisCommands(); }

private:
    // An index out of range is not refused here: GetDVEXDevive shows a message and hands back
    // device 0, so a setter called with a wrong number changes device 0.
    TDVEXDevice* Dev(int32_t DevNr) const { return m.GetDVEXDevive(DevNr); }
    TDVexManager& m;
};

} // namespace

TDVexManager* GlobalDVexManager() {
    return AliveManager.load();
}

TDVexManager::TDVexManager() {
    // Each device keeps a pointer to this manager and to its own element of FCustomSettings, so
    // neither may move while the devices live.
    for (int32_t d = 0; d < DVEXDeviceCount; ++d)
        FDVEXDevice[size_t(d)] = std::make_unique<TDVEXDevice>(this, d, &FCustomSettings[size_t(d)], nullptr);
    for (auto& port : FRS232Manager) {
        port = std::make_unique<TRS232Manager>(false);
        port->SetBaudRate(9600);
        port->SetStopBits(0);
        port->SetParityTyp(0);
        port->OnEmergencyStop = [this](TRS232Manager*) { EmergencyStop(); };
    }
    FOutputSheduler = std::make_unique<TOutputSheduler>();
    FOutputSheduler->SetUpdateProc(
        [this](int32_t EventNr, int32_t BufferNr) { FillNextBuffer(EventNr, BufferNr); });
    FOutputSheduler->SetOutputEvent([](int32_t, int32_t) {});
    // Counts 16 devices to a block of 32 addresses, so device 0 starts at address 0 and a device 5
    // would start at 5.
    for (int32_t d = 0; d < DVEXDeviceCount; ++d)
        FSettings.vDVEXAddressForDevNr[size_t(d)] = (d / 16) * 32 + d % 16;
    FDevTypeForVDVEXAddress.fill(Generic_Projector);
    // Builds the table from address to device; until then its zeros would name device 0 for every
    // address.
    ReorganizeVDVEXAddresses(0);
    // The delay is set before the enabled flag because SetAutoStandbyEnabled starts the countdown
    // with the delay stored at that moment.
    SetAutoStandbyDelay(GlobalSettings_ReadInteger(GlobalSection, QStringLiteral("AutoStandbyDelay"), 60000));
    SetAutoStandbyEnabled(
        GlobalSettings_ReadBool(GlobalSection, QStringLiteral("AutoStandbyEnabled"), false));
    // The hooks are installed only now because their answers read the devices, ports and address
    // tables set up above.
    FHooks = std::make_unique<TDVexManagerHooks>(*this);
    SetDVEXDeviceHooks(FHooks.get());
    // Registers only if the slot is empty, so an earlier manager stays the one that
    // GlobalDVexManager returns.
    TDVexManager* none = nullptr;
    AliveManager.compare_exchange_strong(none, this);
}

// Withdraws the manager from global reach before anything is destroyed. The exchange clears the
// slot only if it holds this manager, and the hooks are reset only if they are still its own, so
// another manager's entries survive.
TDVexManager::~TDVexManager() {
    TDVexManager* self = this;
    AliveManager.compare_exchange_strong(self, nullptr);
    if (&DVEXDeviceHooks() == FHooks.get())
        SetDVEXDeviceHooks(nullptr);
    GlobalSettings_WriteInteger(GlobalSection, QStringLiteral("AutoStandbyDelay"),
                                FSettings.AutoStandbyDelay);
    GlobalSettings_WriteBool(GlobalSection, QStringLiteral("AutoStandbyEnabled"),
                             FSettings.AutoStandbyEnabled);
    // The scheduler goes first because its update procedure calls back into this manager; the
    // devices, which point to the manager, go before the ports.
    FOutputSheduler.reset();
    for (auto& d : FDVEXDevice)
        d.reset();
    for (auto& port : FRS232Manager)
        port.reset();
}

// Called by a serial port. The status is stopped before the handlers run, so both of them already
// see msStopped; either handler may be empty.
void TDVexManager::EmergencyStop() {
    FStatus = msStopped;
    if (OnEmergencyStop)
        OnEmergencyStop(this);
    if (FOnEmergencyStop)
        FOnEmergencyStop();
}

// ---------------------------------------------------------------------------
// Devices and addresses

TDVEXDevice* TDVexManager::GetDVEXDevive(int32_t DevNr) {
    // Replaces a wrong index by 0 after the message, so the caller gets a device to work with
    // rather than a null pointer.
    if (DevNr < 0 || DevNr >= DVEXDeviceCount) {
        KTRMessageBox(QStringLiteral("Illegal access to DVEXDevice No") + QString::number(DevNr),
                      QStringLiteral("GlobalMediaManager error"), MB_OK, DefaultMessageBoxTimeOutMS);
        DevNr = 0;
    }
    return FDVEXDevice[size_t(DevNr)].get();
}

// Answers 0 for a wrong index, which is also a real address, so the result alone does not reveal
// the error.
int32_t TDVexManager::GetvDVEXAddressForDevNr(int32_t DevNr) const {
    return DevNr >= 0 && DevNr < DVEXDeviceCount ? FSettings.vDVEXAddressForDevNr[size_t(DevNr)] : 0;
}

// Refuses values outside 0..31 and changes nothing then. An address of 16..31 is accepted but does
// not stay, since the reorganization moves the device to the lowest free address below 16: with a
// single device, 20 becomes 0. Callers should read the address back after a true answer.
bool TDVexManager::SetvDVEXAddressForDevNr(int32_t DevNr, int32_t Value) {
    if (DevNr < 0 || DevNr >= DVEXDeviceCount || Value < 0 || Value > 31)
        return false;
    FSettings.vDVEXAddressForDevNr[size_t(DevNr)] = Value;
    FDVEXDevice[size_t(DevNr)]->SetNeedsDisplayDevSettings(true);
    ReorganizeVDVEXAddresses(DevNr);
    return true;
}

// Gives each device its own address below 16 as long as there are free ones, then rebuilds the
// reverse table. KeepDevNr wins a conflict: if devices 0 and 1 both stand at 3 and 0 is kept,
// device 0 stays at 3 and device 1 moves to 0, the lowest free address.
void TDVexManager::ReorganizeVDVEXAddresses(int32_t KeepDevNr) {
    std::array<int32_t, 32> count{};
    for (int32_t d = 0; d < DVEXDeviceCount; ++d)
        ++count[size_t(std::clamp(FSettings.vDVEXAddressForDevNr[size_t(d)], 0, 31))];
    for (int32_t d = 0; d < DVEXDeviceCount; ++d) {
        int32_t& a = FSettings.vDVEXAddressForDevNr[size_t(d)];
        a = std::clamp(a, 0, 31);
        if ((d == KeepDevNr || count[size_t(a)] == 1) && a % 32 < 16)
            continue;
        for (int32_t free = 0; free < 16; ++free)
            if (count[size_t(free)] == 0) {
                // The counts follow each move, so a device checked later sees that a former
                // duplicate is now alone at its address and leaves it there.
                --count[size_t(a)];
                ++count[size_t(free)];
                a = free;
                break;
            }
    }
    // Clears the table first so that addresses given up answer -1. If two devices still share an
    // address, the one with the higher number is entered.
    FDevNrForVDVEXAddress.fill(-1);
    for (int32_t d = 0; d < DVEXDeviceCount; ++d)
        FDevNrForVDVEXAddress[size_t(FSettings.vDVEXAddressForDevNr[size_t(d)])] = d;
}

int32_t TDVexManager::GetDevNrForVDVEXAddress(int32_t Address) const {
    return Address >= 0 && Address <= 31 ? FDevNrForVDVEXAddress[size_t(Address)] : -1;
}

TDVEXDevTyp TDVexManager::GetDevTypeForVDVEXAddress(int32_t Address) const {
    return Address >= 0 && Address <= 31 ? FDevTypeForVDVEXAddress[size_t(Address)] : Generic_Projector;
}

void TDVexManager::SetDevTypeForVDVEXAddress(int32_t Address, TDVEXDevTyp Type) {
    if (Address >= 0 && Address <= 31)
        FDevTypeForVDVEXAddress[size_t(Address)] = Type;
}

// The type is looked up by address, so a device that moves to another address takes on the type
// stored there.
TDVEXDevTyp TDVexManager::GetDevTypeForDevNr(int32_t DevNr) const {
    return DevNr >= 0 && DevNr < DVEXDeviceCount ? GetDevTypeForVDVEXAddress(GetvDVEXAddressForDevNr(DevNr))
                                                 : Generic_Projector;
}

// Address is written only on success. "A5" gives 5, while "B3" counts as 32 + 3 = 35, lies beyond
// 31 and answers false. The marlith:: prefix is needed to reach the free function, which this
// member of the same name hides.
bool TDVexManager::vDVexAddressFromString(const QString& Text, int32_t& Address) {
    const int32_t a = marlith::vDVexAddressFromString(Text);
    if (a < 0)
        return false;
    Address = a;
    return true;
}

// Finds the other half of a pair by address: the even types 8..14 look at the next address and the
// odd types 9..15 at the one before. A type 8 at address 4 thus gets the device at 5. The type of
// the device found is not checked, and Partner stays untouched when the answer is false.
bool TDVexManager::GetDevNrForMasterOrSlaveForDev(int32_t DevNr, int32_t& Partner) const {
    if (DevNr < 0 || DevNr >= DVEXDeviceCount)
        return false;
    const int32_t p = GetvDVEXAddressForDevNr(DevNr);
    const int32_t t = GetDevTypeForVDVEXAddress(p);
    int32_t other = -1;
    if ((t == 8 || t == 10 || t == 12 || t == 14) && p % 32 < 15)
        other = GetDevNrForVDVEXAddress(p + 1);
    else if ((t == 9 || t == 11 || t == 13 || t == 15) && p % 32 <= 15)
        other = GetDevNrForVDVEXAddress(p - 1);
    if (other < 0)
        return false;
    Partner = other;
    return true;
}

// Equal types always match. Beyond that, types 1, 3, 5, 6 and 7 form one group, and 8..15 match in
// pairs.
bool TDVexManager::DevsAreOfCompatibleType(int32_t DevNr1, int32_t DevNr2) const {
    if (DevNr1 < 0 || DevNr1 >= DVEXDeviceCount || DevNr2 < 0 || DevNr2 >= DVEXDeviceCount)
        return false;
    const int32_t a = GetDevTypeForDevNr(DevNr1);
    const int32_t b = GetDevTypeForDevNr(DevNr2);
    if (a == b)
        return true;
    auto ektapro = [](int32_t t) { return t == 1 || t == 3 || t == 5 || t == 6 || t == 7; };
    if (ektapro(a) && ektapro(b))
        return true;
    // Integer division forms the pairs: 8 and 9 both give 4, while 10 gives 5, so 9 and 10 do not
    // match.
    return a >= 8 && a <= 15 && b >= 8 && b <= 15 && a / 2 == b / 2;
}

void TDVexManager::AllDevicesNeedsToUpdateEveryUsedParameter() {
    for (auto& d : FDVEXDevice)
        d->DeviceNeedsToUpdateEveryUsedParameter();
}

bool TDVexManager::Reset_ScanningInfos() {
    for (auto& d : FDVEXDevice)
        d->ResetScanStrings();
    return false;
}

// ---------------------------------------------------------------------------
// Serial ports

TRS232Manager* TDVexManager::GetRS232Manager(int32_t /*Block*/) const {
    // One port serves every block, so the argument has no influence.
    return FRS232Manager[0].get();
}

void TDVexManager::SetComNrForAddressBlock(int32_t Block, int32_t ComNr) {
    if (Block != 0)
        return;
    if (Block >= DVEXAddressBlockCount)
        ComNr = 0;
    // Leaves the port alone when the number is unchanged, so repeating a setting does not set the
    // port up again.
    if (ComNr == FSettings.ComNrForAddressBlock[0])
        return;
    FRS232Manager[0]->SetComNr(ComNr);
    // Stores what the port reports after the change rather than the number asked for, so the
    // settings follow the port's real state.
    FSettings.ComNrForAddressBlock[0] = FRS232Manager[0]->ComNr();
}

int32_t TDVexManager::GetComNrForAddressBlock(int32_t Block) const {
    return Block == 0 ? FSettings.ComNrForAddressBlock[0] : 0;
}

int32_t TDVexManager::GetComNrForDevNr(int32_t /*DevNr*/) const {
    return FSettings.ComNrForAddressBlock[0];
}

bool TDVexManager::GetComNrEnabledForDevNr(int32_t /*DevNr*/) const {
    return FRS232Manager[0]->Enabled();
}

// Unlike GetComNrEnabledForDevNr, this also checks the device number and answers false for one
// that does not exist.
bool TDVexManager::OutputEnabledForDevNr(int32_t DevNr) const {
    return DevNr >= 0 && DevNr < DVEXDeviceCount && FRS232Manager[0]->Enabled();
}

QString TDVexManager::StringRS232NrForVDVEXAddress(int32_t /*Address*/) const {
    return FRS232Manager[0]->StringComNr();
}

bool TDVexManager::TestIfSomethingWasReceivedOnCOM() {
    bool received = false;
    // The port is asked before the || so that each one is tested and cleared; with the operands
    // swapped, the first hit would skip the rest.
    for (auto& port : FRS232Manager)
        received = port->TestRXNotEmptyAndClear() || received;
    return received;
}

// ---------------------------------------------------------------------------
// Output, standby and status

bool TDVexManager::SendOutResetSystemCommandToDevNr(int32_t DevNr) {
    const bool r = SendOutDeviceCommand(DevNr, 44);
    // Blocks the calling thread for 2.5 seconds whatever the command answered.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    return r;
}

bool TDVexManager::SendOutClearErrorFlagsCommandToDevNr(int32_t DevNr) {
    const bool r = SendOutDeviceCommand(DevNr, 52);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return r;
}

void TDVexManager::SetOutputDevicesEnabled(bool Value) {
    if (Value || !FSettings.OutputDevicesEnabled)
        return;
    for (auto& port : FRS232Manager) {
        // Lets a write in progress end before its port is disabled.
        port->WaitForWriteFinished();
        port->SetEnabled(false);
    }
    FSettings.OutputDevicesEnabled = false;
}

void TDVexManager::SetNumBuffers(int32_t Value) {
    if (FStatus != msStopped)
        FStatus = msStopped;
    // The status is stopped before the buffers change, and the number is read back because the
    // scheduler has the last word on it.
    FOutputSheduler->SetNumBuffers(Value);
    FSettings.NumBuffers = FOutputSheduler->NumBuffers();
}

void TDVexManager::SetGlobalStandbyMode(bool Value) {
    // Compared before the flag is overwritten, so only the change from off to on moves the
    // magazines; setting true again leaves them where they are.
    const bool starts = Value && !FSettings.GlobalStandbyMode;
    FSettings.GlobalStandbyMode = Value;
    NeedsUpdateOfGlobalStandbyMode = true;
    if (starts && FStandbySlideNr >= 0)
        for (auto& d : FDVEXDevice)
            if (d->Enabled())
                d->SetSlideNr(FStandbySlideNr);
    ActualizeDevices(true);
    for (auto& d : FDVEXDevice)
        d->SetNeedsDisplayDevState(true);
}

void TDVexManager::SetAutoStandbyEnabled(bool Value) {
    FSettings.AutoStandbyEnabled = Value;
    // Every call restarts the countdown, even when the value stays the same.
    NextTimeToEnableAutoStandby = ProgramClockMS() + FSettings.AutoStandbyDelay;
}

// Limits the delay to between one second and one hour, so 500 becomes 1000. The enabled flag is
// then set to its present value just to restart the countdown with the new delay.
void TDVexManager::SetAutoStandbyDelay(int32_t Value) {
    FSettings.AutoStandbyDelay = std::clamp(Value, 1000, 3600000);
    SetAutoStandbyEnabled(FSettings.AutoStandbyEnabled);
}

// Returns the caption for the standby display and drives the countdown as it does so, which means
// that it has to be called regularly.
QString TDVexManager::TestAutoStandbyOn() {
    if (!FSettings.AutoStandbyEnabled)
        return QStringLiteral("Auto");
    if (AutoStandby)
        return QStringLiteral("Standby");
    // Playback, or a standby already switched on, pushes the deadline ahead on each call, so the
    // full delay counts from the last call that found either of them.
    if (FStatus != msStopped || FSettings.GlobalStandbyMode)
        NextTimeToEnableAutoStandby = ProgramClockMS() + FSettings.AutoStandbyDelay;
    const int32_t r = int32_t(NextTimeToEnableAutoStandby - ProgramClockMS());
    // The 900 ms are added for display only; the deadline itself is judged by r. With 60000 ms
    // left, 60900 is passed on.
    if (r > 0)
        return MSToDurationStr(int64_t(r) + 900, 3);
    ActualizeDevices(true);
    return QStringLiteral("Standby");
}

// Rounds the position down to the scheduler's period. Without a media manager a millisecond counts
// 10000 units, so a period of 25 ms gives a raster of 250000 and 1260000 becomes 1250000. A
// position in the same raster step as the last one is dropped.
void TDVexManager::SetPlayPosition(int64_t Value) {
    TGlobalMediaManager* media = GlobalMediaManager();
    const int64_t periodMS = FOutputSheduler->PeriodMS();
    const int64_t raster = media ? media->MSToPosition(periodMS) : periodMS * 10000;
    Value = std::clamp<int64_t>(Value, 0, MaxZeitValue);
    if (raster > 0)
        Value -= Value % raster;
    if (Value == FPlayPosition_LastSet)
        return;
    // The status reads msStopped while the two positions are exchanged and then gets its former
    // value back.
    const TMediaStatus old = FStatus;
    FStatus = msStopped;
    FPlayPosition = Value;
    FPlayPosition_LastSet = Value;
    FStatus = old;
}

QString TDVexManager::GetInformations() const {
    return QStringLiteral("Errors: %1, Buffers: %2/%3/%4, Delay: %5/%6 ms max")
        .arg(Errors())
        .arg(PreparedBuffers())
        .arg(MinPreparedBuffers())
        .arg(FOutputSheduler->NumBuffers())
        .arg(OutputDelay())
        .arg(MaxOutputDelay());
}

// The devices get their idle turn on every pass. The part below runs only outside playback and
// only if a position was set since the last pass.
void TDVexManager::IdleAction(QObject* /*Sender*/, int64_t /*IdleTime*/) {
    for (auto& d : FDVEXDevice)
        d->IdleAction();
    if (FStatus == msPlaying || FPlayPosition_LastSet == FPlayPosition_LastIdleAction)
        return;
    // Noted before the devices are brought up to date, so a position that arrives meanwhile still
    // differs on the next pass and is not lost.
    FPlayPosition_LastIdleAction = FPlayPosition_LastSet.load();
    if (FStatus != msStopped)
        FStatus = msStopped;
    ActualizeDevices(false);
}

// ---------------------------------------------------------------------------
// Settings

TDVEXManagerSettings TDVexManager::GetSettingsRecord() {
    // The devices hold the current values, so their copies in FSettings are refreshed before the
    // record is returned.
    for (int32_t d = 0; d < DVEXDeviceCount; ++d) {
        FSettings.DVEXDeviceSettings[size_t(d)] = FDVEXDevice[size_t(d)]->Settings();
        FSettings.DVEXDeviceCustomSettings[size_t(d)] = FDVEXDevice[size_t(d)]->CustomSettings();
    }
    return FSettings;
}

// Takes over a whole record with the status stopped. The auto-standby values in it are not
// applied, as those come from the global settings in the constructor.
void TDVexManager::SetSettingsRecord(const TDVEXManagerSettings& Value) {
    if (FStatus != msStopped)
        FStatus = msStopped;
    TGlobalMediaManager* media = GlobalMediaManager();
    const int64_t periodMS = FOutputSheduler->PeriodMS();
    FSendeRaster = media ? media->MSToPosition(periodMS) : periodMS * 10000;
    SetComNrForAddressBlock(0, Value.ComNrForAddressBlock[0]);
    for (int32_t d = 0; d < DVEXDeviceCount; ++d) {
        FDVEXDevice[size_t(d)]->SetSettings(Value.DVEXDeviceSettings[size_t(d)]);
        // Reads the settings back so that the record holds what the device made of them.
        FSettings.DVEXDeviceSettings[size_t(d)] = FDVEXDevice[size_t(d)]->Settings();
        // Addresses are written directly and reorganized once after the loop;
        // SetvDVEXAddressForDevNr would already shift devices while the rest still have their old
        // addresses.
        FSettings.vDVEXAddressForDevNr[size_t(d)] = std::clamp(Value.vDVEXAddressForDevNr[size_t(d)], 0, 31);
    }
    ReorganizeVDVEXAddresses(0);
    SetNumBuffers(Value.NumBuffers);
    SetOutputDevicesEnabled(Value.OutputDevicesEnabled);
    SetGlobalStandbyMode(Value.GlobalStandbyMode);
}

TDVEXManagerSettingsValue TDVexManager::GetSettings() const {
    // The cast is needed because GetSettingsRecord refreshes FSettings, so even this const call
    // writes to the manager. The caller gets a copy of its own that later changes do not touch.
    return std::make_shared<const TDVEXManagerSettings>(const_cast<TDVexManager*>(this)->GetSettingsRecord());
}

void TDVexManager::SetSettings(const TDVEXManagerSettingsValue& Value) {
    // An empty pointer leaves all settings as they are.
    if (Value)
        SetSettingsRecord(*Value);
}

// Writes the manager's own values from FSettings and lets each device add its part. The port
// number is stored as well, although LoadValues does not read it.
void TDVexManager::SaveValues(TSectionItemDatei& ProjektDatei) {
    const QString manager = QStringLiteral("DVEX_Manager");
    ProjektDatei.WriteInteger(manager, QStringLiteral("NumBuffers"), FSettings.NumBuffers);
    for (int32_t d = 0; d < DVEXDeviceCount; ++d)
        ProjektDatei.WriteInteger(manager, QStringLiteral("DVEXAddressForDevNr") + QString::number(d),
                                  FSettings.vDVEXAddressForDevNr[size_t(d)]);
    ProjektDatei.WriteInteger(manager, QStringLiteral("COMNrForAddressBlock0"),
                              FSettings.ComNrForAddressBlock[0]);
    ProjektDatei.WriteInteger(QStringLiteral("DVEXDevices_Globals"), QStringLiteral("SavedNumberOfDevices"),
                              DVEXDeviceCount);
    for (auto& d : FDVEXDevice)
        d->SaveValues(ProjektDatei);
}

void TDVexManager::LoadValues(TSectionItemDatei& ProjektDatei) {
    const QString manager = QStringLiteral("DVEX_Manager");
    SetNumBuffers(int32_t(ProjektDatei.ReadInteger(manager, QStringLiteral("NumBuffers"), 40)));
    // A stored address outside 0..31 is refused, and the device keeps the one it has.
    for (int32_t d = 0; d < DVEXDeviceCount; ++d)
        SetvDVEXAddressForDevNr(d, int32_t(ProjektDatei.ReadInteger(
                                       manager, QStringLiteral("DVEXAddressForDevNr") + QString::number(d),
                                       d % 16 + (d / 16) * 32)));
    // The port is not reopened from a file.
    SetComNrForAddressBlock(0, 0);
    const int64_t saved = ProjektDatei.ReadInteger(QStringLiteral("DVEXDevices_Globals"),
                                                   QStringLiteral("SavedNumberOfDevices"), DVEXDeviceCount);
    // Clamped while still 64 bits wide, so a huge number cannot wrap in the cast. A file with more
    // devices loads only those that exist here; with fewer, the remaining devices keep their
    // values.
    const int32_t n = int32_t(std::clamp<int64_t>(saved, 0, DVEXDeviceCount));
    for (int32_t d = 0; d < n; ++d)
        FDVEXDevice[size_t(d)]->LoadValues(ProjektDatei);
}

} // namespace marlith
