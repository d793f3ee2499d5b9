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
class QToolButton;

namespace marlith {

class TCustomSubTrackFadeValuesCommand;
class TFrame_CustomSubtrackValueEdit;
class TScrollZoomBar;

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
    // The swatch of an RGB colour command (three values, 0..1 each): red,
    // green and blue from the three value fields.
    void UpdateColorPanel();
    // Opens the colour dialog on the three value fields.
    void Panel_ColorClick();
    // The plots' time range: the command's range with a margin, or the
    // whole project (toggled by a double click on the bar).
    void ScrollZoomBar_Simulation_Scale_XDblClick();
    void UpdateSimulations();
    // The time range every plot shows; it only grows while commands are
    // switched (Tag 1 once set up).
    void SetupSimulationRange(TCustomCommand* C);
    int32_t SimulationRangeTag() const { return FSimulationRangeTag; }
    bool ColorCommand() const { return FColorCommand; }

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
    QToolButton* SpeedButton_ValueSimulation_StartPos = nullptr;
    TScrollZoomBar* ScrollZoomBar_Simulation_Scale_X = nullptr;
    QToolButton* SpeedButton_ValueSimulation_EndPos = nullptr;
    QWidget* ZRLPanel_Color = nullptr;

    std::vector<TFrame_CustomSubtrackValueEdit*> Frame_Value;
    std::vector<float> DefaultValue, MinValue, MaxValue;
    std::vector<float> Value, TangentPrev, TangentNext;
    // The tangents as loaded from the edited command: the other selected
    // commands take a tangent only when the operator changed it.
    std::vector<float> LoadedTangentPrev, LoadedTangentNext;
    float InterpolationFactor = 1.0f;
    QString CurveName;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    friend class TCustomSubtrackFadeValuesCommandEditor;
    void RebuildFrames(int32_t Count);
    QVBoxLayout* FValuesLayout = nullptr;
    int32_t FSimulationRangeTag = 0;
    bool FColorCommand = false;
};

class TCustomSubtrackFadeValuesCommandEditor : public TCustomSubTrackCommandEditor {
public:
    TForm_CustomCommandEditor* CreateEditorForm(QWidget* Owner) override;
    void DoUpdateEditorFromCommand() override;
    void DoUpdateToCommand(TCustomCommand* ACommand) override;
    // The class whose selected commands take channel, interpolation, factor
    // and curve, and (when of the edited command's own class) values and
    // tangents. The set-value commands of the scene devices share one such
    // class; this program has none, so these parameters stay with the
    // edited command.
    virtual TCommandClass SelectedFadeValuesClass() const { return nullptr; }
    // Whether C is an RGB colour command (its three values get a swatch).
    virtual bool IsColorFadeCommand(TCustomCommand* /*C*/) const { return false; }
    // The captions of value Index's frame: the value's group and the
    // viewer (a description of the value where one is known).
    virtual void ValueCaptions(TCustomSubTrackFadeValuesCommand* C, int32_t Index, QString& ValueCaption,
                               QString& ViewerCaption) const;
};

// A float as the editors write it into undo texts: "." and up to 7
// decimals, trailing zeros removed.
QString EditorFloatText(double Value);

void Initialize_CustomSubTrackCommandEditor_DLG();
void Finalize_CustomSubTrackCommandEditor_DLG();

} // namespace marlith
