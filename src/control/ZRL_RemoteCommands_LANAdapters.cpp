#include "control/ZRL_RemoteCommands_LANAdapters.h"

#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/Global_StartupManager.h"

#include <memory>

namespace marlith {

namespace {

std::unique_ptr<TRemoteCommandsLANAdapterLink> InstalledLANAdapterLink;

} // namespace

// The program is inactive from its start until the main window stands and
// again once a close is accepted: what the boxes send meanwhile is dropped.
bool TRemoteCommandsLANAdapterLink::ProgramNotRunning() {
    return ApplicationInactive.load();
}

bool TRemoteCommandsLANAdapterLink::ExecuteCommand(const QString& Text, bool* Repeatable) {
    return FCommands &&
           FCommands->ExecuteCommand(Text, TRemoteCommandOrigin::LANAdapter, Repeatable, false, true);
}

int32_t TRemoteCommandsLANAdapterLink::AdaptersCount() const {
    return FAdapters ? FAdapters->AdaptersCount() : 0;
}

bool TRemoteCommandsLANAdapterLink::AdapterActive(int32_t Index) const {
    const TZRL_LAN_Adapter_Device* d = FAdapters ? FAdapters->GetAdapter(Index) : nullptr;
    return d && d->Active();
}

void TRemoteCommandsLANAdapterLink::SendStr(int32_t Index, const QByteArray& Bytes) {
    if (TZRL_LAN_Adapter_Device* d = FAdapters ? FAdapters->GetAdapter(Index) : nullptr)
        d->SendStr(Bytes);
}

void InstallRemoteCommands_LANAdapters(TZRL_RemoteCommands_Manager* Commands,
                                       TZRL_LAN_Adapter_Manager* Adapters) {
    UninstallRemoteCommands_LANAdapters(Commands);
    InstalledLANAdapterLink = std::make_unique<TRemoteCommandsLANAdapterLink>(Commands, Adapters);
    SetLANAdapterHooks(InstalledLANAdapterLink.get());
    if (Commands)
        BindRemoteCommands_LANAdapters(*Commands, Adapters ? InstalledLANAdapterLink.get() : nullptr);
}

void UninstallRemoteCommands_LANAdapters(TZRL_RemoteCommands_Manager* Commands) {
    SetLANAdapterHooks(nullptr);
    if (Commands)
        BindRemoteCommands_LANAdapters(*Commands, nullptr);
    InstalledLANAdapterLink.reset();
}

} // namespace marlith
