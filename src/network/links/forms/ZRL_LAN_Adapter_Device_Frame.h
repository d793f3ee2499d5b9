#pragma once

// The page of one LAN adapter: address, enable and connection state, the
// last incoming lines and the connection history, a box to send text to the
// adapter, and the MIDI and free timecode settings with their live status.
// The frame takes over the device's events once it is bound; its idle action
// refreshes the state display.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace marlith {

class TMouseUpDownEdit;
class TFrame_LAN_Adapter_InputsPreset;
class TZRL_LAN_Adapter_Device;

inline constexpr const char* LANAdapterFrameLogSource = "KTR-NET Adapter";

class TFrame_KTR_LAN_Adapter_Device : public QWidget {
    Q_OBJECT
public:
    explicit TFrame_KTR_LAN_Adapter_Device(QWidget* Owner = nullptr);
    ~TFrame_KTR_LAN_Adapter_Device() override;

    TZRL_LAN_Adapter_Device* Assigned_LAN_AdapterDevice() const { return FAssigned_LAN_AdapterDevice; }
    void SetAssigned_LAN_AdapterDevice(TZRL_LAN_Adapter_Device* Value);
    void IdleAction(QObject* Sender, int64_t IdleTime);

    QString ScanForReadedDataIn() const { return FScanForReadedDataIn; }
    void SetScanForReadedDataIn(const QString& Value);
    QString ScanForReadedDataFound() const { return FScanForReadedDataFound; }
    bool ScanForReadedDataSuccess() const { return FScanForReadedDataSuccess; }
    QString LastReadedData() const { return FLastReadedData; }

    // Every incoming line for the web server's channel of this adapter
    // (address, line with its line breaks as blanks); empty: none.
    std::function<void(int32_t Address, const QString& Line)> WebChannelLine;

    // Updates the box's firmware ("driver") from a file over the device's
    // connection; the result text (also logged), empty when nothing ran.
    // The device must be active and connected.
    QString MI_Update_LAN_AdapterClick();
    // A firmware update runs (it handles the program's events while it
    // waits for the box, so the frame and its device must stay).
    bool Updating() const { return FUpdating; }
    // The file of the update, empty when cancelled (default: the program's
    // open dialog, starting in the configuration folder).
    std::function<QString()> OpenDialog_Update_LAN_Adapter;
    // The update's waits: the event loop keeps running, so the box's answers
    // arrive meanwhile (tests shorten them).
    std::function<void(int MS)> UpdateWait;

    // ----- the device's events -----
    void Adapter_ClientRead(const QByteArray& Data);
    void Adapter_ClientSend(const QByteArray& Data);
    void Adapter_ClientConnected();
    void Adapter_ClientDisconnected();
    void Adapter_ClientError(int ErrorCode, const QString& ErrorMsg);
    void Adapter_ClientHintOutput(const QString& HintMsg);

    // ----- the controls (the focus rules are the signal connections') -----
    void CheckBox_AdapterEnabledClick();
    void ComboBox_HostExit();
    void ComboBox_DataToSendEnter();
    void CheckBox_SyncToTimeCodeClick();
    void CheckBox_Send_TimecodeClick();
    void CheckBox_SendTimecode_FullMessageClick();
    void MouseUpDownEdit_Timecode_PrerolTimeChange();
    void MouseUpDownEdit_Timecode_TolerancyChange();
    void MouseUpDownEdit_Timecode_OffsetChange();
    void Button_DefaultClick();
    void CheckBox_SyncToFreeTimecodeClick();
    void MouseUpDownEdit_FreeTimecode_PreOffsetExit();
    void CheckBox_FreeTimecode_PreOffset_HexadecimalClick();
    void MouseUpDownEdit_FreeTimecode_FactorChange();
    void Edit_FreeTimecode_BaseStringChange();
    void Edit_FreeTimecode_FormatStringChange();
    void MouseUpDownEdit_FreeTimecode_OffsetChange();
    void SpinEdit_FreeTimeCodeAbsorbabilityValueChange();

    QGroupBox* GroupBox_LAN_Adapter = nullptr;
    QComboBox* ComboBox_Host = nullptr;
    QLineEdit* Edit_Port = nullptr;
    QCheckBox* CheckBox_AdapterEnabled = nullptr;
    QCheckBox* CheckBox_AdapterConnected = nullptr;
    QComboBox* ComboBox_Adapter_Incoming = nullptr;
    QComboBox* ComboBox_Adapter_Status = nullptr;
    QLabel* Label_LastSent = nullptr;
    QComboBox* ComboBox_DataToSend = nullptr;
    QCheckBox* CheckBox_SyncToTimeCode = nullptr;
    QCheckBox* CheckBox_Send_Timecode = nullptr;
    QCheckBox* CheckBox_SendTimecode_FullMessage = nullptr;
    QLabel* Label_Pre = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Timecode_PrerolTime = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Timecode_Tolerancy = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Timecode_Offset = nullptr;
    QPushButton* Button_Default = nullptr;
    QWidget* Panel_TimecodeAddInfos = nullptr;
    QLabel* Label_TimecodeInfos = nullptr;
    QLabel* Label_Timecode_AccuracyFront = nullptr;
    QLabel* Label_Timecode_AccuracyEnd = nullptr;
    QLabel* Label_TimecodeEventAtTime = nullptr;
    QLabel* Label_TimecodeToPlayPositionDiff = nullptr;
    QLabel* Label_TimecodeInterval = nullptr;
    QCheckBox* CheckBox_SyncToFreeTimecode = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_FreeTimecode_PreOffset = nullptr;
    QCheckBox* CheckBox_FreeTimecode_PreOffset_Hexadecimal = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_FreeTimecode_Factor = nullptr;
    QLineEdit* Edit_FreeTimecode_BaseString = nullptr;
    QLineEdit* Edit_FreeTimecode_FormatString = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_FreeTimecode_Offset = nullptr;
    QSpinBox* SpinEdit_FreeTimeCodeAbsorbabilityValue = nullptr;
    QWidget* Panel_FreeTimecodeAddInfos = nullptr;
    QLabel* Label_FreeTimecodeInfos = nullptr;
    QLabel* Label_FreeTimecode_AccuracyFront = nullptr;
    QLabel* Label_FreeTimecode_AccuracyEnd = nullptr;
    QLabel* Label_FreeTimecodeEventAtTime = nullptr;
    QLabel* Label_FreeTimecodeToPlayPositionDiff = nullptr;
    QLabel* Label_FreeTimecodeInterval = nullptr;
    // The device's inputs preset list at the bottom of the page.
    TFrame_LAN_Adapter_InputsPreset* Frame_LAN_Adapter_InputsPreset1 = nullptr;

private:
    QString TimeText() const;
    void InsertStatus(const QString& Text);
    void ShowPreOffset();
    void ShowFromDevice();
    // Waits up to MS for an incoming line; the time waited is added to Elapsed.
    bool WaitForReadedData(int MS, int64_t& Elapsed);

    TZRL_LAN_Adapter_Device* FAssigned_LAN_AdapterDevice = nullptr;
    int FSameReadedDataCount = 0;
    QString FLastReadedData;
    QString FScanForReadedDataIn;
    QString FScanForReadedDataFound;
    bool FScanForReadedDataSuccess = false;
    // Set by every incoming line (the update waits on it).
    bool FReadedDataEvent = false;
    bool FUpdating = false;
    // The program's close asked the running update to break off.
    bool FUpdateBroken = false;
    int FMerkerLastSocketErrorCode = 0;
    QString FMerkerLastSocketErrorMsg;
    // Display tags: the status list's time-out note (-1: shown), the
    // MIDI mode shown (Label_Pre), the offset shown, the two status panels.
    int FStatusTag = 0;
    int FModeTag = 0;
    int64_t FOffsetShown = INT64_MIN;
    int FTimecodePanelTag = 0;
    int FFreeTimecodePanelTag = 0;
};

} // namespace marlith
