#pragma once

#include "ui/forms/Form_KTR_ToolsWindow.h"

#include <QWidget>
#include <cstdint>

class QCheckBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSpinBox;

namespace marlith {

// The "Log" tool window: shows the in-memory log live.
class TFormInfos : public TFormKTRToolsWindow {
    Q_OBJECT
public:
    explicit TFormInfos(QWidget* Parent = nullptr);
    ~TFormInfos() override;

    // Called on each idle pass of the program.
    void IdleAction(int64_t IdleTime) override;
    // Refreshes the view when the log changed, at most every 500 ms.
    void UpdateLogView(bool Force = false);
    void SetDefaultValues();
    void ClearMessages();

    // Number of lines the view shows, as in its "[n]" panel.
    int ShownLineCount() const { return FShownLines; }
    QPlainTextEdit* Memo() const { return scMemo_Log; }

private:
    void ContextMenu(const QPoint& Pos);

    QLabel* Panel_Oben = nullptr;
    QLabel* Panel_UpdateInfo = nullptr;
    QLabel* Panel_StartupTime = nullptr;
    QCheckBox* CheckBox_LiveUpdate = nullptr;
    QCheckBox* CheckBox_Log_InputOutput = nullptr;
    QSpinBox* SpinEdit_MaxEntrys = nullptr;
    QPlainTextEdit* scMemo_Log = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QString FDisplayCopy;
    int FShownLines = 0;
    int64_t FLastViewUpdate = -1'000'000;
};

} // namespace marlith
