// The top bar and the vertical bar of the multitrack control: the main
// volume fader drives the mixer and follows it, the shown level meters
// share the bumper, and the vertical bar paints an overview of the tracks.

#include "MehrSpurControlFixture.h"

#include "audio/WaveMixer.h"
#include "model/project/ProjektSettings.h"
#include "timeline/forms/VerticalWindowBar.h"
#include "ui/ApplicationStyles.h"
#include "ui/forms/controls/Frame_AudioSamplePeakDataViewer.h"
#include "ui/forms/controls/SchiebeRegler_Component.h"

#include <QImage>

namespace marlith::test {

using namespace mstest;

TEST_F(TMehrSpurControlTest, MainVolumeFaderDrivesAndFollowsTheMixer) {
    TWaveMixer mixer(nullptr);
    ASSERT_EQ(GlobalWaveMixer.load(), &mixer);
    TVolumeRegler* fader = Control->MainVolumeRegler();
    for (auto [percent, volume] : {std::pair{150, 1536}, {0, 0}, {200, 2048}, {100, 1024}}) {
        fader->SetValue(percent);
        EXPECT_EQ(mixer.MainVolume(), volume) << percent;
        EXPECT_EQ(Control->ProjektSettings()->WaveMixerSettings.MainVolume, volume) << percent;
    }
    // A volume set elsewhere shows on the fader without going back.
    mixer.SetMainVolume(512);
    Control->MainVolumeChanged();
    EXPECT_EQ(fader->Value(), 50);
    EXPECT_EQ(mixer.MainVolume(), 512);
    EXPECT_EQ(Control->ProjektSettings()->WaveMixerSettings.MainVolume, 512);
}

TEST_F(TMehrSpurControlTest, ShownLevelMetersShareTheBumper) {
    ShowSheet();
    QWidget* panel = Control->MainWaveAussteuerung(0)->parentWidget();
    ASSERT_GT(panel->width(), 40);
    EXPECT_EQ(Control->MainWaveAussteuerung(4), nullptr);
    EXPECT_EQ(Control->MainWaveAussteuerung(0)->width(), panel->width());
    struct TCase {
        std::array<bool, 4> Shown;
    };
    for (const TCase& c : {TCase{{true, true, false, false}}, TCase{{true, true, false, true}},
                           TCase{{false, true, true, true}}, TCase{{true, true, true, true}}}) {
        for (int32_t i = 0; i < 4; ++i)
            Control->MainWaveAussteuerung(i)->setVisible(c.Shown[size_t(i)]);
        const int32_t count = int32_t(std::count(c.Shown.begin(), c.Shown.end(), true));
        const int32_t w = panel->width() / count;
        int32_t j = 0;
        for (int32_t i = 0; i < 4; ++i) {
            if (!c.Shown[size_t(i)])
                continue;
            const QRect g = Control->MainWaveAussteuerung(i)->geometry();
            EXPECT_EQ(g, QRect(j++ * w, 0, w, panel->height())) << count << " meters, meter " << i;
        }
    }
}

TEST_F(TMehrSpurControlTest, VerticalBarPaintsTheTrackOverviewAndNamesTheTrack) {
    ShowSheet();
    for (int i = 0; i < 3; ++i)
        Control->AddTrack(-1, TestTrackClass(), false, false);
    QApplication::processEvents();
    auto* second = static_cast<TMSTestTrack*>(Control->Tracks(1));
    second->SetTrackSelected(true);
    second->HasMark = true;
    second->MarkColour = 0x0000FF; // red
    auto* third = static_cast<TMSTestTrack*>(Control->Tracks(2));
    third->HasMark = true;
    third->MarkColour = clNone;
    for (int i = 0; i < 3; ++i)
        Control->Tracks(i)->HeaderPanel()->setToolTip(QStringLiteral("Track %1").arg(i));

    TVerticalWindowBar* bar = Control->VTrackBar();
    const QImage image = bar->grab().toImage();
    const double scale = double(bar->height()) / double(Control->MehrSpurPanel()->height());
    auto bottom = [&](int32_t Track) {
        QWidget* p = Control->TrackPanels(Track);
        return int32_t(std::lround((p->y() + p->height()) * scale));
    };
    const QColor teal(0, 0x80, 0x80);
    const int32_t middle1 = (bottom(0) + bottom(1)) / 2;
    const int32_t middle2 = (bottom(1) + bottom(2)) / 2;
    // The selected track: a teal line at x 1; its object mark in its colour.
    EXPECT_EQ(image.pixelColor(1, middle1), teal);
    EXPECT_NE(image.pixelColor(1, middle2), teal);
    EXPECT_EQ(image.pixelColor(7, middle1), QColor(Qt::red));
    // An object without a colour: a narrow teal mark.
    EXPECT_EQ(image.pixelColor(5, middle2), teal);
    EXPECT_EQ(image.pixelColor(6, middle2), teal);
    EXPECT_NE(image.pixelColor(7, middle2), teal);
    // Every track ends with a teal tick.
    for (int32_t t = 0; t < 3; ++t)
        EXPECT_EQ(image.pixelColor(4, bottom(t)), teal) << t;

    // The hint names the track at a point of the bar.
    for (auto [y, hint] : {std::pair{0, QStringLiteral("no track found...")}, {middle1, QStringLiteral("Track 1")},
                           {middle2, QStringLiteral("Track 2")}, {bar->height() - 1, QStringLiteral("Track 2")}}) {
        Control->VTrackBarGetHintText(y);
        EXPECT_EQ(bar->toolTip(), hint) << y;
    }
}

} // namespace marlith::test
