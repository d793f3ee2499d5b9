#pragma once

// The editor of one display head of a multi-head preset: description,
// alignment, eye, black switch, view-plane and camera offsets, soft-edge
// sides, warp and mask warps, colour management. Every user change goes
// straight into the assigned head record and raises Changed (ChangedDynamic
// for the description display); the owner polls the flags in its idle step.
// Controls are written back only while they have the keyboard focus, so
// filling them never writes into the record.

#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "ui/forms/controls/ControlEvents.h"

#include <QFrame>
#include <array>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class QWidget;

namespace marlith {

class TMouseUpDownEdit;

class TFrame_Multihead_HeadPreset_Editor : public QFrame {
    Q_OBJECT
public:
    using THead = TZRL_SingleAdapterPresentationConfiguration;

    explicit TFrame_Multihead_HeadPreset_Editor(QWidget* Owner = nullptr);

    THead* Assigned_SingleAdapterPresentationConfiguration() const { return FAssigned; }
    void SetAssigned_SingleAdapterPresentationConfiguration(THead* Value);

    bool Changed() const { return FChanged; }
    void SetChanged(bool Value) { FChanged = Value; }
    bool ChangedDynamic() const { return FChangedDynamic; }
    void SetChangedDynamic(bool Value) { FChangedDynamic = Value; }
    TNotifyEvent OnChanged;

    // Properties on the assigned record; each write also shows the value.
    void SetHeadDescription(const QString& Value);
    void SetShowHeadDescription(bool Value);
    void SetViewportAdjustment(TZRL_SingleAdapterPresentationConfiguration_ViewportAdjustment Value);
    void SetEyeType(TZRL_Renderer_HeadEyeType Value);
    void SetBlackHead(bool Value);
    void SetOffset_ViewPlanePosition(const TZRL_PointSingle& Value);
    void SetOffset_ViewZoom(const TZRL_PointSingle& Value);
    void SetOffset_CamDirection(const TD3DVector& Value);
    void SetOffset_CamPosition(const TD3DVector& Value);

    void UpdateComponentsEnabledState();
    void UpdateColorManagementControls();

    // Index 0 is unused (the centre has no side controls); 1..4 are Left,
    // Right, Top, Bottom as TZRL_ViewportSoftedgeArea counts them.
    template <class T> using TSides = std::array<T*, ZRL_ViewportSoftedgeAreaCount>;

    QGroupBox* GroupBox_Preset = nullptr;
    QLineEdit* Edit_HeadNameDescription = nullptr;
    QComboBox* ComboBox_ViewportAdjustment = nullptr;
    QComboBox* ComboBox_EyeType = nullptr;
    QToolButton* SpeedButton_BlackHead = nullptr;
    QWidget* Panel_Softedge = nullptr;
    TSides<QCheckBox> CheckBox_Softedge_DrawMask{}; // [vsaCenter]: "Center"
    TSides<TMouseUpDownEdit> MouseUpDownEdit_SoftedgeManualCorrection{};
    TSides<TMouseUpDownEdit> MouseUpDownEdit_Softedge_CorrectionMask{};
    TSides<QComboBox> ComboBox_SoftedgeMask{};
    TSides<QPushButton> Button_SoftedgeMask_Edit{};
    QSpinBox* SpinEdit_Softedge_CorrectionCenter = nullptr;
    QCheckBox* CheckBox_Warp_Enable = nullptr;
    QComboBox* ComboBox_Warp_Name = nullptr;
    QPushButton* Button_Warp_Edit = nullptr;
    TSides<QCheckBox> CheckBox_SoftedgeMaskWarp{};
    TSides<QComboBox> ComboBox_SoftedgeMaskWarp{};
    TSides<QPushButton> Button_SoftedgeMaskWarping_Edit{};
    QWidget* Panel_Offset_ViewPlanePosition = nullptr;
    QWidget* Panel_Offset_ViewPlaneZoom = nullptr;
    QComboBox* ComboBox_ColorManagement_Mode = nullptr;
    // Every numeric edit of the frame, in the order of the edit table.
    std::vector<TMouseUpDownEdit*> NumericEdits;
    TMouseUpDownEdit* NumericEdit(const QString& Name) const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Build();
    void NotifyChanged(QObject* Sender);
    void MouseUpDownEdit_Exit(TMouseUpDownEdit* Sender);
    void MouseUpDownEdit_DblClick(TMouseUpDownEdit* Sender);
    void SideCheckBoxClick(QCheckBox* Sender, bool MaskWarp);
    // Takes a typed name into Field; false (and the box shows Field again)
    // when it is unchanged or refused.
    bool TakeName(QComboBox* Sender, QString& Field);
    void MaskNameEntered(QComboBox* Sender);
    void WarpNameEntered(QComboBox* Sender);
    void FillNameList(QComboBox* Sender);
    void BlackHeadClick(Qt::MouseButton Button);
    void DescriptionEnter();
    void DescriptionExit();
    void DescriptionKeyEnter();
    void Button_Warp_EditClick();
    void Button_SoftedgeMask_EditClick(QPushButton* Sender);
    void WarpNameChanged(QObject* Sender);
    void SoftedgeMaskNameChanged(QObject* Sender);
    void SoftedgeMaskWarpNameChanged(QObject* Sender);
    void ShowNumber(TMouseUpDownEdit* Edit, float Value, int Digits = 5);

    // The edits of the edit table, in its order.
    std::vector<TMouseUpDownEdit*> FTableEdits;
    THead* FAssigned = nullptr; // not owned: lives in the preset's head array
    // Where FAssigned lives, to look it up again after an editor's dialog
    // or question (the preset's heads may have moved meanwhile).
    TZRL_HeadPlace FAssignedPlace;
    void FindAssignedAgain() { FAssigned = FAssignedPlace.Get(); }
    bool FChanged = false;
    bool FChangedDynamic = false;
    QString DestWarpName;
    QComboBox* DestComboBox = nullptr;
    QString DestSoftedgeMaskName;
    QString DestSoftedgeMaskWarpName;
    TZRL_ViewportSoftedgeArea DestSoftedgeArea = vsaCenter;
};

} // namespace marlith
