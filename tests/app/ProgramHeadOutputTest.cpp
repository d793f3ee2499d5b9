// The running program on the X display shows a picture of its own on the
// output window through the head passes, grabbed from the screen: with the
// global warp on at its default grid the output is the same picture, pixel
// for pixel, as without it; a two-head soft-edge preset darkens each head's
// overlapping side along a ramp that lies exactly on the overlap.

#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "multihead/ZRL_Multihead_RendererGlue.h"
#include "multihead/ZRL_SoftedgeMask.h"
#include "multihead/ZRL_SoftedgeMask_Manager.h"
#include "multihead/ZRL_Warp_Configuration.h"
#include "multihead/ZRL_Warp_Manager.h"
#include "multihead/ZRL_Warp_Rendering.h"
#include "support/ProgramOutputFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

namespace marlith {
namespace programheadoutput {

using test::TProgramHarness;

class TProgramHeadOutputTest : public test::TProgramOutputTest {
protected:
    // A picture in which every pixel differs from its neighbours: the upper
    // half in columns (red and green step along x), the lower half in rows
    // (green and blue step along y), each drawn into the scene's viewport.
    static QRgb Column(int X) { return qRgb((X * 97) & 0xFF, (X * 31) & 0xFF, 0x40); }
    static QRgb Row(int Y) { return qRgb(0x40, (Y * 59) & 0xFF, (Y * 13) & 0xFF); }
    void DrawPattern() {
        DrawOnOutput([this] {
            const auto device = Renderer->RenderDevice();
            if (!device)
                return;
            const gl::TViewport v = device->GetViewport();
            const int32_t x0 = int32_t(v.X), y0 = int32_t(v.Y), w = int32_t(v.Width), h = int32_t(v.Height);
            for (int32_t x = 0; x < w; ++x) {
                const gl::TRect r{x0 + x, y0, x0 + x + 1, y0 + h / 2};
                device->Clear(D3DCLEAR_TARGET, 0xFF000000u | Column(x), 1.0f, 0, &r, 1);
            }
            for (int32_t y = h / 2; y < h; ++y) {
                const gl::TRect r{x0, y0 + y, x0 + w, y0 + y + 1};
                device->Clear(D3DCLEAR_TARGET, 0xFF000000u | Row(y), 1.0f, 0, &r, 1);
            }
        });
    }
    // The pixels of Shown that differ from Reference by more than 1 in a
    // channel; the first few are named in Report.
    static int Differing(const QImage& Shown, const QImage& Reference, QString* Report) {
        if (Shown.size() != Reference.size()) {
            if (Report)
                *Report = QStringLiteral("the output is %1 x %2, it was %3 x %4")
                              .arg(Shown.width())
                              .arg(Shown.height())
                              .arg(Reference.width())
                              .arg(Reference.height());
            return -1;
        }
        int n = 0;
        for (int y = 0; y < Shown.height(); ++y)
            for (int x = 0; x < Shown.width(); ++x) {
                const QRgb s = Shown.pixel(x, y), r = Reference.pixel(x, y);
                if (std::abs(qRed(s) - qRed(r)) > 1 || std::abs(qGreen(s) - qGreen(r)) > 1 ||
                    std::abs(qBlue(s) - qBlue(r)) > 1) {
                    if (Report && ++n <= 4)
                        *Report += QStringLiteral("%1,%2 shows %3 instead of %4; ")
                                       .arg(x)
                                       .arg(y)
                                       .arg(QString::number(s & 0xFFFFFF, 16))
                                       .arg(QString::number(r & 0xFFFFFF, 16));
                    else if (!Report)
                        ++n;
                }
            }
        return n;
    }
};

TEST_F(TProgramHeadOutputTest, TheDefaultGlobalWarpShowsTheOutputPixelForPixel) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());
    TZRL_WarpRendererComponent* warps = RendererWarpComponent(Renderer);
    ASSERT_NE(warps, nullptr);
    TZRL_WarpConfiguration_Manager& manager = warps->Manager();
    manager.SetGlobalWarpEnabled(false);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !Renderer->WarpEnabledForHead(0); }, 5000));
    ASSERT_NO_FATAL_FAILURE(DrawPattern());

    // The picture as the output shows it straight, once it holds still.
    QImage straight;
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            const QImage previous = straight;
            straight = GrabOutput();
            const QRgb middle = straight.isNull() ? 0 : straight.pixel(straight.width() / 2, straight.height() / 4);
            return !previous.isNull() && Differing(straight, previous, nullptr) == 0 && (middle & 0xFFFFFF) != 0;
        },
        20000))
        << "the output did not show the picture";

    // The operator switches the global warp on, its grid as it comes.
    manager.SetGlobalWarpEnabled(true);
    ASSERT_TRUE(manager.GlobalWarpEnabled());
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Renderer->WarpEnabledForHead(0); }, 5000));
    // The output draws the head through the warp's grid.
    TZRL_WarpConfiguration* warp = manager.GetWarpByName(manager.GlobalWarpName());
    ASSERT_NE(warp, nullptr);
    TZRL_WarpOutputView& view = warps->Source().ViewOf(*warp);
    // The frame thread builds the meshes under the rendering lock.
    const auto drawnThroughTheWarp = [&] {
        if (!Renderer->Renderer_Rendering_Mutex->Enter(5000))
            return false;
        const TZRL_WarpRenderMesh* mesh = view.BuiltMesh(0, false);
        const bool built = mesh && mesh->Builds > 0;
        Renderer->Renderer_Rendering_Mutex->Leave();
        return built;
    };
    ASSERT_TRUE(TProgramHarness::RunUntil(drawnThroughTheWarp, 20000))
        << "the output did not draw the head through the warp, offset " << Renderer->FHeadLayout.ViewportOffsetPixels;
    QString report;
    EXPECT_TRUE(OutputShows(
        [&](const QImage& Img, QString* Report) { return Differing(Img, straight, Report) == 0; }, report))
        << report.toStdString();
    manager.SetGlobalWarpEnabled(false);
}

// A warp file whose corners and control vectors lie near the largest
// single-precision value, made the global warp: the output builds its mesh
// from the defaults of the refused values, every vertex finite, and the
// program goes on drawing frames through it. A soft-edge mask file of such
// values keeps the defaults as well.
TEST_F(TProgramHeadOutputTest, AGlobalWarpWithPointsFarOutsideTheHeadDrawsAFiniteMesh) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());
    TZRL_WarpRendererComponent* warps = RendererWarpComponent(Renderer);
    ASSERT_NE(warps, nullptr);
    TZRL_WarpConfiguration_Manager& manager = warps->Manager();
    QDir().mkpath(Path_Warp());
    {
        QFile f(Path_Warp() + QStringLiteral("/Far Out.KTR_Warp"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[KTR_WARP_Global]\r\nVersion=1.01999998092651\r\nGridResolutionX=8\r\nGridResolutionY=8\r\n"
                "[Point_0]\r\nType=0\r\nPositionX=-3e38\r\nCVNextX=3e38\r\nCVNextLength=3e38\r\n"
                "[Point_1]\r\nType=4\r\nSourceFactor=0.5\r\nPositionY=3e38\r\nCVPrevX=-3e38\r\n"
                "[Point_2]\r\nType=1\r\nPositionX=3e38\r\n[Point_3]\r\nType=2\r\nPositionY=-3e38\r\n"
                "[Point_4]\r\nType=3\r\n[TexPoint_0]\r\nPositionX=3e38\r\n");
    }
    manager.SetGlobalWarpName(QStringLiteral("Far Out"));
    manager.SetGlobalWarpEnabled(true);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Renderer->WarpEnabledForHead(0); }, 5000));
    TZRL_WarpConfiguration* warp = manager.GetWarpByName(QStringLiteral("Far Out"));
    ASSERT_NE(warp, nullptr);
    EXPECT_EQ(warp->TopLine()->DestPosition.x, -0.5f);
    TZRL_WarpOutputView& view = warps->Source().ViewOf(*warp);
    int32_t builds = 0;
    std::vector<TZRL_D3D_Warp_Vertex> vertices;
    const auto drawnThroughTheWarp = [&] {
        if (!Renderer->Renderer_Rendering_Mutex->Enter(5000))
            return false;
        const TZRL_WarpRenderMesh* mesh = view.BuiltMesh(0, false);
        builds = mesh ? mesh->Builds : 0;
        if (mesh)
            vertices = mesh->Vertices;
        Renderer->Renderer_Rendering_Mutex->Leave();
        return builds > 0;
    };
    ASSERT_TRUE(TProgramHarness::RunUntil(drawnThroughTheWarp, 20000)) << "the output did not draw the warp";
    EXPECT_EQ(vertices.size(), size_t(9 * 9));
    int infinite = 0;
    for (const TZRL_D3D_Warp_Vertex& v : vertices)
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z) || !std::isfinite(v.tu) ||
            !std::isfinite(v.tv))
            ++infinite;
    EXPECT_EQ(infinite, 0) << "of " << vertices.size() << " vertices";
    const int64_t frames = Renderer->RenderFrameNr.load();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return Renderer->RenderFrameNr.load() > frames + 5; }, 10000))
        << "the output stopped drawing";
    manager.SetGlobalWarpEnabled(false);

    // A soft-edge mask file of the same kind, taken by the program's mask
    // manager: the refused values keep their defaults, the curve is finite.
    TZRL_SoftedgeMaskConfiguration_Manager* masks = RendererSoftedgeMaskManager(Renderer);
    ASSERT_NE(masks, nullptr);
    QDir().mkpath(Path_SoftedgeMask());
    {
        QFile f(Path_SoftedgeMask() + QStringLiteral("/Far Out") + SoftedgeMaskFileType().Ending);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[KTR_MaskDescription_Global]\r\nVersion=1.01\r\n[Point_0]\r\nType=0\r\nPositionY=1e300\r\n"
                "CVNextX=-1e300\r\n[Point_1]\r\nType=2\r\nSourceFactor=0.5\r\nPositionY=3e38\r\n"
                "[Point_2]\r\nType=1\r\nPositionY=-3e38\r\n");
    }
    TZRL_SoftedgeMaskConfiguration* mask = masks->GetSoftedgeMaskByName(QStringLiteral("Far Out"));
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->StartPoint()->DestPosition.y, -0.5f);
    EXPECT_TRUE(std::isfinite(mask->StartPoint()->ControlVectorNext.x));
    EXPECT_TRUE(std::isfinite(mask->StartPoint()->NextPoint->DestPosition.y));
    EXPECT_TRUE(std::isfinite(mask->EndPoint()->DestPosition.y));
}

// The two-head soft-edge preset in the output window, for each render API
// value: the heads' overlapping sides are darkened along ramps that mirror
// each other pixel for pixel, running from full white just inside the
// overlap to black at the head's edge.
TEST_F(TProgramHeadOutputTest, TwoSoftEdgedHeadsRampMirroredOnTheirOverlap) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());
    TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* presets = RendererPresetManager(Renderer);
    ASSERT_NE(presets, nullptr);
    const QString name = QStringLiteral("KTR 2-heads: Softedge 2:1");
    bool found = false;
    for (int32_t i = 0; i < presets->PresetsCount() && !found; ++i)
        if (presets->GetPresets(i)->Name() == name) {
            presets->SetCurrentPreset(presets->GetPresets(i));
            found = true;
        }
    ASSERT_TRUE(found);
    Renderer->FShowMultiheadBordersInWindowedMode = false;
    Renderer->SetUseMultiheadMode(true);
    Renderer->SetWindowedMultihead(true);
    ASSERT_NO_FATAL_FAILURE(DrawOnOutput([this] {
        if (const auto device = Renderer->RenderDevice())
            device->Clear(D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
    }));
    const struct {
        const char* Name;
        int Api;
    } apis[] = {{"Direct3D 9", 0}, {"Direct3D 11", 2}};
    for (const auto& api : apis) {
        SCOPED_TRACE(api.Name);
        Renderer->SetRenderAPI(api.Api);
        // The frame thread lays the heads out under the rendering lock.
        const auto underRenderingLock = [&](const std::function<bool()>& Read) {
            if (!Renderer->Renderer_Rendering_Mutex->Enter(5000))
                return false;
            const bool result = Read();
            Renderer->Renderer_Rendering_Mutex->Leave();
            return result;
        };
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] {
                return Renderer->Renderer_Initialized() && underRenderingLock([&] {
                           return Renderer->RenderAPI_IsD3D9() == (api.Api == 0) &&
                                  Renderer->FHeadLayout.FViewPortHeadToBackbuffer.size() == 2 &&
                                  Renderer->FRenderedPresetValid && Renderer->FRenderedPreset.Heads.size() == 2 &&
                                  Renderer->FRenderedPreset.Heads[0].ActuallyUsingSoftedgeArea[vsaRight] &&
                                  Renderer->FRenderedPreset.Heads[1].ActuallyUsingSoftedgeArea[vsaLeft];
                       });
            },
            30000))
            << "the output did not show the two soft-edged heads";
        TProgramHarness::RunFor(1000);
        decltype(Renderer->FHeadLayout.FViewPortHeadToBackbuffer[0].Viewport9) h0{}, h1{};
        double overlap = 0;
        ASSERT_TRUE(underRenderingLock([&] {
            h0 = Renderer->FHeadLayout.FViewPortHeadToBackbuffer[0].Viewport9;
            h1 = Renderer->FHeadLayout.FViewPortHeadToBackbuffer[1].Viewport9;
            overlap = Renderer->FRenderedPreset.FResulting_SoftedgeOverlappingX;
            return true;
        }));
        const int right = int(h0.X + h0.Width), left = int(h1.X), y = int(h0.Y + h0.Height / 2);
        const int n = int(std::lround(double(h0.Width) * overlap));
        ASSERT_GT(n, 4);
        QString report;
        const auto ramps = [&](const QImage& Img, QString* Report) {
            if (Img.width() < int(h1.X + h1.Width) || Img.height() <= y)
                return false;
            const auto grey = [&](int X) { return qGreen(Img.pixel(X, y)); };
            int previous = -1;
            for (int k = 0; k < n; ++k) {
                const int a = grey(right - 1 - k), b = grey(left + k);
                if (std::abs(a - b) > 2 || a + 2 < previous) {
                    if (Report)
                        *Report = QStringLiteral("%1 pixels in: %2 on the first head, %3 on the second, %4 before")
                                      .arg(k)
                                      .arg(a)
                                      .arg(b)
                                      .arg(previous);
                    return false;
                }
                previous = a;
            }
            const bool ends = grey(right - 1) < 16 && grey(left) < 16 && grey(right - 1 - n) > 250 &&
                              grey(left + n) > 250;
            if (!ends && Report)
                *Report = QStringLiteral("ends %1 %2, inside %3 %4")
                              .arg(grey(right - 1))
                              .arg(grey(left))
                              .arg(grey(right - 1 - n))
                              .arg(grey(left + n));
            return ends;
        };
        EXPECT_TRUE(OutputShows(ramps, report)) << report.toStdString() << " (overlap " << n << " pixels)";
    }
    Renderer->SetRenderAPI(0);
    Renderer->SetUseMultiheadMode(false);
}

} // namespace programheadoutput
} // namespace marlith
