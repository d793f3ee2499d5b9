// The sub-track command editors over a real project: the set-value
// command's values, tangents, interpolation and factor shown and written
// back through the value frames, limits held in the field, unreadable texts
// ignored, the frames following the command's number of values, the
// stretch flag on all selected commands, and a value edit undone and redone.

#include "ProjektFakes.h"
#include "editors/forms/CustomSubTrackCommandEditor_DLG.h"
#include "editors/forms/Frame_CustomSubtrackValue_Edit.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/commands/SubTrack_Commands.h"
#include "model/project/Undo_Manager.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace {

// Times count in steps of 100 ns, so 10000000 makes one second.
constexpr int64_t Second = 10000000;

class TTestFadeValuesEditor : public TCustomSubtrackFadeValuesCommandEditor {};

// Set-value commands standing in for two classes of the stored class table
// (undo steps read only those back): three values 0..1 (default 0.5) and
// one value -1000..1000.
class TFakeSetValue3 : public TCustomSubTrackFadeValuesCommand {
public:
    using TCustomSubTrackFadeValuesCommand::TCustomSubTrackFadeValuesCommand;
    // Info is a function-local static: it is built on the first call, after the parent's class
    // info it derives from, and every later call returns the same address. The pointer can
    // therefore stand for the class in registration and command creation.
    static TCommandClass Class() {
        static const TCommandClassInfo Info = TCommandClassInfo::Derive<TFakeSetValue3>(
            "TQuovantaObjectFadeColorRGBCommand", TCustomSubTrackFadeValuesCommand::Class(), [](TCommandClassFacts& F) {
                F.CommandClass_GUID = 14;
                F.CommandName = "Colour:RGB";
                F.MAXAddress = 3;
                F.HasSubTrackCell = true;
            });
        return &Info;
    }
    // The form shows one value frame per value, so this 3 is what the tests expect from
    // FrameCount. The limits 0 and 1 are not overridden here; they come from the base class and
    // appear in the tooltip the first test checks.
    int32_t Num_Values() const override { return 3; }
    float DefaultValue(int32_t) const override { return 0.5f; }
};

class TFakeSetValue1 : public TCustomSubTrackFadeValuesCommand {
public:
    using TCustomSubTrackFadeValuesCommand::TCustomSubTrackFadeValuesCommand;
    static TCommandClass Class() {
        static const TCommandClassInfo Info = TCommandClassInfo::Derive<TFakeSetValue1>(
            "TQuovantaObjectFadeColorACommand", TCustomSubTrackFadeValuesCommand::Class(), [](TCommandClassFacts& F) {
                F.CommandClass_GUID = 17;
                F.CommandName = "Level";
                F.MAXAddress = 3;
                F.HasSubTrackCell = true;
            });
        return &Info;
    }
    int32_t Num_Values() const override { return 1; }
    // Limits far from 0..1 make it visible that the form has taken over the new command's limits:
    // after the switch to this class the test expects MaxValue[0] to be 1000.
    float MinValue(int32_t) const override { return -1000.0f; }
    float MaxValue(int32_t) const override { return 1000.0f; }
};

class SubTrackCommandEditorTest : public TProjektTest {
protected:
    // The command classes are registered before the project and its commands exist, since both Add
    // and the undo steps need them known. ASSERT_TRUE ends SetUp at once if a registration is
    // refused.
    void SetUp() override {
        TProjektTest::SetUp();
        ASSERT_TRUE(RegisterCommandClass(TFakeSetValue3::Class()));
        ASSERT_TRUE(RegisterCommandClass(TFakeSetValue1::Class()));
        Projekt = NewProjekt(Folder(QStringLiteral("show")) + QStringLiteral("/Fades.mp"), Timeline);
        M = Projekt->CommandListManager();
        Undo = Projekt->UndoManager();
        Editor = std::make_unique<TTestFadeValuesEditor>();
        // The three commands start at 0, 10 and 20 s and last 2 s each on the same address, so
        // they don't overlap and there is a gap between one and the next.
        for (int i = 0; i < 3; ++i)
            C[i] = Add<TFakeSetValue3>(i * 10 * Second);
        M->UpdateLists(false, true);
    }
    // The editor goes before the project, because its form works on commands that live in the
    // project's lists.
    void TearDown() override {
        Editor.reset();
        Projekt.reset();
        TProjektTest::TearDown();
    }
    template <class T> T* Add(int64_t Start) {
        auto* c = NewCommand<T>(M);
        c->SetAddress(0);
        c->SetStartZeit(Start);
        c->SetDauer(2 * Second);
        return c;
    }
    // Returns nullptr when Execute leaves no form behind, so each test asserts the result before
    // using it. The window has to be active because Type sets the focus to a field, and Qt gives
    // keyboard focus only within the active window. A window that stays inactive for 500 ms is
    // reported as a failure, but the form is still returned.
    TForm_CustomSubtrackFadeValuesCommandEditor* Open(TCustomCommand* Command) {
        Editor->Execute(Command);
        auto* f = static_cast<TForm_CustomSubtrackFadeValuesCommandEditor*>(Editor->EditorForm);
        if (f) {
            f->Alles_Anzeigen();
            f->activateWindow();
            QApplication::processEvents();
            if (!f->isActiveWindow() && !QTest::qWaitForWindowActive(f, 500))
                ADD_FAILURE() << "the editor window did not become active";
        }
        return f;
    }
    // Types into a field and lets the auto-update tick transfer it.
    void Type(TForm_CustomSubtrackFadeValuesCommandEditor* F, TMouseUpDownEdit* Field, const QString& Text) {
        F->UndoRedo_DoneAction();
        Field->setFocus();
        Field->setText(Text);
        // The timer's handler is called directly, so the transfer happens now and the test doesn't
        // depend on a real tick.
        F->Timer_UpdateValuesTimer();
    }
    // Reads the first entry of the undo menu, the one for the latest edit. With nothing to undo it
    // gives an empty text, so a comparison fails with a message instead of front() being called on
    // an empty list.
    QString LastUndoText() {
        const auto items = Undo->UndoMenuItems();
        return items.empty() ? QString() : items.front().Caption.trimmed();
    }
    void SelectAll() {
        M->UnSelectAll();
        // MultiSelect is on only while the three commands are marked, so that they end up selected
        // together, and is off again before a test opens the editor.
        M->MultiSelect = true;
        for (TCustomCommand* c : C)
            c->SetSelected(true);
        M->MultiSelect = false;
        M->UpdateLists(false, true);
    }
    // An unchecked cast: valid for the commands in C and for what the form edits in their place,
    // but not for a TFakeSetValue1.
    static TFakeSetValue3* V(TCustomCommand* C) { return static_cast<TFakeSetValue3*>(C); }

    std::unique_ptr<TMehrSpurProjekt> Projekt;
    // M and Undo are borrowed from Projekt, and the commands in C belong to its lists; none of
    // these pointers may be used after Projekt.reset().
    TCommandListmanager* M = nullptr;
    TUndo_Manager* Undo = nullptr;
    std::unique_ptr<TTestFadeValuesEditor> Editor;
    TCustomCommand* C[3] = {};
};

} // namespace

TEST_F(SubTrackCommandEditorTest, ShowsTheValuesAndWritesEachFieldBack) {
    // Two settings are made before the form opens: value 0 becomes 0.25 and value 1 gets a
    // tangent. Value 1 itself keeps the default 0.5, so the fields show both a stored and a
    // default value.
    V(C[1])->SetValue(0, 0.25f);
    V(C[1])->SetValue_Tangent_Prev(1, 0.5f);
    auto* f = Open(C[1]);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->FrameCount(), 3);
    TFrame_CustomSubtrackValueEdit* frame0 = f->ValueFrame(0);
    TFrame_CustomSubtrackValueEdit* frame1 = f->ValueFrame(1);
    ASSERT_TRUE(frame0 && frame1);
    EXPECT_EQ(frame0->MouseUpDownEdit_Value->text(), QStringLiteral("0.2500000"));
    EXPECT_EQ(frame1->MouseUpDownEdit_Value->text(), QStringLiteral("0.5000000"));
    EXPECT_EQ(frame1->MouseUpDownEdit_ValueTangentPrev->text(), QStringLiteral("0.5000000"));
    EXPECT_EQ(frame0->GroupBox_Values->toolTip(),
              QStringLiteral("Value_0 = 0.25 (Default: 0.5 [Min: 0  Max: 1])"));
    EXPECT_EQ(f->ComboBox_Interpolation_Type->count(), 5);
    // isVisibleTo asks whether the box would show if the form did, so the answer doesn't depend on
    // the window's own state.
    EXPECT_FALSE(f->GroupBox_Channel->isVisibleTo(f));

    const QString caption = f->windowTitle() + QStringLiteral(": ");
    struct {
        const char* Name;
        TMouseUpDownEdit* Field;
        const char* Text;
        // A function rather than a number, because the command has to be read after the edit of
        // its case.
        std::function<float()> Stored;
        float Expected;
        const char* UndoText; // nullptr: nothing is written
    } const cases[] = {
        {"value", frame0->MouseUpDownEdit_Value, "0.75", [&] { return V(C[1])->GetValue(0); }, 0.75f, "Value_0[0.75]"},
        {"tangent prev", frame1->MouseUpDownEdit_ValueTangentPrev, "-2.5",
         [&] { return V(C[1])->GetValue_Tangent_Prev(1); }, -2.5f, "Value_1 tangent prev[-2.5]"},
        {"tangent next", frame1->MouseUpDownEdit_ValueTangentNext, "3",
         [&] { return V(C[1])->GetValue_Tangent_Next(1); }, 3.0f, "Value_1 tangent next[3]"},
        {"factor", f->MouseUpDownEdit_InterpolationFactor, "2.125",
         [&] { return V(C[1])->Interpolationfactor(); }, 2.125f, "Interpolation Factor[2.125]"},
        // Above the class maximum: held at 1, also in the field.
        {"value above the maximum", frame0->MouseUpDownEdit_Value, "7", [&] { return V(C[1])->GetValue(0); }, 1.0f,
         "Value_0[1]"},
        {"unreadable value", frame0->MouseUpDownEdit_Value, "abc", [&] { return V(C[1])->GetValue(0); }, 1.0f,
         nullptr},
        {"tangent no float holds", frame1->MouseUpDownEdit_ValueTangentPrev, "1e39",
         [&] { return V(C[1])->GetValue_Tangent_Prev(1); }, -2.5f, nullptr},
    };
    // The cases run in order and build on each other. Value 0 goes to 0.75, then 7 is held at 1,
    // and "abc" must leave that 1. The previous tangent goes to -2.5 and must stay there after
    // 1e39, which is beyond the largest float, about 3.4e38. Moving a case changes what the later
    // ones expect.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const int32_t steps = Undo->UndoCount();
        Type(f, c.Field, QLatin1String(c.Text));
        EXPECT_FLOAT_EQ(c.Stored(), c.Expected);
        if (c.UndoText) {
            // An edit that is written raises the undo count by two; a text that is ignored must
            // leave it unchanged.
            EXPECT_EQ(Undo->UndoCount(), steps + 2);
            EXPECT_TRUE(LastUndoText().endsWith(caption + QLatin1String(c.UndoText))) << LastUndoText().toStdString();
        } else {
            EXPECT_EQ(Undo->UndoCount(), steps);
        }
    }
    // The ignored text stays in the field, since the last case typed into another frame.
    // Alles_Anzeigen then fills the field from the command again, which still holds 1.
    EXPECT_EQ(frame0->MouseUpDownEdit_Value->text(), QStringLiteral("abc"));
    f->Alles_Anzeigen();
    EXPECT_EQ(frame0->MouseUpDownEdit_Value->text(), QStringLiteral("1.0000000"));

    // The interpolation type from its list.
    f->ComboBox_Interpolation_Type->setCurrentIndex(3);
    f->UndoRedo_DoneAction();
    f->UpdateToProject();
    // The list index is the stored number: entry 3 of the five, counted from 0, is stored as
    // interpolation 3.
    EXPECT_EQ(V(C[1])->Interpolation(), 3);
    EXPECT_TRUE(LastUndoText().endsWith(caption + QStringLiteral("Interpolation[3]")));
}

TEST_F(SubTrackCommandEditorTest, AValueEditUndoesAndRedoes) {
    auto* f = Open(C[0]);
    ASSERT_NE(f, nullptr);
    Type(f, f->ValueFrame(2)->MouseUpDownEdit_Value, QStringLiteral("0.125"));
    ASSERT_FLOAT_EQ(V(C[0])->GetValue(2), 0.125f);

    // The form's writing back is held off while the undo runs, so that a field still showing 0.125
    // can't overwrite the restored 0.5. The redo below is wrapped in the same way.
    f->SetDisableUpdateToProject(true);
    ASSERT_TRUE(Undo->Undo(1, true));
    f->SetDisableUpdateToProject(false);
    ASSERT_NE(f->Command(), nullptr);
    // The command is asked from the form again instead of being taken from C[0], because an undo
    // step may have put another object in its place. The form's own copy, Value[2], must follow as
    // well.
    EXPECT_FLOAT_EQ(V(f->Command())->GetValue(2), 0.5f);
    EXPECT_FLOAT_EQ(f->Value[2], 0.5f);

    f->SetDisableUpdateToProject(true);
    ASSERT_TRUE(Undo->Redo(1));
    f->SetDisableUpdateToProject(false);
    ASSERT_NE(f->Command(), nullptr);
    EXPECT_FLOAT_EQ(V(f->Command())->GetValue(2), 0.125f);
    EXPECT_FLOAT_EQ(f->Value[2], 0.125f);
}

TEST_F(SubTrackCommandEditorTest, TheFramesFollowTheNumberOfValues) {
    TCustomCommand* one = Add<TFakeSetValue1>(40 * Second);
    M->UpdateLists(false, true);
    auto* f = Open(C[0]);
    ASSERT_NE(f, nullptr);
    // Kept to compare after the form is opened for another command: going from three values to one
    // must reuse the first frame, not build a new one.
    TFrame_CustomSubtrackValueEdit* first = f->ValueFrame(0);
    ASSERT_EQ(f->FrameCount(), 3);
    f->Button_OKClick();

    f = Open(one);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->FrameCount(), 1);
    EXPECT_EQ(f->ValueFrame(0), first); // kept
    // An index past the last frame gives nullptr.
    EXPECT_EQ(f->ValueFrame(1), nullptr);
    EXPECT_EQ(f->Value.size(), 1u);
    EXPECT_EQ(f->MaxValue[0], 1000.0f);
    f->Button_OKClick();

    // Growing back from one value to three must also fill the added frames: frame 2 shows this
    // command's default 0.5.
    f = Open(C[2]);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->FrameCount(), 3);
    ASSERT_NE(f->ValueFrame(2), nullptr);
    EXPECT_EQ(f->ValueFrame(2)->MouseUpDownEdit_Value->text(), QStringLiteral("0.5000000"));
}

TEST_F(SubTrackCommandEditorTest, StretchGoesToAllSelectedButValuesStayWithTheEditedCommand) {
    SelectAll();
    auto* f = Open(C[0]);
    ASSERT_NE(f, nullptr);
    f->CheckBox_Selected_Duration->setChecked(true);
    f->UndoRedo_DoneAction();
    // click() acts as the user does and emits clicked, which setChecked alone would not.
    f->CheckBox_StretchToNext->click();
    for (TCustomCommand* c : C)
        EXPECT_TRUE(static_cast<TCustomSubTrackCommand*>(c)->StretchToNext());
    EXPECT_TRUE(LastUndoText().contains(QStringLiteral(": StretchToNext[ON]"))) << LastUndoText().toStdString();

    // The value's box ticked: the other selected commands keep their values
    // (no set-value class of this program shares values with others).
    f->ValueFrame(0)->CheckBox_Selected_Value->setChecked(true);
    Type(f, f->ValueFrame(0)->MouseUpDownEdit_Value, QStringLiteral("0.9"));
    EXPECT_FLOAT_EQ(V(C[0])->GetValue(0), 0.9f);
    EXPECT_FLOAT_EQ(V(C[1])->GetValue(0), 0.5f);
    EXPECT_FLOAT_EQ(V(C[2])->GetValue(0), 0.5f);
}
