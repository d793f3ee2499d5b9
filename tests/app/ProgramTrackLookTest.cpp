// The tracks of the program started in this process on the X display, with
// a show of a control track, a wave track and an object track open: each
// Tracks > Size entry gives every track the height its kind names for that
// size, small below normal below big; the track names have the width of
// their headers; the object track's group buttons show pictures.

#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "support/ProgramFixture.h"
#include "support/ProgramHarness.h"
#include "timeline/MehrSpur_Modes.h"
#include "timeline/forms/CustomSpurControl.h"
#include "timeline/forms/MehrSpurControl.h"

#include "scene/forms/Quovanta_SpurControl.h"
#include "ui/forms/controls/ZRL_Components.h"

#include <QAction>
#include <QSet>

#include <gtest/gtest.h>

namespace marlith {
namespace programtracksize {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units

class TProgramTrackLookTest : public test::TProgramTest {
protected:
    void SetUp() override {
        TProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        const QString folder = ShowFolder(QStringLiteral("tracklook"));
        const QString project = folder + QStringLiteral("/Tracks.KTR_Project_Quovanta_Veldt");
        ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 60 * Second,
                                                      {{QStringLiteral("TControlSpurControl"), 40},
                                                       {QStringLiteral("TWaveSpurControl"), 80},
                                                       {QStringLiteral("TQuovantaObjectSpurControl"), 60}},
                                                      {}));
        QString error;
        ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
        ASSERT_NE(Timeline(), nullptr);
        ASSERT_EQ(Timeline()->GetTrackCount(), 3);
    }
};

TEST_F(TProgramTrackLookTest, EachSizeEntryGivesEveryTrackKindItsHeight) {
    TMehrSpurControl* tl = Timeline();

    struct TSize {
        const char* Entry;
        TPredefinedTrackHeight Height;
    };
    const TSize sizes[] = {{"Action_Tracks_Size_Big", pth_Big},
                           {"Action_Tracks_Size_Small", pth_Minimum},
                           {"Action_Tracks_Size_Normal", pth_Standard},
                           {"Action_Tracks_Size_Big", pth_Big}};
    std::vector<int32_t> heights[3];
    for (const TSize& s : sizes) {
        SCOPED_TRACE(s.Entry);
        QAction* entry = Entry(s.Entry);
        ASSERT_NE(entry, nullptr) << "no menu entry";
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return entry->isEnabled(); }, 5000));
        entry->trigger();
        for (int32_t i = 0; i < tl->GetTrackCount(); ++i) {
            TCustomSpurControl* track = tl->Tracks(i);
            TSpurPanel* panel = tl->TrackPanels(i);
            const int32_t named = track->PredefinedTrackHeight(int(s.Height));
            // The panel takes the height (a panel is never lower than its
            // least), and the track inside it fills it but for the panel's
            // sizing strip and frame.
            EXPECT_TRUE(TProgramHarness::RunUntil(
                [&] { return panel->height() == std::max(named, MinTrackPanelHeight); }, 5000))
                << track->metaObject()->className() << ": " << panel->height() << " px, named " << named;
            EXPECT_TRUE(TProgramHarness::RunUntil([&] { return track->height() >= panel->height() - 5; }, 5000))
                << track->metaObject()->className() << ": track " << track->height() << " px in a panel of "
                << panel->height();
            heights[i].push_back(panel->height());
        }
    }
    // Big, small, normal, big: small is the lowest and big the highest, for
    // every kind.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(tl->Tracks(i)->metaObject()->className());
        ASSERT_EQ(heights[i].size(), 4u);
        EXPECT_LT(heights[i][1], heights[i][2]) << "small is not below normal";
        EXPECT_LT(heights[i][2], heights[i][3]) << "normal is not below big";
        EXPECT_EQ(heights[i][0], heights[i][3]) << "big is not the same each time";
    }
}

// A track's name field spans its header beside the buttons, whatever width
// the header got after the track was made: the name is not cut to a few
// pixels.
TEST_F(TProgramTrackLookTest, TrackNamesSpanTheirHeaders) {
    TMehrSpurControl* tl = Timeline();
    for (int32_t i = 0; i < tl->GetTrackCount(); ++i) {
        TCustomSpurControl* track = tl->Tracks(i);
        SCOPED_TRACE(track->metaObject()->className());
        TZRLSpeedButtonNoSubClassing* name = track->TrackNameField();
        QWidget* header = track->HeaderPanel();
        if (!name || !header || !name->isVisibleTo(header))
            continue;
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return name->width() >= header->width() / 3; }, 5000))
            << "name " << name->width() << " px in a header of " << header->width();
        EXPECT_LE(name->x() + name->width(), header->width()) << "the name reaches out of its header";
        if (!name->text().isEmpty()) {
            EXPECT_GE(name->width(), std::min(QFontMetrics(name->font()).horizontalAdvance(name->text()),
                                              header->width() / 3));
        }
    }
}

// The object track's buttons that show and hide its groups of rows show one
// picture each, not letters; the hint names the group.
TEST_F(TProgramTrackLookTest, ObjectTrackGroupButtonsShowPictures) {
    const QList<TQuovantaObjectSpurControl*> tracks = Main->findChildren<TQuovantaObjectSpurControl*>();
    ASSERT_EQ(tracks.size(), 1);
    QList<TZRLSpeedButtonNoSubClassing*> buttons;
    for (auto* b : tracks.front()->HeaderPanel()->findChildren<TZRLSpeedButtonNoSubClassing*>())
        if (b->objectName().startsWith(QLatin1String("SubtrackButton")) && !b->isHidden())
            buttons << b;
    ASSERT_GE(buttons.size(), 5);
    QSet<size_t> pictures;
    for (TZRLSpeedButtonNoSubClassing* b : buttons) {
        SCOPED_TRACE(b->toolTip().toStdString());
        EXPECT_TRUE(b->text().isEmpty()) << "letters: " << b->text().toStdString();
        ASSERT_FALSE(b->Glyph().isNull());
        EXPECT_TRUE(b->toolTip().startsWith(QLatin1String("Show/hide [")));
        const QImage glyph = b->Glyph().toImage();
        pictures.insert(qHash(QByteArray(reinterpret_cast<const char*>(glyph.constBits()), glyph.sizeInBytes())));
        // Drawn: the button's picture has more than its background.
        const QImage shot = b->grab().toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                colours.insert(shot.pixel(x, y));
        EXPECT_GT(colours.size(), 3);
        // Whole within the header, however narrow it is.
        EXPECT_LE(b->geometry().right(), b->parentWidget()->width() - 1)
            << "past the header's edge (" << b->parentWidget()->width() << " px)";
    }
    EXPECT_EQ(pictures.size(), buttons.size()) << "groups share a picture";
}

} // namespace programtracksize
} // namespace marlith
