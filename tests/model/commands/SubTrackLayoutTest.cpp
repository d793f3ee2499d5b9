/*
 * Checks how a fake track's settings turn a list of command classes into rows: captions, groups,
 * pixel positions, heights and channels. A test builds the track from an order list, changes
 * settings and reads the resulting layout back, either through the settings or through the track's
 * height and its counter of height changes. The last test covers the numbering that ties a command
 * class to its row. The settings belong to the track, so the tests take them by reference.
 */
#include "model/SubTrackFakes.h"

#include <gtest/gtest.h>

namespace marlith::test {

namespace layouttest {

// Id gives each instantiation a static Info of its own, and with it a class pointer of its own.
// Without it, the five functions would share one Info that keeps the name of whichever was called
// first.
template <int Id> TCommandClass NamedClass(const char* Name) {
    static const TCommandClassInfo Info =
        TCommandClassInfo::Derive<TCustomSubTrackCommand>("TNamed", TCustomSubTrackCommand::Class(),
                                                          [Name](TCommandClassFacts& F) { F.CommandName = Name; });
    return &Info;
}

TCommandClass Ax() { return NamedClass<1>("A:x"); }
TCommandClass Ay() { return NamedClass<2>("A:y"); }
TCommandClass Bz() { return NamedClass<3>("B:z"); }
// The lower-case prefix shows that group names are compared without regard to case: behind A:y
// this row joins group A with the caption " -w".
TCommandClass aw() { return NamedClass<4>("a:w"); }
TCommandClass Plain() { return NamedClass<5>("Plain"); }

} // namespace layouttest

using namespace layouttest;

TEST(SubTrackLayout, GroupsAndCaptionsFollowTheClassNames) {
    struct Case {
        std::vector<TCommandClass> Order;
        QStringList Captions;
        QStringList Groups;
        std::vector<int32_t> FirstSubtracks;
    };
    // The text before the colon names the group, and a row that follows one of the same group
    // shows only the rest. Groups are formed from neighbours alone, so A:y behind B:z opens a
    // second group A. A name without a colon and a null class take a row but no group, which is
    // why A starts at row 2 in the last case.
    const Case cases[] = {
        {{Ax(), Ay(), Bz()}, {"A:x", " -y", "B:z"}, {"A", "B"}, {0, 2}},
        {{Ax(), Ay(), aw(), Bz()}, {"A:x", " -y", " -w", "B:z"}, {"A", "B"}, {0, 3}},
        {{Ax(), Bz(), Ay()}, {"A:x", "B:z", "A:y"}, {"A", "B", "A"}, {0, 1, 2}},
        {{Plain(), nullptr, Ax()}, {"Plain", "", "A:x"}, {"A"}, {2}},
    };
    for (const Case& c : cases) {
        TFakeSubTrack track(c.Order);
        const TSubTrackSettings& s = track.Settings;
        QStringList captions;
        for (int32_t i = 0; i < s.GetSubTracks_Total(); ++i)
            captions << s.GetSubTrackCaption(i);
        EXPECT_EQ(captions, c.Captions);
        // Has to be fatal, because the loop below uses g as an index into the expected lists.
        ASSERT_EQ(s.GetSubTrackGroupCount(), c.Groups.size());
        for (int32_t g = 0; g < s.GetSubTrackGroupCount(); ++g) {
            EXPECT_EQ(s.GetSubtrackGroup(g).GroupName, c.Groups[g]);
            EXPECT_EQ(s.GetSubtrackGroup(g).FirstSubtrackNr, c.FirstSubtracks[size_t(g)]);
        }
    }
}

TEST(SubTrackLayout, PermanentlyVisibleRowsStayAndGroupsShowTogether) {
    TFakeSubTrack track({Ax(), Ay(), Bz()});
    TSubTrackSettings& s = track.Settings;
    s.SetSubTrackPermanentlyVisible(2, true);
    s.HideAllSubTracks(true);
    EXPECT_FALSE(s.GetSubTrackVisible(0));
    EXPECT_TRUE(s.GetSubTrackVisible(2));
    // Showing group 0 brings back both of its rows, 0 and 1, with one call.
    s.SetSubTrackGroupVisibleI(0, true);
    EXPECT_TRUE(s.GetSubTrackVisible(0));
    EXPECT_TRUE(s.GetSubTrackVisible(1));
    // A hidden row takes no pixels: it has the next row's top.
    s.SetSubTrackVisible(1, false);
    EXPECT_EQ(s.GetSubTrackY(1), s.GetSubTrackY(2));
    EXPECT_EQ(s.GetSubTrackHeight(1), 0);
}

TEST(SubTrackLayout, RelativeHeightsStayWithinTheLimits) {
    struct Case {
        int32_t Total;
        float Factor;
        int32_t Expected;
    };
    // The unit comes from fitting into Total; the row is then laid out at
    // Factor times the unit and the track follows.
    for (const Case c : {Case{30, 0.1f, 5}, Case{6000, 1.0f, 5000}, Case{1, 1.0f, 5}, Case{40, 0.5f, 20}}) {
        TFakeSubTrack track({Ax()});
        TSubTrackSettings& s = track.Settings;
        s.SetHeight_Total(c.Total);
        // The total is set first, so the unit is fitted while the row still has its initial
        // factor. Then 40 * 0.5 gives 20, 30 * 0.1 gives 3 and is raised to 5, and 6000 comes down
        // to 5000.
        s.SetSubTrackHeightFactor(0, c.Factor);
        s.Adjust_SubtrackYandTotalHeight_to_SubtrackHeight();
        EXPECT_EQ(s.GetHeight_Total(), c.Expected) << c.Total << " " << c.Factor;
        EXPECT_EQ(track.ClientHeight(), c.Expected);
    }
}

TEST(SubTrackLayout, FittingIntoATinyTrackUsesTwoPixels) {
    TFakeSubTrack track({Ax(), Ay()});
    track.Settings.SetHeight_Total(1);
    // Available 2 over two rows gives a unit of 1, raised to the minimum.
    EXPECT_FLOAT_EQ(track.Settings.Height_SubTrack(), 5.0f);
}

TEST(SubTrackLayout, RowsAtAPixelAreFoundWithStrictBounds) {
    TFakeSubTrack track({Ax(), Ay()}, 100);
    TSubTrackSettings& s = track.Settings;
    s.SetHeight_Total(100);
    ASSERT_EQ(s.GetSubTrackY(1), 50);
    struct Case {
        int32_t Y;
        int32_t Expected;
    };
    // The rows span 0 to 50 and 50 to 100, and a pixel on a boundary belongs to neither. -7 is the
    // caller's own fallback, chosen so that it cannot be mistaken for a row.
    for (const Case c : {Case{0, -7}, Case{1, 0}, Case{49, 0}, Case{50, -7}, Case{51, 1}, Case{99, 1}, Case{100, -7}})
        EXPECT_EQ(s.CalcSubtrackNrAtY(c.Y, -7), c.Expected) << c.Y;
    // Inside row 1 the pixels from 51 on are shared by two channels of 24 each: 60 falls into
    // channel 0 and 80 into channel 1. Pixel 20 lies in row 0, so the fallback comes back.
    s.SetSubTrackChannelCount(1, 2);
    EXPECT_EQ(s.CalcChannelNrForSubtrackNrAtY(60, 1, -1), 0);
    EXPECT_EQ(s.CalcChannelNrForSubtrackNrAtY(80, 1, -1), 1);
    EXPECT_EQ(s.CalcChannelNrForSubtrackNrAtY(20, 1, -1), -1);
    const TSubTrackRow row = s.CalcSubtrackRow(1, 1);
    EXPECT_EQ(row.Top, 51 + 24);
    EXPECT_EQ(row.Bottom, 51 + 24 + 24);
}

TEST(SubTrackLayout, AnEmptyLayoutAnswersNeutrally) {
    TFakeSubTrack track({});
    // Searches answer with the fallback passed in; the plain getters answer -1 for a row that does
    // not exist.
    EXPECT_EQ(track.Settings.CalcSubtrackNrAtY(10, -3), -3);
    EXPECT_EQ(track.Settings.GetSubTrackBottom(0), -1);
    EXPECT_EQ(track.Settings.GetSubTrackChannelCount(0), -1);
}

TEST(SubTrackLayout, NestedBatchesLayOutOnce) {
    TFakeSubTrack track({Ax(), Ay(), Bz()});
    TSubTrackSettings& s = track.Settings;
    s.BeginUpdate();
    s.BeginUpdate();
    s.SetSubTrackVisible(0, false);
    s.SetSubTrackVisible(1, false);
    // The inner end only lowers the nesting count. The layout waits for the outermost end, so two
    // visibility changes cost one height change of the track.
    s.EndUpdate(true);
    EXPECT_EQ(track.HeightSets, 0);
    s.EndUpdate(true);
    EXPECT_EQ(track.HeightSets, 1);
    EXPECT_EQ(s.Update_Count(), 0);
}

TEST(SubTrackLayout, FixedAndRelativeHeightsAreSeparateAndHiddenRowsIgnoreHeights) {
    TFakeSubTrack track({Ax(), Ay()}, 100);
    TSubTrackSettings& s = track.Settings;
    s.SetSubTrackFixedHeight(0, true);
    s.SetSubTrackHeight(0, 20);
    s.SetHeight_Total(100);
    EXPECT_EQ(s.UsedFixedHeight(), 20);
    // Row 0 takes its fixed 20 pixels first, and row 1 starts right below them.
    EXPECT_EQ(s.GetSubTrackY(1), 20);
    // Back to relative: the factor is still the factor, not the pixel count.
    s.SetSubTrackFixedHeight(0, false);
    EXPECT_FLOAT_EQ(s.GetSubTrackHeightFactor(0), 1.0f);
    s.SetSubTrackVisible(1, false);
    // A height given to a hidden row is dropped, so the row comes back with its factor of 1 and
    // not with one derived from 30 pixels.
    s.SetSubTrackHeight(1, 30);
    s.SetSubTrackVisible(1, true);
    EXPECT_FLOAT_EQ(s.GetSubTrackHeightFactor(1), 1.0f);
}

TEST(SubTrackCommands, ClassesAreNumberedByTheirPlaceInTheOrderList) {
    std::vector<TCommandClass> registered;
    // The null entry keeps its place in the numbering, so the class behind it gets 2, but it is
    // not added to the registered classes.
    RegisterSubTrackCommandClasses({TFakeSetValue1::Class(), nullptr, TFakeSetValue3::Class()}, &registered);
    EXPECT_EQ(TCustomSubTrackCommand::SubTrackNrOf(TFakeSetValue1::Class()), 0);
    EXPECT_EQ(TCustomSubTrackCommand::SubTrackNrOf(TFakeSetValue3::Class()), 2);
    EXPECT_EQ(registered.size(), 2u);
    // The base class has no cell and keeps no number.
    EXPECT_EQ(TCustomSubTrackCommand::CalcSubTrackNr(TCustomSubTrackCommand::Class(), 4), -1);
}

} // namespace marlith::test
