// The timeline's edit modes with the edit lock, its smooth horizontal
// scrolling, its vertical scrolling and the work of its idle pass.

#include "audio/WaveCommands.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_Texts.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/CommandList_Manager_ProjektDateiManager.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "timeline/MehrSpurControlHost.h"
#include "timeline/forms/MehrSpurControl.h"
#include "timeline/forms/ScrollZoomBars.h"
#include "timeline/forms/StretchmodeTools.h"
#include "timeline/forms/VerticalWindowBar.h"
#include "ui/PaintPacing.h"

#include <QCoreApplication>
#include <QCursor>
#include <QPointer>
#include <cmath>
#include <exception>
#include <set>

namespace marlith {

namespace {

// Only the top bit counts, which stands for a key held down at this moment.
bool MouseKeyDown(int Key) {
    return (GetAsyncKeyStateIfActive(Key) & 0x8000) != 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Edit modes and the edit lock

QString TMehrSpurControl::StoredPasswordPlaceholder() {
    // Eight bullets: shown for a stored password, which is kept only as a
    // hash; answering with them keeps it.
    return QString(8, QChar(0x2022));
}

// A change passes up to two password questions before the mode is set: one to leave SBM_Locked,
// one to enter it. A wrong password keeps the old mode, yet the change time and
// OnSpurBearbeitungsModusChanged still follow. Calling with the mode already set skips all this
// and only repeats the two notices at the end, which is what ReapplySpurBearbeitungsModus relies
// on.
void TMehrSpurControl::SetSpurBearbeitungsModus(TSBMModus Value) {
    TShowModelServices& services = ShowModelServices();
    TMehrSpurControlHost& host = MehrSpurControlHost();
    TCommandListmanager* m = CommandListManager();
    TMehrSpurProjekt* p = FMehrSpurProjekt;
    const QString marker = QLatin1String(EditLockSentinel);
    // A show-network client always stays locked; it locks silently and
    // leaves the stored password alone, so that a save keeps it.
    bool forced = false;
    if (services.NETClientEnabled() && Value != SBM_Locked) {
        Value = SBM_Locked;
        forced = true;
    }
    // The password questions run the event loop: a remote command may close
    // the project, and with it this timeline, before they are answered.
    const QPointer<TMehrSpurControl> self(this);
    // The pointer has to be tested first, because reading FMehrSpurProjekt needs a living object.
    // Once this holds, the callers return at once and touch no member again.
    const auto gone = [&] { return !self || FMehrSpurProjekt != p; };
    if (Value != FSpurBearbeitungsModus) {
        bool accepted = true;
        if (FSpurBearbeitungsModus == SBM_Locked && p) {
            // A stored value equal to the marker is no password to ask for: it is cleared here, so
            // the check below finds nothing and the lock opens without a question.
            if (p->EnableEditPassword() == marker)
                p->SetEnableEditPasswordHash(QString());
            if (!p->EnableEditPassword().isEmpty()) {
                QString typed;
                if (!host.InputQuery(QStringLiteral("Password check"),
                                     QStringLiteral("Enter the password to disable locked-mode"), typed,
                                     true))
                    typed.clear();
                if (gone())
                    return;
                // A cancelled question and an empty answer both count as a wrong password and are
                // not even verified.
                accepted = !typed.isEmpty() && p->VerifyEnableEditPassword(typed);
            }
        }
        // The mode is already SBM_Normal when Finished runs, so code called from there no longer
        // sees the scaler's mode. It also stays the result if the switch below refuses the new
        // mode: going from the scaler to SBM_PasteClipboard with nothing to paste ends in
        // SBM_Normal.
        if (accepted && FSpurBearbeitungsModus == SBM_StretchSelectedCommands) {
            // Leaving the scaler's mode closes the scaler.
            FSpurBearbeitungsModus = SBM_Normal;
            Stretcher().Finished();
        }
        if (accepted) {
            switch (Value) {
            case SBM_Locked:
                // The selection goes before the question is asked, so it is gone even when the
                // question is cancelled and the mode stays unlocked.
                if (m)
                    m->UnSelectAll();
                if (forced) {
                    FSpurBearbeitungsModus = SBM_Locked;
                } else if (p && p->EnableEditPassword() == marker) {
                    // The marker asks for one lock without a question; it is used up here, which
                    // leaves the project locked with no password.
                    p->SetEnableEditPasswordHash(QString());
                    FSpurBearbeitungsModus = SBM_Locked;
                } else {
                    const bool stored = p && !p->EnableEditPassword().isEmpty();
                    QString text = stored ? StoredPasswordPlaceholder() : QString();
                    const bool answered = host.InputQuery(QStringLiteral("Lock editing with a password?"),
                                                          QStringLiteral("Enter a password"), text, true);
                    if (gone())
                        return;
                    if (answered) {
                        // An empty answer removes the password, the unchanged bullets keep the
                        // stored hash, and other text becomes the new password. The bullets mean
                        // "keep" only if a password was stored; without one they are taken as
                        // typed text. With no project there is nowhere to keep a password, and the
                        // timeline just locks.
                        if (p) {
                            if (text.isEmpty())
                                p->SetEnableEditPasswordHash(QString());
                            else if (!(stored && text == StoredPasswordPlaceholder()))
                                p->SetEnableEditPassword(text);
                        }
                        FSpurBearbeitungsModus = SBM_Locked;
                    }
                }
                break;
            case SBM_PasteClipboard: {
                TGlobalMehrspurProjektDateiManager* files = GlobalMehrspurProjektDateiManager();
                if (files && p && files->CanPaste(p))
                    FSpurBearbeitungsModus = Value;
                // The actual command is dropped even if pasting was refused and the mode did not
                // change.
                if (m)
                    m->SetActualCommand(nullptr);
                break;
            }
            case SBM_StretchSelectedCommands:
                // Entered only when the scaler opens (a selection exists).
                if (Stretcher().Initialize(this))
                    FSpurBearbeitungsModus = Value;
                break;
            case SBM_AutoFadeDown:
                // Only with a selected wave clip, which becomes the actual
                // command.
                if (m)
                    if (auto* clip = dynamic_cast<TWaveReferenceCommand*>(m->SelectedCommand());
                        clip && clip->Selected()) {
                        FSpurBearbeitungsModus = Value;
                        m->SetActualCommand(clip);
                    }
                break;
            default:
                FSpurBearbeitungsModus = Value;
                if (SBMDescription(Value).ClearActualCommandOnActivate && m)
                    m->SetActualCommand(nullptr);
                break;
            }
            // The tracks are told after the switch, so they read the final mode. This also happens
            // when a mode was refused and the old one still stands.
            for (int32_t i = 0; i < GetTrackCount(); ++i)
                Tracks(i)->SpurBearbeitungsModusChanged();
        }
        FSpurBearbeitungsModus_LastChangedTime = Now();
        if (OnSpurBearbeitungsModusChanged)
            OnSpurBearbeitungsModusChanged(this);
    }
    // Both notices are derived from the mode really reached, not from Value, and are sent on each
    // call that gets here.
    host.SetShowObjectStatusInformations(FSpurBearbeitungsModus != SBM_Locked);
    if (TGlobalMediaManager* gmm = GlobalMediaManager())
        gmm->SetPresentationMode(FSpurBearbeitungsModus == SBM_Locked);
}

// ---------------------------------------------------------------------------
// Scrolling

void TMehrSpurControl::ApplyLastPaintValues() {
    // Hands the range the position, width and pixel error held in FScroll. It has to follow a
    // change of FScroll, as in PaintScrollTrack, or the range keeps the values of the step before.
    FRange.SetLastPaintValues(FScroll.LastScroll_Position, FScroll.Scroll_LastCall_Bereich,
                              FScroll.ScrollPixelsExactError);
}

// Brings the picture to the range's current position by one scroll step. Returns true only if the
// existing pixels were shifted; a reset repaints all tracks instead and returns false. The flag
// turns away nested calls, since the paints sent from here can run other code of the timeline.
bool TMehrSpurControl::PaintScrollTrack() {
    if (Paint_ScrollTrack_Rekursion)
        return false;
    Paint_ScrollTrack_Rekursion = true;
    // The destructor drops the flag on every way out, early returns and exceptions included; a
    // flag left set would stop scrolling for good.
    struct Clear {
        bool& F;
        ~Clear() { F = false; }
    } clear{Paint_ScrollTrack_Rekursion};
    const int32_t barWidth = FScrollBar ? FScrollBar->Range().ClientWidth() : 0;
    int32_t c = 0;
    // The step works on a copy, so paints flushed below still find the old values in FScroll.
    // Assigning the copy earlier would draw them for a position that is not on the screen yet.
    TSmoothScrollState next = FScroll;
    const TScrollStepResult r = SmoothScrollStep(next, isVisible(), FRange.Position(), FRange.Bereich(), barWidth, c);
    // Paints still pending belong to the values before this step: a step
    // that changes them has them done first, whatever the window's paint
    // pace (a step that changes nothing leaves them to that pace).
    if (r != TScrollStepResult::Nothing && isVisible()) {
        TImmediatePaints now;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
    FScroll = next;
    ApplyLastPaintValues();
    if (r == TScrollStepResult::Reset) {
        Invalidate_Tracks(false, false, nullptr, false);
        FScrollBar->update();
        return false;
    }
    if (r != TScrollStepResult::Shift)
        return false;
    // The headers do not move: only the track area shifts.
    const int32_t left =
        GetTrackCount() > 0 ? Tracks(0)->mapTo(this, QPoint(0, 0)).x() : FHeaderPanelWidth + 4;
    const QRect area(left, 0, width() - left, height());
    scroll(-c, 0, area);
    // A positive c moves the pixels left and frees a strip at the right edge, a negative one frees
    // it at the left. The strip is a little wider than the shift, to redraw the seam too. With an
    // area from x 200 to 999, c = 5 updates 992 to 999 and c = -5 updates 200 to 208.
    const QRect strip =
        c > 0 ? QRect(area.right() - c - 3 + 1, 0, c + 3, height()) : QRect(area.left(), 0, -c + 4, height());
    update(strip);
    FScrollBar->repaint();
    return true;
}

// Works off the repaint requests gathered since the last pass. Each flag is cleared before its
// work, so a request raised during that work survives for the next pass. During loading only the
// window repaint is done and the other flags stay set.
void TMehrSpurControl::UpdatePlayPositionGraphics() {
    if (FNeedsUpdateWindow) {
        FNeedsUpdateWindow = false;
        repaint();
    }
    if (TGlobalMediaManager* gmm = GlobalMediaManager(); gmm && gmm->GetIsLoading())
        return;
    if (FRange.FNeedsOnLocatorChanged) {
        FRange.FNeedsOnLocatorChanged = false;
        if (OnLocatorChanged)
            OnLocatorChanged(this);
    }
    if (FRange.FNeedsPaintScrolltrack) {
        FRange.FNeedsPaintScrolltrack = false;
        PaintScrollTrack();
        // The locator line and the rubber band come after the scroll step, so they are placed
        // against the new position.
        UpdateLocatorWindow(0);
        PaintSelectRect(2);
    }
    if (LocatorRefreshRequested() || !LocatorWindow()) {
        SetLocatorRefreshRequested(false);
        UpdateLocatorWindow(0);
    }
}

// The panel's top is zero or negative: a positive Delta moves the rows down and shows earlier
// tracks, a negative one shows later tracks.
void TMehrSpurControl::ScrollVertical(int32_t Delta) {
    FMehrSpurPanel->Setze_Top(FMehrSpurPanel->y() + Delta, false);
    FVTrackBar->update();
}

void TMehrSpurControl::ScrollInViewTrackNr(int32_t Nr) {
    TSpurPanel* p = TrackPanels(Nr);
    if (!p)
        return;
    // Centres the row, then limits the top to the panel's ends. With a view of 600 and a panel of
    // 1500, a row of height 100 at y 900 gives 300 - 50 - 900 = -650. At y 1400 it would give
    // -1150 and is held at -900. The limit to 0 comes last, so a panel shorter than the view stays
    // at the top.
    int32_t top = height() / 2 - p->height() / 2 - p->y();
    top = std::max(top, height() - FMehrSpurPanel->height());
    top = std::min(top, 0);
    FMehrSpurPanel->Setze_Top(top, false);
    FVTrackBar->update();
}

// Brings the track of exactly that class and address into view when it lies
// outside the visible height: its top (or, when the actual command belongs
// to a track of that class, the actual command's sub-track row) goes to the
// top of the view. A track already visible stays where it is.
void TMehrSpurControl::ScrollInViewTrackOfClassAndAddress(TSpurControlClass SpurClass, int32_t Address) {
    if (!SpurClass || !SpurClass->InheritsFrom(CustomSpurControlClass()))
        return;
    // The class must match exactly, so a derived track class is passed over, and the search ends
    // at the first match.
    for (int32_t i = 0; i < GetTrackCount(); ++i) {
        TCustomSpurControl* track = Tracks(i);
        TSpurPanel* panel = TrackPanels(i);
        if (!track || !panel || track->SpurControlClass() != SpurClass || track->Address() != Address)
            continue;
        int32_t top = -panel->y();
        TCommandListmanager* commands = CommandListManager();
        if (TCustomCommand* actual = commands ? commands->ActualCommand() : nullptr;
            actual && actual->CommandClass() && actual->CommandClass()->SpurControlClass() == SpurClass)
            top -= actual->GetSubtrack_Y(track);
        // This is where the target now lies in the view. With the panel at -200 and a row at 700
        // it is 500: inside a view of 600 nothing moves, in a view of 400 the top becomes -700.
        // Only the target's upper edge is tested, so a row that begins above the view is scrolled
        // even if its lower part shows.
        const int32_t y = FMehrSpurPanel->y() - top;
        if (y < 0 || y > height())
            FMehrSpurPanel->Setze_Top(top, false);
        FVTrackBar->update();
        return;
    }
}

bool TMehrSpurControl::BehaltePositionImFenster(int64_t CheckPosition, bool ChangeCursorPos,
                                                TSpurControlView* SpurControl) {
    if (GetTrackCount() == 0)
        return false;
    // Without a usable track the first one stands in for it.
    auto* t = dynamic_cast<TCustomSpurControl*>(SpurControl);
    return (t ? t : Tracks(0))->BehaltePositionImFenster(CheckPosition, ChangeCursorPos, false);
}

bool TMehrSpurControl::BehalteMausImFenster(bool ChangeCursorPos, TSpurControlView* SpurControl) {
    bool result = false;
    if (GetTrackCount() > 0) {
        auto* t = dynamic_cast<TCustomSpurControl*>(SpurControl);
        if (!t)
            t = Tracks(0);
        // Scrolls horizontally once the pointer is within 60 pixels of the track's left or right
        // edge or beyond it. In a track 1000 wide that means x below 60 or above 940.
        const QPoint p = t->mapFromGlobal(QCursor::pos());
        if (p.x() < 60 || p.x() > t->width() - 60)
            result = t->BehaltePositionImFenster(t->PixelToPosition(p.x(), false), ChangeCursorPos, false);
    }
    // Called on its own line, because inside the || a horizontal scroll would skip the vertical
    // one. The 0 keeps the pointer's x, which is read afresh there.
    const bool y = BehalteMausYImFenster(0, ChangeCursorPos);
    return result || y;
}

// Scrolls by as much as the pointer has entered the 20 pixel margin at the top or bottom, provided
// rows are hidden on that side. With the pointer at y 5 and the top at -100, the top becomes -85
// and the pointer goes to y 20, so it stays over the same spot of the track. A NewXPos above 0
// also sets the pointer's x.
bool TMehrSpurControl::BehalteMausYImFenster(int32_t NewXPos, bool ChangeCursorPos) {
    const QPoint mouse = mapFromGlobal(QCursor::pos());
    const int32_t top = FMehrSpurPanel->y();
    const int32_t bottom = top + FMehrSpurPanel->height();
    int32_t newY = mouse.y();
    if (mouse.y() < 20 && top < 0) {
        FMehrSpurPanel->Setze_Top(top - mouse.y() + 20, false);
        newY = 20;
    } else if (mouse.y() > height() - 20 && bottom > height()) {
        FMehrSpurPanel->Setze_Top(top - (mouse.y() - (height() - 20)), false);
        newY = height() - 20;
    }
    // Judged by the panel's real top, since Setze_Top has the last word on it; the pointer is not
    // moved if the panel stayed.
    const bool moved = FMehrSpurPanel->y() != top;
    if (moved && ChangeCursorPos)
        QCursor::setPos(mapToGlobal(QPoint(NewXPos > 0 ? NewXPos : mouse.x(), newY)));
    return moved;
}

void TMehrSpurControl::FitTracksToHeight() {
    TShowModelServices& services = ShowModelServices();
    const int32_t count = GetTrackCount();
    // While windows are being arranged or closed the panel's height is only passing, and fitting
    // to it would spoil the row heights.
    if (MehrSpurControlHost().WindowsArranging() || services.MainWindowClosing() ||
        FMehrSpurPanel->height() <= 0 || count == 0)
        return;
    std::vector<int32_t> heights;
    for (int32_t i = 0; i < count; ++i)
        heights.push_back(TrackPanels(i)->height());
    const std::vector<int32_t> old = heights;
    const int32_t H = FMehrSpurPanel->height();
    int64_t sum = 0;
    for (int32_t h : heights)
        sum += h;
    // Rows that already fill the panel exactly are left alone, without log entries or a new
    // layout.
    if (sum == H)
        return;
    LogMultitrackMessage(QStringLiteral("Adjusting track-heights to fit in [%1]...").arg(H));
    // Each resize would otherwise stack all rows again while some still have their old height.
    // They are stacked once by the last loop, after the flag is cleared.
    RelayoutSuspended = true;
    FitHeights(heights, H, FitTracksToHeight_NextTrackNr);
    for (int32_t i = 0; i < count; ++i)
        if (heights[size_t(i)] != old[size_t(i)]) {
            GlobalLog(QStringLiteral("Adjusting track[%1] height from %2 to %3 ...")
                          .arg(i)
                          .arg(old[size_t(i)])
                          .arg(heights[size_t(i)]),
                      false, false, QStringLiteral("KTR Multitrack manager"));
            TrackPanels(i)->resize(TrackPanels(i)->width(), heights[size_t(i)]);
        }
    RelayoutSuspended = false;
    // Each row starts where the one above ends. Visibility is marked for a new check even for rows
    // of unchanged height, as they may have moved.
    int32_t y = 0;
    for (int32_t i = 0; i < count; ++i) {
        TrackPanels(i)->move(0, y);
        Tracks(i)->NeedsUpdateIsTrackVisible();
        y += TrackPanels(i)->height();
    }
    LogMultitrackMessage(
        QStringLiteral("Adjusting track-heights to fit in [%1]...OK").arg(FMehrSpurPanel->height()));
}

// ---------------------------------------------------------------------------
// Idle pass

void TMehrSpurControl::DeleteDragInsertedCommands() {
    TCommandListmanager* m = CommandListManager();
    if (!m)
        return;
    // The set serves only to compare pointers; the commands themselves are deleted through the
    // selection.
    const std::set<TCustomCommand*> inserted(DragInsertedCommands.begin(), DragInsertedCommands.end());
    DragInsertedCommands.clear();
    if (inserted.empty())
        return;
    // Only what the drag inserted goes; the operator's own selection stays.
    std::vector<TCustomCommand*> keep;
    TSelCommandSearchStruct s;
    // The others are collected first and deselected afterwards, so the search does not walk a
    // selection that is changing.
    for (TCustomCommand* c = m->FindFirstSelectedCommand(nullptr, s); c; c = m->FindNextSelectedCommand(s))
        if (!inserted.count(c))
            keep.push_back(c);
    for (TCustomCommand* c : keep)
        c->SetSelected(false);
    // What is still selected now are the drag's commands, so this deletes an inserted command only
    // if it is selected.
    m->DeleteAllSelected(false, false);
    const bool multi = m->MultiSelect;
    // Several commands may have to be selected again, so MultiSelect is on for the loop and then
    // gets its earlier value back.
    m->MultiSelect = true;
    for (TCustomCommand* c : keep)
        c->SetSelected(true);
    m->MultiSelect = multi;
}

// One idle pass: pending graphics first, then deferred repaints, scrolling, and at a slower pace
// the drag clean-up and the bars. An exception is logged and ends this pass only; work not reached
// waits for the next.
void TMehrSpurControl::IdleAction(int64_t IdleTime) {
    try {
        UpdatePlayPositionGraphics();
        TCommandListmanager* m = CommandListManager();
        {
            std::vector<std::pair<TSpurControlClass, int32_t>> requests;
            {
                // Other threads add requests under this lock. Swapping the list out keeps the lock
                // short, and requests that arrive while the tracks are handled go into the emptied
                // list for the next pass.
                std::lock_guard guard(DeferredRequestsLockOf());
                requests.swap(FDeferredRequests);
            }
            for (const auto& [cls, address] : requests)
                for (int32_t i = 0; i < GetTrackCount(); ++i) {
                    TCustomSpurControl* t = Tracks(i);
                    // A null class fits every track and a negative address every address; a given
                    // class also covers the classes derived from it.
                    if ((!cls || (t->SpurControlClass() && t->SpurControlClass()->InheritsFrom(cls))) &&
                        (address < 0 || t->Address() == address))
                        t->ForceInvalidateInIdleAction();
                }
        }
        // Without access to the commands the flag stays set and a later pass tries again. It is
        // cleared before the loop, so a request made meanwhile is not lost.
        if (FForceInvalidateInIdleAction.load() && (!m || m->AllowCommandsAccess_Mode())) {
            FForceInvalidateInIdleAction = false;
            for (int32_t i = 0; i < GetTrackCount(); ++i)
                Tracks(i)->InvalidateDeferred();
        }
        // Continuous scrolling at a speed that grows with the offset: each pass moves the position
        // by 2 percent of the length that x pixels cover. The difference of the two conversions
        // turns a pixel distance into a length.
        if (!FSpeedScrollPixelsInIdleAction.isNull()) {
            int32_t x = FSpeedScrollPixelsInIdleAction.x();
            int32_t y = FSpeedScrollPixelsInIdleAction.y();
            FilterSpeedScrollDirection(x, y);
            if (x != 0)
                FRange.SetPosition(
                    FRange.Position() +
                    int64_t(std::trunc(double(FRange.PixelToPosition(x, true) - FRange.PixelToPosition(0, true)) *
                                       0.02)));
            if (y != 0) {
                // Small vertical speeds are summed over passes until they exceed one pixel. An
                // offset of 30 adds 0.6: the first pass does nothing, the second reaches 1.2,
                // scrolls by -1 and starts again from 0. An offset of 200 scrolls by -4 in each
                // pass.
                FSpeedScrollPixelsInIdleActionF.setY(FSpeedScrollPixelsInIdleActionF.y() + y * 0.02);
                if (std::fabs(FSpeedScrollPixelsInIdleActionF.y()) > 1) {
                    ScrollVertical(-int32_t(std::trunc(FSpeedScrollPixelsInIdleActionF.y())));
                    FSpeedScrollPixelsInIdleActionF.setY(0);
                }
            }
            // Tested after the step, so the pass that finds the key released still scrolls once
            // before the offset and the sum are cleared.
            if (!MouseKeyDown(4)) {
                FSpeedScrollPixelsInIdleAction = QPoint();
                FSpeedScrollPixelsInIdleActionF = QPointF();
            }
        }
        if (!FScrollPixelsInIdleAction.isNull()) {
            // A one-time scroll, taken and cleared before it is carried out. The signs are
            // opposite to the continuous scroll: a positive x moves the position back, so the
            // picture follows the offset.
            const QPoint d = FScrollPixelsInIdleAction;
            FScrollPixelsInIdleAction = QPoint();
            if (d.x() != 0)
                FRange.SetPosition(FRange.Position() + FRange.PixelToPosition(0, true) -
                                   FRange.PixelToPosition(d.x(), true));
            if (d.y() != 0)
                ScrollVertical(d.y());
        }
        // Zero means that no time is set.
        if (UndoMerkerNextIdleMerkenIn != 0 && IdleTime >= UndoMerkerNextIdleMerkenIn)
            UndoMerkerNextIdleMerkenIn = 0;
        // From here on the work runs at most once per 100 units of IdleTime.
        if (IdleTime >= NextIdleTime) {
            NextIdleTime = IdleTime + 100;
            // With no button held a drag is over. The first such pass only clears the processing
            // mark; if nothing sets it again, a later pass removes what the drag left behind.
            if (!MouseKeyDown(LeftMouseButtonKey()) && !MouseKeyDown(RightMouseButtonKey()) && m) {
                if (m->DragDropProcessing())
                    m->SetDragDropProcessing(false);
                else if (!FActual_DragDropFileName.isEmpty()) {
                    TCommandListAccessGuard access(m, true);
                    // If access is refused the file name is kept, and that is what makes a later
                    // pass try the clean-up again.
                    if (access.Granted()) {
                        FActual_DragDropFileName.clear();
                        m->Scaler_Reset();
                        DeleteDragInsertedCommands();
                    }
                }
            }
            if (isVisible() && IdleTime >= NextUpdateTime_Controls) {
                NextUpdateTime_Controls = IdleTime + 100;
                // While the commands are locked the request stays pending; the bar's own idle work
                // goes on regardless.
                if (FRange.FNeedsUpdateHorizontalScrollZoomBar && (!m || m->AllowCommandsAccess_Mode())) {
                    FRange.FNeedsUpdateHorizontalScrollZoomBar = false;
                    FScrollBar->update();
                }
                FScrollBar->IdleAction(IdleTime);
                if (FNeedsUpdateVerticalScrollbar) {
                    FNeedsUpdateVerticalScrollbar = false;
                    FVTrackBar->update();
                }
                FVTrackBar->IdleAction(IdleTime);
                for (int32_t i = 0; i < GetTrackCount(); ++i)
                    if (Tracks(i)->IsTrackVisible())
                        Tracks(i)->DisplayStatus();
            }
        }
    } catch (const std::exception& e) {
        LogMultitrackMessage(QStringLiteral("TMehrSpurControl.IdleAction exception: ") +
                             QString::fromUtf8(e.what()));
    }
}

} // namespace marlith
