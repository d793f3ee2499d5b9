// Start, duration, grid, neighbours, move limits, snapping candidates and
// the address and channel setters of the command base class.

#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"

#include <algorithm>
#include <cmath>

namespace marlith {

namespace {

// Limits a requested start to 0..MaxCommandPosition, so -5 becomes 0. SetStartZeit applies it
// before its comparisons, so a request beyond either end counts as the limit itself.
int64_t PositionsClamp(int64_t Value) {
    return std::clamp<int64_t>(Value, 0, MaxCommandPosition);
}

} // namespace

// Rounds to the nearest multiple of RasterWert(), with a half step going up. With a step of 40,
// position 59 gives floor(79 / 40) = 1 and so 40, while 60 gives floor(80 / 40) = 2 and so 80. A
// step of 1 or less means no grid and returns the position unchanged.
int64_t TCustomCommand::RasterPosition(int64_t APosition) const {
    const int64_t step = RasterWert();
    if (step <= 1)
        return APosition;
    const double s = static_cast<double>(step);
    return static_cast<int64_t>(std::llround(std::floor((static_cast<double>(APosition) + s / 2.0) / s) * s));
}

// ----- start -----

void TCustomCommand::SetStartZeit(int64_t Value) {
    Value = PositionsClamp(Value);
    TCommandListmanager* m = FParentCommandListManager;
    // A value equal to the start already in effect is ignored too. With a step of 40 and a
    // requested start of 59, the command sits at 40; setting 40 then changes nothing and the
    // request of 59 stays stored.
    if (CommandDeleted() || !m || Value == FStartZeit || Value == FPossibleStartZeit)
        return;
    TCommandListAccessGuard access(m, true);
    if (!access.Granted())
        return;
    SetStartZeit_Locked(Value);
}

// Expects a manager and granted access, both checked by SetStartZeit, and uses the manager without
// a null test. FStartZeit keeps the request as it came, FPossibleStartZeit the position on the
// grid that the neighbours and the sort order are compared with.
void TCustomCommand::SetStartZeit_Locked(int64_t Value) {
    TCommandListmanager* m = FParentCommandListManager;
    FStartZeit = Value;
    FPossibleStartZeit = RasterPosition(Value);
    FMaxPosition = FPossibleStartZeit + FPossibleDauer;
    if (FSelected)
        m->FNeedsRecalcSelectedAreasList.store(true);
    NeedsRecalcCalulatedPositions();
    TCommandList* list = FParentCommandList;
    if (list) {
        // The neighbours are looked up and the order is repaired at once only when the manager
        // allows access to the commands. Otherwise the list is just marked for sorting and
        // redrawing.
        if (m->AllowCommandsAccess_Mode()) {
            TCustomCommand* prev = CommandAtRelativePos(-1, true);
            TCustomCommand* next = CommandAtRelativePos(1, true);
            if (prev)
                prev->NeedsRecalcCalulatedPositions();
            if (next)
                next->NeedsRecalcCalulatedPositions();
            // Kept one unit apart from an equal neighbour.
            if (prev && prev->FPossibleStartZeit == FPossibleStartZeit &&
                prev->FChannelbasedCommandList_Index == FChannelbasedCommandList_Index)
                ++FPossibleStartZeit;
            if (next && next->FPossibleStartZeit == FPossibleStartZeit &&
                next->FChannelbasedCommandList_Index == FChannelbasedCommandList_Index)
                --FPossibleStartZeit;
            // prev and next come from the order before this move, so a start at or beyond one of
            // them means the order no longer holds. With next at 200, a move to 240 triggers the
            // sort, which can change the indexes of this command.
            if ((prev && prev->FPossibleStartZeit >= FPossibleStartZeit) ||
                (next && FPossibleStartZeit >= next->FPossibleStartZeit))
                list->Sort();
            if (FSelected)
                if (TMehrSpurControlView* view = m->MehrSpurControl())
                    view->NeedsUpdateBothScrollbars(false);
        } else {
            NeedsRecalcCalulatedPositions();
            list->NeedsSorting();
            list->SetNeedsRedrawTrack(true);
        }
    }
    IncParentListChangedTag();
}

// Moves the start and brings the durations around it up to date. The result tells whether the
// effective start changed, so a request that rounds to the present grid position returns false.
bool TCustomCommand::Setze_StartZeit(int64_t nSZ) {
    if (CommandDeleted())
        return false;
    const int64_t oldStart = FPossibleStartZeit;
    const int64_t grid = RasterPosition(nSZ);
    TCommandListmanager* m = FParentCommandListManager;
    if (!m || !m->AllowCommandsAccess_Mode()) {
        // Without command access there are no neighbours to refit here, so the rounded value is
        // handed over and the remaining work is left to the marks that SetStartZeit sets.
        SetStartZeit(grid);
    } else if (grid != FPossibleStartZeit) {
        TCommandListAccessGuard access(m, true);
        if (!access.Granted())
            return false;
        // The old neighbours and both indexes must be taken before the move. SetStartZeit may sort
        // the list, and afterwards the relative positions -1 and 1 can lead to other commands.
        TCustomCommand* prevOld = CommandAtRelativePos(-1, false);
        TCustomCommand* nextOld = CommandAtRelativePos(1, false);
        const int32_t index1 = FCommandList_Index;
        const int32_t index2 = FChannelbasedCommandList_Index;
        // Invalidated once at the old position and again after the move, when start and duration
        // have their new values. With one call alone, only one of the two places would be
        // reported.
        InvalidateCommand();
        SetStartZeit(nSZ);
        CheckRecalcCalulatedPositions(false, true);
        InvalidateCommand();
        auto checkNeighbour = [](TCustomCommand* c) {
            if (!c)
                return;
            // A fixed duration needs no fitting, so such a neighbour is only refreshed. The others
            // are refreshed here when the forced check reports a changed length.
            if (c->Dauer_IsFixed() || c->CheckDauer(true))
                c->Refresh();
        };
        checkNeighbour(prevOld);
        checkNeighbour(nextOld);
        // A changed index means the command went past another one. Its new neighbours then have a
        // different amount of room as well; those already handled as old neighbours are skipped.
        if (index1 != FCommandList_Index || index2 != FChannelbasedCommandList_Index) {
            TCustomCommand* prevNew = CommandAtRelativePos(-1, false);
            TCustomCommand* nextNew = CommandAtRelativePos(1, false);
            if (prevNew != prevOld && prevNew != nextOld)
                checkNeighbour(prevNew);
            if (nextNew != prevOld && nextNew != nextOld)
                checkNeighbour(nextNew);
        }
    }
    return FPossibleStartZeit != oldStart;
}

// Counts from the requested start, not from the grid position. With a step of 40, a request of 50
// sits at 40; a delta of 10 asks for 60 and lands on 80, whereas counting from 40 would ask for 50
// and stay at 40.
void TCustomCommand::MoveStartZeit(int64_t Delta) {
    Setze_StartZeit(FStartZeit + Delta);
}

// Moves the start while the requested end stays in place. Without a grid, start 100 and duration
// 50 with a delta of 20 give start 120 and duration 30. The end has to be computed first because
// the move overwrites FStartZeit. The duration is taken from the start actually reached, and a
// negative remainder ends up as 0.
void TCustomCommand::MoveStartZeitAndFitDauer(int64_t Delta) {
    const int64_t requestedEnd = FStartZeit + FDauer;
    Setze_StartZeit(FPossibleStartZeit + Delta);
    SetDauer(requestedEnd - FPossibleStartZeit);
}

// ----- duration -----

void TCustomCommand::SetDauer(int64_t Value) {
    SetDauerValue(Value, Dauer_IsFixed());
}

// Stores a length even for a command whose duration is fixed; SetDauer would turn the same value
// into 0.
void TCustomCommand::SetComputedDauer(int64_t Value) {
    SetDauerValue(Value, false);
}

// Common end of SetDauer and SetComputedDauer. Negative values and values for a fixed duration
// become 0, larger ones are cut at MaxCommandPosition.
void TCustomCommand::SetDauerValue(int64_t Value, bool Fixed) {
    TCommandListmanager* m = FParentCommandListManager;
    if (CommandDeleted() || !m || Value == FDauer)
        return;
    if (Value < 0 || Fixed)
        Value = 0;
    Value = std::min(Value, MaxCommandPosition);
    TCommandListAccessGuard access(m, true);
    if (!access.Granted())
        return;
    // The effective length is set equal to the request for now. CheckDauer later fits it to the
    // grid and to the next command, either in the recalculation just below or when the marked
    // lists are checked.
    FDauer = FPossibleDauer = Value;
    FMaxPosition = FPossibleStartZeit + Value;
    NeedsRecalcCalulatedPositions();
    m->FNeedsRecalcSelectedAreasList.store(true);
    if (m->UpdateCommands_Mode()) {
        CheckRecalcCalulatedPositions(false, true);
        if (FSelected)
            if (TMehrSpurControlView* view = m->MehrSpurControl())
                view->NeedsUpdateBothScrollbars(true);
    } else {
        if (FParentCommandList)
            FParentCommandList->SetNeedsRedrawTrack(true);
        m->FKeeperOfCommandListKeeper->SetNeedsChecking_CommandLists(true);
    }
    IncParentListChangedTag();
}

// True means the request was passed on, not that the length changed. Deleted commands and fixed
// durations return false.
bool TCustomCommand::Setze_Dauer(int64_t nD) {
    if (CommandDeleted() || Dauer_IsFixed())
        return false;
    TCommandListmanager* m = FParentCommandListManager;
    if (m && m->UpdateCommands_Mode()) {
        InvalidateCommand();
        SetDauer(nD);
        InvalidateCommand();
    } else {
        SetDauer(nD);
    }
    return true;
}

void TCustomCommand::MoveDauer(int64_t Delta) {
    Setze_Dauer(FDauer + Delta);
}

// Derives the effective duration from the requested one and returns true if it changed. Without
// ForcedCheck it runs only after NeedsRecalcCalulatedPositions has set FNeedsCheckDauer, which
// keeps repeated calls cheap.
bool TCustomCommand::CheckDauer(bool ForcedCheck) {
    if (Dauer_IsFixed()) {
        FNeedsCheckDauer = false;
        return false;
    }
    TCommandListmanager* m = FParentCommandListManager;
    if (!FParentCommandList || !m || !(ForcedCheck || FNeedsCheckDauer))
        return false;
    TCommandListAccessGuard access(m, true);
    if (!access.Granted())
        return false;
    return CheckDauer_Locked(ForcedCheck);
}

// Expects granted access. With start 80, requested duration 50 and a step of 40, the end 130
// rounds to 120 and the duration becomes 40. If the next command begins at 110 and no crossfade
// applies, the room is 110 - 80 - 1 = 29, and 29 wins.
bool TCustomCommand::CheckDauer_Locked(bool /*ForcedCheck*/) {
    FNeedsCheckDauer = false;
    const int64_t oldDauer = FPossibleDauer;
    // Each check starts again from the request, so a command shortened by its neighbour regains
    // its length once that neighbour moves away.
    FPossibleDauer = FDauer;
    if (!GetParentCommandList())
        return false;
    const int64_t room = GetMaxDauerToNext();
    // A stretching command takes all the room up to the next one and ignores its requested
    // duration and the grid. As the last command it reaches MaxCommandPosition.
    if (FStretchToNext || FClass->CommandType_AlwaysStretchToNext()) {
        FPossibleDauer = room;
    } else {
        FPossibleDauer = RasterPosition(FPossibleStartZeit + FDauer) - FPossibleStartZeit;
        if (room < FPossibleDauer)
            FPossibleDauer = room;
    }
    if (FPossibleDauer == oldDauer)
        return false;
    NeedsRecalcCalulatedPositions();
    if (FParentCommandListManager->UpdateCommands_Mode())
        Refresh();
    // For a command that can crossfade, the room is measured to the maximum position of the one
    // after it. A new length here can therefore shift the limit of the previous command.
    if (CanCrossfade())
        CheckPrevDauer();
    return true;
}

// Longest duration that still ends before the next command. Without a manager, access or a next
// command the answer is MaxCommandPosition, which means no limit from a neighbour.
int64_t TCustomCommand::GetMaxDauerToNext() {
    TCommandListmanager* m = FParentCommandListManager;
    if (!m)
        return MaxCommandPosition;
    TCommandListAccessGuard access(m, false);
    if (!access.Granted())
        return MaxCommandPosition;
    TCustomCommand* next = CommandAtRelativePos(1, false);
    if (!next)
        return MaxCommandPosition;
    // The neighbour's positions must be current before they are read. Its duration is deliberately
    // left out by the second argument, since checking it would ask for its own successor and run
    // on through the list.
    next->CheckRecalcCalulatedPositions(false, false);
    const int64_t limit = CanCrossfade() ? next->GetMaxPosition() : next->GetMinPosition();
    // One unit stays free between this end and the limit. A limit at or before the start would
    // give a negative length and is raised to 0.
    return std::max<int64_t>(0, limit - FPossibleStartZeit - 1);
}

// The check is not forced, so the previous command is refitted only if it is marked. False also
// stands for no list, no access or no such neighbour.
bool TCustomCommand::CheckPrevDauer() {
    if (!FParentCommandList || !FParentCommandListManager)
        return false;
    TCommandListAccessGuard access(FParentCommandListManager, false);
    if (!access.Granted())
        return false;
    TCustomCommand* prev = CommandAtRelativePos(-1, false);
    return prev && prev->CheckDauer(false);
}

bool TCustomCommand::CheckNextDauer() {
    if (!FParentCommandList || !FParentCommandListManager)
        return false;
    TCommandListAccessGuard access(FParentCommandListManager, false);
    if (!access.Granted())
        return false;
    TCustomCommand* next = CommandAtRelativePos(1, false);
    return next && next->CheckDauer(false);
}

// ----- recalculation -----

bool TCustomCommand::RecalcCalulatedPositions(bool ForcedUpdate, bool DoCheckDauer) {
    if (!FParentCommandList)
        return false;
    // The duration comes first because FMaxPosition is built from the fitted length.
    const bool result = DoCheckDauer ? CheckDauer(ForcedUpdate) : false;
    FMaxPosition = FPossibleStartZeit + FPossibleDauer;
    TCommandListmanager* m = FParentCommandListManager;
    if (m) {
        const TCommandList* list = FParentCommandList;
        // The project's end may move when this command reaches past it, but also when the last
        // command of a list becomes shorter. Hence the last one sets the mark whatever its
        // position.
        if ((list && FCommandList_Index >= list->GetCommandCount() - 1) ||
            FMaxPosition > m->FMaxPositionInProjekt.load())
            m->FNeedsUpdateMaxPositionInProjekt.store(true);
    }
    return result;
}

// Carries out a pending recalculation. Index -1 is skipped, as is a nested call on the same
// command, which the recursion flag stops. The result is true only if the duration changed, not
// whenever a recalculation took place.
bool TCustomCommand::CheckRecalcCalulatedPositions(bool ForcedUpdate, bool DoCheckDauer) {
    if (CheckRecalcCalulatedPositions_Rekursion || FCommandList_Index == -1 ||
        !(ForcedUpdate || FNeedsRecalcCalulatedPositions))
        return false;
    TCommandListAccessGuard access(FParentCommandListManager, true);
    if (FParentCommandListManager && !access.Granted())
        return false;
    CheckRecalcCalulatedPositions_Rekursion = true;
    bool result = false;
    try {
        // Cleared before the work, so that a mark set during the recalculation survives and leads
        // to another pass.
        FNeedsRecalcCalulatedPositions = false;
        result = RecalcCalulatedPositions(ForcedUpdate, DoCheckDauer);
        Refresh();
    } catch (...) {
        // The flag must be reset on an exception too; left set, it would block all later
        // recalculations of this command.
        CheckRecalcCalulatedPositions_Rekursion = false;
        throw;
    }
    CheckRecalcCalulatedPositions_Rekursion = false;
    return result;
}

// Only leaves marks, on the command, on its list and on the keeper of the lists, and computes
// nothing itself. CheckRecalcCalulatedPositions and CheckDauer act on the command's own marks
// later.
void TCustomCommand::NeedsRecalcCalulatedPositions() {
    FNeedsCheckDauer = true;
    FNeedsRecalcCalulatedPositions = true;
    if (FParentCommandList)
        FParentCommandList->SetNeedsRecalcCalulatedPositions(true);
    if (FParentCommandListManager)
        FParentCommandListManager->FKeeperOfCommandListKeeper->SetNeedsChecking_CommandLists(true);
}

// Runs a pending recalculation only while the manager is in update mode. It has a recursion flag
// of its own, separate from the one inside CheckRecalcCalulatedPositions.
bool TCustomCommand::TryUpdate_Command() {
    TCommandListmanager* m = FParentCommandListManager;
    if (Update_Command_Rekursion || !m || !m->UpdateCommands_Mode())
        return false;
    Update_Command_Rekursion = true;
    bool result = false;
    try {
        result = CheckRecalcCalulatedPositions(false, true);
    } catch (...) {
        Update_Command_Rekursion = false;
        throw;
    }
    Update_Command_Rekursion = false;
    return result;
}

// Turns the effective start and duration into the requested ones. A request of 59 that sits at 40
// becomes 40, and a command shortened by a neighbour no longer grows back when that neighbour
// leaves.
bool TCustomCommand::FitPositionsToPossiblePositions() {
    TCommandListAccessGuard access(FParentCommandListManager, true);
    if (FParentCommandListManager && !access.Granted())
        return false;
    const bool changed = FStartZeit != FPossibleStartZeit || FDauer != FPossibleDauer;
    FStartZeit = FPossibleStartZeit;
    FDauer = FPossibleDauer;
    return changed;
}

// ----- address and channel -----

void TCustomCommand::SetAddress(int32_t Value) {
    if (CommandDeleted())
        return;
    // An address in range is its own remainder: the divisions only for the others.
    const int64_t range = static_cast<int64_t>(std::max(MAXAddress(), 0)) + 1;
    // Addresses outside the range wrap around. With a maximum of 9 the range is 10: 12 becomes 2,
    // and -3 becomes (-3 + 10) % 10 = 7. The added range is needed because the C++ remainder of a
    // negative number is not positive.
    const int32_t wrapped =
        Value >= 0 && Value < range
            ? Value
            : static_cast<int32_t>(((static_cast<int64_t>(Value) % range) + range) % range);
    if (wrapped == FAddress)
        return;
    TCommandListmanager* m = FParentCommandListManager;
    if (!m) {
        FAddress = wrapped;
        return;
    }
    TCommandListAccessGuard access(m, true);
    if (!access.Granted())
        return;
    m->FNeedsRecalcSelectedAreasList.store(true);
    m->SetCommandsAddressesChanged(true);
    NeedsRecalcCalulatedPositions();
    FAddress = wrapped;
    if (m->UpdateCommands_Mode()) {
        GetParentCommandList();
        TMehrSpurControlView* view = m->MehrSpurControl();
        if (FSelected && view && view->IsMehrSpurControl())
            m->CheckWhichCommandListsContainsSelectedCommands(false);
    } else {
        m->FCommandsWereAdded.store(true);
        if (TCommandList* old = FParentCommandList) {
            old->SetNeedsRedrawTrack(true);
            m->FKeeperOfCommandListKeeper->SetNeedsChecking_CommandLists(true);
            // The first command to leave switches the list to bulk mode and clears it. Further
            // ones find the mode on and skip this.
            if (!old->InBulkAddMode()) {
                old->SetBulkAddMode(true);
                old->Clear();
            }
        }
        FParentCommandList = nullptr;
    }
}

// Changes the address and refits both places concerned. Outside update mode SetAddress alone is
// enough, as it leaves marks for the later check.
void TCustomCommand::Setze_Address(int32_t nAddress) {
    if (CommandDeleted() || nAddress == FAddress)
        return;
    TCommandListmanager* m = FParentCommandListManager;
    if (!m || !m->UpdateCommands_Mode()) {
        SetAddress(nAddress);
        return;
    }
    TCommandListAccessGuard access(m, true);
    if (!access.Granted())
        return;
    // Taken before the change, since afterwards the relative positions refer to the place at the
    // new address. These two gain room through the departure and get a forced check below.
    TCustomCommand* prevOld = CommandAtRelativePos(-1, false);
    TCustomCommand* nextOld = CommandAtRelativePos(1, false);
    InvalidateCommand();
    SetAddress(nAddress);
    InvalidateCommand();
    CheckDauer(true);
    CheckPrevDauer();
    CheckNextDauer();
    for (TCustomCommand* c : {prevOld, nextOld})
        if (c && c != this) {
            c->CheckDauer(true);
            c->Refresh();
        }
    // If this is the current command, the control's current track follows it to the new address,
    // provided the control finds such a track.
    if (m->ActualCommand() == this)
        if (TMehrSpurControlView* control = ShowModelServices().MediaManagerMehrSpurControl())
            if (TSpurControlView* track =
                    control->TrackOfClassAndAddress(SpurControlClass(), FAddress, false))
                control->SetActualSpurControl(track);
    m->FNeedsRecalcSelectedAreasList.store(true);
    if (FSelected)
        m->CheckWhichCommandListsContainsSelectedCommands(false);
}

// Shortens the step so that the address stays within its limits. With address 7 and a maximum of
// 9, a delta of 5 becomes 2. SetAddress would wrap instead of stopping at the edge.
void TCustomCommand::CheckMoveAddressDeltaY(int32_t& DeltaY, bool /*TrueCommandsInProgress_FalseSelected*/) {
    const int64_t target = static_cast<int64_t>(FAddress) + DeltaY;
    if (target < MINAddress())
        DeltaY = MINAddress() - FAddress;
    else if (target > MAXAddress())
        DeltaY = MAXAddress() - FAddress;
}

// Commands without channels always hold -1. For the others negative values become 0, and the upper
// limit applies only if Channel_MAX() is greater than 0.
void TCustomCommand::SetChannelNr(int32_t Value) {
    if (!UsesChannels()) {
        Value = -1;
    } else {
        if (Value < 0)
            Value = 0;
        if (Channel_MAX() > 0 && Value > Channel_MAX())
            Value = Channel_MAX();
    }
    if (Value == FChannelNr)
        return;
    TCommandListmanager* m = FParentCommandListManager;
    TCommandListAccessGuard access(m, true);
    if (m && !access.Granted())
        return;
    FChannelNr = Value;
    if (TCommandList* list = FParentCommandList) {
        // The list is sorted again after a channel change, at once in update mode and otherwise by
        // a mark.
        if (m && m->UpdateCommands_Mode())
            list->Sort();
        else
            list->NeedsSorting();
        list->IncLastChangedTag();
    }
}

// ----- move limits -----

void TCustomCommand::CheckStartZeitDelta(int64_t& Delta) {
    // Start 30 with a delta of -50 is cut to -30, so the command stops at 0.
    if (FPossibleStartZeit + Delta < 0)
        Delta = -FPossibleStartZeit;
}

void TCustomCommand::CheckDauerDelta(int64_t& Delta) {
    if (FPossibleDauer + Delta < 0)
        Delta = -FPossibleDauer;
}

// Returns how much of Delta MoveStartZeitAndFitDauer may use; nothing is moved here. Without a
// manager or access the answer is 0.
int64_t TCustomCommand::CheckMoveStartZeitAndFitDauer(int64_t Delta) {
    if (Delta == 0)
        return 0;
    TCommandListmanager* m = FParentCommandListManager;
    if (!m)
        return 0;
    // The end stays in place, so the start can move forward by the present duration at most, which
    // leaves a length of 0.
    if (Delta > 0 && !Dauer_IsFixed())
        return std::min(Delta, FPossibleDauer);
    TCommandListAccessGuard access(m, false);
    if (!access.Granted())
        return 0;
    if (Delta < 0) {
        TCustomCommand* prev = CommandAtRelativePos(-1, false);
        // Backwards the start may reach that of the previous command but not pass it. With prev at
        // 100 and this one at 160, a delta of -90 becomes -60. Without a previous command the
        // limit is position 0.
        if (prev && Delta < prev->FPossibleStartZeit - FPossibleStartZeit)
            return prev->FPossibleStartZeit - FPossibleStartZeit;
        return std::max(Delta, -FPossibleStartZeit);
    }
    // Reached only for a forward move with a fixed duration; the start of the next command is then
    // the limit.
    if (TCustomCommand* next = CommandAtRelativePos(1, false))
        Delta = std::min(Delta, next->FPossibleStartZeit - FPossibleStartZeit);
    return Delta;
}

// The area runs from this start up to the start of the next command, gaps after the own end
// included. The last command's area has no end.
bool TCustomCommand::PositionInCommandArea(int64_t Position) {
    if (Position < FPossibleStartZeit)
        return false;
    TCommandListAccessGuard access(FParentCommandListManager, false);
    TCustomCommand* next = CommandAtRelativePos(1, false);
    return !next || Position < next->FPossibleStartZeit;
}

// ----- snapping candidates -----

int64_t TCustomCommand::CheckSnapPosition(int64_t Reference, int64_t Candidate, int64_t Current,
                                          int64_t MinPos, int64_t MaxPos, int64_t& BestDistance) {
    if (Candidate < MinPos || Candidate > MaxPos)
        return Current;
    const int64_t distance = Candidate >= Reference ? Candidate - Reference : Reference - Candidate;
    // Only a strictly smaller distance wins, so the first of two equally near candidates is kept.
    // With reference 100 and a best distance of 10, candidate 94 lowers it to 6, and 106
    // afterwards changes nothing.
    if (distance >= BestDistance)
        return Current;
    BestDistance = distance;
    return Candidate;
}

// Offers the start, a differing minimum position and the end as candidates. BestDistance goes in
// and comes out, so a caller can pass it with the result from command to command and keep the
// nearest candidate of them all. A command without length offers no end.
int64_t TCustomCommand::GetSnapPosition(int64_t Reference, int64_t Current, int64_t MinPos, int64_t MaxPos,
                                        int64_t& BestDistance) {
    int64_t result = CheckSnapPosition(Reference, FPossibleStartZeit, Current, MinPos, MaxPos, BestDistance);
    if (GetMinPosition() != FPossibleStartZeit)
        result = CheckSnapPosition(Reference, GetMinPosition(), result, MinPos, MaxPos, BestDistance);
    if (FPossibleDauer >= 1)
        result = CheckSnapPosition(Reference, GetMaxPosition(), result, MinPos, MaxPos, BestDistance);
    return result;
}

} // namespace marlith
