#pragma once

// One named warp: a point set plus the settings that turn it into a render
// mesh (grid resolution, blend type, depth buffer) and the warp's own view
// transform (zoom, stretch, pan, keystone). Each warp lives in one INI file
// in the warp folder; ordinary warps end in ".KTR_Warp", soft-edge warps (which
// bend the soft-edge blend of one side of a head) in ".KTR_Softedge_warp".
//
// Warps are created and looked up by name through the warp manager. Loading
// and saving run under the renderer's rendering lock, so a warp never changes
// while the render thread draws it; the calculation's callers hold that lock.

#include "core/Globale_Definitionen_FileTypes.h"
#include "multihead/ZRL_Multihead_EditorView.h"
#include "multihead/ZRL_Warp_Points.h"
#include "render/devices/ZRL_Renderer_Types.h"

#include <QString>
#include <functional>
#include <atomic>
#include <cstdint>
#include <memory>

namespace marlith {

// The largest mesh resolution per axis: the editors make no larger one, and
// a warp file asking for more is refused.
inline constexpr int32_t WarpGridResolution_MAX = 1024;


class TZRL_WarpConfiguration_Manager;

class TZRL_WarpConfiguration {
public:
    // Loads FromFileName (ContentOnly); a missing file is written with the
    // default content. Manager may be nil (no rendering lock, version 1.02).
    TZRL_WarpConfiguration(TZRL_WarpConfiguration_Manager* Assigned_Manager, const QString& FromFileName,
                           TZRL_WarpType WarpType);
    ~TZRL_WarpConfiguration();
    TZRL_WarpConfiguration(const TZRL_WarpConfiguration&) = delete;
    TZRL_WarpConfiguration& operator=(const TZRL_WarpConfiguration&) = delete;

    // True when the file was read. A missing file is written with the
    // current content (and false returned); a file of another version
    // changes nothing.
    bool Load(const QString& SourceFileName, bool ContentOnly);
    // True when the file was written. A name without the type's ending gets
    // it; an existing file is replaced only with NoOverwriteWarning or when
    // the operator agrees.
    bool Save(const QString& DestFileName, bool NoOverwriteWarning);
    // The file name without folder and without everything from its last "."
    // (unless that "." is the first character).
    QString GetName() const;
    QString Name() const { return GetName(); }

    // Back to the default point set; marks every render mesh for a rebuild.
    void ClearPoints();
    // Marks the render meshes: for a full rebuild (RecalcMesh) or for a
    // state update. The render side compares the tags with what it built.
    void ForceRecalcAll(bool RecalcMesh);
    uint32_t MeshRebuildTag() const { return FMeshRebuildTag.load(); }
    uint32_t StateUpdateTag() const { return FStateUpdateTag.load(); }

    // ---- Calculation --------------------------------------------------------
    // Position on the border line starting at the corner BezierLine, at
    // Factor (0 at the start corner, 1 at the next corner).
    TD3DVector BezierLinePositionAt(float Factor, const TZRL_WarpBezierPoint& BezierLine) const;
    // Warped position of the grid position (FactorX, FactorY), leaving out
    // the additional point AddPoint_ToIgnore (nil: none).
    void CalcVertexFor(float FactorX, float FactorY, TD3DVector& rVertex,
                       const TZRL_WarpBezierPoint* AddPoint_ToIgnore) const;
    // Position and texture coordinate of a grid position. FullStateRender is
    // true for the editor view; the output pass (false) enlarges the picture
    // by the output viewport offset (SetOutputViewportOffset).
    void CalcWarpVertexFor(float FactorX, float FactorY, TZRL_D3D_Warp_Vertex& ResultVertex,
                           bool FullStateRender, const TZRL_WarpBezierPoint* AddPoint_ToIgnore) const;
    // Orders the border lines, normalises every control vector by its length
    // flags and computes the editor handles.
    bool CalculateWarpPoints();
    // The output pass enlarges the picture by OffsetPixels on every side of
    // a viewport texture of Width x Height pixels.
    void SetOutputViewportOffset(int32_t OffsetPixels, int32_t Width, int32_t Height);

    // ---- Properties ---------------------------------------------------------
    TZRL_WarpConfiguration_Manager* Assigned_Manager() const { return FAssigned_Manager; }
    bool IsDirty() const { return FIsDirty; }
    void SetIsDirty(bool Value) { FIsDirty = Value; }
    const QString& FileName() const { return FFileName; }
    TZRL_WarpType WarpType() const { return FWarpType; }
    void SetWarpType(TZRL_WarpType Value);
    const TFileTypeDescr& Ending() const { return FEnding; }
    int32_t GridResolutionX() const { return FGridResolutionX; }
    int32_t GridResolutionY() const { return FGridResolutionY; }
    void SetGridResolutionX(int32_t Value);
    void SetGridResolutionY(int32_t Value);
    TZRL_MeshCalcType WarpCalcType() const { return FWarpCalcType; }
    void SetWarpCalcType(TZRL_MeshCalcType Value);
    bool UseDepthBuffer() const { return FUseDepthBuffer; }
    void SetUseDepthBuffer(bool Value) { FUseDepthBuffer = Value; }
    float WarpView_Zoom() const { return FWarpView_Zoom; }
    float WarpView_Stretch() const { return FWarpView_Stretch; }
    float WarpView_PanX() const { return FWarpView_PanX; }
    float WarpView_PanY() const { return FWarpView_PanY; }
    float WarpView_KeyStoneX() const { return FWarpView_KeyStoneX; }
    float WarpView_KeyStoneY() const { return FWarpView_KeyStoneY; }
    float WarpView_KeyStoneZ() const { return FWarpView_KeyStoneZ; }
    void SetWarpView_Zoom(float Value) { SetView(FWarpView_Zoom, Value); }
    void SetWarpView_Stretch(float Value) { SetView(FWarpView_Stretch, Value); }
    void SetWarpView_PanX(float Value) { SetView(FWarpView_PanX, Value); }
    void SetWarpView_PanY(float Value) { SetView(FWarpView_PanY, Value); }
    void SetWarpView_KeyStoneX(float Value) { SetView(FWarpView_KeyStoneX, Value); }
    void SetWarpView_KeyStoneY(float Value) { SetView(FWarpView_KeyStoneY, Value); }
    void SetWarpView_KeyStoneZ(float Value) { SetView(FWarpView_KeyStoneZ, Value); }

    TZRL_WarpBezierScreen& WarpBezierScreen() { return *FWarpBezierScreen; }
    const TZRL_WarpBezierScreen& WarpBezierScreen() const { return *FWarpBezierScreen; }
    TZRL_WarpBezierPoint* TopLine() { return &FWarpBezierScreen->TopLine; }
    TZRL_WarpBezierPoint* RightLine() { return &FWarpBezierScreen->RightLine; }
    TZRL_WarpBezierPoint* BottomLine() { return &FWarpBezierScreen->BottomLine; }
    TZRL_WarpBezierPoint* LeftLine() { return &FWarpBezierScreen->LeftLine; }
    TZRL_WarpBezierPoint* FirstAdditionalPoint() { return FWarpBezierScreen->AdditionalPoints; }

    // Editor state the calculation reads (the coupling of control vectors
    // applies while a point is selected, steered by the dragged handle).
    TZRL_WarpBezierPoint* Selected_WarpPoint() const { return FSelected_WarpPoint; }
    // Selecting a point other than a corner leaves the texture mode.
    void SetSelected_WarpPoint(TZRL_WarpBezierPoint* Value);
    TZRL_WarpPointSelectionType Edited_WarpPointType() const { return FEdited_WarpPointType; }
    TZRL_WarpPointSelectionType Selected_WarpPointType() const { return FEdited_WarpPointType; }
    void SetEdited_WarpPointType(TZRL_WarpPointSelectionType Value) { FEdited_WarpPointType = Value; }
    TZRL_WarpBezierPoint* Edited_WarpPoint() const { return FEdited_WarpPoint; }
    TZRL_WarpBezierPoint* MouseOver_WarpPoint() const { return FMouseOver_WarpPoint; }
    TZRL_WarpPointSelectionType MouseOver_WarpPointType() const { return FMouseOver_WarpPointType; }
    // The texture corner of the selected corner; nil for any other point.
    TZRL_WarpBezierTexPoint* Selected_WarpTexPoint();

    // Appends an additional point at the grid centre with anchors 0.25 away
    // on each side and the smooth fall-off.
    TZRL_WarpBezierPoint* AddAdditionalPointAtCentre() { return AddAdditionalPoint({0, 0, 0}); }

    // ---- Editing (ZRL_Warp_Editing.cpp) ---------------------------------------
    // One mouse message of the editor window (WM_MOUSEMOVE ... WM_MBUTTONUP):
    // hovering, grabbing and dragging handles, panning and centring the
    // editor view, inserting points by double-click and deleting the selected
    // one by double-clicking its handle. True when the view must be redrawn.
    // The points change under the rendering lock; a question is asked only
    // after the lock was given back.
    bool ProccessMouseEditing(const TZRL_EditorMouseInput& Input, uint32_t Msg);
    // Appends an additional point at the editor position Position: its grid
    // position is (x + 0.5, 0.5 - y), its anchors 0.25 away on each side.
    TZRL_WarpBezierPoint* AddAdditionalPoint(const TD3DVector& Position);
    // Deletes the selected line or additional point after the operator
    // agreed (Yes also on time-out); a selected corner is only deselected.
    // True when the view must be redrawn.
    bool DeleteSelectedWarpPoint();
    // The border point after which a new line point at Position belongs,
    // with its factor along that line; nil when no sample of the four lines
    // lies within MaxDistance.
    TZRL_WarpBezierPoint* FindNearestBorderWarpPoint(float& NewSourceFactor, const TD3DVector& Position,
                                                     float MaxDistance);
    // The first corner reached from StartPoint along NextPoint (StartPoint
    // itself when it is a corner).
    TZRL_WarpBezierPoint* FindNextBorderline(TZRL_WarpBezierPoint* StartPoint);
    // Inserts a line point at Position after the border point After, with
    // the line factor Factor and the tangent of After.
    TZRL_WarpBezierPoint* InsertLinePoint(TZRL_WarpBezierPoint* After, float Factor, const TD3DVector& Position);
    void ResetTopLeftPoint();
    void ResetTopRightPoint();
    void ResetBottomRightPoint();
    void ResetBottomLeftPoint();
    void ResetTopLeftTex();
    void ResetTopRightTex();
    void ResetBottomRightTex();
    void ResetBottomLeftTex();

    // The editor view (zoom and pan, used while Preview_EditorView is set)
    // and whether the editor shows the warp's own view transform.
    float EditorView_Zoom() const { return FEditorView_Zoom; }
    float EditorView_PanX() const { return FEditorView_PanX; }
    float EditorView_PanY() const { return FEditorView_PanY; }
    void SetEditorView_Zoom(float Value) { SetView(FEditorView_Zoom, Value); }
    void SetEditorView_PanX(float Value) { SetView(FEditorView_PanX, Value); }
    void SetEditorView_PanY(float Value) { SetView(FEditorView_PanY, Value); }
    bool Preview_EditorView() const { return FPreview_EditorView; }
    bool Preview_WarpView() const { return FPreview_WarpView; }
    void SetPreview_EditorView(bool Value);
    void SetPreview_WarpView(bool Value);
    // The zoom the editor view shows the points at.
    float EffectiveEditorZoom() const;

    bool Editor_InTexMode = false;
    bool Editor_AdditionalPoint_AdjustPositionMode = false;
    bool Editor_ContentUpdateRequested = false;
    TZRL_WarpEditorEditingMode Editor_Mode = weemStandardWarp;
    // Brightness of the grid lines and of the picture in the editor preview
    // (0 to 1).
    float Editor_GridBrightness = 0.8f;
    float Editor_ScreenBrightness = 0.3f;

private:
    // The mouse editing under the rendering lock; DeleteRequested is set
    // when the double-click asks to delete the selected point.
    bool ProccessMouseEditing_Locked(const TZRL_EditorMouseInput& Input, uint32_t Msg, bool& DeleteRequested);
    void SetView(float& Field, float Value);
    QString FileNameFor(const QString& Name) const;
    bool LockRendering();
    void UnlockRendering();
    float ManagerVersion() const;

    TZRL_WarpConfiguration_Manager* FAssigned_Manager;
    QString FFileName;
    bool FIsDirty = false;
    TZRL_WarpType FWarpType = wtWarp;
    TFileTypeDescr FEnding;
    int32_t FGridResolutionX = 40;
    int32_t FGridResolutionY = 40;
    TZRL_MeshCalcType FWarpCalcType = mctConstantWeighted;
    bool FUseDepthBuffer = false;
    std::unique_ptr<TZRL_WarpBezierScreen> FWarpBezierScreen;
    TZRL_WarpBezierPoint* FSelected_WarpPoint = nullptr;
    TZRL_WarpBezierPoint* FMouseOver_WarpPoint = nullptr;
    TZRL_WarpBezierPoint* FEdited_WarpPoint = nullptr;
    TZRL_WarpPointSelectionType FEdited_WarpPointType = wptPosition;
    TZRL_WarpPointSelectionType FMouseOver_WarpPointType = wptPosition;
    TD3DVector FMouseOffsetVector{};
    QPoint FEdited_MousePos;
    QPoint FEdited_MousePosOld;
    uint32_t EditedOld_Msg = 0;
    bool EditedOld_LButtonDown = false;
    bool EditedOld_RButtonDown = false;
    bool EditedOld_Editor_InTexMode = false;
    float FEditorView_Zoom = 1.0f;
    float FEditorView_PanX = 0;
    float FEditorView_PanY = 0;
    bool FPreview_EditorView = false;
    bool FPreview_WarpView = false;
    float FWarpView_Zoom = 1.0f;
    float FWarpView_Stretch = 0;
    float FWarpView_PanX = 0;
    float FWarpView_PanY = 0;
    float FWarpView_KeyStoneX = 0;
    float FWarpView_KeyStoneY = 0;
    float FWarpView_KeyStoneZ = 0;
    int32_t FOutputOffsetPixels = 0;
    int32_t FOutputWidth = 0;
    int32_t FOutputHeight = 0;
    std::atomic<uint32_t> FMeshRebuildTag{1};
    std::atomic<uint32_t> FStateUpdateTag{1};
    uint32_t FHandlesMeshTag = 0; // mesh tag the editor handles were placed for
};

// Told the full name of each warp file written, after it is on the disk
// (the show network's server sends it to the clients whose heads use it).
// An empty hook: nobody.
void SetWarpFileSavedHook(std::function<void(const QString& FileName)> Hook);
// Called with the file name each time a warp file is read from disk,
// before it is read (tests see there which locks are held, on any thread);
// nullptr: none.
using TWarpFileReadHook = void (*)(const QString& FileName);
void SetWarpFileReadHook(TWarpFileReadHook Hook);

} // namespace marlith
