#pragma once

// Controls and number texts shared by the scene command editors: the
// apply-to-selected boxes, the value fields with their default buttons,
// and the colour channels, which pass through bytes (x 255, rounded,
// limited to 0..255, stored as byte / 255) and show three decimals so that
// a byte reads back as the same byte.

#include <QString>

class QCheckBox;
class QPushButton;
class QWidget;

namespace marlith {

class TMouseUpDownEdit;

extern const QString SceneEditorSelectedHint; // "Change this parameter for all selected commands"

QCheckBox* SceneEditorSelectedBox(const QString& Name, QWidget* Parent);
TMouseUpDownEdit* SceneEditorValueField(const QString& Name, QWidget* Parent);
QPushButton* SceneEditorDefaultButton(const QString& Name, const QString& Caption, QWidget* Parent);

// A channel text as a byte; unreadable text gives 0.
int SceneEditorColorTextToByte(const QString& Text);
// A colour channel with three decimals.
QString SceneEditorColorText(float Value);
// Value rounded to Digits significant digits, written with Decimals decimals.
QString SceneEditorSignificantText(float Value, int Digits, int Decimals);
// A float text with "." as separator; false (Value untouched) for a text
// that is no finite number.
bool SceneEditorReadFloat(const QString& Text, float& Value);

} // namespace marlith
