#pragma once

// Capture-input commands: what a blob reported by the capture server does in
// the show. A command accepts blobs by identity, pixel share, size and start
// window, starts remote commands or a loop player, maps blob motion onto an
// object's interactivity values and counts or shuffles the address it acts
// on with the list's integer variables. The commands of one capture-input
// timeline command form a list; the manager owns the list in force and runs
// every blob report of a capture frame through it.
//
// Every list and manager operation takes the manager's re-entrant list lock,
// so an editor or a timeline command never changes the list while a frame
// runs through it.

#include "interactivity/ZRL_InteractivityManagementClasses.h"
#include "model/clock/GlobalMedia_Manager_Interfaces.h"
#include "render/devices/ZRL_Renderer_Types.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <vector>

namespace marlith {

class TSectionItemDatei;
class TZRLFileStream;

// A list of capture-input commands as a capture-input timeline command keeps
// it: the command owns one and stores it in its own section and record.
class TQuovantaCaptureInputCommandList {
public:
    virtual ~TQuovantaCaptureInputCommandList() = default;
    virtual void LoadData(TSectionItemDatei& ZielDatei, const QString& Section) = 0;
    virtual void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) = 0;
    virtual bool BinaryReadData(TZRLFileStream& Datei) = 0;
    virtual void BinaryWriteData(TZRLFileStream& Datei) = 0;
};

// The blob quantity pair (a, b) that feeds the two motion values.
enum TZRL_CaptureMotionInputCommandType : int32_t {
    cmictNothing = 0,
    cmictPositionXY,
    cmictPositionYX,
    cmictPositionX,
    cmictPositionY,
    cmictSizeXY,
    cmictSizeYX,
    cmictSizeX,
    cmictSizeY,
    cmictNumberOfPixels,
    cmictPositionMinXY,
    cmictPositionMinYX,
    cmictPositionMinX,
    cmictPositionMinY,
    cmictPositionMaxXY,
    cmictPositionMaxYX,
    cmictPositionMaxX,
    cmictPositionMaxY,
};
inline constexpr int32_t CaptureMotionInputCommandTypeCount = 18;
extern const char* const CaptureMotionInputCommandTypeNames[CaptureMotionInputCommandTypeCount];

// The object value the motion drives.
enum TZRL_CaptureMotionOutputCommandType : int32_t {
    cmoctNothing = 0,
    cmoctObject_PositionXYZ,
    cmoctObject_PositionXY,
    cmoctObject_PositionXZ,
    cmoctObject_PositionYZ,
    cmoctObject_PositionX,
    cmoctObject_PositionY,
    cmoctObject_PositionZ,
    cmoctObject_ScalingXYZ,
    cmoctObject_ScalingXY,
    cmoctObject_ScalingXZ,
    cmoctObject_ScalingYZ,
    cmoctObject_ScalingX,
    cmoctObject_ScalingY,
    cmoctObject_ScalingZ,
    cmoctObject_RotationXYZ,
    cmoctObject_RotationXY,
    cmoctObject_RotationXZ,
    cmoctObject_RotationYZ,
    cmoctObject_RotationX,
    cmoctObject_RotationY,
    cmoctObject_RotationZ,
    cmoctObject_RGB,
    cmoctObject_RG,
    cmoctObject_GB,
    cmoctObject_RB,
    cmoctObject_R,
    cmoctObject_G,
    cmoctObject_B,
    cmoctObject_A,
};
inline constexpr int32_t CaptureMotionOutputCommandTypeCount = 30;
extern const char* const CaptureMotionOutputCommandTypeNames[CaptureMotionOutputCommandTypeCount];

enum TZRL_IntVarOperationType : int32_t {
    ivotNone = 0,
    ivotInc = 1,
    ivotDec = 2,
    ivotShuffle = 3,
};
inline constexpr int32_t IntVarOperationTypeCount = 4;
extern const char* const IntVarOperationTypeNames[IntVarOperationTypeCount];

// The most variables a list holds (and the most commands a stored list may
// have); a larger count is a damaged file or a typing slip.
inline constexpr int32_t CaptureInputListMaxVariables = 100000;

// The value object kind and the three values (m1, m2 or unused) an output
// type writes: Slot[i] is 1 for m1, 2 for m2, 0 for a value not in use.
struct TZRL_CaptureMotionOutputMapping {
    bool Valid = false;
    TZRL_InteractivityValueClassType Kind = ivct_Object_Position;
    int32_t Slot[3] = {0, 0, 0};
};
TZRL_CaptureMotionOutputMapping CaptureMotionOutputMapping(TZRL_CaptureMotionOutputCommandType Type);

// One blob report: the eleven fields of "^CaptureMotionData=".
struct TZRL_CaptureMotionReport {
    int32_t ID = 0;
    int32_t Livetime = 0;
    double P = 0, CX = 0, CY = 0, SX = 0, SY = 0, MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
};
// Reads the parameter text of a report (fields separated by ";", a ";"
// after the last one allowed); false for a missing or malformed field, or a
// number that is not finite or beyond a float's range.
bool ParseCaptureMotionReport(const QString& Params, TZRL_CaptureMotionReport& Report);
// The blob quantities (a, b) of an input type.
void CaptureMotionInputPair(TZRL_CaptureMotionInputCommandType Type, const TZRL_CaptureMotionReport& R, double& A,
                            double& B);

class TZRL_CaptureInputCommandList;
class TZRL_CaptureInputCommandsManager;

inline TZRL_D3D_TexCoord CaptureTexCoord(float X, float Y) {
    TZRL_D3D_TexCoord t;
    t.x = X;
    t.y = Y;
    return t;
}

class TZRL_CaptureInputCommand {
public:
    explicit TZRL_CaptureInputCommand(TZRL_CaptureInputCommandList* ParentList) : FParentList(ParentList) {}

    int32_t FInput_ID = -1;
    float FInput_MinPixels = 0;
    float FInput_MaxPixels = 0;
    TZRL_D3D_TexCoord FInput_StartPosition_Min = CaptureTexCoord(-0.05f, -0.05f);
    TZRL_D3D_TexCoord FInput_StartPosition_Max = CaptureTexCoord(0.05f, 0.05f);
    TZRL_D3D_TexCoord FInput_MinSize = CaptureTexCoord(0.0f, 0.0f);
    TZRL_D3D_TexCoord FInput_MaxSize = CaptureTexCoord(1.0f, 1.0f);
    int32_t FInput_LifetimeMS = 1000;
    TZRL_D3D_TexCoord FInput_AreaMin = CaptureTexCoord(-0.5f, -0.5f);
    TZRL_D3D_TexCoord FInput_AreaMax = CaptureTexCoord(0.5f, 0.5f);
    bool FInput_ReAssignableBeforeDeath = true;
    QString FExecuteString;
    QString FExecuteAtLifeEndString;
    int32_t FCommandAddress = 0;
    int32_t FCommandInputVarNr = -1;
    TZRL_IntVarOperationType FCommandInputVarOperation = ivotNone;
    int32_t FCommandInputVarMax = -1;
    int32_t FCommandResultVarNr = -1;
    int32_t FCommandResultVarNrToAdd = -1;
    bool FTrigger = false;
    int32_t FTriggerCommandReTriggerDelayMS = 1000;
    int32_t FTriggerCommandOffsetMS = 100;
    bool FStopTrigger = false;
    int32_t FStopTriggerDelayMS = 0;
    int32_t FStopTriggerFadeOutMS = 1000;
    TZRL_CaptureMotionInputCommandType FMotionInputCommandType = cmictNothing;
    TZRL_CaptureMotionOutputCommandType FMotionOutputCommandType = cmoctNothing;
    TZRL_InteractivityValueCalcType FMotionCommandInteractivityCalcType = ivctAbs;
    int32_t FMotionCommandOffsetMS = 100;
    bool FMotionCommandIgnore_InputLifetime = true;
    float FMotionOffsetX = 0, FMotionOffsetY = 0;
    float FMotionFactorOffsetX = 0, FMotionFactorOffsetY = 0;
    float FMotionFactorX = 0, FMotionFactorY = 0;

    // Run-time state.
    TZRL_CaptureInputCommandList* FParentList;
    int32_t NumberOfClientReferences = 0;
    bool TriggeredCommandReTriggerDelay_Done = true;
    int64_t NextTriggerTime = 0;
    int32_t LocalTriggeredCommandAddress = -1;
    int32_t Used_Input_ID = -1;
    int32_t Used_Input_Age = 0;
    int32_t FUsedCommandAddress = -1;

    // Stored fields equal (the run-time state is not compared).
    bool SameSettings(const TZRL_CaptureInputCommand& Other) const;
};

class TZRL_CaptureInputCommandList final : public TQuovantaCaptureInputCommandList {
public:
    explicit TZRL_CaptureInputCommandList(TZRL_CaptureInputCommandsManager* aParentManager);
    ~TZRL_CaptureInputCommandList() override;
    TZRL_CaptureInputCommandList(const TZRL_CaptureInputCommandList&) = delete;
    TZRL_CaptureInputCommandList& operator=(const TZRL_CaptureInputCommandList&) = delete;

    TZRL_CaptureInputCommandsManager* ParentManager() const { return FParentManager; }

    TZRL_CaptureInputCommand* Add();
    void Delete(TZRL_CaptureInputCommand* Command);
    void Delete(int32_t Index);
    void Clear();
    int32_t Count() const;
    // nullptr outside 0 .. Count − 1.
    TZRL_CaptureInputCommand* Commands(int32_t Index) const;
    int32_t IndexOf(const TZRL_CaptureInputCommand* Command) const;

    int32_t VariablesCount() const;
    void SetVariablesCount(int32_t Value);
    int32_t InputVars(int32_t Index) const;
    void SetInputVars(int32_t Index, int32_t Value);
    int32_t ResultVars(int32_t Index) const;
    void SetResultVars(int32_t Index, int32_t Value);
    void ZERO_VarsNow();
    void Activate();
    void ResetClientData();

    int32_t CurrentID() const { return FCurrentID; }
    bool ZERO_VarsOnActivate() const { return FZERO_VarsOnActivate; }
    void SetZERO_VarsOnActivate(bool Value);

    void LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    // Reads the whole list into a copy first: a short or damaged record
    // changes nothing and answers false.
    bool BinaryReadData(TZRLFileStream& Datei) override;
    void BinaryWriteData(TZRLFileStream& Datei) override;

    QString ConvertAddressVarTokenString(const TZRL_CaptureInputCommand& Command, const QString& CommandString) const;
    int32_t GetUsedCommandAddress(const TZRL_CaptureInputCommand& Command) const;
    void SetUsedCommandAddress(TZRL_CaptureInputCommand& Command, int32_t Value);
    bool IsTriggeredStreamFinished(const TZRL_CaptureInputCommand& Command) const;
    bool IsTriggerReTriggerDelaySet(TZRL_CaptureInputCommand& Command);

private:
    friend class TZRL_CaptureInputCommandsManager;
    void Lock() const;
    void Unlock() const;
    struct TGuard {
        const TZRL_CaptureInputCommandList& L;
        explicit TGuard(const TZRL_CaptureInputCommandList& List) : L(List) { L.Lock(); }
        ~TGuard() { L.Unlock(); }
    };
    bool VarIndexValid(int32_t Index) const { return Index >= 0 && Index < int32_t(FInputVars.size()); }

    TZRL_CaptureInputCommandsManager* FParentManager;
    std::vector<std::unique_ptr<TZRL_CaptureInputCommand>> FItems;
    std::vector<int32_t> FInputVars;
    std::vector<int32_t> FResultVars;
    int32_t FCurrentID = 0;
    bool FZERO_VarsOnActivate = false;
};

// What the manager needs of the program: the clocks, the remote-command
// interpreter and the video engine's loop players. The defaults: the program
// clock, the live clock of the interactivity values, nothing runs and no
// player exists.
struct TZRL_CaptureInputHooks {
    std::function<int64_t()> ProgramClockMS;
    std::function<int64_t()> LiveClockPosition;
    // Runs a text of remote commands (origin: motion capture).
    std::function<void(const QString& Text)> ExecuteCommand;
    // Starts (or with CheckOnly only asks) the loop player at Address; false
    // when the start was not taken. Exists / ReallyTriggered report the
    // player's answer.
    std::function<bool(int32_t Address, int64_t Position, int32_t FadeInMS, bool CheckOnly, bool* Exists,
                       bool* ReallyTriggered, int32_t ListID, int32_t ListIndex)>
        TriggerStart;
    std::function<void(int32_t Address, int64_t Position, int32_t FadeOutMS)> TriggerStop;
};

class TZRL_CaptureInputCommandsManager final : public TMediaOwnedManager {
public:
    TZRL_CaptureInputCommandsManager();
    ~TZRL_CaptureInputCommandsManager() override;
    TZRL_CaptureInputCommandsManager(const TZRL_CaptureInputCommandsManager&) = delete;
    TZRL_CaptureInputCommandsManager& operator=(const TZRL_CaptureInputCommandsManager&) = delete;

    TZRL_CaptureInputHooks Hooks;

    TZRL_CaptureInputCommandList* CommandList_Create();
    void CommandList_Delete(TZRL_CaptureInputCommandList*& aCommandList);
    void Enter_CurrentCommandList_CS() const { FCurrentCommandList_CS.lock(); }
    void Leave_CurrentCommandList_CS() const { FCurrentCommandList_CS.unlock(); }

    TZRL_CaptureInputCommandList* CurrentCommandList() const;
    void SetCurrentCommandList(TZRL_CaptureInputCommandList* Value);
    void Reset_ClientData();
    bool Process_ClientTriggered_Begin(int32_t aInteractivity_ListID, int32_t aInteractivity_ListIndex);
    bool Process_ClientTriggered_End(int32_t aInteractivity_ListID, int32_t aInteractivity_ListIndex);

    void ProcessCaptureMotionData_Begin();
    bool ProcessCaptureMotionData(const QString& InputStr, int32_t FrameNr);
    void ProcessCaptureMotionData_End();

    int64_t CurrentTime_ProcessCaptureMotionData = 0;
    int64_t CurrentLiveClockPosition = 0;

    // Hook calls with their defaults.
    int64_t ProgramClockNow() const;
    int64_t LiveClockNow() const;
    // Takes a command's text (its tokens replaced) to be run once the list
    // lock is let go: a text may close the project, which frees the lists,
    // or ask the operator, while the frame waits for the lock.
    void RunText(const TZRL_CaptureInputCommandList& List, const TZRL_CaptureInputCommand& Command,
                 const QString& Text);
    bool TriggerStart(int32_t Address, int64_t Position, int32_t FadeInMS, bool CheckOnly, bool* Exists,
                      bool* ReallyTriggered, int32_t ListID, int32_t ListIndex) const;
    void TriggerStop(int32_t Address, int64_t Position, int32_t FadeOutMS) const;
    // A random integer in 0 .. Max (0 for Max below 1) from the manager's
    // generator, seeded once.
    int32_t RandomUpTo(int32_t Max);

private:
    friend class TZRL_CaptureInputCommandList;
    void ProcessReport(TZRL_CaptureInputCommandList& L, const TZRL_CaptureMotionReport& R);
    // The end pass over the current list (under the lock).
    void EndPass();
    // Runs the texts taken under the lock; called without it.
    void RunTakenTexts();
    void ApplyMotion(TZRL_CaptureInputCommand& C, int32_t Address, const TZRL_CaptureMotionReport& R);

    TZRL_CaptureInputCommandList* FCurrentCommandList = nullptr;
    mutable std::recursive_mutex FCurrentCommandList_CS;
    int32_t FNextListID = 1;
    std::set<TZRL_CaptureInputCommandList*> FLists;
    // Texts to run after the lock (under the lock).
    std::vector<QString> FTextsToRun;
    std::mt19937 FRandom;
};

// The program's manager (made by the media manager's factory); lists of
// capture-input timeline commands are made through it. nullptr: none.
void SetCaptureInputCommandsManager(TZRL_CaptureInputCommandsManager* Manager);
TZRL_CaptureInputCommandsManager* CaptureInputCommandsManager();
// A list of the installed manager (nullptr without one), and its return.
TQuovantaCaptureInputCommandList* CaptureInputCommandList_CreateInManager();
void CaptureInputCommandList_DeleteInManager(TQuovantaCaptureInputCommandList* List);

// The log source of the manager ("Interactivity manager").
QString CaptureInputLogSource();

} // namespace marlith
