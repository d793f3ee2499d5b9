#pragma once

// The frame of every command editor: one modeless window in which the edited
// command (or every selected command, parameter by parameter) is changed,
// each change announced to the project's undo manager before it is written.
//
// An editor object (TCustomCommandEditor) lives from start-up to shutdown;
// it creates its window (TForm_CustomCommandEditor) on first use and only
// hides it between openings. Only one editor is open in the whole program.
//
// A derived editor adds its controls and working fields to a derived form
// and overrides, on the editor, EditorFormClass (CreateEditorForm here),
// DoUpdateEditorFromCommand (command -> working fields, base first) and
// DoUpdateToCommand (working fields -> one command, base first; every
// parameter tested with IsCommandToUpdate and announced with
// SomeParameterChanged_Check before its setter runs), and on the form
// Alles_Anzeigen (base first, never writes to commands).

#include "model/commands/CommandList_Manager_Class.h"
#include "ui/forms/Form_KTRDialog.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QMimeData;
class QSlider;
class QToolButton;
class QTabWidget;
class QWidget;
class QVBoxLayout;

namespace marlith {

class TCommandListmanager;
class TCustomCommand;
class TCustomCommandEditor;
class TMouseUpDownEdit;
class TUndo_Manager;

class TForm_CustomCommandEditor : public TFormKTRDialog {
    Q_OBJECT
public:
    explicit TForm_CustomCommandEditor(QWidget* Owner = nullptr);
    ~TForm_CustomCommandEditor() override;

    TCustomCommand* Command() const { return FCommand; }
    TCustomCommandEditor* Editor() const { return FEditor; }
    bool DisableUpdateToProject() const { return FDisableUpdateToProject; }
    void SetDisableUpdateToProject(bool Value) { FDisableUpdateToProject = Value; }
    bool Needs_Alles_Anzeigen() const { return FNeeds_Alles_Anzeigen; }

    // Every display refresh goes through the idle pass, at most once.
    void Force_Alles_Anzeigen() {
        FNeeds_Alles_Anzeigen = true;
        NoteChangedValues();
    }
    // Shows the command's values; never writes to commands.
    virtual void Alles_Anzeigen();
    virtual void SavePages();
    virtual void RestorePages();
    // Called once at the end of each update pass (before the locks go).
    virtual void AfterUpdateToCommands() {}
    // The next change starts a new undo step.
    void UndoRedo_DoneAction();
    // One update pass when the form is the open editor's, visible and not
    // blocked.
    void UpdateToProject();
    // Unticks every apply-to-selected box ("CheckBox_Selected_..." names).
    void ResetApplyToSelected();
    // The size that shows every page whole and every tab in view.
    QSize ContentSize() const;
    // Grows the window to ContentSize within the work area it opens in
    // (and shrinks one larger than that area).
    void FitToContent();

    // Time texts of the editors.
    static QString PositionToStr(int64_t Position);
    // False (and Position untouched) for a text without a value.
    static bool StrToPosition(const QString& Text, int64_t& Position);

    void IdleAction(int64_t IdleTime) override;
    // The auto-update tick (every 200 ms of program clock from the idle pass).
    void Timer_UpdateValuesTimer();

    // ----- controls of the basic page -----
    TMouseUpDownEdit* Edit_StartZeit = nullptr;
    TMouseUpDownEdit* Edit_Dauer = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Endposition = nullptr;
    QCheckBox* CheckBox_Selected_StartZeit = nullptr;
    QCheckBox* CheckBox_Selected_Duration = nullptr;
    // The pages, scrolled as one where the window is smaller than they need.
    QScrollArea* ScrollBox_Pages = nullptr;
    QTabWidget* PageControl_Editor = nullptr;
    QWidget* TabSheet_Basics = nullptr;
    QPlainTextEdit* Edit_Comment = nullptr;
    QCheckBox* CheckBox_Selected_Comment = nullptr;
    QLineEdit* Edit_CommandInfos = nullptr;
    QCheckBox* CheckBox_AutoUpdate = nullptr;
    QPushButton* scButton_Goto_Prev = nullptr;
    QPushButton* scButton_Goto_Next = nullptr;
    // Click: one step; the arrow: the menu of the steps of this opening.
    QToolButton* scButton_Edit_Undo = nullptr;
    QToolButton* scButton_Edit_Redo = nullptr;
    QPushButton* scButton_OK = nullptr;
    QPushButton* scButton_Cancel = nullptr;
    QSlider* TrackBar_Transparency = nullptr;

    // ----- working copy and identity of the edited command -----
    int32_t Command_GUID = -1;
    TCommandClass Command_Class = nullptr;
    int32_t Command_Address = 0;
    int32_t Command_Channel = -1;
    int32_t Command_ChannelbasedNumber = -1;
    int32_t Command_Number = -1;
    int64_t StartZeit = 0;
    int64_t Dauer = 0;
    QString Comment;

    // Handlers of the basic page (public so that derived forms and tests
    // can run them as the controls do).
    void Edit_StartZeitExit();
    void Edit_DauerExit();
    void MouseUpDownEdit_EndpositionExit();
    void Edit_CommentChange();
    void Button_Select_PrevClick();
    void Button_Select_NextClick();
    void Button_OKClick();
    void Button_CancelClick();
    // Undo or redo of the edited command's project while the editor stays
    // open: the editor writes nothing meanwhile and reloads afterwards.
    void scButton_Edit_UndoClick() { UndoRedoSteps(false, 1); }
    void scButton_Edit_RedoClick() { UndoRedoSteps(true, 1); }
    bool UndoRedoSteps(bool Redo, int32_t Steps);
    // The dialogs' shared transparency (32..255) from the slider, only while
    // the slider has the focus.
    void TrackBar_TransparencyChange();
    // Alpha blending on below 255, the slider moved to the value.
    void ApplyTransparency();
    bool AlphaBlend() const { return FAlphaBlend; }
    int AlphaBlendValue() const { return FAlphaBlendValue; }

    // Edit boxes that take file names dropped from the file manager
    // (text/uri-list): the first dropped name, when it is an existing file,
    // becomes the text and the box's exit handler runs. Registered boxes get
    // their drop handling from UpdateDragDropRegistrationForAllComponents.
    void RegisterFileDropEdit(QLineEdit* Edit, std::function<void()> OnExit);
    // A drag over (Dropping false) or a drop on a registered edit box: true
    // when it is taken.
    bool DropFilesOn(QLineEdit* Edit, const QMimeData* Mime, bool Dropping);
    // Edit or combo boxes of file names: a double click shows the named file
    // in the main window's explorer (boxes registered for drops have it
    // too).
    void RegisterShowFileInExplorer(QWidget* Box);
    // The double click of a file box: when its text names an existing file
    // (links followed), the explorer shows it. Anything else does nothing.
    void ShowFileNameInExplorer(QWidget* Sender);

protected:
    // A page of PageControl_Editor for a derived form, with a vertical
    // layout to fill.
    QVBoxLayout* AddPage(const QString& Caption, QWidget*& Page);
    void closeEvent(QCloseEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    friend class TCustomCommandEditor;

    TCustomCommand* FCommand = nullptr;
    TCustomCommandEditor* FEditor = nullptr;
    bool FNeeds_Alles_Anzeigen = false;
    // The working values were changed since they were last loaded from the
    // command or written to it: by the operator, as a display asked for
    // outside a load, a transfer and the idle pass tells.
    bool FChangedValues = false;
    // The idle pass shows what a change asked for.
    bool FShowingFromIdle = false;
    void NoteChangedValues();
    bool FFormClose_Rekursion = false;
    bool FDisableUpdateToProject = false;
    QWidget* mScreenActiveControl = nullptr;
    int64_t NextTime_UpdateValues = 0;
    bool FAlphaBlend = false;
    int FAlphaBlendValue = 255;
    std::map<QLineEdit*, std::function<void()>> FDropExits;
    void FillUndoRedoMenu(bool Redo);
    void RunDropExit(QLineEdit* Edit);
};

class TCustomCommandEditor {
public:
    TCustomCommandEditor();
    virtual ~TCustomCommandEditor();
    TCustomCommandEditor(const TCustomCommandEditor&) = delete;
    TCustomCommandEditor& operator=(const TCustomCommandEditor&) = delete;

    // Opens the editor on ACommand; refused (nothing happens) while any
    // editor is open or without a command. Always false.
    bool Execute(TCustomCommand* ACommand);
    // Closes without transfer or undo.
    void CloseEditor();
    // The command lists of the edited command's project.
    TCommandListmanager* EditedCommands() const { return FManager; }
    // Loads another command into the open window: by GUID when
    // aCommand_GUID >= 0, else by index in the edited command's list (its
    // channel list for commands with channels). A missing or deleted
    // command closes the editor.
    bool SelectCommandToEdit(int32_t aCommandlistIndex, int32_t aCommand_GUID);
    void UpdateEditorFromCommand();
    void UpdateToCommands();
    // Records one change of the running pass for its undo step.
    void SomeParameterChanged_Check(TCustomCommand* ACommand, const QString& aEditDescription, bool IsFromOutside,
                                    bool IsBeforeAction);
    // True for the edited command, or for another (selected) one when
    // ApplyToSelected and it inherits from AClass.
    bool IsCommandToUpdate(TCustomCommand* ACommand, bool ApplyToSelected, TCommandClass AClass);
    bool ResetParameterChangedAndUndo();
    // Drop support of registered edit boxes: accepted for a non-empty list
    // on an edit box; when dropping, the first name becomes the box's text
    // when it names an existing file, and the box's exit handler runs.
    bool FileDragDropHandler(bool Dropping, QWidget* Sender, const QStringList& Source);
    // Installs the drop handling on every registered edit box below
    // AComponent (frames that create edit boxes later call it again).
    void UpdateDragDropRegistrationForAllComponents(QObject* AComponent);
    QString FDroppedFileName;
    // One update pass over the edited command and the selected ones; true
    // when any command changed.
    bool DoUpdateToCommands();

    TForm_CustomCommandEditor* EditorForm = nullptr;
    bool EditorForm_ExitOK = false;
    bool FirstUpdate = false;
    bool FSomeParameterChanged = false;
    bool MerkeUndo = false;
    QString ActualUndo_InfoString;
    int32_t ActualUndo_nCommandsEdited = 0;
    TCustomCommand* ActualUndo_Command = nullptr;
    bool ActualUndo_UpdateSelected = false;
    QRect mBoundsRect;
    int32_t mPageControlPageIndex = 1;

protected:
    virtual TForm_CustomCommandEditor* CreateEditorForm(QWidget* Owner);
    virtual void DoUpdateEditorFromCommand();
    virtual void DoUpdateToCommand(TCustomCommand* ACommand);

private:
    friend class TForm_CustomCommandEditor;
    void Execute_Finished();
    void UndoRedoNotify();
    TUndo_Manager* UndoManagerOf(TCustomCommand* ACommand) const;
    TUndo_Manager* FRestrictedUndoManager = nullptr;
    // The tag of the undo steps this opening records: Cancel takes back
    // those only.
    int32_t FUndoOwner = 0;
    // Records a step of this opening.
    void RecordUndo(TCommandListmanager* M, const QString& Infos, bool IsBeforeAction);
    // The manager of the edited command's project (kept: an undo step may
    // free the command).
    TCommandListmanager* FManager = nullptr;
    // Where the project's undo steps stood when this editor last loaded its
    // command or wrote to it.
    struct TUndoMark {
        int32_t UndoCount = -1;
        int32_t RedoCount = -1;
        int32_t EndIndex = -1;
        bool operator==(const TUndoMark&) const = default;
    };
    TUndoMark FSeenUndo;
    TUndoMark UndoMarkNow() const;
    // The edited command's basic values as last loaded or written.
    struct TSeenValues {
        int64_t StartZeit = 0;
        int64_t Dauer = 0;
        QString Comment;
    };
    TSeenValues FSeenValues;
    // The command's values and the project's steps are as the editor knows
    // them: loaded, or written.
    void NoteUndoSeen();
    // A step recorded by someone else (the timeline, a remote command, a
    // show-network peer) since the editor last loaded or wrote its command
    // may have changed the command: its values are loaded again, so that
    // the editor does not write its older ones over that change. True when
    // it reloaded (or closed, the command being gone). Values the operator
    // changed in the editor and not yet written stay; of the basic values
    // (position, duration, comment) those the operator left take the
    // command's.
    bool ReloadAfterOthersSteps();
    void ShowTitleOf(TCustomCommand* ACommand);
};

// ----- the program's editors -----
// How the command editors show a file in the main window's file explorer;
// the program installs it (empty: a double click on a file box does
// nothing).
std::function<void(const QString& FileName)>& CommandEditor_ShowFileInExplorer();
bool CommandEditor_IsOpen();
// Closes the open editor; true when one was open.
bool CommandEditor_CloseOpen();
// Closes the open editor when its command is not one of Commands (those of
// the project the timeline shows now); true when it closed one.
bool CommandEditor_CloseUnlessOf(const TCommandListmanager* Commands);
TForm_CustomCommandEditor* CommandEditor_OpenForm();
// The editor registered under a class name of the editor table; the plain
// editor for names without one. nullptr before start-up.
TCustomCommandEditor* CommandEditor_ByName(const QString& EditorName);
// Editors register themselves in their unit initialisation.
void CommandEditor_Register(const QString& EditorName, TCustomCommandEditor* Editor);
void CommandEditor_Unregister(const QString& EditorName);

void Initialize_CustomCommandEditor_DLG();
void Finalize_CustomCommandEditor_DLG();

} // namespace marlith
