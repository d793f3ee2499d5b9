// The running program on the X display: a load command of an opened show
// becomes a text object in the load-object editor, worked as the operator
// works it ("Edit..." of the command's menu, the "Text" kind, the text typed
// into its memo, a face and size chosen in the font dialog, the horizontal
// alignment from its list, OK); the output window, grabbed from the screen,
// shows the text as the reference picture does; "Save project" writes the
// font, and the saved show opened again shows the same text with the same
// values.

#include "ProgramCommandMenus.h"
#include "core/Global_Log.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/Quovanta_Manager.h"
#include "scene/Quovanta_Devices.h"
#include "scene/forms/QuovantaObjectLoadObjectEditor_DLG.h"
#include "support/PictureCompare.h"
#include "support/ProgramOutputFixture.h"
#include "support/TestEnv.h"

#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFontDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace marlith {
namespace programtextobject {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units
constexpr int32_t TextGUID = 71;
constexpr int32_t TextAddress = 5;

class TProgramTextObjectTest : public test::TProgramOutputTest {
protected:
    TQuovantaObjectLoadObjectCommand* Command() {
        return test::ProgramCommandByGUID<TQuovantaObjectLoadObjectCommand>(Timeline(), TextGUID);
    }
    // The object the program draws for the text's address, once it holds
    // a loaded text with its font.
    bool TextDrawn(const QString& Text) {
        TQuovanta_ObjectDevice* device = Scene->GetQuovanta_ObjectDevice(TextAddress);
        TZRL_Object_Drawer* drawer = device ? device->QuovantaDrawer() : nullptr;
        TZRL_D3D_Image* image = drawer ? drawer->ScreenImage() : nullptr;
        if (!image || !image->ObjectLoaded() || !drawer->ObjectAccessArea_Enter(2000))
            return false;
        const bool text = image->FLayoutType == qvltText && image->FZRLFont && image->SurfaceFont_TextData() == Text;
        drawer->ObjectAccessArea_Leave();
        return text;
    }
    // A jump of the paused transport passes through "Stopped" for half a
    // second; the output's status line says "Paused" again after it.
    bool PausedAgain(TGlobalMediaManager* Media) {
        return Media->Status() == msPaused && Renderer->StatusStr() == QLatin1String("Paused");
    }
    // What the output shows, compared with the reference picture.
    void ExpectOutputAsReference(const char* Name) {
        const QString reference = QStringLiteral(MARLITH_FIXTURES_DIR "/scene/") + QLatin1String(Name);
        if (!qEnvironmentVariableIsEmpty("MARLITH_WRITE_REFERENCES")) {
            TProgramHarness::RunFor(2000);
            GrabOutput().save(reference);
        }
        QString report;
        EXPECT_TRUE(OutputShows(
            [&](const QImage& Img, QString* Report) {
                return test::PicturesMatch(Img, QImage(reference), QLatin1String(Name), Report);
            },
            report))
            << report.toStdString();
    }
};

TEST_F(TProgramTextObjectTest, ATextMadeInTheEditorShowsOnTheOutputAndComesBackFromTheSavedShow) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());
    const QString folder = ShowFolder(QStringLiteral("textobject"));
    const QString project = folder + QStringLiteral("/Text Show.KTR_Project_Quovanta_Veldt");
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(project, {{QStringLiteral("TQuovantaObjectSpurControl"), 80}},
                                     {TProgramHarness::PictureLoadCommand(QString(), TextAddress, TextGUID, 0, 20 * Second)},
                                     commands));
    Entry("Action_EditMode_UnLock")->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Timeline()->SpurBearbeitungsModus() == SBM_Normal; }, 10000));
    TQuovantaObjectLoadObjectCommand* c = Command();
    ASSERT_NE(c, nullptr);

    ASSERT_TRUE(test::EditFromCommandMenu(Main, Timeline(), c, QStringLiteral("PopupMenu_Quovanta_LoadImageCommand")));
    TForm_QuovantaObjectLoadObjectCommandEditor* editor = nullptr;
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return (editor = OpenWindow<TForm_QuovantaObjectLoadObjectCommandEditor>()) != nullptr; }, 10000));
    editor->PageControl_Editor->setCurrentWidget(editor->findChild<QWidget*>(QStringLiteral("TabSheet_ObjectParameters")));
    // The "Text" tab of the kinds.
    QTabBar* kinds = editor->PageControl_LayoutType->tabBar();
    QTest::mouseClick(kinds, Qt::LeftButton, {}, kinds->tabRect(1).center());
    ASSERT_EQ(editor->PageControl_LayoutType->currentIndex(), 1);
    editor->PageControl_FontSettings->setCurrentIndex(0);
    editor->activateWindow();
    editor->Memo_Text_Content->setFocus();
    QTest::keyClicks(editor->Memo_Text_Content, QStringLiteral("KTR"));

    // The font dialog: a face and size chosen, then OK.
    editor->PageControl_FontSettings->setCurrentIndex(1);
    bool chosen = false;
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget())) {
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPointSize(72);
            font.setBold(true);
            dialog->setCurrentFont(font);
            chosen = true;
            dialog->accept();
        }
    });
    chooser.start(50);
    QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("Button_Text_Font")), Qt::LeftButton);
    chooser.stop();
    ASSERT_TRUE(chosen) << "the font dialog did not open";
    EXPECT_EQ(editor->Copy.New_Font.Name, QStringLiteral("DejaVu Sans"));
    // Left aligned, the first entry of the horizontal alignment.
    QComboBox* alignX = editor->ComboBox_Text_SurfaceFontTextAlignment_X;
    // The editor is active again once the font dialog has gone.
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            editor->activateWindow();
            alignX->setFocus();
            return alignX->hasFocus();
        },
        5000));
    QTest::keyClick(alignX, Qt::Key_Home);
    ASSERT_EQ(alignX->currentIndex(), 0);
    QTest::mouseClick(editor->scButton_OK, Qt::LeftButton);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !editor->isVisible(); }, 5000));

    c = Command();
    ASSERT_NE(c, nullptr);
    const TQuovantaLoadObjectSettings made = c->Settings();
    EXPECT_EQ(made.LayoutType, qvltText);
    EXPECT_EQ(made.SurfaceFont_Text, QStringLiteral("KTR"));
    EXPECT_EQ(made.SurfaceFontName, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(made.SurfaceFontHeight, 72);
    EXPECT_EQ(made.SurfaceFontStyle, 1); // bold
    EXPECT_EQ(made.SurfaceFontTextAlignment_X, sfaxLeftAligned);

    // The output shows the text, left aligned.
    Scene->GetQuovanta_ObjectDevice(TextAddress)->SetEnabled(true);
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    gmm->SetPlayPosition(Second);
    test::EndStartLogo(*Renderer);
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            return TextDrawn(QStringLiteral("KTR")) && Renderer->TimeForInfosToFadeOut.load() == ZRL_LogoFadeIdle &&
                   PausedAgain(gmm);
        },
        40000))
        << "the text object was not loaded\n" << Get_Log().right(3000).toStdString();
    ExpectOutputAsReference("text_object_output.png");

    // Saved, then opened again under another name: the same values, the
    // same picture.
    const QDateTime before = QFileInfo(project).lastModified();
    Entry("Action_Project_Saveproject")->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return !gmm->GetIsBusyLoadingOrSaving() && QFileInfo(project).lastModified() != before; }, 20000));
    const QString saved = test::ReadUtf16File(project);
    EXPECT_TRUE(saved.contains(QStringLiteral("SurfaceFontName=DejaVu Sans"))) << saved.left(800).toStdString();
    const QString reopened = folder + QStringLiteral("/Text Show Again.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(QFile::copy(project, reopened));
    QString error;
    ASSERT_TRUE(Harness.OpenProjectFromMenu(reopened, error)) << error.toStdString();
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            TQuovantaObjectLoadObjectCommand* again = Command();
            return again && again != c;
        },
        20000));
    EXPECT_TRUE(Command()->Settings() == made) << "the saved show opened again holds other values";
    Scene->GetQuovanta_ObjectDevice(TextAddress)->SetEnabled(true);
    gmm->SetPlayPosition(Second);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return TextDrawn(QStringLiteral("KTR")) && PausedAgain(gmm); }, 40000));
    ExpectOutputAsReference("text_object_output.png");
}

} // namespace programtextobject
} // namespace marlith
