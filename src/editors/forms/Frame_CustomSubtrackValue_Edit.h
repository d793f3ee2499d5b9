#pragma once

// One value of a sub-track set-value command in the fade-values editor: the
// value and its two tangents, the value's apply-to-selected box and the
// buttons that show the automatic tangents. The editor creates, names
// ("Frame_CustomSubtrackValueEdit" + index) and wires the frames; the three
// fields belong to its working values.

#include <QWidget>
#include <cstdint>

class QCheckBox;
class QGroupBox;
class QToolButton;

namespace marlith {

class TCustomSubTrackFadeValuesCommand;
class TMouseUpDownEdit;

class TFrame_CustomSubtrackValueEdit : public QWidget {
    Q_OBJECT
public:
    explicit TFrame_CustomSubtrackValueEdit(QWidget* Parent);

    TCustomSubTrackFadeValuesCommand* Assigned_Command() const { return FAssigned_Command; }
    void SetAssigned_Command(TCustomSubTrackFadeValuesCommand* Value) { FAssigned_Command = Value; }
    int32_t Assigned_ValueIndex() const { return FAssigned_ValueIndex; }
    void SetAssigned_ValueIndex(int32_t Value) { FAssigned_ValueIndex = Value; }

    QGroupBox* GroupBox_Values = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Value = nullptr;
    QToolButton* ZRLSpeedButton_TangentAuto_Prev = nullptr;
    QToolButton* ZRLSpeedButton_TangentAuto_Next = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_ValueTangentPrev = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_ValueTangentNext = nullptr;
    QCheckBox* CheckBox_Selected_Value = nullptr;
    QGroupBox* GroupBox_DescriptionAndSimulation = nullptr;

    // The frames' minimum height.
    static constexpr int MinimumFrameHeight = 70;

private:
    TCustomSubTrackFadeValuesCommand* FAssigned_Command = nullptr;
    int32_t FAssigned_ValueIndex = -1;
};

} // namespace marlith
