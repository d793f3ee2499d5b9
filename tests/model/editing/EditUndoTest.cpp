// Every edit of the selection, the groups, the moves and the scaling undoes
// to the exact state before it and redoes to the exact state after it,
// through the project's undo manager and its step files.

#include "model/ProjektFakes.h"
#include "model/project/Undo_Manager.h"

#include <functional>
#include <map>

using namespace marlith;
using namespace marlith::test;

// Owns a project and keeps two pointers into it, M and Undo. They die with the project, so whoever
// replaces Projekt has to fetch both again.
class EditUndoTest : public TProjektTest {
protected:
    void SetUp() override {
        TProjektTest::SetUp();
        Projekt = NewProjekt(Folder(QStringLiteral("show")) + QStringLiteral("/Edit.mp"), Timeline);
        M = Projekt->CommandListManager();
        Undo = Projekt->UndoManager();
    }
    void TearDown() override {
        // The project was made with the Timeline of the base fixture, so it has to go before the
        // base tears down.
        Projekt.reset();
        TProjektTest::TearDown();
    }

    // Every living command by GUID: class, address, effective and requested
    // place, groups and selection.
    using TState = std::map<int32_t, QString>;
    TState Snapshot() {
        // Brings the lists up to date first, so that the text holds settled places and not those
        // from before the last change.
        M->UpdateLists(false, true);
        TState state;
        TCustomCommand* last = nullptr;
        // Commands puts the command at index i into last, and a null result ends the loop.
        for (int32_t i = 0; M->Commands(i, last); ++i) {
            TCustomCommand* c = last;
            // Effective and requested times are both recorded, because an undo that restores only
            // the visible place would lose what the command goes back to later.
            QString text = c->CommandClass()->ClassName() + QStringLiteral(" @%1 %2+%3 (%4+%5)")
                                                                .arg(c->Address())
                                                                .arg(c->StartZeit())
                                                                .arg(c->Dauer())
                                                                .arg(c->RequestedStartZeit())
                                                                .arg(c->RequestedDauer());
            for (int32_t g = 0; g < c->GroupIDCount(); ++g)
                text += QStringLiteral(" g%1").arg(c->GroupIDs(g));
            if (c->Selected())
                text += QStringLiteral(" selected");
            // The GUID is the key, not the pointer: a command that was deleted and brought back by
            // undo may be a new object, yet it has to compare equal.
            state[c->CommandGUID()] = text;
        }
        return state;
    }
    TCustomCommand* AddCommand(int64_t Start, int64_t Dauer, int32_t Address) {
        auto* c = NewCommand<TFakeControlCommand>(M);
        c->SetAddress(Address);
        c->SetStartZeit(Start);
        c->SetDauer(Dauer);
        return c;
    }
    // Selects exactly the commands (and their groups).
    void SelectOnly(const std::vector<TCustomCommand*>& Commands) {
        M->UnSelectAll();
        // With MultiSelect on, each selection adds to the ones before. It is switched off again so
        // that the edit runs in the normal mode.
        M->MultiSelect = true;
        for (TCustomCommand* c : Commands)
            c->SetSelected(true);
        M->MultiSelect = false;
        M->UpdateLists(false, true);
    }
    // A drag as the timeline records it: one step around the whole drag.
    void Recorded(const QString& Text, const std::function<void()>& Edit) {
        // The flag is true for the step before the edit and false for the one after it; together
        // they form the pair counted below.
        Undo->Merken(Text, true, true, false);
        Edit();
        // The lists are settled before the closing step is taken, so that the step holds the final
        // state that redo has to reach.
        M->UpdateLists(false, true);
        Undo->Merken(Text, false, true, false);
    }

    std::unique_ptr<TMehrSpurProjekt> Projekt;
    TCommandListmanager* M = nullptr;
    TUndo_Manager* Undo = nullptr;
};

TEST_F(EditUndoTest, EveryEditUndoesAndRedoesToTheExactState) {
    using TCommands = std::vector<TCustomCommand*>;
    // Selected holds indexes into the six commands made for each case. Grouping and deleting
    // record their own steps, while moving, scaling and dragging are wrapped in Recorded, as both
    // kinds have to end with exactly one pair.
    struct {
        const char* Name;
        std::vector<size_t> Selected;
        std::function<void(TCommands&)> Edit;
    } const cases[] = {
        {"build a group", {0, 1, 3}, [this](TCommands&) { M->BuildGroup(true); }},
        {"ungroup", {4, 5}, [this](TCommands&) { M->UnGroup(); }},
        {"total ungroup", {0, 4, 5}, [this](TCommands&) { M->TotalUnGroup(); }},
        {"delete the selection", {1, 2}, [this](TCommands&) { M->DeleteAllSelected(false, true); }},
        {"move the selection in time",
         {0, 2},
         [this](TCommands&) {
             Recorded(QStringLiteral("Move"), [this] {
                 int64_t diff = -30000000; // limited to -1 s by the command at 1 s
                 M->Selected_MoveStartZeit(diff);
             });
         }},
        {"move the selection across tracks",
         {0, 1},
         [this](TCommands& c) {
             M->SetActualCommand(c[0]);
             TSpurControlView* track = Timeline.TrackOfClassAndAddress(FakeControlTrackClass(), 0, true);
             Recorded(QStringLiteral("Move"), [this, track] {
                 int32_t diff = 2;
                 M->Selected_MoveAddress(diff, track, true);
             });
         }},
        {"scale the selection",
         {0, 1},
         [this](TCommands& c) {
             Recorded(QStringLiteral("Scale"), [this, &c] {
                 M->Scaler_Init(smMoveOutside, true);
                 // The area from 1 s to 3 s gets its end at 5 s, a factor of (5 - 1) / (3 - 1) = 2
                 // around 1 s. The command at 2 s therefore heads for 3 s.
                 M->Scaler_SetData(10000000, 30000000, false, -1, 50000000);
                 M->SetScaler_Action(saScale);
                 for (TCustomCommand* x : {c[0], c[1]})
                     x->CommandScaler_Scale(true);
                 M->Scaler_Reset();
             });
         }},
        {"drag commands in progress",
         {1, 2},
         [this](TCommands& c) {
             Recorded(QStringLiteral("Drag"), [this, &c] {
                 // c[1] owns the drag and moves as a whole, while c[2] only changes its duration,
                 // so one step has to cover two kinds of change. 5000000 is half a second.
                 M->ClearCommandsInProgress(c[1]);
                 M->AddCommandInProgress(c[1], cipaMoveCommand, false);
                 M->AddCommandInProgress(c[2], cipaMoveDauer, false);
                 int64_t dx = 5000000;
                 int32_t dy = 0;
                 M->ProcessCommandsInProgress(c[1], msmMoveCommand, dx, dy);
                 M->ClearCommandsInProgress(nullptr);
             });
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        // The old project is released before another one opens under the same file name.
        Projekt.reset();
        Projekt = NewProjekt(Folder(QStringLiteral("show")) + QStringLiteral("/Edit.mp"), Timeline);
        M = Projekt->CommandListManager();
        Undo = Projekt->UndoManager();
        TCommands c = {
            AddCommand(10000000, 5000000, 0), // 1 s
            AddCommand(20000000, 5000000, 0), // 2 s
            AddCommand(40000000, 5000000, 1), // 4 s
            AddCommand(60000000, 5000000, 0), // 6 s
            AddCommand(80000000, 5000000, 1), // 8 s, groups 5 > 7
            AddCommand(90000000, 5000000, 1), // 9 s, groups 5 > 7
        };
        {
            // The groups are changed under the list's access guard. The inner block gives it up
            // before the lists are updated.
            TCommandListAccessGuard access(M, true);
            for (TCustomCommand* x : {c[4], c[5]}) {
                x->AddGroupID(5);
                x->AddGroupID(7);
            }
        }
        M->UpdateLists(true, true);
        // No drop runs: no new commands wait for their own step.
        M->CurrentUndoCommandsList()->Clear();
        TCommands selected;
        for (size_t i : k.Selected)
            selected.push_back(c[i]);
        SelectOnly(selected);
        // The count is taken after the set-up, so steps recorded while the commands were added do
        // not matter.
        const int32_t steps = Undo->UndoCount();
        const TState before = Snapshot();
        k.Edit(c);
        const TState after = Snapshot();
        // Without this, an edit that did nothing would pass, since undo and redo would then have
        // nothing to restore.
        ASSERT_NE(after, before);
        // One pair of steps.
        EXPECT_EQ(Undo->UndoCount(), steps + 2);
        // One undo takes back the whole pair. The snapshot contains the selection too, so deleted
        // commands have to come back selected as they were.
        ASSERT_TRUE(Undo->Undo(1, true));
        EXPECT_EQ(Snapshot(), before);
        ASSERT_TRUE(Undo->Redo(1));
        EXPECT_EQ(Snapshot(), after);
    }
}
