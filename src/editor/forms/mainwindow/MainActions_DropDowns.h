#pragma once

// The drop-down menus of the tool buttons: each mirrors a main-menu
// section or a mode menu. The mode menus and the window list are filled
// again at every opening; the main-menu copies are filled once.

#include <QString>
#include <vector>

class QMenu;
class QWidget;

namespace marlith {

class TMainActionRegistry;

struct TDropDownDef {
    // The tool button's action, the drop-down's name and the name of the
    // menu it copies.
    const char* ButtonAction;
    const char* DropDown;
    const char* Source;
    bool Once;
};
const std::vector<TDropDownDef>& ToolButtonDropDowns();

// The menu a drop-down copies: a mode menu of the registry's sub-actions
// or a main-menu section; nullptr when unknown. Mode menus are owned by
// the registry.
QMenu* DropDownSource(TMainActionRegistry& Actions, const QString& Source);

// Gives every tool button under Root that runs one of the actions its
// drop-down menu. Returns the number of buttons that got one.
int InstallToolButtonDropDowns(QWidget* Root, TMainActionRegistry& Actions);

} // namespace marlith
