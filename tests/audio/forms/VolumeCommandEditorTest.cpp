// The volume-point editor over a real project: the volumes shown as dB,
// written back with their undo texts, moved together by the spin buttons
// and track bars, unreadable texts refused, several selected points
// changed together, and an edit undone and redone.

#include "ProjektFakes.h"
#include "audio/WaveCommands.h"
#include "audio/forms/VolumeCommandEditor_DLG.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/project/Undo_Manager.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSlider>
#include <functional>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace {

// Opens the editor on the first of three equal volume points and works its fields as an operator
// would. A change first alters the form's working values; UpdateToProject then writes them into
// the edited point, and into the selected points for a ticked volume, and records the undo step.
// The tests compare the form, the points and the undo list after each edit. Volumes run from 0 to
// 1024 and times count 10,000,000 units to the second.
constexpr int64_t Second = 10000000;

// Builds a project, its points and the open editor for each test. The project and the editor are
// owned here; M, Undo, F and C are borrowed from them and are of no use after TearDown.
class VolumeCommandEditorTest : public TProjektTest {
protected:
    void SetUp() override {
        TProjektTest::SetUp();
        // The real volume point takes the class ID the fakes bound.
        RegisterCommandClasses();
        // Has to come before the project creates points, so that they are made as real volume
        // points.
        ASSERT_TRUE(RegisterCommandClass(TWaveVolumeCommand::Class()));
        Projekt = NewProjekt(Folder(QStringLiteral("show")) + QStringLiteral("/Volumes.mp"), Timeline);
        M = Projekt->CommandListManager();
        Undo = Projekt->UndoManager();
        Editor = std::make_unique<TVolumeCommandEditor>();
        // The points start at 0, 10 and 20 s with both sides at 512, half of the bars' maximum, so
        // a volume can move either way.
        for (int i = 0; i < 3; ++i) {
            auto* c = NewCommand<TWaveVolumeCommand>(M);
            c->SetAddress(0);
            c->SetStartZeit(i * 10 * Second);
            c->SetVolumeL(512);
            c->SetVolumeR(512);
            C[i] = c;
        }
        M->UpdateLists(false, true);
        Editor->Execute(C[0]);
        // The form is fetched after Execute, which opens the editor on the point.
        F = static_cast<TForm_VolumeCommandEditor*>(Editor->EditorForm);
        ASSERT_NE(F, nullptr);
        F->Alles_Anzeigen();
    }
    // Undoes SetUp backwards: the editor works on a point of the project, so it goes first.
    void TearDown() override {
        Editor.reset();
        Projekt.reset();
        TProjektTest::TearDown();
    }
    // One complete operator step: the form takes up the project's present state, the change alters
    // its working values and UpdateToProject writes what differs. An edit that changes nothing
    // leaves the undo count alone.
    void Edit(const std::function<void()>& Change) {
        F->UndoRedo_DoneAction();
        Change();
        F->UpdateToProject();
    }
    // The newest step stands first in the menu; with no step the text is empty.
    QString LastUndoText() {
        const auto items = Undo->UndoMenuItems();
        return items.empty() ? QString() : items.front().Caption.trimmed();
    }

    std::unique_ptr<TMehrSpurProjekt> Projekt;
    TCommandListmanager* M = nullptr;
    TUndo_Manager* Undo = nullptr;
    std::unique_ptr<TVolumeCommandEditor> Editor;
    TForm_VolumeCommandEditor* F = nullptr;
    TWaveVolumeCommand* C[3] = {};
};

} // namespace

// The cases run in order on one point, each starting from the volumes and the tick box the one
// before left behind.
TEST_F(VolumeCommandEditorTest, ShowsAndWritesTheVolumes) {
    EXPECT_EQ(F->windowTitle().left(5), QStringLiteral("Edit "));
    EXPECT_EQ(F->Edit_VolumeL->text(), VolumeToDBStr(512));
    EXPECT_EQ(F->TrackBar_VolumeR->value(), 512);
    EXPECT_EQ(F->TrackBar_VolumeL->maximum(), 1024);
    TWaveVolumeCommand* c = C[0];
    int dbMinus6 = 0;
    // Converted by the same function the editor's text goes through, so the expected values do not
    // hang on its rounding.
    DBStrToVolume(QStringLiteral("-6"), dbMinus6);
    struct {
        const char* Name;
        std::function<void()> Change;
        int32_t L, R;
        const char* UndoText; // nullptr: nothing written
    } const cases[] = {
        {"left as dB text",
         [this] {
             F->Edit_VolumeL->setText(QStringLiteral("-6 dB"));
             F->Edit_VolumeLExit();
         },
         dbMinus6, 512, "Volume-L"},
        {"right up one step", [this] { F->SpinButton_VolumeRUpClick(); }, dbMinus6, 513, "Volume-R"},
        {"both by the left bar",
         [this, dbMinus6] {
             // With the sides linked, the right one moves by the same difference and not to the
             // same value: the left rises by 10, so the right goes from 513 to 523. The box stays
             // ticked for the next case.
             F->CheckBox_VolumeLR->setChecked(true);
             F->TrackBar_VolumeL->setValue(dbMinus6 + 10);
         },
         dbMinus6 + 10, 523, "Volume-L"},
        {"both down one step", [this] { F->SpinButton_VolumeRDownClick(); }, dbMinus6 + 9, 522, "Volume-L"},
        {"above the maximum held at 1024",
         [this] {
             // Unlinked again, otherwise the left side would follow the jump to the maximum.
             F->CheckBox_VolumeLR->setChecked(false);
             F->Edit_VolumeR->setText(QStringLiteral("+40 dB"));
             F->Edit_VolumeRExit();
         },
         dbMinus6 + 9, 1024, "Volume-R"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.Name);
        // Taken before the edit, since the count grows from case to case.
        const int32_t steps = Undo->UndoCount();
        Edit(t.Change);
        EXPECT_EQ(c->VolumeL(), t.L);
        EXPECT_EQ(c->VolumeR(), t.R);
        if (t.UndoText) {
            // A written edit raises the count by two.
            EXPECT_EQ(Undo->UndoCount(), steps + 2);
            // When both sides change, the left one names the step, even if the right button was
            // pressed.
            EXPECT_TRUE(LastUndoText().endsWith(F->windowTitle() + QStringLiteral(": ") + t.UndoText))
                << LastUndoText().toStdString();
        } else {
            EXPECT_EQ(Undo->UndoCount(), steps);
        }
    }
    // A text that is no number is refused: the volume and its field stay as
    // they were and no undo step is recorded; "-inf" is silence.
    const int32_t left = c->VolumeL();
    const int32_t steps = Undo->UndoCount();
    Edit([this] {
        F->Edit_VolumeL->setText(QStringLiteral("loud"));
        F->Edit_VolumeLExit();
    });
    // The point, the form's working value and the field are checked apart, as a refused text could
    // linger in one of them alone.
    EXPECT_EQ(c->VolumeL(), left);
    EXPECT_EQ(F->VolumeL, left);
    EXPECT_EQ(F->Edit_VolumeL->text(), VolumeToDBStr(left));
    EXPECT_EQ(Undo->UndoCount(), steps);
    Edit([this] {
        F->Edit_VolumeL->setText(QStringLiteral("-inf"));
        F->Edit_VolumeLExit();
    });
    EXPECT_EQ(c->VolumeL(), 0);
    EXPECT_EQ(F->Edit_VolumeL->text(), VolumeToDBStr(0));
}

// Only the left box is ticked, so the left volume goes to all three points while the right one
// stays with the edited point.
TEST_F(VolumeCommandEditorTest, SelectedPointsTakeTheTickedVolumeAndUndoRestoresThem) {
    M->UnSelectAll();
    // MultiSelect is on while the points are selected one after another, because the test needs
    // all three selected together.
    M->MultiSelect = true;
    for (auto* c : C)
        c->SetSelected(true);
    M->MultiSelect = false;
    M->UpdateLists(false, true);
    Edit([this] {
        F->CheckBox_Selected_VLeft->setChecked(true);
        F->TrackBar_VolumeL->setValue(100);
        F->TrackBar_VolumeR->setValue(200);
    });
    for (auto* c : C)
        EXPECT_EQ(c->VolumeL(), 100);
    EXPECT_EQ(C[0]->VolumeR(), 200);
    // The right box is not ticked, so this point keeps its 512 while C[0] takes 200.
    EXPECT_EQ(C[1]->VolumeR(), 512);
    EXPECT_TRUE(LastUndoText().endsWith(QStringLiteral(" [+selected]"))) << LastUndoText().toStdString();

    // Keeps the form from writing its own 100 and 200 back into the project while the undo
    // restores the points.
    F->SetDisableUpdateToProject(true);
    ASSERT_TRUE(Undo->Undo(1, true));
    F->SetDisableUpdateToProject(false);
    M->UpdateLists(false, true);
    TCustomCommand* last = nullptr;
    int volumes = 0;
    // Asks the manager for the points again instead of using C, so nothing rests on the old
    // pointers outliving the undo. The loop ends at the first null.
    for (int32_t i = 0; TCustomCommand* c = M->Commands(i, last); ++i) {
        auto* v = static_cast<TWaveVolumeCommand*>(c);
        EXPECT_EQ(v->VolumeL(), 512);
        EXPECT_EQ(v->VolumeR(), 512);
        ++volumes;
    }
    // Without the count, an empty list would pass the loop unnoticed.
    EXPECT_EQ(volumes, 3);
    // The form has to be bound to a living point after the undo and show its restored volume.
    ASSERT_NE(F->Command(), nullptr);
    EXPECT_EQ(F->VolumeL, 512);

    F->SetDisableUpdateToProject(true);
    ASSERT_TRUE(Undo->Redo(1));
    F->SetDisableUpdateToProject(false);
    // Reached through the form, for the same reason as the loop above.
    EXPECT_EQ(static_cast<TWaveVolumeCommand*>(F->Command())->VolumeL(), 100);
}
