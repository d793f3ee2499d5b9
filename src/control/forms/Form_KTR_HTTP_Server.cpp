#include "control/forms/Form_KTR_HTTP_Server.h"

#include "ui/WindowFramework.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextBlock>
#include <QVBoxLayout>
#include <exception>
#include <functional>

namespace marlith {

namespace httpserverform {
constexpr int MemoLines = 100;
constexpr int64_t FlushIntervalMS = 250;
} // namespace httpserverform

TFormKTR_HTTP_Server::TFormKTR_HTTP_Server(QWidget* Owner, std::unique_ptr<TKTRWebServer> Server)
    : TFormKTRToolsWindow(QStringLiteral("FormKTR_HTTP_Server"), Owner), FServer(std::move(Server)) {
    if (!FServer)
        FServer = std::make_unique<TKTRWebServer>();
    TKTRWebServerHooks hooks;
    hooks.ApplicationNotReady = [] { return ProgramNotReady(); };
    FServer->SetHooks(hooks);
    setWindowTitle(QStringLiteral("KTR-Web Server"));
    setProperty("Tag", 283);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* top = new QGroupBox(QStringLiteral("HTTP Server"), central);
    auto* grid = new QVBoxLayout(top);
    auto* row1 = new QHBoxLayout;
    row1->addWidget(new QLabel(QStringLiteral("Port:"), top));
    Edit_Port = new QLineEdit(QStringLiteral("8080"), top);
    Edit_Port->setObjectName(QStringLiteral("Edit_Port"));
    row1->addWidget(Edit_Port);
    row1->addWidget(new QLabel(QStringLiteral("Listen on:"), top));
    Edit_ListenAddress = new QLineEdit(QStringLiteral("127.0.0.1"), top);
    Edit_ListenAddress->setToolTip(QStringLiteral("127.0.0.1: this computer only; another address allows remote "
                                                  "access, which needs a password"));
    // Room for any IPv4 address.
    Edit_ListenAddress->setMinimumWidth(Edit_ListenAddress->fontMetrics().horizontalAdvance(QStringLiteral("255.255.255.255")) + 12);
    row1->addWidget(Edit_ListenAddress);
    CheckBox_Enabled = new QCheckBox(QStringLiteral("Enabled"), top);
    CheckBox_Active = new QCheckBox(QStringLiteral("Active"), top);
    CheckBox_Active->setEnabled(false);
    CheckBox_Logging = new QCheckBox(QStringLiteral("Logging"), top);
    CheckBox_Channels_LogOutput = new QCheckBox(QStringLiteral("Log channel output"), top);
    row1->addWidget(CheckBox_Enabled);
    row1->addWidget(CheckBox_Active);
    row1->addWidget(CheckBox_Logging);
    row1->addWidget(CheckBox_Channels_LogOutput);
    grid->addLayout(row1);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(new QLabel(QStringLiteral("Page:"), top));
    Edit_Page = new QLineEdit(top);
    row2->addWidget(Edit_Page, 1);
    Button_BrowsePage = new QPushButton(QStringLiteral("Browse..."), top);
    Button_BrowsePage->setObjectName(QStringLiteral("Button_BrowsePage"));
    Button_BrowsePage->setToolTip(QStringLiteral("Choose the main page; its folder is served"));
    row2->addWidget(Button_BrowsePage);
    Edit_Password = new QLineEdit(top);
    Edit_Password->setEchoMode(QLineEdit::Password);
    Edit_Password->setPlaceholderText(QStringLiteral("Remote-access password"));
    Edit_Password->setMinimumWidth(Edit_Password->fontMetrics().horizontalAdvance(Edit_Password->placeholderText()) + 12);
    Button_SetPassword = new QPushButton(QStringLiteral("Set password"), top);
    row2->addWidget(Edit_Password);
    row2->addWidget(Button_SetPassword);
    grid->addLayout(row2);
    layout->addWidget(top);

    auto* middle = new QHBoxLayout;
    PageControl = new QTabWidget(central);
    scMemo_Log = new QPlainTextEdit(PageControl);
    scMemo_Log->setReadOnly(true);
    scMemo_Log->setLineWrapMode(QPlainTextEdit::NoWrap);
    PageControl->addTab(scMemo_Log, QStringLiteral("Log"));
    Memo_GlobalWebCommands = new QPlainTextEdit(PageControl);
    Memo_GlobalWebCommands->setLineWrapMode(QPlainTextEdit::NoWrap);
    PageControl->addTab(Memo_GlobalWebCommands, QStringLiteral("KTR-Web Commands"));
    auto* tools = new QWidget(PageControl);
    auto* toolsLayout = new QVBoxLayout(tools);
    auto* send = new QGroupBox(QStringLiteral("Send message:"), tools);
    auto* sendLayout = new QHBoxLayout(send);
    Edit_MessageText = new QLineEdit(send);
    Edit_MessageText->setToolTip(QStringLiteral("Messagetext"));
    Edit_Channel = new QLineEdit(send);
    Edit_Channel->setToolTip(QStringLiteral("Channel (optional)"));
    SpeedButton_SendMessage_Publish = new QPushButton(QStringLiteral("Publish"), send);
    SpeedButton_SendMessage_Publish->setToolTip(
        QStringLiteral("Publish message to all websocket connections (Inside channel)..."));
    SpeedButton_SendMessage_Broadcast = new QPushButton(QStringLiteral("Broadcast"), send);
    SpeedButton_SendMessage_Broadcast->setToolTip(
        QStringLiteral("Broadcast message to all websocket connections (Outside channel)..."));
    sendLayout->addWidget(Edit_MessageText, 1);
    sendLayout->addWidget(Edit_Channel);
    sendLayout->addWidget(SpeedButton_SendMessage_Publish);
    sendLayout->addWidget(SpeedButton_SendMessage_Broadcast);
    toolsLayout->addWidget(send);
    toolsLayout->addStretch(1);
    PageControl->addTab(tools, QStringLiteral("Tools"));
    middle->addWidget(PageControl, 1);
    auto* lists = new QVBoxLayout;
    auto* clients = new QGroupBox(QStringLiteral("Clients"), central);
    auto* clientsLayout = new QVBoxLayout(clients);
    ListBox_ClientList = new QListWidget(clients);
    clientsLayout->addWidget(ListBox_ClientList);
    auto* channels = new QGroupBox(QStringLiteral("Channels"), central);
    auto* channelsLayout = new QVBoxLayout(channels);
    ListBox_Channels = new QListWidget(channels);
    ListBox_Channels->setSortingEnabled(true);
    channelsLayout->addWidget(ListBox_Channels);
    lists->addWidget(clients);
    lists->addWidget(channels);
    middle->addLayout(lists);
    layout->addLayout(middle, 1);
    setCentralWidget(central);

    connect(SpeedButton_SendMessage_Publish, &QPushButton::clicked, this,
            [this] { SpeedButton_SendMessage_PublishClick(); });
    connect(SpeedButton_SendMessage_Broadcast, &QPushButton::clicked, this,
            [this] { SpeedButton_SendMessage_BroadcastClick(); });
    connect(Edit_MessageText, &QLineEdit::returnPressed, this, [this] { SpeedButton_SendMessage_PublishClick(); });
    connect(Edit_Channel, &QLineEdit::returnPressed, this, [this] { SpeedButton_SendMessage_PublishClick(); });
    connect(Button_SetPassword, &QPushButton::clicked, this, [this] { Button_SetPasswordClick(); });
    // Each control reaches the server when it is confirmed (an edit on
    // Return or when it loses the focus, a check box when clicked): a field
    // half typed never becomes the server's address or port.
    const auto apply = [this](const std::function<void(TKTRWebServerSettings&)>& Set) {
        if (!FormIsInitialized)
            return;
        TKTRWebServerSettings s = FServer->Settings();
        Set(s);
        FServer->SetSettings(s);
    };
    connect(Edit_Port, &QLineEdit::editingFinished, this,
            [this, apply] { apply([this](TKTRWebServerSettings& S) { S.Port = Edit_Port->text(); }); });
    connect(Edit_Page, &QLineEdit::editingFinished, this,
            [this, apply] { apply([this](TKTRWebServerSettings& S) { S.Page = Edit_Page->text(); }); });
    connect(Button_BrowsePage, &QPushButton::clicked, this, [this, apply] {
        const QString start = Edit_Page->text().isEmpty() ? QString() : QFileInfo(Edit_Page->text()).absolutePath();
        const QString page = QFileDialog::getOpenFileName(this, QStringLiteral("Main page of the web server"), start,
                                                          QStringLiteral("Web pages (*.html *.htm);;All files (*)"));
        if (page.isEmpty())
            return;
        Edit_Page->setText(page);
        apply([page](TKTRWebServerSettings& S) { S.Page = page; });
    });
    connect(Edit_ListenAddress, &QLineEdit::editingFinished, this, [this, apply] {
        apply([this](TKTRWebServerSettings& S) { S.ListenAddress = Edit_ListenAddress->text().trimmed(); });
    });
    connect(CheckBox_Enabled, &QCheckBox::toggled, this,
            [apply](bool On) { apply([On](TKTRWebServerSettings& S) { S.Enabled = On; }); });
    connect(CheckBox_Logging, &QCheckBox::toggled, this,
            [apply](bool On) { apply([On](TKTRWebServerSettings& S) { S.Logging = On; }); });
    connect(CheckBox_Channels_LogOutput, &QCheckBox::toggled, this,
            [apply](bool On) { apply([On](TKTRWebServerSettings& S) { S.Channels_LogOutput = On; }); });
    connect(Memo_GlobalWebCommands, &QPlainTextEdit::textChanged, this, [this, apply] {
        apply([this](TKTRWebServerSettings& S) {
            S.GlobalWebCommands =
                Memo_GlobalWebCommands->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        });
    });
    connect(FServer.get(), &TKTRWebServer::ListsChanged, this, [this] { FListsDirty = true; });
}

TFormKTR_HTTP_Server::~TFormKTR_HTTP_Server() { FormWillBeClosed(); }

TKTRWebServerSettings TFormKTR_HTTP_Server::SettingsFromControls() const {
    TKTRWebServerSettings s = FServer->Settings();
    s.Port = Edit_Port->text();
    s.Page = Edit_Page->text();
    s.ListenAddress = Edit_ListenAddress->text().trimmed();
    s.GlobalWebCommands = Memo_GlobalWebCommands->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    s.Logging = CheckBox_Logging->isChecked();
    s.Channels_LogOutput = CheckBox_Channels_LogOutput->isChecked();
    s.Enabled = CheckBox_Enabled->isChecked();
    return s;
}

void TFormKTR_HTTP_Server::ControlsFromSettings(const TKTRWebServerSettings& S) {
    Edit_Port->setText(S.Port);
    Edit_Page->setText(S.Page);
    Edit_ListenAddress->setText(S.ListenAddress);
    QString commands = S.GlobalWebCommands;
    const QSignalBlocker blocker(Memo_GlobalWebCommands);
    Memo_GlobalWebCommands->setPlainText(commands.remove(QLatin1Char('\r')));
    CheckBox_Logging->setChecked(S.Logging);
    CheckBox_Channels_LogOutput->setChecked(S.Channels_LogOutput);
    CheckBox_Enabled->setChecked(S.Enabled);
}

void TFormKTR_HTTP_Server::FormWillBeClosed() {
    if (FormWillBeClosed_Called)
        return;
    TFormKTRToolsWindow::FormWillBeClosed();
    // The server holds every confirmed value; a field left half typed is
    // not saved.
    if (FormIsInitialized)
        FServer->SaveSettings();
    FServer->SetClosing(true);
    FServer->SetEnabled(false);
}

void TFormKTR_HTTP_Server::Button_SetPasswordClick() {
    FServer->SetPassword(Edit_Password->text());
    Edit_Password->clear();
    FServer->WebServerLog(FServer->Settings().PasswordHash.isEmpty() ? QStringLiteral("Remote-access password removed")
                                                                     : QStringLiteral("Remote-access password set"));
}

void TFormKTR_HTTP_Server::SpeedButton_SendMessage_PublishClick() {
    const QString t = Edit_MessageText->text();
    if (t.isEmpty())
        FServer->WebServerLog(QStringLiteral("Can´t publish message: No text!"));
    else if (FServer->ConnectionCount() == 0)
        FServer->WebServerLog(QStringLiteral("Can´t publish message: No connections!"));
    else
        FServer->WebServerLog(QStringLiteral("Publishing to ") +
                              QString::number(FServer->Publish(t, Edit_Channel->text())) +
                              QStringLiteral("clients: ") + t);
}

void TFormKTR_HTTP_Server::SpeedButton_SendMessage_BroadcastClick() {
    const QString t = Edit_MessageText->text();
    if (t.isEmpty())
        FServer->WebServerLog(QStringLiteral("Can´t broadcast message: No text!"));
    else if (FServer->ConnectionCount() == 0)
        FServer->WebServerLog(QStringLiteral("Can´t broadcast message: No connections!"));
    else
        FServer->WebServerLog(QStringLiteral("Broadcasting to ") +
                              QString::number(FServer->Broadcast(t, Edit_Channel->text())) +
                              QStringLiteral("clients: ") + t);
}

void TFormKTR_HTTP_Server::RefreshListsAndCaption() {
    FListsDirty = false;
    ListBox_ClientList->clear();
    ListBox_ClientList->addItems(FServer->ConnectionTexts());
    ListBox_Channels->clear();
    ListBox_Channels->addItems(FServer->ChannelLines());
    QString caption = QStringLiteral("KTR-Web Server");
    if (CheckBox_Enabled->isChecked()) {
        caption += QStringLiteral(" (ON");
        if (FServer->ConnectionCount() > 0)
            caption += QLatin1Char(' ') + QString::number(FServer->ConnectionCount());
        caption += QLatin1Char(')');
    }
    setWindowTitle(caption);
}

void TFormKTR_HTTP_Server::IdleAction(int64_t IdleTime) {
    TFormKTRToolsWindow::IdleAction(IdleTime);
    try {
        if (!FormIsInitialized) {
            FormIsInitialized = true;
            FLastFlush = IdleTime;
            FServer->SetSettings(SettingsFromControls());
            FServer->LoadSettings();
            const TKTRWebServerSettings loaded = FServer->Settings();
            FormIsInitialized = false; // showing the settings applies nothing
            ControlsFromSettings(loaded);
            FormIsInitialized = true;
            return;
        }
        const TKTRWebServerSettings before = FServer->Settings();
        FServer->IdleAction(IdleTime);
        if (FServer->Settings().Port != before.Port && FServer->Settings().Port != Edit_Port->text())
            Edit_Port->setText(FServer->Settings().Port);
        if (CheckBox_Active->isChecked() != FServer->Active()) {
            CheckBox_Active->setChecked(FServer->Active());
            FListsDirty = true;
        }
        if (FListsDirty || windowTitle().contains(QStringLiteral("(ON")) != CheckBox_Enabled->isChecked())
            RefreshListsAndCaption();
        FPendingLines += FServer->TakePendingLogLines();
        if (!FPendingLines.isEmpty() && IdleTime - FLastFlush > httpserverform::FlushIntervalMS) {
            FLastFlush = IdleTime;
            for (const QString& line : FPendingLines)
                scMemo_Log->appendPlainText(line);
            FPendingLines.clear();
            QTextDocument* doc = scMemo_Log->document();
            while (doc->blockCount() > httpserverform::MemoLines) {
                QTextCursor c(doc->firstBlock());
                c.select(QTextCursor::BlockUnderCursor);
                c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
                c.removeSelectedText();
            }
            scMemo_Log->verticalScrollBar()->setValue(scMemo_Log->verticalScrollBar()->maximum());
        }
    } catch (const std::exception& e) {
        FServer->WebServerLog(QStringLiteral(".IdleAction exception: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace marlith
