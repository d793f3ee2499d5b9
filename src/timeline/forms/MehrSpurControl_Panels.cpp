// The rows of the timeline: the multitrack panel that stacks them, the track
// panel of one row and the header panel with its drag.

#include "core/Globale_Definitionen_Texts.h"
#include "core/forms/Globale_Definitionen_Widgets.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "timeline/MehrSpurControlHost.h"
#include "timeline/forms/MehrSpurControl.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace marlith {

namespace {

// One flag per operation, shared by every multitrack panel: a call made
// while the same operation runs does nothing.
bool PanelEvResizeRunning = false;
bool PanelSetzeTopRunning = false;
bool PanelSetzeHeightRunning = false;
bool PanelZoomRunning = false;

// Claims a flag for the length of a scope. The destructor releases it only if this guard found it
// clear, so a nested call that was turned away leaves the outer call's claim in place. The guard
// stops nothing by itself: callers must test Entered() and return.
class TReentryGuard {
public:
    // FEntered is taken from the flag's old value in the initialiser list, before the body sets
    // the flag.
    explicit TReentryGuard(bool& Flag) : FFlag(Flag), FEntered(!Flag) { FFlag = true; }
    ~TReentryGuard() {
        if (FEntered)
            FFlag = false;
    }
    bool Entered() const { return FEntered; }

private:
    bool& FFlag;
    bool FEntered;
};

// Hides a widget for a scope and restores its visibility, also on error.
class THideScope {
public:
    // Only painting is suspended; the widget stays shown and keeps its geometry. The test uses
    // isHidden() rather than isVisible(), so a widget whose parent is not on screen yet is covered
    // too. A null widget makes the whole scope do nothing.
    explicit THideScope(QWidget* W) : FWidget(W), FWasVisible(W && !W->isHidden()) {
        if (FWasVisible)
            FWidget->setUpdatesEnabled(false);
    }
    ~THideScope() {
        if (FWasVisible)
            FWidget->setUpdatesEnabled(true);
    }

private:
    QWidget* FWidget;
    bool FWasVisible;
};

// The two-pixel splitter right of the header: dragging it sets the header
// width of every track.
class TPanelWidthSplitter : public QWidget {
public:
    TPanelWidthSplitter(TSpurPanel* Panel) : QWidget(Panel), FPanel(Panel) {
        setFixedWidth(2);
        setCursor(Qt::SplitHCursor);
        setAutoFillBackground(true);
    }

protected:
    // Global coordinates are needed because the splitter itself moves as the header grows;
    // positions relative to the widget would shift under the mouse.
    void mousePressEvent(QMouseEvent* E) override { FStartX = E->globalPosition().toPoint().x(); }
    void mouseMoveEvent(QMouseEvent* E) override {
        if (!(E->buttons() & Qt::LeftButton) || !FPanel->SpurControl() ||
            !FPanel->SpurControl()->HeaderPanel())
            return;
        QWidget* header = FPanel->SpurControl()->HeaderPanel();
        const int dx = E->globalPosition().toPoint().x() - FStartX;
        if (dx == 0)
            return;
        // The width changes step by step: with a header of 100 and a start at 500, a move to 507
        // gives 107 and the start advances to 507. The lower bound of 1 keeps the header from
        // reaching zero or a negative width.
        header->setFixedWidth(std::max(1, header->width() + dx));
        FStartX += dx;
        // Until this call only this row's header has the new width; the panel hands it on to the
        // timeline.
        FPanel->HeaderPanelWidthSplitterMoved();
    }

private:
    TSpurPanel* FPanel;
    int FStartX = 0;
};

// The drag bar along the bottom edge of a row.
class TPanelHeightSizer : public QWidget {
public:
    TPanelHeightSizer(TSpurPanel* Panel) : QWidget(Panel), FPanel(Panel) {
        setFixedHeight(3);
        setCursor(Qt::SizeVerCursor);
        setAutoFillBackground(true);
    }

protected:
    void mousePressEvent(QMouseEvent* E) override {
        FStartY = E->globalPosition().toPoint().y();
        FStartHeight = FPanel->height();
    }
    // The height is worked out from the values stored at the press, not from the last move, so
    // clamping at the minimum loses no mouse travel. A row of 60 grabbed at y 200 is 90 high when
    // the mouse reaches 230.
    void mouseMoveEvent(QMouseEvent* E) override {
        if (E->buttons() & Qt::LeftButton)
            FPanel->resize(
                FPanel->width(),
                std::max(MinTrackPanelHeight, FStartHeight + E->globalPosition().toPoint().y() - FStartY));
    }
    // Passing the sizer as sender is what makes EvResize copy the final height to the other
    // selected rows; during the drag only this row changes.
    void mouseReleaseEvent(QMouseEvent*) override { FPanel->EvResize(this); }

private:
    TSpurPanel* FPanel;
    int FStartY = 0;
    int FStartHeight = 0;
};

} // namespace

// ---------------------------------------------------------------------------
// THeaderPanel

THeaderPanel::THeaderPanel(TCustomSpurControl* ASpurControl, QWidget* Parent)
    : QWidget(Parent), FSpurControl(ASpurControl) {
    // With this attribute Qt does not clear the background before paintEvent, so paintEvent has to
    // cover the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The highlight needs move events while no button is held, which Qt sends only with mouse
    // tracking on.
    setMouseTracking(true);
}

// Null when the header has no track or when the track's base control is not a TMehrSpurControl, so
// callers test the result.
TMehrSpurControl* THeaderPanel::Timeline() const {
    return FSpurControl ? dynamic_cast<TMehrSpurControl*>(FSpurControl->BaseMSControl()) : nullptr;
}

// The action is kept in the timeline, not in the header: the header where a drag began sets it,
// and the header under the mouse reads it in DragOverEvent. Without a timeline it reads as idle.
THeaderPanelAktion THeaderPanel::HeaderPanelAktion() const {
    TMehrSpurControl* tl = Timeline();
    return tl ? tl->HeaderPanelAktion : HPA_Idle;
}

void THeaderPanel::SetHeaderPanelAktion(THeaderPanelAktion Value) {
    if (TMehrSpurControl* tl = Timeline())
        tl->HeaderPanelAktion = Value;
}

// The search starts with the object itself, so a header returns itself and a child widget returns
// the header around it. Null in, or no header among the parents, gives null.
THeaderPanel* THeaderPanel::GetHeaderPanelOfControl(QObject* AObject) {
    for (QObject* o = AObject; o; o = o->parent())
        if (auto* h = qobject_cast<THeaderPanel*>(o))
            return h;
    return nullptr;
}

void THeaderPanel::PaintBackground(QPainter& Graph) {
    if (!FSpurControl)
        return;
    const TBackgroundType t = FSpurControl->TrackSelected() ? bktSelected : bktNormal;
    // The band is drawn again when there is no image yet, or when the size or the selection
    // changed. The track's own rebuild request is asked last, and because of the short circuit
    // only if none of the other conditions holds.
    if (FCachedBackground.isNull() || FCachedBackground.size() != size() || t != FCachedBackgroundType ||
        FSpurControl->ConsumeHeaderBackgroundRebuild()) {
        FCachedBackgroundType = t;
        FCachedBackground = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        FCachedBackground.fill(Qt::transparent);
        QPainter g(&FCachedBackground);
        // An assigned handler replaces the default band completely; it draws into the cached
        // image, so it runs only on a rebuild and not on each paint.
        if (OnPaintHeaderPanelBackground)
            OnPaintHeaderPanelBackground(g);
        else
            FSpurControl->DrawBackgroundBand(g, 0, width(), t, t);
        ++FBackgroundBuilds;
    }
    Graph.drawImage(0, 0, FCachedBackground);
}

void THeaderPanel::paintEvent(QPaintEvent*) {
    if (!FSpurControl)
        return;
    TCommandListmanager* m = FSpurControl->CommandListManager();
    TCommandListAccessGuard access(m, false);
    // A refused access ends the paint before anything is drawn. A track without a command list
    // manager is still painted.
    if (m && !access.Granted())
        return;
    QPainter g(this);
    if (!FSpurControl->BeginBackCanvasDrawing(g))
        return;
    // Qt does not support exceptions leaving an event handler. Catching here also ensures that
    // EndBackCanvasDrawing follows a successful BeginBackCanvasDrawing after a std::exception.
    try {
        // The header paints opaquely and its cached band leaves pixels
        // transparent: without this fill a caption painted there before a
        // move or a relayout would show through.
        g.fillRect(rect(), palette().color(QPalette::Window));
        PaintBackground(g);
        TMehrSpurProjekt* p = Timeline() ? Timeline()->MehrSpurProjekt() : nullptr;
        const bool loading = m && m->MehrSpurProjekt() && m->MehrSpurProjekt()->IsLoadingCommands();
        (void)p;
        // While commands are loading the header shows just its background; the handler for the
        // content is not called.
        if (OnPaintHeaderPanel && !loading)
            OnPaintHeaderPanel(g);
    } catch (const std::exception& e) {
        TBaseCustomMehrSpurControl::LogMultitrackMessage(QStringLiteral("THeaderPanel.Paint exception: ") +
                                                         QString::fromUtf8(e.what()));
    }
    FSpurControl->EndBackCanvasDrawing(g);
}

// Runs once per drag, when the mouse has travelled far enough. Ctrl chooses moving; otherwise the
// track's selection is swapped first, because DragOverEvent copies that resulting state to the
// tracks the mouse passes.
void THeaderPanel::StartDragEvent() {
    if (ShowModelServices().ModifierKeys().Ctrl) {
        SetHeaderPanelAktion(HPA_MoveTracks);
    } else {
        SetHeaderPanelAktion(HPA_SelectTracks);
        if (FSpurControl) {
            FSpurControl->Swap_TrackSelect();
            FSpurControl->DisplaySettings();
        }
    }
}

// Called on the header under the mouse, with the header where the drag began as Source. Accept is
// left untouched when the position is outside or there is no track or timeline, so the caller must
// initialise it.
void THeaderPanel::DragOverEvent(THeaderPanel* Source, QPoint Pos, bool& Accept) {
    TMehrSpurControl* tl = Timeline();
    // The extra pixel makes the right and bottom limits inclusive: x may run from 0 to width() and
    // y from 0 to height().
    if (QRect(0, 0, width() + 1, height() + 1).contains(Pos) && FSpurControl && tl) {
        if (!Source || !Source->SpurControl()) {
            Accept = false;
        } else {
            Accept = true;
            TCustomSpurControl* s = Source->SpurControl();
            int32_t i = s->TrackIndex();
            const int32_t mine = FSpurControl->TrackIndex();
            if (Source != this) {
                // Rows change places already during the drag, one call for each new row reached,
                // not at the release.
                if (HeaderPanelAktion() == HPA_MoveTracks) {
                    if (auto* panel = qobject_cast<TSpurPanel*>(s->parentWidget()))
                        panel->SetTrackNr(mine);
                    tl->UpdateTracks();
                    const QPoint global = mapToGlobal(Pos);
                    // The dragged row now lies elsewhere, and rows can differ in height. Putting
                    // the cursor at the vertical middle of the dragged header makes that header
                    // the one under the mouse, so the next move event does not swap the rows
                    // straight back. The x position is kept.
                    QCursor::setPos(
                        Source->mapToGlobal(QPoint(Source->mapFromGlobal(global).x(), Source->height() / 2)));
                } else if (HeaderPanelAktion() == HPA_SelectTracks) {
                    // A fast mouse can skip rows, so the whole span is filled from the source to
                    // this row. From track 2 to track 5 this sets 3, 4 and 5; from 5 to 2 it sets
                    // 4, 3 and 2. The source itself already has the state.
                    while (i != mine) {
                        i += mine < i ? -1 : 1;
                        if (TCustomSpurControl* t = tl->Tracks(i))
                            t->SetTrackSelected(s->TrackSelected());
                    }
                }
            }
        }
    }
    tl = Timeline();
    if (tl)
        tl->BehalteMausYImFenster(0, false);
}

void THeaderPanel::mousePressEvent(QMouseEvent* E) {
    const QPoint p = E->position().toPoint();
    if (FSpurControl)
        FSpurControl->HeaderPanelMouseDown(E->button(), E->modifiers(), p.x(), p.y());
    // A left press only arms the drag. It stays a plain click unless mouseMoveEvent sees enough
    // travel.
    if (E->button() == Qt::LeftButton) {
        FDragStart = E->globalPosition().toPoint();
        FDragPending = true;
    }
}

void THeaderPanel::mouseMoveEvent(QMouseEvent* E) {
    TMehrSpurControl* tl = Timeline();
    if (FSpurControl) {
        const QPoint p = E->position().toPoint();
        FSpurControl->HeaderPanelMouseMove(E->modifiers(), p.x(), p.y());
    }
    if (!(E->buttons() & Qt::LeftButton)) {
        // The highlight follows the mouse over the header.
        if (tl && FSpurControl) {
            // The timeline remembers one track under the mouse. The header of the previous one is
            // repainted before the pointer changes, so that its highlight goes away.
            if (tl->MausSpurControl != FSpurControl) {
                tl->RepaintHeaderPanel(tl->MausSpurControl);
                tl->MausSpurControl = FSpurControl;
            }
            const int y = E->position().toPoint().y();
            // Only a changed y asks for a repaint; purely sideways moves cost none.
            if (y != FSpurControl->MausPos.y()) {
                FSpurControl->MausPos.setY(y);
                update();
            }
        }
        return;
    }
    const QPoint global = E->globalPosition().toPoint();
    // The Manhattan length adds both directions: with a start distance of 10, a move by 6 across
    // and 4 down begins the drag. The same event then goes on to look for a track under the mouse.
    if (FDragPending && (global - FDragStart).manhattanLength() >= QApplication::startDragDistance()) {
        FDragPending = false;
        FDragging = true;
        StartDragEvent();
        // This must follow StartDragEvent, which sets the action that selects the cursor.
        setCursor(ProgramCursor(HeaderPanelAktion() == HPA_MoveTracks     ? 104
                                : HeaderPanelAktion() == HPA_SelectTracks ? 103
                                                                          : crNoDrop));
    }
    if (!FDragging || !tl)
        return;
    TCustomSpurControl* under = nullptr;
    // While the button is held Qt keeps sending the moves to the header that was pressed, so the
    // header below the mouse has to be found through the global position.
    if (tl->FindTrackAtPoint(global, under) && under) {
        if (auto* h = qobject_cast<THeaderPanel*>(under->HeaderPanel())) {
            bool accept = false;
            h->DragOverEvent(this, h->mapFromGlobal(global), accept);
        }
    }
}

void THeaderPanel::mouseReleaseEvent(QMouseEvent* E) {
    if (FSpurControl) {
        const QPoint p = E->position().toPoint();
        FSpurControl->HeaderPanelMouseUp(E->button(), E->modifiers(), p.x(), p.y());
    }
    FDragPending = false;
    if (FDragging) {
        FDragging = false;
        unsetCursor();
    }
}

void THeaderPanel::contextMenuEvent(QContextMenuEvent* E) {
    const QString menu = FSpurControl ? FSpurControl->HeaderPopupMenuName() : QString();
    // Without a menu name the base class gets the event; it ignores it, which lets the parent
    // widget handle it.
    if (menu.isEmpty()) {
        QWidget::contextMenuEvent(E);
        return;
    }
    MehrSpurControlHost().ShowPopupMenu(menu, this, E->globalPos());
    E->accept();
}

// ---------------------------------------------------------------------------
// TMehrSpurPanel

TMehrSpurPanel::TMehrSpurPanel(TMehrSpurControl* AOwner) : QWidget(AOwner), FMSControl(AOwner) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::Dark));
    setPalette(p);
    setGeometry(0, 0, AOwner ? AOwner->width() : 1, 1);
}

void TMehrSpurPanel::moveEvent(QMoveEvent* Event) {
    QWidget::moveEvent(Event);
    // The panel's y is its scroll position and must not be positive, or a gap would open above the
    // first row. The corrective move raises a nested move event, which ends here because y is then
    // 0.
    if (y() > 0)
        move(x(), 0);
    EvResize();
}

void TMehrSpurPanel::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    // The panel is always brought back to the timeline's width; only its height may differ.
    if (FMSControl && width() != FMSControl->width())
        resize(FMSControl->width(), height());
    EvResize();
}

// Stacks the rows and follows scrolling. Merker_Height and Merker_Top hold the values handled
// last, and each half runs only when its value differs. Callers force a new stacking by setting
// Merker_Height to 0, which no panel height can equal. The guard is needed because the resize
// below raises a resize event that leads back here.
void TMehrSpurPanel::EvResize() {
    TReentryGuard guard(PanelEvResizeRunning);
    if (!guard.Entered() || !FMSControl)
        return;
    if (height() != Merker_Height) {
        int32_t sum = 0;
        for (int32_t i = 0; i < FMSControl->GetTrackCount(); ++i)
            sum += FMSControl->TrackPanels(i)->height();
        // Two rows of 60 and 90 give a height of 151; a timeline without rows gives 1.
        resize(width(), std::clamp(sum + 1, 1, 32767));
        Merker_Height = height();
        int32_t top = 0;
        for (int32_t i = 0; i < FMSControl->GetTrackCount(); ++i) {
            TSpurPanel* p = FMSControl->TrackPanels(i);
            p->SpurControl()->NeedsUpdateIsTrackVisible();
            // Each row keeps its own height and takes the next free top, so rows of 60 and 90 land
            // at 0 and 60.
            p->setGeometry(0, top, width(), p->height());
            top += p->height();
        }
    }
    // Scrolling needs no stacking, since the rows move along with their parent; only their
    // visibility has to be worked out again.
    if (y() != Merker_Top) {
        Merker_Top = y();
        for (int32_t i = 0; i < FMSControl->GetTrackCount(); ++i)
            FMSControl->Tracks(i)->NeedsUpdateIsTrackVisible();
    }
}

void TMehrSpurPanel::Setze_Top(int32_t Wert, bool OnlyIfNotVisible) {
    TReentryGuard guard(PanelSetzeTopRunning);
    if (!guard.Entered() || !FMSControl)
        return;
    const int32_t clientHeight = FMSControl->height();
    // The lower limit must come before the upper one. In a window of 400, a panel of 1000 may move
    // between -600 and 0. A panel of 151 gets a lower limit of 249, which the next test turns into
    // 0, so a short panel stays at the top.
    if (Wert < clientHeight - height())
        Wert = clientHeight - height();
    if (Wert > 0)
        Wert = 0;
    // With OnlyIfNotVisible, moves of up to half the window are dropped. In a window of 400, going
    // from -100 to -250 does nothing, while going to -350 scrolls.
    if (Wert == y() || (OnlyIfNotVisible && std::abs(Wert - y()) <= clientHeight / 2))
        return;
    for (int32_t i = 0; i < FMSControl->GetTrackCount(); ++i)
        FMSControl->Tracks(i)->NeedsUpdateIsTrackVisible();
    move(x(), Wert);
}

void TMehrSpurPanel::Setze_Height(int32_t Wert, bool FitAllTracksHeightToPanel,
                                  bool FitPanelHeightToAllTracksHeight) {
    TReentryGuard guard(PanelSetzeHeightRunning);
    if (!guard.Entered() || !FMSControl)
        return;
    Wert = std::clamp(Wert, 1, 32767);
    const int32_t count = FMSControl->GetTrackCount();
    // Nothing to resize or fit, but the tracks are still told to check their visibility.
    if (Wert == height() && !FitAllTracksHeightToPanel && !FitPanelHeightToAllTracksHeight) {
        for (int32_t i = 0; i < count; ++i)
            FMSControl->Tracks(i)->NeedsUpdateIsTrackVisible();
        return;
    }
    THideScope hide(this);
    // Keeps the panel's lower edge from rising above the window's: in a window of 400 with y at
    // -600, a new height of 900 would end at 300, so the panel moves to -500. If the panel is
    // lower than the window this yields a positive y, which is put back to 0.
    if (Wert + y() < FMSControl->height())
        move(x(), FMSControl->height() - Wert);
    // The stacking keeps the panel as high as its rows; the fitting below
    // makes the rows as high as the panel.
    Merker_Height = Wert;
    resize(width(), Wert);
    if (y() > 0)
        move(x(), 0);
    if (count > 0) {
        for (int32_t i = 0; i < count; ++i)
            FMSControl->Tracks(i)->NeedsUpdateIsTrackVisible();
        // If both flags are set, fitting the rows wins and the panel height is not adjusted to
        // them.
        if (FitAllTracksHeightToPanel) {
            FMSControl->FitTracksToHeight();
        } else if (FitPanelHeightToAllTracksHeight) {
            TSpurPanel* last = FMSControl->TrackPanels(count - 1);
            const int32_t h = std::min(last->y() + last->height() + 1, 32767);
            if (h != height())
                resize(width(), h);
        }
    }
}

void TMehrSpurPanel::Setze_Height(int32_t Wert) {
    // While a project is loading the rows are not fitted, so they keep the heights they have.
    Setze_Height(Wert, !ShowModelServices().IsProjectLoading(), false);
}

void TMehrSpurPanel::Zoom(double Faktor) {
    TReentryGuard guard(PanelZoomRunning);
    // A height of 1 is the panel without rows, so there is nothing to scale.
    if (!guard.Entered() || Faktor == 1.0 || height() <= 1)
        return;
    THideScope hide(this);
    const double h = height();
    const int32_t newHeight = int32_t(std::clamp(std::nearbyint(h * Faktor), 1.0, 32767.0));
    // Keeps the same share of the panel above the window's upper edge. With a height of 1000, y at
    // -300 and a factor of 2, the new height is 2000 and a is 600, so the panel goes to -600. It
    // has to be computed first, because Setze_Height can change both y and the height.
    const int32_t a = int32_t(std::nearbyint(-double(y()) / h * newHeight));
    Setze_Height(newHeight);
    Setze_Top(-a, false);
}

// ---------------------------------------------------------------------------
// TSpurPanel

TSpurPanel::TSpurPanel(TMehrSpurPanel* AOwner)
    : QWidget(AOwner), FMSControl(AOwner ? AOwner->MSControl() : nullptr) {
    setAutoFillBackground(true);
    // A new row starts just below the panel's current lower edge, after the rows already stacked.
    setGeometry(0, AOwner ? AOwner->height() : 0, AOwner ? AOwner->width() : 100, 60);
    // resizeEvent and CreateSpur use the sizer without a null test, so every row needs one from
    // the start.
    FHeightSizer = new TPanelHeightSizer(this);
}

TSpurPanel::~TSpurPanel() = default;

TCustomSpurControl* TSpurPanel::CreateSpur(TSpurControlClass SpurTyp) {
    if (!SpurTyp || !FMSControl)
        return nullptr;
    TCustomSpurControl* track = CreateRegisteredSpurControl(SpurTyp, FMSControl, this);
    if (!track)
        return nullptr;
    // The old track is deleted only once the new one exists; if creation fails, the row keeps its
    // track. Pointers to the old track are invalid from here on.
    delete FSpurControl;
    FSpurControl = track;
    FWidthSplitter = new TPanelWidthSplitter(this);
    if (auto* l = qobject_cast<QHBoxLayout*>(layout())) {
        l->insertWidget(1, FWidthSplitter);
        // The bottom margin leaves the strip of the height sizer free, so the track's widgets do
        // not lie over it.
        l->setContentsMargins(0, 0, 0, FHeightSizer->height());
    }
    if (QWidget* h = track->HeaderPanel())
        h->setFixedWidth(FMSControl->HeaderPanelWidth());
    // Children created later are stacked above earlier ones; raising the sizer keeps it within
    // reach of the mouse.
    FHeightSizer->raise();
    EvResize(nullptr);
    return track;
}

// The number is not stored but looked up in the timeline's list, so it stays right when other rows
// move. Without a timeline it is -1.
int32_t TSpurPanel::GetTrackNr() const {
    return FMSControl ? FMSControl->IndexOfTrack(this) : -1;
}

void TSpurPanel::SetTrackNr(int32_t Value) {
    if (!FMSControl || FMSControl->GetTrackCount() == 0)
        return;
    Value = std::clamp(Value, 0, FMSControl->GetTrackCount() - 1);
    const int32_t current = GetTrackNr();
    if (Value == current)
        return;
    TSpurPanel* t = FMSControl->TrackPanels(Value);
    // The target place is expressed only as a y position, set before CheckTrackList runs. With
    // three rows of 60, moving row 0 to place 2 gives 120 + 60 - 1 = 179, below the top of the
    // last row; moving row 2 to place 0 gives -1, above the first.
    if (current < Value)
        move(x(), t->y() + t->height() - 1);
    else
        move(x(), t->y() - 1);
    FMSControl->CheckTrackList(true);
    // Reordering leaves the total height unchanged, so without this reset the stacking would see
    // no difference and the rows would keep their old tops.
    FMSControl->MehrSpurPanel()->Merker_Height = 0;
    FMSControl->EvResize();
    // The project keeps its tracks in their order: a moved track is a
    // change the operator saves (or is asked about on closing).
    if (TMehrSpurProjekt* p = FMSControl->MehrSpurProjekt())
        p->SetFileDirty(true);
}

void TSpurPanel::SetHeightOfSelectedTracks(int32_t Wert) {
    Wert = std::max(Wert, MinTrackPanelHeight);
    // The height goes to all selected rows only if this row is selected itself; otherwise this row
    // alone changes.
    if (FSpurControl && FSpurControl->TrackSelected() && FMSControl) {
        THideScope hide(FMSControl);
        for (int32_t i = 0; i < FMSControl->GetTrackCount(); ++i)
            if (FMSControl->Tracks(i)->TrackSelected())
                FMSControl->TrackPanels(i)->resize(width(), Wert);
    } else {
        resize(width(), Wert);
    }
}

void TSpurPanel::SetPredefinedTrackHeight(TPredefinedTrackHeight Wert, bool AllSelected) {
    // Each track is asked for its own height, so one predefined step can give different heights in
    // different rows.
    if (AllSelected && FSpurControl && FSpurControl->TrackSelected() && FMSControl) {
        THideScope hide(FMSControl);
        for (int32_t i = 0; i < FMSControl->GetTrackCount(); ++i)
            if (FMSControl->Tracks(i)->TrackSelected())
                FMSControl->TrackPanels(i)->resize(width(),
                                                   FMSControl->Tracks(i)->PredefinedTrackHeight(int(Wert)));
    } else if (FSpurControl) {
        resize(width(), FSpurControl->PredefinedTrackHeight(int(Wert)));
    }
}

void TSpurPanel::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    // The sizer is not part of the layout and has to be pinned to the lower edge by hand.
    FHeightSizer->setGeometry(0, height() - FHeightSizer->height(), width(), FHeightSizer->height());
    EvResize(nullptr);
}

void TSpurPanel::EvResize(QObject* Sender) {
    if (height() < MinTrackPanelHeight) {
        resize(width(), MinTrackPanelHeight);
        return; // the resize comes back here
    }
    // Resizing the rows from here raises events that come back with a null sender, so this branch
    // does not repeat itself.
    if (Sender && Sender == FHeightSizer)
        SetHeightOfSelectedTracks(height());
    if (FSpurControl)
        FSpurControl->NeedsUpdateIsTrackVisible();
    // A changed row height shifts the rows below it, so the stacking is forced. While
    // RelayoutSuspended is set, row changes do not trigger it.
    if (FMSControl && FMSControl->MehrSpurPanel() && !FMSControl->RelayoutSuspended) {
        FMSControl->MehrSpurPanel()->Merker_Height = 0;
        FMSControl->EvResize();
    }
}

void TSpurPanel::HeaderPanelWidthSplitterMoved() {
    if (FMSControl && FSpurControl && FSpurControl->HeaderPanel())
        FMSControl->SetHeaderPanelWidth(FSpurControl->HeaderPanel()->width());
}

} // namespace marlith
