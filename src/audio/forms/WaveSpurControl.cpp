/*
 * Shows and edits one address of the wave mixer as a timeline track: its clips and, painted over
 * them, its volume points. Mute, selection, name and volume belong to the mixer and are kept per
 * address, so header controls write there and DisplaySettings() reads them back; that keeps tracks
 * with the same address in step. Clicks arrive through CalcNextMehrSpurModus(), which picks the
 * edit mode and also starts insertions, while files come in through DragOverEvent() and
 * DragDropEvent(). Edits to the command lists run under the exclusive access guard, and anything
 * that may run the event loop comes before it, after which track and list manager are checked
 * again.
 */
#include "audio/forms/WaveSpurControl.h"

#include "audio/WaveCommands.h"
#include "audio/WaveMixer.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HeldProgramLocks.h"
#include "media/ZRL_MediaInformator.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/ProjektSettings.h"
#include "timeline/MehrSpurControlHost.h"
#include "timeline/MehrSpur_Modes.h"
#include "timeline/forms/MehrSpurControl.h"
#include "timeline/forms/TrackDialogs.h"
#include "ui/forms/controls/Frame_AudioSamplePeakDataViewer.h"
#include "ui/forms/controls/SchiebeRegler_Component.h"
#include "ui/forms/controls/ZRL_Components.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace marlith {

namespace wavetrack {

// A second click counts as a double click while it falls inside this window: a click at 1000 ms
// opens it until 1250, so one at 1249 is a double click and one at 1250 is a single one.
constexpr int64_t DoubleClickMS = 250;

// The volume-point factors of the track being painted (one track paints at
// a time, on the main thread).
TWaveVolumeFactorTable& SharedFactors() {
    // Holds the values of whichever track painted last, so PaintContents() resets it before it
    // paints. VolumeFactorTable() hands out this same object.
    static TWaveVolumeFactorTable table;
    return table;
}

// The mute button's two glyphs: a speaker and a crossed speaker.
QPixmap MuteGlyph(bool Muted) {
    QPixmap p(14, 12);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing, false);
    g.setPen(Qt::black);
    // Grey body for muted, green for audible; the red cross or the two sound bars are added below.
    g.setBrush(Muted ? QColor(0x80, 0x80, 0x80) : QColor(0x20, 0xC0, 0x40));
    const QPoint body[6] = {{1, 4}, {4, 4}, {8, 1}, {8, 10}, {4, 7}, {1, 7}};
    g.drawPolygon(body, 6);
    if (Muted) {
        g.setPen(QColor(0xE0, 0, 0));
        g.drawLine(9, 2, 13, 9);
        g.drawLine(13, 2, 9, 9);
    } else {
        g.drawLine(10, 3, 10, 8);
        g.drawLine(12, 2, 12, 9);
    }
    return p;
}

// The volume point's handle pictures.
const QImage& HandleImage(bool Selected) {
    // Built on the first call and kept until the program ends, which is why VolumePointHandle()
    // may hand out a plain pointer. The 5x5 fill inside 7x7 leaves a black border of one pixel;
    // the selected handle is red inside, the other white.
    static const QImage images[2] = {[] {
                                         QImage i(7, 7, QImage::Format_ARGB32_Premultiplied);
                                         i.fill(QColor(0, 0, 0));
                                         QPainter g(&i);
                                         g.fillRect(1, 1, 5, 5, QColor(255, 255, 255));
                                         return i;
                                     }(),
                                     [] {
                                         QImage i(7, 7, QImage::Format_ARGB32_Premultiplied);
                                         i.fill(QColor(0, 0, 0));
                                         QPainter g(&i);
                                         g.fillRect(1, 1, 5, 5, QColor(255, 0, 0));
                                         return i;
                                     }()};
    return images[Selected ? 1 : 0];
}

void LogWaveTrack(int32_t Address, const QString& Text) {
    GlobalLog(Text, true, false, QStringLiteral("Wave-track[%1]").arg(Address));
}

// Without a media manager a millisecond is taken as 10000 position units, so 250 ms gives 2500000.
int64_t MSToPosition(int64_t MS) {
    if (TGlobalMediaManager* g = GlobalMediaManager())
        return g->MSToPosition(MS);
    return MS * 10000;
}

QString TimeText(int64_t Position) { return ShowModelServices().PositionToTimeStr(Position); }

// Writes the before step and the after step of one undo entry in a single go, for edits that
// create commands and need no picture of an earlier state. NewCommands goes to the before step
// alone. Without a manager or a project nothing is recorded.
void RecordUndoPair(TCommandListmanager* M, const QString& Text, bool NewCommands) {
    if (TCommandListProject* p = M ? M->MehrSpurProjekt() : nullptr) {
        p->UndoManager_Merken(Text, true, true, NewCommands);
        p->UndoManager_Merken(Text, false, true, false);
    }
}

// The range of a list's commands that reach into From..To; Widen adds one
// on either side (and takes the last one when all lie left of From).
std::pair<int32_t, int32_t> VisibleRange(TCommandList* L, int64_t From, int64_t To, bool Widen) {
    // The result is inclusive on both ends, and {0, -1} stands for nothing: a loop running up to
    // the second value then makes no pass.
    const int32_t count = L ? L->GetCommandCount() : 0;
    if (count == 0)
        return {0, -1};
    int32_t first = L->IndexOfFirstCommandBehindPosition(From, -1, -1);
    int32_t last = L->IndexOfLastCommandInPosition(To, -1);
    if (first < 0) {
        if (!Widen)
            return {0, -1};
        first = count - 1;
    }
    // With five commands and a hit on 2..3 the widened range is 1..4. When all five lie left of
    // From, first was set to 4 above and becomes 3 here. The clamps keep both ends inside the
    // list.
    if (Widen) {
        first = std::max(0, first - 1);
        last = std::min(count - 1, last + 1);
    }
    return {first, last};
}

} // namespace wavetrack

using namespace wavetrack;

// Adds the wave controls to the header the base class has built. The address field, the enable
// button and the header itself may each be missing, so every one is tested, and later methods test
// the members set here for the same reason.
TWaveSpurControl::TWaveSpurControl(TBaseCustomMehrSpurControl* Timeline, QWidget* SpurPanel)
    : TCustomSubTracksSpurControl(Timeline, SpurPanel, {}, {}) {
    QWidget* header = HeaderPanel();
    if (TrackSymbol)
        TrackSymbol->setToolTip(QStringLiteral("Sound"));
    if (AddressField) {
        AddressField->setVisible(true);
        AddressField->setToolTip(QStringLiteral("Number of displayed wavemixer-channel"));
    }
    // The sub-track header's enable button is the mute button: both switch
    // the address's mute flag.
    MuteButton = EnabledButton;
    if (MuteButton) {
        // Drops the connections from this button to the track made so far; otherwise a handler for
        // the enable button would run beside MuteButtonClick() on the same click.
        MuteButton->disconnect(this);
        MuteButton->SetFlat(true);
        const int32_t left = AddressField ? AddressField->x() + AddressField->width() + 1 : 0;
        MuteButton->setGeometry(left, 0, 20, 16);
        MuteButton->setText(QString());
        MuteButton->setToolTip(QStringLiteral("Mute this track"));
        MuteButton->SetGlyph(MuteGlyph(false));
        connect(MuteButton, &QAbstractButton::clicked, this, [this] { MuteButtonClick(); });
    }
    if (TZRLSpeedButtonNoSubClassing* name = CreateTrackNameField())
        connect(name, &QAbstractButton::clicked, this, [this] { InputNewTrackName(); });
    if (header) {
        VolumeRegler = new TVolumeRegler(header);
        VolumeRegler->setAttribute(Qt::WA_TranslucentBackground);
        VolumeRegler->SetMinValue(0);
        // The slider works in percent, 0 to 200 with 100 as its standard; PercentToVolume() and
        // VolumeToPercent() translate to and from the mixer's own scale.
        VolumeRegler->SetMaxValue(200);
        VolumeRegler->SetStandardValue(100);
        VolumeRegler->UpdateValue(100);
        VolumeRegler->setGeometry(1, 17, std::max(0, header->width() - 4), 8);
        // Assigned after the start value is set, so building the track writes no volume into the
        // mixer.
        VolumeRegler->OnValueChanged = [this](QObject*, bool) { VolumeReglerChanged(); };
        FMultiAudioSamplePeakDataViewer = new TFrame_MultiAudioSamplePeakDataViewer(header);
        FMultiAudioSamplePeakDataViewer->setGeometry(1, VolumeRegler->y() + VolumeRegler->height() + 1,
                                                     std::max(0, header->width() - 2), 20);
        // Hidden at first; DisplayStatus() skips the peak data for as long as the row is not
        // visible.
        FMultiAudioSamplePeakDataViewer->hide();
    }
    // The dialog belongs to the main window: the track may go with its
    // project while the dialog is open, and a dialog must outlive its loop.
    OpenStreamingMediaFile = [this] {
        return QFileDialog::getOpenFileName(window(), QStringLiteral("Insert Sample"), QString(),
                                            QStringLiteral("Sound files (*.wav *.mp3 *.ogg *.flac *.aif *.aiff);;"
                                                           "All files (*)"));
    };
    // Comes last because it places the name field, slider and meter by the positions and heights
    // given above.
    ArrangeHeaderPanel();
}

TWaveSpurControl::~TWaveSpurControl() = default;

void TWaveSpurControl::RegisterClass() {
    // The initialiser of a local static runs once, so repeated calls register nothing twice.
    static const bool done = [] {
        // The clip and the volume point; their common base is never stored.
        RegisterCommandClass(TWaveReferenceCommand::Class());
        RegisterCommandClass(TWaveVolumeCommand::Class());
        RegisterSpurControlClass(WaveSpurControlClass());
        RegisterSpurControlCreator(WaveSpurControlClass(), [](TMehrSpurControl* T, QWidget* P) {
            return static_cast<TCustomSpurControl*>(new TWaveSpurControl(T, P));
        });
        return true;
    }();
    (void)done;
}

// Index 0 is the clips' list and 1 the volume points' list of that address; any other index gives
// null, as does a missing manager. Callers must be ready for null.
TCommandList* TWaveSpurControl::UsedCommandList(int32_t Index, int32_t Address) const {
    TCommandListmanager* m = CommandListManager();
    if (!m || Index < 0 || Index > 1)
        return nullptr;
    return m->GetCommandList(Index == 0 ? TWaveReferenceCommand::Class() : TWaveVolumeCommand::Class(), Address,
                             false);
}

// ----- the mixer's address settings ----------------------------------------------------------

TWaveMixer* TWaveSpurControl::Mixer() const { return FMixer ? FMixer : GlobalWaveMixer.load(); }

// The mixer's flag decides, and the base class's own flag is brought in line when the two differ.
// This read can therefore change the track's state, in spite of its const. Without a mixer the
// base flag alone counts.
bool TWaveSpurControl::TrackSelected() const {
    TWaveMixer* mixer = Mixer();
    if (!mixer)
        return TCustomSubTracksSpurControl::TrackSelected();
    const bool s = mixer->GetSelected(FAddress);
    if (s != TCustomSubTracksSpurControl::TrackSelected())
        const_cast<TWaveSpurControl*>(this)->SetTrackSelected(s);
    return s;
}

// The mixer is written first: a TrackSelected() asked during the base call then finds the new
// value and does not put the old one back.
void TWaveSpurControl::SetTrackSelected(bool Value) {
    if (TWaveMixer* mixer = Mixer())
        mixer->SetSelected(FAddress, Value);
    TCustomSubTracksSpurControl::SetTrackSelected(Value);
}

// Enabled is the reverse of the address's mute flag, which GetTrackEnabled() reads back. Without a
// mixer nothing is stored and the track counts as enabled.
void TWaveSpurControl::Enable_Track(bool Value) {
    if (TWaveMixer* mixer = Mixer())
        mixer->SetMutedForAddress(FAddress, !Value);
    DisplaySettings();
}

bool TWaveSpurControl::GetTrackEnabled() const {
    TWaveMixer* mixer = Mixer();
    return !mixer || !mixer->GetMutedForAddress(FAddress);
}

bool TWaveSpurControl::WaveAddressMuted() const { return !GetTrackEnabled(); }

// Copies the mixer's settings for this address into the header. DisplayStatus() calls it on each
// status refresh, so the name and the mute glyph are touched only when they differ from what is
// shown.
void TWaveSpurControl::DisplaySettings() {
    TCustomSubTracksSpurControl::DisplaySettings();
    TWaveMixer* mixer = Mixer();
    if (!mixer)
        return;
    const QString name = mixer->GetNameForAddress(FAddress);
    if (TZRLSpeedButtonNoSubClassing* field = TrackNameField();
        field && QString::compare(field->text(), name, Qt::CaseInsensitive) != 0) {
        field->setText(name);
        if (HeaderPanel())
            HeaderPanel()->setToolTip(name + QStringLiteral(" ") + QString::number(FAddress));
    }
    const int glyph = mixer->GetMutedForAddress(FAddress) ? 1 : 0;
    if (MuteButton && glyph != FMuteGlyph) {
        FMuteGlyph = glyph;
        MuteButton->SetGlyph(MuteGlyph(glyph == 1));
        MuteButton->update();
    }
    if (VolumeRegler) {
        // The flag makes VolumeReglerChanged() return at once. Without it, a change reported by
        // this update would write the rounded percent back to the mixer and spread it to the other
        // selected tracks.
        FVolumeReglerUpdating = true;
        VolumeRegler->UpdateValue(VolumeToPercent(mixer->GetVolumeForAddress(FAddress)));
        FVolumeReglerUpdating = false;
    }
}

void TWaveSpurControl::DisplayStatus() {
    TCustomSubTracksSpurControl::DisplayStatus();
    DisplaySettings();
    // The meter row, while shown, follows the address's peak data sets.
    TWaveMixer* mixer = Mixer();
    if (!mixer || !FMultiAudioSamplePeakDataViewer || !FMultiAudioSamplePeakDataViewer->isVisible())
        return;
    TGlobalMediaManager* g = GlobalMediaManager();
    const int64_t position = g ? g->GetPlayPosition() : 0;
    // One viewer per wave player; a player without a viewer, or without a peak data set for this
    // address, is passed over.
    for (int32_t n = 0; n < WaveMixerPlayerCount; ++n)
        if (TFrame_AudioSamplePeakDataViewer* v = FMultiAudioSamplePeakDataViewer->GetViewer(n))
            if (TWavePeakDataSet* set = mixer->GetPeakDataSetForAddress(FAddress, n))
                v->Ausschlag(mixer->GetPeakValues(n, set), mixer->Channels(), position);
}

// Sets the field and the mixer together; with the field alone, the next DisplaySettings() would
// bring the mixer's old name back.
void TWaveSpurControl::ApplyTrackName(const QString& Name) {
    if (TZRLSpeedButtonNoSubClassing* field = TrackNameField())
        field->setText(Name);
    if (TWaveMixer* mixer = Mixer())
        mixer->SetNameForAddress(FAddress, Name);
}

void TWaveSpurControl::InputNewTrackName() {
    TZRLSpeedButtonNoSubClassing* before = TrackNameField();
    // Kept for the comparison at the end: confirming the dialog with the same name leaves the
    // project's dirty state alone.
    const QString old = before ? before->text() : QString();
    if (!SelectTrackNameDLG().Execute(this))
        return;
    // The new name is read from the header's field, which is fetched afresh after the dialog
    // instead of reusing the earlier pointer.
    TZRLSpeedButtonNoSubClassing* field = TrackNameField();
    if (!field)
        return;
    ApplyTrackName(field->text());
    // The name is kept in the project's mixer settings: a new one is a
    // change to save (or to be asked about on closing).
    if (field->text() != old)
        if (TMehrSpurControlView* ms = MSControl())
            if (TMehrSpurProjekt* p = ms->MehrSpurProjekt())
                p->SetFileDirty(true);
}

// Tells whether an action started on AAddress reaches this track: on the same address, or when
// both addresses are selected. With 3 and 5 selected, the track of address 3 answers true for 5
// and false for an unselected 7. Without a mixer only its own address counts.
bool TWaveSpurControl::DoActionForDevice(int32_t AAddress) const {
    if (AAddress == FAddress)
        return true;
    TWaveMixer* mixer = Mixer();
    return mixer && mixer->GetSelected(FAddress) && mixer->GetSelected(AAddress);
}

// The wave tracks of the timeline, this one included even when there is no view or the view does
// not list it, so callers can rely on at least one entry. The pointers are not owned and are meant
// for use at once, not for keeping.
std::vector<TWaveSpurControl*> TWaveSpurControl::WaveTracks() const {
    std::vector<TWaveSpurControl*> result;
    TMehrSpurControlView* ms = MSControl();
    if (!ms) {
        result.push_back(const_cast<TWaveSpurControl*>(this));
        return result;
    }
    for (int32_t i = 0; i < ms->GetTrackCount(); ++i)
        if (auto* w = dynamic_cast<TWaveSpurControl*>(ms->GetTrack(i)))
            result.push_back(w);
    if (std::find(result.begin(), result.end(), this) == result.end())
        result.push_back(const_cast<TWaveSpurControl*>(this));
    return result;
}

void TWaveSpurControl::MuteButtonClick() {
    TWaveMixer* mixer = Mixer();
    if (!mixer)
        return;
    const int64_t now = FBaseMSControl ? FBaseMSControl->Now() : 0;
    // Read before anything is changed, since both branches work from this state. On a double click
    // it already holds the result of the first click: a muted track is opened by the first click,
    // then the second mutes every address and opens this one again, which leaves it as the only
    // audible one.
    const bool muted = mixer->GetMutedForAddress(FAddress);
    const bool doubleClick = now < MausClickTime;
    if (doubleClick) {
        // Solo: every address takes the opposite of this one's state, then
        // this one turns over.
        for (int32_t a = 0; a < WaveMixerTrackCount; ++a)
            mixer->SetMutedForAddress(a, !muted);
        // The loop above has set this address too, so it is read anew and turned over; for muted
        // == false the loop mutes it and this line opens it.
        mixer->SetMutedForAddress(FAddress, !mixer->GetMutedForAddress(FAddress));
    } else {
        const bool value = !muted;
        mixer->SetMutedForAddress(FAddress, value);
        for (TWaveSpurControl* t : WaveTracks()) {
            if (t == this)
                continue;
            // Tracks with the same address share the flag and just need a repaint; others follow
            // when both they and this track are selected.
            if (t->Address() == FAddress || (TrackSelected() && t->TrackSelected())) {
                mixer->SetMutedForAddress(t->Address(), value);
                t->Invalidate();
            }
        }
        Invalidate();
    }
    // The window is opened again after each click, a double click included.
    MausClickTime = now + DoubleClickMS;
    if (TMehrSpurControlView* ms = MSControl())
        ms->TracksDisplaySettings();
    // The header of any wave track may show a flag changed above. A double click has touched every
    // address, so then all the tracks are repainted as well; the single click has already
    // repainted those it reached.
    for (TWaveSpurControl* t : WaveTracks()) {
        t->DisplaySettings();
        if (doubleClick)
            t->Invalidate();
    }
}

// Gives the slider's value to this address and, when this track is selected, to the other selected
// ones. They take the value itself, not the change: with tracks at 50 and 100 both selected,
// moving the first to 80 sets both to 80.
void TWaveSpurControl::VolumeReglerChanged() {
    TWaveMixer* mixer = Mixer();
    if (!mixer || !VolumeRegler || FVolumeReglerUpdating)
        return;
    const int32_t volume = PercentToVolume(VolumeRegler->Value());
    for (TWaveSpurControl* t : WaveTracks()) {
        if (t != this && t->Address() != FAddress && !(TrackSelected() && t->TrackSelected()))
            continue;
        mixer->SetVolumeForAddress(t->Address(), volume);
        if (t != this && t->VolumeRegler) {
            // The other track's guard is raised while its slider follows; otherwise its own
            // handler could start the same round again from there.
            t->FVolumeReglerUpdating = true;
            t->VolumeRegler->UpdateValue(VolumeRegler->Value());
            t->FVolumeReglerUpdating = false;
        }
    }
}

// ----- header ----------------------------------------------------------------------------------

void TWaveSpurControl::TrackResized() {
    TCustomSubTracksSpurControl::TrackResized();
    ArrangeHeaderPanel();
}

// Fits the controls to the header's present width. With a header of 200 and a mute button at x 30,
// 20 wide, the name field starts at 51 and gets 147. The max() calls keep a very narrow header
// from giving negative widths.
void TWaveSpurControl::ArrangeHeaderPanel() {
    QWidget* header = HeaderPanel();
    if (!header || !MuteButton)
        return;
    const int32_t w = header->width();
    if (TZRLSpeedButtonNoSubClassing* name = TrackNameField()) {
        const int32_t left = MuteButton->x() + MuteButton->width() + 1;
        name->setGeometry(left, name->y(), std::max(0, w - 2 - left), 16);
    }
    // The slider is placed before the meter row, whose top is taken from the slider's lower edge.
    if (VolumeRegler)
        VolumeRegler->setGeometry(VolumeRegler->x(), VolumeRegler->y(), std::max(0, w - VolumeRegler->x()), 8);
    if (FMultiAudioSamplePeakDataViewer && VolumeRegler)
        FMultiAudioSamplePeakDataViewer->setGeometry(FMultiAudioSamplePeakDataViewer->x(),
                                                     VolumeRegler->y() + VolumeRegler->height() + 1,
                                                     std::max(0, w - 2), 20);
    SetSubTrackInfoSectionXPos(w);
}

// ----- painting --------------------------------------------------------------------------------

TWaveVolumeFactorTable& TWaveSpurControl::VolumeFactorTable() { return SharedFactors(); }

// The three waveform colours come from the widget's palette and so follow the application's colour
// scheme.
QColor TWaveSpurControl::WaveFaceColor() const { return palette().color(QPalette::Button); }
QColor TWaveSpurControl::WaveHighlightColor() const { return palette().color(QPalette::Light); }
QColor TWaveSpurControl::WaveShadowColor() const { return palette().color(QPalette::Dark); }

// Points into the shared static pictures: the caller must not delete it and may keep it.
const QImage* TWaveSpurControl::VolumePointHandle(bool Selected) const { return &HandleImage(Selected); }

// Tells whether the track, drawn afresh, has Colour at P. grab() renders the strip for each
// question, so this is costly compared with a look at stored data. Points outside the widget
// answer false.
bool TWaveSpurControl::WaveCanvasPixelIs(QPoint P, QRgb Colour) {
    if (P.x() < 0 || P.y() < 0 || P.x() >= width() || P.y() >= height())
        return false;
    // A few columns around the point, so that the waveform column under it
    // is drawn (each column draws up to the next one).
    const QRect r(P.x() - 2, P.y(), 5, 1);
    const QImage img = grab(r).toImage();
    const int32_t ix = P.x() - std::max(0, r.x());
    if (img.isNull() || ix < 0 || ix >= img.width())
        return false;
    // The mask drops the alpha byte, so the comparison is by red, green and blue alone.
    return (img.pixel(ix, 0) & 0xFFFFFF) == (Colour & 0xFFFFFF);
}

// For use right after a creation has been recorded: both flags go down, so a plain click adds no
// further undo step. WaveDragChanged() raises the first one again as soon as a drag alters
// something.
void TWaveSpurControl::WaveUndoBeforeRecorded() {
    if (!FBaseMSControl)
        return;
    FBaseMSControl->MerkeUndoVersion = false;
    FBaseMSControl->FUndoMerkenAtCalcActualCommandMehrSpurModus = false;
}

void TWaveSpurControl::WaveDragChanged() {
    if (FBaseMSControl)
        FBaseMSControl->MerkeUndoVersion = true;
}

void TWaveSpurControl::WaveMoveMouseTo(QPoint P) { SetMausPos(P, true); }

// A drag may move commands when the coming mode is idle or a move; any other pending mode has a
// use of its own for the mouse. Without a timeline nothing speaks against it.
bool TWaveSpurControl::WaveNextModeAllowsMove() const {
    if (!FBaseMSControl)
        return true;
    const TMehrSpurmodus next = FBaseMSControl->NextMehrSpurModus();
    return next == msmIdle || next == msmMoveCommand;
}

void TWaveSpurControl::PaintContents(QPainter& SpurGraph) {
    const QRect clip = SpurClipRect();
    TWaveVolumeFactorTable& factors = SharedFactors();
    // Must come before the first Paint() call, as the table still holds the values of the track
    // painted before.
    factors.Reset(width() + 2);
    TCommandList* clips = UsedCommandList(0, FAddress);
    TCommandList* points = UsedCommandList(1, FAddress);
    const int64_t left = PixelToPosition(clip.left(), true);
    const int64_t right = PixelToPosition(clip.left() + clip.width(), true);
    auto paint = [&](TCommandList* L, std::pair<int32_t, int32_t> Range, int32_t Layer) {
        for (int32_t i = Range.first; L && i <= Range.second; ++i)
            if (TCustomCommand* c = L->GetCommand(i))
                c->Paint(this, Layer, &SpurGraph);
    };
    // The points' range takes one neighbour more on either side, so that points just beyond the
    // repainted strip take part in it. Clips need no such margin: one lying outside shows nothing
    // inside.
    const auto pointRange = VisibleRange(points, left, right, true);
    const auto clipRange = VisibleRange(clips, left, right, false);
    // The order matters. The points' layer 0 runs before the clips, so what it leaves in the
    // factor table is there when the waveforms are drawn; the points' layers 1 and 2 follow last
    // and lie on top of the clips.
    paint(points, pointRange, 0);
    for (int32_t layer = 0; layer <= 2; ++layer)
        paint(clips, clipRange, layer);
    paint(points, pointRange, 1);
    paint(points, pointRange, 2);
}

// ----- mouse -----------------------------------------------------------------------------------

void TWaveSpurControl::SpurBearbeitungsModusChanged() {
    const TSBMModus mode = FBaseMSControl ? FBaseMSControl->SpurBearbeitungsModus() : SBM_Normal;
    // These three modes are served by this track and take their cursor from the mode's
    // description; for the others the base class decides.
    if (mode == SBM_InsertWaveSample || mode == SBM_InsertWaveVolumePoints || mode == SBM_AutoFadeDown)
        SetDefaultCursor(SBMDescription(mode).Cursor);
    else
        TCustomSubTracksSpurControl::SpurBearbeitungsModusChanged();
}

// Finds the mode for the mouse position in a fixed order: the command being worked on, the volume
// points, an insertion or fade-down the editing mode calls for, the clips, then the base class.
// More than a query: with the left button down it can create a volume point, schedule the file
// dialog or run the fade-down.
TMehrSpurmodus TWaveSpurControl::CalcNextMehrSpurModus() {
    TCommandListmanager* m = CommandListManager();
    if (!m || !FBaseMSControl || m->DragDropProcessing() || MehrSpurControlHost().CommandEditor_IsOpen())
        return TCustomSubTracksSpurControl::CalcNextMehrSpurModus();
    const TSBMModus sbm = FBaseMSControl->SpurBearbeitungsModus();
    const bool left = (MausKeys & MausKeys_LeftButton) != 0;
    const TModifierKeys keys = ShowModelServices().ModifierKeys();
    TCommandList* clips = UsedCommandList(0, FAddress);
    TCommandList* points = UsedCommandList(1, FAddress);
    const int64_t visLeft = PixelToPosition(0, true);
    const int64_t visRight = PixelToPosition(width(), true);
    // Asks the visible commands of a list from the last to the first and takes the first answer
    // that is not idle. With 4 to 7 visible, 7 is asked first, so of two overlapping commands the
    // later one wins. A missing list or a lock not granted counts as idle.
    auto ask = [&](TCommandList* L, TScanCommandMode Mode) {
        if (!L)
            return msmIdle;
        TCommandListAccessGuard access(m, false);
        if (!access.Granted())
            return msmIdle;
        const int32_t first = L->IndexOfFirstCommandBehindPosition(visLeft, -1, -1);
        if (first < 0)
            return msmIdle;
        for (int32_t i = L->IndexOfLastCommandInPosition(visRight, -1); i >= first; --i)
            if (TCustomCommand* c = L->GetCommand(i)) {
                const TMehrSpurmodus r = c->CalcCommandMehrSpurModus(this, Mode);
                if (r != msmIdle)
                    return r;
            }
        return msmIdle;
    };
    if (sbm == SBM_Normal || sbm == SBM_InsertWaveSample || sbm == SBM_InsertWaveVolumePoints) {
        TMehrSpurmodus r = CalcActualCommandMehrSpurModus();
        if (r != msmIdle)
            return r;
        // Points come before clips because they are painted over them; what lies on top gets the
        // click.
        r = ask(points, ScanAllModi);
        if (r != msmIdle)
            return r;
        if (sbm == SBM_InsertWaveVolumePoints) {
            // While points are being inserted, hovering gives idle and does not go on to the clips
            // below.
            if (!left)
                return msmIdle;
            TWaveInsertedVolume v;
            TWaveVolumeCommand* point = nullptr;
            {
                // The block ends the exclusive lock before the repaint and the undo record that
                // follow.
                TCommandListAccessGuard access(m, true);
                if (!access.Granted())
                    return msmIdle;
                m->UnSelectAll();
                point = NewCommand<TWaveVolumeCommand>(m);
                point->SetAddress(FAddress);
                point->SetStartZeit(PixelToPosition(MausPos.x(), true));
                // The height of the click sets the volumes, starting from the values a new point
                // has; Shift is passed on to the calculation. The result also names the drag mode,
                // so the same press can go on to adjust the new point.
                v = WaveVolumeForInsertAtY(height(), MausPos.y(), keys.Shift, point->VolumeL(), point->VolumeR());
                point->SetVolumeL(v.VolumeL);
                point->SetVolumeR(v.VolumeR);
                point->SetSelected(true);
                MausToCommandYOffset = MausPos.y();
                SetMehrSpurModus(v.Mode);
                m->SetActualCommand(point);
            }
            InvalidateOwnTracks();
            MausMoved = true;
            RecordUndoPair(m, QStringLiteral("Wave-track: Create volume-point command"), true);
            // The creation is recorded; a drag that follows records its
            // after-step once it changes the point.
            WaveUndoBeforeRecorded();
            return v.Mode;
        }
        if (sbm == SBM_InsertWaveSample && left) {
            // The file is asked once the click has been handled: the dialog
            // runs the event loop, which must not run under the click's
            // lock, and which may close the project (and this track) before
            // it returns.
            const int64_t at = PixelToPosition(MausPos.x(), true);
            const bool keepMode = keys.Ctrl;
            QPointer<TWaveSpurControl> self(this);
            QTimer::singleShot(0, this, [self, at, keepMode] {
                if (self)
                    self->InsertAskedClip(at, keepMode);
            });
            return msmIdle;
        }
    }
    if (sbm == SBM_AutoFadeDown && left) {
        // When no points could be added, for example with no command selected, the fade-down mode
        // stays on and the click goes to the base class.
        if (AutoFadeDown(m->SelectedCommand())) {
            FBaseMSControl->SetSpurBearbeitungsModus(SBM_Normal);
            return msmIdle;
        }
    }
    if (sbm == SBM_Normal) {
        // Two passes over all visible clips: an extended mode of any clip goes before a base mode
        // of every clip. If clip 7 has just a base mode under the mouse and clip 4 an extended
        // one, clip 4 gets the click.
        TMehrSpurmodus r = ask(clips, ScanExtendedmodi);
        if (r == msmIdle)
            r = ask(clips, ScanBaseModi);
        if (r != msmIdle)
            return r;
    }
    return TCustomSubTracksSpurControl::CalcNextMehrSpurModus();
}

// Asks for a file and puts a clip of it at Position. To be called without the command lists
// locked, because the file dialog and the opening of the file may run the event loop. KeepMode
// leaves the insert mode on for further clips.
void TWaveSpurControl::InsertAskedClip(int64_t Position, bool KeepMode) {
    const QPointer<TWaveSpurControl> self(this);
    const QString file = OpenStreamingMediaFile ? OpenStreamingMediaFile() : QString();
    // The track itself is tested first: if it went while the dialog was open, no member may be
    // touched any more.
    if (!self || file.isEmpty())
        return;
    TCommandListmanager* m = CommandListManager();
    // Checked again here, since the timeline may have been locked while the dialog was open.
    if (!m || !FBaseMSControl || FBaseMSControl->SpurBearbeitungsModus() == SBM_Locked)
        return;
    // Opened before the lock is taken: the opening may ask, which runs the
    // event loop again.
    TWaveDatei* wave = TWaveReferenceCommand::LookUpWaveDatei(file);
    // A different manager means that the lists this insertion was meant for are no longer the
    // current ones.
    if (!self || CommandListManager() != m)
        return;
    {
        TCommandListAccessGuard access(m, true);
        if (!access.Granted())
            return;
        m->UnSelectAll();
        auto* clip = NewCommand<TWaveReferenceCommand>(m);
        clip->SetAddress(FAddress);
        clip->SetWaveDateiName(file, wave);
        clip->SetPlayFromPosition(0);
        clip->SetStartZeit(Position);
        // Starts from the greatest length a command may have; the recalculation comes next, once
        // file, play-from, start and length are all set.
        clip->SetDauer(MaxCommandPosition);
        clip->RecalcCalulatedPositions(true, true);
        clip->SetSelected(true);
        clip->InvalidateCommand();
        m->SetActualCommand(clip);
    }
    InvalidateOwnTracks();
    if (!KeepMode)
        FBaseMSControl->SetSpurBearbeitungsModus(SBM_Normal);
    RecordUndoPair(m, QStringLiteral("Wave-track: Create wave-reference command"), true);
}

// Several tracks may show the same address, and an edit made in one changes the picture of them
// all. Without a view just this track is repainted.
void TWaveSpurControl::InvalidateOwnTracks() {
    if (TMehrSpurControlView* ms = MSControl())
        ms->Invalidate_TracksOfClassAndAddress(WaveSpurControlClass(), FAddress);
    else
        Invalidate();
}

// Surrounds ACommand with volume points that lower this address while the command lasts, and
// groups them with it. Returns false, with nothing changed, when there is no command or manager or
// the lock is not granted.
bool TWaveSpurControl::AutoFadeDown(TCustomCommand* ACommand) {
    TCommandListmanager* m = CommandListManager();
    if (!ACommand || !m)
        return false;
    // Keeps its default values when there is no view or the view has no project settings.
    TWaveAutoFadeSettings s;
    if (TMehrSpurControlView* ms = MSControl(); ms && ms->ProjektSettings()) {
        const TProjectSettings& p = ms->ProjektSettings()->ProjectSettings;
        s = {p.AFD_Volume, p.AFD_FDStart, p.AFD_FDEnd, p.AFD_FUStart, p.AFD_FUEnd};
    }
    const int64_t start = ACommand->StartZeit();
    const int64_t end = start + ACommand->Dauer();
    // The points are worked out from the command's time span: a start of 50000000 and a length of
    // 30000000 give an end of 80000000. MSToPosition() is handed over for turning milliseconds
    // into positions.
    const auto points = WaveAutoFadeDownPoints(start, end, s, &MSToPosition);
    const QString text = QStringLiteral("Volume auto-fade-down function");
    {
        // The mixer thread reads the lists: the new points go in under the
        // exclusive lock, as every other edit does.
        TCommandListAccessGuard access(m, true);
        if (!access.Granted())
            return false;
        m->UnSelectAll();
        const bool multi = m->MultiSelect;
        // Several commands have to be selected together for the grouping below, so multiple
        // selection is switched on here, and the operator's own setting comes back after it.
        m->MultiSelect = true;
        for (const TWaveAutoFadePoint& p : points) {
            auto* c = NewCommand<TWaveVolumeCommand>(m);
            c->SetAddress(FAddress);
            c->SetStartZeit(p.Position);
            c->SetVolumeL(p.Volume);
            c->SetVolumeR(p.Volume);
            c->SetSelected(true);
        }
        // The creation step holds only the new points: undoing it must not
        // delete the command the reduction surrounds.
        RecordUndoPair(m, text, true);
        ACommand->SetSelected(true);
        // Takes the selection as it stands: the new points and, since the line above, the command
        // they surround.
        m->BuildGroup(true, text + QStringLiteral(" (Grouping)"));
        m->MultiSelect = multi;
    }
    InvalidateOwnTracks();
    return true;
}

// ----- drops -----------------------------------------------------------------------------------

bool TWaveSpurControl::DropSourceFile(QObject* Sender, const QStringList& Source, QString& File,
                                      int64_t& AreaStart, int64_t& AreaLength) const {
    // Zero for both means that no area was marked and the whole file is meant; callers test for
    // it.
    AreaStart = 0;
    AreaLength = 0;
    // A drag from the wave editor names its file itself, and the Source list is then not looked
    // at, even when that name is empty. A null Sender fails the cast and leads on to the list.
    if (auto* editor = dynamic_cast<TWaveEditorDragSource*>(Sender)) {
        File = editor->WaveEditorFileName();
        // The start counts only together with a length: without a marked length both values stay
        // zero. The editor gives samples, the track needs positions.
        if (editor->WaveEditorAreaLength() > 0) {
            TGlobalMediaManager* g = GlobalMediaManager();
            auto toPosition = [g](int64_t Sample) {
                return g ? int64_t(g->WaveMixerSampleToPosition(Sample))
                         : ShowModelServices().SampleToPosition(Sample, 0);
            };
            AreaStart = toPosition(editor->WaveEditorAreaStart());
            AreaLength = toPosition(editor->WaveEditorAreaLength());
        }
        return !File.isEmpty();
    }
    // The first streaming media file is taken and the rest ignored: from a text file, a.wav and
    // b.wav, the drop uses a.wav.
    for (const QString& name : Source)
        if (IsStreamingMediaFile(name)) {
            File = name;
            return true;
        }
    return false;
}

// Decides whether a drop at X replaces a clip or inserts one. It takes the access guard itself,
// and InsertDroppedFile() calls it with the exclusive lock already held, so the guard must allow
// nesting on one thread. The pointer is good for as long as the clip stays in the list.
TWaveReferenceCommand* TWaveSpurControl::ClipNear(int32_t X) {
    TCommandList* clips = UsedCommandList(0, FAddress);
    TCommandListmanager* m = CommandListManager();
    if (!clips || !m)
        return nullptr;
    TCommandListAccessGuard access(m, false);
    if (!access.Granted())
        return nullptr;
    // The last clip whose pixels reach within 10 pixels of X.
    for (int32_t i = clips->GetCommandCount() - 1; i >= 0; --i) {
        // A clip drawn from pixel 100 to 200 is hit from 90 to 210. Where two clips are both
        // within reach, the one later in the list is found first.
        auto* c = dynamic_cast<TWaveReferenceCommand*>(clips->GetCommand(i));
        if (c && !c->CommandDeleted() && PositionToPixel(c->StartZeit(), true) - 10 <= X &&
            X <= PositionToPixel(c->StartZeit() + c->Dauer(), true) + 10)
            return c;
    }
    return nullptr;
}

// Opens the file and builds its render graph for the test, then lets both go on return. A graph
// that builds is not enough: a video without sound builds too, but has no audio stream.
bool TWaveSpurControl::HasPlayableAudio(const QString& File) {
    TZRL_MediaInformator probe(nullptr, smstFileNameURL, File, -1);
    const HRESULT hr = probe.BuildRenderGraph(nullptr, true, false, false, true);
    return SUCCEEDED(hr) && probe.AudioStreamCount() > 0;
}

// The base class answers first, and its answer stands when the timeline is locked or nothing
// usable is dragged.
void TWaveSpurControl::DragOverEvent(QObject* Sender, const QStringList& Source, int32_t X, int32_t Y,
                                     TKTRDragState State, bool& Accept) {
    TCustomSubTracksSpurControl::DragOverEvent(Sender, Source, X, Y, State, Accept);
    if (!FBaseMSControl || FBaseMSControl->SpurBearbeitungsModus() == SBM_Locked)
        return;
    QString file;
    int64_t areaStart = 0, areaLength = 0;
    if (!DropSourceFile(Sender, Source, file, areaStart, areaLength))
        return;
    // Accepted by the name alone. This runs over and over while the mouse moves, so the costly
    // HasPlayableAudio() is left to the drop.
    Accept = true;
    QString hint;
    // The drop makes its choice by the same ClipNear(), so the hint tells beforehand whether a
    // clip will be replaced or a new one inserted.
    if (TWaveReferenceCommand* c = ClipNear(X))
        hint = QStringLiteral("Replace @") + TimeText(c->StartZeit()) + QStringLiteral(": ") +
               c->CommandDescription(true) + QStringLiteral(" ") + c->WaveDateiName() + QStringLiteral(" with ") +
               file;
    else
        hint = QStringLiteral("Insert: @") + TimeText(PixelToPosition(X, true)) + QStringLiteral(": ") + file;
    TheHint = hint;
    setToolTip(hint);
    LogWaveTrack(FAddress, hint);
}

void TWaveSpurControl::DragDropEvent(QObject* Sender, const QStringList& Source, int32_t X, int32_t Y) {
    TCustomSubTracksSpurControl::DragDropEvent(Sender, Source, X, Y);
    TCommandListmanager* m = CommandListManager();
    if (!m || !FBaseMSControl || FBaseMSControl->SpurBearbeitungsModus() == SBM_Locked)
        return;
    QString file;
    int64_t areaStart = 0, areaLength = 0;
    if (!DropSourceFile(Sender, Source, file, areaStart, areaLength))
        return;
    // A file the track cannot play from (no sound in it, or not readable as
    // media) would become a silent clip without a length: refused, and the
    // operator told why.
    if (!HasPlayableAudio(file)) {
        const QString text = QStringLiteral("Wave-track[%1]: the file [").arg(FAddress) + file +
                             QStringLiteral("] holds no audio stream that can be played: nothing was inserted");
        LogWaveTrack(FAddress, text);
        MehrSpurControlHost().SayToOperator(
            QStringLiteral("Nothing inserted: ") + QFileInfo(file).fileName() +
            QStringLiteral(" holds no audio stream that can be played. Drop a sound file (WAV, FLAC, MP3, Ogg) "
                           "or a video with sound."));
        return;
    }
    // A drop from the window system comes with the playback lock held (a
    // drop on the main window with the command lists): the file, whose
    // opening may ask the operator, is inserted once they are given back.
    if (ProgramLocksHeldByThisThread() > 0) {
        QPointer<TWaveSpurControl> self(this);
        // The values are copied into the call, and InsertDroppedFile() tests manager, timeline and
        // lock mode again, as they may have changed by the time it runs.
        QTimer::singleShot(0, this, [self, file, areaStart, areaLength, X] {
            if (self)
                self->InsertDroppedFile(file, areaStart, areaLength, X);
        });
        return;
    }
    InsertDroppedFile(file, areaStart, areaLength, X);
}

// Carries out a drop that DragDropEvent() has checked: replaces the clip near X or inserts a new
// one there. Must run without program locks held, since opening the file may ask the operator.
void TWaveSpurControl::InsertDroppedFile(const QString& File, int64_t AreaStart, int64_t AreaLength,
                                         int32_t X) {
    TCommandListmanager* m = CommandListManager();
    if (!m || !FBaseMSControl || FBaseMSControl->SpurBearbeitungsModus() == SBM_Locked)
        return;
    // Opened before the lock is taken: the opening may ask (a wave format
    // the waveform cannot be drawn from, a file that cannot be opened). The
    // question runs the event loop, which may close the project (and this
    // track) before it is answered.
    const QPointer<TWaveSpurControl> self(this);
    TWaveDatei* wave = TWaveReferenceCommand::LookUpWaveDatei(File);
    if (!self || CommandListManager() != m)
        return;
    TCommandListProject* p = m->MehrSpurProjekt();
    // What the drop did is said once the lock is given back: the status
    // bar's repaint may draw the tracks, which read the clips.
    QString said;
    {
        // The mixer thread reads the clips: the drop edits under the exclusive
        // lock, as every other edit does.
        TCommandListAccessGuard access(m, true);
        if (!access.Granted())
            return;
        m->UnSelectAll();
        QString text;
        const QString shortName = QFileInfo(File).fileName();
        if (TWaveReferenceCommand* c = ClipNear(X)) {
            // The operator sees tracks counted from 1, so address 0 is called wave track 1; the
            // log and undo texts use the bare address.
            said = shortName + QStringLiteral(" replaces the clip at ") + TimeText(c->StartZeit()) +
                   QStringLiteral(" on wave track %1 (Undo takes it back).").arg(FAddress + 1);
            c->SetSelected(true);
            text = QStringLiteral("Wave-track[%1]: Dropping audio-file[").arg(FAddress) + File +
                   QStringLiteral("] over ") + c->CommandDescription(true);
            // Recorded before the clip is altered, because this step has to hold its old file and
            // times. The matching after step follows both branches below.
            if (p)
                p->UndoManager_Merken(text, true, true, false);
            c->SetWaveDateiName(File, wave);
            c->StreamingMediaData_Force_CheckForUpdate();
            // Without a marked area, play-from position and length are not set here, so the new
            // file takes over the place of the old one.
            if (AreaStart != 0)
                c->SetPlayFromPosition(AreaStart);
            if (AreaLength > 0)
                c->SetDauer(AreaLength);
            c->RecalcCalulatedPositions(true, true);
            c->InvalidateCommand();
        } else {
            auto* n = NewCommand<TWaveReferenceCommand>(m);
            n->SetAddress(FAddress);
            n->SetStartZeit(PixelToPosition(X, true));
            n->SetSelected(true);
            n->SetWaveDateiName(File, wave);
            n->StreamingMediaData_Force_CheckForUpdate();
            if (AreaStart != 0)
                n->SetPlayFromPosition(AreaStart);
            // A marked area sets the length, otherwise the file's audio stream does. The file must
            // have been assigned above for the stream's duration to be known.
            const int64_t duration = AreaLength > 0 ? AreaLength : n->AudioStreamDuration();
            n->SetDauer(duration);
            n->RecalcCalulatedPositions(true, true);
            text = QStringLiteral("Wave-track[%1]: Dropping audio-file[").arg(FAddress) + File +
                   QStringLiteral("] at position") + TimeText(n->StartZeit());
            said = shortName + QStringLiteral(" inserted at ") + TimeText(n->StartZeit()) +
                   QStringLiteral(" on wave track %1 (Undo takes it back).").arg(FAddress + 1);
            // For a new clip the before step follows the creation and carries the flag for new
            // commands, as RecordUndoPair() does it.
            if (p)
                p->UndoManager_Merken(text, true, true, true);
        }
        if (p) {
            p->UndoManager_Merken(text, false, true, false);
            // The clip may now reach further than the project did, so the length is checked while
            // the lists are still held.
            p->CheckProjectLength(false);
        }
    }
    InvalidateOwnTracks();
    MehrSpurControlHost().SayToOperator(said);
}

} // namespace marlith
