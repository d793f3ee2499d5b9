#pragma once

// The renderer's catalogue of multi-head presets: fourteen built-in read-only
// presets followed by the preset files of the multi-head preset folder, the
// current preset (the one being used and edited; always a copy, never a list
// entry), the rendered preset (what the renderer draws: a copy of the current
// preset, or only the heads of the heads-to-show list), the current-preset
// file that carries the current preset over a restart, and a change tag.
//
// Locks: the manager's own re-entrant lock guards the list, the heads-to-show
// list and the switch-over; the renderer's rendering lock is taken with a
// time-out of 10000 ms. Every wait is bounded.

#include "core/Globale_Typen.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "render/devices/ZRL_D3D_Renderer_Sync.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace marlith {

class TZRL_MultiheadRenderer;

inline constexpr int PresetManagerRenderingLockTimeOutMS = 10000;

class TZRL_MultiAdapterPresentationConfiguration_Preset_Manager {
public:
    using TPreset = TZRL_MultiAdapterPresentationConfiguration_Preset;

    // The renderer passes itself, true and an empty prefix ("Current").
    // Loads the list, the current preset from the current-preset file and the
    // rendered preset.
    TZRL_MultiAdapterPresentationConfiguration_Preset_Manager(TZRL_MultiheadRenderer* _Assigned_Renderer,
                                                              bool _UpdateToRendererMode,
                                                              const QString& _CurrentPrefix);
    // Saves the current preset to the current-preset file and the rendered
    // preset to its own file, then frees everything.
    virtual ~TZRL_MultiAdapterPresentationConfiguration_Preset_Manager();
    TZRL_MultiAdapterPresentationConfiguration_Preset_Manager(
        const TZRL_MultiAdapterPresentationConfiguration_Preset_Manager&) = delete;
    TZRL_MultiAdapterPresentationConfiguration_Preset_Manager&
    operator=(const TZRL_MultiAdapterPresentationConfiguration_Preset_Manager&) = delete;

    // Keep the list stable while walking it (menus); Lock answers false when
    // the lock was not obtained in time.
    bool Lock();
    void UnLock();

    // Folder + prefix + ending.
    QString CurrentFileName() const;
    // The folder of the preset files.
    QString PresetFolder() const;

    // Rebuilds the list: the built-in presets, then the preset files.
    // References to list presets taken before are invalid afterwards.
    void LoadPresets(bool LoadOnlyNoUpdate);
    void LoadPresetFiles(bool LoadOnlyNoUpdate);
    // Loads a preset file into its list entry (a new one when the file is
    // not listed yet); false when the file does not exist. A preset whose
    // stored name is not that of its file takes its file's name.
    bool AddAndLoadPreset(const QString& aFileName, bool LoadOnlyNoUpdate);
    // Loads the current preset from a file and selects the list preset of
    // the same name; false (and the second list preset selected when the
    // current preset has no name) when the file does not exist or holds no
    // preset.
    bool LoadCurrentPreset(const QString& aFileName);
    void SaveCurrentPreset(bool ForceSave, bool SaveCurrentFile, bool SavePresetFile);
    void DeleteCurrentPreset();
    // aName: a preset file of the preset folder or a preset name. Asks
    // before deleting (No when nobody answers).
    void DeletePreset(const QString& aName);
    bool ExistsPreset(const QString& aName, int32_t* Index, QString* pFileName);

    TPreset* CurrentPreset() const { return FCurrentPreset.get(); }
    void SetCurrentPreset(TPreset* Value);
    TPreset* CurrentPreset_Rendered() const { return FCurrentPreset_Rendered.get(); }
    int32_t GetPresetsCount();
    int32_t PresetsCount() { return GetPresetsCount(); }
    TPreset* GetPresets(int32_t Index);

    // Heads to show: for each rendered head the current head it shows; a
    // count of 0 renders all heads.
    int32_t CurrentHeadsToShowCount() const { return FHeadsToShowCount.load(); }
    void SetCurrentHeadsToShowCount(int32_t Value);
    int32_t GetCurrentHeadToShow(int32_t Index);
    void SetCurrentHeadToShow(int32_t Index, int32_t Value);
    QString CurrentHeadsToShowDescription();

    // Whether an object with the given load-on-heads list is shown on head
    // HeadNr, or on any visible head.
    bool IsHeadInList(int32_t HeadNr, const TDynIntegerArray* LoadOnHeadsList) const;
    bool IsAVisibleHeadInList(const TDynIntegerArray* LoadOnHeadsList) const;

    bool ExecuteHeadsToShowDialog();

    // Raises the change tag and, in multi-head mode, asks the renderer for a
    // camera and view update.
    void IncLastChangeTAG();
    int32_t LastChangeTAG() const { return FLastChangeTAG.load(); }
    bool UpdateToRendererMode() const { return FUpdateToRendererMode; }
    TZRL_MultiheadRenderer* Assigned_Renderer() const { return FAssigned_Renderer; }
    const QString& Current_Prefix() const { return FCurrent_Prefix; }

    // Reads the soft-edge masks and warps the rendered heads draw, unless
    // the caller holds the rendering lock: otherwise the frame loop's first
    // use reads each file under that lock.
    void LoadRenderedHeadsFiles();
    // The same for the heads of Preset (a preset about to be drawn, or
    // values about to be written into the rendered heads): whoever changes
    // what the rendered heads draw reads their files first, on its own
    // thread without the rendering lock.
    void LoadHeadsFiles(TPreset* Preset);

private:
    friend class TZRL_MultiAdapterPresentationConfiguration_Preset;

    // Scoped manager lock, bounded.
    class TManagerAccess {
    public:
        TManagerAccess(TZRL_MultiAdapterPresentationConfiguration_Preset_Manager& Manager,
                       const char* Operation);
        ~TManagerAccess();
        explicit operator bool() const { return FOk; }

    private:
        TZRL_MultiAdapterPresentationConfiguration_Preset_Manager& FManager;
        bool FOk;
    };

    // The plain change tag step that presets use.
    void IncChangeTag() { FLastChangeTAG.fetch_add(1); }
    bool EnterRendering();
    void LeaveRendering();
    void CreateBuiltinPresets();
    // SetCurrentPreset without LoadRenderedHeadsFiles.
    void CopyIntoRendered(TPreset* Value);
    TPreset* AppendPreset(const QString& FileName);
    void ClearPresets();
    bool RenderedHeadsInList(const TDynIntegerArray* List, int32_t First, int32_t Last) const;

    TZRLMutex FAccessCS;
    bool FUpdateToRendererMode = false;
    QString FCurrent_Prefix;
    QString FCurrentHeadsToShowDescription;
    TZRL_MultiheadRenderer* FAssigned_Renderer = nullptr; // not owned
    std::vector<std::unique_ptr<TPreset>> FPresets;
    // The file each list preset was loaded from (empty for built-in presets).
    std::vector<QString> FPresetFiles;
    std::unique_ptr<TPreset> FCurrentPreset;
    TPreset* FCurrentPresetPTR = nullptr; // not owned
    std::unique_ptr<TPreset> FCurrentPreset_Rendered;
    std::atomic<int32_t> FLastChangeTAG{0};
    std::atomic<int32_t> FHeadsToShowCount{0};
    std::vector<int32_t> FHeadsToShowList;
};

// The heads-to-show dialog, installed by the user interface; without one
// ExecuteHeadsToShowDialog answers false.
using THeadsToShowDialogProc = bool (*)(TZRL_MultiAdapterPresentationConfiguration_Preset_Manager& Manager);
void SetHeadsToShowDialogHook(THeadsToShowDialogProc Proc);

} // namespace marlith
