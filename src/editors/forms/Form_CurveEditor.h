#pragma once

// The curve editor window: one tab per open curve file with zoom, area and
// edit functions, opening, closing and copying of curve files and a handle
// that drags the active curve onto the timeline's fade commands.

#include "editors/forms/CurveEditor_Component.h"
#include "ui/forms/Form_Editor.h"
#include "ui/forms/Form_KTRDialog.h"

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QMimeData;
class QToolButton;

namespace marlith {

struct TCurveManagerHooks;

class TFormCurveEditor : public TForm_Editor {
    Q_OBJECT
public:
    explicit TFormCurveEditor(QWidget* Owner = nullptr);
    ~TFormCurveEditor() override;

    QWidget* ToolBar_Oben = nullptr;
    QWidget* ToolBar_ZoomFunktionen = nullptr;
    QWidget* ToolBar_AreaFunktionen = nullptr;
    QWidget* ToolBar_EditFunktionen = nullptr;
    QToolButton* SpeedButton_Menu = nullptr;
    QToolButton* DropDownButton_ZoomFunctions = nullptr;
    QToolButton* DropDownButton_AreaFunctions = nullptr;
    QToolButton* DropDownButton_EditFunctions = nullptr;
    QToolButton* SpeedButton_EM_NormalMain = nullptr;
    QLabel* Label_ActualEditMode = nullptr;
    QLabel* PanelDisableGray_BeginCurveDragging = nullptr;
    QToolButton* SpeedButton_EM_Normal = nullptr;
    QToolButton* SpeedButton_EM_MouseDrawing = nullptr;
    QAction* MI_CurveEditor_Close = nullptr;
    QAction* MI_CurveEditor_Closeall = nullptr;

    // The open dialog's file name (stored as "CRV_FileName") and its folder
    // when there is none.
    QString OpenDialogFileName;
    QString OpenDialogInitialDir;
    // The open dialog (tests answer it): the chosen name or empty.
    std::function<QString(const QString& Current)> OpenDialogProc;
    // The import of the older product's curves and the repaint of the
    // timeline's tracks that draw curves; installed by the program.
    std::function<void()> OnImportML1Curves;
    std::function<void()> OnInvalidateCurveTracks;

    // Opens a tab for a curve (or activates its tab); the new tab or nullptr.
    TDateiSheet* Sheet_Open(const QString& DName, TCurve* ACurve);
    TDateiSheet* Sheet_Open(const QString& DName) override;
    // The component of the active tab; false without one.
    bool AssignedCurveEditor(TCurveEditorComponent*& CurveEditor) const;
    bool Close_ActiveSheet() override;
    void Close_AllCurveSheets();
    void UpdateToolBarEnabled();
    void InvalidateCurveTracks();
    void ProcessDroppedFiles(const QStringList& FileNames, const QPoint& DropPoint) override;
    void IdleAction(int64_t IdleTime) override;
    void FormWillBeClosed() override;
    // Fills the curve manager's sheet entries with this window.
    void InstallSheetHooks(TCurveManagerHooks& Hooks);

    // Zoom and area actions on the active sheet.
    void ZoomTo(int64_t W);
    void Zoom_In();
    void Zoom_Out();
    void Zoom_All();
    void Zoom_Area();
    void Area_Unmark();
    void Area_All();
    void Area_Create();
    void Area_ToStart();
    void Area_ToEnd();
    void AreaStart_ToLocator();
    void AreaStop_ToLocator();
    // Edit actions on the marked area.
    void Edit_Linear();
    void Edit_Sinus();
    void Edit_Smooth();
    void Edit_Mirror();
    void Enable_EM_Normal();
    void Enable_EM_MouseDrawing();
    // File actions.
    void OpenCurve();
    void SaveCopyAs();
    // The data a drag of the active curve carries (nullptr without one).
    QMimeData* CurveDragData() const;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void FormCreate();
    void UpdateMenu();
    // What the menu's Close and Close all entries show enabled.
    bool CanCloseActiveSheet();
    bool CanCloseAllSheets();
    void AfterEdit(TCurveEditorComponent* CEC);
    int64_t NextIdleAction = 0;
    TCurveEditorComponent* CEC = nullptr;
    QMenu* PopupMenu_CurveEditor = nullptr;
};

// Asks which of the three curve slots of flash commands a curve is meant for.
class TFlashCommandCurveSelectorDLG {
public:
    bool SelectFadeCurve = true;
    bool SelectFlashUpCurve = true;
    bool SelectFlashDownCurve = true;
    // Shows the form modally; the modal result. OnShown lets tests work the
    // form while it shows.
    int Execute(const QString& ATitle);
    std::function<void(class TForm_FlashCommandCurveSelectorDLG& Form)> OnShown;
};

class TForm_FlashCommandCurveSelectorDLG : public TFormKTRDialog {
    Q_OBJECT
public:
    explicit TForm_FlashCommandCurveSelectorDLG(QWidget* Owner = nullptr);
    QCheckBox* CheckBox_FadeCurve = nullptr;
    QCheckBox* CheckBox_FlashUp = nullptr;
    QCheckBox* CheckBox_FlashDown = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* Button_Invert = nullptr;
    QPushButton* Button_Next = nullptr;
    void Button_InvertClick();
    void Button_NextClick();
};

TFlashCommandCurveSelectorDLG* FlashCommandCurveSelectorDLG();
void Initialize_FlashCommandCurveSelector_DLG();
void Finalize_FlashCommandCurveSelector_DLG();

} // namespace marlith
