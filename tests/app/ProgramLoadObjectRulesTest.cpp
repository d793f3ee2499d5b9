// The load command's rules in the running program: a project whose load
// command carries values beyond their ranges opens with them clamped, the
// load-object editor shows the clamped values and "Save project" writes
// them so; a permanent object the renderer keeps goes when the editor
// switches "Perma" off or gives the command another reference name; and
// the project's display settings reach the command: its aspect ratio
// stands in for a world ratio out of range, and with media looked for only
// on local heads a command on no shown head may not look for its media.

#include "ProgramLoadObjectEditorFixture.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "render/objects/ZRL_PermanentObjectsManager.h"
#include "scene/Quovanta_Manager.h"
#include "support/TestEnv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace marlith {
namespace programloadobjectrules {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units
constexpr int32_t GUID = 71;

class TProgramLoadObjectRulesTest : public test::TProgramLoadObjectEditorFixture {
protected:
    static QString Picture(const QString& Folder) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString file = Folder + QStringLiteral("/cyan.png");
        EXPECT_TRUE(image.save(file));
        return file;
    }
    // The project of one load command of Picture at address 4 with the
    // extra keys (and the extra lines after its sections), opened from the
    // menu with editing unlocked.
    TQuovantaObjectLoadObjectCommand* Open(const QString& Project, const QString& File, const QStringList& Keys,
                                           const QStringList& ExtraLines = {}) {
        QStringList command{QStringLiteral("Type=13"),
                            QStringLiteral("CommandGUID=%1").arg(GUID),
                            QStringLiteral("Address=4"),
                            QStringLiteral("StartTime=%1").arg(2 * Second),
                            QStringLiteral("Duration=%1").arg(10 * Second),
                            QStringLiteral("ImageFile=") + File};
        command += Keys;
        EXPECT_TRUE(TProgramHarness::WriteProjectFile(Project, 60 * Second,
                                                      {{QStringLiteral("TQuovantaObjectSpurControl"), 80}}, {command}));
        if (!ExtraLines.isEmpty()) {
            const QString text = test::ReadUtf16File(Project) + ExtraLines.join(QStringLiteral("\r\n")) +
                                 QStringLiteral("\r\n");
            QFile f(Project);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        }
        QString error;
        EXPECT_TRUE(Harness.OpenProjectFromMenu(Project, error)) << error.toStdString();
        Entry("Action_EditMode_UnLock")->trigger();
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return Timeline()->SpurBearbeitungsModus() == SBM_Normal; }, 10000));
        return test::ProgramCommandByGUID<TQuovantaObjectLoadObjectCommand>(Timeline(), GUID);
    }
    void Save(const QString& Project) {
        TGlobalMediaManager* gmm = Harness.Program().MediaManager();
        const QDateTime before = QFileInfo(Project).lastModified();
        Entry("Action_Project_Saveproject")->trigger();
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] { return !gmm->GetIsBusyLoadingOrSaving() && QFileInfo(Project).lastModified() != before; }, 20000));
    }
};

TEST_F(TProgramLoadObjectRulesTest, OutOfRangeValuesOpenClampedShowSoInTheEditorAndAreSavedClamped) {
    const QString folder = ShowFolder(QStringLiteral("loadobjectrules"));
    const QString picture = Picture(folder);
    const QString project = folder + QStringLiteral("/Clamped.KTR_Project_Quovanta_Veldt");
    TQuovantaObjectLoadObjectCommand* c =
        Open(project, picture,
             {QStringLiteral("ImageTextureSize_Index=20"), QStringLiteral("ImageAlphaCalcMethod=200"),
              QStringLiteral("ImageForm=30"), QStringLiteral("NumSubQuadratsPerTextureX=-5"),
              QStringLiteral("NumSubQuadratsPerTextureY=200000"), QStringLiteral("MaskSize=-4"),
              QStringLiteral("MaskImageFile=") + folder + QStringLiteral("/cue.txt"),
              QStringLiteral("LoadOnHeadsString=1, 3;3,x12,12345678901234567890")});
    ASSERT_NE(c, nullptr) << "the project's load command was not read";

    // Opened with the clamped values (each as its rule has it).
    const TQuovantaLoadObjectSettings& s = c->Settings();
    EXPECT_EQ(s.ImageData[0].ImageTextureSize_Index, 15) << "size index 0..15";
    EXPECT_EQ(s.ImageData[1].ImageTextureSize_Index, 0) << "size index 0..15";
    EXPECT_EQ(s.ImageData[0].ImageInfos.ImageAlphaCalcMethod, TAlphaCalcMethod(12)) << "alpha method at most 12";
    EXPECT_EQ(s.ImageForm, 23) << "image form at most 23";
    EXPECT_EQ(s.NumSubQuadratsPerTextureX, 0) << "sub-quads 0..100000";
    EXPECT_EQ(s.NumSubQuadratsPerTextureY, 100000) << "sub-quads 0..100000";
    EXPECT_TRUE(s.ImageData[1].ImageInfos.RGBFileName.isEmpty()) << "image files only";
    EXPECT_EQ(c->LoadOnHeadsString(), QStringLiteral("1,3,12")) << "heads without repeats or overlong numbers";

    // The editor shows them.
    TForm_QuovantaObjectLoadObjectCommandEditor* editor = EditFromMenu(c);
    ASSERT_NE(editor, nullptr) << "Edit... opened no load-object editor";
    EXPECT_EQ(editor->ComboBox_ImageTextureFieldSize->currentIndex(), 15);
    EXPECT_EQ(editor->ComboBox_ImageAlphaCalcMethod->currentIndex(), 12);
    EXPECT_EQ(editor->SpinEdit_QuadersPerTexturefieldY->value(), 100000);
    EXPECT_EQ(editor->Edit_HeadsToLoadList->text(), QStringLiteral("1,3,12"));
    QTest::mouseClick(editor->scButton_Cancel, Qt::LeftButton);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !editor->isVisible(); }, 5000));

    // "Save project" writes them clamped.
    ASSERT_NO_FATAL_FAILURE(Save(project));
    const QString saved = test::ReadUtf16File(project);
    for (const char* line :
         {"ImageTextureSize_Index=15", "ImageAlphaCalcMethod=12", "ImageForm=23", "NumSubQuadratsPerTextureX=0",
          "NumSubQuadratsPerTextureY=100000", "MaskSize=0", "LoadOnHeadsString=1,3,12"})
        EXPECT_TRUE(saved.contains(QLatin1String(line))) << line;
    EXPECT_FALSE(saved.contains(QStringLiteral("cue.txt"))) << "the mask's file was no image";
}

TEST_F(TProgramLoadObjectRulesTest, TheKeptObjectGoesWhenTheEditorSwitchesPermaOffOrRenamesTheReference) {
    TQuovantaManager* scene = Harness.Program().QuovantaManager();
    ASSERT_NE(scene, nullptr);
    TZRL_D3D_Renderer* renderer = scene->Renderer();
    ASSERT_NE(renderer, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return renderer->Renderer_Initialized(); }, 30000))
        << "the program's renderer did not initialise";
    TZRL_PermanentObjectsManager* kept = renderer->FPermanentObjectsManager.get();
    ASSERT_NE(kept, nullptr);
    const QString folder = ShowFolder(QStringLiteral("loadobjectperma"));
    const QString picture = Picture(folder);
    TQuovantaObjectLoadObjectCommand* c =
        Open(folder + QStringLiteral("/Perma.KTR_Project_Quovanta_Veldt"), picture,
             {QStringLiteral("Permanent=1"), QStringLiteral("MasterReferenceName=Backdrop")});
    ASSERT_NE(c, nullptr);
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    const auto keeps = [&](const QString& Key) {
        TZRL_Object_Drawer* keeper = kept->Keeper(Key);
        return keeper && keeper->Object_Active();
    };
    // The object device shows the command and the renderer keeps its object.
    const auto showAndKeep = [&](const QString& Key) {
        gmm->SetPlayPosition(4 * Second);
        return TProgramHarness::RunUntil([&] { return keeps(Key); }, 20000);
    };

    const QString backdrop = c->ReferenceIDString();
    ASSERT_TRUE(backdrop.endsWith(QStringLiteral("mrBackdrop"))) << backdrop.toStdString();
    ASSERT_TRUE(showAndKeep(backdrop)) << "the permanent object was not kept";

    // A new reference name: the object kept under the old one goes.
    TForm_QuovantaObjectLoadObjectCommandEditor* editor = EditFromMenu(c);
    ASSERT_NE(editor, nullptr);
    editor->findChild<QCheckBox*>(QStringLiteral("CheckBox_Selected_MasterReferenceName"))->setChecked(true);
    editor->ComboBox_MasterReferenceName->setEditText(QStringLiteral("Curtain"));
    QTest::mouseClick(editor->scButton_OK, Qt::LeftButton);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !editor->isVisible(); }, 5000));
    c = test::ProgramCommandByGUID<TQuovantaObjectLoadObjectCommand>(Timeline(), GUID);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Settings().MasterReferenceName, QStringLiteral("Curtain"));
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return !keeps(backdrop); }, 10000))
        << "the object under the old reference is still kept";
    const QString curtain = c->ReferenceIDString();
    ASSERT_TRUE(showAndKeep(curtain)) << "the renamed object was not kept";

    // "Perma" off: the kept object goes.
    editor = EditFromMenu(c);
    ASSERT_NE(editor, nullptr);
    editor->findChild<QCheckBox*>(QStringLiteral("CheckBox_Selected_PermanentObject"))->setChecked(true);
    editor->CheckBox_PermanentObject->click();
    ASSERT_FALSE(editor->CheckBox_PermanentObject->isChecked());
    QTest::mouseClick(editor->scButton_OK, Qt::LeftButton);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !editor->isVisible(); }, 5000));
    c = test::ProgramCommandByGUID<TQuovantaObjectLoadObjectCommand>(Timeline(), GUID);
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->Settings().Permanent);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return !keeps(curtain); }, 10000))
        << "the object is still kept after Perma went off";
}

TEST_F(TProgramLoadObjectRulesTest, TheProjectsAspectRatioAndLocalHeadsSettingReachItsLoadCommand) {
    TZRL_D3D_Renderer* renderer = Harness.Program().Renderer();
    ASSERT_NE(renderer, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return renderer->Renderer_Initialized(); }, 30000))
        << "the program's renderer did not initialise";
    const QString folder = ShowFolder(QStringLiteral("loadobjectproject"));
    const QString picture = Picture(folder);
    // The project's display settings: a project aspect ratio of 1.6, media
    // looked for only when a local head shows them.
    TQuovantaObjectLoadObjectCommand* c =
        Open(folder + QStringLiteral("/Heads.KTR_Project_Quovanta_Veldt"), picture,
             {QStringLiteral("ImageWorldAspectRatio=5000"), QStringLiteral("LoadOnHeadsString=7")},
             {QStringLiteral("[Quovanta_GlobalDevice_0]"), QStringLiteral("AspectRatio_Project=1.6"),
              QStringLiteral("DownloadOnlyFilesUsedInLocalHeads=1")});
    ASSERT_NE(c, nullptr) << "the project's load command was not read";
    EXPECT_FLOAT_EQ(c->Settings().ImageWorldAspectRatio, 1.6f) << "a world ratio above 1000 takes the project's";
    // Outside multi-head mode only head 0 is shown here.
    EXPECT_FALSE(c->DownloadableFilesUsedInLocalMultiheadPreset()) << "head 7 is no local head";

    // The editor puts the object on head 0: its media may be looked for.
    TForm_QuovantaObjectLoadObjectCommandEditor* editor = EditFromMenu(c);
    ASSERT_NE(editor, nullptr) << "Edit... opened no load-object editor";
    EXPECT_EQ(editor->Edit_HeadsToLoadList->text(), QStringLiteral("7"));
    editor->findChild<QCheckBox*>(QStringLiteral("CheckBox_Selected_HeadsToLoadList"))->setChecked(true);
    editor->Edit_HeadsToLoadList->selectAll();
    QTest::keyClicks(editor->Edit_HeadsToLoadList, QStringLiteral("0"));
    ASSERT_EQ(editor->Edit_HeadsToLoadList->text(), QStringLiteral("0"));
    QTest::mouseClick(editor->scButton_OK, Qt::LeftButton);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !editor->isVisible(); }, 5000));
    c = test::ProgramCommandByGUID<TQuovantaObjectLoadObjectCommand>(Timeline(), GUID);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->LoadOnHeadsString(), QStringLiteral("0"));
    EXPECT_TRUE(c->DownloadableFilesUsedInLocalMultiheadPreset()) << "head 0 is shown";
}

} // namespace programloadobjectrules
} // namespace marlith
