// The scene manager's display menus as Qt menus: one checkable action per
// entry, named and tagged, whose click reaches the manager; refilling
// empties the menu first.

#include "platform/os/ScreenSaver.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Formats.h"
#include "scene/Quovanta_Manager.h"
#include "scene/forms/Quovanta_DisplayMenus.h"

#include <QAction>
#include <QMenu>
#include <QWidget>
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

// The Screen menu's entries carry the manager's submenus: the antialiasing
// entry names the mode in use and lists every quality the renderer offers;
// a pick reaches the renderer and the next update names it, while an
// update without a change leaves the submenus alone. An entry's submenu is
// filled again as it opens.
TEST(QuovantaDisplayMenusTest, TheScreenEntriesCarryTheRenderersModesAndFollowTheChoice) {
    TQuovantaManagerOptions options;
    options.NumCores = 2;
    options.ScreenSaver = std::make_shared<TQuietScreenSaver>();
    TQuovantaManager manager(std::move(options));
    TZRL_D3D_Renderer& r = *manager.Renderer();
    r.FSupportedMultiSamplingTypes = {{D3DMULTISAMPLE_NONE, 0}, {D3DMULTISAMPLE_4_SAMPLES, 1}};
    r.FUsed_MultisamplingType.store(D3DMULTISAMPLE_NONE);
    r.FUsed_MultisamplingQuality.store(0);
    r.FAvailableRefreshRatesList = {QStringLiteral("unchanged (Desktop: 60Hz)"), QStringLiteral("60Hz")};
    r.FUsed_FullscreenMode_RefreshRate.store(0);
    r.FCurrentDisplayMode.RefreshRate = 60;

    QWidget window;
    QAction resolution(QStringLiteral("resolution"), &window), rates(QStringLiteral("rates"), &window),
        antialiasing(QStringLiteral("antialiasing"), &window);
    TQuovantaScreenDisplayMenus menus([&] { return &manager; }, &resolution, &rates, &antialiasing, &window);
    ASSERT_NE(antialiasing.menu(), nullptr);
    ASSERT_NE(rates.menu(), nullptr);
    ASSERT_NE(resolution.menu(), nullptr);
    EXPECT_EQ(antialiasing.menu()->objectName(), QStringLiteral("MI_Screen_AntiAliasing"));

    EXPECT_TRUE(menus.Update());
    const QString none = MultiSampleTypeToStr(D3DMULTISAMPLE_NONE, false);
    const QString four = MultiSampleTypeToStr(D3DMULTISAMPLE_4_SAMPLES, false);
    EXPECT_EQ(antialiasing.text(), QStringLiteral("Antialiasing: ") + none);
    EXPECT_EQ(antialiasing.toolTip(), QStringLiteral("Antialiasing: OFF"));
    EXPECT_EQ(rates.text(), QStringLiteral("Fullscreen refresh rate: unchanged (60Hz)"));
    QStringList listed;
    for (QAction* a : antialiasing.menu()->actions())
        listed << a->text() + (a->isChecked() ? QStringLiteral("*") : QString());
    EXPECT_EQ(listed, (QStringList{none + QStringLiteral("*"), four, four + QStringLiteral("(1)")}));
    QAction* firstEntry = antialiasing.menu()->actions().first();
    EXPECT_FALSE(menus.Update()) << "rebuilt without a change";
    EXPECT_EQ(antialiasing.menu()->actions().first(), firstEntry);

    antialiasing.menu()->actions()[2]->trigger();
    EXPECT_EQ(r.FUsed_MultisamplingType.load(), D3DMULTISAMPLE_4_SAMPLES);
    EXPECT_EQ(r.FUsed_MultisamplingQuality.load(), 1u);
    EXPECT_TRUE(menus.Update());
    EXPECT_EQ(antialiasing.text(), QStringLiteral("Antialiasing: ") + four + QStringLiteral("1"));
    ASSERT_EQ(antialiasing.menu()->actions().size(), 3);
    EXPECT_TRUE(antialiasing.menu()->actions()[2]->isChecked());

    // Set elsewhere, then the submenu opens: it shows the new rate checked.
    r.FUsed_FullscreenMode_RefreshRate.store(60);
    Q_EMIT rates.menu()->aboutToShow();
    ASSERT_EQ(rates.menu()->actions().size(), 2);
    EXPECT_EQ(rates.menu()->actions()[0]->text(), QStringLiteral("60Hz"));
    EXPECT_TRUE(rates.menu()->actions()[0]->isChecked());
    EXPECT_EQ(rates.text(), QStringLiteral("Fullscreen refresh rate: 60Hz"));
}

} // namespace
