/*
 * Lays timed inputs over a caller's float values: each fades in, holds and fades out, after which
 * the base stands again. UpdateInput applies an input at once to an idle object and queues it for
 * an active one; Calculate takes due inputs and corrections from the two queues and writes the
 * blended result. The object's lock is taken before a queue's lock. FWithinCalculate and
 * WithinCheckForNewInput tell UpdateInput that a call comes from inside and must not be queued
 * again. Clock, client facts and relay are hooks that may be null.
 */
#include "interactivity/ZRL_InteractivityManagementClasses.h"

#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/HighPerformanceTimer.h"
#include "model/commands/ShowModel_Interfaces.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

namespace marlith {

namespace {

struct TInteractivityTypeInfo {
    const char16_t* Name;
    int32_t ValueCount;
};

// The type number is the index of its row, so the rows must keep the order of the enum; a type
// without a row would get a null name and 0 values.
constexpr std::array<TInteractivityTypeInfo, InteractivityValueClassTypeCount> InteractivityTypeTable{{
    {u"Object_RGB", 3},
    {u"Object_A", 1},
    {u"Object_Position", 3},
    {u"Object_Rotation", 3},
    {u"Object_Scaling", 3},
    {u"Mask_Position", 2},
    {u"Mask_Rotation", 1},
    {u"Mask_Scaling", 2},
    {u"Shader", InteractivityMaxValues},
}};

// Borrowed pointers, null when nothing is installed. Users load one into a local and test that, so
// a swap on another thread cannot turn it null between test and call.
std::atomic<const TInteractivityClock*> InstalledClock{nullptr};
std::atomic<const TInteractivityClientFacts*> InstalledClientFacts{nullptr};
std::atomic<TInteractivityInputRelay*> InstalledInputRelay{nullptr};
// Set while an input made on this computer is taken (on its thread).
thread_local bool TakingLocalInput = false;

const QString InteractivityUnitName = QStringLiteral("InteractivityManagementClasses");

std::mutex DefaultValuesLock;
std::array<std::unique_ptr<TZRL_InteractivityValueClass>, InteractivityValueClassTypeCount> DefaultValues;

// Whether this computer follows a server, with the delay it then adds.
int64_t ClientDelayWhenFollowing() {
    const TInteractivityClientFacts* facts = InstalledClientFacts.load();
    if (facts != nullptr && facts->IsConnectedAndInSlaveMode())
        return facts->ClientDelay();
    return 0;
}

// The input that leaves the base as it is in Combine at full factor: Base + 0, Base * 1, or Base
// itself. Calculate starts a fresh fade from it and ends fades at it.
float NeutralValue(TZRL_InteractivityValueCalcType Type, float Base) {
    switch (Type) {
    case ivctAdd:
        return 0.0f;
    case ivctMul:
        return 1.0f;
    case ivctAbs:
    default:
        return Base;
    }
}

// F = 0 gives Base for each type. With Base 0.8, Input 0.5 and F = 1 the results are 1.3 for add,
// 0.4 for mul and 0.5 for abs. Calculate passes 0 or 1; the gradual part of a fade is in Input.
float Combine(TZRL_InteractivityValueCalcType Type, float Base, float Input, float F) {
    switch (Type) {
    case ivctAdd:
        return Base + Input * F;
    case ivctMul:
        return Base * (1.0f - F) + Base * Input * F;
    case ivctAbs:
    default:
        return Base * (1.0f - F) + Input * F;
    }
}

// Cubic Hermite from (P0, tangent M0) to (P1, tangent 0), or a straight line.
float InteractivityCurve(TZRL_InteractivityValueCalculationType Type, float P0, float M0, float P1, float S) {
    if (Type == ivcalcType_Linear)
        return P0 + S * (P1 - P0);
    const float s2 = S * S;
    const float s3 = s2 * S;
    // M0 is the change over the whole span S = 0..1. From 0 to 1 with M0 = 0, S = 0.25 gives
    // 0.15625 and S = 0.5 gives 0.5; the end is reached at rest.
    return (2 * s3 - 3 * s2 + 1) * P0 + (s3 - 2 * s2 + S) * M0 + (-2 * s3 + 3 * s2) * P1;
}

float Clamp01(double S) {
    // Written as a negation so that NaN ends up as 0 too.
    if (!(S > 0.0))
        return 0.0f;
    if (S > 1.0)
        return 1.0f;
    return static_cast<float>(S);
}

QString TimeText(int64_t Position) {
    return ShowModelServices().PositionToTimeStr(Position);
}

QString SevenDecimals(float Value) {
    return FloatToStrFixed(Value, 7);
}

} // namespace

// ---- Names and hooks -------------------------------------------------------

QString InteractivityValueClassTypeNames(int32_t Type) {
    if (!IsValidInteractivityValueClassType(Type))
        return {};
    return QString::fromUtf16(InteractivityTypeTable[static_cast<size_t>(Type)].Name);
}

int32_t InteractivityValueClassTypeValueCount(int32_t Type) {
    if (!IsValidInteractivityValueClassType(Type))
        return 0;
    return InteractivityTypeTable[static_cast<size_t>(Type)].ValueCount;
}

bool IsValidInteractivityValueClassType(int32_t Type) {
    return Type >= 0 && Type < InteractivityValueClassTypeCount;
}

void SetInteractivityClock(const TInteractivityClock* Clock) {
    InstalledClock.store(Clock);
}

int64_t InteractivityLiveClockPosition() {
    if (const TInteractivityClock* clock = InstalledClock.load())
        return clock->LiveClockPosition();
    return ProgramClock100ns();
}

void SetInteractivityClientFacts(const TInteractivityClientFacts* Facts) {
    InstalledClientFacts.store(Facts);
}

QString InteractivityLogSource() {
    return QStringLiteral("Interactivity manager");
}

void SetInteractivityInputRelay(TInteractivityInputRelay* Relay) {
    InstalledInputRelay.store(Relay);
}

// Destination and address come from Object, overwriting what the caller put there. The relay hears
// InputMade before the object takes the input, and InputApplied once UpdateInput or the queue has
// applied it.
bool UpdateLocalInteractivityInput(TZRL_InteractivityValueClass& Object, TInteractivityLocalInput Input) {
    Input.ProcessingDestination = Object.ProcessingDestination();
    Input.DestAddress = Object.Address();
    if (TInteractivityInputRelay* relay = InstalledInputRelay.load())
        relay->InputMade(Input);
    // Cleared by the destructor, so an exception in UpdateInput cannot leave later inputs of this
    // thread marked as local.
    struct TTaking {
        TTaking() { TakingLocalInput = true; }
        ~TTaking() { TakingLocalInput = false; }
    } taking;
    return Object.UpdateInput(Input.StartTime, Input.OffsetTime, Input.Values, Input.ValuesInUse, Input.ValueCalcType,
                              Input.AddToValuesMultiplicator, Input.FadeInTime, Input.ExistsTime, Input.FadeOutTime,
                              Input.CompleteOverride);
}

bool ResetLocalInteractivityInput(TZRL_InteractivityValueClass& Object, int64_t FadeOutTime) {
    // An idle object has nothing to reset, so nothing is relayed. TakingLocalInput is not set
    // here: a reset gives InputMade but no InputApplied.
    if (Object.Active())
        if (TInteractivityInputRelay* relay = InstalledInputRelay.load()) {
            TInteractivityLocalInput reset;
            reset.ProcessingDestination = Object.ProcessingDestination();
            reset.DestAddress = Object.Address();
            reset.StartTime = InteractivityLiveClockPosition();
            reset.FadeOutTime = FadeOutTime;
            relay->InputMade(reset);
        }
    return Object.ResetInput(FadeOutTime);
}

// ---- Queue limits ----------------------------------------------------------

namespace {

// Makes room in a queue of at most InteractivityMaxQueued elements (with
// its lock held): a full queue gives up its earliest element. Overflowed
// notes that it did since the queue was last empty; true only for the first
// element given up in that time, so a full queue is logged once.
template <class TQueue> bool GiveWayWhenFull(TQueue& Queue, bool& Overflowed) {
    // Called before the insertion, so one element removed leaves room for one. The flag falls on
    // an add that finds the queue empty; a queue that drains halfway and fills again is not logged
    // a second time.
    if (Queue.empty())
        Overflowed = false;
    if (static_cast<int32_t>(Queue.size()) < InteractivityMaxQueued)
        return false;
    Queue.pop_front();
    const bool first = !Overflowed;
    Overflowed = true;
    return first;
}

// Logs that the Kind queue of Owner is full, its earliest Waiting giving way.
void LogQueueFull(const TZRL_InteractivityValueClass& Owner, const QString& Kind, const QString& Waiting) {
    CallLogHook(QStringLiteral("Interactivity ") + Kind + QStringLiteral(" queue of ") +
                    InteractivityValueClassTypeNames(Owner.ProcessingDestination()) + QLatin1Char('[') +
                    QString::number(Owner.Address()) + QStringLiteral("] is full (") +
                    QString::number(InteractivityMaxQueued) + QLatin1Char(' ') + Waiting +
                    QStringLiteral(" wait): the earliest give way"),
                true, InteractivityLogSource(), false);
}

} // namespace

// ---- Input queue -----------------------------------------------------------

void TZRL_InteractivityValueClass_InputQue::AddElement(
    std::unique_ptr<TZRL_InteractivityValueClass_InputQue_Element> Element) {
    bool firstOverflow = false;
    {
        std::lock_guard lock(FAccessCS);
        // A full queue gives up its earliest input: the object is not
        // calculated (no frames are drawn), and the latest inputs are the
        // ones that matter once it is again.
        firstOverflow = GiveWayWhenFull(FQeue, FOverflowed);
        // Behind every element due at the same time or earlier, so a due
        // input never waits behind a later one and equal times keep their
        // arrival order.
        const int64_t due = Element->DueTime();
        // With 10, 20, 20, 30 waiting, a new 20 goes in before the 30. CheckForNewInput relies on
        // this order, as it looks at the front alone.
        auto at = std::upper_bound(FQeue.begin(), FQeue.end(), due,
                                   [](int64_t t, const auto& e) { return t < e->DueTime(); });
        FQeue.insert(at, std::move(Element));
    }
    if (firstOverflow)
        LogQueueFull(FParentValueClass, QStringLiteral("input"), QStringLiteral("inputs"));
}

// Applies the inputs due by aCheckTime in due order; the caller must hold the object's lock. While
// the flag is set UpdateInput applies an input directly, where it would otherwise put it back into
// this queue.
bool TZRL_InteractivityValueClass_InputQue::CheckForNewInput(int64_t aCheckTime) {
    if (FWithinCheckForNewInput.load())
        return false;
    {
        std::lock_guard lock(FAccessCS);
        if (FWithinCheckForNewInput.exchange(true))
            return false;
    }
    // Each due input is taken off under the queue's lock and applied outside
    // it: the caller holds the object's lock, which is always taken first.
    bool applied = false;
    try {
        for (;;) {
            std::unique_ptr<TZRL_InteractivityValueClass_InputQue_Element> e;
            {
                std::lock_guard lock(FAccessCS);
                if (FQeue.empty() || aCheckTime < FQeue.front()->DueTime())
                    break;
                e = std::move(FQeue.front());
                FQeue.pop_front();
            }
            // The due time stands for start, offset and the client delay added at queuing, so the
            // offset passed is 0; passing it again would count it twice.
            FParentValueClass.UpdateInput(e->DueTime(), 0, e->Values, e->ValuesInUse, e->ValueCalcType,
                                          e->AddToValuesMultiplicator, e->FadeInTime, e->ExistsTime,
                                          e->FadeOutTime, e->CompleteOverride);
            // Corrections name the original start time, not the due time, so they are matched with
            // that. This must follow UpdateInput, which would overwrite corrected values.
            FParentValueClass.FInputLiveCorrectionQeue.CheckForNewCorrection(e->StartTime);
            if (e->MadeHere)
                if (TInteractivityInputRelay* relay = InstalledInputRelay.load())
                    relay->InputApplied(FParentValueClass, e->StartTime, e->OffsetTime);
            applied = true;
        }
    } catch (...) {
        // A flag left set would turn every later check away and let new inputs skip the queue.
        // Calculate catches the exception.
        FWithinCheckForNewInput.store(false);
        throw;
    }
    FWithinCheckForNewInput.store(false);
    return applied;
}

void TZRL_InteractivityValueClass_InputQue::Clear() {
    std::lock_guard lock(FAccessCS);
    FQeue.clear();
}

int32_t TZRL_InteractivityValueClass_InputQue::Count() const {
    std::lock_guard lock(FAccessCS);
    return static_cast<int32_t>(FQeue.size());
}

std::vector<int64_t> TZRL_InteractivityValueClass_InputQue::DueTimes() const {
    std::lock_guard lock(FAccessCS);
    std::vector<int64_t> out;
    out.reserve(FQeue.size());
    for (const auto& e : FQeue)
        out.push_back(e->DueTime());
    return out;
}

// ---- Live-correction queue -------------------------------------------------

void TZRL_InteractivityValueClass_InputLiveCorrectionQue::AddElement(
    int64_t aStartTime, int64_t aOffsetTime, const std::vector<float>& aSollValues,
    const std::vector<float>& aIstValues, const std::vector<float>& aSpeedValues,
    const std::vector<float>& aBeginValues) {
    auto e = std::make_unique<TZRL_InteractivityValueClass_InputLiveCorrectionQue_Element>();
    e->StartTime = aStartTime;
    // The offset serves the log; a correction finds its input by StartTime.
    e->OffsetTime = std::clamp(aOffsetTime, -InteractivityMaxTime, InteractivityMaxTime) + ClientDelayWhenFollowing();
    e->SollValues = aSollValues;
    e->IstValues = aIstValues;
    e->SpeedValues = aSpeedValues;
    e->BeginValues = aBeginValues;
    const int64_t offset = e->OffsetTime;
    qsizetype length = 0;
    bool firstOverflow = false;
    {
        std::lock_guard lock(FAccessCS);
        // A full queue gives up its earliest correction (one whose input
        // has not come, or whose object is not calculated).
        firstOverflow = GiveWayWhenFull(FQeue, FOverflowed);
        FQeue.push_back(std::move(e));
        length = static_cast<qsizetype>(FQeue.size());
    }
    if (firstOverflow)
        LogQueueFull(FParentValueClass, QStringLiteral("live-correction"), QStringLiteral("corrections"));
    CallLogHook(QStringLiteral("Added new Interactivity Live-Input-Correction @") + TimeText(aStartTime) +
                   QStringLiteral(" (+ ") + TimeText(offset) + QStringLiteral(") Qeue: ") +
                   QString::number(length),
               true, InteractivityLogSource(), false);
}

// Takes corrections off the front up to the one whose start equals aCheckTime. With starts 100,
// 200 and 300 and a check at 200, 100 is dropped and logged, 200 applied and 300 left waiting. The
// caller must hold the object's lock, because FValuesData is written here.
bool TZRL_InteractivityValueClass_InputLiveCorrectionQue::CheckForNewCorrection(int64_t aCheckTime) {
    std::lock_guard lock(FAccessCS);
    FWithinCheckForNewInput.store(true);
    QString log = QStringLiteral("Checking for Input-Live-Correction Data @Time: ") + TimeText(aCheckTime) +
                  QStringLiteral(": ");
    bool applied = false;
    bool taken = false;
    while (!FQeue.empty() && !applied && aCheckTime >= FQeue.front()->StartTime) {
        std::unique_ptr<TZRL_InteractivityValueClass_InputLiveCorrectionQue_Element> e = std::move(FQeue.front());
        FQeue.pop_front();
        taken = true;
        const QString where = TimeText(e->StartTime) + QStringLiteral(" (+Offset: ") + TimeText(e->OffsetTime) +
                              QStringLiteral(" Qeue: ") + QString::number(FQeue.size()) + QStringLiteral(")");
        if (e->StartTime != aCheckTime) {
            log += QStringLiteral(" Found !WRONG!: ") + where;
            continue;
        }
        log += QStringLiteral(" Found CORRECT: ") + where;
        std::vector<TZRL_InteractivityValueData>& data = FParentValueClass.FValuesData;
        // A correction carries one entry per value; a shorter one corrects
        // only the values it has.
        auto take = [&log](const std::vector<float>& From, size_t J, float& Field, const char* Name) {
            if (J >= From.size() || Field == From[J])
                return;
            log += QStringLiteral(" (") + QLatin1String(Name) + QLatin1Char('[') + QString::number(J) +
                   QStringLiteral("]=") + SevenDecimals(Field) + QStringLiteral(" -> ") + SevenDecimals(From[J]) +
                   QLatin1Char(')');
            Field = From[J];
        };
        // Target, begin and starting speed fix the shape of the fade-in, so replacing them moves a
        // running fade onto the corrected curve without touching its times.
        for (size_t j = 0; j < data.size(); ++j) {
            take(e->SollValues, j, data[j].FValue_Soll, "Soll");
            take(e->BeginValues, j, data[j].FValue_Begin, "Begin");
            take(e->SpeedValues, j, data[j].FSpeed_Begin, "Speed");
        }
        applied = true;
    }
    if (taken)
        CallLogHook(log, true, InteractivityLogSource(), false);
    FWithinCheckForNewInput.store(false);
    return applied;
}

void TZRL_InteractivityValueClass_InputLiveCorrectionQue::Clear() {
    std::lock_guard lock(FAccessCS);
    FQeue.clear();
}

int32_t TZRL_InteractivityValueClass_InputLiveCorrectionQue::Count() const {
    std::lock_guard lock(FAccessCS);
    return static_cast<int32_t>(FQeue.size());
}

// ---- Value object ----------------------------------------------------------

TZRL_InteractivityValueClass::TZRL_InteractivityValueClass(int32_t NumValues, int32_t Address,
                                                           TZRL_InteractivityValueClassType ProcessingDestination)
    : FAddress(Address),
      FProcessingDestination(ProcessingDestination),
      FNumAValues(2 * std::max(NumValues, 0) + 4),
      FAValues(static_cast<size_t>(FNumAValues)),
      FMerker_LimitsOpen(static_cast<size_t>(std::max(NumValues, 0)), false),
      FNumValues(std::max(NumValues, 0)),
      FValuesData(static_cast<size_t>(FNumValues)),
      FInputQeue(*this),
      FInputLiveCorrectionQeue(*this) {
    // A-values 0 to 2 are fade-in, exists and fade-out in seconds; value j has its lower limit at
    // 4 + 2j and its upper at 5 + 2j, so three values need 10 entries. At 0 each, the limits
    // confine a value to the range between 0 and its base.
    for (auto& a : FAValues)
        a.store(0.0f);
}

TZRL_InteractivityValueClass::~TZRL_InteractivityValueClass() {
    // The lock waits for a Calculate still running; SetActive then takes an active object out of
    // ActiveCount, which would else stay too high.
    std::lock_guard lock(FAccess_CS);
    SetActive(false);
}

void TZRL_InteractivityValueClass::SetActive(bool Value) {
    if (FActive.exchange(Value) != Value)
        ActiveCount.fetch_add(Value ? 1 : -1);
}

float TZRL_InteractivityValueClass::GetAValue(int32_t Index) const {
    if (Index < 0 || Index >= FNumAValues)
        return 0.0f;
    return FAValues[static_cast<size_t>(Index)].load(std::memory_order_relaxed);
}

void TZRL_InteractivityValueClass::SetAValue(int32_t Index, float Value) {
    if (Index < 0 || Index >= FNumAValues)
        return;
    FAValues[static_cast<size_t>(Index)].store(Value, std::memory_order_relaxed);
}

void TZRL_InteractivityValueClass::SetAValues(const float* Values, int32_t Count) {
    if (Values == nullptr)
        return;
    for (int32_t i = 0; i < std::min(Count, FNumAValues); ++i)
        SetAValue(i, Values[i]);
}

// A negative Index asks whether the limits of any value have opened or closed and records nothing;
// a valid one records the new state, so a change is reported once. Open means maximum above
// minimum, while ClampToLimits applies equal limits too.
bool TZRL_InteractivityValueClass::GetLimits_LockStateChanged(int32_t Index) {
    std::lock_guard lock(FAccess_CS);
    auto openNow = [this](int32_t j) { return GetAValue(5 + 2 * j) > GetAValue(4 + 2 * j); };
    if (Index < 0) {
        for (int32_t j = 0; j < FNumValues; ++j)
            if (FMerker_LimitsOpen[static_cast<size_t>(j)] != openNow(j))
                return true;
        return false;
    }
    if (Index >= FNumValues)
        return false;
    const bool open = openNow(Index);
    if (FMerker_LimitsOpen[static_cast<size_t>(Index)] == open)
        return false;
    FMerker_LimitsOpen[static_cast<size_t>(Index)] = open;
    return true;
}

std::vector<TZRL_InteractivityValueData> TZRL_InteractivityValueClass::ValuesData() const {
    std::lock_guard lock(FAccess_CS);
    return FValuesData;
}

TZRL_InteractivityValueClass::TResolvedTimes
TZRL_InteractivityValueClass::ResolveTimes(int64_t FadeInTime, int64_t ExistsTime, int64_t FadeOutTime) const {
    // A-values are seconds; they count in whole milliseconds.
    auto fromAValue = [this](int32_t Index, int64_t AtLeastMS) {
        // 0.25 becomes 250 ms and then 2500000 units of 100 ns. NaN and huge numbers count as 0,
        // and the lower bound comes before the cast because converting a double out of range is
        // undefined.
        const double ms = std::trunc(static_cast<double>(GetAValue(Index)) * 1000.0);
        int64_t v = (ms == ms && ms < 9.0e14) ? static_cast<int64_t>(std::max(ms, -9.0e14)) : 0;
        return std::max(v, AtLeastMS) * 10000;
    };
    TResolvedTimes t{};
    t.FadeIn = FadeInTime >= 0 ? FadeInTime : fromAValue(0, 0);
    // -1 is a real value here, an input without end, so it takes -2 or less to choose the A-value.
    // A-values give at least 1 ms for exists and cannot ask for an endless input.
    t.Exists = ExistsTime >= -1 ? ExistsTime : fromAValue(1, 1);
    t.FadeOut = FadeOutTime >= 0 ? FadeOutTime : fromAValue(2, 1);
    // The end adds all three to the input's time: each stays within reach.
    t.FadeIn = std::min(t.FadeIn, InteractivityMaxTime);
    t.Exists = std::min(t.Exists, InteractivityMaxTime);
    t.FadeOut = std::min(t.FadeOut, InteractivityMaxTime);
    return t;
}

void TZRL_InteractivityValueClass::ApplyTimingRule(TZRL_InteractivityValueData& D, int64_t UpdateTime,
                                                   const TResolvedTimes& T) {
    D.Time_FadeIn = T.FadeIn;
    D.Time_Exists = T.Exists;
    D.Time_FadeOut = T.FadeOut;
    D.FUpdateTime_Last = D.FUpdateTime;
    D.FUpdateTime = UpdateTime;
    // Inputs of one moment follow each other by the step; a time further
    // back is the live clock's jump, and the input starts at its own time
    // instead of waiting until the clock is back where it was.
    const int64_t back = D.FUpdateTime_Last - D.FUpdateTime;
    if (back > -InteractivityMinUpdateStep && back <= InteractivityClockJumpBack)
        D.FUpdateTime = D.FUpdateTime_Last + InteractivityMinUpdateStep;
    // The update time already holds the input's offset: the fade-in starts
    // there and the end counts from there, the offset once.
    D.Time_TotalDuration = std::max<int64_t>(T.Exists, 0) + T.FadeIn + T.FadeOut;
    D.Time_End = D.FUpdateTime + D.Time_TotalDuration;
    D.FNumCalculationsSinceLastUpdate = 0;
    D.FNumUpdates += 1;
}

// Limits are off while the maximum is below the minimum or one is NaN. With limits 0 to 1 and a
// base of 1.5, the value 1.3 passes and 2 becomes 1.5; without that widening a faded-out input
// would still pull the base to 1.
float TZRL_InteractivityValueClass::ClampToLimits(int32_t Index, float Value, float Base) const {
    const float lmin = GetAValue(4 + 2 * Index);
    const float lmax = GetAValue(5 + 2 * Index);
    if (!(lmax >= lmin))
        return Value;
    // The base always stays reachable.
    const float upper = std::max(lmax, Base);
    const float lower = std::min(lmin, Base);
    if (Value > upper)
        return upper;
    if (Value < lower)
        return lower;
    return Value;
}

bool TZRL_InteractivityValueClass::AnyValueInUse() const {
    return std::any_of(FValuesData.begin(), FValuesData.end(), [](const auto& d) { return d.FValuesInUse; });
}

// An input can go four ways: a start at or before 0 is refused, a complete reset empties the
// object, an active object queues it, and otherwise it is applied here. Calls from the queue check
// skip the queuing and its delay. False is returned on each path, so the result does not tell
// which was taken.
bool TZRL_InteractivityValueClass::UpdateInput(int64_t StartTime, int64_t OffsetTime, const std::vector<float>& Values,
                                               const std::vector<bool>& ValuesInUse,
                                               TZRL_InteractivityValueCalcType ValueCalcType,
                                               float AddToValuesMultiplicator, int64_t FadeInTime, int64_t ExistsTime,
                                               int64_t FadeOutTime, bool CompleteOverride,
                                               const float* SpeedValues, const float* BeginValues,
                                               const float* IstValues) {
    std::lock_guard lock(FAccess_CS);
    const int64_t now = InteractivityLiveClockPosition();
    int64_t delay = 0;
    // A start or offset beyond any clock (a damaged message, a typing slip)
    // is taken as the furthest one: their sum with the times stays a time.
    StartTime = std::clamp(StartTime, -InteractivityMaxTime, InteractivityMaxTime);
    OffsetTime = std::clamp(OffsetTime, -InteractivityMaxTime, InteractivityMaxTime);
    const TResolvedTimes times = ResolveTimes(FadeInTime, ExistsTime, FadeOutTime);
    // Exists and fade-out must be passed as 0 for this, since the A-values give at least 1 ms for
    // them. A complete reset is exempt from the test of the start time below.
    const bool completeReset =
        FActive.load() && times.FadeIn == 0 && times.Exists == 0 && times.FadeOut == 0 && Values.empty();
    if (!completeReset && StartTime <= 0)
        return false;

    if (!FWithinCalculate.load() && !FInputQeue.WithinCheckForNewInput()) {
        delay = ClientDelayWhenFollowing();
        if (FActive.load() && !completeReset) {
            auto e = std::make_unique<TZRL_InteractivityValueClass_InputQue_Element>();
            e->StartTime = StartTime;
            e->OffsetTime = OffsetTime + delay;
            e->Values = Values;
            e->ValuesInUse = ValuesInUse;
            e->ValuesInUse.resize(Values.size(), false);
            e->ValueCalcType = ValueCalcType;
            e->AddToValuesMultiplicator = AddToValuesMultiplicator;
            // Resolved times are stored, so a later change of the A-values does not touch an input
            // that waits.
            e->FadeInTime = times.FadeIn;
            e->ExistsTime = times.Exists;
            e->FadeOutTime = times.FadeOut;
            e->CompleteOverride = CompleteOverride;
            // The thread's flag is down again by the time the queue applies the input, so it
            // travels with the element.
            e->MadeHere = TakingLocalInput;
            constexpr size_t optionalCount = 256;
            if (SpeedValues != nullptr)
                e->SpeedValues.assign(SpeedValues, SpeedValues + optionalCount);
            if (BeginValues != nullptr)
                e->BeginValues.assign(BeginValues, BeginValues + optionalCount);
            if (IstValues != nullptr)
                e->IstValues.assign(IstValues, IstValues + optionalCount);
            FInputQeue.AddElement(std::move(e));
            return false;
        }
    }

    // This input's own moment: its start plus its offset (and this client's
    // delay), counted once.
    const int64_t offset = OffsetTime + delay;
    const int64_t updateTime = StartTime + offset;

    // Each value in use is zeroed and released, and both queues are emptied, so nothing waiting
    // survives the reset. The caller's numbers are not touched, just no longer overlaid.
    if (completeReset) {
        for (auto& d : FValuesData) {
            if (!d.FValuesInUse)
                continue;
            ApplyTimingRule(d, updateTime, times);
            d.FValuesInUse = false;
            d.FValue_Soll = 0;
            d.FValue_Ist = 0;
            d.FSpeed_Begin = 0;
            d.FValue_Begin = 0;
        }
        FInputQeue.Clear();
        FInputLiveCorrectionQeue.Clear();
        SetActive(false);
        return false;
    }

    const int32_t hi = std::min<int32_t>(static_cast<int32_t>(Values.size()), FNumValues) - 1;
    const float m = AddToValuesMultiplicator;
    QStringList takenIndices;
    QString sollText, beginText, istText, speedText;
    int32_t loggedUpdates = 0;
    int64_t loggedOffset = 0;
    for (int32_t j = 0; j <= hi; ++j) {
        if (static_cast<size_t>(j) >= ValuesInUse.size() || !ValuesInUse[static_cast<size_t>(j)])
            continue;
        TZRL_InteractivityValueData& d = FValuesData[static_cast<size_t>(j)];
        const float v = Values[static_cast<size_t>(j)];
        ApplyTimingRule(d, updateTime, times);
        d.FWasUpdated = true;
        // A fresh start: the object or value was at rest, or the input overrides. A value already
        // running skips this, keeping its calculation type and start time, whatever type the new
        // input names.
        if (!FActive.load() || CompleteOverride || !d.FValuesInUse) {
            d.FValueCalcType = ValueCalcType;
            d.FStartTime = StartTime;
            d.FOffsetTime = offset;
            d.FFadeFactor = 0;
            d.FFadeFactorLast = 0;
            d.FNumUpdates = 0;
            d.FNumCalculations = 0;
            d.FValue_Soll = v;
            d.FValue_Last = d.FValue_Ist;
            d.FValue_Ist = 0;
            d.FSpeed_Ist = 0;
            d.FSpeed_Last = 0;
            // The base is unknown here; these two flags leave it to Calculate to set the neutral
            // begin and, for ivctAbs with m other than 0, to add the base to the target.
            d.FWasCompletelyOverriden = true;
            d.FInitValue_Soll = (m != 0.0f);
        }
        d.FValuesInUse = true;
        // The new fade-in sets out from the present value at the present speed, which keeps a
        // running movement smooth. After a fresh start both are 0.
        d.FSpeed_Begin = d.FSpeed_Ist;
        d.FValue_Begin = d.FValue_Ist;
        if (!d.FWasCompletelyOverriden) {
            if (d.FValueCalcType == ivctAbs && StartTime > d.Time_End - d.Time_FadeOut) {
                d.FValue_Soll = d.FValue_Ist - v;
                d.FSpeed_Ist = 0;
                d.FSpeed_Begin = 0;
            }
            const float am = std::fabs(m);
            // m = 0 replaces the target, 1 adds to it and -1 subtracts: with an old target of 0.4
            // and v = 0.1 this gives 0.1, 0.5 and 0.3. Values between mix the two: 0.5 gives
            // 0.275.
            d.FValue_Soll = (1.0f - am) * v + am * (d.FValue_Soll + m * v);
        }
        takenIndices << QString::number(j);
        sollText += QStringLiteral("  ") + SevenDecimals(d.FValue_Soll);
        beginText += QStringLiteral("  ") + SevenDecimals(d.FValue_Begin);
        istText += QStringLiteral("  ") + SevenDecimals(d.FValue_Ist);
        speedText += QStringLiteral("  ") + SevenDecimals(d.FSpeed_Begin);
        loggedUpdates = d.FNumUpdates;
        loggedOffset = d.FOffsetTime;
    }
    // After the loop, which still asks FActive whether the object was idle.
    SetActive(true);

    CallLogHook(QStringLiteral("Update input[") + QString::number(loggedUpdates) + QStringLiteral("]") +
                   QStringLiteral(" LQeue: ") + QString::number(FInputQeue.Count()) + QStringLiteral(" @Time: ") +
                   TimeText(now) + QStringLiteral(" Start: ") + TimeText(StartTime) + QStringLiteral(" Offset: ") +
                   TimeText(loggedOffset) + QStringLiteral(" Values=[") + takenIndices.join(QStringLiteral(", ")) +
                   QStringLiteral("]") + sollText + QStringLiteral(" ValuesBegin=") + beginText +
                   QStringLiteral(" ValuesIs=") + istText + QStringLiteral(" SpeedBegin=") + speedText,
               true, InteractivityLogSource(), false);
    // An input applied straight away is reported here, a queued one by CheckForNewInput; the
    // second test keeps it from being reported twice.
    if (TakingLocalInput && !FInputQeue.WithinCheckForNewInput())
        if (TInteractivityInputRelay* relay = InstalledInputRelay.load())
            relay->InputApplied(*this, StartTime, OffsetTime);
    return false;
}

bool TZRL_InteractivityValueClass::UpdateInputLiveCorrection(int64_t StartTime, int64_t OffsetTime,
                                                             const std::vector<float>& SollValues,
                                                             const std::vector<float>& IstValues,
                                                             const std::vector<float>& SpeedValues,
                                                             const std::vector<float>& BeginValues) {
    // Takes no object lock: the correction waits in its own locked queue until Calculate picks it
    // up. True is returned even when a full queue had to give up an older one.
    FInputLiveCorrectionQeue.AddElement(StartTime, OffsetTime, SollValues, IstValues, SpeedValues, BeginValues);
    return true;
}

bool TZRL_InteractivityValueClass::ResetInput(int64_t FadeOutTime) {
    std::lock_guard lock(FAccess_CS);
    if (FActive.load()) {
        // UpdateInput locks FAccess_CS a second time, so the lock must be re-entrant. With
        // FadeOutTime 0 the three zero times and the empty values make this a complete reset.
        UpdateInput(InteractivityLiveClockPosition(), 0, {}, {}, ivctAbs, 0.0f, 0, 0, FadeOutTime, false);
        FInputQeue.Clear();
        FInputLiveCorrectionQeue.Clear();
    }
    return false;
}

// Overlays the inputs on ADestValue0 in place, so the array must hold the fresh base at each call:
// an added 0.1 turns 0.5 into 0.6, and 0.6 left there would become 0.7 next time. True means at
// least one value holding an input was calculated, even if no number changed.
bool TZRL_InteractivityValueClass::Calculate(float* ADestValue0, int32_t Num_Values, const int64_t* pCurrentTime,
                                             bool Allow_Value_Helpers_Changes) {
    // With no object on in the process this one is not read at all.
    if (!AnyActive() || !FActive.load() || ADestValue0 == nullptr)
        return false;
    std::lock_guard lock(FAccess_CS);
    // Asked again under the lock, since another thread may have reset the object in between.
    if (!FActive.load())
        return false;
    const int64_t now = pCurrentTime != nullptr ? *pCurrentTime : InteractivityLiveClockPosition();
    FWithinCalculate.store(true);
    DestValue = ADestValue0;
    bool result = false;
    int64_t lastChecked = 0;
    const TZRL_InteractivityValueCalculationType curve = FCalculationType.load();
    try {
        const int32_t count = std::min(FNumValues, Num_Values);
        for (int32_t i = 0; i < count; ++i) {
            TZRL_InteractivityValueData& d = FValuesData[static_cast<size_t>(i)];
            if (!d.FValuesInUse)
                continue;
            const float base = DestValue[i];
            // A correction can arrive after its input was applied, so it is looked for here as
            // well. Values updated earlier than one already asked about are passed over.
            if (!FInputQeue.WithinCheckForNewInput() && d.FUpdateTime >= lastChecked) {
                FInputLiveCorrectionQeue.CheckForNewCorrection(d.FUpdateTime);
                lastChecked = d.FUpdateTime;
            }
            FInputQeue.CheckForNewInput(now);
            if (!d.FValuesInUse)
                continue;
            // An endless input: its end is pushed ahead on each call. The fade-out would begin
            // after now + fade-in, which is not before now, so it is not reached while the input
            // stays endless.
            if (d.Time_Exists < 0)
                d.Time_End = now + d.Time_TotalDuration;
            const int64_t elapsed = std::max<int64_t>(now - d.FLastCalcTime, 0);
            if (Allow_Value_Helpers_Changes) {
                // The base is known now: the fade starts from the value that leaves it unchanged,
                // for ivctAbs over a base of 0.2 from 0.2.
                if (d.FWasCompletelyOverriden) {
                    d.FWasCompletelyOverriden = false;
                    d.FValue_Begin = NeutralValue(d.FValueCalcType, base);
                }
                // A target given relative to the base: 0.2 over a base of 0.3 aims at 0.5.
                // Clearing the flag keeps the base from being added again on the next call.
                if (d.FInitValue_Soll) {
                    d.FInitValue_Soll = false;
                    if (d.FValueCalcType == ivctAbs)
                        d.FValue_Soll = base + d.FValue_Soll;
                }
                // Targets are limited, not just results, so a fade runs evenly to a value it can
                // reach instead of sticking at the limit before its time is over.
                for (int32_t j = 0; j < count; ++j) {
                    TZRL_InteractivityValueData& dj = FValuesData[static_cast<size_t>(j)];
                    if (dj.FValuesInUse)
                        dj.FValue_Soll = ClampToLimits(j, dj.FValue_Soll, DestValue[j]);
                }
            }

            // The phase of this value at now.
            const int64_t start = d.FUpdateTime;
            const int64_t fi = d.Time_FadeIn;
            const int64_t fo = d.Time_FadeOut;
            double step = 0.0;
            // With start 0, fade-in 10, hold 20 and fade-out 10 the end is 40: now = 5 is halfway
            // through the fade-in, 10 to 30 hold the target, 35 is halfway through the fade-out
            // and 41 gives the base.
            if (now > d.Time_End) {
                d.FFadeFactor = 0.0f;
            } else {
                if (now > d.Time_End - fo) {
                    const float neutral = NeutralValue(d.FValueCalcType, base);
                    d.FValue_Ist = fo <= 0 ? d.FValue_Soll
                                           : InteractivityCurve(curve, d.FValue_Soll, 0.0f, neutral,
                                                                Clamp01(static_cast<double>(now - d.Time_End + fo) /
                                                                        static_cast<double>(fo)));
                    step = static_cast<double>(elapsed) / static_cast<double>(std::max<int64_t>(fo, 1));
                } else if (now < start) {
                    // Applied ahead of its time, as on an idle object, the input holds its begin
                    // value until its start.
                    d.FValue_Ist = d.FValue_Begin;
                    step = InteractivityNoStep;
                } else if (now < start + fi) {
                    d.FValue_Ist = fi <= 0 ? d.FValue_Soll
                                           : InteractivityCurve(curve, d.FValue_Begin, d.FSpeed_Begin, d.FValue_Soll,
                                                                Clamp01(static_cast<double>(now - start) /
                                                                        static_cast<double>(fi)));
                    step = static_cast<double>(elapsed) / static_cast<double>(std::max<int64_t>(fi, 1));
                } else {
                    d.FValue_Ist = d.FValue_Soll;
                    step = InteractivityNoStep;
                }
                d.FFadeFactorLast = d.FFadeFactor;
                d.FFadeFactor = 1.0f;
            }

            float r = Combine(d.FValueCalcType, base, d.FValue_Ist, d.FFadeFactor);
            r = ClampToLimits(i, r, base);
            if (step > 0.0 && Allow_Value_Helpers_Changes) {
                d.FSpeed_Last = d.FSpeed_Ist;
                // Change per whole fade, the unit InteractivityCurve wants for its tangent: 0.02
                // gained in a step of 0.1 is a speed of 0.2. Past the end step is 0 and the speed
                // is left alone.
                d.FSpeed_Ist = static_cast<float>((static_cast<double>(r) - d.FValue_Last) / step);
            }
            d.FValue_Last = r;
            if (r != DestValue[i])
                DestValue[i] = r;
            d.FWasUpdated = false;
            d.FLastCalcTime = now;
            d.FNumCalculations += 1;
            d.FNumCalculationsSinceLastUpdate += 1;
            if (now > d.Time_End) {
                // Each value ends on its own; the object rests only when no
                // value holds an input any more.
                d.FValuesInUse = false;
                if (FActive.load() && !AnyValueInUse()) {
                    // An idle object applies inputs directly, so what still waits in the queues is
                    // dropped rather than kept for a later start.
                    SetActive(false);
                    FInputQeue.Clear();
                    FInputLiveCorrectionQeue.Clear();
                }
            }
            result = true;
        }
    } catch (const std::exception& e) {
        CallLogHook(QStringLiteral("TZRL_InteractivityValueClass.Calculate exception: ") + QString::fromUtf8(e.what()),
                   true, InteractivityLogSource(), false);
        result = false;
    } catch (...) {
        result = false;
    }
    // Reached after an exception as well, since both handlers swallow it; left set, the flag would
    // make UpdateInput apply each input at once instead of queuing it.
    FWithinCalculate.store(false);
    return result;
}

// ---- Default objects -------------------------------------------------------

TZRL_InteractivityValueClass* DefaultInteractivityValues(int32_t Type) {
    if (!IsValidInteractivityValueClassType(Type))
        return nullptr;
    std::lock_guard lock(DefaultValuesLock);
    // Null before Initialize_InteractivityManagementClasses has made the objects and after they
    // are freed. The pointer is borrowed and ends with them.
    return DefaultValues[static_cast<size_t>(Type)].get();
}

void Initialize_InteractivityManagementClasses() {
    if (!StartupManager_Enter(InteractivityUnitName))
        return;
    std::lock_guard lock(DefaultValuesLock);
    for (int32_t t = 0; t < InteractivityValueClassTypeCount; ++t) {
        if (!DefaultValues[static_cast<size_t>(t)])
            DefaultValues[static_cast<size_t>(t)] = std::make_unique<TZRL_InteractivityValueClass>(
                InteractivityValueClassTypeValueCount(t), 0, static_cast<TZRL_InteractivityValueClassType>(t));
    }
}

void Finalize_InteractivityManagementClasses() {
    // Asked before StartupManager_Leave. Freeing an active object lowers ActiveCount through its
    // destructor; pointers handed out earlier must be out of use by then.
    if (IsFirstInstance()) {
        std::lock_guard lock(DefaultValuesLock);
        for (auto& v : DefaultValues)
            v.reset();
    }
    StartupManager_Leave(InteractivityUnitName);
}

} // namespace marlith
