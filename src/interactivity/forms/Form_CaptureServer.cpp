#include "interactivity/forms/Form_CaptureServer.h"

#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/FieldNumbers.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/HighPerformanceTimer.h"
#include "core/MainThread.h"
#include "network/links/Network_TextHelpers.h"
#include "network/links/SimpleTCP.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "platform/gst/GstAppStreams.h"
#include "platform/gst/GstPlatform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QIODevice>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QUdpSocket>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace marlith {

namespace {

QString CsSection() {
    return QString::fromLatin1(CaptureServerSection);
}

QString NumberText(float Value) {
    return FloatToStrDot(Value, false, 4);
}

// A field's number read with "."; false when it is none, or one no float
// holds (it would be an endless one as a float), and the value stays.
bool ReadNumber(const QLineEdit* Edit, float& Value) {
    return StrDotToFloat(Edit->text(), Value);
}

} // namespace

TFormCaptureServer::TFormCaptureServer(QWidget* Owner)
    : TFormKTRToolsWindow(QStringLiteral("FormCaptureServer"), Owner), FControl(std::make_unique<TSimpleTCPClient>()) {
    setWindowTitle(QStringLiteral("KTR-Capture server"));
    setMinimumSize(480, 360);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* server = new QGroupBox(QStringLiteral("KTR-Capture Server"), central);
    auto* grid = new QGridLayout(server);
    grid->addWidget(new QLabel(QStringLiteral("Host:"), server), 0, 0);
    ComboBox_Host = new QComboBox(server);
    ComboBox_Host->setEditable(true);
    ComboBox_Host->setToolTip(QStringLiteral("Enter or select the host of KTR-NET server (Double-click to refresh list)"));
    grid->addWidget(ComboBox_Host, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Port:"), server), 0, 2);
    ComboBox_Port = new QComboBox(server);
    ComboBox_Port->setEditable(true);
    ComboBox_Port->setEditText(QStringLiteral("47001"));
    grid->addWidget(ComboBox_Port, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Status: "), server), 1, 0);
    Label_Status = new QLabel(QStringLiteral("OK"), server);
    grid->addWidget(Label_Status, 1, 1, 1, 3);
    CheckBox_Connected = new QCheckBox(QStringLiteral("Connected"), server);
    CheckBox_Connected->setToolTip(QStringLiteral("If checked, there is a connection to an KTR-NET server"));
    CheckBox_Connected->setEnabled(false);
    grid->addWidget(CheckBox_Connected, 2, 0, 1, 2);
    CheckBox_Enabled = new QCheckBox(QStringLiteral("Enabled"), server);
    CheckBox_Enabled->setToolTip(QStringLiteral("Enabled/Disable KTR-Interactivity Server"));
    grid->addWidget(CheckBox_Enabled, 2, 2);
    Label_FrameNr = new QLabel(QStringLiteral("Nr=0"), server);
    Label_FrameNr->setToolTip(QStringLiteral("Number of frame processed"));
    grid->addWidget(Label_FrameNr, 3, 0);
    Label_In = new QLabel(QStringLiteral("In=0"), server);
    Label_In->setToolTip(QStringLiteral("Number of detected objects"));
    grid->addWidget(Label_In, 3, 1);
    layout->addWidget(server);

    ListBox_CapturedObjects = new QListWidget(central);
    ListBox_CapturedObjects->setSortingEnabled(true);
    layout->addWidget(ListBox_CapturedObjects, 1);

    auto* texture = new QGroupBox(QStringLiteral("Capture texture"), central);
    auto* row = new QHBoxLayout(texture);
    row->addWidget(new QLabel(QStringLiteral("Address:"), texture));
    SpinEdit_Address = new QSpinBox(texture);
    SpinEdit_Address->setRange(0, 299);
    row->addWidget(SpinEdit_Address);
    row->addWidget(new QLabel(QStringLiteral("Level:"), texture));
    SpinEdit_Level = new QSpinBox(texture);
    SpinEdit_Level->setRange(0, 2);
    row->addWidget(SpinEdit_Level);
    row->addWidget(new QLabel(QStringLiteral("Picture:"), texture));
    Edit_Pipeline = new QLineEdit(texture);
    Edit_Pipeline->setToolTip(QStringLiteral("GStreamer source of the pictures (a camera: v4l2src)"));
    row->addWidget(Edit_Pipeline, 1);
    layout->addWidget(texture);

    auto* config = new QGroupBox(QStringLiteral("Capture configuration"), central);
    auto* cgrid = new QGridLayout(config);
    const auto numberField = [&](const char* Label, const char* Hint, int Row, int Column) {
        cgrid->addWidget(new QLabel(QLatin1String(Label), config), Row, Column);
        auto* edit = new QLineEdit(config);
        edit->setToolTip(QLatin1String(Hint));
        cgrid->addWidget(edit, Row, Column + 1);
        connect(edit, &QLineEdit::editingFinished, this, [this] { ApplyNumbers(); });
        connect(edit, &QLineEdit::textEdited, this, [this] { ApplyNumbers(); });
        edit->installEventFilter(this);
        return edit;
    };
    Edit_ObjectDelta = numberField("Object delta:",
                                   "Search radius for already existing objects around the current pixel "
                                   "(Double-click sets default-value)",
                                   0, 0);
    Edit_MaxDistance = numberField("Max distance:",
                                   "Movement distance for object recognition between two frames (if another object "
                                   "is found its ID is reused) (Double-click sets default-value)",
                                   0, 2);
    Edit_MinSize = numberField("Min size:", "Minimum input size (filter out smaller objects) (Double-click sets default-value)",
                               1, 0);
    Edit_MaxSize = numberField("Max size:", "Maximum input size (filter out greater objects) (Double-click sets default-value)",
                               1, 2);
    Label_Filtered = new QLabel(QStringLiteral("[0,0]"), config);
    Label_Filtered->setToolTip(QStringLiteral("Number of ignored inputs [too small, too big, pixels beyond the most inputs a frame]"));
    cgrid->addWidget(Label_Filtered, 2, 0, 1, 2);
    CheckBox_ReAssignIDs = new QCheckBox(QStringLiteral("Re-assign ID\u00B4s"), config);
    CheckBox_ReAssignIDs->setToolTip(QStringLiteral("If input with ID-0 disappears, set input ID-1 to ID-0..."));
    cgrid->addWidget(CheckBox_ReAssignIDs, 2, 2, 1, 2);
    layout->addWidget(config);
    setCentralWidget(central);

    FControl->SetAllowChangeHostAndPortOnConnection(true);
    FControl->SetOnConnected([this](QObject*) { ControlConnected_Event(); });
    FControl->SetOnDisconnected([this](QObject*) { ControlDisconnected_Event(); });
    FControl->SetOnRead([this](QObject*, QIODevice* Stream) {
        if (Stream)
            ControlRead(Stream->readAll());
    });
    FControl->SetOnError([this](QObject*, TSocket Socket, int, const QString& Message) {
        Log(QStringLiteral(" ERROR Socket[") + QString::number(Socket) + QStringLiteral("]: ") + Message);
    });

    ReadSettings();
    connect(CheckBox_Enabled, &QCheckBox::clicked, this, [this] { CheckBox_EnabledClick(); });
    connect(CheckBox_ReAssignIDs, &QCheckBox::toggled, this,
            [this](bool On) { FCapturedObjectList.Settings.ReAssignIDs = On; });
    connect(SpinEdit_Address, &QSpinBox::valueChanged, this, [this](int Value) { FProcessingAddress = Value; });
    connect(SpinEdit_Level, &QSpinBox::valueChanged, this, [this](int Value) { FProcessingTexLevel = Value; });
    connect(ComboBox_Host->lineEdit(), &QLineEdit::editingFinished, this, [this] { ApplyHost(); });
    connect(ComboBox_Port->lineEdit(), &QLineEdit::editingFinished, this, [this] { ApplyPort(); });
    ComboBox_Port->installEventFilter(this);
    ComboBox_Port->lineEdit()->installEventFilter(this);
    ComboBox_Host->installEventFilter(this);
    connect(Edit_Pipeline, &QLineEdit::editingFinished, this, [this] { SetPipelineText(Edit_Pipeline->text()); });
    // A window saved as enabled connects at start-up.
    if (FEnabled)
        CheckBox_EnabledClick();
}

TFormCaptureServer::~TFormCaptureServer() {
    StopPicture();
    FControl->SetOnConnected(nullptr);
    FControl->SetOnDisconnected(nullptr);
    FControl->SetOnRead(nullptr);
    FControl->SetOnError([](QObject*, TSocket, int, const QString&) {});
}

void TFormCaptureServer::Log(const QString& Text) const {
    GlobalLog(Text, true, false, QString::fromLatin1(CaptureServerLogSource));
}

void TFormCaptureServer::ReadSettings() {
    const QString s = CsSection();
    TCaptureBlobSettings& b = FCapturedObjectList.Settings;
    FProcessingAddress = std::clamp(GlobalSettings_ReadInteger(s, QStringLiteral("ProcessingAddress"), 0), 0, 299);
    FProcessingTexLevel = std::clamp(GlobalSettings_ReadInteger(s, QStringLiteral("ProcessingTexLevel"), 0), 0, 2);
    b.MaxDelta_Distance = float(GlobalSettings_ReadFloat(s, QStringLiteral("MaxDelta_Distance"), 0.1));
    b.MaxDelta_Object = float(GlobalSettings_ReadFloat(s, QStringLiteral("MaxDelta_Object"), 0.01));
    b.ObjectSize_Min = float(GlobalSettings_ReadFloat(s, QStringLiteral("ObjectSize_Min"), 0.0));
    b.ObjectSize_Max = float(GlobalSettings_ReadFloat(s, QStringLiteral("ObjectSize_Max"), 1.0));
    ComboBox_Host->setEditText(GlobalSettings_ReadString(s, QStringLiteral("Host"), QString()));
    ComboBox_Port->setEditText(GlobalSettings_ReadString(s, QStringLiteral("Port"), QStringLiteral("47001")));
    FEnabled = GlobalSettings_ReadBool(s, QStringLiteral("Enabled"), false);
    b.ReAssignIDs = GlobalSettings_ReadBool(s, QStringLiteral("ReAssignIDs"), false);
    FPipelineText = GlobalSettings_ReadString(s, QStringLiteral("Pipeline"), QString::fromLatin1(CaptureServerDefaultPipeline));
    SpinEdit_Address->setValue(FProcessingAddress);
    SpinEdit_Level->setValue(FProcessingTexLevel);
    Edit_MaxDistance->setText(NumberText(b.MaxDelta_Distance));
    Edit_ObjectDelta->setText(NumberText(b.MaxDelta_Object));
    Edit_MinSize->setText(NumberText(b.ObjectSize_Min));
    Edit_MaxSize->setText(NumberText(b.ObjectSize_Max));
    CheckBox_Enabled->setChecked(FEnabled);
    CheckBox_ReAssignIDs->setChecked(b.ReAssignIDs);
    Edit_Pipeline->setText(FPipelineText);
    FHost = ComboBox_Host->currentText().trimmed().toUpper();
    bool ok = false;
    const int port = ComboBox_Port->currentText().trimmed().toInt(&ok);
    if (ok && port >= 0 && port <= 65533)
        FPort = uint16_t(port + 2);
}

void TFormCaptureServer::WriteSettings() {
    const QString s = CsSection();
    const TCaptureBlobSettings& b = FCapturedObjectList.Settings;
    GlobalSettings_WriteInteger(s, QStringLiteral("ProcessingAddress"), FProcessingAddress);
    GlobalSettings_WriteInteger(s, QStringLiteral("ProcessingTexLevel"), FProcessingTexLevel);
    GlobalSettings_WriteFloat(s, QStringLiteral("MaxDelta_Distance"), b.MaxDelta_Distance);
    GlobalSettings_WriteFloat(s, QStringLiteral("MaxDelta_Object"), b.MaxDelta_Object);
    GlobalSettings_WriteFloat(s, QStringLiteral("ObjectSize_Min"), b.ObjectSize_Min);
    GlobalSettings_WriteFloat(s, QStringLiteral("ObjectSize_Max"), b.ObjectSize_Max);
    GlobalSettings_WriteString(s, QStringLiteral("Host"), ComboBox_Host->currentText());
    GlobalSettings_WriteString(s, QStringLiteral("Port"), ComboBox_Port->currentText());
    GlobalSettings_WriteBool(s, QStringLiteral("Enabled"), FEnabled);
    GlobalSettings_WriteBool(s, QStringLiteral("ReAssignIDs"), b.ReAssignIDs);
    GlobalSettings_WriteString(s, QStringLiteral("Pipeline"), FPipelineText);
}

void TFormCaptureServer::FormWillBeClosed() {
    StopPicture();
    FControl->SetConnected(false);
    FMotionCaptureSendSocket.reset();
    FMotionCaptureSocketEnabled_Ist = false;
    WriteSettings();
    TFormKTRToolsWindow::FormWillBeClosed();
}

// ---------------------------------------------------------------------------
// Settings of the window

bool TFormCaptureServer::Enabled() const {
    return FEnabled;
}

void TFormCaptureServer::SetEnabled(bool Value) {
    CheckBox_Enabled->setChecked(Value);
    CheckBox_EnabledClick();
}

bool TFormCaptureServer::ControlConnected() const {
    return FControl->Connected();
}

void TFormCaptureServer::SetHostText(const QString& Host) {
    ComboBox_Host->setEditText(Host);
    ApplyHost();
}

void TFormCaptureServer::SetPortText(const QString& Port) {
    ComboBox_Port->setEditText(Port);
    ApplyPort();
}

void TFormCaptureServer::SetPipelineText(const QString& Text) {
    if (Text == FPipelineText)
        return;
    FPipelineText = Text;
    if (Edit_Pipeline->text() != Text)
        Edit_Pipeline->setText(Text);
    // The next idle step starts the new source.
    StopPicture();
}

void TFormCaptureServer::SetProcessingAddress(int32_t Value) {
    SpinEdit_Address->setValue(Value);
    FProcessingAddress = SpinEdit_Address->value();
}

bool TFormCaptureServer::PictureRunning() const {
    return FPipeline != nullptr;
}

QStringList TFormCaptureServer::InfoLines() const {
    std::lock_guard g(FCapturedObjectStringList_CS);
    return FCapturedObjectInfoStringList;
}

void TFormCaptureServer::ApplyHost() {
    FHost = ComboBox_Host->currentText().trimmed().toUpper();
}

void TFormCaptureServer::ApplyPort() {
    bool ok = false;
    const int port = ComboBox_Port->currentText().trimmed().toInt(&ok);
    // The control connection goes to the entered port + 2.
    if (ok && port >= 0 && port <= 65533)
        FPort = uint16_t(port + 2);
    ApplyHost();
}

bool TFormCaptureServer::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonDblClick) {
        if (Watched == ComboBox_Port || Watched == ComboBox_Port->lineEdit())
            RefreshHostList();
        for (QLineEdit* field : {Edit_ObjectDelta, Edit_MaxDistance, Edit_MinSize, Edit_MaxSize})
            if (Watched == field)
                RestoreDefault(field);
    } else if (Event->type() == QEvent::MouseButtonPress && Watched == ComboBox_Host) {
        FillHostListIfEmpty(); // before the list drops down
    }
    return TFormKTRToolsWindow::eventFilter(Watched, Event);
}

void TFormCaptureServer::RefreshHostList() {
    TKTR_LANConnectionManager* m = GetLANConnectionManager();
    if (!m)
        return;
    m->UpdateStatus(true);
    const QString text = ComboBox_Host->currentText();
    ComboBox_Host->clear();
    ComboBox_Host->addItems(m->GetAvailableComputers());
    ComboBox_Host->setEditText(text);
}

void TFormCaptureServer::FillHostListIfEmpty() {
    TKTR_LANConnectionManager* m = GetLANConnectionManager();
    if (!m || ComboBox_Host->count() > 0)
        return;
    const QString text = ComboBox_Host->currentText();
    const QStringList computers = m->GetAvailableComputers();
    ComboBox_Host->addItems(computers);
    if (text.trimmed().isEmpty() && !computers.isEmpty()) {
        ComboBox_Host->setEditText(computers.front());
        ApplyHost();
    } else {
        ComboBox_Host->setEditText(text);
    }
}

void TFormCaptureServer::RestoreDefault(QLineEdit* Field) {
    const float value = Field == Edit_ObjectDelta ? 0.01f : Field == Edit_MaxDistance ? 0.1f : Field == Edit_MinSize ? 0.0f : 1.0f;
    Field->setText(NumberText(value));
    ApplyNumbers();
}

void TFormCaptureServer::ApplyNumbers() {
    TCaptureBlobSettings& b = FCapturedObjectList.Settings;
    ReadNumber(Edit_MaxDistance, b.MaxDelta_Distance);
    ReadNumber(Edit_ObjectDelta, b.MaxDelta_Object);
    ReadNumber(Edit_MinSize, b.ObjectSize_Min);
    ReadNumber(Edit_MaxSize, b.ObjectSize_Max);
}

void TFormCaptureServer::CheckBox_EnabledClick() {
    FEnabled = CheckBox_Enabled->isChecked();
    FControl->SetConnected(false);
    FMotionCaptureSocketEnabled_Soll = false;
    FMulticastSocketEnabled_Soll = false;
    if (!FEnabled)
        return;
    ApplyPort();
    NextTimeToTryConnect = ProgramClockMS();
    NextIdleActionTime = 0;
}

// ---------------------------------------------------------------------------
// The control connection

void TFormCaptureServer::SendControl(const QString& Text) {
    if (FControl->Connected())
        FControl->SendWide(Text.constData(), int(Text.size()));
}

void TFormCaptureServer::ControlConnected_Event() {
    Log(QStringLiteral("Connected"));
    FControlDecoder.Reset();
    FControlInput.clear();
    FPingInProgress = false;
    FPingNextPingTime = ProgramClockMS();
    FPingTime = -1;
    Log(QStringLiteral(" -> Requesting motion-capture socket connection data"));
    SendControl(QStringLiteral("^RequestMotionCaptureServerConnectionData\u00B0"));
}

void TFormCaptureServer::ControlDisconnected_Event() {
    Log(QStringLiteral("Disconnected"));
    FControlDecoder.Reset();
    FControlInput.clear();
    FMotionCaptureSocketEnabled_Soll = false;
    FMulticastSocketEnabled_Soll = false;
    OpenOrCloseMotionCaptureSocket();
}

void TFormCaptureServer::ControlRead(const QByteArray& Bytes) {
    // The stream is cut anywhere: a character's first byte and the start of
    // a message wait for the rest.
    FControlInput += FControlDecoder.Decode(Bytes);
    QString& in = FControlInput;
    static const char16_t* const Keywords[] = {
        u"^RequestPing=", u"^DeliverInteractivityServerConnectionData=", u"^DeliverMotionCaptureServerConnectionData=",
        u"^SendPING=", u"^Authentification:", u"^SendSystemPowerOFF\u00B0", u"^SendExitProgram\u00B0",
        u"^Deliver_LiveClockStreamTimes=",
    };
    // The start of a known message whose end has not come yet.
    const auto waitsForItsRest = [&] {
        for (const char16_t* k : Keywords) {
            const QString keyword = QString::fromUtf16(k);
            if (keyword.startsWith(in, Qt::CaseInsensitive))
                return true;
            if (in.startsWith(keyword, Qt::CaseInsensitive) && TKTR_LANConnectionManager::KeywordHasEndTag(keyword) &&
                !in.contains(KTRNETEndTag()))
                return true;
        }
        return false;
    };
    const auto take = [&](const char16_t* Keyword, QString& Params) {
        return TKTR_LANConnectionManager::ExtractCommandString(
            QString::fromUtf16(Keyword), in, Params, TKTR_LANConnectionManager::KeywordHasEndTag(QString::fromUtf16(Keyword)));
    };
    const auto split = [](const QString& Params, QString& IP, QString& Port) {
        const qsizetype at = Params.indexOf(QLatin1Char(';'));
        IP = (at < 0 ? Params : Params.left(at)).trimmed();
        Port = (at < 0 ? QString() : Params.mid(at + 1)).remove(QLatin1Char(';')).trimmed();
    };
    QString p;
    while (!in.isEmpty()) {
        if (take(u"^RequestPing=", p)) {
            SendControl(QStringLiteral("^RequestPing=") + p + QStringLiteral("\u00B0||\u00B0"));
        } else if (take(u"^DeliverInteractivityServerConnectionData=", p)) {
            split(p, FUsedMulticastIP, FUsedMulticastPort);
            Log(QStringLiteral("Received multicast socket connection data: [") + FUsedMulticastIP + QLatin1Char(':') +
                FUsedMulticastPort + QLatin1Char(']'));
            FMulticastSocketEnabled_Soll = !FUsedMulticastIP.isEmpty() && !FUsedMulticastPort.isEmpty();
        } else if (take(u"^DeliverMotionCaptureServerConnectionData=", p)) {
            QString ip, port;
            split(p, ip, port);
            // The reports go where the server says: an IPv4 address and a
            // port of 1 to 65535, or nowhere (both empty: the server has no
            // capture socket). Anything else (a port that would wrap round
            // to another one) is refused and the target stays.
            bool portOk = false;
            const uint portNumber = port.toUInt(&portOk);
            const bool nowhere = ip.isEmpty() && port.isEmpty();
            if (!nowhere && (!portOk || portNumber < 1 || portNumber > 65535 ||
                             QHostAddress(ip).protocol() != QAbstractSocket::IPv4Protocol)) {
                QString text = p;
                if (text.size() > 100)
                    text = text.left(99) + QStringLiteral("...");
                Log(QStringLiteral("Refused motion-capture socket connection data: [") + text +
                    QStringLiteral("]; the target stays ") + MotionCaptureTarget());
                continue;
            }
            FMotionCaptureSendSocketIP = ip;
            FMotionCaptureSendSocketPort = nowhere ? QString() : QString::number(portNumber);
            Log(QStringLiteral("Received motion-capture socket connection data: [") + FMotionCaptureSendSocketIP +
                QLatin1Char(':') + FMotionCaptureSendSocketPort + QLatin1Char(']'));
            // Closed now; the next idle step opens it to the new target.
            FMotionCaptureSocketEnabled_Soll = false;
            OpenOrCloseMotionCaptureSocket();
            FMotionCaptureSocketEnabled_Soll =
                !FMotionCaptureSendSocketIP.isEmpty() && !FMotionCaptureSendSocketPort.isEmpty();
            NextIdleActionTime = 0;
        } else if (take(u"^SendPING=", p)) {
            const int64_t now = ProgramClockMS();
            FPingInProgress = false;
            FPingNextPingTime = now;
            FPingTime = int32_t(now - FPingSendTime);
        } else if (take(u"^Authentification:", p)) {
            const QString version = p.section(QLatin1Char(';'), 0, 0).trimmed();
            if (version.toInt() != KTRNETProtocolVersion) {
                Label_Status->setText(KTRNETVersionMismatchText(version.toInt()));
                Log(Label_Status->text());
                in.clear();
                FControl->SetConnected(false);
                NextIdleActionTime = 0;
                return;
            }
        } else if (take(u"^SendSystemPowerOFF\u00B0", p)) {
            // A computer-wide order: the capture front end's switch decides.
            if (TZRL_RemoteCommands_Manager* m = RemoteCommands_Manager())
                m->ExecuteCommand(QStringLiteral(".FORCED_SHUTDOWN_SYSTEM"), TRemoteCommandOrigin::MotionCapture);
        } else if (take(u"^SendExitProgram\u00B0", p)) {
            if (OnCloseProgramRequest)
                OnCloseProgramRequest();
        } else if (take(u"^Deliver_LiveClockStreamTimes=", p)) {
            if (TKTR_LANConnectionManager* m = GetLANConnectionManager())
                m->LiveClockStreams_EvaluateSyncString(p);
        } else if (waitsForItsRest()) {
            break;
        } else {
            QString text = in;
            if (text.size() > 100)
                text = text.left(99) + QStringLiteral("...");
            Log(QStringLiteral("Received unknown command: [") + text + QLatin1Char(']'));
            in.clear();
        }
    }
    QString reason;
    if (!CheckKTRNETPendingInput(in, reason)) {
        Log(reason);
        in.clear();
        FControl->SetConnected(false);
        NextIdleActionTime = 0;
    }
}

// ---------------------------------------------------------------------------
// Idle action

void TFormCaptureServer::IdleAction(int64_t IdleTime) {
    TFormKTRToolsWindow::IdleAction(IdleTime);
    try {
        if (IdleTime - NextIdleActionTime >= 0) {
            NextIdleActionTime = IdleTime + 2000;
            IdleStep(ProgramClockMS());
        }
        const int64_t frame = FCapturedFrameNr.load();
        if (frame != FCapturedFrameNr_Merker) {
            FCapturedFrameNr_Merker = frame;
            Label_FrameNr->setText(QStringLiteral("Nr=") + QString::number(frame));
            Label_In->setText(QStringLiteral("In=") + QString::number(FCapturedObjectList.Count()));
            Label_Filtered->setText(QStringLiteral("Filtered[S=") + QString::number(FCapturedObjectList.FilteredOut_ToSmall()) +
                                    QStringLiteral(", B=") + QString::number(FCapturedObjectList.FilteredOut_ToBig()) +
                                    QStringLiteral(", M=") + QString::number(FCapturedObjectList.LeftOut_TooMany()) +
                                    QLatin1Char(']'));
            if (!ListBox_CapturedObjects->hasFocus() && IdleTime - ListBox_CapturedObjects_NextUpdateTime >= 0) {
                ListBox_CapturedObjects_NextUpdateTime = IdleTime + 100;
                {
                    std::lock_guard g(FCapturedObjectStringList_CS);
                    FCapturedObjectInfoStringList_Cached = FCapturedObjectInfoStringList;
                }
                ListBox_CapturedObjects->clear();
                ListBox_CapturedObjects->addItems(FCapturedObjectInfoStringList_Cached);
            }
        }
    } catch (const std::exception& e) {
        Log(QStringLiteral("TFormCaptureServer.IdleAction exception: ") + QString::fromUtf8(e.what()));
    }
}

void TFormCaptureServer::IdleStep(int64_t Now) {
    if (FEnabled != FControl->Connected() && Now - NextTimeToTryConnect >= 0) {
        NextTimeToTryConnect = Now + 10000;
        if (FEnabled && !FHost.isEmpty()) {
            FControl->SetHost(FHost);
            FControl->SetPort(FPort);
            FControl->SetConnected(true);
        } else {
            FControl->SetConnected(false);
        }
    }
    const bool connected = FControl->Connected();
    CheckBox_Connected->setChecked(connected);
    if (!connected) {
        CheckBox_Connected->setText(QStringLiteral("Connected"));
    } else if (FPingTime != FPingTimeShown) {
        FPingTimeShown = FPingTime;
        CheckBox_Connected->setText(FPingTime > 1999
                                        ? QStringLiteral("Connected (Timeout: ") + QString::number(30000 - FPingTime) +
                                              QStringLiteral("ms)")
                                        : QStringLiteral("Connected (Ping: ") + QString::number(FPingTime) +
                                              QStringLiteral("ms)"));
    }
    const int state = (connected ? 1 : 0) | (FEnabled ? 2 : 0);
    if (state != FCaptionState) {
        FCaptionState = state;
        setWindowTitle(state == 3   ? QStringLiteral("KTR-Capture server (ON)")
                       : FEnabled ? QStringLiteral("KTR-Capture server (connecting...)")
                                  : QStringLiteral("KTR-Capture server"));
    }
    OpenOrCloseMotionCaptureSocket();
    // The picture runs while reports can go out.
    if (FMotionCaptureSocketEnabled_Ist && !FPipeline)
        StartPicture();
    else if (!FMotionCaptureSocketEnabled_Ist && FPipeline)
        StopPicture();
    if (connected && Now - FPingNextPingTime > 2000) {
        if (FPingInProgress) {
            if (Now - FPingNextPingTime < 30001) {
                FPingTime = int32_t(Now - FPingSendTime);
            } else {
                FPingInProgress = false;
                FControl->SetConnected(false);
            }
        } else {
            SendControl(QStringLiteral("^RequestPING\u00B0"));
            FPingInProgress = true;
            FPingSendTime = Now;
        }
    }
}

void TFormCaptureServer::OpenOrCloseMotionCaptureSocket() {
    if (FMotionCaptureSocketEnabled_Soll && !FMotionCaptureSocketEnabled_Ist) {
        // The reports leave from a port of their own: the show server may
        // run on this computer and listen on the target port itself.
        auto socket = std::make_unique<QUdpSocket>();
        if (socket->bind(QHostAddress(QHostAddress::AnyIPv4), 0)) {
            FMotionCaptureSendSocket = std::move(socket);
            FMotionCaptureSocketEnabled_Ist = true;
            Log(QStringLiteral("MotionCapture socket initialized to: ") + FMotionCaptureSendSocketIP + QLatin1Char(':') +
                FMotionCaptureSendSocketPort + QStringLiteral(" (") +
                QString::number(FMotionCaptureSendSocket->socketDescriptor()) + QLatin1Char(')'));
        } else {
            Log(QStringLiteral("MotionCapture socket failed: ") + socket->errorString());
        }
    } else if (!FMotionCaptureSocketEnabled_Soll && FMotionCaptureSocketEnabled_Ist) {
        FMotionCaptureSendSocket.reset();
        FMotionCaptureSocketEnabled_Ist = false;
        Log(QStringLiteral("MotionCapture socket closed"));
    }
}

// ---------------------------------------------------------------------------
// Pictures

void TFormCaptureServer::StartPicture() {
    QString error;
    const QString description = FPipelineText +
                                QStringLiteral(" ! videoconvert ! video/x-raw,format=BGRA ! queue name=capture_out "
                                               "max-size-buffers=1 leaky=downstream");
    std::unique_ptr<gst::TPipeline> pipeline = gst::TPipeline::FromLaunch(description, &error);
    if (!pipeline) {
        Log(QStringLiteral("Picture source failed: ") + error);
        return;
    }
    auto sink = std::make_unique<gst::TAppSinkReader>(
        QStringLiteral("capture_sink"),
        [this, alive = std::weak_ptr<std::atomic<bool>>(FAlive)](const uint8_t* Data, size_t Size, int64_t) {
            // The pipeline's thread: only the newest frame waits.
            const QString caps = FSink ? FSink->StreamCaps() : QString();
            const std::vector<gst::TCapsStructure> s = gst::ParseCaps(caps);
            if (s.empty())
                return true;
            const int w = s.front().Fields.value(QStringLiteral("width")).toInt();
            const int h = s.front().Fields.value(QStringLiteral("height")).toInt();
            if (w <= 0 || h <= 0 || Size < size_t(w) * size_t(h) * 4)
                return true;
            std::lock_guard g(FPendingLock);
            FPendingFrame = QByteArray(reinterpret_cast<const char*>(Data), qsizetype(w) * h * 4);
            FPendingWidth = w;
            FPendingHeight = h;
            if (!FPendingPosted) {
                FPendingPosted = true;
                // Through the program's own hand-over queue, under a lock
                // both threads see; the window may be gone when it runs.
                RunOnMainThread([this, alive] {
                    if (alive.lock())
                        TakePendingFrame();
                });
            }
            return true;
        });
    const gst::TElementPtr out = pipeline->ElementByName(QStringLiteral("capture_out"));
    if (!sink->Element() || !out || !pipeline->AddElement(sink->Element()) ||
        !gst::LinkPads(gst::ElementPad(out, QStringLiteral("src")), gst::ElementPad(sink->Element(), QStringLiteral("sink")),
                       true)) {
        Log(QStringLiteral("Picture source failed: the frames cannot be taken"));
        return;
    }
    FSink = std::move(sink);
    FPipeline = std::move(pipeline);
    if (!gst::PipelineSetStateAsync(*FPipeline, gst::TPipelineState::Playing)) {
        Log(QStringLiteral("Picture source failed to start: ") + FPipelineText);
        StopPicture();
        return;
    }
    Log(QStringLiteral("Picture source started: ") + FPipelineText);
}

void TFormCaptureServer::StopPicture() {
    if (!FPipeline)
        return;
    FPipeline->SetStateAndWait(gst::TPipelineState::Null, 5000);
    FPipeline.reset();
    FSink.reset();
    std::lock_guard g(FPendingLock);
    FPendingFrame.clear();
}

void TFormCaptureServer::TakePendingFrame() {
    QByteArray frame;
    int32_t w = 0, h = 0;
    {
        std::lock_guard g(FPendingLock);
        frame.swap(FPendingFrame);
        w = FPendingWidth;
        h = FPendingHeight;
        FPendingPosted = false;
    }
    if (!frame.isEmpty())
        ProcessThisFrameBGRA(FProcessingAddress, reinterpret_cast<const uint8_t*>(frame.constData()), w, h, w * 4);
}

int TFormCaptureServer::ProcessThisFrameBGRA(int32_t SourceAddress, const uint8_t* Bits, int32_t Width,
                                             int32_t Height, int32_t BytesPerLine) {
    if (!FControl->Connected() || !FMotionCaptureSocketEnabled_Ist || SourceAddress != FProcessingAddress || !Bits)
        return 1;
    if (!FCapturedObjectList.ProcessFrameBGRA(Bits, Width, Height, BytesPerLine))
        return 1;
    QStringList messages, info;
    FCapturedObjectList.BuildSendingStringList(messages, info, int64_t(Width) * Height);
    {
        std::lock_guard g(FCapturedObjectStringList_CS);
        FCaptureObjectCommandStringList = messages;
        FCapturedObjectInfoStringList = info;
    }
    const QHostAddress target(FMotionCaptureSendSocketIP);
    const uint16_t port = uint16_t(FMotionCaptureSendSocketPort.toUInt());
    for (const QString& m : std::as_const(messages))
        if (FMotionCaptureSendSocket->writeDatagram(nethelp::TextToAnsi(m), target, port) > 0)
            ++FDatagramsSent;
    ++FCapturedFrameNr;
    return 0;
}

} // namespace marlith
