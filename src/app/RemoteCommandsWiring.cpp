#include "app/RemoteCommandsWiring.h"

#include "app/ProgramScreenTarget.h"
#include "app/QuovantaManagerSeed.h"
#include "app/WindowManagerWiring.h"
#include "control/ZRL_RemoteCommands_Manager.h"
#include "control/ZRL_RemoteCommands_Multihead.h"
#include "core/Global_Log.h"
#include "core/HighPerformanceTimer.h"
#include "media/ZRL_VideoOnTexture_Object.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/SubTrack_FadeEvaluation.h"
#include "multihead/ZRL_Multihead_RendererGlue.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_ShaderCommands.h"
#include "ui/forms/AboutMarlith2_DLG.h"

#include <algorithm>

namespace marlith::app {

namespace {

void Log(const QString& Text) {
    GlobalLog(Text, true, false, QLatin1String(RemoteCommandsLogSource));
}

// The multi-head commands on the running renderer's preset manager; while
// there is no renderer (or it has no presets) a command is logged and does
// nothing.
class TProgramMultihead final : public TRemoteCommandsMultihead {
public:
    void SetUseMultihead(bool Value) override {
        if (const TZRL_RendererRef r = Renderer())
            r->SetUseMultiheadMode(Value);
    }
    void SetUseD3DMultihead(bool Value) override {
        if (const TZRL_RendererRef r = Renderer())
            r->SetUseD3DMultiheadMode(Value);
    }
    bool ExistsPreset(const QString& Name, int32_t& Index, QString& FileName) override {
        Index = -1;
        FileName.clear();
        return WithPresets([&](TRemoteCommandsMultiheadPresets& P) { return P.ExistsPreset(Name, Index, FileName); });
    }
    void SetCurrentPreset(int32_t Index) override {
        WithPresets([&](TRemoteCommandsMultiheadPresets& P) {
            P.SetCurrentPreset(Index);
            return true;
        });
    }
    bool LoadCurrentPreset(const QString& FileName) override {
        return WithPresets([&](TRemoteCommandsMultiheadPresets& P) { return P.LoadCurrentPreset(FileName); });
    }
    QString CurrentPresetName() const override {
        QString name;
        WithPresets([&](TRemoteCommandsMultiheadPresets& P) {
            name = P.CurrentPresetName();
            return true;
        });
        return name;
    }

private:
    static TZRL_RendererRef Renderer() {
        TZRL_RendererRef r = RendererInstance();
        if (!r)
            Log(QStringLiteral("Multihead: no renderer"));
        return r;
    }
    // Runs Work on the presets of the renderer while it is held.
    template <typename F>
    static bool WithPresets(F&& Work) {
        const TZRL_RendererRef r = Renderer();
        TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* presets = RendererPresetManager(r.get());
        if (!presets) {
            if (r)
                Log(QStringLiteral("Multihead: the renderer has no presets"));
            return false;
        }
        TRemoteCommandsMultiheadPresets target(*presets, {}, {});
        return Work(target);
    }
};

// The live players of the running renderer's video engine.
class TProgramLivePlayers final : public TRemoteCommandsLivePlayers {
public:
    void TriggerStart(int32_t Address, int64_t Position, int64_t FadeInMS) override {
        With([&](TGlobal_VideoObjectsManager& V) { V.TriggerStart(Address, Position, FadeInMS); });
    }
    void TriggerPause(int32_t Address, int64_t Position, int64_t FadeOutMS) override {
        With([&](TGlobal_VideoObjectsManager& V) { V.TriggerPause(Address, Position, FadeOutMS); });
    }
    void TriggerStop(int32_t Address, int64_t Position, int64_t FadeOutMS) override {
        With([&](TGlobal_VideoObjectsManager& V) { V.TriggerStop(Address, Position, FadeOutMS); });
    }
    void TriggerPlayPosition(int32_t Address, int64_t Position) override {
        With([&](TGlobal_VideoObjectsManager& V) { V.TriggerPlayPosition(Address, Position); });
    }
    void TriggerPlayPositionRelative(int32_t Address, int64_t Delta) override {
        With([&](TGlobal_VideoObjectsManager& V) { V.TriggerPlayPositionRelative(Address, Delta); });
    }

private:
    template <typename F>
    static void With(F&& Work) {
        const TZRL_RendererRef r = RendererInstance();
        auto* videos = r ? dynamic_cast<TGlobal_VideoObjectsManager*>(r->FVideoObjectsManager.get()) : nullptr;
        if (!videos) {
            Log(QStringLiteral("Live players: no video engine"));
            return;
        }
        Work(*videos);
    }
};

TCommandClass FadeCommandClass(TRemoteCommandsValueKind Kind) {
    using K = TRemoteCommandsValueKind;
    switch (Kind) {
    case K::ObjectRGB:
        return TQuovantaObjectFadeColorRGBCommand::Class();
    case K::ObjectA:
        return TQuovantaObjectFadeColorACommand::Class();
    case K::ObjectPosition:
        return TQuovantaObjectFadePositionCommand::Class();
    case K::ObjectRotation:
        return TQuovantaObjectFadeRotationCommand::Class();
    case K::ObjectScaling:
        return TQuovantaObjectFadeScaleCommand::Class();
    case K::ObjectShader:
        return TQuovantaShaderFadeAllValuesCommand::Class();
    case K::MaskPosition:
        return TQuovantaMaskCoordsFadePositionCommand::Class();
    case K::MaskRotation:
        return TQuovantaMaskCoordsFadeRotationCommand::Class();
    case K::MaskScaling:
        return TQuovantaMaskCoordsFadeScaleCommand::Class();
    }
    return nullptr;
}

// The value objects' own numbering (the shader's value comes after the
// mask kinds there, before them among the commands).
TZRL_InteractivityValueClassType ValueClassType(TRemoteCommandsValueKind Kind) {
    using K = TRemoteCommandsValueKind;
    switch (Kind) {
    case K::ObjectRGB:
        return ivct_Object_RGB;
    case K::ObjectA:
        return ivct_Object_A;
    case K::ObjectPosition:
        return ivct_Object_Position;
    case K::ObjectRotation:
        return ivct_Object_Rotation;
    case K::ObjectScaling:
        return ivct_Object_Scaling;
    case K::ObjectShader:
        return ivct_Shader;
    case K::MaskPosition:
        return ivct_Mask_Position;
    case K::MaskRotation:
        return ivct_Mask_Rotation;
    case K::MaskScaling:
        return ivct_Mask_Scaling;
    }
    return ivct_Object_RGB;
}

struct TRemoteCommandsWiring {
    TProgramScreenTarget Screen{&ProgramSceneManager};
    TProgramMultihead Multihead;
    TProgramLivePlayers LivePlayers;
    TProgramInteractivity Interactivity;
};
std::unique_ptr<TRemoteCommandsWiring> RemoteWiring;

void BindAll(TZRL_RemoteCommands_Manager& M, TRemoteCommandsWiring* W) {
    BindRemoteCommands_Screen(M, W ? &W->Screen : nullptr);
    BindRemoteCommands_Multihead(M, W ? &W->Multihead : nullptr);
    BindRemoteCommands_LivePlayers(M, W ? &W->LivePlayers : nullptr, W ? &W->Interactivity : nullptr);
    BindRemoteCommands_Interactivity(M, W ? &W->Interactivity : nullptr);
}

} // namespace

// ---- Interactivity -------------------------------------------------------------------

// One value object as the commands see it; points at the object the last
// lookup of its kind found (main thread).
class TProgramInteractivity::TValue final : public TRemoteCommandsInteractivityValue {
public:
    TZRL_InteractivityValueClass* Object = nullptr;
    // The number of values the object takes input for (50 for the shader),
    // not the length of its settings-and-limits array (2N + 4): a channel
    // past the values is refused, not taken and then dropped.
    int32_t NumAValues() const override { return Object->Num_Limits(); }
    double GetAValue(int32_t Index) const override { return Object->GetAValue(Index); }
    // Inputs of commands are made here: a show server passes them on.
    void ResetInput(int64_t FadeMS) override { ResetLocalInteractivityInput(*Object, FadeMS); }
    void UpdateInput(const TRemoteCommandsValueInput& Input) override {
        TInteractivityLocalInput in;
        in.StartTime = Input.StartTime;
        in.OffsetTime = Input.OffsetTime;
        in.Values.assign(Input.Values.begin(), Input.Values.end());
        in.ValuesInUse = Input.InUse;
        in.ValueCalcType = static_cast<TZRL_InteractivityValueCalcType>(Input.CalcType);
        in.AddToValuesMultiplicator = static_cast<float>(Input.Multiplier);
        in.FadeInTime = Input.FadeIn;
        in.ExistsTime = Input.Exists;
        in.FadeOutTime = Input.FadeOut;
        UpdateLocalInteractivityInput(*Object, std::move(in));
    }
};

TProgramInteractivity::TProgramInteractivity() {
    for (auto& value : FValues)
        value = std::make_unique<TValue>();
}

TProgramInteractivity::~TProgramInteractivity() = default;

int64_t TProgramInteractivity::LiveClockPosition() const {
    int64_t position = 0;
    if (GlobalMediaManager_ReadLiveClockMaster(position))
        return position;
    return ProgramClock100ns();
}

TRemoteCommandsInteractivityValue* TProgramInteractivity::Value(TRemoteCommandsValueKind Kind, int32_t Address) {
    const TInteractivityValueLookup* lookup = InteractivityValueLookup();
    if (!lookup) {
        Log(QStringLiteral("Interactivity values not available yet (no scene devices)"));
        return nullptr;
    }
    const TZRL_InteractivityValueClassType type = ValueClassType(Kind);
    TZRL_InteractivityValueClass* object = lookup->FindValueObject(type, Address);
    if (!object)
        return nullptr;
    TValue& value = *FValues[static_cast<size_t>(type)];
    value.Object = object;
    return &value;
}

std::vector<double> TProgramInteractivity::ShowValuesAt(TRemoteCommandsValueKind Kind, int32_t Address,
                                                        int32_t Count) {
    std::vector<double> result(static_cast<size_t>(std::max(Count, 0)), 0.0);
    TGlobalMediaManager* gmm = GlobalMediaManager();
    TCommandListmanager* commands = gmm ? gmm->CommandListManager() : nullptr;
    TCommandList* list = commands ? commands->GetCommandList(FadeCommandClass(Kind), Address, false) : nullptr;
    if (!list || result.empty())
        return result;
    std::vector<float> values(result.size(), 0.0f), target(result.size(), 0.0f);
    bool changed = false;
    CalcFadeValueFor_CustomSubTrackSetValueCommand(list, gmm->GetPlayPosition(), values.data(), nullptr, Count,
                                                   &changed, target.data(), nullptr, -1);
    std::copy(values.begin(), values.end(), result.begin());
    return result;
}

// ---- Installing ------------------------------------------------------------------------

void InstallRemoteCommandsWiring() {
    if (RemoteWiring)
        return;
    RemoteWiring = std::make_unique<TRemoteCommandsWiring>();
    // The value objects' inputs run on the live clock, as the commands time them.
    SetInteractivityClock(&RemoteWiring->Interactivity);
    if (TZRL_RemoteCommands_Manager* m = RemoteCommands_Manager())
        BindAll(*m, RemoteWiring.get());
    TRemoteCommandsHooks hooks = RemoteCommandsHooks();
    hooks.ShowIDString = [](const QString& Text) {
        if (const TZRL_RendererRef r = RendererInstance())
            r->SetCommandParameterString(Text);
    };
    hooks.CloseAboutWindow = [] { CloseStartupSplashIfShowing(); };
    hooks.BeginGlobalFreezeScreenIfEnabled = [] {
        TGlobalMediaManager* gmm = GlobalMediaManager();
        if (TMediaQuovantaManager* q = gmm ? gmm->QuovantaManager() : nullptr)
            q->BeginGlobalFreezeScreenIfEnabled();
    };
    SetRemoteCommandsHooks(hooks);
}

void RemoveRemoteCommandsWiring() {
    if (!RemoteWiring)
        return;
    TRemoteCommandsHooks hooks = RemoteCommandsHooks();
    hooks.ShowIDString = nullptr;
    hooks.CloseAboutWindow = nullptr;
    hooks.BeginGlobalFreezeScreenIfEnabled = nullptr;
    SetRemoteCommandsHooks(hooks);
    if (TZRL_RemoteCommands_Manager* m = RemoteCommands_Manager())
        BindAll(*m, nullptr);
    SetInteractivityClock(nullptr);
    RemoteWiring.reset();
}

TProgramScreenTarget* RemoteCommandsScreenTarget() {
    return RemoteWiring ? &RemoteWiring->Screen : nullptr;
}

TProgramInteractivity* RemoteCommandsInteractivity() {
    return RemoteWiring ? &RemoteWiring->Interactivity : nullptr;
}

} // namespace marlith::app
