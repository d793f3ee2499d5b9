// The small scene editors on real commands of a project: a light's
// connection applied to other selected lights pointing at the same object
// or by the same offset ("not connected" going over as it is), the fog type
// and range flag, the modifier image's target, source and addressing
// reaching selected commands only where their boxes are ticked, and a
// modifier image text that names no image file put back.

#include "SceneEditorTestSupport.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_ModifierLoadObjectCommand.h"
#include "scene/forms/QuovantaSmallCommandEditors_DLG.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace {

// The fixtures here add nothing to the base; each binds an editor and its form and gives its tests
// a suite name of their own.
class LightSetModeEditorTest
    : public TSceneEditorTest<TQuovantaLightSetModeCommandEditor, TForm_QuovantaLightSetModeCommandEditor> {};

TEST_F(LightSetModeEditorTest, TheConnectionGoesToTheSameObjectOrByTheSameOffset) {
    constexpr int32_t None = QuovantaNotConnected;
    // An offset counts from the light's own address. The edited light at 5 with offset 2 points at
    // object 7; for the light at 9 the same object is 7 - 9 = -2, while the relative box hands
    // over the 2 and so points at 11. Not connected is a marker, not a distance, and must not be
    // shifted by the addresses.
    struct {
        const char* Name;
        int32_t EditedOffset;
        bool Absolute;
        int32_t SelectedGets;
    } const cases[] = {
        {"absolute: the same object 7", 2, true, -2},
        {"relative: the same offset", 2, false, 2},
        {"absolute, not connected", None, true, None},
        {"relative, not connected", None, false, None},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        auto* edited = Add<TQuovantaLightSetParametersCommand>(5);
        auto* other = Add<TQuovantaLightSetParametersCommand>(9);
        edited->SetConnectedToObject(k.EditedOffset);
        // A start value unlike the offsets -2 and 2, so a light that was not reached is noticed.
        other->SetConnectedToObject(40);
        auto* f = Open(edited, {edited, other});
        ASSERT_NE(f, nullptr);
        (k.Absolute ? f->CheckBox_Selected_ConnectedToObject_Absolute : f->CheckBox_Selected_ConnectedToObject_Relative)
            ->setChecked(true);
        f->UpdateToProject();
        EXPECT_EQ(edited->ConnectedToObject(), k.EditedOffset) << "the edited light keeps its own offset";
        EXPECT_EQ(other->ConnectedToObject(), k.SelectedGets);
        // The form is closed and its events delivered before the next case adds and opens its own
        // pair of lights.
        f->Button_OKClick();
        QApplication::processEvents();
    }
}

TEST_F(LightSetModeEditorTest, ShowsTheConnectionAndTakesTheTypedOffset) {
    auto* light = Add<TQuovantaLightSetParametersCommand>(5);
    auto* f = Open(light, {light});
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->CheckBox_LightConnected->isChecked());
    // The spin box shows 0 and not the marker that stands for an unconnected light.
    EXPECT_EQ(f->SpinEdit_ConnectedToObject->value(), 0);
    EXPECT_EQ(f->Label_LightConnectionInfo->text(), QStringLiteral(" not connected"));
    EXPECT_EQ(f->ListBox_LightType->count(), 3);

    // click goes through the clicked signal as a user's click does; setChecked would emit toggled
    // alone.
    f->CheckBox_LightConnected->click();
    f->SpinEdit_ConnectedToObject->setValue(3);
    // The label resolves the offset: address 5 plus 3 is device 8.
    EXPECT_EQ(f->Label_LightConnectionInfo->text(), QStringLiteral("= device[8]"));
    f->ListBox_LightType->setCurrentRow(1);
    f->CheckBox_CastsShadows->click();
    f->UpdateToProject();
    EXPECT_EQ(light->ConnectedToObject(), 3);
    EXPECT_EQ(light->LightType(), 1);
    EXPECT_TRUE(light->CastsShadows());

    // Unticking has to store the marker again and not leave the 3 from the spin box.
    f->CheckBox_LightConnected->click();
    f->UpdateToProject();
    EXPECT_EQ(light->ConnectedToObject(), QuovantaNotConnected);
    f->Button_OKClick();
}

class FogSetModeEditorTest
    : public TSceneEditorTest<TQuovantaFogSetModeCommandEditor, TForm_QuovantaFogSetModeCommandEditor> {};

TEST_F(FogSetModeEditorTest, TypeAndRangeReachSelectedCommandsWhereTheirBoxesAreTicked) {
    auto* edited = Add<TQuovantaFogSetParametersCommand>(6);
    auto* other = Add<TQuovantaFogSetParametersCommand>(7);
    auto* f = Open(edited, {edited, other});
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->ListBox_FogType->count(), 4);
    EXPECT_EQ(f->ListBox_FogType->item(3)->text(), QStringLiteral("Linear-fog"));
    // The row number is the stored type, so row 3, Linear-fog, is expected as FogType 3 in both
    // commands.
    f->ListBox_FogType->setCurrentRow(3);
    f->CheckBox_RangeFog->setChecked(true);
    // Only the type's box is ticked. The range flag is changed in the edited command as well but
    // has to stay there.
    f->CheckBox_Selected_FogType->setChecked(true);
    f->UpdateToProject();
    EXPECT_EQ(edited->FogType(), 3);
    EXPECT_TRUE(edited->RangeFog());
    EXPECT_EQ(other->FogType(), 3);
    EXPECT_FALSE(other->RangeFog()) << "the range box was not ticked";
    f->Button_OKClick();
}

class ModifierLoadObjectEditorTest
    : public TSceneEditorTest<TQuovantaModifierLoadObjectCommandEditor, TForm_QuovantaModifierLoadObjectCommandEditor> {};

TEST_F(ModifierLoadObjectEditorTest, TargetAndAddressingReachSelectedCommandsByTheirBoxes) {
    auto* edited = Add<TQuovantaModifierLoadObjectCommand>(3);
    auto* other = Add<TQuovantaModifierLoadObjectCommand>(4);
    auto* f = Open(edited, {edited, other});
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->ComboBox_ModifierImage_Target->count(), 16);
    EXPECT_EQ(f->ComboBox_ModifierImage_SourceData->count(), 24);
    EXPECT_EQ(f->ComboBox_ModifierImageAddressingY->count(), 3);
    // A pass straight after opening must find nothing to write, or merely looking at a command
    // would mark it as changed.
    f->UpdateToProject();
    EXPECT_FALSE(Editor->FSomeParameterChanged) << "opening writes nothing";

    // Four different numbers, so that a value landing in the wrong property is seen.
    f->ComboBox_ModifierImage_Target->setCurrentIndex(7);
    f->ComboBox_ModifierImage_SourceData->setCurrentIndex(21);
    f->ComboBox_ModifierImageAddressingX->setCurrentIndex(1);
    f->ComboBox_ModifierImageAddressingY->setCurrentIndex(2);
    // This one box carries the target and the source together; the addressing has a box of its
    // own, left unticked here.
    f->CheckBox_Selected_Target->setChecked(true);
    f->UpdateToProject();
    EXPECT_EQ(edited->ModifierTarget(), 7);
    EXPECT_EQ(edited->ModifierSource(), 21);
    EXPECT_EQ(edited->GetImageAddressing(0), 1);
    EXPECT_EQ(edited->GetImageAddressing(1), 2);
    EXPECT_EQ(other->ModifierTarget(), 7);
    EXPECT_EQ(other->ModifierSource(), 21);
    EXPECT_EQ(other->GetImageAddressing(0), 0) << "the addressing box was not ticked";
    f->Button_OKClick();
}

TEST_F(ModifierLoadObjectEditorTest, AFileTextThatNamesNoImageIsPutBack) {
    auto* c = Add<TQuovantaModifierLoadObjectCommand>(3);
    auto* f = Open(c, {c});
    ASSERT_NE(f, nullptr);
    const QString text = Folder(QStringLiteral("notes")) + QStringLiteral("/readme.txt");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no picture");
    file.close();
    // Two ways to name no image: a file that exists but holds text, and a picture name with no
    // file behind it.
    for (const QString& typed : {text, Folder(QStringLiteral("none")) + QStringLiteral("/missing.png")}) {
        f->Edit_ModifierImagefile->setText(typed);
        // setText does not leave the field, so the exit handler is called by hand. The command had
        // no image before, so putting back means an empty text.
        f->Edit_ModifierImagefileExit();
        EXPECT_EQ(f->Edit_ModifierImagefile->text(), QString());
        EXPECT_EQ(f->FileNameModifierImage, QString());
    }
    f->UpdateToProject();
    EXPECT_EQ(c->ModifierImageFile(), QString());
    f->Button_OKClick();
}

} // namespace
