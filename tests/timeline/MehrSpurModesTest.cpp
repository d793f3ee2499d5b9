// The mode tables and the arithmetic of the timeline's idle pass.

#include "timeline/MehrSpur_Modes.h"

#include <gtest/gtest.h>

namespace marlith {

TEST(MehrSpurModes, EditModeTable) {
    struct Row {
        TSBMModus Mode;
        const char* Descr;
        int32_t Cursor, SpurTyp;
        bool Clear;
    };
    for (const Row& r : {Row{SBM_Locked, " Mode: Playback only (Locked) ", 107, 0, false},
                         Row{SBM_PasteClipboard, " Edit: Paste clipboard data ", 105, 0, true},
                         Row{SBM_InsertDVEXFadeCommands, " D-VEX: Insert fade commands ", 144, 2, false},
                         Row{SBM_InsertDMXCommands_Single, " DMX512: Insert fade commands ", 156, 5, true}}) {
        const TSBMDescription& d = SBMDescription(r.Mode);
        EXPECT_STREQ(d.Descr, r.Descr);
        EXPECT_EQ(d.Cursor, r.Cursor);
        EXPECT_EQ(d.SpurTyp, r.SpurTyp);
        EXPECT_EQ(d.ClearActualCommandOnActivate, r.Clear);
    }
    for (int i = 0; i < SBMModusCount; ++i) {
        const QString d = QString::fromLatin1(SBMDescription(TSBMModus(i)).Descr);
        EXPECT_TRUE(d.startsWith(QLatin1Char(' ')) && d.endsWith(QLatin1Char(' ')) && d.size() > 2) << i;
    }
    EXPECT_EQ(MehrSpurmodusCaption(msmMoveCommand), QStringLiteral("Move command(s)"));
    EXPECT_EQ(MehrSpurmodusCaption(msmQuovantaObjectLoadObject_Move_StreamingMedia_Volume),
              QStringLiteral("LoadObject command: Adjust streamingMEDIA Volume"));
}

TEST(MehrSpurModes, SmoothScrollCarriesThePixelFraction) {
    // 1000 positions over 100 pixels: 4 positions are 0.4 pixel.
    TSmoothScrollState s;
    int32_t c = 0;
    EXPECT_EQ(SmoothScrollStep(s, true, 0, 1000, 100, c), TScrollStepResult::Reset);
    EXPECT_EQ(SmoothScrollStep(s, true, 4, 1000, 100, c), TScrollStepResult::Nothing);
    EXPECT_EQ(SmoothScrollStep(s, true, 8, 1000, 100, c), TScrollStepResult::Nothing);
    EXPECT_EQ(SmoothScrollStep(s, true, 12, 1000, 100, c), TScrollStepResult::Shift);
    EXPECT_EQ(c, 1);
    EXPECT_NEAR(s.ScrollPixelsExactError, 0.2, 1e-9);
    EXPECT_EQ(s.LastScroll_Position, 12);
    // Backwards by 1.4 pixels: one pixel right, the rest carried.
    EXPECT_EQ(SmoothScrollStep(s, true, -2, 1000, 100, c), TScrollStepResult::Shift);
    EXPECT_EQ(c, -1);
    EXPECT_NEAR(s.ScrollPixelsExactError, -0.2, 1e-9);
    // A whole window or more, and a zoom, repaint everything and drop the rest.
    EXPECT_EQ(SmoothScrollStep(s, true, 2000, 1000, 100, c), TScrollStepResult::Reset);
    EXPECT_EQ(s.ScrollPixelsExactError, 0);
    SmoothScrollStep(s, true, 2006, 1000, 100, c);
    EXPECT_EQ(SmoothScrollStep(s, true, 2100, 900, 100, c), TScrollStepResult::Reset);
    EXPECT_EQ(s.ScrollPixelsExactError, 0);
    EXPECT_EQ(s.LastScroll_Position, 2100);
    // Hidden: nothing shifts and nothing is carried.
    EXPECT_EQ(SmoothScrollStep(s, false, 2500, 900, 100, c), TScrollStepResult::Nothing);
    EXPECT_EQ(s.LastScroll_Position, 2500);
}

TEST(MehrSpurModes, SpeedScrollDirection) {
    struct Case {
        int32_t X, Y, ExpectX, ExpectY;
    };
    for (const Case& c :
         {Case{30, 5, 30, 0}, Case{5, 30, 0, 30}, Case{15, 15, 15, 15}, Case{-30, -9, -30, 0}}) {
        int32_t x = c.X, y = c.Y;
        FilterSpeedScrollDirection(x, y);
        EXPECT_EQ(x, c.ExpectX) << c.X << "," << c.Y;
        EXPECT_EQ(y, c.ExpectY) << c.X << "," << c.Y;
    }
}

TEST(MehrSpurModes, FitHeightsRoundRobin) {
    struct Case {
        std::vector<int32_t> Heights;
        int32_t Panel;
        std::vector<int32_t> Expected;
        bool Changed;
    };
    const Case cases[] = {
        // Ten more pixels over four tracks: two each, then one to the next two.
        {{50, 50, 50, 50}, 210, {52, 53, 53, 52}, true},
        // Every track at the minimum: stops after a round without a change.
        {{18, 18, 18, 18}, 62, {18, 18, 18, 18}, false},
        {{40, 60}, 80, {30, 50}, true},
        {{30, 30}, 60, {30, 30}, false},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> h = c.Heights;
        int32_t next = 0;
        EXPECT_EQ(FitHeights(h, c.Panel, next), c.Changed);
        EXPECT_EQ(h, c.Expected) << c.Panel;
    }
    // The round-robin index persists: a second fit starts where the first ended.
    std::vector<int32_t> h{50, 50, 50};
    int32_t next = 0;
    FitHeights(h, 151, next);
    FitHeights(h, 152, next);
    EXPECT_EQ(h, (std::vector<int32_t>{50, 51, 51}));
}

} // namespace marlith
