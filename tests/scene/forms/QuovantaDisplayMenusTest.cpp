// The scene manager's display menus as Qt menus: one checkable action per
// entry, named and tagged, whose click reaches the manager; refilling
// empties the menu first.

#include "platform/os/ScreenSaver.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "scene/Quovanta_Manager.h"
#include "scene/forms/Quovanta_DisplayMenus.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

using namespace marlith;

namespace {

class TQuietScreenSaver final : public os::IScreenSaverInhibitor {
public:
    bool Inhibit(const QString&, QString&) override { return true; }
    bool UnInhibit(QString&) override { return true; }
    bool Inhibited() const override { return false; }
};

TEST(QuovantaDisplayMenusTest, TheRefreshRateMenuReachesTheRenderer) {
    TQuovantaManagerOptions options;
    options.NumCores = 2;
    options.ScreenSaver = std::make_shared<TQuietScreenSaver>();
    TQuovantaManager manager(std::move(options));
    TZRL_D3D_Renderer& r = *manager.Renderer();
    r.FAvailableRefreshRatesList = {QStringLiteral("unchanged (Desktop: 60Hz)"), QStringLiteral("50Hz"),
                                    QStringLiteral("75Hz")};
    r.FUsed_FullscreenMode_RefreshRate.store(75);
    QMenu menu;
    QAction info(QStringLiteral("old"));
    menu.addAction(QStringLiteral("left over"));
    Build_FullscreenRefreshratesSubMenu(manager, menu, &info);
    const QList<QAction*> actions = menu.actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(info.text(), QStringLiteral("Fullscreen refresh rate: 75Hz"));
    EXPECT_EQ(actions[0]->text(), QStringLiteral("75Hz"));
    EXPECT_EQ(actions[0]->objectName(), QStringLiteral("MI_ScreenRefreshrate1"));
    EXPECT_TRUE(actions[0]->isChecked());
    EXPECT_FALSE(actions[1]->isChecked());
    EXPECT_EQ(actions[1]->data().toInt(), 50);
    actions[1]->trigger();
    EXPECT_EQ(r.FUsed_FullscreenMode_RefreshRate.load(), 50u);
    // Filled again: the same three, the new rate checked.
    Build_FullscreenRefreshratesSubMenu(manager, menu, nullptr);
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_TRUE(menu.actions()[1]->isChecked());
}

} // namespace
