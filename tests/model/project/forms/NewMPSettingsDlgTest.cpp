// The new-project question: its defaults, its ranges, and what OK, closing
// and a changed number give the project.

#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/forms/NewMPSettings_DLG.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace marlith;

namespace {

// Runs Action on the form as soon as the dialog shows it.
void WhenShown(const std::function<void(TForm_NewMPSettingsDLG&)>& Action) {
    QTimer::singleShot(0, [Action] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TForm_NewMPSettingsDLG*>(w); form && form->isVisible()) {
                Action(*form);
                return;
            }
        WhenShown(Action);
    });
}

} // namespace

TEST(NewMPSettingsDlgTest, TheFormShowsTheVisibleKindsWithTheirRangesAndStartValues) {
    TForm_NewMPSettingsDLG form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tracks"));
    EXPECT_EQ(form.SpinEdit_NAudioTracks->maximum(), 8);
    EXPECT_EQ(form.SpinEdit_NAudioTracks->value(), 2);
    EXPECT_EQ(form.Label_Number_WaveTracks->text(), QStringLiteral("(0..8)"));
    EXPECT_EQ(form.SpinEdit_NControlTrack->maximum(), 1);
    EXPECT_EQ(form.SpinEdit_NControlTrack->value(), 1);
    EXPECT_EQ(form.Label_Number_ControlTracks->text(), QStringLiteral("(0..1)"));
    EXPECT_EQ(form.SpinEdit_NQuovantaObjectTracks->maximum(), 300);
    EXPECT_EQ(form.SpinEdit_NQuovantaObjectTracks->value(), 10);
    EXPECT_TRUE(form.GroupBox_AnzDVEXTracks->isHidden());
    EXPECT_TRUE(form.GroupBox_AnzDMXTracks->isHidden());
    EXPECT_FALSE(form.GroupBox_AnzWaveTracks->isHidden());
    EXPECT_EQ(form.Image_Track_Wave->toolTip(), QStringLiteral("Wave-track to playback and mix audio"));
}

TEST(NewMPSettingsDlgTest, OKGivesTheAnswersAndAnyOtherEndKeepsTheOldOnes) {
    Initialize_NewMPSettings_DLG();
    TNewMPSettingsDLG* dialog = NewMPSettingsDLG();
    ASSERT_NE(dialog, nullptr);

    // Accepting the defaults: 2 wave, 1 control and 10 object tracks.
    WhenShown([](TForm_NewMPSettingsDLG& Form) {
        EXPECT_EQ(Form.focusWidget(), Form.Button_OK);
        Form.Button_OK->click();
    });
    ASSERT_TRUE(dialog->Execute());
    EXPECT_EQ(dialog->AnzNewWaveTracks, 2);
    EXPECT_EQ(dialog->AnzNewControlTracks, 1);
    EXPECT_EQ(dialog->AnzNewQuovantaObjectTracks, 10);
    EXPECT_EQ(dialog->AnzNewDVEXTracks, 0);
    EXPECT_EQ(dialog->AnzNewDMXTracks, 0);

    // No object tracks.
    WhenShown([](TForm_NewMPSettingsDLG& Form) {
        Form.SpinEdit_NQuovantaObjectTracks->setValue(0);
        Form.SpinEdit_NAudioTracks->setValue(8);
        Form.Button_OK->click();
    });
    TNewMPSettings answers;
    answers.AnzNewQuovantaObjectTracks = 99;
    ASSERT_TRUE(dialog->Execute());
    dialog->CopyTo(answers);
    EXPECT_EQ(answers.AnzNewQuovantaObjectTracks, 0);
    EXPECT_EQ(answers.AnzNewWaveTracks, 8);

    // Closed without OK: false, the answers stay.
    WhenShown([](TForm_NewMPSettingsDLG& Form) {
        Form.SpinEdit_NAudioTracks->setValue(3);
        Form.close();
    });
    EXPECT_FALSE(dialog->Execute());
    EXPECT_EQ(dialog->AnzNewWaveTracks, 8);
    Finalize_NewMPSettings_DLG();
    EXPECT_EQ(NewMPSettingsDLG(), nullptr);
}
