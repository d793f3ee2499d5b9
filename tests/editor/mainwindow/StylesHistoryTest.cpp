// Project history, style switching, help and the project lookup of the
// main window's commands.

#include "core/Globale_Definitionen_FileTypes.h"
#include "editor/forms/mainwindow/MainActions_Styles.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace marlith;

namespace {
// Both ends are included: Names(1, 3) gives p1, p2 and p3, and a From above To gives an empty
// list.
QStringList Names(int From, int To) {
    QStringList l;
    for (int i = From; i <= To; ++i)
        l << QStringLiteral("/shows/p%1.show").arg(i);
    return l;
}
} // namespace

// Entries are kept oldest first, while the menu counts from the newest. Loading p1, p2, p3 and
// adding p1 again gives p2, p3, p1, so the menu reads p1, p3, p2. The empty name appended to the
// load is dropped.
TEST(ProjectHistoryTest, ReopeningMovesToTheTopAndTheListKeepsTen) {
    TProjectHistory h;
    h.Load(Names(1, 3) << QString());
    h.Add(QStringLiteral("/shows/p1.show"));
    ASSERT_EQ(h.MenuEntries().size(), 3u);
    EXPECT_EQ(h.MenuEntries()[0].Caption, QStringLiteral("1   p1.show"));
    EXPECT_EQ(h.MenuEntries()[0].FileName, QStringLiteral("/shows/p1.show"));
    EXPECT_EQ(h.MenuEntries()[2].Caption, QStringLiteral("3   p2.show"));

    TProjectHistory full;
    full.Load(Names(1, 10));
    full.Add(QStringLiteral("/shows/p11.show"));
    // The eleventh name pushes out p1, the oldest, and the order of the rest stays.
    EXPECT_EQ(full.Entries(), Names(2, 11));

    TProjectHistory dup;
    dup.Load({QStringLiteral("/a.show"), QStringLiteral("/b.show"), QStringLiteral("/a.show")});
    // Of two equal names the later one stays, as if the file had been reopened.
    EXPECT_EQ(dup.Entries(), (QStringList{QStringLiteral("/b.show"), QStringLiteral("/a.show")}));

    QMenu menu;
    QString opened;
    FillProjectHistoryMenu(&menu, h, [&](const QString& F) { opened = F; });
    ASSERT_EQ(menu.actions().size(), 3);
    // The second entry is p3. The callback gets the full file name, not the numbered caption.
    menu.actions()[1]->trigger();
    EXPECT_EQ(opened, QStringLiteral("/shows/p3.show"));
}

TEST(StylesTest, TheActiveStyleChangesNothingAndAnotherDropsTheTheme) {
    TMainStyles s;
    QString style = QStringLiteral("Carbon"), forced;
    int themeResets = 0;
    s.Hooks.ApplicationStyleName = [&] { return style; };
    s.Hooks.SetApplicationStyleName = [&](const QString& N) { style = N; };
    s.Hooks.ForceNeedsUpdateApplicationStyleName = [&](const QString& N) { forced = N; };
    s.Hooks.ActiveThemeNameReset = [&] { ++themeResets; };
    // The name differs from the active "Carbon" only in case, so it counts as the same style and
    // nothing is set or reset.
    s.StyleMenuClick(QStringLiteral("carbon"));
    EXPECT_EQ(themeResets, 0);
    EXPECT_TRUE(forced.isEmpty());
    s.StyleMenuClick(QStringLiteral("Slate"));
    EXPECT_EQ(style, QStringLiteral("Slate"));
    EXPECT_EQ(forced, QStringLiteral("Slate"));
    EXPECT_EQ(themeResets, 1);

    QMenu menu;
    // The style name sits in each action's status tip, which is what the check update compares,
    // again without regard to case.
    for (const char* n : {"Carbon", "Slate"})
        menu.addAction(QLatin1String(n))->setStatusTip(QLatin1String(n));
    UpdateMenuChecksByHint(&menu, QStringLiteral("slate"));
    EXPECT_FALSE(menu.actions()[0]->isChecked());
    EXPECT_TRUE(menu.actions()[1]->isChecked());
}

TEST(StylesTest, HelpOpensOnlyDocumentationFromTheConfiguredPlace) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Writes a file of one byte, so that the location exists, and adds the owner's execute bit on
    // request.
    auto make = [&](const char* Name, bool Exec) {
        const QString p = dir.filePath(QLatin1String(Name));
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        if (Exec)
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        return p;
    };
    // An empty location leads to the online documentation. Otherwise both ending and permission
    // count: "manual.HTML" opens despite its capitals, "manual.desktop" is refused without being
    // executable, and "trick.pdf" is refused for its execute bit alone. A missing file opens
    // nothing and logs nothing.
    const struct {
        QString Location;
        bool Opens;
        bool Online;
        bool Logged;
    } cases[] = {
        {QString(), false, true, false},
        {make("manual.pdf", false), true, false, false},
        {make("manual.HTML", false), true, false, false},
        {make("setup.sh", true), false, false, true},
        {make("manual.desktop", false), false, false, true},
        {make("trick.pdf", true), false, false, true},
        {dir.filePath(QStringLiteral("missing.pdf")), false, false, false},
    };
    for (const auto& c : cases) {
        // A new object and new result variables for each row keep one outcome from showing up in
        // the next.
        TMainStyles s;
        QString opened, log;
        bool online = false;
        s.Hooks.HelpLocation = [&] { return c.Location; };
        s.Hooks.OpenDocument = [&](const QString& F) { opened = F; };
        s.Hooks.RunOnlineDocumentation = [&] { online = true; };
        s.Hooks.Log = [&](const QString& L) { log = L; };
        s.Help();
        EXPECT_EQ(!opened.isEmpty(), c.Opens) << c.Location.toStdString();
        EXPECT_EQ(online, c.Online) << c.Location.toStdString();
        EXPECT_EQ(!log.isEmpty(), c.Logged) << c.Location.toStdString();
    }
}

TEST(StylesTest, AMovedProjectIsFoundByItsFileNameAmongTheOpenTabs) {
    TMainStyles s;
    const QString ending = ProjectFileType().Ending;
    s.Hooks.OpenProjectFileNames = [&] {
        return QStringList{QStringLiteral("/a/one") + ending, QStringLiteral("/b/Two") + ending};
    };
    QString name = QStringLiteral("/old/place/two") + ending;
    // The folder and the case of the name are ignored, so "/old/place/two" matches the open
    // "/b/Two". The argument is also the result and is replaced by the path of the open tab.
    EXPECT_TRUE(s.GetFullProjectFileNameIfOpened(name));
    EXPECT_EQ(name, QStringLiteral("/b/Two") + ending);
    QString other = QStringLiteral("/old/three") + ending;
    EXPECT_FALSE(s.GetFullProjectFileNameIfOpened(other));
    // An open project is called "one" as well, but the ending is not a project's, so the name is
    // refused and left as it was.
    QString notProject = QStringLiteral("/a/one.wav");
    EXPECT_FALSE(s.GetFullProjectFileNameIfOpened(notProject));
    EXPECT_EQ(notProject, QStringLiteral("/a/one.wav"));
}
