// The per-frame preparation of an image object: which heads draw it and into
// which target, which parts of its triangle list the change marks ask to
// recompute, the stages that do it on the render-prepare pool (texture
// coordinates, modifiers, lights, normals), and the camera of its heads.

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"
#include "render/effects/ZRL_ShaderRendering_Effect.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "render/objects/ZRL_ModifierImage.h"

#include <cmath>
#include <numbers>

namespace marlith {

namespace {
// Holds a plain pointer and is null until a directory is set. The atomic protects only the
// pointer, so the directory itself has to outlive any preparation that has fetched it.
std::atomic<IZRL_ImageDeviceDirectory*> GImageDeviceDirectory{nullptr};

// Components of each target, in TModifierImageTarget order.
struct TTargetComponents {
    int Count;
    TObjectTarget C[3];
};
// Indexed directly by the target value. The flag arrays built from it decide which slots are
// recalculated and which components may be restored, so a new target needs a row here as well as
// in the table of driven components.
constexpr std::array<TTargetComponents, 16> TargetComponents{{
    {1, {otPosX}},
    {1, {otPosY}},
    {1, {otPosZ}},
    {2, {otPosX, otPosY}},
    {2, {otPosX, otPosZ}},
    {2, {otPosY, otPosZ}},
    {3, {otPosX, otPosY, otPosZ}},
    {1, {otTex0U}},
    {1, {otTex0V}},
    {2, {otTex0U, otTex0V}},
    {1, {otTex1U}},
    {1, {otTex1V}},
    {2, {otTex1U, otTex1V}},
    {1, {otTex2U}},
    {1, {otTex2V}},
    {2, {otTex2U, otTex2V}},
}};

// Out := A · B as written: with row vectors A acts first.
void RowProduct(TD3DMatrix& Out, const TD3DMatrix& A, const TD3DMatrix& B) {
    // The operands are swapped here so that callers can write the factors in the order they act:
    // world, then view, then projection.
    D3DMatrixMultiply(Out, B, A);
}

// Relies on the position targets standing first in the enumeration, with mitPosXYZ as the last of
// them.
bool IsPositionTarget(TModifierImageTarget T) {
    return T <= mitPosXYZ;
}
} // namespace

void SetImageDeviceDirectory(IZRL_ImageDeviceDirectory* Directory) {
    GImageDeviceDirectory.store(Directory);
}

// Can return null, so each caller tests the result before it asks for a device.
IZRL_ImageDeviceDirectory* ImageDeviceDirectory() {
    return GImageDeviceDirectory.load();
}

// The static inside the function is created on the first call, which C++ makes thread-safe, and
// all callers then share this one mutex.
std::mutex& LightDeviceActualsLock() {
    static std::mutex Lock;
    return Lock;
}

// Does two jobs. With Flag true it marks all components of the target; with Flag false it asks
// whether one of them is marked and, if so, marks the rest. If X is marked and the target is X and
// Y, a call with false marks Y and returns true; with neither marked it changes nothing and
// returns false.
bool MarkTargetComponents(TModifierImageTarget Target, TObjectTargetBoolArray& Flags, bool Flag) {
    // A target outside the table counts as needing an update, but no flag is touched. The cast
    // turns a negative value into a huge one, so this test catches it too.
    if (static_cast<size_t>(Target) >= TargetComponents.size())
        return true;
    const TTargetComponents& t = TargetComponents[Target];
    bool result = Flag;
    for (int i = 0; i < t.Count; ++i)
        result = result || Flags[t.C[i]];
    if (result)
        for (int i = 0; i < t.Count; ++i)
            Flags[t.C[i]] = true;
    return result;
}

// Compares by depth value, lower first. Equal depths fall back to the triangle index, so coplanar
// triangles keep the same order from one sort to the next; 0 comes back only when both are equal.
int CompareTrianglesByDepth(const TZRL_D3D_VertexTriangle_AdditionalInfos* A,
                            const TZRL_D3D_VertexTriangle_AdditionalInfos* B) {
    if (A->ZCompareValue < B->ZCompareValue)
        return -1;
    if (A->ZCompareValue > B->ZCompareValue)
        return 1;
    if (A->TriangleIndex < B->TriangleIndex)
        return -1;
    return A->TriangleIndex > B->TriangleIndex ? 1 : 0;
}

// The threads of a task share out its items through these counters. Without the reset a second
// task would find them used up by the first and do nothing. The start value -1 also matters to the
// normals stage, where the thread that draws -1 from FRenderHelperCurrentIndex_A does the single
// corner points.
void TZRL_D3D_Image::ResetRenderHelperIndexes() {
    for (std::atomic<int32_t>* c :
         {&FRenderHelperCurrentIndex, &FRenderHelperCurrentIndexX1, &FRenderHelperCurrentIndexX2,
          &FRenderHelperCurrentIndexX3, &FRenderHelperCurrentIndexY1, &FRenderHelperCurrentIndexY2,
          &FRenderHelperCurrentIndexY3, &FRenderHelperCurrentIndex_A})
        c->store(-1);
}

// Threads are used only if the caller allows them, the renderer has them switched on and there are
// more triangles than threads, since a smaller list would not even give each thread one triangle.
bool TZRL_D3D_Image::PrepareMultithreaded() {
    TZRL_D3D_Renderer* r = FAssigned_Renderer;
    return ActuallyAllowMultithreading && r && r->FUseMultithreading.load() &&
           FTriangleListCount > r->RenderPrepareHelperPool().ThreadCount_Used();
}

void TZRL_D3D_Image::RunPrepareTask(const std::function<void()>& Work) {
    // The next stage reads what this one wrote: the call must come back only
    // when every participant has left the work, so the caller never leaves
    // early.
    const bool multi = PrepareMultithreaded();
    // Without a renderer there is no pool, so the work runs on the calling thread. The counters
    // still need their reset, because the work draws its items from them either way.
    if (!FAssigned_Renderer) {
        ResetRenderHelperIndexes();
        Work();
        return;
    }
    // The reset is handed over together with the work, so that it belongs to the start of this
    // task, and the wait has no time limit. Work may therefore capture local variables of the
    // caller by reference.
    FAssigned_Renderer->RenderPrepareHelperPool().Execute_Multithreaded(
        Work, [this] { ResetRenderHelperIndexes(); }, multi, true, false, nullptr, ZRL_RenderPrepare_Infinite);
}

// Runs the queued stages block by block in one task. Within a block they run one after the other
// on one thread, so a later stage finds the results of the earlier ones without waiting for the
// rest of the grid.
void TZRL_D3D_Image::RunQueuedCellStages() {
    if (FQueuedCellStages.empty())
        return;
    std::vector<TZRL_CellStage> stages;
    // The queue is emptied before the work starts, so a stage that throws is not run again with
    // the next batch.
    stages.swap(FQueuedCellStages);
    const int32_t triangles = std::min<int32_t>(FTriangleListCount, static_cast<int32_t>(FObjectTriangleList.size()));
    // With no triangles the queued stages are dropped and do not wait for a later call.
    if (triangles <= 0)
        return;
    const int32_t cells = triangles / 2;
    constexpr int32_t perBlock = 2 * RenderHelperCellBlock;
    // Rounded up, so a partly filled last block is still handled. With blocks of 4 cells, which is
    // 8 triangles, a list of 17 triangles gives 3 blocks.
    const int32_t blocks = (triangles + perBlock - 1) / perBlock;
    RunPrepareTask([&] {
        for (int32_t b = NextRenderHelperIndex(); b < blocks; b = NextRenderHelperIndex()) {
            TZRL_CellRange range;
            range.FirstCell = b * RenderHelperCellBlock;
            range.EndCell = std::min(cells, (b + 1) * RenderHelperCellBlock);
            range.FirstTriangle = 2 * range.FirstCell;
            // The last block ends at the true triangle count, so an odd triangle is reached by
            // stages that go by triangles. In the example of 17 triangles there are 8 cells, and
            // block 2 has an empty cell range from 8 to 8 but the triangle range 16 to 17.
            range.EndTriangle = b == blocks - 1 ? triangles : 2 * range.EndCell;
            for (const TZRL_CellStage& stage : stages)
                stage(range);
        }
    });
}

void TZRL_D3D_Image::ResetStatisticPointers() {
    // The loader writes the statistics under the drawer's access area, and
    // a command is freed only under it: its pointer goes under it too. While
    // a load holds the area (the frame hands over the next command's values)
    // the pointers go at once; the load writes into the record of a command
    // that still exists.
    TZRL_Object_Drawer* drawer = FAssigned_ObjectDrawer.load();
    // A wait time of 0 means a single try. Whether it worked has to be kept, because the area may
    // be left only if it was entered here.
    const bool entered = drawer && drawer->ObjectAccessArea_Enter(0);
    try {
        ClearStatisticsPointers();
    } catch (...) {
        // The area is released before the exception goes on; otherwise it would stay occupied
        // after this call.
        if (entered)
            drawer->ObjectAccessArea_Leave();
        throw;
    }
    if (entered)
        drawer->ObjectAccessArea_Leave();
}

// Tells PrepareDrawing whether the texture coordinates under a modifier changed, in which case the
// modifier must be applied again on top of them. Position targets match no stage and give false.
bool TZRL_D3D_Image::ModifierTexLevelChanged(TModifierImageTarget Target) {
    TZRL_Object_Drawer* drawer = FAssigned_ObjectDrawer.load();
    if (!drawer || !drawer->Used_Object_Status)
        return false;
    const auto& mask = drawer->Used_Object_Status->Actual_MaskCoordsDeviceStatus;
    for (int k = 0; k < 3; ++k) {
        // Each stage owns three consecutive targets: U, V and both. Stage 1 therefore covers
        // mitTex0U + 3 to mitTex0U + 5.
        const int first = mitTex0U + 3 * k;
        if (Target < first || Target > first + 2)
            continue;
        // Stage 0 counts as present only with exactly one texture. Stages 1 and 2 look at mask
        // textures 0 and 1, hence the k - 1.
        const bool exists = k == 0 ? FTextures[0].size() == 1
                                   : static_cast<bool>(FMaskTexture[0][static_cast<size_t>(k - 1)]);
        return exists && mask[static_cast<size_t>(k)].StatusChanged_MaskCoordsDevice;
    }
    return false;
}

// Brings the triangle list, lights, normals and camera up to date for one frame, doing only what
// the change marks ask for. The order is fixed: texture coordinates, modifiers, lights, normals,
// camera, since each position or coordinate change must be finished before something is derived
// from it. FPreparedForDrawing tells the outcome.
void TZRL_D3D_Image::PrepareDrawing(bool AllowMultithreading) {
    bool result = false;
    // The loader prepares under the access area while the frame holds off;
    // the frame's own preparation never waits for a load.
    const bool entered = AllowMultithreading ? Enter_ObjectAccessArea_ForFrame() : Enter_ObjectAccessArea(1000);
    // Being unable to enter is treated like an object that is not loaded: the image counts as
    // unprepared, and the change marks stay set for the next attempt.
    if (!FObjectLoaded.load() || !entered) {
        if (entered)
            Leave_ObjectAccessArea();
        FPreparedForDrawing = false;
        return;
    }
    TZRL_Object_Drawer* drawer = FAssigned_ObjectDrawer.load();
    TQuovanta_CompleteObjectDeviceStatus* status = drawer ? drawer->Used_Object_Status : nullptr;
    // Shared by the normal end and the exception path. It drops stages still queued, so that a
    // failed frame leaves none behind for the next one, and clears the marks for a full
    // recalculation in both cases.
    auto finish = [&] {
        FQueuedCellStages.clear();
        FNeedsFullPrepare = false;
        if (status)
            status->NeedsRecalcVertexData = false;
        ActuallyAllowMultithreading = true;
    };
    try {
        // The loaded state is asked again now that the access area is held, and the rest runs only
        // if the assigned data belongs to the same command as the status. If not, the result stays
        // false.
        if (FObjectLoaded.load() && FHas_AssignedData.load() && drawer && status && IDsEqual()) {
            TZRL_D3D_Renderer* renderer = FAssigned_Renderer;
            IZRL_ImageDeviceDirectory* devices = ImageDeviceDirectory();
            ActuallyAllowMultithreading = AllowMultithreading;
            const int32_t address = drawer->Address();
            TZRL_ImageObjectDeviceRef own;
            const bool haveOwn = devices && address >= 0 && devices->ObjectDevice(address, own);

            // Interactivity values start anew with every load command.
            if (haveOwn && (FNeedsFullPrepare ||
                            Merker_InteractivityValue_Reset_Actual_LoadObjectCommand != own.Actual_LoadObjectCommand)) {
                // On a connected slave the values are not reset and the command is not remembered
                // either, so the comparison stays unequal and the reset is made up for once the
                // connection has ended.
                if (!devices->NetworkClientConnectedSlave()) {
                    Merker_InteractivityValue_Reset_Actual_LoadObjectCommand = own.Actual_LoadObjectCommand;
                    devices->InteractivityValue_Reset(address);
                }
            }

            // Render-content data: drawn into the output on every head.
            TZRLIsRenderingContentDataSet_CameraAndView& used = Used_IsRenderingContentDataSet_CameraAndView;
            // Started from defaults each frame, because the structure is compared as a whole with
            // that of the last camera update; leftovers from an earlier frame would blur this
            // comparison.
            used = {};
            if (renderer)
                used.mHeadLayoutCount = renderer->FHeadLayoutCount.load(std::memory_order_acquire);
            const bool multihead = renderer && renderer->ActuallyUsingMultiheadMode();
            // Without multihead mode or a valid preset there is one head, and an empty preset also
            // counts as one, so head 0 is always filled.
            const int32_t heads =
                multihead && renderer->FRenderedPresetValid
                    ? std::max<int32_t>(1, static_cast<int32_t>(renderer->FRenderedPreset.Heads.size()))
                    : 1;
            if (renderer)
                for (int32_t h = 0; h < heads && h < static_cast<int32_t>(renderer->FBackbuffer_RenderTargetData.size());
                     ++h)
                    drawer->GetPerHeadData(h).Actual_RenderTargetViewport =
                        renderer->FBackbuffer_RenderTargetData[static_cast<size_t>(h)].RenderTargetViewport;
            // The object's own colour is the default; when another object's render target is used,
            // its colour replaces this one further down.
            Used_IsRenderingContentDataSet.nRendertargetClearColor = ZRL_ColorValueToARGB(status->S.DrawRenderTarget_Color);

            // Drawn into the render target of another object instead.
            const TZRL_SetParametersStatus& sp = status->S.SetParametersStatus;
            TZRL_ImageObjectDeviceRef target;
            // All of this has to hold before drawing is redirected: a relative device is set, its
            // number is not negative, the texture level is one of the three and the device has a
            // drawer. Otherwise the object keeps the output viewports set above.
            if (sp.Rendertarget_RelativeDevice != 0 && sp.Rendertarget_RelativeDevice_Nr >= 0 &&
                sp.Rendertarget_TextureLevel >= 0 && sp.Rendertarget_TextureLevel <= 2 && devices &&
                devices->ObjectDevice(sp.Rendertarget_RelativeDevice_Nr, target) && target.Drawer) {
                used.mIsRenderingContentToRenderTarget = true;
                // Bound by reference, so the changes below go straight into the viewport of head
                // 0.
                TZRL_Renderer_Viewport& v0 = drawer->GetPerHeadData(0).Actual_RenderTargetViewport;
                v0.Viewport9.X = 0;
                v0.Viewport9.Y = 0;
                v0.Viewport9.MinZ = 0.0f;
                v0.Viewport9.MaxZ = 1.0f;
                // The size stays 0 by 0 if the target has no screen image, no surface or no
                // readable description. The ratio below then falls back to 1 instead of dividing
                // by zero.
                uint32_t w = 0, h = 0;
                if (TZRL_D3D_Image* other = target.Drawer->ScreenImage()) {
                    const gl::TSurfaceRef& s =
                        other->FRendertargetSurface[0][static_cast<size_t>(sp.Rendertarget_TextureLevel)];
                    gl::TTextureDesc desc;
                    if (!s.IsNil() && renderer && renderer->RenderDevice() &&
                        renderer->RenderDevice()->GetTextureDesc(s.Texture, desc) == D3D_OK) {
                        // Each mip level halves the size, and the lower limit of 1 covers the last
                        // levels: a width of 1024 at level 3 gives 128, a width of 4 at level 3
                        // would give 0 and is raised to 1.
                        w = std::max<uint32_t>(1, desc.Width >> s.Level);
                        h = std::max<uint32_t>(1, desc.Height >> s.Level);
                    }
                }
                v0.Viewport9.Width = w;
                v0.Viewport9.Height = h;
                if (multihead) {
                    const auto& preset = renderer->FRenderedPreset.Heads;
                    // Two heads with different eyes form a stereo pair. Both must draw into the
                    // target then, while in other layouts only head 0 does, as further heads would
                    // only repeat the same drawing.
                    const bool stereoPair = renderer->FRenderedPresetValid && preset.size() == 2 &&
                                            preset[0].EyeType != preset[1].EyeType;
                    for (int32_t h2 = 1; h2 < heads; ++h2) {
                        TZRL_ObjectDrawer_PerHeadDrawData& d = drawer->GetPerHeadData(h2);
                        d.Actual_RenderTargetViewport = v0;
                        if (!(stereoPair && h2 == 1))
                            d.DrawObject = false;
                    }
                    drawer->GetPerHeadData(0).DrawObject = true;
                }
                used.mIsRenderingContentViewportRatio = h > 0 ? static_cast<float>(w) / static_cast<float>(h) : 1.0f;
                // Enlarges the picture when the target is wider than the image's world: ratio 2.0
                // against 1.6 gives 1.25. A narrower target keeps 1, and so does an aspect ratio
                // of 0, which cannot be divided by.
                used.mIsRenderingContentViewportZoomFactorX =
                    used.mIsRenderingContentViewportRatio > FUsed_ImageWorldAspectRatio && FUsed_ImageWorldAspectRatio != 0.0f
                        ? used.mIsRenderingContentViewportRatio / FUsed_ImageWorldAspectRatio
                        : 1.0f;
                used.mIsRenderingContentViewportZoomFactorY = used.mIsRenderingContentViewportZoomFactorX;
                used.mTargetWidth = static_cast<int32_t>(w);
                used.mTargetHeigth = static_cast<int32_t>(h);
                if (target.Status)
                    Used_IsRenderingContentDataSet.nRendertargetClearColor =
                        ZRL_ColorValueToARGB(target.Status->S.DrawRenderTarget_Color);
            }

            // These three sets describe the current frame only. IsActuallyManipulatedTarget is
            // deliberately not cleared with them, since it must remember what earlier frames
            // moved.
            Updated_Target = {};
            NeedsToUpdateTarget = {};
            IsModificatedTarget = {};

            if (FTriangleListCount > 0 || FNeedsFullPrepare || FLayoutType != qvltImage) {
                FNormals_Modified = status->NeedsRecalcVertexData || FNeedsFullPrepare || status->NeedsRecalcNormalVectors;
                for (int k = 0; k < 3; ++k)
                    if (status->NeedsRecalcVertexData || FNeedsFullPrepare ||
                        status->Actual_MaskCoordsDeviceStatus[static_cast<size_t>(k)].StatusChanged_MaskCoordsDevice) {
                        // A changed stage without a texture gets no new coordinates, except in a
                        // full preparation, but the vertex data still counts as modified.
                        if (FNeedsFullPrepare || IsTextureThereForTexLevel(k))
                            NeedsToCalcTextureCoords[static_cast<size_t>(k)] = true;
                        FVertexData_Modified = true;
                    }

                const int32_t used_count = std::clamp(sp.UsedModifiers.ModifiersCount, 0, ZRL_ModifiersArray_MAX);
                // The list only grows. Slots above the current count keep their old contents,
                // which does no harm because PrepareModifierData limits its loop to the current
                // count again.
                if (static_cast<int32_t>(FDoCalcModifiers_DataSet.size()) < used_count)
                    FDoCalcModifiers_DataSet.resize(static_cast<size_t>(used_count));
                for (int32_t i = 0; i < used_count; ++i) {
                    TQuovanta_CompleteModifierDeviceStatus* ms = nullptr;
                    TZRL_D3D_ImageServer_ModifierImage* mi = nullptr;
                    if (!devices || !devices->ModifierDevice(sp.UsedModifiers.Modifiers[static_cast<size_t>(i)].Nr, ms, mi) ||
                        !ms)
                        continue;
                    const TModifierImageTarget t = ms->S.Target;
                    TZRL_DoCalcModifiers_DataSet& ds = FDoCalcModifiers_DataSet[static_cast<size_t>(i)];
                    // Done for each usable modifier, changed or not and loaded or not. It is this
                    // mark that keeps PrepareModifierData from putting the component back to its
                    // reference.
                    MarkTargetComponents(t, IsModificatedTarget, true);
                    const bool loaded = mi && mi->ObjectLoaded();
                    // The modifier image took another picture between two
                    // frames (the loader swapped it without a frame seeing
                    // it unloaded, as after a reload of a picture on
                    // screen): the cells are moved by the new one.
                    const bool otherPicture = loaded && mi->Actual_ModifierImage() != ds.SourceBitmap;
                    // Collects the reasons to recalculate this slot. The two stored values reveal
                    // a change since the slot was last handled: an image that appeared or went, or
                    // a bitmap exchanged in the frame before.
                    const bool flag = FNeedsFullPrepare || sp.SetParametersStatusChanged || status->NeedsRecalcVertexData ||
                                      status->Actual_ModifiersStatusChanged[static_cast<size_t>(i)] ||
                                      loaded != ds.ModifierObjectLoaded_Last || ds.SourceBitmap_Last != ds.SourceBitmap ||
                                      otherPicture || ModifierTexLevelChanged(t);
                    // Also true when an earlier slot marked one of the same components, even if
                    // this slot itself is unchanged, because it works on top of that slot's
                    // result.
                    if (MarkTargetComponents(t, NeedsToUpdateTarget, flag)) {
                        ds.ModifierObjectLoaded_Last = loaded;
                        // SourceBitmap still holds the picture of the previous frame here;
                        // PrepareModifierData chooses the new one later. The two values therefore
                        // agree only one frame after a change.
                        ds.SourceBitmap_Last = ds.SourceBitmap;
                        // Moved positions need new normals, except for the two centre sources:
                        // they shift all corners of a triangle alike, so its edges, and with them
                        // the cross product, stay the same.
                        if (!FNormals_Modified && IsPositionTarget(t) && ms->S.Source != misTriangleCenterPos &&
                            ms->S.Source != misQuaderCenterPos)
                            FNormals_Modified = true;
                        if (FNormals_Modified)
                            FVertexData_Modified = true;
                    }
                }
                // The targets of the stages lie in pairs, so k = 1 looks at otTex1U and otTex1V. A
                // modifier starts from fresh coordinates, which is why its update also asks for
                // those of its stage.
                for (int k = 0; k < 3; ++k)
                    if (NeedsToUpdateTarget[otTex0U + 2 * k] || NeedsToUpdateTarget[otTex0V + 2 * k] || FNeedsFullPrepare)
                        NeedsToCalcTextureCoords[static_cast<size_t>(k)] = true;

                // Has to come before PrepareModifierData, as the modifiers build on the
                // coordinates and that call runs the stages queued so far.
                CalcMaskCoords();
                PrepareModifierData();
                FLights_Modified = false;
                LightsOn = 0;
                UpdateLights(false, false, false);
                status->Actual_LightStatusChanged = false;

                // Tested only after the modifier pass, because slots recalculated or components
                // restored there set FVertexData_Modified as well.
                if (FRenderStateBlock == 0 || FNeedsFullPrepare || status->S.StatusChanged_ObjectDevice ||
                    sp.SetParametersStatusChanged || FVertexData_Modified) {
                    FRenderStateBlock_Modified = true;
                    if (renderer)
                        ZRL_AtomicAdd(renderer->TotalStatebuffersUpdated, 1);
                }

                // Must follow the modifiers, since face normals are computed from the moved
                // positions. The mark is cleared on failure too, so one failing calculation is not
                // carried along by this flag.
                if (FNormals_Modified) {
                    try {
                        CalcNormalVectors();
                    } catch (...) {
                        FNormals_Modified = false;
                        throw;
                    }
                    FVertexData_Modified = true;
                    FNormals_Modified = false;
                }

                // The camera only when something it depends on changed.
                const bool sceneChanged = drawer->Used_Scene_Status && drawer->Used_Scene_Status->StatusChanged_CompleteSceneDevice;
                // Four things lead to a new camera: a full preparation, a changed scene, an update
                // mark on the own device, or render-content data that differs from that of the
                // last camera update.
                if (FNeedsFullPrepare || sceneChanged || (haveOwn && own.NeedsUpdate_CompleteStatus) ||
                    !(used == Old_IsRenderingContentDataSet_CameraAndView)) {
                    if (renderer)
                        ZRL_AtomicAdd(renderer->TotalCamerasOrViewsUpdated, 1);
                    FCameraOrView_Modified = true;
                    try {
                        drawer->PrepareCameraAndView(own.MultiheadVisibility, drawer->Used_Scene_Status,
                                                     used.mIsRenderingContentToRenderTarget,
                                                     used.mIsRenderingContentViewportZoomFactorX,
                                                     used.mIsRenderingContentViewportZoomFactorX,
                                                     used.mIsRenderingContentViewportRatio, 0.0f, 0.0f);
                    } catch (...) {
                        // Stored even when the call fails, so that unchanged data alone does not
                        // repeat the failing calculation in the next frame.
                        Old_IsRenderingContentDataSet_CameraAndView = used;
                        throw;
                    }
                    Old_IsRenderingContentDataSet_CameraAndView = used;
                }
            }
            result = true;
            finish();
        }
    } catch (...) {
        // The clean-up comes before the access area is left, while this thread still holds the
        // object, and the image is marked unprepared before the exception goes on.
        finish();
        Leave_ObjectAccessArea();
        FPreparedForDrawing = false;
        throw;
    }
    Leave_ObjectAccessArea();
    FPreparedForDrawing = result;
}

// Gives the effect the matrices that take object points into the view of each shadow-casting
// light. It returns S_OK in all cases; a missing effect, world matrix or parameter just means that
// nothing is set.
HRESULT TZRL_D3D_Image::UpdateShaderLightMatrixes(const TD3DMatrix* UsedWorldMatrix) {
    TZRL_ShaderRendering_EffectTechnique* effect = UsedEffect;
    if (!effect || !UsedWorldMatrix || !effect->BaseEffect())
        return S_OK;
    TZRL_ShaderRendering_Effect& base = *effect->BaseEffect();
    // An effect need not have each of these parameters. A missing one gives handle 0, which the
    // setter below skips.
    auto handle = [&](const std::string& Name) -> TZRL_EffectHandle {
        const TZRL_ShaderParameter* p = base.StandardParameter(Name.c_str());
        return p ? EffectHandleOf(*p) : 0;
    };
    auto set = [&](const std::string& Name, const TD3DMatrix& M) {
        if (const TZRL_EffectHandle h = handle(Name))
            effect->SetMatrixTranspose(h, &M.m[0][0]);
    };
    const TD3DMatrix& W = *UsedWorldMatrix;
    // Only the three lights the effects know carry shadow matrices.
    for (int i = 0; i < 3; ++i) {
        const TZRL_D3D_Light& L = FLight[static_cast<size_t>(i)];
        const TZRL_D3DLight& d = L.LightDataD3D;
        // A light without a shadow map has nothing to look up, so its matrices in the effect keep
        // their previous values.
        if (d.Type == ZRL_LIGHT_OFF || (!L.ShadowMapTexture && !L.ShadowMapCubeTexture))
            continue;
        const std::string prefix = "lights[" + std::to_string(i) + "].";
        TD3DMatrix look, proj, wl, m;
        TD3DVector at;
        if (d.Type == ZRL_LIGHT_POINT) {
            // A point light shines in all directions, so six views are needed, one for each cube
            // face. An opening of 90 degrees with aspect ratio 1 makes them meet exactly at the
            // edges.
            for (int f = 0; f < 6; ++f) {
                D3DVec3Add(at, d.Position, CubeMapFaceDirections[static_cast<size_t>(f)]);
                D3DMatrixLookAt(look, d.Position, at, L.LightWorldUpVector[static_cast<size_t>(f)], 0.0f);
                // The near plane is tied to the range: a light with range 50 covers depths from 5
                // to 50. Objects closer to the light than a tenth of its range lie outside this
                // view.
                D3DMatrixPerspectiveFovLH(proj, d.Range * 0.1, d.Range, std::numbers::pi / 2.0, 1.0);
                RowProduct(wl, W, look);
                RowProduct(m, wl, proj);
                set(prefix + "mViewMatrix_Cube[" + std::to_string(f) + "]", m);
            }
        } else if (d.Type == ZRL_LIGHT_SPOT) {
            D3DVec3Add(at, d.Position, d.Direction);
            D3DMatrixLookAt(look, d.Position, at, L.LightWorldUpVector[0], 0.0f);
            // The outer cone angle serves as the opening of the view, so one picture covers the
            // whole spot.
            D3DMatrixPerspectiveFovLH(proj, d.Range * 0.1, d.Range, d.Phi, 1.0);
            RowProduct(wl, W, look);
            RowProduct(m, wl, proj);
            set(prefix + "mViewMatrix", m);
        } else {
            D3DVec3Add(at, d.Position, d.Direction);
            D3DMatrixLookAt(look, d.Position, at, TD3DVector{0.0f, 0.0f, -1.0f}, 0.0f);
            // The remaining type gets world and view only, with no projection, so the result stays
            // in the light's view space and not in clip space as for the other two.
            RowProduct(m, W, look);
            set(prefix + "mViewMatrix", m);
        }
    }
    return S_OK;
}

} // namespace marlith
