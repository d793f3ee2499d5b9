#pragma once

// What the inputs preset frames of the remote commands and of the LAN
// adapters say when a preset's file could not be written: the changes stay
// in the frame, marked, until a save succeeds.

#include <QString>

namespace marlith {

// Logs under Source ("Remote-commands manager", ...) that the preset
// PresetName could not be saved to FilePath, and tells the operator when
// Tell (a window that is going tells nobody).
void TellInputsPresetNotSaved(const QString& Source, const QString& PresetName, const QString& FilePath,
                              bool Tell);

} // namespace marlith
