// The load-object command under the mouse on the object track: its handles
// and drop target, the edit mode each zone offers, each mode's drag, the
// clamps that keep the fade-in and fade-out areas apart, scaling with its
// fade areas, and the link to another object following a move.

#include "scene/Quovanta_LoadObjectCommand.h"

#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/SpurPaintResources.h"
#include "media/ZRL_StreamingMediaDataObject.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <exception>

namespace marlith {

namespace {

// A null view or a view without a class object counts as "no". InheritsFrom also accepts tracks
// whose class derives from the object track. The handle rectangles below use this test before any
// pixel conversion and hand back the caller's Default when it fails.
bool OnObjectTrack(const TSpurControlView* SpurControl) {
    return SpurControl && SpurControl->SpurControlClass() &&
           SpurControl->SpurControlClass()->InheritsFrom(QuovantaObjectSpurControlClass());
}

// The handle image sets both the drawn size and the spacing of the rectangles built from it.
// Without a loaded image, 6 by 6 keeps the hit zones from collapsing to nothing.
QSize HandleSize() {
    const QImage& b = SpurPaintResources().AnfasserNormal;
    return b.isNull() ? QSize(6, 6) : b.size();
}

QSize DropTargetSize() {
    const QImage& b = SpurPaintResources().AnfasserDropTarget;
    return b.isNull() ? QSize(12, 12) : b.size();
}

// Cursors the main window registers for these zones.
constexpr int32_t crMoveY = 122;
constexpr int32_t crMoveStartPosition = 123;
constexpr int32_t crMovePlayFromPosition = 134;
constexpr int32_t crMovePreloadTime = 164;
constexpr int32_t crMoveFadeIn = 165;
constexpr int32_t crMoveFadeOut = 166;

// One second: a play-from step when the fine mode is off.
constexpr int64_t PlayFromStep = 10000000;

// The edit methods below catch std::exception and end here, so an error in a mouse step or a
// scaling pass is logged with the command's address and does not leave the method.
void LogEdit(const TCustomCommand* C, const char* Operation, const std::exception& E) {
    QuovantaTrack_Log(QStringLiteral("TQuovantaObjectLoadObjectCommand(Address[") + QString::number(C->Address()) +
                      QStringLiteral("]).") + QString::fromLatin1(Operation) + QStringLiteral(" exception: ") +
                      QString::fromUtf8(E.what()));
}

// Every selected load command (this one first when it is selected).
template <class F> void ForEachSelectedLoad(TCommandListmanager* M, F Do) {
    if (!M)
        return;
    // Walks the selection in index order. Commands of another type fail the cast and are skipped,
    // as are deleted ones, so the callback may use load-object members without a further test. It
    // may change values but should leave the selection alone, because index and count are read
    // live.
    for (int32_t i = 0; i < M->SelectedCommandsCount(); ++i)
        if (auto* c = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(M->SelectedCommands(i)); c && !c->CommandDeleted())
            Do(*c);
}

bool StreamsMedia(const TQuovantaObjectLoadObjectCommand& C) { return C.StreamVideo() || C.StreamAudio(); }

} // namespace

// ---------------------------------------------------------------------------
// Handles

namespace {
// Pixel values shared by the handle rectangles: S and E are the start and end of the command, A1
// the end of the fade-in, A2 the start of the fade-out. Y is the handles' top, B the bottom of the
// subtrack, W and H the handle size. FrameOf fills it by position, so the field order here and the
// list there must stay the same.
struct THandleFrame {
    int32_t S, E, A1, A2, Y, B, W, H;
};
// T must not be null; the callers make sure of that through OnObjectTrack. S comes from StartZeit
// and not from GetMinPosition, so the preload time in front of the start does not shift the
// handles.
THandleFrame FrameOf(const TQuovantaObjectLoadObjectCommand& C, TSpurControlView* T) {
    const QSize h = HandleSize();
    return {T->PositionToPixel(C.StartZeit(), true),
            T->PositionToPixel(C.GetMaxPosition(), true),
            T->PositionToPixel(C.ASC_Position_MoveStartZeit(), true),
            T->PositionToPixel(C.ASC_Position_MoveDauer(), true),
            TCustomSubTrackCommand::CommandSubtrack_Top(C.CommandClass(), T) + 2,
            TCustomSubTrackCommand::CommandSubtrack_Bottom(C.CommandClass(), T),
            h.width(),
            h.height()};
}
} // namespace

QRect TQuovantaObjectLoadObjectCommand::Rect_Anfasser_FadeInArea_Start(TSpurControlView* T, QRect Default) const {
    if (!OnObjectTrack(T))
        return Default;
    const THandleFrame f = FrameOf(*this, T);
    return QRect(f.S + 1, f.Y, f.W, f.H);
}

QRect TQuovantaObjectLoadObjectCommand::Rect_Anfasser_FadeInArea_End(TSpurControlView* T, QRect Default) const {
    if (!OnObjectTrack(T))
        return Default;
    const THandleFrame f = FrameOf(*this, T);
    // The handle ends at the fade-in's end but never slides over the start handle. With S = 100, W
    // = 6 and a short fade ending at A1 = 104, A1 - W gives 98, so S + 1 + W = 107 wins and the
    // handle sits right behind the start handle, which covers 101 to 106.
    return QRect(std::max(f.A1 - f.W, f.S + 1 + f.W), f.Y, f.W, f.H);
}

QRect TQuovantaObjectLoadObjectCommand::Rect_Anfasser_FadeOutArea_End(TSpurControlView* T, QRect Default) const {
    if (!OnObjectTrack(T))
        return Default;
    const THandleFrame f = FrameOf(*this, T);
    return QRect(f.E - f.W, f.Y, f.W, f.H);
}

QRect TQuovantaObjectLoadObjectCommand::Rect_Anfasser_FadeOutArea_Start(TSpurControlView* T, QRect Default) const {
    if (!OnObjectTrack(T))
        return Default;
    const THandleFrame f = FrameOf(*this, T);
    const int32_t endLeft = f.E - f.W;
    // Mirror of the fade-in end: it starts at the fade-out's start unless it would overlap the end
    // handle. With E = 200 and W = 6 the end handle begins at 194. A2 = 192 would reach 198, so
    // this handle moves to 188 and fills 188 to 193.
    return QRect(f.A2 + f.W > endLeft ? endLeft - f.W : f.A2, f.Y, f.W, f.H);
}

QRect TQuovantaObjectLoadObjectCommand::Rect_Anfasser_StreamingMedia_PlayFrom(TSpurControlView* T, QRect Default) const {
    if (!OnObjectTrack(T))
        return Default;
    const THandleFrame f = FrameOf(*this, T);
    // The media handles sit on the bottom edge, below the fade handles at the top, at offsets of
    // 1, 3, 5 and 7 handle widths from the start. That leaves a gap of one width between
    // neighbours: with S = 100 and W = 6 they begin at 106, 118, 130 and 142. A changed factor
    // here must keep them apart, since the hit test takes the first match.
    return QRect(f.S + f.W, f.B - f.H, f.W, f.H);
}

QRect TQuovantaObjectLoadObjectCommand::Rect_Anfasser_StreamingMedia_PlaybackRate(TSpurControlView* T,
                                                                                  QRect Default) const {
    if (!OnObjectTrack(T))
        return Default;
    const THandleFrame f = FrameOf(*this, T);
    return QRect(f.S + 3 * f.W, f.B - f.H, f.W, f.H);
}

QRect TQuovantaObjectLoadObjectCommand::Rect_Anfasser_StreamingMedia_Volume(TSpurControlView* T, QRect Default) const {
    if (!OnObjectTrack(T))
        return Default;
    const THandleFrame f = FrameOf(*this, T);
    return QRect(f.S + 5 * f.W, f.B - f.H, f.W, f.H);
}

QRect TQuovantaObjectLoadObjectCommand::Rect_Anfasser_StreamingMedia_PlayTo(TSpurControlView* T, QRect Default) const {
    if (!OnObjectTrack(T))
        return Default;
    const THandleFrame f = FrameOf(*this, T);
    return QRect(f.S + 7 * f.W, f.B - f.H, f.W, f.H);
}

QRect TQuovantaObjectLoadObjectCommand::Rect_DropTarget(TSpurControlView* T) const {
    if (!OnObjectTrack(T))
        return TQuovantaCustomLoadObjectCommand::Rect_DropTarget(T);
    const QSize d = DropTargetSize();
    const int32_t e = T->PositionToPixel(GetMaxPosition(), true);
    const int32_t f = T->PositionToPixel(GetMinPosition(), true);
    // A command narrower than two drop targets gets an empty rectangle, which contains no point.
    // With the 12 pixel fallback that means less than 24 pixels from the minimum to the maximum
    // position, preload time included.
    if (e < f + 2 * d.width())
        return QRect(0, 0, 0, 0);
    const int32_t top = CommandSubtrack_Top(CommandClass(), T);
    return QRect(e - d.width(), top, d.width(), d.height());
}

// ---------------------------------------------------------------------------
// The edit mode under the mouse

TMehrSpurmodus TQuovantaObjectLoadObjectCommand::CalcCommandMehrSpurModus(TSpurControlView* SpurControl,
                                                                          TScanCommandMode Mode) {
    TMehrSpurmodus result = msmIdle;
    // A new mode is searched only while the track is idle. During a running drag this returns
    // msmIdle and leaves the active mode untouched, so passing over another handle cannot switch
    // it.
    if (!IsQuovantaTrack(SpurControl) || SpurControl->GetMehrSpurModus() != msmIdle)
        return result;
    TSpurControlView& t = *SpurControl;
    TRect extent;
    // Besides the test, this fills extent, whose width later decides whether the command is wide
    // enough for handles.
    if (!IsPosInCommand(SpurControl, t.MausPos, &extent, false))
        return result;
    TCommandListmanager* m = ParentCommandListManager();
    if (!m)
        return result;
    // Without access to the command list the method reports msmIdle and changes neither cursor nor
    // mode. The guard lives until the method returns and so covers the whole search.
    TCommandListAccessGuard access(m, false);
    if (!access.Granted())
        return result;
    try {
        const QPoint mouse = t.MausPos;
        const bool left = (t.MausKeys & MausKeys_LeftButton) != 0;
        const bool right = (t.MausKeys & MausKeys_RightButton) != 0;
        // The zones of this class exist only on a selected command with a visible subtrack, and
        // only for these two scan modes. Everything else goes to the base class further down.
        if (Selected() && CommandSubtrack_Visible(CommandClass(), SpurControl) &&
            (Mode == ScanAllModi || Mode == ScanExtendedmodi)) {
            const int32_t x = mouse.x();
            const int32_t f = t.PositionToPixel(GetMinPosition(), true);
            const int32_t s = t.PositionToPixel(StartZeit(), true);
            // Hovering and pressing share this step: it sets the cursor, the returned zone and the
            // actual command. The track's own mode is set only in the button branches after it, so
            // a returned zone alone does not mean that a drag has begun.
            const auto hit = [&](int32_t Cursor, TMehrSpurmodus Zone) {
                t.SetDefaultCursor(Cursor);
                result = Zone;
                m->SetActualCommand(this);
            };
            // Scaler_Init comes before Scaler_SetData, which supplies the range to stretch.
            // MoveStart tells which edge follows the mouse: true for the start handles, false for
            // the end handles.
            const auto scaleArea = [&](TScalerMode ScalerMode, int64_t From, int64_t To, bool MoveStart) {
                m->Scaler_Init(ScalerMode, false);
                m->Scaler_SetData(From, To, MoveStart, -1, -1);
            };
            // Below 40 pixels of width the handles would crowd each other, so a narrow command
            // offers only the start zone below and whatever the base class finds.
            if (extent.Right - extent.Left > 39) {
                // The preload zone lies at the left edge, up to f + 6, but stays more than 2
                // pixels away from the start. With f = 100 and s = 150 it reaches x = 106; with s
                // = 105 it ends at 102. It comes before the handles in the chain, and a first
                // match ends the search.
                if (x <= f + 6 && x < s - 2) {
                    hit(crMovePreloadTime, msmQuovantaObjectLoadObjectMovePreloadTime);
                    if (left) {
                        t.SetMehrSpurModus(msmQuovantaObjectLoadObjectMovePreloadTime);
                        t.SetMausPosXToBasePos(GetMinPosition(), true);
                    }
                } else if (Rect_Anfasser_FadeInArea_Start(SpurControl).contains(mouse)) {
                    hit(crMoveFadeIn, msmQuovantaObjectLoadObject_Scale_FadeInArea_Start);
                    if (left) {
                        // A fade of zero length would give the scaler a range whose two ends
                        // coincide, with nothing to stretch. One unit is enough to pull a new
                        // fade-in out of the start handle.
                        if (ASCTime_MoveStartZeit() < 1)
                            SetASCTime_MoveStartZeit(1);
                        CheckCommandsInProgressTimes();
                        t.SetMehrSpurModus(msmQuovantaObjectLoadObject_Scale_FadeInArea_Start);
                        t.SetMausPosXToBasePos(StartZeit(), true);
                        scaleArea(smMoveOutside, StartZeit(), ASC_Position_MoveStartZeit(), true);
                    } else if (right) {
                        t.SetMehrSpurModus(msmQuovantaObjectLoadObject_Move_FadeInArea);
                        t.SetMausPosXToBasePos(StartZeit(), true);
                    }
                } else if (Rect_Anfasser_FadeInArea_End(SpurControl).contains(mouse)) {
                    hit(crMoveFadeIn, msmQuovantaObjectLoadObject_Scale_FadeInArea_End);
                    // Here a left press needs an existing fade-in. With a length of 0 it sets
                    // cursor and zone but starts no drag; a new fade-in is begun at the start
                    // handle or by the right button, whose adjust mode also accepts 0.
                    if (left && ASCTime_MoveStartZeit() > 0) {
                        t.SetMehrSpurModus(msmQuovantaObjectLoadObject_Scale_FadeInArea_End);
                        t.SetMausPosXToBasePos(ASC_Position_MoveStartZeit(), true);
                        scaleArea(smIgnoreOutside, StartZeit(), ASC_Position_MoveStartZeit(), false);
                    } else if (right) {
                        t.SetMehrSpurModus(msmQuovantaObjectLoadObject_Adjust_FadeInArea);
                        t.SetMausPosXToBasePos(StartZeit() + ASCTime_MoveStartZeit(), true);
                    }
                } else if (Rect_Anfasser_FadeOutArea_Start(SpurControl).contains(mouse)) {
                    hit(crMoveFadeOut, msmQuovantaObjectLoadObject_Scale_FadeoutArea_Start);
                    if (left) {
                        if (ASCTime_MoveDauer() < 1)
                            SetASCTime_MoveDauer(1);
                        CheckCommandsInProgressTimes();
                        t.SetMehrSpurModus(msmQuovantaObjectLoadObject_Scale_FadeoutArea_Start);
                        t.SetMausPosXToBasePos(ASC_Position_MoveDauer(), true);
                        scaleArea(smIgnoreOutside, ASC_Position_MoveDauer(), GetMaxPosition(), true);
                    } else if (right) {
                        // The right button adjusts the fade length through Setze_ASCTime_MoveDauer
                        // and leaves the scaler out. The mouse base is the fade-out's start,
                        // counted back from the end of the command, the same point the drag step
                        // measures from.
                        t.SetMehrSpurModus(msmQuovantaObjectLoadObject_Adjust_FadeOutArea);
                        t.SetMausPosXToBasePos(GetMaxPosition() - ASCTime_MoveDauer(), true);
                    }
                } else if (Rect_Anfasser_FadeOutArea_End(SpurControl).contains(mouse)) {
                    hit(crMoveFadeOut, msmQuovantaObjectLoadObject_Scale_FadeoutArea_End);
                    if (left) {
                        if (ASCTime_MoveDauer() < 1)
                            SetASCTime_MoveDauer(1);
                        CheckCommandsInProgressTimes();
                        t.SetMehrSpurModus(msmQuovantaObjectLoadObject_Scale_FadeoutArea_End);
                        t.SetMausPosXToBasePos(GetMaxPosition(), true);
                        scaleArea(smMoveOutside, ASC_Position_MoveDauer(), GetMaxPosition(), false);
                    }
                    // Both buttons: the whole fade-out area moves.
                    if (right) {
                        t.SetMehrSpurModus(msmQuovantaObjectLoadObject_Move_FadeoutArea);
                        t.SetMausPosXToBasePos(GetMaxPosition(), true);
                    }
                } else if (StreamsMedia(*this) && !FStreamingMediaDataObject->SourceName().isEmpty()) {
                    struct TMediaHandle {
                        QRect Rect;
                        int32_t Cursor;
                        TMehrSpurmodus Zone;
                    };
                    const TMediaHandle handles[] = {
                        {Rect_Anfasser_StreamingMedia_PlayFrom(SpurControl), crMovePlayFromPosition,
                         msmQuovantaObjectLoadObject_Move_StreamingMedia_PlayfromPosition},
                        {Rect_Anfasser_StreamingMedia_PlaybackRate(SpurControl), crMoveY,
                         msmQuovantaObjectLoadObject_Move_StreamingMedia_Playbackrate},
                        {Rect_Anfasser_StreamingMedia_Volume(SpurControl), crMoveY,
                         msmQuovantaObjectLoadObject_Move_StreamingMedia_Volume},
                    };
                    for (const TMediaHandle& h : handles) {
                        if (!h.Rect.contains(mouse))
                            continue;
                        hit(h.Cursor, h.Zone);
                        if (left) {
                            t.SetMehrSpurModus(h.Zone);
                            // Keeps the point of the press. The rate and volume drags measure
                            // their steps from the stored Y and put the pointer back to that
                            // height after a change.
                            t.MausToCommandXOffset = mouse.x();
                            t.MausToCommandYOffset = mouse.y();
                        }
                        break;
                    }
                }
            }
            // Start zone between the preload zone and 6 pixels behind the start, used only if no
            // handle matched. With f = 100 and s = 150 it covers x = 107 to 155. Without preload
            // time f equals s, the two conditions exclude each other, and the base class decides
            // about the start.
            if (result == msmIdle && x < s + 6 && x > f + 6) {
                hit(crMoveStartPosition, msmMoveStartZeit);
                if (left) {
                    t.SetMehrSpurModus(msmMoveStartZeit);
                    t.SetMausPosXToBasePos(StartZeit(), true);
                } else if (right) {
                    t.SetMehrSpurModus(msmScaleCommand);
                    // The scaling range ends at the largest end position in the selection, and not
                    // before the end of this command, so the selected commands stretch against one
                    // common end.
                    scaleArea(smMoveOutside, StartZeit(), std::max(m->SelectedCommands_MaxPosition(GetMaxPosition()), GetMaxPosition()), true);
                    t.SetMausPosXToBasePos(StartZeit(), true);
                }
            }
        }
        // The base class is asked only when no zone here matched, so the zones of this class take
        // precedence. If it starts a mode other than the auto-select one, the auto-select data is
        // rebuilt.
        if (result == msmIdle) {
            result = TQuovantaCustomLoadObjectCommand::CalcCommandMehrSpurModus(SpurControl, Mode);
            const TMehrSpurmodus now = t.GetMehrSpurModus();
            if (result != msmIdle && now != msmIdle && now != AutoSelectMode())
                ForceAutoSelectRebuild();
        }
        // A press collects the commands that move along.
        if (t.GetMehrSpurModus() != msmIdle)
            UpdateCommandsInProgressList(this, result);
    } catch (const std::exception& e) {
        LogEdit(this, "CalcCommandMehrSpurModus", e);
    }
    return result;
}

// ---------------------------------------------------------------------------
// One mouse move of a running mode

bool TQuovantaObjectLoadObjectCommand::CommandMehrSpurModusVerarbeitung(TSpurControlView* SpurControl) {
    if (!IsQuovantaTrack(SpurControl) || !SpurControl->MausMoved)
        return false;
    TSpurControlView& t = *SpurControl;
    bool result = true;
    // Start and duration are noted on the view before this step changes anything, so they hold the
    // values from before the move.
    t.oldStartZeit = StartZeit();
    t.oldDauer = Dauer();
    TCommandListmanager* m = ParentCommandListManager();
    // In single mode a drag changes this command alone; otherwise the same difference goes to the
    // selected load commands. The branches below repeat this choice.
    const bool single = ShowModelServices().SingleModeActive();
    // Many selected commands change at once: they are handled once at the
    // end of the step.
    struct TBatch {
        TCommandListmanager* M = nullptr;
        bool Held = false;
        // Updates are switched on again before the lock is released. As a destructor this also
        // runs on an early way out and after an exception, because batch is declared outside the
        // try block; a lock left held or updates left off would outlast this step.
        ~TBatch() {
            if (!Held)
                return;
            M->SetUpdateCommands_Mode(true);
            M->Leave_CS_CommandListManager(true);
        }
    } batch;
    try {
        // The batch is held only if the lock is obtained. If not, Held stays false, the step still
        // runs, and the progress list is refreshed directly instead.
        if (m && !single && m->SelectedCommandsCount() > 1 && m->Enter_CS_CommandListManager(true)) {
            batch.M = m;
            batch.Held = true;
            m->SetUpdateCommands_Mode(false);
        }
        if (!batch.Held)
            UpdateCommandsInProgressList(this, msmIdle);
        const TMehrSpurmodus mode = t.GetMehrSpurModus();
        const QPoint mouse = t.MausPos;
        // CalcDeltaX delivers the distance from Base in the view's DeltaX, so this both returns
        // the value and leaves it on the view. Base must be the edge being dragged.
        const auto delta = [&](int64_t Base, bool Exclude) {
            t.CalcDeltaX(this, Base, t.DeltaX, -1, Exclude, Exclude);
            return t.DeltaX;
        };
        switch (mode) {
        case msmQuovantaObjectLoadObjectMovePreloadTime: {
            const int64_t d = delta(GetMinPosition(), true);
            if (d == 0)
                break;
            if (single) {
                // Dragging the front edge to the right makes the preload time shorter, hence the
                // minus: 500 with d = 100 becomes 400.
                SetPreloadTime(PreloadTime() - d);
            } else {
                ForEachSelectedLoad(m, [d](TQuovantaObjectLoadObjectCommand& C) {
                    C.Refresh();
                    C.SetPreloadTime(C.WantedPreloadTime() - d);
                });
            }
            break;
        }
        case msmQuovantaObjectLoadObject_Adjust_FadeInArea: {
            const int64_t d = delta(StartZeit() + ASCTime_MoveStartZeit(), false);
            if (d != 0) {
                // The same difference goes to the selected commands, and the setter clamps it
                // against the duration and fade-out of the command it is called on. Commands of
                // different length can therefore end up with different changes.
                if (single)
                    Setze_ASCTime_MoveStartZeit(ASCTime_MoveStartZeit() + d);
                else
                    ForEachSelectedLoad(m, [d](TQuovantaObjectLoadObjectCommand& C) {
                        C.Setze_ASCTime_MoveStartZeit(C.ASCTime_MoveStartZeit() + d);
                    });
            }
            ForceAutoSelectRebuild();
            break;
        }
        case msmQuovantaObjectLoadObject_Adjust_FadeOutArea: {
            // The dragged edge is the fade-out's start while its end stays fixed, so a move to the
            // right shortens it: 300 with d = 50 becomes 250.
            const int64_t d = delta(GetMaxPosition() - ASCTime_MoveDauer(), false);
            if (d != 0) {
                if (single)
                    Setze_ASCTime_MoveDauer(ASCTime_MoveDauer() - d);
                else
                    ForEachSelectedLoad(m, [d](TQuovantaObjectLoadObjectCommand& C) {
                        C.Setze_ASCTime_MoveDauer(C.ASCTime_MoveDauer() - d);
                    });
            }
            ForceAutoSelectRebuild();
            break;
        }
        case msmQuovantaObjectLoadObject_Scale_FadeInArea_Start:
        case msmQuovantaObjectLoadObject_Scale_FadeInArea_End:
        case msmQuovantaObjectLoadObject_Scale_FadeoutArea_Start:
        case msmQuovantaObjectLoadObject_Scale_FadeoutArea_End: {
            int64_t base = GetMaxPosition();
            if (mode == msmQuovantaObjectLoadObject_Scale_FadeInArea_Start)
                base = StartZeit();
            else if (mode == msmQuovantaObjectLoadObject_Scale_FadeInArea_End)
                base = StartZeit() + ASCTime_MoveStartZeit();
            else if (mode == msmQuovantaObjectLoadObject_Scale_FadeoutArea_Start)
                base = GetMaxPosition() - ASCTime_MoveDauer();
            int64_t d = delta(base, true);
            // The fade-in end stops one unit before the fade-out start and
            // the other way round.
            if (mode == msmQuovantaObjectLoadObject_Scale_FadeInArea_End &&
                ASC_Position_MoveStartZeit() + d >= ASC_Position_MoveDauer() - 1)
                d = ASC_Position_MoveDauer() - ASC_Position_MoveStartZeit() - 1;
            if (mode == msmQuovantaObjectLoadObject_Scale_FadeoutArea_Start &&
                ASC_Position_MoveDauer() + d <= ASC_Position_MoveStartZeit() + 1)
                d = ASC_Position_MoveStartZeit() - ASC_Position_MoveDauer() + 1;
            // The lambda left the unclamped value in DeltaX. It has to be overwritten, because
            // ProcessCommandsInProgress is passed this field.
            t.DeltaX = d;
            if (d != 0 && m) {
                // The scaler gets its difference before the commands in progress are processed; in
                // the other order they would be handled with the previous value.
                m->Scaler_SetDeltaX(d);
                t.DeltaY = 0;
                m->ProcessCommandsInProgress(this, mode, t.DeltaX, t.DeltaY);
            }
            break;
        }
        case msmQuovantaObjectLoadObject_Move_FadeInArea:
        case msmQuovantaObjectLoadObject_Move_FadeoutArea:
            break;
        case msmQuovantaObjectLoadObject_Move_StreamingMedia_PlayfromPosition:
        case msmQuovantaObjectLoadObject_Move_StreamingMedia_PlaytoPosition: {
            const bool from = mode == msmQuovantaObjectLoadObject_Move_StreamingMedia_PlayfromPosition;
            const QRect handle = from ? Rect_Anfasser_StreamingMedia_PlayFrom(SpurControl)
                                      : Rect_Anfasser_StreamingMedia_PlayTo(SpurControl);
            // Ten pixels left of the handle are one step later in the medium.
            const int64_t steps = (handle.left() - mouse.x()) / 10;
            if (steps == 0)
                break;
            int64_t step = PlayFromStep;
            // Fine mode replaces the one-second step by the manager's length, rounded to whole
            // units. If there is no manager, the one-second step remains.
            if (ShowModelServices().XFineModeChecked())
                if (TGlobalMediaManager* gmm = GlobalMediaManager())
                    step = std::llround(gmm->GetXFine_Length());
            // Placed after the test for zero steps and before the first change, so a mouse move
            // that alters nothing does not touch the undo state.
            if (TMehrSpurControlView* tl = t.MSControl())
                tl->SetMerkeUndoVersion();
            const auto apply = [&](TQuovantaObjectLoadObjectCommand& C) {
                // The selection may hold load commands without video or audio; they are left as
                // they are.
                if (!StreamsMedia(C))
                    return;
                TZRL_StreamingMediaDataObject* d = C.StreamingMediaDataObject();
                if (from)
                    d->SetPlayFromPos(d->PlayFromPos() + steps * step);
                else
                    d->SetPlayToPos(d->PlayToPos() + steps * step);
                C.Refresh();
            };
            if (single)
                apply(*this);
            else
                ForEachSelectedLoad(m, apply);
            // The pointer goes back to the handle, so the next mouse move counts its steps from
            // zero. Without this the same distance would be added again on the following move.
            t.SetMausPos(QPoint(handle.left(), mouse.y()));
            if (from && FStreamingMediaDataObject->SourceType() == smstFileNameURL && StreamAudio() &&
                !FStreamingMediaDataObject->UseLiveClock)
                t.InvalidateTrackAndHeader();
            break;
        }
        case msmQuovantaObjectLoadObject_Move_StreamingMedia_Playbackrate:
        case msmQuovantaObjectLoadObject_Move_StreamingMedia_Volume: {
            const bool rate = mode == msmQuovantaObjectLoadObject_Move_StreamingMedia_Playbackrate;
            // Up is more: every 10 pixels one hundredth.
            const int32_t steps = (t.MausToCommandYOffset - mouse.y()) / 10;
            if (steps == 0)
                break;
            if (TMehrSpurControlView* tl = t.MSControl())
                tl->SetMerkeUndoVersion();
            // The rate applies to video and audio, the volume to audio only. A selected command
            // that does not fit returns before Refresh and stays unchanged.
            const auto apply = [&](TQuovantaObjectLoadObjectCommand& C) {
                TZRL_StreamingMediaDataObject* d = C.StreamingMediaDataObject();
                if (rate && StreamsMedia(C))
                    d->SetPlaybackRate(d->PlaybackRate() + steps * 0.01);
                else if (!rate && C.StreamAudio())
                    d->SetAudioMasterVolumeFactor(d->AudioMasterVolumeFactor() + steps * 0.01);
                else
                    return;
                C.Refresh();
            };
            if (single)
                apply(*this);
            else
                ForEachSelectedLoad(m, apply);
            const QRect handle = rate ? Rect_Anfasser_StreamingMedia_PlaybackRate(SpurControl)
                                      : Rect_Anfasser_StreamingMedia_Volume(SpurControl);
            t.SetMausPos(QPoint(handle.left(), t.MausToCommandYOffset));
            break;
        }
        default:
            // Modes not listed above, such as moving the start time or scaling the command, are
            // carried out by the base class, and its return value is passed on.
            result = TQuovantaCustomLoadObjectCommand::CommandMehrSpurModusVerarbeitung(SpurControl);
            break;
        }
    } catch (const std::exception& e) {
        LogEdit(this, "CommandMehrSpurModusVerarbeitung", e);
    }
    return result;
}

// ---------------------------------------------------------------------------
// Fade areas kept apart

void TQuovantaObjectLoadObjectCommand::Setze_ASCTime_MoveStartZeit(int64_t Wert) {
    // Keeps the fade-in between 0 and what the fade-out leaves free. With a duration of 100 and a
    // fade-out of 30, a request for 90 becomes 70. The last max is needed because the free part is
    // negative when the fade-out is longer than the command. Unlike the mouse scaling, this allows
    // the two fades to touch.
    Wert = std::max<int64_t>(Wert, 0);
    Wert = std::min(Wert, Dauer() - ASCTime_MoveDauer());
    SetASCTime_MoveStartZeit(std::max<int64_t>(Wert, 0));
    CheckCommandsInProgressTimes();
}

void TQuovantaObjectLoadObjectCommand::Setze_ASCTime_MoveDauer(int64_t Wert) {
    Wert = std::max<int64_t>(Wert, 0);
    // The same limit seen from the other side: the fade-in keeps its length and the fade-out takes
    // at most the rest of the duration.
    Wert = std::min(Wert, Dauer() - ASCTime_MoveStartZeit());
    SetASCTime_MoveDauer(std::max<int64_t>(Wert, 0));
    CheckCommandsInProgressTimes();
}

void TQuovantaObjectLoadObjectCommand::CheckStartZeitDelta(int64_t& Delta) {
    TQuovantaCustomLoadObjectCommand::CheckStartZeitDelta(Delta);
    // In single mode only the base class limits the difference; the fade areas then do not hold
    // the start back.
    if (ShowModelServices().SingleModeActive())
        return;
    // r is the fade-out's start and s the fade-in's end, both measured from the start of the
    // command. With duration 100, fade-out 20 and fade-in 30, r is 80 and s is 30. A difference of
    // 60 is cut to 49, which puts the fade-in's end at 79, one unit before the fade-out.
    const int64_t r = Dauer() - ASCTime_MoveDauer();
    const int64_t s = ASCTime_MoveStartZeit();
    if (s + Delta >= r - 1)
        Delta = r - s - 1;
}

void TQuovantaObjectLoadObjectCommand::CheckDauerDelta(int64_t& Delta) {
    TQuovantaCustomLoadObjectCommand::CheckDauerDelta(Delta);
    if (ShowModelServices().SingleModeActive())
        return;
    // Here the end moves and takes the fade-out's start with it. With r = 80 and s = 30, a
    // difference of -60 is cut to 31 - 80 = -49, so the fade-out starts at 31, one unit behind the
    // fade-in.
    const int64_t r = Dauer() - ASCTime_MoveDauer();
    const int64_t s = ASCTime_MoveStartZeit();
    if (r + Delta <= s + 1)
        Delta = s + 1 - r;
}

// ---------------------------------------------------------------------------
// Scaling

void TQuovantaObjectLoadObjectCommand::CommandScalerData_Update() {
    try {
        TQuovantaCustomLoadObjectCommand::CommandScalerData_Update();
        // The positions are stored as absolute values before scaling. CommandScaler_ScaleExecute
        // computes from them and not from the current ones, so repeated mouse moves do not
        // multiply an already scaled result. If the scaler data is not of this type, only the base
        // class part is stored.
        if (auto* d = dynamic_cast<TQuovantaObjectLoadObjectCommandScalerData*>(CommandScalerData())) {
            d->Init_MinPos = GetMinPosition();
            d->Init_ASC_Position_MoveStartZeit = ASC_Position_MoveStartZeit();
            d->Init_ASC_Position_MoveDauer = ASC_Position_MoveDauer();
        }
    } catch (const std::exception& e) {
        LogEdit(this, "CommandScalerData_Update", e);
    }
}

void TQuovantaObjectLoadObjectCommand::CommandScaler_ScaleExecute() {
    try {
        auto* d = dynamic_cast<TQuovantaObjectLoadObjectCommandScalerData*>(CommandScalerData());
        TCommandListmanager* m = ParentCommandListManager();
        if (!d || !m || !m->Scaler_Data()->Scaler_FactorOK)
            return;
        // The method serves two passes. While checking, it hands the scaled positions to the
        // scaler and leaves the command alone; with saScale it writes them. Both compute the
        // positions in the same way, so a change to one pass usually needs its match in the other.
        const bool checking = m->Scaler_Action() != saScale;
        bool scaleStart = true, scaleEnd = true;
        GetScaleStartAndEnd(scaleStart, scaleEnd);
        const auto scaled = [&](int64_t Init, bool& Moved) {
            Moved = false;
            return m->Scaler_Scale(Init, CommandScalesPartial(), &Moved);
        };
        bool moved = false;
        int64_t newStart = StartZeit();
        if (scaleStart) {
            if (checking) {
                // The front of the preload time is checked as well as the start, since it lies
                // before the start and can meet a limit first. It is not written in the scaling
                // pass.
                const int64_t p = scaled(d->Init_MinPos, moved);
                m->Scaler_CheckPositionForCommand(this, p, d->Init_MinPos, !moved, 0, -1, -1);
            }
            newStart = scaled(d->Init_StartPos, moved);
            if (checking)
                m->Scaler_CheckPositionForCommand(this, newStart, d->Init_StartPos, !moved, 0, -1, -1);
            else
                Setze_StartZeit(newStart);
        }
        if (m->Scaler_ScaleStartZeitOnly())
            return;
        int64_t newEnd = d->Init_EndPos;
        if (scaleEnd) {
            newEnd = scaled(d->Init_EndPos, moved);
            if (checking)
                m->Scaler_CheckPositionForCommand(this, newEnd, d->Init_EndPos, !moved, 0, -1, -1);
            else
                Setze_Dauer(newEnd - StartZeit());
        } else if (!checking) {
            // Only the start scales: the duration is recomputed so that the end stays where it
            // was. Start 100 to 150 with the end at 200 leaves 50.
            Setze_Dauer(d->Init_EndPos - StartZeit());
        }
        if (scaleStart) {
            const int64_t p = scaled(d->Init_ASC_Position_MoveStartZeit, moved);
            if (checking) {
                // With only the start scaling, the fade-out stays in place, so the fade-in's end
                // is checked against the range from the new start to one unit before the fade-out.
                if (!scaleEnd)
                    m->Scaler_CheckPositionForCommand(this, p, d->Init_ASC_Position_MoveStartZeit, !moved, 0,
                                                      newStart, ASC_Position_MoveDauer() - 1);
            } else {
                // The plain setter is used on purpose of order: the fade-out still has its old
                // length here. Halving a duration of 100 with two fades of 40 would let
                // Setze_ASCTime_MoveStartZeit cut the fade-in to 50 - 40 = 10 instead of 20.
                SetASCTime_MoveStartZeit(p - StartZeit());
            }
        }
        if (scaleEnd) {
            const int64_t p = scaled(d->Init_ASC_Position_MoveDauer, moved);
            if (checking) {
                if (!scaleStart)
                    m->Scaler_CheckPositionForCommand(this, p, d->Init_ASC_Position_MoveDauer, !moved, 0,
                                                      ASC_Position_MoveStartZeit() + 1, newEnd);
            } else {
                // The fade-out is stored as a length back from the end, so the new duration must
                // be set before this subtraction.
                SetASCTime_MoveDauer(GetMaxPosition() - p);
            }
        }
        if (!checking)
            CheckCommandsInProgressTimes();
    } catch (const std::exception& e) {
        LogEdit(this, "CommandScaler_ScaleExecute", e);
    }
}

// ---------------------------------------------------------------------------
// The link to another object

void TQuovantaObjectLoadObjectCommand::UpdateConnections() {
    TQuovantaCustomLoadObjectCommand::UpdateConnections();
    // Cleared first, so the early return for a command without a link does not leave a pointer
    // from an earlier call. CheckConnections takes a non-null pointer as the link's target.
    ConnectionCommandMerker_ConnectToCommand = nullptr;
    const int32_t link = FSettings.IndexObjectToDraw;
    if (link == 0 || link == -999999)
        return;
    TQuovantaObjectLoadObjectCommand* target = nullptr;
    // The link is stored as a difference of addresses, so the target is looked up at this
    // command's address plus the link. A command that would find itself is not remembered.
    if (FindReferenceLoadObjectCommand(target, Address() + link, false, false, 0, 0, nullptr) && target &&
        target != this)
        ConnectionCommandMerker_ConnectToCommand = target;
}

void TQuovantaObjectLoadObjectCommand::CheckConnections(int32_t AddressDiff) {
    TQuovantaCustomLoadObjectCommand::CheckConnections(AddressDiff);
    // The remembered target gives the exact answer after a move: with this command at 10 and its
    // target at 14 the link is 4; if this one moves to 12, it becomes 2. The pointer is used once
    // and cleared, and the target object must still exist at this point because its deleted flag
    // is read. A deleted target leads to the search below.
    if (TQuovantaObjectLoadObjectCommand* target = ConnectionCommandMerker_ConnectToCommand) {
        ConnectionCommandMerker_ConnectToCommand = nullptr;
        if (!target->CommandDeleted()) {
            SetIndexObjectToDraw(target->Address() - Address());
            return;
        }
    }
    const int32_t link = FSettings.IndexObjectToDraw;
    if (link == 0 || link == -999999)
        return;
    TQuovantaObjectLoadObjectCommand* b = nullptr;
    bool direct = false;
    if (!FindReferenceLoadObjectCommand(b, Address() + link, true, true, AddressDiff, link, &direct) || !b)
        return;
    // The command found first becomes the link before the chain is followed, so it remains the
    // result if no later one has visible data. If nothing was found, the old link stays.
    SetIndexObjectToDraw(b->Address() - Address());
    if (direct || AddressDiff == 0)
        return;
    // A chain of links is followed for at most 10 hops.
    for (int32_t hop = 0; hop < 10 && b->Settings().IndexObjectToDraw != 0 &&
                          b->Settings().IndexObjectToDraw != -999999;
         ++hop) {
        TQuovantaObjectLoadObjectCommand* next = nullptr;
        if (!b->FindReferenceLoadObjectCommand(next, b->Address() + b->Settings().IndexObjectToDraw, true, true, 0,
                                               0, nullptr) ||
            !next || next == b)
            break;
        // The walk goes on through commands without visible data and does not stop at the first
        // one that has some, so the last visible one reached wins. The hop limit also ends a chain
        // that leads back into itself.
        b = next;
        if (b->HasVisibleDataToDraw())
            SetIndexObjectToDraw(b->Address() - Address());
    }
}

} // namespace marlith
