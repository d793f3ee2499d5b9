// The object fade-parameters editor on real fade-parameters commands of a
// project: opening writes nothing, colours show three decimals and an edit
// of one channel leaves the others alone, a text that is no float keeps the
// value, the stage fields follow the stage
// chosen, a stage's Default touches only its own value, and a ticked group
// reaches the other selected commands.

#include "SceneEditorTestSupport.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/forms/QuovantaObjectFadeParametersEditor_DLG.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace {

class FadeParametersEditorTest
    : public TSceneEditorTest<TQuovantaObjectFadeParametersCommandEditor, TForm_QuovantaObjectFadeParametersCommandEditor> {
protected:
    TQuovantaObjectFadeParametersCommand* Add(int32_t Address, int64_t Start) {
        return TSceneEditorTest::Add<TQuovantaObjectFadeParametersCommand>(Address, Start);
    }
    static std::vector<float> ValuesOf(TQuovantaObjectFadeParametersCommand* C) {
        std::vector<float> v;
        for (int32_t i = 0; i < C->Num_Values(); ++i)
            v.push_back(C->GetValue(i));
        return v;
    }
};

TEST_F(FadeParametersEditorTest, ColoursShowThreeDecimalsAndAnEditKeepsTheOtherChannels) {
    TQuovantaObjectFadeParametersCommand* c = Add(2, Second);
    const float diffuse[] = {0.784f, 0.5f, 0.21f, 1.0f};
    for (int i = 0; i < 4; ++i)
        c->SetValue(i, diffuse[i]);
    c->SetValue(17, 0.12345f);
    const std::vector<float> before = ValuesOf(c);
    auto* f = Open(c, {c});
    ASSERT_NE(f, nullptr);
    f->UpdateToProject();
    EXPECT_EQ(ValuesOf(c), before) << "opening writes nothing";
    struct {
        int Field;
        const char* Text;
    } const shown[] = {{0, "0.784"}, {1, "0.500"}, {2, "0.210"}, {3, "1.000"}};
    for (const auto& k : shown)
        EXPECT_EQ(f->ColorFields[size_t(k.Field)]->text(), QLatin1String(k.Text));
    EXPECT_EQ(f->StageFields[0]->text(), QStringLiteral("0.123"));

    f->ColorFields[0]->setFocus();
    f->ColorFields[0]->setText(QStringLiteral("0.9"));
    f->UpdateToProject();
    EXPECT_FLOAT_EQ(c->GetValue(0), 230.0f / 255.0f);
    EXPECT_FLOAT_EQ(c->GetValue(1), 0.5f);
    EXPECT_FLOAT_EQ(c->GetValue(2), 0.21f);
    EXPECT_FLOAT_EQ(c->GetValue(3), 1.0f);
    f->Button_OKClick();
}

// A text that reads as no number, or as one no float holds, keeps the value.
TEST_F(FadeParametersEditorTest, ATextThatIsNoFloatKeepsTheValue) {
    TQuovantaObjectFadeParametersCommand* c = Add(2, Second);
    auto* f = Open(c, {c});
    ASSERT_NE(f, nullptr);
    constexpr size_t SpecularPower = 12;
    f->MouseUpDownEdit_Specular_Power->setFocus();
    f->MouseUpDownEdit_Specular_Power->setText(QStringLiteral("8"));
    ASSERT_FLOAT_EQ(f->Values[SpecularPower], 8.0f);
    for (const char* text : {"abc", "nan", "inf", "1e39", "-1e39"}) {
        f->MouseUpDownEdit_Specular_Power->setText(QLatin1String(text));
        EXPECT_FLOAT_EQ(f->Values[SpecularPower], 8.0f) << text;
    }
    f->Button_OKClick();
}

TEST_F(FadeParametersEditorTest, StagesShowTheirOwnValuesAndTheirDefaultsStayInTheirStage) {
    TQuovantaObjectFadeParametersCommand* c = Add(2, Second);
    for (int32_t i = 17; i <= 19; ++i)
        c->SetValue(i, 0.25f * float(i - 16));
    auto* f = Open(c, {c});
    ASSERT_NE(f, nullptr);
    // Showing stage 2 writes its texts one after the other; no other
    // stage's value may take them over.
    f->ComboBox_TexStageNr->setCurrentIndex(2);
    f->ComboBox_TexStageNrChange();
    EXPECT_EQ(f->StageFields[0]->text(), QStringLiteral("0.750"));
    EXPECT_FLOAT_EQ(f->Values[17], 0.25f);
    EXPECT_FLOAT_EQ(f->Values[18], 0.5f);
    f->findChild<QPushButton*>(QStringLiteral("Button_Default_LOD"))->click();
    f->UpdateToProject();
    EXPECT_FLOAT_EQ(c->GetValue(19), c->DefaultValue(19));
    EXPECT_FLOAT_EQ(c->GetValue(17), 0.25f);
    EXPECT_FLOAT_EQ(c->GetValue(18), 0.5f);
    f->Button_OKClick();
    EXPECT_EQ(Editor->mTexStage, 2) << "the next opening starts on the stage used last";
}

TEST_F(FadeParametersEditorTest, ATickedGroupReachesTheSelectedCommandsWithAllItsStages) {
    TQuovantaObjectFadeParametersCommand* edited = Add(2, Second);
    TQuovantaObjectFadeParametersCommand* other = Add(3, Second);
    for (int32_t i = 17; i <= 19; ++i)
        edited->SetValue(i, 1.5f);
    auto* f = Open(edited, {edited, other});
    ASSERT_NE(f, nullptr);
    f->Values[40] = 3.0f; // autoscroller repeats, its box not ticked
    f->CheckBox_Selected_MipmapLODBias->setChecked(true);
    f->UpdateToProject();
    for (int32_t i = 17; i <= 19; ++i)
        EXPECT_FLOAT_EQ(other->GetValue(i), 1.5f) << i;
    EXPECT_FLOAT_EQ(edited->GetValue(40), 3.0f);
    EXPECT_FLOAT_EQ(other->GetValue(40), other->DefaultValue(40));
    f->Button_OKClick();
}

} // namespace
