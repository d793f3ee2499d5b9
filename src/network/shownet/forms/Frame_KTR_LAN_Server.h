#pragma once

// The server panel of the show network: the server's settings (port, upload
// buffer, sync offset, NET editing), its state, what this computer's own
// screen shows (the local screen), and two pages: one row per defined
// client with the "ALL" switches over the rows, and the multi-head preset
// editor. It owns the server engine.

#include "network/shownet/KTR_LAN_Server.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QVBoxLayout;

namespace marlith {

class TFrame_KTRLANServerConnection;
class TFrame_MultiheadEditor;
class TKTRLANServerClientsListItem;

class TFrame_KTRLANServer : public QWidget {
    Q_OBJECT
public:
    explicit TFrame_KTRLANServer(QWidget* Owner = nullptr);
    ~TFrame_KTRLANServer() override;

    TKTRLANServerEngine& Engine() const { return *FEngine; }

    void Initialize();
    void DeInitialize();
    // The engine's idle pass, then the controls and rows follow its state.
    void IdleAction(int64_t IdleTime);
    // The row of an item (nullptr before the idle action made it).
    TFrame_KTRLANServerConnection* RowOf(const TKTRLANServerClientsListItem* Item) const;

    // Handlers of the controls.
    void CheckBox_ServerEnabledClick();
    void Edit_PortExit();
    void Edit_ListenAddressExit();
    void MouseUpDownEdit_Buffersize_DataTransferSocketExit();
    void MouseUpDownEdit_Buffersize_DataTransferSocketDblClick();
    void MouseUpDownEdit_SSOExit();
    void Button_Client_AddClick();
    void Button_DeleteSelectedClick();
    void Button_Server_RefreshNetworkDataClick();
    void Button_ExitClientsClick();
    void Button_PowerOffClientsClick();
    // An "ALL" switch acts only for the user's click (it has the focus).
    void AllSwitchClicked(QCheckBox* Box);
    // The local screen: its heads in the head configurator; the switches.
    void Button_MultiheadPreview_HeadsClick();
    void LocalScreenSwitchClicked();
    void Button_Open_GlobalColorManagementClick();
    void PageControl_ClientsChange();
    bool LocalScreen_SimulateMode() const { return FEngine->LocalScreen_SimulateMode(); }
    bool LocalScreen_PreviewMode() const { return FEngine->LocalScreen_PreviewMode(); }
    // Opens the global settings on their colour-management page (installed
    // by the program).
    std::function<void()> OnOpenGlobalColorManagement;

    QGroupBox* GroupBox_KTRLANServer = nullptr;
    QLineEdit* Edit_Host = nullptr;
    QLineEdit* Edit_ListenAddress = nullptr;
    QComboBox* ComboBox_Port = nullptr;
    QCheckBox* CheckBox_ServerEnabled = nullptr;
    QCheckBox* CheckBox_ServerConnected = nullptr;
    QPushButton* Button_Server_RefreshNetworkData = nullptr;
    QLineEdit* MouseUpDownEdit_SSO = nullptr;
    QLineEdit* MouseUpDownEdit_Buffersize_DataTransferSocket = nullptr;
    QCheckBox* CheckBox_KTRNET_LiveEditing = nullptr;
    QCheckBox* CheckBox_TrustSelfJoinedClients = nullptr;
    QGroupBox* GroupBox_CaptureServer = nullptr;
    QLabel* Label_CaptureServerInputTimeout = nullptr;
    QCheckBox* CheckBox_CaptureServerConnected = nullptr;
    QCheckBox* CheckBox_CaptureServerEnabled = nullptr;
    QLineEdit* MouseUpDownEdit_CaptureInputTimeOut = nullptr;
    QLineEdit* Edit_ExecuteOnInputTimeOut = nullptr;
    QLineEdit* Edit_CaptureClientAddress = nullptr;
    QCheckBox* CheckBox_CaptureInputTimeOut_Enabled = nullptr;
    QPushButton* Button_Client_Add = nullptr;
    QPushButton* Button_DeleteSelected = nullptr;
    QPushButton* Button_ReloadObjectsALL = nullptr;
    QPushButton* Button_ForceAllClientsToRequestUpdateOfProjectFiles = nullptr;
    // Close the program, or shut the computer down, on every client; each
    // asks first (No when nobody answers).
    QPushButton* Button_ExitClients = nullptr;
    QPushButton* Button_PowerOffClients = nullptr;
    QCheckBox* CheckBox_ALL_Selected = nullptr;
    QCheckBox* CheckBox_ALL_Enabled = nullptr;
    QCheckBox* CheckBox_ALL_SameProject = nullptr;
    QCheckBox* CheckBox_ALL_KTRNETEditing = nullptr;
    QCheckBox* CheckBox_ALL_MediaSync = nullptr;
    QCheckBox* CheckBox_ALL_SyncToPCClock = nullptr;
    QCheckBox* CheckBox_ALL_Fullscreen = nullptr;
    QCheckBox* CheckBox_ALL_StretchToExtents = nullptr;
    QCheckBox* CheckBox_ALL_InfoMode = nullptr;
    QCheckBox* CheckBox_ALL_BlackScreenMode = nullptr;
    QGroupBox* GroupBox_LocalScreenSettings = nullptr;
    QCheckBox* CheckBox_MultiheadPreview = nullptr;
    QPushButton* Button_MultiheadPreview_Heads = nullptr;
    QCheckBox* CheckBox_MultiheadPreviewALLHeads = nullptr;
    QCheckBox* CheckBox_SimulateMultiheadInWindowedMode = nullptr;
    QCheckBox* CheckBox_LocalScreen_PreviewMode = nullptr;
    QPushButton* Button_Open_GlobalColorManagement = nullptr;
    QTabWidget* PageControl_Clients = nullptr;
    QWidget* TabSheet_Clients = nullptr;
    QWidget* TabSheet_Heads = nullptr;
    TFrame_MultiheadEditor* Frame_MultiheadEditor1 = nullptr;
    QScrollArea* ScrollBox_Clients = nullptr;
    QWidget* Panel_ClientList = nullptr;
    QLabel* Label_Status = nullptr;

private:
    void SyncRows();
    void ShowEngineSettings();
    void ShowLocalScreen();

    std::unique_ptr<TKTRLANServerEngine> FEngine;
    QVBoxLayout* FRowsLayout = nullptr;
    std::map<const TKTRLANServerClientsListItem*, TFrame_KTRLANServerConnection*> FRows;
    bool FInEnabledClick = false;
};

} // namespace marlith
