#pragma once

// What the per-frame preparation of an image object works with besides the
// object itself: the working record of one modifier slot, the per-stage
// transform of the texture coordinates, the light records, and the devices
// of other addresses it reads (modifier, light and object devices), which
// the scene manager lists through IZRL_ImageDeviceDirectory.

#include "render/devices/ZRL_Renderer_Types.h"
#include "render/devices/ZRL_Renderer_Types_DeviceStatus.h"
#include "render/devices/ZRL_Renderer_Types_Records.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>

namespace marlith {

class TZRL_Bitmap;
class TZRL_Object_Drawer;
class TZRL_D3D_ImageServer_ModifierImage;
class TZRL_ShaderRendering_EffectTechnique;

// The pixels of a decoded image in 32-bit A8R8G8B8 rows, read without any
// lock while the image's access area is held by its owner.
struct TZRL_PixelView {
    const uint8_t* Bits = nullptr;
    int32_t Width = 0, Height = 0;
    int64_t BytesPerLine = 0;
    uint32_t At(int32_t X, int32_t Y) const {
        if (!Bits || X < 0 || Y < 0 || X >= Width || Y >= Height)
            return 0;
        uint32_t v;
        std::memcpy(&v, Bits + Y * BytesPerLine + int64_t(X) * 4, 4);
        return v;
    }
};

// One used modifier slot of an image object for the current frame.
struct TZRL_DoCalcModifiers_DataSet {
    bool NeedsToCalculateThisTime = false;
    // Which vertex components the target drives and where their reference
    // values lie (see the target table in the modifier stage).
    int32_t CoordCount = 0, Q_Offset = 0, DataIndex = 0, TriangleListIndex = 0;
    std::array<int32_t, 3> TriangleListIndexes{}, DataIndexes{};
    std::array<bool, 3> ManipulatedCoord{};
    int32_t UsedWidth = 0, UsedHeight = 0, UsedWidthP1 = 0, UsedHeightP1 = 0, UsedWidthM1 = 0, UsedHeightM1 = 0;
    float UsedWidthCenter = 0.0f, UsedHeightCenter = 0.0f, UsedWidthHeightFactor = 0.0f;
    TModifierImageTarget ModifierTarget = mitPosX;
    TModifierImageSource ModifierSourcePos = misVertexPos;
    TZRL_ModifierImageAddressing ModifierImageAddressing{};
    bool ModifierObjectLoaded = false, ModifierObjectLoaded_Last = false;
    TZRL_Bitmap* SourceBitmap = nullptr;
    TZRL_Bitmap* SourceBitmap_Last = nullptr;
    // The pixels of SourceBitmap, taken when the slot is set up.
    TZRL_PixelView Pixels;
    float ImageEffectFactor = 0.0f, ImageEffectOffset = 0.0f, ImageXPos = 0.0f, ImageYPos = 0.0f,
          ImageXScale = 0.0f, ImageYScale = 0.0f, ImageRotation = 0.0f, ImageRot_Cos = 1.0f, ImageRot_Sin = 0.0f;
    bool bImageRotation = false;
    int32_t ColorIndex = 0;
    bool UseCalcedCachedPosition = false;
    int32_t CachedCalcedIndex = 0, CachedCalcedPositions = 0;
};

// The brightness of the modifier image around (u, v) (bilinear around pixel
// centres, the set's addressing), scaled to 0..1, less the offset, times the
// factor. A non-finite result gives 0.
float SampleModifierImage(const TZRL_DoCalcModifiers_DataSet& D, float u, float v);
// Index I of an axis of N pixels under an addressing mode.
int32_t AddressModifierIndex(int32_t I, int32_t N, TZRL_ImageAddressing Mode);

// Per texture stage: how its coordinates are scaled, moved and turned.
struct TZRL_DoCalcMaskCoords_PerStage_DataSet {
    float ScaleX = 1.0f, ScaleY = 1.0f, Offset = 0.0f, OffsetAfterRotation = 0.5f, Pivot = 0.5f, Cos = 1.0f,
          Sin = 0.0f;
};

// Light kinds as the light record stores them (0: the slot is off).
enum : uint32_t { ZRL_LIGHT_OFF = 0, ZRL_LIGHT_POINT = 1, ZRL_LIGHT_SPOT = 2, ZRL_LIGHT_DIRECTIONAL = 3 };

// A light as the device takes it.
struct TZRL_D3DLight {
    uint32_t Type = ZRL_LIGHT_OFF;
    D3DCOLORVALUE Diffuse, Specular, Ambient;
    TD3DVector Position{}, Direction{};
    float Range = 0.0f, Falloff = 0.0f, Attenuation0 = 0.0f, Attenuation1 = 0.0f, Attenuation2 = 0.0f,
          Theta = 0.0f, Phi = 0.0f;
};

// One light slot of an image object.
struct TZRL_D3D_Light {
    TZRL_D3DLight LightDataD3D;
    std::array<TD3DMatrix, 6> LightWorldViewProjectionMatrix{};
    std::array<TD3DVector, 6> LightWorldUpVector{};
    bool LightCastsShadows = false, ObjectCastsShadows = false, ObjectReceivesShadows = false;
    std::array<float, 20> ShaderLightVariable{};
    TZRL_ShaderRendering_EffectTechnique* ShadowMapEffect = nullptr;
    // The texture stage the shadow map is read at (15: none chosen yet;
    // drawing with the object's own effect chooses 12, 13 or 14).
    int32_t ShadowMapTexLevel = 15;
    gl::TTextureHandle ShadowMapTexture, ShadowMapCubeTexture;
    // The light object's shadow-map faces (slot 0 the 2D map) and their
    // depth buffer; the faces drawn into this frame as a bit set.
    std::array<gl::TSurfaceRef, 6> ShadowMapSurface{};
    gl::TSurfaceRef ShadowMapDepthSurface;
    int32_t* ShadowMap_TextureCleared = nullptr;
    const bool* ShadowMap_TexturePostprocessed = nullptr;
};

// What an object device offers the image objects of other addresses.
struct TZRL_ImageObjectDeviceRef {
    TQuovanta_CompleteObjectDeviceStatus* Status = nullptr;
    TZRL_Object_Drawer* Drawer = nullptr;
    // The load-object command in force (compared by identity only).
    const void* Actual_LoadObjectCommand = nullptr;
    TZRL_MultiheadVisibility MultiheadVisibility{};
    bool NeedsUpdate_CompleteStatus = false;
};

// The devices of the scene manager as the image objects read them. Without
// a directory no device exists.
class IZRL_ImageDeviceDirectory {
public:
    virtual ~IZRL_ImageDeviceDirectory() = default;
    // Device numbers 0..299; false outside or without a device.
    virtual bool ObjectDevice(int32_t Nr, TZRL_ImageObjectDeviceRef& Device) = 0;
    virtual void InteractivityValue_Reset(int32_t Nr) = 0;
    virtual bool ModifierDevice(int32_t Nr, TQuovanta_CompleteModifierDeviceStatus*& Status,
                                TZRL_D3D_ImageServer_ModifierImage*& Image) = 0;
    virtual TQuovanta_CompleteLightDeviceStatus* LightDevice(int32_t Nr) = 0;
    virtual bool LightDeviceEnabled(int32_t Nr) = 0;
    // The status of fog device Nr (0..299) and whether it is enabled; none
    // by default.
    virtual const TQuovanta_FogDeviceStatus* FogDevice(int32_t /*Nr*/) { return nullptr; }
    virtual bool FogDeviceEnabled(int32_t /*Nr*/) { return false; }
    // This program is a show-network client, connected and in slave mode.
    virtual bool NetworkClientConnectedSlave() = 0;
    // The scene device Nr is the active scene (the one a VR headset looks
    // into); none by default.
    virtual bool ActiveScene(int32_t /*Nr*/) { return false; }
    // Runs Work while the frame does not update the devices' statuses, and
    // tells whether it ran: false when the frame did not let go within
    // Timeout. Without a frame (the default) Work runs at once.
    virtual bool WithFrameUpdatesHeld(std::chrono::milliseconds /*Timeout*/, const std::function<void()>& Work) {
        Work();
        return true;
    }
};
void SetImageDeviceDirectory(IZRL_ImageDeviceDirectory* Directory);
IZRL_ImageDeviceDirectory* ImageDeviceDirectory();

// Guards the actual position, direction and world matrix a light device's
// complete status carries: image objects on several threads store them.
std::mutex& LightDeviceActualsLock();

// Maps a modifier target to its vertex components in Flags: the result is
// Flag or any of them already marked; when it is true all are marked.
bool MarkTargetComponents(TModifierImageTarget Target, TObjectTargetBoolArray& Flags, bool Flag);

// The order of the sorted drawing: smaller depth first, equal depths by
// triangle index; -1, 0 or 1.
int CompareTrianglesByDepth(const TZRL_D3D_VertexTriangle_AdditionalInfos* A,
                            const TZRL_D3D_VertexTriangle_AdditionalInfos* B);

// The camera-relevant data of a preparation: into which target and with
// which aspect and zoom the object renders, and for which head layout.
struct TZRLIsRenderingContentDataSet_CameraAndView {
    bool mIsRenderingContentToRenderTarget = false;
    float mIsRenderingContentViewportRatio = 1.0f, mIsRenderingContentViewportZoomFactorX = 1.0f,
          mIsRenderingContentViewportZoomFactorY = 1.0f;
    int32_t mTargetWidth = 0, mTargetHeigth = 0;
    // The renderer's head layout the camera was made for: a new layout
    // (multi-head on or off, other heads to show, another screen aspect)
    // changes the projection of every head.
    uint32_t mHeadLayoutCount = 0;
    friend bool operator==(const TZRLIsRenderingContentDataSet_CameraAndView&,
                           const TZRLIsRenderingContentDataSet_CameraAndView&) = default;
};
struct TZRLIsRenderingContentDataSet {
    uint32_t nRendertargetClearColor = 0;
};

} // namespace marlith

namespace marlith {
// Raises one of the renderer's shared per-frame counters from any thread.
inline void ZRL_AtomicAdd(int32_t& Counter, int32_t Value) {
    std::atomic_ref<int32_t>(Counter).fetch_add(Value, std::memory_order_relaxed);
}
} // namespace marlith
