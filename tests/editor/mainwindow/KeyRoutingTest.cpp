// Where keys go: a table of the routing decisions, then real widgets and
// real key presses: keys in a dialog's field, Esc as "step back", the media
// keys, and a shortcut that runs its action once.

#include "core/forms/MouseUpDownEdit_Base.h"
#include "editor/forms/mainwindow/KeyRouting.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

using namespace marlith;

namespace {

// One row of the decision table: the key, the situation it is pressed in and the expected result.
// Rows are filled by position, so the order of the fields must match the columns of the table;
// swapping two bool fields would still compile.
struct TRouteRow {
    const char* Name;
    int Key;
    bool Shift, Ctrl, Alt;
    // Situation
    bool Param, Presenter, Toggle, Fullscreen, Focused, ScreenOnly, OtherWindow, InsertMode, Text;
    TKeyRoute Route;
    // False for the two routes that leave the key to the shortcuts, ShortCutRouting and
    // TextLeftToShortCuts, and true for the others in the table, even for EscNothing.
    bool Handled;
};

// Turns a table row into the router's input. Param and InsertMode are stored the other way round
// there: a row with parameter text gives ParameterStringEmpty false, and a row in an insert mode
// gives ModeIsLockedOrNormal false.
TKeyRouteInput InputOf(const TRouteRow& R) {
    TKeyRouteInput in;
    in.Key = R.Key;
    in.Shift = R.Shift;
    in.Ctrl = R.Ctrl;
    in.Alt = R.Alt;
    in.ParameterStringEmpty = !R.Param;
    in.PresenterMode = R.Presenter;
    in.PresenterAlwaysToggle = R.Toggle;
    // One column feeds both output fields, so the table has no row in which the output is enabled
    // but not fullscreen.
    in.OutputEnabled = R.Fullscreen;
    in.OutputFullscreen = R.Fullscreen;
    in.ActiveFormHasFocusedControl = R.Focused;
    in.ScreenOnlyChecked = R.ScreenOnly;
    in.ActiveFormIsOtherPlainWindow = R.OtherWindow;
    // Fixed for each row; the table does not cover the case without a project.
    in.HasProject = true;
    in.ModeIsLockedOrNormal = !R.InsertMode;
    in.TextInputContext = R.Text;
    return in;
}

using R = TKeyRoute;
// Short names that keep the columns of the table readable: X is on, o is off.
constexpr bool o = false, X = true;

} // namespace

// Many rows switch on several conditions at once to pin which one wins. Esc works down a ladder:
// parameter text, fullscreen, focus, window restore, main window, insert mode, nothing. Each of
// these rows turns off the conditions of the steps above it. "Esc leaves fullscreen", for example,
// also has a focused control, ScreenOnly and an insert mode on, and still has to choose
// fullscreen. In a field, text input comes before the presenter keys, as the row for a plain
// letter shows.
TEST(KeyRouting, DecisionTable) {
    // clang-format off
    const std::vector<TRouteRow> rows = {
        // name                              key              S  C  A  Par Pre Tog Ful Foc Scr Oth Ins Txt
        {"Delete clears the parameter text",  Qt::Key_Delete,  o, X, X, X,  o,  o,  o,  X,  o,  o,  o,  X, R::ClearParameterString, true},
        {"Delete without text goes on",       Qt::Key_Delete,  o, o, o, o,  o,  o,  o,  o,  o,  o,  o,  o, R::ShortCutRouting, false},
        {"presenter Esc pauses",              Qt::Key_Escape,  o, o, o, o,  X,  o,  o,  X,  o,  o,  o,  X, R::PresenterPause, true},
        {"presenter F5 starts",               Qt::Key_F5,      o, o, o, o,  X,  o,  o,  o,  o,  o,  o,  o, R::PresenterStart, true},
        {"presenter Esc toggles when asked",  Qt::Key_Escape,  o, o, o, o,  X,  X,  o,  o,  o,  o,  o,  o, R::PresenterToggle, true},
        {"presenter Shift+Esc is plain Esc",  Qt::Key_Escape,  X, o, o, o,  X,  o,  o,  o,  o,  o,  X,  o, R::EscNormalMode, true},
        {"Esc clears the parameter first",    Qt::Key_Escape,  o, X, o, X,  o,  o,  X,  X,  o,  o,  X,  o, R::EscClearParameterString, true},
        {"Esc leaves fullscreen",             Qt::Key_Escape,  o, o, o, o,  o,  o,  X,  X,  X,  o,  X,  o, R::EscLeaveFullscreen, true},
        {"Esc drops the focus",               Qt::Key_Escape,  o, o, o, o,  o,  o,  o,  X,  X,  X,  X,  X, R::EscDropFocus, true},
        {"Esc restores the windows",          Qt::Key_Escape,  o, o, o, o,  o,  o,  o,  o,  X,  X,  X,  o, R::EscRestoreWindows, true},
        {"Esc activates the main window",     Qt::Key_Escape,  o, o, o, o,  o,  o,  o,  o,  o,  X,  X,  o, R::EscActivateMainForm, true},
        {"Esc ends an insert mode",           Qt::Key_Escape,  o, o, X, o,  o,  o,  o,  o,  o,  o,  X,  o, R::EscNormalMode, true},
        {"Esc keeps the lock",                Qt::Key_Escape,  o, o, o, o,  o,  o,  o,  o,  o,  o,  o,  o, R::EscNothing, true},
        {"Tab in a field",                    Qt::Key_Tab,     o, o, o, o,  o,  o,  o,  X,  o,  o,  o,  X, R::TextLeftToShortCuts, false},
        {"F5 in a field",                     Qt::Key_F5,      o, o, o, o,  o,  o,  o,  X,  o,  o,  o,  X, R::TextLeftToShortCuts, false},
        {"F24 in a field",                    Qt::Key_F24,     o, o, o, o,  o,  o,  o,  X,  o,  o,  o,  X, R::TextLeftToShortCuts, false},
        {"F3 stays in a field",               Qt::Key_F3,      o, o, o, o,  o,  o,  o,  X,  o,  o,  o,  X, R::TextToControl, true},
        {"Ctrl+3 in a field",                 Qt::Key_3,       o, X, o, o,  o,  o,  o,  X,  o,  o,  o,  X, R::TextLeftToShortCuts, false},
        {"Shift+Ctrl+5 in a field",           Qt::Key_Percent, X, X, o, o,  o,  o,  o,  X,  o,  o,  o,  X, R::TextLeftToShortCuts, false},
        {"Ctrl+OEM 5 in a field",             KeyOem5,         o, X, o, o,  o,  o,  o,  X,  o,  o,  o,  X, R::TextLeftToShortCuts, false},
        {"Ctrl+6 stays in a field",           Qt::Key_6,       o, X, o, o,  o,  o,  o,  X,  o,  o,  o,  X, R::TextToControl, true},
        {"Alt+Ctrl+3 stays in a field",       Qt::Key_3,       o, X, X, o,  o,  o,  o,  X,  o,  o,  o,  X, R::TextToControl, true},
        {"a letter stays in a field",         Qt::Key_E,       o, o, o, o,  X,  o,  o,  X,  o,  o,  o,  X, R::TextToControl, true},
        {"presenter Right outside a field",   Qt::Key_Right,   o, o, o, o,  X,  o,  o,  o,  o,  o,  o,  o, R::PresenterKey, true},
        {"presenter Ctrl+Right is a shortcut",Qt::Key_Right,   o, X, o, o,  X,  o,  o,  o,  o,  o,  o,  o, R::ShortCutRouting, false},
        {"a letter is a shortcut elsewhere",  Qt::Key_E,       o, o, o, o,  o,  o,  o,  X,  o,  o,  o,  o, R::ShortCutRouting, false},
    };
    // clang-format on
    for (const TRouteRow& r : rows) {
        const TKeyRouteDecision d = RouteKeyDown(InputOf(r));
        // Compared as int, so that a failure prints plain route numbers; the name tells the row.
        EXPECT_EQ(int(d.Route), int(r.Route)) << r.Name;
        EXPECT_EQ(d.Handled, r.Handled) << r.Name;
    }
    // The layout's window-arrangement key (Ctrl+Ö on a German keyboard) is
    // left to the shortcuts in a field; the same key that is none stays there.
    TRouteRow oem{"", Qt::Key_Odiaeresis, o, X, o, o, o, o, o, X, o, o, o, X, R::TextToControl, true};
    // A row has no column for WindowArrangementKey, so the input is built once and changed by hand
    // from here on.
    TKeyRouteInput oemInput = InputOf(oem);
    EXPECT_EQ(int(RouteKeyDown(oemInput).Route), int(R::TextToControl));
    oemInput.WindowArrangementKey = true;
    EXPECT_EQ(int(RouteKeyDown(oemInput).Route), int(R::TextLeftToShortCuts));
    // Alt takes the key back into the field even when it is the window-arrangement key, as it does
    // for Ctrl+3 in the table.
    oemInput.Alt = true;
    EXPECT_EQ(int(RouteKeyDown(oemInput).Route), int(R::TextToControl));
    // Presenter keys share one route and are told apart by PresenterKeyIndex: 0 for the full stop,
    // 4 for Page Down.
    TRouteRow dot{"", Qt::Key_Period, o, o, o, o, X, o, o, o, o, o, o, o, R::PresenterKey, true};
    EXPECT_EQ(RouteKeyDown(InputOf(dot)).PresenterKeyIndex, 0);
    dot.Key = Qt::Key_PageDown;
    EXPECT_EQ(RouteKeyDown(InputOf(dot)).PresenterKeyIndex, 4);
}

// Modifiers are tried on the play/pause key: none toggles, Ctrl starts, Shift pauses, and both
// together toggle again. A key that is no media key must give None.
TEST(KeyRouting, MediaKeyTable) {
    using M = TMediaKeyReaction;
    const struct {
        int Key;
        bool Shift, Ctrl;
        M Reaction;
    } rows[] = {{Qt::Key_VolumeMute, o, o, M::VolumeDisplay},
                {Qt::Key_VolumeUp, o, o, M::VolumeDisplay},
                {Qt::Key_VolumeDown, o, o, M::VolumeDisplay},
                {Qt::Key_MediaNext, o, o, M::NextCommand},
                {Qt::Key_MediaPrevious, o, o, M::PrevCommand},
                {Qt::Key_MediaStop, o, o, M::Stop},
                {Qt::Key_MediaTogglePlayPause, o, o, M::Toggle},
                {Qt::Key_MediaTogglePlayPause, o, X, M::Start},
                {Qt::Key_MediaTogglePlayPause, X, o, M::Pause},
                {Qt::Key_MediaTogglePlayPause, X, X, M::Toggle},
                {Qt::Key_MediaPlay, o, o, M::Start},
                {Qt::Key_MediaPause, o, o, M::Pause},
                {Qt::Key_A, o, o, M::None}};
    for (const auto& r : rows)
        EXPECT_EQ(int(MediaKeyReaction(r.Key, r.Shift, r.Ctrl)), int(r.Reaction)) << r.Key;
}

namespace {

// A main window with three shortcut actions (also in its menu and as
// window shortcuts, as the real main window has them), a dialog with a
// field and a tool window with a numeric field.
struct TRoutingFixture {
    QMainWindow Main;
    // How often each action was triggered, by its name. Reading a name that has not run yet gives
    // 0.
    std::map<QString, int> Runs;
    // In the order of creation, which tests rely on: 0 is the edit mode, 1 Start, 2 Zoom.
    std::vector<QAction*> Actions;
    // Declared after Main and Actions and so destroyed before them; the functions it was given
    // read both.
    std::unique_ptr<TMainKeyRouter> Router;
    // The names of the hooks that ran, in order, so that tests can check the sequence as well as
    // the number.
    std::vector<QString> Calls;
    bool InsertMode = false;

    TRoutingFixture() {
        QMenu* menu = Main.menuBar()->addMenu(QStringLiteral("Modes"));
        for (auto [name, key] : {std::pair{"Edit-parameters mode", QKeySequence(Qt::Key_E)},
                                 std::pair{"Start", QKeySequence(Qt::Key_F5)},
                                 std::pair{"Zoom", QKeySequence(Qt::CTRL | Qt::Key_3)}}) {
            auto* a = new QAction(QString::fromLatin1(name), &Main);
            a->setShortcut(key);
            // Qt could trigger the action by this shortcut on its own. A count of exactly one in
            // the tests therefore also shows that Qt and the router do not both run it.
            a->setShortcutContext(Qt::WindowShortcut);
            // A copy for the lambda, which outlives the loop variable.
            const QString n = QString::fromLatin1(name);
            QObject::connect(a, &QAction::triggered, [this, n] { ++Runs[n]; });
            Main.addAction(a);
            menu->addAction(a);
            Actions.push_back(a);
        }
        Main.setCentralWidget(new QWidget(&Main));
        // A plain QWidget takes no focus by default, and the tests send their keys to this one.
        Main.centralWidget()->setFocusPolicy(Qt::StrongFocus);
        // The router gets functions and not finished lists. They capture this, so the fixture must
        // stay where it was built.
        Router = std::make_unique<TMainKeyRouter>(
            &Main, [this] { return QList<QAction*>(Actions.begin(), Actions.end()); },
            [this] { return Main.menuBar()->actions(); });
        // Makes a hook that records its name. It keeps just the pointer, which is enough because
        // the names passed below are string literals.
        auto call = [this](const char* N) { return [this, N] { Calls.push_back(QString::fromLatin1(N)); }; };
        TKeyRouterHooks& h = Router->Hooks;
        h.Global_StartPlaying = call("start");
        h.Global_PausePlaying = call("pause");
        h.Global_StopPlaying = call("stop");
        h.StartPause = call("toggle");
        h.GotoNextControlCommand = call("next");
        h.GotoPrevControlCommand = call("prev");
        h.SystemVolumeChanged = call("volume");
        h.HasProject = [] { return true; };
        h.ModeIsLockedOrNormal = [this] { return !InsertMode; };
        // Really ends the insert mode besides recording the call, so that a following Esc finds
        // the normal mode.
        h.SetNormalMode = [this] {
            InsertMode = false;
            Calls.push_back(QStringLiteral("normal"));
        };
        Main.resize(300, 200);
        Main.show();
    }
    // Brings a window to the front and waits until it is active, because a widget gets the
    // keyboard focus only in an active window. A failed ASSERT leaves this function but not the
    // test that called it.
    void Activate(QWidget* W) {
        W->show();
        W->activateWindow();
        QApplication::setActiveWindow(W);
        ASSERT_TRUE(QTest::qWaitForWindowActive(W));
    }
};

} // namespace

TEST(KeyRouting, DialogFieldKeepsLettersButLetsCtrlDigitAndF5Through) {
    TRoutingFixture f;
    QDialog dialog(&f.Main);
    auto* field = new QLineEdit(&dialog);
    (new QVBoxLayout(&dialog))->addWidget(field);
    f.Activate(&dialog);
    field->setFocus();
    // E alone is the key of an action and must still land in the field as a letter. The digit 3 is
    // a shortcut only together with Ctrl, which the next key press tries.
    QTest::keyClicks(field, QStringLiteral("e3"));
    EXPECT_EQ(field->text(), QStringLiteral("e3"));
    EXPECT_EQ(f.Runs[QStringLiteral("Edit-parameters mode")], 0);
    QTest::keyClick(field, Qt::Key_3, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_F5);
    EXPECT_EQ(f.Runs[QStringLiteral("Zoom")], 1);
    EXPECT_EQ(f.Runs[QStringLiteral("Start")], 1);
    // The two shortcuts ran without leaving anything in the field.
    EXPECT_EQ(field->text(), QStringLiteral("e3"));
    EXPECT_EQ(f.Router->FLastKeyCode, int(Qt::Key_F5));
}

TEST(KeyRouting, ShortCutRunsItsActionOnceFromAnyWindow) {
    TRoutingFixture f;
    f.Activate(&f.Main);
    f.Main.centralWidget()->setFocus();
    QTest::keyClick(f.Main.centralWidget(), Qt::Key_E);
    EXPECT_EQ(f.Runs[QStringLiteral("Edit-parameters mode")], 1);
    // From a plain tool window without a field, the main window's key works.
    QWidget tool(nullptr, Qt::Tool);
    // The tool window has no parent, so Qt's window shortcut of the main window does not cover it.
    // The second run has to come through the router.
    tool.setFocusPolicy(Qt::StrongFocus);
    tool.resize(100, 100);
    f.Activate(&tool);
    tool.setFocus();
    QTest::keyClick(&tool, Qt::Key_E);
    EXPECT_EQ(f.Runs[QStringLiteral("Edit-parameters mode")], 2);
    // A disabled action runs nothing.
    f.Actions[0]->setEnabled(false);
    // The action is found by its key but is disabled, so the count stays at 2.
    QTest::keyClick(&tool, Qt::Key_E);
    EXPECT_EQ(f.Runs[QStringLiteral("Edit-parameters mode")], 2);
}

TEST(KeyRouting, EscStepsBack) {
    TRoutingFixture f;
    // In a tool window's numeric field: the focus goes, the field forgets
    // its change.
    QWidget tool(nullptr, Qt::Tool);
    auto* field = new TMouseUpDownEdit_Base(&tool);
    f.Activate(&tool);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("12"));
    // Makes sure there is a change to forget; otherwise the check after Esc would prove nothing.
    ASSERT_TRUE(field->isModified());
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(field->hasFocus());
    EXPECT_FALSE(field->isModified());

    // In the main window with nothing focused: an insert mode ends, the
    // lock stays.
    f.Activate(&f.Main);
    // With a focused control, Esc would stop at dropping the focus and not get as far as the
    // insert mode.
    f.Main.centralWidget()->clearFocus();
    f.InsertMode = true;
    // With Shift held, Esc still ends the insert mode; outside presenter mode Shift makes no
    // difference to this step.
    QTest::keyClick(&f.Main, Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_FALSE(f.InsertMode);
    // The first Esc has recorded "normal". The list is emptied so that the second one can be seen
    // to call nothing.
    f.Calls.clear();
    QTest::keyClick(&f.Main, Qt::Key_Escape);
    EXPECT_TRUE(f.Calls.empty());
}

TEST(KeyRouting, EscCancelsAModalDialog) {
    TRoutingFixture f;
    QDialog dialog(&f.Main);
    auto* field = new QLineEdit(&dialog);
    (new QVBoxLayout(&dialog))->addWidget(field);
    bool rejected = false;
    QObject::connect(&dialog, &QDialog::rejected, [&] { rejected = true; });
    // Set before Activate shows the dialog, because a change of modality has no effect on a window
    // that is already visible.
    dialog.setModal(true);
    f.Activate(&dialog);
    field->setFocus();
    // In a tool window this key would just take the focus from the field. In a modal dialog it has
    // to reach the dialog, which rejects and closes, and no hook of the main window may run.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(f.Calls.empty());
}

TEST(KeyRouting, MediaKeysReachTheirCommands) {
    TRoutingFixture f;
    f.Activate(&f.Main);
    f.Main.centralWidget()->setFocus();
    QWidget* w = f.Main.centralWidget();
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_MediaPlay, Qt::NoModifier},       {Qt::Key_MediaPause, Qt::NoModifier},
        {Qt::Key_MediaStop, Qt::NoModifier},       {Qt::Key_MediaNext, Qt::NoModifier},
        {Qt::Key_MediaPrevious, Qt::NoModifier},   {Qt::Key_VolumeUp, Qt::NoModifier},
        {Qt::Key_MediaTogglePlayPause, Qt::ControlModifier},
        {Qt::Key_MediaTogglePlayPause, Qt::ControlModifier | Qt::ShiftModifier}};
    for (auto [key, mods] : keys) {
        // Press and release are sent as a pair with an empty text, since media keys type nothing.
        QTest::sendKeyEvent(QTest::Press, w, key, QString(), mods);
        QTest::sendKeyEvent(QTest::Release, w, key, QString(), mods);
    }
    // One entry for each of the eight keys, in the order sent. Play/pause appears twice: with Ctrl
    // as "start", with Ctrl and Shift as "toggle".
    EXPECT_EQ(f.Calls, (std::vector<QString>{"start", "pause", "stop", "next", "prev", "volume", "start", "toggle"}));
}

// A key held down: the repeats run an action that repeats (a mode key, a
// zoom step) each time; an action that does not (the show's start) and the
// transport's media and presenter keys act once, on the first press.
TEST(KeyRouting, AHeldKeyRunsOnlyRepeatingActionsAgain) {
    TRoutingFixture f;
    // Turned off for this action alone; the edit mode keeps Qt's default, which is to repeat.
    f.Actions[1]->setAutoRepeat(false); // Start
    bool presenter = false;
    // Read through a reference, so the test can switch the presenter mode on halfway without
    // setting the hook again.
    f.Router->Hooks.PresenterMode = [&presenter] { return presenter; };
    f.Activate(&f.Main);
    f.Main.centralWidget()->setFocus();
    QWidget* w = f.Main.centralWidget();
    // One real press, three presses marked as repeats, then the release: four key presses for each
    // held key.
    auto hold = [w](Qt::Key Key) {
        for (const bool repeated : {false, true, true, true}) {
            QKeyEvent press(QEvent::KeyPress, Key, Qt::NoModifier, QString(), repeated);
            QApplication::sendEvent(w, &press);
        }
        QKeyEvent release(QEvent::KeyRelease, Key, Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    };
    hold(Qt::Key_E);
    hold(Qt::Key_F5);
    // The edit mode runs for all four presses, Start for the first one.
    EXPECT_EQ(f.Runs[QStringLiteral("Edit-parameters mode")], 4);
    EXPECT_EQ(f.Runs[QStringLiteral("Start")], 1);
    for (const Qt::Key key : {Qt::Key_MediaTogglePlayPause, Qt::Key_MediaPlay, Qt::Key_MediaStop, Qt::Key_MediaNext})
        hold(key);
    presenter = true;
    hold(Qt::Key_F5);
    // Toggle, start and stop appear once for a held key, but "next" four times: stepping on to the
    // next command does repeat. The last "start" comes from F5 in presenter mode, again once.
    EXPECT_EQ(f.Calls, (std::vector<QString>{"toggle", "start", "stop", "next", "next", "next", "next", "start"}));
    // In presenter mode F5 went to the hook and not to the Start action, whose count stays at 1
    // from before.
    EXPECT_EQ(f.Runs[QStringLiteral("Start")], 1);
}

TEST(KeyRouting, ClickOutsideAFocusedFieldEndsTheEntry) {
    TRoutingFixture f;
    QWidget tool(nullptr, Qt::Tool);
    auto* layout = new QVBoxLayout(&tool);
    auto* field = new QLineEdit(&tool);
    // A plain widget with Qt's default focus policy: a click on it does not take the focus from
    // the field by itself, so the router has to end the entry.
    auto* other = new QWidget(&tool);
    other->setMinimumSize(50, 50);
    layout->addWidget(field);
    layout->addWidget(other);
    int finished = 0;
    QObject::connect(field, &QLineEdit::editingFinished, [&] { ++finished; });
    f.Activate(&tool);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("x"));
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_FALSE(field->hasFocus());
    // Losing the focus must finish the entry once, not a second time for the click.
    EXPECT_EQ(finished, 1);
}
