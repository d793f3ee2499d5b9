#pragma once

// The main window's edits of the scene's load-object commands: play from and
// split at the locator, the codec scan of their media, and the reload and
// rebuild of their images, answered from the scene object tracks and the
// commands themselves; the codec scan's question and result box.

namespace marlith {
class TFormMehrspurEditor;
}

namespace marlith::app {

void InstallLoadObjectCommandsWiring(TFormMehrspurEditor& Main);

} // namespace marlith::app
