/*
 * Shows one command in a tool window and carries the operator's changes into it, and on request
 * into the other selected commands. Execute opens the form and SelectCommandToEdit loads a command
 * into the form's working values; the field handlers change those values, and IdleAction starts a
 * transfer about every 200 ms that DoUpdateToCommands carries out and records for undo.
 * Execute_Finished ends the session with a last transfer (OK) or by taking back its own undo steps
 * (Cancel), and CloseEditor hides the form for reuse. One editor is open at a time, tracked by
 * OpenForm and the open count. FDisableUpdateToProject keeps loading and undo from being taken for
 * input, and CommandEditor_UpdateInProgress keeps transfers from nesting.
 */
#include "editors/forms/CustomCommandEditor_DLG.h"

#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/ShowModel_Interfaces.h"
#include "model/project/Undo_Manager.h"
#include "timeline/EditLock.h"
#include "ui/DialogTransparency.h"
#include "ui/WindowPlacement.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QDropEvent>
#include <QFileInfo>
#include <QSlider>
#include <QToolButton>
#include <QUrl>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QCursor>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <QSignalBlocker>
#include <exception>
#include <map>
#include <memory>

namespace marlith {

namespace {

// Raised by Execute and lowered by CloseEditor or the editor's destructor, which both hold it at 0
// or above. CommandEditor_IsOpen reads this count, while the event handlers compare themselves
// with OpenForm.
int32_t CommandEditor_OpenCount = 0;
TForm_CustomCommandEditor* OpenForm = nullptr;
// True during a transfer pass. A nested DoUpdateToCommands then returns at once, and a reload
// inside the pass leaves FirstUpdate and MerkeUndo as they are, so the pass keeps its undo step.
bool CommandEditor_UpdateInProgress = false;
std::unique_ptr<TCustomCommandEditor> CustomCommandEditor_Instance;
// Holds plain pointers and owns nothing: whoever registers an editor must keep it alive until it
// is unregistered.
std::map<QString, TCustomCommandEditor*> EditorRegistry;
// More selected commands than this make a pass a bulk pass.
constexpr int32_t BulkThreshold = 1;
const QString SelectedHint = QStringLiteral("Change this parameter for all selected commands");
const QString LogSourceGlobal = QStringLiteral("Global");

// While the main window closes, OK and Cancel only close the editor.
bool ApplicationClosing() {
    return ShowModelServices().MainWindowClosing();
}

QCheckBox* NewSelectedBox(const QString& Name, QWidget* Parent) {
    auto* box = new QCheckBox(Parent);
    // ResetApplyToSelected finds these boxes by their name, so the name has to begin with
    // "CheckBox_Selected_" (in any case) or the tick survives into the next command.
    box->setObjectName(Name);
    box->setToolTip(SelectedHint);
    return box;
}

// A control has the focus when it is the form's focused control, also while
// the window itself is not the active one.
bool Focused(const QWidget* Control) {
    return Control->hasFocus() || Control->window()->focusWidget() == Control;
}

TMouseUpDownEdit* NewTimeEdit(const QString& Name, QWidget* Parent) {
    auto* edit = new TMouseUpDownEdit(Parent);
    edit->setObjectName(Name);
    edit->SetStepsPixel(10);
    edit->setText(QStringLiteral("00:00:00.000"));
    // The whole time text stays readable, caret included.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("000:00:00.000")) + 16);
    return edit;
}

} // namespace

// ---------------------------------------------------------------------------
// The window

TForm_CustomCommandEditor::TForm_CustomCommandEditor(QWidget* Owner)
    : TFormKTRDialog(QStringLiteral("Form_CustomCommandEditor"), Owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("Edit command"));
    setMinimumSize(360, 200);
    // Due at once: the first idle run with a visible window already reaches the timer.
    NextTime_UpdateValues = ProgramClockMS();

    auto* central = new QWidget(this);
    auto* main = new QVBoxLayout(central);
    auto* top = new QWidget(central);
    top->setObjectName(QStringLiteral("Panel_StartZeitDauerZeitFormat"));
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 0);

    auto* startBox = new QGroupBox(QStringLiteral("Position"), top);
    startBox->setObjectName(QStringLiteral("GroupBox_StartZeit"));
    startBox->setToolTip(QStringLiteral("Edit the position (start-time) of the command"));
    auto* startRow = new QHBoxLayout(startBox);
    Edit_StartZeit = NewTimeEdit(QStringLiteral("Edit_StartZeit"), startBox);
    CheckBox_Selected_StartZeit = NewSelectedBox(QStringLiteral("CheckBox_Selected_StartZeit"), startBox);
    startRow->addWidget(Edit_StartZeit);
    startRow->addWidget(CheckBox_Selected_StartZeit, 0, Qt::AlignTop | Qt::AlignRight);

    auto* durBox = new QGroupBox(QStringLiteral("Duration"), top);
    durBox->setObjectName(QStringLiteral("GroupBox_Dauer"));
    durBox->setToolTip(QStringLiteral("Edit the duration of the command"));
    auto* durRow = new QHBoxLayout(durBox);
    Edit_Dauer = NewTimeEdit(QStringLiteral("Edit_Dauer"), durBox);
    MouseUpDownEdit_Endposition = NewTimeEdit(QStringLiteral("MouseUpDownEdit_Endposition"), durBox);
    CheckBox_Selected_Duration = NewSelectedBox(QStringLiteral("CheckBox_Selected_Duration"), durBox);
    durRow->addWidget(Edit_Dauer);
    durRow->addWidget(new QLabel(QStringLiteral("->"), durBox));
    durRow->addWidget(new QLabel(QStringLiteral("Endpos."), durBox));
    durRow->addWidget(MouseUpDownEdit_Endposition);
    durRow->addWidget(CheckBox_Selected_Duration, 0, Qt::AlignTop | Qt::AlignRight);
    topRow->addWidget(startBox);
    topRow->addWidget(durBox);
    main->addWidget(top);

    // The pages scroll as one where the window is smaller than they need
    // (a small screen), instead of squeezing their fields; elsewhere the
    // window opens as large as its largest page (FitToContent).
    ScrollBox_Pages = new QScrollArea(central);
    ScrollBox_Pages->setObjectName(QStringLiteral("ScrollBox_Pages"));
    ScrollBox_Pages->setFrameShape(QFrame::NoFrame);
    ScrollBox_Pages->setWidgetResizable(true);
    PageControl_Editor = new QTabWidget(ScrollBox_Pages);
    PageControl_Editor->setObjectName(QStringLiteral("PageControl_Editor"));
    ScrollBox_Pages->setWidget(PageControl_Editor);
    main->addWidget(ScrollBox_Pages, 1);
    QVBoxLayout* basics = AddPage(QStringLiteral("Comment"), TabSheet_Basics);
    TabSheet_Basics->setObjectName(QStringLiteral("TabSheet_Basics"));
    auto* commentBox = new QGroupBox(TabSheet_Basics);
    commentBox->setObjectName(QStringLiteral("GroupBox_Comment"));
    auto* commentRow = new QHBoxLayout(commentBox);
    Edit_Comment = new QPlainTextEdit(commentBox);
    Edit_Comment->setObjectName(QStringLiteral("Edit_Comment"));
    Edit_Comment->setToolTip(QStringLiteral(
        "Enter a comment for the command in order to remember important things for your programming"));
    CheckBox_Selected_Comment = NewSelectedBox(QStringLiteral("CheckBox_Selected_Comment"), commentBox);
    commentRow->addWidget(Edit_Comment);
    commentRow->addWidget(CheckBox_Selected_Comment, 0, Qt::AlignTop | Qt::AlignRight);
    basics->addWidget(commentBox, 1);
    auto* infoBox = new QGroupBox(QStringLiteral("Internals"), TabSheet_Basics);
    infoBox->setObjectName(QStringLiteral("GroupBox_Infos"));
    auto* infoRow = new QHBoxLayout(infoBox);
    Edit_CommandInfos = new QLineEdit(infoBox);
    Edit_CommandInfos->setObjectName(QStringLiteral("Edit_CommandInfos"));
    Edit_CommandInfos->setReadOnly(true);
    infoRow->addWidget(Edit_CommandInfos);
    basics->addWidget(infoBox);

    auto* bottom = new QWidget(central);
    bottom->setObjectName(QStringLiteral("Panel_BottomButtons"));
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(0, 0, 0, 0);
    CheckBox_AutoUpdate = new QCheckBox(QStringLiteral("U"), bottom);
    CheckBox_AutoUpdate->setObjectName(QStringLiteral("CheckBox_AutoUpdate"));
    CheckBox_AutoUpdate->setToolTip(QStringLiteral("Permanently transfer all changes to the edited command(s)"));
    // Hidden, yet it still steers the timer: Execute ticks it at each opening, and
    // Timer_UpdateValuesTimer transfers nothing while it is off.
    CheckBox_AutoUpdate->hide();
    auto button = [bottom](const QString& Name, const QString& Caption, const QString& Hint) {
        auto* b = new QPushButton(Caption, bottom);
        b->setObjectName(Name);
        b->setToolTip(Hint);
        b->setAutoDefault(false);
        return b;
    };
    scButton_Goto_Prev = button(QStringLiteral("scButton_Goto_Prev"), QStringLiteral("Prev"),
                                QStringLiteral("Select and edit previous command"));
    scButton_Goto_Next = button(QStringLiteral("scButton_Goto_Next"), QStringLiteral("Next"),
                                QStringLiteral("Select and edit next command"));
    auto stepButton = [bottom](const QString& Name, const QString& Caption, const QString& Hint) {
        auto* b = new QToolButton(bottom);
        b->setObjectName(Name);
        b->setText(Caption);
        b->setToolTip(Hint);
        b->setPopupMode(QToolButton::MenuButtonPopup);
        return b;
    };
    scButton_Edit_Undo = stepButton(QStringLiteral("scButton_Edit_Undo"), QStringLiteral("Undo"),
                                    QStringLiteral("Undo the last editing"));
    scButton_Edit_Redo = stepButton(QStringLiteral("scButton_Edit_Redo"), QStringLiteral("Redo"),
                                    QStringLiteral("Redo: 'Undo the last undo'"));
    for (const bool redo : {false, true}) {
        auto* menu = new QMenu(redo ? scButton_Edit_Redo : scButton_Edit_Undo);
        menu->setObjectName(redo ? QStringLiteral("PopupMenu_Redo") : QStringLiteral("PopupMenu_Undo"));
        // Filled at the moment it opens, so the entries match the undo manager's steps at that
        // time.
        connect(menu, &QMenu::aboutToShow, this, [this, redo] { FillUndoRedoMenu(redo); });
        (redo ? scButton_Edit_Redo : scButton_Edit_Undo)->setMenu(menu);
    }
    scButton_OK = button(QStringLiteral("scButton_OK"), QStringLiteral("OK"), QString());
    scButton_Cancel = button(QStringLiteral("scButton_Cancel"), QStringLiteral("Cancel"),
                             QStringLiteral("Undo the last editing"));
    TrackBar_Transparency = new QSlider(Qt::Horizontal, bottom);
    TrackBar_Transparency->setObjectName(QStringLiteral("TrackBar_Transparency"));
    TrackBar_Transparency->setRange(32, 255);
    TrackBar_Transparency->setSingleStep(16);
    TrackBar_Transparency->setPageStep(32);
    TrackBar_Transparency->setTickInterval(128);
    TrackBar_Transparency->setTickPosition(QSlider::TicksBelow);
    // Set before valueChanged is connected, so building the window does not touch the stored
    // transparency. ApplyTransparency brings the slider to the stored value when the window is
    // shown.
    TrackBar_Transparency->setValue(255);
    TrackBar_Transparency->setMaximumWidth(80);
    TrackBar_Transparency->setToolTip(QStringLiteral("Adjust transparency of dialog"));
    bottomRow->addWidget(TrackBar_Transparency);
    bottomRow->addWidget(CheckBox_AutoUpdate);
    bottomRow->addWidget(scButton_Goto_Prev);
    bottomRow->addWidget(scButton_Goto_Next);
    bottomRow->addStretch(1);
    bottomRow->addWidget(scButton_Edit_Undo);
    bottomRow->addWidget(scButton_Edit_Redo);
    bottomRow->addWidget(scButton_OK);
    bottomRow->addWidget(scButton_Cancel);
    main->addWidget(bottom);
    setCentralWidget(central);

    for (TMouseUpDownEdit* e : {Edit_StartZeit, Edit_Dauer, MouseUpDownEdit_Endposition}) {
        void (TForm_CustomCommandEditor::*handler)() = e == Edit_StartZeit ? &TForm_CustomCommandEditor::Edit_StartZeitExit
                                                       : e == Edit_Dauer
                                                           ? &TForm_CustomCommandEditor::Edit_DauerExit
                                                           : &TForm_CustomCommandEditor::MouseUpDownEdit_EndpositionExit;
        // Change and exit share one handler, so stepping the value and leaving the field commit in
        // the same way. The handler itself checks that its field has the focus.
        e->OnChange = [this, handler](QObject*) { (this->*handler)(); };
        e->OnExit = e->OnChange;
    }
    connect(Edit_Comment, &QPlainTextEdit::textChanged, this, [this] { Edit_CommentChange(); });
    connect(scButton_Goto_Prev, &QPushButton::clicked, this, [this] { Button_Select_PrevClick(); });
    connect(scButton_Goto_Next, &QPushButton::clicked, this, [this] { Button_Select_NextClick(); });
    connect(scButton_Edit_Undo, &QToolButton::clicked, this, [this] { scButton_Edit_UndoClick(); });
    connect(scButton_Edit_Redo, &QToolButton::clicked, this, [this] { scButton_Edit_RedoClick(); });
    connect(TrackBar_Transparency, &QSlider::valueChanged, this, [this] { TrackBar_TransparencyChange(); });
    connect(scButton_OK, &QPushButton::clicked, this, [this] { Button_OKClick(); });
    connect(scButton_Cancel, &QPushButton::clicked, this, [this] { Button_CancelClick(); });
}

TForm_CustomCommandEditor::~TForm_CustomCommandEditor() {
    // The edits go with the widgets after this body has run: their
    // removal from the map must not reach it then.
    for (const auto& entry : FDropExits)
        disconnect(entry.first, &QObject::destroyed, this, nullptr);
    FDropExits.clear();
    if (OpenForm == this)
        OpenForm = nullptr;
    // Form and editor point at each other without ownership checks. When the form goes first, the
    // editor's pointer is cleared here; when the editor goes first, its destructor has already set
    // FEditor to null.
    if (FEditor && FEditor->EditorForm == this)
        FEditor->EditorForm = nullptr;
}

QSize TForm_CustomCommandEditor::ContentSize() const {
    // Every page whole and every tab in view, with the rows above and below
    // the pages; measured in the style the window shows in. A page takes
    // the tab row and the page frame (6 px each side) besides its own size.
    ensurePolished();
    constexpr int PageFrame = 12;
    const QSize tabs = PageControl_Editor->tabBar()->sizeHint();
    QSize pages = PageControl_Editor->sizeHint().expandedTo(PageControl_Editor->minimumSizeHint());
    for (int i = 0; i < PageControl_Editor->count(); ++i)
        if (PageControl_Editor->isTabVisible(i))
            pages = pages.expandedTo(PageControl_Editor->widget(i)->sizeHint() +
                                     QSize(PageFrame, PageFrame + tabs.height()));
    // Wide enough for the whole tab row, with 4 px to spare.
    pages.setWidth(std::max(pages.width(), tabs.width() + 4));
    const QWidget* central = centralWidget();
    const QMargins margins = central->layout() ? central->layout()->contentsMargins() : QMargins();
    const QSize around = central->sizeHint();
    // Swaps the scroll area's own size hint for the height the pages really need. With a central
    // hint of 400, a scroll area hint of 200 and pages of 350, the result is 400 - 200 + 350 =
    // 550.
    return QSize(std::max(around.width(), pages.width() + margins.left() + margins.right()),
                 around.height() - ScrollBox_Pages->sizeHint().height() + pages.height());
}

void TForm_CustomCommandEditor::FitToContent() {
    // Grown to what the pages need, never beyond the work area the window
    // opens in (less its title bar and borders), where the pages scroll.
    QSize want = size().expandedTo(ContentSize());
    const QRect area = GetDialogAreaRect(QCursor::pos());
    // The first step can only enlarge the window; this bound can also shrink it. A work area of
    // 1280 x 720 leaves at most 1264 x 680. An empty area means no limit and no moving.
    if (!area.isEmpty())
        want = want.boundedTo(area.size() - QSize(16, 40));
    if (want != size())
        resize(want);
    // Grown from where it was placed, it stays inside that area.
    if (!area.isEmpty())
        if (const QRect inside = ClipRectIntoArea(geometry(), area); inside != geometry())
            setGeometry(inside);
}

// Hands the new page back through Page and returns its layout for the caller to fill. The tab
// widget owns the page.
QVBoxLayout* TForm_CustomCommandEditor::AddPage(const QString& Caption, QWidget*& Page) {
    Page = new QWidget(PageControl_Editor);
    auto* layout = new QVBoxLayout(Page);
    PageControl_Editor->addTab(Page, Caption);
    return layout;
}

QString TForm_CustomCommandEditor::PositionToStr(int64_t Position) {
    const TGlobalMediaManager* gmm = GlobalMediaManager();
    // Uses the same fallback rate as StrToPosition when there is no media manager, so a text shown
    // here is read back on the same scale.
    return SamplesToZeitFormatStr(Position, gmm ? gmm->SampleRate() : 10000000,
                                  static_cast<TZeitFormat>(TimeFormat.load()), false);
}

bool TForm_CustomCommandEditor::StrToPosition(const QString& Text, int64_t& Position) {
    const TGlobalMediaManager* gmm = GlobalMediaManager();
    int64_t value = 0;
    // Position is written only on success. The field handlers rely on this: they pass their
    // working value directly and ignore the result.
    if (!TimeTextToValue(value, gmm ? gmm->SampleRate() : 10000000, Text, false))
        return false;
    Position = value;
    return true;
}

void TForm_CustomCommandEditor::NoteChangedValues() {
    // Marks that the working values may hold input the command does not have yet;
    // ReloadAfterOthersSteps then merges instead of loading over them. Refreshes that come from
    // idle time, from a running pass or under the disable flag are not input and do not count.
    // NoteUndoSeen clears the mark.
    if (!FDisableUpdateToProject && !FShowingFromIdle && !CommandEditor_UpdateInProgress && FCommand &&
        OpenForm == this)
        FChangedValues = true;
}

void TForm_CustomCommandEditor::Alles_Anzeigen() {
    if (!FCommand)
        return;
    // Has to come before the disable flag is raised below, because NoteChangedValues ignores calls
    // made under it.
    NoteChangedValues();
    scButton_Goto_Prev->setEnabled(!FCommand->IsFirstCommandOfAddressAndChannel());
    scButton_Goto_Next->setEnabled(!FCommand->IsLastCommandOfAddressAndChannel());
    // Texts set here never echo into the commands.
    const bool old = FDisableUpdateToProject;
    FDisableUpdateToProject = true;
    // Setting the text again would reset the caret, so a focused or unchanged comment is left
    // alone.
    if (!Focused(Edit_Comment) && Edit_Comment->toPlainText() != FCommand->Comment())
        Edit_Comment->setPlainText(FCommand->Comment());
    TabSheet_Basics->setToolTip(QStringLiteral("Comment: \n") + Comment);
    // The time fields show what the command holds, not the working values. A value the command did
    // not take over is therefore replaced by the real one at the next refresh.
    Edit_StartZeit->SetText(PositionToStr(FCommand->StartZeit()));
    Edit_Dauer->SetText(PositionToStr(FCommand->Dauer()));
    MouseUpDownEdit_Endposition->SetText(PositionToStr(FCommand->StartZeit() + FCommand->Dauer()));
    FDisableUpdateToProject = old;
}

void TForm_CustomCommandEditor::SavePages() {
    // The page index lives in the editor, because a reload or a later opening reads it back from
    // there.
    if (FEditor)
        FEditor->mPageControlPageIndex = PageControl_Editor->currentIndex();
}

void TForm_CustomCommandEditor::RestorePages() {
    // A remembered index that does not fit the present tabs leaves the current page in place.
    if (FEditor && FEditor->mPageControlPageIndex >= 0 && FEditor->mPageControlPageIndex < PageControl_Editor->count())
        PageControl_Editor->setCurrentIndex(FEditor->mPageControlPageIndex);
}

void TForm_CustomCommandEditor::UndoRedo_DoneAction() {
    // The next change then records a fresh state before it is applied. IdleAction calls this when
    // the focus moves, so the changes made while staying in one field belong together for undo.
    if (FEditor)
        FEditor->FirstUpdate = true;
}

void TForm_CustomCommandEditor::UpdateToProject() {
    // The check against OpenForm stops a form that is still visible but no longer the open one
    // from writing.
    if (!FDisableUpdateToProject && isVisible() && FEditor && OpenForm == this)
        FEditor->DoUpdateToCommands();
}

void TForm_CustomCommandEditor::ResetApplyToSelected() {
    // Searches the whole widget tree, so boxes on pages added by AddPage are reset too if they
    // follow the naming.
    for (QCheckBox* box : findChildren<QCheckBox*>())
        if (box->objectName().toLower().startsWith(QLatin1String("checkbox_selected_")))
            box->setChecked(false);
}

void TForm_CustomCommandEditor::IdleAction(int64_t IdleTime) {
    // The order matters: a pending display runs first, then steps recorded by others are taken in,
    // then a focus change starts a new undo step, and the timed transfer comes last so that it
    // works on the current state.
    TFormKTRDialog::IdleAction(IdleTime);
    if (!isVisible())
        return;
    if (FNeeds_Alles_Anzeigen) {
        // Tells NoteChangedValues that this refresh is the program's own. Both flags are also
        // cleared when the display throws; otherwise the same failing refresh would run again at
        // each idle call and later input would not be noted.
        FShowingFromIdle = true;
        try {
            Alles_Anzeigen();
        } catch (...) {
            FNeeds_Alles_Anzeigen = false;
            FShowingFromIdle = false;
            throw;
        }
        FNeeds_Alles_Anzeigen = false;
        FShowingFromIdle = false;
    }
    // A step someone else recorded (the timeline, a remote command, a
    // show-network peer) is taken in at once, before the next transfer.
    if (FEditor && OpenForm == this && !FDisableUpdateToProject && !ApplicationClosing())
        FEditor->ReloadAfterOthersSteps();
    // Asked a second time because the reload may have closed the dialog.
    if (!isVisible())
        return;
    QWidget* focused = QApplication::focusWidget();
    if (focused != mScreenActiveControl) {
        mScreenActiveControl = focused;
        UndoRedo_DoneAction();
    }
    const int64_t now = ProgramClockMS();
    if (now >= NextTime_UpdateValues) {
        Timer_UpdateValuesTimer();
        // The clock is read again, so the 200 ms count from the end of the transfer. One that
        // starts at 1000 and takes 50 ms is followed by the next at 1250 or later.
        NextTime_UpdateValues = ProgramClockMS() + 200;
    }
}

void TForm_CustomCommandEditor::Timer_UpdateValuesTimer() {
    // While the application closes, nothing more is written.
    if (FDisableUpdateToProject || ApplicationClosing())
        return;
    if (CheckBox_AutoUpdate->isChecked() && !CommandEditor_UpdateInProgress && isVisible() && OpenForm == this)
        UpdateToProject();
}

// A time text without a value keeps the previous working value.
void TForm_CustomCommandEditor::Edit_StartZeitExit() {
    // Only the field the operator is in gets parsed, so a time text the program puts into it
    // without focus is not read back as input.
    if (!Focused(Edit_StartZeit) || FDisableUpdateToProject)
        return;
    StrToPosition(Edit_StartZeit->text(), StartZeit);
    if (FEditor)
        FEditor->UpdateToCommands();
    Force_Alles_Anzeigen();
}

void TForm_CustomCommandEditor::Edit_DauerExit() {
    if (!Focused(Edit_Dauer) || FDisableUpdateToProject)
        return;
    StrToPosition(Edit_Dauer->text(), Dauer);
    if (FEditor)
        FEditor->UpdateToCommands();
    Force_Alles_Anzeigen();
}

void TForm_CustomCommandEditor::MouseUpDownEdit_EndpositionExit() {
    if (!Focused(MouseUpDownEdit_Endposition) || FDisableUpdateToProject || !FCommand)
        return;
    int64_t end = 0;
    // The end position has no working value of its own and is turned into a duration. With a start
    // at 2 s, an end of 5 s gives a duration of 3 s. The start is the one stored in the command,
    // the same one the display adds to the duration.
    if (StrToPosition(MouseUpDownEdit_Endposition->text(), end))
        Dauer = end - FCommand->StartZeit();
    if (FEditor)
        FEditor->UpdateToCommands();
    Force_Alles_Anzeigen();
}

void TForm_CustomCommandEditor::Edit_CommentChange() {
    if (FFormClose_Rekursion || FDisableUpdateToProject)
        return;
    // Only the working copy changes here. The next timed transfer writes it to the command, or the
    // final one on OK, so typing does not start a transfer for each key.
    Comment = Edit_Comment->toPlainText();
    Force_Alles_Anzeigen();
}

void TForm_CustomCommandEditor::Button_Select_PrevClick() {
    // Commands with channels are counted within their channel, others within the whole list. In
    // channel 2 with channel-based number 5 this asks for index 4. The -1 for the GUID selects by
    // index. An index beyond the channel's commands finds nothing and closes the dialog, which is
    // why Alles_Anzeigen disables the button at the first command.
    if (FEditor)
        FEditor->SelectCommandToEdit((Command_Channel >= 0 ? Command_ChannelbasedNumber : Command_Number) - 1, -1);
}

void TForm_CustomCommandEditor::Button_Select_NextClick() {
    if (FEditor)
        FEditor->SelectCommandToEdit((Command_Channel >= 0 ? Command_ChannelbasedNumber : Command_Number) + 1, -1);
}

void TForm_CustomCommandEditor::Button_OKClick() {
    if (!FEditor)
        return;
    FEditor->EditorForm_ExitOK = true;
    // The flag below is raised after the finish, since the last transfer needs it lowered. It then
    // stays up until the next Execute lowers it.
    FEditor->Execute_Finished();
    FDisableUpdateToProject = true;
}

void TForm_CustomCommandEditor::Button_CancelClick() {
    if (!FEditor)
        return;
    // Raised first, so no transfer can slip in between the click and the taking back of the steps.
    FDisableUpdateToProject = true;
    FEditor->EditorForm_ExitOK = false;
    FEditor->Execute_Finished();
}

// Closing the window by its frame is Cancel.
void TForm_CustomCommandEditor::closeEvent(QCloseEvent* Event) {
    // The form is kept for the next opening, so a close request is turned into hiding.
    Event->ignore();
    if (FFormClose_Rekursion || !isVisible() || !FEditor || OpenForm != this) {
        hide();
        return;
    }
    // Held for the whole close, so hideEvent does not end the session a second time and changes to
    // the comment field are ignored.
    FFormClose_Rekursion = true;
    FEditor->EditorForm_ExitOK = false;
    FEditor->Execute_Finished();
    FFormClose_Rekursion = false;
    hide();
}

void TForm_CustomCommandEditor::hideEvent(QHideEvent* Event) {
    TFormKTRDialog::hideEvent(Event);
    // Covers a window hidden by some other way than the buttons or the frame: the session ends,
    // without a last transfer and without taking steps back. CloseEditor clears OpenForm before it
    // hides the form, so its own hiding does not come back in here.
    if (OpenForm == this && FEditor && !FFormClose_Rekursion && FCommand)
        FEditor->CloseEditor();
}

void TForm_CustomCommandEditor::showEvent(QShowEvent* Event) {
    TFormKTRDialog::showEvent(Event);
    ApplyTransparency();
}

void TForm_CustomCommandEditor::TrackBar_TransparencyChange() {
    if (!Focused(TrackBar_Transparency))
        return;
    // The lower limit of 32 keeps the window visible, at about 13 percent opacity (32 / 255).
    SetTransparency_Dialogs(static_cast<uint8_t>(std::clamp(TrackBar_Transparency->value(), 32, 255)));
    ApplyTransparency();
}

void TForm_CustomCommandEditor::ApplyTransparency() {
    const int value = Transparency_Dialogs();
    FAlphaBlend = value < 255;
    FAlphaBlendValue = value;
    setWindowOpacity(FAlphaBlend ? value / 255.0 : 1.0);
    if (TrackBar_Transparency->value() != value) {
        // Blocked because moving the slider here only mirrors the stored value. A value of 128
        // shows as an opacity of about 0.5, and 255 as fully opaque.
        const QSignalBlocker block(TrackBar_Transparency);
        TrackBar_Transparency->setValue(value);
    }
}

bool TForm_CustomCommandEditor::UndoRedoSteps(bool Redo, int32_t Steps) {
    // Refused while a project or macro loads and while editing is locked. Each refusal comes
    // before the flag is raised and the focus cleared, so the dialog is left as it was.
    if (!FEditor || !FCommand || OpenForm != this || Steps <= 0)
        return false;
    if (const TGlobalMediaManager* gmm = GlobalMediaManager(); gmm && (gmm->GetIsLoading() || gmm->IsMacroLoading()))
        return false;
    TUndo_Manager* undo = FEditor->UndoManagerOf(FCommand);
    if (!undo)
        return false;
    TCommandListmanager* m = FCommand->ParentCommandListManager();
    if (EditingLockedRefuses(m ? dynamic_cast<TMehrSpurProjekt*>(m->MehrSpurProjekt()) : nullptr,
                             Redo ? QStringLiteral("Redo") : QStringLiteral("Undo")))
        return false;
    // The restore may free the edited command: its notification reloads the
    // editor by the actual command, or closes it.
    FDisableUpdateToProject = true;
    SavePages();
    // Done under the raised flag: the time handlers then return early, so a half-typed text is not
    // committed before the undo, and the unfocused field can show the restored value.
    if (QWidget* w = focusWidget())
        w->clearFocus();
    const bool done = Redo ? undo->Redo(Steps) : undo->Undo(Steps, true);
    // The undo manager's notification may have closed the editor during the call, in which case
    // there is nothing left to show.
    if (OpenForm == this) {
        RestorePages();
        Alles_Anzeigen();
    }
    FDisableUpdateToProject = false;
    UndoRedo_DoneAction();
    return done;
}

// The steps after the opening's base step, newest first.
void TForm_CustomCommandEditor::FillUndoRedoMenu(bool Redo) {
    QMenu* menu = (Redo ? scButton_Edit_Redo : scButton_Edit_Undo)->menu();
    menu->clear();
    TUndo_Manager* undo = FEditor && FCommand ? FEditor->UndoManagerOf(FCommand) : nullptr;
    if (!undo)
        return;
    for (const TUndoMenuItem& item : Redo ? undo->RedoMenuItems() : undo->UndoMenuItems()) {
        // The entry's Tag is passed on as the number of steps, so a click on an entry further down
        // goes through the newer ones in one call.
        const int32_t steps = item.Tag;
        menu->addAction(item.Caption, this, [this, Redo, steps] { UndoRedoSteps(Redo, steps); });
    }
}

void TForm_CustomCommandEditor::RegisterFileDropEdit(QLineEdit* Edit, std::function<void()> OnExit) {
    if (!Edit)
        return;
    // Has to be set before the registration below, which skips edits without this property.
    Edit->setProperty("DragDropEvent_Files", true);
    // Frames that go take their edits with them.
    if (FDropExits.find(Edit) == FDropExits.end())
        connect(Edit, &QObject::destroyed, this, [this, Edit] { FDropExits.erase(Edit); });
    // Registering the same edit again replaces its exit handler, while the removal on destruction
    // is connected once. Without that removal the map would keep a dangling key.
    FDropExits[Edit] = std::move(OnExit);
    if (FEditor)
        FEditor->UpdateDragDropRegistrationForAllComponents(Edit);
    RegisterShowFileInExplorer(Edit);
}

void TForm_CustomCommandEditor::RegisterShowFileInExplorer(QWidget* Box) {
    if (!Box)
        return;
    // An editable combo box gets its clicks through its line edit.
    QWidget* target = Box;
    if (auto* combo = qobject_cast<QComboBox*>(Box); combo && combo->lineEdit())
        target = combo->lineEdit();
    // One event filter serves both drops and double clicks; eventFilter tells them apart by these
    // properties.
    target->setProperty("ShowFileNameInExplorer", true);
    target->removeEventFilter(this);
    target->installEventFilter(this);
}

void TForm_CustomCommandEditor::ShowFileNameInExplorer(QWidget* Sender) {
    QString file;
    if (auto* edit = qobject_cast<QLineEdit*>(Sender))
        file = edit->text();
    else if (auto* combo = qobject_cast<QComboBox*>(Sender))
        file = combo->currentText();
    else
        return;
    file = file.trimmed();
    const auto& show = CommandEditor_ShowFileInExplorer();
    // An empty name, a file that does not exist or an unset handler makes the double click do
    // nothing here.
    if (!file.isEmpty() && show && FileExistsFollowLink(file))
        show(file);
}

// Drops of file names onto registered edit boxes (text/uri-list) and the
// double click of file boxes.
bool TForm_CustomCommandEditor::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonDblClick && Watched->property("ShowFileNameInExplorer").toBool()) {
        auto* w = static_cast<QWidget*>(Watched);
        auto* combo = qobject_cast<QComboBox*>(w->parentWidget());
        // A click inside an editable combo box arrives at its line edit, so the combo box is
        // passed on in its place. The event is not consumed and goes on to the base class.
        ShowFileNameInExplorer(combo && combo->lineEdit() == w ? static_cast<QWidget*>(combo) : w);
    }
    auto* edit = qobject_cast<QLineEdit*>(Watched);
    if (edit && FEditor && edit->property("DragDropEvent_Files").toBool() &&
        (Event->type() == QEvent::DragEnter || Event->type() == QEvent::DragMove || Event->type() == QEvent::Drop)) {
        // Enter and move events derive from QDropEvent in Qt, so one cast fits the three types
        // tested above. Returning true afterwards keeps the line edit from inserting the dropped
        // address as text by itself.
        auto* drop = static_cast<QDropEvent*>(Event);
        if (DropFilesOn(edit, drop->mimeData(), Event->type() == QEvent::Drop))
            drop->acceptProposedAction();
        else
            drop->ignore();
        return true;
    }
    return TFormKTRDialog::eventFilter(Watched, Event);
}

bool TForm_CustomCommandEditor::DropFilesOn(QLineEdit* Edit, const QMimeData* Mime, bool Dropping) {
    QStringList names;
    // Entries that are not local files are dropped from the list. If none remain, the handler gets
    // an empty list and refuses the drag.
    if (Mime && Mime->hasFormat(QStringLiteral("text/uri-list")))
        for (const QUrl& url : Mime->urls())
            if (url.isLocalFile())
                names << url.toLocalFile();
    return FEditor && FEditor->FileDragDropHandler(Dropping, Edit, names);
}

void TForm_CustomCommandEditor::RunDropExit(QLineEdit* Edit) {
    // Setting a dropped name does not move the focus, so the commit that leaving the field would
    // bring is run here. A registered handler goes before the edit's own OnExit, which serves as
    // fallback when none is set.
    auto it = FDropExits.find(Edit);
    if (it != FDropExits.end() && it->second)
        it->second();
    else if (auto* e = qobject_cast<TMouseUpDownEdit*>(Edit); e && e->OnExit)
        e->OnExit(e);
}

// Enter in a one-line edit commits its value at once.
void TForm_CustomCommandEditor::keyReleaseEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
        if (auto* edit = qobject_cast<TMouseUpDownEdit*>(QApplication::focusWidget()); edit && edit->OnExit)
            edit->OnExit(edit);
    }
    TFormKTRDialog::keyReleaseEvent(Event);
}

// ---------------------------------------------------------------------------
// The editor

TCustomCommandEditor::TCustomCommandEditor() = default;

TCustomCommandEditor::~TCustomCommandEditor() {
    if (EditorForm) {
        // An editor destroyed while open gives its place back, so another one can be opened.
        // OpenForm is cleared before the form is deleted so that the form's hide handling does not
        // call back into this object.
        if (OpenForm == EditorForm) {
            OpenForm = nullptr;
            CommandEditor_OpenCount = std::max(0, CommandEditor_OpenCount - 1);
        }
        EditorForm->FEditor = nullptr;
        delete EditorForm;
        EditorForm = nullptr;
    }
}

TForm_CustomCommandEditor* TCustomCommandEditor::CreateEditorForm(QWidget* Owner) {
    return new TForm_CustomCommandEditor(Owner);
}

void TCustomCommandEditor::RecordUndo(TCommandListmanager* M, const QString& Infos, bool IsBeforeAction) {
    // Records one undo step in this opening's name. The owner number set on the undo manager lets
    // Cancel and ReloadAfterOthersSteps tell own steps from those of others. M must belong to a
    // project; both callers test that first.
    TUndo_Manager* undo = FRestrictedUndoManager;
    const int32_t before = undo ? undo->RecordingOwner() : 0;
    if (undo)
        undo->SetRecordingOwner(FUndoOwner);
    // The step holds the edited command whatever is selected now.
    TCustomCommand* const holds = M->UndoStepAlsoHolds;
    TCustomCommand* const edited = EditorForm ? EditorForm->FCommand : nullptr;
    // A command from another list manager is not attached, as the step covers M.
    if (edited && edited->ParentCommandListManager() == M)
        M->UndoStepAlsoHolds = edited;
    // Puts the previous owner and held command back when the scope ends, also if recording throws.
    // Otherwise later steps by others would carry this editor's number and be taken back by
    // Cancel.
    struct TBack {
        TUndo_Manager* Undo;
        int32_t Owner;
        TCommandListmanager* M;
        TCustomCommand* Holds;
        ~TBack() {
            if (Undo)
                Undo->SetRecordingOwner(Owner);
            M->UndoStepAlsoHolds = Holds;
        }
    } back{undo, before, M, holds};
    M->MehrSpurProjekt()->UndoManager_Merken(Infos, IsBeforeAction, true, false);
}

TUndo_Manager* TCustomCommandEditor::UndoManagerOf(TCustomCommand* ACommand) const {
    // A missing link between command, list manager and project gives null, which callers treat as
    // no undo available.
    TCommandListmanager* m = ACommand ? ACommand->ParentCommandListManager() : nullptr;
    auto* p = m ? dynamic_cast<TMehrSpurProjekt*>(m->MehrSpurProjekt()) : nullptr;
    return p ? p->UndoManager() : nullptr;
}

bool TCustomCommandEditor::Execute(TCustomCommand* ACommand) {
    // Opens the dialog without waiting for it. The result is false on each path; the outcome shows
    // later through Execute_Finished. A second call while an editor is open changes nothing.
    if (CommandEditor_IsOpen() || !ACommand)
        return false;
    ++CommandEditor_OpenCount;
    if (!EditorForm) {
        // Built at the first opening and kept. It has no parent widget, so this editor's
        // destructor deletes it.
        EditorForm = CreateEditorForm(nullptr);
        EditorForm->FEditor = this;
        UpdateDragDropRegistrationForAllComponents(EditorForm);
    }
    TForm_CustomCommandEditor* f = EditorForm;
    f->FEditor = this;
    f->FDisableUpdateToProject = false;
    f->mScreenActiveControl = nullptr;
    FirstUpdate = true;
    f->FCommand = ACommand;
    f->Command_Class = ACommand->CommandClass();
    FManager = ACommand->ParentCommandListManager();
    // Needed before the selection below, which uses Command_Channel to decide which index to pass.
    UpdateEditorFromCommand();
    if (OpenForm == f && f->isVisible())
        return false;
    OpenForm = f;
    if (mBoundsRect.isValid())
        f->setGeometry(mBoundsRect);
    f->RestorePages();
    if (TUndo_Manager* undo = UndoManagerOf(ACommand)) {
        FRestrictedUndoManager = undo;
        // Limits the undo menus to what follows this opening and asks to be told about undo and
        // redo. The new owner number then marks the steps recorded from here on, so they can be
        // found on Cancel.
        undo->PopupMenus_BaseStepRestrictor_Restrict([this](TUndo_Manager*) { UndoRedoNotify(); });
        FUndoOwner = undo->NewStepOwner();
    }
    SelectCommandToEdit(f->Command_Channel < 0 ? ACommand->CommandList_Index() : ACommand->ChannelbasedCommandList_Index(),
                        -1);
    // Selecting may find the command deleted and close the editor again; showing the form then
    // would leave a window without a command.
    if (!EditorForm || OpenForm != f)
        return false; // the command was gone
    f->FDisableUpdateToProject = false;
    EditorForm_ExitOK = false;
    f->show();
    // Once placed (the first showing takes its stored bounds then), as
    // large as the pages need.
    f->FitToContent();
    // Ticked after the command is loaded, so the timed transfers begin with working values that
    // match it.
    f->CheckBox_AutoUpdate->setChecked(true);
    f->ResetApplyToSelected();
    return false;
}

void TCustomCommandEditor::CloseEditor() {
    TForm_CustomCommandEditor* f = EditorForm;
    if (!f || OpenForm != f)
        return;
    // Ends the session without deciding between OK and Cancel: what has been transferred stays.
    // Position and page are saved first, while the form still has them.
    mBoundsRect = f->geometry();
    // The page (and a form's own sub-pages) for the next opening.
    f->SavePages();
    CommandEditor_OpenCount = std::max(0, CommandEditor_OpenCount - 1);
    // Cleared together with FCommand before hiding, so hideEvent sees no open session and does not
    // call back.
    OpenForm = nullptr;
    f->FCommand = nullptr;
    f->mScreenActiveControl = nullptr;
    const bool old = f->FFormClose_Rekursion;
    f->FFormClose_Rekursion = true;
    f->hide();
    f->FFormClose_Rekursion = old;
    // Lifts the limit set by Execute. With the pointer null, ReloadAfterOthersSteps does nothing
    // until the next opening.
    if (FRestrictedUndoManager) {
        FRestrictedUndoManager->PopupMenus_BaseStepRestrictor_Reset();
        FRestrictedUndoManager = nullptr;
    }
}

bool TCustomCommandEditor::SelectCommandToEdit(int32_t aCommandlistIndex, int32_t aCommand_GUID) {
    TForm_CustomCommandEditor* f = EditorForm;
    // Returns false only when there is no form or no edited command. A command that cannot be
    // found closes the dialog and still gives true, so callers must check OpenForm, as Execute
    // does.
    if (!f || !f->FCommand)
        return false;
    f->FDisableUpdateToProject = true;
    TCommandListmanager* m = FManager;
    TCustomCommand* found = nullptr;
    if (m) {
        // A GUID of 0 or more wins over the index. With -1 the index is looked up in the list of
        // the remembered class and address, within the channel if the command has one. The list is
        // not created for the lookup.
        if (aCommand_GUID >= 0) {
            found = m->CommandByGUID(aCommand_GUID);
        } else if (TCommandList* list = m->GetCommandList(f->Command_Class->ListCommandClass(), f->Command_Address, false)) {
            if (f->Command_Channel < 0) {
                found = list->GetCommand(aCommandlistIndex);
            } else if (aCommandlistIndex >= 0 &&
                       aCommandlistIndex < list->GetCommandsByChannelCountForChannel(f->Command_Channel)) {
                found = list->GetCommandsByChannel(f->Command_Channel, aCommandlistIndex);
            }
        }
    }
    if (!found || found->CommandDeleted()) {
        WriteLogEntry(QStringLiteral("Edited command was deleted -> closing dialog[") + f->windowTitle() +
                          QLatin1Char(']'),
                      LogSourceGlobal);
        CloseEditor();
    } else {
        // m is not null here, since a command can only have been found through it.
        f->FCommand = found;
        m->MultiSelect = true;
        found->SetSelected(true);
        m->MultiSelect = false;
        m->SetActualCommand(found);
        // Comes before the title, which is built from the address and channel refreshed here.
        UpdateEditorFromCommand();
        ShowTitleOf(found);
        f->SavePages();
        f->ResetApplyToSelected();
        DoUpdateEditorFromCommand();
        f->Force_Alles_Anzeigen();
        // Last, so the values just loaded become the baseline against which later changes by
        // others are compared.
        NoteUndoSeen();
    }
    f->FDisableUpdateToProject = false;
    return true;
}

void TCustomCommandEditor::ShowTitleOf(TCustomCommand* ACommand) {
    TForm_CustomCommandEditor* f = EditorForm;
    if (!f || !ACommand)
        return;
    // The title doubles as the prefix of the undo text and as a label in the log, so it is
    // refreshed whenever the edited command changes. A command with a channel is numbered within
    // it, for example "#3 at address 5, Channel 2".
    const QString name = ACommand->CommandName();
    if (f->Command_Channel < 0)
        f->setWindowTitle(QStringLiteral("Edit [%1 #%2 at address %3]")
                              .arg(name)
                              .arg(ACommand->CommandList_Index())
                              .arg(f->Command_Address));
    else
        f->setWindowTitle(QStringLiteral("Edit [%1 #%2 at address %3, Channel %4]")
                              .arg(name)
                              .arg(ACommand->ChannelbasedCommandList_Index())
                              .arg(f->Command_Address)
                              .arg(f->Command_Channel));
}

void TCustomCommandEditor::NoteUndoSeen() {
    // Takes the present undo state and command values as known and drops the mark for unsaved
    // input. To be called once form and command agree, as after a load or a finished pass.
    FSeenUndo = UndoMarkNow();
    if (TForm_CustomCommandEditor* f = EditorForm) {
        f->FChangedValues = false;
        if (const TCustomCommand* c = f->FCommand)
            FSeenValues = {c->StartZeit(), c->Dauer(), c->Comment()};
    }
}

TCustomCommandEditor::TUndoMark TCustomCommandEditor::UndoMarkNow() const {
    // Without an undo manager the mark is a default one. Otherwise a difference in one of the
    // three numbers is enough to make ReloadAfterOthersSteps look closer.
    if (!FRestrictedUndoManager)
        return {};
    return {FRestrictedUndoManager->UndoCount(), FRestrictedUndoManager->RedoCount(),
            FRestrictedUndoManager->EndungsIndex()};
}

bool TCustomCommandEditor::ReloadAfterOthersSteps() {
    TForm_CustomCommandEditor* f = EditorForm;
    // Returns true when the values were loaded again or the dialog was closed, and false when
    // nothing foreign happened or the operator's changes were kept. It does nothing during a pass,
    // whose own steps are noted at its end.
    if (!f || OpenForm != f || !f->FCommand || !FRestrictedUndoManager || CommandEditor_UpdateInProgress)
        return false;
    const TUndoMark now = UndoMarkNow();
    if (now == FSeenUndo)
        return false;
    // Stored before the owner is tested, so a step is examined once even if it turns out to be
    // this editor's own.
    FSeenUndo = now;
    if (FUndoOwner != 0 && FRestrictedUndoManager->NewestStepOwner() == FUndoOwner)
        return false;
    // The command again by its GUID (the step may have replaced it); the
    // apply-to-selected boxes and the page stay as the operator left them.
    TCustomCommand* found = FManager ? FManager->CommandByGUID(f->Command_GUID) : nullptr;
    if (!found || found->CommandDeleted()) {
        WriteLogEntry(QStringLiteral("Edited command was deleted -> closing dialog[") + f->windowTitle() +
                          QLatin1Char(']'),
                      LogSourceGlobal);
        CloseEditor();
        return true;
    }
    // Values the operator changed and that are not written yet (the transfer
    // takes them at its next tick, a field when it is left, OK at the end)
    // are not loaded over: they go in with that transfer. The basic values
    // the operator left take the change recorded meanwhile.
    if (f->FChangedValues && !f->FDisableUpdateToProject) {
        f->FCommand = found;
        UpdateEditorFromCommand();
        ShowTitleOf(found);
        // A three-way merge: a working value equal to the last seen one was not touched here and
        // takes the new value. With a seen start of 100 and a new one of 300, a working 100
        // becomes 300, while a working 150 stays and is written by the next transfer.
        if (f->StartZeit == FSeenValues.StartZeit)
            f->StartZeit = found->StartZeit();
        if (f->Dauer == FSeenValues.Dauer)
            f->Dauer = found->Dauer();
        if (f->Comment == FSeenValues.Comment)
            f->Comment = found->Comment();
        // The command's present values become the baseline, so the next foreign change is compared
        // with them and not with the older ones.
        FSeenValues = {found->StartZeit(), found->Dauer(), found->Comment()};
        f->Force_Alles_Anzeigen();
        WriteLogEntry(QStringLiteral("Edited command changed meanwhile -> the values changed here are kept[") +
                          f->windowTitle() + QLatin1Char(']'),
                      LogSourceGlobal);
        return false;
    }
    const bool old = f->FDisableUpdateToProject;
    f->FDisableUpdateToProject = true;
    f->FCommand = found;
    UpdateEditorFromCommand();
    ShowTitleOf(found);
    DoUpdateEditorFromCommand();
    f->Alles_Anzeigen();
    // Restored before the focused field is read again, because the field handlers return early
    // while the flag is up.
    f->FDisableUpdateToProject = old;
    // What the operator is typing into the focused field (the displays leave
    // a focused field alone) is taken again, as leaving the field takes it.
    if (!old) {
        if (QWidget* focused = f->focusWidget()) {
            if (focused == f->Edit_Comment) {
                f->Edit_CommentChange();
            } else if (auto* edit = qobject_cast<TMouseUpDownEdit*>(focused); edit && edit->OnExit) {
                const bool busy = CommandEditor_UpdateInProgress;
                // Its value goes in with the pass that comes next.
                CommandEditor_UpdateInProgress = true;
                // OnExit leads through UpdateToCommands to DoUpdateToCommands, which would call
                // this method again. With the progress flag up that pass returns at once and only
                // the working value is set.
                edit->OnExit(edit);
                CommandEditor_UpdateInProgress = busy;
            }
        }
    }
    WriteLogEntry(QStringLiteral("Edited command changed meanwhile -> values loaded again[") + f->windowTitle() +
                      QLatin1Char(']'),
                  LogSourceGlobal);
    return true;
}

void TCustomCommandEditor::UpdateEditorFromCommand() {
    TForm_CustomCommandEditor* f = EditorForm;
    if (!f || !f->FCommand)
        return;
    TCustomCommand* c = f->FCommand;
    // Refreshes which command is edited, not its values; DoUpdateEditorFromCommand loads those.
    // The GUID is what later passes use to find the command again.
    f->Command_GUID = c->CommandGUID();
    f->Command_Address = c->Address();
    f->Command_Number = c->CommandList_Index();
    // -1 stands for a command without channels and is what the title, the Prev and Next buttons
    // and the selection test for.
    f->Command_Channel = c->UsesChannels() ? c->ChannelNr() : -1;
    f->Command_ChannelbasedNumber = c->ChannelbasedCommandList_Index();
    // A reload inside an update pass (the edited command changed its list)
    // keeps the pass's undo step open.
    if (!CommandEditor_UpdateInProgress)
        FirstUpdate = true;
}

void TCustomCommandEditor::DoUpdateEditorFromCommand() {
    TForm_CustomCommandEditor* f = EditorForm;
    if (!f || !f->FCommand)
        return;
    TCustomCommand* c = f->FCommand;
    // Outside a pass nothing is waiting to be recorded after a load; inside one the mark must
    // survive, or the step at the end of the pass would be lost.
    if (!CommandEditor_UpdateInProgress)
        MerkeUndo = false;
    f->StartZeit = c->StartZeit();
    f->Dauer = c->Dauer();
    f->Comment = c->Comment();
    // Builds a text such as "GUID=12, GroupIDs[3,7]"; the group part is left out when the command
    // has no groups.
    QString info = QStringLiteral("GUID=") + QString::number(c->CommandGUID());
    if (c->GroupIDCount() > 0) {
        QStringList ids;
        for (int32_t i = 0; i < c->GroupIDCount(); ++i)
            ids << QString::number(c->GroupIDs(i));
        info += QStringLiteral(", GroupIDs[") + ids.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    f->Edit_CommandInfos->setText(info);
}

void TCustomCommandEditor::DoUpdateToCommand(TCustomCommand* ACommand) {
    TForm_CustomCommandEditor* f = EditorForm;
    if (!f || !f->isVisible() || !ACommand)
        return;
    const TGlobalMediaManager* gmm = GlobalMediaManager();
    auto timeText = [gmm](int64_t P) { return gmm ? gmm->PositionToTimeStr(P, true) : QString::number(P); };
    // Runs for the edited command and then for the other selected ones, with the same three steps
    // per value: may it be written, does it differ, then announce and write. The announcement has
    // to come before the setter, since it records the state for undo. Equal values are skipped, so
    // a pass without changes leaves no step.
    if (IsCommandToUpdate(ACommand, f->CheckBox_Selected_StartZeit->isChecked(), TCustomCommand::Class()) &&
        ACommand->StartZeit() != f->StartZeit) {
        SomeParameterChanged_Check(ACommand, QStringLiteral("Position[") + timeText(f->StartZeit) + QLatin1Char(']'),
                                   false, true);
        ACommand->Setze_StartZeit(f->StartZeit);
    }
    // Commands with a fixed duration are passed over, also when the box asks for all selected
    // ones.
    if (IsCommandToUpdate(ACommand, f->CheckBox_Selected_Duration->isChecked(), TCustomCommand::Class()) &&
        !ACommand->Dauer_IsFixed() && ACommand->Dauer() != f->Dauer) {
        SomeParameterChanged_Check(ACommand, QStringLiteral("Duration[") + timeText(f->Dauer) + QLatin1Char(']'),
                                   false, true);
        ACommand->Setze_Dauer(f->Dauer);
    }
    if (IsCommandToUpdate(ACommand, f->CheckBox_Selected_Comment->isChecked(), TCustomCommand::Class()) &&
        ACommand->Comment() != f->Comment) {
        // Keeps the undo text short: up to 10 characters appear whole, longer ones as 7 characters
        // and three dots. "Hello world" has 11 and becomes "Hello w...".
        const QString shown = f->Comment.size() <= 10 ? f->Comment : f->Comment.left(7) + QStringLiteral("...");
        SomeParameterChanged_Check(ACommand, QStringLiteral("Comment[") + shown + QLatin1Char(']'), false, true);
        ACommand->SetComment(f->Comment);
    }
}

bool TCustomCommandEditor::FileDragDropHandler(bool Dropping, QWidget* Sender, const QStringList& Source) {
    auto* edit = qobject_cast<QLineEdit*>(Sender);
    // While the mouse only hovers, this answer is all that happens; the text changes on the drop
    // itself.
    const bool accepted = edit && !Source.isEmpty();
    if (accepted && Dropping) {
        // The first file is taken and the others are ignored. The name stays readable in
        // FDroppedFileName while the exit handler runs and is cleared afterwards.
        FDroppedFileName = Source.first();
        const QFileInfo info(FDroppedFileName);
        if (info.exists() && info.isFile()) {
            edit->setText(FDroppedFileName);
            if (EditorForm)
                EditorForm->RunDropExit(edit);
        }
    }
    FDroppedFileName.clear();
    return accepted;
}

void TCustomCommandEditor::UpdateDragDropRegistrationForAllComponents(QObject* AComponent) {
    if (!AComponent || !EditorForm)
        return;
    auto registerEdit = [this](QLineEdit* Edit) {
        if (!Edit->property("DragDropEvent_Files").toBool())
            return;
        Edit->removeEventFilter(EditorForm);
        Edit->installEventFilter(EditorForm);
        Edit->setAcceptDrops(true);
    };
    // findChildren leaves out the object it is called on, so a line edit passed in directly is
    // handled here.
    if (auto* edit = qobject_cast<QLineEdit*>(AComponent))
        registerEdit(edit);
    for (QLineEdit* edit : AComponent->findChildren<QLineEdit*>())
        registerEdit(edit);
}

bool TCustomCommandEditor::IsCommandToUpdate(TCustomCommand* ACommand, bool ApplyToSelected, TCommandClass AClass) {
    // A side effect the undo text depends on: SomeParameterChanged_Check adds "[+selected]" by it.
    // The question therefore has to be asked right before the change is announced, for the same
    // value.
    ActualUndo_UpdateSelected = ApplyToSelected;
    if (!ACommand)
        return false;
    // The edited command takes the value whether or not the box is ticked. Others need the tick
    // and a class that derives from AClass.
    if (EditorForm && ACommand == EditorForm->FCommand)
        return true;
    return ApplyToSelected && AClass && ACommand->CommandClass()->InheritsFrom(AClass);
}

bool TCustomCommandEditor::ResetParameterChangedAndUndo() {
    const bool result = FSomeParameterChanged;
    FSomeParameterChanged = false;
    MerkeUndo = false;
    return result;
}

void TCustomCommandEditor::SomeParameterChanged_Check(TCustomCommand* ACommand, const QString& aEditDescription,
                                                      bool IsFromOutside, bool /*IsBeforeAction*/) {
    // To be called before a value is written. The first change after FirstUpdate was raised
    // records the state as it was; later ones only mark that a step is due at the end of the pass.
    if (IsFromOutside)
        return;
    // The first change in a pass gives the step its text, later ones on another command are
    // counted. The edited command plus two selected ones makes 0, 1, 2 and ends as "[+2
    // selected]". A second value on the same command does not count again.
    if (ActualUndo_InfoString.isEmpty()) {
        ActualUndo_nCommandsEdited = 0;
        ActualUndo_InfoString = (EditorForm ? EditorForm->windowTitle() : QString()) + QStringLiteral(": ") +
                                aEditDescription;
    } else if (ACommand != ActualUndo_Command) {
        ++ActualUndo_nCommandsEdited;
    }
    TCommandListmanager* m = EditorForm && EditorForm->FCommand ? EditorForm->FCommand->ParentCommandListManager()
                                                                : nullptr;
    // A step recorded meanwhile by someone else (the timeline, a remote
    // command, shared editing) is not continued: the change starts a step
    // of its own.
    if (EditorForm && !FirstUpdate && !MerkeUndo && FRestrictedUndoManager && FUndoOwner != 0 &&
        FRestrictedUndoManager->NewestStepOwner() != FUndoOwner)
        FirstUpdate = true;
    if (EditorForm && FirstUpdate) {
        FirstUpdate = false;
        if (m && m->MehrSpurProjekt()) {
            try {
                RecordUndo(m,
                           ActualUndo_UpdateSelected ? ActualUndo_InfoString + QStringLiteral(" [+selected]")
                                                     : ActualUndo_InfoString,
                           true);
            } catch (...) {
                // The marks are set as on the normal way out before the exception goes on. It
                // passes over the caller's setter, so this value is not written.
                FSomeParameterChanged = true;
                MerkeUndo = true;
                ActualUndo_Command = ACommand;
                throw;
            }
        }
    }
    FSomeParameterChanged = true;
    MerkeUndo = true;
    ActualUndo_Command = ACommand;
}

void TCustomCommandEditor::UpdateToCommands() {
    if (EditorForm && !EditorForm->FDisableUpdateToProject) {
        // A field left by the operator has just put its value in.
        EditorForm->NoteChangedValues();
        DoUpdateToCommands();
    }
}

bool TCustomCommandEditor::DoUpdateToCommands() {
    TForm_CustomCommandEditor* f = EditorForm;
    // One transfer pass: take in foreign steps, write the edited command, then the other selected
    // ones, and record the result. It needs a visible form, an edited command and a lowered
    // disable flag.
    if (CommandEditor_UpdateInProgress || !f || !f->isVisible() || f->FDisableUpdateToProject || !f->FCommand)
        return false;
    // A change recorded by someone else since the last pass is taken in
    // first; what the operator has typed into a focused field stays.
    ReloadAfterOthersSteps();
    // The reload may have closed the dialog, so its state is tested again before the pass starts.
    if (EditorForm != f || OpenForm != f || !f->FCommand)
        return false;
    CommandEditor_UpdateInProgress = true;
    MerkeUndo = false;
    bool anyChanged = false;
    TCustomCommand* edited = nullptr;
    TCommandListmanager* m = FManager;
    if (m && m->Enter_CS_CommandListManager(false)) {
        // The edited command as the lists hold it now: one deleted or
        // renewed meanwhile (on another thread, whose closing of the editor
        // is still on its way here) is not written to.
        edited = m->CommandByGUID(f->Command_GUID);
        if (!edited || edited != f->FCommand || edited->CommandDeleted()) {
            // The lock and the progress flag are given back before closing. Left raised, the flag
            // would block the passes of later openings.
            m->Leave_CS_CommandListManager(false);
            CommandEditor_UpdateInProgress = false;
            WriteLogEntry(QStringLiteral("Edited command was deleted -> closing dialog[") + f->windowTitle() +
                              QLatin1Char(']'),
                          LogSourceGlobal);
            CloseEditor();
            return false;
        }
        const bool singleMode = ShowModelServices().SingleModeActive();
        // Two or more selected commands make a bulk pass, unless single mode is active or the
        // second lock is not obtained. Update mode is off for its duration and goes on again below
        // the catch, so also after a logged exception.
        const bool bulk = !singleMode && m->SelectedCommandsCount() > BulkThreshold &&
                          m->Enter_CS_CommandListManager(true);
        if (bulk)
            m->SetUpdateCommands_Mode(false);
        try {
            FSomeParameterChanged = false;
            // The edited command goes first, so its change names the undo step and the others are
            // counted on top of it.
            DoUpdateToCommand(edited);
            anyChanged = FSomeParameterChanged;
            if (anyChanged)
                edited->Refresh();
            const int32_t n = m->SelectedCommandsCount();
            for (int32_t i = 0; i < n; ++i) {
                TCustomCommand* c = m->SelectedCommands(i);
                if (!c || c == edited)
                    continue;
                // Reset for each command to learn whether this one changed: only changed commands
                // are refreshed and logged, while anyChanged collects the result for the whole
                // pass.
                FSomeParameterChanged = false;
                DoUpdateToCommand(c);
                if (FSomeParameterChanged) {
                    anyChanged = true;
                    WriteLogEntry(QStringLiteral("Edited [%1 / %2]: ").arg(i).arg(m->SelectedCommandsCount()) +
                                      c->CommandDescription(false),
                                  f->windowTitle());
                    c->Refresh();
                }
            }
            f->AfterUpdateToCommands();
        } catch (const std::exception& e) {
            WriteLogEntry(f->windowTitle() + QStringLiteral(".UpdateToCommands() exception: ") +
                              QString::fromUtf8(e.what()),
                          LogSourceGlobal);
        }
        if (bulk) {
            m->SetUpdateCommands_Mode(true);
            m->Leave_CS_CommandListManager(true);
        }
        m->Leave_CS_CommandListManager(false);
    }
    FSomeParameterChanged = anyChanged;
    // The closing record is made after the locks are released. It needs a change in this pass and
    // a lowered FirstUpdate, which means that the state before the change has been dealt with.
    if (MerkeUndo && !FirstUpdate && EditorForm && EditorForm->isVisible() && m && m->MehrSpurProjekt()) {
        RecordUndo(m,
                   ActualUndo_nCommandsEdited <= 0
                       ? ActualUndo_InfoString
                       : ActualUndo_InfoString + QStringLiteral(" [+%1 selected]").arg(ActualUndo_nCommandsEdited),
                   false);
    }
    // Emptied so that the first change of the next pass builds a new text and restarts the count.
    ActualUndo_InfoString.clear();
    CommandEditor_UpdateInProgress = false;
    // Comes after the recording above, so this pass's own step is part of the known state and does
    // not look like a foreign one.
    NoteUndoSeen();
    return anyChanged;
}

void TCustomCommandEditor::Execute_Finished() {
    TForm_CustomCommandEditor* f = EditorForm;
    if (!f || !f->isVisible() || OpenForm != f || !f->FCommand)
        return;
    f->FDisableUpdateToProject = true;
    // When the main window is closing, neither the last transfer nor the taking back runs; the
    // dialog just closes.
    if (!ApplicationClosing()) {
        try {
            if (EditorForm_ExitOK) {
                if (QWidget* focused = f->focusWidget()) {
                    if (auto* edit = qobject_cast<TMouseUpDownEdit*>(focused); edit && edit->OnExit) {
                        // Lowered because the exit handler ignores its field while the flag is up.
                        // A time typed but not yet committed would be lost on OK otherwise.
                        f->FDisableUpdateToProject = false;
                        edit->OnExit(edit);
                    }
                    focused->clearFocus();
                }
                f->FDisableUpdateToProject = false;
                // Picks up what has no exit handler of its own, such as the comment typed since
                // the last timed transfer.
                DoUpdateToCommands();
                f->FDisableUpdateToProject = true;
            } else if (TUndo_Manager* undo = UndoManagerOf(f->FCommand)) {
                // Only this opening's own steps go back; what others did
                // meanwhile stays.
                undo->TakeBackOwnSteps(FUndoOwner, f->windowTitle() + QStringLiteral(": Cancel"));
            }
        } catch (const std::exception& e) {
            WriteLogEntry(f->windowTitle() + QStringLiteral(".Execute_Finished() exception: ") +
                              QString::fromUtf8(e.what()),
                          LogSourceGlobal);
        }
    }
    // Reached after OK, Cancel and a logged exception alike, so a failed transfer does not leave
    // the dialog open.
    CloseEditor();
}

void TCustomCommandEditor::UndoRedoNotify() {
    TForm_CustomCommandEditor* f = EditorForm;
    if (!f || OpenForm != f || !f->FCommand)
        return;
    TCommandListmanager* m = FManager;
    TCustomCommand* actual = m ? m->ActualCommand() : nullptr;
    // After an undo or redo the edited object may have been replaced, so the editor follows the
    // list manager's actual command. Its class must be exactly the one the form was opened for;
    // otherwise the dialog closes and the log says why.
    if (actual && !actual->CommandDeleted() && actual->CommandClass() == f->Command_Class) {
        SelectCommandToEdit(actual->UsesChannels() ? actual->ChannelbasedCommandList_Index()
                                                   : actual->CommandList_Index(),
                            actual->CommandGUID());
        return;
    }
    if (actual && !actual->CommandDeleted())
        WriteLogEntry(QStringLiteral("Edited command changed to incompatible class [") +
                          actual->CommandDescription(false) + QStringLiteral("] -> closing dialog[") +
                          f->windowTitle() + QLatin1Char(']'),
                      LogSourceGlobal);
    else
        WriteLogEntry(QStringLiteral("Edited command was deleted -> closing dialog[") + f->windowTitle() +
                          QLatin1Char(']'),
                      LogSourceGlobal);
    CloseEditor();
}

// ---------------------------------------------------------------------------
// The program's editors

std::function<void(const QString& FileName)>& CommandEditor_ShowFileInExplorer() {
    // One handler for the whole program, handed out by reference so that it can be assigned. It is
    // empty until then, and callers test it before use.
    static std::function<void(const QString&)> Show;
    return Show;
}

bool CommandEditor_IsOpen() {
    return CommandEditor_OpenCount > 0;
}

bool CommandEditor_CloseOpen() {
    // Read before closing, so the result tells whether an editor was open. Values transferred so
    // far stay in the commands, as with neither OK nor Cancel.
    const bool result = CommandEditor_IsOpen();
    if (OpenForm && OpenForm->Editor())
        OpenForm->Editor()->CloseEditor();
    return result;
}

bool CommandEditor_CloseUnlessOf(const TCommandListmanager* Commands) {
    TCustomCommandEditor* editor = OpenForm ? OpenForm->Editor() : nullptr;
    // False means nothing was closed: either no editor is open or it already edits a command of
    // Commands.
    if (!editor || editor->EditedCommands() == Commands)
        return false;
    editor->CloseEditor();
    return true;
}

TForm_CustomCommandEditor* CommandEditor_OpenForm() {
    return OpenForm;
}

TCustomCommandEditor* CommandEditor_ByName(const QString& EditorName) {
    auto it = EditorRegistry.find(EditorName);
    // An unknown name gets the general editor, which is null before the initialization and after
    // the finalization.
    return it != EditorRegistry.end() ? it->second : CustomCommandEditor_Instance.get();
}

void CommandEditor_Register(const QString& EditorName, TCustomCommandEditor* Editor) {
    // A second registration under the same name replaces the first without deleting that editor.
    EditorRegistry[EditorName] = Editor;
}

void CommandEditor_Unregister(const QString& EditorName) {
    EditorRegistry.erase(EditorName);
}

void Initialize_CustomCommandEditor_DLG() {
    // Without the startup manager's consent no general editor is created.
    if (!StartupManager_Enter(QStringLiteral("CustomCommandEditor_DLG")))
        return;
    CustomCommandEditor_Instance = std::make_unique<TCustomCommandEditor>();
}

void Finalize_CustomCommandEditor_DLG() {
    // Destroyed before leaving the startup manager. This also deletes its form and frees the open
    // slot if the dialog was still showing.
    CustomCommandEditor_Instance.reset();
    StartupManager_Leave(QStringLiteral("CustomCommandEditor_DLG"));
}

} // namespace marlith
