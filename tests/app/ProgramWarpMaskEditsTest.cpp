// The program started in this process with its output window on the X
// display draws a two-head preset whose first head is warped and whose
// second is soft-edged on its left, while the operator works the warp and
// mask editors on those heads: typed point values, a new mesh resolution, a
// point deleted after its question (while that question waits the show
// server's head configuration changes the preset's head count), the points
// reset, and the mask's typed values and name. The output draws on
// throughout, the edits reach what the frame loop draws (the head's warp
// mesh it builds, the mask's blend texture it makes) and the rendered head,
// and nothing is written that the frame loop reads without the rendering
// lock (run under the thread sanitizer, a race fails the run).

#include "app/ShowNetworkHosts.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_FileTypes.h"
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
#include "network/shownet/KTR_LAN_ClientHost.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "support/ProgramFixture.h"
#include "support/RenderingLockProbe.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <atomic>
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

// The show server's text of the heads of a preset, as a client receives it.
QString HeadConfigurationOf(TZRL_MultiAdapterPresentationConfiguration_Preset& Preset) {
    const int n = Preset.GetAdaptersCount();
    QString text = QStringLiteral("#Name:(Heads 1-%1) of Wall#NumHeads:%1#").arg(n) + Preset.PresetMainConfigToString();
    for (int h = 0; h < n; ++h)
        text += Preset.AdapterConfigToString(h);
    return text + QLatin1Char(']');
}
// The same of the list preset Name (empty: none of that name).
QString HeadConfigurationOf(TZRL_MultiAdapterPresentationConfiguration_Preset_Manager& Presets,
                            const QString& Name) {
    for (int32_t i = 0; i < Presets.PresetsCount(); ++i)
        if (TZRL_MultiAdapterPresentationConfiguration_Preset* p = Presets.GetPresets(i); p->Name() == Name)
            return HeadConfigurationOf(*p);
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
    // The windowed output draws the two heads of the automatic soft-edge
    // preset; gives the drawn preset and the renderer's masks.
    void DrawTwoSoftedgeHeads(TZRL_MultiAdapterPresentationConfiguration_Preset*& Rendered,
                              TZRL_SoftedgeMaskConfiguration_Manager*& Masks) {
        R->SetUseMultiheadMode(true);
        R->SetWindowedMultihead(true);
        ASSERT_TRUE(UsePreset(QStringLiteral("KTR 2-heads: Softedge Automatic")));
        Rendered = Presets->CurrentPreset_Rendered();
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Rendered->AdaptersCount() == 2; }, 20000));
        ASSERT_TRUE(Draws());
        Masks = RendererSoftedgeMaskManager(R);
        ASSERT_NE(Masks, nullptr);
    }
    // The output drew Frames more frames from now on.
    bool Draws(int64_t Frames = 5) {
        const int64_t from = R->RenderFrameNr.load();
        return TProgramHarness::RunUntil([&] { return R->RenderFrameNr.load() >= from + Frames; }, 20000);
    }
    // Runs the event loop until the frame loop has built the output pass's
    // mesh of the first head for Warp as it is now (its mesh tag) and Seen
    // holds for it, read under the rendering lock; false after 20 s.
    bool FrameMeshShows(TZRL_WarpConfiguration& Warp, const std::function<bool(const TZRL_WarpRenderMesh&)>& Seen) {
        TZRL_Multihead_WarpSource& source = RendererWarpComponent(R)->Source();
        return TProgramHarness::RunUntil(
            [&] {
                if (!R->EnterCriticalSection_Rendering(1000))
                    return false;
                const TZRL_WarpRenderMesh* mesh = source.ViewOf(Warp).BuiltMesh(0, false);
                const bool seen = mesh && mesh->BuiltMeshTag == Warp.MeshRebuildTag() && Seen(*mesh);
                R->LeaveCriticalSection_Rendering();
                return seen;
            },
            20000);
    }
    // The top-right vertex of a mesh (the first row is the top one), and
    // where Warp puts it now.
    static TZRL_D3D_Warp_Vertex TopRight(const TZRL_WarpRenderMesh& Mesh, int32_t GridX) {
        return Mesh.Vertices[size_t(GridX)];
    }
    static TZRL_D3D_Warp_Vertex TopRightOf(const TZRL_WarpConfiguration& Warp) {
        TZRL_D3D_Warp_Vertex v{};
        Warp.CalcWarpVertexFor(1.0f, 0.0f, v, false, nullptr);
        return v;
    }
    // The blend texture the frame loop made for Mask, read under the
    // rendering lock (nil: none since its last change).
    gl::TTextureHandle MadeTexture(const TZRL_SoftedgeMaskConfiguration& Mask) {
        if (!R->EnterCriticalSection_Rendering(1000))
            return {};
        const gl::TTextureHandle made = Mask.MadeSoftedgeMaskTexture();
        R->LeaveCriticalSection_Rendering();
        return made;
    }
    static void Click(QWidget* Frame, const char* Button) {
        auto* b = Frame->findChild<QAbstractButton*>(QLatin1String(Button));
        ASSERT_NE(b, nullptr) << Button;
        b->click();
    }
    // Types Text into a field of Frame as the operator does: it has the focus.
    static void Type(QWidget* Frame, const char* Field, const QString& Text) {
        auto* e = Frame->findChild<TMouseUpDownEdit*>(QLatin1String(Field));
        ASSERT_NE(e, nullptr) << Field;
        Frame->activateWindow();
        e->setFocus();
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return e->hasFocus(); }, 5000))
            << Field << " did not get the focus";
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
    const QString twoHeads = QStringLiteral("KTR 2-heads: Softedge Automatic");
    const QString threeHeads = QStringLiteral("KTR 3-heads: Softedge Automatic");
    // The heads side by side in the output window, as the Screen menu's
    // windowed multi-head mode shows them.
    R->SetUseMultiheadMode(true);
    R->SetWindowedMultihead(true);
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
    // The first head warped, the second soft-edged on its left side (a
    // warped head draws its soft edges through its warp), as the
    // multihead page sets it (under the rendering lock: the output draws).
    {
        ASSERT_TRUE(R->EnterCriticalSection_Rendering(10000));
        TZRL_SingleAdapterPresentationConfiguration* head = rendered->GetAdapterConfig(0);
        head->WarpEnabled = true;
        head->WarpName = warp->Name();
        rendered->GetAdapterConfig(1)->SoftedgeMaskName[vsaLeft] = mask->Name();
        R->LeaveCriticalSection_Rendering();
    }
    // The two heads overlap by a fifth, as set on the multihead page; the
    // preset's layout and the output's head layout take them up.
    rendered->SetWithinUpdate(true);
    rendered->SetAutomatic_SoftedgeMaskCalculation(false);
    rendered->SetHeadSoftedgeOverlapping(0, vsaRight, true);
    rendered->SetHeadSoftedgeOverlapping(1, vsaLeft, true);
    rendered->SetResulting_SoftedgeOverlapping({0.2f, 0.0f});
    rendered->SetWithinUpdate(false);
    rendered->Update_Preset();
    R->SetNeedsAdjustGlobalViewPort(true);
    ASSERT_TRUE(Draws());
    ASSERT_TRUE(rendered->GetActuallyUsingSoftedgeArea(1, vsaLeft)) << "the second head has no soft edge on its left";

    WarpFrame = std::make_unique<TFrame_ZRL_WarpEditor>();
    WarpFrame->resize(1000, 900);
    WarpFrame->SetAssignedWarpConfiguration(warp);
    WarpFrame->SetAssignedMultiheadHead(rendered->GetAdapterConfig(0));
    WarpFrame->SetAssignedHeadID(0);
    WarpFrame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(WarpFrame.get()));

    // The frame loop draws the head through the warp's mesh.
    TZRL_D3D_Warp_Vertex cornerBefore{};
    ASSERT_TRUE(FrameMeshShows(*warp, [&](const TZRL_WarpRenderMesh& M) {
        cornerBefore = TopRight(M, warp->GridResolutionX());
        return M.Vertices.size() == size_t(warp->GridResolutionX() + 1) * size_t(warp->GridResolutionY() + 1);
    })) << "the output did not draw the first head through its warp";

    // Typed values of the corner selected with its button, and of the
    // warp's view.
    Click(WarpFrame.get(), "SpeedButton_Select_TopRight");
    ASSERT_EQ(warp->Selected_WarpPoint(), warp->RightLine());
    for (int i = 0; i < 5; ++i) {
        Type(WarpFrame.get(), "MouseUpDownEdit_SelectedPoint_PositionX", QString::number(0.3 + 0.02 * i));
        Type(WarpFrame.get(), "MouseUpDownEdit_Warp_KeystoneX", QString::number(0.01 * i));
        ASSERT_TRUE(Draws(2));
    }
    EXPECT_FLOAT_EQ(warp->RightLine()->DestPosition.x, 0.38f);
    EXPECT_FLOAT_EQ(warp->WarpView_KeyStoneX(), 0.04f);
    // The frame's mesh puts the corner where the typed value does.
    TZRL_D3D_Warp_Vertex cornerDrawn{}, cornerWanted{};
    EXPECT_TRUE(FrameMeshShows(*warp, [&](const TZRL_WarpRenderMesh& M) {
        cornerDrawn = TopRight(M, warp->GridResolutionX());
        cornerWanted = TopRightOf(*warp);
        return cornerDrawn.x == cornerWanted.x && cornerDrawn.y == cornerWanted.y;
    })) << "the drawn corner is at " << cornerDrawn.x << "," << cornerDrawn.y << ", the warp's at "
        << cornerWanted.x << "," << cornerWanted.y;
    EXPECT_NE(cornerDrawn.x, cornerBefore.x) << "the typed position did not move the drawn corner";
    // A new mesh resolution: the frame draws a grid of that many cells.
    Type(WarpFrame.get(), "MouseUpDownEdit_ResolutionX", QStringLiteral("24"));
    Type(WarpFrame.get(), "MouseUpDownEdit_ResolutionY", QStringLiteral("18"));
    EXPECT_EQ(warp->GridResolutionX(), 24);
    EXPECT_EQ(warp->GridResolutionY(), 18);
    size_t drawnVertices = 0, drawnIndices = 0;
    EXPECT_TRUE(FrameMeshShows(*warp, [&](const TZRL_WarpRenderMesh& M) {
        drawnVertices = M.Vertices.size();
        drawnIndices = M.Indices.size();
        return drawnVertices == 25u * 19u && drawnIndices == 24u * 18u * 6u;
    })) << "the frame's mesh has " << drawnVertices << " vertices and " << drawnIndices << " indices";

    // A line point deleted: while its question waits the show server's
    // head configuration gives the preset three heads and then the two it
    // has now again (the heads' records move); the point goes after the
    // answer.
    // The point is put in as the editor's Ctrl double-click does, under the
    // rendering lock, and selected with the editor's buttons.
    TZRL_WarpBezierPoint* point = nullptr;
    {
        ASSERT_TRUE(R->EnterCriticalSection_Rendering(10000));
        point = warp->InsertLinePoint(warp->TopLine(), 0.5f, {0, 0.5f, 0});
        R->LeaveCriticalSection_Rendering();
    }
    ASSERT_NE(point, nullptr);
    Click(WarpFrame.get(), "SpeedButton_Select_TopLeft");
    Click(WarpFrame.get(), "Button_NextPoint");
    ASSERT_EQ(warp->Selected_WarpPoint(), point);
    WarpFrame->Timer_AutosaveTimer(); // the buttons follow the selection
    ASSERT_TRUE(
        WarpFrame->findChild<QPushButton*>(QStringLiteral("Button_DeleteSelectedPoint"))->isEnabled());
    ProgramMessageBox = GetMessageBoxHook();
    SetMessageBoxHook(&AnswerWithYes);
    const QString fromServerThree = HeadConfigurationOf(*Presets, threeHeads);
    const QString fromServerTwo = HeadConfigurationOf(*rendered);
    ASSERT_TRUE(fromServerTwo.contains(warp->Name())) << fromServerTwo.toStdString();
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
    // The frame draws the warp without it: its mesh built anew.
    EXPECT_TRUE(FrameMeshShows(*warp, [](const TZRL_WarpRenderMesh& M) { return M.Vertices.size() == 25u * 19u; }));
    // The points reset after their question: the frame draws the corner
    // where it was before the typed values.
    WhileAsked = nullptr;
    Click(WarpFrame.get(), "Button_ResetPoints");
    EXPECT_EQ(AskedCount, 2);
    EXPECT_TRUE(FrameMeshShows(*warp, [&](const TZRL_WarpRenderMesh& M) {
        cornerDrawn = TopRight(M, warp->GridResolutionX());
        return cornerDrawn.x == cornerBefore.x && cornerDrawn.y == cornerBefore.y;
    })) << "the drawn corner is at " << cornerDrawn.x << "," << cornerDrawn.y << " after the reset, it was at "
        << cornerBefore.x << "," << cornerBefore.y;

    // Switching the warp's name afterwards names it on the head as it is
    // now, not on the record the head had before the change.
    auto* names = WarpFrame->findChild<QComboBox*>(QStringLiteral("ComboBox_WarpName"));
    ASSERT_NE(warps.GetWarpByName(QStringLiteral("Second")), nullptr);
    WarpFrame->SetAssignedWarpConfiguration(warp);
    names->setCurrentIndex(names->findText(QStringLiteral("Second")));
    Q_EMIT names->activated(names->currentIndex());
    ASSERT_TRUE(Draws());

    // The mask editor on the second head's left side: typed values, then the
    // mask switched, which the output takes at once.
    MaskFrame = std::make_unique<TFrame_ZRL_SoftedgeMaskEditor>();
    MaskFrame->resize(1000, 900);
    MaskFrame->SetAssignedSoftedgeMaskConfiguration(mask);
    MaskFrame->SetAssignedMultiheadHead(rendered->GetAdapterConfig(1));
    MaskFrame->SetAssignedHeadID(1);
    MaskFrame->SetAssignedSoftedgeArea(vsaLeft);
    MaskFrame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(MaskFrame.get()));
    Click(MaskFrame.get(), "Button_Select_End");
    ASSERT_EQ(mask->Selected_SoftedgeMaskPoint(), mask->EndPoint());
    // Each typed value makes the frame fill the head's blend texture anew.
    gl::TTextureHandle texture;
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return bool(texture = MadeTexture(*mask)); }, 20000))
        << "the output did not draw the second head's left side with the mask (masks drawn "
        << rendered->DrawSoftedgeMasks() << ", left side used " << rendered->GetActuallyUsingSoftedgeArea(1, vsaLeft)
        << ", its mask " << rendered->GetAdapterConfig(1)->SoftedgeMaskName[vsaLeft].toStdString() << ")";
    for (int i = 0; i < 3; ++i) {
        Type(MaskFrame.get(), "MouseUpDownEdit_SelectedPoint_PositionY", QString::number(0.1 * i + 0.05));
        EXPECT_FLOAT_EQ(mask->EndPoint()->DestPosition.y, float(0.1 * i + 0.05));
        const gl::TTextureHandle before = texture;
        EXPECT_TRUE(TProgramHarness::RunUntil(
            [&] {
                texture = MadeTexture(*mask);
                return texture && texture != before;
            },
            20000))
            << "typed value " << i << " did not reach the drawn mask";
    }
    auto* maskNames = MaskFrame->findChild<QComboBox*>(QStringLiteral("ComboBox_SoftedgeMaskName"));
    ASSERT_NE(maskNames, nullptr);
    maskNames->setCurrentIndex(maskNames->findText(QStringLiteral("Other")));
    Q_EMIT maskNames->activated(maskNames->currentIndex());
    ASSERT_TRUE(Draws());
    {
        ASSERT_TRUE(R->EnterCriticalSection_Rendering(10000));
        const QString drawn = rendered->GetAdapterConfig(1)->SoftedgeMaskName[vsaLeft];
        R->LeaveCriticalSection_Rendering();
        EXPECT_EQ(drawn, QStringLiteral("Other"));
    }
}

// A warp or soft-edge mask of a new name writes its first file when it is
// made (its load finds none); the disk write runs without the renderer's
// rendering lock, so the output draws on meanwhile. The file written loads
// again, as the editor's reload does.
TEST_F(TProgramWarpMaskEditsTest, ANewWarpOrMaskWritesItsFirstFileWithoutTheRenderingLock) {
    TZRL_WarpConfiguration_Manager& warps = RendererWarpComponent(R)->Manager();
    TZRL_SoftedgeMaskConfiguration_Manager* masks = RendererSoftedgeMaskManager(R);
    ASSERT_NE(masks, nullptr);
    ASSERT_TRUE(Draws()) << "the output draws no frames";
    struct TCase {
        const char* Name;
        void (*SetSavedHook)(std::function<void(const QString& FileName)>);
        // Makes the configuration of a new name, then loads its file again.
        std::function<bool(bool& Made)> MakeAndReload;
    };
    const TCase cases[] = {
        {"warp", &SetWarpFileSavedHook,
         [&](bool& Made) {
             TZRL_WarpConfiguration* w = warps.GetWarpByName(QStringLiteral("Written Unlocked"));
             Made = w != nullptr;
             return w && w->Load(w->FileName(), true);
         }},
        {"soft-edge mask", &SetSoftedgeMaskFileSavedHook,
         [&](bool& Made) {
             TZRL_SoftedgeMaskConfiguration* m = masks->GetSoftedgeMaskByName(QStringLiteral("Written Unlocked"));
             Made = m != nullptr;
             return m && m->Load(m->FileName(), true);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        int writes = 0;
        bool heldWhileWriting = false;
        c.SetSavedHook([&](const QString&) {
            ++writes;
            heldWhileWriting = heldWhileWriting || R->Renderer_Rendering_Mutex->HeldByCurrentThread();
        });
        bool made = false;
        const bool reloaded = c.MakeAndReload(made);
        c.SetSavedHook(nullptr);
        ASSERT_TRUE(made);
        EXPECT_EQ(writes, 1) << "the first file was not written once";
        EXPECT_FALSE(heldWhileWriting) << "the file was written under the rendering lock";
        EXPECT_TRUE(reloaded) << "the file written does not load";
        EXPECT_FALSE(R->Renderer_Rendering_Mutex->HeldByCurrentThread());
        EXPECT_TRUE(Draws()) << "the output drew no frames after the load";
    }
}

// What the reads of the mask file "Arrived" saw.
test::TRenderingLockReads ArrivedReads;
void SeeArrivedRead(const QString& Name) {
    if (QFileInfo(Name).fileName().startsWith(QLatin1String("Arrived.")))
        ArrivedReads.See();
}

// A mask file of the show server arrives for a mask a rendered head names
// (the client host reloads it where used): the file is read while the
// output draws on, the rendering lock free during the read, whether the
// mask was loaded already or is read for the first time; the head then
// takes the mask of the new file. (Hard edges: the frame loop itself never
// asks for the mask meanwhile.)
TEST_F(TProgramWarpMaskEditsTest, AMaskFileFromTheServerIsReadWithoutTheRenderingLock) {
    R->SetUseMultiheadMode(true);
    R->SetWindowedMultihead(true);
    ASSERT_TRUE(UsePreset(QStringLiteral("KTR 2-heads: Hardedge Left and right")));
    TZRL_MultiAdapterPresentationConfiguration_Preset* rendered = Presets->CurrentPreset_Rendered();
    ASSERT_NE(rendered, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return rendered->AdaptersCount() == 2; }, 20000));
    TZRL_SoftedgeMaskConfiguration_Manager* masks = RendererSoftedgeMaskManager(R);
    ASSERT_NE(masks, nullptr);
    {
        ASSERT_TRUE(R->EnterCriticalSection_Rendering(10000));
        rendered->GetAdapterConfig(1)->SoftedgeMaskName[vsaLeft] = QStringLiteral("Arrived");
        rendered->GetAdapterConfig(1)->SoftedgeMaskActuallyAssignedConfiguration[vsaLeft] = nullptr;
        R->LeaveCriticalSection_Rendering();
    }
    const QString file = Path_SoftedgeMask() + QStringLiteral("/Arrived") + SoftedgeMaskFileType().Ending;
    const struct {
        const char* Name;
        bool LoadedBefore;
        TZRL_MeshCalcType Type;
    } cases[] = {{"a mask read for the first time", false, mctProgressiveWeighted},
                 {"a mask loaded already", true, mctConstantWeighted}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const int32_t loaded = masks->LoadedSoftedgeMaskCount();
        {
            TZRL_SoftedgeMaskConfiguration writer(nullptr, QStringLiteral("Incoming"));
            writer.SetSoftedgeMaskType(c.Type);
            ASSERT_TRUE(writer.Save(file, true));
        }
        ArrivedReads = {R};
        SetSoftedgeMaskFileReadHook(&SeeArrivedRead);
        app::ProgramShowNetClientHost().ReloadSoftedgeMaskWhereUsed(file);
        SetSoftedgeMaskFileReadHook(nullptr);
        const test::TRenderingLockReads seen = ArrivedReads;
        ArrivedReads = {};
        EXPECT_EQ(seen.Count, 1) << "the mask file was not read once";
        EXPECT_FALSE(seen.Held) << "the mask file was read under the rendering lock";
        EXPECT_TRUE(seen.LockFree) << "the frame thread could not take the rendering lock during the read";
        EXPECT_EQ(masks->LoadedSoftedgeMaskCount(), loaded + (c.LoadedBefore ? 0 : 1));
        TZRL_SoftedgeMaskConfiguration* mask = masks->GetSoftedgeMaskByHead(1, vsaLeft);
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(QStringLiteral("Arrived"), mask->Name());
        EXPECT_EQ(c.Type, mask->SoftedgeMaskType());
        EXPECT_TRUE(Draws()) << "the output drew no frames after the mask arrived";
    }
}

// What the reads of the files named "Stage" saw (read on any thread).
struct TStageReads {
    std::atomic<TZRL_D3D_Renderer*> R{nullptr};
    std::atomic<int> Count{0};
    std::atomic<bool> Held{false};
    std::atomic<bool> OffMainThread{false};
    std::atomic<bool> LockFree{true};
    // Whether the frame loop drew frames while the main thread read.
    std::atomic<bool> FramesDuringRead{false};
    // Whether the main thread read the file when the rendered heads named
    // it already (StageDrawnNow), so that the frame loop could have read it
    // first.
    std::atomic<bool> AfterDrawn{false};
};
TStageReads StageReads;
// Whether the rendered heads name the file "Stage" now (unset: not asked).
std::function<bool()> StageDrawnNow;
void SeeStageRead(const QString& Name) {
    TZRL_D3D_Renderer* r = StageReads.R.load();
    if (!r || !QFileInfo(Name).fileName().startsWith(QLatin1String("Stage.")))
        return;
    if (r->Renderer_Rendering_Mutex->HeldByCurrentThread())
        StageReads.Held = true;
    const bool onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    if (!onMainThread)
        StageReads.OffMainThread = true;
    if (!test::RenderingLockFreeForOthers(*r))
        StageReads.LockFree = false;
    ++StageReads.Count;
    if (onMainThread && StageDrawnNow && StageDrawnNow())
        StageReads.AfterDrawn = true;
    // The frame loop draws on while the main thread reads: a preset it
    // draws already would have it read the file itself meanwhile.
    if (onMainThread) {
        const int64_t from = r->RenderFrameNr.load();
        QElapsedTimer waited;
        waited.start();
        while (r->RenderFrameNr.load() < from + 3 && waited.elapsed() < 5000)
            QThread::msleep(1);
        if (r->RenderFrameNr.load() >= from + 3)
            StageReads.FramesDuringRead = true;
    }
}

// Reads of the files named "Stage" are watched on R from now on.
void WatchStageReads(TZRL_D3D_Renderer* R) {
    StageReads.Count = 0;
    StageReads.Held = StageReads.OffMainThread = StageReads.FramesDuringRead = StageReads.AfterDrawn = false;
    StageReads.LockFree = true;
    StageReads.R = R;
}
// The file was read once, by the call that made its preset current
// (ReadByTheCall reads), on the main thread without the rendering lock
// while the frame loop drew on.
void ExpectOneStageReadBeforeTheFrameLoop(int ReadByTheCall) {
    EXPECT_TRUE(StageReads.FramesDuringRead.load()) << "the frame loop drew nothing during the read";
    EXPECT_EQ(ReadByTheCall, 1) << "the file was not read when the preset was made current";
    EXPECT_EQ(StageReads.Count.load(), 1) << "the file was read again";
    EXPECT_FALSE(StageReads.OffMainThread.load()) << "the file was read on the frame thread";
    EXPECT_FALSE(StageReads.Held.load()) << "the file was read under the rendering lock";
    EXPECT_TRUE(StageReads.LockFree.load()) << "the frame thread could not take the rendering lock during the read";
    EXPECT_FALSE(StageReads.AfterDrawn.load()) << "the file was read after the rendered heads named it";
}
// Writes the soft-edge mask file "Stage".
void WriteStageMask() {
    TZRL_SoftedgeMaskConfiguration writer(nullptr, QStringLiteral("Incoming"));
    ASSERT_TRUE(writer.Save(Path_SoftedgeMask() + QStringLiteral("/Stage") + SoftedgeMaskFileType().Ending, true));
}
// The two heads of Preset overlap by a fifth, the second one's left edge
// blended through the mask "Stage".
void UseStageMask(TZRL_MultiAdapterPresentationConfiguration_Preset& Preset) {
    Preset.SetWithinUpdate(true);
    Preset.SetAutomatic_SoftedgeMaskCalculation(false);
    Preset.SetHeadSoftedgeOverlapping(0, vsaRight, true);
    Preset.SetHeadSoftedgeOverlapping(1, vsaLeft, true);
    Preset.SetResulting_SoftedgeOverlapping({0.2f, 0.0f});
    Preset.GetAdapterConfig(1)->SoftedgeMaskName[vsaLeft] = QStringLiteral("Stage");
    Preset.SetWithinUpdate(false);
}

// A preset made current (as the Screen menu, the Multihead page and the
// remote command do) whose heads draw a warp or a soft-edge mask not loaded
// yet: its file is read then, on the main thread without the rendering
// lock, before the frame loop asks for it; the frame loop draws with it and
// never reads the file itself.
TEST_F(TProgramWarpMaskEditsTest, AWarpOrMaskOfAPresetMadeCurrentIsReadBeforeTheFrameLoopAsksForIt) {
    TZRL_MultiAdapterPresentationConfiguration_Preset* rendered = nullptr;
    TZRL_SoftedgeMaskConfiguration_Manager* masks = nullptr;
    ASSERT_NO_FATAL_FAILURE(DrawTwoSoftedgeHeads(rendered, masks));
    TZRL_WarpConfiguration_Manager& warps = RendererWarpComponent(R)->Manager();
    TZRL_MultiAdapterPresentationConfiguration_Preset* current = Presets->CurrentPreset();
    struct TCase {
        const char* Name;
        void (*SetReadHook)(void (*)(const QString&));
        // Writes the file "Stage" and has the current preset's heads use it.
        std::function<void()> UseStage;
        // The name of what the frame loop draws now.
        std::function<QString()> Drawn;
    };
    const TCase cases[] = {
        {"soft-edge mask", &SetSoftedgeMaskFileReadHook,
         [&] {
             ASSERT_NO_FATAL_FAILURE(WriteStageMask());
             UseStageMask(*current);
             current->Update_Preset();
         },
         [&] {
             TZRL_SoftedgeMaskConfiguration* mask = masks->GetSoftedgeMaskByHead(1, vsaLeft);
             return mask && rendered->GetActuallyUsingSoftedgeArea(1, vsaLeft) ? mask->Name() : QString();
         }},
        {"warp", &SetWarpFileReadHook,
         [&] {
             TZRL_WarpConfiguration writer(nullptr, QStringLiteral("Incoming"), wtWarp);
             ASSERT_TRUE(writer.Save(Path_Warp() + QStringLiteral("/Stage") + WarpFileType().Ending, true));
             current->GetAdapterConfig(0)->WarpEnabled = true;
             current->GetAdapterConfig(0)->WarpName = QStringLiteral("Stage");
         },
         [&] {
             TZRL_WarpConfiguration* warp = warps.GetWarpByName(rendered->AdapterConfigCopy(0).WarpName);
             return warp && rendered->AdapterConfigCopy(0).WarpEnabled ? warp->Name() : QString();
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_NO_FATAL_FAILURE(c.UseStage());
        WatchStageReads(R);
        c.SetReadHook(&SeeStageRead);
        Presets->SetCurrentPreset(current);
        const int readByTheCall = StageReads.Count.load();
        R->SetNeedsAdjustGlobalViewPort(true);
        EXPECT_TRUE(Draws(10)) << "the output drew no frames with it";
        c.SetReadHook(nullptr);
        StageReads.R = nullptr;
        ExpectOneStageReadBeforeTheFrameLoop(readByTheCall);
        EXPECT_EQ(QStringLiteral("Stage"), c.Drawn());
    }
}

// The file of a listed preset loaded as the current preset (at start-up,
// from the show server), whose heads draw a soft-edge mask not loaded yet:
// the mask is read with the file, on the main thread without the rendering
// lock, while the frame loop draws on, and the frame loop draws with it
// without reading it.
TEST_F(TProgramWarpMaskEditsTest, AMaskOfAPresetFileLoadedAsCurrentIsReadBeforeTheFrameLoopAsksForIt) {
    TZRL_MultiAdapterPresentationConfiguration_Preset* rendered = nullptr;
    TZRL_SoftedgeMaskConfiguration_Manager* masks = nullptr;
    ASSERT_NO_FATAL_FAILURE(DrawTwoSoftedgeHeads(rendered, masks));
    ASSERT_NO_FATAL_FAILURE(WriteStageMask());
    // The current preset's heads, the second one's left edge blended
    // through the mask, in a listed preset's file.
    const QString file = Presets->PresetFolder() + QStringLiteral("/Staged.KTR_MultiHeadPreset");
    {
        TZRL_MultiAdapterPresentationConfiguration_Preset staged(nullptr);
        staged.CopyDataFrom(Presets->CurrentPreset(), true, true);
        staged.SetName(QStringLiteral("Staged"));
        UseStageMask(staged);
        ASSERT_TRUE(staged.Save(file, true));
    }
    ASSERT_TRUE(Presets->AddAndLoadPreset(file, false));
    const auto drawsStage = [&] {
        TZRL_SoftedgeMaskConfiguration* mask = masks->GetSoftedgeMaskByHead(1, vsaLeft);
        return mask && rendered->GetActuallyUsingSoftedgeArea(1, vsaLeft) && mask->Name() == QLatin1String("Stage");
    };
    ASSERT_FALSE(drawsStage());
    WatchStageReads(R);
    SetSoftedgeMaskFileReadHook(&SeeStageRead);
    EXPECT_TRUE(Presets->LoadCurrentPreset(file));
    const int readByTheCall = StageReads.Count.load();
    R->SetNeedsAdjustGlobalViewPort(true);
    EXPECT_TRUE(TProgramHarness::RunUntil(drawsStage, 20000)) << "the output does not draw the mask";
    EXPECT_TRUE(Draws(10)) << "the output drew no frames with it";
    SetSoftedgeMaskFileReadHook(nullptr);
    StageReads.R = nullptr;
    ExpectOneStageReadBeforeTheFrameLoop(readByTheCall);
    EXPECT_EQ(QStringLiteral("Staged"), Presets->CurrentPreset()->Name());
}

// The heads to show (the heads-to-show dialog, the show network's screen
// of this client) put a head of the current preset into the rendered one,
// under the rendering lock: its warp, not loaded yet, is read before, on
// the main thread without the lock while the frame loop draws on, and the
// frame loop draws the head with it without reading it.
TEST_F(TProgramWarpMaskEditsTest, AWarpOfAHeadToShowIsReadBeforeTheRenderedHeadNamesIt) {
    TZRL_MultiAdapterPresentationConfiguration_Preset* rendered = nullptr;
    TZRL_SoftedgeMaskConfiguration_Manager* masks = nullptr;
    ASSERT_NO_FATAL_FAILURE(DrawTwoSoftedgeHeads(rendered, masks));
    TZRL_WarpConfiguration_Manager& warps = RendererWarpComponent(R)->Manager();
    {
        TZRL_WarpConfiguration writer(nullptr, QStringLiteral("Incoming"), wtWarp);
        ASSERT_TRUE(writer.Save(Path_Warp() + QStringLiteral("/Stage") + WarpFileType().Ending, true));
    }
    // The second head of the current preset is warped through "Stage"; the
    // rendered heads do not show it yet.
    TZRL_MultiAdapterPresentationConfiguration_Preset* current = Presets->CurrentPreset();
    current->GetAdapterConfig(1)->WarpEnabled = true;
    current->GetAdapterConfig(1)->WarpName = QStringLiteral("Stage");
    const auto drawn = [&] {
        for (int32_t i = 0; i < rendered->AdaptersCount(); ++i)
            if (const auto head = rendered->AdapterConfigCopy(i); head.WarpEnabled && head.WarpName == QLatin1String("Stage"))
                return true;
        return false;
    };
    ASSERT_FALSE(drawn());
    WatchStageReads(R);
    StageDrawnNow = drawn;
    SetWarpFileReadHook(&SeeStageRead);
    Presets->SetCurrentHeadsToShowCount(1);
    Presets->SetCurrentHeadToShow(0, 1);
    const int readByTheCall = StageReads.Count.load();
    R->SetNeedsAdjustGlobalViewPort(true);
    EXPECT_TRUE(Draws(10)) << "the output drew no frames with it";
    SetWarpFileReadHook(nullptr);
    StageDrawnNow = nullptr;
    StageReads.R = nullptr;
    ExpectOneStageReadBeforeTheFrameLoop(readByTheCall);
    EXPECT_EQ(1, rendered->AdaptersCount());
    EXPECT_TRUE(drawn()) << "the rendered head does not show the head to show";
    TZRL_WarpConfiguration* warp = warps.GetWarpByName(QStringLiteral("Stage"));
    ASSERT_NE(warp, nullptr);
    EXPECT_TRUE(FrameMeshShows(*warp, [](const TZRL_WarpRenderMesh& Mesh) { return !Mesh.Vertices.empty(); }))
        << "the frame loop does not draw the head's warp";
    Presets->SetCurrentHeadsToShowCount(0);
}

// A rendered preset that served the show network as server is read anew
// from the current-preset file by the main thread. The heads of that file
// draw a soft-edge mask not loaded yet: it is read with the file, without
// the rendering lock while the frame loop draws on, before the rendered
// heads name it, and the frame loop draws it without reading it.
TEST_F(TProgramWarpMaskEditsTest, AMaskOfAPresetReadAnewAfterServingTheShowNetworkIsReadBeforeTheHeadsNameIt) {
    TZRL_MultiAdapterPresentationConfiguration_Preset* rendered = nullptr;
    TZRL_SoftedgeMaskConfiguration_Manager* masks = nullptr;
    ASSERT_NO_FATAL_FAILURE(DrawTwoSoftedgeHeads(rendered, masks));
    ASSERT_NO_FATAL_FAILURE(WriteStageMask());
    {
        TZRL_MultiAdapterPresentationConfiguration_Preset staged(nullptr);
        staged.CopyDataFrom(Presets->CurrentPreset(), true, true);
        UseStageMask(staged);
        ASSERT_TRUE(staged.Save(Presets->CurrentFileName(), true));
    }
    const auto drawn = [&] {
        return rendered->AdaptersCount() == 2 &&
               rendered->AdapterConfigCopy(1).SoftedgeMaskName[vsaLeft] == QLatin1String("Stage");
    };
    const auto drawsStage = [&] {
        TZRL_SoftedgeMaskConfiguration* mask = masks->GetSoftedgeMaskByHead(1, vsaLeft);
        return mask && rendered->GetActuallyUsingSoftedgeArea(1, vsaLeft) && mask->Name() == QLatin1String("Stage");
    };
    ASSERT_FALSE(drawn());
    WatchStageReads(R);
    StageDrawnNow = drawn;
    SetSoftedgeMaskFileReadHook(&SeeStageRead);
    rendered->SetKTRLANServerMode(true);
    R->SetNeedsAdjustGlobalViewPort(true);
    EXPECT_TRUE(TProgramHarness::RunUntil(drawsStage, 20000)) << "the output does not draw the mask";
    EXPECT_TRUE(Draws(10)) << "the output drew no frames with it";
    SetSoftedgeMaskFileReadHook(nullptr);
    StageDrawnNow = nullptr;
    StageReads.R = nullptr;
    EXPECT_FALSE(rendered->KTRLANServerMode());
    ExpectOneStageReadBeforeTheFrameLoop(StageReads.Count.load());
}

// While a head's soft-edge warp is edited (the head editor's soft-edge warp
// "Edit"), the head's own warp is its master, rebuilt with every change of
// a warp. That master, not loaded yet, is read when the editor names it,
// on the main thread without the rendering lock while the frame loop draws
// on; the frame loop's rebuild of the warp it draws never reads it.
TEST_F(TProgramWarpMaskEditsTest, TheMasterWarpOfAnEditedSoftedgeWarpIsReadBeforeTheFrameLoopRebuildsAWarp) {
    TZRL_MultiAdapterPresentationConfiguration_Preset* rendered = nullptr;
    TZRL_SoftedgeMaskConfiguration_Manager* masks = nullptr;
    ASSERT_NO_FATAL_FAILURE(DrawTwoSoftedgeHeads(rendered, masks));
    TZRL_WarpConfiguration_Manager& warps = RendererWarpComponent(R)->Manager();
    TZRL_MultiAdapterPresentationConfiguration_Preset* current = Presets->CurrentPreset();
    current->GetAdapterConfig(0)->WarpEnabled = true;
    current->GetAdapterConfig(0)->WarpName = QStringLiteral("Drawn");
    Presets->SetCurrentPreset(current);
    R->SetNeedsAdjustGlobalViewPort(true);
    TZRL_WarpConfiguration* drawn = warps.GetWarpByName(QStringLiteral("Drawn"));
    ASSERT_NE(drawn, nullptr);
    const auto built = [](const TZRL_WarpRenderMesh& Mesh) { return !Mesh.Vertices.empty(); };
    ASSERT_TRUE(FrameMeshShows(*drawn, built)) << "the frame loop does not draw the head's warp";
    {
        TZRL_WarpConfiguration writer(nullptr, QStringLiteral("Incoming"), wtWarp);
        ASSERT_TRUE(writer.Save(Path_Warp() + QStringLiteral("/Stage") + WarpFileType().Ending, true));
    }
    WatchStageReads(R);
    SetWarpFileReadHook(&SeeStageRead);
    warps.SetTemporaryMasterWarpForCurrentlyEditedWarp(QStringLiteral("Stage"));
    const int readByTheCall = StageReads.Count.load();
    // A change of the drawn warp: the frame loop rebuilds its mesh.
    drawn->ForceRecalcAll(true);
    EXPECT_TRUE(FrameMeshShows(*drawn, built)) << "the frame loop did not rebuild the drawn warp";
    EXPECT_TRUE(Draws(10)) << "the output drew no frames after the rebuild";
    SetWarpFileReadHook(nullptr);
    StageReads.R = nullptr;
    warps.SetTemporaryMasterWarpForCurrentlyEditedWarp(QString());
    ExpectOneStageReadBeforeTheFrameLoop(readByTheCall);
}

} // namespace programwarpmaskedits
} // namespace marlith
