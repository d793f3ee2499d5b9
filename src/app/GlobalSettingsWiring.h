#pragma once

// The global settings dialog of the running program, bound to the main
// window's entries that open it.

#include <QString>

namespace marlith {
class TFormMehrspurEditor;
}

namespace marlith::app {

// Makes the dialog and binds "Global settings..." and the screen settings
// entries of the main window to it.
void InstallGlobalSettingsDialog(TFormMehrspurEditor& Main);
// The dialog on the main page Page and the screen page SubPage (empty: the
// pages last shown).
void OpenGlobalSettings(const QString& Page, const QString& SubPage);
void RemoveGlobalSettingsDialog();

} // namespace marlith::app
