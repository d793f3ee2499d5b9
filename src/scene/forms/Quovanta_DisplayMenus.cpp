#include "scene/forms/Quovanta_DisplayMenus.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace marlith {

void FillQuovantaDisplayMenu(QMenu& Menu, QAction* Info, const std::vector<TQuovantaManager::TMenuEntry>& Entries,
                             const TQuovantaManager::TMenuInfo& InfoText, const std::function<void(int32_t Tag)>& Click) {
    // Frees the menu's own actions too.
    Menu.clear();
    if (Info) {
        Info->setText(InfoText.Caption);
        Info->setToolTip(InfoText.Hint);
        Info->setStatusTip(InfoText.Hint);
    }
    for (const TQuovantaManager::TMenuEntry& e : Entries) {
        auto* action = new QAction(e.Caption, &Menu);
        action->setObjectName(e.Name);
        action->setData(e.Tag);
        action->setCheckable(true);
        action->setChecked(e.Checked);
        action->setEnabled(e.Enabled);
        action->setVisible(e.Visible);
        action->setToolTip(e.Hint);
        const int32_t tag = e.Tag;
        QObject::connect(action, &QAction::triggered, &Menu, [Click, tag] {
            if (Click)
                Click(tag);
        });
        Menu.addAction(action);
    }
}

namespace {

// One of the manager's menus: its entries and the click handler of their
// tags (the handler is not called once the manager is gone).
void FillFromManager(TQuovantaManager& Manager, QMenu& Menu, QAction* Info,
                     std::vector<TQuovantaManager::TMenuEntry> (TQuovantaManager::*Build)(TQuovantaManager::TMenuInfo*)
                         const,
                     void (TQuovantaManager::*Click)(int32_t)) {
    TQuovantaManager::TMenuInfo text;
    const auto entries = (Manager.*Build)(&text);
    QPointer<TQuovantaManager> manager(&Manager);
    FillQuovantaDisplayMenu(Menu, Info, entries, text, [manager, Click](int32_t Tag) {
        if (manager)
            ((*manager).*Click)(Tag);
    });
}

} // namespace

void Build_FullscreenResolutionSubMenu(TQuovantaManager& Manager, QMenu& Menu, QAction* Info) {
    FillFromManager(Manager, Menu, Info, &TQuovantaManager::Build_FullscreenResolutionSubMenu,
                    &TQuovantaManager::FullscreenResolutionMenuClick);
}

void Build_FullscreenRefreshratesSubMenu(TQuovantaManager& Manager, QMenu& Menu, QAction* Info) {
    FillFromManager(Manager, Menu, Info, &TQuovantaManager::Build_FullscreenRefreshratesSubMenu,
                    &TQuovantaManager::FullscreenRefreshrateMenuClick);
}

void Build_AntiAliasingModesSubMenu(TQuovantaManager& Manager, QMenu& Menu, QAction* Info) {
    FillFromManager(Manager, Menu, Info, &TQuovantaManager::Build_AntiAliasingModesSubMenu,
                    &TQuovantaManager::AntiAliasingMenuClick);
}

} // namespace marlith
