#include "ui/forms/controls/Frame_KTR_ColorBox.h"

#include "ui/ApplicationStyles.h"
#include "ui/ZRLSysColorHooks.h"
#include "ui/forms/controls/ControlPaint.h"
#include "ui/forms/controls/ZRL_Components.h"
#include "ui/forms/controls/mbOfficeColorDialog.h"

#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>

namespace marlith {

namespace {

struct TColorBoxEntry {
    TColor Color;
    const char* Name;
};

// Standard, extended and system colours with readable names, then "None".
const TColorBoxEntry ColorBoxEntries[] = {
    {0x000000, "Black"},
    {0x000080, "Maroon"},
    {0x008000, "Green"},
    {0x008080, "Olive"},
    {0x800000, "Navy"},
    {0x800080, "Purple"},
    {0x808000, "Teal"},
    {0x808080, "Gray"},
    {0xC0C0C0, "Silver"},
    {0x0000FF, "Red"},
    {0x00FF00, "Lime"},
    {0x00FFFF, "Yellow"},
    {0xFF0000, "Blue"},
    {0xFF00FF, "Fuchsia"},
    {0xFFFF00, "Aqua"},
    {0xFFFFFF, "White"},
    {0xC0DCC0, "Money Green"},
    {0xF0CAA6, "Sky Blue"},
    {0xF0FBFF, "Cream"},
    {0xA4A0A0, "Medium Gray"},
    {SystemColor(COLOR_SCROLLBAR), "Scroll Bar"},
    {SystemColor(COLOR_BACKGROUND), "Background"},
    {SystemColor(COLOR_ACTIVECAPTION), "Active Caption"},
    {SystemColor(COLOR_INACTIVECAPTION), "Inactive Caption"},
    {SystemColor(COLOR_MENU), "Menu"},
    {SystemColor(COLOR_WINDOW), "Window"},
    {SystemColor(COLOR_WINDOWFRAME), "Window Frame"},
    {SystemColor(COLOR_MENUTEXT), "Menu Text"},
    {SystemColor(COLOR_WINDOWTEXT), "Window Text"},
    {SystemColor(COLOR_CAPTIONTEXT), "Caption Text"},
    {SystemColor(COLOR_ACTIVEBORDER), "Active Border"},
    {SystemColor(COLOR_INACTIVEBORDER), "Inactive Border"},
    {SystemColor(COLOR_APPWORKSPACE), "App Workspace"},
    {SystemColor(COLOR_HIGHLIGHT), "Highlight"},
    {SystemColor(COLOR_HIGHLIGHTTEXT), "Highlight Text"},
    {SystemColor(COLOR_BTNFACE), "Button Face"},
    {SystemColor(COLOR_BTNSHADOW), "Button Shadow"},
    {SystemColor(COLOR_GRAYTEXT), "Gray Text"},
    {SystemColor(COLOR_BTNTEXT), "Button Text"},
    {SystemColor(COLOR_INACTIVECAPTIONTEXT), "Inactive Caption Text"},
    {SystemColor(COLOR_BTNHIGHLIGHT), "Button Highlight"},
    {SystemColor(COLOR_3DDKSHADOW), "3D Dark Shadow"},
    {SystemColor(COLOR_3DLIGHT), "3D Light"},
    {SystemColor(COLOR_INFOTEXT), "Info Text"},
    {SystemColor(COLOR_INFOBK), "Info Background"},
    {SystemColor(COLOR_HOTLIGHT), "Hot Light"},
    {SystemColor(COLOR_GRADIENTACTIVECAPTION), "Gradient Active Caption"},
    {SystemColor(COLOR_GRADIENTINACTIVECAPTION), "Gradient Inactive Caption"},
    {SystemColor(COLOR_MENUHILIGHT), "Menu Highlight"},
    {SystemColor(COLOR_MENUBAR), "Menu Bar"},
    {clNone, "None"},
};

QIcon ColorBoxSwatch(TColor Color) {
    QPixmap pixmap(16, 10);
    pixmap.fill(Color == clNone ? QColor(Qt::white) : QColorOfTColor(Color));
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    p.drawRect(0, 0, 15, 9);
    if (Color == clNone)
        p.drawLine(0, 9, 15, 0);
    return QIcon(pixmap);
}

} // namespace

TFrame_KTR_ColorBox::TFrame_KTR_ColorBox(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("Frame_KTR_ColorBox"));
    resize(216, 23);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    Panel_Color = new TZRLPanel(this);
    Panel_Color->setObjectName(QStringLiteral("Panel_Color"));
    Panel_Color->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel_Color->SetTransparent(false);
    Panel_Color->SetHotSpotOnMouseEnter(false);
    ColorBox_Color = new QComboBox(this);
    ColorBox_Color->setObjectName(QStringLiteral("ColorBox_Color"));
    ColorBox_Color->setFixedWidth(175);
    ColorBox_Color->setMaxVisibleItems(20);
    QFont f = ColorBox_Color->font();
    f.setFamily(QStringLiteral("Tahoma"));
    f.setPixelSize(10);
    ColorBox_Color->setFont(f);
    // The custom entry first: it holds a colour that is not in the list.
    ColorBox_Color->addItem(ColorBoxSwatch(0), QStringLiteral("Custom..."), QVariant::fromValue<uint>(0));
    for (const TColorBoxEntry& e : ColorBoxEntries)
        ColorBox_Color->addItem(ColorBoxSwatch(e.Color), QString::fromLatin1(e.Name),
                                QVariant::fromValue<uint>(e.Color));
    layout->addWidget(Panel_Color, 1);
    layout->addWidget(ColorBox_Color);
    ColorBox_Color->setCurrentIndex(1); // black
    Panel_Color->SetColor(GetSelectedColor());
    connect(ColorBox_Color, &QComboBox::activated, this, [this](int Index) {
        if (Index == 0)
            CustomColorRequested();
        ColorBoxChange();
    });
    Panel_Color->OnClick = [this](QObject*) { Panel_ColorClick(); };
}

TFrame_KTR_ColorBox::~TFrame_KTR_ColorBox() = default;

void TFrame_KTR_ColorBox::changeEvent(QEvent* Event) {
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::PaletteChange || Event->type() == QEvent::StyleChange)
        UpdateSystemColorSwatches();
}

void TFrame_KTR_ColorBox::UpdateSystemColorSwatches() {
    for (int i = 0; i < ColorBox_Color->count(); ++i) {
        const TColor color = ColorBox_Color->itemData(i).toUInt();
        if (IsSystemColor(color))
            ColorBox_Color->setItemIcon(i, ColorBoxSwatch(color));
    }
    Panel_Color->update();
}

TColor TFrame_KTR_ColorBox::GetSelectedColor() const {
    return ColorBox_Color->currentData().toUInt();
}

int TFrame_KTR_ColorBox::IndexOfColor(TColor Color) const {
    for (int i = 1; i < ColorBox_Color->count(); ++i)
        if (ColorBox_Color->itemData(i).toUInt() == Color)
            return i;
    return -1;
}

void TFrame_KTR_ColorBox::SetSelectedColor(TColor Color) {
    const QSignalBlocker blocker(ColorBox_Color);
    int index = IndexOfColor(Color);
    if (index < 0) {
        index = 0;
        ColorBox_Color->setItemData(0, QVariant::fromValue<uint>(Color));
        ColorBox_Color->setItemIcon(0, ColorBoxSwatch(Color));
    }
    ColorBox_Color->setCurrentIndex(index);
    Panel_Color->SetColor(Color);
}

void TFrame_KTR_ColorBox::CustomColorRequested() {
    const QColor chosen = QColorDialog::getColor(QColorOfTColor(GetSelectedColor()), this);
    if (chosen.isValid())
        SetSelectedColor(TColorOfQColor(chosen));
}

void TFrame_KTR_ColorBox::ColorBoxChange() {
    const TColor selected = GetSelectedColor();
    if (Panel_Color->Color() != selected) {
        Panel_Color->SetColor(selected);
        if (OnColorChangeWithinDialogEvent)
            OnColorChangeWithinDialogEvent(this);
    }
}

void TFrame_KTR_ColorBox::Panel_ColorClick() {
    TmbOfficeColorDialog* dialog = mbOfficeColorDialog_Global();
    FColorMerker = GetSelectedColor();
    dialog->SetSelectedColor(ColorToRGBValue(FColorMerker));
    const bool ok = dialog->Execute(
        [this, dialog](QObject*) {
            SetSelectedColor(dialog->CurrentColor());
            if (OnColorChangeWithinDialogEvent)
                OnColorChangeWithinDialogEvent(this);
        },
        nullptr);
    // Cancel shows the colour from before again: that is a change too.
    const TColor final = ok ? dialog->SelectedColor() : FColorMerker;
    const bool changed = final != GetSelectedColor();
    SetSelectedColor(final);
    if (changed && OnColorChangeWithinDialogEvent)
        OnColorChangeWithinDialogEvent(this);
}

} // namespace marlith

#include "moc_Frame_KTR_ColorBox.cpp"
