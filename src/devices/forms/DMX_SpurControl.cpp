/*
 * Draws and edits one timeline track whose address selects a DMX device. The device is looked up
 * again on every use, and it shares its selected and enabled state with the track: user actions
 * write to the device, and DisplayStatus pulls changes back into the track. CalcNextMehrSpurModus
 * drives the mouse. It first looks for an existing command under the pointer and then, in insert
 * mode, asks CalcInsertCommandKind and has CreateDMXCommand make the new commands. The command
 * lists are read or changed there under a TCommandListAccessGuard, and the work is skipped when
 * access is not granted.
 */
#include "devices/forms/DMX_SpurControl.h"

#include "core/Global_Log.h"
#include "devices/DMX_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "timeline/MehrSpur_Modes.h"
#include "timeline/forms/MehrSpurControl.h"
#include "ui/forms/controls/ZRL_Components.h"

#include <QPainter>
#include <algorithm>

namespace marlith {

// The order of the steps matters: the enable button is first moved to the right of the address
// field, then the name field is created, and ArrangeHeaderPanel fits the name into what is left.
// It returns early while the name field does not exist.
TDMXSpurControl::TDMXSpurControl(TBaseCustomMehrSpurControl* Timeline, QWidget* SpurPanel)
    : TCustomSubTracksSpurControl(Timeline, SpurPanel, DMXSubTrackOrderList(), DMXSubTrackOrderList()) {
    if (AddressField) {
        AddressField->setVisible(true);
        AddressField->setToolTip(QStringLiteral("Address of displayed DMX device"));
        if (EnabledButton)
            EnabledButton->move(AddressField->x() + AddressField->width() + 1, EnabledButton->y());
    }
    CreateTrackNameField();
    ArrangeHeaderPanel();
}

TDMXSpurControl::~TDMXSpurControl() = default;

// The function-local static runs the lambda on the first call only, so repeated calls do not
// register the classes twice.
void TDMXSpurControl::RegisterClass() {
    static const bool done = [] {
        RegisterDMXCommandClasses();
        // The timeline adds no DMX track of its own (projects load no DMX
        // commands): only the class is known to the registry of track
        // classes.
        RegisterSpurControlClass(DMXSpurControlClass());
        return true;
    }();
    (void)done;
}

// A manager set through SetDMXManager takes precedence over the global one. Both may be null, so
// callers test the result.
TDMXManager* TDMXSpurControl::Manager() const {
    return FDMXManager ? FDMXManager : GlobalDMXManager();
}

// Nothing is cached here, so a changed address or manager takes effect with the next call. Callers
// must handle nullptr.
TDMXDevice* TDMXSpurControl::Device() const {
    TDMXManager* m = Manager();
    return m ? m->GetDMXDevive(Address()) : nullptr;
}

void TDMXSpurControl::TrackResized() {
    TCustomSubTracksSpurControl::TrackResized();
    ArrangeHeaderPanel();
}

// The name takes the rest of the header, one pixel after the enable button. With the button at x
// 40, 20 wide, and a header of 150, the name starts at 61 and is 89 wide. In a header narrower
// than the start the width becomes 0 instead of negative.
void TDMXSpurControl::ArrangeHeaderPanel() {
    QWidget* header = HeaderPanel();
    TZRLSpeedButtonNoSubClassing* name = TrackNameField();
    if (!header || !name || !EnabledButton)
        return;
    const int32_t left = EnabledButton->x() + EnabledButton->width() + 1;
    name->move(left, name->y());
    name->resize(std::max(0, header->width() - left), name->height());
}

// The selection is also written to the device, because CalcNextMehrSpurModus reads the devices'
// flags to find the other tracks that get a command.
void TDMXSpurControl::SetTrackSelected(bool Value) {
    TCustomSubTracksSpurControl::SetTrackSelected(Value);
    if (TDMXDevice* d = Device())
        d->SetSelected(Value);
}

void TDMXSpurControl::PaintContents(QPainter& SpurGraph) {
    const QRect& clip = SpurClipRect();
    const int64_t from = PixelToPosition(clip.left(), true);
    // QRect::right() is the last pixel inside the rectangle, so the 1 makes the range reach its
    // far edge.
    const int64_t to = PixelToPosition(clip.right() + 1, true);
    // Counting down paints list 0 last, so its commands lie over those of the other lists.
    for (int32_t i = UsedCommandListCount() - 1; i >= 0; --i)
        if (TCommandList* list = UsedCommandList(i, Address()))
            PaintCommandList(list, from, to, SpurGraph, false);
}

void TDMXSpurControl::DisplaySettings() {
    TCustomSubTracksSpurControl::DisplaySettings();
    TDMXDevice* d = Device();
    if (!d)
        return;
    if (TZRLSpeedButtonNoSubClassing* name = TrackNameField()) {
        name->setText(d->DevName());
        name->setToolTip(d->DevName());
    }
    // FEnableGlyphShown starts at -1, which matches neither state, so the first call with a button
    // sets the glyph. Later calls build a new pixmap only when the enabled state has changed.
    const int glyph = d->Enabled() ? 1 : 0;
    if (EnabledButton && glyph != FEnableGlyphShown) {
        FEnableGlyphShown = glyph;
        // A lit or dark square stands for the enabled and disabled glyph.
        QPixmap p(12, 12);
        p.fill(glyph ? QColor(0x20, 0xC0, 0x40) : QColor(0x60, 0x60, 0x60));
        EnabledButton->SetGlyph(p);
        EnabledButton->update();
    }
}

// Polls the device and brings the track into line with it. The two request flags are reset before
// the work they ask for, so a request raised during that work is kept for the next call.
void TDMXSpurControl::DisplayStatus() {
    TDMXDevice* d = Device();
    if (!d) {
        TCustomSubTracksSpurControl::DisplayStatus();
        return;
    }
    if (d->NeedsDisplayDevState()) {
        d->SetNeedsDisplayDevState(false);
        RedrawHeaderPanel = true;
        if (HeaderPanel())
            HeaderPanel()->update();
    }
    // The base version is called on purpose: the override in this class would write the value just
    // read back to the device.
    if (d->Selected() != TrackSelected()) {
        TCustomSubTracksSpurControl::SetTrackSelected(d->Selected());
        RedrawHeaderPanel = true;
    }
    if (d->NeedsDisplayDevSettings()) {
        d->SetNeedsDisplayDevSettings(false);
        DisplaySettings();
    }
    TCustomSubTracksSpurControl::DisplayStatus();
}

void TDMXSpurControl::Enable_Track(bool Wert) {
    if (TDMXDevice* d = Device()) {
        d->SetEnabled(Wert);
        DisplaySettings();
    }
}

// A track without a device counts as disabled.
bool TDMXSpurControl::GetTrackEnabled() const {
    TDMXDevice* d = Device();
    return d && d->Enabled();
}

void TDMXSpurControl::SpurBearbeitungsModusChanged() {
    if (FBaseMSControl && FBaseMSControl->SpurBearbeitungsModus() == SBM_InsertDMXCommands_Single)
        SetDefaultCursor(SBMDescription(SBM_InsertDMXCommands_Single).Cursor);
    else
        TCustomSubTracksSpurControl::SpurBearbeitungsModusChanged();
}

void TDMXSpurControl::PaintHeaderPanel(QPainter& Graph) {
    try {
        TDMXDevice* d = Device();
        // The hint is rebuilt on each paint from the name and the value line, so the tooltip
        // follows the value drawn in the header.
        HeaderPanelHintText = d ? d->DevName() : QString();
        HeaderPanel_TextY = 16;
        if (d) {
            const QString line = QStringLiteral("Value: ") + QString::number(d->Value());
            HeaderPanel_WriteLine(Graph, line, true);
            HeaderPanelHintText += QLatin1Char('\n') + line;
        }
        if (HeaderPanel())
            HeaderPanel()->setToolTip(HeaderPanelHintText);
    } catch (const std::exception& e) {
        // The exception is logged and ends here, since Qt does not support exceptions that pass
        // through its event handling.
        LogMessage(QStringLiteral("TDMXSpurControl.PaintHeaderPanel exception: ") +
                       QString::fromUtf8(e.what()),
                   true, QStringLiteral("Global"), false);
    }
}

void TDMXSpurControl::HeaderPanelMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int32_t X,
                                           int32_t Y) {
    TCustomSubTracksSpurControl::HeaderPanelMouseDown(Button, Shift, X, Y);
    // This text stays only until the next PaintHeaderPanel, which sets the tooltip to name and
    // value again.
    if (HeaderPanel())
        HeaderPanel()->setToolTip(isEnabled() ? QStringLiteral("DMX status:")
                                              : QStringLiteral("DMX is disabled"));
}

int32_t TDMXSpurControl::CalcInsertCommandKind() {
    if (!FBaseMSControl || FBaseMSControl->SpurBearbeitungsModus() != SBM_InsertDMXCommands_Single)
        return 0;
    TCommandListmanager* m = CommandListManager();
    TCommandListAccessGuard access(m, false);
    // Without a list manager the search goes on, as there is nothing to lock; a refused lock ends
    // it.
    if (m && !access.Granted())
        return 0;
    const std::vector<TCommandClass> order = SubTrackOrderList();
    for (int32_t i = 0; i < int32_t(order.size()); ++i) {
        TCommandClass c = order[size_t(i)];
        if (!c)
            continue;
        const int32_t y1 = SubTrackSettings()->GetSubTrackY(i);
        const int32_t y2 = SubTrackSettings()->GetSubTrackBottom(i);
        // The lower edge is exclusive. With sub-tracks at 0 to 20 and 20 to 40, y = 20 belongs to
        // the second one only.
        if (MausPos.y() < y1 || MausPos.y() >= y2)
            continue;
        TheHint = QStringLiteral("Insert ") + c->CommandName();
        // The hint is set for whichever class lies under the mouse, but only the fade-value class
        // can be inserted.
        return c == TDMXFadeValueCommand::Class() ? 2 : 0;
    }
    return 0;
}

// Makes one selected command and fills its value according to the insert mode. It returns nullptr
// for another class, without a list manager or when access is refused.
TCustomCommand* TDMXSpurControl::CreateDMXCommand(TCommandClass Class, int32_t Address, int64_t Position) {
    TCommandListmanager* m = CommandListManager();
    if (!m || Class != TDMXFadeValueCommand::Class())
        return nullptr;
    TCommandListAccessGuard access(m, true);
    if (!access.Granted())
        return nullptr;
    auto* c = NewCommand<TDMXFadeValueCommand>(m);
    c->SetAddress(Address);
    c->SetStartZeit(Position);
    switch (MehrSpurControlHost().InsertValuesMode()) {
    case ivActual:
        if (TDMXManager* dmx = Manager())
            c->SetValue(0, float(dmx->GetDMXDevive(Address)->Value()));
        break;
    case ivPrevCommand:
        if (TCommandList* list = m->GetCommandList(Class, Address, false)) {
            TCustomCommand* prev = nullptr;
            for (int32_t i = 0; i < list->GetCommandCount(); ++i) {
                TCustomCommand* k = list->GetCommand(i);
                // Finds the latest start before Position without relying on the list being sorted.
                // For starts 100, 300, 300 and 500 and position 400 the second 300 wins, because
                // >= prefers the later entry. The new command itself is skipped, and one starting
                // exactly at Position does not count.
                if (k != c && k->StartZeit() < Position && (!prev || k->StartZeit() >= prev->StartZeit()))
                    prev = k;
            }
            if (prev)
                c->LoadReferenceDataFromCommand(prev, false);
        }
        break;
    default:
        break;
    }
    c->SetSelected(true);
    c->RecalcCalulatedPositions(true, true);
    SetMausPosXToBasePos(c->StartZeit() + c->Dauer(), true);
    // When commands are made for several devices, only the one on this track becomes the actual
    // command, whatever the order of creation.
    if (Address == this->Address())
        m->SetActualCommand(c);
    return c;
}

// The checks run from existing to new: first the actual command, then commands near the mouse, and
// only then an insertion. Clicking on a command therefore does not put another one over it. Drag
// and drop, an open command editor and other edit modes go straight to the base class.
TMehrSpurmodus TDMXSpurControl::CalcNextMehrSpurModus() {
    TCommandListmanager* m = CommandListManager();
    const TSBMModus sbm = FBaseMSControl ? FBaseMSControl->SpurBearbeitungsModus() : SBM_Normal;
    if (!m || m->DragDropProcessing() || !(sbm == SBM_Normal || sbm == SBM_InsertDMXCommands_Single) ||
        MehrSpurControlHost().CommandEditor_IsOpen())
        return TCustomSubTracksSpurControl::CalcNextMehrSpurModus();
    TMehrSpurmodus result = CalcActualCommandMehrSpurModus();
    if (result != msmIdle)
        return result;
    {
        // Commands within 5 pixels on either side of the mouse count as hit; x = 200 searches from
        // 195 to 205. The block ends the guard before the insertion below takes its own.
        const int64_t p1 = PixelToPosition(MausPos.x() - 5, false);
        const int64_t p2 = PixelToPosition(MausPos.x() + 5, false);
        TCommandListAccessGuard access(m, false);
        if (access.Granted())
            for (int32_t i = 0; i < UsedCommandListCount() && result == msmIdle; ++i)
                result = CommandModeInPositionRange(UsedCommandList(i, FAddress), p1, p2);
    }
    if (result != msmIdle)
        return result;
    if (sbm == SBM_InsertDMXCommands_Single) {
        // This is called before the mouse button is tested, so the insert hint also appears while
        // the mouse only hovers.
        const int32_t kind = CalcInsertCommandKind();
        if ((MausKeys & MausKeys_LeftButton) && kind == 2) {
            const int64_t position = PixelToPosition(MausPos.x(), false);
            TCommandListProject* project = m->MehrSpurProjekt();
            const QString undo = QStringLiteral("DMX track: Created (Grouped) new fade-value commands");
            // The undo manager is called with the same text before the first change and after the
            // group is built, so the whole insertion lies between the two calls.
            if (project)
                project->UndoManager_Merken(undo, true, true, true);
            // CreateDMXCommand selects what it makes. Clearing the old selection first leaves the
            // new commands as the selected ones when BuildGroup runs.
            m->UnSelectAll();
            m->MultiSelect = true;
            TDMXManager* dmx = Manager();
            auto* timeline = dynamic_cast<TMehrSpurControl*>(FBaseMSControl);
            for (int32_t i = 0; i < DMXDeviceCount; ++i) {
                const bool own = i == Address();
                // Other devices join in only when this track is selected too. With devices 3, 5
                // and 9 selected, a click on track 3 makes three commands; a click on the
                // unselected track 4 makes one, on address 4.
                const bool selected = TrackSelected() && dmx && dmx->GetDMXDevive(i)->Selected();
                if (!own && !selected)
                    continue;
                CreateDMXCommand(TDMXFadeValueCommand::Class(), i, position);
                if (timeline)
                    timeline->Invalidate_TracksOfClassAndAddress(DMXSpurControlClass(), i);
            }
            m->BuildGroup(false);
            // The mouse button is still down, so the new commands go directly into the mode that
            // changes their duration.
            SetMehrSpurModus(msmMoveDauer);
            SetDefaultCursor(crSpurMoveCommand);
            if (project)
                project->UndoManager_Merken(undo, false, true, false);
            if (FBaseMSControl)
                FBaseMSControl->SetMerkeUndoVersion();
            return msmMoveDauer;
        }
    }
    return TCustomSubTracksSpurControl::CalcNextMehrSpurModus();
}

} // namespace marlith
