#pragma once

// The editor of one warp: a preview of its points beside a column with every
// setting of the warp and of its selected point. What is typed is written
// straight into the warp; the warp is saved about 100 ms after a change. The
// warp belongs to the warp manager, never to the frame.

#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/forms/ZRL_BezierEditor_Frame.h"

#include <QStringList>
#include <vector>

class QComboBox;

namespace marlith {

class TZRL_WarpConfiguration;
void ClearAllPoints(TZRL_WarpConfiguration* Warp);
class TZRL_WarpBezierPoint;
struct TZRL_WarpBezierTexPoint;
struct TZRL_SingleAdapterPresentationConfiguration;

class TFrame_ZRL_WarpEditor : public TFrame_ZRL_BezierEditorBase {
    Q_OBJECT
public:
    explicit TFrame_ZRL_WarpEditor(QWidget* Owner = nullptr);
    ~TFrame_ZRL_WarpEditor() override;

    TZRL_WarpConfiguration* AssignedWarpConfiguration() const { return FAssignedWarpConfiguration; }
    // Stores the warp and fills every control from it (nil: only stores).
    void SetAssignedWarpConfiguration(TZRL_WarpConfiguration* Value);
    // Kept by its place (TZRL_HeadPlace): looked up at each use.
    void SetAssignedMultiheadHead(TZRL_SingleAdapterPresentationConfiguration* Value) {
        FAssignedHead.Assign(Value);
    }
    TZRL_SingleAdapterPresentationConfiguration* AssignedMultiheadHead() const { return FAssignedHead.Get(); }
    void SetAssignedHeadID(int32_t Value) { FAssignedHeadID = Value; }
    int32_t AssignedHeadID() const { return FAssignedHeadID; }
    // Receives the new warp name whenever the edited warp is switched.
    QString* WarpNameOUT = nullptr;
    std::function<void(QObject* Sender)> WarpNameChangeEvent;

    // Puts every warp the frame saved back to its content before the first
    // save, in memory and in its file (replaced in one step).
    void RestoreOriginals();

    // Write-back of a field or check box (the sender's value into the warp).
    void MouseUpDownEdit_Exit(QObject* Sender);

    // Saves the warp as FileName and, in the warp folder, edits that file
    // from then on; false, the operator told and the editor left on its
    // warp, when the file could not be written.
    bool SaveWarpAs(const QString& FileName);

Q_SIGNALS:
    // "Exit" was clicked (after a dirty warp was saved).
    void ExitClicked();

protected:
    bool HasObject() const override { return FAssignedWarpConfiguration != nullptr; }
    void Refill() override { SetAssignedWarpConfiguration(FAssignedWarpConfiguration); }
    bool ProcessMouse(const TZRL_EditorMouseInput& Input, uint32_t Msg) override;
    void SaveForAutosave() override;
    TZRL_D3D_Renderer* PreviewRenderer() const override;
    HRESULT RenderPreview(TZRL_D3D_Renderer& Renderer, gl::TRenderDevice& Device) override;
    float EditorZoom() const override;
    void SetEditorZoom(float Value) override;
    void UpdatePointButtons() override;
    QWidget* NameList() const override;

private:
    void Build();
    // The warp list of the name box, once (under the rendering lock).
    void FillNameList();
    // The fields from the warp and from copies of its selected point and
    // that point's texture point (nullptr: none).
    void FillControls(const TZRL_WarpBezierPoint* Point, const TZRL_WarpBezierTexPoint* Tex);
    void SaveWarp(TZRL_WarpConfiguration* Warp);
    void SwitchTo(TZRL_WarpConfiguration* Warp, bool Repaint);
    void ComboBox_WarpNameSelect();
    void Button_SelectPoint_Click(QObject* Sender);
    void Button_Point_ResetClick(QObject* Sender);
    void Button_LoadFromClick();
    void Button_SaveAsClick();
    void MouseUpDownEdit_ResolutionExit();
    bool LockForRefill() override;
    void UnlockForRefill() override;

    int32_t FAssignedHeadID = -1;
    TZRL_HeadPlace FAssignedHead;
    TZRL_WarpConfiguration* FAssignedWarpConfiguration = nullptr;
    TZRL_EditorOriginals<TZRL_WarpConfiguration> FOriginals;
    struct TControls;
    TControls* C = nullptr;
};

} // namespace marlith
