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

// A press names the key its shortcut text names: the digit of a key of the
// digit row whatever sign the layout types on it, and the unshifted key of a
// layout-dependent key held with Shift; by the key's place when the press
// gives its scan code, else by what the layout types. A press that names
// its own key names no other.
TEST(MainActionShortCuts, APressNamesTheKeyOfItsPlace) {
    struct TCase {
        const char* Layout;
        int Key;
        bool Shift;
        uint32_t ScanCode;
        int Named;
    };
    const TCase cases[] = {
        // Ctrl+Shift+1..5 as each layout reports it, with and without a scan code.
        {"us", Qt::Key_Exclam, true, 0x02, Qt::Key_1},
        {"us", Qt::Key_At, true, 0, Qt::Key_2},
        {"us", Qt::Key_NumberSign, true, 0x04, Qt::Key_3},
        {"us", Qt::Key_Percent, true, 0, Qt::Key_5},
        {"gb", Qt::Key_QuoteDbl, true, 0, Qt::Key_2},
        {"gb", Qt::Key_sterling, true, 0, Qt::Key_3},
        {"gb", Qt::Key_sterling, true, 0x04, Qt::Key_3},
        {"de", Qt::Key_QuoteDbl, true, 0, Qt::Key_2},
        {"de", Qt::Key_section, true, 0, Qt::Key_3},
        {"de", Qt::Key_Dollar, true, 0x05, Qt::Key_4},
        {"de", Qt::Key_Equal, true, 0, Qt::Key_0},
        // The French digit row types signs and letters without Shift.
        {"fr", Qt::Key_Ampersand, false, 0, Qt::Key_1},
        {"fr", Qt::Key_Eacute, false, 0x03, Qt::Key_2},
        {"fr", Qt::Key_ParenLeft, false, 0, Qt::Key_5},
        {"fr", Qt::Key_1, true, 0x02, 0},
        {"fr", Qt::Key_5, true, 0, 0},
        // Layout-dependent keys with Shift.
        {"us", Qt::Key_Greater, true, 0x56, Qt::Key_Less},
        {"us", Qt::Key_Bar, true, 0, Qt::Key_Backslash},
        {"de", Qt::Key_Greater, true, 0, Qt::Key_Less},
        {"de", Qt::Key_Apostrophe, true, 0x2B, Qt::Key_NumberSign},
        {"gb", Qt::Key_Bar, true, 0x56, Qt::Key_Backslash},
        {"fr", Qt::Key_mu, true, 0, Qt::Key_Asterisk},
        {"de", Qt::Key_Odiaeresis, true, 0x27, 0},
        // The same signs typed on their own keys, or without Shift, name nothing else.
        {"us", Qt::Key_Exclam, false, 0, 0},
        {"us", Qt::Key_Greater, true, 0x34, 0},
        {"us", Qt::Key_3, false, 0x04, 0},
        {"us", Qt::Key_A, true, 0x1E, 0},
        {"de", Qt::Key_Less, false, 0x56, 0},
        // A layout without its own table takes the common one.
        {"se", Qt::Key_At, true, 0, Qt::Key_2},
    };
    for (const TCase& c : cases) {
        TNamedKeyboardLayout layout(QString::fromLatin1(c.Layout));
        EXPECT_EQ(layout.ShortCutKeyOf(c.Key, c.Shift, c.ScanCode), c.Named)
            << c.Layout << " key " << std::hex << c.Key << " shift " << c.Shift << " scan " << c.ScanCode;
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
