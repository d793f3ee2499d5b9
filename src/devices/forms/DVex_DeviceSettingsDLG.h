#pragma once

// The modal "D-VEX-device settings" dialog: edits the setup of one D-VEX
// device at a time (name, class, virtual address, tray and lamp timing,
// projector options, the parameters it sends) and the IR commands of an IR
// adapter with their descriptions. Changes show in the dialog first and take
// effect with "ASSIGN".

#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QWidget;

namespace marlith {

class TDVexManager;
struct TDVexInfos_StatusRequest;

// An IR command as an ".IRC" file holds it.
struct TDVEXIRCommandData {
    int32_t Modulation = 0;
    std::vector<uint8_t> Pulses;
    QString Description;
};
inline constexpr int32_t DVEXIRMaxPulses = 300;
// Writes and reads an ".IRC" file (version 1); reading refuses other
// versions and more pulses than the editor holds. A write that fails
// answers false and leaves the file that was there.
bool SaveDVEXIRCommandFile(const QString& FileName, const TDVEXIRCommandData& Data);
bool LoadDVEXIRCommandFile(const QString& FileName, TDVEXIRCommandData& Data);

class TForm_DVEXDeviceSettingsDLG : public QDialog {
    Q_OBJECT
public:
    explicit TForm_DVEXDeviceSettingsDLG(TDVexManager& Manager, QWidget* Owner = nullptr);

    void DisplayActualDeviceSettings();
    // "ASSIGN": the entries to the device shown (and its partner, or every
    // selected device); entries that are no values, and values the device
    // limits, are listed to the operator.
    void TransferValuesToProject(bool ToAllSelected);
    void Button_SetDefaultValuesClick();
    // Loads the settings of every device and of the manager from another
    // project file, after asking; a file that cannot be read or holds no
    // D-VEX settings is refused and the operator told.
    void Button_LoadValuesClick();
    // The project file chooser of "Load values" ("" when cancelled); the
    // default asks with a file dialog. Tests install their own.
    static void SetProjectFileChooser(std::function<QString()> Chooser);
    void NotifyValuesChanged();
    // The class buttons' handler: groups, parameter boxes and which apply.
    void ClassButtonClick(int32_t DeviceClass);
    void DisplayPrevDevice();
    void DisplayNextDevice();
    // The address edit stepped by one (clamped to 0..32, written back in the
    // address form, so the top shows as A31); then as on leaving the edit.
    static void IncDecVDVexAddress(QLineEdit* Edit, bool Up);
    void DisplayPrevVDVexAddress();
    void DisplayNextVDVexAddress();
    // The device is looked up by the address typed; a text that is no
    // address is refused, the operator told and the address shown before
    // put back.
    void MouseUpDownEdit_MasterVDVexAddressExit();
    // Which pages and IR controls the device type at the address offers.
    void ShowPagesForType(int32_t DevTyp, bool ValidDevice, int32_t Nr);
    // The groups of the "D-VEX Info" page from a status answer; a group
    // whose answer did not come is hidden.
    void DisplayStatusRequest(const TDVexInfos_StatusRequest& S);
    void SpeedButton_ResetSystemClick();
    void SpeedButton_ClearErrorFlagsClick();
    // Downloads the adapter software to the address shown.
    void Button_DownloadClick();

    // The IR page: shows the pulses and takes them back from the grid.
    void DisplayIRData();
    bool TakeIRDataFromGrid();
    // A cell edited: the columns follow the last pulse, a state is 0 or 1
    // and a length 0..127 (limited); a text that is no number is refused
    // and told.
    void IRGridCellChanged(int Row, int Column);
    void ModulationChanged();
    bool SaveIRCommand(const QString& FileName);
    // "Save...": saves under FileName (".IRC" added when missing); false, and
    // the operator told, when the file could not be written.
    bool SaveIRCommandAs(const QString& FileName);
    bool LoadIRCommand(const QString& FileName);

    QTabWidget* PageControl_Main = nullptr;
    QLineEdit* Edit_DevType = nullptr;
    QWidget* Panel_DeviceSelector = nullptr;
    QLineEdit* MouseUpDownEdit_DevNo = nullptr;
    QLineEdit* MouseUpDownEdit_MasterVDVexAddress = nullptr;
    QWidget* Panel_Settings = nullptr;
    QPushButton* Button_Assign = nullptr;
    QPushButton* Button_AssignToAllSelected = nullptr;
    QPushButton* Button_Undo = nullptr;
    QPushButton* Button_SetDefaultValues = nullptr;
    QPushButton* Button_LoadValues = nullptr;
    QPushButton* Button_Exit = nullptr;
    QGroupBox* GroupBox_Tray = nullptr;
    QGroupBox* GroupBox_Lamp = nullptr;
    QLineEdit* Edit_TransportTime = nullptr;
    QLineEdit* Edit_RandomOffset = nullptr;
    QLineEdit* Edit_TraySize = nullptr;
    QCheckBox* CheckBox_RandomAccess = nullptr;
    QCheckBox* CheckBox_RoundTray = nullptr;
    QLineEdit* Edit_Afterglow = nullptr;
    QLineEdit* Edit_Output = nullptr;
    QLineEdit* Edit_Name = nullptr;
    QLineEdit* Edit_AssignedAddress = nullptr;
    // Projector, 0-10 V, relay, RS-232 / MIDI, IR (in device-class order).
    std::array<QPushButton*, 5> ClassButtons{};
    // Brightness, slide, autofocus, shutter, autoshutter, highlight, block
    // focus, block keys, standby, relays, RS-232 / MIDI, IR.
    enum TParameterBox {
        pbBrightness,
        pbSlideNr,
        pbAutoFocus,
        pbShutter,
        pbAutoShutter,
        pbHighLight,
        pbBlockFocus,
        pbBlockKeys,
        pbStandby,
        pbRelais,
        pbRS232,
        pbIR,
        pbCount
    };
    std::array<QCheckBox*, pbCount> ParameterBoxes{};
    // The options AutoFocus, HighLight, AutoShutter, BlockKeys, BlockFocus.
    std::array<QCheckBox*, 5> OptionBoxes{};
    QSpinBox* SpinEdit_IRCommandNo = nullptr;
    QSpinBox* SpinEdit_Modulation = nullptr;
    QLabel* Label_ModulationInfo = nullptr;
    QTableWidget* StringGrid_IRData = nullptr;
    QLineEdit* Edit_IRDescription = nullptr;
    QPushButton* Button_IRTest = nullptr;
    QPushButton* Button_PrevVDVexAddress = nullptr;
    QPushButton* Button_NextVDVexAddress = nullptr;

    QWidget* TabSheet_Info = nullptr;
    QWidget* TabSheet_Download = nullptr;
    QWidget* TabSheet_IR = nullptr;
    QWidget* Panel_IRDescription = nullptr;
    std::vector<QWidget*> IRCommandButtons;
    std::vector<QWidget*> IRParameterControls;
    QGroupBox* GroupBox_SystemReturn = nullptr;
    QGroupBox* GroupBox_GetTrayPosition = nullptr;
    QGroupBox* GroupBox_GetKeys = nullptr;
    QGroupBox* GroupBox_GetSystemStatus = nullptr;
    QGroupBox* GroupBox_GetSystemReport = nullptr;
    QGroupBox* GroupBox_SpecialCommands = nullptr;
    QLabel* Label_PowerFrequency = nullptr;
    QLabel* Label_TraySize = nullptr;
    QLabel* Label_ActiveLamp = nullptr;
    QLabel* Label_TrayPosition = nullptr;
    QLabel* Label_TransportDuration = nullptr;
    QLabel* Label_TimerwheelPos = nullptr;
    QLabel* Label_Configuration = nullptr;
    QLabel* Label_SlideLiftCycles = nullptr;
    QCheckBox* CheckBox_srAutoFocus = nullptr;
    QCheckBox* CheckBox_srAutoZero = nullptr;
    QCheckBox* CheckBox_srLowLamp = nullptr;
    QCheckBox* CheckBox_srHighLight = nullptr;
    QCheckBox* CheckBox_srStandby = nullptr;
    QCheckBox* CheckBox_srSlideInGate = nullptr;
    QCheckBox* CheckBox_srLamp1Defect = nullptr;
    QCheckBox* CheckBox_srLamp2Defect = nullptr;
    QCheckBox* CheckBox_srBusy = nullptr;
    QCheckBox* CheckBox_srZeroPos = nullptr;
    QCheckBox* CheckBox_srSlideLiftMotorError = nullptr;
    QCheckBox* CheckBox_srTrayTransportMotorError = nullptr;
    QCheckBox* CheckBox_srCommandError = nullptr;
    QCheckBox* CheckBox_srOverrunError = nullptr;
    QCheckBox* CheckBox_srBufferOverflowError = nullptr;
    QCheckBox* CheckBox_srFramingError = nullptr;
    QProgressBar* ProgressBar_Transfer = nullptr;
    QProgressBar* ProgressBar_Compare = nullptr;
    QLabel* Label_DownloadInfo = nullptr;
    QPushButton* Button_Download = nullptr;

    int32_t IR_Modulation = 0;
    std::array<uint8_t, DVEXIRMaxPulses> IR_Parameters{};
    int32_t IR_ParametersCount = 0;

private:
    int32_t DevNr() const;
    // A command of the manager to the device shown, which is shown again.
    void SendToShownDevice(bool (TDVexManager::*Command)(int32_t));
    void StoreIRDescription();
    TDVexManager& FManager;
    bool FDisplaying = false;
    // The address last looked up.
    QString FShownVDVexAddress = QStringLiteral("A0");
    // The IR grid's current cell and the text it held.
    int FIRCellRow = -1;
    int FIRCellColumn = -1;
    QString FIRCellText;
};

class TDVEXDeviceSettingsDLG {
public:
    // False at once for an invalid device number or without a D-VEX
    // manager; the result is whether the dialog closed with OK (it has no
    // such button).
    bool Execute(int32_t DevNr, int32_t PageNr);
    int32_t Initial_IRCommandNo = 0;
    // Lets tests work the form while it shows.
    std::function<void(TForm_DVEXDeviceSettingsDLG& Form)> OnShown;
};

TDVEXDeviceSettingsDLG* DVEXDeviceSettingsDLG();
void Initialize_DVEXDeviceSettings_DLG();
void Finalize_DVEXDeviceSettings_DLG();

} // namespace marlith
