// The warp's render meshes per head and mode, the editor view's transforms
// and the mouse picking through them.

#include "WarpPickingSupport.h"
#include "core/Globale_Definitionen.h"
#include "multihead/ZRL_Warp_Configuration.h"
#include "multihead/ZRL_Warp_Rendering.h"

#include <QDir>
#include <cmath>
#include <gtest/gtest.h>

namespace marlith::test {
namespace {

QString EditorWarpFile(const QString& Name) {
    QDir().mkpath(Path_Warp());
    return Path_Warp() + QLatin1Char('/') + Name;
}

// cot(14 degrees): the projection's scale at zoom 1.
const double EditorCot = 1.0 / std::tan(0.4886921905584123 / 2);

TEST(WarpRenderMeshes, EditorAndOutputAreTwoMeshesRebuiltByTheMeshTagOnly) {
    TZRL_WarpConfiguration w(nullptr, EditorWarpFile(QStringLiteral("Meshes.KTR_Warp")), wtWarp);
    TZRL_WarpOutputView view(w, nullptr);
    const TZRL_WarpRenderMesh* out = view.Prepare(0, false, 0, 256, 256);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(view.Prepare(0, false, 0, 256, 256), out);
    EXPECT_EQ(out->Builds, 1) << "an unchanged warp builds nothing";
    const TZRL_WarpRenderMesh* editor = view.Prepare(0, true, 0, 256, 256);
    ASSERT_NE(editor, nullptr);
    EXPECT_NE(editor, out);
    EXPECT_EQ(view.MeshCount(), 2u);
    EXPECT_TRUE(editor->FullStateRender);

    // The editor's zoom changes the state record, never the grid.
    const int records = editor->StateRecords;
    w.SetEditorView_Zoom(2);
    w.SetPreview_EditorView(true);
    view.Prepare(0, true, 0, 256, 256);
    EXPECT_EQ(editor->Builds, 1);
    EXPECT_EQ(editor->StateRecords, records + 1);
    EXPECT_NEAR(editor->Matrices.matProj.m[0][0], 0.9 * 2 * EditorCot, 1e-4);

    // A point change rebuilds both.
    w.ForceRecalcAll(true);
    view.Prepare(0, true, 0, 256, 256);
    view.Prepare(0, false, 0, 256, 256);
    EXPECT_EQ(editor->Builds, 2);
    EXPECT_EQ(out->Builds, 2);
    view.ResetDelete(0, true);
    EXPECT_EQ(view.MeshCount(), 1u);
}

TEST(WarpEditorMatrices, FourPreviewCasesAndZoomLimitsInTheMatrixOnly) {
    TZRL_WarpConfiguration w(nullptr, EditorWarpFile(QStringLiteral("Zoom.KTR_Warp")), wtWarp);
    w.SetWarpView_Zoom(0.05f);
    w.SetEditorView_Zoom(2);
    w.SetWarpView_PanX(0.1f);
    w.SetEditorView_PanX(0.2f);
    const struct {
        bool WarpView, EditorView;
        double ZoomX, PanX;
    } cases[] = {
        {false, false, 0.9, 0},
        {true, false, 0.9 * 0.1, 0.1},            // the warp's 0.05 draws at 0.1
        {false, true, 0.9 * 2, 0.2},              //
        {true, true, 0.9 * 0.1 * 2, 0.2 / 0.1 + 0.1}, //
    };
    for (const auto& c : cases) {
        w.SetPreview_WarpView(c.WarpView);
        w.SetPreview_EditorView(c.EditorView);
        const TZRL_EditorViewMatrices m = Warp_EditorMatrices(w);
        EXPECT_NEAR(m.matProj.m[0][0], c.ZoomX * EditorCot, 1e-4) << c.WarpView << c.EditorView;
        EXPECT_NEAR(m.PanX, c.PanX, 1e-5) << c.WarpView << c.EditorView;
        EXPECT_NEAR(m.matProjEditorOnly.m[0][0], (c.EditorView ? 0.9 * 2 : 0.9) * EditorCot, 1e-4);
    }
    EXPECT_EQ(w.WarpView_Zoom(), 0.05f) << "the preview keeps the stored zoom";
    ASSERT_TRUE(w.Save(EditorWarpFile(QStringLiteral("Zoom.KTR_Warp")), true));
    TZRL_WarpConfiguration again(nullptr, EditorWarpFile(QStringLiteral("Zoom.KTR_Warp")), wtWarp);
    EXPECT_EQ(again.WarpView_Zoom(), 0.05f);
}

TEST(WarpEditorMatrices, APointBehindTheEyeHasNoPixel) {
    TZRL_WarpConfiguration w(nullptr, EditorWarpFile(QStringLiteral("Behind.KTR_Warp")), wtWarp);
    w.SetPreview_WarpView(true);
    w.SetWarpView_KeyStoneX(89);
    const TD3DMatrix m = Warp_EditorMatrices(w).WorldViewProj();
    const gl::TViewport vp{0, 0, 256, 256, 0, 1};
    TD3DVector px;
    EXPECT_TRUE(ProjectToViewportPixel(TD3DVector{0, 0.5f, 0}, m, vp, px));
    // Tilted by 89 degrees about the top edge, the bottom edge swings
    // towards the eye and past it.
    EXPECT_FALSE(ProjectToViewportPixel(TD3DVector{0, -3.0f, 0}, m, vp, px));
}

// Every handle kind, found where the editor view draws it and dragged by 5
// pixels on an axis it may move on, is drawn under the mouse afterwards.
TEST(WarpEditorPicking, AHandleDraggedUnderAKeystoneStaysUnderTheMouse) {
    const gl::TViewport vp{0, 0, 600, 600, 0, 1};
    for (const TPickCase& c : PickCases()) {
        SCOPED_TRACE(c.Name);
        TZRL_WarpConfiguration w(nullptr, EditorWarpFile(QStringLiteral("Pick.KTR_Warp")), wtWarp);
        TZRL_WarpBezierPoint* inner = SetUpPickingWarp(w);
        TD3DVector at;
        ASSERT_TRUE(ProjectToViewportPixel(c.Handle(w, *inner), Warp_EditorMatrices(w).WorldViewProj(), vp, at));
        const QPoint from(int(std::lround(at.x)), int(std::lround(at.y))), to = from + c.Move;
        DragHandle(w, QSize(600, 600), from, c.Move);
        w.CalculateWarpPoints();
        ASSERT_TRUE(ProjectToViewportPixel(c.Handle(w, *inner), Warp_EditorMatrices(w).WorldViewProj(), vp, at));
        EXPECT_NEAR(at.x, to.x(), 1.0);
        EXPECT_NEAR(at.y, to.y(), 1.0);
    }
}

// From far out to far in, with the warp view's own zoom on or off: each
// handle dragged lands under the mouse.
TEST(WarpEditorPicking, AHandleDraggedAtEveryZoomStaysUnderTheMouse) {
    const gl::TViewport vp{0, 0, 600, 600, 0, 1};
    const struct {
        float EditorZoom;
        float WarpZoom;
    } zooms[] = {{0.25f, 1}, {1, 1}, {4, 1}, {12, 1}, {1, 0.5f}, {3, 1.5f}};
    for (const auto& z : zooms)
        for (const TPickCase& c : PickCases()) {
            SCOPED_TRACE(testing::Message() << c.Name << " at editor zoom " << z.EditorZoom << ", warp zoom "
                                            << z.WarpZoom);
            TZRL_WarpConfiguration w(nullptr, EditorWarpFile(QStringLiteral("Zooms.KTR_Warp")), wtWarp);
            TZRL_WarpBezierPoint* inner = SetUpPickingWarp(w);
            w.SetEditorView_Zoom(z.EditorZoom);
            w.SetWarpView_Zoom(z.WarpZoom);
            w.CalculateWarpPoints();
            TD3DVector at;
            ASSERT_TRUE(ProjectToViewportPixel(c.Handle(w, *inner), Warp_EditorMatrices(w).WorldViewProj(), vp, at));
            const QPoint from(int(std::lround(at.x)), int(std::lround(at.y))), to = from + c.Move;
            if (from.x() < 0 || from.y() < 0 || from.x() >= 600 || from.y() >= 600)
                continue; // zoomed out of the view
            DragHandle(w, QSize(600, 600), from, c.Move);
            w.CalculateWarpPoints();
            ASSERT_TRUE(ProjectToViewportPixel(c.Handle(w, *inner), Warp_EditorMatrices(w).WorldViewProj(), vp, at));
            EXPECT_NEAR(at.x, to.x(), 1.0);
            EXPECT_NEAR(at.y, to.y(), 1.0);
        }
}

} // namespace
} // namespace marlith::test
