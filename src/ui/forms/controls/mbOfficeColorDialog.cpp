#include "ui/forms/controls/mbOfficeColorDialog.h"

#include "ui/ApplicationStyles.h"
#include "ui/forms/Form_KTRBaseClass.h"
#include "ui/forms/controls/OfficeColorPickers.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace marlith {

namespace {
QPointer<TmbOfficeColorDialog>& OfficeColorDialogGlobal() {
    static QPointer<TmbOfficeColorDialog> Dialog;
    return Dialog;
}
} // namespace

TOfficeMoreColorsWin::TOfficeMoreColorsWin(QWidget* Owner)
    : TFormKTRDialog(QStringLiteral("OfficeMoreColorsWin"), Owner,
                     Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Select color..."));
    setWindowIcon(QIcon());
    QFont f = font();
    f.setFamily(QStringLiteral("MS Shell Dlg 2"));
    setFont(f);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);

    Pages = new QTabWidget(central);
    Pages->setObjectName(QStringLiteral("Pages"));
    Standard = new QWidget;
    Standard->setObjectName(QStringLiteral("Standard"));
    Hexa = new THexaColorPicker(Standard);
    Hexa->setObjectName(QStringLiteral("Hexa"));
    Hexa->SetIntensityText(QStringLiteral("Intensity"));
    (new QVBoxLayout(Standard))->addWidget(Hexa);
    Custom = new QWidget;
    Custom->setObjectName(QStringLiteral("Custom"));
    HSL = new THSLColorPicker(Custom);
    HSL->setObjectName(QStringLiteral("HSL"));
    (new QVBoxLayout(Custom))->addWidget(HSL);
    Pages->addTab(Standard, QStringLiteral("Standard"));
    Pages->addTab(Custom, QStringLiteral("Custom"));

    Panel_ColorValues_OKCancel = new QWidget(central);
    Panel_ColorValues_OKCancel->setObjectName(QStringLiteral("Panel_ColorValues_OKCancel"));
    Panel_ColorValues_OKCancel->setFixedHeight(81);
    auto* grid = new QGridLayout(Panel_ColorValues_OKCancel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(2);
    auto makeEdit = [this](const char* Name) {
        auto* e = new QSpinBox(Panel_ColorValues_OKCancel);
        e->setObjectName(QString::fromLatin1(Name));
        e->setRange(0, 255);
        e->setFixedWidth(52);
        connect(e, &QSpinBox::valueChanged, this, [this, e] { EditChange(e); });
        return e;
    };
    LRed = new QLabel(QStringLiteral("&Red:"), Panel_ColorValues_OKCancel);
    LGreen = new QLabel(QStringLiteral("&Green:"), Panel_ColorValues_OKCancel);
    LBlue = new QLabel(QStringLiteral("&Blue:"), Panel_ColorValues_OKCancel);
    ERed = makeEdit("ERed");
    EGreen = makeEdit("EGreen");
    EBlue = makeEdit("EBlue");
    LRed->setBuddy(ERed);
    LGreen->setBuddy(EGreen);
    LBlue->setBuddy(EBlue);
    Label3 = new QLabel(QStringLiteral("Color mo&del:"), Panel_ColorValues_OKCancel);
    ColorModel = new QComboBox(Panel_ColorValues_OKCancel);
    ColorModel->setObjectName(QStringLiteral("ColorModel"));
    ColorModel->addItems({QStringLiteral("RGB"), QStringLiteral("HSL")});
    Label3->setBuddy(ColorModel);
    Label5 = new QLabel(QStringLiteral("Current:"), Panel_ColorValues_OKCancel);
    OldSwatch = new TColorSwatch(Panel_ColorValues_OKCancel);
    OldSwatch->setObjectName(QStringLiteral("OldSwatch"));
    Label4 = new QLabel(QStringLiteral("New:"), Panel_ColorValues_OKCancel);
    NewSwatch = new TColorSwatch(Panel_ColorValues_OKCancel);
    NewSwatch->setObjectName(QStringLiteral("NewSwatch"));
    OKbtn = new QPushButton(QStringLiteral("OK"), Panel_ColorValues_OKCancel);
    OKbtn->setObjectName(QStringLiteral("OKbtn"));
    Cancelbtn = new QPushButton(QStringLiteral("Cancel"), Panel_ColorValues_OKCancel);
    Cancelbtn->setObjectName(QStringLiteral("Cancelbtn"));
    OKbtn->setFixedWidth(64);
    Cancelbtn->setFixedWidth(64);
    grid->addWidget(LRed, 0, 0);
    grid->addWidget(ERed, 0, 1);
    grid->addWidget(Label5, 0, 2);
    grid->addWidget(OldSwatch, 0, 3);
    grid->addWidget(OKbtn, 0, 4);
    grid->addWidget(LGreen, 1, 0);
    grid->addWidget(EGreen, 1, 1);
    grid->addWidget(Label4, 1, 2);
    grid->addWidget(NewSwatch, 1, 3);
    grid->addWidget(Cancelbtn, 1, 4);
    grid->addWidget(LBlue, 2, 0);
    grid->addWidget(EBlue, 2, 1);
    grid->addWidget(Label3, 2, 2);
    grid->addWidget(ColorModel, 2, 3, 1, 2);

    layout->addWidget(Pages, 1);
    layout->addWidget(Panel_ColorValues_OKCancel);
    setCentralWidget(central);

    connect(ColorModel, &QComboBox::currentIndexChanged, this, [this] { ColorModelChange(); });
    connect(HSL, &THSLColorPicker::ColorChanged, this, [this](bool ByUser) { HSLChange(ByUser); });
    connect(Hexa, &THexaColorPicker::ColorChanged, this, [this] { HexaChange(); });
    connect(NewSwatch, &TColorSwatch::ColorChanged, this, [this] { NewSwatchChange(); });
    connect(OldSwatch, &TColorSwatch::ColorChanged, this, [this] { OldSwatchChange(); });
    connect(Pages, &QTabWidget::currentChanged, this, [this] { SetAllToSel(NewSwatch->Color()); });
    connect(OKbtn, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(Cancelbtn, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });

    setMinimumSize(315, 319);
    resize(315, 319);
    OldSwatch->setToolTip(GetHint(OldSwatch->Color()));
    NewSwatch->setToolTip(GetHint(NewSwatch->Color()));
    ShowColorInEdits(NewSwatch->Color());
}

TOfficeMoreColorsWin::~TOfficeMoreColorsWin() = default;

TPickerColor TOfficeMoreColorsWin::GetCurrentColor() const {
    return NewSwatch->Color();
}

QString TOfficeMoreColorsWin::GetHint(TPickerColor Color) {
    return OfficeColorHint(Color);
}

int TOfficeMoreColorsWin::ShowModal() {
    // Centred on the main window (or the screen).
    QRect area;
    if (TFormKTRBaseClass* main = MainEditorWindow(); main && main != this && main->isVisible())
        area = main->geometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        move(area.center() - QPoint(width() / 2, height() / 2));
    return TFormKTRDialog::ShowModal();
}

void TOfficeMoreColorsWin::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
        SetModalResult(mrOk);
        return;
    }
    if (Event->key() == Qt::Key_Escape) {
        SetModalResult(mrCancel);
        return;
    }
    TFormKTRDialog::keyPressEvent(Event);
}

void TOfficeMoreColorsWin::SetShowHints(bool Value) {
    FShowHints = Value;
    for (QWidget* w : findChildren<QWidget*>()) {
        w->removeEventFilter(this);
        if (!Value)
            w->installEventFilter(this);
    }
}

bool TOfficeMoreColorsWin::eventFilter(QObject* Watched, QEvent* Event) {
    if (!FShowHints && Event->type() == QEvent::ToolTip)
        return true; // hints are off
    return TFormKTRDialog::eventFilter(Watched, Event);
}

void TOfficeMoreColorsWin::ShowColorInEdits(TPickerColor Color) {
    FUpdatingEdits = true;
    if (ColorModel->currentIndex() == 0) {
        ERed->setValue(ColorRed(Color));
        EGreen->setValue(ColorGreen(Color));
        EBlue->setValue(ColorBlue(Color));
    } else {
        int h = 0, s = 0, l = 0;
        RGBToHSLRange(Color, h, s, l);
        ERed->setValue(h);
        EGreen->setValue(s);
        EBlue->setValue(l);
    }
    FUpdatingEdits = false;
}

void TOfficeMoreColorsWin::ColorModelChange() {
    FUpdatingEdits = true;
    if (ColorModel->currentIndex() == 0) {
        LRed->setText(QStringLiteral("&Red:"));
        LGreen->setText(QStringLiteral("&Green:"));
        LBlue->setText(QStringLiteral("&Blue:"));
        ERed->setRange(0, 255);
        EGreen->setRange(0, 255);
        EBlue->setRange(0, 255);
    } else {
        LRed->setText(QStringLiteral("H&ue:"));
        LGreen->setText(QStringLiteral("&Sat:"));
        LBlue->setText(QStringLiteral("&Lum:"));
        ERed->setRange(0, 238);
        EGreen->setRange(0, HSLMaxSat);
        EBlue->setRange(0, HSLMaxLum);
    }
    FUpdatingEdits = false;
    ShowColorInEdits(NewSwatch->Color());
}

void TOfficeMoreColorsWin::EditChange(QSpinBox* Edit) {
    // Only the user's typing counts, not the edits following the colour.
    if (FUpdatingEdits || Edit->text().isEmpty())
        return;
    if (ColorModel->currentIndex() == 0) {
        if (Edit == ERed)
            HSL->SetRValue(Edit->value());
        else if (Edit == EGreen)
            HSL->SetGValue(Edit->value());
        else
            HSL->SetBValue(Edit->value());
        NewSwatch->SetColor(RGBColor(ERed->value(), EGreen->value(), EBlue->value()));
    } else {
        if (Edit == ERed)
            HSL->SetHue(Edit->value());
        else if (Edit == EGreen)
            HSL->SetSaturation(Edit->value());
        else
            HSL->SetLuminance(Edit->value());
        NewSwatch->SetColor(HSLRangeToRGB(ERed->value(), EGreen->value(), EBlue->value()));
    }
}

void TOfficeMoreColorsWin::HSLChange(bool ByUser) {
    if (!ByUser)
        return;
    FUpdatingEdits = true;
    if (ColorModel->currentIndex() == 0) {
        ERed->setValue(HSL->RValue());
        EGreen->setValue(HSL->GValue());
        EBlue->setValue(HSL->BValue());
    } else {
        ERed->setValue(HSL->Hue());
        EGreen->setValue(HSL->Saturation());
        EBlue->setValue(HSL->Luminance());
    }
    FUpdatingEdits = false;
    NewSwatch->SetColor(HSL->SelectedColor());
}

void TOfficeMoreColorsWin::HexaChange() {
    NewSwatch->SetColor(Hexa->SelectedColor());
}

void TOfficeMoreColorsWin::NewSwatchChange() {
    NewSwatch->setToolTip(GetHint(NewSwatch->Color()));
    ShowColorInEdits(NewSwatch->Color());
    if (!FQuiet && FOnColorChanged)
        FOnColorChanged(FOnColorChangedSender);
}

void TOfficeMoreColorsWin::OldSwatchChange() {
    OldSwatch->setToolTip(GetHint(OldSwatch->Color()));
    SetAllToSel(OldSwatch->Color());
}

void TOfficeMoreColorsWin::SetAllToSel(TPickerColor Color) {
    if (Pages->currentWidget() == Standard)
        Hexa->SetSelectedColor(Color);
    else
        HSL->SetSelectedColor(Color);
    ShowColorInEdits(Color);
    NewSwatch->SetColor(Color);
}

void TOfficeMoreColorsWin::SetNewColorQuietly(TPickerColor Color) {
    FQuiet = true;
    NewSwatch->SetColor(Color);
    FQuiet = false;
}

// ---- TmbOfficeColorDialog -------------------------------------------------------

TmbOfficeColorDialog::TmbOfficeColorDialog(QObject* Parent) : QObject(Parent) {}

TmbOfficeColorDialog::~TmbOfficeColorDialog() {
    delete FWin.data();
}

TPickerColor TmbOfficeColorDialog::CurrentColor() const {
    return FWin ? FWin->GetCurrentColor() : TPickerColor(clNone);
}

bool TmbOfficeColorDialog::Execute(const TNotifyEvent& OnColorChanged, QObject* Sender) {
    if (FWin) // one dialog at a time
        return false;
    auto* win = new TOfficeMoreColorsWin(nullptr);
    FWin = win;
    const TPickerColor start = FSelColor & 0x00FFFFFFu;
    win->SetNewColorQuietly(start);
    win->OldSwatch->SetColor(start);
    win->OldSwatch->setToolTip(TOfficeMoreColorsWin::GetHint(start));
    win->Hexa->SetSelectedColor(start);
    win->HSL->SetSelectedColor(start);
    win->SetNewColorQuietly(start);
    win->SetShowHints(FUseHint);
    win->Pages->setCurrentIndex(FActiveTabPage);
    win->FOnColorChanged = OnColorChanged;
    win->FOnColorChangedSender = Sender;
    bool ok = false;
    try {
        ok = win->ShowModal() == mrOk;
    } catch (...) {
        FWin = nullptr;
        delete win;
        throw;
    }
    if (ok) {
        FSelColor = win->NewSwatch->Color();
    } else {
        if (OnColorChanged) {
            // The live preview returns to the colour the dialog started with.
            win->SetNewColorQuietly(win->OldSwatch->Color());
            OnColorChanged(Sender);
        }
        FSelColor = clNone;
    }
    FActiveTabPage = win->Pages->currentIndex();
    FWin = nullptr;
    delete win;
    return ok;
}

bool TmbOfficeColorDialog::Execute(QLineEdit* Red, QLineEdit* Green, QLineEdit* Blue) {
    if (!Red || !Green || !Blue)
        return false;
    FSelColor = ColorFromChannelTexts(Red->text(), Green->text(), Blue->text());
    FR_Edit = Red;
    FG_Edit = Green;
    FB_Edit = Blue;
    const bool ok = Execute(
        [this](QObject*) {
            const TPickerColor c = CurrentColor();
            if (c == TPickerColor(clNone) || !FR_Edit)
                return;
            FR_Edit->setText(ChannelTextOf(ColorRed(c)));
            FG_Edit->setText(ChannelTextOf(ColorGreen(c)));
            FB_Edit->setText(ChannelTextOf(ColorBlue(c)));
        },
        nullptr);
    FR_Edit = FG_Edit = FB_Edit = nullptr;
    return ok;
}

bool TmbOfficeColorDialog::Execute() {
    return Execute(TNotifyEvent(), nullptr);
}

TmbOfficeColorDialog* mbOfficeColorDialog_Global() {
    QPointer<TmbOfficeColorDialog>& global = OfficeColorDialogGlobal();
    if (!global) {
        global = new TmbOfficeColorDialog(QCoreApplication::instance());
        global->SetUseHints(true);
    }
    return global;
}

void SetOfficeColorDialog_Global(TmbOfficeColorDialog* Dialog) {
    OfficeColorDialogGlobal() = Dialog;
}

} // namespace marlith

#include "moc_mbOfficeColorDialog.cpp"
