// Mouse gestures on the time fields: a double click on the locator field
// walks the time formats round, a right click released on a grid field
// asks for the project settings' editor page.

#include "core/Globale_Definitionen.h"
#include "editor/forms/mainwindow/MainActions_Fields.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace marlith;

TEST(FieldGesturesTest, DoubleClickCyclesTheTimeFormatAndRightReleaseOpensTheSettings) {
    const uint8_t saved = TimeFormat.load();
    QWidget window;
    auto* locator = new QLineEdit(&window);
    auto* grid = new QLineEdit(&window);
    auto* other = new QLineEdit(&window);
    TMainFieldGestures gestures(locator, {grid}, &window);
    int rewrites = 0, repaints = 0;
    QStringList pages;
    gestures.Hooks.RewriteTimeDisplays = [&rewrites] { ++rewrites; };
    gestures.Hooks.OpenProjectSettings = [&pages](const QString& Page) { pages << Page; };
    gestures.Hooks.RepaintTracks = [&repaints] { ++repaints; };

    TimeFormat.store(0);
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i) {
        QTest::mouseDClick(locator, Qt::LeftButton);
        seen.push_back(TimeFormat.load());
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(rewrites, 3);
    QTest::mouseDClick(other, Qt::LeftButton);
    EXPECT_EQ(TimeFormat.load(), 0);

    QTest::mouseClick(grid, Qt::LeftButton);
    QTest::mouseClick(locator, Qt::RightButton);
    EXPECT_TRUE(pages.isEmpty());
    QTest::mouseClick(grid, Qt::RightButton);
    EXPECT_EQ(pages, QStringList{QStringLiteral("Editor")});
    EXPECT_EQ(repaints, 1);
    TimeFormat.store(saved);
}
