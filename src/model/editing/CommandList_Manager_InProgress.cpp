// The commands in progress: the set of commands a drag on the timeline
// affects, owned by the command under the mouse. Each mouse step's deltas are
// limited so that no command runs into a neighbour that stays, then applied
// to every command of the set by its action.

#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"

#include <algorithm>
#include <string>

namespace marlith {

namespace {

// The key of a command in the set: its reference as decimal text (the set
// is ordered by these keys as text).
std::string InProgressKey(const TCustomCommand* aCommand) {
    // The key depends only on the address, so an entry keeps its place in the order while its
    // command is moved or resized.
    return std::to_string(reinterpret_cast<uintptr_t>(aCommand));
}

bool InProgressIsEdgeOrMoveAction(TCommandsInProgressAction Action) {
    return Action == cipaMoveCommand || Action == cipaMoveStartZeit || Action == cipaMoveDauer;
}

bool InProgressIsScaleMode(TMehrSpurmodus Mode) {
    return Mode == msmScaleCommand || Mode == msmQuovantaObjectLoadObject_Scale_FadeInArea_Start ||
           Mode == msmQuovantaObjectLoadObject_Scale_FadeInArea_End ||
           Mode == msmQuovantaObjectLoadObject_Scale_FadeoutArea_Start ||
           Mode == msmQuovantaObjectLoadObject_Scale_FadeoutArea_End;
}

// The modes that ProcessCommandsInProgress handles; in others it changes no command and returns
// false.
bool InProgressIsDragMode(TMehrSpurmodus Mode) {
    return Mode == msmMoveStartZeit || Mode == msmMoveDauer || Mode == msmMoveCommand ||
           InProgressIsScaleMode(Mode);
}

// Whether the place NewStart..NewEnd in the list (the channel's commands for
// classes with channels) is free of commands other than ACommand. Every
// command starting before NewEnd from the one in effect at NewStart on is
// tested.
bool InProgressPlaceIsFree(TCustomCommand* ACommand, int64_t NewStart, int64_t NewEnd) {
    const TCommandList* list = ACommand->CurrentCommandList();
    if (!list)
        return true;
    const int32_t channel = ACommand->UsesChannels() ? ACommand->ChannelNr() : -1;
    const int32_t count =
        channel >= 0 ? list->GetCommandsByChannelCountForChannel(channel) : list->GetCommandCount();
    // A negative index, when nothing is in effect at NewStart, is raised to 0 so that the search
    // begins with the first command.
    for (int32_t i = std::max(0, list->IndexOfLastCommandInPosition(NewStart, channel)); i < count; ++i) {
        const TCustomCommand* c = channel >= 0 ? list->GetCommandsByChannel(channel, i) : list->GetCommand(i);
        // Stopping here relies on the list being sorted by start: later commands start no earlier
        // and cannot reach into the place.
        if (!c || c->MinPosition() >= NewEnd)
            break;
        // Touching is not overlapping: a command that ends at 100 leaves a place starting at 100
        // free.
        if (c != ACommand && NewStart < c->MaxPosition() && c->MinPosition() < NewEnd)
            return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// The set

int32_t TCommandListmanager::IndexOfCommandInProgress(const TCustomCommand* aCommand) const {
    if (!aCommand)
        return -1;
    for (size_t i = 0; i < FCommandsInProgress.size(); ++i)
        if (FCommandsInProgress[i]->Command == aCommand)
            return static_cast<int32_t>(i);
    return -1;
}

bool TCommandListmanager::AddCommandInProgress(TCustomCommand* aCommand, TCommandsInProgressAction aAction,
                                               bool AddAreaAction) {
    // Commands are refused until the set has an owner, which ClearCommandsInProgress assigns.
    if (!aCommand || !FCommandsInProgressOwner || aCommand->CommandDeleted())
        return false;
    TCommandListAccessGuard access(this, true);
    if (!access.Granted())
        return false;
    bool result = false;
    TCommandsInProgressObject* o = nullptr;
    if (const int32_t i = IndexOfCommandInProgress(aCommand); i >= 0) {
        o = FCommandsInProgress[static_cast<size_t>(i)].get();
        if (o->Action != aAction) {
            // Taken from the old action, so it has to come before the assignment below. A command
            // that was already moving as a whole reports false, a newly added one true.
            result = o->Action != cipaMoveCommand;
            // Moving both edges is moving the command.
            if (InProgressIsEdgeOrMoveAction(o->Action) && InProgressIsEdgeOrMoveAction(aAction))
                o->Action = cipaMoveCommand;
            else
                o->Action = aAction;
        }
    } else {
        auto object = std::make_unique<TCommandsInProgressObject>(aCommand);
        object->Action = aAction;
        // The neighbours the drag limits against, from where the command is now.
        aCommand->CalcCheckPositionData(object->CheckPositionData);
        // The raw pointer is taken before ownership moves into the vector. It stays valid when
        // entries shift, because the vector holds pointers and the object itself does not move.
        o = object.get();
        const std::string key = InProgressKey(aCommand);
        const auto at =
            std::lower_bound(FCommandsInProgress.begin(), FCommandsInProgress.end(), key,
                             [](const std::unique_ptr<TCommandsInProgressObject>& A, const std::string& Key) {
                                 return InProgressKey(A->Command) < Key;
                             });
        FCommandsInProgress.insert(at, std::move(object));
        result = true;
    }
    // Records the action after merging, each one once: a start edge followed by an end edge adds
    // cipaMoveCommand, not cipaMoveDauer.
    if (AddAreaAction &&
        std::find(o->SearchArea.begin(), o->SearchArea.end(), o->Action) == o->SearchArea.end())
        o->SearchArea.push_back(o->Action);
    // This back pointer is what IsCommandInProgress tests, so it must be cleared whenever the
    // object is freed.
    aCommand->FCommandInProgressObject = o;
    aCommand->Refresh();
    return result;
}

TCustomCommand* TCommandListmanager::CommandsInProgress(int32_t Index) const {
    if (Index < 0 || Index >= CommandsInProgressCount())
        return nullptr;
    return FCommandsInProgress[static_cast<size_t>(Index)]->Command;
}

TCommandsInProgressAction TCommandListmanager::CommandsInProgressAction(int32_t Index) const {
    if (Index < 0 || Index >= CommandsInProgressCount())
        return cipaNull;
    return FCommandsInProgress[static_cast<size_t>(Index)]->Action;
}

bool TCommandListmanager::CommandsInProgressMoveAddressAllowed(int32_t Index) const {
    if (Index < 0 || Index >= CommandsInProgressCount())
        return false;
    return FCommandsInProgress[static_cast<size_t>(Index)]->MoveAddressAllowed;
}

void TCommandListmanager::SetCommandsInProgressMoveAddressAllowed(int32_t Index, bool Value) {
    if (Index < 0 || Index >= CommandsInProgressCount())
        return;
    FCommandsInProgress[static_cast<size_t>(Index)]->MoveAddressAllowed = Value;
}

// Answers from the command's back pointer without searching the set. The drag limits call it for
// each neighbour, so pointer and set must agree.
bool TCommandListmanager::IsCommandInProgress(const TCustomCommand* aCommand) const {
    return aCommand && aCommand->CommandInProgressObject() != nullptr;
}

bool TCommandListmanager::IsCommandsInProgressOwner(const TCustomCommand* aCommand) const {
    return aCommand && !aCommand->CommandDeleted() && aCommand == FCommandsInProgressOwner;
}

// The back pointers are cleared before the objects are destroyed; otherwise the commands would
// keep pointers to freed memory and still count as in progress.
void TCommandListmanager::FreeCommandsInProgressObjects() {
    for (const auto& o : FCommandsInProgress) {
        o->Command->FCommandInProgressObject = nullptr;
        // The scaler data stays in the manager's chain until the scaler is
        // reset; the command starts afresh with its next scaling step.
        o->Command->FCommandScalerData = nullptr;
    }
    FCommandsInProgress.clear();
}

// Empties the set and hands it to NewOwner, or to nobody. The owner is replaced even when the set
// was already empty.
void TCommandListmanager::ClearCommandsInProgress(TCustomCommand* NewOwner) {
    if (!FCommandsInProgress.empty()) {
        TCommandListAccessGuard access(this, true);
        if (access.Granted()) {
            // The scaler is reset only when the drag ends without a new owner.
            if (!NewOwner)
                Scaler_Reset();
            // The refresh walks the set, so it has to come before the set is emptied.
            RefreshCommandsInProgress();
            FreeCommandsInProgressObjects();
        }
    }
    FCommandsInProgressOwner = NewOwner;
}

// ACommand must not be nullptr. Its pointers are cleared even when it was not in the set. The
// owner stays, even if it is the command removed.
void TCommandListmanager::RemoveCommandInProgress(TCustomCommand* ACommand) {
    const int32_t i = IndexOfCommandInProgress(ACommand);
    if (i >= 0)
        FCommandsInProgress.erase(FCommandsInProgress.begin() + i);
    ACommand->FCommandInProgressObject = nullptr;
    ACommand->FCommandScalerData = nullptr;
}

void TCommandListmanager::RefreshCommandsInProgress() {
    if (!UpdateCommands_Mode())
        return;
    TCommandListAccessGuard access(this, false);
    if (!access.Granted())
        return;
    for (const auto& o : FCommandsInProgress)
        o->Command->Refresh();
}

void TCommandListmanager::SelectAllCommandsInProgress() {
    TCommandListAccessGuard access(this, true);
    if (!access.Granted())
        return;
    // Selected one by one, without pulling in the members of their groups.
    struct TRestore {
        TCommandListmanager* Manager;
        bool MultiSelect;
        bool SingleMode;
        ~TRestore() {
            Manager->MultiSelect = MultiSelect;
            ShowModelServices().SetSingleModeChecked(SingleMode);
        }
    } restore{this, MultiSelect, ShowModelServices().SingleModeChecked()};
    MultiSelect = true;
    ShowModelServices().SetSingleModeChecked(true);
    // The commands are copied first so that the loop does not depend on the set staying unchanged
    // while SetSelected runs.
    std::vector<TCustomCommand*> commands;
    for (const auto& o : FCommandsInProgress)
        commands.push_back(o->Command);
    for (TCustomCommand* c : commands)
        c->SetSelected(true);
}

void TCommandListmanager::SetDragDropProcessing(bool Value) {
    if (Value == FDragDropProcessing)
        return;
    FDragDropProcessing = Value;
    if (!Value)
        FCurrentUndoCommandsList->Clear();
    // Starting a drag clears the set and the actual command just as ending one does. Both are kept
    // while the view holds a file name for a drop, whose commands are still needed.
    TMehrSpurControlView* view = MehrSpurControl();
    if (!view || view->Actual_DragDropFileName().isEmpty()) {
        ClearCommandsInProgress(nullptr);
        SetActualCommand(nullptr);
    }
}

// ---------------------------------------------------------------------------
// A drag step

bool TCommandListmanager::ProcessCommandsInProgress(TCustomCommand* BaseCommand,
                                                    TMehrSpurmodus aMehrSpurModus, int64_t& DeltaX,
                                                    int32_t& DeltaY) {
    // DeltaX and DeltaY are changed in place, so the caller reads back how far the step really
    // went. The step first limits DeltaX over the whole set, then applies it, and then does the
    // same with DeltaY.
    const TModifierKeys keys = ShowModelServices().ModifierKeys();
    // Ctrl alone: the drag only changes tracks.
    if (keys.Ctrl && !keys.Alt)
        DeltaX = 0;
    // False means the step was not handled here: BaseCommand does not own the set, the set is
    // empty or the mode is no drag. From here on the result is true, even when nothing moves.
    if (!IsCommandsInProgressOwner(BaseCommand) || FCommandsInProgress.empty() ||
        !InProgressIsDragMode(aMehrSpurModus))
        return false;
    if (DeltaX == 0 && DeltaY == 0)
        return true;
    TCommandListAccessGuard access(this, true);
    if (!access.Granted())
        return true;
    TCommandListUpdateSuspension suspension(this,
                                            CommandsInProgressCount() > MultiCommandUpdateThreshold.load());
    // The loops below run over plain pointers, so entries must not leave the set during the step.
    std::vector<TCommandsInProgressObject*> set;
    for (const auto& o : FCommandsInProgress)
        set.push_back(o.get());

    if (InProgressIsScaleMode(aMehrSpurModus)) {
        // DeltaX is only tested here, not passed on. Without Shift, the checking pass covers the
        // whole set before the first command runs with saScale.
        if (DeltaX != 0) {
            FScalerMode = smMoveOutside;
            if (!keys.Shift) {
                FScalerAction = saCheckCommandsInProgress;
                for (TCommandsInProgressObject* o : set)
                    o->Command->CommandScaler_Scale(false);
            }
            FScalerAction = saScale;
            for (TCommandsInProgressObject* o : set)
                o->Command->CommandScaler_Scale(false);
        }
        return true;
    }

    bool jumped = false;
    bool moved = false;
    // A neighbour limits the drag only when it stays where it is.
    auto counts = [this](const TCustomCommand* c) { return c && !IsCommandInProgress(c); };
    // No command of the set goes before the start of the show, Shift or not:
    // it would stop there while the others went on.
    if (DeltaX < 0)
        for (TCommandsInProgressObject* o : set)
            if (o->Action == cipaMoveCommand && o->Command->StartZeit() + DeltaX < 0)
                DeltaX = -o->Command->StartZeit();
    // One DeltaX serves the whole set, so the tightest limit wins and the commands keep their
    // distances. With gaps of 40 and 15 before the next neighbours, a DeltaX of 60 becomes 40 and
    // then 15. Shift skips these limits.
    if (DeltaX != 0 && !keys.Shift) {
        for (TCommandsInProgressObject* o : set) {
            TCustomCommand* c = o->Command;
            // The neighbour data dates from when the command joined the set or from the last jump
            // or track change, while the command's own edges are read anew. That works because
            // only neighbours that stay are considered.
            const TCommandCheckPositionData& cp = o->CheckPositionData;
            const int64_t minPos = c->MinPosition();
            const int64_t maxPos = c->MaxPosition();
            switch (o->Action) {
            case cipaMoveCommand:
                if (DeltaX < 0) {
                    if (counts(cp.PrevCommand) && minPos + DeltaX < cp.PrevCommandMaxPos) {
                        // For a command at 200..250 with a neighbour at 140..190, a DeltaX of -30
                        // would give 170..220, which overlaps, so it becomes -10. A DeltaX of -120
                        // gives 80..130, wholly before the neighbour, and the command may jump
                        // there.
                        if (cp.PrevCommand->MinPosition() < maxPos + DeltaX) {
                            // It would still overlap the neighbour: it stops at its end.
                            DeltaX = cp.PrevCommandMaxPos - minPos;
                        } else {
                            // It passes the neighbour: it jumps when the place is free.
                            jumped = InProgressPlaceIsFree(c, minPos + DeltaX, maxPos + DeltaX);
                            if (!jumped)
                                DeltaX = cp.PrevCommandMaxPos - minPos;
                        }
                    }
                } else if (DeltaX > 0) {
                    // The same to the right: a command at 200..250 before a neighbour at 260..310
                    // stops at +10 when asked for +30, but +120 takes it to 320..370 if that place
                    // is free.
                    if (counts(cp.NextCommand) && maxPos + DeltaX > cp.NextCommandMinPos) {
                        if (minPos + DeltaX < cp.NextCommand->MaxPosition()) {
                            DeltaX = cp.NextCommandMinPos - maxPos;
                        } else {
                            jumped = InProgressPlaceIsFree(c, minPos + DeltaX, maxPos + DeltaX);
                            if (!jumped)
                                DeltaX = cp.NextCommandMinPos - maxPos;
                        }
                    }
                }
                break;
            // Only the previous neighbour matters, since this edge can run into another command
            // only on its way left. The neighbour test comes last and works on what the command's
            // own limits leave of DeltaX.
            case cipaMoveStartZeit:
                c->CheckStartZeitDelta(DeltaX);
                // The start does not pass the end, which stays.
                if (DeltaX > 0 && !c->Dauer_IsFixed())
                    DeltaX = std::min(DeltaX, c->Dauer());
                if (DeltaX < 0 && counts(cp.PrevCommand) && minPos + DeltaX < cp.PrevCommandMaxPos)
                    DeltaX = cp.PrevCommandMaxPos - minPos;
                break;
            // The end edge can meet only the next neighbour, and only while it moves right.
            case cipaMoveDauer:
                c->CheckDauerDelta(DeltaX);
                if (DeltaX > 0 && counts(cp.NextCommand) && maxPos + DeltaX > cp.NextCommandMinPos)
                    DeltaX = cp.NextCommandMinPos - maxPos;
                break;
            default:
                break;
            }
        }
    }

    // Applied in a loop of its own, after the limits of all commands are known; otherwise some
    // would have moved by more than a later limit allows. DeltaX may have become 0 by now.
    if (DeltaX != 0) {
        for (TCommandsInProgressObject* o : set) {
            switch (o->Action) {
            case cipaMoveCommand:
                o->Command->MoveStartZeit(DeltaX);
                break;
            case cipaMoveStartZeit:
                o->Command->MoveStartZeitAndFitDauer(DeltaX);
                break;
            case cipaMoveDauer:
                o->Command->MoveDauer(DeltaX);
                break;
            case cipaIsDropTarget:
                o->Command->Refresh();
                break;
            default:
                break;
            }
        }
        // A second round, so that each command is refreshed once the whole set has reached its new
        // place.
        for (TCommandsInProgressObject* o : set)
            o->Command->Refresh();
    }

    if (DeltaY != 0) {
        UpdateLists(false, true);
        const TSpurControlClass baseTrackClass = BaseCommand->SpurControlClass();
        const TCommandsInProgressObject* baseObject = BaseCommand->CommandInProgressObject();
        // When the command under the mouse may not change its address, no other command of the set
        // changes its address either.
        const bool baseMoves = baseObject && baseObject->MoveAddressAllowed;
        // Commands on another track class, those with only an edge being dragged and those not
        // allowed to change address stay on their tracks.
        auto movesAddress = [baseTrackClass](const TCommandsInProgressObject* o) {
            return o->Action == cipaMoveCommand && o->Command->SpurControlClass() == baseTrackClass &&
                   o->MoveAddressAllowed;
        };
        // As with DeltaX, the whole set is checked before the first address changes. The checks
        // take DeltaY itself, which is why it is tested again afterwards.
        for (TCommandsInProgressObject* o : set)
            if (movesAddress(o)) {
                o->Command->CheckMoveAddressDeltaY(DeltaY, true);
                o->Command->UpdateConnections();
            }
        if (DeltaY != 0) {
            for (TCommandsInProgressObject* o : set) {
                if (baseMoves && movesAddress(o))
                    o->Command->Setze_Address(o->Command->Address() + DeltaY);
                else if (o->Action == cipaIsDropTarget)
                    o->Command->Refresh();
            }
            moved = true;
        }
    }

    // After a jump or a track change the commands have other neighbours, so the data for the next
    // step's limits is computed again. A plain shift keeps the order and needs none of this.
    if (moved || jumped) {
        UpdateLists(false, true);
        // Runs only after all commands have their new addresses, because members of the set can be
        // each other's neighbours.
        for (TCommandsInProgressObject* o : set) {
            o->Command->CalcCheckPositionData(o->CheckPositionData);
            if (o->MoveAddressAllowed)
                o->Command->CheckConnections(DeltaY);
        }
        // Only a change of address can need further tracks; a jump stays on its own.
        if (moved)
            AutoCreateAndEnableTracks(false, true);
    }
    return true;
}

} // namespace marlith
