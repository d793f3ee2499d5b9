// The "Tools" window of the program started in this process on the X
// display: each page in front shows its docked window drawn, captioned with
// that window's caption and with nothing on it cut, and a hidden window takes
// its tab along.

#include "app/ProgramForms.h"
#include "editor/forms/tools/Form_KTRToolsContainer.h"
#include "editor/x11/ClippedWidgets.h"
#include "support/ProgramFixture.h"
#include "support/ProgramHarness.h"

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

} // namespace programtoolswindow
} // namespace marlith
