#pragma once

// Joins the LAN adapter boxes and the remote-command interpreter: lines and
// mapped inputs from a box run as remote commands of the LAN adapter front
// end (with that front end's rules), and ".LAN_ADAPTER_COMMAND:" sends text
// to the active boxes.

#include "control/ZRL_RemoteCommands_Targets.h"
#include "network/links/ZRL_LAN_Adapter_Manager.h"

namespace marlith {

class TZRL_RemoteCommands_Manager;

class TRemoteCommandsLANAdapterLink final : public TLANAdapterHooks, public TRemoteCommandsLANAdapters {
public:
    TRemoteCommandsLANAdapterLink(TZRL_RemoteCommands_Manager* Commands, TZRL_LAN_Adapter_Manager* Adapters)
        : FCommands(Commands), FAdapters(Adapters) {}

    bool ExecuteCommand(const QString& Text, bool* Repeatable) override;
    bool ProgramNotRunning() override;

    int32_t AdaptersCount() const override;
    bool AdapterActive(int32_t Index) const override;
    void SendStr(int32_t Index, const QByteArray& Bytes) override;

private:
    TZRL_RemoteCommands_Manager* FCommands;
    TZRL_LAN_Adapter_Manager* FAdapters;
};

// Installs the link between the two (either may be nullptr: then the
// adapters run nothing, or the command sends nowhere).
void InstallRemoteCommands_LANAdapters(TZRL_RemoteCommands_Manager* Commands,
                                       TZRL_LAN_Adapter_Manager* Adapters);
// Removes the link (and the command's binding in Commands).
void UninstallRemoteCommands_LANAdapters(TZRL_RemoteCommands_Manager* Commands);

} // namespace marlith
