#pragma once

// Render objects kept across projects. The renderer creates the manager and
// tells it when a keeper has let go of its object.

#include <QString>

namespace marlith {

class TZRL_D3D_Renderer;

class TZRL_PermanentObjectsManager {
public:
    explicit TZRL_PermanentObjectsManager(TZRL_D3D_Renderer* AAssigned_Renderer)
        : Assigned_Renderer(AAssigned_Renderer) {}
    virtual ~TZRL_PermanentObjectsManager() = default;
    TZRL_PermanentObjectsManager(const TZRL_PermanentObjectsManager&) = delete;
    TZRL_PermanentObjectsManager& operator=(const TZRL_PermanentObjectsManager&) = delete;

    // Removes the permanent object with that ID.
    virtual void Remove_D3DObject(const QString& IDString) { (void)IDString; }
    // Frees every kept object that is not in use.
    virtual void Clear() {}

    TZRL_D3D_Renderer* Assigned_Renderer;
};

} // namespace marlith
