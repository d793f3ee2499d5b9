// The Quovanta tracks on a real timeline (offscreen): their rows are the
// command classes of their lists, and the commands of their address are
// found on them.

#include "QuovantaTrackFixture.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/project/ProjektSettings.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/forms/Quovanta_SpurControl.h"
#include "timeline/MehrSpurControlHost.h"
#include "timeline/forms/MehrSpurControl.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace marlith::test {

// The tracks are held by the fixture under a more general type. The casts give access to their own
// members and fail the test here if a track of another class was created.
TEST_F(QuovantaTrackTest, BothTracksShowTheirClassesInTheirRowsAndFindTheirCommands) {
    auto* global = dynamic_cast<TQuovantaGlobalSpurControl*>(Global);
    auto* object = dynamic_cast<TQuovantaObjectSpurControl*>(Object);
    ASSERT_NE(global, nullptr);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(global->SubTrackOrderList(), QuovantaGlobalSubTrackOrderList());
    EXPECT_EQ(object->SubTrackOrderList().size(), 37u);
    EXPECT_EQ(object->SubTrackOrderList()[1], TQuovantaObjectLoadObjectCommand::Class());
    // The track uses one command list per class in the object class list, so a class added to that
    // list must show up in this count as well.
    EXPECT_EQ(object->UsedCommandListCount(), int32_t(QuovantaObjectCommandClassList().size()));

    object->SetAddress(4);
    // Times are counted in units of 10000000 per second, so this command runs from second 1 to
    // second 5 and the background fade from 0 to 2.
    auto* load = NewCommand<TQuovantaObjectLoadObjectCommand>(Manager.get());
    load->SetAddress(4);
    load->SetStartZeit(10000000);
    load->SetDauer(40000000);
    auto* background = NewCommand<TQuovantaGlobalFadeBackgroundColorCommand>(Manager.get());
    background->SetAddress(0);
    background->SetStartZeit(0);
    background->SetDauer(20000000);
    // The commands are looked up through the lists, so these have to be brought up to date after
    // the commands were created, addressed and timed.
    Manager->UpdateLists(true, true);

    // The index of the list that holds the load command is not assumed. All lists of address 4 are
    // searched, and a null list is passed over. The one that matches must hold this command and no
    // second one.
    bool foundLoad = false;
    for (int32_t i = 0; i < object->UsedCommandListCount(); ++i)
        if (TCommandList* list = object->UsedCommandList(i, 4))
            foundLoad = foundLoad || (list->GetCommandCount() == 1 && list->GetCommand(0) == load);
    EXPECT_TRUE(foundLoad);
    EXPECT_TRUE(object->ContainsCommands(4));
    // Address 5 got no command, which shows that the answer depends on the address asked for and
    // not just on the track having commands.
    EXPECT_FALSE(object->ContainsCommands(5));
    EXPECT_TRUE(global->ContainsCommands(0));
}

TEST_F(QuovantaTrackTest, NewCommandsTakeTheAutomaticTimesAndFitIntoTheirLoadCommand) {
    TGlobalMediaManagerOptions options;
    // The manager is made without its worker thread, so nothing of that thread runs beside the
    // test, and with the fixture's own factory.
    options.StartWorkerThread = false;
    options.Factory = &NoDevices;
    Media = std::make_unique<TGlobalMediaManager>(false, options);
    SetGlobalMediaManager(Media.get());
    TProjectSettings settings = Media->ProjectSettingsCopy();
    // Given in milliseconds: 1000 for each fade and 3000 for showing add up to 1 + 3 + 1 = 5
    // seconds, the length expected of a new load command. The changes are made to a local value
    // and take effect when SetProjectSettings hands it back.
    settings.ACC_ImageFadeTime = 1000;
    settings.ACC_ImageShowTime = 3000;
    Media->SetProjectSettings(settings);

    auto* object = static_cast<TQuovantaObjectSpurControl*>(Object);
    object->SetAddress(4);
    constexpr int64_t Second = 10000000;
    // Placed at second 10 with a length of 5, the load command covers seconds 10 to 15. All later
    // positions in this test refer to that span.
    TCustomCommand* created =
        object->CreateCommandAtPosition(TQuovantaObjectLoadObjectCommand::Class(), 4, 10 * Second, false,
                                        false, false, ivDefault, false, nullptr, nullptr);
    auto* load = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(created);
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->Dauer(), 5 * Second); // fade in, show, fade out
    EXPECT_EQ(Manager->ActualCommand(), load);
    // Both values are lengths, while the positions checked below are points in time. A fade-in of
    // one second ends at 11, and a fade-out of one second begins at 10 + 5 - 1 = 14.
    load->SetASCTime_MoveStartZeit(Second);
    load->SetASCTime_MoveDauer(Second);
    Manager->UpdateLists(true, true);
    // The expected times of the cases are built on these two points, so the test stops here if
    // they are wrong.
    ASSERT_EQ(load->ASC_Position_MoveStartZeit(), 11 * Second);
    ASSERT_EQ(load->ASC_Position_MoveDauer(), 14 * Second);

    // A new fade gets one second unless a boundary of the load command comes earlier. At 13.5 it
    // is cut at 14 and at 10.5 at 11, leaving half a second each. At 14.5 the end of the load
    // command at 15 cuts it. At 12 the full second ends at 13, before any boundary.
    struct Case {
        int64_t At, Start, Dauer;
        bool Defaults;
    };
    for (const Case& k : std::vector<Case>{
             {12 * Second, 12 * Second, Second, false},                               // between the fades: F
             {13 * Second + Second / 2, 13 * Second + Second / 2, Second / 2, false}, // up to the fade-out
             {10 * Second + Second / 2, 10 * Second + Second / 2, Second / 2, false}, // up to the fade-in end
             // Before the start it belongs to no load command: F.
             {9 * Second, 9 * Second, Second, false},
             {14 * Second + Second / 2, 14 * Second + Second / 2, Second / 2, true}, // in the fade-out
         }) {
        TCustomCommand* c =
            object->CreateCommandAtPosition(TQuovantaObjectFadePositionCommand::Class(), 4, k.At, false,
                                            false, false, ivDefault, false, nullptr, nullptr);
        ASSERT_NE(c, nullptr) << k.At;
        Manager->UpdateLists(true, true);
        // Fitting shortens the length and leaves the start where it was asked for.
        EXPECT_EQ(c->StartZeit(), k.Start) << k.At;
        EXPECT_EQ(c->Dauer(), k.Dauer) << k.At;
        // The fade is removed and the lists are updated, so the next case does not find it on the
        // track. The pointer c is not used after this.
        c->DeleteCommand();
        Manager->UpdateLists(true, true);
    }

    // The first colour command fades up, the one after a bright one down.
    auto* first = dynamic_cast<TCustomSubTrackFadeValuesCommand*>(
        object->CreateCommandAtPosition(TQuovantaObjectFadeColorRGBCommand::Class(), 4, 10 * Second, false,
                                        false, false, ivDefault, true, nullptr, nullptr));
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->GetValue(0), 1.0f);
    // Without this update the first colour command might not be in the lists when the second one
    // is created, and the second takes its value from what precedes it: 0 after a 1.
    Manager->UpdateLists(true, true);
    auto* second = dynamic_cast<TCustomSubTrackFadeValuesCommand*>(
        object->CreateCommandAtPosition(TQuovantaObjectFadeColorRGBCommand::Class(), 4, 14 * Second, false,
                                        false, false, ivDefault, true, nullptr, nullptr));
    ASSERT_NE(second, nullptr);
    EXPECT_FLOAT_EQ(second->GetValue(0), 0.0f);
}

// The object track's header column: every caption stays inside its own
// row and the column, so no two captions overlap, at the design's default
// height with every row shown and when the track is squeezed lower than
// its rows' captions; a row too low for its caption leaves it out.
TEST_F(QuovantaTrackTest, ObjectTrackCaptionsNeverOverlap) {
    auto* object = dynamic_cast<TQuovantaObjectSpurControl*>(Object);
    ASSERT_NE(object, nullptr);
    // A reference to the track's own settings and not a copy, so the rows made visible further
    // down are seen through it.
    TSubTrackSettings& s = *object->SubTrackSettings();
    const int32_t panel = PanelOf(object);
    ASSERT_GE(panel, 0);
    // Run once for each height. A failed ASSERT in the lambda leaves the lambda and not the test,
    // so the code after the call still runs.
    auto check = [&](const char* Where, bool AllShown) {
        const std::vector<TSubTrackCaption> captions = object->SubTrackCaptionLayout();
        ASSERT_FALSE(captions.empty()) << Where;
        const int32_t column = object->HeaderPanel()->width();
        int32_t shown = 0;
        for (size_t i = 0; i < captions.size(); ++i) {
            const TSubTrackCaption& c = captions[i];
            if (AllShown) {
                EXPECT_FALSE(c.Rect.isEmpty()) << Where << ": " << c.FullText.toStdString();
            }
            // An empty rectangle stands for a caption left out for lack of room. It has no
            // position to check, and where all rows should be shown it was already reported above.
            if (c.Rect.isEmpty())
                continue;
            ++shown;
            EXPECT_GE(c.Rect.top(), c.RowTop) << Where << ": " << c.FullText.toStdString();
            // The lower edge is worked out as top plus height, because QRect::bottom() lies one
            // pixel higher. The right edge below is worked out in the same way.
            EXPECT_LE(c.Rect.top() + c.Rect.height(), c.RowTop + c.RowHeight) << Where;
            EXPECT_LE(c.Rect.left() + c.Rect.width(), column) << Where << ": " << c.Text.toStdString();
            // Starting at i + 1 compares each pair once and keeps a caption from being compared
            // with itself.
            for (size_t j = i + 1; j < captions.size(); ++j)
                EXPECT_FALSE(c.Rect.intersects(captions[j].Rect))
                    << Where << ": " << c.FullText.toStdString() << " and " << captions[j].FullText.toStdString();
        }
        // Without this, a layout that left out all its captions would pass at the squeezed height.
        EXPECT_GT(shown, 0) << Where;
    };
    object->SubtrackArrangement_All(false);
    Timeline->TrackPanels(panel)->SetPredefinedTrackHeight(pth_Standard, false);
    // Lets pending resize and layout events run, so that the height and the captions below are
    // those of the new size.
    QApplication::processEvents();
    EXPECT_EQ(s.GetSubTracks_Visible(), s.GetSubTracks_Total());
    // At least 25 pixels for each row but one. Row 0 is the exception, with a fixed height of 16.
    EXPECT_GE(object->height(), 25 * (s.GetSubTracks_Total() - 1));
    check("default height", true);

    Timeline->TrackPanels(panel)->resize(Timeline->TrackPanels(panel)->width(), 190);
    QApplication::processEvents();
    check("190 pixels", false);
    // A caption left out is still there in full: in the row's hint.
    bool leftOut = false;
    // The layout is asked for again at the squeezed height. Rows under 3 pixels are passed over,
    // and in the others the hint is taken at the middle: a row of 5 pixels is probed 2 below its
    // top.
    for (const TSubTrackCaption& c : object->SubTrackCaptionLayout()) {
        if (!c.Rect.isEmpty() || c.RowHeight < 3)
            continue;
        leftOut = true;
        const QString hint =
            object->HeaderPanelHint(object->SubTrackInfoSectionXPos() + 5, c.RowTop + c.RowHeight / 2);
        EXPECT_TRUE(hint.startsWith(s.GetSubTrackCommandClass(c.SubTrack)->CommandName()))
            << c.FullText.toStdString() << " / " << hint.toStdString();
    }
    // Fails if the squeezed track left out no caption in a row of 3 pixels or more, since the loop
    // would then have checked no hint.
    EXPECT_TRUE(leftOut);
}

// A new object track shows its permanent rows and the group "Object" at the
// design's standard height: a track that fits the timeline, not one row
// per command class squeezed to five pixels.
TEST_F(QuovantaTrackTest, NewObjectTrackShowsTheObjectGroupAtTheStandardHeight) {
    auto* object = dynamic_cast<TQuovantaObjectSpurControl*>(Object);
    ASSERT_NE(object, nullptr);
    const TSubTrackSettings& s = *object->SubTrackSettings();
    // Row 0 stays visible whatever group is chosen and keeps its 16 pixels when the track's height
    // changes.
    EXPECT_TRUE(s.GetSubTrackPermanentlyVisible(0));
    EXPECT_TRUE(s.GetSubTrackFixedHeight(0));
    EXPECT_EQ(s.GetSubTrackHeight(0), 16);
    EXPECT_TRUE(s.GetSubTrackVisible(1));
    // Rows 0 and 1 are shown regardless of their group, so the rule is tested from row 2 on, and
    // in both directions: a row of another group must be hidden.
    for (int32_t i = 2; i < s.GetSubTracks_Total(); ++i)
        EXPECT_EQ(s.GetSubTrackVisible(i), s.GetSubtrackData(i)->SubTrackThemeGroupName == QLatin1String("Object"))
            << s.GetSubTrackCaption(i).toStdString();
    // The half is rounded down: of 37 rows at most 17 may be visible.
    EXPECT_LT(s.GetSubTracks_Visible(), s.GetSubTracks_Total() / 2);
    const int32_t panel = PanelOf(object);
    ASSERT_GE(panel, 0);
    // The panel must have the height the track itself gives for the standard setting, which also
    // has to stay below 300 pixels.
    EXPECT_EQ(Timeline->TrackPanels(panel)->height(), object->PredefinedTrackHeight(pth_Standard));
    EXPECT_LT(Timeline->TrackPanels(panel)->height(), 300);
    for (const TSubTrackCaption& c : object->SubTrackCaptionLayout())
        EXPECT_FALSE(c.Rect.isEmpty()) << c.FullText.toStdString();
}

} // namespace marlith::test
