#pragma once

// The renderer's warp manager: knows which warp files exist in the warp
// folder, loads each warp on first use by name and keeps it until it is
// unloaded, answers whether a head (or the single output) is warped, and
// carries the switch and name of the global warp (the warp of the output
// when multi-head mode is not in use). Ordinary and soft-edge warps are kept
// apart; both live in the warp folder.
//
// Look-ups take no lock of their own: the user interface calls them on the
// main thread, the output pass on the render thread while the renderer holds
// its rendering lock.

#include "core/Globale_Definitionen_FileTypes.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

namespace marlith {

class TZRL_MultiheadRenderer;
class TZRL_MultiAdapterPresentationConfiguration_Preset_Manager;
class TZRL_WarpConfiguration;

// The default warp name: the initial global warp, the name used for an empty
// warp name, and the only entry of a name list when the folder holds no file.
QString Warp_DefaultName();

class TZRL_WarpConfiguration_Manager {
public:
    // Renderer and PresetManager may be nil (no lock; no heads).
    explicit TZRL_WarpConfiguration_Manager(TZRL_MultiheadRenderer* Assigned_Renderer,
                                            TZRL_MultiAdapterPresentationConfiguration_Preset_Manager*
                                                PresetManager = nullptr);
    ~TZRL_WarpConfiguration_Manager();
    TZRL_WarpConfiguration_Manager(const TZRL_WarpConfiguration_Manager&) = delete;
    TZRL_WarpConfiguration_Manager& operator=(const TZRL_WarpConfiguration_Manager&) = delete;

    float Version() const { return FVersion; }
    TZRL_MultiheadRenderer* Assigned_Renderer() const { return FAssigned_Renderer; }
    void SetPresetManager(TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* Value) {
        FPresetManager = Value;
    }

    // The loaded warp of that name, loading it (or writing its initial file)
    // on first use; nil when the name cannot be made valid.
    TZRL_WarpConfiguration* GetWarpByName(const QString& WarpFileName);
    TZRL_WarpConfiguration* GetSoftedgeWarpByName(const QString& WarpFileName);
    // Turns a warp name into a full file name of the type Ending: empty
    // becomes the default name, the extension becomes the type's ending, and
    // a name without an existing folder goes into the warp folder.
    static bool CheckWarpFileName(QString& WarpName, const TFileTypeDescr& Ending);
    // The warp name of a file name: "Left.KTR_Warp" in any folder gives "Left".
    static QString FileNameToWarpName(const QString& FileName);

    void UpdateAvailableWarpNames();
    void UpdateAvailableSoftedgeWarpNames();
    int32_t AvailableWarpCount() const { return int32_t(FAvailableWarpNames.size()); }
    int32_t AvailableSoftedgeWarpCount() const { return int32_t(FAvailableSoftedgeWarpNames.size()); }
    QString GetAvailableWarpName(int32_t Index) const;
    QString GetAvailableSoftedgeWarpName(int32_t Index) const;

    // Whether the output of a head (-1: of any head) is warped; without
    // multi-head mode the global warp switch.
    bool WarpEnabledForHead(int32_t HeadID) const;

    // After a warp file arrived or changed on disk: points the rendered
    // preset's warped heads (and their soft-edge warps) that use a warp of
    // that name at the file and reloads it, once. False when no head uses it.
    bool UpdateWarpIfUsed(const QString& WarpFileName);

    // Frees every loaded warp (the render side must have let go of them).
    void UnloadWarps();
    int32_t LoadedWarpCount() const { return int32_t(FLoadedWarps.size()); }
    int32_t LoadedSoftedgeWarpCount() const { return int32_t(FLoadedSoftedgeWarps.size()); }

    bool GlobalWarpEnabled() const { return FGlobalWarpEnabled.load(); }
    void SetGlobalWarpEnabled(bool Value);
    const QString& GlobalWarpName() const { return FGlobalWarpName; }
    void SetGlobalWarpName(const QString& Value);
    int32_t LastChangeTAG() const { return FLastChangeTAG; }
    void IncLastChangeTAG() { ++FLastChangeTAG; }

    // While a head's soft-edge warp is edited: the name of that head's
    // ordinary warp, whose mesh depends on it. The warp is looked up (its
    // file read when it is not loaded yet) by this call.
    void SetTemporaryMasterWarpForCurrentlyEditedWarp(const QString& Value);
    // Marks the master warp for a rebuild when SenderWarp changed. Returns false.
    bool TemporaryMasterWarpForCurrentlyEditedWarp_ForcePrepare(TZRL_WarpConfiguration* SenderWarp);

private:
    using TWarpList = std::map<QString, std::unique_ptr<TZRL_WarpConfiguration>>;
    TZRL_WarpConfiguration* GetByName(const QString& WarpFileName, bool Softedge);
    void UpdateNames(QStringList& Names, const TFileTypeDescr& Ending);

    QString FTemporaryMasterWarpForCurrentlyEditedWarp;
    TZRL_WarpConfiguration* FTemporaryMasterWarpForCurrentlyEditedWarp_Configuration = nullptr;
    TZRL_MultiheadRenderer* FAssigned_Renderer;
    TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* FPresetManager;
    float FVersion = 1.02f;
    QStringList FAvailableWarpNames;
    QStringList FAvailableSoftedgeWarpNames;
    // Keyed by the lower-case file name with ending.
    TWarpList FLoadedWarps;
    TWarpList FLoadedSoftedgeWarps;
    // Switched from the main thread (menu, settings), read by the frame
    // thread for every head.
    std::atomic<bool> FGlobalWarpEnabled{false};
    QString FGlobalWarpName;
    int32_t FLastChangeTAG = 1;
};

} // namespace marlith
