// Speed, repeat and drop-down buttons, the drag handle, splitter, sizer and
// panel driven by synthetic events.

#include "SyntheticInput.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_Texts.h"
#include "ui/ZRLSysColorHooks.h"
#include "ui/forms/controls/ZRL_Components.h"

#include <QPixmap>
#include <QScrollArea>
#include <QToolButton>
#include <climits>
#include <gtest/gtest.h>
#include <memory>

using namespace marlith;
using namespace marlith::test;

namespace {

// The primary button as the asynchronous key state reports it.
bool ComponentsTestLeftHeld = false;
int16_t ComponentsTestKeyState(int Key) {
    return Key == LeftMouseButtonKey() && ComponentsTestLeftHeld ? int16_t(-32768) : int16_t(0);
}

struct TKeyStateHook {
    TKeyStateHook() {
        SetAsyncKeyStateHook(&ComponentsTestKeyState);
        ApplicationActive.store(true);
    }
    ~TKeyStateHook() {
        SetAsyncKeyStateHook(nullptr);
        ComponentsTestLeftHeld = false;
    }
};

QPixmap Solid(const QColor& Color) {
    QPixmap p(8, 8);
    p.fill(Color);
    return p;
}

} // namespace

TEST(ZRLSpeedButton, HoverBorderGoesAwayAtTheSweep) {
    QWidget window;
    auto* a = new TZRLSpeedButton(&window);
    auto* b = new TZRLSpeedButton(&window);
    auto* c = new TZRLSpeedButton(&window);
    a->SetAutoUnBorder(true);
    c->SetAutoUnBorder(true);
    Enter(a);
    EXPECT_TRUE(a->MouseInside());
    EXPECT_TRUE(TZRLSpeedButton::IsBorderedButton(a));
    // Entering another button while the leave of the first was lost.
    Enter(b);
    EXPECT_FALSE(a->MouseInside());
    EXPECT_FALSE(TZRLSpeedButton::IsBorderedButton(a));
    Enter(c);
    EXPECT_FALSE(b->MouseInside());
    // c's leave is lost too; while the pointer is still over it, it stays.
    TZRLSpeedButton::UnBorderBorderedButtonsWithNoMouseIn(c);
    EXPECT_TRUE(c->MouseInside());
    EXPECT_TRUE(TZRLSpeedButton::IsBorderedButton(c));
    TZRLSpeedButton::UnBorderBorderedButtonsWithNoMouseIn(nullptr);
    EXPECT_FALSE(c->MouseInside());
    EXPECT_EQ(TZRLSpeedButton::BorderedButtonCount(), 0);
    // Without AutoUnBorder the sweep only drops the button from the list.
    Leave(c);
    Enter(b);
    Enter(a);
    Enter(b);
    EXPECT_TRUE(b->MouseInside());
    TZRLSpeedButton::UnBorderBorderedButtonsWithNoMouseIn(nullptr);
    EXPECT_TRUE(b->MouseInside());
    EXPECT_EQ(TZRLSpeedButton::BorderedButtonCount(), 0);
    Leave(b);
    EXPECT_FALSE(b->MouseInside());
    // A destroyed button leaves the list.
    Enter(a);
    delete a;
    EXPECT_EQ(TZRLSpeedButton::BorderedButtonCount(), 0);
}

TEST(ZRLSpeedButton, ImagesRightClickAndFixedFont) {
    QWidget window;
    TImageList images;
    images.Add(Solid(Qt::red));
    images.Add(Solid(Qt::green));
    images.Add(Solid(Qt::blue));
    auto* button = new TZRLSpeedButton(&window);
    button->resize(30, 30);
    button->SetGroupIndex(1);
    button->SetAllowAllUp(true);
    button->SetImageIndex(5); // limited once a list is set
    EXPECT_EQ(button->ImageIndex(), 5);
    button->SetImageList(&images);
    button->SetImageIndex(5);
    EXPECT_EQ(button->ImageIndex(), 2);
    button->SetImageIndex(0);
    EXPECT_EQ(button->CurrentImageIndex(), 0);
    // The down image may equal the up image; pressing then shows it.
    button->SetImageIndexDown(0);
    EXPECT_EQ(button->ImageIndexDown(), 0);
    button->SetImageIndexDown(1);
    EXPECT_EQ(button->CurrentImageIndex(), 0);
    Press(button, QPoint(5, 5));
    Release(button, QPoint(5, 5));
    EXPECT_TRUE(button->GetDown());
    EXPECT_EQ(button->CurrentImageIndex(), 1);
    EXPECT_EQ(button->Glyph().toImage().pixelColor(2, 2), QColor(Qt::green));
    Press(button, QPoint(5, 5));
    Release(button, QPoint(5, 5));
    EXPECT_FALSE(button->GetDown());
    EXPECT_EQ(button->CurrentImageIndex(), 0);

    // The right button goes to OnRightClick, not to the click.
    int clicks = 0, rightClicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    button->OnRightClick = [&rightClicks](QObject*) { ++rightClicks; };
    Press(button, QPoint(5, 5), Qt::RightButton);
    Release(button, QPoint(5, 5), Qt::RightButton);
    EXPECT_EQ(rightClicks, 1);
    EXPECT_EQ(clicks, 0);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
    menu.ignore();
    QApplication::sendEvent(button, &menu);
    EXPECT_TRUE(menu.isAccepted()); // no popup menu
    // With a modifier it is an ordinary press.
    Press(button, QPoint(5, 5), Qt::RightButton, Qt::NoButton, Qt::ShiftModifier);
    EXPECT_EQ(rightClicks, 1);

    // The font height stays fixed in pixels.
    auto* fixed = new TZRLSpeedButtonNoSubClassing(&window);
    EXPECT_TRUE(fixed->FontHeightFixed());
    fixed->setText(QStringLiteral("W"));
    fixed->grab();
    const int pixels = fixed->FixedFontHeight();
    EXPECT_GT(pixels, 0);
    EXPECT_EQ(fixed->font().pixelSize(), pixels);
    fixed->SetFontHeightFixed(false);
    EXPECT_EQ(fixed->FixedFontHeight(), -1);
}

TEST(RepeatButton, RepeatsWhileHeldAndSharesOneTimer) {
    TKeyStateHook hook;
    QWidget window;
    auto* a = new TRepeatButton(&window);
    auto* b = new TRepeatButton(&window);
    a->resize(20, 20);
    b->resize(20, 20);
    int clicksA = 0, clicksB = 0;
    QObject::connect(a, &QAbstractButton::clicked, [&clicksA] { ++clicksA; });
    QObject::connect(b, &QAbstractButton::clicked, [&clicksB] { ++clicksB; });

    ComponentsTestLeftHeld = true;
    Press(a, QPoint(5, 5));
    ASSERT_TRUE(TRepeatButton::RepeatTimerExists());
    EXPECT_EQ(TRepeatButton::RepeatTimerButton(), a);
    TRepeatButton::RepeatTimerTick();
    TRepeatButton::RepeatTimerTick();
    TRepeatButton::RepeatTimerTick();
    EXPECT_EQ(clicksA, 3); // about 200 ms held
    Release(a, QPoint(5, 5));
    EXPECT_EQ(clicksA, 4); // and the release click
    EXPECT_FALSE(TRepeatButton::RepeatTimerExists());

    // A second button takes the shared timer over.
    Press(a, QPoint(5, 5));
    Press(b, QPoint(5, 5));
    EXPECT_EQ(TRepeatButton::RepeatTimerButton(), b);
    TRepeatButton::RepeatTimerTick();
    EXPECT_EQ(clicksB, 1);
    // A lost release: the next tick finds the button up and frees the timer.
    ComponentsTestLeftHeld = false;
    TRepeatButton::RepeatTimerTick();
    EXPECT_EQ(clicksB, 2);
    EXPECT_FALSE(TRepeatButton::RepeatTimerExists());
    TRepeatButton::RepeatTimerTick();
    EXPECT_EQ(clicksB, 2);
    Release(b, QPoint(5, 5));
    EXPECT_EQ(clicksB, 3);
}

namespace {

// A form with a drop-down button and its panel of three buttons.
struct TDropDownForm {
    TDropDownForm() {
        Form.resize(300, 200);
        Button = new TDropDownButton(&Form);
        Button->setGeometry(100, 10, 30, 24);
        Button->setToolTip(QStringLiteral("Zoom"));
        Panel = new QWidget(&Form);
        Panel->resize(90, 24);
        Panel->hide();
        for (int i = 0; i < 2; ++i) {
            auto* b = new TSpeedButton(Panel);
            b->setGeometry(i * 30, 0, 30, 24);
            b->SetGroupIndex(5);
            b->setToolTip(QStringLiteral("Speed %1").arg(i));
            QObject::connect(b, &QAbstractButton::clicked, [this, i] { ++SpeedClicks[i]; });
            Speed[i] = b;
        }
        Tool = new QToolButton(Panel);
        Tool->setGeometry(60, 0, 30, 24);
        Tool->setToolTip(QStringLiteral("Tool"));
        QObject::connect(Tool, &QToolButton::clicked, [this] { ++ToolClicks; });
        QObject::connect(Button, &QAbstractButton::clicked, [this] { ++ButtonClicks; });
        Button->SetDropDownPanel(Panel);
        ShowActive(&Form);
    }
    // A point of the form in the button's coordinates.
    QPoint At(QWidget* W, QPoint P = QPoint(10, 10)) const {
        return Button->mapFromGlobal(W->mapToGlobal(P));
    }

    QWidget Form;
    TDropDownButton* Button;
    QWidget* Panel;
    TSpeedButton* Speed[2];
    QToolButton* Tool;
    int SpeedClicks[2] = {0, 0};
    int ToolClicks = 0;
    int ButtonClicks = 0;
};

} // namespace

TEST(DropDownButton, DropsThePanelAndClicksTheButtonReleasedOver) {
    TDropDownForm f;
    Press(f.Button, QPoint(15, 12));
    ASSERT_TRUE(f.Button->DroppedDown());
    QScrollArea* scroller = f.Button->DropDownPageScroller();
    EXPECT_EQ(scroller->parentWidget(), &f.Form);
    EXPECT_EQ(scroller->geometry(), QRect(115 - 45, 34, 91, 24)); // centred below the button
    // Moving over a panel button holds it down alone, with its hint.
    Move(f.Button, f.At(f.Speed[0]));
    EXPECT_TRUE(f.Speed[0]->GetDown());
    EXPECT_EQ(f.Speed[0]->GroupIndex(), INT_MAX);
    EXPECT_EQ(f.Button->toolTip(), QStringLiteral("Speed 0"));
    Move(f.Button, f.At(f.Speed[0], QPoint(12, 12))); // within the same button
    Move(f.Button, f.At(f.Speed[1]));
    EXPECT_FALSE(f.Speed[0]->GetDown());
    EXPECT_EQ(f.Speed[0]->GroupIndex(), 5); // its own group back
    EXPECT_TRUE(f.Speed[1]->GetDown());
    Release(f.Button, f.At(f.Speed[1]));
    EXPECT_FALSE(f.Button->DroppedDown());
    EXPECT_EQ(f.SpeedClicks[1], 1);
    EXPECT_FALSE(f.Speed[1]->GetDown());
    EXPECT_EQ(f.Speed[1]->GroupIndex(), 5);
    EXPECT_EQ(f.Button->toolTip(), QStringLiteral("Zoom"));
    EXPECT_EQ(f.ButtonClicks, 0); // released outside the button

    // Over a tool button.
    Press(f.Button, QPoint(15, 12));
    Move(f.Button, f.At(f.Tool));
    EXPECT_TRUE(f.Tool->isDown());
    Release(f.Button, f.At(f.Tool));
    EXPECT_EQ(f.ToolClicks, 1);
    EXPECT_FALSE(f.Tool->isDown());

    // Released over the button itself: a plain click, the panel closes.
    Press(f.Button, QPoint(15, 12));
    Release(f.Button, QPoint(15, 12));
    EXPECT_EQ(f.ButtonClicks, 1);
    EXPECT_FALSE(f.Button->DroppedDown());
}

TEST(DropDownButton, GroupedButtonStaysOpenAndPlainWithoutPanel) {
    TDropDownForm f;
    f.Button->SetGroupIndex(3);
    f.Button->SetAllowAllUp(true);
    Press(f.Button, QPoint(15, 12));
    Release(f.Button, QPoint(15, 12));
    EXPECT_TRUE(f.Button->GetDown());
    EXPECT_TRUE(f.Button->DroppedDown());
    // Releasing elsewhere closes it.
    Press(f.Button, QPoint(15, 12));
    Release(f.Button, f.At(f.Speed[0]));
    EXPECT_FALSE(f.Button->GetDown());
    EXPECT_FALSE(f.Button->DroppedDown());
    EXPECT_EQ(f.SpeedClicks[0], 1);
    // Disabling raises it.
    f.Button->SetDown(true);
    f.Button->setEnabled(false);
    EXPECT_FALSE(f.Button->GetDown());

    // Without a panel it is a plain speed button.
    TDropDownButton plain(&f.Form);
    plain.resize(20, 20);
    int clicks = 0;
    QObject::connect(&plain, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    Press(&plain, QPoint(5, 5));
    Release(&plain, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(plain.DropDownPageScroller(), nullptr);
}

TEST(SmallControls, DragHandleSplitterSizerAndPanel) {
    QWidget window;
    // The drag handle clicks at the press and never shows pressed.
    auto* handle = new TPanelDisableGray(&window);
    handle->resize(20, 20);
    int clicks = 0;
    QObject::connect(handle, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    Press(handle, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(handle->isDown());
    Release(handle, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);

    // The splitter tells the start of a drag.
    TNotifySplitter splitter(Qt::Horizontal);
    splitter.addWidget(new QWidget);
    splitter.addWidget(new QWidget);
    splitter.resize(200, 50);
    int starts = 0;
    splitter.OnStartSplitting = [&starts](QObject*) { ++starts; };
    Press(splitter.handle(1), QPoint(1, 5));
    EXPECT_EQ(starts, 1);
    Release(splitter.handle(1), QPoint(1, 5));

    // The sizer changes its parent's height, at least to 2 pixels.
    QWidget track(&window);
    track.resize(150, 60);
    auto* sizer = new THeightSizer(&track);
    EXPECT_EQ(sizer->geometry(), QRect(0, 58, 150, 2));
    int sized = 0;
    sizer->OnSized = [&sized](QObject*) { ++sized; };
    Press(sizer, QPoint(5, 1)); // no base control: not a drag
    EXPECT_FALSE(sizer->Active());
    sizer->SetBaseControl(&track);
    const struct {
        int Dy;
        int Height;
    } drags[] = {{15, 75}, {-10, 65}, {-200, 2}};
    for (const auto& d : drags) {
        Press(sizer, QPoint(5, 1));
        EXPECT_TRUE(sizer->Active());
        Move(sizer, QPoint(5, 1 + d.Dy));
        Release(sizer, QPoint(5, 1 + d.Dy));
        EXPECT_EQ(track.height(), d.Height) << d.Dy;
        EXPECT_EQ(sizer->y(), d.Height - 2);
    }
    EXPECT_EQ(sized, 3);

    // The panel lights up while the pointer is over it and restores itself.
    TZRLPanel panel;
    panel.SetTransparent(true);
    panel.SetColor(0x112233);
    Enter(&panel);
    EXPECT_EQ(panel.Color(), 0x112233u); // without the option nothing happens
    panel.SetHotSpotOnMouseEnter(true);
    Enter(&panel);
    EXPECT_FALSE(panel.Transparent());
    EXPECT_EQ(panel.Color(), SystemColor(COLOR_BTNHIGHLIGHT));
    Leave(&panel);
    EXPECT_TRUE(panel.Transparent());
    EXPECT_EQ(panel.Color(), 0x112233u);
}
