#pragma once

// The editor of one soft-edge mask of one side of one head: the blend curve
// from the inner (transparent) to the outer (opaque) side, one grey curve or
// one per colour channel, beside a column with the mask's settings and its
// selected point. Works like the warp editor frame; the mask belongs to the
// mask manager, never to the frame.

#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/ZRL_Multihead_Types.h"
#include "multihead/forms/ZRL_BezierEditor_Frame.h"

class QComboBox;

namespace marlith {

class TZRL_EditorHandlePictures;

class TZRL_SoftedgeMaskConfiguration;
struct TZRL_SingleAdapterPresentationConfiguration;
void ClearAllPoints(TZRL_SoftedgeMaskConfiguration* Mask);

class TFrame_ZRL_SoftedgeMaskEditor : public TFrame_ZRL_BezierEditorBase {
    Q_OBJECT
public:
    explicit TFrame_ZRL_SoftedgeMaskEditor(QWidget* Owner = nullptr);
    ~TFrame_ZRL_SoftedgeMaskEditor() override;

    TZRL_SoftedgeMaskConfiguration* AssignedSoftedgeMaskConfiguration() const {
        return FAssignedSoftedgeMaskConfiguration;
    }
    // Stores the mask and fills every control from it (nil: only stores).
    void SetAssignedSoftedgeMaskConfiguration(TZRL_SoftedgeMaskConfiguration* Value);
    // Kept by its place (TZRL_HeadPlace): looked up at each use.
    void SetAssignedMultiheadHead(TZRL_SingleAdapterPresentationConfiguration* Value) {
        FAssignedHead.Assign(Value);
    }
    TZRL_SingleAdapterPresentationConfiguration* AssignedMultiheadHead() const { return FAssignedHead.Get(); }
    void SetAssignedHeadID(int32_t Value) { FAssignedHeadID = Value; }
    void SetAssignedSoftedgeArea(TZRL_ViewportSoftedgeArea Value) { FAssignedSoftedgeArea = Value; }
    QString* SoftedgeMaskNameOUT = nullptr;
    std::function<void(QObject* Sender)> SoftedgeMaskNameChangeEvent;

    void MouseUpDownEdit_Exit(QObject* Sender);
    // Puts every mask the frame saved back as it was before the first save.
    void RestoreOriginals();

    // Saves the mask as FileName and edits that file from then on; false,
    // the operator told and the editor left on its mask, when the file could
    // not be written.
    bool SaveMaskAs(const QString& FileName);

Q_SIGNALS:
    void ExitClicked();

protected:
    bool HasObject() const override { return FAssignedSoftedgeMaskConfiguration != nullptr; }
    void Refill() override { SetAssignedSoftedgeMaskConfiguration(FAssignedSoftedgeMaskConfiguration); }
    bool ProcessMouse(const TZRL_EditorMouseInput& Input, uint32_t Msg) override;
    void SaveForAutosave() override;
    TZRL_D3D_Renderer* PreviewRenderer() const override;
    HRESULT RenderPreview(TZRL_D3D_Renderer& Renderer, gl::TRenderDevice& Device) override;
    float EditorZoom() const override;
    void SetEditorZoom(float Value) override;
    void UpdatePointButtons() override;
    QWidget* NameList() const override;
    void resizeEvent(QResizeEvent* Event) override;
    // The preview panel also changes its size with the settings column.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Build();
    void FillControls();
    void SaveMask(const QString& Name);
    void ComboBox_SoftedgeMaskNameSelect();
    void SpeedButton_Mode_RGBAClick(QObject* Sender);
    void Button_LoadFromClick();
    void Button_SaveAsClick();
    void Button_SelectPoint_Click(QObject* Sender);
    void PlaceInfoPanels();
    bool LockForRefill() override;
    void UnlockForRefill() override;

    int32_t FAssignedHeadID = -1;
    TZRL_ViewportSoftedgeArea FAssignedSoftedgeArea = vsaCenter;
    TZRL_HeadPlace FAssignedHead;
    TZRL_SoftedgeMaskConfiguration* FAssignedSoftedgeMaskConfiguration = nullptr;
    TZRL_EditorOriginals<TZRL_SoftedgeMaskConfiguration> FOriginals;
    struct TControls;
    TControls* C = nullptr;
    // The mask's handle pictures on the renderer's device.
    std::unique_ptr<TZRL_EditorHandlePictures> FHandlePictures;
};

} // namespace marlith
