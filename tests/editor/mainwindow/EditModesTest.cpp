// The editing modes beside the time fields: X-fine and Y-fine steps, the
// Y-fine text under a "," locale, the insert-commands cycle per track kind
// with a refusing timeline, the Alt rule of single mode and the area
// fields' Shift rule.

#include "editor/EditorFixture.h"
#include "editor/forms/mainwindow/MainEditModes.h"

#include <QLocale>
#include <clocale>
#include <gtest/gtest.h>
#include <set>
#include <vector>

using namespace marlith;

namespace {

constexpr double MS = 10000.0; // one millisecond in positions

class TModeTrack final : public TSpurControlView {
public:
    explicit TModeTrack(const char* Name) : FClass(Name, nullptr, 0, 100, Name) {}
    TSpurControlClass SpurControlClass() const override { return &FClass; }
    int32_t Address() const override { return 0; }
    void Enable_Track(bool) override {}

private:
    TSpurControlClassFacts FClass;
};

class TModeTimeline final : public editortest::TNullTimelineView {
public:
    bool Visible() const override { return true; }
    void SetVisible(bool) override {}
    TSBMModus SpurBearbeitungsModus() const override { return Mode; }
    void SetSpurBearbeitungsModus(TSBMModus V) override {
        if (!Refused.count(V))
            Mode = V;
    }
    TSBMModus Mode = SBM_Normal;
    std::set<TSBMModus> Refused;
};

std::vector<TSBMModus> Presses(TModeTimeline& Tl, int32_t Kind, int N) {
    TSBMModus last = SBM_Normal;
    std::vector<TSBMModus> seen;
    for (int i = 0; i < N; ++i) {
        CycleInsertMode(Tl, Kind, last);
        seen.push_back(Tl.Mode);
        if (Tl.Mode != SBM_Normal)
            last = Tl.Mode; // as the edit-mode display remembers it
    }
    return seen;
}

} // namespace

TEST(EditModes, XFineStepsToMultiplesOfFiftyMilliseconds) {
    struct {
        double From, Up, Down;
    } const rows[] = {{120, 150, 50}, {150, 200, 100}, {100, 150, 50}};
    for (const auto& r : rows) {
        EXPECT_DOUBLE_EQ(XFineIncreased(r.From * MS, 50 * MS), r.Up * MS) << r.From;
        EXPECT_DOUBLE_EQ(XFineDecreased(r.From * MS, 50 * MS), r.Down * MS) << r.From;
    }
    // At 50 ms one unit is left, never 0.
    EXPECT_DOUBLE_EQ(XFineDecreased(50 * MS, 50 * MS), 1.0);
    EXPECT_DOUBLE_EQ(XFineDecreased(1.0, 50 * MS), 1.0);
}

TEST(EditModes, YFineNeverBelowZeroAndReadWithADotUnderACommaLocale) {
    EXPECT_DOUBLE_EQ(YFineIncreased(0.1), 1.0);
    EXPECT_NEAR(YFineDecreased(1.0), 0.1, 1e-12);
    EXPECT_DOUBLE_EQ(YFineDecreased(0.0), 0.0);

    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const char* cBefore = std::setlocale(LC_NUMERIC, nullptr);
    const std::string keep = cBefore ? cBefore : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // where installed
    double f = -1;
    EXPECT_TRUE(ParseYFine(QStringLiteral("0.25"), f));
    EXPECT_DOUBLE_EQ(f, 0.25);
    EXPECT_TRUE(ParseYFine(QStringLiteral("-3"), f));
    EXPECT_DOUBLE_EQ(f, 0.0);
    f = 7;
    EXPECT_FALSE(ParseYFine(QStringLiteral("abc"), f));
    EXPECT_DOUBLE_EQ(f, 7);
    EXPECT_EQ(YFineText(0.25), QStringLiteral("0.25"));
    std::setlocale(LC_NUMERIC, keep.c_str());
    QLocale::setDefault(before);
}

TEST(EditModes, InsertCycleFollowsTheTrackKind) {
    TModeTimeline tl;
    EXPECT_EQ(Presses(tl, 1, 4), (std::vector<TSBMModus>{SBM_InsertWaveSample, SBM_InsertWaveVolumePoints,
                                                         SBM_AutoFadeDown, SBM_Normal}));
    // A control track has no insert modes.
    tl.Mode = SBM_Normal;
    EXPECT_EQ(Presses(tl, 3, 2), (std::vector<TSBMModus>{SBM_Normal, SBM_Normal}));
    // No track: the next insert mode of any kind.
    tl.Mode = SBM_Normal;
    EXPECT_EQ(Presses(tl, 0, 1), (std::vector<TSBMModus>{SBM_InsertWaveSample}));
    tl.Mode = SBM_InsertDVEXIRCommands;
    TSBMModus last = SBM_InsertDVEXIRCommands;
    CycleInsertMode(tl, 0, last);
    EXPECT_EQ(tl.Mode, SBM_InsertSubTrackCommands_Single);

    // From normal the remembered insert mode of the kind comes back.
    tl.Mode = SBM_Normal;
    last = SBM_InsertWaveVolumePoints;
    CycleInsertMode(tl, 1, last);
    EXPECT_EQ(tl.Mode, SBM_InsertWaveVolumePoints);
    // ... but not one of another kind.
    tl.Mode = SBM_Normal;
    last = SBM_InsertDMXCommands_Single;
    CycleInsertMode(tl, 1, last);
    EXPECT_EQ(tl.Mode, SBM_InsertWaveSample);

    // A refused mode is stepped over once.
    tl.Mode = SBM_Normal;
    tl.Refused = {SBM_InsertWaveSample};
    last = SBM_Normal;
    CycleInsertMode(tl, 1, last);
    EXPECT_EQ(tl.Mode, SBM_InsertWaveVolumePoints);
}

TEST(EditModes, TrackKindsByExactClass) {
    const struct {
        const char* Class;
        int32_t Kind;
    } rows[] = {{"TWaveSpurControl", 1},           {"TDVEXSpurControl", 2},
                {"TControlSpurControl", 3},        {"TQuovantaObjectSpurControl", 4},
                {"TQuovantaGlobalSpurControl", 4}, {"TDMXSpurControl", 5},
                {"TCustomSpurControl", 0}};
    for (const auto& r : rows) {
        TModeTrack t(r.Class);
        EXPECT_EQ(InsertKindOfTrack(&t), r.Kind) << r.Class;
    }
    EXPECT_EQ(InsertKindOfTrack(nullptr), 0);
}

TEST(EditModes, AltRuleOfSingleMode) {
    TSingleModeAltRule rule;
    bool checked = false;
    int toggles = 0;
    auto toggle = [&] {
        ++toggles;
        checked = !checked;
        return checked;
    };
    // Holding Alt: on from the second query.
    EXPECT_FALSE(rule.Query(true, checked, toggle));
    EXPECT_TRUE(rule.Query(true, checked, toggle));
    EXPECT_TRUE(rule.Query(true, checked, toggle));
    // Released: off again at once, and stays off.
    EXPECT_FALSE(rule.Query(false, checked, toggle));
    EXPECT_FALSE(rule.Query(false, checked, toggle));
    EXPECT_EQ(toggles, 2);
    // Switched on by hand, Alt held and released: off afterwards.
    checked = true;
    EXPECT_TRUE(rule.Query(false, checked, toggle));
    EXPECT_TRUE(rule.Query(true, checked, toggle));
    EXPECT_TRUE(rule.Query(true, checked, toggle));
    EXPECT_FALSE(rule.Query(false, checked, toggle));
}

TEST(EditModes, ValueAndInterpolationModesCycle) {
    EXPECT_EQ(NextInsertValuesMode(ivDefault), ivActual);
    EXPECT_EQ(NextInsertValuesMode(ivActual), ivPrevCommand);
    EXPECT_EQ(NextInsertValuesMode(ivPrevCommand), ivDefault);
    EXPECT_EQ(NextInsertValuesMode(ivEditor), ivDefault);
    EXPECT_EQ(NextInterpolationMode(iviHermiteNext), iviHermiteManual);
    EXPECT_EQ(NextInterpolationMode(iviHermiteManual), iviPrevCommand);
}

TEST(EditModes, ShiftKeepsTheAreaLength) {
    int64_t a = 100, b = 400;
    ApplyAreaField(false, 1000, true, a, b); // end typed: the start follows
    EXPECT_EQ(a, 700);
    EXPECT_EQ(b, 1000);
    ApplyAreaField(true, 0, true, a, b); // start typed: the end follows
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 300);
    ApplyAreaField(true, 50, false, a, b);
    EXPECT_EQ(a, 50);
    EXPECT_EQ(b, 300);
}
