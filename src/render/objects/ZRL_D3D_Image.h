#pragma once

// The image object: the render object behind an object address (the own
// image of every drawer and the image of every permanent drawer). It keeps
// the values handed over last (Next) and the values its loaded resources
// belong to (Assigned); handing over decides at once whether it has
// anything to show and whether the loader has work.
//
// Both value records are immutable snapshots swapped as a whole: the loader
// polls them from its own thread while the object device hands over new
// values, and a reader always sees one complete record.

#include "platform/gl/RenderDevice.h"
#include "render/devices/ZRL_D3D_ResourceManager.h"
#include "render/devices/ZRL_Renderer_Types_ShaderAnnotations.h"
#include "render/objects/ZRL_D3D_ImageValues.h"
#include "render/objects/ZRL_D3D_Image_Draw.h"
#include "render/objects/ZRL_D3D_Image_Prepare.h"
#include "render/objects/ZRL_D3D_Object.h"

#include <QSize>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace marlith {

class IZRL_PooledVideoPlayer;
class TZRL_AV_LoopAndPlaylist_Player;
class TZRL_BitmapTileDevice;
class TZRL_SurfaceFont;
struct TZRL_TextureGridPlan;
struct TZRL_ModelMesh;

// What an image object needs of the video engine and the media
// descriptions, which live above the renderer. The video engine component
// of the renderer provides it; without one the defaults apply (no players,
// descriptions compared by identity only).
class TZRL_ImageObjectMediaServices {
public:
    virtual ~TZRL_ImageObjectMediaServices() = default;
    // Take a player back; the caller's reference is cleared in any case.
    virtual void StopVideoOnTexturePlayer(IZRL_PooledVideoPlayer*& Player) { Player = nullptr; }
    virtual void Stop_AV_LoopAndPlaylist_Player(TZRL_AV_LoopAndPlaylist_Player*& Player) { Player = nullptr; }
    virtual void ForcePlayerDataUpdate(TZRL_AV_LoopAndPlaylist_Player* /*Player*/,
                                       TZRL_StreamingMediaDataObject* /*Media*/) {}
    // A running pool player takes Media (the object's description after an
    // update in place, possibly another record with the same reload-relevant
    // values) as its own and resyncs to it.
    virtual void ForcePlayerDataUpdate(IZRL_PooledVideoPlayer* /*Player*/, TZRL_StreamingMediaDataObject* /*Media*/) {}
    // A player of Media drawing into Texture for the object at Address (nil:
    // none could be had).
    virtual IZRL_PooledVideoPlayer* StartVideoOnTexturePlayer(TZRL_StreamingMediaDataObject* /*Media*/,
                                                              gl::TTextureHandle /*Texture*/, int32_t /*Address*/,
                                                              void* /*Object*/, bool /*DontStretchToTextureExtents*/) {
        return nullptr;
    }
    virtual TZRL_AV_LoopAndPlaylist_Player* Start_AV_LoopAndPlaylist_Player(TZRL_StreamingMediaDataObject* /*Media*/,
                                                                            gl::TTextureHandle /*Texture*/,
                                                                            int32_t /*Address*/, void* /*Object*/,
                                                                            bool /*DontStretchToTextureExtents*/) {
        return nullptr;
    }
    // Another texture for a running player to draw into.
    virtual void AddDestTexture(IZRL_PooledVideoPlayer* /*Player*/, gl::TTextureHandle /*Texture*/,
                                bool /*DontStretchToTextureExtents*/) {}
    virtual void AddDestTextureData(TZRL_AV_LoopAndPlaylist_Player* /*Player*/, gl::TTextureHandle /*Texture*/,
                                    bool /*DontStretchToTextureExtents*/) {}
    // What the has-data rules ask of a description.
    struct TMediaFacts {
        bool StreamVideo = false;
        bool StreamAudio = false;
        bool UseLiveClock = false;
        bool SourceNameEmpty = true;
        // The selected video stream's picture (0: not known) and the
        // description's aspect ratio (0: none).
        int32_t VideoWidth = 0, VideoHeight = 0;
        double VideoAspectRatio = 0.0;
        QString SourceName;
    };
    virtual TMediaFacts MediaFacts(TZRL_StreamingMediaDataObject* /*Media*/) { return {}; }
    // Both identity strings up to date and the descriptions alike.
    virtual bool SameMediaDescriptions(TZRL_StreamingMediaDataObject* A, TZRL_StreamingMediaDataObject* B,
                                       bool /*OnlyCompareReloadRelevantComponents*/) {
        return A == B;
    }
    virtual void CheckForUpdate(TZRL_StreamingMediaDataObject* /*Media*/) {}
};

// One eye's textures.
using TZRL_TextureArray = std::vector<gl::TTextureHandle>;

class TZRL_D3D_Image : public TZRL_D3D_Object {
public:
    using TValuesPtr = std::shared_ptr<const TZRL_D3D_ImageValues>;

    // The image of a drawer (nil: no keeper, address -1).
    TZRL_D3D_Image(TZRL_D3D_Renderer* AAssigned_Renderer, TZRL_Object_Drawer* aAssigned_ObjectDrawer);
    ~TZRL_D3D_Image() override;

    HRESULT UpdateShaderLightMatrixes(const TD3DMatrix* UsedWorldMatrix) override;
    bool NeedsToLoadObject() override;
    bool Can_UpdateObject(bool CheckWithinLoader) override;
    // Takes the handed-over values over; the device resources of each kind
    // of content are made by the loading steps that build on this.
    bool LoadObject() override;
    void UnloadObject(bool ForcedUnload) override;
    void Assign_Nil() override;

    // The values handed over last, the values the resources belong to, and
    // those drawing uses (ImageToDraw's assigned values when named).
    TValuesPtr Next_Values() const;
    TValuesPtr Assigned_Values() const;
    TValuesPtr Used_Values() const;
    void SetNext_Values(const TZRL_D3D_ImageValues& Value);
    void SetAssigned_Values(const TZRL_D3D_ImageValues& Values);
    bool NeedsToLoadObject_BecauseViewportSizeChanged();
    // A reloaded image source among levels 0..2 and the Z image; with
    // ResetReloadedState every flag found is cleared.
    bool AnyImageReloaded(const TZRL_D3D_ImageValues& aValues, bool ResetReloadedState);
    bool IsTextureThereForTexLevel(int32_t TexLevel) const;
    // Forgets where loading writes its timings (in both value records).
    void ClearStatisticsPointers();
    // The per-frame flags as a new frame finds them: first draw of the frame
    // for both eyes, render targets and shadow maps not yet cleared (under
    // the access area).
    void ResetFrameFlags();
    // Hands the video and loop players back to the video engine; each field
    // is cleared also when stopping raises.
    void HandBackPlayers();

    // Gives a text object its text (from an XML or plain file, the values,
    // or the object it draws) and hands the layout values to its font.
    void UpdateSurfaceFontText();
    // Text files above this size are not read (logged, skipped).
    static constexpr int64_t MaxTextFileBytes = 16 * 1024 * 1024;

    QString SurfaceFont_TextData() const;
    void SetSurfaceFont_TextData(const QString& Value);

    // Makes sure a player of the values' media description draws into
    // Texture: a loop player for media on the live clock, else a player of
    // the pool; without a texture (audio only) a pool player is let go.
    void StartVideoForTexture(gl::TTextureHandle Texture, bool DontStretchToTextureExtents);

    IZRL_PooledVideoPlayer* AssignedVideoOnTexture_Player() const { return FVideoOnTexture_Player; }
    TZRL_AV_LoopAndPlaylist_Player* AssignedAV_LoopAndPlaylist_Player() const { return FAV_LoopAndPlaylist_Player; }

    // The drawer that shows the object now.
    std::atomic<TZRL_Object_Drawer*> FAssigned_ObjectDrawer{nullptr};
    TQuovantaObjectLayoutType FLayoutType = qvltImage;

    // Resources given back at unload (made by loading).
    std::array<TZRL_TextureArray, 2> FTextures;
    std::array<std::array<gl::TTextureHandle, 2>, 2> FMaskTexture{}; // [eye][level 1..2]
    gl::TBufferHandle FObjectTriangleListSWVertexBuffer;
    gl::TBufferHandle FTransformedVertexBufferVBuff;
    gl::TBufferHandle FHWVertexBufferToDrawVBuff_InUse, FHWVertexBufferToDrawVBuff_Dynamic,
        FHWVertexBufferToDrawVBuff_Static;
    std::array<std::array<gl::TSurfaceRef, 3>, 2> FRendertargetSurface{}; // [eye][level]
    // Written by the object loader as it makes or lets go of a target, and
    // by the frame's passes.
    std::array<std::array<std::atomic<bool>, 3>, 2> FRendertargetSurfaceCleared{};
    std::array<gl::TTextureHandle, 3> UsedTextureForTexLevel{};
    std::vector<gl::TTextureHandle> FShaderMask_Texture;
    // Per shader mask besides its 2D texture: the cube map made from its
    // picture, the description it was made from, and false while a render
    // target mask still has to be cleared.
    std::vector<gl::TTextureHandle> FShaderMask_Cubemap;
    std::vector<D3DSURFACE_DESC> FShaderMask_SurfaceDesc;
    std::vector<bool> FShaderMask_Surface_Cleared;
    // The texture a shader mask is drawn with (its 2D texture or its cube
    // map; nil: none).
    gl::TTextureHandle ShaderMaskTexture(size_t Mask) const {
        if (Mask < FShaderMask_Texture.size() && FShaderMask_Texture[Mask])
            return FShaderMask_Texture[Mask];
        return Mask < FShaderMask_Cubemap.size() ? FShaderMask_Cubemap[Mask] : gl::TTextureHandle{};
    }
    // Makes the shader masks of the values (textures filled from their
    // pictures, video and render-target masks, cube maps); the textures of
    // video masks are added to VideoTextures. False when a picture refused
    // access or a cube face could not be filled.
    bool LoadShaderMasks(const TZRL_D3D_ImageValues& Values, std::vector<gl::TTextureHandle>& VideoTextures);
    std::vector<gl::TTextureHandle> FShaderRendertarget_Texture;
    // The object's own effect and what it needs (PrepareShaderResources):
    // the technique found for its effect file (nil: none, the renderer's
    // default may draw it), the technique's name and a copy of its pass
    // annotations with the effect's change tag at copy time; the render
    // targets of its passes (level-0 surface and cleared flag each), the
    // multisampled target drawn instead of the last one, the targets' depth
    // buffer and their shared description; the shadow maps (2D or cube,
    // six face surfaces, slot 0 the 2D map) with their depth buffer.
    TZRL_ShaderRendering_EffectTechnique* FShaderRendering_Effect = nullptr;
    QString UsedTechnique;
    TZRL_ShaderTechniquePassInfos FShaderPassInfos = DefaultShaderTechniquePassInfos();
    int32_t FShaderChangedTAG = 0;
    std::vector<gl::TSurfaceRef> FShaderRendertarget_Surface;
    std::vector<bool> FShaderRendertarget_Surface_Cleared;
    gl::TSurfaceRef FShaderRendertarget_SurfaceMultisampled, FShaderRendertarget_DepthStencilSurface;
    D3DSURFACE_DESC FShaderRendertarget_SurfaceDesc{}, FShaderRendertarget_SurfaceMultisampledDesc{},
        FShaderRendertarget_DepthStencilDesc{};
    float FShaderRendertarget_AspectRatio = 1.0f;
    D3DSURFACE_DESC FShaderLightShadowMap_SurfaceDesc{}, FShaderLightShadowMap_DepthDesc{};
    float FShaderLightShadowMap_AspectRatio = 1.0f;
    std::array<gl::TSurfaceRef, 6> FShaderLightShadowMap_Surface{};
    gl::TTextureHandle FShaderLightShadowMap_CubeTexture;
    gl::TSurfaceRef FShaderLightShadowMap_DepthSurface;
    // Finds the object's technique and makes or keeps the render targets and
    // shadow maps it asks for; the result of the last device call that
    // failed, else D3D_OK.
    HRESULT PrepareShaderResources();
    // Gives every resource of the effect back (the technique is forgotten).
    void ReleaseShaderResources();
    gl::TTextureHandle FShaderLightShadowMap_Texture;
    int32_t FShaderLightShadowMap_TextureCleared = 0;
    bool FShaderLightShadowMap_CubeTextureCleared = false;
    bool FShaderLightShadowMap_TexturePostprocessed = false;
    bool FShaderLightShadowMap_CubeTexturePostprocessed = false;
    std::array<int32_t, 3> FUsed_NumMipMaps{1, 1, 1};
    int32_t FTextureSizeX = 0, FTextureSizeY = 0, FTextureUsedSizeX = 0, FTextureUsedSizeY = 0;
    int32_t FNumSubQuadersPerTexture = 1, FNumTrianglesPerTexture = 2, FNumVertexesPerTexture = 6;
    int32_t FTextureCount = 0, Used_DrawnTexStages = 0, FNumTexturesX = 0, FNumTexturesY = 0, FNumTrianglesX = 0,
            FNumTrianglesY = 0, FTriangleListCount = 0, FVertexListCount = 0, FModelVertexListSize = 0,
            FTransformedVertexListSize = 0;
    uint32_t FHWVertexBufferNumVertices = 0, FHWVertexBufferToDrawDataPos = 0, FHWVertexBufferToDrawDataIndex = 0,
             FHWVertexBufferToDrawDataSize = 0;
    bool ActuallyAllowMultithreading = true;
    bool FRenderStateBlock_Modified = false, FVertexData_Modified = false, FNormals_Modified = false,
         FCameraOrView_Modified = false, FLights_Modified = false;
    // Set by the loader's or the render thread's prepare pass, read by the
    // draw pass (and by anyone waiting for a picture to be ready).
    std::atomic<bool> FPreparedForDrawing{false};
    // The viewport size in use when the object was loaded.
    QSize mViewportSize;

    // What the last full load made of level 0 and the grid: the picture
    // size, the tile texture description, the level aspect ratios, the
    // triangle list (kept in system memory) with its per-triangle data and
    // the same entries in grid order.
    int32_t FWidth = 1, FHeight = 1;
    D3DSURFACE_DESC FImage_SurfaceDesc;
    std::array<float, 3> FUsed_AspectRatio{};
    float FUsed_ImageWorldAspectRatio = 0.0f;
    TZRL_D3D_TexCoord FMask1To1Faktor{};
    TZRL_D3D_TriangleListArray FObjectTriangleList;
    TZRL_D3D_TriangleList_AdditionalInfos FObjectTriangleList_AdditionalInfos;
    std::vector<TZRL_D3D_VertexTriangle_AdditionalInfos*> FObjectTriangleList_YXSortedIndexes;
    // The surface font of a text object (one reference held).
    TZRL_SurfaceFont* FZRLFont = nullptr;
    // Textures made or kept by the current full load.
    int32_t FTexturesCount_LastLoading = 0;
    // Program clock (ms) when the last full load ended, and how long it took.
    int64_t TimeLoadingFinishedEnd = 0, LoadingTimeTotal = 0;

    // The 3D model of a model object (nil: none): read from the values'
    // model file with its buffers and material textures; a negative result
    // means it did not load. Release gives everything back.
    std::shared_ptr<TZRL_ModelMesh> FModel;
    HRESULT Load3DModel(const TZRL_D3D_ImageValues& Values, QString& Info);
    void Release3DModel();
    // Takes over the content of Other (the values' ImageToDraw): its
    // textures and surfaces shared, its grid and mesh copied; false (with a
    // new forced ID, so that the loader tries again) when Other is not
    // loaded or its access area stays taken for a second.
    bool TakeOverContent(TZRL_D3D_Image& Other, QString& Info);

    // Makes the texture unless one of that description exists; true when
    // one exists afterwards.
    bool CreateOrReuseTexture(gl::TTextureHandle& Texture, D3DSURFACE_DESC Desc, int32_t MipLevels);

    // ---- Per-frame preparation of the vertices (ZRL_D3D_Image_Prepare.cpp,
    // _MaskCoords, _Modifiers, _Lights, _Normals) ----------------------------
    // Brings the triangle list, lights and camera up to date for this frame;
    // the outcome is FPreparedForDrawing. AllowMultithreading false keeps
    // every stage on the calling thread.
    void PrepareDrawing(bool AllowMultithreading) override;
    void ResetPrepareDrawing() { FPreparedForDrawing = false; }
    // The loader's preparation at the end of a load, outside the access
    // area and while the frame holds off its device updates.
    void PrepareAfterLoad();
    // Forgets the statistics pointers under the drawer's access area.
    void ResetStatisticPointers();
    // Item counters of the stages: each call takes the next item number.
    int32_t NextRenderHelperIndex() { return FRenderHelperCurrentIndex.fetch_add(1) + 1; }
    int32_t NextRenderHelperIndexX1() { return FRenderHelperCurrentIndexX1.fetch_add(1) + 1; }
    int32_t NextRenderHelperIndexY1() { return FRenderHelperCurrentIndexY1.fetch_add(1) + 1; }
    int32_t NextRenderHelperIndexY2() { return FRenderHelperCurrentIndexY2.fetch_add(1) + 1; }
    // Runs Work(i) for the items 0..Count-1 not yet taken, taken in blocks
    // of RenderHelperItemBlock from the main counter: one counter step per
    // block, so that threads do not contend for the counter on every small
    // item. Inline and on the pool every item runs once, with the same
    // result.
    static constexpr int32_t RenderHelperItemBlock = 64;
    template <class TWork> void ForEachRenderHelperItem(int32_t Count, TWork&& Work) {
        const int32_t blocks = (Count + RenderHelperItemBlock - 1) / RenderHelperItemBlock;
        for (int32_t b = NextRenderHelperIndex(); b < blocks; b = NextRenderHelperIndex()) {
            const int32_t end = std::min(Count, (b + 1) * RenderHelperItemBlock);
            for (int32_t i = b * RenderHelperItemBlock; i < end; ++i)
                Work(i);
        }
    }
    // Every counter to -1: the first item of the next task is 0.
    void ResetRenderHelperIndexes();
    // A block of grid cells and the triangles it covers (the last block also
    // the odd triangle after the last whole cell).
    struct TZRL_CellRange {
        int32_t FirstCell = 0, EndCell = 0, FirstTriangle = 0, EndTriangle = 0;
    };
    using TZRL_CellStage = std::function<void(const TZRL_CellRange&)>;
    // Stages whose items read and write only their own cell's triangles
    // (texture coordinates, modifiers) wait here and run in one task: each
    // block of cells passes through all of them, in the order they were
    // queued, while it is in the cache. The result is that of running them
    // one after the other over the whole list; one pass over the list and
    // one wait for the participants instead of one per stage.
    static constexpr int32_t RenderHelperCellBlock = 64;
    void QueueCellStage(TZRL_CellStage Stage) { FQueuedCellStages.push_back(std::move(Stage)); }
    void RunQueuedCellStages();
    // The stages, in the order a preparation runs them.
    void CalcMaskCoords();
    void DoCalcMaskCoords(int32_t Stage, const TZRL_CellRange& Range);
    // A model's stage Stage: its loaded coordinates moved by the stage's
    // transform into the working mesh.
    void DoCalcMaskCoords_Mesh(int32_t Stage, TZRL_ModelMesh& Mesh);
    void PrepareModifierData();
    void DoCalcModifiers(int32_t Slot, const TZRL_CellRange& Range);
    void RestoreTargetFromReference(TObjectTarget Target);
    // Prepare mode (both false), effect lookup, or apply (drawing).
    void UpdateLights(bool FindLightEffect, bool ApplyLights, bool SkipLights);
    void CalcNormalVectors();
    void DoCalcNormalVectors();
    void CalcNormalVectors_SingleThreaded();
    // A texture-level target whose level exists and whose mask moved.
    bool ModifierTexLevelChanged(TModifierImageTarget Target);
    // Runs one stage's work on the render-prepare pool and returns when
    // every item is finished.
    void RunPrepareTask(const std::function<void()>& Work);
    bool PrepareMultithreaded();

    TObjectTargetBoolArray Updated_Target{}, NeedsToUpdateTarget{}, IsModificatedTarget{},
        IsActuallyManipulatedTarget{};
    std::array<bool, 3> NeedsToCalcTextureCoords{};
    bool InvertNormals = false;
    std::atomic<int32_t> FRenderHelperCurrentIndex{-1}, FRenderHelperCurrentIndexX1{-1},
        FRenderHelperCurrentIndexX2{-1}, FRenderHelperCurrentIndexX3{-1}, FRenderHelperCurrentIndexY1{-1},
        FRenderHelperCurrentIndexY2{-1}, FRenderHelperCurrentIndexY3{-1}, FRenderHelperCurrentIndex_A{-1};
    std::vector<TZRL_DoCalcModifiers_DataSet> FDoCalcModifiers_DataSet;
    std::vector<TZRL_CellStage> FQueuedCellStages;
    std::array<TZRL_DoCalcMaskCoords_PerStage_DataSet, 3> FDoCalcMaskCoords_PerStage_DataSet{};
    float CenterX = 0.0f, CenterY = 0.0f;
    std::array<TZRL_D3D_Light, 8> FLight{};
    int32_t LightsOn = 0, LightsHighestIndexUsed = 0;
    TZRL_ShaderRendering_EffectTechnique* Lights_ShaderEffect = nullptr;
    TZRL_Object_Drawer* Lights_ShaderZRL_Object_Drawer = nullptr;
    // The object's own effect (set by drawing; nil: none).
    TZRL_ShaderRendering_EffectTechnique* UsedEffect = nullptr;
    TZRLIsRenderingContentDataSet_CameraAndView Used_IsRenderingContentDataSet_CameraAndView,
        Old_IsRenderingContentDataSet_CameraAndView;
    TZRLIsRenderingContentDataSet Used_IsRenderingContentDataSet;
    const void* Merker_InteractivityValue_Reset_Actual_LoadObjectCommand = nullptr;
    // The recorded state block of drawing (0: none yet).
    uint32_t FRenderStateBlock = 0;
    float FMask1To1FaktorX() const { return FMask1To1Faktor.x; }
    float FMask1To1FaktorY() const { return FMask1To1Faktor.y; }

    // ---- Drawing (ZRL_D3D_Image_Draw*.cpp) ----------------------------------
    // Draws the object into the renderer's target for the renderer's current
    // head, eye and render stage. Frame thread only.
    void Draw() override;
    // The projection of the current head and eye from the chosen camera set
    // (stereo offsets scaled by AspectFactor).
    TD3DMatrix BuildHeadProjection(bool SecondCameraSet, float AspectFactor) const;
    // Viewport, target size and camera parameters of an effect; 1 without
    // a technique or compiled effect.
    HRESULT SetCameraAndViewportParameters(TZRL_ShaderRendering_EffectTechnique* T, bool WithTransformations);
    // The eye the state record was made for, the record and the effect's
    // recorded parameters (the effect choice keeps its technique name, pass
    // annotations and change tag in the fields the load fills).
    bool FRenderStateBlock_StoredFor_StereoEyeIndex = false;
    TZRL_ImageStateRecord FStateRecord;
    TZRL_EffectParameterBlock FShaderParameterBlock;
    TZRL_DrawEffectHandles FDrawHandles;
    std::array<uint8_t, 3> Used_Stereo3DEyeBoolIndexForTexLevel{};
    // Sorted drawing: the triangles' entries in drawing order.
    std::vector<TZRL_D3D_VertexTriangle_AdditionalInfos*> FObjectTriangleList_SortedDrawingIndexes;
    // The shader target each pass of the last content draw drew into (-1:
    // the draw's own target), and the shadow passes of the last shadow
    // draw as light slot * 8 + cube face.
    std::vector<int32_t> FLastDrawPassTargets, FLastDrawShadowPasses;
    // The failure to copy the scene's depths was logged (once per object).
    bool FSceneDepthFailureLogged = false;

    // Players taken at load time and handed back at unload.
    IZRL_PooledVideoPlayer* FVideoOnTexture_Player = nullptr;
    TZRL_AV_LoopAndPlaylist_Player* FAV_LoopAndPlaylist_Player = nullptr;

    // Render targets made at load time, per eye and level: the surface of
    // the target texture (one reference of its own), the multisampled
    // surface drawn into instead when the renderer multisamples, the
    // motion-blur texture with its surface and the depth buffer; the
    // description shared by a level's targets and the formats its
    // companions were asked for.
    std::array<std::array<gl::TSurfaceRef, 3>, 2> FRendertargetSurfaceMultiSampled{};
    std::array<std::array<gl::TTextureHandle, 3>, 2> FRendertargetMotionBlurTexture{};
    std::array<std::array<gl::TSurfaceRef, 3>, 2> FRendertargetMotionBlurSurface{};
    std::array<std::array<gl::TSurfaceRef, 3>, 2> FRendertargetDepthBufferSurface{};
    std::array<std::array<bool, 3>, 2> FRendertargetSurfaceNeedsInitialClear{};
    std::array<std::array<bool, 3>, 2> FRendertargetMotionBlurSurfaceNeedsInitialClear{};
    std::array<std::array<bool, 3>, 2> FRendertargetDepthBufferSurfaceCleared{};
    std::array<D3DSURFACE_DESC, 3> FRendertargetSurfaceDesc{};
    std::array<D3DFORMAT, 3> FRendertargetMotionBlurFormat{};
    std::array<D3DFORMAT, 3> FRendertargetDepthBufferFormat{};
    // The viewport size render targets that follow the backbuffer take now.
    QSize RenderTargetViewportSize() const;

private:
    // NeedsToLoadObject's test; the caller holds the access area.
    bool NeedsToLoadObject_Compare();
    // A load that failed is tried again after a pause that doubles with each
    // failure of the same values (1 s up to a minute), at once when the
    // values change or one of their files does (looked at once a second),
    // and it is logged only the first time. Both under FLoadFailure.Lock.
    // NoteLoadResult answers whether the result is worth a log line.
    bool NoteLoadResult(bool OK, const TValuesPtr& Tried, bool Transient);
    bool LoadBackingOff();
    static QString LoadFilesStamp(const TZRL_D3D_ImageValues& Values);
    struct TLoadFailure {
        std::mutex Lock;
        int Failures = 0;
        int64_t RetryAt = 0;
        int64_t NextFileCheck = 0;
        TValuesPtr Values;
        QString FilesStamp;
    };
    TLoadFailure FLoadFailure;
    struct TDrawWork;
    // The stages of a draw; false ends the draw.
    bool DrawReadyToDrawOther(TDrawWork& W);
    void DrawChooseTextures(TDrawWork& W);
    bool DrawChooseEffect(TDrawWork& W);
    void DrawSetTransforms(TDrawWork& W);
    bool RecordStates(TDrawWork& W);
    void RecordEffectParameters(TDrawWork& W, TZRL_ShaderRendering_EffectTechnique* T);
    HRESULT ApplyStates(TDrawWork& W);
    void ApplyFixedFunctionLights(TDrawWork& W, TZRL_ShaderRendering_Effect& Fx);
    // The first three lights handed to the object's own effect, with the
    // shadow maps on stages 12 to 14 while content is drawn.
    void ApplyShaderLights(TDrawWork& W, TZRL_ShaderRendering_Effect& Fx);
    // Binds the draw's stage textures and samplers (after the effect has
    // set its own).
    void BindStageTextures(TDrawWork& W);
    HRESULT BindTargetOnce(TDrawWork& W);
    // For an own effect that declares it reads the scene's depths: copies
    // the draw target's depth buffer into the renderer's depth texture and
    // puts it at SceneDepthTextureStage (bTexSet of that stage tells the
    // effect whether it is there).
    void ProvideSceneDepthTexture(TDrawWork& W);
    static constexpr uint32_t SceneDepthTextureStage = 11;
    HRESULT SubmitGeometry(TDrawWork& W, TZRL_ShaderRendering_EffectTechnique* T);
    HRESULT SubmitQuick(TDrawWork& W, bool BindTextures);
    HRESULT SubmitSorted(TDrawWork& W);
    HRESULT BindChunkTexture(TDrawWork& W, int32_t TextureIndex);
    // The geometry of one pass by layout (image grid, text); the first
    // pass binds the grid's textures.
    HRESULT SubmitLayout(TDrawWork& W, bool FirstPass);
    HRESULT DrawSurfaceFontText(TDrawWork& W, bool WithTextures, bool RenderNormals, float NormalsScale);
    // The model's mesh in one indexed draw (with textures: the levels'
    // textures on stages 0 to 2).
    HRESULT DrawMeshModel(TDrawWork& W, bool WithTextures);
    // The passes of the object's own effect (shadow passes in the shadow
    // stage, the others in the content stage).
    HRESULT RunShaderPasses(TDrawWork& W, TZRL_ShaderRendering_EffectTechnique* T);
    bool PassBelongsToStage(const TDrawWork& W, int32_t Pass) const;
    bool BeginShaderPasses(TDrawWork& W);
    HRESULT PrepareShaderPass(TDrawWork& W, TZRL_ShaderRendering_Effect& Fx, int32_t Pass);
    void EndShaderPasses(TDrawWork& W);
    HRESULT DrawFullTargetRect(TDrawWork& W);
    // The overlay of an object the operator works with (selected, picked,
    // or the owner of a selected light command under the play position).
    bool IsSelectedLightOfObject(TDrawWork& W);
    bool OverlayWanted(TDrawWork& W);
    void DrawOverlay(TDrawWork& W);
    // Once per frame and eye: the own render targets cleared, resolved and
    // motion-blurred.
    void MaintainOwnRenderTargets(TDrawWork& W);
    void DrawExit(TDrawWork& W);
    // The device buffer streaming draws from (static or dynamic), and the
    // object ID of the data it holds (a reload refills it).
    bool FStreamingFromDynamic = false;
    int32_t FStreamedObjectID = 0;

    bool LoadObject_UpdateOnly();
    bool LoadObject_Full(int64_t StartMS);
    // Texture levels and grid of a full load; false sets the error flag.
    // Textures that get a player once the load succeeded, in the order the
    // levels add them (masks, then level 0; a nil entry for sound only),
    // and whether the video keeps its size inside its texture.
    struct TVideoTextures {
        std::vector<gl::TTextureHandle> Textures;
        bool DontStretchToTextureExtents = true;
    };
    bool LoadTextureLevels(const TZRL_D3D_ImageValues& Values, QString& Info, TVideoTextures& Videos);
    void LoadSurfaceFont(const TZRL_D3D_ImageValues& Values, QString& Info);
    bool LoadLevel0Image(const TZRL_D3D_ImageValues& Values, TZRL_Bitmap& Image, QString& Info);
    // Level 0 as one texture: a render target, or a video's texture (added
    // to Videos).
    bool LoadLevel0RenderTarget(const TZRL_D3D_ImageValues& Values, TVideoTextures* Videos = nullptr);
    // The counts and the empty triangle list of a level-0 grid of Plan.
    void AllocateLevel0Grid(const TZRL_TextureGridPlan& Plan);
    // The triangles over the level-0 tiles (and the Z image's relief),
    // picture pixel (0, 0) lying at SourceOffset of the source the tiles
    // were copied from; false when the Z image refuses access.
    bool BuildLevel0Grid(const TZRL_D3D_ImageValues& Values, const TZRL_TextureGridPlan& Plan, int32_t Border,
                         int32_t SourceOffset, bool BlockCompressed);
    // The companions of a render-target level's texture for one eye.
    void SetupRenderTarget(size_t Eye, size_t Level, gl::TTextureHandle Texture, const D3DSURFACE_DESC& Desc);
    void ReleaseRenderTargetResources(size_t Eye, size_t Level);
    void FillLoadStatistics(const TZRL_D3D_ImageValues& Values);
    // Where the level-0 image source makes its tiles (kept while its tiles
    // may be read).
    std::unique_ptr<TZRL_BitmapTileDevice> FTileDevice;

    // One unload step in its own guard: a step that raises is logged and the
    // next one runs.
    template <typename F> void UnloadStep(const QString& Name, F&& Step);
    TZRL_ImageObjectMediaServices& Media() const;
    void ReleaseTexture(gl::TTextureHandle& Texture);
    void ReleaseBuffer(gl::TBufferHandle& Buffer);
    // Own takes a reference of its own to Other's texture or surface (its
    // previous one given back).
    void ShareTexture(gl::TTextureHandle& Own, gl::TTextureHandle Other);
    void ShareSurface(gl::TSurfaceRef& Own, const gl::TSurfaceRef& Other);
    // The buffers drawing fills from the triangle list (FVertexListCount
    // vertices).
    void CreateGridVertexBuffers();
    // The device buffers of a model's final mesh.
    HRESULT CreateModelBuffers(TZRL_ModelMesh& Mesh);

    mutable std::mutex FValuesLock;
    TValuesPtr FAssigned_Values;
    TValuesPtr FNext_Values;
    mutable std::mutex FSurfaceFont_TextData_CS;
    QString FSurfaceFont_TextData;
    bool FSurfaceFont_TextData_RequestedAsNETClient = false;
};

// The two values records show the same (Only: nothing that forces a
// reload differs). Floats compare exactly, names without case.
bool SameImageValues(const TZRL_D3D_ImageValues& A, const TZRL_D3D_ImageValues& B,
                     bool OnlyCompareReloadRelevantComponents);
// The media descriptions of the video levels are alike.
bool SameImageMedia(const TZRL_D3D_ImageValues& A, const TZRL_D3D_ImageValues& B,
                    bool OnlyCompareReloadRelevantComponents, TZRL_ImageObjectMediaServices& Services);

// Services used when the renderer has no video engine.
TZRL_ImageObjectMediaServices& DefaultImageObjectMediaServices();

} // namespace marlith
