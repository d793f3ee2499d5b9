// The main window's action registry: the table becomes actions, keys
// resolve per keyboard layout, a key two actions name belongs to the
// earlier one, and handlers are bound by name.

#include "editor/forms/mainwindow/MainActions.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <gtest/gtest.h>

using namespace marlith;

namespace {

QKeySequence Keys(QKeyCombination Combined) {
    return QKeySequence(Combined);
}
constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Shift = Qt::ShiftModifier;
constexpr auto Alt = Qt::AltModifier;
constexpr auto Pad = Qt::KeypadModifier;

} // namespace

TEST(MainActionRegistry, EveryTableRowIsOneNamedActionWithACaption) {
    QObject owner;
    TNamedKeyboardLayout us(QStringLiteral("us"));
    TMainActionRegistry registry(&owner, &us);
    QSet<QString> names;
    for (const TMainActionDef& def : MainActionTable())
        names.insert(QString::fromLatin1(def.Name));
    EXPECT_EQ(registry.Actions().size(), size_t(names.size()));
    for (QAction* a : registry.Actions()) {
        EXPECT_TRUE(a->objectName().startsWith(QLatin1String("Action_"))) << a->objectName().toStdString();
        EXPECT_FALSE(a->text().isEmpty()) << a->objectName().toStdString();
    }
    // Captions, hints and categories as the table gives them.
    QAction* copy = registry.Action(QStringLiteral("Action_Edit_Copy"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->text(), QStringLiteral("Copy"));
    EXPECT_EQ(copy->shortcut(), QKeySequence(QStringLiteral("Ctrl+C")));
    EXPECT_EQ(registry.Category(QStringLiteral("Action_Edit_Copy")), QStringLiteral("MainMenu_Edit"));
    EXPECT_EQ(registry.Category(QStringLiteral("Action_Edit_Copy_Alt")), QStringLiteral("Shortcuts additional"));
    EXPECT_EQ(registry.Category(QStringLiteral("Action_Playback_Start")), QStringLiteral("MainMenu_Playback"));

    // Radio groups: one checked member at most.
    QAction* off = registry.Action(QStringLiteral("Action_Modes_Grid_Off"));
    QAction* on = registry.Action(QStringLiteral("Action_Modes_Grid_ON"));
    off->setChecked(true);
    on->setChecked(true);
    EXPECT_FALSE(off->isChecked());

    // The menus hold the visible actions of their category only; the
    // additional shortcuts are in none, yet their keys work.
    QMenuBar bar;
    registry.FillMenuBar(&bar);
    QMenu* edit = registry.Menu(QStringLiteral("MainMenu_Edit"));
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->actions().contains(copy));
    EXPECT_FALSE(edit->actions().contains(registry.Action(QStringLiteral("Action_Edit_Copy_Alt"))));
    EXPECT_EQ(registry.ShortCutOwner(QKeySequence(QStringLiteral("Alt+C"))),
              registry.Action(QStringLiteral("Action_Edit_Copy_Alt")));
}

TEST(MainActionRegistry, HandlersAreBoundByNameAndUnboundOnesDoNothing) {
    QObject owner;
    TMainActionRegistry registry(&owner);
    QStringList unbound;
    QObject::connect(&registry, &TMainActionRegistry::UnboundTriggered, [&](const QString& Name) { unbound << Name; });
    int ran = 0;
    EXPECT_TRUE(registry.Bind(QStringLiteral("Action_Edit_Paste"), [&] { ++ran; }));
    EXPECT_FALSE(registry.Bind(QStringLiteral("Action_NoSuchThing"), [&] { ++ran; }));
    registry.Action(QStringLiteral("Action_Edit_Paste"))->trigger();
    registry.Action(QStringLiteral("Action_Edit_Cut"))->trigger();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(unbound, QStringList{QStringLiteral("Action_Edit_Cut")});
    EXPECT_TRUE(registry.UnboundNames().contains(QStringLiteral("Action_Edit_Cut")));
    EXPECT_FALSE(registry.UnboundNames().contains(QStringLiteral("Action_Edit_Paste")));
    registry.Bind(QStringLiteral("Action_Edit_Paste"), nullptr);
    EXPECT_FALSE(registry.IsBound(QStringLiteral("Action_Edit_Paste")));
}

TEST(MainActionShortCuts, KeyNamesBecomeKeySequences) {
    TNamedKeyboardLayout us(QStringLiteral("us"));
    struct TCase {
        const char* Text;
        QList<QKeySequence> Expected;
    };
    const TCase cases[] = {
        {"Ctrl+Shift+Alt+A", {Keys(Ctrl | Shift | Alt | Qt::Key_A)}},
        {"Del", {Keys(Qt::Key_Delete)}},
        {"F9", {Keys(Qt::Key_F9)}},
        {"Alt+C; Ctrl+Alt+C", {Keys(Alt | Qt::Key_C), Keys(Ctrl | Alt | Qt::Key_C)}},
        {"numeric-pad plus", {Keys(Pad | Qt::Key_Plus)}},
        {"Ctrl+numeric-pad minus", {Keys(Ctrl | Pad | Qt::Key_Minus)}},
        {"numeric-pad 7; 7", {Keys(Pad | Qt::Key_7), Keys(Qt::Key_7)}},
        {"Shift+Backspace", {Keys(Shift | Qt::Key_Backspace)}},
        {"Ctrl+Shift+Space", {Keys(Ctrl | Shift | Qt::Key_Space)}},
        {"", {}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ParseShortCutText(QString::fromLatin1(c.Text), us), c.Expected) << c.Text;
    QStringList unknown;
    EXPECT_TRUE(ParseShortCutText(QStringLiteral("Ctrl+Hyper; G"), us, &unknown) == QList<QKeySequence>{Keys(Qt::Key_G)});
    EXPECT_EQ(unknown, QStringList{QStringLiteral("Ctrl+Hyper")});
}

// The layout-dependent keys name places on the keyboard: each layout puts
// its own key there.
TEST(MainActionShortCuts, LayoutDependentKeysPerLayout) {
    struct TCase {
        const char* Layout;
        const char* Text;
        QKeyCombination Expected;
    };
    const TCase cases[] = {
        {"de", "Shift+OEM 3", Shift | Qt::Key_Odiaeresis},
        {"de", "Ctrl+OEM 3", Ctrl | Qt::Key_Odiaeresis},
        {"de", "OEM 5", Qt::Key_Dead_Circumflex},
        {"de", "OEM 102", Qt::Key_Less},
        {"us", "Shift+OEM 5", Shift | Qt::Key_Backslash},
        {"us", "OEM 3", Qt::Key_QuoteLeft},
        {"us", "Shift+OEM 102", Shift | Qt::Key_Less},
        {"fr", "Shift+OEM 5", Shift | Qt::Key_Asterisk},
        {"fr", "Ctrl+Alt+OEM 102", Ctrl | Alt | Qt::Key_Less},
        {"gb", "OEM 102", Qt::Key_Backslash},
        // A layout without its own table takes the common one.
        {"se", "Shift+OEM 5", Shift | Qt::Key_Backslash},
    };
    for (const TCase& c : cases) {
        TNamedKeyboardLayout layout(QString::fromLatin1(c.Layout));
        EXPECT_EQ(ParseShortCutText(QString::fromLatin1(c.Text), layout), QList<QKeySequence>{Keys(c.Expected)})
            << c.Layout << " " << c.Text;
    }
}

TEST(MainActionShortCuts, AKeyTwoActionsNameBelongsToTheEarlierOne) {
    QObject owner;
    TNamedKeyboardLayout us(QStringLiteral("us"));
    TMainActionRegistry registry(&owner, &us);
    registry.SetShortCutText(QStringLiteral("Action_Playback_Start"), QStringLiteral("Ctrl+Space"));
    registry.SetShortCutText(QStringLiteral("Action_Playback_Speed_Default_Backwards"),
                             QStringLiteral("Ctrl+Tab; Ctrl+Space"));
    const QKeySequence ctrlSpace(QStringLiteral("Ctrl+Space"));
    QAction* start = registry.Action(QStringLiteral("Action_Playback_Start"));
    QAction* backwards = registry.Action(QStringLiteral("Action_Playback_Speed_Default_Backwards"));
    ASSERT_LT(registry.IndexOf(QStringLiteral("Action_Playback_Start")),
              registry.IndexOf(QStringLiteral("Action_Playback_Speed_Default_Backwards")));
    EXPECT_EQ(registry.ShortCutOwner(ctrlSpace), start);
    EXPECT_TRUE(start->shortcuts().contains(ctrlSpace));
    // The later action keeps naming the key (its hint shows it) but does
    // not hold it, so the key is not ambiguous.
    EXPECT_TRUE(registry.ShortCuts(QStringLiteral("Action_Playback_Speed_Default_Backwards")).contains(ctrlSpace));
    EXPECT_FALSE(backwards->shortcuts().contains(ctrlSpace));
    EXPECT_TRUE(backwards->shortcuts().contains(QKeySequence(QStringLiteral("Ctrl+Tab"))));
    // Ctrl+D: the grid action comes before its additional shortcut.
    EXPECT_EQ(registry.ShortCutOwner(QKeySequence(QStringLiteral("Ctrl+D"))),
              registry.Action(QStringLiteral("Action_Modes_Grid")));
}
