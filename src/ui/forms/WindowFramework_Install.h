#pragma once

#include "ui/ZRLSysColorHooks.h"

class QPalette;

namespace marlith {

struct TWindowStyle;

// Installs the window framework into the running application (main thread,
// after the QApplication exists): the system colours, the style applier, the
// program's message box, the menu and modal-lock watchers and the
// application-state tracking.
void InstallWindowFramework();

// Applies a window style to the application: its style sheet and its
// palette on top of the platform's (the system style restores the platform
// look). False with Error without a widget application.
bool ApplyWindowStyle(const TWindowStyle& Style, QString& Error);

// The system colours (0x00BBGGRR) a palette gives.
TSystemColorTable SysColorsFromPalette(const QPalette& Palette);
// The palette of a style: the platform palette with the style's colours.
QPalette PaletteOfStyle(const TWindowStyle& Style);

} // namespace marlith
