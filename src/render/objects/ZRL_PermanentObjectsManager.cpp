/*
 * Lends render objects by ID from a sorted list of permanent drawers, each holding the object it
 * lends. Lending sets two links, the borrower's FObject to the object and the object's
 * FAssigned_Keeper to the borrower, and taking an image back resets both. Remove_D3DObject and
 * Clear free a drawer only when its object is neither in use nor loaded and the renderer agrees to
 * let it go. The list lock is recursive because these calls can lead back into the manager on the
 * same thread.
 */
#include "render/objects/ZRL_PermanentObjectsManager.h"

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"

#include <algorithm>

namespace marlith {

TZRL_PermanentObjectsManager::TZRL_PermanentObjectsManager(TZRL_D3D_Renderer* AAssigned_Renderer)
    : Assigned_Renderer(AAssigned_Renderer) {}

TZRL_PermanentObjectsManager::~TZRL_PermanentObjectsManager() {
    std::lock_guard<std::recursive_mutex> lock(FListAccess_CS);
    // Each entry leaves the list before its drawer is deleted, so a lookup made during the delete
    // cannot meet a freed drawer.
    while (!FObjectKeepers.empty()) {
        TZRL_Object_Drawer* keeper = FObjectKeepers.back().second;
        FObjectKeepers.pop_back();
        delete keeper;
    }
}

// Binary search, so it depends on the list staying sorted by the same comparison. Callers hold
// FListAccess_CS, and the iterator is good only until the list next changes.
std::vector<TZRL_PermanentObjectsManager::TEntry>::iterator
TZRL_PermanentObjectsManager::Find(const QString& IDString) {
    const auto it = std::lower_bound(FObjectKeepers.begin(), FObjectKeepers.end(), IDString,
                                     [](const TEntry& E, const QString& Key) { return E.first < Key; });
    return it != FObjectKeepers.end() && it->first == IDString ? it : FObjectKeepers.end();
}

QStringList TZRL_PermanentObjectsManager::IDs() const {
    std::lock_guard<std::recursive_mutex> lock(FListAccess_CS);
    QStringList ids;
    for (const TEntry& e : FObjectKeepers)
        ids << e.first;
    return ids;
}

// The list keeps ownership of the drawer, and the lock covers the lookup only, not the caller's
// later use of the pointer.
TZRL_Object_Drawer* TZRL_PermanentObjectsManager::Keeper(const QString& IDString) const {
    std::lock_guard<std::recursive_mutex> lock(FListAccess_CS);
    auto* self = const_cast<TZRL_PermanentObjectsManager*>(this);
    const auto it = self->Find(IDString);
    return it != self->FObjectKeepers.end() ? it->second : nullptr;
}

TZRL_D3D_Object* TZRL_PermanentObjectsManager::Get_D3DObject(TZRL_Object_Keeper* RefKeeper, const QString& IDString) {
    if (!RefKeeper)
        return nullptr;
    auto* drawer = dynamic_cast<TZRL_Object_Drawer*>(RefKeeper);
    if (!drawer)
        return RefKeeper->FObject_Local;
    // Already showing it (the IDs match without regard to case).
    if (TZRL_D3D_Object* shown = RefKeeper->FObject;
        shown && shown->FParent_Keeper &&
        QString::compare(shown->FParent_Keeper->ReferenceIDString(), IDString, Qt::CaseInsensitive) == 0) {
        // No list lookup is needed here. A borrower showing "Logo" keeps it when asked for "logo",
        // although the list itself would treat these as two IDs.
        RefKeeper->SetObject_InUse(true);
        RefKeeper->SetObject_Active(true);
        shown->FAssigned_Keeper = RefKeeper;
        return shown;
    }
    std::lock_guard<std::recursive_mutex> lock(FListAccess_CS);
    TZRL_Object_Drawer* keeper = nullptr;
    if (const auto it = Find(IDString); it != FObjectKeepers.end())
        keeper = it->second;
    if (!keeper) {
        keeper = new TZRL_Object_Drawer(Assigned_Renderer, -1, drawer->Used_Object_Status, drawer->Used_Scene_Status);
        keeper->FIDString = IDString;
        keeper->FObject_Permanent = true;
        // Find gives end() for a missing ID, so the insert position is searched again with the
        // same ordering, which keeps the list sorted.
        const auto at = std::lower_bound(FObjectKeepers.begin(), FObjectKeepers.end(), IDString,
                                         [](const TEntry& E, const QString& Key) { return E.first < Key; });
        FObjectKeepers.insert(at, {IDString, keeper});
    }
    TZRL_D3D_Object* object = keeper->FObject_Local;
    keeper->SetObject_InUse(true);
    keeper->SetObject_Active(true);
    // The object has room for one borrower, so the latest one replaces the keeper noted before.
    object->FAssigned_Keeper = RefKeeper;
    RefKeeper->FObject = object;
    return object;
}

TZRL_D3D_Object* TZRL_PermanentObjectsManager::UnGet_D3DObject(TZRL_D3D_Object* D3DObject) {
    auto* image = dynamic_cast<TZRL_D3D_Image*>(D3DObject);
    if (!image)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(FListAccess_CS);
    TZRL_Object_Keeper* parent = image->FParent_Keeper;
    TZRL_Object_Keeper* borrower = image->FAssigned_Keeper.load();
    // An object whose assigned keeper is its own parent is not lent out, so there is nothing to
    // undo.
    if (!parent || parent == borrower)
        return nullptr;
    parent->SetObject_InUse(false);
    if (borrower)
        borrower->FObject = borrower->FObject_Local;
    image->FAssigned_Keeper = parent;
    return parent->FObject_Local;
}

void TZRL_PermanentObjectsManager::Remove_D3DObject(const QString& IDString) {
    std::lock_guard<std::recursive_mutex> lock(FListAccess_CS);
    auto it = Find(IDString);
    if (it == FObjectKeepers.end() || !it->second)
        return;
    it->second->SetObject_Active(false);
    // Deactivating an unloaded object takes it off the renderer's list, which
    // comes back here for the same ID and may already have freed the keeper:
    // look it up again.
    it = Find(IDString);
    if (it == FObjectKeepers.end() || !it->second)
        return;
    TZRL_Object_Drawer* keeper = it->second;
    TZRL_D3D_Object* object = keeper->FObject_Local;
    if (!object || object->Object_InUse() || keeper->FObject != object)
        return;
    object->Assign_Nil();
    it = Find(IDString);
    // The list is checked before the object is touched: only while the entry still names this
    // keeper is the object known to exist. A loaded object keeps its drawer.
    if (it == FObjectKeepers.end() || it->second != keeper || object->ObjectLoaded())
        return;
    // The loader may be working on it right now: then it stays for the
    // loader's own removal at the end of its unload, or for Clear.
    if (Assigned_Renderer && !Assigned_Renderer->WithdrawReferencedObject(object))
        return;
    FObjectKeepers.erase(it);
    delete keeper;
}

void TZRL_PermanentObjectsManager::Clear() {
    std::lock_guard<std::recursive_mutex> lock(FListAccess_CS);
    for (size_t i = FObjectKeepers.size(); i-- > 0;) {
        TZRL_Object_Drawer* keeper = FObjectKeepers[i].second;
        if (!keeper)
            continue;
        TZRL_D3D_Object* object = keeper->FObject_Local;
        // An assigned keeper other than the drawer itself means that the object is still lent out.
        if (object && (object->Object_InUse() || object->ObjectLoaded() || object->Assigned_Keeper() != keeper))
            continue;
        if (object && Assigned_Renderer && !Assigned_Renderer->WithdrawReferencedObject(object))
            continue; // the loader works on it: left for the next time
        FObjectKeepers.erase(FObjectKeepers.begin() + static_cast<std::ptrdiff_t>(i));
        delete keeper;
        // The delete may have removed further entries. With i at 4 and only 2 entries left, i
        // becomes 2 and the loop goes on with index 1.
        if (i > FObjectKeepers.size())
            i = FObjectKeepers.size();
    }
}

} // namespace marlith
