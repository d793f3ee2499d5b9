/*
 * Fills the windows menu and the theme menu from the current state of their managers. Both
 * functions rebuild instead of patching: the first replaces its generated entries at the top and
 * keeps the fixed ones, the second empties its menu completely. Handlers capture names and look
 * the window or theme up when clicked, so an entry can outlast the thing it names. The two
 * managers are captured as bare pointers and must outlive the menus.
 */
#include "editor/forms/mainwindow/MainMenus_WindowsThemes.h"

#include "core/MessageBox.h"

#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/windows/WindowManager.h"
#include "ui/forms/KTR_ThemeManager.h"

#include <QAction>
#include <QMenu>

namespace marlith {

namespace {

// Marks an entry as generated; the data of the entry holds the window's name.
const char* const GeneratedWindowEntry = "MarlithGeneratedWindowEntry";

// Four windows count as tools by name whatever their kind says. The answer decides on the " -
// Tool: " prefix and on the dock and un-dock entries.
bool IsToolEntry(const TWmWindow& W) {
    if (W.Kind() == TWmKind::ToolWindow)
        return true;
    const QString n = W.Name();
    return n == QLatin1String("FormWaveEditor") || n == QLatin1String("FormExplorer") ||
           n == QLatin1String("FormComments") || n == QLatin1String("FormCurveEditor");
}

} // namespace

void UpdateWindowsMenu(QMenu* Menu, TWindowManager& Wm, const TMainActionRegistry& Actions) {
    if (!Menu)
        return;
    // The leading generated entries go; the fixed entries behind them stay.
    while (!Menu->actions().isEmpty() && Menu->actions().first()->property(GeneratedWindowEntry).toBool()) {
        QAction* first = Menu->actions().first();
        Menu->removeAction(first);
        delete first;
    }
    // The first fixed entry is the anchor for all insertions. With windows A and B and a fixed
    // entry F, each goes directly before F and the menu reads A, B, F. A null anchor makes
    // insertAction append.
    QAction* before = Menu->actions().isEmpty() ? nullptr : Menu->actions().first();
    TWindowManager* wm = &Wm;
    for (TWmWindow* w : Wm.ApplicationFormsList()) {
        const QString caption = w->Caption();
        const QString name = w->Name();
        const bool tool = IsToolEntry(*w);
        auto* sub = new QMenu((tool ? QStringLiteral(" - Tool: ") : QString()) + caption, Menu);
        QAction* parent = sub->menuAction();
        // The mark by which the next update finds and removes this entry. An unmarked one would
        // stay, and would also stop the removal of those behind it.
        parent->setProperty(GeneratedWindowEntry, true);
        parent->setData(name);
        parent->setStatusTip(caption);
        parent->setObjectName(QStringLiteral("MI_WindowmanagerWindowParent_") + name);
        QAction* show = sub->addAction(QStringLiteral("Activate / Show [") + caption + QLatin1Char(']'));
        show->setObjectName(QStringLiteral("MI_WindowmanagerWindow_") + name);
        show->setData(name);
        // A window without an activating action, or whose action has no key, simply shows none.
        const QString key = ActivateActionOfWindow(name);
        if (!key.isEmpty()) {
            const QList<QKeySequence> keys = Actions.ShortCuts(key);
            if (!keys.isEmpty()) {
                // Shown as a reminder; the action itself owns the key.
                show->setShortcut(keys.first());
                // Limits the key to its parent widget's focus. With a wider context this entry and
                // the real action would both claim the key, and Qt runs neither action when a
                // shortcut is ambiguous.
                show->setShortcutContext(Qt::WidgetShortcut);
            }
        }
        // The window is found by name at the click, since the pointer w may no longer be valid by
        // then.
        QObject::connect(show, &QAction::triggered, Menu,
                         [wm, name] { wm->Activate_AForm(wm->FindByName(name), false, true); });
        QAction* hide = sub->addAction(QStringLiteral("Hide [") + caption + QLatin1Char(']'));
        // The same call as for showing, with the two flags swapped.
        QObject::connect(hide, &QAction::triggered, Menu,
                         [wm, name] { wm->Activate_AForm(wm->FindByName(name), true, false); });
        if (tool) {
            sub->addSeparator();
            QAction* dock = sub->addAction(QStringLiteral("Dock [") + caption + QStringLiteral("] to Tools"));
            QObject::connect(dock, &QAction::triggered, Menu, [wm, name] {
                // The window may have gone since the menu was built; the click then does nothing.
                if (TWmWindow* f = wm->FindByName(name))
                    f->DockIntoTools();
            });
            QAction* undock =
                sub->addAction(QStringLiteral("Un-Dock [") + caption + QStringLiteral("] from Tools"));
            QObject::connect(undock, &QAction::triggered, Menu, [wm, name] {
                // Floating uses the window's own NormalRect, read at the click, so it reflects the
                // latest value.
                if (TWmWindow* f = wm->FindByName(name))
                    f->Float(f->NormalRect());
            });
        }
        Menu->insertAction(before, parent);
    }
}

// Reached when ActivateTheme answers false. The lists are refreshed after the message box has
// returned.
void ThemeNotLoaded(TKTR_ThemeManager& Themes, const QString& Name) {
    KTRMessageBox(QStringLiteral("The theme \"") + Name +
                      QStringLiteral("\" could not be loaded: its file is gone or cannot be read.\r\n"
                                     "The appearance stays as it is."),
                  QStringLiteral("Loading the theme failed"), MB_OK | MB_ICONERROR, DefaultMessageBoxTimeOutMS);
    // A theme whose file is gone leaves the lists.
    Themes.UpdateThemesList();
}

void UpdateThemeMenu(QMenu* Menu, TKTR_ThemeManager& Themes, const std::function<void()>& Edit) {
    if (!Menu)
        return;
    // Deletes the old entries together with their connections, so repeated updates do not pile up
    // handlers.
    Menu->clear();
    TKTR_ThemeManager* themes = &Themes;
    for (int i = 0; i < Themes.GetThemesCount(); ++i) {
        const QString name = Themes.GetTheme(i);
        QAction* item = Menu->addAction(name);
        item->setStatusTip(name);
        item->setCheckable(true);
        // The comparison ignores case, so an active "dark" still marks the entry "Dark". No action
        // group links the entries: a click flips only the clicked one, and the other marks follow
        // when the menu is rebuilt.
        item->setChecked(name.compare(Themes.ActiveThemeName(), Qt::CaseInsensitive) == 0);
        item->setData(0);
        // Queued: a theme that loads rebuilds this menu, which deletes the
        // entry whose signal is running.
        QObject::connect(
            item, &QAction::triggered, Menu,
            [themes, name] {
                if (!themes->ActivateTheme(name))
                    ThemeNotLoaded(*themes, name);
            },
            Qt::QueuedConnection);
    }
    // The data value is 0 on theme entries and 1 on the separator and "Edit...", which tells the
    // two groups apart without comparing texts.
    Menu->addSeparator()->setData(1);
    QAction* edit = Menu->addAction(QStringLiteral("Edit..."));
    edit->setData(1);
    // Queued like the theme entries, so the click is finished before Edit runs and Edit may itself
    // cause this menu to be rebuilt. The handler holds a copy of Edit, because the parameter is a
    // reference that may be gone by the time of the click.
    QObject::connect(
        edit, &QAction::triggered, Menu,
        [Edit] {
            if (Edit)
                Edit();
        },
        Qt::QueuedConnection);
}

} // namespace marlith
