#pragma once

// The actions that switch the timeline's editing state, return to the last
// used state, and switch the grid; the time display format switch.

#include "model/commands/ShowModel_Interfaces.h"

#include <cstdint>
#include <functional>

namespace marlith {

class TMainActionRegistry;

// How a state action treats the timeline's edit mode.
struct TEditStateRule {
    const char* Action;
    TSBMModus State;
    // Does nothing while the program is busy.
    bool BusyTest = true;
    // The insert repeat action takes this action over whenever it toggled.
    bool InsertRepeat = true;
    // The insert repeat takes over only when the state was entered.
    bool RepeatOnlyOnEntry = false;
    // Always sets the state (no toggle back to normal editing).
    bool AlwaysSet = false;
};

// The state actions of the window in table order.
const std::vector<TEditStateRule>& EditStateRules();

struct TModeHooks {
    std::function<TMehrSpurControlView*()> Timeline;
    // Empty: the core's busy counter.
    std::function<bool()> Busy;
    std::function<bool()> MenuLoopActive;
    // Repeat takes over Source (image, hint and what it runs).
    std::function<void(const char* Repeat, const char* Source)> Repeat;
    // Locks editing through the edit-lock action.
    std::function<void()> LockEditing;
    // Entering the complete-status state resets the insert-values menu.
    std::function<void()> ResetInsertValuesTag;
};

class TMainModeActions {
public:
    TModeHooks Hooks;

    // One state action; true when the state toggled.
    bool ToggleState(const TEditStateRule& Rule);
    // Returns to the remembered state, or toggles between normal editing
    // and locked.
    void Activate_LastEditMode(TSBMModus LastMode);
    // The grid: From is 0..2 for one of the three grid actions, -1 for any
    // other (which cycles OFF -> Show GRID -> Snap to GRID -> OFF). Nothing
    // while a menu is open. True when it acted.
    bool Toggle_Mode_GridMode(int32_t From, int32_t& GridMode);

private:
    TMehrSpurControlView* Timeline() const { return Hooks.Timeline ? Hooks.Timeline() : nullptr; }
};

// The program-wide time display format after a switch (samples, h:m:s,
// milliseconds, then back).
uint8_t NextZeitFormat(uint8_t Format);

// Binds the state actions, the last-edit-mode action and the grid actions.
// GridChanged runs after the grid mode changed (the window checks the grid
// action and repaints on its next idle pass).
void BindModeActions(TMainActionRegistry& Actions, TMainModeActions& Modes, int32_t& GridMode,
                     TSBMModus& LastMode);

} // namespace marlith
