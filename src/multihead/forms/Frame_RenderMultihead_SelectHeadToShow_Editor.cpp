/*
 * Shows a client head and lets the user pick its local head, keeping the stored index and the spin
 * box in step. A set index goes through UpdateToControls into the box, and the change handler
 * copies back whatever value the box accepted. OnChange runs only when that differs from the
 * stored index, so setting a value in range is silent.
 */
#include "multihead/forms/Frame_RenderMultihead_SelectHeadToShow_Editor.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace marlith {

TFrame_RenderMultihead_SelectHeadToShow::TFrame_RenderMultihead_SelectHeadToShow(QWidget* Owner)
    : QFrame(Owner) {
    setObjectName(QStringLiteral("Frame_RenderMultihead_SelectHeadToShow"));
    setFixedHeight(42);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    GroupBox_Head = new QGroupBox(QStringLiteral("Client-head [0]"), this);
    GroupBox_Head->setObjectName(QStringLiteral("GroupBox_Head"));
    outer->addWidget(GroupBox_Head);
    auto* row = new QHBoxLayout(GroupBox_Head);
    row->setContentsMargins(6, 0, 6, 2);
    auto* label = new QLabel(QStringLiteral("assigned to local-head:"), GroupBox_Head);
    label->setObjectName(QStringLiteral("Label1"));
    row->addWidget(label);
    SpinEdit_AssignedHead = new QSpinBox(GroupBox_Head);
    SpinEdit_AssignedHead->setObjectName(QStringLiteral("SpinEdit_AssignedHead"));
    SpinEdit_AssignedHead->setRange(0, 100);
    row->addWidget(SpinEdit_AssignedHead);
    connect(SpinEdit_AssignedHead, &QSpinBox::valueChanged, this, [this] { SpinEdit_AssignedHeadChange(); });
}

void TFrame_RenderMultihead_SelectHeadToShow::SetHeadIndex(int32_t Value) {
    FIndex = Value;
    UpdateToControls();
}

void TFrame_RenderMultihead_SelectHeadToShow::UpdateToControls() {
    GroupBox_Head->setTitle(QStringLiteral("Client-head [") + QString::number(FNumber) + QLatin1Char(']'));
    // The spin edit keeps 0..100 and reports the clamped value back.
    SpinEdit_AssignedHead->setValue(FIndex);
    // Called directly because setValue emits nothing when the clamped value equals the current
    // one: with the box at 100, setting 150 would otherwise leave FIndex at 150.
    SpinEdit_AssignedHeadChange();
}

void TFrame_RenderMultihead_SelectHeadToShow::SpinEdit_AssignedHeadChange() {
    if (SpinEdit_AssignedHead->value() == FIndex)
        return;
    // Stored before the callback, so OnChange reads the new index.
    FIndex = SpinEdit_AssignedHead->value();
    if (OnChange)
        OnChange(this);
}

} // namespace marlith
