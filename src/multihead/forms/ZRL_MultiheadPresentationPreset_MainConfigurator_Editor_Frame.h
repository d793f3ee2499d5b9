#pragma once

// The "Settings" page of the multi-head editor: arrangement, head and line
// counts, screen and head aspect ratios, soft-edge switches and the
// description of the edited preset. Every change goes through the preset's
// setters and raises Changed; the owner recomputes the layout and refills.

#include "ui/forms/controls/ControlEvents.h"

#include <QFrame>

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QScrollArea;
class QSpinBox;

namespace marlith {

class TMouseUpDownEdit;
class TZRL_MultiAdapterPresentationConfiguration_Preset;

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
    TNotifyEvent OnChanged;

    void IdleAction(int64_t IdleTime);
    void UpdateComponentsEnabledState();

    QScrollArea* ScrollBox_Contents = nullptr;
    QWidget* Panel_Elements = nullptr;
    QSpinBox* SpinEdit_NumberOfHeads = nullptr;
    QSpinBox* SpinEdit_NumberOfLines = nullptr;
    QComboBox* ComboBox_PresetMode = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_AR_Screen = nullptr;
    QComboBox* ComboBox_AR_Screen_Presets = nullptr;
    QCheckBox* CheckBox_AR_Screen_From_Project = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_AR_Head = nullptr;
    QComboBox* ComboBox_AR_Head_Presets = nullptr;
    QCheckBox* CheckBox_AR_Head_From_Project = nullptr;
    QCheckBox* CheckBox_PresetSoftedged = nullptr;
    QCheckBox* CheckBox_Autocalc_Softedge_Overlapping = nullptr;
    QPlainTextEdit* Memo_PresetDescription = nullptr;

private:
    TPreset* Preset() const { return FAssigned ? *FAssigned : nullptr; }
    bool Ignored() const;
    void Fill();
    void Apply(bool Different, const std::function<void(TPreset&)>& Write);
    void ApplyScreenAspectRatio();
    void ApplyHeadAspectRatio();
    void PickAspectRatio(QComboBox* Picker, TMouseUpDownEdit* Edit);

    TPreset** FAssigned = nullptr; // not owned
    bool FChanged = false;
};

} // namespace marlith
