// The D-VEX commands on their track: drawing, hit tests, the edit modes the
// mouse offers over them, the drags in those modes and the hint texts.

#include "devices/DVex_Commands.h"

#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/commands/SpurPaintResources.h"
#include "core/Globale_Definitionen_Texts.h"

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace marlith {

namespace dvexpaint {

const QColor Aqua(0, 255, 255), Yellow(255, 255, 0), Fuchsia(255, 0, 255), Red(255, 0, 0), Silver(192, 192, 192),
    White(255, 255, 255), Black(0, 0, 0), Grey(128, 128, 128);
const QString CRLF = QStringLiteral("\r\n");

// Accepts null and a track without a SpurControlClass, so callers can pass the view unchecked and
// use T freely once this has returned true.
bool IsDVEXTrack(TSpurControlView* T) {
    return T && T->SpurControlClass() && T->SpurControlClass()->InheritsFrom(DVEXSpurControlClass());
}

// The class test alone does not make the view paintable. The cast can still fail on a D-VEX track,
// so the painting code tests this result for null before using it.
TDVEXTrackPaintView* PaintView(TSpurControlView* T) {
    return IsDVEXTrack(T) ? dynamic_cast<TDVEXTrackPaintView*>(T) : nullptr;
}

// Drawing goes through here with false as the second argument, while most of the hit tests and
// drags below call PositionToPixel with true. Keep that split when adding a mark or its mouse
// zone.
int32_t Px(TSpurControlView* T, int64_t P) { return T->PositionToPixel(P, false); }

// The outline of the rectangle X1,Y1 .. X2,Y2 (right and bottom exclusive).
void Frame(QPainter& G, int X1, int Y1, int X2, int Y2, const QColor& C) {
    // Pen and brush stay changed after the call, even when nothing is drawn. Callers therefore put
    // their drawing between save and restore of the painter.
    G.setPen(C);
    G.setBrush(Qt::NoBrush);
    if (X2 - X1 < 1 || Y2 - Y1 < 1)
        return;
    G.drawRect(QRect(QPoint(X1, Y1), QPoint(X2 - 1, Y2 - 1)));
}

void Fill(QPainter& G, int X1, int Y1, int X2, int Y2, const QBrush& B) {
    // QRect built from two points includes both corners, hence the minus one: X1 = 10 and X2 = 15
    // fill the five columns 10 to 14. Empty or reversed ranges draw nothing, so callers may pass
    // spans that have shrunk to zero.
    if (X2 > X1 && Y2 > Y1)
        G.fillRect(QRect(QPoint(X1, Y1), QPoint(X2 - 1, Y2 - 1)), B);
}

// A line from (X1, Y1) up to, not including, (X2, Y2).
void Line(QPainter& G, int X1, int Y1, int X2, int Y2, const QColor& C) {
    G.setPen(C);
    // Without this test a line of no length would still reach drawLine and set a pixel.
    if (X1 == X2 && Y1 == Y2)
        return;
    // drawLine paints both end points, so the end is pulled back by one pixel against the
    // direction of travel. From y = 20 to y = 10 the pixels 20 down to 11 are set.
    if (X1 == X2)
        G.drawLine(X1, Y1, X2, Y2 > Y1 ? Y2 - 1 : Y2 + 1);
    else if (Y1 == Y2)
        G.drawLine(X1, Y1, X2 > X1 ? X2 - 1 : X2 + 1, Y2);
    else
        G.drawLine(X1, Y1, X2, Y2);
}

// nearbyint follows the current rounding mode, which by default sends halves to the even
// neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundHalfEven(double V) { return int32_t(std::nearbyint(V)); }

bool Shift() { return ShowModelServices().ModifierKeys().Shift; }
bool LeftButton(TSpurControlView* T) { return (T->MausKeys & MausKeys_LeftButton) != 0; }
// The drag handles are offered in these two scan modes. In other modes the callers skip their
// handles and go on to the inherited modes.
bool HandlesAllowed(TScanCommandMode M) { return M == ScanAllModi || M == ScanExtendedmodi; }

std::vector<TCustomCommand*> SelectedOf(TCommandListmanager* M, TCommandClass Class) {
    // The search is finished before the caller changes anything, so editing times or values of the
    // commands found cannot disturb the running iteration. M must not be null; the drag methods
    // test their manager first.
    std::vector<TCustomCommand*> result;
    TSelCommandSearchStruct s;
    for (TCustomCommand* c = M->FindFirstSelectedCommand(Class, s); c; c = M->FindNextSelectedCommand(s))
        result.push_back(c);
    return result;
}

// The pixel of the next command of the list, or Fallback.
int32_t NextPixel(TCustomCommand* C, TSpurControlView* T, int32_t Fallback) {
    // Used where the effect of a command lasts until the next one starts, such as a lit lamp or a
    // relay state. For the last command of the list the caller's Fallback, near the track width,
    // closes the span.
    TCustomCommand* next = C->CommandAtRelativePos(1, false);
    return next ? Px(T, next->StartZeit()) : Fallback;
}

QString Time(int64_t P) { return ShowModelServices().PositionToTimeStr(P); }

void DrawPicture(QPainter& G, const QImage* Img, int X1, int Y1, int X2, int Y2) {
    // The image is scaled to fill the rectangle, so a target narrower than the picture squeezes it
    // instead of cutting it off. A missing or null image is skipped.
    if (Img && !Img->isNull() && X2 > X1 && Y2 > Y1)
        G.drawImage(QRect(QPoint(X1, Y1), QPoint(X2 - 1, Y2 - 1)), *Img);
}

} // namespace dvexpaint

using namespace dvexpaint;

// ---------------------------------------------------------------------------
// Lamp and flash

void TDVEXLampCommand::Paint(TSpurControlView* T, int32_t Ebene, QPainter* G) {
    TDVEXTrackPaintView* view = PaintView(T);
    TCommandListmanager* m = ParentCommandListManager();
    // Drawing happens on level 0 alone; a call for another Ebene returns without touching the
    // painter.
    if (CommandDeleted() || !view || !G || Ebene != 0)
        return;
    const QRect clip = view->DVEXSpurClipRect();
    const int64_t S = StartZeit(), D = Dauer();
    // StartPixel and EndPixel are members, not locals: the flash drawing reads EndPixel after it
    // has called this method.
    StartPixel = Px(T, S);
    if (StartPixel > clip.right())
        return;
    const int32_t h = T->ClientHeight();
    // Brightness 100 ends one pixel below the top edge. With h = 60, bottom is 58 and scale is 57,
    // so 100% reaches y = 1 and 50% reaches 58 - 28 = 30.
    const int32_t bottom = h - 2, scale = h - 3;
    EndPixel = Px(T, S + D);
    const QColor c = Selected() ? Aqua : Yellow;
    G->save();
    int32_t right = EndPixel;
    // A lamp that ends lit stays lit until the next command, so a flat bar is drawn from the end
    // of the fade to the start of that command. right then moves along with it, which lets the
    // test below judge the visible extent including the bar.
    if (FEndHelligkeit >= 1) {
        const int32_t r = NextPixel(this, T, T->ClientWidth());
        if (EndPixel + 1 < r)
            Fill(*G, EndPixel + 1, bottom - FEndHelligkeit * scale / 100, r, bottom, c);
        right = r;
    }
    if (right < clip.left()) {
        G->restore();
        return;
    }
    // The curve starts from the brightness the previous command left behind. A flash without a
    // fade-in does not build on that value and starts from dark.
    float B = float(PrevEndHelligkeit());
    auto* flash = dynamic_cast<TDVEXFlashCommand*>(this);
    if (flash && flash->FadeIn() < 1)
        B = 0;
    // Columns outside the clip rectangle are not calculated. This bounds the loop by the visible
    // width, however long the command is at the current zoom.
    StartSimPixel = std::max<int32_t>(clip.left(), StartPixel);
    EndSimPixel = std::min<int32_t>(clip.right(), EndPixel);
    // Zoomed in far enough, neighbouring columns fall into the same raster step and are drawn with
    // the same value, so the curve shows as stairs. With a Raster of 100 and 20 samples per pixel,
    // 50 > 20 holds and about five columns share one step.
    const bool snap = double(Raster / 2) > view->DVEXSamplesPerPixel();
    for (int32_t x = StartSimPixel; x <= EndSimPixel; ++x) {
        int64_t p = T->PixelToPosition(x, false);
        if (snap)
            p = RasterPosition(p);
        // A column is drawn upwards from the bottom line to its brightness. At 0 it is left out,
        // so dark stretches keep the background.
        const int32_t v = RoundHalfEven(CalcBrightness(p, B));
        if (v > 0)
            Line(*G, x, bottom - v * scale / 100, x, bottom, c);
    }
    if (Selected()) {
        // Below 16 pixels there is no room for a handle, so the selection is shown in fuchsia
        // without one. A command whose start and end share a pixel gets a single line, since a
        // frame of no width would draw nothing.
        if (EndPixel - StartPixel < 16) {
            if (StartPixel == EndPixel)
                Line(*G, StartPixel, 0, StartPixel, bottom, Fuchsia);
            else
                Frame(*G, StartPixel, 0, EndPixel, bottom, Fuchsia);
        } else {
            Frame(*G, StartPixel, 0, EndPixel, h - 1, Red);
            // The handle sits at the end brightness and appears on the actual command alone, even
            // when several are selected. CalcCommandMehrSpurModus looks for the mouse around the
            // same spot.
            if (m && m->ActualCommand() == this)
                DrawAnfasser(*G, EndPixel - 3, HelligkeitToYPixel(FEndHelligkeit, bottom) - 2, aaLeftTop);
        }
    } else if (int32_t(B) == FEndHelligkeit && B == float(FEndHelligkeit)) {
        Frame(*G, StartPixel - 1, 0, EndPixel, bottom, c);
        Line(*G, StartPixel, 0, EndPixel, bottom, Silver);
        Line(*G, StartPixel, bottom, EndPixel, 0, Silver);
    }
    // The painter is restored first, so PaintAfterPaint receives it in the state the caller handed
    // over.
    G->restore();
    PaintAfterPaint(T, QRect(QPoint(StartPixel, 0), QPoint(EndPixel, bottom)), G);
}

void TDVEXFlashCommand::Paint(TSpurControlView* T, int32_t Ebene, QPainter* G) {
    // The lamp drawing comes first: it sets EndPixel, which is tested below, and the handles must
    // lie on top of the curve.
    TDVEXLampCommand::Paint(T, Ebene, G);
    TCommandListmanager* m = ParentCommandListManager();
    if (CommandDeleted() || !PaintView(T) || !G || Ebene != 0 || !Selected() || !m || m->ActualCommand() != this ||
        EndPixel - StartPixel <= 15)
        return;
    const int64_t S = StartZeit(), D = Dauer();
    const int32_t h = T->ClientHeight();
    G->save();
    G->setPen(Red);
    G->setBrush(White);
    // The period handle sits at the bottom edge and the two fade handles at the top, which keeps
    // them apart when their times coincide. The fade-out is measured back from the end: with S =
    // 1000, D = 500 and a fade-out of 100 its handle is at 1400. Positions come from the FPossible
    // values, as in the hit test and the drag.
    DrawAnfasser(*G, Px(T, S + FPossiblePeriod) - 3, h - 2, aaLeftBottom);
    DrawAnfasser(*G, Px(T, S + FPossibleFadeIn) - 3, 0, aaLeftTop);
    DrawAnfasser(*G, Px(T, S + D - FPossibleFadeOut) - 3, 0, aaLeftTop);
    G->restore();
}

bool TDVEXLampCommand::IsPosInCommand(TSpurControlView* T, QPoint APos, TRect* Ext, bool Tolerance) {
    if (!IsDVEXTrack(T) || !T->SpurControlClass()->InheritsFrom(SpurControlClass()))
        return false;
    const int64_t S = StartZeit(), D = Dauer();
    const int32_t h = T->ClientHeight();
    bool hit = false;
    // The inherited test gets nullptr for the rectangle because Ext is to be filled further down,
    // after the brightness test has confirmed the hit.
    if (TDVEXCommand::IsPosInCommand(T, APos, nullptr, Tolerance)) {
        // A selected lamp can be grabbed anywhere in its box. An unselected one counts from two
        // pixels above its curve downwards, as y grows towards the bottom, so a click in the empty
        // area above the curve misses it.
        hit = Selected() ||
              APos.y() + 2 >= HelligkeitToYPixel(RoundHalfEven(BrightnessAtPosition(T->PixelToPosition(APos.x(), true))), h);
    } else if (FEndHelligkeit >= 1) {
        // Outside its own duration a lamp can still be hit on the lit bar that runs to the next
        // command. This holds in SBM_Normal alone and needs a mouse at or just above the level of
        // the end brightness.
        TMehrSpurControlView* control = T->MSControl();
        const TSBMModus mode = control ? control->SpurBearbeitungsModus() : SBM_Normal;
        const int32_t right = NextPixel(this, T, T->ClientWidth());
        hit = mode == SBM_Normal && Px(T, S) <= APos.x() && APos.x() <= right + 2 &&
              APos.y() >= HelligkeitToYPixel(FEndHelligkeit, h) - 2;
    }
    // The rectangle covers start to end of the duration even when the bar behind it was hit.
    // Callers rely on this: a mouse well to the right of Ext->Right tells them that the bar was
    // meant.
    if (hit && Ext)
        *Ext = TRect{T->PositionToPixel(S, true), 0, T->PositionToPixel(S + D, true), h};
    return hit;
}

TMehrSpurmodus TDVEXLampCommand::CalcCommandMehrSpurModus(TSpurControlView* T, TScanCommandMode Mode) {
    TCommandListmanager* m = ParentCommandListManager();
    // While a mode is running no new one is offered; the drag goes on in
    // CommandMehrSpurModusVerarbeitung. The returned mode says what the mouse would do here, and
    // the handles below enter it on the track when the left button is down.
    if (!IsDVEXTrack(T) || !m || T->GetMehrSpurModus() != msmIdle)
        return msmIdle;
    TRect ext;
    const QPoint mouse = T->MausPos;
    if (!IsPosInCommand(T, mouse, &ext, false))
        return msmIdle;
    const int32_t x = mouse.x(), y = mouse.y(), h = T->ClientHeight();
    const int64_t end = StartZeit() + Dauer();
    // At low brightness the handle would lie on the lower edge. Capping it at h - 3 keeps the four
    // pixel zone around it inside the track.
    const int32_t b = std::min(HelligkeitToYPixel(FEndHelligkeit, h), h - 3);
    const bool wide = ext.Right - ext.Left > 15;
    const bool relative = ShowModelServices().SwapYFineModeChecked();
    // The handle zone runs from six pixels left of the end to six pixels right of it. From the end
    // pixel onwards the drag changes brightness and duration, left of it the brightness alone.
    // With the end at 300, x = 302 gives both and x = 296 gives brightness. Shift opens the zone
    // for commands too narrow to show a handle.
    if ((wide || Shift()) && x <= ext.Right + 6 && HandlesAllowed(Mode) && Selected() && std::abs(y - b) <= 4) {
        const int32_t endPx = T->PositionToPixel(end, true);
        if (x >= endPx) {
            T->SetDefaultCursor(crDVEXMoveXY);
            m->SetActualCommand(this);
            if (LeftButton(T)) {
                T->SetMehrSpurModus(msmDCMoveEndHelligkeitAndDauer);
                T->SetMausPosXToBasePos(end, true);
                // What is stored depends on the fine mode. In relative mode it is the mouse height
                // from which travel is counted; otherwise it is the distance from the handle, so
                // that a grab two pixels below it does not make the brightness jump.
                T->MausToCommandYOffset = relative ? T->MausPos.y() : T->MausPos.y() - b;
            }
            return msmDCMoveEndHelligkeitAndDauer;
        }
        if (x >= endPx - 6) {
            T->SetDefaultCursor(crDVEXSizeNS);
            m->SetActualCommand(this);
            if (LeftButton(T)) {
                T->SetMehrSpurModus(msmDCMoveEndHelligkeit);
                // The mouse is put on the handle's height before the offset is read from MausPos;
                // keep this order.
                T->SetMausPos(QPoint(x, b));
                T->MausToCommandYOffset = relative ? T->MausPos.y() : T->MausPos.y() - b;
            }
            return msmDCMoveEndHelligkeit;
        }
    }
    const TMehrSpurmodus result = TDVEXCommand::CalcCommandMehrSpurModus(T, Mode);
    if (result == msmMoveCommand) {
        T->SetDefaultCursor(crDVEXMoveFadeCommand);
        // The end pixel of now, not of the last drawing (a command not drawn
        // yet has none).
        if (x > T->PositionToPixel(end, true) + 2) {
            T->SetDefaultCursor(crDVEXMoveFadeCommandSpecial);
            if (LeftButton(T) && FEndHelligkeit > 0) {
                // The whole lit chain: back to the first lit command after a
                // dark one, forward to the next fade to dark.
                m->MultiSelect = true;
                // With end brightnesses 0, 50, 80, 30, 0, 60 and the 80 grabbed, the loops select
                // 50 going back, then 30 and the following 0 going forward. The casts require the
                // neighbours in the list to be lamp commands.
                for (TCustomCommand* c = CommandAtRelativePos(-1, false);
                     c && static_cast<TDVEXLampCommand*>(c)->FEndHelligkeit > 0;
                     c = c->CommandAtRelativePos(-1, false))
                    c->SetSelected(true);
                for (TCustomCommand* c = CommandAtRelativePos(1, false); c; c = c->CommandAtRelativePos(1, false)) {
                    c->SetSelected(true);
                    // The test follows the selection, so the command that fades to dark still
                    // belongs to the chain and moves with it.
                    if (static_cast<TDVEXLampCommand*>(c)->FEndHelligkeit < 1)
                        break;
                }
            }
        }
    }
    return result;
}

bool TDVEXLampCommand::CommandMehrSpurModusVerarbeitung(TSpurControlView* T) {
    // False means that nothing was done here, be it a foreign track or a mouse that has not moved.
    // Once a lamp drag is recognised the answer is true, even if no value changes.
    if (!IsDVEXTrack(T) || !T->MausMoved)
        return false;
    const TMehrSpurmodus mode = T->GetMehrSpurModus();
    if (mode != msmMoveDauer && mode != msmDCMoveEndHelligkeitAndDauer && mode != msmDCMoveEndHelligkeit)
        return TDVEXCommand::CommandMehrSpurModusVerarbeitung(T);
    TCommandListmanager* m = ParentCommandListManager();
    if (!m)
        return true;
    TShowModelServices& services = ShowModelServices();
    const bool single = services.SingleModeActive();
    const int32_t h = T->ClientHeight();
    T->oldDauer = Dauer();
    // Kept from before the change because it decides below which selected lamps follow the drag.
    const int32_t e0 = FEndHelligkeit;
    if (mode != msmMoveDauer) {
        const bool relative = services.SwapYFineModeChecked();
        // Relative mode counts one percent per pixel upwards: a stored height of 200 and a mouse
        // at 195 give +5. Otherwise the mouse height, corrected by the grab offset, is turned into
        // a brightness and compared with the present one.
        int32_t delta = relative ? T->MausToCommandYOffset - T->MausPos.y()
                                 : YPixelToHelligkeit(T->MausPos.y() - T->MausToCommandYOffset, h) - FEndHelligkeit;
        T->DeltaY = delta;
        if (delta != 0) {
            if (single) {
                SetEndHelligkeit(FEndHelligkeit + delta);
                Refresh();
            } else {
                std::vector<TDVEXLampCommand*> along;
                for (TCustomCommand* c : SelectedOf(m, TDVEXLampCommand::Class())) {
                    auto* l = static_cast<TDVEXLampCommand*>(c);
                    // When a lit end is dragged, selected commands that end dark stay dark, so
                    // fades to black survive a common change. If the grabbed command itself ends
                    // dark, the whole selection follows.
                    if (e0 == 0 || l->FEndHelligkeit > 0)
                        along.push_back(l);
                }
                // One common delta is narrowed by each command in turn, which keeps the
                // differences between them. For 90 and 40 a wish of +20 becomes +10, giving 100
                // and 50. Applying it has to wait for a second loop, when the tightest limit is
                // known.
                for (TDVEXLampCommand* l : along)
                    delta = std::clamp(delta, -l->FEndHelligkeit, 100 - l->FEndHelligkeit);
                for (TDVEXLampCommand* l : along) {
                    l->SetEndHelligkeit(l->FEndHelligkeit + delta);
                    l->Refresh();
                }
            }
            // Travel already used must not count again. The reference height and the mouse are set
            // to the new brightness, so the next move is measured from there.
            if (relative) {
                T->MausToCommandYOffset = HelligkeitToYPixel(FEndHelligkeit, h);
                T->SetMausPos(QPoint(T->MausPos.x(), T->MausToCommandYOffset));
            }
        }
        // The combined mode carries on to the duration; the pure brightness mode ends here.
        if (mode == msmDCMoveEndHelligkeit)
            return true;
    }
    int64_t delta = 0;
    if (!T->CalcDeltaX(this, StartZeit() + Dauer(), delta, -1, true, true))
        return true;
    T->DeltaX = delta;
    if (single) {
        Setze_Dauer(Dauer() + delta);
    } else {
        // No selected lamp may drop below duration zero or run into its successor. Durations of
        // 500 and 300 with a delta of -400 are limited to -300 and become 200 and 0.
        for (TCustomCommand* c : SelectedOf(m, TDVEXLampCommand::Class()))
            delta = std::clamp(delta, -c->Dauer(), c->GetMaxDauerToNext() - c->Dauer());
        // This loop covers a wider class than the limits above, so commands of other kinds in the
        // selection follow the drag. Transport commands keep their duration and shift their start
        // instead, which holds their distance to the dragged end.
        for (TCustomCommand* c : SelectedOf(m, TCustomMoveDauerAndStartZeitWithOthersCommand::Class())) {
            if (c->CommandClass()->InheritsFrom(TDVEXTransportCommand::Class()))
                c->SetStartZeit(c->StartZeit() + delta);
            else
                c->Setze_Dauer(c->Dauer() + delta);
        }
    }
    // The mouse is set back on the end of the command after a real change, so it stays on the
    // handle when the delta was limited.
    if (Dauer() != T->oldDauer)
        T->SetMausPosXToBasePos(StartZeit() + Dauer(), services.XFineModeChecked());
    return true;
}

QString TDVEXLampCommand::GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) {
    if (AMode == msmIdle)
        return QString();
    QString text;
    // The inherited text is asked for one level at a time, so the lines added here land between
    // its first, middle and last parts. Passing the whole Level at once would put them behind
    // everything inherited.
    if (Level.Contains(gmdlFirst)) {
        text += TDVEXCommand::GetModeDescription(AMode, {gmdlFirst});
        if (AMode == msmDCMoveEndHelligkeitAndDauer)
            text += QStringLiteral("Duration and Brightness: %1, %2%\r\n").arg(Time(Dauer())).arg(FEndHelligkeit);
        else if (AMode == msmDCMoveEndHelligkeit)
            text += QStringLiteral("Brightness: %1%\r\n").arg(FEndHelligkeit);
    }
    if (Level.Contains(gmdlMiddle))
        text += TDVEXCommand::GetModeDescription(AMode, {gmdlMiddle}) +
                QStringLiteral("\r\nBrightness: %1%  ").arg(FEndHelligkeit) +
                QStringLiteral("\r\nFade-curve: %1  ").arg(FCurveName);
    if (Level.Contains(gmdlLast))
        text += TDVEXCommand::GetModeDescription(AMode, {gmdlLast});
    return text;
}

TMehrSpurmodus TDVEXFlashCommand::CalcCommandMehrSpurModus(TSpurControlView* T, TScanCommandMode Mode) {
    TCommandListmanager* m = ParentCommandListManager();
    if (!IsDVEXTrack(T) || !m || T->GetMehrSpurModus() != msmIdle)
        return msmIdle;
    TRect ext;
    const QPoint mouse = T->MausPos;
    if (!IsPosInCommand(T, mouse, &ext, false))
        return msmIdle;
    const int32_t x = mouse.x(), y = mouse.y(), h = T->ClientHeight();
    const int64_t S = StartZeit(), D = Dauer();
    if ((ext.Right - ext.Left > 15 || Shift()) && x <= ext.Right + 6 && HandlesAllowed(Mode) && Selected()) {
        struct Handle {
            int64_t Position;
            bool Hit;
            int32_t Cursor;
            TMehrSpurmodus Mode;
        };
        // A handle can be caught up to three pixels to either side of its position, seven columns
        // in total.
        const auto near = [&](int64_t P) { return std::abs(x - T->PositionToPixel(P, true)) <= 3; };
        const Handle handles[] = {
            {S + FPossiblePeriod, near(S + FPossiblePeriod) && y >= h - 4, crDVEXMovePeriod, msmDFMovePeriod},
            {S + FPossibleFadeIn, near(S + FPossibleFadeIn) && y <= 4, crDVEXMoveFadeIn, msmDFMoveFadeIn},
            {S + D - FPossibleFadeOut, near(S + D - FPossibleFadeOut) && y <= 4, crDVEXMoveFadeOut,
             msmDFMoveFadeOut},
        };
        // The first match wins, so the order in the table matters. With D = 1000, a fade-in of 400
        // and a fade-out of 600 both top handles lie at S + 400, and the fade-in is taken.
        for (const Handle& k : handles)
            if (k.Hit) {
                T->SetDefaultCursor(k.Cursor);
                m->SetActualCommand(this);
                if (LeftButton(T)) {
                    T->SetMehrSpurModus(k.Mode);
                    T->SetMausPosXToBasePos(k.Position, true);
                }
                return k.Mode;
            }
    }
    // The three handles of the flash have priority; the brightness and duration handles and the
    // plain move are left to the lamp.
    const TMehrSpurmodus result = TDVEXLampCommand::CalcCommandMehrSpurModus(T, Mode);
    // Further right the mouse is on the lit bar, where the lamp has already chosen the cursor for
    // moving a chain. That one must not be overwritten.
    if (result == msmMoveCommand && x <= T->PositionToPixel(S + D, true) + 2)
        T->SetDefaultCursor(crDVEXMoveFlashCommand);
    return result;
}

bool TDVEXFlashCommand::CommandMehrSpurModusVerarbeitung(TSpurControlView* T) {
    // A null track counts as idle and is handed to the lamp version, which rejects it with false.
    const TMehrSpurmodus mode = T ? T->GetMehrSpurModus() : msmIdle;
    if (mode != msmDFMovePeriod && mode != msmDFMoveFadeIn && mode != msmDFMoveFadeOut)
        return TDVEXLampCommand::CommandMehrSpurModusVerarbeitung(T);
    if (!IsDVEXTrack(T) || !T->MausMoved)
        return false;
    TCommandListmanager* m = ParentCommandListManager();
    if (!m)
        return true;
    const int64_t S = StartZeit(), D = Dauer();
    // The time the mouse is holding. The delta is measured from it, so it must match the position
    // that was stored when the drag began.
    const int64_t at = mode == msmDFMovePeriod   ? S + FPossiblePeriod
                       : mode == msmDFMoveFadeIn ? S + FPossibleFadeIn
                                                 : S + D - FPossibleFadeOut;
    int64_t delta = 0;
    if (!T->CalcDeltaX(this, at, delta, -1, true, true))
        return true;
    T->DeltaX = delta;
    std::vector<TDVEXFlashCommand*> along;
    if (ShowModelServices().SingleModeActive())
        along.push_back(this);
    else
        for (TCustomCommand* c : SelectedOf(m, TDVEXFlashCommand::Class()))
            along.push_back(static_cast<TDVEXFlashCommand*>(c));
    // The limits are gathered over all flashes concerned before one is changed. The period stays
    // between one Raster and the duration, the fades between 0 and the duration. std::clamp is
    // undefined when its upper bound is below the lower one, so std::max and std::min keep the
    // bounds in order, for example when a flash is shorter than one Raster.
    for (TDVEXFlashCommand* c : along) {
        const int64_t d = c->Dauer();
        if (mode == msmDFMovePeriod)
            delta = std::clamp(delta, Raster - c->FPossiblePeriod, std::max(Raster - c->FPossiblePeriod, d - c->FPossiblePeriod));
        else if (mode == msmDFMoveFadeIn)
            delta = std::clamp(delta, -c->FPossibleFadeIn, std::max(-c->FPossibleFadeIn, d - c->FPossibleFadeIn));
        else
            delta = std::clamp(delta, std::min(c->FPossibleFadeOut - d, c->FPossibleFadeOut), c->FPossibleFadeOut);
    }
    for (TDVEXFlashCommand* c : along) {
        if (mode == msmDFMovePeriod)
            c->SetPeriod(c->FPossiblePeriod + delta);
        else if (mode == msmDFMoveFadeIn)
            c->SetFadeIn(c->FPossibleFadeIn + delta);
        else
            c->SetFadeOut(c->FPossibleFadeOut - delta);
        c->Refresh();
    }
    // Worked out afresh from the values after the setters, so the mouse lands where the handle
    // really is and not where the mouse wanted it.
    const int64_t now = mode == msmDFMovePeriod   ? S + FPossiblePeriod
                        : mode == msmDFMoveFadeIn ? S + FPossibleFadeIn
                                                  : S + D - FPossibleFadeOut;
    T->SetMausPosXToBasePos(now, ShowModelServices().XFineModeChecked());
    return true;
}

QString TDVEXFlashCommand::GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) {
    if (AMode == msmIdle)
        return QString();
    QString text;
    // The hint reads FPeriod, FFadeIn and FFadeOut, whereas the handles are placed by the
    // FPossible values.
    if (Level.Contains(gmdlFirst)) {
        text += TDVEXLampCommand::GetModeDescription(AMode, {gmdlFirst});
        if (AMode == msmDFMovePeriod)
            text += QStringLiteral("Period: %1  \r\n").arg(Time(FPeriod));
        else if (AMode == msmDFMoveFadeIn)
            text += QStringLiteral("Fade-In: %1  \r\n").arg(Time(FFadeIn));
        else if (AMode == msmDFMoveFadeOut)
            text += QStringLiteral("Fade-Out: %1  \r\n").arg(Time(FFadeOut));
    }
    if (Level.Contains(gmdlMiddle))
        text += TDVEXLampCommand::GetModeDescription(AMode, {gmdlMiddle}) +
                QStringLiteral("\r\nPeriod: %1  ").arg(Time(FPeriod)) +
                QStringLiteral("\r\nFade-In: %1  ").arg(Time(FFadeIn)) +
                QStringLiteral("\r\nFade-Out: %1  ").arg(Time(FFadeOut)) +
                QStringLiteral("\r\nFlash-up-curve: %1  \r\nFlash-down-curve: %2  ")
                    .arg(FFlashUpCurveName, FFlashDownCurveName);
    if (Level.Contains(gmdlLast))
        text += TDVEXLampCommand::GetModeDescription(AMode, {gmdlLast});
    return text;
}

// ---------------------------------------------------------------------------
// Transport

void TDVEXTransportCommand::Paint(TSpurControlView* T, int32_t Ebene, QPainter* G) {
    TDVEXTrackPaintView* view = PaintView(T);
    TCommandListmanager* m = ParentCommandListManager();
    if (CommandDeleted() || !view || !G || Ebene != 0)
        return;
    const int64_t S = StartZeit(), D = Dauer();
    const int32_t x0 = Px(T, S);
    if (x0 > view->DVEXSpurClipRect().right())
        return;
    // The first part of the box stands for the afterglow time the device hooks give for this
    // track. It is filled black, and the slide number is written behind it.
    const int32_t xa = Px(T, S + DVEXDeviceHooks().AfterglowTime(T->Address()));
    const int32_t x1 = Px(T, S + D);
    G->save();
    if (x0 + 1 < xa)
        Fill(*G, x0 + 1, 2, xa - 1, 14, Black);
    if (Selected()) {
        Frame(*G, x0, 1, x1, 14, x1 - x0 > 6 ? Red : Fuchsia);
        if (x1 - x0 > 6 && m && m->ActualCommand() == this)
            DrawAnfasser(*G, x0 + 1, 2, aaLeftTop);
    } else {
        // An unselected transport looks like a raised button: left and top edges in the highlight
        // colour, right and bottom in the shadow colour.
        const TSpurPaintResources& r = SpurPaintResources();
        G->setPen(r.ColorHighlight);
        G->drawLine(x0, 14, x0, 1);
        G->drawLine(x0, 1, x1, 1);
        G->setPen(r.ColorShadow);
        G->drawLine(x1, 1, x1, 14);
        G->drawLine(x1, 14, x0, 14);
    }
    const QString number = FSlideNr == NewTraySlideNr ? QStringLiteral("NT") : QString::number(FSlideNr);
    const QFontMetrics fm(G->font());
    // The number is left out when it does not fit between the afterglow and the end of the
    // command, and the step count of a relative transport goes with it.
    if (fm.horizontalAdvance(number) < x1 - xa) {
        G->setPen(FIsRelativeTransport ? Yellow : White);
        G->setBrush(Qt::NoBrush);
        G->drawText(QPoint(xa, fm.ascent()), number);
        // A plus sign is added by hand, since QString::number writes a sign for negative values
        // alone: 3 shows as +3 and -2 as -2.
        if (FIsRelativeTransport)
            G->drawText(QPoint(xa, 17 + fm.ascent()),
                        (FSlideSteps > 0 ? QStringLiteral("+") : QString()) + QString::number(FSlideSteps));
    }
    G->restore();
    PaintAfterPaint(T, QRect(QPoint(x0, 0), QPoint(x1, 14)), G);
}

bool TDVEXTransportCommand::IsPosInCommand(TSpurControlView* T, QPoint APos, TRect* Ext, bool Tolerance) {
    // A transport occupies the top 14 pixels of the track. Further down the mouse misses it and is
    // free for other commands at the same time.
    return TDVEXCommand::IsPosInCommand(T, APos, Ext, Tolerance) && APos.y() < 14;
}

TMehrSpurmodus TDVEXTransportCommand::CalcCommandMehrSpurModus(TSpurControlView* T, TScanCommandMode Mode) {
    TCommandListmanager* m = ParentCommandListManager();
    if (!IsDVEXTrack(T) || !m || T->GetMehrSpurModus() != msmIdle)
        return msmIdle;
    TRect ext;
    const QPoint mouse = T->MausPos;
    if (!IsPosInCommand(T, mouse, &ext, false))
        return msmIdle;
    // The strip at the left edge changes the slide number. It is checked before the inherited
    // modes, which would otherwise claim the same pixels.
    if ((ext.Right - ext.Left > 15 || Shift()) && HandlesAllowed(Mode) && Selected() && mouse.x() <= ext.Left + 6) {
        T->SetDefaultCursor(crDVEXMoveSlideNr);
        m->SetActualCommand(this);
        if (LeftButton(T)) {
            T->MausToCommandYOffset = mouse.y();
            T->SetMehrSpurModus(msmDTMoveSlideNr);
        }
        return msmDTMoveSlideNr;
    }
    TMehrSpurmodus result = TDVEXCommand::CalcCommandMehrSpurModus(T, Mode);
    // Dragging the end of a transport does not change its duration; the inherited duration mode is
    // turned into a move of the whole command.
    if (result == msmMoveDauer || result == msmMoveCommand) {
        result = msmMoveCommand;
        T->SetDefaultCursor(crDVEXMoveSlideCommand);
        // If the inherited method has already started the drag, the mode on the track has to be
        // switched as well. The offset is the distance from the start to the mouse: a start of
        // 1000 grabbed at 1450 stores 450, so the command does not jump.
        if (T->GetMehrSpurModus() != msmIdle) {
            T->SetMehrSpurModus(msmMoveCommand);
            T->MausToCommandXOffset = T->PixelToPosition(mouse.x(), true) - StartZeit();
        }
    }
    return result;
}

bool TDVEXTransportCommand::CommandMehrSpurModusVerarbeitung(TSpurControlView* T) {
    if (!IsDVEXTrack(T) || !T->MausMoved)
        return false;
    if (T->GetMehrSpurModus() != msmDTMoveSlideNr)
        return TDVEXCommand::CommandMehrSpurModusVerarbeitung(T);
    TCommandListmanager* m = ParentCommandListManager();
    // Ten pixels of travel make one slide, and the division cuts towards zero. From a stored
    // height of 200 to a mouse at 175 the result is 2. Below ten pixels the method returns without
    // resetting the mouse, so slow movements add up.
    int32_t delta = (T->MausToCommandYOffset - T->MausPos.y()) / 10;
    T->DeltaY = delta;
    if (delta == 0 || !m)
        return true;
    if (ShowModelServices().SingleModeActive()) {
        SetSlideNr(FSlideNr + delta);
        Refresh();
    } else {
        const std::vector<TCustomCommand*> along = SelectedOf(m, Class());
        // The slides of the selection move by the same amount, each staying between 0 and the tray
        // size of its own address plus one. With a tray of 80, slides 5 and 78 and a wish of +6,
        // the delta becomes 3 and gives 8 and 81.
        for (TCustomCommand* c : along) {
            auto* t = static_cast<TDVEXTransportCommand*>(c);
            delta = std::clamp(delta, -t->FSlideNr, DVEXDeviceHooks().TraySize(t->Address()) + 1 - t->FSlideNr);
        }
        for (TCustomCommand* c : along) {
            auto* t = static_cast<TDVEXTransportCommand*>(c);
            t->SetSlideNr(t->FSlideNr + delta);
            t->Refresh();
        }
    }
    // Back to the starting height, so the next event counts its travel from zero and does not
    // apply the same steps again.
    T->SetMausPos(QPoint(T->MausPos.x(), T->MausToCommandYOffset));
    return true;
}

QString TDVEXTransportCommand::GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) {
    if (AMode == msmIdle)
        return QString();
    QString text;
    if (Level.Contains(gmdlFirst)) {
        text += TDVEXCommand::GetModeDescription(AMode, {gmdlFirst});
        if (AMode == msmDTMoveSlideNr)
            text += QStringLiteral("Slide#: %1  Steps: %2\r\n").arg(FSlideNr).arg(FSlideSteps);
    }
    if (Level.Contains(gmdlMiddle))
        text += TDVEXCommand::GetModeDescription(AMode, {gmdlMiddle}) +
                QStringLiteral("\r\nSlide#: %1  Steps: %2  ").arg(FSlideNr).arg(FSlideSteps);
    if (Level.Contains(gmdlLast))
        text += TDVEXCommand::GetModeDescription(AMode, {gmdlLast});
    return text;
}

// ---------------------------------------------------------------------------
// Shutter and standby

namespace dvexpaint {

void PaintSpan(TCustomCommand* C, TSpurControlView* T, int32_t Ebene, QPainter* G, bool Shutter) {
    TDVEXTrackPaintView* view = PaintView(T);
    if (C->CommandDeleted() || !view || !G || Ebene != 0)
        return;
    const int64_t S = C->StartZeit(), D = C->Dauer();
    const int32_t start = Px(T, S);
    if (start > view->DVEXSpurClipRect().right())
        return;
    // The span is drawn from one pixel left of its start, so even a command without duration
    // leaves a visible mark.
    const int32_t x0 = start - 1, x1 = Px(T, S + D), h = T->ClientHeight();
    const QColor pen = !C->Selected() ? Silver : (x1 - x0 > 15 ? Red : Fuchsia);
    G->save();
    if (start < x1) {
        // The shutter darkens what is already drawn below it, with the dimming image tiled over
        // the area or, if that is null, with half transparent black. Standby uses a grey cross
        // hatch instead.
        if (Shutter) {
            const QImage& dim = SpurPaintResources().DimmingImage;
            if (!dim.isNull())
                G->fillRect(QRect(x0, 0, x1 - x0, h), QBrush(dim));
            else
                G->fillRect(QRect(x0, 0, x1 - x0, h), QColor(0, 0, 0, 128));
        } else {
            Fill(*G, x0, 0, x1, h, QBrush(Grey, Qt::DiagCrossPattern));
        }
    }
    // At least one pixel wide, because Frame drops anything narrower.
    Frame(*G, x0, 0, std::max(x1, x0 + 1), h, pen);
    G->restore();
    C->PaintAfterPaint(T, QRect(QPoint(x0, 0), QPoint(x1, h)), G);
}

bool SpanHit(TCustomCommand* C, TSpurControlView* T, QPoint P, TRect* Ext, bool Base) {
    if (!Base)
        return false;
    // Once selected, the span can be grabbed over its whole area. Before that its border alone
    // reacts, so commands lying under a long shutter or standby can still be reached.
    if (C->Selected())
        return true;
    const int32_t h = T->ClientHeight();
    // With h = 60 the inner zone covers y from 4 to 56 and leaves out four pixels at either end. A
    // span narrower than eight pixels has no inner zone and is hit everywhere.
    const bool inner = P.y() > 3 && P.y() <= h - 4 && P.x() >= T->PositionToPixel(C->StartZeit(), true) + 4 &&
                       P.x() <= T->PositionToPixel(C->StartZeit() + C->Dauer(), true) - 4;
    (void)Ext;
    return !inner;
}

} // namespace dvexpaint

void TDVEXShutterCommand::Paint(TSpurControlView* T, int32_t Ebene, QPainter* G) { PaintSpan(this, T, Ebene, G, true); }
void TDVEXStandbyCommand::Paint(TSpurControlView* T, int32_t Ebene, QPainter* G) { PaintSpan(this, T, Ebene, G, false); }

bool TDVEXShutterCommand::IsPosInCommand(TSpurControlView* T, QPoint P, TRect* Ext, bool Tol) {
    // The inherited test is evaluated first, as an argument, and it is the one that receives Ext;
    // SpanHit merely narrows its answer.
    return SpanHit(this, T, P, Ext, TDVEXCommand::IsPosInCommand(T, P, Ext, Tol));
}
bool TDVEXStandbyCommand::IsPosInCommand(TSpurControlView* T, QPoint P, TRect* Ext, bool Tol) {
    return SpanHit(this, T, P, Ext, TDVEXCommand::IsPosInCommand(T, P, Ext, Tol));
}

TMehrSpurmodus TDVEXShutterCommand::CalcCommandMehrSpurModus(TSpurControlView* T, TScanCommandMode Mode) {
    if (!IsDVEXTrack(T) || T->GetMehrSpurModus() != msmIdle)
        return msmIdle;
    const TMehrSpurmodus result = TDVEXCommand::CalcCommandMehrSpurModus(T, Mode);
    // The shutter changes the cursor alone; the mode and any drag it has started come unchanged
    // from the inherited method.
    if (result == msmMoveCommand)
        T->SetDefaultCursor(crDVEXMoveShutterCommand);
    return result;
}

TMehrSpurmodus TDVEXStandbyCommand::CalcCommandMehrSpurModus(TSpurControlView* T, TScanCommandMode Mode) {
    if (!IsDVEXTrack(T) || T->GetMehrSpurModus() != msmIdle)
        return msmIdle;
    return TDVEXCommand::CalcCommandMehrSpurModus(T, Mode);
}

// ---------------------------------------------------------------------------
// Relay

TRelaisState TDVEXRelaisCommand::PrevRelaisState() {
    // Looks at the direct predecessor and nothing before it. At the start of the list, or behind a
    // command of another class, a default state stands in.
    TCustomCommand* prev = CommandAtRelativePos(-1, false);
    if (prev && prev->CommandClass()->InheritsFrom(Class()))
        return static_cast<TDVEXRelaisCommand*>(prev)->RelaisState;
    return TRelaisState{};
}

void TDVEXRelaisCommand::Paint(TSpurControlView* T, int32_t Ebene, QPainter* G) {
    TDVEXTrackPaintView* view = PaintView(T);
    if (CommandDeleted() || !view || !G || Ebene != 0)
        return;
    const int32_t start = Px(T, StartZeit());
    if (start > view->DVEXSpurClipRect().right())
        return;
    const int32_t x0 = start - 1, h = T->ClientHeight();
    // A relay state holds until the next command, so the bars run up to that one and not to the
    // end of a duration. After the last command they run past the right edge of the track.
    const int32_t right = NextPixel(this, T, T->ClientWidth() + 1);
    const bool symbols = Selected() && right - x0 >= 16;
    G->save();
    Line(*G, x0, 1, x0, h, !Selected() ? White : (symbols ? Red : Fuchsia));
    if (x0 + 1 < right) {
        // Four rows, one per relay, each a quarter of the height. With h = 60, r is 14, the rows
        // start at 1, 15, 29 and 43, and the bars are 13 pixels high, leaving a line free between
        // them.
        const int32_t r = (h - 1) / 4;
        // The symbol is a square limited by the row height, by ten pixels and by the room before
        // the next command.
        const int32_t s = std::min({r, 10, right - x0 - 3});
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t y = i * r + 1;
            if (RelaisState[size_t(i)])
                Fill(*G, x0 + 1, y, right, y + r - 1, Grey);
            if (symbols) {
                // Bars show the resulting state, symbols the action of this command. A relay
                // without an action keeps an empty red box, which marks where a click can set one.
                const TRelaisAction a = FRelaisAction[size_t(i)];
                if (a != raRelaisNoAction)
                    DrawPicture(*G, view->DVEXPicture(a == raRelaisOpen ? dpRelaisOpen : dpRelaisClose), x0 + 3, y,
                                x0 + 3 + s, y + s);
                Frame(*G, x0 + 3, y, x0 + 3 + s, y + s, Red);
            }
        }
    }
    G->restore();
    PaintAfterPaint(T, QRect(QPoint(x0, 0), QPoint(right, h)), G);
}

bool TDVEXRelaisCommand::IsPosInCommand(TSpurControlView* T, QPoint P, TRect* Ext, bool Tol) {
    if (!Selected())
        return TDVEXCommand::IsPosInCommand(T, P, Ext, Tol);
    if (!IsDVEXTrack(T) || !T->SpurControlClass()->InheritsFrom(SpurControlClass()))
        return false;
    const int32_t h = T->ClientHeight();
    const int32_t start = T->PositionToPixel(StartZeit(), true);
    TCustomCommand* next = CommandAtRelativePos(1, false);
    // A selected relay command reacts over a zone of its own that makes room for the symbols,
    // whatever its duration. It is two quarter heights wide, 30 pixels for h = 60, and ends
    // earlier if the next command starts before that.
    const int32_t right =
        std::min(next ? T->PositionToPixel(next->StartZeit(), true) : T->ClientWidth(), start + (h / 4) * 2);
    if (P.x() < start - 2 || P.x() > right)
        return false;
    if (Ext)
        *Ext = TRect{start, 0, right, h};
    return true;
}

TMehrSpurmodus TDVEXRelaisCommand::CalcCommandMehrSpurModus(TSpurControlView* T, TScanCommandMode Mode) {
    TCommandListmanager* m = ParentCommandListManager();
    if (!IsDVEXTrack(T) || !m || T->GetMehrSpurModus() != msmIdle)
        return msmIdle;
    TRect ext;
    const QPoint mouse = T->MausPos;
    if (!IsPosInCommand(T, mouse, &ext, false))
        return msmIdle;
    const int32_t h = T->ClientHeight();
    // At least 1, since the modulo below would otherwise divide by zero on a track less than four
    // pixels high.
    const int32_t row = std::max(h / 4, 1);
    const bool shift = Shift();
    // A click counts when neither button was down before, so holding the button does not switch
    // the relay again with each further event. The mouse must also be in the upper twelve pixels
    // of a row, where the symbols are drawn.
    if ((ext.Right - ext.Left > 15 || shift) && (T->MausKeysOld & (MausKeys_LeftButton | MausKeys_RightButton)) == 0 &&
        mouse.x() > ext.Left + 3 && mouse.y() % row < 12 && HandlesAllowed(Mode) && Selected()) {
        T->SetDefaultCursor(crDVEXChangeRelaisState);
        m->SetActualCommand(this);
        if (LeftButton(T)) {
            const TRelaisState prev = PrevRelaisState();
            // The height is divided into four equal parts: y = 20 on a track of 60 gives 80 / 60 =
            // 1, the second relay.
            const int32_t i = h > 0 ? mouse.y() * 4 / h : -1;
            if (i >= 0 && i < 4) {
                T->SetMehrSpurModus(msmClickAction);
                const QString undo = QStringLiteral("D-VEX track: Change relay command state");
                TCommandListProject* p = m->MehrSpurProjekt();
                // The undo manager is called before the change and once more after it, with the
                // same text and a different second argument. The change has to stay between the
                // two calls.
                if (p)
                    p->UndoManager_Merken(undo, true, true, false);
                TRelaisAction& a = FRelaisAction[size_t(i)];
                // Shift steps through the actions in turn: none, open, close, none.
                if (shift) {
                    a = a == raRelaisNoAction ? raRelaisOpen : (a == raRelaisOpen ? raRelaisClose : raRelaisNoAction);
                } else {
                    // Without Shift the click flips the state behind this command. If the command
                    // changes the relay, its action is dropped and the earlier state carries on.
                    // If the state was on before and after, it gets the open action, and if it was
                    // off in both, the close action.
                    const bool before = prev[size_t(i)], after = RelaisState[size_t(i)];
                    a = before && after    ? raRelaisOpen
                        : before != after ? raRelaisNoAction
                                          : raRelaisClose;
                }
                // RelaisState is not written here. The hook requests a recalculation before the
                // next display, and the repaint after it then shows the bars of this and the
                // following commands.
                DVEXDeviceHooks().SetRecalcRelaisCommandsBeforeDisplaying(Address());
                T->InvalidateTrackAndHeader();
                if (p)
                    p->UndoManager_Merken(undo, false, true, false);
            }
        }
        // Also returned when the mouse merely hovers, so the cursor and the offered mode agree
        // before the click.
        return msmClickAction;
    }
    return TDVEXCommand::CalcCommandMehrSpurModus(T, Mode);
}

QString TDVEXRelaisCommand::GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) {
    if (AMode == msmIdle)
        return QString();
    QString text;
    if (Level.Contains(gmdlFirst))
        text += TDVEXCommand::GetModeDescription(AMode, {gmdlFirst});
    if (Level.Contains(gmdlMiddle)) {
        // Indexed by the value of the action, so the order must follow TRelaisAction, and an added
        // action needs its caption here.
        static const char* const captions[] = {"unchange", "open", "close"};
        QString state;
        for (int32_t i = 0; i < 4; ++i)
            state += CRLF + QStringLiteral(" %1: ").arg(i + 1) +
                     QString::fromLatin1(captions[FRelaisAction[size_t(i)]]) + QStringLiteral(" ");
        text += TDVEXCommand::GetModeDescription(AMode, {gmdlMiddle}) +
                QStringLiteral("\r\nRelays-state: %1  ").arg(state);
    }
    if (Level.Contains(gmdlLast))
        text += TDVEXCommand::GetModeDescription(AMode, {gmdlLast});
    return text;
}

// ---------------------------------------------------------------------------
// RS-232 and IR

namespace dvexpaint {

// The drawing both share; Text is what is written beside the picture.
void PaintData(TCustomCommand* C, TSpurControlView* T, int32_t Ebene, QPainter* G, bool IR, int64_t SendTime,
               int64_t CalcDauer, const QString& Text) {
    TDVEXTrackPaintView* view = PaintView(T);
    if (C->CommandDeleted() || !view || !G || Ebene != 0)
        return;
    const int64_t S = C->StartZeit();
    const int32_t start = Px(T, S);
    if (start > view->DVEXSpurClipRect().right())
        return;
    const int32_t x0 = start - 1, h = T->ClientHeight();
    const int32_t x1 = Px(T, S + C->Dauer());
    G->save();
    if (x0 + 1 < x1) {
        // IR fills almost the full height, RS-232 a strip at the bottom of about ten pixels.
        const int32_t top = IR ? 1 : h - 10;
        Fill(*G, x0, top, x1, h - 1, Grey);
        // For RS-232 a short silver mark shows where the sending time ends, provided that this
        // lies before the end of the command.
        const int32_t sent = Px(T, S + SendTime);
        if (!IR && sent < x1)
            Line(*G, sent, h - 4, sent, h - 1, Silver);
        // A command shorter than its calculated duration, brought to the raster, is crossed out in
        // black.
        if (C->Dauer() < C->RasterPosition(CalcDauer)) {
            const int32_t crossTop = IR ? 0 : h - 10;
            Line(*G, x0, crossTop, x1, h - 1, Black);
            Line(*G, x0, h - 1, x1, crossTop, Black);
        }
    }
    const int32_t right = NextPixel(C, T, T->ClientWidth());
    const QImage* img = view->DVEXPicture(IR ? dpIRCommand : dpRS232Command);
    const int32_t pw = img ? img->width() : 0, ph = img ? img->height() : 0;
    // The picture is squeezed when the next command starts too close, so it does not cover its
    // neighbour.
    DrawPicture(*G, img, x0 + 1, 0, x0 + 1 + std::min(pw, right - x0 - 1), std::min(ph, h));
    if (!Text.isEmpty()) {
        // Text is cut off shortly before the next command rather than before the end of this one,
        // as the comment is often longer than the duration drawn.
        G->setClipRect(QRect(QPoint(x0 + 1, 0), QPoint(right - 4, h - 2)));
        G->setPen(C->Selected() ? Aqua : Yellow);
        const QFontMetrics fm(G->font());
        // With more than 15 pixels free under the picture the text goes below it, otherwise beside
        // it. A picture 32 high leaves 28 on a track of 60, which is enough, but 8 on a track of
        // 40.
        const QPoint at = h - ph > 15 ? QPoint(x0 + 1, ph + 1) : QPoint(x0 + pw + 1, 1);
        G->drawText(at + QPoint(0, fm.ascent()), Text);
        // The start line drawn next lies at x0, one pixel left of the clip rectangle, and would
        // vanish if clipping stayed on.
        G->setClipping(false);
    }
    Line(*G, x0, 1, x0, h, C->Selected() ? Red : White);
    G->restore();
    C->PaintAfterPaint(T, QRect(QPoint(x0, 0), QPoint(x1, h)), G);
}

// RS-232 and IR commands move as a whole: their duration is fixed.
TMehrSpurmodus FixedDurationMode(TCustomCommand* C, TSpurControlView* T, TMehrSpurmodus Result) {
    if (Result == msmMoveStartZeit || Result == msmMoveDauer) {
        Result = msmMoveCommand;
        T->SetMehrSpurModus(msmMoveCommand);
        // Stores how far behind the start the command was grabbed, so the move keeps that distance
        // and the start does not jump to the mouse.
        T->MausToCommandXOffset = T->PixelToPosition(T->MausPos.x(), true) - C->StartZeit();
    }
    if (Result == msmMoveCommand)
        T->SetDefaultCursor(crDVEXMoveX);
    return Result;
}

} // namespace dvexpaint

void TDVEXRS232Command::Paint(TSpurControlView* T, int32_t Ebene, QPainter* G) {
    if (!PaintView(T))
        return;
    int64_t send = 0;
    // Drawing also brings the duration up to date with the data: the calculated value is stored if
    // it differs from the present one. Both results are passed on, the sending time for the silver
    // mark and the duration for the check that crosses out a command that is too short.
    const int64_t d = CalcDauer(&send);
    if (d != Dauer())
        SetComputedDauer(d);
    PaintData(this, T, Ebene, G, false, send, d, CRLFToBlanks(Comment()));
}

void TDVEXIRCommand::Paint(TSpurControlView* T, int32_t Ebene, QPainter* G) {
    if (!PaintView(T))
        return;
    // An IR command with ID 5 reads "#5 ", then the comment on one line, then the description in
    // brackets if the hooks supply one.
    QString text = QStringLiteral("#%1 ").arg(IR_Command_ID) + CRLFToBlanks(Comment());
    const QString description = DVEXDeviceHooks().IRCommandDescription(Address(), IR_Command_ID);
    if (!description.isEmpty())
        text += QStringLiteral("  (") + description + QStringLiteral(")");
    PaintData(this, T, Ebene, G, true, 0, 0, text);
}

TMehrSpurmodus TDVEXRS232Command::CalcCommandMehrSpurModus(TSpurControlView* T, TScanCommandMode Mode) {
    if (!IsDVEXTrack(T) || T->GetMehrSpurModus() != msmIdle)
        return msmIdle;
    return FixedDurationMode(this, T, TDVEXCommand::CalcCommandMehrSpurModus(T, Mode));
}

TMehrSpurmodus TDVEXIRCommand::CalcCommandMehrSpurModus(TSpurControlView* T, TScanCommandMode Mode) {
    if (!IsDVEXTrack(T) || T->GetMehrSpurModus() != msmIdle)
        return msmIdle;
    return FixedDurationMode(this, T, TDVEXCommand::CalcCommandMehrSpurModus(T, Mode));
}

QString TDVEXRS232Command::DataText() const {
    if (RS232Data.empty())
        return QString();
    // The same bytes are listed three times. For 65, 0 and 66 the lines are "AB", "65 0 66" and
    // "41 00 42".
    QString str = QStringLiteral(" STR: "), dec = CRLF + QStringLiteral(" INT: "), hex = CRLF + QStringLiteral(" HEX: ");
    for (uint8_t b : RS232Data) {
        // A zero byte would put a null character into the hint, so it is missing from the text
        // line; the two number lines still show it.
        if (b != 0)
            str += QChar(b);
        dec += QString::number(b) + QStringLiteral(" ");
        // Two digits with a leading zero keep the bytes aligned. arg writes hexadecimal letters in
        // lower case, hence toUpper.
        hex += QStringLiteral("%1 ").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    }
    QString text = str + dec + hex;
    if (RS232Delay != 0)
        text += CRLF + QStringLiteral(" Delay: %1ms").arg(RS232Delay);
    return text;
}

QString TDVEXRS232Command::GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) {
    if (AMode == msmIdle)
        return QString();
    QString text;
    if (Level.Contains(gmdlFirst))
        text += TDVEXCommand::GetModeDescription(AMode, {gmdlFirst});
    if (Level.Contains(gmdlMiddle))
        text += TDVEXCommand::GetModeDescription(AMode, {gmdlMiddle}) + CRLF +
                QStringLiteral("RS232/MIDI-data (%1 bytes): ").arg(RS232Data.size()) + CRLF + DataText();
    if (Level.Contains(gmdlLast))
        text += TDVEXCommand::GetModeDescription(AMode, {gmdlLast});
    return text;
}

QString TDVEXIRCommand::GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) {
    if (AMode == msmIdle)
        return QString();
    QString text;
    if (Level.Contains(gmdlFirst))
        text += TDVEXCommand::GetModeDescription(AMode, {gmdlFirst});
    if (Level.Contains(gmdlMiddle)) {
        text += TDVEXCommand::GetModeDescription(AMode, {gmdlMiddle}) + CRLF +
                QStringLiteral("IR-command #%1").arg(IR_Command_ID);
        // Asked for each time the hint is built, so it follows the descriptions the device
        // currently supplies. An empty one leaves no empty brackets behind.
        const QString description = DVEXDeviceHooks().IRCommandDescription(Address(), IR_Command_ID);
        if (!description.isEmpty())
            text += QStringLiteral("  (") + description + QStringLiteral(")");
    }
    if (Level.Contains(gmdlLast))
        text += TDVEXCommand::GetModeDescription(AMode, {gmdlLast});
    return text;
}

} // namespace marlith
