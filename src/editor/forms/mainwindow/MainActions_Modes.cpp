// The edit-state, last-edit-mode and grid actions of the main window.

#include "editor/forms/mainwindow/MainActions_Modes.h"

#include "core/Globale_Definitionen_Texts.h"
#include "editor/forms/mainwindow/MainActions.h"

#include <QAction>

namespace marlith {

// Drives the edit state of the timeline from a table of rules, each naming an action, the state it
// switches to and flags that vary the switch. BindModeActions binds each rule to ToggleState,
// which enters the state or falls back to SBM_Normal. The last edit mode and the grid mode live
// with the caller and are reached through pointers when an action fires. The rule table is static
// and never changes, so the bindings can keep pointers into it.
const std::vector<TEditStateRule>& EditStateRules() {
    static const std::vector<TEditStateRule> rules = {
        {"Action_EditMode_Wave_InsertSample", SBM_InsertWaveSample},
        {"Action_EditMode_Wave_InsertVolumePoints", SBM_InsertWaveVolumePoints},
        {"Action_EditMode_DVEX_InsertFadeCommands", SBM_InsertDVEXFadeCommands},
        {"Action_EditMode_DVEX_InsertFadeCommandsWithTransport", SBM_InsertDVEXFadeCommandsWithTransport},
        {"Action_EditMode_DVEX_InsertFlashCommands", SBM_InsertDVEXFlashCommands},
        {"Action_EditMode_DVEX_InsertSlideTransportCommands", SBM_InsertDVEXTransportCommands},
        {"Action_EditMode_DVEX_InsertShutterCommands", SBM_InsertDVEXShutterCommands},
        {"Action_EditMode_DVEX_InsertStandbyCommands", SBM_InsertDVEXStandbyCommands},
        {"Action_EditMode_DVEX_InsertRelaisCommands", SBM_InsertDVEXRelaisCommands},
        {"Action_EditMode_DVEX_InsertRS232commands", SBM_InsertDVEXRS232Commands},
        {"Action_EditMode_DVEX_InsertIRcommands", SBM_InsertDVEXIRCommands},
        {"Action_EditMode_quovanta_InsertSingleCommand", SBM_InsertSubTrackCommands_Single},
        {"Action_EditMode_quovanta_InsertGroupOfCommands", SBM_InsertSubtrackCommands_Group},
        {"Action_EditMode_quovanta_InsertCompleteStatusOfCommands", SBM_InsertSubtrackCommands_Complete, true, true,
         true},
        {"Action_EditMode_DMX_InsertFadeCommands", SBM_InsertDMXCommands_Single},
        {"Action_EditMode_InsertControlCommands", SBM_Normal, false, true, false, true},
        {"Action_EditMode_Function_StretchSelectedCommands", SBM_StretchSelectedCommands, true, false},
        {"Action_Area_CreateWithTheMouse", SBM_MarkArea, true, false},
    };
    return rules;
}

// Returns false if nothing was changed: no timeline, a busy program for rules that test it, or
// locked editing. True means that the state was set, including a return to SBM_Normal.
bool TMainModeActions::ToggleState(const TEditStateRule& Rule) {
    TMehrSpurControlView* c = Timeline();
    if (!c)
        return false;
    // A Busy hook replaces the global busy test rather than adding to it; rules without BusyTest
    // work even while the program is busy.
    if (Rule.BusyTest && (Hooks.Busy ? Hooks.Busy() : IsBusy()))
        return false;
    const TSBMModus now = c->SpurBearbeitungsModus();
    if (now == SBM_Locked)
        return false;
    bool entered = true;
    // Such a rule never toggles: triggering it again sets the same state again and still counts as
    // an entry.
    if (Rule.AlwaysSet) {
        c->SetSpurBearbeitungsModus(Rule.State);
    } else if (now == Rule.State) {
        c->SetSpurBearbeitungsModus(SBM_Normal);
        entered = false;
    } else {
        // Must come before the repeat below, so that the insert starts from reset values.
        if (Rule.RepeatOnlyOnEntry && Hooks.ResetInsertValuesTag)
            Hooks.ResetInsertValuesTag();
        c->SetSpurBearbeitungsModus(Rule.State);
    }
    // With RepeatOnlyOnEntry the first trigger enters the state and repeats the insert, while the
    // second returns to SBM_Normal without inserting. Without that flag, leaving the state repeats
    // the insert as well.
    if (Rule.InsertRepeat && (entered || !Rule.RepeatOnlyOnEntry) && Hooks.Repeat)
        Hooks.Repeat("Action_Edit_Commands_Insert_DoLastInsert", Rule.Action);
    return true;
}

// Switches between LastMode and SBM_Normal. With LastMode SBM_MarkArea, a timeline in SBM_Normal
// goes to SBM_MarkArea and the next call brings it back. If both are SBM_Normal there is nothing
// to switch to, so editing is locked instead.
void TMainModeActions::Activate_LastEditMode(TSBMModus LastMode) {
    TMehrSpurControlView* c = Timeline();
    if (!c)
        return;
    const TSBMModus now = c->SpurBearbeitungsModus();
    auto lock = [this] {
        if (Hooks.LockEditing)
            Hooks.LockEditing();
    };
    if (now == LastMode) {
        if (now == SBM_Normal)
            lock();
        else
            c->SetSpurBearbeitungsModus(SBM_Normal);
    } else if (LastMode != SBM_Locked) {
        c->SetSpurBearbeitungsModus(LastMode);
    } else {
        // Locking goes through the hook and not through the timeline's setter, so without the hook
        // nothing is locked.
        lock();
    }
}

// A From of 0 to 2 selects that mode directly; any other value steps 0, 1, 2 and back to 0, and an
// unexpected GridMode restarts at 0. After true, GridMode is therefore within 0 to 2; after false
// it is untouched.
bool TMainModeActions::Toggle_Mode_GridMode(int32_t From, int32_t& GridMode) {
    if (Hooks.MenuLoopActive && Hooks.MenuLoopActive())
        return false;
    if (From >= 0 && From <= 2)
        GridMode = From;
    else
        GridMode = GridMode == 0 ? 1 : GridMode == 1 ? 2 : 0;
    return true;
}

// Cycles 0, 1, 2, 0. The sum is computed as int, so 255 becomes 256 % 3 = 1 and the result is
// always in range.
uint8_t NextZeitFormat(uint8_t Format) {
    return uint8_t((Format + 1) % 3);
}

// The bindings keep the addresses of all four arguments, so these must live as long as the actions
// can fire.
void BindModeActions(TMainActionRegistry& Actions, TMainModeActions& Modes, int32_t& GridMode,
                     TSBMModus& LastMode) {
    TMainModeActions* m = &Modes;
    for (const TEditStateRule& rule : EditStateRules()) {
        const TEditStateRule* r = &rule;
        Actions.Bind(QLatin1String(rule.Action), [m, r] { m->ToggleState(*r); });
    }
    TSBMModus* last = &LastMode;
    TMainActionRegistry* a = &Actions;
    Actions.Bind(QStringLiteral("Action_Modes_ActualEditMode"), [m, last, a] {
        m->Activate_LastEditMode(*last);
        // Forces one refresh of the edit-mode display on the next idle pass.
        a->SetTag(QStringLiteral("Action_Modes_ActualEditMode"), -1);
    });
    int32_t* grid = &GridMode;
    // The order is the grid mode's numbering: the index is both the mode to set and the entry to
    // check.
    static const char* const subs[] = {"Action_Modes_Grid_Off", "Action_Modes_Grid_ShowOnly", "Action_Modes_Grid_ON"};
    auto gridFrom = [m, grid, a](int32_t From) {
        if (!m->Toggle_Mode_GridMode(From, *grid))
            return;
        // The index is in range because a successful toggle leaves 0 to 2. Checking the entry here
        // keeps the menu right when the mode was stepped by the main action or the shortcut.
        if (QAction* sub = a->Action(QLatin1String(subs[*grid])))
            sub->setChecked(true);
        a->SetTag(QStringLiteral("Action_Modes_Grid"), -1);
    };
    for (int32_t i = 0; i < 3; ++i)
        Actions.Bind(QLatin1String(subs[i]), [gridFrom, i] { gridFrom(i); });
    // -1 lies outside the direct choices and so asks for the next mode.
    Actions.Bind(QStringLiteral("Action_Modes_Grid"), [gridFrom] { gridFrom(-1); });
    Actions.Bind(QStringLiteral("Action_ShortCut_Modes_Grid_SwapGridMode"), [gridFrom] { gridFrom(-1); });
}

} // namespace marlith
