#pragma once

// The command editors of the D-VEX commands in the common command-editor
// window: lamp fades, flashes, slide transports, RS-232 / MIDI data and IR
// commands. Each adds one parameter page to the framework's pages.

#include "devices/DVex_Commands.h"
#include "editors/forms/CustomCommandEditor_DLG.h"

#include <functional>

class QGroupBox;
class QListWidget;
class QSpinBox;
class QTableWidget;
class QToolButton;

namespace marlith {

// ----- fade -----
class TForm_DVEXFadeCommandEditor : public TForm_CustomCommandEditor {
    Q_OBJECT
public:
    explicit TForm_DVEXFadeCommandEditor(QWidget* Owner = nullptr);
    void Alles_Anzeigen() override;
    void Edit_BrightnessExit();
    void Edit_CurveExit();
    void Button_BrowseCurveClick();
    void SpinButton_EndHelligkeitDownClick();
    void SpinButton_EndHelligkeitUpClick();

    int32_t EndHelligkeit = 0;
    QString CurveName;
    QWidget* TabSheet_Parameters = nullptr;
    QLineEdit* Edit_Brightness = nullptr;
    QCheckBox* CheckBox_Selected_Brightness = nullptr;
    QLineEdit* Edit_Curve = nullptr;
    QPushButton* Button_BrowseCurve = nullptr;
    QCheckBox* CheckBox_Selected_Curve = nullptr;

protected:
    // A curve file the operator chose ("" when none): the curve editor's
    // open dialog, or this hook (tests answer it).
    QString BrowseCurveFile(const QString& Current);
};

// ----- flash -----
class TForm_DVEXFlashCommandEditor : public TForm_DVEXFadeCommandEditor {
    Q_OBJECT
public:
    explicit TForm_DVEXFlashCommandEditor(QWidget* Owner = nullptr);
    void Alles_Anzeigen() override;
    void Edit_PeriodExit();
    void Edit_FadeInExit();
    void Edit_FadeOutExit();
    void Edit_FlashUpCurveExit();
    void Edit_FlashDownCurveExit();

    int64_t Period = 0;
    int64_t FadeIn = 0;
    int64_t FadeOut = 0;
    QString FlashUpCurveName;
    QString FlashDownCurveName;
    TMouseUpDownEdit* Edit_Period = nullptr;
    TMouseUpDownEdit* Edit_FadeIn = nullptr;
    TMouseUpDownEdit* Edit_FadeOut = nullptr;
    QCheckBox* CheckBox_Selected_Period = nullptr;
    QCheckBox* CheckBox_Selected_FadeIn = nullptr;
    QCheckBox* CheckBox_Selected_FadeOut = nullptr;
    QLineEdit* Edit_FlashUpCurve = nullptr;
    QLineEdit* Edit_FlashDownCurve = nullptr;
    QCheckBox* CheckBox_Selected_FlashUpCurve = nullptr;
    QCheckBox* CheckBox_Selected_FlashDownCurve = nullptr;
};

// ----- transport -----
class TForm_DVEXTransportCommandEditor : public TForm_CustomCommandEditor {
    Q_OBJECT
public:
    explicit TForm_DVEXTransportCommandEditor(QWidget* Owner = nullptr);
    void Alles_Anzeigen() override;
    void SpinEdit_SlideNrExit();
    void SpinEdit_SlideStepsExit();
    void Button_AbsoluteClick();
    void Button_RelativeClick();
    void Button_NewTrayClick();

    int32_t SlideNr = 0;
    int32_t SlideSteps = 0;
    bool IsRelativeTransport = false;
    QWidget* TabSheet_Parameters = nullptr;
    QToolButton* Button_NewTray = nullptr;
    QToolButton* Button_Absolute = nullptr;
    QToolButton* Button_Relative = nullptr;
    QSpinBox* SpinEdit_SlideNr = nullptr;
    QSpinBox* SpinEdit_SlideSteps = nullptr;
    QCheckBox* CheckBox_Selected_Transport = nullptr;
};

// ----- RS-232 -----
class TForm_DVEXRS232CommandEditor : public TForm_CustomCommandEditor {
    Q_OBJECT
public:
    static constexpr int MaxColumns = 31;
    enum TRow { rowNo, rowStr, rowInt, rowHex };

    explicit TForm_DVEXRS232CommandEditor(QWidget* Owner = nullptr);
    // The grid from a byte array, and the bytes of the grid.
    void SetUpGrid(const TDynByteArray& Data);
    TDynByteArray GridData() const;
    // An edited cell: the other forms of its column follow, columns are
    // added or removed at the end.
    void StringGrid_RS2332DataSetEditText(int Row, int Column, const QString& Text);

    bool StringGrid_RS2332Data_Changed = false;
    QWidget* TabSheet_Parameters = nullptr;
    QTableWidget* StringGrid_RS2332Data = nullptr;
    QCheckBox* CheckBox_Selected_Data = nullptr;
    QSpinBox* SpinEdit_RS232Delay = nullptr;

private:
    void SetCell(int Row, int Column, const QString& Text);
    QString Cell(int Row, int Column) const;
    void SetColumnCount(int Count);
    bool FUpdating = false;
};

// ----- IR -----
class TForm_DVEXIRCommandEditor : public TForm_CustomCommandEditor {
    Q_OBJECT
public:
    explicit TForm_DVEXIRCommandEditor(QWidget* Owner = nullptr);
    // The 64 lines of the IR commands of the edited command's device.
    void RebuildList();
    void Button_ProgrammingClick();

    QWidget* TabSheet_Parameters = nullptr;
    QListWidget* ListBox_IR_Command_IDs = nullptr;
    QCheckBox* CheckBox_Selected_IR = nullptr;
    QPushButton* Button_Programming = nullptr;
};

class TDVEXFadeCommandEditor : public TCustomCommandEditor {
protected:
    TForm_CustomCommandEditor* CreateEditorForm(QWidget* Owner) override;
    void DoUpdateEditorFromCommand() override;
    void DoUpdateToCommand(TCustomCommand* ACommand) override;
};

class TDVEXFlashCommandEditor : public TDVEXFadeCommandEditor {
protected:
    TForm_CustomCommandEditor* CreateEditorForm(QWidget* Owner) override;
    void DoUpdateEditorFromCommand() override;
    void DoUpdateToCommand(TCustomCommand* ACommand) override;
};

class TDVEXTransportCommandEditor : public TCustomCommandEditor {
protected:
    TForm_CustomCommandEditor* CreateEditorForm(QWidget* Owner) override;
    void DoUpdateEditorFromCommand() override;
    void DoUpdateToCommand(TCustomCommand* ACommand) override;
};

class TDVEXRS232CommandEditor : public TCustomCommandEditor {
protected:
    TForm_CustomCommandEditor* CreateEditorForm(QWidget* Owner) override;
    void DoUpdateEditorFromCommand() override;
    void DoUpdateToCommand(TCustomCommand* ACommand) override;
};

class TDVEXIRCommandEditor : public TCustomCommandEditor {
protected:
    TForm_CustomCommandEditor* CreateEditorForm(QWidget* Owner) override;
    void DoUpdateEditorFromCommand() override;
    void DoUpdateToCommand(TCustomCommand* ACommand) override;
};

// The curve chooser of the fade and flash pages ("" when cancelled); the
// default asks with a file dialog. Tests install their own.
void SetDVEXCurveFileChooser(std::function<QString(const QString& Current)> Chooser);
// Opens the device settings on the IR page for a device with an IR command
// selected; nothing until the settings dialog installs it.
void SetDVEXIRProgrammingOpener(std::function<void(int32_t DevNr, int32_t IRCommandNo)> Opener);

void Initialize_DVEXCommandEditors();
void Finalize_DVEXCommandEditors();

} // namespace marlith
