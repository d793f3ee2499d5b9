// The layout computation: the worked examples as a table, then the parts
// that do not fit a table (sources of the aspect ratios, frozen presets,
// automatic steps, change detection).

#include "PresetTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <vector>

using namespace marlith;
using namespace marlith::test;
using TPreset = TZRL_MultiAdapterPresentationConfiguration_Preset;
using TManager = TZRL_MultiAdapterPresentationConfiguration_Preset_Manager;

namespace {

constexpr float Skip = std::numeric_limits<float>::quiet_NaN();
constexpr float Tol = 1e-5f;

struct TLayoutCase {
    const char* Name;
    TZRL_MultiAdapterPresentationConfiguration_Preset_Mode Mode;
    int Heads;
    int Lines;
    float P;
    float H;
    bool Auto;
    bool Fit;
    bool AutoSoftedge;
    TZRL_PointSingle Offset; // AutoOffset_ViewPlanePosition before
    // Expected (Skip: not checked).
    float R;
    float CF;
    float VZ;
    float X;
    float Y;
    float Zoom;
    float PAfter;
    std::vector<TZRL_PointSingle> Positions;
    TZRL_PointSingle Overlap;
    // Per head the sides in use: "L", "R", "T", "B" (centre follows).
    std::vector<const char*> Areas;
};

const float H43 = 4.0f / 3.0f;

// Worked examples: single row, single column, grid and direct layouts.
// Columns: name, mode, heads, lines, P, H, auto, fit, automatic soft edge,
// step before; then R, CF, VZ, X, Y, zoom, P after, positions, overlap, sides.
// clang-format off
const TLayoutCase LayoutCases[] = {
    {"OneHeadSquare", pmLeftToRight, 1, 1, H43, H43, true, false, true, {1, 0},
     H43, 1, 1, 0, 0, 1, H43, {{0, 0}}, {0, 0}, {""}},
    {"ThreeHeadsP4", pmLeftToRight, 3, 1, 4, H43, true, false, true, {1, 0},
     4, 1, 1, 1, 0, 3, 4, {{-1, 0}, {0, 0}, {1, 0}}, {0, 0}, {"", "", ""}},
    {"ThreeHeadsP3_6", pmLeftToRight, 3, 1, 3.6f, H43, true, false, true, {1, 0},
     4, 1, 1, 0.85f, 0, 2.7f, 3.6f, {{-0.85f, 0}, {0, 0}, {0.85f, 0}}, {0.15f, 0}, {"R", "LR", "L"}},
    {"ThreeHeadsP3_6RightToLeft", pmRightToLeft, 3, 1, 3.6f, H43, true, false, true, {1, 0},
     4, 1, 1, 0.85f, 0, 2.7f, 3.6f, {{0.85f, 0}, {0, 0}, {-0.85f, 0}}, {0.15f, 0}, {"L", "LR", "R"}},
    {"ThreeHeadsP6Fit", pmLeftToRight, 3, 1, 6, H43, true, true, true, {1, 0},
     4, 1.5f, 1, 1, 0, 4.5f, 6, {{-1, 0}, {0, 0}, {1, 0}}, {0, 0}, {"", "", ""}},
    {"ThreeHeadsManualOffset", pmLeftToRight, 3, 1, 4, H43, false, false, false, {0.5f, 0},
     4, 1, 1, 0.5f, 0, 3, 4, {{-0.5f, 0}, {0, 0}, {0.5f, 0}}, {Skip, Skip}, {}},
    // Two heads on two lines lie side by side; each counts as first and last
    // in its row, and there is no vertical overlap: no soft edge.
    {"TwoHeadsTwoLines", pmLeftToRight, 2, 2, 2.4f, H43, true, false, true, {1, 0},
     2 * H43, 1, 1, 0.8f, 0, 1.8f, 2.4f, {{-0.4f, 0}, {0.4f, 0}}, {0.2f, 0}, {"", ""}},
    {"TwoHeadsColumn", pmLeftToRight, 2, 1, 0.6f, 1, true, false, true, {1, 0},
     0.5f, 1, 1, 0, 0.6666667f, 1, 0.6f, {{0, -0.3333333f}, {0, 0.3333333f}}, {0, 0.3333333f}, {"B", "T"}},
    {"SixHeadsWideGrid", pmLeftToRight, 6, 2, 2, H43, true, false, true, {1, 0},
     2, 1, 1, 1, 1, 2, 2, {{-1, -0.5f}, {0, -0.5f}, {1, -0.5f}, {-1, 0.5f}, {0, 0.5f}, {1, 0.5f}},
     {0, 0}, {"", "", "", "", "", ""}},
    {"SixHeadsTallGrid", pmLeftToRight, 6, 2, 1, H43, true, false, true, {1, 0},
     2, 1, 1.7777778f, 0, 0.3333333f, 0.75f, 1,
     {{0, -0.1666667f}, {0, -0.1666667f}, {0, -0.1666667f}, {0, 0.1666667f}, {0, 0.1666667f}, {0, 0.1666667f}},
     {0, 0.6666667f}, {"B", "B", "B", "T", "T", "T"}},
    // The preset ratio is held between H / lines and heads per line x H.
    {"SixHeadsGridWideClamp", pmLeftToRight, 6, 2, 10, H43, true, false, true, {1, 0},
     2, 1, Skip, Skip, Skip, Skip, 4, {}, {Skip, Skip}, {}},
    {"SixHeadsGridTallClamp", pmLeftToRight, 6, 2, 0.1f, H43, true, false, true, {1, 0},
     2, 1, Skip, Skip, Skip, Skip, H43 / 2, {}, {Skip, Skip}, {}},
    {"DirectFiveHeadsTwoLines", pmDirect, 5, 2, 4, H43, true, true, true, {1, 0},
     1.5f * H43, 1, 1, Skip, Skip, Skip, 4, {}, {Skip, Skip}, {}},
    {"DirectFourHeadsThreeLines", pmDirect, 4, 3, 4, H43, true, true, true, {1, 0},
     H43, 1, 1, Skip, Skip, Skip, 4, {}, {Skip, Skip}, {}},
    {"DirectRatioZero", pmDirect, 1, 1, 0, H43, false, false, false, {1, 0},
     H43, 1, 1, Skip, Skip, Skip, 0.01f, {}, {Skip, Skip}, {}},
    {"DirectRatioHuge", pmDirect, 1, 1, 1e6f, H43, false, false, false, {1, 0},
     H43, 1, 1, Skip, Skip, Skip, 100000, {}, {Skip, Skip}, {}},
};
// clang-format on

void PrintTo(const TLayoutCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

void ExpectNear(float Expected, float Actual, const char* What) {
    if (!std::isnan(Expected)) {
        EXPECT_NEAR(Expected, Actual, Tol * std::max(1.0f, std::fabs(Expected))) << What;
    }
}

QString UsedSides(const TPreset& P, int Head) {
    QString s;
    if (P.GetActuallyUsingSoftedgeArea(Head, vsaLeft))
        s += QLatin1Char('L');
    if (P.GetActuallyUsingSoftedgeArea(Head, vsaRight))
        s += QLatin1Char('R');
    if (P.GetActuallyUsingSoftedgeArea(Head, vsaTop))
        s += QLatin1Char('T');
    if (P.GetActuallyUsingSoftedgeArea(Head, vsaBottom))
        s += QLatin1Char('B');
    return s;
}

class PresetLayout : public TWithPresetManager<::testing::TestWithParam<TLayoutCase>> {
protected:
    // Sets the inputs without intermediate layouts, then lays out once.
    static void Prepare(TPreset& P, const TLayoutCase& C) {
        P.SetWithinUpdate(true);
        P.SetAdaptersCount(C.Heads);
        P.SetMode(C.Mode);
        P.SetNumLines(C.Lines);
        P.SetAspectratio_Preset(C.P);
        P.SetAspectratio_Head(C.H);
        P.SetAutomatic_ViewPlanePosition(C.Auto);
        P.SetFitAspectRatioCF(C.Fit);
        P.SetDrawSoftedgeMasks(true);
        P.SetAutomatic_SoftedgeMaskCalculation(C.AutoSoftedge);
        P.SetAutoOffset_ViewPlanePosition(C.Offset);
        P.SetWithinUpdate(false);
        P.Update_Preset();
    }
};

TEST_P(PresetLayout, ReproducesTheWorkedExample) {
    const TLayoutCase& c = GetParam();
    TPreset p(Manager.get());
    Prepare(p, c);

    ExpectNear(c.R, p.Aspectratio_Resulting(), "resulting aspect ratio");
    ExpectNear(c.CF, p.Aspectratio_CorrectionFactor(), "correction factor");
    ExpectNear(c.VZ, p.ViewportZoomCorrectionFactor(), "viewport zoom correction");
    ExpectNear(c.X, p.AutoOffset_ViewPlanePosition().X, "step X");
    ExpectNear(c.Y, p.AutoOffset_ViewPlanePosition().Y, "step Y");
    ExpectNear(c.PAfter, p.Aspectratio_Preset(), "preset aspect ratio");
    ASSERT_TRUE(c.Positions.empty() || int(c.Positions.size()) == p.AdaptersCount());
    for (size_t i = 0; i < c.Positions.size(); ++i) {
        const TZRL_PointSingle pos = p.GetOffset_ViewPlanePosition(int(i));
        ExpectNear(c.Positions[i].X, pos.X, "head X");
        ExpectNear(c.Positions[i].Y, pos.Y, "head Y");
        ExpectNear(c.Zoom, p.GetOffset_ViewZoom(int(i)).X, "zoom X");
        ExpectNear(c.Zoom, p.GetOffset_ViewZoom(int(i)).Y, "zoom Y");
    }
    ExpectNear(c.Overlap.X, p.Resulting_SoftedgeOverlapping().X, "overlap X");
    ExpectNear(c.Overlap.Y, p.Resulting_SoftedgeOverlapping().Y, "overlap Y");
    for (size_t i = 0; i < c.Areas.size(); ++i) {
        EXPECT_EQ(QString::fromLatin1(c.Areas[i]), UsedSides(p, int(i))) << "head " << i;
        EXPECT_EQ(QString::fromLatin1(c.Areas[i]).size() > 0,
                  p.GetActuallyUsingSoftedgeArea(int(i), vsaCenter));
    }
    if (c.Mode == pmDirect) {
        EXPECT_FALSE(p.FitAspectRatioCF());
        EXPECT_FALSE(p.Automatic_ViewPlanePosition());
        EXPECT_FALSE(p.Automatic_SoftedgeMaskCalculation());
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, PresetLayout, ::testing::ValuesIn(LayoutCases),
                         [](const ::testing::TestParamInfo<TLayoutCase>& Info) { return Info.param.Name; });

using PresetLayoutRules = TWithPresetManager<>;

TEST_F(PresetLayoutRules, DirectLayoutKeepsTheHeadsOwnOffsets) {
    TPreset p(Manager.get());
    p.SetAdaptersCount(5);
    p.SetOffset_ViewPlanePosition(1, {0.3f, 0.4f});
    p.SetOffset_ViewZoom(1, {2, 3});
    p.SetNumLines(2);
    p.Update_Preset();
    EXPECT_EQ((TZRL_PointSingle{0.3f, 0.4f}), p.GetOffset_ViewPlanePosition(1));
    EXPECT_EQ((TZRL_PointSingle{2, 3}), p.GetOffset_ViewZoom(1));
}

TEST_F(PresetLayoutRules, LinesAreClampedToOneAndTheHeadCount) {
    TPreset p(Manager.get());
    EXPECT_EQ(0, p.NumLines()); // a new preset holds 0 until laid out
    p.SetAdaptersCount(3);
    EXPECT_EQ(1, p.NumLines());
    p.SetNumLines(9);
    EXPECT_EQ(3, p.NumLines());
}

TEST_F(PresetLayoutRules, AspectRatiosComeFromHeadsetProjectOrScreen) {
    struct TCase {
        const char* Name;
        bool VR;
        bool OpenVR;
        QSize HeadSize;
        bool ProjectOpen;
        float Expected;
    } cases[] = {
        {"headset", true, true, {1600, 900}, true, 1600.0f / 900.0f},
        {"headset without height", true, true, {1600, 0}, true, 2.5f},
        {"headset not active", true, false, {1600, 900}, false, 16.0f / 9.0f},
        {"project", false, false, {}, true, 2.5f},
        {"screen", false, false, {}, false, 16.0f / 9.0f},
    };
    for (const TCase& c : cases) {
        Renderer.OpenVR = c.OpenVR;
        Renderer.HeadSize = c.HeadSize;
        TFakeShowModel::Facts() = {true, c.ProjectOpen, 2.5f};
        TPreset p(Manager.get());
        p.SetVR_Enabled(c.VR);
        p.SetAspectratio_Preset_From_Project(true);
        p.SetAspectratio_Head_From_Project(true);
        EXPECT_NEAR(c.Expected, p.Aspectratio_Preset(), Tol) << c.Name;
        EXPECT_NEAR(c.Expected, p.Aspectratio_Head(), Tol) << c.Name;
    }
}

TEST_F(PresetLayoutRules, WithoutMediaManagerOnlyTheSoftedgeAndStepsRun) {
    TFakeShowModel::Facts() = {false, false, 0};
    TPreset p(Manager.get());
    p.SetWithinUpdate(true);
    p.SetAdaptersCount(3);
    p.SetMode(pmLeftToRight);
    p.SetAspectratio_Preset(4);
    p.SetDrawSoftedgeMasks(true);
    p.SetAutomatic_Zoom(true);
    p.SetAutoOffset_Zoom({0.5f, 0});
    p.SetWithinUpdate(false);
    p.Update_Preset();
    EXPECT_EQ((TZRL_PointSingle{0, 0}), p.GetOffset_ViewPlanePosition(2)); // not laid out
    EXPECT_EQ((TZRL_PointSingle{2, 1}), p.GetOffset_ViewZoom(2));          // 1 + 2 x 0.5
}

TEST_F(PresetLayoutRules, NetworkClientOnlyDerivesTheResultingRatio) {
    TPreset p(Manager.get());
    p.SetAdaptersCount(3);
    p.SetOffset_ViewPlanePosition(1, {0.7f, 0});
    p.SetKTRLANClientMode(true);
    p.SetAspectratio_Head(H43);
    p.SetMode(pmLeftToRight);
    p.Update_Preset();
    EXPECT_NEAR(4.0f, p.Aspectratio_Resulting(), Tol);
    EXPECT_EQ((TZRL_PointSingle{0.7f, 0}), p.GetOffset_ViewPlanePosition(1));

    p.SetAspectratio_Head(0.0001f);
    p.SetAspectratio_Preset(2.5f);
    p.Update_Preset();
    EXPECT_FLOAT_EQ(2.5f, p.Aspectratio_Resulting());
}

TEST_F(PresetLayoutRules, ServerPresetIsLeftWhollyUnchanged) {
    TPreset p(Manager.get());
    p.SetAdaptersCount(2);
    p.SetKTRLANServerMode(true);
    const float before = p.Aspectratio_Resulting();
    const int32_t tag = p.LastChangeTAG();
    p.SetMode(pmLeftToRight);
    EXPECT_EQ(before, p.Aspectratio_Resulting());
    EXPECT_EQ(tag, p.LastChangeTAG());
}

TEST_F(PresetLayoutRules, AutomaticStepsStartFromHeadZeroAndKeepZ) {
    TPreset p(Manager.get());
    p.SetWithinUpdate(true);
    p.SetAdaptersCount(3);
    p.SetOffset_CamDirection(0, {1, 2, 3});
    p.SetOffset_CamDirection(2, {9, 9, 7});
    p.SetOffset_CamPosition(0, {-1, 0, 4});
    p.SetOffset_CamPosition(1, {5, 5, 6});
    p.SetAutomatic_CamDirection(true);
    p.SetAutoOffset_CamDirection({0.1f, 0, 5});
    p.SetAutomatic_CamPosition(true);
    p.SetAutoOffset_CamPosition({0.25f, -1, 8});
    p.SetWithinUpdate(false);
    p.Update_Preset();
    const TD3DVector d2 = p.GetOffset_CamDirection(2);
    EXPECT_NEAR(1.2f, d2.x, Tol);
    EXPECT_NEAR(2.0f, d2.y, Tol);
    EXPECT_EQ(7.0f, d2.z);
    EXPECT_EQ((TD3DVector{1, 2, 3}), p.GetOffset_CamDirection(0));
    const TD3DVector c1 = p.GetOffset_CamPosition(1);
    EXPECT_NEAR(-0.75f, c1.x, Tol);
    EXPECT_NEAR(-1.0f, c1.y, Tol);
    EXPECT_EQ(6.0f, c1.z);
}

TEST_F(PresetLayoutRules, SoftedgeSidesWithoutAutomaticCalculationNeedOverlapInRange) {
    TPreset p(Manager.get());
    p.SetWithinUpdate(true);
    p.SetAdaptersCount(2);
    p.SetDrawSoftedgeMasks(true);
    p.SetAutomatic_SoftedgeMaskCalculation(false);
    p.SetHeadSoftedgeOverlapping(0, vsaRight, true);
    p.SetHeadSoftedgeOverlapping(0, vsaTop, true);
    p.SetHeadSoftedgeOverlapping(0, vsaCenter, true);
    p.SetResulting_SoftedgeOverlapping({0.2f, 1.0f}); // Y not strictly inside (0, 1)
    p.SetWithinUpdate(false);
    p.Update_Preset();
    EXPECT_TRUE(p.GetActuallyUsingSoftedgeArea(0, vsaRight));
    EXPECT_FALSE(p.GetActuallyUsingSoftedgeArea(0, vsaTop));
    EXPECT_TRUE(p.GetActuallyUsingSoftedgeArea(0, vsaCenter));
    EXPECT_EQ((TZRL_PointSingle{0.2f, 1.0f}), p.Resulting_SoftedgeOverlapping());
}

TEST_F(PresetLayoutRules, ChangeTagMovesOnlyWhenTheResultChanges) {
    TPreset p(Manager.get());
    p.SetAdaptersCount(3);
    p.SetMode(pmLeftToRight);
    p.SetAspectratio_Preset(3.6f);
    const int32_t tag = p.LastChangeTAG();
    p.Update_Preset();
    EXPECT_EQ(tag, p.LastChangeTAG());
    p.SetAspectratio_Preset(4.0f); // a layout setter counts through the layout
    EXPECT_EQ(tag + 1, p.LastChangeTAG());
}

TEST_F(PresetLayoutRules, RenderedPresetInMultiheadModeAsksForCameraUpdate) {
    Renderer.MultiheadMode = true;
    const int before = Renderer.CameraAndViewUpdates;
    Manager->CurrentPreset_Rendered()->Update_Preset();
    EXPECT_GT(Renderer.CameraAndViewUpdates, before);
}

} // namespace
