#pragma once

// The one place where soft-edge masks are loaded and looked up: a mask name
// becomes a file in the soft-edge mask folder, each file is loaded once and
// the same object is handed to every later request of that name.

#include "multihead/ZRL_SoftedgeMask.h"

#include <QString>
#include <QStringList>
#include <map>
#include <memory>

namespace marlith {

class TZRL_MultiheadRenderer;
class TZRL_MultiAdapterPresentationConfiguration_Preset_Manager;

class TZRL_SoftedgeMaskConfiguration_Manager {
public:
    // Renderer gives the rendering lock (may be nil: no lock); Presets the
    // rendered preset whose heads name their masks (may be nil).
    explicit TZRL_SoftedgeMaskConfiguration_Manager(
        TZRL_MultiheadRenderer* Assigned_Renderer,
        TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* Presets = nullptr);
    ~TZRL_SoftedgeMaskConfiguration_Manager();
    TZRL_SoftedgeMaskConfiguration_Manager(const TZRL_SoftedgeMaskConfiguration_Manager&) = delete;
    TZRL_SoftedgeMaskConfiguration_Manager& operator=(const TZRL_SoftedgeMaskConfiguration_Manager&) = delete;

    TZRL_MultiheadRenderer* Assigned_Renderer() const { return FAssigned_Renderer; }
    void SetPresetManager(TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* Presets) { FPresets = Presets; }
    TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* PresetManager() const { return FPresets; }
    float Version() const { return FVersion; }
    int32_t LastChangeTAG() const { return FLastChangeTAG; }
    void IncLastChangeTAG() { ++FLastChangeTAG; }

    // The loaded mask of that name (loaded on first use), nil when the name
    // cannot be made a mask file name. Empty names are "Default".
    TZRL_SoftedgeMaskConfiguration* GetSoftedgeMaskByName(const QString& SoftedgeMaskFileName);
    // The mask of one side of a head of the rendered preset.
    TZRL_SoftedgeMaskConfiguration* GetSoftedgeMaskByHead(int32_t HeadID, TZRL_ViewportSoftedgeArea Area);
    // Turns a name into the mask file path in the mask folder; whether it
    // now has the mask ending.
    static bool CheckSoftedgeMaskFileName(QString& SoftedgeMaskName);
    static QString FileNameToSoftedgeMaskName(const QString& FileName);

    void UpdateAvailableSoftedgeMaskNames();
    bool AddAvailableSoftedgeMasksToStrings(QStringList* Strings, bool UpdateAvailableSoftedgeMasks,
                                            bool ClearStrings);
    int32_t AvailableSoftedgeMaskCount() const { return int32_t(FAvailableSoftedgeMaskNames.size()); }
    QString GetAvailableSoftedgeMaskName(int32_t Index) const;
    int32_t LoadedSoftedgeMaskCount() const { return int32_t(FLoadedSoftedgeMasks.size()); }

    // Frees the device resources of every loaded mask; the masks stay.
    void ResetSoftedgeMasks();
    // Frees every loaded mask.
    void UnloadSoftedgeMasks();
    // For a mask file that arrived anew: points the heads of the rendered
    // preset that use it at it, reloads it once; whether any head uses it.
    bool UpdateSoftedgeMaskIfUsed(const QString& SoftedgeMaskFileName);

private:
    struct TLess {
        bool operator()(const QString& A, const QString& B) const {
            return A.compare(B, Qt::CaseInsensitive) < 0;
        }
    };
    TZRL_MultiheadRenderer* FAssigned_Renderer;
    TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* FPresets;
    QStringList FAvailableSoftedgeMaskNames;
    std::map<QString, std::unique_ptr<TZRL_SoftedgeMaskConfiguration>, TLess> FLoadedSoftedgeMasks;
    float FVersion = 1.01f;
    int32_t FLastChangeTAG = 1;
};

} // namespace marlith
