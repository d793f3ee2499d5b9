// How the Quovanta commands look on their track and where they answer the
// mouse: the set-parameters marker, the load command's open frame, and the
// plain forms of a hidden row. Painted offscreen into an image.

#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/ModelFakes.h"
#include "model/commands/SpurPaintResources.h"
#include "model/SubTrackFakes.h"
#include "scene/Quovanta_CommandClassLists.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_LoadObjectCommand.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace qpainttest {

// An object track at address 3 with the object track's rows: one pixel for
// every 100 positions.
class TQuovantaFakeTrack : public TFakeSubTrack {
public:
    TQuovantaFakeTrack() : TFakeSubTrack(QuovantaObjectSubTrackOrderList(), 37 * 20) {
        Settings.SetHeight_Total(37 * 20);
    }
    TSpurControlClass SpurControlClass() const override { return QuovantaObjectSpurControlClass(); }
    int32_t Address() const override { return 3; }
};

class QuovantaPaintTest : public TModelTest {
protected:
    void SetUp() override {
        TModelTest::SetUp();
        RegisterCommandClasses();
        RegisterQuovantaCommandClasses();
    }
    void TearDown() override {
        TModelTest::TearDown();
        RegisterCommandClasses();
    }
    QImage Painted(TQuovantaFakeTrack& Track) {
        QImage image(200, Track.ClientHeight(), QImage::Format_RGB32);
        image.fill(Qt::white);
        Manager->UpdateLists(true, true);
        QPainter painter(&image);
        TCustomCommand* last = nullptr;
        for (int32_t i = 0; Manager->Commands(i, last); ++i) {
            if (BaseFrameOnly)
                if (auto* load = dynamic_cast<TQuovantaCustomLoadObjectCommand*>(last)) {
                    load->TQuovantaCustomLoadObjectCommand::Paint(&Track, 0, &painter);
                    continue;
                }
            last->Paint(&Track, 0, &painter);
        }
        painter.end();
        return image;
    }
    // Load commands draw only their base's frame.
    bool BaseFrameOnly = false;
    static bool Ink(const QImage& Image, int X, int Y) { return Image.pixel(X, Y) != qRgb(255, 255, 255); }
};

} // namespace qpainttest

using namespace qpainttest;

TEST_F(QuovantaPaintTest, SetParametersMarkersHaveATriangleOnlyWhenThereIsRoom) {
    TQuovantaFakeTrack track;
    auto* a = Add<TQuovantaLightSetParametersCommand>(1000, 0, 3);
    auto* b = Add<TQuovantaLightSetParametersCommand>(1200, 0, 3);
    const int32_t top = TCustomSubTrackCommand::CommandSubtrack_Top(a->CommandClass(), &track);
    const int32_t bottom = TCustomSubTrackCommand::CommandSubtrack_Bottom(a->CommandClass(), &track);
    ASSERT_GT(bottom - top, 8);
    const QImage image = Painted(track);
    // Both start lines; the first has 2 pixels up to the next: no triangle.
    EXPECT_TRUE(Ink(image, 10, top + 3));
    EXPECT_TRUE(Ink(image, 12, top + 3));
    EXPECT_FALSE(Ink(image, 11, top + 2));
    EXPECT_TRUE(Ink(image, 13, top + 2));
    // The parameters are the defaults: no fill behind the marker.
    EXPECT_FALSE(Ink(image, 30, top + 4));

    // Hit tests: strictly inside the row, from 2 pixels left of the start
    // up to the next command.
    TRect r;
    EXPECT_FALSE(a->IsPosInCommand(&track, QPoint(10, top), nullptr, false));
    EXPECT_TRUE(a->IsPosInCommand(&track, QPoint(8, top + 1), &r, false));
    EXPECT_EQ(r, (TRect{10, top, 12, bottom}));
    EXPECT_FALSE(a->IsPosInCommand(&track, QPoint(7, top + 1), nullptr, false));
    EXPECT_TRUE(b->IsPosInCommand(&track, QPoint(12 + bottom - top, top + 1), nullptr, false));
    EXPECT_FALSE(b->IsPosInCommand(&track, QPoint(13 + bottom - top, top + 1), nullptr, false));
    EXPECT_FALSE(a->IsPosInCommand(&track, QPoint(10, bottom), nullptr, false));
}

TEST_F(QuovantaPaintTest, ALoadCommandIsAnOpenFrameOverItsRow) {
    TQuovantaFakeTrack track;
    auto* load = Add<TQuovantaObjectLoadObjectCommand>(2000, 3000, 3);
    load->SetPreloadTime(0);
    auto* instant = Add<TQuovantaObjectLoadObjectCommand>(9000, 0, 3);
    instant->SetPreloadTime(0);
    const int32_t top = TCustomSubTrackCommand::CommandSubtrack_Top(load->CommandClass(), &track);
    const int32_t bottom = TCustomSubTrackCommand::CommandSubtrack_Bottom(load->CommandClass(), &track);
    BaseFrameOnly = true;
    const QImage image = Painted(track);
    EXPECT_TRUE(Ink(image, 20, top + 3));
    EXPECT_TRUE(Ink(image, 35, top + 1));
    EXPECT_TRUE(Ink(image, 50, top + 3));
    EXPECT_FALSE(Ink(image, 35, bottom - 1)); // no bottom edge
    EXPECT_FALSE(Ink(image, 35, top + 3));
    // Without length still one pixel wide.
    EXPECT_TRUE(Ink(image, 90, top + 1));
    EXPECT_TRUE(Ink(image, 91, top + 1));

    TRect r;
    EXPECT_TRUE(load->IsPosInCommand(&track, QPoint(35, top + 1), &r, false));
    EXPECT_EQ(r, (TRect{20, top, 50, bottom}));
    EXPECT_FALSE(load->IsPosInCommand(&track, QPoint(35, top), nullptr, false));
    EXPECT_FALSE(load->IsPosInCommand(&track, QPoint(35, bottom), nullptr, false));
    EXPECT_FALSE(load->IsPosInCommand(&track, QPoint(60, top + 1), nullptr, false));

    // A hidden row answers as the set-value base does.
    track.Settings.SetSubTrackVisible(load->SubTrackNr(), false);
    for (const QPoint p : {QPoint(35, top + 1), QPoint(35, 2), QPoint(70, 2)})
        EXPECT_EQ(load->IsPosInCommand(&track, p, nullptr, false),
                  load->TCustomSubTrackFadeValuesCommand::IsPosInCommand(&track, p, nullptr, false));
}
