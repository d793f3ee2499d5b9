// The output's settings survive a restart: in the running program on the X
// display, "Global settings..." from the menu bar changes values on the
// Device, Performance and View pages, "Set" hands them to the scene manager,
// and the ordered shutdown stores them in the section "Quovanta_Manager".
// A second start in the same settings folder shows them in the dialog and
// holds them in the manager and its renderer; an apply there leaves the
// stored frame-rate limit alone.

#include "app/OutputRenderer.h"
#include "platform/gl/GLFormatNames.h"
#include "core/Global_Settings.h"
#include "core/ZRLIniFile.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/settings/GlobalSettings_DLG.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "multihead/ZRL_Multihead_RendererGlue.h"
#include "multihead/ZRL_Warp_Manager.h"
#include "multihead/ZRL_Warp_Rendering.h"
#include "render/devices/KTR_OpenVR.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Formats.h"
#include "scene/Quovanta_Manager.h"
#include "scene/forms/Form_QuovantaOutput.h"
#include "ProgramSettingsDialogs.h"
#include "support/ProgramHarness.h"
#include "support/SecondStart.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace marlith {
namespace programrenderersettings {

using test::TProgramHarness;

const QString Section = QStringLiteral("Quovanta_Manager");
// Set in the process of the second start.
constexpr const char* SecondStartVariable = "MARLITH_TEST_RENDERER_SETTINGS_SECOND_START";

// One value changed on a page: the control, the key the manager stores it
// under, and the value the operator gives it (switches as 0 and 1).
struct TChange {
    const char* Page;
    const char* Control;
    const char* Key;
    int Value;
};
const TChange Changes[] = {
    {"TabSheet_Quovanta_Performance", "SpinEdit_Quovanta_RenderSleepTime_Always", "RenderSleepTime_Always", -4000},
    {"TabSheet_Quovanta_Performance", "CheckBox_RenderSleepTime_Always_ON", "RenderSleepTime_Always_ON", 0},
    {"TabSheet_Quovanta_Performance", "SpinEdit_Quovanta_Multithreading_nCoresNOTtoUse",
     "UseMultithreading_nCoresNOTtoUse", 0},
    {"TabSheet_Quovanta_Viewing", "CheckBox_HideMouseInFullscreen", "HideMouseInFullscreen", 0},
    {"TabSheet_Quovanta_Viewing", "CheckBox_Quovanta_Display_PlayStatus", "Display_PlayStatus", 0},
    {"TabSheet_Quovanta_Viewing", "CheckBox_Screen_StretchOutputToScreen", "StretchOutputToScreen", 1},
    {"TabSheet_Quovanta_Viewing", "SpinEdit_GlobalFreezeScreen_StandTime", "GlobalFreezeScreenTimeOutMS", 2500},
    {"TabSheet_Quovanta_Viewing", "SpinEdit_BlendOutDurationDefault", "BlendOutDurationDefault", 3000},
    {"TabSheet_Quovanta_Viewing", "CheckBox_DoDrawBackBufferRect_UntilTime", "DoDrawBackBufferRect_UntilTime", 0},
    {"TabSheet_Quovanta_Viewing", "CheckBox_GlobalFreezeScreen_EnabledForMouseMoving",
     "GlobalFreezeScreenEnabledForMouseMove", 1},
    {"TabSheet_Quovanta_Viewing", "CheckBox_Screen_FullDesktop", "MaximizeToDesktop", 1},
};

// Opens "Global settings..." from the menu bar of the program's main window,
// on the output's page.
TForm_GlobalSettingsDLG* OpenOutputSettings(TProgramHarness& Harness) {
    TForm_GlobalSettingsDLG* dialog = test::OpenGlobalSettings(Harness);
    if (dialog)
        dialog->SelectMainPage(QStringLiteral("TabSheet_QuovantaSettings"));
    return dialog;
}

int Shown(QWidget* Control) {
    if (auto* box = qobject_cast<QCheckBox*>(Control))
        return box->isChecked();
    return qobject_cast<QSpinBox*>(Control)->value();
}

void Give(QWidget* Control, int Value) {
    if (auto* box = qobject_cast<QCheckBox*>(Control))
        box->setChecked(Value != 0);
    else
        qobject_cast<QSpinBox*>(Control)->setValue(Value);
}

void SecondStart() {
    // Every test process has a home of its own: the first start's settings
    // file is carried over, and back when this start has ended.
    const QString firstFile = qEnvironmentVariable(SecondStartVariable);
    const QString file = GlobalSettings_FileName();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    QFile::remove(file);
    ASSERT_TRUE(QFile::copy(firstFile, file));
    QString error;
    TProgramHarness second;
    ASSERT_TRUE(second.Start(error)) << error.toStdString();
    TQuovantaManager* manager = second.Program().QuovantaManager();
    TZRL_D3D_Renderer* renderer = second.Program().Renderer();
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(renderer, nullptr);
    EXPECT_FALSE(manager->VSync());
    EXPECT_FALSE(renderer->FVSync.load());
    EXPECT_TRUE(manager->StretchOutputToScreen());
    EXPECT_TRUE(renderer->FStretchOutput.load());
    EXPECT_EQ(renderer->FBlendOutDurationDefault.load(), 3000);
    // Owners that read what they stored: the renderer's rectangle after an
    // initialisation, the output window's full desktop.
    EXPECT_FALSE(renderer->FDoDrawBackBufferRect.load());
    EXPECT_TRUE(manager->GlobalFreezeScreenEnabledForMouseMove());
    EXPECT_EQ(KTR_OpenVR_LibraryPath(), QStringLiteral("/opt/vr/libKTR_OpenVR_Manager.so"));
    ASSERT_NE(app::ProgramOutputForm(), nullptr);
    EXPECT_TRUE(app::ProgramOutputForm()->MaximizeToDesktop());
    EXPECT_EQ(manager->UseMultithreading_nCoresNOTtoUse(), 0);
    EXPECT_EQ(renderer->FRenderFPS_Limit.load(), 45);
    auto* presets = RendererPresetManager(renderer);
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(presets->CurrentHeadsToShowCount(), 2);
    EXPECT_EQ(presets->GetCurrentHeadToShow(0), 1);
    EXPECT_EQ(presets->GetCurrentHeadToShow(1), 0);
    ASSERT_NE(RendererWarpComponent(renderer), nullptr);
    EXPECT_EQ(RendererWarpComponent(renderer)->Manager().GlobalWarpName(), QStringLiteral("Stage left"));

    TForm_GlobalSettingsDLG* dialog = OpenOutputSettings(second);
    ASSERT_NE(dialog, nullptr);
    for (const TChange& c : Changes)
        EXPECT_EQ(Shown(dialog->ScreenValueControl(c.Control)), c.Value) << c.Control;
    EXPECT_FALSE(dialog->CheckBox_OutputSwitch[0]->isChecked());
    EXPECT_EQ(dialog->ComboBox_GlobalFreezeScreen_Mode->currentIndex(), 2);
    dialog->Button_Set->click();
    EXPECT_TRUE(renderer->FRenderFPSLimitEnabled.load());
    EXPECT_EQ(renderer->FRenderFPS_Limit.load(), 45);
    EXPECT_TRUE(second.Stop(error)) << error.toStdString();
    QFile::remove(firstFile);
    EXPECT_TRUE(QFile::copy(file, firstFile));
}

TEST(ProgramRendererSettings, ValuesSetInTheDialogAreStoredAtShutdownAndShownAfterARestart) {
    if (qEnvironmentVariableIsSet(SecondStartVariable)) {
        SecondStart();
        return;
    }
    QString error;
    {
        TProgramHarness first;
        ASSERT_TRUE(first.Start(error)) << error.toStdString();
        TForm_GlobalSettingsDLG* dialog = OpenOutputSettings(first);
        ASSERT_NE(dialog, nullptr);
        for (const TChange& c : Changes) {
            SCOPED_TRACE(c.Control);
            ASSERT_TRUE(dialog->SelectScreenPage(QLatin1String(c.Page)));
            QWidget* control = dialog->ScreenValueControl(c.Control);
            ASSERT_NE(control, nullptr);
            ASSERT_TRUE(control->isEnabled());
            ASSERT_NE(Shown(control), c.Value) << "the change must differ from what the program holds";
            Give(control, c.Value);
        }
        // The device page lists the formats the renderer's device offered.
        TZRL_D3D_Renderer* renderer = first.Program().Renderer();
        ASSERT_NE(renderer, nullptr);
        // The back-buffer rectangle after an initialisation is on by default.
        EXPECT_TRUE(renderer->FDoDrawBackBufferRect.load());
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !renderer->FFormats.ARGB.empty(); }, 20000))
            << "the renderer did not come up";
        dialog->RefreshDevicePage();
        const TZRL_D3DFORMAT_ARRAY* offered[] = {
            &renderer->FFormats.RenderTargets,  &renderer->FFormats.ARGB,
            &renderer->FFormats.RGB,            &renderer->FFormats.ARGB_Compressed,
            &renderer->FFormats.RGB_Compressed, &renderer->FFormats.BumpMapping,
            &renderer->FFormats.BumpMappingLuminance};
        for (size_t i = 0; i < std::size(offered); ++i) {
            QStringList expected, shown;
            // Each as the OpenGL device holds it, with the stored code after it.
            for (D3DFORMAT f : *offered[i]) {
                const QString gl = gl::GLInternalFormatName(f);
                expected << (gl.isEmpty() ? D3DFormatToStr(f)
                                          : gl + QStringLiteral(" (") + D3DFormatToStr(f) + QLatin1Char(')'));
            }
            for (int k = 0; k < dialog->ComboBox_TextureFormats[i]->count(); ++k)
                shown << dialog->ComboBox_TextureFormats[i]->itemText(k);
            EXPECT_EQ(shown, expected) << dialog->ComboBox_TextureFormats[i]->objectName().toStdString();
        }
        // A switch of the device page and a list of the view page.
        ASSERT_TRUE(dialog->SelectScreenPage(QStringLiteral("TabSheet_Quovanta_Devices")));
        ASSERT_TRUE(dialog->CheckBox_OutputSwitch[0]->isChecked());
        dialog->CheckBox_OutputSwitch[0]->setChecked(false);
        ASSERT_TRUE(dialog->SelectScreenPage(QStringLiteral("TabSheet_Quovanta_Viewing")));
        ASSERT_TRUE(dialog->ComboBox_GlobalFreezeScreen_Mode->isEnabled());
        dialog->ComboBox_GlobalFreezeScreen_Mode->setCurrentIndex(2);
        dialog->Button_Set->click();

        // The heads to show and the global warp's name are the multi-head
        // managers'; the scene manager stores them with the rest.
        auto* presets = RendererPresetManager(renderer);
        TZRL_WarpRendererComponent* warps = RendererWarpComponent(renderer);
        ASSERT_NE(presets, nullptr);
        ASSERT_NE(warps, nullptr);
        presets->SetCurrentHeadsToShowCount(2);
        presets->SetCurrentHeadToShow(0, 1);
        presets->SetCurrentHeadToShow(1, 0);
        warps->Manager().SetGlobalWarpName(QStringLiteral("Stage left"));
        // The VR library's path, as the multi-head page hands it over.
        renderer->ChangeOpenVR_LibraryPath(QStringLiteral("/opt/vr/libKTR_OpenVR_Manager.so"));

        TQuovantaManager* manager = first.Program().QuovantaManager();
        ASSERT_NE(manager, nullptr);
        EXPECT_FALSE(manager->VSync());
        EXPECT_FALSE(manager->HideMouseInFullscreen());
        EXPECT_EQ(manager->GlobalFreezeScreenMode(), frmFreezeUntilManualOFF);
        EXPECT_TRUE(first.Stop(error)) << error.toStdString();
    }
    {
        const TZRLIniFile stored(GlobalSettings_FileName());
        for (const TChange& c : Changes)
            EXPECT_EQ(stored.ReadInteger(Section, QLatin1String(c.Key), -99999), c.Value) << c.Key;
        EXPECT_FALSE(stored.ReadBool(Section, QStringLiteral("VSync"), true));
        EXPECT_EQ(stored.ReadInteger(Section, QStringLiteral("GlobalFreezeScreenMode"), 0), 2);
        EXPECT_EQ(stored.ReadInteger(Section, QStringLiteral("HeadsToShowCount"), 0), 2);
        EXPECT_EQ(stored.ReadInteger(Section, QStringLiteral("HeadToShow_0"), 0), 1);
        EXPECT_EQ(stored.ReadString(Section, QStringLiteral("GlobalWarp_Name"), {}), QStringLiteral("Stage left"));
        EXPECT_EQ(stored.ReadString(Section, QStringLiteral("OpenVR_LibraryPath"), {}),
                  QStringLiteral("/opt/vr/libKTR_OpenVR_Manager.so"));
    }
    // A frame-rate limit stored by hand: no control shows it, so no apply
    // may change it.
    GlobalSettings_WriteBool(Section, QStringLiteral("RenderFPS_LimitEnabled"), true);
    GlobalSettings_WriteInteger(Section, QStringLiteral("RenderFPS_Limit"), 45);
    GlobalSettings_Close();

    // The program starts again as a new process would.
    ASSERT_NO_FATAL_FAILURE(test::RunThisTestAgain(SecondStartVariable, GlobalSettings_FileName()));
    // The second start applied the dialog and stored again.
    const TZRLIniFile stored(GlobalSettings_FileName());
    EXPECT_EQ(stored.ReadInteger(Section, QStringLiteral("RenderFPS_Limit"), 0), 45);
    EXPECT_TRUE(stored.ReadBool(Section, QStringLiteral("RenderFPS_LimitEnabled"), false));
}

} // namespace programrenderersettings
} // namespace marlith
