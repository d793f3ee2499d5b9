/*
 * Decides when one drawable object must be loaded again, and gives back its textures, buffers,
 * players and model data on unload. Two immutable snapshots drive this: the next values say what
 * should be shown, the assigned values what was loaded. SetNext_Values stores the next snapshot,
 * compares it with the assigned one and draws a new forced ID on a difference; the
 * NeedsToLoadObject checks report the difference, and UnloadObject brings the actual ID level
 * again. The comparison functions define which fields count as a difference. Loading and unloading
 * work under the object access area, which nests within a thread, while a values hand-over only
 * tries to enter it.
 */
#include "render/objects/ZRL_D3D_Image.h"

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Unit.h"
#include "render/devices/ZRL_RendererHost.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "render/fonts/ZRL_SurfaceFont.h"

#include <chrono>
#include <cstring>
#include <exception>

namespace marlith {

namespace {

// Passed to the renderer with each texture and buffer handed back, so that the release is put off
// by one second.
constexpr uint32_t ReleaseDelayMS = 1000;

// Used for file, font, technique and tag names: a change from "Arial" to "ARIAL" is no difference
// and causes no reload.
bool SameText(const QString& A, const QString& B) {
    return QString::compare(A, B, Qt::CaseInsensitive) == 0;
}

// Format and size fields of a level count only when this holds, so leftover sizes in an empty
// level cause no reload.
bool LevelHasSource(const TZRL_D3D_ImageValues& V, size_t i) {
    return V.Image[i] || V.VideoPlayback[i] || V.RenderTarget[i];
}

// Compares the sources by pointer: the same bitmap with new pixels is equal here, and
// AnyImageReloaded reports that case.
bool SameLevel(const TZRL_D3D_ImageValues& A, const TZRL_D3D_ImageValues& B, size_t i, bool Only) {
    if (A.Image[i] != B.Image[i] || A.RenderTarget[i] != B.RenderTarget[i] || A.VideoPlayback[i] != B.VideoPlayback[i])
        return false;
    if (A.RenderTarget[i] && (A.RenderTarget_MotionBlurTextureFormat[i] != B.RenderTarget_MotionBlurTextureFormat[i] ||
                              A.RenderTarget_DepthBufferFormat[i] != B.RenderTarget_DepthBufferFormat[i]))
        return false;
    // Asking A alone is enough, because the first test has shown that both sides have the same
    // sources.
    if (LevelHasSource(A, i)) {
        if (A.TextureFormat[i] != B.TextureFormat[i] || A.ImageAspectRatio[i] != B.ImageAspectRatio[i] ||
            A.ImageTextureSize_Square[i] != B.ImageTextureSize_Square[i] ||
            A.ImageTextureSizeX[i] != B.ImageTextureSizeX[i] || A.ImageTextureSizeY[i] != B.ImageTextureSizeY[i] ||
            A.ImageMipmapCount[i] != B.ImageMipmapCount[i])
            return false;
        // Level 0 has the render target size fields of its own. Levels 1 and 2 are masks and use
        // entries 0 and 1 of MaskRenderTargetHasImageTexSize, hence i - 1, an index that does not
        // exist for level 0.
        if (i == 0) {
            if (A.ImageRendertargetNonSquare_Width != B.ImageRendertargetNonSquare_Width ||
                A.ImageRendertargetNonSquare_Height != B.ImageRendertargetNonSquare_Height ||
                A.ImageRenderTarget_DefaultSize != B.ImageRenderTarget_DefaultSize ||
                A.ImageRenderTarget_BackbufferSize != B.ImageRenderTarget_BackbufferSize)
                return false;
        } else if (A.MaskRenderTargetHasImageTexSize[i - 1] != B.MaskRenderTargetHasImageTexSize[i - 1]) {
            return false;
        }
    }
    return Only || A.Stereo3DSwappedEyes[i] == B.Stereo3DSwappedEyes[i];
}

// The order of the masks counts: the same masks in another order are a difference. The size test
// must come first, since the loop indexes B with positions of A.
bool SameShaderMasks(const std::vector<TZRL_ShaderMaskData>& A, const std::vector<TZRL_ShaderMaskData>& B) {
    if (A.size() != B.size())
        return false;
    // The test runs before the decrement, so two masks are visited as 1, 0 and an empty list not
    // at all, without the unsigned index wrapping inside the body.
    for (size_t n = A.size(); n-- > 0;) {
        const TZRL_ShaderMaskData &a = A[n], &b = B[n];
        // RenderStatus is compared as raw bytes, so a member added to it counts without a change
        // here, but one that points to other data would count by its address only.
        if (a.Image != b.Image || a.ImageAspectRatio != b.ImageAspectRatio ||
            a.ImageTextureSize_Square != b.ImageTextureSize_Square || a.ImageTextureSizeX != b.ImageTextureSizeX ||
            a.ImageTextureSizeY != b.ImageTextureSizeY || a.ImageMipmapCount != b.ImageMipmapCount ||
            a.VideoPlayback != b.VideoPlayback || a.RenderTarget != b.RenderTarget || a.Cubemap != b.Cubemap ||
            a.Format != b.Format || std::memcmp(&a.RenderStatus, &b.RenderStatus, sizeof(a.RenderStatus)) != 0)
            return false;
    }
    return true;
}

// The thresholds are compared exactly, without a tolerance. An option added to the mesh processing
// has to be added here too, or changing it will not lead to a reload.
bool SameMeshPostProcessing(const TMesh_PostProcessing_Options& A, const TMesh_PostProcessing_Options& B) {
    return A.Enable_Tangents_Binormals == B.Enable_Tangents_Binormals &&
           A.Mesh_PostProcessing_Compute == B.Mesh_PostProcessing_Compute &&
           A.Mesh_PostProcessing_PartialEdgeThreshold == B.Mesh_PostProcessing_PartialEdgeThreshold &&
           A.Mesh_PostProcessing_SingularPointThreshold == B.Mesh_PostProcessing_SingularPointThreshold &&
           A.Mesh_PostProcessing_NormalEdgeThreshold == B.Mesh_PostProcessing_NormalEdgeThreshold &&
           A.Mesh_PostProcessing_LengthFactor == B.Mesh_PostProcessing_LengthFactor &&
           A.Mesh_PostProcessing_AdjacencyEpsilon == B.Mesh_PostProcessing_AdjacencyEpsilon &&
           A.Mesh_PostProcessing_Optimize == B.Mesh_PostProcessing_Optimize;
}

// Works in two stages: first what defines the font itself, then the text and its arrangement. Only
// ends the comparison after the first stage.
bool SameTextLayout(const TZRL_D3D_ImageValues& A, const TZRL_D3D_ImageValues& B, bool Only) {
    if (A.SurfaceFontType != B.SurfaceFontType)
        return false;
    // Depth and deviation shape 3D glyphs only; for other font types a change to them is ignored.
    if (A.SurfaceFontType == sft3DMesh &&
        (A.SurfaceFont3DDepth != B.SurfaceFont3DDepth || A.SurfaceFontDeviation != B.SurfaceFontDeviation))
        return false;
    if (A.SurfaceFontCharactersOnly != B.SurfaceFontCharactersOnly || A.SurfaceFontHeight != B.SurfaceFontHeight ||
        A.SurfaceFontPitch != B.SurfaceFontPitch || A.SurfaceFontStyle != B.SurfaceFontStyle ||
        !SameText(A.SurfaceFontName, B.SurfaceFontName) ||
        !SameText(A.SurfaceFont_TextSourceFileNameURL, B.SurfaceFont_TextSourceFileNameURL))
        return false;
    // With Only set, "Start" and "Stop" in the same font, height and style count as the same.
    if (Only)
        return true;
    // The text itself counts letter by letter.
    return A.SurfaceFont_Text == B.SurfaceFont_Text && A.SurfaceFontScalingType == B.SurfaceFontScalingType &&
           A.SurfaceFontTextAlignment_X == B.SurfaceFontTextAlignment_X &&
           A.SurfaceFontTextAlignment_Y == B.SurfaceFontTextAlignment_Y &&
           A.SurfaceFont_MaxLineWidth == B.SurfaceFont_MaxLineWidth &&
           A.SurfaceFont_LineSpacing == B.SurfaceFont_LineSpacing &&
           A.SurfaceFont_CharacterSpacing == B.SurfaceFont_CharacterSpacing &&
           A.SurfaceFont_BlankSpacing == B.SurfaceFont_BlankSpacing &&
           A.SurfaceFont_ParserEnabled == B.SurfaceFont_ParserEnabled &&
           A.SurfaceFont_XMLParserEnabled == B.SurfaceFont_XMLParserEnabled &&
           SameText(A.SurfaceFont_XMLTagList, B.SurfaceFont_XMLTagList);
}

} // namespace

// Tells whether two value sets call for the same loaded content. Fields are compared only where
// they have an effect, so a changed shader file is no difference while shader rendering is off.
// Only asks for a looser match that leaves out such things as the shader file, the text, swapped
// eyes and multihead visibility. Streaming media is compared separately in SameImageMedia.
bool SameImageValues(const TZRL_D3D_ImageValues& A, const TZRL_D3D_ImageValues& B, bool Only) {
    if (A.LayoutType != B.LayoutType)
        return false;
    // A plain image uses no mesh, so differing mesh options are ignored for it.
    if (A.LayoutType != qvltImage) {
        if (!SameMeshPostProcessing(A.Mesh_PostProcessingData, B.Mesh_PostProcessingData))
            return false;
        if (A.LayoutType == qvlt3DModel) {
            if (A.ThreeDeeModelLoadOwnTextures != B.ThreeDeeModelLoadOwnTextures ||
                A.ThreeDeeModelAutoScale != B.ThreeDeeModelAutoScale ||
                A.ThreeDeeModelTexCalcOp[0] != B.ThreeDeeModelTexCalcOp[0] ||
                !SameText(A.ThreeDeeModelFile, B.ThreeDeeModelFile) ||
                A.ThreeDeeModelFile_Blend_Count != B.ThreeDeeModelFile_Blend_Count ||
                !SameText(A.ThreeDeeModelFile_Blend[0], B.ThreeDeeModelFile_Blend[0]))
                return false;
        } else if (A.LayoutType == qvltText && !SameTextLayout(A, B, Only)) {
            return false;
        }
    }
    if (A.ImageToDraw != B.ImageToDraw || A.CurvilinearProjection != B.CurvilinearProjection ||
        A.ShaderRendering != B.ShaderRendering)
        return false;
    if (A.ShaderRendering) {
        // Only lets the effect differ, but render targets, masks and shadow map data still have to
        // match.
        if (!Only && (!SameText(A.ShaderFile, B.ShaderFile) || !SameText(A.ShaderTechniqueToUse, B.ShaderTechniqueToUse)))
            return false;
        if (!(A.ShaderRendertargetData == B.ShaderRendertargetData) || !SameShaderMasks(A.ShaderMasks, B.ShaderMasks) ||
            A.ShaderLightShadowMap_Load2DMap != B.ShaderLightShadowMap_Load2DMap ||
            A.ShaderLightShadowMap_LoadCubeMap != B.ShaderLightShadowMap_LoadCubeMap ||
            !(A.ShaderLightShadowMap_Data == B.ShaderLightShadowMap_Data))
            return false;
    }
    if (A.LoadThumbnail != B.LoadThumbnail || A.ImageBordered != B.ImageBordered || A.Appearance != B.Appearance)
        return false;
    // Both sides are asked here because the levels are compared only further down; at this point A
    // may have no source while B has one.
    if ((LevelHasSource(A, 0) || LevelHasSource(B, 0)) &&
        (A.NumSubQuadersPerTextureX != B.NumSubQuadersPerTextureX ||
         A.NumSubQuadersPerTextureY != B.NumSubQuadersPerTextureY ||
         A.ImageWorldAspectRatio != B.ImageWorldAspectRatio || A.ImageTouchFromOutside != B.ImageTouchFromOutside))
        return false;
    if (A.ZImage != B.ZImage)
        return false;
    for (size_t i = 0; i < 3; ++i)
        if (!SameLevel(A, B, i, Only))
            return false;
    return Only || A.MultiheadVisibility == B.MultiheadVisibility;
}

// Counterpart of SameImageValues for the streaming source. Two different description objects can
// still be equal, since the services compare what they describe and not their addresses.
bool SameImageMedia(const TZRL_D3D_ImageValues& A, const TZRL_D3D_ImageValues& B, bool Only,
                    TZRL_ImageObjectMediaServices& Services) {
    if (A.VideoPlayback != B.VideoPlayback)
        return false;
    TZRL_StreamingMediaDataObject* a = A.StreamingMediaDataObject_PTR;
    TZRL_StreamingMediaDataObject* b = B.StreamingMediaDataObject_PTR;
    // The playback flags are known to be equal here, so those of A stand for both. When no level
    // plays video, differing descriptions do not matter.
    if ((!a && !b) || (!A.VideoPlayback[0] && !A.VideoPlayback[1] && !A.VideoPlayback[2]))
        return true;
    // Exactly one side has a description here, which is a difference while video is played.
    if (!a || !b)
        return false;
    return Services.SameMediaDescriptions(a, b, Only);
}

// Built on the first call, which the language makes thread-safe, and shared by the images whose
// renderer offers no media services.
TZRL_ImageObjectMediaServices& DefaultImageObjectMediaServices() {
    static TZRL_ImageObjectMediaServices services;
    return services;
}

// ---------------------------------------------------------------------------

TZRL_D3D_Image::TZRL_D3D_Image(TZRL_D3D_Renderer* AAssigned_Renderer, TZRL_Object_Drawer* aAssigned_ObjectDrawer)
    : TZRL_D3D_Object(aAssigned_ObjectDrawer, AAssigned_Renderer,
                      aAssigned_ObjectDrawer ? aAssigned_ObjectDrawer->Address() : -1),
      FAssigned_ObjectDrawer(aAssigned_ObjectDrawer) {
    // Both slots start with the same nil snapshot, so readers find a valid pointer from the start
    // and a new object compares as having nothing to load.
    const auto nil = std::make_shared<const TZRL_D3D_ImageValues>(Image_Nil_Values);
    FAssigned_Values = nil;
    FNext_Values = nil;
    FTextureSizeX = FTextureUsedSizeX = nil->ImageTextureSizeX[0];
    FTextureSizeY = FTextureUsedSizeY = nil->ImageTextureSizeY[0];
    // Each subquader is two triangles of three vertexes: 2 by 2 subquaders give 4, which makes 8
    // triangles and 24 vertexes.
    FNumSubQuadersPerTexture = nil->NumSubQuadersPerTextureX * nil->NumSubQuadersPerTextureY;
    FNumTrianglesPerTexture = 2 * FNumSubQuadersPerTexture;
    FNumVertexesPerTexture = 6 * FNumSubQuadersPerTexture;
}

TZRL_D3D_Image::~TZRL_D3D_Image() {
    // Off the renderer's list first, and not freed while the loader holds it.
    if (FAssigned_Renderer)
        FAssigned_Renderer->WithdrawReferencedObjectAndWait(this);
    // An exception must not leave the destructor, as that would end the program, so it is logged
    // here.
    try {
        // UnloadObject enters the area again, as does SetAssigned_Values inside it, so the area
        // must allow nested entry by the same thread.
        Enter_ObjectAccessArea(ZRL_WaitInfinite);
        UnloadObject(false);
        Leave_ObjectAccessArea();
    } catch (const std::exception& e) {
        const TZRL_Object_Drawer* drawer = FAssigned_ObjectDrawer.load();
        RendererLog(QStringLiteral("TZRL_D3D_Image[") +
                    (drawer ? QString::number(drawer->Address()) : QStringLiteral("NIL")) +
                    QStringLiteral("].Destroy exception: ") + QString::fromUtf8(e.what()));
    }
}

// The renderer's video manager serves when it also implements the media interface. A missing
// renderer, a missing manager or one without that interface falls back to the default, so callers
// need no null check.
TZRL_ImageObjectMediaServices& TZRL_D3D_Image::Media() const {
    if (FAssigned_Renderer)
        if (auto* services = dynamic_cast<TZRL_ImageObjectMediaServices*>(FAssigned_Renderer->FVideoObjectsManager.get()))
            return *services;
    return DefaultImageObjectMediaServices();
}

// Only the shared pointer is copied under the lock. The caller's snapshot stays alive and
// unchanged even when another thread swaps in new values right after.
TZRL_D3D_Image::TValuesPtr TZRL_D3D_Image::Next_Values() const {
    std::lock_guard<std::mutex> lock(FValuesLock);
    return FNext_Values;
}

// Call this once and keep working on the result; a second call may return a newer snapshot, and
// fields from both would not belong together.
TZRL_D3D_Image::TValuesPtr TZRL_D3D_Image::Assigned_Values() const {
    std::lock_guard<std::mutex> lock(FValuesLock);
    return FAssigned_Values;
}

// Gives the values that are really drawn: those of the lending image when this one borrows. The
// loan is followed one step only, and the two value locks are held one after the other, not
// together.
TZRL_D3D_Image::TValuesPtr TZRL_D3D_Image::Used_Values() const {
    TValuesPtr assigned = Assigned_Values();
    if (assigned && assigned->ImageToDraw && assigned->ImageToDraw != this)
        return assigned->ImageToDraw->Assigned_Values();
    return assigned;
}

// Stores the wanted values, works out whether they show anything and requests a load or unload if
// they differ from what is loaded. Handing over equal values to a loaded object draws no new ID
// and at most refreshes its player.
void TZRL_D3D_Image::SetNext_Values(const TZRL_D3D_ImageValues& Value) {
    if (Renderer_ShutdownInProgress())
        return;
    // The frame hands values over and must not wait for a load, which holds
    // the access area for as long as it takes: then the values are handed
    // over as a newer update, which the load gives way to (it ends as
    // overtaken and the loader loads the object again), without comparing
    // them with the values being loaded.
    const bool entered = Enter_ObjectAccessArea(0);
    // A borrowing drawer's own image shows nothing while it draws this one.
    TZRL_Object_Drawer* shower = FAssigned_ObjectDrawer.load();
    // The test against this also ends the recursion: a local image shown by its own drawer does
    // not pass the nil values on again.
    if (shower && shower != FParent_Keeper && shower->LocalImage() && shower->LocalImage() != this)
        shower->LocalImage()->SetNext_Values(Image_Nil_Values);
    // The copy is made before the lock is taken, so readers wait only for a pointer swap.
    auto next = std::make_shared<const TZRL_D3D_ImageValues>(Value);
    {
        std::lock_guard<std::mutex> lock(FValuesLock);
        FNext_Values = next;
    }
    TZRL_ImageObjectMediaServices& media = Media();
    // Having data means differing from the nil values; the two special cases below then correct
    // this for streams.
    bool hasData = !SameImageValues(*next, Image_Nil_Values, false);
    const auto facts = media.MediaFacts(next->StreamingMediaDataObject_PTR);
    const bool anyVideo = next->VideoPlayback[0] || next->VideoPlayback[1] || next->VideoPlayback[2];
    const bool anyRenderTarget = next->RenderTarget[0] || next->RenderTarget[1] || next->RenderTarget[2];
    const bool anyImage = next->Image[0] || next->Image[1] || next->Image[2];
    // Video without a source shows nothing.
    if (hasData && next->LayoutType == qvltImage && anyVideo && next->StreamingMediaDataObject_PTR &&
        facts.StreamVideo && facts.SourceNameEmpty && !anyRenderTarget && !anyImage)
        hasData = false;
    // A live audio stream is content of its own.
    if (!hasData && next->StreamingMediaDataObject_PTR && facts.StreamAudio && facts.UseLiveClock)
        hasData = true;
    SetHas_AssignedData(hasData);
    const TValuesPtr assigned = Assigned_Values();
    // Without the access area the first test already decides, so the media descriptions are not
    // compared while another thread may be changing them. A has-data flag that differs from the
    // loaded flag covers both directions: new content to load, and nil values for an object still
    // loaded.
    if (!entered || hasData != FObjectLoaded.load() || !SameImageValues(*next, *assigned, false) ||
        !SameImageMedia(*next, *assigned, false, media)) {
        // The new ID no longer matches the actual one, which marks the object as pending until a
        // load or unload catches up.
        FForcedObjectID = NewObjectID();
        Force_UpdateObject(LoadTimeStamp.load(), false, false);
        if (FAssigned_Renderer)
            LoadTickCountStamp = FAssigned_Renderer->Clock().NowMS();
    } else if (hasData && FObjectLoaded.load() && FAV_LoopAndPlaylist_Player && next->StreamingMediaDataObject_PTR) {
        // The content is equal, but the description may be a different object, so the running
        // player is given the current one instead of being restarted.
        media.ForcePlayerDataUpdate(FAV_LoopAndPlaylist_Player, next->StreamingMediaDataObject_PTR);
    }
    if (entered)
        Leave_ObjectAccessArea();
}

// Records what is loaded. Unlike SetNext_Values it waits for the area. The swap is the last step,
// so after an exception the earlier assigned values are still in place.
void TZRL_D3D_Image::SetAssigned_Values(const TZRL_D3D_ImageValues& Values) {
    if (!Enter_ObjectAccessArea(ZRL_WaitInfinite))
        return;
    TZRL_Object_Drawer* shower = FAssigned_ObjectDrawer.load();
    // Declared outside the try block so that the drawer's area is also left after an exception,
    // and only if it was entered.
    bool showerEntered = false;
    try {
        if (Values.StreamingMediaDataObject_PTR)
            Media().CheckForUpdate(Values.StreamingMediaDataObject_PTR);
        // The order is the object's own area first, then the drawer's, as in UnloadObject; taking
        // them the other way round elsewhere could deadlock.
        showerEntered = shower && shower->ObjectAccessArea_Enter(ZRL_WaitInfinite);
        auto assigned = std::make_shared<const TZRL_D3D_ImageValues>(Values);
        std::lock_guard<std::mutex> lock(FValuesLock);
        FAssigned_Values = std::move(assigned);
    } catch (const std::exception& e) {
        RendererLog(QStringLiteral("TZRL_D3D_Image.SetAssigned_Values() Exception: ") + QString::fromUtf8(e.what()));
    }
    if (showerEntered)
        shower->ObjectAccessArea_Leave();
    Leave_ObjectAccessArea();
}

// Snapshots are shared and read without a lock, so they are not edited: a copy without the pointer
// takes the place of the old one. If both slots shared one snapshot they have separate copies
// afterwards, which is harmless as values are compared by content.
void TZRL_D3D_Image::ClearStatisticsPointers() {
    std::lock_guard<std::mutex> lock(FValuesLock);
    for (TValuesPtr* slot : {&FAssigned_Values, &FNext_Values})
        if (*slot && (*slot)->Statistics_Pointer) {
            auto copy = std::make_shared<TZRL_D3D_ImageValues>(**slot);
            copy->Statistics_Pointer = nullptr;
            *slot = std::move(copy);
        }
}

// Returns true when there is something to do. CheckWithinLoader lets an object with data count as
// loaded before FObjectLoaded is set: with data, equal IDs and equal values, the result is then
// false, while without the flag it is true.
bool TZRL_D3D_Image::Can_UpdateObject(bool CheckWithinLoader) {
    const TValuesPtr next = Next_Values();
    const TValuesPtr assigned = Assigned_Values();
    const bool hasData = FHas_AssignedData.load();
    const bool idle = IDsEqual() && hasData == (FObjectLoaded.load() || CheckWithinLoader) &&
                      (!hasData || (SameImageValues(*next, *assigned, false) &&
                                    SameImageMedia(*next, *assigned, false, Media())));
    // A new ID is drawn only if none is pending, so repeated polling does not keep replacing a
    // request already made.
    if (!idle && IDsEqual())
        FForcedObjectID = NewObjectID();
    return !idle;
}

// Without a renderer the result is a default QSize, which is invalid with -1 by -1 and so differs
// from any real viewport.
QSize TZRL_D3D_Image::RenderTargetViewportSize() const {
    if (!FAssigned_Renderer)
        return {};
    return FAssigned_Renderer->BackbufferViewportSize();
}

bool TZRL_D3D_Image::NeedsToLoadObject_BecauseViewportSizeChanged() {
    // A loaded render target sized from the backbuffer is made again when
    // the viewport it was sized from changed.
    if (!FObjectLoaded.load())
        return false;
    const TValuesPtr v = Assigned_Values();
    // Only the render target of level 0 is considered, and only if its size follows the
    // backbuffer. Going from 1920 by 1080 to 1280 by 720 then asks for a reload, while a target
    // with other sizing stays.
    if (!v->RenderTarget[0] || !(v->ImageRenderTarget_BackbufferSize || v->ImageRenderTarget_DefaultSize))
        return false;
    return RenderTargetViewportSize() != mViewportSize;
}

bool TZRL_D3D_Image::NeedsToLoadObject() {
    // The comparisons read the media descriptions the values point at. A
    // freed load command takes its description out of the values under the
    // access area, so the loader compares under it too; while another thread
    // holds it, the load itself decides under the area.
    if (FParent_Keeper) {
        // The wait is bounded. A miss answers true, so a change is not overlooked, at the price of
        // a load that may find nothing to do.
        if (!Enter_ObjectAccessArea(50))
            return true;
        // Leaves the area on both results and on an exception, and only after the comparison in
        // the return statement has finished.
        struct TLeave {
            TZRL_D3D_Image* Image;
            ~TLeave() { Image->Leave_ObjectAccessArea(); }
        } leave{this};
        return !LoadBackingOff() && NeedsToLoadObject_Compare();
    }
    // A load that failed waits for its pause to end (or its values or files
    // to change).
    return !LoadBackingOff() && NeedsToLoadObject_Compare();
}

bool TZRL_D3D_Image::NeedsToLoadObject_Compare() {
    const TValuesPtr assigned = Assigned_Values();
    // A borrowing image that is not loaded yet waits until the lending image has data; without
    // this it would be reported again and again with nothing to draw.
    if (!FObjectLoaded.load() && assigned->ImageToDraw && !assigned->ImageToDraw->Has_AssignedData())
        return false;
    const bool result = FHas_AssignedData.load() != FObjectLoaded.load() || Can_UpdateObject(false) ||
                        NeedsToLoadObject_BecauseViewportSizeChanged();
    // Can_UpdateObject draws an ID for the cases it finds itself. A changed viewport is found
    // outside it, with equal values and equal IDs, so the request has to be marked here.
    if (result && IDsEqual())
        FForcedObjectID = NewObjectID();
    return result;
}

void TZRL_D3D_Image::Assign_Nil() {
    // As a values hand-over: a load in progress is overtaken, not waited for.
    const bool entered = Enter_ObjectAccessArea(0);
    // If the drawer switches back to its local image, the nil values go to that image and this one
    // keeps its own, since it may be lent out.
    auto* drawer = dynamic_cast<TZRL_Object_Drawer*>(FAssigned_Keeper.load());
    if (drawer && drawer->ScreenImageToLocal()) {
        if (TZRL_D3D_Image* own = drawer->ScreenImage())
            own->Assign_Nil();
    } else {
        SetNext_Values(Image_Nil_Values);
        TZRL_D3D_Object::Assign_Nil();
    }
    if (entered)
        Leave_ObjectAccessArea();
}

// Makes the next drawing count as the first one again, so that surfaces and shadow maps are
// cleared and postprocessed anew.
void TZRL_D3D_Image::ResetFrameFlags() {
    FIsFirstTimeDrawingInThisFrame[0] = true;
    FIsFirstTimeDrawingInThisFrame[1] = true;
    FShaderLightShadowMap_TextureCleared = 0;
    FShaderLightShadowMap_CubeTextureCleared = false;
    FShaderLightShadowMap_TexturePostprocessed = false;
    FShaderLightShadowMap_CubeTexturePostprocessed = false;
    // Relaxed order is enough, as each mark stands alone and publishes no other data.
    for (auto& eye : FRendertargetSurfaceCleared)
        for (std::atomic<bool>& cleared : eye)
            cleared.store(false, std::memory_order_relaxed);
}

// Without a reset the first reloaded source settles the answer. With a reset the loop has to visit
// all four, or with sources 0 and 2 reloaded the mark on 2 would remain and report the same reload
// again.
bool TZRL_D3D_Image::AnyImageReloaded(const TZRL_D3D_ImageValues& aValues, bool ResetReloadedState) {
    bool any = false;
    for (TZRL_Bitmap* source : {aValues.Image[0], aValues.Image[1], aValues.Image[2], aValues.ZImage}) {
        if (!source || !source->Reloaded)
            continue;
        if (!ResetReloadedState)
            return true;
        // The mark belongs to the bitmap, not to this object, so whoever resets it has to act on
        // the result.
        source->Reloaded = false;
        any = true;
    }
    return any;
}

// Looks at the first eye only. Level 0 is the image, levels 1 and 2 are masks 0 and 1, and other
// numbers, negative ones included, give false.
bool TZRL_D3D_Image::IsTextureThereForTexLevel(int32_t TexLevel) const {
    if (TexLevel == 0)
        return !FTextures[0].empty();
    if (TexLevel == 1 || TexLevel == 2)
        return static_cast<bool>(FMaskTexture[0][static_cast<size_t>(TexLevel - 1)]);
    return false;
}

// The text has a lock of its own, so reading it does not have to wait for a load that holds the
// access area.
QString TZRL_D3D_Image::SurfaceFont_TextData() const {
    std::lock_guard<std::mutex> lock(FSurfaceFont_TextData_CS);
    return FSurfaceFont_TextData;
}

void TZRL_D3D_Image::SetSurfaceFont_TextData(const QString& Value) {
    std::lock_guard<std::mutex> lock(FSurfaceFont_TextData_CS);
    FSurfaceFont_TextData = Value;
}

void TZRL_D3D_Image::HandBackPlayers() {
    TZRL_ImageObjectMediaServices& media = Media();
    UnloadStep(QStringLiteral("Stop_AV_LoopAndPlaylist_Player()"), [&] {
        // The member is cleared before the stop call, so even if stopping throws, no pointer to
        // the player is left to be stopped twice. The second player has its own step and is handed
        // back either way.
        TZRL_AV_LoopAndPlaylist_Player* player = FAV_LoopAndPlaylist_Player;
        FAV_LoopAndPlaylist_Player = nullptr;
        if (player)
            media.Stop_AV_LoopAndPlaylist_Player(player);
    });
    UnloadStep(QStringLiteral("StopVideoOnTexturePlayer()"), [&] {
        IZRL_PooledVideoPlayer* player = FVideoOnTexture_Player;
        FVideoOnTexture_Player = nullptr;
        if (player)
            media.StopVideoOnTexturePlayer(player);
    });
}

// The handle is emptied afterwards, so calling this again for the same slot does nothing.
void TZRL_D3D_Image::ReleaseTexture(gl::TTextureHandle& Texture) {
    if (!Texture)
        return;
    if (FAssigned_Renderer)
        FAssigned_Renderer->ReleaseTexture(Texture, ReleaseDelayMS);
    Texture = {};
}

void TZRL_D3D_Image::ReleaseBuffer(gl::TBufferHandle& Buffer) {
    if (!Buffer)
        return;
    if (FAssigned_Renderer)
        FAssigned_Renderer->ReleaseVertexbuffer(Buffer, ReleaseDelayMS);
    Buffer = {};
}

// Runs one part of the unload and logs whatever it throws, so a failing step does not keep the
// later ones from releasing their resources.
template <typename F> void TZRL_D3D_Image::UnloadStep(const QString& Name, F&& Step) {
    QString message;
    try {
        Step();
        return;
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("unknown exception");
    }
    // A name with the class prefix is a complete log text and must bring its own separator. Others
    // are wrapped: "Release_Masks" at address 3 logs as
    // TZRL_D3D_Image.UnLoadObject(Address[3]).Release_Masks exception: and the message.
    if (Name.startsWith(QLatin1String("TZRL_D3D_Image.")))
        RendererLog(Name + message);
    else
        RendererLog(QStringLiteral("TZRL_D3D_Image.UnLoadObject(Address[") + QString::number(Address()) +
                    QStringLiteral("]).") + Name + QStringLiteral(" exception: ") + message);
}

void TZRL_D3D_Image::UnloadObject(bool ForcedUnload) {
    // Players and the effect are asked for separately, because they can be present without the
    // loaded flag and would otherwise be left behind.
    if (!ForcedUnload && !FObjectLoaded.load() && IDsEqual() && !FAV_LoopAndPlaylist_Player &&
        !FVideoOnTexture_Player && !UsedEffect)
        return;
    // Kept as a local string because the object may be freed at the end of this method, and the
    // log in the catch block must not touch a member then.
    const QString address = QString::number(Address());
    try {
        // Cleared before waiting for the area, so threads that check the flag stop taking the
        // object for loaded at once.
        FObjectLoaded = false;
        const auto start = std::chrono::steady_clock::now();
        RendererLog(QStringLiteral("Unloading Dev[") + address + QStringLiteral("]..."));
        Enter_ObjectAccessArea(ZRL_WaitInfinite);
        HandBackPlayers();
        // Only the assigned values become nil. The next values stay, so an object that still has
        // data differs from its assigned state and is loaded again.
        UnloadStep(QStringLiteral("SetAssigned_Values(Image_Nil_Values)"), [&] { SetAssigned_Values(Image_Nil_Values); });
        UnloadStep(QStringLiteral("Reset_Vertexbufferdescripions"), [&] {
            FHWVertexBufferNumVertices = FHWVertexBufferToDrawDataPos = FHWVertexBufferToDrawDataIndex =
                FHWVertexBufferToDrawDataSize = 0;
        });
        UnloadStep(QStringLiteral("TZRL_D3D_Image.UnloadObject.ReleaseVertexBuffers() Exception: "), [&] {
            ReleaseBuffer(FObjectTriangleListSWVertexBuffer);
            ReleaseBuffer(FTransformedVertexBufferVBuff);
            ReleaseBuffer(FHWVertexBufferToDrawVBuff_InUse);
            ReleaseBuffer(FHWVertexBufferToDrawVBuff_Dynamic);
            ReleaseBuffer(FHWVertexBufferToDrawVBuff_Static);
        });
        UnloadStep(QStringLiteral("Release_TriangleList"), [&] {
            FObjectTriangleList.clear();
            FObjectTriangleList_AdditionalInfos.clear();
            FObjectTriangleList_YXSortedIndexes.clear();
        });
        UnloadStep(QStringLiteral("Reset_Vars"), [&] {
            FTextureCount = Used_DrawnTexStages = FNumTexturesX = FNumTexturesY = FNumTrianglesX = FNumTrianglesY =
                FTriangleListCount = FVertexListCount = FModelVertexListSize = FTransformedVertexListSize = 0;
        });
        UnloadStep(QStringLiteral("Release_Shadermasks"), [&] {
            // Each handle goes to the renderer before the list is cleared; clearing alone would
            // skip the delayed release.
            for (auto& t : FShaderMask_Texture)
                ReleaseTexture(t);
            FShaderMask_Texture.clear();
            for (auto& t : FShaderMask_Cubemap)
                ReleaseTexture(t);
            FShaderMask_Cubemap.clear();
            FShaderMask_SurfaceDesc.clear();
            FShaderMask_Surface_Cleared.clear();
        });
        UnloadStep(QStringLiteral("Release_Rendertargets"), [&] {
            for (size_t eye = 0; eye < 2; ++eye) {
                for (auto& t : FTextures[eye])
                    ReleaseTexture(t);
                FTextures[eye].clear();
                for (size_t level = 0; level < 3; ++level)
                    ReleaseRenderTargetResources(eye, level);
            }
            // These entries are only reset, not released; the textures were handed back from their
            // own lists above.
            UsedTextureForTexLevel.fill({});
            FRendertargetMotionBlurFormat.fill(D3DFMT_UNKNOWN);
            FRendertargetDepthBufferFormat.fill(D3DFMT_UNKNOWN);
        });
        UnloadStep(QStringLiteral("Release_Masks"), [&] {
            for (auto& eye : FMaskTexture)
                for (auto& t : eye)
                    ReleaseTexture(t);
            FUsed_NumMipMaps.fill(1);
        });
        UnloadStep(QStringLiteral("Release_ShaderRendertargets"), [&] { ReleaseShaderResources(); });
        // The light effect and its drawer belong to what was loaded: a later
        // lights pass must not reach an effect or drawer that went away (the
        // shadow maps went with the shader resources).
        UnloadStep(QStringLiteral("Release_ShaderlightShadowmaps"), [&] {
            Lights_ShaderEffect = nullptr;
            Lights_ShaderZRL_Object_Drawer = nullptr;
        });
        UnloadStep(QStringLiteral("Release_3DModel"), [&] { Release3DModel(); });
        UnloadStep(QStringLiteral("Release_SurfaceFont"), [&] {
            if (FZRLFont)
                FZRLFont->Reference_ReleaseAndNil(FZRLFont);
        });
        UnloadStep(QStringLiteral("Release_TextData"), [&] {
            // The lock is taken directly so that the text and its request flag change together;
            // SetSurfaceFont_TextData takes the same lock and must not be called in here.
            std::lock_guard<std::mutex> lock(FSurfaceFont_TextData_CS);
            FSurfaceFont_TextData.clear();
            FSurfaceFont_TextData_RequestedAsNETClient = false;
        });
        // The recorded states and the effect were made for the unloaded
        // content; the next preparation records them anew.
        UnloadStep(QStringLiteral("TZRL_D3D_Image.UnloadObject.ReleaseStateblocks() Exception: "), [&] {
            FRenderStateBlock = 0;
            UsedEffect = nullptr;
        });
        UnloadStep(QStringLiteral("UpdateStatistics"), [&] {
            TZRL_Object_Drawer* shower = FAssigned_ObjectDrawer.load();
            const bool entered = shower && shower->ObjectAccessArea_Enter(ZRL_WaitInfinite);
            ClearStatisticsPointers();
            if (entered)
                shower->ObjectAccessArea_Leave();
        });
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        RendererLog(QStringLiteral("Unloading Dev[") + address + QStringLiteral("] OK in ") +
                    QString::number(ms, 'f', 3) + QStringLiteral("ms"));
        // Level IDs mark the request as dealt with. Whether a load follows is then up to the
        // has-data flag and the value comparison.
        FActualObjectID.store(FForcedObjectID.load());
        // The keeper is picked while the area is still held, and only for an object without data;
        // one that still has data keeps its reference for the next load.
        TZRL_Object_Keeper* keeper = FHas_AssignedData.load() ? nullptr : FParent_Keeper;
        Leave_ObjectAccessArea();
        // Last: an unused permanent object may be freed with its keeper here.
        if (keeper)
            keeper->CheckRemoveReference();
    } catch (const std::exception& e) {
        RendererLog(QStringLiteral("TZRL_D3D_Image(Address[") + address + QStringLiteral("]).Unload exception: ") +
                    QString::fromUtf8(e.what()));
    }
}

} // namespace marlith
