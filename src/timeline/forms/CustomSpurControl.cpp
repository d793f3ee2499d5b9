/*
 * Implements the common behaviour of a timeline track and its header: address, height,
 * coordinates, hit tests, selection and repaints. Pixels and positions are converted through the
 * range of the timeline the track points to, with fixed fallbacks when that pointer is null. A
 * repaint request first passes a visibility test and then a test for access to the command lists;
 * if access is refused, a flag keeps the request until InvalidateDeferred takes it up. Timeline
 * and track hold pointers to each other, so each destructor clears the pointer held by the other
 * side.
 */
#include "timeline/forms/CustomSpurControl.h"
#include "timeline/forms/MehrSpurControl.h"
#include "timeline/forms/TrackDialogs.h"

#include "core/Datei_SectionItem.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen_Texts.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "ui/ApplicationStyles.h"
#include "ui/WindowFramework.h"
#include "ui/forms/controls/ZRL_Components.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>
#include <exception>

namespace marlith {

namespace {

// The track symbol: any small picture serves.
QPixmap TrackSymbolPicture() {
    QPixmap p(16, 16);
    // A new QPixmap has undefined content, so it is cleared before painting; the rim outside the
    // rectangle stays transparent.
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setPen(QColor(64, 64, 64));
    g.setBrush(QColor(160, 160, 160));
    g.drawRect(1, 4, 13, 8);
    return p;
}

QString ExceptionText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

} // namespace

// ---------------------------------------------------------------------------
// TBaseCustomMehrSpurControl

TBaseCustomMehrSpurControl::TBaseCustomMehrSpurControl(QWidget* Parent) : QWidget(Parent) {}
TBaseCustomMehrSpurControl::~TBaseCustomMehrSpurControl() {
    // The tracks are child widgets, deleted by QWidget after this object has
    // ended: they let go of it now.
    MausSpurControl = nullptr;
    // The search covers nested children too, since a track usually sits inside its own panel.
    // Tracks that point to another timeline are left alone.
    for (TBaseCustomSpurControl* track : findChildren<TBaseCustomSpurControl*>())
        if (track->BaseMSControl() == this)
            track->ForgetBaseMSControl();
}

double TBaseCustomMehrSpurControl::Grid_Length() const {
    if (TGlobalMediaManager* gmm = GlobalMediaManager())
        return gmm->GetGrid_Length();
    return 10000000.0;
}

int64_t TBaseCustomMehrSpurControl::GridPosition(int64_t Position) const {
    if (TGlobalMediaManager* gmm = GlobalMediaManager())
        return gmm->GridPosition(Position);
    const double g = Grid_Length();
    // Without a media manager the position is rounded to the nearest grid line: with a length of
    // 10000000, position 16000000 becomes 20000000. A length of 0 or less would make the division
    // meaningless, so the position is then returned unchanged.
    return g > 0 ? int64_t(std::nearbyint(double(Position) / g) * g) : Position;
}

void TBaseCustomMehrSpurControl::LogMultitrackMessage(const QString& Text) {
    GlobalLog(Text, true, false, QStringLiteral("KTR Multitrack manager"));
}

// Gathers the current global colours into two structs and hands them to the paint code. After a
// change of those globals this has to run again for the painters to get the new values.
void UpdateTimelinePaintColors() {
    TSpurPaintTextColors colors;
    colors.InTrack = clFont_InTrack;
    colors.InHeaderPanel = clFont_InHeaderPanel;
    colors.InTrackShadow = clFont_InTrackShadow;
    colors.InHeaderPanelShadow = clFont_InHeaderPanelShadow;
    colors.InHeaderPanelShadowSurround = clFont_InHeaderPanelShadowSurround;
    colors.InHeaderPanelSubtrack = clFont_InHeaderPanelSubtrack;
    colors.InHeaderPanelSubtrackHighlighted = clFont_InHeaderPanelSubtrackHighlighted;
    SetSpurPaintTextColors(colors);
    TCommandPaintColors commands;
    commands.UnSelected = CmdColor_UnSelected;
    commands.Selected_Normal = CmdColor_Selected_Normal;
    commands.Selected_DurationZero = CmdColor_Selected_DurationZero;
    SetCommandPaintColors(commands);
}

void BuildTimelinePaintResources() {
    UpdateTimelinePaintColors();
    Caclulate_TrackImages();
}

// ---------------------------------------------------------------------------
// TBaseCustomSpurControl

TBaseCustomSpurControl::TBaseCustomSpurControl(TBaseCustomMehrSpurControl* Timeline, QWidget* Parent)
    : QWidget(Parent), FBaseMSControl(Timeline) {}

TBaseCustomSpurControl::~TBaseCustomSpurControl() = default;

// Returns true only when the painter is active and the shared paint resources exist, building them
// on the first draw that finds them absent. A standard exception is logged and answered with
// false, so it does not escape into the paint event.
bool TBaseCustomSpurControl::BeginBackCanvasDrawing(QPainter& Graph) {
    try {
        if (!Graph.isActive())
            return false;
        if (!SpurPaintResourcesBuilt())
            BuildTimelinePaintResources();
        return true;
    } catch (const std::exception& e) {
        GlobalLog(QStringLiteral("TBaseCustomSpurControl.BeginBackCanvasDrawing exception: ") + ExceptionText(e), true,
                  false, QStringLiteral("KTR Commandlist manager"));
        return false;
    }
}

void TBaseCustomSpurControl::EndBackCanvasDrawing(QPainter& Graph) {
    if (Graph.isActive())
        Graph.end();
}

// ---------------------------------------------------------------------------
// TCustomSpurControl: construction and header

TCustomSpurControl::TCustomSpurControl(TBaseCustomMehrSpurControl* Timeline, QWidget* SpurPanel)
    : TBaseCustomSpurControl(Timeline, SpurPanel), FSpurPanel(SpurPanel) {
    // With these two attributes Qt does not clear the widget before a paint event, so the paint
    // code has to cover every pixel of the area it is asked to draw.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    UpdateDragDropRegistration(true);

    FHeaderPanel = new THeaderPanel(this, SpurPanel);
    FHeaderPanel->setFixedWidth(Timeline ? Timeline->HeaderPanelWidth() : 180);
    FHeaderPanel->setToolTip(QStringLiteral("Locator-track"));
    TrackSymbol = new QLabel(FHeaderPanel);
    TrackSymbol->setPixmap(TrackSymbolPicture());
    TrackSymbol->move(0, 0);
    TrackSymbol->adjustSize();
    TrackSymbol->setToolTip(QStringLiteral("Locator-track"));
    AddressField = new TZRLSpeedButtonNoSubClassing(FHeaderPanel);
    // Starts one pixel right of the symbol's centre and so overlaps its right half: a symbol 16
    // pixels wide at x 0 puts the field at x 9.
    AddressField->setGeometry(TrackSymbol->x() + TrackSymbol->width() / 2 + 1, 0, 25, 16);
    AddressField->setText(QString::number(FAddress));
    AddressField->setToolTip(QStringLiteral("Change number of this track"));
    AddressField->setVisible(false);
    connect(AddressField, &QAbstractButton::clicked, this, [this] { InputNewAddress(); });
    // A widget can have only one layout, so a panel that already has one keeps it, and its owner
    // must place header and track. Otherwise the header keeps its fixed width and the track, with
    // stretch 1, takes the rest.
    if (SpurPanel && !SpurPanel->layout()) {
        auto* layout = new QHBoxLayout(SpurPanel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(FHeaderPanel);
        layout->addWidget(this, 1);
    }
    GetMehrSpurModus();
}

TCustomSpurControl::~TCustomSpurControl() {
    // Without this the timeline would keep a dangling pointer to the track under the mouse.
    // FBaseMSControl is already null here if the timeline was destroyed first.
    if (FBaseMSControl && FBaseMSControl->MausSpurControl == this)
        FBaseMSControl->MausSpurControl = nullptr;
}

bool TCustomSpurControl::RegisterClass() {
    return RegisterSpurControlClass(CustomSpurControlClass());
}

void TCustomSpurControl::SetAddress(int32_t Value) {
    const TSpurControlClass cls = SpurControlClass();
    // std::clamp requires its lower bound not to exceed the upper one, hence the inner max: a
    // class reporting a MaxAddress below its MinAddress yields MinAddress. Without a class the
    // value is taken as it is.
    const int32_t v = cls ? std::clamp(Value, cls->MinAddress(), std::max(cls->MinAddress(), cls->MaxAddress())) : Value;
    if (v == FAddress)
        return;
    FAddress = v;
    DisplaySettings();
    DisplayStatus();
    RedrawHeaderPanel = true;
    Invalidate();
}

void TCustomSpurControl::InputNewAddress() {
    const int32_t old = FAddress;
    // The dialog runs the event loop: a remote command may close the
    // project, and with it this track, before it is answered.
    const QPointer<TCustomSpurControl> alive(this);
    const int32_t chosen = SelectTrackAddressDLG().Execute(this);
    if (!alive)
        return;
    SetAddress(chosen);
    DisplaySettings();
    // SetAddress may clamp the chosen number back to the old one, so the stored address is
    // compared, not the dialog's answer. The project becomes dirty only after a real change.
    if (FAddress == old)
        return;
    if (FBaseMSControl)
        if (TMehrSpurProjekt* p = FBaseMSControl->MehrSpurProjekt())
            p->SetFileDirty(true);
    RedrawHeaderPanel = true;
    Invalidate();
}

// Toggles this track, then reads the resulting state back and gives that same state to the other
// selected tracks of the same class. They are not toggled one by one, so a mixed selection ends up
// uniform. If this track is not selected, the others stay untouched.
void TCustomSpurControl::Swap_EnableAssignedDevice() {
    Enable_Track(!GetTrackEnabled());
    const bool state = GetTrackEnabled();
    if (!IsBusy())
        Invalidate();
    if (!TrackSelected() || !FBaseMSControl)
        return;
    for (int32_t i = 0; i < FBaseMSControl->GetTrackCount(); ++i) {
        auto* t = dynamic_cast<TCustomSpurControl*>(FBaseMSControl->GetTrack(i));
        if (!t || t == this || !t->TrackSelected() || t->SpurControlClass() != SpurControlClass())
            continue;
        t->Enable_Track(state);
        if (!IsBusy())
            t->Invalidate();
    }
}

void TCustomSpurControl::DisplaySettings() {
    if (AddressField)
        AddressField->setText(QString::number(FAddress));
}

void TCustomSpurControl::DisplayStatus() {
    if (IsBusy() || !IsTrackVisible())
        return;
    // The flag is cleared only when the repaint is really requested. While the track is busy or
    // out of view it stays set, so a later call still updates the header.
    if (RedrawHeaderPanel) {
        RedrawHeaderPanel = false;
        if (FHeaderPanel)
            FHeaderPanel->update();
    }
}

TCommandList* TCustomSpurControl::GetProjectCommandList(TCommandClass ACommandClass, int32_t AAddress,
                                                      bool CreateIt) {
    TGlobalMediaManager* gmm = GlobalMediaManager();
    TCommandListmanager* m = gmm ? gmm->CommandListManager() : nullptr;
    if (!m || AAddress < 0 || !ACommandClass)
        return nullptr;
    return m->GetCommandList(ACommandClass, AAddress, CreateIt);
}

// Goes through the lists this track type uses at the given address and stops at the first one with
// a command. False is also the answer when there is no manager or access is not granted, so it
// does not prove that the lists are empty.
bool TCustomSpurControl::ContainsCommands(int32_t AAddress) const {
    TCommandListmanager* m = CommandListManager();
    if (!m)
        return false;
    TCommandListAccessGuard access(m, false);
    if (!access.Granted())
        return false;
    for (int32_t i = 0; i < UsedCommandListCount(); ++i)
        if (TCommandList* l = UsedCommandList(i, AAddress); l && l->GetCommandCount() > 0)
            return true;
    return false;
}

void TCustomSpurControl::SetSpurHeight(int32_t Value) {
    // Value is the height of the track itself, while the panel is what gets resized, so the
    // difference between the two is kept. With a panel of 60 and a track of 50, a Value of 80
    // makes the panel 90 high.
    if (FSpurPanel)
        FSpurPanel->resize(FSpurPanel->width(), Value + FSpurPanel->height() - height());
    else
        resize(width(), Value);
}

// Creates the field on the first call and returns the same one afterwards; without a header panel
// the result is null. The max keeps the width from going negative in a narrow header.
TZRLSpeedButtonNoSubClassing* TCustomSpurControl::CreateTrackNameField() {
    if (FTrackNameField || !FHeaderPanel)
        return FTrackNameField;
    FTrackNameField = new TZRLSpeedButtonNoSubClassing(FHeaderPanel);
    const int left = AddressField->x() + AddressField->width() + 1;
    FTrackNameField->setGeometry(left, 0, std::max(0, FHeaderPanel->width() - left - 4), 16);
    FTrackNameField->setVisible(true);
    return FTrackNameField;
}

void TCustomSpurControl::HeaderPanel_WriteLines(QPainter& Canvas, const QStringList& Lines, bool Downwards) {
    for (const QString& line : Lines)
        HeaderPanel_WriteLine(Canvas, line, Downwards);
}

void TCustomSpurControl::Refresh() {
    if (IsTrackVisible())
        update();
}

void TCustomSpurControl::InvalidateTrackAndHeader() {
    Invalidate();
    if (FBaseMSControl)
        FBaseMSControl->RepaintHeaderPanel(this);
}

void TCustomSpurControl::SetTrackSelected(bool Value) {
    const bool changed = Value != FTrackSelected;
    FTrackSelected = Value;
    if (changed)
        RedrawHeaderPanel = true;
}

int32_t TCustomSpurControl::PredefinedTrackHeight(int Wert) const {
    return Wert == 0 ? 16 : (Wert == 2 ? 100 : 50);
}

void TCustomSpurControl::HeaderPanel_WriteLine(QPainter& Canvas, const QString& Text, bool Downwards) {
    QString line = Text;
    // Each line break character becomes a space so that the text stays on one line, which the
    // single step of HeaderPanel_TextY relies on. A CR LF pair leaves two spaces.
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QRect r = FHeaderPanel ? FHeaderPanel->rect() : Canvas.viewport();
    DrawHaloText(Canvas, r, 4, HeaderPanel_TextY, line, 8, true, TextColorNone);
    QFont f = Canvas.font();
    f.setPixelSize(8);
    const int lineHeight = QFontMetrics(f).height();
    // HeaderPanel_TextY carries the position from one call to the next, with lines overlapping by
    // one pixel. A line height of 10 moves it by 9 down or 9 up.
    HeaderPanel_TextY += Downwards ? lineHeight - 1 : 1 - lineHeight;
}

// ---------------------------------------------------------------------------
// Persistence

void TCustomSpurControl::WriteData(TSectionItemDatei& ZielDatei, const QString& Section) {
    ZielDatei.WriteInteger(Section, QStringLiteral("Address"), FAddress);
    ZielDatei.WriteInteger(Section, QStringLiteral("Height"), FSpurPanel ? FSpurPanel->height() : height());
}

void TCustomSpurControl::LoadData(TSectionItemDatei& ZielDatei, const QString& Section) {
    const int current = FSpurPanel ? FSpurPanel->height() : height();
    // A stored height is limited before it is narrowed to int, and a missing entry keeps the
    // present height. This is the panel's height, matching what WriteData stores, so SetSpurHeight
    // with its offset is not used here.
    const int h = int(std::clamp<int64_t>(ZielDatei.ReadInteger(Section, QStringLiteral("Height"), current), 0, 32767));
    if (FSpurPanel)
        FSpurPanel->resize(FSpurPanel->width(), h);
    else
        resize(width(), h);
    // The clamp keeps the 64-bit value from wrapping in the cast; SetAddress then applies the
    // narrower limits of the track class.
    SetAddress(int32_t(std::clamp<int64_t>(ZielDatei.ReadInteger(Section, QStringLiteral("Address"), 0), INT32_MIN,
                                           INT32_MAX)));
}

// ---------------------------------------------------------------------------
// Coordinates

int64_t TCustomSpurControl::PixelToPosition(int32_t Pixel, bool UseLastPaintValues) const {
    if (!FBaseMSControl)
        return INT64_MAX / 1000;
    return FBaseMSControl->Range().PixelToPosition(Pixel, UseLastPaintValues);
}

int32_t TCustomSpurControl::PositionToPixel(int64_t Position, bool UseLastPaintValues) const {
    if (!FBaseMSControl)
        return 0;
    return FBaseMSControl->Range().PositionToPixel(Position, UseLastPaintValues);
}

int32_t TCustomSpurControl::PositionToPixel(double Position, bool UseLastPaintValues) const {
    return PositionToPixel(RoundEvenClamped(Position), UseLastPaintValues);
}

float TCustomSpurControl::SamplesPerPixel() const {
    return FBaseMSControl ? FBaseMSControl->Range().GetSamplesPerPixel() : 0;
}

float TCustomSpurControl::PixelsPerSample() const {
    return FBaseMSControl ? FBaseMSControl->Range().GetPixelsPerSample() : 0;
}

// Scrolls just far enough to keep Pos at least a margin away from both window edges, and reports
// whether the window moved. With Position 0, Bereich 1000 and ScrollFaktor 0.1 the margin is 100,
// so Pos 950 scrolls to 50.
bool TCustomSpurControl::BehaltePositionImFenster(int64_t Pos, bool SetMausPos, bool AdjustProjectLength) {
    if (!FBaseMSControl)
        return false;
    TMehrSpurRange& r = FBaseMSControl->Range();
    const int64_t margin = RoundEvenClamped(double(r.Bereich()) * double(r.ScrollFaktor()));
    const int64_t before = r.Position();
    if (Pos < r.Position() + margin) {
        r.SetPosition(Pos - margin);
    } else if (Pos > r.Position() + r.Bereich() - margin) {
        // The maximum is raised before SetPosition, so that the range already reaches past Pos
        // when the window is moved there.
        if (AdjustProjectLength && r.MaxPosition() < Pos + margin)
            r.SetMaxPosition(Pos + margin);
        r.SetPosition(Pos + margin - r.Bereich());
    }
    // The position is read back instead of assuming the move took place, because the range may not
    // accept the requested value in full.
    const bool changed = r.Position() != before;
    if (changed && SetMausPos)
        SetMausPosXToBasePos(Pos, true);
    return changed;
}

// ---------------------------------------------------------------------------
// Repaints

bool TCustomSpurControl::IsTrackVisible() {
    // The answer is cached and worked out again only after something has set the flag, such as a
    // resize. The panel's top is shifted by the scrolled multitrack panel's top and compared with
    // the timeline's height; one visible pixel row is enough.
    if (FNeedsUpdateIsTrackVisible) {
        FNeedsUpdateIsTrackVisible = false;
        bool visible = false;
        if (FBaseMSControl) {
            const int32_t panelTop = FSpurPanel ? FSpurPanel->y() : y();
            const int32_t panelHeight = FSpurPanel ? FSpurPanel->height() : height();
            const int32_t top = FBaseMSControl->MultitrackPanelTop() + panelTop;
            visible = top + panelHeight > 0 && top < FBaseMSControl->height();
        }
        if (visible != FIsTrackVisible) {
            FIsTrackVisible = visible;
            // Repaint requests are dropped while a track is out of view, so one is issued when it
            // comes into view.
            if (visible)
                update();
        }
    }
    return FIsTrackVisible;
}

TCommandListmanager* TCustomSpurControl::CommandListManager() const {
    return FBaseMSControl ? FBaseMSControl->CommandListManager() : nullptr;
}

bool TCustomSpurControl::CommandsMayBeAccessed() const {
    TCommandListmanager* m = CommandListManager();
    // No manager means there is no lock to respect, so painting may go ahead.
    if (!m)
        return true;
    if (!m->AllowCommandsAccess_Mode())
        return false;
    // A look without waiting: another thread holding the lists exclusively
    // means later, never a blocked main thread.
    TCommandListAccessGuard access(m, false, 0);
    return access.Granted();
}

void TCustomSpurControl::Invalidate() {
    if (!IsTrackVisible())
        return;
    // Painting needs the command lists, so while they are locked the request is put off rather
    // than lost.
    if (!CommandsMayBeAccessed()) {
        ForceInvalidateInIdleAction();
        return;
    }
    update();
}

void TCustomSpurControl::ForceInvalidateInIdleAction() {
    // The exchange lets only the first of several requests signal the timeline; the others are
    // covered by the repaint already pending.
    if (FNeedsInvalidateTrack.exchange(true))
        return;
    if (FBaseMSControl)
        FBaseMSControl->FForceInvalidateInIdleAction = true;
}

void TCustomSpurControl::InvalidateDeferred() {
    // The flag must be cleared before Invalidate runs. If the lists are still locked, Invalidate
    // calls ForceInvalidateInIdleAction again, which would return early on a set flag and not
    // signal the timeline anew.
    if (!FNeedsInvalidateTrack.exchange(false))
        return;
    Invalidate();
}

void TCustomSpurControl::NeuZeichnen(int64_t X1, int64_t X2, int32_t Y1, int32_t Y2) {
    if (!FBaseMSControl || !IsTrackVisible())
        return;
    if (!CommandsMayBeAccessed()) {
        ForceInvalidateInIdleAction();
        return;
    }
    const int32_t w = width();
    // The last painted scale is used because the area to refresh is the one now on screen.
    // Clamping to the width keeps far positions from producing huge rectangles.
    int32_t p1 = std::clamp(PositionToPixel(X1, true), 0, w);
    int32_t p2 = std::clamp(PositionToPixel(X2, true), 0, w);
    if (p2 < p1)
        std::swap(p1, p2);
    // The strip is widened by 6 pixels on both sides so that drawing slightly outside the time
    // range is refreshed too. Positions at pixels 100 and 150 repaint 94 to 156.
    p1 -= 6;
    p2 += 6;
    // A Y2 of 0 stands for the full height of the track.
    const int32_t y2 = Y2 == 0 ? height() : Y2;
    update(QRect(p1, Y1, p2 - p1, y2 - Y1));
}

void TCustomSpurControl::NeuZeichnen(int64_t X1, int64_t X2, TCommandClass /*aCommandClass*/) {
    NeuZeichnen(X1, X2, 0, 0);
}

void TCustomSpurControl::NeuZeichnen_Regionen(int64_t Pos1, int64_t Dauer1, int64_t Pos2, int64_t Dauer2) {
    // One span covers both regions, using the longer duration for the later start. Regions at 100
    // for 50 and at 300 for 20 repaint 100 to 350, a little more than needed but never less.
    NeuZeichnen(std::min(Pos1, Pos2), std::max(Pos1, Pos2) + std::max(Dauer1, Dauer2), 0, 0);
}

// Drops the cached tiles and marks both backgrounds for rebuilding. It requests no repaint itself,
// so the caller has to do that.
void TCustomSpurControl::ForceRebuildBackground() {
    for (QImage& tile : FCachedBackground)
        tile = QImage();
    NeedsRebuildTrackBackground = true;
    NeedsRebuildHeaderPanelBackground = true;
}

void TCustomSpurControl::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    // A new size can move the track into or out of view, so the cached visibility is no longer
    // valid.
    FNeedsUpdateIsTrackVisible = true;
    TrackResized();
}

// ---------------------------------------------------------------------------
// Commands

TCustomCommand* TCustomSpurControl::FindCommandAtPos(TCommandList* CommandList, QPoint APos, int32_t ADistancePixel) {
    if (!CommandList)
        return nullptr;
    const int32_t count = CommandList->GetCommandCount();
    // Only commands near the point are tested: the pixel tolerance is applied on both sides and
    // converted to positions, and the resulting indexes are kept within the list. For an empty
    // list from is at most -1 and to at least 0, so the loop does not run.
    const int32_t from =
        std::min(CommandList->IndexOfLastCommandInPosition(PixelToPosition(APos.x() + ADistancePixel, true), -1),
                 count - 1);
    const int32_t to = std::max(
        CommandList->IndexOfFirstCommandBehindPosition(PixelToPosition(APos.x() - ADistancePixel, true), count, -1), 0);
    // The highest index wins: later commands lie on top.
    for (int32_t i = from; i >= to; --i) {
        TCustomCommand* c = CommandList->GetCommand(i);
        if (c && c->IsPosInCommand(this, APos, nullptr, false))
            return c;
    }
    return nullptr;
}

TCustomCommand* TCustomSpurControl::CommandAtPos(QPoint APos) {
    TCommandListmanager* m = CommandListManager();
    if (!m)
        return nullptr;
    TCommandListAccessGuard access(m, false);
    if (!access.Granted())
        return nullptr;
    // Lists are searched in the order of UsedCommandList, so on overlap a hit in an earlier list
    // wins over one in a later list.
    for (int32_t i = 0; i < UsedCommandListCount(); ++i)
        if (TCustomCommand* c = FindCommandAtPos(UsedCommandList(i, FAddress), APos, 10))
            return c;
    return nullptr;
}

TCustomCommand* TCustomSpurControl::CommandAtMausPos() {
    return CommandAtPos(mapFromGlobal(QCursor::pos()));
}

void TCustomSpurControl::Select_CommandsOfTypeInRect(TCommandList* ACommandList, const QRect& ARect) {
    if (!ACommandList)
        return;
    const int64_t l = PixelToPosition(ARect.left(), true);
    const int64_t r = PixelToPosition(ARect.right(), true);
    const int32_t count = ACommandList->GetCommandCount();
    const int32_t from = std::max(0, ACommandList->IndexOfLastCommandInPosition(l, -1));
    int32_t to = ACommandList->IndexOfFirstCommandBehindPosition(r, count - 1, -1);
    // A negative index means that no command lies behind the right edge, so the search then runs
    // to the last command.
    to = std::min(to < 0 ? count - 1 : to, count - 1);
    for (int32_t i = from; i <= to; ++i) {
        // Both ends must lie strictly inside the rectangle. For 100 to 200, a command from 101 to
        // 199 is selected, while one starting at 100 is not. Commands outside keep their
        // selection, so a caller wanting a fresh one has to clear it first.
        TCustomCommand* c = ACommandList->GetCommand(i);
        if (c && c->StartZeit() > l && c->StartZeit() + c->Dauer() < r &&
            c->CommandInY(this, ARect.top(), ARect.bottom()))
            c->SetSelected(true);
    }
}

void TCustomSpurControl::Select_AllCommandsInRect(const QRect& ARect) {
    TCommandListmanager* m = CommandListManager();
    if (!m)
        return;
    TCommandListAccessGuard access(m, false);
    if (!access.Granted())
        return;
    for (int32_t i = 0; i < UsedCommandListCount(); ++i)
        Select_CommandsOfTypeInRect(UsedCommandList(i, FAddress), ARect);
}

// Without Update the result of the last full check is returned, which may be out of date. With
// Update the lists are searched until the first selected command and the result is stored for
// later calls.
bool TCustomSpurControl::ContainsSelectedCommands(bool Update) {
    if (!Update)
        return FContainsSelectedCommands;
    bool any = false;
    for (int32_t i = 0; i < UsedCommandListCount() && !any; ++i)
        if (TCommandList* l = UsedCommandList(i, FAddress))
            any = l->ContainsSelectedCommands();
    FContainsSelectedCommands = any;
    return any;
}

} // namespace marlith

#include "moc_CustomSpurControl.cpp"
