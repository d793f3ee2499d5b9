#pragma once

// Render objects shared by ID: a permanent load command's object belongs to
// a permanent drawer kept here under the command's reference ID, and every
// drawer whose command names that ID borrows it. The object stays loaded
// when the drawer moves on, so a later command with the same ID shows it
// again without loading.

#include <QString>
#include <QStringList>
#include <mutex>
#include <utility>
#include <vector>

namespace marlith {

class TZRL_D3D_Renderer;
class TZRL_D3D_Object;
class TZRL_Object_Keeper;
class TZRL_Object_Drawer;

class TZRL_PermanentObjectsManager {
public:
    explicit TZRL_PermanentObjectsManager(TZRL_D3D_Renderer* AAssigned_Renderer);
    // Frees every permanent drawer (and its object).
    virtual ~TZRL_PermanentObjectsManager();
    TZRL_PermanentObjectsManager(const TZRL_PermanentObjectsManager&) = delete;
    TZRL_PermanentObjectsManager& operator=(const TZRL_PermanentObjectsManager&) = delete;

    // Lends the permanent object of IDString to RefKeeper (made on first
    // use); a keeper that is no drawer gets its own object.
    TZRL_D3D_Object* Get_D3DObject(TZRL_Object_Keeper* RefKeeper, const QString& IDString);
    // Takes a borrowed image back to its permanent drawer; the borrower's
    // own object, or nil when the object was not borrowed.
    TZRL_D3D_Object* UnGet_D3DObject(TZRL_D3D_Object* D3DObject);
    // Deactivates the permanent drawer of that ID and empties its unused
    // object; an unloaded one is freed at once.
    virtual void Remove_D3DObject(const QString& IDString);
    // Frees every permanent drawer whose object is not in use, not loaded and
    // not lent out.
    virtual void Clear();

    // The listed IDs in list order, and the drawer of an ID (nil when none).
    QStringList IDs() const;
    TZRL_Object_Drawer* Keeper(const QString& IDString) const;

    TZRL_D3D_Renderer* Assigned_Renderer;

private:
    using TEntry = std::pair<QString, TZRL_Object_Drawer*>;
    std::vector<TEntry>::iterator Find(const QString& IDString);
    mutable std::recursive_mutex FListAccess_CS;
    // Sorted by ID, letter case counts.
    std::vector<TEntry> FObjectKeepers;
};

} // namespace marlith
