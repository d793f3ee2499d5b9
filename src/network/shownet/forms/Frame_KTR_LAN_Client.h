#pragma once

// The client panel of the show network: connection settings, state and
// download information of the client engine it owns.

#include "network/shownet/KTR_LAN_Client.h"

#include <QWidget>
#include <cstdint>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;

namespace marlith {

class TFrame_KTRLANClient : public QWidget {
    Q_OBJECT
public:
    explicit TFrame_KTRLANClient(QWidget* Owner = nullptr);
    ~TFrame_KTRLANClient() override;

    TKTRLANClientEngine& Engine() const { return *FEngine; }

    // The engine's idle pass, then the controls follow its state.
    void IdleAction(int64_t IdleTime);
    void DeInitialize();
    void UpdateStatus();
    // Fills the host list from the neighbourhood: only when it is empty, and
    // unless Force only while the client is enabled.
    void FillHostList(bool Force);
    // Scrolls the contents by WheelDelta / 6 (vertical, or horizontal with
    // Shift); Handled becomes true when the position changed.
    void FrameMouseWheel(Qt::KeyboardModifiers Shift, int WheelDelta, bool& Handled);
    bool GetIsConnectedToLocalServer() const { return false; }

    // Event handlers of the controls.
    void CheckBox_ClientEnabledClick();
    void ComboBox_HostExit();
    void ComboBox_HostDblClick();
    void Edit_PortExit();

    QScrollArea* ScrollBox_Contents = nullptr;
    QWidget* Panel_Content = nullptr;
    QGroupBox* GroupBox_KTRLANClient = nullptr;
    QComboBox* ComboBox_Host = nullptr;
    QComboBox* ComboBox_Port = nullptr;
    QComboBox* ComboBox_ClientName = nullptr;
    QLabel* Label_Client_Infos = nullptr;
    QCheckBox* CheckBox_ClientConnected = nullptr;
    QCheckBox* CheckBox_ClientEnabled = nullptr;
    QLabel* Label_Status = nullptr;
    QLabel* Label_ServerToLocalTimeDiffMS = nullptr;
    QLabel* Label_ClientSyncState = nullptr;
    QLabel* Label_DownloadStatus = nullptr;
    QLabel* Label_DownloadInformation = nullptr;
    QProgressBar* ProgressBar_Download = nullptr;
    QLineEdit* Edit_Path_KTRLANClientProjectsSET = nullptr;
    QPushButton* Button_Change_KTR_NET_Path = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ShowEngineSettings();

    std::unique_ptr<TKTRLANClientEngine> FEngine;
    bool FControlsInitialized = false;
    bool FInEnabledClick = false;
    int64_t FLastStatusPass = -1;
};

} // namespace marlith
