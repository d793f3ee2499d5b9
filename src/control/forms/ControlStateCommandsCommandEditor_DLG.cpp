/*
 * Builds the one-page form for control-state commands and carries values between its controls and
 * the commands. The form keeps the controls and, beside them, the ID and colour as last loaded;
 * DoUpdateEditorFromCommand fills both from the edited command, and DoUpdateToCommand compares the
 * controls with one command at a time and writes what differs. The tick box of each group goes
 * into IsCommandToUpdate, which decides whether that group applies to the command at hand. A
 * single editor object serves the form; it exists and is registered by name between the Initialize
 * and Finalize functions.
 */
#include "control/forms/ControlStateCommandsCommandEditor_DLG.h"

#include "control/Control_Commands.h"
#include "control/forms/ControlCommandEditor_DLG.h"
#include "core/Global_StartupManager.h"
#include "ui/forms/controls/Frame_KTR_ColorBox.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QVBoxLayout>
#include <memory>

namespace marlith {

namespace {

std::unique_ptr<controlstate::TQuovantaGlobalWebCommandsCommandEditor> ControlStateEditorInstance;
const QString ControlStateEditorName = QStringLiteral("TQuovantaGlobalWebCommandsCommandEditor");

// The cast is guarded by the command's own class record, so a null pointer or a command of another
// kind gives nullptr and the callers need just one test.
TKTRWebControlStateCommand* AsControlState(TCustomCommand* C) {
    return C && C->CommandClass()->InheritsFrom(TKTRWebControlStateCommand::Class())
               ? static_cast<TKTRWebControlStateCommand*>(C)
               : nullptr;
}

QCheckBox* StateSelectedBox(const QString& Name, QWidget* Parent) {
    auto* b = new QCheckBox(Parent);
    b->setObjectName(Name);
    b->setToolTip(QStringLiteral("Change this parameter for all selected commands"));
    return b;
}

} // namespace

// AddPage has to run first: it supplies TabSheet_KTRWevCommands, which is null until then and
// becomes the parent of the three groups. Qt ownership then frees the groups and controls with the
// page.
TForm_ControlStateCommandsCommandEditor_DLG::TForm_ControlStateCommandsCommandEditor_DLG(QWidget* Owner)
    : TForm_CustomCommandEditor(Owner) {
    setWindowTitle(QStringLiteral("Edit control-state command"));
    QVBoxLayout* page = AddPage(QStringLiteral("Control-state"), TabSheet_KTRWevCommands);
    TabSheet_KTRWevCommands->setObjectName(QStringLiteral("TabSheet_KTRWevCommands"));

    auto* channel = new QGroupBox(QStringLiteral("Channel"), TabSheet_KTRWevCommands);
    auto* cl = new QHBoxLayout(channel);
    SpinEdit_ChannelNr = new QSpinBox(channel);
    SpinEdit_ChannelNr->setObjectName(QStringLiteral("SpinEdit_ChannelNr"));
    // QSpinBox clamps what it is given to this range, so the channel read back in
    // DoUpdateToCommand lies between 0 and 100.
    SpinEdit_ChannelNr->setRange(0, 100);
    CheckBox_Selected_ControlState_Channel =
        StateSelectedBox(QStringLiteral("CheckBox_Selected_ControlState_Channel"), channel);
    cl->addWidget(SpinEdit_ChannelNr);
    cl->addWidget(CheckBox_Selected_ControlState_Channel, 0, Qt::AlignTop | Qt::AlignRight);

    auto* ident = new QGroupBox(QStringLiteral("Identification"), TabSheet_KTRWevCommands);
    auto* il = new QHBoxLayout(ident);
    Edit_ControlState_ID = new QLineEdit(QStringLiteral("0"), ident);
    Edit_ControlState_ID->setObjectName(QStringLiteral("Edit_ControlState_ID"));
    Frame_KTR_ColorBox_ControlState_Color = new TFrame_KTR_ColorBox(ident);
    Frame_KTR_ColorBox_ControlState_Color->setObjectName(QStringLiteral("Frame_KTR_ColorBox_ControlState_Color"));
    CheckBox_Selected_ControlState_Identification =
        StateSelectedBox(QStringLiteral("CheckBox_Selected_ControlState_Identification"), ident);
    il->addWidget(new QLabel(QStringLiteral("ID"), ident));
    il->addWidget(Edit_ControlState_ID, 1);
    il->addWidget(new QLabel(QStringLiteral("Color"), ident));
    il->addWidget(Frame_KTR_ColorBox_ControlState_Color);
    il->addWidget(CheckBox_Selected_ControlState_Identification, 0, Qt::AlignTop | Qt::AlignRight);

    auto* command = new QGroupBox(QStringLiteral("Command"), TabSheet_KTRWevCommands);
    auto* ml = new QHBoxLayout(command);
    Memo_ControlState_Command = new QPlainTextEdit(command);
    Memo_ControlState_Command->setObjectName(QStringLiteral("Memo_ControlState_Command"));
    CheckBox_Selected_ControlState_Command =
        StateSelectedBox(QStringLiteral("CheckBox_Selected_ControlState_Command"), command);
    ml->addWidget(Memo_ControlState_Command, 1);
    ml->addWidget(CheckBox_Selected_ControlState_Command, 0, Qt::AlignTop | Qt::AlignRight);

    page->addWidget(channel);
    page->addWidget(ident);
    // The stretch of 1 gives spare height to the command text, while the two groups above keep
    // their natural height.
    page->addWidget(command, 1);
}

namespace controlstate {

TForm_CustomCommandEditor* TQuovantaGlobalWebCommandsCommandEditor::CreateEditorForm(QWidget* Owner) {
    return new TForm_ControlStateCommandsCommandEditor_DLG(Owner);
}

// Runs after the base class has done its own loading. Without a form, or with a command of another
// kind in it, the controls keep what they show.
void TQuovantaGlobalWebCommandsCommandEditor::DoUpdateEditorFromCommand() {
    TCustomCommandEditor::DoUpdateEditorFromCommand();
    auto* f = static_cast<TForm_ControlStateCommandsCommandEditor_DLG*>(EditorForm);
    TKTRWebControlStateCommand* c = f ? AsControlState(f->Command()) : nullptr;
    if (!c)
        return;
    f->SpinEdit_ChannelNr->setValue(c->ChannelNr());
    f->Edit_ControlState_ID->setText(c->ControlStateID());
    f->Frame_KTR_ColorBox_ControlState_Color->SetSelectedColor(c->ControlStateColor());
    // This baseline must come from the same command, and in the same pass, as the two controls
    // above. If it lagged behind, an ID the operator never touched would count as changed and be
    // copied to the other selected commands.
    f->LoadedID = c->ControlStateID();
    f->LoadedColor = c->ControlStateColor();
    f->Memo_ControlState_Command->setPlainText(c->ControlStateCommand());
}

// Handles text, channel and identification one after the other. A group is written when it applies
// to the command and its value differs, and SomeParameterChanged_Check is called before the
// setter, while the command still holds the old value.
void TQuovantaGlobalWebCommandsCommandEditor::DoUpdateToCommand(TCustomCommand* ACommand) {
    TCustomCommandEditor::DoUpdateToCommand(ACommand);
    auto* f = static_cast<TForm_ControlStateCommandsCommandEditor_DLG*>(EditorForm);
    TKTRWebControlStateCommand* c = AsControlState(ACommand);
    if (!f || !c)
        return;
    const TCommandClass cls = TKTRWebControlStateCommand::Class();
    const QString text = f->Memo_ControlState_Command->toPlainText();
    if (IsCommandToUpdate(ACommand, f->CheckBox_Selected_ControlState_Command->isChecked(), cls) &&
        text.compare(c->ControlStateCommand(), Qt::CaseInsensitive) != 0) {
        // The undo text stays short: up to 10 characters appear whole, while a longer text gives
        // its first 7 and three dots. "abcdefghijkl" becomes "abcdefg...".
        SomeParameterChanged_Check(ACommand,
                                   QStringLiteral("Control-state Command[") +
                                       (text.size() <= 10 ? text : text.left(7) + QStringLiteral("...")) +
                                       QLatin1Char(']'),
                                   false, true);
        c->SetControlStateCommand(text);
    }
    const int32_t channel = f->SpinEdit_ChannelNr->value();
    if (IsCommandToUpdate(ACommand, f->CheckBox_Selected_ControlState_Channel->isChecked(), cls) &&
        c->ChannelNr() != channel) {
        SomeParameterChanged_Check(ACommand, QStringLiteral("Control-state ChannelNr[%1]").arg(channel), false, true);
        c->SetChannelNr(channel);
        // The edited command moved to another channel list: loaded again by
        // its GUID, so that previous and next stay in its channel.
        if (ACommand == f->Command()) {
            f->Command_Channel = c->ChannelNr();
            SelectCommandToEdit(-1, f->Command_GUID);
        }
    }
    const QString id = f->Edit_ControlState_ID->text();
    const uint32_t color = f->Frame_KTR_ColorBox_ControlState_Color->GetSelectedColor();
    // The edited command takes both as shown; another selected one only
    // what the operator changed of them, and keeps its own other.
    const bool edited = ACommand == f->Command();
    // Say ID "5" and red were loaded and the operator typed "7". Another selected command with ID
    // "9" and blue gets setID true, as "7" differs from both "9" and "5", but setColor false, as
    // red is still the loaded colour. It ends with ID "7" and its own blue.
    const bool setID = id != c->ControlStateID() && (edited || id != f->LoadedID);
    const bool setColor = color != c->ControlStateColor() && (edited || color != f->LoadedColor);
    if (IsCommandToUpdate(ACommand, f->CheckBox_Selected_ControlState_Identification->isChecked(), cls) &&
        (setID || setColor)) {
        SomeParameterChanged_Check(ACommand,
                                   QStringLiteral("Control-state ID, Color[") + id + QStringLiteral(", ") +
                                       ControlEditorColorText(color) + QLatin1Char(']'),
                                   false, true);
        // The edited command takes both values even if one of them differs, which changes nothing
        // for the equal one. For the others the two flags decide separately.
        if (edited || setID)
            c->SetControlStateID(id);
        if (edited || setColor)
            c->SetControlStateColor(color);
    }
}

} // namespace controlstate

// When StartupManager_Enter refuses, nothing is created and nothing is registered.
void Initialize_ControlStateCommandsCommandEditor_DLG() {
    if (!StartupManager_Enter(QStringLiteral("ControlStateCommandsCommandEditor_DLG")))
        return;
    ControlStateEditorInstance = std::make_unique<controlstate::TQuovantaGlobalWebCommandsCommandEditor>();
    // The registry receives a bare pointer; ownership stays with ControlStateEditorInstance, so
    // the object has to outlive its registration.
    CommandEditor_Register(ControlStateEditorName, ControlStateEditorInstance.get());
}

// Undoes the start in reverse order. The name is unregistered before the object is destroyed, so
// the registry holds no pointer to a deleted editor.
void Finalize_ControlStateCommandsCommandEditor_DLG() {
    CommandEditor_Unregister(ControlStateEditorName);
    ControlStateEditorInstance.reset();
    StartupManager_Leave(QStringLiteral("ControlStateCommandsCommandEditor_DLG"));
}

} // namespace marlith
