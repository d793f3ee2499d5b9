#pragma once

// The multi-head commands on the renderer's preset manager.

#include "control/ZRL_RemoteCommands_Targets.h"

#include <functional>

namespace marlith {

class TZRL_MultiAdapterPresentationConfiguration_Preset_Manager;

class TRemoteCommandsMultiheadPresets final : public TRemoteCommandsMultihead {
public:
    // UseMultihead / UseD3DMultihead: the scene manager's switches (may be
    // empty while there is none).
    TRemoteCommandsMultiheadPresets(TZRL_MultiAdapterPresentationConfiguration_Preset_Manager& Presets,
                                    std::function<void(bool)> UseMultihead,
                                    std::function<void(bool)> UseD3DMultihead);
    void SetUseMultihead(bool Value) override;
    void SetUseD3DMultihead(bool Value) override;
    bool ExistsPreset(const QString& Name, int32_t& Index, QString& FileName) override;
    void SetCurrentPreset(int32_t Index) override;
    bool LoadCurrentPreset(const QString& FileName) override;
    QString CurrentPresetName() const override;

private:
    TZRL_MultiAdapterPresentationConfiguration_Preset_Manager& FPresets;
    std::function<void(bool)> FUseMultihead;
    std::function<void(bool)> FUseD3DMultihead;
};

} // namespace marlith
