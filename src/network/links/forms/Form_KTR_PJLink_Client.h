#pragma once

// The tool window "PJLink Client": one page per projector client. The
// ".PJLINK_" remote commands reach the projectors through SendData, to all
// connected clients or to those of a bracketed list.

#include "control/ZRL_RemoteCommands_Targets.h"
#include "ui/forms/Form_KTR_ToolsWindow.h"

#include <QString>
#include <cstdint>
#include <vector>

class QMenu;
class QTabWidget;

namespace marlith {

class TFrame_KTR_PJLinkClient;
class TZRL_RemoteCommands_Manager;

inline constexpr const char* KTRPJLinkClientGlobalSection = "PJLinkClient_GlobalSettings";
inline constexpr const char* KTRPJLinkClientLogSource = "KTR-PJLink Client";

class TFormKTRPJLinkClient : public TFormKTRToolsWindow, public TRemoteCommandsTextSink {
    Q_OBJECT
public:
    explicit TFormKTRPJLinkClient(QWidget* Owner = nullptr, TZRL_RemoteCommands_Manager* Manager = nullptr);
    ~TFormKTRPJLinkClient() override;

    void SendData(const QString& Data) override;
    TFrame_KTR_PJLinkClient* Adapter(int Index) const;
    int AdaptersCount() const { return static_cast<int>(AdapterFrames.size()); }
    void SetAdaptersCount(int Value);
    void IdleAction(int64_t IdleTime) override;
    void FormWillBeClosed() override;
    void UpdateCaptions();

    QTabWidget* PageControl_Adapters = nullptr;
    QMenu* PopupMenu_Adapters = nullptr;

private:
    void Initialize();

    TZRL_RemoteCommands_Manager* FManager;
    std::vector<TFrame_KTR_PJLinkClient*> AdapterFrames;
    TFrame_KTR_PJLinkClient* Frame_KTR_PJLinkClient_Main = nullptr;
    int64_t NextCaptionUpdateTime = 0;
    bool FInitialized = false;
    bool FClosed = false;
};

} // namespace marlith
