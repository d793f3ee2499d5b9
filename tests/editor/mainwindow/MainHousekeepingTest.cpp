/*
 * Covers side actions of the main window in two ways. The fade-duration menus and the tool panel
 * strip are driven through a real TFormMehrspurEditor, which is built only after
 * InstallWindowFramework. Export, project settings and help run on a TMainHousekeeping whose hooks
 * are replaced by lambdas that append a text to a string list. Comparing that list with the
 * expected one checks in one step which recorded hooks ran, with what argument and in what order.
 */
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/mainwindow/MainHousekeeping.h"
#include "ui/forms/WindowFramework_Install.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace marlith;

namespace {

TEST(FadeDurationPresets, BothScreenButtonsOfTheMainWindowOfferTheTenDurations) {
    InstallWindowFramework();
    TFormMehrspurEditor main;
    // No duration is negative, so a variable still at -1 shows that its callback has not run yet.
    int black = -1, freeze = -1;
    ASSERT_TRUE(AttachFadeDurationPresets(&main, QStringLiteral("Action_quovanta_Toggle_BlackScreen"),
                                          [&](int D) { black = D; }));
    ASSERT_TRUE(AttachFadeDurationPresets(&main, QStringLiteral("Action_quovanta_Toggle_FreezeScreen"),
                                          [&](int D) { freeze = D; }));
    EXPECT_FALSE(AttachFadeDurationPresets(&main, QStringLiteral("Action_NoSuchAction"), [](int) {}));

    auto* blackMenu = main.findChild<QMenu*>(QStringLiteral("PopupMenu_FadeDuration_quovanta_Toggle_BlackScreen"));
    auto* freezeMenu = main.findChild<QMenu*>(QStringLiteral("PopupMenu_FadeDuration_quovanta_Toggle_FreezeScreen"));
    ASSERT_NE(blackMenu, nullptr);
    ASSERT_NE(freezeMenu, nullptr);
    // The order counts as well as the content: entries are compared by index, and the triggers
    // below pick index 2 (2 s, so 2000) and index 9 (1 min, so 60000).
    const std::vector<std::pair<QString, int>> expected{
        {"500 ms", 500}, {"1 s", 1000},   {"2 s", 2000},   {"3 s", 3000},   {"4 s", 4000},
        {"5 s", 5000},   {"10 s", 10000}, {"20 s", 20000}, {"30 s", 30000}, {"1 min", 60000}};
    for (QMenu* menu : {blackMenu, freezeMenu}) {
        const QList<QAction*> entries = menu->actions();
        // Has to stop the test on a mismatch, because the loop below indexes entries up to
        // expected.size() and would run past the end of a shorter menu.
        ASSERT_EQ(entries.size(), qsizetype(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(entries[qsizetype(i)]->text(), expected[i].first);
    }
    // Each menu sets its own duration only.
    blackMenu->actions()[2]->trigger();
    EXPECT_EQ(black, 2000);
    EXPECT_EQ(freeze, -1);
    freezeMenu->actions()[9]->trigger();
    EXPECT_EQ(freeze, 60000);
    EXPECT_EQ(black, 2000);
}

// Recorder for one run. The hooks capture this, so the object has to stay where it was built: in a
// copy they would still write to the Calls of the first object. Open and Busy are read when a hook
// is called, so a case can set them after construction.
struct THousekeepingRun {
    TMainHousekeeping H;
    QStringList Calls;
    bool Open = true;
    bool Busy = false;
    explicit THousekeepingRun(bool WithDialogs) {
        H.Hooks.Busy = [this] { return Busy; };
        H.Hooks.ProjectOpen = [this] { return Open; };
        H.Hooks.StopPlaying = [this] { Calls << QStringLiteral("stop"); };
        H.Hooks.Log = [this](const QString& L) { Calls << QStringLiteral("log: ") + L; };
        // Without dialogs these three hooks stay unset. That stands for a program that lacks the
        // dialog, and the AVI case then expects only the "not available" line and no "stop".
        if (WithDialogs) {
            H.Hooks.RunProjectSettingsDialog = [this](const QString& Page) { Calls << QStringLiteral("settings ") + Page; };
            H.Hooks.RunWaveExportDialog = [this] { Calls << QStringLiteral("wave dialog"); };
            H.Hooks.RunAudioVideoExportDialog = [this] { Calls << QStringLiteral("av dialog"); };
        }
    }
};

TEST(MainHousekeeping, ExportAndProjectSettingsNeedAProjectAndStopPlaybackOnlyForARealDialog) {
    struct Case {
        const char* Action;
        bool WithDialogs, Open, Busy;
        QStringList Expected;
    };
    // The refusals differ. Without an open project nothing is recorded at all. While busy, an
    // export leaves a log line but the project settings stay silent. The settings dialog also
    // opens without a "stop" before it, unlike the two exports.
    const std::vector<Case> cases{
        {"Action_Project_Export_WavetracksAsWaveFile", true, true, false, {"stop", "wave dialog"}},
        {"Action_Project_Export_ProjectAsAVIfile", true, true, false, {"stop", "av dialog"}},
        {"Action_Project_Export_WavetracksAsWaveFile", true, false, false, {}},
        // A playing show is not stopped for a dialog the program lacks.
        {"Action_Project_Export_ProjectAsAVIfile", false, true, false, {"log: Export to audio-/video file: not available"}},
        // Not during a long operation (an export that keeps the windows
        // answering): nothing is stopped or opened, the log says why.
        {"Action_Project_Export_WavetracksAsWaveFile", true, true, true,
         {"log: WAVE export: not while another operation is running"}},
        {"Action_Project_Export_ProjectAsAVIfile", true, true, true,
         {"log: Export to audio-/video file: not while another operation is running"}},
        {"Action_Project_ProjectSettings", true, true, false, {"settings Main"}},
        {"Action_Project_ProjectSettings", true, true, true, {}},
        {"Action_Project_ProjectSettings", true, false, false, {}},
    };
    for (const Case& c : cases) {
        THousekeepingRun run(c.WithDialogs);
        run.Open = c.Open;
        run.Busy = c.Busy;
        QObject owner;
        // Declared after run and owner, so it is destroyed first, while the objects it was given
        // still exist.
        TMainActionRegistry actions(&owner);
        BindHousekeepingActions(actions, run.H);
        // The handler runs inside trigger(), so the list is complete when the next line compares
        // it.
        actions.Action(QLatin1String(c.Action))->trigger();
        EXPECT_EQ(run.Calls, c.Expected) << c.Action << " open " << c.Open << " busy " << c.Busy;
    }
}

TEST(MainHousekeeping, HelpWithoutAUsableFileOpensTheHelpFilePageFirst) {
    struct Case {
        QString Configured;     // the help file before
        QString ChosenOnPage;   // what the operator picks on the settings page
        QStringList Expected;
    };
    const std::vector<Case> cases{
        {"/doc/manual.pdf", "", {"show /doc/manual.pdf"}},
        {"", "/doc/manual.pdf", {"page TabSheet_HelpFile", "show /doc/manual.pdf"}},
        {"/gone/manual.pdf", "", {"page TabSheet_HelpFile", "log: Help: no help file"}},
    };
    for (const Case& c : cases) {
        TMainHousekeeping h;
        QStringList calls;
        // Shared by two hooks: HelpFileName returns it and the settings page may overwrite it. In
        // the second case it changes from empty to /doc/manual.pdf while the page is open, so
        // asking again afterwards finds a file to show.
        QString file = c.Configured;
        h.Hooks.HelpFileName = [&] { return file; };
        // Exactly one path exists, so /gone/manual.pdf is as unusable as an empty name. In that
        // third case the page changes nothing, and the expected list ends with one log line
        // instead of opening the page again.
        h.Hooks.FileExists = [](const QString& F) { return F == QLatin1String("/doc/manual.pdf"); };
        h.Hooks.OpenGlobalSettingsPage = [&](const QString& Page) {
            calls << QStringLiteral("page ") + Page;
            if (!c.ChosenOnPage.isEmpty())
                file = c.ChosenOnPage;
        };
        h.Hooks.ShowHelpContents = [&](const QString& F) { calls << QStringLiteral("show ") + F; };
        h.Hooks.Log = [&](const QString& L) { calls << QStringLiteral("log: ") + L; };
        h.HelpContents();
        EXPECT_EQ(calls, c.Expected) << c.Configured.toStdString();
    }
}

TEST(ToolPanelStrip, RollingUpTheEditPanelHidesItsButtonsAndShrinksTheScrollRange) {
    InstallWindowFramework();
    TFormMehrspurEditor main;
    // Kept narrow so that the strip is wider than its scroll box. With room to spare the scroll
    // maximum would be 0 and could not shrink.
    main.resize(320, 480);
    main.show();
    // Each level of the strip lays itself out in a pass of its own.
    auto settle = [] {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    };
    settle();
    auto* header = main.findChild<QToolButton*>(QStringLiteral("scExPanel_Edit_Header"));
    auto* undo = main.findChild<QToolButton*>(QStringLiteral("scButton_Edit_Undo"));
    ASSERT_NE(header, nullptr);
    ASSERT_NE(undo, nullptr);
    // An earlier window of this process may have stored the panel rolled up.
    if (!header->isChecked()) {
        // A checked header means the panel is rolled out, so this click brings a stored rolled-up
        // panel to the state the measurements start from.
        header->click();
        settle();
    }
    ASSERT_TRUE(undo->isVisible());
    QScrollBar* range = main.ScrollBox_Oben->horizontalScrollBar();
    const int before = range->maximum();
    ASSERT_GT(before, 0);

    header->click();
    settle();
    EXPECT_FALSE(undo->isVisible());
    const int rolled = range->maximum();
    EXPECT_LT(rolled, before);

    header->click();
    settle();
    EXPECT_TRUE(undo->isVisible());
    // Equality rather than a tolerance: rolling up and out again must give back exactly the same
    // strip width.
    EXPECT_EQ(range->maximum(), before);
}

} // namespace
