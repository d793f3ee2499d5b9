// The program started in this process and worked as the operator works it:
// a project with a picture command and a text command on an object track;
// "Edit..." of a command's menu opens the load-object editor on it, a new
// picture file typed in and OK change the command and the saved project,
// and Undo from the Edit menu brings the old picture back.

#include "core/forms/Form_FileNotFoundDLG.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/mainwindow/MainActions_Popups.h"
#include "editor/forms/tools/Form_Explorer.h"
#include "editor/forms/tools/Form_HintText.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "audio/WaveCommands.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/forms/QuovantaObjectLoadObjectEditor_DLG.h"
#include "ProgramLoadObjectEditorFixture.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "support/MediaClips.h"
#include "support/PictureCompare.h"
#include "support/ProgramBoxAnswers.h"
#include "support/ProgramFixture.h"
#include "support/TestEnv.h"
#include "support/WavFile.h"
#include "timeline/forms/CustomSpurControl.h"
#include "wave/WaveDatei_Manager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace marlith {
namespace programloadobjecteditor {

using test::TBoxAnswers;
using test::TProgramHarness;
using test::TShownBox;

constexpr int64_t Second = 10000000; // 100-ns units
constexpr int32_t PictureGUID = 61;
constexpr int32_t TextGUID = 62;

class TProgramLoadObjectEditorTest : public test::TProgramLoadObjectEditorFixture {
protected:
    // The names the program asked for while its questions for a missing
    // file were answered; answered until On is taken back.
    struct TFileQuestions {
        QStringList Asked;
        bool On = true;
    };
    // Answers the program's questions for a missing file (the modal one) as
    // they come: Answer gives the file typed in for the name asked, taken
    // with OK, or none for Cancel.
    static std::shared_ptr<TFileQuestions>
    AnswerFileQuestions(std::function<std::optional<QString>(const QString&)> Answer) {
        const auto state = std::make_shared<TFileQuestions>();
        const auto answer = std::make_shared<std::function<void()>>();
        *answer = [state, Answer = std::move(Answer), weak = std::weak_ptr<std::function<void()>>(answer)] {
            if (!state->On)
                return;
            if (auto* question = OpenWindow<TForm_FileNotFoundDLG>(); question && question->isModal()) {
                const QString asked = question->Edit_FileName->text();
                state->Asked << asked;
                if (const std::optional<QString> given = Answer(asked)) {
                    question->Edit_FileName->setText(*given);
                    question->Button_OK->click();
                } else {
                    question->Button_CANCEL->click();
                }
            }
            if (const auto next = weak.lock())
                QTimer::singleShot(5, [next] { (*next)(); });
        };
        QTimer::singleShot(0, [answer] { (*answer)(); });
        return state;
    }
    TQuovantaObjectLoadObjectCommand* Command(int32_t GUID) {
        return test::ProgramCommandByGUID<TQuovantaObjectLoadObjectCommand>(Timeline(), GUID);
    }
    // A picture of one colour, written at test time.
    static QString Picture(const QString& Folder, const QString& Name, Qt::GlobalColor Color) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Color);
        const QString file = Folder + QLatin1Char('/') + Name;
        EXPECT_TRUE(image.save(file));
        return file;
    }
    // The project lines of the picture command showing File at address 4.
    static QStringList PictureCommand(const QString& File) {
        return {QStringLiteral("Type=13"),
                QStringLiteral("CommandGUID=%1").arg(PictureGUID),
                QStringLiteral("Address=4"),
                QStringLiteral("StartTime=%1").arg(2 * Second),
                QStringLiteral("Duration=%1").arg(10 * Second),
                QStringLiteral("ImageFile=") + File};
    }
};

TEST_F(TProgramLoadObjectEditorTest, EditChangesThePictureOfTheSavedProjectAndUndoBringsItBack) {
    const QString folder = ShowFolder(QStringLiteral("loadobjecteditor"));
    const QString oldPicture = Picture(folder, QStringLiteral("red.png"), Qt::red);
    const QString newPicture = Picture(folder, QStringLiteral("blue.png"), Qt::blue);
    const QString project = folder + QStringLiteral("/Picture Show.KTR_Project_Quovanta_Veldt");
    const QStringList picture = PictureCommand(oldPicture);
    const QStringList text{
        QStringLiteral("Type=13"),
        QStringLiteral("CommandGUID=%1").arg(TextGUID),
        QStringLiteral("Address=6"),
        QStringLiteral("StartTime=%1").arg(2 * Second),
        QStringLiteral("Duration=%1").arg(10 * Second),
        QStringLiteral("LayoutType=2"),
        QStringLiteral("SurfaceFont_Text=Welcome"),
    };
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 60 * Second,
                                                  {{QStringLiteral("TQuovantaObjectSpurControl"), 80}}, {picture, text}));
    QString error;
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    TMehrSpurControl* timeline = Timeline();
    ASSERT_NE(timeline, nullptr);
    Entry("Action_EditMode_UnLock")->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return timeline->SpurBearbeitungsModus() == SBM_Normal; }, 10000));
    TQuovantaObjectLoadObjectCommand* command = Command(PictureGUID);
    ASSERT_NE(command, nullptr) << "the project's picture command was not read";
    ASSERT_EQ(command->Settings().ImageData[0].ImageInfos.RGBFileName, oldPicture);

    // The text command opens the same editor on its text page.
    TQuovantaObjectLoadObjectCommand* textCommand = Command(TextGUID);
    ASSERT_NE(textCommand, nullptr);
    TForm_QuovantaObjectLoadObjectCommandEditor* editor = EditFromMenu(textCommand);
    ASSERT_NE(editor, nullptr) << "Edit... opened no load-object editor on the text";
    editor->PageControl_Editor->setCurrentWidget(editor->findChild<QWidget*>(QStringLiteral("TabSheet_ObjectParameters")));
    TProgramHarness::RunUntil([&] { return editor->Memo_Text_Content->toPlainText() == QLatin1String("Welcome"); }, 5000);
    EXPECT_EQ(editor->PageControl_LayoutType->currentIndex(), 1);
    EXPECT_EQ(editor->PageControl_Editor->tabText(editor->PageControl_Editor->currentIndex()), QStringLiteral("Type (Text)"));
    EXPECT_EQ(editor->Memo_Text_Content->toPlainText(), QStringLiteral("Welcome"));
    Grab(editor, "load_object_editor_text.png");
    QTest::mouseClick(editor->scButton_Cancel, Qt::LeftButton);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !editor->isVisible(); }, 5000));

    // The picture: a new file typed in, then OK.
    editor = EditFromMenu(command);
    ASSERT_NE(editor, nullptr) << "Edit... opened no load-object editor on the picture";
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Edit [Object: Load-object #0 at address 4]"));
    editor->PageControl_Editor->setCurrentWidget(editor->findChild<QWidget*>(QStringLiteral("TabSheet_LoadImage_Image")));
    TProgramHarness::RunUntil([&] { return editor->Edit_Imagefile->text() == oldPicture; }, 5000);
    EXPECT_EQ(editor->Edit_Imagefile->text(), oldPicture);
    // Typed keys reach the field once the editor is the active window; the
    // picture is taken then too, since the focus frame and the page's scroll
    // offset follow the activation.
    editor->activateWindow();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return QApplication::activeWindow() == editor; }, 5000))
        << "the editor did not become the active window";
    Grab(editor, "load_object_editor_picture.png");
    editor->Edit_Imagefile->setFocus();
    editor->Edit_Imagefile->selectAll();
    QTest::keyClicks(editor->Edit_Imagefile, newPicture);
    QTest::keyClick(editor->Edit_Imagefile, Qt::Key_Tab);
    QTest::mouseClick(editor->scButton_OK, Qt::LeftButton);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !editor->isVisible(); }, 5000));
    command = Command(PictureGUID);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->Settings().ImageData[0].ImageInfos.RGBFileName, newPicture);

    // "Save project" writes the new picture into the file.
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    const QDateTime before = QFileInfo(project).lastModified();
    QAction* save = Entry("Action_Project_Saveproject");
    ASSERT_NE(save, nullptr);
    save->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return !gmm->GetIsBusyLoadingOrSaving() && QFileInfo(project).lastModified() != before; }, 20000));
    const QString saved = test::ReadUtf16File(project);
    EXPECT_TRUE(saved.contains(QStringLiteral("ImageFile=") + newPicture)) << saved.left(600).toStdString();

    // Undo from the Edit menu brings the old picture back.
    QAction* undo = Entry("Action_Edit_Undo");
    ASSERT_NE(undo, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return undo->isEnabled(); }, 5000)) << "nothing to undo";
    undo->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            TQuovantaObjectLoadObjectCommand* c = Command(PictureGUID);
            return c && c->Settings().ImageData[0].ImageInfos.RGBFileName == oldPicture;
        },
        10000))
        << "the old picture was not restored";
}

TEST_F(TProgramLoadObjectEditorTest, EditOnAClipCommandOpensTheEditorOnItsVideo) {
    constexpr int32_t ClipGUID = 63;
    QString clip, error;
    // The clip becomes the command's medium, played on the image texture.
    TQuovantaObjectLoadObjectCommand* c = OpenClipShow(QStringLiteral("loadobjectclip"), ClipGUID, clip, error);
    ASSERT_NE(c, nullptr) << error.toStdString();
    const TQuovantaLoadObjectSettings before = c->Settings();

    TForm_QuovantaObjectLoadObjectCommandEditor* editor = EditFromMenu(c);
    ASSERT_NE(editor, nullptr) << "Edit... opened no load-object editor on the clip";
    editor->PageControl_Editor->setCurrentWidget(editor->findChild<QWidget*>(QStringLiteral("TabSheet_LoadImage_Image")));
    TProgramHarness::RunUntil([&] { return editor->CheckBox_ImageIsVideo->isChecked(); }, 5000);
    EXPECT_TRUE(editor->CheckBox_ImageIsVideo->isChecked());
    EXPECT_FALSE(editor->CheckBox_ImageIsImage->isChecked());
    EXPECT_TRUE(editor->Copy.New_ImageData[0].VideoPlayback);
    // The video is one texture field of the clip's picture size.
    const test::TClipRecipe recipe;
    EXPECT_EQ(editor->Label_ImageActualInfos->text(),
              QStringLiteral("(%1x%2),  1,  6").arg(recipe.Width).arg(recipe.Height));
    Grab(editor, "load_object_editor_clip.png");
    // The media page shows the clip with its sound; a loop count typed
    // there reaches the command's media.
    editor->PageControl_Editor->setCurrentWidget(editor->TabSheet_StreamingMediaSettings);
    editor->PageControl_streamingMEDIA_Settings->setCurrentWidget(
        editor->findChild<QWidget*>(QStringLiteral("TabSheet_streamingMEDIA_MediaFile_File_Scroll")));
    TProgramHarness::RunUntil([&] { return editor->Edit_StreamingMediaSource_File->text() == clip; }, 5000);
    EXPECT_EQ(editor->Edit_StreamingMediaSource_File->text(), clip);
    EXPECT_TRUE(editor->CheckBox_StreamingMedia_PlayVideo->isChecked());
    EXPECT_TRUE(editor->CheckBox_StreamingMedia_PlayAudio->isChecked());
    editor->PageControl_streamingMEDIA_Settings->setCurrentWidget(
        editor->findChild<QWidget*>(QStringLiteral("TabSheet_streamingMEDIA_MediaFile_Playback")));
    editor->SpinEdit_streaminMEDIA_Loop_NumLoops->setFocus();
    editor->SpinEdit_streaminMEDIA_Loop_NumLoops->selectAll();
    QTest::keyClicks(editor->SpinEdit_streaminMEDIA_Loop_NumLoops, QStringLiteral("3"));
    QTest::mouseClick(editor->scButton_OK, Qt::LeftButton);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !editor->isVisible(); }, 5000));
    c = Command(ClipGUID);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->Settings() == before) << "opening and OK changed the clip command";
    EXPECT_EQ(c->StreamingMediaDataObject()->SourceName(), clip);
    EXPECT_EQ(c->StreamingMediaDataObject()->Loop_NumLoops, 3);
}

TEST_F(TProgramLoadObjectEditorTest, TheImagesBorderMirroringReachesTheSavedProjectAndUndoTakesItBack) {
    const QString folder = ShowFolder(QStringLiteral("loadobjectborders"));
    const QString picture = Picture(folder, QStringLiteral("green.png"), Qt::green);
    const QString project = folder + QStringLiteral("/Border Show.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 60 * Second,
                                                  {{QStringLiteral("TQuovantaObjectSpurControl"), 80}},
                                                  {PictureCommand(picture)}));
    QString error;
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    Entry("Action_EditMode_UnLock")->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Timeline()->SpurBearbeitungsModus() == SBM_Normal; }, 10000));
    TQuovantaObjectLoadObjectCommand* c = Command(PictureGUID);
    ASSERT_NE(c, nullptr);
    ASSERT_FALSE(c->Settings().ImageData[0].ImageInfos.MirrorBordersRGB);

    TForm_QuovantaObjectLoadObjectCommandEditor* editor = EditFromMenu(c);
    ASSERT_NE(editor, nullptr);
    editor->PageControl_Editor->setCurrentWidget(editor->findChild<QWidget*>(QStringLiteral("TabSheet_LoadImage_Image")));
    // The 64 x 48 picture is one texture field.
    TProgramHarness::RunUntil([&] { return editor->Label_NumTextureFields->text() == QLatin1String("1 1x1"); }, 5000);
    EXPECT_EQ(editor->Label_NumTextureFields->text(), QStringLiteral("1 1x1"));
    // The base aspect ratio's buttons, and the shader's variables page.
    editor->PageControl_Editor->setCurrentWidget(editor->findChild<QWidget*>(QStringLiteral("TabSheet_Basic")));
    Grab(editor, "load_object_editor_basics.png");
    editor->PageControl_Editor->setCurrentWidget(editor->TabSheet_ShaderRendering);
    editor->PageControl_ShaderSettings->setCurrentWidget(
        editor->findChild<QWidget*>(QStringLiteral("TabSheet_Shader_ParameterComments")));
    Grab(editor, "load_object_editor_technique_variables.png");
    editor->PageControl_Editor->setCurrentWidget(editor->findChild<QWidget*>(QStringLiteral("TabSheet_LoadImage_Image")));
    QCheckBox* rgb = editor->CheckBox_ImageMirrorBorderRGB;
    editor->findChild<QScrollArea*>(QStringLiteral("ScrollBox_ImageTexture"))->ensureWidgetVisible(rgb);
    Grab(editor, "load_object_editor_picture_borders.png");
    // The end of the page: aspect ratio, mipmaps, compression and the
    // render-target formats.
    editor->findChild<QScrollArea*>(QStringLiteral("ScrollBox_ImageTexture"))
        ->ensureWidgetVisible(editor->ComboBox_Image_Rendertarget_Depth_Buffer_Format);
    Grab(editor, "load_object_editor_picture_formats.png");
    // The mask page: file, kind, size, alpha and its three render-target
    // formats, off for an image mask.
    editor->PageControl_Editor->setCurrentWidget(editor->TabSheet_LoadImage_Mask_1);
    editor->findChild<QScrollArea*>(QStringLiteral("ScrollBox_MaskTexture"))
        ->ensureWidgetVisible(editor->ComboBox_Mask_Rendertarget_Depth_Buffer_Format);
    Grab(editor, "load_object_editor_mask.png");
    editor->PageControl_Editor->setCurrentWidget(
        editor->findChild<QWidget*>(QStringLiteral("TabSheet_LoadImage_Image")));
    editor->findChild<QScrollArea*>(QStringLiteral("ScrollBox_ImageTexture"))->ensureWidgetVisible(rgb);
    QTest::mouseClick(rgb, Qt::LeftButton, {}, QPoint(8, rgb->height() / 2));
    ASSERT_TRUE(rgb->isChecked());
    QTest::mouseClick(editor->scButton_OK, Qt::LeftButton);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !editor->isVisible(); }, 5000));
    c = Command(PictureGUID);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->Settings().ImageData[0].ImageInfos.MirrorBordersRGB);

    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    const QDateTime before = QFileInfo(project).lastModified();
    Entry("Action_Project_Saveproject")->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return !gmm->GetIsBusyLoadingOrSaving() && QFileInfo(project).lastModified() != before; }, 20000));
    EXPECT_TRUE(test::ReadUtf16File(project).contains(QStringLiteral("MirrorBordersRGB=1")));

    QAction* undo = Entry("Action_Edit_Undo");
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return undo->isEnabled(); }, 5000)) << "nothing to undo";
    undo->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            TQuovantaObjectLoadObjectCommand* now = Command(PictureGUID);
            return now && !now->Settings().ImageData[0].ImageInfos.MirrorBordersRGB;
        },
        10000))
        << "Undo left the border mirroring on";
}

TEST_F(TProgramLoadObjectEditorTest, CancelTakesBackTheTextsFontLayoutAndContent) {
    const QString folder = ShowFolder(QStringLiteral("loadobjectcancel"));
    const QString project = folder + QStringLiteral("/Cancel Show.KTR_Project_Quovanta_Veldt");
    const QStringList text{
        QStringLiteral("Type=13"),
        QStringLiteral("CommandGUID=%1").arg(TextGUID),
        QStringLiteral("Address=6"),
        QStringLiteral("StartTime=%1").arg(2 * Second),
        QStringLiteral("Duration=%1").arg(10 * Second),
        QStringLiteral("LayoutType=2"),
        QStringLiteral("SurfaceFont_Text=Welcome"),
    };
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 60 * Second,
                                                  {{QStringLiteral("TQuovantaObjectSpurControl"), 80}}, {text}));
    QString error;
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    Entry("Action_EditMode_UnLock")->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Timeline()->SpurBearbeitungsModus() == SBM_Normal; }, 10000));
    TQuovantaObjectLoadObjectCommand* c = Command(TextGUID);
    ASSERT_NE(c, nullptr);
    const TQuovantaLoadObjectSettings before = c->Settings();

    TForm_QuovantaObjectLoadObjectCommandEditor* editor = EditFromMenu(c);
    ASSERT_NE(editor, nullptr);
    editor->PageControl_Editor->setCurrentWidget(editor->findChild<QWidget*>(QStringLiteral("TabSheet_ObjectParameters")));
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSize(40);
    font.setItalic(true);
    editor->FontDialog_TextApply(font);
    editor->ComboBox_Text_SurfaceFontTextAlignment_Y->setCurrentIndex(3);
    Q_EMIT editor->ComboBox_Text_SurfaceFontTextAlignment_Y->activated(3);
    editor->Memo_Text_Content->setPlainText(QStringLiteral("Goodbye"));
    // The running editor writes its edits into the command as they are made.
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            const TQuovantaObjectLoadObjectCommand* now = Command(TextGUID);
            return now && now->Settings().SurfaceFont_Text == QLatin1String("Goodbye") &&
                   now->Settings().SurfaceFontName == QLatin1String("DejaVu Serif") &&
                   now->Settings().SurfaceFontTextAlignment_Y == 3;
        },
        10000))
        << "the edits did not reach the command";
    QTest::mouseClick(editor->scButton_Cancel, Qt::LeftButton);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !editor->isVisible(); }, 5000));
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] {
            const TQuovantaObjectLoadObjectCommand* now = Command(TextGUID);
            return now && now->Settings() == before;
        },
        10000))
        << "Cancel left " << Command(TextGUID)->Settings().SurfaceFont_Text.toStdString();
}

TEST_F(TProgramLoadObjectEditorTest, ADoubleClickOnTheImageFileShowsItInTheExplorer) {
    const QString folder = ShowFolder(QStringLiteral("loadobjectexplorer"));
    const QString picture = Picture(folder, QStringLiteral("yellow.png"), Qt::yellow);
    const QString project = folder + QStringLiteral("/Explorer Show.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 60 * Second,
                                                  {{QStringLiteral("TQuovantaObjectSpurControl"), 80}},
                                                  {PictureCommand(picture)}));
    QString error;
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    Entry("Action_EditMode_UnLock")->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Timeline()->SpurBearbeitungsModus() == SBM_Normal; }, 10000));
    TQuovantaObjectLoadObjectCommand* c = Command(PictureGUID);
    ASSERT_NE(c, nullptr);
    TFormExplorer* explorer = nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* e = qobject_cast<TFormExplorer*>(w))
            explorer = e;
    ASSERT_NE(explorer, nullptr) << "the program has no explorer";
    ASSERT_NE(explorer->ViewPath(), folder);

    TForm_QuovantaObjectLoadObjectCommandEditor* editor = EditFromMenu(c);
    ASSERT_NE(editor, nullptr);
    editor->PageControl_Editor->setCurrentWidget(editor->TabSheet_LoadImage_Image);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return editor->Edit_Imagefile->text() == picture; }, 5000));
    QTest::mouseDClick(editor->Edit_Imagefile, Qt::LeftButton, {}, QPoint(6, editor->Edit_Imagefile->height() / 2));
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] {
            return QDir(explorer->ViewPath()) == QDir(folder) && explorer->SelectedFiles().contains(picture);
        },
        10000))
        << "the explorer shows " << explorer->ViewPath().toStdString();
    QTest::mouseClick(editor->scButton_Cancel, Qt::LeftButton);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !editor->isVisible(); }, 5000));
}


// A picture and a sound that moved are asked for once the open has given
// back its locks (the output and the mixer wait for them): the operator's
// answers go to the commands, and the project counts as changed.
TEST_F(TProgramLoadObjectEditorTest, MissingFilesAreAskedForAfterTheOpenAndTheAnswersAreTaken) {
    const QString folder = ShowFolder(QStringLiteral("missingfiles"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/moved")));
    // Renamed as well as moved: no search path finds them.
    const QString gonePicture = folder + QStringLiteral("/gone/red.png");
    const QString goneSound = folder + QStringLiteral("/gone/tone.wav");
    const QString picture = Picture(folder + QStringLiteral("/moved"), QStringLiteral("renamed.png"), Qt::red);
    const QString sound = folder + QStringLiteral("/moved/renamed.wav");
    ASSERT_TRUE(test::WriteStereoToneWav(sound, std::vector<double>(44100, 0.25), 44100));
    const QString project = folder + QStringLiteral("/Moved.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(
        project, 60 * Second,
        {{QStringLiteral("TQuovantaObjectSpurControl"), 80}, {QStringLiteral("TWaveSpurControl"), 80}},
        {PictureCommand(gonePicture), TProgramHarness::WaveClipCommand(goneSound, 0, Second)}));
    // The questions as the operator sees them: each missing name, then the
    // moved file typed in and OK. (A question under a program lock fails
    // the test by itself.)
    const QMap<QString, QString> answers{{gonePicture, picture}, {goneSound, sound}};
    const auto state = AnswerFileQuestions(
        [answers](const QString& Asked) -> std::optional<QString> { return answers.value(Asked); });
    QString error;
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    TQuovantaObjectLoadObjectCommand* command = Command(PictureGUID);
    auto* clip = test::ProgramCommandByGUID<TWaveReferenceCommand>(Timeline(), 31);
    ASSERT_NE(command, nullptr);
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] {
            return command->Settings().ImageData[0].ImageInfos.RGBFileName == picture &&
                   clip->WaveDateiReference() != nullptr;
        },
        10000))
        << command->Settings().ImageData[0].ImageInfos.RGBFileName.toStdString();
    state->On = false;
    state->Asked.sort();
    EXPECT_EQ(state->Asked, (QStringList{gonePicture, goneSound}));
    EXPECT_NE(command->Image(0), nullptr) << "the found picture was not taken";
    ASSERT_NE(clip->WaveDateiReference(), nullptr) << "the found sound was not taken";
    EXPECT_EQ(clip->WaveDateiReference()->DataFileName(), sound);
    TMehrSpurProjekt* projekt = Timeline()->MehrSpurProjekt();
    ASSERT_NE(projekt, nullptr);
    EXPECT_TRUE(projekt->FileDirty());
}

// The answer to the question about a missing picture goes to each command
// naming that file and to no other: a file in another letter case only is
// another path (the project changes); Cancel leaves every name as the show
// wrote it and the project unchanged, and the files still missing are told.
TEST_F(TProgramLoadObjectEditorTest, TheAnswerForAMissingPictureGoesToTheCommandsNamingIt) {
    struct TCase {
        const char* Name;
        bool Take;
    };
    const TCase cases[] = {{"Taken", true}, {"Cancelled", false}};
    TBoxAnswers boxes([](TFormKTRDialogWithTimeOut& Box, const TShownBox&) { return Box.Button_NoCancel; });
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A folder each: the program keeps an answer for the rest of its run.
        const QString folder = ShowFolder(QStringLiteral("missinganswers/") + QLatin1String(c.Name));
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/show")));
        // Outside the show's folder, where no search path finds it.
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/media")));
        const QString picture = Picture(folder + QStringLiteral("/media"), QStringLiteral("red.png"), Qt::red);
        const QString named = folder + QStringLiteral("/Media/red.png");
        const QString other = folder + QStringLiteral("/Other/red.png");
        const QString project = folder + QStringLiteral("/show/Show.KTR_Project_Quovanta_Veldt");
        // Two commands name the file, a third another file of its name.
        QStringList second = PictureCommand(named);
        second.replaceInStrings(QStringLiteral("CommandGUID=%1").arg(PictureGUID), QStringLiteral("CommandGUID=71"));
        second.replaceInStrings(QStringLiteral("StartTime=%1").arg(2 * Second),
                                QStringLiteral("StartTime=%1").arg(20 * Second));
        QStringList third = PictureCommand(other);
        third.replaceInStrings(QStringLiteral("CommandGUID=%1").arg(PictureGUID), QStringLiteral("CommandGUID=72"));
        third.replaceInStrings(QStringLiteral("StartTime=%1").arg(2 * Second),
                               QStringLiteral("StartTime=%1").arg(40 * Second));
        ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 60 * Second,
                                                      {{QStringLiteral("TQuovantaObjectSpurControl"), 80}},
                                                      {PictureCommand(named), second, third}));
        const bool take = c.Take;
        const auto state = AnswerFileQuestions([take, named, picture](const QString& Asked) -> std::optional<QString> {
            if (take && Asked == named)
                return picture;
            return std::nullopt;
        });
        QString error;
        ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
        TQuovantaObjectLoadObjectCommand* first = Command(PictureGUID);
        auto* again = test::ProgramCommandByGUID<TQuovantaObjectLoadObjectCommand>(Timeline(), 71);
        auto* elsewhere = test::ProgramCommandByGUID<TQuovantaObjectLoadObjectCommand>(Timeline(), 72);
        ASSERT_TRUE(first && again && elsewhere);
        auto fileOf = [](TQuovantaObjectLoadObjectCommand* C) {
            return C->Settings().ImageData[0].ImageInfos.RGBFileName;
        };
        const QString expected = c.Take ? picture : named;
        EXPECT_TRUE(TProgramHarness::RunUntil(
            [&] { return state->Asked.size() >= 2 && fileOf(first) == expected && fileOf(again) == expected; },
            10000))
            << state->Asked.join(QLatin1Char(' ')).toStdString() << " / " << fileOf(first).toStdString();
        state->On = false;
        state->Asked.sort();
        EXPECT_EQ(state->Asked, (QStringList{named, other})) << "each missing file is asked about once";
        EXPECT_EQ(fileOf(first), expected);
        EXPECT_EQ(fileOf(again), expected);
        EXPECT_EQ(fileOf(elsewhere), other);
        EXPECT_EQ(first->Image(0) != nullptr, c.Take);
        TMehrSpurProjekt* projekt = Timeline()->MehrSpurProjekt();
        ASSERT_NE(projekt, nullptr);
        EXPECT_EQ(projekt->FileDirty(), c.Take);
        // The operator reads which files the show goes without.
        TFormHintText* hint = Main->HintWindow();
        ASSERT_NE(hint, nullptr);
        const QString told = hint->NextHintText() + QLatin1Char('\n') + hint->ActualHintText();
        EXPECT_TRUE(told.contains(c.Take ? QStringLiteral("1 media file is still missing")
                                         : QStringLiteral("2 media files are still missing")))
            << told.toStdString();
        EXPECT_TRUE(told.contains(other)) << told.toStdString();
        EXPECT_EQ(told.contains(named), !c.Take) << told.toStdString();
        ASSERT_TRUE(Main->Close_ActiveSheet());
    }
}

// An edit's reload waits for the event loop, as the pass that takes the edit
// holds the command lists. A project closed before the loop gets to it (a
// close from the show network or a remote command in the same pass) frees
// its commands: the reload that comes afterwards finds nothing to work on,
// and the edit, never saved, is gone with the project.
TEST_F(TProgramLoadObjectEditorTest, AnEditsReloadDueAfterTheProjectClosedTouchesNothing) {
    const QString folder = ShowFolder(QStringLiteral("reloadafterclose"));
    const QString oldPicture = Picture(folder, QStringLiteral("red.png"), Qt::red);
    const QString newPicture = Picture(folder, QStringLiteral("blue.png"), Qt::blue);
    const QString project = folder + QStringLiteral("/Picture Show.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 60 * Second,
                                                  {{QStringLiteral("TQuovantaObjectSpurControl"), 80}},
                                                  {PictureCommand(oldPicture)}));
    QString error;
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    Entry("Action_EditMode_UnLock")->trigger();
    ASSERT_TRUE(
        TProgramHarness::RunUntil([&] { return Timeline()->SpurBearbeitungsModus() == SBM_Normal; }, 10000));
    TQuovantaObjectLoadObjectCommand* command = Command(PictureGUID);
    ASSERT_NE(command, nullptr);
    TForm_QuovantaObjectLoadObjectCommandEditor* editor = EditFromMenu(command);
    ASSERT_NE(editor, nullptr) << "Edit... opened no load-object editor on the picture";
    TProgramHarness::RunUntil([&] { return editor->Edit_Imagefile->text() == oldPicture; }, 5000);

    // The new picture taken by one pass; its reload is posted.
    editor->Edit_Imagefile->setText(newPicture);
    Q_EMIT editor->Edit_Imagefile->editingFinished();
    editor->UpdateToProject();
    ASSERT_EQ(command->Settings().ImageData[0].ImageInfos.RGBFileName, newPicture) << "the pass took no edit";

    // The project closes before the loop runs again: nothing asks to save.
    TMehrSpurProjekt* show = Main->ActiveProjekt();
    ASSERT_NE(show, nullptr);
    show->SetFileDirty(false);
    QAction* close = Entry("Action_CloseProject");
    ASSERT_NE(close, nullptr);
    close->trigger();
    ASSERT_EQ(Main->ActiveProjekt(), nullptr) << "the project did not close";
    EXPECT_FALSE(editor->isVisible());
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    // The program goes on: the show opens again with its saved picture.
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    command = Command(PictureGUID);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->Settings().ImageData[0].ImageInfos.RGBFileName, oldPicture);
}

} // namespace programloadobjecteditor
} // namespace marlith
