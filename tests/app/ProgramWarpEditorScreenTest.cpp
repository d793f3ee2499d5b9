// The real program on an X display, worked as a user works it: the Screen
// menu's warp "Edit..." (opened with its keys) brings up the warp editor,
// whose preview the renderer draws into its own window; the preview is
// grabbed from the screen and compared with a reference picture. A Ctrl
// double-click on the preview (real input through XTEST) adds an inner
// point: the next grab shows its handle where the mouse was, and the warp's
// file holds it a moment later. Ended by the system with the editor still
// open, the program ends the editor before it shuts down.

#include "multihead/ZRL_Warp_Configuration.h"
#include "multihead/ZRL_Warp_Rendering.h"
#include "support/PictureCompare.h"
#include "support/StartedProgram.h"
#include "support/TestEnv.h"
#include "support/XTestInput.h"

#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <X11/keysym.h>
#include <cstdlib>
#include <gtest/gtest.h>

namespace marlith {
namespace programwarpscreen {

using test::PicturesMatch;
using test::ReadUtf16File;
using test::TestHome;
using test::WaitFor;

QString LogFile() {
    return TestHome() + QStringLiteral("/Documents/KTR/Logs/marlith2_log.txt");
}

QString ReferencePath(const char* Name) {
    return QStringLiteral(MARLITH_FIXTURES_DIR "/app/") + QLatin1String(Name) + QStringLiteral(".png");
}

QImage Grab(const QRect& R) {
    return QGuiApplication::primaryScreen()->grabWindow(0, R.x(), R.y(), R.width(), R.height()).toImage();
}

// The warp file of the given name in the program's folders; empty while
// there is none.
QString WarpFile(const QString& Name) {
    QDirIterator it(TestHome(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        if (f.completeBaseName() == Name)
            return f.absoluteFilePath();
    }
    return {};
}

// The inner points of a warp file: where the editor's view of the stored
// warp draws each in a preview of Size.
std::vector<QPointF> InnerPointPixels(const QString& File, QSize Size) {
    std::vector<QPointF> pixels;
    TZRL_WarpConfiguration warp(nullptr, File, wtWarp);
    const TD3DMatrix view = Warp_EditorMatrices(warp).WorldViewProj();
    const gl::TViewport viewport{0, 0, uint32_t(Size.width()), uint32_t(Size.height()), 0, 1};
    for (TZRL_WarpBezierPoint* p = warp.FirstAdditionalPoint(); p; p = p->NextPoint) {
        // An inner point is kept in the picture's own coordinates (0 to 1
        // from the top left); the view takes the warp's (-0.5 to 0.5, y up).
        const TD3DVector model{p->DestPosition.x - 0.5f, 0.5f - p->DestPosition.y, 0};
        TD3DVector px{-1, -1, 0};
        ProjectToViewportPixel(model, view, viewport, px);
        pixels.emplace_back(px.x, px.y);
    }
    return pixels;
}

class TProgramWarpEditorScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("MARLITH_NO_X_DISPLAY"))
            GTEST_SKIP() << "no X display";
        ASSERT_TRUE(X.Usable()) << "no X display with the XTEST extension";
        QFile::remove(LogFile());
    }
    // Ends the program (SIGTERM) and checks how it ended.
    void TearDown() override { Program.CheckEnd(); }

    test::TXDisplayInput X;
    test::TStartedProgram Program;
};

TEST_F(TProgramWarpEditorScreenTest, GlobalWarpEditShowsThePreviewAndACtrlDoubleClickAddsAnInnerPoint) {
    Program.setProgram(QStringLiteral(MARLITH2_EXE));
    Program.start();
    ASSERT_TRUE(Program.waitForStarted(10000));
    ASSERT_TRUE(WaitFor([] { return ReadUtf16File(LogFile()).contains(QStringLiteral("Initialize_AfterStartup...OK")); },
                        90000))
        << ReadUtf16File(LogFile()).toStdString();
    QRect mainRect;
    uint32_t main = 0;
    ASSERT_TRUE(WaitFor([&] { return (main = X.FindWindow(QStringLiteral("KTR Marlith 2"), &mainRect)) != 0; }, 30000));

    // The menu bar by the keyboard (Alt; Alt+S is a shortcut of the
    // program's own): the sixth menu, Screen, opened, and from its first
    // entry up past the last one to the warp's "Edit...".
    uint32_t editor = 0;
    QRect editorRect;
    ASSERT_TRUE(WaitFor(
        [&] {
            X.Focus(main);
            marlith::test::RunEventsFor(300);
            EXPECT_TRUE(X.Keys({XK_Alt_L}));
            marlith::test::RunEventsFor(300);
            for (int i = 0; i < 5; ++i)
                EXPECT_TRUE(X.Keys({XK_Right}));
            EXPECT_TRUE(X.Keys({XK_Down}));
            marlith::test::RunEventsFor(300);
            EXPECT_TRUE(X.Keys({XK_Up}));
            EXPECT_TRUE(X.Keys({XK_Up}));
            marlith::test::RunEventsFor(300);
            EXPECT_TRUE(X.Keys({XK_Return}));
            return WaitFor([&] { return (editor = X.FindWindow(QStringLiteral("Warp editor"), &editorRect)) != 0; },
                           3000);
        },
        30000))
        << "the Screen menu opened no warp editor";
    // The preview is the renderer's own window inside the editor, the
    // largest of its native children; what of it is on the screen.
    QRect previewWindow;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const QRect& r : X.ChildWindows(editor))
                if (r.width() * r.height() > previewWindow.width() * previewWindow.height())
                    previewWindow = r;
            return previewWindow.width() > 100 && previewWindow.height() > 100;
        },
        10000))
        << "no preview window in the warp editor";
    const QRect preview = previewWindow & QGuiApplication::primaryScreen()->geometry();
    ASSERT_GT(preview.height(), 200);

    // The preview as the renderer draws it: the global warp's grid, outline
    // and corner handles over the output's picture.
    const QImage reference(ReferencePath("warp_editor_preview"));
    // MARLITH_WRITE_REFERENCES=1 writes the reference picture instead.
    if (std::getenv("MARLITH_WRITE_REFERENCES")) {
        marlith::test::RunEventsFor(5000);
        ASSERT_TRUE(Grab(preview).save(ReferencePath("warp_editor_preview")));
        GTEST_SKIP() << "reference written";
    }
    bool same = false;
    WaitFor([&] { return same = PicturesMatch(Grab(preview), reference, QStringLiteral("warp_editor_preview"), nullptr); },
            30000);
    QString report;
    if (!same)
        PicturesMatch(Grab(preview), reference, QStringLiteral("warp_editor_preview"), &report);
    EXPECT_TRUE(same) << report.toStdString();

    const QString file = WarpFile(QStringLiteral("user warp"));
    ASSERT_FALSE(file.isEmpty()) << "no file of the global warp";
    ASSERT_TRUE(InnerPointPixels(file, previewWindow.size()).empty());

    // A Ctrl double-click left of and above the centre, away from the grid
    // lines: an inner point there, its handle drawn under the mouse.
    const QPoint at(previewWindow.width() * 3 / 10, previewWindow.height() * 7 / 20);
    ASSERT_TRUE(preview.contains(previewWindow.topLeft() + at));
    const QPoint inGrab = previewWindow.topLeft() + at - preview.topLeft();
    const QImage before = Grab(preview);
    ASSERT_TRUE(X.Click(previewWindow.x() + at.x(), previewWindow.y() + at.y(), 2, {XK_Control_L}));
    const auto changedAround = [&](const QImage& Now) {
        int changed = 0;
        for (int y = inGrab.y() - 8; y <= inGrab.y() + 8; ++y)
            for (int x = inGrab.x() - 8; x <= inGrab.x() + 8; ++x) {
                const QRgb a = before.pixel(x, y), b = Now.pixel(x, y);
                if (std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))}) > 40)
                    ++changed;
            }
        return changed;
    };
    EXPECT_TRUE(WaitFor([&] { return changedAround(Grab(preview)) > 100; }, 10000))
        << "no handle drawn at the double-click";
    std::vector<QPointF> inner;
    EXPECT_TRUE(WaitFor([&] { return (inner = InnerPointPixels(file, previewWindow.size())).size() == 1; }, 5000))
        << inner.size() << " inner points in the file";
    if (inner.size() == 1) {
        EXPECT_NEAR(inner[0].x(), at.x(), 2.0);
        EXPECT_NEAR(inner[0].y(), at.y(), 2.0);
    }
    EXPECT_EQ(Program.state(), QProcess::Running);

    // The system ends the program while the editor waits: the editor ends
    // first (as Cancel, which puts the warp's file back as it was), then
    // the ordered shutdown runs, and the program ends cleanly.
    EXPECT_TRUE(Program.CheckEnd()) << "the program did not end by itself";
    const QString log = ReadUtf16File(LogFile());
    const qsizetype waited =
        log.indexOf(QStringLiteral("Closing: waiting for the open dialogs to end first"));
    const qsizetype closed = log.indexOf(QStringLiteral("Shutting down... (Closing opened projects)...DONE"));
    EXPECT_GE(waited, 0) << log.toStdString();
    EXPECT_GT(closed, waited) << log.toStdString();
    EXPECT_TRUE(InnerPointPixels(file, previewWindow.size()).empty())
        << "the warp was not put back on the way out";
}

} // namespace programwarpscreen
} // namespace marlith
