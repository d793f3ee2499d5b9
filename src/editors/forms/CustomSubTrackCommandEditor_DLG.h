#pragma once

// The editors of sub-track commands. The sub-track layer adds the
// stretch-to-next flag (it follows the duration's apply-to-selected box);
// the fade-values layer edits a set-value command: its values with their
// tangents (one value frame per value), interpolation type and factor,
// curve file and channel. The fade-values editor serves every set-value
// command that has no editor of its own.

#include "editors/forms/CustomCommandEditor_DLG.h"

#include <vector>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QSpinBox;

namespace marlith {

class TFrame_CustomSubtrackValueEdit;

class TForm_CustomSubTrackCommandEditor : public TForm_CustomCommandEditor {
    Q_OBJECT
public:
    explicit TForm_CustomSubTrackCommandEditor(QWidget* Owner = nullptr);
    void Alles_Anzeigen() override;
    void CheckBox_StretchToNextClick();

    QCheckBox* CheckBox_StretchToNext = nullptr;
};

class TCustomSubTrackCommandEditor : public TCustomCommandEditor {
protected:
    TForm_CustomCommandEditor* CreateEditorForm(QWidget* Owner) override;
    void DoUpdateEditorFromCommand() override;
    void DoUpdateToCommand(TCustomCommand* ACommand) override;
};

class TForm_CustomSubtrackFadeValuesCommandEditor : public TForm_CustomSubTrackCommandEditor {
    Q_OBJECT
public:
    explicit TForm_CustomSubtrackFadeValuesCommandEditor(QWidget* Owner = nullptr);
    void Alles_Anzeigen() override;

    // The frame of value Index; nullptr when there is none.
    TFrame_CustomSubtrackValueEdit* ValueFrame(int32_t Index) const;
    int32_t FrameCount() const { return static_cast<int32_t>(Frame_Value.size()); }

    // Handlers (public so that tests can run them as the controls do).
    void MouseUpDownEdit_ValueChange(QObject* Sender);
    void MouseUpDownEdit_InterpolationFactorChange();
    void Button_ValueDefaultClick(QObject* Sender);
    void Edit_CurveExit();

    QWidget* TabSheet_SubtrackCommandParameters = nullptr;
    QGroupBox* GroupBox_Channel = nullptr;
    QSpinBox* SpinEdit_ChannelNr = nullptr;
    QCheckBox* CheckBox_Selected_ControlState_Channel = nullptr;
    QComboBox* ComboBox_Interpolation_Type = nullptr;
    QCheckBox* CheckBox_Selected_Interpolation = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_InterpolationFactor = nullptr;
    QPushButton* Button_DefaultValue_Interpolation = nullptr;
    QCheckBox* CheckBox_Selected_Interpolationfactor = nullptr;
    QWidget* ZRL_TransparentPanel_Content_Values = nullptr;
    QGroupBox* GroupBox_Curve = nullptr;
    QLineEdit* Edit_Curve = nullptr;
    QCheckBox* CheckBox_Selected_CurveName = nullptr;

    std::vector<TFrame_CustomSubtrackValueEdit*> Frame_Value;
    std::vector<float> DefaultValue, MinValue, MaxValue;
    std::vector<float> Value, TangentPrev, TangentNext;
    float InterpolationFactor = 1.0f;
    QString CurveName;

private:
    friend class TCustomSubtrackFadeValuesCommandEditor;
    void RebuildFrames(int32_t Count);
    QVBoxLayout* FValuesLayout = nullptr;
};

class TCustomSubtrackFadeValuesCommandEditor : public TCustomSubTrackCommandEditor {
protected:
    TForm_CustomCommandEditor* CreateEditorForm(QWidget* Owner) override;
    void DoUpdateEditorFromCommand() override;
    void DoUpdateToCommand(TCustomCommand* ACommand) override;
    // The class whose selected commands take channel, interpolation, factor
    // and curve, and (when of the edited command's own class) values and
    // tangents. The set-value commands of the scene devices share one such
    // class; this program has none, so these parameters stay with the
    // edited command.
    virtual TCommandClass SelectedFadeValuesClass() const { return nullptr; }
};

// A float as the editors write it into undo texts: "." and up to 7
// decimals, trailing zeros removed.
QString EditorFloatText(double Value);

void Initialize_CustomSubTrackCommandEditor_DLG();
void Finalize_CustomSubTrackCommandEditor_DLG();

} // namespace marlith
