/*
 * Carries out the main window's smaller entries by testing conditions and then calling out through
 * Hooks. An unset hook is allowed throughout: each one is tested before it is called, and its
 * absence means a refusal, a log line or a built-in substitute. The exports share one path,
 * RunExport, which puts every refusal ahead of stopping playback. The fade-duration menus stand
 * apart from the hooks and hand the picked duration to the callback given when they are built.
 */
#include "editor/forms/mainwindow/MainHousekeeping.h"

#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QToolButton>
#include <QWidget>

namespace marlith {

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The size 10 is part of the type, here and in the header, and must change along with the list.
const std::array<TFadeDurationPreset, 10>& FadeDurationPresets() {
    static const std::array<TFadeDurationPreset, 10> presets{{{"500 ms", 500},
                                                              {"1 s", 1000},
                                                              {"2 s", 2000},
                                                              {"3 s", 3000},
                                                              {"4 s", 4000},
                                                              {"5 s", 5000},
                                                              {"10 s", 10000},
                                                              {"20 s", 20000},
                                                              {"30 s", 30000},
                                                              {"1 min", 60000}}};
    return presets;
}

// Parent owns the menu. Each entry holds its own copy of Apply, so whatever Apply captures must
// live as long as the menu.
QMenu* BuildFadeDurationMenu(const QString& ObjectName, QWidget* Parent, std::function<void(int DurationMS)> Apply) {
    auto* menu = new QMenu(Parent);
    menu->setObjectName(ObjectName);
    for (const TFadeDurationPreset& p : FadeDurationPresets()) {
        QAction* a = menu->addAction(QLatin1String(p.Caption));
        a->setData(p.DurationMS);
        const int duration = p.DurationMS;
        QObject::connect(a, &QAction::triggered, menu, [Apply, duration] {
            if (Apply)
                Apply(duration);
        });
    }
    return menu;
}

// A button matches by the object name of its default action, not by its own name. Root itself is
// not looked at, only the buttons below it, at any depth.
bool AttachFadeDurationPresets(QWidget* Root, const QString& ActionName, std::function<void(int DurationMS)> Apply) {
    if (!Root)
        return false;
    bool attached = false;
    for (QToolButton* b : Root->findChildren<QToolButton*>()) {
        QAction* a = b->defaultAction();
        if (!a || a->objectName() != ActionName)
            continue;
        // mid(7) cuts the seven characters of the "Action_" prefix, so "Action_Abc" gives
        // "PopupMenu_FadeDuration_Abc". The button is made the menu's parent because setMenu does
        // not take ownership.
        b->setMenu(BuildFadeDurationMenu(QStringLiteral("PopupMenu_FadeDuration_") + ActionName.mid(7), b, Apply));
        // A click on the button still runs its action; only the arrow part opens the presets.
        b->setPopupMode(QToolButton::MenuButtonPopup);
        attached = true;
    }
    return attached;
}

void TMainHousekeeping::Write(const QString& Text) const {
    if (Hooks.Log)
        Hooks.Log(Text);
    else
        LogEditorMessage(Text);
}

// A missing ProjectOpen hook counts as no open project, which turns the settings and export
// entries off.
bool TMainHousekeeping::ProjectIsOpen() const {
    return Hooks.ProjectOpen && Hooks.ProjectOpen();
}

bool TMainHousekeeping::Call_ProjectSettingsDialog(const QString& FrontPage) {
    if (!ProjectIsOpen())
        return false;
    if (!Hooks.RunProjectSettingsDialog) {
        Write(QStringLiteral("Project settings: no dialog available"));
        return false;
    }
    Hooks.RunProjectSettingsDialog(FrontPage);
    return true;
}

// Busy is tested here and not in Call_ProjectSettingsDialog, so a direct caller of that method
// decides for itself.
void TMainHousekeeping::ProjectSettings() {
    if (Hooks.Busy && Hooks.Busy())
        return;
    Call_ProjectSettingsDialog(QStringLiteral("Main"));
}

// Without a project it returns silently, while the other two refusals are logged with What as the
// prefix. Playback stops only once the dialog is sure to run.
void TMainHousekeeping::RunExport(const std::function<void()>& Dialog, const char* What) {
    if (!ProjectIsOpen())
        return;
    // Not while a long operation runs that keeps the windows answering (an
    // audio/video export): a second export would mix on the same mixer and
    // take the play position from under the first.
    if (Hooks.Busy && Hooks.Busy()) {
        Write(QLatin1String(What) + QStringLiteral(": not while another operation is running"));
        return;
    }
    // Without the dialog the show is not stopped for nothing.
    if (!Dialog) {
        Write(QLatin1String(What) + QStringLiteral(": not available"));
        return;
    }
    if (Hooks.StopPlaying)
        Hooks.StopPlaying();
    Dialog();
}

void TMainHousekeeping::ExportWaveTracks() {
    RunExport(Hooks.RunWaveExportDialog, "WAVE export");
}

void TMainHousekeeping::ExportAudioVideo() {
    RunExport(Hooks.RunAudioVideoExportDialog, "Export to audio-/video file");
}

void TMainHousekeeping::HelpContents() {
    const QString name = Hooks.HelpFileName ? Hooks.HelpFileName().trimmed() : QString();
    // The FileExists hook replaces the disk test. The built-in test accepts files only, so a
    // folder's name counts as no help file.
    const bool exists =
        !name.isEmpty() && (Hooks.FileExists ? Hooks.FileExists(name) : QFileInfo(name).isFile());
    if (!exists && Hooks.OpenGlobalSettingsPage)
        Hooks.OpenGlobalSettingsPage(QLatin1String(HelpFilePage));
    // The operator may have chosen a file on that page.
    const QString chosen = Hooks.HelpFileName ? Hooks.HelpFileName().trimmed() : QString();
    // The name is read and tested afresh, since the settings page may have changed it. If it still
    // names no file, the attempt ends with a log line and the page is not opened a second time.
    if (chosen.isEmpty() || !(Hooks.FileExists ? Hooks.FileExists(chosen) : QFileInfo(chosen).isFile())) {
        Write(QStringLiteral("Help: no help file"));
        return;
    }
    if (Hooks.ShowHelpContents)
        Hooks.ShowHelpContents(chosen);
}

// The bindings keep a bare pointer, so Housekeeping must outlive them. Its hooks are looked up at
// each press and may be filled in after binding.
void BindHousekeepingActions(TMainActionRegistry& Actions, TMainHousekeeping& Housekeeping) {
    TMainHousekeeping* h = &Housekeeping;
    Actions.Bind(QStringLiteral("Action_Project_ProjectSettings"), [h] { h->ProjectSettings(); });
    Actions.Bind(QStringLiteral("Action_Project_Export_WavetracksAsWaveFile"), [h] { h->ExportWaveTracks(); });
    Actions.Bind(QStringLiteral("Action_Project_Export_ProjectAsAVIfile"), [h] { h->ExportAudioVideo(); });
}

} // namespace marlith
