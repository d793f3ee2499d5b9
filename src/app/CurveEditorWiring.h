#pragma once

namespace marlith {
class TFormMehrspurEditor;
class TFormCurveEditor;
} // namespace marlith

namespace marlith::app {

// Creates the curve editor window for the main window and connects it: the
// curve manager shows every curve it opens on a tab of this window, the ML1
// curve import runs from the window's menu, and the window's idle work runs
// in the main window's idle pass.
TFormCurveEditor* CreateCurveEditor(TFormMehrspurEditor& Main);
// A curve named but missing is asked for with the file-not-found dialog
// (which may create it), its "select another file" offering the curve
// editor's open dialog.
void InstallCurveFileNotFound(TFormCurveEditor& Editor);
// Takes the curve manager's tabs away from the window before it goes.
void ReleaseCurveEditor();

} // namespace marlith::app
