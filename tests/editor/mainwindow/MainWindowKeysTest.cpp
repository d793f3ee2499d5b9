// The main window's own parts around the timeline: a shortcut pressed in
// the window runs its action once and as a shortcut, the end-of-session
// handlers, the display-change handler and the configurator's action on a
// locked timeline.

#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "editor/forms/tools/ConfigurateTracks.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/KeyRouting.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "ui/WindowFramework.h"
#include "ui/forms/WindowFramework_Install.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace marlith;

namespace {

// Kept outside the fixture because the log hook is a plain function with no access to a test
// object. SetUp empties it, so one test's lines don't count in the next.
QStringList KeysLog;
// Takes the hook's full parameter list but keeps the text alone, as the tests compare whole lines.
void KeysTestLog(const QString& Text, bool, const QString&, bool) {
    KeysLog << Text;
}

class MainWindowKeysTest : public ::testing::Test {
protected:
    // The order matters: the framework and the log hook are in place before any window exists, and
    // the media manager is registered globally before the window is built. The flags are
    // program-wide and would otherwise carry over from an earlier test.
    void SetUp() override {
        InstallWindowFramework();
        SetLogHook(&KeysTestLog);
        KeysLog.clear();
        TGlobalMediaManagerOptions options;
        // The manager runs without its worker thread, so nothing in the background changes values
        // between a step and its check.
        options.StartWorkerThread = false;
        Media = std::make_unique<TGlobalMediaManager>(false, options);
        SetGlobalMediaManager(Media.get());
        Main = std::make_unique<TFormMehrspurEditor>();
        ApplicationInactive.store(false);
        SessionEnding.store(false);
        CloseRequested.store(false);
        CloseWithoutConfirmation.store(false);
        WindowManagerRequest.store(0);
    }
    // Undoes SetUp from the window down: the window goes while the media manager still exists, and
    // the global pointer is cleared before its object is freed.
    void TearDown() override {
        Main.reset();
        SetGlobalMediaManager(nullptr);
        Media.reset();
        SessionEnding.store(false);
        CloseRequested.store(false);
        WindowManagerRequest.store(0);
        SetLogHook(&LogMessage);
    }
    // Counts exact, case-sensitive matches of the whole line, so an expected 1 fails both when the
    // line is missing and when it was logged twice.
    int Logged(const QString& Line) const { return int(KeysLog.count(Line)); }
    std::unique_ptr<TGlobalMediaManager> Media;
    std::unique_ptr<TFormMehrspurEditor> Main;
};

} // namespace

TEST_F(MainWindowKeysTest, ShortCutRunsItsActionOnceAsAShortCut) {
    // An action of the window with a Ctrl+letter key, whatever the layout
    // gives it.
    QAction* action = nullptr;
    QKeyCombination key;
    // The loops have no break; the test of action being null keeps the first match. Comparing the
    // modifiers for equality rules out Ctrl+Shift+letter, and a count of 1 rules out multi-stroke
    // sequences.
    for (QAction* a : Main->Actions().Actions())
        for (const QKeySequence& k : a->shortcuts())
            if (!action && k.count() == 1 && k[0].keyboardModifiers() == Qt::ControlModifier &&
                k[0].key() >= Qt::Key_A && k[0].key() <= Qt::Key_Z) {
                action = a;
                key = k[0];
            }
    ASSERT_NE(action, nullptr);
    int runs = 0;
    bool asShortCut = false;
    // Replaces the action's handler. The flag has to be read inside the handler, because it is
    // down again by the time the key press returns.
    Main->Actions().Bind(action->objectName(), [&] {
        ++runs;
        asShortCut = Main->ExecutingbyShortCut();
    });
    // A disabled QAction ignores both its shortcut and trigger().
    action->setEnabled(true);
    Main->show();
    Main->activateWindow();
    QApplication::setActiveWindow(Main.get());
    // Qt delivers shortcuts only in an active window, so a key sent earlier could get lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : Main.get();
    // A precondition: in a text field the key could count as typing, and the test would then say
    // nothing about shortcuts.
    ASSERT_FALSE(TMainKeyRouter::IsTextInputContext(QApplication::focusWidget(), Main.get()));
    QTest::keyClick(target, key.key(), Qt::ControlModifier);
    // Exactly one run: a key handled both by the window's routing and by Qt's own shortcut would
    // give 2.
    EXPECT_EQ(runs, 1) << action->objectName().toStdString();
    EXPECT_TRUE(asShortCut);
    EXPECT_FALSE(Main->ExecutingbyShortCut());
    EXPECT_EQ(Main->LastKeyCode(), int(key.key()));
    // From the menu it is no shortcut.
    action->trigger();
    // The second run overwrites asShortCut, so the false below comes from the menu path.
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(asShortCut);
}

TEST_F(MainWindowKeysTest, EndOfSessionIsHandledOnce) {
    EXPECT_TRUE(Main->WMQueryEndSession());
    EXPECT_TRUE(SessionEnding.load());
    EXPECT_TRUE(CloseRequested.load());
    EXPECT_EQ(Logged(QStringLiteral("WM_QUERYENDSESSION received -> Initiating shutdown sequence...")), 1);
    // Later messages only log.
    CloseRequested.store(false);
    // Shown here so that the visibility check below can tell whether a handler closed or hid the
    // window.
    Main->show();
    EXPECT_TRUE(Main->WMQueryEndSession());
    Main->WMEndSession();
    EXPECT_FALSE(CloseRequested.load());
    EXPECT_TRUE(Main->isVisible());
    EXPECT_EQ(Logged(QStringLiteral("WM_ENDSESSION received -> Shutting down...")), 1);
}

TEST_F(MainWindowKeysTest, DisplayChangeRestoresTheArrangementUnlessFullscreenOrBusy) {
    Main->OutputInRealFullscreen = [] { return true; };
    Main->DisplayChangeEvent();
    EXPECT_EQ(WindowManagerRequest.load(), 0);
    EXPECT_EQ(Logged(QStringLiteral("DisplayChangeEvent...")), 1);
    Main->OutputInRealFullscreen = nullptr;
    // A request already waiting is not overwritten: 1 stays 1, while the same call starting from 0
    // leaves 2.
    WindowManagerRequest.store(1);
    Main->DisplayChangeEvent();
    EXPECT_EQ(WindowManagerRequest.load(), 1);
    WindowManagerRequest.store(0);
    Main->DisplayChangeEvent();
    EXPECT_EQ(WindowManagerRequest.load(), 2);
    // Of the three calls the last alone got as far as restoring, hence a single line.
    EXPECT_EQ(Logged(QStringLiteral("DisplayChangeEvent: Force restoring window configuration")), 1);
}

TEST_F(MainWindowKeysTest, ModeActionsChangeTheProjectValues) {
    TMainActionRegistry& a = Main->Actions();
    // Lengths are kept as timeline positions, so 120 ms is converted first; one increment from
    // there leads to 150 ms.
    Media->SetXFine_Length(double(Media->MSToPosition(int64_t(120))));
    a.Action(QStringLiteral("Action_Modes_XFine_Increment"))->trigger();
    EXPECT_DOUBLE_EQ(Media->GetXFine_Length(), double(Media->MSToPosition(int64_t(150))));
    EXPECT_DOUBLE_EQ(Main->MouseUpDownEdit_XFine_Tag, -1.0);
    a.Action(QStringLiteral("Action_Modes_YFine_Reset"))->trigger();
    EXPECT_DOUBLE_EQ(Media->GetYFine_Multiplikator(), 0.1);
    a.Action(QStringLiteral("Action_Modes_InsertValuesMode"))->trigger();
    EXPECT_EQ(Main->FInsertValuesMode, ivActual);
    a.Action(QStringLiteral("Action_Modes_InsertValuesInterpolationMode_Hermite_Next"))->trigger();
    EXPECT_EQ(Main->FInsertValuesInterpolationMode, iviHermiteNext);
    EXPECT_TRUE(a.Action(QStringLiteral("Action_Modes_InsertValuesInterpolationMode_Hermite_Next"))->isChecked());
    // The Alt rule on the window's single-mode action.
    a.Action(QStringLiteral("Action_Modes_SingleMode"))->setEnabled(true);
    bool alt = true;
    Main->AltKeyDown = [&] { return alt; };
    // With Alt held, two calls in a row give false and then true, so a call changes what the next
    // one answers. Don't merge or reorder these checks.
    EXPECT_FALSE(Main->Action_Modes_SingleMode_Active());
    EXPECT_TRUE(Main->Action_Modes_SingleMode_Active());
    alt = false;
    EXPECT_FALSE(Main->Action_Modes_SingleMode_Active());
}
