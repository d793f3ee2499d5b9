#pragma once

// The settings dialogs of the running program as the operator reaches them:
// "Global settings..." and "Project settings..." opened from the menu bar of
// the main window, and the program's message boxes that their buttons show,
// answered with OK.

#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/settings/GlobalSettings_DLG.h"
#include "editor/forms/settings/ProjektSettings_DLG.h"
#include "support/ProgramBoxAnswers.h"
#include "support/ProgramHarness.h"
#include "ui/forms/KTRDialogMessage.h"

#include <QAction>
#include <QMenuBar>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <functional>

namespace marlith::test {

// The menu-bar entry of the main window's action Action, or nullptr.
inline QAction* MainMenuEntry(TProgramHarness& Harness, const char* Action) {
    TFormMehrspurEditor* main = Harness.Program().MainWindow();
    if (!main)
        return nullptr;
    return TProgramHarness::MenuEntry(main->menuBar(), main->Actions().Action(QLatin1String(Action)));
}

// Triggers Entry and gives the form that Form finds once it is visible;
// nullptr when there is no entry or the form did not show within 10 s.
template <class T>
T* OpenSettingsForm(QAction* Entry, const std::function<T*()>& Form) {
    if (!Entry)
        return nullptr;
    Entry->trigger();
    T* form = nullptr;
    TProgramHarness::RunUntil(
        [&] {
            form = Form();
            return form && form->isVisible();
        },
        10000);
    return form && form->isVisible() ? form : nullptr;
}

// Opens "Global settings..." from the menu bar.
inline TForm_GlobalSettingsDLG* OpenGlobalSettings(TProgramHarness& Harness) {
    return OpenSettingsForm<TForm_GlobalSettingsDLG>(MainMenuEntry(Harness, "Action_Project_GlobalSettings"), [] {
        TGlobalSettingsDLG* d = GlobalSettingsDLG();
        return d ? d->Form() : nullptr;
    });
}

// Opens "Project settings..." from the menu bar (an entry of another text
// is not it).
inline TForm_ProjektSettingsDialog* OpenProjectSettings(TProgramHarness& Harness) {
    QAction* entry = MainMenuEntry(Harness, "Action_Project_ProjectSettings");
    if (!entry || entry->text() != QLatin1String("Project settings..."))
        return nullptr;
    return OpenSettingsForm<TForm_ProjektSettingsDialog>(entry, [] {
        TProjektSettingsDialog* d = ProjektSettingsDialog();
        return d ? d->Form_ProjektSettingsDialog() : nullptr;
    });
}

// The program's message boxes shown while Act ran, each answered with OK.
struct TAnsweredBoxes {
    QStringList Captions;
    QStringList Texts;
};
inline TAnsweredBoxes AnswerOKWhile(const std::function<void()>& Act) {
    TBoxAnswers answers([](TFormKTRDialogWithTimeOut& Box, const TShownBox&) { return Box.Button_YesOK; });
    Act();
    return {answers.Captions(), answers.Texts()};
}

// Clicks Button and answers every message box it shows with OK; the texts
// of the boxes in order.
inline QStringList ClickAndAnswer(QPushButton* Button) {
    return AnswerOKWhile([Button] { Button->click(); }).Texts;
}

} // namespace marlith::test
