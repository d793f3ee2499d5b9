#pragma once

// The main window's smaller entries: the fade-duration presets of the
// black-screen and freeze-screen buttons, the project settings, the two
// export entries and the help contents. The dialogs they open belong to
// other parts of the program and are reached through hooks; an entry whose
// dialog the program does not have logs that and changes nothing.

#include <QString>
#include <array>
#include <functional>

class QMenu;
class QWidget;

namespace marlith {

class TMainActionRegistry;

struct TFadeDurationPreset {
    const char* Caption;
    int DurationMS;
};
// "500 ms" to "1 min", shortest first.
const std::array<TFadeDurationPreset, 10>& FadeDurationPresets();

// A menu of the presets; picking one calls Apply with its duration.
QMenu* BuildFadeDurationMenu(const QString& ObjectName, QWidget* Parent, std::function<void(int DurationMS)> Apply);
// Gives every tool button below Root that runs the action named ActionName
// the presets as its drop-down; false when there is no such button.
bool AttachFadeDurationPresets(QWidget* Root, const QString& ActionName, std::function<void(int DurationMS)> Apply);

struct THousekeepingHooks {
    // The program is busy (a close, a load, a modal step).
    std::function<bool()> Busy;
    std::function<bool()> ProjectOpen;
    // Stops playback as the operator would.
    std::function<void()> StopPlaying;
    // The project settings dialog for the timeline's project settings with
    // the page named Page in front.
    std::function<void(const QString& Page)> RunProjectSettingsDialog;
    // The track-bounce-to-wave dialog and the audio/video export dialog,
    // each made, run and freed.
    std::function<void()> RunWaveExportDialog;
    std::function<void()> RunAudioVideoExportDialog;
    // The help file's name; the global settings dialog on a page; the help
    // contents shown.
    std::function<QString()> HelpFileName;
    std::function<bool(const QString& FileName)> FileExists;
    std::function<void(const QString& Page)> OpenGlobalSettingsPage;
    std::function<void(const QString& FileName)> ShowHelpContents;
    std::function<void(const QString&)> Log;
};

class TMainHousekeeping {
public:
    THousekeepingHooks Hooks;

    // With a project open, the project settings dialog with that page in
    // front; false when nothing was shown.
    bool Call_ProjectSettingsDialog(const QString& FrontPage);
    // "Project settings...": unless busy, the page "Main".
    void ProjectSettings();
    // "WAVE export..." and "Export to audio-/video file...": with a project
    // open, playback stops and the dialog runs.
    void ExportWaveTracks();
    void ExportAudioVideo();
    // Without a usable help file the global settings open on the help-file
    // page first, so the operator can choose one; then the contents show.
    void HelpContents();

    static constexpr const char* HelpFilePage = "TabSheet_HelpFile";

private:
    bool ProjectIsOpen() const;
    void RunExport(const std::function<void()>& Dialog, const char* What);
    void Write(const QString& Text) const;
};

// "Project settings...", "WAVE export..." and "Export to audio-/video file...".
void BindHousekeepingActions(TMainActionRegistry& Actions, TMainHousekeeping& Housekeeping);

} // namespace marlith
