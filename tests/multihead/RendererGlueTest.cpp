// The renderer's preset manager object: it hands the renderer a view of the
// rendered preset that the head layout copies under the preset's lock.

#include "PresetTestSupport.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/ZRL_Multihead_RendererGlue.h"
#include "multihead/ZRL_Warp_Manager.h"
#include "multihead/ZRL_Warp_Rendering.h"

#include <QDir>
#include <condition_variable>
#include <gtest/gtest.h>

namespace marlith {
using test::ClearPresetFolder;
using test::TShowModelScope;
namespace {

// A clock of its own: the renderer then starts no threads.
class TGlueClock final : public TZRLClock {
public:
    int64_t NowMS() override { return 0; }
    int64_t NowMicroseconds() override { return 0; }
    bool WaitUntil(std::condition_variable&, std::unique_lock<std::mutex>&, int64_t,
                   const std::function<bool()>& Ready) override {
        return Ready();
    }
    void Sleep(int64_t) override {}
    void Yield() override {}
};

TEST(MultiheadRendererGlue, RenderedPresetReachesTheHeadLayout) {
    ClearPresetFolder();
    TShowModelScope showModel;
    TGlueClock clock;
    TZRL_RendererComponentFactories factories = DefaultRendererComponentFactories();
    InstallMultiheadRendererFactory(factories);
    const TZRL_RendererComponentFactories previous = RendererComponentFactories();
    SetRendererComponentFactories(factories);
    {
        TZRL_D3D_Renderer renderer(nullptr, &clock);
        ASSERT_NE(renderer.RenderedPresetView, nullptr);
        auto* component = dynamic_cast<TZRL_MultiheadRendererComponent*>(renderer.FAdapterConfigurator.get());
        ASSERT_NE(component, nullptr);
        auto* rendered = component->Manager().CurrentPreset_Rendered();
        ASSERT_NE(rendered, nullptr);
        rendered->SetAdaptersCount(3);
        rendered->SetNumLines(1);
        rendered->SetKTRLANClientMode(true);

        TZRL_RenderedPresetValues values;
        ASSERT_TRUE(renderer.RenderedPresetView->Snapshot(values));
        EXPECT_EQ(values.Heads.size(), 3u);
        EXPECT_EQ(values.FNumHeads, 3);
        EXPECT_EQ(values.FNumLines, 1);
        EXPECT_TRUE(values.FKTRLANClientMode);
        EXPECT_EQ(values.FAspectratio_Head, rendered->Aspectratio_Head());
        EXPECT_EQ(values.Heads[1].ViewportAdjustment, static_cast<uint8_t>(rendered->GetViewportAdjustment(1)));

        // The warp manager answers the post-processing: the global warp
        // while multi-head mode is not in use.
        auto* warps = dynamic_cast<TZRL_WarpRendererComponent*>(renderer.FWarpManager.get());
        ASSERT_NE(warps, nullptr);
        EXPECT_EQ(renderer.WarpAndMaskSource, &warps->Source());
        EXPECT_FALSE(renderer.WarpEnabledForHead(0));
        warps->Manager().SetGlobalWarpEnabled(true);
        EXPECT_TRUE(renderer.WarpEnabledForHead(0));
    }
    SetRendererComponentFactories(previous);
}

// The renderer's soft-edge pass finds each head side's mask through the
// component's source; without a device there is no texture to draw.
TEST(MultiheadRendererGlue, HeadSidesReachTheirMasks) {
    ClearPresetFolder();
    QDir(Path_SoftedgeMask()).removeRecursively();
    TShowModelScope showModel;
    TGlueClock clock;
    TZRL_RendererComponentFactories factories = DefaultRendererComponentFactories();
    InstallMultiheadRendererFactory(factories);
    const TZRL_RendererComponentFactories previous = RendererComponentFactories();
    SetRendererComponentFactories(factories);
    {
        TZRL_D3D_Renderer renderer(nullptr, &clock);
        auto* component = dynamic_cast<TZRL_MultiheadRendererComponent*>(renderer.FAdapterConfigurator.get());
        ASSERT_NE(component, nullptr);
        ASSERT_NE(renderer.WarpAndMaskSource, nullptr);
        auto* rendered = component->Manager().CurrentPreset_Rendered();
        rendered->SetAdaptersCount(2);
        rendered->GetAdapterConfig(1)->SoftedgeMaskName[vsaLeft] = QStringLiteral("Blend");
        TZRL_SoftedgeMaskConfiguration* mask = rendered->GetSoftedgeMaskConfiguration(1, vsaLeft);
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(mask, component->SoftedgeMaskManager().GetSoftedgeMaskByHead(1, vsaLeft));
        EXPECT_EQ(mask->Name(), QStringLiteral("Blend"));
        EXPECT_TRUE(renderer.WarpAndMaskSource->GetSoftedgeMaskTexture(1, vsaLeft).IsNil());
        // The warp manager's source is the renderer's, and it answers for the
        // masks through the presets' side.
        auto* warps = dynamic_cast<TZRL_WarpRendererComponent*>(renderer.FWarpManager.get());
        ASSERT_NE(warps, nullptr);
        EXPECT_EQ(renderer.WarpAndMaskSource, &warps->Source());
        EXPECT_TRUE(bool(warps->Source().SoftedgeMaskTexture));
        EXPECT_TRUE(bool(warps->Source().ResetMasks));
    }
    SetRendererComponentFactories(previous);
}

} // namespace
} // namespace marlith
