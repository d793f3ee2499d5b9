/*
 * Keeps the main window's actions in step with a snapshot of the program state. Run is the entry
 * point: it holds passes at least 200 ms apart, reduces the snapshot to predicates and hands over
 * to Apply. Apply first walks the rule table to enable or disable actions, then sets check marks,
 * captions, hints and images, partly from what the table pass left behind. The setter helpers find
 * actions by name in the registry and write only on a difference. Numeric tags in the registry
 * remember what was last shown, and the constructor seeds several with -1 so that the first pass
 * writes them.
 */
#include "editor/forms/mainwindow/MainActions_Update.h"

#include "editor/forms/mainwindow/MainActions.h"

#include <QAction>

namespace marlith {

// Reduces the raw input to the conditions the rules share. The early return leaves the defaults,
// so with no project open even QuovantaEnabled is false here, whatever the input says.
TActionPredicates ComputeActionPredicates(const TActionStateInput& In) {
    TActionPredicates p;
    if (!In.ProjectOpen)
        return p;
    p.ProjectOpen = true;
    // A show-network client's timeline is held locked.
    p.EditLocked = In.EditMode == SBM_Locked || In.NETClient;
    // Loading or saving blocks editing without counting as a lock: EditLocked stays false then,
    // and the lock actions do not show a lock. The predicates below build on EditAllowed, so it
    // must be set first.
    p.EditAllowed = !In.NETClient && !In.BusyLoadingOrSaving && !p.EditLocked;
    p.SelectionAvailable = p.EditAllowed && In.HasSelection;
    p.CanGroup = p.EditAllowed && In.SelectionGroupable;
    p.CanUngroup = p.EditAllowed && In.SelectionUngroupable;
    p.CanUndo = p.EditAllowed && In.UndoPossible;
    p.CanRedo = p.EditAllowed && In.RedoPossible;
    p.CanCopy = p.EditAllowed && In.CopyPossible;
    p.CanPaste = p.EditAllowed && In.PastePossible;
    // The marked area and the screen state do not depend on EditAllowed, so going to an area or
    // zooming to it stays possible while the timeline is locked.
    p.AreaSet = In.AreaDiffers;
    p.QuovantaEnabled = In.QuovantaEnabled;
    return p;
}

// The table is a function-local static: built on the first call, then shared, so the returned
// reference stays valid between runs. A name the registry does not find is skipped silently by
// SetEnabled, so a misspelt entry shows up only as an action that never changes. Rows are applied
// in order; a name put in two rows would end with the later row's state.
const std::vector<TEnableRuleRow>& ActionEnableRules() {
    using R = TEnableRule;
    // Actions whose enabling needs more than one shared condition, such as the lock, tools, group
    // and VR entries, are not listed here; Apply sets them one by one after the table.
    static const std::vector<TEnableRuleRow> rows{
        {R::Always,
         {"Action_Main_Project", "Action_Project_GlobalSettings", "Action_ID_Add_0", "Action_ID_Add_1",
          "Action_ID_Add_2", "Action_ID_Add_3", "Action_ID_Add_4", "Action_ID_Add_5", "Action_ID_Add_6",
          "Action_ID_Add_7", "Action_ID_Add_8", "Action_ID_Add_9", "Action_Main_Windows",
          "Action_WindowManagerStandard", "Action_WindowManager_Savewindows", "Action_WindowManager_ToolbarMenu",
          "Action_Main_ApplicationStyle", "Action_Main_ApplicationTheme", "Action_Main_Help", "Action_Call_Help",
          "Action_AboutMarlith2", "Action_Main_quovanta", "Action_quovanta_EnableDisable", "Action_ScreenOnly",
          "Action_quovanta_FullscreenResolution", "Action_Screen_FullscreenRefreshrate",
          "Action_Screen_AnitAliasing", "Action_quovanta_Settings"}},
        {R::StartupFinished, {"Action_Project_NewProject", "Action_Project_Openproject"}},
        {R::HistoryAvailable, {"Action_Project_ProjectHistory"}},
        {R::ClipboardClearable, {"Action_Project_Clearclipboard"}},
        {R::ProjectOpen,
         {"Action_Project_Saveproject", "Action_Project_SaveprojectUndoReset", "Action_Project_SaveProjectAs",
          "Action_CloseProject", "Action_Project_CloseAllProjects", "Action_Project_Export",
          "Action_Project_Export_ProjectAsAVIfile", "Action_Project_Export_WavetracksAsWaveFile",
          "Action_Project_Export_CopyProject", "Action_Project_ProjectSettings",
          "Action_Project_ShowProjectInExplorer", "Action_Main_Playback", "Action_MainMenu_Playback",
          "Action_Playback_Start", "Action_Playback_Pause", "Action_Playback_Stop", "Action_Playback_StartPause",
          "Action_Playback_StopPause", "Action_Playback_Continue_Toggle", "Action_Speed_ResetToOne",
          "Action_Speed_Faster", "Action_Speed_Slower", "Action_Playback_Playmode",
          "Action_Playback_Playmode_Normal", "Action_Playback_Playmode_Looparea",
          "Action_Playback_Playmode_Excludearea", "Action_Playback_Scrollmode",
          "Action_Playback_ScrollMode_Noscrolling", "Action_Playback_ScrollMode_Pagescrolling",
          "Action_Playback_ScrollMode_Softscrolling", "Action_ShortCut_GlobalPosition_Next",
          "Action_ShortCut_GlobalPosition_Prev", "Action_Goto_0", "Action_Goto_NextControlCommand",
          "Action_Goto_PrevControlCommand", "Action_Goto_ID", "Action_EditMode_Function_CheckFiltergraphs",
          "Action_Main_Modes", "Action_Modes_ActualEditMode", "Action_Main_Tracks", "Action_Tracks_Zoom",
          "Action_Tracks_Zoom_DoLastZoom", "Action_View_Zoom_01s", "Action_View_Zoom_10min", "Action_View_Zoom_10s",
          "Action_View_Zoom_1min", "Action_View_Zoom_1s", "Action_View_Zoom_1to3", "Action_View_Zoom_All",
          "Action_View_Zoom_In", "Action_View_Zoom_Out", "Action_Tracks_Scroll", "Action_Tracks_Scroll_DoLastScroll",
          "Action_View_Scroll_Locator", "Action_View_Scroll_ScrollTo0", "Action_View_Scroll_ScrollToEndOfProject",
          "Action_Tracks_Size", "Action_Tracks_Size_DoLastSize", "Action_Tracks_Size_Small",
          "Action_Tracks_Size_Normal", "Action_Tracks_Size_Big"}},
        {R::AreaSet,
         {"Action_Goto_AreaStart", "Action_Goto_AreaEnd", "Action_View_Zoom_Area",
          "Action_View_Scroll_ScrollToAreaStart", "Action_View_Scroll_ScrolltoAreaEnd", "Action_Area_Remove"}},
        {R::EditAllowed,
         {"Action_Main_Edit", "Action_ToggleToNextInsertCommandsMode", "Action_Edit_Commands_Insert",
          "Action_Edit_Commands_Insert_DoLastInsert", "Action_Commands_Controltrack",
          "Action_EditMode_InsertControlCommands", "Action_Commands_WaveTrack", "Action_EditMode_Wave_InsertSample",
          "Action_EditMode_Wave_InsertVolumePoints", "Action_Commands_quovantatrack",
          "Action_EditMode_quovanta_InsertSingleCommand", "Action_EditMode_quovanta_InsertGroupOfCommands",
          "Action_EditMode_quovanta_InsertCompleteStatusOfCommands", "Action_Edit_Commands_Select",
          "Action_Edit_Commands_Select_DoLastSelect", "Action_Commands_Select_None", "Action_Commands_Select_All",
          "Action_Commands_Select_WithinMouseRectangle", "Action_Commands_Select_RightOfLocator",
          "Action_Commands_Select_AllWithinMarkedArea", "Action_Edit_Toolfunctions", "Action_Modes_EditparametersMode",
          "Action_EditParametersMode_XRed", "Action_EditParametersMode_YGreen", "Action_EditParametersMode_ZBlue",
          "Action_EditParametersMode_WAlpha", "Action_EditParametersMode_XYZRedGreenBlue", "Action_Modes_Grid",
          "Action_Modes_Grid_Off", "Action_Modes_Grid_ShowOnly", "Action_Modes_Grid_ON",
          "Action_Modes_InsertValuesMode", "Action_Modes_InsertValuesMode_Default",
          "Action_Modes_InsertValuesMode_Actual", "Action_Modes_InsertValuesMode_PrevCommand",
          "Action_Modes_AbsoluteConnection", "Action_Modes_InsertValuesInterpolationMode",
          "Action_Modes_InsertValuesInterpolationMode_PrevCommand", "Action_Modes_InsertValuesInterpolationMode_Linear",
          "Action_Modes_InsertValuesInterpolationMode_Hermite_PrevNext",
          "Action_Modes_InsertValuesInterpolationMode_Hermite_Prev",
          "Action_Modes_InsertValuesInterpolationMode_Hermite_Next",
          "Action_Modes_InsertValuesInterpolationMode_Hermite_Manual", "Action_Modes_SingleMode",
          "Action_Modes_SwapSnapMode", "Action_Modes_SwapXFineMode", "Action_Modes_SwapYFineMode",
          "Action_Tracks_Select", "Action_Tracks_Select_DoLastSelect", "Action_Tracks_Select_All",
          "Action_Tracks_Select_None", "Action_Tracks_Configure", "Action_Tracks_Area", "Action_Tracks_Area_DoLastArea",
          "Action_Area_CreateWithTheMouse", "Action_Area_OverSelectedCommands", "Action_Area_EntireProject",
          "Action_Area_StartTo0", "Action_Area_EndToEndOfProject", "Action_Area_StartToLocator",
          "Action_Area_EndToLocator"}},
        {R::SelectionAvailable,
         {"Action_Edit_SaveAsMacro", "Action_EditMode_Function_StretchSelectedCommands", "Action_View_Zoom_Selected"}},
        {R::CanCopy,
         {"Action_Edit_Cut", "Action_Edit_Copy", "Action_Edit_Copy_Alt", "Action_Edit_Copy_AltCtrl",
          "Action_Edit_Delete"}},
        {R::CanPaste, {"Action_Edit_Paste"}},
        {R::CanUndo, {"Action_Edit_Undo"}},
        {R::CanRedo, {"Action_Edit_Redo"}},
        {R::QuovantaEnabled,
         {"Action_quovanta_Informations", "Action_quovanta_Reload", "Action_quovanta_ReInitialize",
          "Action_quovanta_Screenshot", "Action_quovanta_BrightnessFullscreen",
          "Action_quovanta_BrightnessFullscreen_Default", "Action_quovanta_BrightnessFullscreen_Increase",
          "Action_quovanta_BrightnessFullscreen_Decrease", "Action_quovanta_Fullscreen", "Action_quovanta_StayonTop",
          "Action_quovanta_FreeCameraMode_Toggle", "Action_quovanta_Toggle_BlackScreen",
          "Action_quovanta_Toggle_FreezeScreen", "Action_Screen_FreezeScreenBegin", "Action_quovanta_ActualCamera",
          "Action_quovanta_ActualCamera_EnabledSyncronizedToProject", "Action_quovanta_ActualCamera_FreeCameraMode",
          "Action_quovanta_ActualCamera_ToInitialPosition", "Action_quovanta_AllCamerasDefault",
          "Action_quovanta_SoftedgeSettings"}},
        {R::Multihead,
         {"Action_quovanta_Multihead", "Action_quovanta_D3DMultihead", "Action_quovanta_WindowedMultihead",
          "Action_Multihead_HeadsToShow", "Action_quovanta_MultiheadPreset", "Action_quovanta_Managepresets"}},
        {R::GlobalWarp, {"Action_Screen_GlobalWarp_Enabled", "Action_Screen_GlobalWarp_Name", "Action_Screen_GlobalWarp_Edit"}},
        {R::OutputVisible, {"Action_quovanta_MaximizeToDesktop"}},
        {R::XFinePanel, {"Action_Modes_XFine_Increment", "Action_Modes_XFine_Decrement", "Action_Modes_XFine_Reset"}},
        {R::YFinePanel, {"Action_Modes_YFine_Increment", "Action_Modes_YFine_Decrement", "Action_Modes_YFine_Reset"}},
    };
    return rows;
}

// Evaluates one rule. Most rules return a ready predicate; the others read the raw input, because
// their condition does not depend on an open project or adds a detail that one rule alone needs.
bool EnableRuleHolds(TEnableRule Rule, const TActionPredicates& P, const TActionStateInput& In) {
    switch (Rule) {
    case TEnableRule::Always:
        return true;
    case TEnableRule::StartupFinished:
        return In.StartupFinished;
    case TEnableRule::HistoryAvailable:
        // A filled history is not enough: while the program is still starting, the entry stays
        // disabled like the new and open project entries.
        return In.StartupFinished && In.HistoryNotEmpty;
    case TEnableRule::ClipboardClearable:
        return In.ClipboardClearable;
    case TEnableRule::ProjectOpen:
        return P.ProjectOpen;
    case TEnableRule::AreaSet:
        return P.AreaSet;
    case TEnableRule::EditAllowed:
        return P.EditAllowed;
    case TEnableRule::SelectionAvailable:
        return P.SelectionAvailable;
    case TEnableRule::CanCopy:
        return P.CanCopy;
    case TEnableRule::CanPaste:
        return P.CanPaste;
    case TEnableRule::CanUndo:
        return P.CanUndo;
    case TEnableRule::CanRedo:
        return P.CanRedo;
    case TEnableRule::QuovantaEnabled:
        return P.QuovantaEnabled;
    case TEnableRule::XFinePanel:
        // The fine-step actions need both the fine mode itself and the right to edit, so locking
        // the timeline disables them even with the mode left on.
        return In.XFineMode && P.EditAllowed;
    case TEnableRule::YFinePanel:
        return In.YFineMode && P.EditAllowed;
    case TEnableRule::Multihead:
        // P.QuovantaEnabled already implies an open project, so closing the project disables the
        // multi-head entries too.
        return P.QuovantaEnabled && !In.MultiheadServerMode;
    case TEnableRule::GlobalWarp:
        // Looks only at the multi-head switch, so the warp entries can be enabled with no project
        // open.
        return !In.MultiheadOn;
    case TEnableRule::OutputVisible:
        return In.OutputVisible;
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets
    // compilers warn when a new rule is added without a case here; until then its actions would
    // stay disabled.
    return false;
}

// Keeps a reference to the registry, which must therefore outlive the updater.
TMainActionUpdater::TMainActionUpdater(TMainActionRegistry& Registry) : FRegistry(Registry) {
    // Forces the first run to write the value-insert, interpolation and
    // grid states.
    FRegistry.SetTag(QStringLiteral("Action_Modes_InsertValuesMode"), -1);
    FRegistry.SetTag(QStringLiteral("Action_Modes_InsertValuesInterpolationMode"), -1);
    FRegistry.SetTag(QStringLiteral("Action_Modes_EditparametersMode"), -1);
    FRegistry.SetTag(QStringLiteral("Action_Modes_Grid"), -1);
    // Apply tests this tag for being negative and sets it to 0 once the toggle's hint has been
    // written.
    FRegistry.SetTag(QStringLiteral("Action_Playback_Continue_Toggle"), -1);
    // With -1 stored, a count of 0 also differs on the first run, so the hint "0 steps stored" is
    // written even for an empty history.
    FRegistry.SetTag(QStringLiteral("Action_Edit_Undo"), -1);
    FRegistry.SetTag(QStringLiteral("Action_Edit_Redo"), -1);
    FRegistry.SetTag(QStringLiteral("Action_quovanta_BrightnessFullscreen"), -1);
}

QString TMainActionUpdater::VRResetEyesHint() {
    return QStringLiteral("Reset the VR head set's eye views to the current head position");
}

QString TMainActionUpdater::VRResetEyesUnavailableHint() {
    return QStringLiteral("Disabled: no VR head set is active (VR needs the VR helper library and a multi-head "
                          "preset with VR on)");
}

QString TMainActionUpdater::MultiheadCaption(bool Enabled) {
    return Enabled ? QStringLiteral("Multihead") : QStringLiteral("Multihead (disabled by KTR-NET Server!)");
}

// Sets the enabled state of a named action, with the registry's disabled reason taking precedence:
// for an action that has one, true is turned into false, whichever rule asked for it.
void TMainActionUpdater::SetEnabled(const char* Name, bool Value) {
    QAction* a = FRegistry.Action(QLatin1String(Name));
    // An action this program cannot carry out stays disabled.
    if (a && !TMainActionRegistry::DisabledReason(a).isEmpty())
        Value = false;
    // The action is touched only when its state differs, since a pass can come five times a second
    // over the whole table.
    if (a && a->isEnabled() != Value)
        a->setEnabled(Value);
}

void TMainActionUpdater::SetChecked(const char* Name, bool Value) {
    QAction* a = FRegistry.Action(QLatin1String(Name));
    if (!a)
        return;
    // An action that is not checkable does not report itself as checked, so it must become
    // checkable before the comparison and the write below.
    if (!a->isCheckable())
        a->setCheckable(true);
    // setChecked emits toggled but not triggered, so handlers connected to triggered do not run
    // when the display is brought up to date here.
    if (a->isChecked() != Value)
        a->setChecked(Value);
}

void TMainActionUpdater::SetCaption(const char* Name, const QString& Value) {
    if (QAction* a = FRegistry.Action(QLatin1String(Name)); a && a->text() != Value)
        a->setText(Value);
}

// The status tip alone decides whether to write; status tip and tool tip are then set together to
// the same text.
void TMainActionUpdater::SetHint(const char* Name, const QString& Value) {
    if (QAction* a = FRegistry.Action(QLatin1String(Name)); a && a->statusTip() != Value) {
        a->setStatusTip(Value);
        a->setToolTip(Value);
    }
}

bool TMainActionUpdater::Run(int64_t Now, const TActionStateInput& In, bool Busy) {
    // Now is in milliseconds on the caller's clock. With NextIdleAction at 1000, a call at 1150
    // returns false and one at 1200 runs. As the field starts at 0, the first run needs Now to be
    // at least 200.
    if (Now - NextIdleAction < 200)
        return false;
    // A busy call changes neither the actions nor the predicates, so Predicates() keeps returning
    // the last finished run's values. It still moves the gate and returns true, so the next
    // attempt waits another 200 ms; FinishedRuns tells the two kinds of run apart.
    if (!Busy) {
        FPredicates = ComputeActionPredicates(In);
        Apply(In);
        ++FinishedRuns;
    }
    NextIdleAction = Now;
    return true;
}

void TMainActionUpdater::Apply(const TActionStateInput& In) {
    const TActionPredicates& p = FPredicates;
    // This pass must come first: the playback copies and the grid hint further down read the
    // enabled state it leaves on the actions.
    for (const TEnableRuleRow& row : ActionEnableRules()) {
        const bool on = EnableRuleHolds(row.Rule, p, In);
        for (const char* name : row.Actions)
            SetEnabled(name, on);
    }

    // ----- screen -----
    SetChecked("Action_quovanta_EnableDisable", In.QuovantaEnabled);
    SetChecked("Action_quovanta_Informations", In.InfoOverlay);
    SetChecked("Action_quovanta_Fullscreen", In.Fullscreen);
    SetChecked("Action_quovanta_StayonTop", In.StayOnTop);
    SetChecked("Action_Screen_NoBorders_Windowed", In.NoBordersWindowed);
    SetChecked("Action_Screen_NoBorders_Maximized", In.NoBordersMaximized);
    SetChecked("Action_quovanta_MaximizeToDesktop", In.MaximizeToDesktop);
    SetChecked("Action_Screen_Maximized", In.OutputMaximized);
    SetChecked("Action_quovanta_FreeCameraMode_Toggle", In.UserControlsCamera);
    SetChecked("Action_quovanta_Toggle_BlackScreen", In.BlackScreen);
    SetChecked("Action_quovanta_Toggle_FreezeScreen", In.FreezeInProgress);
    SetChecked("Action_Screen_FreezeScreenBegin", In.FreezeInProgress);
    SetChecked("Action_quovanta_ActualCamera_EnabledSyncronizedToProject", In.CameraSynchronized);
    SetChecked("Action_quovanta_ActualCamera_FreeCameraMode", In.CameraFree);
    SetChecked("Action_quovanta_ActualCamera_ToInitialPosition", In.CameraAtInitialPosition);
    SetChecked("Action_quovanta_AllCamerasDefault", In.NoCameraFree);
    SetChecked("Action_quovanta_Multihead", In.MultiheadOn);
    SetChecked("Action_quovanta_D3DMultihead", In.D3DMultihead);
    SetChecked("Action_quovanta_WindowedMultihead", In.WindowedMultihead);
    SetChecked("Action_Screen_KeepAspectRatio", In.KeepAspectRatio);
    SetChecked("Action_Screen_StretchToScreen", In.StretchToScreen);
    // The eyes can be reset only while a VR head set shows the output; the
    // hint says why the entry is disabled otherwise.
    SetEnabled("Action_Screen_VR_Reset_Eyes", In.VRActive);
    SetHint("Action_Screen_VR_Reset_Eyes", In.VRActive ? VRResetEyesHint() : VRResetEyesUnavailableHint());
    SetChecked("Action_Screen_GlobalWarp_Enabled", In.GlobalWarpOn);
    // The tag holds the brightness last shown, so the caption is built only on a change. With the
    // tag at -1 and a brightness of 20, the caption becomes "Fullscreen Brightness (20)" and the
    // next run skips the block.
    if (FRegistry.Tag(QStringLiteral("Action_quovanta_BrightnessFullscreen")) != In.Brightness) {
        FRegistry.SetTag(QStringLiteral("Action_quovanta_BrightnessFullscreen"), In.Brightness);
        SetCaption("Action_quovanta_BrightnessFullscreen",
                   QStringLiteral("Fullscreen Brightness (") + QString::number(In.Brightness) + QLatin1Char(')'));
    }
    // The address is text and tags are numbers, so the action's data serves as the cache here
    // instead of its tag.
    if (QAction* camera = FRegistry.Action(QStringLiteral("Action_quovanta_ActualCamera"));
        camera && camera->data().toString() != In.CameraAddress) {
        camera->setData(In.CameraAddress);
        camera->setText(QStringLiteral("Actual camera [") + In.CameraAddress + QLatin1Char(']'));
    }
    {
        // Asks the same rule as the table row, so the caption follows the condition that enables
        // the action. The tag stores 1 for enabled and 2 for disabled.
        const bool enabled = EnableRuleHolds(TEnableRule::Multihead, p, In);
        const double tag = enabled ? 1 : 2;
        if (FRegistry.Tag(QStringLiteral("Action_quovanta_Multihead")) != tag) {
            FRegistry.SetTag(QStringLiteral("Action_quovanta_Multihead"), tag);
            SetCaption("Action_quovanta_Multihead", MultiheadCaption(enabled));
        }
    }
    SetCaption("Action_Screen_GlobalWarp_Name", QStringLiteral("[ ") + In.GlobalWarpName + QStringLiteral(" ]"));

    // ----- information modes (the main actions' tags are the modes) -----
    {
        // These two tags are input, not a cache: they are read here and not written. A header tag
        // of 2 checks the main action and Comments and unchecks OFF and Data.
        const double header = FRegistry.Tag(QStringLiteral("Action_InformationsMode_Headerpanel_Main"));
        SetChecked("Action_InformationsMode_Headerpanel_Main", header != 0);
        SetChecked("Action_InformationsMode_Headerpanel_OFF", header == 0);
        SetChecked("Action_InformationsMode_Headerpanel_Data", header == 1);
        SetChecked("Action_InformationsMode_Headerpanel_Comments", header == 2);
        const double track = FRegistry.Tag(QStringLiteral("Action_InformationsMode_Track_Main"));
        SetChecked("Action_InformationsMode_Track_Main", track != 0);
        SetChecked("Action_InformationsMode_Track_OFF", track == 0);
        SetChecked("Action_InformationsMode_Track_Data", track == 1);
    }

    // ----- playback state -----
    SetChecked("Action_Playback_Stop", In.PlayerStatus == msStopped);
    SetChecked("Action_Playback_Pause", In.PlayerStatus == msPaused);
    SetChecked("Action_Playback_Start", In.PlayerStatus == msPlaying);
    // Each playback action has a twin with "_NoIcon" added to its name, such as
    // Action_Playback_Start_NoIcon. The twins appear in no rule row; they copy enabled and checked
    // state from the base action, so this loop must stay after the table pass and the three check
    // marks above.
    for (const char* base : {"Action_Playback_Start", "Action_Playback_Pause", "Action_Playback_Stop"}) {
        QAction* from = FRegistry.Action(QLatin1String(base));
        QAction* to = FRegistry.Action(QLatin1String(base) + QStringLiteral("_NoIcon"));
        if (from && to) {
            to->setEnabled(from->isEnabled());
            to->setCheckable(true);
            to->setChecked(from->isChecked());
        }
    }
    if (QAction* toggle = FRegistry.Action(QStringLiteral("Action_Playback_Continue_Toggle"))) {
        // Compares with the real check mark rather than a cached value, so a toggle flipped
        // without the program's flag following is set back on the next run. The hint is borrowed
        // from the ON or OFF action that matches the flag.
        if (toggle->isChecked() != In.ContinueFlag || FRegistry.Tag(toggle) < 0) {
            FRegistry.SetTag(toggle, 0);
            SetChecked("Action_Playback_Continue_Toggle", In.ContinueFlag);
            if (QAction* src = FRegistry.Action(In.ContinueFlag ? QStringLiteral("Action_Playback_Continue_ON")
                                                                : QStringLiteral("Action_Playback_Continue_OFF")))
                SetHint("Action_Playback_Continue_Toggle", src->statusTip());
        }
    }
    // Exactly one of the two states is shown: with the tools locked, Lock is checked and disabled
    // while UnLock is unchecked and enabled, and the reverse when unlocked.
    SetChecked("Action_Global_Tools_Lock", In.ToolsLocked);
    SetChecked("Action_Global_Tools_UnLock", !In.ToolsLocked);
    SetEnabled("Action_Global_Tools_Lock", !In.ToolsLocked);
    SetEnabled("Action_Global_Tools_UnLock", In.ToolsLocked);

    // ----- edit lock -----
    SetEnabled("Action_EditMode_UnLock", p.ProjectOpen && In.EditMode != SBM_Normal);
    // Follows EditAllowed, not the negated lock, so while a project loads or saves in normal mode
    // neither UnLock nor Lock is checked.
    SetChecked("Action_EditMode_UnLock", p.EditAllowed);
    SetChecked("Action_EditMode_Lock", p.EditLocked);
    // For a show-network client EditLocked is true in every edit mode, so Lock shows as checked
    // but cannot be triggered.
    SetEnabled("Action_EditMode_Lock", p.ProjectOpen && !p.EditLocked);
    SetEnabled("Action_EditMode_LockChangingPassword", p.ProjectOpen && !p.EditLocked);
    SetChecked("Action_EditMode_LockChangingPassword", p.EditLocked);

    // ----- editing -----
    for (auto [name, count] : {std::pair{"Action_Edit_Undo", In.UndoCount}, std::pair{"Action_Edit_Redo", In.RedoCount}}) {
        // The tag caches the raw count, so the hint text is rebuilt only when the number of stored
        // entries changes.
        if (FRegistry.Tag(QLatin1String(name)) != count) {
            FRegistry.SetTag(QLatin1String(name), count);
            // Compares the text, because equal string literals need not share one address.
            const bool undo = QLatin1String(name) == QLatin1String("Action_Edit_Undo");
            // Two stored entries make one step for the user: a count of 6 reads "3 steps stored".
            SetHint(name, (undo ? QStringLiteral("Undo the last editing\r\n") : QStringLiteral("Redo the last editing\r\n")) +
                              QString::number(count / 2) + QStringLiteral(" steps stored"));
        }
    }
    {
        // The three group actions are enabled together as soon as the selection can be either
        // grouped or ungrouped.
        const bool any = p.CanGroup || p.CanUngroup;
        for (const char* name : {"Action_Edit_GroupCommands", "Action_Edit_Group", "Action_Edit_TotalUngroup"})
            SetEnabled(name, any);
        // The check mark means the selection can only be ungrouped. A selection that allows both
        // stays unchecked.
        SetChecked("Action_Edit_Group", !p.CanGroup && p.CanUngroup);
    }
    const TSBMModus mode = In.EditMode;
    SetChecked("Action_EditMode_Wave_InsertSample", mode == SBM_InsertWaveSample);
    SetChecked("Action_EditMode_Wave_InsertVolumePoints", mode == SBM_InsertWaveVolumePoints);
    SetChecked("Action_EditMode_quovanta_InsertSingleCommand", mode == SBM_InsertSubTrackCommands_Single);
    SetChecked("Action_EditMode_quovanta_InsertGroupOfCommands", mode == SBM_InsertSubtrackCommands_Group);
    SetChecked("Action_EditMode_quovanta_InsertCompleteStatusOfCommands", mode == SBM_InsertSubtrackCommands_Complete);
    // Any mode other than normal counts here, so a locked timeline also checks this action.
    SetChecked("Action_Modes_ActualEditMode", p.ProjectOpen && mode != SBM_Normal);

    // Each tuple holds the action's name, the image index for checked and the one for unchecked.
    // For the single and snap modes the check mark is only read; this update does not set it.
    for (auto [name, on, off] : {std::tuple{"Action_Modes_SingleMode", 28, 27}, std::tuple{"Action_Modes_SwapSnapMode", 69, 68},
                                 std::tuple{"Action_Modes_SwapXFineMode", 72, 71},
                                 std::tuple{"Action_Modes_SwapYFineMode", 74, 73}}) {
        QAction* a = FRegistry.Action(QLatin1String(name));
        if (a)
            FRegistry.SetImageIndex(QLatin1String(name), a->isChecked() ? on : off);
    }
    SetChecked("Action_Modes_SwapXFineMode", In.XFineMode);
    SetChecked("Action_Modes_SwapYFineMode", In.YFineMode);
    SetChecked("Action_Mode_Presenter", In.Presenter);
    SetChecked("Action_Mode_PresenterModeAlwaysToggleESCF5", In.PresenterAlways);

    // Value-insert mode: the action shows its sub-action's image and hint.
    InsertValuesModeWasReset = false;
    // An unknown mode falls back to the default and raises the flag. Mode 7 gives value 0, the
    // default's hint and image, and tag 0; since 7 still differs from 0, this repeats on each
    // finished run until the owner sets its mode to 0. The flag is cleared at the start of each
    // Apply, so it has to be read before the next finished run.
    if (FRegistry.Tag(QStringLiteral("Action_Modes_InsertValuesMode")) != In.InsertValuesMode) {
        int value = In.InsertValuesMode;
        const char* sub = "Action_Modes_InsertValuesMode_Default";
        if (value == 1)
            sub = "Action_Modes_InsertValuesMode_Actual";
        else if (value == 2)
            sub = "Action_Modes_InsertValuesMode_PrevCommand";
        else if (value != 0) {
            value = 0;
            InsertValuesModeWasReset = true;
        }
        // Stores the corrected value, not the input, so that an owner which resets its mode to 0
        // finds the tag already matching.
        FRegistry.SetTag(QStringLiteral("Action_Modes_InsertValuesMode"), value);
        if (QAction* s = FRegistry.Action(QLatin1String(sub))) {
            SetHint("Action_Modes_InsertValuesMode", s->statusTip());
            FRegistry.SetImageIndex(QStringLiteral("Action_Modes_InsertValuesMode"),
                                    FRegistry.ImageIndex(QLatin1String(sub)));
        }
        SetChecked("Action_Modes_InsertValuesMode", value != 0);
    }
    if (FRegistry.Tag(QStringLiteral("Action_Modes_InsertValuesInterpolationMode")) != In.InterpolationMode) {
        // The position in the array is the mode number: 1 is Linear, 3 is Hermite_Prev. The order
        // must match the mode values, and the bound of 6 below must match the array's length.
        static const char* const subs[] = {"Action_Modes_InsertValuesInterpolationMode_PrevCommand",
                                           "Action_Modes_InsertValuesInterpolationMode_Linear",
                                           "Action_Modes_InsertValuesInterpolationMode_Hermite_PrevNext",
                                           "Action_Modes_InsertValuesInterpolationMode_Hermite_Prev",
                                           "Action_Modes_InsertValuesInterpolationMode_Hermite_Next",
                                           "Action_Modes_InsertValuesInterpolationMode_Hermite_Manual"};
        FRegistry.SetTag(QStringLiteral("Action_Modes_InsertValuesInterpolationMode"), In.InterpolationMode);
        // A mode outside 0 to 5 is stored in the tag but leaves the previous hint and image in
        // place.
        if (In.InterpolationMode >= 0 && In.InterpolationMode < 6)
            if (QAction* s = FRegistry.Action(QLatin1String(subs[In.InterpolationMode]))) {
                SetHint("Action_Modes_InsertValuesInterpolationMode", s->statusTip());
                FRegistry.SetImageIndex(QStringLiteral("Action_Modes_InsertValuesInterpolationMode"),
                                        FRegistry.ImageIndex(QLatin1String(subs[In.InterpolationMode])));
            }
        // Mode 1, linear, is the one shown as unchecked.
        SetChecked("Action_Modes_InsertValuesInterpolationMode", In.InterpolationMode != 1);
    }

    // Grid: the hint follows length and offset, the image every sub-mode.
    if (QAction* grid = FRegistry.Action(QStringLiteral("Action_Modes_Grid"))) {
        const double sum = In.GridLength + In.GridOffset;
        // The hint is rebuilt only while the grid action is enabled. A change made while editing
        // is not allowed is picked up by the first run after it is allowed again, because
        // GridHintTag still holds the old sum.
        if (grid->isEnabled() && sum != GridHintTag) {
            GridHintTag = sum;
            ++GridHintRebuilds;
            SetHint("Action_Modes_Grid",
                    QStringLiteral("Grid  [") + FRegistry.ShortCutDisplay(QStringLiteral("Action_Modes_Grid")) +
                        QStringLiteral("]\r\n = ") + In.GridLengthText + QStringLiteral(" (+ ") + In.GridOffsetText +
                        QStringLiteral(" offset)\r\nOFF: Hide grid\r\nShow only: Draw grid (if 'Zoom' is close "
                                       "enough)\r\nON: Show grid and always snap to it\r\n(Change GRID-values within "
                                       "the 2 windows at the bottom)"));
            // Marks the grid as outdated, so a new length or offset also reaches the block below
            // and its OnGridChanged call, even with the mode unchanged.
            FRegistry.SetTag(grid, -1);
        }
        // FLastGridMode starts at -1, so the first run treats any of the modes 0 to 2 as a change.
        if (In.GridMode != FLastGridMode) {
            FLastGridMode = In.GridMode;
            FRegistry.SetTag(grid, -1);
        }
        // The tag works as a flag here: 0 means up to date, anything else asks for a refresh. It
        // is cleared first, before the callback at the end of the block runs.
        if (FRegistry.Tag(grid) != 0) {
            FRegistry.SetTag(grid, 0);
            SetChecked("Action_Modes_Grid", In.GridMode != 0);
            static const char* const subs[] = {"Action_Modes_Grid_Off", "Action_Modes_Grid_ShowOnly",
                                               "Action_Modes_Grid_ON"};
            // An index outside the three sub-modes would read past the array, so such a mode is
            // treated as 0: a GridMode of 5 checks Off and shows its image.
            const int m = In.GridMode >= 0 && In.GridMode <= 2 ? In.GridMode : 0;
            for (int i = 0; i < 3; ++i)
                SetChecked(subs[i], i == m);
            FRegistry.SetImageIndex(QStringLiteral("Action_Modes_Grid"), FRegistry.ImageIndex(QLatin1String(subs[m])));
            // Calling an empty std::function throws, so an owner that sets no callback is skipped.
            // The callback runs inside Run, before NextIdleAction has moved, so a call to Run from
            // within it would pass the 200 ms gate again.
            if (OnGridChanged)
                OnGridChanged();
        }
    }
}

} // namespace marlith
