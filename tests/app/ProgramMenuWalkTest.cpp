// Every menu of the main window walked through the program started in this
// process on the X display, with a project open as the operator has one: each
// entry once, each with a caption, and the check marks showing the states
// they stand for when the program changes those states.

#include "app/QuovantaManagerSeed.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "support/ProgramFixture.h"
#include "support/ProgramHarness.h"
#include "support/TestEnv.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>

#include <algorithm>
#include <functional>
#include <map>
#include <gtest/gtest.h>

namespace marlith {
namespace programmenuwalk {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units

// One entry of a menu as the walk found it.
struct TWalkedEntry {
    QAction* Action = nullptr;
    QString Path; // "Playback > Start"
};

class TProgramMenuWalkTest : public test::TProgramTest {
protected:
    void SetUp() override {
        TProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        const QString folder = ShowFolder(QStringLiteral("menuwalk"));
        const QString project = folder + QStringLiteral("/Walk.KTR_Project_Quovanta_Veldt");
        ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 60 * Second,
                                                      {{QStringLiteral("TWaveSpurControl"), 80},
                                                       {QStringLiteral("TControlSpurControl"), 40}},
                                                      {}));
        QString error;
        ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    }

    static QString Caption(const QAction* A) { return QString(A->text()).remove(QLatin1Char('&')); }

    // Every entry of the menu bar's menus and their submenus, in order; the
    // entries that open a submenu are walked into, not listed.
    std::vector<TWalkedEntry> Walk() const {
        std::vector<TWalkedEntry> entries;
        std::function<void(QMenu*, const QString&)> walk = [&](QMenu* Menu, const QString& Path) {
            // A menu filled when it opens is filled as it opens.
            Q_EMIT Menu->aboutToShow();
            for (QAction* a : Menu->actions()) {
                if (a->isSeparator() || !a->isVisible())
                    continue;
                const QString path = Path + QStringLiteral(" > ") + Caption(a);
                if (QMenu* sub = a->menu())
                    walk(sub, path);
                else
                    entries.push_back({a, path});
            }
            Q_EMIT Menu->aboutToHide();
        };
        for (QAction* top : Main->menuBar()->actions())
            if (QMenu* menu = top->menu())
                walk(menu, Caption(top));
        return entries;
    }
};

TEST_F(TProgramMenuWalkTest, EveryEntryOnceWithACaption) {
    const std::vector<TWalkedEntry> entries = Walk();
    ASSERT_GT(entries.size(), 100u);

    std::map<QAction*, QStringList> places;
    QStringList empty;
    for (const TWalkedEntry& e : entries) {
        places[e.Action] << e.Path;
        if (Caption(e.Action).trimmed().isEmpty())
            empty << e.Path + QStringLiteral("[") + e.Action->objectName() + QLatin1Char(']');
    }
    EXPECT_TRUE(empty.isEmpty()) << "entries without a caption: " << empty.join(QStringLiteral(", ")).toStdString();
    for (const auto& [action, paths] : places)
        EXPECT_EQ(paths.size(), 1) << action->objectName().toStdString() << " is an entry at "
                                   << paths.join(QStringLiteral(", ")).toStdString();
    // The families of the Tracks menu open as submenus of their own.
    for (const char* sub : {"Tracks > Zoom > Show entire project", "Tracks > Scroll > Scroll to locator",
                            "Tracks > Size > Big", "Tracks > Area > Entire project"})
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                                [&](const TWalkedEntry& e) { return e.Path == QLatin1String(sub); }))
            << "no entry \"" << sub << "\"";
}

// States the program changes show in their entries' marks.
TEST_F(TProgramMenuWalkTest, StatesChangedByTheProgramShowInTheirMarks) {
    // The entries as the operator finds them, by their place in the menus.
    std::map<QString, QAction*> at;
    for (const TWalkedEntry& e : Walk())
        at[e.Path] = e.Action;
    auto mark = [&at](const char* Path) {
        auto it = at.find(QLatin1String(Path));
        EXPECT_NE(it, at.end()) << "no entry \"" << Path << "\"";
        return it != at.end() && it->second->isCheckable() && it->second->isChecked();
    };
    auto shows = [&](std::initializer_list<std::pair<const char*, bool>> Marks) {
        return TProgramHarness::RunUntil(
            [&] {
                for (const auto& [path, on] : Marks)
                    if (mark(path) != on)
                        return false;
                return true;
            },
            5000);
    };

    // The output on and off, as its manager switches it.
    TQuovantaManager* output = Harness.Program().QuovantaManager();
    ASSERT_NE(output, nullptr);
    ASSERT_TRUE(output->Enabled()) << "no output window on the X display";
    EXPECT_TRUE(shows({{"Screen > Enabled", true}})) << "the output is on, its entry unchecked";
    output->SetEnabled(false);
    EXPECT_TRUE(shows({{"Screen > Enabled", false}})) << "the output is off, its entry checked";
    output->SetEnabled(true);
    EXPECT_TRUE(shows({{"Screen > Enabled", true}}));

    // The transport: of Start, Pause and Stop the one it is in is checked.
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    ASSERT_NE(gmm, nullptr);
    gmm->SetStatus(msPaused);
    EXPECT_TRUE(shows({{"Playback > Start", false}, {"Playback > Pause", true}, {"Playback > Stop", false}}))
        << "paused";
    gmm->SetStatus(msStopped);
    EXPECT_TRUE(shows({{"Playback > Start", false}, {"Playback > Pause", false}, {"Playback > Stop", true}}))
        << "stopped";
}

// Whether an entry made by a menu itself has a handler on its triggered
// signal (QObject keeps that count to itself: its member is reached through
// a derived class's name, and called on the action as it is).
struct TConnections : QAction {
    static bool Connected(QAction* A, const QMetaMethod& Signal) {
        constexpr bool (QObject::*connected)(const QMetaMethod&) const = &TConnections::isSignalConnected;
        return (A->*connected)(Signal);
    }
    static bool Triggered(QAction* A) { return Connected(A, QMetaMethod::fromSignal(&QAction::triggered)); }
    static bool Toggled(QAction* A) { return Connected(A, QMetaMethod::fromSignal(&QAction::toggled)); }
};

// Every entry the operator finds does something when chosen: its action
// has a handler (or the entry is a menu-made one with its own), or it is
// disabled and says why.
TEST_F(TProgramMenuWalkTest, EveryEntryHasAHandlerOrIsDisabledWithItsReason) {
    TMainActionRegistry& registry = Main->Actions();
    QStringList idle;
    for (const TWalkedEntry& e : Walk()) {
        QAction* a = e.Action;
        const QString name = a->objectName();
        const QString reason = TMainActionRegistry::DisabledReason(a);
        // A check mark the window follows through its toggled signal is a
        // handler too.
        const bool handled = registry.Action(name) == a
                                 ? registry.IsBound(name) || (a->isCheckable() && TConnections::Toggled(a))
                                 : TConnections::Triggered(a);
        if (handled)
            continue;
        if (!a->isEnabled() && !reason.isEmpty() && a->statusTip().contains(reason))
            continue;
        idle << e.Path + QStringLiteral(" [") + name + QLatin1Char(']');
    }
    EXPECT_TRUE(idle.isEmpty()) << idle.size() << " entries do nothing and give no reason:\n  "
                                << idle.join(QStringLiteral("\n  ")).toStdString();
}

} // namespace programmenuwalk
} // namespace marlith
