#pragma once

// One output position of the heads-to-show dialog: "Client-head [n]" and
// the head of the current preset it shows.

#include "ui/forms/controls/ControlEvents.h"

#include <QFrame>
#include <cstdint>

class QGroupBox;
class QSpinBox;

namespace marlith {

class TFrame_RenderMultihead_SelectHeadToShow : public QFrame {
    Q_OBJECT
public:
    explicit TFrame_RenderMultihead_SelectHeadToShow(QWidget* Owner = nullptr);

    int32_t HeadNumber() const { return FNumber; }
    // Stores the output position only; the caption follows with HeadIndex.
    void SetHeadNumber(int32_t Value) { FNumber = Value; }
    int32_t HeadIndex() const { return FIndex; }
    void SetHeadIndex(int32_t Value);
    void UpdateToControls();

    TNotifyEvent OnChange;

    QGroupBox* GroupBox_Head = nullptr;
    QSpinBox* SpinEdit_AssignedHead = nullptr;

private:
    void SpinEdit_AssignedHeadChange();

    int32_t FNumber = 0;
    int32_t FIndex = 0;
};

} // namespace marlith
