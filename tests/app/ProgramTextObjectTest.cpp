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

#include <algorithm>
#include <cstdlib>
#include <vector>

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

// The columns of the lit letters on each text line the output shows (the
// status line at the bottom left aside): first and last lit column per band
// of lit rows, top to bottom.
struct TLitLine {
    int Left = 0, Right = 0;
};
std::vector<TLitLine> LitLines(const QImage& Img) {
    std::vector<TLitLine> lines;
    const int bottom = Img.height() * 17 / 20;
    bool inLine = false;
    for (int y = 0; y < bottom; ++y) {
        int left = -1, right = -1;
        for (int x = 0; x < Img.width(); ++x)
            if (qGray(Img.pixel(x, y)) > 128) {
                if (left < 0)
                    left = x;
                right = x;
            }
        if (left < 0) {
            inLine = false;
            continue;
        }
        if (!inLine)
            lines.push_back({left, right});
        inLine = true;
        lines.back().Left = std::min(lines.back().Left, left);
        lines.back().Right = std::max(lines.back().Right, right);
    }
    return lines;
}

// Whether the output shows two text lines, the upper one three letters wide
// and the lower one one letter, lined up by Align at the output's middle.
bool LinesLinedUp(const QImage& Img, TZRL_SurfaceFontAlignment_X Align, QString* Report) {
    const std::vector<TLitLine> lines = LitLines(Img);
    if (Report) {
        *Report = QStringLiteral("lit lines:");
        for (const TLitLine& l : lines)
            *Report += QStringLiteral(" [%1..%2]").arg(l.Left).arg(l.Right);
    }
    if (lines.size() != 2)
        return false;
    const TLitLine& wide = lines[0];
    const TLitLine& narrow = lines[1];
    const int letter = narrow.Right - narrow.Left;
    if (letter <= 4 || wide.Right - wide.Left < 2 * letter)
        return false;
    const int middle = Img.width() / 2;
    switch (Align) {
    case sfaxLeftAligned:
        return std::abs(wide.Left - narrow.Left) <= 2 && std::abs(wide.Left - middle) <= letter / 2;
    case sfaxCentered:
        return std::abs((wide.Left + wide.Right) - (narrow.Left + narrow.Right)) <= 4 &&
               std::abs((wide.Left + wide.Right) / 2 - middle) <= letter / 2;
    case sfaxRightAligned:
        return std::abs(wide.Right - narrow.Right) <= 2 && std::abs(wide.Right - middle) <= letter / 2;
    }
    return false;
}

TEST_F(TProgramTextObjectTest, WrappedLinesLineUpByTheirLettersInEachAlignment) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());
    const QString folder = ShowFolder(QStringLiteral("textwrap"));
    // Every blank wraps: "WWW" above "W", both placed at the object's
    // origin by their letters.
    const struct {
        const char* Name;
        TZRL_SurfaceFontAlignment_X Align;
    } cases[] = {{"left", sfaxLeftAligned}, {"centred", sfaxCentered}, {"right", sfaxRightAligned}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QStringList load =
            TProgramHarness::PictureLoadCommand(QString(), TextAddress, TextGUID, 0, 20 * Second) +
            QStringList{QStringLiteral("LayoutType=2"),
                        QStringLiteral("SurfaceFont_Text=WWW W"),
                        QStringLiteral("SurfaceFontName=DejaVu Sans"),
                        QStringLiteral("SurfaceFontHeight=72"),
                        QStringLiteral("SurfaceFontStyle=1"),
                        QStringLiteral("SurfaceFontTextAlignment_X=%1").arg(int(c.Align)),
                        QStringLiteral("SurfaceFont_MaxLineWidth=0.001")};
        TCommandListmanager* commands = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenShow(folder + QStringLiteral("/Wrap %1.KTR_Project_Quovanta_Veldt").arg(c.Name),
                                         {{QStringLiteral("TQuovantaObjectSpurControl"), 80}}, {load}, commands));
        Scene->GetQuovanta_ObjectDevice(TextAddress)->SetEnabled(true);
        TGlobalMediaManager* gmm = Harness.Program().MediaManager();
        gmm->SetPlayPosition(Second);
        test::EndStartLogo(*Renderer);
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] {
                return TextDrawn(QStringLiteral("WWW W")) &&
                       Renderer->TimeForInfosToFadeOut.load() == ZRL_LogoFadeIdle && PausedAgain(gmm);
            },
            40000))
            << "the text object was not loaded\n" << Get_Log().right(3000).toStdString();
        QString report;
        EXPECT_TRUE(OutputShows([&](const QImage& Img, QString* Report) { return LinesLinedUp(Img, c.Align, Report); },
                                report))
            << report.toStdString();
    }
}

} // namespace programtextobject
} // namespace marlith
