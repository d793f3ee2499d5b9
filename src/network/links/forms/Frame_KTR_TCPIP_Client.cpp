#include "network/links/forms/Frame_KTR_TCPIP_Client.h"

#include "control/ZRL_RemoteCommands_InputsPreset.h"
#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "core/HighPerformanceTimer.h"
#include "core/ZRLIniFile.h"
#include "network/links/Network_TextHelpers.h"
#include "network/links/SimpleTCP.h"
#include "network/links/TextLineCollector.h"
#include "network/links/forms/KTR_TCPIP_TextPages.h"
#include "network/links/forms/ZRL_CommandsInputsPreset_Frame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIODevice>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <exception>

namespace marlith {

namespace tcpipclientframe {

QString ExceptionText(const std::exception& E) {
    if (const auto* s = dynamic_cast<const ESimpleTCPClientException*>(&E))
        return s->Message();
    return QString::fromLocal8Bit(E.what());
}

} // namespace tcpipclientframe

TFrame_KTR_TCPIPClient::TFrame_KTR_TCPIPClient(QWidget* Parent, TZRL_RemoteCommands_Manager* Manager,
                                               const QString& FrameName)
    : QWidget(Parent), FLineBuffer(std::make_unique<TTextLineCollector>()) {
    SetFrameName(FrameName);
    mNextReconnectionTime = ProgramClockMS();
    auto* layout = new QVBoxLayout(this);
    GroupBox_Client_Settings = new QGroupBox(QStringLiteral("TCP/IP Client"), this);
    auto* settings = new QHBoxLayout(GroupBox_Client_Settings);
    settings->addWidget(new QLabel(QStringLiteral("Host:"), GroupBox_Client_Settings));
    ComboBox_Host = new QComboBox(GroupBox_Client_Settings);
    ComboBox_Host->setEditable(true);
    ComboBox_Host->setToolTip(QStringLiteral("Enter the IP-address of the server"));
    settings->addWidget(ComboBox_Host, 1);
    settings->addWidget(new QLabel(QStringLiteral("Port:"), GroupBox_Client_Settings));
    Edit_Port = new QLineEdit(QStringLiteral("5000"), GroupBox_Client_Settings);
    settings->addWidget(Edit_Port);
    CheckBox_ClientEnabled = new QCheckBox(QStringLiteral("Enabled"), GroupBox_Client_Settings);
    CheckBox_ClientEnabled->setToolTip(QStringLiteral("Enabled/Disable TCP/IP Client"));
    CheckBox_ClientConnected = new QCheckBox(QStringLiteral("Connected"), GroupBox_Client_Settings);
    CheckBox_ClientConnected->setToolTip(QStringLiteral("If checked, there is a working connection..."));
    CheckBox_ClientConnected->setEnabled(false);
    CheckBox_UDP = new QCheckBox(QStringLiteral("UDP"), GroupBox_Client_Settings);
    settings->addWidget(CheckBox_ClientEnabled);
    settings->addWidget(CheckBox_ClientConnected);
    settings->addWidget(CheckBox_UDP);
    layout->addWidget(GroupBox_Client_Settings);
    Panel_BaseContent = new QWidget(this);
    auto* base = new QVBoxLayout(Panel_BaseContent);
    base->setContentsMargins(0, 0, 0, 0);
    Pages_Content = new TKTR_TCPIP_TextPages(Panel_BaseContent, Manager, TRemoteCommandOrigin::TCPIPClient);
    base->addWidget(Pages_Content);
    layout->addWidget(Panel_BaseContent, 1);

    SimpleTCPClient = new TSimpleTCPClient(this);
    SimpleTCPClient->SetAllowChangeHostAndPortOnConnection(true);
    SimpleTCPClient->SetPort(5000);
    SimpleTCPClient->SetOnConnected([this](QObject*) {
        FEstablished = true;
        AddMessage(QStringLiteral("Connected (") + SimpleTCPClient->Host() + QLatin1Char(':') +
                   QString::number(SimpleTCPClient->Port()) + QLatin1Char(')'));
        FLineBuffer->Clear();
        Pages_Content->ClearInputStrings();
    });
    SimpleTCPClient->SetOnDisconnected([this](QObject*) {
        FEstablished = false;
        AddMessage(QStringLiteral("Disconnected (") + SimpleTCPClient->Host() + QLatin1Char(':') +
                   QString::number(SimpleTCPClient->Port()) + QLatin1Char(')'));
    });
    SimpleTCPClient->SetOnRead([this](QObject*, QIODevice* Stream) { ClientRead(Stream->readAll()); });
    SimpleTCPClient->SetOnError([this](QObject*, TSocket Socket, int ErrorCode, const QString& ErrorMsg) {
        if (!SimpleTCPClient->Connected())
            FEstablished = false;
        AddMessage(QStringLiteral("Error (Socket ") + QString::number(Socket) + QStringLiteral("): ") + ErrorMsg +
                   QStringLiteral(" (Code: ") + QString::number(ErrorCode) + QLatin1Char(')'));
    });

    connect(CheckBox_ClientEnabled, &QCheckBox::clicked, this, [this] { CheckBox_ClientEnabledClick(); });
    connect(CheckBox_UDP, &QCheckBox::clicked, this, [this] { CheckBox_UDPClick(); });
    connect(ComboBox_Host->lineEdit(), &QLineEdit::editingFinished, this, [this] { ComboBox_HostExit(); });
    connect(ComboBox_Host, &QComboBox::activated, this, [this] { ComboBox_HostExit(); });
    connect(Edit_Port, &QLineEdit::textEdited, this, [this] { Edit_PortExit(); });
    connect(Edit_Port, &QLineEdit::editingFinished, this, [this] { Edit_PortExit(); });
    connect(Pages_Content, &TKTR_TCPIP_TextPages::SendRequested, this, [this](const QString& T) { SendData(T); });
    Pages_Content->Frame_ZRL_CommandsInputsPreset1->SetOnPresetNameChanged(
        [this](QObject*, const QString& Name) { SetInputPresetName(Name); });
}

TFrame_KTR_TCPIPClient::~TFrame_KTR_TCPIPClient() {
    FDestroying = true;
    ComboBox_Host->blockSignals(true);
    ComboBox_Host->lineEdit()->blockSignals(true);
    Edit_Port->blockSignals(true);
    Pages_Content->Frame_ZRL_CommandsInputsPreset1->DetachOwner();
    Pages_Content->blockSignals(true);
    SimpleTCPClient->SetOnConnected(nullptr);
    SimpleTCPClient->SetOnDisconnected(nullptr);
    SimpleTCPClient->SetOnError(nullptr);
    SimpleTCPClient->SetOnRead(nullptr);
    delete SimpleTCPClient;
    SimpleTCPClient = nullptr;
}

void TFrame_KTR_TCPIPClient::SetFrameName(const QString& Name) {
    setObjectName(Name);
    STR_SECTION_KTR_TCPIP_Client = Name + QStringLiteral("_Settings");
    ColumnsFileName = QDir(Path_Configuration()).filePath(STR_SECTION_KTR_TCPIP_Client + QStringLiteral("_Header.cfg"));
}

bool TFrame_KTR_TCPIPClient::Enabled() const {
    return SimpleTCPClient->AutoTryReconnect();
}

void TFrame_KTR_TCPIPClient::SetEnabled(bool Value) {
    FEnabledWithoutHost = false;
    if (Value == SimpleTCPClient->AutoTryReconnect())
        return;
    SimpleTCPClient->SetAutoTryReconnect(Value);
    SimpleTCPClient->SetConnected(Value);
}

bool TFrame_KTR_TCPIPClient::Active() const {
    // The component counts a connection attempt in progress as connected.
    return FEstablished && SimpleTCPClient->Connected();
}

TZRL_RemoteCommand_InputsPreset* TFrame_KTR_TCPIPClient::Local_InputsPreset() {
    return Pages_Content->InputsPreset();
}

QString TFrame_KTR_TCPIPClient::InputPresetName() {
    if (TZRL_RemoteCommand_InputsPreset* p = Local_InputsPreset())
        return p->PresetName();
    return QStringLiteral("unnamed");
}

void TFrame_KTR_TCPIPClient::SetInputPresetName(const QString& Name) {
    TZRL_RemoteCommand_InputsPreset* current = Local_InputsPreset();
    if (current && TextEquals(current->PresetName(), PlainInputPresetName(Name)))
        return;
    TZRL_RemoteCommands_Manager* m = Pages_Content->Manager();
    if (!m)
        return;
    // A new name starts as a copy of the current preset.
    Pages_Content->AssignInputsPreset(m->FindOrAddInputPreset(Name, true, current), false);
}

void TFrame_KTR_TCPIPClient::UpdateInputs() {
    Pages_Content->Frame_ZRL_CommandsInputsPreset1->UpdateInputs();
}

void TFrame_KTR_TCPIPClient::HintOutput(const QString& Text) {
    LogMessage(Text, true, QStringLiteral("KTR TCP/IP Client[") + FAddressStr + QLatin1Char(']'), false);
}

void TFrame_KTR_TCPIPClient::AddMessage(const QString& Message) {
    if (ApplicationInactive.load() || FDestroying)
        return;
    Pages_Content->AddLine(TCPIPTimeText() + QStringLiteral("  Message: ") + Message);
}

void TFrame_KTR_TCPIPClient::Initialize() {
    Initialized = true;
    Pages_Content->Edit_DataToSend->clear();
    const QString section = STR_SECTION_KTR_TCPIP_Client;
    bool enabled = false;
    QString host;
    {
        auto ini = GlobalSettings_GetIniFile();
        SimpleTCPClient->SetPort(static_cast<uint16_t>(ini->ReadInteger(section, QStringLiteral("Port"), 5000)));
        host = ini->ReadString(section, QStringLiteral("Host"), SimpleTCPClient->Host()).trimmed();
        SimpleTCPClient->SetHost(host);
        SimpleTCPClient->SetUDPSocket(ini->ReadBool(section, QStringLiteral("UDP"), SimpleTCPClient->UDPSocket()));
        enabled = ini->ReadBool(section, QStringLiteral("Enabled"), false);
    }
    Pages_Content->ReadLayoutSettings(section);
    SetInputPresetName(GlobalSettings_GetIniFile()->ReadString(section, QStringLiteral("InputPreset"),
                                                               QStringLiteral("unnamed")));
    Pages_Content->ClearInputStrings();
    FSocketReadNr = 0;
    if (QFileInfo::exists(ColumnsFileName))
        Pages_Content->LoadColumns(ColumnsFileName);
    // Connecting comes last, once every setting is in place; a client
    // enabled without host is reported once and stays enabled in the
    // settings.
    if (enabled && host.isEmpty()) {
        HintOutput(QStringLiteral("Can not connect: No host set"));
        FEnabledWithoutHost = true;
    } else if (enabled) {
        SetEnabled(true);
    }
}

void TFrame_KTR_TCPIPClient::IdleAction(int64_t IdleTime) {
    try {
        if (!Initialized)
            Initialize();
        Panel_BaseContent->setEnabled(!ToolWindowsLocked.load());
        Pages_Content->Frame_ZRL_CommandsInputsPreset1->IdleAction(IdleTime);
        if (!Pages_Content->InputsPreset())
            SetInputPresetName(QStringLiteral("unnamed"));
        QString pending;
        if (FLineBuffer->TakeDue(IdleTime, pending, SimpleTCPClient->UnreadBytes()))
            RunLine(pending);
        if (FShownPort != SimpleTCPClient->Port()) {
            FShownPort = SimpleTCPClient->Port();
            if (!Edit_Port->hasFocus())
                Edit_Port->setText(QString::number(FShownPort));
        }
        if (FShownUDP != int(SimpleTCPClient->UDPSocket())) {
            FShownUDP = int(SimpleTCPClient->UDPSocket());
            CheckBox_UDP->setChecked(FShownUDP != 0);
        }
        if (SimpleTCPClient->Host() != mHostName) {
            mHostName = SimpleTCPClient->Host();
            ComboBox_Host->setEditText(mHostName);
        }
        CheckBox_ClientEnabled->setChecked(SimpleTCPClient->AutoTryReconnect() || FEnabledWithoutHost);
        CheckBox_ClientConnected->setChecked(Active());
        // An enabled client that is not connected tries again every 5 s; a
        // disabled one still connected is closed.
        if (SimpleTCPClient->AutoTryReconnect() != SimpleTCPClient->Connected() &&
            IdleTime - mNextReconnectionTime >= 0) {
            mNextReconnectionTime = IdleTime + 5000;
            SimpleTCPClient->SetConnected(SimpleTCPClient->AutoTryReconnect());
        }
    } catch (const std::exception& E) {
        HintOutput(QStringLiteral(".IdleAction exception: ") + tcpipclientframe::ExceptionText(E));
    }
}

void TFrame_KTR_TCPIPClient::ClientRead(const QByteArray& Data) {
    if (ApplicationInactive.load())
        return;
    QStringList lines;
    if (SimpleTCPClient->UDPSocket()) {
        // The client's port takes datagrams from anyone: only those of its
        // host count, as only the allowed peers' count for the server.
        if (!SimpleTCPClient->UDPDatagramFromHost()) {
            AddMessage(QStringLiteral("Refused: datagram from ") + SimpleTCPClient->UDPRemoteAddress() +
                       QStringLiteral(" (not the client's host)"));
            return;
        }
        lines = TTextLineCollector::SplitDatagram(Data);
    } else if (!FLineBuffer->Add(Data, ProgramClockMS(), lines)) {
        AddMessage(QStringLiteral("Closed: the server sent more than 64 KiB without line end"));
        HintOutput(QStringLiteral("Connection closed: the server sent more than 64 KiB without line end"));
        QMetaObject::invokeMethod(
            this, [this] { SimpleTCPClient->SetConnected(false); }, Qt::QueuedConnection);
    }
    for (const QString& line : lines)
        RunLine(line);
    // The wait for the rest of a line starts once these lines have run.
    FLineBuffer->ReadHandled(ProgramClockMS());
}

void TFrame_KTR_TCPIPClient::RunLine(const QString& Line) {
    const QString text = StripLineBreaks(Line, true);
    if (text.isEmpty())
        return;
    const QString result = Pages_Content->RunReceivedText(text);
    ++FSocketReadNr;
    Pages_Content->AddLine(TCPIPTimeText() + QStringLiteral(" In#") + QString::number(FSocketReadNr) +
                           QStringLiteral(": ") + result);
}

void TFrame_KTR_TCPIPClient::SendData(const QString& Data) {
    if (ApplicationInactive.load() || !Active())
        return;
    const QString sent = Data + Pages_Content->AppendChars();
    const QByteArray bytes = nethelp::TextToAnsi(sent);
    SimpleTCPClient->Send(bytes.constData(), static_cast<int>(bytes.size()));
    Pages_Content->AddHistory(sent);
    Pages_Content->AddLine(TCPIPTimeText() + QStringLiteral(" Out: ") + Data);
}

void TFrame_KTR_TCPIPClient::CheckBox_ClientEnabledClick() {
    try {
        SetEnabled(CheckBox_ClientEnabled->isChecked());
    } catch (const std::exception& E) {
        AddMessage(tcpipclientframe::ExceptionText(E));
        HintOutput(tcpipclientframe::ExceptionText(E));
    }
}

void TFrame_KTR_TCPIPClient::CheckBox_UDPClick() {
    try {
        SimpleTCPClient->SetConnected(false);
        SimpleTCPClient->SetUDPSocket(CheckBox_UDP->isChecked());
    } catch (const std::exception& E) {
        HintOutput(tcpipclientframe::ExceptionText(E));
    }
    FShownUDP = -1;
}

void TFrame_KTR_TCPIPClient::ComboBox_HostExit() {
    if (FDestroying)
        return;
    const QString host = ComboBox_Host->currentText().trimmed();
    if (host == SimpleTCPClient->Host())
        return;
    try {
        SimpleTCPClient->SetConnected(false);
        SimpleTCPClient->SetHost(host);
    } catch (const std::exception& E) {
        HintOutput(tcpipclientframe::ExceptionText(E));
    }
}

void TFrame_KTR_TCPIPClient::Edit_PortExit() {
    if (FDestroying)
        return;
    bool ok = false;
    const int port = Edit_Port->text().trimmed().toInt(&ok);
    if (!ok || port < 0 || port > 65535)
        return; // the port keeps its value
    try {
        SimpleTCPClient->SetPort(static_cast<uint16_t>(port));
    } catch (const std::exception& E) {
        HintOutput(tcpipclientframe::ExceptionText(E));
    }
}

void TFrame_KTR_TCPIPClient::FormWillBeClosed() {
    // Settings never read are not written back over the stored ones.
    if (!Initialized)
        return;
    try {
        const QString section = STR_SECTION_KTR_TCPIP_Client;
        {
            auto ini = GlobalSettings_GetIniFile();
            ini->WriteInteger(section, QStringLiteral("Port"), SimpleTCPClient->Port());
            ini->WriteString(section, QStringLiteral("Host"), SimpleTCPClient->Host());
            ini->WriteBool(section, QStringLiteral("UDP"), SimpleTCPClient->UDPSocket());
            ini->WriteBool(section, QStringLiteral("Enabled"), Enabled() || FEnabledWithoutHost);
            ini->WriteString(section, QStringLiteral("InputPreset"), InputPresetName());
        }
        Pages_Content->WriteLayoutSettings(section);
        Pages_Content->Frame_ZRL_CommandsInputsPreset1->SaveCurrentPresetIfModified();
        Pages_Content->SaveColumns(ColumnsFileName);
    } catch (const std::exception& E) {
        HintOutput(tcpipclientframe::ExceptionText(E));
    }
}

} // namespace marlith
