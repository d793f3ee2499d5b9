#pragma once

// The "Settings" page of the multi-head editor: arrangement, head and line
// counts, screen and head aspect ratios, head positioning, soft-edge
// factors, the extra overrides and the description of the edited preset.
// Every change goes through the preset's setters and raises Changed; the
// owner recomputes the layout and refills.

#include "ui/forms/controls/ControlEvents.h"

#include <QFrame>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QSpinBox;
class QWidget;

namespace marlith {

class TMouseUpDownEdit;
class TZRL_MultiAdapterPresentationConfiguration_Preset;
struct TZRL_PointSingle;

// The standard aspect ratios of the pickers.
struct TMultiheadAspectRatio {
    double Value;
    const char* Text;
};
extern const TMultiheadAspectRatio MultiheadAspectRatios[9];

class TFrame_Multihead_MainConfigurator_Editor : public QFrame {
    Q_OBJECT
public:
    using TPreset = TZRL_MultiAdapterPresentationConfiguration_Preset;

    explicit TFrame_Multihead_MainConfigurator_Editor(QWidget* Owner = nullptr);

    // The address of the owner's edited-preset variable; writing it refills.
    TPreset** Assigned_PresentationConfiguration() const { return FAssigned; }
    void SetAssigned_PresentationConfiguration(TPreset** Value);

    bool Changed() const { return FChanged; }
    void SetChanged(bool Value);
    bool ChangedDynamic() const { return FChangedDynamic; }
    void SetChangedDynamic(bool Value);
    TNotifyEvent OnChanged;

    void IdleAction(int64_t IdleTime);
    void UpdateComponentsEnabledState();
    // Scrolls the contents by WheelDelta / 6 (vertically, horizontally with
    // Shift alone); true when the position moved. The owner passes its own
    // wheel events here too.
    bool FrameMouseWheel(Qt::KeyboardModifiers Shift, Qt::MouseButtons Buttons, int WheelDelta);

    QScrollArea* ScrollBox_Contents = nullptr;
    QWidget* Panel_Elements = nullptr;
    QSpinBox* SpinEdit_NumberOfHeads = nullptr;
    QSpinBox* SpinEdit_NumberOfLines = nullptr;
    QComboBox* ComboBox_PresetMode = nullptr;

    QLabel* Label_Screen = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_AR_Screen = nullptr;
    QComboBox* ComboBox_AR_Screen_Presets = nullptr;
    QCheckBox* CheckBox_AR_Screen_From_Project = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_AR_Head = nullptr;
    QComboBox* ComboBox_AR_Head_Presets = nullptr;
    QCheckBox* CheckBox_AR_Head_From_Project = nullptr;
    QLabel* Label_ExpandView = nullptr;
    QCheckBox* CheckBox_ExpandView = nullptr;
    QCheckBox* CheckBox_ExpandViewFromProject = nullptr;

    TMouseUpDownEdit* MouseUpDownEdit_OverlappingFactorX = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_OverlappingFactorY = nullptr;
    QCheckBox* CheckBox_Autocalc_Overlapping = nullptr;
    QCheckBox* CheckBox_FitAspectratio = nullptr;

    QGroupBox* GroupBox_Preset_Softedge_Settings = nullptr;
    QCheckBox* CheckBox_PresetSoftedged = nullptr;
    QWidget* Panel_Softedge = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SoftedgeOverlappingFactorX = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SoftedgeOverlappingFactorY = nullptr;
    QCheckBox* CheckBox_Autocalc_Softedge_Overlapping = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SoftedgeCorrectionFactor = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SoftedgeCorrectionFactorY = nullptr;
    QSpinBox* SpinEdit_Softedge_CenterBrightness = nullptr;

    QCheckBox* CheckBox_Enable_UserViewportZoomCorrectionFactor = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_UserZoomFactorX = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_UserZoomFactorY = nullptr;
    QCheckBox* CheckBox_UserZoomYsameAsX = nullptr;
    QCheckBox* CheckBox_Enable_UserViewportPositionOffset = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_UserViewportPositionOffsetX = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_UserViewportPositionOffsetY = nullptr;
    QCheckBox* CheckBox_Enable_UserPerHeadZoomCorrectionFactor = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_UserPerHeadZoomCorrectionFactorX = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_UserPerHeadZoomCorrectionFactorY = nullptr;
    QCheckBox* CheckBox_UserPerHeadZoomCorrectionFactor_YSameAsX = nullptr;
    QCheckBox* CheckBox_Enable_UserCameraViewingAngle = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_UserCameraViewingAngle = nullptr;
    QCheckBox* CheckBox_Enable_UserWorldScaling = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_UserWorldScaling = nullptr;

    QPlainTextEdit* Memo_PresetDescription = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;

private:
    // A pair property of the preset: its getter and setter.
    struct TPair {
        std::function<TZRL_PointSingle(const TPreset&)> Get;
        std::function<void(TPreset&, const TZRL_PointSingle&)> Set;
    };

    TPreset* Preset() const { return FAssigned ? *FAssigned : nullptr; }
    bool Ignored() const;
    void Fill();
    void Apply(bool Different, const std::function<void(TPreset&)>& Write);
    void ApplyScreenAspectRatio();
    void ApplyHeadAspectRatio();
    void PickAspectRatio(QComboBox* Picker, TMouseUpDownEdit* Edit);
    // Writes the check box's state when it differs from the property.
    void BindCheckBox(QCheckBox* Box, std::function<bool(const TPreset&)> Get,
                      std::function<void(TPreset&, bool)> Set);
    // Writes the edit's number when it differs from the Single property.
    void BindNumber(TMouseUpDownEdit* Edit, std::function<float(const TPreset&)> Get,
                    std::function<void(TPreset&, float)> Set);
    // One edit per component; each keeps the other component.
    void BindPairComponents(TMouseUpDownEdit* X, TMouseUpDownEdit* Y, const TPair& Pair);
    // Both edits share one handler; with Linear checked X is copied into Y.
    void BindPair(TMouseUpDownEdit* X, TMouseUpDownEdit* Y, QCheckBox* Linear, const TPair& Pair);
    // "Linear (X = Y)": checking copies X into Y; only while Enabled is set.
    void BindLinear(QCheckBox* Linear, TMouseUpDownEdit* Y, std::function<bool(const TPreset&)> Enabled,
                    const TPair& Pair);
    void FillLinear(QCheckBox* Linear, TMouseUpDownEdit* X, TMouseUpDownEdit* Y, const TZRL_PointSingle& Value);

    TPreset** FAssigned = nullptr; // not owned
    bool FChanged = false;
    bool FChangedDynamic = false;
};

} // namespace marlith
