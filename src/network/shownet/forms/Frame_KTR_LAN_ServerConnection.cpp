/*
 * Builds one row of controls for one client item and keeps the two in step. UpdateFromListItem
 * copies the item's state into the controls, and the signal handlers carry the user's input back,
 * either one field at a time or the whole row through UpdateToListItem.
 * UpdateFromListItem_Rekursion is set while the controls are being filled, so the signals this
 * causes don't write back into the item. Settings changed by the user go through the item's
 * OperatorChange, while requests to the client are left in FForce fields of the item. While FItem
 * is null the handlers do nothing.
 */
#include "network/shownet/forms/Frame_KTR_LAN_ServerConnection.h"

#include "model/clock/GlobalMedia_Manager.h"
#include "network/shownet/KTR_LAN_ServerClientsList.h"
#include "network/links/Network_TextHelpers.h"
#include "network/shownet/forms/Form_KTR_LAN_Server_ClientHeadConfigurator.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <stdexcept>

namespace marlith {

namespace {

// The helpers hand the widget to Parent, which deletes it, so the row never deletes its controls
// itself. The object name equals the member's name, so a control can be found by name from
// outside.
QCheckBox* RowCheckBox(QWidget* Parent, const QString& Name, const QString& Hint) {
    auto* c = new QCheckBox(Parent);
    c->setObjectName(Name);
    c->setToolTip(Hint);
    return c;
}

QLabel* RowPanel(QWidget* Parent, const QString& Name, const QString& Caption, const QString& Hint) {
    auto* l = new QLabel(Caption, Parent);
    l->setObjectName(Name);
    l->setToolTip(Hint);
    l->setFrameShape(QFrame::Panel);
    return l;
}

QPushButton* RowButton(QWidget* Parent, const QString& Name, const QString& Caption, const QString& Hint) {
    auto* b = new QPushButton(Caption, Parent);
    b->setObjectName(Name);
    b->setToolTip(Hint);
    return b;
}

QLineEdit* RowEdit(QWidget* Parent, const QString& Name, const QString& Hint, int Width) {
    auto* e = new QLineEdit(Parent);
    e->setObjectName(Name);
    e->setToolTip(Hint);
    e->setFixedWidth(Width);
    return e;
}

} // namespace

// Order matters here: controls are made first, then placed, then connected, and the item is read
// last. A row can't exist without an item, so a null Item throws before any control is made.
TFrame_KTRLANServerConnection::TFrame_KTRLANServerConnection(QWidget* Owner,
                                                             TKTRLANServerClientsListItem* Item)
    : QWidget(Owner), FItem(Item) {
    if (!Item)
        throw std::invalid_argument("TFrame_KTRLANServerConnection.Create called with wrong parameter");
    setMinimumSize(1041, 46);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);

    CheckBox_Selected = RowCheckBox(this, QStringLiteral("CheckBox_Selected"),
                                    QStringLiteral("Select or deselect this client (for deleting)"));
    CheckBox_Enabled = RowCheckBox(this, QStringLiteral("CheckBox_Enabled"), QString());
    CheckBox_Connected =
        RowCheckBox(this, QStringLiteral("CheckBox_Connected"),
                    QStringLiteral("If checked, this client is connected (TCP/IP is functional)"));
    // Display only: being disabled, the box can't be toggled by the user, and no signal of it is
    // connected.
    CheckBox_Connected->setEnabled(false);
    Button_HeadConfig =
        RowButton(this, QStringLiteral("Button_HeadConfig"), QStringLiteral("Head(s)"), QString());
    Edit_Host_IP = RowEdit(this, QStringLiteral("Edit_Host_IP"), QStringLiteral("Client IP address"), 110);
    ComboBox_Client_Name = new QComboBox(this);
    ComboBox_Client_Name->setObjectName(QStringLiteral("ComboBox_Client_Name"));
    ComboBox_Client_Name->setEditable(true);
    ComboBox_Client_Name->setToolTip(QStringLiteral("Client name"));
    ComboBox_Client_Name->setMinimumWidth(180);
    MouseUpDownEdit_Delay = RowEdit(this, QStringLiteral("MouseUpDownEdit_Delay"),
                                    QStringLiteral("Client\u00B4s playback delay (ms)"), 50);
    ComboBox_Sync_Type = new QComboBox(this);
    ComboBox_Sync_Type->setObjectName(QStringLiteral("ComboBox_Sync_Type"));
    // The mode number is also the position in the list. Both directions rely on this: the item's
    // mode is passed to setCurrentIndex, and the activated index is passed to
    // SetSyncMode_NETClient. Inserting or sorting entries would shift the modes.
    for (int i = 0; i < 4; ++i)
        ComboBox_Sync_Type->addItem(TGlobalMediaManager::SyncMode_NETClientToStr(i), i);
    MouseUpDownEdit_PCClockSpeed = RowEdit(this, QStringLiteral("MouseUpDownEdit_PCClockSpeed"),
                                           QStringLiteral("Client\u00B4s PC-clock speedrate adjustment"), 80);
    Button_SpeedDrift_Autocalc = RowButton(
        this, QStringLiteral("Button_SpeedDrift_Autocalc"), QStringLiteral("<"),
        QStringLiteral("Autocalc based on current measurement (wait until value is stable enough)"));
    // The caption is what the panel shows until the item delivers its first non-empty measurement
    // text.
    Panel_PCClock_Speedrate_Measurement = RowPanel(
        this, QStringLiteral("Panel_PCClock_Speedrate_Measurement"), QStringLiteral("1.0000000"), QString());
    CheckBox_SyncToPCClock = RowCheckBox(
        this, QStringLiteral("CheckBox_SyncToPCClock"),
        QStringLiteral("Sync client to it\u00B4s PC-clock AND disable client\u00B4s audio output"));
    CheckBox_SameProjectAsServer =
        RowCheckBox(this, QStringLiteral("CheckBox_SameProjectAsServer"),
                    QStringLiteral("Client plays (and updates) the same project as the server"));
    CheckBox_KTRNETEditing = RowCheckBox(this, QStringLiteral("CheckBox_KTRNETEditing"),
                                         QStringLiteral("KTR-NET Editing: Client follows server editing"));
    CheckBox_SyncMEDIA = RowCheckBox(this, QStringLiteral("CheckBox_SyncMEDIA"),
                                     QStringLiteral("Media content is automatically uploaded to the client"));
    Button_ForceClientToRequestUpdateOfProjectFiles = RowButton(
        this, QStringLiteral("Button_ForceClientToRequestUpdateOfProjectFiles"), QStringLiteral("U"),
        QStringLiteral("Update client (Copy newer files from server to client)"));
    CheckBox_Fullscreen = RowCheckBox(this, QStringLiteral("CheckBox_Fullscreen"),
                                      QStringLiteral("Switch client into fullscreen mode"));
    ComboBox_ClientFullscreenReolution = new QComboBox(this);
    ComboBox_ClientFullscreenReolution->setObjectName(QStringLiteral("ComboBox_ClientFullscreenReolution"));
    ComboBox_ClientFullscreenReolution->setToolTip(
        QStringLiteral("Clients fullscreen-resolution (Select an item to change it)"));
    MouseUpDownEdit_FullscreenRefreshrate =
        RowEdit(this, QStringLiteral("MouseUpDownEdit_FullscreenRefreshrate"),
                QStringLiteral("Client\u00B4s fullscreen refreshrate (Hz)"), 40);
    CheckBox_StretchScreen =
        RowCheckBox(this, QStringLiteral("CheckBox_StretchScreen"),
                    QStringLiteral("Stretch screen to extents (If Screen AR <> Project AR)"));
    CheckBox_ShowInfos = RowCheckBox(this, QStringLiteral("CheckBox_ShowInfos"),
                                     QStringLiteral("Show / hide informations on screen"));
    CheckBox_BlackScreen =
        RowCheckBox(this, QStringLiteral("CheckBox_BlackScreen"), QStringLiteral("Toggle BLACK screen mode"));
    Button_ClientReloadObjects =
        RowButton(this, QStringLiteral("Button_ClientReloadObjects"), QStringLiteral("R"),
                  QStringLiteral("Reload objects on this client"));
    Panel_Busy = RowPanel(this, QStringLiteral("Panel_Busy"), QString(), QString());
    Panel_Ping =
        RowPanel(this, QStringLiteral("Panel_Ping"), QStringLiteral("9.999ms "), QStringLiteral("Ping (ms)"));
    ProgressBar_Ping = new QProgressBar(this);
    ProgressBar_Ping->setObjectName(QStringLiteral("ProgressBar_Ping"));
    // The range must match the clamp in UpdateFromListItem, since QProgressBar ignores a value
    // outside its range.
    ProgressBar_Ping->setRange(0, 200);
    ProgressBar_Ping->setTextVisible(false);
    ProgressBar_Ping->setFixedWidth(40);
    Panel_Infos = RowPanel(this, QStringLiteral("Panel_Infos"), QStringLiteral("..."),
                           QStringLiteral("Busy (loading)"));
    ProgressBar_Infos = new QProgressBar(this);
    ProgressBar_Infos->setObjectName(QStringLiteral("ProgressBar_Infos"));
    ProgressBar_Infos->setRange(0, 1000);
    ProgressBar_Infos->setTextVisible(false);
    ProgressBar_Infos->setFixedWidth(60);

    // The order of this list is the order of the columns from left to right. A new control must be
    // added here too, or it stays outside the layout.
    for (QWidget* w : std::initializer_list<QWidget*>{CheckBox_Selected,
                                                      CheckBox_Enabled,
                                                      CheckBox_Connected,
                                                      Button_HeadConfig,
                                                      Edit_Host_IP,
                                                      ComboBox_Client_Name,
                                                      MouseUpDownEdit_Delay,
                                                      ComboBox_Sync_Type,
                                                      MouseUpDownEdit_PCClockSpeed,
                                                      Button_SpeedDrift_Autocalc,
                                                      Panel_PCClock_Speedrate_Measurement,
                                                      CheckBox_SyncToPCClock,
                                                      CheckBox_SameProjectAsServer,
                                                      CheckBox_KTRNETEditing,
                                                      CheckBox_SyncMEDIA,
                                                      Button_ForceClientToRequestUpdateOfProjectFiles,
                                                      CheckBox_Fullscreen,
                                                      ComboBox_ClientFullscreenReolution,
                                                      MouseUpDownEdit_FullscreenRefreshrate,
                                                      CheckBox_StretchScreen,
                                                      CheckBox_ShowInfos,
                                                      CheckBox_BlackScreen,
                                                      Button_ClientReloadObjects,
                                                      Panel_Busy,
                                                      Panel_Ping,
                                                      ProgressBar_Ping,
                                                      Panel_Infos,
                                                      ProgressBar_Infos})
        row->addWidget(w);
    // Panel_Infos is the one control with a stretch factor, so it takes up the spare width when
    // the row is wider than its controls need.
    row->setStretchFactor(Panel_Infos, 1);

    // Each of these boxes writes the whole row, not just its own value. toggled also fires when
    // the program changes a box, so UpdateToListItem has to check the recursion flag.
    for (QCheckBox* c :
         {CheckBox_Fullscreen, CheckBox_SameProjectAsServer,
          CheckBox_KTRNETEditing, CheckBox_SyncMEDIA, CheckBox_SyncToPCClock, CheckBox_StretchScreen,
          CheckBox_ShowInfos, CheckBox_BlackScreen})
        connect(c, &QCheckBox::toggled, this, [this] { UpdateToListItem(); });
    // Selecting a row for deleting is no setting: only the selection is
    // written (the row's other fields stay as the item has them).
    connect(CheckBox_Selected, &QCheckBox::toggled, this, [this](bool On) {
        if (FItem && !UpdateFromListItem_Rekursion)
            FItem->SetSelected(On);
    });
    // Enabled: a row half-checked joined by itself and gets no files yet;
    // a click enables it fully, a click on a fully enabled row disables it.
    CheckBox_Enabled->setTristate(true);
    // clicked comes only from the user, unlike toggled, so refreshing the box doesn't land here.
    connect(CheckBox_Enabled, &QCheckBox::clicked, this, [this] {
        if (!FItem || UpdateFromListItem_Rekursion)
            return;
        // The new state is worked out from the item and not from the box, because Qt has already
        // moved a tristate box one step on when clicked arrives. Example: an enabled item that is
        // not approved gives full = false, so the click passes true; enabled and approved passes
        // false. The refresh afterwards replaces the state Qt picked with the item's own.
        const bool full = FItem->Enabled() && FItem->Approved();
        FItem->OperatorChange([&] { FItem->SetEnabledByOperator(!full); });
        UpdateFromListItem();
    });
    // editingFinished comes on Return or when the field loses the focus, so a half-typed address
    // or number isn't written with each key.
    for (QLineEdit* e : {Edit_Host_IP, MouseUpDownEdit_Delay, MouseUpDownEdit_PCClockSpeed})
        connect(e, &QLineEdit::editingFinished, this, [this] { UpdateToListItem(); });
    // The combo box is editable, so a typed name is committed through its inner line edit, as with
    // the plain edits.
    connect(ComboBox_Client_Name->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { UpdateToListItem(); });
    // activated is sent for the user's choice only, not for setCurrentIndex. Only the mode is
    // written, and the other fields of the row stay out of it.
    connect(ComboBox_Sync_Type, QOverload<int>::of(&QComboBox::activated), this, [this](int Index) {
        if (FItem && Index >= 0 && !UpdateFromListItem_Rekursion)
            FItem->OperatorChange([&] { FItem->SetSyncMode_NETClient(Index); });
    });
    connect(ComboBox_ClientFullscreenReolution, QOverload<int>::of(&QComboBox::activated), this,
            [this] { ComboBox_ClientFullscreenReolutionClick(); });
    connect(MouseUpDownEdit_FullscreenRefreshrate, &QLineEdit::editingFinished, this,
            [this] { MouseUpDownEdit_FullscreenRefreshrateExit(); });
    connect(Button_ForceClientToRequestUpdateOfProjectFiles, &QPushButton::clicked, this,
            [this] { Button_ForceClientToRequestUpdateOfProjectFilesClick(); });
    connect(Button_ClientReloadObjects, &QPushButton::clicked, this,
            [this] { Button_ClientReloadObjectsClick(); });
    connect(Button_SpeedDrift_Autocalc, &QPushButton::clicked, this,
            [this] { Autocalc_PCClock_Speedrate_Measurement(); });
    connect(Button_HeadConfig, &QPushButton::clicked, this, [this] { Button_HeadConfigClick(); });
    // A QLabel has no double-click signal, so the row watches the panel's events in eventFilter.
    Panel_PCClock_Speedrate_Measurement->installEventFilter(this);
    // The first fill must come before any user input: UpdateToListItem writes all its fields from
    // the controls, so controls never filled would overwrite the item's settings with blanks and
    // defaults.
    UpdateFromListItem();
}

// Returning true ends the handling of the double click; other events go on to the base class.
bool TFrame_KTRLANServerConnection::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == Panel_PCClock_Speedrate_Measurement && Event->type() == QEvent::MouseButtonDblClick) {
        Panel_PCClock_Speedrate_MeasurementDblClick();
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

// Can be called repeatedly while the user works in the row: a control holding the focus is mostly
// left alone, so typing isn't overwritten. The item's plain settings are compared with nothing and
// set each time, whereas the texts from Row() are copied only after a change.
void TFrame_KTRLANServerConnection::UpdateFromListItem() {
    if (!FItem)
        return;
    // The flag is a plain bool and not a counter, so this method must not be entered again from
    // within itself: the inner call would clear the flag for the outer one.
    UpdateFromListItem_Rekursion = true;
    try {
        const QWidget* focus = QApplication::focusWidget();
        // A control also counts as in use when one of its children has the focus. With no focus
        // widget in the program, focus is null and each control counts as free.
        const auto unfocused = [focus](const QWidget* W) {
            return W != focus && !(focus && W->isAncestorOf(focus));
        };
        TKTRLANServerClientsListItem& it = *FItem;
        if (unfocused(ComboBox_Sync_Type))
            ComboBox_Sync_Type->setCurrentIndex(it.SyncMode_NETClient());
        CheckBox_Connected->setChecked(it.Connected());
        ComboBox_ClientFullscreenReolution->setEnabled(true);
        const std::pair<QCheckBox*, bool> boxes[] = {
            {CheckBox_Selected, it.Selected()},
            {CheckBox_Fullscreen, it.Fullscreen()},
            {CheckBox_SameProjectAsServer, it.SameProjectAsServer()},
            {CheckBox_KTRNETEditing, it.KTRNetEditing()},
            {CheckBox_SyncMEDIA, it.MediaSync()},
            {CheckBox_SyncToPCClock, it.SyncToPCClockMode()},
            {CheckBox_StretchScreen, it.StretchToExtentsMode()},
            {CheckBox_ShowInfos, it.InfoMode()},
            {CheckBox_BlackScreen, it.BlackScreenMode()},
        };
        // setChecked sends toggled when the value changes, which would call UpdateToListItem with
        // the row only partly refreshed; the flag set above stops that.
        for (const auto& [box, value] : boxes)
            if (unfocused(box))
                box->setChecked(value);
        // Set without asking for the focus, because the click handler calls this method while the
        // box may still hold it, and the box must then show the item's state. setCheckState
        // doesn't send clicked, so no new change is started.
        CheckBox_Enabled->setCheckState(!it.Enabled()  ? Qt::Unchecked
                                        : it.Trusted() ? Qt::Checked
                                                       : Qt::PartiallyChecked);
        if (unfocused(Edit_Host_IP))
            Edit_Host_IP->setText(it.Host());
        if (unfocused(MouseUpDownEdit_Delay))
            MouseUpDownEdit_Delay->setText(QString::number(it.DelayMS()));
        // This text is parsed again whenever the whole row is written, even if another control was
        // changed, so the digits shown here are the ones the item gets back.
        if (unfocused(MouseUpDownEdit_PCClockSpeed))
            MouseUpDownEdit_PCClockSpeed->setText(nethelp::FloatToStrFixed(it.PCClockSpeed(), 7));
        // Reads the boxes and not the item, so it has to stay below the loop that fills them. A
        // box left alone because of its focus counts with what it shows.
        Button_ForceClientToRequestUpdateOfProjectFiles->setEnabled(
            CheckBox_SameProjectAsServer->isChecked() && CheckBox_SyncMEDIA->isChecked() && it.Identified());
        Button_ClientReloadObjects->setEnabled(it.Identified());
        // Name and address can be edited only while the client is not connected.
        ComboBox_Client_Name->setEnabled(!it.Connected());
        Edit_Host_IP->setEnabled(!it.Connected());
        if (unfocused(ComboBox_Client_Name))
            ComboBox_Client_Name->setEditText(it.Name());
        Button_HeadConfig->setText(it.GetHeadsModeDescr(true));
        Button_HeadConfig->setToolTip(it.GetHeadsModeDescr(false));

        // What the item's reader and passes wrote.
        const TKTRLANServerRowTexts& r = it.Row();
        // The counter tells whether the texts differ from those last shown. Without it the
        // resolution list would be cleared and refilled on each call. The test is for a
        // difference, not for a greater number.
        if (r.ChangeCount != FShownRowChange) {
            FShownRowChange = r.ChangeCount;
            Panel_Infos->setText(r.Infos.isEmpty() ? QStringLiteral("...") : r.Infos);
            Panel_Infos->setToolTip(r.InfosHint);
            Panel_Ping->setText(r.Ping);
            Panel_Ping->setToolTip(r.PingHint);
            // Clamped because setValue would ignore a number outside the range and leave the bar
            // at its old place: 350 shows as a full bar of 200.
            ProgressBar_Ping->setValue(std::clamp(r.PingBar, 0, 200));
            Panel_Busy->setText(r.Busy);
            ProgressBar_Infos->setValue(std::clamp(r.ProgressInfos, 0, 1000));
            // An empty text means the panel keeps what it last showed.
            if (!r.PCClockSpeedrate.isEmpty())
                Panel_PCClock_Speedrate_Measurement->setText(r.PCClockSpeedrate);
            Panel_PCClock_Speedrate_Measurement->setToolTip(r.PCClockSpeedrateHint);
            Button_SpeedDrift_Autocalc->setToolTip(r.PCClockSpeedrateHint);
            // An empty hint leaves the present tooltip, which is at first the one from the
            // constructor.
            for (QWidget* w :
                 {static_cast<QWidget*>(ComboBox_Client_Name), static_cast<QWidget*>(Edit_Host_IP)})
                w->setToolTip(r.ClientNameHint.isEmpty() ? w->toolTip() : r.ClientNameHint);
            // An open list is not refilled, or the entries would vanish under the user's pointer.
            // The index belongs to the new entries and must be set after addItems. Neither step
            // sends activated, so refilling doesn't request a resolution from the client.
            if (!ComboBox_ClientFullscreenReolution->view()->isVisible()) {
                ComboBox_ClientFullscreenReolution->clear();
                ComboBox_ClientFullscreenReolution->addItems(r.FullscreenResolutions);
                ComboBox_ClientFullscreenReolution->setCurrentIndex(r.FullscreenResolutionIndex);
            }
            // compare gives 0 for equal texts, so the field is set only when it differs, ignoring
            // case. This spares the cursor and the undo history.
            if (unfocused(MouseUpDownEdit_FullscreenRefreshrate) &&
                MouseUpDownEdit_FullscreenRefreshrate->text().compare(r.FullscreenRefreshrate,
                                                                      Qt::CaseInsensitive))
                MouseUpDownEdit_FullscreenRefreshrate->setText(r.FullscreenRefreshrate);
        }
    } catch (...) {
        // The flag must be cleared on this path as well. If it stayed set, UpdateToListItem would
        // return at once from then on and the row would ignore its edits.
        UpdateFromListItem_Rekursion = false;
        throw;
    }
    UpdateFromListItem_Rekursion = false;
}

// Writes the selection and all settings of the row, whichever control caused the call. The
// selection is no setting and therefore stays outside OperatorChange.
void TFrame_KTRLANServerConnection::UpdateToListItem() {
    if (UpdateFromListItem_Rekursion || !FItem)
        return;
    TKTRLANServerClientsListItem& it = *FItem;
    it.SetSelected(CheckBox_Selected->isChecked());
    it.OperatorChange([&] { WriteSettingsToListItem(it); });
}

// Takes the values as the controls show them. Text that is no number doesn't stop the write but is
// replaced by a neutral value.
void TFrame_KTRLANServerConnection::WriteSettingsToListItem(TKTRLANServerClientsListItem& it) {
    it.SetFullscreen(CheckBox_Fullscreen->isChecked());
    it.SetSameProjectAsServer(CheckBox_SameProjectAsServer->isChecked());
    it.SetKTRNetEditing(CheckBox_KTRNETEditing->isChecked());
    it.SetInfoMode(CheckBox_ShowInfos->isChecked());
    it.SetBlackScreenMode(CheckBox_BlackScreen->isChecked());
    it.SetMediaSync(CheckBox_SyncMEDIA->isChecked());
    it.SetSyncToPCClockMode(CheckBox_SyncToPCClock->isChecked());
    it.SetStretchToExtentsMode(CheckBox_StretchScreen->isChecked());
    it.SetHost(Edit_Host_IP->text());
    it.SetName(ComboBox_Client_Name->currentText());
    bool ok = false;
    // Parsed with the C locale, so the decimal point works whatever the system's language:
    // "1.0000200" gives 1.00002. An empty or unreadable text gives 1.0, which is no speed
    // adjustment.
    const double speed = QLocale::c().toDouble(MouseUpDownEdit_PCClockSpeed->text().trimmed(), &ok);
    it.SetPCClockSpeed(ok ? speed : 1.0);
    // ok is set anew by this call, so a bad speed doesn't affect the delay. Only whole
    // milliseconds are read: "250" gives 250, while "12.5" or an empty field gives 0.
    const int delay = MouseUpDownEdit_Delay->text().trimmed().toInt(&ok);
    it.SetDelayMS(ok ? delay : 0);
    // The index is -1 when no entry is selected; the item then keeps its mode.
    if (ComboBox_Sync_Type->currentIndex() >= 0)
        it.SetSyncMode_NETClient(ComboBox_Sync_Type->currentIndex());
}

// Only switches a request flag in the item; nothing is sent from here. A second click while the
// flag is still set takes the request back.
void TFrame_KTRLANServerConnection::Button_ForceClientToRequestUpdateOfProjectFilesClick() {
    if (!FItem)
        return;
    if (FItem->Connected() && FItem->SameProjectAsServer())
        FItem->FForceClientFilesUpdate = !FItem->FForceClientFilesUpdate;
}

void TFrame_KTRLANServerConnection::Button_ClientReloadObjectsClick() {
    if (!FItem)
        return;
    // As with the file update, a second click withdraws a request that is still pending. Without a
    // connection the click has no effect, so no request is stored for later.
    if (FItem->Connected())
        FItem->FForceClientReloadObjectsNextTime = !FItem->FForceClientReloadObjectsNextTime;
}

// The entry's text carries the number to request in front of its first colon, so that number is
// used and not the position in the list. For a text such as "12: 1920x1080" the colon is at 2 and
// the request is 12.
void TFrame_KTRLANServerConnection::ComboBox_ClientFullscreenReolutionClick() {
    if (!FItem)
        return;
    const QString text = ComboBox_ClientFullscreenReolution->currentText();
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // Covers both a text with no colon (-1) and one that starts with it (0), where no number could
    // be read.
    if (colon < 1)
        return;
    bool ok = false;
    const int index = text.left(colon).trimmed().toInt(&ok);
    if (ok)
        FItem->FForceFullscreenResolutionIndex = index;
}

void TFrame_KTRLANServerConnection::MouseUpDownEdit_FullscreenRefreshrateExit() {
    if (!FItem)
        return;
    bool ok = false;
    const QString text = MouseUpDownEdit_FullscreenRefreshrate->text().trimmed();
    const int rate = text.toInt(&ok);
    // The text is checked as a number but handed on as trimmed text: " 60 " becomes "60". Zero is
    // accepted; negative, empty or non-numeric input leaves the last request untouched.
    if (FItem->Identified() && ok && rate >= 0)
        FItem->FForceFullscreenRefreshrate = text;
}

void TFrame_KTRLANServerConnection::Button_HeadConfigClick() {
    if (!FItem)
        return;
    // The configurator works on the item itself, so it runs inside OperatorChange like the other
    // changes made by the user.
    FItem->OperatorChange([this] { TKTR_LAN_Server_ClientHeadConfigurator::Execute(FItem, window()); });
    // Tested a second time because the item may have gone while the configurator was open; the
    // lines below would then use a null pointer.
    if (!FItem)
        return;
    UpdateFromListItem();
    // The result of Execute isn't looked at, so the configuration is sent whichever way the
    // configurator was left.
    FItem->ForceSendMultiheadConfiguration(true);
}

void TFrame_KTRLANServerConnection::Panel_PCClock_Speedrate_MeasurementDblClick() {
    if (!FItem)
        return;
    FItem->PCClockSpeedrateMeasurement_Speedrate_Reset();
}

// Corrects the client's clock speed by the measured rate. Nothing is written to the edit field
// here; it follows at the next UpdateFromListItem, unless it has the focus.
void TFrame_KTRLANServerConnection::Autocalc_PCClock_Speedrate_Measurement() {
    if (!FItem || !FItem->Identified())
        return;
    const double m = FItem->PCClockSpeedrateMeasurement_Speedrate();
    // Only a measurement strictly between 0.5 and 1.5 is used; the two limits themselves are
    // refused. This also keeps a zero away from the division below.
    if (m <= 0.5 || m >= 1.5)
        return;
    // A client measured as too fast gets a lower speed: 1.0 with a measurement of 1.25 becomes
    // 0.8. A measurement of exactly 1.0 changes nothing, and the measurement then goes on without
    // a reset.
    const double corrected = FItem->PCClockSpeed() / m;
    if (corrected != FItem->PCClockSpeed()) {
        FItem->OperatorChange([&] { FItem->SetPCClockSpeed(corrected); });
        // The old measurement belongs to the old speed and has to be dropped. If it were kept, a
        // second click would correct twice: 0.8 / 1.25 gives 0.64.
        FItem->PCClockSpeedrateMeasurement_Speedrate_Reset();
    }
}

} // namespace marlith

#include "moc_Frame_KTR_LAN_ServerConnection.cpp"
