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
#include "multihead/ZRL_Warp_Points.h"
#include "render/devices/ZRL_Renderer_Types.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>

namespace marlith {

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
    void SetSelected_WarpPoint(TZRL_WarpBezierPoint* Value) { FSelected_WarpPoint = Value; }
    TZRL_WarpPointSelectionType Edited_WarpPointType() const { return FEdited_WarpPointType; }
    void SetEdited_WarpPointType(TZRL_WarpPointSelectionType Value) { FEdited_WarpPointType = Value; }

    // Appends an additional point at the grid centre with anchors 0.25 away
    // on each side and the smooth fall-off.
    TZRL_WarpBezierPoint* AddAdditionalPointAtCentre();

private:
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
};

} // namespace marlith
