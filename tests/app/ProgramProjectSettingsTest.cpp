// A project's display settings in the running program on the X display:
// "Project settings..." from the menu bar, values changed on the video,
// enhanced-rendering, reserved-resources, image and render-target and
// show-network pages, "OK" puts them into force on the renderer, "Save
// project" writes them, and the saved file opened again shows them.

#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/settings/Frame_ReservedResourcesManager.h"
#include "editor/forms/settings/ProjektSettings_DLG.h"
#include "audio/WaveMixer.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/commands/ShowModel_Interfaces.h"
#include "model/project/ProjektSettings.h"
#include "model/project/ProjektSettings_GlobalDevice.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_ReservedTextureOrSurfaceList.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_Manager.h"
#include "ProgramSettingsDialogs.h"
#include "support/ProgramFixture.h"
#include "support/ProgramHarness.h"
#include "support/TestEnv.h"
#include "ui/forms/KTRDialogMessage.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QWindow>

#include <functional>
#include <string_view>

#include <gtest/gtest.h>

namespace marlith {
namespace programprojectsettings {

using test::AnswerOKWhile;
using test::ClickAndAnswer;
using test::OpenProjectSettings;
using test::TProgramHarness;

constexpr int64_t Second = 10'000'000;

// Each test starts the program of its own and opens shows of one sound
// track that it writes in a show folder of its own.
class TProgramProjectSettingsTest : public test::TProgramTest {
protected:
    // The file of the show Name in the show folder Folder.
    static QString ShowFile(const QString& Folder, const QString& Name) {
        return ShowFolder(Folder) + QLatin1Char('/') + Name + QStringLiteral(".KTR_Project_Quovanta_Veldt");
    }
    // Writes Project, a show of Length (100-ns units) with one sound track.
    static bool WriteShow(const QString& Project, int64_t Length = 60 * Second) {
        return TProgramHarness::WriteProjectFile(Project, Length, {{QStringLiteral("TWaveSpurControl"), 80}}, {});
    }
    // Opens Project from the menu as the operator does.
    void Open(const QString& Project) {
        QString error;
        ASSERT_TRUE(Harness.OpenProjectFromMenu(Project, error)) << error.toStdString();
    }
    // Writes Project (as WriteShow) and opens it.
    void OpenShow(const QString& Project, int64_t Length = 60 * Second) {
        ASSERT_TRUE(WriteShow(Project, Length)) << Project.toStdString();
        Open(Project);
    }
};

void Type(TMouseUpDownEdit* Field, const QString& Text) {
    Field->setText(Text);
    if (Field->OnExit)
        Field->OnExit(Field);
}

TEST_F(TProgramProjectSettingsTest, DisplaySettingsAndReservedResourcesAreKeptWithTheProject) {
    const QString project = ShowFile(QStringLiteral("projectsettings"), QStringLiteral("Display Show"));
    const QString reopened = ShowFile(QStringLiteral("projectsettings"), QStringLiteral("Display Show again"));
    ASSERT_NO_FATAL_FAILURE(OpenShow(project));
    TZRL_D3D_Renderer* renderer = Harness.Program().Renderer();
    ASSERT_NE(renderer, nullptr);

    TForm_ProjektSettingsDialog* dialog = OpenProjectSettings(Harness);
    ASSERT_NE(dialog, nullptr);
    TProjektSettingsClass* settings = dialog->AssignedProjektSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(dialog->windowTitle().startsWith(QStringLiteral("Project settings [Display Show")));

    // Video, multibuffer, enhanced rendering, image and render-target
    // defaults, the show-network option.
    dialog->CheckBox_Video_FPSLimiter_Enabled->setChecked(true);
    Type(dialog->Edit_Video_FPSLimiter_FPS, QStringLiteral("24"));
    dialog->CheckBox_Video_Multibuffer_EnabledByDefault->setChecked(false);
    Type(dialog->Edit_Video_Multibuffer_TotalLength, QStringLiteral("9000"));
    dialog->ComboBox_FrameBlendingTechnique->setCurrentIndex(3);
    dialog->CheckBox_UseShaders->setChecked(true);
    dialog->CheckBox_CurvilinearProjection->setChecked(true);
    dialog->MaxImageSizePresetChosen(dialog->ComboBox_MaxImagesizePresets->findText(QStringLiteral("1020x1020")));
    dialog->CheckBox_RendertargetSize_OfBackbuffer->setChecked(false);
    Type(dialog->Edit_RendertargetSize_Width, QStringLiteral("800"));
    Type(dialog->Edit_RendertargetSize_Height, QStringLiteral("600"));
    dialog->CheckBox_DownloadOnlyFilesUsedInLocalHeads->setChecked(true);
    // Two entries on the reserved-resources page, the second removed again
    // and a third one added.
    TFrame_ZRL_D3D_Renderer_ReservedResourcesManager* frame = dialog->Frame_ReservedResources;
    frame->AddClick();
    frame->AddClick();
    frame->VST_List->setCurrentItem(frame->VST_List->topLevelItem(1));
    frame->RemoveClick();
    frame->AddClick();
    frame->OwnList().GetItem(1)->Size = 512;
    frame->OwnList().GetItem(1)->IsVideoConverter = true;
    dialog->Button_OK->click();
    EXPECT_FALSE(dialog->isVisible());

    const auto* display = DisplaySettingsOf(settings->GlobalDeviceSettings());
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->Video_Multibuffer_TotalLength, 90'000'000);
    EXPECT_EQ(display->NewImageMAX_Width, 1020);
    EXPECT_EQ(display->ReservedResources,
              (std::vector<TReservedResourceEntry>{{2, 1024, false, 0}, {2, 512, true, 0}}));
    // New load commands take the project's image defaults.
    TQuovantaLoadObjectSettings newCommand;
    EXPECT_EQ(newCommand.MaxImageWidth, 1020);
    EXPECT_EQ(newCommand.MaxImageHeight, 1020);
    // In force on the renderer.
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return renderer->FUseShaders.load(); }, 5000));
    EXPECT_EQ(renderer->FVideo_Multibuffer_TotalLength.load(), 90'000'000);
    EXPECT_FALSE(renderer->FVideo_UseMultibufferVideoEngineByDefault.load());
    EXPECT_TRUE(renderer->FVideo_FPSLimiter_Enabled.load());
    EXPECT_EQ(renderer->FVideo_FPSLimiter_FPS.load(), 24);
    // Objects that leave the choice to the project draw with its curvilinear
    // projection, and new render targets take its default size.
    EXPECT_TRUE(renderer->FCurvilinearProjection.load());
    TQuovantaManager* scene = Harness.Program().QuovantaManager();
    ASSERT_NE(scene, nullptr);
    bool ofBackbuffer = true;
    int32_t width = 0, height = 0;
    ASSERT_TRUE(scene->GetQuovanta_GlobalDevice()->RendertargetDefaults(ofBackbuffer, width, height));
    EXPECT_FALSE(ofBackbuffer);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);

    // "Save project" from the menu writes the file.
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    const QDateTime before = QFileInfo(project).lastModified();
    QAction* save = Entry("Action_Project_Saveproject");
    ASSERT_NE(save, nullptr);
    save->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return !gmm->GetIsBusyLoadingOrSaving() && QFileInfo(project).lastModified() != before; }, 20000));
    const QString text = test::ReadUtf16File(project);
    EXPECT_TRUE(text.contains(QStringLiteral("Video_Multibuffer_TotalLength=90000000"))) << text.left(400).toStdString();

    // The saved file under a new name, opened again: the dialog shows the
    // values and the project holds them.
    ASSERT_TRUE(QFile::copy(project, reopened));
    ASSERT_NO_FATAL_FAILURE(Open(reopened));
    dialog = OpenProjectSettings(Harness);
    ASSERT_NE(dialog, nullptr);
    TProjektSettingsClass* again = dialog->AssignedProjektSettings();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, settings);
    const auto* reread = DisplaySettingsOf(again->GlobalDeviceSettings());
    ASSERT_NE(reread, nullptr);
    EXPECT_TRUE(reread->SameDataAs(*display));
    EXPECT_EQ(dialog->Edit_Video_Multibuffer_TotalLength->text(), QStringLiteral("9000"));
    EXPECT_FALSE(dialog->CheckBox_Video_Multibuffer_EnabledByDefault->isChecked());
    EXPECT_EQ(dialog->ComboBox_FrameBlendingTechnique->currentIndex(), 3);
    EXPECT_TRUE(dialog->CheckBox_UseShaders->isChecked());
    EXPECT_TRUE(dialog->CheckBox_CurvilinearProjection->isChecked());
    EXPECT_EQ(dialog->Edit_NewImageMAX_Width->text(), QStringLiteral("1020"));
    EXPECT_FALSE(dialog->CheckBox_RendertargetSize_OfBackbuffer->isChecked());
    EXPECT_EQ(dialog->Edit_RendertargetSize_Width->text(), QStringLiteral("800"));
    EXPECT_TRUE(dialog->CheckBox_DownloadOnlyFilesUsedInLocalHeads->isChecked());
    ASSERT_EQ(dialog->Frame_ReservedResources->VST_List->topLevelItemCount(), 2);
    EXPECT_EQ(dialog->Frame_ReservedResources->VST_List->topLevelItem(1)->text(2), QStringLiteral("Video"));
    dialog->Button_Cancel->click();

}

// A project that stores no screen rectangle takes the output window's
// bounds as its own.
TEST_F(TProgramProjectSettingsTest, AnEmptyScreenRectangleTakesTheOutputWindowsBounds) {
    const QString project = ShowFile(QStringLiteral("screenrect"), QStringLiteral("Rect Show"));
    ASSERT_TRUE(WriteShow(project)) << project.toStdString();
    TQuovantaManager* scene = Harness.Program().QuovantaManager();
    ASSERT_NE(scene, nullptr);
    QWindow* output = scene->OutputWindow();
    ASSERT_NE(output, nullptr) << "no output window on this display";
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return output->isVisible(); }, 10000));
    ASSERT_NO_FATAL_FAILURE(Open(project));
    TForm_ProjektSettingsDialog* dialog = OpenProjectSettings(Harness);
    ASSERT_NE(dialog, nullptr);
    const auto* display = DisplaySettingsOf(dialog->AssignedProjektSettings()->GlobalDeviceSettings());
    ASSERT_NE(display, nullptr);
    const QRect bounds = output->frameGeometry();
    EXPECT_FALSE(bounds.isEmpty());
    const TRect want{bounds.left(), bounds.top(), bounds.left() + bounds.width(), bounds.top() + bounds.height()};
    EXPECT_EQ(display->ScreenRect, want) << display->ScreenRect.Left << "," << display->ScreenRect.Top << " "
                                         << display->ScreenRect.Right << "," << display->ScreenRect.Bottom;
    dialog->Button_Cancel->click();
}

// The settings of the show that the program shows now, or nullptr.
TProjektSettingsClass* ActiveSettings() {
    TMehrSpurControlView* control = ShowModelServices().MediaManagerMehrSpurControl();
    return control ? control->ProjektSettings() : nullptr;
}

// The window stays open while its project is closed from the menu (it is
// not modal): from the close on it no longer reaches the freed settings, and
// what was typed for them is applied nowhere. It then shows the settings of
// the project the program shows, or goes when there is none.
TEST_F(TProgramProjectSettingsTest, TheWindowLetsGoOfTheSettingsOfAClosedProject) {
    const QString first = ShowFile(QStringLiteral("settingsclose"), QStringLiteral("First"));
    const QString second = ShowFile(QStringLiteral("settingsclose"), QStringLiteral("Second"));
    for (const QString& project : {first, second})
        ASSERT_TRUE(WriteShow(project)) << project.toStdString();
    ASSERT_NO_FATAL_FAILURE(Open(first));
    ASSERT_NO_FATAL_FAILURE(Open(second));
    QAction* close = Entry("Action_CloseProject");
    ASSERT_NE(close, nullptr);

    for (const char* closing : {"Second", "First"}) {
        SCOPED_TRACE(closing);
        TForm_ProjektSettingsDialog* dialog = OpenProjectSettings(Harness);
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(dialog->AssignedProjektSettings(), nullptr);
        ASSERT_TRUE(dialog->windowTitle().contains(QLatin1String(closing))) << dialog->windowTitle().toStdString();
        Type(dialog->Edit_Video_FPSLimiter_FPS, QStringLiteral("37"));
        close->trigger();
        EXPECT_EQ(dialog->AssignedProjektSettings(), nullptr) << "the window still holds the closed project's settings";
        // Applying what was typed reaches no settings.
        dialog->ApplySettings();
        TProjektSettingsClass* active = ActiveSettings();
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] { return active ? dialog->AssignedProjektSettings() == active : !dialog->isVisible(); }, 5000))
            << "the window neither shows the active project's settings nor went";
        if (active) {
            EXPECT_NE(dialog->Edit_Video_FPSLimiter_FPS->text(), QStringLiteral("37"))
                << "the closed project's typed value was carried over";
        }
        dialog->Button_Cancel->click();
    }
}

// A value changed on any page and put into force with "OK" marks the project
// modified, so that closing it asks to save; "OK" without a change does not.
TEST_F(TProgramProjectSettingsTest, AnAppliedChangeMarksTheProjectModified) {
    const QString project = ShowFile(QStringLiteral("settingsmodified"), QStringLiteral("Modified Show"));
    ASSERT_NO_FATAL_FAILURE(OpenShow(project));

    struct TEdit {
        const char* Name;
        std::function<void(TForm_ProjektSettingsDialog&)> Change;
        // What the running program holds after "OK" (none: nothing to see).
        std::function<bool()> InForce = nullptr;
    };
    int format = -1;
    const TEdit edits[] = {
        {"nothing", [](TForm_ProjektSettingsDialog&) {}},
        {"maximum playback rate", [](TForm_ProjektSettingsDialog& D) { Type(D.Edit_PlaybackrateMax, QStringLiteral("3.5")); }},
        {"backwards speed", [](TForm_ProjektSettingsDialog& D) { Type(D.Edit_BackwardsSpeed, QStringLiteral("-1.5")); }},
        {"sound buffers", [](TForm_ProjektSettingsDialog& D) {
             Type(D.Edit_BufferNumber, QString::number(D.Edit_BufferNumber->text().toInt() + 1));
         }},
        {"sample format",
         [&format](TForm_ProjektSettingsDialog& D) {
             format = D.ComboBox_Samples->currentIndex() == 0 ? 1 : 0;
             D.ComboBox_Samples->setCurrentIndex(format);
         },
         [&format] {
             TWaveMixer* mixer = GlobalWaveMixer.load();
             return mixer && int(mixer->BitsPerSampleFormat()) == format;
         }},
        {"image fade time", [](TForm_ProjektSettingsDialog& D) {
             Type(D.Edit_ImageFadeTime, QString::number(D.Edit_ImageFadeTime->text().toInt() + 250));
         }},
        {"fade-down start", [](TForm_ProjektSettingsDialog& D) {
             Type(D.Edit_AFD_FDStart, QString::number(D.Edit_AFD_FDStart->text().toInt() + 100));
         }},
    };
    for (const TEdit& edit : edits) {
        SCOPED_TRACE(edit.Name);
        TForm_ProjektSettingsDialog* dialog = OpenProjectSettings(Harness);
        ASSERT_NE(dialog, nullptr);
        TProjektSettingsClass* settings = dialog->AssignedProjektSettings();
        ASSERT_NE(settings, nullptr);
        ASSERT_NE(settings->FMehrSpurControl, nullptr);
        TMehrSpurProjekt* projekt = settings->FMehrSpurControl->MehrSpurProjekt();
        ASSERT_NE(projekt, nullptr);
        projekt->SetFileDirty(false);
        const bool changes = std::string_view(edit.Name) != "nothing";
        edit.Change(*dialog);
        dialog->Button_OK->click();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(projekt->FileDirty(), changes);
        if (edit.InForce) {
            EXPECT_TRUE(edit.InForce());
        }
        // The next change starts from an unmodified project, and so does the
        // shutdown (which would ask to save).
        projekt->SetFileDirty(false);
    }
}

// A playback rate the clock page cannot take is told in the program's
// message box: nothing is put into force and the window stays open on it.
TEST_F(TProgramProjectSettingsTest, ARateThatCannotBeTakenIsToldAndNothingIsApplied) {
    const QString project = ShowFile(QStringLiteral("settingsrefused"), QStringLiteral("Refused Show"));
    ASSERT_NO_FATAL_FAILURE(OpenShow(project));
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    ASSERT_NE(gmm, nullptr);

    const struct {
        const char* Case;
        TMouseUpDownEdit* TForm_ProjektSettingsDialog::*Field;
        const char* Text;
    } refused[] = {
        {"a maximum below 1", &TForm_ProjektSettingsDialog::Edit_PlaybackrateMax, "0.5"},
        {"a minimum above 0", &TForm_ProjektSettingsDialog::Edit_PlaybackrateMin, "0.25"},
        {"a slowmotion speed that is no number", &TForm_ProjektSettingsDialog::Edit_SlowmotionSpeed, "slow"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.Case);
        TForm_ProjektSettingsDialog* dialog = OpenProjectSettings(Harness);
        ASSERT_NE(dialog, nullptr);
        const TProjectSettings before = gmm->ProjectSettingsCopy();
        Type(dialog->Edit_BackwardsSpeed, QStringLiteral("-3"));
        Type(dialog->*r.Field, QLatin1String(r.Text));
        const QStringList asked = ClickAndAnswer(dialog->Button_OK);
        ASSERT_EQ(asked.size(), 1) << asked.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(asked[0].contains(QLatin1String(r.Text))) << asked[0].toStdString();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ((dialog->*r.Field)->text(), QLatin1String(r.Text));
        const TProjectSettings after = gmm->ProjectSettingsCopy();
        EXPECT_EQ(after.Playbackrate_Min, before.Playbackrate_Min);
        EXPECT_EQ(after.Playbackrate_Max, before.Playbackrate_Max);
        EXPECT_EQ(after.Playbackrate_Backwards_Default, before.Playbackrate_Backwards_Default);
        EXPECT_EQ(after.Playbackrate_Vorwards_Slowmotion_Default, before.Playbackrate_Vorwards_Slowmotion_Default);
        dialog->Button_Cancel->click();
        EXPECT_FALSE(dialog->isVisible());
    }
}

// The aspect ratios previewed on the renderer go back when the window is
// closed without OK, by "Cancel" or by its close button alike.
TEST_F(TProgramProjectSettingsTest, ClosingWithoutOKTakesThePreviewsBackFromTheRenderer) {
    const QString project = ShowFile(QStringLiteral("settingspreview"), QStringLiteral("Preview Show"));
    ASSERT_NO_FATAL_FAILURE(OpenShow(project));
    TZRL_D3D_Renderer* renderer = Harness.Program().Renderer();
    ASSERT_NE(renderer, nullptr);
    const struct {
        const char* Case;
        std::function<void(TForm_ProjektSettingsDialog&)> Close;
    } closings[] = {
        {"Cancel", [](TForm_ProjektSettingsDialog& D) { D.Button_Cancel->click(); }},
        {"the close button", [](TForm_ProjektSettingsDialog& D) { D.close(); }},
    };
    for (const auto& c : closings) {
        SCOPED_TRACE(c.Case);
        TForm_ProjektSettingsDialog* dialog = OpenProjectSettings(Harness);
        ASSERT_NE(dialog, nullptr);
        const float screen = renderer->AspectRatio_Screen();
        const bool expand = renderer->ExpandView();
        // The project's own ratio, which a preview never changes.
        const auto projectScreen = [&] {
            const auto* display = DisplaySettingsOf(dialog->AssignedProjektSettings()->GlobalDeviceSettings());
            return display ? display->AspectRatio_Screen : -1.0f;
        };
        const float stored = projectScreen();
        EXPECT_FLOAT_EQ(stored, screen) << "the renderer does not show the project's ratio";
        // 1:1 and the other way of touching the screen.
        dialog->AspectRatioPresetChosen(dialog->ComboBox_AspectRatioScreenPresets, 0);
        dialog->CheckBox_TouchFromInside->isChecked() ? dialog->CheckBox_TouchFromOutside->click()
                                                     : dialog->CheckBox_TouchFromInside->click();
        ASSERT_FLOAT_EQ(renderer->AspectRatio_Screen(), 1.0f)
            << "the preview did not reach the renderer (the window "
            << (dialog->Executing() ? "runs" : "does not run") << ", its field shows \""
            << dialog->Edit_AspectRatioScreen->text().toStdString() << "\")";
        ASSERT_NE(renderer->ExpandView(), expand) << "the preview did not reach the renderer";
        EXPECT_FLOAT_EQ(projectScreen(), stored) << "a preview reached the project's settings";
        c.Close(*dialog);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_FLOAT_EQ(renderer->AspectRatio_Screen(), screen);
        EXPECT_EQ(renderer->ExpandView(), expand);
        EXPECT_FLOAT_EQ(projectScreen(), stored) << "closing without OK changed the project's settings";
    }
}

// A list of reserved resources that cannot be loaded on the project's page
// is told in the program's message box; the page's list stays.
TEST_F(TProgramProjectSettingsTest, AReservedResourcesListThatCannotBeLoadedIsTold) {
    const QString project = ShowFile(QStringLiteral("settingslist"), QStringLiteral("List Show"));
    ASSERT_NO_FATAL_FAILURE(OpenShow(project));
    TForm_ProjektSettingsDialog* dialog = OpenProjectSettings(Harness);
    ASSERT_NE(dialog, nullptr);
    TFrame_ZRL_D3D_Renderer_ReservedResourcesManager* frame = dialog->Frame_ReservedResources;
    frame->AddClick();
    const int entries = frame->VST_List->topLevelItemCount();
    const QStringList asked = AnswerOKWhile([&] {
                                  EXPECT_FALSE(frame->LoadList(ShowFolder(QStringLiteral("settingslist")) +
                                                               QStringLiteral("/no such list.KTR_ReservedResourcesList")));
                              }).Captions;
    EXPECT_EQ(asked, QStringList{QStringLiteral("Loading failed")});
    EXPECT_EQ(frame->VST_List->topLevelItemCount(), entries);
    dialog->Button_Cancel->click();
}

// "OK" while the show plays: the show goes on, with or without a change to
// put into force.
TEST_F(TProgramProjectSettingsTest, OKWhileTheShowPlaysLetsItPlayOn) {
    const QString project = ShowFile(QStringLiteral("settingsplaying"), QStringLiteral("Playing Show"));
    ASSERT_NO_FATAL_FAILURE(OpenShow(project, 600 * Second));
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    ASSERT_NE(gmm, nullptr);
    gmm->SetPlayPosition(0);
    gmm->SetStatus(msPlaying);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msPlaying; }, 10000));
    const struct {
        const char* Case;
        std::function<void(TForm_ProjektSettingsDialog&)> Change;
    } edits[] = {
        {"no change", [](TForm_ProjektSettingsDialog&) {}},
        {"a new fade time", [](TForm_ProjektSettingsDialog& D) {
             Type(D.Edit_ImageFadeTime, QString::number(D.Edit_ImageFadeTime->text().toInt() + 250));
         }},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.Case);
        TForm_ProjektSettingsDialog* dialog = OpenProjectSettings(Harness);
        ASSERT_NE(dialog, nullptr);
        e.Change(*dialog);
        dialog->Button_OK->click();
        EXPECT_FALSE(dialog->isVisible());
        const int64_t at = gmm->GetPlayPositionMS();
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return gmm->GetPlayPositionMS() > at + 500; }, 10000))
            << "the play position stands at " << gmm->GetPlayPositionMS() << " ms";
        EXPECT_EQ(gmm->Status(), msPlaying);
        ASSERT_NE(gmm->WaveMixer(), nullptr);
        EXPECT_EQ(gmm->WaveMixer()->RequestedStatus(), msPlaying);
    }
    gmm->SetStatus(msStopped);
    if (TMehrSpurProjekt* projekt = ActiveSettings() && ActiveSettings()->FMehrSpurControl
                                        ? ActiveSettings()->FMehrSpurControl->MehrSpurProjekt()
                                        : nullptr)
        projekt->SetFileDirty(false);
}

} // namespace programprojectsettings
} // namespace marlith
