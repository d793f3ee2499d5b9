// The Modes menu of the program started in this process reaching the edits
// of its show: single mode (checked, or Alt held) selects one member of a
// group, the Y-fine mode makes the mouse steps of a DMX value fine, the
// absolute-connection mode decides whether a pasted command keeps pointing
// where it pointed, and copying a load-object command being edited leaves
// single mode as the operator set it; the "Actual" values give a new command
// what the devices show; the group action shows what is selected; an undo
// step brings the commands it restored into view.

#include "control/Control_Commands.h"
#include "control/forms/Control_SpurControl.h"
#include "core/MessageBox.h"
#include "devices/DMX_Commands.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/ShowModel_Interfaces.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/CommandList_Manager_ProjektDateiManager.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/Quovanta_Manager.h"
#include "scene/Quovanta_SetParametersCommand.h"
#include "scene/forms/Quovanta_SpurControl.h"
#include "ProgramCommandMenus.h"
#include "support/ProgramFixture.h"

#include <QTest>

#include <chrono>
#include <functional>
#include <iterator>
#include <vector>
#include <gtest/gtest.h>

namespace marlith {
namespace programeditmodes {

using test::TProgramHarness;

constexpr int64_t Second = 10'000'000; // 100-ns units

class TProgramEditModesTest : public test::TProgramTest {
protected:
    // The menu entry of Name once the window's update pass has it enabled.
    QAction* Enabled(const char* Name) {
        QAction* a = Entry(Name);
        EXPECT_NE(a, nullptr) << Name;
        EXPECT_TRUE(a && TProgramHarness::RunUntil([&] { return a->isEnabled(); }, 5000)) << Name << " stays disabled";
        return a;
    }
    // Selects exactly Selection, as clicks with Ctrl leave it.
    void SelectOnly(std::initializer_list<TCustomCommand*> Selection) {
        TCommandListAccessGuard access(Commands, true, 10000);
        ASSERT_TRUE(access.Granted());
        Commands->UnSelectAll();
        const bool multi = Commands->MultiSelect;
        Commands->MultiSelect = true;
        for (TCustomCommand* c : Selection)
            c->SetSelected(true);
        Commands->MultiSelect = multi;
    }
    // The point of Track over C where the operator aims (its middle), once
    // the mouse resting there makes C the current command.
    bool AimAt(TCustomSpurControl* Track, TCustomCommand* C, QPoint& At) {
        const int x = Track->PositionToPixel(C->StartZeit() + C->Dauer() / 2, false);
        int y = 1;
        while (y < Track->height() && Track->CommandAtPos(QPoint(x, y)) != C)
            y += 2;
        if (y >= Track->height())
            return false;
        At = QPoint(x, y);
        QTest::mouseMove(Track, At);
        int moves = 0;
        return TProgramHarness::RunUntil(
            [&] {
                if (Commands->ActualCommand() == C)
                    return true;
                QTest::mouseMove(Track, At + QPoint(++moves % 2, 0));
                return false;
            },
            5000);
    }
    TCommandListmanager* Commands = nullptr;
};

// The section of a control command at address 0 from Start for Duration
// seconds.
QStringList ControlCommand(int32_t GUID, int64_t Start, int64_t Duration) {
    return {QStringLiteral("Type=9"), QStringLiteral("CommandGUID=%1").arg(GUID), QStringLiteral("Address=0"),
            QStringLiteral("StartTime=%1").arg(Start * Second), QStringLiteral("Duration=%1").arg(Duration * Second)};
}

int AnswerWithOK(const QString&, const QString&, uint32_t, int) {
    return IDOK;
}

// Each mode entry's check mark is what the show's edits are told; with
// single mode (checked, or Alt held) a click on a grouped command selects
// it alone, without, its whole group; Y-fine makes a DMX value's mouse step
// a tenth; the group action names the selection and what a click on it does.
TEST_F(TProgramEditModesTest, TheModesEntriesReachTheEditsOfTheShow) {
    const QString folder = ShowFolder(QStringLiteral("editmodes"));
    OpenShow(folder + QStringLiteral("/Modes.KTR_Project_Quovanta_Veldt"),
             {{QStringLiteral("TControlSpurControl"), 60}, {QStringLiteral("TDMXSpurControl"), 60}},
             {ControlCommand(101, 2, 2), ControlCommand(102, 6, 2)}, Commands, 60 * Second);
    ASSERT_NE(Commands, nullptr);
    TCustomCommand* first = Commands->CommandByGUID(101);
    TCustomCommand* second = Commands->CommandByGUID(102);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    TDMXFadeValueCommand* dmx = nullptr;
    {
        TCommandListAccessGuard access(Commands, true, 10000);
        ASSERT_TRUE(access.Granted());
        dmx = AddCommand<TDMXFadeValueCommand>(Commands, 0, 10 * Second, Second);
        CommandsEdited(Commands);
    }
    auto* track = UnlockedTrack<TControlSpurControl>();
    ASSERT_NE(track, nullptr);
    Timeline()->SetPositionBereich(0, 20 * Second);
    TShowModelServices& services = ShowModelServices();

    struct TModeEntry {
        const char* Entry;
        std::function<bool()> Told;
    };
    const TModeEntry entries[] = {
        {"Action_Modes_SingleMode", [&] { return services.SingleModeChecked(); }},
        {"Action_Modes_SwapXFineMode", [&] { return services.XFineModeChecked(); }},
        {"Action_Modes_SwapYFineMode", [&] { return services.SwapYFineModeChecked(); }},
        {"Action_Modes_AbsoluteConnection", [&] { return services.AbsoluteConnectionChecked(); }},
    };
    for (const TModeEntry& e : entries) {
        SCOPED_TRACE(e.Entry);
        QAction* entry = Enabled(e.Entry);
        ASSERT_NE(entry, nullptr);
        const bool before = e.Told();
        entry->trigger();
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return e.Told() != before; }, 5000)) << "switched";
        entry->trigger();
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return e.Told() == before; }, 5000)) << "switched back";
    }
    EXPECT_TRUE(services.AbsoluteConnectionChecked()) << "the entry starts checked";

    // Two commands selected, then grouped from the menu: the group action
    // says so.
    QAction* group = Entry("Action_Edit_Group");
    ASSERT_NE(group, nullptr);
    SelectOnly({first, second});
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return group->text() == QStringLiteral("2 commands selected"); }, 5000))
        << group->text().toStdString();
    EXPECT_TRUE(group->statusTip().contains(QStringLiteral("Click to build a group of selected commands [G]")))
        << group->statusTip().toStdString();
    Enabled("Action_Edit_Group")->trigger();
    ASSERT_NE(first->TopGroupID(), -1);
    ASSERT_EQ(first->TopGroupID(), second->TopGroupID());
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return group->text() == QStringLiteral("Group of 2 commands selected"); }, 5000))
        << group->text().toStdString();
    EXPECT_TRUE(group->statusTip().contains(QStringLiteral("Click to ungroup selected group [G]")))
        << group->statusTip().toStdString();

    // A click on the first command, single mode checked or not, Alt held
    // or not.
    QAction* single = Enabled("Action_Modes_SingleMode");
    ASSERT_NE(single, nullptr);
    struct TClick {
        bool Checked;
        bool Alt;
        int32_t Selected;
    };
    for (const TClick k : {TClick{false, false, 2}, TClick{true, false, 1}, TClick{false, true, 1}}) {
        SCOPED_TRACE(testing::Message() << "checked " << k.Checked << ", Alt " << k.Alt);
        SelectOnly({});
        if (single->isChecked() != k.Checked)
            single->trigger();
        ASSERT_EQ(single->isChecked(), k.Checked);
        bool alt = k.Alt;
        Main->AltKeyDown = [&alt] { return alt; };
        // Holding Alt switches single mode on as the timeline keeps asking.
        if (k.Alt) {
            ASSERT_TRUE(TProgramHarness::RunUntil([&] { return services.SingleModeActive(); }, 5000));
        }
        QPoint at;
        ASSERT_TRUE(AimAt(track, first, at)) << "the mouse over the command does not make it the current one";
        QTest::mouseClick(track, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return first->Selected(); }, 5000)) << "the click selects";
        TProgramHarness::RunFor(300);
        EXPECT_EQ(Commands->SelectedCommandsCount(), k.Selected);
        EXPECT_EQ(second->Selected(), k.Selected == 2);
        // Letting go of Alt switches it off again.
        alt = false;
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return services.SingleModeActive() == k.Checked; }, 5000));
        Main->AltKeyDown = nullptr;
    }
    if (single->isChecked())
        single->trigger();

    // A DMX value's mouse step, Y-fine off and on.
    QAction* yfine = Entry("Action_Modes_SwapYFineMode");
    auto step = [&] {
        float v = 100.0f;
        dmx->Add_Value(v, 1, 0);
        return double(v) - 100.0;
    };
    ASSERT_FALSE(services.SwapYFineModeChecked());
    const double coarse = step();
    yfine->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return services.SwapYFineModeChecked(); }, 5000));
    const double fine = step();
    yfine->trigger();
    EXPECT_GT(fine, 0.0);
    EXPECT_DOUBLE_EQ(coarse, 10.0 * fine);
}

// A command linked to the object one address below it is copied and pasted
// three addresses further: with absolute connections it still points to
// that object, without, to the one below its new address.
TEST_F(TProgramEditModesTest, APastedCommandKeepsItsConnectionOnlyWithAbsoluteConnections) {
    const QString folder = ShowFolder(QStringLiteral("editmodespaste"));
    OpenShow(folder + QStringLiteral("/Paste.KTR_Project_Quovanta_Veldt"),
             {{QStringLiteral("TQuovantaObjectSpurControl"), 80}},
             {TProgramHarness::PictureLoadCommand(QString(), 40, 50, Second, 40 * Second)}, Commands);
    ASSERT_NE(Commands, nullptr);
    TQuovantaObjectSetParametersCommand* child = nullptr;
    {
        TCommandListAccessGuard access(Commands, true, 10000);
        ASSERT_TRUE(access.Granted());
        child = AddCommand<TQuovantaObjectSetParametersCommand>(Commands, 41, 2 * Second, Second);
        child->SetParametersStatus.ConnectedToObject = -1;
        CommandsEdited(Commands);
    }
    auto* track = UnlockedTrack<TQuovantaObjectSpurControl>();
    ASSERT_NE(track, nullptr);
    SelectOnly({child});
    Enabled("Action_Edit_Copy")->trigger();
    ASSERT_NE(Enabled("Action_Edit_Paste"), nullptr);
    auto* projekt = dynamic_cast<TMehrSpurProjekt*>(Commands->MehrSpurProjekt());
    ASSERT_NE(projekt, nullptr);
    QAction* absolute = Entry("Action_Modes_AbsoluteConnection");
    ASSERT_NE(absolute, nullptr);
    ASSERT_TRUE(absolute->isChecked()) << "the entry starts checked";

    struct TPaste {
        bool Absolute;
        int32_t Link;
    };
    int64_t at = 10 * Second;
    for (const TPaste k : {TPaste{true, -4}, TPaste{false, -1}}) {
        SCOPED_TRACE(testing::Message() << "absolute " << k.Absolute);
        if (absolute->isChecked() != k.Absolute)
            absolute->trigger();
        ASSERT_EQ(absolute->isChecked(), k.Absolute);
        // Pasted where a click in paste mode on the track at address 44 puts it.
        ASSERT_TRUE(GlobalMehrspurProjektDateiManager()->PasteCommandsFromClipboard(projekt, at, 44, track));
        auto* pasted = dynamic_cast<TQuovantaObjectSetParametersCommand*>(Commands->SelectedCommand());
        ASSERT_NE(pasted, nullptr);
        ASSERT_NE(pasted, child);
        EXPECT_EQ(pasted->Address(), 44);
        EXPECT_EQ(pasted->SetParametersStatus.ConnectedToObject, k.Link);
        at += 5 * Second;
    }
    absolute->trigger();
    EXPECT_EQ(child->SetParametersStatus.ConnectedToObject, -1) << "the copied command stays as it was";
}

// A load-object command being edited is copied with its companion, in
// single mode; the operator's single mode is as it was after the copy.
TEST_F(TProgramEditModesTest, CopyingALoadObjectBeingEditedLeavesSingleModeAsTheOperatorSetIt) {
    const QString folder = ShowFolder(QStringLiteral("editmodescopy"));
    OpenShow(folder + QStringLiteral("/Copy.KTR_Project_Quovanta_Veldt"),
             {{QStringLiteral("TQuovantaObjectSpurControl"), 80}},
             {TProgramHarness::PictureLoadCommand(QString(), 40, 50, Second, 40 * Second)}, Commands);
    ASSERT_NE(Commands, nullptr);
    auto* load = test::ProgramCommandByGUID<TQuovantaObjectLoadObjectCommand>(Timeline(), 50);
    ASSERT_NE(load, nullptr);
    TQuovantaObjectSetParametersCommand* child = nullptr;
    {
        TCommandListAccessGuard access(Commands, true, 10000);
        ASSERT_TRUE(access.Granted());
        child = AddCommand<TQuovantaObjectSetParametersCommand>(Commands, 40, 2 * Second, Second);
        CommandsEdited(Commands);
    }
    ASSERT_NE(UnlockedTrack<TQuovantaObjectSpurControl>(), nullptr);
    QAction* single = Enabled("Action_Modes_SingleMode");
    ASSERT_NE(single, nullptr);
    for (const bool checked : {true, false}) {
        SCOPED_TRACE(testing::Message() << "single mode " << checked);
        if (single->isChecked() != checked)
            single->trigger();
        ASSERT_EQ(single->isChecked(), checked);
        SelectOnly({load});
        QAction* copy = Enabled("Action_Edit_Copy");
        ASSERT_NE(copy, nullptr);
        // The load command's end is being dragged, its companion along.
        {
            TCommandListAccessGuard access(Commands, true, 10000);
            ASSERT_TRUE(access.Granted());
            Commands->SetActualCommand(load);
            Commands->ClearCommandsInProgress(load);
            Commands->AddCommandInProgress(load, cipaMoveDauer, false);
            Commands->AddCommandInProgress(child, cipaMoveCommand, false);
        }
        ASSERT_TRUE(Commands->IsCommandInProgress(load));
        copy->trigger();
        EXPECT_EQ(single->isChecked(), checked);
        EXPECT_EQ(ShowModelServices().SingleModeChecked(), checked);
        EXPECT_TRUE(load->Selected());
        EXPECT_FALSE(child->Selected()) << "the companion gets its own selection back";
        Commands->ClearCommandsInProgress(nullptr);
    }
}

// With the "Actual" values chosen from the Modes menu, a new command takes
// what the devices of its address show now (an object's published status, a
// free camera the operator flew, a light, a fog); with the defaults chosen
// it takes none of them.
TEST_F(TProgramEditModesTest, ANewCommandTakesTheDevicesValuesInActualMode) {
    const QString folder = ShowFolder(QStringLiteral("editmodesactual"));
    OpenShow(folder + QStringLiteral("/Actual.KTR_Project_Quovanta_Veldt"),
             {{QStringLiteral("TQuovantaObjectSpurControl"), 80}}, {}, Commands);
    ASSERT_NE(Commands, nullptr);
    TQuovantaManager* scene = Harness.Program().QuovantaManager();
    ASSERT_NE(scene, nullptr);
    auto* track = UnlockedTrack<TQuovantaObjectSpurControl>();
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(Timeline()->SpurBearbeitungsModus(), SBM_Normal);

    // Each case shows its values on the devices of an address of its own:
    // an address without commands is not in the frame's passes, which would
    // write the devices over with what the commands ask. The first command
    // inserted there brings the address into them.
    struct TCase {
        const char* Name;
        TCommandClass Class;
        std::vector<float> Shown;
        std::function<void(TQuovantaManager&, int32_t Address)> Show;
    };
    const TCase cases[] = {
        {"object position", TQuovantaObjectFadePositionCommand::Class(), {1.5f, -2.25f, 3.0f},
         [](TQuovantaManager& M, int32_t A) {
             TQuovanta_ObjectDevice* d = M.GetQuovanta_ObjectDevice(A);
             d->Status.S.Pos = {1.5f, -2.25f, 3.0f};
             d->PublishStatus();
         }},
        {"object alpha", TQuovantaObjectFadeColorACommand::Class(), {0.25f},
         [](TQuovantaManager& M, int32_t A) {
             TQuovanta_ObjectDevice* d = M.GetQuovanta_ObjectDevice(A);
             d->Status.S.AmbientColor.a = 0.25f;
             d->PublishStatus();
         }},
        {"free camera's rotation", TQuovantaSceneCameraFadeRotationCommand::Class(), {10.0f, -20.0f, 30.0f},
         [](TQuovantaManager& M, int32_t A) {
             TQuovanta_SceneDevice* d = M.GetQuovanta_SceneDevice(A);
             d->SetFreeCameraMode(true);
             d->Status.S.Camera.Camera.Rotation = {10.0f, -20.0f, 30.0f};
         }},
        {"light position", TQuovantaLightFadePositionCommand::Class(), {-4.0f, 5.0f, 6.5f},
         [](TQuovantaManager& M, int32_t A) { M.GetQuovanta_LightDevice(A)->Status.Position = {-4.0f, 5.0f, 6.5f}; }},
        {"fog", TQuovantaFogFadeParametersCommand::Class(), {0.5f, 2.0f, 12.0f},
         [](TQuovantaManager& M, int32_t A) {
             TQuovanta_FogDeviceStatus& f = M.GetQuovanta_FogDevice(A)->Status;
             f.Density = 0.5f;
             f.StartPos = 2.0f;
             f.EndPos = 12.0f;
         }},
    };
    constexpr int32_t ShownDrawOrder = 17;
    const auto showDrawOrder = [](TQuovantaManager& M, int32_t A) {
        TQuovanta_ObjectDevice* d = M.GetQuovanta_ObjectDevice(A);
        d->Status.S.SetParametersStatus.DrawOrder = ShownDrawOrder;
        d->PublishStatus();
    };
    struct TMode {
        const char* Entry;
        bool TakesShown;
        int32_t FirstAddress;
    };
    const int32_t parametersOffset = int32_t(std::size(cases));
    for (const TMode mode : {TMode{"Action_Modes_InsertValuesMode_Actual", true, 40},
                             TMode{"Action_Modes_InsertValuesMode_Default", false, 60}}) {
        SCOPED_TRACE(mode.Entry);
        {
            // As the frame's passes leave the devices.
            ASSERT_TRUE(scene->HoldFrameUpdates(std::chrono::milliseconds(5000)));
            for (size_t k = 0; k < std::size(cases); ++k)
                cases[k].Show(*scene, mode.FirstAddress + int32_t(k));
            showDrawOrder(*scene, mode.FirstAddress + parametersOffset);
            scene->LetFrameUpdatesGo();
        }
        QAction* entry = Main->Actions().Action(QLatin1String(mode.Entry));
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return entry->isEnabled(); }, 5000));
        entry->trigger();
        for (size_t k = 0; k < std::size(cases); ++k) {
            const TCase& c = cases[k];
            SCOPED_TRACE(c.Name);
            auto* made = dynamic_cast<TCustomSubTrackFadeValuesCommand*>(
                track->CreateSubtrackCommand(c.Class, mode.FirstAddress + int32_t(k), 20 * Second, false, false,
                                             false, ivEditor, true, nullptr, nullptr));
            ASSERT_NE(made, nullptr);
            // The shown values are none of the commands' defaults.
            for (size_t i = 0; i < c.Shown.size(); ++i)
                EXPECT_EQ(made->GetValue(int32_t(i)) == c.Shown[i], mode.TakesShown)
                    << "value " << i << ": " << made->GetValue(int32_t(i)) << ", shown " << c.Shown[i];
        }
        auto* parameters = dynamic_cast<TQuovantaObjectSetParametersCommand*>(
            track->CreateSubtrackCommand(TQuovantaObjectSetParametersCommand::Class(),
                                         mode.FirstAddress + parametersOffset, 20 * Second, false, false, false,
                                         ivEditor, true, nullptr, nullptr));
        ASSERT_NE(parameters, nullptr);
        EXPECT_EQ(parameters->SetParametersStatus.DrawOrder == ShownDrawOrder, mode.TakesShown)
            << "draw order " << parameters->SetParametersStatus.DrawOrder;
    }
    for (const int32_t a : {42, 62})
        scene->GetQuovanta_SceneDevice(a)->SetFreeCameraMode(false);
}

// A command far outside the view is deleted from the menu; undo brings it
// back, selected, and the timeline scrolls to it.
TEST_F(TProgramEditModesTest, UndoBringsTheRestoredCommandsIntoView) {
    const QString folder = ShowFolder(QStringLiteral("editmodesundo"));
    OpenShow(folder + QStringLiteral("/Undo.KTR_Project_Quovanta_Veldt"), {{QStringLiteral("TControlSpurControl"), 60}},
             {}, Commands, 600 * Second);
    ASSERT_NE(Commands, nullptr);
    TControlCommand* far = nullptr;
    {
        TCommandListAccessGuard access(Commands, true, 10000);
        ASSERT_TRUE(access.Granted());
        AddCommand<TControlCommand>(Commands, 0, Second, Second);
        far = AddCommand<TControlCommand>(Commands, 0, 500 * Second, 2 * Second);
        CommandsEdited(Commands);
    }
    ASSERT_NE(UnlockedTrack<TControlSpurControl>(), nullptr);
    const int32_t guid = far->CommandGUID();
    TMehrSpurControl* timeline = Timeline();
    timeline->SetPositionBereich(0, 60 * Second);
    SelectOnly({far});
    // The operator answers OK to removing the selected commands.
    const TMessageBoxHookProc program = GetMessageBoxHook();
    SetMessageBoxHook(&AnswerWithOK);
    Enabled("Action_Edit_Delete")->trigger();
    SetMessageBoxHook(program);
    const auto restored = [&] {
        TCustomCommand* c = Commands->CommandOfGUID(guid);
        return c && !c->CommandDeleted();
    };
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !restored(); }, 5000)) << "the command was not deleted";
    timeline->SetPositionBereich(0, 60 * Second);
    ASSERT_LT(timeline->Position() + timeline->Bereich(), 500 * Second);
    Enabled("Action_Edit_Undo")->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil(restored, 10000))
        << "undo did not bring the command back";
    const auto inView = [&] {
        const int64_t p = timeline->Position();
        return p <= 500 * Second && 502 * Second <= p + timeline->Bereich();
    };
    EXPECT_TRUE(TProgramHarness::RunUntil(inView, 5000))
        << "view " << timeline->Position() << " + " << timeline->Bereich();
}

} // namespace programeditmodes
} // namespace marlith
