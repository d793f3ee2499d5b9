#include "network/links/forms/ZRL_LAN_Adapter_InputEditor_Dialog.h"

#include "core/Global_StartupManager.h"
#include "network/links/Network_TextHelpers.h"
#include "network/links/ZRL_LAN_Adapter_Manager.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace marlith {

namespace {

// Leaves the memo on exit with at most one trailing line break.
bool EndsInThreeBreaks(const QString& Text) {
    if (Text.size() < 3)
        return false;
    for (qsizetype i = Text.size() - 3; i < Text.size(); ++i)
        if (Text.at(i) != QLatin1Char('\r') && Text.at(i) != QLatin1Char('\n'))
            return false;
    return true;
}

// The memo's text leaves the editor for focus changes too.
class TInputEditorMemo : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;
    std::function<void()> OnExit;

protected:
    void focusOutEvent(QFocusEvent* Event) override {
        QPlainTextEdit::focusOutEvent(Event);
        if (OnExit)
            OnExit();
    }
};

} // namespace

TForm_LAN_Adapter_InputEditor_Dialog::TForm_LAN_Adapter_InputEditor_Dialog(QWidget* Owner)
    : TForm_StandardDLG(QStringLiteral("Form_LAN_Adapter_InputEditor_Dialog"), Owner) {
    setWindowTitle(QStringLiteral("Form_LAN_Adapter_InputEditor_Dialog"));
    setMinimumSize(170, 130);
    auto* layout = new QVBoxLayout(Panel_All_Settings);
    auto* memo = new TInputEditorMemo(Panel_All_Settings);
    memo->OnExit = [this] { Memo_InputStringExit(); };
    Memo_InputString = memo;
    Memo_InputString->setObjectName(QStringLiteral("Memo_InputString"));
    Memo_InputString->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo_InputString->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo_InputString->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* row = new QHBoxLayout();
    CheckBox_Edit = new QCheckBox(QStringLiteral("Edit"), Panel_All_Settings);
    CheckBox_Edit->setObjectName(QStringLiteral("CheckBox_Edit"));
    CheckBox_Edit->setChecked(true);
    CheckBox_Record = new QCheckBox(QStringLiteral("Record"), Panel_All_Settings);
    CheckBox_Record->setObjectName(QStringLiteral("CheckBox_Record"));
    Button_Clear = new QPushButton(QStringLiteral("Clear"), Panel_All_Settings);
    Button_Clear->setObjectName(QStringLiteral("Button_Clear"));
    row->addWidget(CheckBox_Edit);
    row->addWidget(CheckBox_Record);
    row->addStretch(1);
    row->addWidget(Button_Clear);
    layout->addWidget(Memo_InputString, 1);
    layout->addLayout(row);
    resize(320, 220);
    connect(CheckBox_Edit, &QCheckBox::clicked, this, [this] { CheckBox_EditClick(); });
    connect(CheckBox_Record, &QCheckBox::clicked, this, [this] { CheckBox_RecordClick(); });
    connect(Button_Clear, &QPushButton::clicked, this, [this] { Button_ClearClick(); });
}

void TForm_LAN_Adapter_InputEditor_Dialog::Memo_InputStringExit() {
    QString text = Memo_InputString->toPlainText();
    const qsizetype before = text.size();
    while (text.count(QLatin1Char('\n')) >= 1 && text.size() > 2 && EndsInThreeBreaks(text))
        text.chop(1);
    if (text.size() != before)
        Memo_InputString->setPlainText(text);
}

// The two boxes are each other's opposite when the operator clicks one.
void TForm_LAN_Adapter_InputEditor_Dialog::CheckBox_EditClick() {
    CheckBox_Record->setChecked(!CheckBox_Edit->isChecked());
    ApplyModes();
}

void TForm_LAN_Adapter_InputEditor_Dialog::CheckBox_RecordClick() {
    CheckBox_Edit->setChecked(!CheckBox_Record->isChecked());
    ApplyModes();
}

void TForm_LAN_Adapter_InputEditor_Dialog::ApplyModes() {
    Memo_InputString->setReadOnly(!CheckBox_Edit->isChecked());
    if (!FAssigned_LAN_Adapter_Device)
        return;
    if (CheckBox_Record->isChecked())
        FAssigned_LAN_Adapter_Device->OnAdapter_ClientRead = [this](QObject*, const QByteArray& Data) {
            RecordLine(Data);
        };
    else
        FAssigned_LAN_Adapter_Device->OnAdapter_ClientRead = nullptr;
}

void TForm_LAN_Adapter_InputEditor_Dialog::Button_ClearClick() {
    Memo_InputString->clear();
}

void TForm_LAN_Adapter_InputEditor_Dialog::RecordLine(const QByteArray& Data) {
    if (!FAssigned_LAN_Adapter_Device || TZRL_LAN_Adapter_Device::IsSystemInput(Data))
        return;
    const QString line = nethelp::AnsiToText(Data);
    if (line.startsWith(QLatin1String("Digital_Input_Port")) || line.startsWith(QLatin1String("RS232_Dev"))) {
        // A sequence keeps its newest lines up to RecordedTextLimit
        // characters: a box that floods the connection while Record is on
        // cannot grow the text without end.
        QString text = Memo_InputString->toPlainText() + line;
        if (text.size() > RecordedTextLimit) {
            const qsizetype lineStart = text.indexOf(QLatin1Char('\n'), text.size() - RecordedTextLimit - 1) + 1;
            text = lineStart > 0 ? text.mid(lineStart) : text.right(RecordedTextLimit);
        }
        Memo_InputString->setPlainText(text);
    }
    else if (line.startsWith(QLatin1String("IR_DevA:input=")) || line.startsWith(QLatin1String("MIDI:note=")))
        Memo_InputString->setPlainText(line);
}

bool TLAN_Adapter_InputEditor_Dialog::Execute(TZRL_LAN_Adapter_Device* Device,
                                              TZRL_LAN_Adapter_Input* AssignedInput) {
    if (Execute_Rekursion || !Device || !AssignedInput)
        return false;
    Execute_Rekursion = true;
    const TZRL_LAN_Adapter_ReadStringEvent previousRead = Device->OnAdapter_ClientRead;
    bool ok = false;
    {
        auto form = std::make_unique<TForm_LAN_Adapter_InputEditor_Dialog>();
        Device->SetEditing(true);
        Device->OnAdapter_ClientRead = nullptr;
        form->FAssigned_LAN_Adapter_Device = Device;
        form->Memo_InputString->setPlainText(AssignedInput->InputString);
        if (OnShown)
            QMetaObject::invokeMethod(
                form.get(), [this, f = form.get()] { OnShown(*f); }, Qt::QueuedConnection);
        if (form->ShowModal() == mrOk) {
            QString text = form->Memo_InputString->toPlainText();
            text.remove(QLatin1Char('\r'));
            AssignedInput->InputString = text;
            ok = true;
        }
        form->FAssigned_LAN_Adapter_Device = nullptr;
    }
    Device->OnAdapter_ClientRead = previousRead;
    Device->SetEditing(false);
    Execute_Rekursion = false;
    return ok;
}

void Initialize_ZRL_LAN_Adapter_InputEditor_Dialog() {
    StartupManager_Enter(QStringLiteral("KTR_LAN_Adapter_InputEditor_Dialog"));
}

void Finalize_ZRL_LAN_Adapter_InputEditor_Dialog() {
    StartupManager_Leave(QStringLiteral("KTR_LAN_Adapter_InputEditor_Dialog"));
}

} // namespace marlith
