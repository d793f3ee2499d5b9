/*
 * Builds the settings panel of one LAN adapter device and ties its controls to that device in both
 * directions. SetAssigned_LAN_AdapterDevice hooks the frame into the device's events and fills the
 * controls; operator edits go straight to the device's setters, and IdleAction polls the device
 * and the media manager to refresh what changes by itself. Device events fill the incoming and
 * status lists, and the same read event feeds the firmware update, which waits for the adapter's
 * answers through shared flags. The update runs nested event loops, so events and further clicks
 * can reach the frame while it is still in progress.
 */
#include "network/links/forms/ZRL_LAN_Adapter_Device_Frame.h"

#include "core/Global_Log.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "core/MessageBox.h"
#include "core/ProcessMemory.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "network/links/Network_TextHelpers.h"
#include "network/links/ZRL_LAN_Adapter_Manager.h"
#include "network/links/forms/ZRL_LAN_Adapter_InputsPreset_Frame.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <initializer_list>
#include <limits>

namespace marlith {

namespace {

// Limits of the two history lists. The incoming list is trimmed when a new line arrives, the
// status list in IdleAction.
constexpr int MaxIncomingEntries = 50;
constexpr int MaxStatusEntries = 100;

// The second test asks the window which child holds its focus, so a control still counts as
// focused while its window is not the active one. Without it, a refresh could overwrite a
// half-typed value when the operator switches to another program.
bool FrameFocused(const QWidget* W) {
    return W->hasFocus() || W->window()->focusWidget() == W;
}

// The media manager formats the position when there is one; otherwise the adapter hooks do, so the
// frame also works without a manager.
QString PositionText(int64_t Position) {
    const TGlobalMediaManager* m = GlobalMediaManager();
    return m ? m->PositionToTimeStr(Position) : LANAdapterHooks().PositionToTimeStr(Position);
}

// Counterpart of PositionText for reading a field back. Without a media manager the result starts
// at 0, and that is what comes back if TimeTextToValue leaves it untouched.
int64_t TextToPosition(const QString& Text) {
    const TGlobalMediaManager* m = GlobalMediaManager();
    if (m)
        return m->TimeStrToPosition(Text, false);
    int64_t value = 0;
    TimeTextToValue(value, 10000000, Text, false);
    return value;
}

// This and the next two helpers make a named child control. Parent owns it through Qt, so nothing
// here is deleted by hand, and the object name is what findChild and style sheets go by.
QLabel* FrameLabel(const QString& Name, const QString& Text, QWidget* Parent) {
    auto* l = new QLabel(Text, Parent);
    l->setObjectName(Name);
    return l;
}

QCheckBox* FrameCheck(const QString& Name, const QString& Text, const QString& Hint, QWidget* Parent) {
    auto* b = new QCheckBox(Text, Parent);
    b->setObjectName(Name);
    b->setToolTip(Hint);
    return b;
}

TMouseUpDownEdit* FrameNumber(const QString& Name, const QString& Hint, QWidget* Parent) {
    auto* e = new TMouseUpDownEdit(Parent);
    e->setObjectName(Name);
    e->setToolTip(Hint);
    e->SetStepsPixel(10);
    return e;
}

} // namespace

// Creates the controls group by group, then connects them, then sets the two replaceable functions
// of the firmware update. The connections come last because they take the finished control
// pointers by value. No device is attached here; that is left to SetAssigned_LAN_AdapterDevice.
TFrame_KTR_LAN_Adapter_Device::TFrame_KTR_LAN_Adapter_Device(QWidget* Owner) : QWidget(Owner) {
    setObjectName(QStringLiteral("Frame_KTR_LAN_Adapter_Device"));
    // As high as its rows need (its layout says); never narrower than 370.
    setMinimumWidth(370);
    auto* main = new QVBoxLayout(this);

    GroupBox_LAN_Adapter = new QGroupBox(QStringLiteral("KTR-NET Adapter"), this);
    GroupBox_LAN_Adapter->setObjectName(QStringLiteral("GroupBox_LAN_Adapter"));
    auto* adapterRow = new QHBoxLayout(GroupBox_LAN_Adapter);
    ComboBox_Host = new QComboBox(GroupBox_LAN_Adapter);
    ComboBox_Host->setObjectName(QStringLiteral("ComboBox_Host"));
    ComboBox_Host->setEditable(true);
    ComboBox_Host->addItems({QStringLiteral("192.168.0.66"), QStringLiteral("169.254.0.66")});
    ComboBox_Host->setEditText(QStringLiteral("192.168.0.66"));
    ComboBox_Host->setToolTip(QStringLiteral("Enter the IP-address of the KTR LAN-Adapter"));
    Edit_Port = new QLineEdit(QStringLiteral("5000"), GroupBox_LAN_Adapter);
    Edit_Port->setObjectName(QStringLiteral("Edit_Port"));
    // The port is displayed, not edited: the field stays disabled and ShowFromDevice fills it from
    // the device.
    Edit_Port->setEnabled(false);
    Edit_Port->setToolTip(QStringLiteral("Portnumber of KTR-NET Adapter (5000, double-click to reset)"));
    CheckBox_AdapterEnabled =
        FrameCheck(QStringLiteral("CheckBox_AdapterEnabled"), QStringLiteral("Enabled"),
                   QStringLiteral("Enabled/Disable usage of this KTR LAN-Adapter"), GroupBox_LAN_Adapter);
    CheckBox_AdapterConnected = FrameCheck(
        QStringLiteral("CheckBox_AdapterConnected"), QStringLiteral("Connected"),
        QStringLiteral("If checked, this KTR LAN-Adapter is connected and working"), GroupBox_LAN_Adapter);
    // An indicator rather than a switch: it is disabled for the operator, and IdleAction sets it
    // from the device's connection state.
    CheckBox_AdapterConnected->setEnabled(false);
    adapterRow->addWidget(ComboBox_Host, 1);
    adapterRow->addWidget(Edit_Port);
    adapterRow->addWidget(CheckBox_AdapterEnabled);
    adapterRow->addWidget(CheckBox_AdapterConnected);
    main->addWidget(GroupBox_LAN_Adapter);

    auto* incoming = new QGroupBox(QStringLiteral("Incoming data"), this);
    incoming->setObjectName(QStringLiteral("GroupBox_Adapter_Incoming"));
    auto* incomingGrid = new QGridLayout(incoming);
    ComboBox_Adapter_Incoming = new QComboBox(incoming);
    ComboBox_Adapter_Incoming->setObjectName(QStringLiteral("ComboBox_Adapter_Incoming"));
    ComboBox_Adapter_Incoming->setEditable(true);
    ComboBox_Adapter_Status = new QComboBox(incoming);
    ComboBox_Adapter_Status->setObjectName(QStringLiteral("ComboBox_Adapter_Status"));
    ComboBox_Adapter_Status->setMaxVisibleItems(20);
    incomingGrid->addWidget(ComboBox_Adapter_Incoming, 0, 0, 1, 2);
    incomingGrid->addWidget(new QLabel(QStringLiteral("Status:"), incoming), 1, 0);
    incomingGrid->addWidget(ComboBox_Adapter_Status, 1, 1);
    incomingGrid->setColumnStretch(1, 1);
    main->addWidget(incoming);

    auto* send = new QGroupBox(QStringLiteral("Send data"), this);
    send->setObjectName(QStringLiteral("GroupBox_Adapter_SendData"));
    auto* sendColumn = new QVBoxLayout(send);
    Label_LastSent = FrameLabel(QStringLiteral("Label_LastSent"), QStringLiteral("Lastly sended..."), send);
    ComboBox_DataToSend = new QComboBox(send);
    ComboBox_DataToSend->setObjectName(QStringLiteral("ComboBox_DataToSend"));
    ComboBox_DataToSend->setEditable(true);
    // Return in this box sends the text through ComboBox_DataToSendEnter. With the default policy
    // the same key press would also add the text to the list.
    ComboBox_DataToSend->setInsertPolicy(QComboBox::NoInsert);
    sendColumn->addWidget(Label_LastSent);
    sendColumn->addWidget(ComboBox_DataToSend);
    main->addWidget(send);

    // MIDI timecode.
    auto* midi = new QGroupBox(QStringLiteral("MIDI Timecode"), this);
    midi->setObjectName(QStringLiteral("GroupBox_Timecode_Standard"));
    auto* midiGrid = new QGridLayout(midi);
    CheckBox_SyncToTimeCode = FrameCheck(QStringLiteral("CheckBox_SyncToTimeCode"), QStringLiteral("Read"),
                                         QStringLiteral("Enabled/Disable syncing to timecode"), midi);
    CheckBox_Send_Timecode = FrameCheck(QStringLiteral("CheckBox_Send_Timecode"), QStringLiteral("Send"),
                                        QStringLiteral("Enabled/Disable sending timecode"), midi);
    CheckBox_SendTimecode_FullMessage = FrameCheck(
        QStringLiteral("CheckBox_SendTimecode_FullMessage"), QStringLiteral("MMC"),
        QStringLiteral(
            "Send \"Midi Machine Control\" messages when not playing and playback position changes"),
        midi);
    Label_Pre = FrameLabel(QStringLiteral("Label_Pre"), QStringLiteral("Pre:"), midi);
    MouseUpDownEdit_Timecode_PrerolTime =
        FrameNumber(QStringLiteral("MouseUpDownEdit_Timecode_PrerolTime"),
                    QStringLiteral("Preroll time: Add this time to the timecode when starting"), midi);
    // The preroll is set through the settings and reset by "Default".
    Label_Pre->hide();
    MouseUpDownEdit_Timecode_PrerolTime->hide();
    MouseUpDownEdit_Timecode_Tolerancy = FrameNumber(
        QStringLiteral("MouseUpDownEdit_Timecode_Tolerancy"),
        QStringLiteral("Tolerancy: Stop playback after no timecode is received for longer than <tolerancy>"),
        midi);
    MouseUpDownEdit_Timecode_Offset =
        FrameNumber(QStringLiteral("MouseUpDownEdit_Timecode_Offset"),
                    QStringLiteral("Offset time - permanently added to incoming timecode"), midi);
    Button_Default = new QPushButton(QStringLiteral("Default"), midi);
    Button_Default->setObjectName(QStringLiteral("Button_Default"));
    Button_Default->setToolTip(QStringLiteral("Reset all values to their default-values"));
    midiGrid->addWidget(CheckBox_SyncToTimeCode, 0, 0);
    midiGrid->addWidget(CheckBox_Send_Timecode, 0, 1);
    midiGrid->addWidget(CheckBox_SendTimecode_FullMessage, 0, 2);
    midiGrid->addWidget(Button_Default, 0, 3);
    midiGrid->addWidget(Label_Pre, 1, 0);
    midiGrid->addWidget(MouseUpDownEdit_Timecode_PrerolTime, 1, 1);
    midiGrid->addWidget(new QLabel(QStringLiteral("Tol:"), midi), 2, 0);
    midiGrid->addWidget(MouseUpDownEdit_Timecode_Tolerancy, 2, 1);
    midiGrid->addWidget(new QLabel(QStringLiteral("Off:"), midi), 2, 2);
    midiGrid->addWidget(MouseUpDownEdit_Timecode_Offset, 2, 3);
    // Builds the two information rows shared by the MIDI and the free timecode group. The first
    // row is the return value; the second comes back in AddPanel, belongs to Parent but sits in no
    // layout yet, so the caller has to place it. The prefix makes the object names: "Timecode"
    // gives Label_TimecodeInfos, Label_Timecode_AccuracyFront and Panel_TimecodeAddInfos. The
    // second row is a panel of its own so that IdleAction can grey it out while the info text
    // above stays readable.
    auto infos = [](QWidget* Parent, const QString& Prefix, QLabel*& Infos, QLabel*& Front, QLabel*& End,
                    QWidget*& AddPanel, QLabel*& At, QLabel*& Diff, QLabel*& Interval) {
        auto* panel = new QWidget(Parent);
        auto* row = new QHBoxLayout(panel);
        row->setContentsMargins(0, 0, 0, 0);
        Infos = FrameLabel(QStringLiteral("Label_") + Prefix + QStringLiteral("Infos"),
                           QStringLiteral("off..."), panel);
        Front = FrameLabel(QStringLiteral("Label_") + Prefix + QStringLiteral("_AccuracyFront"),
                           QStringLiteral("Accuracy:"), panel);
        End = FrameLabel(QStringLiteral("Label_") + Prefix + QStringLiteral("_AccuracyEnd"),
                         QStringLiteral("0ms"), panel);
        row->addWidget(Infos, 1);
        row->addWidget(Front);
        row->addWidget(End);
        AddPanel = new QWidget(Parent);
        AddPanel->setObjectName(QStringLiteral("Panel_") + Prefix + QStringLiteral("AddInfos"));
        auto* addRow = new QHBoxLayout(AddPanel);
        addRow->setContentsMargins(0, 0, 0, 0);
        At = FrameLabel(QStringLiteral("Label_") + Prefix + QStringLiteral("EventAtTime"), QString(),
                        AddPanel);
        Diff = FrameLabel(QStringLiteral("Label_") + Prefix + QStringLiteral("ToPlayPositionDiff"),
                          QStringLiteral("Diff: 100ms"), AddPanel);
        Interval = FrameLabel(QStringLiteral("Label_") + Prefix + QStringLiteral("Interval"),
                              QStringLiteral("I: 0ms"), AddPanel);
        addRow->addWidget(At, 1);
        addRow->addWidget(Diff);
        addRow->addWidget(Interval);
        return panel;
    };
    midiGrid->addWidget(infos(midi, QStringLiteral("Timecode"), Label_TimecodeInfos,
                              Label_Timecode_AccuracyFront, Label_Timecode_AccuracyEnd,
                              Panel_TimecodeAddInfos, Label_TimecodeEventAtTime,
                              Label_TimecodeToPlayPositionDiff, Label_TimecodeInterval),
                        3, 0, 1, 4);
    // Must follow the call above, because that call is what sets Panel_TimecodeAddInfos.
    midiGrid->addWidget(Panel_TimecodeAddInfos, 4, 0, 1, 4);
    main->addWidget(midi);

    // Free timecode.
    auto* free = new QGroupBox(QStringLiteral("Free Timecode"), this);
    free->setObjectName(QStringLiteral("GroupBox_Timecode_Free"));
    auto* freeGrid = new QGridLayout(free);
    CheckBox_SyncToFreeTimecode =
        FrameCheck(QStringLiteral("CheckBox_SyncToFreeTimecode"), QStringLiteral("Read"),
                   QStringLiteral("Enabled/Disable syncing to timecode"), free);
    MouseUpDownEdit_FreeTimecode_PreOffset = FrameNumber(
        QStringLiteral("MouseUpDownEdit_FreeTimecode_PreOffset"),
        QStringLiteral("PRE Offset time - subtracted from incoming timecode BEFORE factor is applied"), free);
    CheckBox_FreeTimecode_PreOffset_Hexadecimal =
        FrameCheck(QStringLiteral("CheckBox_FreeTimecode_PreOffset_Hexadecimal"), QString(),
                   QStringLiteral("HEX - display offset1 as hexadezimal value"), free);
    MouseUpDownEdit_FreeTimecode_Factor =
        FrameNumber(QStringLiteral("MouseUpDownEdit_FreeTimecode_Factor"),
                    QStringLiteral("Factor to multiplicate with incoming timecode"), free);
    Edit_FreeTimecode_BaseString = new QLineEdit(free);
    Edit_FreeTimecode_BaseString->setObjectName(QStringLiteral("Edit_FreeTimecode_BaseString"));
    Edit_FreeTimecode_BaseString->setToolTip(QStringLiteral("Base string for identifying incoming timecode"));
    Edit_FreeTimecode_FormatString = new QLineEdit(free);
    Edit_FreeTimecode_FormatString->setObjectName(QStringLiteral("Edit_FreeTimecode_FormatString"));
    Edit_FreeTimecode_FormatString->setToolTip(
        QStringLiteral("The format of the timecode-data itself (H = Hex, D = Decimal, all other chars = "
                       "ignore input character)"));
    MouseUpDownEdit_FreeTimecode_Offset =
        FrameNumber(QStringLiteral("MouseUpDownEdit_FreeTimecode_Offset"),
                    QStringLiteral("Offset time - added to resulting timecode"), free);
    MouseUpDownEdit_FreeTimecode_Offset->setText(QStringLiteral("0:00:00.000"));
    SpinEdit_FreeTimeCodeAbsorbabilityValue = new QSpinBox(free);
    SpinEdit_FreeTimeCodeAbsorbabilityValue->setObjectName(
        QStringLiteral("SpinEdit_FreeTimeCodeAbsorbabilityValue"));
    // The spin box clamps what it is given: a device value of 0 would show as 1. Showing such a
    // value does not write the clamped number back, because the handler asks for the focus first.
    SpinEdit_FreeTimeCodeAbsorbabilityValue->setRange(1, 100);
    freeGrid->addWidget(CheckBox_SyncToFreeTimecode, 0, 0);
    freeGrid->addWidget(new QLabel(QStringLiteral("Offset1:"), free), 1, 0);
    freeGrid->addWidget(MouseUpDownEdit_FreeTimecode_PreOffset, 1, 1);
    freeGrid->addWidget(CheckBox_FreeTimecode_PreOffset_Hexadecimal, 1, 2);
    freeGrid->addWidget(new QLabel(QStringLiteral("Factor:"), free), 1, 3);
    freeGrid->addWidget(MouseUpDownEdit_FreeTimecode_Factor, 1, 4);
    freeGrid->addWidget(new QLabel(QStringLiteral("Base:"), free), 2, 0);
    freeGrid->addWidget(Edit_FreeTimecode_BaseString, 2, 1);
    freeGrid->addWidget(new QLabel(QStringLiteral("Format:"), free), 2, 3);
    freeGrid->addWidget(Edit_FreeTimecode_FormatString, 2, 4);
    freeGrid->addWidget(new QLabel(QStringLiteral("Offset2:"), free), 3, 0);
    freeGrid->addWidget(MouseUpDownEdit_FreeTimecode_Offset, 3, 1);
    freeGrid->addWidget(new QLabel(QStringLiteral("Absorbability:"), free), 3, 3);
    freeGrid->addWidget(SpinEdit_FreeTimeCodeAbsorbabilityValue, 3, 4);
    freeGrid->addWidget(infos(free, QStringLiteral("FreeTimecode"), Label_FreeTimecodeInfos,
                              Label_FreeTimecode_AccuracyFront, Label_FreeTimecode_AccuracyEnd,
                              Panel_FreeTimecodeAddInfos, Label_FreeTimecodeEventAtTime,
                              Label_FreeTimecodeToPlayPositionDiff, Label_FreeTimecodeInterval),
                        4, 0, 1, 5);
    freeGrid->addWidget(Panel_FreeTimecodeAddInfos, 5, 0, 1, 5);
    main->addWidget(free);
    Frame_LAN_Adapter_InputsPreset1 = new TFrame_LAN_Adapter_InputsPreset(this);
    // The only row of the main layout with a stretch factor, so the presets take the spare height
    // when the frame grows.
    main->addWidget(Frame_LAN_Adapter_InputsPreset1, 1);

    // Check boxes act on the operator's clicks only; edits on changes made
    // while they have the focus, so the idle refresh never writes back.
    auto clicked = [this](QCheckBox* Box, void (TFrame_KTR_LAN_Adapter_Device::*Handler)()) {
        // Unlike toggled, the clicked signal is not emitted by setChecked. ShowFromDevice,
        // IdleAction and the handlers that untick the opposite box can therefore set boxes without
        // calling a handler. Box and Handler are captured by value because the connection outlives
        // this local helper.
        connect(Box, &QCheckBox::clicked, this, [this, Box, Handler] {
            if (FrameFocused(Box))
                (this->*Handler)();
        });
    };
    clicked(CheckBox_AdapterEnabled, &TFrame_KTR_LAN_Adapter_Device::CheckBox_AdapterEnabledClick);
    clicked(CheckBox_SyncToTimeCode, &TFrame_KTR_LAN_Adapter_Device::CheckBox_SyncToTimeCodeClick);
    clicked(CheckBox_Send_Timecode, &TFrame_KTR_LAN_Adapter_Device::CheckBox_Send_TimecodeClick);
    clicked(CheckBox_SendTimecode_FullMessage,
            &TFrame_KTR_LAN_Adapter_Device::CheckBox_SendTimecode_FullMessageClick);
    clicked(CheckBox_SyncToFreeTimecode, &TFrame_KTR_LAN_Adapter_Device::CheckBox_SyncToFreeTimecodeClick);
    clicked(CheckBox_FreeTimecode_PreOffset_Hexadecimal,
            &TFrame_KTR_LAN_Adapter_Device::CheckBox_FreeTimecode_PreOffset_HexadecimalClick);
    auto changed = [this](TMouseUpDownEdit* Edit, void (TFrame_KTR_LAN_Adapter_Device::*Handler)()) {
        // A text set by code can reach this callback as well, so the focus test is what separates
        // the operator's edits from the refresh. Edit and Handler are copies, since the callback
        // lives on after the constructor.
        Edit->OnChange = [this, Edit, Handler](QObject*) {
            if (FrameFocused(Edit))
                (this->*Handler)();
        };
    };
    changed(MouseUpDownEdit_Timecode_PrerolTime,
            &TFrame_KTR_LAN_Adapter_Device::MouseUpDownEdit_Timecode_PrerolTimeChange);
    changed(MouseUpDownEdit_Timecode_Tolerancy,
            &TFrame_KTR_LAN_Adapter_Device::MouseUpDownEdit_Timecode_TolerancyChange);
    changed(MouseUpDownEdit_Timecode_Offset,
            &TFrame_KTR_LAN_Adapter_Device::MouseUpDownEdit_Timecode_OffsetChange);
    changed(MouseUpDownEdit_FreeTimecode_Factor,
            &TFrame_KTR_LAN_Adapter_Device::MouseUpDownEdit_FreeTimecode_FactorChange);
    changed(MouseUpDownEdit_FreeTimecode_Offset,
            &TFrame_KTR_LAN_Adapter_Device::MouseUpDownEdit_FreeTimecode_OffsetChange);
    // This field is read when it is left, not on each change, because its handler may rewrite the
    // text, for example by putting a "$" in front. Doing that between two key presses would
    // disturb the typing.
    MouseUpDownEdit_FreeTimecode_PreOffset->OnExit = [this](QObject*) {
        MouseUpDownEdit_FreeTimecode_PreOffsetExit();
    };
    // The signal textEdited is emitted for the operator's typing but not for setText, so these two
    // text fields need no focus test.
    connect(Edit_FreeTimecode_BaseString, &QLineEdit::textEdited, this,
            [this] { Edit_FreeTimecode_BaseStringChange(); });
    connect(Edit_FreeTimecode_FormatString, &QLineEdit::textEdited, this,
            [this] { Edit_FreeTimecode_FormatStringChange(); });
    // The valueChanged signal also fires for setValue, hence the focus test here.
    connect(SpinEdit_FreeTimeCodeAbsorbabilityValue, &QSpinBox::valueChanged, this, [this] {
        if (FrameFocused(SpinEdit_FreeTimeCodeAbsorbabilityValue))
            SpinEdit_FreeTimeCodeAbsorbabilityValueChange();
    });
    // Fires on Return or when the field loses the focus, so the device gets a finished address
    // instead of one change per key.
    connect(ComboBox_Host->lineEdit(), &QLineEdit::editingFinished, this, [this] { ComboBox_HostExit(); });
    connect(ComboBox_DataToSend->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { ComboBox_DataToSendEnter(); });
    connect(Button_Default, &QPushButton::clicked, this, [this] { Button_DefaultClick(); });

    // The update is reached through the context menu of the adapter group: the group has the
    // action and shows its actions on a right click.
    auto* update = new QAction(QStringLiteral("Update KTR LAN-Adapter driver..."), GroupBox_LAN_Adapter);
    update->setObjectName(QStringLiteral("MI_Update_LAN_Adapter"));
    GroupBox_LAN_Adapter->addAction(update);
    GroupBox_LAN_Adapter->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(update, &QAction::triggered, this, [this] { MI_Update_LAN_AdapterClick(); });
    // The update calls the file dialog through this member and does not start while it is empty.
    // The extensions offered here matter later: the digit after "Driver" in the chosen name
    // selects the bank that is written.
    OpenDialog_Update_LAN_Adapter = [this] {
        return QFileDialog::getOpenFileName(
            this, QString(), Path_Configuration(),
            QStringLiteral("KTR LAN Adapter - Driver for controller 0 (*.KTR_LAN_Adapter_Driver0);;"
                           "KTR LAN Adapter - Driver for controller 1 (*.KTR_LAN_Adapter_Driver1)"));
    };
    // Waits without blocking: the local loop keeps handling events, so socket data, and with it
    // Adapter_ClientRead, still arrives during the wait. A plain sleep would hold back the very
    // answers the update waits for. The loop is the timer's context object, so the timer cannot
    // fire into a loop that is gone.
    UpdateWait = [](int MS) {
        QEventLoop loop;
        QTimer::singleShot(MS, &loop, &QEventLoop::quit);
        loop.exec();
    };
}

TFrame_KTR_LAN_Adapter_Device::~TFrame_KTR_LAN_Adapter_Device() {
    // The child editors are deleted by QWidget after this frame has ended;
    // the host line edit's focus loss there must not reach this frame.
    ComboBox_Host->lineEdit()->disconnect(this);
    ComboBox_DataToSend->lineEdit()->disconnect(this);
    // The device is not deleted here and may outlive the frame. Its event functions hold this
    // pointer, so they have to be emptied before the frame is gone; the preset frame, still alive
    // at this point, is detached by the same call.
    SetAssigned_LAN_AdapterDevice(nullptr);
}

QString TFrame_KTR_LAN_Adapter_Device::TimeText() const {
    return ThreadSafeTime().toString(QStringLiteral("hh:mm:ss"));
}

// Arms a one-time search for a text in the incoming data and drops the result of the search before
// it. Set it before sending the command whose answer is wanted; set afterwards, it could miss a
// quick answer. An empty Value switches the search off.
void TFrame_KTR_LAN_Adapter_Device::SetScanForReadedDataIn(const QString& Value) {
    FScanForReadedDataIn = Value;
    FScanForReadedDataFound.clear();
    FScanForReadedDataSuccess = false;
}

// Attaches the frame to a device, or detaches it when Value is null. The frame keeps the pointer
// without owning the device, so whoever deletes a device has to detach it here first. Passing the
// device that is already attached sets the events again and reloads the controls.
void TFrame_KTR_LAN_Adapter_Device::SetAssigned_LAN_AdapterDevice(TZRL_LAN_Adapter_Device* Value) {
    // A frame that lets go of its device gives the events back.
    if (TZRL_LAN_Adapter_Device* old = FAssigned_LAN_AdapterDevice; old && old != Value) {
        old->OnAdapter_ClientConnected = nullptr;
        old->OnAdapter_ClientDisconnected = nullptr;
        old->OnAdapter_ClientRead = nullptr;
        old->OnAdapter_ClientSend = nullptr;
        old->OnAdapter_ClientError = nullptr;
        old->OnAdapter_ClientHintOutput = nullptr;
    }
    FAssigned_LAN_AdapterDevice = Value;
    // The preset frame follows before the null check, so it lets go of the old device as well.
    Frame_LAN_Adapter_InputsPreset1->SetAssigned_LAN_AdapterDevice(Value);
    if (!Value)
        return;
    Value->OnAdapter_ClientConnected = [this](QObject*) { Adapter_ClientConnected(); };
    Value->OnAdapter_ClientDisconnected = [this](QObject*) { Adapter_ClientDisconnected(); };
    Value->OnAdapter_ClientRead = [this](QObject*, const QByteArray& Data) { Adapter_ClientRead(Data); };
    Value->OnAdapter_ClientSend = [this](QObject*, const QByteArray& Data) { Adapter_ClientSend(Data); };
    Value->OnAdapter_ClientError = [this](QObject*, TSocket, int ErrorCode, const QString& ErrorMsg) {
        Adapter_ClientError(ErrorCode, ErrorMsg);
    };
    Value->OnAdapter_ClientHintOutput = [this](QObject*, const QString& HintMsg) {
        Adapter_ClientHintOutput(HintMsg);
    };
    // Comes last, when the pointer it reads is set; it is also the reason for the early return
    // above, as it does not check for null.
    ShowFromDevice();
}

// Copies the device's settings into the controls. It needs an attached device. The clicked and
// textEdited handlers stay silent during this, and the number fields and the spin box act only
// while they have the focus.
void TFrame_KTR_LAN_Adapter_Device::ShowFromDevice() {
    TZRL_LAN_Adapter_Device* d = FAssigned_LAN_AdapterDevice;
    CheckBox_AdapterEnabled->setChecked(d->Active());
    CheckBox_AdapterConnected->setChecked(d->Connected());
    ComboBox_Host->setEditText(d->AdapterHostIP());
    Edit_Port->setText(d->AdapterPort());
    CheckBox_SyncToTimeCode->setChecked(d->EnableTimeCodeReading());
    CheckBox_Send_Timecode->setChecked(d->EnableTimeCodeSending());
    CheckBox_SendTimecode_FullMessage->setChecked(d->EnableTimecodeSendingFullMessage());
    MouseUpDownEdit_Timecode_PrerolTime->setText(QString::number(d->TimeCodePrerollTime()));
    MouseUpDownEdit_Timecode_Tolerancy->setText(QString::number(d->TimeCodeTolerancyTime()));
    // This is the reading offset. When the frame is in send mode, IdleAction puts the send offset
    // into the same field.
    MouseUpDownEdit_Timecode_Offset->setText(QString::number(d->TimeCodeOffsetTime()));
    CheckBox_SyncToFreeTimecode->setChecked(d->EnableFreeTimeCodeReading());
    CheckBox_FreeTimecode_PreOffset_Hexadecimal->setChecked(d->FreeTimecode_PreOffset_Hexadecimal());
    // Has to follow the line above, because ShowPreOffset takes the number format from that check
    // box and not from the device.
    ShowPreOffset();
    MouseUpDownEdit_FreeTimecode_Offset->setText(PositionText(d->FreeTimeCodeOffset()));
    MouseUpDownEdit_FreeTimecode_Factor->setText(FloatToStrDot(d->FreeTimeCodeMultiplicator(), true, 7));
    SpinEdit_FreeTimeCodeAbsorbabilityValue->setValue(d->FreeTimeCodeAbsorbabilityValue());
    Edit_FreeTimecode_BaseString->setText(d->FreeTimeCodeBaseString());
    Edit_FreeTimecode_FormatString->setText(d->FreeTimeCodeFormatString());
}

// Shows the device's first offset in the format chosen by the HEX box. Hexadecimal shows the low
// 32 bits as an unsigned number: 255 becomes "$FF" and -1 becomes "$FFFFFFFF", the form that
// MouseUpDownEdit_FreeTimecode_PreOffsetExit reads back as -1. Needs an attached device.
void TFrame_KTR_LAN_Adapter_Device::ShowPreOffset() {
    const int64_t v = FAssigned_LAN_AdapterDevice->FreeTimeCodePreOffset();
    MouseUpDownEdit_FreeTimecode_PreOffset->setText(
        CheckBox_FreeTimecode_PreOffset_Hexadecimal->isChecked()
            ? QLatin1Char('$') + QString::number(uint32_t(int32_t(v)), 16).toUpper()
            : QString::number(v));
}

// The newest entry goes on top, so the oldest is at the end, where IdleAction trims the list.
void TFrame_KTR_LAN_Adapter_Device::InsertStatus(const QString& Text) {
    ComboBox_Adapter_Status->insertItem(0, Text);
}

// ----- the device's events -----

void TFrame_KTR_LAN_Adapter_Device::Adapter_ClientRead(const QByteArray& Data) {
    // Takes in one block of data from the adapter: passes it on, lists it, and sets the flags the
    // firmware update polls.
    const QString line = nethelp::AnsiToText(Data);
    // Runs before the check for repeats, so the listener gets repeated lines too. Line breaks
    // become blanks in the copy only; the original keeps its line feed, which the update looks for
    // in the answers.
    if (WebChannelLine && FAssigned_LAN_AdapterDevice) {
        QString blanks = line;
        blanks.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        WebChannelLine(int32_t(FAssigned_LAN_AdapterDevice->AdapterAddress()), blanks);
    }
    // A line equal to the last one replaces the top entry and raises a counter instead of filling
    // the list. Three equal lines in a row leave one entry marked "(2)", with the time of the
    // third. The count test keeps removeItem off an empty list.
    if (TextEquals(line, FLastReadedData) && ComboBox_Adapter_Incoming->count() > 0) {
        ++FSameReadedDataCount;
        ComboBox_Adapter_Incoming->removeItem(0);
    } else {
        FSameReadedDataCount = 0;
        // Trimming comes before the insertion below, so the list settles at 51 entries, one above
        // the limit.
        while (ComboBox_Adapter_Incoming->count() > MaxIncomingEntries)
            ComboBox_Adapter_Incoming->removeItem(ComboBox_Adapter_Incoming->count() - 1);
    }
    FLastReadedData = line;
    // Tells WaitForReadedData that something arrived. It stays set until the update clears it.
    FReadedDataEvent = true;
    // The test for empty is needed because each string contains the empty string. The search text
    // is cleared on the first hit, so later lines cannot replace the answer that was found.
    if (!FScanForReadedDataIn.isEmpty() && line.contains(FScanForReadedDataIn)) {
        FScanForReadedDataIn.clear();
        FScanForReadedDataFound = line;
        FScanForReadedDataSuccess = true;
    }
    QString prefix = TimeText() + QStringLiteral("  ");
    if (FSameReadedDataCount > 0)
        prefix = QStringLiteral(" (") + QString::number(FSameReadedDataCount) + QStringLiteral(") ") + prefix;
    ComboBox_Adapter_Incoming->insertItem(0, prefix + line);
    ComboBox_Adapter_Incoming->setToolTip(QStringLiteral("Last incoming data: ") + prefix + line);
    // Inserting above the current entry leaves that older entry selected, so the newest has to be
    // selected explicitly. While the operator is in the list, the selection is left alone.
    if (!FrameFocused(ComboBox_Adapter_Incoming))
        ComboBox_Adapter_Incoming->setCurrentIndex(0);
}

void TFrame_KTR_LAN_Adapter_Device::Adapter_ClientSend(const QByteArray& Data) {
    const QString time = TimeText();
    const QString text = nethelp::AnsiToText(Data);
    Label_LastSent->setText(time + QStringLiteral("  ") + text);
    Label_LastSent->setToolTip(QStringLiteral("Lastly sended (") + time + QStringLiteral("): ") + text);
}

// A new connection clears the remembered error and the timeout mark, so a later disconnect or
// timeout is reported again.
void TFrame_KTR_LAN_Adapter_Device::Adapter_ClientConnected() {
    FMerkerLastSocketErrorCode = 0;
    FMerkerLastSocketErrorMsg.clear();
    FStatusTag = 0;
    InsertStatus(TimeText() + QStringLiteral("  Connected"));
}

void TFrame_KTR_LAN_Adapter_Device::Adapter_ClientDisconnected() {
    // After a socket error the status list already has the reason, so no second "Disconnected"
    // entry follows it. The same holds while the program is not running.
    if (LANAdapterHooks().ProgramNotRunning() || FMerkerLastSocketErrorCode != 0)
        return;
    InsertStatus(TimeText() + QStringLiteral("  Disconnected"));
}

// The error code is kept beyond the entry in the list: until the next connect it silences the
// "Disconnected" entry and the timeout entry of IdleAction.
void TFrame_KTR_LAN_Adapter_Device::Adapter_ClientError(int ErrorCode, const QString& ErrorMsg) {
    const QString time = TimeText();
    InsertStatus(time + QStringLiteral("  ") + ErrorMsg);
    ComboBox_Adapter_Status->setToolTip(QStringLiteral("Last error (") + time + QStringLiteral("): ") +
                                        ErrorMsg);
    FMerkerLastSocketErrorCode = ErrorCode;
    FMerkerLastSocketErrorMsg = ErrorMsg;
}

// Hints go to the program's log and not into the status list.
void TFrame_KTR_LAN_Adapter_Device::Adapter_ClientHintOutput(const QString& HintMsg) {
    LogMessage(HintMsg, true, QLatin1String(LANAdapterFrameLogSource), false);
}

// ----- the controls -----

void TFrame_KTR_LAN_Adapter_Device::CheckBox_AdapterEnabledClick() {
    if (FAssigned_LAN_AdapterDevice)
        FAssigned_LAN_AdapterDevice->SetActive(CheckBox_AdapterEnabled->isChecked());
}

void TFrame_KTR_LAN_Adapter_Device::ComboBox_HostExit() {
    if (FAssigned_LAN_AdapterDevice)
        FAssigned_LAN_AdapterDevice->SetAdapterHostIP(ComboBox_Host->currentText().trimmed());
}

// Sends the text with a line feed as its end. Without a connection nothing is sent and the text
// stays in the box. The "last sent" label is not touched here; it follows from the device's send
// event.
void TFrame_KTR_LAN_Adapter_Device::ComboBox_DataToSendEnter() {
    if (FAssigned_LAN_AdapterDevice && FAssigned_LAN_AdapterDevice->Connected())
        FAssigned_LAN_AdapterDevice->SendStr(
            nethelp::TextToAnsi(ComboBox_DataToSend->currentText() + QLatin1Char('\n')));
}

void TFrame_KTR_LAN_Adapter_Device::CheckBox_SyncToTimeCodeClick() {
    if (!FAssigned_LAN_AdapterDevice)
        return;
    FAssigned_LAN_AdapterDevice->SetEnableTimeCodeReading(CheckBox_SyncToTimeCode->isChecked());
    // Reading and sending exclude each other in the boxes. The box is changed by setChecked, so
    // CheckBox_Send_TimecodeClick does not run and the device gets no separate call from here.
    if (CheckBox_SyncToTimeCode->isChecked())
        CheckBox_Send_Timecode->setChecked(false);
}

void TFrame_KTR_LAN_Adapter_Device::CheckBox_Send_TimecodeClick() {
    if (!FAssigned_LAN_AdapterDevice)
        return;
    FAssigned_LAN_AdapterDevice->SetEnableTimeCodeSending(CheckBox_Send_Timecode->isChecked());
    if (CheckBox_Send_Timecode->isChecked())
        CheckBox_SyncToTimeCode->setChecked(false);
}

void TFrame_KTR_LAN_Adapter_Device::CheckBox_SendTimecode_FullMessageClick() {
    if (FAssigned_LAN_AdapterDevice)
        FAssigned_LAN_AdapterDevice->SetEnableTimecodeSendingFullMessage(
            CheckBox_SendTimecode_FullMessage->isChecked());
}

// Runs on each change while typing, so "12" is applied as 1 and then as 12. A text that is no
// whole number yet, such as an empty one or a lone "-", is skipped and the device keeps its last
// value.
void TFrame_KTR_LAN_Adapter_Device::MouseUpDownEdit_Timecode_PrerolTimeChange() {
    bool ok = false;
    const int v = MouseUpDownEdit_Timecode_PrerolTime->text().trimmed().toInt(&ok);
    if (ok && FAssigned_LAN_AdapterDevice)
        FAssigned_LAN_AdapterDevice->SetTimeCodePrerollTime(v);
}

void TFrame_KTR_LAN_Adapter_Device::MouseUpDownEdit_Timecode_TolerancyChange() {
    bool ok = false;
    const int v = MouseUpDownEdit_Timecode_Tolerancy->text().trimmed().toInt(&ok);
    if (ok && FAssigned_LAN_AdapterDevice)
        FAssigned_LAN_AdapterDevice->SetTimeCodeTolerancyTime(v);
}

// The offset field edits the reading offset while reading, the send offset
// while sending.
void TFrame_KTR_LAN_Adapter_Device::MouseUpDownEdit_Timecode_OffsetChange() {
    TZRL_LAN_Adapter_Device* d = FAssigned_LAN_AdapterDevice;
    bool ok = false;
    const int v = MouseUpDownEdit_Timecode_Offset->text().trimmed().toInt(&ok);
    if (!ok || !d)
        return;
    // Reading is asked first, in the same order in which IdleAction picks the offset to show. With
    // both modes off the number is dropped; IdleAction keeps the field disabled in that case.
    if (d->EnableTimeCodeReading())
        d->SetTimeCodeOffsetTime(v);
    else if (d->EnableTimeCodeSending())
        d->SetTimeCodeSendOffsetTime(v);
}

// Resets the MIDI timecode values and leaves the free timecode settings as they are. Both offsets
// are reset, although the field shows one at a time. The fields are filled from the device's
// getters, so they show what the device really holds.
void TFrame_KTR_LAN_Adapter_Device::Button_DefaultClick() {
    TZRL_LAN_Adapter_Device* d = FAssigned_LAN_AdapterDevice;
    if (!d)
        return;
    d->SetTimeCodePrerollTime(0);
    d->SetTimeCodeTolerancyTime(500);
    d->SetTimeCodeOffsetTime(0);
    d->SetTimeCodeSendOffsetTime(0);
    MouseUpDownEdit_Timecode_PrerolTime->setText(QString::number(d->TimeCodePrerollTime()));
    MouseUpDownEdit_Timecode_Tolerancy->setText(QString::number(d->TimeCodeTolerancyTime()));
    MouseUpDownEdit_Timecode_Offset->setText(QString::number(d->TimeCodeOffsetTime()));
}

void TFrame_KTR_LAN_Adapter_Device::CheckBox_SyncToFreeTimecodeClick() {
    if (FAssigned_LAN_AdapterDevice)
        FAssigned_LAN_AdapterDevice->SetEnableFreeTimeCodeReading(CheckBox_SyncToFreeTimecode->isChecked());
}

// "$" or a letter A..F makes the text hexadecimal; it is kept as a signed
// 32-bit number.
void TFrame_KTR_LAN_Adapter_Device::MouseUpDownEdit_FreeTimecode_PreOffsetExit() {
    TZRL_LAN_Adapter_Device* d = FAssigned_LAN_AdapterDevice;
    QString text = MouseUpDownEdit_FreeTimecode_PreOffset->text().trimmed();
    // An emptied field does not count as 0; the device keeps its offset.
    if (!d || text.isEmpty())
        return;
    bool hex = text.startsWith(QLatin1Char('$'));
    // Lets the operator leave out the "$": "1A" is completed to "$1A" and stored as 26. Digits
    // alone stay decimal, so "10" means ten and "$10" sixteen.
    if (!hex && text.contains(QRegularExpression(QStringLiteral("[A-Fa-f]")))) {
        hex = true;
        text.prepend(QLatin1Char('$'));
        MouseUpDownEdit_FreeTimecode_PreOffset->setText(text);
    }
    bool ok = false;
    // The hexadecimal part is read as unsigned and then reinterpreted as signed, so "$FFFFFFFE"
    // gives 4294967294 and from that -2. Reading it as a signed number would reject everything
    // above "$7FFFFFFF". A lone "$" or more than 32 bits clears ok, and nothing is stored.
    const int64_t value = hex ? int64_t(int32_t(text.mid(1).toUInt(&ok, 16))) : text.toInt(&ok);
    if (!ok)
        return;
    d->SetFreeTimeCodePreOffset(value);
    // With the HEX box off, hexadecimal input is shown in decimal once it is stored: "$1A" turns
    // into "26".
    if (hex && !CheckBox_FreeTimecode_PreOffset_Hexadecimal->isChecked())
        ShowPreOffset();
}

void TFrame_KTR_LAN_Adapter_Device::CheckBox_FreeTimecode_PreOffset_HexadecimalClick() {
    if (!FAssigned_LAN_AdapterDevice)
        return;
    FAssigned_LAN_AdapterDevice->SetFreeTimecode_PreOffset_Hexadecimal(
        CheckBox_FreeTimecode_PreOffset_Hexadecimal->isChecked());
    // The stored number stays the same; only its display changes between, say, 255 and "$FF".
    ShowPreOffset();
}

void TFrame_KTR_LAN_Adapter_Device::MouseUpDownEdit_FreeTimecode_FactorChange() {
    // "nan", "inf" and a number no float holds are no factor: every
    // timecode would then read as position 0.
    bool ok = false;
    // The C locale makes "0.5" readable whatever decimal sign the system uses.
    const double v = QLocale::c().toDouble(MouseUpDownEdit_FreeTimecode_Factor->text().trimmed(), &ok);
    // A comparison with NaN is false, so this one test turns away NaN, infinity and numbers such
    // as 1e39, which lies above the largest float of about 3.4e38. It has to come before the
    // conversion, as converting a double outside the float range is undefined.
    if (ok && std::fabs(v) <= std::numeric_limits<float>::max() && FAssigned_LAN_AdapterDevice)
        FAssigned_LAN_AdapterDevice->SetFreeTimeCodeMultiplicator(float(v));
}

void TFrame_KTR_LAN_Adapter_Device::Edit_FreeTimecode_BaseStringChange() {
    if (FAssigned_LAN_AdapterDevice)
        FAssigned_LAN_AdapterDevice->SetFreeTimeCodeBaseString(Edit_FreeTimecode_BaseString->text());
}

void TFrame_KTR_LAN_Adapter_Device::Edit_FreeTimecode_FormatStringChange() {
    if (FAssigned_LAN_AdapterDevice)
        FAssigned_LAN_AdapterDevice->SetFreeTimeCodeFormatString(Edit_FreeTimecode_FormatString->text());
}

// Applied on each change while typing; TextToPosition turns the time text into the position the
// device stores.
void TFrame_KTR_LAN_Adapter_Device::MouseUpDownEdit_FreeTimecode_OffsetChange() {
    if (FAssigned_LAN_AdapterDevice)
        FAssigned_LAN_AdapterDevice->SetFreeTimeCodeOffset(
            TextToPosition(MouseUpDownEdit_FreeTimecode_Offset->text()));
}

void TFrame_KTR_LAN_Adapter_Device::SpinEdit_FreeTimeCodeAbsorbabilityValueChange() {
    if (FAssigned_LAN_AdapterDevice)
        FAssigned_LAN_AdapterDevice->SetFreeTimeCodeAbsorbabilityValue(
            SpinEdit_FreeTimeCodeAbsorbabilityValue->value());
}

// ----- the firmware update -----

bool TFrame_KTR_LAN_Adapter_Device::WaitForReadedData(int MS, int64_t& Elapsed) {
    // Waits in steps of 10 ms until data arrives, the program wants to close, or MS is used up.
    // Elapsed grows by the nominal steps and not by a clock, so real time can run longer. If the
    // flag is already set, it returns at once without waiting; the caller has to clear the flag
    // before it waits for something new.
    for (int waited = 0; !FReadedDataEvent && !FUpdateBroken && waited < MS; waited += 10) {
        UpdateWait(10);
        Elapsed += 10;
    }
    return FReadedDataEvent;
}

QString TFrame_KTR_LAN_Adapter_Device::MI_Update_LAN_AdapterClick() {
    // Writes a driver file into the adapter: ask for the bank, send size and content, then have
    // the bank burned, with the adapter confirming each stage. Returns the result text, or an
    // empty string when the update did not start because a condition failed or no file was chosen.
    TZRL_LAN_Adapter_Device* d = FAssigned_LAN_AdapterDevice;
    // FUpdating keeps out a second start: the waits below handle events, so the menu item can be
    // triggered again while an update runs.
    if (FUpdating || !d || !d->Active() || !d->Connected() || !OpenDialog_Update_LAN_Adapter || !UpdateWait)
        return QString();
    const QString file = OpenDialog_Update_LAN_Adapter();
    if (file.isEmpty() || !QFile::exists(file))
        return QString();
    // From here the function runs through to its end without a return. A return added in between
    // would leave FUpdating set and the device's idle actions switched off, so failures go through
    // the if/else chain below.
    FUpdating = true;
    TBusyScope busy;
    // The update handles the program's events while it waits for the box:
    // the program's close waits for it and asks it to break off, so the
    // frame and its device are not taken from under it.
    FUpdateBroken = false;
    const TEventHandlingRun handling([this] { FUpdateBroken = true; });
    // No pings, timecode or reconnects while the box takes its firmware.
    d->SetIdleActionAllowed(false);
    QString result;
    // Records the failure but does not leave the function; the if/else chain around each call
    // makes sure no later stage runs. Breaking off with ESC has no text of its own: it ends a wait
    // early and is reported as the missing answer.
    auto fail = [this, &result](const QString& Message, const QString& BoxText) {
        if (FUpdateBroken) {
            // The program closes: told in the log, no box to answer.
            result = QStringLiteral("Driver update error: Broken off, the program closes");
            return;
        }
        result = QStringLiteral("Driver update error: ") + Message;
        KTRMessageBox(BoxText, QStringLiteral("Driver update error"), MB_OK | MB_ICONERROR, 0);
    };
    // 0x1B is the ESC key, and a negative value means it is held down. The wait loops ask this
    // about once per pass, so the key has to be held until the current wait ends.
    auto escape = [this] { return FUpdateBroken || GetAsyncKeyStateIfActive(0x1B) < 0; };
    UpdateWait(1000);
    RefreshWindowsIfDueFromCore();
    // The bank comes from the file name. A name with neither driver extension leaves it empty, and
    // the update ends before anything is sent.
    QString bank;
    if (file.contains(QLatin1String("KTR_LAN_Adapter_Driver0")))
        bank = QStringLiteral("0");
    else if (file.contains(QLatin1String("KTR_LAN_Adapter_Driver1")))
        bank = QStringLiteral("1");
    QFile f(file);
    if (bank.isEmpty()) {
        fail(QStringLiteral("Wrong file extension"), QStringLiteral("Wrong file extension"));
    } else if (!f.open(QIODevice::ReadOnly) || f.size() <= 0) {
        fail(QStringLiteral("Wrong filesize"), QStringLiteral("Wrong filesize"));
    } else {
        // The size goes out as four bytes and is kept as a signed 32-bit number, hence the upper
        // limit.
        const int32_t size = int32_t(std::min<qint64>(f.size(), INT32_MAX));
        int64_t elapsed = 0;
        // Flag and text are cleared before the command goes out, so data that came earlier cannot
        // pass for its answer.
        FReadedDataEvent = false;
        FLastReadedData.clear();
        d->SendStr(nethelp::TextToAnsi(QStringLiteral("DataFlash:writebank=") + bank + QLatin1Char('\n')));
        UpdateWait(100);
        elapsed += 100;
        RefreshWindowsIfDueFromCore();
        // The adapter has about 1.1 seconds to ask for the data, the 100 ms above included. The
        // expected text ends with the line feed, so an answer cut off before its end is not
        // accepted.
        if (!WaitForReadedData(1000, elapsed) ||
            !FLastReadedData.contains(QLatin1String("DataFlash:sendstream\n"))) {
            const QString m =
                QStringLiteral("DataFlash:sendstream expected (") + FLastReadedData + QLatin1Char(')');
            fail(m, m);
        } else {
            FReadedDataEvent = false;
            FLastReadedData.clear();
            // The size goes first, lowest byte first, whatever the byte order of this machine. A
            // file of 70000 bytes (0x00011170) is announced as 70 11 01 00.
            const char sizeBytes[4] = {char(size & 0xFF), char((size >> 8) & 0xFF), char((size >> 16) & 0xFF),
                                       char((size >> 24) & 0xFF)};
            d->Send(sizeBytes, 4);
            const QByteArray bytes = f.read(size);
            // Armed before the content is sent, so an answer that arrives during the sending is
            // caught. The search text stops before the "OK", so a different verdict ends the wait
            // too instead of running into the time limit.
            SetScanForReadedDataIn(QStringLiteral("DataFlash:writebank:"));
            d->Send(bytes.constData(), int(bytes.size()));
            escape();
            // The count goes on from the request above, so the 60 seconds cover both stages. Data
            // that does not contain the search text does not end this wait.
            while (!FScanForReadedDataSuccess && elapsed < 60000) {
                UpdateWait(100);
                elapsed += 100;
                RefreshWindowsIfDueFromCore();
                if (escape())
                    break;
            }
            // The found line is tested, not the last one read, as other lines may have followed.
            // After a timeout or ESC it is empty, so those cases end here as well.
            if (!FScanForReadedDataFound.contains(QLatin1String("DataFlash:writebank:OK\n"))) {
                const QString m =
                    QStringLiteral("DataFlash:writebank:OK expected (") + FLastReadedData + QLatin1Char(')');
                fail(m, m + QLatin1Char(' ') + QString::number(size) + QStringLiteral("bytes"));
            } else {
                // Same order as before: clear the old answers, arm the search, then send the
                // command.
                FReadedDataEvent = false;
                FLastReadedData.clear();
                SetScanForReadedDataIn(QStringLiteral("DataFlash:burnbank:"));
                d->SendStr(
                    nethelp::TextToAnsi(QStringLiteral("DataFlash:burnbank=") + bank + QLatin1Char('\n')));
                LogMessage(
                    QStringLiteral(
                        "WAITING for 'DataFlash:burnbank:OK', this may take 2 minutes (ESC = break)..."),
                    true, QLatin1String(LANAdapterFrameLogSource), false);
                UpdateWait(1000);
                // Burning has its own limit, and the second waited above is not counted in it. A
                // silent pass counts 1100 ms, 100 here and 1000 in WaitForReadedData, so without
                // an answer the loop gives up after 110 passes at a count of 121000.
                int64_t burning = 0;
                escape();
                while (!FScanForReadedDataSuccess && burning < 120000) {
                    UpdateWait(100);
                    burning += 100;
                    // Other lines may arrive while the bank is burned. Clearing the flag after
                    // each makes the next pass wait again; left set, WaitForReadedData would
                    // return at once from then on.
                    if (WaitForReadedData(1000, burning))
                        FReadedDataEvent = false;
                    RefreshWindowsIfDueFromCore();
                    if (escape())
                        break;
                }
                if (FScanForReadedDataFound.contains(QLatin1String("DataFlash:burnbank:OK\n"))) {
                    result = QStringLiteral("Driver update OK (") + FLastReadedData + QLatin1Char(')');
                    // When the program is closing, the success is still logged and returned, but
                    // no box is opened that would hold up the close.
                    if (!FUpdateBroken)
                        KTRMessageBox(FLastReadedData, QStringLiteral("Driver update OK"),
                                      MB_OK | MB_ICONINFORMATION, 0);
                } else {
                    const QString m = QStringLiteral("DataFlash:burnbank:OK expected (") + FLastReadedData +
                                      QLatin1Char(')');
                    fail(m, m);
                }
            }
        }
    }
    // Without an answer line the device times out and connects again.
    d->SetConnectionCheckedTime(ProgramClockMS() + 5000);
    d->SetIdleActionAllowed(true);
    if (!result.isEmpty())
        LogMessage(result, true, QLatin1String(LANAdapterFrameLogSource), false);
    FUpdating = false;
    return result;
}

// ----- the idle refresh -----

void TFrame_KTR_LAN_Adapter_Device::IdleAction(QObject* Sender, int64_t IdleTime) {
    // Refreshes what changes without the operator. It runs often, so most texts are guarded by a
    // remembered tag or value and are written when that differs.
    TZRL_LAN_Adapter_Device* d = FAssigned_LAN_AdapterDevice;
    if (!d || LANAdapterHooks().ProgramNotRunning())
        return;
    Frame_LAN_Adapter_InputsPreset1->IdleAction(Sender, IdleTime);
    try {
        // The time of day only for a text that changes: reading it each
        // idle pass costs a look at the time zone file.
        auto prefix = [this] { return TimeText() + QStringLiteral(":  "); };
        TGlobalMediaManager* m = GlobalMediaManager();
        // Without a media manager this is false and the state below is a default one, so the
        // panels show "no timecode...".
        const bool reading = m && m->FTimeCodeReadingActive.load();
        const TMediaTimeCodeState state = m ? m->TimeCodeState() : TMediaTimeCodeState{};
        // Updates one pair of information rows. Tag remembers the event number last shown, so the
        // labels are rewritten once per timecode event. The value -2 stands for "no timecode"
        // being shown, which keeps that text and its time from being rewritten on each pass.
        auto showState = [&](QWidget* Panel, int& Tag, QLabel* Infos, const QString& InfoText,
                             QLabel* Interval, QLabel* Diff, QLabel* At, const QString& AtText, QLabel* Front,
                             QLabel* End) {
            if (reading && state.EventNr != Tag) {
                Tag = state.EventNr;
                Panel->setEnabled(true);
                Infos->setText(prefix() + InfoText);
                Interval->setText(QStringLiteral("I: ") + QString::number(state.EventInterval) +
                                  QStringLiteral("ms"));
                Diff->setText(QStringLiteral("Diff: ") + QString::number(state.PlaypositionDiffMS) +
                              QStringLiteral("ms"));
                At->setText(AtText);
                Front->setText(state.EventAccuracyInfoStr);
                End->setText(state.EventAccuracyValueStr);
            } else if (!reading && Tag != -2) {
                Tag = -2;
                Panel->setEnabled(false);
                Infos->setText(prefix() + QStringLiteral("no timecode..."));
            }
        };

        // Free timecode.
        const bool freeOn = CheckBox_SyncToFreeTimecode->isChecked();
        for (QWidget* w : std::initializer_list<QWidget*>{
                 MouseUpDownEdit_FreeTimecode_Offset, MouseUpDownEdit_FreeTimecode_Factor,
                 MouseUpDownEdit_FreeTimecode_PreOffset, SpinEdit_FreeTimeCodeAbsorbabilityValue,
                 Edit_FreeTimecode_BaseString, Edit_FreeTimecode_FormatString,
                 MouseUpDownEdit_Timecode_PrerolTime})
            w->setEnabled(freeOn);
        if (freeOn)
            showState(Panel_FreeTimecodeAddInfos, FFreeTimecodePanelTag, Label_FreeTimecodeInfos,
                      d->FreeTimeCodeInfoStr(), Label_FreeTimecodeInterval,
                      Label_FreeTimecodeToPlayPositionDiff, Label_FreeTimecodeEventAtTime,
                      QStringLiteral("TC in: ") + QString::number(d->FreeTimeCodeIncomingTimePosition()) +
                          QStringLiteral("  out: ") + PositionText(state.Playposition) +
                          QStringLiteral("  Speed: ") + FloatToStrDot(float(state.PlaybackRate), false, 5),
                      Label_FreeTimecode_AccuracyFront, Label_FreeTimecode_AccuracyEnd);

        // MIDI timecode by mode: 1 read, 2 send, 3 neither.
        const int mode = CheckBox_SyncToTimeCode->isChecked()  ? 1
                         : CheckBox_Send_Timecode->isChecked() ? 2
                                                               : 3;
        // The controls are switched when the mode changes, not on each pass.
        if (mode != FModeTag) {
            FModeTag = mode;
            CheckBox_SendTimecode_FullMessage->setEnabled(mode == 2);
            MouseUpDownEdit_Timecode_Offset->setEnabled(mode != 3);
            MouseUpDownEdit_Timecode_Tolerancy->setEnabled(mode == 1);
            MouseUpDownEdit_Timecode_PrerolTime->setEnabled(mode == 1);
            // Reading and sending have separate offsets in one field. This value cannot come from
            // a typed offset, so the comparison below finds a difference and the offset of the new
            // mode is written.
            FOffsetShown = INT64_MIN;
        }
        const int64_t offset = mode == 2 ? d->TimeCodeSendOffsetTime() : d->TimeCodeOffsetTime();
        // While the operator is in the field, neither the text nor FOffsetShown is touched. Once
        // the focus has gone, the pending difference writes the device's number: a typed "007"
        // turns into "7".
        if (offset != FOffsetShown && !FrameFocused(MouseUpDownEdit_Timecode_Offset)) {
            FOffsetShown = offset;
            MouseUpDownEdit_Timecode_Offset->setText(QString::number(offset));
        }
        if (mode == 1)
            showState(Panel_TimecodeAddInfos, FTimecodePanelTag, Label_TimecodeInfos, d->TimeCodeInfoStr(),
                      Label_TimecodeInterval, Label_TimecodeToPlayPositionDiff, Label_TimecodeEventAtTime,
                      PositionText(state.Playposition), Label_Timecode_AccuracyFront,
                      Label_Timecode_AccuracyEnd);
        else if (FTimecodePanelTag != -1) {
            // The value -1 stands for "off..." being shown. It differs from -2 as well, so
            // showState writes its text anew as soon as reading is switched on.
            FTimecodePanelTag = -1;
            Panel_TimecodeAddInfos->setEnabled(false);
            Label_TimecodeInfos->setText(prefix() + QStringLiteral("off..."));
        }

        // Connection state.
        if (FMerkerLastSocketErrorCode == 0 && d->DisconnectedCausedByTimeout() && FStatusTag != -1) {
            // Marks the timeout as reported, so it is listed once and not on each pass.
            // Adapter_ClientConnected resets the mark.
            FStatusTag = -1;
            InsertStatus(prefix() + QStringLiteral("Connection timed out!..."));
        }
        CheckBox_AdapterConnected->setChecked(d->Connected());
        // Drops the oldest entries. InsertStatus does not limit the list itself, so it can exceed
        // the limit until the next idle pass.
        while (ComboBox_Adapter_Status->count() > MaxStatusEntries)
            ComboBox_Adapter_Status->removeItem(ComboBox_Adapter_Status->count() - 1);
        if (!FrameFocused(ComboBox_Adapter_Status) && ComboBox_Adapter_Status->count() > 0)
            ComboBox_Adapter_Status->setCurrentIndex(0);
    } catch (const std::exception& e) {
        // An exception from the refresh is logged and ends this pass; the next idle call tries
        // again. The preset frame's IdleAction runs before the try block and is not covered.
        LogMessage(QStringLiteral("TFrame_KTR_LAN_Adapter_Device.IdleAction exception: ") +
                       QString::fromUtf8(e.what()),
                   true, QLatin1String(LANAdapterFrameLogSource), false);
    }
}

} // namespace marlith
