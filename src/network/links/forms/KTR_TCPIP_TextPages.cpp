#include "network/links/forms/KTR_TCPIP_TextPages.h"

#include "control/ZRL_RemoteCommands_InputsPreset.h"
#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/ZRLIniFile.h"
#include "network/links/forms/ZRL_CommandsInputsPreset_Frame.h"
#include "platform/os/SaveFileCommit.h"

#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTime>
#include <QTreeView>
#include <QVBoxLayout>

namespace marlith {

namespace tcpippages {
constexpr int MaxLines = 100;
const char* const AppendCaptions[] = {"nothing", "CR(#13)", "LF(#10)", "CRLF(#13+#10)"};
} // namespace tcpippages

QString TCPIPAppendChars(int Index) {
    switch (Index) {
    case 1:
        return QStringLiteral("\r");
    case 2:
        return QStringLiteral("\n");
    case 3:
        return QStringLiteral("\r\n");
    default:
        return QString();
    }
}

QString TCPIPTimeText() {
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
}

TKTR_TCPIP_TextPages::TKTR_TCPIP_TextPages(QWidget* Parent, TZRL_RemoteCommands_Manager* Manager,
                                           TRemoteCommandOrigin Origin)
    : QWidget(Parent), FManager(Manager), FOrigin(Origin) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    PageControl_Content = new QTabWidget(this);
    outer->addWidget(PageControl_Content);

    TabSheet_Data = new QWidget;
    auto* data = new QVBoxLayout(TabSheet_Data);
    Splitter_Data = new QSplitter(Qt::Vertical, TabSheet_Data);
    data->addWidget(Splitter_Data);
    GroupBox_SendData = new QGroupBox(QStringLiteral("Send data"));
    auto* send = new QVBoxLayout(GroupBox_SendData);
    auto* sendRow = new QHBoxLayout;
    Edit_DataToSend = new QLineEdit(GroupBox_SendData);
    Edit_DataToSend->setObjectName(QStringLiteral("Edit_DataToSend"));
    Label1 = new QLabel(QStringLiteral("append:"), GroupBox_SendData);
    ComboBox_AppendToSendData = new QComboBox(GroupBox_SendData);
    sendRow->addWidget(Edit_DataToSend, 1);
    sendRow->addWidget(Label1);
    sendRow->addWidget(ComboBox_AppendToSendData);
    send->addLayout(sendRow);
    ListBox_DataToSend = new QListWidget(GroupBox_SendData);
    send->addWidget(ListBox_DataToSend, 1);
    GroupBox_Messages = new QGroupBox(QStringLiteral("Log"));
    auto* messages = new QVBoxLayout(GroupBox_Messages);
    Memo_Log = new QPlainTextEdit(GroupBox_Messages);
    Memo_Log->setReadOnly(true);
    Memo_Log->setLineWrapMode(QPlainTextEdit::NoWrap);
    messages->addWidget(Memo_Log);
    Splitter_Data->addWidget(GroupBox_SendData);
    Splitter_Data->addWidget(GroupBox_Messages);
    PageControl_Content->addTab(TabSheet_Data, QStringLiteral("Data"));

    TabSheet_InputCommands = new QWidget;
    auto* inputs = new QVBoxLayout(TabSheet_InputCommands);
    Frame_ZRL_CommandsInputsPreset1 = new TFrame_ZRL_CommandsInputsPreset(TabSheet_InputCommands, Manager);
    inputs->addWidget(Frame_ZRL_CommandsInputsPreset1);
    PageControl_Content->addTab(TabSheet_InputCommands, QStringLiteral("Input commands"));

    for (const char* caption : tcpippages::AppendCaptions)
        ComboBox_AppendToSendData->addItem(QString::fromUtf8(caption));
    ComboBox_AppendToSendData->setCurrentIndex(0);

    Edit_DataToSend->installEventFilter(this);
    connect(Edit_DataToSend, &QLineEdit::returnPressed, this,
            [this] { Q_EMIT SendRequested(Edit_DataToSend->text()); });
    connect(ListBox_DataToSend, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* Item) { Edit_DataToSend->setText(Item->text().mid(10)); });
}

TKTR_TCPIP_TextPages::~TKTR_TCPIP_TextPages() = default;

TZRL_RemoteCommands_Manager* TKTR_TCPIP_TextPages::Manager() const {
    return FManager ? FManager : RemoteCommands_Manager();
}

bool TKTR_TCPIP_TextPages::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == Edit_DataToSend && Event->type() == QEvent::MouseButtonDblClick)
        Q_EMIT SendRequested(Edit_DataToSend->text());
    return QWidget::eventFilter(Watched, Event);
}

QString TKTR_TCPIP_TextPages::AppendChars() const {
    return TCPIPAppendChars(ComboBox_AppendToSendData->currentIndex());
}

void TKTR_TCPIP_TextPages::TrimLines() {
    // Newest lines are on top: everything after the last kept line goes in
    // one cut, whatever the lines hold (an empty last line included).
    QTextDocument* doc = Memo_Log->document();
    if (doc->blockCount() <= tcpippages::MaxLines)
        return;
    QTextCursor c(doc->findBlockByNumber(tcpippages::MaxLines - 1));
    c.movePosition(QTextCursor::EndOfBlock);
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    c.removeSelectedText();
}

void TKTR_TCPIP_TextPages::AddLine(const QString& Text) {
    QTextDocument* doc = Memo_Log->document();
    QTextCursor c(doc->firstBlock());
    c.beginEditBlock();
    // Line 0 takes the text, an empty line goes in front of it.
    c.select(QTextCursor::BlockUnderCursor);
    c.insertText(Text);
    c.movePosition(QTextCursor::Start);
    c.insertBlock();
    c.endEditBlock();
    TrimLines();
}

void TKTR_TCPIP_TextPages::AddLineOnTop(const QString& Text) {
    QTextCursor c(Memo_Log->document());
    c.movePosition(QTextCursor::Start);
    c.beginEditBlock();
    c.insertText(Text);
    c.insertBlock();
    c.endEditBlock();
    TrimLines();
}

void TKTR_TCPIP_TextPages::AddHistory(const QString& SentText) {
    ListBox_DataToSend->insertItem(0, TCPIPTimeText() + QStringLiteral("  ") + SentText);
    while (ListBox_DataToSend->count() > tcpippages::MaxLines)
        delete ListBox_DataToSend->takeItem(ListBox_DataToSend->count() - 1);
}

TZRL_RemoteCommand_InputsPreset* TKTR_TCPIP_TextPages::InputsPreset() {
    if (Frame_ZRL_CommandsInputsPreset1->ForgetPresetIfDeleted() ||
        Frame_ZRL_CommandsInputsPreset1->Assigned_CommandsInputsPreset() != FLocal_InputsPreset)
        FLocal_InputsPreset = Frame_ZRL_CommandsInputsPreset1->Assigned_CommandsInputsPreset();
    return FLocal_InputsPreset;
}

void TKTR_TCPIP_TextPages::ClearInputStrings() {
    FLastProcessedInputString.clear();
    FCurrentInputString.clear();
}

QString TKTR_TCPIP_TextPages::RunReceivedText(const QString& Text) {
    QString data = Text;
    bool ok = false;
    if (InputsPreset())
        ok = FLocal_InputsPreset->ProcessInputData(FLastProcessedInputString, FCurrentInputString, data, false,
                                                   FOrigin);
    if (!ok)
        if (TZRL_RemoteCommands_Manager* m = Manager())
            ok = m->ExecuteCommand(Text, FOrigin, nullptr, false, false);
    // Every line is matched on its own.
    FCurrentInputString.clear();
    return (ok ? QStringLiteral("(OK) [") : QStringLiteral("(unknown) [")) + Text + QLatin1Char(']');
}

void TKTR_TCPIP_TextPages::AssignInputsPreset(TZRL_RemoteCommand_InputsPreset* Preset, bool SaveOld) {
    if (Preset == InputsPreset())
        return;
    if (SaveOld && FLocal_InputsPreset)
        FLocal_InputsPreset->SaveToFile(QString());
    FLocal_InputsPreset = Preset;
    Frame_ZRL_CommandsInputsPreset1->SetAssigned_CommandsInputsPreset(Preset);
}

void TKTR_TCPIP_TextPages::ReadLayoutSettings(const QString& Section) {
    auto ini = GlobalSettings_GetIniFile();
    const QList<int> sizes = Splitter_Data->sizes();
    const int send = ini->ReadInteger(Section, QStringLiteral("Height_SendData"), sizes.value(0, 0));
    const int log = ini->ReadInteger(Section, QStringLiteral("Height_Messages"), sizes.value(1, 0));
    if (send > 0 || log > 0)
        Splitter_Data->setSizes({send, log});
    PageControl_Content->setCurrentIndex(
        qBound(0, ini->ReadInteger(Section, QStringLiteral("PageControl_Content_PageNr"), 0), 1));
    ComboBox_AppendToSendData->setCurrentIndex(
        qBound(0, ini->ReadInteger(Section, QStringLiteral("Index_AddChar"), 0), 3));
}

void TKTR_TCPIP_TextPages::WriteLayoutSettings(const QString& Section) {
    auto ini = GlobalSettings_GetIniFile();
    const QList<int> sizes = Splitter_Data->sizes();
    ini->WriteInteger(Section, QStringLiteral("Height_SendData"), sizes.value(0, 0));
    ini->WriteInteger(Section, QStringLiteral("Height_Messages"), sizes.value(1, 0));
    ini->WriteInteger(Section, QStringLiteral("PageControl_Content_PageNr"), PageControl_Content->currentIndex());
    ini->WriteInteger(Section, QStringLiteral("Index_AddChar"), ComboBox_AppendToSendData->currentIndex());
}

void TKTR_TCPIP_TextPages::LoadColumns(const QString& FileName) {
    QFile f(FileName);
    if (f.open(QIODevice::ReadOnly))
        Frame_ZRL_CommandsInputsPreset1->VirtualStringTree_InputsPreset->header()->restoreState(f.readAll());
}

void TKTR_TCPIP_TextPages::SaveColumns(const QString& FileName) {
    QSaveFile f(FileName);
    if (f.open(QIODevice::WriteOnly)) {
        const QByteArray state =
            Frame_ZRL_CommandsInputsPreset1->VirtualStringTree_InputsPreset->header()->saveState();
        if (f.write(state) == state.size() && os::CommitSaveFile(f))
            return;
    }
    GlobalLog(QStringLiteral("Cannot write ") + FileName + QStringLiteral(": ") + f.errorString());
}

} // namespace marlith
