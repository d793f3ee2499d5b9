// The program started in this process and worked as the operator works it:
// a project with a set-parameters command on an object track, unlocked from
// the Edit menu; the command's "Edit..." entry opens the set-parameters
// editor, a draw order typed into it and OK change the command, and Undo
// from the Edit menu gives the old value back.

#include "editor/forms/mainwindow/MainActions_Popups.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/Undo_Manager.h"
#include "scene/Quovanta_SetParametersCommand.h"
#include "scene/Quovanta_ShaderCommands.h"
#include "scene/forms/QuovantaObjectSetParametersEditor_DLG.h"
#include "scene/forms/QuovantaShaderFadeAllParametersEditor_DLG.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"
#include "ProgramCommandMenus.h"
#include "support/ProgramFixture.h"
#include "timeline/forms/CustomSpurControl.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace marlith {
namespace programsceneeditors {

using test::TProgramHarness;

// The 64-bit type keeps products such as 60 * Second (600,000,000) clear of the 32-bit limit,
// which would be reached after about 214 seconds.
constexpr int64_t Second = 10000000; // 100-ns units
// Written into the project file and used again to find the command after loading, so both places
// have to use the same number.
constexpr int32_t CommandGUID = 57;

// Both tests write a project file, open it through the menu, unlock the timeline, edit a command
// in its dialog and undo the change. The helpers find commands by GUID in the live timeline, so a
// test can compare the stored command before the edit, after OK and after Undo.
class TProgramSceneEditorsTest : public test::TProgramTest {
protected:
    // Searches the timeline on each call instead of keeping a pointer. The result can be null, so
    // callers check it before use.
    template <class T> T* CommandOf(int32_t GUID) { return test::ProgramCommandByGUID<T>(Timeline(), GUID); }
    // A failed ASSERT leaves only this function, not the calling test, which then stops at its own
    // wait for the editor window. The same popup menu name serves both kinds of command tested
    // here.
    void EditFromMenu(TCustomCommand* C) {
        ASSERT_TRUE(test::EditFromCommandMenu(Main, Timeline(), C, QStringLiteral("PopupMenu_Quovanta_SetStatusCommand")))
            << "Edit... is not offered";
    }
    TQuovantaObjectSetParametersCommand* Command() { return CommandOf<TQuovantaObjectSetParametersCommand>(CommandGUID); }
};

// The draw order is followed through each stage: 5 in the file, 5 in the loaded command, 5 in the
// editor, 7 typed, 7 in the command after OK, and 5 again after Undo.
TEST_F(TProgramSceneEditorsTest, EditOpensTheSetParametersEditorWhoseChangeUndoes) {
    const QString folder = ShowFolder(QStringLiteral("sceneeditors"));
    const QString project = folder + QStringLiteral("/Set Show.KTR_Project_Quovanta_Veldt");
    // The command runs from 2 s to 6 s, well inside the 60 s project. Address 4 comes back in the
    // editor's title, and draw order 5 is the value Undo has to restore.
    const QStringList set{
        QStringLiteral("Type=27"),
        QStringLiteral("CommandGUID=%1").arg(CommandGUID),
        QStringLiteral("Address=4"),
        QStringLiteral("StartTime=%1").arg(2 * Second),
        QStringLiteral("Duration=%1").arg(4 * Second),
        QStringLiteral("DrawOrder=5"),
    };
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 60 * Second,
                                                  {{QStringLiteral("TQuovantaObjectSpurControl"), 80}}, {set}));
    QString error;
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    TMehrSpurControl* timeline = Timeline();
    ASSERT_NE(timeline, nullptr);
    QAction* unlock = Entry("Action_EditMode_UnLock");
    ASSERT_NE(unlock, nullptr);
    unlock->trigger();
    // Triggering the entry is not taken as proof of the unlock; the test goes on only once the
    // timeline itself reports the normal editing mode.
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return timeline->SpurBearbeitungsModus() == SBM_Normal; }, 10000));
    TQuovantaObjectSetParametersCommand* command = Command();
    ASSERT_NE(command, nullptr) << "the project's set-parameters command was not read";
    // Fixes the starting value. Without it, finding 5 at the end would not show that Undo had
    // changed anything back.
    ASSERT_EQ(command->SetParametersStatus.DrawOrder, 5);

    // The command selected and current, as a click on it leaves it; then its
    // menu's "Edit...".
    EditFromMenu(command);
    TForm_QuovantaObjectSetParametersCommandEditor* editor = nullptr;
    // The assignment inside the condition is deliberate: the poll that finds the window also
    // leaves its pointer in editor for the steps below.
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return (editor = OpenWindow<TForm_QuovantaObjectSetParametersCommandEditor>()) != nullptr; }, 10000))
        << "Edit... opened no set-parameters editor";
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Edit [Object: Set-parameters #0 at address 4]"));
    // The drawing page, as the operator sees it.
    QTabWidget* pages = editor->PageControl_Editor;
    // indexOf gives -1 both when no such child exists and when it is not a page of this control,
    // so the next check covers both.
    const int drawing = pages->indexOf(editor->findChild<QWidget*>(QStringLiteral("TabSheet_DrawOrder")));
    ASSERT_GE(drawing, 0);
    EXPECT_EQ(pages->count(), 12) << "the comment page and eleven pages of parameters";
    pages->setCurrentIndex(drawing);
    // The result of this wait is ignored because the expectation after it reports the value
    // actually shown if the time runs out.
    TProgramHarness::RunUntil([&] { return editor->SpinEdit_DrawOrder->value() == 5; }, 5000);
    EXPECT_EQ(editor->SpinEdit_DrawOrder->value(), 5);
    // The picture is saved only when the environment variable is set; the test's outcome does not
    // depend on it.
    const QString grab = QString::fromUtf8(qgetenv("MARLITH_GRAB_DIR"));
    if (!grab.isEmpty())
        editor->grab().save(grab + QStringLiteral("/set_parameters_editor.png"));

    // A typed draw order, then OK.
    editor->activateWindow();
    editor->SpinEdit_DrawOrder->setFocus();
    // With the old text selected, the typed 7 replaces the 5 instead of being added beside it.
    editor->SpinEdit_DrawOrder->selectAll();
    QTest::keyClicks(editor->SpinEdit_DrawOrder, QStringLiteral("7"));
    EXPECT_EQ(editor->SpinEdit_DrawOrder->value(), 7);
    QTest::mouseClick(editor->scButton_OK, Qt::LeftButton);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !editor->isVisible(); }, 5000));
    // Looked up again by GUID, so the check reads what the timeline holds now even if the edit put
    // another object in place of the old one.
    command = Command();
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->SetParametersStatus.DrawOrder, 7);

    // Undo from the Edit menu restores the old draw order.
    QAction* undo = Entry("Action_Edit_Undo");
    ASSERT_NE(undo, nullptr);
    // The project's undo manager is asked directly, which tells a missing undo step apart from a
    // menu entry that has not been enabled yet.
    TUndo_Manager* steps = timeline->MehrSpurProjekt()->UndoManager();
    ASSERT_NE(steps, nullptr);
    EXPECT_TRUE(steps->CanUndo()) << "the change left no undo step";
    // Triggering a disabled QAction does nothing, so the entry has to become enabled first.
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return undo->isEnabled(); }, 5000)) << "nothing to undo";
    undo->trigger();
    // Each poll looks the command up anew and accepts that it may be missing for a moment while
    // the step is undone.
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Command() && Command()->SetParametersStatus.DrawOrder == 5; },
                                          10000))
        << "the draw order was not restored";
}

// Two commands share address 4: one names an effect file, the other fades shader values. The fade
// editor must show the text from the effect's comment, although the fade command itself names no
// file.
TEST_F(TProgramSceneEditorsTest, EditOpensTheShaderFadeEditorWithTheObjectsEffectTexts) {
    constexpr int32_t LoadGUID = 58;
    constexpr int32_t FadeGUID = 59;
    const QString folder = ShowFolder(QStringLiteral("shaderfade"));
    const QString effect = folder + QStringLiteral("/glow.fx");
    {
        // The enclosing block destroys the QFile, which flushes and closes it before the project
        // that refers to it is opened.
        QFile f(effect);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The index 3 and the words after the bracket are what the editor is checked for below;
        // the technique name matches the one in the load command.
        f.write("technique Glow\n{\n    // KTR: fShaderVar[3] glow strength\n    pass P0 { }\n}\n");
    }
    const QString project = folder + QStringLiteral("/Shader Show.KTR_Project_Quovanta_Veldt");
    // Runs from 0 to 50 s and so covers the whole fade, which lasts from 2 s to 6 s.
    const QStringList load{
        QStringLiteral("Type=13"),
        QStringLiteral("CommandGUID=%1").arg(LoadGUID),
        QStringLiteral("Address=4"),
        QStringLiteral("StartTime=0"),
        QStringLiteral("Duration=%1").arg(50 * Second),
        QStringLiteral("ShaderRendering=1"),
        QStringLiteral("ShaderFile=") + effect,
        QStringLiteral("ShaderTechniqueToUse=Glow"),
    };
    // No shader values are given here; the test expects value 3 to be 0 again after Undo.
    const QStringList fade{
        QStringLiteral("Type=121"),
        QStringLiteral("CommandGUID=%1").arg(FadeGUID),
        QStringLiteral("Address=4"),
        QStringLiteral("StartTime=%1").arg(2 * Second),
        QStringLiteral("Duration=%1").arg(4 * Second),
    };
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 60 * Second,
                                                  {{QStringLiteral("TQuovantaObjectSpurControl"), 80}}, {load, fade}));
    QString error;
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    TMehrSpurControl* timeline = Timeline();
    ASSERT_NE(timeline, nullptr);
    Entry("Action_EditMode_UnLock")->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return timeline->SpurBearbeitungsModus() == SBM_Normal; }, 10000));
    auto* command = CommandOf<TQuovantaShaderFadeAllValuesCommand>(FadeGUID);
    ASSERT_NE(command, nullptr) << "the project's shader fade command was not read";

    EditFromMenu(command);
    TForm_QuovantaShaderFadeAllParametersCommandEditor* editor = nullptr;
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return (editor = OpenWindow<TForm_QuovantaShaderFadeAllParametersCommandEditor>()) != nullptr; }, 10000))
        << "Edit... opened no shader fade editor";
    const int page = editor->PageControl_Editor->indexOf(editor->findChild<QWidget*>(QStringLiteral("TabSheet_ShaderVariables")));
    ASSERT_GE(page, 0);
    // The tab controls are nested, so the outer page is chosen first and then the first page
    // inside it.
    editor->PageControl_Editor->setCurrentIndex(page);
    editor->PageControl_ShaderVariables->setCurrentIndex(0);
    TProgramHarness::RunUntil([&] { return editor->DescriptionBoxes[3]->text() == QLatin1String("glow strength"); }, 5000);
    EXPECT_EQ(editor->DescriptionBoxes[3]->text(), QStringLiteral("glow strength"));
    const QString grab = QString::fromUtf8(qgetenv("MARLITH_GRAB_DIR"));
    if (!grab.isEmpty())
        editor->grab().save(grab + QStringLiteral("/shader_fade_editor.png"));

    // A typed value, then OK; Undo from the Edit menu gives the old one back.
    TMouseUpDownEdit* field = editor->ValueFields[3];
    editor->activateWindow();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("0.5"));
    QTest::mouseClick(editor->scButton_OK, Qt::LeftButton);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !editor->isVisible(); }, 5000));
    command = CommandOf<TQuovantaShaderFadeAllValuesCommand>(FadeGUID);
    ASSERT_NE(command, nullptr);
    EXPECT_FLOAT_EQ(command->GetValue(3), 0.5f);
    QAction* undo = Entry("Action_Edit_Undo");
    ASSERT_NE(undo, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return undo->isEnabled(); }, 5000)) << "nothing to undo";
    undo->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            auto* c = CommandOf<TQuovantaShaderFadeAllValuesCommand>(FadeGUID);
            // An exact comparison is enough, as 0 has an exact float form and Undo is expected to
            // bring back the old value itself.
            return c && c->GetValue(3) == 0.0f;
        },
        10000))
        << "the value was not restored";
}

} // namespace programsceneeditors
} // namespace marlith
