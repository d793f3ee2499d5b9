// Mouse editing of a track: the shared mouse operation of the timeline
// (locator, area edges, rectangle, paste, and the modes the command under
// the mouse offers), the snapped position change of a drag and the release
// that ends an operation.

#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "core/forms/Globale_Definitionen_Widgets.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/CommandList_Manager_ProjektDateiManager.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "timeline/MehrSpurControlHost.h"
#include "timeline/MehrSpur_Modes.h"
#include "timeline/forms/CustomSpurControl.h"
#include "ui/ApplicationStyles.h"

#include <QCursor>
#include <QMouseEvent>
#include <cmath>
#include <exception>

namespace marlith {

namespace {

// The bits are distinct powers of two, so MausKeys and MausKeysOld can hold any mixture of them
// and a chord can be tested by masking and comparing. Left plus Ctrl is 0x01 | 0x08 = 0x09, and a
// further Shift makes it 0x0D, which no longer equals 0x09.
constexpr uint32_t mkLeft = 0x01;
constexpr uint32_t mkRight = 0x02;
constexpr uint32_t mkShift = 0x04;
constexpr uint32_t mkCtrl = 0x08;
constexpr uint32_t mkMiddle = 0x10;

// Bit 15 of the key state says that the key is down at this moment; the other bits are masked out.
bool KeyReadsDown(int Key) {
    return (GetAsyncKeyStateIfActive(Key) & 0x8000) != 0;
}

// The key bits of a mouse event.
uint32_t MouseKeysOf(const QMouseEvent* Event) {
    uint32_t k = 0;
    // buttons() is the state after the event. On a release the button that went up is already
    // missing, so releasing the sole pressed button gives neither mkLeft nor mkRight, and
    // MouseButtonMessage takes that as the end of the operation.
    const Qt::MouseButtons b = Event->buttons();
    if (b & Qt::LeftButton)
        k |= mkLeft;
    if (b & Qt::RightButton)
        k |= mkRight;
    if (b & Qt::MiddleButton)
        k |= mkMiddle;
    if (Event->modifiers() & Qt::ShiftModifier)
        k |= mkShift;
    if (Event->modifiers() & Qt::ControlModifier)
        k |= mkCtrl;
    return k;
}

// True for the modes in which the timeline edits itself rather than a command. These modes record
// no undo step and show no command text as hint, so a new mode of this kind must be added here.
bool IsTrackOwnMode(TMehrSpurmodus M) {
    return M == msmMoveLocator || M == msmMoveAreaStart || M == msmMoveAreaStop || M == msmRectangleSelect;
}

void LogMouseException(const char* Where, const std::exception& e) {
    TBaseCustomMehrSpurControl::LogMultitrackMessage(
        QString::fromLatin1(Where) + QStringLiteral(" exception: ") + QString::fromUtf8(e.what()));
}

} // namespace

// ---------------------------------------------------------------------------
// The timeline's side of the shared operation

int64_t TBaseCustomMehrSpurControl::Now() const {
    // An installed Clock replaces the program clock. Both count in milliseconds, because the
    // results are compared with limits such as 200 and 100.
    return Clock ? Clock() : ProgramClockMS();
}

TSpurControlView* TBaseCustomMehrSpurControl::ActualSpurControl() const {
    return FActualSpurControl;
}

void TBaseCustomMehrSpurControl::SetActualSpurControl(TSpurControlView* Track) {
    // The cast gives null for a null Track as well as for a view that is no TCustomSpurControl, so
    // passing nullptr clears the actual track.
    FActualSpurControl = dynamic_cast<TCustomSpurControl*>(Track);
}

// This version finds no track: it clears the out parameter and returns false, and
// ActualCommandMehrSpurModusVerarbeitung then leaves the actual track as it is.
bool TBaseCustomMehrSpurControl::FindTrackAtMouse(TCustomSpurControl*& FoundSpurControl) const {
    FoundSpurControl = nullptr;
    return false;
}

void TBaseCustomMehrSpurControl::RepaintHeaderPanel(TCustomSpurControl* Track) {
    if (Track && Track->HeaderPanel())
        Track->HeaderPanel()->update();
}

// Every change of the shared mode has its undo work here. Entering a mode from idle remembers the
// selected command and arms the "before" step; returning to idle records the "after" step and
// clears the bookkeeping. FMehrSpurModus is assigned near the end because the steps before it
// still need the mode being left, for instance for the caption of the undo step.
void TBaseCustomMehrSpurControl::SetMehrSpurModus(TMehrSpurmodus Value) {
    if (Value == FMehrSpurModus)
        return;
    TCommandListmanager* m = CommandListManager();
    TCommandListProject* projekt = m ? m->MehrSpurProjekt() : nullptr;
    // The range test relies on the enum order: the fade-area scaling modes must stay contiguous
    // between these two values, or leaving one of them would not reset the scaler.
    if (m && (FMehrSpurModus == msmScaleCommand ||
              (FMehrSpurModus >= msmQuovantaObjectLoadObject_Scale_FadeInArea_Start &&
               FMehrSpurModus <= msmQuovantaObjectLoadObject_Scale_FadeoutArea_End)))
        m->Scaler_Reset();
    // A pending "before" step does not survive a mode change. It is armed again further down only
    // when idle is left with a selected command for a mode that edits commands.
    FUndoMerkenAtCalcActualCommandMehrSpurModus = false;
    if (FMehrSpurModus != msmIdle && Value == msmIdle) {
        // An operation is recorded only if a command is still selected and one was remembered at
        // its start. Setting FUndoMerkerSelectedCommand to null during an operation therefore
        // suppresses this step, which the mouse code uses for deselecting clicks.
        if (m && m->SelectedCommand() && FUndoMerkerSelectedCommand && !IsTrackOwnMode(FMehrSpurModus)) {
            FUndoMerkenAtCalcActualCommandMehrSpurModus_IsBefore = false;
            // The project length is brought up to date before the state is recorded. The flags
            // false, true mark the state after the change; the step taken at the first move of a
            // drag passes them the other way round.
            if (MerkeUndoVersion && projekt) {
                projekt->CheckProjectLength(false);
                projekt->UndoManager_Merken(MehrSpurmodusCaption(FMehrSpurModus), false, true, false);
            }
        }
        // Cleared on every return to idle, whether or not a step was recorded, so that the next
        // operation starts without leftovers.
        FUndoMerkerSelectedCommand = nullptr;
        UndoMerkerNextIdleMerkenIn = 0;
        MerkeUndoVersion = false;
        if (TGlobalMediaManager* gmm = GlobalMediaManager())
            gmm->SetIsMacroLoading(false);
    }
    // Value cannot be idle here, since an unchanged mode has already returned. The "before" step
    // is only armed at this point; ActualCommandMehrSpurModusVerarbeitung records it once the
    // mouse has really moved.
    if (FMehrSpurModus == msmIdle && m && m->SelectedCommand()) {
        m->UpdateLists(false, false);
        FUndoMerkerSelectedCommand = m->SelectedCommand();
        if (!IsTrackOwnMode(Value)) {
            MerkeUndoVersion = true;
            FUndoMerkenAtCalcActualCommandMehrSpurModus = true;
            FUndoMerkenAtCalcActualCommandMehrSpurModus_IsBefore = true;
        }
    }
    FMehrSpurModus = Value;
    // Arms the one-time freeze that the first locator change of the drag uses up.
    if (Value == msmMoveLocator)
        MoveLocatorCheckForFreezeScreen = true;
}

// ---------------------------------------------------------------------------
// The track's side

TMehrSpurmodus TCustomSpurControl::GetMehrSpurModus() const {
    // With a timeline, all its tracks share the one mode kept there; a track without a timeline
    // falls back to the mode of its own view.
    return FBaseMSControl ? FBaseMSControl->MehrSpurModus() : TSpurControlView::GetMehrSpurModus();
}

void TCustomSpurControl::SetMehrSpurModus(TMehrSpurmodus Value) {
    if (!FBaseMSControl) {
        TSpurControlView::SetMehrSpurModus(Value);
        return;
    }
    if (Value == FBaseMSControl->MehrSpurModus())
        return;
    // This has to come before the call below, because the timeline reads MerkeUndoVersion while it
    // changes to idle.
    if (Value == msmIdle && !MausMoved && FBaseMSControl->MerkeUndoVersion)
        FBaseMSControl->MerkeUndoVersion = false; // a click records nothing
    FBaseMSControl->SetMehrSpurModus(Value);
    if (Value == msmIdle) {
        // The grab offsets belong to one operation and must not carry over into the next.
        MausToCommandXOffset = 0;
        MausToCommandYOffset = 0;
    }
}

void TCustomSpurControl::SetDefaultCursor(int32_t Cursor) {
    // The call is skipped when the same cursor is already shown. A bitmap cursor is set again each
    // time, and so is the value 0.
    if (Cursor == FDefaultCursor && cursor().shape() != Qt::BitmapCursor && Cursor != 0)
        return;
    FDefaultCursor = Cursor;
    setCursor(ProgramCursor(Cursor));
}

void TCustomSpurControl::SpurBearbeitungsModusChanged() {
    if (!FBaseMSControl)
        return;
    // The comparison below depends on the enum order: modes after SBM_PasteClipboard get crNo
    // instead of the cursor from the table.
    const TSBMModus mode = FBaseMSControl->SpurBearbeitungsModus();
    // The base track shows the table's cursor for the general modes only.
    SetDefaultCursor(mode <= SBM_PasteClipboard ? SBMDescription(mode).Cursor : crNo);
}

// Gate for the mouse messages. WndProcRekursion drops a message that arrives while this track is
// still handling another one, for example from a nested event loop. The check of FBaseMSControl
// lets the handlers use the timeline pointer without testing it again.
bool TCustomSpurControl::MausMessageAllowed() const {
    return !WndProcRekursion && FBaseMSControl && !ShowModelServices().MainWindowClosing() && !IsBusy();
}

// Decides what the mouse would do at MausPos, in the order command, paste, rectangle, area edges,
// locator. It serves hovering as well as pressing: while hovering, the track's own modes are
// returned and shown by the cursor without being started, and with a fitting button down the
// shared mode is set too. In SBM_Locked only the locator is offered.
TMehrSpurmodus TCustomSpurControl::CalcNextMehrSpurModus() {
    TBaseCustomMehrSpurControl* tl = FBaseMSControl;
    TCommandListmanager* m = CommandListManager();
    if (!tl || (m && m->DragDropProcessing()) || !CommandsMayBeAccessed())
        return msmIdle;
    TMehrSpurControlHost& host = MehrSpurControlHost();
    const TSBMModus sbm = tl->SpurBearbeitungsModus();
    const bool leftDown = (MausKeys & mkLeft) != 0;
    const bool rightDown = (MausKeys & mkRight) != 0;
    TMehrSpurmodus result = msmIdle;

    // The command under the mouse offers its modes first.
    if (m && UsedCommandListCount() > 0 && (sbm == SBM_Normal || sbm == SBM_StretchSelectedCommands)) {
        TCustomCommand* c = nullptr;
        {
            // The guard lives only for the search and is released before
            // CalcActualCommandMehrSpurModus takes its own. If access is refused, c stays null and
            // the search goes on with the modes of the track.
            TCommandListAccessGuard access(m, false);
            if (access.Granted())
                for (int32_t i = 0; i < UsedCommandListCount() && !c; ++i)
                    c = FindCommandAtPos(UsedCommandList(i, FAddress), MausPos, 3);
        }
        if (c) {
            // The command found has to become the actual one first, because
            // CalcActualCommandMehrSpurModus looks at the actual command and takes no parameter.
            if (m->ActualCommand() != c)
                m->SetActualCommand(c);
            result = CalcActualCommandMehrSpurModus();
            if (result != msmIdle)
                return result;
        }
    }

    // Paste.
    if (sbm == SBM_PasteClipboard && !host.CommandEditor_IsOpen() && leftDown && !(MausKeysOld & mkLeft)) {
        // Reached only on the message in which the left button goes down, since MausKeysOld must
        // not have it yet. Holding the button therefore does not paste again with each message.
        int64_t dest = PixelToPosition(MausPos.x(), true);
        if (host.GridChecked())
            dest = tl->GridPosition(dest);
        TGlobalMehrspurProjektDateiManager* files = GlobalMehrspurProjektDateiManager();
        auto* projekt = dynamic_cast<TMehrSpurProjekt*>(m ? m->MehrSpurProjekt() : nullptr);
        if (files && projekt)
            files->PasteCommandsFromClipboard(projekt, dest, FAddress, this);
        // Holding Ctrl keeps the paste mode, so that further clicks paste again; otherwise one
        // paste returns to normal editing.
        if (!(MausKeys & mkCtrl))
            tl->SetSpurBearbeitungsModus(SBM_Normal);
        // The operation goes on as a move while the button is held, so the paste and the following
        // drag form one mouse action.
        tl->SetMehrSpurModus(msmMoveCommand);
        SetDefaultCursor(crSpurMoveCommand);
        // Set explicitly, because the press has cleared it and the mode change sets it only when a
        // command is selected.
        tl->MerkeUndoVersion = true;
        return msmMoveCommand;
    }
    // Rectangle.
    if (((sbm == SBM_Normal &&
          (MausKeys & (mkLeft | mkRight | mkShift | mkCtrl | mkMiddle)) == (mkLeft | mkCtrl)) ||
         (sbm == SBM_SelectRect && leftDown)) &&
        !host.CommandEditor_IsOpen()) {
        // In normal mode the chord must be exactly left plus Ctrl, while the rectangle tool
        // accepts any chord with the left button. The test comes before that of the area, which
        // knows left plus Ctrl as well: with the command editor open this block is skipped and the
        // same chord marks an area instead.
        SetDefaultCursor(110);
        SetMehrSpurModus(msmRectangleSelect);
        tl->MerkeUndoVersion = false;
        // The rectangle is kept in coordinates of the multitrack panel and not of this track. It
        // starts with both corners on the pressed point, and the drag then moves only the bottom
        // right one.
        const QPoint p = tl->MapToMultitrackPanel(this, MausPos);
        tl->SelectRect = QRect(p, p);
        tl->SelectPositionLeft = tl->SelectPositionRight = PixelToPosition(MausPos.x(), true);
        tl->PaintSelectRect(1);
        return msmRectangleSelect;
    }
    // Area edges.
    if (sbm == SBM_Normal || sbm == SBM_MarkArea || sbm == SBM_StretchSelectedCommands) {
        const int64_t areaStart = tl->AreaStart();
        const int64_t areaStop = tl->AreaStop();
        // Equal edges mean that there is no area, so there is nothing to grab.
        if (areaStart != areaStop) {
            const int32_t startPx = PositionToPixel(areaStart, true);
            const int32_t stopPx = PositionToPixel(areaStop, true);
            // Hovering shows just the cursor and the mode. With a button down the operation
            // starts, and the mouse is put exactly on the edge, so that the drag begins without an
            // offset between the two.
            auto grab = [&](int32_t Px, TMehrSpurmodus Mode) {
                SetDefaultCursor(crSizeWE);
                result = Mode;
                if (leftDown || rightDown) {
                    SetMehrSpurModus(Mode);
                    tl->MerkeUndoVersion = false;
                    SetMausPos(QPoint(Px, MausPos.y()), true);
                }
            };
            // An edge reacts up to two pixels to each side: with startPx = 100 the positions 98 to
            // 102 hit it. When both edges are that close, the start wins because it is tested
            // first.
            if (std::abs(MausPos.x() - startPx) < 3)
                grab(startPx, msmMoveAreaStart);
            else if (std::abs(MausPos.x() - stopPx) < 3)
                grab(stopPx, msmMoveAreaStop);
        }
        // A new area is started only if no edge was grabbed. That keeps Shift on an edge free for
        // moving the whole area, while Shift plus left elsewhere begins a new one.
        const uint32_t keys = MausKeys & (mkLeft | mkRight | mkShift | mkCtrl | mkMiddle);
        if (result == msmIdle && (keys == (mkLeft | mkCtrl) || keys == (mkLeft | mkShift) ||
                                  (keys == mkLeft && sbm == SBM_MarkArea))) {
            // Marking an area is good for one use; the tool is given back as soon as the area
            // begins.
            if (sbm == SBM_MarkArea)
                tl->SetSpurBearbeitungsModus(SBM_Normal);
            SetDefaultCursor(crSizeWE);
            SetMehrSpurModus(msmMoveAreaStop);
            tl->MerkeUndoVersion = false;
            const int64_t p = PixelToPosition(MausPos.x(), true);
            // Both edges start at the same position and the mouse holds the stop edge. Dragging to
            // the left is fine too, because MehrSpurModusVerarbeitung swaps the edges when they
            // cross.
            tl->SetAreaStart(p);
            tl->SetAreaStop(p);
            result = msmMoveAreaStop;
        }
    }
    // Locator.
    if (result == msmIdle && (sbm == SBM_Locked || sbm == SBM_Normal)) {
        // The left button alone starts moving the locator wherever nothing above has claimed the
        // press. The distance test below matters for hovering, where no mode has been set.
        if (leftDown && !rightDown)
            SetMehrSpurModus(msmMoveLocator);
        if (std::abs(MausPos.x() - PositionToPixel(tl->Locator(), true)) < 3 ||
            tl->MehrSpurModus() == msmMoveLocator) {
            SetDefaultCursor(crSizeWE);
            tl->MerkeUndoVersion = false;
            result = msmMoveLocator;
        }
    }
    // Commands still marked as in progress are dropped when nothing is offered and the left button
    // is physically up; during a press they have to stay.
    if (result == msmIdle && m && CommandsMayBeAccessed() && !KeyReadsDown(LeftMouseButtonKey()) &&
        m->CommandsInProgressCount() > 0)
        m->ClearCommandsInProgress(nullptr);
    // Nothing is offered, so a cursor left over from an earlier offer is replaced by that of the
    // editing mode.
    if (result == msmIdle)
        SpurBearbeitungsModusChanged();
    return result;
}

// Carries out the modes of the timeline itself. True means that the mode belongs here, even if
// nothing had to change; false passes it on to the actual command in ProcessMehrSpurModus.
bool TCustomSpurControl::MehrSpurModusVerarbeitung() {
    TBaseCustomMehrSpurControl* tl = FBaseMSControl;
    if (!tl || MehrSpurModusRekursion)
        return false;
    MehrSpurModusRekursion = true;
    // The destructor clears the flag on every way out, including the early returns and an
    // exception. Otherwise the flag would stay set and block all later processing.
    struct Clear {
        bool& F;
        ~Clear() { F = false; }
    } clear{MehrSpurModusRekursion};
    TCommandListmanager* m = CommandListManager();
    TMehrSpurControlHost& host = MehrSpurControlHost();
    const float upp = SamplesPerPixel();
    const bool xChanged = MausPos.x() != MausPosOld.x();
    const int64_t mouse = PixelToPosition(MausPos.x(), true);
    // Snaps the mouse position with the previous position as reference and no command of its own.
    // Without a command list the plain mouse position is used.
    auto snap = [&](int64_t Old) {
        return m ? m->SnapPos(nullptr, mouse, Old, upp, false, false, 8) : mouse;
    };
    switch (tl->MehrSpurModus()) {
    case msmMoveLocator: {
        if ((MausKeys & mkRight) && !(MausKeysOld & mkRight) && tl->OnMausChangeLocatorAndClickRight)
            tl->OnMausChangeLocatorAndClickRight(this);
        // The press itself puts the locator under the mouse, also where the
        // mouse already rested (no move before it); playback pauses only
        // once the mouse moves.
        const bool pressed = (MausKeys & mkLeft) && !(MausKeysOld & mkLeft);
        if (xChanged || pressed) {
            if (host.IsPlaying()) {
                // While playing, the press and moves within 200 ms of it count as handled but
                // change nothing. A move 150 ms after the press is swallowed; one at 250 ms pauses
                // playback and takes the locator along.
                if (!MausMoved || tl->Now() - DontProcessMouseMoveMessagesUntilTimeMS <= 200)
                    return true;
                host.PausePlayback();
            }
            // The first move of the drag freezes the output when the
            // scene manager is set to.
            if (tl->MoveLocatorCheckForFreezeScreen) {
                // Cleared before the call, so the freeze is requested once per drag and not with
                // every move.
                tl->MoveLocatorCheckForFreezeScreen = false;
                if (TGlobalMediaManager* gmm = GlobalMediaManager())
                    if (TMediaQuovantaManager* scene = gmm->QuovantaManager())
                        scene->BeginGlobalFreezeScreenForLocatorMove();
            }
            const int64_t p = snap(tl->Locator());
            // With a media manager the new position is handed to it as the play position; only
            // without one is the locator of the range set directly.
            if (TGlobalMediaManager* gmm = GlobalMediaManager())
                gmm->SetPlayPosition(p);
            else
                tl->Range().SetLocator(p);
            if (m)
                m->SetActualCommand(nullptr);
        }
        return true;
    }
    case msmMoveAreaStart:
    case msmMoveAreaStop: {
        // Vertical movement has no meaning for an area edge.
        if (!xChanged)
            return true;
        const bool start = tl->MehrSpurModus() == msmMoveAreaStart;
        // Snapping comes first and the grid second, so with the grid on the edge ends up on a grid
        // position even if it had snapped elsewhere.
        int64_t p = snap(start ? tl->AreaStart() : tl->AreaStop());
        if (host.GridChecked())
            p = tl->GridPosition(p);
        const int64_t areaStart = tl->AreaStart();
        const int64_t areaStop = tl->AreaStop();
        // The length is taken before an edge changes, because Shift keeps it. For an area from
        // 1000 to 3000, dragging the start to 1500 with Shift sets the stop to 1500 + 2000 = 3500.
        const int64_t length = areaStop - areaStart;
        const bool shift = (MausKeys & mkShift) != 0;
        if (start) {
            // When the start is dragged past the stop, the edges change roles so that start never
            // exceeds stop. For 1000 to 3000 and p = 3500 the area becomes 3000 to 3500, and the
            // mode turns to the stop edge, which is the one now under the mouse.
            if (p > areaStop) {
                tl->SetAreaStart(areaStop);
                tl->SetAreaStop(p);
                tl->SetMehrSpurModus(msmMoveAreaStop);
            } else {
                tl->SetAreaStart(p);
                if (shift)
                    tl->SetAreaStop(p + length);
            }
        } else {
            // The mirrored case: for an area from 1000 to 3000 and p = 400 the area becomes 400 to
            // 1000, and the drag goes on with the start edge.
            if (p < areaStart) {
                tl->SetAreaStop(areaStart);
                tl->SetAreaStart(p);
                tl->SetMehrSpurModus(msmMoveAreaStart);
            } else {
                tl->SetAreaStop(p);
                if (shift)
                    tl->SetAreaStart(p - length);
            }
        }
        return true;
    }
    case msmRectangleSelect:
        // Only the dragged corner moves. MapToMultitrackPanel keeps it in the same coordinates as
        // the fixed corner, also when the mouse has left this track.
        tl->SelectRect.setBottomRight(tl->MapToMultitrackPanel(this, MausPos));
        tl->SelectPositionRight = mouse;
        tl->PaintSelectRect(1);
        return true;
    default:
        return false;
    }
}

// Lets the actual command carry out the current mode and does the bookkeeping around it. Returns
// false without an actual command, otherwise what the command reports.
bool TCustomSpurControl::ActualCommandMehrSpurModusVerarbeitung() {
    TCommandListmanager* m = CommandListManager();
    TCustomCommand* c = m ? m->ActualCommand() : nullptr;
    if (!c)
        return false;
    TBaseCustomMehrSpurControl* tl = FBaseMSControl;
    // The step before the change is recorded when the drag first moves, so
    // that a click without a move records nothing.
    if (tl && MausMoved && !IsTrackOwnMode(tl->MehrSpurModus()) && tl->MerkeUndoVersion &&
        tl->FUndoMerkenAtCalcActualCommandMehrSpurModus) {
        // The flag is cleared before recording, so one operation gets one such step however many
        // moves follow.
        tl->FUndoMerkenAtCalcActualCommandMehrSpurModus = false;
        const bool before = tl->FUndoMerkenAtCalcActualCommandMehrSpurModus_IsBefore;
        if (TCommandListProject* p = m->MehrSpurProjekt())
            p->UndoManager_Merken(MehrSpurmodusCaption(tl->MehrSpurModus()), before, !before, false);
        if (!before)
            tl->FUndoMerkerSelectedCommand = nullptr;
        tl->FUndoMerkenAtCalcActualCommandMehrSpurModus_IsBefore = false;
    }
    // The address is remembered because the command may put itself on another track while it
    // handles the move. If it did, the track under the mouse becomes the actual one, provided the
    // timeline finds one.
    const int32_t address = c->Address();
    LastMausX = MausPosOld.x();
    const bool result = c->CommandMehrSpurModusVerarbeitung(this);
    if (tl && c->Address() != address) {
        TCustomSpurControl* under = nullptr;
        if (tl->FindTrackAtMouse(under))
            tl->SetActualSpurControl(under);
    }
    return result;
}

// Runs one step of the current operation for a press or a move. The timeline's own modes have the
// first say and the command gets its turn only if they decline. An exception is logged and counts
// as not handled, so it does not leave the event handler.
bool TCustomSpurControl::ProcessMehrSpurModus() {
    if (ProcessVerarbeitung_Rekursion)
        return false;
    ProcessVerarbeitung_Rekursion = true;
    struct Clear {
        bool& F;
        ~Clear() { F = false; }
    } clear{ProcessVerarbeitung_Rekursion};
    TCommandListmanager* m = CommandListManager();
    bool result = false;
    try {
        if (m) {
            TCommandListAccessGuard access(m, false);
            // Without access to the command list nothing is touched, and this step of the drag is
            // left out.
            if (!access.Granted())
                return false;
            result = MehrSpurModusVerarbeitung() || ActualCommandMehrSpurModusVerarbeitung();
        } else {
            result = MehrSpurModusVerarbeitung();
        }
    } catch (const std::exception& e) {
        LogMouseException("TCustomSpurControl.ProcessMehrSpurModus", e);
    }
    // A step that was handled protects the mode for another 100 ms; until then MouseMoveMessage
    // will not drop it just because the buttons read as up.
    if (result && FBaseMSControl)
        NextPossibleModeResetTime = FBaseMSControl->Now() + 100;
    return result;
}

// Asks the actual command which mode it offers at the mouse. Idle is the answer if access is
// refused, if there is no actual command, or if it lies on another track or not under the mouse.
TMehrSpurmodus TCustomSpurControl::CalcActualCommandMehrSpurModus() {
    TCommandListmanager* m = CommandListManager();
    if (!m)
        return msmIdle;
    TCommandListAccessGuard access(m, false);
    if (!access.Granted())
        return msmIdle;
    TMehrSpurmodus mode = msmIdle;
    if (TCustomCommand* c = m->ActualCommand()) {
        // A command that is no longer under the mouse loses its role as actual command only while
        // both buttons are up. During a press it stays, so a fast drag cannot lose it.
        if (c->Address() == FAddress && c->IsPosInCommand(this, MausPos, nullptr, true))
            mode = c->CalcCommandMehrSpurModus(this, ScanAllModi);
        else if (!KeyReadsDown(LeftMouseButtonKey()) && !KeyReadsDown(RightMouseButtonKey()))
            m->SetActualCommand(nullptr);
    }
    return mode;
}

// Turns the mouse position into a change for BasePos. The first call after a press only stores the
// distance between mouse and anchor and returns true with DeltaX 0. With the mouse at 1050 and the
// anchor at 1000 that distance is 50; at 1200 the raw change is 1200 - 50 - 1000 = 150. Once the
// caller has moved the base to 1150, the same mouse position gives 0.
bool TCustomSpurControl::CalcDeltaX(TCustomCommand* ACommand, int64_t BasePos, int64_t& DeltaX,
                                    int64_t NewBasePos, bool SnapExcludeSelected,
                                    bool SnapExcludeCommandsInProgress) {
    DeltaX = 0;
    bool result = false;
    const int64_t mouse = PixelToPosition(MausPos.x(), true);
    // -1 stands for "no separate anchor"; BasePos is then used itself.
    const int64_t anchor = NewBasePos == -1 ? BasePos : NewBasePos;
    // Acts on every return and reads the final values through its references. The reference pixel
    // moves on only when a change was accepted, so in fine mode small moves add up until they pass
    // the threshold instead of being lost one by one.
    struct Remember {
        TCustomSpurControl& T;
        bool& Result;
        int64_t& Delta;
        int64_t Mouse;
        ~Remember() {
            if (Result || Delta != 0) {
                Result = true;
                T.CalcDeltaX_OldPixel = T.MausPos.x();
                T.CalcDeltaX_OldMausX_Position = Mouse;
            }
        }
    } remember{*this, result, DeltaX, mouse};
    // MouseButtonMessage stores INT64_MAX on each left or right press, which asks for a new anchor
    // here.
    if (CalcDeltaX_MausToAnkerOffset == INT64_MAX) {
        CalcDeltaX_MausToAnkerOffset = mouse - anchor;
        result = true;
        return result;
    }
    if (!ACommand || MausPos.x() == MausPosOld.x())
        return result;
    TBaseCustomMehrSpurControl* tl = FBaseMSControl;
    TMehrSpurControlHost& host = MehrSpurControlHost();
    TShowModelServices& services = ShowModelServices();
    TCommandListmanager* m = CommandListManager();
    const bool grid = host.GridChecked() && tl;
    const int64_t raw = mouse - CalcDeltaX_MausToAnkerOffset - anchor;
    DeltaX = raw;
    if (raw != 0) {
        if (services.XFineModeChecked()) {
            // Fine mode makes single steps: the mouse has to be more than 3 pixels away from the
            // last accepted pixel before another step is considered.
            if (std::abs(MausPos.x() - CalcDeltaX_OldPixel) <= 3) {
                DeltaX = 0;
            } else {
                TGlobalMediaManager* gmm = GlobalMediaManager();
                const double fine = gmm ? gmm->GetXFine_Length() : 1.0;
                const int64_t raster = ACommand->RasterWert();
                // The step is at least one raster unit. The factor 1.1 makes it a little longer
                // than the fine length, so that the rounding below lands on a new position and not
                // on the old one.
                int64_t s = std::max<int64_t>(RoundEvenClamped(fine * 1.1), raster);
                if (grid) {
                    // A coarser grid takes over the step size, since a shorter step could round
                    // back to the same grid position.
                    const int64_t g = RoundEvenClamped(tl->Grid_Length() * 1.1);
                    if (g > s)
                        s = std::max<int64_t>(g, raster);
                }
                if (MausPos.x() < CalcDeltaX_OldPixel)
                    s = -s;
                if (grid) {
                    DeltaX = ACommand->RasterPosition(tl->GridPosition(BasePos + s)) - BasePos;
                } else {
                    // Adds a third towards the right for either direction, to balance the
                    // truncation below. With fine = 100 and BasePos = 1000, moving right gives 110
                    // + 36 = 146, so 1146 is cut to 1100; moving left gives -110 + 36 = -74, so
                    // 926 is cut to 900. Before rastering, each is one full step of 100.
                    s += std::abs(s / 3);
                    // Prevents a division by zero when the fine length is zero or negative.
                    const double f = fine > 0 ? fine : 1.0;
                    DeltaX =
                        ACommand->RasterPosition(RoundEvenClamped(std::trunc(double(BasePos + s) / f) * f)) -
                        BasePos;
                }
                // The step waits until the mouse has gone further than the step itself. For a step
                // of 100 a raw change of 100 is still too little and 101 is enough; otherwise the
                // command would run ahead of the mouse.
                if (std::llabs(raw) <= std::llabs(DeltaX))
                    DeltaX = 0;
            }
        } else {
            // Snapping works on the wished absolute position, and the result is turned back into a
            // difference from BasePos.
            if (services.SnapModeChecked() && m)
                DeltaX = ACommand->RasterPosition(m->SnapPos(ACommand, BasePos + raw, BasePos,
                                                             SamplesPerPixel(), SnapExcludeSelected,
                                                             SnapExcludeCommandsInProgress, 8)) -
                         BasePos;
            else
                DeltaX = ACommand->RasterPosition(BasePos + raw) - BasePos;
            // The grid is applied to the position already snapped and so has the last word when
            // both are on. RasterPosition runs once more, because a grid position need not lie on
            // the command's raster.
            if (grid)
                DeltaX = ACommand->RasterPosition(tl->GridPosition(BasePos + DeltaX)) - BasePos;
        }
        // Never against the direction of the mouse.
        if ((DeltaX < 0 && MausPos.x() > MausPosOld.x()) || (DeltaX > 0 && MausPos.x() < MausPosOld.x()))
            DeltaX = 0;
    }
    return result || DeltaX != 0;
}

// Sets the mouse position without producing a movement: the current, previous and remembered
// positions all become the same point. CalcDeltaX then sees no horizontal change until the next
// real move.
void TCustomSpurControl::SetMausPos(QPoint APos, bool MoveMouse) {
    TCommandListmanager* m = CommandListManager();
    QPoint p = MausPos;
    if (MoveMouse && !(m && m->DragDropProcessing())) {
        // Moving the cursor can cost the grabbing widget its grab. It is taken back, so that the
        // drag keeps receiving its messages.
        QWidget* grabber = QWidget::mouseGrabber();
        QCursor::setPos(mapToGlobal(APos));
        if (grabber && grabber != QWidget::mouseGrabber())
            grabber->grabMouse();
        p = APos;
    }
    // Offscreen platforms keep no cursor: the point given stands for it.
    const QPoint real = mapFromGlobal(QCursor::pos());
    if (MoveMouse && real == APos)
        p = real;
    MausPos = p;
    MausPosOld = p;
    CalcDeltaX_OldPixel = p.x();
    CalcDeltaX_OldMausX_Position = PixelToPosition(p.x(), true);
}

void TCustomSpurControl::SetMausPosXToBasePos(int64_t BasePos, bool MoveMouse) {
    // Only the horizontal position follows BasePos; the mouse keeps its height within the track.
    SetMausPos(QPoint(PositionToPixel(BasePos, false), MausPos.y()), MoveMouse);
}

// ---------------------------------------------------------------------------
// Messages

void TCustomSpurControl::ReleaseStep(bool ModeReset, bool Release) {
    // Ends the operation once no left or right button is down. Release finishes the shared mode,
    // ModeReset may also give back the editing tool. The move handler passes only Release, the
    // button handler passes both.
    TBaseCustomMehrSpurControl* tl = FBaseMSControl;
    if (!tl)
        return;
    TCommandListmanager* m = CommandListManager();
    const int64_t now = tl->Now();
    tl->SetActualSpurControl(nullptr);
    TCustomCommand* actual = m ? m->ActualCommand() : nullptr;
    // Read before the mode is reset, since the tests below ask for the operation that is ending.
    const TMehrSpurmodus mode = tl->MehrSpurModus();
    if (CanDeselectActualCommandByLeftClick && !(MausKeysOld & mkRight) && !MausMoved && actual &&
        actual->Selected() && (mode == msmIdle || mode == msmMoveCommand) &&
        now - DontProcessMouseMoveMessagesUntilTimeMS > 200 && now - TimeUntileLMBUPDeselects < 200)
        actual->SetSelected(false);
    if (Release && mode != msmIdle) {
        try {
            if (mode == msmRectangleSelect) {
                // A rectangle only selects and edits nothing, so the remembered command is dropped
                // before the mode returns to idle.
                tl->FUndoMerkerSelectedCommand = nullptr;
                tl->SelectCommandsInSelectRect();
            } else if (mode == msmMoveLocator && tl->StartPlaybackAfterReleasingLMB) {
                // Cleared before playback starts, so one request starts it once. The time stored
                // below then keeps mouse moves from acting on a mode for the next 200 ms.
                tl->StartPlaybackAfterReleasingLMB = false;
                MehrSpurControlHost().StartPlayback();
                DontProcessMouseMoveMessagesUntilTimeMS = now;
            }
        } catch (const std::exception& e) {
            LogMouseException("TCustomSpurControl.ReleaseStep", e);
        }
        // Stands after the try block, so the operation also ends when its last step has thrown.
        SetMehrSpurModus(msmIdle);
    }
    if (ModeReset && !(MausKeys & mkCtrl)) {
        const TSBMModus sbm = tl->SpurBearbeitungsModus();
        // A tool chosen less than 200 ms ago stays, so that the release of the click which
        // selected it does not switch it off. The tool also stays while Ctrl is held; locked,
        // normal and stretch are lasting modes and are left alone.
        if (now - tl->SpurBearbeitungsModus_LastChangedTime() > 200 && sbm != SBM_Locked &&
            sbm != SBM_Normal && sbm != SBM_StretchSelectedCommands)
            tl->SetSpurBearbeitungsModus(SBM_Normal);
    }
}

// Handles a move in this order: take over position and keys, end an operation whose buttons are
// up, scroll or look for offers when idle, otherwise carry on the operation, and finally update
// hint, header highlight and grab. MausPos and MausKeys must be current before the steps that read
// them.
void TCustomSpurControl::MouseMoveMessage(QPoint Pos, uint32_t Keys) {
    if (!MausMessageAllowed())
        return;
    TBaseCustomMehrSpurControl* tl = FBaseMSControl;
    TCommandListmanager* m = CommandListManager();
    WndProcRekursion = true;
    struct Clear {
        bool& F;
        ~Clear() { F = false; }
    } clear{WndProcRekursion};
    try {
        TCommandListAccessGuard access(m, false);
        if (m && !access.Granted())
            return;
        const int64_t now = tl->Now();
        // Emptied first, so that a text set during processing can be told apart; the standard text
        // below fills the hint only if it is still empty.
        TheHint.clear();
        // The old values are saved before the new ones are stored, because direction tests and
        // press detection compare the two.
        MausPosOld = MausPos;
        MausKeysOld = MausKeys;
        MausPos = Pos;
        MausKeys = Keys;
        MausPosScreenBasedOld = MausPosScreenBased;
        MausPosScreenBased = mapToGlobal(Pos);
        const std::pair<uint32_t, int> keys[] = {{mkLeft, LeftMouseButtonKey()},
                                                 {mkRight, RightMouseButtonKey()},
                                                 {mkMiddle, 4},
                                                 {mkCtrl, 0x11},
                                                 {mkShift, 0x10}};
        // This loop only removes bits. A button that the event still reports but that is no longer
        // physically down is dropped, so a release that never reached the track ends the operation
        // on the next move.
        for (const auto& [bit, key] : keys)
            if (!KeyReadsDown(key))
                MausKeys &= ~bit;
        if (!(MausKeys & (mkLeft | mkRight)))
            ReleaseStep(false, true);
        const bool dragDrop = m && m->DragDropProcessing();
        // Taken after ReleaseStep, so an operation that has just ended already counts as idle in
        // this message.
        const bool wasIdle = tl->MehrSpurModus() == msmIdle;
        if (wasIdle) {
            if (!MausMoved && QWidget::mouseGrabber() == this)
                releaseMouse();
            if (MausKeys & (mkLeft | mkRight | mkMiddle)) {
                tl->SetNextMehrSpurModus(msmIdle);
                if (MausKeys & mkRight) {
                    // Dragging with the right button adds up the distance from one message to the
                    // next: moves of 5 and 3 pixels leave 8 to be scrolled.
                    const QPoint d = MausPosScreenBased - MausPosScreenBasedOld;
                    if (!d.isNull()) {
                        MausMoved = true;
                        if (!dragDrop) {
                            grabMouse();
                            tl->FScrollPixelsInIdleAction += d;
                        }
                    }
                } else {
                    // With the other buttons it is the whole distance from the point of the press,
                    // replaced on each move and not added up. The sign is press minus current, so
                    // moving right gives a negative x.
                    const QPoint d = MausPosScreenBasedDown - MausPosScreenBased;
                    if (!d.isNull()) {
                        MausMoved = true;
                        if (!dragDrop) {
                            grabMouse();
                            tl->FSpeedScrollPixelsInIdleAction = d;
                        }
                    }
                }
            } else {
                // Hovering: the cursor goes back to that of the editing mode first, and
                // CalcNextMehrSpurModus then replaces it if something under the mouse can be
                // grabbed.
                SpurBearbeitungsModusChanged();
                tl->SetNextMehrSpurModus(CalcNextMehrSpurModus());
            }
        }
        // Moves within the first 200 ms after a press do not count, so a slight shake during a
        // click does not turn into a drag.
        if (tl->MehrSpurModus() != msmIdle && now - DontProcessMouseMoveMessagesUntilTimeMS > 200) {
            if (MausPos != MausPosOld) {
                MausMoved = true;
                ProcessMehrSpurModus();
                // Read again, because the processing may have swapped the area edges or ended the
                // operation.
                const TMehrSpurmodus mode = tl->MehrSpurModus();
                if (!dragDrop && mode != msmIdle) {
                    // The time is set only while it is 0, so it is fixed at 200 ms after the first
                    // such move and further moves do not push it back.
                    if ((MausKeys & (mkLeft | mkRight)) && tl->FUndoMerkerSelectedCommand &&
                        !IsTrackOwnMode(mode) && tl->UndoMerkerNextIdleMerkenIn == 0)
                        tl->UndoMerkerNextIdleMerkenIn = now + 200;
                    if (XAutoScrolling)
                        BehaltePositionImFenster(PixelToPosition(MausPos.x(), false), true, false);
                    tl->BehalteMausYImFenster(0, true);
                    if (mode == msmRectangleSelect)
                        tl->PaintSelectRect(1);
                }
            }
            // While an operation runs, the offered mode follows it, which makes the hint below
            // describe the running operation.
            tl->SetNextMehrSpurModus(tl->MehrSpurModus());
        }
        // A second way back to idle: the event and the physical state must both show left and
        // right up, and the time set by a press or a handled step must have passed.
        if (!(Keys & (mkLeft | mkRight)) && !KeyReadsDown(LeftMouseButtonKey()) &&
            !KeyReadsDown(RightMouseButtonKey()) && now >= NextPossibleModeResetTime)
            SetMehrSpurModus(msmIdle);
        if (!wasIdle)
            tl->MerkeUndoVersion = true;
        if (TheHint.isEmpty()) {
            TShowModelServices& services = ShowModelServices();
            const TMehrSpurmodus next = tl->NextMehrSpurModus();
            TCustomCommand* actual = m ? m->ActualCommand() : nullptr;
            if (actual && next != msmIdle && !IsTrackOwnMode(next)) {
                TheHint = actual->GetModeDescription(next, {gmdlFirst, gmdlMiddle, gmdlLast});
                if (!MehrSpurControlHost().IsPlaying()) {
                    // Moving shows the distance of the command's start, changing the length that
                    // of its end. With start 5000, length 2000 and locator 6000 these are -1000
                    // and 1000. During playback the line is left out, as the locator keeps
                    // running.
                    if (next == msmMoveStartZeit || next == msmMoveCommand)
                        TheHint += QStringLiteral("\r\nDist. to Locator: ") +
                                   services.PositionToTimeStr(actual->StartZeit() - tl->Locator());
                    else if (next == msmMoveDauer)
                        TheHint +=
                            QStringLiteral("\r\nDist. to Locator: ") +
                            services.PositionToTimeStr(actual->StartZeit() + actual->Dauer() - tl->Locator());
                }
            } else if (next == msmMoveLocator) {
                TheHint = QStringLiteral("Locator: ") + services.PositionToTimeStr(tl->Locator());
            } else if (next == msmMoveAreaStart || next == msmMoveAreaStop) {
                const bool start = next == msmMoveAreaStart;
                TheHint = (start ? QStringLiteral("Area-Start: ") : QStringLiteral("Area-Stop: ")) +
                          services.PositionToTimeStr(start ? tl->AreaStart() : tl->AreaStop()) +
                          QStringLiteral("\r\nLength: ") +
                          services.PositionToTimeStr(tl->AreaStop() - tl->AreaStart()) +
                          QStringLiteral("\r\n(Hold down SHIFT to move the entire area)");
            } else {
                TheHint = QStringLiteral("Mouse: ") +
                          services.PositionToTimeStr(PixelToPosition(MausPos.x(), true));
            }
        }
        if (!(MausKeys & (mkLeft | mkRight))) {
            // Keeps track of which header is highlighted. The old and the new header are both
            // repainted; update() only schedules the painting, so both are drawn after
            // MausSpurControl has its new value.
            TCustomSpurControl* old = tl->MausSpurControl;
            if (tl->SpurBearbeitungsModus() == SBM_Locked ||
                clFont_InHeaderPanelSubtrackHighlighted == clNone) {
                if (old)
                    tl->RepaintHeaderPanel(old);
                tl->MausSpurControl = nullptr;
            } else if (MausPos.y() != MausPosOld.y() || old != this) {
                if (old && old != this)
                    tl->RepaintHeaderPanel(old);
                tl->MausSpurControl = this;
                tl->RepaintHeaderPanel(this);
            }
        }
        setToolTip(TheHint);
        // The status text comes from the widget that holds the mouse, which need not be this
        // track. A grab left over with no key down and no movement is given back here.
        if (QWidget* grabber = QWidget::mouseGrabber()) {
            if (Keys != 0 || MausMoved)
                MehrSpurControlHost().StatusHint(grabber->toolTip());
            else
                grabber->releaseMouse();
        }
    } catch (const std::exception& e) {
        LogMouseException("TCustomSpurControl.MouseMove", e);
    }
}

// Handles press and release in one place. A press in idle prepares all the state of a new
// operation before asking what it hits. After that the buttons still down decide: none of left and
// right means ReleaseStep, otherwise one processing step. The mode that results decides about
// grab, popup menu or centring.
void TCustomSpurControl::MouseButtonMessage(QPoint Pos, uint32_t Keys, Qt::MouseButton Button, bool Down) {
    if (!MausMessageAllowed())
        return;
    TBaseCustomMehrSpurControl* tl = FBaseMSControl;
    TCommandListmanager* m = CommandListManager();
    WndProcRekursion = true;
    struct Clear {
        bool& F;
        ~Clear() { F = false; }
    } clear{WndProcRekursion};
    try {
        TCommandListAccessGuard access(m, false);
        if (m && !access.Granted())
            return;
        TMehrSpurControlHost& host = MehrSpurControlHost();
        const int64_t now = tl->Now();
        NextPossibleModeResetTime = now + 100;
        tl->SetActualSpurControl(this);
        MausPosOld = MausPos;
        MausKeysOld = MausKeys;
        MausPos = Pos;
        MausKeys = Keys;
        // All three points are set to the press, so the first scroll distance afterwards starts
        // from zero.
        MausPosScreenBased = MausPosScreenBasedOld = MausPosScreenBasedDown = mapToGlobal(Pos);
        tl->FSpeedScrollPixelsInIdleAction = QPoint();
        tl->FSpeedScrollPixelsInIdleActionF = QPointF();
        const std::pair<uint32_t, int> keys[] = {{mkLeft, LeftMouseButtonKey()},
                                                 {mkRight, RightMouseButtonKey()},
                                                 {mkMiddle, 4},
                                                 {mkCtrl, 0x11},
                                                 {mkShift, 0x10}};
        // The opposite of the move handler: here bits are only added, for keys that are physically
        // down but missing in the event.
        for (const auto& [bit, key] : keys)
            if (KeyReadsDown(key))
                MausKeys |= bit;
        host.ClearActiveControl();
        TheHint.clear();
        const bool leftOrRightPress = Down && (Button == Qt::LeftButton || Button == Qt::RightButton);
        if (leftOrRightPress) {
            // Requests a new anchor, so the first CalcDeltaX of this press measures the offset
            // between mouse and command afresh.
            CalcDeltaX_MausToAnkerOffset = INT64_MAX;
            CalcDeltaX_OldPixel = Pos.x();
            CalcDeltaX_OldMausX_Position = PixelToPosition(Pos.x(), true);
        }
        const TSBMModus sbm = tl->SpurBearbeitungsModus();
        TMehrSpurmodus mode = tl->MehrSpurModus();
        TCustomCommand* actual = m ? m->ActualCommand() : nullptr;
        bool skipToCapture = false;
        if (Down && Button == Qt::RightButton && host.IsPlaying() && (MausKeys & mkLeft) &&
            (sbm == SBM_Locked || sbm == SBM_Normal) && (mode == msmIdle || mode == msmMoveLocator)) {
            // A right press while left is held during playback pauses and takes hold of the
            // locator. The processing step is skipped, so the locator does not jump to the mouse
            // with this press but follows from the next move on.
            host.PausePlayback();
            SetMehrSpurModus(msmMoveLocator);
            tl->SetNextMehrSpurModus(msmMoveLocator);
            SetDefaultCursor(crSizeWE);
            skipToCapture = true;
        } else if (!Down && Button == Qt::LeftButton && (MausKeys & mkCtrl) && !MausMoved && actual &&
                   actual->Selected() && actual->IsPosInCommand(this, Pos, nullptr, false) &&
                   now - TimeUntileLMBUPDeselects < 200 && (mode == msmIdle || mode == msmMoveCommand)) {
            // A short Ctrl click, released within 200 ms and without movement, takes a selected
            // command out of the selection. Clearing the keys sends the message through
            // ReleaseStep below and hides Ctrl from its test for giving back the tool.
            MausKeys = 0;
            // Without the remembered command the return to idle records no undo step for a mere
            // deselection.
            if (tl->FUndoMerkerSelectedCommand == actual)
                tl->FUndoMerkerSelectedCommand = nullptr;
            actual->SetSelected(false);
            m->SetActualCommand(nullptr);
        } else if (mode == msmIdle && leftOrRightPress) {
            // Must be set before CalcNextMehrSpurModus, which may make another command the actual
            // one.
            if (m)
                m->MultiSelect = (MausKeys & mkCtrl) != 0;
            MausPosDown = Pos;
            MausMoved = false;
            XAutoScrolling = YAutoScrolling = true;
            tl->MerkeUndoVersion = false;
            tl->PopupSpur = nullptr;
            DontProcessMouseMoveMessagesUntilTimeMS = now;
            // Taken before CalcNextMehrSpurModus, so it tells whether a command was already
            // selected before this click and not because of it.
            CanDeselectActualCommandByLeftClick = actual && actual->Selected() && Button == Qt::LeftButton;
            TimeUntileLMBUPDeselects = now;
            tl->SetNextMehrSpurModus(CalcNextMehrSpurModus());
            DontProcessMouseMoveMessagesUntilTimeMS = now;
        }
        if (!skipToCapture) {
            if (!(MausKeys & (mkLeft | mkRight)))
                ReleaseStep(true, true);
            else
                ProcessMehrSpurModus();
        }
        // Read again, because the release or the processing step may have changed the mode.
        mode = tl->MehrSpurModus();
        if (mode != msmIdle) {
            grabMouse();
        } else if (!Down && Button == Qt::MiddleButton && !MausMoved && !(MausKeys & (mkLeft | mkRight))) {
            TMehrSpurRange& r = tl->Range();
            // A middle click centres the view on the play position: with play position 10000 and a
            // visible range of 4000 the view starts at 8000.
            r.SetPosition(ShowModelServices().PlayPosition() - r.Bereich() / 2);
        } else if (!Down && Button == Qt::RightButton && !(MausKeys & mkLeft) && !MausMoved &&
                   sbm != SBM_Locked) {
            tl->PopupSpur = this;
            // Fetched again, since the steps above may have changed or cleared the actual command.
            actual = m ? m->ActualCommand() : nullptr;
            if (actual && actual->SpurControlClass() && SpurControlClass() &&
                SpurControlClass()->InheritsFrom(actual->SpurControlClass()) &&
                actual->IsPosInCommand(this, Pos, nullptr, false)) {
                // The command's menu appears only if the command suits this kind of track and lies
                // under the mouse. It is selected first, so the menu acts on a selected command;
                // everywhere else the track's own menu is shown, if it has one.
                actual->SetSelected(true);
                host.ShowPopupMenu(QStringLiteral("Command"), this, mapToGlobal(Pos));
            } else {
                if (const QString menu = TrackPopupMenuName(); !menu.isEmpty())
                    host.ShowPopupMenu(menu, this, mapToGlobal(Pos));
            }
        } else {
            MausMoved = false;
        }
        // Only a grab held by this track is released; one held by another widget stays untouched.
        if (mode == msmIdle && QWidget::mouseGrabber() == this)
            releaseMouse();
        setToolTip(TheHint);
    } catch (const std::exception& e) {
        LogMouseException("TCustomSpurControl.MouseButton", e);
    }
}

void TCustomSpurControl::MouseDoubleClickMessage(QPoint Pos, uint32_t Keys, Qt::MouseButton Button) {
    if (Button == Qt::RightButton) {
        // Qt sends a double click event in place of the second press. Passing it on as a press
        // makes two quick right clicks work like two single ones.
        MouseButtonMessage(Pos, Keys, Button, true);
        return;
    }
    if (Button != Qt::LeftButton || !MausMessageAllowed())
        return;
    TCommandListmanager* m = CommandListManager();
    if (!m)
        return;
    // The first press of the double click has already settled the actual command. If there is one,
    // it is selected and opened in the editor; on an empty place everything is deselected, except
    // in locked mode.
    if (TCustomCommand* c = m->ActualCommand()) {
        c->SetSelected(true);
        MehrSpurControlHost().OpenCommandEditor(c);
    } else if (FBaseMSControl->SpurBearbeitungsModus() != SBM_Locked) {
        m->UnSelectAll();
    }
}

void TCustomSpurControl::mouseMoveEvent(QMouseEvent* Event) {
    MouseMoveMessage(Event->position().toPoint(), MouseKeysOf(Event));
}

void TCustomSpurControl::mousePressEvent(QMouseEvent* Event) {
    MouseButtonMessage(Event->position().toPoint(), MouseKeysOf(Event), Event->button(), true);
}

void TCustomSpurControl::mouseReleaseEvent(QMouseEvent* Event) {
    // The released button is passed separately, because the key bits of a release no longer
    // contain it.
    MouseButtonMessage(Event->position().toPoint(), MouseKeysOf(Event), Event->button(), false);
}

void TCustomSpurControl::mouseDoubleClickEvent(QMouseEvent* Event) {
    MouseDoubleClickMessage(Event->position().toPoint(), MouseKeysOf(Event), Event->button());
}

} // namespace marlith
