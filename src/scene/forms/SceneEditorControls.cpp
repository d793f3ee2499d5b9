/*
 * Builds small editor widgets, each owned by the Qt parent passed in and findable by its object
 * name, and converts numbers to and from text in the C locale, so the decimal separator is "."
 * whatever the system language.
 */
#include "scene/forms/SceneEditorControls.h"

#include "core/FieldNumbers.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QCheckBox>
#include <QLocale>
#include <QPushButton>
#include <algorithm>
#include <cmath>

namespace marlith {

const QString SceneEditorSelectedHint = QStringLiteral("Change this parameter for all selected commands");

QCheckBox* SceneEditorSelectedBox(const QString& Name, QWidget* Parent) {
    auto* box = new QCheckBox(Parent);
    box->setObjectName(Name);
    box->setToolTip(SceneEditorSelectedHint);
    return box;
}

TMouseUpDownEdit* SceneEditorValueField(const QString& Name, QWidget* Parent) {
    auto* e = new TMouseUpDownEdit(Parent);
    e->setObjectName(Name);
    e->SetStepsPixel(10);
    return e;
}

QPushButton* SceneEditorDefaultButton(const QString& Name, const QString& Caption, QWidget* Parent) {
    auto* b = new QPushButton(Caption, Parent);
    b->setObjectName(Name);
    // Inside a dialog, Enter pressed in a value field could otherwise trigger this button and
    // reset the value.
    b->setAutoDefault(false);
    b->setToolTip(QStringLiteral("Reset to default-value"));
    return b;
}

int SceneEditorColorTextToByte(const QString& Text) {
    bool ok = false;
    const double v = QLocale::c().toDouble(Text.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return 0;
    // Rounding precedes the limit, so "1.5" gives 382 and then 255; "0.502" gives 128.01 and so
    // 128.
    return int(std::clamp(std::nearbyint(v * 255.0), 0.0, 255.0));
}

QString SceneEditorColorText(float Value) {
    return QLocale::c().toString(double(Value), 'f', 3);
}

QString SceneEditorSignificantText(float Value, int Digits, int Decimals) {
    // Zero has no logarithm, so it is written directly; infinities and NaN also show as zero.
    if (Value == 0.0f || !std::isfinite(Value))
        return QLocale::c().toString(0.0, 'f', Decimals);
    const double magnitude = std::floor(std::log10(std::fabs(double(Value))));
    // With Digits 3, 0.012345 has magnitude -2 and scale 10000: 123.45 rounds to 123, giving
    // 0.0123.
    const double scale = std::pow(10.0, Digits - 1 - magnitude);
    return QLocale::c().toString(std::round(double(Value) * scale) / scale, 'f', Decimals);
}

bool SceneEditorReadFloat(const QString& Text, float& Value) {
    return StrDotToFloat(Text, Value);
}

} // namespace marlith
