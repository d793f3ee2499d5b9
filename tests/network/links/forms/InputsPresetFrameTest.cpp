// The inputs preset frame as the operator uses it (offscreen).

#include "network/links/forms/Form_KTR_TCPIP_Server.h"
#include "network/links/forms/KTR_TCPIP_TextPages.h"
#include "network/links/forms/ZRL_CommandsInputsPreset_Frame.h"

#include "TCPIPTestSupport.h"
#include "core/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>

using namespace marlith;
using namespace marlith::tcpiptest;

namespace inputsframetest {

// Stands in for the command selector so that no dialog opens: whatever the frame asks for, the
// command named "Playback: Start" comes back. The tests recognise it by the output command
// ".START".
TZRL_RemoteCommand_CustomCommand* ChooseStart(TZRL_RemoteCommands_Manager& M) {
    return M.CommandByName(QStringLiteral("Playback: Start"));
}

// The name handler set here plays the frame's owner. The frame reports a name, the handler notes
// it in Names and assigns the preset found or created under that name, so a test can check both
// what was reported and what the frame shows afterwards.
class InputsPresetFrame : public TCPIPWindowTest {
protected:
    void SetUp() override {
        TCPIPWindowTest::SetUp();
        // A skip in the base SetUp() returns from that function alone, so it has to be asked for
        // here before M is used. TearDown() still runs after a skip, and resetting an empty Frame
        // does nothing.
        if (IsSkipped())
            return;
        SetRemoteCommandsSelectorHook(&ChooseStart);
        Frame = std::make_unique<TFrame_ZRL_CommandsInputsPreset>(nullptr, M.get());
        // The true lets a name that is not known yet create its preset; the deletion test passes
        // false for a pure lookup.
        Frame->SetOnPresetNameChanged([this](QObject*, const QString& Name) {
            Names.append(Name);
            Frame->SetAssigned_CommandsInputsPreset(M->FindOrAddInputPreset(Name, true, nullptr));
        });
        Frame->show();
    }
    void TearDown() override {
        // The frame was built on the raw pointer from M.get(), so it is destroyed before the base
        // class cleans up.
        Frame.reset();
        SetRemoteCommandsSelectorHook(nullptr);
        TCPIPWindowTest::TearDown();
    }
    // Reads one column from the top row down. Column 0 takes the command and column 1 the input
    // string, as the double clicks in the tests show.
    QStringList Column(int C) const {
        QStringList texts;
        for (int r = 0; r < Frame->InputsModel->rowCount(); ++r)
            texts.append(Frame->InputsModel->item(r, C)->text());
        return texts;
    }
    std::unique_ptr<TFrame_ZRL_CommandsInputsPreset> Frame;
    QStringList Names;
};

// Kept at namespace scope because the hook is a plain function that cannot capture the fixture.
QStringList InputsPresetFrameBoxes;
// Notes the box as "Caption: Text" and answers OK at once, so a failing save cannot block the
// test.
int InputsPresetFrameBox(const QString& Text, const QString& Caption, uint32_t, int) {
    InputsPresetFrameBoxes.append(Caption + QStringLiteral(": ") + Text);
    return IDOK;
}

} // namespace inputsframetest

using namespace inputsframetest;

// Rows and preset indexes run in opposite directions: row = InputsCount() - 1 - index. With A, B
// and C at 0, 1 and 2, row 0 shows C and row 2 shows A.
TEST_F(InputsPresetFrame, ListsTheLastInputFirstAndFollowsChangesOfThePreset) {
    TZRL_RemoteCommand_InputsPreset* p = Preset(QStringLiteral("P"), QStringLiteral("A"), QStringLiteral(".START"));
    p->AddInput()->SetInputString(QStringLiteral("B"));
    p->AddInput()->SetInputString(QStringLiteral("C"));
    Frame->SetAssigned_CommandsInputsPreset(p);
    EXPECT_EQ(Column(1), QStringList({"C", "B", "A"}));
    EXPECT_EQ(Frame->ComboBox_PresetName->currentText(), QStringLiteral("P"));

    // A change elsewhere (another frame on the same preset) shows after the
    // next idle pass.
    p->DeleteInput(0);
    Frame->IdleAction(Now());
    EXPECT_EQ(Column(1), QStringList({"C", "B"}));

    // Without edit mode a double click runs the line's command as the
    // operator's own.
    Frame->DoubleClickLine(1, 1);
    // After the deletion two inputs are left, so row 1 is index 0, which is now B. AddInput() gave
    // it no command, and the double click must not call anything.
    EXPECT_TRUE(Calls.isEmpty()); // "B" has no command yet
    p->GetInputs(0)->SetOutputCommand(QStringLiteral(".STOP"));
    Frame->DoubleClickLine(1, 1);
    EXPECT_EQ(Calls, QStringList({QStringLiteral(".STOP|.STOP")}));
}

TEST_F(InputsPresetFrame, AddingAndChoosingCommandsInEditMode) {
    TZRL_RemoteCommand_InputsPreset* p = Preset(QStringLiteral("P"), QStringLiteral("A"), QStringLiteral(".STOP"));
    p->AddInput();
    Frame->SetAssigned_CommandsInputsPreset(p);
    EXPECT_FALSE(Frame->BitBtn_Add->isEnabled());
    // Edit mode enables the Add button and also changes what a double click does: outside it the
    // command runs, inside it the cell is edited.
    Frame->CheckBox_EditInputs->click();
    ASSERT_TRUE(Frame->BitBtn_Add->isEnabled());

    Frame->BitBtn_Add->click();
    ASSERT_EQ(p->InputsCount(), 3);
    // The new input goes to the end of the preset, index 2 of 3, and therefore to row 3 - 1 - 2 =
    // 0. Its placeholder text carries the number 3.
    const TZRL_RemoteCommand_Input* added = p->GetInputs(2);
    EXPECT_EQ(added->OutputCommand(), QStringLiteral(".START"));
    EXPECT_EQ(added->OutputCommandName(), QStringLiteral("Start playback at actual position"));
    EXPECT_EQ(added->InputString(), QStringLiteral("unassigned (3)"));
    EXPECT_EQ(Frame->InputOfRow(0), added);
    EXPECT_TRUE(Frame->VirtualStringTree_InputsPreset->selectionModel()->isRowSelected(0, QModelIndex()));

    // A chosen command is added behind the existing one.
    Frame->DoubleClickLine(2, 0);
    // Row 2 is index 0, the input that began with ".STOP"; the two commands are joined by a space.
    EXPECT_EQ(p->GetInputs(0)->OutputCommand(), QStringLiteral(".STOP .START"));
    // The input cell loses its placeholder for typing.
    Frame->DoubleClickLine(1, 1);
    EXPECT_EQ(p->GetInputs(1)->InputString(), QString());

    // Typing into a cell changes the input and marks the preset modified.
    Frame->InputsModel->item(2, 1)->setText(QStringLiteral("GO"));
    // Changing the model's item takes the place of the operator's typing, and the new text must
    // reach the preset without a save or an idle pass.
    EXPECT_EQ(p->GetInputs(0)->InputString(), QStringLiteral("GO"));
    EXPECT_TRUE(Frame->ChangedData());

    // Adding left row 0 selected, so ClearAndSelect moves the selection to row 2 before the Remove
    // button is used.
    Frame->VirtualStringTree_InputsPreset->selectionModel()->select(
        Frame->InputsModel->index(2, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Frame->BitBtn_Remove->click();
    EXPECT_EQ(p->InputsCount(), 2);
    EXPECT_EQ(Column(0).size(), 2);
}

TEST_F(InputsPresetFrame, EnterSwitchesPresetsAndAModifiedPresetIsSavedFirst) {
    TZRL_RemoteCommand_InputsPreset* p = Preset(QStringLiteral("First"), QStringLiteral("A"), QStringLiteral(".STOP"));
    Frame->SetAssigned_CommandsInputsPreset(p);
    Frame->CheckBox_EditInputs->click();
    Frame->InputsModel->item(0, 1)->setText(QStringLiteral("Z"));
    ASSERT_TRUE(Frame->ChangedData());

    QLineEdit* edit = Frame->ComboBox_PresetName->lineEdit();
    edit->setText(QStringLiteral("Second"));
    // sendEvent() delivers the key before it returns and does not take ownership, so the event can
    // live on the stack and the results can be checked straight away.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
    EXPECT_EQ(Names, QStringList({QStringLiteral("Second")}));
    EXPECT_EQ(Frame->Assigned_CommandsInputsPreset()->PresetName(), QStringLiteral("Second"));
    EXPECT_FALSE(Frame->ChangedData());
    // The list of names is checked after an idle pass; it then holds "First" and "Second".
    Frame->IdleAction(Now());
    EXPECT_EQ(Frame->ComboBox_PresetName->count(), 2);

    // The first preset reached its file before the switch.
    TZRL_RemoteCommand_InputsPreset reread(M.get(), QStringLiteral("First"));
    // A separate object loads the file, so the "Z" still held in memory by p cannot make this
    // check pass.
    reread.LoadFromFile(QString());
    ASSERT_EQ(reread.InputsCount(), 1);
    EXPECT_EQ(reread.GetInputs(0)->InputString(), QStringLiteral("Z"));
}

TEST_F(InputsPresetFrame, DeletingNeedsTheOwnersConsent) {
    TZRL_RemoteCommand_InputsPreset* p = Preset(QStringLiteral("Old"), QStringLiteral("A"), QStringLiteral(".STOP"));
    // The file must exist beforehand, or the later check that it is gone would prove nothing.
    p->SaveToFile(QString());
    Frame->SetAssigned_CommandsInputsPreset(p);
    Frame->MI_DeleteThisPresetClick(); // no consent handler: nothing happens
    EXPECT_EQ(M->InputPresetsCount(), 1);

    Frame->SetOnAllowDeletion([](const QString& Name) { return Name == QStringLiteral("Old"); });
    Frame->MI_DeleteThisPresetClick();
    // Deleting makes the frame report "unnamed", and the fixture's handler then creates and
    // assigns that preset.
    EXPECT_EQ(Names, QStringList({QStringLiteral("unnamed")}));
    EXPECT_FALSE(QFileInfo::exists(InputPresetFilePath(QStringLiteral("Old"))));
    EXPECT_EQ(M->FindOrAddInputPreset(QStringLiteral("Old"), false, nullptr), nullptr);
    EXPECT_EQ(Frame->Assigned_CommandsInputsPreset()->PresetName(), QStringLiteral("unnamed"));
}

TEST_F(InputsPresetFrame, TheServerWindowSavesAModifiedPresetWhenItCloses) {
    Preset(QStringLiteral("unnamed"), QStringLiteral("A"), QStringLiteral(".STOP"));
    {
        TFormKTRTCPIPServer form(nullptr, M.get());
        // The window's own frame is used here, not the fixture's. The idle pass comes first
        // because the test needs row 0 of that frame to be filled.
        form.IdleAction(Now());
        TFrame_ZRL_CommandsInputsPreset* f = form.Pages()->Frame_ZRL_CommandsInputsPreset1;
        f->CheckBox_EditInputs->click();
        f->InputsModel->item(0, 1)->setText(QStringLiteral("edited"));
        form.FormWillBeClosed();
    }
    TZRL_RemoteCommand_InputsPreset reread(M.get(), QStringLiteral("unnamed"));
    reread.LoadFromFile(QString());
    ASSERT_EQ(reread.InputsCount(), 1);
    EXPECT_EQ(reread.GetInputs(0)->InputString(), QStringLiteral("edited"));
}

// A preset whose file cannot be written keeps its changes marked and the
// operator is told; the preset stays chosen. Once the file can be written
// the next save takes the changes and clears the mark.
TEST_F(InputsPresetFrame, APresetThatCannotBeWrittenStaysModifiedAndTheOperatorIsTold) {
    struct TCase {
        const char* What;
        std::function<void()> Save;
    };
    const TCase cases[] = {
        {"the save button", [this] { Frame->BitBtn_Save->click(); }},
        {"choosing another preset by name",
         [this] {
             QLineEdit* edit = Frame->ComboBox_PresetName->lineEdit();
             edit->setText(QStringLiteral("Other"));
             QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
             QApplication::sendEvent(edit, &enter);
         }},
    };
    SetMessageBoxHook(&InputsPresetFrameBox);
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Gives Locked0 and Locked1, so the second case does not meet the file that the first one
        // finally saved.
        const QString name = QStringLiteral("Locked%1").arg(n++);
        TZRL_RemoteCommand_InputsPreset* p = Preset(name, QStringLiteral("A"), QStringLiteral(".STOP"));
        Frame->SetAssigned_CommandsInputsPreset(p);
        // Both cases share one frame. click() would toggle whatever state the case before left,
        // while setChecked(true) ends in edit mode either way.
        Frame->CheckBox_EditInputs->setChecked(true);
        Frame->InputsModel->item(0, 1)->setText(QStringLiteral("kept"));
        ASSERT_TRUE(Frame->ChangedData());
        // The file's saving name is taken by a folder: nothing can be written.
        const QString blocker = InputPresetFilePath(name) + QStringLiteral("_Backup_Actual");
        ASSERT_TRUE(QDir().mkpath(blocker));
        InputsPresetFrameBoxes.clear();
        Names.clear();
        c.Save();
        EXPECT_TRUE(Frame->ChangedData()) << "the changes lost their mark";
        ASSERT_EQ(InputsPresetFrameBoxes.size(), 1);
        EXPECT_TRUE(InputsPresetFrameBoxes[0].startsWith(QStringLiteral("Saving the inputs preset failed: The inputs preset [") +
                                             name + QStringLiteral("] could not be saved")))
            << InputsPresetFrameBoxes[0].toStdString();
        EXPECT_TRUE(Names.isEmpty()) << "another preset was chosen over the unsaved one";
        EXPECT_EQ(Frame->Assigned_CommandsInputsPreset(), p);
        // In the second case "Other" was typed, so the box has to return to the name of the preset
        // that stayed assigned.
        EXPECT_EQ(Frame->ComboBox_PresetName->currentText(), name);
        EXPECT_FALSE(QFileInfo::exists(InputPresetFilePath(name)));

        // Writable again: the save takes the changes.
        ASSERT_TRUE(QDir(blocker).removeRecursively());
        InputsPresetFrameBoxes.clear();
        Frame->BitBtn_Save->click();
        EXPECT_FALSE(Frame->ChangedData());
        EXPECT_TRUE(InputsPresetFrameBoxes.isEmpty());
        TZRL_RemoteCommand_InputsPreset reread(M.get(), name);
        reread.LoadFromFile(QString());
        ASSERT_EQ(reread.InputsCount(), 1);
        EXPECT_EQ(reread.GetInputs(0)->InputString(), QStringLiteral("kept"));
    }
    SetMessageBoxHook(nullptr);
}
