// The commands' side of the mouse on the timeline: the pixel hit tests, the
// edit mode the mouse over a command means (move, drag an edge, scale), the
// moves of a running mode and the hint text of a mode.

#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"

#include <exception>

namespace marlith {

namespace {

// A scan with no mode running hit-tests the mouse against a command, picks a move, edge or scale
// mode and, when a button starts one, stores that mode on the track control. Later mouse moves
// read the mode back from the control, turn the mouse distance into DeltaX and DeltaY, and change
// either this command or the whole selection. Scaling keeps its area and action in the command
// list manager, so starting, running and describing a scale all work on the same data. Exceptions
// in the scan, the running mode, the hint text and the marker painting end in the log and do not
// reach the caller.
QString MouseModesExceptionText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// Modes whose hint shows a position block and, while the scaler is active, its factor and areas. A
// plain move counts as one of them. The inner switch in GetModeDescription relies on this set: a
// mode added here without its own case there gets the text of the fade-out end.
bool MouseModesIsScaleDescriptionMode(TMehrSpurmodus Mode) {
    return Mode == msmMoveCommand || Mode == msmScaleCommand ||
           Mode == msmQuovantaObjectLoadObject_Scale_FadeInArea_Start ||
           Mode == msmQuovantaObjectLoadObject_Scale_FadeInArea_End ||
           Mode == msmQuovantaObjectLoadObject_Scale_FadeoutArea_Start ||
           Mode == msmQuovantaObjectLoadObject_Scale_FadeoutArea_End;
}

} // namespace

// ---------------------------------------------------------------------------
// Hit tests

bool TCustomCommand::IsXInCommand(TSpurControlView* SpurControl, int32_t X, int32_t& MinPos,
                                  int32_t& MaxPos) {
    // MinPos and MaxPos stay untouched when the manager, the control or the access is refused, so
    // callers may use them only after a true result.
    TCommandListmanager* m = FParentCommandListManager;
    if (!m || !SpurControl)
        return false;
    TCommandListAccessGuard access(m, false);
    if (!access.Granted())
        return false;
    // One pixel of slack on each side keeps even a very short command hittable. A command drawn
    // from pixel 100 to 200 answers from 99 to 201.
    MinPos = SpurControl->PositionToPixel(GetMinPosition(), true) - 1;
    MaxPos = SpurControl->PositionToPixel(GetMaxPosition(), true) + 1;
    TCustomCommand* selected = m->SelectedCommand();
    if (selected == this) {
        // The selected command is easier to grab.
        MaxPos += 6;
        // Together with the slack above, a selected command at pixels 100 to 200 answers from 91
        // to 207. The neighbours do not clip it, so its edges stay reachable where another command
        // touches them.
        MinPos -= 8;
    } else {
        // An unselected command gives way to its neighbours. Without crossfade the limit is the
        // neighbour's near edge: if the previous command ends at pixel 100, MinPos rises from 99
        // to 100. With crossfade it is the neighbour's far edge, so the overlapping part still
        // belongs to this command. A selected neighbour is left out here, and its wider range may
        // overlap this one.
        if (TCustomCommand* prev = CommandAtRelativePos(-1, false); prev && prev != selected) {
            const int32_t px = SpurControl->PositionToPixel(
                CanCrossfade() ? prev->GetMinPosition() : prev->GetMaxPosition(), true);
            if (px > MinPos)
                MinPos = px;
        }
        if (TCustomCommand* next = CommandAtRelativePos(1, false); next && next != selected) {
            const int32_t px = SpurControl->PositionToPixel(
                CanCrossfade() ? next->GetMaxPosition() : next->GetMinPosition(), true);
            if (px < MaxPos)
                MaxPos = px;
        }
    }
    // Clipping from both sides can turn the range inside out. It then collapses to one pixel: 120
    // to 110 becomes 120 to 120, which a mouse at exactly 120 still hits.
    if (MinPos > 0 && MaxPos < MinPos)
        MaxPos = MinPos;
    else if (MaxPos > 0 && MinPos > MaxPos)
        MinPos = MaxPos;
    return MinPos <= X && X <= MaxPos;
}

// Only the x coordinate decides; the y value of APos is not looked at. The control must be of the
// class this command belongs to, or derived from it. ExtendsRect may be null and is written only
// on a hit.
bool TCustomCommand::IsPosInCommand(TSpurControlView* SpurControl, QPoint APos, TRect* ExtendsRect,
                                    bool /*CheckWithTolerance*/) {
    if (!SpurControl || !SpurControl->SpurControlClass() ||
        !SpurControl->SpurControlClass()->InheritsFrom(SpurControlClass()))
        return false;
    int32_t minPos = 0;
    int32_t maxPos = 0;
    if (!IsXInCommand(SpurControl, APos.x(), minPos, maxPos))
        return false;
    if (ExtendsRect) {
        // The rectangle has the plain edges from start and duration, without the grab tolerance of
        // IsXInCommand. A hit may therefore lie outside it, for example a few pixels left of Left
        // on a selected command.
        ExtendsRect->Left = SpurControl->PositionToPixel(FPossibleStartZeit, true);
        ExtendsRect->Right = SpurControl->PositionToPixel(FPossibleStartZeit + FPossibleDauer, true);
        ExtendsRect->Top = 0;
        ExtendsRect->Bottom = SpurControl->ClientHeight();
    }
    return true;
}

// ---------------------------------------------------------------------------
// The edit mode under the mouse

TMehrSpurmodus TCustomCommand::CalcCommandMehrSpurModus(TSpurControlView* SpurControl,
                                                        TScanCommandMode Mode) {
    // The returned mode tells what the mouse would do here, even with no button down. Only a
    // pressed button also stores a mode in the control and so starts it. Since result is set
    // before the calls that start a mode, an exception in those still returns the mode that was
    // found.
    TMehrSpurmodus result = msmIdle;
    TCommandListmanager* m = FParentCommandListManager;
    // A mode that is already running must not be replaced by a new scan, so anything but idle on
    // the control ends here with msmIdle.
    if (!SpurControl || !m || SpurControl->GetMehrSpurModus() != msmIdle)
        return result;
    try {
        TRect rect;
        const QPoint mouse = SpurControl->MausPos;
        if (!IsPosInCommand(SpurControl, mouse, &rect, false))
            return result;
        const int32_t x = mouse.x();
        // The middle separates the two edge zones so that they cannot overlap on a narrow command.
        // With edges at 100 and 108 the middle is 104: the right edge needs x above 106, the left
        // edge x below 102, and the pixels between remain for moving.
        const int32_t middle = rect.Left + (rect.Right - rect.Left) / 2;
        const bool leftButton = (SpurControl->MausKeys & MausKeys_LeftButton) != 0;
        const bool rightButton = (SpurControl->MausKeys & MausKeys_RightButton) != 0;
        const int64_t start = FPossibleStartZeit;
        const int64_t end = FPossibleStartZeit + FPossibleDauer;
        // Edges can be dragged only on a selected command whose duration is not fixed.
        // ScanExtendedmodi tests nothing but the edges and stays idle elsewhere, ScanBaseModi
        // tests only the body, and ScanAllModi tries the edges first.
        if (FSelected && !Dauer_IsFixed() && (Mode == ScanAllModi || Mode == ScanExtendedmodi)) {
            // For a command from pixel 100 to 200 the right edge zone is 194 to 206.
            if (x > middle + 2 && rect.Right - 6 <= x && x <= rect.Right + 6) {
                SpurControl->SetDefaultCursor(crSpurMoveDauer);
                result = msmMoveDauer;
                m->SetActualCommand(this);
                if (leftButton) {
                    SpurControl->SetMehrSpurModus(msmMoveDauer);
                    SpurControl->SetMausPosXToBasePos(end, true);
                } else if (rightButton) {
                    SpurControl->SetMehrSpurModus(msmScaleCommand);
                    SpurControl->SetMausPosXToBasePos(end, true);
                    m->Scaler_Init(smMoveOutside, false);
                    // Scaling by the right edge covers the range from the selection's minimum
                    // start to this command's end. The left edge below is the mirror image: from
                    // this start to the selection's maximum position, with the flag set to true.
                    m->Scaler_SetData(m->SelectedCommands_MinStartZeit(start), end, false, -1, -1);
                }
                return result;
            }
            // No lower limit is needed for x, because the hit test has already rejected a mouse
            // too far to the left.
            if (x < middle - 2 && x <= rect.Left + 6) {
                SpurControl->SetDefaultCursor(crSpurMoveStartZeit);
                result = msmMoveStartZeit;
                m->SetActualCommand(this);
                if (leftButton) {
                    SpurControl->SetMehrSpurModus(msmMoveStartZeit);
                    SpurControl->SetMausPosXToBasePos(start, true);
                } else if (rightButton) {
                    SpurControl->SetMehrSpurModus(msmScaleCommand);
                    SpurControl->SetMausPosXToBasePos(start, true);
                    m->Scaler_Init(smMoveOutside, false);
                    m->Scaler_SetData(start, m->SelectedCommands_MaxPosition(end), true, -1, -1);
                }
                return result;
            }
        }
        if (Mode == ScanAllModi || Mode == ScanBaseModi) {
            SpurControl->SetDefaultCursor(crSpurMoveCommand);
            result = msmMoveCommand;
            m->SetActualCommand(this);
            if (leftButton) {
                SetSelected(true);
                // Remembers where inside the command it was grabbed, in timeline units. Grabbed at
                // 1300 with a start of 1000 the offset is 300; once the start has moved to 1500,
                // the running mode puts the mouse base at 1800, the same spot on the command.
                SpurControl->MausToCommandXOffset =
                    SpurControl->PixelToPosition(x, true) - FPossibleStartZeit;
                SpurControl->SetMehrSpurModus(msmMoveCommand);
            } else if (rightButton) {
                // The right button only selects here. The control stays idle although
                // msmMoveCommand is returned.
                SetSelected(true);
            }
        }
    } catch (const std::exception& e) {
        CommandListManager_Log(
            QStringLiteral("TCustomCommand(Address[%1]).CalcCommandMehrSpurModus exception: ").arg(FAddress) +
            MouseModesExceptionText(e));
    }
    return result;
}

// ---------------------------------------------------------------------------
// A mouse move of the running edit mode

bool TCustomCommand::CommandMehrSpurModusVerarbeitung(TSpurControlView* SpurControl) {
    // Returns false only without a control or without a mouse movement. A missing manager, an
    // unhandled mode or a caught exception still counts as processed and gives true.
    TCommandListmanager* m = FParentCommandListManager;
    if (!SpurControl || !SpurControl->MausMoved)
        return false;
    if (!m)
        return true;
    TShowModelServices& services = ShowModelServices();
    const bool single = services.SingleModeActive();
    const bool moveCursor = services.XFineModeChecked();
    bool checkLength = false;
    TSpurControlView& t = *SpurControl;
    // The old values are compared after the move to see whether the command really changed, since
    // the checks or the in-progress handling may leave it where it was.
    t.oldStartZeit = FPossibleStartZeit;
    t.oldDauer = FPossibleDauer;
    // The selected commands that move along with this one's edges.
    auto movingAlong = [this, m]() {
        std::vector<TCustomCommand*> result;
        const TCommandClass cls = FClass->MoveDauerAndStartZeitCommandClass();
        TSelCommandSearchStruct s;
        for (TCustomCommand* c = m->FindFirstSelectedCommand(cls, s); c; c = m->FindNextSelectedCommand(s))
            result.push_back(c);
        return result;
    };
    try {
        switch (t.GetMehrSpurModus()) {
        case msmMoveStartZeit:
            if (t.CalcDeltaX(this, FPossibleStartZeit, t.DeltaX, -1, true, true)) {
                CheckStartZeitDelta(t.DeltaX);
                t.DeltaY = 0;
                // True from ProcessCommandsInProgress means the move has been dealt with there,
                // and the direct change below is skipped. The other modes follow the same pattern.
                if (!m->ProcessCommandsInProgress(this, msmMoveStartZeit, t.DeltaX, t.DeltaY)) {
                    if (single) {
                        t.DeltaX = CheckMoveStartZeitAndFitDauer(t.DeltaX);
                        MoveStartZeitAndFitDauer(t.DeltaX);
                    } else {
                        const std::vector<TCustomCommand*> along = movingAlong();
                        // Each command's check receives the delta the previous one returned. If
                        // -50 comes back as -30 from the first and as -20 from the second, the
                        // whole group moves by -20. All checks must finish before the first move,
                        // or the commands would shift by different amounts.
                        for (TCustomCommand* c : along)
                            t.DeltaX = c->CheckMoveStartZeitAndFitDauer(t.DeltaX);
                        TCommandListAccessGuard access(m, true);
                        if (access.Granted())
                            for (TCustomCommand* c : along)
                                c->MoveStartZeitAndFitDauer(t.DeltaX);
                    }
                }
            }
            if (FPossibleStartZeit != t.oldStartZeit) {
                // The mouse base follows the edge to where it really ended up, not to where the
                // mouse asked for. The fine mode setting is passed on as the cursor flag.
                t.SetMausPosXToBasePos(FPossibleStartZeit, moveCursor);
                checkLength = true;
            }
            break;
        case msmMoveDauer:
            if (t.CalcDeltaX(this, FPossibleStartZeit + FDauer, t.DeltaX, -1, true, true)) {
                CheckDauerDelta(t.DeltaX);
                t.DeltaY = 0;
                if (!m->ProcessCommandsInProgress(this, msmMoveDauer, t.DeltaX, t.DeltaY)) {
                    if (single) {
                        MoveDauer(t.DeltaX);
                    } else {
                        const std::vector<TCustomCommand*> along = movingAlong();
                        TCommandListAccessGuard access(m, true);
                        if (access.Granted())
                            for (TCustomCommand* c : along)
                                c->MoveDauer(t.DeltaX);
                    }
                }
            }
            if (FPossibleDauer != t.oldDauer) {
                t.SetMausPosXToBasePos(FPossibleStartZeit + FPossibleDauer, moveCursor);
                checkLength = true;
            }
            break;
        case msmMoveCommand: {
            const TMehrSpurControlView* control = t.MSControl();
            // The track distance between the mouse and this command: on address 3 with the mouse
            // over address 5 it is 2. Without a multi-track control it is 0 and the command stays
            // on its track.
            t.DeltaY = (control ? control->AddressOfTrackAtMausPos(SpurControlClass(), FAddress) : FAddress) -
                       FAddress;
            // Moving right the end snaps, otherwise the start.
            if (t.MausPos.x() - t.LastMausX < 1)
                t.CalcDeltaX(this, FPossibleStartZeit, t.DeltaX, -1, true, true);
            else
                t.CalcDeltaX(this, FPossibleStartZeit + FPossibleDauer, t.DeltaX, FPossibleStartZeit, true,
                             true);
            if (t.DeltaX != 0 || t.DeltaY != 0) {
                checkLength = true;
                if (!m->ProcessCommandsInProgress(this, msmMoveCommand, t.DeltaX, t.DeltaY)) {
                    if (single) {
                        if (t.DeltaY != 0) {
                            // Setze_Address changes FAddress, so the connections are updated while
                            // the old address still holds and checked afterwards with the distance
                            // moved.
                            UpdateConnections();
                            Setze_Address(FAddress + t.DeltaY);
                            CheckConnections(t.DeltaY);
                        }
                        if (t.DeltaX != 0)
                            MoveStartZeit(t.DeltaX);
                    } else {
                        m->Selected_MoveStartZeit(t.DeltaX);
                        m->Selected_MoveAddress(t.DeltaY, SpurControl, true);
                    }
                }
            }
            if (FPossibleStartZeit != t.oldStartZeit)
                t.SetMausPosXToBasePos(FPossibleStartZeit + t.MausToCommandXOffset, moveCursor);
            break;
        }
        case msmScaleCommand: {
            // A reference to the manager's live data, not a copy. The cursor placement at the end
            // of this case therefore sees the area as it is after scaling.
            const TScalerData& s = *m->Scaler_Data();
            // The scaled side is the one that follows the mouse; the delta is measured from its
            // current position, not from this command's own edge.
            const int64_t side = s.Scaler_MoveAreaStart ? s.Scaler_AreaStart : s.Scaler_AreaEnd;
            t.CalcDeltaX(this, side, t.DeltaX, -1, true, true);
            if (t.DeltaX != 0) {
                checkLength = true;
                m->Scaler_SetDeltaX(t.DeltaX);
                t.DeltaY = 0;
                if (!m->ProcessCommandsInProgress(this, msmScaleCommand, t.DeltaX, t.DeltaY)) {
                    // The scaler has its own single mode, separate from the general one that the
                    // other cases use.
                    if (m->Scaler_SingleMode()) {
                        m->SetScaler_Action(saScale);
                        CommandScaler_Scale(true);
                    } else {
                        TCommandListAccessGuard access(m, true);
                        if (access.Granted()) {
                            std::vector<TCustomCommand*> selected;
                            for (int32_t i = 0; i < m->SelectedCommandsCount(); ++i)
                                if (TCustomCommand* c = m->SelectedCommands(i))
                                    selected.push_back(c);
                            // Updates are suspended only for selections larger than the threshold:
                            // with a threshold of 10, eleven commands suspend them and ten do not.
                            TCommandListUpdateSuspension suspension(m,
                                                                    static_cast<int32_t>(selected.size()) >
                                                                        MultiCommandUpdateThreshold.load());
                            // Every command gets its scaler data prepared before the first one is
                            // checked or scaled.
                            for (TCustomCommand* c : selected)
                                c->CommandScalerData_CheckInit(false);
                            // First the area is narrowed where a command would run
                            // into a neighbour that stays or before the start of the
                            // show (Shift lets them run over), then every command
                            // is scaled with the one factor left: none is stopped
                            // on its own while the others go on.
                            if (!services.ModifierKeys().Shift) {
                                // CommandScaler_Scale does its work according to the action set in
                                // the manager, so the same call first checks and later scales. The
                                // action has to be set before each of the two loops.
                                m->SetScaler_Action(saCheckSelected);
                                for (TCustomCommand* c : selected)
                                    c->CommandScaler_Scale(true);
                            }
                            m->SetScaler_Action(saScale);
                            for (TCustomCommand* c : selected)
                                c->CommandScaler_Scale(true);
                        }
                    }
                }
            }
            if (TMehrSpurControlView* control = t.MSControl(); control && control->IsMehrSpurControl())
                control->UpdateTracks();
            // Unlike in the other modes, the mouse base is set only in fine mode here, and then
            // also when the delta was zero.
            if (moveCursor)
                t.SetMausPosXToBasePos(s.Scaler_MoveAreaStart ? s.Scaler_AreaStart : s.Scaler_AreaEnd, true);
            break;
        }
        default:
            break;
        }
    } catch (const std::exception& e) {
        // Changes made before the exception remain. The length check below still runs if one was
        // already requested.
        CommandListManager_Log(
            QStringLiteral("TCustomCommand(Address[%1]).CommandMehrSpurModusVerarbeitung exception: ")
                .arg(FAddress) +
            MouseModesExceptionText(e));
    }
    // One check per mouse move covers the whole selection, instead of one for each command.
    if (checkLength)
        if (TCommandListProject* project = m->MehrSpurProjekt())
            project->CheckProjectLength(false);
    return true;
}

// ---------------------------------------------------------------------------
// Hint text

QString TCustomCommand::GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) {
    // Builds the hint piece by piece, so after an exception the part finished so far is returned.
    // The levels are independent: gmdlFirst gives heading, mode and comment, gmdlMiddle only
    // position and duration, and both may be set. Idle gives an empty text.
    QString text;
    if (AMode == msmIdle)
        return text;
    try {
        const TShowModelServices& services = ShowModelServices();
        // Durations and lengths go through the same conversion as positions.
        auto time = [&services](int64_t Position) { return services.PositionToTimeStr(Position); };
        const QString crlf = QStringLiteral("\r\n");
        if (Level.Contains(gmdlFirst)) {
            text += QStringLiteral("[%1]\r\n").arg(CommandDescription(true));
            switch (AMode) {
            case msmMoveStartZeit:
                text += QStringLiteral("Change duration (Right: Scale right aligned)\r\n");
                text += QStringLiteral(" Start-Position: %1\r\n").arg(time(FPossibleStartZeit));
                text += QStringLiteral("  (Duration: %1)\r\n").arg(time(FPossibleDauer));
                break;
            case msmMoveDauer:
                text += QStringLiteral("Change duration (Right: Scale left aligned)\r\n");
                text += QStringLiteral(" Duration: %1 \r\n").arg(time(FPossibleDauer));
                text += QStringLiteral("  (Endpos: %1)\r\n").arg(time(GetMaxPosition()));
                break;
            default:
                if (MouseModesIsScaleDescriptionMode(AMode)) {
                    switch (AMode) {
                    case msmMoveCommand:
                        text += QStringLiteral("Move");
                        break;
                    case msmScaleCommand:
                        text += QStringLiteral("Scaling / stretching");
                        break;
                    case msmQuovantaObjectLoadObject_Scale_FadeInArea_Start:
                        text += QStringLiteral("Scale fade-in area left aligned");
                        break;
                    case msmQuovantaObjectLoadObject_Scale_FadeInArea_End:
                        text +=
                            QStringLiteral("Scale fade-in area right aligned\r\n(RMB = Adjust fade-in area)");
                        break;
                    case msmQuovantaObjectLoadObject_Scale_FadeoutArea_Start:
                        text += QStringLiteral(
                            "Scale fade-out area left aligned\r\n(RMB = Adjust fade-out area)");
                        break;
                    // Only the end of the fade-out area can arrive here, as the surrounding test
                    // lets no other unlisted mode through.
                    default:
                        text += QStringLiteral("Scale fade-out area right");
                        break;
                    }
                    text += crlf;
                    TCommandListmanager* m = FParentCommandListManager;
                    if (m && m->Scaler_Active()) {
                        const TScalerData& s = *m->Scaler_Data();
                        // Five decimals, so a factor of 1.5 reads 1.50000.
                        text += QString::asprintf(" - Factor: %3.5f\r\n", s.Scaler_Factor);
                        text +=
                            QStringLiteral(" - Destination:\r\n    From: %1  to  %2\r\n    Length: %3\r\n")
                                .arg(time(s.Scaler_AreaStart), time(s.Scaler_AreaEnd),
                                     time(s.Scaler_LengthArea));
                        text += QStringLiteral(" - Source:\r\n    From: %1  to  %2\r\n    Length: %3\r\n")
                                    .arg(time(s.Scaler_AreaStart_Init), time(s.Scaler_AreaEnd_Init),
                                         time(s.Scaler_LengthArea_Init));
                    }
                    text += QStringLiteral(" Position: %1\r\n").arg(time(FPossibleStartZeit));
                    // The outer limits appear only where they differ from the start. A command
                    // with no extent beyond its start shows just the position line.
                    if (GetMinPosition() != FPossibleStartZeit)
                        text += QStringLiteral("  (Minpos: %1)\r\n").arg(time(GetMinPosition()));
                    if (GetMaxPosition() != FPossibleStartZeit)
                        text += QStringLiteral("  (Endpos: %1)\r\n").arg(time(GetMaxPosition()));
                }
                break;
            }
            const QString comment = GetComment();
            if (!comment.isEmpty())
                text += crlf + QStringLiteral("Comment: ") + comment + crlf;
        }
        if (Level.Contains(gmdlMiddle))
            text += crlf + QStringLiteral(" Position: %1  ").arg(time(FPossibleStartZeit)) + crlf +
                    QStringLiteral(" Duration: %1  ").arg(time(FPossibleDauer));
    } catch (const std::exception& e) {
        CommandListManager_Log(
            QStringLiteral("TCustomCommand(Address[%1]).GetModeDescription exception: ").arg(FAddress) +
            MouseModesExceptionText(e));
    }
    return text;
}

// ---------------------------------------------------------------------------
// In-progress marker

void TCustomCommand::PaintAfterPaint(TSpurControlView* SpurControl, const QRect& PaintRect,
                                     QPainter* SpurGraph) {
    // The marker is painted only while an in-progress object is attached, and only for command
    // classes derived from the one that their own class names for this painting.
    const TCommandsInProgressObject* o = FCommandInProgressObject;
    if (!o || !SpurControl || !FClass->InheritsFrom(FClass->PaintAfterPaintCommandClass()))
        return;
    try {
        SpurControl->PaintCommandsInProgressMarker(o->Action, PaintRect, SpurGraph);
    } catch (const std::exception& e) {
        CommandListManager_Log(
            QStringLiteral("TCustomCommand(Address[%1]).PaintAfterPaint exception: ").arg(FAddress) +
            MouseModesExceptionText(e));
    }
}

// False only while a move is in progress on this command; with no in-progress object, or with
// another action, the answer is true.
bool TCustomCommand::CommandInProgressContinue() const {
    return !(FCommandInProgressObject && FCommandInProgressObject->Action == cipaMoveCommand);
}

} // namespace marlith
