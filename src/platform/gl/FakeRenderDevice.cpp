/*
 * Imitates a render device in memory, without touching a GPU: device calls become lines of text in
 * a call log, and their results come from queues that the caller fills ahead of time. Record is
 * the centre of this; the create methods ask it for a result first and take an id from NewObject
 * only on success, while the release methods end in ReleaseObject. Little real state is kept: live
 * ids, texture descriptions and reference counts, buffer bytes, the viewport and the current
 * context of each thread. One mutex, FLock, guards that state. It is not recursive, so Record,
 * NewObject and ReleaseObject, which take it themselves, must be called with it free.
 */
#include "platform/gl/FakeRenderDevice.h"

#include <cstring>
#include <thread>

namespace marlith::gl {

namespace {

// Lower case and without leading zeros: 255 gives "0xff" and 0 gives "0x0". Code that compares log
// lines has to spell flags and colours the same way.
QString FakeHex(uint32_t Value) {
    return QStringLiteral("0x") + QString::number(Value, 16);
}

// Texture id, mip level and layer, so layer 2 of level 0 of texture 7 reads "#7.0.2". A nil
// reference becomes "nil", which keeps an unbound target apart from a real one in the log.
QString FakeSurfaceText(const TSurfaceRef& Surface) {
    if (Surface.IsNil())
        return QStringLiteral("nil");
    return QStringLiteral("#%1.%2.%3").arg(Surface.Texture.Id).arg(Surface.Level).arg(Surface.Layer);
}

// A null pointer reads "all" and is never dereferenced. StretchRect relies on this, because it
// passes its optional rectangles on unchecked.
QString FakeRectText(const TRect* Rect) {
    if (!Rect)
        return QStringLiteral("all");
    return QStringLiteral("(%1,%2,%3,%4)").arg(Rect->Left).arg(Rect->Top).arg(Rect->Right).arg(Rect->Bottom);
}

} // namespace

TFakeRenderDevice::TFakeRenderDevice() {
    FInfo.Vendor = QStringLiteral("Fake");
    FInfo.Renderer = QStringLiteral("Fake render device");
    FInfo.Version = QStringLiteral("4.5 (fake)");
    FInfo.ShadingLanguageVersion = QStringLiteral("4.50");
    // These limits are only reported through Info; CreateTexture and the setters do not check
    // their arguments against them.
    FInfo.MaxTextureWidth = FInfo.MaxTextureHeight = 16384;
    FInfo.MaxVolumeExtent = 2048;
    FInfo.MaxTextureUnits = 32;
    FInfo.MaxRenderTargets = 8;
    FInfo.MaxSamples = 8;
    FInfo.MaxVertexAttributes = 16;
    FInfo.MaxAnisotropy = 16.0f;
    // Sample type to number of quality levels. A type that is not a key is unsupported: 4 gives
    // one level, while 3 makes CheckDeviceMultiSampleType answer D3DERR_NOTAVAILABLE.
    FMultiSample = {{D3DMULTISAMPLE_NONE, 1}, {D3DMULTISAMPLE_NONMASKABLE, 3}, {2, 1}, {4, 1}, {8, 1}};
    // The constructing thread starts with context 1 current, the same id that MainContext returns,
    // so the two must change together. The id is not entered in FLive here, so this does not add
    // to LiveObjectCount.
    FCurrent[std::this_thread::get_id()] = 1;
}

TFakeRenderDevice::~TFakeRenderDevice() = default;

// Queues Result for the next Times calls of Operation, behind results already waiting. Operation
// must match the name given to Record exactly. After ScriptResult("CreateTexture", E_FAIL, 2) two
// creations fail and the third gets D3D_OK again. A Times of zero or less queues nothing.
void TFakeRenderDevice::ScriptResult(const QString& Operation, HRESULT Result, int Times) {
    std::lock_guard<std::mutex> lock(FLock);
    for (int i = 0; i < Times; ++i)
        FScript[Operation].push_back(Result);
}

void TFakeRenderDevice::SetFormatRule(TFormatRule Rule) {
    std::lock_guard<std::mutex> lock(FLock);
    FFormatRule = std::move(Rule);
}

void TFakeRenderDevice::SetMultiSampleQualityLevels(std::map<D3DMULTISAMPLE_TYPE, uint32_t> Levels) {
    std::lock_guard<std::mutex> lock(FLock);
    FMultiSample = std::move(Levels);
}

void TFakeRenderDevice::SetInfo(const TRenderDeviceInfo& Info) {
    std::lock_guard<std::mutex> lock(FLock);
    FInfo = Info;
}

// An empty function switches observing off. Record works on its own copy, so a call already under
// way on another thread may still reach the previous observer after this returns.
void TFakeRenderDevice::SetCallObserver(std::function<void(const QString&)> Observer) {
    std::lock_guard<std::mutex> lock(FLock);
    FObserver = std::move(Observer);
}

// Returns a copy, so the caller can walk the list while other threads go on logging.
QStringList TFakeRenderDevice::Calls() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FCalls;
}

// Empties the log only; scripted results, live objects and buffer contents stay as they are.
void TFakeRenderDevice::ClearCalls() {
    std::lock_guard<std::mutex> lock(FLock);
    FCalls.clear();
}

int TFakeRenderDevice::CallCount(const QString& Operation) const {
    std::lock_guard<std::mutex> lock(FLock);
    // The bracket ends the name, so that counting "DrawPrimitive" leaves out "DrawPrimitiveUP" and
    // counting "SetUniform" leaves out "SetUniformBuffer".
    const QString prefix = Operation + QLatin1Char('(');
    int n = 0;
    for (const QString& c : FCalls)
        if (c.startsWith(prefix))
            ++n;
    return n;
}

// Counts ids of all kinds together, from contexts to window surfaces. Comparing the value before
// and after a piece of work shows whether it released what it created.
int TFakeRenderDevice::LiveObjectCount() const {
    std::lock_guard<std::mutex> lock(FLock);
    return static_cast<int>(FLive.size());
}

// Logs "Operation(Args)" and takes the oldest scripted result for that operation, or D3D_OK when
// none is queued. Methods without a return value use up a scripted result too, but drop it. The
// result may be a success code other than D3D_OK, which is why callers test it with SUCCEEDED or
// FAILED.
HRESULT TFakeRenderDevice::Record(const QString& Operation, const QString& Args) const {
    std::function<void(const QString&)> observer;
    const QString line = Operation + QLatin1Char('(') + Args + QLatin1Char(')');
    HRESULT result = D3D_OK;
    {
        std::lock_guard<std::mutex> lock(FLock);
        FCalls.append(line);
        auto it = FScript.find(Operation);
        if (it != FScript.end() && !it->second.empty()) {
            result = it->second.front();
            // Taking the result out under the same lock as the log entry means that two threads
            // calling the same operation cannot both receive one scripted result.
            it->second.erase(it->second.begin());
        }
        // Copied under the lock but called after it is released: an observer may then use Calls,
        // ScriptResult or other device methods, which would deadlock if FLock were still held. The
        // result is already chosen by then, so whatever the observer scripts affects later calls,
        // not this one.
        observer = FObserver;
    }
    if (observer)
        observer(line);
    return result;
}

// Ids come from one counter shared by all kinds of object, so a texture and a buffer never get the
// same number. Must be called without FLock held.
uint32_t TFakeRenderDevice::NewObject(const QString& Kind) {
    std::lock_guard<std::mutex> lock(FLock);
    const uint32_t id = FNextId++;
    FLive[id] = Kind;
    return id;
}

// Common end of the release methods. As ids are not shared between kinds, erasing from both data
// maps is harmless for an object that has no entry there. An unknown or already released id
// changes nothing and returns false.
bool TFakeRenderDevice::ReleaseObject(uint32_t Id) {
    std::lock_guard<std::mutex> lock(FLock);
    FTextures.erase(Id);
    FBufferData.erase(Id);
    return FLive.erase(Id) > 0;
}

TRenderDeviceInfo TFakeRenderDevice::Info() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FInfo;
}

HRESULT TFakeRenderDevice::CheckDeviceFormat(uint32_t Usage, D3DRESOURCETYPE ResourceType,
                                             D3DFORMAT Format) const {
    const HRESULT hr = Record(QStringLiteral("CheckDeviceFormat"),
                              QStringLiteral("%1,%2,%3").arg(FakeHex(Usage)).arg(ResourceType).arg(Format));
    // A scripted failure takes precedence over the format rule, which is then not asked.
    if (FAILED(hr))
        return hr;
    TFormatRule rule;
    {
        std::lock_guard<std::mutex> lock(FLock);
        // The rule is copied so that it can run without the lock and may itself call the device.
        rule = FFormatRule;
    }
    // Without a rule every format is accepted. The condition groups as (!rule || rule(...)), so an
    // empty function is never called.
    return !rule || rule(Usage, ResourceType, Format) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT TFakeRenderDevice::CheckDeviceMultiSampleType(D3DFORMAT Format, D3DMULTISAMPLE_TYPE Type,
                                                      uint32_t* QualityLevels) const {
    // Cleared before anything can fail, so the caller reads 0 levels after a scripted failure or
    // for an unsupported type.
    if (QualityLevels)
        *QualityLevels = 0;
    const HRESULT hr =
        Record(QStringLiteral("CheckDeviceMultiSampleType"), QStringLiteral("%1,%2").arg(Format).arg(Type));
    if (FAILED(hr))
        return hr;
    std::lock_guard<std::mutex> lock(FLock);
    const auto it = FMultiSample.find(Type);
    if (it == FMultiSample.end())
        return D3DERR_NOTAVAILABLE;
    if (QualityLevels)
        *QualityLevels = it->second;
    return D3D_OK;
}

HRESULT TFakeRenderDevice::CheckDeviceFormatConversion(D3DFORMAT Source, D3DFORMAT Target) const {
    return Record(QStringLiteral("CheckDeviceFormatConversion"),
                  QStringLiteral("%1,%2").arg(Source).arg(Target));
}

TContextHandle TFakeRenderDevice::MainContext() const {
    return TContextHandle{1};
}

HRESULT TFakeRenderDevice::CreateContext(const QString& Name, TContextHandle& Context) {
    // The create methods reset their output handle first, so a failed call leaves an empty handle
    // instead of the caller's old one.
    Context = {};
    const HRESULT hr = Record(QStringLiteral("CreateContext"), Name);
    if (SUCCEEDED(hr))
        Context = TContextHandle{NewObject(QStringLiteral("Context"))};
    return hr;
}

// Changes the context of the calling thread only. After a scripted failure the thread keeps the
// context it had. The id is not checked against the live objects.
HRESULT TFakeRenderDevice::MakeCurrent(TContextHandle Context) {
    const HRESULT hr = Record(QStringLiteral("MakeCurrent"), QString::number(Context.Id));
    if (SUCCEEDED(hr)) {
        std::lock_guard<std::mutex> lock(FLock);
        FCurrent[std::this_thread::get_id()] = Context.Id;
    }
    return hr;
}

TContextHandle TFakeRenderDevice::CurrentContext() const {
    std::lock_guard<std::mutex> lock(FLock);
    const auto it = FCurrent.find(std::this_thread::get_id());
    // A thread that has never made a context current has no entry and gets an empty handle.
    return it == FCurrent.end() ? TContextHandle{} : TContextHandle{it->second};
}

HRESULT TFakeRenderDevice::ReleaseContext(TContextHandle Context) {
    const HRESULT hr = Record(QStringLiteral("ReleaseContext"), QString::number(Context.Id));
    // The object goes even when a failure is scripted; the result only tells the caller what to
    // believe.
    ReleaseObject(Context.Id);
    return hr;
}

// A 256 by 128 texture with one level logs as "2D 256x128x1 levels=1 ..." when its depth is 1. The
// description is stored as given: a level count of 0 is not worked out into a full chain, and
// GetTextureDesc hands back the same values.
HRESULT TFakeRenderDevice::CreateTexture(const TTextureDesc& Desc, TTextureHandle& Texture) {
    Texture = {};
    const char* kind = Desc.Kind == TTextureKind::TextureCube ? "Cube"
                       : Desc.Kind == TTextureKind::Texture3D ? "3D"
                                                              : "2D";
    const HRESULT hr =
        Record(QStringLiteral("CreateTexture"), QStringLiteral("%1 %2x%3x%4 levels=%5 fmt=%6 usage=%7 ms=%8")
                                                    .arg(QLatin1String(kind))
                                                    .arg(Desc.Width)
                                                    .arg(Desc.Height)
                                                    .arg(Desc.Depth)
                                                    .arg(Desc.Levels)
                                                    .arg(Desc.Format)
                                                    .arg(FakeHex(Desc.Usage))
                                                    .arg(Desc.MultiSampleType));
    if (FAILED(hr))
        return hr;
    // The id is taken before the lock below, since NewObject locks FLock itself.
    Texture = TTextureHandle{NewObject(QStringLiteral("Texture"))};
    std::lock_guard<std::mutex> lock(FLock);
    FTextures[Texture.Id] = Desc;
    // The creator holds the first reference; ReleaseTexture destroys the texture when the count
    // gets back to zero.
    FTextureReferences[Texture.Id] = 1;
    return hr;
}

// Neither logged nor scriptable, so looking up a description does not disturb call counts. Desc is
// left untouched when the texture is unknown or released.
HRESULT TFakeRenderDevice::GetTextureDesc(TTextureHandle Texture, TTextureDesc& Desc) const {
    std::lock_guard<std::mutex> lock(FLock);
    const auto it = FTextures.find(Texture.Id);
    if (it == FTextures.end())
        return D3DERR_INVALIDCALL;
    Desc = it->second;
    return D3D_OK;
}

void TFakeRenderDevice::AddRefTexture(TTextureHandle Texture) {
    Record(QStringLiteral("AddRefTexture"), QString::number(Texture.Id));
    std::lock_guard<std::mutex> lock(FLock);
    // Without this check the subscript below would create a count for a dead id, starting from
    // zero.
    if (FLive.count(Texture.Id))
        ++FTextureReferences[Texture.Id];
}

// Logged for each release, not just the one that destroys the texture. With one AddRefTexture the
// count goes 1, 2, then 1 on the first release, which returns early, and 0 on the second, which
// drops the object.
void TFakeRenderDevice::ReleaseTexture(TTextureHandle Texture) {
    Record(QStringLiteral("ReleaseTexture"), QString::number(Texture.Id));
    {
        std::lock_guard<std::mutex> lock(FLock);
        auto it = FTextureReferences.find(Texture.Id);
        if (it != FTextureReferences.end() && --it->second > 0)
            return;
        // Ends the inner scope with the lock released, because ReleaseObject takes it again.
        FTextureReferences.erase(Texture.Id);
    }
    ReleaseObject(Texture.Id);
}

HRESULT TFakeRenderDevice::CreateBuffer(const TBufferDesc& Desc, const void* InitialData,
                                        TBufferHandle& Buffer) {
    Buffer = {};
    const char* kind = Desc.Kind == TBufferKind::Index     ? "index"
                       : Desc.Kind == TBufferKind::Uniform ? "uniform"
                                                           : "vertex";
    const HRESULT hr = Record(QStringLiteral("CreateBuffer"),
                              QStringLiteral("%1 %2 bytes%3")
                                  .arg(QLatin1String(kind))
                                  .arg(Desc.Size)
                                  .arg(Desc.Dynamic ? QStringLiteral(" dynamic") : QString()));
    if (FAILED(hr))
        return hr;
    Buffer = TBufferHandle{NewObject(QStringLiteral("Buffer"))};
    std::lock_guard<std::mutex> lock(FLock);
    auto& data = FBufferData[Buffer.Id];
    // The contents start as zeros, so a buffer created without initial data has defined bytes.
    // When InitialData is given it must hold at least Desc.Size bytes.
    data.assign(Desc.Size, 0);
    if (InitialData)
        std::memcpy(data.data(), InitialData, Desc.Size);
    return hr;
}

void TFakeRenderDevice::ReleaseBuffer(TBufferHandle Buffer) {
    Record(QStringLiteral("ReleaseBuffer"), QString::number(Buffer.Id));
    ReleaseObject(Buffer.Id);
}

HRESULT TFakeRenderDevice::CreateVertexLayout(const std::vector<TVertexElement>& Elements,
                                              TVertexLayoutHandle& Layout) {
    Layout = {};
    const HRESULT hr =
        Record(QStringLiteral("CreateVertexLayout"), QStringLiteral("%1 elements").arg(Elements.size()));
    if (SUCCEEDED(hr))
        Layout = TVertexLayoutHandle{NewObject(QStringLiteral("VertexLayout"))};
    return hr;
}

void TFakeRenderDevice::ReleaseVertexLayout(TVertexLayoutHandle Layout) {
    Record(QStringLiteral("ReleaseVertexLayout"), QString::number(Layout.Id));
    ReleaseObject(Layout.Id);
}

// Only the name of the source is looked at. Nothing is compiled, so a program with broken shader
// text succeeds unless a failure is scripted, and only then does ErrorLog get a text.
HRESULT TFakeRenderDevice::CreateProgram(const TProgramSource& Source, TProgramHandle& Program,
                                         QString& ErrorLog) {
    Program = {};
    ErrorLog.clear();
    const HRESULT hr = Record(QStringLiteral("CreateProgram"), Source.Name);
    if (FAILED(hr)) {
        ErrorLog = QStringLiteral("scripted failure");
        return hr;
    }
    Program = TProgramHandle{NewObject(QStringLiteral("Program"))};
    return hr;
}

// Reports no uniforms for any program, so code that finds its locations through this list finds
// none here.
std::vector<TProgramUniform> TFakeRenderDevice::ProgramUniforms(TProgramHandle) const {
    return {};
}

void TFakeRenderDevice::ReleaseProgram(TProgramHandle Program) {
    Record(QStringLiteral("ReleaseProgram"), QString::number(Program.Id));
    ReleaseObject(Program.Id);
}

HRESULT TFakeRenderDevice::CreateSampler(const TSamplerDesc& Desc, TSamplerHandle& Sampler) {
    Sampler = {};
    const HRESULT hr =
        Record(QStringLiteral("CreateSampler"), QStringLiteral("min=%1 mag=%2 mip=%3 address=%4,%5,%6")
                                                    .arg(Desc.MinFilter)
                                                    .arg(Desc.MagFilter)
                                                    .arg(Desc.MipFilter)
                                                    .arg(Desc.AddressU)
                                                    .arg(Desc.AddressV)
                                                    .arg(Desc.AddressW));
    if (SUCCEEDED(hr))
        Sampler = TSamplerHandle{NewObject(QStringLiteral("Sampler"))};
    return hr;
}

void TFakeRenderDevice::ReleaseSampler(TSamplerHandle Sampler) {
    Record(QStringLiteral("ReleaseSampler"), QString::number(Sampler.Id));
    ReleaseObject(Sampler.Id);
}

HRESULT TFakeRenderDevice::CreateQuery(TQueryKind Kind, TQueryHandle& Query) {
    Query = {};
    const HRESULT hr =
        Record(QStringLiteral("CreateQuery"),
               Kind == TQueryKind::Event ? QStringLiteral("event") : QStringLiteral("occlusion"));
    if (SUCCEEDED(hr))
        Query = TQueryHandle{NewObject(QStringLiteral("Query"))};
    return hr;
}

void TFakeRenderDevice::ReleaseQuery(TQueryHandle Query) {
    Record(QStringLiteral("ReleaseQuery"), QString::number(Query.Id));
    ReleaseObject(Query.Id);
}

HRESULT TFakeRenderDevice::IssueQuery(TQueryHandle Query, bool Begin) {
    return Record(QStringLiteral("IssueQuery"), QStringLiteral("%1,%2").arg(Query.Id).arg(
                                                    Begin ? QStringLiteral("begin") : QStringLiteral("end")));
}

HRESULT TFakeRenderDevice::GetQueryData(TQueryHandle Query, bool Flush, uint64_t* Result) {
    const HRESULT hr =
        Record(QStringLiteral("GetQueryData"),
               QStringLiteral("%1%2").arg(Query.Id).arg(Flush ? QStringLiteral(",flush") : QString()));
    // Compared with S_OK and not SUCCEEDED, because S_FALSE is a success code that means the query
    // has not finished. Scripting S_FALSE imitates a pending query with a result of 0; an
    // unscripted call finishes at once with 1.
    if (Result)
        *Result = hr == S_OK ? 1 : 0;
    return hr;
}

HRESULT TFakeRenderDevice::WaitQueryOnGPU(TQueryHandle Query) {
    return Record(QStringLiteral("WaitQueryOnGPU"), QString::number(Query.Id));
}

// The pixels are not kept, so ReadSurface does not return them; the log shows only where they were
// meant to go.
HRESULT TFakeRenderDevice::UpdateSurface(const TSurfaceRef& Target, const TRect& Rect, const void*,
                                         uint32_t Pitch) {
    return Record(QStringLiteral("UpdateSurface"), FakeSurfaceText(Target) + QLatin1Char(' ') +
                                                       FakeRectText(&Rect) + QStringLiteral(" pitch=") +
                                                       QString::number(Pitch));
}

HRESULT TFakeRenderDevice::ReadSurface(const TSurfaceRef& Source, const TRect& Rect, void* Data,
                                       uint32_t Pitch) {
    const HRESULT hr = Record(QStringLiteral("ReadSurface"),
                              FakeSurfaceText(Source) + QLatin1Char(' ') + FakeRectText(&Rect) +
                                  QStringLiteral(" pitch=") + QString::number(Pitch));
    // Fills Pitch times height bytes, padding of the last row included: a pitch of 256 and 4 rows
    // clear 1024 bytes, and the caller's memory must be that large. The height test matters
    // because a negative height cast to size_t would become a huge length.
    if (SUCCEEDED(hr) && Data && Rect.Height() > 0)
        std::memset(Data, 0, static_cast<size_t>(Pitch) * static_cast<size_t>(Rect.Height()));
    return hr;
}

HRESULT TFakeRenderDevice::GenerateMipSubLevels(TTextureHandle Texture) {
    return Record(QStringLiteral("GenerateMipSubLevels"), QString::number(Texture.Id));
}

HRESULT TFakeRenderDevice::UpdateBuffer(TBufferHandle Buffer, uint32_t Offset, uint32_t Size,
                                        const void* Data) {
    const HRESULT hr = Record(QStringLiteral("UpdateBuffer"),
                              QStringLiteral("%1,%2,%3").arg(Buffer.Id).arg(Offset).arg(Size));
    if (FAILED(hr))
        return hr;
    std::lock_guard<std::mutex> lock(FLock);
    auto it = FBufferData.find(Buffer.Id);
    // Added in 64 bits, since offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32 bits and
    // pass the test. A range ending exactly at the end of the buffer is accepted.
    if (it == FBufferData.end() || static_cast<uint64_t>(Offset) + Size > it->second.size() || !Data)
        return D3DERR_INVALIDCALL;
    std::memcpy(it->second.data() + Offset, Data, Size);
    return hr;
}

// Hands out a pointer straight into the stored bytes, so writes take effect at once and
// UnlockBuffer has nothing to copy back. The pointer belongs to the device and is valid until the
// buffer is released; the storage is not resized in between. Size and Flags are only logged.
HRESULT TFakeRenderDevice::LockBuffer(TBufferHandle Buffer, uint32_t Offset, uint32_t Size, uint32_t Flags,
                                      void** Data) {
    if (Data)
        *Data = nullptr;
    const HRESULT hr =
        Record(QStringLiteral("LockBuffer"),
               QStringLiteral("%1,%2,%3,%4").arg(Buffer.Id).arg(Offset).arg(Size).arg(FakeHex(Flags)));
    if (FAILED(hr))
        return hr;
    std::lock_guard<std::mutex> lock(FLock);
    auto it = FBufferData.find(Buffer.Id);
    // The offset must lie inside the buffer: with 16 bytes, 15 is accepted and 16 is not, so an
    // empty buffer cannot be locked at all.
    if (it == FBufferData.end() || !Data || Offset >= it->second.size())
        return D3DERR_INVALIDCALL;
    *Data = it->second.data() + Offset;
    return hr;
}

HRESULT TFakeRenderDevice::UnlockBuffer(TBufferHandle Buffer) {
    return Record(QStringLiteral("UnlockBuffer"), QString::number(Buffer.Id));
}

HRESULT TFakeRenderDevice::StretchRect(const TSurfaceRef& Source, const TRect* SourceRect,
                                       const TSurfaceRef& Target, const TRect* TargetRect,
                                       D3DTEXTUREFILTERTYPE Filter) {
    return Record(QStringLiteral("StretchRect"),
                  FakeSurfaceText(Source) + QLatin1Char(' ') + FakeRectText(SourceRect) +
                      QStringLiteral(" -> ") + FakeSurfaceText(Target) + QLatin1Char(' ') +
                      FakeRectText(TargetRect) + QStringLiteral(" filter=") + QString::number(Filter));
}

// Besides logging, a successful call sets the viewport to the full size of the first target with a
// depth range of 0 to 1, as Direct3D 9 does. A 1024 by 768 target gives 0,0,1024,768. Code that
// wants another viewport has to set it after the targets. This implied change adds no SetViewport
// line to the log.
HRESULT TFakeRenderDevice::SetRenderTargets(const TSurfaceRef* Colours, uint32_t Count,
                                            const TSurfaceRef& DepthStencil) {
    QStringList parts;
    for (uint32_t i = 0; i < Count; ++i)
        parts << FakeSurfaceText(Colours[i]);
    const HRESULT hr = Record(
        QStringLiteral("SetRenderTargets"),
        QStringLiteral("[%1] depth=%2").arg(parts.join(QLatin1Char(','))).arg(FakeSurfaceText(DepthStencil)));
    if (SUCCEEDED(hr)) {
        TTextureDesc d;
        bool found = false;
        {
            std::lock_guard<std::mutex> lock(FLock);
            // Count is tested first, so Colours may be null when there are no colour targets. With
            // no first colour the depth stencil surface decides the size.
            const TSurfaceRef& first = Count > 0 && !Colours[0].IsNil() ? Colours[0] : DepthStencil;
            const auto it = FTextures.find(first.Texture.Id);
            // When the texture is not known, for instance because both references are nil, the old
            // viewport stays.
            if (it != FTextures.end()) {
                d = it->second;
                found = true;
            }
        }
        if (found) {
            std::lock_guard<std::mutex> lock(FLock);
            FViewport = TViewport{0, 0, d.Width, d.Height, 0.0f, 1.0f};
        }
    }
    return hr;
}

// Rectangles appear only as their number; their coordinates do not reach the log.
HRESULT TFakeRenderDevice::Clear(uint32_t Flags, D3DCOLOR Colour, float Z, uint32_t Stencil, const TRect*,
                                 uint32_t RectCount) {
    return Record(QStringLiteral("Clear"), QStringLiteral("%1,%2,%3,%4,rects=%5")
                                               .arg(FakeHex(Flags))
                                               .arg(FakeHex(Colour))
                                               .arg(static_cast<double>(Z))
                                               .arg(Stencil)
                                               .arg(RectCount));
}

HRESULT TFakeRenderDevice::SetViewport(const TViewport& Viewport) {
    const HRESULT hr = Record(QStringLiteral("SetViewport"), QStringLiteral("%1,%2,%3,%4")
                                                                 .arg(Viewport.X)
                                                                 .arg(Viewport.Y)
                                                                 .arg(Viewport.Width)
                                                                 .arg(Viewport.Height));
    // A scripted failure keeps the previous viewport, so GetViewport reports what was last
    // accepted.
    if (SUCCEEDED(hr)) {
        std::lock_guard<std::mutex> lock(FLock);
        FViewport = Viewport;
    }
    return hr;
}

TViewport TFakeRenderDevice::GetViewport() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FViewport;
}

HRESULT TFakeRenderDevice::SetScissorRect(const TRect& Rect) {
    return Record(QStringLiteral("SetScissorRect"), FakeRectText(&Rect));
}

// Like the other state setters below, this logs each call, repeated ones included, and remembers
// nothing. That makes redundant state changes visible through CallCount. Only the values in the
// text can be checked afterwards.
HRESULT TFakeRenderDevice::SetBlendState(const TBlendState& State) {
    return Record(QStringLiteral("SetBlendState"),
                  QStringLiteral("%1,%2,%3")
                      .arg(State.Enable ? QStringLiteral("on") : QStringLiteral("off"))
                      .arg(State.Src)
                      .arg(State.Dest));
}

HRESULT TFakeRenderDevice::SetDepthStencilState(const TDepthStencilState& State) {
    return Record(QStringLiteral("SetDepthStencilState"),
                  QStringLiteral("%1,%2,%3")
                      .arg(State.DepthEnable ? QStringLiteral("on") : QStringLiteral("off"))
                      .arg(State.DepthWrite ? QStringLiteral("write") : QStringLiteral("nowrite"))
                      .arg(State.DepthFunc));
}

HRESULT TFakeRenderDevice::SetRasterizerState(const TRasterizerState& State) {
    return Record(QStringLiteral("SetRasterizerState"),
                  QStringLiteral("cull=%1 fill=%2").arg(State.Cull).arg(State.Fill));
}

HRESULT TFakeRenderDevice::SetProgram(TProgramHandle Program) {
    return Record(QStringLiteral("SetProgram"), QString::number(Program.Id));
}

// The values themselves are neither read nor logged, so the log shows that a uniform was set and
// with which type and count, but not to what.
HRESULT TFakeRenderDevice::SetUniform(TProgramHandle Program, int32_t Location, TUniformType Type,
                                      uint32_t Count, const void*) {
    return Record(
        QStringLiteral("SetUniform"),
        QStringLiteral("%1,%2,%3,%4").arg(Program.Id).arg(Location).arg(static_cast<int>(Type)).arg(Count));
}

HRESULT TFakeRenderDevice::SetUniformMatrix4(TProgramHandle Program, int32_t Location, uint32_t Count,
                                             const float*, bool Transpose) {
    return Record(QStringLiteral("SetUniformMatrix4"),
                  QStringLiteral("%1,%2,%3%4")
                      .arg(Program.Id)
                      .arg(Location)
                      .arg(Count)
                      .arg(Transpose ? QStringLiteral(",transposed") : QString()));
}

HRESULT TFakeRenderDevice::SetUniformBuffer(uint32_t Binding, TBufferHandle Buffer, uint32_t Offset,
                                            uint32_t Size) {
    return Record(QStringLiteral("SetUniformBuffer"),
                  QStringLiteral("%1,%2,%3,%4").arg(Binding).arg(Buffer.Id).arg(Offset).arg(Size));
}

HRESULT TFakeRenderDevice::SetTexture(uint32_t Unit, TTextureHandle Texture) {
    return Record(QStringLiteral("SetTexture"), QStringLiteral("%1,%2").arg(Unit).arg(Texture.Id));
}

HRESULT TFakeRenderDevice::SetSampler(uint32_t Unit, TSamplerHandle Sampler) {
    return Record(QStringLiteral("SetSampler"), QStringLiteral("%1,%2").arg(Unit).arg(Sampler.Id));
}

HRESULT TFakeRenderDevice::SetVertexLayout(TVertexLayoutHandle Layout) {
    return Record(QStringLiteral("SetVertexLayout"), QString::number(Layout.Id));
}

HRESULT TFakeRenderDevice::SetVertexBuffer(uint32_t Stream, TBufferHandle Buffer, uint32_t Offset,
                                           uint32_t Stride) {
    return Record(QStringLiteral("SetVertexBuffer"),
                  QStringLiteral("%1,%2,%3,%4").arg(Stream).arg(Buffer.Id).arg(Offset).arg(Stride));
}

HRESULT TFakeRenderDevice::SetIndexBuffer(TBufferHandle Buffer, D3DFORMAT Format) {
    return Record(QStringLiteral("SetIndexBuffer"), QStringLiteral("%1,%2").arg(Buffer.Id).arg(Format));
}

HRESULT TFakeRenderDevice::DrawPrimitive(D3DPRIMITIVETYPE Type, uint32_t StartVertex,
                                         uint32_t PrimitiveCount) {
    return Record(QStringLiteral("DrawPrimitive"),
                  QStringLiteral("%1,%2,%3").arg(Type).arg(StartVertex).arg(PrimitiveCount));
}

HRESULT TFakeRenderDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE Type, int32_t BaseVertex,
                                                uint32_t StartIndex, uint32_t PrimitiveCount) {
    return Record(
        QStringLiteral("DrawIndexedPrimitive"),
        QStringLiteral("%1,%2,%3,%4").arg(Type).arg(BaseVertex).arg(StartIndex).arg(PrimitiveCount));
}

// The vertex data is not read, so the log holds only the type, the number of primitives and the
// stride.
HRESULT TFakeRenderDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE Type, uint32_t PrimitiveCount, const void*,
                                           uint32_t Stride) {
    return Record(QStringLiteral("DrawPrimitiveUP"),
                  QStringLiteral("%1,%2,%3").arg(Type).arg(PrimitiveCount).arg(Stride));
}

void TFakeRenderDevice::Flush() {
    // Empty arguments still give the line "Flush()", so CallCount finds it by its opening bracket.
    Record(QStringLiteral("Flush"), QString());
}

void TFakeRenderDevice::Finish() {
    Record(QStringLiteral("Finish"), QString());
}

HRESULT TFakeRenderDevice::CreateWindowSurface(uintptr_t NativeWindow, TWindowSurfaceHandle& Surface) {
    Surface = {};
    const HRESULT hr = Record(QStringLiteral("CreateWindowSurface"), QString::number(NativeWindow));
    if (SUCCEEDED(hr))
        Surface = TWindowSurfaceHandle{NewObject(QStringLiteral("WindowSurface"))};
    return hr;
}

void TFakeRenderDevice::ReleaseWindowSurface(TWindowSurfaceHandle Surface) {
    Record(QStringLiteral("ReleaseWindowSurface"), QString::number(Surface.Id));
    ReleaseObject(Surface.Id);
}

// Presenting texture 5 at 640 by 480 to surface 3 in an 800 by 600 window logs "3, 5, 0,0-640,480,
// 800x600, 1" for a sync interval of 1. Level and layer of the source are not part of the text.
HRESULT TFakeRenderDevice::PresentToWindow(TWindowSurfaceHandle Surface, const TSurfaceRef& Source,
                                           const TRect& SourceRect, uint32_t WindowWidth, uint32_t WindowHeight,
                                           uint32_t SyncInterval) {
    return Record(QStringLiteral("PresentToWindow"),
                  QStringLiteral("%1, %2, %3,%4-%5,%6, %7x%8, %9")
                      .arg(Surface.Id)
                      .arg(Source.Texture.Id)
                      .arg(SourceRect.Left)
                      .arg(SourceRect.Top)
                      .arg(SourceRect.Right)
                      .arg(SourceRect.Bottom)
                      .arg(WindowWidth)
                      .arg(WindowHeight)
                      .arg(SyncInterval));
}

// Driven by SetDeviceLost alone: it is not logged and ignores scripted results. The other calls do
// not look at the flag, so to make them fail during a lost device their results have to be
// scripted as well.
HRESULT TFakeRenderDevice::ResetStatus() const {
    {
        std::lock_guard<std::mutex> lock(FLock);
        if (FDeviceLost)
            return D3DERR_DEVICELOST;
    }
    return D3D_OK;
}

void TFakeRenderDevice::SetDeviceLost(bool Lost) {
    std::lock_guard<std::mutex> lock(FLock);
    FDeviceLost = Lost;
}

} // namespace marlith::gl
