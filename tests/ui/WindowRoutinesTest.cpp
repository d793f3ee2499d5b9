/*
 * Checks the colour, font and drawing helpers against fixed tables of values, then runs the window
 * routines on real Qt widgets. The menu and dialog tests block in a nested event loop, so each
 * queues a zero timer first that looks at the state or closes the window from inside that loop.
 * The modal hook and the monitor provider are set for the whole process, and the tests that
 * install them clear them again at their end.
 */
#include "core/Globale_Definitionen_Designtime.h"
#include "core/HeldProgramLocks.h"
#include "core/Monitors.h"
#include "ui/ColorFontRoutines.h"
#include "ui/forms/WindowRoutines.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QGroupBox>
#include <QInputDialog>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace marlith;

// Only the low 24 bits are flipped: 0x123456 becomes 0xFFFFFF - 0x123456 = 0xEDCBA9, while the top
// byte 0xFF stays.
TEST(ColorRoutines, InvertKeepsTheTopByte) {
    struct Case {
        TColor In, Out;
    } cases[] = {
        {0x010000FFu, 0x01FFFF00u}, // alpha 1, red 255 -> alpha 1, green and blue 255
        {0x00000000u, 0x00FFFFFFu},
        {0xFF123456u, 0xFFEDCBA9u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InvertRGB(c.In), c.Out) << std::hex << c.In;
}

// At 0.5 the three channels give 255 * 0.5 = 127.5 -> 0x7F, 128 * 0.5 = 64 -> 0x40 and 1 * 0.5 ->
// 0. Rounding instead of truncating would give 0x80 in the first one.
TEST(ColorRoutines, FadeTruncatesEachChannelTowardsTheEnd) {
    TColorFade fade;
    ColorFade_Init(0x00000000u, 0x00FF8001u, fade);
    EXPECT_EQ(fade.CurrentColor, 0u);
    struct Case {
        float Position;
        TColor Color;
    } cases[] = {{0.0f, 0x00000000u}, {0.5f, 0x007F4000u}, {1.0f, 0x00FF8001u}};
    for (const Case& c : cases) {
        ColorFade_SetPosition(fade, c.Position);
        EXPECT_EQ(fade.CurrentColor, c.Color) << c.Position;
        EXPECT_EQ(fade.Position, c.Position);
    }
    // Falling channels truncate towards the start as well.
    ColorFade_Init(0x00FFFFFFu, 0x00000000u, fade);
    // The truncation applies to the difference, not to the sum: -255 * 0.5 = -127.5 becomes -127,
    // and 255 - 127 = 128 = 0x80. Truncating the sum would give 0x7F.
    ColorFade_SetPosition(fade, 0.5f);
    EXPECT_EQ(fade.CurrentColor, 0x00808080u);
}

// The style names come in a fixed order, whatever the order in which the flags are combined, and
// an empty set still prints its brackets.
TEST(FontRoutines, DescriptionsAndStyleBits) {
    struct Case {
        int Styles;
        const char* Text;
    } cases[] = {
        {0, "Arial 10 []"},
        {fsBold | fsItalic, "Arial 10 [Bold, Italic]"},
        {fsStrikeOut | fsUnderline | fsBold, "Arial 10 [Bold, Underline, Strikeout]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FontToDescription(QStringLiteral("Arial"), 10, c.Styles), QString::fromLatin1(c.Text));
    EXPECT_EQ(FontStylesToInt(fsBold | fsStrikeOut), 9);
    // Bits above the lowest four are dropped: 0xF3 keeps only 3, which is bold and italic, and 16
    // keeps nothing.
    EXPECT_EQ(IntToFontStyles(0xF3), fsBold | fsItalic);
    EXPECT_EQ(IntToFontStyles(16), 0);
}

TEST(DrawRoutines, ImageIsStretchedIntoTheWholeRectangle) {
    QImage src(4, 4, QImage::Format_ARGB32);
    src.fill(Qt::red);
    QImage dest(20, 20, QImage::Format_ARGB32);
    dest.fill(Qt::white);
    QPainter p(&dest);
    // The rectangle covers the pixels 5 to 14 in both directions, so 14 is the last red one and 15
    // is untouched.
    EXPECT_TRUE(GPDrawImageToRect(p, src, QRect(5, 5, 10, 10)));
    // An empty image is refused and draws nothing. Its rectangle covers 0 to 4, so the check of
    // pixel (4, 4) below would notice a stray fill.
    EXPECT_FALSE(GPDrawImageToRect(p, QImage(), QRect(0, 0, 5, 5)));
    p.end();
    EXPECT_EQ(dest.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(dest.pixelColor(14, 14), QColor(Qt::red));
    EXPECT_EQ(dest.pixelColor(15, 15), QColor(Qt::white));
    EXPECT_EQ(dest.pixelColor(4, 4), QColor(Qt::white));
}

namespace {
// Counts the menu-closed events that reach the window and still hands each event to QWidget, so
// the window behaves normally.
class TMenuClosedCatcher : public QWidget {
public:
    int Received = 0;
    bool event(QEvent* Event) override {
        if (Event->type() == MenuClosedEventType)
            ++Received;
        return QWidget::event(Event);
    }
};

// One monitor whose work area is smaller than its full area and does not start at the origin, so
// that mixing up the two rectangles shows in the result.
class TFixedMonitors : public TMonitorProvider {
public:
    TMonitorList Monitors() const override { return {{QRect(0, 0, 1000, 800), QRect(10, 20, 900, 700)}}; }
};
} // namespace

TEST(WindowRoutines, MenuLoopIsActiveWhileAMenuShowsAndTheActiveWindowHearsOfItsClose) {
    InstallMenuLoopWatcher();
    // Installing twice must not double the notification; the count of 1 at the end would be 2 if a
    // second watcher were added.
    InstallMenuLoopWatcher();
    TMenuClosedCatcher window;
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QMenu menu(&window);
    menu.addAction(QStringLiteral("One"));
    bool activeWhileShown = false;
    // menu.exec() returns only after the menu has closed, so the flag has to be read and the menu
    // closed from a timer that fires inside its loop.
    QTimer::singleShot(0, &menu, [&] {
        activeWhileShown = MenuLoopActive.load();
        menu.close();
    });
    EXPECT_FALSE(MenuLoopActive.load());
    menu.exec(QPoint(10, 10));
    EXPECT_TRUE(activeWhileShown);
    EXPECT_FALSE(MenuLoopActive.load());
    // Delivers events still in the queue before the count is read, so the notice may also arrive
    // after exec() has returned.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.Received, 1);
}

namespace {
// The hook is a free function without captures, so its reports are gathered here; the test clears
// the list before each case.
QStringList ModalLockHits;
void RecordModalLockHit(const QString& Text) { ModalLockHits << Text; }
} // namespace

// A modal window of the toolkit (here an input dialog) or a menu shown
// while the main thread holds a program lock is reported, named by its
// title; without a lock, or as a window that is not modal, it is not.
TEST(WindowRoutines, AModalToolkitDialogOrMenuShownUnderAProgramLockIsReported) {
    InstallModalLockWatcher();
    SetProgramLockAtModalHook(&RecordModalLockHit);
    enum class TShown { ModalDialog, Dialog, Menu };
    struct TCase {
        const char* What;
        bool Locked;
        TShown Shown;
        const char* Named; // nullptr: not reported
    } cases[] = {
        {"modal dialog under a lock", true, TShown::ModalDialog, "dialog [Name of the slot]"},
        {"modal dialog without a lock", false, TShown::ModalDialog, nullptr},
        {"dialog that is not modal under a lock", true, TShown::Dialog, nullptr},
        {"menu under a lock", true, TShown::Menu, "menu [Drop]"},
        {"menu without a lock", false, TShown::Menu, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        ModalLockHits.clear();
        // Only the note that a lock is held is made, no real lock is taken. It is withdrawn after
        // the window closes, so the next case starts without one.
        if (c.Locked)
            NoteProgramLockHeld("test lock", true);
        QInputDialog dialog;
        dialog.setWindowTitle(QStringLiteral("Name of the slot"));
        QMenu menu(QStringLiteral("Drop"));
        menu.addAction(QStringLiteral("Take it"));
        switch (c.Shown) {
        case TShown::ModalDialog:
            QTimer::singleShot(0, &dialog, &QDialog::reject);
            dialog.exec();
            break;
        case TShown::Dialog:
            dialog.show();
            // Lets the show events run before the dialog is hidden; otherwise the missing report
            // would prove nothing.
            QApplication::processEvents();
            dialog.hide();
            break;
        case TShown::Menu:
            QTimer::singleShot(0, &menu, &QMenu::close);
            menu.exec(QPoint(10, 10));
            break;
        }
        if (c.Locked)
            NoteProgramLockHeld("test lock", false);
        // Exactly one report is expected, not one for each event of the window. The assertion also
        // protects the access to element 0 below.
        ASSERT_EQ(ModalLockHits.size(), c.Named ? 1 : 0) << ModalLockHits.join(QLatin1Char('\n')).toStdString();
        if (c.Named) {
            EXPECT_TRUE(ModalLockHits[0].contains(QLatin1String(c.Named))) << ModalLockHits[0].toStdString();
            EXPECT_TRUE(ModalLockHits[0].contains(QStringLiteral("test lock"))) << ModalLockHits[0].toStdString();
        }
    }
    SetProgramLockAtModalHook(nullptr);
}

TEST(WindowRoutines, FormLargerThanTheWorkAreaShrinksToItsTopLeft) {
    SetMonitorProvider(std::make_shared<TFixedMonitors>());
    QWidget form;
    // Both sides exceed the work area (1200 > 900, 1000 > 700), so the form ends up with exactly
    // the work area's position and size.
    form.setGeometry(500, 500, 1200, 1000);
    FitFormToMonitorWorkArea(&form, false);
    EXPECT_EQ(form.geometry(), QRect(10, 20, 900, 700));
    SetMonitorProvider(nullptr);
}

TEST(WindowRoutines, WheelControlsListExtentAndComboPreparation) {
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* list = new QListWidget;
    list->addItems({QStringLiteral("a"), QStringLiteral("a much longer entry of the list")});
    auto* group = new QGroupBox;
    auto* inner = new QVBoxLayout(group);
    auto* combo = new QComboBox;
    combo->setEditable(true);
    combo->addItems({QStringLiteral("x"), QStringLiteral("y")});
    inner->addWidget(combo);
    auto* plain = new QWidget;
    plain->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(list);
    layout->addWidget(group);
    layout->addWidget(plain);
    form.show();
    // Keyboard focus takes effect only in the active window, and the wheel checks below depend on
    // it.
    QApplication::setActiveWindow(&form);

    const int extent = ListBox_UpdateHorizontalExtent(list);
    // The widest entry decides the extent, with 10 pixels added to its text width.
    EXPECT_EQ(extent, QFontMetrics(list->font()).horizontalAdvance(list->item(1)->text()) + 10);

    list->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(ActiveControlTakesMouseWheel());
    plain->setFocus();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ActiveControlTakesMouseWheel());

    ASSERT_NE(combo->completer(), nullptr);
    // Qt gives an editable combo box a completer by default, and the hook removes it. The result
    // counts the boxes newly prepared, including one nested in a group box, so a second call finds
    // 0.
    EXPECT_EQ(HookComboBoxesForStyles(&form), 1);
    EXPECT_EQ(combo->completer(), nullptr);
    EXPECT_EQ(HookComboBoxesForStyles(&form), 0);
    combo->showPopup();
    EXPECT_TRUE(ComboBoxDropDownOpen.load());
    combo->hidePopup();
    EXPECT_FALSE(ComboBoxDropDownOpen.load());
}
