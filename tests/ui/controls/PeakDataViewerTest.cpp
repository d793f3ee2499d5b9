// The level meter frames: feeding, painting, the reset by double-click and
// the strip of four meters.

#include "SyntheticInput.h"
#include "ui/forms/controls/Frame_AudioSamplePeakDataViewer.h"

#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

TEST(PeakDataViewer, FeedPaintsBarsAndDoubleClickResets) {
    TFrame_AudioSamplePeakDataViewer meter;
    meter.Label_Info->setText(QStringLiteral("A"));
    meter.resize(220, 40);
    meter.show();
    QApplication::processEvents();
    TSample64 peak;
    peak.F[0] = 0.5;
    peak.F[1] = 1.0;
    meter.Ausschlag(peak, 2, 12'345'678); // 1.234 s
    EXPECT_EQ(meter.Panel_DataView->toolTip(),
              QStringLiteral("2 channels (Doubleclick: Reset)\r\n1: 0.500  Max: 0.5000000 @0:00:01.234"
                             "\r\n2: 1.000  Max: 1.0000000 @0:00:01.234"));
    QWidget* box = meter.PaintBox_DataView;
    const QImage image = box->grab().toImage();
    const int w = box->width(), h = box->height();
    const int row0 = h / 4, row1 = 3 * h / 4;
    const QColor teal(0x00, 0x80, 0x80), yellow(0xFF, 0xFF, 0x00);
    EXPECT_EQ(QColor(image.pixel(w / 4, row0)), teal);       // 0.5: normal area
    EXPECT_NE(QColor(image.pixel(3 * w / 4, row0)), teal);   // beyond its length
    EXPECT_EQ(QColor(image.pixel(3 * w / 4, row1)), yellow); // 1.0: above the high area
    // A double-click on the bars resets the meter.
    DoubleClick(box, QPoint(5, 5));
    EXPECT_EQ(meter.Meter().FPeakSampleMaxAlltime[1], 0.0);
    EXPECT_EQ(meter.Bereich(), 1.0);
    EXPECT_TRUE(
        meter.Panel_DataView->toolTip().contains(QStringLiteral("2: 0.000  Max: 0.0000000 @0:00:00.000")));
    // Vertical meters draw nothing.
    meter.SetHorizontal(false);
    meter.Ausschlag(peak, 2, 0);
    const QImage vertical = box->grab().toImage();
    EXPECT_NE(QColor(vertical.pixel(w / 4, row0)), teal);
}

TEST(PeakDataViewer, StripShowsTheMetersInUse) {
    QWidget parent;
    parent.resize(400, 100);
    auto* strip = new TFrame_MultiAudioSamplePeakDataViewer(&parent);
    strip->resize(400, 81);
    parent.show();
    QApplication::processEvents();
    EXPECT_EQ(strip->height(), 81);
    EXPECT_EQ(strip->GetViewer(4), nullptr);
    EXPECT_EQ(strip->GetViewer(-1), nullptr);
    ASSERT_NE(strip->GetViewer(3), nullptr);
    EXPECT_EQ(strip->GetViewer(2)->Label_Info->text(), QStringLiteral("C"));
    EXPECT_EQ(strip->GetViewer(2)->Label_Info->toolTip(), QStringLiteral("Waveplayer[C]"));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(strip->GetViewer(i)->width(), 100) << i;

    strip->UpdateViewerVisibility(1, false);
    strip->UpdateViewerVisibility(3, false);
    strip->UpdateViewerVisibility(0, true); // unchanged: not marked
    EXPECT_EQ(strip->GetViewer(1)->Tag, 1);
    EXPECT_EQ(strip->GetViewer(0)->Tag, 0);
    strip->UpdateVisibility();
    EXPECT_EQ(strip->GetViewer(1)->Tag, 0);
    EXPECT_EQ(strip->GetViewer(0)->width(), 200);
    EXPECT_EQ(strip->GetViewer(2)->x(), 200);

    for (int i = 0; i < 4; ++i)
        strip->UpdateViewerVisibility(i, false);
    strip->UpdateVisibility();
    EXPECT_TRUE(strip->isHidden());
    strip->UpdateViewerVisibility(2, true);
    strip->UpdateVisibility();
    EXPECT_FALSE(strip->isHidden());
    EXPECT_EQ(strip->GetViewer(2)->width(), 400);
}
