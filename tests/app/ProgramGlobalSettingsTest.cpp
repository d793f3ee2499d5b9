// The global settings dialog in the running program on the X display,
// opened from the menu bar: an entry it cannot take is told in the
// program's message box (answered here from a timer), nothing of the pages
// reaches the owners, and the window stays open on the entry.

#include "audio/WaveMixer.h"
#include "core/Global_Settings.h"
#include "core/HighPerformanceTimer.h"
#include "core/ZRLIniFile.h"
#include "core/SearchPath_Manager.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/settings/GlobalSettings_DLG.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types.h"
#include "media/Global_streamingMEDIAObjectsManager.h"
#include "scene/Quovanta_Manager.h"
#include "ui/ApplicationStyles.h"
#include "ui/ShadowSettings.h"
#include "ui/forms/Form_KTRBaseClass.h"
#include "ui/forms/KTR_ThemeManager.h"
#include "ui/forms/controls/Frame_KTR_ColorBox.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"
#include "ProgramSettingsDialogs.h"
#include "support/ProgramHarness.h"
#include "support/TestEnv.h"
#include "ui/forms/KTRDialogMessage.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace marlith {
namespace programglobalsettings {

using test::AnswerOKWhile;
using test::ClickAndAnswer;
using test::OpenGlobalSettings;
using test::TBoxAnswers;
using test::TProgramHarness;
using test::TShownBox;

// Each refused entry is given together with a valid change of the undo steps. That valid change is
// the probe: if it reached the media manager although another field was refused, OK would have
// applied the pages in part.
TEST(ProgramGlobalSettings, AnEntryThatCannotBeTakenIsToldAndNothingIsApplied) {
    TProgramHarness harness;
    QString error;
    ASSERT_TRUE(harness.Start(error)) << error.toStdString();
    TGlobalMediaManager* media = harness.Program().MediaManager();
    TSearchPathManager* paths = SearchPathManager();
    ASSERT_NE(media, nullptr);
    ASSERT_NE(paths, nullptr);
    // A folder left by an earlier run would make the path valid and the last entry acceptable, so
    // it is cleared first. The same path is created further down for the accepted case.
    const QString missing = test::TestHome() + QStringLiteral("/not plugged in/");
    QDir(missing).removeRecursively();
    // The clock rate lives outside the dialog and the harness, so it is remembered both for the
    // comparisons in the loop and for putting it back at the end.
    const double rate = GetMasterClockSpeedRate();

    // Give types the bad value into the open dialog. Told is text that the message has to contain:
    // the refused entry itself, or the limit it broke, as with the rate "0", which is a number but
    // not above 0.
    struct TEntry {
        const char* Case;
        std::function<void(TForm_GlobalSettingsDLG&)> Give;
        // A word of the message.
        QString Told;
    };
    const TEntry entries[] = {
        {"a rate with a comma",
         [](TForm_GlobalSettingsDLG& D) { D.MouseUpDownEdit_PCClockSpeedRate->setText(QStringLiteral("1,5")); },
         QStringLiteral("1,5")},
        {"a rate that is no number",
         [](TForm_GlobalSettingsDLG& D) { D.MouseUpDownEdit_PCClockSpeedRate->setText(QStringLiteral("fast")); },
         QStringLiteral("fast")},
        {"a rate of 0",
         [](TForm_GlobalSettingsDLG& D) { D.MouseUpDownEdit_PCClockSpeedRate->setText(QStringLiteral("0")); },
         QStringLiteral("above 0")},
        {"a search-path folder that does not exist",
         [&missing](TForm_GlobalSettingsDLG& D) { D.Memo_SearchPath->appendPlainText(missing); }, missing},
    };
    // Every round opens the window anew and ends with Cancel, so a refused entry is not carried
    // into the next case.
    for (const TEntry& e : entries) {
        SCOPED_TRACE(e.Case);
        TForm_GlobalSettingsDLG* dialog = OpenGlobalSettings(harness);
        ASSERT_NE(dialog, nullptr);
        const int undo = media->GlobalSettings.MaxUndo;
        const QString searchPath = paths->SearchPath();
        // A valid value that differs from the one in force. With MaxUndo at 20 the field shows 27,
        // and the owner must still hold 20 after the refusal.
        dialog->SpinEdit_UndoSteps->setValue(undo + 7);
        e.Give(*dialog);
        const QStringList asked = ClickAndAnswer(dialog->Button_OK);
        // Exactly one box is expected. This has to be an ASSERT, since the next line indexes the
        // first text; on failure the texts are printed joined with '|'.
        ASSERT_EQ(asked.size(), 1) << asked.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(asked[0].contains(e.Told)) << asked[0].toStdString();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(media->GlobalSettings.MaxUndo, undo);
        EXPECT_DOUBLE_EQ(GetMasterClockSpeedRate(), rate);
        EXPECT_EQ(paths->SearchPath(), searchPath);
        dialog->Button_CANCEL->click();
        EXPECT_FALSE(dialog->isVisible());
    }

    // Corrected, the entries are taken.
    ASSERT_TRUE(QDir().mkpath(missing));
    // The folder exists now, so the search path that was refused in the loop has to pass, next to
    // a rate written with a point instead of a comma.
    TForm_GlobalSettingsDLG* dialog = OpenGlobalSettings(harness);
    ASSERT_NE(dialog, nullptr);
    const int undo = media->GlobalSettings.MaxUndo;
    dialog->SpinEdit_UndoSteps->setValue(undo + 7);
    dialog->MouseUpDownEdit_PCClockSpeedRate->setText(QStringLiteral("1.5"));
    dialog->Memo_SearchPath->appendPlainText(missing);
    // ClickAndAnswer returns the texts of the boxes that came up during the click, so an empty
    // list means that OK went through without a complaint.
    EXPECT_TRUE(ClickAndAnswer(dialog->Button_OK).isEmpty());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(media->GlobalSettings.MaxUndo, undo + 7);
    EXPECT_DOUBLE_EQ(GetMasterClockSpeedRate(), 1.5);
    // The search path is one text with a folder per line. It is split so that the folder has to
    // match a whole line, including its closing slash, and not just a part of a longer path.
    EXPECT_TRUE(paths->SearchPath().split(QLatin1Char('\n')).contains(missing));
    // Puts the clock back to its earlier rate before the program is stopped; otherwise it would
    // still run at 1.5.
    SetMasterClockSpeedRate(rate);
    ASSERT_TRUE(harness.Stop(error)) << error.toStdString();
}

// A factor typed into a user channel matrix of the sound page acts at once;
// one that is no number is told, and the cell shows the factor in force.
TEST(ProgramGlobalSettings, AMatrixFactorThatIsNoNumberIsToldAndTheCellShowsTheFactorInForce) {
    TProgramHarness harness;
    QString error;
    ASSERT_TRUE(harness.Start(error)) << error.toStdString();
    TWaveMixer* mixer = GlobalWaveMixer.load();
    ASSERT_NE(mixer, nullptr);
    TForm_GlobalSettingsDLG* dialog = OpenGlobalSettings(harness);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->SelectMainPage(QStringLiteral("TabSheet_Sound")));
    // Kept so that the player can be given its own mode again at the end. The list index and the
    // enum value are used as the same number in both directions here.
    const TZRL_AudioChannelMixingMode mode = mixer->GetAudioChannelModeForWavePlayerNr(0);
    dialog->ComboBox_WaveDevices_Mode[0]->setCurrentIndex(acmmUserMatrix);
    // Setting the index from code does not emit activated(), which Qt reserves for a choice by the
    // user, so the handler is called directly. The ASSERT after it makes sure that the mixer
    // really switched before any factor is typed.
    dialog->ComboBox_WaveDevices_Mode_Select();
    ASSERT_EQ(mixer->GetAudioChannelModeForWavePlayerNr(0), acmmUserMatrix);
    dialog->PageControl_Sound->setCurrentWidget(dialog->TabSheet_Matrix[0]);
    // Points at the mixer's own factors, not at a copy in the dialog, so the checks in the loop
    // see what the mixer holds after each entry.
    TZRL_AudioChannelMixerFactors* factors = mixer->GetAudioChannelMixerFactors_UserForWavePlayerNr(0);
    ASSERT_NE(factors, nullptr);
    // Grid indexes are one higher than those of the factors: cell (2, 3) belongs to Factor[1][2].
    // Keep the two in step when another cell is chosen.
    QTableWidgetItem* cell = dialog->StringGrid_AudioChannelMixer->item(2, 3);
    ASSERT_NE(cell, nullptr);
    const struct {
        const char* Text;
        bool Taken;
    } typed[] = {{"0.5", true}, {"loud", false}, {"0,25", false}, {"0.25", true}};
    // Follows the factor that should apply after each entry. "0.5" sets it to 0.5, "loud" and
    // "0,25" leave it there, and "0.25" moves it to 0.25. The refused texts stand between the
    // accepted ones so that there is a known factor to fall back to.
    float inForce = factors->Factor[1][2];
    for (const auto& t : typed) {
        SCOPED_TRACE(t.Text);
        // The item's change is signalled from within setText, so a message box can open before the
        // call returns. The call therefore runs inside AnswerOKWhile, which answers the box and
        // collects its text.
        const QStringList asked = AnswerOKWhile([&] { cell->setText(QLatin1String(t.Text)); }).Texts;
        if (t.Taken) {
            // QByteArray converts with a decimal point whatever the locale, so the expected value
            // does not depend on the machine's settings.
            inForce = QByteArray(t.Text).toFloat();
            EXPECT_TRUE(asked.isEmpty()) << asked.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(cell->text(), QLatin1String(t.Text));
        } else {
            ASSERT_EQ(asked.size(), 1);
            EXPECT_TRUE(asked[0].contains(QLatin1String(t.Text))) << asked[0].toStdString();
            // After a refusal the cell is compared as a number, because the program writes the
            // text anew and may format it differently from what was typed.
            EXPECT_EQ(cell->text().toFloat(), inForce) << cell->text().toStdString();
        }
        EXPECT_FLOAT_EQ(factors->Factor[1][2], inForce);
    }
    dialog->ComboBox_WaveDevices_Mode[0]->setCurrentIndex(int(mode));
    dialog->ComboBox_WaveDevices_Mode_Select();
    dialog->Button_CANCEL->click();
    ASSERT_TRUE(harness.Stop(error)) << error.toStdString();
}

// The controls that act at once change their owners while the window is
// open; "Cancel" puts back what they changed since the window opened (also
// after the window was read anew while it showed, as a refocus does), so
// the owners and what they drive are as before. After "Set" the values set
// are the ones kept.
TEST(ProgramGlobalSettings, CancelPutsBackWhatTheControlsThatActAtOnceChanged) {
    // Runs every case in three ways: cancel at once, reload and then cancel, set and then cancel.
    // Each case reduces the owner's state to one text, so a single comparison covers both the
    // value and what depends on it.
    TProgramHarness harness;
    QString error;
    ASSERT_TRUE(harness.Start(error)) << error.toStdString();
    TGlobalMediaManager* media = harness.Program().MediaManager();
    TWaveMixer* mixer = GlobalWaveMixer.load();
    TKTR_ThemeManager* themes = ThemeManager();
    TGlobal_streamingMEDIAObjectsManager* filters = GlobalStreamingMediaObjectsManager();
    // The lookups pass a null on instead of following it, so a missing manager is reported by the
    // ASSERTs below and does not crash the test. A null scene shows up there as a null colour.
    TQuovantaManager* scene = dynamic_cast<TQuovantaManager*>(media ? media->QuovantaManager() : nullptr);
    TZRL_ColormanagementShaderStatus* colour = scene ? scene->ColormanagementShaderStatusPTR() : nullptr;
    ASSERT_NE(media, nullptr);
    ASSERT_NE(mixer, nullptr);
    ASSERT_NE(themes, nullptr);
    ASSERT_NE(filters, nullptr);
    ASSERT_NE(colour, nullptr);
    // Imitates a choice by the operator: setCurrentIndex alone does not emit activated(), so the
    // signal is sent by hand after the index has changed.
    auto choose = [](QComboBox* List, int Index) {
        List->setCurrentIndex(Index);
        Q_EMIT List->activated(Index);
    };
    // Change has to work from whatever the control shows, since the cases run once per way and the
    // values of the last way stay set. State must be readable with the window closed, as it is
    // also called before opening and after Cancel.
    struct TCase {
        const char* Case;
        // Changes the control as the operator does (relative to what shows).
        std::function<void(TForm_GlobalSettingsDLG&)> Change;
        // The owner's value and what it drives, as text.
        std::function<QString()> State;
    };
    const TCase cases[] = {
        {"the channel mode of wave player A",
         [&](TForm_GlobalSettingsDLG& D) {
             // Steps round the first three modes, so the result differs from the present one:
             // index 0 gives 1, and index 2 gives 0.
             choose(D.ComboBox_WaveDevices_Mode[0], (D.ComboBox_WaveDevices_Mode[0]->currentIndex() + 1) % 3);
         },
         [&] { return QString::number(int(mixer->GetAudioChannelModeForWavePlayerNr(0))); }},
        {"a factor of wave player A's user matrix",
         [&](TForm_GlobalSettingsDLG& D) {
             choose(D.ComboBox_WaveDevices_Mode[0], int(acmmUserMatrix));
             D.PageControl_Sound->setCurrentWidget(D.TabSheet_Matrix[0]);
             QTableWidgetItem* cell = D.StringGrid_AudioChannelMixer->item(2, 3);
             // An ASSERT inside these lambdas only leaves the lambda. The test itself then stops
             // at the check that the state has changed.
             ASSERT_NE(cell, nullptr);
             // Adds to the shown factor instead of setting a fixed one, so the text differs in
             // each way: a cell showing 1 becomes "1.25".
             cell->setText(QString::number(cell->text().toDouble() + 0.25, 'f', 2));
         },
         [&] {
             // The mode is part of the text because the change above may switch it too, and Cancel
             // has to put back both the mode and the factor.
             return QString::number(int(mixer->GetAudioChannelModeForWavePlayerNr(0))) + QLatin1Char('/') +
                    QString::number(mixer->GetAudioChannelMixerFactors_UserForWavePlayerNr(0)->Factor[1][2]);
         }},
        {"the output's colour management mode and brightness",
         [&](TForm_GlobalSettingsDLG& D) {
             // Swaps index 0 and 1. The brightness is moved in the same change, so that Cancel has
             // to restore two fields of the same owner.
             choose(D.ComboBox_ColorManagement_Mode, 1 - D.ComboBox_ColorManagement_Mode->currentIndex());
             TMouseUpDownEdit* brightness = D.ColorManagementFields[0].first;
             brightness->SetText(QString::number(brightness->GetText().toDouble() + 0.125, 'f', 3));
             // The field's text was set from code, so the dialog's change handler is called
             // directly to pass it on to the owner.
             D.ColorManagementFieldChanged(true);
         },
         [&] {
             return QString::number(int(colour->CalculationMode)) + QLatin1Char('/') +
                    QString::number(colour->Brightness_Master);
         }},
        {"the transparency of dialogs, on the open dialogs",
         [&](TForm_GlobalSettingsDLG& D) {
             QSlider* bar = D.TrackBar_Transparency_Dialogs;
             // Picks a position other than the present one, since a slider emits valueChanged only
             // when its value really changes.
             bar->setValue(bar->value() == 200 ? 150 : 200);
         },
         [&] {
             QString opacities;
             // The opacity of each listed dialog is added to the setting, so a number that was put
             // back while a window kept the wrong opacity still fails.
             for (TFormKTRBaseClass* d : KTRDialogsList())
                 opacities += QLatin1Char(' ') + QString::number(d->windowOpacity(), 'f', 3);
             return QString::number(themes->Host().Transparency_Dialogs()) + opacities;
         }},
        {"a timeline colour",
         [&](TForm_GlobalSettingsDLG& D) {
             // Inverts the middle byte, which gives a different colour whatever the start:
             // 0x123456 becomes 0x12CB56.
             D.Frame_KTR_ColorBox[0]->SetSelectedColor(CmdColor_UnSelected ^ 0x00FF00);
             D.ColorPickerButton_DropChanged(0);
         },
         [&] { return QString::number(CmdColor_UnSelected, 16); }},
        {"the window shadows",
         [&](TForm_GlobalSettingsDLG& D) { D.CheckBox_WindowShadows->click(); },
         [&] { return QString::number(ShowKTRFormWindowShadows()); }},
        {"a theme",
         [&](TForm_GlobalSettingsDLG& D) {
             // With a single theme there would be nothing to switch to, and the case could not
             // show anything.
             ASSERT_GE(D.ComboBox_Themes->count(), 2);
             const int current = D.ComboBox_Themes->currentIndex();
             choose(D.ComboBox_Themes, current == 0 ? 1 : 0);
         },
         [&] {
             // A theme brings timeline colours and an application style with it. All three are
             // compared, so restoring only the theme's name is not enough.
             return themes->ActiveThemeName() + QLatin1Char('/') + QString::number(CmdColor_UnSelected, 16) +
                    QLatin1Char('/') + ApplicationStyleName();
         }},
        {"the default video decoder",
         [&](TForm_GlobalSettingsDLG& D) {
             QComboBox* list = D.ComboBox_Default_VideoCodec;
             ASSERT_GE(list->count(), 2);
             // The first other element of the list that the registry takes.
             const QString current = filters->Default_VideoCodecName();
             // A decoder that the registry does not take leaves its name as it was, and the loop
             // goes on to the next element. It ends as soon as the name has changed, or at the end
             // of the list, where the check for a change then fails.
             for (int i = 0; i < list->count() && filters->Default_VideoCodecName() == current; ++i)
                 if (list->itemText(i) != current)
                     choose(list, i);
         },
         [&] { return filters->Default_VideoCodecName(); }},
        {"a drive for waveform overviews",
         [&](TForm_GlobalSettingsDLG& D) {
             ASSERT_GE(D.CheckListBox_AudioGraphicDataSources->count(), 1);
             QListWidgetItem* drive = D.CheckListBox_AudioGraphicDataSources->item(0);
             drive->setCheckState(drive->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
         },
         [&] {
             QString flags;
             // One character per drive, for example "101" when the first and third are allowed, so
             // a change to a drive other than the clicked one is seen as well.
             for (bool f : media->AudioGraphicData_AllowedDrives())
                 flags += QLatin1Char(f ? '1' : '0');
             return flags;
         }},
    };
    enum TWay { wCancel, wReloadThenCancel, wSetThenCancel };
    // What the last way sets stays in force for the cases after it, which is why the state before
    // is read again in every round and not once per case.
    for (const TWay way : {wCancel, wReloadThenCancel, wSetThenCancel}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Case) + " / way " + std::to_string(int(way)));
            // Read before the window opens, because Cancel has to lead back to this state and not
            // to one that opening the window might have produced.
            const QString before = c.State();
            TForm_GlobalSettingsDLG* dialog = OpenGlobalSettings(harness);
            ASSERT_NE(dialog, nullptr);
            c.Change(*dialog);
            // Lets queued signals and events take effect before the state is read; the same is
            // done after Cancel.
            QCoreApplication::processEvents();
            const QString changed = c.State();
            // Without this check a control that does nothing would pass, as Cancel would then
            // trivially leave the old state.
            ASSERT_NE(changed, before);
            // Execute is called on the window that is already open. The reload reads the changed
            // values, and these must not become the ones that Cancel restores.
            if (way == wReloadThenCancel)
                GlobalSettingsDLG()->Execute();
            if (way == wSetThenCancel) {
                EXPECT_TRUE(ClickAndAnswer(dialog->Button_Set).isEmpty());
            }
            dialog->Button_CANCEL->click();
            QCoreApplication::processEvents();
            EXPECT_FALSE(dialog->isVisible());
            // After Set the button only closes the window, so the changed state is expected; in
            // the other two ways it is the state from before opening.
            EXPECT_EQ(c.State(), way == wSetThenCancel ? changed : before);
        }
    }
    ASSERT_TRUE(harness.Stop(error)) << error.toStdString();
}

// The settings cannot be written when the program ends (here a folder
// stands where the file goes): the operator is told and may retry; once the
// cause is gone the retry writes what was set in the run.
TEST(ProgramGlobalSettings, ASettingsFileThatCannotBeWrittenAtShutdownIsToldAndRetried) {
    const QString file = GlobalSettings_FileName();
    TProgramHarness harness;
    QString error;
    ASSERT_TRUE(harness.Start(error)) << error.toStdString();
    TGlobalMediaManager* media = harness.Program().MediaManager();
    ASSERT_NE(media, nullptr);
    TForm_GlobalSettingsDLG* dialog = OpenGlobalSettings(harness);
    ASSERT_NE(dialog, nullptr);
    // A value that differs from the one at the start, so finding it in the file later shows that
    // this run wrote it.
    const int undo = media->GlobalSettings.MaxUndo + 11;
    dialog->SpinEdit_UndoSteps->setValue(undo);
    EXPECT_TRUE(ClickAndAnswer(dialog->Button_OK).isEmpty());
    ASSERT_EQ(media->GlobalSettings.MaxUndo, undo);
    // The result of the removal is not checked, since the file may not exist yet. If it could not
    // be removed, creating the folder under the same name fails and the ASSERT reports it.
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));

    // Has to exist before Stop is called: the box comes up while Stop is still running, and the
    // answer is given from inside that call. The callback returns the button to press.
    TBoxAnswers answers([&](TFormKTRDialogWithTimeOut& Box, const TShownBox&) {
        // The cause goes, and the operator retries.
        QDir(file).removeRecursively();
        return Box.Button_YesOK;
    });
    EXPECT_TRUE(harness.Stop(error)) << error.toStdString();
    // A single caption means that the first retry succeeded; a second failure would have added
    // another one.
    EXPECT_EQ(answers.Captions(), QStringList{QStringLiteral("Saving the settings failed")});
    ASSERT_TRUE(QFileInfo(file).isFile());
    // Read from the disk after the program has ended. ReadInteger returns the 0 given here when a
    // key is not there.
    const TZRLIniFile stored(file);
    EXPECT_EQ(stored.ReadInteger(QLatin1String(GlobalSettingsSection), QStringLiteral("Software-Version"), 0),
              ProgramSoftwareVersion);
    EXPECT_EQ(stored.ReadInteger(QLatin1String(GlobalMediaManagerSettingsSection), QStringLiteral("Undo_MaxUndo"), 0),
              undo);
}

// A switch the pages only show stays as the program holds it: D3D
// multi-head, switched on by the output menu or a remote command, is shown
// and survives OK.
TEST(ProgramGlobalSettings, OKKeepsTheD3DMultiheadSwitch) {
    TProgramHarness harness;
    QString error;
    ASSERT_TRUE(harness.Start(error)) << error.toStdString();
    TZRL_D3D_Renderer* renderer = harness.Program().Renderer();
    ASSERT_NE(renderer, nullptr);
    // Both positions are tried, since a page that showed or applied a fixed value would pass with
    // one of them.
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        // As the menu entry and the remote command switch it.
        renderer->SetUseD3DMultiheadMode(on);
        ASSERT_EQ(renderer->FUseD3DMultiheadMode.load(), on);
        TForm_GlobalSettingsDLG* dialog = OpenGlobalSettings(harness);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->CheckBox_D3D_Multihead->isChecked(), on);
        // Gives OK a real change to apply, so the switch is checked after an apply that had
        // something to do.
        dialog->SpinEdit_UndoSteps->setValue(dialog->SpinEdit_UndoSteps->value() + 1);
        EXPECT_TRUE(ClickAndAnswer(dialog->Button_OK).isEmpty());
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(renderer->FUseD3DMultiheadMode.load(), on);
    }
    ASSERT_TRUE(harness.Stop(error)) << error.toStdString();
}

// A settings file the program cannot read at its start (here a folder
// stands in its place): the program starts all the same with default
// settings and says so; at its end the file is replaced only when the
// operator agrees (each answer in a process of its own, as the program
// starts once per process).
void StartWithAnUnreadableSettingsFile(bool Replace) {
    // Returns void because the ASSERT macros need it. A failed ASSERT leaves only this function,
    // which is the last call in both tests that use it.
    const QString file = GlobalSettings_FileName();
    // Whatever an earlier run left under this name is cleared, first as a file and then as a
    // folder, as either would get in the way of the setup.
    QFile::remove(file);
    QDir(file).removeRecursively();
    // The inner folder marks the original content: it is looked for at the end to show that a "no"
    // left everything in place.
    ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("/kept")));
    // Created before the harness so that a box during the start is answered too, and destroyed
    // after it. Boxes other than the question about replacing are simply confirmed.
    TBoxAnswers answers([&](TFormKTRDialogWithTimeOut& Box, const TShownBox& Seen) {
        if (Seen.Caption != QLatin1String("Replace the settings file?"))
            return Box.Button_YesOK;
        if (!Replace)
            return Box.Button_NoCancel;
        // The folder is cleared while the question is still open, so that a file can be written
        // under this name once the answer is given.
        QDir(file).removeRecursively();
        return Box.Button_YesOK;
    });
    TProgramHarness harness;
    QString error;
    ASSERT_TRUE(harness.Start(error)) << error.toStdString();
    // The message may come up only after Start has returned, so the event loop runs for up to 10
    // seconds until a box has been seen.
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !answers.Shown.empty(); }, 10000));
    EXPECT_EQ(answers.Captions(), QStringList{QStringLiteral("Settings not read")});
    TGlobalMediaManager* media = harness.Program().MediaManager();
    ASSERT_NE(media, nullptr);
    const int undo = media->GlobalSettings.MaxUndo + 3;
    // Changed directly in the owner, without the dialog. The value differs from the default by 3,
    // so the file shows whether the state of this run was written.
    media->GlobalSettings.MaxUndo = undo;
    EXPECT_TRUE(harness.Stop(error)) << error.toStdString();
    // The captions add up over the whole run, so this also checks the order and that no further
    // box came up at the end.
    EXPECT_EQ(answers.Captions(),
              (QStringList{QStringLiteral("Settings not read"), QStringLiteral("Replace the settings file?")}));
    if (Replace) {
        ASSERT_TRUE(QFileInfo(file).isFile());
        EXPECT_EQ(TZRLIniFile(file).ReadInteger(QLatin1String(GlobalMediaManagerSettingsSection),
                                                QStringLiteral("Undo_MaxUndo"), 0),
                  undo);
    } else {
        // The marker folder is still there, so the program neither deleted nor replaced what stood
        // under the name of the settings file.
        EXPECT_TRUE(QFileInfo(file + QStringLiteral("/kept")).isDir());
    }
}

TEST(ProgramGlobalSettings, AnUnreadableSettingsFileGivesDefaultsAndIsKeptWhenTheOperatorSaysNo) {
    StartWithAnUnreadableSettingsFile(false);
}

TEST(ProgramGlobalSettings, AnUnreadableSettingsFileIsReplacedWhenTheOperatorAgrees) {
    StartWithAnUnreadableSettingsFile(true);
}

} // namespace programglobalsettings
} // namespace marlith
