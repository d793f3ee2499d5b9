#include "network/links/forms/Form_KTR_TCPIP_Server.h"

#include "control/ZRL_RemoteCommands_InputsPreset.h"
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
#include <QHostAddress>
#include <QHBoxLayout>
#include <QIODevice>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <exception>

namespace marlith {

namespace tcpipserver {

QString Section() {
    return QString::fromLatin1(KTRTCPIPServerSection);
}

QString ExceptionText(const std::exception& E) {
    if (const auto* s = dynamic_cast<const ESimpleTCPClientException*>(&E))
        return s->Message();
    return QString::fromLocal8Bit(E.what());
}

QString PeerText(const TSimpleTCPClient* Client) {
    return Client->Host() + QStringLiteral("(@") + QString::number(Client->Port()) + QLatin1Char(')');
}

// Only this machine by default: listening elsewhere and other peers are the
// operator's choice in the window.
const QString DefaultListenAddress = QStringLiteral("127.0.0.1");
const QString DefaultAllowedPeers = QStringLiteral("127.0.0.1");

QStringList ParsePeers(const QString& Text) {
    QStringList out;
    for (const QString& p : Text.split(QRegularExpression(QStringLiteral("[,; ]")), Qt::SkipEmptyParts))
        if (!p.trimmed().isEmpty())
            out.append(p.trimmed());
    return out;
}

} // namespace tcpipserver

TFormKTRTCPIPServer::TFormKTRTCPIPServer(QWidget* Owner, TZRL_RemoteCommands_Manager* Manager)
    : TFormKTRToolsWindow(QStringLiteral("FormKTRTCPIPServer"), Owner), FManager(Manager) {
    setWindowTitle(QStringLiteral("TCP/IP Server"));
    setProperty("Tag", 139);
    setMinimumSize(550, 300);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    GroupBox_Server_Settings = new QGroupBox(QStringLiteral("TCP/IP Server"), central);
    auto* settings = new QHBoxLayout(GroupBox_Server_Settings);
    settings->addWidget(new QLabel(QStringLiteral("Host:"), GroupBox_Server_Settings));
    ComboBox_Host = new QComboBox(GroupBox_Server_Settings);
    ComboBox_Host->setEnabled(false);
    settings->addWidget(ComboBox_Host, 1);
    settings->addWidget(new QLabel(QStringLiteral("Port:"), GroupBox_Server_Settings));
    Edit_Port = new QLineEdit(QStringLiteral("5000"), GroupBox_Server_Settings);
    Edit_Port->setObjectName(QStringLiteral("Edit_Port"));
    settings->addWidget(Edit_Port);
    CheckBox_ServerEnabled = new QCheckBox(QStringLiteral("Enabled"), GroupBox_Server_Settings);
    CheckBox_ServerEnabled->setToolTip(QStringLiteral("Enabled/Disable TCP/IP Server"));
    CheckBox_ServerConnected = new QCheckBox(QStringLiteral("Connected"), GroupBox_Server_Settings);
    CheckBox_ServerConnected->setToolTip(QStringLiteral("If checked, there is a working connection..."));
    CheckBox_ServerConnected->setEnabled(false);
    CheckBox_UDP = new QCheckBox(QStringLiteral("UDP"), GroupBox_Server_Settings);
    settings->addWidget(CheckBox_ServerEnabled);
    settings->addWidget(CheckBox_ServerConnected);
    settings->addWidget(CheckBox_UDP);
    layout->addWidget(GroupBox_Server_Settings);
    auto* access = new QHBoxLayout();
    access->addWidget(new QLabel(QStringLiteral("Listen on:"), central));
    Edit_ListenAddress = new QLineEdit(tcpipserver::DefaultListenAddress, central);
    Edit_ListenAddress->setObjectName(QStringLiteral("Edit_ListenAddress"));
    Edit_ListenAddress->setToolTip(QStringLiteral("The local IPv4 address the server listens on (0.0.0.0: every interface)"));
    access->addWidget(Edit_ListenAddress);
    access->addWidget(new QLabel(QStringLiteral("Allowed peers:"), central));
    Edit_AllowedPeers = new QLineEdit(tcpipserver::DefaultAllowedPeers, central);
    Edit_AllowedPeers->setObjectName(QStringLiteral("Edit_AllowedPeers"));
    Edit_AllowedPeers->setToolTip(
        QStringLiteral("Addresses whose connections and datagrams are accepted, separated by commas (empty: every peer)"));
    access->addWidget(Edit_AllowedPeers, 1);
    layout->addLayout(access);

    Panel_BaseContent = new QWidget(central);
    Panel_BaseContent->setEnabled(false);
    auto* base = new QVBoxLayout(Panel_BaseContent);
    base->setContentsMargins(0, 0, 0, 0);
    Pages_Content = new TKTR_TCPIP_TextPages(Panel_BaseContent, Manager, TRemoteCommandOrigin::TCPIPServer);
    base->addWidget(Pages_Content);
    layout->addWidget(Panel_BaseContent, 1);
    setCentralWidget(central);

    SimpleTCPServer1 = new TSimpleTCPServer(this);
    SimpleTCPServer1->SetAllowChangeHostAndPortOnConnection(true);
    SimpleTCPServer1->SetPort(5000);
    SimpleTCPServer1->SetOnAccept([this](QObject*, TSimpleTCPClient* Client, bool& Accept) {
        if (!PeerAllowed(Client->Host())) {
            Accept = false;
            AddMessage(QStringLiteral("Refused: ") + tcpipserver::PeerText(Client) +
                       QStringLiteral(" is not an allowed peer"));
        } else if (LiveConnections() >= FMaxConnections) {
            Accept = false;
            AddMessage(QStringLiteral("Refused: ") + tcpipserver::PeerText(Client) +
                       QStringLiteral(" (too many connections)"));
        }
    });
    SimpleTCPServer1->SetOnClientConnected([this](QObject*, TSimpleTCPClient* Client) {
        AddMessage(QStringLiteral("Connected: ") + tcpipserver::PeerText(Client));
        FLineBuffers.insert(Client, std::make_shared<TTextLineCollector>());
        Pages_Content->ClearInputStrings();
    });
    SimpleTCPServer1->SetOnClientDisconnected([this](QObject*, TSimpleTCPClient* Client) {
        // A peer that closes after text without line end: the text runs as
        // it stands, as it would after the line-end wait.
        QString rest;
        if (std::shared_ptr<TTextLineCollector> buffer = FLineBuffers.value(Client);
            buffer && !ApplicationInactive.load() && buffer->TakeRest(rest))
            RunLine(Client, rest);
        AddMessage(QStringLiteral("Disconnected: ") + tcpipserver::PeerText(Client));
    });
    SimpleTCPServer1->SetOnDestroy([this](QObject*, TSimpleTCPClient* Client) { FLineBuffers.remove(Client); });
    SimpleTCPServer1->SetOnClientRead(
        [this](QObject*, TSimpleTCPClient* Client, QIODevice* Stream) { ClientRead(Client, Stream); });
    SimpleTCPServer1->SetOnError([this](QObject*, TSocket Socket, int ErrorCode, const QString& ErrorMsg) {
        const QString text = QStringLiteral("Error (Socket ") + QString::number(Socket) + QStringLiteral("): ") +
                             ErrorMsg + QStringLiteral(" (Code: ") + QString::number(ErrorCode) + QLatin1Char(')');
        AddMessage(text);
        // A server that cannot listen (the port in use, an address not of
        // this machine) is told in the program's log too: the window may
        // be closed.
        if (!SimpleTCPServer1->Listen())
            LogError(QStringLiteral("Port ") + QString::number(SimpleTCPServer1->Port()) + QStringLiteral(": ") + text);
    });

    connect(Edit_Port, &QLineEdit::editingFinished, this, [this] { Edit_PortExit(); });
    connect(Edit_ListenAddress, &QLineEdit::editingFinished, this, [this] { Edit_ListenAddressExit(); });
    connect(Edit_AllowedPeers, &QLineEdit::editingFinished, this, [this] { Edit_AllowedPeersExit(); });
    connect(CheckBox_ServerEnabled, &QCheckBox::clicked, this, [this](bool On) {
        SetEnabled(On);
    });
    connect(CheckBox_UDP, &QCheckBox::clicked, this, [this] { CheckBox_UDPClick(); });
    connect(Pages_Content, &TKTR_TCPIP_TextPages::SendRequested, this, [this](const QString& T) { SendData(T); });
    Pages_Content->Frame_ZRL_CommandsInputsPreset1->SetOnPresetNameChanged(
        [this](QObject*, const QString& Name) { SetInputPresetName(Name); });
}

TFormKTRTCPIPServer::~TFormKTRTCPIPServer() {
    FormWillBeClosed();
    // Closing the window moves the focus: no handler may run from here on.
    Edit_Port->blockSignals(true);
    Edit_ListenAddress->blockSignals(true);
    Edit_AllowedPeers->blockSignals(true);
    Pages_Content->Frame_ZRL_CommandsInputsPreset1->DetachOwner();
    Pages_Content->blockSignals(true);
    // The socket's events end before the pages go.
    SimpleTCPServer1->SetOnClientDisconnected(nullptr);
    SimpleTCPServer1->SetOnDestroy(nullptr);
    SimpleTCPServer1->SetOnError(nullptr);
    delete SimpleTCPServer1;
    SimpleTCPServer1 = nullptr;
}

void TFormKTRTCPIPServer::LogError(const QString& Text) {
    LogMessage(Text, true, QString::fromLatin1(KTRTCPIPServerLogSource), false);
}

bool TFormKTRTCPIPServer::Enabled() const {
    return SimpleTCPServer1->Listen();
}

void TFormKTRTCPIPServer::SetEnabled(bool Value) {
    try {
        SimpleTCPServer1->SetListen(Value);
    } catch (const std::exception& E) {
        LogError(QStringLiteral("Enabled: ") + tcpipserver::ExceptionText(E));
    }
}

QString TFormKTRTCPIPServer::InputPresetName() const {
    if (TZRL_RemoteCommand_InputsPreset* p = Pages_Content->InputsPreset())
        return p->PresetName();
    return QStringLiteral("unnamed");
}

TZRL_RemoteCommand_InputsPreset* TFormKTRTCPIPServer::Local_InputsPreset() const {
    return Pages_Content->InputsPreset();
}

void TFormKTRTCPIPServer::SetInputPresetName(const QString& Name) {
    TZRL_RemoteCommand_InputsPreset* current = Pages_Content->InputsPreset();
    if (current && TextEquals(current->PresetName(), PlainInputPresetName(Name)))
        return;
    TZRL_RemoteCommands_Manager* m = Pages_Content->Manager();
    if (!m)
        return;
    Pages_Content->AssignInputsPreset(m->FindOrAddInputPreset(Name, true, nullptr), true);
}

int TFormKTRTCPIPServer::LiveConnections() const {
    int n = 0;
    for (const TSimpleTCPClient* c : SimpleTCPServer1->Connections())
        if (c->Connected())
            ++n;
    return n;
}

bool TFormKTRTCPIPServer::PeerAllowed(const QString& Host) const {
    if (FAllowedPeers.isEmpty())
        return true;
    for (const QString& peer : FAllowedPeers)
        if (peer == Host)
            return true;
    return false;
}

void TFormKTRTCPIPServer::Initialize() {
    FInitialized = true;
    NextIdleTime = 0;
    Pages_Content->Edit_DataToSend->clear();
    const QString section = tcpipserver::Section();
    bool enabled = false;
    {
        auto ini = GlobalSettings_GetIniFile();
        SimpleTCPServer1->SetPort(static_cast<uint16_t>(ini->ReadInteger(section, QStringLiteral("Port"), 5000)));
        SimpleTCPServer1->SetUDPSocket(ini->ReadBool(section, QStringLiteral("UDP"), SimpleTCPServer1->UDPSocket()));
        SimpleTCPServer1->SetBindAddress(
            ini->ReadString(section, QStringLiteral("BindAddress"), tcpipserver::DefaultListenAddress).trimmed());
        FAllowedPeers = tcpipserver::ParsePeers(
            ini->ReadString(section, QStringLiteral("AllowedPeers"), tcpipserver::DefaultAllowedPeers));
        Edit_ListenAddress->setText(SimpleTCPServer1->BindAddress());
        Edit_AllowedPeers->setText(FAllowedPeers.join(QStringLiteral(", ")));
        FMaxConnections = std::max(1, ini->ReadInteger(section, QStringLiteral("MaxConnections"),
                                                       SimpleTCP_DefaultMaxConnections));
        SimpleTCPServer1->SetMaxConnections(FMaxConnections);
        enabled = ini->ReadBool(section, QStringLiteral("Enabled"), false);
    }
    Pages_Content->ReadLayoutSettings(section);
    SetInputPresetName(GlobalSettings_GetIniFile()->ReadString(section, QStringLiteral("InputPreset"),
                                                               QStringLiteral("unnamed")));
    FSocketReadNr = 0;
    Pages_Content->ClearInputStrings();
    FCaptionTag = 255;
    FShownConnections = -1;
    ColumnsFileName = QDir(Path_Configuration()).filePath(QStringLiteral("KTR_TCPIP_Server_Header.cfg"));
    if (QFileInfo::exists(ColumnsFileName))
        Pages_Content->LoadColumns(ColumnsFileName);
    // Listening comes last, once every setting is in place.
    SetEnabled(enabled);
}

void TFormKTRTCPIPServer::IdleAction(int64_t IdleTime) {
    TFormKTRToolsWindow::IdleAction(IdleTime);
    if (ApplicationInactive.load())
        return;
    try {
        if (!FInitialized)
            Initialize();
        FLastIdleTime = IdleTime;
        // The preset was deleted through another window.
        if (!Pages_Content->InputsPreset())
            SetInputPresetName(QStringLiteral("unnamed"));
        // Text without line end that waited long enough runs as it stands.
        for (auto it = FLineBuffers.begin(); it != FLineBuffers.end(); ++it) {
            QString text;
            if (it.value()->TakeDue(IdleTime, text, it.key()->UnreadBytes())) {
                TSimpleTCPClient* client = it.key();
                std::shared_ptr<TTextLineCollector> keep = it.value();
                RunLine(client, text);
                break; // the run may have changed the list; the rest waits for the next pass
            }
        }
        if (IdleTime - NextIdleTime >= 0) {
            NextIdleTime = IdleTime + 2000;
            Refresh();
        }
    } catch (const std::exception& E) {
        LogError(QStringLiteral("TFormKTRTCPIPServer.IdleAction exception: ") + tcpipserver::ExceptionText(E));
    }
}

void TFormKTRTCPIPServer::Refresh() {
    const bool locked = ToolWindowsLocked.load();
    Panel_BaseContent->setEnabled(!locked);
    Pages_Content->Frame_ZRL_CommandsInputsPreset1->IdleAction(FLastIdleTime);
    if (FShownPort != SimpleTCPServer1->Port()) {
        FShownPort = SimpleTCPServer1->Port();
        Edit_Port->setText(QString::number(FShownPort));
    }
    if (FShownUDP != int(SimpleTCPServer1->UDPSocket())) {
        FShownUDP = int(SimpleTCPServer1->UDPSocket());
        CheckBox_UDP->setChecked(FShownUDP != 0);
    }
    const QString hostName = SimpleTCPServer1->LocalHostName();
    const QString ip = SimpleTCPServer1->LocalIP();
    if (hostName != mLocalHostName || ip != mLocalIP) {
        mLocalHostName = hostName;
        mLocalIP = ip;
        ComboBox_Host->clear();
        ComboBox_Host->addItem(hostName + QStringLiteral("  (") + ip + QLatin1Char(')'));
    }
    CheckBox_ServerEnabled->setChecked(SimpleTCPServer1->Listen());
    const int count = LiveConnections();
    if (count != FShownConnections) {
        FShownConnections = count;
        CheckBox_ServerConnected->setChecked(count > 0);
        CheckBox_ServerConnected->setText(count > 0 ? QStringLiteral("Connected (") + QString::number(count) +
                                                          QLatin1Char(')')
                                                    : QStringLiteral("Connected"));
    }
    const int tag = (SimpleTCPServer1->Listen() ? count : 1000) + (locked ? 10000 : 0);
    if (tag != FCaptionTag) {
        FCaptionTag = tag;
        QString caption = QStringLiteral("TCP/IP Server");
        if (locked)
            caption += QStringLiteral("\u00B0");
        if (tag % 10000 != 1000)
            caption += QStringLiteral(" (ON (") + QString::number(count) + QStringLiteral("))");
        setWindowTitle(caption);
    }
}

void TFormKTRTCPIPServer::ClientRead(TSimpleTCPClient* Client, QIODevice* Stream) {
    const QByteArray data = Stream->readAll();
    if (ApplicationInactive.load())
        return;
    if (!Client) {
        // A datagram counts only from an allowed peer, as a connection does.
        const QString from = SimpleTCPServer1->UDPRemoteAddress();
        if (!PeerAllowed(from)) {
            AddMessage(QStringLiteral("Refused: datagram from ") + from + QStringLiteral(" (not an allowed peer)"));
            return;
        }
        for (const QString& line : TTextLineCollector::SplitDatagram(data))
            RunLine(nullptr, line);
        return;
    }
    std::shared_ptr<TTextLineCollector> buffer = FLineBuffers.value(Client);
    if (!buffer) {
        buffer = std::make_shared<TTextLineCollector>();
        FLineBuffers.insert(Client, buffer);
    }
    QStringList lines;
    const bool ok = buffer->Add(data, ProgramClockMS(), lines);
    QPointer<TSimpleTCPServer> server(SimpleTCPServer1);
    for (const QString& line : lines) {
        if (!server || !server->Connections().contains(Client))
            return;
        RunLine(Client, line);
    }
    // The wait for the rest of a line starts once these lines have run.
    if (server && server->Connections().contains(Client))
        buffer->ReadHandled(ProgramClockMS());
    if (!ok && server && server->Connections().contains(Client)) {
        const QString peer = tcpipserver::PeerText(Client);
        AddMessage(QStringLiteral("Closed: ") + peer + QStringLiteral(" sent more than 64 KiB without line end"));
        LogError(QStringLiteral("Connection closed: ") + peer + QStringLiteral(" sent more than 64 KiB without line end"));
        // Closed once this read has returned.
        QMetaObject::invokeMethod(
            this,
            [this, Client] {
                if (SimpleTCPServer1 && SimpleTCPServer1->Connections().contains(Client))
                    Client->SetConnected(false);
            },
            Qt::QueuedConnection);
    }
}

void TFormKTRTCPIPServer::RunLine(TSimpleTCPClient* Client, const QString& Line) {
    const QString text = StripLineBreaks(Line, true);
    if (text.isEmpty())
        return;
    // Peer text before the run: the run may close the connection.
    const QString peer = Client ? QStringLiteral("  ") + tcpipserver::PeerText(Client) : QStringLiteral("  ->UDP");
    const QString result = Pages_Content->RunReceivedText(text);
    ++FSocketReadNr;
    const QString line =
        TCPIPTimeText() + QStringLiteral(" In#") + QString::number(FSocketReadNr) + peer + QStringLiteral(": ") + result;
    Pages_Content->AddLine(line);
    Pages_Content->AddLineOnTop(line);
}

void TFormKTRTCPIPServer::AddMessage(const QString& Message) {
    if (ApplicationInactive.load())
        return;
    Pages_Content->AddLine(TCPIPTimeText() + QStringLiteral("  Message: ") + Message);
}

void TFormKTRTCPIPServer::SendData(const QString& Data) {
    try {
        if (ApplicationInactive.load() || !SimpleTCPServer1->Listen())
            return;
        QString text = Data;
        ParseTargetIndexList(text, true, 0); // every peer receives the text
        const QString sent = text + Pages_Content->AppendChars();
        const QByteArray bytes = nethelp::TextToAnsi(sent);
        SimpleTCPServer1->Broadcast(bytes.constData(), static_cast<int>(bytes.size()));
        Pages_Content->AddHistory(sent);
        Pages_Content->AddLine(TCPIPTimeText() + QStringLiteral(" Out: ") + text);
    } catch (const std::exception& E) {
        LogError(tcpipserver::ExceptionText(E));
    }
}

void TFormKTRTCPIPServer::Edit_PortExit() {
    if (!SimpleTCPServer1)
        return;
    bool ok = false;
    const int port = Edit_Port->text().trimmed().toInt(&ok);
    if (!ok || port < 0 || port > 65535) {
        AddMessage(QStringLiteral("'") + Edit_Port->text() + QStringLiteral("' is not a valid port"));
        FShownPort = -1;
        return;
    }
    try {
        SimpleTCPServer1->SetPort(static_cast<uint16_t>(port));
    } catch (const std::exception& E) {
        LogError(tcpipserver::ExceptionText(E));
    }
}

void TFormKTRTCPIPServer::Edit_ListenAddressExit() {
    if (!SimpleTCPServer1)
        return;
    const QString text = Edit_ListenAddress->text().trimmed();
    QHostAddress parsed;
    if (!parsed.setAddress(text) || parsed.protocol() != QAbstractSocket::IPv4Protocol) {
        AddMessage(QStringLiteral("'") + Edit_ListenAddress->text() + QStringLiteral("' is not a valid IPv4 address"));
        Edit_ListenAddress->setText(SimpleTCPServer1->BindAddress());
        return;
    }
    if (text == SimpleTCPServer1->BindAddress())
        return;
    // A listening server moves to the new address at once.
    const bool listening = SimpleTCPServer1->Listen();
    try {
        if (listening)
            SimpleTCPServer1->SetListen(false);
        SimpleTCPServer1->SetBindAddress(text);
        if (listening)
            SimpleTCPServer1->SetListen(true);
    } catch (const std::exception& E) {
        LogError(tcpipserver::ExceptionText(E));
    }
    AddMessage(QStringLiteral("Listening on ") + text);
}

void TFormKTRTCPIPServer::Edit_AllowedPeersExit() {
    FAllowedPeers = tcpipserver::ParsePeers(Edit_AllowedPeers->text());
    Edit_AllowedPeers->setText(FAllowedPeers.join(QStringLiteral(", ")));
    // A connection is checked when it starts: those of peers the new list
    // leaves out end now instead of running their commands on.
    for (TSimpleTCPClient* c : SimpleTCPServer1->Connections()) {
        if (!c->Connected() || PeerAllowed(c->Host()))
            continue;
        AddMessage(QStringLiteral("Closed: ") + tcpipserver::PeerText(c) + QStringLiteral(" is no longer an allowed peer"));
        QMetaObject::invokeMethod(
            this,
            [this, c] {
                if (SimpleTCPServer1 && SimpleTCPServer1->Connections().contains(c))
                    c->SetConnected(false);
            },
            Qt::QueuedConnection);
    }
}

void TFormKTRTCPIPServer::CheckBox_UDPClick() {
    try {
        SimpleTCPServer1->SetUDPSocket(CheckBox_UDP->isChecked());
    } catch (const std::exception& E) {
        LogError(tcpipserver::ExceptionText(E));
    }
    FShownUDP = -1;
}

void TFormKTRTCPIPServer::FormWillBeClosed() {
    if (FormWillBeClosed_Called)
        return;
    TFormKTRToolsWindow::FormWillBeClosed();
    // Settings never read are not written back over the stored ones.
    if (!FInitialized)
        return;
    try {
        const QString section = tcpipserver::Section();
        {
            auto ini = GlobalSettings_GetIniFile();
            ini->WriteInteger(section, QStringLiteral("Port"), SimpleTCPServer1->Port());
            ini->WriteBool(section, QStringLiteral("UDP"), SimpleTCPServer1->UDPSocket());
            ini->WriteBool(section, QStringLiteral("Enabled"), SimpleTCPServer1->Listen());
            ini->WriteString(section, QStringLiteral("InputPreset"), InputPresetName());
            ini->WriteString(section, QStringLiteral("BindAddress"), SimpleTCPServer1->BindAddress());
            ini->WriteString(section, QStringLiteral("AllowedPeers"), FAllowedPeers.join(QLatin1Char(',')));
            ini->WriteInteger(section, QStringLiteral("MaxConnections"), FMaxConnections);
        }
        Pages_Content->WriteLayoutSettings(section);
        Pages_Content->Frame_ZRL_CommandsInputsPreset1->SaveCurrentPresetIfModified();
        if (!ColumnsFileName.isEmpty())
            Pages_Content->SaveColumns(ColumnsFileName);
    } catch (const std::exception& E) {
        LogError(tcpipserver::ExceptionText(E));
    }
}

} // namespace marlith
