#pragma once

// The editing modes beside the time fields: the X-fine and Y-fine steps,
// the value and interpolation modes for new commands, single mode with its
// Alt rule, the insert-commands cycle over the timeline's edit modes, and
// the area fields' Shift rule.

#include "model/commands/ShowModel_Interfaces.h"
#include "timeline/MehrSpurControlHost.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace marlith {

// X-fine up to the next multiple of Step, and down to the next lower one
// (at least 1 unit).
double XFineIncreased(double Length, double Step);
double XFineDecreased(double Length, double Step);

// The Y-fine factor: x10, x0.1, and the reset value; never below 0.
double YFineIncreased(double Factor);
double YFineDecreased(double Factor);
inline constexpr double YFineResetValue = 0.1;
// Reads the Y-fine field: "." is the decimal separator whatever the
// locale; false for a text that is not a number. A negative number gives 0.
bool ParseYFine(const QString& Text, double& Factor);
// The field text of a factor ("." separator).
QString YFineText(double Factor);

TInsertValuesMode NextInsertValuesMode(TInsertValuesMode Mode);
TInsertValuesInterpolationMode NextInterpolationMode(TInsertValuesInterpolationMode Mode);

// Single mode while Alt is held: holding Alt switches the mode on from the
// second query on; releasing it switches it off again.
class TSingleModeAltRule {
public:
    // AltDown: the key state now; Checked: the single-mode check mark;
    // Toggle runs the single-mode action. Returns the check mark after.
    bool Query(bool AltDown, bool Checked, const std::function<bool()>& Toggle);
    bool Shift_SingleMode_Active = false;
};

// The track kind of the insert-commands cycle: 1 wave, 2 D-VEX, 3 control,
// 4 scene object or global, 5 DMX, 0 other or none.
int32_t InsertKindOfTrack(const TSpurControlView* Track);
// The track kind an edit mode belongs to (0: none).
int32_t InsertKindOfMode(TSBMModus Mode);

// One press of the insert-commands key on Timeline with the track kind
// under the mouse; LastMode is the remembered last insert mode.
void CycleInsertMode(TMehrSpurControlView& Timeline, int32_t TrackKind, TSBMModus& LastMode);

// A typed area start (IsStart) or end; with KeepLength the other end moves
// by the same amount.
void ApplyAreaField(bool IsStart, int64_t Typed, bool KeepLength, int64_t& AreaStart, int64_t& AreaStop);

} // namespace marlith
