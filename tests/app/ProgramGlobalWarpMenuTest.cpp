// The program started in this process: the Screen menu's global warp
// entries show the renderer's warp manager as it is. "Global warp enabled"
// is checked while the global warp is on, however it was switched, and the
// name entry shows the global warp's name.

#include "multihead/ZRL_Warp_Manager.h"
#include "multihead/ZRL_Warp_Rendering.h"
#include "support/ProgramFixture.h"

#include <QAction>

#include <gtest/gtest.h>

namespace marlith {
namespace programglobalwarpmenu {

using test::TProgramHarness;

class TProgramGlobalWarpMenuTest : public test::TProgramTest {};

TEST_F(TProgramGlobalWarpMenuTest, TheScreenMenuShowsTheGlobalWarpsStateAndName) {
    TZRL_WarpRendererComponent* warps = RendererWarpComponent(Harness.Program().Renderer());
    ASSERT_NE(warps, nullptr);
    TZRL_WarpConfiguration_Manager& manager = warps->Manager();
    QAction* enabled = Entry("Action_Screen_GlobalWarp_Enabled");
    QAction* name = Entry("Action_Screen_GlobalWarp_Name");
    ASSERT_NE(enabled, nullptr);
    ASSERT_NE(name, nullptr);

    const QString shown = QStringLiteral("[ ") + manager.GlobalWarpName() + QStringLiteral(" ]");
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return name->text() == shown; }, 5000))
        << name->text().toStdString() << ", the global warp is " << manager.GlobalWarpName().toStdString();

    // Switched by the warp manager itself (as a remote command or the
    // settings do), then back by the menu entry: the check follows on the
    // next update.
    for (const bool byMenu : {false, true}) {
        const bool was = manager.GlobalWarpEnabled();
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return enabled->isEnabled(); }, 5000));
        if (byMenu)
            enabled->trigger();
        else
            manager.SetGlobalWarpEnabled(!was);
        EXPECT_NE(manager.GlobalWarpEnabled(), was);
        EXPECT_TRUE(TProgramHarness::RunUntil(
            [&] { return enabled->isCheckable() && enabled->isChecked() == manager.GlobalWarpEnabled(); }, 5000))
            << (byMenu ? "by the menu: " : "by the manager: ") << "checked " << enabled->isChecked()
            << ", global warp on " << manager.GlobalWarpEnabled();
    }

    // Another warp made the global one (as the warp list in the menu does).
    ASSERT_NE(manager.GetWarpByName(QStringLiteral("Stage Left")), nullptr);
    manager.SetGlobalWarpName(QStringLiteral("Stage Left"));
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return name->text() == QLatin1String("[ Stage Left ]"); }, 5000))
        << name->text().toStdString();
}

} // namespace programglobalwarpmenu
} // namespace marlith
