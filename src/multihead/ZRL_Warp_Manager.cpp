#include "multihead/ZRL_Warp_Manager.h"

#include "core/Globale_Definitionen.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "multihead/ZRL_Multihead_Renderer.h"
#include "multihead/ZRL_Warp_Configuration.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace marlith {

QString Warp_DefaultName() { return QStringLiteral("user warp"); }

TZRL_WarpConfiguration_Manager::TZRL_WarpConfiguration_Manager(
    TZRL_MultiheadRenderer* Assigned_Renderer, TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* PresetManager)
    : FAssigned_Renderer(Assigned_Renderer), FPresetManager(PresetManager), FGlobalWarpName(Warp_DefaultName()) {}

TZRL_WarpConfiguration_Manager::~TZRL_WarpConfiguration_Manager() { UnloadWarps(); }

bool TZRL_WarpConfiguration_Manager::CheckWarpFileName(QString& WarpName, const TFileTypeDescr& Ending) {
    if (WarpName.isEmpty())
        WarpName = Warp_DefaultName();
    if (!HasFileTypeExtension(WarpName, Ending)) {
        const QString file = QFileInfo(WarpName).fileName();
        const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
        const qsizetype cut = dot >= 0 ? WarpName.size() - (file.size() - dot) : WarpName.size();
        WarpName = WarpName.left(cut) + Ending.Ending;
    }
    const QFileInfo info(WarpName);
    const bool hasFolder = WarpName.contains(QLatin1Char('/'));
    if (!hasFolder || !info.absoluteDir().exists())
        WarpName = Path_Warp() + QLatin1Char('/') + info.fileName();
    return HasFileTypeExtension(WarpName, Ending);
}

QString TZRL_WarpConfiguration_Manager::FileNameToWarpName(const QString& FileName) {
    if (FileName.isEmpty())
        return {};
    const QString file = QFileInfo(FileName).fileName();
    const QString ext = ExtractFileExtAny(FileName);
    if (ext.isEmpty())
        return file;
    const qsizetype at = file.indexOf(ext);
    return at >= 0 ? file.left(at) : file;
}

TZRL_WarpConfiguration* TZRL_WarpConfiguration_Manager::GetByName(const QString& WarpFileName, bool Softedge) {
    QString name = WarpFileName;
    if (!CheckWarpFileName(name, Softedge ? SoftedgeWarpFileType() : WarpFileType()))
        return nullptr;
    TWarpList& list = Softedge ? FLoadedSoftedgeWarps : FLoadedWarps;
    const QString key = QFileInfo(name).fileName().toLower();
    // The lists are read and changed under the rendering lock: the frame
    // loop looks warps up in them. A warp not listed yet reads its file (and
    // writes a missing one) before it is listed, so a caller without the
    // lock (the main thread) never makes the output wait for the disk.
    const auto lock = [this] {
        return !FAssigned_Renderer || FAssigned_Renderer->EnterCriticalSection_Rendering(10000);
    };
    const auto unlock = [this](bool Locked) {
        if (FAssigned_Renderer && Locked)
            FAssigned_Renderer->LeaveCriticalSection_Rendering();
    };
    bool locked = lock();
    TZRL_WarpConfiguration* found = nullptr;
    if (auto it = list.find(key); it != list.end())
        found = it->second.get();
    unlock(locked);
    if (found)
        return found;
    auto warp = std::make_unique<TZRL_WarpConfiguration>(this, name, Softedge ? wtSoftedgeMaskWarp : wtWarp);
    locked = lock();
    // Listed meanwhile by another thread: that one stays.
    found = list.try_emplace(key, std::move(warp)).first->second.get();
    unlock(locked);
    return found;
}

TZRL_WarpConfiguration* TZRL_WarpConfiguration_Manager::GetWarpByName(const QString& WarpFileName) {
    return GetByName(WarpFileName, false);
}

TZRL_WarpConfiguration* TZRL_WarpConfiguration_Manager::GetSoftedgeWarpByName(const QString& WarpFileName) {
    return GetByName(WarpFileName, true);
}

void TZRL_WarpConfiguration_Manager::UpdateNames(QStringList& Names, const TFileTypeDescr& Ending) {
    ++FLastChangeTAG;
    Names.clear();
    const QStringList files =
        QDir(Path_Warp()).entryList({QLatin1Char('*') + Ending.Ending}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& f : files) {
        const QString name = FileNameToWarpName(f);
        if (name.isEmpty())
            continue;
        const bool known = std::any_of(Names.begin(), Names.end(), [&](const QString& n) {
            return n.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (!known)
            Names << name;
    }
    if (Names.isEmpty())
        Names << Warp_DefaultName();
    std::sort(Names.begin(), Names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}

void TZRL_WarpConfiguration_Manager::UpdateAvailableWarpNames() { UpdateNames(FAvailableWarpNames, WarpFileType()); }

void TZRL_WarpConfiguration_Manager::UpdateAvailableSoftedgeWarpNames() {
    UpdateNames(FAvailableSoftedgeWarpNames, SoftedgeWarpFileType());
}

QString TZRL_WarpConfiguration_Manager::GetAvailableWarpName(int32_t Index) const {
    return Index >= 0 && Index < FAvailableWarpNames.size() ? FAvailableWarpNames[Index] : QString();
}

QString TZRL_WarpConfiguration_Manager::GetAvailableSoftedgeWarpName(int32_t Index) const {
    return Index >= 0 && Index < FAvailableSoftedgeWarpNames.size() ? FAvailableSoftedgeWarpNames[Index] : QString();
}

bool TZRL_WarpConfiguration_Manager::WarpEnabledForHead(int32_t HeadID) const {
    if (!FAssigned_Renderer || !FAssigned_Renderer->ActuallyUsingMultiheadMode())
        return FGlobalWarpEnabled.load();
    TZRL_MultiAdapterPresentationConfiguration_Preset* preset =
        FPresetManager ? FPresetManager->CurrentPreset_Rendered() : nullptr;
    if (!preset)
        return false;
    // The rendered heads change under the rendering lock (a preset made
    // current copies into them, resizing their list); the frame thread asks
    // also after letting the lock go.
    if (FAssigned_Renderer && !FAssigned_Renderer->EnterCriticalSection_Rendering(10000))
        return false;
    bool enabled = false;
    const int32_t count = preset->GetAdaptersCount();
    if (HeadID >= 0) {
        const auto* head = HeadID < count ? preset->GetAdapterConfig(HeadID) : nullptr;
        enabled = head && head->WarpEnabled;
    } else {
        for (int32_t i = 0; i < count && !enabled; ++i)
            if (const auto* head = preset->GetAdapterConfig(i); head && head->WarpEnabled)
                enabled = true;
    }
    if (FAssigned_Renderer)
        FAssigned_Renderer->LeaveCriticalSection_Rendering();
    return enabled;
}

bool TZRL_WarpConfiguration_Manager::UpdateWarpIfUsed(const QString& WarpFileName) {
    if (WarpFileName.isEmpty())
        return false;
    const auto stem = [](const QString& Name) {
        const QString file = QFileInfo(Name).fileName();
        const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
        return dot >= 0 ? file.left(dot) : file;
    };
    const QString base = stem(WarpFileName);
    TZRL_MultiAdapterPresentationConfiguration_Preset* preset =
        FPresetManager ? FPresetManager->CurrentPreset_Rendered() : nullptr;
    if (!preset)
        return false;
    // The frame loop reads the rendered heads' names: they change under the
    // rendering lock. The file is read afterwards (its load takes the lock
    // itself).
    const bool locked = !FAssigned_Renderer || FAssigned_Renderer->EnterCriticalSection_Rendering(10000);
    if (!locked)
        return false;
    // What to read and to recalculate is noted under the lock and done
    // after it: finding a warp may read its file.
    bool load = false, softedge = false;
    QStringList recalc;
    bool first = true;
    for (int32_t i = 0; i < preset->GetAdaptersCount(); ++i) {
        auto* head = preset->GetAdapterConfig(i);
        if (!head || !head->WarpEnabled)
            continue;
        if (stem(head->WarpName).compare(base, Qt::CaseInsensitive) == 0) {
            head->WarpName = WarpFileName;
            if (first)
                load = true;
            first = false;
            continue;
        }
        for (const TZRL_ViewportSoftedgeArea side : {vsaLeft, vsaRight, vsaTop, vsaBottom}) {
            if (!head->SoftedgeMaskWarpEnabled[side] ||
                stem(head->SoftedgeMaskWarpName[side]).compare(base, Qt::CaseInsensitive) != 0)
                continue;
            head->SoftedgeMaskWarpName[side] = WarpFileName;
            if (first)
                load = softedge = true;
            // The head's warp mesh carries the soft-edge warp's blend coordinates.
            recalc << head->WarpName;
            first = false;
        }
    }
    if (FAssigned_Renderer)
        FAssigned_Renderer->LeaveCriticalSection_Rendering();
    TZRL_WarpConfiguration* warp = !load      ? nullptr
                                   : softedge ? GetSoftedgeWarpByName(WarpFileName)
                                              : GetWarpByName(WarpFileName);
    const bool result = warp && warp->Load(WarpFileName, false);
    for (const QString& name : recalc)
        if (TZRL_WarpConfiguration* own = GetWarpByName(name))
            own->ForceRecalcAll(true);
    return result;
}

void TZRL_WarpConfiguration_Manager::UnloadWarps() {
    FTemporaryMasterWarpForCurrentlyEditedWarp_Configuration = nullptr;
    FLoadedWarps.clear();
    FLoadedSoftedgeWarps.clear();
}

void TZRL_WarpConfiguration_Manager::SetGlobalWarpEnabled(bool Value) {
    if (FGlobalWarpEnabled.exchange(Value) == Value)
        return;
    if (!FAssigned_Renderer)
        return;
    // The warp needs the output drawn into a render-target texture first.
    const TZRL_MultiheadRendererState state = FAssigned_Renderer->RendererState();
    const bool needsTexture =
        Value && !FAssigned_Renderer->ActuallyUsingMultiheadMode() && !state.Backbuffer_RenderTargetTexture_Enabled;
    const bool textureUnused = !Value && state.Backbuffer_RenderTargetTexture_Enabled && !WarpEnabledForHead(-1) &&
                               !state.Backbuffer_PostProcessing_Enabled && state.Used_MultisamplingType == 0;
    if (needsTexture || textureUnused)
        FAssigned_Renderer->ForceReInitialize(QStringLiteral("Changed by global warp"), false, false, false, 0);
}

void TZRL_WarpConfiguration_Manager::SetGlobalWarpName(const QString& Value) {
    if (Value.compare(FGlobalWarpName, Qt::CaseInsensitive) == 0)
        return;
    FGlobalWarpName = Value;
    ++FLastChangeTAG;
}

void TZRL_WarpConfiguration_Manager::SetTemporaryMasterWarpForCurrentlyEditedWarp(const QString& Value) {
    // The master warp is looked up here, on the caller's thread without the
    // rendering lock: looked up where a mesh rebuild ends, the frame loop
    // would read its file itself under that lock.
    TZRL_WarpConfiguration* master = Value.isEmpty() ? nullptr : GetWarpByName(Value);
    // The frame loop's rebuilds read both under the rendering lock.
    const bool locked = !FAssigned_Renderer || FAssigned_Renderer->EnterCriticalSection_Rendering(10000);
    FTemporaryMasterWarpForCurrentlyEditedWarp = Value;
    FTemporaryMasterWarpForCurrentlyEditedWarp_Configuration = master;
    if (FAssigned_Renderer && locked)
        FAssigned_Renderer->LeaveCriticalSection_Rendering();
}

bool TZRL_WarpConfiguration_Manager::TemporaryMasterWarpForCurrentlyEditedWarp_ForcePrepare(
    TZRL_WarpConfiguration* SenderWarp) {
    if (FTemporaryMasterWarpForCurrentlyEditedWarp.isEmpty())
        return false;
    // Looked up when it was set: no file is read here.
    TZRL_WarpConfiguration* master = FTemporaryMasterWarpForCurrentlyEditedWarp_Configuration;
    if (master && master != SenderWarp)
        master->ForceRecalcAll(true);
    return false;
}

} // namespace marlith
