#pragma once

// Render objects, their keepers and the drawer of an object address.
//
// A render object carries the load protocol the renderer's object loader
// drives: two object IDs (the state it must reach and the state it has
// reached), the loaded and has-data flags and the load time stamp that
// orders loading. The keeper holds the object and the mutex that is its
// access area; a drawer is the keeper of one object address, shows its own
// image or a borrowed permanent one, builds the world matrix and keeps the
// camera and view of every display head.
//
// Flags, IDs and time stamps are atomics: the loader polls them without the
// access area while other threads hand over new values.

#include "render/devices/ZRL_Renderer_Types.h"
#include "render/devices/ZRL_Renderer_Types_DeviceStatus.h"

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace marlith {

class TZRL_D3D_Renderer;
class TZRL_D3D_Image;
class TZRL_D3D_Object;
class TZRL_StreamingMediaDataObject;

// Waiting without limit for an access area.
inline constexpr int64_t ZRL_WaitInfinite = -1;

// The program-wide counter that gives render objects new IDs.
inline std::atomic<int32_t> ObjectIDCounter{0};
// A new ID from ObjectIDCounter.
inline int32_t NewObjectID() {
    return ObjectIDCounter.fetch_add(1) + 1;
}

// Asks the object device of an address (0..299) for a complete update of its
// status, device and object. Installed by the scene manager; the default
// does nothing.
void SetObjectDeviceUpdateHook(std::function<void(int32_t Address)> Hook);

// Keeps one render object for an object address, a modifier device or a
// permanent object. Its mutex is the access area of the objects it owns; it
// is re-entrant for the thread that holds it.
class TZRL_Object_Keeper {
public:
    // A keeper outside any renderer (an active keeper with an empty ID).
    TZRL_Object_Keeper() = default;
    TZRL_Object_Keeper(TZRL_D3D_Renderer* aAssigned_D3D_Renderer, const QString& aIDString);
    virtual ~TZRL_Object_Keeper();
    TZRL_Object_Keeper(const TZRL_Object_Keeper&) = delete;
    TZRL_Object_Keeper& operator=(const TZRL_Object_Keeper&) = delete;

    // TimeOut in milliseconds, ZRL_WaitInfinite for no limit; true when
    // entered. Every true result is followed by one Leave on the same thread.
    bool ObjectAccessArea_Enter(int64_t TimeOut);
    void ObjectAccessArea_Leave();
    // The frame's entry: it never waits for a load. While Loaded holds,
    // other threads keep the area only for a moment (a comparison, a values
    // hand-over) and the frame waits for them at most FrameAreaWaitMS; once
    // Loaded is clear (the object is being loaded or unloaded) it passes at
    // once. True when entered.
    bool ObjectAccessArea_EnterForFrame(const std::atomic<bool>& Loaded);
    static constexpr int64_t FrameAreaWaitMS = 20;

    QString ReferenceIDString() const { return FIDString; }
    virtual bool ObjectLoaded() const;
    virtual bool NeedsToLoadObject();
    virtual bool Has_AssignedData() const;
    // The shown object's LoadObject (false without one) and UnloadObject(false).
    virtual bool LoadObject();
    virtual void UnloadObject();

    TZRL_D3D_Object* D3DObject() const { return FObject; }
    void SetD3DObject(TZRL_D3D_Object* Value) {
        if (FObject != Value)
            FObject = Value;
    }
    bool Object_InUse() const;
    // Sets the shown object's in-use flag; an object taken into use is listed
    // for the loader.
    void SetObject_InUse(bool Value);
    bool Object_Active() const { return FObject_Active.load(); }
    // An active keeper lists its object for the loader; an inactive one takes
    // an unloaded object off the list (a loaded one stays until unloaded).
    void SetObject_Active(bool Value);
    bool Object_Permanent() const { return FObject_Permanent; }
    // After an unload: an inactive keeper takes its object off the loader's
    // list and has an unused, unloaded permanent object removed.
    void CheckRemoveReference();

    TZRL_D3D_Renderer* Assigned_Renderer() const { return FAssigned_Renderer; }

    TZRL_D3D_Renderer* FAssigned_Renderer = nullptr;
    std::atomic<bool> FObject_Permanent{false};
    std::atomic<bool> FObject_Active{true};
    TZRL_D3D_Object* FObject_Local = nullptr;
    TZRL_D3D_Object* FObject = nullptr;
    QString FIDString;

protected:
    std::recursive_timed_mutex FMutex;
};

// The loadable render object.
class TZRL_D3D_Object : public TZRL_D3D_BaseObject {
public:
    TZRL_D3D_Object(TZRL_Object_Keeper* AAssigned_Keeper, TZRL_D3D_Renderer* AAssigned_Renderer = nullptr,
                    int32_t Address = -1);
    // Takes the object off the renderer's list of referenced objects.
    ~TZRL_D3D_Object() override;
    TZRL_D3D_Object(const TZRL_D3D_Object&) = delete;
    TZRL_D3D_Object& operator=(const TZRL_D3D_Object&) = delete;

    // Marks the object for the loader and wakes it; true when requested.
    bool Force_UpdateObject(int64_t aLoadTimeStamp, bool BruteForceUpdate, bool ForceObjectDeviceUpdate) override;
    HRESULT UpdateShaderLightMatrixes(const TD3DMatrix* UsedWorldMatrix) override;

    virtual bool NeedsToLoadObject();
    virtual bool Can_UpdateObject(bool CheckWithinLoader);
    // Loads the assigned content into device resources; true when done.
    virtual bool LoadObject();
    // Releases the object's device resources.
    virtual void UnloadObject(bool ForcedUnload);
    virtual void Assign_Nil();
    virtual void PrepareDrawing(bool Complete);
    virtual void Draw();
    virtual QString GetReferenceIDString() const;
    // The reference ID under which the renderer lists the object.
    QString ReferenceIDString() const { return GetReferenceIDString(); }

    // The parent keeper's access area.
    bool Enter_ObjectAccessArea(int64_t TimeOut);
    void Leave_ObjectAccessArea();
    // The frame's entry into the parent keeper's access area (see
    // TZRL_Object_Keeper::ObjectAccessArea_EnterForFrame).
    bool Enter_ObjectAccessArea_ForFrame();
    // Makes both IDs one new ID (nothing left to do).
    void ResetIDs();
    // A change sets the parent keeper's activity (a permanent keeper's to true).
    void SetHas_AssignedData(bool Value);

    TZRL_Object_Keeper* Assigned_Keeper() const { return FAssigned_Keeper.load(); }
    int32_t Address() const { return FAddress.load(); }
    TZRL_D3D_Renderer* Assigned_Renderer() const { return FAssigned_Renderer; }
    // The renderer is initialised and not waiting for re-initialisation.
    bool Renderer_Initialized() const;
    bool ObjectLoaded() const { return FObjectLoaded.load(); }
    bool Object_InUse() const { return FObject_InUse.load(); }
    bool Has_AssignedData() const { return FHas_AssignedData.load(); }
    int32_t ActualObjectID() const { return FActualObjectID.load(); }
    int32_t ForcedObjectID() const { return FForcedObjectID.load(); }
    bool IDsEqual() const { return FActualObjectID.load() == FForcedObjectID.load(); }

    std::atomic<int32_t> FAddress{-1};
    TZRL_D3D_Renderer* FAssigned_Renderer = nullptr;
    std::atomic<TZRL_Object_Keeper*> FAssigned_Keeper{nullptr};
    TZRL_Object_Keeper* FParent_Keeper = nullptr;
    bool FIsVeryFirstDraw = true;
    bool FNeedsFullPrepare = true;
    std::array<std::atomic<bool>, 2> FIsFirstTimeDrawingInThisFrame{};
    std::atomic<bool> FObjectLoaded{false};
    std::atomic<bool> FHas_AssignedData{false};
    std::atomic<bool> FObject_InUse{false};
    std::atomic<bool> FForceFullReload{false};
    std::atomic<int32_t> FForcedObjectID{0};
    std::atomic<int32_t> FActualObjectID{0};
    std::atomic<int64_t> LoadTimeStamp{0};
    std::atomic<int64_t> LoadTickCountStamp{0};
};

// The camera and view of one display head.
struct TZRL_ObjectDrawer_PerHeadDrawData {
    bool DrawObject = false;
    TZRL_Renderer_Viewport Actual_RenderTargetViewport{};
    // [0]: drawing into the output, [1]: rendering into the object's own
    // render target.
    std::array<TD3DMatrix, 2> Actual_Camera_View_Matrix{};
    std::array<TD3DMatrix, 2> Actual_Camera_Projection_Matrix{};
    float Actual_Camera_ViewingAngle = 0.0f;
    float Actual_Camera_ViewingAngle_SperarationFactor = 0.0f;
};

// A material: diffuse, ambient, specular, emissive colours and the power.
struct TZRL_Material {
    D3DCOLORVALUE Diffuse, Ambient, Specular, Emissive;
    float Power = 0.0f;
};

// The keeper of one object address: draws its own image or a borrowed
// permanent one.
class TZRL_Object_Drawer : public TZRL_Object_Keeper {
public:
    // Address -1 makes a permanent drawer (its ID is set by the manager).
    TZRL_Object_Drawer(TZRL_D3D_Renderer* AAssigned_Renderer, int32_t AAddress,
                       TQuovanta_CompleteObjectDeviceStatus* aObjectStatus,
                       TQuovanta_CompleteSceneDeviceStatus* aSceneStatus);
    // Hands a borrowed image back before the own image goes.
    ~TZRL_Object_Drawer() override;

    // Composes Actual_WorldMatrix_Basic from the base matrix the caller put
    // there (identity with Reset), position, centre point, rotations and
    // scale; a zero scale component becomes 1e-8 in the status record.
    void PrepareWorldMatrix(bool Reset);
    // The camera and projection of every head for drawing into the output
    // and into a render target, and the packed scene ambient light.
    void PrepareCameraAndView(TZRL_MultiheadVisibility MultiheadVisibility,
                              TQuovanta_CompleteSceneDeviceStatus* Scene_Status, bool RenderingToRendertargettexture,
                              float ZoomFactorX, float ZoomFactorY, float AspectRatio, float aViewportWidth,
                              float aViewportHeight);
    // The entry of a head (a negative index is head 0); the array grows to
    // the index. Entries never move: the reference stays valid while the
    // drawer lives.
    TZRL_ObjectDrawer_PerHeadDrawData& GetPerHeadData(int32_t Index);
    int32_t PerHeadDataCount();
    void PreparePerFrameData();
    void PrepareDrawing();
    void Draw();
    void Reset_Actuals();
    void Reset_StreamingMediaDataObject(TZRL_StreamingMediaDataObject* RefStreamingMediaDataObject);
    // Empties the shown image when its next or assigned values point at the
    // description (which is about to be freed); true when they did.
    bool Forget_StreamingMediaDataObject(TZRL_StreamingMediaDataObject* RefStreamingMediaDataObject);

    TZRL_D3D_Image* ScreenImage() const { return FScreenImage.load(); }
    void SetScreenImage(TZRL_D3D_Image* Value);
    // Shows the own image again; true when a borrowed one was shown.
    bool ScreenImageToLocal();
    bool ScreenImageIsLocal() const { return FScreenImage.load() == FScreenImage_Local; }
    TZRL_D3D_Image* LocalImage() const { return FScreenImage_Local; }
    int32_t Address() const { return FAddress; }

    TZRL_D3D_Image* FScreenImage_Local = nullptr;
    std::atomic<TZRL_D3D_Image*> FScreenImage{nullptr};
    int32_t FAddress = -1;
    float FAlphaOffset = 0.0f;
    float OneMinusAlphaOffset = 1.0f;
    std::atomic<bool> DrawObject{false};
    TZRL_Material TheMaterial{};
    std::array<TD3DMatrix, 3> TextureTransformMatrix{};
    TQuovanta_CompleteObjectDeviceStatus* Used_Object_Status = nullptr;
    D3DCOLORVALUE OldAmbientColor{};
    TQuovanta_CompleteSceneDeviceStatus* Used_Scene_Status = nullptr;
    int32_t Used_Scene_Address = -1;
    // The scene's ambient light as the device's ambient state (white until a
    // scene camera is prepared, as the initial scene status has it).
    uint32_t Used_AmbientLight = 0xFFFFFFFFu;
    uint32_t Last_RenderTime_FrameBegin = 0;

private:
    // A deque: growing never moves the entries already handed out. It has a
    // lock of its own, so that the frame reaches the entries while the
    // loader holds the access area.
    std::deque<TZRL_ObjectDrawer_PerHeadDrawData> FPerHeadDrawData;
    std::mutex FPerHeadDrawDataLock;
};

// The world matrix steps of a drawer on one status record (exposed for the
// object devices that compose the same way).
void ZRL_ComposeWorldMatrix(TQuovanta_CompleteObjectDeviceStatus& Status, bool Reset);
// The ARGB word of a colour with components 0..1 (rounded, ties to even).
uint32_t ZRL_ColorValueToARGB(const D3DCOLORVALUE& C);

} // namespace marlith
