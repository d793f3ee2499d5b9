#include "ui/forms/controls/Frame_TransparencyControl.h"

#include "core/forms/Globale_Definitionen_Widgets.h"
#include "ui/DialogTransparency.h"

#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

namespace marlith {

TFrame_TransparencyControl::TFrame_TransparencyControl(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("Frame_TransparencyControl"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    TrackBar_Transparency = new QSlider(Qt::Horizontal, this);
    TrackBar_Transparency->setObjectName(QStringLiteral("TrackBar_Transparency"));
    TrackBar_Transparency->setToolTip(QStringLiteral("Adjust transparency of dialog"));
    TrackBar_Transparency->setRange(32, 255);
    TrackBar_Transparency->setValue(255);
    TrackBar_Transparency->setSingleStep(16);
    TrackBar_Transparency->setPageStep(32);
    TrackBar_Transparency->setTickPosition(QSlider::TicksBothSides);
    TrackBar_Transparency->setTickInterval(128);
    layout->addWidget(TrackBar_Transparency);
    connect(TrackBar_Transparency, &QSlider::valueChanged, this,
            [this](int Position) { TrackBar_TransparencyChange(Position); });
}

TFrame_TransparencyControl::~TFrame_TransparencyControl() = default;

void TFrame_TransparencyControl::SetAssigned_Form(QWidget* Form) {
    FAssigned_Form = Form;
    if (!Form)
        return;
    FSettingPosition = true;
    SetFormTransparency(Form, Transparency_Dialogs(), TrackBar_Transparency);
    FSettingPosition = false;
}

void TFrame_TransparencyControl::TrackBar_TransparencyChange(int Position) {
    // Only the user's moves count, not the form's own setting of the slider.
    if (FSettingPosition)
        return;
    SetTransparency_Dialogs(uint8_t(std::clamp(Position, 0, 255)));
    if (FAssigned_Form) {
        FSettingPosition = true;
        SetFormTransparency(FAssigned_Form, Position, TrackBar_Transparency);
        FSettingPosition = false;
    }
}

} // namespace marlith

#include "moc_Frame_TransparencyControl.cpp"
