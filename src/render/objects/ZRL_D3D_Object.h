#pragma once

// The parts of a render object and its keeper that the renderer's list of
// referenced objects and its permanent objects use.

#include <QString>
#include <atomic>

namespace marlith {

class TZRL_D3D_Object;

// Keeps one render object for a command or a scene device.
class TZRL_Object_Keeper {
public:
    virtual ~TZRL_Object_Keeper() = default;
    // The keeper still uses its object.
    std::atomic<bool> FObject_Active{true};
    // The keeper's identity, also the reference ID of its object.
    QString FIDString;
    QString ReferenceIDString() const { return FIDString; }
};

class TZRL_D3D_Object {
public:
    explicit TZRL_D3D_Object(TZRL_Object_Keeper* AParent_Keeper) : FParent_Keeper(AParent_Keeper) {}
    virtual ~TZRL_D3D_Object() = default;
    // The reference ID under which the renderer lists the object.
    QString ReferenceIDString() const {
        return FParent_Keeper ? FParent_Keeper->ReferenceIDString() : QString();
    }
    TZRL_Object_Keeper* FParent_Keeper;

    // What the renderer's object loader uses of a loadable render object.
    // The defaults describe an object with nothing to load.
    std::atomic<int32_t> FAddress{0};
    std::atomic<bool> FObjectLoaded{false};
    std::atomic<bool> FHas_AssignedData{false};
    std::atomic<int32_t> FActualObjectID{0};
    std::atomic<int64_t> LoadTimeStamp{0};
    // Loads the assigned content into device resources; true when done.
    virtual bool LoadObject() { return true; }
    // Releases the object's device resources.
    virtual void UnloadObject(bool ForcedUnload) {
        (void)ForcedUnload;
        FObjectLoaded = false;
    }
    // The content changed and must be loaded or unloaded.
    virtual bool NeedsToLoadObject() { return false; }
};

// The program-wide counter that gives render objects new IDs.
inline std::atomic<int32_t> ObjectIDCounter{0};

} // namespace marlith
