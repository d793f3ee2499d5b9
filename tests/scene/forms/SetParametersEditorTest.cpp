// The object set-parameters editor on real set-parameters commands of a
// project: links applied to other selected commands by the same offset or
// to the same device, the list limits of modifiers and lights, the relative
// draw order added once per pass, "no device" kept as it is, the
// device's limits in the anisotropy and stage controls, and a Z-buffer
// clear value that is no float kept out.

#include "SceneEditorTestSupport.h"
#include "scene/Quovanta_SetParametersCommand.h"
#include "scene/forms/QuovantaObjectSetParametersEditor_DLG.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace {

// Ties the shared fixture to this editor and its form, and adds short forms of the steps the tests
// repeat.
class SetParametersEditorTest
    : public TSceneEditorTest<TQuovantaObjectSetParametersCommandEditor, TForm_QuovantaObjectSetParametersCommandEditor> {
protected:
    // The device limits are set through a static function and would outlast the test that set
    // them. They are taken back first, then the base class destroys the editor and the project.
    void TearDown() override {
        TQuovantaObjectSetParametersCommandEditor::SetDeviceInfoOverride(std::nullopt);
        TSceneEditorTest::TearDown();
    }
    // This name hides the template of the base class, so the call has to name the base class to
    // reach it.
    TQuovantaObjectSetParametersCommand* Add(int32_t Address) {
        return TSceneEditorTest::Add<TQuovantaObjectSetParametersCommand>(Address);
    }
    // Ends an editing session through the OK button and then lets the events it queued run, so
    // that a following Open does not meet them.
    void Close(TForm_CustomCommandEditor* F) {
        F->Button_OKClick();
        QApplication::processEvents();
    }
    // Replaces the rows as plain text. UpdateToProject reads the links back from that text, so a
    // test can enter any row without the form's own buttons.
    static void SetRows(QListWidget* List, const QStringList& Rows) {
        List->clear();
        List->addItems(Rows);
    }
};

TEST_F(SetParametersEditorTest, LightsGoToTheSameDeviceOrByTheSameOffset) {
    // The edited command at address 5 links to offset 2, which is device 7. For the command at
    // address 9 the absolute choice keeps the device, 7 - 9 = -2, and the relative choice keeps
    // the offset, 2, which is device 11.
    struct {
        bool Absolute;
        int32_t Selected;
    } const cases[] = {{true, -2}, {false, 2}};
    // The commands of the first pass stay in the project at the same addresses. Open clears the
    // selection first, so the second pass does not write to them.
    for (const auto& k : cases) {
        TQuovantaObjectSetParametersCommand* edited = Add(5);
        TQuovantaObjectSetParametersCommand* other = Add(9);
        auto* f = Open(edited, {edited, other});
        ASSERT_NE(f, nullptr);
        (k.Absolute ? f->CheckBox_Selected_Lights_Absolute : f->CheckBox_Selected_Lights_Relative)->setChecked(true);
        // The number in front is the stored offset and the one in brackets the device it leads to.
        // CS sets CastsShadows; nothing in the row asks for receiving shadows, so that flag stays
        // false.
        SetRows(f->ListBox_UsedLights, {QStringLiteral("2 = device[7] CS")});
        f->UpdateToProject();
        EXPECT_EQ(edited->SetParametersStatus.UsedLights.LightsCount, 1);
        EXPECT_EQ(edited->SetParametersStatus.UsedLights.Lights[0].Address, 2);
        EXPECT_TRUE(edited->SetParametersStatus.UsedLights.Lights[0].CastsShadows);
        EXPECT_FALSE(edited->SetParametersStatus.UsedLights.Lights[0].ReceivesShadows);
        EXPECT_EQ(other->SetParametersStatus.UsedLights.LightsCount, 1);
        EXPECT_EQ(other->SetParametersStatus.UsedLights.Lights[0].Address, k.Selected) << k.Absolute;
        EXPECT_TRUE(other->SetParametersStatus.UsedLights.Lights[0].CastsShadows);
        Close(f);
    }
}

TEST_F(SetParametersEditorTest, TheListsKeepToTenModifiersAndEightLights) {
    TQuovantaObjectSetParametersCommand* edited = Add(20);
    auto* f = Open(edited, {edited});
    ASSERT_NE(f, nullptr);
    // Seen from address 20, modifier offsets 1 to 12 lead to devices 21 to 32, and light offsets
    // -1 to -9 to devices 19 down to 11. Both lists are longer than their limits of ten and eight.
    QStringList modifiers, lights;
    for (int i = 0; i < 12; ++i)
        modifiers << QStringLiteral("%1 = device[%2]").arg(i + 1).arg(21 + i);
    for (int i = 0; i < 9; ++i)
        lights << QStringLiteral("%1 = device[%2]").arg(-i - 1).arg(19 - i);
    SetRows(f->ListBox_UsedModifiers, modifiers);
    SetRows(f->ListBox_UsedLights, lights);
    f->UpdateToProject();
    // The first entries are kept and the surplus at the end is dropped: the tenth modifier is
    // offset 10 and the eighth light is offset -8.
    const TZRL_SetParametersStatus& s = edited->SetParametersStatus;
    EXPECT_EQ(s.UsedModifiers.ModifiersCount, 10);
    EXPECT_EQ(s.UsedModifiers.Modifiers[9].Address, 10);
    EXPECT_EQ(s.UsedLights.LightsCount, 8);
    EXPECT_EQ(s.UsedLights.Lights[7].Address, -8);
    // A modifier row without a leading number ends the pass unwritten.
    SetRows(f->ListBox_UsedModifiers, {QStringLiteral("unreadable")});
    f->UpdateToProject();
    // The ten modifiers of the pass before are still there, neither cleared nor replaced by the
    // one row in the list.
    EXPECT_EQ(edited->SetParametersStatus.UsedModifiers.ModifiersCount, 10);
    Close(f);
}

TEST_F(SetParametersEditorTest, ARelativeDrawOrderChangeIsAddedOncePerPass) {
    TQuovantaObjectSetParametersCommand* edited = Add(3);
    TQuovantaObjectSetParametersCommand* other = Add(4);
    edited->SetParametersStatus.DrawOrder = 5;
    other->SetParametersStatus.DrawOrder = 10;
    auto* f = Open(edited, {edited, other});
    ASSERT_NE(f, nullptr);
    f->CheckBox_Selected_DrawOrder_Relative->setChecked(true);
    f->SpinEdit_DrawOrder->setFocus();
    // Two changes before one pass count as a single step from the stored 5 to 7. The other command
    // gets that difference, 10 + 2 = 12, and not the sum of the steps to 6 and to 7.
    f->SpinEdit_DrawOrder->setValue(6);
    f->SpinEdit_DrawOrder->setValue(7);
    f->UpdateToProject();
    EXPECT_EQ(edited->SetParametersStatus.DrawOrder, 7);
    EXPECT_EQ(other->SetParametersStatus.DrawOrder, 12);
    // The edited command now holds 7 already, so the difference is 0 and the other one stays at
    // 12.
    f->UpdateToProject();
    EXPECT_EQ(edited->SetParametersStatus.DrawOrder, 7);
    EXPECT_EQ(other->SetParametersStatus.DrawOrder, 12) << "a second pass without typing adds nothing";
    // The absolute box sets the same value everywhere.
    f->CheckBox_Selected_DrawOrder_Absolute->click();
    // The two boxes exclude each other. With the relative one still in force, going from 7 to 1
    // would take the other command from 12 to 6 and not to 1.
    EXPECT_FALSE(f->CheckBox_Selected_DrawOrder_Relative->isChecked());
    f->SpinEdit_DrawOrder->setValue(1);
    f->UpdateToProject();
    EXPECT_EQ(edited->SetParametersStatus.DrawOrder, 1);
    EXPECT_EQ(other->SetParametersStatus.DrawOrder, 1);
    Close(f);
}

TEST_F(SetParametersEditorTest, AbsoluteLinksPointAtTheSameDeviceAndNoDeviceStaysNoDevice) {
    TQuovantaObjectSetParametersCommand* edited = Add(10);
    TQuovantaObjectSetParametersCommand* other = Add(15);
    // Gives the other command a connection that the pass has to remove. Had it been left
    // unconnected, the check below would prove nothing.
    other->SetParametersStatus.ConnectedToObject = 4;
    auto* f = Open(edited, {edited, other});
    ASSERT_NE(f, nullptr);
    f->CheckBox_Selected_ConnectedToScene_Absolute->setChecked(true);
    f->CheckBox_Selected_ConnectedToTrack_Absolute->setChecked(true);
    f->CheckBox_Selected_Fog_Relative->setChecked(true);
    // Written straight into the form's working status, which UpdateToProject carries into the
    // commands. From address 10, offset 2 is scene 12, and from address 15 the same scene is 12 -
    // 15 = -3.
    f->NewSetParametersStatus.ConnectedToScene = 2;
    f->NewSetParametersStatus.UsedFogDevice = -1;
    f->UpdateToProject();
    EXPECT_EQ(edited->SetParametersStatus.ConnectedToScene, 2);
    EXPECT_EQ(other->SetParametersStatus.ConnectedToScene, -3) << "scene 12 seen from address 15";
    EXPECT_EQ(other->SetParametersStatus.ConnectedToObject, QuovantaNotConnected)
        << "the edited command is connected to no object";
    // The value -1 arrives unchanged. Shifted by the address difference of 5 it would have become
    // -6, a link to some device.
    EXPECT_EQ(other->SetParametersStatus.UsedFogDevice, -1);
    // Blending was not ticked for the selected commands.
    f->NewSetParametersStatus.BlendModeEnabled = false;
    // The edited command takes every change, while another selected command takes a value when the
    // box for it is ticked. Its blending therefore stays on.
    f->UpdateToProject();
    EXPECT_FALSE(edited->SetParametersStatus.BlendModeEnabled);
    EXPECT_TRUE(other->SetParametersStatus.BlendModeEnabled);
    Close(f);
}

TEST_F(SetParametersEditorTest, TheControlsFollowTheDeviceLimits) {
    // Set before Open, so that the form finds these limits when it sets up its controls.
    TQuovantaObjectSetParametersCommandEditor::SetDeviceInfoOverride(TSetParametersDeviceLimits{4, 1});
    TQuovantaObjectSetParametersCommand* edited = Add(1);
    auto* f = Open(edited, {edited});
    ASSERT_NE(f, nullptr);
    // The device's limit of 4 is named in the tooltip but does not lower the maximum. A value of
    // 16 can still be entered and is stored, as the check further down shows.
    EXPECT_EQ(f->Image.MaxAnisotropy->maximum(), 16);
    EXPECT_EQ(f->Mask.MaxAnisotropy->maximum(), 16);
    EXPECT_TRUE(f->Image.MaxAnisotropy->toolTip().endsWith(QLatin1String("= 4]")));
    // Both masks stay selectable; the one beyond the limit of 1 is marked with "!".
    ASSERT_EQ(f->ComboBox_MaskNumber->count(), 2);
    EXPECT_EQ(f->ComboBox_MaskNumber->itemText(0), QStringLiteral("Mask 1"));
    EXPECT_EQ(f->ComboBox_MaskNumber->itemText(1), QStringLiteral("! Mask 2"));
    f->Image.MaxAnisotropy->setValue(16);
    f->UpdateToProject();
    EXPECT_EQ(edited->SetParametersStatus.MaxAnisotropy[0], 16u);
    // Showing a command changes nothing in it.
    const TZRL_SetParametersStatus before = edited->SetParametersStatus;
    // Fills the controls from the command and writes them back. The comparison is with a copy
    // taken before, so any value that a control rounds or limits on the way would show as a
    // difference.
    f->Alles_Anzeigen();
    f->UpdateToProject();
    EXPECT_TRUE(edited->SetParametersStatus == before);
    Close(f);
}

// A Z-buffer clear value typed as no number, an endless one or one no float
// holds is not taken: the command keeps the last value typed.
TEST_F(SetParametersEditorTest, AZBufferClearValueThatIsNoFloatIsNotTaken) {
    TQuovantaObjectSetParametersCommand* edited = Add(1);
    auto* f = Open(edited, {edited});
    ASSERT_NE(f, nullptr);
    f->MouseUpDownEdit_ZBufferClearValue->setFocus();
    f->MouseUpDownEdit_ZBufferClearValue->setText(QStringLiteral("0.25"));
    f->UpdateToProject();
    // All the texts below are compared with this value, so the test stops if it was not taken. It
    // is exact as a float, which allows a plain comparison.
    ASSERT_EQ(edited->SetParametersStatus.ZBufferClearValue, 0.25f);
    // The texts cover what a simple conversion could let through. 1e39 is a valid double but lies
    // above the largest float, about 3.4e38, and would become infinite when narrowed.
    for (const char* text : {"abc", "nan", "inf", "-inf", "1e39", "-1e39"}) {
        f->MouseUpDownEdit_ZBufferClearValue->setText(QLatin1String(text));
        f->UpdateToProject();
        EXPECT_EQ(edited->SetParametersStatus.ZBufferClearValue, 0.25f) << text;
    }
    Close(f);
}

} // namespace
