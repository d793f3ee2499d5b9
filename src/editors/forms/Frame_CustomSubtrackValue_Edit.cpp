#include "editors/forms/Frame_CustomSubtrackValue_Edit.h"

#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QToolButton>

namespace marlith {

TFrame_CustomSubtrackValueEdit::TFrame_CustomSubtrackValueEdit(QWidget* Parent) : QWidget(Parent) {
    setMinimumSize(345, MinimumFrameHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    GroupBox_Values = new QGroupBox(QStringLiteral("Value"), this);
    GroupBox_Values->setObjectName(QStringLiteral("GroupBox_Values"));
    auto* grid = new QGridLayout(GroupBox_Values);
    auto field = [this](const QString& Name) {
        auto* e = new TMouseUpDownEdit(GroupBox_Values);
        e->setObjectName(Name);
        e->SetStepsPixel(10);
        return e;
    };
    auto tangentButton = [this](const QString& Name, const QString& Caption) {
        auto* b = new QToolButton(GroupBox_Values);
        b->setObjectName(Name);
        b->setText(Caption);
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setEnabled(false);
        return b;
    };
    MouseUpDownEdit_Value = field(QStringLiteral("MouseUpDownEdit_Value"));
    ZRLSpeedButton_TangentAuto_Prev = tangentButton(QStringLiteral("ZRLSpeedButton_TangentAuto_Prev"),
                                                    QStringLiteral("Tangent start"));
    ZRLSpeedButton_TangentAuto_Next = tangentButton(QStringLiteral("ZRLSpeedButton_TangentAuto_Next"),
                                                    QStringLiteral("Tangent end"));
    MouseUpDownEdit_ValueTangentPrev = field(QStringLiteral("MouseUpDownEdit_ValueTangentPrev"));
    MouseUpDownEdit_ValueTangentNext = field(QStringLiteral("MouseUpDownEdit_ValueTangentNext"));
    CheckBox_Selected_Value = new QCheckBox(GroupBox_Values);
    CheckBox_Selected_Value->setObjectName(QStringLiteral("CheckBox_Selected_Value"));
    CheckBox_Selected_Value->setToolTip(QStringLiteral("Change this parameter for all selected commands"));
    grid->addWidget(MouseUpDownEdit_Value, 0, 0, 1, 2);
    grid->addWidget(CheckBox_Selected_Value, 0, 2, Qt::AlignTop | Qt::AlignRight);
    grid->addWidget(ZRLSpeedButton_TangentAuto_Prev, 1, 0);
    grid->addWidget(ZRLSpeedButton_TangentAuto_Next, 1, 1);
    grid->addWidget(MouseUpDownEdit_ValueTangentPrev, 2, 0);
    grid->addWidget(MouseUpDownEdit_ValueTangentNext, 2, 1);
    row->addWidget(GroupBox_Values);
    GroupBox_DescriptionAndSimulation = new QGroupBox(QStringLiteral("Viewer"), this);
    GroupBox_DescriptionAndSimulation->setObjectName(QStringLiteral("GroupBox_DescriptionAndSimulation"));
    row->addWidget(GroupBox_DescriptionAndSimulation, 1);
    hide();
}

} // namespace marlith
