/*
 * Shows and edits the settings of the show-network client engine that the frame owns. User input
 * travels from the controls into the engine when a field is left, Enter is pressed or the enable
 * box is clicked. In the other direction, the idle pass lets the engine work first and then copies
 * its status and captions into the labels. The controls hold the engine's settings only after the
 * engine has reported itself initialised, and FControlsInitialized records that moment.
 * DeInitialize hands the field texts back to the engine before stopping it.
 */
#include "network/shownet/forms/Frame_KTR_LAN_Client.h"

#include "core/Global_Log.h"
#include "core/Globale_Definitionen.h"
#include "core/forms/MouseUpDownEdit_Base.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/links/SimpleTCP.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace marlith {

namespace {

const char* const KTRLANClientFrameHostHint =
    "Enter or select the host of KTR-NET server (Double-click to refresh list)";

// The object name lets a label be found by name; the parent owns the label and deletes it.
QLabel* KTRLANClientFrameLabel(const QString& Name, const QString& Text, QWidget* Parent) {
    auto* l = new QLabel(Text, Parent);
    l->setObjectName(Name);
    return l;
}

} // namespace

TFrame_KTRLANClient::TFrame_KTRLANClient(QWidget* Owner)
    : QWidget(Owner), FEngine(std::make_unique<TKTRLANClientEngine>()) {
    setObjectName(QStringLiteral("Frame_KTRLANClient"));
    ScrollBox_Contents = new QScrollArea(this);
    ScrollBox_Contents->setObjectName(QStringLiteral("ScrollBox_Contents"));
    ScrollBox_Contents->setWidgetResizable(true);
    // Made without a parent because the scroll area takes ownership in setWidget further down.
    Panel_Content = new QWidget;
    Panel_Content->setObjectName(QStringLiteral("Panel_Content"));
    Panel_Content->setMinimumSize(241, 240);

    GroupBox_KTRLANClient = new QGroupBox(QStringLiteral("KTR-NET Client"), Panel_Content);
    GroupBox_KTRLANClient->setObjectName(QStringLiteral("GroupBox_KTRLANClient"));
    // Stays greyed until ShowEngineSettings has loaded the engine's values, so the user can't edit
    // the placeholders set here.
    GroupBox_KTRLANClient->setEnabled(false);
    auto* grid = new QGridLayout(GroupBox_KTRLANClient);
    const QString hostHint = QString::fromLatin1(KTRLANClientFrameHostHint);
    ComboBox_Host = new QComboBox(GroupBox_KTRLANClient);
    ComboBox_Host->setObjectName(QStringLiteral("ComboBox_Host"));
    ComboBox_Host->setEditable(true);
    ComboBox_Host->setToolTip(hostHint);
    auto* labelHost =
        KTRLANClientFrameLabel(QStringLiteral("Label_Host"), QStringLiteral("Host:"), GroupBox_KTRLANClient);
    labelHost->setToolTip(hostHint);
    ComboBox_Port = new QComboBox(GroupBox_KTRLANClient);
    ComboBox_Port->setObjectName(QStringLiteral("ComboBox_Port"));
    ComboBox_Port->setEditable(true);
    // Placeholder text until ShowEngineSettings puts the engine's port here.
    ComboBox_Port->setEditText(QStringLiteral("47001"));
    ComboBox_ClientName = new QComboBox(GroupBox_KTRLANClient);
    ComboBox_ClientName->setObjectName(QStringLiteral("ComboBox_ClientName"));
    ComboBox_ClientName->setEditable(true);
    ComboBox_ClientName->setToolTip(hostHint);
    auto* label1 =
        KTRLANClientFrameLabel(QStringLiteral("Label1"), QStringLiteral("Name:"), GroupBox_KTRLANClient);
    label1->setToolTip(QStringLiteral("Client name: Send this name to server for identification..."));
    Label_Client_Infos =
        KTRLANClientFrameLabel(QStringLiteral("Label_Client_Infos"),
                               QStringLiteral("KTR-NET Client informations..."), GroupBox_KTRLANClient);
    Label_Client_Infos->setEnabled(false);
    CheckBox_ClientConnected = new QCheckBox(QStringLiteral("Connected"), GroupBox_KTRLANClient);
    CheckBox_ClientConnected->setObjectName(QStringLiteral("CheckBox_ClientConnected"));
    // An indicator only: UpdateStatus sets the tick from the socket state, and the user can
    // neither click nor focus it.
    CheckBox_ClientConnected->setEnabled(false);
    CheckBox_ClientConnected->setFocusPolicy(Qt::NoFocus);
    CheckBox_ClientConnected->setToolTip(
        QStringLiteral("If checked, ther is a connection to a quovanta server (Ping time in ms)"));
    CheckBox_ClientEnabled = new QCheckBox(QStringLiteral("Enabled"), GroupBox_KTRLANClient);
    CheckBox_ClientEnabled->setObjectName(QStringLiteral("CheckBox_ClientEnabled"));
    CheckBox_ClientEnabled->setToolTip(QStringLiteral("Enabled/Disable connection to quovanta server"));
    grid->addWidget(labelHost, 0, 0);
    grid->addWidget(ComboBox_Host, 0, 1);
    grid->addWidget(
        KTRLANClientFrameLabel(QStringLiteral("Label_Port"), QStringLiteral("Port:"), GroupBox_KTRLANClient),
        1, 0);
    grid->addWidget(ComboBox_Port, 1, 1);
    grid->addWidget(label1, 2, 0);
    grid->addWidget(ComboBox_ClientName, 2, 1);
    grid->addWidget(CheckBox_ClientEnabled, 3, 0);
    grid->addWidget(CheckBox_ClientConnected, 3, 1);
    grid->addWidget(Label_Client_Infos, 4, 0, 1, 2);

    auto* statusBox = new QGroupBox(QStringLiteral("Status"), Panel_Content);
    auto* statusLayout = new QVBoxLayout(statusBox);
    Label_Status =
        KTRLANClientFrameLabel(QStringLiteral("Label_Status"), QStringLiteral("disabled"), statusBox);
    Label_ServerToLocalTimeDiffMS = KTRLANClientFrameLabel(QStringLiteral("Label_ServerToLocalTimeDiffMS"),
                                                           QStringLiteral("..."), statusBox);
    Label_ClientSyncState =
        KTRLANClientFrameLabel(QStringLiteral("Label_ClientSyncState"), QStringLiteral("..."), statusBox);
    statusLayout->addWidget(Label_Status);
    statusLayout->addWidget(Label_ServerToLocalTimeDiffMS);
    statusLayout->addWidget(Label_ClientSyncState);

    auto* downloadBox = new QGroupBox(QStringLiteral("Download"), Panel_Content);
    auto* downloadLayout = new QVBoxLayout(downloadBox);
    Label_DownloadStatus = KTRLANClientFrameLabel(QStringLiteral("Label_DownloadStatus"),
                                                  QStringLiteral("disabled"), downloadBox);
    Label_DownloadInformation = KTRLANClientFrameLabel(QStringLiteral("Label_DownloadInformation"),
                                                       QStringLiteral("..."), downloadBox);
    ProgressBar_Download = new QProgressBar(downloadBox);
    ProgressBar_Download->setObjectName(QStringLiteral("ProgressBar_Download"));
    ProgressBar_Download->setTextVisible(false);
    downloadLayout->addWidget(Label_DownloadStatus);
    downloadLayout->addWidget(Label_DownloadInformation);
    downloadLayout->addWidget(ProgressBar_Download);

    auto* pathBox = new QGroupBox(QStringLiteral("Download Path"), Panel_Content);
    auto* pathLayout = new QHBoxLayout(pathBox);
    Edit_Path_KTRLANClientProjectsSET = new QLineEdit(pathBox);
    Edit_Path_KTRLANClientProjectsSET->setObjectName(QStringLiteral("Edit_Path_KTRLANClientProjectsSET"));
    Edit_Path_KTRLANClientProjectsSET->setReadOnly(true);
    Button_Change_KTR_NET_Path = new QPushButton(QStringLiteral("..."), pathBox);
    Button_Change_KTR_NET_Path->setObjectName(QStringLiteral("Button_Change_KTR_NET_Path"));
    pathLayout->addWidget(Edit_Path_KTRLANClientProjectsSET, 1);
    pathLayout->addWidget(Button_Change_KTR_NET_Path);

    auto* content = new QVBoxLayout(Panel_Content);
    content->addWidget(GroupBox_KTRLANClient);
    content->addWidget(statusBox);
    content->addWidget(downloadBox);
    content->addWidget(pathBox);
    content->addStretch(1);
    ScrollBox_Contents->setWidget(Panel_Content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(ScrollBox_Contents);

    // The user's changes; programmatic updates do not raise these.
    connect(CheckBox_ClientEnabled, &QCheckBox::clicked, this, [this] { CheckBox_ClientEnabledClick(); });
    connect(ComboBox_Host, qOverload<int>(&QComboBox::activated), this, [this] { ComboBox_HostExit(); });
    for (QComboBox* c : {ComboBox_Host, ComboBox_ClientName, ComboBox_Port}) {
        // In an editable combo box keys and focus go to the inner line edit, while a press on the
        // arrow goes to the combo box itself, so both are watched. The boxes must be made editable
        // before this loop, or lineEdit() would be null and typing would go unnoticed.
        c->installEventFilter(this);
        if (c->lineEdit())
            c->lineEdit()->installEventFilter(this);
    }
}

// Runs while the engine and the child controls still exist: members are destroyed after this body,
// and the children later still, in the QWidget destructor. DeInitialize reads both.
TFrame_KTRLANClient::~TFrame_KTRLANClient() {
    DeInitialize();
}

// Turns raw events of the three combo boxes into commits: Enter or loss of focus hands the text to
// the engine, and a double click refreshes the host list. The event itself is passed on to the
// base class, so the box still reacts to it normally.
bool TFrame_KTRLANClient::eventFilter(QObject* Watched, QEvent* Event) {
    // True for the combo box itself or its inner line edit, as either may receive the event.
    const auto owner = [&](QComboBox* c) { return Watched == c || Watched == c->lineEdit(); };
    const bool hostOrName = owner(ComboBox_Host) || owner(ComboBox_ClientName);
    const bool port = owner(ComboBox_Port);
    if (hostOrName || port) {
        const bool enter =
            Event->type() == QEvent::KeyPress && (static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Return ||
                                                  static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Enter);
        const bool leave = Event->type() == QEvent::FocusOut;
        if (enter || leave) {
            // Leaving the name box commits the name first and then the host as well, because both
            // boxes share the branch below; leaving the host box commits just the host.
            if (owner(ComboBox_ClientName))
                FEngine->SetClientName(ComboBox_ClientName->currentText());
            if (hostOrName)
                ComboBox_HostExit();
            else
                Edit_PortExit();
        } else if (hostOrName && Event->type() == QEvent::MouseButtonDblClick) {
            // Applies to the host and the name box; the port box has no double-click action.
            ComboBox_HostDblClick();
        } else if (owner(ComboBox_Host) && Event->type() == QEvent::MouseButtonPress &&
                   Watched == ComboBox_Host) {
            // The filter runs before the combo box handles the press, so the entries are there
            // when the list opens. Force lets this work while the client is still disabled, which
            // is when a host usually has to be picked.
            FillHostList(true); // the drop-down
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

// Hands host and name to the engine before switching it, so that it is enabled with the texts now
// on screen rather than with older ones.
void TFrame_KTRLANClient::CheckBox_ClientEnabledClick() {
    if (FInEnabledClick)
        return;
    // Guards against re-entry: a call that leads back here while the engine is being switched
    // returns at once.
    FInEnabledClick = true;
    const bool checked = CheckBox_ClientEnabled->isChecked();
    FEngine->SetHostText(ComboBox_Host->currentText());
    FEngine->SetClientName(ComboBox_ClientName->currentText());
    FEngine->SetEnabled(checked);
    if (checked) {
        // Read back after enabling, so the title and the path show what the engine holds at that
        // point. Unticking the box leaves both as they were.
        GroupBox_KTRLANClient->setTitle(FEngine->GroupCaption());
        Edit_Path_KTRLANClientProjectsSET->setText(FEngine->DownloadPath());
        // An empty name box is filled with the engine's name; a name typed by the user is kept.
        if (ComboBox_ClientName->currentText().isEmpty())
            ComboBox_ClientName->setEditText(FEngine->ClientName());
    }
    FInEnabledClick = false;
}

// Two steps: the text is stored first, then ApplyHost makes the engine act on it. Reached from
// leaving the host or name box and from picking a list entry.
void TFrame_KTRLANClient::ComboBox_HostExit() {
    FEngine->SetHostText(ComboBox_Host->currentText());
    FEngine->ApplyHost();
}

// Stores the port text before ApplyPort, in the same two steps as for the host.
void TFrame_KTRLANClient::Edit_PortExit() {
    FEngine->SetPortText(ComboBox_Port->currentText());
    FEngine->ApplyPort();
}

// Rebuilds the list even when it already has entries, unlike FillHostList, after asking the
// connection manager for a fresh status.
void TFrame_KTRLANClient::ComboBox_HostDblClick() {
    TKTR_LANConnectionManager* m = GetLANConnectionManager();
    m->UpdateStatus(true);
    // clear() empties the edit field, and adding to an empty combo box selects its first entry.
    // The typed host is therefore saved here and put back at the end.
    const QString text = ComboBox_Host->currentText();
    ComboBox_Host->clear();
    ComboBox_Host->addItems(m->GetAvailableComputers());
    ComboBox_Host->setEditText(text);
}

void TFrame_KTRLANClient::FillHostList(bool Force) {
    if (!Force && !FEngine->Enabled())
        return;
    // A filled list is left alone, so this can be called repeatedly at little cost; the double
    // click is the way to renew it.
    if (ComboBox_Host->count() > 0)
        return;
    const QString text = ComboBox_Host->currentText();
    ComboBox_Host->addItems(GetLANConnectionManager()->GetAvailableComputers());
    // Adding to the empty box has just put the first computer's name in the field; this brings
    // back the host that stood there.
    ComboBox_Host->setEditText(text);
}

void TFrame_KTRLANClient::FrameMouseWheel(Qt::KeyboardModifiers Shift, int WheelDelta, bool& Handled) {
    if (Handled)
        return;
    if (qobject_cast<TMouseUpDownEdit_Base*>(QApplication::focusWidget()))
        return; // the focused field takes the wheel itself
    QScrollBar* bar = nullptr;
    // Compares the whole modifier state: Ctrl+Shift, for instance, matches neither branch and
    // scrolls nothing. A hidden bar means there is nothing to scroll in that direction.
    if (Shift == Qt::NoModifier && ScrollBox_Contents->verticalScrollBar()->isVisible())
        bar = ScrollBox_Contents->verticalScrollBar();
    else if (Shift == Qt::ShiftModifier && ScrollBox_Contents->horizontalScrollBar()->isVisible())
        bar = ScrollBox_Contents->horizontalScrollBar();
    if (!bar)
        return;
    const int before = bar->value();
    // One usual wheel notch of 120 moves the bar by 20; a positive delta lowers the value and so
    // scrolls up. The division drops the fraction, so a delta of 5 moves nothing.
    bar->setValue(before - WheelDelta / 6);
    // setValue clamps to the bar's range. At the end of the range the value stays the same and
    // Handled stays false, so the caller can use the wheel event elsewhere.
    Handled = bar->value() != before;
}

// Loads the controls from the engine, once, when IdleAction first finds it initialised. Values
// flow from engine to controls here, so nothing typed earlier survives.
void TFrame_KTRLANClient::ShowEngineSettings() {
    GroupBox_KTRLANClient->setEnabled(true);
    ComboBox_Host->setEditText(FEngine->HostText());
    ComboBox_Port->setEditText(FEngine->PortText());
    // The list offers this computer's own name as its one entry, while the field shows the name
    // the engine holds, which may differ.
    ComboBox_ClientName->clear();
    ComboBox_ClientName->addItem(GetLANConnectionManager()->GetComputerName());
    ComboBox_ClientName->setEditText(FEngine->ClientName());
    Edit_Path_KTRLANClientProjectsSET->setText(FEngine->DownloadPath());
    // setChecked does not emit clicked, so this doesn't run CheckBox_ClientEnabledClick and switch
    // the engine again.
    CheckBox_ClientEnabled->setChecked(FEngine->Enabled());
    if (FEngine->Enabled())
        GroupBox_KTRLANClient->setTitle(FEngine->GroupCaption());
    UpdateStatus();
}

void TFrame_KTRLANClient::UpdateStatus() {
    CheckBox_ClientConnected->setChecked(FEngine->SocketConnected());
    // Without a connection the information line is blanked, so details of an earlier server don't
    // linger.
    if (!CheckBox_ClientConnected->isChecked())
        Label_Client_Infos->setText(QStringLiteral(" "));
    // The download path can be changed only while the client is disabled; the button follows the
    // field.
    Edit_Path_KTRLANClientProjectsSET->setEnabled(!FEngine->Enabled());
    Button_Change_KTR_NET_Path->setEnabled(Edit_Path_KTRLANClientProjectsSET->isEnabled());
    // The name is locked for as long as the socket is connected.
    ComboBox_ClientName->setEnabled(!FEngine->SocketConnected());
}

void TFrame_KTRLANClient::IdleAction(int64_t IdleTime) {
    FEngine->IdleAction(IdleTime);
    // The engine may need several idle passes to initialise; the flag makes the controls load
    // once, on the first pass after that.
    if (!FControlsInitialized && FEngine->Initialized()) {
        FControlsInitialized = true;
        ShowEngineSettings();
    }
    // The engine's time mark serves as a change signal: when it differs from the one seen last,
    // the status controls are refreshed, otherwise the pass skips them. The start value of -1
    // differs from any real time mark, so the first one counts as new.
    if (FEngine->NextIdleActionTime_UpdateStatus != FLastStatusPass) {
        FLastStatusPass = FEngine->NextIdleActionTime_UpdateStatus;
        UpdateStatus();
    }
    // One string serves all four calls in turn. Each call reports whether it has a caption to
    // show, and on false the label keeps its text.
    QString text;
    if (FEngine->TakeServerToLocalTimeDiffCaption(text))
        Label_ServerToLocalTimeDiffMS->setText(text);
    if (FEngine->TakeDownloadInformationCaption(text))
        Label_DownloadInformation->setText(text);
    if (FEngine->TakeDownloadStatus(text))
        Label_DownloadStatus->setText(text);
    if (FEngine->TakeStatusCaption(text))
        Label_Status->setText(text);
}

// Can be called more than once, as the destructor calls it too: once the engine is down, the rest
// is skipped.
void TFrame_KTRLANClient::DeInitialize() {
    if (FEngine->DeInitialized())
        return;
    // Before ShowEngineSettings has run, the fields hold the constructor's placeholders, such as
    // an empty host. Writing those back would overwrite the engine's own settings, so they are
    // handed over only afterwards.
    if (FControlsInitialized) {
        FEngine->SetHostText(ComboBox_Host->currentText());
        FEngine->SetPortText(ComboBox_Port->currentText());
        FEngine->SetClientName(ComboBox_ClientName->currentText());
    }
    FEngine->DeInitialize();
}

} // namespace marlith
