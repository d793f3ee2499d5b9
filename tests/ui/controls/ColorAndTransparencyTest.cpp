// The colour dialog and colour box, the transparency slider and the
// transparent containers.

#include "SyntheticInput.h"
#include "ui/ApplicationStyles.h"
#include "ui/forms/controls/ControlPaint.h"
#include "ui/forms/WindowFramework_Install.h"
#include "ui/ZRLSysColorHooks.h"
#include "ui/DialogTransparency.h"
#include "ui/OfficeColorValues.h"
#include "ui/forms/controls/Frame_KTR_ColorBox.h"
#include "ui/forms/controls/Frame_TransparencyControl.h"
#include "ui/forms/controls/OfficeColorPickers.h"
#include "ui/forms/controls/ZRL_Components.h"
#include "ui/forms/controls/ZRL_TransparentPanel.h"
#include "ui/forms/controls/mbOfficeColorDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace marlith;
using namespace marlith::test;

namespace {

// Runs Action on the colour dialog once it shows.
void OnColorWindow(TmbOfficeColorDialog& Dialog, std::function<void(TOfficeMoreColorsWin*)> Action) {
    // Call this before Execute, which blocks: the timer fires inside the dialog's own event loop,
    // when the window exists. Action is captured by value because this function has returned by
    // then; the dialog is captured by reference and must outlive the timer.
    QTimer::singleShot(0, [&Dialog, Action] {
        TOfficeMoreColorsWin* win = Dialog.Window();
        ASSERT_NE(win, nullptr);
        Action(win);
    });
}

// A user's edit: the spin box takes a value as typed.
void Type(QSpinBox* Edit, int Value) {
    // Qt signals only a real change, so a value equal to the current one would cause no live
    // update.
    Edit->setValue(Value);
}

} // namespace

TEST(OfficeColorDialog, LivePreviewOkAndCancel) {
    TmbOfficeColorDialog dialog;
    EXPECT_EQ(dialog.CurrentColor(), TPickerColor(clNone));
    dialog.SetSelectedColor(RGBColor(10, 20, 30));
    std::vector<TPickerColor> live;
    // Serves only as an identity: the handler must get back the very sender that was passed to
    // Execute.
    QObject sender;
    auto onChange = [&](QObject* Sender) {
        EXPECT_EQ(Sender, &sender);
        live.push_back(dialog.CurrentColor());
    };
    OnColorWindow(dialog, [](TOfficeMoreColorsWin* win) {
        EXPECT_EQ(win->windowTitle(), QStringLiteral("Select color..."));
        EXPECT_EQ(win->OldSwatch->Color(), RGBColor(10, 20, 30));
        EXPECT_EQ(win->ERed->value(), 10);
        // The tooltip gives the hex digits in the order red, green, blue: 10, 20, 30 become 0A,
        // 14, 1E.
        EXPECT_EQ(win->OldSwatch->toolTip(), QStringLiteral("RGB(10, 20, 30)\rHex: 0A141E"));
        EXPECT_FALSE(win->ShowHints()); // the component's hints are off by default
        Type(win->ERed, 200);
        Type(win->EBlue, 0);
        win->Cancelbtn->click();
    });
    EXPECT_FALSE(dialog.Execute(onChange, &sender));
    // Two live changes, then the old colour once more.
    const std::vector<TPickerColor> expected{RGBColor(200, 20, 30), RGBColor(200, 20, 0),
                                             RGBColor(10, 20, 30)};
    EXPECT_EQ(live, expected);
    // A cancel leaves no selected colour, even though one was set before the dialog opened. The
    // starting colour reaches the caller only through the last live change.
    EXPECT_EQ(dialog.SelectedColor(), TPickerColor(clNone));
    EXPECT_EQ(dialog.Window(), nullptr);

    // HSL: a luminance of 240 is white; OK takes it; the page is remembered.
    dialog.SetSelectedColor(RGBColor(0, 0, 255));
    live.clear();
    OnColorWindow(dialog, [](TOfficeMoreColorsWin* win) {
        // The same three edits now hold hue, saturation and luminance. Pure blue lies at 240 of
        // 360 degrees, which is 160 on a scale of 240, and its luminance is half the scale, 120.
        win->ColorModel->setCurrentIndex(1);
        EXPECT_EQ(win->LRed->text(), QStringLiteral("H&ue:"));
        EXPECT_EQ(win->ERed->maximum(), 238);
        EXPECT_EQ(win->ERed->value(), 160);
        EXPECT_EQ(win->EBlue->value(), 120);
        // At full luminance the hue and saturation no longer matter, so the result is exactly
        // white.
        Type(win->EBlue, 240);
        EXPECT_EQ(win->GetCurrentColor(), RGBColor(255, 255, 255));
        win->Pages->setCurrentIndex(1);
        EXPECT_EQ(win->HSL->SelectedColor(), RGBColor(255, 255, 255));
        win->OKbtn->click();
    });
    EXPECT_TRUE(dialog.Execute(onChange, &sender));
    EXPECT_EQ(dialog.SelectedColor(), RGBColor(255, 255, 255));
    OnColorWindow(dialog, [](TOfficeMoreColorsWin* win) {
        EXPECT_EQ(win->Pages->currentIndex(), 1);
        // Keys: Escape cancels.
        Key(win, Qt::Key_Escape);
    });
    EXPECT_FALSE(dialog.Execute());
}

TEST(OfficeColorDialog, PickersFeedTheNewColour) {
    TmbOfficeColorDialog dialog;
    dialog.SetSelectedColor(0);
    OnColorWindow(dialog, [](TOfficeMoreColorsWin* win) {
        // A click on a hexagon cell.
        const int cell = 40;
        // The expected colour is asked from the picker itself, so the test checks that cell,
        // current colour and edits agree without fixing the palette.
        Press(win->Hexa, win->Hexa->CellCenter(cell));
        EXPECT_EQ(win->GetCurrentColor(), win->Hexa->CellColor(cell));
        EXPECT_EQ(win->ERed->value(), ColorRed(win->Hexa->CellColor(cell)));
        // The hue/saturation field: top left is red at full saturation.
        win->Pages->setCurrentIndex(1);
        Press(win->HSL, win->HSL->FieldRect().topLeft());
        EXPECT_EQ(win->HSL->Hue(), 0);
        EXPECT_EQ(win->HSL->Saturation(), 240);
        // The field supplies only hue and saturation; the luminance is read back from the control
        // because the click does not determine it.
        EXPECT_EQ(win->GetCurrentColor(), HSLRangeToRGB(0, 240, win->HSL->Luminance()));
        // Enter closes with OK.
        Key(win, Qt::Key_Return);
    });
    EXPECT_TRUE(dialog.Execute());
}

// The edits hold fractions of 1: "1" becomes 255, "0.5" becomes 127.5 and is rounded to 128, and a
// text that is no number counts as 0. The results are written back with three decimals.
TEST(OfficeColorDialog, ThreeEditForm) {
    TmbOfficeColorDialog dialog;
    QLineEdit r(QStringLiteral("1")), g(QStringLiteral("0.5")), b(QStringLiteral("x"));
    OnColorWindow(dialog, [](TOfficeMoreColorsWin* win) {
        EXPECT_EQ(win->OldSwatch->Color(), RGBColor(255, 128, 0));
        Type(win->EGreen, 0);
        win->OKbtn->click();
    });
    EXPECT_TRUE(dialog.Execute(&r, &g, &b));
    EXPECT_EQ(r.text(), QStringLiteral("1.000"));
    EXPECT_EQ(g.text(), QStringLiteral("0.000"));
    EXPECT_EQ(b.text(), QStringLiteral("0.000"));
    // A cancel writes the starting colour back.
    g.setText(QStringLiteral("0.5"));
    OnColorWindow(dialog, [](TOfficeMoreColorsWin* win) {
        Type(win->EGreen, 10);
        win->Cancelbtn->click();
    });
    EXPECT_FALSE(dialog.Execute(&r, &g, &b));
    // Not the text "0.5" comes back but the stored byte: 128 / 255 = 0.50196, shown as 0.502. The
    // edit to 10 would have given 0.039.
    EXPECT_EQ(g.text(), QStringLiteral("0.502"));
}

TEST(ColorBox, FollowsTheDialogLiveAndRestoresOnCancel) {
    TmbOfficeColorDialog dialog;
    // The box opens the dialog registered here, so it must be set before the panel is clicked.
    SetOfficeColorDialog_Global(&dialog);
    TFrame_KTR_ColorBox box;
    std::vector<TColor> shown;
    box.OnColorChangeWithinDialogEvent = [&](QObject* Sender) {
        EXPECT_EQ(Sender, &box);
        shown.push_back(box.GetSelectedColor());
    };
    // In a TColor red is the lowest byte. Setting the colour from code does not call the change
    // event, which is why the list of shown colours is still empty below.
    box.SetSelectedColor(0x0000FF); // red, a listed colour
    EXPECT_EQ(box.ColorBox_Color->currentText(), QStringLiteral("Red"));
    EXPECT_EQ(box.Panel_Color->Color(), 0x0000FFu);
    EXPECT_TRUE(shown.empty());

    OnColorWindow(dialog, [](TOfficeMoreColorsWin* win) {
        Type(win->EGreen, 100);
        Type(win->EBlue, 50);
        win->Cancelbtn->click();
    });
    // The click opens the dialog and returns only when it has closed, so the queued action has
    // already run when the checks follow.
    Press(box.Panel_Color, QPoint(2, 2));
    Release(box.Panel_Color, QPoint(2, 2));
    EXPECT_EQ(box.ColorMerker(), 0x0000FFu);
    // One entry for each edit, then the starting red again, sent by the cancel so that the owner
    // can undo its preview.
    const std::vector<TColor> expected{RGBColor(255, 100, 0), RGBColor(255, 100, 50), 0x0000FF};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(box.GetSelectedColor(), 0x0000FFu);
    EXPECT_EQ(box.ColorBox_Color->currentText(), QStringLiteral("Red"));

    // OK with a colour that is not in the list selects it as custom colour.
    OnColorWindow(dialog, [](TOfficeMoreColorsWin* win) {
        Type(win->EBlue, 77);
        win->OKbtn->click();
    });
    box.Panel_ColorClick();
    // Green is 0 because the dialog started from the restored red, not from the cancelled 100.
    // Entry 0 of the list is the custom colour.
    EXPECT_EQ(box.GetSelectedColor(), RGBColor(255, 0, 77));
    EXPECT_EQ(box.ColorBox_Color->currentIndex(), 0);
    EXPECT_EQ(box.Panel_Color->Color(), RGBColor(255, 0, 77));

    // A choice in the list paints the panel and tells the owner.
    shown.clear();
    const int white = box.ColorBox_Color->findText(QStringLiteral("White"));
    box.ColorBox_Color->setCurrentIndex(white);
    // Qt emits activated only for a choice by the user, not for setCurrentIndex, so the test emits
    // it itself.
    Q_EMIT box.ColorBox_Color->activated(white);
    EXPECT_EQ(box.Panel_Color->Color(), 0xFFFFFFu);
    EXPECT_EQ(shown, std::vector<TColor>{0xFFFFFF});
    // The dialog is a local variable, so the global pointer has to be cleared before it goes out
    // of scope.
    SetOfficeColorDialog_Global(nullptr);
}

// The system colours of the list are shown in the colours they have in the
// window style in force, also after a switch while the box exists (the
// settings dialog keeps its boxes from one opening to the next).
TEST(ColorBox, SystemColourEntriesShowTheColoursOfTheStyleInForce) {
    InstallWindowFramework();
    QString error;
    ASSERT_TRUE(StyleManager().SetActiveStyle(QStringLiteral("Carbon"), error)) << error.toStdString();
    TFrame_KTR_ColorBox box;
    // Reads the middle pixel of an entry's 16 x 10 icon, which avoids any frame drawn around the
    // swatch.
    const auto swatch = [&box](const char* Entry) {
        const int i = box.ColorBox_Color->findText(QLatin1String(Entry));
        EXPECT_GE(i, 0) << Entry;
        return box.ColorBox_Color->itemIcon(i).pixmap(16, 10).toImage().pixelColor(8, 5);
    };
    const struct {
        const char* Entry;
        int Index;
    } entries[] = {{"Window Text", COLOR_WINDOWTEXT}, {"Highlight", COLOR_HIGHLIGHT}, {"Window", COLOR_WINDOW}};
    // The box was created under Carbon, so the first pass is already a switch, and the last one
    // returns to the style it started with.
    for (const char* style : {"Windows", "Amakrits", "Carbon"}) {
        SCOPED_TRACE(style);
        ASSERT_TRUE(StyleManager().SetActiveStyle(QLatin1String(style), error)) << error.toStdString();
        // Lets queued reactions to the style change run before the icons are read.
        QCoreApplication::processEvents();
        for (const auto& e : entries)
            EXPECT_EQ(swatch(e.Entry), QColorOfTColor(SystemColor(e.Index))) << e.Entry;
    }
    // The styles differ in these colours, so the swatches did change.
    ASSERT_TRUE(StyleManager().SetActiveStyle(QStringLiteral("Windows"), error));
    QCoreApplication::processEvents();
    // The loop alone would also pass with stale swatches if the styles shared these colours;
    // comparing one entry under two styles rules that out.
    const QColor light = swatch("Window");
    ASSERT_TRUE(StyleManager().SetActiveStyle(QStringLiteral("Carbon"), error));
    QCoreApplication::processEvents();
    EXPECT_NE(swatch("Window"), light);
}

TEST(TransparencyControl, SliderSetsTheDialogAndTheSharedValue) {
    SetTransparency_Dialogs(200);
    TFrame_TransparencyControl frame;
    QSlider* slider = frame.TrackBar_Transparency;
    EXPECT_EQ(slider->minimum(), 32);
    EXPECT_EQ(slider->maximum(), 255);
    frame.SetAssigned_Form(nullptr); // nothing happens
    // Without a form the slider stands at its maximum and does not take the shared 200. That value
    // is adopted once a form is assigned, and its opacity becomes 200 / 255.
    EXPECT_EQ(slider->value(), 255);
    QWidget form;
    frame.SetAssigned_Form(&form);
    EXPECT_EQ(slider->value(), 200);
    EXPECT_NEAR(form.windowOpacity(), 200 / 255.0, 0.01);
    EXPECT_EQ(Transparency_Dialogs(), 200);
    const struct {
        int Position;
        double Opacity;
        int Stored;
    } moves[] = {{254, 254 / 255.0, 254}, {255, 1.0, 255}, {0, 32 / 255.0, 32}};
    // The slider limits 0 to its minimum of 32, so a form can never be made fully invisible this
    // way, and the limited value is the one stored.
    for (const auto& m : moves) {
        slider->setValue(m.Position); // the user's move
        EXPECT_NEAR(form.windowOpacity(), m.Opacity, 0.01) << m.Position;
        EXPECT_EQ(Transparency_Dialogs(), m.Stored) << m.Position;
    }
    // Keys move it in steps of 16.
    slider->setValue(128);
    // One key press adds a step: 128 + 16 = 144.
    Key(slider, Qt::Key_Right);
    EXPECT_EQ(Transparency_Dialogs(), 144);
    // The value is shared by all dialogs, so it is set to fully opaque for whatever runs next.
    SetTransparency_Dialogs(255);
}

TEST(TransparentPanels, BorderAndPaintEvent) {
    TZRL_TransparentSplitter splitter(Qt::Horizontal);
    splitter.addWidget(new QWidget);
    splitter.addWidget(new QWidget);
    splitter.setHandleWidth(6);
    splitter.resize(100, 30);
    int paints = 0;
    splitter.OnPaint = [&paints](QSplitterHandle*, QPainter&) { ++paints; };
    splitter.SetBorder(true);
    // Grabbing renders the handle at once, so the paint handler has run before its count is
    // checked. The handle is 6 pixels wide and 30 high, which makes columns 0 and 5 and rows 0 and
    // 29 its edges.
    const QImage handle = splitter.handle(1)->grab().toImage();
    EXPECT_GE(paints, 1);
    // The frame in the button-shadow colour around the handle.
    EXPECT_EQ(handle.pixelColor(0, 10), handle.pixelColor(5, 10));
    EXPECT_EQ(handle.pixelColor(0, 0), handle.pixelColor(0, 29));

    TZRL_TransparentPanel panel;
    EXPECT_FALSE(panel.Ignore_WM_ERASEBKGND());
    EXPECT_TRUE(panel.autoFillBackground());
    // The flag is the reverse of Qt's automatic background fill: ignoring the erase switches the
    // fill off.
    panel.SetIgnore_WM_ERASEBKGND(true);
    EXPECT_FALSE(panel.autoFillBackground());
    panel.SetBorder(true);
    EXPECT_TRUE(panel.Border());
    TZRL_TransparentScrollBox box;
    box.SetBorder(true);
    EXPECT_TRUE(box.Border());

    // A transparent panel paints only its children.
    TZRLPanel zrl;
    zrl.resize(20, 20);
    zrl.SetColor(0x0000FF);
    EXPECT_EQ(zrl.grab().toImage().pixelColor(10, 10), QColor(Qt::red));
    auto* child = new TZRLPanel(&zrl);
    child->setGeometry(0, 0, 5, 5);
    child->SetColor(0x00FF00);
    zrl.SetTransparent(true);
    // The black ground makes unpainted pixels recognisable: the child covers 0 to 4, so (2, 2)
    // turns green, while (10, 10) would turn red if the panel still painted itself.
    QImage contents(20, 20, QImage::Format_RGB32);
    contents.fill(Qt::black);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&contents);
        zrl.PaintContents(p);
    }
    EXPECT_EQ(contents.pixelColor(2, 2), QColor(Qt::green));
    EXPECT_EQ(contents.pixelColor(10, 10), QColor(Qt::black));
}
