// The headers of the Quovanta tracks: the enable glyph, the global track's
// "BT" switch, the object track's group buttons, its status lines,
// thumbnails and icons, and the row hints with the devices' values.

#include "scene/forms/Quovanta_SpurControl.h"
#include "scene/forms/Quovanta_SpurHeader.h"

#include "core/ColorValues.h"
#include "core/Globale_Definitionen_Texts.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/ProjektSettings.h"
#include "model/project/ProjektSettings_GlobalDevice.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/Quovanta_Manager.h"
#include "scene/Quovanta_ShaderCommands.h"
#include "timeline/forms/MehrSpurControl.h"
#include "audio/WaveMixer.h"
#include "ui/forms/controls/Frame_AudioSamplePeakDataViewer.h"
#include "ui/forms/controls/ZRL_Components.h"

#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <exception>

namespace marlith {

namespace {

// Sets the disabled message off from text the hint already holds; the global track's row hint uses
// it.
const QString TrackNL = QStringLiteral("\r\n");

// A lit or dark square stands for the enabled and disabled glyph; the
// button's "Glyph" property remembers which one it shows.
void ShowEnabledGlyph(TZRLSpeedButtonNoSubClassing* Button, bool Enabled) {
    // A null button is accepted, so both DisplaySettings methods can pass EnabledButton without
    // checking it first.
    if (!Button)
        return;
    // A button whose property was never set reads as -1, which matches neither 0 nor 1, so the
    // first call draws a glyph whichever state is asked for.
    const int shown = Button->property("Glyph").isValid() ? Button->property("Glyph").toInt() : -1;
    const int glyph = Enabled ? 1 : 0;
    // DisplaySettings may run often from the status refresh; leaving here when the glyph already
    // matches avoids building a new pixmap and repainting the button each time.
    if (shown == glyph)
        return;
    Button->setProperty("Glyph", glyph);
    QPixmap p(12, 12);
    p.fill(Enabled ? QColor(0x20, 0xC0, 0x40) : QColor(0x60, 0x60, 0x60));
    Button->SetGlyph(p);
    Button->update();
}

// The manager is asked for anew on each call and may be null, so callers here test the result
// before using it and keep no pointer to it between calls.
TQuovantaManager* SceneManager() {
    return ProgramQuovantaManager();
}

} // namespace

// ---------------------------------------------------------------------------
// The global track

void TQuovantaGlobalSpurControl::Toggle_DrawToBackbufferTexture() {
    // Any missing link (timeline, button, project settings, or global settings of the expected
    // type) ends the method before something is changed, so the project is not marked as modified
    // for nothing.
    auto* tl = qobject_cast<TMehrSpurControl*>(FBaseMSControl);
    if (!tl || !DrawToBackbufferTexture_Button)
        return;
    TProjektSettingsClass* settings = tl->ProjektSettings();
    auto* display = settings ? dynamic_cast<TQuovanta_GlobalDeviceDisplaySettings*>(settings->GlobalDeviceSettings())
                             : nullptr;
    if (!display)
        return;
    // The value is copied from the button, not inverted, so the button must already be in its new
    // position when this method runs.
    display->BackbufferTextureEnabled = DrawToBackbufferTexture_Button->GetDown();
    // Without a global media manager the new value stays in the settings object, and the project
    // is still marked changed below.
    if (GlobalMediaManager()) {
        settings->Activate(false);
        settings->CopyFromGMM(false);
    }
    if (TCommandListmanager* m = CommandListManager())
        if (TCommandListProject* p = m->MehrSpurProjekt())
            p->SetFileDirty(true);
}

// Works in the opposite direction to Toggle_DrawToBackbufferTexture: here the stored project
// setting moves the button. If there are no settings of the expected type, the button keeps its
// position.
void TQuovantaGlobalSpurControl::DisplaySettings() {
    TQuovantaCustomSpurControl::DisplaySettings();
    if (QWidget* header = HeaderPanel())
        header->setToolTip(QStringLiteral("quovanta Global-track"));
    auto* tl = qobject_cast<TMehrSpurControl*>(FBaseMSControl);
    TProjektSettingsClass* settings = tl ? tl->ProjektSettings() : nullptr;
    if (auto* display = settings ? dynamic_cast<TQuovanta_GlobalDeviceDisplaySettings*>(settings->GlobalDeviceSettings())
                                 : nullptr;
        display && DrawToBackbufferTexture_Button)
        DrawToBackbufferTexture_Button->SetDown(display->BackbufferTextureEnabled);
    ShowEnabledGlyph(EnabledButton, GetTrackEnabled());
    // The repaint is requested on every call here, while the object track's DisplaySettings leaves
    // that flag to its callers.
    RedrawHeaderPanel = true;
}

// Polls the global device and turns its pending changes into header work. It does nothing without
// a global media manager or while the control is busy. The base class runs last, after the redraw
// flag has been set here.
void TQuovantaGlobalSpurControl::DisplayStatus() {
    if (!GlobalMediaManager() || IsBusy())
        return;
    if (TQuovantaManager* q = SceneManager())
        if (TQuovanta_GlobalDevice* d = q->GetQuovanta_GlobalDevice()) {
            if (d->NeedsDisplayDevState())
                RedrawHeaderPanel = true;
            // The device's selection is carried over to the track here. Comparing first means the
            // track is set and redrawn just when the two differ.
            if (d->Selected() != TrackSelected()) {
                SetTrackSelected(d->Selected());
                RedrawHeaderPanel = true;
            }
            if (d->NeedsDisplayDevSettings())
                DisplaySettings();
        }
    TQuovantaCustomSpurControl::DisplayStatus();
}

void TQuovantaGlobalSpurControl::PaintHeaderPanel(QPainter& Graph) {
    try {
        TQuovantaCustomSpurControl::PaintHeaderPanel(Graph);
        // Assigned after the base class has painted, so this text replaces whatever hint the base
        // class left there.
        HeaderPanelHintText = QStringLiteral("quovanta Global-track");
    } catch (const std::exception& e) {
        // A std::exception from painting ends here as a log entry, so it does not travel on into
        // the code that requested the paint.
        QuovantaTrack_Log(QStringLiteral("TQuovantaGlobalSpurControl(Address[") + QString::number(FAddress) +
                          QStringLiteral("]).PaintHeaderPanel exception: ") + QString::fromUtf8(e.what()));
    }
}

// DisplaySettings reads the state back through GetTrackEnabled, so the glyph shows what the device
// holds and not merely the value requested. With no device nothing is stored and the glyph shows
// disabled.
void TQuovantaGlobalSpurControl::Enable_Track(bool Value) {
    if (TQuovantaManager* q = SceneManager())
        if (TQuovanta_GlobalDevice* d = q->GetQuovanta_GlobalDevice())
            d->SetEnabled(Value);
    DisplaySettings();
}

// A missing manager or device counts as disabled; the object track answers the opposite way in
// that case.
bool TQuovantaGlobalSpurControl::GetTrackEnabled() const {
    TQuovantaManager* q = SceneManager();
    TQuovanta_GlobalDevice* d = q ? q->GetQuovanta_GlobalDevice() : nullptr;
    return d && d->Enabled();
}

void TQuovantaGlobalSpurControl::HeaderPanel_SubtrackArea_GetHint(QString& aHint, TCommandClass aCommandClass,
                                                                  int32_t /*aAddress*/) {
    try {
        // The hint is extended, never replaced, so text the caller put in stays in front. Without
        // a manager only the disabled message is added and no device values.
        TQuovantaManager* q = SceneManager();
        if (!q) {
            aHint += TrackNL + QStringLiteral("Screen is disabled");
            return;
        }
        TQuovanta_GlobalDevice* d = q->GetQuovanta_GlobalDevice();
        // With no global device the row shows the initial status values and the device is passed
        // on as disabled, so the hint can be built in either case.
        aHint += QuovantaGlobalRowHint(aCommandClass, q->Enabled(), d && d->Enabled(),
                                       d ? d->Status.S : InitialGlobalDeviceStatus.S);
    } catch (const std::exception& e) {
        QuovantaTrack_Log(QStringLiteral("TQuovantaGlobalSpurControl(Address[") + QString::number(FAddress) +
                          QStringLiteral("]).HeaderPanel_SubtrackArea_GetHint exception: ") +
                          QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------
// The object track

void TQuovantaObjectSpurControl::ArrangeGroupButtons() {
    // Needs the header, the enable button and at least one group button; otherwise the geometry
    // stays as it was, that of the level meters included.
    QWidget* header = HeaderPanel();
    if (!header || !EnabledButton || SubtrackButton.empty())
        return;
    const int32_t right = EnabledButton->x() + EnabledButton->width();
    // Hidden buttons count here too, so the width does not change when one is hidden. With a
    // header 140 wide, the switch ending at 20 and 8 buttons, each gets 120 / 8 = 15 pixels; a
    // header 300 wide would give 35, which is limited to 20.
    const int32_t n = int32_t(SubtrackButton.size());
    // The buttons share what the header leaves right of the switch; on a
    // narrow header they get narrower (their pictures scale) rather than
    // run past its edge.
    const int32_t w = std::clamp((header->width() - right) / std::max(1, n), 8, 20);
    int32_t x = right;
    for (TZRLSpeedButtonNoSubClassing* b : SubtrackButton) {
        // isHidden is true just for a button hidden explicitly, not for one whose header has yet
        // to be shown, so the layout also works before the window appears. A skipped button does
        // not advance x and leaves no gap.
        if (b->isHidden())
            continue;
        b->setGeometry(x, 0, w, EnabledButton->height());
        x += w;
    }
    // The meters keep their own x and sit one pixel below the enable button. The width is held at
    // 1 or more so that a very narrow header does not give a zero or negative size.
    if (FMultiAudioSamplePeakDataViewer)
        FMultiAudioSamplePeakDataViewer->setGeometry(FMultiAudioSamplePeakDataViewer->x(),
                                                     EnabledButton->y() + EnabledButton->height() + 1,
                                                     std::max(1, header->width() - 2), 20);
}

void TQuovantaObjectSpurControl::DisplayPeakData() {
    TFrame_MultiAudioSamplePeakDataViewer* meters = FMultiAudioSamplePeakDataViewer;
    TQuovantaManager* q = SceneManager();
    TGlobalMediaManager* gmm = GlobalMediaManager();
    if (!meters || !q || !gmm)
        return;
    TQuovanta_ObjectDevice* d = q->GetQuovanta_ObjectDevice(FAddress);
    TCommandListmanager* m = CommandListManager();
    const int64_t position = gmm->GetPlayPosition();
    // The load command in force at the locator (the main thread is the
    // only one that changes the lists).
    TQuovantaObjectLoadObjectCommand* load = nullptr;
    // The list is looked up only when the device exists, so a non-null load implies a non-null d.
    // The loop below relies on this when it uses d after testing sound alone.
    if (TCommandList* list = m && d ? m->GetCommandList(TQuovantaObjectLoadObjectCommand::Class(), FAddress, false)
                                    : nullptr)
        load = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(
            list->GetCommand(list->IndexOfLastCommandInPosition(position, -1)));
    // The end is exclusive: a command starting at 1000 with a Dauer of 5000 sounds from 1000 to
    // 5999, and at 6000 the meters go off. Deleted commands and those without streamed audio count
    // as silent.
    const bool sound = load && !load->CommandDeleted() && load->StreamAudio() && load->StartZeit() <= position &&
                       position < load->StartZeit() + load->Dauer();
    // If the mixer is absent or of another type this is null; then player A's meter can still be
    // shown, but no levels are fed and the other three stay hidden.
    auto* mixer = dynamic_cast<TWaveMixer*>(gmm->WaveMixer());
    for (int32_t n = 0; n < 4; ++n) {
        TFrame_AudioSamplePeakDataViewer* meter = meters->GetViewer(n);
        if (!meter)
            continue;
        // The object's meter of a player gets its ring once it plays sound.
        if (sound && !d->PeakDataInitialized(n))
            d->PeakDataUpdateConfiguration(n);
        // Player A always has a meter while the object sounds, the others
        // while the mixer uses them; the levels come once the ring is set.
        const bool shown = sound && (n == 0 || (mixer && mixer->IsUsedWavePlayer(n, true, false)));
        // Called with false as well, so meters are switched off again once the sound ends or the
        // mixer stops using a player.
        meters->UpdateViewerVisibility(n, shown);
        // PeakDataInitialized is asked again because the configuration call above may just have
        // changed it; a meter can then get levels in the same pass.
        if (shown && mixer && d->PeakDataInitialized(n))
            meter->Ausschlag(mixer->GetPeakValues(n, d->GetPeakDataSet(n)), mixer->Channels(), position);
    }
    // Has to be read before UpdateVisibility, otherwise the change could not be detected and the
    // thumbnails would keep their old start position.
    const bool wasShown = meters->isVisible();
    meters->UpdateVisibility();
    // The thumbnails start below the meters while they show.
    if (meters->isVisible() != wasShown)
        RedrawHeaderPanel = true;
}

// The button widths and the width of the meters derive from the header's width, so they are
// recalculated after the base class has handled the resize.
void TQuovantaObjectSpurControl::TrackResized() {
    TQuovantaCustomSpurControl::TrackResized();
    ArrangeGroupButtons();
}

void TQuovantaObjectSpurControl::NeuZeichnen(int64_t X1, int64_t X2, TCommandClass aCommandClass) {
    // The base control is called directly with the full height from 0, bypassing the row-limited
    // repaint. A null class goes to the row-based version along with the other command classes.
    if (aCommandClass && aCommandClass->InheritsFrom(TQuovantaObjectLoadObjectCommand::Class()))
        TCustomSpurControl::NeuZeichnen(X1, X2, 0, height());
    else
        TQuovantaCustomSpurControl::NeuZeichnen(X1, X2, aCommandClass);
}

void TQuovantaObjectSpurControl::DisplaySettings() {
    TQuovantaCustomSpurControl::DisplaySettings();
    if (QWidget* header = HeaderPanel())
        header->setToolTip(QStringLiteral("quovanta Object-track ") + QString::number(FAddress));
    ShowEnabledGlyph(EnabledButton, GetTrackEnabled());
}

void TQuovantaObjectSpurControl::DisplayStatus() {
    // Tracks out of view are skipped too, which spares the device queries and the meter update for
    // them.
    if (!GlobalMediaManager() || IsBusy() || !IsTrackVisible())
        return;
    TQuovantaManager* q = SceneManager();
    TQuovanta_ObjectDevice* d = q ? q->GetQuovanta_ObjectDevice(FAddress) : nullptr;
    const bool settings = d && d->NeedsDisplayDevSettings();
    // The answer is kept in a local and reused below, so the device is asked once per pass.
    if (settings)
        RedrawHeaderPanel = true;
    TSubTrackSettings& s = *SubTrackSettings();
    if (const TProjektSettingsClass* p = GlobalMediaManager()->GetProjectSettingsOfActiveProject()) {
        // The height factor of sub-track index 2 follows the project's mixer channels, kept within
        // 1 to 20: 2 channels give 2.0, and 0 or less gives 1.0. It is written only when it
        // differs, so an unchanged project does not alter the settings on every pass.
        const float channels = float(std::clamp(p->WaveMixerSettings.Channels, 1, 20));
        if (s.GetSubTrackHeightFactor(2) != channels)
            s.SetSubTrackHeightFactor(2, channels);
    }
    for (TZRLSpeedButtonNoSubClassing* b : SubtrackButton) {
        // The "Tag" property holds the index of the group a button controls. The sub-track
        // settings are the source and the button follows; an index outside the existing groups
        // leaves the button alone.
        const int32_t g = b->property("Tag").toInt();
        if (g >= 0 && g < s.GetSubTrackGroupCount() && b->GetDown() != s.GetSubTrackGroupVisibleI(g))
            b->SetDown(s.GetSubTrackGroupVisibleI(g));
    }
    // A header repaint that was already pending also refreshes the settings display, not just a
    // change reported by the device.
    if (RedrawHeaderPanel || settings) {
        RedrawHeaderPanel = true;
        DisplaySettings();
    }
    if (d && d->NeedsDisplayTrack())
        Invalidate();
    // Runs before the base class so that a redraw flag raised by meters appearing or disappearing
    // is already set when the base class takes over.
    DisplayPeakData();
    TQuovantaCustomSpurControl::DisplayStatus();
}

void TQuovantaObjectSpurControl::Enable_Track(bool Value) {
    TQuovantaManager* q = SceneManager();
    if (q) {
        // The choice is stored in the manager's settings as well as in the device, so it is kept
        // even where no device exists at this address. The clamp keeps the index inside the table,
        // whereas the device lookup uses the address unchanged.
        if (TQuovantaManagerSettings* settings = q->SettingsPTR())
            settings->ObjectDeviceCustomSettings[size_t(std::clamp(FAddress, 0, QuovantaObjectDeviceCount - 1))]
                .Enabled = Value;
        if (TQuovanta_ObjectDevice* d = q->GetQuovanta_ObjectDevice(FAddress))
            d->SetEnabled(Value);
    }
    DisplaySettings();
}

// A track with no device counts as enabled, so its glyph stays lit.
bool TQuovantaObjectSpurControl::GetTrackEnabled() const {
    TQuovantaManager* q = SceneManager();
    TQuovanta_ObjectDevice* d = q ? q->GetQuovanta_ObjectDevice(FAddress) : nullptr;
    return !d || d->Enabled();
}

bool TQuovantaObjectSpurControl::OverviewObjectMark(uint32_t& Colour) const {
    TQuovantaManager* q = SceneManager();
    const TQuovanta_ObjectDevice* d = q ? q->GetQuovanta_ObjectDevice(FAddress) : nullptr;
    TCustomCommand* load = d ? d->Actual_LoadObjectCommand() : nullptr;
    // Colour is left untouched when there is no load command, so callers may read it only after a
    // true result.
    if (!load)
        return false;
    const auto* object = dynamic_cast<const TQuovantaObjectLoadObjectCommand*>(load);
    // A command of another class still marks the track, but with clNone because it has no comment
    // colour to offer.
    Colour = object ? object->Settings().CommentColor : clNone;
    return true;
}

// Passes the track's selection on to the device, the reverse of the global track's DisplayStatus.
// The device is set only when its state differs.
void TQuovantaObjectSpurControl::SetTrackSelected(bool Value) {
    TQuovantaCustomSpurControl::SetTrackSelected(Value);
    if (TQuovantaManager* q = SceneManager())
        if (TQuovanta_ObjectDevice* d = q->GetQuovanta_ObjectDevice(FAddress); d && d->Selected() != Value)
            d->SetSelected(Value);
}

void TQuovantaObjectSpurControl::PaintHeaderPanel(QPainter& Graph) {
    try {
        TGlobalMediaManager* gmm = GlobalMediaManager();
        TQuovantaManager* q = SceneManager();
        QWidget* header = HeaderPanel();
        if (!header)
            return;
        // The shader-value row's channels are captioned once the device
        // knows its variables; the channel count never reaches past the
        // assignment table.
        TQuovanta_ObjectDevice* d = q ? q->GetQuovanta_ObjectDevice(FAddress) : nullptr;
        TSubTrackSettings& s = *SubTrackSettings();
        if (d) {
            // Captioned anew when the assignments or the effect describing
            // the variables change.
            const QStringList descriptions = QuovantaShaderDescriptionsOf(d->Actual_LoadObjectCommand());
            const QStringList captions =
                QuovantaShaderChannelCaptions(d->PublishedStatus().ShaderSetParameterStatus, descriptions);
            // FShaderCaptions remembers the captions last applied; unchanged ones skip the walk
            // over all sub-tracks that each paint would otherwise cost.
            if (captions != FShaderCaptions) {
                FShaderCaptions = captions;
                for (int32_t i = 0; i < s.GetSubTracks_Total(); ++i) {
                    if (s.GetSubTrackCommandClass(i) != TQuovantaShaderFadeValueCommand::Class())
                        continue;
                    // Raises an empty row to one channel before the captions are written; a larger
                    // count stays as it is.
                    if (s.GetSubTrackChannelCount(i) < 1)
                        s.SetSubTrackChannelCount(i, 1);
                    for (int32_t c = 0; c < int32_t(captions.size()); ++c)
                        s.SetSubTrackChannelCaption(i, c, captions[c]);
                }
            }
        }
        // Comes after the caption update so that the base class already paints with the new
        // captions.
        TQuovantaCustomSpurControl::PaintHeaderPanel(Graph);
        HeaderPanelHintText = QStringLiteral("quovanta Object-track ") + QString::number(FAddress);
        // While loading, or without one of the managers, just the base header and the short hint
        // appear, and FLastHeaderLines keeps the lines of the previous complete paint.
        if (!gmm || !q || !CommandListManager() || gmm->GetIsLoading())
            return;
        TQuovantaObjectHeaderInput in = QuovantaObjectHeaderInputOf(*q, FAddress);
        // What the header writes besides its status lines follows the main
        // window's header information mode.
        if (const auto& mode = QuovantaLoadObjectPaintHooks().HeaderInformationMode)
            in.Informations = TZRL_TrackInformations(std::clamp(mode(), int(tiNone), int(tiComments)));
        // The device is looked up at the address in.Ist, not at FAddress, so the thumbnail belongs
        // to the object that the header input names, which may be a different one.
        TQuovantaObjectLoadObjectCommand* shown = nullptr;
        if (TQuovanta_ObjectDevice* o = q->GetQuovanta_ObjectDevice(in.Ist))
            shown = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(o->Actual_LoadObjectCommand_AtLocator());
        const QImage media = shown ? shown->GetStreamingMediaThumbnailBitmap() : QImage();
        const int32_t icon = 16;
        QFont text = Graph.font();
        text.setPixelSize(8);
        // The line step is measured with the 8 pixel font, less one pixel to set the lines
        // tighter: a font height of 10 gives a step of 9.
        const int32_t step = QFontMetrics(text).height() - 1;
        // The thumbnails start below the level meters while they show.
        const int32_t y0 = FMultiAudioSamplePeakDataViewer && FMultiAudioSamplePeakDataViewer->isVisible()
                               ? FMultiAudioSamplePeakDataViewer->geometry().bottom() + 1 + 6
                               : 22;
        const TQuovantaHeaderLayout layout =
            QuovantaLayoutHeader(QuovantaObjectHeaderLines(in), SubTrackInfoSectionXPos() - 4, y0,
                                 header->height(), icon, in.Informations, media, step);
        for (const TQuovantaHeaderLayout::TPicture& p : layout.Pictures) {
            // A film strip is drawn even when its image is null; the strip function then receives
            // a null pointer in place of the picture.
            if (p.FilmStrip)
                DrawFilmStripThumbnail(Graph, p.Image.isNull() ? nullptr : &p.Image, p.Rect, p.Rect.width());
            else
                Graph.drawImage(p.Rect, p.Image);
        }
        QFont small = Graph.font();
        small.setPixelSize(8);
        for (const auto& [at, i] : layout.Icons) {
            const QRect cell(at.x(), at.y(), icon - 1, icon - 4);
            // Ends the loop at the first icon that reaches the sub-track captions. A cell is 15
            // wide, so with the captions at 100 an icon at x 85 ends at 99 and is drawn, while one
            // at 86 ends at 100 and stops the row.
            if (cell.right() >= SubTrackInfoSectionXPos())
                break;
            Graph.setPen(QColor(0x90, 0xB0, 0xD0));
            Graph.setBrush(QColor(0x20, 0x30, 0x48));
            Graph.drawRoundedRect(cell, 2, 2);
            Graph.setFont(small);
            Graph.drawText(cell, Qt::AlignCenter, QuovantaHeaderIconLabel(i));
        }
        // Must be set before HeaderPanel_WriteLines below, which gets no start position among its
        // arguments.
        HeaderPanel_TextY = layout.TextY;
        // The lines stay in the column left of the sub-track captions.
        Graph.save();
        // The clip lies between save and restore, so it limits these lines alone and not what is
        // painted later with the same painter.
        Graph.setClipRect(QRect(0, 0, SubTrackInfoSectionXPos(), header->height()));
        HeaderPanel_WriteLines(Graph, layout.PanelLines, true);
        Graph.restore();
        // Extends the short hint assigned after the base paint; since that assignment starts
        // afresh on each paint, the text does not pile up.
        HeaderPanelHintText += layout.Hint;
        FLastHeaderLines = layout.PanelLines;
    } catch (const std::exception& e) {
        QuovantaTrack_Log(QStringLiteral("TQuovantaObjectSpurControl.PaintHeaderPanel exception: ") +
                          QString::fromUtf8(e.what()));
    }
}

void TQuovantaObjectSpurControl::HeaderPanel_SubtrackArea_GetHint(QString& aHint, TCommandClass aCommandClass,
                                                                  int32_t aAddress) {
    try {
        TQuovantaManager* q = SceneManager();
        TCommandListmanager* m = CommandListManager();
        if (!q || !m)
            return;
        // The guard lives until the end of the try block and so covers the building of the hint.
        // If access is not granted, aHint stays as the caller passed it.
        TCommandListAccessGuard access(m, false, 2000);
        if (!access.Granted())
            return;
        // Uses the address handed in by the caller, while the log entry below names the track's
        // own FAddress.
        aHint += QuovantaObjectRowHint(aCommandClass, *q, aAddress);
    } catch (const std::exception& e) {
        QuovantaTrack_Log(QStringLiteral("TQuovantaObjectSpurControl(Address[") + QString::number(FAddress) +
                          QStringLiteral("]).HeaderPanel_SubtrackArea_GetHint exception: ") +
                          QString::fromUtf8(e.what()));
    }
}

} // namespace marlith
