// The context menus of the timeline and their state before they show.

#include "editor/forms/mainwindow/MainActions_Popups.h"

#include "core/Globale_Definitionen_Texts.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "timeline/forms/CustomSpurControl.h"
#include "timeline/forms/MehrSpurControl.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace marlith {

namespace popupmenus {

using TEntries = std::vector<TPopupEntryDef>;

// The rows are read by position. AppendTail copies all nine into a command menu, while
// TrackEntries starts at index 4, the "Save as macro..." row, so track menus get no grouping
// entries. A row added or removed above that index shifts what the track menus show unless the
// start index moves with it.
const char* const CommandTail[][3] = {
    {"-", "", ""},
    {"Group", "Action_Edit_Group", "G"},
    {"Total UnGroup", "Action_Edit_TotalUngroup", "Ctrl+G"},
    {"-", "", ""},
    {"Save as macro...", "Action_Edit_SaveAsMacro", ""},
    {"Cut", "Action_Edit_Cut", "Ctrl+X"},
    {"Copy", "Action_Edit_Copy", "Ctrl+C"},
    {"Paste", "Action_Edit_Paste", "Ctrl+V"},
    {"Delete", "Action_Edit_Delete", "Del"},
};

void AppendTail(TEntries& E) {
    for (const auto& t : CommandTail)
        E.push_back({t[0], t[1], t[2]});
}

// Puts the entries of one command kind between the fixed head (edit, unselect) and the common
// tail. With no class entries and no view items the head's separator is directly followed by the
// tail's separator; QMenu collapses such neighbours by default, so one line shows.
TEntries CommandEntries(const TEntries& ClassEntries, bool ViewItems, const char* EditCaption = "Edit...") {
    TEntries e = {{EditCaption, "EditActualCommand"}, {"Unselect", "MenuItem_UnmarkCommand"}, {"-", ""}};
    e.insert(e.end(), ClassEntries.begin(), ClassEntries.end());
    // These view entries carry handler names instead of "Action_" targets, so they do nothing
    // until BindHandler has been called for them.
    if (ViewItems) {
        e.push_back({"-", ""});
        e.push_back({"Fit to window", "MenuItem_ZoomCommandToWindow"});
        e.push_back({"Zoom to start", "MenuItem_ZoomCommandToFirstSecond"});
        e.push_back({"Zoom to end", "MenuItem_ZoomCommandToLastSecond"});
        e.push_back({"Scroll to start", "MenuItem_ScrollToCommandStart"});
        e.push_back({"Scroll to end", "MenuItem_ScrollToCommandEnd"});
    }
    AppendTail(e);
    return e;
}

// Builds a track body's menu: normal editing first, then the track's own insert modes, then the
// parts common to the track menus. NormalShortCut may be empty, which adds no key, but must not be
// null because AddEntries reads its first character.
TEntries TrackEntries(const TEntries& Inserts, bool WaveExport, const char* NormalShortCut = "") {
    TEntries e = {{"Normal editing", "NormalEditing", NormalShortCut}};
    e.insert(e.end(), Inserts.begin(), Inserts.end());
    e.push_back({"Rectangle select", "Action_Commands_Select_WithinMouseRectangle"});
    // The non-empty fourth field makes AddEntries open a submenu. Its text is only tested for
    // being empty; the content comes from AreaEntries, and the empty target is not used.
    e.push_back({"Area", "", "", "Area"});
    if (WaveExport)
        e.push_back({"WAVE export...", "Action_Project_Export_WavetracksAsWaveFile"});
    e.push_back({"-", ""});
    // Index 4 skips the leading separator, the two grouping rows and the second separator, which
    // the line above has already supplied.
    for (size_t i = 4; i < std::size(CommandTail); ++i)
        e.push_back({CommandTail[i][0], CommandTail[i][1], CommandTail[i][2]});
    return e;
}

// The content of the "Area" submenu, shared by the track menus. CheckTrackStates finds "Create
// new..." here by its caption, so both places must change together.
const TEntries& AreaEntries() {
    static const TEntries e = {
        {"Create new...", "Action_Area_CreateWithTheMouse"}, {"Mark all", "Action_Area_EntireProject"},
        {"Start to zero", "Action_Area_StartTo0"},           {"End to project length", "Action_Area_EndToEndOfProject"},
        {"End to locator", "Action_Area_EndToLocator"},      {"Start to locator", "Action_Area_StartToLocator"},
        {"Unmark", "Action_Area_Remove"},
    };
    return e;
}

// ClassSelect is the caption of the entry that selects the tracks of one kind. "" leaves that
// entry out; null is not allowed, as the pointer is dereferenced at once.
TEntries HeaderEntries(const char* ClassSelect, bool DVEX) {
    TEntries e = {{"minimum size", "Header_Size_Small"},        {"standard size", "Header_Size_Normal"},
                  {"big size", "Header_Size_Big"},              {"fit to window", "Header_Size_Fit"},
                  {"-", ""},                                    {"(un)select track", "Header_SelectTrack"},
                  {"(un)select all tracks", "Header_SelectAllTracks"}};
    if (*ClassSelect)
        e.push_back({ClassSelect, "Header_SelectClassTracks"});
    e.push_back({"-", ""});
    // Prepare finds this entry by the text "Add / Remove" to disable it in the locked state, so
    // that part of the caption must stay.
    e.push_back({"Add / Remove tracks...", "Action_Tracks_Configure"});
    // Prepare enables the two device entries by their exact captions, and only in the D-VEX header
    // menu.
    if (DVEX) {
        e.push_back({"-", ""});
        e.push_back({"scan connected D-VEX-device", "Action_Modes_DVEX_ScanAllDevs", "F11"});
        e.push_back({"device settings...", "Action_Modes_DVEX_DVEXDevSettings", "F12"});
    }
    return e;
}

// Maps a menu name to its entries. The table is built on the first call and kept for the rest of
// the run. Its keys must equal the names in PopupMenuTable: Build looks them up by that name, and
// a menu without a key here, such as PopupMenu_InsertTracksPopup, simply starts without entries.
// The captions are also lookup keys for Prepare, so a changed caption silently loses its enabling
// or check mark.
const std::map<QString, TEntries>& EntryTable() {
    static const std::map<QString, TEntries> table = [] {
        std::map<QString, TEntries> t;
        const TEntries dvexInserts = {
            {"Insert fade commands", "Action_EditMode_DVEX_InsertFadeCommands"},
            {"Insert fade commands with slide-transport", "Action_EditMode_DVEX_InsertFadeCommandsWithTransport"},
            {"Insert flash commands", "Action_EditMode_DVEX_InsertFlashCommands"},
            {"Insert slide-transport commands", "Action_EditMode_DVEX_InsertSlideTransportCommands"},
            {"Insert shutter commands", "Action_EditMode_DVEX_InsertShutterCommands"},
            {"Insert standby commands", "Action_EditMode_DVEX_InsertStandbyCommands"},
            {"Insert relais commands", "Action_EditMode_DVEX_InsertRelaisCommands"},
            {"Insert RS232 / MIDI commands", "Action_EditMode_DVEX_InsertRS232commands"},
            {"Insert IR commands", "Action_EditMode_DVEX_InsertIRcommands"},
        };
        t[QStringLiteral("PopupMenu_CustomSpur")] = TrackEntries({}, false);
        t[QStringLiteral("PopupMenu_WaveSpur")] =
            TrackEntries({{"Insert Sample...", "Action_EditMode_Wave_InsertSample"},
                          {"Insert Volume-points", "Action_EditMode_Wave_InsertVolumePoints"}},
                         true);
        // The only track menu that passes a key for "Normal editing".
        t[QStringLiteral("PopupMenu_ProjektorSpur")] = TrackEntries(dvexInserts, false, "N");
        t[QStringLiteral("PopupMenu_ControlSpur")] =
            TrackEntries({{"Insert single commands", "Action_EditMode_quovanta_InsertSingleCommand"},
                          {"Insert control command", "Action_EditMode_InsertControlCommands"}},
                         false);
        t[QStringLiteral("PopupMenu_QuovantaSpur")] = TrackEntries(
            {{"Insert a single command", "Action_EditMode_quovanta_InsertSingleCommand"},
             {"Insert a group of commands", "Action_EditMode_quovanta_InsertGroupOfCommands"},
             {"Insert all commands (complete status)", "Action_EditMode_quovanta_InsertCompleteStatusOfCommands"}},
            false);
        t[QStringLiteral("PopupMenu_DMXSpur")] =
            TrackEntries({{"Insert DMX command", "Action_EditMode_DMX_InsertFadeCommands"}}, false);

        t[QStringLiteral("PopupMenu_HeaderPanel_CustomSpur")] = HeaderEntries("", false);
        t[QStringLiteral("PopupMenu_HeaderPanel_WaveSpur")] = HeaderEntries("(un)select all wave-tracks", false);
        t[QStringLiteral("PopupMenu_HeaderPanel_DVEXDeviceSpur")] =
            HeaderEntries("(un)select all D-VEX-tracks", true);
        t[QStringLiteral("PopupMenu_HeaderPanel_ControlSpur")] = HeaderEntries("", false);
        // The common header entries come first and the camera entries are added behind them.
        // Prepare leaves this menu entirely to the PrepareSceneHeader hook.
        TEntries scene = HeaderEntries("(un)select all Quovanta-tracks", false);
        scene.insert(scene.end(), {{"-", ""},
                                   {"Actual camera", "HeaderCamera_Actual"},
                                   {"Camera actually controlled by user", "HeaderCamera_User"},
                                   {"Camera synchronized to project (default)", "HeaderCamera_Synced"},
                                   {"Camera free", "HeaderCamera_Free"},
                                   {"Camera at initial position", "HeaderCamera_Initial"}});
        t[QStringLiteral("PopupMenu_HeaderPanel_QuovantaSpur")] = scene;
        t[QStringLiteral("PopupMenu_HeaderPanel_DMXSpur")] = HeaderEntries("(un)select all DMX-tracks", false);

        t[QStringLiteral("PopupMenu_WaveReferenceCommand")] =
            CommandEntries({{"Split at locator", "MI_WRCommand_SplitatlocatorClick"},
                            {"Auto volume reduction", "MI_WRCommand_AutoFadeDownClick"},
                            {"Show in wave-editor", "ShowWaveRefCommandInWaveEditor"}},
                           true);
        t[QStringLiteral("PopupMenu_WaveVolumeCommand")] = CommandEntries({}, false, "Edit..");
        t[QStringLiteral("PopupMenu_DVEXDeviceLampCommand")] =
            CommandEntries({{"Show in curve-editor", "ShowCurveInCurveEditor"},
                            {"Remove curve (all selected)", "MI_PFLCommand_SelectedRemoveCurveClick"}},
                           true);
        t[QStringLiteral("PopupMenu_DVEXDeviceFlashCommand")] =
            CommandEntries({{"fade-curve", "ShowCurveInCurveEditor"},
                            {"flash-up-curve", "ShowFlashUpCurveInCurveEditor"},
                            {"flash-down-curve", "ShowFlashDownCurveInCurveEditor"},
                            {"Remove curves (all selected)", "MI_PFLCommand_SelectedRemoveCurveClick"}},
                           true);
        t[QStringLiteral("PopupMenu_DVEXDeviceTransportCommand")] =
            CommandEntries({{"Selected transports are relative", "MI_PSTCommand_SelectedToSlideStepsClick"},
                            {"Selected transports are absolute", "MI_PSTCommand_SelectedToSlidePosClick"}},
                           false);
        // These commands have no entries of their own, so they share the bare head and tail.
        for (const char* name : {"PopupMenu_DVEXDeviceShutterCommand", "PopupMenu_DVEXDeviceStandbyCommand",
                                 "PopupMenu_DVEXDeviceRelaisCommand", "PopupMenu_ControlCommand",
                                 "PopupMenu_Quovanta_SetStatusCommand"})
            t[QLatin1String(name)] = CommandEntries({}, false);
        // The last two rows carry the target "streamingMEDIA" only as a mark: Prepare shows or
        // hides the separator and the heading by it. The second row is a heading, not a separator,
        // because its caption is longer than "-".
        TEntries load = {{"Reload image(s)", "Reload_SelectedCommands"},
                         {"Rebuild image(s)", "Rebuild_SelectedCommands"},
                         {"-", "streamingMEDIA"},
                         {"- streamingMEDIA:", "streamingMEDIA"}};
        // The caption serves as the target too, so the handlers must be bound under the full
        // caption text, and Prepare recognises the entries by the same text.
        for (const char* caption : StreamingMediaEntryCaptions())
            load.push_back({caption, caption});
        t[QStringLiteral("PopupMenu_Quovanta_LoadImageCommand")] = CommandEntries(load, false);
        return t;
    }();
    return table;
}

// Removes each ampersand, so that an entry with a mnemonic still compares equal to its caption in
// the tables.
QString PlainText(const QAction* A) {
    QString c = A->text();
    c.remove(QLatin1Char('&'));
    return c;
}

// Returns the first match in menu order, or null for a null menu or no match. Deep looks into
// direct submenus only, as the inner call passes false. A submenu is searched when its parent
// entry is reached, so an entry inside it wins over a later top-level entry with the same caption.
QAction* FindEntry(QMenu* Menu, const QString& Caption, bool Deep) {
    if (!Menu)
        return nullptr;
    for (QAction* a : Menu->actions()) {
        if (!a->isSeparator() && TextEquals(PlainText(a), Caption))
            return a;
        if (Deep && a->menu())
            if (QAction* sub = FindEntry(a->menu(), Caption, false))
                return sub;
    }
    return nullptr;
}

struct TCommandMenu {
    const char* CommandClass;
    const char* Menu;
};
// Most derived classes before their ancestors.
constexpr TCommandMenu CommandMenus[] = {
    {"TWaveReferenceCommand", "PopupMenu_WaveReferenceCommand"},
    {"TWaveVolumeCommand", "PopupMenu_WaveVolumeCommand"},
    {"TDVEXFlashCommand", "PopupMenu_DVEXDeviceFlashCommand"},
    {"TDVEXLampCommand", "PopupMenu_DVEXDeviceLampCommand"},
    {"TDVEXTransportCommand", "PopupMenu_DVEXDeviceTransportCommand"},
    {"TDVEXShutterCommand", "PopupMenu_DVEXDeviceShutterCommand"},
    {"TDVEXStandbyCommand", "PopupMenu_DVEXDeviceStandbyCommand"},
    {"TDVEXRelaisCommand", "PopupMenu_DVEXDeviceRelaisCommand"},
    {"TControlCommand", "PopupMenu_ControlCommand"},
    {"TQuovantaObjectLoadObjectCommand", "PopupMenu_Quovanta_LoadImageCommand"},
    {"TQuovantaModifierLoadObjectCommand", "PopupMenu_Quovanta_LoadImageCommand"},
    {"TCustomSubTrackCommand", "PopupMenu_Quovanta_SetStatusCommand"},
};

// Walks from Class up through its parents and compares the names exactly, case included. A null
// Class skips the loop and gives false.
bool ClassIsOrDerives(TCommandClass Class, const char* Name) {
    for (TCommandClass c = Class; c; c = c->ClassParent())
        if (qstrcmp(c->ClassNameChars(), Name) == 0)
            return true;
    return false;
}

} // namespace popupmenus

using namespace popupmenus;

// The table order decides, not the distance in the class tree: each row is tested against the
// whole ancestor chain before the next row is tried. A class with both TDVEXFlashCommand and
// TDVEXLampCommand in its chain gets the flash menu, because that row stands first. A general
// class placed above a derived one would hide the derived class's menu.
QString CommandPopupMenuFor(TCommandClass Class) {
    for (const TCommandMenu& m : CommandMenus)
        if (ClassIsOrDerives(Class, m.CommandClass))
            return QLatin1String(m.Menu);
    return QString();
}

// One list feeds three uses: the entry captions, their handler names, and the test in Prepare that
// shows and enables them. Changing a text here therefore also changes the name a handler has to be
// bound under.
const std::vector<const char*>& StreamingMediaEntryCaptions() {
    static const std::vector<const char*> captions = {
        "Play from locator - no cut", "Play from locator - cut@front", "Play from locator - cut@end",
        "Split at locator - cut", "Split at locator - blend using fade-out time"};
    return captions;
}

// Name ties a row to EntryTable, to the menu's object name and to the comparisons in Prepare. Kind
// matters in two places: Prepare gives the command title only to pmkCommand menus, and
// GetSpurControlForPopupMenuList searches only pmkHeader menus. An empty title adds no title row.
const std::vector<TPopupMenuDef>& PopupMenuTable() {
    static const std::vector<TPopupMenuDef> table = {
        {"PopupMenu_HeaderPanel_CustomSpur", "- Locator-track-header -", pmkHeader},
        {"PopupMenu_HeaderPanel_WaveSpur", "- Wave-track-header -", pmkHeader},
        {"PopupMenu_HeaderPanel_DVEXDeviceSpur", "- D-VEX-track-header -", pmkHeader},
        {"PopupMenu_HeaderPanel_ControlSpur", "- Control-track header -", pmkHeader},
        {"PopupMenu_HeaderPanel_QuovantaSpur", "- Quovanta-track-header -", pmkHeader},
        {"PopupMenu_HeaderPanel_DMXSpur", "- DMX-track-header -", pmkHeader},
        {"PopupMenu_CustomSpur", "- Locator-track -", pmkTrack},
        {"PopupMenu_WaveSpur", "- Wave-track -", pmkTrack},
        {"PopupMenu_ProjektorSpur", "- D-VEX-track -", pmkTrack},
        {"PopupMenu_ControlSpur", "- Control-track -", pmkTrack},
        {"PopupMenu_QuovantaSpur", "- Quovanta-track -", pmkTrack},
        {"PopupMenu_DMXSpur", "- DMX-track -", pmkTrack},
        {"PopupMenu_WaveReferenceCommand", "- Wave-reference- ", pmkCommand},
        {"PopupMenu_WaveVolumeCommand", "- Volume-point -", pmkCommand},
        {"PopupMenu_DVEXDeviceLampCommand", "- Fade lamp - ", pmkCommand},
        {"PopupMenu_DVEXDeviceFlashCommand", "- Flash lamp - ", pmkCommand},
        {"PopupMenu_DVEXDeviceTransportCommand", "- Slide transport - ", pmkCommand},
        {"PopupMenu_DVEXDeviceShutterCommand", "- Close shutter - ", pmkCommand},
        {"PopupMenu_DVEXDeviceStandbyCommand", "- Close shutter - ", pmkCommand},
        {"PopupMenu_DVEXDeviceRelaisCommand", "- Switch relais - ", pmkCommand},
        {"PopupMenu_ControlCommand", "- Control command - ", pmkCommand},
        {"PopupMenu_Quovanta_SetStatusCommand", "- Set-status command - ", pmkCommand},
        {"PopupMenu_Quovanta_LoadImageCommand", "- Load-object command - ", pmkCommand},
        {"PopupMenu_InsertTracksPopup", "", pmkOther},
    };
    return table;
}

// Creates all menus at once, while Hooks is still empty. That works because hooks and handlers are
// read only when a menu is about to show or an entry is chosen. The registry is kept by reference
// and must outlive the entries that trigger its actions.
TMainPopupMenus::TMainPopupMenus(TMainActionRegistry& Actions, QObject* Owner) : QObject(Owner), FActions(Actions) {
    for (const TPopupMenuDef& d : PopupMenuTable())
        Build(d);
}

// The menus are created without a parent, so Qt's ownership does not delete them and it has to be
// done here. Submenus belong to their menu and go with it.
TMainPopupMenus::~TMainPopupMenus() {
    for (auto& [name, menu] : FMenus)
        delete menu;
}

// Builds one menu in the order title, entries, hidden entry, connection. The title has to come
// first, since Prepare rewrites the first action of the load-object menu as its title.
void TMainPopupMenus::Build(const TPopupMenuDef& Def) {
    auto* menu = new QMenu();
    // Prepare tells the menus apart by this object name.
    menu->setObjectName(QLatin1String(Def.Name));
    // Names must be unique in the table. A second menu of the same name would replace this
    // pointer, and the destructor would no longer reach the first one.
    FMenus[QLatin1String(Def.Name)] = menu;
    if (*Def.Title)
        menu->addAction(QLatin1String(Def.Title))->setEnabled(false);
    const auto& table = EntryTable();
    if (auto it = table.find(QLatin1String(Def.Name)); it != table.end())
        AddEntries(menu, it->second);
    // The entry stays in the menu but is not shown. Menus without this caption give null here and
    // are left alone.
    if (QAction* hidden = FindEntry(menu, QStringLiteral("Insert control command"), false))
        hidden->setVisible(false);
    // The signal comes before the menu is drawn, each time it opens, so Prepare works on the
    // current state. Submenus are not connected; their entries are set together with the menu that
    // holds them.
    QObject::connect(menu, &QMenu::aboutToShow, this, [this, menu] { Prepare(menu); });
}

// Turns table rows into actions. The checks run in a fixed order: separator, submenu, then
// ordinary entry, and only ordinary entries get a shortcut and a trigger.
void TMainPopupMenus::AddEntries(QMenu* Menu, const std::vector<TPopupEntryDef>& Entries) {
    for (const TPopupEntryDef& e : Entries) {
        const QString caption = QLatin1String(e.Caption);
        const QString target = QLatin1String(e.Target);
        if (caption == QLatin1String("-")) {
            // Separators keep their target as well, so Prepare can hide one by it. Most have an
            // empty target and are never matched.
            Menu->addSeparator()->setProperty("Target", target);
            continue;
        }
        if (*e.Sub) {
            QMenu* sub = Menu->addMenu(caption);
            // The recursion ends after one level, because no row of AreaEntries has a Sub text.
            AddEntries(sub, AreaEntries());
            continue;
        }
        QAction* a = Menu->addAction(caption);
        // Prepare reads this property to recognise the streaming entries whatever their text.
        a->setProperty("Target", target);
        if (*e.ShortCut) {
            // The key is shown in the menu and works while the menu is open;
            // outside it the registry action of the same key runs.
            a->setShortcut(QKeySequence(QLatin1String(e.ShortCut)));
            a->setShortcutContext(Qt::WidgetShortcut);
        }
        // A caption that starts with "- " is a heading, such as "- streamingMEDIA:", and cannot be
        // chosen. The plain "-" was already handled above.
        if (caption.startsWith(QLatin1String("- ")))
            a->setEnabled(false);
        // The target is resolved when the entry is chosen, not here, so actions and handlers may
        // be registered after the menus are built. A target without an action or handler is
        // ignored, and so is an empty handler, whose call would throw.
        QObject::connect(a, &QAction::triggered, this, [this, target, a] {
            // Set before anything runs, so a handler shared by several entries can ask
            // TriggeredEntry which one was chosen. It keeps its value afterwards until the next
            // choice.
            FTriggered = a;
            if (target.startsWith(QLatin1String("Action_"))) {
                if (QAction* r = FActions.Action(target))
                    r->trigger();
            } else if (auto it = FHandlers.constFind(target); it != FHandlers.constEnd() && *it) {
                (*it)();
            }
        });
    }
}

// An unknown name gives null; Popup turns that into false, and FindEntry accepts it as "nothing
// found".
QMenu* TMainPopupMenus::Menu(const QString& Name) const {
    auto it = FMenus.find(Name);
    return it == FMenus.end() ? nullptr : it->second;
}

// Looks into submenus too: asking PopupMenu_WaveSpur for "Mark all" finds the entry inside "Area".
QAction* TMainPopupMenus::Entry(const QString& MenuName, const QString& Caption) const {
    return FindEntry(Menu(MenuName), Caption, true);
}

// A second call for the same name replaces the first handler, and an empty function unbinds it.
// Names starting with "Action_" are never looked up here, since such targets go to the registry.
void TMainPopupMenus::BindHandler(const QString& Name, std::function<void()> Handler) {
    FHandlers[Name] = std::move(Handler);
}

// Turns the timeline's short name into a menu name: "WaveSpur" becomes "PopupMenu_WaveSpur",
// "Track" becomes "PopupMenu_CustomSpur", and a full name passes unchanged. For "Command" the hook
// names the menu; a missing hook or an empty answer finds no menu and gives false. A failed call
// leaves the component of the last opened menu as it was.
bool TMainPopupMenus::Popup(const QString& Name, QWidget* Component, QPoint ScreenPos) {
    QString name = Name;
    if (name == QLatin1String("Command"))
        name = Hooks.CommandMenuName ? Hooks.CommandMenuName() : QString();
    else if (name == QLatin1String("Track"))
        name = QStringLiteral("PopupMenu_CustomSpur");
    else if (!name.startsWith(QLatin1String("PopupMenu_")))
        name = QStringLiteral("PopupMenu_") + name;
    QMenu* menu = Menu(name);
    if (!menu)
        return false;
    // Both must be stored before popup(), which triggers Prepare, and code called from there may
    // already ask for the component. They also have to outlast this call, because popup() returns
    // at once and the entry is chosen later.
    FComponent = Component;
    FComponentMenu = menu;
    menu->popup(ScreenPos);
    return true;
}

// Only the menu opened last through Popup has a component; any other menu gives null. The pointer
// is guarded, so a component destroyed in the meantime gives null as well.
QWidget* TMainPopupMenus::PopupComponent(const QMenu* Menu) const {
    return Menu && Menu == FComponentMenu ? FComponent.data() : nullptr;
}

// Makes the entry checkable the first time it is used. A caption that is not in the menu is
// skipped without notice.
void TMainPopupMenus::Check(QMenu* Menu, const char* Caption, bool Value) const {
    if (QAction* a = FindEntry(Menu, QLatin1String(Caption), true)) {
        a->setCheckable(true);
        a->setChecked(Value);
    }
}

void TMainPopupMenus::Enable(QMenu* Menu, const char* Caption, bool Value) const {
    if (QAction* a = FindEntry(Menu, QLatin1String(Caption), true))
        a->setEnabled(Value);
}

// "Create new..." sits in the "Area" submenu and is reached because Check searches one level down.
// All three marks are written on each call, so the mark of an earlier state disappears.
void TMainPopupMenus::CheckTrackStates(QMenu* Menu, TSBMModus Mode) const {
    Check(Menu, "Normal editing", Mode == SBM_Normal);
    Check(Menu, "Create new...", Mode == SBM_MarkArea);
    Check(Menu, "Rectangle select", Mode == SBM_SelectRect);
}

// Works in stages: header menus are finished first and return, then come the entries of one
// command kind, the common command state, and last the check marks of the track menus. Without an
// open project, or without that hook, nothing is touched and the entries keep their previous
// state.
void TMainPopupMenus::Prepare(QMenu* Menu) {
    if (!Menu || !Hooks.ProjectOpen || !Hooks.ProjectOpen())
        return;
    const QString name = Menu->objectName();
    // A missing hook gives a default state, and the edit mode below falls back to normal editing
    // in the same way.
    TCommandMenuState state = Hooks.CommandState ? Hooks.CommandState() : TCommandMenuState();
    // Only a command's menu takes the command's title.
    state.ForCommand = state.ForCommand && name != QLatin1String("PopupMenu_InsertTracksPopup") &&
                       std::any_of(PopupMenuTable().begin(), PopupMenuTable().end(), [&name](const TPopupMenuDef& D) {
                           return D.Kind == pmkCommand && name == QLatin1String(D.Name);
                       });
    const TSBMModus mode = Hooks.EditMode ? Hooks.EditMode() : SBM_Normal;
    auto is = [&name](const char* N) { return name == QLatin1String(N); };

    if (is("PopupMenu_HeaderPanel_CustomSpur") || is("PopupMenu_HeaderPanel_WaveSpur") ||
        is("PopupMenu_HeaderPanel_ControlSpur") || is("PopupMenu_HeaderPanel_DMXSpur") ||
        is("PopupMenu_HeaderPanel_DVEXDeviceSpur")) {
        QAction* last = nullptr;
        // The last entry with this text is taken, and it is disabled only while editing is locked.
        for (QAction* a : Menu->actions())
            if (PlainText(a).contains(QLatin1String("Add / Remove")))
                last = a;
        if (last)
            last->setEnabled(mode != SBM_Locked);
        if (is("PopupMenu_HeaderPanel_DVEXDeviceSpur")) {
            // The two entries treat a missing hook in opposite ways: scanning needs a hook that
            // answers true, while the settings stay enabled unless the status is known to be
            // playing.
            Enable(Menu, "scan connected D-VEX-device",
                   Hooks.DVEXOutputDevicesEnabled && Hooks.DVEXOutputDevicesEnabled());
            Enable(Menu, "device settings...", !Hooks.Status || Hooks.Status() != msPlaying);
        }
        // Header menus end here, so neither the common command state nor the edit state marks are
        // applied to them.
        return;
    }
    if (is("PopupMenu_HeaderPanel_QuovantaSpur")) {
        if (Hooks.PrepareSceneHeader)
            Hooks.PrepareSceneHeader(Menu);
        return;
    }
    if (is("PopupMenu_InsertTracksPopup"))
        return;

    if (is("PopupMenu_WaveReferenceCommand")) {
        Enable(Menu, "Split at locator", Hooks.CanSplitActualCommand && Hooks.CanSplitActualCommand());
        Enable(Menu, "Auto volume reduction", state.HasCurrent && state.CurrentSelected);
    } else if (is("PopupMenu_DVEXDeviceLampCommand") || is("PopupMenu_DVEXDeviceFlashCommand")) {
        // If the hook is missing or returns false, the entries keep the state of the last
        // preparation. The same holds for the flash menu when the current command is reported as
        // no flash.
        bool flash = false;
        QString fade, up, down;
        if (Hooks.CurrentLampCurves && Hooks.CurrentLampCurves(flash, fade, up, down)) {
            if (is("PopupMenu_DVEXDeviceLampCommand")) {
                Enable(Menu, "Show in curve-editor", !fade.isEmpty());
                Enable(Menu, "Remove curve (all selected)", !fade.isEmpty());
            } else if (flash) {
                Enable(Menu, "fade-curve", !fade.isEmpty());
                Enable(Menu, "flash-up-curve", !up.isEmpty());
                Enable(Menu, "flash-down-curve", !down.isEmpty());
                // One curve is enough to have something to remove. With only a flash-up curve set,
                // "flash-up-curve" and this entry are enabled, while the other two curve entries
                // are disabled.
                Enable(Menu, "Remove curves (all selected)", !fade.isEmpty() || !up.isEmpty() || !down.isEmpty());
            }
        }
    } else if (is("PopupMenu_Quovanta_LoadImageCommand")) {
        const TLoadObjectKind kind = Hooks.CurrentLoadObjectKind ? Hooks.CurrentLoadObjectKind() : lokNone;
        if (kind != lokNone) {
            const QList<QAction*> entries = Menu->actions();
            // The first action is the title row from Build, rewritten here because objects and
            // modifiers share this menu.
            if (!entries.isEmpty())
                entries.front()->setText(kind == lokObject ? QStringLiteral("- Load-object command -")
                                                           : QStringLiteral("- Load-modifier-image command -"));
            // Only an object can have the locator within it here, so for a modifier the hook is
            // not asked.
            const bool within = kind == lokObject && Hooks.LocatorWithinCurrent && Hooks.LocatorWithinCurrent();
            // For a modifier the separator, the heading and the five streaming entries are hidden.
            // For an object they all show, but the five can be chosen only while the locator lies
            // within the command.
            for (QAction* a : entries) {
                const QString target = a->property("Target").toString();
                if (target == QLatin1String("streamingMEDIA")) {
                    a->setVisible(kind == lokObject);
                } else if (std::find_if(StreamingMediaEntryCaptions().begin(), StreamingMediaEntryCaptions().end(),
                                        [&target](const char* C) { return target == QLatin1String(C); }) !=
                           StreamingMediaEntryCaptions().end()) {
                    a->setVisible(kind == lokObject);
                    a->setEnabled(within);
                }
            }
        }
    }

    // Reached by command and track menus alike. For a track menu ForCommand has been cleared
    // above, so it does not take the command's title.
    UpdateCommandPopupMenu(Menu, state);

    if (is("PopupMenu_CustomSpur") || is("PopupMenu_ControlSpur") || is("PopupMenu_WaveSpur") ||
        is("PopupMenu_ProjektorSpur") || is("PopupMenu_QuovantaSpur") || is("PopupMenu_DMXSpur"))
        CheckTrackStates(Menu, mode);
    if (is("PopupMenu_WaveSpur"))
        Check(Menu, "Insert Volume-points", mode == SBM_InsertWaveVolumePoints);
    // Each mark compares with the single current mode and is written true or false on every pass,
    // so leaving an insert state clears its mark the next time the menu opens.
    if (is("PopupMenu_ProjektorSpur")) {
        Check(Menu, "Insert fade commands", mode == SBM_InsertDVEXFadeCommands);
        Check(Menu, "Insert fade commands with slide-transport", mode == SBM_InsertDVEXFadeCommandsWithTransport);
        Check(Menu, "Insert flash commands", mode == SBM_InsertDVEXFlashCommands);
        Check(Menu, "Insert slide-transport commands", mode == SBM_InsertDVEXTransportCommands);
        Check(Menu, "Insert shutter commands", mode == SBM_InsertDVEXShutterCommands);
        Check(Menu, "Insert relais commands", mode == SBM_InsertDVEXRelaisCommands);
    }
}

// Falls back to the active control when this menu was not the one opened last or its component is
// gone. Gives null if there is no start control or no header panel is found for it, so callers
// must test the result.
TCustomSpurControl* TMainPopupMenus::GetSpurControlForPopupMenu(const QMenu* Menu) const {
    QWidget* start = PopupComponent(Menu);
    if (!start && Hooks.ActiveControl)
        start = Hooks.ActiveControl();
    THeaderPanel* header = start ? THeaderPanel::GetHeaderPanelOfControl(start) : nullptr;
    return header ? header->SpurControl() : nullptr;
}

// DestMenu is written only when the result is true. It receives SearchMenu itself even if the item
// sits in a submenu, because PopupComponent compares against the top-level menu. The const_cast
// only satisfies the list's parameter type; the item is not changed.
bool TMainPopupMenus::ItemIsElementOfPopupMenu(const QAction* Item, QMenu* SearchMenu, QMenu*& DestMenu) {
    if (!Item || !SearchMenu)
        return false;
    for (QAction* a : SearchMenu->actions()) {
        bool found = a == Item;
        if (!found && a->menu())
            found = a->menu()->actions().contains(const_cast<QAction*>(Item));
        if (found) {
            DestMenu = SearchMenu;
            return true;
        }
    }
    return false;
}

// The first header menu that holds Item decides, even if its track turns out to be null. An item
// from a track or command menu gives null, since those menus are not searched.
TCustomSpurControl* TMainPopupMenus::GetSpurControlForPopupMenuList(const QAction* Item) const {
    for (const TPopupMenuDef& d : PopupMenuTable()) {
        if (d.Kind != pmkHeader)
            continue;
        QMenu* dest = nullptr;
        if (ItemIsElementOfPopupMenu(Item, Menu(QLatin1String(d.Name)), dest))
            return GetSpurControlForPopupMenu(dest);
    }
    return nullptr;
}

} // namespace marlith
