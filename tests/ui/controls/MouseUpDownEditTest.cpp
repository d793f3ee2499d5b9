// The numeric entry field driven by synthetic mouse, wheel and key events.

#include "SyntheticInput.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace marlith;
using namespace marlith::test;

// (Outside an anonymous namespace: the tests derive from it in a unity build.)
class MouseUpDownEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        Window = std::make_unique<QWidget>();
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPointSize(8);
        Window->setFont(f);
        Window->resize(220, 40);
        Edit = new TMouseUpDownEdit(Window.get());
        Edit->setGeometry(10, 5, 200, 24);
        Edit->OnChange = [this](QObject*) { ++Changes; };
        Edit->OnExit = [this](QObject*) { ++Exits; };
        ShowActive(Window.get());
        Edit->setFocus();
        QApplication::processEvents();
    }

    void Load(const char* Text, int Caret) {
        Edit->setText(QString::fromLatin1(Text));
        Edit->setCursorPosition(Caret);
        Changes = 0;
        Exits = 0;
        Edit->ContentsChanged = false;
        Edit->setModified(false);
    }

    // The x at which a click puts the caret at Caret.
    int XOfCaret(int Caret) const {
        for (int x = 0; x < Edit->width(); ++x)
            if (Edit->cursorPositionAt(QPoint(x, Edit->height() / 2)) == Caret)
                return x;
        return -1;
    }

    std::unique_ptr<QWidget> Window;
    TMouseUpDownEdit* Edit = nullptr;
    int Changes = 0;
    int Exits = 0;
};

TEST_F(MouseUpDownEditTest, DragStepsTheDigitLeftOfTheClick) {
    ASSERT_EQ(Edit->StepsPixel(), 7); // 8-point font
    const struct {
        const char* Text;
        int Caret;
        std::vector<int> Moves; // vertical offsets from the press point, one message each
        const char* Expected;
        int Reports; // changes reported to the owner
    } cases[] = {
        {"0.05", 4, {-7, 7}, "0.05", 0},    // inside the dead zone
        {"0.05", 4, {-8}, "0.06", 1},       // up
        {"0.05", 4, {8, 8, 8}, "0.02", 3},  // one step per message beyond it
        {"0.05", 4, {8, 3, 9}, "0.03", 2},  // back inside: no step
        {"0.99", 4, {-8}, "1.00", 1},       // carry across "."
        {"1.00", 4, {8}, "0.99", 1},        // borrow
        {"0:01:00", 7, {8}, "0:00:59", 1},  // borrow right of ":" gives 5
        {"9", 1, {-8}, "10", 1},            // carry out of the leftmost digit
        {"0.5", 1, {8}, "-0.0", 1},         // across zero: sign and zeros
        {"-0.0", 2, {8}, "-1.0", 1},        // and on
        {"0.00", 4, {8}, "-0.00", 0},       // two ways of writing zero: no report
        {"-12.5", 3, {-8, -8}, "-10.5", 2}, // up lowers a negative magnitude
    };
    for (const auto& c : cases) {
        Load(c.Text, c.Caret);
        const int x = XOfCaret(c.Caret);
        ASSERT_GE(x, 0) << c.Text;
        const int y = Edit->height() / 2;
        Press(Edit, QPoint(x, y));
        EXPECT_EQ(Edit->cursorPosition(), c.Caret) << c.Text;
        EXPECT_EQ(Edit->cursor().shape(), Qt::BlankCursor) << c.Text;
        for (int dy : c.Moves)
            Move(Edit, QPoint(x, y + dy));
        EXPECT_EQ(Edit->text(), QString::fromLatin1(c.Expected)) << c.Text;
        EXPECT_EQ(Changes, c.Reports) << c.Text;
        EXPECT_EQ(Edit->ContentsChanged, c.Reports > 0) << c.Text;
        Release(Edit, QPoint(x, y));
        EXPECT_NE(Edit->cursor().shape(), Qt::BlankCursor) << c.Text;
        // The owner commits at the end of a drag that stepped.
        const bool stepped = QString::fromLatin1(c.Expected) != QString::fromLatin1(c.Text);
        EXPECT_EQ(Exits, stepped ? 1 : 0) << c.Text;
    }
}

TEST_F(MouseUpDownEditTest, SelectingSidewaysStopsTheDrag) {
    Load("123.456", 7);
    const int x = XOfCaret(7);
    const int y = Edit->height() / 2;
    Press(Edit, QPoint(x, y));
    Move(Edit, QPoint(XOfCaret(2), y + 1)); // the edit selects
    ASSERT_TRUE(Edit->hasSelectedText());
    Move(Edit, QPoint(XOfCaret(1), y + 2)); // the drag notices the selection
    Move(Edit, QPoint(XOfCaret(1), y + 30));
    Move(Edit, QPoint(XOfCaret(1), y - 30));
    EXPECT_EQ(Edit->text(), QStringLiteral("123.456"));
    Release(Edit, QPoint(XOfCaret(1), y - 30));
    EXPECT_EQ(Exits, 0);
    // The next drag steps again.
    Load("5", 1);
    Press(Edit, QPoint(XOfCaret(1), y));
    Move(Edit, QPoint(XOfCaret(1), y - 8));
    EXPECT_EQ(Edit->text(), QStringLiteral("6"));
    Release(Edit, QPoint(XOfCaret(1), y - 8));
}

TEST_F(MouseUpDownEditTest, WheelStepsOnlyWhileFocused) {
    ASSERT_TRUE(Edit->hasFocus());
    const struct {
        const char* Text;
        int Caret;
        QPoint Delta;
        const char* Expected;
        int Reports;
    } cases[] = {
        {"0.05", 4, {0, 120}, "0.06", 1},    {"0.05", 4, {0, -120}, "0.04", 1},
        {"0.05", 4, {0, -960}, "0.04", 1}, // one step whatever the delta
        {"0.00", 4, {0, -120}, "-0.00", 0},  {"00:59", 5, {0, 120}, "00:60", 1}, // up does not carry at ":"
        {"01:00", 5, {0, -120}, "00:59", 1},
    };
    for (const auto& c : cases) {
        Load(c.Text, c.Caret);
        Wheel(Edit, c.Delta);
        EXPECT_EQ(Edit->text(), QString::fromLatin1(c.Expected)) << c.Text;
        EXPECT_EQ(Changes, c.Reports) << c.Text;
        EXPECT_EQ(Edit->cursorPosition(), c.Caret + int(qstrlen(c.Expected)) - int(qstrlen(c.Text)))
            << c.Text;
    }
    // A tilt moves the caret (the next digit to step).
    Load("123", 1);
    Wheel(Edit, QPoint(-120, 0));
    QApplication::processEvents();
    EXPECT_EQ(Edit->cursorPosition(), 2);
    Wheel(Edit, QPoint(120, 0));
    QApplication::processEvents();
    EXPECT_EQ(Edit->cursorPosition(), 1);
    // Unfocused: the wheel is not the field's.
    Edit->clearFocus();
    Load("0.05", 4);
    Wheel(Edit, QPoint(0, 120));
    EXPECT_EQ(Edit->text(), QStringLiteral("0.05"));
}

TEST_F(MouseUpDownEditTest, KeysStepSignAndFilter) {
    const struct {
        const char* Text;
        int Caret;
        int Key;
        const char* Typed;
        const char* Expected;
        int ExpectedCaret;
        int ExitCalls;
    } cases[] = {
        {"12.5", 4, Qt::Key_Up, "", "12.6", 4, 0},
        {"12.5", 2, Qt::Key_Down, "", "11.5", 2, 0},
        {"12.5", 4, Qt::Key_Minus, "-", "-12.5", 5, 0},
        {"-12.5", 5, Qt::Key_Plus, "+", "12.5", 4, 0},
        {"", 0, Qt::Key_Minus, "-", "", 0, 0},
        {"", 0, Qt::Key_Plus, "+", "", 0, 0},
        {"12.5", 4, Qt::Key_Comma, ",", "12.5", 4, 0},
        {"12.5", 4, Qt::Key_G, "g", "12.5", 4, 0},
        {"12.5", 4, Qt::Key_C, "\x03", "12.5", 4, 0}, // the copy shortcut's character
        {"12.5", 4, Qt::Key_F, "f", "12.5f", 5, 0},   // hexadecimal digits pass
        {"12.5", 4, Qt::Key_7, "7", "12.57", 5, 0},
        {"12.5", 4, Qt::Key_Return, "\r", "12.5", 4, 1}, // Enter commits, never inserted
        {"12.5", 4, Qt::Key_Backspace, "\b", "12.", 3, 0},
    };
    for (const auto& c : cases) {
        Load(c.Text, c.Caret);
        Key(Edit, c.Key, QString::fromLatin1(c.Typed));
        EXPECT_EQ(Edit->text(), QString::fromLatin1(c.Expected)) << c.Text << " key " << c.Key;
        EXPECT_EQ(Edit->cursorPosition(), c.ExpectedCaret) << c.Text << " key " << c.Key;
        EXPECT_EQ(Exits, c.ExitCalls) << c.Text << " key " << c.Key;
    }
    // Without OnExit, Enter is simply dropped.
    Edit->OnExit = nullptr;
    Load("1", 1);
    Key(Edit, Qt::Key_Enter, QStringLiteral("\r"));
    EXPECT_EQ(Edit->text(), QStringLiteral("1"));
}

TEST_F(MouseUpDownEditTest, SetTextKeepsTheCaretFromTheEnd) {
    Load("12.5", 2);
    Edit->SetText(QStringLiteral("112.5"));
    EXPECT_EQ(Edit->cursorPosition(), 3);
    EXPECT_EQ(Changes, 1);
    // The same text in other letter case is no change at all.
    Load("ab.c", 1);
    Edit->SetText(QStringLiteral("AB.C"));
    EXPECT_EQ(Edit->text(), QStringLiteral("ab.c"));
    EXPECT_EQ(Edit->cursorPosition(), 1);
    EXPECT_EQ(Changes, 0);
    // A focused field can refuse writes.
    Edit->DontUpdateTextIfFocused = true;
    Edit->SetText(QStringLiteral("99"));
    EXPECT_EQ(Edit->text(), QStringLiteral("ab.c"));
    Edit->DontUpdateTextIfFocused = false;
}

TEST_F(MouseUpDownEditTest, OwnersStepAndEnteringClearsTheChangeMark) {
    std::vector<bool> directions;
    Edit->OnMouseUpDown = [&directions](TMouseUpDownEdit* Sender, bool Up) {
        directions.push_back(Up);
        Sender->setText(QStringLiteral("7"));
    };
    Load("1", 1);
    Key(Edit, Qt::Key_Up);
    EXPECT_TRUE(Edit->isModified());
    Wheel(Edit, QPoint(0, -120));
    EXPECT_EQ(directions, (std::vector<bool>{true, false}));
    EXPECT_EQ(Edit->text(), QStringLiteral("7"));
    EXPECT_TRUE(Edit->ContentsChanged);
    EXPECT_EQ(Changes, 2); // the owner's write and the step's report; the unchanged step reports nothing
    Edit->OnMouseUpDown = nullptr;
    // Entering the field clears the mark.
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(Edit, &in);
    EXPECT_FALSE(Edit->ContentsChanged);

    Edit->SetStepsPixel(0);
    EXPECT_EQ(Edit->StepsPixel(), 1);
    Edit->SetStepsPixel(250);
    EXPECT_EQ(Edit->StepsPixel(), 100);
    EXPECT_EQ(Edit->StepsPixel_Auto(), 7);
}
