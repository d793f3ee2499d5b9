// The inputs list of a LAN adapter page on a real manager and its preset
// files: newest input on top, cell edits marking the preset modified, saving
// and reading back, removing rows, and a new preset name saving the old one;
// a preset that cannot be written stays modified and the operator is told.

#include "core/Globale_Definitionen.h"
#include "core/MessageBox.h"
#include "network/links/ZRL_LAN_Adapter_Manager.h"
#include "network/links/forms/ZRL_LAN_Adapter_InputsPreset_Frame.h"
#include "support/FileSizeLimit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace marlith;

namespace {

// Runs one inputs page against device 0 of a real manager, both rebuilt for each test over an
// emptied presets folder. Tests change the preset through the frame's model cells, which write to
// the preset at once, or directly on the preset object, after which UpdateInputs and an idle pass
// are run before the rows are read. Rows run opposite to preset indices. Dialogs never wait for a
// user: the frame's own hooks supply the editor text and the chosen file, and a message box hook
// records what the operator would see.
class LANAdapterInputsPresetFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is emptied before the manager exists, so preset files left by an earlier test
        // cannot take part in this one.
        QDir(Path_KTRNETAdapter()).removeRecursively();
        QDir().mkpath(Path_KTRNETAdapter());
        Adapters = std::make_unique<TZRL_LAN_Adapter_Manager>();
        Device = Adapters->GetAdapter(0);
        Device->SetInputPresetName(QStringLiteral("Stage"));
        Frame = std::make_unique<TFrame_LAN_Adapter_InputsPreset>();
        Frame->SetAssigned_LAN_AdapterDevice(Device);
        // One idle pass brings the controls in line with the device; the first test reads the name
        // box with no further refresh.
        Frame->IdleAction(nullptr, 0);
    }
    void TearDown() override {
        // The frame was handed a device that comes from the manager, so it is destroyed while that
        // manager still exists.
        Frame.reset();
        Adapters.reset();
    }
    // QStandardItemModel::item gives null for a cell that does not exist, so check the row count
    // before calling this.
    QString Cell(int Row, int Column) const { return Frame->InputsModel->item(Row, Column)->text(); }

    std::unique_ptr<TZRL_LAN_Adapter_Manager> Adapters;
    // Not owned here. It comes from the manager made in SetUp; a test that replaces the manager
    // must ask the new one for its adapter, as the read-back below does.
    TZRL_LAN_Adapter_Device* Device = nullptr;
    std::unique_ptr<TFrame_LAN_Adapter_InputsPreset> Frame;
};

// The hook is a free function without state of its own, so it records here. The list outlives a
// single test, which is why it is cleared before each action whose boxes are counted.
QStringList LANPresetFrameBoxes;
// Stores each box as "caption: text", which is the form the tests compare against, and answers
// IDOK at once so that no modal dialog holds up the run.
int LANPresetFrameBox(const QString& Text, const QString& Caption, uint32_t, int) {
    LANPresetFrameBoxes.append(Caption + QStringLiteral(": ") + Text);
    return IDOK;
}

} // namespace

TEST_F(LANAdapterInputsPresetFrameTest, EditSaveAndReadBack) {
    EXPECT_EQ(Frame->ComboBox_PresetName->currentText(), QStringLiteral("Stage"));
    EXPECT_FALSE(Frame->BitBtn_Add->isEnabled());
    Frame->CheckBox_EditInputs->setChecked(true);
    ASSERT_TRUE(Frame->BitBtn_Add->isEnabled());
    TZRL_LAN_Adapter_InputsPreset* p = Device->Assigned_InputsPreset();
    for (int i = 0; i < 3; ++i) {
        p->AddInput()->InputString = QStringLiteral("in%1").arg(i);
    }
    // The inputs were added behind the frame's back, so it has to be told to rebuild its rows
    // before they are counted.
    Frame->UpdateInputs();
    Frame->IdleAction(nullptr, 0);
    ASSERT_EQ(Frame->InputsModel->rowCount(), 3);
    // The row is the count minus one minus the index: with three inputs, row 0 is input 2 and row
    // 2 is input 0.
    EXPECT_EQ(Cell(0, 1), QStringLiteral("in2"));
    EXPECT_EQ(Cell(2, 1), QStringLiteral("in0"));

    // Cells write back to their input's fields.
    Frame->InputsModel->item(0, 0)->setText(QStringLiteral(".START"));
    // Column 0 holds the output command, column 1 the input string and column 2 the command's
    // name.
    Frame->InputsModel->item(0, 2)->setText(QStringLiteral("Start the show"));
    Frame->InputsModel->item(2, 1)->setText(QStringLiteral("Digital_Input_Port1=1\n"));
    EXPECT_TRUE(Frame->ChangedData());
    EXPECT_EQ(p->GetInputs(2)->OutputCommand, QStringLiteral(".START"));
    EXPECT_EQ(p->GetInputs(2)->OutputCommandName, QStringLiteral("Start the show"));
    // The line end belongs to the input string: it has to survive the cell here and the file
    // further down.
    EXPECT_EQ(p->GetInputs(0)->InputString, QStringLiteral("Digital_Input_Port1=1\n"));
    // The preset counts as changed right after the edit; the check box that shows it is read after
    // an idle pass.
    Frame->IdleAction(nullptr, 0);
    EXPECT_TRUE(Frame->CheckBox_ChangedData->isChecked());

    // Removing the selected middle row deletes "in1" from the preset.
    Frame->VirtualStringTree_InputsPreset->selectionModel()->select(
        Frame->InputsModel->index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Frame->BitBtn_RemoveClick();
    ASSERT_EQ(p->InputsCount(), 2);
    // With input 1 gone, the former input 2 moves down to index 1. Its input string is still "in2"
    // because only its columns 0 and 2 were edited.
    EXPECT_EQ(p->GetInputs(1)->InputString, QStringLiteral("in2"));

    Frame->BitBtn_SaveClick();
    EXPECT_FALSE(Frame->ChangedData());
    // The frame goes before the manager is replaced. The new manager shares no objects with the
    // old one, so the values checked below must have come from the file.
    Frame.reset();
    Adapters = std::make_unique<TZRL_LAN_Adapter_Manager>();
    Adapters->GetAdapter(0)->SetInputPresetName(QStringLiteral("Stage"));
    TZRL_LAN_Adapter_InputsPreset* back = Adapters->GetAdapter(0)->Assigned_InputsPreset();
    ASSERT_EQ(back->InputsCount(), 2);
    EXPECT_EQ(back->GetInputs(0)->InputString, QStringLiteral("Digital_Input_Port1=1\n"));
    EXPECT_EQ(back->GetInputs(1)->OutputCommand, QStringLiteral(".START"));
    EXPECT_EQ(back->GetInputs(1)->OutputCommandName, QStringLiteral("Start the show"));
}

TEST_F(LANAdapterInputsPresetFrameTest, NewNameSavesTheModifiedPresetFirst) {
    Frame->CheckBox_EditInputs->setChecked(true);
    Device->Assigned_InputsPreset()->AddInput();
    Frame->UpdateInputs();
    Frame->IdleAction(nullptr, 0);
    Frame->InputsModel->item(0, 0)->setText(QStringLiteral(".STOP"));
    Frame->ComboBox_PresetName->setEditText(QStringLiteral("Foyer"));
    // No focus change happens in this test, so the handler for leaving the name box is called
    // directly. It has to save under "Stage" before it switches the device to "Foyer".
    Frame->ComboBox_PresetNameExit();
    EXPECT_FALSE(Frame->ChangedData());
    EXPECT_EQ(Device->InputPresetName(), QStringLiteral("Foyer"));
    ASSERT_TRUE(QFile::exists(TZRL_LAN_Adapter_InputsPreset::PresetFilePath(QStringLiteral("Stage"))));
    // The new preset starts as a copy of the saved one.
    ASSERT_EQ(Device->Assigned_InputsPreset()->InputsCount(), 1);
    EXPECT_EQ(Device->Assigned_InputsPreset()->GetInputs(0)->OutputCommand, QStringLiteral(".STOP"));
    Frame->IdleAction(nullptr, 0);
    // The list in the name box must have gained the new preset too, so its length is compared with
    // the manager's own count.
    EXPECT_EQ(Frame->ComboBox_PresetName->count(), Adapters->InputPresetsCount());
    EXPECT_EQ(Frame->ComboBox_PresetName->currentText(), QStringLiteral("Foyer"));
}

TEST_F(LANAdapterInputsPresetFrameTest, InputCellOfAnUnassignedInputOpensTheEditorEmpty) {
    TZRL_LAN_Adapter_Input* in = Device->Assigned_InputsPreset()->AddInput();
    // This text stands for an input without an assignment. The editor must open with an empty memo
    // instead of offering the words as if they were a real input string.
    in->InputString = QStringLiteral("unassigned (1)");
    Frame->CheckBox_EditInputs->setChecked(true);
    Frame->UpdateInputs();
    Frame->IdleAction(nullptr, 0);
    // Starts with a text the editor would not show, so an editor that never opens fails the
    // comparison with the empty string.
    QString shown = QStringLiteral("not shown");
    // Runs while the editor is open: it notes the memo's text, replaces it and presses OK. The
    // whole edit is therefore finished when DoubleClickRow returns.
    Frame->InputEditor.OnShown = [&](TForm_LAN_Adapter_InputEditor_Dialog& Form) {
        shown = Form.Memo_InputString->toPlainText();
        Form.Memo_InputString->setPlainText(QStringLiteral("IR_DevA:input=7\n"));
        Form.Button_OK->click();
    };
    Frame->DoubleClickRow(0, 1);
    EXPECT_EQ(shown, QString());
    EXPECT_EQ(in->InputString, QStringLiteral("IR_DevA:input=7\n"));
    EXPECT_TRUE(Frame->ChangedData());
    EXPECT_EQ(Cell(0, 1), QStringLiteral("IR_DevA:input=7\n"));
}

TEST_F(LANAdapterInputsPresetFrameTest, ImportKeepsAFileOfTheSameNameAndSelectsIt) {
    QTemporaryDir elsewhere;
    const QString ext = QString::fromLatin1(LANAdapterPresetExtension);
    // "Hall" exists in the presets folder with one input; the outside file has two.
    Device->SetInputPresetName(QStringLiteral("Hall"));
    Device->Assigned_InputsPreset()->AddInput()->OutputCommand = QStringLiteral(".START");
    Device->Assigned_InputsPreset()->SaveToFile(QStringLiteral("Hall"));
    const QString kept = TZRL_LAN_Adapter_InputsPreset::PresetFilePath(QStringLiteral("Hall"));
    QFile original(kept);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();
    const QString outside = elsewhere.filePath(QStringLiteral("Hall") + ext);
    ASSERT_TRUE(QFile::copy(kept, outside));
    // The extra line end makes the outside file differ from the kept one by a single byte, so the
    // byte comparison below would reveal an overwrite. It adds no input: the copy imported at the
    // end still has one.
    QFile changed(outside);
    ASSERT_TRUE(changed.open(QIODevice::Append));
    changed.write("\n");
    changed.close();
    // The device is moved away from "Hall", so that finding it there again afterwards proves the
    // import selected it.
    Device->SetInputPresetName(QStringLiteral("Stage"));

    QString offered;
    // Takes the place of the file dialog: it receives the current preset's name as the suggestion
    // and returns the path the operator would have picked.
    Frame->OpenDialog_Presets = [&](const QString& FileName) {
        offered = FileName;
        return outside;
    };
    Frame->MI_ImportPresetClick();
    EXPECT_EQ(offered, QStringLiteral("Stage"));
    EXPECT_EQ(Device->InputPresetName(), QStringLiteral("Hall"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), before);
    Frame->IdleAction(nullptr, 0);
    EXPECT_EQ(Frame->ComboBox_PresetName->currentText(), QStringLiteral("Hall"));

    // A new file is copied in and becomes the preset.
    const QString fresh = elsewhere.filePath(QStringLiteral("Fresh") + ext);
    ASSERT_TRUE(QFile::copy(outside, fresh));
    Frame->OpenDialog_Presets = [&](const QString&) { return fresh; };
    Frame->MI_ImportPresetClick();
    EXPECT_TRUE(QFile::exists(TZRL_LAN_Adapter_InputsPreset::PresetFilePath(QStringLiteral("Fresh"))));
    EXPECT_EQ(Device->InputPresetName(), QStringLiteral("Fresh"));
    EXPECT_EQ(Device->Assigned_InputsPreset()->InputsCount(), 1);
}

// An import whose copy cannot be written (a full disk) is told, and the
// device keeps its preset; no preset of the imported name is made.
TEST_F(LANAdapterInputsPresetFrameTest, AnImportThatCannotBeCopiedIsToldAndKeepsThePreset) {
    QTemporaryDir elsewhere;
    const QString ext = QString::fromLatin1(LANAdapterPresetExtension);
    Device->SetInputPresetName(QStringLiteral("Stage"));
    Device->Assigned_InputsPreset()->AddInput()->OutputCommand = QStringLiteral(".START");
    // A preset with an input is written out first, so the file to import has real content that
    // runs into the limit set below.
    ASSERT_TRUE(Device->Assigned_InputsPreset()->SaveToFile(QStringLiteral("Stage")));
    const QString outside = elsewhere.filePath(QStringLiteral("Import") + ext);
    ASSERT_TRUE(QFile::copy(TZRL_LAN_Adapter_InputsPreset::PresetFilePath(QStringLiteral("Stage")), outside));
    Frame->OpenDialog_Presets = [&](const QString&) { return outside; };
    LANPresetFrameBoxes.clear();
    const TMessageBoxHookProc previousBox = GetMessageBoxHook();
    SetMessageBoxHook(&LANPresetFrameBox);
    {
        // The limit lasts only for this block, so the import's copy fails while the later file
        // checks run without it.
        test::TFileSizeLimit limit(8);
        Frame->MI_ImportPresetClick();
    }
    // The former hook is put back before the first check on the result, because a failing ASSERT
    // leaves the test at once.
    SetMessageBoxHook(previousBox);
    ASSERT_EQ(LANPresetFrameBoxes.size(), 1);
    EXPECT_TRUE(
        LANPresetFrameBoxes.front().startsWith(QStringLiteral("Importing the inputs preset failed: ")))
        << LANPresetFrameBoxes.front().toStdString();
    EXPECT_EQ(Device->InputPresetName(), QStringLiteral("Stage"));
    EXPECT_FALSE(QFile::exists(TZRL_LAN_Adapter_InputsPreset::PresetFilePath(QStringLiteral("Import"))));
}

// A preset whose file cannot be written keeps its changes marked and the
// operator is told once; the preset stays chosen. Once the file can be
// written the next save takes the changes and clears the mark.
TEST_F(LANAdapterInputsPresetFrameTest, APresetThatCannotBeWrittenStaysModifiedAndTheOperatorIsTold) {
    // Enters another name in one of two ways: with Key_unknown the box is simply left, with
    // another key that key press is delivered to the line edit. Both paths must try to save the
    // modified preset before choosing "Other".
    const auto nameTyped = [this](Qt::Key Key) {
        QLineEdit* edit = Frame->ComboBox_PresetName->lineEdit();
        edit->setText(QStringLiteral("Other"));
        if (Key == Qt::Key_unknown) {
            Frame->ComboBox_PresetNameExit();
            return;
        }
        QKeyEvent key(QEvent::KeyPress, Key, Qt::NoModifier);
        // sendEvent delivers before it returns and does not take ownership, so the event can live
        // on the stack.
        QApplication::sendEvent(edit, &key);
    };
    struct TCase {
        const char* What;
        std::function<void()> Save;
    };
    const TCase cases[] = {
        {"the save button", [this] { Frame->BitBtn_Save->click(); }},
        {"another preset's name entered", [&] { nameTyped(Qt::Key_Return); }},
        {"the name box left with another name", [&] { nameTyped(Qt::Key_unknown); }},
    };
    SetMessageBoxHook(&LANPresetFrameBox);
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case gets a preset of its own, Locked0 to Locked2, so no case meets the file that
        // the one before it saved.
        const QString name = QStringLiteral("Locked%1").arg(n++);
        Device->SetInputPresetName(name);
        TZRL_LAN_Adapter_InputsPreset* p = Device->Assigned_InputsPreset();
        ASSERT_NE(p, nullptr);
        // A newly named preset can start as a copy of the one before it, so it is emptied first.
        // Row 0 is then certain to be the input added next.
        p->SetInputsCount(0);
        p->AddInput()->InputString = QStringLiteral("A");
        Frame->UpdateAll();
        Frame->IdleAction(nullptr, 0);
        Frame->CheckBox_EditInputs->setChecked(true);
        Frame->InputsModel->item(0, 1)->setText(QStringLiteral("kept"));
        ASSERT_TRUE(Frame->ChangedData());
        // The file's saving name is taken by a folder: nothing can be written.
        const QString file = TZRL_LAN_Adapter_InputsPreset::PresetFilePath(name);
        // Any existing file is removed, so its absence after the failed save shows that nothing
        // was written under the real name.
        QFile::remove(file);
        const QString blocker = file + QStringLiteral("_Backup_Actual");
        ASSERT_TRUE(QDir().mkpath(blocker));
        LANPresetFrameBoxes.clear();
        c.Save();
        EXPECT_TRUE(Frame->ChangedData()) << "the changes lost their mark";
        ASSERT_EQ(LANPresetFrameBoxes.size(), 1) << LANPresetFrameBoxes.join('\n').toStdString();
        EXPECT_TRUE(LANPresetFrameBoxes[0].startsWith(
            QStringLiteral("Saving the inputs preset failed: The inputs preset [") + name +
            QStringLiteral("] could not be saved")))
            << LANPresetFrameBoxes[0].toStdString();
        EXPECT_EQ(Device->InputPresetName(), name) << "another preset was chosen over the unsaved one";
        // The same object must still be assigned: a preset loaded again under the same name would
        // have lost the unsaved edit.
        EXPECT_EQ(Device->Assigned_InputsPreset(), p);
        EXPECT_EQ(Frame->ComboBox_PresetName->currentText(), name);
        EXPECT_FALSE(QFileInfo::exists(file));

        // Writable again: the save takes the changes.
        ASSERT_TRUE(QDir(blocker).removeRecursively());
        LANPresetFrameBoxes.clear();
        Frame->BitBtn_Save->click();
        EXPECT_FALSE(Frame->ChangedData());
        EXPECT_TRUE(LANPresetFrameBoxes.isEmpty());
        // A separate preset object reads the file, so "kept" must have reached the disk and not
        // just the preset in memory.
        TZRL_LAN_Adapter_InputsPreset reread(nullptr, name);
        reread.LoadFromFile(QString());
        ASSERT_EQ(reread.InputsCount(), 1);
        EXPECT_EQ(reread.GetInputs(0)->InputString, QStringLiteral("kept"));
    }
    SetMessageBoxHook(nullptr);
}
