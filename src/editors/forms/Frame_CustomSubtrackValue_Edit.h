#pragma once

// One value of a sub-track set-value command in the fade-values editor: the
// value and its two tangents, the value's apply-to-selected box and the
// buttons that show the automatic tangents. The editor creates, names
// ("Frame_CustomSubtrackValueEdit" + index) and wires the frames; the three
// fields belong to its working values.

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

class QCheckBox;
class QGroupBox;
class QPainter;
class QToolButton;

namespace marlith {

class TCustomSubTrackFadeValuesCommand;
class TMouseUpDownEdit;
class TScrollZoomBar;

class TFrame_CustomSubtrackValueEdit : public QWidget {
    Q_OBJECT
public:
    explicit TFrame_CustomSubtrackValueEdit(QWidget* Parent);

    TCustomSubTrackFadeValuesCommand* Assigned_Command() const { return FAssigned_Command; }
    void SetAssigned_Command(TCustomSubTrackFadeValuesCommand* Value) { FAssigned_Command = Value; }
    int32_t Assigned_ValueIndex() const { return FAssigned_ValueIndex; }
    void SetAssigned_ValueIndex(int32_t Value);

    // The time range of the plot: the editor's shared time bar, and what a
    // double click on the plot does to it.
    void SetTimeBar(TScrollZoomBar* Bar, std::function<void()> OnBarDblClick) {
        FTimeBar = Bar;
        FOnBarDblClick = std::move(OnBarDblClick);
    }
    TScrollZoomBar* TimeBar() const { return FTimeBar; }

    // Draws the plot of the assigned value into a Width x Height area: the
    // value before the command in teal, its fade across the command in red
    // between two markers, then teal again, with the levels at its start and
    // end as horizontal guides. One interpolation per column.
    void PaintSimulation(QPainter& Canvas, int Width, int Height);
    // Mouse wheel over the plot: Ctrl zooms the time bar, otherwise the
    // vertical scale (never nearer 0 than 0.00001).
    void SimulationWheel(int Delta, bool Ctrl);
    // Back to the fitted view; the time bar's own double click runs too.
    void PaintBox_SimulationDblClick();
    // A drag step: horizontal pans the time bar, vertical the plot.
    void SimulationDrag(int DX, int DY);
    void RepaintSimulation();

    QWidget* PaintBox_Simulation = nullptr;
    QWidget* ZRL_TransparentPanel_SimulationGraphic = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Viewer_YPosition = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Viewer_YScale = nullptr;

    // The most negative double: the vertical scale is not fitted yet.
    static constexpr double NotFitted = -1.7976931348623157e308;
    double Y_User_Pos = 0.0;
    double Y_UserScale = 1.0;
    double Y_PixelScale = NotFitted;
    double Value_Delta = 0.0;
    double Value_DeltaToCenter = 0.0;
    static constexpr int32_t SimulationValues = 301;
    std::array<float, SimulationValues> Value_Def{}, Value_Now{}, Value_AtStart{}, Value_AtEnd{};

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

protected:
    void wheelEvent(QWheelEvent* Event) override;

private:
    TCustomSubTrackFadeValuesCommand* FAssigned_Command = nullptr;
    int32_t FAssigned_ValueIndex = -1;
    TScrollZoomBar* FTimeBar = nullptr;
    std::function<void()> FOnBarDblClick;
    void ShowViewerFields();
    double YOf(double Value, double Y0) const;
};

} // namespace marlith
