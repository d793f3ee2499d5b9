// The command edits of the main window.

#include "editor/forms/mainwindow/MainActions_Edit.h"

#include "audio/WaveCommands.h"
#include "core/Globale_Definitionen_Texts.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "timeline/forms/MehrSpurControl.h"
#include "ui/WindowFramework.h"
#include "model/commands/ShowModel_Interfaces.h"

#include <QAction>
#include <exception>
#include <utility>
#include <vector>

namespace marlith {

namespace editactions {
// The command editors by the command class they serve, most derived
// classes before their ancestors.
struct TEditorEntry {
    // Compared with class names letter by letter, so a spelling slip makes the row match nothing.
    const char* CommandClass;
    const char* Editor;
};
constexpr TEditorEntry EditorTable[] = {
    {"TWaveReferenceCommand", "TWaveReferenceCommandEditor"},
    {"TWaveVolumeCommand", "TVolumeCommandEditor"},
    {"TDVEXFlashCommand", "TDVEXFlashCommandEditor"},
    {"TDVEXLampCommand", "TDVEXFadeCommandEditor"},
    {"TDVEXTransportCommand", "TDVEXTransportCommandEditor"},
    {"TDVEXRS232Command", "TDVEXRS232CommandEditor"},
    {"TDVEXIRCommand", "TDVEXIRCommandEditor"},
    {"TControlCommand", "TControlCommandEditor"},
    {"TQuovantaObjectLoadObjectCommand", "TQuovantaObjectLoadObjectCommandEditor"},
    {"TQuovantaGlobalSetCaptureCommandsCommand", "TQuovantaSetCaptureCommandsCommandEditor"},
    {"TKTRWebControlStateCommand", "TQuovantaGlobalWebCommandsCommandEditor"},
    {"TQuovantaModifierLoadObjectCommand", "TQuovantaModifierLoadObjectCommandEditor"},
    {"TQuovantaObjectSetParametersCommand", "TQuovantaObjectSetParametersCommandEditor"},
    {"TQuovantaObjectFadeParametersCommand", "TQuovantaObjectFadeParametersCommandEditor"},
    {"TQuovantaSceneFadeParametersCommand", "TQuovantaSceneFadeParametersCommandEditor"},
    {"TQuovantaLightSetParametersCommand", "TQuovantaLightSetModeCommandEditor"},
    {"TQuovantaFogSetParametersCommand", "TQuovantaFogSetModeCommandEditor"},
    {"TQuovantaShaderFadeAllValuesCommand", "TQuovantaShaderFadeAllParametersCommandEditor"},
    {"TQuovantaShaderSetParametersCommand", "TQuovantaShaderSetParametersCommandEditor"},
    {"TQuovantaInteractivitySettingsCommand", "TInteractivityLimitsCommandEditor"},
    {"TCustomSubTrackFadeValuesCommand", "TCustomSubtrackFadeValuesCommandEditor"},
};

// Climbs from the class itself through its parents until a name matches or no parent is left. A
// null class gives false.
bool IsOrDerivesFrom(TCommandClass Class, const char* Name) {
    for (TCommandClass c = Class; c; c = c->ClassParent())
        if (qstrcmp(c->ClassNameChars(), Name) == 0)
            return true;
    return false;
}

const QString SplitAdjustText = QStringLiteral("Splitting at locatorposition (adjust existing command)");
const QString SplitCreateText = QStringLiteral("Splitting at locatorposition (creating new command)");
} // namespace editactions

using namespace editactions;

// The outer loop runs over the table, not over the ancestors, so the row order decides: a class
// that fits two rows gets the editor of the upper one. New rows for derived classes therefore
// belong above their ancestors. A class without a row in its whole ancestry gets the general
// editor.
QString CommandEditorFor(TCommandClass Class) {
    for (const TEditorEntry& e : EditorTable)
        if (IsOrDerivesFrom(Class, e.CommandClass))
            return QLatin1String(e.Editor);
    return QStringLiteral("TCustomCommandEditor");
}

// Looked up afresh at each call, through the timeline and its project. The result is null when
// either is absent, so each caller has to test it.
TCommandListmanager* TMainEditActions::Manager() const {
    TMehrSpurControlView* c = Timeline();
    TMehrSpurProjekt* p = c ? c->MehrSpurProjekt() : nullptr;
    return p ? p->CommandListManager() : nullptr;
}

bool TMainEditActions::Busy() const {
    return Hooks.Busy ? Hooks.Busy() : IsBusy();
}

// More than a test: it also reports the refusal through the hook, so callers put it after their
// silent checks. Without a timeline it answers true and reports nothing. A false answer therefore
// proves that Timeline() is there, which several edits below rely on.
bool TMainEditActions::Locked() const {
    TMehrSpurControlView* c = Timeline();
    if (!c)
        return true;
    if (c->SpurBearbeitungsModus() != SBM_Locked)
        return false;
    if (Hooks.EditLockedRefused)
        Hooks.EditLockedRefused();
    return true;
}

bool TMainEditActions::Edit_Delete() {
    TCommandListmanager* m = Manager();
    // Locked editing refuses the delete like every other change.
    if (Busy() || !m || Locked())
        return false;
    if (Hooks.FreeCameraSteering && Hooks.FreeCameraSteering())
        return false;
    // With nothing selected the method ends here, before the user is asked anything.
    if (m->SelectedCommandsCount() == 0)
        return false;
    // Asks "All selected commands will be removed!" and records the undo pair.
    m->DeleteAllSelected(true, true);
    // True says that the delete was requested, whatever the user answered.
    return true;
}

bool TMainEditActions::Edit_Cut() {
    if (Busy())
        return false;
    // Opened after the busy test, so that the edit is not refused because of its own scope.
    TBusyScope busy;
    if (Locked() || !Hooks.CutToClipboard)
        return false;
    Hooks.CutToClipboard(Timeline());
    return true;
}

bool TMainEditActions::Edit_Copy() {
    if (Busy())
        return false;
    TBusyScope busy;
    TCommandListmanager* m = Manager();
    if (Locked() || !m || !Hooks.CopyToClipboard)
        return false;
    // The shared lock covers the look at the edited command and the change of selection. It can be
    // refused even with the infinite wait, and then nothing has been changed yet.
    if (!m->Enter_CS_CommandListManager(false, nullptr, CommandListAccess_Infinite))
        return false;
    // A load-object command being edited takes its companions along: they
    // are selected for the copy and get their own selection back after it.
    // The copy writes the clipboard under the exclusive lock, so the shared
    // one is let go meanwhile (an upgrade would be refused).
    TCustomCommand* actual = m->ActualCommand();
    std::vector<std::pair<TCustomCommand*, bool>> companions;
    bool singleMode = false;
    // Companions count only when the actual command is a load-object command and is itself in
    // progress. Otherwise the copy takes the selection as it stands.
    const bool withCompanions = actual && IsOrDerivesFrom(actual->CommandClass(), "TQuovantaObjectLoadObjectCommand") &&
                                m->IsCommandInProgress(actual);
    if (withCompanions) {
        m->MultiSelect = true;
        // The state is read before it is overwritten, so it can be put back after the copy.
        singleMode = Hooks.SingleModeActive && Hooks.SingleModeActive();
        if (Hooks.SetSingleModeChecked)
            Hooks.SetSingleModeChecked(true);
        for (int32_t i = 0; i < m->CommandsInProgressCount(); ++i)
            if (TCustomCommand* c = m->CommandsInProgress(i)) {
                // The old selection is noted before it is changed. With A selected and B not, the
                // list holds A true and B false, both are copied, and B is unselected again
                // afterwards.
                companions.emplace_back(c, c->Selected());
                c->SetSelected(true);
            }
    }
    // Let go on both paths, with or without companions, before the clipboard hook runs.
    m->Leave_CS_CommandListManager(false, nullptr);
    Hooks.CopyToClipboard(Timeline());
    // The shared lock is taken a second time, as the selection is written back.
    if (withCompanions && m->Enter_CS_CommandListManager(false, nullptr, CommandListAccess_Infinite)) {
        for (auto [c, selected] : companions)
            c->SetSelected(selected);
        m->MultiSelect = false;
        if (Hooks.SetSingleModeChecked)
            Hooks.SetSingleModeChecked(singleMode);
        m->Leave_CS_CommandListManager(false, nullptr);
    }
    return true;
}

// Hands each selected load-object command of the two kinds to the reload hook and returns how many
// there were. Rebuild is passed on unchanged. It returns 0 without a project or hook.
int32_t TMainEditActions::Reload_SelectedCommands(bool Rebuild) {
    TCommandListmanager* m = Manager();
    if (!m || !Hooks.ReloadCommand)
        return 0;
    int32_t count = 0;
    TCustomCommand* last = nullptr;
    // The list is walked until no command comes back for the index, so no count is needed.
    for (int32_t i = 0; TCustomCommand* c = m->Commands(i, last); ++i)
        if (c->Selected() && (IsOrDerivesFrom(c->CommandClass(), "TQuovantaObjectLoadObjectCommand") ||
                              IsOrDerivesFrom(c->CommandClass(), "TQuovantaModifierLoadObjectCommand"))) {
            Hooks.ReloadCommand(c, Rebuild);
            ++count;
        }
    return count;
}

// Inserts nothing itself: it puts the timeline into the paste mode, and the clipboard content is
// placed from there.
bool TMainEditActions::Edit_Paste() {
    if (Busy() || Locked())
        return false;
    Timeline()->SetSpurBearbeitungsModus(SBM_PasteClipboard);
    return true;
}

bool TMainEditActions::Edit_GroupUnGroup() {
    TCommandListmanager* m = Manager();
    if (Busy() || !m || Locked())
        return false;
    // Grouping comes first: when the selection could be both grouped and ungrouped, it is grouped.
    // When neither is possible the result is false.
    if (m->CanGroup())
        m->BuildGroup(true);
    else if (m->CanUnGroup())
        m->UnGroup();
    else
        return false;
    return true;
}

// Returns true once the call is made, even if there was no group to dissolve.
bool TMainEditActions::Edit_TotalUngroup() {
    TCommandListmanager* m = Manager();
    if (Busy() || !m || Locked())
        return false;
    m->TotalUnGroup();
    return true;
}

// Does not ask Locked(), so the undo history can be cleared while editing is locked. The timeline
// is tested directly instead, as the hook is given it.
bool TMainEditActions::Edit_ClearUndoRedo() {
    if (Busy() || !Timeline())
        return false;
    if (Hooks.ResetUndo)
        Hooks.ResetUndo(Timeline());
    return true;
}

// Needs neither a project nor a timeline and works while the program is busy.
void TMainEditActions::Edit_Clearclipboard() {
    if (Hooks.ClearClipboard)
        Hooks.ClearClipboard();
}

bool TMainEditActions::EditActualCommand() {
    TCommandListmanager* m = Manager();
    if (!m || Locked())
        return false;
    TCustomCommand* c = m->ActualCommand();
    if (!c || !Hooks.OpenEditor)
        return false;
    // An editor that fails to open is logged, and the method still returns true: the result tells
    // that an opening was tried, not that it succeeded.
    try {
        Hooks.OpenEditor(CommandEditorFor(c->CommandClass()), c);
    } catch (const std::exception& e) {
        if (Hooks.Log)
            Hooks.Log(QString::fromUtf8(e.what()));
    }
    return true;
}

bool TMainEditActions::SaveSelectedAsMacro() {
    TCommandListmanager* m = Manager();
    if (Busy() || !m || m->SelectedCommandsCount() == 0 || !Hooks.ChooseMacroFile)
        return false;
    // The file dialog runs the event loop: a remote command may close the
    // project before it returns; then there is nothing left to save.
    const std::weak_ptr<const void> alive = m->AliveToken();
    // Raised only while the file dialog is open, so that the program counts it among its modal
    // dialogs.
    ++ModalDialogCount;
    const QString name = Hooks.ChooseMacroFile();
    --ModalDialogCount;
    // An empty name means that no file was chosen. The token is needed besides the pointer
    // comparison, because a new manager could lie at the address of a deleted one. The comparison
    // in turn catches a switch to another project whose predecessor still lives.
    if (name.isEmpty() || alive.expired() || Manager() != m)
        return false;
    return Timeline()->MehrSpurProjekt()->SaveMacro(name);
}

bool TMainEditActions::MenuItem_UnmarkCommand() {
    TCommandListmanager* m = Manager();
    TCustomCommand* c = m ? m->ActualCommand() : nullptr;
    if (!c)
        return false;
    // Takes away the selection only; the method does not change which command is the actual one.
    c->SetSelected(false);
    return true;
}

bool TMainEditActions::AutoFadeDown() {
    if (Locked())
        return false;
    // Only switches the timeline's mode, as paste does. Locked() has already made sure that the
    // timeline exists.
    Timeline()->SetSpurBearbeitungsModus(SBM_AutoFadeDown);
    return true;
}

bool TMainEditActions::ZoomCommandToWindow() {
    TCommandListmanager* m = Manager();
    TCustomCommand* c = m ? m->ActualCommand() : nullptr;
    if (!c)
        return false;
    // The second value is a length, not an end time.
    Timeline()->ZoomToPositionBereich(c->StartZeit(), c->Dauer());
    return true;
}

bool TMainEditActions::ScrollToCommand(bool End) {
    TCommandListmanager* m = Manager();
    TCustomCommand* c = m ? m->ActualCommand() : nullptr;
    if (!c)
        return false;
    TMehrSpurControlView* t = Timeline();
    // Centres the start or end of the command by going back half the visible range. With start
    // 10000, duration 4000 and range 6000 the position becomes 7000 for the start and 11000 for
    // the end. Near the beginning of the project the value can be negative.
    t->SetPosition(c->StartZeit() + (End ? c->Dauer() : 0) - t->Bereich() / 2);
    return true;
}

bool TMainEditActions::CanSplitActual_Command() {
    TCommandListmanager* m = Manager();
    TCustomCommand* c = m ? m->ActualCommand() : nullptr;
    if (!c)
        return false;
    const int64_t locator = Timeline()->Locator();
    // Both limits are excluded, since a cut on an edge would leave a part of length zero. For
    // start 1000 and duration 500 the locator may stand from 1001 to 1499.
    return c->StartZeit() < locator && locator < c->StartZeit() + c->Dauer();
}

// Cuts the actual wave clip in two at the locator: the existing command becomes the left part and
// a new one the right part. Each of the two steps has its own pair of undo records. The exclusive
// lock is held from before the checks to the end, so the actual command cannot be swapped between
// test and change.
bool TMainEditActions::SplitWaveReferenceAtLocator() {
    TCommandListmanager* m = Manager();
    if (!m)
        return false;
    if (!m->Enter_CS_CommandListManager(true, nullptr, CommandListAccess_Infinite))
        return false;
    // Gives the lock back on each way out, including the refusals below.
    struct TLeave {
        TCommandListmanager* M;
        ~TLeave() { M->Leave_CS_CommandListManager(true, nullptr); }
    } leave{m};
    if (Locked())
        return false;
    TCustomCommand* actual = m->ActualCommand();
    if (!actual || !actual->CommandClass()->InheritsFrom(TWaveReferenceCommand::Class()) ||
        !CanSplitActual_Command())
        return false;
    // The cast is valid only because the class test above has passed.
    auto* old = static_cast<TWaveReferenceCommand*>(actual);
    TCommandListProject* project = m->MehrSpurProjekt();
    // Without a project the split still works, it just leaves no undo records.
    auto merken = [project](const QString& Text, bool Before, bool AsDeleted) {
        if (project)
            project->UndoManager_Merken(Text, Before, true, AsDeleted);
    };
    // Read once, so that the lengths and positions below all come from the same cut, even if the
    // locator moves.
    const int64_t locator = Timeline()->Locator();
    const int64_t oldStart = old->StartZeit();

    merken(SplitAdjustText, true, false);
    // Must be computed before the left part is shortened. With start 1000, duration 500 and
    // locator 1200 the rest is 300 and the left part keeps 200.
    const int64_t rest = oldStart + old->Dauer() - locator;
    // Saved before it is cleared, as the fade-out belongs to the end of the clip and moves to the
    // right part.
    const int64_t fadeOut = old->FadeOut();
    old->SetFadeOut(0);
    old->SetDauer(locator - oldStart);
    merken(SplitAdjustText, false, false);
    // Clears the old selection, so that the new right part, selected further down, stands alone.
    m->UnSelectAll();

    auto* right = NewCommand<TWaveReferenceCommand>(m);
    right->SetAddress(old->Address());
    right->SetStartZeit(locator);
    right->SetWaveDateiName(old->WaveDateiName());
    // The clip's play-from is a media position: the right half plays on
    // from where the left half stops. While the source's length is not
    // known yet the clip would check the position against nothing and
    // drop it, so the media description takes it as it is.
    const int64_t playFrom = old->PlayFromPosition() + (locator - oldStart);
    // Continuing the example, a clip that played from 300 gives the right part 300 + 200 = 500. A
    // missing informator and one without audio streams are treated alike, as a length that is not
    // known yet.
    TZRL_MediaInformator* streams = right->StreamingMediaDataObject()->MediaInformator();
    if (streams && streams->AudioStreamCount() > 0)
        right->SetPlayFromPosition(playFrom);
    else
        right->StreamingMediaDataObject()->SetPlayFromPos(playFrom);
    right->SetDauer(rest);
    right->SetFadeOut(fadeOut);
    // The cut gets no fade on either side. The left part keeps the original fade-in, which is not
    // touched.
    right->SetFadeIn(0);
    right->SetVolumeL(old->VolumeL());
    right->SetVolumeR(old->VolumeR());
    right->SetSelected(true);
    // The new command already exists when its first record is made, so this record alone is marked
    // as deleted: it stands for the state before the split.
    merken(SplitCreateText, true, true);
    merken(SplitCreateText + QLatin1Char(' '), false, false);
    // Both parts share one address, so this single call repaints the tracks of both.
    Timeline()->Invalidate_TracksOfClassAndAddress(SpurControlClassByName(QStringLiteral("TWaveSpurControl")),
                                                   old->Address());
    return true;
}

// The actions keep a plain pointer to Edit, which must outlive them. The helper takes methods
// without arguments that return bool and drops the result, so a refused edit simply does nothing.
void BindEditActions(TMainActionRegistry& Actions, TMainEditActions& Edit) {
    TMainEditActions* e = &Edit;
    auto bind = [&Actions, e](const char* Name, bool (TMainEditActions::*Fn)()) {
        Actions.Bind(QLatin1String(Name), [e, Fn] { (e->*Fn)(); });
    };
    bind("Action_Edit_Cut", &TMainEditActions::Edit_Cut);
    bind("Action_Edit_Copy", &TMainEditActions::Edit_Copy);
    // Three actions lead to the same copy, so a change to Edit_Copy affects them all.
    bind("Action_Edit_Copy_Alt", &TMainEditActions::Edit_Copy);
    bind("Action_Edit_Copy_AltCtrl", &TMainEditActions::Edit_Copy);
    bind("Action_Edit_Paste", &TMainEditActions::Edit_Paste);
    bind("Action_Edit_Delete", &TMainEditActions::Edit_Delete);
    bind("Action_Edit_Group", &TMainEditActions::Edit_GroupUnGroup);
    bind("Action_Edit_TotalUngroup", &TMainEditActions::Edit_TotalUngroup);
    bind("Action_Edit_ClearUndoRedo", &TMainEditActions::Edit_ClearUndoRedo);
    bind("Action_Edit_SaveAsMacro", &TMainEditActions::SaveSelectedAsMacro);
    // Bound by hand because Edit_Clearclipboard returns nothing and does not fit the helper's
    // method type.
    Actions.Bind(QStringLiteral("Action_Project_Clearclipboard"), [e] { e->Edit_Clearclipboard(); });
}

} // namespace marlith
