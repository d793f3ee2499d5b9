#include "multihead/ZRL_SoftedgeMask_Manager.h"

#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "multihead/ZRL_Multihead_Names.h"
#include "multihead/ZRL_Multihead_Renderer.h"

#include <QDir>
#include <algorithm>

namespace marlith {

namespace {

QString WithoutExtension(const QString& FileName) {
    const QString file = ExtractFileNameAny(FileName);
    const QString ext = ExtractFileExtAny(file);
    return file.left(file.size() - ext.size());
}

// Holds the rendering lock of a renderer (none: nothing to hold).
class TRenderingHold {
public:
    explicit TRenderingHold(TZRL_MultiheadRenderer* Renderer)
        : FRenderer(Renderer), FHeld(!Renderer || Renderer->EnterCriticalSection_Rendering(-1)) {}
    ~TRenderingHold() {
        if (FRenderer && FHeld)
            FRenderer->LeaveCriticalSection_Rendering();
    }
    explicit operator bool() const { return FHeld; }

private:
    TZRL_MultiheadRenderer* FRenderer;
    bool FHeld;
};

} // namespace

TZRL_SoftedgeMaskConfiguration_Manager::TZRL_SoftedgeMaskConfiguration_Manager(
    TZRL_MultiheadRenderer* Assigned_Renderer, TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* Presets)
    : FAssigned_Renderer(Assigned_Renderer), FPresets(Presets) {}

TZRL_SoftedgeMaskConfiguration_Manager::~TZRL_SoftedgeMaskConfiguration_Manager() {
    UnloadSoftedgeMasks();
}

bool TZRL_SoftedgeMaskConfiguration_Manager::CheckSoftedgeMaskFileName(QString& SoftedgeMaskName) {
    if (SoftedgeMaskName.isEmpty())
        SoftedgeMaskName = QStringLiteral("Default");
    const QString& ending = SoftedgeMaskFileType().Ending;
    if (!HasFileTypeExtension(SoftedgeMaskName, SoftedgeMaskFileType()))
        SoftedgeMaskName =
            SoftedgeMaskName.left(SoftedgeMaskName.size() - ExtractFileExtAny(SoftedgeMaskName).size()) + ending;
    // Names arrive in presets and over the show network: a mask file is
    // only ever one directly inside the mask folder.
    if (!Multihead_IsFileInFolder(SoftedgeMaskName, Path_SoftedgeMask(), ending))
        SoftedgeMaskName = Multihead_FileNameInFolder(Path_SoftedgeMask(), ExtractFileNameAny(SoftedgeMaskName),
                                                      QString());
    return HasFileTypeExtension(SoftedgeMaskName, SoftedgeMaskFileType());
}

QString TZRL_SoftedgeMaskConfiguration_Manager::FileNameToSoftedgeMaskName(const QString& FileName) {
    if (FileName.isEmpty())
        return {};
    QString file = ExtractFileNameAny(FileName);
    const QString ext = ExtractFileExtAny(FileName);
    if (!ext.isEmpty()) {
        const int at = file.indexOf(ext);
        if (at >= 0)
            file.truncate(at);
    }
    return file;
}

TZRL_SoftedgeMaskConfiguration* TZRL_SoftedgeMaskConfiguration_Manager::GetSoftedgeMaskByName(
    const QString& SoftedgeMaskFileName) {
    QString name = SoftedgeMaskFileName;
    if (!CheckSoftedgeMaskFileName(name))
        return nullptr;
    const QString key = ExtractFileNameAny(name);
    // The list is read and changed under the rendering lock: the frame loop
    // looks masks up in it. A mask not listed yet reads its file (and
    // writes a missing one) before it is listed, so a caller without the
    // lock (the main thread) never makes the output wait for the disk.
    {
        TRenderingHold hold(FAssigned_Renderer);
        if (auto it = FLoadedSoftedgeMasks.find(key); it != FLoadedSoftedgeMasks.end())
            return it->second.get();
    }
    auto mask = std::make_unique<TZRL_SoftedgeMaskConfiguration>(this, name);
    TRenderingHold hold(FAssigned_Renderer);
    // Listed meanwhile by another thread: that one stays.
    return FLoadedSoftedgeMasks.try_emplace(key, std::move(mask)).first->second.get();
}

TZRL_SoftedgeMaskConfiguration* TZRL_SoftedgeMaskConfiguration_Manager::GetSoftedgeMaskByHead(
    int32_t HeadID, TZRL_ViewportSoftedgeArea Area) {
    TZRL_MultiAdapterPresentationConfiguration_Preset* rendered =
        FPresets ? FPresets->CurrentPreset_Rendered() : nullptr;
    if (!rendered)
        return nullptr;
    // The rendering lock before the preset's lock, the order every other
    // user of both takes them in (a first use loads the mask under it).
    TRenderingHold hold(FAssigned_Renderer);
    if (!hold)
        return nullptr;
    return rendered->GetSoftedgeMaskConfiguration(HeadID, Area);
}

void TZRL_SoftedgeMaskConfiguration_Manager::UpdateAvailableSoftedgeMaskNames() {
    ++FLastChangeTAG;
    FAvailableSoftedgeMaskNames.clear();
    const QStringList files = QDir(Path_SoftedgeMask())
                                  .entryList({QStringLiteral("*") + SoftedgeMaskFileType().Ending},
                                             QDir::Files | QDir::Readable, QDir::NoSort);
    for (const QString& f : files) {
        const QString name = FileNameToSoftedgeMaskName(f);
        if (!FAvailableSoftedgeMaskNames.contains(name, Qt::CaseInsensitive))
            FAvailableSoftedgeMaskNames << name;
    }
    if (FAvailableSoftedgeMaskNames.isEmpty())
        FAvailableSoftedgeMaskNames << QStringLiteral("Default");
    std::sort(FAvailableSoftedgeMaskNames.begin(), FAvailableSoftedgeMaskNames.end(),
              [](const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) < 0; });
}

bool TZRL_SoftedgeMaskConfiguration_Manager::AddAvailableSoftedgeMasksToStrings(QStringList* Strings,
                                                                                bool UpdateAvailableSoftedgeMasks,
                                                                                bool ClearStrings) {
    if (UpdateAvailableSoftedgeMasks)
        UpdateAvailableSoftedgeMaskNames();
    if (Strings) {
        if (ClearStrings)
            Strings->clear();
        *Strings << FAvailableSoftedgeMaskNames;
    }
    return false;
}

QString TZRL_SoftedgeMaskConfiguration_Manager::GetAvailableSoftedgeMaskName(int32_t Index) const {
    if (Index < 0 || Index >= FAvailableSoftedgeMaskNames.size())
        return {};
    return FAvailableSoftedgeMaskNames[Index];
}

void TZRL_SoftedgeMaskConfiguration_Manager::ResetSoftedgeMasks() {
    TRenderingHold hold(FAssigned_Renderer);
    if (!hold)
        return;
    for (auto& [key, mask] : FLoadedSoftedgeMasks)
        if (mask)
            mask->ReleaseSoftedgeMaskTexture(0); // the device resources go now
}

void TZRL_SoftedgeMaskConfiguration_Manager::UnloadSoftedgeMasks() {
    FLoadedSoftedgeMasks.clear();
}

bool TZRL_SoftedgeMaskConfiguration_Manager::UpdateSoftedgeMaskIfUsed(const QString& SoftedgeMaskFileName) {
    if (SoftedgeMaskFileName.isEmpty())
        return false;
    QString name = SoftedgeMaskFileName;
    const bool valid = CheckSoftedgeMaskFileName(name);
    const QString key = ExtractFileNameAny(name);
    // The heads' names and the list of loaded masks change under the
    // rendering lock (the frame loop reads them); the file is read after
    // it is let go, so the output does not wait for the disk.
    bool found = false;
    TZRL_SoftedgeMaskConfiguration* loaded = nullptr;
    {
        TRenderingHold hold(FAssigned_Renderer);
        if (!hold)
            return false;
        TZRL_MultiAdapterPresentationConfiguration_Preset* rendered =
            FPresets ? FPresets->CurrentPreset_Rendered() : nullptr;
        if (!rendered)
            return false;
        const QString wanted = WithoutExtension(SoftedgeMaskFileName);
        for (int32_t i = 0; i < rendered->GetAdaptersCount(); ++i) {
            auto* head = rendered->GetAdapterConfig(i);
            if (!head)
                continue;
            for (int j = vsaLeft; j <= vsaBottom; ++j) {
                if (!TextEquals(WithoutExtension(head->SoftedgeMaskName[size_t(j)]), wanted))
                    continue;
                // The head keeps the mask's name: the lookup turns it into
                // the file in the mask folder again.
                head->SoftedgeMaskName[size_t(j)] = FileNameToSoftedgeMaskName(SoftedgeMaskFileName);
                head->SoftedgeMaskActuallyAssignedConfiguration[size_t(j)] = nullptr;
                found = true;
            }
        }
        if (found && valid)
            if (const auto it = FLoadedSoftedgeMasks.find(key); it != FLoadedSoftedgeMasks.end())
                loaded = it->second.get();
    }
    if (!found || !valid)
        return found;
    if (loaded) {
        // A loaded mask reads the new file; its load takes the rendering
        // lock itself, only to replace its curves.
        loaded->Load(loaded->FileName(), false);
        return found;
    }
    // A mask not loaded yet reads its file before it is listed.
    GetSoftedgeMaskByName(SoftedgeMaskFileName);
    return found;
}

} // namespace marlith
