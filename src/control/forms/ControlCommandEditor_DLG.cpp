/*
 * Builds the edit window for control commands and carries values between its widgets and
 * TControlCommand objects. TForm_ControlCommandEditor creates the widgets and refreshes the parts
 * that depend on a chosen action, while TControlCommandEditor fills the form from the edited
 * command and writes it back to one command at a time. Loading also leaves a snapshot of the ID,
 * colour and jump settings on the form; writing compares against it to find what the operator
 * changed when several commands are selected. The editor object must be registered by name through
 * the initialize function first, and the finalize function withdraws it again.
 */
#include "control/forms/ControlCommandEditor_DLG.h"

#include "control/Control_Commands.h"
#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/Global_StartupManager.h"
#include "ui/forms/controls/Frame_KTR_ColorBox.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <memory>

namespace marlith {

namespace {

// Owns the editor object. CommandEditor_Register is handed the bare pointer from it, so the object
// has to stay alive until the name is unregistered.
std::unique_ptr<TControlCommandEditor> ControlEditorInstance;
// The key for both registering and unregistering; the two calls must use the same text.
const QString ControlEditorName = QStringLiteral("TControlCommandEditor");
const QString SelectedHint = QStringLiteral("Change this parameter for all selected commands");
const QString MemoHint = QStringLiteral("Commands to execute (Right-click to open list)");

// Makes the small tick box that stands beside each setting. DoUpdateToCommand passes its state to
// IsCommandToUpdate, which decides whether a command takes that setting, so every box has to be
// paired with the right value there.
QCheckBox* SelectedBox(const QString& Name, QWidget* Parent) {
    auto* b = new QCheckBox(QStringLiteral(" "), Parent);
    b->setObjectName(Name);
    b->setToolTip(SelectedHint);
    return b;
}

// Wrapping is off, so one line on the screen is one line of the text, which matters where commands
// are entered on several lines.
QPlainTextEdit* Memo(const QString& Name, QWidget* Parent) {
    auto* m = new QPlainTextEdit(Parent);
    m->setObjectName(Name);
    m->setToolTip(MemoHint);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    return m;
}

// Creates a titled box with a horizontal row inside and hands the row back through Layout. The
// constructor passes the same pointer for one group after another, so a group's widgets must be
// added before the next call replaces it.
QGroupBox* Group(const QString& Name, const QString& Caption, QWidget* Parent, QBoxLayout*& Layout) {
    auto* g = new QGroupBox(Caption, Parent);
    g->setObjectName(Name);
    Layout = new QHBoxLayout(g);
    return g;
}

// Checks the class before casting, because the editor base works with TCustomCommand. Null and
// commands of another class both give null, and the callers leave early on that.
TControlCommand* AsControl(TCustomCommand* C) {
    return C && C->CommandClass()->InheritsFrom(TControlCommand::Class()) ? static_cast<TControlCommand*>(C)
                                                                         : nullptr;
}

// A memo's text in an undo text: whole below 11 characters, else its first
// 7 characters and "...".
QString Shortened(const QString& Text) {
    return Text.size() < 11 ? Text : Text.left(7) + QStringLiteral("...");
}

// Compares without regard to case: "Intro" and "INTRO" count as the same text. Where this decides
// about a write, a change of case alone is no difference.
bool TextEquals(const QString& A, const QString& B) {
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

// An address field: -1 when it holds no number.
int32_t AddressOf(const QLineEdit* Edit) {
    bool ok = false;
    const int32_t v = Edit->text().trimmed().toInt(&ok);
    return ok ? v : -1;
}

// Leaves the memo alone while the operator is typing in it. The comparison also avoids a needless
// setPlainText, which would put the cursor back to the start and drop the memo's undo history.
void SetTextUnlessFocused(QPlainTextEdit* Memo, const QString& Text) {
    if (!Memo->hasFocus() && !TextEquals(Memo->toPlainText(), Text))
        Memo->setPlainText(Text);
}

// Keeps a box the operator is working in from being switched under their hands by a refresh.
void SetIndexUnlessFocused(QComboBox* Box, int Index) {
    if (!Box->hasFocus() && Box->currentIndex() != Index)
        Box->setCurrentIndex(Index);
}

} // namespace

// Writes the colour as "$" and eight upper-case hex digits, padded with zeros on the left: 0xFF00
// becomes "$0000FF00". DoUpdateToCommand uses it for the text it announces.
QString ControlEditorColorText(uint32_t Color) {
    return QStringLiteral("$") + QStringLiteral("%1").arg(Color, 8, 16, QLatin1Char('0')).toUpper();
}

// Builds all widgets once and relies on the base constructor having made the central widget and
// PageControl_Editor. The widgets belong to their Qt parents, so nothing is deleted by hand. The
// action and freeze-screen boxes stay empty here; TControlCommandEditor::DoUpdateEditorFromCommand
// fills their lists.
TForm_ControlCommandEditor::TForm_ControlCommandEditor(QWidget* Owner) : TForm_CustomCommandEditor(Owner) {
    setWindowTitle(QStringLiteral("Edit control-command"));
    // The selector is held as a callable, so InsertRemoteCommandToEditText does not depend on the
    // manager itself. No manager or no chosen command both end in an empty string, which that
    // method takes as "insert nothing".
    ChooseRemoteCommand = [] {
        TZRL_RemoteCommands_Manager* m = RemoteCommands_Manager();
        TZRL_RemoteCommand_CustomCommand* c = m ? m->ShowCommandSelector() : nullptr;
        return c ? c->CommandBaseString() : QString();
    };

    // Channel and ID above the pages.
    auto* panel = new QWidget(centralWidget());
    panel->setObjectName(QStringLiteral("Panel_ChannelAndMore"));
    auto* panelRow = new QHBoxLayout(panel);
    panelRow->setContentsMargins(0, 0, 0, 0);
    QBoxLayout* l = nullptr;
    QGroupBox* channel = Group(QStringLiteral("GroupBox_Channel"), QStringLiteral("Channel"), panel, l);
    SpinEdit_ChannelNr = new QSpinBox(channel);
    SpinEdit_ChannelNr->setObjectName(QStringLiteral("SpinEdit_ChannelNr"));
    SpinEdit_ChannelNr->setRange(0, 100);
    CheckBox_Selected_Channel = SelectedBox(QStringLiteral("CheckBox_Selected_Channel"), channel);
    l->addWidget(SpinEdit_ChannelNr);
    l->addWidget(CheckBox_Selected_Channel, 0, Qt::AlignTop | Qt::AlignRight);
    QGroupBox* id = Group(QStringLiteral("GroupBox_ID"), QStringLiteral("ID"), panel, l);
    id->setToolTip(QStringLiteral("IDentification number for this command"));
    CheckBox_Selected_ID = SelectedBox(QStringLiteral("CheckBox_Selected_ID"), id);
    Edit_ID = new QLineEdit(id);
    Edit_ID->setObjectName(QStringLiteral("Edit_ID"));
    Frame_KTR_ColorBox_ID_Color = new TFrame_KTR_ColorBox(id);
    Frame_KTR_ColorBox_ID_Color->setObjectName(QStringLiteral("Frame_KTR_ColorBox_ID_Color"));
    Frame_KTR_ColorBox_ID_Color->setToolTip(QStringLiteral("ID-Color"));
    l->addWidget(Edit_ID, 1);
    l->addWidget(Frame_KTR_ColorBox_ID_Color);
    l->addWidget(CheckBox_Selected_ID, 0, Qt::AlignTop | Qt::AlignRight);
    panelRow->addWidget(channel);
    panelRow->addWidget(id, 1);
    // Position 1 puts the panel directly after the first item of the layout made by the base
    // class.
    if (auto* main = qobject_cast<QVBoxLayout*>(centralWidget()->layout()))
        main->insertWidget(1, panel);

    // Pages: "KTR Web" before the basic page, the others after it.
    QWidget* web = new QWidget(PageControl_Editor);
    web->setObjectName(QStringLiteral("TabSheet_WebClient"));
    auto* webLayout = new QVBoxLayout(web);
    QGroupBox* webGroup = Group(QStringLiteral("GroupBox_WebClientCommand"), QStringLiteral("Client command"), web, l);
    CheckBox_Selected_WebClientCommand = SelectedBox(QStringLiteral("CheckBox_Selected_WebClientCommand"), webGroup);
    scMemo_WebClientCommand = Memo(QStringLiteral("scMemo_WebClientCommand"), webGroup);
    l->addWidget(scMemo_WebClientCommand, 1);
    l->addWidget(CheckBox_Selected_WebClientCommand, 0, Qt::AlignTop | Qt::AlignRight);
    webLayout->addWidget(webGroup);
    PageControl_Editor->insertTab(0, web, QStringLiteral("KTR Web"));

    QWidget* freeze = nullptr;
    // AddPage hands back the page's layout and sets the page pointer through its second argument,
    // so the object name can be given only after the call.
    QVBoxLayout* fl = AddPage(QStringLiteral("Freeze screen"), freeze);
    freeze->setObjectName(QStringLiteral("TabSheet_FreezeScreen"));
    // Adds one group with a combo box and its tick box to the freeze page. Box and Sel are
    // references to the form's members, which are set here, and the group is returned so that the
    // caller can give it a tooltip.
    auto comboRow = [&](const QString& GroupName, const QString& Caption, const QString& BoxName,
                        const QString& SelName, QComboBox*& Box, QCheckBox*& Sel) {
        QGroupBox* g = Group(GroupName, Caption, freeze, l);
        Box = new QComboBox(g);
        Box->setObjectName(BoxName);
        Sel = SelectedBox(SelName, g);
        l->addWidget(Box, 1);
        l->addWidget(Sel, 0, Qt::AlignTop | Qt::AlignRight);
        fl->addWidget(g);
        return g;
    };
    comboRow(QStringLiteral("GroupBox_GlobalFreezeScreen"), QStringLiteral("Enable Freeze screen"),
             QStringLiteral("ComboBox_FreezeScreen_Enabled"), QStringLiteral("CheckBox_Selected_FreezeScreen_Enabled"),
             ComboBox_FreezeScreen_Enabled, CheckBox_Selected_FreezeScreen_Enabled)
        ->setToolTip(QStringLiteral("Global Freeze Screen (Captures Screen and fade with scene at new playback-position)"));
    comboRow(QStringLiteral("GroupBox3"), QStringLiteral("Mode"), QStringLiteral("ComboBox_FreezeScreen_Mode"),
             QStringLiteral("CheckBox_Selected_FreezeScreen_Mode"), ComboBox_FreezeScreen_Mode,
             CheckBox_Selected_FreezeScreen_Mode);
    // Adds one millisecond field to the freeze page; the fade time and the stand time are both
    // made here and so share range, step and the correction of the first step.
    auto spinRow = [&](const QString& GroupName, const QString& Caption, const QString& SpinName,
                       const QString& SelName, QSpinBox*& Spin, QCheckBox*& Sel) {
        QGroupBox* g = Group(GroupName, Caption, freeze, l);
        Spin = new QSpinBox(g);
        Spin->setObjectName(SpinName);
        // The lower end is -1 and not 0, because -1 is a real setting: it stands for the current
        // global value, as the label beside the field says.
        Spin->setRange(-1, 60000);
        Spin->setSingleStep(500);
        Sel = SelectedBox(SelName, g);
        l->addWidget(Spin);
        l->addWidget(new QLabel(QStringLiteral("ms (-1 = use current global value)"), g), 1);
        l->addWidget(Sel, 0, Qt::AlignTop | Qt::AlignRight);
        fl->addWidget(g);
        QSpinBox* s = Spin;
        // valueChanged reports just the new value, but the handler needs the one before it. The
        // shared pointer keeps that number alive after the constructor has returned, with a
        // separate one for each spin box.
        auto last = std::make_shared<int>(s->value());
        connect(s, &QSpinBox::valueChanged, this, [this, s, last](int) {
            // The old value is read before the handler and renewed after it. If the handler
            // corrects the field, this slot runs a second time inside the first; reading
            // s->value() at the end instead of using the signal's argument makes both runs store
            // the corrected number.
            const int old = *last;
            SpinEdit_FreezeScreen_FadeTimeChange(s, old);
            *last = s->value();
        });
    };
    spinRow(QStringLiteral("GroupBox2"), QStringLiteral("Fade time"), QStringLiteral("SpinEdit_FreezeScreen_FadeTime"),
            QStringLiteral("CheckBox_Selected_FreezeScreen_FadeTime"), SpinEdit_FreezeScreen_FadeTime,
            CheckBox_Selected_FreezeScreen_FadeTime);
    spinRow(QStringLiteral("GroupBox1"), QStringLiteral("Stand time"), QStringLiteral("SpinEdit_FreezeScreen_StandTime"),
            QStringLiteral("CheckBox_Selected_FreezeScreen_StandTime"), SpinEdit_FreezeScreen_StandTime,
            CheckBox_Selected_FreezeScreen_StandTime);
    fl->addStretch(1);

    // Builds the page for one playing direction: an action box above a memo that holds either a
    // destination ID or remote commands, depending on the action. Suffix completes the object
    // names, so "Vorwards" gives "ComboBox_Action_Vorwards". The widgets are stored in the form's
    // members through the reference parameters.
    auto actionPage = [&](const QString& PageName, const QString& Caption, const QString& Hint, const QString& Suffix,
                          QComboBox*& Box, QCheckBox*& BoxSel, QGroupBox*& GotoGroup, QCheckBox*& GotoSel,
                          QPlainTextEdit*& GotoMemo) {
        QWidget* page = nullptr;
        QVBoxLayout* pl = AddPage(Caption, page);
        page->setObjectName(PageName);
        page->setToolTip(Hint);
        auto* row = new QWidget(page);
        row->setObjectName(QStringLiteral("Panel_Action_") + Suffix);
        auto* rl = new QHBoxLayout(row);
        Box = new QComboBox(row);
        Box->setObjectName(QStringLiteral("ComboBox_Action_") + Suffix);
        BoxSel = SelectedBox(QStringLiteral("CheckBox_Selected_Action_") + Suffix, row);
        rl->addWidget(Box, 1);
        rl->addWidget(BoxSel, 0, Qt::AlignTop | Qt::AlignRight);
        pl->addWidget(row);
        GotoGroup = Group(QStringLiteral("GroupBox_GotoID_") + Suffix, QStringLiteral("Destination ID"), page, l);
        GotoSel = SelectedBox(QStringLiteral("CheckBox_Selected_GotoID_") + Suffix, GotoGroup);
        GotoMemo = Memo(QStringLiteral("scMemo_GotoID_") + Suffix, GotoGroup);
        // Mouse events in a QPlainTextEdit arrive at its viewport, not at the memo itself. The
        // filter must sit there for eventFilter to see the double-click.
        GotoMemo->viewport()->installEventFilter(this);
        l->addWidget(GotoMemo, 1);
        l->addWidget(GotoSel, 0, Qt::AlignTop | Qt::AlignRight);
        pl->addWidget(GotoGroup, 1);
        // activated comes from a choice by the user, not from setCurrentIndex or from refilling
        // the list, so loading a command does not start a refresh through this connection.
        connect(Box, &QComboBox::activated, this, [this] { Alles_Anzeigen(); });
    };
    actionPage(QStringLiteral("TabSheet_OnLocatorPassing_Vorwards"), QStringLiteral("> On passing vorwards..."),
               QStringLiteral("Action taken if locator passes this command while playing vorwards..."),
               QStringLiteral("Vorwards"), ComboBox_Action_Vorwards, CheckBox_Selected_Action_Vorwards,
               GroupBox_GotoID_Vorwards, CheckBox_Selected_GotoID_Vorwards, scMemo_GotoID_Vorwards);
    actionPage(QStringLiteral("TabSheet_OnLocatorPassing_Backwards"), QStringLiteral("< On passing backwards..."),
               QString(), QStringLiteral("Backwards"), ComboBox_Action_Backwards, CheckBox_Selected_Action_Backwards,
               GroupBox_GotoID_Backwards, CheckBox_Selected_GotoID_Backwards, scMemo_GotoID_Backwards);

    QWidget* jump = nullptr;
    QVBoxLayout* jl = AddPage(QStringLiteral("-| On goto/jump to here..."), jump);
    jump->setObjectName(QStringLiteral("TabSheet1"));
    jump->setToolTip(QStringLiteral("Action taken if locator jumps to this command (not in stopped mode)..."));
    QGroupBox* g4 = Group(QStringLiteral("GroupBox4"), QStringLiteral("Execute (if not in STOPPED state)"), jump, l);
    CheckBox_Selected_OnJumpHereExecuteCommand =
        SelectedBox(QStringLiteral("CheckBox_Selected_OnJumpHereExecuteCommand"), g4);
    scMemo_OnJumpHereExecuteCommand = Memo(QStringLiteral("scMemo_OnJumpHereExecuteCommand"), g4);
    auto* wait = new QCheckBox(QStringLiteral("Wait until ready"), g4);
    wait->setObjectName(QStringLiteral("CheckBox_WaitUntilReady_OnJumpHere_Execute"));
    wait->setToolTip(QStringLiteral("Wait with execution until all objects are loaded and ready..."));
    wait->setEnabled(false);
    l->addWidget(scMemo_OnJumpHereExecuteCommand, 1);
    l->addWidget(wait);
    l->addWidget(CheckBox_Selected_OnJumpHereExecuteCommand, 0, Qt::AlignTop | Qt::AlignRight);
    jl->addWidget(g4, 1);

    QWidget* cont = nullptr;
    QVBoxLayout* cl = AddPage(QStringLiteral("|> |- On continue from here..."), cont);
    cont->setObjectName(QStringLiteral("TabSheet2"));
    // Makes a player address field that starts at -1, which its tooltip explains as a search for
    // the nearest loop ending. DoUpdateToCommand reads both fields back through AddressOf.
    auto addressEdit = [](const QString& Name, QWidget* Parent) {
        auto* e = new TMouseUpDownEdit(Parent);
        e->setObjectName(Name);
        e->setText(QStringLiteral("-1"));
        e->setToolTip(QStringLiteral("-1 = Search player with nearest loop ending"));
        return e;
    };
    const QString syncCaption = QStringLiteral("Sync to looping video end     @address");
    QGroupBox* g5 = Group(QStringLiteral("GroupBox5"), QStringLiteral("|> On start from here"), cont, l);
    g5->setToolTip(QStringLiteral("Action taken if playback starts from here..."));
    CheckBox_Selected_OnContinueFromHere = SelectedBox(QStringLiteral("CheckBox_Selected_OnContinueFromHere"), g5);
    CheckBox_OnContinue_SyncToVideoEnd = new QCheckBox(syncCaption, g5);
    CheckBox_OnContinue_SyncToVideoEnd->setObjectName(QStringLiteral("CheckBox_OnContinue_SyncToVideoEnd"));
    CheckBox_OnContinue_SyncToVideoEnd->setToolTip(QStringLiteral(
        "Wait with starting playback until the looping videos end fits to its commands end..."));
    MouseUpDownEdit_OnContinue_SyncToVideoEnd_Address =
        addressEdit(QStringLiteral("MouseUpDownEdit_OnContinue_SyncToVideoEnd_Address"), g5);
    CheckBox_OnContinue_WaitUntilReady = new QCheckBox(QStringLiteral("Wait until ready"), g5);
    CheckBox_OnContinue_WaitUntilReady->setObjectName(QStringLiteral("CheckBox_OnContinue_WaitUntilReady"));
    CheckBox_OnContinue_WaitUntilReady->setToolTip(
        QStringLiteral("Wait with start until all objects are loaded and ready..."));
    l->addWidget(CheckBox_OnContinue_SyncToVideoEnd);
    l->addWidget(MouseUpDownEdit_OnContinue_SyncToVideoEnd_Address);
    l->addWidget(CheckBox_OnContinue_WaitUntilReady);
    l->addWidget(CheckBox_Selected_OnContinueFromHere, 0, Qt::AlignTop | Qt::AlignRight);
    QGroupBox* g6 = Group(QStringLiteral("GroupBox6"), QStringLiteral("|- On jump/goto from here"), cont, l);
    g6->setToolTip(QStringLiteral("Action taken if paused here and then jump away (by goto command)..."));
    CheckBox_Selected_OnJumpFromHere = SelectedBox(QStringLiteral("CheckBox_Selected_OnJumpFromHere"), g6);
    CheckBox_OnGotoFromHere_SyncToLoopingVideoEnd = new QCheckBox(syncCaption, g6);
    CheckBox_OnGotoFromHere_SyncToLoopingVideoEnd->setObjectName(
        QStringLiteral("CheckBox_OnGotoFromHere_SyncToLoopingVideoEnd"));
    MouseUpDownEdit_OnGotoFromHere_SyncToLoopingVideoEnd_Address =
        addressEdit(QStringLiteral("MouseUpDownEdit_OnGotoFromHere_SyncToLoopingVideoEnd_Address"), g6);
    l->addWidget(CheckBox_OnGotoFromHere_SyncToLoopingVideoEnd);
    l->addWidget(MouseUpDownEdit_OnGotoFromHere_SyncToLoopingVideoEnd_Address);
    l->addWidget(CheckBox_Selected_OnJumpFromHere, 0, Qt::AlignTop | Qt::AlignRight);
    cl->addWidget(g5);
    cl->addWidget(g6);
    cl->addStretch(1);
}

// Refreshes what depends on the present state. The two action pages follow their combo boxes and
// are updated even without a control command; the freeze-screen values come from the command, so
// that part is left out when there is none.
void TForm_ControlCommandEditor::Alles_Anzeigen() {
    TForm_CustomCommandEditor::Alles_Anzeigen();
    struct TDirection {
        QComboBox* Box;
        QGroupBox* Group;
        QPlainTextEdit* Memo;
    };
    // Both directions go through the same steps, so their memos and group titles cannot drift
    // apart.
    for (const TDirection& d : {TDirection{ComboBox_Action_Vorwards, GroupBox_GotoID_Vorwards, scMemo_GotoID_Vorwards},
                                TDirection{ComboBox_Action_Backwards, GroupBox_GotoID_Backwards, scMemo_GotoID_Backwards}}) {
        // The memo's text has the normal colour for actions from SSE_GotoIDAndPause up to and
        // including SSE_ExecRemoteCommand, and the greyed one otherwise. The test relies on the
        // numeric order of these actions: one that uses the memo must lie inside this range. The
        // memo is just coloured, not disabled, so its text can still be edited.
        const int a = d.Box->currentIndex();
        QPalette p = d.Memo->palette();
        p.setColor(QPalette::Text, palette().color(a >= SSE_GotoIDAndPause && a <= SSE_ExecRemoteCommand
                                                       ? QPalette::Active
                                                       : QPalette::Disabled,
                                                   QPalette::WindowText));
        d.Memo->setPalette(p);
        // For this action the memo holds commands instead of an ID. The same test in eventFilter
        // opens the command list on a double-click, which is what the tooltip promises.
        if (a == SSE_ExecRemoteCommand) {
            d.Group->setTitle(QStringLiteral("Command(s)"));
            d.Group->setToolTip(QStringLiteral(
                "Enter command(s) (seperated by spaces or in multiple lines (Double-click to open list))"));
        } else {
            d.Group->setTitle(QStringLiteral("Destination ID"));
            d.Group->setToolTip(QStringLiteral("Enter the ID of the command to jump to..."));
        }
    }
    TControlCommand* c = AsControl(Command());
    if (!c)
        return;
    // The previous state is kept and put back at the end instead of simply clearing the flag, so a
    // caller that had already turned updates off finds them still off. The return for a missing
    // command comes before this, so it cannot leave the flag set.
    const bool old = DisableUpdateToProject();
    // The flag also holds back the correction in SpinEdit_FreezeScreen_FadeTimeChange. Without it,
    // loading a stored 499 into a field that shows -1 would turn it into 0.
    SetDisableUpdateToProject(true);
    // As with the other fields, a widget that has the focus keeps what the operator has entered,
    // and one that already shows the right value is not set again.
    if (!ComboBox_FreezeScreen_Enabled->hasFocus() &&
        ComboBox_FreezeScreen_Enabled->currentIndex() != c->FreezeScreenEnabledMode()) {
        ComboBox_FreezeScreen_Enabled->setCurrentIndex(c->FreezeScreenEnabledMode());
        ComboBox_FreezeScreen_Enabled->setToolTip(FreezeScreenEnableModeLongText(c->FreezeScreenEnabledMode()));
    }
    if (!SpinEdit_FreezeScreen_StandTime->hasFocus() && SpinEdit_FreezeScreen_StandTime->value() != c->FreezeScreenTimeOutMS())
        SpinEdit_FreezeScreen_StandTime->setValue(c->FreezeScreenTimeOutMS());
    if (!SpinEdit_FreezeScreen_FadeTime->hasFocus() &&
        SpinEdit_FreezeScreen_FadeTime->value() != c->FreezeScreenFadeDurationMS())
        SpinEdit_FreezeScreen_FadeTime->setValue(c->FreezeScreenFadeDurationMS());
    SetIndexUnlessFocused(ComboBox_FreezeScreen_Mode, c->FreezeScreenMode());
    SetDisableUpdateToProject(old);
}

// Opens the command list on a double-click in a destination memo whose action is
// SSE_ExecRemoteCommand. With another action the double-click goes on to the base class and keeps
// its usual effect in the memo.
bool TForm_ControlCommandEditor::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonDblClick) {
        // The combo box is read only after its memo has matched, and actionPage creates the box
        // before the memo. Returning true ends the event, so the memo does not also select the
        // word under the mouse.
        for (auto [memo, box] : {std::pair{scMemo_GotoID_Vorwards, ComboBox_Action_Vorwards},
                                 std::pair{scMemo_GotoID_Backwards, ComboBox_Action_Backwards}})
            if (memo && Watched == memo->viewport() && box->currentIndex() == SSE_ExecRemoteCommand) {
                InsertRemoteCommandToEditText(memo);
                return true;
            }
    }
    return TForm_CustomCommandEditor::eventFilter(Watched, Event);
}

// Adds the chosen command to the end of the memo, whatever the cursor position. An empty choice
// leaves the text as it is.
void TForm_ControlCommandEditor::InsertRemoteCommandToEditText(QPlainTextEdit* Memo) {
    if (!Memo || !ChooseRemoteCommand)
        return;
    const QString base = ChooseRemoteCommand();
    if (base.isEmpty())
        return;
    const QString text = Memo->toPlainText();
    // An empty memo, or one with a single blank, is replaced, so the first command does not land
    // on a second line. Otherwise the command starts a new line: "A" followed by "B" gives two
    // lines.
    Memo->setPlainText(text.isEmpty() || text == QLatin1String(" ") ? base : text + QStringLiteral("\r\n") + base);
}

void TForm_ControlCommandEditor::SpinEdit_FreezeScreen_FadeTimeChange(QSpinBox* Sender, int OldValue) {
    if (!Sender || DisableUpdateToProject())
        return;
    // One step of 500 up from -1 lands on 499; it is moved to 0, so the next steps give 500 and
    // 1000. The old value must be checked as well: a 499 typed digit by digit follows 49 and
    // stays.
    if (OldValue == -1 && Sender->value() == 499)
        Sender->setValue(0);
}

// The other methods of this class cast EditorForm to TForm_ControlCommandEditor without a check,
// so the form made here must be of that class.
TForm_CustomCommandEditor* TControlCommandEditor::CreateEditorForm(QWidget* Owner) {
    return new TForm_ControlCommandEditor(Owner);
}

// Loads the edited command into the form. The base class goes first, then the lists are filled,
// and then the values are set, because an index can be selected only once its entry exists.
// Without a form or a control command, just the base class part is done.
void TControlCommandEditor::DoUpdateEditorFromCommand() {
    TCustomCommandEditor::DoUpdateEditorFromCommand();
    auto* f = static_cast<TForm_ControlCommandEditor*>(EditorForm);
    TControlCommand* c = f ? AsControl(f->Command()) : nullptr;
    if (!c)
        return;
    f->SpinEdit_ChannelNr->setValue(c->ChannelNr());
    // The position in the list is the stored number: DoUpdateToCommand writes currentIndex back as
    // the action. The entries must therefore stay in the order of ControlEventName, unsorted and
    // without gaps.
    for (QComboBox* box : {f->ComboBox_Action_Vorwards, f->ComboBox_Action_Backwards}) {
        box->clear();
        for (int i = 0; i < ControlEventCount; ++i)
            box->addItem(ControlEventName(i));
    }
    f->ComboBox_FreezeScreen_Enabled->clear();
    for (int i = 0; i < FreezeScreenEnableModeCount; ++i)
        f->ComboBox_FreezeScreen_Enabled->addItem(FreezeScreenEnableModeShortText(i));
    f->ComboBox_FreezeScreen_Mode->clear();
    // The order is part of the stored data, since the index goes to SetFreezeScreenMode: 0 is
    // "Wait while busy", 1 "Immediate" and 2 "Manually".
    for (const char* mode : {"Wait while busy", "Immediate", "Manually"})
        f->ComboBox_FreezeScreen_Mode->addItem(QLatin1String(mode));
    if (!f->Edit_ID->hasFocus() && !TextEquals(f->Edit_ID->text(), c->ID()))
        f->Edit_ID->setText(c->ID());
    SetTextUnlessFocused(f->scMemo_WebClientCommand, c->WebClientCommand());
    SetIndexUnlessFocused(f->ComboBox_Action_Vorwards, c->Action_Vorwards());
    SetTextUnlessFocused(f->scMemo_GotoID_Vorwards, c->GotoID_Vorwards());
    SetIndexUnlessFocused(f->ComboBox_Action_Backwards, c->Action_Backwards());
    SetTextUnlessFocused(f->scMemo_GotoID_Backwards, c->GotoID_Backwards());
    SetTextUnlessFocused(f->scMemo_OnJumpHereExecuteCommand, c->OnJumpHereExecuteCommand());
    f->Frame_KTR_ColorBox_ID_Color->SetSelectedColor(c->IDColor());
    // The snapshot is taken from the command, not from the widgets. DoUpdateToCommand holds the
    // widgets against it to tell a value the operator changed from one that was merely loaded.
    f->LoadedID = c->ID();
    f->LoadedIDColor = c->IDColor();
    // The values are given by position, so their order must match the fields of TLoadedJumps.
    // Numbers and switches convert into each other, so a swapped pair could pass unnoticed.
    f->LoadedJumps = {c->OnContinue_WaitForReady(), c->OnContinue_SyncToVideoEnd(),
                      c->OnContinue_SyncToVideoEnd_OfPlayerAtAddress(), c->OnGotoFrom_SyncToVideoEnd(),
                      c->OnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress()};
    f->CheckBox_OnContinue_WaitUntilReady->setChecked(c->OnContinue_WaitForReady());
    f->CheckBox_OnContinue_SyncToVideoEnd->setChecked(c->OnContinue_SyncToVideoEnd());
    f->CheckBox_OnGotoFromHere_SyncToLoopingVideoEnd->setChecked(c->OnGotoFrom_SyncToVideoEnd());
    f->MouseUpDownEdit_OnContinue_SyncToVideoEnd_Address->setText(
        QString::number(c->OnContinue_SyncToVideoEnd_OfPlayerAtAddress()));
    f->MouseUpDownEdit_OnGotoFromHere_SyncToLoopingVideoEnd_Address->setText(
        QString::number(c->OnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress()));
    // The freeze-screen values come with the show-all.
    f->SpinEdit_FreezeScreen_StandTime->setValue(c->FreezeScreenTimeOutMS());
    f->SpinEdit_FreezeScreen_FadeTime->setValue(c->FreezeScreenFadeDurationMS());
    // These two boxes were emptied and refilled above, which loses their selection. They are
    // therefore set without a look at the focus, unlike in Alles_Anzeigen, which would pass over a
    // focused box.
    f->ComboBox_FreezeScreen_Enabled->setCurrentIndex(c->FreezeScreenEnabledMode());
    f->ComboBox_FreezeScreen_Mode->setCurrentIndex(c->FreezeScreenMode());
}

// Writes the form to one command, which is either the edited one or another selected one. Each
// setting follows the same pattern: apply asks whether this command takes it, the value must
// differ, the change is announced, and then it is set. Unchanged settings are thus neither
// announced nor written.
void TControlCommandEditor::DoUpdateToCommand(TCustomCommand* ACommand) {
    TCustomCommandEditor::DoUpdateToCommand(ACommand);
    auto* f = static_cast<TForm_ControlCommandEditor*>(EditorForm);
    TControlCommand* c = AsControl(ACommand);
    if (!f || !c)
        return;
    const TCommandClass cls = TControlCommand::Class();
    auto apply = [&](QCheckBox* Box) { return IsCommandToUpdate(ACommand, Box->isChecked(), cls); };
    // Called before the setters throughout, so at the time of the announcement the command still
    // holds the old value of the setting in question.
    auto announce = [&](const QString& Text) { SomeParameterChanged_Check(ACommand, Text, false, true); };

    if (apply(f->CheckBox_Selected_Channel) && f->SpinEdit_ChannelNr->value() != c->ChannelNr()) {
        announce(QStringLiteral("Channel[%1]").arg(f->SpinEdit_ChannelNr->value()));
        c->SetChannelNr(f->SpinEdit_ChannelNr->value());
        // The edited marker moved to another channel list: it is loaded
        // again by its GUID, so that previous and next stay in its channel.
        if (ACommand == f->Command()) {
            // Read back from the command after SetChannelNr, so the form carries the channel the
            // command really holds.
            f->Command_Channel = c->ChannelNr();
            SelectCommandToEdit(-1, f->Command_GUID);
        }
    }
    const QString id = f->Edit_ID->text();
    const uint32_t color = f->Frame_KTR_ColorBox_ID_Color->GetSelectedColor();
    // The edited command takes both as shown; another selected one only
    // what the operator changed of them, and keeps its own other.
    const bool edited = ACommand == f->Command();
    // Suppose the form was loaded with ID "A", another selected command has "B", and the operator
    // changes just the colour. "A" differs from "B" but equals LoadedID, so setID is false and the
    // other command keeps "B", while setColor is true and it takes the new colour.
    const bool setID = !TextEquals(id, c->ID()) && (edited || !TextEquals(id, f->LoadedID));
    const bool setColor = color != c->IDColor() && (edited || color != f->LoadedIDColor);
    if (apply(f->CheckBox_Selected_ID) && (setID || setColor)) {
        announce(QStringLiteral("ID, Color[") + id + QStringLiteral(", ") + ControlEditorColorText(color) +
                 QLatin1Char(']'));
        if (edited || setID)
            c->SetID(id);
        if (edited || setColor)
            c->SetIDColor(color);
    }
    // Describes one text setting by its tick box, memo, getter and setter, so that one loop serves
    // them all. Name opens the announced text and includes the "[" that the loop closes.
    struct TTextRow {
        QCheckBox* Box;
        QPlainTextEdit* Memo;
        QString (TControlCommand::*Get)() const;
        void (TControlCommand::*Set)(const QString&);
        const char* Name;
        bool CaseInsensitive;
    };
    const TTextRow texts[] = {
        {f->CheckBox_Selected_WebClientCommand, f->scMemo_WebClientCommand, &TControlCommand::WebClientCommand,
         &TControlCommand::SetWebClientCommand, "WebClientCommand[", true},
        {f->CheckBox_Selected_OnJumpHereExecuteCommand, f->scMemo_OnJumpHereExecuteCommand,
         &TControlCommand::OnJumpHereExecuteCommand, &TControlCommand::SetOnJumpHereExecuteCommand,
         "OnJumpHereExecute[", false},
    };
    // No loaded value is consulted here: a command that takes the setting gets the whole memo text
    // as soon as it differs.
    for (const TTextRow& r : texts) {
        const QString t = r.Memo->toPlainText();
        const QString now = (c->*r.Get)();
        // The flag chooses the comparison. Changing "play" to "PLAY" is a change for
        // OnJumpHereExecuteCommand, but not for WebClientCommand.
        if (apply(r.Box) && (r.CaseInsensitive ? !TextEquals(t, now) : t != now)) {
            announce(QLatin1String(r.Name) + Shortened(t) + QLatin1Char(']'));
            (c->*r.Set)(t);
        }
    }
    // A combo box without a selection has index -1. The test for 0 or more keeps that from being
    // stored as an action; the freeze-screen boxes below are guarded in the same way.
    if (apply(f->CheckBox_Selected_Action_Vorwards) && f->ComboBox_Action_Vorwards->currentIndex() >= 0 &&
        f->ComboBox_Action_Vorwards->currentIndex() != c->Action_Vorwards()) {
        announce(QStringLiteral("Action_Vorwards[%1]").arg(f->ComboBox_Action_Vorwards->currentIndex()));
        c->SetAction_Vorwards(f->ComboBox_Action_Vorwards->currentIndex());
    }
    // The destination is compared with regard to case, as it may hold command text and not just an
    // ID. The announced text is shortened, but the stored one is complete.
    if (apply(f->CheckBox_Selected_GotoID_Vorwards) && f->scMemo_GotoID_Vorwards->toPlainText() != c->GotoID_Vorwards()) {
        announce(QStringLiteral("GotoID_Vorwards[") + Shortened(f->scMemo_GotoID_Vorwards->toPlainText()) +
                 QLatin1Char(']'));
        c->SetGotoID_Vorwards(f->scMemo_GotoID_Vorwards->toPlainText());
    }
    if (apply(f->CheckBox_Selected_Action_Backwards) && f->ComboBox_Action_Backwards->currentIndex() >= 0 &&
        f->ComboBox_Action_Backwards->currentIndex() != c->Action_Backwards()) {
        announce(QStringLiteral("Action_Backwards[%1]").arg(f->ComboBox_Action_Backwards->currentIndex()));
        c->SetAction_Backwards(f->ComboBox_Action_Backwards->currentIndex());
    }
    if (apply(f->CheckBox_Selected_GotoID_Backwards) &&
        f->scMemo_GotoID_Backwards->toPlainText() != c->GotoID_Backwards()) {
        announce(QStringLiteral("GotoID_Backwards[") + Shortened(f->scMemo_GotoID_Backwards->toPlainText()) +
                 QLatin1Char(']'));
        c->SetGotoID_Backwards(f->scMemo_GotoID_Backwards->toPlainText());
    }
    // Each setting of the continue and jump-away groups likewise: all of the
    // edited command's as shown, of another selected one those the operator
    // changed.
    const auto takes = [edited](bool Differs, bool Changed) { return Differs && (edited || Changed); };
    const TForm_ControlCommandEditor::TLoadedJumps& loaded = f->LoadedJumps;
    const bool waitReady = f->CheckBox_OnContinue_WaitUntilReady->isChecked();
    const bool syncContinue = f->CheckBox_OnContinue_SyncToVideoEnd->isChecked();
    const int32_t continueAddress = AddressOf(f->MouseUpDownEdit_OnContinue_SyncToVideoEnd_Address);
    const bool setWait = takes(waitReady != c->OnContinue_WaitForReady(), waitReady != loaded.WaitReady);
    const bool setSync = takes(syncContinue != c->OnContinue_SyncToVideoEnd(), syncContinue != loaded.SyncContinue);
    // Example: the address was loaded as 3 and another selected command has 5. If the field still
    // says 3, that command keeps 5; if the operator enters 7, it takes 7. A cleared field reads as
    // -1 and counts as a change to -1.
    const bool setAddress = takes(continueAddress != c->OnContinue_SyncToVideoEnd_OfPlayerAtAddress(),
                                  continueAddress != loaded.ContinueAddress);
    // The three settings share one tick box and one announcement, yet are written separately, so
    // another selected command keeps those the operator did not touch.
    if (apply(f->CheckBox_Selected_OnContinueFromHere) && (setWait || setSync || setAddress)) {
        announce(QStringLiteral("OnContinue[settings]"));
        if (edited || setWait)
            c->SetOnContinue_WaitForReady(waitReady);
        if (edited || setSync)
            c->SetOnContinue_SyncToVideoEnd(syncContinue);
        if (edited || setAddress)
            c->SetOnContinue_SyncToVideoEnd_OfPlayerAtAddress(continueAddress);
    }
    const bool syncGoto = f->CheckBox_OnGotoFromHere_SyncToLoopingVideoEnd->isChecked();
    const int32_t gotoAddress = AddressOf(f->MouseUpDownEdit_OnGotoFromHere_SyncToLoopingVideoEnd_Address);
    const bool setSyncGoto = takes(syncGoto != c->OnGotoFrom_SyncToVideoEnd(), syncGoto != loaded.SyncGoto);
    const bool setGotoAddress = takes(gotoAddress != c->OnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress(),
                                      gotoAddress != loaded.GotoAddress);
    // The jump-away group has a tick box of its own and can be passed to the selected commands
    // without the start settings.
    if (apply(f->CheckBox_Selected_OnJumpFromHere) && (setSyncGoto || setGotoAddress)) {
        announce(QStringLiteral("OnGotoFrom_SyncToVideoEnd[settings]"));
        if (edited || setSyncGoto)
            c->SetOnGotoFrom_SyncToVideoEnd(syncGoto);
        if (edited || setGotoAddress)
            c->SetOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress(gotoAddress);
    }
    const int enable = f->ComboBox_FreezeScreen_Enabled->currentIndex();
    if (apply(f->CheckBox_Selected_FreezeScreen_Enabled) && enable >= 0 && enable != c->FreezeScreenEnabledMode()) {
        announce(QStringLiteral("FreezeScreenEnableMode[settings]"));
        c->SetFreezeScreenEnabledMode(enable);
    }
    // Unlike the combo boxes, the two time fields have no test for negative values, because -1 is
    // a valid time here and must reach the command.
    if (apply(f->CheckBox_Selected_FreezeScreen_StandTime) &&
        f->SpinEdit_FreezeScreen_StandTime->value() != c->FreezeScreenTimeOutMS()) {
        announce(QStringLiteral("FreezeScreenTimeOut"));
        c->SetFreezeScreenTimeOutMS(f->SpinEdit_FreezeScreen_StandTime->value());
    }
    if (apply(f->CheckBox_Selected_FreezeScreen_FadeTime) &&
        f->SpinEdit_FreezeScreen_FadeTime->value() != c->FreezeScreenFadeDurationMS()) {
        announce(QStringLiteral("FreezeScreenFade"));
        c->SetFreezeScreenFadeDurationMS(f->SpinEdit_FreezeScreen_FadeTime->value());
    }
    const int mode = f->ComboBox_FreezeScreen_Mode->currentIndex();
    if (apply(f->CheckBox_Selected_FreezeScreen_Mode) && mode >= 0 && mode != c->FreezeScreenMode()) {
        announce(QStringLiteral("FreezeScreenMode[") + FreezeScreenModeText(mode) + QLatin1Char(']'));
        c->SetFreezeScreenMode(mode);
    }
}

// Creates the editor and makes it known under its name. If StartupManager_Enter returns false
// nothing is done, so an existing instance is not replaced while the registered pointer still
// refers to it.
void Initialize_ControlCommandEditor_DLG() {
    if (!StartupManager_Enter(QStringLiteral("ControlCommandEditor_DLG")))
        return;
    ControlEditorInstance = std::make_unique<TControlCommandEditor>();
    CommandEditor_Register(ControlEditorName, ControlEditorInstance.get());
}

// Undoes the start in reverse order. The name is withdrawn before the object is destroyed, since
// the registration would otherwise be left with a pointer to a deleted editor; the startup manager
// is told last.
void Finalize_ControlCommandEditor_DLG() {
    CommandEditor_Unregister(ControlEditorName);
    ControlEditorInstance.reset();
    StartupManager_Leave(QStringLiteral("ControlCommandEditor_DLG"));
}

} // namespace marlith
