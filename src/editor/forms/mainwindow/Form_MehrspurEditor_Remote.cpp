// The main window's actions as the remote commands reach them: each runs the
// same operation as the window's own action, so a marker, a network peer and
// the operator change the show in the same way.

#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/mainwindow/MainActions_Goto.h"
#include "editor/forms/mainwindow/MainActions_Transport.h"
#include "editor/forms/mainwindow/MainActions_Volume.h"
#include "model/commands/Curve_Manager.h"
#include "model/project/CommandList_Manager_ProjektDateiManager.h"
#include "ui/WindowFramework.h"
#include "wave/WaveDatei_Manager.h"

namespace marlith {

// Passes remote requests on to the helper that owns each operation: transport, go-to, volume,
// styles, or the global project, wave and curve managers. The window's own helpers are called
// directly, so they must be built before a request arrives; FTransport, for example, is created in
// InstallShowActions. The global managers and the screen-only hook are tested first, and without
// them the request does nothing. Closing differs from the rest: it raises atomic flags and returns
// at once.
void TFormMehrspurEditor::RequestClose(bool WithoutQuestions) {
    // The idle pass closes the window; a close without questions also saves
    // nothing and asks nothing.
    if (WithoutQuestions)
        CloseWithoutConfirmation.store(true);
    // Set last, so that a thread which sees the close request also sees the no-questions flag
    // stored before it.
    CloseRequested.store(true);
}

void TFormMehrspurEditor::RequestUpdateFiles() {
    FStyles->UpdateFiles();
}

void TFormMehrspurEditor::GlobalPosition_Next() {
    FTransport->GlobalPosition_Next();
}

void TFormMehrspurEditor::GlobalPosition_Prev() {
    FTransport->GlobalPosition_Prev();
}

// Switching the loop off always ends in pmNormal; the mode that was active before the loop is not
// restored.
void TFormMehrspurEditor::SetPlayModeLoop(bool Loop) {
    SetPlayModeAction(*FActions, FPlaymode, Loop ? pmLoopBereich : pmNormal);
}

// The result is true whatever GotoID did, so it does not tell whether a place was found.
bool TFormMehrspurEditor::Action_Goto_ID() {
    FGoto->GotoID();
    return true;
}

void TFormMehrspurEditor::SetContinuePlayback(bool On) {
    if (On)
        FVolumeSpeed->ContinueOn();
    else
        FVolumeSpeed->ContinueOff();
}

void TFormMehrspurEditor::Volume_Up() {
    FVolumeSpeed->PlaybackVolumeUp();
}

void TFormMehrspurEditor::Volume_Down() {
    FVolumeSpeed->PlaybackVolumeDown();
}

void TFormMehrspurEditor::ChangePlaybackVolume(int32_t Volume) {
    FVolumeSpeed->ChangePlaybackVolume(Volume);
}

void TFormMehrspurEditor::MasterVolume_Up() {
    FVolumeSpeed->MasterVolumeUp();
}

void TFormMehrspurEditor::MasterVolume_Down() {
    FVolumeSpeed->MasterVolumeDown();
}

void TFormMehrspurEditor::ChangeApplicationVolume(int32_t Value, bool SetPercent) {
    FVolumeSpeed->ChangeApplicationVolume(Value, SetPercent);
}

// The sign decides: 1 mutes, 0 unmutes and -1 toggles.
void TFormMehrspurEditor::ApplicationVolumeMute(int Mode) {
    if (Mode > 0)
        FVolumeSpeed->MuteOn();
    else if (Mode == 0)
        FVolumeSpeed->MuteOff();
    else
        FVolumeSpeed->MuteToggle();
}

void TFormMehrspurEditor::ShowScreenOnly(bool ScreenOnly, bool Focus) {
    if (ScreenOnlyHook)
        ScreenOnlyHook(ScreenOnly, Focus);
}

void TFormMehrspurEditor::OpenProjectFile(const QString& FileName) {
    if (TGlobalMehrspurProjektDateiManager* list = GlobalMehrspurProjektDateiManager())
        list->Get_MehrSpurProjektDatei(FileName, true, false, false);
}

void TFormMehrspurEditor::OpenSoundFile(const QString& FileName) {
    if (TGlobalWaveDateiManager* waves = GlobalWaveDateiManager.load()) {
        // FileName is const, so the wave manager gets a local copy it can take by reference.
        QString name = FileName;
        waves->Get_WaveDatei(name, 0, 0, true);
    }
}

void TFormMehrspurEditor::OpenCurveFile(const QString& FileName) {
    if (TGlobalCurveManager* curves = GlobalCurveManager())
        curves->Get_Curve(FileName);
}

} // namespace marlith
