#pragma once

// One client of the show-network server as a row of the server frame: it
// shows and edits the client's settings and shows its state (connected,
// ping, last event, upload progress, clock-rate measurement).

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace marlith {

class TKTRLANServerClientsListItem;

class TFrame_KTRLANServerConnection : public QWidget {
    Q_OBJECT
public:
    TFrame_KTRLANServerConnection(QWidget* Owner, TKTRLANServerClientsListItem* Item);

    TKTRLANServerClientsListItem* KTRLANServerClientsListItem() const { return FItem; }
    // The item goes: the row shows and changes nothing from here on.
    void DetachListItem() { FItem = nullptr; }
    // Fills the row from the item; a value control with the keyboard focus
    // keeps what the user is typing.
    void UpdateFromListItem();
    // Writes the row's settings into the item.
    void UpdateToListItem();

    // Handlers of the row's controls.
    void Button_ForceClientToRequestUpdateOfProjectFilesClick();
    void Button_ClientReloadObjectsClick();
    void ComboBox_ClientFullscreenReolutionClick();
    void MouseUpDownEdit_FullscreenRefreshrateExit();
    void Button_HeadConfigClick();
    void Panel_PCClock_Speedrate_MeasurementDblClick();
    void Autocalc_PCClock_Speedrate_Measurement();

    QLabel* Panel_Ping = nullptr;
    QLabel* Panel_Infos = nullptr;
    QLabel* Panel_PCClock_Speedrate_Measurement = nullptr;
    QLabel* Panel_Busy = nullptr;
    QCheckBox* CheckBox_SyncMEDIA = nullptr;
    QPushButton* Button_ForceClientToRequestUpdateOfProjectFiles = nullptr;
    QCheckBox* CheckBox_KTRNETEditing = nullptr;
    QCheckBox* CheckBox_SameProjectAsServer = nullptr;
    QCheckBox* CheckBox_Enabled = nullptr;
    QCheckBox* CheckBox_Connected = nullptr;
    QCheckBox* CheckBox_Selected = nullptr;
    QCheckBox* CheckBox_SyncToPCClock = nullptr;
    QCheckBox* CheckBox_Fullscreen = nullptr;
    QComboBox* ComboBox_ClientFullscreenReolution = nullptr;
    QLineEdit* MouseUpDownEdit_FullscreenRefreshrate = nullptr;
    QPushButton* Button_ClientReloadObjects = nullptr;
    QCheckBox* CheckBox_BlackScreen = nullptr;
    QCheckBox* CheckBox_ShowInfos = nullptr;
    QCheckBox* CheckBox_StretchScreen = nullptr;
    QPushButton* Button_HeadConfig = nullptr;
    QLineEdit* Edit_Host_IP = nullptr;
    QComboBox* ComboBox_Client_Name = nullptr;
    QLineEdit* MouseUpDownEdit_Delay = nullptr;
    QComboBox* ComboBox_Sync_Type = nullptr;
    QLineEdit* MouseUpDownEdit_PCClockSpeed = nullptr;
    QPushButton* Button_SpeedDrift_Autocalc = nullptr;
    QProgressBar* ProgressBar_Infos = nullptr;
    QProgressBar* ProgressBar_Ping = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // The row's settings into the item (the selection apart).
    void WriteSettingsToListItem(TKTRLANServerClientsListItem& it);

    TKTRLANServerClientsListItem* FItem;
    bool UpdateFromListItem_Rekursion = false;
    uint64_t FShownRowChange = ~uint64_t(0);
};

} // namespace marlith
