// The "Tools" window of the program started in this process on the X
// display: each page in front shows its docked window drawn, captioned with
// that window's caption and with nothing on it cut, and a hidden window takes
// its tab along; with every docked window shown and its page selected, the
// windows' focus chains stay whole and the program ends at its close.

#include "app/ProgramForms.h"
#include "editor/forms/tools/Form_KTRToolsContainer.h"
#include "editor/x11/ClippedWidgets.h"
#include "support/ProgramFixture.h"
#include "support/ProgramHarness.h"

#include "support/SanitizerBuild.h"
#include "support/StartedProgram.h"

#include <QCoreApplication>
#include <QSet>
#include <QTabWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace marlith {
namespace programtoolswindow {

using test::TProgramHarness;

// The colours of a widget's picture, sampled every third pixel.
int Colours(QWidget* W) {
    const QImage shot = W->grab().toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 3)
        for (int x = 0; x < shot.width(); x += 3)
            colours.insert(shot.pixel(x, y));
    return int(colours.size());
}

// What is wrong with the focus chain (the Tab key's order) of Window: a
// widget whose next one does not lead back to it, or from which the chain
// does not come back within all of the window's widgets. Empty when whole.
// Qt walks this chain when a widget moves to another window, and loops for
// ever on a broken one.
QString FocusChainFault(QWidget* Window) {
    QList<QWidget*> widgets = Window->findChildren<QWidget*>();
    widgets.prepend(Window);
    const auto name = [](const QWidget* W) {
        return QLatin1String(W->metaObject()->className()) + QLatin1Char(' ') + W->objectName();
    };
    for (QWidget* w : widgets) {
        if (w->nextInFocusChain()->previousInFocusChain() != w)
            return name(w) + QStringLiteral(": its next one's previous is ") +
                   name(w->nextInFocusChain()->previousInFocusChain());
        // Every widget of a window is on its window's chain, each once.
        QWidget* at = w;
        qsizetype steps = 0;
        do {
            at = at->nextInFocusChain();
            if (++steps > widgets.size() + 1000)
                return name(w) + QStringLiteral(": its chain does not come back to it");
        } while (at != w);
    }
    return QString();
}

// Shows every docked window of the Tools window and brings each page to the
// front, as the Window menu and a click on its tab do, each until the
// window's idle pass ordered its controls for the Tab key; the Tools
// window's focus chain is whole after each.
void ShowAndSelectEveryPage(TFormKTRToolsContainer* Tools) {
    Tools->show();
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return Tools->windowHandle() && Tools->windowHandle()->isExposed(); }, 10000));
    QTabWidget* pages = Tools->PageControl_ToolsWindow();
    ASSERT_GT(pages->count(), 1);
    for (int i = 0; i < pages->count(); ++i) {
        TFormKTR* form = Tools->FormOfPage(i);
        ASSERT_NE(form, nullptr) << "page " << i << " holds no window";
        SCOPED_TRACE(form->windowTitle().toStdString());
        form->show();
        pages->setCurrentIndex(i);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return form->isVisible(); }, 5000)) << "the page did not show";
        // Its idle pass orders its controls for the Tab key (not every
        // docked window gets one while its page is in front).
        TProgramHarness::RunUntil([&] { return !form->NeedsAutoSetTabOrder(); }, 2000);
        const QString fault = FocusChainFault(Tools);
        ASSERT_TRUE(fault.isEmpty()) << fault.toStdString();
    }
}

class TProgramToolsWindowTest : public test::TProgramTest {};

TEST_F(TProgramToolsWindowTest, EveryPageInFrontShowsItsWindowDrawnUnderItsOwnCaption) {
    ASSERT_NE(Harness.Program().Forms(), nullptr);
    TFormKTRToolsContainer* tools = Harness.Program().Forms()->FormKTRToolsContainer;
    ASSERT_NE(tools, nullptr);
    tools->show();
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return tools->windowHandle() && tools->windowHandle()->isExposed(); }, 10000));
    QTabWidget* pages = tools->PageControl_ToolsWindow();
    ASSERT_GT(pages->count(), 1);

    // The docked windows shown as the Window menu shows them.
    for (int i = 0; i < pages->count(); ++i)
        if (TFormKTR* form = tools->FormOfPage(i))
            form->show();
    int shown = 0;
    for (int i = 0; i < pages->count(); ++i) {
        TFormKTR* form = tools->FormOfPage(i);
        ASSERT_NE(form, nullptr) << "page " << i << " holds no window";
        SCOPED_TRACE(form->windowTitle().toStdString());
        EXPECT_EQ(pages->tabText(i), form->windowTitle());
        ASSERT_TRUE(pages->isTabVisible(i));
        pages->setCurrentIndex(i);
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return form->isVisible() && Colours(form) > 3; }, 5000))
            << "an empty page";
        // Nothing on it cut, in the program's own style.
        const QStringList cut = test::ClippedWidgets(tools);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("\n")).toStdString();
        ++shown;
    }
    EXPECT_EQ(shown, pages->count());

    // A window hidden: its tab goes with it, and comes back when it shows.
    TFormKTR* hidden = tools->FormOfPage(0);
    hidden->hide();
    EXPECT_FALSE(pages->isTabVisible(0));
    hidden->show();
    EXPECT_TRUE(pages->isTabVisible(0));
    tools->hide();
}

// Set in the program the test below starts as its own executable.
constexpr const char* ShowEveryPageVariable = "MARLITH_TEST_TOOLS_SHOW_EVERY_PAGE";

// The program is closed after every docked window was shown and its page
// selected: the docked windows float again on the way out and the process
// ends by itself with exit code 0. It runs in a process of its own, so that
// a close that never ends is a failure within a bound.
TEST(ProgramToolsWindowClose, TheProgramEndsAfterEveryDockedWindowWasShownInFront) {
    if (qEnvironmentVariableIsSet(ShowEveryPageVariable)) {
        TProgramHarness program;
        QString error;
        ASSERT_TRUE(program.Start(error)) << error.toStdString();
        ASSERT_NE(program.Program().Forms(), nullptr);
        TFormKTRToolsContainer* tools = program.Program().Forms()->FormKTRToolsContainer;
        ASSERT_NE(tools, nullptr);
        ShowAndSelectEveryPage(tools);
        EXPECT_TRUE(program.Stop(error)) << error.toStdString();
        return;
    }
    test::TStartedProgram child;
    QProcessEnvironment env = child.processEnvironment();
    env.insert(QLatin1String(ShowEveryPageVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ProgramToolsWindowClose.") +
                 QLatin1String(::testing::UnitTest::GetInstance()->current_test_info()->name())});
    ASSERT_TRUE(child.waitForStarted(10000));
    // Start, every page and the close take some 30 s.
    const bool ended = child.waitForFinished(test::SanitizerScaledMS(150000));
    const QByteArray output = child.readAll();
    EXPECT_TRUE(ended) << "the program did not end at its close:\n" << output.toStdString();
    EXPECT_TRUE(child.CheckEnd(10000));
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace programtoolswindow
} // namespace marlith
