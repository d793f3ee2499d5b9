#pragma once

// The pixels of a modifier device's image, held as a render object: the
// object loader loads it by entering the image source's access area in its
// bitmap form, and it stays entered until the object is unloaded. Each
// modifier device owns one through its keeper ("<address>m").

#include "render/objects/ZRL_D3D_Object.h"

#include <cstdint>

namespace marlith {

class TZRL_Bitmap;
class TZRL_ModifierImage_Keeper;

class TZRL_D3D_ImageServer_ModifierImage : public TZRL_D3D_Object {
public:
    TZRL_D3D_ImageServer_ModifierImage(TZRL_Object_Keeper* AAssigned_Keeper, TZRL_D3D_Renderer* AAssigned_D3D_Renderer,
                                       TQuovanta_CompleteModifierDeviceStatus* aStatus, int32_t Address);
    // Unloads first: the image source's access area is left whichever
    // thread destroys the object.
    ~TZRL_D3D_ImageServer_ModifierImage() override;

    // The image to use next (nil: none), with the start time of its command.
    // Never waits: false while the object is busy loading or unloading.
    bool Assign_ModifierImage(int64_t aLoadTimeStamp, TZRL_Bitmap* aImage, bool Mode_CheckForAlreadyLoadedObjects);

    bool Can_UpdateObject(bool CheckWithinLoader) override;
    bool LoadObject() override;
    void UnloadObject(bool ForcedUnload) override;
    void Assign_Nil() override;

    TZRL_Bitmap* Next_ModifierImage() const { return FNext_ModifierImage.load(); }
    // The image source whose pixels the object holds while loaded.
    TZRL_Bitmap* Actual_ModifierImage() const { return Assigned_ModifierImage.load(); }

    TQuovanta_CompleteModifierDeviceStatus* Status = nullptr;
    std::atomic<TZRL_Bitmap*> FNext_ModifierImage{nullptr};
    std::atomic<TZRL_Bitmap*> Assigned_ModifierImage{nullptr};

private:
    // The entry into Assigned_ModifierImage's access area.
    uint64_t FImageAccessToken = 0;
};

class TZRL_ModifierImage_Keeper : public TZRL_Object_Keeper {
public:
    TZRL_ModifierImage_Keeper(TZRL_D3D_Renderer* aAssigned_D3D_Renderer, TQuovanta_CompleteModifierDeviceStatus* aStatus,
                              int32_t Address);
    ~TZRL_ModifierImage_Keeper() override;
    TZRL_D3D_ImageServer_ModifierImage* ModifierImage() const { return FModifierImage; }

private:
    TZRL_D3D_ImageServer_ModifierImage* FModifierImage = nullptr;
};

} // namespace marlith
