// The multi-head preset editor in the running program on the X display:
// "Global settings..." > Screen > Multihead shows the editor bound to the
// renderer's presets; a preset chosen there with the mouse reaches the
// output at the next idle pass, its heads bordered and labelled; the
// screen menu's entries open the presets and the heads-to-show dialog and
// are disabled while a show-network server supplies the preset.

#include "app/ProgramForms.h"
#include "app/QuovantaManagerSeed.h"
#include "control/ZRL_RemoteCommands_Manager.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/mainwindow/MainActions_Screen.h"
#include "editor/forms/mainwindow/MainActions_Window.h"
#include "editor/forms/settings/GlobalSettings_DLG.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "multihead/ZRL_Multihead_RendererGlue.h"
#include "multihead/forms/RenderMultiheadHeadsToShow_DLG.h"
#include "multihead/forms/ZRL_MultiheadPresentationPreset_MainConfigurator_Editor_Frame.h"
#include "multihead/forms/ZRL_MultiheadPresentationPreset_MultiHeadConfigurator_Editor_Frame.h"
#include "multihead/forms/ZRL_Multihead_Editor_Frame.h"
#include "render/devices/KTR_OpenVR.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Texts.h"
#include "render/frame/ZRL_D3D_Renderer_SceneStates.h"
#include "support/BoxRecorder.h"
#include "support/PictureCompare.h"
#include "support/ProgramHarness.h"
#include "support/RenderingLockProbe.h"
#include "support/StartLogo.h"
#include "support/TestEnv.h"
#include "support/XTestInput.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>

namespace marlith {
namespace programmultihead {

using test::TProgramHarness;

template <class T> T* OpenWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            return t;
    return nullptr;
}

QString ReferencePath(const char* Name) {
    return QStringLiteral(MARLITH_FIXTURES_DIR "/app/") + QLatin1String(Name) + QStringLiteral(".png");
}

// Set by DISABLED_WriteReferences: the pictures are written, not compared.
bool WriteReferences = false;

// Polls Picture until it matches the reference picture Name.
bool Becomes(const char* Name, const std::function<QImage()>& Picture, QString* Report) {
    if (WriteReferences) {
        TProgramHarness::RunFor(3000);
        return Picture().save(ReferencePath(Name));
    }
    const QImage reference(ReferencePath(Name));
    bool same = false;
    TProgramHarness::RunUntil([&] { return same = test::PicturesMatch(Picture(), reference, QLatin1String(Name), nullptr); },
                              20000);
    if (!same)
        test::PicturesMatch(Picture(), reference, QLatin1String(Name), Report);
    return same;
}

class TProgramMultiheadTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(Harness.Start(error)) << error.toStdString();
        Main = Harness.Program().MainWindow();
        ASSERT_NE(Main, nullptr);
        R = Harness.Program().Renderer();
        ASSERT_NE(R, nullptr);
        Presets = RendererPresetManager(R);
        ASSERT_NE(Presets, nullptr);
    }
    void TearDown() override {
        QString error;
        EXPECT_TRUE(Harness.Stop(error)) << error.toStdString();
    }
    // Makes the list preset of that name the current one.
    bool UsePreset(const QString& Name) {
        for (int32_t i = 0; i < Presets->PresetsCount(); ++i)
            if (Presets->GetPresets(i)->Name() == Name) {
                Presets->SetCurrentPreset(Presets->GetPresets(i));
                return true;
            }
        return false;
    }
    // Opens a show of one control track from the menu: the screen entries
    // are enabled only while a project is open.
    void OpenAShow(const QString& Name) {
        const QString folder = test::TestHome() + QStringLiteral("/shows/multihead-") + Name;
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString project = folder + QStringLiteral("/Show.KTR_Project_Quovanta_Veldt");
        ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 60 * 10000000ll,
                                                      {{QStringLiteral("TControlSpurControl"), 50}}, {}));
        QString error;
        ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    }
    // Opens "Global settings..." from the menu bar on Screen > Multihead.
    TForm_GlobalSettingsDLG* OpenMultiheadPage() {
        QAction* entry = TProgramHarness::MenuEntry(
            Main->menuBar(), Main->Actions().Action(QStringLiteral("Action_Project_GlobalSettings")));
        if (!entry)
            return nullptr;
        entry->trigger();
        TForm_GlobalSettingsDLG* dialog = nullptr;
        if (!TProgramHarness::RunUntil([&] { return (dialog = OpenWindow<TForm_GlobalSettingsDLG>()) != nullptr; },
                                       10000))
            return nullptr;
        dialog->SelectMainPage(QStringLiteral("TabSheet_QuovantaSettings"));
        dialog->SelectScreenPage(QStringLiteral("TabSheet_Multihead"));
        return dialog;
    }
    QWindow* Screen() const {
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->title() == QLatin1String("Screen") && w->isVisible())
                return w;
        return nullptr;
    }

    // What of Preset a preset file keeps, as the file's bytes.
    static QByteArray Stored(TZRL_MultiAdapterPresentationConfiguration_Preset& Preset) {
        const QString file = test::TestHome() + QStringLiteral("/stored.KTR_MultiHeadPreset");
        QFile::remove(file);
        if (!Preset.Save(file, true))
            return {};
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The operator opens the editor's preset selector with the mouse and
    // clicks the entry Name.
    static void Pick(test::TXDisplayInput& x, TFrame_MultiheadEditor& Editor, const QString& Name) {
        QComboBox* selector = Editor.ComboBox_Multihead_PresetSelector;
        const QPoint at = selector->mapToGlobal(selector->rect().center());
        x.Click(at.x(), at.y());
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return selector->view()->isVisible(); }, 5000));
        const int item = selector->findText(Name);
        ASSERT_GE(item, 0) << Name.toStdString();
        QAbstractItemView* list = selector->view();
        list->scrollTo(list->model()->index(item, 0));
        TProgramHarness::RunFor(200);
        const QPoint itemAt = list->viewport()->mapToGlobal(list->visualRect(list->model()->index(item, 0)).center());
        x.Click(itemAt.x(), itemAt.y());
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !selector->view()->isVisible(); }, 5000));
    }

    // The operator picks the three-head preset on the Multihead page in
    // place of a two-head one; the output then shows three labelled heads.
    void ChooseTheThreeHeadPreset() {
        test::TXDisplayInput x;
        ASSERT_TRUE(x.Usable());
        R->SetUseMultiheadMode(true);
        R->SetWindowedMultihead(true);
        ASSERT_TRUE(UsePreset(QStringLiteral("KTR 2-heads: Hardedge Left and right")));

        TForm_GlobalSettingsDLG* dialog = OpenMultiheadPage();
        ASSERT_NE(dialog, nullptr);
        auto* editor = dialog->findChild<TFrame_MultiheadEditor*>();
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->isVisible());
        // The renderer's own presets are edited in place.
        EXPECT_EQ(Presets, editor->AssignedAdapterConfigurator());
        EXPECT_EQ(Presets->CurrentPreset(), editor->EditorMultiAdapterPresentationConfiguration_Preset());
        EXPECT_EQ(QStringLiteral("KTR 2-heads: Hardedge Left and right"),
                  editor->ComboBox_Multihead_PresetSelector->currentText());
        dialog->resize(1400, 700);
        editor->PageControl_PresetConfiguration->setCurrentWidget(editor->Frame_Multihead_HeadList_Editor1);
        QString report;
        EXPECT_TRUE(Becomes("program_multihead_page", [&] { return dialog->grab().toImage(); }, &report))
            << report.toStdString();

        // The operator opens the selector and clicks the three-head preset.
        ASSERT_NO_FATAL_FAILURE(Pick(x, *editor, QStringLiteral("KTR 3-heads: Hardedge left, center, right")));
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Presets->CurrentPreset_Rendered()->AdaptersCount() == 3; },
                                              10000));
        EXPECT_EQ(QStringLiteral("KTR 3-heads: Hardedge left, center, right"), Presets->CurrentPreset()->Name());
        EXPECT_EQ(3u, editor->Frame_Multihead_HeadList_Editor1->HeadsList().size());

        // The settings dialog stays on top: out of the way of the output.
        dialog->close();
        QWindow* screen = Screen();
        ASSERT_NE(screen, nullptr);
        // The start-up logo has faded out: only the heads' frames and labels.
        test::EndStartLogo(*R);
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] { return R->TimeForInfosToFadeOut.load() == ZRL_LogoFadeIdle; }, 20000));
        EXPECT_TRUE(Becomes("program_multihead_three_heads",
                            [&] {
                                QRect r;
                                x.FindWindow(QStringLiteral("Screen"), &r);
                                return QGuiApplication::primaryScreen()
                                    ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
                                    .toImage();
                            },
                            &report))
            << report.toStdString();
    }

    TProgramHarness Harness;
    TFormMehrspurEditor* Main = nullptr;
    TZRL_D3D_Renderer* R = nullptr;
    TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* Presets = nullptr;
};

TEST_F(TProgramMultiheadTest, APresetChosenOnTheMultiheadPageReachesTheOutput) { ChooseTheThreeHeadPreset(); }

// The Multihead page previews every edit on the output at once. Cancel
// gives back the preset that was in use when the page opened, on the
// output too, and the preset file the editor saved on its own when the
// operator switched presets gets its former contents back; OK, and Set
// before a Cancel, keep what the output shows.
TEST_F(TProgramMultiheadTest, CancelOnTheMultiheadPageGivesBackThePresetAndItsFileOKKeepsTheEdits) {
    test::TXDisplayInput x;
    ASSERT_TRUE(x.Usable());
    R->SetUseMultiheadMode(true);
    R->SetWindowedMultihead(true);
    const QString file = Presets->PresetFolder() + QStringLiteral("/Stage.KTR_MultiHeadPreset");
    {
        TZRL_MultiAdapterPresentationConfiguration_Preset stage(nullptr);
        stage.SetName(QStringLiteral("Stage"));
        stage.SetAdaptersCount(2);
        stage.SetHeadDescription(1, QStringLiteral("balcony"));
        // The names the head page fills in for empty ones when it shows a head.
        for (int32_t i = 0; i < 2; ++i)
            stage.GetAdapterConfig(i)->WarpName = Renderer_DefaultWarpName(i);
        ASSERT_TRUE(stage.Save(file, true));
    }
    QFile stageFile(file);
    ASSERT_TRUE(stageFile.open(QIODevice::ReadOnly));
    const QByteArray stageBytes = stageFile.readAll();
    stageFile.close();
    Presets->LoadPresets(false);
    ASSERT_TRUE(UsePreset(QStringLiteral("Stage")));
    const QByteArray before = Stored(*Presets->CurrentPreset());
    ASSERT_FALSE(before.isEmpty());
    ASSERT_FALSE(Presets->CurrentPreset()->Stereo3D_Enable());

    const QString three = QStringLiteral("KTR 3-heads: Hardedge left, center, right");
    struct TCase {
        const char* Closing;
        bool Keeps;
    } cases[] = {{"Cancel", false}, {"Set", true}, {"OK", true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Closing);
        TForm_GlobalSettingsDLG* dialog = OpenMultiheadPage();
        ASSERT_NE(dialog, nullptr);
        auto* editor = dialog->findChild<TFrame_MultiheadEditor*>();
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(QStringLiteral("Stage"), editor->ComboBox_Multihead_PresetSelector->currentText());

        // An edit of the preset in use shows at once.
        editor->PageControl_PresetConfiguration->setCurrentWidget(editor->TabSheet_3D_Stereo);
        editor->StereoCheckBoxes[0]->click();
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Presets->CurrentPreset_Rendered()->Stereo3D_Enable(); },
                                              10000));
        // Another preset chosen: the edited one is saved to its file first
        // (the operator answers Yes should the editor ask to overwrite it).
        test::TBoxRecorder boxes;
        ASSERT_NO_FATAL_FAILURE(Pick(x, *editor, three));
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Presets->CurrentPreset_Rendered()->AdaptersCount() == 3; },
                                              10000));
        ASSERT_TRUE(stageFile.open(QIODevice::ReadOnly));
        const QByteArray edited = stageFile.readAll();
        stageFile.close();
        EXPECT_NE(stageBytes, edited);

        const QString closing = QString::fromLatin1(c.Closing);
        if (closing == QLatin1String("Set")) {
            // Set, then Cancel: what was set stays.
            QTest::mouseClick(dialog->Button_Set, Qt::LeftButton);
            QTest::mouseClick(dialog->Button_CANCEL, Qt::LeftButton);
        } else {
            QTest::mouseClick(closing == QLatin1String("OK") ? dialog->Button_OK : dialog->Button_CANCEL,
                              Qt::LeftButton);
        }
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !dialog->isVisible(); }, 5000));
        TProgramHarness::RunFor(300);
        ASSERT_TRUE(stageFile.open(QIODevice::ReadOnly));
        const QByteArray after = stageFile.readAll();
        stageFile.close();
        const TZRL_MultiAdapterPresentationConfiguration_Preset* rendered = Presets->CurrentPreset_Rendered();
        if (c.Keeps) {
            // OK and Set save the edited built-in preset as a preset of its own.
            EXPECT_TRUE(Presets->CurrentPreset()->Name().endsWith(three.mid(4)))
                << Presets->CurrentPreset()->Name().toStdString();
            EXPECT_EQ(3, rendered->AdaptersCount());
            EXPECT_EQ(edited, after);
        } else {
            EXPECT_EQ(before.toStdString(), Stored(*Presets->CurrentPreset()).toStdString());
            EXPECT_EQ(QStringLiteral("Stage"), rendered->Name());
            EXPECT_EQ(2, rendered->AdaptersCount());
            EXPECT_EQ(QStringLiteral("balcony"), rendered->GetHeadDescription(1));
            EXPECT_FALSE(rendered->Stereo3D_Enable());
            EXPECT_EQ(stageBytes, after);
        }
        // The next case starts on the preset as it was.
        ASSERT_TRUE(stageFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        stageFile.write(stageBytes);
        stageFile.close();
        Presets->LoadPresets(false);
        ASSERT_TRUE(UsePreset(QStringLiteral("Stage")));
    }
}

// A field whose value counts when it is left, left by the click on OK: the
// value reaches the output and the preset's file, as it would have a moment
// later with the page still open.
TEST_F(TProgramMultiheadTest, AFieldLeftByTheClickOnOKReachesTheOutputAndThePresetFile) {
    R->SetUseMultiheadMode(true);
    R->SetWindowedMultihead(true);
    const QString file = Presets->PresetFolder() + QStringLiteral("/Hall.KTR_MultiHeadPreset");
    {
        TZRL_MultiAdapterPresentationConfiguration_Preset hall(nullptr);
        hall.SetName(QStringLiteral("Hall"));
        hall.SetAdaptersCount(2);
        hall.SetAspectratio_Preset_From_Project(false);
        hall.SetAspectratio_Preset(2.0f);
        ASSERT_TRUE(hall.Save(file, true));
    }
    Presets->LoadPresets(false);
    ASSERT_TRUE(UsePreset(QStringLiteral("Hall")));

    TForm_GlobalSettingsDLG* dialog = OpenMultiheadPage();
    ASSERT_NE(dialog, nullptr);
    auto* editor = dialog->findChild<TFrame_MultiheadEditor*>();
    ASSERT_NE(editor, nullptr);
    editor->PageControl_PresetConfiguration->setCurrentWidget(editor->Frame_Multihead_MainConfigurator_Editor1);
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    TMouseUpDownEdit* ratio = editor->Frame_Multihead_MainConfigurator_Editor1->MouseUpDownEdit_AR_Screen;
    ratio->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return ratio->hasFocus(); }, 5000));
    ratio->selectAll();
    QTest::keyClicks(ratio, QStringLiteral("2.5"));
    // Typed and OK clicked at once: no idle pass between the two.
    QTest::mouseClick(dialog->Button_OK, Qt::LeftButton);
    ASSERT_FALSE(dialog->isVisible());
    EXPECT_TRUE(
        TProgramHarness::RunUntil([&] { return Presets->CurrentPreset_Rendered()->Aspectratio_Preset() == 2.5f; }, 5000))
        << Presets->CurrentPreset_Rendered()->Aspectratio_Preset();
    TZRL_MultiAdapterPresentationConfiguration_Preset saved(nullptr);
    ASSERT_TRUE(saved.Load(file, true));
    EXPECT_EQ(2.5f, saved.Aspectratio_Preset());
}

// A preset file copied outside the program holds the name of the preset it
// was copied from: the Multihead page offers it under its own file's name,
// and Delete, chosen on it, deletes that file, never the other preset's.
TEST_F(TProgramMultiheadTest, DeletingACopiedPresetFileOnTheMultiheadPageKeepsThePresetItRepeats) {
    test::TXDisplayInput x;
    ASSERT_TRUE(x.Usable());
    R->SetUseMultiheadMode(true);
    R->SetWindowedMultihead(true);
    const QString stage = Presets->PresetFolder() + QStringLiteral("/Stage.KTR_MultiHeadPreset");
    const QString copy = Presets->PresetFolder() + QStringLiteral("/Stage copy.KTR_MultiHeadPreset");
    {
        TZRL_MultiAdapterPresentationConfiguration_Preset preset(nullptr);
        preset.SetName(QStringLiteral("Stage"));
        preset.SetAdaptersCount(2);
        ASSERT_TRUE(preset.Save(stage, true));
    }
    ASSERT_TRUE(QFile::copy(stage, copy));

    TForm_GlobalSettingsDLG* dialog = OpenMultiheadPage();
    ASSERT_NE(dialog, nullptr);
    auto* editor = dialog->findChild<TFrame_MultiheadEditor*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_NO_FATAL_FAILURE(Pick(x, *editor, QStringLiteral("Stage copy")));
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return Presets->CurrentPreset()->Name() == QLatin1String("Stage copy"); }, 10000));
    test::TBoxRecorder boxes; // Yes to deleting
    QTest::mouseClick(editor->Button_MultiheadPreset_Delete, Qt::LeftButton);
    ASSERT_EQ(1, boxes.Texts.size());
    EXPECT_TRUE(boxes.Texts.front().contains(QLatin1String("Stage copy"))) << boxes.Texts.front().toStdString();
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_TRUE(QFileInfo::exists(stage));
    EXPECT_GE(editor->ComboBox_Multihead_PresetSelector->findText(QStringLiteral("Stage")), 0);
    EXPECT_LT(editor->ComboBox_Multihead_PresetSelector->findText(QStringLiteral("Stage copy")), 0);
    QTest::mouseClick(dialog->Button_CANCEL, Qt::LeftButton);
}

// A file in the preset folder that holds no preset (emptied by a write that
// never finished, or a foreign file under the preset ending) is not offered
// on the Multihead page, and a remote command naming it leaves the preset
// in use and the output as they are.
TEST_F(TProgramMultiheadTest, APresetFileThatHoldsNoPresetIsNeitherOfferedNorLoaded) {
    R->SetUseMultiheadMode(true);
    R->SetWindowedMultihead(true);
    const QString two = QStringLiteral("KTR 2-heads: Hardedge Left and right");
    ASSERT_TRUE(UsePreset(two));
    Presets->CurrentPreset()->SetHeadDescription(1, QStringLiteral("balcony"));
    Presets->CurrentPreset()->Activate();
    {
        TZRL_MultiAdapterPresentationConfiguration_Preset foyer(nullptr);
        foyer.SetName(QStringLiteral("Foyer"));
        foyer.SetAdaptersCount(3);
        ASSERT_TRUE(foyer.Save(Presets->PresetFolder() + QStringLiteral("/Foyer.KTR_MultiHeadPreset"), true));
    }
    const QByteArray foreign[] = {QByteArray(), "[Window]\r\nAdaptersCount=1\r\n"};
    for (const QByteArray& bytes : foreign) {
        SCOPED_TRACE(bytes.toStdString());
        QFile broken(Presets->PresetFolder() + QStringLiteral("/Broken.KTR_MultiHeadPreset"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write(bytes);
        broken.close();

        TForm_GlobalSettingsDLG* dialog = OpenMultiheadPage();
        ASSERT_NE(dialog, nullptr);
        auto* editor = dialog->findChild<TFrame_MultiheadEditor*>();
        ASSERT_NE(editor, nullptr);
        QStringList offered;
        for (int i = 0; i < editor->ComboBox_Multihead_PresetSelector->count(); ++i)
            offered << editor->ComboBox_Multihead_PresetSelector->itemText(i);
        EXPECT_TRUE(offered.contains(QStringLiteral("Foyer"))) << offered.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(offered.contains(QString())) << offered.join(QLatin1Char('|')).toStdString();
        QTest::mouseClick(dialog->Button_CANCEL, Qt::LeftButton);

        TZRL_RemoteCommands_Manager* remote = Harness.Program().RemoteCommands();
        ASSERT_NE(remote, nullptr);
        remote->ExecuteCommand(QStringLiteral(".MULTIHEAD=Broken"), TRemoteCommandOrigin::TCPIPServer);
        TProgramHarness::RunFor(300);
        // (A file without the preset section used to make the preset in use
        // a one-head preset of no settings under its old name.)
        EXPECT_EQ(two, Presets->CurrentPreset()->Name());
        EXPECT_EQ(2, Presets->CurrentPreset()->AdaptersCount());
        EXPECT_EQ(QStringLiteral("balcony"), Presets->CurrentPreset()->GetHeadDescription(1));
        EXPECT_EQ(2, Presets->CurrentPreset_Rendered()->AdaptersCount());
        EXPECT_EQ(QStringLiteral("balcony"), Presets->CurrentPreset_Rendered()->GetHeadDescription(1));
        EXPECT_TRUE(remote->FResultLastExecuteDescription.startsWith(QLatin1String("No multihead preset in ")))
            << remote->FResultLastExecuteDescription.toStdString();
    }
}

// What the preset file reads of Lobby saw.
test::TRenderingLockReads LobbyReads;
void SeeLobbyRead(const QString& Name) {
    if (QFileInfo(Name).fileName() == QLatin1String("Lobby.KTR_MultiHeadPreset"))
        LobbyReads.See();
}

// A preset file is read from disk while the output draws on: during the
// read the rendering lock is not held, so the frame thread goes on drawing;
// the preset read then reaches the output. The remote ".MULTIHEAD=" command
// naming a preset file not listed yet, and the Multihead page's list.
TEST_F(TProgramMultiheadTest, APresetFileIsReadWithoutTheRenderingLock) {
    R->SetUseMultiheadMode(true);
    R->SetWindowedMultihead(true);
    R->SetStoppedModeFPS(50);
    ASSERT_TRUE(UsePreset(QStringLiteral("KTR 2-heads: Hardedge Left and right")));
    const QString file = Presets->PresetFolder() + QStringLiteral("/Lobby.KTR_MultiHeadPreset");
    {
        TZRL_MultiAdapterPresentationConfiguration_Preset lobby(nullptr);
        lobby.SetName(QStringLiteral("Lobby"));
        lobby.SetAdaptersCount(3);
        lobby.SetHeadDescription(2, QStringLiteral("stage"));
        ASSERT_TRUE(lobby.Save(file, true));
    }
    TZRL_RemoteCommands_Manager* remote = Harness.Program().RemoteCommands();
    ASSERT_NE(remote, nullptr);
    struct TCase {
        const char* Name;
        std::function<void()> Read;
    };
    const TCase cases[] = {
        {"remote command",
         [&] {
             remote->ExecuteCommand(QStringLiteral(".MULTIHEAD=Lobby"), TRemoteCommandOrigin::TCPIPServer);
         }},
        {"Multihead page",
         [&] {
             TForm_GlobalSettingsDLG* dialog = OpenMultiheadPage();
             ASSERT_NE(dialog, nullptr);
             EXPECT_TRUE(TProgramHarness::RunUntil([&] { return LobbyReads.Count > 0; }, 10000));
             QTest::mouseClick(dialog->Button_CANCEL, Qt::LeftButton);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        LobbyReads = {R};
        SetPresetFileReadHook(&SeeLobbyRead);
        c.Read();
        SetPresetFileReadHook(nullptr);
        EXPECT_GE(LobbyReads.Count, 1) << "the preset file was not read";
        EXPECT_FALSE(LobbyReads.Held) << "the preset file was read under the rendering lock";
        EXPECT_TRUE(LobbyReads.LockFree)
            << "the frame thread could not take the rendering lock during the read";
    }
    LobbyReads = {};
    // The preset read by the remote command is the one in use and drawn.
    EXPECT_EQ(QStringLiteral("Now active: Lobby"), remote->FResultLastExecuteDescription);
    EXPECT_EQ(QStringLiteral("Lobby"), Presets->CurrentPreset()->Name());
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] {
            return Presets->CurrentPreset_Rendered()->AdaptersCount() == 3 &&
                   Presets->CurrentPreset_Rendered()->GetHeadDescription(2) == QLatin1String("stage");
        },
        10000));
}

// What the reads of the current-preset file saw (read on any thread).
struct TCurrentFileReads {
    std::atomic<TZRL_D3D_Renderer*> R{nullptr};
    QString File;
    std::atomic<int> Count{0};
    std::atomic<bool> Held{false};
    std::atomic<bool> OffMainThread{false};
    std::atomic<bool> LockFree{true};
};
TCurrentFileReads CurrentFileReads;
void SeeCurrentFileRead(const QString& Name) {
    TZRL_D3D_Renderer* r = CurrentFileReads.R.load();
    if (!r || QFileInfo(Name).fileName() != CurrentFileReads.File)
        return;
    if (r->Renderer_Rendering_Mutex->HeldByCurrentThread())
        CurrentFileReads.Held = true;
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        CurrentFileReads.OffMainThread = true;
    if (!test::RenderingLockFreeForOthers(*r))
        CurrentFileReads.LockFree = false;
    ++CurrentFileReads.Count;
}

// A rendered preset that served the show network as server is read anew
// from the current-preset file at the next head layout. The layout runs on
// the frame thread under the rendering lock: the main thread reads the file,
// without that lock, and the heads are laid out again with its values.
TEST_F(TProgramMultiheadTest, APresetThatServedTheShowNetworkIsReadAnewOnTheMainThread) {
    R->SetUseMultiheadMode(true);
    R->SetWindowedMultihead(true);
    R->SetStoppedModeFPS(50);
    ASSERT_TRUE(UsePreset(QStringLiteral("KTR 2-heads: Hardedge Left and right")));
    {
        TZRL_MultiAdapterPresentationConfiguration_Preset current(nullptr);
        current.SetName(QStringLiteral("Lobby"));
        current.SetAdaptersCount(3);
        current.SetHeadDescription(2, QStringLiteral("stage"));
        ASSERT_TRUE(current.Save(Presets->CurrentFileName(), true));
    }
    TZRL_MultiAdapterPresentationConfiguration_Preset* rendered = Presets->CurrentPreset_Rendered();
    CurrentFileReads.File = QFileInfo(Presets->CurrentFileName()).fileName();
    CurrentFileReads.R = R;
    SetPresetFileReadHook(&SeeCurrentFileRead);
    rendered->SetKTRLANServerMode(true);
    R->SetNeedsAdjustGlobalViewPort(true);
    const bool reread = TProgramHarness::RunUntil(
        [&] {
            return CurrentFileReads.Count.load() > 0 && rendered->AdaptersCount() == 3 &&
                   rendered->GetHeadDescription(2) == QLatin1String("stage");
        },
        20000);
    SetPresetFileReadHook(nullptr);
    CurrentFileReads.R = nullptr;
    EXPECT_TRUE(reread) << "the rendered preset was not read anew from the current-preset file";
    EXPECT_FALSE(rendered->KTRLANServerMode());
    EXPECT_FALSE(CurrentFileReads.OffMainThread.load()) << "the file was read on the frame thread";
    EXPECT_FALSE(CurrentFileReads.Held.load()) << "the file was read under the rendering lock";
    EXPECT_TRUE(CurrentFileReads.LockFree.load())
        << "the frame thread could not take the rendering lock during the read";
}

TEST_F(TProgramMultiheadTest, DISABLED_WriteReferences) {
    WriteReferences = true;
    ChooseTheThreeHeadPreset();
    WriteReferences = false;
}

TEST_F(TProgramMultiheadTest, ARefillShowsTheRenderedVRStateWithoutWritingIt) {
    TForm_GlobalSettingsDLG* dialog = OpenMultiheadPage();
    ASSERT_NE(dialog, nullptr);
    auto* editor = dialog->findChild<TFrame_MultiheadEditor*>();
    ASSERT_NE(editor, nullptr);
    TZRL_MultiAdapterPresentationConfiguration_Preset* current = Presets->CurrentPreset();
    ASSERT_FALSE(Presets->CurrentPreset_Rendered()->VR_Enabled());
    current->SetVR_Enabled(true);
    const int32_t tag = current->LastChangeTAG();
    editor->UpdateEditorConfiguration(false);
    EXPECT_TRUE(current->VR_Enabled());
    EXPECT_EQ(tag, current->LastChangeTAG());
    EXPECT_FALSE(editor->StereoChanged());
    dialog->close();
}

// The VR helper library is the program's one setting on the "3D-Stereo /
// VR" page: without it a preset with VR on cannot start VR and the page
// says why; the full path typed there starts VR from that library.
TEST_F(TProgramMultiheadTest, TheVRLibraryPathTypedOnTheStereoPageStartsVR) {
    R->SetUseMultiheadMode(true);
    R->SetWindowedMultihead(true);
    TForm_GlobalSettingsDLG* dialog = OpenMultiheadPage();
    ASSERT_NE(dialog, nullptr);
    auto* editor = dialog->findChild<TFrame_MultiheadEditor*>();
    ASSERT_NE(editor, nullptr);
    editor->PageControl_PresetConfiguration->setCurrentWidget(editor->TabSheet_3D_Stereo);
    TKTR_OpenVR_Manager* vr = R->OpenVR_Manager();
    ASSERT_NE(vr, nullptr);
    QLineEdit* path = editor->Edit_VR_LibraryPath;
    QLabel* status = editor->Label_VR_LibraryStatus;
    ASSERT_TRUE(path && status && path->isVisible());
    EXPECT_TRUE(path->text().isEmpty());
    EXPECT_EQ(QStringLiteral("No VR library set: VR cannot start"), status->text());

    QCheckBox* enable = editor->findChild<QCheckBox*>(QStringLiteral("CheckBox_VR"));
    ASSERT_NE(enable, nullptr);
    enable->click();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Presets->CurrentPreset_Rendered()->VR_Enabled(); }, 10000));

    // A path that is no library: the head layout tried and the page shows
    // the loading error.
    const QString missing = QStringLiteral("/nonexistent/KTR_OpenVR_Manager.so");
    QTest::keyClicks(path, missing);
    QTest::keyClick(path, Qt::Key_Return);
    EXPECT_EQ(missing, KTR_OpenVR_LibraryPath());
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return status->text().contains(QStringLiteral("LoadLibrary(") + missing + QStringLiteral(") failed")); },
        10000))
        << status->text().toStdString();
    EXPECT_FALSE(vr->Active());

    path->clear();
    QTest::keyClicks(path, QStringLiteral(FAKE_OPENVR_PATH));
    QTest::keyClick(path, Qt::Key_Return);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return vr->Active(); }, 10000)) << status->text().toStdString();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return status->text() == QStringLiteral("VR active"); }, 5000))
        << status->text().toStdString();

    // Emptied, the path releases VR again.
    path->clear();
    QTest::keyClick(path, Qt::Key_Return);
    EXPECT_TRUE(KTR_OpenVR_LibraryPath().isEmpty());
    EXPECT_FALSE(vr->Active());
    enable->click();
    dialog->close();
}

TEST_F(TProgramMultiheadTest, TheScreenEntriesOpenThePresetsAndTheHeadsToShowDialog) {
    ASSERT_NO_FATAL_FAILURE(OpenAShow(QStringLiteral("entries")));
    QAction* presets = TProgramHarness::MenuEntry(
        Main->menuBar(), Main->Actions().Action(QStringLiteral("Action_quovanta_Managepresets")));
    QAction* heads = TProgramHarness::MenuEntry(
        Main->menuBar(), Main->Actions().Action(QStringLiteral("Action_Multihead_HeadsToShow")));
    ASSERT_NE(presets, nullptr);
    ASSERT_NE(heads, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return presets->isEnabled() && heads->isEnabled(); }, 10000));

    presets->trigger();
    TForm_GlobalSettingsDLG* dialog = nullptr;
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return (dialog = OpenWindow<TForm_GlobalSettingsDLG>()) != nullptr; },
                                          10000));
    EXPECT_EQ(dialog->TabSheet_QuovantaSettings, dialog->PageControl_GlobalSettings->currentWidget());
    EXPECT_EQ(QStringLiteral("TabSheet_Multihead"), dialog->PageControl_Quovanta_Settings->currentWidget()->objectName());
    dialog->close();

    QString title;
    std::function<void()> whenShown = [&] {
        if (auto* d = OpenWindow<TForm_RenderMultihead_HeadsToShow>()) {
            title = d->windowTitle();
            d->SpinEdit_NumHeads->setValue(1);
            d->Button_OK->click();
            return;
        }
        QTimer::singleShot(10, whenShown);
    };
    QTimer::singleShot(0, whenShown);
    const int32_t tag = Presets->LastChangeTAG();
    heads->trigger();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return !title.isEmpty(); }, 10000));
    EXPECT_EQ(QStringLiteral("Select heads to show"), title);
    EXPECT_EQ(1, Presets->CurrentHeadsToShowCount());
    EXPECT_GT(Presets->LastChangeTAG(), tag);
}

// Screen > "Quovanta multihead preset" lists the renderer's presets with
// the current one checked; choosing another makes it current and switches
// multi-head on.
TEST_F(TProgramMultiheadTest, TheScreenMenuPresetListChoosesAPreset) {
    ASSERT_NO_FATAL_FAILURE(OpenAShow(QStringLiteral("presetmenu")));
    R->SetUseMultiheadMode(false);
    const QString two = QStringLiteral("KTR 2-heads: Hardedge Left and right");
    const QString three = QStringLiteral("KTR 3-heads: Hardedge left, center, right");
    ASSERT_TRUE(UsePreset(two));
    QAction* entry = TProgramHarness::MenuEntry(
        Main->menuBar(), Main->Actions().Action(QStringLiteral("Action_quovanta_MultiheadPreset")));
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->menu(), nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return entry->isEnabled(); }, 10000));
    QMenu* menu = entry->menu();
    Q_EMIT menu->aboutToShow();
    QAction* current = nullptr;
    QAction* wanted = nullptr;
    for (QAction* item : menu->actions()) {
        if (item->isChecked())
            current = item;
        if (item->text() == three)
            wanted = item;
    }
    EXPECT_EQ(menu->actions().size(), Presets->PresetsCount());
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->text(), two);
    ASSERT_NE(wanted, nullptr);
    wanted->trigger();
    EXPECT_EQ(Presets->CurrentPreset()->Name(), three);
    EXPECT_TRUE(R->FUseMultiheadMode.load());
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return Presets->CurrentPreset_Rendered()->AdaptersCount() == 3; }, 10000));
}

TEST_F(TProgramMultiheadTest, AShowNetworkServerPresetDisablesTheMultiheadEntries) {
    ASSERT_NO_FATAL_FAILURE(OpenAShow(QStringLiteral("server")));
    QAction* multihead = Main->Actions().Action(QStringLiteral("Action_quovanta_Multihead"));
    ASSERT_NE(multihead, nullptr);
    const QStringList names = {QStringLiteral("Action_quovanta_Multihead"), QStringLiteral("Action_quovanta_Managepresets"),
                               QStringLiteral("Action_Multihead_HeadsToShow"),
                               QStringLiteral("Action_quovanta_MultiheadPreset")};
    auto all = [&](bool Enabled) {
        for (const QString& n : names)
            if (Main->Actions().Action(n)->isEnabled() != Enabled)
                return false;
        return true;
    };
    for (const QString& n : names)
        ASSERT_NE(Main->Actions().Action(n), nullptr) << n.toStdString();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return all(true); }, 10000));
    EXPECT_EQ(QStringLiteral("Multihead"), multihead->text());

    // The rendered preset now comes from a show-network server.
    Presets->CurrentPreset_Rendered()->SetKTRLANServerMode(true);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return all(false); }, 10000));
    EXPECT_EQ(QStringLiteral("Multihead (disabled by KTR-NET Server!)"), multihead->text());
    // The Multihead page holds the editor, but disabled.
    TForm_GlobalSettingsDLG* dialog = OpenMultiheadPage();
    ASSERT_NE(dialog, nullptr);
    auto* editor = dialog->findChild<TFrame_MultiheadEditor*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->isEnabled());
    EXPECT_EQ(nullptr, editor->AssignedAdapterConfigurator());
    dialog->close();

    Presets->CurrentPreset_Rendered()->SetKTRLANServerMode(false);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return all(true); }, 10000));
    EXPECT_EQ(QStringLiteral("Multihead"), multihead->text());
}

} // namespace programmultihead
} // namespace marlith
