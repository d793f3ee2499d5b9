/*
 * Lets the user control one projector over PJLink: button clicks, list entries and typed text
 * become command lines, and replies appear as log lines, status text and bold buttons. FCore does
 * the protocol and socket work and reports back through callbacks that the constructor sets and
 * the destructor clears. Text it passes to OnInputBlock is run against the selected inputs preset.
 * The first IdleAction loads the settings and applies the enabled state last; later calls drive
 * the core and mirror its state in the check boxes. The password goes through FCredentials, while
 * the other settings sit in an ini section named after the frame.
 */
#include "network/links/forms/Frame_KTR_PJLinkClient.h"

#include "control/ZRL_RemoteCommands_InputsPreset.h"
#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/Datei_Stream.h"
#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/ZRLIniFile.h"
#include "network/links/KTR_PJLinkClient.h"
#include "network/links/KTR_ProjectorCredentials.h"
#include "network/links/SimpleTCP.h"
#include "network/links/forms/KTR_TCPIP_TextPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QFile>
#include <QTextBlock>
#include <QTime>
#include <QVBoxLayout>

#include <exception>

namespace marlith {

// Builds the widgets and connects them to the core, but loads no settings; that waits for the
// first IdleAction. The frame name must be unique among such frames, as it selects the settings
// section and the columns file.
TFrame_KTR_PJLinkClient::TFrame_KTR_PJLinkClient(QWidget* Parent, TZRL_RemoteCommands_Manager* Manager,
                                                 const QString& FrameName)
    : QWidget(Parent)
    , FCore(std::make_unique<TKTR_PJLinkClientCore>())
    , FCredentials(std::make_unique<TProjectorCredentials>())
{
    SetFrameName(FrameName);
    auto* Outer = new QVBoxLayout(this);

    auto* Settings = new QGroupBox(QStringLiteral("PJLink Client"), this);
    auto* Row = new QHBoxLayout(Settings);
    ComboBox_Host = new QComboBox(Settings);
    ComboBox_Host->setEditable(true);
    ComboBox_Host->setToolTip(QStringLiteral("Enter the IP-address of the device"));
    Edit_Port = new QLineEdit(QStringLiteral("4352"), Settings);
    Edit_Port->setToolTip(QStringLiteral("Port (Default=4352, double-click to set)"));
    Edit_PJLinkPassword = new QLineEdit(Settings);
    Edit_PJLinkPassword->setEchoMode(QLineEdit::Password);
    CheckBox_ClientEnabled = new QCheckBox(QStringLiteral("Enabled"), Settings);
    CheckBox_ClientEnabled->setToolTip(QStringLiteral("Enabled/Disable TCP/IP Client"));
    CheckBox_ClientConnected = new QCheckBox(QStringLiteral("Connected"), Settings);
    CheckBox_ClientConnected->setToolTip(QStringLiteral("If checked, there is a working connection..."));
    // Display only: IdleAction sets it from the core's Active state.
    CheckBox_ClientConnected->setEnabled(false);
    Row->addWidget(new QLabel(QStringLiteral("Host:"), Settings));
    Row->addWidget(ComboBox_Host, 2);
    Row->addWidget(new QLabel(QStringLiteral("Port:"), Settings));
    Row->addWidget(Edit_Port);
    Row->addWidget(new QLabel(QStringLiteral("Password:"), Settings));
    Row->addWidget(Edit_PJLinkPassword);
    Row->addWidget(CheckBox_ClientEnabled);
    Row->addWidget(CheckBox_ClientConnected);
    Outer->addWidget(Settings);

    Pages_Content = new TKTR_TCPIP_TextPages(this, Manager, TRemoteCommandOrigin::PJLink);
    Outer->addWidget(Pages_Content, 1);

    // The "PJLink" page goes first.
    auto* Page = new QWidget(Pages_Content->PageControl_Content);
    auto* PageLayout = new QHBoxLayout(Page);
    auto* Left = new QVBoxLayout;
    auto* Buttons = new QGridLayout;
    auto MakeButton = [Page](const QString& Caption) { return new QPushButton(Caption, Page); };
    Button_PJLink_Power_ON = MakeButton(QStringLiteral("ON"));
    Button_PJLink_Power_OFF = MakeButton(QStringLiteral("OFF"));
    Button_PJLink_Mute_A = MakeButton(QStringLiteral("Audio"));
    Button_PJLink_Mute_V = MakeButton(QStringLiteral("Video"));
    Button_PJLink_Mute_AV = MakeButton(QStringLiteral("A+V"));
    Button_PJLink_unMute_A = MakeButton(QStringLiteral("Audio"));
    Button_PJLink_unMute_V = MakeButton(QStringLiteral("Video"));
    Button_PJLink_UnMute_AV = MakeButton(QStringLiteral("A+V"));
    Button_RefreshStatus = MakeButton(QStringLiteral("Refresh status"));
    Buttons->addWidget(new QLabel(QStringLiteral("Power:"), Page), 0, 0);
    Buttons->addWidget(Button_PJLink_Power_ON, 0, 1);
    Buttons->addWidget(Button_PJLink_Power_OFF, 0, 2);
    Buttons->addWidget(new QLabel(QStringLiteral("Mute:"), Page), 1, 0);
    Buttons->addWidget(Button_PJLink_Mute_A, 1, 1);
    Buttons->addWidget(Button_PJLink_Mute_V, 1, 2);
    Buttons->addWidget(Button_PJLink_Mute_AV, 1, 3);
    Buttons->addWidget(new QLabel(QStringLiteral("unMute:"), Page), 2, 0);
    Buttons->addWidget(Button_PJLink_unMute_A, 2, 1);
    Buttons->addWidget(Button_PJLink_unMute_V, 2, 2);
    Buttons->addWidget(Button_PJLink_UnMute_AV, 2, 3);
    Buttons->addWidget(Button_RefreshStatus, 3, 1, 1, 3);
    Left->addLayout(Buttons);
    Memo_PJLink_Status = new QPlainTextEdit(Page);
    Memo_PJLink_Status->setReadOnly(true);
    // Eleven line breaks make twelve empty lines, indexes 0 to 11, so OnStatusLine can fill them
    // in any order without moving the others.
    Memo_PJLink_Status->setPlainText(QString(11, QLatin1Char('\n')));
    Left->addWidget(Memo_PJLink_Status, 1);
    PageLayout->addLayout(Left, 2);
    ListBox_PJLink_Commands = new QListWidget(Page);
    ListBox_PJLink_Commands->setToolTip(
        QStringLiteral("Click to write the command to \"Send data\" edit, double-click to execute it"));
    PageLayout->addWidget(ListBox_PJLink_Commands, 1);
    Pages_Content->PageControl_Content->insertTab(0, Page, QStringLiteral("PJLink"));

    // The "%1" is the literal start of a PJLink class 1 command, not a QString placeholder, so
    // these strings must not go through arg(). Each button follows its command with the matching
    // "?" query to fetch the resulting state.
    connect(Button_PJLink_Power_ON, &QPushButton::clicked, this,
            [this] { SendPair(QStringLiteral("%1POWR 1"), QStringLiteral("%1POWR ?")); });
    connect(Button_PJLink_Power_OFF, &QPushButton::clicked, this,
            [this] { SendPair(QStringLiteral("%1POWR 0"), QStringLiteral("%1POWR ?")); });
    // The first digit picks the target (1 video, 2 audio, 3 both) and the second the state (1
    // muted, 0 not), so 21 mutes the audio and 20 brings it back.
    connect(Button_PJLink_Mute_A, &QPushButton::clicked, this,
            [this] { SendPair(QStringLiteral("%1AVMT 21"), QStringLiteral("%1AVMT ?")); });
    connect(Button_PJLink_Mute_V, &QPushButton::clicked, this,
            [this] { SendPair(QStringLiteral("%1AVMT 11"), QStringLiteral("%1AVMT ?")); });
    connect(Button_PJLink_Mute_AV, &QPushButton::clicked, this,
            [this] { SendPair(QStringLiteral("%1AVMT 31"), QStringLiteral("%1AVMT ?")); });
    connect(Button_PJLink_unMute_A, &QPushButton::clicked, this,
            [this] { SendPair(QStringLiteral("%1AVMT 20"), QStringLiteral("%1AVMT ?")); });
    connect(Button_PJLink_unMute_V, &QPushButton::clicked, this,
            [this] { SendPair(QStringLiteral("%1AVMT 10"), QStringLiteral("%1AVMT ?")); });
    connect(Button_PJLink_UnMute_AV, &QPushButton::clicked, this,
            [this] { SendPair(QStringLiteral("%1AVMT 30"), QStringLiteral("%1AVMT ?")); });
    connect(Button_RefreshStatus, &QPushButton::clicked, this, [this] { FCore->RefreshStatus(); });
    // The first click of a double-click arrives here too; it only fills the edit, and the
    // double-click handler then sends the same command.
    connect(ListBox_PJLink_Commands, &QListWidget::itemClicked, this, [this] { TakeCommandFromList(false); });
    connect(ListBox_PJLink_Commands, &QListWidget::itemDoubleClicked, this, [this] { TakeCommandFromList(true); });
    connect(Pages_Content, &TKTR_TCPIP_TextPages::SendRequested, this, [this](const QString& T) { SendData(T); });
    // clicked reports user actions only, so the setChecked calls in LoadSettings and IdleAction do
    // not lead back into SetEnabled.
    connect(CheckBox_ClientEnabled, &QCheckBox::clicked, this, [this](bool On) { SetEnabled(On); });
    // The line edit exists only because the combo box was made editable above. The host is taken
    // when editing ends, not on each key.
    connect(ComboBox_Host->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { FCore->SetHost(ComboBox_Host->currentText().trimmed()); });
    connect(Edit_Port, &QLineEdit::editingFinished, this, [this] {
        bool Ok = false;
        const int Port = Edit_Port->text().trimmed().toInt(&Ok);
        // Accepts 1 to 65535. Input such as "abc" or "70000" leaves the core alone and puts the
        // port in use back into the edit.
        if (Ok && Port > 0 && Port <= 65535)
            FCore->SetPort(static_cast<uint16_t>(Port));
        else
            Edit_Port->setText(QString::number(FCore->Port()));
    });
    // Also fires when the field is left unchanged; SetPassword then sees equal bytes and keeps the
    // connection.
    connect(Edit_PJLinkPassword, &QLineEdit::editingFinished, this,
            [this] { SetPassword(Edit_PJLinkPassword->text()); });

    // The callbacks capture this, which is why the destructor has to clear them.
    FCore->OnLogLine = [this](const QString& Line) {
        HintOutput(Line);
        Pages_Content->AddLine(Line);
    };
    FCore->OnHintOutput = [this](const QString& Text) { HintOutput(Text); };
    FCore->OnMessage = [this](const QString& Message) { AddMessage(Message); };
    FCore->OnSentHistory = [this](const QString& Line) {
        Pages_Content->ListBox_DataToSend->insertItem(0, Line);
        // The newest entry is on top. The list holds at most 101, so the 102nd insertion drops the
        // oldest at the bottom; takeItem hands over ownership, hence the delete.
        while (Pages_Content->ListBox_DataToSend->count() > 101)
            delete Pages_Content->ListBox_DataToSend->takeItem(Pages_Content->ListBox_DataToSend->count() - 1);
    };
    FCore->OnStatusLine = [this](int Line, const QString& Text) {
        QStringList Lines = Memo_PJLink_Status->toPlainText().split(QLatin1Char('\n'));
        // Pads with empty lines up to the wanted index: with 12 lines, index 14 adds three and
        // then fills the last one.
        while (Lines.size() <= Line)
            Lines << QString();
        Lines[Line] = Text;
        Memo_PJLink_Status->setPlainText(Lines.join(QLatin1Char('\n')));
    };
    FCore->OnButtons = [this](int PowerBold, int MuteBold) { ApplyButtons(PowerBold, MuteBold); };
    // The return value tells the core whether the preset matched the text.
    FCore->OnInputBlock = [this](const QString& Text) { return RunPresetInput(Text); };
}

TFrame_KTR_PJLinkClient::~TFrame_KTR_PJLinkClient()
{
    // FCore is a member and is destroyed only after this body has run. With its callbacks emptied,
    // nothing it does while shutting down can call into the half-destroyed frame.
    FCore->OnLogLine = nullptr;
    FCore->OnMessage = nullptr;
    FCore->OnHintOutput = nullptr;
    FCore->OnSentHistory = nullptr;
    FCore->OnStatusLine = nullptr;
    FCore->OnButtons = nullptr;
    FCore->OnInputBlock = nullptr;
}

// Derives both storage names from Name: "A" gives the section "A_Settings" and the file
// "A_Settings_Header.cfg". A name set after LoadSettings changes where values are saved but does
// not load them again.
void TFrame_KTR_PJLinkClient::SetFrameName(const QString& Name)
{
    setObjectName(Name);
    STR_SECTION_KTR_PJLink_Client = Name + QStringLiteral("_Settings");
    ColumnsFileName = QDir(Path_Configuration()).filePath(STR_SECTION_KTR_PJLink_Client + QStringLiteral("_Header.cfg"));
}

// Replaces the password store. It must not be null, since LoadSettings and SetPassword use it
// untested, and it should be set before the first IdleAction, which reads the password.
void TFrame_KTR_PJLinkClient::SetCredentials(std::unique_ptr<TProjectorCredentials> Credentials)
{
    FCredentials = std::move(Credentials);
}

QString TFrame_KTR_PJLinkClient::AddressStr() const
{
    return FCore->AddressStr();
}

void TFrame_KTR_PJLinkClient::SetAddressStr(const QString& Value)
{
    FCore->SetAddressStr(Value);
}

bool TFrame_KTR_PJLinkClient::Enabled() const
{
    return FCore->Enabled();
}

// Does not touch the check box; the next IdleAction brings it in line with the core.
void TFrame_KTR_PJLinkClient::SetEnabled(bool Value)
{
    FCore->SetEnabled(Value);
}

bool TFrame_KTR_PJLinkClient::Active() const
{
    return FCore->Active();
}

QString TFrame_KTR_PJLinkClient::PJLinkName() const
{
    return FCore->PJLinkName();
}

void TFrame_KTR_PJLinkClient::SetPassword(const QString& Password)
{
    // The core and the credentials store hold the password as Windows-1252 bytes, so the
    // comparison is made in that form.
    const QByteArray Bytes = EncodeWindows1252(Password);
    if (Bytes == FCore->Password())
        return;
    // PJLink checks the password when a connection is opened, so the present one is closed before
    // the new password is set.
    FCore->Socket().SetConnected(false);
    FCore->SetPassword(Bytes);
    FCredentials->WritePassword(STR_SECTION_KTR_PJLink_Client, Bytes);
    // Leaves the field alone while the user is still in it.
    if (!Edit_PJLinkPassword->hasFocus())
        Edit_PJLinkPassword->setText(Password);
}

void TFrame_KTR_PJLinkClient::SendData(const QString& Data)
{
    // Read again right before sending, so a choice made since the last idle call already applies
    // to this line.
    FCore->SetAppendIndex(Pages_Content->ComboBox_AppendToSendData->currentIndex());
    FCore->SendData(Data);
}

// The order matters: the query has to follow the command, or it would ask for the state before the
// change.
void TFrame_KTR_PJLinkClient::SendPair(const QString& Command, const QString& Query)
{
    SendData(Command);
    SendData(Query);
}

// A negative value leaves that group of buttons as it is. PowerBold 1 marks ON, 0 marks OFF, and a
// higher value marks neither. MuteBold is a set of bits, so 0 clears all three mute buttons; the
// unMute buttons are not marked.
void TFrame_KTR_PJLinkClient::ApplyButtons(int PowerBold, int MuteBold)
{
    auto Bold = [](QPushButton* B, bool On) {
        // font() returns a const reference, so a copy is changed and set back.
        QFont F = B->font();
        F.setBold(On);
        B->setFont(F);
    };
    if (PowerBold >= 0) {
        Bold(Button_PJLink_Power_ON, PowerBold == 1);
        Bold(Button_PJLink_Power_OFF, PowerBold == 0);
    }
    if (MuteBold >= 0) {
        Bold(Button_PJLink_Mute_A, (MuteBold & PJLinkMuteBold_A) != 0);
        Bold(Button_PJLink_Mute_V, (MuteBold & PJLinkMuteBold_V) != 0);
        Bold(Button_PJLink_Mute_AV, (MuteBold & PJLinkMuteBold_AV) != 0);
    }
}

// Runs one block of text through the preset chosen on the pages; without a preset the result is
// false.
bool TFrame_KTR_PJLinkClient::RunPresetInput(const QString& Text)
{
    bool Matched = false;
    if (TZRL_RemoteCommand_InputsPreset* Preset = Pages_Content->InputsPreset()) {
        QString Data = Text;
        Matched = Preset->ProcessInputData(FLastProcessedInputString, FCurrentInputString, Data, false,
                                           TRemoteCommandOrigin::PJLink);
    }
    // Emptied after every block, matched or not, so leftovers do not join the next one.
    // FLastProcessedInputString is kept between calls.
    FCurrentInputString.clear();
    return Matched;
}

void TFrame_KTR_PJLinkClient::TakeCommandFromList(bool Execute)
{
    QListWidgetItem* Item = ListBox_PJLink_Commands->currentItem();
    if (!Item)
        return;
    // The command starts at the first "%1" and runs to the end of the entry, so "Some text %1POWR
    // 1" yields "%1POWR 1". Entries without that mark are ignored.
    const qsizetype At = Item->text().indexOf(QLatin1String("%1"));
    if (At < 0)
        return;
    const QString Command = Item->text().mid(At);
    Pages_Content->Edit_DataToSend->setText(Command);
    if (Execute)
        SendData(Command);
}

// The page gets the message with a time stamp, the program log gets it without one.
void TFrame_KTR_PJLinkClient::AddMessage(const QString& Message)
{
    Pages_Content->AddLine(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")) + QStringLiteral(" Message: ")
                           + Message);
    HintOutput(Message);
}

void TFrame_KTR_PJLinkClient::HintOutput(const QString& Text)
{
    // The address in the source text tells several frames apart in the log; it is read at each
    // call, so it follows a changed host.
    LogMessage(Text, true, QStringLiteral("KTR PJLink Client[") + FCore->AddressStr() + QStringLiteral("]"), false);
}

// Called once, by the first IdleAction. The order matters: the password and preset must be in
// place before the core is enabled at the end.
void TFrame_KTR_PJLinkClient::LoadSettings()
{
    const QString S = STR_SECTION_KTR_PJLink_Client;
    Pages_Content->Edit_DataToSend->clear();
    bool Enabled = false;
    {
        // The ini object lives only inside this block, so it is released before the password
        // migration below works on the same global settings.
        auto Ini = GlobalSettings_GetIniFile();
        const int Port = Ini->ReadInteger(S, QStringLiteral("Port"), 4352);
        // Checked before the cast, because a stored 70000 would otherwise wrap to 4464; anything
        // out of range becomes 4352.
        FCore->SetPort(static_cast<uint16_t>(Port > 0 && Port <= 65535 ? Port : 4352));
        Edit_Port->setText(QString::number(FCore->Port()));
        // Without a stored host the core's own default stays.
        FCore->SetHost(Ini->ReadString(S, QStringLiteral("Host"), FCore->Host()));
        ComboBox_Host->setEditText(FCore->Host());
        FCore->Socket().SetUDPSocket(false);
        // Commands are short lines, and without this the socket could hold them back to combine
        // them with later data.
        FCore->Socket().SetTCPNoDelay(true);
        FPJlink = true;
    }
    // The password: from the credentials file; one left in the global
    // settings moves there first.
    FCredentials->MigrateFromGlobalSettings(S);
    const QByteArray Password = FCredentials->ReadPassword(S);
    // Goes straight to the core and not through SetPassword, which would write the value just read
    // back to the store.
    FCore->SetPassword(Password);
    Edit_PJLinkPassword->setText(DecodeWindows1252(Password.constData(), Password.size()));
    {
        auto Ini = GlobalSettings_GetIniFile();
        FCore->SetPJLinkName(Ini->ReadString(S, QStringLiteral("PJlink_Name"), QString()));
        // Only remembered here and applied at the end.
        Enabled = Ini->ReadBool(S, QStringLiteral("Enabled"), false);
    }
    Pages_Content->ReadLayoutSettings(S);
    ListBox_PJLink_Commands->clear();
    ListBox_PJLink_Commands->addItems(PJLinkCommandListLines());
    QString PresetName;
    {
        auto Ini = GlobalSettings_GetIniFile();
        PresetName = Ini->ReadString(S, QStringLiteral("InputPreset"), QStringLiteral("unnamed"));
    }
    // Without a manager no preset is assigned here.
    if (TZRL_RemoteCommands_Manager* M = Pages_Content->Manager())
        Pages_Content->AssignInputsPreset(M->FindOrAddInputPreset(PresetName, true, nullptr), false);
    FLastProcessedInputString.clear();
    FCurrentInputString.clear();
    // On the first run there is no file yet, and the list keeps its default columns.
    if (QFile::exists(ColumnsFileName))
        Pages_Content->LoadColumns(ColumnsFileName);
    // Connecting comes last, once every setting is in place.
    CheckBox_ClientEnabled->setChecked(Enabled);
    FCore->SetEnabled(Enabled);
}

// Saves everything but the password, which SetPassword stores at the moment it changes.
void TFrame_KTR_PJLinkClient::FormWillBeClosed()
{
    const QString S = STR_SECTION_KTR_PJLink_Client;
    {
        auto Ini = GlobalSettings_GetIniFile();
        Ini->WriteInteger(S, QStringLiteral("Port"), FCore->Port());
        Ini->WriteString(S, QStringLiteral("Host"), FCore->Host());
        Ini->WriteString(S, QStringLiteral("PJlink_Name"), FCore->PJLinkName());
        Ini->WriteBool(S, QStringLiteral("Enabled"), FCore->Enabled());
    }
    Pages_Content->WriteLayoutSettings(S);
    {
        auto Ini = GlobalSettings_GetIniFile();
        // The same fallback name LoadSettings uses, so a frame without a preset reads back
        // consistently.
        QString Name = QStringLiteral("unnamed");
        if (TZRL_RemoteCommand_InputsPreset* P = Pages_Content->InputsPreset())
            Name = P->PresetName();
        Ini->WriteString(S, QStringLiteral("InputPreset"), Name);
    }
    Pages_Content->SaveColumns(ColumnsFileName);
}

void TFrame_KTR_PJLinkClient::IdleAction(int64_t IdleTime)
{
    try {
        if (!Initialized) {
            // Set before loading, so a load that throws is reported once and not repeated on every
            // idle call.
            Initialized = true;
            LoadSettings();
        }
        FCore->SetAppendIndex(Pages_Content->ComboBox_AppendToSendData->currentIndex());
        FCore->IdleAction(IdleTime);
        // The core's state can change without a click, for example through SetEnabled, so the
        // boxes follow it here.
        if (CheckBox_ClientEnabled->isChecked() != FCore->Enabled())
            CheckBox_ClientEnabled->setChecked(FCore->Enabled());
        if (CheckBox_ClientConnected->isChecked() != FCore->Active())
            CheckBox_ClientConnected->setChecked(FCore->Active());
    } catch (const std::exception& E) {
        AddMessage(QStringLiteral(".IdleAction exception: ") + QString::fromLocal8Bit(E.what()));
    }
}

} // namespace marlith

#include "moc_Frame_KTR_PJLinkClient.cpp"
