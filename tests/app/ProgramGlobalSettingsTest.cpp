// The global settings dialog in the running program on the X display,
// opened from the menu bar: an entry it cannot take is told in the
// program's message box (answered here from a timer), nothing of the pages
// reaches the owners, and the window stays open on the entry.

#include "core/HighPerformanceTimer.h"
#include "core/SearchPath_Manager.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/settings/GlobalSettings_DLG.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "support/ProgramHarness.h"
#include "support/TestEnv.h"
#include "ui/forms/KTRDialogMessage.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <functional>

#include <gtest/gtest.h>

namespace marlith {
namespace programglobalsettings {

using test::TProgramHarness;

TForm_GlobalSettingsDLG* OpenGlobalSettings(TProgramHarness& Harness) {
    TFormMehrspurEditor* main = Harness.Program().MainWindow();
    if (!main)
        return nullptr;
    QAction* entry = TProgramHarness::MenuEntry(
        main->menuBar(), main->Actions().Action(QStringLiteral("Action_Project_GlobalSettings")));
    if (!entry)
        return nullptr;
    entry->trigger();
    TForm_GlobalSettingsDLG* dialog = nullptr;
    TProgramHarness::RunUntil(
        [&] {
            TGlobalSettingsDLG* d = GlobalSettingsDLG();
            dialog = d ? d->Form() : nullptr;
            return dialog && dialog->isVisible();
        },
        10000);
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

// Clicks Button and answers every message box it shows with OK; the texts
// of the boxes in order.
QStringList ClickAndAnswer(QPushButton* Button) {
    QStringList asked;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<TFormKTRDialogWithTimeOut*>(QApplication::activeModalWidget())) {
            asked << box->Label_MessageText->text();
            box->Button_YesOK->click();
        }
    });
    answer.start(50);
    Button->click();
    answer.stop();
    return asked;
}

TEST(ProgramGlobalSettings, AnEntryThatCannotBeTakenIsToldAndNothingIsApplied) {
    TProgramHarness harness;
    QString error;
    ASSERT_TRUE(harness.Start(error)) << error.toStdString();
    TGlobalMediaManager* media = harness.Program().MediaManager();
    TSearchPathManager* paths = SearchPathManager();
    ASSERT_NE(media, nullptr);
    ASSERT_NE(paths, nullptr);
    const QString missing = test::TestHome() + QStringLiteral("/not plugged in/");
    QDir(missing).removeRecursively();
    const double rate = GetMasterClockSpeedRate();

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
    for (const TEntry& e : entries) {
        SCOPED_TRACE(e.Case);
        TForm_GlobalSettingsDLG* dialog = OpenGlobalSettings(harness);
        ASSERT_NE(dialog, nullptr);
        const int undo = media->GlobalSettings.MaxUndo;
        const QString searchPath = paths->SearchPath();
        dialog->SpinEdit_UndoSteps->setValue(undo + 7);
        e.Give(*dialog);
        const QStringList asked = ClickAndAnswer(dialog->Button_OK);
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
    TForm_GlobalSettingsDLG* dialog = OpenGlobalSettings(harness);
    ASSERT_NE(dialog, nullptr);
    const int undo = media->GlobalSettings.MaxUndo;
    dialog->SpinEdit_UndoSteps->setValue(undo + 7);
    dialog->MouseUpDownEdit_PCClockSpeedRate->setText(QStringLiteral("1.5"));
    dialog->Memo_SearchPath->appendPlainText(missing);
    EXPECT_TRUE(ClickAndAnswer(dialog->Button_OK).isEmpty());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(media->GlobalSettings.MaxUndo, undo + 7);
    EXPECT_DOUBLE_EQ(GetMasterClockSpeedRate(), 1.5);
    EXPECT_TRUE(paths->SearchPath().split(QLatin1Char('\n')).contains(missing));
    SetMasterClockSpeedRate(rate);
    ASSERT_TRUE(harness.Stop(error)) << error.toStdString();
}

} // namespace programglobalsettings
} // namespace marlith
