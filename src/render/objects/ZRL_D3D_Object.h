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
};

} // namespace marlith
