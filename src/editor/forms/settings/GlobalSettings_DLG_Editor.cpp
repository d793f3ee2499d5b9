// The smaller pages: "Editor / Tools" (undo depth, backups, tool locking,
// time format), "System" (update intervals, program clock rate) and
// "Presenter" (the keys of presenter devices). All of them act on OK or "Set".

#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/Globale_Definitionen.h"
#include "core/HighPerformanceTimer.h"
#include "core/MessageBox.h"
#include "core/SearchPath_Manager.h"
#include "editor/forms/settings/GlobalSettings_DLG.h"
#include "model/clock/GlobalMedia_Manager.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

namespace marlith {

namespace {

// Interval defaults in milliseconds. They are used when the user double-clicks one of the two
// interval fields, see eventFilter, and both lie inside the ranges that BuildEditorPages gives
// those spin boxes.
constexpr int UpdatePlaybackDefaultMS = 5;
constexpr int QueueIdleActionDefaultMS = 2;

// Appends a titled box at the bottom of Page, so the order of the calls is the order on screen.
// Page must already have a QVBoxLayout: the cast result is used unchecked, and with no layout or
// one of another kind it would be null. The hint becomes the tooltip of the whole box.
QGroupBox* SettingsGroup(QWidget* Page, const QString& Caption, const QString& Hint = QString()) {
    auto* g = new QGroupBox(Caption, Page);
    g->setToolTip(Hint);
    qobject_cast<QVBoxLayout*>(Page->layout())->addWidget(g);
    return g;
}

// Fills Group with one spin box and its label. It installs a new form layout, so Group must not
// have a layout yet; call it once per group.
QSpinBox* SettingsSpin(QGroupBox* Group, const char* Name, int Min, int Max, const QString& Label) {
    auto* spin = new QSpinBox(Group);
    spin->setObjectName(QLatin1String(Name));
    // QSpinBox clamps whatever is set later to this range. With 0 to 9, for example, a loaded
    // value of 12 would show as 9, and value() would then return 9.
    spin->setRange(Min, Max);
    auto* form = new QFormLayout(Group);
    // The spin box takes the label column and the text follows on its right, so it reads as a unit
    // or explanation after the number.
    form->addRow(spin, new QLabel(Label, Group));
    return spin;
}

// Up to 7 decimals, trailing zeros stripped.
QString ClockRateText(double Rate) {
    QString s = QString::number(Rate, 'f', 7);
    // The test for the point ends the loop once the fraction is gone, which protects zeros of the
    // whole part. 10 becomes "10.0000000", is cut to "10." and then to "10", where the loop stops;
    // 1.25 ends as "1.25".
    while (s.contains(QLatin1Char('.')) && (s.endsWith(QLatin1Char('0')) || s.endsWith(QLatin1Char('.'))))
        s.chop(1);
    return s;
}

// Object name and visible label of one key field. The position in the table matters as well: the
// same index is used for LabeledEdit_PresenterMode and for Keys when loading and applying.
struct TPresenterEdit {
    const char* Name;
    const char* Caption;
};
// In the order of TGlobalSettingsPresenter::Keys.
constexpr TPresenterEdit PresenterEdits[5] = {
    {"LabeledEdit_PresenterMode_ExecOn_VK_LEFT", "VK_LEFT:"},
    {"LabeledEdit_PresenterMode_ExecOn_VK_RIGHT", "VK_RIGHT:"},
    {"LabeledEdit_PresenterMode_ON_VK_DOT", "VK_DOT:"},
    {"LabeledEdit_PresenterMode_ON_VK_PGUP", "VK_PGUP:"},
    {"LabeledEdit_PresenterMode_ON_VK_PGDN", "VK_PGDN:"},
};

} // namespace

// Creates the widgets of the three pages and stores them in the members that the load, check and
// apply methods use without a null check, so it has to run before any of them. The tab sheets must
// exist and have no layout yet. No settings are read here; LoadEditorPages and LoadSystemPage fill
// in the values. Each widget gets a Qt parent, which deletes it.
void TForm_GlobalSettingsDLG::BuildEditorPages() {
    // "Editor / Tools"
    QWidget* editor = TabSheet_EditorSettings_UndoBackup;
    // The layout has to come before the first SettingsGroup call, which looks it up on the page.
    new QVBoxLayout(editor);
    SpinEdit_UndoSteps = SettingsSpin(
        SettingsGroup(
            editor, QStringLiteral("Edit Undo"),
            QStringLiteral("How many undo-steps are stored (You need to re-open projects to let changes "
                           "take effect)")),
        "SpinEdit_UndoSteps", 0, 1000000, QStringLiteral("number of undo-steps to store (100000 = default)"));
    SpinEdit_UndoSteps->setSingleStep(10);
    SpinEdit_UndoSteps->setToolTip(QStringLiteral("Number of actions, which can be undone"));
    SpinEdit_BackupVersions = SettingsSpin(
        SettingsGroup(
            editor, QStringLiteral("Project backups"),
            QStringLiteral("How many backup files are stored (You need to re-open projects to let changes "
                           "take effect)")),
        "SpinEdit_BackupVersions", 0, 9, QStringLiteral("number of backup-versions to save (2 = default)"));
    SpinEdit_BackupVersions->setToolTip(QStringLiteral("Number of saved backup-files of the project"));
    CheckBox_Tools_LockedAtStartup = new QCheckBox(QStringLiteral("LOCKed tools-editors at startup"), editor);
    CheckBox_Tools_LockedAtStartup->setObjectName(QStringLiteral("CheckBox_Tools_LockedAtStartup"));
    CheckBox_Tools_LockedAtStartup->setToolTip(QStringLiteral(
        "Locks Editors like KTR-NET Client/Server at startup, user must unlock them before changing "
        "their settings..."));
    editor->layout()->addWidget(CheckBox_Tools_LockedAtStartup);
    RadioGroup_Timeformat = SettingsGroup(editor, QStringLiteral("Used TIME units"));
    RadioGroup_Timeformat->setObjectName(QStringLiteral("RadioGroup_Timeformat"));
    auto* formats = new QVBoxLayout(RadioGroup_Timeformat);
    // The index of a caption is the number stored in TimeFormat: 0 for samples, 1 for H:MM:SS.MS,
    // 2 for milliseconds. Reordering the captions would change the meaning of settings already
    // stored.
    const char* const formatCaptions[3] = {"Samples", "H:MM:SS.MS (Default)", "Milliseconds"};
    for (int i = 0; i < 3; ++i) {
        // The buttons share one parent, so Qt makes them mutually exclusive without a button
        // group.
        RadioGroup_Timeformat_Items[size_t(i)] =
            new QRadioButton(QLatin1String(formatCaptions[i]), RadioGroup_Timeformat);
        formats->addWidget(RadioGroup_Timeformat_Items[size_t(i)]);
    }
    // The stretch takes the spare height, which keeps the groups together at the top of the page.
    qobject_cast<QVBoxLayout*>(editor->layout())->addStretch(1);

    // "System"
    QWidget* system = TabSheet_System;
    new QVBoxLayout(system);
    SpinEdit_UpdatePlayback_FreqeqncyMS = SettingsSpin(
        SettingsGroup(system, QStringLiteral("Playposition update frequency"),
                      QStringLiteral("Playposition (Sound-device!) update frequency in milliseconds "
                                     "(double-click to set to default)")),
        "SpinEdit_UpdatePlayback_FreqeqncyMS", 0, 500, QStringLiteral("ms"));
    SpinEdit_QueueIdleAction_FreqeqncyMS = SettingsSpin(
        SettingsGroup(
            system, QStringLiteral("Processing update frequency"),
            QStringLiteral("Processing update frequency in milliseconds (double-click to set to default)")),
        "SpinEdit_QueueIdleAction_FreqeqncyMS", 0, 1000, QStringLiteral("ms"));
    QGroupBox* clock = SettingsGroup(system, QStringLiteral("Master Speedrate adjustment (PC-clock)"));
    // This is free text, unlike the intervals, so nothing limits the input while typing.
    // CheckInput and ApplySystemPage both have to parse and test it.
    MouseUpDownEdit_PCClockSpeedRate = new QLineEdit(clock);
    MouseUpDownEdit_PCClockSpeedRate->setObjectName(QStringLiteral("MouseUpDownEdit_PCClockSpeedRate"));
    (new QFormLayout(clock))
        ->addRow(MouseUpDownEdit_PCClockSpeedRate, new QLabel(QStringLiteral("factor"), clock));
    qobject_cast<QVBoxLayout*>(system->layout())->addStretch(1);
    // Clicks into the number go to the line edit inside the spin box, not to the spin box itself.
    // The filter therefore sits on that inner edit, and eventFilter recognises the field by the
    // parent of the watched object.
    for (QSpinBox* spin : {SpinEdit_UpdatePlayback_FreqeqncyMS, SpinEdit_QueueIdleAction_FreqeqncyMS})
        if (auto* edit = spin->findChild<QLineEdit*>())
            edit->installEventFilter(this);

    // "Presenter"
    QWidget* presenter = TabSheet_EditorSettings_Presenter;
    new QVBoxLayout(presenter);
    QGroupBox* mode = SettingsGroup(
        presenter, QStringLiteral("Presenter mode (support for Powerpoint compatible input devices)"));
    auto* modeLayout = new QVBoxLayout(mode);
    CheckBox_Modes_PresenterMode = new QCheckBox(QStringLiteral("Presenter mode"), mode);
    CheckBox_Modes_PresenterMode->setObjectName(QStringLiteral("CheckBox_Modes_PresenterMode"));
    CheckBox_Modes_PresenterMode->setToolTip(
        QStringLiteral("Support for (logitech) presenter devices (uses F5/ESC for Start/Stop...)"));
    CheckBox_PresenterModeAlwaysToggleESCF5 = new QCheckBox(QStringLiteral("Alway toggle start/pause"), mode);
    CheckBox_PresenterModeAlwaysToggleESCF5->setObjectName(
        QStringLiteral("CheckBox_PresenterModeAlwaysToggleESCF5"));
    CheckBox_PresenterModeAlwaysToggleESCF5->setToolTip(
        QStringLiteral("Checked: F5/ESC always toggles start/pause   UNchecked: ESC=Pause F5=Start"));
    modeLayout->addWidget(CheckBox_Modes_PresenterMode);
    modeLayout->addWidget(CheckBox_PresenterModeAlwaysToggleESCF5);
    auto* keys = new QGroupBox(QStringLiteral("Remote commands for Presenter(keyboard) inputs"), mode);
    modeLayout->addWidget(keys);
    auto* keysLayout = new QFormLayout(keys);
    for (size_t i = 0; i < std::size(PresenterEdits); ++i) {
        auto* edit = new QLineEdit(keys);
        edit->setObjectName(QLatin1String(PresenterEdits[i].Name));
        // Lets eventFilter see a double-click on this field and open the command selection for it.
        edit->installEventFilter(this);
        keysLayout->addRow(QLatin1String(PresenterEdits[i].Caption), edit);
        LabeledEdit_PresenterMode[i] = edit;
    }
    qobject_cast<QVBoxLayout*>(presenter->layout())->addStretch(1);
}

// Handles the double-clicks of these pages after the handlers of other pages have had their turn.
// Returning true consumes the event, so the edit does not also select the word under the mouse.
bool TForm_GlobalSettingsDLG::eventFilter(QObject* Watched, QEvent* Event) {
    if (AppearanceEvent(Watched, Event) || FiltersEvent(Watched, Event))
        return true;
    if (Event->type() == QEvent::MouseButtonDblClick) {
        // A double-click sets an interval to its default.
        if (Watched->parent() == SpinEdit_UpdatePlayback_FreqeqncyMS) {
            // Changes the displayed value only; the media manager gets it in ApplySystemPage.
            SpinEdit_UpdatePlayback_FreqeqncyMS->setValue(UpdatePlaybackDefaultMS);
            return true;
        }
        if (Watched->parent() == SpinEdit_QueueIdleAction_FreqeqncyMS) {
            SpinEdit_QueueIdleAction_FreqeqncyMS->setValue(QueueIdleActionDefaultMS);
            return true;
        }
        // On a presenter key, the chosen remote command is added to its text.
        for (QLineEdit* edit : LabeledEdit_PresenterMode)
            if (Watched == edit) {
                LabeledEdit_PresenterMode_ExecOn_XYZ_ShowCommandSelector(edit);
                return true;
            }
    }
    return TForm_StandardDLG::eventFilter(Watched, Event);
}

// Asks for a remote command and appends it to the field after a space, so commands already entered
// stay. The hook takes precedence; the manager is asked only if no hook is set. Standard
// exceptions are logged here because they must not travel through Qt's event handling, from which
// this is called.
void TForm_GlobalSettingsDLG::LabeledEdit_PresenterMode_ExecOn_XYZ_ShowCommandSelector(QLineEdit* Edit) {
    try {
        const TGlobalSettingsDialogHooks& h = FDialog->Hooks();
        QString command;
        if (h.SelectRemoteCommand) {
            command = h.SelectRemoteCommand();
        } else if (TZRL_RemoteCommands_Manager* m = RemoteCommands_Manager()) {
            if (TZRL_RemoteCommand_CustomCommand* c = m->ShowCommandSelector())
                command = c->CommandBaseString();
        }
        // The command is empty when there is neither hook nor manager, or when the manager's
        // selector returns null. The field then keeps its text.
        if (!command.isEmpty())
            Edit->setText(Edit->text() + QLatin1Char(' ') + command);
    } catch (const std::exception& e) {
        LogSettingsDialogMessage(
            QStringLiteral(
                "Global settings dialog: Global_RemoteCommands_Manager.ShowCommandSelector exception: ") +
            QString::fromUtf8(e.what()));
    }
}

// Returns the index of the checked button, which is also the value for TimeFormat, or -1 if none
// is checked.
int TForm_GlobalSettingsDLG::TimeFormatIndex() const {
    for (size_t i = 0; i < RadioGroup_Timeformat_Items.size(); ++i)
        if (RadioGroup_Timeformat_Items[i]->isChecked())
            return int(i);
    return -1;
}

// Fills the "Editor / Tools" and "Presenter" pages from the current settings. With Showing set,
// only the time format is refreshed and the other fields keep what they contain.
void TForm_GlobalSettingsDLG::LoadEditorPages(bool Showing) {
    // Read once, so that the range check and the array index use the same value. A number outside
    // 0 to 2 leaves the buttons as they are.
    const int format = TimeFormat.load();
    if (format >= 0 && format < 3)
        RadioGroup_Timeformat_Items[size_t(format)]->setChecked(true);
    if (Showing)
        return;
    TGlobalMediaManager* media = FDialog->MediaManager();
    // Without a media manager there is nowhere to read or store these two numbers, so the fields
    // are disabled; ApplyEditorPages skips them in the same case.
    SpinEdit_UndoSteps->setEnabled(media != nullptr);
    SpinEdit_BackupVersions->setEnabled(media != nullptr);
    if (media) {
        SpinEdit_UndoSteps->setValue(media->GlobalSettings.MaxUndo);
        SpinEdit_BackupVersions->setValue(media->GlobalSettings.MaxVersions);
    }
    CheckBox_Tools_LockedAtStartup->setChecked(LockToolWindowsAtStartup.load());
    const TGlobalSettingsDialogHooks& h = FDialog->Hooks();
    // Without the hook the page shows the values of a default-constructed struct.
    const TGlobalSettingsPresenter p = h.Presenter ? h.Presenter() : TGlobalSettingsPresenter();
    CheckBox_Modes_PresenterMode->setChecked(p.PresenterMode);
    CheckBox_PresenterModeAlwaysToggleESCF5->setChecked(p.AlwaysToggleESCF5);
    // The loop runs over Keys but also indexes the edits, so there must be at least as many edits
    // as keys.
    for (size_t i = 0; i < p.Keys.size(); ++i)
        LabeledEdit_PresenterMode[i]->setText(p.Keys[i]);
}

void TForm_GlobalSettingsDLG::LoadSystemPage() {
    TGlobalMediaManager* media = FDialog->MediaManager();
    SpinEdit_UpdatePlayback_FreqeqncyMS->setEnabled(media != nullptr);
    SpinEdit_QueueIdleAction_FreqeqncyMS->setEnabled(media != nullptr);
    if (media) {
        SpinEdit_UpdatePlayback_FreqeqncyMS->setValue(media->UpdatePlayback_FreqeqncyMS());
        SpinEdit_QueueIdleAction_FreqeqncyMS->setValue(media->QueueIdleAction_FreqeqncyMS());
    }
    // Shown with "." as decimal point, the form in which CheckInput and ApplySystemPage read it
    // back.
    MouseUpDownEdit_PCClockSpeedRate->setText(ClockRateText(GetMasterClockSpeedRate()));
}

// Writes both pages back without checking anything, so CheckInput has to come first.
void TForm_GlobalSettingsDLG::ApplyEditorPages() {
    LockToolWindowsAtStartup.store(CheckBox_Tools_LockedAtStartup->isChecked());
    const TGlobalSettingsDialogHooks& h = FDialog->Hooks();
    // The presenter settings are collected in one struct and handed over in a single call; without
    // a hook the page's input is not stored.
    if (h.SetPresenter) {
        TGlobalSettingsPresenter p;
        p.PresenterMode = CheckBox_Modes_PresenterMode->isChecked();
        p.AlwaysToggleESCF5 = CheckBox_PresenterModeAlwaysToggleESCF5->isChecked();
        for (size_t i = 0; i < p.Keys.size(); ++i)
            p.Keys[i] = LabeledEdit_PresenterMode[i]->text();
        h.SetPresenter(p);
    }
    const int format = TimeFormatIndex();
    // With no button checked the index is -1, which must not reach the uint8_t cast: it would be
    // stored as 255.
    if (format >= 0)
        TimeFormat.store(uint8_t(format));
    if (TGlobalMediaManager* media = FDialog->MediaManager()) {
        media->GlobalSettings.MaxUndo = SpinEdit_UndoSteps->value();
        media->GlobalSettings.MaxVersions = SpinEdit_BackupVersions->value();
    }
}

// Tests the input of the rate and the search path without changing a setting. Its message promises
// that nothing was applied, so it must run before the apply methods, and a false result must keep
// them from running.
bool TForm_GlobalSettingsDLG::CheckInput() {
    // Brings the page with the bad input to the front before the message appears, and puts the
    // focus on the field once the message is closed. It returns false so that a check can report
    // and leave in one statement.
    auto refuse = [this](QWidget* Page, QWidget* Control, const QString& Text) {
        PageControl_GlobalSettings->setCurrentWidget(Page);
        KTRMessageBox(Text + QStringLiteral("\r\n\r\nNo setting was applied."), QStringLiteral("Invalid setting"),
                      MB_OK | MB_ICONERROR);
        Control->setFocus();
        return false;
    };
    // As ApplySystemPage reads it.
    const QString rateText = MouseUpDownEdit_PCClockSpeedRate->text().trimmed();
    bool ok = false;
    const double rate = QLocale::c().toDouble(rateText, &ok);
    // The finite test is needed besides ok, since "inf" and "nan" can be read as numbers, and NaN
    // would also pass the comparison with 0. "1.0005" is accepted; "0", "-1" and an empty field
    // are refused.
    if (!ok || !std::isfinite(rate) || rate <= 0)
        return refuse(TabSheet_System, MouseUpDownEdit_PCClockSpeedRate,
                      QStringLiteral("The master speed rate \"") + rateText +
                          QStringLiteral("\" is no number above 0 (with \".\" as decimal separator)."));
    if (TSearchPathManager* path = FDialog->SearchPath(); path && Memo_SearchPath->isEnabled()) {
        // Lines already in the current search path are accepted even if the folder cannot be found
        // now, so a drive that is not connected does not block the whole dialog. With "A" in the
        // path and "A", a blank line and "C" in the memo, only "C" is looked up on disk.
        const QStringList kept = path->SearchPath().split(QLatin1Char('\n'));
        QStringList missing;
        for (QString line : Memo_SearchPath->toPlainText().split(QLatin1Char('\n'))) {
            line = line.trimmed();
            if (!line.isEmpty() && !kept.contains(line) && !QFileInfo(QDir::fromNativeSeparators(line)).isDir())
                missing << line;
        }
        // Missing folders are collected first, so one message names them together.
        if (!missing.isEmpty())
            return refuse(TabSheet_SearchPath, Memo_SearchPath,
                          QStringLiteral("These folders of the search-path do not exist:\r\n") +
                              missing.join(QStringLiteral("\r\n")));
    }
    return true;
}

// Hands the intervals to the media manager, if there is one, and sets the clock rate, which does
// not depend on it.
void TForm_GlobalSettingsDLG::ApplySystemPage() {
    if (TGlobalMediaManager* media = FDialog->MediaManager()) {
        media->SetUpdatePlayback_FreqeqncyMS(SpinEdit_UpdatePlayback_FreqeqncyMS->value());
        media->SetQueueIdleAction_FreqeqncyMS(SpinEdit_QueueIdleAction_FreqeqncyMS->value());
    }
    // A text that does not read as a number keeps the current rate, and so
    // does a rate that is no finite number above 0, as when the settings file
    // is read: a clock that stands still or runs backwards would stop every
    // time-out.
    bool ok = false;
    // Must trim and parse as CheckInput does, otherwise a text accepted there could be dropped
    // here without a message.
    const double rate = QLocale::c().toDouble(MouseUpDownEdit_PCClockSpeedRate->text().trimmed(), &ok);
    // An unchanged rate is not set again, so pressing OK without touching the field leaves the
    // running clock alone.
    if (ok && std::isfinite(rate) && rate > 0 && rate != GetMasterClockSpeedRate())
        SetMasterClockSpeedRate(rate);
}

} // namespace marlith
