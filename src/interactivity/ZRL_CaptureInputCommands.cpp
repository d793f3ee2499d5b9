/*
 * Turns the reports of tracked capture input into actions. A pass starts with
 * ProcessCaptureMotionData_Begin, which sets the clocks, takes each report through
 * ProcessCaptureMotionData, and closes with ProcessCaptureMotionData_End, which ends the holds
 * that ran out. A report is matched against the commands of the current list: an idle command that
 * fits it is started and held, and a held one follows its input and can move an object's values.
 * Lists borrow the manager's lock, and the texts of commands are collected under that lock and run
 * after it is released. Lists also store themselves as named keys or as a binary record.
 */
#include "interactivity/ZRL_CaptureInputCommands.h"

#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"
#include "core/Global_Log.h"
#include "core/HighPerformanceTimer.h"

#include <QLocale>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <set>

namespace marlith {

// One name for each input type, in the order of the enum. A surplus name does not compile, but a
// forgotten one leaves a null pointer at the end of the table.
const char* const CaptureMotionInputCommandTypeNames[CaptureMotionInputCommandTypeCount] = {
    "None",    "Pos XY",  "Pos YX",  "Pos X",  "Pos Y",  "Size XY", "Size YX", "Size X", "Size Y",
    "nPixels", "Min XY",  "Min YX",  "Min X",  "Min Y",  "Max XY",  "Max YX",  "Max X",  "Max Y",
};

// Each group of seven follows the row order of AxisSlots or ColorSlots, so a new type inside a
// group needs a change in the enum, here and in the slot table together.
const char* const CaptureMotionOutputCommandTypeNames[CaptureMotionOutputCommandTypeCount] = {
    "None",
    "Obj.PositionXYZ", "Obj.PositionXY", "Obj.PositionXZ", "Obj.PositionYZ", "Obj.PositionX", "Obj.PositionY",
    "Obj.PositionZ",
    "Obj.ScalingXYZ", "Obj.ScalingXY", "Obj.ScalingXZ", "Obj.ScalingYZ", "Obj.ScalingX", "Obj.ScalingY",
    "Obj.ScalingZ",
    "Obj.RotationXYZ", "Obj.RotationXY", "Obj.RotationXZ", "Obj.RotationYZ", "Obj.RotationX", "Obj.RotationY",
    "Obj.RotationZ",
    "Obj.RGB", "Obj.RG", "Obj.GB", "Obj.RB", "Obj.R", "Obj.G", "Obj.B",
    "Obj.A",
};

const char* const IntVarOperationTypeNames[IntVarOperationTypeCount] = {"None", "Inc", "Dec", "Shuffle"};

namespace {

// The stored list may not hold more commands or variables than this; a
// larger count is a damaged file.
constexpr int32_t CaptureListMaxCount = CaptureInputListMaxVariables;

void CaptureLog(const QString& Text) {
    GlobalLog(Text, true, false, CaptureInputLogSource());
}

// Slot patterns of the seven-row groups (XYZ, XY, XZ, YZ, X, Y, Z).
constexpr int32_t AxisSlots[7][3] = {
    {1, 1, 1}, {1, 2, 0}, {1, 0, 2}, {0, 1, 2}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
};
// Slot patterns of the colour rows (RGB, RG, GB, RB, R, G, B).
constexpr int32_t ColorSlots[7][3] = {
    {1, 1, 1}, {1, 2, 0}, {0, 1, 2}, {1, 0, 2}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
};

// Both edges are exclusive: with a window from 0.2 to 0.4 a centre at exactly 0.4 is outside, and
// a window whose minimum equals its maximum accepts nothing.
bool InStartWindow(const TZRL_CaptureInputCommand& C, const TZRL_CaptureMotionReport& R) {
    return C.FInput_StartPosition_Min.x < R.CX && R.CX < C.FInput_StartPosition_Max.x &&
           C.FInput_StartPosition_Min.y < R.CY && R.CY < C.FInput_StartPosition_Max.y;
}

// Unlike the start window the edges count as inside, so an input resting exactly on the border
// keeps its command.
bool InArea(const TZRL_CaptureInputCommand& C, const TZRL_CaptureMotionReport& R) {
    return C.FInput_AreaMin.x <= R.CX && R.CX <= C.FInput_AreaMax.x && C.FInput_AreaMin.y <= R.CY &&
           R.CY <= C.FInput_AreaMax.y;
}

// The end of a hold that starts at Now. A negative lifetime holds for none
// (as 0): a hold ending at or before the clock's start (0 is "idle") would
// never be ended by the end pass, and the command would hold for good.
int64_t HoldUntil(int64_t Now, int32_t LifetimeMS) {
    // At time 5000 a lifetime of 200 gives 5200; at time 0 a lifetime of 0 gives 1, since 0 would
    // mean idle. The sum is made in 64 bits because Now is.
    return std::max<int64_t>(Now + std::max(LifetimeMS, 0), 1);
}

// Takes the number in 64 bits, so that a stored value too large for the enum is refused here and
// not narrowed into a valid one first. A value outside 0 to Count - 1 gives the default.
template <typename E>
E EnumIn(int64_t Value, int32_t Count, E Default) {
    return Value >= 0 && Value < Count ? static_cast<E>(Value) : Default;
}

// Holds no ownership. The manager's destructor clears it, but only while it still points to that
// manager.
std::atomic<TZRL_CaptureInputCommandsManager*> InstalledManager{nullptr};

// The lists that exist: a list handed back for deletion is freed only when
// it is one of them (another hook may have made it, and freed it already).
std::mutex LiveListsLock;
// The set is made on first use, so a list built during static initialisation finds it ready.
// Callers must hold LiveListsLock.
std::set<const void*>& LiveLists() {
    static std::set<const void*> lists;
    return lists;
}

} // namespace

QString CaptureInputLogSource() {
    return QStringLiteral("Interactivity manager");
}

// Finds the kind of object value and, for each of its components, which input value feeds it: 0
// for none, 1 for the first, 2 for the second. PositionXZ is row 2 of AxisSlots, {1, 0, 2}: X
// takes the first value, Y none, Z the second. The range tests and the row subtraction need each
// group of the enum to be contiguous.
TZRL_CaptureMotionOutputMapping CaptureMotionOutputMapping(TZRL_CaptureMotionOutputCommandType Type) {
    TZRL_CaptureMotionOutputMapping m;
    const int32_t t = Type;
    const int32_t(*slots)[3] = nullptr;
    int32_t row = 0;
    if (t >= cmoctObject_PositionXYZ && t <= cmoctObject_PositionZ) {
        m.Kind = ivct_Object_Position;
        slots = AxisSlots;
        row = t - cmoctObject_PositionXYZ;
    } else if (t >= cmoctObject_ScalingXYZ && t <= cmoctObject_ScalingZ) {
        m.Kind = ivct_Object_Scaling;
        slots = AxisSlots;
        row = t - cmoctObject_ScalingXYZ;
    } else if (t >= cmoctObject_RotationXYZ && t <= cmoctObject_RotationZ) {
        m.Kind = ivct_Object_Rotation;
        slots = AxisSlots;
        row = t - cmoctObject_RotationXYZ;
    } else if (t >= cmoctObject_RGB && t <= cmoctObject_B) {
        // Colours need a table of their own because their pair rows come in another order: row 2
        // is GB, {0, 1, 2}, where the axis groups have XZ, {1, 0, 2}.
        m.Kind = ivct_Object_RGB;
        slots = ColorSlots;
        row = t - cmoctObject_RGB;
    } else if (t == cmoctObject_A) {
        // This kind has a single value, so no table row is needed; ApplyMotion reads only slot 0
        // for it.
        m.Valid = true;
        m.Kind = ivct_Object_A;
        m.Slot[0] = 1;
        return m;
    } else {
        return m;
    }
    m.Valid = true;
    for (int i = 0; i < 3; ++i)
        m.Slot[i] = slots[row][i];
    return m;
}

// Reads the fields ID, lifetime, pixels, centre, size, minimum and maximum by position, separated
// by semicolons. Report is written only when every field is good, so after a failure it still
// holds what the caller had in it.
bool ParseCaptureMotionReport(const QString& Params, TZRL_CaptureMotionReport& Report) {
    // A report that ends in a semicolon splits into one empty field more, which is dropped: eleven
    // values with a closing semicolon give twelve fields and then eleven. Only one such field
    // goes, so an empty text ends with none and is refused below.
    QStringList f = Params.split(QLatin1Char(';'));
    if (!f.isEmpty() && f.last().isEmpty())
        f.removeLast();
    // Further fields behind the eleventh are accepted and ignored.
    if (f.size() < 11)
        return false;
    // The C locale reads a decimal point whatever language the system is set to.
    const QLocale c = QLocale::c();
    // Collects the outcome of all fields. Reading goes on after a bad one, which does no harm
    // since the whole result is then dropped.
    bool ok = true;
    auto integer = [&](int i) {
        bool good = false;
        const int v = c.toInt(f[i].trimmed(), &good);
        ok = ok && good;
        return v;
    };
    auto real = [&](int i) {
        bool good = false;
        const double v = c.toDouble(f[i].trimmed(), &good);
        // The capture server measures in floats: beyond their range a value
        // is damaged (and would be endless in the object's values).
        ok = ok && good && std::isfinite(v) && std::fabs(v) <= double(std::numeric_limits<float>::max());
        return v;
    };
    TZRL_CaptureMotionReport r;
    r.ID = integer(0);
    r.Livetime = integer(1);
    r.P = real(2);
    r.CX = real(3);
    r.CY = real(4);
    r.SX = real(5);
    r.SY = real(6);
    r.MinX = real(7);
    r.MinY = real(8);
    r.MaxX = real(9);
    r.MaxY = real(10);
    if (ok)
        Report = r;
    return ok;
}

// Delivers the two numbers that a motion is made of. A type with one axis puts the same number in
// both, so an output that uses either slot gets it: Pos X on an XY output moves both components by
// CX, each with its own offset and factor.
void CaptureMotionInputPair(TZRL_CaptureMotionInputCommandType Type, const TZRL_CaptureMotionReport& R, double& A,
                            double& B) {
    switch (Type) {
    case cmictPositionXY: A = R.CX; B = R.CY; break;
    case cmictPositionYX: A = R.CY; B = R.CX; break;
    case cmictPositionX: A = B = R.CX; break;
    case cmictPositionY: A = B = R.CY; break;
    case cmictSizeXY: A = R.SX; B = R.SY; break;
    case cmictSizeYX: A = R.SY; B = R.SX; break;
    case cmictSizeX: A = B = R.SX; break;
    case cmictSizeY: A = B = R.SY; break;
    case cmictNumberOfPixels: A = B = R.P; break;
    case cmictPositionMinXY: A = R.MinX; B = R.MinY; break;
    case cmictPositionMinYX: A = R.MinY; B = R.MinX; break;
    case cmictPositionMinX: A = B = R.MinX; break;
    case cmictPositionMinY: A = B = R.MinY; break;
    case cmictPositionMaxXY: A = R.MaxX; B = R.MaxY; break;
    case cmictPositionMaxYX: A = R.MaxY; B = R.MaxX; break;
    case cmictPositionMaxX: A = B = R.MaxX; break;
    case cmictPositionMaxY: A = B = R.MaxY; break;
    default: A = B = 0; break;
    }
}

// Compares the stored settings only; running state such as NextTriggerTime, Used_Input_ID or the
// client references is left out. Floats are compared exactly, so a NaN makes a command differ even
// from itself. A new setting has to be added here and in the four methods that write and read a
// list.
bool TZRL_CaptureInputCommand::SameSettings(const TZRL_CaptureInputCommand& O) const {
    auto same = [](const TZRL_D3D_TexCoord& A, const TZRL_D3D_TexCoord& B) { return A.x == B.x && A.y == B.y; };
    return FInput_ID == O.FInput_ID && FInput_MinPixels == O.FInput_MinPixels &&
           FInput_MaxPixels == O.FInput_MaxPixels && same(FInput_StartPosition_Min, O.FInput_StartPosition_Min) &&
           same(FInput_StartPosition_Max, O.FInput_StartPosition_Max) && same(FInput_MinSize, O.FInput_MinSize) &&
           same(FInput_MaxSize, O.FInput_MaxSize) && FInput_LifetimeMS == O.FInput_LifetimeMS &&
           same(FInput_AreaMin, O.FInput_AreaMin) && same(FInput_AreaMax, O.FInput_AreaMax) &&
           FInput_ReAssignableBeforeDeath == O.FInput_ReAssignableBeforeDeath && FExecuteString == O.FExecuteString &&
           FExecuteAtLifeEndString == O.FExecuteAtLifeEndString && FCommandAddress == O.FCommandAddress &&
           FCommandInputVarNr == O.FCommandInputVarNr && FCommandInputVarOperation == O.FCommandInputVarOperation &&
           FCommandInputVarMax == O.FCommandInputVarMax && FCommandResultVarNr == O.FCommandResultVarNr &&
           FCommandResultVarNrToAdd == O.FCommandResultVarNrToAdd && FTrigger == O.FTrigger &&
           FTriggerCommandReTriggerDelayMS == O.FTriggerCommandReTriggerDelayMS &&
           FTriggerCommandOffsetMS == O.FTriggerCommandOffsetMS && FStopTrigger == O.FStopTrigger &&
           FStopTriggerDelayMS == O.FStopTriggerDelayMS && FStopTriggerFadeOutMS == O.FStopTriggerFadeOutMS &&
           FMotionInputCommandType == O.FMotionInputCommandType &&
           FMotionOutputCommandType == O.FMotionOutputCommandType &&
           FMotionCommandInteractivityCalcType == O.FMotionCommandInteractivityCalcType &&
           FMotionCommandOffsetMS == O.FMotionCommandOffsetMS &&
           FMotionCommandIgnore_InputLifetime == O.FMotionCommandIgnore_InputLifetime &&
           FMotionOffsetX == O.FMotionOffsetX && FMotionOffsetY == O.FMotionOffsetY &&
           FMotionFactorOffsetX == O.FMotionFactorOffsetX && FMotionFactorOffsetY == O.FMotionFactorOffsetY &&
           FMotionFactorX == O.FMotionFactorX && FMotionFactorY == O.FMotionFactorY;
}

// ---------------------------------------------------------------------------
// The list

TZRL_CaptureInputCommandList::TZRL_CaptureInputCommandList(TZRL_CaptureInputCommandsManager* aParentManager)
    : FParentManager(aParentManager) {
    std::lock_guard g(LiveListsLock);
    // The set is keyed by the address of the base class, because that is the pointer
    // CaptureInputCommandList_DeleteInManager looks up. As plain void pointers the two only match
    // when both sides make the same conversion.
    LiveLists().insert(static_cast<const TQuovantaCaptureInputCommandList*>(this));
}

// The list leaves the live set before its commands are freed, so a deletion asked for meanwhile no
// longer finds it. LiveListsLock is released before the list's guard is taken: CommandList_Delete
// arrives here already holding the manager's lock, and holding both in the opposite order could
// deadlock.
TZRL_CaptureInputCommandList::~TZRL_CaptureInputCommandList() {
    {
        std::lock_guard g(LiveListsLock);
        LiveLists().erase(static_cast<const TQuovantaCaptureInputCommandList*>(this));
    }
    TGuard g(*this);
    FItems.clear();
}

// A list has no lock of its own but uses that of its manager, so all lists of one manager exclude
// each other. Without a manager nothing is locked, and only one thread at a time may use the list.
// Methods call each other with the guard held, so the lock must be re-entrant.
void TZRL_CaptureInputCommandList::Lock() const {
    if (FParentManager)
        FParentManager->Enter_CurrentCommandList_CS();
}

void TZRL_CaptureInputCommandList::Unlock() const {
    if (FParentManager)
        FParentManager->Leave_CurrentCommandList_CS();
}

// The list owns the new command. The pointer stays good while the list grows, since the vector
// moves only the owning pointers, and it ends when the command is deleted or the list is cleared
// or loaded.
TZRL_CaptureInputCommand* TZRL_CaptureInputCommandList::Add() {
    TGuard g(*this);
    FItems.push_back(std::make_unique<TZRL_CaptureInputCommand>(this));
    return FItems.back().get();
}

// A command that is not in this list gives index -1, which the other overload ignores.
void TZRL_CaptureInputCommandList::Delete(TZRL_CaptureInputCommand* Command) {
    TGuard g(*this);
    Delete(IndexOf(Command));
}

// The commands behind the deleted one move down by one, so an index taken earlier then names
// another command. An index out of range does nothing.
void TZRL_CaptureInputCommandList::Delete(int32_t Index) {
    TGuard g(*this);
    if (Index >= 0 && Index < Count())
        FItems.erase(FItems.begin() + Index);
}

// Only the commands go; the variables and their values stay.
void TZRL_CaptureInputCommandList::Clear() {
    TGuard g(*this);
    FItems.clear();
}

int32_t TZRL_CaptureInputCommandList::Count() const {
    TGuard g(*this);
    return int32_t(FItems.size());
}

// Gives null for an index out of range. The guard ends with the call, so a caller that goes on
// using the command has to hold the manager's lock itself, as a pass does.
TZRL_CaptureInputCommand* TZRL_CaptureInputCommandList::Commands(int32_t Index) const {
    TGuard g(*this);
    return Index >= 0 && Index < int32_t(FItems.size()) ? FItems[size_t(Index)].get() : nullptr;
}

int32_t TZRL_CaptureInputCommandList::IndexOf(const TZRL_CaptureInputCommand* Command) const {
    TGuard g(*this);
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == Command)
            return int32_t(i);
    return -1;
}

int32_t TZRL_CaptureInputCommandList::VariablesCount() const {
    TGuard g(*this);
    return int32_t(FInputVars.size());
}

// Keeps both arrays at one length, so that a single index check serves for either. Values that
// still fit are kept and new ones start at 0: {5, 7} set to a count of 3 becomes {5, 7, 0}. Counts
// outside the limits are clamped.
void TZRL_CaptureInputCommandList::SetVariablesCount(int32_t Value) {
    TGuard g(*this);
    const size_t n = size_t(std::clamp(Value, 0, CaptureListMaxCount));
    FInputVars.resize(n, 0);
    FResultVars.resize(n, 0);
}

// An index out of range reads as 0 and cannot be told apart from a variable that holds 0.
int32_t TZRL_CaptureInputCommandList::InputVars(int32_t Index) const {
    TGuard g(*this);
    return VarIndexValid(Index) ? FInputVars[size_t(Index)] : 0;
}

void TZRL_CaptureInputCommandList::SetInputVars(int32_t Index, int32_t Value) {
    TGuard g(*this);
    if (VarIndexValid(Index))
        FInputVars[size_t(Index)] = Value;
}

int32_t TZRL_CaptureInputCommandList::ResultVars(int32_t Index) const {
    TGuard g(*this);
    return VarIndexValid(Index) ? FResultVars[size_t(Index)] : 0;
}

void TZRL_CaptureInputCommandList::SetResultVars(int32_t Index, int32_t Value) {
    TGuard g(*this);
    if (VarIndexValid(Index))
        FResultVars[size_t(Index)] = Value;
}

void TZRL_CaptureInputCommandList::ZERO_VarsNow() {
    TGuard g(*this);
    std::fill(FInputVars.begin(), FInputVars.end(), 0);
    std::fill(FResultVars.begin(), FResultVars.end(), 0);
}

// SetCurrentCommandList calls this each time a list is made current, also when it already was, so
// with the option set the counting of addresses begins again at 0.
void TZRL_CaptureInputCommandList::Activate() {
    TGuard g(*this);
    if (FZERO_VarsOnActivate)
        ZERO_VarsNow();
}

// A start whose end is never reported would otherwise keep IsTriggeredStreamFinished at false and
// its command blocked.
void TZRL_CaptureInputCommandList::ResetClientData() {
    TGuard g(*this);
    for (auto& c : FItems)
        c->NumberOfClientReferences = 0;
}

void TZRL_CaptureInputCommandList::SetZERO_VarsOnActivate(bool Value) {
    TGuard g(*this);
    FZERO_VarsOnActivate = Value;
}

// Stores the settings as one key per field and command. Running state is not written, and of the
// variables only their count, not their values.
void TZRL_CaptureInputCommandList::WriteData(TSectionItemDatei& F, const QString& S) {
    TGuard g(*this);
    F.WriteInteger(S, QStringLiteral("nElements"), int64_t(FItems.size()));
    for (size_t i = 0; i < FItems.size(); ++i) {
        const TZRL_CaptureInputCommand& c = *FItems[i];
        // The position in the list becomes part of the key: the third command has keys such as
        // Input_ID[2]. LoadData has to build them in the same way.
        const QString x = QLatin1Char('[') + QString::number(i) + QLatin1Char(']');
        auto key = [&](const char* Name) { return QLatin1String(Name) + x; };
        F.WriteInteger(S, key("Input_ID"), c.FInput_ID);
        F.WriteFloat(S, key("Input_MinPixels"), c.FInput_MinPixels);
        F.WriteFloat(S, key("Input_MaxPixels"), c.FInput_MaxPixels);
        F.WriteFloat(S, key("Input_StartPosition_Min_x"), c.FInput_StartPosition_Min.x);
        F.WriteFloat(S, key("Input_StartPosition_Min_y"), c.FInput_StartPosition_Min.y);
        F.WriteFloat(S, key("Input_StartPosition_Max_x"), c.FInput_StartPosition_Max.x);
        F.WriteFloat(S, key("Input_StartPosition_Max_y"), c.FInput_StartPosition_Max.y);
        F.WriteFloat(S, key("Input_MinSize_x"), c.FInput_MinSize.x);
        F.WriteFloat(S, key("Input_MinSize_y"), c.FInput_MinSize.y);
        F.WriteFloat(S, key("Input_MaxSize_x"), c.FInput_MaxSize.x);
        F.WriteFloat(S, key("Input_MaxSize_y"), c.FInput_MaxSize.y);
        F.WriteFloat(S, key("Input_AreaMin_x"), c.FInput_AreaMin.x);
        F.WriteFloat(S, key("Input_AreaMin_y"), c.FInput_AreaMin.y);
        F.WriteFloat(S, key("Input_AreaMax_x"), c.FInput_AreaMax.x);
        F.WriteFloat(S, key("Input_AreaMax_y"), c.FInput_AreaMax.y);
        F.WriteInteger(S, key("Input_LifetimeMS"), c.FInput_LifetimeMS);
        F.WriteBoolean(S, key("Input_ReAssignableBeforeDeath"), c.FInput_ReAssignableBeforeDeath);
        F.WriteText(S, key("ExecuteString"), c.FExecuteString);
        F.WriteText(S, key("ExecuteAtLifeEndString"), c.FExecuteAtLifeEndString);
        F.WriteInteger(S, key("CommandAddress"), c.FCommandAddress);
        F.WriteInteger(S, key("InputVarNr"), c.FCommandInputVarNr);
        F.WriteInteger(S, key("InputVarOperation"), c.FCommandInputVarOperation);
        F.WriteInteger(S, key("InputVarMax"), c.FCommandInputVarMax);
        F.WriteInteger(S, key("CommandResultVarNr"), c.FCommandResultVarNr);
        F.WriteInteger(S, key("CommandResultVarNrToAdd"), c.FCommandResultVarNrToAdd);
        F.WriteBoolean(S, key("Trigger"), c.FTrigger);
        F.WriteInteger(S, key("TriggerCommandOffsetMS"), c.FTriggerCommandOffsetMS);
        F.WriteInteger(S, key("TriggerCommandReTriggerDelayMS"), c.FTriggerCommandReTriggerDelayMS);
        F.WriteBoolean(S, key("StopTrigger"), c.FStopTrigger);
        F.WriteInteger(S, key("StopTriggerDelayMS"), c.FStopTriggerDelayMS);
        F.WriteInteger(S, key("StopTriggerFadeOutMS"), c.FStopTriggerFadeOutMS);
        F.WriteInteger(S, key("MotionInputCommandType"), c.FMotionInputCommandType);
        F.WriteInteger(S, key("MotionOutputCommandType"), c.FMotionOutputCommandType);
        F.WriteInteger(S, key("MotionCommandInteractivityCalcType"), c.FMotionCommandInteractivityCalcType);
        F.WriteInteger(S, key("MotionCommandOffsetMS"), c.FMotionCommandOffsetMS);
        F.WriteBoolean(S, key("MotionCommandIgnore_InputLifetime"), c.FMotionCommandIgnore_InputLifetime);
        F.WriteFloat(S, key("MotionOffsetX"), c.FMotionOffsetX);
        F.WriteFloat(S, key("MotionOffsetY"), c.FMotionOffsetY);
        F.WriteFloat(S, key("MotionFactorX"), c.FMotionFactorX);
        F.WriteFloat(S, key("MotionFactorY"), c.FMotionFactorY);
        F.WriteFloat(S, key("MotionFactorOffsetX"), c.FMotionFactorOffsetX);
        F.WriteFloat(S, key("MotionFactorOffsetY"), c.FMotionFactorOffsetY);
    }
    F.WriteBoolean(S, QStringLiteral("ZERO_VarsOnActivate"), FZERO_VarsOnActivate);
    F.WriteInteger(S, QStringLiteral("VariablesCount"), int64_t(FInputVars.size()));
}

// Replaces the commands by the stored ones. Each read hands in the value that a new command starts
// with, so an unusable entry leaves that default. The old commands are gone from the first step
// on, whatever is found afterwards; BinaryReadData, in contrast, changes the list only on success.
void TZRL_CaptureInputCommandList::LoadData(TSectionItemDatei& F, const QString& S) {
    TGuard g(*this);
    FItems.clear();
    int64_t n = F.ReadInteger(S, QStringLiteral("nElements"), 0);
    // An impossible count drops the commands alone; the option and the variable count at the end
    // are still read.
    if (n < 0 || n > CaptureListMaxCount) {
        CaptureLog(QStringLiteral("Capture-input commands: a stored count of ") + QString::number(n) +
                   QStringLiteral(" commands is not possible; none read"));
        n = 0;
    }
    // Serves as the fallback that marks an absent key, because every ordinary number could be a
    // stored coordinate.
    const double missing = std::numeric_limits<double>::quiet_NaN();
    for (int64_t i = 0; i < n; ++i) {
        TZRL_CaptureInputCommand& c = *Add();
        const QString x = QLatin1Char('[') + QString::number(i) + QLatin1Char(']');
        auto key = [&](const char* Name) { return QLatin1String(Name) + x; };
        // Reads in 64 bits and takes the number only when it fits, so that an oversized entry
        // leaves the default and does not wrap into some other value.
        auto readInt = [&](const char* Name, int32_t& Value) {
            const int64_t v = F.ReadInteger(S, key(Name), Value);
            if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
                Value = int32_t(v);
        };
        // An infinite value or a NaN leaves the default, since either would make the comparisons
        // with a report meaningless.
        auto readFloat = [&](const char* Name, float& Value) {
            const double v = F.ReadFloat(S, key(Name), Value);
            if (std::isfinite(v))
                Value = float(v);
        };
        auto readBool = [&](const char* Name, bool& Value) { Value = F.ReadBoolean(S, key(Name), Value); };
        readInt("Input_ID", c.FInput_ID);
        readFloat("Input_MinPixels", c.FInput_MinPixels);
        readFloat("Input_MaxPixels", c.FInput_MaxPixels);
        // The minimum's x decides for the whole window: when it cannot be read, none of the four
        // newer keys is used.
        if (std::isnan(F.ReadFloat(S, key("Input_StartPosition_Min_x"), missing))) {
            // Older shows stored the start window as centre and radius.
            float cx = 0, cy = 0, rx = 0.05f, ry = 0.05f;
            readFloat("Input_Position_x", cx);
            readFloat("Input_Position_y", cy);
            readFloat("Input_PositionRadius_x", rx);
            readFloat("Input_PositionRadius_y", ry);
            // A centre of 0.5 with a radius of 0.05 becomes a window from 0.45 to 0.55. If the
            // older keys are absent too, the window lies around 0, from -0.05 to 0.05.
            c.FInput_StartPosition_Min = CaptureTexCoord(cx - rx, cy - ry);
            c.FInput_StartPosition_Max = CaptureTexCoord(cx + rx, cy + ry);
        } else {
            readFloat("Input_StartPosition_Min_x", c.FInput_StartPosition_Min.x);
            readFloat("Input_StartPosition_Min_y", c.FInput_StartPosition_Min.y);
            readFloat("Input_StartPosition_Max_x", c.FInput_StartPosition_Max.x);
            readFloat("Input_StartPosition_Max_y", c.FInput_StartPosition_Max.y);
        }
        readFloat("Input_MinSize_x", c.FInput_MinSize.x);
        readFloat("Input_MinSize_y", c.FInput_MinSize.y);
        readFloat("Input_MaxSize_x", c.FInput_MaxSize.x);
        readFloat("Input_MaxSize_y", c.FInput_MaxSize.y);
        readFloat("Input_AreaMin_x", c.FInput_AreaMin.x);
        readFloat("Input_AreaMin_y", c.FInput_AreaMin.y);
        readFloat("Input_AreaMax_x", c.FInput_AreaMax.x);
        readFloat("Input_AreaMax_y", c.FInput_AreaMax.y);
        readInt("Input_LifetimeMS", c.FInput_LifetimeMS);
        readBool("Input_ReAssignableBeforeDeath", c.FInput_ReAssignableBeforeDeath);
        c.FExecuteString = F.ReadText(S, key("ExecuteString"), c.FExecuteString);
        c.FExecuteAtLifeEndString = F.ReadText(S, key("ExecuteAtLifeEndString"), c.FExecuteAtLifeEndString);
        readInt("CommandAddress", c.FCommandAddress);
        readInt("InputVarNr", c.FCommandInputVarNr);
        // A number outside the enum keeps the default; an unchecked cast would give a value that
        // no switch here knows.
        c.FCommandInputVarOperation = EnumIn(F.ReadInteger(S, key("InputVarOperation"), c.FCommandInputVarOperation),
                                             IntVarOperationTypeCount, c.FCommandInputVarOperation);
        readInt("InputVarMax", c.FCommandInputVarMax);
        readInt("CommandResultVarNr", c.FCommandResultVarNr);
        readInt("CommandResultVarNrToAdd", c.FCommandResultVarNrToAdd);
        readBool("Trigger", c.FTrigger);
        readInt("TriggerCommandOffsetMS", c.FTriggerCommandOffsetMS);
        readInt("TriggerCommandReTriggerDelayMS", c.FTriggerCommandReTriggerDelayMS);
        readBool("StopTrigger", c.FStopTrigger);
        readInt("StopTriggerDelayMS", c.FStopTriggerDelayMS);
        readInt("StopTriggerFadeOutMS", c.FStopTriggerFadeOutMS);
        c.FMotionInputCommandType =
            EnumIn(F.ReadInteger(S, key("MotionInputCommandType"), c.FMotionInputCommandType),
                   CaptureMotionInputCommandTypeCount, c.FMotionInputCommandType);
        c.FMotionOutputCommandType =
            EnumIn(F.ReadInteger(S, key("MotionOutputCommandType"), c.FMotionOutputCommandType),
                   CaptureMotionOutputCommandTypeCount, c.FMotionOutputCommandType);
        c.FMotionCommandInteractivityCalcType =
            EnumIn(F.ReadInteger(S, key("MotionCommandInteractivityCalcType"), c.FMotionCommandInteractivityCalcType),
                   InteractivityValueCalcTypeCount, c.FMotionCommandInteractivityCalcType);
        readInt("MotionCommandOffsetMS", c.FMotionCommandOffsetMS);
        readBool("MotionCommandIgnore_InputLifetime", c.FMotionCommandIgnore_InputLifetime);
        readFloat("MotionOffsetX", c.FMotionOffsetX);
        readFloat("MotionOffsetY", c.FMotionOffsetY);
        readFloat("MotionFactorX", c.FMotionFactorX);
        readFloat("MotionFactorY", c.FMotionFactorY);
        readFloat("MotionFactorOffsetX", c.FMotionFactorOffsetX);
        readFloat("MotionFactorOffsetY", c.FMotionFactorOffsetY);
    }
    FZERO_VarsOnActivate = F.ReadBoolean(S, QStringLiteral("ZERO_VarsOnActivate"), FZERO_VarsOnActivate);
    // The present count is the fallback. Variables that remain keep the values they have, as
    // loading does not zero them.
    const int64_t vars = F.ReadInteger(S, QStringLiteral("VariablesCount"), int64_t(FInputVars.size()));
    if (vars >= 0 && vars <= CaptureListMaxCount)
        SetVariablesCount(int32_t(vars));
    else
        CaptureLog(QStringLiteral("Capture-input commands: a stored count of ") + QString::number(vars) +
                   QStringLiteral(" variables is not possible; the count is kept"));
}

// The record has no field names: a value is known by its position alone, so BinaryReadData must
// read the same fields in the same order and with the same widths. Enums are written as 32-bit
// integers. Any change here needs the same change there and in MinCommandBytes.
void TZRL_CaptureInputCommandList::BinaryWriteData(TZRLFileStream& D) {
    TGuard g(*this);
    D.WriteInteger(int32_t(FItems.size()));
    for (const auto& p : FItems) {
        const TZRL_CaptureInputCommand& c = *p;
        D.WriteInteger(c.FInput_ID);
        D.WriteFloat(c.FInput_MinPixels);
        D.WriteFloat(c.FInput_MaxPixels);
        // Six pairs, each with x before y; together with the two pixel limits these are the 14
        // numbers that MinCommandBytes counts first.
        for (const TZRL_D3D_TexCoord* t : {&c.FInput_StartPosition_Min, &c.FInput_StartPosition_Max, &c.FInput_MinSize,
                                           &c.FInput_MaxSize, &c.FInput_AreaMin, &c.FInput_AreaMax}) {
            D.WriteFloat(t->x);
            D.WriteFloat(t->y);
        }
        D.WriteInteger(c.FInput_LifetimeMS);
        D.WriteBoolean(c.FInput_ReAssignableBeforeDeath);
        D.WriteString(c.FExecuteString);
        D.WriteString(c.FExecuteAtLifeEndString);
        for (int32_t v : {c.FCommandAddress, c.FCommandInputVarNr, int32_t(c.FCommandInputVarOperation),
                          c.FCommandInputVarMax, c.FCommandResultVarNr, c.FCommandResultVarNrToAdd})
            D.WriteInteger(v);
        D.WriteBoolean(c.FTrigger);
        D.WriteInteger(c.FTriggerCommandOffsetMS);
        D.WriteInteger(c.FTriggerCommandReTriggerDelayMS);
        D.WriteBoolean(c.FStopTrigger);
        for (int32_t v : {c.FStopTriggerDelayMS, c.FStopTriggerFadeOutMS, int32_t(c.FMotionInputCommandType),
                          int32_t(c.FMotionOutputCommandType), int32_t(c.FMotionCommandInteractivityCalcType),
                          c.FMotionCommandOffsetMS})
            D.WriteInteger(v);
        D.WriteBoolean(c.FMotionCommandIgnore_InputLifetime);
        for (float v : {c.FMotionOffsetX, c.FMotionOffsetY, c.FMotionFactorX, c.FMotionFactorY,
                        c.FMotionFactorOffsetX, c.FMotionFactorOffsetY})
            D.WriteFloat(v);
    }
    // The list's own settings stand behind the last command, so they can be reached only by
    // reading all commands.
    D.WriteBoolean(FZERO_VarsOnActivate);
    D.WriteInteger(int32_t(FInputVars.size()));
}

// Builds the commands in a vector of its own and hands them to the list only after the whole
// record has been read. On any failure it logs the reason and returns false with the list as it
// was; the stream then stands wherever reading stopped.
bool TZRL_CaptureInputCommandList::BinaryReadData(TZRLFileStream& D) {
    // The smallest record of one command (two empty strings).
    constexpr int64_t MinCommandBytes = 4 + 14 * 8 + 4 + 1 + 4 + 4 + 6 * 4 + 1 + 4 + 4 + 1 + 6 * 4 + 1 + 6 * 8;
    auto fail = [](const QString& Why) {
        TZRLFileStream::LogStreamMessage(QStringLiteral("Capture-input commands: ") + Why);
        return false;
    };
    const int32_t n = D.ReadInteger();
    // The count is tested before anything is made. MinCommandBytes adds up to 236, so a count of
    // 1000 needs at least 236000 bytes behind the current position; a damaged count is thus
    // refused without building commands for it.
    if (D.ReadFailed() || n < 0 || n > CaptureListMaxCount || int64_t(n) * MinCommandBytes > D.Size() - D.Position())
        return fail(QStringLiteral("the stored count of commands is damaged"));
    std::vector<std::unique_ptr<TZRL_CaptureInputCommand>> items;
    for (int32_t i = 0; i < n; ++i) {
        // The new commands are tied to this list from the start, although the list does not hold
        // them yet.
        auto c = std::make_unique<TZRL_CaptureInputCommand>(this);
        c->FInput_ID = D.ReadInteger();
        // Numbers take eight bytes in the record and are narrowed to float here.
        c->FInput_MinPixels = float(D.ReadFloat());
        c->FInput_MaxPixels = float(D.ReadFloat());
        for (TZRL_D3D_TexCoord* t : {&c->FInput_StartPosition_Min, &c->FInput_StartPosition_Max, &c->FInput_MinSize,
                                     &c->FInput_MaxSize, &c->FInput_AreaMin, &c->FInput_AreaMax}) {
            t->x = float(D.ReadFloat());
            t->y = float(D.ReadFloat());
        }
        c->FInput_LifetimeMS = D.ReadInteger();
        c->FInput_ReAssignableBeforeDeath = D.ReadBoolean();
        c->FExecuteString = D.ReadString();
        c->FExecuteAtLifeEndString = D.ReadString();
        c->FCommandAddress = D.ReadInteger();
        c->FCommandInputVarNr = D.ReadInteger();
        // An unknown number becomes a plain default and does not make the record fail, since its
        // position and width are still right.
        c->FCommandInputVarOperation = EnumIn(D.ReadInteger(), IntVarOperationTypeCount, ivotNone);
        c->FCommandInputVarMax = D.ReadInteger();
        c->FCommandResultVarNr = D.ReadInteger();
        c->FCommandResultVarNrToAdd = D.ReadInteger();
        c->FTrigger = D.ReadBoolean();
        c->FTriggerCommandOffsetMS = D.ReadInteger();
        c->FTriggerCommandReTriggerDelayMS = D.ReadInteger();
        c->FStopTrigger = D.ReadBoolean();
        c->FStopTriggerDelayMS = D.ReadInteger();
        c->FStopTriggerFadeOutMS = D.ReadInteger();
        c->FMotionInputCommandType = EnumIn(D.ReadInteger(), CaptureMotionInputCommandTypeCount, cmictNothing);
        c->FMotionOutputCommandType = EnumIn(D.ReadInteger(), CaptureMotionOutputCommandTypeCount, cmoctNothing);
        c->FMotionCommandInteractivityCalcType = EnumIn(D.ReadInteger(), InteractivityValueCalcTypeCount, ivctAbs);
        c->FMotionCommandOffsetMS = D.ReadInteger();
        c->FMotionCommandIgnore_InputLifetime = D.ReadBoolean();
        for (float* v : {&c->FMotionOffsetX, &c->FMotionOffsetY, &c->FMotionFactorX, &c->FMotionFactorY,
                         &c->FMotionFactorOffsetX, &c->FMotionFactorOffsetY})
            *v = float(D.ReadFloat());
        // One test per command covers all its reads, which relies on ReadFailed staying set once a
        // read has failed. The unfinished command is freed on return.
        if (D.ReadFailed())
            return fail(QStringLiteral("the record ends inside command ") + QString::number(i));
        items.push_back(std::move(c));
    }
    // Also read before the list is touched, so that a record cut off at its very end changes
    // nothing.
    const bool zero = D.ReadBoolean();
    const int32_t vars = D.ReadInteger();
    if (D.ReadFailed() || vars < 0 || vars > CaptureListMaxCount)
        return fail(QStringLiteral("the variables of the record are damaged"));
    // The guard is taken only for the exchange; while the stream is being read, other threads can
    // go on using the old commands. Those are freed by the assignment below, and pointers to them
    // end there.
    TGuard g(*this);
    FItems = std::move(items);
    FZERO_VarsOnActivate = zero;
    SetVariablesCount(vars);
    return true;
}

QString TZRL_CaptureInputCommandList::ConvertAddressVarTokenString(const TZRL_CaptureInputCommand& C,
                                                                   const QString& CommandString) const {
    TGuard g(*this);
    QString result = CommandString;
    try {
        const qsizetype open = result.indexOf(QLatin1Char('{'));
        const qsizetype close = result.indexOf(QLatin1Char('}'));
        // A brace missing, or a closing one ahead of the first opening one, leaves the text
        // unchanged.
        if (open < 0 || close < 0 || open > close)
            return result;
        const QString inside = result.mid(open + 1, close - open - 1);
        // The token is taken out before it is understood, so an empty token, an unknown letter or
        // a variable that does not exist simply vanishes from the text.
        result.remove(open, close - open + 1);
        if (inside.isEmpty())
            return result;
        bool ok = false;
        // What follows the letter is the offset. In a bare {A} nothing follows, which does not
        // read as a number and counts as 0, as does any text that is no number.
        int64_t n = inside.mid(1).trimmed().toLongLong(&ok);
        if (!ok)
            n = 0;
        QString replacement;
        // Small letters work as well, so {a} equals {A}.
        switch (inside.at(0).toUpper().unicode()) {
        case 'A':
            replacement = QString::number(int64_t(GetUsedCommandAddress(C)) + n);
            break;
        case 'I':
            if (VarIndexValid(C.FCommandInputVarNr))
                replacement = QString::number(int64_t(FInputVars[size_t(C.FCommandInputVarNr)]) + n);
            break;
        case 'R':
            if (VarIndexValid(C.FCommandResultVarNr))
                replacement = QString::number(int64_t(FResultVars[size_t(C.FCommandResultVarNr)]) + n);
            break;
        default:
            break;
        }
        result.insert(open, replacement);
    } catch (const std::exception& e) {
        CaptureLog(QString::fromUtf8(e.what()));
    }
    return result;
}

// With a valid result variable to add, the address is worked out anew at each call and follows
// that variable: address 100 with the variable at 5 gives 105, and 108 once it has changed to 8,
// even while the command is held. The address kept by SetUsedCommandAddress counts only without
// such a variable.
int32_t TZRL_CaptureInputCommandList::GetUsedCommandAddress(const TZRL_CaptureInputCommand& C) const {
    TGuard g(*this);
    if (VarIndexValid(C.FCommandResultVarNrToAdd))
        return C.FCommandAddress + FResultVars[size_t(C.FCommandResultVarNrToAdd)];
    return C.FUsedCommandAddress;
}

// The address is also published in the command's result variable, where another command can add it
// to its own. If this one puts 12 there, a command with address 100 that adds the same variable
// uses 112.
void TZRL_CaptureInputCommandList::SetUsedCommandAddress(TZRL_CaptureInputCommand& C, int32_t Value) {
    TGuard g(*this);
    C.FUsedCommandAddress = Value;
    if (VarIndexValid(C.FCommandResultVarNr))
        FResultVars[size_t(C.FCommandResultVarNr)] = Value;
}

// Tells whether nothing started by this command is still running. Commands that start no stream
// count as finished; otherwise an open client reference means running, and then the local stream
// is asked for.
bool TZRL_CaptureInputCommandList::IsTriggeredStreamFinished(const TZRL_CaptureInputCommand& C) const {
    TGuard g(*this);
    if (!C.FTrigger)
        return true;
    if (C.NumberOfClientReferences != 0)
        return false;
    // A negative address means that no stream was started locally, so there is nothing left to
    // wait for.
    if (C.LocalTriggeredCommandAddress < 0 || !FParentManager)
        return true;
    bool exists = false;
    // Asks for a start without making one. A stream that exists but would not be taken counts as
    // still running; an address without a stream counts as finished. The factor turns milliseconds
    // into clock units: 250 ms are 2500000.
    const bool taken = FParentManager->TriggerStart(
        C.LocalTriggeredCommandAddress,
        FParentManager->CurrentLiveClockPosition + int64_t(C.FTriggerCommandOffsetMS) * 10000, 0, true, &exists,
        nullptr, 0, 0);
    return !(exists && !taken);
}

// Answers whether the command is past its re-trigger delay, and begins that delay when it is due.
// With a delay of 2000 the first call after a start, at time 10000, moves NextTriggerTime to 12000
// and returns false; later calls return true until ProcessReport clears the flag at the next
// start. Since a call can change the command, it must not be used as a mere query.
bool TZRL_CaptureInputCommandList::IsTriggerReTriggerDelaySet(TZRL_CaptureInputCommand& C) {
    TGuard g(*this);
    if (C.TriggeredCommandReTriggerDelay_Done)
        return true;
    // Set before the delay is looked at, so that a command without one passes from now on as well.
    C.TriggeredCommandReTriggerDelay_Done = true;
    if (!C.FTrigger || C.FTriggerCommandReTriggerDelayMS <= 0)
        return true;
    // Only a held command has something to end. Coming from an idle command, NextTriggerTime is 0
    // and just the delay begins.
    if (C.NextTriggerTime > 0 && FParentManager) {
        if (!C.FExecuteAtLifeEndString.isEmpty())
            FParentManager->RunText(*this, C, C.FExecuteAtLifeEndString);
        if (C.FStopTrigger)
            FParentManager->TriggerStop(GetUsedCommandAddress(C),
                                        FParentManager->CurrentLiveClockPosition +
                                            int64_t(C.FStopTriggerDelayMS) * 10000,
                                        C.FStopTriggerFadeOutMS);
    }
    // A value other than 0 counts as held, so the command cannot start again during the delay, and
    // EndPass releases it afterwards.
    C.NextTriggerTime =
        (FParentManager ? FParentManager->CurrentTime_ProcessCaptureMotionData : 0) + C.FTriggerCommandReTriggerDelayMS;
    return false;
}

// ---------------------------------------------------------------------------
// The manager

TZRL_CaptureInputCommandsManager::TZRL_CaptureInputCommandsManager() : FRandom(std::random_device{}()) {}

TZRL_CaptureInputCommandsManager::~TZRL_CaptureInputCommandsManager() {
    std::lock_guard g(FCurrentCommandList_CS);
    FCurrentCommandList = nullptr;
    // Lists outlive the manager in their timeline commands: they go on
    // without a lock and without a manager to run through.
    for (TZRL_CaptureInputCommandList* l : FLists)
        l->FParentManager = nullptr;
    // The lists are let go, not freed. Whoever holds one hands it to
    // CaptureInputCommandList_DeleteInManager, which deletes a list without a manager directly.
    FLists.clear();
    TZRL_CaptureInputCommandsManager* self = this;
    // Clears the installed pointer only if it is this manager; one that was installed since then
    // stays.
    InstalledManager.compare_exchange_strong(self, nullptr);
}

// The caller has to give the list back through CommandList_Delete. FLists does not own it and is
// kept so that the destructor can detach the lists that still exist.
TZRL_CaptureInputCommandList* TZRL_CaptureInputCommandsManager::CommandList_Create() {
    std::lock_guard g(FCurrentCommandList_CS);
    auto* list = new TZRL_CaptureInputCommandList(this);
    FLists.insert(list);
    return list;
}

// Frees the list and sets the caller's pointer to null; a null pointer is accepted.
void TZRL_CaptureInputCommandsManager::CommandList_Delete(TZRL_CaptureInputCommandList*& aCommandList) {
    std::lock_guard g(FCurrentCommandList_CS);
    if (!aCommandList)
        return;
    // Must come before the delete: changing the current list still resets the client references in
    // the old one. That call takes the lock a second time, which the lock has to allow.
    if (aCommandList == FCurrentCommandList)
        SetCurrentCommandList(nullptr);
    FLists.erase(aCommandList);
    delete aCommandList;
    aCommandList = nullptr;
}

// The lock covers only the reading of the pointer. To go on using the list, a caller must keep
// others from deleting it.
TZRL_CaptureInputCommandList* TZRL_CaptureInputCommandsManager::CurrentCommandList() const {
    std::lock_guard g(FCurrentCommandList_CS);
    return FCurrentCommandList;
}

// Makes a list current, or none when Value is null. The client references of the old list are
// dropped first, because their ends will no longer be matched to it.
void TZRL_CaptureInputCommandsManager::SetCurrentCommandList(TZRL_CaptureInputCommandList* Value) {
    std::lock_guard g(FCurrentCommandList_CS);
    if (FCurrentCommandList)
        FCurrentCommandList->ResetClientData();
    FCurrentCommandList = Value;
    if (Value) {
        // Every activation gets a new number, even of the same list, so a late client message
        // about an earlier activation fails the ID test and cannot change a count.
        Value->FCurrentID = FNextListID++;
        Value->Activate();
    }
}

void TZRL_CaptureInputCommandsManager::Reset_ClientData() {
    std::lock_guard g(FCurrentCommandList_CS);
    if (FCurrentCommandList)
        FCurrentCommandList->ResetClientData();
}

// Counts a stream that a client began for one command. As long as the count is not 0,
// IsTriggeredStreamFinished reports the command as running. A stale list ID or an index out of
// range is refused.
bool TZRL_CaptureInputCommandsManager::Process_ClientTriggered_Begin(int32_t ListID, int32_t ListIndex) {
    std::lock_guard g(FCurrentCommandList_CS);
    if (!FCurrentCommandList || FCurrentCommandList->CurrentID() != ListID)
        return false;
    TZRL_CaptureInputCommand* c = FCurrentCommandList->Commands(ListIndex);
    if (!c)
        return false;
    ++c->NumberOfClientReferences;
    return true;
}

bool TZRL_CaptureInputCommandsManager::Process_ClientTriggered_End(int32_t ListID, int32_t ListIndex) {
    std::lock_guard g(FCurrentCommandList_CS);
    if (!FCurrentCommandList || FCurrentCommandList->CurrentID() != ListID)
        return false;
    TZRL_CaptureInputCommand* c = FCurrentCommandList->Commands(ListIndex);
    // After a reset the ends of older starts may still arrive; they are refused here, as a
    // negative count would block the command just like a positive one.
    if (!c || c->NumberOfClientReferences <= 0)
        return false;
    --c->NumberOfClientReferences;
    return true;
}

// Holds and re-trigger delays are counted on this clock, in milliseconds. A hook, when set, takes
// its place.
int64_t TZRL_CaptureInputCommandsManager::ProgramClockNow() const {
    return Hooks.ProgramClockMS ? Hooks.ProgramClockMS() : ProgramClockMS();
}

// Starts, stops and motions are placed on this other clock, which has 10000 units to the
// millisecond; the two must not be mixed.
int64_t TZRL_CaptureInputCommandsManager::LiveClockNow() const {
    return Hooks.LiveClockPosition ? Hooks.LiveClockPosition() : InteractivityLiveClockPosition();
}

// Only puts the text in the queue, with its tokens already replaced, because the address and the
// variables can change before it runs. Without a hook to run it nothing is queued, so the queue
// cannot pile up.
void TZRL_CaptureInputCommandsManager::RunText(const TZRL_CaptureInputCommandList& List,
                                               const TZRL_CaptureInputCommand& Command, const QString& Text) {
    if (Text.isEmpty() || !Hooks.ExecuteCommand)
        return;
    std::lock_guard g(FCurrentCommandList_CS);
    FTextsToRun.push_back(List.ConvertAddressVarTokenString(Command, Text));
}

// Swaps the queue out under the lock and runs the texts without it, so that a command which uses
// the manager or waits for another thread does not do so with the lists locked. Texts queued
// meanwhile wait for the next call.
void TZRL_CaptureInputCommandsManager::RunTakenTexts() {
    std::vector<QString> texts;
    {
        std::lock_guard g(FCurrentCommandList_CS);
        texts.swap(FTextsToRun);
    }
    for (const QString& text : texts) {
        // Each text has its own try block, so one that fails is logged and the rest still run.
        try {
            if (Hooks.ExecuteCommand)
                Hooks.ExecuteCommand(text);
        } catch (const std::exception& e) {
            CaptureLog(QString::fromUtf8(e.what()));
        }
    }
}

// Both results are set to false before anything else, so that a caller can read them even without
// a hook. IsTriggeredStreamFinished then sees no stream and takes it as finished.
bool TZRL_CaptureInputCommandsManager::TriggerStart(int32_t Address, int64_t Position, int32_t FadeInMS,
                                                    bool CheckOnly, bool* Exists, bool* ReallyTriggered,
                                                    int32_t ListID, int32_t ListIndex) const {
    if (Exists)
        *Exists = false;
    if (ReallyTriggered)
        *ReallyTriggered = false;
    if (!Hooks.TriggerStart)
        return false;
    return Hooks.TriggerStart(Address, Position, FadeInMS, CheckOnly, Exists, ReallyTriggered, ListID, ListIndex);
}

void TZRL_CaptureInputCommandsManager::TriggerStop(int32_t Address, int64_t Position, int32_t FadeOutMS) const {
    if (Hooks.TriggerStop)
        Hooks.TriggerStop(Address, Position, FadeOutMS);
}

// The upper end is included: 3 gives 0, 1, 2 or 3. A Max below 1 gives 0 without a draw, as a
// distribution with its end below its start is undefined.
int32_t TZRL_CaptureInputCommandsManager::RandomUpTo(int32_t Max) {
    if (Max < 1)
        return 0;
    return std::uniform_int_distribution<int32_t>(0, Max)(FRandom);
}

// Reads both clocks once for the whole pass, so that all reports and the end pass work with the
// same time. It must run first: without it holds would be measured from the time of the pass
// before.
void TZRL_CaptureInputCommandsManager::ProcessCaptureMotionData_Begin() {
    std::lock_guard g(FCurrentCommandList_CS);
    CurrentTime_ProcessCaptureMotionData = ProgramClockNow();
    CurrentLiveClockPosition = LiveClockNow();
}

// Handles one report within a pass. The result is false on every path, also when a command was
// started.
bool TZRL_CaptureInputCommandsManager::ProcessCaptureMotionData(const QString& InputStr, int32_t /*FrameNr*/) {
    TZRL_CaptureMotionReport r;
    if (!ParseCaptureMotionReport(InputStr, r)) {
        // Refused whole, one line per report; the next one is read as usual.
        QString text = InputStr;
        // A longer text is cut to 99 characters and three dots, which keeps a damaged report from
        // filling the log.
        if (text.size() > 100)
            text = text.left(99) + QStringLiteral("...");
        CaptureLog(QStringLiteral("Damaged capture report refused: [") + text + QLatin1Char(']'));
        return false;
    }
    {
        std::lock_guard g(FCurrentCommandList_CS);
        if (!FCurrentCommandList || FCurrentCommandList->Count() == 0)
            return false;
        try {
            ProcessReport(*FCurrentCommandList, r);
        } catch (const std::exception&) {
            // A failing call ends this report; the next one is taken as usual.
        }
    }
    // Runs after the block has released the lock, and also after a failed report, so texts queued
    // before the failure are not lost.
    RunTakenTexts();
    return false;
}

// Moves the object value at Address by one report. Nothing happens without a valid output type, a
// lookup or an object at that address.
void TZRL_CaptureInputCommandsManager::ApplyMotion(TZRL_CaptureInputCommand& C, int32_t Address,
                                                   const TZRL_CaptureMotionReport& R) {
    const TZRL_CaptureMotionOutputMapping map = CaptureMotionOutputMapping(C.FMotionOutputCommandType);
    const TInteractivityValueLookup* lookup = InteractivityValueLookup();
    if (!map.Valid || !lookup)
        return;
    TZRL_InteractivityValueClass* object = lookup->FindValueObject(map.Kind, Address);
    if (!object)
        return;
    double a = 0, b = 0;
    CaptureMotionInputPair(C.FMotionInputCommandType, R, a, b);
    // With an offset of 10, a factor of 2 and a factor offset of -0.5, an input of 0.75 gives 10 +
    // 2 * (-0.5 + 0.75) = 10.5. The first input value goes with the X settings and the second with
    // the Y settings, whichever components they move.
    const float m1 = float(C.FMotionOffsetX + C.FMotionFactorX * (C.FMotionFactorOffsetX + a));
    const float m2 = float(C.FMotionOffsetY + C.FMotionFactorY * (C.FMotionFactorOffsetY + b));
    // A factor that carries the value beyond a float's range moves nothing:
    // an endless target would make the object's curve undefined.
    if (!std::isfinite(m1) || !std::isfinite(m2))
        return;
    const int32_t count = map.Kind == ivct_Object_A ? 1 : 3;
    std::vector<float> values(size_t(count), 0.0f);
    std::vector<bool> inUse(size_t(count), false);
    for (int32_t i = 0; i < count; ++i) {
        // Components without a source stay marked as not in use, so their 0 is not passed as a
        // target.
        if (map.Slot[i] == 0)
            continue;
        values[size_t(i)] = map.Slot[i] == 1 ? m1 : m2;
        inUse[size_t(i)] = true;
    }
    // Capture input is made here: a show server passes it on.
    TInteractivityLocalInput in;
    in.StartTime = CurrentLiveClockPosition;
    // Milliseconds to units of the live clock: 20 ms are 200000.
    in.OffsetTime = int64_t(C.FMotionCommandOffsetMS) * 10000;
    in.Values = std::move(values);
    in.ValuesInUse = std::move(inUse);
    in.ValueCalcType = C.FMotionCommandInteractivityCalcType;
    in.FadeInTime = -1;
    in.ExistsTime = -2;
    in.FadeOutTime = -1;
    UpdateLocalInteractivityInput(*object, std::move(in));
}

// Offers one report to all commands in list order. A report can serve several of them, and a later
// command already sees the variables changed by an earlier one. A held command only follows its
// input, while an idle one is tested for a start. The caller holds the manager's lock.
void TZRL_CaptureInputCommandsManager::ProcessReport(TZRL_CaptureInputCommandList& L,
                                                     const TZRL_CaptureMotionReport& R) {
    const int32_t count = L.Count();
    const int64_t now = CurrentTime_ProcessCaptureMotionData;
    for (int32_t k = 0; k < count; ++k) {
        TZRL_CaptureInputCommand* cp = L.Commands(k);
        if (!cp)
            continue;
        TZRL_CaptureInputCommand& C = *cp;
        // Points straight into the vector, so it is valid only until the count of variables
        // changes; null means that the command counts nothing.
        int32_t* var = L.VarIndexValid(C.FCommandInputVarNr) ? &L.FInputVars[size_t(C.FCommandInputVarNr)] : nullptr;
        // Any value other than 0 means held, be it for the lifetime or for a re-trigger delay.
        if (C.NextTriggerTime != 0) {
            // For an address outside the device range the hold is not renewed either, so it runs
            // out.
            const int32_t a = L.GetUsedCommandAddress(C);
            if (a < 0 || a > InteractivityMaxDeviceAddress)
                continue;
            // Another input can take over a held command only if the command allows it, its ID
            // fits and it lies in the start window. Pixel and size limits are not tested again.
            if (C.Used_Input_ID != R.ID &&
                !(C.FInput_ReAssignableBeforeDeath && (C.FInput_ID < 0 || C.FInput_ID == R.ID) && InStartWindow(C, R)))
                continue;
            // A lifetime below the last one seen means that the ID now belongs to a new input:
            // after 900, a report with 40 is passed over unless the command ignores lifetimes or
            // may be taken over in the start window.
            if (R.Livetime < C.Used_Input_Age && !C.FMotionCommandIgnore_InputLifetime &&
                !(C.FInput_ReAssignableBeforeDeath && InStartWindow(C, R)))
                continue;
            // Outside the area the command neither moves nor has its hold renewed; it ends unless
            // the input comes back in time.
            if (!InArea(C, R))
                continue;
            C.Used_Input_ID = R.ID;
            C.Used_Input_Age = R.Livetime;
            if (C.FMotionInputCommandType != cmictNothing && C.FMotionOutputCommandType != cmoctNothing)
                ApplyMotion(C, a, R);
            // Each accepted report renews the hold, except for a trigger command whose stream has
            // finished: that one runs out even while the input stays. FTrigger is tested as well
            // because IsTriggeredStreamFinished is true for every command without a trigger.
            if (!(C.FTrigger && L.IsTriggeredStreamFinished(C)))
                C.NextTriggerTime = HoldUntil(now, C.FInput_LifetimeMS);
            continue;
        }
        // An idle command.
        if (!(R.P > C.FInput_MinPixels))
            continue;
        // The upper limit counts only when it lies above the lower one. With limits of 50 and 200
        // a start needs more than 50 and at most 200 pixels; with 50 and 0 there is no upper
        // limit.
        if (C.FInput_MaxPixels > C.FInput_MinPixels && !(R.P <= C.FInput_MaxPixels))
            continue;
        // A command with a negative ID accepts any input.
        if (!(C.FInput_ID < 0 || C.FInput_ID == R.ID))
            continue;
        if (!(C.FInput_MinSize.x < R.SX && R.SX < C.FInput_MaxSize.x && C.FInput_MinSize.y < R.SY &&
              R.SY < C.FInput_MaxSize.y && InStartWindow(C, R)))
            continue;
        C.Used_Input_ID = R.ID;
        C.Used_Input_Age = R.Livetime;
        int32_t addr = C.FCommandAddress;
        if (L.VarIndexValid(C.FCommandResultVarNrToAdd))
            addr += L.FResultVars[size_t(C.FCommandResultVarNrToAdd)];
        if (!C.FTrigger) {
            // Set first for commands without a variable or an operation; the cases below replace
            // it with the counted address.
            L.SetUsedCommandAddress(C, addr);
            if (var) {
                switch (C.FCommandInputVarOperation) {
                case ivotInc:
                    // Uses the variable before stepping it: address 20 with a maximum of 2 and the
                    // variable at 0 gives 20, 21, 22 and then 20 again.
                    L.SetUsedCommandAddress(C, addr + *var);
                    if (++*var > C.FCommandInputVarMax)
                        *var = 0;
                    break;
                case ivotDec:
                    // Counts down in the same way: from a variable of 2 the addresses are 22, 21,
                    // 20 and then 22 again.
                    L.SetUsedCommandAddress(C, addr + *var);
                    if (--*var < 0)
                        *var = C.FCommandInputVarMax;
                    break;
                case ivotShuffle:
                    *var = RandomUpTo(C.FCommandInputVarMax);
                    // The drawn number is kept in the variable too, so a text can show it with
                    // {I}. The same number may come twice in a row.
                    L.SetUsedCommandAddress(C, addr + *var);
                    break;
                default:
                    break;
                }
            }
            // Queued after the address is set and the variable stepped: {A} gives the address just
            // used, but {I} the count for the next start.
            RunText(L, C, C.FExecuteString);
            C.NextTriggerTime = HoldUntil(now, C.FInput_LifetimeMS);
            continue;
        }
        // The order matters: the second call can begin the re-trigger delay, which must not happen
        // while the stream is still running.
        if (!L.IsTriggeredStreamFinished(C) || !L.IsTriggerReTriggerDelaySet(C))
            continue;
        if (var) {
            if (C.FCommandInputVarOperation == ivotInc || C.FCommandInputVarOperation == ivotDec)
                addr += *var;
            else if (C.FCommandInputVarOperation == ivotShuffle)
                addr += RandomUpTo(C.FCommandInputVarMax);
            // Brings the address back into its range: with address 100 and a maximum of 4, 105
            // becomes 100 and 99 becomes 104. An added result variable can push it out of the
            // range as well and is wrapped in the same way.
            if (addr > C.FCommandAddress + C.FCommandInputVarMax)
                addr = C.FCommandAddress;
            else if (addr < C.FCommandAddress)
                addr = C.FCommandAddress + C.FCommandInputVarMax;
        }
        bool exists = false, really = false;
        // The list's ID and the index k are what Process_ClientTriggered_Begin and
        // Process_ClientTriggered_End find the command by.
        const bool taken = TriggerStart(addr, CurrentLiveClockPosition + int64_t(C.FTriggerCommandOffsetMS) * 10000, 0,
                                        false, &exists, &really, L.CurrentID(), k);
        if (taken) {
            L.SetUsedCommandAddress(C, addr);
            // Makes the re-trigger delay due again, once for this start.
            C.TriggeredCommandReTriggerDelay_Done = false;
            // Kept only if a stream really started here; otherwise the address stays as it was,
            // and client references can still mark the command as running.
            if (exists && really)
                C.LocalTriggeredCommandAddress = addr;
            // Here the variable has not been stepped yet, so {I} gives the count that belongs to
            // this start.
            RunText(L, C, C.FExecuteString);
            C.NextTriggerTime = HoldUntil(now, C.FInput_LifetimeMS);
        }
        // The texts that ran may have changed the variables: found again.
        var = L.VarIndexValid(C.FCommandInputVarNr) ? &L.FInputVars[size_t(C.FCommandInputVarNr)] : nullptr;
        // The variable moves on even if the start was not taken: when the stream at 100 is busy,
        // the next report tries 101.
        if (var) {
            switch (C.FCommandInputVarOperation) {
            case ivotInc:
                if (++*var > C.FCommandInputVarMax)
                    *var = 0;
                break;
            case ivotDec:
                if (--*var < 0)
                    *var = C.FCommandInputVarMax;
                break;
            // Keeps the offset that was used after wrapping: address 103 on a base of 100 stores
            // 3.
            case ivotShuffle:
                *var = addr - C.FCommandAddress;
                break;
            default:
                break;
            }
        }
    }
}

// Closes the pass. As in ProcessCaptureMotionData, the texts run only after the lock is released.
void TZRL_CaptureInputCommandsManager::ProcessCaptureMotionData_End() {
    {
        std::lock_guard g(FCurrentCommandList_CS);
        EndPass();
    }
    RunTakenTexts();
}

// Returns commands whose hold has run out to idle and runs their end actions. The caller must hold
// the manager's lock.
void TZRL_CaptureInputCommandsManager::EndPass() {
    TZRL_CaptureInputCommandList* L = FCurrentCommandList;
    if (!L)
        return;
    try {
        const int64_t now = CurrentTime_ProcessCaptureMotionData;
        for (int32_t k = 0; k < L->Count(); ++k) {
            TZRL_CaptureInputCommand& C = *L->Commands(k);
            // A hold ends only when it is more than 100 ms over, so an input that misses a few
            // reports is not dropped: with an end at 5200, a pass at 5300 still keeps it and one
            // at 5301 ends it.
            if (!(C.NextTriggerTime > 0 && now - C.NextTriggerTime > 100))
                continue;
            // A running stream keeps its command held past the lifetime, unless the command is set
            // to stop the stream itself.
            if (!(L->IsTriggeredStreamFinished(C) || C.FStopTrigger))
                continue;
            // With a positive delay the first visit runs the end actions in that call and prolongs
            // the hold; a later pass gets beyond this point.
            if (!L->IsTriggerReTriggerDelaySet(C))
                continue;
            C.NextTriggerTime = 0;
            // Forgets the local stream, so that the next finished test does not ask about an old
            // address.
            C.LocalTriggeredCommandAddress = -1;
            // A positive re-trigger delay ran the end actions when it began;
            // a negative one is no delay, as IsTriggerReTriggerDelaySet takes
            // it, so its end actions run here (else they would run nowhere).
            if (C.FTrigger && C.FTriggerCommandReTriggerDelayMS > 0)
                continue;
            RunText(*L, C, C.FExecuteAtLifeEndString);
            if (C.FStopTrigger)
                TriggerStop(L->GetUsedCommandAddress(C),
                            CurrentLiveClockPosition + int64_t(C.FStopTriggerDelayMS) * 10000,
                            C.FStopTriggerFadeOutMS);
        }
    } catch (const std::exception& e) {
        // A failure leaves the remaining commands held; the next pass looks at them again.
        CaptureLog(QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------
// The program's manager

void SetCaptureInputCommandsManager(TZRL_CaptureInputCommandsManager* Manager) {
    // Only the pointer is stored. The manager stays with its owner, and null installs none.
    InstalledManager.store(Manager);
}

TZRL_CaptureInputCommandsManager* CaptureInputCommandsManager() {
    return InstalledManager.load();
}

// Gives null when no manager is installed. The list belongs to the caller, who returns it through
// CaptureInputCommandList_DeleteInManager.
TQuovantaCaptureInputCommandList* CaptureInputCommandList_CreateInManager() {
    TZRL_CaptureInputCommandsManager* m = CaptureInputCommandsManager();
    return m ? m->CommandList_Create() : nullptr;
}

// Frees a list if it is still in the live set. An unknown or already freed pointer is only
// compared as an address, never followed, and is ignored.
void CaptureInputCommandList_DeleteInManager(TQuovantaCaptureInputCommandList* List) {
    {
        // The block ends before the deletion because the list's destructor takes this same lock,
        // and a std::mutex cannot be locked twice by one thread.
        std::lock_guard g(LiveListsLock);
        if (!List || !LiveLists().count(List))
            return;
    }
    // The downcast holds because only the constructor of this class enters addresses into the set.
    auto* list = static_cast<TZRL_CaptureInputCommandList*>(List);
    // A list that outlived its manager has no parent any more and is deleted directly.
    if (TZRL_CaptureInputCommandsManager* m = list->ParentManager())
        m->CommandList_Delete(list);
    else
        delete list;
}

} // namespace marlith
