#pragma once

// The colour box of the settings dialogs: a drop-down list of named colours
// with a preview panel; clicking the panel opens the program-wide colour
// dialog, whose changes the box follows live (and undoes on cancel).

#include "core/Globale_Definitionen_Designtime.h"
#include "ui/forms/controls/ControlEvents.h"

#include <QWidget>

class QComboBox;

namespace marlith {

class TZRLPanel;

class TFrame_KTR_ColorBox : public QWidget {
    Q_OBJECT
public:
    explicit TFrame_KTR_ColorBox(QWidget* Parent = nullptr);
    ~TFrame_KTR_ColorBox() override;

    QComboBox* ColorBox_Color = nullptr;
    TZRLPanel* Panel_Color = nullptr;

    TColor GetSelectedColor() const;
    // Selects the colour (a colour not in the list as the custom entry) and
    // shows it in the panel.
    void SetSelectedColor(TColor Color);

    // Fired with the frame whenever the shown colour changes, also on every
    // live change inside the colour dialog.
    TNotifyEvent OnColorChangeWithinDialogEvent;

    // The colour before the dialog opened.
    TColor ColorMerker() const { return FColorMerker; }

    // The panel's click: runs the colour dialog.
    void Panel_ColorClick();

protected:
    // A change of the window style changes what the system colours are:
    // their entries show the colours of the style in force.
    void changeEvent(QEvent* Event) override;

private:
    int IndexOfColor(TColor Color) const;
    void UpdateSystemColorSwatches();
    void ColorBoxChange();
    void CustomColorRequested();

    TColor FColorMerker = 0;
};

} // namespace marlith
