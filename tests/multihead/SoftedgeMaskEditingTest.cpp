// The mouse editing of soft-edge masks: the limits of the curve's ends,
// inserting and deleting curve points, and edited curves surviving the
// mask file.

#include "EditingTestSupport.h"
#include "PresetTestSupport.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "multihead/ZRL_SoftedgeMask.h"
#include "multihead/ZRL_SoftedgeMask_Manager.h"

#include <QDir>
#include <cmath>
#include <gtest/gtest.h>

namespace marlith::test {
namespace {

// Each test starts from an emptied mask folder, a new manager on a fake renderer and the mask
// "Edited" in its default shape, then works on it with simulated mouse messages or direct calls. M
// is a plain pointer handed out by the manager, so it has to be fetched again whenever the manager
// is replaced.
class SoftedgeMaskEditing : public ::testing::Test {
protected:
    TFakeMultiheadRenderer Renderer;
    std::unique_ptr<TZRL_SoftedgeMaskConfiguration_Manager> Manager;
    TZRL_SoftedgeMaskConfiguration* M = nullptr;

    void SetUp() override {
        // Tests with a case table call SetUp again for each case. The previous manager goes before
        // its folder is deleted, so neither edits nor files of one case reach the next.
        Manager.reset();
        QDir(Path_SoftedgeMask()).removeRecursively();
        QDir().mkpath(Path_SoftedgeMask());
        Manager = std::make_unique<TZRL_SoftedgeMaskConfiguration_Manager>(&Renderer, nullptr);
        M = Manager->GetSoftedgeMaskByName(QStringLiteral("Edited"));
        ASSERT_NE(nullptr, M);
        M->CalculateSoftedgeMaskPoints();
    }
    int Holds() const { return Renderer.RenderingHolds.load(); }
    std::vector<float> Factors() {
        std::vector<float> out;
        for (TZRL_SoftedgeMaskBezierPoint* p = M->StartPoint(); p; p = p->NextPoint) {
            out.push_back(p->SourceFactor);
            // The points form a ring in which the end's NextPoint is the start again, so the null
            // test alone would never stop this walk.
            if (p == M->EndPoint())
                break;
        }
        return out;
    }
};

// The ends keep x at -0.5 and 0.5 and take only the mouse's y. An in-line point follows in both
// directions and derives its factor from x + 0.5: x = 0.25 gives 0.75, while x = 0.7 would give
// 1.2 and is limited to 1, although the position itself stays at 0.7.
TEST_F(SoftedgeMaskEditing, DraggingAPointKeepsTheEndsOnTheirSides) {
    struct Case {
        const char* Name;
        int Point; // 0 start, 1 end, 2 an in-line point at x = 0
        TD3DVector To;
        TD3DVector Dest;
        float Factor;
    };
    const Case cases[] = {
        {"start moves only up and down", 0, {0.2f, -0.3f, 0}, {-0.5f, -0.3f, 0}, 0.0f},
        {"end moves only up and down", 1, {-0.2f, 0.3f, 0}, {0.5f, 0.3f, 0}, 1.0f},
        {"in-line point moves freely", 2, {0.25f, 0.1f, 0}, {0.25f, 0.1f, 0}, 0.75f},
        {"in-line point stops at the end", 2, {0.7f, 0.1f, 0}, {0.7f, 0.1f, 0}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SetUp();
        TZRL_SoftedgeMaskBezierPoint* p = c.Point == 0 ? M->StartPoint()
                                          : c.Point == 1
                                              ? M->EndPoint()
                                              : M->InsertCurvePoint(M->StartPoint(), 0.5f, {0, 0, 0});
        M->CalculateSoftedgeMaskPoints();
        TEditorMouse mouse(*M);
        mouse.Drag(p->DestPosition, c.To, 5);
        // Nothing was selected beforehand, so the press of the drag itself must have picked the
        // point.
        EXPECT_EQ(p, M->Selected_SoftedgeMaskPoint());
        // The mouse moves in whole pixels, so a dragged position can match its target only to
        // within the size of a pixel.
        EXPECT_NEAR(c.Dest.x, p->DestPosition.x, 0.003f);
        EXPECT_NEAR(c.Dest.y, p->DestPosition.y, 0.003f);
        EXPECT_EQ(0.0f, p->DestPosition.z);
        EXPECT_NEAR(c.Factor, p->SourceFactor, 0.003f);
        EXPECT_TRUE(M->IsDirty());
        // A count of zero shows that each rendering hold taken during the drag was given back.
        EXPECT_EQ(0, Holds());
    }
}

// From far out to far in, panned: an in-line point dragged by the mouse
// lands at the mask coordinate under the mouse.
TEST_F(SoftedgeMaskEditing, APointDraggedAtEveryZoomLandsUnderTheMouse) {
    const struct {
        float Zoom;
        float PanX, PanY;
    } views[] = {{0.25f, 0, 0}, {1, 0, 0}, {3, 0.1f, -0.05f}, {12, 0.02f, 0.01f}};
    for (const auto& v : views) {
        SCOPED_TRACE(testing::Message() << "zoom " << v.Zoom);
        SetUp();
        M->SetPreview_EditorView(true);
        M->SetEditorView_Zoom(v.Zoom);
        M->SetEditorView_PanX(v.PanX);
        M->SetEditorView_PanY(v.PanY);
        TZRL_SoftedgeMaskBezierPoint* p = M->InsertCurvePoint(M->StartPoint(), 0.5f, {0, 0, 0});
        M->CalculateSoftedgeMaskPoints();
        TEditorMouse mouse(*M);
        const QPoint from = mouse.Pixel(p->DestPosition);
        // With a large zoom and a pan the point could lie outside the client area, and the drag
        // would then start off the view.
        ASSERT_TRUE(QRect(QPoint(0, 0), mouse.Client).contains(from));
        // The target is offset in pixels, not in mask units, so the hand movement is the same at
        // each zoom while the distance in the mask differs.
        const QPoint to = from + QPoint(40, -30);
        mouse.Drag(p->DestPosition, mouse.EditorAt(to), 5);
        M->CalculateSoftedgeMaskPoints();
        const QPoint at = mouse.Pixel(p->DestPosition);
        // Comparing in pixels keeps the tolerance independent of the zoom; a distance of 2 leaves
        // one pixel of rounding per axis.
        EXPECT_LE((at - to).manhattanLength(), 2) << at.x() << "," << at.y() << " for " << to.x() << "," << to.y();
        EXPECT_EQ(p, M->Selected_SoftedgeMaskPoint());
    }
}

// Dragging a to x = 0.4 gives it the factor 0.9, which is above b's 0.75, so the order must become
// start, b, a, end.
TEST_F(SoftedgeMaskEditing, APointDraggedPastItsNeighbourIsSortedBehindIt) {
    TZRL_SoftedgeMaskBezierPoint* a = M->InsertCurvePoint(M->StartPoint(), 0.25f, {-0.25f, -0.2f, 0});
    TZRL_SoftedgeMaskBezierPoint* b = M->InsertCurvePoint(a, 0.75f, {0.25f, 0.2f, 0});
    M->CalculateSoftedgeMaskPoints();
    TEditorMouse mouse(*M);
    mouse.Drag(a->DestPosition, {0.4f, 0.3f, 0});
    M->CalculateSoftedgeMaskPoints();
    EXPECT_EQ(b, M->StartPoint()->NextPoint);
    EXPECT_EQ(a, b->NextPoint);
    EXPECT_EQ(M->EndPoint(), a->NextPoint);
}

TEST_F(SoftedgeMaskEditing, DoubleClickInsertsACurvePointInFactorOrder) {
    TZRL_SoftedgeMaskBezierPoint* mid =
        M->InsertCurvePoint(M->StartPoint(), 0.5f, M->BezierLinePositionAt(0.5f, M->StartPoint()));
    M->CalculateSoftedgeMaskPoints();
    const struct {
        float Factor;
        bool AfterMid;
    } cases[] = {{0.2f, false}, {0.8f, true}};
    for (const auto& c : cases) {
        // The position is asked for anew in each pass, because the point inserted by the pass
        // before is now part of the curve.
        const TD3DVector on = M->BezierLinePositionAt(c.Factor, M->StartPoint());
        TEditorMouse mouse(*M);
        mouse.Ctrl = true; // makes no inner point in a mask
        EXPECT_TRUE(mouse.DoubleClick(on));
        TZRL_SoftedgeMaskBezierPoint* n = M->Selected_SoftedgeMaskPoint();
        ASSERT_NE(nullptr, n);
        EXPECT_EQ(mptPointInLine, n->PointType);
        EXPECT_NEAR(c.Factor, n->SourceFactor, 0.011f);
        // Factor 0.2 falls between the start and the middle point, so the start precedes it; 0.8
        // falls behind the middle point.
        EXPECT_EQ(c.AfterMid ? mid : M->StartPoint(), n->PrevPoint);
        // The inserted point takes over the outgoing control vector of the point before it.
        EXPECT_EQ(n->PrevPoint->ControlVectorNext, n->ControlVectorNext);
        M->CalculateSoftedgeMaskPoints();
        mouse.MoveTo({0, -0.45f, 0}); // off the new point: its edit ends
    }
    EXPECT_EQ(nullptr, M->FirstAdditionalPoint());
    float factor = 0;
    EXPECT_EQ(nullptr, M->FindNearestBorderSoftedgeMaskPoint(factor, {20, 20, 0}, 100.0f));
}

// One click selects the point and the double-click on it then asks for deletion. Answering no
// leaves the point and the dirty flag alone; the start is never asked about and merely loses its
// selection.
TEST_F(SoftedgeMaskEditing, DeletingAsksOutsideTheLockAndSparesTheEnds) {
    struct Case {
        const char* Name;
        int Point; // 0 start, 2 in-line
        int Answer;
        bool Deleted;
        int Questions;
    };
    const Case cases[] = {
        {"in-line point, yes", 2, IDYES, true, 1},
        {"in-line point, no", 2, IDNO, false, 1},
        {"start: only deselected", 0, IDYES, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SetUp();
        TQuestionScript questions;
        questions.Answer = c.Answer;
        // The hold count is sampled at the moment the question is put, since a question waiting
        // for the user under the lock would keep rendering waiting too.
        questions.Holds = [this] { return Holds(); };
        TZRL_SoftedgeMaskBezierPoint* p =
            c.Point == 0 ? M->StartPoint() : M->InsertCurvePoint(M->StartPoint(), 0.5f, {0, 0, 0});
        M->CalculateSoftedgeMaskPoints();
        // Cleared after the setup, so that the check at the end sees only what the double-click
        // changed.
        M->SetIsDirty(false);
        TEditorMouse mouse(*M);
        mouse.MoveTo(p->DestPosition);
        mouse.LButton = true;
        mouse.Send(WM_LBUTTONDOWN, mouse.Pixel(p->DestPosition));
        mouse.LButton = false;
        mouse.Send(WM_LBUTTONUP, mouse.Pixel(p->DestPosition));
        ASSERT_EQ(p, M->Selected_SoftedgeMaskPoint());
        const bool redraw = mouse.Send(WM_LBUTTONDBLCLK, mouse.Pixel(p->DestPosition));
        ASSERT_EQ(c.Questions, questions.Texts.size());
        if (c.Questions) {
            EXPECT_EQ(QStringLiteral("Really delete selected SoftedgeMask-point?"), questions.Texts[0]);
            EXPECT_EQ(0, questions.HoldsWhileAsked[0]) << "asked under the rendering lock";
        }
        // Answer doubles as the expected redraw. The start's row asks nothing, yet its IDYES still
        // matches the redraw that follows the deselection.
        EXPECT_EQ(c.Answer == IDYES, redraw);
        // Start and end are direct neighbours after a deletion, and also in the start's row, where
        // no in-line point was inserted.
        EXPECT_EQ(c.Deleted || c.Point == 0, M->StartPoint()->NextPoint == M->EndPoint());
        EXPECT_EQ(c.Deleted, M->IsDirty());
    }
}

TEST_F(SoftedgeMaskEditing, InnerPointHandlesSitAtTheirEditorPositions) {
    TZRL_SoftedgeMaskBezierPoint* a = M->AddAdditionalPoint({0.1f, 0.2f, 0});
    ASSERT_NE(nullptr, a);
    M->PlaceAdditionalPointHandles();
    EXPECT_NEAR(0.1f, a->MouseControlVectorSource.x, 1e-6);
    EXPECT_NEAR(0.2f, a->MouseControlVectorSource.y, 1e-6);
    // The handles lie one anchor length from the point: 0.2 + 0.25 = 0.45 above it and 0.1 - 0.25
    // = -0.15 to its left.
    EXPECT_NEAR(0.45f, a->MouseControlVectorTopAncor.y, 1e-6);   // 0.25 above
    EXPECT_NEAR(-0.15f, a->MouseControlVectorLeftAncor.x, 1e-6); // 0.25 left
    M->SetSelected_SoftedgeMaskPoint(a);
    M->SetEdited_SoftedgeMaskPointType(mptPosition);
    TEditorMouse mouse(*M);
    mouse.Drag(a->MouseControlVectorTopAncor, {0.1f, 0.35f, 0});
    EXPECT_EQ(mptTopAncor, M->Selected_SoftedgeMaskPointType());
    // The anchor length is the handle's distance from the point, 0.35 - 0.2 = 0.15.
    EXPECT_NEAR(0.15f, a->TopAncor, 0.003f);
    // The expected source y of 0.3 equals 0.5 - 0.2, so it is not the same number as the editor
    // position.
    EXPECT_NEAR(0.3f, a->SourcePosition.y, 1e-6);
}

TEST_F(SoftedgeMaskEditing, EditedCurvesOfEveryChannelSurviveTheMaskFile) {
    const struct {
        TZRL_SoftedgeMaskEditorMode Mode;
        float EndY;
        float MidY;
    } channels[] = {{smemA, 0.3f, -0.1f}, {smemR, 0.1f, 0.05f}, {smemG, -0.2f, 0.2f}, {smemB, 0.45f, -0.3f}};
    for (const auto& c : channels) {
        M->SetSoftedgeMaskEditorMode(c.Mode);
        // Drops a selection made in the curve of the channel before, so the drag below starts with
        // nothing selected.
        M->UnselectAll();
        M->CalculateSoftedgeMaskPoints();
        TEditorMouse mouse(*M);
        mouse.Drag(M->EndPoint()->DestPosition, {0.5f, c.EndY, 0});
        mouse.MoveTo({0, -0.45f, 0});
        // Inserted after the drag and never touched by the mouse, so its height is exactly MidY.
        M->InsertCurvePoint(M->StartPoint(), 0.5f, {0, c.MidY, 0});
    }
    M->SetSoftedgeMaskType(mctProgressiveWeighted);
    ASSERT_TRUE(M->Save(M->FileName(), true));
    EXPECT_FALSE(M->IsDirty());

    TZRL_SoftedgeMaskConfiguration copy(nullptr, M->FileName());
    EXPECT_EQ(mctProgressiveWeighted, copy.SoftedgeMaskType());
    for (const auto& c : channels) {
        copy.SetSoftedgeMaskEditorMode(c.Mode);
        // The end's height came through mouse pixels and needs a tolerance; the middle point's
        // height was set directly and must survive the file exactly.
        EXPECT_NEAR(c.EndY, copy.EndPoint()->DestPosition.y, 0.003f) << int(c.Mode);
        ASSERT_NE(copy.EndPoint(), copy.StartPoint()->NextPoint);
        EXPECT_EQ(c.MidY, copy.StartPoint()->NextPoint->DestPosition.y);
    }
    // Equal texels cover what the single checks leave out, such as the effect of the mesh type on
    // the curves.
    EXPECT_EQ(M->SoftedgeMaskTexels(), copy.SoftedgeMaskTexels());
}

} // namespace
} // namespace marlith::test
