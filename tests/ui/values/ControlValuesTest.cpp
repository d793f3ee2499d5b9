// The rules of the controls without pixels: numeric entry field, faders,
// level meters and the colour values.

#include "core/Globale_Definitionen_Designtime.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "ui/AudioSamplePeakData.h"
#include "ui/DialogTransparency.h"
#include "ui/OfficeColorValues.h"
#include "ui/SchiebeRegler_Values.h"
#include "ui/ZRL_Components_Values.h"

#include <gtest/gtest.h>
#include <vector>

using namespace marlith;

// ---- Numeric entry field ------------------------------------------------------------

TEST(MouseUpDownEditRules, StepsPixelFromFontAndLimits) {
    EXPECT_EQ(MouseUpDownEditStepsPixelForFont(8), 7);
    EXPECT_EQ(MouseUpDownEditStepsPixelForFont(10), 9);
    EXPECT_EQ(MouseUpDownEditStepsPixelForFont(2), 2);
    EXPECT_EQ(MouseUpDownEditStepsPixelForFont(-1), 2); // a font sized in pixels only
    const struct { int In, Stored; } limits[] = {{0, 1}, {-5, 1}, {1, 1}, {50, 50}, {100, 100}, {250, 100}};
    for (const auto& c : limits)
        EXPECT_EQ(LimitMouseUpDownEditStepsPixel(c.In), c.Stored) << c.In;
}

TEST(MouseUpDownEditRules, AcceptedCharacters) {
    for (QChar c : QStringLiteral("0123456789$+-.:ABCDEFabcdef\b"))
        EXPECT_TRUE(IsMouseUpDownEditChar(c)) << int(c.unicode());
    for (QChar c : QStringLiteral(", gGzZ\x1b\x03\x16\x18\r\t/"))
        EXPECT_FALSE(IsMouseUpDownEditChar(c)) << int(c.unicode());
}

TEST(MouseUpDownEditRules, SignCharacters) {
    const struct {
        const char* Text;
        int Caret;
        char Sign;
        bool Changed;
        const char* Expected;
        int ExpectedCaret;
    } cases[] = {
        {"12.5", 2, '-', true, "-12.5", 3}, {"-12.5", 3, '+', true, "12.5", 2},
        {"12.5", 2, '+', false, "12.5", 2}, {"-12.5", 3, '-', false, "-12.5", 3},
        {"", 0, '-', false, "", 0},         {"", 0, '+', false, "", 0},
        {"-1", 0, '+', true, "1", 0},
    };
    for (const auto& c : cases) {
        QString text = QString::fromLatin1(c.Text);
        int caret = c.Caret;
        EXPECT_EQ(ApplyMouseUpDownEditSign(text, caret, QLatin1Char(c.Sign)), c.Changed) << c.Text << c.Sign;
        EXPECT_EQ(text, QString::fromLatin1(c.Expected)) << c.Text << c.Sign;
        EXPECT_EQ(caret, c.ExpectedCaret) << c.Text << c.Sign;
    }
}

TEST(MouseUpDownEditRules, ChangeReportSkipsWaysOfWritingZero) {
    const struct {
        bool Flag;
        const char* Old;
        const char* New;
        bool Reported;
    } cases[] = {
        {true, "0.00", "-0.00", false}, {true, "0.05", "0.04", true},
        {true, "0.01", "0.00", true},   {true, "00:00:00", "-00:00:00", false},
        {true, "0,0", "-0,0", false},   {true, "abc", "", true},
        {false, "1", "2", false},       {true, "-0.0", "-1.0", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            MouseUpDownEditReportsChange(c.Flag, QString::fromLatin1(c.Old), QString::fromLatin1(c.New)),
            c.Reported)
            << c.Old << " -> " << c.New;
}

TEST(MouseUpDownEditRules, DragDeadZonesAndSelection) {
    // An 8-point field: 7 pixels of dead zone, before and after the first step.
    using M = TMouseUpDownDrag::TMove;
    struct TMoveCase {
        int X, Y;
        bool Selection;
        M Expected;
    };
    const struct {
        const char* Name;
        std::vector<TMoveCase> Moves;
        bool StepsOnRelease;
    } cases[] = {
        {"within the dead zone", {{10, 17, false, M::mvSelect}, {10, 3, false, M::mvSelect}}, false},
        {"beyond it up then down",
         {{10, 2, false, M::mvStepUp}, {10, 2, false, M::mvStepUp}, {10, 18, false, M::mvStepDown}},
         true},
        {"after the first step the same dead zone",
         {{10, 18, false, M::mvStepDown}, {10, 17, false, M::mvSelect}, {10, 10, false, M::mvSelect}},
         true},
        {"a selection stops stepping",
         {{30, 11, true, M::mvSelect}, {30, 40, false, M::mvSelect}, {30, -40, false, M::mvSelect}},
         false},
    };
    for (const auto& c : cases) {
        TMouseUpDownDrag drag(7);
        drag.Press(10, 10);
        for (const TMoveCase& m : c.Moves)
            EXPECT_EQ(drag.Move(m.X, m.Y, m.Selection), m.Expected) << c.Name << " y " << m.Y;
        EXPECT_EQ(drag.Release(), c.StepsOnRelease) << c.Name;
        EXPECT_FALSE(drag.MausDown());
    }
    // The press x follows sideways moves only until the first step.
    TMouseUpDownDrag drag(7);
    drag.Press(10, 10);
    drag.Move(14, 11, false);
    EXPECT_EQ(drag.MausX(), 14);
    drag.Move(20, 30, false);
    drag.Move(40, 30, false);
    EXPECT_EQ(drag.MausX(), 14);
    // StepsPixel changes the dead zone after the first step only.
    drag.SetStepsPixel(250);
    EXPECT_EQ(drag.StepsPixel(), 100);
    EXPECT_EQ(drag.StepsPixel_Auto(), 7);
}

// ---- Faders --------------------------------------------------------------------------------------

TEST(SchiebeReglerRange, LimitsMinimumAndMaximum) {
    const struct {
        const char* Name;
        int Min, Max, Value;
        bool SetMax;
        int New;
        int ExpMin, ExpMax, ExpClamped;
    } cases[] = {
        {"maximum below the minimum", 10, 20, 15, true, 5, 4, 5, 5},
        {"minimum above the maximum", 0, 100, 50, false, 150, 150, 151, 150},
        {"plain maximum", 0, 100, 80, true, 60, 0, 60, 60},
        {"plain minimum", 0, 100, 10, false, 20, 20, 100, 20},
        {"equal maximum pushes the minimum", 10, 20, 12, true, 10, 9, 10, 10},
    };
    for (const auto& c : cases) {
        TSchiebeReglerRange r;
        r.SetMaxValue(c.Max);
        r.SetMinValue(c.Min);
        r.SetMaxValue(c.Max);
        r.SetValue(c.Value);
        EXPECT_TRUE(c.SetMax ? r.SetMaxValue(c.New) : r.SetMinValue(c.New)) << c.Name;
        EXPECT_EQ(r.MinValue(), c.ExpMin) << c.Name;
        EXPECT_EQ(r.MaxValue(), c.ExpMax) << c.Name;
        EXPECT_EQ(r.Clamped(r.Value()), c.ExpClamped) << c.Name;
    }
    TSchiebeReglerRange r;
    EXPECT_EQ(r.Value(), -1); // the first assignment always counts
    EXPECT_TRUE(r.SetValue(0));
    EXPECT_FALSE(r.SetValue(0));
    EXPECT_FALSE(r.SetMinValue(0));
    EXPECT_TRUE(r.SetValue(100));
    EXPECT_FALSE(r.SetValue(150)); // already at the end: no change to report
    EXPECT_EQ(r.Value(), 100);
}

TEST(SchiebeReglerRange, AbsoluteAndRelativeMouseValues) {
    const struct {
        int Min, Max;
        double Fraction;
        int Value;
    } absolute[] = {{0, 100, 0.6, 60},    {0, 3, 0.5, 2},     {0, 1, 0.5, 0},   {0, 5, 0.5, 2},
                    {-50, 50, 0.25, -25}, {0, 100, 1.2, 120}, {10, 20, 0.0, 10}};
    for (const auto& c : absolute) {
        TSchiebeReglerRange r;
        r.SetMinValue(c.Min);
        r.SetMaxValue(c.Max);
        EXPECT_EQ(r.ValueAtFraction(c.Fraction), c.Value) << c.Min << ".." << c.Max << " at " << c.Fraction;
    }
    const struct {
        int Travel, Steps;
    } relative[] = {{0, 0}, {2, 0}, {-2, 0}, {3, 1}, {5, 1}, {6, 2}, {-3, -1}, {-5, -1}, {-6, -2}};
    for (const auto& c : relative)
        EXPECT_EQ(SchiebeReglerRelativeSteps(c.Travel), c.Steps) << c.Travel;
    EXPECT_EQ(SchiebeReglerPixel(0.5, 101), 50); // halves to even
    EXPECT_EQ(SchiebeReglerPixel(0.5, 103), 52);
}

TEST(SchiebeReglerRange, HintTexts) {
    const struct {
        int Value, Unity;
        const char* Hint;
    } volume[] = {
        {100, 100, "Volume: 0.00 dB"},   {200, 100, "Volume: 6.02 dB"},
        {50, 100, "Volume: -6.02 dB"},   {0, 100, "Volume: -inf. dB"},
        {1024, 1024, "Volume: 0.00 dB"}, {100, 0, "Volume: 0.00 dB"}}; // no 100 % point: counts as 100
    for (const auto& c : volume)
        EXPECT_EQ(VolumeReglerHint(QStringLiteral("Volume"), c.Value, c.Unity), QString::fromLatin1(c.Hint));
    EXPECT_EQ(BrightnessReglerHint(QStringLiteral("Brightness:"), 40), QStringLiteral("Brightness: 40%"));
}

// ---- Level meters -------------------------------------------------------------------------------

namespace {
TSample64 PeakOf(std::initializer_list<double> Values) {
    TSample64 s;
    int i = 0;
    for (double v : Values)
        s.F[size_t(i++)] = v;
    return s;
}
} // namespace

TEST(AudioSamplePeakMeter, BarFallsBackOverTheIndolence) {
    const struct {
        int Indolence;
        int FeedsUntilEmpty;
    } cases[] = {{1000, 20}, {500, 10}, {10, 1}}; // 10 is stored as 50: empty after one 50 ms feed
    for (const auto& c : cases) {
        TAudioSamplePeakMeter m;
        m.SetIndolence(c.Indolence);
        int64_t t = 10000;
        m.Ausschlag(PeakOf({1.0, 0.5}), 2, 0, t);
        EXPECT_DOUBLE_EQ(m.FPeakSample[0], 1.0);
        int feeds = 0;
        while (m.FPeakSample[0] > 1e-9 && feeds < 100) {
            t += 50;
            m.Ausschlag(PeakOf({0, 0}), 2, 0, t);
            ++feeds;
        }
        EXPECT_EQ(feeds, c.FeedsUntilEmpty) << c.Indolence;
        EXPECT_GE(m.FPeakSample[1], 0.0);
    }
}

TEST(AudioSamplePeakMeter, PeakHoldThenSinks) {
    TAudioSamplePeakMeter m;
    int64_t t = 5000;
    m.Ausschlag(PeakOf({0.8}), 1, 123, t);
    EXPECT_DOUBLE_EQ(m.FPeakSampleMax[0], 0.8);
    EXPECT_EQ(m.FAlterMax[0], t + 1000);
    // Held for 1000 ms (the bar falls far below meanwhile) ...
    for (int i = 0; i < 20; ++i) {
        t += 50;
        m.Ausschlag(PeakOf({0}), 1, 0, t);
        EXPECT_DOUBLE_EQ(m.FPeakSampleMax[0], 0.8) << t;
    }
    // ... then it sinks by 0.005 per feed.
    const struct {
        int64_t Step;
        double Held;
    } sinking[] = {{50, 0.795}, {50, 0.790}, {1, 0.785}};
    for (const auto& s : sinking) {
        t += s.Step;
        const auto r = m.Ausschlag(PeakOf({0}), 1, 0, t);
        EXPECT_NEAR(m.FPeakSampleMax[0], s.Held, 1e-12);
        EXPECT_TRUE(r.HintChanged);
    }
    // The all-time maximum and its position stay.
    EXPECT_DOUBLE_EQ(m.FPeakSampleMaxAlltime[0], 0.8);
    EXPECT_EQ(m.FPositionMaxAlltime[0], 123);
    m.Reset();
    EXPECT_EQ(m.FPeakSampleMaxAlltime[0], 0.0);
    EXPECT_EQ(m.FPeakSampleMax[0], 0.0);
}

TEST(AudioSamplePeakMeter, RangeGrowsAndInvalidationOnlyOnChange) {
    TAudioSamplePeakMeter m;
    m.Ausschlag(PeakOf({1.2, 1.0}), 2, 0, 1000);
    m.ComputePixels(200, 20);
    EXPECT_DOUBLE_EQ(m.FBereich, 1.2);
    EXPECT_EQ(m.FPixel[0], 200);
    EXPECT_EQ(m.FPixel[1], 166); // full scale no longer reaches the edge
    m.Reset();
    EXPECT_DOUBLE_EQ(m.FBereich, 1.0);

    TAudioSamplePeakMeter still;
    still.Ausschlag(PeakOf({0.0}), 1, 0, 1000);
    EXPECT_FALSE(still.Ausschlag(PeakOf({0.0}), 1, 0, 1050).Invalidate); // nothing moved
    EXPECT_TRUE(still.Ausschlag(PeakOf({0.3}), 1, 0, 1100).Invalidate);

    // Vertical lengths count from the bottom; more than 21 channels are cut.
    TAudioSamplePeakMeter v;
    v.FHorizontal = false;
    v.Ausschlag(PeakOf({0.25}), 40, 0, 1000);
    EXPECT_EQ(v.FChannels, PeakMeterChannels_MAX);
    v.ComputePixels(10, 100);
    EXPECT_EQ(v.FPixel[0], 75);
}

TEST(AudioSamplePeakMeter, IndolenceLimitsColoursAndHint) {
    TAudioSamplePeakMeter m;
    const struct { int In, Stored; } limits[] = {{10, 50}, {50, 50}, {1000, 1000}, {20000, 10000}};
    for (const auto& c : limits) {
        m.SetIndolence(c.In);
        EXPECT_EQ(m.Indolence(), c.Stored);
    }
    const struct {
        double Level;
        uint32_t Color;
    } colours[] = {{1.01, m.FColorMaxArea},   {0.96, m.FColorHighArea}, {0.95, m.FColorNormalArea},
                   {0.5, m.FColorNormalArea}, {0.05, m.FColorLowArea},  {0.0, m.FColorLowArea}};
    for (const auto& c : colours)
        EXPECT_EQ(m.ColorOfLevel(c.Level), c.Color) << c.Level;

    m.Ausschlag(PeakOf({0.5, 0.25}), 2, 12345, 1000);
    EXPECT_EQ(m.HintText([](int64_t p) { return QStringLiteral("<%1>").arg(p); }),
              QStringLiteral("2 channels (Doubleclick: Reset)\r\n1: 0.500  Max: 0.5000000 @<12345>"
                             "\r\n2: 0.250  Max: 0.2500000 @<12345>"));
}

// ---- Colour values ---------------------------------------------------------------------------

TEST(OfficeColorValues, HSLScaleAndBack) {
    const struct {
        TPickerColor Color;
        int H, S, L;
    } cases[] = {{RGBColor(255, 255, 255), 0, 0, 240}, {RGBColor(0, 0, 0), 0, 0, 0},
                 {RGBColor(255, 0, 0), 0, 240, 120},   {RGBColor(0, 255, 0), 80, 240, 120},
                 {RGBColor(0, 0, 255), 160, 240, 120}, {RGBColor(128, 128, 128), 0, 0, 120}};
    for (const auto& c : cases) {
        int h = -1, s = -1, l = -1;
        RGBToHSLRange(c.Color, h, s, l);
        EXPECT_EQ(h, c.H) << std::hex << c.Color;
        EXPECT_EQ(s, c.S) << std::hex << c.Color;
        EXPECT_EQ(l, c.L) << std::hex << c.Color;
        const TPickerColor back = HSLRangeToRGB(h, s, l);
        EXPECT_NEAR(ColorRed(back), ColorRed(c.Color), 1);
        EXPECT_NEAR(ColorGreen(back), ColorGreen(c.Color), 1);
        EXPECT_NEAR(ColorBlue(back), ColorBlue(c.Color), 1);
    }
    // A luminance of 240 is white whatever the hue and saturation.
    EXPECT_EQ(HSLRangeToRGB(100, 200, 240), RGBColor(255, 255, 255));
    EXPECT_EQ(HSLRangeToRGB(500, -3, 999), RGBColor(255, 255, 255)); // limited to the ranges
}

TEST(OfficeColorValues, HintAndChannelTexts) {
    EXPECT_EQ(OfficeColorHint(0), QStringLiteral("RGB(0, 0, 0)\rHex: 000000"));
    EXPECT_EQ(OfficeColorHint(RGBColor(255, 128, 10)), QStringLiteral("RGB(255, 128, 10)\rHex: FF800A"));
    EXPECT_EQ(ColorFromChannelTexts(QStringLiteral("1"), QStringLiteral("0.5"), QStringLiteral("x")),
              RGBColor(255, 128, 0));
    EXPECT_EQ(ColorFromChannelTexts(QStringLiteral("2"), QStringLiteral("-1"), QStringLiteral("0,5")),
              RGBColor(255, 0, 0)); // limited; "," is no separator here
    EXPECT_EQ(ChannelTextOf(128), QStringLiteral("0.502"));
    EXPECT_EQ(ChannelTextOf(255), QStringLiteral("1.000"));
    EXPECT_EQ(ChannelTextOf(0), QStringLiteral("0.000"));
}

TEST(DialogTransparency, KeptHereWhileNoMediaManagerExists) {
    ASSERT_EQ(GlobalMediaManager(), nullptr);
    EXPECT_EQ(Transparency_Dialogs(), 255);
    SetTransparency_Dialogs(200);
    EXPECT_EQ(Transparency_Dialogs(), 200);
    SetTransparency_Dialogs(255);
}
