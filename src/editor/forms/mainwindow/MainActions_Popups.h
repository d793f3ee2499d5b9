#pragma once

// The context menus of the timeline: one menu per track body, track header
// and command kind, each with its title line. Before a menu shows, its
// entries are enabled and checked for the current command and edit state.
// Entries either run an action of the window's registry or a handler bound
// by name.

#include "editor/forms/mainwindow/MainActions_Menus.h"
#include "model/commands/CommandList_Manager_Class.h"
#include "model/clock/GlobalMedia_Manager_Interfaces.h"
#include "model/commands/ShowModel_Interfaces.h"

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace marlith {

class TCustomSpurControl;
class TMainActionRegistry;

enum TPopupMenuKind : uint8_t { pmkTrack, pmkHeader, pmkCommand, pmkOther };

// One entry: Target names a registry action ("Action_...") or a handler
// bound with BindHandler; "-" is a separator; Sub opens a submenu.
struct TPopupEntryDef {
    const char* Caption;
    const char* Target;
    const char* ShortCut = "";
    const char* Sub = "";
};

struct TPopupMenuDef {
    const char* Name;
    const char* Title;
    TPopupMenuKind Kind;
};

// Every context menu, in the order the header menus are searched.
const std::vector<TPopupMenuDef>& PopupMenuTable();

// The current command as a load-object menu sees it.
enum TLoadObjectKind : uint8_t { lokNone, lokObject, lokModifier };

// What the menus' preparation reads of the open project.
struct TPopupHooks {
    std::function<bool()> ProjectOpen;
    // The common state (title, current command, selection, clipboard).
    std::function<TCommandMenuState()> CommandState;
    std::function<TSBMModus()> EditMode;
    std::function<bool()> CanSplitActualCommand;
    // The current command's lamp curves; false when it is no lamp command.
    std::function<bool(bool& Flash, QString& Fade, QString& FlashUp, QString& FlashDown)> CurrentLampCurves;
    std::function<TLoadObjectKind()> CurrentLoadObjectKind;
    // The locator lies within the current command (ends included).
    std::function<bool()> LocatorWithinCurrent;
    std::function<bool()> DVEXOutputDevicesEnabled;
    std::function<TMediaStatus()> Status;
    // The menu name for the current command ("" for none).
    std::function<QString()> CommandMenuName;
    // Where a menu without a popup component looks for its track: the main
    // window's active control, then the screen's.
    std::function<QWidget*()> ActiveControl;
    // The scene track's header menu: its camera entries (after the common
    // header preparation).
    std::function<void(QMenu*)> PrepareSceneHeader;
};

class TMainPopupMenus : public QObject {
    Q_OBJECT
public:
    TMainPopupMenus(TMainActionRegistry& Actions, QObject* Owner);
    ~TMainPopupMenus() override;

    TPopupHooks Hooks;

    QMenu* Menu(const QString& Name) const;
    // The top-level entry of Menu with Caption (without '&').
    QAction* Entry(const QString& MenuName, const QString& Caption) const;
    // Binds a handler name used by entries; an unbound one does nothing.
    void BindHandler(const QString& Name, std::function<void()> Handler);

    // Shows a menu the timeline asks for: "Command" is the current
    // command's menu, other names are the menus without "PopupMenu_"
    // ("Track" is the locator track's). False when there is no such menu.
    bool Popup(const QString& Name, QWidget* Component, QPoint ScreenPos);
    // Fills in the state of a menu before it shows.
    void Prepare(QMenu* Menu);
    // The component the menu was last opened for.
    QWidget* PopupComponent(const QMenu* Menu) const;
    // The entry whose handler runs now (the last one chosen).
    QAction* TriggeredEntry() const { return FTriggered.data(); }

    // The track whose header a menu belongs to: from the popup component,
    // else the active control, up to the first header panel.
    TCustomSpurControl* GetSpurControlForPopupMenu(const QMenu* Menu) const;
    // The item is a top-level entry of SearchMenu or a direct sub-entry of one.
    static bool ItemIsElementOfPopupMenu(const QAction* Item, QMenu* SearchMenu, QMenu*& DestMenu);
    // The track of the header menu that holds Item; nullptr otherwise.
    TCustomSpurControl* GetSpurControlForPopupMenuList(const QAction* Item) const;

private:
    void Build(const TPopupMenuDef& Def);
    void AddEntries(QMenu* Menu, const std::vector<TPopupEntryDef>& Entries);
    void Check(QMenu* Menu, const char* Caption, bool Value) const;
    void Enable(QMenu* Menu, const char* Caption, bool Value) const;
    void CheckTrackStates(QMenu* Menu, TSBMModus Mode) const;
    TMainActionRegistry& FActions;
    std::map<QString, QMenu*> FMenus;
    QHash<QString, std::function<void()>> FHandlers;
    QPointer<QWidget> FComponent;
    const QMenu* FComponentMenu = nullptr;
    QPointer<QAction> FTriggered;
};

// The context menu of a command of Class: the first entry of the menu
// table whose class is Class or one of its ancestors; "" for none.
QString CommandPopupMenuFor(TCommandClass Class);

// The menu of the load-object command's five play-from and split entries,
// in mode order (the handlers are bound by the window).
const std::vector<const char*>& StreamingMediaEntryCaptions();

} // namespace marlith
