#include "interactivity/InteractivityTestSupport.h"

#include "core/CoreLogCapture.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace marlith {

namespace {

constexpr int64_t IaMS = 10000; // live-clock units per millisecond
constexpr int64_t IaT = 1000 * IaMS;

struct TIaInput {
    int64_t Start = IaT;
    int64_t Offset = 0;
    std::vector<float> Values{1.0f};
    std::vector<bool> InUse{true};
    TZRL_InteractivityValueCalcType Type = ivctAbs;
    float Multiplier = 0.0f;
    int64_t FadeIn = 100 * IaMS;
    int64_t Exists = 100 * IaMS;
    int64_t FadeOut = 100 * IaMS;
    bool Override = false;
};

void IaFeed(TZRL_InteractivityValueClass& V, const TIaInput& I) {
    V.UpdateInput(I.Start, I.Offset, I.Values, I.InUse, I.Type, I.Multiplier, I.FadeIn, I.Exists, I.FadeOut,
                  I.Override);
}

// Opens every limit wide so that nothing is clamped.
void IaOpenLimits(TZRL_InteractivityValueClass& V) {
    for (int32_t j = 0; j < V.Num_Limits(); ++j) {
        V.SetAValue(4 + 2 * j, -100.0f);
        V.SetAValue(5 + 2 * j, 100.0f);
    }
}

// The destination values after one calculation at Now on the given base.
std::vector<float> IaCalc(TZRL_InteractivityValueClass& V, std::vector<float> Base, int64_t Now) {
    V.Calculate(Base.data(), static_cast<int32_t>(Base.size()), &Now, true);
    return Base;
}

} // namespace

class InteractivityValues : public ::testing::Test {
protected:
    test::TInteractivityTestClock Clock;
};

TEST_F(InteractivityValues, CurvesMatchHandComputedValues) {
    // Base 0.5, target 1; fade-in, exists and fade-out 100 ms each from T.
    struct Row {
        TZRL_InteractivityValueCalculationType Curve;
        bool FadeOut;
        double S;
        float Expected;
    };
    const Row rows[] = {
        {ivcalcType_Hermite, false, 0.0, 0.5f},   {ivcalcType_Hermite, false, 0.25, 0.578125f},
        {ivcalcType_Hermite, false, 0.5, 0.75f},  {ivcalcType_Hermite, false, 1.0, 1.0f},
        {ivcalcType_Linear, false, 0.0, 0.5f},    {ivcalcType_Linear, false, 0.25, 0.625f},
        {ivcalcType_Linear, false, 0.5, 0.75f},   {ivcalcType_Linear, false, 1.0, 1.0f},
        {ivcalcType_Hermite, true, 0.25, 0.921875f}, {ivcalcType_Hermite, true, 0.5, 0.75f},
        {ivcalcType_Hermite, true, 1.0, 0.5f},    {ivcalcType_Linear, true, 0.25, 0.875f},
        {ivcalcType_Linear, true, 1.0, 0.5f},
    };
    for (const Row& r : rows) {
        TZRL_InteractivityValueClass v(1, 1, ivct_Object_A);
        IaOpenLimits(v);
        v.SetCalculationType(r.Curve);
        IaFeed(v, {});
        const int64_t phaseStart = r.FadeOut ? IaT + 200 * IaMS : IaT;
        const int64_t now = phaseStart + static_cast<int64_t>(r.S * 100 * IaMS);
        EXPECT_NEAR(IaCalc(v, {0.5f}, now)[0], r.Expected, 1e-6)
            << "curve " << r.Curve << (r.FadeOut ? " fade-out" : " fade-in") << " s=" << r.S;
    }
}

TEST_F(InteractivityValues, CombinationsFadeBackToTheBase) {
    // Each type at the hold phase and after the end, base 2, input 3.
    struct Row {
        TZRL_InteractivityValueCalcType Type;
        float Held;
    };
    for (const Row& r : {Row{ivctAbs, 3.0f}, Row{ivctAdd, 5.0f}, Row{ivctMul, 6.0f}}) {
        TZRL_InteractivityValueClass v(1, 1, ivct_Object_A);
        IaOpenLimits(v);
        TIaInput in;
        in.Values = {3.0f};
        in.Type = r.Type;
        IaFeed(v, in);
        EXPECT_FLOAT_EQ(IaCalc(v, {2.0f}, IaT + 150 * IaMS)[0], r.Held) << r.Type;
        EXPECT_FLOAT_EQ(IaCalc(v, {2.0f}, IaT + 301 * IaMS)[0], 2.0f) << r.Type;
        EXPECT_FALSE(v.Active());
        // Resting objects leave the destination alone.
        EXPECT_FALSE(v.Calculate(std::vector<float>{7.0f}.data(), 1, nullptr, true));
    }
}

TEST_F(InteractivityValues, TheProcessKnowsWhetherAnyObjectHoldsAnInput) {
    // Callers with many objects skip them all while none holds an input: the
    // answer follows every way an object starts and stops holding one.
    ASSERT_FALSE(TZRL_InteractivityValueClass::AnyActive());
    TZRL_InteractivityValueClass a(1, 1, ivct_Object_A), b(1, 2, ivct_Object_A);
    IaOpenLimits(a);
    IaOpenLimits(b);
    IaFeed(a, {});
    IaFeed(b, {});
    EXPECT_TRUE(TZRL_InteractivityValueClass::AnyActive());
    // a's input ends with its fade-out; b still holds its own and is
    // calculated as before.
    EXPECT_FLOAT_EQ(IaCalc(a, {2.0f}, IaT + 301 * IaMS)[0], 2.0f);
    EXPECT_FALSE(a.Active());
    EXPECT_TRUE(TZRL_InteractivityValueClass::AnyActive());
    EXPECT_FLOAT_EQ(IaCalc(b, {0.5f}, IaT + 150 * IaMS)[0], 1.0f);
    // A complete reset (no times, no values) ends b's.
    b.UpdateInput(IaT, 0, {}, {}, ivctAbs, 0.0f, 0, 0, 0, false);
    EXPECT_FALSE(b.Active());
    EXPECT_FALSE(TZRL_InteractivityValueClass::AnyActive());
    // An object that ends while it holds an input does not leave the
    // process thinking one is held; an inactive one does not calculate.
    {
        TZRL_InteractivityValueClass c(1, 3, ivct_Object_A);
        IaFeed(c, {});
        EXPECT_TRUE(TZRL_InteractivityValueClass::AnyActive());
    }
    EXPECT_FALSE(TZRL_InteractivityValueClass::AnyActive());
    float untouched = 7.0f;
    EXPECT_FALSE(a.Calculate(&untouched, 1, nullptr, true));
    EXPECT_EQ(untouched, 7.0f);
    IaFeed(a, {});
    EXPECT_TRUE(TZRL_InteractivityValueClass::AnyActive());
    EXPECT_FLOAT_EQ(IaCalc(a, {0.5f}, IaT + 150 * IaMS)[0], 1.0f);
}

TEST_F(InteractivityValues, AnInactiveObjectTakesAFutureInputAtOnceAndWaitsForItsStart) {
    TZRL_InteractivityValueClass v(1, 1, ivct_Object_A);
    IaOpenLimits(v);
    TIaInput in;
    in.Start = IaT + 500 * IaMS;
    IaFeed(v, in);
    EXPECT_TRUE(v.Active());
    EXPECT_EQ(v.InputQueueCount(), 0);
    EXPECT_FLOAT_EQ(IaCalc(v, {0.25f}, IaT)[0], 0.25f);
    EXPECT_FLOAT_EQ(IaCalc(v, {0.25f}, IaT + 650 * IaMS)[0], 1.0f);
}

TEST_F(InteractivityValues, ASecondInputContinuesFromTheCurrentValueAndRate) {
    TZRL_InteractivityValueClass v(1, 1, ivct_Object_A);
    IaOpenLimits(v);
    IaFeed(v, {});
    IaCalc(v, {0.0f}, IaT + 25 * IaMS);
    const float mid = IaCalc(v, {0.0f}, IaT + 50 * IaMS)[0];
    ASSERT_GT(mid, 0.0f);
    TIaInput second;
    second.Start = IaT + 50 * IaMS;
    second.Values = {2.0f};
    IaFeed(v, second);
    EXPECT_EQ(v.InputQueueCount(), 1); // active: it waits for its time
    // Taken at its time, it starts where the value stands, with its rate.
    EXPECT_FLOAT_EQ(IaCalc(v, {0.0f}, IaT + 50 * IaMS)[0], mid);
    const TZRL_InteractivityValueData d = v.ValuesData()[0];
    EXPECT_FLOAT_EQ(d.FValue_Begin, mid);
    EXPECT_GT(d.FSpeed_Begin, 0.0f);
    EXPECT_FLOAT_EQ(d.FValue_Soll, 2.0f);
    EXPECT_FLOAT_EQ(IaCalc(v, {0.0f}, IaT + 160 * IaMS)[0], 2.0f);
}

TEST_F(InteractivityValues, ClosedLimitsKeepTheBaseReachable) {
    // Limits 0 and 0 (before any settings command wrote them), base 0.5.
    for (auto [input, expected] : {std::pair{2.0f, 0.5f}, std::pair{-1.0f, 0.0f}, std::pair{0.25f, 0.25f}}) {
        TZRL_InteractivityValueClass v(1, 1, ivct_Object_A);
        TIaInput in;
        in.Values = {input};
        IaFeed(v, in);
        EXPECT_FLOAT_EQ(IaCalc(v, {0.5f}, IaT + 150 * IaMS)[0], expected) << input;
    }
}

TEST_F(InteractivityValues, TimesComeFromTheCallOrTheAValues) {
    struct Row {
        int64_t FadeIn, Exists, FadeOut;
        float A0, A1, A2;
        int64_t WantFadeIn, WantExists, WantFadeOut;
    };
    const Row rows[] = {
        // Given times are taken as they are; −1 holds until replaced.
        {5, -1, 7, 0, 0, 0, 5, -1, 7},
        // −2 and below, negative fades: the A-values in whole milliseconds.
        {-1, -2, -1, 0.25f, 1.5f, 0.0104f, 250 * IaMS, 1500 * IaMS, 10 * IaMS},
        // A-values of 0 give 0 for the fade-in, at least 1 ms otherwise.
        {-1, -5, -1, 0, 0, -3, 0, IaMS, IaMS},
    };
    for (const Row& r : rows) {
        TZRL_InteractivityValueClass v(1, 1, ivct_Object_A);
        v.SetAValue(0, r.A0);
        v.SetAValue(1, r.A1);
        v.SetAValue(2, r.A2);
        TIaInput in;
        in.FadeIn = r.FadeIn;
        in.Exists = r.Exists;
        in.FadeOut = r.FadeOut;
        IaFeed(v, in);
        const TZRL_InteractivityValueData d = v.ValuesData()[0];
        EXPECT_EQ(d.Time_FadeIn, r.WantFadeIn);
        EXPECT_EQ(d.Time_Exists, r.WantExists);
        EXPECT_EQ(d.Time_FadeOut, r.WantFadeOut);
    }
}

TEST_F(InteractivityValues, HeldInputsLastUntilReplacedAndLateStartsAreIgnored) {
    TZRL_InteractivityValueClass v(1, 1, ivct_Object_A);
    IaOpenLimits(v);
    TIaInput ignored;
    ignored.Start = 0;
    IaFeed(v, ignored);
    EXPECT_FALSE(v.Active());

    TIaInput held;
    held.Exists = -1;
    IaFeed(v, held);
    EXPECT_FLOAT_EQ(IaCalc(v, {0.0f}, IaT + 3600000 * IaMS)[0], 1.0f);
    EXPECT_TRUE(v.Active());
    // A complete reset returns the value to its base at once.
    v.ResetInput(0);
    EXPECT_FALSE(v.Active());
    EXPECT_FLOAT_EQ(IaCalc(v, {0.0f}, IaT + 3600001 * IaMS)[0], 0.0f);
}

TEST_F(InteractivityValues, UpdatesOfOneTimeAre49UnitsApart) {
    TZRL_InteractivityValueClass v(1, 1, ivct_Object_A);
    IaOpenLimits(v);
    IaFeed(v, {});
    IaFeed(v, {});
    IaCalc(v, {0.0f}, IaT);
    const TZRL_InteractivityValueData d = v.ValuesData()[0];
    EXPECT_EQ(d.FUpdateTime - d.FUpdateTime_Last, InteractivityMinUpdateStep);
    EXPECT_EQ(d.FUpdateTime, IaT + InteractivityMinUpdateStep);
}

// After the live clock went back, an input starts at its own time and
// reaches its value; a time only a little before the last still follows it
// by the step.
TEST_F(InteractivityValues, AfterTheClockWentBackAnInputStartsAtItsOwnTime) {
    struct Row {
        const char* What;
        int64_t Back;
        bool OwnTime;
    };
    const Row rows[] = {
        {"an hour", 3600 * 1000 * IaMS, true},
        {"a second", 1000 * IaMS, true},
        {"a millisecond", IaMS, false},
        {"the same moment", 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.What);
        const int64_t t = 2 * 3600 * 1000 * IaMS;
        TZRL_InteractivityValueClass v(1, 1, ivct_Object_A);
        IaOpenLimits(v);
        TIaInput first;
        first.Start = t;
        first.Exists = -1;
        IaFeed(v, first);
        ASSERT_FLOAT_EQ(IaCalc(v, {0.0f}, t + 200 * IaMS)[0], 1.0f);
        TIaInput second = first;
        second.Start = t - r.Back;
        second.Values = {2.0f};
        IaFeed(v, second);
        const float seen = IaCalc(v, {0.0f}, second.Start + 150 * IaMS)[0];
        const TZRL_InteractivityValueData d = v.ValuesData()[0];
        EXPECT_EQ(d.FUpdateTime, r.OwnTime ? second.Start : t + InteractivityMinUpdateStep);
        if (r.OwnTime) {
            EXPECT_FLOAT_EQ(seen, 2.0f);
        }
    }
}

// The offset of an input counts once: its fade-in starts at start + offset
// and it ends that much later too.
TEST_F(InteractivityValues, TheOffsetCountsOnce) {
    const int64_t offset = 400 * IaMS;
    TZRL_InteractivityValueClass v(1, 1, ivct_Object_A);
    IaOpenLimits(v);
    TIaInput in;
    in.Offset = offset;
    IaFeed(v, in);
    EXPECT_FLOAT_EQ(IaCalc(v, {0.0f}, IaT + offset - IaMS)[0], 0.0f);
    EXPECT_FLOAT_EQ(IaCalc(v, {0.0f}, IaT + offset + 150 * IaMS)[0], 1.0f);
    // Half-way through its fade-out, not over before it began.
    const float fading = IaCalc(v, {0.0f}, IaT + offset + 250 * IaMS)[0];
    EXPECT_GT(fading, 0.1f);
    EXPECT_LT(fading, 0.9f);
    IaCalc(v, {0.0f}, IaT + offset + 301 * IaMS);
    ASSERT_FALSE(v.Active());

    // The next input with the same offset starts at its own start + offset.
    in.Start = IaT + 2000 * IaMS;
    IaFeed(v, in);
    EXPECT_FLOAT_EQ(IaCalc(v, {0.0f}, in.Start + offset + 100 * IaMS)[0], 1.0f);
}

// One value's end no longer ends the others.
TEST_F(InteractivityValues, ValuesEndOnTheirOwn) {
    TZRL_InteractivityValueClass v(2, 1, ivct_Mask_Position);
    IaOpenLimits(v);
    TIaInput shortOne;
    shortOne.Values = {1.0f, 0.0f};
    shortOne.InUse = {true, false};
    shortOne.FadeIn = 0;
    shortOne.Exists = IaMS;
    shortOne.FadeOut = 0;
    IaFeed(v, shortOne);
    TIaInput longOne;
    longOne.Start = IaT + IaMS / 2;
    longOne.Values = {0.0f, 2.0f};
    longOne.InUse = {false, true};
    longOne.FadeIn = 0;
    longOne.Exists = 100 * IaMS;
    longOne.FadeOut = 0;
    IaFeed(v, longOne);
    EXPECT_EQ(IaCalc(v, {0.0f, 0.0f}, IaT + IaMS * 6 / 10), (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(IaCalc(v, {0.0f, 0.0f}, IaT + 2 * IaMS), (std::vector<float>{0.0f, 2.0f}));
    EXPECT_TRUE(v.Active());
    EXPECT_EQ(IaCalc(v, {0.0f, 0.0f}, IaT + 3 * IaMS), (std::vector<float>{0.0f, 2.0f}));
    EXPECT_EQ(IaCalc(v, {0.0f, 0.0f}, IaT + 102 * IaMS), (std::vector<float>{0.0f, 0.0f}));
    EXPECT_FALSE(v.Active());
}

// A due input never waits behind one that is due later.
TEST_F(InteractivityValues, QueuedInputsRunInDueOrder) {
    TZRL_InteractivityValueClass v(1, 1, ivct_Object_A);
    IaOpenLimits(v);
    TIaInput first;
    first.Exists = -1;
    IaFeed(v, first);
    IaCalc(v, {0.0f}, IaT);
    TIaInput late, early, sameAsEarly;
    late.Start = IaT + 10 * IaMS;
    late.Values = {3.0f};
    early.Start = IaT + 5 * IaMS;
    early.Values = {2.0f};
    sameAsEarly.Start = IaT + 5 * IaMS;
    sameAsEarly.Values = {2.5f};
    for (const TIaInput& in : {late, early, sameAsEarly}) {
        TIaInput held = in;
        held.FadeIn = 0;
        held.Exists = -1;
        IaFeed(v, held);
    }
    EXPECT_EQ(v.InputQueueCount(), 3);
    IaCalc(v, {0.0f}, IaT + 6 * IaMS);
    EXPECT_EQ(v.InputQueueCount(), 1);
    // Equal times keep their arrival order: the later arrival wins.
    EXPECT_FLOAT_EQ(v.ValuesData()[0].FValue_Soll, 2.5f);
}

// An object that is never calculated (a program that draws no frames) keeps
// at most InteractivityMaxQueued inputs and corrections: beyond, the
// earliest give way, logged once, and the latest stay.
TEST_F(InteractivityValues, QueuesOfAnObjectNotCalculatedStayBounded) {
    test::TLogCapture log;
    TZRL_InteractivityValueClass v(1, 1, ivct_Object_A);
    IaOpenLimits(v);
    IaFeed(v, {}); // applied at once: the object is active, later inputs wait
    constexpr int32_t extra = 10;
    for (int32_t i = 1; i <= InteractivityMaxQueued + extra; ++i) {
        TIaInput in;
        in.Start = IaT + i;
        IaFeed(v, in);
        v.UpdateInputLiveCorrection(IaT + i, 0, {0.5f}, {0.0f}, {0.0f}, {0.0f});
    }
    const struct {
        const char* Name;
        int32_t Count;
        const char* Logged;
    } queues[] = {
        {"inputs", v.InputQueueCount(), "Interactivity input queue of Object_A[1] is full (4096 inputs wait)"},
        {"corrections", v.LiveCorrectionQueueCount(),
         "Interactivity live-correction queue of Object_A[1] is full (4096 corrections wait)"},
    };
    for (const auto& q : queues) {
        SCOPED_TRACE(q.Name);
        EXPECT_EQ(q.Count, InteractivityMaxQueued);
        EXPECT_EQ(log.Lines().filter(QLatin1String(q.Logged)).size(), 1);
    }
    const std::vector<int64_t> due = v.InputQueueDueTimes();
    ASSERT_FALSE(due.empty());
    EXPECT_EQ(due.front(), IaT + 1 + extra) << "the earliest inputs gave way";
    EXPECT_EQ(due.back(), IaT + InteractivityMaxQueued + extra) << "the latest stays";
}

// Starts, offsets and times beyond any clock (a damaged show-network
// message) are taken as the furthest time: the input's end still lies after
// its start instead of wrapping round to long ago.
TEST_F(InteractivityValues, TimesBeyondAnyClockKeepTheEndAfterTheStart) {
    constexpr int64_t huge = std::numeric_limits<int64_t>::max();
    const struct {
        const char* Name;
        int64_t Start, Offset, FadeIn, Exists, FadeOut;
        float HeldAtOneSecond; // the value 1 s after IaT, on base 0
    } cases[] = {
        {"exists", IaT, 0, 0, huge, 0, 1.0f},
        {"exists and fades", IaT, 0, huge - 1, huge - 1, huge - 1, 0.0f},
        {"offset", IaT, huge, 0, 100 * IaMS, 0, 0.0f},
        {"start", huge, 0, 0, 100 * IaMS, 100 * IaMS, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TZRL_InteractivityValueClass v(1, 1, ivct_Object_A);
        IaOpenLimits(v);
        TIaInput in;
        in.Start = c.Start;
        in.Offset = c.Offset;
        in.FadeIn = c.FadeIn;
        in.Exists = c.Exists;
        in.FadeOut = c.FadeOut;
        IaFeed(v, in);
        const TZRL_InteractivityValueData d = v.ValuesData()[0];
        EXPECT_GE(d.FUpdateTime, IaT);
        EXPECT_GT(d.Time_End, d.FUpdateTime);
        EXPECT_NEAR(IaCalc(v, {0.0f}, IaT + 1000 * IaMS)[0], c.HeldAtOneSecond, 1e-6);
        EXPECT_TRUE(v.Active()) << "the input has not ended";
    }
}

TEST_F(InteractivityValues, LiveCorrectionsApplyOnlyAtTheirUpdateTime) {
    test::TLogCapture log;
    TZRL_InteractivityValueClass v(3, 1, ivct_Object_Position);
    IaOpenLimits(v);
    TIaInput in;
    in.Values = {1.0f, 1.0f, 1.0f};
    in.InUse = {true, true, true};
    IaFeed(v, in);
    // One for an earlier time, one for this input (shorter than the object:
    // only its entries are taken), one for a later input.
    v.UpdateInputLiveCorrection(IaT - 5, 0, {9, 9, 9}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0});
    v.UpdateInputLiveCorrection(IaT, 0, {0.5f}, {0.0f}, {0.25f}, {0.125f});
    v.UpdateInputLiveCorrection(IaT + 99 * IaMS, 0, {7, 7, 7}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0});
    IaCalc(v, {0.0f, 0.0f, 0.0f}, IaT);
    const auto d = v.ValuesData();
    EXPECT_FLOAT_EQ(d[0].FValue_Soll, 0.5f);
    EXPECT_FLOAT_EQ(d[0].FSpeed_Begin, 0.25f);
    EXPECT_FLOAT_EQ(d[1].FValue_Soll, 1.0f);
    EXPECT_FLOAT_EQ(d[2].FValue_Soll, 1.0f);
    EXPECT_EQ(v.LiveCorrectionQueueCount(), 1);
    EXPECT_TRUE(log.Contains(QStringLiteral(" Found !WRONG!: ")));
    EXPECT_TRUE(log.Contains(QStringLiteral(" Found CORRECT: ")));
    EXPECT_TRUE(log.Contains(QStringLiteral("Interactivity manager|Added new Interactivity Live-Input-Correction @")));
}

TEST_F(InteractivityValues, AFollowingClientAddsItsDelay) {
    test::TInteractivityTestClient client;
    client.Following = true;
    client.Delay = 30 * IaMS;
    TZRL_InteractivityValueClass v(1, 1, ivct_Object_A);
    IaOpenLimits(v);
    IaFeed(v, {});
    EXPECT_EQ(v.ValuesData()[0].FUpdateTime, IaT + 30 * IaMS);
}

TEST(InteractivityNames, DestinationsAndDefaults) {
    const char* names[] = {"Object_RGB",    "Object_A",      "Object_Position", "Object_Rotation", "Object_Scaling",
                           "Mask_Position", "Mask_Rotation", "Mask_Scaling",    "Shader"};
    const int counts[] = {3, 1, 3, 3, 3, 2, 1, 2, 50};
    for (int t = 0; t < 9; ++t) {
        EXPECT_EQ(InteractivityValueClassTypeNames(t), QLatin1String(names[t]));
        EXPECT_EQ(InteractivityValueClassTypeValueCount(t), counts[t]);
    }
    EXPECT_TRUE(InteractivityValueClassTypeNames(9).isEmpty());
    EXPECT_EQ(InteractivityValueClassTypeValueCount(-1), 0);

    TZRL_InteractivityValueClass v(2, 0, ivct_Mask_Scaling);
    EXPECT_EQ(v.Num_AValues(), 8);
    EXPECT_EQ(v.GetAValue(8), 0.0f);
    EXPECT_FALSE(v.GetLimits_LockStateChanged(-1));
    v.SetAValue(5, 1.0f); // limit 0 opens
    EXPECT_TRUE(v.GetLimits_LockStateChanged(-1));
    EXPECT_TRUE(v.GetLimits_LockStateChanged(0));
    EXPECT_FALSE(v.GetLimits_LockStateChanged(0));
    EXPECT_FALSE(v.GetLimits_LockStateChanged(2));
}


// What a show server passes on: inputs made here are told before the object
// takes them and again once applied (at once on a resting object, from the
// queue when their time comes on an active one); inputs that arrived over
// the show network are told neither way.
TEST_F(InteractivityValues, TheRelayHearsOfInputsMadeHereAndWhenTheyApply) {
    struct TRelay final : TInteractivityInputRelay {
        std::vector<TInteractivityLocalInput> Made;
        std::vector<std::pair<int64_t, float>> Applied; // start, first target then
        void InputMade(const TInteractivityLocalInput& I) override { Made.push_back(I); }
        void InputApplied(const TZRL_InteractivityValueClass& O, int64_t Start, int64_t) override {
            Applied.emplace_back(Start, O.ValuesData()[0].FValue_Soll);
        }
    } relay;
    SetInteractivityInputRelay(&relay);
    TZRL_InteractivityValueClass v(1, 17, ivct_Object_A);
    IaOpenLimits(v);
    TInteractivityLocalInput first;
    first.StartTime = IaT;
    first.Values = {1.0f};
    first.ValuesInUse = {true};
    first.FadeInTime = first.ExistsTime = first.FadeOutTime = 100 * IaMS;
    UpdateLocalInteractivityInput(v, first);
    ASSERT_EQ(relay.Made.size(), 1u);
    EXPECT_EQ(relay.Made[0].ProcessingDestination, ivct_Object_A);
    EXPECT_EQ(relay.Made[0].DestAddress, 17);
    ASSERT_EQ(relay.Applied.size(), 1u);
    EXPECT_EQ(relay.Applied[0], std::make_pair(IaT, 1.0f));

    // Active now: the second waits for its time, and is told then.
    TInteractivityLocalInput second = first;
    second.StartTime = IaT + 50 * IaMS;
    second.Values = {2.0f};
    UpdateLocalInteractivityInput(v, second);
    EXPECT_EQ(relay.Made.size(), 2u);
    EXPECT_EQ(relay.Applied.size(), 1u);
    IaCalc(v, {0.0f}, IaT + 10 * IaMS);
    EXPECT_EQ(relay.Applied.size(), 1u);
    IaCalc(v, {0.0f}, IaT + 50 * IaMS);
    ASSERT_EQ(relay.Applied.size(), 2u);
    EXPECT_EQ(relay.Applied[1], std::make_pair(IaT + 50 * IaMS, 2.0f));

    // Taken straight (as the show network's reader does): neither.
    TIaInput network;
    network.Start = IaT + 60 * IaMS;
    IaFeed(v, network);
    IaCalc(v, {0.0f}, IaT + 60 * IaMS);
    EXPECT_EQ(relay.Made.size(), 2u);
    EXPECT_EQ(relay.Applied.size(), 2u);

    // A reset made here goes out as an input without values.
    ResetLocalInteractivityInput(v, 0);
    ASSERT_EQ(relay.Made.size(), 3u);
    EXPECT_TRUE(relay.Made[2].Values.empty());
    EXPECT_FALSE(v.Active());
    // A resting object has nothing to reset: nothing is told.
    ResetLocalInteractivityInput(v, 0);
    EXPECT_EQ(relay.Made.size(), 3u);
    SetInteractivityInputRelay(nullptr);
}

} // namespace marlith
