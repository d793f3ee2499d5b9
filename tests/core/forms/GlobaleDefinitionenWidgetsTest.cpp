#include "core/Globale_Definitionen_Texts.h"
#include "core/forms/Globale_Definitionen_Widgets.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QWidget>
#include <gtest/gtest.h>

using namespace marlith;

TEST(NumericEntrySpinner, SpinsTheDigitLeftOfTheCaretAndReportsOnce) {
    QLineEdit edit;
    edit.setText(QStringLiteral("0:00:09.999"));
    edit.setCursorPosition(11);
    int textSignals = 0, changedCalls = 0;
    QObject::connect(&edit, &QLineEdit::textChanged, [&] { ++textSignals; });
    EXPECT_TRUE(SpinDigitAtCaret(&edit, +1, [&](QLineEdit*) { ++changedCalls; }));
    EXPECT_EQ(edit.text(), QStringLiteral("0:00:10.000"));
    EXPECT_EQ(edit.cursorPosition(), 11);
    EXPECT_EQ(textSignals, 0); // the edit's own change signal is held back
    EXPECT_EQ(changedCalls, 1);

    edit.setCursorPosition(0);
    EXPECT_FALSE(SpinDigitAtCaret(&edit, +1, [&](QLineEdit*) { ++changedCalls; }));
    EXPECT_EQ(changedCalls, 1);
    EXPECT_FALSE(SpinDigitAtCaret(nullptr, +1));
}

TEST(MenuCopies, FlattenedTaggedAndTriggeringTheSource) {
    QMenu source, dest;
    QAction* open = source.addAction(QStringLiteral("Open"));
    QAction* hidden = source.addAction(QStringLiteral("Hidden"));
    hidden->setVisible(false);
    QMenu* recent = source.addMenu(QStringLiteral("Recent"));
    recent->addAction(QStringLiteral("a.mp"));
    recent->addAction(QStringLiteral("b.mp"));
    QAction* kept = dest.addAction(QStringLiteral("Kept"));
    kept->setProperty("Tag", 5);
    dest.addAction(QStringLiteral("Dropped"));

    CopyMenuItems(&dest, &source, true, true, false);
    QStringList texts;
    for (QAction* a : dest.actions())
        texts.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts, (QStringList{"Kept", "Open", "-", "Recent", "a.mp", "b.mp"}));
    EXPECT_EQ(dest.property("Tag").toInt(), 1);

    int triggered = 0;
    QObject::connect(open, &QAction::triggered, [&] { ++triggered; });
    dest.actions()[1]->trigger();
    EXPECT_EQ(triggered, 1);

    // A tagged menu has been filled before: nothing happens.
    CopyMenuItems(&dest, &source, true, true, false);
    EXPECT_EQ(dest.actions().size(), 6);

    // Without tags the sub-menu is copied as a sub-menu.
    QMenu plain;
    CopyMenuItems(&plain, &source, true, false, true);
    ASSERT_EQ(plain.actions().size(), 2);
    ASSERT_NE(plain.actions()[1]->menu(), nullptr);
    EXPECT_EQ(plain.actions()[1]->menu()->actions().size(), 2);
}

TEST(TabOrder, TopToBottomThenLeftToRight) {
    QWidget form;
    auto* c = new QLineEdit(&form);
    auto* a = new QLineEdit(&form);
    auto* b = new QLineEdit(&form);
    a->setGeometry(10, 10, 50, 20);
    c->setGeometry(100, 10, 50, 20);
    b->setGeometry(10, 50, 50, 20);
    SortTabOrderByPosition(&form);
    // The widget the tab key goes to next (the form itself takes no focus).
    auto next = [](QWidget* w) {
        do
            w = w->nextInFocusChain();
        while (w->focusPolicy() == Qt::NoFocus);
        return w;
    };
    EXPECT_EQ(next(a), c);
    EXPECT_EQ(next(c), b);
    EXPECT_EQ(next(b), a);
}

TEST(ScreenCursor, PushedCursorsShowAndPopBackToDefault) {
    InstallCoreWindowHooks();
    PushCursor(crHourGlass);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    PushCursor(crHandPoint);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    PopCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    PopCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    QWidget form;
    QSlider slider;
    slider.setRange(0, 255);
    SetFormTransparency(&form, 128, &slider);
    EXPECT_EQ(slider.value(), 128);
    EXPECT_NEAR(form.windowOpacity(), 128 / 255.0, 0.01);
}
