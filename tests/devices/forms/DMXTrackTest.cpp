// The DMX track on a real timeline: its commands painted, its header bound
// to the DMX device, and the insert mode.

#include "TimelineFixture.h"
#include "core/Global_SyncThreadAccessManager.h"
#include "devices/DMX_Manager.h"
#include "devices/forms/DMX_SpurControl.h"
#include "model/commands/CommandList_Manager_List.h"
#include "timeline/MehrSpurControlHost.h"
#include "timeline/forms/MehrSpurControl.h"
#include "ui/forms/controls/ZRL_Components.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace marlith::test {

namespace dmxtracktest {

// The smallest project the command manager can work with: a fixed file name, the timeline under
// test and no undo in progress.
class TTrackProject : public TCommandListProject {
public:
    QString ProjectFileName() const override { return QStringLiteral("/shows/dmx.mp"); }
    TMehrSpurControlView* MehrSpurControl() const override { return Timeline; }
    bool IsUndoRestoring() const override { return false; }
    // Null while the manager is built. The timeline needs the manager and the project needs the
    // timeline, so SetUp fills this in once both exist.
    TMehrSpurControlView* Timeline = nullptr;
};

// The number of pixels in a column range that differ between two pictures.
int DifferingPixels(const QImage& A, const QImage& B, int X1, int X2) {
    int n = 0;
    // Pictures of different sizes are compared over their common area. X2 is exclusive and is cut
    // to the width, but X1 is used as given and must not be negative.
    for (int y = 0; y < std::min(A.height(), B.height()); ++y)
        for (int x = X1; x < std::min({X2, A.width(), B.width()}); ++x)
            n += A.pixel(x, y) != B.pixel(x, y);
    return n;
}

} // namespace dmxtracktest
using namespace dmxtracktest;

class DMXTrackTest : public ::testing::Test {
protected:
    void SetUp() override {
        FixTimelineLook();
        SetCommandListAccessManagerForTesting(&AccessManager);
        TDMXSpurControl::RegisterClass();
        // The program's timeline adds no DMX track; the test makes one.
        RegisterSpurControlCreator(DMXSpurControlClass(), [](TMehrSpurControl* T, QWidget* P) {
            // The new track goes through its base type here and is cast back from the result of
            // AddTrack in SetUp. That cast is right because this creator makes nothing but
            // TDMXSpurControl.
            return static_cast<TCustomSpurControl*>(new TDMXSpurControl(T, P));
        });
        Manager = std::make_unique<TCommandListmanager>(&Project);
        SetMehrSpurControlHost(&Host);
        DMX = std::make_unique<TDMXManager>();
        Sheet = std::make_unique<QWidget>();
        Sheet->resize(900, 300);
        // The sheet is the parent and deletes the timeline together with its tracks. Timeline and
        // Track are plain pointers that must not be used after Sheet is reset.
        Timeline = new TMehrSpurControl(Sheet.get());
        Timeline->SetCommandListManager(Manager.get());
        Project.Timeline = Timeline;
        Track = static_cast<TDMXSpurControl*>(Timeline->AddTrack(-1, DMXSpurControlClass(), false, false));
        // A failure here ends SetUp and skips the test body, but TearDown still runs.
        ASSERT_NE(Track, nullptr);
        Track->SetDMXManager(DMX.get());
        Sheet->show();
        // The pending layout events are handled before the position range and the scale are set,
        // so that these are worked out for a sheet that is already shown.
        QApplication::processEvents();
        Timeline->Range().SetMaxPosition(1000000000000);
        // The visible range is 0 to 100000000, which puts a command at 50000000 in the middle of
        // the picture.
        Timeline->SetPositionBereich(0, 100000000);
        Timeline->Range().CalcSamplesPerPixel();
        Timeline->IdleAction(10000);
        Track->SetSpurHeight(80);
        Track->Calculate_SubTrackSettings(true, true);
    }
    void TearDown() override {
        // The widgets go first because they hold plain pointers to the DMX manager and the command
        // manager. The global hooks are cleared last, when nothing built on them is left.
        Sheet.reset();
        DMX.reset();
        Manager.reset();
        UnregisterSpurControlCreator(DMXSpurControlClass());
        SetMehrSpurControlHost(nullptr);
        SetCommandListAccessManagerForTesting(nullptr);
    }
    QImage Picture() {
        // The lists must take in new or changed commands before the track is painted again;
        // otherwise the picture would show the old state.
        Manager->UpdateLists(true, true);
        Track->Invalidate();
        QApplication::processEvents();
        return Track->grab().toImage();
    }

    TSyncThreadAccessManager AccessManager;
    TTrackProject Project;
    TMehrSpurControlHost Host;
    std::unique_ptr<TCommandListmanager> Manager;
    std::unique_ptr<TDMXManager> DMX;
    std::unique_ptr<QWidget> Sheet;
    TMehrSpurControl* Timeline = nullptr;
    TDMXSpurControl* Track = nullptr;
};

TEST_F(DMXTrackTest, TheTrackPaintsItsCommandsWhereTheyLie) {
    // The first picture is taken before the command exists, so a difference between the two can
    // come from nothing but the command.
    const QImage empty = Picture();
    auto* c = NewCommand<TDMXFadeValueCommand>(Manager.get());
    c->SetAddress(0);
    c->SetStartZeit(50000000);
    c->SetValue(0, 200);
    const QImage with = Picture();
    const int x = Track->PositionToPixel(int64_t(50000000), false);
    // The window from x - 3 to x + 29 surrounds the start of the command. The next check ends at x
    // - 13, which leaves a few columns between them for drawing that begins a little before x.
    EXPECT_GT(DifferingPixels(empty, with, x - 3, x + 30), 0) << "x " << x;
    // Left of the command nothing changed.
    EXPECT_EQ(DifferingPixels(empty, with, 0, x - 12), 0);
}

TEST_F(DMXTrackTest, TheHeaderFollowsTheDevice) {
    TDMXDevice* d = DMX->GetDMXDevive(0);
    EXPECT_EQ(Track->Device(), d);
    // The track keeps no separate enabled state that could differ: the device and the track both
    // report the change.
    Track->Enable_Track(true);
    EXPECT_TRUE(d->Enabled());
    EXPECT_TRUE(Track->GetTrackEnabled());
    Track->DisplaySettings();
    EXPECT_EQ(Track->TrackNameField()->text(), QStringLiteral("DMX-device 0"));
    EXPECT_EQ(Track->SpurControlClass()->SpurTypeDescription(), QStringLiteral("DMX"));
    Track->SetTrackSelected(true);
    EXPECT_TRUE(d->Selected());
    d->SetSelected(false);
    // Selecting the track reaches the device at once. In the other direction the track takes over
    // the device's state when it displays its status, so this call has to come before the check.
    Track->DisplayStatus();
    EXPECT_FALSE(Track->TrackSelected());
}

TEST_F(DMXTrackTest, AClickInTheInsertModeInsertsACommandAtTheMouse) {
    Timeline->SetSpurBearbeitungsModus(SBM_InsertDMXCommands_Single);
    // Two pixels below the upper edge of sub-track 0, so the point lies surely inside it.
    const int32_t y = Track->SubTrackSettings()->GetSubTrackY(0) + 2;
    Track->MausPos = QPoint(300, y);
    // Without a button the mouse merely hovers: the track tells what it would insert and shows the
    // hint. The same point with the left button down then inserts the command.
    Track->MausKeys = 0;
    EXPECT_EQ(Track->CalcInsertCommandKind(), 2);
    EXPECT_EQ(Track->TheHint, QStringLiteral("Insert DMX command"));
    Track->MausKeys = MausKeys_LeftButton;
    // The click inserts the command and goes straight on into dragging its duration.
    EXPECT_EQ(Track->CalcNextMehrSpurModus(), msmMoveDauer);
    // The new command has to be taken into its list before the list is asked for it.
    Manager->UpdateLists(true, true);
    TCommandList* list = Manager->GetCommandList(TDMXFadeValueCommand::Class(), 0, false);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCommandCount(), 1);
    // With 100000000 units over a sheet of 900 pixels, one pixel is more than 111000 units. The
    // tolerance of 1000 allows for rounding but not for a neighbouring pixel.
    EXPECT_NEAR(double(list->GetCommand(0)->StartZeit()), double(Track->PixelToPosition(300, false)), 1000.0);
    EXPECT_TRUE(list->GetCommand(0)->Selected());
}

} // namespace marlith::test
