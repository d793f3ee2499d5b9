#pragma once

// The scene manager's fullscreen resolution, refresh-rate and antialiasing
// menus as Qt menus: each call empties Menu, fills it with one action per
// entry (named, tagged, checkable) that passes its tag to the manager's
// click handler, and gives Info (may be nullptr) the current choice.

#include "scene/Quovanta_Manager.h"

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;

namespace marlith {

void Build_FullscreenResolutionSubMenu(TQuovantaManager& Manager, QMenu& Menu, QAction* Info);
void Build_FullscreenRefreshratesSubMenu(TQuovantaManager& Manager, QMenu& Menu, QAction* Info);
void Build_AntiAliasingModesSubMenu(TQuovantaManager& Manager, QMenu& Menu, QAction* Info);

// Empties Menu and fills it with Entries; a triggered action calls Click
// with its tag. Info (may be nullptr) takes InfoText.
void FillQuovantaDisplayMenu(QMenu& Menu, QAction* Info, const std::vector<TQuovantaManager::TMenuEntry>& Entries,
                             const TQuovantaManager::TMenuInfo& InfoText, const std::function<void(int32_t Tag)>& Click);

// The Screen menu's fullscreen resolution, refresh-rate and antialiasing
// entries: each opens a submenu that the manager's builder fills with what
// the renderer's device offers, and the entry's own caption names the
// current choice. A submenu is rebuilt before it opens, and by Update when
// what it shows changed (the choice, the renderer's lists, a new
// initialisation), so that the entries' captions stay current.
class TQuovantaScreenDisplayMenus final : public QObject {
public:
    // Manager: the scene manager while it lives (nullptr: the submenus
    // stay as they are). The actions may be nullptr; those given keep their
    // submenus for the life of this object's owner.
    TQuovantaScreenDisplayMenus(std::function<TQuovantaManager*()> Manager, QAction* Resolution,
                                QAction* RefreshRate, QAction* AntiAliasing, QObject* Owner);
    ~TQuovantaScreenDisplayMenus() override;
    // Rebuilds the submenus whose contents changed; true when it rebuilt any.
    bool Update();

private:
    struct TSubMenu;
    void Rebuild(TSubMenu& Sub, TQuovantaManager& Manager);
    std::function<TQuovantaManager*()> FManager;
    std::vector<std::unique_ptr<TSubMenu>> FSubMenus;
};

} // namespace marlith
