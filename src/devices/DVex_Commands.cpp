/*
 * Implements the timeline commands of a D-VEX track: their class records, value setters, storage
 * in binary streams and sectioned files, and the brightness a lamp or flash command yields at a
 * position. Loading runs inherited data and the command's own values through setters or range
 * checks, and binary readers must take fields in the order their writers put them. Lamp and flash
 * commands share one list, because a fade starts from the destination of its predecessor there.
 * Curves are held by reference through the global curve manager and given back when a name changes
 * or the command is destroyed. Transport and relay commands flag their device when a change of
 * order, address or content makes its computed states stale.
 */
#include "devices/DVex_Commands.h"

#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"
#include "core/Global_Log.h"
#include "core/MainThread.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/commands/Curve_Manager.h"
#include "model/clock/GlobalMedia_Manager.h"

#include <algorithm>
#include <cmath>

namespace marlith {

namespace dvexcmd {

// With no device the count is raised to 1, so the highest address is 0 and not -1; three devices
// give 2.
int32_t MaxDeviceAddress() { return std::max(DVEXDeviceHooks().DeviceCount(), 1) - 1; }

// Unlike MaxDeviceAddress, this refuses address 0 while there is no device.
bool ValidDevice(int32_t DevNr) { return DevNr >= 0 && DevNr < DVEXDeviceHooks().DeviceCount(); }

// Defers the work: the device is marked and recalculates before its next display. Addresses
// outside the device range are ignored, so callers pass theirs unchecked.
void FlagTransport(int32_t DevNr) {
    if (ValidDevice(DevNr))
        DVEXDeviceHooks().SetRecalcTransportCommandsBeforeDisplaying(DevNr);
}

// The relay counterpart of FlagTransport, with the same tolerance for an address that has no
// device.
void FlagRelais(int32_t DevNr) {
    if (ValidDevice(DevNr))
        DVEXDeviceHooks().SetRecalcRelaisCommandsBeforeDisplaying(DevNr);
}

// Positions of the flash values in files of 4.53 and older are samples.
int64_t FromOldSamples(const TSectionItemDatei& D, int64_t Value) {
    // Files of version 4.53 itself still count as old. Values from newer files are positions
    // already and pass through unchanged.
    return D.Version_Merker <= 4.53 ? ShowModelServices().SampleToPosition(Value, 0) : Value;
}

// Saturates instead of wrapping: 3,000,000,000 becomes 2,147,483,647, where a wrapping cast would
// give a negative number.
int32_t Clamp32(int64_t V) { return int32_t(std::clamp<int64_t>(V, INT32_MIN, INT32_MAX)); }

QString RelocatedCurveName(const QString& Name) {
    if (Name.isEmpty())
        return Name;
    // The search works on a copy, so a failed search hands back the name exactly as it was given.
    QString found = Name;
    return ShowModelServices().SearchFile(found, true) ? found : Name;
}

} // namespace dvexcmd

TSpurControlClass DVEXSpurControlClass() {
    // One D-VEX device in this program: address 0 only.
    static const TSpurControlClassFacts Info("TDVEXSpurControl", CustomSpurControlClass(), 0, 0, "D-VEX");
    // The record is built on the first call and keeps its address from then on, so the pointer can
    // stand for the class.
    return &Info;
}

// Does nothing for a null command, for one outside a list manager, outside update mode, or when
// access to the list is refused.
void DVEXRepaintToNeighbours(TCustomCommand* C) {
    TCommandListmanager* m = C ? C->ParentCommandListManager() : nullptr;
    if (!m || !m->UpdateCommands_Mode())
        return;
    // Access must be granted before the neighbours are looked up, and it stays held until the
    // repaint has been requested.
    TCommandListAccessGuard access(m, false);
    if (!access.Granted())
        return;
    TCustomCommand* prev = C->CommandAtRelativePos(-1, false);
    TCustomCommand* next = C->CommandAtRelativePos(1, false);
    // For a command at 5 s between others at 2 s and 9 s this covers 2 s to 9 s; for a lone
    // command it covers 0 to MaxCommandPosition. The list's class is passed, which may differ from
    // the command's own class.
    m->RePaintAreaInTracks(prev ? prev->StartZeit() : 0, next ? next->StartZeit() : MaxCommandPosition,
                           C->CommandClass()->ListCommandClass(), C->Address());
}

// ---------------------------------------------------------------------------
// TDVEXCommand

TCommandClass TDVEXCommand::Class() {
    // The highest address is supplied as a function and not as a number, so it can follow the
    // device count at the time it is asked for.
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TDVEXCommand>(
        "TDVEXCommand", TCustomMoveDauerAndStartZeitWithOthersCommand::Class(), [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 4;
            F.CommandName = "DVEX-command";
            F.CommandSpurTypInfo = "DVEX-track";
            F.SpurControlClass = DVEXSpurControlClass();
            F.MINAddress = 0;
            F.MAXAddressProc = &dvexcmd::MaxDeviceAddress;
            F.ZeichenEbenen = 0;
        });
    return &Info;
}

// Narrows the inherited answer by the class of the device at that address. The tests compare exact
// classes, so a further command class, even one derived from a listed one, is refused by
// projector, 0-10 V and relay devices until it is added here.
bool TDVEXCommand::CanUseAddress(int32_t AAddress) const {
    if (!TCustomMoveDauerAndStartZeitWithOthersCommand::CanUseAddress(AAddress))
        return false;
    const TCommandClass c = CommandClass();
    const bool lamp = c == TDVEXLampCommand::Class() || c == TDVEXFlashCommand::Class();
    switch (DVEXDeviceHooks().DeviceClass(AAddress)) {
    case DVEXDeviceClass_Projector:
        return lamp || c == TDVEXTransportCommand::Class() || c == TDVEXShutterCommand::Class() ||
               c == TDVEXStandbyCommand::Class();
    case DVEXDeviceClass_0to10V_Adapter:
        return lamp;
    case DVEXDeviceClass_Relais_Adapter:
        return c == TDVEXRelaisCommand::Class();
    case DVEXDeviceClass_RS232_MIDI_Adapter:
    case DVEXDeviceClass_IR_Adapter:
        // These two adapters make no distinction by command class: what the inherited test
        // accepted passes.
        return true;
    }
    // A device class without a case above takes no command.
    return false;
}

// ---------------------------------------------------------------------------
// TDVEXLampCommand

TCommandClass TDVEXLampCommand::Class() {
    static const TCommandClassInfo Info =
        TCommandClassInfo::Derive<TDVEXLampCommand>("TDVEXLampCommand", TDVEXCommand::Class(), [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 5;
            F.CommandName = "Fade";
        });
    return &Info;
}

TDVEXLampCommand::TDVEXLampCommand(const TCommandCreateArgs& Args) : TDVEXCommand(Args) {}

// An empty name makes SetCurveField release the curve, so no reference to the destroyed command
// stays behind.
TDVEXLampCommand::~TDVEXLampCommand() { SetCurveName(QString()); }

void TDVEXLampCommand::SetEndHelligkeit(int32_t Value) {
    if (Value == FEndHelligkeit)
        return;
    // Brightness is kept in percent, so 130 is stored as 100 and -5 as 0.
    FEndHelligkeit = std::clamp(Value, 0, 100);
}

// Shared by the fade curve and the two flash curves. Name and Curve change together: after a
// change they either both describe a referenced curve or are both empty, which is also the outcome
// when the manager finds no curve.
void TDVEXLampCommand::SetCurveField(const QString& Value, QString& Name, TCurve*& Curve) {
    // Name holds the curve's file name, which ends in ".CRV" whatever ending
    // the caller gave: the same curve named again keeps the one held.
    if (Value.compare(Name, Qt::CaseInsensitive) == 0 ||
        (!Name.isEmpty() && CurveFileNameOf(Value).compare(Name, Qt::CaseInsensitive) == 0))
        return;
    if (Curve)
        Curve->Release(this);
    Curve = nullptr;
    Name.clear();
    if (!Value.isEmpty()) {
        TGlobalCurveManager* manager = GlobalCurveManager();
        // The lock spans the lookup and AddReference, so the curve found is still the manager's
        // when this command registers as its user.
        auto lock = manager->LockAccess();
        if (TCurve* curve = manager->Get_Curve(Value)) {
            curve->AddReference(this);
            Curve = curve;
            // The name comes from the curve and not from the caller, so later comparisons and the
            // saved files use the manager's form of it.
            Name = curve->GetCurveName();
        }
    }
    // Runs also when no new curve was found, because the old file may have dropped out of use.
    if (TCommandListmanager* m = ParentCommandListManager())
        m->ForceRecalcCommandsWithUsedFilesList();
}

void TDVEXLampCommand::SetCurveName(const QString& Value) { SetCurveField(Value, FCurveName, FCurve); }

// y grows downwards: 100 percent lies at 0 and 0 percent at Height. The division truncates, so 33
// percent on a height of 50 gives 50 - 16 = 34.
int32_t TDVEXLampCommand::HelligkeitToYPixel(int32_t Helligkeit, int32_t Height) {
    return Height - Helligkeit * Height / 100;
}

// A height of 0 yields 0 instead of a division by zero. Truncation can lose a percent on the way
// back: y 34 on a height of 50 gives 32, although 33 was drawn there.
int32_t TDVEXLampCommand::YPixelToHelligkeit(int32_t Y, int32_t Height) {
    return Height == 0 ? 0 : (Height - Y) * 100 / Height;
}

void TDVEXLampCommand::RelocateCurvesAfterRead() {
    if (ShowModelServices().NETClientIdentified() && !FCurveName.isEmpty())
        SetCurveName(dvexcmd::RelocatedCurveName(FCurveName));
}

// Reads in the order of BinaryWriteData: inherited part, destination, curve name. The values are
// set before the failure test, so after a false result the command may be partly changed.
bool TDVEXLampCommand::BinaryReadData(TZRLFileStream& F) {
    if (!TDVEXCommand::BinaryReadData(F))
        return false;
    SetEndHelligkeit(F.ReadInteger());
    SetCurveName(F.ReadString());
    if (F.ReadFailed())
        return false;
    // A flash command passes through here with its own two curve names still unread. It relocates
    // its three curves itself at the end of its reading, so only an exact lamp command does it
    // now.
    if (CommandClass() == Class())
        RelocateCurvesAfterRead();
    return true;
}

void TDVEXLampCommand::BinaryWriteData(TZRLFileStream& F) {
    TDVEXCommand::BinaryWriteData(F);
    F.WriteInteger(FEndHelligkeit);
    F.WriteString(FCurveName);
}

void TDVEXLampCommand::WriteData(TSectionItemDatei& D, const QString& S) {
    TDVEXCommand::WriteData(D, S);
    D.WriteInteger(S, QStringLiteral("DestBrightness"), FEndHelligkeit);
    D.WriteString(S, QStringLiteral("Curve"), FCurveName);
}

bool TDVEXLampCommand::LoadData(TSectionItemDatei& D, const QString& S) {
    if (!TDVEXCommand::LoadData(D, S))
        return false;
    // Saturating first keeps an oversized number large, so 5,000,000,000 ends as 100 percent and
    // not as some wrapped value.
    SetEndHelligkeit(dvexcmd::Clamp32(D.ReadInteger(S, QStringLiteral("DestBrightness"), 0)));
    SetCurveName(D.ReadString(S, QStringLiteral("Curve"), QString()));
    return true;
}

// Takes the fade curve from a lamp or flash command; the destination brightness is not copied at
// this level.
void TDVEXLampCommand::LoadReferenceDataFromCommand(TCustomCommand* ACommand, bool Also_Dauer) {
    TDVEXCommand::LoadReferenceDataFromCommand(ACommand, Also_Dauer);
    if (ACommand && ACommand->CommandClass()->InheritsFrom(Class()))
        SetCurveName(static_cast<TDVEXLampCommand*>(ACommand)->CurveName());
}

// Orders by destination brightness, flash commands included. A null or a command of another family
// compares as equal.
int TDVEXLampCommand::SortCompareWith(const TCustomCommand* ACommand) const {
    if (!ACommand || !ACommand->CommandClass()->InheritsFrom(Class()))
        return 0;
    const int32_t other = static_cast<const TDVEXLampCommand*>(ACommand)->FEndHelligkeit;
    return FEndHelligkeit < other ? -1 : (FEndHelligkeit > other ? 1 : 0);
}

// The result tells whether the inherited part or this one added a name.
bool TDVEXLampCommand::UsedFileNamesToStringList(QStringList& L) {
    bool result = TDVEXCommand::UsedFileNamesToStringList(L);
    if (!FCurveName.isEmpty()) {
        L.append(FCurveName);
        result = true;
    }
    return result;
}

// The range reaches to the end of the next command, because that one fades from this command's
// destination and its whole line shifts when the destination changes. Without a successor it runs
// to MaxCommandPosition.
void TDVEXLampCommand::Refresh() {
    TCommandListmanager* m = ParentCommandListManager();
    if (!m || !m->UpdateCommands_Mode())
        return;
    TCommandListAccessGuard access(m, false);
    if (!access.Granted())
        return;
    TCustomCommand* prev = CommandAtRelativePos(-1, false);
    TCustomCommand* next = CommandAtRelativePos(1, false);
    const int64_t from = prev ? std::min(StartZeit(), prev->StartZeit()) : StartZeit();
    const int64_t to = next ? std::max(MaxPosition(), next->MaxPosition()) : MaxCommandPosition;
    // The lamp class is named explicitly, so a flash command using this method repaints the shared
    // lamp list too.
    m->RePaintAreaInTracks(from, to, Class(), Address());
}

// The predecessor may be a flash command, since both kinds share the list; the inheritance test
// covers it and makes the cast valid. The first command starts from dark.
int32_t TDVEXLampCommand::PrevEndHelligkeit() {
    TCustomCommand* prev = CommandAtRelativePos(-1, false);
    if (prev && prev->CommandClass()->InheritsFrom(Class()))
        return static_cast<TDVEXLampCommand*>(prev)->FEndHelligkeit;
    return 0;
}

// Interpolates from B to the destination. With B 20, destination 80 and a quarter of the duration
// gone, the result is 20 + 0.25 * 60 = 35.
float TDVEXLampCommand::CalcBrightness(int64_t P, float B) {
    const int64_t S = StartZeit(), D = Dauer();
    if (P < S)
        return B;
    // With a duration of 0 any position from the start on returns here, so the division by D below
    // is not reached.
    if (P >= S + D)
        return float(FEndHelligkeit);
    float f = float(double(P - S) / double(D));
    // The curve replaces the linear share of time with its own factor at that point.
    if (FCurve)
        f = float(FCurve->GetFaktorAtFaktorPos(f));
    return float(double(B) + double(f) * (double(FEndHelligkeit) - double(B)));
}

float TDVEXLampCommand::BrightnessAtPosition(int64_t P) { return CalcBrightness(P, float(PrevEndHelligkeit())); }

// ---------------------------------------------------------------------------
// TDVEXFlashCommand

namespace {
TCommandScalerData* CreateFlashScalerData(TCustomCommand* Owner) { return new TDVEXFlashCommandScalerData(Owner); }
// Makes the scaler data of a flash command the extended type. The dynamic casts in the two scaler
// methods below depend on it to find room for fades and period.
const TCommandScalerDataClassInfo FlashScalerDataClass{&CreateFlashScalerData};
} // namespace

TCommandClass TDVEXFlashCommand::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TDVEXFlashCommand>(
        "TDVEXFlashCommand", TDVEXLampCommand::Class(), [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 6;
            F.CommandName = "Flash";
            // Puts fades and flashes into one list, so either can be the predecessor that
            // PrevEndHelligkeit looks up.
            F.ListCommandClass = TDVEXLampCommand::Class();
            F.CommandScalerDataClass = &FlashScalerDataClass;
        });
    return &Info;
}

TDVEXFlashCommand::TDVEXFlashCommand(const TCommandCreateArgs& Args) : TDVEXLampCommand(Args) {}

// Releases the two flash curves; the fade curve follows in the base destructor.
TDVEXFlashCommand::~TDVEXFlashCommand() {
    SetFlashUpCurveName(QString());
    SetFlashDownCurveName(QString());
}

void TDVEXFlashCommand::AfterCreate() {
    TDVEXLampCommand::AfterCreate();
    // The duration of 500 ms has to be set first, because the fade setters limit their value to
    // it. The fades are then 100 ms long.
    SetComputedDauer(5'000'000);
    SetFadeIn(1'000'000);
    SetFadeOut(1'000'000);
}

// Derives the usable values from the requested ones and leaves the requests alone, so lengthening
// the command brings a shortened fade back.
bool TDVEXFlashCommand::CheckFlashParameters() {
    TCommandListmanager* m = ParentCommandListManager();
    // Outside update mode the usable values stay as the setters left them.
    if (m && !m->UpdateCommands_Mode())
        return true;
    const int64_t D = Dauer();
    // With a duration of 5,000,000 a period of 8,000,000 becomes 5,000,000, and one of 500,000 is
    // raised to 1,000,000, two raster steps.
    if (FPeriod > D)
        FPossiblePeriod = D;
    else if (FPeriod < 2 * Raster)
        FPossiblePeriod = 2 * Raster;
    else
        FPossiblePeriod = FPeriod;
    FPossibleFadeIn = std::min(FFadeIn, D);
    // The fade-in has priority and the fade-out gets what is left, so the two do not overlap. With
    // a duration of 3,000,000 and both requested at 2,000,000, the fade-out shrinks to 1,000,000.
    FPossibleFadeOut = std::min(FFadeOut, D - FPossibleFadeIn);
    return true;
}

bool TDVEXFlashCommand::RecalcCalulatedPositions(bool ForcedUpdate, bool DoCheckDauer) {
    const bool result = TDVEXLampCommand::RecalcCalulatedPositions(ForcedUpdate, DoCheckDauer);
    // Comes after the inherited recalculation, which may change the duration that limits period
    // and fades.
    CheckFlashParameters();
    return result;
}

void TDVEXFlashCommand::SetPeriod(int64_t Value) {
    if (Value == FPeriod)
        return;
    // Both fields are set, because the check returns at once outside update mode and would leave
    // the usable period at its old value.
    FPeriod = FPossiblePeriod = RasterPosition(Value);
    CheckFlashParameters();
}

// A length beyond the duration becomes the duration itself, without being put on the raster.
int64_t TDVEXFlashCommand::CheckedFade(int64_t Value) const {
    if (Value > Dauer())
        return Dauer();
    if (Value < 0)
        return 0;
    return RasterPosition(Value);
}

void TDVEXFlashCommand::SetFadeIn(int64_t Value) {
    if (Value == FFadeIn)
        return;
    FFadeIn = FPossibleFadeIn = CheckedFade(Value);
    // The check also runs for the other fade: a longer fade-in can shorten the usable fade-out.
    CheckFlashParameters();
}

void TDVEXFlashCommand::SetFadeOut(int64_t Value) {
    if (Value == FFadeOut)
        return;
    FFadeOut = FPossibleFadeOut = CheckedFade(Value);
    CheckFlashParameters();
}

void TDVEXFlashCommand::SetFlashUpCurveName(const QString& Value) {
    SetCurveField(Value, FFlashUpCurveName, FFlashUpCurve);
}

void TDVEXFlashCommand::SetFlashDownCurveName(const QString& Value) {
    SetCurveField(Value, FFlashDownCurveName, FFlashDownCurve);
}

void TDVEXFlashCommand::RelocateCurvesAfterRead() {
    if (!ShowModelServices().NETClientIdentified())
        return;
    // Handles the fade curve; the two flash curves follow here in the same way.
    TDVEXLampCommand::RelocateCurvesAfterRead();
    if (!FFlashUpCurveName.isEmpty())
        SetFlashUpCurveName(dvexcmd::RelocatedCurveName(FFlashUpCurveName));
    if (!FFlashDownCurveName.isEmpty())
        SetFlashDownCurveName(dvexcmd::RelocatedCurveName(FFlashDownCurveName));
}

bool TDVEXFlashCommand::BinaryReadData(TZRLFileStream& F) {
    if (!TDVEXLampCommand::BinaryReadData(F))
        return false;
    // The inherited reading must be finished by now, as the fade setters limit their values to the
    // duration it loaded.
    SetPeriod(F.ReadInteger());
    SetFadeIn(F.ReadInteger());
    SetFadeOut(F.ReadInteger());
    SetFlashUpCurveName(F.ReadString());
    SetFlashDownCurveName(F.ReadString());
    if (F.ReadFailed())
        return false;
    // Waits until the three names are known, since the lamp's reader left its own curve alone for
    // this class.
    RelocateCurvesAfterRead();
    return true;
}

// Stores the usable period and fades, not the requested ones. A fade-out of 2,000,000 that the
// duration cut to 1,000,000 therefore reads back as a request of 1,000,000.
void TDVEXFlashCommand::BinaryWriteData(TZRLFileStream& F) {
    TDVEXLampCommand::BinaryWriteData(F);
    // The stream keeps these lengths in 32 bits: longer ones are stored as
    // the longest it holds (about 214 s) rather than wrapped.
    F.WriteInteger(dvexcmd::Clamp32(FPossiblePeriod));
    F.WriteInteger(dvexcmd::Clamp32(FPossibleFadeIn));
    F.WriteInteger(dvexcmd::Clamp32(FPossibleFadeOut));
    F.WriteString(FFlashUpCurveName);
    F.WriteString(FFlashDownCurveName);
}

void TDVEXFlashCommand::WriteData(TSectionItemDatei& D, const QString& S) {
    TDVEXLampCommand::WriteData(D, S);
    D.WriteInteger(S, QStringLiteral("Period"), FPossiblePeriod);
    D.WriteInteger(S, QStringLiteral("FadeIn"), FPossibleFadeIn);
    D.WriteInteger(S, QStringLiteral("FadeOut"), FPossibleFadeOut);
    D.WriteString(S, QStringLiteral("UpCurve"), FFlashUpCurveName);
    D.WriteString(S, QStringLiteral("DownCurve"), FFlashDownCurveName);
}

bool TDVEXFlashCommand::LoadData(TSectionItemDatei& D, const QString& S) {
    if (!TDVEXLampCommand::LoadData(D, S))
        return false;
    // Conversion comes before the setters, because their raster and the duration limit are in
    // timeline positions and not in samples.
    SetPeriod(dvexcmd::FromOldSamples(D, D.ReadInteger(S, QStringLiteral("Period"), 0)));
    SetFadeIn(dvexcmd::FromOldSamples(D, D.ReadInteger(S, QStringLiteral("FadeIn"), 0)));
    SetFadeOut(dvexcmd::FromOldSamples(D, D.ReadInteger(S, QStringLiteral("FadeOut"), 0)));
    SetFlashUpCurveName(D.ReadString(S, QStringLiteral("UpCurve"), QString()));
    SetFlashDownCurveName(D.ReadString(S, QStringLiteral("DownCurve"), QString()));
    return true;
}

void TDVEXFlashCommand::LoadReferenceDataFromCommand(TCustomCommand* ACommand, bool Also_Dauer) {
    TDVEXLampCommand::LoadReferenceDataFromCommand(ACommand, Also_Dauer);
    // A plain lamp command as source contributes its fade curve through the call above and nothing
    // more.
    if (!ACommand || !ACommand->CommandClass()->InheritsFrom(Class()))
        return;
    auto* other = static_cast<TDVEXFlashCommand*>(ACommand);
    SetFlashUpCurveName(other->FFlashUpCurveName);
    SetFlashDownCurveName(other->FFlashDownCurveName);
    // The source's usable values are taken and limited again by this command's own duration: a
    // fade of 3,000,000 copied into a command of 2,000,000 becomes 2,000,000.
    SetPeriod(other->FPossiblePeriod);
    SetFadeIn(other->FPossibleFadeIn);
    SetFadeOut(other->FPossibleFadeOut);
}

bool TDVEXFlashCommand::UsedFileNamesToStringList(QStringList& L) {
    bool result = TDVEXLampCommand::UsedFileNamesToStringList(L);
    for (const QString* name : {&FFlashUpCurveName, &FFlashDownCurveName})
        if (!name->isEmpty()) {
            L.append(*name);
            result = true;
        }
    return result;
}

void TDVEXFlashCommand::CommandScalerData_Update() {
    TDVEXLampCommand::CommandScalerData_Update();
    if (auto* d = dynamic_cast<TDVEXFlashCommandScalerData*>(CommandScalerData())) {
        // The fades are remembered as absolute positions, the end of the fade-in and the start of
        // the fade-out, so they can be scaled like other positions. Start 10,000,000, duration
        // 5,000,000 and fades of 1,000,000 give 11,000,000 and 14,000,000.
        d->Init_FadeIn = StartZeit() + FPossibleFadeIn;
        d->Init_FadeOut = StartZeit() + Dauer() - FPossibleFadeOut;
        d->Init_Period = FPossiblePeriod;
    }
}

void TDVEXFlashCommand::CommandScaler_ScaleExecute() {
    // Runs first, because the fades below are computed from the start and duration it leaves.
    TDVEXLampCommand::CommandScaler_ScaleExecute();
    auto* d = dynamic_cast<TDVEXFlashCommandScalerData*>(CommandScalerData());
    TCommandListmanager* m = ParentCommandListManager();
    // The checking pass and a refused factor leave the fades as they are, as
    // they leave the start and the duration.
    if (!d || !m || m->Scaler_ScaleStartZeitOnly() || m->Scaler_Action() != saScale ||
        !m->Scaler_Data()->Scaler_FactorOK)
        return;
    const bool partial = CommandScalesPartial();
    const int64_t S = StartZeit(), D = Dauer();
    // Turns the scaled positions back into lengths. If positions double, the fade-in end of
    // 11,000,000 becomes 22,000,000, and with the start at 20,000,000 the fade-in is 2,000,000.
    // Working from the remembered values keeps rounding from adding up over repeated scalings.
    SetFadeIn(m->Scaler_Scale(d->Init_FadeIn, partial) - S);
    SetFadeOut(S + D - m->Scaler_Scale(d->Init_FadeOut, partial));
    // The period is a length and has no place on the timeline, so it is multiplied by the factor
    // directly; SetPeriod then puts it on the raster.
    SetPeriod(int64_t(std::nearbyint(double(d->Init_Period) * m->Scaler_Data()->Scaler_Factor)));
}

// Builds a wave A that swings between 0 and 1 once per period, shaped by the up and down curves,
// and maps it onto the span from B to the destination. The fades weaken the wave towards B at the
// beginning and towards the destination at the end.
float TDVEXFlashCommand::CalcBrightness(int64_t P, float B) {
    const int64_t S = StartZeit(), D = Dauer();
    const int32_t E = EndHelligkeit();
    if (P < S)
        return B;
    if (P >= S + D)
        return float(E);
    // Protects the division below from a period of 0; the field itself is changed, not a local
    // copy.
    if (FPossiblePeriod < 2)
        FPossiblePeriod = 2;
    const double q = double(P - S) / double(FPossiblePeriod);
    // The fractional part is the place within the current period: 2,250,000 after the start with a
    // period of 1,000,000 gives 2.25 and a phase of 0.25.
    const float phase = float(q - std::floor(q));
    float A;
    // The second half falls: a phase of 0.75 gives g 0.5 and A 0.5. The down curve shapes the
    // progress of the fall before it is inverted.
    if (phase > 0.5f) {
        float g = (phase - 0.5f) * 2.0f;
        if (FFlashDownCurve)
            g = float(FFlashDownCurve->GetFaktorAtFaktorPos(g));
        A = 1.0f - g;
    } else {
        // The first half rises, so a phase of 0.25 gives A 0.5 before the up curve is applied.
        A = phase * 2.0f;
        if (FFlashUpCurve)
            A = float(FFlashUpCurve->GetFaktorAtFaktorPos(A));
    }
    const int64_t r = P - S;
    const int32_t delta = E - int32_t(B);
    // Being inside this branch means the fade-in is longer than 0, so the division is defined.
    // With B 20, destination 80, and f and A both 0.5, the result is 20 + 0.25 * 60 = 35.
    if (r < FPossibleFadeIn) {
        float f = float(r) / float(FPossibleFadeIn);
        if (Curve())
            f = float(Curve()->GetFaktorAtFaktorPos(f));
        return float(double(B) + double(f) * double(A) * delta);
    }
    if (r > D - FPossibleFadeOut) {
        float f = float(r - (D - FPossibleFadeOut)) / float(FPossibleFadeOut);
        if (Curve())
            f = float(Curve()->GetFaktorAtFaktorPos(f));
        // At f 0 this equals the plain flashing, and at f 1 the wave has vanished and the
        // destination is reached, so the command ends without a jump. With B 20, destination 80,
        // and f and A both 0.5, the result is 20 + 30 + 15 = 65.
        return float(double(B) + double(f) * delta + double(A) * (1.0 - double(f)) * delta);
    }
    return float(double(B) + double(A) * delta);
}

float TDVEXFlashCommand::BrightnessAtPosition(int64_t P) {
    // Without a fade-in the flashing swings up from dark instead of from the brightness the
    // previous command left.
    const float B = FPossibleFadeIn <= 0 ? 0.0f : float(PrevEndHelligkeit());
    return CalcBrightness(P, B);
}

// ---------------------------------------------------------------------------
// TDVEXTransportCommand

TCommandClass TDVEXTransportCommand::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TDVEXTransportCommand>(
        "TDVEXTransportCommand", TDVEXCommand::Class(), [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 7;
            F.CommandName = "Slide-transport";
            F.Dauer_IsFixed = true;
        });
    return &Info;
}

// Removing a command alters the sequence for those after it, so the device is flagged, unless the
// global media manager does not exist at that moment.
TDVEXTransportCommand::~TDVEXTransportCommand() {
    if (GlobalMediaManager())
        dvexcmd::FlagTransport(Address());
}

void TDVEXTransportCommand::SetSlideNr(int32_t Value) {
    if (Value == FSlideNr)
        return;
    // Numbers are limited to 0..250, with NewTraySlideNr passing as a special value above that
    // range.
    if (Value < 0)
        Value = 0;
    else if (Value > 250 && Value != NewTraySlideNr)
        Value = 250;
    const int32_t modulo = DVEXDeviceHooks().TraySize(Address()) + 2;
    // Keeps the slide the movement starts from and changes the steps by the same difference. It
    // must run before FSlideNr is overwritten. With a tray size of 80, going from slide 5 to 8
    // with 1 step gives (8 + 1 - 5) % 82 = 4.
    FSlideSteps = (Value + FSlideSteps - FSlideNr) % modulo;
    FSlideNr = Value;
    dvexcmd::FlagTransport(Address());
}

void TDVEXTransportCommand::SetSlideSteps(int32_t Value) {
    if (Value == FSlideSteps)
        return;
    Value = std::clamp(Value, -100, 100);
    // The reverse of SetSlideNr: the starting slide stays and the destination moves. Slide 8 with
    // 4 steps changed to 6 steps becomes slide 10.
    FSlideNr = FSlideNr + Value - FSlideSteps;
    FSlideSteps = Value;
    dvexcmd::FlagTransport(Address());
}

void TDVEXTransportCommand::SetDauer(int64_t Value) { SetComputedDauer(Value < 0 ? 0 : Value); }

void TDVEXTransportCommand::SetStartZeit(int64_t Value) {
    // The place in the list is compared before and after the move. A shift in time that passes no
    // other command leaves the sequence alone and needs no recalculation.
    const int32_t index = CommandList_Index();
    TDVEXCommand::SetStartZeit(Value);
    if (index != CommandList_Index())
        dvexcmd::FlagTransport(Address());
}

void TDVEXTransportCommand::SetAddress(int32_t Value) {
    const int32_t old = Address();
    TDVEXCommand::SetAddress(Value);
    // Both devices are affected, one losing and one gaining a command. The stored address is
    // compared, not the argument.
    if (old != Address()) {
        dvexcmd::FlagTransport(old);
        dvexcmd::FlagTransport(Address());
    }
}

bool TDVEXTransportCommand::CheckDauer(bool ForcedCheck) {
    const bool result = TDVEXCommand::CheckDauer(ForcedCheck);
    if (result)
        dvexcmd::FlagTransport(Address());
    return result;
}

void TDVEXTransportCommand::MoveStartZeitAndFitDauer(int64_t Delta) {
    TCommandListmanager* m = ParentCommandListManager();
    TCustomCommand* current = m ? m->ActualCommand() : nullptr;
    // Transport commands take part in the move only while the manager's current command is a
    // transport command too.
    if (current && current->CommandClass()->InheritsFrom(Class()))
        TDVEXCommand::MoveStartZeitAndFitDauer(Delta);
}

bool TDVEXTransportCommand::BinaryReadData(TZRLFileStream& F) {
    if (!TDVEXCommand::BinaryReadData(F))
        return false;
    // The fields are filled directly, because SetSlideNr and SetSlideSteps would each adjust the
    // other value and spoil the stored pair.
    FSlideNr = F.ReadInteger();
    FSlideSteps = F.ReadInteger();
    FIsRelativeTransport = F.ReadByte() != 0;
    return !F.ReadFailed();
}

void TDVEXTransportCommand::BinaryWriteData(TZRLFileStream& F) {
    TDVEXCommand::BinaryWriteData(F);
    F.WriteInteger(FSlideNr);
    F.WriteInteger(FSlideSteps);
    F.WriteByte(FIsRelativeTransport ? 1 : 0);
}

void TDVEXTransportCommand::WriteData(TSectionItemDatei& D, const QString& S) {
    TDVEXCommand::WriteData(D, S);
    D.WriteInteger(S, QStringLiteral("SlideNr"), FSlideNr);
    D.WriteInteger(S, QStringLiteral("SlideSteps"), FSlideSteps);
    D.WriteBoolean(S, QStringLiteral("IsRelative"), FIsRelativeTransport);
}

bool TDVEXTransportCommand::LoadData(TSectionItemDatei& D, const QString& S) {
    if (!TDVEXCommand::LoadData(D, S))
        return false;
    FSlideNr = dvexcmd::Clamp32(D.ReadInteger(S, QStringLiteral("SlideNr"), 0));
    // A missing entry loads as one relative step, which differs from the 0 steps and absolute
    // movement of a newly built command.
    FSlideSteps = dvexcmd::Clamp32(D.ReadInteger(S, QStringLiteral("SlideSteps"), 1));
    FIsRelativeTransport = D.ReadBoolean(S, QStringLiteral("IsRelative"), true);
    return true;
}

QString TDVEXTransportCommand::CommandDescription(bool ShortForm) const {
    // The new tray number is tested first and so wins over the relative flag.
    QString kind = FSlideNr == NewTraySlideNr ? QStringLiteral("New tray")
                   : FIsRelativeTransport     ? QStringLiteral("Relative")
                                              : QStringLiteral("Ablolute");
    return kind + TDVEXCommand::CommandDescription(ShortForm);
}

void TDVEXTransportCommand::Refresh() {
    TCommandListmanager* m = ParentCommandListManager();
    if (!m || !m->UpdateCommands_Mode())
        return;
    TCommandListAccessGuard access(m, false);
    if (!access.Granted())
        return;
    // The longer of actual and requested duration is repainted, so the area covers both.
    const int64_t extent = std::max(Dauer(), RequestedDauer());
    m->RePaintAreaInTracks(StartZeit(), StartZeit() + extent, Class(), Address());
}

// ---------------------------------------------------------------------------
// TDVEXShutterCommand, TDVEXStandbyCommand

TCommandClass TDVEXShutterCommand::Class() {
    // Shutter and standby commands hold no values of their own, so the inherited storage is enough
    // and this record sets the class apart.
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TDVEXShutterCommand>(
        "TDVEXShutterCommand", TDVEXCommand::Class(), [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 8;
            F.CommandName = "Close-shutter";
        });
    return &Info;
}

TCommandClass TDVEXStandbyCommand::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TDVEXStandbyCommand>(
        "TDVEXStandbyCommand", TDVEXCommand::Class(), [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 36;
            F.CommandName = "Standby-mode";
        });
    return &Info;
}

// ---------------------------------------------------------------------------
// TDVEXRelaisCommand

TCommandClass TDVEXRelaisCommand::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TDVEXRelaisCommand>(
        "TDVEXRelaisCommand", TDVEXCommand::Class(), [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 10;
            F.CommandName = "Switch Relays";
            F.Dauer_IsFixed = true;
        });
    return &Info;
}

// Flags the device for the same reason as the transport command, since later relay states build on
// earlier commands.
TDVEXRelaisCommand::~TDVEXRelaisCommand() {
    if (GlobalMediaManager())
        dvexcmd::FlagRelais(Address());
}

TRelaisAction TDVEXRelaisCommand::GetRelaisAction(int32_t Index) const {
    return Index >= 0 && Index < 4 ? FRelaisAction[size_t(Index)] : raRelaisOpen;
}

void TDVEXRelaisCommand::SetRelaisAction(int32_t Index, TRelaisAction Action) {
    if (Index >= 0 && Index < 4)
        FRelaisAction[size_t(Index)] = Action;
}

// The argument is ignored: a relay command has no length on the timeline.
void TDVEXRelaisCommand::SetDauer(int64_t /*Value*/) { TDVEXCommand::SetDauer(0); }

void TDVEXRelaisCommand::SetStartZeit(int64_t Value) {
    const int32_t index = CommandList_Index();
    TDVEXCommand::SetStartZeit(Value);
    // Relay states carry over from command to command, so a changed order invalidates them.
    if (index != CommandList_Index())
        dvexcmd::FlagRelais(Address());
}

void TDVEXRelaisCommand::SetAddress(int32_t Value) {
    const int32_t old = Address();
    TDVEXCommand::SetAddress(Value);
    if (old != Address()) {
        dvexcmd::FlagRelais(old);
        dvexcmd::FlagRelais(Address());
    }
}

bool TDVEXRelaisCommand::BinaryReadData(TZRLFileStream& F) {
    // The inherited reading may replace the address, so the device of the old one is flagged
    // beforehand and that of the new one after the data is in.
    if (Address() >= 0)
        dvexcmd::FlagRelais(Address());
    if (!TDVEXCommand::BinaryReadData(F))
        return false;
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t a = F.ReadInteger();
        // A number outside the known actions is taken as open. The range is tested before the cast
        // to the 8-bit enum, where 258 would turn into raRelaisClose.
        SetRelaisAction(i, a >= raRelaisNoAction && a <= raRelaisClose ? TRelaisAction(a) : raRelaisOpen);
    }
    dvexcmd::FlagRelais(Address());
    return !F.ReadFailed();
}

void TDVEXRelaisCommand::BinaryWriteData(TZRLFileStream& F) {
    TDVEXCommand::BinaryWriteData(F);
    for (TRelaisAction a : FRelaisAction)
        F.WriteInteger(int32_t(a));
}

void TDVEXRelaisCommand::WriteData(TSectionItemDatei& D, const QString& S) {
    TDVEXCommand::WriteData(D, S);
    for (int32_t i = 0; i < 4; ++i)
        D.WriteInteger(S, QStringLiteral("Relais_%1_Action").arg(i), int32_t(FRelaisAction[size_t(i)]));
}

bool TDVEXRelaisCommand::LoadData(TSectionItemDatei& D, const QString& S) {
    if (!TDVEXCommand::LoadData(D, S))
        return false;
    for (int32_t i = 0; i < 4; ++i) {
        // A missing entry loads as open, not as no action.
        const int64_t a = D.ReadInteger(S, QStringLiteral("Relais_%1_Action").arg(i), raRelaisOpen);
        SetRelaisAction(i, a >= raRelaisNoAction && a <= raRelaisClose ? TRelaisAction(a) : raRelaisOpen);
    }
    return true;
}

void TDVEXRelaisCommand::Refresh() { DVEXRepaintToNeighbours(this); }

// ---------------------------------------------------------------------------
// TDVEXRS232Command

TCommandClass TDVEXRS232Command::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TDVEXRS232Command>(
        "TDVEXRS232Command", TDVEXCommand::Class(), [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 51;
            F.CommandName = "RS232/MIDI command";
            F.Dauer_IsFixed = true;
        });
    return &Info;
}

// Sending takes one raster step per byte plus three, and the adapter then waits RS232Delay + 1
// steps per byte. Ten bytes with a delay of 1 need 13 * 500,000 = 6,500,000 to send and 16,500,000
// in all, 1.65 s. Empty data still takes three steps.
int64_t TDVEXRS232Command::CalcDauer(int64_t* SendTime) const {
    const int64_t n = int64_t(RS232Data.size());
    const int64_t send = Raster * (n + 3);
    if (SendTime)
        *SendTime = send;
    return send + n * (int64_t(RS232Delay) + 1) * Raster;
}

// The argument is ignored, since the length follows from the data and the delay.
void TDVEXRS232Command::SetDauer(int64_t /*Value*/) { SetComputedDauer(CalcDauer()); }

// Data and delay come before the inherited part, matching the writer, so they are in place should
// the inherited reading set a duration that is computed from them.
bool TDVEXRS232Command::BinaryReadData(TZRLFileStream& F) {
    TDynByteArray data;
    if (!F.ReadByteArray(data))
        return false;
    const int32_t delay = F.ReadInteger();
    if (F.ReadFailed())
        return false;
    // Assigned after both reads have succeeded, so a failure up to here leaves the earlier data
    // and delay untouched.
    RS232Data = std::move(data);
    RS232Delay = uint8_t(delay);
    return TDVEXCommand::BinaryReadData(F);
}

void TDVEXRS232Command::BinaryWriteData(TZRLFileStream& F) {
    F.WriteByteArray(RS232Data);
    F.WriteInteger(RS232Delay);
    TDVEXCommand::BinaryWriteData(F);
}

void TDVEXRS232Command::WriteData(TSectionItemDatei& D, const QString& S) {
    D.WriteByteArray(S, QStringLiteral("RS232Data"), RS232Data);
    D.WriteInteger(S, QStringLiteral("RS232Delay"), RS232Delay);
    TDVEXCommand::WriteData(D, S);
}

bool TDVEXRS232Command::LoadData(TSectionItemDatei& D, const QString& S) {
    D.ReadByteArray(S, QStringLiteral("RS232Data"), RS232Data);
    // A missing delay keeps the present value. The inherited part again follows last, as in the
    // binary form.
    RS232Delay = uint8_t(D.ReadInteger(S, QStringLiteral("RS232Delay"), RS232Delay));
    return TDVEXCommand::LoadData(D, S);
}

void TDVEXRS232Command::Refresh() { DVEXRepaintToNeighbours(this); }

// ---------------------------------------------------------------------------
// TDVEXIRCommand

TCommandClass TDVEXIRCommand::Class() {
    static const TCommandClassInfo Info =
        TCommandClassInfo::Derive<TDVEXIRCommand>("TDVEXIRCommand", TDVEXCommand::Class(), [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 83;
            F.CommandName = "IR command";
            F.Dauer_IsFixed = true;
        });
    return &Info;
}

// An IR command takes no time on the timeline, so the requested length is dropped.
void TDVEXIRCommand::SetDauer(int64_t /*Value*/) { TDVEXCommand::SetDauer(0); }

bool TDVEXIRCommand::BinaryReadData(TZRLFileStream& F) {
    if (!TDVEXCommand::BinaryReadData(F))
        return false;
    const int32_t id = F.ReadInteger();
    const int32_t repeat = F.ReadInteger();
    if (F.ReadFailed())
        return false;
    // Both values are taken over together once the stream is known to have delivered them.
    IR_Command_ID = uint8_t(id);
    IR_Command_nRepeat = uint8_t(repeat);
    return true;
}

void TDVEXIRCommand::BinaryWriteData(TZRLFileStream& F) {
    TDVEXCommand::BinaryWriteData(F);
    F.WriteInteger(IR_Command_ID);
    F.WriteInteger(IR_Command_nRepeat);
}

void TDVEXIRCommand::WriteData(TSectionItemDatei& D, const QString& S) {
    D.WriteInteger(S, QStringLiteral("IR_Command_ID"), IR_Command_ID);
    // This key starts with ID, not IR. LoadData reads the same spelling, so the two must change
    // together or stored repeat counts are lost.
    D.WriteInteger(S, QStringLiteral("ID_Command_nRepeat"), IR_Command_nRepeat);
    TDVEXCommand::WriteData(D, S);
}

bool TDVEXIRCommand::LoadData(TSectionItemDatei& D, const QString& S) {
    // Missing entries leave the current ID and repeat count as they are.
    IR_Command_ID = uint8_t(D.ReadInteger(S, QStringLiteral("IR_Command_ID"), IR_Command_ID));
    IR_Command_nRepeat = uint8_t(D.ReadInteger(S, QStringLiteral("ID_Command_nRepeat"), IR_Command_nRepeat));
    return TDVEXCommand::LoadData(D, S);
}

void TDVEXIRCommand::Refresh() { DVEXRepaintToNeighbours(this); }

// ---------------------------------------------------------------------------

void RegisterDVEXCommandClasses() {
    // The initialiser of the local static runs once, even with several threads calling, and later
    // calls do nothing.
    static const bool done = [] {
        // TDVEXCommand is left out, as it is the common base and not a command of its own. A new
        // command class has to be added to this list to be registered.
        for (TCommandClass c : {TDVEXLampCommand::Class(), TDVEXFlashCommand::Class(), TDVEXTransportCommand::Class(),
                                TDVEXShutterCommand::Class(), TDVEXRelaisCommand::Class(),
                                TDVEXStandbyCommand::Class(), TDVEXRS232Command::Class(), TDVEXIRCommand::Class()})
            RegisterCommandClass(c);
        return true;
    }();
    (void)done;
}

} // namespace marlith
