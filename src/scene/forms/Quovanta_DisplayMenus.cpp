/*
 * Turns the scene manager's resolution, refresh-rate and antialiasing entries into checkable Qt
 * actions, and keeps the submenus of three given actions in step with the renderer. A builder asks
 * the manager for entries and caption, FillQuovantaDisplayMenu replaces the menu's contents, and a
 * triggered action hands its tag back to the manager. Beside each submenu
 * TQuovantaScreenDisplayMenus keeps a text key of the renderer state it was last built from.
 * Opening a submenu rebuilds it whatever its key says, while Update rebuilds just the closed ones
 * whose key differs.
 */
#include "scene/forms/Quovanta_DisplayMenus.h"

#include "render/devices/ZRL_D3D_Renderer.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QWidget>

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
        // Tag and handler go into the lambda by value, because the action outlives both the loop's
        // entry and the caller's arguments.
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

// ---------------------------------------------------------------------------
// The Screen menu's submenus

struct TQuovantaScreenDisplayMenus::TSubMenu {
    // The action and the menu belong to the window's object tree and may be destroyed before this
    // record; the guarded pointers then read null and the submenu is skipped.
    QPointer<QAction> Entry;
    QPointer<QMenu> Menu;
    void (*Build)(TQuovantaManager&, QMenu&, QAction*) = nullptr;
    // What the submenu shows, as a text: rebuilt when it differs.
    QString (*KeyOf)(const TZRL_D3D_Renderer&) = nullptr;
    // Empty until the first rebuild. A computed key has at least its slashes, so the first Update
    // fills each closed submenu.
    QString Key;
};

namespace {

// Example: mode index 3, 60 Hz, format 22, 40 modes and a second initialisation give
// "3/60/22/40/2". The initialisation count changes the key even where a new device offers the same
// choice.
QString ResolutionKey(const TZRL_D3D_Renderer& R) {
    return QStringLiteral("%1/%2/%3/%4/%5")
        .arg(R.FUsed_FullscreenModeIndex.load())
        .arg(R.FUsed_FullscreenMode_RefreshRate.load())
        .arg(uint32_t(R.FUsed_FullscreenMode_Format.load()))
        .arg(R.FullscreenModesCount())
        .arg(R.FGlobal_InitializationsCount.load());
}

// The joined list is inserted last, so that nothing in its text can be taken for a placeholder of
// a later arg call.
QString RefreshRateKey(const TZRL_D3D_Renderer& R) {
    return QStringLiteral("%1/%2/%3/%4")
        .arg(R.FUsed_FullscreenMode_RefreshRate.load())
        .arg(R.FCurrentDisplayMode.RefreshRate)
        .arg(R.FGlobal_InitializationsCount.load())
        .arg(R.FAvailableRefreshRatesList.join(QLatin1Char('|')));
}

// Example: type 4, quality 0, first initialisation, with 2:0 and 4:1 supported gives
// "4/0/1/2:0/4:1".
QString AntiAliasingKey(const TZRL_D3D_Renderer& R) {
    QString key = QStringLiteral("%1/%2/%3")
                      .arg(uint32_t(R.FUsed_MultisamplingType.load()))
                      .arg(R.FUsed_MultisamplingQuality.load())
                      .arg(R.FGlobal_InitializationsCount.load());
    for (const auto& [type, quality] : R.FSupportedMultiSamplingTypes)
        key += QStringLiteral("/%1:%2").arg(uint32_t(type)).arg(quality);
    return key;
}

} // namespace

TQuovantaScreenDisplayMenus::TQuovantaScreenDisplayMenus(std::function<TQuovantaManager*()> Manager,
                                                         QAction* Resolution, QAction* RefreshRate,
                                                         QAction* AntiAliasing, QObject* Owner)
    : QObject(Owner), FManager(std::move(Manager)) {
    const struct {
        QAction* Entry;
        const char* Name;
        void (*Build)(TQuovantaManager&, QMenu&, QAction*);
        QString (*KeyOf)(const TZRL_D3D_Renderer&);
    } subMenus[] = {
        {Resolution, "MI_quovanta_FullscreenResolution", &Build_FullscreenResolutionSubMenu, &ResolutionKey},
        {RefreshRate, "MI_quovanta_FullscreenRefreshrate", &Build_FullscreenRefreshratesSubMenu,
         &RefreshRateKey},
        {AntiAliasing, "MI_Screen_AntiAliasing", &Build_AntiAliasingModesSubMenu, &AntiAliasingKey},
    };
    for (const auto& m : subMenus) {
        if (!m.Entry)
            continue;
        auto sub = std::make_unique<TSubMenu>();
        sub->Entry = m.Entry;
        sub->Menu = new QMenu(qobject_cast<QWidget*>(m.Entry->parent()));
        sub->Menu->setObjectName(QLatin1String(m.Name));
        sub->Build = m.Build;
        sub->KeyOf = m.KeyOf;
        m.Entry->setMenu(sub->Menu);
        // The record lives on the heap, so this pointer stays valid when FSubMenus grows and moves
        // its unique_ptrs.
        TSubMenu* raw = sub.get();
        connect(sub->Menu, &QMenu::aboutToShow, this, [this, raw] {
            if (TQuovantaManager* manager = FManager ? FManager() : nullptr)
                Rebuild(*raw, *manager);
        });
        FSubMenus.push_back(std::move(sub));
    }
}

TQuovantaScreenDisplayMenus::~TQuovantaScreenDisplayMenus() = default;

void TQuovantaScreenDisplayMenus::Rebuild(TSubMenu& Sub, TQuovantaManager& Manager) {
    if (!Sub.Menu || !Manager.Renderer())
        return;
    // The key is read before the menu is built: if the renderer changes in between, the next
    // Update sees a different key and builds again.
    Sub.Key = Sub.KeyOf(*Manager.Renderer());
    Sub.Build(Manager, *Sub.Menu, Sub.Entry.data());
}

// A changed submenu that is open keeps its old key, so a later call, made once it has closed,
// still rebuilds it.
bool TQuovantaScreenDisplayMenus::Update() {
    TQuovantaManager* manager = FManager ? FManager() : nullptr;
    if (!manager || !manager->Renderer())
        return false;
    bool rebuilt = false;
    for (const auto& sub : FSubMenus) {
        // An open submenu is left as it is: its entries are under the pointer.
        if (!sub->Menu || sub->Menu->isVisible() || sub->KeyOf(*manager->Renderer()) == sub->Key)
            continue;
        Rebuild(*sub, *manager);
        rebuilt = true;
    }
    return rebuilt;
}

} // namespace marlith
