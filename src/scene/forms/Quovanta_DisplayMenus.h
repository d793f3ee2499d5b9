#pragma once

// The scene manager's fullscreen resolution, refresh-rate and antialiasing
// menus as Qt menus: each call empties Menu, fills it with one action per
// entry (named, tagged, checkable) that passes its tag to the manager's
// click handler, and gives Info (may be nullptr) the current choice.

#include "scene/Quovanta_Manager.h"

#include <functional>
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

} // namespace marlith
