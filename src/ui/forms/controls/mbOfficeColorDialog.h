#pragma once

// The program-wide colour dialog: the component that runs the more-colours
// window (a hexagon page and a hue/saturation/luminance page, three number
// edits in RGB or HSL, the old and the new colour) and previews every change
// live through an event; Cancel restores the colour the dialog started with.

#include "ui/OfficeColorValues.h"
#include "ui/forms/Form_KTRDialog.h"
#include "ui/forms/controls/ControlEvents.h"

#include <QPointer>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace marlith {

class TColorSwatch;
class THSLColorPicker;
class THexaColorPicker;

class TOfficeMoreColorsWin : public TFormKTRDialog {
    Q_OBJECT
public:
    explicit TOfficeMoreColorsWin(QWidget* Owner = nullptr);
    ~TOfficeMoreColorsWin() override;

    QTabWidget* Pages = nullptr;
    QWidget* Standard = nullptr;
    QWidget* Custom = nullptr;
    THexaColorPicker* Hexa = nullptr;
    THSLColorPicker* HSL = nullptr;
    QWidget* Panel_ColorValues_OKCancel = nullptr;
    QLabel* LRed = nullptr;
    QLabel* LGreen = nullptr;
    QLabel* LBlue = nullptr;
    QSpinBox* ERed = nullptr;
    QSpinBox* EGreen = nullptr;
    QSpinBox* EBlue = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* ColorModel = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    TColorSwatch* OldSwatch = nullptr;
    TColorSwatch* NewSwatch = nullptr;
    QPushButton* OKbtn = nullptr;
    QPushButton* Cancelbtn = nullptr;

    // The live preview: called with the sender on every change of the new
    // colour.
    TNotifyEvent FOnColorChanged;
    QObject* FOnColorChangedSender = nullptr;

    TPickerColor GetCurrentColor() const;
    // "RGB(%u, %u, %u)\rHex: RRGGBB".
    static QString GetHint(TPickerColor Color);

    // Applies a colour to the picker of the shown page, the edits and the
    // new swatch.
    void SetAllToSel(TPickerColor Color);
    // Sets the new colour without the live preview.
    void SetNewColorQuietly(TPickerColor Color);

    // Opens centred on the main window every time.
    // Whether the controls show their hints.
    void SetShowHints(bool Value);
    bool ShowHints() const { return FShowHints; }

    bool MoveDialogToCursor() const override { return false; }
    bool NoSizeRestoring() const override { return true; }
    int ShowModal() override;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ColorModelChange();
    void EditChange(QSpinBox* Edit);
    void HSLChange(bool ByUser);
    void HexaChange();
    void NewSwatchChange();
    void OldSwatchChange();
    void ShowColorInEdits(TPickerColor Color);

    bool FUpdatingEdits = false;
    bool FQuiet = false;
    bool FShowHints = true;
};

class TmbOfficeColorDialog : public QObject {
    Q_OBJECT
public:
    explicit TmbOfficeColorDialog(QObject* Parent = nullptr);
    ~TmbOfficeColorDialog() override;

    TPickerColor SelectedColor() const { return FSelColor; }
    void SetSelectedColor(TPickerColor Value) { FSelColor = Value; }
    bool UseHints() const { return FUseHint; }
    void SetUseHints(bool Value) { FUseHint = Value; }
    // The open dialog's new colour, clNone while none is open.
    TPickerColor CurrentColor() const;
    // The dialog window while Execute runs.
    TOfficeMoreColorsWin* Window() const { return FWin; }

    // Shows the dialog modally; OnColorChanged is called with Sender on
    // every change (and once more with the old colour after a cancel). True
    // on OK, then SelectedColor holds the choice (clNone after a cancel).
    bool Execute(const TNotifyEvent& OnColorChanged, QObject* Sender);
    // For colours kept as three numbers 0..1: starts from the three texts
    // and writes the live colour back into them.
    bool Execute(QLineEdit* Red, QLineEdit* Green, QLineEdit* Blue);
    bool Execute();

private:
    QPointer<TOfficeMoreColorsWin> FWin;
    TPickerColor FSelColor = 0xFFFFFF;
    bool FUseHint = false;
    int FActiveTabPage = 0;
    QLineEdit* FR_Edit = nullptr;
    QLineEdit* FG_Edit = nullptr;
    QLineEdit* FB_Edit = nullptr;
};

// The program-wide component (the main window's); made on first use with
// hints on when no window installed one.
TmbOfficeColorDialog* mbOfficeColorDialog_Global();
void SetOfficeColorDialog_Global(TmbOfficeColorDialog* Dialog);

} // namespace marlith
