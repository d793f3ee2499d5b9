// The program started in this process with its output window on the X
// display draws a two-head preset whose first head is warped and soft-edged
// while the operator works the warp and mask editors on that head: typed
// point values, a new mesh resolution, a point deleted after its question,
// and while that question waits the show server's head configuration
// changes the preset's head count. The output draws on throughout, the
// edits reach the warp and the rendered head, and nothing is written that
// the frame loop reads without the rendering lock (run under the thread
// sanitizer, a race fails the run).

#include "app/ShowNetworkHosts.h"
#include "core/MessageBox.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "multihead/ZRL_Multihead_RendererGlue.h"
#include "multihead/ZRL_SoftedgeMask.h"
#include "multihead/ZRL_SoftedgeMask_Manager.h"
#include "multihead/ZRL_Warp_Configuration.h"
#include "multihead/ZRL_Warp_Manager.h"
#include "multihead/ZRL_Warp_Points.h"
#include "multihead/ZRL_Warp_Rendering.h"
#include "multihead/forms/ZRL_SoftedgeMask_Editor_Frame.h"
#include "multihead/forms/ZRL_Warp_Editor_Frame.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "support/ProgramFixture.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace marlith {
namespace programwarpmaskedits {

using test::TProgramHarness;

// The question's answer and what happens while it waits; the program's
// own message box comes back afterwards.
std::function<void()> WhileAsked;
int AskedCount = 0;
int AnswerWithYes(const QString&, const QString&, uint32_t, int) {
    ++AskedCount;
    if (WhileAsked)
        WhileAsked();
    return IDYES;
}

// The show server's text of the heads of the list preset Name, as a client
// receives it.
QString HeadConfigurationOf(TZRL_MultiAdapterPresentationConfiguration_Preset_Manager& Presets,
                            const QString& Name) {
    for (int32_t i = 0; i < Presets.PresetsCount(); ++i)
        if (TZRL_MultiAdapterPresentationConfiguration_Preset* p = Presets.GetPresets(i); p->Name() == Name) {
            const int n = p->GetAdaptersCount();
            QString text = QStringLiteral("#Name:(Heads 1-%1) of Wall#NumHeads:%1#").arg(n) +
                           p->PresetMainConfigToString();
            for (int h = 0; h < n; ++h)
                text += p->AdapterConfigToString(h);
            return text + QLatin1Char(']');
        }
    return {};
}

class TProgramWarpMaskEditsTest : public test::TProgramTest {
protected:
    void SetUp() override {
        test::TProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        R = Harness.Program().Renderer();
        ASSERT_NE(R, nullptr);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return R->Renderer_Initialized(); }, 30000))
            << "the program's renderer did not initialise";
        Presets = RendererPresetManager(R);
        ASSERT_NE(Presets, nullptr);
        R->SetStoppedModeFPS(50);
    }
    // The editors draw on the renderer's device: they close before the
    // program ends.
    void TearDown() override {
        if (ProgramMessageBox)
            SetMessageBoxHook(ProgramMessageBox);
        WhileAsked = nullptr;
        WarpFrame.reset();
        MaskFrame.reset();
        test::TProgramTest::TearDown();
    }
    bool UsePreset(const QString& Name) {
        for (int32_t i = 0; i < Presets->PresetsCount(); ++i)
            if (Presets->GetPresets(i)->Name() == Name) {
                Presets->SetCurrentPreset(Presets->GetPresets(i));
                return true;
            }
        return false;
    }
    // The output drew Frames more frames from now on.
    bool Draws(int64_t Frames = 5) {
        const int64_t from = R->RenderFrameNr.load();
        return TProgramHarness::RunUntil([&] { return R->RenderFrameNr.load() >= from + Frames; }, 20000);
    }
    // Types Text into a field of Frame as the operator does: it has the focus.
    static void Type(QWidget* Frame, const char* Field, const QString& Text) {
        auto* e = Frame->findChild<TMouseUpDownEdit*>(QLatin1String(Field));
        ASSERT_NE(e, nullptr) << Field;
        Frame->activateWindow();
        e->setFocus();
        e->setText(Text);
        if (e->OnChange)
            e->OnChange(e);
        if (e->OnExit)
            e->OnExit(e);
    }

    TZRL_D3D_Renderer* R = nullptr;
    TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* Presets = nullptr;
    std::unique_ptr<TFrame_ZRL_WarpEditor> WarpFrame;
    std::unique_ptr<TFrame_ZRL_SoftedgeMaskEditor> MaskFrame;
    TMessageBoxHookProc ProgramMessageBox = nullptr;
};

TEST_F(TProgramWarpMaskEditsTest, EditsOfTheDrawnHeadsWarpAndMaskWhileTheServerChangesTheHeads) {
    const QString twoHeads = QStringLiteral("KTR 2-heads: Hardedge Left and right");
    const QString threeHeads = QStringLiteral("KTR 3-heads: Hardedge left, center, right");
    ASSERT_TRUE(UsePreset(twoHeads));
    TZRL_MultiAdapterPresentationConfiguration_Preset* rendered = Presets->CurrentPreset_Rendered();
    ASSERT_NE(rendered, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return rendered->AdaptersCount() == 2; }, 20000));

    TZRL_WarpConfiguration_Manager& warps = RendererWarpComponent(R)->Manager();
    TZRL_SoftedgeMaskConfiguration_Manager* masks = RendererSoftedgeMaskManager(R);
    ASSERT_NE(masks, nullptr);
    TZRL_WarpConfiguration* warp = warps.GetWarpByName(QStringLiteral("Edited"));
    ASSERT_NE(warp, nullptr);
    TZRL_SoftedgeMaskConfiguration* mask = masks->GetSoftedgeMaskByName(QStringLiteral("Edited"));
    ASSERT_NE(mask, nullptr);
    ASSERT_NE(masks->GetSoftedgeMaskByName(QStringLiteral("Other")), nullptr);
    // The first head warped and soft-edged on its right side, as the
    // multihead page sets it (under the rendering lock: the output draws).
    {
        ASSERT_TRUE(R->EnterCriticalSection_Rendering(10000));
        TZRL_SingleAdapterPresentationConfiguration* head = rendered->GetAdapterConfig(0);
        head->WarpEnabled = true;
        head->WarpName = warp->Name();
        head->SoftedgeMaskName[vsaRight] = mask->Name();
        R->LeaveCriticalSection_Rendering();
    }
    ASSERT_TRUE(Draws());

    WarpFrame = std::make_unique<TFrame_ZRL_WarpEditor>();
    WarpFrame->resize(1000, 900);
    WarpFrame->SetAssignedWarpConfiguration(warp);
    WarpFrame->SetAssignedMultiheadHead(rendered->GetAdapterConfig(0));
    WarpFrame->SetAssignedHeadID(0);
    WarpFrame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(WarpFrame.get()));

    // Typed values of the selected corner and the warp's view.
    warp->SetSelected_WarpPoint(warp->RightLine());
    WarpFrame->SetAssignedWarpConfiguration(warp);
    for (int i = 0; i < 5; ++i) {
        Type(WarpFrame.get(), "MouseUpDownEdit_SelectedPoint_PositionX", QString::number(0.3 + 0.02 * i));
        Type(WarpFrame.get(), "MouseUpDownEdit_Warp_KeystoneX", QString::number(0.01 * i));
        ASSERT_TRUE(Draws(2));
    }
    EXPECT_FLOAT_EQ(warp->RightLine()->DestPosition.x, 0.38f);
    // A new mesh resolution.
    Type(WarpFrame.get(), "MouseUpDownEdit_ResolutionX", QStringLiteral("24"));
    Type(WarpFrame.get(), "MouseUpDownEdit_ResolutionY", QStringLiteral("18"));
    EXPECT_EQ(warp->GridResolutionX(), 24);
    EXPECT_EQ(warp->GridResolutionY(), 18);
    ASSERT_TRUE(Draws());

    // A line point deleted: while its question waits the show server's
    // head configuration gives the preset three heads and then two again
    // (the heads' records move); the point goes after the answer.
    TZRL_WarpBezierPoint* point = warp->InsertLinePoint(warp->TopLine(), 0.5f, {0, 0.5f, 0});
    ASSERT_NE(point, nullptr);
    warp->SetSelected_WarpPoint(point);
    WarpFrame->SetAssignedWarpConfiguration(warp);
    WarpFrame->Timer_AutosaveTimer(); // the buttons follow the selection
    ASSERT_TRUE(
        WarpFrame->findChild<QPushButton*>(QStringLiteral("Button_DeleteSelectedPoint"))->isEnabled());
    ProgramMessageBox = GetMessageBoxHook();
    SetMessageBoxHook(&AnswerWithYes);
    const QString fromServerThree = HeadConfigurationOf(*Presets, threeHeads);
    const QString fromServerTwo = HeadConfigurationOf(*Presets, twoHeads);
    ASSERT_FALSE(fromServerThree.isEmpty());
    WhileAsked = [&] {
        TKTR_LANConnectionManager* network = GetLANConnectionManager();
        ASSERT_NE(network, nullptr);
        ASSERT_TRUE(network->EvaluateMultiheadConfigurationString(fromServerThree, true, true,
                                                                  app::ProgramShowNetClientHost()));
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return rendered->AdaptersCount() == 3; }, 20000));
        ASSERT_TRUE(Draws());
        ASSERT_TRUE(network->EvaluateMultiheadConfigurationString(fromServerTwo, true, true,
                                                                  app::ProgramShowNetClientHost()));
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return rendered->AdaptersCount() == 2; }, 20000));
    };
    WarpFrame->findChild<QPushButton*>(QStringLiteral("Button_DeleteSelectedPoint"))->click();
    EXPECT_EQ(AskedCount, 1);
    EXPECT_EQ(warp->Selected_WarpPoint(), nullptr);
    int linePoints = 0;
    for (TZRL_WarpBezierPoint* p = warp->TopLine()->NextPoint; p && p->PointType == wptPointInLine;
         p = p->NextPoint)
        ++linePoints;
    EXPECT_EQ(linePoints, 0) << "the point was not deleted";
    ASSERT_TRUE(Draws());

    // Switching the warp's name afterwards names it on the head as it is
    // now, not on the record the head had before the change.
    auto* names = WarpFrame->findChild<QComboBox*>(QStringLiteral("ComboBox_WarpName"));
    ASSERT_NE(warps.GetWarpByName(QStringLiteral("Second")), nullptr);
    WarpFrame->SetAssignedWarpConfiguration(warp);
    names->setCurrentIndex(names->findText(QStringLiteral("Second")));
    Q_EMIT names->activated(names->currentIndex());
    ASSERT_TRUE(Draws());

    // The mask editor on the head's right side: typed values, then the
    // mask switched, which the output takes at once.
    MaskFrame = std::make_unique<TFrame_ZRL_SoftedgeMaskEditor>();
    MaskFrame->resize(1000, 900);
    MaskFrame->SetAssignedSoftedgeMaskConfiguration(mask);
    MaskFrame->SetAssignedMultiheadHead(rendered->GetAdapterConfig(0));
    MaskFrame->SetAssignedHeadID(0);
    MaskFrame->SetAssignedSoftedgeArea(vsaRight);
    MaskFrame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(MaskFrame.get()));
    mask->SetSelected_SoftedgeMaskPoint(mask->EndPoint());
    MaskFrame->SetAssignedSoftedgeMaskConfiguration(mask);
    for (int i = 0; i < 3; ++i) {
        Type(MaskFrame.get(), "MouseUpDownEdit_SelectedPoint_PositionY", QString::number(0.1 * i));
        ASSERT_TRUE(Draws(2));
    }
    auto* maskNames = MaskFrame->findChild<QComboBox*>(QStringLiteral("ComboBox_SoftedgeMaskName"));
    ASSERT_NE(maskNames, nullptr);
    maskNames->setCurrentIndex(maskNames->findText(QStringLiteral("Other")));
    Q_EMIT maskNames->activated(maskNames->currentIndex());
    ASSERT_TRUE(Draws());
    {
        ASSERT_TRUE(R->EnterCriticalSection_Rendering(10000));
        const QString drawn = rendered->GetAdapterConfig(0)->SoftedgeMaskName[vsaRight];
        R->LeaveCriticalSection_Rendering();
        EXPECT_EQ(drawn, QStringLiteral("Other"));
    }
}

} // namespace programwarpmaskedits
} // namespace marlith
