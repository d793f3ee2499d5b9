#include "core/Globale_Definitionen_FileTypes.h"
#include "core/MainThread.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/devices/ZRL_Renderer_Types_ShaderAnnotations.h"
#include "render/effects/ZRL_ShaderRendering_Effect.h"

#include <QFileInfo>
#include <exception>

namespace marlith {

TZRL_ShaderRendering_Effect_Manager::TZRL_ShaderRendering_Effect_Manager(TZRL_EffectManagerHost* Host,
                                                                         TZRL_EffectCompileProc Compile)
    : FHost(Host), FCompile(std::move(Compile)) {
    FObjectDraw_Default = GetEffectTechnique(QStringLiteral("KTR.INTERNAL.FIXEDFUNCTION.FX"),
                                             QStringLiteral("Shader2_VertexLightsFF"), 0, true);
    FBTColorManagement = GetEffectTechnique(QStringLiteral("KTR.INTERNAL.COLORMANAGEMENT.FX"),
                                            QStringLiteral("KTR_Colormanagement"), 0, true);
    FVideoSourceRenderer = GetEffectTechnique(QStringLiteral("KTR.INTERNAL.VIDEOSOURCERENDERER.FX"),
                                              QStringLiteral("KTR_VideoSourceRenderer_Effect"), 0, true);
}

TZRL_ShaderRendering_Effect_Manager::~TZRL_ShaderRendering_Effect_Manager() {
    UnloadEffects();
    std::lock_guard lock(FEffectListCS);
    FEffectList.clear();
}

bool TZRL_ShaderRendering_Effect_Manager::GetBaseEffect(TZRL_ShaderRendering_Effect*& aShaderRenderingEffect,
                                                        const QString& FileName, bool CanCreateNewOne) {
    aShaderRenderingEffect = nullptr;
    try {
        if (FileName.isEmpty())
            return false;
        std::lock_guard lock(FEffectListCS);
        // Names are cached without regard to case, as effect files were
        // named on a case-insensitive file system.
        const QString key = FileName.toLower();
        if (const auto it = FEffectList.find(key); it != FEffectList.end()) {
            aShaderRenderingEffect = it->second.second.get();
            return true;
        }
        // A new effect for an absolute path needs the file; built-in and
        // relative names are always served.
        const bool absolute = QFileInfo(FileName).isAbsolute() && !IsInternalShaderName(FileName);
        if (!CanCreateNewOne || (absolute && !FileExistsFollowLink(FileName)))
            return false;
        auto effect = std::make_unique<TZRL_ShaderRendering_Effect>(this, FileName, QString(), 0);
        aShaderRenderingEffect = effect.get();
        FEffectList.emplace(key, std::make_pair(FileName, std::move(effect)));
        return true;
    } catch (const std::exception& e) {
        RendererLogMessage(QStringLiteral("TZRL_ShaderRendering_Effect_Manager.GetBaseEffect(") + FileName +
                           QStringLiteral(") exception: ") + QString::fromUtf8(e.what()));
        aShaderRenderingEffect = nullptr;
        return false;
    }
}

TZRL_ShaderRendering_EffectTechnique* TZRL_ShaderRendering_Effect_Manager::GetEffectTechnique(
    const QString& FileName, const QString& TechniqueToUse, uint32_t CompilerFlags, bool CanCreateNewOne) {
    try {
        std::lock_guard lock(FEffectListCS);
        // A new effect compiles with the flags asked for; a known one keeps
        // its own (SetEffectCompilerFlags changes them).
        const bool known = FEffectList.count(FileName.toLower()) > 0;
        TZRL_ShaderRendering_Effect* effect = nullptr;
        if (!GetBaseEffect(effect, FileName, CanCreateNewOne) || !effect)
            return nullptr;
        if (!known)
            effect->SetCompilerFlags(CompilerFlags);
        // Compiled here on the main thread; asked for by another thread (the
        // object loader), the compile is filed for the main thread's next
        // idle pass, which would otherwise leave it uncompiled until the
        // effects are loaded again for some other reason.
        if (CanCreateNewOne) {
            if (IsMainThread())
                effect->InitializeEffect();
            else if (!effect->GetEffect())
                FNeedsUpdateShaders = true;
        }
        return effect->GetShaderRenderingTechnique(TechniqueToUse, CanCreateNewOne);
    } catch (const std::exception& e) {
        RendererLogMessage(QStringLiteral("TZRL_ShaderRendering_Effect_Manager.GetEffectTechnique(") + FileName +
                           QStringLiteral(") exception: ") + QString::fromUtf8(e.what()));
        return nullptr;
    }
}

bool TZRL_ShaderRendering_Effect_Manager::GetEffectTechnique(TZRL_ShaderRendering_EffectTechnique*& Result,
                                                             const QString& FileName, const QString& TechniqueToUse,
                                                             uint32_t CompilerFlags, bool CanCreateNewOne) {
    Result = GetEffectTechnique(FileName, TechniqueToUse, CompilerFlags, CanCreateNewOne);
    return Result != nullptr;
}

bool TZRL_ShaderRendering_Effect_Manager::SetEffectCompilerFlags(const QString& FileName, uint32_t CompilerFlags) {
    std::lock_guard lock(FEffectListCS);
    TZRL_ShaderRendering_Effect* effect = nullptr;
    if (!GetBaseEffect(effect, FileName, true) || !effect)
        return false;
    const bool changed = effect->RequestedCompilerFlags() != CompilerFlags;
    effect->SetCompilerFlags(CompilerFlags);
    if (changed && IsMainThread())
        effect->InitializeEffect();
    return true;
}

bool TZRL_ShaderRendering_Effect_Manager::CheckForEffectFileChangedAndRecompile(const QString& FileName) {
    try {
        if (!FileExistsFollowLink(FileName))
            return false;
        std::lock_guard lock(FEffectListCS);
        TZRL_ShaderRendering_Effect* effect = nullptr;
        if (!GetBaseEffect(effect, FileName, true) || !effect)
            return false;
        const TZRL_EffectFileInfos now = EffectFileInfos(FileName);
        const bool changed = !(now == effect->FEffectFileName_FileInfos);
        effect->FEffectFileName_FileInfos = now;
        if (!changed && !effect->Effect_NeedsReInit())
            return false;
        effect->ForceEffect_Reinit(true);
        effect->InitializeEffect();
        return true;
    } catch (const std::exception& e) {
        RendererLogMessage(QStringLiteral("TZRL_ShaderRendering_Effect_Manager.CheckForEffectFileChangedAndRecompile(") +
                           FileName + QStringLiteral(") exception: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

HRESULT TZRL_ShaderRendering_Effect_Manager::LoadEffects(bool CheckForForceUpdate) {
    if (!FHost || !FHost->EffectRendererInitialized())
        return S_OK;
    std::lock_guard lock(FEffectListCS);
    for (auto& [key, entry] : FEffectList) {
        if (CheckForForceUpdate)
            entry.second->ForceEffect_Reinit(false);
        entry.second->InitializeEffect();
    }
    return S_OK;
}

void TZRL_ShaderRendering_Effect_Manager::UnloadEffects() {
    std::lock_guard lock(FEffectListCS);
    for (auto& [key, entry] : FEffectList)
        entry.second->UnloadEffect();
}

HRESULT TZRL_ShaderRendering_Effect_Manager::OnLostDevice() {
    // Device objects stay valid on this platform while the device lives;
    // effects are unloaded when it goes.
    std::lock_guard lock(FEffectListCS);
    HRESULT result = S_OK;
    for (auto& [key, entry] : FEffectList)
        if (entry.second->GetEffect())
            RendererLogMessage(QStringLiteral("Effect OnLostDevice[") + entry.first + QStringLiteral("]..."));
    return result;
}

HRESULT TZRL_ShaderRendering_Effect_Manager::OnRendererReset() {
    std::lock_guard lock(FEffectListCS);
    HRESULT result = S_OK;
    for (auto& [key, entry] : FEffectList) {
        if (!entry.second->GetEffect())
            result = entry.second->InitializeEffect();
        else
            RendererLogMessage(QStringLiteral("Effect OnReset[") + entry.first + QStringLiteral("]..."));
    }
    return result;
}

void TZRL_ShaderRendering_Effect_Manager::IdleAction(int64_t) {
    if (!FHost || !FHost->EffectDeviceIfReady() || !IsMainThread())
        return;
    // Every device the renderer makes gets the effects compiled once (the
    // built-in ones draw every object); compiles requested by other threads
    // are served here too, so a frame thread that was refused gets its
    // effect.
    const std::shared_ptr<gl::TRenderDevice> device = FHost->EffectDevice();
    const bool newDevice = device && (FLoadedForDevice.expired() || FLoadedForDevice.lock() != device);
    if (!newDevice && !FNeedsUpdateShaders)
        return;
    // LoadEffects does nothing before the renderer is initialised: the
    // device and the requests stay unserved until a pass that can load them
    // (a renderer slow to initialise would otherwise never get its effects).
    if (!FHost->EffectRendererInitialized())
        return;
    FNeedsUpdateShaders = false;
    if (newDevice)
        FLoadedForDevice = device;
    LoadEffects(false);
}

QString TZRL_ShaderRendering_Effect_Manager::GetBaseEffectFileName(int Index) {
    std::lock_guard lock(FEffectListCS);
    if (Index < 0 || static_cast<size_t>(Index) >= FEffectList.size())
        return QString();
    return std::next(FEffectList.begin(), Index)->second.first;
}

int TZRL_ShaderRendering_Effect_Manager::GetLoadedEffectsCount() {
    std::lock_guard lock(FEffectListCS);
    return static_cast<int>(FEffectList.size());
}

} // namespace marlith
