// The control-state command's editor over a real project: the command text
// (letter case alone is no change; long texts cut in the undo text), ID and
// colour written together, and the identification applied to every
// selected control-state command when its box is ticked.

#include "ProjektFakes.h"
#include "control/Control_Commands.h"
#include "control/forms/ControlStateCommandsCommandEditor_DLG.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/project/Undo_Manager.h"
#include "ui/forms/controls/Frame_KTR_ColorBox.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <functional>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace {

constexpr int64_t Second = 10000000;

// Unlike a fixture that leaves opening to the test, this one opens the editor on C[0] in SetUp.
// Each test therefore starts with F showing the first of three commands, all holding ".START", and
// makes its changes through Edit.
class ControlStateCommandEditorTest : public TProjektTest {
protected:
    void SetUp() override {
        TProjektTest::SetUp();
        RegisterCommandClasses();
        ASSERT_TRUE(RegisterCommandClass(TKTRWebControlStateCommand::Class()));
        Projekt = NewProjekt(Folder(QStringLiteral("show")) + QStringLiteral("/States.mp"), Timeline);
        M = Projekt->CommandListManager();
        Undo = Projekt->UndoManager();
        Editor = std::make_unique<controlstate::TQuovantaGlobalWebCommandsCommandEditor>();
        for (int i = 0; i < 3; ++i) {
            auto* c = NewCommand<TKTRWebControlStateCommand>(M);
            c->SetAddress(0);
            c->SetStartZeit(i * 10 * Second);
            c->SetDauer(Second);
            c->SetControlStateCommand(QStringLiteral(".START"));
            C[i] = c;
        }
        M->UpdateLists(false, true);
        // Opened only after the commands have their values and the lists are updated, so the form
        // starts from the finished state.
        Editor->Execute(C[0]);
        F = static_cast<TForm_ControlStateCommandsCommandEditor_DLG*>(Editor->EditorForm);
        // A fatal failure in SetUp skips the test body, which is why the tests use F without
        // checking it.
        ASSERT_NE(F, nullptr);
    }
    // Editor before project, as the open form still refers to a command in it. F is not usable
    // once the editor is gone.
    void TearDown() override {
        Editor.reset();
        Projekt.reset();
        TProjektTest::TearDown();
    }
    // Closes the previous undo step, changes the controls, then writes them to the project in one
    // pass. Several changes made inside one call therefore end up in one step.
    void Edit(const std::function<void()>& Change) {
        F->UndoRedo_DoneAction();
        Change();
        F->UpdateToProject();
    }
    QString LastUndoText() {
        const auto items = Undo->UndoMenuItems();
        return items.empty() ? QString() : items.front().Caption.trimmed();
    }

    std::unique_ptr<TMehrSpurProjekt> Projekt;
    TCommandListmanager* M = nullptr;
    TUndo_Manager* Undo = nullptr;
    std::unique_ptr<controlstate::TQuovantaGlobalWebCommandsCommandEditor> Editor;
    // Belongs to the editor; kept here only for short access.
    TForm_ControlStateCommandsCommandEditor_DLG* F = nullptr;
    TKTRWebControlStateCommand* C[3] = {};
};

} // namespace

TEST_F(ControlStateCommandEditorTest, WritesEachGroupBackWithItsUndoText) {
    // The first 25 characters are enough to recognise the caption; the channel at its end is
    // checked after the channel change below.
    EXPECT_EQ(F->windowTitle().left(25), QStringLiteral("Edit [ControlState-comman"));
    EXPECT_EQ(F->Memo_ControlState_Command->toPlainText(), QStringLiteral(".START"));
    TKTRWebControlStateCommand* c = C[0];
    struct {
        const char* Name;
        std::function<void()> Change;
        std::function<bool()> Written;
        // Ten characters are the limit for showing a text whole: "0123456789" stays as it is,
        // while with "A" added it becomes seven characters and three dots, "0123456...". In the
        // colour case the ID is empty, which leaves nothing before the comma.
        QString UndoText; // empty: nothing is written
    } const cases[] = {
        {"letter case only", [this] { F->Memo_ControlState_Command->setPlainText(QStringLiteral(".start")); },
         [c] { return c->ControlStateCommand() == QLatin1String(".START"); }, QString()},
        {"ten characters", [this] { F->Memo_ControlState_Command->setPlainText(QStringLiteral("0123456789")); },
         [c] { return c->ControlStateCommand() == QLatin1String("0123456789"); },
         QStringLiteral("Control-state Command[0123456789]")},
        {"eleven characters", [this] { F->Memo_ControlState_Command->setPlainText(QStringLiteral("0123456789A")); },
         [c] { return c->ControlStateCommand() == QLatin1String("0123456789A"); },
         QStringLiteral("Control-state Command[0123456...]")},
        {"colour only", [this] { F->Frame_KTR_ColorBox_ControlState_Color->SetSelectedColor(0x00FF00); },
         [c] { return c->ControlStateColor() == 0x00FF00u && c->ControlStateID().isEmpty(); },
         QStringLiteral("Control-state ID, Color[, $0000FF00]")},
    };
    // The order matters for the first case: it needs the ".START" from SetUp still in the command,
    // and the later cases replace that text.
    for (const auto& t : cases) {
        SCOPED_TRACE(t.Name);
        const int32_t steps = Undo->UndoCount();
        const QString caption = F->windowTitle();
        Edit(t.Change);
        EXPECT_TRUE(t.Written());
        if (t.UndoText.isEmpty()) {
            EXPECT_EQ(Undo->UndoCount(), steps);
        } else {
            // As a written change counts for two, a case that wrote nothing or wrote twice would
            // show here.
            EXPECT_EQ(Undo->UndoCount(), steps + 2);
            EXPECT_TRUE(LastUndoText().endsWith(caption + QStringLiteral(": ") + t.UndoText))
                << LastUndoText().toStdString();
        }
    }
    // The channel: the command moves to that channel's list and stays the
    // edited one.
    Edit([this] { F->SpinEdit_ChannelNr->setValue(2); });
    EXPECT_EQ(c->ChannelNr(), 2);
    // The form must still hold the same object after the move to another list, not just an equal
    // command.
    EXPECT_EQ(F->Command(), c);
    EXPECT_TRUE(F->windowTitle().endsWith(QStringLiteral(", Channel 2]"))) << F->windowTitle().toStdString();
}

TEST_F(ControlStateCommandEditorTest, TheIdentificationGoesToEverySelectedStateWithItsBoxTicked) {
    M->UnSelectAll();
    M->MultiSelect = true;
    for (auto* c : C)
        c->SetSelected(true);
    M->MultiSelect = false;
    M->UpdateLists(false, true);
    // One edit changes both the ID and the command text, but the box covers only the
    // identification. That separates the two groups: the ID must reach all three commands, the
    // text only the edited one.
    Edit([this] {
        F->CheckBox_Selected_ControlState_Identification->setChecked(true);
        F->Edit_ControlState_ID->setText(QStringLiteral("7"));
        F->Memo_ControlState_Command->setPlainText(QStringLiteral("GO"));
    });
    for (auto* c : C)
        EXPECT_EQ(c->ControlStateID(), QStringLiteral("7"));
    EXPECT_EQ(C[0]->ControlStateCommand(), QStringLiteral("GO"));
    // Selected as well, yet it keeps its text from SetUp.
    EXPECT_EQ(C[1]->ControlStateCommand(), QStringLiteral(".START"));
    // Collects every caption in the order of the undo menu, latest first, with surrounding blanks
    // removed.
    const QStringList texts = [this] {
        QStringList l;
        for (const TUndoMenuItem& i : Undo->UndoMenuItems())
            l << i.Caption.trimmed();
        return l;
    }();
    // Stops the test before front() is called on an empty list.
    ASSERT_FALSE(texts.isEmpty());
    // The step is named after its first change, the edited command's text.
    EXPECT_TRUE(texts.front().contains(QStringLiteral(": Control-state Command[GO]"))) << texts.front().toStdString();
}
