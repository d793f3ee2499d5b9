#pragma once

// Interactivity values: temporary inputs on the values of one destination of
// a scene device (the colour of an object, the position of a mask, the shader
// values of an object ...). Each frame the device writes its base values and
// calls Calculate, which blends the input onto them: the input fades in from
// where the value stands, holds and fades out back to the base, each phase
// with its own duration, along a Hermite or linear curve, clamped to limits.
//
// Inputs come from remote commands, motion capture and the show network's
// interactivity messages (on the main thread); Calculate runs wherever a
// device updates itself, the renderer's worker threads included. Each value
// object serialises both with its own re-entrant lock; its two queues have a
// lock each, always taken inside the object's lock.
//
// All times are live-clock positions or durations in units of 100 ns.

#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace marlith {

class TSectionItemDatei;
class TZRLFileStream;

// The nine destinations; the number is the value type of the network
// messages and the order of the settings datasets.
enum TZRL_InteractivityValueClassType : int32_t {
    ivct_Object_RGB = 0,
    ivct_Object_A = 1,
    ivct_Object_Position = 2,
    ivct_Object_Rotation = 3,
    ivct_Object_Scaling = 4,
    ivct_Mask_Position = 5,
    ivct_Mask_Rotation = 6,
    ivct_Mask_Scaling = 7,
    ivct_Shader = 8,
};
inline constexpr int32_t InteractivityValueClassTypeCount = 9;

// How an input I combines with the base B at fade factor f.
enum TZRL_InteractivityValueCalcType : int32_t {
    ivctAbs = 0, // B·(1 − f) + I·f
    ivctAdd = 1, // B + I·f
    ivctMul = 2, // B·(1 − f) + B·I·f
};
inline constexpr int32_t InteractivityValueCalcTypeCount = 3;

enum TZRL_InteractivityValueCalculationType : int32_t {
    ivcalcType_Hermite = 0,
    ivcalcType_Linear = 1,
};

// "Object_RGB", "Object_A", … "Shader"; empty outside 0 .. 8.
QString InteractivityValueClassTypeNames(int32_t Type);
// The number of values of a destination (3, 1, 3, 3, 3, 2, 1, 2, 50); 0
// outside 0 .. 8.
int32_t InteractivityValueClassTypeValueCount(int32_t Type);
bool IsValidInteractivityValueClassType(int32_t Type);

// The most values any destination has (the shader's).
inline constexpr int32_t InteractivityMaxValues = 50;
// The largest single-precision number: the step of a phase in which the
// value does not move.
inline constexpr float InteractivityNoStep = 3.4028234663852886e38f;
// Update times of one value strictly increase by at least this much, unless
// the new time lies more than InteractivityClockJumpBack (100 ms) before the
// last: the live clock went back, and the input takes its own time.
inline constexpr int64_t InteractivityMinUpdateStep = 49;
inline constexpr int64_t InteractivityClockJumpBack = 1000000;
// The most inputs, and the most live corrections, one value object keeps
// waiting. Its queues drain only while its device calculates it each frame;
// a program that draws no frames (a show server that only drives its
// clients) would otherwise keep every input of its capture commands and
// peers for good. Beyond it the earliest waiting entry gives way.
inline constexpr int32_t InteractivityMaxQueued = 4096;
// The furthest an input's start, offset and times may reach (about 317
// years in live-clock units): further ones are taken as this, so that the
// sums of an input's times cannot leave the 64-bit range.
inline constexpr int64_t InteractivityMaxTime = 1000000000000000000LL / 10;

// The per-value fade state.
struct TZRL_InteractivityValueData {
    bool FValuesInUse = false;
    TZRL_InteractivityValueCalcType FValueCalcType = ivctAbs;
    int64_t FStartTime = 0;
    int64_t FOffsetTime = 0;
    int64_t FUpdateTime = 0;
    int64_t FUpdateTime_Last = 0;
    int64_t FLastCalcTime = 0;
    int32_t FNumUpdates = 0;
    int32_t FNumCalculations = 0;
    int32_t FNumCalculationsSinceLastUpdate = 0;
    bool FWasCompletelyOverriden = false;
    bool FInitValue_Soll = false;
    bool FWasUpdated = false;
    float FFadeFactor = 0;
    float FFadeFactorLast = 0;
    float FSpeed_Ist = 0;
    float FSpeed_Last = 0;
    float FSpeed_Begin = 0;
    float FValue_Ist = 0;
    float FValue_Last = 0;
    float FValue_Begin = 0;
    float FValue_Soll = 0;
    int64_t Time_TotalDuration = 0;
    int64_t Time_End = 0;
    int64_t Time_FadeIn = 0;
    int64_t Time_Exists = 0;
    int64_t Time_FadeOut = 0;
};

// What the value objects need of the rest of the program. Each has a safe
// default and is installed by the subsystem that owns the fact; installed
// objects must live until they are replaced.

// The live clock (stream 0) that times the inputs. Default: the program clock
// in 100-ns units.
class TInteractivityClock {
public:
    virtual ~TInteractivityClock() = default;
    virtual int64_t LiveClockPosition() const = 0;
};
void SetInteractivityClock(const TInteractivityClock* Clock);
int64_t InteractivityLiveClockPosition();

// The show-network client's two facts: whether this computer follows a
// server, and its delay (100-ns units) added to the offsets of inputs that
// arrive. Default: not following, no delay.
class TInteractivityClientFacts {
public:
    virtual ~TInteractivityClientFacts() = default;
    virtual bool IsConnectedAndInSlaveMode() const = 0;
    virtual int64_t ClientDelay() const = 0;
};
void SetInteractivityClientFacts(const TInteractivityClientFacts* Facts);

class TZRL_InteractivityValueClass;

// The values of one input and its times, as a value object takes them.
struct TInteractivityInputValues {
    int64_t StartTime = 0;
    int64_t OffsetTime = 0;
    std::vector<float> Values;
    std::vector<bool> ValuesInUse;
    TZRL_InteractivityValueCalcType ValueCalcType = ivctAbs;
    float AddToValuesMultiplicator = 0;
    int64_t FadeInTime = 0;
    int64_t ExistsTime = 0;
    int64_t FadeOutTime = 0;
    bool CompleteOverride = false;
};

// One input as a value object takes it (the arguments of UpdateInput).
struct TInteractivityLocalInput : TInteractivityInputValues {
    TZRL_InteractivityValueClassType ProcessingDestination = ivct_Object_RGB;
    int32_t DestAddress = 0;
};

// Inputs made on this computer (remote commands, motion capture) and the
// moment each is applied, for a show-network server to pass on to its
// display clients. Inputs that arrive over the show network, and the
// objects' own resets at the end of a fade, are not told. Default: none.
class TInteractivityInputRelay {
public:
    virtual ~TInteractivityInputRelay() = default;
    // Main thread, before the object takes the input.
    virtual void InputMade(const TInteractivityLocalInput& Input) = 0;
    // The input of StartTime made here was applied: at once (main thread)
    // or from the object's queue wherever the object calculates, renderer
    // worker threads included. Runs under the object's lock.
    virtual void InputApplied(const TZRL_InteractivityValueClass& Object, int64_t StartTime,
                              int64_t OffsetTime) = 0;
};
void SetInteractivityInputRelay(TInteractivityInputRelay* Relay);
// An input made on this computer: Object takes it (UpdateInput) and the
// relay learns of it. The input's destination and address are Object's.
bool UpdateLocalInteractivityInput(TZRL_InteractivityValueClass& Object, TInteractivityLocalInput Input);
// Object's input ends as ResetInput ends it; the relay learns of it as an
// input without values.
bool ResetLocalInteractivityInput(TZRL_InteractivityValueClass& Object, int64_t FadeOutTime);

class TZRL_InteractivityValueClass_InputQue_Element : public TInteractivityInputValues {
public:
    // Copied when given (256 entries); never read back.
    std::vector<float> SpeedValues, BeginValues, IstValues;
    // Made on this computer: its application is told to the input relay.
    bool MadeHere = false;

    int64_t DueTime() const { return StartTime + OffsetTime; }
};

// Inputs that wait for their time, kept in due order (stable for equal
// times).
class TZRL_InteractivityValueClass_InputQue {
public:
    explicit TZRL_InteractivityValueClass_InputQue(TZRL_InteractivityValueClass& Parent)
        : FParentValueClass(Parent) {}

    void AddElement(std::unique_ptr<TZRL_InteractivityValueClass_InputQue_Element> Element);
    // Applies every input due at aCheckTime; true when one was applied.
    bool CheckForNewInput(int64_t aCheckTime);
    void Clear();
    int32_t Count() const;
    bool WithinCheckForNewInput() const { return FWithinCheckForNewInput.load(); }
    // The due times, first to last (for tests and the log).
    std::vector<int64_t> DueTimes() const;

private:
    TZRL_InteractivityValueClass& FParentValueClass;
    std::deque<std::unique_ptr<TZRL_InteractivityValueClass_InputQue_Element>> FQeue;
    mutable std::recursive_mutex FAccessCS;
    std::atomic<bool> FWithinCheckForNewInput{false};
    // An entry gave way since the queue was last empty (logged once).
    bool FOverflowed = false;
};

class TZRL_InteractivityValueClass_InputLiveCorrectionQue_Element {
public:
    int64_t StartTime = 0;
    int64_t OffsetTime = 0;
    std::vector<float> SollValues, SpeedValues, BeginValues, IstValues;
};

// Corrections of a show-network server, applied when the input with the
// same update time is applied here.
class TZRL_InteractivityValueClass_InputLiveCorrectionQue {
public:
    explicit TZRL_InteractivityValueClass_InputLiveCorrectionQue(TZRL_InteractivityValueClass& Parent)
        : FParentValueClass(Parent) {}

    void AddElement(int64_t aStartTime, int64_t aOffsetTime, const std::vector<float>& aSollValues,
                    const std::vector<float>& aIstValues, const std::vector<float>& aSpeedValues,
                    const std::vector<float>& aBeginValues);
    // Applies the correction made for aCheckTime; corrections for earlier
    // times are dropped. True when one was applied.
    bool CheckForNewCorrection(int64_t aCheckTime);
    void Clear();
    int32_t Count() const;

private:
    TZRL_InteractivityValueClass& FParentValueClass;
    std::deque<std::unique_ptr<TZRL_InteractivityValueClass_InputLiveCorrectionQue_Element>> FQeue;
    mutable std::recursive_mutex FAccessCS;
    std::atomic<bool> FWithinCheckForNewInput{false};
    bool FOverflowed = false;
};

class TZRL_InteractivityValueClass {
public:
    TZRL_InteractivityValueClass(int32_t NumValues, int32_t Address,
                                 TZRL_InteractivityValueClassType ProcessingDestination);
    virtual ~TZRL_InteractivityValueClass();
    TZRL_InteractivityValueClass(const TZRL_InteractivityValueClass&) = delete;
    TZRL_InteractivityValueClass& operator=(const TZRL_InteractivityValueClass&) = delete;

    // Takes a new input: at once when the object is inactive, else through
    // the input queue when it is due. FadeInTime < 0, ExistsTime < −1 and
    // FadeOutTime < 0 take the A-values; ExistsTime −1 holds the input until
    // it is replaced. Only as many values as the object has are taken. An
    // active object with all three times 0 and no values is reset at once.
    // The optional arrays are accepted and not used. Always false.
    bool UpdateInput(int64_t StartTime, int64_t OffsetTime, const std::vector<float>& Values,
                     const std::vector<bool>& ValuesInUse, TZRL_InteractivityValueCalcType ValueCalcType,
                     float AddToValuesMultiplicator, int64_t FadeInTime, int64_t ExistsTime,
                     int64_t FadeOutTime, bool CompleteOverride, const float* SpeedValues = nullptr,
                     const float* BeginValues = nullptr, const float* IstValues = nullptr);
    // Queues a server's correction of the fade state. Always true.
    bool UpdateInputLiveCorrection(int64_t StartTime, int64_t OffsetTime, const std::vector<float>& SollValues,
                                   const std::vector<float>& IstValues, const std::vector<float>& SpeedValues,
                                   const std::vector<float>& BeginValues);
    // Ends the input of every value; with FadeOutTime 0 the values are back
    // at their base at once. Always false.
    bool ResetInput(int64_t FadeOutTime);
    // Blends the input onto the Num_Values destination values at ADestValue0
    // (base in, result out). pCurrentTime null: the live clock. True when at
    // least one value with an input was computed.
    bool Calculate(float* ADestValue0, int32_t Num_Values, const int64_t* pCurrentTime,
                   bool Allow_Value_Helpers_Changes);

    // The A-values: fade-in, exists and fade-out time in seconds, a speed
    // value, then minimum and maximum of each value. 0 outside the array.
    float GetAValue(int32_t Index) const;
    // The settings command writes its faded dataset values here each frame;
    // indexes outside the array are ignored.
    void SetAValue(int32_t Index, float Value);
    void SetAValues(const float* Values, int32_t Count);
    // Index ≥ 0: whether limit Index changed between locked and open since
    // the last call (and remembers the new state); negative: whether any
    // changed, remembering nothing.
    bool GetLimits_LockStateChanged(int32_t Index);

    TZRL_InteractivityValueCalculationType CalculationType() const { return FCalculationType.load(); }
    void SetCalculationType(TZRL_InteractivityValueCalculationType Value) { FCalculationType.store(Value); }

    bool Active() const { return FActive.load(); }
    // Whether any value object of the process holds an input: while none
    // does, a frame's many objects are answered without reading their
    // value objects.
    static bool AnyActive() { return ActiveCount.load() != 0; }
    int32_t Address() const { return FAddress; }
    TZRL_InteractivityValueClassType ProcessingDestination() const { return FProcessingDestination; }
    int32_t Num_AValues() const { return FNumAValues; }
    int32_t Num_Limits() const { return FNumValues; }
    // A copy of the per-value state, taken under the object's lock.
    std::vector<TZRL_InteractivityValueData> ValuesData() const;
    int32_t InputQueueCount() const { return FInputQeue.Count(); }
    int32_t LiveCorrectionQueueCount() const { return FInputLiveCorrectionQeue.Count(); }
    std::vector<int64_t> InputQueueDueTimes() const { return FInputQeue.DueTimes(); }

private:
    friend class TZRL_InteractivityValueClass_InputQue;
    friend class TZRL_InteractivityValueClass_InputLiveCorrectionQue;

    struct TResolvedTimes {
        int64_t FadeIn, Exists, FadeOut;
    };
    TResolvedTimes ResolveTimes(int64_t FadeInTime, int64_t ExistsTime, int64_t FadeOutTime) const;
    void ApplyTimingRule(TZRL_InteractivityValueData& D, int64_t UpdateTime, const TResolvedTimes& T);
    float ClampToLimits(int32_t Index, float Value, float Base) const;
    bool AnyValueInUse() const;
    // Switches the object on or off and keeps the count of objects that are
    // on; called under the object's lock.
    void SetActive(bool Value);
    static inline std::atomic<int32_t> ActiveCount{0};

    float* DestValue = nullptr;
    std::atomic<bool> FActive{false};
    std::atomic<bool> FWithinCalculate{false};
    int32_t FAddress;
    TZRL_InteractivityValueClassType FProcessingDestination;
    int32_t FNumAValues;
    std::vector<std::atomic<float>> FAValues;
    std::atomic<TZRL_InteractivityValueCalculationType> FCalculationType{ivcalcType_Hermite};
    std::vector<bool> FMerker_LimitsOpen;
    int32_t FNumValues;
    std::vector<TZRL_InteractivityValueData> FValuesData;
    mutable std::recursive_mutex FAccess_CS;
    TZRL_InteractivityValueClass_InputQue FInputQeue;
    TZRL_InteractivityValueClass_InputLiveCorrectionQue FInputLiveCorrectionQeue;
};

// The nine objects with address 0, one per destination, made at start-up in
// the first instance; they never take input and their A-values stay 0.
// Null before start-up or after shutdown.
TZRL_InteractivityValueClass* DefaultInteractivityValues(int32_t Type);
void Initialize_InteractivityManagementClasses();
void Finalize_InteractivityManagementClasses();

// The log source of this unit.
QString InteractivityLogSource();

// ---------------------------------------------------------------------------
// The fade and limit settings of one destination as stored in an
// interactivity settings command: 2N + 5 values (times, speed, N limit pairs
// and one further value), N limit descriptions and a dataset description.

class TZRL_InteractivityCommandSettingsDataset {
public:
    // DefaultInteractivityValue gives N; null makes a dataset of the
    // destination's own value count.
    TZRL_InteractivityCommandSettingsDataset(TZRL_InteractivityValueClassType ProcessingDestination,
                                             const TZRL_InteractivityValueClass* DefaultInteractivityValue);

    TZRL_InteractivityValueClassType ProcessingDestination() const { return FProcessingDestination; }
    const QString& ID() const { return FID; }
    const QString& CommandDesc() const { return FCommandDesc; }

    float GetValue(int32_t Index) const;
    int32_t ValuesCount() const { return static_cast<int32_t>(FValues.size()); }
    int32_t LimitsCount() const { return FLimitsCount; }

    float Time_FadeIn() const { return FValues[0]; }
    void SetTime_FadeIn(float V) { FValues[0] = V; }
    float Time_StayOn() const { return FValues[1]; }
    void SetTime_StayOn(float V) { FValues[1] = V; }
    float Time_FadeOut() const { return FValues[2]; }
    void SetTime_FadeOut(float V) { FValues[2] = V; }
    float Speed() const { return FValues[3]; }
    void SetSpeed(float V) { FValues[3] = V; }

    float GetLimit_Min(int32_t Index) const;
    void SetLimit_Min(int32_t Index, float Value);
    float GetLimit_Max(int32_t Index) const;
    void SetLimit_Max(int32_t Index, float Value);
    QString GetLimit_Description(int32_t Index) const;
    void SetLimit_Description(int32_t Index, const QString& Value);
    // 0 ≤ Index < N: maximum above minimum; negative: any limit open.
    bool GetLimits_Unlocked(int32_t Index) const;

    const QString& DatasetDescription() const { return FDatasetDescription; }
    void SetDatasetDescription(const QString& Value) { FDatasetDescription = Value; }
    TZRL_InteractivityValueCalculationType CalculationType() const { return FCalculationType; }
    void SetCalculationType(TZRL_InteractivityValueCalculationType Value) { FCalculationType = Value; }

    // Every value equals the default object's A-value (0 beyond them); a NaN
    // on either side counts as different.
    bool AllValuesAreDefault() const;

    void LoadData(TSectionItemDatei& ZielDatei, const QString& Section);
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) const;
    // Reads exactly the layout WriteData wrote for this destination; false
    // (and nothing changed) when the stream is too short or damaged.
    bool BinaryReadData(TZRLFileStream& Datei);
    bool BinaryWriteData(TZRLFileStream& Datei) const;

private:
    int32_t ValueIndexOfLimit(int32_t Index, bool Max) const;

    TZRL_InteractivityValueClassType FProcessingDestination;
    QString FID;
    QString FCommandDesc;
    const TZRL_InteractivityValueClass* FDefaultInteractivityValue;
    std::vector<float> FValues;
    int32_t FLimitsCount;
    std::vector<QString> FLimitDescriptions;
    QString FDatasetDescription;
    TZRL_InteractivityValueCalculationType FCalculationType = ivcalcType_Hermite;
};

// ---------------------------------------------------------------------------
// The show network's two interactivity messages, built by a server and read
// by its clients.

// Finds the value object of a destination on the device with an address
// (object device for types 0 to 4 and 8, mask-coordinate device for 5 to 7).
// Default: no device exists. Installed by the scene manager.
class TInteractivityValueLookup {
public:
    virtual ~TInteractivityValueLookup() = default;
    virtual TZRL_InteractivityValueClass* FindValueObject(TZRL_InteractivityValueClassType Type,
                                                          int32_t DestAddress) const = 0;
};
void SetInteractivityValueLookup(const TInteractivityValueLookup* Lookup);
// The installed lookup (nullptr: none yet).
const TInteractivityValueLookup* InteractivityValueLookup();

// Device addresses run 0 .. 299.
inline constexpr int32_t InteractivityMaxDeviceAddress = 299;

QString Build_InteractivityInputDataString(int32_t ProcessingDestination, int32_t DestAddress, int64_t StartPos,
                                           int64_t Offset, const std::vector<float>& Values,
                                           const std::vector<bool>& ValuesInUse,
                                           TZRL_InteractivityValueCalcType ValueCalcType,
                                           float AddToValuesMultiplicator, int64_t FadeInTime,
                                           int64_t ExistsTime, int64_t FadeOutTime, bool CompleteOverride);
QString Build_InteractivityInputLiveCorrectionDataString(int32_t ProcessingDestination, int32_t DestAddress,
                                                         int64_t StartPos, int64_t Offset,
                                                         const std::vector<TZRL_InteractivityValueData>& ValueData);
// True when Text is the message and its input was applied (or queued).
// A damaged message, a value count the object cannot take, a value that is
// not finite or an address without a device applies nothing and is logged;
// a value type outside 0 .. 8 is refused without a log line.
bool Eval_InteractivityInputDataString(const QString& Text);
// True when Text is the message and its correction was queued.
bool Eval_InteractivityInputLiveCorrectionDataString(const QString& Text);

} // namespace marlith
