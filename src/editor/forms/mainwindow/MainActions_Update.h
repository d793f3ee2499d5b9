#pragma once

// The periodic update of the main window's actions: which are enabled,
// checked, what their captions and hints say. The program state comes in
// as one plain record so that the rules are tables over it; values an
// action shows are cached in its tag and rewritten only when they change.

#include "core/Global_StartupManager.h"
#include "model/commands/ShowModel_Interfaces.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace marlith {

class TMainActionRegistry;

// What the update reads from the program (filled by the main window and the
// subsystems that own each value; all false / 0 without them).
struct TActionStateInput {
    // ----- project and editing -----
    bool ProjectOpen = false;
    TSBMModus EditMode = SBM_Normal;
    bool NETClient = false;
    bool BusyLoadingOrSaving = false;
    bool HasSelection = false;
    bool SelectionGroupable = false;
    bool SelectionUngroupable = false;
    bool UndoPossible = false;
    bool RedoPossible = false;
    bool CopyPossible = false;
    bool PastePossible = false;
    int UndoCount = 0;
    int RedoCount = 0;
    bool AreaDiffers = false;
    // ----- program -----
    bool StartupFinished = false;
    bool HistoryNotEmpty = false;
    bool ClipboardClearable = false;
    TMediaStatus PlayerStatus = msStopped;
    bool ContinueFlag = false;
    bool ToolsLocked = false;
    // ----- modes -----
    int InsertValuesMode = 0;
    int InterpolationMode = 0;
    // 0 off, 1 show only, 2 on
    int GridMode = 0;
    double GridLength = 0;
    double GridOffset = 0;
    QString GridLengthText;
    QString GridOffsetText;
    bool XFineMode = false;
    bool YFineMode = false;
    bool Presenter = false;
    bool PresenterAlways = false;
    // ----- screen -----
    bool QuovantaEnabled = false;
    bool InfoOverlay = false;
    bool Fullscreen = false;
    bool StayOnTop = false;
    bool OutputVisible = false;
    bool MaximizeToDesktop = false;
    bool OutputMaximized = false;
    bool NoBordersWindowed = false;
    bool NoBordersMaximized = false;
    bool UserControlsCamera = false;
    bool BlackScreen = false;
    bool FreezeInProgress = false;
    bool CameraSynchronized = false;
    bool CameraFree = false;
    bool CameraAtInitialPosition = false;
    bool NoCameraFree = true;
    QString CameraAddress;
    int Brightness = 0;
    bool MultiheadServerMode = false;
    bool MultiheadOn = false;
    bool D3DMultihead = false;
    bool WindowedMultihead = false;
    bool KeepAspectRatio = false;
    bool StretchToScreen = false;
    // The renderer is initialised and its VR head-set view is active.
    bool VRActive = false;
    bool GlobalWarpOn = false;
    QString GlobalWarpName;
};

// The predicates a run computes once and every rule reads.
struct TActionPredicates {
    bool ProjectOpen = false;
    bool EditLocked = false;
    bool EditAllowed = false;
    bool SelectionAvailable = false;
    bool CanGroup = false;
    bool CanUngroup = false;
    bool CanUndo = false;
    bool CanRedo = false;
    bool CanCopy = false;
    bool CanPaste = false;
    bool AreaSet = false;
    bool QuovantaEnabled = false;
    bool operator==(const TActionPredicates&) const = default;
};

// Without an open project every predicate is false.
TActionPredicates ComputeActionPredicates(const TActionStateInput& In);

// The enable rules: each action named in a row is enabled exactly while
// the row's condition holds.
enum class TEnableRule {
    Always,
    StartupFinished,
    HistoryAvailable,
    ClipboardClearable,
    ProjectOpen,
    AreaSet,
    EditAllowed,
    SelectionAvailable,
    CanCopy,
    CanPaste,
    CanUndo,
    CanRedo,
    QuovantaEnabled,
    XFinePanel,
    YFinePanel,
    Multihead,
    GlobalWarp,
    OutputVisible,
};
struct TEnableRuleRow {
    TEnableRule Rule;
    std::vector<const char*> Actions;
};
const std::vector<TEnableRuleRow>& ActionEnableRules();
bool EnableRuleHolds(TEnableRule Rule, const TActionPredicates& P, const TActionStateInput& In);

class TMainActionUpdater {
public:
    explicit TMainActionUpdater(TMainActionRegistry& Registry);

    // A run when at least 200 ms passed since the last one ended; true when
    // it ran. Busy: the program is busy, nothing but the gate moves.
    bool Run(int64_t Now, const TActionStateInput& In, bool Busy = false);
    // When the last run ended.
    int64_t NextIdleAction = 0;
    // Runs finished without the program being busy.
    int64_t FinishedRuns = 0;
    const TActionPredicates& Predicates() const { return FPredicates; }
    // The multi-head action's caption follows its enabled state.
    static QString MultiheadCaption(bool Enabled);
    // The hint of "VR: Reset eyes" while a VR head set is active, and the
    // reason it is disabled while none is.
    static QString VRResetEyesHint();
    static QString VRResetEyesUnavailableHint();
    // The last run met a value-insert mode it does not know and showed the
    // default instead; the owner sets its mode back to 0.
    bool InsertValuesModeWasReset = false;
    // Grid length plus offset the grid hint was last built from, and how
    // often it was built.
    double GridHintTag = -1;
    int64_t GridHintRebuilds = 0;
    // The grid's check mark or image changed: the tracks repaint.
    std::function<void()> OnGridChanged;

private:
    void Apply(const TActionStateInput& In);
    void SetEnabled(const char* Name, bool Value);
    void SetChecked(const char* Name, bool Value);
    void SetCaption(const char* Name, const QString& Value);
    void SetHint(const char* Name, const QString& Value);
    TMainActionRegistry& FRegistry;
    TActionPredicates FPredicates;
    int FLastGridMode = -1;
};

} // namespace marlith
