// The main volume fader and level meters of the top bar, and the track
// overview the vertical bar paints beside the tracks.

#include "audio/WaveMixer.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/project/ProjektSettings.h"
#include "model/commands/ShowModel_Interfaces.h"
#include "timeline/forms/MehrSpurControl.h"
#include "timeline/forms/ScrollZoomBars.h"
#include "timeline/forms/VerticalWindowBar.h"
#include "ui/ApplicationStyles.h"
#include "ui/forms/controls/Frame_AudioSamplePeakDataViewer.h"
#include "ui/forms/controls/SchiebeRegler_Component.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

namespace marlith {

namespace {

constexpr TColor OverviewTeal = 0x808000;     // red in the low byte
constexpr int OverviewButtonShadowIndex = 16; // the system colour of button shadows

} // namespace

// The fader's percent becomes a volume, goes to the mixer and is read back, so the settings keep
// the value the mixer holds. Without a mixer the converted value itself is stored.
void TMehrSpurControl::MainVolumeReglerChanged() {
    int32_t volume = PercentToVolume(FMainVolumeRegler->Value());
    if (TWaveMixer* mixer = GlobalWaveMixer.load()) {
        mixer->SetMainVolume(volume);
        volume = mixer->MainVolume();
    }
    TGlobalMediaManager* gmm = GlobalMediaManager();
    // Moving the fader while a project loads, or while the media manager has its device updates
    // off, leaves the dirty mark alone. Without a media manager only the loading check counts.
    if (FMehrSpurProjekt && !ShowModelServices().IsProjectLoading() && (!gmm || gmm->GetUpdateDevices()))
        FMehrSpurProjekt->SetFileDirty(true);
    if (FProjektSettings)
        FProjektSettings->WaveMixerSettings.MainVolume = volume;
}

// The way back from MainVolumeReglerChanged: the mixer's volume goes to the fader and the
// settings, and the project is not marked dirty here.
void TMehrSpurControl::MainVolumeChanged() {
    TWaveMixer* mixer = GlobalWaveMixer.load();
    if (!mixer || !FMainVolumeRegler)
        return;
    FMainVolumeRegler->UpdateValue(VolumeToPercent(mixer->MainVolume()));
    if (FProjektSettings)
        FProjektSettings->WaveMixerSettings.MainVolume = mixer->MainVolume();
}

// The index serves both as the meter's place in the list and as the mixer's player number, so the
// two orders must agree. A hidden meter is shown at its first live feed; one that falls out of use
// is only set to zero and keeps its place.
void TMehrSpurControl::FeedMainLevelMeters(bool Live, int64_t ActualPosition) {
    TWaveMixer* mixer = GlobalWaveMixer.load();
    bool shown = false;
    for (int32_t i = 0; i < int32_t(FMainWaveAussteuerung.size()); ++i) {
        TFrame_AudioSamplePeakDataViewer* m = FMainWaveAussteuerung[size_t(i)];
        if (!m)
            continue;
        // Entry 0 counts as used as soon as a mixer exists; the others need the mixer to report
        // their player as used.
        const bool used = mixer && (i == 0 || mixer->IsUsedWavePlayer(i, true, false));
        if (Live && used) {
            m->Ausschlag(mixer->GetPeakValues(i, nullptr), mixer->Channels(), ActualPosition);
            if (m->isHidden()) {
                m->show();
                shown = true;
            }
        } else {
            m->Ausschlag_Null();
        }
    }
    // One layout after the loop covers all meters that appeared in this pass.
    if (shown)
        EvResizeLeftBumper();
}

// Shares the panel's width evenly among the meters that are not hidden. The division drops the
// remainder: 100 pixels for 3 meters give 33 each, and one column stays free at the right.
void TMehrSpurControl::EvResizeLeftBumper() {
    if (!FMeterPanel)
        return;
    int32_t count = 0;
    // isVisibleTo ignores whether the panel itself is on screen, so the layout also works before
    // the window is shown.
    for (TFrame_AudioSamplePeakDataViewer* m : FMainWaveAussteuerung)
        if (m && m->isVisibleTo(FMeterPanel))
            ++count;
    // Also keeps the division below from dividing by zero.
    if (count == 0)
        return;
    const int32_t w = FMeterPanel->width() / count;
    int32_t j = 0;
    for (TFrame_AudioSamplePeakDataViewer* m : FMainWaveAussteuerung)
        if (m && m->isVisibleTo(FMeterPanel))
            m->setGeometry(j++ * w, 0, w, FMeterPanel->height());
}

bool TMehrSpurControl::eventFilter(QObject* Watched, QEvent* Event) {
    const QEvent::Type t = Event->type();
    // Resizes count only when they come from the panel. The layout resizes the meters, and
    // reacting to those events as well would make it call itself again.
    if ((Watched == FMeterPanel && t == QEvent::Resize) ||
        (Watched != FMeterPanel && Watched->parent() == FMeterPanel && (t == QEvent::ShowToParent || t == QEvent::HideToParent)))
        EvResizeLeftBumper();
    return TBaseCustomMehrSpurControl::eventFilter(Watched, Event);
}

// Scales each track panel's bottom edge to the bar's height. With tracks 400 pixels high in all
// and a bar of 200, a track ending at 100 ends on row 50, and the next one starts on row 51.
void TMehrSpurControl::VTrackBarOwnPainting(QPainter& Canvas) {
    if (!FVTrackBar || !FMehrSpurPanel)
        return;
    const int32_t panelHeight = FMehrSpurPanel->height();
    if (panelHeight <= 0)
        return;
    TCommandListmanager* m = CommandListManager();
    // The guard lives until the function returns, so the command queries in the loop fall within
    // its lifetime.
    TCommandListAccessGuard access(m, false);
    // Without the commands the bar shows the tracks alone and the area bar
    // is painted again later.
    const bool commands = !m || access.Granted();
    if (!commands)
        FRange.FNeedsUpdateHorizontalScrollZoomBar = true;
    const QColor teal = ColorOf(OverviewTeal);
    const QColor shadow = ColorOf(clSystemColor | OverviewButtonShadowIndex);
    const QColor selection = ColorOf(HighlightColor());
    const int32_t barHeight = FVTrackBar->height();
    // Minus one lets the first track start on row 0.
    int32_t previousBottom = -1;
    for (int32_t i = 0; i < GetTrackCount(); ++i) {
        TSpurPanel* panel = FSpurPanelsList[size_t(i)];
        TCustomSpurControl* track = panel->SpurControl();
        const int32_t y1 = previousBottom + 1;
        const int32_t y2 =
            int32_t(std::lround(double(panel->y() + panel->height()) / double(panelHeight) * double(barHeight)));
        // Stored before the null check, so a panel without a track still takes up its rows and the
        // next track starts below it.
        previousBottom = y2;
        if (!track)
            continue;
        auto vline = [&](int32_t X, const QColor& C) {
            Canvas.setPen(C);
            Canvas.drawLine(X, y1, X, y2);
        };
        // A mark without a colour of its own is a teal strip two pixels wide (columns 5 and 6); a
        // coloured one is four wide (5 to 8), since QRect includes both corner points.
        uint32_t colour = 0;
        if (commands && track->OverviewObjectMark(colour)) {
            if (colour == clNone)
                Canvas.fillRect(QRect(QPoint(5, y1), QPoint(5 + 1, y2)), teal);
            else
                Canvas.fillRect(QRect(QPoint(5, y1), QPoint(5 + 3, y2)), ColorOf(colour));
        }
        if (commands && track->ContainsSelectedCommands(false)) {
            vline(3, selection);
            vline(4, shadow);
        }
        if (track->TrackSelected()) {
            vline(1, teal);
            vline(2, shadow);
        }
        // The shadow line lies on the first row of the next track, whose own marks are painted
        // later and cover it where they overlap.
        Canvas.setPen(teal);
        Canvas.drawLine(2, y2, 6, y2);
        Canvas.setPen(shadow);
        Canvas.drawLine(2, y2 + 1, 7, y2 + 1);
    }
}

// Reverses the scaling of the painting: on a bar of 200 rows beside 400 pixels of tracks, row 30
// stands for pixel 60. The search runs from the last track upwards and stops at the first panel
// that begins above that pixel, so the list must be in top-to-bottom order.
void TMehrSpurControl::VTrackBarGetHintText(int32_t Y) {
    if (!FVTrackBar || !FMehrSpurPanel)
        return;
    const int32_t barHeight = std::max(1, FVTrackBar->height());
    const int32_t y = int32_t(std::lround(double(Y) / double(barHeight) * double(FMehrSpurPanel->height())));
    QString hint = QStringLiteral("no track found...");
    for (int32_t i = GetTrackCount() - 1; i >= 0; --i) {
        TSpurPanel* panel = FSpurPanelsList[size_t(i)];
        if (panel->y() < y) {
            // A panel without a track or header ends the search too and leaves the fallback text.
            if (TCustomSpurControl* track = panel->SpurControl(); track && track->HeaderPanel())
                hint = track->HeaderPanel()->toolTip();
            break;
        }
    }
    FVTrackBar->setToolTip(hint);
}

} // namespace marlith
