// The program's scene manager as the program makes it: started in the
// test's process with its output window on the X display, switched off and
// on from the main window's menu, and the program as the system ends it.

#include "app/QuovantaManagerSeed.h"
#include "core/Global_Log.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "scene/ZRL_RenderPrepareHelperThreadManager.h"
#include "support/ProgramFixture.h"
#include "support/ProgramProcess.h"

#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <sched.h>

namespace marlith {
namespace programquovanta {

using test::TProgramHarness;

const QString WindowedOK = QStringLiteral("Renderer_Initialize: Windowed... OK");

class TProgramQuovantaManagerTest : public test::TProgramTest {};

TEST_F(TProgramQuovantaManagerTest, StartsWithTheScreenOnAndSwitchesItFromTheMainWindow) {
    TQuovantaManager* manager = Harness.Program().QuovantaManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return manager->Enabled(); }, 10000)) << "no output on the display";
    EXPECT_TRUE(Get_Log().contains(WindowedOK));
    ASSERT_NE(manager->OutputWindow(), nullptr);
    EXPECT_TRUE(manager->OutputWindow()->isVisible());

    // The renderer's render objects work on the manager's pool, whose
    // workers carry its name.
    ASSERT_NE(manager->Renderer(), nullptr);
    EXPECT_EQ(&manager->Renderer()->RenderPrepareHelperPool(),
              static_cast<IZRL_RenderPrepareHelperPool*>(manager->RenderHelperThreadManager()));
    int workers = 0;
    for (const auto& [id, name] : TProgramHarness::ProcessThreads())
        if (name == QStringLiteral("KTR quovanta_Ma"))
            ++workers;
    EXPECT_EQ(workers, manager->RenderHelperThreadManager()->RenderPrepareHelperThreadCount());
    // One worker fewer than the cores this process may run on (taskset,
    // cpusets), not than the machine has.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(workers, std::max(1, CPU_COUNT(&allowed)) - 1);

    // The transport of an open project reaches the manager through the
    // media manager, and the output shows it.
    const QString project = ShowFolder(QStringLiteral("quovanta")) + QStringLiteral("/Screen.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 60 * 10000000LL,
                                                  {{QStringLiteral("TWaveSpurControl"), 80}}, {}));
    QString error;
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    ASSERT_NE(gmm, nullptr);
    gmm->SetStatus(msPaused);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return manager->Status() == msPaused; }, 5000));
    EXPECT_EQ(manager->Renderer()->StatusStr(), QStringLiteral("Paused"));
    gmm->SetStatus(msStopped);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return manager->Status() == msStopped; }, 5000));
    EXPECT_EQ(manager->Renderer()->StatusStr(), QStringLiteral("Stopped"));

    // "Enabled" of the Screen menu switches the output off and on.
    QAction* entry = Entry("Action_quovanta_EnableDisable");
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return entry->isEnabled(); }, 5000));
    const int opened = int(Get_Log().count(WindowedOK));
    entry->trigger();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return !manager->Enabled(); }, 5000));
    EXPECT_FALSE(manager->Renderer()->Renderer_Initialized());
    EXPECT_FALSE(manager->OutputWindow()->isVisible());
    entry->trigger();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return manager->Enabled(); }, 10000));
    EXPECT_EQ(int(Get_Log().count(WindowedOK)), opened + 1);
    EXPECT_TRUE(manager->OutputWindow()->isVisible());
}

// The program's own executable on the X display ends cleanly when the
// system asks it to.
TEST(TProgramQuovantaManagerProcessTest, EndsCleanlyOnSigterm) {
    test::TProgramProcess program(QStringLiteral(MARLITH2_EXE), test::TestHome() + QStringLiteral("/sigterm"));
    QString error;
    ASSERT_TRUE(program.Start({}, error)) << error.toStdString();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return program.LogText().contains(WindowedOK); }, 60000))
        << program.LogText().right(3000).toStdString();
    EXPECT_TRUE(program.Stop(30000)) << "the program did not end by itself";
    const QString log = program.LogText();
    EXPECT_TRUE(log.contains(QStringLiteral("Shutting down... (Releasing quovanta-manager)...OK")))
        << log.right(3000).toStdString();
}

} // namespace programquovanta
} // namespace marlith
