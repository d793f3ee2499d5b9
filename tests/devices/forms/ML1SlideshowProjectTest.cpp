// The import of an ML1 slideshow into a real project: the D-VEX tracks it
// adds, the project length, and the one undo step it records.

#include "ProjektFakes.h"
#include "core/Datei_SectionItem.h"
#include "devices/DVex_Commands.h"
#include "devices/DVex_DeviceHooks.h"
#include "devices/Import_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/Undo_Manager.h"

#include "support/BoxRecorder.h"

#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace {

// Fixes the number of devices at 3, so the tests do not depend on what is connected and a file
// with more addresses than devices can be tried.
struct ThreeProjectors : TDVEXDeviceHooks {
    int32_t DeviceCount() const override { return 3; }
};

class ML1SlideshowProjectTest : public TProjektTest {
protected:
    void SetUp() override {
        TProjektTest::SetUp();
        // The command classes and the device hooks are in place before a test creates its project
        // and imports into it.
        RegisterDVEXCommandClasses();
        SetDVEXDeviceHooks(&Devices);
    }
    void TearDown() override {
        // The hooks point at a member of this fixture, so the global pointer is cleared before the
        // fixture is destroyed.
        SetDVEXDeviceHooks(nullptr);
        TProjektTest::TearDown();
    }
    // Counts the lamp commands at one address that are not marked deleted; deleted ones can still
    // be in the list and are skipped. If there is no list for the address the loop does not run,
    // and the result is 0, as for an empty list.
    int32_t Lamps(TMehrSpurProjekt& P, int32_t Address) {
        TCommandList* l = P.CommandListManager()->GetCommandList(TDVEXLampCommand::Class(), Address, false);
        int32_t n = 0;
        for (int32_t i = 0; l && i < l->CommandCount(); ++i)
            n += l->GetCommand(i)->CommandDeleted() ? 0 : 1;
        return n;
    }
    ThreeProjectors Devices;
};

TEST_F(ML1SlideshowProjectTest, AddsTracksAndCommandsAsOneUndoStep) {
    const QString dir = Folder(QStringLiteral("show"));
    auto projekt = NewProjekt(dir + QStringLiteral("/p.mproj"), Timeline);
    const QString show = dir + QStringLiteral("/SHOW1");
    {
        // The inner scope ends the writer's life before the import reads the same path.
        TSectionItemDatei f;
        f.SetDateiName(show);
        f.SetMode(pdmWriting);
        // More addresses than devices: one track per device.
        f.WriteInteger(QStringLiteral("Globales"), QStringLiteral("Adressen"), 8);
        f.WriteInteger(QStringLiteral("Zeile_1"), QStringLiteral("Befehl"), 3);
        f.WriteInteger(QStringLiteral("Zeile_1"), QStringLiteral("StartZeit"), 1000);
        f.WriteInteger(QStringLiteral("Zeile_1"), QStringLiteral("Dauer"), 500);
        f.WriteInteger(QStringLiteral("Zeile_1"), QStringLiteral("ZielHelligkeit"), 255);
        // Addresses in the file count from 1 and are each followed by a comma. "1,3," must
        // therefore put one lamp command at address 0 and one at address 2, which is what the
        // checks after the import look for.
        f.WriteItem(QStringLiteral("Zeile_1"), QStringLiteral("Adressen"), QStringLiteral("1,3,"));
        // This line has no addresses and no duration. Its start time is the latest in the file, so
        // it is the one the project length has to cover.
        f.WriteInteger(QStringLiteral("Zeile_2"), QStringLiteral("Befehl"), 7);
        f.WriteInteger(QStringLiteral("Zeile_2"), QStringLiteral("StartZeit"), 60000);
        f.SetMode(pdmIdle);
    }
    // Both counts are taken before the first import, so the checks measure only what the imports
    // add.
    const int32_t tracksBefore = Timeline.GetTrackCount();
    const int32_t stepsBefore = projekt->UndoManager()->UndoCount();

    // A missing file changes nothing.
    EXPECT_FALSE(TImportML1DiaSchau().Import(projekt.get(), dir + QStringLiteral("/missing")));
    // The count must be unchanged here, because the check at the end adds 2 to the same starting
    // value and would otherwise include steps from the failed attempt.
    EXPECT_EQ(projekt->UndoManager()->UndoCount(), stepsBefore);

    // A successful import is expected to return false too, just like the missing file above.
    // Success has to be read from the tracks, the commands and the undo count, not from the
    // result.
    EXPECT_FALSE(TImportML1DiaSchau().Import(projekt.get(), show));
    // The D-VEX track class takes as many addresses as its range allows.
    EXPECT_GT(Timeline.GetTrackCount(), tracksBefore);
    EXPECT_TRUE(Timeline.Visible());
    EXPECT_EQ(Lamps(*projekt, 0), 1);
    EXPECT_EQ(Lamps(*projekt, 2), 1);
    // Each unit of StartZeit is 10,000 units of project length, so the start at 60000 asks for at
    // least 600,000,000.
    EXPECT_GE(projekt->ProjektLength(), 60000 * 10'000LL);
    // Undo must still be switched on after the import, or later edits would not be recorded.
    EXPECT_TRUE(projekt->UndoManager()->Enabled());
    // One step: its before and its after state.
    EXPECT_EQ(projekt->UndoManager()->UndoCount(), stepsBefore + 2);
}

// Files that are no slideshow are refused and told: no track, no command,
// no undo step.
TEST_F(ML1SlideshowProjectTest, RefusesAndTellsAFileThatIsNoSlideshow) {
    const QString dir = Folder(QStringLiteral("notashow"));
    auto projekt = NewProjekt(dir + QStringLiteral("/p.mproj"), Timeline);
    // Each case lacks something a slideshow needs: the first has neither an address count nor a
    // line, the second has a line but no count, the third has a count of 3 but no line. One of the
    // two alone is not enough.
    const struct {
        const char* Name;
        int Adressen;  // 0: not written
        bool Line;
    } cases[] = {{"empty", 0, false}, {"no projector", 0, true}, {"no line", 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString show = dir + QStringLiteral("/") + QLatin1String(c.Name);
        {
            TSectionItemDatei f;
            f.SetDateiName(show);
            f.SetMode(pdmWriting);
            // Written in all cases, so even "empty" is a file with a section and an entry. This
            // keeps it different from the missing file, which the test above covers.
            f.WriteItem(QStringLiteral("Globales"), QStringLiteral("Titel"), QStringLiteral("x"));
            if (c.Adressen > 0)
                f.WriteInteger(QStringLiteral("Globales"), QStringLiteral("Adressen"), c.Adressen);
            if (c.Line) {
                f.WriteInteger(QStringLiteral("Zeile_1"), QStringLiteral("Befehl"), 3);
                f.WriteItem(QStringLiteral("Zeile_1"), QStringLiteral("Adressen"), QStringLiteral("1,"));
            }
            f.SetMode(pdmIdle);
        }
        const int32_t tracksBefore = Timeline.GetTrackCount();
        const int32_t stepsBefore = projekt->UndoManager()->UndoCount();
        // A new recorder for each case, so the caption list compared below holds the boxes of this
        // import only. The comparison with a one-element list also fails if a second box appears.
        TBoxRecorder boxes;
        EXPECT_FALSE(TImportML1DiaSchau().Import(projekt.get(), show));
        EXPECT_EQ(boxes.Captions, QStringList{QLatin1String(ML1SlideshowImportErrorCaption)});
        // The text has to begin with the full path, so the user sees which file was refused.
        // value(0) yields an empty string if no box was recorded, so the check fails instead of
        // reading past the end.
        EXPECT_TRUE(boxes.Texts.value(0).startsWith(show)) << boxes.Texts.value(0).toStdString();
        EXPECT_EQ(Timeline.GetTrackCount(), tracksBefore);
        EXPECT_EQ(projekt->UndoManager()->UndoCount(), stepsBefore);
        // Address 0 is where the "1," of the second case would have put its command.
        EXPECT_EQ(Lamps(*projekt, 0), 0);
    }
}

} // namespace
