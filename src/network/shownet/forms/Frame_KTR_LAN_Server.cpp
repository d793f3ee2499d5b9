/*
 * Builds the operator's panel for the show-network server and keeps it in step with the engine it
 * owns. Edits and clicks go straight into the engine, while IdleAction runs the engine and then
 * copies its state back into the controls. The client list belongs to the engine; FRows maps each
 * of its items to one row widget, SyncRows matches the two, and the OnClientItemGoing callback
 * removes a row as soon as its item goes. Many controls are set by code on each pass, so the
 * choice between the clicked and toggled signals decides whether such an update reaches the
 * engine. Initialize must run before the panel shows real settings, and the destructor drops the
 * rows before it stops the engine.
 */
#include "network/shownet/forms/Frame_KTR_LAN_Server.h"

#include "core/MessageBox.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/shownet/KTR_LAN_ServerClientsList.h"
#include "network/links/SimpleTCP.h"
#include "multihead/forms/ZRL_Multihead_Editor_Frame.h"
#include "network/shownet/forms/Form_KTR_LAN_Server_ClientHeadConfigurator.h"
#include "network/shownet/forms/Frame_KTR_LAN_ServerConnection.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>
#include <functional>

namespace marlith {

namespace {

QCheckBox* ServerFrameCheckBox(QWidget* Parent, const QString& Name, const QString& Caption,
                               const QString& Hint) {
    auto* c = new QCheckBox(Caption, Parent);
    c->setObjectName(Name);
    c->setToolTip(Hint);
    return c;
}

QPushButton* ServerFrameButton(QWidget* Parent, const QString& Name, const QString& Caption,
                               const QString& Hint) {
    auto* b = new QPushButton(Caption, Parent);
    b->setObjectName(Name);
    b->setToolTip(Hint);
    return b;
}

// The client property an "ALL" switch sets.
struct TServerAllSwitch {
    // Pointer to the frame's field for this box: the constructor stores the new box through it,
    // and AllSwitchClicked finds the table entry by comparing it.
    QCheckBox* TFrame_KTRLANServer::*Box;
    const char* Name;
    const char* Label;
    const char* Hint;
    // The item's setter, called with the box's new state for each client in the list.
    void (TKTRLANServerClientsListItem::*Set)(bool);
    // True when the whole run over the clients has to hold the list's FLock.
    bool UnderListLock;
};

// One entry per switch, in the order they appear on screen from left to right. A new switch needs
// an entry here and a field in the frame; creating, connecting and applying it all work from this
// table.
const TServerAllSwitch ServerAllSwitches[] = {
    {&TFrame_KTRLANServer::CheckBox_ALL_Selected, "CheckBox_ALL_Selected", "S",
     "Select / Deselect ALL clients", &TKTRLANServerClientsListItem::SetSelected, false},
    {&TFrame_KTRLANServer::CheckBox_ALL_Enabled, "CheckBox_ALL_Enabled", "E",
     "Enabled: If Disabled server will not connect to the client", &TKTRLANServerClientsListItem::SetEnabledByOperator,
     false},
    {&TFrame_KTRLANServer::CheckBox_ALL_SameProject, "CheckBox_ALL_SameProject", "P",
     "Project sync: If checked, client plays the same project as the server",
     &TKTRLANServerClientsListItem::SetSameProjectAsServer, true},
    {&TFrame_KTRLANServer::CheckBox_ALL_KTRNETEditing, "CheckBox_ALL_KTRNETEditing", "N",
     "KTR-NET Editing: If checked, client syncs to editing done on server (If project sync is enabled too)",
     &TKTRLANServerClientsListItem::SetKTRNetEditing, false},
    {&TFrame_KTRLANServer::CheckBox_ALL_MediaSync, "CheckBox_ALL_MediaSync", "M",
     "Media-sync: If checked, Media-content is uploaded to the client if it is newer on the server",
     &TKTRLANServerClientsListItem::SetMediaSync, true},
    {&TFrame_KTRLANServer::CheckBox_ALL_SyncToPCClock, "CheckBox_ALL_SyncToPCClock", "C",
     "Sync to PC-clock and disable audio on all clients", &TKTRLANServerClientsListItem::SetSyncToPCClockMode,
     true},
    {&TFrame_KTRLANServer::CheckBox_ALL_Fullscreen, "CheckBox_ALL_Fullscreen", "Fullscreen resolution",
     "Fullscreen ON/OFF for ALL clients", &TKTRLANServerClientsListItem::SetFullscreen, true},
    {&TFrame_KTRLANServer::CheckBox_ALL_StretchToExtents, "CheckBox_ALL_StretchToExtents", "S",
     "Stretch screen content to extents on all clients",
     &TKTRLANServerClientsListItem::SetStretchToExtentsMode, true},
    {&TFrame_KTRLANServer::CheckBox_ALL_InfoMode, "CheckBox_ALL_InfoMode", "i", "Show infos on all clients",
     &TKTRLANServerClientsListItem::SetInfoMode, true},
    {&TFrame_KTRLANServer::CheckBox_ALL_BlackScreenMode, "CheckBox_ALL_BlackScreenMode", "B",
     "Toggle BLACK screen mode on all clients", &TKTRLANServerClientsListItem::SetBlackScreenMode, true},
};

} // namespace

// Creates the engine first, then all controls, and connects the signals last, so the start values
// set while building don't reach the engine. The controls show the engine's settings only after
// Initialize.
TFrame_KTRLANServer::TFrame_KTRLANServer(QWidget* Owner)
    : QWidget(Owner), FEngine(std::make_unique<TKTRLANServerEngine>()) {
    setObjectName(QStringLiteral("Frame_KTRLANServer"));
    // An item that goes (dropped while a peer connects, or with the list)
    // takes its row along at once: a click or a focus change on the row
    // before the next idle pass must not reach a freed item.
    FEngine->OnClientItemGoing = [this](const TKTRLANServerClientsListItem* Item) {
        // An item may go before SyncRows has given it a row; then there is nothing to remove.
        const auto it = FRows.find(Item);
        if (it == FRows.end())
            return;
        TFrame_KTRLANServerConnection* row = it->second;
        // Taken out of the map before the widget goes, so neither the idle pass nor RowOf can
        // reach the row any more.
        FRows.erase(it);
        // Cuts the link to the item now, because the widget itself lives on until the event loop
        // deletes it.
        row->DetachListItem();
        row->hide();
        // Deferred, since the item may go while one of the row's own event handlers is still
        // running; deleting the widget at once would pull it out from under that handler.
        row->deleteLater();
    };
    GroupBox_KTRLANServer = new QGroupBox(QStringLiteral("KTR-NET Server"), this);
    GroupBox_KTRLANServer->setObjectName(QStringLiteral("GroupBox_KTRLANServer"));
    auto* grid = new QGridLayout(GroupBox_KTRLANServer);
    Edit_Host = new QLineEdit(GroupBox_KTRLANServer);
    Edit_Host->setObjectName(QStringLiteral("Edit_Host"));
    Edit_Host->setReadOnly(true);
    ComboBox_Port = new QComboBox(GroupBox_KTRLANServer);
    ComboBox_Port->setObjectName(QStringLiteral("ComboBox_Port"));
    ComboBox_Port->setEditable(true);
    ComboBox_Port->setEditText(QStringLiteral("47001"));
    CheckBox_ServerEnabled = ServerFrameCheckBox(
        GroupBox_KTRLANServer, QStringLiteral("CheckBox_ServerEnabled"), QStringLiteral("Enabled"),
        QStringLiteral("Enabled/Disable KTR-LAN Server (listening)"));
    CheckBox_ServerConnected = ServerFrameCheckBox(
        GroupBox_KTRLANServer, QStringLiteral("CheckBox_ServerConnected"), QStringLiteral("Connected"),
        QStringLiteral("If checked, there is a connection to a client"));
    // An indicator that IdleAction sets; the user can't click it.
    CheckBox_ServerConnected->setEnabled(false);
    Button_Server_RefreshNetworkData =
        ServerFrameButton(GroupBox_KTRLANServer, QStringLiteral("Button_Server_RefreshNetworkData"),
                          QStringLiteral("Refresh"), QStringLiteral("Refresh network data..."));
    MouseUpDownEdit_SSO = new QLineEdit(QStringLiteral("0"), GroupBox_KTRLANServer);
    MouseUpDownEdit_SSO->setObjectName(QStringLiteral("MouseUpDownEdit_SSO"));
    MouseUpDownEdit_SSO->setToolTip(
        QStringLiteral("Sync Offset: Delays interactivity commands for better synchronisation"));
    // Shown in kilobytes, while the engine keeps the size in bytes; the conversion is done where
    // the field is filled.
    MouseUpDownEdit_Buffersize_DataTransferSocket =
        new QLineEdit(QStringLiteral("512"), GroupBox_KTRLANServer);
    MouseUpDownEdit_Buffersize_DataTransferSocket->setObjectName(
        QStringLiteral("MouseUpDownEdit_Buffersize_DataTransferSocket"));
    MouseUpDownEdit_Buffersize_DataTransferSocket->setToolTip(QStringLiteral("Buffersize for data uploads"));
    grid->addWidget(new QLabel(QStringLiteral("Host:"), GroupBox_KTRLANServer), 0, 0);
    grid->addWidget(Edit_Host, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Port:"), GroupBox_KTRLANServer), 0, 2);
    grid->addWidget(ComboBox_Port, 0, 3);
    grid->addWidget(CheckBox_ServerEnabled, 0, 4);
    grid->addWidget(CheckBox_ServerConnected, 0, 5);
    grid->addWidget(Button_Server_RefreshNetworkData, 0, 6);
    grid->addWidget(new QLabel(QStringLiteral("Sync offset:"), GroupBox_KTRLANServer), 1, 0);
    grid->addWidget(MouseUpDownEdit_SSO, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("ms"), GroupBox_KTRLANServer), 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Buffer:"), GroupBox_KTRLANServer), 1, 3);
    grid->addWidget(MouseUpDownEdit_Buffersize_DataTransferSocket, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("kb"), GroupBox_KTRLANServer), 1, 5);
    // Starts with the engine's default address constant; ShowEngineSettings replaces it with the
    // address in use.
    Edit_ListenAddress = new QLineEdit(QString::fromLatin1(KTRLANServerDefaultBindAddress), GroupBox_KTRLANServer);
    Edit_ListenAddress->setObjectName(QStringLiteral("Edit_ListenAddress"));
    Edit_ListenAddress->setToolTip(QStringLiteral(
        "The local IPv4 address the server listens on (0.0.0.0: every interface, for display PCs on the network)"));
    grid->addWidget(new QLabel(QStringLiteral("Listen:"), GroupBox_KTRLANServer), 1, 6);
    grid->addWidget(Edit_ListenAddress, 1, 7);

    GroupBox_CaptureServer = new QGroupBox(QStringLiteral("Capture server"), this);
    GroupBox_CaptureServer->setObjectName(QStringLiteral("GroupBox_CaptureServer"));
    auto* capture = new QHBoxLayout(GroupBox_CaptureServer);
    CheckBox_CaptureServerEnabled = ServerFrameCheckBox(
        GroupBox_CaptureServer, QStringLiteral("CheckBox_CaptureServerEnabled"), QStringLiteral("Enabled"),
        QStringLiteral("If checked, process input from Capture server"));
    CheckBox_CaptureServerConnected = ServerFrameCheckBox(
        GroupBox_CaptureServer, QStringLiteral("CheckBox_CaptureServerConnected"),
        QStringLiteral("connected"), QStringLiteral("If checked, there is a connection to a Capture server"));
    CheckBox_CaptureServerConnected->setEnabled(false);
    Label_CaptureServerInputTimeout = new QLabel(QStringLiteral("[00:00:00.000]"), GroupBox_CaptureServer);
    Label_CaptureServerInputTimeout->setObjectName(QStringLiteral("Label_CaptureServerInputTimeout"));
    Label_CaptureServerInputTimeout->setToolTip(QStringLiteral("Actual input lag"));
    CheckBox_CaptureInputTimeOut_Enabled = ServerFrameCheckBox(
        GroupBox_CaptureServer, QStringLiteral("CheckBox_CaptureInputTimeOut_Enabled"),
        QStringLiteral("Input timeout"), QStringLiteral("Enable processing of input timeout command(s)"));
    MouseUpDownEdit_CaptureInputTimeOut = new QLineEdit(QStringLiteral("0"), GroupBox_CaptureServer);
    MouseUpDownEdit_CaptureInputTimeOut->setObjectName(QStringLiteral("MouseUpDownEdit_CaptureInputTimeOut"));
    MouseUpDownEdit_CaptureInputTimeOut->setToolTip(QStringLiteral(
        "If no capture input is received for the given time, execute command(s) in the next field "
        "(<=0 -> disabled)"));
    Edit_CaptureClientAddress = new QLineEdit(GroupBox_CaptureServer);
    Edit_CaptureClientAddress->setObjectName(QStringLiteral("Edit_CaptureClientAddress"));
    Edit_CaptureClientAddress->setToolTip(
        QStringLiteral("Address of the capture client: only its connections and data are taken"));
    Edit_ExecuteOnInputTimeOut = new QLineEdit(GroupBox_CaptureServer);
    Edit_ExecuteOnInputTimeOut->setObjectName(QStringLiteral("Edit_ExecuteOnInputTimeOut"));
    Edit_ExecuteOnInputTimeOut->setToolTip(
        QStringLiteral("Command(s) to execute if input-timeout is reached"));
    for (QWidget* w : std::initializer_list<QWidget*>{
             CheckBox_CaptureServerEnabled, CheckBox_CaptureServerConnected, Edit_CaptureClientAddress,
             Label_CaptureServerInputTimeout,
             CheckBox_CaptureInputTimeOut_Enabled, MouseUpDownEdit_CaptureInputTimeOut,
             Edit_ExecuteOnInputTimeOut})
        capture->addWidget(w);

    // What this computer's own screen shows while the server is enabled.
    GroupBox_LocalScreenSettings = new QGroupBox(QStringLiteral("Local screen"), this);
    GroupBox_LocalScreenSettings->setObjectName(QStringLiteral("GroupBox_LocalScreenSettings"));
    auto* local = new QHBoxLayout(GroupBox_LocalScreenSettings);
    CheckBox_MultiheadPreview = ServerFrameCheckBox(
        GroupBox_LocalScreenSettings, QStringLiteral("CheckBox_MultiheadPreview"), QStringLiteral("Multihead:"),
        QStringLiteral("Local multihead: Enable the servers multihead-configuration for this machine"));
    Button_MultiheadPreview_Heads = ServerFrameButton(GroupBox_LocalScreenSettings,
                                                      QStringLiteral("Button_MultiheadPreview_Heads"),
                                                      QStringLiteral("def."), QString());
    CheckBox_MultiheadPreviewALLHeads =
        ServerFrameCheckBox(GroupBox_LocalScreenSettings, QStringLiteral("CheckBox_MultiheadPreviewALLHeads"),
                            QStringLiteral("ALL heads /"), QStringLiteral("Preview all defined heads"));
    CheckBox_SimulateMultiheadInWindowedMode = ServerFrameCheckBox(
        GroupBox_LocalScreenSettings, QStringLiteral("CheckBox_SimulateMultiheadInWindowedMode"),
        QStringLiteral("Simulate"), QStringLiteral("Simulate multihead in windowed mode"));
    CheckBox_LocalScreen_PreviewMode = ServerFrameCheckBox(
        GroupBox_LocalScreenSettings, QStringLiteral("CheckBox_LocalScreen_PreviewMode"),
        QStringLiteral("Preview mode"), QStringLiteral("Ignore Black- and Freeze-screen on the local screen "));
    Button_Open_GlobalColorManagement = ServerFrameButton(
        GroupBox_LocalScreenSettings, QStringLiteral("Button_Open_GlobalColorManagement"),
        QStringLiteral("Global Color-management"),
        QStringLiteral("Opens Global-settings dialog showing Color-management page"));
    // These five start greyed, and ShowLocalScreen releases them according to the engine's state.
    // The color-management button is left out of this list on purpose, as it doesn't depend on the
    // server.
    for (QWidget* w : std::initializer_list<QWidget*>{
             CheckBox_MultiheadPreview, Button_MultiheadPreview_Heads, CheckBox_MultiheadPreviewALLHeads,
             CheckBox_SimulateMultiheadInWindowedMode, CheckBox_LocalScreen_PreviewMode})
        w->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{
             CheckBox_MultiheadPreview, Button_MultiheadPreview_Heads, CheckBox_MultiheadPreviewALLHeads,
             CheckBox_SimulateMultiheadInWindowedMode, CheckBox_LocalScreen_PreviewMode,
             Button_Open_GlobalColorManagement})
        local->addWidget(w);
    local->addStretch(1);

    PageControl_Clients = new QTabWidget(this);
    PageControl_Clients->setObjectName(QStringLiteral("PageControl_Clients"));
    TabSheet_Clients = new QWidget;
    TabSheet_Clients->setObjectName(QStringLiteral("TabSheet_Clients"));
    TabSheet_Heads = new QWidget;
    TabSheet_Heads->setObjectName(QStringLiteral("TabSheet_Heads"));
    PageControl_Clients->addTab(TabSheet_Clients, QStringLiteral("Clients"));
    PageControl_Clients->addTab(TabSheet_Heads, QStringLiteral("Multihead"));
    auto* headsLayout = new QVBoxLayout(TabSheet_Heads);
    headsLayout->setContentsMargins(0, 0, 0, 0);
    // The heads' editor scrolls within its page: at its full height it would
    // make the window taller than a small screen.
    auto* headsScroll = new QScrollArea(TabSheet_Heads);
    headsScroll->setObjectName(QStringLiteral("ScrollBox_Heads"));
    // Lets the editor grow with the page; the scroll bars appear once the page is smaller than the
    // editor's minimum size.
    headsScroll->setWidgetResizable(true);
    headsScroll->setFrameShape(QFrame::NoFrame);
    Frame_MultiheadEditor1 = new TFrame_MultiheadEditor(headsScroll);
    Frame_MultiheadEditor1->setObjectName(QStringLiteral("Frame_MultiheadEditor1"));
    headsScroll->setWidget(Frame_MultiheadEditor1);
    headsLayout->addWidget(headsScroll, 1);

    auto* clientsBox = new QGroupBox(QStringLiteral("Clients"), TabSheet_Clients);
    auto* clientsPage = new QVBoxLayout(TabSheet_Clients);
    clientsPage->setContentsMargins(0, 0, 0, 0);
    clientsPage->addWidget(clientsBox, 1);
    auto* clientsLayout = new QVBoxLayout(clientsBox);
    auto* buttons = new QHBoxLayout;
    Button_Client_Add =
        ServerFrameButton(clientsBox, QStringLiteral("Button_Client_Add"), QStringLiteral("Add"), QString());
    Button_DeleteSelected = ServerFrameButton(clientsBox, QStringLiteral("Button_DeleteSelected"),
                                              QStringLiteral("Delete"), QString());
    CheckBox_KTRNET_LiveEditing = ServerFrameCheckBox(
        clientsBox, QStringLiteral("CheckBox_KTRNET_LiveEditing"), QStringLiteral("NET Editing"),
        QStringLiteral("NET Editing allows to sync all clients to every editing done on the server"));
    CheckBox_TrustSelfJoinedClients = ServerFrameCheckBox(
        clientsBox, QStringLiteral("CheckBox_TrustSelfJoinedClients"),
        QStringLiteral("Trust display PCs that join by themselves"),
        QStringLiteral("Off: files, shared editing and media sync go only to clients enabled in their rows"));
    Button_ReloadObjectsALL =
        ServerFrameButton(clientsBox, QStringLiteral("Button_ReloadObjectsALL"), QStringLiteral("R"),
                          QStringLiteral("Reload objects on all connected clients"));
    Button_ForceAllClientsToRequestUpdateOfProjectFiles = ServerFrameButton(
        clientsBox, QStringLiteral("Button_ForceAllClientsToRequestUpdateOfProjectFiles"),
        QStringLiteral("U"),
        QStringLiteral(
            "Update all clients (Copy newer files from server to client - if \"Same project as server\" "
            "is enabled)"));
    Button_ExitClients = ServerFrameButton(clientsBox, QStringLiteral("Button_ExitClients"), QStringLiteral("Exit"),
                                           QStringLiteral("Close the program on all clients"));
    Button_PowerOffClients =
        ServerFrameButton(clientsBox, QStringLiteral("Button_PowerOffClients"), QStringLiteral("Off"),
                          QStringLiteral("Shut down all client computers (where their system commands allow it)"));
    for (QWidget* w : std::initializer_list<QWidget*>{Button_Client_Add, Button_DeleteSelected,
                                                      CheckBox_KTRNET_LiveEditing, CheckBox_TrustSelfJoinedClients,
                                                      Button_ReloadObjectsALL,
                                                      Button_ForceAllClientsToRequestUpdateOfProjectFiles,
                                                      Button_ExitClients, Button_PowerOffClients})
        buttons->addWidget(w);
    // The switches for all clients on a row of their own: one row for all
    // would make the window wider than a small screen.
    auto* switches = new QHBoxLayout;
    for (const TServerAllSwitch& s : ServerAllSwitches) {
        QCheckBox* box = ServerFrameCheckBox(clientsBox, QString::fromLatin1(s.Name),
                                             QString::fromLatin1(s.Label), QString::fromUtf8(s.Hint));
        // Stores the box in the frame's own field, for example CheckBox_ALL_Enabled.
        // AllSwitchClicked relies on this to find the entry again.
        this->*(s.Box) = box;
        switches->addWidget(box);
        // Uses clicked, not toggled, so setting a box by code doesn't change all clients.
        connect(box, &QCheckBox::clicked, this, [this, box] { AllSwitchClicked(box); });
    }
    buttons->addStretch(1);
    switches->addStretch(1);
    clientsLayout->addLayout(buttons);
    clientsLayout->addLayout(switches);
    ScrollBox_Clients = new QScrollArea(clientsBox);
    ScrollBox_Clients->setObjectName(QStringLiteral("ScrollBox_Clients"));
    ScrollBox_Clients->setWidgetResizable(true);
    // Has no parent yet; the scroll area takes ownership in setWidget below.
    Panel_ClientList = new QWidget;
    Panel_ClientList->setObjectName(QStringLiteral("Panel_ClientList"));
    FRowsLayout = new QVBoxLayout(Panel_ClientList);
    FRowsLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch stays the last layout entry and pushes the rows to the top. SyncRows inserts
    // rows by index in front of it.
    FRowsLayout->addStretch(1);
    ScrollBox_Clients->setWidget(Panel_ClientList);
    clientsLayout->addWidget(ScrollBox_Clients, 1);

    auto* statusBox = new QGroupBox(QStringLiteral("Status"), this);
    auto* statusLayout = new QVBoxLayout(statusBox);
    Label_Status = new QLabel(QStringLiteral("OK"), statusBox);
    Label_Status->setObjectName(QStringLiteral("Label_Status"));
    statusLayout->addWidget(Label_Status);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(GroupBox_KTRLANServer);
    outer->addWidget(GroupBox_CaptureServer);
    outer->addWidget(GroupBox_LocalScreenSettings);
    outer->addWidget(PageControl_Clients, 1);
    outer->addWidget(statusBox);

    // toggled also fires when code changes the tick. ShowEngineSettings therefore raises
    // FInEnabledClick around its own change.
    connect(CheckBox_ServerEnabled, &QCheckBox::toggled, this, [this] { CheckBox_ServerEnabledClick(); });
    connect(ComboBox_Port->lineEdit(), &QLineEdit::editingFinished, this, [this] { Edit_PortExit(); });
    connect(Edit_ListenAddress, &QLineEdit::editingFinished, this, [this] { Edit_ListenAddressExit(); });
    connect(MouseUpDownEdit_Buffersize_DataTransferSocket, &QLineEdit::editingFinished, this,
            [this] { MouseUpDownEdit_Buffersize_DataTransferSocketExit(); });
    connect(MouseUpDownEdit_SSO, &QLineEdit::editingFinished, this, [this] { MouseUpDownEdit_SSOExit(); });
    // When ShowEngineSettings changes this tick, the slot runs too, but it only hands back the
    // value just read from the engine. The same holds for the other toggled connections below.
    connect(CheckBox_KTRNET_LiveEditing, &QCheckBox::toggled, this,
            [this](bool On) { FEngine->SetKTRNET_LiveEditing(On); });
    connect(CheckBox_TrustSelfJoinedClients, &QCheckBox::toggled, this,
            [this](bool On) { FEngine->SetTrustSelfJoinedClients(On); });
    connect(CheckBox_CaptureServerEnabled, &QCheckBox::toggled, this,
            [this](bool On) { FEngine->SetCaptureServerEnabled(On); });
    connect(CheckBox_CaptureInputTimeOut_Enabled, &QCheckBox::toggled, this,
            [this](bool On) { FEngine->FCaptureInputTimeOut_Enabled = On; });
    connect(MouseUpDownEdit_CaptureInputTimeOut, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        // Text that isn't a whole number leaves the engine's time as it was, and the line after
        // restores it in the field: with 500 stored, "12x" turns back into 500, while " 250 " is
        // trimmed and stored as 250.
        const qlonglong ms = MouseUpDownEdit_CaptureInputTimeOut->text().trimmed().toLongLong(&ok);
        if (ok)
            FEngine->FCaptureServerTime_TimeOut_Exec = ms;
        MouseUpDownEdit_CaptureInputTimeOut->setText(
            QString::number(FEngine->FCaptureServerTime_TimeOut_Exec));
    });
    // The text goes to the engine unchecked by the panel; the idle pass then shows whatever
    // address the engine holds.
    connect(Edit_CaptureClientAddress, &QLineEdit::editingFinished, this,
            [this] { FEngine->SetCaptureClientAddress(Edit_CaptureClientAddress->text()); });
    connect(Edit_ExecuteOnInputTimeOut, &QLineEdit::editingFinished, this,
            [this] { FEngine->FExecuteOnInputTimeOut = Edit_ExecuteOnInputTimeOut->text(); });
    connect(Button_Client_Add, &QPushButton::clicked, this, [this] { Button_Client_AddClick(); });
    connect(Button_DeleteSelected, &QPushButton::clicked, this, [this] { Button_DeleteSelectedClick(); });
    connect(Button_Server_RefreshNetworkData, &QPushButton::clicked, this,
            [this] { Button_Server_RefreshNetworkDataClick(); });
    connect(Button_ReloadObjectsALL, &QPushButton::clicked, this,
            [this] { FEngine->ForceReloadObjectsToAllClients(); });
    connect(Button_ForceAllClientsToRequestUpdateOfProjectFiles, &QPushButton::clicked, this,
            [this] { FEngine->ForceUpdateCurrentProjectFilesToClients(); });
    connect(Button_ExitClients, &QPushButton::clicked, this, [this] { Button_ExitClientsClick(); });
    // clicked, because ShowLocalScreen sets these ticks on each idle pass and that must not count
    // as the user's choice.
    for (QCheckBox* box : {CheckBox_MultiheadPreview, CheckBox_MultiheadPreviewALLHeads,
                           CheckBox_SimulateMultiheadInWindowedMode, CheckBox_LocalScreen_PreviewMode})
        connect(box, &QCheckBox::clicked, this, [this] { LocalScreenSwitchClicked(); });
    connect(Button_MultiheadPreview_Heads, &QPushButton::clicked, this,
            [this] { Button_MultiheadPreview_HeadsClick(); });
    connect(Button_Open_GlobalColorManagement, &QPushButton::clicked, this,
            [this] { Button_Open_GlobalColorManagementClick(); });
    connect(PageControl_Clients, &QTabWidget::currentChanged, this, [this] { PageControl_ClientsChange(); });
    connect(Button_PowerOffClients, &QPushButton::clicked, this, [this] { Button_PowerOffClientsClick(); });
}

namespace {
// Every client acts on these at once: asked first, No on a time-out.
bool ServerOrderConfirmed(const QString& Question) {
    // No is the default button, so a stray Enter doesn't confirm. Any answer other than Yes counts
    // as a refusal.
    return KTRMessageBox(Question, QStringLiteral("KTR-NET Server"),
                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MessageBoxSafeAnswer(IDNO),
                         DefaultMessageBoxTimeOutMS) == IDYES;
}
} // namespace

void TFrame_KTRLANServer::Button_ExitClientsClick() {
    if (ServerOrderConfirmed(QStringLiteral("Close the program on all clients?")))
        FEngine->Send_ExitProgram();
}

void TFrame_KTRLANServer::Button_PowerOffClientsClick() {
    if (ServerOrderConfirmed(QStringLiteral("Shut down all client computers?")))
        FEngine->Send_SystemPowerOFF();
}

// The order matters: rows, then the callback, then the engine. Rows already handed to deleteLater
// are no longer in the map and go with their parent panel.
TFrame_KTRLANServer::~TFrame_KTRLANServer() {
    // The rows point at the engine's items: they go first.
    for (auto& [item, row] : FRows)
        delete row;
    // Emptied at once, so no pointer to a deleted row is left for a later lookup.
    FRows.clear();
    // The callback captures this frame. It is removed before the engine stops, so that items going
    // during the shutdown don't call into a frame that is being destroyed.
    FEngine->OnClientItemGoing = nullptr;
    FEngine->DeInitialize();
}

// The engine has to come up first, because the second step copies its settings into the controls.
// The server window calls this at the end of its constructor.
void TFrame_KTRLANServer::Initialize() {
    FEngine->Initialize();
    ShowEngineSettings();
}

// Stops the engine but leaves the controls and rows in place. The window calls it on shutdown and
// again from its destructor, and the frame's own destructor stops the engine as well.
void TFrame_KTRLANServer::DeInitialize() {
    FEngine->DeInitialize();
}

// Fills the whole panel from the engine. It is the one place where port, listen address, buffer
// size and sync offset are loaded together; the idle pass doesn't refresh those four.
void TFrame_KTRLANServer::ShowEngineSettings() {
    // setChecked emits toggled when the tick changes. The flag makes CheckBox_ServerEnabledClick
    // return, so showing the state doesn't switch the server.
    FInEnabledClick = true;
    CheckBox_ServerEnabled->setChecked(FEngine->Enabled());
    FInEnabledClick = false;
    ComboBox_Port->setEditText(FEngine->PortText());
    Edit_ListenAddress->setText(FEngine->BindAddress());
    // Bytes to kilobytes: 524288 is shown as 512. The integer division drops a part below one
    // kilobyte, so 1500 would appear as 1.
    MouseUpDownEdit_Buffersize_DataTransferSocket->setText(
        QString::number(FEngine->Buffersize_DataUploads() / 1024));
    MouseUpDownEdit_SSO->setText(QString::number(FEngine->StartSyncOffsetTime()));
    CheckBox_KTRNET_LiveEditing->setChecked(FEngine->KTRNET_LiveEditing());
    CheckBox_TrustSelfJoinedClients->setChecked(FEngine->TrustSelfJoinedClients());
    Edit_Host->setText(FEngine->HostText());
    CheckBox_CaptureServerEnabled->setChecked(FEngine->CaptureServerEnabled());
    CheckBox_CaptureInputTimeOut_Enabled->setChecked(FEngine->FCaptureInputTimeOut_Enabled);
    MouseUpDownEdit_CaptureInputTimeOut->setText(QString::number(FEngine->FCaptureServerTime_TimeOut_Exec));
    Edit_ExecuteOnInputTimeOut->setText(FEngine->FExecuteOnInputTimeOut);
    Edit_CaptureClientAddress->setText(FEngine->CaptureClientAddress());
    ShowLocalScreen();
}

// Runs for user clicks and for changes by code alike; the flag tells them apart.
void TFrame_KTRLANServer::CheckBox_ServerEnabledClick() {
    if (FInEnabledClick)
        return;
    FEngine->SetEnabled(CheckBox_ServerEnabled->isChecked());
}

// An empty field is ignored and the engine keeps its port.
void TFrame_KTRLANServer::Edit_PortExit() {
    const QString text = ComboBox_Port->currentText().trimmed();
    if (text.isEmpty())
        return;
    // The engine decides whether the text is a valid port. If it refuses, the field goes back to
    // the port still in use.
    if (!FEngine->SetPortText(text))
        ComboBox_Port->setEditText(FEngine->PortText());
}

// Checks the address, stores it in its normal form and makes the sockets restart on it. Invalid
// input changes nothing but the field, which returns to the address in use.
void TFrame_KTRLANServer::Edit_ListenAddressExit() {
    const QString text = Edit_ListenAddress->text().trimmed();
    const QHostAddress address(text);
    // isNull catches text that is no address at all, such as an empty field or a host name. An
    // IPv6 address like ::1 does parse, so the protocol is tested as well.
    if (address.isNull() || address.protocol() != QAbstractSocket::IPv4Protocol) {
        Edit_ListenAddress->setText(FEngine->BindAddress());
        return;
    }
    // editingFinished comes on Enter and on leaving the field, even with unchanged text. Without
    // this test, merely passing through the field would reset the sockets and cut the connections.
    if (address.toString() == FEngine->BindAddress())
        return;
    FEngine->SetBindAddress(address.toString());
    // The servers listen anew on the address (the idle pass resumes them).
    FEngine->ForceSocketReset();
}

// The engine interprets the text; the field is then filled from the engine, so it shows the size
// really in effect even if the input was not taken as typed.
void TFrame_KTRLANServer::MouseUpDownEdit_Buffersize_DataTransferSocketExit() {
    FEngine->SetBuffersizeKBText(MouseUpDownEdit_Buffersize_DataTransferSocket->text());
    MouseUpDownEdit_Buffersize_DataTransferSocket->setText(
        QString::number(FEngine->Buffersize_DataUploads() / 1024));
}

// Goes back to the default size. The text is written out here rather than computed, so it has to
// be kept in step with KTRLANServerDefaultUploadBuffer.
void TFrame_KTRLANServer::MouseUpDownEdit_Buffersize_DataTransferSocketDblClick() {
    FEngine->SetBuffersize_DataUploads(KTRLANServerDefaultUploadBuffer);
    MouseUpDownEdit_Buffersize_DataTransferSocket->setText(QStringLiteral("512"));
}

void TFrame_KTRLANServer::MouseUpDownEdit_SSOExit() {
    bool ok = false;
    // toInt reports failure for text, an empty field or a number too large for an int; the engine
    // then keeps its offset, and the last line shows it again.
    const int ms = MouseUpDownEdit_SSO->text().trimmed().toInt(&ok);
    if (ok)
        FEngine->SetStartSyncOffsetTime(ms);
    MouseUpDownEdit_SSO->setText(QString::number(FEngine->StartSyncOffsetTime()));
}

// SyncRows runs right away, so the new client's row appears without waiting for the next idle
// pass.
void TFrame_KTRLANServer::Button_Client_AddClick() {
    FEngine->Button_Client_Add();
    SyncRows();
}

// Which clients are selected is known to the items in the engine, not to the rows. Syncing
// afterwards brings the remaining rows into the list's order.
void TFrame_KTRLANServer::Button_DeleteSelectedClick() {
    FEngine->DeleteSelectedClients();
    SyncRows();
}

void TFrame_KTRLANServer::Button_Server_RefreshNetworkDataClick() {
    // Asks the connection manager for a forced update. Nothing is shown from here; if the engine's
    // host text changes as a result, the idle pass picks it up.
    GetLANConnectionManager()->UpdateStatus(true);
}

// Carries one "ALL" box over to each client in the list: finds the box in ServerAllSwitches, calls
// that entry's setter on each item and refreshes the item's row.
void TFrame_KTRLANServer::AllSwitchClicked(QCheckBox* Box) {
    // A user's click normally gives the box the focus first; a click raised by code on a box
    // without focus is ignored.
    if (!Box->hasFocus())
        return;
    // There may be no list, in which case the click changes no client.
    TKTRLANServerClientsList* list = FEngine->DefinedClients();
    if (!list)
        return;
    for (const TServerAllSwitch& s : ServerAllSwitches) {
        if (this->*(s.Box) != Box)
            continue;
        // Read once before the loop, so all clients get the same value.
        const bool on = Box->isChecked();
        const auto apply = [&] {
            for (int i = 0; i < list->ClientsCount(); ++i)
                if (TKTRLANServerClientsListItem* it = list->GetKTRLANServerClientsListItem(i)) {
                    // The setter runs inside OperatorChange, which marks the path for changes made
                    // by the operator; calling the setter directly would bypass it.
                    it->OperatorChange([&] { (it->*(s.Set))(on); });
                    // Refreshes the row at once instead of at the next idle pass. An item that has
                    // no row yet is still changed.
                    if (TFrame_KTRLANServerConnection* row = RowOf(it))
                        row->UpdateFromListItem();
                }
        };
        if (s.UnderListLock) {
            // Held across the whole loop, so another thread using this lock sees the clients
            // either all before or all after the switch. The mutex is recursive: code called from
            // the loop may lock it again on this thread.
            const std::lock_guard<std::recursive_mutex> lock(list->FLock);
            apply();
        } else {
            apply();
        }
    }
}

// The switches of the local screen act on the user's click only (by code
// they change no setting).
void TFrame_KTRLANServer::LocalScreenSwitchClicked() {
    // Any click on one of the four boxes writes all four values. The other three were last set
    // from the engine, so they write back what it already had.
    FEngine->SetLocalMultihead(CheckBox_MultiheadPreview->isChecked());
    FEngine->SetLocalAllHeads(CheckBox_MultiheadPreviewALLHeads->isChecked());
    FEngine->SetLocalSimulate(CheckBox_SimulateMultiheadInWindowedMode->isChecked());
    FEngine->SetLocalPreviewMode(CheckBox_LocalScreen_PreviewMode->isChecked());
    if (CheckBox_ServerEnabled->isEnabled())
        Frame_MultiheadEditor1->Changed = true;
    // Updates which controls are available straight away: ticking the multihead box, for example,
    // releases the ALL heads and Simulate boxes.
    ShowLocalScreen();
}

void TFrame_KTRLANServer::Button_MultiheadPreview_HeadsClick() {
    // The engine's item for this computer itself. Without one there are no heads to configure.
    TKTRLANServerClientsListItem* own = FEngine->PrivateClient();
    if (!own)
        return;
    // The dialog edits this item directly, with the top-level window as its parent.
    TKTR_LAN_Server_ClientHeadConfigurator::Execute(own, window());
    // Set after the dialog whatever its outcome, so the engine takes up the item's heads once the
    // editing is done.
    FEngine->NeedsUpdateLocalMultiheadConfiguration = true;
    if (CheckBox_ServerEnabled->isEnabled())
        Frame_MultiheadEditor1->Changed = true;
    ShowLocalScreen();
}

void TFrame_KTRLANServer::Button_Open_GlobalColorManagementClick() {
    // An optional hook supplied by the owner of the frame; while it is empty, the button does
    // nothing.
    if (OnOpenGlobalColorManagement)
        OnOpenGlobalColorManagement();
}

void TFrame_KTRLANServer::PageControl_ClientsChange() {
    // The editor follows the renderer's presets from when its page shows.
    if (PageControl_Clients->currentWidget() == TabSheet_Heads)
        Frame_MultiheadEditor1->UpdateToCurrentPresetOfAssignedConfigurator = true;
}

// Shows the engine's local-screen state and decides what may be clicked. With the server off, all
// five controls are greyed but the ticks still show the stored choices. With server, multihead and
// ALL heads on, the boxes are usable and the heads button is greyed, since choosing single heads
// has no meaning then.
void TFrame_KTRLANServer::ShowLocalScreen() {
    const bool on = FEngine->Initialized() && FEngine->Enabled();
    const bool multihead = on && FEngine->LocalMultihead();
    CheckBox_MultiheadPreview->setEnabled(on);
    CheckBox_LocalScreen_PreviewMode->setEnabled(on);
    CheckBox_MultiheadPreviewALLHeads->setEnabled(multihead);
    CheckBox_SimulateMultiheadInWindowedMode->setEnabled(multihead);
    Button_MultiheadPreview_Heads->setEnabled(multihead && !FEngine->LocalAllHeads());
    // By code, so clicked is not emitted and LocalScreenSwitchClicked doesn't run; otherwise each
    // idle pass would write settings and mark the editor as changed.
    CheckBox_MultiheadPreview->setChecked(FEngine->LocalMultihead());
    CheckBox_MultiheadPreviewALLHeads->setChecked(FEngine->LocalAllHeads());
    CheckBox_SimulateMultiheadInWindowedMode->setChecked(FEngine->LocalSimulate());
    CheckBox_LocalScreen_PreviewMode->setChecked(FEngine->LocalPreviewMode());
    if (const TKTRLANServerClientsListItem* own = FEngine->PrivateClient()) {
        // The same method gives the button's caption with true and its tooltip with false.
        const QString caption = own->GetHeadsModeDescr(true);
        // This runs on each idle pass, so the text is set only when it differs, which spares
        // needless layout work and repainting.
        if (Button_MultiheadPreview_Heads->text() != caption)
            Button_MultiheadPreview_Heads->setText(caption);
        Button_MultiheadPreview_Heads->setToolTip(own->GetHeadsModeDescr(false));
    }
}

// Finds the row by the item's address; nullptr when the item has no row, so callers have to test
// the result.
TFrame_KTRLANServerConnection* TFrame_KTRLANServer::RowOf(const TKTRLANServerClientsListItem* Item) const {
    const auto it = FRows.find(Item);
    return it == FRows.end() ? nullptr : it->second;
}

// One row per item of the list, in the list's order.
void TFrame_KTRLANServer::SyncRows() {
    TKTRLANServerClientsList* list = FEngine->DefinedClients();
    // Collects the rows for the new state. What is still in FRows after the loop belongs to items
    // no longer in the list.
    std::map<const TKTRLANServerClientsListItem*, TFrame_KTRLANServerConnection*> kept;
    if (list) {
        for (int i = 0; i < list->ClientsCount(); ++i) {
            TKTRLANServerClientsListItem* it = list->GetKTRLANServerClientsListItem(i);
            if (!it)
                continue;
            auto found = FRows.find(it);
            TFrame_KTRLANServerConnection* row = nullptr;
            if (found != FRows.end()) {
                // An existing row is reused, which keeps its widget state and focus, and moved out
                // of FRows so that the clean-up below spares it.
                row = found->second;
                FRows.erase(found);
            } else {
                row = new TFrame_KTRLANServerConnection(Panel_ClientList, it);
            }
            FRowsLayout->removeWidget(row);
            // The number of rows placed so far is the next position, and skipped null items leave
            // no gap. If rows for X and Y exist and the list is now Y, Z, then Y goes to position
            // 0, Z gets a new row at 1, and X stays in FRows to be deleted.
            FRowsLayout->insertWidget(int(kept.size()), row);
            kept[it] = row;
        }
    }
    // Rows left over have lost their item. Without a list the loop above did nothing, so this
    // removes all rows.
    for (auto& [item, row] : FRows)
        delete row;
    // Takes over the new map and with it drops the pointers to the rows just deleted.
    FRows = std::move(kept);
}

// One pass of the panel: the engine works first, then rows, switches, editor and status fields
// take on its state. Changes made elsewhere, such as by a client connecting, thus show up without
// a signal of their own.
void TFrame_KTRLANServer::IdleAction(int64_t IdleTime) {
    FEngine->IdleAction(IdleTime);
    // The rows follow the list whenever an item came or went.
    if (TKTRLANServerClientsList* list = FEngine->DefinedClients()) {
        // Equal counts alone prove nothing: with rows for A and B and a list of A and C, both
        // sides have two, but C has no row and so SyncRows runs. Membership is compared, not
        // order, so a mere reordering isn't noticed here.
        bool same = int(FRows.size()) == list->ClientsCount();
        for (int i = 0; same && i < list->ClientsCount(); ++i)
            same = FRows.count(list->GetKTRLANServerClientsListItem(i)) != 0;
        if (!same)
            SyncRows();
    }
    // Comes after the matching above, so new rows are filled in the same pass in which they
    // appear.
    for (auto& [item, row] : FRows)
        row->UpdateFromListItem();
    CheckBox_ServerConnected->setChecked(FEngine->IsAnyClientConnected());
    // Repeated on each pass because the server may be switched or its settings changed by other
    // code than this panel.
    ShowLocalScreen();
    // The Multihead page edits the renderer's presets (once there is one).
    if (TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* presets = FEngine->Host().MultiheadPresetManager();
        presets != Frame_MultiheadEditor1->AssignedAdapterConfigurator()) {
        // Reached when the renderer's preset manager appears, goes or is replaced; while it stays
        // the same, this block is skipped.
        Frame_MultiheadEditor1->SetAssignedAdapterConfigurator(presets);
        Frame_MultiheadEditor1->UpdateToCurrentPresetOfAssignedConfigurator = true;
        // Reset last: assigning the presets is no edit by the user, and a mark left from the
        // former ones must not carry over to these.
        Frame_MultiheadEditor1->Changed = false;
    }
    // The editor gets its idle pass only while it is visible, so a hidden page costs nothing here.
    if (Frame_MultiheadEditor1->isVisible())
        Frame_MultiheadEditor1->IdleAction(IdleTime);
    CheckBox_CaptureServerConnected->setChecked(FEngine->CaptureServerConnected());
    // A negative lag is shown as zero, as the formatting below expects a value of at least 0.
    const long long lagMS = std::max<long long>(FEngine->FCaptureServerTime_TimeOut_Actual, 0);
    // Splits milliseconds into hours, minutes, seconds and rest: 3723004 gives 1 hour, 2 minutes,
    // 3 seconds and 4 ms, shown as [01:02:03.004]. The hours don't wrap at 24, and from 100 on
    // they simply take more digits.
    const QString lag = QString::asprintf("[%02lld:%02lld:%02lld.%03lld]", lagMS / 3600000,
                                          lagMS / 60000 % 60, lagMS / 1000 % 60, lagMS % 1000);
    if (Label_CaptureServerInputTimeout->text() != lag)
        Label_CaptureServerInputTimeout->setText(lag);
    const QString status = FEngine->GetStatusText();
    // Label and tooltip change together, and only when the text differs, so a tooltip isn't reset
    // on each pass.
    if (Label_Status->text() != status) {
        Label_Status->setText(status);
        Label_Status->setToolTip(status);
    }
    // Left alone while it has the focus, so that text the user is selecting to copy isn't
    // replaced.
    if (!Edit_Host->hasFocus() && Edit_Host->text() != FEngine->HostText())
        Edit_Host->setText(FEngine->HostText());
    // An unchanged tick emits nothing. A changed one runs the toggled slot, which writes the value
    // just read back to the engine.
    CheckBox_CaptureServerEnabled->setChecked(FEngine->CaptureServerEnabled());
    CheckBox_CaptureInputTimeOut_Enabled->setChecked(FEngine->FCaptureInputTimeOut_Enabled);
    MouseUpDownEdit_CaptureInputTimeOut->setText(QString::number(FEngine->FCaptureServerTime_TimeOut_Exec));
    Edit_ExecuteOnInputTimeOut->setText(FEngine->FExecuteOnInputTimeOut);
    Edit_CaptureClientAddress->setText(FEngine->CaptureClientAddress());
}

} // namespace marlith

#include "moc_Frame_KTR_LAN_Server.cpp"
