// Scaling: the manager's scale area and factor, the mapping of positions from
// the initial into the current area, the narrowing of the area so that no
// command runs into a neighbour, and each command's own scaling step.

#include "core/Global_StartupManager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace marlith {

namespace {

// The program is closing: no repaints of scale areas.
bool ScalerProgramClosing() {
    // Either sign is enough: the terminating flag, or the main window already closing while that
    // flag is still unset.
    return ApplicationTerminating.load() || ShowModelServices().MainWindowClosing();
}

// The factor kept within 0.001 .. 1000 (1 for a factor that is no number or 0).
double ScalerCheckedFactor(double Factor) {
    // Without this branch, NaN would fail both range comparisons below and reach the positions. A
    // factor of 1 keeps lengths as they are.
    if (std::isnan(Factor) || std::isinf(Factor) || Factor == 0.0)
        return 1.0;
    if (Factor > 1000.0)
        return 1000.0;
    // Negative factors end here too, so an area with its end before its start never mirrors
    // positions: a length of -50 over an initial 100 gives -0.5 and is raised to 0.001.
    if (Factor < 0.001)
        return 0.001;
    return Factor;
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int64_t ScalerRound(double Value) {
    // Positions stay far inside the 64-bit range; the clamp only keeps a
    // damaged factor from giving an undefined conversion.
    constexpr double limit = 9.0e18;
    return static_cast<int64_t>(std::llround(std::clamp(Value, -limit, limit)));
}

QString ScalerExceptionText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

} // namespace

// ---------------------------------------------------------------------------
// Per-command scaler data

TCommandScalerData::TCommandScalerData(TCustomCommand* aOwner)
    : Owner(aOwner), fManager(aOwner ? aOwner->ParentCommandListManager() : nullptr) {
    // A command without a manager still gets its data, which then stands in no chain; fManager
    // stays null and the destructor skips the unlinking.
    if (fManager)
        fManager->LinkScalerData(this);
}

TCommandScalerData::~TCommandScalerData() {
    // Scaler_Reset and ReleaseScalerDataOf rely on this to leave no dangling reference in the
    // command. SetCommandScalerData has already cleared the reference when it deletes an old
    // object, so the comparison fails there and nothing is overwritten.
    if (Owner && Owner->FCommandScalerData == this)
        Owner->FCommandScalerData = nullptr;
    // Unlinks from the manager noted at construction, not from the owner's present one, because
    // that is the chain this object was put into.
    if (fManager)
        fManager->UnlinkScalerData(this);
}

void TCommandListmanager::LinkScalerData(TCommandScalerData* Data) {
    Data->Next = FirstCommandScalerDataObject;
    FirstCommandScalerDataObject = Data;
}

// Walks the chain by the address of each link instead of by object, so the head needs no case of
// its own. Data that is not in the chain leaves the chain unchanged.
void TCommandListmanager::UnlinkScalerData(TCommandScalerData* Data) {
    TCommandScalerData** link = &FirstCommandScalerDataObject;
    while (*link && *link != Data)
        link = &(*link)->Next;
    if (*link)
        *link = Data->Next;
    Data->Next = nullptr;
}

void TCommandListmanager::ReleaseScalerDataOf(const TCustomCommand* ACommand) {
    TCommandScalerData* d = FirstCommandScalerDataObject;
    while (d) {
        // Read before the delete: the destructor unlinks d and its Next is gone with it.
        TCommandScalerData* next = d->Next;
        if (d->Owner == ACommand)
            delete d;
        d = next;
    }
}

// ---------------------------------------------------------------------------
// The manager's scaler

void TCommandListmanager::Scaler_Init(TScalerMode NewScaler_Mode, bool DontShowScaleAreas) {
    // Drops the positions remembered by an earlier scaling. CommandScalerData_CheckInit creates
    // missing records only, so a record left over would keep its old start and end as the initial
    // ones.
    Scaler_Reset();
    FScalerMode = NewScaler_Mode;
    FScaler_DontShowScaleAreas = DontShowScaleAreas;
    FScaler_SingleMode = ShowModelServices().SingleModeActive();
    FitPositionsToPossiblePositions_All();
    // Repaints the area as it stands in FScalerData; this method sets neither area nor factor,
    // which is the work of Scaler_SetData.
    if (!FScaler_DontShowScaleAreas && !ScalerProgramClosing())
        if (TMehrSpurControlView* view = ShowModelServices().MediaManagerMehrSpurControl())
            view->InvalidateArea_TracksOfClassAndAddress(FScalerData->Scaler_AreaStart,
                                                         FScalerData->Scaler_AreaEnd, nullptr, -1, nullptr);
    // Set last, because Scaler_Reset above clears it.
    FScalerActive = true;
}

void TCommandListmanager::Scaler_Reset() {
    // Each object clears its owner's reference and leaves the chain as it goes.
    while (FirstCommandScalerDataObject)
        delete FirstCommandScalerDataObject;
    // The flag still tells here whether scaling was active before the reset; without active
    // scaling there is nothing drawn to remove.
    if (FScalerActive && !ScalerProgramClosing())
        if (TMehrSpurControlView* view = MehrSpurControl())
            view->Invalidate_Tracks();
    FScalerActive = false;
}

// Sets the initial area and, through Scaler_SetScalingOf, the current one with its factor. A null
// UsedScalerData means the manager's own record. For example, an initial 1000 .. 3000 with
// AreaStart -1 and AreaEnd 5000 gives a current area of 1000 .. 5000 and a factor of 4000 / 2000 =
// 2.
void TCommandListmanager::Scaler_SetData(int64_t AreaStart_Init, int64_t AreaEnd_Init, bool MoveAreaStart,
                                         int64_t AreaStart, int64_t AreaEnd, TScalerData* UsedScalerData) {
    FScalerActive = true;
    TScalerData* d = UsedScalerData ? UsedScalerData : FScalerData.get();
    if (!d)
        return;
    d->Scaler_MoveAreaStart = MoveAreaStart;
    d->Scaler_AreaStart_Init = AreaStart_Init;
    d->Scaler_AreaEnd_Init = AreaEnd_Init;
    // An empty or inverted area: the side being dragged gives way.
    if (d->Scaler_AreaEnd_Init < d->Scaler_AreaStart_Init + 1) {
        // An initial area of 1000 .. 1000 becomes 999 .. 1000 when the start is dragged and 1000
        // .. 1001 when the end is. The length is thereby at least 1 and can serve as the divisor
        // of the factor.
        if (MoveAreaStart)
            d->Scaler_AreaStart_Init = d->Scaler_AreaEnd_Init - 1;
        else
            d->Scaler_AreaEnd_Init = d->Scaler_AreaStart_Init + 1;
    }
    d->Scaler_LengthArea_Init = d->Scaler_AreaEnd_Init - d->Scaler_AreaStart_Init;
    if (d->Scaler_LengthArea_Init == 0)
        d->Scaler_LengthArea_Init = 1;
    // A negative value means not given: that side starts at its initial place.
    const int64_t start = AreaStart < 0 ? d->Scaler_AreaStart_Init : AreaStart;
    const int64_t end = AreaEnd < 0 ? d->Scaler_AreaEnd_Init : AreaEnd;
    Scaler_SetScalingOf(*d, start, end, true);
}

// Delta is added to the current area, not to the initial one, so successive calls add up: from
// 1000 .. 3000 two calls with 500 on the end side give 1000 .. 4000 and a factor of 1.5.
void TCommandListmanager::Scaler_SetDeltaX(int64_t Delta) {
    TScalerData& d = *FScalerData;
    int64_t start = d.Scaler_AreaStart;
    int64_t end = d.Scaler_AreaEnd;
    if (d.Scaler_MoveAreaStart)
        start += Delta;
    else
        end += Delta;
    Scaler_SetScalingOf(d, start, end, true);
}

bool TCommandListmanager::Scaler_SetScaling(int64_t DestStart, int64_t DestEnd, bool InvalidateTracks) {
    return Scaler_SetScalingOf(*FScalerData, DestStart, DestEnd, InvalidateTracks);
}

bool TCommandListmanager::Scaler_SetScalingOf(TScalerData& Data, int64_t DestStart, int64_t DestEnd,
                                              bool InvalidateTracks) {
    // The side still at its initial place is the anchor and the other one gives way. With an
    // initial 1000 .. 3000 and the end dragged to 800, the area becomes 1000 .. 1001; its factor
    // of 0.0005 is then raised to 0.001.
    if (DestEnd <= DestStart + 1) {
        if (DestStart == Data.Scaler_AreaStart_Init)
            DestEnd = DestStart + 1;
        else if (DestEnd == Data.Scaler_AreaEnd_Init)
            DestStart = DestEnd - 1;
    }
    // Runs before the new area is stored, because the repaint must cover the old and the new area
    // together: shrinking 1000 .. 3000 to 1000 .. 2500 repaints up to 3000, or the old edge would
    // stay on screen.
    if (InvalidateTracks && !FScaler_DontShowScaleAreas)
        if (TMehrSpurControlView* view = ShowModelServices().MediaManagerMehrSpurControl())
            view->InvalidateArea_TracksOfClassAndAddress(std::min(DestStart, Data.Scaler_AreaStart),
                                                         std::max(DestEnd, Data.Scaler_AreaEnd), nullptr, -1,
                                                         nullptr);
    Data.Scaler_AreaStart = DestStart;
    Data.Scaler_AreaEnd = DestEnd;
    Data.Scaler_LengthArea = DestEnd - DestStart;
    Data.Scaler_Factor =
        static_cast<double>(Data.Scaler_LengthArea) / static_cast<double>(Data.Scaler_LengthArea_Init);
    // At the limits the factor no longer equals the quotient of the two lengths; Scaler_Scale
    // works with this limited value.
    Data.Scaler_Factor = ScalerCheckedFactor(Data.Scaler_Factor);
    // Storing a new area also lifts a failure that Scaler_CheckPositionForCommand recorded.
    Data.Scaler_FactorOK = true;
    return true;
}

// Brings only the stored factor into range; it is not calculated again from the lengths.
bool TCommandListmanager::Scaler_CheckScaleFactor() {
    FScalerData->Scaler_Factor = ScalerCheckedFactor(FScalerData->Scaler_Factor);
    FScalerData->Scaler_FactorOK = true;
    return true;
}

// Maps a position of the initial area into the current one. MovedPosition reports true for a
// position treated as outside the area, even when smIgnoreOutside returns it unchanged, and
// callers use it to choose between moving and scaling in a limit check.
int64_t TCommandListmanager::Scaler_Scale(int64_t aPos, bool DoPartialScale, bool* MovedPosition) const {
    if (MovedPosition)
        *MovedPosition = false;
    const TScalerData& d = *FScalerData;
    // Positions exactly on either edge count as inside and are scaled.
    if (DoPartialScale && FScalerMode != smScaleAll &&
        (aPos < d.Scaler_AreaStart_Init || aPos > d.Scaler_AreaEnd_Init)) {
        if (MovedPosition)
            *MovedPosition = true;
        // The position is known to be outside here, so one comparison tells the side. With 1000 ..
        // 3000 stretched to 1000 .. 4000, position 3500 moves with the end to 4500 and 500 stays,
        // as the start did not move.
        if (FScalerMode == smMoveOutside)
            return aPos < d.Scaler_AreaEnd_Init ? aPos + (d.Scaler_AreaStart - d.Scaler_AreaStart_Init)
                                                : aPos + (d.Scaler_AreaEnd - d.Scaler_AreaEnd_Init);
        return aPos;
    }
    // Measured from the end, the side that is not dragged. With 1000 .. 3000 narrowed to 2000 ..
    // 3000 the factor is 0.5, and 2000 goes to (2000 - 3000) * 0.5 + 3000 = 2500.
    if (d.Scaler_MoveAreaStart)
        return ScalerRound(static_cast<double>(aPos - d.Scaler_AreaEnd_Init) * d.Scaler_Factor +
                           static_cast<double>(d.Scaler_AreaEnd));
    // Measured from the start: with 1000 .. 3000 stretched to 1000 .. 4000 the factor is 1.5, and
    // 2000 goes to 1000 * 1.5 + 1000 = 2500.
    return ScalerRound(static_cast<double>(aPos - d.Scaler_AreaStart_Init) * d.Scaler_Factor +
                       static_cast<double>(d.Scaler_AreaStart));
}

// Compares CheckPosition + OffsetPosition with the neighbours' limits, the given bounds (-1 for
// none) and the start of the show, and changes the area of the whole manager when one is passed.
// The offset allows a command's end to be tested from its start. The saScale phase checks nothing,
// since positions are written then.
bool TCommandListmanager::Scaler_CheckPositionForCommand(TCustomCommand* CheckCommand, int64_t CheckPosition,
                                                         int64_t InitPosition,
                                                         bool TrueAdjustScale_FalseAdjustMove,
                                                         int64_t OffsetPosition, int64_t MinPosPossible,
                                                         int64_t MaxPosPossible) {
    if (!CheckCommand || !CheckCommand->CommandScalerData() || FScalerAction == saScale)
        return true;
    const TCommandCheckPositionData& cp = CheckCommand->CommandScalerData()->CheckPositionData;
    // A neighbour that moves with the command is no limit.
    auto movesAlong = [this](const TCustomCommand* c) {
        return FScalerAction == saCheckSelected ? c->Selected() : IsCommandInProgress(c);
    };
    const int64_t p = CheckPosition + OffsetPosition;
    bool ok = true;
    auto adjust = [&](int64_t Limit) {
        if (!Scaler_AdjustToLimit(Limit, CheckPosition, InitPosition, TrueAdjustScale_FalseAdjustMove,
                                  OffsetPosition))
            ok = false;
    };
    // Touching a limit is allowed: with PrevCommandMaxPos at 2000, position 2000 passes and 1999
    // is adjusted.
    if (cp.PrevCommand && !movesAlong(cp.PrevCommand) && p < cp.PrevCommandMaxPos)
        adjust(cp.PrevCommandMaxPos);
    if (MinPosPossible != -1 && p < MinPosPossible)
        adjust(MinPosPossible);
    if (cp.NextCommand && !movesAlong(cp.NextCommand) && p > cp.NextCommandMinPos)
        adjust(cp.NextCommandMinPos);
    if (MaxPosPossible != -1 && p > MaxPosPossible)
        adjust(MaxPosPossible);
    // No position goes before the start of the show: the command would stop
    // there while the others went on. Judged where the position is with the
    // area the checks above left.
    if (p < 0) {
        const int64_t now = Scaler_Scale(InitPosition, CheckCommand->CommandScalesPartial());
        if (now + OffsetPosition < 0 &&
            !Scaler_AdjustToLimit(0, now, InitPosition, TrueAdjustScale_FalseAdjustMove, OffsetPosition))
            ok = false;
    }
    // CommandScaler_Scale then skips commands until a new area is stored.
    if (!ok)
        FScalerData->Scaler_FactorOK = false;
    return ok;
}

bool TCommandListmanager::Scaler_AdjustToLimit(int64_t Limit, int64_t CheckPosition, int64_t InitPosition,
                                               bool TrueAdjustScale_FalseAdjustMove, int64_t OffsetPosition) {
    TScalerData& d = *FScalerData;
    const int64_t s = d.Scaler_AreaStart;
    const int64_t e = d.Scaler_AreaEnd;
    const int64_t si = d.Scaler_AreaStart_Init;
    const int64_t ei = d.Scaler_AreaEnd_Init;
    const int64_t p = CheckPosition;
    try {
        if (TrueAdjustScale_FalseAdjustMove) {
            // A position at its initial place does not move with the area:
            // no area change can move it (and the ratio below has no value).
            if (InitPosition == p)
                return true;
            // The share of the way back from the current to the initial area at which the position
            // meets the limit. With 1000 .. 3000 stretched to 1000 .. 5000, initial position 2000
            // stands at 3000; a limit of 2500 gives -500 / -1000 = 0.5, the end returns to 4000,
            // the factor becomes 1.5 and the position lands on 2500.
            const double ratio = static_cast<double>(Limit - p) / static_cast<double>(InitPosition - p);
            if (s == si)
                Scaler_SetScalingOf(
                    d, s, ScalerRound(static_cast<double>(e) + ratio * static_cast<double>(ei - e)), true);
            else if (e == ei)
                Scaler_SetScalingOf(
                    d, ScalerRound(static_cast<double>(s) + static_cast<double>(si - s) * ratio), e, true);
        } else {
            if (s == si) {
                // Only a position behind the fixed start follows the end. Example: the area was
                // stretched from 1000 .. 3000 to 1000 .. 4000 and a command 3200 .. 3500 now
                // starts at 4200. Its end, offset 300, passes a limit of 4400 by 100, so the end
                // of the area goes back to 3900 and the command to 4100 .. 4400.
                if (p > s)
                    Scaler_SetScalingOf(d, s, e + Limit - p - OffsetPosition, false);
            } else if (e == ei) {
                if (p < e)
                    Scaler_SetScalingOf(d, s + Limit - p - OffsetPosition, e, false);
            } else {
                // With both sides moved the area is shifted as a whole, so its length and factor
                // stay. Below the limit the start is placed on Limit less the offset, otherwise
                // the end is.
                const int64_t delta =
                    p + OffsetPosition < Limit ? Limit - OffsetPosition - s : Limit - OffsetPosition - e;
                Scaler_SetScalingOf(d, s + delta, e + delta, false);
            }
        }
    } catch (const std::exception& ex) {
        CommandListManager_Log(QStringLiteral("Scaler_AdjustToLimit exception: ") + ScalerExceptionText(ex));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The command's side

void TCustomCommand::SetCommandScalerData(TCommandScalerData* Data) {
    // Without this test, passing the object already held would delete it and then store the dead
    // pointer.
    if (FCommandScalerData == Data)
        return;
    TCommandScalerData* old = FCommandScalerData;
    // Cleared before the delete so that the destructor does not find itself named by the command.
    FCommandScalerData = nullptr;
    delete old;
    FCommandScalerData = Data;
}

// An existing record is left alone unless UpdateAnyway is set. Refreshing it on every step would
// take an already scaled position as the initial one, and a factor of 1.5 applied twice would
// stretch by 2.25.
void TCustomCommand::CommandScalerData_CheckInit(bool UpdateAnyway) {
    if (!FCommandScalerData) {
        const TCommandScalerDataClassInfo* cls = FClass->CommandScalerDataClass();
        TCommandScalerData* d = cls && cls->Create ? cls->Create(this) : new TCommandScalerData(this);
        // Must come before the update, which fills whatever FCommandScalerData points to.
        SetCommandScalerData(d);
        CommandScalerData_Update();
    } else if (UpdateAnyway) {
        CommandScalerData_Update();
    }
}

void TCustomCommand::CommandScalerData_Update() {
    TCommandScalerData* d = FCommandScalerData;
    if (!d)
        return;
    d->Init_StartPos = FPossibleStartZeit;
    d->Init_EndPos = FPossibleStartZeit + FPossibleDauer;
    CalcCheckPositionData(d->CheckPositionData);
}

// Tells which ends of the command follow the area. Both do, unless the command is in progress with
// only its start or only its duration being changed.
void TCustomCommand::GetScaleStartAndEnd(bool& ScaleStart, bool& ScaleEnd) const {
    ScaleStart = true;
    ScaleEnd = true;
    if (const TCommandsInProgressObject* o = FCommandInProgressObject) {
        if (o->Action == cipaMoveStartZeit)
            ScaleEnd = false;
        else if (o->Action == cipaMoveDauer)
            ScaleStart = false;
    }
}

// One step for one command, in the phase given by Scaler_Action: the check phases only narrow the
// shared area, saScale writes positions. Since the check of a single command can still change the
// area for all of them, positions are final only when they are written after the checks.
void TCustomCommand::CommandScaler_Scale(bool /*DoRefresh*/) {
    try {
        CommandScalerData_CheckInit(false);
        TCommandListmanager* m = FParentCommandListManager;
        const TCommandScalerData* d = FCommandScalerData;
        if (!m || !d || !m->Scaler_Data()->Scaler_FactorOK)
            return;
        const TScalerData& s = *m->Scaler_Data();
        // Edges count as touching: a command 500 .. 1000 belongs to an area starting at 1000.
        if (m->Scaler_Mode() == smScaleAll ||
            (d->Init_StartPos <= s.Scaler_AreaEnd_Init && d->Init_EndPos >= s.Scaler_AreaStart_Init)) {
            CommandScaler_ScaleExecute();
            return;
        }
        if (m->Scaler_Mode() != smMoveOutside)
            return;
        // Outside the area: moved with the nearer side.
        const int64_t initStart = d->Init_StartPos;
        const int64_t initEnd = d->Init_EndPos;
        const int64_t newStart = initStart > s.Scaler_AreaEnd_Init
                                     ? initStart + (s.Scaler_AreaEnd - s.Scaler_AreaEnd_Init)
                                     : initStart + (s.Scaler_AreaStart - s.Scaler_AreaStart_Init);
        if (m->Scaler_Action() != saScale) {
            // Two checks of the same move, first for the command's start, then for its end with
            // the length as offset. The false asks for the area to be moved, not scaled, because
            // this command only travels with a side.
            m->Scaler_CheckPositionForCommand(this, newStart, initStart, false, 0, -1, -1);
            m->Scaler_CheckPositionForCommand(this, newStart, initStart, false, initEnd - initStart, -1, -1);
            return;
        }
        const TCommandsInProgressAction action =
            FCommandInProgressObject ? FCommandInProgressObject->Action : cipaMoveCommand;
        switch (action) {
        case cipaMoveCommand:
            Setze_StartZeit(newStart);
            break;
        case cipaMoveStartZeit:
            Setze_StartZeit(newStart);
            // The end stays: a command 3200 .. 3500 whose start goes to 3300 keeps its end with a
            // duration of 200.
            Setze_Dauer(initEnd - newStart);
            break;
        case cipaMoveDauer:
            // The start stays and the duration takes up the shift: 3200 .. 3500 with newStart 3700
            // gets 500 + 300 = 800 and ends at 4000.
            Setze_Dauer(newStart - initStart + initEnd - initStart);
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        CommandListManager_Log(
            QStringLiteral("TCustomCommand(Address[%1]).CommandScaler_Scale exception: ").arg(FAddress) +
            ScalerExceptionText(e));
    }
}

// Maps start and end separately, each from its initial position, so rounding does not build up
// over the steps of a drag.
void TCustomCommand::CommandScaler_ScaleExecute() {
    try {
        TCommandListmanager* m = FParentCommandListManager;
        const TCommandScalerData* d = FCommandScalerData;
        if (!m || !d || !m->Scaler_Data()->Scaler_FactorOK)
            return;
        const bool checking = m->Scaler_Action() != saScale;
        const int64_t initStart = d->Init_StartPos;
        const int64_t initEnd = d->Init_EndPos;
        bool scaleStart = true;
        bool scaleEnd = true;
        GetScaleStartAndEnd(scaleStart, scaleEnd);
        if (scaleStart) {
            bool moved = false;
            const int64_t p = m->Scaler_Scale(initStart, CommandScalesPartial(), &moved);
            // A position moved with a side of the area is fixed by moving
            // the area, a scaled one by scaling it.
            if (checking)
                m->Scaler_CheckPositionForCommand(this, p, initStart, !moved, 0, -1, -1);
            else
                Setze_StartZeit(p);
        }
        // The end of such a command follows its start, so it is neither checked nor scaled on its
        // own.
        if (Dauer_IsFixed() || m->Scaler_ScaleStartZeitOnly())
            return;
        if (scaleEnd) {
            bool moved = false;
            // The duration is measured from the effective start, which is why the start is written
            // first. At factor 1.5 from 1000, a command 2000 .. 2400 gets start 2500 and end 3100,
            // hence a duration of 600.
            const int64_t p = m->Scaler_Scale(initEnd, CommandScalesPartial(), &moved);
            if (checking)
                m->Scaler_CheckPositionForCommand(this, p, initEnd, !moved, 0, -1, -1);
            else
                Setze_Dauer(p - FPossibleStartZeit);
        } else if (!checking) {
            // Only the start was moved: the duration is set so that the end remains at initEnd.
            Setze_Dauer(initEnd - FPossibleStartZeit);
        }
    } catch (const std::exception& e) {
        CommandListManager_Log(
            QStringLiteral("TCustomCommand(Address[%1]).CommandScaler_ScaleExecute exception: ")
                .arg(FAddress) +
            ScalerExceptionText(e));
    }
}

} // namespace marlith
