/*
 * Turns the commands of a show into settings for one slide projector or adapter and keeps track of
 * which settings still have to be sent. The Calc...AtPos methods look up the command for a
 * position through WithCommandAt and store the result in FSettings, mostly through setters that
 * flag changed parameters with Mark. ParameterValue then supplies the number for a parameter, and
 * values reported by the hardware are held apart in the FIsActually fields. Brightness and slide
 * number are forced to 0 while the stored Standby is set, so CalcStandbyAtPos has to run first if
 * they are to match the same position. Changes to tray or timing only raise a flag, and IdleAction
 * later recalculates the affected commands.
 */
#include "devices/DVex_Device.h"

#include "core/Datei_SectionItem.h"
#include "core/Global_Log.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/clock/GlobalMedia_Manager.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace marlith {

namespace {

constexpr TDVEXDeviceClass P = DVEXDeviceClass_Projector;
constexpr TDVEXDeviceClass V = DVEXDeviceClass_0to10V_Adapter;
constexpr TDVEXDeviceClass R = DVEXDeviceClass_Relais_Adapter;
constexpr TDVEXDeviceClass S = DVEXDeviceClass_RS232_MIDI_Adapter;
constexpr TDVEXDeviceClass I = DVEXDeviceClass_IR_Adapter;

// Indexed directly by device type number, so the order of the rows is fixed: row 16 is the
// 0-10V-Adapter Master, for example. The number sets tested in the functions below rely on the
// same order.
const std::array<TDVEXDeviceInfo, DVEXDevTypCount> DeviceInfos{{
    {"not detected", P},
    {"Ektapro 4010 / 7000", P},
    {"Ektapro 4020", P},
    {"Ektapro 5000", P},
    {"Ektapro 5020", P},
    {"Ektapro 7020 / 7010", P},
    {"Ektapro 9000", P},
    {"Ektapro 9020 / 9010", P},
    {"DVLane-Adapter I Master", P},
    {"DVLane-Adapter I Slave", P},
    {"DVLane-Adapter II Master", P},
    {"DVLane-Adapter II Slave", P},
    {"DVLane-Adapter III Master", P},
    {"DVLane-Adapter III Slave", P},
    {"DVLane-Adapter IV Master", P},
    {"DVLane-Adapter IV Slave", P},
    {"0-10V-Adapter Master", V},
    {"0-10V-Adapter Slave", V},
    {"Audio-Adapter", P},
    {"Relais-Adapter", R},
    {"Digital-Adapter", P},
    {"Lamp-Adapter Master", P},
    {"Lamp-Adapter Slave", P},
    {"Dissolve-Adapter Master", P},
    {"Dissolve-Adapter Slave", P},
    {"Shutter-Adapter Master", P},
    {"Shutter-Adapter Slave", P},
    {"0-10V-Adapter II Master", V},
    {"0-10V-Adapter II Slave", V},
    {"Relais-Adapter II", R},
    {"Analog-Codec", P},
    {"Digital-Codec", P},
    {"Motor-Adapter Master", P},
    {"Motor-Adapter Slave", P},
    {"Servo-Adapter Master", P},
    {"Servo-Adapter Slave", P},
    {"RS232-Adapter Master", S},
    {"RS232-Adapter Slave", S},
    {"IR-Adapter Master", I},
    {"IR-Adapter Slave", I},
    {"Video-Adapter Master", P},
    {"Video-Adapter Slave", P},
    {"MIDI-Adapter Master", S},
    {"MIDI-Adapter Slave", S},
}};

TCustom_Device* CreateDVEXDevice(int32_t, PDevice_CustomSettings, std::atomic<int32_t>*,
                                 TDeviceSelectionChangedEvent) {
    // Devices belong to their manager; the class registry makes none.
    return nullptr;
}

// A manager passed by the caller takes precedence over the global one. The result is null when
// neither exists, and callers have to handle that.
TCommandListmanager* ListManager(TCommandListmanager* Manager) {
    if (Manager)
        return Manager;
    TGlobalMediaManager* media = GlobalMediaManager();
    return media ? media->CommandListManager() : nullptr;
}

// Milliseconds as a position (100-ns units without a media manager).
int64_t MSToPos(int64_t MS) {
    TGlobalMediaManager* media = GlobalMediaManager();
    return media ? media->MSToPosition(MS) : MS * 10000;
}

} // namespace

// Row 0, "not detected", stands in for a type number outside the table, so the returned reference
// is valid even for -1 or a number past the end.
const TDVEXDeviceInfo& DVEXDeviceInfo(int32_t DevTyp) {
    return DeviceInfos[size_t(DevTyp >= 0 && DevTyp < DVEXDevTypCount ? DevTyp : 0)];
}

// By the rows of DeviceInfos these are the masters of the four DVLane adapters (8, 10, 12, 14),
// the first 0-10V master (16) and the audio adapter (18). The slaves are left out.
bool DVEXDevTypInDownloadSet(int32_t DevTyp) {
    return DevTyp == 8 || DevTyp == 10 || DevTyp == 12 || DevTyp == 14 || DevTyp == 16 || DevTyp == 18;
}

// Covers the projector rows 1 to 7 and both lamp adapter rows, 21 and 22.
bool DVEXDevTypInSpecialCommandsSet(int32_t DevTyp) {
    return (DevTyp >= 1 && DevTyp <= 7) || DevTyp == 21 || DevTyp == 22;
}

// These parameters trigger a transmission instead of describing a lasting state.
// FindUpdateParameter therefore does not offer them for cyclic repetition, which would send the
// same byte twice.
bool DVEXParameterIsOneShot(TDVEXParameter P) {
    return P == ppRS232_SendDataByteToAdapter || P == ppRS232_SendCommandByteToAdapter ||
           P == ppIR_SendCommandByteToAdapter;
}

// One shared record that serves as the starting value for new devices and as the reference for
// SaveValues and LoadValues. Building it on first use keeps it independent of the order in which
// static objects are initialised.
const TDVEXDeviceSettings& DefaultDVEXDeviceSettings() {
    static const TDVEXDeviceSettings settings{};
    return settings;
}

// ---------------------------------------------------------------------------

const TDeviceControlClassInfo TDVEXDevice::ClassInfoData{"TDVEXDevice", &TCustom_Device::ClassInfoData,
                                                         &CreateDVEXDevice};

TDVEXDevice::TDVEXDevice(TCustomDVexManager* AOwner, int32_t AAddress, PDevice_CustomSettings CustomSettings,
                         TDeviceSelectionChangedEvent OnSelectedChange)
    : TCustom_Device(AAddress, CustomSettings, nullptr, std::move(OnSelectedChange)),
      FSettings(DefaultDVEXDeviceSettings()), FOwner(AOwner) {
    SetNeedsDisplayDevState(true);
    SetNeedsDisplayDevSettings(true);
}

// Raises both update flags together, so the direct and the buffered path each have their own
// record of the change.
void TDVEXDevice::Mark(TDVEXParameter P) {
    NeedsUpdateOfParameter[P] = true;
    NeedsUpdateOfParameterForBuffering[P] = true;
}

// Field refers to a member of FSettings. An unchanged value returns early and causes neither a
// redraw nor a new transmission.
void TDVEXDevice::SetOption(bool& Field, bool Value, TDVEXParameter P) {
    if (Field == Value)
        return;
    Field = Value;
    SetNeedsDisplayDevState(true);
    Mark(P);
}

void TDVEXDevice::SetEnabled(bool Value) {
    TCustom_Device::SetEnabled(Value);
    // A device enabled for the first time gets a name built from its address, such as "Projector
    // 3". A name that is already set is kept.
    if (Value && DevName().isEmpty())
        SetDevName(QStringLiteral("Projector ") + QString::number(Address()));
    SetNeedsDisplayDevSettings(true);
    // Flags standby even if its value did not change, so enabling or disabling leads to the
    // current standby state being marked for sending.
    Mark(ppStandby);
}

// Carries out recalculations that setters have postponed, so several changes in a row cost one
// pass. A standard exception is logged and goes no further; if the transport pass throws, its flag
// is still set and the next idle call tries again.
void TDVEXDevice::IdleAction() {
    try {
        if (RecalcTransportCommandsBeforeDisplaying)
            ReCalc_SlideTransportCommands();
        if (RecalcRelaisCommandsBeforeDisplaying)
            ReCalc_RelaisCommands();
    } catch (const std::exception& e) {
        GlobalLog(QStringLiteral("TDVEXDevice.IdleAction exception: ") + QString::fromUtf8(e.what()));
    }
}

void TDVEXDevice::ResetScanStrings() {
    Scan_IR_String.clear();
    Scan_RS232_String.clear();
    SetNeedsDisplayDevState(true);
}

// Brightness is held in steps from 0 to 1000. Standby or a disabled device overrides the requested
// value with 0 before the comparison, so a lamp already at 0 is not marked again.
void TDVEXDevice::SetBrightness(int32_t Value) {
    if (FSettings.Standby || !Enabled())
        Value = 0;
    if (Value == FSettings.Brightness)
        return;
    FSettings.Brightness = std::clamp(Value, 0, 1000);
    SetNeedsDisplayDevState(true);
    Mark(ppBrightness);
}

void TDVEXDevice::SetSlideNr(int32_t Value) {
    if (FSettings.Standby || !Enabled())
        Value = 0;
    if (Value == FSettings.SlideNr)
        return;
    // 255 is a special slide number that is stored as it is, without wrapping or clamping.
    if (Value != 255) {
        const int32_t tray = FSettings.TraySize;
        // A round tray has TraySize + 1 positions counting position 0. With TraySize 80, -1
        // becomes 80 and 81 becomes 0. A straight tray stops at its ends instead, here at 0 and
        // 81.
        if (FSettings.RoundTray)
            Value = Value < 0 ? tray + Value + 1 : Value % (tray + 1);
        else
            Value = std::clamp(Value, 0, tray + 1);
    }
    FSettings.SlideNr = Value;
    TGlobalMediaManager* media = GlobalMediaManager();
    // During playback nothing is marked if the device already reports the wanted slide. The new
    // number has been stored by then, so later comparisons still use it.
    if (media && media->Status() == msPlaying && Value == FIsActually_SlideNr)
        return;
    SetNeedsDisplayDevState(true);
    Mark(ppSlideNr);
}

void TDVEXDevice::SetShutterClosed(bool Value) {
    SetOption(FSettings.ShutterClosed, Value, ppShutter);
}

void TDVEXDevice::SetStandby(bool Value) {
    SetOption(FSettings.Standby, Value, ppStandby);
}

// The four relays are compared and marked as one unit, because ParameterValue sends them together
// in a single number.
void TDVEXDevice::SetRelaisState(const TRelaisState& Value) {
    if (Value == FSettings.RelaisState)
        return;
    FSettings.RelaisState = Value;
    SetNeedsDisplayDevState(true);
    Mark(ppRelais);
}

void TDVEXDevice::SetOutput(int32_t Value) {
    // Output is a percentage that scales the lamp. It marks no parameter itself; the new value
    // takes effect when CalcBrightnessAtPos next computes the brightness.
    FSettings.Output = std::clamp(Value, 0, 100);
    SetNeedsDisplayDevSettings(true);
    SetNeedsDisplayDevState(true);
}

void TDVEXDevice::SetAfterglowTimeMS(int32_t Value) {
    if (Value == FSettings.AfterglowTimeMS)
        return;
    FSettings.AfterglowTimeMS = std::clamp(Value, 0, 10000);
    // The afterglow time is part of the duration of each transport command, so those durations
    // have to be computed again.
    RecalcTransportCommandsBeforeDisplaying = true;
    SetNeedsDisplayDevSettings(true);
    SetNeedsDisplayDevState(true);
}

int64_t TDVEXDevice::AfterglowTime() const {
    return MSToPos(FSettings.AfterglowTimeMS);
}

void TDVEXDevice::SetTransportTimeMS(int32_t Value) {
    if (Value == FSettings.TransportTimeMS)
        return;
    // The lower limit of 200 ms keeps a transport from having no duration.
    FSettings.TransportTimeMS = std::clamp(Value, 200, 10000);
    RecalcTransportCommandsBeforeDisplaying = true;
    // The transport time is tracked by its own download flag, not by an entry in the parameter
    // flags that Mark sets.
    NeedsDownloadOfTransportTimeMS = true;
    SetNeedsDisplayDevState(true);
}

void TDVEXDevice::SetTransportTimeRandomMS(int32_t Value) {
    if (Value == FSettings.TransportTimeRandomMS)
        return;
    FSettings.TransportTimeRandomMS = Value;
    RecalcTransportCommandsBeforeDisplaying = true;
    SetNeedsDisplayDevState(true);
}

void TDVEXDevice::SetTraySize(int32_t Value) {
    if (Value == FSettings.TraySize)
        return;
    // With at most 250 slides the highest position a straight tray allows is 251, which stays
    // clear of the special number 255.
    FSettings.TraySize = std::clamp(Value, 10, 250);
    RecalcTransportCommandsBeforeDisplaying = true;
    SetNeedsDisplayDevState(true);
}

void TDVEXDevice::SetRandomAccess(bool Value) {
    if (Value == FSettings.RandomAccess)
        return;
    // Random access selects a different duration formula in CalcSlideTransportDurationMS, so
    // existing transport commands need new durations.
    FSettings.RandomAccess = Value;
    RecalcTransportCommandsBeforeDisplaying = true;
    SetNeedsDisplayDevState(true);
}

void TDVEXDevice::SetRoundTray(bool Value) {
    if (Value == FSettings.RoundTray)
        return;
    FSettings.RoundTray = Value;
    RecalcTransportCommandsBeforeDisplaying = true;
    SetNeedsDisplayDevState(true);
}

// Takes over a complete record as it stands, without the range limits that the individual setters
// apply.
void TDVEXDevice::SetSettings(const TDVEXDeviceSettings& Value) {
    // This comparison has to come before the assignment, which overwrites the old transport time.
    NeedsDownloadOfTransportTimeMS = FSettings.TransportTimeMS != Value.TransportTimeMS;
    FSettings = Value;
    SetNeedsDisplayDevState(true);
    SetNeedsDisplayDevSettings(true);
    RecalcTransportCommandsBeforeDisplaying = true;
    RecalcRelaisCommandsBeforeDisplaying = true;
    // Sets the flags from the update list alone, whether or not a value changed. Flags of
    // parameters outside the list are cleared, including ones that were pending.
    for (int32_t p = 0; p < DVEXParameterCount; ++p) {
        const bool in = DVEXParameterIn(Value.UpdateParameterList, TDVEXParameter(p));
        NeedsUpdateOfParameter[size_t(p)] = in;
        NeedsUpdateOfParameterForBuffering[size_t(p)] = in;
    }
}

// The setters for reported values change only the FIsActually fields and the display. They leave
// FSettings alone and mark nothing, so a report from the hardware does not trigger a transmission.
void TDVEXDevice::SetIsActually_Brightness(int32_t Value) {
    FIsActually_Brightness = Value;
    SetNeedsDisplayDevState(true);
}
void TDVEXDevice::SetIsActually_SlideNr(int32_t Value) {
    FIsActually_SlideNr = Value;
    SetNeedsDisplayDevState(true);
}
void TDVEXDevice::SetIsActually_ShutterClosed(bool Value) {
    FIsActually_ShutterClosed = Value;
    SetNeedsDisplayDevState(true);
}
void TDVEXDevice::SetIsActually_Standby(bool Value) {
    FIsActually_Standby = Value;
    SetNeedsDisplayDevState(true);
}

// Builds the display text as character, decimal and hexadecimal value: 65 gives 'A',  65,  $41.
// The character is left out for 0 and negative values, and only the low eight bits appear in the
// hexadecimal part, so -1 shows $FF.
void TDVEXDevice::SetIsActually_RS232Byte(int32_t Value) {
    FIsActually_RS232Byte = Value;
    QString s = QString::number(Value) + QStringLiteral(",  $") +
                QStringLiteral("%1").arg(uint32_t(Value) & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    if (Value > 0)
        s = QLatin1Char('\'') + QChar(char16_t(Value)) + QStringLiteral("',  ") + s;
    Scan_RS232_String = s;
    SetNeedsDisplayDevState(true);
}

// The text joins the number with the user's description of that command. For a number outside 0 to
// 63 the description is empty and only the number is shown.
void TDVEXDevice::SetIsActually_IRByte(int32_t Value) {
    FIsActually_IRByte = Value;
    Scan_IR_String =
        QLatin1Char('#') + QString::number(Value) + QStringLiteral("  ") + GetIRCommandDescription(Value);
    SetNeedsDisplayDevState(true);
}

// An index outside the four relays reads as open, and the setter below ignores it, so callers need
// no range check of their own.
bool TDVEXDevice::GetIsActually_RelaisClosed(int32_t Index) const {
    return Index >= 0 && Index < 4 && FIsActually_RelaisClosed[size_t(Index)];
}

void TDVEXDevice::SetIsActually_RelaisClosed(int32_t Index, bool Value) {
    if (Index < 0 || Index >= 4)
        return;
    FIsActually_RelaisClosed[size_t(Index)] = Value;
    SetNeedsDisplayDevState(true);
}

QString TDVEXDevice::GetIRCommandDescription(int32_t Index) const {
    return Index >= 0 && Index < 64 ? FSettings.IRCommandDescription[size_t(Index)] : QString();
}

void TDVEXDevice::SetIRCommandDescription(int32_t Index, const QString& Value) {
    if (Index >= 0 && Index < 64)
        FSettings.IRCommandDescription[size_t(Index)] = Value;
}

// Gives each setting as the plain number to be sent. Switches become 0 or 1, and unknown
// parameters give 0.
int32_t TDVEXDevice::ParameterValue(TDVEXParameter P) const {
    const TDVEXDeviceSettings& s = FSettings;
    switch (P) {
    case ppStandby:
        return s.Standby ? 1 : 0;
    case ppSlideNr:
        return s.SlideNr;
    case ppShutter:
        return s.ShutterClosed ? 1 : 0;
    case ppBrightness:
        return s.Brightness;
    case ppAutoFocus:
        return s.AutoFocus ? 1 : 0;
    case ppHighLight:
        return s.HighLight ? 1 : 0;
    case ppAutoShutter:
        return s.AutoShutter ? 1 : 0;
    case ppBlockKeys:
        return s.BlockKeys ? 1 : 0;
    case ppBlockFocus:
        return s.BlockFocus ? 1 : 0;
    case ppFocus:
        return 0;
    case ppRelais:
        // Packs the relays into bits 0 to 3. With the first and third relay closed the result is 1
        // + 4 = 5.
        return (s.RelaisState[0] ? 1 : 0) + (s.RelaisState[1] ? 2 : 0) + (s.RelaisState[2] ? 4 : 0) +
               (s.RelaisState[3] ? 8 : 0);
    case ppRS232_SendDataByteToAdapter:
    case ppRS232_SendCommandByteToAdapter:
        return s.RS232Byte;
    case ppIR_SendCommandByteToAdapter:
        return s.IRByte;
    }
    return 0;
}

void TDVEXDevice::DeviceNeedsToUpdateEveryUsedParameter() {
    for (int32_t p = 0; p < DVEXParameterCount; ++p)
        if (DVEXParameterIn(FSettings.UpdateParameterList, TDVEXParameter(p)))
            Mark(TDVEXParameter(p));
}

// Picks the next parameter for cyclic refreshing and returns true if it should be sent. After a
// pick, UpdateCount runs from 3 down to -1, so four calls return false before the next pick.
bool TDVEXDevice::FindUpdateParameter(TDVEXParameter& Parameter) {
    // The bit mask makes sure that at least one real parameter is in the list. Without it, an
    // empty list or one with only higher bits set would keep the search loop below running
    // forever.
    if (Enabled() && UpdateCount < 0 &&
        (FSettings.UpdateParameterList & ((1u << DVEXParameterCount) - 1)) != 0) {
        UpdateCount = 3;
        // Starts with the parameter after the last pick and wraps around, so the listed parameters
        // take turns. If only one is listed, the search comes back to it.
        do
            UpdateActualParameter = TDVEXParameter((UpdateActualParameter + 1) % DVEXParameterCount);
        while (!DVEXParameterIn(FSettings.UpdateParameterList, UpdateActualParameter));
        Parameter = UpdateActualParameter;
        // A one-shot parameter uses up its turn but is reported as nothing to send.
        return !DVEXParameterIsOneShot(Parameter);
    }
    --UpdateCount;
    return false;
}

int32_t TDVEXDevice::CalcSlideTransportDurationMS(int32_t SourceSlide, int32_t DestSlide) const {
    // The distance to or from the special number 255 is unknown, so a fixed time is used.
    if (SourceSlide == 255 || DestSlide == 255)
        return 5000;
    int32_t n = std::abs(DestSlide - SourceSlide);
    // Without tray movement only the afterglow time remains.
    if (n == 0)
        return FSettings.AfterglowTimeMS;
    // A round tray can turn either way, so the shorter path counts. With TraySize 80 there are 81
    // positions; going from 2 to 79 is 77 steps one way, but 81 - 77 = 4 the other way.
    if (FSettings.RoundTray) {
        const int32_t t = FSettings.TraySize + 1;
        while (n > t)
            n -= t;
        if (n > t / 2)
            n = t - n;
    }
    // With random access the first step costs the full transport time and each further step only
    // the shorter random time. For 4 steps, 1000 ms transport, 100 ms random and 500 ms afterglow
    // this gives 500 + 1000 + 300 = 1800 ms, against 4500 ms by the formula below.
    if (FSettings.RandomAccess)
        return FSettings.AfterglowTimeMS + FSettings.TransportTimeMS +
               (n - 1) * FSettings.TransportTimeRandomMS;
    return n * FSettings.TransportTimeMS + FSettings.AfterglowTimeMS;
}

// Brings slide numbers, step counts and durations of this device's transport commands in line with
// each other. Each command starts from the slide the previous one reached, so the list is walked
// in order, starting at slide 0.
void TDVEXDevice::ReCalc_SlideTransportCommands(TCommandListmanager* Manager) {
    TCommandListmanager* manager = ListManager(Manager);
    if (!manager)
        return;
    if (!manager->Enter_CS_CommandListManager(false))
        return;
    try {
        if (TCommandList* list = manager->GetCommandList(TDVEXTransportCommand::Class(), Address(), false)) {
            int32_t source = 0;
            for (int32_t i = 0; i < list->CommandCount(); ++i) {
                auto* c = dynamic_cast<TDVEXTransportCommand*>(list->GetCommand(i));
                if (!c)
                    continue;
                // A relative command keeps its steps and gets a new slide number; an absolute one
                // keeps its number and gets new steps. After slide 5, a step of 1 leads to slide
                // 6, and an absolute command to slide 10 then gets 4 steps.
                if (c->IsRelativeTransport()) {
                    int32_t nr = source + c->DirectReadWrite_SlideSteps();
                    // One device per address: this device's tray decides.
                    if (FSettings.RoundTray)
                        nr %= FSettings.TraySize + 1;
                    c->SetDirectReadWrite_SlideNr(nr);
                } else {
                    c->SetDirectReadWrite_SlideSteps(c->DirectReadWrite_SlideNr() - source);
                }
                const int32_t nr = c->DirectReadWrite_SlideNr();
                c->SetDauer(MSToPos(CalcSlideTransportDurationMS(source, nr)));
                c->Refresh();
                // After the special number 255 the following command is calculated from slide 0.
                source = nr == 255 ? 0 : nr;
            }
        }
    } catch (...) {
        // The critical section must be left before the exception travels on, or the command list
        // would stay locked.
        manager->Leave_CS_CommandListManager(false);
        throw;
    }
    manager->Leave_CS_CommandListManager(false);
    // Reached only after a complete pass. The early returns for a missing manager or a refused
    // lock leave the flag set, so IdleAction tries again.
    RecalcTransportCommandsBeforeDisplaying = false;
}

// Gives each relay command the full state of all four relays, so CalcRelaisStateAtPos can read it
// from a single command without looking back.
void TDVEXDevice::ReCalc_RelaisCommands(TCommandListmanager* Manager) {
    TCommandListmanager* manager = ListManager(Manager);
    if (manager && manager->Enter_CS_CommandListManager(false)) {
        if (TCommandList* list = manager->GetCommandList(TDVEXRelaisCommand::Class(), Address(), false)) {
            TRelaisState previous = DVEXDefaultRelaisState;
            for (int32_t i = 0; i < list->CommandCount(); ++i) {
                auto* c = dynamic_cast<TDVEXRelaisCommand*>(list->GetCommand(i));
                if (!c)
                    continue;
                // A relay without an action inherits its state from the command before. If one
                // command closes the first relay and the next has no action for it, the relay
                // stays closed in both.
                for (int32_t r = 0; r < 4; ++r) {
                    const TRelaisAction a = c->GetRelaisAction(r);
                    c->RelaisState[size_t(r)] =
                        a != raRelaisNoAction ? a == raRelaisClose : previous[size_t(r)];
                }
                previous = c->RelaisState;
            }
        }
        manager->Leave_CS_CommandListManager(false);
    }
    RecalcRelaisCommandsBeforeDisplaying = false;
}

// Finds the command of the given class for a position and passes it to Body while the command list
// is locked. Body receives null and false if there is no manager or no command at all. If the lock
// is refused, Body does not run and the result is false; the callers then return the value stored
// earlier.
template <class F>
bool TDVEXDevice::WithCommandAt(TCommandClass Class, int64_t Position, TCommandListmanager* Manager, F Body) {
    Manager = ListManager(Manager);
    if (!Manager) {
        Body(nullptr, false);
        return true;
    }
    if (!Manager->Enter_CS_CommandListManager(false))
        return false;
    try {
        TCommandList* list = Manager->GetCommandList(Class, Address(), false);
        if (!list || list->CommandCount() == 0)
            Body(nullptr, false);
        else
            Body(list->LastCommandInPosition(Position), true);
    } catch (const std::exception& e) {
        GlobalLog(QStringLiteral("TDVEXDevice exception: ") + QString::fromUtf8(e.what()));
    }
    Manager->Leave_CS_CommandListManager(false);
    return true;
}

int32_t TDVEXDevice::CalcBrightnessAtPos(int64_t Position, TCommandListmanager* Manager) {
    if (!Enabled()) {
        SetBrightness(0);
        return Brightness();
    }
    WithCommandAt(TDVEXLampCommand::Class(), Position, Manager, [&](TCustomCommand* found, bool) {
        auto* c = dynamic_cast<TDVEXLampCommand*>(found);
        if (!c) {
            SetBrightness(0);
            return;
        }
        // Combines lamp brightness and Output, both in percent, into the 0 to 1000 scale: 80 at an
        // Output of 50 gives 80 * 50 / 10 = 400. In the default rounding mode nearbyint rounds
        // halves to the even number, so 2.5 becomes 2.
        const double b = double(c->BrightnessAtPosition(Position)) * FSettings.Output / 10.0;
        SetBrightness(int32_t(std::nearbyint(b)));
    });
    return Brightness();
}

int32_t TDVEXDevice::CalcSlideNrAtPos(int64_t Position, TCommandListmanager* Manager) {
    if (!Enabled()) {
        SetSlideNr(0);
        return SlideNr();
    }
    // Looking up an earlier position delays each slide change by the afterglow time. With 500 ms
    // of afterglow, a transport placed at 10000 ms changes the slide number from 10500 ms on.
    const int64_t at = Position - AfterglowTime();
    WithCommandAt(TDVEXTransportCommand::Class(), at, Manager, [&](TCustomCommand* found, bool) {
        auto* c = dynamic_cast<TDVEXTransportCommand*>(found);
        SetSlideNr(c ? c->DirectReadWrite_SlideNr() : 0);
    });
    return SlideNr();
}

bool TDVEXDevice::CalcStandbyAtPos(int64_t Position, TCommandListmanager* Manager) {
    if (!Enabled()) {
        SetStandby(false);
        return Standby();
    }
    WithCommandAt(TDVEXStandbyCommand::Class(), Position, Manager, [&](TCustomCommand* found, bool) {
        auto* c = dynamic_cast<TDVEXStandbyCommand*>(found);
        // Standby holds only while the command lasts, with the end excluded. A command starting at
        // 1000 with a length of 500 is active at 1499 but no longer at 1500.
        SetStandby(c && Position < c->StartZeit() + c->Dauer());
    });
    return Standby();
}

bool TDVEXDevice::CalcShutterClosedAtPos(int64_t Position, TCommandListmanager* Manager) {
    if (!Enabled()) {
        SetShutterClosed(false);
        return ShutterClosed();
    }
    WithCommandAt(TDVEXShutterCommand::Class(), Position, Manager, [&](TCustomCommand* found, bool) {
        auto* c = dynamic_cast<TDVEXShutterCommand*>(found);
        SetShutterClosed(c && Position < c->StartZeit() + c->Dauer());
    });
    return ShutterClosed();
}

TRelaisState TDVEXDevice::CalcRelaisStateAtPos(int64_t Position, TCommandListmanager* Manager) {
    if (!Enabled()) {
        SetRelaisState(DVEXDefaultRelaisState);
        return RelaisState();
    }
    WithCommandAt(TDVEXRelaisCommand::Class(), Position, Manager, [&](TCustomCommand* found, bool) {
        auto* c = dynamic_cast<TDVEXRelaisCommand*>(found);
        // The relays keep the state of the last command beyond its end, so its duration is not
        // tested here, in contrast to standby and shutter.
        SetRelaisState(c ? c->RelaisState : DVEXDefaultRelaisState);
    });
    return RelaisState();
}

// Sends a command step by step, one value for each call. With two data bytes and a sending ID of
// 7, successive calls give 263, the first byte, the second byte, the delay, 519 and finally -1.
// The value -1 means there is nothing to send, and no parameter is marked for it.
int32_t TDVEXDevice::CalcRS232ByteAtPos(int64_t Position, TCommandListmanager* Manager) {
    if (!Enabled()) {
        FSettings.RS232Byte = -1;
        return FSettings.RS232Byte;
    }
    WithCommandAt(
        TDVEXRS232Command::Class(), Position, Manager, [&](TCustomCommand* found, bool hasCommands) {
            auto* c = dynamic_cast<TDVEXRS232Command*>(found);
            if (!c) {
                FSettings.RS232Byte = -1;
            } else {
                const int64_t start = c->StartZeit();
                // A newly reached command starts only within one raster step of its beginning, so
                // jumping into its middle does not start it. Hitting the beginning exactly starts
                // it even if it was the current command already, for example after going back to
                // it.
                const bool starts = (found != RS232_ActualCommand && Position <= start + c->RasterWert()) ||
                                    Position == start;
                if (starts) {
                    RS232_ActuallySendingACommand = true;
                    RS232_DataIndex = 0;
                    ++RS232_SendingID;
                    FSettings.RS232Byte = 256 + RS232_SendingID;
                    Mark(ppRS232_SendCommandByteToAdapter);
                } else if (RS232_ActuallySendingACommand) {
                    const int32_t length = int32_t(c->RS232Data.size());
                    if (RS232_DataIndex < length) {
                        FSettings.RS232Byte = c->RS232Data[size_t(RS232_DataIndex)];
                        Mark(ppRS232_SendDataByteToAdapter);
                        ++RS232_DataIndex;
                    } else if (RS232_DataIndex == length) {
                        // Once the data bytes are through, the delay goes out as a command byte,
                        // followed on the next call by the closing value 512 plus the ID used at
                        // the start.
                        FSettings.RS232Byte = c->RS232Delay;
                        Mark(ppRS232_SendCommandByteToAdapter);
                        ++RS232_DataIndex;
                    } else if (RS232_DataIndex == length + 1) {
                        FSettings.RS232Byte = 512 + RS232_SendingID;
                        Mark(ppRS232_SendCommandByteToAdapter);
                        ++RS232_DataIndex;
                    } else {
                        RS232_ActuallySendingACommand = false;
                        RS232_DataIndex = std::numeric_limits<int32_t>::max();
                        FSettings.RS232Byte = -1;
                    }
                } else {
                    FSettings.RS232Byte = -1;
                }
            }
            // Has to follow the comparison above, which needs the previous command. A null result
            // is stored too, so a command counts as new when the position returns to it.
            if (hasCommands)
                RS232_ActualCommand = found;
        });
    return FSettings.RS232Byte;
}

int32_t TDVEXDevice::CalcIRCommandAtPos(int64_t Position, TCommandListmanager* Manager) {
    if (!Enabled()) {
        FSettings.IRByte = -1;
        return FSettings.IRByte;
    }
    WithCommandAt(TDVEXIRCommand::Class(), Position, Manager, [&](TCustomCommand* found, bool hasCommands) {
        auto* c = dynamic_cast<TDVEXIRCommand*>(found);
        // Uses the same start condition as the RS232 commands, but the whole command is one value.
        // With a start at 1000 and a raster of 40, a call at 1010 gives the command ID and the
        // next one at 1050 gives -1.
        if (c && ((found != IR_ActualCommand && Position <= c->StartZeit() + c->RasterWert()) ||
                  Position == c->StartZeit())) {
            FSettings.IRByte = c->IR_Command_ID;
            Mark(ppIR_SendCommandByteToAdapter);
        } else {
            FSettings.IRByte = -1;
        }
        if (hasCommands)
            IR_ActualCommand = found;
    });
    return FSettings.IRByte;
}

// ---------------------------------------------------------------------------
// Persistence: only what differs from the default record is written.

void TDVEXDevice::SaveValues(TSectionItemDatei& ProjektDatei) {
    TCustom_Device::SaveValues(ProjektDatei);
    const QString s = SectionName();
    const TDVEXDeviceSettings& d = DefaultDVEXDeviceSettings();
    const TDVEXDeviceSettings& v = FSettings;
    // Omitting defaults ties stored projects to the default record: changing a default later also
    // changes what older projects load for that key. Slide number, brightness, standby and other
    // running states are not stored.
    auto integer = [&](const char* Key, int64_t Value, int64_t Default) {
        if (Value != Default)
            ProjektDatei.WriteInteger(s, QLatin1String(Key), Value);
    };
    auto boolean = [&](const char* Key, bool Value, bool Default) {
        if (Value != Default)
            ProjektDatei.WriteBoolean(s, QLatin1String(Key), Value);
    };
    integer("DeviceClass", v.DVEXDeviceClass, d.DVEXDeviceClass);
    integer("AfterglowTimeMS", v.AfterglowTimeMS, d.AfterglowTimeMS);
    // The unusual capitals in this key and the next are part of the stored format and match the
    // keys in LoadValues.
    integer("TRansportTimeMS", v.TransportTimeMS, d.TransportTimeMS);
    integer("TRansportTimeRandomMS", v.TransportTimeRandomMS, d.TransportTimeRandomMS);
    integer("Output", v.Output, d.Output);
    integer("TraySize", v.TraySize, d.TraySize);
    boolean("RoundTray", v.RoundTray, d.RoundTray);
    boolean("RandomAccess", v.RandomAccess, d.RandomAccess);
    boolean("AutoFocus", v.AutoFocus, d.AutoFocus);
    boolean("HighLight", v.HighLight, d.HighLight);
    boolean("AutoShutter", v.AutoShutter, d.AutoShutter);
    boolean("BlockKeys", v.BlockKeys, d.BlockKeys);
    boolean("BlockFocus", v.BlockFocus, d.BlockFocus);
    for (int32_t i = 0; i < 64; ++i)
        if (v.IRCommandDescription[size_t(i)] != d.IRCommandDescription[size_t(i)])
            ProjektDatei.WriteString(s, QStringLiteral("IRCommandDescription_") + QString::number(i),
                                     v.IRCommandDescription[size_t(i)]);
    // The list is written as one character per parameter, in the order of the parameter numbers.
    // If only parameters 0 and 3 are listed, the text begins with 1001 and continues with zeros.
    if (v.UpdateParameterList != d.UpdateParameterList) {
        QString list;
        for (int32_t p = 0; p < DVEXParameterCount; ++p)
            list += DVEXParameterIn(v.UpdateParameterList, TDVEXParameter(p)) ? QLatin1Char('1')
                                                                              : QLatin1Char('0');
        ProjektDatei.WriteString(s, QStringLiteral("UpdateParameterList"), list);
    }
}

// Values go through the setters, which apply their limits and raise the flags for redrawing and
// recalculation. A missing key gives the default, matching what SaveValues leaves out.
void TDVEXDevice::LoadValues(TSectionItemDatei& ProjektDatei) {
    TCustom_Device::LoadValues(ProjektDatei);
    const QString s = SectionName();
    const TDVEXDeviceSettings& d = DefaultDVEXDeviceSettings();
    auto integer = [&](const char* Key, int64_t Default) {
        // Limits the 64-bit number before the conversion, which could otherwise turn a huge value
        // into an unrelated one. 5000000000 becomes 2147483647, and SetAfterglowTimeMS, for
        // example, then reduces that to 10000.
        return int32_t(std::clamp<int64_t>(ProjektDatei.ReadInteger(s, QLatin1String(Key), Default),
                                           std::numeric_limits<int32_t>::min(),
                                           std::numeric_limits<int32_t>::max()));
    };
    auto boolean = [&](const char* Key, bool Default) {
        return ProjektDatei.ReadBoolean(s, QLatin1String(Key), Default);
    };
    const int32_t kind = integer("DeviceClass", d.DVEXDeviceClass);
    // Only the five classes exist; anything else is a damaged file.
    SetDVEXDeviceClass(kind >= 0 && kind <= DVEXDeviceClass_IR_Adapter ? TDVEXDeviceClass(kind)
                                                                       : d.DVEXDeviceClass);
    SetAfterglowTimeMS(integer("AfterglowTimeMS", d.AfterglowTimeMS));
    SetTransportTimeMS(integer("TRansportTimeMS", d.TransportTimeMS));
    SetTransportTimeRandomMS(integer("TRansportTimeRandomMS", d.TransportTimeRandomMS));
    SetOutput(integer("Output", d.Output));
    SetTraySize(integer("TraySize", d.TraySize));
    SetRoundTray(boolean("RoundTray", d.RoundTray));
    SetRandomAccess(boolean("RandomAccess", d.RandomAccess));
    SetAutoFocus(boolean("AutoFocus", d.AutoFocus));
    SetHighLight(boolean("HighLight", d.HighLight));
    SetAutoShutter(boolean("AutoShutter", d.AutoShutter));
    SetBlockKeys(boolean("BlockKeys", d.BlockKeys));
    SetBlockFocus(boolean("BlockFocus", d.BlockFocus));
    for (int32_t i = 0; i < 64; ++i)
        SetIRCommandDescription(
            i, ProjektDatei.ReadString(s, QStringLiteral("IRCommandDescription_") + QString::number(i),
                                       d.IRCommandDescription[size_t(i)]));
    // Writes the default list in the stored text form, so a missing key passes through the same
    // parsing as a stored one.
    QString def;
    for (int32_t p = 0; p < DVEXParameterCount; ++p)
        def +=
            DVEXParameterIn(d.UpdateParameterList, TDVEXParameter(p)) ? QLatin1Char('1') : QLatin1Char('0');
    const QString list = ProjektDatei.ReadString(s, QStringLiteral("UpdateParameterList"), def);
    TDVEXParameterUpdateList l = 0;
    // Text shorter than the parameter count leaves the remaining parameters off, and extra
    // characters are ignored. Only the character 1 switches a parameter on, so 101 selects
    // parameters 0 and 2.
    for (int32_t p = 0; p < DVEXParameterCount && p < list.size(); ++p)
        if (list[p] == QLatin1Char('1'))
            l |= DVEXParameterBit(TDVEXParameter(p));
    SetUpdateParameterList(l);
}

} // namespace marlith
