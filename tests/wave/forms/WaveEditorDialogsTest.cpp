// The normalize and fade settings: the values taken on OK, and the user
// presets saved with a right click and loaded with a left click, kept in
// "FadeSettings.INI".

#include "core/MessageBox.h"
#include "core/ZRLIniFile.h"
#include "support/BoxRecorder.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnv.h"
#include "wave/forms/WaveEditor_Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace marlith;

namespace {

// Tests the modal settings dialogs by queueing the user's actions before Execute blocks. OnForm
// posts a zero timer that fires inside the dialog's own event loop, finds the active form and runs
// the given steps on it. Those steps have to end with a click on OK or Cancel, or Execute does not
// return. Results are then read from the dialog object and from the preset file, which
// FreshPresetFile deletes first so that the buttons start with their default presets.
template <class TForm> void OnForm(std::function<void(TForm*)> Action) {
    QTimer::singleShot(0, [Action] {
        auto* form = qobject_cast<TForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        Action(form);
    });
}

// The preset file lives in the configuration folder, which the program
// makes at start-up.
void FreshPresetFile() {
    QDir().mkpath(QFileInfo(FadeSettingsFileName()).path());
    QFile::remove(FadeSettingsFileName());
}

// Sends a press without a release, so Qt emits no clicked signal and the dialog has to act on the
// press itself. sendEvent delivers at once, which lets the caller check the result on the next
// line.
void Press(QPushButton* Button, Qt::MouseButton Which) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(2, 2), Button->mapToGlobal(QPointF(2, 2)), Which, Which,
                  Qt::NoModifier);
    QApplication::sendEvent(Button, &e);
}

} // namespace

TEST(WaveEditorDialogs, NormalizePresetsKeepValueAndMode) {
    FreshPresetFile();
    TNormalizeSettingsDialog dialog;
    OnForm<TForm_NormalizeSettingsDialog>([](TForm_NormalizeSettingsDialog* F) {
        EXPECT_EQ(F->windowTitle(), QStringLiteral("Normalize-settings"));
        EXPECT_EQ(F->SpeedButton_User[2]->text(), QStringLiteral("1000 permille"));
        F->SpinEdit_Permille->setValue(850); // checks the permille mode
        EXPECT_TRUE(F->RadioButton_Permille->isChecked());
        EXPECT_FALSE(F->RadioButton_MaxValue->isChecked());
        // The right press stores the current value together with the mode, here 850 in permille.
        Press(F->SpeedButton_User[2], Qt::RightButton);
        EXPECT_EQ(F->SpeedButton_User[2]->text(), QStringLiteral("850 permille"));
        F->SpinEdit_MaxValue->setValue(20000);
        F->SpinEdit_Permille->setValue(100);
        // A spin box signals only a changed value, so 19900 is used: setting 20000 again would not
        // bring the maximum mode back.
        F->SpinEdit_MaxValue->setValue(19900);
        EXPECT_TRUE(F->RadioButton_MaxValue->isChecked());
        // Both the mode and the 850 have to come back, over the 100 set in between.
        Press(F->SpeedButton_User[2], Qt::LeftButton);
        EXPECT_TRUE(F->RadioButton_Permille->isChecked());
        EXPECT_EQ(F->SpinEdit_Permille->value(), 850);
        F->OKBtn->click();
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_FALSE(dialog.MaxValueSelected);
    EXPECT_EQ(dialog.SelectedValue, 850);
    // Loading a permille preset leaves the other field alone, so the last 19900 is still taken on
    // OK.
    EXPECT_EQ(dialog.MaxValue, 19900);
    TZRLIniFile ini(FadeSettingsFileName());
    // Button index 2 is stored under number 3. The defaults, 0 here and true for the mode below,
    // differ from the expected values, so a missing key fails the test.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("User_Normalize-Settings"), QStringLiteral("User_3_Value"), 0),
              850);
    EXPECT_FALSE(
        ini.ReadBool(QStringLiteral("User_Normalize-Settings"), QStringLiteral("User_3_Absolute"), true));
}

TEST(WaveEditorDialogs, FadePresetsSurviveReopeningAndCancelKeepsTheValues) {
    FreshPresetFile();
    TFadeSettingsDialog dialog;
    OnForm<TForm_FadeSettingsDialog>([](TForm_FadeSettingsDialog* F) {
        F->findChild<QPushButton*>(QStringLiteral("Button_FadeUp"))->click();
        Press(F->SpeedButton_User[1], Qt::RightButton);
        EXPECT_EQ(F->SpeedButton_User[1]->text(), QStringLiteral("0 -> 1000"));
        // The swap comes after the preset was saved: the dialog returns 1000 to 0, while the
        // preset stays 0 to 1000.
        F->findChild<QPushButton*>(QStringLiteral("Button_Swap"))->click();
        F->OKBtn->click();
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FromPromille, 1000);
    EXPECT_EQ(dialog.ToPromille, 0);

    OnForm<TForm_FadeSettingsDialog>([](TForm_FadeSettingsDialog* F) {
        EXPECT_EQ(F->SpeedButton_User[1]->text(), QStringLiteral("0 -> 1000"));
        // Loading the preset changes the field to 0, so the Cancel that follows has a change to
        // discard.
        Press(F->SpeedButton_User[1], Qt::LeftButton);
        EXPECT_EQ(F->SpinEdit_FromPromille->value(), 0);
        F->CancelBtn->click();
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.FromPromille, 1000);
    EXPECT_EQ(dialog.ToPromille, 0);
}

// A user preset saved with a right click on a full disk is told at once;
// the preset is kept and written when the dialog ends with room on the
// disk.
TEST(WaveEditorDialogs, AUserPresetThatCannotBeWrittenIsToldAndWrittenLater) {
    FreshPresetFile();
    TFadeSettingsDialog dialog;
    test::TBoxRecorder boxes;
    OnForm<TForm_FadeSettingsDialog>([&boxes](TForm_FadeSettingsDialog* F) {
        F->SpinEdit_FromPromille->setValue(250);
        {
            // The limit lasts for this inner block only. It has to be gone before the click on OK,
            // since that is when the kept preset is written.
            test::TFileSizeLimit limit(8);
            Press(F->SpeedButton_User[3], Qt::RightButton);
        }
        EXPECT_EQ(boxes.Captions, QStringList{QStringLiteral("Saving the preset failed")});
        // The caption changes although the write failed, which shows that the preset is held in
        // memory.
        EXPECT_EQ(F->SpeedButton_User[3]->text(), QStringLiteral("250 -> 1000"));
        F->OKBtn->click();
    });
    ASSERT_TRUE(dialog.Execute());
    TZRLIniFile ini(FadeSettingsFileName());
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("User_Fade-Settings"), QStringLiteral("User_4_From"), 0), 250);
}
