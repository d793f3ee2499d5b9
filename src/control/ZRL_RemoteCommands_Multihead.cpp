#include "control/ZRL_RemoteCommands_Multihead.h"

#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset_Manager.h"

#include <utility>

namespace marlith {

TRemoteCommandsMultiheadPresets::TRemoteCommandsMultiheadPresets(
    TZRL_MultiAdapterPresentationConfiguration_Preset_Manager& Presets,
    std::function<void(bool)> UseMultihead, std::function<void(bool)> UseD3DMultihead)
    : FPresets(Presets), FUseMultihead(std::move(UseMultihead)),
      FUseD3DMultihead(std::move(UseD3DMultihead)) {}

void TRemoteCommandsMultiheadPresets::SetUseMultihead(bool Value) {
    if (FUseMultihead)
        FUseMultihead(Value);
}

void TRemoteCommandsMultiheadPresets::SetUseD3DMultihead(bool Value) {
    if (FUseD3DMultihead)
        FUseD3DMultihead(Value);
}

bool TRemoteCommandsMultiheadPresets::ExistsPreset(const QString& Name, int32_t& Index, QString& FileName) {
    Index = -1;
    FileName.clear();
    return FPresets.ExistsPreset(Name, &Index, &FileName);
}

void TRemoteCommandsMultiheadPresets::SetCurrentPreset(int32_t Index) {
    if (auto* preset = FPresets.GetPresets(Index))
        FPresets.SetCurrentPreset(preset);
}

bool TRemoteCommandsMultiheadPresets::LoadCurrentPreset(const QString& FileName) {
    return FPresets.LoadCurrentPreset(FileName);
}

QString TRemoteCommandsMultiheadPresets::CurrentPresetName() const {
    auto* preset = FPresets.CurrentPreset();
    return preset ? preset->GetName() : QString();
}

} // namespace marlith
