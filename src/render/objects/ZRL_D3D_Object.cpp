/*
 * Ties a scene address to the object it shows, guards that object with a timed lock, tells the
 * renderer and its loader about it, and computes the matrices it is drawn with. A keeper points to
 * an object, and the object sends its locking and activation back to the keeper that made it. The
 * drawer is a keeper that owns a local image and can show a borrowed permanent one in its place.
 * Work for the loader shows as a mismatch between the assigned and loaded flags or between the
 * object's IDs. An access area that was entered has to be left again by the same thread.
 */
#include "render/objects/ZRL_D3D_Object.h"

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Unit.h"
#include "render/devices/ZRL_RendererHost.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"
#include "render/frame/ZRL_D3D_ObjectLoaderThread.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_PermanentObjectsManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace marlith {

namespace {

// Guards the hook itself, not its run: Force_UpdateObject copies the function under this lock and
// calls the copy outside it.
std::mutex ObjectDeviceHookLock;
std::function<void(int32_t)> ObjectDeviceUpdateHook;

constexpr double DegToRad = 0.017453292519943295;

float Radians(float Degrees) {
    return static_cast<float>(static_cast<double>(Degrees) * DegToRad);
}

// M := X · M (X acts on a point first).
void PreMultiply(TD3DMatrix& M, const TD3DMatrix& X) {
    // The last two arguments stand in the reverse order of the product: (M, M, X) gives X · M.
    // RotationXYZ relies on the same order when it passes the later rotation first. Swapping them
    // reverses which transform acts first.
    D3DMatrixMultiply(M, M, X);
}

TD3DMatrix Rotation(int Axis, float Angle) {
    TD3DMatrix r;
    if (Axis == 0)
        D3DMatrixRotationX(r, Angle);
    else if (Axis == 1)
        D3DMatrixRotationY(r, Angle);
    else
        D3DMatrixRotationZ(r, Angle);
    return r;
}

// RotationX(X) · RotationY(Y) · RotationZ(Z): X acts first.
TD3DMatrix RotationXYZ(float X, float Y, float Z) {
    TD3DMatrix m = Rotation(0, X);
    D3DMatrixMultiply(m, Rotation(1, Y), m);
    D3DMatrixMultiply(m, Rotation(2, Z), m);
    return m;
}

} // namespace

void SetObjectDeviceUpdateHook(std::function<void(int32_t Address)> Hook) {
    std::lock_guard<std::mutex> lock(ObjectDeviceHookLock);
    ObjectDeviceUpdateHook = std::move(Hook);
}

// ---------------------------------------------------------------------------
// Keeper.

TZRL_Object_Keeper::TZRL_Object_Keeper(TZRL_D3D_Renderer* aAssigned_D3D_Renderer, const QString& aIDString)
    : FAssigned_Renderer(aAssigned_D3D_Renderer), FObject_Active(false), FIDString(aIDString) {}

TZRL_Object_Keeper::~TZRL_Object_Keeper() {
    // The pointers are cleared and nothing is deleted here; the drawer's destructor deletes the
    // image it owns.
    FObject_Local = nullptr;
    FObject = nullptr;
}

bool TZRL_Object_Keeper::ObjectAccessArea_Enter(int64_t TimeOut) {
    // A negative TimeOut waits without limit, 0 tries once, and a positive one is a limit in
    // milliseconds. The caller leaves the area only after a true result.
    if (TimeOut < 0) {
        FMutex.lock();
        return true;
    }
    if (TimeOut == 0)
        return FMutex.try_lock();
    return FMutex.try_lock_for(std::chrono::milliseconds(TimeOut));
}

void TZRL_Object_Keeper::ObjectAccessArea_Leave() {
    FMutex.unlock();
}

bool TZRL_Object_Keeper::ObjectAccessArea_EnterForFrame(const std::atomic<bool>& Loaded) {
    if (FMutex.try_lock())
        return true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(FrameAreaWaitMS);
    // The lock is polled every 100 microseconds or so instead of being waited for in one go, so
    // that the wait also ends when Loaded turns false. With Loaded false from the start, the
    // single attempt above decides. FrameAreaWaitMS bounds the delay of a frame.
    while (Loaded.load() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (FMutex.try_lock())
            return true;
    }
    return false;
}

bool TZRL_Object_Keeper::ObjectLoaded() const {
    return FObject && FObject->ObjectLoaded();
}

bool TZRL_Object_Keeper::NeedsToLoadObject() {
    return FObject && FObject->NeedsToLoadObject();
}

bool TZRL_Object_Keeper::Has_AssignedData() const {
    return FObject && FObject->Has_AssignedData();
}

bool TZRL_Object_Keeper::LoadObject() {
    return FObject && FObject->LoadObject();
}

void TZRL_Object_Keeper::UnloadObject() {
    if (FObject)
        FObject->UnloadObject(false);
}

bool TZRL_Object_Keeper::Object_InUse() const {
    return FObject && FObject->Object_InUse();
}

void TZRL_Object_Keeper::SetObject_InUse(bool Value) {
    TZRL_D3D_Object* object = FObject;
    if (!object || object->FObject_InUse.load() == Value)
        return;
    object->FObject_InUse = Value;
    // Taking the object into use puts it on the renderer's list. Ending the use does not take it
    // off; that is left to CheckRemoveReference.
    if (Value && FAssigned_Renderer)
        FAssigned_Renderer->AddReferencedObject(object);
}

void TZRL_Object_Keeper::SetObject_Active(bool Value) {
    // The exchange lets just the call that really changes the flag go on, so two threads setting
    // the same value do not both touch the list.
    if (FObject_Active.exchange(Value) == Value)
        return;
    TZRL_D3D_Object* object = FObject;
    if (!object || !FAssigned_Renderer)
        return;
    // A deactivated object that is still loaded stays on the list, and CheckRemoveReference can
    // take it off later.
    if (Value)
        FAssigned_Renderer->AddReferencedObject(object);
    else if (!object->ObjectLoaded())
        FAssigned_Renderer->RemoveReferencedObject(object);
}

void TZRL_Object_Keeper::CheckRemoveReference() {
    TZRL_D3D_Object* object = FObject;
    if (FObject_Active || !object || !FAssigned_Renderer)
        return;
    FAssigned_Renderer->RemoveReferencedObject(object);
    // The permanent objects manager is asked to drop the object when it is neither in use nor
    // loaded. The name comes from the object's parent keeper, because a borrowed object was made
    // by another keeper than this one. It is fetched before the removal, and the object is not
    // touched afterwards.
    if (!object->Object_InUse() && !object->ObjectLoaded() && FAssigned_Renderer->FPermanentObjectsManager) {
        const QString id = object->FParent_Keeper ? object->FParent_Keeper->ReferenceIDString() : FIDString;
        FAssigned_Renderer->FPermanentObjectsManager->Remove_D3DObject(id);
    }
}

// ---------------------------------------------------------------------------
// Render object.

TZRL_D3D_Object::TZRL_D3D_Object(TZRL_Object_Keeper* AAssigned_Keeper, TZRL_D3D_Renderer* AAssigned_Renderer,
                                 int32_t Address)
    : FAddress(Address), FAssigned_Renderer(AAssigned_Renderer), FAssigned_Keeper(AAssigned_Keeper),
      FParent_Keeper(AAssigned_Keeper) {}

TZRL_D3D_Object::~TZRL_D3D_Object() {
    // Takes the object off the renderer's list before its memory goes, so that the list keeps no
    // pointer to it.
    if (FAssigned_Renderer)
        FAssigned_Renderer->RemoveReferencedObject(this);
    FAssigned_Renderer = nullptr;
}

bool TZRL_D3D_Object::Renderer_Initialized() const {
    return FAssigned_Renderer && FAssigned_Renderer->Renderer_Initialized();
}

bool TZRL_D3D_Object::Force_UpdateObject(int64_t aLoadTimeStamp, bool BruteForceUpdate, bool ForceObjectDeviceUpdate) {
    // Returns false without effect until the renderer is initialized and its availability event is
    // set. A true result means that a load was requested, not that it has been done.
    TZRL_D3D_Renderer* r = FAssigned_Renderer;
    if (!r || !r->Renderer_Initialized() || !r->FCriticalSectionCompleteAvailable_Event ||
        !r->FCriticalSectionCompleteAvailable_Event->IsSet())
        return false;
    const int32_t address = FAddress.load();
    if (ForceObjectDeviceUpdate && address >= 0 && address <= 299) {
        // Called outside the lock, so a hook may itself call SetObjectDeviceUpdateHook without a
        // deadlock. The hook also runs when the update turns out to be unnecessary below.
        std::function<void(int32_t)> hook;
        {
            std::lock_guard<std::mutex> lock(ObjectDeviceHookLock);
            hook = ObjectDeviceUpdateHook;
        }
        if (hook)
            hook(address);
    }
    // Without BruteForceUpdate an object is left alone if its loaded flag matches its assigned
    // flag, its IDs agree and Can_UpdateObject reports nothing.
    if (!BruteForceUpdate && FObjectLoaded.load() == FHas_AssignedData.load() && IDsEqual() && !Can_UpdateObject(false))
        return false;
    // Set before the new ID, because the ID is what marks the object as due: a loader that sees
    // the ID should find the flag in place.
    if (BruteForceUpdate)
        FForceFullReload = true;
    FForcedObjectID = NewObjectID();
    // A time stamp of 0 means that the caller gave none, and the former one stays.
    if (aLoadTimeStamp != 0)
        LoadTimeStamp = aLoadTimeStamp;
    if (r->FObjectLoaderThread) {
        // The sign that nothing is left to load is withdrawn before the loader is woken; otherwise
        // a thread waiting for it could pass on the old state.
        r->FObjectLoaderThread->NoObjectToLoad_Event.ResetEvent();
        r->FObjectLoaderThread->FEnabled_Event.SetEvent();
        r->FObjectLoaderThread->FForceARun_Event.SetEvent();
    }
    return true;
}

HRESULT TZRL_D3D_Object::UpdateShaderLightMatrixes(const TD3DMatrix* /*UsedWorldMatrix*/) {
    return S_OK;
}

bool TZRL_D3D_Object::NeedsToLoadObject() {
    // True for unloading as well as loading: an object that is loaded but no longer has data
    // differs in its flags just like one with data that is not loaded.
    return FHas_AssignedData.load() != FObjectLoaded.load() || !IDsEqual();
}

bool TZRL_D3D_Object::Can_UpdateObject(bool /*CheckWithinLoader*/) {
    return !IDsEqual();
}

bool TZRL_D3D_Object::LoadObject() {
    // The base object has nothing to load: it reports success and leaves FObjectLoaded as it is.
    return true;
}

void TZRL_D3D_Object::UnloadObject(bool /*ForcedUnload*/) {
    FObjectLoaded = false;
}

void TZRL_D3D_Object::Assign_Nil() {
    SetHas_AssignedData(false);
}

void TZRL_D3D_Object::PrepareDrawing(bool /*Complete*/) {}

void TZRL_D3D_Object::Draw() {}

QString TZRL_D3D_Object::GetReferenceIDString() const {
    return FParent_Keeper ? FParent_Keeper->ReferenceIDString() : QString();
}

bool TZRL_D3D_Object::Enter_ObjectAccessArea(int64_t TimeOut) {
    // Without a parent keeper there is no lock, so entering fails and the matching leave does
    // nothing.
    return FParent_Keeper && FParent_Keeper->ObjectAccessArea_Enter(TimeOut);
}

bool TZRL_D3D_Object::Enter_ObjectAccessArea_ForFrame() {
    // The flag is handed over by reference, so the waiting keeper notices when an unload begins.
    return FParent_Keeper && FParent_Keeper->ObjectAccessArea_EnterForFrame(FObjectLoaded);
}

void TZRL_D3D_Object::Leave_ObjectAccessArea() {
    if (FParent_Keeper)
        FParent_Keeper->ObjectAccessArea_Leave();
}

void TZRL_D3D_Object::ResetIDs() {
    // Both IDs get the same new value, so no difference between them asks for a reload.
    const int32_t id = NewObjectID();
    FForcedObjectID.exchange(id);
    FActualObjectID.exchange(id);
}

void TZRL_D3D_Object::SetHas_AssignedData(bool Value) {
    if (FHas_AssignedData.exchange(Value) == Value)
        return;
    // A permanent keeper stays active even when its data is taken away; another follows Value.
    if (TZRL_Object_Keeper* keeper = FParent_Keeper)
        keeper->SetObject_Active(keeper->Object_Permanent() ? true : Value);
}

// ---------------------------------------------------------------------------
// World matrix.

void ZRL_ComposeWorldMatrix(TQuovanta_CompleteObjectDeviceStatus& Status, bool Reset) {
    // Each PreMultiply puts a transform in front of those before it, so the code reads in reverse
    // of what happens to a point: scale, minus centre, rotations, centre plus position, and last
    // the matrix M held at the start. With P (10,0,0), C (1,0,0) and half a turn about Z, the
    // point (2,0,0) goes to (1,0,0), (-1,0,0) and (10,0,0). The partial results are stored on the
    // way, so the order of the steps also decides what those matrices contain.
    TD3DMatrix& M = Status.Actual_WorldMatrix_Basic;
    auto& S = Status.S;
    const TD3DVector& P = S.Pos;
    const TD3DVector& C = S.FadeParametersStatus.Centerpoint;
    const TD3DVector& R = S.Rotation;
    // Without Reset the object's transform is put in front of the matrix already in the status, so
    // repeated calls add up.
    if (Reset)
        D3DMatrixIdentity(M);
    Status.Actual_BaseWorldMatrix = M;
    TD3DMatrix t;
    PreMultiply(M, D3DMatrixTranslation(t, P.x + C.x, P.y + C.y, P.z + C.z));
    Status.Actual_BaseCenterpointTranslationWorldMatrix = M;
    // X and Y turn the other way than Z.
    const std::array<float, 3> angles{-R.x, -R.y, R.z};
    // Indexed by the value of RotationOrder, so the rows must keep the order of that enumeration.
    // The axis listed last acts first on a point: {0, 1, 2} turns about Z, then Y, then X.
    static constexpr std::array<std::array<int, 3>, 6> Sequences{{
        {0, 1, 2}, // roZYX
        {1, 0, 2}, // roZXY
        {2, 0, 1}, // roYXZ
        {0, 2, 1}, // roYZX
        {1, 2, 0}, // roXZY
        {2, 1, 0}, // roXYZ
    }};
    const auto order = static_cast<size_t>(S.SetParametersStatus.RotationOrder);
    // A value outside the table leaves the object unrotated.
    if (order < Sequences.size())
        for (const int axis : Sequences[order]) {
            const float degrees = axis == 0 ? R.x : axis == 1 ? R.y : R.z;
            if (degrees != 0.0f)
                PreMultiply(M, Rotation(axis, Radians(angles[static_cast<size_t>(axis)])));
        }
    // Takes the centre away again before the rotation acts, so that the object turns about it. For
    // a zero centre this would be the identity.
    if (C.x != 0.0f || C.y != 0.0f || C.z != 0.0f)
        PreMultiply(M, D3DMatrixTranslation(t, -C.x, -C.y, -C.z));
    Status.Actual_BaseTranslationRotationWorldMatrix = M;
    // A reference, so the tiny value put in place of a zero below is also written back to the
    // status. The scale acts before the centre is subtracted, hence about the object's origin and
    // not about the centre.
    TD3DVector& K = S.Scale;
    if (K.x == 1.0f && K.y == 1.0f && K.z == 1.0f)
        return;
    // A zero scale would make the matrix singular.
    for (float* k : {&K.x, &K.y, &K.z})
        if (*k == 0.0f)
            *k = 1.0e-8f;
    PreMultiply(M, D3DMatrixScaling(t, K.x, K.y, K.z));
}

uint32_t ZRL_ColorValueToARGB(const D3DCOLORVALUE& C) {
    auto byte = [](float v) {
        // Rounds to the nearest step and clamps, so components outside 0 to 1 cannot spill into a
        // neighbouring byte. Red 0.5 gives 127.5 and rounds to 128; with alpha 1 and the rest 0
        // the result is 0xFF800000.
        const double r = std::nearbyint(static_cast<double>(v) * 255.0);
        return static_cast<uint32_t>(std::clamp(r, 0.0, 255.0));
    };
    return (byte(C.a) << 24) | (byte(C.r) << 16) | (byte(C.g) << 8) | byte(C.b);
}

// ---------------------------------------------------------------------------
// Drawer.

TZRL_Object_Drawer::TZRL_Object_Drawer(TZRL_D3D_Renderer* AAssigned_Renderer, int32_t AAddress,
                                       TQuovanta_CompleteObjectDeviceStatus* aObjectStatus,
                                       TQuovanta_CompleteSceneDeviceStatus* aSceneStatus)
    : TZRL_Object_Keeper(AAssigned_Renderer, QString::number(AAddress) + QLatin1Char('i')), FAddress(AAddress),
      Used_Object_Status(aObjectStatus), Used_Scene_Status(aSceneStatus), Used_Scene_Address(AAddress) {
    // The image gets this drawer as its keeper, so its access area is the drawer's. The four
    // pointers start on this one image, and the two local ones go on naming it while another image
    // is shown.
    FScreenImage_Local = new TZRL_D3D_Image(AAssigned_Renderer, this);
    FScreenImage = FScreenImage_Local;
    FObject = FScreenImage_Local;
    FObject_Local = FScreenImage_Local;
    if (Used_Object_Status)
        D3DMatrixIdentity(Used_Object_Status->Actual_WorldMatrix);
    for (TD3DMatrix& m : TextureTransformMatrix)
        D3DMatrixIdentity(m);
    FAlphaOffset = AAssigned_Renderer ? AAssigned_Renderer->FAlphaOffset : 0.0f;
    OneMinusAlphaOffset = 1.0f - FAlphaOffset;
}

TZRL_Object_Drawer::~TZRL_Object_Drawer() {
    // The loader's last step on an unloaded image reads its keeper (this
    // drawer) after the image already shows as unloaded: the own image comes
    // off the renderer's list, after any hold of the loader ends, before
    // the drawer's members change.
    if (FAssigned_Renderer && FScreenImage_Local)
        FAssigned_Renderer->WithdrawReferencedObjectAndWait(FScreenImage_Local);
    // A borrowed permanent image must not keep pointing at this drawer.
    ScreenImageToLocal();
    // The pointers are cleared before the image is deleted, so the drawer no longer leads to it
    // while its destructor runs.
    TZRL_D3D_Image* own = FScreenImage_Local;
    FObject = nullptr;
    FObject_Local = nullptr;
    FScreenImage = nullptr;
    FScreenImage_Local = nullptr;
    delete own;
    std::lock_guard<std::mutex> lock(FPerHeadDrawDataLock);
    FPerHeadDrawData.clear();
}

void TZRL_Object_Drawer::PrepareWorldMatrix(bool Reset) {
    if (Used_Object_Status)
        ZRL_ComposeWorldMatrix(*Used_Object_Status, Reset);
}

TZRL_ObjectDrawer_PerHeadDrawData& TZRL_Object_Drawer::GetPerHeadData(int32_t Index) {
    std::lock_guard<std::mutex> lock(FPerHeadDrawDataLock);
    // A negative index means the first entry, and missing entries are made up to Index: asking an
    // empty list for 2 makes three. The lock covers the growth of the list, not the caller's later
    // use of the entry.
    Index = std::max(Index, 0);
    while (static_cast<int32_t>(FPerHeadDrawData.size()) <= Index)
        FPerHeadDrawData.emplace_back();
    return FPerHeadDrawData[static_cast<size_t>(Index)];
}

int32_t TZRL_Object_Drawer::PerHeadDataCount() {
    std::lock_guard<std::mutex> lock(FPerHeadDrawDataLock);
    return static_cast<int32_t>(FPerHeadDrawData.size());
}

// Fills a projection and a view matrix for each head in two slots: 0 for the screen and 1 for a
// render target texture. Without RenderingToRendertargettexture slot 1 is computed like slot 0.
// The camera fields of the scene status serve as working storage and are overwritten in each pass,
// so after the call they hold the values of the last one.
void TZRL_Object_Drawer::PrepareCameraAndView(TZRL_MultiheadVisibility MultiheadVisibility,
                                              TQuovanta_CompleteSceneDeviceStatus* Scene_Status,
                                              bool RenderingToRendertargettexture, float ZoomFactorX,
                                              float ZoomFactorY, float AspectRatio, float aViewportWidth,
                                              float aViewportHeight) {
    TZRL_D3D_Renderer* r = FAssigned_Renderer;
    if (Renderer_ShutdownInProgress() || !r || !r->Renderer_Initialized() || !Scene_Status)
        return;
    auto& S = Scene_Status->S;
    const auto& F = S.FadeParametersStatus;
    auto& cam = S.Camera;
    const bool multihead = r->ActuallyUsingMultiheadMode();
    const TZRL_RenderedPresetValues& preset = r->FRenderedPreset;
    // At least one pass runs even if the preset has no heads; the test on preset.Heads.size()
    // below then picks the plain projection.
    const int32_t heads = multihead ? std::max<int32_t>(1, static_cast<int32_t>(preset.Heads.size())) : 1;
    const float screenAspect = r->FAspectRatio_Screen_Corrected.load();
    const float viewportScaling = r->FViewPortScalingFactor.load();
    float w = aViewportWidth, hgt = aViewportHeight;
    const bool directEyes = MultiheadVisibility == mvDirectBothEyes || MultiheadVisibility == mvDirectLeftEye ||
                            MultiheadVisibility == mvDirectRightEye;
    for (int32_t h = 0; h < heads; ++h) {
        for (const bool t : {false, true}) {
            const bool RT = RenderingToRendertargettexture && t;
            TZRL_ObjectDrawer_PerHeadDrawData& H = GetPerHeadData(h);
            const size_t ti = t ? 1 : 0;
            const TD3DVector up0{0.0f, 1.0f, 0.0f}, dir0{0.0f, 0.0f, 2.0f};
            cam.Camera_crX = Radians(cam.Camera.Rotation.x);
            cam.Camera_crY = Radians(cam.Camera.Rotation.y);
            cam.Camera_crZ = Radians(cam.Camera.Rotation.z);
            // Built anew in each pass because the branch for a head multiplies its own direction
            // into it; otherwise the directions of the heads would pile up.
            cam.Camera_Matrix = RotationXYZ(cam.Camera_crX, cam.Camera_crY, cam.Camera_crZ);
            TD3DVector position = cam.Camera.Pos;
            float angle;
            // The offsets of a head apply to its screen picture alone. Render targets, the direct
            // eye modes and a head missing from the preset get the plain camera, with the target's
            // own aspect ratio for a render target.
            if (!multihead || RT || directEyes || static_cast<size_t>(h) >= preset.Heads.size()) {
                angle = F.ViewingAngle;
                D3DMatrixPerspectiveFovLH(H.Actual_Camera_Projection_Matrix[ti], F.NearPlane, F.FarPlane,
                                          static_cast<double>(angle) * DegToRad, RT ? AspectRatio : screenAspect);
            } else {
                const TZRL_RenderedPresetHead& A = preset.Heads[static_cast<size_t>(h)];
                float zoomX = A.Offset_ViewZoomX, zoomY = A.Offset_ViewZoomY;
                if (preset.FEnable_UserViewportZoomFactor) {
                    zoomX *= preset.FUserViewportZoomFactorX;
                    zoomY *= preset.FUserViewportZoomFactorY;
                }
                float offX = A.Offset_ViewPlanePositionX, offY = A.Offset_ViewPlanePositionY;
                if (preset.FEnable_UserViewportPositionOffset) {
                    offX += preset.FUserViewportPositionOffsetX;
                    offY += preset.FUserViewportPositionOffsetY;
                }
                // Comes after the user's position offset has been added, so the factor scales that
                // offset too: 0.1 from the head plus 0.2 from the user at a factor of 2 gives 0.6.
                if (preset.FEnable_UserPerHeadZoomFactor) {
                    offX *= preset.FUserPerHeadZoomFactorX;
                    zoomX *= preset.FUserPerHeadZoomFactorX;
                    offY *= preset.FUserPerHeadZoomFactorY;
                    zoomY *= preset.FUserPerHeadZoomFactorY;
                }
                // The head's angle is added before the user's setting, which is a factor and not
                // an angle: 45 plus 5 at 1.1 gives 55 degrees.
                angle = (F.ViewingAngle + A.Offset_CamViewingAngle) *
                        (preset.FEnable_UserCameraViewingAngle ? preset.FUserCameraViewingAngle : 1.0f);
                D3DMatrixPerspectiveFovLH_ZoomOffset(H.Actual_Camera_Projection_Matrix[ti], F.NearPlane, F.FarPlane,
                                                     static_cast<double>(angle) * DegToRad, screenAspect, zoomX, zoomY,
                                                     offX, offY);
                cam.Camera_crX = Radians(A.Offset_CamDirection.x);
                cam.Camera_crY = Radians(A.Offset_CamDirection.y);
                cam.Camera_crZ = Radians(A.Offset_CamDirection.z);
                // By the argument order explained at PreMultiply, the head's rotation acts first
                // and the scene camera's after it, so the head turns relative to the camera.
                D3DMatrixMultiply(cam.Camera_Matrix, cam.Camera_Matrix,
                                  RotationXYZ(cam.Camera_crX, cam.Camera_crY, cam.Camera_crZ));
                // Added along the world axes: the camera's rotation does not turn this offset.
                D3DVec3Add(position, cam.Camera.Pos, A.Offset_CamPosition);
            }
            H.Actual_Camera_ViewingAngle = angle;
            // 1 at 28 degrees and 0.5 at 56. The lower bound of 1 degree keeps a zero or negative
            // angle out of the division.
            H.Actual_Camera_ViewingAngle_SperarationFactor = 28.0f / std::max(angle, 1.0f);
            D3DVec3TransformCoordAffine(cam.Camera_DirectionVector, dir0, cam.Camera_Matrix);
            D3DVec3TransformCoordAffine(cam.Camera_UpVector, up0, cam.Camera_Matrix);
            cam.Camera_PositionVector = position;
            // LookAt wants a point, not a direction, so the rotated direction is added to the
            // camera's position.
            D3DVec3Add(cam.Camera_TargetVector, position, cam.Camera_DirectionVector);
            D3DMatrixLookAt(H.Actual_Camera_View_Matrix[ti], cam.Camera_PositionVector, cam.Camera_TargetVector,
                            cam.Camera_UpVector, 0.0f);
            TD3DMatrix& Q = H.Actual_Camera_Projection_Matrix[ti];
            // These two elements scale the picture across and up. A render target takes the
            // caller's zoom factors, while the screen takes the renderer's viewport scaling.
            if (RT) {
                Q.m[0][0] *= ZoomFactorX;
                Q.m[1][1] *= ZoomFactorY;
            } else if (viewportScaling != 1.0f) {
                Q.m[0][0] *= viewportScaling;
                Q.m[1][1] *= viewportScaling;
            }
            // Written as a negated comparison so that a NaN size counts as unknown, just like zero
            // or less.
            if (!(w > 0.0f) || !(hgt > 0.0f)) {
                w = static_cast<float>(H.Actual_RenderTargetViewport.Viewport9.Width);
                hgt = static_cast<float>(H.Actual_RenderTargetViewport.Viewport9.Height);
            }
            // The half-pixel shift needs the target's size: a head whose
            // target size is not known yet keeps the plain projection rather
            // than one divided by zero.
            if (w > 0.0f && hgt > 0.0f) {
                TD3DMatrix T;
                D3DMatrixIdentity(T);
                // The shift is put in front of the projection and so moves points in view space.
                // At 1920 x 1080 and an aspect of 16:9 it is about -0.000463 in x and +0.000463 in
                // y.
                T.m[3][0] = -(1.0f / w) * 0.5f * screenAspect;
                T.m[3][1] = (1.0f / hgt) * 0.5f;
                PreMultiply(Q, T);
            }
            Used_AmbientLight = ZRL_ColorValueToARGB(S.SceneAmbientLight);
        }
    }
}

void TZRL_Object_Drawer::PreparePerFrameData() {
    // The loader releases and makes the render targets (and their cleared
    // flags) under the access area; the frame's flags are reset under it
    // too. An image being loaded is not drawn, and its load leaves the flags
    // reset: the frame goes on without waiting for it.
    TZRL_D3D_Image* shown = FScreenImage.load();
    if (!shown || !ObjectAccessArea_EnterForFrame(shown->FObjectLoaded))
        return;
    // Read again under the access area, since another image may have become the shown one during
    // the wait.
    if (TZRL_D3D_Image* image = FScreenImage.load())
        image->ResetFrameFlags();
    ObjectAccessArea_Leave();
}

void TZRL_Object_Drawer::PrepareDrawing() {
    // The pointer is read once into a local, so a change between the test and the call cannot put
    // a null pointer in its place.
    if (TZRL_D3D_Image* image = FScreenImage.load())
        image->PrepareDrawing(true);
}

void TZRL_Object_Drawer::Draw() {
    if (TZRL_D3D_Image* image = FScreenImage.load(); image && DrawObject)
        image->Draw();
}

void TZRL_Object_Drawer::Reset_Actuals() {
    ObjectAccessArea_Enter(ZRL_WaitInfinite);
    if (TZRL_D3D_Image* image = FScreenImage.load())
        image->ClearStatisticsPointers();
    ObjectAccessArea_Leave();
}

void TZRL_Object_Drawer::Reset_StreamingMediaDataObject(TZRL_StreamingMediaDataObject* Ref) {
    // Forget_StreamingMediaDataObject enters the same area again on this thread, so FMutex has to
    // be of a kind that its holder may lock repeatedly. Holding it across both steps keeps the
    // image from changing between them.
    ObjectAccessArea_Enter(ZRL_WaitInfinite);
    Forget_StreamingMediaDataObject(Ref);
    // Done for a non-null Ref whether or not the image was showing it; the result of the call
    // above is not consulted.
    if (TZRL_D3D_Image* image = FScreenImage.load(); image && Ref)
        image->HandBackPlayers();
    ObjectAccessArea_Leave();
}

bool TZRL_Object_Drawer::Forget_StreamingMediaDataObject(TZRL_StreamingMediaDataObject* Ref) {
    // Only the pointers are compared, so a drawer showing something else is
    // answered without waiting for its access area.
    const auto holds = [Ref](TZRL_D3D_Image* Image) {
        // The waiting values are checked along with the assigned ones, as Ref may be due to be
        // shown without being in use yet.
        const auto next = Image->Next_Values();
        const auto assigned = Image->Assigned_Values();
        return (next && next->StreamingMediaDataObject_PTR == Ref) ||
               (assigned && assigned->StreamingMediaDataObject_PTR == Ref);
    };
    if (!Ref)
        return false;
    if (TZRL_D3D_Image* image = FScreenImage.load(); !image || !holds(image))
        return false;
    ObjectAccessArea_Enter(ZRL_WaitInfinite);
    TZRL_D3D_Image* image = FScreenImage.load();
    // Tested a second time, because the image or its values may have changed before the area was
    // entered.
    const bool found = image && holds(image);
    if (found) {
        // The waiting values are replaced too; otherwise they would go on naming Ref after
        // Assign_Nil has marked the image as having no data.
        image->SetNext_Values(Image_Nil_Values);
        image->Assign_Nil();
    }
    ObjectAccessArea_Leave();
    return found;
}

void TZRL_Object_Drawer::SetScreenImage(TZRL_D3D_Image* Value) {
    TZRL_D3D_Image* current = FScreenImage.load();
    if (Value == current)
        return;
    // Borrowing another image: it takes over the address shown here and points to this drawer,
    // while its parent keeper stays the one that made it. The local image is kept for the way
    // back.
    if (Value && Value != FScreenImage_Local) {
        FObject = Value;
        FScreenImage = Value;
        Value->FAddress = FScreenImage_Local ? FScreenImage_Local->Address() : FAddress;
        Value->FAssigned_ObjectDrawer = this;
        return;
    }
    // From here on Value is the local image or null, and both mean a return to the local one.
    if (current == FScreenImage_Local)
        return;
    if (current) {
        // The borrowed image loses its address and gets back the drawer that made it, or null if
        // its parent keeper is no drawer. This happens before UnGet_D3DObject, since the image may
        // no longer belong to this drawer after that call.
        current->FAddress = -1;
        current->FAssigned_ObjectDrawer = dynamic_cast<TZRL_Object_Drawer*>(current->FParent_Keeper);
        if (FAssigned_Renderer && FAssigned_Renderer->FPermanentObjectsManager)
            FAssigned_Renderer->FPermanentObjectsManager->UnGet_D3DObject(current);
    }
    FObject = FScreenImage_Local;
    FScreenImage = FScreenImage_Local;
}

bool TZRL_Object_Drawer::ScreenImageToLocal() {
    // The result tells whether a borrowed image was really given back; false means the local one
    // was already shown.
    if (ScreenImageIsLocal())
        return false;
    SetScreenImage(FScreenImage_Local);
    return true;
}

} // namespace marlith
