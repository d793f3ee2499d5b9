#pragma once

#include "ui/forms/Form_KTRDialog.h"

class QPushButton;

namespace marlith {

// The standard OK/Cancel dialog that settings dialogs derive from: the
// descendant's controls go into Panel_All_Settings; it opens under the cursor.
class TForm_StandardDLG : public TFormKTRDialog {
    Q_OBJECT
public:
    explicit TForm_StandardDLG(const QString& Name = QStringLiteral("Form_StandardDLG"),
                               QWidget* Owner = nullptr);
    ~TForm_StandardDLG() override;

    QWidget* Panel_All_Settings = nullptr;
    QWidget* Panel_BottomButtons = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* Button_CANCEL = nullptr;

    // Places the dialog under the cursor inside the work area there.
    void PlaceUnderCursor(const QPoint& Cursor, const TMonitorList& Monitors);

protected:
    void keyPressEvent(QKeyEvent* Event) override;
};

} // namespace marlith
