// Warps: the point set's editing arithmetic, the warp file, the mesh
// calculation and the warp manager.

#include "PresetTestSupport.h"
#include "core/Globale_Definitionen.h"
#include "core/MessageBox.h"
#include "multihead/ZRL_Warp_Configuration.h"
#include "multihead/ZRL_Warp_Manager.h"
#include "multihead/ZRL_Warp_Rendering.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace marlith::test {
namespace {

// A file that cannot be opened gives an empty array, the same as an empty file, so a comparison of
// two results proves something only once both files are known to exist.
QByteArray ReadBytes(const QString& FileName) {
    QFile f(FileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERT needs a function returning void, and a failure leaves only this helper: the calling
// test runs on with whatever file is there. Truncate matters when a longer file is replaced, since
// its tail would otherwise remain behind the new text.
void WriteText(const QString& FileName, const QByteArray& Text) {
    QFile f(FileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Text);
}

// The folder is removed with all its content and then made again, because the warp configurations
// write their files straight into it.
void ClearWarpFolder() {
    QDir(Path_Warp()).removeRecursively();
    QDir().mkpath(Path_Warp());
}

QString WarpFile(const QString& Name) { return Path_Warp() + QLatin1Char('/') + Name; }

// Collects the factors of the points between a corner and the next one, in ring order. The points
// form a closed ring, so the walk ends at the first point that is not of type wptPointInLine; the
// corner's own factor is not part of the result.
std::vector<float> Factors(const TZRL_WarpBezierPoint& Line) {
    std::vector<float> out;
    for (const TZRL_WarpBezierPoint* p = Line.NextPoint; p && p->PointType == wptPointInLine; p = p->NextPoint)
        out.push_back(p->SourceFactor);
    return out;
}

// The point goes directly behind After whatever its factor, so ring order is the order of
// insertion and a line can be left unsorted on purpose. Returning the new point lets calls be
// chained to build a line from left to right.
TZRL_WarpBezierPoint* AddLinePoint(TZRL_WarpBezierScreen& S, TZRL_WarpBezierPoint* After, float Factor) {
    TZRL_WarpBezierPoint* p = S.InsertLinePointAfter(After, wptPointInLine);
    p->SourceFactor = Factor;
    return p;
}

// Gives each test an empty warp folder, so files left by an earlier test cannot be loaded in place
// of defaults or change the counts of available warps.
class Warp : public ::testing::Test {
protected:
    void SetUp() override { ClearWarpFolder(); }
    // The hook is global and outlives the test that set it; resetting it here also covers a test
    // that ended early on a failed ASSERT.
    void TearDown() override { SetMessageBoxHook(nullptr); }
};

// ---- Point set ----------------------------------------------------------------

TEST(WarpPoints, ClearPointsLeavesTheFourDefaultCornersLinkedClockwise) {
    TZRL_WarpBezierScreen s(nullptr);
    AddLinePoint(s, &s.TopLine, 0.5f);
    AddLinePoint(s, &s.RightLine, 0.3f);
    AddLinePoint(s, &s.BottomLine, 0.6f);
    AddLinePoint(s, &s.LeftLine, 0.2f);
    s.AppendAdditionalPoint();
    s.AppendAdditionalPoint();
    s.TopLine.DestPosition = {1, 2, 3};
    s.TexTopRight.DestPosition = {5, 5, 0};
    s.ClearPoints();

    // Each corner carries the name of the edge that starts at it: TopLine is the top left corner,
    // RightLine the top right, BottomLine the bottom right and LeftLine the bottom left.
    EXPECT_EQ(s.TopLine.NextPoint, &s.RightLine);
    EXPECT_EQ(s.RightLine.NextPoint, &s.BottomLine);
    EXPECT_EQ(s.BottomLine.NextPoint, &s.LeftLine);
    EXPECT_EQ(s.LeftLine.NextPoint, &s.TopLine);
    EXPECT_EQ(s.TopLine.PrevPoint, &s.LeftLine);
    EXPECT_EQ(s.AdditionalPoints, nullptr);
    EXPECT_EQ(s.TopLine.DestPosition, (TD3DVector{-0.5f, 0.5f, 0}));
    // The vector follows the direction of the ring, and the bottom edge is run from right to left,
    // hence -1.
    EXPECT_EQ(s.BottomLine.ControlVectorNext, (TD3DVector{-1, 0, 0}));
    EXPECT_TRUE(s.LeftLine.ControlVectorPrevLengthLinear);
    EXPECT_EQ(s.RightLine.ControlVectorNextLength, 1.0f);
    // Texture corners lie in a 0 to 1 square with its origin at the top left, while the border
    // corners are centred on zero and run from -0.5 to 0.5 with up as positive.
    EXPECT_EQ(s.TexTopRight.DestPosition, (TD3DVector{1, 0, 0}));
    EXPECT_EQ(s.TexTopRight.ControlVectorPrevLength, 0.0f);
    EXPECT_EQ(s.TopLine.AssignedWarpTexPoint, &s.TexTopLeft);
    EXPECT_EQ(s.TexBottomLeft.AssignedWarpPoint, &s.LeftLine);
}

TEST(WarpPoints, TextureResetChangesOnlyTheNamedParts) {
    TZRL_WarpBezierScreen s(nullptr);
    s.TexTopRight.SourcePosition = {9, 9, 0};
    s.TexTopRight.DestPosition = {8, 8, 0};
    s.TexTopRight.ControlVectorPrev = {7, 7, 0};
    s.TexTopRight.ControlVectorNext = {6, 6, 0};
    s.TexTopRight.ControlVectorPrevLengthFixed = true;
    // Only the second flag is set, and it covers the next control vector alone. All fields were
    // given values unlike the defaults first, so a part reset by mistake would show. The new
    // vector {0, 1, 0} points down the right side, as texture coordinates grow downwards.
    s.ResetTopRightTex(false, true, false, false);
    EXPECT_EQ(s.TexTopRight.SourcePosition, (TD3DVector{9, 9, 0}));
    EXPECT_EQ(s.TexTopRight.DestPosition, (TD3DVector{8, 8, 0}));
    EXPECT_EQ(s.TexTopRight.ControlVectorPrev, (TD3DVector{7, 7, 0}));
    EXPECT_EQ(s.TexTopRight.ControlVectorNext, (TD3DVector{0, 1, 0}));
    EXPECT_TRUE(s.TexTopRight.ControlVectorPrevLengthFixed);
}

TEST(WarpPoints, SortLineIsOneForwardPassThatClamps) {
    struct Case {
        std::vector<float> In, Out;
    };
    const Case cases[] = {
        {{0.2f, 0.6f, 0.4f}, {0.2f, 0.4f, 0.6f}},
        {{0.5f, 0.3f, 0.2f}, {0.3f, 0.2f, 0.5f}},
        {{0.2f, 0.4f, 0.1f}, {0.2f, 0.1f, 0.4f}},
        {{-0.2f, 1.3f}, {0.0f, 1.0f}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        TZRL_WarpBezierScreen s(nullptr);
        TZRL_WarpBezierPoint* last = &s.TopLine;
        for (float f : c.In)
            last = AddLinePoint(s, last, f);
        // The starting corner must stand at factor 0, so sorting has to put this value right as
        // well.
        s.TopLine.SourceFactor = -1;
        s.SortLine(&s.TopLine);
        EXPECT_EQ(Factors(s.TopLine), c.Out) << c.In.size();
        EXPECT_EQ(s.TopLine.SourceFactor, 0.0f);
        // The ring stays intact in both directions.
        int n = 0;
        // The n == 0 part lets the loop start on the very point that also ends it. Swapping
        // relinks points in two directions, and a missed back link would go unnoticed by Factors,
        // which only follows NextPoint.
        for (TZRL_WarpBezierPoint* p = &s.TopLine; n == 0 || p != &s.TopLine; p = p->NextPoint, ++n)
            EXPECT_EQ(p->NextPoint->PrevPoint, p);
        // The four corners come on top of the inserted points, so a line of three gives a ring of
        // seven.
        EXPECT_EQ(n, int(c.In.size()) + 4);
    }
    TZRL_WarpBezierScreen s(nullptr);
    // There is nothing to compare here; the call only has to return when it is given no line.
    s.SortLine(nullptr);
}

// ---- Warp file ----------------------------------------------------------------

TEST_F(Warp, ANewWarpWritesItsDefaultFile) {
    TZRL_WarpConfiguration w(nullptr, WarpFile(QStringLiteral("Fresh.KTR_Warp")), wtWarp);
    EXPECT_EQ(w.FileName(), WarpFile(QStringLiteral("Fresh.KTR_Warp")));
    EXPECT_EQ(w.GetName(), QStringLiteral("Fresh"));
    const QString text = QString::fromLatin1(ReadBytes(w.FileName()));
    // This is 1.02 held in single precision and written with 15 significant digits, so the text is
    // longer than the number suggests.
    EXPECT_TRUE(text.contains(QStringLiteral("Version=1.01999998092651"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[Point_3]")));
    // Sections count from 0, so four corners end at Point_3 and a further section would mean an
    // extra point.
    EXPECT_FALSE(text.contains(QStringLiteral("[Point_4]")));
    EXPECT_TRUE(text.contains(QStringLiteral("[TexPoint_3]")));
    EXPECT_FALSE(text.contains(QStringLiteral("[InnerPoint_")));
}

TEST_F(Warp, SaveAndLoadReproduceEveryStoredFieldByteExact) {
    const QString first = WarpFile(QStringLiteral("Shape.KTR_Warp"));
    const QString second = WarpFile(QStringLiteral("Again.KTR_Warp"));
    {
        TZRL_WarpConfiguration w(nullptr, first, wtWarp);
        TZRL_WarpBezierScreen& s = w.WarpBezierScreen();
        TZRL_WarpBezierPoint* p = AddLinePoint(s, &s.TopLine, 0.3f);
        p->DestPosition = {0.1f, 0.62f, 0.01f};
        p->ControlVectorNext = {1.02f, -0.333333f, 0};
        p->ControlVectorsRelative = true;
        // A factor with more digits than single precision holds, and the 1e-7 below, show up any
        // rounding when numbers are turned into text and back.
        AddLinePoint(s, p, 0.7f)->ControlVectorPrevLength = 0.123456789f;
        AddLinePoint(s, &s.LeftLine, 0.5f)->SourcePosition = {0.25f, 0.75f, 1e-7f};
        s.TexBottomLeft.DestPosition = {0.05f, 0.9f, 0};
        s.TexTopLeft.ControlVectorNextLengthFixed = true;
        TZRL_WarpBezierPoint* a = w.AddAdditionalPointAtCentre();
        a->DestPosition = {0.55f, 0.45f, 0};
        a->CalcType = wapctLinear;
        w.AddAdditionalPointAtCentre()->TopAncor = 0.1f;
        w.SetGridResolutionX(17);
        w.SetWarpCalcType(mctProgressiveWeighted);
        w.SetUseDepthBuffer(true);
        w.SetWarpView_KeyStoneY(-12.5f);
        // The constructor has already written this file, so true is passed to replace it without a
        // question.
        ASSERT_TRUE(w.Save(first, true));
    }
    // A second object reads the file from disk, so the values compared below can only come from
    // what was stored.
    TZRL_WarpConfiguration r(nullptr, first, wtWarp);
    EXPECT_EQ(Factors(r.WarpBezierScreen().TopLine), (std::vector<float>{0.3f, 0.7f}));
    EXPECT_EQ(r.TopLine()->NextPoint->ControlVectorNext, (TD3DVector{1.02f, -0.333333f, 0}));
    EXPECT_EQ(r.GridResolutionX(), 17);
    EXPECT_EQ(r.WarpCalcType(), mctProgressiveWeighted);
    ASSERT_NE(r.FirstAdditionalPoint(), nullptr);
    EXPECT_EQ(r.FirstAdditionalPoint()->CalcType, wapctLinear);
    ASSERT_TRUE(r.Save(second, true));
    // Comparing the bytes of both files also covers the stored fields that have no expectation of
    // their own, such as the texture points, the anchors and the depth buffer switch.
    EXPECT_EQ(ReadBytes(first), ReadBytes(second));
}

// The sections hold types 0, 4, 1 and 2, so the corner of type 3 is absent and the border is
// dropped as a whole: neither the -0.7 of the first corner nor the line point at 0.5 is kept.
// Texture and inner points are read independently of that.
TEST_F(Warp, ABorderWithoutAllFourCornersLoadsAsTheDefaultButKeepsTexAndInnerPoints) {
    const QString file = WarpFile(QStringLiteral("Three.KTR_Warp"));
    WriteText(file, "[KTR_WARP_Global]\r\nVersion=1.01999998092651\r\n"
                    "[Point_0]\r\nType=0\r\nPositionX=-0.7\r\n"
                    "[Point_1]\r\nType=4\r\nSourceFactor=0.5\r\n"
                    "[Point_2]\r\nType=1\r\n[Point_3]\r\nType=2\r\n"
                    "[TexPoint_1]\r\nPositionX=0.8\r\n"
                    "[InnerPoint_0]\r\nType=5\r\nPositionX=0.6\r\n"
                    "[InnerPoint_1]\r\nType=4\r\n"
                    "[InnerPoint_2]\r\nType=5\r\n");
    TZRL_WarpConfiguration w(nullptr, file, wtWarp);
    EXPECT_EQ(w.TopLine()->NextPoint, w.RightLine());
    EXPECT_EQ(w.TopLine()->DestPosition.x, -0.5f);
    EXPECT_EQ(w.WarpBezierScreen().TexTopRight.DestPosition.x, 0.8f);
    ASSERT_NE(w.FirstAdditionalPoint(), nullptr);
    EXPECT_EQ(w.FirstAdditionalPoint()->DestPosition.x, 0.6f);
    // The file gives no anchors, so the point keeps the default, which reaches a quarter of the
    // picture to the right of the centre.
    EXPECT_EQ(w.FirstAdditionalPoint()->RightAncor, 0.75f);
    // InnerPoint_1 has a type that does not belong to an inner point, and reading stops there, so
    // the valid InnerPoint_2 behind it is not loaded either.
    EXPECT_EQ(w.FirstAdditionalPoint()->NextPoint, nullptr);
}

TEST_F(Warp, AFileOfAnotherVersionChangesNothing) {
    const QString file = WarpFile(QStringLiteral("Old.KTR_Warp"));
    WriteText(file, "[KTR_WARP_Global]\r\nVersion=1.01\r\nGridResolutionX=3\r\n");
    TZRL_WarpConfiguration w(nullptr, file, wtWarp);
    // The version has to match; a file marked 1.01 is refused even though its grid value is
    // usable, and the default of 40 stays.
    EXPECT_FALSE(w.Load(file, true));
    EXPECT_EQ(w.GridResolutionX(), 40);
}

TEST_F(Warp, AMeshLargerThanTheEditorsMakeIsRefusedBeforeAnythingChanges) {
    const QString file = WarpFile(QStringLiteral("Huge.KTR_Warp"));
    WriteText(file, "[KTR_WARP_Global]\r\nVersion=1.01999998092651\r\nGridResolutionX=1000000\r\n"
                    "GridResolutionY=3\r\n");
    TZRL_WarpConfiguration w(nullptr, WarpFile(QStringLiteral("Other.KTR_Warp")), wtWarp);
    // A height of 12 differs from both the default and the 3 in the file. The 3 is valid in
    // itself, so it would show up here if values were taken over before the whole size had been
    // checked.
    w.SetGridResolutionY(12);
    EXPECT_FALSE(w.Load(file, true));
    EXPECT_EQ(w.GridResolutionX(), 40);
    EXPECT_EQ(w.GridResolutionY(), 12);
    // The editors make no larger one either.
    w.SetGridResolutionX(WarpGridResolution_MAX + 1);
    EXPECT_EQ(w.GridResolutionX(), WarpGridResolution_MAX);
}

TEST_F(Warp, SaveAddsTheTypesEndingAndAsksBeforeOverwriting) {
    TZRL_WarpConfiguration w(nullptr, WarpFile(QStringLiteral("A.KTR_Warp")), wtWarp);
    TZRL_WarpConfiguration e(nullptr, WarpFile(QStringLiteral("B")), wtSoftedgeMaskWarp);
    // The ending follows from the type given to the constructor, so the name passed in may come
    // without one.
    EXPECT_EQ(e.FileName(), WarpFile(QStringLiteral("B.KTR_Softedge_warp")));
    EXPECT_TRUE(w.Save(WarpFile(QStringLiteral("Plain")), true));
    EXPECT_TRUE(QFileInfo::exists(WarpFile(QStringLiteral("Plain.KTR_Warp"))));
    // The two types have different endings, so a warp and a softedge warp of the same name lie
    // side by side and do not overwrite each other.
    EXPECT_TRUE(e.Save(WarpFile(QStringLiteral("Plain")), true));
    EXPECT_TRUE(QFileInfo::exists(WarpFile(QStringLiteral("Plain.KTR_Softedge_warp"))));
    // No answer: the existing file stays.
    SetMessageBoxHook([](const QString&, const QString&, uint32_t, int) { return int(IDNO); });
    EXPECT_FALSE(w.Save(WarpFile(QStringLiteral("Plain")), false));
    // An empty name is refused even where no question would be asked.
    EXPECT_FALSE(w.Save(QString(), true));
}

// Only the part from the last dot on is cut, so earlier dots belong to the name. A file that
// consists of nothing but the ending keeps its whole name, since cutting it would leave an empty
// one.
TEST(WarpName, IsTheFileNameWithoutItsLastExtension) {
    const struct {
        const char* File;
        const char* Name;
    } cases[] = {{"My.Warp.KTR_Warp", "My.Warp"}, {".KTR_Warp", ".KTR_Warp"}, {"Left.KTR_Warp", "Left"}};
    // This test does not use the fixture and has to empty the folder itself.
    ClearWarpFolder();
    for (const auto& c : cases) {
        TZRL_WarpConfiguration w(nullptr, WarpFile(QLatin1String(c.File)), wtWarp);
        EXPECT_EQ(w.GetName(), QLatin1String(c.Name)) << c.File;
    }
    EXPECT_EQ(TZRL_WarpConfiguration_Manager::FileNameToWarpName(QStringLiteral("/x/Left.KTR_Warp")),
              QStringLiteral("Left"));
}

// ---- Calculation --------------------------------------------------------------

TEST_F(Warp, TheDefaultSetMapsTheGridUndistortedForEveryMeshType) {
    // With default points the mesh must reproduce the plain rectangle: factors 0.25 and 0.1 give
    // the position -0.25, 0.4 and the texture coordinates 0.25, 0.1. The vertical sign flips
    // because the factor runs down while positions run up.
    TZRL_WarpConfiguration w(nullptr, WarpFile(QStringLiteral("Flat.KTR_Warp")), wtWarp);
    w.CalculateWarpPoints();
    for (auto type : {mctConstantWeighted, mctHalfConstantWeighted, mctProgressiveWeighted}) {
        w.SetWarpCalcType(type);
        for (float fx : {0.0f, 0.25f, 0.5f, 0.8f, 1.0f})
            for (float fy : {0.0f, 0.1f, 0.5f, 1.0f}) {
                TZRL_D3D_Warp_Vertex v{};
                w.CalcWarpVertexFor(fx, fy, v, true, nullptr);
                EXPECT_NEAR(v.x, fx - 0.5f, 1e-6) << int(type) << " " << fx << " " << fy;
                EXPECT_NEAR(v.y, 0.5f - fy, 1e-6);
                EXPECT_NEAR(v.z, 0, 1e-6);
                EXPECT_NEAR(v.tu, fx, 1e-6);
                EXPECT_NEAR(v.tv, fy, 1e-6);
            }
    }
}

TEST_F(Warp, ALinePointBendsTheEdgeThroughItOrHalfway) {
    struct Case {
        TZRL_MeshCalcType Type;
        float ExpectedY; // at the top edge's middle
    };
    // The point is lifted 0.2 above the straight edge at 0.5. Constant weighting takes the edge
    // through it at 0.7; half constant weighting takes only half the lift, giving 0.6.
    const Case cases[] = {{mctConstantWeighted, 0.7f}, {mctHalfConstantWeighted, 0.6f}};
    for (const Case& c : cases) {
        TZRL_WarpConfiguration w(nullptr, WarpFile(QStringLiteral("Bent.KTR_Warp")), wtWarp);
        TZRL_WarpBezierPoint* p = AddLinePoint(w.WarpBezierScreen(), w.TopLine(), 0.5f);
        p->DestPosition = {0, 0.7f, 0};
        p->ControlVectorPrev = {1, 0, 0};
        p->ControlVectorNext = {1, 0, 0};
        p->ControlVectorPrevLengthLinear = true;
        p->ControlVectorNextLengthLinear = true;
        w.SetWarpCalcType(c.Type);
        w.CalculateWarpPoints();
        // The curve has to meet the corners exactly at both ends, hence the comparison without
        // tolerance; otherwise neighbouring edges would not join.
        EXPECT_EQ(w.BezierLinePositionAt(0, *w.TopLine()), w.TopLine()->DestPosition);
        EXPECT_EQ(w.BezierLinePositionAt(1, *w.TopLine()), w.RightLine()->DestPosition);
        TD3DVector v;
        w.CalcVertexFor(0.5f, 0, v, nullptr);
        EXPECT_NEAR(v.x, 0, 1e-6) << int(c.Type);
        EXPECT_NEAR(v.y, c.ExpectedY, 1e-6) << int(c.Type);
    }
}

// An inner point sits in 0 to 1 coordinates, so 0.6 means a push of 0.1 to the right of the
// centre. The push is full at the point itself and has faded to nothing at the anchors, 0.25 and
// 0.75, and beyond them.
TEST_F(Warp, AnAdditionalPointMovesItsBoxButNotItsEdge) {
    TZRL_WarpConfiguration w(nullptr, WarpFile(QStringLiteral("Push.KTR_Warp")), wtWarp);
    TZRL_WarpBezierPoint* a = w.AddAdditionalPointAtCentre();
    a->DestPosition = {0.6f, 0.5f, 0};
    w.CalculateWarpPoints();
    const struct {
        float Fx, Fy, Dx;
    } cases[] = {{0.5f, 0.5f, 0.1f}, {0.25f, 0.5f, 0}, {0.5f, 0.75f, 0}, {0.9f, 0.5f, 0}};
    for (const auto& c : cases) {
        TD3DVector v;
        w.CalcVertexFor(c.Fx, c.Fy, v, nullptr);
        EXPECT_NEAR(v.x, c.Fx - 0.5f + c.Dx, 1e-6) << c.Fx << " " << c.Fy;
        EXPECT_NEAR(v.y, 0.5f - c.Fy, 1e-6);
    }
    TD3DVector v;
    // Passing a point as the last argument leaves its own push out, so the centre comes back as 0
    // instead of 0.1. The source handle stands at that unpushed place.
    w.CalcVertexFor(0.5f, 0.5f, v, a);
    EXPECT_NEAR(v.x, 0, 1e-6);
    EXPECT_NEAR(a->MouseControlVectorSource.x, 0, 1e-6);
}

TEST_F(Warp, ProgressiveBlendFollowsTheSideCurveAtTheSideEdge) {
    TZRL_WarpConfiguration w(nullptr, WarpFile(QStringLiteral("Sides.KTR_Warp")), wtWarp);
    w.SetWarpCalcType(mctProgressiveWeighted);
    // Bow the left line outwards; the top and bottom stay straight.
    w.LeftLine()->ControlVectorNext = {-1, 1, 0};
    w.TopLine()->ControlVectorPrev = {1, 1, 0};
    TD3DVector v;
    w.CalcVertexFor(0, 0.5f, v, nullptr);
    // The line's parameter runs from bottom to top and the vertical factor from top to bottom; at
    // 0.5 both mean the same place, so no conversion is needed.
    const TD3DVector left = w.BezierLinePositionAt(0.5f, *w.LeftLine());
    EXPECT_NEAR(v.x, left.x, 1e-6);
    EXPECT_NEAR(v.y, left.y, 1e-6);
    EXPECT_LT(v.x, -0.5f);
}

TEST_F(Warp, LinearLengthIsTheParameterDistanceToTheNeighbour) {
    TZRL_WarpConfiguration w(nullptr, WarpFile(QStringLiteral("Len.KTR_Warp")), wtWarp);
    TZRL_WarpBezierPoint* p = AddLinePoint(w.WarpBezierScreen(), w.TopLine(), 0.3f);
    AddLinePoint(w.WarpBezierScreen(), p, 0.7f);
    // The corners are left out because they are linear by default; the inserted points have to be
    // switched over.
    for (TZRL_WarpBezierPoint* q = w.TopLine()->NextPoint; q != w.RightLine(); q = q->NextPoint) {
        q->ControlVectorPrev = q->ControlVectorNext = {1, 0, 0};
        q->ControlVectorPrevLengthLinear = q->ControlVectorNextLengthLinear = true;
    }
    w.CalculateWarpPoints();
    // The top line's points stand at 0, 0.3, 0.7 and 1. The distances are therefore 0.3, 0.4 and
    // 0.3, the last being 1 - 0.7 and stored at the right-hand corner. The right line has no
    // points between its corners, so its length is the full 1.
    EXPECT_FLOAT_EQ(w.RightLine()->ControlVectorPrevLength, 0.3f);
    EXPECT_FLOAT_EQ(w.TopLine()->ControlVectorNextLength, 0.3f);
    EXPECT_FLOAT_EQ(p->ControlVectorNextLength, 0.4f);
    EXPECT_FLOAT_EQ(w.BottomLine()->ControlVectorPrevLength, 1.0f);
}

// ---- Render mesh --------------------------------------------------------------

TEST(WarpRenderMesh, GridCellsAreTwoTrianglesFromTheLowerLeft) {
    const std::vector<uint32_t> i = Warp_GridIndices(40, 40);
    // 40 by 40 cells make 1600 cells, or 3200 triangles of three indices each.
    ASSERT_EQ(i.size(), 3200u * 3);
    // A row has 41 vertices, one more than its cells, so vertex 41 lies directly below vertex 0.
    // Both triangles start there and share the diagonal from 41 to 1.
    EXPECT_EQ(std::vector<uint32_t>(i.begin(), i.begin() + 6), (std::vector<uint32_t>{41, 0, 1, 41, 1, 42}));
    // The last index is the last vertex of the 41 by 41 grid: 1681 vertices counted from 0.
    EXPECT_EQ(i.back(), 1680u);
}

TEST_F(Warp, KeystoneTiltsThePictureAboutItsOppositeEdge) {
    TZRL_WarpConfiguration w(nullptr, WarpFile(QStringLiteral("Key.KTR_Warp")), wtWarp);
    const TD3DMatrix none = Warp_OutputWorldMatrix(w);
    TD3DMatrix identity;
    D3DMatrixIdentity(identity);
    // Without a keystone the matrix has to be the identity to the bit, not merely close to it.
    EXPECT_EQ(none, identity);
    w.SetWarpView_KeyStoneX(10);
    const TD3DMatrix m = Warp_OutputWorldMatrix(w);
    TD3DVector top, bottom;
    D3DVec3TransformCoordAffine(top, TD3DVector{0.3f, 0.5f, 0}, m);
    D3DVec3TransformCoordAffine(bottom, TD3DVector{0, -0.5f, 0}, m);
    EXPECT_NEAR(top.x, 0.3f, 1e-6);
    EXPECT_NEAR(top.y, 0.5f, 1e-6);
    EXPECT_NEAR(top.z, 0, 1e-6);
    // Over a height of 1, a tilt of 10 degrees moves the far edge by about 0.17 in depth. The
    // absolute value leaves the direction open.
    EXPECT_GT(std::fabs(bottom.z), 0.1f);
}

// A warp file whose points lie far outside the head: values up to the
// bound are taken as stored and give finite vertices; values beyond it
// (near the single-precision limit, where the mesh arithmetic overflows to
// infinite vertices) are refused and the point keeps its default.
TEST_F(Warp, ValuesBeyondTheBoundAreRefusedAndTheMeshStaysFinite) {
    struct TCase {
        const char* Value;
        float Taken; // the top-left corner's x as loaded
    };
    // The bound of 1000000 itself is still accepted and 1000001 is not. 1e30 is a valid
    // single-precision number, but its square is not, so checking the input for infinity alone
    // would not be enough.
    const TCase cases[] = {{"1000000", 1e6f}, {"-250", -250.0f}, {"3e38", -0.5f}, {"-3e38", -0.5f},
                           {"1e30", -0.5f}, {"1000001", -0.5f}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Value);
        const QByteArray v(c.Value);
        const QString file = WarpFile(QStringLiteral("Far.KTR_Warp"));
        // All four corner types are present here, so the border is accepted and a refusal concerns
        // single values, not the file.
        WriteText(file, "[KTR_WARP_Global]\r\nVersion=1.01999998092651\r\nGridResolutionX=4\r\nGridResolutionY=4\r\n"
                        "KeyStoneX=" + v + "\r\n"
                        "[Point_0]\r\nType=0\r\nPositionX=" + v + "\r\nCVNextX=" + v + "\r\nCVNextLength=" + v + "\r\n"
                        "[Point_1]\r\nType=4\r\nSourceFactor=0.5\r\nPositionY=" + v + "\r\nCVPrevX=" + v +
                        "\r\nCVsRelative=1\r\n"
                        "[Point_2]\r\nType=1\r\nPositionX=" + v + "\r\n[Point_3]\r\nType=2\r\nPositionY=" + v +
                        "\r\n[Point_4]\r\nType=3\r\n"
                        "[TexPoint_0]\r\nPositionX=" + v + "\r\n"
                        "[InnerPoint_0]\r\nType=5\r\nPositionX=" + v + "\r\nPositionY=" + v + "\r\n");
        TZRL_WarpConfiguration w(nullptr, file, wtWarp);
        EXPECT_EQ(w.TopLine()->DestPosition.x, c.Taken);
        ASSERT_NE(w.FirstAdditionalPoint(), nullptr);
        // A refused inner point's x stays where a new inner point stands.
        TZRL_WarpConfiguration fresh(nullptr, WarpFile(QStringLiteral("Fresh.KTR_Warp")), wtWarp);
        const float inner = fresh.AddAdditionalPointAtCentre()->DestPosition.x;
        // A corner value of -0.5 marks the cases where the input was refused; the inner point then
        // falls back to its own default, which differs from the corner's.
        EXPECT_EQ(w.FirstAdditionalPoint()->DestPosition.x, c.Taken == -0.5f ? inner : c.Taken);
        w.CalculateWarpPoints();
        for (auto type : {mctConstantWeighted, mctHalfConstantWeighted, mctProgressiveWeighted}) {
            w.SetWarpCalcType(type);
            // Steps of a quarter, ends included, hit the vertices of the 4 by 4 grid set in the
            // file.
            for (int i = 0; i <= 4; ++i)
                for (int j = 0; j <= 4; ++j) {
                    TZRL_D3D_Warp_Vertex x{};
                    w.CalcWarpVertexFor(float(i) / 4, float(j) / 4, x, false, nullptr);
                    EXPECT_TRUE(std::isfinite(x.x) && std::isfinite(x.y) && std::isfinite(x.z) &&
                                std::isfinite(x.tu) && std::isfinite(x.tv))
                        << int(type) << " at " << i << "," << j << ": " << x.x << " " << x.y << " " << x.z;
                }
        }
        // The keystone angle was given the same extreme value, so the output matrix has to stay
        // finite too.
        TD3DVector p;
        D3DVec3TransformCoordAffine(p, TD3DVector{0.5f, -0.5f, 0}, Warp_OutputWorldMatrix(w));
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    }
}

// ---- Manager ------------------------------------------------------------------

using WarpManager = TWithPresetManager<Warp>;

TEST_F(WarpManager, LoadsEachWarpOnceAndReleasesThemAll) {
    ClearWarpFolder();
    TZRL_WarpConfiguration_Manager m(&Renderer, Manager.get());
    m.UpdateAvailableWarpNames();
    // The folder is empty, yet the default warp is listed; its file appears only once the warp is
    // requested.
    EXPECT_EQ(m.AvailableWarpCount(), 1);
    EXPECT_EQ(m.GetAvailableWarpName(0), QStringLiteral("user warp"));
    EXPECT_EQ(m.GetAvailableWarpName(1), QString());

    // An empty name stands for the default warp, and the different spelling below has to find the
    // same object instead of loading a second one.
    TZRL_WarpConfiguration* def = m.GetWarpByName(QString());
    ASSERT_NE(def, nullptr);
    EXPECT_TRUE(QFileInfo::exists(WarpFile(QStringLiteral("user warp.KTR_Warp"))));
    EXPECT_EQ(m.GetWarpByName(QStringLiteral("USER WARP")), def);
    // Softedge warps are kept in a list of their own, so the same name gives a different object
    // and does not add to LoadedWarpCount.
    TZRL_WarpConfiguration* edge = m.GetSoftedgeWarpByName(QStringLiteral("user warp"));
    EXPECT_NE(edge, def);
    EXPECT_EQ(edge->WarpType(), wtSoftedgeMaskWarp);
    // An unknown extension is replaced by the one of the type, so the file is created as
    // Second.KTR_Warp.
    m.GetWarpByName(QStringLiteral("Second.old"));
    EXPECT_TRUE(QFileInfo::exists(WarpFile(QStringLiteral("Second.KTR_Warp"))));
    EXPECT_EQ(m.LoadedWarpCount(), 2);
    m.UpdateAvailableWarpNames();
    EXPECT_EQ(m.AvailableWarpCount(), 2);
    // The manager owns the warps, so the pointers fetched above must not be used after this call.
    m.UnloadWarps();
    EXPECT_EQ(m.LoadedWarpCount(), 0);
    EXPECT_EQ(m.LoadedSoftedgeWarpCount(), 0);
}

TEST_F(WarpManager, WarpPerHeadInMultiheadModeElseTheGlobalSwitch) {
    TZRL_WarpConfiguration_Manager m(&Renderer, Manager.get());
    Renderer.State.Backbuffer_RenderTargetTexture_Enabled = true;
    m.SetGlobalWarpEnabled(true);
    EXPECT_TRUE(m.WarpEnabledForHead(0));
    // Head -1 asks whether a warp is enabled at all, not for one particular head.
    EXPECT_TRUE(m.WarpEnabledForHead(-1));

    Renderer.MultiheadMode = true;
    auto* preset = Manager->CurrentPreset_Rendered();
    ASSERT_NE(preset, nullptr);
    ASSERT_GE(preset->GetAdaptersCount(), 1);
    // The global switch is still on, but in multihead mode only the settings of the heads count.
    EXPECT_FALSE(m.WarpEnabledForHead(0));
    EXPECT_FALSE(m.WarpEnabledForHead(-1));
    preset->GetAdapterConfig(preset->GetAdaptersCount() - 1)->WarpEnabled = true;
    EXPECT_TRUE(m.WarpEnabledForHead(preset->GetAdaptersCount() - 1));
    EXPECT_TRUE(m.WarpEnabledForHead(-1));
    // The index just past the last head gives false instead of reaching beyond the preset's heads.
    EXPECT_FALSE(m.WarpEnabledForHead(preset->GetAdaptersCount()));
}

TEST_F(WarpManager, SwitchingTheGlobalWarpOnWithoutRenderTextureReinitialises) {
    TZRL_WarpConfiguration_Manager m(&Renderer, Manager.get());
    m.SetGlobalWarpEnabled(true);
    // Setting the same state again is no change, so only one reason for reinitialising may be
    // recorded.
    m.SetGlobalWarpEnabled(true);
    EXPECT_EQ(Renderer.ReInitReasons, QStringList{QStringLiteral("Changed by global warp")});
    const int tag = m.LastChangeTAG();
    m.SetGlobalWarpName(QStringLiteral("USER WARP"));
    // Names are compared without regard to case, so the default name in capitals leaves the change
    // tag alone, while a different name raises it by exactly one.
    EXPECT_EQ(m.LastChangeTAG(), tag);
    m.SetGlobalWarpName(QStringLiteral("Dome"));
    EXPECT_EQ(m.LastChangeTAG(), tag + 1);
}

TEST_F(WarpManager, AReceivedWarpFileReloadsTheWarpOfTheHeadsThatUseIt) {
    ClearWarpFolder();
    TZRL_WarpConfiguration_Manager m(&Renderer, Manager.get());
    auto* preset = Manager->CurrentPreset_Rendered();
    preset->SetAdaptersCount(3);
    ASSERT_EQ(preset->GetAdaptersCount(), 3);
    auto* h0 = preset->GetAdapterConfig(0);
    auto* h1 = preset->GetAdapterConfig(1);
    auto* h2 = preset->GetAdapterConfig(2);
    h0->WarpEnabled = true;
    h0->WarpName = QStringLiteral("dome");
    h1->WarpEnabled = false; // switched off: left alone
    h1->WarpName = QStringLiteral("Dome");
    h2->WarpEnabled = true;
    h2->WarpName = QStringLiteral("Flat");
    h2->SoftedgeMaskWarpEnabled[vsaRight] = true;
    h2->SoftedgeMaskWarpName[vsaRight] = QStringLiteral("Dome");
    TZRL_WarpConfiguration* loaded = m.GetWarpByName(QStringLiteral("Dome"));
    EXPECT_EQ(loaded->GridResolutionX(), 40);

    // The file arrives with other content.
    const QString file = WarpFile(QStringLiteral("Dome.KTR_Warp"));
    QByteArray text = ReadBytes(file);
    // The default file written when the warp was first requested contains this text; only the
    // horizontal resolution is changed.
    text.replace("GridResolutionX=40", "GridResolutionX=7");
    WriteText(file, text);
    const uint32_t flatTag = m.GetWarpByName(QStringLiteral("Flat"))->MeshRebuildTag();
    EXPECT_TRUE(m.UpdateWarpIfUsed(file));
    // The warp is reloaded in place, so the pointer fetched before the update stays valid and
    // shows the new content.
    EXPECT_EQ(loaded->GridResolutionX(), 7);
    // The heads in use now hold the full file name instead of the short one, even where the
    // spelling differed in case.
    EXPECT_EQ(h0->WarpName, file);
    EXPECT_EQ(h1->WarpName, QStringLiteral("Dome"));
    EXPECT_EQ(h2->SoftedgeMaskWarpName[vsaRight], file);
    // The content of Flat has not changed, but its head uses Dome as the softedge mask on the
    // right, so that head's mesh has to be built again.
    EXPECT_NE(m.GetWarpByName(QStringLiteral("Flat"))->MeshRebuildTag(), flatTag);
    EXPECT_FALSE(m.UpdateWarpIfUsed(WarpFile(QStringLiteral("Unused.KTR_Warp"))));
    EXPECT_FALSE(m.UpdateWarpIfUsed(QString()));
}

TEST_F(WarpManager, EditingASoftedgeWarpMarksTheHeadsWarpForRebuild) {
    ClearWarpFolder();
    TZRL_WarpConfiguration_Manager m(&Renderer, Manager.get());
    TZRL_WarpConfiguration* master = m.GetWarpByName(QStringLiteral("Head"));
    TZRL_WarpConfiguration* edge = m.GetSoftedgeWarpByName(QStringLiteral("Edge"));
    // An edited softedge warp does not know which head warp its mask belongs to, so the manager
    // has to be told by name before the edit.
    m.SetTemporaryMasterWarpForCurrentlyEditedWarp(QStringLiteral("Head"));
    const uint32_t before = master->MeshRebuildTag();
    edge->CalculateWarpPoints();
    EXPECT_NE(master->MeshRebuildTag(), before);
    const uint32_t own = master->MeshRebuildTag();
    master->CalculateWarpPoints();
    // Recalculating the head's own warp leaves its rebuild tag as it was; the mark comes from
    // editing the softedge warp.
    EXPECT_EQ(master->MeshRebuildTag(), own);
}

} // namespace
} // namespace marlith::test
