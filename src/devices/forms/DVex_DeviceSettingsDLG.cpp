/*
 * Builds and runs a modal window with four pages: device settings, the last status answers, the
 * adapter software download and the IR commands. DisplayActualDeviceSettings is the hub: it finds
 * the device by number or else by address, scans it and fills the widgets while FDisplaying is
 * set, so that filling is not taken for editing. Setting edits stay in the widgets until
 * TransferValuesToProject writes them to the device and displays it again. The IR page works apart
 * from this, on its own pulse buffer and .IRC files. TDVEXDeviceSettingsDLG::Execute is the way
 * in, also for the IR command editor.
 */
#include "devices/forms/DVex_DeviceSettingsDLG.h"

#include "core/Datei_SectionItem.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/MessageBox.h"
#include "devices/DVex_Manager.h"
#include "devices/forms/DVex_CommandEditors.h"
#include "platform/os/SaveFileCommit.h"

#include <QCheckBox>
#include <QDataStream>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <memory>
#include <thread>

namespace marlith {

namespace {

// The trailing "s" is what ReadTime strips again, so a time shown in an entry can be read back
// unchanged. TransferValuesToProject also compares two such texts to find out whether the device
// limited a value.
QString TimeText(int32_t MS) {
    return MSToTimeStr_SC(MS) + QLatin1Char('s');
}

// Parses an entry written by TimeText or typed by the operator; the "s" is optional, in either
// case, and blanks around the number or before the "s" do not matter. On false MS keeps its old
// value, so callers must look at the result before using it.
bool ReadTime(const QString& Text, int32_t& MS) {
    QString t = Text.trimmed();
    if (t.endsWith(QLatin1Char('s'), Qt::CaseInsensitive))
        t.chop(1);
    int64_t v = 0;
    if (!TimeTextToMS(v, t.trimmed(), false))
        return false;
    // The parser delivers 64 bits and the devices take 32. Clamping first makes a huge entry
    // saturate instead of wrapping: 3000000000 becomes 2147483647, where a plain cast would turn
    // it negative.
    MS = int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    return true;
}

// Takes the first run of digits with an optional minus and ignores the text around it, so "80%"
// gives 80 and "about 12 or 15" gives 12. Fractions are cut, not rounded: "99.5%" gives 99.
bool FirstInteger(const QString& Text, int32_t& Value) {
    static const QRegularExpression number(QStringLiteral("-?\\d+"));
    const QRegularExpressionMatch m = number.match(Text);
    if (!m.hasMatch())
        return false;
    // The pattern puts no limit on the number of digits, so a match can still be too large for an
    // int; toInt then reports failure and the entry counts as unreadable.
    bool ok = false;
    Value = m.captured().toInt(&ok);
    return ok;
}

// Which parameters each parameter box stands for.
TDVEXParameterUpdateList BoxParameters(int32_t Box) {
    using F = TForm_DVEXDeviceSettingsDLG;
    // Used in both directions: to tick the boxes from a device's update list and to build that
    // list from the boxes. A new parameter box needs its case here, otherwise ticking it adds
    // nothing to the list.
    switch (Box) {
    case F::pbBrightness:
        return DVEXParameterBit(ppBrightness);
    case F::pbSlideNr:
        return DVEXParameterBit(ppSlideNr);
    case F::pbAutoFocus:
        return DVEXParameterBit(ppAutoFocus);
    case F::pbShutter:
        return DVEXParameterBit(ppShutter);
    case F::pbAutoShutter:
        return DVEXParameterBit(ppAutoShutter);
    case F::pbHighLight:
        return DVEXParameterBit(ppHighLight);
    case F::pbBlockFocus:
        return DVEXParameterBit(ppBlockFocus);
    case F::pbBlockKeys:
        return DVEXParameterBit(ppBlockKeys);
    case F::pbStandby:
        return DVEXParameterBit(ppStandby);
    case F::pbRelais:
        return DVEXParameterBit(ppRelais);
    // One box stands for two parameters, the data byte and the command byte. That is why the
    // display compares the masked list with the whole mask: with just one of the two bits set the
    // box stays unticked.
    case F::pbRS232:
        return DVEXParameterBit(ppRS232_SendDataByteToAdapter) |
               DVEXParameterBit(ppRS232_SendCommandByteToAdapter);
    case F::pbIR:
        return DVEXParameterBit(ppIR_SendCommandByteToAdapter);
    }
    return 0;
}

// Created by Initialize_DVEXDeviceSettings_DLG and destroyed by Finalize_DVEXDeviceSettings_DLG;
// DVEXDeviceSettingsDLG hands out a plain pointer that is valid between the two.
std::unique_ptr<TDVEXDeviceSettingsDLG> TheDialog;
// Replaces the file dialog of "Load values" while it holds a function; when it is empty the normal
// dialog asks.
std::function<QString()> ProjectFileChooser;
// The last IR command file used, for the program's run.
QString LastIRFileName;

} // namespace

// ---------------------------------------------------------------------------
// ".IRC" files: little-endian version, modulation, count, pulse bytes and
// the description as a character count and UTF-16 characters.

bool SaveDVEXIRCommandFile(const QString& FileName, const TDVEXIRCommandData& Data) {
    // Written beside and put in place: a failed write leaves the old file.
    QSaveFile f(FileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QDataStream s(&f);
    // QDataStream writes big-endian by default, so saving and loading must both set the byte order
    // before the first number passes through.
    s.setByteOrder(QDataStream::LittleEndian);
    // The leading 1 is the version that LoadDVEXIRCommandFile insists on. Three pulses with the
    // description "TV" make 23 bytes: 12 for these three numbers, 3 pulse bytes, 4 for the
    // character count and 2 for each character.
    s << qint32(1) << qint32(Data.Modulation) << qint32(Data.Pulses.size());
    // Raw bytes carry no length of their own; the count written just before is what tells the
    // reader where the pulses end.
    s.writeRawData(reinterpret_cast<const char*>(Data.Pulses.data()), int(Data.Pulses.size()));
    s << qint32(Data.Description.size());
    for (QChar c : Data.Description)
        s << quint16(c.unicode());
    // The stream keeps its first error, so one test here covers all the writes above. Cancelling
    // makes QSaveFile drop its temporary file instead of putting it in place.
    if (s.status() != QDataStream::Ok) {
        f.cancelWriting();
        return false;
    }
    return os::CommitSaveFile(f);
}

// Reads into locals and fills Data at the very end, so a missing, cut off or foreign file returns
// false and leaves the caller's data as it was.
bool LoadDVEXIRCommandFile(const QString& FileName, TDVEXIRCommandData& Data) {
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QDataStream s(&f);
    s.setByteOrder(QDataStream::LittleEndian);
    qint32 version = 0, modulation = 0, count = 0;
    // The header must be checked before the vector below is sized from it, or a damaged count
    // would decide how much memory is requested.
    s >> version >> modulation >> count;
    // The editor holds 300 pulses; a file that declares more is refused.
    if (s.status() != QDataStream::Ok || version != 1 || count < 0 || count > DVEXIRMaxPulses)
        return false;
    std::vector<uint8_t> pulses(static_cast<size_t>(count));
    // A short read does not give the full count: with 10 pulses declared and 6 bytes left the
    // result is 6 and the load fails.
    if (s.readRawData(reinterpret_cast<char*>(pulses.data()), count) != count)
        return false;
    qint32 chars = 0;
    s >> chars;
    // The file size is a generous upper bound, since each character takes two bytes. It keeps a
    // damaged count from driving the reserve and the loop below far beyond what the file could
    // contain.
    if (s.status() != QDataStream::Ok || chars < 0 || chars > f.size())
        return false;
    QString description;
    description.reserve(chars);
    for (qint32 i = 0; i < chars; ++i) {
        quint16 c = 0;
        s >> c;
        description += QChar(c);
    }
    // Reading past the end sets the stream's status and delivers zeros, so a description that was
    // cut off shows up here rather than inside the loop.
    if (s.status() != QDataStream::Ok)
        return false;
    Data.Modulation = modulation;
    Data.Pulses = std::move(pulses);
    Data.Description = description;
    return true;
}

// ---------------------------------------------------------------------------

TForm_DVEXDeviceSettingsDLG::TForm_DVEXDeviceSettingsDLG(TDVexManager& Manager, QWidget* Owner)
    : QDialog(Owner), FManager(Manager) {
    setWindowTitle(QStringLiteral("D-VEX-device settings"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // Widgets get a parent as they are created, so Qt deletes them with the form; the member
    // pointers do not own anything.
    auto* main = new QVBoxLayout(this);

    auto* device = new QGroupBox(QStringLiteral("Device"), this);
    auto* dl = new QHBoxLayout(device);
    dl->addWidget(new QLabel(QStringLiteral("Scanned device-type"), device));
    Edit_DevType = new QLineEdit(device);
    Edit_DevType->setReadOnly(true);
    Edit_DevType->setToolTip(QStringLiteral("Scanned device type and additional information"));
    // Wide enough for "no device found" and a device name; longer version
    // texts show from their start (the full text is in the hint).
    Edit_DevType->setMinimumWidth(Edit_DevType->fontMetrics().horizontalAdvance(QStringLiteral("no device found")) +
                                  4 * Edit_DevType->fontMetrics().averageCharWidth());
    dl->addWidget(Edit_DevType, 1);
    auto* rescan = new QPushButton(QStringLiteral("RESCAN"), device);
    rescan->setToolTip(
        QStringLiteral("Scan device type and infos and display currently active values (Also UNDO changes)"));
    dl->addWidget(rescan);
    Panel_DeviceSelector = new QWidget(device);
    auto* sl = new QHBoxLayout(Panel_DeviceSelector);
    auto* prev = new QPushButton(QStringLiteral("<"), Panel_DeviceSelector);
    MouseUpDownEdit_DevNo = new QLineEdit(QStringLiteral("0"), Panel_DeviceSelector);
    MouseUpDownEdit_DevNo->setToolTip(QStringLiteral("Actual device number"));
    auto* next = new QPushButton(QStringLiteral(">"), Panel_DeviceSelector);
    sl->addWidget(prev);
    sl->addWidget(MouseUpDownEdit_DevNo);
    sl->addWidget(next);
    sl->addWidget(new QLabel(QStringLiteral("D-VEX-address"), Panel_DeviceSelector));
    auto* prevAddress = new QPushButton(QStringLiteral("<"), Panel_DeviceSelector);
    MouseUpDownEdit_MasterVDVexAddress = new QLineEdit(Panel_DeviceSelector);
    MouseUpDownEdit_MasterVDVexAddress->setToolTip(QStringLiteral(
        "Actual D-VEX-address and serial device (Letter = serial device, digit = D-VEX-address)"));
    auto* nextAddress = new QPushButton(QStringLiteral(">"), Panel_DeviceSelector);
    sl->addWidget(prevAddress);
    sl->addWidget(MouseUpDownEdit_MasterVDVexAddress);
    sl->addWidget(nextAddress);
    // Kept as members so that code outside this constructor can reach the two address buttons; the
    // device number buttons stay local.
    Button_PrevVDVexAddress = prevAddress;
    Button_NextVDVexAddress = nextAddress;
    dl->addWidget(Panel_DeviceSelector);
    main->addWidget(device);

    // Other code addresses the pages by position: tooltips are set for 1 and 2, and the IR command
    // editor opens page 3. The addTab calls below must therefore keep their order.
    PageControl_Main = new QTabWidget(this);
    PageControl_Main->setToolTip(QStringLiteral("Settings of device"));
    main->addWidget(PageControl_Main);

    // Page 0: settings.
    Panel_Settings = new QWidget(PageControl_Main);
    auto* pl = new QGridLayout(Panel_Settings);
    Button_Assign = new QPushButton(QStringLiteral("ASSIGN"), Panel_Settings);
    Button_AssignToAllSelected =
        new QPushButton(QStringLiteral("Assign to all selected devices"), Panel_Settings);
    Button_Undo = new QPushButton(QStringLiteral("UNDO"), Panel_Settings);
    Button_SetDefaultValues = new QPushButton(QStringLiteral("Standard values"), Panel_Settings);
    pl->addWidget(Button_Assign, 0, 0);
    pl->addWidget(Button_AssignToAllSelected, 0, 1);
    pl->addWidget(Button_Undo, 0, 2);
    pl->addWidget(Button_SetDefaultValues, 0, 3);
    Button_LoadValues = new QPushButton(QStringLiteral("Load values"), Panel_Settings);
    pl->addWidget(Button_LoadValues, 0, 4);

    GroupBox_Tray = new QGroupBox(QStringLiteral("Tray settings"), Panel_Settings);
    auto* tl = new QGridLayout(GroupBox_Tray);
    Edit_TransportTime = new QLineEdit(GroupBox_Tray);
    Edit_RandomOffset = new QLineEdit(GroupBox_Tray);
    Edit_TraySize = new QLineEdit(GroupBox_Tray);
    CheckBox_RandomAccess = new QCheckBox(QStringLiteral("Random access"), GroupBox_Tray);
    CheckBox_RoundTray = new QCheckBox(QStringLiteral("Round tray"), GroupBox_Tray);
    tl->addWidget(new QLabel(QStringLiteral("Transport duration"), GroupBox_Tray), 0, 0);
    tl->addWidget(Edit_TransportTime, 0, 1);
    tl->addWidget(new QLabel(QStringLiteral("Random offset "), GroupBox_Tray), 1, 0);
    tl->addWidget(Edit_RandomOffset, 1, 1);
    tl->addWidget(new QLabel(QStringLiteral("tray size"), GroupBox_Tray), 2, 0);
    tl->addWidget(Edit_TraySize, 2, 1);
    tl->addWidget(CheckBox_RandomAccess, 3, 0);
    tl->addWidget(CheckBox_RoundTray, 3, 1);
    pl->addWidget(GroupBox_Tray, 1, 0, 1, 2);

    GroupBox_Lamp = new QGroupBox(QStringLiteral("Lamp settings"), Panel_Settings);
    auto* ll = new QGridLayout(GroupBox_Lamp);
    Edit_Afterglow = new QLineEdit(GroupBox_Lamp);
    Edit_Output = new QLineEdit(GroupBox_Lamp);
    ll->addWidget(new QLabel(QStringLiteral("Afterglow-duration"), GroupBox_Lamp), 0, 0);
    ll->addWidget(Edit_Afterglow, 0, 1);
    ll->addWidget(new QLabel(QStringLiteral("Maximum output"), GroupBox_Lamp), 1, 0);
    ll->addWidget(Edit_Output, 1, 1);
    pl->addWidget(GroupBox_Lamp, 1, 2, 1, 2);

    auto* mainGroup = new QGroupBox(QStringLiteral("Main"), Panel_Settings);
    auto* ml = new QGridLayout(mainGroup);
    // Captions, hints and buttons share one index, which is also the device class:
    // ClassButtonClick receives it and TransferValuesToProject casts it to TDVEXDeviceClass.
    // Reordering one of the arrays would store the wrong class.
    static const char* const classHints[5] = {"Device is a projector (connected to a DVLane-Adapter)",
                                              "Device is an 0-10V-adapter", "Device is an Relais-adapter",
                                              "Device is an RS232 / MIDI-adapter", "Device is an IR-adapter"};
    static const char* const classCaptions[5] = {"Projector", "0-10V", "Relais", "RS232 / MIDI", "IR"};
    for (int32_t c = 0; c < 5; ++c) {
        auto* b = new QPushButton(QLatin1String(classCaptions[c]), mainGroup);
        b->setCheckable(true);
        b->setAutoExclusive(true);
        b->setToolTip(QLatin1String(classHints[c]));
        // Connected to clicked, which setChecked does not emit. Code that checks a class button
        // itself must call ClassButtonClick afterwards, as the display and the standard values do.
        connect(b, &QPushButton::clicked, this, [this, c] { ClassButtonClick(c); });
        ml->addWidget(b, 0, c);
        ClassButtons[size_t(c)] = b;
    }
    // Gives the exclusive group a checked member from the start, so that the transfer finds a
    // class even before a device has been displayed.
    ClassButtons[0]->setChecked(true);
    Edit_Name = new QLineEdit(mainGroup);
    Edit_Name->setPlaceholderText(QStringLiteral("Device name"));
    Edit_Name->setToolTip(QStringLiteral("Name of the device"));
    Edit_AssignedAddress = new QLineEdit(mainGroup);
    ml->addWidget(Edit_Name, 1, 0, 1, 3);
    ml->addWidget(new QLabel(QStringLiteral("Assigned D-VEX-address"), mainGroup), 1, 3);
    ml->addWidget(Edit_AssignedAddress, 1, 4);
    pl->addWidget(mainGroup, 2, 0, 1, 4);

    auto* used = new QGroupBox(QStringLiteral("Used Parameters"), Panel_Settings);
    used->setToolTip(
        QStringLiteral("Enable all parameters which you want to be transmitted to the projector"));
    auto* ul = new QGridLayout(used);
    // The position of a caption is the number of its box, and BoxParameters decides by that
    // number; a caption moved here without its pb constant would switch a different parameter than
    // the one it names.
    static const char* const boxCaptions[pbCount] = {"Brightness (recommended)",
                                                     "Slide no. (recommended)",
                                                     "Autofocus",
                                                     "Shutter",
                                                     "Autoshutter",
                                                     "Highlight",
                                                     "Block focus",
                                                     "Block keys",
                                                     "Standby",
                                                     "Relays",
                                                     "RS232 / MIDI",
                                                     "IR"};
    // Three parameters a row, each in two columns: its box, and for the five
    // options the option's "ON" box right beside it.
    for (int32_t b = 0; b < pbCount; ++b) {
        auto* box = new QCheckBox(QLatin1String(boxCaptions[b]), used);
        // Box 7, for example, lands in row 7 / 3 = 2 and column 2 * (7 % 3) = 2. The odd column to
        // its right stays free for the "ON" box.
        ul->addWidget(box, b / 3, 2 * (b % 3));
        // toggled also fires when code changes the box. NotifyValuesChanged sorts that out with
        // FDisplaying, so filling code has to set the flag first.
        connect(box, &QCheckBox::toggled, this, [this] { NotifyValuesChanged(); });
        ParameterBoxes[size_t(b)] = box;
    }
    ParameterBoxes[pbStandby]->setToolTip(
        QStringLiteral("Send out standby commands (causes problems with older Ektapro models!)"));
    // In the order of OptionBoxes.
    static const int32_t optionParameter[5] = {pbAutoFocus, pbHighLight, pbAutoShutter, pbBlockKeys,
                                               pbBlockFocus};
    for (int32_t o = 0; o < 5; ++o) {
        const int32_t b = optionParameter[o];
        auto* box = new QCheckBox(QStringLiteral("ON"), used);
        box->setToolTip(QLatin1String(boxCaptions[b]) + QStringLiteral(" on"));
        ul->addWidget(box, b / 3, 2 * (b % 3) + 1);
        connect(box, &QCheckBox::toggled, this, [this] { NotifyValuesChanged(); });
        OptionBoxes[size_t(o)] = box;
    }
    pl->addWidget(used, 3, 0, 1, 4);
    PageControl_Main->addTab(Panel_Settings, QStringLiteral("Settings"));

    // Page 1: the status the projector last reported, one group per answer.
    TabSheet_Info = new QWidget(PageControl_Main);
    auto* infl = new QGridLayout(TabSheet_Info);
    // Makes a group that stays hidden until DisplayStatusRequest finds its answer present. The
    // layout installed here is the one the two helpers below add to, so a group must come from
    // this helper before it can take labels or boxes.
    auto group = [this](const QString& Caption, QGridLayout* Layout, int Row, int Column) {
        auto* g = new QGroupBox(Caption, TabSheet_Info);
        new QVBoxLayout(g);
        Layout->addWidget(g, Row, Column);
        g->setVisible(false);
        return g;
    };
    auto label = [](QGroupBox* G) {
        auto* l = new QLabel(G);
        G->layout()->addWidget(l);
        return l;
    };
    // The boxes show what the projector reported and are disabled so that a click cannot change
    // them; setChecked still works on a disabled box.
    auto box = [](QGroupBox* G, const QString& Caption) {
        auto* b = new QCheckBox(Caption, G);
        b->setEnabled(false);
        G->layout()->addWidget(b);
        return b;
    };
    GroupBox_SystemReturn = group(QStringLiteral("SystemReturn"), infl, 0, 0);
    Label_PowerFrequency = label(GroupBox_SystemReturn);
    Label_TraySize = label(GroupBox_SystemReturn);
    Label_ActiveLamp = label(GroupBox_SystemReturn);
    CheckBox_srAutoFocus = box(GroupBox_SystemReturn, QStringLiteral("AutoFocus"));
    CheckBox_srAutoZero = box(GroupBox_SystemReturn, QStringLiteral("AutoZero"));
    CheckBox_srLowLamp = box(GroupBox_SystemReturn, QStringLiteral("LowLamp"));
    CheckBox_srHighLight = box(GroupBox_SystemReturn, QStringLiteral("HighLight"));
    CheckBox_srStandby = box(GroupBox_SystemReturn, QStringLiteral("Standby"));
    GroupBox_GetTrayPosition = group(QStringLiteral("GetTrayPosition"), infl, 0, 1);
    CheckBox_srSlideInGate = box(GroupBox_GetTrayPosition, QStringLiteral("SlideInGate"));
    Label_TrayPosition = label(GroupBox_GetTrayPosition);
    Label_TransportDuration = label(GroupBox_GetTrayPosition);
    GroupBox_GetKeys = group(QStringLiteral("GetKeys"), infl, 1, 1);
    Label_TimerwheelPos = label(GroupBox_GetKeys);
    GroupBox_GetSystemStatus = group(QStringLiteral("GetSystemStatus"), infl, 0, 2);
    CheckBox_srLamp1Defect = box(GroupBox_GetSystemStatus, QStringLiteral("Lamp1 defect"));
    CheckBox_srLamp2Defect = box(GroupBox_GetSystemStatus, QStringLiteral("Lamp2 defect"));
    CheckBox_srBusy = box(GroupBox_GetSystemStatus, QStringLiteral("Busy"));
    CheckBox_srZeroPos = box(GroupBox_GetSystemStatus, QStringLiteral("ZeroPos"));
    CheckBox_srSlideLiftMotorError = box(GroupBox_GetSystemStatus, QStringLiteral("SlideLiftMotorError"));
    CheckBox_srTrayTransportMotorError =
        box(GroupBox_GetSystemStatus, QStringLiteral("TrayTransportMotorError"));
    CheckBox_srCommandError = box(GroupBox_GetSystemStatus, QStringLiteral("CommandError"));
    CheckBox_srOverrunError = box(GroupBox_GetSystemStatus, QStringLiteral("OverrunError"));
    CheckBox_srBufferOverflowError = box(GroupBox_GetSystemStatus, QStringLiteral("BufferOverflowError"));
    CheckBox_srFramingError = box(GroupBox_GetSystemStatus, QStringLiteral("FramingError"));
    GroupBox_GetSystemReport = group(QStringLiteral("GetSystemReport"), infl, 1, 2);
    Label_Configuration = label(GroupBox_GetSystemReport);
    Label_SlideLiftCycles = label(GroupBox_GetSystemReport);
    GroupBox_SpecialCommands = group(QStringLiteral("Special EKTAPRO-commands"), infl, 1, 0);
    auto* reset = new QPushButton(QStringLiteral("Reset"), GroupBox_SpecialCommands);
    auto* clearErrors = new QPushButton(QStringLiteral("Clear error flags"), GroupBox_SpecialCommands);
    GroupBox_SpecialCommands->layout()->addWidget(reset);
    GroupBox_SpecialCommands->layout()->addWidget(clearErrors);
    connect(reset, &QPushButton::clicked, this, &TForm_DVEXDeviceSettingsDLG::SpeedButton_ResetSystemClick);
    connect(clearErrors, &QPushButton::clicked, this,
            &TForm_DVEXDeviceSettingsDLG::SpeedButton_ClearErrorFlagsClick);
    // Gives the spare height to the empty row below the groups, so that they stay together at the
    // top when some of them are hidden.
    infl->setRowStretch(2, 1);
    PageControl_Main->addTab(TabSheet_Info, QStringLiteral("D-VEX Info"));
    PageControl_Main->setTabToolTip(1, QStringLiteral("Additional D-VEX information of device"));

    // Page 2: the adapter software download.
    TabSheet_Download = new QWidget(PageControl_Main);
    auto* dll = new QVBoxLayout(TabSheet_Download);
    auto* download = new QGroupBox(QStringLiteral("Download device-driver"), TabSheet_Download);
    auto* dgl = new QGridLayout(download);
    dgl->addWidget(new QLabel(QStringLiteral("Transfered %"), download), 0, 0);
    ProgressBar_Transfer = new QProgressBar(download);
    dgl->addWidget(ProgressBar_Transfer, 0, 1);
    dgl->addWidget(new QLabel(QStringLiteral("Compared %"), download), 1, 0);
    ProgressBar_Compare = new QProgressBar(download);
    dgl->addWidget(ProgressBar_Compare, 1, 1);
    for (QProgressBar* b : {ProgressBar_Transfer, ProgressBar_Compare}) {
        b->setRange(0, 100);
        b->setValue(0);
    }
    Label_DownloadInfo = new QLabel(download);
    dgl->addWidget(Label_DownloadInfo, 2, 0, 1, 2);
    Button_Download = new QPushButton(QStringLiteral("Execute download..."), download);
    Button_Download->setToolTip(QStringLiteral("Update the adapters control-software"));
    dgl->addWidget(Button_Download, 3, 0, 1, 2);
    connect(Button_Download, &QPushButton::clicked, this, &TForm_DVEXDeviceSettingsDLG::Button_DownloadClick);
    dll->addWidget(download);
    dll->addStretch(1);
    PageControl_Main->addTab(TabSheet_Download, QStringLiteral("Driver download..."));
    PageControl_Main->setTabToolTip(2, QStringLiteral("Update the device-driver for DVLane-adapters"));

    // Page 3: the IR editor.
    auto* ir = new QWidget(PageControl_Main);
    auto* il = new QGridLayout(ir);
    il->addWidget(new QLabel(QStringLiteral("Command #"), ir), 0, 0);
    SpinEdit_IRCommandNo = new QSpinBox(ir);
    // 0 to 63 covers the 64 IR commands of a device. A start number from outside this range is
    // brought into it by the spin box.
    SpinEdit_IRCommandNo->setRange(0, 63);
    il->addWidget(SpinEdit_IRCommandNo, 0, 1);
    Button_IRTest = new QPushButton(QStringLiteral("Test..."), ir);
    il->addWidget(Button_IRTest, 0, 2);
    auto* irLoad = new QPushButton(QStringLiteral("Load..."), ir);
    auto* irSave = new QPushButton(QStringLiteral("Save..."), ir);
    auto* irRecord = new QPushButton(QStringLiteral("Record..."), ir);
    auto* irRead = new QPushButton(QStringLiteral("Read..."), ir);
    auto* irAssign = new QPushButton(QStringLiteral("Assign..."), ir);
    il->addWidget(irLoad, 0, 3);
    il->addWidget(irSave, 0, 4);
    il->addWidget(irRecord, 0, 5);
    il->addWidget(irRead, 0, 6);
    il->addWidget(irAssign, 0, 7);
    // The slots run long after this constructor has returned, so the filter text is captured by
    // value; a reference to this local would dangle.
    const QString irFilter = QStringLiteral("IR-Command-files (*.IRC)");
    connect(irLoad, &QPushButton::clicked, this, [this, irFilter] {
        const QString name = QFileDialog::getOpenFileName(this, QStringLiteral("Load IR-command..."),
                                                          LastIRFileName, irFilter);
        // An empty name means the dialog was cancelled, and the remembered file is kept.
        if (!name.isEmpty()) {
            LastIRFileName = name;
            LoadIRCommand(name);
        }
    });
    connect(irSave, &QPushButton::clicked, this, [this, irFilter] {
        const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Save IR-command..."),
                                                          LastIRFileName, irFilter);
        // SaveIRCommandAs remembers the name itself, because it may still append the extension.
        if (!name.isEmpty())
            SaveIRCommandAs(name);
    });
    // Record from a remote control (0), read from (1) and write to (2) the
    // adapter; the adapter answers nothing in this program.
    auto special = [this](int32_t Process) {
        // The number comes from an entry the operator can edit, so it is checked at each use
        // rather than trusted to match a device.
        const int32_t nr = DevNr();
        if (nr < 0 || nr >= DVEXDeviceCount)
            return;
        // When writing to the adapter, the buffer must first be filled from the grid, as edits
        // live in the grid cells alone until then.
        if (Process == 2 && !TakeIRDataFromGrid())
            return;
        // Modulation and count are passed as copies, so a call that fails leaves both members as
        // they were. The pulses go straight into the shared buffer.
        int32_t modulation = IR_Modulation;
        int32_t count = IR_ParametersCount;
        if (FManager.IRAdapter_Process_IRSpecialCommand(nr, Process, SpinEdit_IRCommandNo->value(),
                                                        modulation, IR_Parameters.data(), count) &&
            Process != 2) {
            IR_Modulation = modulation;
            // The count comes back from the call and is later used to index the buffer, hence the
            // limit before it is stored.
            IR_ParametersCount = std::clamp(count, 0, DVEXIRMaxPulses);
            DisplayIRData();
        }
        // Must come after DisplayIRData: a changed modulation value runs ModulationChanged, which
        // disables the Test button again.
        Button_IRTest->setEnabled(true);
    };
    // The helper is copied into each slot because the local variable is gone when the button is
    // clicked.
    connect(irRecord, &QPushButton::clicked, this, [special] { special(0); });
    connect(irRead, &QPushButton::clicked, this, [special] { special(1); });
    connect(irAssign, &QPushButton::clicked, this, [special] { special(2); });
    il->addWidget(new QLabel(QStringLiteral("Modulation:"), ir), 1, 0);
    SpinEdit_Modulation = new QSpinBox(ir);
    SpinEdit_Modulation->setRange(0, 1000000);
    il->addWidget(SpinEdit_Modulation, 1, 1);
    Label_ModulationInfo = new QLabel(QStringLiteral("* 300ns"), ir);
    il->addWidget(Label_ModulationInfo, 1, 2);
    il->addWidget(new QLabel(QStringLiteral("Data:"), ir), 2, 0);
    // Column 0 holds the row captions and the last column is a blank one to type the next pulse
    // into, so an empty grid has two columns and n pulses need n + 2.
    StringGrid_IRData = new QTableWidget(3, 2, ir);
    // The captions are set before cellChanged is connected further down, so they do not pass
    // through IRGridCellChanged.
    StringGrid_IRData->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Number")));
    StringGrid_IRData->setItem(1, 0, new QTableWidgetItem(QStringLiteral("State")));
    StringGrid_IRData->setItem(2, 0, new QTableWidgetItem(QStringLiteral("Length (*50µs)")));
    StringGrid_IRData->setColumnWidth(0, 80);
    il->addWidget(StringGrid_IRData, 2, 1, 1, 2);
    il->addWidget(new QLabel(QStringLiteral("Description:"), ir), 3, 0);
    Edit_IRDescription = new QLineEdit(ir);
    il->addWidget(Edit_IRDescription, 3, 1, 1, 2);
    PageControl_Main->addTab(ir, QStringLiteral("IR-adapter"));
    TabSheet_IR = ir;
    // The same widget under a second name: ShowPagesForType hides it by this pointer when no
    // device is found.
    Panel_IRDescription = Edit_IRDescription;
    // Two lists that ShowPagesForType switches as groups. The command number and the description
    // are in neither, so they stay usable for devices that are not IR adapters.
    IRCommandButtons = {irLoad, irSave, irRecord, irRead, irAssign, Button_IRTest};
    IRParameterControls = {SpinEdit_Modulation, Label_ModulationInfo, StringGrid_IRData};

    Button_Exit = new QPushButton(QStringLiteral("EXIT"), this);
    Button_Exit->setToolTip(QStringLiteral("Close this dialog"));
    main->addWidget(Button_Exit);

    connect(Button_Exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button_Assign, &QPushButton::clicked, this, [this] { TransferValuesToProject(false); });
    connect(Button_AssignToAllSelected, &QPushButton::clicked, this,
            [this] { TransferValuesToProject(true); });
    // Undo needs no saved copy: edits have not reached the device yet, so displaying it again puts
    // the stored values back. RESCAN uses the same method for this reason.
    connect(Button_Undo, &QPushButton::clicked, this,
            &TForm_DVEXDeviceSettingsDLG::DisplayActualDeviceSettings);
    connect(rescan, &QPushButton::clicked, this, &TForm_DVEXDeviceSettingsDLG::DisplayActualDeviceSettings);
    connect(Button_SetDefaultValues, &QPushButton::clicked, this,
            &TForm_DVEXDeviceSettingsDLG::Button_SetDefaultValuesClick);
    connect(Button_LoadValues, &QPushButton::clicked, this,
            &TForm_DVEXDeviceSettingsDLG::Button_LoadValuesClick);
    connect(prev, &QPushButton::clicked, this, &TForm_DVEXDeviceSettingsDLG::DisplayPrevDevice);
    connect(next, &QPushButton::clicked, this, &TForm_DVEXDeviceSettingsDLG::DisplayNextDevice);
    // editingFinished comes from the operator's Enter or from leaving the entry, not from setText.
    // The display method can therefore write the number into this entry without starting itself
    // again.
    connect(MouseUpDownEdit_DevNo, &QLineEdit::editingFinished, this,
            &TForm_DVEXDeviceSettingsDLG::DisplayActualDeviceSettings);
    connect(MouseUpDownEdit_MasterVDVexAddress, &QLineEdit::editingFinished, this,
            &TForm_DVEXDeviceSettingsDLG::MouseUpDownEdit_MasterVDVexAddressExit);
    connect(prevAddress, &QPushButton::clicked, this, &TForm_DVEXDeviceSettingsDLG::DisplayPrevVDVexAddress);
    connect(nextAddress, &QPushButton::clicked, this, &TForm_DVEXDeviceSettingsDLG::DisplayNextVDVexAddress);
    // textChanged fires for setText too, so filling these entries depends on FDisplaying to keep
    // ASSIGN and UNDO disabled. The IR description is not in the list because it is stored without
    // ASSIGN.
    for (QLineEdit* e : {Edit_TransportTime, Edit_RandomOffset, Edit_TraySize, Edit_Afterglow, Edit_Output,
                         Edit_Name, Edit_AssignedAddress})
        connect(e, &QLineEdit::textChanged, this, [this] { NotifyValuesChanged(); });
    for (QCheckBox* b : {CheckBox_RandomAccess, CheckBox_RoundTray})
        connect(b, &QCheckBox::toggled, this, [this] { NotifyValuesChanged(); });
    connect(StringGrid_IRData, &QTableWidget::cellChanged, this,
            &TForm_DVEXDeviceSettingsDLG::IRGridCellChanged);
    // What the cell being edited held, for an entry that is refused.
    connect(StringGrid_IRData, &QTableWidget::currentCellChanged, this, [this](int Row, int Column) {
        const QTableWidgetItem* item = StringGrid_IRData->item(Row, Column);
        FIRCellRow = Row;
        FIRCellColumn = Column;
        FIRCellText = item ? item->text() : QString();
    });
    connect(SpinEdit_Modulation, &QSpinBox::valueChanged, this,
            &TForm_DVEXDeviceSettingsDLG::ModulationChanged);
    // Shows the description of the newly chosen command. Without a valid device number, DevNr
    // gives -1 and device 0 supplies the text.
    connect(SpinEdit_IRCommandNo, &QSpinBox::valueChanged, this, [this] {
        Edit_IRDescription->setText(FManager.GetDVEXDevive(std::max(DevNr(), 0))
                                        ->GetIRCommandDescription(SpinEdit_IRCommandNo->value()));
    });
    connect(Edit_IRDescription, &QLineEdit::editingFinished, this,
            &TForm_DVEXDeviceSettingsDLG::StoreIRDescription);
    // Sends just the command number, not the pulses in the grid. This is why a change to the grid
    // or the modulation and a loaded file disable the button until a record, read or assign has
    // run.
    connect(Button_IRTest, &QPushButton::clicked, this, [this] {
        if (DevNr() >= 0 && DevNr() < DVEXDeviceCount)
            FManager.DirectChangeDVEXDeviceParameter(DevNr(), ppIR_SendCommandByteToAdapter,
                                                     SpinEdit_IRCommandNo->value());
    });
}

// An empty entry, other text or a number too large for an int all give -1, the same value the
// address entry sets on purpose. Callers have to check the upper bound themselves.
int32_t TForm_DVEXDeviceSettingsDLG::DevNr() const {
    bool ok = false;
    const int32_t n = MouseUpDownEdit_DevNo->text().trimmed().toInt(&ok);
    return ok ? n : -1;
}

// Marks the form as edited: ASSIGN and UNDO become available, while EXIT and the device selector
// are locked so that the edits cannot be left behind by moving to another device. The next
// DisplayActualDeviceSettings reverses all four.
void TForm_DVEXDeviceSettingsDLG::NotifyValuesChanged() {
    if (FDisplaying)
        return;
    Button_Assign->setEnabled(true);
    Button_Undo->setEnabled(true);
    Button_Exit->setEnabled(false);
    Panel_DeviceSelector->setEnabled(false);
}

// Everything that changes device, address or stored values ends up here. It overwrites the entries
// from the device, so values that are to be kept must have been transferred before the call.
void TForm_DVEXDeviceSettingsDLG::DisplayActualDeviceSettings() {
    FDisplaying = true;
    int32_t nr = DevNr();
    int32_t address = 0;
    // The device number has priority. The address entry decides when the number is out of range,
    // which is how a typed address is looked up: its handler sets the number to -1 first.
    if (nr < 0 || nr >= DVEXDeviceCount) {
        if (!TDVexManager::vDVexAddressFromString(MouseUpDownEdit_MasterVDVexAddress->text(), address))
            address = -1;
        nr = FManager.GetDevNrForVDVEXAddress(address);
    } else {
        address = FManager.GetvDVEXAddressForDevNr(nr);
    }
    // Has to run before the status is shown below, since the Info page is filled from the
    // manager's Last_StatusRequest.
    FManager.ScanDeviceTypeForVDVexAddress(address);
    // Remembered for MouseUpDownEdit_MasterVDVexAddressExit, which puts this text back after a
    // refused entry. An address outside 0 to 31 does not replace it.
    if (address >= 0 && address <= 31)
        FShownVDVexAddress = TDVexManager::StringFromVDVexAddress(address);
    const bool valid = nr >= 0 && nr < DVEXDeviceCount;
    // An address without a device still gets its status displayed further down; just the settings,
    // which need a device, disappear.
    Panel_Settings->setVisible(valid);
    if (valid) {
        TDVEXDevice* d = FManager.GetDVEXDevive(nr);
        MouseUpDownEdit_DevNo->setText(QString::number(nr));
        MouseUpDownEdit_MasterVDVexAddress->setText(TDVexManager::StringFromVDVexAddress(address));
        Edit_AssignedAddress->setText(TDVexManager::StringFromVDVexAddress(address));
        Edit_Name->setText(d->DevName());
        Edit_TransportTime->setText(TimeText(d->TransportTimeMS()));
        Edit_TraySize->setText(QString::number(d->TraySize()));
        Edit_RandomOffset->setText(TimeText(d->TransportTimeRandomMS()));
        Edit_Afterglow->setText(TimeText(d->AfterglowTimeMS()));
        Edit_Output->setText(QString::number(d->Output()) + QLatin1Char('%'));
        CheckBox_RandomAccess->setChecked(d->RandomAccess());
        CheckBox_RoundTray->setChecked(d->RoundTray());
        // Same order as OptionBoxes: auto focus, highlight, auto shutter, block keys, block focus.
        const std::array<bool, 5> options{d->AutoFocus(), d->HighLight(), d->AutoShutter(), d->BlockKeys(),
                                          d->BlockFocus()};
        for (size_t o = 0; o < 5; ++o)
            OptionBoxes[o]->setChecked(options[o]);
        ClassButtons[size_t(d->DVEXDeviceClass())]->setChecked(true);
        // Must come before the parameter boxes are filled, because it ticks and clears them to
        // suit the class; called afterwards it would overwrite the device's own list.
        ClassButtonClick(d->DVEXDeviceClass());
        const TDVEXParameterUpdateList list = d->UpdateParameterList();
        // Ticks a box when all its parameters are in the list. This may also tick a box that the
        // class has just disabled; the transfer leaves such boxes out.
        for (int32_t b = 0; b < pbCount; ++b)
            ParameterBoxes[size_t(b)]->setChecked((list & BoxParameters(b)) == BoxParameters(b));
        Edit_IRDescription->setText(d->GetIRCommandDescription(SpinEdit_IRCommandNo->value()));
    }
    if (address >= 0 && address <= 31) {
        ShowPagesForType(FManager.GetDevTypeForVDVEXAddress(address), valid, nr);
        DisplayStatusRequest(FManager.Last_StatusRequest);
    }
    // Cleared before the buttons are set, once no further widget is filled, so that the operator's
    // next change counts as an edit again.
    FDisplaying = false;
    Button_Assign->setEnabled(false);
    Button_Undo->setEnabled(false);
    Button_Exit->setEnabled(true);
    Panel_DeviceSelector->setEnabled(true);
}

// Adapts the pages to the scanned type. The settings page is not touched here; the download page,
// the IR page, the IR controls and the special commands each follow their own condition.
void TForm_DVEXDeviceSettingsDLG::ShowPagesForType(int32_t DevTyp, bool ValidDevice, int32_t Nr) {
    // Taken before any page is hidden, because the tab widget may move to another page by itself
    // when its current one disappears.
    const int active = PageControl_Main->currentIndex();
    const int irPage = PageControl_Main->indexOf(TabSheet_IR);
    const int downloadPage = PageControl_Main->indexOf(TabSheet_Download);
    PageControl_Main->setTabVisible(downloadPage, DVEXDevTypInDownloadSet(DevTyp));
    // The open IR page is kept even for a device that is no IR master. The IR command editor
    // depends on this: Execute selects page 3 before the first display, and the page would
    // otherwise vanish at once.
    PageControl_Main->setTabVisible(irPage, (ValidDevice && DevTyp == IR_Adapter_Master) ||
                                                active == irPage);
    if (!PageControl_Main->isTabVisible(active))
        PageControl_Main->setCurrentIndex(0);
    Panel_IRDescription->setVisible(ValidDevice);
    // A slave gets the IR controls too, although its page is not opened by the type alone. For
    // other devices a page that is already open keeps the command number and the description.
    const bool irAdapter = DevTyp == IR_Adapter_Master || DevTyp == IR_Adapter_Slave;
    for (QWidget* w : IRCommandButtons)
        w->setVisible(irAdapter);
    for (QWidget* w : IRParameterControls)
        w->setVisible(irAdapter);
    if (ValidDevice)
        Edit_IRDescription->setText(
            FManager.GetDVEXDevive(Nr)->GetIRCommandDescription(SpinEdit_IRCommandNo->value()));
    GroupBox_SpecialCommands->setVisible(DVEXDevTypInSpecialCommandsSet(DevTyp));
}

// Shows one group per answer and hides those without one, so values of a device shown earlier
// cannot be mistaken for current ones.
void TForm_DVEXDeviceSettingsDLG::DisplayStatusRequest(const TDVexInfos_StatusRequest& S) {
    auto number = [](const char* Caption, int64_t Value) {
        return QLatin1String(Caption) + QString::number(Value);
    };
    // The tooltip is set afresh each time because the name and version below are appended to it;
    // otherwise the text would grow with every scan.
    Edit_DevType->setToolTip(QStringLiteral("Scanned device type and additional information:"));
    GroupBox_SystemReturn->setVisible(S.srSystemReturn_OK);
    if (S.srSystemReturn_OK) {
        Label_PowerFrequency->setText(number("Power frequency: ", S.srPowerFrequency));
        Label_TraySize->setText(number("TraySize: ", S.srTraySize));
        Label_ActiveLamp->setText(number("ActiveLamp: ", S.srActiveLamp));
        CheckBox_srAutoFocus->setChecked(S.srAutoFocus);
        CheckBox_srAutoZero->setChecked(S.srAutoZero);
        CheckBox_srLowLamp->setChecked(S.srLowLamp);
        CheckBox_srHighLight->setChecked(S.srHighLight);
        CheckBox_srStandby->setChecked(S.srStandby);
        const QString caption = QString::fromLatin1(DVEXDeviceInfo(S.srDeviceType).Name);
        Edit_DevType->setToolTip(Edit_DevType->toolTip() + QLatin1Char('\n') + caption + QStringLiteral("  ") +
                                 S.srVersionStr);
        // The copy is needed because replace changes the string in place and S is const. The entry
        // has a single line, so line breaks become blanks here while the tooltip keeps them.
        Edit_DevType->setText(caption + QStringLiteral("  ") +
                              QString(S.srVersionStr).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    } else {
        Edit_DevType->setText(QStringLiteral("no device found"));
    }
    // Setting a text moves the cursor to its end, which would scroll a long version text so that
    // the device name is out of view.
    Edit_DevType->setCursorPosition(0);
    GroupBox_GetTrayPosition->setVisible(S.srGetTrayPosition_OK);
    if (S.srGetTrayPosition_OK) {
        CheckBox_srSlideInGate->setChecked(S.srSlideInGate);
        Label_TrayPosition->setText(number("TrayPosition: ", S.srTrayPosition));
        // The duration has a flag of its own: a projector can answer the tray position without it,
        // and the label is then hidden instead of showing a leftover value.
        Label_TransportDuration->setVisible(S.srTransportDuration_OK);
        if (S.srTransportDuration_OK)
            Label_TransportDuration->setText(QStringLiteral("TransportDuration: ") +
                                             TimeText(S.srTransportDuration));
    }
    GroupBox_GetKeys->setVisible(S.srGetKeys_OK);
    if (S.srGetKeys_OK)
        Label_TimerwheelPos->setText(number("TimerwheelPos: ", S.srTimerwheelPos) + QLatin1Char('s'));
    GroupBox_GetSystemStatus->setVisible(S.srGetSystemStatus_OK);
    if (S.srGetSystemStatus_OK) {
        // The status says that a lamp is OK while the box says that it is defective, hence the
        // negation. A lamp reported as not OK gives a ticked box.
        CheckBox_srLamp1Defect->setChecked(!S.srLamp1OK);
        CheckBox_srLamp2Defect->setChecked(!S.srLamp2OK);
        CheckBox_srBusy->setChecked(S.srBusy);
        CheckBox_srZeroPos->setChecked(S.srZeroPos);
        CheckBox_srSlideLiftMotorError->setChecked(S.srSlideLiftMotorError);
        CheckBox_srTrayTransportMotorError->setChecked(S.srTrayTransportMotorError);
        CheckBox_srCommandError->setChecked(S.srCommandError);
        CheckBox_srOverrunError->setChecked(S.srOverrunError);
        CheckBox_srBufferOverflowError->setChecked(S.srBufferOverflowError);
        CheckBox_srFramingError->setChecked(S.srFramingError);
    }
    GroupBox_GetSystemReport->setVisible(S.srGetSystemReport_OK);
    if (S.srGetSystemReport_OK) {
        Label_Configuration->setText(number("Configuration: ", S.srConfiguration));
        Label_SlideLiftCycles->setText(number("SlideLiftCycles: ", S.srSlideLiftCycles));
    }
}

// Shared by the two special command buttons; the caller names the manager method to run for the
// device shown.
void TForm_DVEXDeviceSettingsDLG::SendToShownDevice(bool (TDVexManager::*Command)(int32_t)) {
    const int32_t nr = DevNr();
    if (nr < 0 || nr >= DVEXDeviceCount)
        return;
    (FManager.*Command)(nr);
    // Scans again, so the Info page shows the state after the command. It also reloads the entries
    // from the device.
    DisplayActualDeviceSettings();
}

void TForm_DVEXDeviceSettingsDLG::SpeedButton_ResetSystemClick() {
    SendToShownDevice(&TDVexManager::SendOutResetSystemCommandToDevNr);
}

void TForm_DVEXDeviceSettingsDLG::SpeedButton_ClearErrorFlagsClick() {
    SendToShownDevice(&TDVexManager::SendOutClearErrorFlagsCommandToDevNr);
}

void TForm_DVEXDeviceSettingsDLG::Button_DownloadClick() {
    // Works on the address rather than the device number, so an adapter can be loaded although no
    // device is assigned to it.
    int32_t address = 0;
    if (!TDVexManager::vDVexAddressFromString(MouseUpDownEdit_MasterVDVexAddress->text(), address))
        return;
    Label_DownloadInfo->setText(QStringLiteral("downloading..."));
    // setText alone would wait for the event loop, which is not reached before the download call
    // has returned; repaint shows the text at once.
    Label_DownloadInfo->repaint();
    const bool ok = FManager.DownloadAdapterSoftwareToKTRDVLaneAdapter(address);
    Label_DownloadInfo->setText(ok ? QStringLiteral("SUCCESS") : QStringLiteral("ERROR while downloading"));
}

// Steps the address text by one and leaves text that is no address alone. The new address is not
// looked up here; the callers do that next.
void TForm_DVEXDeviceSettingsDLG::IncDecVDVexAddress(QLineEdit* Edit, bool Up) {
    int32_t address = 0;
    if (!TDVexManager::vDVexAddressFromString(Edit->text(), address))
        return;
    Edit->setText(TDVexManager::StringFromVDVexAddress(std::clamp(address + (Up ? 1 : -1), 0, 32)));
}

void TForm_DVEXDeviceSettingsDLG::MouseUpDownEdit_MasterVDVexAddressExit() {
    int32_t address = 0;
    const QString typed = MouseUpDownEdit_MasterVDVexAddress->text();
    if (!TDVexManager::vDVexAddressFromString(typed, address)) {
        // No address: refused, the address looked up before comes back.
        MouseUpDownEdit_MasterVDVexAddress->setText(FShownVDVexAddress);
        KTRMessageBox(QStringLiteral("\"") + typed + QStringLiteral("\" is no D-VEX-address (A0 ... A31)."),
                      QStringLiteral("D-VEX-device settings"), MB_OK | MB_ICONWARNING,
                      DefaultMessageBoxTimeOutMS);
        return;
    }
    // An invalid number makes DisplayActualDeviceSettings go by the address. If a device is found
    // its number replaces the -1, otherwise the -1 stays in the entry.
    MouseUpDownEdit_DevNo->setText(QStringLiteral("-1"));
    DisplayActualDeviceSettings();
}

void TForm_DVEXDeviceSettingsDLG::DisplayPrevVDVexAddress() {
    IncDecVDVexAddress(MouseUpDownEdit_MasterVDVexAddress, false);
    MouseUpDownEdit_MasterVDVexAddressExit();
}

void TForm_DVEXDeviceSettingsDLG::DisplayNextVDVexAddress() {
    IncDecVDVexAddress(MouseUpDownEdit_MasterVDVexAddress, true);
    MouseUpDownEdit_MasterVDVexAddressExit();
}

// Adapts the groups and parameter boxes to a class, both for a click and for code that has checked
// a class button. A projector keeps its optional boxes as they are; an adapter is left with one
// box, ticked and enabled.
void TForm_DVEXDeviceSettingsDLG::ClassButtonClick(int32_t DeviceClass) {
    const bool projector = DeviceClass == DVEXDeviceClass_Projector;
    GroupBox_Tray->setVisible(projector);
    GroupBox_Lamp->setVisible(projector);
    // Saves the flag instead of clearing it at the end, because this is also called from within a
    // display. The notification below then does nothing there, while after a click it marks the
    // form as edited once.
    const bool was = FDisplaying;
    FDisplaying = true;
    if (projector) {
        ParameterBoxes[pbBrightness]->setChecked(true);
        ParameterBoxes[pbSlideNr]->setChecked(true);
        // The three adapter outputs are cleared as well as disabled, so that ticks of an adapter
        // class shown before do not stay visible on a projector.
        for (int32_t b : {pbRelais, pbRS232, pbIR})
            ParameterBoxes[size_t(b)]->setChecked(false);
        for (int32_t b = 0; b < pbCount; ++b)
            ParameterBoxes[size_t(b)]->setEnabled(b != pbRelais && b != pbRS232 && b != pbIR);
    } else {
        // Any class not named here, which includes the RS232 / MIDI adapter, ends with the RS232
        // box.
        const int32_t only = DeviceClass == DVEXDeviceClass_0to10V_Adapter   ? pbBrightness
                             : DeviceClass == DVEXDeviceClass_Relais_Adapter ? pbRelais
                             : DeviceClass == DVEXDeviceClass_IR_Adapter     ? pbIR
                                                                             : pbRS232;
        for (int32_t b = 0; b < pbCount; ++b) {
            ParameterBoxes[size_t(b)]->setChecked(b == only);
            ParameterBoxes[size_t(b)]->setEnabled(b == only);
        }
    }
    FDisplaying = was;
    NotifyValuesChanged();
}

// Writes the entries to the device, copies its settings to the partner and, if wanted, to the
// selected devices, then displays the device again and reports what was refused or limited. Values
// are taken one by one, so a bad entry does not hold back the others.
void TForm_DVEXDeviceSettingsDLG::TransferValuesToProject(bool ToAllSelected) {
    const int32_t nr = DevNr();
    if (nr < 0 || nr >= DVEXDeviceCount)
        return;
    TDVEXDevice* d = FManager.GetDVEXDevive(nr);
    d->SetDevName(Edit_Name->text());
    for (int32_t c = 0; c < 5; ++c)
        if (ClassButtons[size_t(c)]->isChecked())
            d->SetDVEXDeviceClass(TDVEXDeviceClass(c));
    // An entry that is no value keeps the device's value, one the device
    // limits takes the limit: the operator is told of both, as the entries
    // show the device's values again afterwards.
    QStringList notTaken;
    QStringList limited;
    // Called after each setter with the text as typed, the value as read and the value the device
    // now has. If 150 was read for the output and the device then holds 100, the line is "Maximum
    // output: 150% -> 100%"; equal texts give no line. Taken is ignored when Read is false, as v
    // may then hold the value of an earlier entry.
    auto told = [&](const char* Caption, const QString& Typed, bool Read, const QString& Taken,
                    const QString& Now) {
        if (!Read)
            notTaken << QLatin1String(Caption) + QStringLiteral(": \"") + Typed +
                            QStringLiteral("\" (kept ") + Now + QLatin1Char(')');
        else if (Taken != Now)
            limited << QLatin1String(Caption) + QStringLiteral(": ") + Taken + QStringLiteral(" -> ") + Now;
    };
    int32_t address = 0;
    const bool addressRead = TDVexManager::vDVexAddressFromString(Edit_AssignedAddress->text(), address);
    if (addressRead)
        FManager.SetvDVEXAddressForDevNr(nr, address);
    // The address is read back from the manager, not from the device, so an assignment the manager
    // did not take as typed is reported too.
    told("Assigned D-VEX-address", Edit_AssignedAddress->text(), addressRead,
         TDVexManager::StringFromVDVexAddress(address),
         TDVexManager::StringFromVDVexAddress(FManager.GetvDVEXAddressForDevNr(nr)));
    int32_t v = 0;
    bool read = ReadTime(Edit_TransportTime->text(), v);
    if (read) {
        // The duration is sent to the device after it has been set and before the partner or the
        // selected devices get their copy; each copy is followed by a download of its own.
        d->SetTransportTimeMS(v);
        FManager.DownloadTransportDurationToDevNr(nr);
        d->SetNeedsDisplayDevState(true);
        d->SetNeedsDisplayDevSettings(true);
    }
    told("Transport duration", Edit_TransportTime->text(), read, TimeText(v), TimeText(d->TransportTimeMS()));
    read = ReadTime(Edit_RandomOffset->text(), v);
    if (read)
        d->SetTransportTimeRandomMS(v);
    told("Random offset", Edit_RandomOffset->text(), read, TimeText(v), TimeText(d->TransportTimeRandomMS()));
    read = ReadTime(Edit_Afterglow->text(), v);
    if (read)
        d->SetAfterglowTimeMS(v);
    told("Afterglow-duration", Edit_Afterglow->text(), read, TimeText(v), TimeText(d->AfterglowTimeMS()));
    // The "%" that the display adds is skipped by FirstInteger, so the entry can be edited with or
    // without it.
    read = FirstInteger(Edit_Output->text(), v);
    if (read)
        d->SetOutput(v);
    told("Maximum output", Edit_Output->text(), read, QString::number(v) + QLatin1Char('%'),
         QString::number(d->Output()) + QLatin1Char('%'));
    read = FirstInteger(Edit_TraySize->text(), v);
    if (read)
        d->SetTraySize(v);
    told("Tray size", Edit_TraySize->text(), read, QString::number(v), QString::number(d->TraySize()));
    d->SetRandomAccess(CheckBox_RandomAccess->isChecked());
    d->SetRoundTray(CheckBox_RoundTray->isChecked());
    d->SetAutoFocus(OptionBoxes[0]->isChecked());
    d->SetHighLight(OptionBoxes[1]->isChecked());
    d->SetAutoShutter(OptionBoxes[2]->isChecked());
    d->SetBlockKeys(OptionBoxes[3]->isChecked());
    d->SetBlockFocus(OptionBoxes[4]->isChecked());
    // Counts a box if it is ticked and enabled. A box can be ticked although its class disables
    // it, and its parameter must not reach the list. With Brightness and RS232 ticked but
    // Brightness disabled, the list holds the two RS232 bits.
    TDVEXParameterUpdateList list = 0;
    for (int32_t b = 0; b < pbCount; ++b)
        if (ParameterBoxes[size_t(b)]->isEnabled() && ParameterBoxes[size_t(b)]->isChecked())
            list |= BoxParameters(b);
    d->SetUpdateParameterList(list);
    // Gives another device the complete settings of this one, so it must run after all the setters
    // above. The pause of 50 ms follows each download and blocks the window meanwhile: ten
    // selected devices take at least half a second.
    auto copyTo = [&](int32_t Other) {
        FManager.GetDVEXDevive(Other)->SetSettings(d->Settings());
        FManager.DownloadTransportDurationToDevNr(Other);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    int32_t partner = -1;
    // Master and slave of a pair are kept on the same settings, whether or not the partner is
    // selected.
    if (FManager.GetDevNrForMasterOrSlaveForDev(nr, partner) && partner != nr)
        copyTo(partner);
    if (ToAllSelected)
        for (int32_t o = 0; o < DVEXDeviceCount; ++o)
            if (o != nr && FManager.GetDVEXDevive(o)->Selected())
                copyTo(o);
    // Runs once after all copies, so the devices are updated together from their final settings,
    // and before the display, which reads them back.
    FManager.ActualizeDevices(true);
    DisplayActualDeviceSettings();
    // The message comes last, when the entries already show the values it speaks of. Both kinds of
    // remark share one box, separated by a blank line when both occur.
    if (!notTaken.isEmpty() || !limited.isEmpty()) {
        QString text;
        if (!notTaken.isEmpty())
            text += QStringLiteral("These entries are no values and were not taken:\r\n") +
                    notTaken.join(QStringLiteral("\r\n"));
        if (!limited.isEmpty())
            text += (text.isEmpty() ? QString() : QStringLiteral("\r\n\r\n")) +
                    QStringLiteral("These entries were limited to what the device takes:\r\n") +
                    limited.join(QStringLiteral("\r\n"));
        KTRMessageBox(text, QStringLiteral("D-VEX-device settings"), MB_OK | MB_ICONWARNING,
                      DefaultMessageBoxTimeOutMS);
    }
}

// Fills the form with values that suit the device type and changes nothing in the device; ASSIGN
// takes them over and UNDO drops them.
void TForm_DVEXDeviceSettingsDLG::Button_SetDefaultValuesClick() {
    const int32_t nr = DevNr();
    if (nr < 0 || nr >= DVEXDeviceCount)
        return;
    const int32_t t = FManager.GetDevTypeForDevNr(nr);
    const int32_t cls = DVEXDeviceInfo(t).DeviceClass;
    // The class goes first because ClassButtonClick ticks and clears parameter boxes, which the
    // lines below then set for the type.
    ClassButtons[size_t(cls)]->setChecked(true);
    ClassButtonClick(cls);
    // Times are in milliseconds. The random offset of 100 ms and the output of 100% are the same
    // for all types that get here; a type found in none of the lists below keeps what the entries
    // show.
    auto set = [&](int32_t Transport, int32_t Tray, int32_t Afterglow, bool Random, bool Round,
                   bool Shutter) {
        Edit_TransportTime->setText(TimeText(Transport));
        Edit_TraySize->setText(QString::number(Tray));
        Edit_RandomOffset->setText(TimeText(100));
        Edit_Afterglow->setText(TimeText(Afterglow));
        Edit_Output->setText(QStringLiteral("100%"));
        CheckBox_RandomAccess->setChecked(Random);
        CheckBox_RoundTray->setChecked(Round);
        ParameterBoxes[pbShutter]->setChecked(Shutter);
        for (int32_t b : {pbAutoFocus, pbHighLight, pbAutoShutter, pbBlockKeys, pbBlockFocus, pbStandby})
            ParameterBoxes[size_t(b)]->setChecked(false);
    };
    auto in = [t](std::initializer_list<int32_t> L) { return std::find(L.begin(), L.end(), t) != L.end(); };
    if (in({8, 9, 23, 24}))
        set(1500, 80, 900, false, true, false);
    else if (in({10, 11, 25, 26}))
        set(1200, 50, 800, false, false, false);
    else if (in({14, 15}))
        set(1000, 80, 900, true, true, true);
    else if ((t >= 16 && t <= 19) || (t >= 27 && t <= 31))
        set(1000, 80, 800, false, false, false);
    else if (in({0, 1, 3, 5, 6, 7, 12, 13, 21, 22})) {
        // The tray size the projector reported is preferred; 80 is used when the last status has
        // no system answer.
        const TDVexInfos_StatusRequest& s = FManager.Last_StatusRequest;
        set(800, s.srSystemReturn_OK ? s.srTraySize : 80, 800, true, true, true);
    }
    // Settles the three main boxes by type, after the class has made its choice: types 27 and 28
    // keep Brightness without Slide no., type 29 gets just Relays, and the rest get Brightness and
    // Slide no. A box ticked here while its class disables it is left out on ASSIGN.
    const bool analog = t == 27 || t == 28;
    const bool relais = t == 29;
    ParameterBoxes[pbBrightness]->setChecked(!relais);
    ParameterBoxes[pbSlideNr]->setChecked(!analog && !relais);
    ParameterBoxes[pbRelais]->setChecked(relais);
    // Called directly because the widgets emit no signal when the standard values equal those
    // already shown.
    NotifyValuesChanged();
}

// The chooser is shared by all instances of the form and stays until it is replaced; an empty
// function brings the file dialog back.
void TForm_DVEXDeviceSettingsDLG::SetProjectFileChooser(std::function<QString()> Chooser) {
    ProjectFileChooser = std::move(Chooser);
}

void TForm_DVEXDeviceSettingsDLG::Button_LoadValuesClick() {
    const QString text =
        QStringLiteral("This function loads the settings\r"
                       "1.) for all D-VEX-devices (projectors)\r"
                       "2.) and the D-VEX-manager (assigned COM-ports for D-VEX-address-blocks)\r"
                       "from a Multitrack-Project-file.\r"
                       "Are you sure you want to do this?");
    // Loading replaces the settings of all devices, not just of the one shown, so any answer other
    // than yes ends the method before a file is even chosen.
    if (KTRMessageBox(text, QStringLiteral("Confirm loading of D-VEX settings for all devices..."), MB_YESNO,
                      20000) != IDYES)
        return;
    const QString name = ProjectFileChooser
                             ? ProjectFileChooser()
                             : QFileDialog::getOpenFileName(this, QString(), QString(),
                                                            QStringLiteral("Multitrack-Projects (*.MP)"));
    if (name.isEmpty())
        return;
    // A file without D-VEX settings (this program's projects hold none)
    // would give every device the standard values: it is refused, as is a
    // file that cannot be read, and the devices keep theirs.
    const QString caption = QStringLiteral("Loading of D-VEX settings");
    auto refused = [&](const QString& Why, uint32_t Icon) {
        KTRMessageBox(Why + QStringLiteral(":\r\n") + name +
                          QStringLiteral("\r\nThe D-VEX settings stay as they are."),
                      caption, MB_OK | Icon, DefaultMessageBoxTimeOutMS);
    };
    {
        // Opened just to look and closed again by the end of this block, so that the real load
        // below starts with a fresh reader and a file without settings never reaches LoadValues.
        TSectionItemDatei probe;
        probe.SetDateiName(name);
        probe.SetMode(pdmReading);
        // SetMode is not asked for a result; a mode that did not become pdmReading is the sign
        // that opening failed.
        if (probe.Mode() != pdmReading) {
            refused(QStringLiteral("The file cannot be read"), MB_ICONERROR);
            return;
        }
        // One non-empty section is enough, be it of the manager, the globals or a device. The loop
        // over the devices stops at the first hit.
        bool holdsSettings = !probe.SectionItems(QStringLiteral("DVEX_Manager")).empty() ||
                             !probe.SectionItems(QStringLiteral("DVEXDevices_Globals")).empty();
        for (int32_t d = 0; d < DVEXDeviceCount && !holdsSettings; ++d)
            holdsSettings = !probe.SectionItems(FManager.GetDVEXDevive(d)->SectionName()).empty();
        probe.SetMode(pdmIdle);
        if (!holdsSettings) {
            refused(QStringLiteral("The file holds no D-VEX settings"), MB_ICONWARNING);
            return;
        }
    }
    TSectionItemDatei f;
    f.SetDateiName(name);
    f.SetMode(pdmReading);
    // Checked again because the file is opened a second time and may have become unreadable since
    // the probe.
    if (f.Mode() != pdmReading) {
        refused(QStringLiteral("The file cannot be read"), MB_ICONERROR);
        return;
    }
    FManager.LoadValues(f);
    f.SetMode(pdmIdle);
    DisplayActualDeviceSettings();
    FManager.ActualizeDevices(true);
}

void TForm_DVEXDeviceSettingsDLG::DisplayPrevDevice() {
    // The clamp stops at the first device. After an address without a device the number is -1, and
    // both this button and the next one then lead to device 0: -2 and 0 are each clamped to 0.
    MouseUpDownEdit_DevNo->setText(QString::number(std::clamp(DevNr() - 1, 0, DVEXDeviceCount - 1)));
    DisplayActualDeviceSettings();
}

void TForm_DVEXDeviceSettingsDLG::DisplayNextDevice() {
    MouseUpDownEdit_DevNo->setText(QString::number(std::clamp(DevNr() + 1, 0, DVEXDeviceCount - 1)));
    DisplayActualDeviceSettings();
}

// ---------------------------------------------------------------------------
// IR page

void TForm_DVEXDeviceSettingsDLG::StoreIRDescription() {
    // Writes the description straight to the device, without ASSIGN. It uses the command number
    // now selected, and an invalid device number makes it do nothing.
    const int32_t nr = DevNr();
    if (nr >= 0 && nr < DVEXDeviceCount)
        FManager.GetDVEXDevive(nr)->SetIRCommandDescription(SpinEdit_IRCommandNo->value(),
                                                            Edit_IRDescription->text());
}

// Rebuilds the grid from the buffer. The blocker keeps IRGridCellChanged from reacting to each
// cell and adding or removing columns while they are being filled; the modulation box is not
// blocked, so its frequency text follows.
void TForm_DVEXDeviceSettingsDLG::DisplayIRData() {
    const QSignalBlocker block(StringGrid_IRData);
    SpinEdit_Modulation->setValue(IR_Modulation);
    // Modulation 0 stands for no command, so the pulses are dropped from the count as well and the
    // grid shows just its blank column.
    if (IR_Modulation == 0)
        IR_ParametersCount = 0;
    const int32_t count = std::clamp(IR_ParametersCount, 0, DVEXIRMaxPulses);
    // Three pulses give five columns: captions in 0, pulses in 1 to 3 and the blank one in 4. The
    // loop therefore runs one step beyond the pulses and empties that last column.
    StringGrid_IRData->setColumnCount(count + 2);
    for (int32_t i = 1; i <= count + 1; ++i) {
        const bool pulse = i <= count;
        // Bit 7 of a pulse byte is the state and the lower seven bits are the length in units of
        // 50 µs. Byte 133 shows as state 1 and length 5, which is 250 µs.
        const uint8_t p = pulse ? IR_Parameters[size_t(i - 1)] : 0;
        StringGrid_IRData->setItem(0, i, new QTableWidgetItem(pulse ? QString::number(i) : QString()));
        StringGrid_IRData->setItem(1, i, new QTableWidgetItem(pulse ? QString::number(p >> 7) : QString()));
        StringGrid_IRData->setItem(2, i, new QTableWidgetItem(pulse ? QString::number(p & 127) : QString()));
    }
}

// Checks an edited cell, adjusts the number of columns and limits the value. The pulse count is
// later derived from the columns, so the blank last column must survive each edit.
void TForm_DVEXDeviceSettingsDLG::IRGridCellChanged(int Row, int Column) {
    if (Row < 1 || Column < 1)
        return;
    // The method writes cells itself, and without the blocker each of these writes would call it
    // again.
    const QSignalBlocker block(StringGrid_IRData);
    QTableWidget* g = StringGrid_IRData;
    auto text = [g](int R, int C) { return g->item(R, C) ? g->item(R, C)->text() : QString(); };
    // A text that is no number is refused: the cell gets back what it held
    // and the operator is told once the edit has ended.
    const QString typed = text(Row, Column);
    bool number = false;
    typed.toInt(&number);
    if (!typed.isEmpty() && !number) {
        // The remembered text belongs to the cell the operator last moved to. If another cell was
        // changed it would be the wrong text, so that cell is emptied instead.
        const bool edited = Row == FIRCellRow && Column == FIRCellColumn;
        g->setItem(Row, Column, new QTableWidgetItem(edited ? FIRCellText : QString()));
        // Put off to the next turn of the event loop, as the cell's editor is still closing. The
        // text is captured by value, and the form as context object drops the call if the window
        // is gone by then.
        QTimer::singleShot(0, this, [typed] {
            KTRMessageBox(QStringLiteral("\"") + typed +
                              QStringLiteral("\" is no number: the IR data keeps what the cell held."),
                          QStringLiteral("D-VEX-device settings"), MB_OK | MB_ICONWARNING,
                          DefaultMessageBoxTimeOutMS);
        });
    }
    // With five columns, last is 4. Typing into column 4 appends a sixth, so there is a blank one
    // again; emptying a cell in column 3 while the one beside it is blank removes column 4, and
    // column 3 becomes the blank one. Two columns always remain.
    const int last = g->columnCount() - 1;
    if (Column == last - 1 && text(Row, Column).isEmpty() && text(Row, last).isEmpty() && last > 1)
        g->setColumnCount(last);
    else if (Column == last && !text(Row, Column).isEmpty() && g->columnCount() <= DVEXIRMaxPulses)
        g->setColumnCount(last + 2);
    g->setItem(0, Column, new QTableWidgetItem(QString::number(Column)));
    const QString t = text(Row, Column);
    if (!t.isEmpty()) {
        bool ok = false;
        const int v = t.toInt(&ok);
        // One bit for the state and seven for the length: a state of 5 becomes 1, a length of 200
        // becomes 127 and a negative number becomes 0.
        const int high = Row == 1 ? 1 : 127;
        if (!ok || v < 0)
            g->setItem(Row, Column, new QTableWidgetItem(QStringLiteral("0")));
        else if (v > high)
            g->setItem(Row, Column, new QTableWidgetItem(QString::number(high)));
    }
    // Staying in the cell for another edit does not fire currentCellChanged, so the remembered
    // text has to follow here; otherwise a later refusal would bring back an outdated value.
    if (Row == FIRCellRow && Column == FIRCellColumn)
        FIRCellText = text(Row, Column);
    Button_IRTest->setEnabled(false);
}

// Moves the IR page into the buffer that is saved or sent to the adapter. It stores the
// description in the device first, so saving to a file also updates the device's text.
bool TForm_DVEXDeviceSettingsDLG::TakeIRDataFromGrid() {
    StoreIRDescription();
    IR_Modulation = SpinEdit_Modulation->value();
    // The caption column and the blank last column are not pulses: five columns give three.
    const int32_t count = std::clamp(StringGrid_IRData->columnCount() - 2, 0, DVEXIRMaxPulses);
    IR_ParametersCount = count;
    auto text = [this](int R, int C) {
        return StringGrid_IRData->item(R, C) ? StringGrid_IRData->item(R, C)->text() : QString();
    };
    for (int32_t i = 0; i < count; ++i) {
        bool ok = false;
        int length = text(2, i + 1).toInt(&ok);
        if (!ok)
            length = 0;
        // Packs a column the way DisplayIRData unpacks it: state 1 and length 5 become 128 + 5 =
        // 133. Any state text other than "0" sets the top bit, and a length that is no number
        // counts as 0.
        const bool high = text(1, i + 1) != QLatin1String("0");
        IR_Parameters[size_t(i)] = uint8_t((length & 127) + (high ? 128 : 0));
    }
    return true;
}

void TForm_DVEXDeviceSettingsDLG::ModulationChanged() {
    // The modulation is a period in steps of 300 ns, shown as a frequency: 88 steps are 26.4 µs,
    // which gives 37878.8 Hz. Below 1 there is no period to divide by, so just the unit is shown.
    const int v = SpinEdit_Modulation->value();
    if (v < 1)
        Label_ModulationInfo->setText(QStringLiteral("* 300ns"));
    else
        Label_ModulationInfo->setText(QStringLiteral("* 300ns  (= ") +
                                      QString::number(1.0 / (v * 300e-9), 'f', 1) + QStringLiteral("Hz)"));
    Button_IRTest->setEnabled(false);
}

bool TForm_DVEXDeviceSettingsDLG::SaveIRCommand(const QString& FileName) {
    if (!TakeIRDataFromGrid())
        return false;
    TDVEXIRCommandData data;
    data.Modulation = IR_Modulation;
    // IR_Parameters has a fixed size and may hold older pulses behind the count, so just the
    // counted ones go into the file.
    data.Pulses.assign(IR_Parameters.begin(), IR_Parameters.begin() + IR_ParametersCount);
    data.Description = Edit_IRDescription->text();
    return SaveDVEXIRCommandFile(FileName, data);
}

bool TForm_DVEXDeviceSettingsDLG::SaveIRCommandAs(const QString& FileName) {
    QString name = FileName;
    // A name chosen as "lamp" is saved as "lamp.IRC", while "lamp.irc" stays as it is because case
    // is ignored.
    if (!name.endsWith(QStringLiteral(".IRC"), Qt::CaseInsensitive))
        name += QStringLiteral(".IRC");
    // Remembered before the attempt, so after a failed save the next dialog still starts from this
    // name.
    LastIRFileName = name;
    if (SaveIRCommand(name))
        return true;
    KTRMessageBox(QStringLiteral("The IR-command could not be saved to:\r\n") + name,
                  QStringLiteral("Saving IR-command failed"), MB_OK | MB_ICONERROR,
                  DefaultMessageBoxTimeOutMS);
    return false;
}

bool TForm_DVEXDeviceSettingsDLG::LoadIRCommand(const QString& FileName) {
    TDVEXIRCommandData data;
    const bool ok = LoadDVEXIRCommandFile(FileName, data);
    // A failed load changes neither the buffer nor the description; the grid is then rebuilt from
    // the pulses that were there before.
    if (ok) {
        IR_Modulation = data.Modulation;
        IR_ParametersCount = int32_t(data.Pulses.size());
        // Copies without a check of its own: the loader has already refused files with more than
        // DVEXIRMaxPulses pulses.
        std::copy(data.Pulses.begin(), data.Pulses.end(), IR_Parameters.begin());
        // setText does not emit editingFinished, so the device keeps its own description until the
        // operator edits this one or the data is saved or assigned.
        Edit_IRDescription->setText(data.Description);
    }
    DisplayIRData();
    // Needed explicitly, because the modulation box reports no change when the file holds the
    // value already shown.
    Button_IRTest->setEnabled(false);
    return ok;
}

// ---------------------------------------------------------------------------

bool TDVEXDeviceSettingsDLG::Execute(int32_t DevNr, int32_t PageNr) {
    TDVexManager* manager = GlobalDVexManager();
    if (!manager || DevNr < 0 || DevNr >= DVEXDeviceCount)
        return false;
    // The form lives for this one call. It is built anew for each opening, so edits that were not
    // assigned do not survive into the next one.
    TForm_DVEXDeviceSettingsDLG form(*manager);
    // The device number is set first because a change of the command number below looks up the
    // description of this device.
    form.MouseUpDownEdit_DevNo->setText(QString::number(DevNr));
    // The page must be current before the first display: ShowPagesForType keeps the IR page for a
    // device without IR adapter just when it is already open.
    form.PageControl_Main->setCurrentIndex(std::clamp(PageNr, 0, form.PageControl_Main->count() - 1));
    form.SpinEdit_IRCommandNo->setValue(Initial_IRCommandNo);
    // The start number applies to one opening; without the reset the next one would begin at the
    // same IR command instead of 0.
    Initial_IRCommandNo = 0;
    form.DisplayActualDeviceSettings();
    // The hook runs once the dialog shows, inside its modal loop.
    if (OnShown)
        QTimer::singleShot(0, &form, [this, &form] {
            // Tested again because the hook may have been removed between the scheduling and this
            // call.
            if (OnShown)
                OnShown(form);
        });
    return form.exec() == QDialog::Accepted;
}

// Gives null before Initialize_DVEXDeviceSettings_DLG and after Finalize_DVEXDeviceSettings_DLG.
// The caller must not delete the result.
TDVEXDeviceSettingsDLG* DVEXDeviceSettingsDLG() {
    return TheDialog.get();
}

void Initialize_DVEXDeviceSettings_DLG() {
    // A repeated call keeps the existing object together with the hook and start number set on it,
    // and merely installs the opener again.
    if (!TheDialog)
        TheDialog = std::make_unique<TDVEXDeviceSettingsDLG>();
    // The IR command editor's "Programming..." opens the IR page.
    SetDVEXIRProgrammingOpener([](int32_t DevNr, int32_t IRCommandNo) {
        // The object is looked up at the time of the click, not captured, so the opener does
        // nothing once the dialog object has been released.
        if (TheDialog) {
            TheDialog->Initial_IRCommandNo = IRCommandNo;
            // 3 is the position of the IR page in the order the form adds its pages. The command
            // number has to be set before, as Execute reads and clears it.
            TheDialog->Execute(DevNr, 3);
        }
    });
}

void Finalize_DVEXDeviceSettings_DLG() {
    // The opener is removed before the object it leads to is destroyed.
    SetDVEXIRProgrammingOpener(nullptr);
    TheDialog.reset();
}

} // namespace marlith
