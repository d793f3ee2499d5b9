// The preset object: defaults, head count, names, setters and change
// counting, copying and comparing, the soft-edge lookups, the renderer
// re-initialisation check and the locking rules.

#include "PresetTestSupport.h"
#include "core/Globale_Definitionen.h"
#include "multihead/ZRL_Multihead_Names.h"

#include <QDir>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

using namespace marlith;
using namespace marlith::test;
using TPreset = TZRL_MultiAdapterPresentationConfiguration_Preset;
using TManager = TZRL_MultiAdapterPresentationConfiguration_Preset_Manager;

namespace {

TEST(PresetModel, NewPresetHasOneDefaultHeadAndTheDefaults) {
    TPreset p(nullptr);
    ASSERT_EQ(1, p.AdaptersCount());
    const auto head = p.AdapterConfigCopy(0);
    EXPECT_EQ(0, head.HeadID);
    EXPECT_EQ((TZRL_PointSingle{1, 1}), head.Offset_ViewZoom);
    for (auto a : {vsaLeft, vsaRight, vsaTop, vsaBottom})
        EXPECT_EQ(QStringLiteral("Default"), head.SoftedgeMaskName[a]);
    EXPECT_TRUE(head.SoftedgeMaskName[vsaCenter].isEmpty());
    EXPECT_TRUE(
        ColormanagementShaderStatusEquals(DefaultColormanagementShaderStatus(), head.ColorManagement));
    EXPECT_EQ(cmssMixed, head.ColorManagement.CalculationMode);
    EXPECT_EQ(&p, head.AssignedConfiguration);

    EXPECT_EQ(pmDirect, p.Mode());
    EXPECT_TRUE(p.FitAspectRatioCF());
    EXPECT_TRUE(p.ExpandView_From_Project());
    EXPECT_TRUE(p.Automatic_ViewPlanePosition());
    EXPECT_TRUE(p.Automatic_SoftedgeMaskCalculation());
    EXPECT_EQ((TZRL_PointSingle{1, 0}), p.AutoOffset_ViewPlanePosition());
    EXPECT_EQ((TD3DVector{28, 0, 0}), p.AutoOffset_CamDirection());
    EXPECT_EQ(4.0f / 3.0f, p.Aspectratio_Preset());
    EXPECT_EQ(4.0f / 3.0f, p.Aspectratio_Head());
    EXPECT_EQ(10.0f, p.Stereo3D_SeparationPercentage());
    EXPECT_EQ(0.035f, p.Stereo3D_EyeSeparation_NvAPI());
    EXPECT_TRUE(p.VR_UseEyeProjectionFromHMD());
    EXPECT_EQ((TZRL_PointSingle{1, 1}), p.UserViewportZoomFactor());
    EXPECT_EQ(0, p.LastChangeTAG());
    EXPECT_FALSE(p.WithinUpdate());
}

TEST(PresetModel, HeadCountIsHeldBetweenOneAndHundred) {
    TPreset p(nullptr);
    p.SetAdaptersCount(0);
    EXPECT_EQ(1, p.AdaptersCount());
    p.SetAdaptersCount(101);
    EXPECT_EQ(100, p.AdaptersCount());
    EXPECT_EQ(99, p.AdapterConfigCopy(99).HeadID);
}

TEST(PresetModel, ChangingTheHeadCountKeepsPlacementButResetsDescriptionZoomMasksAndColour) {
    TPreset p(nullptr);
    p.SetAdaptersCount(2);
    for (int i = 0; i < 2; ++i) {
        auto* h = p.GetAdapterConfig(i);
        h->HeadID = 7 + i;
        h->HeadDescription = QStringLiteral("left");
        h->Offset_ViewPlanePosition = {0.5f, 0.25f};
        h->Offset_ViewZoom = {3, 3};
        h->Offset_CamPosition = {1, 2, 3};
        h->EyeType = etStereo3DRightEye;
        h->WarpEnabled = true;
        h->WarpName = QStringLiteral("Warp A");
        h->SoftedgeMaskName[vsaLeft] = QStringLiteral("Mask A");
        h->ColorManagement.Brightness_R = 0.5f;
    }
    p.SetAdaptersCount(3);
    for (int i = 0; i < 2; ++i) {
        const auto h = p.AdapterConfigCopy(i);
        EXPECT_EQ(i, h.HeadID);
        EXPECT_TRUE(h.HeadDescription.isEmpty());
        EXPECT_EQ((TZRL_PointSingle{0.5f, 0.25f}), h.Offset_ViewPlanePosition);
        EXPECT_EQ((TZRL_PointSingle{1, 1}), h.Offset_ViewZoom);
        EXPECT_EQ((TD3DVector{1, 2, 3}), h.Offset_CamPosition);
        EXPECT_EQ(etStereo3DRightEye, h.EyeType);
        EXPECT_TRUE(h.WarpEnabled);
        EXPECT_EQ(QStringLiteral("Warp A"), h.WarpName);
        EXPECT_EQ(QStringLiteral("Default"), h.SoftedgeMaskName[vsaLeft]);
        EXPECT_TRUE(
            ColormanagementShaderStatusEquals(DefaultColormanagementShaderStatus(), h.ColorManagement));
    }
}

TEST(PresetModel, NamePrefixAndFileName) {
    TPreset p(nullptr);
    p.SetName(QStringLiteral("KTR 2-heads: Clone"));
    EXPECT_EQ(QStringLiteral("2-heads: Clone"), p.Name());
    EXPECT_EQ(Path_Multihead() + QStringLiteral("/2-heads_ Clone.KTR_MultiHeadPreset"), p.Filename());
    EXPECT_FALSE(p.NameChangedSinceLastSaving()); // the first name is no change
    p.SetName(QStringLiteral("Other"));
    EXPECT_TRUE(p.NameChangedSinceLastSaving());
}

TEST(PresetModel, NamesNeverLeadOutOfTheirFolder) {
    TPreset p(nullptr);
    p.SetName(QStringLiteral("../../etc/passwd"));
    const QString file = p.Filename();
    EXPECT_EQ(Path_Multihead(), QFileInfo(file).path());
    EXPECT_EQ(QStringLiteral(".._.._etc_passwd.KTR_MultiHeadPreset"), QFileInfo(file).fileName());

    struct TCase {
        QString Name;
        QString Expected;
    } cases[] = {
        {QStringLiteral("Warp H1"), QStringLiteral("Warp H1")},
        {QStringLiteral("..\\..\\x"), QStringLiteral(".._.._x")},
        {QStringLiteral("/tmp/evil"), QStringLiteral("_tmp_evil")},
        {QStringLiteral("a\nb\r"), QStringLiteral("ab")},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(c.Expected, Multihead_BareName(c.Name)) << c.Name.toStdString();
    for (const QString& folder : {Path_Warp(), Path_SoftedgeMask()}) {
        const QString f =
            Multihead_FileNameInFolder(folder, QStringLiteral("../C:\\x:y*?"), QStringLiteral(".e"));
        EXPECT_EQ(folder, QFileInfo(f).path());
    }
    EXPECT_EQ(Path_Warp(), QFileInfo(Multihead_WarpFileName(QStringLiteral("../../a"))).path());
    EXPECT_EQ(Path_SoftedgeMask(), QFileInfo(Multihead_SoftedgeMaskFileName(QStringLiteral("/abs"))).path());
}

TEST(PresetModel, SettersCountAndLayOutAsTheyShould) {
    TPreset p(nullptr);
    p.SetAdaptersCount(2);

    int32_t tag = p.LastChangeTAG();
    p.SetSoftedgeCorrectionOffset(p.SoftedgeCorrectionOffset()); // the stored value
    EXPECT_EQ(tag, p.LastChangeTAG());
    p.SetSoftedgeCorrectionOffset(0.5f);
    EXPECT_EQ(tag + 1, p.LastChangeTAG());

    // Switching world scaling on lays out (which clears the sides in use);
    // switching it off counts but leaves the layout alone.
    p.GetAdapterConfig(0)->ActuallyUsingSoftedgeArea[vsaLeft] = true;
    p.SetEnable_UserWorldScaling(true);
    EXPECT_FALSE(p.GetActuallyUsingSoftedgeArea(0, vsaLeft));
    p.GetAdapterConfig(0)->ActuallyUsingSoftedgeArea[vsaLeft] = true;
    tag = p.LastChangeTAG();
    p.SetEnable_UserWorldScaling(false);
    EXPECT_EQ(tag + 1, p.LastChangeTAG());
    EXPECT_TRUE(p.GetActuallyUsingSoftedgeArea(0, vsaLeft));

    // Switching to an automatic mode turns on automatic placement and soft edges.
    TPreset q(nullptr);
    q.SetAutomatic_ViewPlanePosition(false);
    q.SetAutomatic_SoftedgeMaskCalculation(false);
    q.SetMode(pmRightToLeft);
    EXPECT_TRUE(q.Automatic_ViewPlanePosition());
    EXPECT_TRUE(q.Automatic_SoftedgeMaskCalculation());

    q.SetNumLines(-4);
    EXPECT_EQ(1, q.NumLines());
}

TEST(PresetModel, OutOfRangeValuesAreRefused) {
    TPreset p(nullptr);
    p.SetMode(TZRL_MultiAdapterPresentationConfiguration_Preset_Mode(7));
    EXPECT_EQ(pmDirect, p.Mode());
    p.SetVR_Type(TKTR_VR_Type(3));
    EXPECT_EQ(vrtOpenVR, p.VR_Type());
    p.SetViewportAdjustment(0, TZRL_SingleAdapterPresentationConfiguration_ViewportAdjustment(9));
    EXPECT_EQ(vaCentered, p.GetViewportAdjustment(0));
    p.SetEyeType(0, TZRL_Renderer_HeadEyeType(3));
    EXPECT_EQ(etMonoEye, p.GetEyeType(0));
    p.SetHeadSoftedgeCorrection(0, TZRL_ViewportSoftedgeArea(5), 1);
    EXPECT_EQ(0.0f, p.GetHeadSoftedgeCorrection(0, TZRL_ViewportSoftedgeArea(5)));
}

TEST(PresetModel, HeadIndexOutsideTheHeadsGivesNeutralValuesAndChangesNothing) {
    TPreset p(nullptr);
    p.SetAdaptersCount(2);
    p.SetHeadDescription(0, QStringLiteral("front"));
    for (int index : {-1, 2, 1000}) {
        EXPECT_EQ(nullptr, p.GetAdapterConfig(index));
        EXPECT_TRUE(p.GetHeadDescription(index).isEmpty());
        EXPECT_EQ((TZRL_PointSingle{0, 0}), p.GetOffset_ViewZoom(index));
        EXPECT_EQ(etMonoEye, p.GetEyeType(index));
        EXPECT_FALSE(p.GetResulting_SoftedgeOverlapping(index, vsaLeft));
        p.SetHeadDescription(index, QStringLiteral("x"));
        p.SetOffset_ViewPlanePosition(index, {9, 9});
    }
    EXPECT_EQ(QStringLiteral("[front]"), p.GetHeadDescriptionInfoStringWithBrackets(0));
    EXPECT_TRUE(p.GetHeadDescriptionInfoStringWithBrackets(1).isEmpty());
    EXPECT_EQ((TZRL_PointSingle{0, 0}), p.GetOffset_ViewPlanePosition(1));
}

// ---- Copy and compare ----------------------------------------------------------------------

void FillSample(TPreset& P) {
    P.SetName(QStringLiteral("Sample"));
    P.SetDescription({QStringLiteral("a"), QStringLiteral("b")});
    P.SetAdaptersCount(2);
    auto* h = P.GetAdapterConfig(1);
    h->HeadDescription = QStringLiteral("Right wall");
    h->WarpName = QStringLiteral("Warp One");
    h->SoftedgeMaskName[vsaLeft] = QStringLiteral("Mask L");
    h->SoftedgeMaskName[vsaCenter] = QStringLiteral("Centre");
    h->ColorManagement.GammaCorrectionFactor_B = 1.25f;
    P.SetStereo3D_Convergence(0.3f);
}

TEST(PresetCompare, CaseOfTextsAndUncomparedFieldsDoNotMatter) {
    TPreset a(nullptr);
    TPreset b(nullptr);
    FillSample(a);
    FillSample(b);
    EXPECT_TRUE(a.SameDataAs(&b));
    EXPECT_FALSE(a.SameDataAs(nullptr));

    b.GetAdapterConfig(1)->HeadDescription = QStringLiteral("RIGHT WALL");
    b.GetAdapterConfig(1)->WarpName = QStringLiteral("warp one");
    b.GetAdapterConfig(1)->SoftedgeMaskName[vsaLeft] = QStringLiteral("MASK l");
    b.GetAdapterConfig(1)->ShowHeadDescription = true;
    b.GetAdapterConfig(1)->SoftedgeMaskName[vsaCenter] = QStringLiteral("other");
    b.SetKTRLANServerMode(true);
    EXPECT_TRUE(a.SameDataAs(&b));
}

TEST(PresetCompare, SmallDifferencesAreFound) {
    struct TCase {
        const char* Name;
        void (*Change)(TPreset&);
    } cases[] = {
        {"blue gamma",
         [](TPreset& P) { P.GetAdapterConfig(1)->ColorManagement.GammaCorrectionFactor_B = 1.5f; }},
        {"left mask of first head",
         [](TPreset& P) { P.GetAdapterConfig(0)->SoftedgeMaskName[vsaLeft] = "M"; }},
        {"name", [](TPreset& P) { P.SetName(QStringLiteral("Other")); }},
        {"description", [](TPreset& P) { P.SetDescription({QStringLiteral("a")}); }},
        {"head count", [](TPreset& P) { P.SetAdaptersCount(3); }},
        {"stereo", [](TPreset& P) { P.SetStereo3D_Convergence(0.4f); }},
        {"mask warp switch",
         [](TPreset& P) { P.GetAdapterConfig(1)->SoftedgeMaskWarpEnabled[vsaTop] = true; }},
    };
    for (const TCase& c : cases) {
        TPreset a(nullptr);
        TPreset b(nullptr);
        FillSample(a);
        FillSample(b);
        c.Change(b);
        EXPECT_FALSE(a.SameDataAs(&b)) << c.Name;
    }
}

TEST(PresetCopy, CopyWithHeadsTakesEverythingButOwnerAndFoundObjects) {
    TPreset source(nullptr);
    FillSample(source);
    source.SetAdaptersCount(3); // resets the descriptions
    source.SetHeadDescription(1, QStringLiteral("Right wall"));
    source.GetAdapterConfig(2)->HeadID = 42;
    source.GetAdapterConfig(2)->SoftedgeMaskActuallyAssignedConfiguration[vsaLeft] =
        reinterpret_cast<TZRL_SoftedgeMaskConfiguration*>(0x10);
    TPreset target(nullptr);
    target.SetName(QStringLiteral("sample")); // same name but for case
    target.CopyDataFrom(&source, true, true);
    EXPECT_TRUE(target.SameDataAs(&source));
    EXPECT_FALSE(target.NameChangedSinceLastSaving());
    ASSERT_EQ(3, target.AdaptersCount());
    const auto h = target.AdapterConfigCopy(2);
    EXPECT_EQ(42, h.HeadID);
    EXPECT_EQ(&target, h.AssignedConfiguration);
    EXPECT_EQ(nullptr, h.SoftedgeMaskActuallyAssignedConfiguration[vsaLeft]);

    TPreset unnamed(nullptr);
    unnamed.CopyDataFrom(&source, true, true);
    EXPECT_FALSE(unnamed.NameChangedSinceLastSaving());
    TPreset renamed(nullptr);
    renamed.SetName(QStringLiteral("Else"));
    renamed.CopyDataFrom(&source, false, true);
    EXPECT_TRUE(renamed.NameChangedSinceLastSaving());
    EXPECT_EQ(1, renamed.AdaptersCount()); // without heads

    EXPECT_FALSE(target.CopyHeadFrom(&source, 3, 0));
    EXPECT_FALSE(target.CopyHeadFrom(nullptr, 0, 0));
    EXPECT_TRUE(target.CopyHeadFrom(&source, 1, 0));
    EXPECT_EQ(QStringLiteral("Right wall"), target.GetHeadDescription(0));
}

using PresetWithManager = TWithPresetManager<>;

TEST_F(PresetWithManager, ReadOnlyPresetIsNoCopyTarget) {
    TPreset* builtin = Manager->GetPresets(0);
    ASSERT_TRUE(builtin && builtin->ReadOnly());
    TPreset source(nullptr);
    FillSample(source);
    const int32_t tag = Manager->LastChangeTAG();
    builtin->CopyDataFrom(&source, true, true);
    EXPECT_EQ(QStringLiteral("KTR 2-heads: Clone"), builtin->Name());
    EXPECT_EQ(tag, Manager->LastChangeTAG());
    EXPECT_EQ(Path_Multihead() + QStringLiteral("/KTR 2-heads_ Clone.KTR_MultiHeadPreset"),
              builtin->Filename());
}

TEST_F(PresetWithManager, CopyIntoTheRenderedPresetSignalsTheRenderer) {
    TPreset source(Manager.get());
    FillSample(source);
    source.SetStereo3D_Enable(true);
    source.SetStereo3D_Mode_NVidia3DVisionDirectMode(true);

    TPreset other(Manager.get());
    int32_t tag = Manager->LastChangeTAG();
    other.CopyDataFrom(&source, true, true);
    EXPECT_EQ(tag + 1, Manager->LastChangeTAG());
    EXPECT_EQ(0, Renderer.AdjustGlobalViewPorts);

    Renderer.MultiheadMode = true;
    tag = Manager->LastChangeTAG();
    Manager->CurrentPreset_Rendered()->CopyDataFrom(&source, true, true);
    EXPECT_GE(Manager->LastChangeTAG(), tag + 1);
    EXPECT_EQ(1, Renderer.AdjustGlobalViewPorts);
    EXPECT_GE(Renderer.CameraAndViewUpdates, 1);
    EXPECT_EQ(1, Renderer.ForceChecks);
    EXPECT_EQ(1, Renderer.StereoEyeValueChecks);
    EXPECT_EQ(0, Renderer.RenderingHolds.load());

    // Without the rendering lock the rendered preset is not touched.
    Renderer.RenderingLockRefused = true;
    source.SetName(QStringLiteral("Later"));
    Manager->CurrentPreset_Rendered()->CopyDataFrom(&source, true, true);
    EXPECT_EQ(QStringLiteral("Sample"), Manager->CurrentPreset_Rendered()->Name());
}

TEST_F(PresetWithManager, MaskLookupUsesTheLastHeadAndFillsAnEmptyName) {
    // The manager's start looked up the masks its rendered heads draw.
    Renderer.MaskLookups.clear();
    TPreset p(Manager.get());
    p.SetAdaptersCount(2);
    p.GetAdapterConfig(1)->SoftedgeMaskName[vsaTop].clear();
    EXPECT_EQ(nullptr, p.GetSoftedgeMaskConfiguration(5, vsaTop));
    EXPECT_EQ(QStringLiteral("Default"), p.AdapterConfigCopy(1).SoftedgeMaskName[vsaTop]);
    EXPECT_EQ(QStringList{QStringLiteral("Default")}, Renderer.MaskLookups);
    EXPECT_EQ(nullptr, p.GetSoftedgeMaskConfiguration(-1, vsaTop));

    // A name from elsewhere is looked up as a bare name.
    p.GetAdapterConfig(0)->SoftedgeMaskName[vsaLeft] = QStringLiteral("../../evil");
    p.GetSoftedgeMaskConfiguration(0, vsaLeft);
    EXPECT_EQ(QStringLiteral(".._.._evil"), Renderer.MaskLookups.last());

    p.GetAdapterConfig(1)->SoftedgeMaskWarpEnabled[vsaLeft] = true;
    p.GetAdapterConfig(1)->SoftedgeMaskWarpName[vsaLeft].clear();
    EXPECT_EQ(nullptr, p.GetSoftedgeMaskWarpConfiguration(1, vsaLeft));
    EXPECT_EQ(QStringLiteral("Mask H1_Left"), p.AdapterConfigCopy(1).SoftedgeMaskWarpName[vsaLeft]);
    EXPECT_EQ(QStringList{QStringLiteral("Mask H1_Left")}, Renderer.WarpLookups);
    EXPECT_EQ(nullptr, p.GetSoftedgeMaskWarpConfiguration(2, vsaLeft));
}

TEST_F(PresetWithManager, RendererReInitialisationChecks) {
    TPreset* rendered = Manager->CurrentPreset_Rendered();
    // Nothing unless initialised, in multi-head mode and the rendered preset.
    EXPECT_FALSE(rendered->CheckFor_RendererReInit_BecauseMultiheadSettingsChanged());
    Renderer.State.Renderer_Initialized = true;
    Renderer.MultiheadMode = true;
    TPreset other(Manager.get());
    other.SetVR_Enabled(true);
    EXPECT_FALSE(other.CheckFor_RendererReInit_BecauseMultiheadSettingsChanged());

    rendered->SetVR_Enabled(true);
    Renderer.State.RenderAPI = rAPI_Direct3D9_Legacy;
    EXPECT_TRUE(rendered->CheckFor_RendererReInit_BecauseMultiheadSettingsChanged());
    EXPECT_EQ(rAPI_Direct3D9_Ex, Renderer.State.RenderAPI);
    EXPECT_EQ(QStringList{QStringLiteral(
                  "VR enabled with Direct3D9 legacy mode enabled -> changing to Direct3D9Ex")},
              Renderer.ReInitReasons);
    EXPECT_TRUE(Renderer.ReInitReleaseDevice.value(0));

    struct TCase {
        const char* Name;
        bool Warp, PostProcessing, TextureEnabled, VR, HasD3D11, Stereo, DirectMode, RendererDirectMode;
        QStringList Reasons;
    };
    const QString texture = QStringLiteral("Multihead backbuffer rendertarget-texture mode changed");
    // clang-format off
    const TCase cases[] = {
        {"warp needs the texture",     true,  false, false, false, true,  false, false, false, {texture}},
        {"texture no longer needed",   false, false, true,  false, true,  false, false, false, {texture}},
        {"post-processing keeps it",   false, true,  true,  false, true,  false, false, false, {}},
        {"VR without D3D11",           false, false, false, true,  false, false, false, false,
         {QStringLiteral("VR enabled with missing Direct3D11 device")}},
        {"direct mode on",             false, false, false, false, true,  true,  true,  false,
         {QStringLiteral("Enabled nVidia 3D Vision direct mode")}},
        {"direct mode without stereo", false, false, false, false, true,  false, true,  false, {}},
        {"direct mode off",            false, false, false, false, true,  false, false, true,
         {QStringLiteral("Disabled nVidia 3D Vision direct mode")}},
    };
    // clang-format on
    for (const TCase& c : cases) {
        Renderer.ReInitReasons.clear();
        Renderer.AnyWarp = c.Warp;
        Renderer.State.Backbuffer_PostProcessing_Enabled = c.PostProcessing;
        Renderer.State.Backbuffer_RenderTargetTexture_Enabled = c.TextureEnabled;
        Renderer.State.RenderAPI = rAPI_Direct3D9_Ex;
        Renderer.State.HasD3D11Device = c.HasD3D11;
        Renderer.State.NvAPI_3DVision_DirectMode = c.RendererDirectMode;
        rendered->SetVR_Enabled(c.VR);
        rendered->SetStereo3D_Enable(c.Stereo);
        rendered->SetStereo3D_Mode_NVidia3DVisionDirectMode(c.DirectMode);
        EXPECT_EQ(!c.Reasons.isEmpty(), rendered->CheckFor_RendererReInit_BecauseMultiheadSettingsChanged())
            << c.Name;
        EXPECT_EQ(c.Reasons, Renderer.ReInitReasons) << c.Name;
    }
}

// ---- Locking ------------------------------------------------------------------------------------

// Holds a preset's read access on another thread until released.
class TReaderThread {
public:
    explicit TReaderThread(const TPreset& Preset) {
        FThread = std::thread([this, &Preset] {
            const bool entered = Preset.ObjectCS_Enter();
            {
                std::unique_lock lock(FMutex);
                FEntered = true;
                FCondition.notify_all();
                FCondition.wait_for(lock, std::chrono::seconds(30), [this] { return FRelease; });
            }
            if (entered)
                Preset.ObjectCS_Leave();
        });
        std::unique_lock lock(FMutex);
        FCondition.wait_for(lock, std::chrono::seconds(30), [this] { return FEntered; });
    }
    ~TReaderThread() {
        {
            std::lock_guard lock(FMutex);
            FRelease = true;
        }
        FCondition.notify_all();
        FThread.join();
    }

private:
    std::thread FThread;
    std::mutex FMutex;
    std::condition_variable FCondition;
    bool FEntered = false;
    bool FRelease = false;
};

class PresetLocking : public ::testing::Test {
protected:
    void SetUp() override { SetPresetLockTimeOutForTesting(50); }
    void TearDown() override { SetPresetLockTimeOutForTesting(DefaultPresetLockTimeOutMS); }
};

TEST_F(PresetLocking, ChangesWaitForReadersAndGiveUpInTime) {
    TPreset p(nullptr);
    p.SetAdaptersCount(2);
    const QString form = p.AdapterConfigToString(1);
    {
        TReaderThread reader(p);
        p.SetHeadDescription(0, QStringLiteral("changed"));
        p.SetAdaptersCount(4);
        p.SetName(QStringLiteral("changed"));
        QString text = form;
        EXPECT_FALSE(p.StringToAdapterConfig(0, text)); // a network form changes under the write lock
        EXPECT_EQ(form, text);
        // The reader still sees the preset as it was.
        EXPECT_TRUE(p.GetHeadDescription(0).isEmpty());
        EXPECT_EQ(2, p.AdaptersCount());
        EXPECT_TRUE(p.Name().isEmpty());
    }
    p.SetHeadDescription(0, QStringLiteral("changed"));
    EXPECT_EQ(QStringLiteral("changed"), p.GetHeadDescription(0));
}

TEST_F(PresetLocking, AReaderThatWritesWaitsOnlyBoundedly) {
    TPreset p(nullptr);
    p.SetAdaptersCount(3);
    TReaderThread other(p);
    // This thread reads and then asks to write while another thread reads:
    // the write is refused after the time-out instead of waiting for ever.
    ASSERT_TRUE(p.ObjectCS_Enter());
    p.Update_Preset();
    p.SetOffset_ViewZoom(0, {4, 4});
    EXPECT_EQ((TZRL_PointSingle{1, 1}), p.GetOffset_ViewZoom(0));
    p.ObjectCS_Leave();
}

TEST_F(PresetLocking, NestedAccessOfOneThreadIsGranted) {
    TPreset p(nullptr);
    ASSERT_TRUE(p.ObjectCS_Enter());
    EXPECT_EQ(1, p.AdaptersCount());
    ASSERT_TRUE(p.ObjectCS_Enter());
    p.ObjectCS_Leave();
    p.ObjectCS_Leave();
    // Setters lay out under the write lock they hold.
    p.SetAdaptersCount(2);
    EXPECT_EQ(2, p.AdaptersCount());
}

} // namespace
