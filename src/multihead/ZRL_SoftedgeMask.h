#pragma once

// Soft-edge masks: where two projectors overlap, each head darkens its edge
// so that the sum looks even. A mask is a curve of opacity across the blend
// zone, from its inner side (transparent) to its outer side (opaque), kept
// once for all channels or as four curves (alpha, red, green, blue), stored
// in a ".KTR_Softedge_mask" INI file in the soft-edge mask folder and turned
// into a 2 x 1024 blend texture.
//
// Coordinates: the curve lies in the editor plane z = 0, x from -0.5 (start,
// inner side) to 0.5 (end, outer side), y from -0.5 (value 0, transparent)
// to 0.5 (value 255, opaque), y up. Additional points keep their positions
// and anchors in normalised coordinates u = x + 0.5, v = 0.5 - y.

#include "multihead/ZRL_Multihead_EditorView.h"
#include "multihead/ZRL_Multihead_Types.h"
#include "platform/gl/RenderDevice.h"

#include <QString>
#include <functional>
#include <array>
#include <cstdint>
#include <vector>

namespace marlith {

class TZRLIniFile;
class TZRL_D3D_Renderer;
class TZRL_SoftedgeMaskConfiguration;
class TZRL_SoftedgeMaskConfiguration_Manager;

enum TZRL_SoftedgeMaskPointType : uint8_t { mptStart, mptEnd, mptPointInLine, mptAdditionalPoint };
enum TZRL_SoftedgeMaskPointSelectionType : uint8_t {
    mptPosition,
    mptCVPrev,
    mptCVNext,
    mptDestPosition,
    mptLeftAncor,
    mptRightAncor,
    mptTopAncor,
    mptBottomAncor
};
inline constexpr int ZRL_SoftedgeMaskPointSelectionTypeCount = 8;
enum TZRL_SoftedgeMaskAdditionalPointCalcType : uint8_t { mapctLinear, mapctSmooth };
enum TZRL_SoftedgeMaskEditorMode : uint8_t { smemRGBA, smemA, smemR, smemG, smemB };

// One point of a curve. Start, end and in-line points use the curve fields,
// additional points the additional-point fields.
struct TZRL_SoftedgeMaskBezierPoint {
    TZRL_SoftedgeMaskPointType PointType = mptStart;
    TD3DVector SourcePosition{};
    TD3DVector DestPosition{};
    TZRL_SoftedgeMaskBezierPoint* PrevPoint = nullptr;
    TZRL_SoftedgeMaskBezierPoint* NextPoint = nullptr;
    std::array<bool, ZRL_SoftedgeMaskPointSelectionTypeCount> MouseOver{};

    // Start, end and in-line points.
    float SourceFactor = 0;
    TD3DVector ControlVectorPrev{};
    TD3DVector ControlVectorNext{};
    bool ControlVectorsRelative = false;
    bool ControlVectorsSameLength = false;
    bool ControlVectorPrevLengthFixed = false;
    bool ControlVectorNextLengthFixed = false;
    bool ControlVectorPrevLengthLinear = false;
    bool ControlVectorNextLengthLinear = false;
    float ControlVectorPrevLength = 0;
    float ControlVectorNextLength = 0;
    TD3DVector MouseControlVectorPrev{};
    TD3DVector MouseControlVectorNext{};

    // Additional points.
    float TopAncor = 0;
    float LeftAncor = 0;
    float BottomAncor = 0;
    float RightAncor = 0;
    TZRL_SoftedgeMaskAdditionalPointCalcType CalcType = mapctLinear;
    TD3DVector MouseControlVectorSource{};
    TD3DVector MouseControlVectorDest{};
    TD3DVector MouseControlVectorTopAncor{};
    TD3DVector MouseControlVectorLeftAncor{};
    TD3DVector MouseControlVectorBottomAncor{};
    TD3DVector MouseControlVectorRightAncor{};
};

// The point set of one curve: the ring start, in-line points in ascending
// SourceFactor, end (end.NextPoint is the start), and a list of additional
// points. Owns its in-line and additional points.
class TZRL_SoftedgeMaskBezierScreen {
public:
    explicit TZRL_SoftedgeMaskBezierScreen(TZRL_SoftedgeMaskConfiguration* AssignedSoftedgeMaskConfiguration);
    ~TZRL_SoftedgeMaskBezierScreen();
    TZRL_SoftedgeMaskBezierScreen(const TZRL_SoftedgeMaskBezierScreen&) = delete;
    TZRL_SoftedgeMaskBezierScreen& operator=(const TZRL_SoftedgeMaskBezierScreen&) = delete;

    // Frees every in-line and additional point and sets both ends back to
    // the smooth ramp from transparent to opaque.
    void ClearPoints();
    // One ordering pass over the in-line points that follow First.
    void SortLine(TZRL_SoftedgeMaskBezierPoint* First);
    void SortPoints() { SortLine(&StartPoint); }
    // The file belongs to the configuration: these do nothing.
    bool Load(TZRLIniFile&) { return false; }
    bool Save(TZRLIniFile&) { return false; }

    // Inserts a new in-line point (owned by the set) just after After.
    TZRL_SoftedgeMaskBezierPoint* InsertPointAfter(TZRL_SoftedgeMaskBezierPoint* After);
    // Appends a new additional point (owned by the set).
    TZRL_SoftedgeMaskBezierPoint* AppendAdditionalPoint();

    TZRL_SoftedgeMaskConfiguration* FAssignedSoftedgeMaskConfiguration;
    TZRL_SoftedgeMaskBezierPoint StartPoint;
    TZRL_SoftedgeMaskBezierPoint EndPoint;
    TZRL_SoftedgeMaskBezierPoint* AdditionalPoints = nullptr;
};

class TZRL_SoftedgeMaskConfiguration {
public:
    static constexpr int TextureWidth = 2;
    static constexpr int TextureHeight = 1024;

    // Loads FromFileName (or writes it with the default curve when missing).
    // The manager (may be nil in tools and tests) gives the rendering lock,
    // the file version and the renderer.
    TZRL_SoftedgeMaskConfiguration(TZRL_SoftedgeMaskConfiguration_Manager* Assigned_Manager,
                                   const QString& FromFileName);
    ~TZRL_SoftedgeMaskConfiguration();
    TZRL_SoftedgeMaskConfiguration(const TZRL_SoftedgeMaskConfiguration&) = delete;
    TZRL_SoftedgeMaskConfiguration& operator=(const TZRL_SoftedgeMaskConfiguration&) = delete;

    // Clears the current curve, or with CleaAllChannels all four.
    void ClearPoints(bool CleaAllChannels);
    bool Load(const QString& SourceFileName, bool ContentOnly);
    bool Save(const QString& DestFileName, bool NoOverwriteWarning);

    TZRL_MeshCalcType SoftedgeMaskType() const { return FSoftedgeMaskType; }
    void SetSoftedgeMaskType(TZRL_MeshCalcType Value);
    TZRL_SoftedgeMaskEditorMode SoftedgeMaskEditorMode() const { return FSoftedgeMaskEditorMode; }
    void SetSoftedgeMaskEditorMode(TZRL_SoftedgeMaskEditorMode Value);

    bool IsDirty() const { return FIsDirty; }
    void SetIsDirty(bool Value) { FIsDirty = Value; }
    const QString& FileName() const { return FFileName; }
    QString Name() const;
    TZRL_SoftedgeMaskConfiguration_Manager* Assigned_Manager() const { return FAssigned_Manager; }
    TZRL_SoftedgeMaskBezierScreen& CurrentCurve() { return *FSoftedgeMaskBezierScreen; }
    TZRL_SoftedgeMaskBezierPoint* StartPoint() { return &FSoftedgeMaskBezierScreen->StartPoint; }
    TZRL_SoftedgeMaskBezierPoint* EndPoint() { return &FSoftedgeMaskBezierScreen->EndPoint; }
    TZRL_SoftedgeMaskBezierPoint* FirstAdditionalPoint() { return FSoftedgeMaskBezierScreen->AdditionalPoints; }
    TZRL_SoftedgeMaskBezierPoint* Selected_SoftedgeMaskPoint() const { return FSelected_SoftedgeMaskPoint; }
    void SetSelected_SoftedgeMaskPoint(TZRL_SoftedgeMaskBezierPoint* Value) { FSelected_SoftedgeMaskPoint = Value; }
    TZRL_SoftedgeMaskPointSelectionType Selected_SoftedgeMaskPointType() const {
        return FEdited_SoftedgeMaskPointType;
    }
    void SetEdited_SoftedgeMaskPointType(TZRL_SoftedgeMaskPointSelectionType Value) {
        FEdited_SoftedgeMaskPointType = Value;
    }

    // ---- Calculation ----------------------------------------------------------
    // The position on the curve that starts at BezierLine at Factor (0: start,
    // 1: end).
    TD3DVector BezierLinePositionAt(float Factor, const TZRL_SoftedgeMaskBezierPoint* BezierLine) const;
    // The position of the current curve at FactorX.
    TD3DVector CalcSoftedgeMaskVertexFor(float FactorX) const;
    // Orders the in-line points, normalises the control vectors and places
    // the editor handles of the current curve.
    bool CalculateSoftedgeMaskPoints();
    // Marks the mask's render data out of date and drops the texture; the
    // next read of the texture fills a new one.
    void ForceRecalcAll(bool RecalcMesh);
    // The texels of the blend texture, row by row (TextureWidth per row),
    // as A8R8G8B8 words: row r holds the mask at factor r / 1023; 0 is
    // transparent, 255 opaque.
    std::vector<uint32_t> SoftedgeMaskTexels();
    // The blend texture on the renderer's device, made on the first read
    // after a change (nil when it cannot be made). The mask keeps the
    // reference; the render thread calls this.
    gl::TTextureHandle SoftedgeMaskTexture(TZRL_D3D_Renderer& Renderer);
    // The blend texture made since the last change (nil: none yet), without
    // making one; read under the rendering lock.
    gl::TTextureHandle MadeSoftedgeMaskTexture() const { return FSoftedgeMaskTexture; }
    // Hands the texture back to the renderer that made it, freed after
    // FreeDelayMS (frames in flight may still sample it).
    void ReleaseSoftedgeMaskTexture(uint32_t FreeDelayMS = 1000);

    // Adds an additional point at an editor position (nil after an error).
    TZRL_SoftedgeMaskBezierPoint* AddAdditionalPoint(const TD3DVector& Position);

    // ---- Editing (ZRL_SoftedgeMask_Editing.cpp) -------------------------------
    // One mouse message of the editor window (WM_MOUSEMOVE ... WM_MBUTTONUP):
    // hovering, grabbing and dragging handles of the current curve, panning
    // and centring the editor view, inserting a curve point by double-click
    // and deleting the selected one by double-clicking its handle. True when
    // the view must be redrawn. The curve changes under the rendering lock; a
    // question is asked only after the lock was given back.
    bool ProccessMouseEditing(const TZRL_EditorMouseInput& Input, uint32_t Msg);
    // Deletes the selected in-line or additional point after the operator
    // agreed (Yes also on time-out); the start or end is only deselected.
    // True when the view must be redrawn.
    bool DeleteSelectedSoftedgeMaskPoint();
    // The curve point after which a point at Position belongs, with its
    // factor; nil when no sample of the curve lies within MaxDistance.
    TZRL_SoftedgeMaskBezierPoint* FindNearestBorderSoftedgeMaskPoint(float& NewSourceFactor,
                                                                     const TD3DVector& Position, float MaxDistance);
    // Inserts an in-line point at Position after After, with the factor
    // Factor and the tangent of After.
    TZRL_SoftedgeMaskBezierPoint* InsertCurvePoint(TZRL_SoftedgeMaskBezierPoint* After, float Factor,
                                                   const TD3DVector& Position);
    // Places the editor handles of the additional points at their editor
    // positions (their grid positions seen in the editor plane).
    void PlaceAdditionalPointHandles();
    void UnselectAll();
    TZRL_SoftedgeMaskBezierPoint* Edited_SoftedgeMaskPoint() const { return FEdited_SoftedgeMaskPoint; }
    TZRL_SoftedgeMaskBezierPoint* MouseOver_SoftedgeMaskPoint() const { return FMouseOver_SoftedgeMaskPoint; }

    // The editor view: zoom and pan, used while Preview_EditorView is set.
    float EditorView_Zoom() const { return FEditorView_Zoom; }
    float EditorView_PanX() const { return FEditorView_PanX; }
    float EditorView_PanY() const { return FEditorView_PanY; }
    void SetEditorView_Zoom(float Value) { SetView(FEditorView_Zoom, Value); }
    void SetEditorView_PanX(float Value) { SetView(FEditorView_PanX, Value); }
    void SetEditorView_PanY(float Value) { SetView(FEditorView_PanY, Value); }
    bool Preview_EditorView() const { return FPreview_EditorView; }
    void SetPreview_EditorView(bool Value);
    float EffectiveEditorZoom() const;

    // Editor state kept for the editor frame.
    bool Editor_AdditionalPoint_AdjustPositionMode = false;
    bool Editor_ContentUpdateRequested = false;
    // Brightness of the curve and of the background in the editor preview
    // (0 to 1); the curve is drawn only while above 0.
    float Editor_GridBrightness = 0.8f;
    float Editor_ScreenBrightness = 0.3f;

private:
    bool ProccessMouseEditing_Locked(const TZRL_EditorMouseInput& Input, uint32_t Msg, bool& DeleteRequested);
    void SetView(float& Field, float Value);
    bool EnterRendering();
    void LeaveRendering();
    float Version() const;
    TZRL_SoftedgeMaskBezierScreen* CurveOfMode(TZRL_SoftedgeMaskEditorMode Mode);
    void SwitchMode(TZRL_SoftedgeMaskEditorMode Mode);
    void ReadCurve(const TZRLIniFile& Ini, const QString& Suffix);
    void WriteCurve(TZRLIniFile& Ini, const QString& Suffix);
    void FillChannel(std::vector<uint32_t>& Texels, int Shift, bool AllBytes);

    TZRL_SoftedgeMaskConfiguration_Manager* FAssigned_Manager;
    QString FFileName;
    bool FIsDirty = false;
    TZRL_MeshCalcType FSoftedgeMaskType = mctHalfConstantWeighted;
    gl::TTextureHandle FSoftedgeMaskTexture;
    TZRL_D3D_Renderer* FSoftedgeMaskTextureRenderer = nullptr;
    gl::TDeviceRef FSoftedgeMaskTextureDevice; // the device the texture lives on
    TZRL_SoftedgeMaskEditorMode FSoftedgeMaskEditorMode = smemRGBA;
    TZRL_SoftedgeMaskBezierScreen FSoftedgeMaskBezierScreen_A{this};
    TZRL_SoftedgeMaskBezierScreen FSoftedgeMaskBezierScreen_R{this};
    TZRL_SoftedgeMaskBezierScreen FSoftedgeMaskBezierScreen_G{this};
    TZRL_SoftedgeMaskBezierScreen FSoftedgeMaskBezierScreen_B{this};
    TZRL_SoftedgeMaskBezierScreen* FSoftedgeMaskBezierScreen = &FSoftedgeMaskBezierScreen_A;
    TZRL_SoftedgeMaskBezierPoint* FSelected_SoftedgeMaskPoint = nullptr;
    TZRL_SoftedgeMaskBezierPoint* FEdited_SoftedgeMaskPoint = nullptr;
    TZRL_SoftedgeMaskPointSelectionType FEdited_SoftedgeMaskPointType = mptPosition;
    TZRL_SoftedgeMaskBezierPoint* FMouseOver_SoftedgeMaskPoint = nullptr;
    TZRL_SoftedgeMaskPointSelectionType FMouseOver_SoftedgeMaskPointType = mptPosition;
    TD3DVector FMouseOffsetVector{};
    QPoint FEdited_MousePos;
    QPoint FEdited_MousePosOld;
    uint32_t EditedOld_Msg = 0;
    bool EditedOld_LButtonDown = false;
    bool EditedOld_RButtonDown = false;
    float FEditorView_Zoom = 1.0f;
    float FEditorView_PanX = 0;
    float FEditorView_PanY = 0;
    bool FPreview_EditorView = false;
};

// Told the full name of each soft-edge mask file written, after it is on the disk
// (the show network's server sends it to the clients whose heads use it).
// An empty hook: nobody.
void SetSoftedgeMaskFileSavedHook(std::function<void(const QString& FileName)> Hook);
// Called with the file name each time a soft-edge mask file is read from
// disk, before it is read (tests see there which locks are held, on any
// thread); nullptr: none.
using TSoftedgeMaskFileReadHook = void (*)(const QString& FileName);
void SetSoftedgeMaskFileReadHook(TSoftedgeMaskFileReadHook Hook);

} // namespace marlith
