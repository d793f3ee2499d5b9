/*
 * Hands a bitmap from the thread that assigns it to the loader, using a pair of image pointers and
 * a pair of IDs. Assigning only records the next image and draws a new forced ID; LoadObject later
 * makes that image the assigned one and enters the bitmap's own access area. Differing IDs,
 * pointers or flags mean that work is left, which is what Can_UpdateObject reports. Changes to
 * this state are made inside the keeper's re-entrant access area, so LoadObject can call
 * UnloadObject while holding it. The keeper at the end creates and owns the image object.
 */
#include "render/objects/ZRL_ModifierImage.h"

#include "core/Globale_Definitionen_Designtime.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/objects/ZRL_Bitmap_Class.h"

#include <QTime>
#include <chrono>
#include <exception>

namespace marlith {

namespace {

QString TimeOfDayText() {
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"));
}

// Whole milliseconds since Start, from the steady clock, so a change of the system time does not
// distort the durations in the log.
QString ElapsedText(std::chrono::steady_clock::time_point Start) {
    return QString::number(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - Start).count());
}

} // namespace

TZRL_D3D_ImageServer_ModifierImage::TZRL_D3D_ImageServer_ModifierImage(TZRL_Object_Keeper* AAssigned_Keeper,
                                                                       TZRL_D3D_Renderer* AAssigned_D3D_Renderer,
                                                                       TQuovanta_CompleteModifierDeviceStatus* aStatus,
                                                                       int32_t Address)
    : TZRL_D3D_Object(AAssigned_Keeper, AAssigned_D3D_Renderer, Address), Status(aStatus) {}

TZRL_D3D_ImageServer_ModifierImage::~TZRL_D3D_ImageServer_ModifierImage() {
    // Off the renderer's list first, and not freed while the loader holds it.
    if (FAssigned_Renderer)
        FAssigned_Renderer->WithdrawReferencedObjectAndWait(this);
    // Within a destructor the call reaches this class's own UnloadObject. It enters the keeper's
    // access area, so the keeper must still exist at this point.
    UnloadObject(true);
}

bool TZRL_D3D_ImageServer_ModifierImage::Assign_ModifierImage(int64_t aLoadTimeStamp, TZRL_Bitmap* aImage,
                                                              bool Mode_CheckForAlreadyLoadedObjects) {
    // A time-out of 0 means that the caller never waits for a load in progress. False says that
    // nothing was recorded and the caller has to assign again.
    if (!Enter_ObjectAccessArea(0))
        return false;
    // The same image with equal IDs needs no new request. If the IDs differ, the same pointer is
    // recorded again with a fresh stamp and ID.
    if (aImage == FNext_ModifierImage.load() && IDsEqual()) {
        Leave_ObjectAccessArea();
        return true;
    }
    LoadTimeStamp = aLoadTimeStamp;
    if (FAssigned_Renderer)
        LoadTickCountStamp = FAssigned_Renderer->Clock().NowMS();
    FNext_ModifierImage = aImage;
    // The new ID makes the two IDs differ, and so marks the work as open until a load or unload
    // copies it to the actual ID.
    FForcedObjectID = NewObjectID();
    SetHas_AssignedData(aImage != nullptr);
    // In the checking mode the request is recorded but this call does not wake the loader.
    if (!Mode_CheckForAlreadyLoadedObjects)
        Force_UpdateObject(aLoadTimeStamp, false, false);
    Leave_ObjectAccessArea();
    return true;
}

bool TZRL_D3D_ImageServer_ModifierImage::Can_UpdateObject(bool /*CheckWithinLoader*/) {
    // Equal IDs alone do not mean done. If LoadObject ran before the renderer was initialised, the
    // IDs match but has-data is true and loaded is false, so the object still counts as open.
    // After a null image was processed, both flags are false and both pointers null, so nothing is
    // left to do.
    return !(IDsEqual() && FHas_AssignedData.load() == FObjectLoaded.load() &&
             FNext_ModifierImage.load() == Assigned_ModifierImage.load());
}

bool TZRL_D3D_ImageServer_ModifierImage::LoadObject() {
    if (!Enter_ObjectAccessArea(ZRL_WaitInfinite))
        return false;
    TZRL_Bitmap* next = FNext_ModifierImage.load();
    // All three must hold: after a failed entry the pointers are already equal, but the loaded
    // flag is clear and the IDs differ, so the load is tried again.
    if (Assigned_ModifierImage.load() == next && IDsEqual() && FObjectLoaded.load()) {
        Leave_ObjectAccessArea();
        return true;
    }
    // From here on the frame passes the image by instead of waiting for it.
    FObjectLoaded = false;
    const auto start = std::chrono::steady_clock::now();
    UnloadObject(true);
    Assigned_ModifierImage = next;
    // The request counts as taken up before the attempt; a failure below draws another forced ID
    // to open it again.
    FActualObjectID.store(FForcedObjectID.load());
    bool result = false;
    // With a null next image the work ends here: the result is false although nothing failed, and
    // the IDs stay equal.
    if (next && Renderer_Initialized()) {
        const int64_t position = FAssigned_Renderer->FrameMediaState().PlayPosition;
        QString info = TimeOfDayText() + QStringLiteral(" Loading Modifier-Image[") + QString::number(Address()) +
                       QStringLiteral("]") + QStringLiteral("@") + MSToTimeStr_HMSZ(position / 10000) +
                       QStringLiteral(": ");
        // Logged before the entry and once more with the result and duration, so an entry that
        // blocks can be seen in the log by its missing second line.
        RendererLog(info);
        uint64_t token = 0;
        if (next->EnterImageAccessArea(nullptr, nullptr, &token)) {
            // Loaded means here that the bitmap's access area was entered; this class makes no
            // copy of the picture. The token identifies that entry when it is given up.
            FImageAccessToken = token;
            FObjectLoaded = true;
            result = true;
            info += QStringLiteral(" OK (") + ElapsedText(start) + QStringLiteral("ms)");
        } else {
            info += QStringLiteral(" FAILED (") + ElapsedText(start) + QStringLiteral("ms)");
            // The loader tries again.
            FForcedObjectID = NewObjectID();
        }
        RendererLog(info);
    }
    Leave_ObjectAccessArea();
    return result;
}

void TZRL_D3D_ImageServer_ModifierImage::UnloadObject(bool ForcedUnload) {
    if (!Enter_ObjectAccessArea(ZRL_WaitInfinite))
        return;
    TZRL_Bitmap* assigned = Assigned_ModifierImage.load();
    if (ForcedUnload || FObjectLoaded.load() || assigned) {
        if (assigned) {
            const auto start = std::chrono::steady_clock::now();
            const int64_t position = FAssigned_Renderer ? FAssigned_Renderer->FrameMediaState().PlayPosition : 0;
            const QString info = QStringLiteral("Unloading Modifier-Image Dev[") + QString::number(Address()) +
                                 QStringLiteral("]") + QStringLiteral(" at Position: ") +
                                 MSToTimeStr_HMSZ(position / 10000) + QStringLiteral(": ") +
                                 QStringLiteral(" Time: ") + TimeOfDayText();
            RendererLog(info);
            // A standard exception from the bitmap is logged and goes no further, so the token,
            // the pointer and the loaded flag are still cleared and the keeper's access area is
            // left.
            try {
                // The entry may have been made on another thread.
                if (FObjectLoaded.load() && FImageAccessToken != 0)
                    assigned->LeaveImageAccessArea(FImageAccessToken);
            } catch (const std::exception& e) {
                RendererLog(QStringLiteral("TZRL_D3D_ImageServer_ModifierImage[") + QString::number(Address()) +
                            QStringLiteral("].UnloadObject().Assigned_ModifierImage.LeaveImageAccessArea exception: ") +
                            QString::fromUtf8(e.what()));
            }
            FImageAccessToken = 0;
            RendererLog(info + QStringLiteral(" OK (") + ElapsedText(start) + QStringLiteral("ms)"));
            Assigned_ModifierImage = nullptr;
        }
        FObjectLoaded = false;
    }
    // The flag follows the next image, not the one just dropped. Unloading an image that is still
    // wanted leaves has-data true and next unequal to assigned, so Can_UpdateObject lets it be
    // loaded again.
    SetHas_AssignedData(FNext_ModifierImage.load() != nullptr);
    FActualObjectID.store(FForcedObjectID.load());
    Leave_ObjectAccessArea();
}

void TZRL_D3D_ImageServer_ModifierImage::Assign_Nil() {
    TZRL_D3D_Object::Assign_Nil();
    Assign_ModifierImage(0, nullptr, false);
    Force_UpdateObject(0, false, false);
}

// ---------------------------------------------------------------------------

TZRL_ModifierImage_Keeper::TZRL_ModifierImage_Keeper(TZRL_D3D_Renderer* aAssigned_D3D_Renderer,
                                                     TQuovanta_CompleteModifierDeviceStatus* aStatus, int32_t Address)
    : TZRL_Object_Keeper(aAssigned_D3D_Renderer, QString::number(Address) + QLatin1Char('m')) {
    // The reference ID is the address with an m behind it, such as 7m for address 7. Both base
    // class pointers name this one object, as there is no borrowed image here.
    FModifierImage = new TZRL_D3D_ImageServer_ModifierImage(this, aAssigned_D3D_Renderer, aStatus, Address);
    FObject = FModifierImage;
    FObject_Local = FModifierImage;
}

TZRL_ModifierImage_Keeper::~TZRL_ModifierImage_Keeper() {
    if (FAssigned_Renderer && FModifierImage)
        FAssigned_Renderer->RemoveReferencedObject(FModifierImage);
    // The base class pointers are cleared before the object goes, so they never point at freed
    // memory.
    FObject = nullptr;
    FObject_Local = nullptr;
    // Deleted in the destructor body, while the base class and its mutex still exist, because the
    // image's destructor enters this keeper's access area.
    delete FModifierImage;
    FModifierImage = nullptr;
}

} // namespace marlith
