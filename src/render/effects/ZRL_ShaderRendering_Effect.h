#pragma once

// Shader effects: one compiled effect file (or built-in effect) with its
// parameter store, technique wrappers and the standard parameter handles;
// the technique wrapper drawers hold; the manager that caches effects by
// file name.
//
// Effects compile on the main thread only: their programs belong to the
// device's share group, so the frame thread draws with them from its own
// context. The frame thread never waits for a compile: it gets
// E_ACCESSDENIED at once and the compile request stays filed for the main
// thread. Other threads wait for the main thread up to a bound.
//
// Lock order: the manager's list lock before an effect's own lock.

#include "platform/gl/EffectCompiler.h"
#include "platform/gl/RenderDevice.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types.h"

#include <QMap>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <vector>

namespace marlith {

class TZRLEvent;
class TZRL_ShaderRendering_Effect;
class TZRL_ShaderRendering_Effect_Manager;

// A parameter handle of an effect: its index in the effect's parameter
// table, 0 for none.
using TZRL_EffectHandle = uint32_t;
inline TZRL_EffectHandle EffectHandleOf(const TZRL_ShaderParameter& P) {
    return static_cast<TZRL_EffectHandle>(reinterpret_cast<uintptr_t>(P.Handle));
}

// What the effects need of the renderer. The default answers fit a program
// without a renderer: no device, not initialised.
class TZRL_EffectManagerHost {
public:
    virtual ~TZRL_EffectManagerHost() = default;
    // The device effects compile for (nil without one).
    virtual std::shared_ptr<gl::TRenderDevice> EffectDevice() { return nullptr; }
    virtual bool EffectRendererInitialized() { return false; }
    virtual bool EffectDeviceIfReady() { return false; }
    // The renderer's frame thread: it never waits for a compile.
    virtual bool IsEffectFrameThread() { return false; }
    virtual bool EffectProgramClosing() { return false; }
};

// Turns an effect source into techniques, passes and parameters; the real
// one is gl::CompileEffect.
using TZRL_EffectCompileProc =
    std::function<HRESULT(const gl::TEffectSource& Source, gl::TEffectDesc& Effect, QString& Messages)>;

// The identity of a file at one moment: size, modification time, inode.
struct TZRL_EffectFileInfos {
    bool Exists = false;
    int64_t Size = 0;
    int64_t ModifiedMS = 0;
    uint64_t Inode = 0;
    uint64_t Device = 0;
    friend bool operator==(const TZRL_EffectFileInfos&, const TZRL_EffectFileInfos&) = default;
};
TZRL_EffectFileInfos EffectFileInfos(const QString& FileName);

class TZRL_ShaderRendering_EffectTechnique {
public:
    TZRL_ShaderRendering_EffectTechnique(TZRL_ShaderRendering_Effect* Assigned_Effect, const QString& TechniqueToUse);
    ~TZRL_ShaderRendering_EffectTechnique();

    TZRL_ShaderRendering_Effect* BaseEffect() const { return FAssigned_Effect; }
    const QString& TechniqueToUse() const { return FTechniqueToUse; }
    const TZRL_ShaderTechniquePassInfos& TechniqueToUsePassInfos() const { return FTechniqueToUsePassInfos; }
    const TZRL_ShaderTechniqueParameterDescriptionList& TechniqueToUseSTPDL() const { return FTechniqueToUseSTPDL; }
    int32_t NumPasses() const { return FTechniqueToUsePassInfos.NumPasses; }

    // True when the effect is compiled; with ActivateTechnique the effect's
    // current technique becomes this one.
    bool GetEffect(bool ActivateTechnique);
    void Lock();
    void Unlock();
    void ResetHandles();
    HRESULT SetBool(TZRL_EffectHandle hParameter, bool b);
    HRESULT SetValue(TZRL_EffectHandle hParameter, const void* pData, uint32_t Bytes);
    HRESULT SetMatrix(TZRL_EffectHandle hParameter, const float* pMatrix);
    HRESULT SetMatrixTranspose(TZRL_EffectHandle hParameter, const float* pMatrix);
    HRESULT SetTexture(TZRL_EffectHandle hParameter, gl::TTextureHandle pTexture);
    QString TechniqueToUseParameterDescritonFor(const QString& ShaderVarName) const;

private:
    friend class TZRL_ShaderRendering_Effect;
    QString FEffectFileName;
    QString FTechniqueToUse;
    TZRL_ShaderRendering_Effect* FAssigned_Effect;
    uint32_t FTechniqueToUse_Handle = 0;
    TZRL_ShaderTechniqueParameterDescriptionList FTechniqueToUseSTPDL;
    TZRL_ShaderTechniquePassInfos FTechniqueToUsePassInfos;
};

// One compiled effect on the device: programs, samplers and uniform
// bindings per pass, the parameter table and its value store.
struct TZRL_EffectInstance;

class TZRL_ShaderRendering_Effect {
public:
    TZRL_ShaderRendering_Effect(TZRL_ShaderRendering_Effect_Manager* Assigned_Manager, const QString& FileName,
                                const QString& TechniqueToUse, uint32_t CompilerFlags);
    ~TZRL_ShaderRendering_Effect();
    TZRL_ShaderRendering_Effect(const TZRL_ShaderRendering_Effect&) = delete;
    TZRL_ShaderRendering_Effect& operator=(const TZRL_ShaderRendering_Effect&) = delete;

    void Lock() { FLock.lock(); }
    void Unlock() { FLock.unlock(); }

    HRESULT InitializeEffect();
    void UnloadEffect();
    void ForceEffect_Reinit(bool BruteForce);
    bool Effect_NeedsReInit();
    void IncEffectStateChangedTAG();
    int32_t EffectStateChangedTAG() const { return FEffectStateChangedTAG.load(); }
    HRESULT EffectResult();
    QString EffectErrorMessage();
    QString EffectActionMessage();
    void SetEffectErrorMessage(const QString& Value);
    void SetEffectActionMessage(const QString& Value);
    const QString& EffectFileName() const { return FEffectFileName; }
    // The compile flags asked for (0: none); flags asked for take the place
    // of the ones the effect file names. A change has the effect compiled
    // again at its next load.
    uint32_t RequestedCompilerFlags();
    void SetCompilerFlags(uint32_t Flags);
    // The flags of the last compile.
    uint32_t CompilerFlags();

    // True while a compiled effect is present.
    bool GetEffect();
    TZRL_ShaderRendering_EffectTechnique* GetShaderRenderingTechnique(const QString& TechniqueToUse,
                                                                      bool CanCreateNewOne);
    // Technique handles are the technique's number + 1 in the compiled
    // effect, 0 for none.
    uint32_t GetTechnique(const QString& TechniqueName);
    int TechniqueCount();
    int GetTechniqueIndex(const QString& Name);
    QString GetTechniqueName(int Index);
    uint32_t GetTechniqueHandle(int Index);
    HRESULT SetTechnique(uint32_t Technique);
    uint32_t CurrentTechnique();

    // The parameter table (the caller holds the lock).
    TZRL_EffectHandle GetParameterByName(const QString& Name);
    HRESULT SetBool(TZRL_EffectHandle hParameter, bool b);
    HRESULT SetValue(TZRL_EffectHandle hParameter, const void* pData, uint32_t Bytes);
    HRESULT GetValue(TZRL_EffectHandle hParameter, void* pData, uint32_t Bytes);
    // The declared type of a parameter; false for an unknown handle.
    bool GetParameterType(TZRL_EffectHandle hParameter, gl::TEffectValueType& Type);
    HRESULT SetMatrix(TZRL_EffectHandle hParameter, const float* pMatrix);
    HRESULT SetMatrixTranspose(TZRL_EffectHandle hParameter, const float* pMatrix);
    HRESULT SetTexture(TZRL_EffectHandle hParameter, gl::TTextureHandle pTexture);

    // Drawing with the current technique on the calling thread's context.
    HRESULT Begin(uint32_t* Passes);
    HRESULT BeginPass(uint32_t Pass);
    HRESULT CommitChanges();
    HRESULT EndPass();
    HRESULT End();

    // The standard parameters in their fixed order, and one by name ("matWorld",
    // "lights[1].vPos", "fShaderVar[3]"); nullptr for a name not in the table.
    const std::vector<TZRL_ShaderParameter>& StandardParameters() const { return FSP; }
    const TZRL_ShaderParameter* StandardParameter(const char* Name) const;

    // How long a thread other than the main and frame threads waits for a
    // compile.
    void SetCompileWaitMS(int64_t MS) { FCompileWaitMS = MS; }
    TZRL_EffectFileInfos FEffectFileName_FileInfos;

private:
    friend class TZRL_ShaderRendering_Effect_Manager;
    HRESULT CompileOnMainThread();
    void StandardParameterHandles(bool Fetch);
    void TakeOverTechniques();
    QString DisplayName() const;

    TZRL_ShaderRendering_Effect_Manager* FAssigned_Manager;
    std::recursive_mutex FLock;
    std::unique_ptr<TZRLEvent> FShaderReadyEvent;
    std::atomic<int32_t> FEffectStateChangedTAG{0};
    QString FEffectFileName;
    std::unique_ptr<TZRL_EffectInstance> FEffect;
    HRESULT FEffectResult = 0;
    QString FEffectActionMessage, FEffectErrorMessage;
    bool FEffect_NeedsReInit = true;
    uint32_t FCompilerFlags = 0;
    uint32_t FRequestedCompilerFlags = 0;
    // Case-insensitive, sorted by name; dropped wrappers stay alive for the
    // drawers that hold them until the effect goes.
    QMap<QString, std::shared_ptr<TZRL_ShaderRendering_EffectTechnique>> FEffectTechniqueList;
    std::vector<std::shared_ptr<TZRL_ShaderRendering_EffectTechnique>> FDroppedTechniques;
    std::vector<TZRL_ShaderParameter> FSP;
    std::map<std::string, size_t> FSPIndex;
    int64_t FCompileWaitMS = 60000;
};

class TZRL_ShaderRendering_Effect_Manager : public TZRL_RendererComponent {
public:
    explicit TZRL_ShaderRendering_Effect_Manager(TZRL_EffectManagerHost* Host,
                                                 TZRL_EffectCompileProc Compile = gl::CompileEffect);
    ~TZRL_ShaderRendering_Effect_Manager() override;

    bool GetBaseEffect(TZRL_ShaderRendering_Effect*& aShaderRenderingEffect, const QString& FileName,
                       bool CanCreateNewOne);
    TZRL_ShaderRendering_EffectTechnique* GetEffectTechnique(const QString& FileName, const QString& TechniqueToUse,
                                                             uint32_t CompilerFlags, bool CanCreateNewOne);
    bool GetEffectTechnique(TZRL_ShaderRendering_EffectTechnique*& ResultEffectTechnique, const QString& FileName,
                            const QString& TechniqueToUse, uint32_t CompilerFlags, bool CanCreateNewOne);
    bool CheckForEffectFileChangedAndRecompile(const QString& FileName);
    // Has the effect of the file (made when missing) compiled with these
    // flags from now on; on the main thread a change compiles it at once.
    // False when there is no such effect.
    bool SetEffectCompilerFlags(const QString& FileName, uint32_t CompilerFlags);
    HRESULT LoadEffects(bool CheckForForceUpdate);
    void UnloadEffects();
    HRESULT OnLostDevice();
    HRESULT OnRendererReset();
    void IdleAction(int64_t IdleTime);
    QString GetBaseEffectFileName(int Index);
    int GetLoadedEffectsCount();
    int GetBaseEffectCount() { return GetLoadedEffectsCount(); }
    int32_t NextEffectStateChangedTAG() { return ++FNextEffectStateChangedTAG; }
    bool NeedsUpdateShaders() const { return FNeedsUpdateShaders.load(); }

    // The three built-in techniques made at start.
    TZRL_ShaderRendering_EffectTechnique* ObjectDrawDefault() const { return FObjectDraw_Default; }
    TZRL_ShaderRendering_EffectTechnique* BTColorManagement() const { return FBTColorManagement; }
    TZRL_ShaderRendering_EffectTechnique* VideoSourceRenderer() const { return FVideoSourceRenderer; }

    TZRL_EffectManagerHost* Host() const { return FHost; }
    const TZRL_EffectCompileProc& CompileProc() const { return FCompile; }

private:
    friend class TZRL_ShaderRendering_Effect;
    TZRL_EffectManagerHost* FHost;
    TZRL_EffectCompileProc FCompile;
    std::recursive_mutex FEffectListCS;
    // Keyed by the lower-case name; the value keeps the name as given.
    std::map<QString, std::pair<QString, std::unique_ptr<TZRL_ShaderRendering_Effect>>> FEffectList;
    std::atomic<int32_t> FNextEffectStateChangedTAG{0};
    std::atomic<bool> FNeedsUpdateShaders{false};
    // The device the effects were last loaded for.
    std::weak_ptr<gl::TRenderDevice> FLoadedForDevice;
    TZRL_ShaderRendering_EffectTechnique* FObjectDraw_Default = nullptr;
    TZRL_ShaderRendering_EffectTechnique* FBTColorManagement = nullptr;
    TZRL_ShaderRendering_EffectTechnique* FVideoSourceRenderer = nullptr;
};

} // namespace marlith
