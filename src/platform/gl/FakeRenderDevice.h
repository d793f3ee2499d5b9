/*
 * Lets a test set up answers first, run the code under test against the TRenderDevice interface,
 * and then read back what was asked of it. Scripted results, the format rule, the multisample
 * levels and the device info are the inputs; the call log and the count of live objects are the
 * outputs. Objects of every kind draw their ids from one counter, and side tables hold what the
 * simulated device has to remember of textures, buffers and the context current on each thread.
 * One mutex stands beside all of this state, because the interface may be used from several
 * threads.
 */
#pragma once

// A render device without a GPU: it records every call as one line of text
// and answers with scripted results, so the renderer's state machines can be
// tested without OpenGL. Objects get increasing handles; read-back gives
// zero bytes. Thread-safe.

#include "platform/gl/RenderDevice.h"

#include <QStringList>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace marlith::gl {

// Being final, the class is meant to be configured through its setters rather than by deriving
// from it. It declares the whole interface, so a new pure virtual method of TRenderDevice has to
// be declared here as well before the class can be created again.
class TFakeRenderDevice final : public TRenderDevice {
public:
    TFakeRenderDevice();
    ~TFakeRenderDevice() override;

    // The next Times calls of the named operation ("CreateTexture", "Clear",
    // ...) answer Result and create nothing.
    void ScriptResult(const QString& Operation, HRESULT Result, int Times = 1);
    // Format answers; without a rule every format is supported.
    using TFormatRule = std::function<bool(uint32_t Usage, D3DRESOURCETYPE ResourceType, D3DFORMAT Format)>;
    // The rule takes the same three values as CheckDeviceFormat, so a test can refuse a format for
    // one usage and accept it for another, for instance as a render target but not as a texture.
    void SetFormatRule(TFormatRule Rule);
    // Multisample answers: quality levels per type (missing: unsupported).
    void SetMultiSampleQualityLevels(std::map<D3DMULTISAMPLE_TYPE, uint32_t> Levels);
    void SetInfo(const TRenderDeviceInfo& Info);
    // When set, called with each line as it is recorded (for tests that
    // interleave device calls with other logs).
    void SetCallObserver(std::function<void(const QString& Line)> Observer);

    // Returned by value, so the caller holds a list of its own that later device calls do not
    // change.
    QStringList Calls() const;
    void ClearCalls();
    // Takes the bare operation name, as ScriptResult does, whereas the recorded lines also carry
    // the arguments in brackets.
    int CallCount(const QString& Operation) const;
    // Objects created and not yet released.
    int LiveObjectCount() const;

    TRenderDeviceInfo Info() const override;
    HRESULT CheckDeviceFormat(uint32_t Usage, D3DRESOURCETYPE ResourceType, D3DFORMAT Format) const override;
    HRESULT CheckDeviceMultiSampleType(D3DFORMAT Format, D3DMULTISAMPLE_TYPE Type,
                                       uint32_t* QualityLevels) const override;
    HRESULT CheckDeviceFormatConversion(D3DFORMAT Source, D3DFORMAT Target) const override;

    TContextHandle MainContext() const override;
    HRESULT CreateContext(const QString& Name, TContextHandle& Context) override;
    HRESULT MakeCurrent(TContextHandle Context) override;
    TContextHandle CurrentContext() const override;
    HRESULT ReleaseContext(TContextHandle Context) override;

    HRESULT CreateTexture(const TTextureDesc& Desc, TTextureHandle& Texture) override;
    HRESULT GetTextureDesc(TTextureHandle Texture, TTextureDesc& Desc) const override;
    void AddRefTexture(TTextureHandle Texture) override;
    void ReleaseTexture(TTextureHandle Texture) override;
    HRESULT CreateBuffer(const TBufferDesc& Desc, const void* InitialData, TBufferHandle& Buffer) override;
    void ReleaseBuffer(TBufferHandle Buffer) override;
    HRESULT CreateVertexLayout(const std::vector<TVertexElement>& Elements,
                               TVertexLayoutHandle& Layout) override;
    void ReleaseVertexLayout(TVertexLayoutHandle Layout) override;
    HRESULT CreateProgram(const TProgramSource& Source, TProgramHandle& Program, QString& ErrorLog) override;
    std::vector<TProgramUniform> ProgramUniforms(TProgramHandle Program) const override;
    void ReleaseProgram(TProgramHandle Program) override;
    HRESULT CreateSampler(const TSamplerDesc& Desc, TSamplerHandle& Sampler) override;
    void ReleaseSampler(TSamplerHandle Sampler) override;

    HRESULT CreateQuery(TQueryKind Kind, TQueryHandle& Query) override;
    void ReleaseQuery(TQueryHandle Query) override;
    HRESULT IssueQuery(TQueryHandle Query, bool Begin) override;
    HRESULT GetQueryData(TQueryHandle Query, bool Flush, uint64_t* Result) override;
    HRESULT WaitQueryOnGPU(TQueryHandle Query) override;

    HRESULT UpdateSurface(const TSurfaceRef& Target, const TRect& Rect, const void* Data,
                          uint32_t Pitch) override;
    HRESULT ReadSurface(const TSurfaceRef& Source, const TRect& Rect, void* Data, uint32_t Pitch) override;
    HRESULT GenerateMipSubLevels(TTextureHandle Texture) override;
    HRESULT UpdateBuffer(TBufferHandle Buffer, uint32_t Offset, uint32_t Size, const void* Data) override;
    HRESULT LockBuffer(TBufferHandle Buffer, uint32_t Offset, uint32_t Size, uint32_t Flags,
                       void** Data) override;
    HRESULT UnlockBuffer(TBufferHandle Buffer) override;
    HRESULT StretchRect(const TSurfaceRef& Source, const TRect* SourceRect, const TSurfaceRef& Target,
                        const TRect* TargetRect, D3DTEXTUREFILTERTYPE Filter) override;

    HRESULT SetRenderTargets(const TSurfaceRef* Colours, uint32_t Count,
                             const TSurfaceRef& DepthStencil) override;
    HRESULT Clear(uint32_t Flags, D3DCOLOR Colour, float Z, uint32_t Stencil, const TRect* Rects,
                  uint32_t RectCount) override;
    HRESULT SetViewport(const TViewport& Viewport) override;
    TViewport GetViewport() const override;
    HRESULT SetScissorRect(const TRect& Rect) override;
    HRESULT SetBlendState(const TBlendState& State) override;
    HRESULT SetDepthStencilState(const TDepthStencilState& State) override;
    HRESULT SetRasterizerState(const TRasterizerState& State) override;
    HRESULT SetProgram(TProgramHandle Program) override;
    HRESULT SetUniform(TProgramHandle Program, int32_t Location, TUniformType Type, uint32_t Count,
                       const void* Data) override;
    HRESULT SetUniformMatrix4(TProgramHandle Program, int32_t Location, uint32_t Count, const float* Data,
                              bool Transpose) override;
    HRESULT SetUniformBuffer(uint32_t Binding, TBufferHandle Buffer, uint32_t Offset, uint32_t Size) override;
    HRESULT SetTexture(uint32_t Unit, TTextureHandle Texture) override;
    HRESULT SetSampler(uint32_t Unit, TSamplerHandle Sampler) override;
    HRESULT SetVertexLayout(TVertexLayoutHandle Layout) override;
    HRESULT SetVertexBuffer(uint32_t Stream, TBufferHandle Buffer, uint32_t Offset, uint32_t Stride) override;
    HRESULT SetIndexBuffer(TBufferHandle Buffer, D3DFORMAT Format) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE Type, uint32_t StartVertex, uint32_t PrimitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE Type, int32_t BaseVertex, uint32_t StartIndex,
                                 uint32_t PrimitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE Type, uint32_t PrimitiveCount, const void* Vertices,
                            uint32_t Stride) override;
    void Flush() override;
    void Finish() override;
    HRESULT CreateWindowSurface(uintptr_t NativeWindow, TWindowSurfaceHandle& Surface) override;
    void ReleaseWindowSurface(TWindowSurfaceHandle Surface) override;
    HRESULT PresentToWindow(TWindowSurfaceHandle Surface, const TSurfaceRef& Source, const TRect& SourceRect,
                            uint32_t WindowWidth, uint32_t WindowHeight, uint32_t SyncInterval) override;
    // Answers D3DERR_DEVICELOST once SetDeviceLost(true) was called.
    HRESULT ResetStatus() const override;
    void SetDeviceLost(bool Lost);

private:
    // Records "Operation(Args)" and answers the scripted result or D3D_OK.
    HRESULT Record(const QString& Operation, const QString& Args) const;
    // The ids come from FNextId, which is shared by all kinds; Kind is the text that FLive can
    // keep beside the id.
    uint32_t NewObject(const QString& Kind);
    bool ReleaseObject(uint32_t Id);

    // The lock, the log and the script are mutable because Record is const: const questions such
    // as CheckDeviceFormat have to be able to record their call and use up a scripted answer too.
    mutable std::mutex FLock;
    mutable QStringList FCalls;
    // Results by operation name. The vector holds several answers for one operation, as
    // ScriptResult with Times = 3 needs.
    mutable std::map<QString, std::vector<HRESULT>> FScript;
    std::function<void(const QString&)> FObserver;
    TFormatRule FFormatRule;
    std::map<D3DMULTISAMPLE_TYPE, uint32_t> FMultiSample;
    TRenderDeviceInfo FInfo;
    uint32_t FNextId = 2; // 1 is the main context
    // Live objects of all kinds by id, with the kind as text. One table is enough, since no two
    // kinds share an id.
    std::map<uint32_t, QString> FLive;
    std::map<uint32_t, TTextureDesc> FTextures;
    // Kept apart from FTextures because textures are the one kind in this interface with a
    // reference count, through AddRefTexture and ReleaseTexture.
    std::map<uint32_t, int> FTextureReferences;
    // The bytes of each buffer by id, which gives LockBuffer real memory to hand out a pointer to.
    std::map<uint32_t, std::vector<uint8_t>> FBufferData;
    // The context id by thread, since a context is current for a thread and not for the whole
    // device. Two test threads can thus each have a context of their own.
    std::map<std::thread::id, uint32_t> FCurrent;
    TViewport FViewport;
    bool FDeviceLost = false;
};

} // namespace marlith::gl
