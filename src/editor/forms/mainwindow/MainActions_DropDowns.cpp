// The drop-down menus of the main window's tool buttons.

#include "editor/forms/mainwindow/MainActions_DropDowns.h"

#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/mainwindow/MainActions_Menus.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <QVariant>
#include <QWidget>

namespace marlith {

namespace dropdowns {
// One mode menu. Name serves both as the source name a drop-down asks for and as the property
// under which the registry keeps the built menu, so it must be unique among the rows.
struct TModeMenu {
    const char* Name;
    const char* ActionPrefix;
    const char* Except;
};
// Each mode menu holds the registry's actions whose names start with the
// prefix (the mode action itself excepted).
constexpr TModeMenu ModeMenus[] = {
    {"MI_Playback_Playmode", "Action_Playback_Playmode_", ""},
    {"MI_Playback_Scrollmode", "Action_Playback_ScrollMode_", ""},
    {"MI_Modes_Grid", "Action_Modes_Grid_", "Action_Modes_Grid_SwapGridMode"},
    {"MI_Modes_EditparametersMode", "Action_EditParametersMode_", ""},
    {"MI_Modes_InsertValuesMode", "Action_Modes_InsertValuesMode_", ""},
    {"MI_Modes_InsertValuesInterpolationMode", "Action_Modes_InsertValuesInterpolationMode_", ""},
};
// Maps a source name to the category the registry is asked for.
struct TMainSection {
    const char* Name;
    const char* Category;
};
// Name and category need not match in wording: MI_Main_Quovanta leads to MainMenu_Screen.
constexpr TMainSection MainSections[] = {
    {"MI_Main_Project", "MainMenu_Project"}, {"MI_Main_Edit", "MainMenu_Edit"},
    {"MI_Main_Playback", "MainMenu_Playback"}, {"MI_Main_Tracks", "MainMenu_Tracks"},
    {"MI_Main_Modes", "MainMenu_Modes"},     {"MI_Main_Quovanta", "MainMenu_Screen"},
    {"MI_Main_Windows", "MainMenu_Windows"}, {"MI_Main_Help", "MainMenu_Help"},
};
} // namespace dropdowns

using namespace dropdowns;

// Built at the first call and kept for the program's life, so the reference stays valid. Each
// third entry must equal a Name in one of the two tables above, or DropDownSource finds no menu
// for it.
const std::vector<TDropDownDef>& ToolButtonDropDowns() {
    static const std::vector<TDropDownDef> defs = {
        {"Action_Playback_Playmode", "PopupActionBar_AreaMode", "MI_Playback_Playmode", false},
        {"Action_Playback_Scrollmode", "PopupActionBar_ScrollMode", "MI_Playback_Scrollmode", false},
        {"Action_Modes_Grid", "PopupActionBar_GridMode", "MI_Modes_Grid", false},
        {"Action_Modes_EditparametersMode", "PopupActionBar_Mode_EditParameters", "MI_Modes_EditparametersMode",
         false},
        {"Action_Modes_InsertValuesMode", "PopupActionBar_Mode_InsertValues", "MI_Modes_InsertValuesMode", false},
        {"Action_Modes_InsertValuesInterpolationMode", "PopupActionBar_Mode_InsertValuesInterpolationMode",
         "MI_Modes_InsertValuesInterpolationMode", false},
        {"Action_Main_Project", "PopupActionBar_MainMenu_Project", "MI_Main_Project", true},
        {"Action_Main_Edit", "PopupActionBar_MainMenu_Edit", "MI_Main_Edit", true},
        {"Action_Main_Playback", "PopupActionBar_MainMenu_Playback", "MI_Main_Playback", true},
        {"Action_Main_Tracks", "PopupActionBar_MainMenu_Tracks", "MI_Main_Tracks", true},
        {"Action_Main_Modes", "PopupActionBar_MainMenu_Modes", "MI_Main_Modes", true},
        {"Action_Main_quovanta", "PopupActionBar_MainMenu_Screen", "MI_Main_Quovanta", true},
        {"Action_Main_Help", "PopupActionBar_MainMenu_Help", "MI_Main_Help", true},
        {"Action_Main_Windows", "PopupActionBar_MainMenu_Windows", "MI_Main_Windows", false},
    };
    return defs;
}

QMenu* DropDownSource(TMainActionRegistry& Actions, const QString& Source) {
    // The main sections are not stored here; the registry is asked for them at each call.
    for (const TMainSection& s : MainSections)
        if (Source == QLatin1String(s.Name))
            return Actions.Menu(QLatin1String(s.Category));
    for (const TModeMenu& m : ModeMenus) {
        if (Source != QLatin1String(m.Name))
            continue;
        // Built once per registry and deleted with it (a menu cannot be a
        // child of a non-widget).
        if (auto* existing = qobject_cast<QMenu*>(Actions.property(m.Name).value<QObject*>()))
            return existing;
        // Created without a parent, so the connection below is what ties its life to the registry.
        auto* menu = new QMenu();
        menu->setObjectName(Source);
        // The menu is also the context of the connection: if it is deleted earlier, the connection
        // goes with it and the registry's end does not delete it twice.
        QObject::connect(&Actions, &QObject::destroyed, menu, [menu] { delete menu; });
        const QLatin1String prefix(m.ActionPrefix);
        // Prefixes are compared with case, so an action must be spelled exactly like the prefix to
        // appear. The actions are taken as registered at this moment; later calls return the
        // stored menu.
        for (QAction* a : Actions.Actions())
            if (a->objectName().startsWith(prefix) && a->objectName() != QLatin1String(m.Except))
                menu->addAction(a);
        // Stored as a QObject pointer because the lookup above reads that type back before casting
        // to QMenu.
        Actions.setProperty(m.Name, QVariant::fromValue(static_cast<QObject*>(menu)));
        return menu;
    }
    return nullptr;
}

int InstallToolButtonDropDowns(QWidget* Root, TMainActionRegistry& Actions) {
    if (!Root)
        return 0;
    int count = 0;
    // Collected once, before any menu is added, and searched again for each definition.
    const QList<QToolButton*> buttons = Root->findChildren<QToolButton*>();
    for (const TDropDownDef& d : ToolButtonDropDowns()) {
        // A definition whose action the registry does not know is skipped; the others still get
        // their menus.
        QAction* action = Actions.Action(QLatin1String(d.ButtonAction));
        if (!action)
            continue;
        for (QToolButton* b : buttons) {
            // Buttons are recognised by their default action. One that already has a menu is left
            // alone, so a second call over the same window installs nothing and returns only newly
            // equipped buttons.
            if (b->defaultAction() != action || b->menu())
                continue;
            // Owned by the button and deleted with it.
            auto* dropDown = new QMenu(b);
            dropDown->setObjectName(QLatin1String(d.DropDown));
            const QString source = QLatin1String(d.Source);
            const bool once = d.Once;
            // The source is looked up when the menu opens, not at installation, so it may be
            // filled in between. The lambda refers to Actions, which must outlive these menus;
            // source and once are copied because the loop variables are gone by then.
            QObject::connect(dropDown, &QMenu::aboutToShow, dropDown, [&Actions, dropDown, source, once] {
                CopyMenuItems(DropDownSource(Actions, source), dropDown, once);
            });
            b->setMenu(dropDown);
            // The button's main part still triggers its action; only the arrow opens the menu.
            b->setPopupMode(QToolButton::MenuButtonPopup);
            ++count;
        }
    }
    return count;
}

} // namespace marlith
