// The mouse editing of warps: hovering, grabbing and dragging handles,
// inserting and deleting points, the editor view, and the limits of moves.

#include "EditingTestSupport.h"
#include "PresetTestSupport.h"
#include "core/Globale_Definitionen.h"
#include "multihead/ZRL_Warp_Configuration.h"
#include "multihead/ZRL_Warp_Manager.h"

#include <QDir>
#include <cmath>
#include <gtest/gtest.h>

namespace marlith::test {
namespace {

// Counts how often the rendering lock was asked for.
class TCountingRenderer final : public TFakeMultiheadRenderer {
public:
    int LockRequests = 0;
    // The count goes up before the base class decides, so a refused request counts as well.
    bool EnterCriticalSection_Rendering(int TimeOutMS) override {
        ++LockRequests;
        return TFakeMultiheadRenderer::EnterCriticalSection_Rendering(TimeOutMS);
    }
};

class WarpEditing : public ::testing::Test {
protected:
    TCountingRenderer Renderer;
    std::unique_ptr<TZRL_WarpConfiguration_Manager> Manager;
    // Belongs to the manager and is fetched anew by SetUp, so point pointers taken before another
    // SetUp call must not be used after it.
    TZRL_WarpConfiguration* W = nullptr;

    // Tests with a case table also call this by hand to give each case a fresh warp. The folder is
    // emptied first so that no warp file from an earlier case is there to be found under the same
    // name. On such a repeated call the new manager is built before the old one is destroyed,
    // because the assignment comes last.
    void SetUp() override {
        QDir(Path_Warp()).removeRecursively();
        QDir().mkpath(Path_Warp());
        Manager = std::make_unique<TZRL_WarpConfiguration_Manager>(&Renderer);
        W = Manager->GetWarpByName(QStringLiteral("Edited"));
        ASSERT_NE(nullptr, W);
        // The handle positions are calculated fields. A test that adds points or changes them
        // directly has to call this again before it reads a handle.
        W->CalculateWarpPoints();
    }
    void TearDown() override { Manager.reset(); }
    // Zero means that every rendering lock taken so far has been given back.
    int Holds() const { return Renderer.RenderingHolds.load(); }
};

// Collects the source factors of the points between a corner and the next one. The walk stops at
// the first point that is not a line point, so the corner itself is left out and a line without
// inserted points gives an empty vector.
std::vector<float> LineFactors(const TZRL_WarpBezierPoint* Corner) {
    std::vector<float> out;
    for (const TZRL_WarpBezierPoint* p = Corner->NextPoint; p && p->PointType == wptPointInLine;
         p = p->NextPoint)
        out.push_back(p->SourceFactor);
    return out;
}

TEST(EditorView, PickRadiusShrinksWithTheZoomDownToAFloor) {
    // The radius is 0.01 divided by the zoom, but not below 0.0005: zoom 100 would give 0.0001 and
    // is raised to the floor. A negative zoom counts by its size, so -2 gives 0.01 / 2 = 0.005.
    // Zero gives the finite radius 10 instead of a division by zero.
    const struct {
        float Zoom;
        float Radius;
    } cases[] = {{1, 0.01f}, {10, 0.001f}, {100, 0.0005f}, {1000, 0.0005f},
                 {0, 10.0f}, {-2, 0.005f}, {0.5f, 0.02f}};
    for (const auto& c : cases)
        EXPECT_NEAR(c.Radius, ZRL_EditorView_PickRadius(c.Zoom), c.Radius * 1e-5) << c.Zoom;
}

// The way back starts from a whole pixel, so rounding costs up to half a pixel in each axis. The
// tolerance is divided by the zoom because a pixel covers less of the plane the further the view
// is zoomed in.
TEST(EditorView, PixelAndEditorPositionAreInverse) {
    const struct {
        float Zoom, PanX, PanY;
        TD3DVector P;
    } cases[] = {{1, 0, 0, {-0.5f, 0.5f, 0}}, {2, 0.1f, -0.2f, {0.3f, -0.1f, 0}}, {0.25f, -1, 1, {2, 3, 0}}};
    const gl::TViewport vp{0, 0, 800, 600, 0, 1};
    for (const auto& c : cases) {
        const TD3DMatrix m = ZRL_EditorOnlyMatrices(true, c.Zoom, c.PanX, c.PanY).WorldViewProj();
        TD3DVector px{}, back{};
        ASSERT_TRUE(ProjectToViewportPixel(c.P, m, vp, px));
        ASSERT_TRUE(ZRL_EditorView_PixelToPlane(QPointF(px.x, px.y).toPoint(), QSize(800, 600), m, back));
        EXPECT_LT(Distance2D(c.P, back), 0.01f / c.Zoom) << c.Zoom;
    }
    // The unit square spans nine tenths of the window at zoom 1.
    TD3DVector tl{};
    ProjectToViewportPixel({-0.5f, 0.5f, 0}, ZRL_EditorOnlyMatrices(false, 1, 0, 0).WorldViewProj(),
                           gl::TViewport{0, 0, 1000, 1000, 0, 1}, tl);
    // A square of 900 pixels in a window of 1000 leaves 100, which is 50 on each side. The small y
    // shows that the positive editor y lies at the top of the window.
    EXPECT_NEAR(50, tl.x, 0.25);
    EXPECT_NEAR(50, tl.y, 0.25);
}

TEST_F(WarpEditing, HoveringMarksTheHandleAndLeavingClearsIt) {
    TEditorMouse mouse(*W);
    EXPECT_TRUE(mouse.MoveTo(W->RightLine()->DestPosition));
    EXPECT_TRUE(W->RightLine()->MouseOver[wptPosition]);
    EXPECT_EQ(W->RightLine(), W->MouseOver_WarpPoint());
    EXPECT_EQ(nullptr, W->Selected_WarpPoint());
    // The middle of the square is far from the corner handles. The result is true again because
    // taking the highlight away needs a redraw too.
    EXPECT_TRUE(mouse.MoveTo({0, 0, 0}));
    EXPECT_FALSE(W->RightLine()->MouseOver[wptPosition]);
    EXPECT_EQ(nullptr, W->MouseOver_WarpPoint());
    EXPECT_FALSE(W->IsDirty());
}

TEST_F(WarpEditing, DraggingAHandleMovesWhatItStandsFor) {
    struct Case {
        const char* Name;
        // Picks or creates the point on the warp it is given. It has to run after SetUp, since
        // every case works on a new warp.
        std::function<TZRL_WarpBezierPoint*(TZRL_WarpConfiguration&)> Point;
        TZRL_WarpPointSelectionType Type;
        TD3DVector Move;
        std::function<void(TZRL_WarpConfiguration&, TZRL_WarpBezierPoint&)> Check;
    };
    const Case cases[] = {
        {"corner position",
         [](auto& w) { return w.TopLine(); },
         wptPosition,
         {0.1f, -0.05f, 0},
         [](auto&, auto& p) {
             // The corner starts at (-0.5, 0.5), and the move of (0.1, -0.05) takes it to (-0.4,
             // 0.45). The tolerance absorbs the rounding of the mouse to whole pixels.
             EXPECT_NEAR(-0.4f, p.DestPosition.x, 0.003f);
             EXPECT_NEAR(0.45f, p.DestPosition.y, 0.003f);
         }},
        {"next control vector",
         [](auto& w) { return w.TopLine(); },
         wptCVNext,
         {0.0f, 0.1f, 0},
         // The handle lies a quarter of the vector away: it turns upwards.
         [](auto&, auto& p) { EXPECT_GT(p.ControlVectorNext.y, 0.2f); }},
        {"additional source",
         [](auto& w) {
             return w.AddAdditionalPoint({0, 0, 0});
         },
         wptPosition,
         {0.1f, 0.1f, 0},
         [](auto&, auto& p) {
             // The editor's middle is 0.5 in source coordinates, and the move to the right adds
             // 0.1.
             EXPECT_NEAR(0.6f, p.SourcePosition.x, 0.003f);
             EXPECT_NEAR(0.4f, p.SourcePosition.y, 0.003f); // v grows downward
             EXPECT_NEAR(0.5f, p.DestPosition.x, 1e-6);     // alone without Shift
             EXPECT_NEAR(0.25f, p.LeftAncor, 1e-6);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SetUp();
        TZRL_WarpBezierPoint* p = c.Point(*W);
        W->CalculateWarpPoints();
        // The drag has to start where the handle can be grabbed: at the calculated handle for a
        // control vector or an inner point's source, and at the destination itself for a corner.
        const TD3DVector h = c.Type == wptCVNext                  ? p->MouseControlVectorNext
                             : p->PointType == wptAdditionalPoint ? p->MouseControlVectorSource
                                                                  : p->DestPosition;
        // Taken after the recalculation, so that a different tag later can only come from the
        // drag.
        const uint32_t meshTag = W->MeshRebuildTag();
        TEditorMouse mouse(*W);
        mouse.Drag(h, {h.x + c.Move.x, h.y + c.Move.y, 0});
        EXPECT_EQ(p, W->Selected_WarpPoint());
        EXPECT_EQ(c.Type, W->Selected_WarpPointType());
        c.Check(*W, *p);
        EXPECT_TRUE(W->IsDirty());
        EXPECT_NE(meshTag, W->MeshRebuildTag());
        EXPECT_EQ(0, Holds());
    }
}

TEST_F(WarpEditing, ShiftMovesAnAdditionalPointWithItsAnchors) {
    TZRL_WarpBezierPoint* a = W->AddAdditionalPoint({0, 0, 0});
    W->CalculateWarpPoints();
    TEditorMouse mouse(*W);
    // Has to be set before the drag, because the messages sent by the drag carry the state of the
    // key.
    mouse.Shift = true;
    mouse.Drag(a->MouseControlVectorDest,
               {a->MouseControlVectorDest.x + 0.1f, a->MouseControlVectorDest.y, 0});
    // Source and destination share their handle: the source is found first.
    EXPECT_NEAR(0.6f, a->SourcePosition.x, 0.003f);
    EXPECT_NEAR(0.6f, a->DestPosition.x, 0.003f);
    // The anchors start a quarter to either side of 0.5, at 0.25 and 0.75. The move of 0.1 in x
    // shifts both by the same amount, to 0.35 and 0.85, while the top anchor stays because y did
    // not change.
    EXPECT_NEAR(0.35f, a->LeftAncor, 0.003f);
    EXPECT_NEAR(0.85f, a->RightAncor, 0.003f);
    EXPECT_NEAR(0.25f, a->TopAncor, 0.003f);
}

TEST_F(WarpEditing, ReleasingEndsTheDragOnceTheMouseLeavesThePoint) {
    TEditorMouse mouse(*W);
    const TD3DVector corner = W->LeftLine()->DestPosition;
    mouse.Drag(corner, {corner.x + 0.05f, corner.y, 0});
    EXPECT_EQ(W->LeftLine(), W->Edited_WarpPoint()); // released on the point
    mouse.MoveTo({0, 0, 0});
    EXPECT_EQ(nullptr, W->Edited_WarpPoint());
    // Ending the edit keeps the selection. The next move, made without a button, must therefore
    // leave the still selected point where it is.
    EXPECT_EQ(W->LeftLine(), W->Selected_WarpPoint());
    const TD3DVector moved = W->LeftLine()->DestPosition;
    mouse.MoveTo({0.2f, 0.2f, 0});
    EXPECT_EQ(moved, W->LeftLine()->DestPosition);
}

TEST_F(WarpEditing, AnUnchangedMessageDuringAnEditIsIgnoredWithoutTheLock) {
    TEditorMouse mouse(*W);
    const TD3DVector corner = W->TopLine()->DestPosition;
    mouse.MoveTo(corner);
    mouse.LButton = true;
    mouse.Send(WM_LBUTTONDOWN, mouse.Pixel(corner));
    // Read after the first press, which starts the edit. The same message with the same pixel and
    // buttons then has to return before it asks for the lock.
    const int requests = Renderer.LockRequests;
    EXPECT_FALSE(mouse.Send(WM_LBUTTONDOWN, mouse.Pixel(corner)));
    EXPECT_EQ(requests, Renderer.LockRequests);
    // A double-click always goes through.
    mouse.Send(WM_LBUTTONDBLCLK, mouse.Pixel(corner));
    EXPECT_GT(Renderer.LockRequests, requests);
    // Without the lock nothing is edited.
    Renderer.RenderingLockRefused = true;
    // The button is still down and an edit is running, so this move would drag the corner if the
    // lock were granted.
    EXPECT_FALSE(mouse.Send(WM_MOUSEMOVE, mouse.Pixel({corner.x + 0.05f, corner.y, 0})));
    EXPECT_EQ(corner, W->TopLine()->DestPosition);
    Renderer.RenderingLockRefused = false;
}

TEST_F(WarpEditing, DoubleClickInsertsALinePointOrAnInnerPoint) {
    struct Case {
        const char* Name;
        TD3DVector At;
        bool Shift, Ctrl;
        bool LinePoint; // else an additional point
        // Position along the line from 0 to 1, checked for line points only. For the Shift case,
        // (0.1, 0.12) is 0.38 from the top line and 0.4 from the right one, so the top line wins
        // with 0.1 + 0.5 = 0.6. At (0.1, 0.1) both lines would be equally near.
        float Factor;
    };
    const Case cases[] = {
        {"near the top line", {0.0f, 0.47f, 0}, false, false, true, 0.5f},
        {"far from every line", {0.1f, 0.1f, 0}, false, false, false, 0},
        {"far, with Shift", {0.1f, 0.12f, 0}, true, false, true, 0.6f},
        {"near a line, with Ctrl", {0.0f, 0.47f, 0}, false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SetUp();
        TEditorMouse mouse(*W);
        mouse.Shift = c.Shift;
        mouse.Ctrl = c.Ctrl;
        EXPECT_TRUE(mouse.DoubleClick(c.At));
        TZRL_WarpBezierPoint* n = W->Selected_WarpPoint();
        ASSERT_NE(nullptr, n);
        EXPECT_EQ(c.LinePoint ? wptPointInLine : wptAdditionalPoint, n->PointType);
        EXPECT_EQ(n, W->Edited_WarpPoint());
        EXPECT_TRUE(W->IsDirty());
        // The warp sees the whole pixel and not the exact position of the case. Converting that
        // pixel back gives the position it worked with, which allows the exact comparisons below.
        const TD3DVector at = mouse.EditorAt(mouse.Pixel(c.At));
        if (c.LinePoint) {
            EXPECT_NEAR(c.Factor, n->SourceFactor, 0.03f);
            EXPECT_EQ(at, n->DestPosition);
            EXPECT_TRUE(n->ControlVectorsRelative);
            EXPECT_TRUE(n->ControlVectorPrevLengthLinear);
        } else {
            // Source coordinates start at the top left corner with y growing downward. An editor
            // position of (0.1, 0.1) therefore becomes about (0.6, 0.4).
            EXPECT_NEAR(at.x + 0.5f, n->SourcePosition.x, 1e-6);
            EXPECT_NEAR(0.5f - at.y, n->SourcePosition.y, 1e-6);
            EXPECT_EQ(n->SourcePosition, n->DestPosition);
            EXPECT_NEAR(n->SourcePosition.y - 0.25f, n->TopAncor, 1e-6);
            EXPECT_NEAR(n->SourcePosition.x + 0.25f, n->RightAncor, 1e-6);
        }
    }
}

TEST_F(WarpEditing, ANewLinePointKeepsItsLineSortedByFactor) {
    TZRL_WarpBezierScreen& s = W->WarpBezierScreen();
    W->InsertLinePoint(&s.TopLine, 0.25f, W->BezierLinePositionAt(0.25f, s.TopLine));
    // The first argument is the point to insert behind, here the one just added at 0.25, while the
    // position is still computed from the head of the line.
    W->InsertLinePoint(s.TopLine.NextPoint, 0.75f, W->BezierLinePositionAt(0.75f, s.TopLine));
    W->CalculateWarpPoints();
    float factor = 0;
    // Returns the point behind which a new one belongs and writes the factor found into the first
    // argument. Halfway along the line that is the point at 0.25, since 0.5 lies between 0.25 and
    // 0.75.
    TZRL_WarpBezierPoint* after = W->FindNearestBorderWarpPoint(factor, {0.0f, 0.5f, 0}, 0.1f);
    ASSERT_EQ(s.TopLine.NextPoint, after);
    EXPECT_NEAR(0.5f, factor, 0.03f); // one sample of the 40 along the line
    TEditorMouse mouse(*W);
    mouse.DoubleClick({0.0f, 0.49f, 0});
    // The middle entry is the new point's own factor, so this checks the order of the line and not
    // the exact value found by sampling.
    EXPECT_EQ((std::vector<float>{0.25f, W->Selected_WarpPoint()->SourceFactor, 0.75f}),
              LineFactors(&s.TopLine));
    // Far from all lines there is no border point.
    EXPECT_EQ(nullptr, W->FindNearestBorderWarpPoint(factor, {0, 0, 0}, 0.1f));
}

TEST_F(WarpEditing, DoubleClickOnTheSelectedPointDeletesItAfterTheQuestion) {
    struct Case {
        const char* Name;
        bool Corner;
        int Answer;
        bool Deleted;
    };
    const Case cases[] = {
        {"line point, yes", false, IDYES, true},
        {"line point, no", false, IDNO, false},
        {"corner: only deselected, never asked", true, IDYES, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SetUp();
        TQuestionScript questions;
        questions.Answer = c.Answer;
        // Called while the question is open, to record whether the rendering lock is held at that
        // moment.
        questions.Holds = [this] { return Holds(); };
        TZRL_WarpBezierScreen& s = W->WarpBezierScreen();
        TZRL_WarpBezierPoint* p =
            c.Corner ? &s.TopLine
                     : W->InsertLinePoint(&s.TopLine, 0.5f, W->BezierLinePositionAt(0.5f, s.TopLine));
        W->CalculateWarpPoints();
        // Cleared after the setup, so that the flag checked at the end speaks for the double-click
        // alone.
        W->SetIsDirty(false);
        TEditorMouse mouse(*W);
        // The point has to be selected by a complete click first, because a double-click on a
        // point that is not selected does not stand for deleting it.
        mouse.MoveTo(p->DestPosition);
        mouse.LButton = true;
        mouse.Send(WM_LBUTTONDOWN, mouse.Pixel(p->DestPosition));
        mouse.LButton = false;
        mouse.Send(WM_LBUTTONUP, mouse.Pixel(p->DestPosition));
        ASSERT_EQ(p, W->Selected_WarpPoint());
        const bool redraw = mouse.Send(WM_LBUTTONDBLCLK, mouse.Pixel(p->DestPosition));

        EXPECT_EQ(c.Corner ? 0 : 1, questions.Texts.size());
        for (int holds : questions.HoldsWhileAsked)
            EXPECT_EQ(0, holds) << "asked under the rendering lock";
        EXPECT_EQ(c.Deleted || c.Corner, redraw);
        // With the line point gone, the top line leads straight to the right corner again. In the
        // corner case no point was inserted, so the link was like this from the start.
        EXPECT_EQ(c.Deleted || c.Corner, s.TopLine.NextPoint == &s.RightLine);
        EXPECT_EQ(c.Deleted, W->IsDirty());
        // After a deletion p may no longer be read; the expected value is then null. Answering no
        // keeps the selection.
        EXPECT_EQ(c.Deleted || c.Corner ? nullptr : p, W->Selected_WarpPoint());
    }
}

TEST_F(WarpEditing, DeletingTheHeadOfTheInnerPointsKeepsTheRest) {
    TQuestionScript questions;
    TZRL_WarpBezierPoint* a = W->AddAdditionalPoint({-0.2f, 0, 0});
    TZRL_WarpBezierPoint* b = W->AddAdditionalPoint({0.2f, 0, 0});
    W->SetSelected_WarpPoint(a);
    EXPECT_TRUE(W->DeleteSelectedWarpPoint());
    EXPECT_EQ(b, W->FirstAdditionalPoint());
    // The new head was linked back to the deleted point, so this link has to be cleared as well.
    EXPECT_EQ(nullptr, b->PrevPoint);
    ASSERT_EQ(1, questions.Texts.size());
    EXPECT_EQ(QStringLiteral("Really delete selected warp-point?"), questions.Texts[0]);
}

TEST_F(WarpEditing, TheRightButtonCentresUnlessTheMouseMovedInBothAxes) {
    const struct {
        QPoint From, To;
        bool Centres;
    } cases[] = {
        {{500, 500}, {750, 500}, true}, {{500, 500}, {500, 250}, true}, {{500, 500}, {750, 250}, false}};
    for (const auto& c : cases) {
        SetUp();
        TEditorMouse mouse(*W);
        mouse.Send(WM_MOUSEMOVE, c.From);
        // Taken before the click, because centring changes the view through which pixels are
        // converted.
        const TD3DVector target = mouse.EditorAt(c.To);
        mouse.RButton = true;
        mouse.Send(WM_RBUTTONDOWN, c.To);
        EXPECT_EQ(c.Centres, W->Preview_EditorView());
        if (c.Centres) {
            // What was under the clicked pixel now has to lie under the middle pixel of the
            // window.
            EXPECT_LT(Distance2D(target, mouse.EditorAt({500, 500})), 0.002f);
        }
    }
}

TEST_F(WarpEditing, DraggingOverEmptySpacePansWithTheMouse) {
    // The pan and zoom of the editor view take effect only while this preview is on.
    W->SetPreview_EditorView(true);
    W->SetEditorView_Zoom(2);
    TEditorMouse mouse(*W);
    const QPoint from(400, 400), to(460, 370);
    const TD3DVector grabbed = mouse.EditorAt(from);
    mouse.Send(WM_MOUSEMOVE, from);
    mouse.LButton = true;
    mouse.Send(WM_LBUTTONDOWN, from);
    const uint32_t meshTag = W->MeshRebuildTag();
    EXPECT_TRUE(mouse.Send(WM_MOUSEMOVE, to));
    // The editor position that was under the mouse at the press has to be under it after the move
    // too, whatever the zoom.
    EXPECT_LT(Distance2D(grabbed, mouse.EditorAt(to)), 1e-5f);
    EXPECT_EQ(meshTag, W->MeshRebuildTag()); // only the view changed
    EXPECT_FALSE(W->IsDirty());
}

TEST_F(WarpEditing, AZoomedViewNeedsTheMouseNearerTheHandle) {
    // The radius is 0.01 at zoom 1 and 0.001 at zoom 10. The offsets lie just inside and just
    // outside: 0.008 and 0.012 for the first, 0.0008 and 0.0012 for the second.
    const struct {
        float Zoom;
        float Offset;
        bool Hit;
    } cases[] = {{1, 0.008f, true}, {1, 0.012f, false}, {10, 0.0012f, false}, {10, 0.0008f, true}};
    for (const auto& c : cases) {
        SetUp();
        W->SetPreview_EditorView(true);
        W->SetEditorView_Zoom(c.Zoom);
        TEditorMouse mouse(*W);
        mouse.Client = {100000, 100000}; // pixels far finer than the radius
        const TD3DVector corner = W->BottomLine()->DestPosition;
        mouse.MoveTo({corner.x - c.Offset, corner.y, 0});
        EXPECT_EQ(c.Hit, W->BottomLine()->MouseOver[wptPosition]) << c.Zoom << " " << c.Offset;
    }
}

TEST_F(WarpEditing, ASoftedgeWarpLinePointFollowsItsLineWithinItsEnds) {
    TZRL_WarpConfiguration* edge = Manager->GetSoftedgeWarpByName(QStringLiteral("Edge"));
    ASSERT_NE(nullptr, edge);
    TZRL_WarpBezierScreen& s = edge->WarpBezierScreen();
    // A point of the top line: its factor follows x.
    TZRL_WarpBezierPoint* p = edge->InsertLinePoint(&s.TopLine, 0.5f, {0, 0.5f, 0});
    edge->CalculateWarpPoints();
    TEditorMouse mouse(*edge);
    // The factor is x + 0.5, held between 0 and 1: 0.2 gives 0.7, while 0.9 would give 1.4 and
    // stops at 1, and -0.8 would give -0.3 and stops at 0.
    const struct {
        float ToX;
        float Factor;
    } cases[] = {{0.2f, 0.7f}, {0.45f, 0.95f}, {0.9f, 1.0f}, {-0.8f, 0.0f}};
    for (const auto& c : cases) {
        // The cases build on each other, so the position is calculated from the factor the last
        // drag left. The final drag begins with the point at the right end of the line and must
        // still move the point, not the corner there.
        edge->CalculateWarpPoints();
        const TD3DVector from = p->DestPosition;
        mouse.Drag(from, {c.ToX, from.y, 0});
        mouse.MoveTo({0, 0, 0});
        EXPECT_NEAR(c.Factor, p->SourceFactor, 0.005f) << c.ToX;
    }
}

TEST_F(WarpEditing, TextureModeDragsTheTextureCornerAndInsertsNothing) {
    W->SetSelected_WarpPoint(W->TopLine());
    W->Editor_InTexMode = true;
    W->CalculateWarpPoints();
    // The texture point comes from the selected corner, so the corner has to be selected first.
    TZRL_WarpBezierTexPoint* t = W->Selected_WarpTexPoint();
    ASSERT_EQ(&W->WarpBezierScreen().TexTopLeft, t);
    // The texture handle sits on the corner: move it away first so that
    // the corner's own handle does not cover it.
    t->DestPosition = {0.1f, 0.1f, 0};
    W->CalculateWarpPoints();
    const TD3DVector h = t->MouseControlVectorDest;
    TEditorMouse mouse(*W);
    mouse.Drag(h, {h.x + 0.05f, h.y - 0.05f, 0});
    EXPECT_EQ(wptDestPosition, W->Selected_WarpPointType());
    EXPECT_NEAR(0.15f, t->DestPosition.x, 0.003f);
    // Texture y grows downward, so dragging down by 0.05 in the editor raises it from 0.1 to 0.15.
    EXPECT_NEAR(0.15f, t->DestPosition.y, 0.003f);
    EXPECT_EQ((TD3DVector{-0.5f, 0.5f, 0}), W->TopLine()->DestPosition);

    const TZRL_WarpBezierPoint* first = W->FirstAdditionalPoint();
    mouse.MoveTo({0, 0, 0});
    // Outside the texture mode a double-click here would insert an inner point.
    EXPECT_FALSE(mouse.DoubleClick({0, 0, 0}));
    EXPECT_EQ(first, W->FirstAdditionalPoint());
    EXPECT_EQ(&W->WarpBezierScreen().RightLine, W->TopLine()->NextPoint);

    // Selecting a point that is no corner leaves the texture mode.
    W->SetSelected_WarpPoint(W->AddAdditionalPoint({0, 0, 0}));
    EXPECT_FALSE(W->Editor_InTexMode);
}

TEST_F(WarpEditing, ViewPropertiesRecalculateOnlyOnAChange) {
    const uint32_t state = W->StateUpdateTag();
    W->SetEditorView_Zoom(W->EditorView_Zoom());
    W->SetWarpView_PanX(W->WarpView_PanX());
    EXPECT_EQ(state, W->StateUpdateTag());
    // NaN is not equal even to itself, so setting it a second time counts as a change again and
    // moves the tag once more.
    W->SetEditorView_PanX(std::nanf(""));
    EXPECT_NE(state, W->StateUpdateTag());
    const uint32_t again = W->StateUpdateTag();
    W->SetEditorView_PanX(std::nanf(""));
    EXPECT_NE(again, W->StateUpdateTag());
    // A resolution below one is raised to one, so the grid keeps at least one cell.
    W->SetGridResolutionX(0);
    EXPECT_EQ(1, W->GridResolutionX());
}

TEST_F(WarpEditing, ResetsAndClearingNeverMarkTheWarpDirty) {
    // Written straight into the fields, which leaves the dirty flag alone. A flag set at the end
    // could then only come from the resets or from the clearing.
    W->TopLine()->DestPosition = {0, 0, 0};
    W->WarpBezierScreen().TexBottomLeft.DestPosition = {0.5f, 0.5f, 0};
    W->ResetTopLeftPoint();
    W->ResetBottomLeftTex();
    EXPECT_EQ((TD3DVector{-0.5f, 0.5f, 0}), W->TopLine()->DestPosition);
    EXPECT_EQ((TD3DVector{0, 1, 0}), W->WarpBezierScreen().TexBottomLeft.DestPosition);
    W->ClearPoints();
    EXPECT_FALSE(W->IsDirty());
}

} // namespace
} // namespace marlith::test
