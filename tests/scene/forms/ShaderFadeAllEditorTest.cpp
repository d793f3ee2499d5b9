// The shader fade-all editor on real commands whose object's load command
// uses an effect file written by the test: opening writes nothing, the
// effect's descriptions fill only their own boxes (names in any letter
// case), presets set only the values they name, a colour's box alone sends
// only that colour to the other selected commands, and an object without
// effect shows none of the texts of the command edited before.

#include "SceneEditorTestSupport.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/Quovanta_ShaderCommands.h"
#include "scene/forms/QuovantaShaderFadeAllParametersEditor_DLG.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace {

// The KTR comment lines are the data under test. They name one plain value, one colour in capital
// letters and two presets, one setting a single value and one setting the four channels of a
// colour in the order they are written.
const char* GlowEffect = R"(float fShaderVar[30];
technique Glow
{
    // KTR: fShaderVar[3] glow strength
    // KTR: COLORSHADERVAR[1] tint of the rim
    // KTR-ValuepresetName: Half light
    // KTR-Valuepreset: fShaderlightVar[2] 0.5
    // KTR-ValuepresetName: Warm
    // KTR-Valuepreset: colorShaderVar[4] 1 0.5 0.25 0.75
    pass P0 { }
}
)";

using TForm = TForm_QuovantaShaderFadeAllParametersCommandEditor;

// Value indices run over one flat list: fShaderVar[0] to [29] are 0 to 29, colorShaderVar[n] takes
// the four from 30 + 4 * n, and fShaderlightVar starts at 50. So colorShaderVar[4] is 46 to 49 and
// fShaderlightVar[2] is 52.
class ShaderFadeAllEditorTest : public TSceneEditorTest<TQuovantaShaderFadeAllParametersCommandEditor, TForm> {
protected:
    // A load command at Address drawing with the test's effect.
    void AddEffectObject(int32_t Address) {
        const QString file = Folder(QStringLiteral("fx")) + QStringLiteral("/glow.fx");
        QFile f(file);
        // An ASSERT macro returns from the function it stands in, so this helper has to return
        // void.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(GlowEffect);
        f.close();
        auto* load = TSceneEditorTest::Add<TQuovantaObjectLoadObjectCommand>(Address, 0);
        load->SetDauer(60 * Second);
        load->EditSettings().ShaderRendering = true;
        load->EditSettings().ShaderFile = file;
        load->EditSettings().ShaderTechniqueToUse = QStringLiteral("Glow");
        M->UpdateLists(false, true);
    }
    // This name hides the base class's Add template, which is why both calls to that one are
    // qualified.
    TQuovantaShaderFadeAllValuesCommand* Add(int32_t Address) {
        return TSceneEditorTest::Add<TQuovantaShaderFadeAllValuesCommand>(Address, 2 * Second);
    }
    static std::vector<float> ValuesOf(TQuovantaShaderFadeAllValuesCommand* C) {
        std::vector<float> v;
        for (int32_t i = 0; i < TForm::ValueCount; ++i)
            v.push_back(C->GetValue(i));
        return v;
    }
    // Delivers the events that closing has posted before the test goes on, which matters where a
    // second form is opened afterwards.
    void Close(TForm* F) {
        F->Button_OKClick();
        QApplication::processEvents();
    }
    // QComboBox emits activated only for a choice by the user, so after setCurrentIndex the select
    // handler is called by hand. An unknown name gives index -1 and stops before the handler.
    void SelectPreset(TForm* F, const QString& Name) {
        const int i = F->ComboBox_ShaderValuePresets->findText(Name);
        ASSERT_GE(i, 0) << Name.toStdString();
        F->ComboBox_ShaderValuePresets->setCurrentIndex(i);
        F->ComboBox_ShaderValuePresetsSelect();
    }
};

TEST_F(ShaderFadeAllEditorTest, OpeningWritesNothingAndDescriptionsFillOnlyTheirBoxes) {
    AddEffectObject(4);
    TQuovantaShaderFadeAllValuesCommand* c = Add(4);
    c->SetValue(3, 0.125f);
    // 0.784 is no whole step of 1/255 (0.784 * 255 = 199.92), so a form that wrote the rounded
    // colour back would leave 200/255 and fail the exact comparison below.
    c->SetValue(30, 0.784f);
    const std::vector<float> before = ValuesOf(c);
    TForm* f = Open(c, {c});
    ASSERT_NE(f, nullptr);
    f->UpdateToProject();
    EXPECT_EQ(ValuesOf(c), before);
    EXPECT_EQ(f->ValueFields[30]->text(), QStringLiteral("0.784"));
    // Entries without a description box are null and skipped. Index 3 is the one plain value the
    // effect describes, so the other boxes must be empty.
    for (int32_t i = 0; i < TForm::ValueCount; ++i)
        if (f->DescriptionBoxes[size_t(i)]) {
            EXPECT_EQ(f->DescriptionBoxes[size_t(i)]->text(), i == 3 ? QStringLiteral("glow strength") : QString()) << i;
        }
    EXPECT_EQ(f->ColorGroups[1]->title(), QStringLiteral("colorShaderVar[1] tint of the rim"));
    EXPECT_EQ(f->ColorGroups[0]->title(), QStringLiteral("colorShaderVar[0]"));
    EXPECT_EQ(f->ComboBox_ShaderValuePresets->count(), 2);
    Close(f);
}

TEST_F(ShaderFadeAllEditorTest, PresetsSetOnlyTheValuesTheyName) {
    AddEffectObject(4);
    TQuovantaShaderFadeAllValuesCommand* c = Add(4);
    TForm* f = Open(c, {c});
    ASSERT_NE(f, nullptr);
    struct {
        const char* Preset;
        std::vector<std::pair<int32_t, float>> Set;
    } const cases[] = {
        {"Half light", {{52, 0.5f}}},
        {"Warm", {{46, 1.0f}, {47, 0.5f}, {48, 0.25f}, {49, 0.75f}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Preset);
        // Clears what the preset before has left: without it the 0.5 at index 52 from Half light
        // would still be there when Warm is checked.
        f->Values.fill(0.0f);
        SelectPreset(f, QLatin1String(k.Preset));
        for (int32_t i = 0; i < TForm::ValueCount; ++i) {
            float expected = 0.0f;
            for (const auto& [index, value] : k.Set)
                if (index == i)
                    expected = value;
            EXPECT_FLOAT_EQ(f->Values[size_t(i)], expected) << i;
        }
    }
    f->UpdateToProject();
    EXPECT_FLOAT_EQ(c->GetValue(49), 0.75f) << "the next pass takes the preset over";
    Close(f);
}

TEST_F(ShaderFadeAllEditorTest, AColourBoxAloneSendsOnlyThatColour) {
    AddEffectObject(4);
    TQuovantaShaderFadeAllValuesCommand* edited = Add(4);
    TQuovantaShaderFadeAllValuesCommand* other = Add(5);
    TForm* f = Open(edited, {edited, other});
    ASSERT_NE(f, nullptr);
    // One value everywhere, so that an index sent by mistake shows as 0.25 where the other command
    // should still hold 0.
    f->Values.fill(0.25f);
    f->GroupBoxes[7]->setChecked(true); // colorShaderVar[4]
    f->UpdateToProject();
    for (int32_t i = 0; i < TForm::ValueCount; ++i)
        EXPECT_FLOAT_EQ(other->GetValue(i), i >= 46 && i <= 49 ? 0.25f : 0.0f) << i;
    EXPECT_FLOAT_EQ(edited->GetValue(0), 0.25f);
    Close(f);
}

TEST_F(ShaderFadeAllEditorTest, ColourEditsKeepTheOtherChannelsAndDefaultsResetTheirColour) {
    TQuovantaShaderFadeAllValuesCommand* c = Add(4);
    for (int32_t i = 38; i <= 41; ++i)
        c->SetValue(i, 0.784f);
    TForm* f = Open(c, {c});
    ASSERT_NE(f, nullptr);
    f->ValueFields[38]->setFocus();
    f->ValueFields[38]->setText(QStringLiteral("0.9"));
    f->UpdateToProject();
    // A typed colour is kept in steps of 1/255: 0.9 * 255 = 229.5 becomes 230. The untouched
    // channel must still be 0.784 and not 200/255.
    EXPECT_FLOAT_EQ(c->GetValue(38), 230.0f / 255.0f);
    EXPECT_FLOAT_EQ(c->GetValue(39), 0.784f);
    f->findChild<QPushButton*>(QStringLiteral("Button_Default_ShaderColor_2"))->click();
    f->UpdateToProject();
    for (int32_t i = 38; i <= 41; ++i)
        EXPECT_FLOAT_EQ(c->GetValue(i), 0.0f) << i;
    Close(f);
}

TEST_F(ShaderFadeAllEditorTest, AnObjectWithoutEffectShowsNoneOfThePreviousTexts) {
    AddEffectObject(4);
    TQuovantaShaderFadeAllValuesCommand* withEffect = Add(4);
    TQuovantaShaderFadeAllValuesCommand* plain = Add(8);
    TForm* f = Open(withEffect, {withEffect});
    ASSERT_NE(f, nullptr);
    // Makes sure there is a text to be left over; otherwise the check for an empty box would prove
    // nothing.
    ASSERT_EQ(f->DescriptionBoxes[3]->text(), QStringLiteral("glow strength"));
    Close(f);
    f = Open(plain, {plain});
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->DescriptionBoxes[3]->text(), QString());
    EXPECT_EQ(f->ColorGroups[1]->title(), QStringLiteral("colorShaderVar[1]"));
    EXPECT_EQ(f->ComboBox_ShaderValuePresets->count(), 0);
    // The list is empty, so the handler runs with no preset chosen. Index 52 is what Half light
    // would have set, and it must stay 0.
    f->ComboBox_ShaderValuePresetsSelect();
    f->UpdateToProject();
    EXPECT_FLOAT_EQ(plain->GetValue(52), 0.0f);
    Close(f);
}

} // namespace
