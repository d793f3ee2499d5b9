#pragma once

// The tool window "TCP/IP Client": one page per client connection. Text to
// send goes to the clients named by a leading "[i,j]" list, by default to
// client 0.

#include "control/ZRL_RemoteCommands_Targets.h"
#include "ui/forms/Form_KTR_ToolsWindow.h"

#include <QString>
#include <cstdint>
#include <vector>

class QMenu;
class QTabWidget;

namespace marlith {

class TFrame_KTR_TCPIPClient;
class TZRL_RemoteCommands_Manager;

inline constexpr const char* KTRTCPIPClientGlobalSection = "TCPIPClient_GlobalSettings";
inline constexpr const char* KTRTCPIPClientLogSource = "KTR-TCP/IP Client";

class TFormKTRTCPIPClient : public TFormKTRToolsWindow, public TRemoteCommandsTextSink {
    Q_OBJECT
public:
    explicit TFormKTRTCPIPClient(QWidget* Owner = nullptr, TZRL_RemoteCommands_Manager* Manager = nullptr);
    ~TFormKTRTCPIPClient() override;

    void SendData(const QString& Data) override;
    TFrame_KTR_TCPIPClient* GetAdapter(int Index) const;
    int AdaptersCount() const { return static_cast<int>(AdapterFrames.size()); }
    void SetAdaptersCount(int Value);
    void IdleAction(int64_t IdleTime) override;
    void FormWillBeClosed() override;
    // Whether a preset may be deleted: not while another client uses it.
    bool AllowPresetDeletion(const QString& PresetName);

    QTabWidget* PageControl_Adapters = nullptr;
    QMenu* PopupMenu_Adapters = nullptr;

private:
    void Initialize();
    void UpdateCaptions();

    TZRL_RemoteCommands_Manager* FManager;
    std::vector<TFrame_KTR_TCPIPClient*> AdapterFrames;
    TFrame_KTR_TCPIPClient* Frame_KTR_TCPIPClient_Main = nullptr;
    int64_t NextCaptionUpdateTime = 0;
    bool FInitialized = false;
};

} // namespace marlith
