// The main window's parts around the timeline: the zoom and scroll
// commands, the edit-mode display, the key routing of the whole program,
// the editing modes, the tracks configurator, the display-change handler
// and the end-of-session handlers.

#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/MainThread.h"
#include "editor/forms/tools/ConfigurateTracks.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/KeyRouting.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/mainwindow/MainActions_View.h"
#include "editor/forms/mainwindow/MainApplicationEvents.h"
#include "editor/forms/mainwindow/MainEditModes.h"
#include "editor/forms/mainwindow/MainTimeFields.h"
#include "editor/forms/mainwindow/MainTimelineView.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/commands/SubTrack_Commands.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "timeline/forms/CustomSpurControl.h"
#include "timeline/forms/MehrSpurControl.h"
#include "ui/WindowFramework.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <algorithm>
#include <climits>
#include <cmath>

namespace marlith {

namespace {
// Finds the command-list manager through the control and its project. Null means that there is no
// control or no project, so callers have to cope with null before touching any command.
TCommandListmanager* TimelineCommandListManager(TMehrSpurControlView* C) {
    TMehrSpurProjekt* p = C ? C->MehrSpurProjekt() : nullptr;
    return p ? p->CommandListManager() : nullptr;
}

// The project's command-list lock; the manager bounds every wait and logs
// a refusal.
bool EnterTimelineLock(TMehrSpurControlView* C, bool Exclusive) {
    // With no manager there is nothing to guard, so entering counts as a success and the caller
    // goes on. The wait argument asks for no limit of its own.
    TCommandListmanager* m = TimelineCommandListManager(C);
    return !m || m->Enter_CS_CommandListManager(Exclusive, nullptr, CommandListAccess_Infinite);
}
// Undoes EnterTimelineLock and must get the same Exclusive value. With no manager it does nothing,
// which matches the entry that succeeded without taking a lock.
void LeaveTimelineLock(TMehrSpurControlView* C, bool Exclusive) {
    if (TCommandListmanager* m = TimelineCommandListManager(C))
        m->Leave_CS_CommandListManager(Exclusive, nullptr);
}
} // namespace

// Creates the helper objects for zoom, time fields, tracks configurator and key routing, and binds
// the actions that use them. The hooks look up the control and the media manager at each call
// instead of keeping pointers, so they follow a change of either and cope with its absence.
// AreaAnzeige, TimelineCommands and ConfigurateTracksDLG dereference these objects unchecked, so
// this has to run before them.
void TFormMehrspurEditor::InstallTimelineParts() {
    // Turns the out-parameter style of AssignedMehrSpurControl into a plain pointer that is null
    // when no control is assigned. It is copied into many hooks below, so each of them has to test
    // the result.
    auto control = [this]() -> TMehrSpurControlView* {
        TMehrSpurControlView* c = nullptr;
        return AssignedMehrSpurControl(c) ? c : nullptr;
    };
    auto bind = [this](const char* Name, std::function<void()> Fn) {
        FActions->Bind(QLatin1String(Name), std::move(Fn));
    };
    auto action = [this](const char* Name) { return FActions->Action(QLatin1String(Name)); };

    // ----- zoom and scroll -----
    FTimelineCommands = std::make_unique<TMainTimelineCommands>(control);
    // A reference, not a copy: the assignments below fill the hooks of the object that already
    // exists. The time fields and the configurator work the other way round and get a finished
    // hook set in their constructor.
    TTimelineCommandHooks& h = FTimelineCommands->Hooks;
    // Zoom and scroll ask for the non-exclusive lock. The leave hook has to pass the same false,
    // or entry and exit would not match.
    h.EnterLock = [](TMehrSpurControlView* C) { return EnterTimelineLock(C, false); };
    h.LeaveLock = [](TMehrSpurControlView* C) { LeaveTimelineLock(C, false); };
    // Start and End are written only when a command is selected. On false they keep the caller's
    // values and must not be read as a selection.
    h.SelectedCommand = [](TMehrSpurControlView* C, int64_t& Start, int64_t& End) {
        TCommandListmanager* m = TimelineCommandListManager(C);
        TCustomCommand* cmd = m ? m->SelectedCommand() : nullptr;
        if (!cmd)
            return false;
        Start = cmd->StartZeit();
        End = cmd->MaxPosition();
        return true;
    };
    // Without a media manager a fixed factor of 10000 positions per millisecond is used, so 250 ms
    // becomes 2500000.
    h.MSToPosition = [](int64_t MS) {
        TGlobalMediaManager* gmm = GlobalMediaManager();
        return gmm ? gmm->MSToPosition(MS) : MS * 10000;
    };
    h.ScrollDone = [this](const QString& Name) {
        QAction* repeat = FActions->Action(QStringLiteral("Action_Tracks_Scroll_DoLastScroll"));
        QAction* source = FActions->Action(Name);
        if (!repeat || !source)
            return;
        FActions->SetImageIndex(QStringLiteral("Action_Tracks_Scroll_DoLastScroll"), FActions->ImageIndex(Name));
        SetActionHintFrom(repeat, source, false, true);
        FActions->Bind(QStringLiteral("Action_Tracks_Scroll_DoLastScroll"), [source] { source->trigger(); });
    };
    h.Log = [](const QString& Line) { LogEditorMessage(Line); };
    // ExecutingbyShortCut is asked when the action fires, not here. The key router it reads is
    // created further down, and until then the answer is false.
    bind("Action_View_Zoom_In", [this] { FTimelineCommands->Zoom_In(ExecutingbyShortCut()); });
    bind("Action_View_Zoom_Out", [this] { FTimelineCommands->Zoom_Out(ExecutingbyShortCut()); });
    bind("Action_View_Zoom_1to3", [this] { FTimelineCommands->Zoom_1To(3); });
    // Each pair gives an action name and the span in milliseconds, so the 1min action zooms to
    // 60000. The init-capture ms = ms copies the value into the handler, because capturing a
    // structured binding directly is not allowed before C++20.
    for (auto [name, ms] : {std::pair{"Action_View_Zoom_10min", 600000}, std::pair{"Action_View_Zoom_1min", 60000},
                            std::pair{"Action_View_Zoom_10s", 10000}, std::pair{"Action_View_Zoom_1s", 1000},
                            std::pair{"Action_View_Zoom_01s", 100}})
        bind(name, [this, ms = ms] { FTimelineCommands->Zoom_ToMS(ms, false); });
    bind("Action_View_Scroll_ScrollTo0", [this] { FTimelineCommands->Scroll_Anfang(); });
    bind("Action_View_Scroll_ScrollToEndOfProject", [this] { FTimelineCommands->Scroll_Ende(); });
    bind("Action_View_Scroll_ScrollToAreaStart", [this] { FTimelineCommands->Scroll_AreaStart(); });
    bind("Action_View_Scroll_ScrolltoAreaEnd", [this] { FTimelineCommands->Scroll_AreaStop(); });

    InstallShowActions();
    InstallRemainingActions();

    // ----- the editing modes -----
    auto gmm = [] { return GlobalMediaManager(); };
    // One handler serves three actions through the sign of Step: positive increases, negative
    // decreases, and zero resets to the length of 100 ms. The increase and decrease work with a
    // step of 50 ms, converted to positions by the media manager. Without a manager nothing
    // changes.
    auto xfine = [this, gmm](int Step) {
        TGlobalMediaManager* m = gmm();
        if (!m)
            return;
        const double s = double(m->MSToPosition(int64_t(50)));
        const double l = m->GetXFine_Length();
        m->SetXFine_Length(Step > 0 ? XFineIncreased(l, s) : Step < 0 ? XFineDecreased(l, s)
                                                                      : double(m->MSToPosition(int64_t(100))));
        // The length changed without going through the edit field, so its tag is made invalid,
        // just as a full update of the time displays does.
        MouseUpDownEdit_XFine_Tag = XFineTagInvalid;
    };
    bind("Action_Modes_XFine_Increment", [xfine] { xfine(1); });
    bind("Action_Modes_XFine_Decrement", [xfine] { xfine(-1); });
    bind("Action_Modes_XFine_Reset", [xfine] { xfine(0); });
    // Same scheme as the X fine handler, but the value is a multiplier, so no time conversion is
    // needed and zero sets the fixed reset value.
    auto yfine = [this, gmm](int Step) {
        TGlobalMediaManager* m = gmm();
        if (!m)
            return;
        const double f = m->GetYFine_Multiplikator();
        m->SetYFine_Multiplikator(Step > 0 ? YFineIncreased(f) : Step < 0 ? YFineDecreased(f) : YFineResetValue);
        MouseUpDownEdit_YFine_Tag = YFineTagInvalid();
    };
    bind("Action_Modes_YFine_Increment", [yfine] { yfine(1); });
    bind("Action_Modes_YFine_Decrement", [yfine] { yfine(-1); });
    bind("Action_Modes_YFine_Reset", [yfine] { yfine(0); });

    auto editParams = [this, gmm, action](TEditParametersMode Mode) {
        // A mode change is ignored while a popup is open. The cycling handlers below keep the same
        // rule.
        if (MenuLoopActive())
            return;
        if (TGlobalMediaManager* m = gmm())
            m->SetEditParametersMode(Mode);
        (void)action;
    };
    bind("Action_EditParametersMode_XYZRedGreenBlue", [editParams] { editParams(epm5_XYZW_RGBA); });
    bind("Action_EditParametersMode_XRed", [editParams] { editParams(epm1_X_Red); });
    bind("Action_EditParametersMode_YGreen", [editParams] { editParams(epm2_Y_Green); });
    bind("Action_EditParametersMode_ZBlue", [editParams] { editParams(epm3_Z_Blue); });
    bind("Action_EditParametersMode_WAlpha", [editParams] { editParams(epm4_W_Alpha); });
    // Shared by the mode button and its shortcut action, so both step in the same way. Unlike the
    // direct choices it also needs an assigned control.
    auto nextEditParams = [this, gmm, control] {
        TGlobalMediaManager* m = gmm();
        if (MenuLoopActive() || !m || !control())
            return;
        m->SwitchToNext_EditParametersMode(3);
    };
    bind("Action_Modes_EditparametersMode", nextEditParams);
    bind("Action_ShortCut_Modes_Toggle_EditparametersMode", nextEditParams);

    // The member and the settings value have to change together, so the direct choices and the
    // cycling action both go through here.
    auto setValues = [this](TInsertValuesMode Mode) {
        FInsertValuesMode = Mode;
        Settings.InsertValuesMode = int(Mode);
    };
    bind("Action_Modes_InsertValuesMode", [this, setValues] {
        if (!MenuLoopActive())
            setValues(NextInsertValuesMode(FInsertValuesMode));
    });
    bind("Action_Modes_InsertValuesMode_Default", [setValues] { setValues(ivDefault); });
    bind("Action_Modes_InsertValuesMode_Actual", [setValues] { setValues(ivActual); });
    bind("Action_Modes_InsertValuesMode_PrevCommand", [setValues] { setValues(ivPrevCommand); });
    // Cycling and direct choice both end in SetInsertValuesInterpolationMode, which keeps the six
    // check marks in step with the mode.
    bind("Action_Modes_InsertValuesInterpolationMode", [this] {
        if (!MenuLoopActive())
            SetInsertValuesInterpolationMode(NextInterpolationMode(FInsertValuesInterpolationMode));
    });
    // The position in this list is cast to the enum below, so the order has to follow
    // TInsertValuesInterpolationMode. SetInsertValuesInterpolationMode holds the same list, and a
    // new mode needs an entry in both as well as a higher loop limit.
    const char* interpolation[] = {"Action_Modes_InsertValuesInterpolationMode_PrevCommand",
                                   "Action_Modes_InsertValuesInterpolationMode_Linear",
                                   "Action_Modes_InsertValuesInterpolationMode_Hermite_PrevNext",
                                   "Action_Modes_InsertValuesInterpolationMode_Hermite_Prev",
                                   "Action_Modes_InsertValuesInterpolationMode_Hermite_Next",
                                   "Action_Modes_InsertValuesInterpolationMode_Hermite_Manual"};
    for (int i = 0; i < 6; ++i) {
        // The actions have to be checkable, or the marks set by SetInsertValuesInterpolationMode
        // would not show.
        if (QAction* a = action(interpolation[i]))
            a->setCheckable(true);
        bind(interpolation[i], [this, i] { SetInsertValuesInterpolationMode(TInsertValuesInterpolationMode(i)); });
    }
    // Both are checkable: triggering them toggles the check mark.
    bind("Action_Modes_SingleMode", [this] {
        // The mark has already flipped when this runs. What remains is to let the commands being
        // edited follow the new state, which needs a control with a project.
        TMehrSpurControlView* c = nullptr;
        if (AssignedMehrSpurControl(c))
            if (TCommandListmanager* m = TimelineCommandListManager(c))
                m->RefreshCommandsInProgress();
    });
    bind("Action_Modes_AbsoluteConnection", [this, action] {
        // The image follows the new check state: 77 when checked, 76 when not.
        QAction* a = action("Action_Modes_AbsoluteConnection");
        FActions->SetImageIndex(QStringLiteral("Action_Modes_AbsoluteConnection"), a->isChecked() ? 77 : 76);
    });
    // The handler above runs only on a trigger, so the first image is taken from the stored
    // setting here.
    FActions->SetImageIndex(QStringLiteral("Action_Modes_AbsoluteConnection"), Settings.AbsoluteConnection ? 77 : 76);
    bind("Action_ToggleToNextInsertCommandsMode", [this, control] {
        // A locked timeline must not change its insert mode, and without a project there is
        // nothing to insert into.
        TMehrSpurControlView* c = control();
        if (!c || !c->MehrSpurProjekt() || c->SpurBearbeitungsModus() == SBM_Locked)
            return;
        int32_t x = -1;
        // The track under the mouse becomes the actual one before the mode is cycled, because its
        // kind decides which insert modes come into question. With no track under the mouse the
        // actual track stays and the kind is worked out from null.
        TSpurControlView* track = c->TrackAtMouse(x);
        if (track)
            c->SetActualSpurControl(track);
        CycleInsertMode(*c, InsertKindOfTrack(track), Last_SpurBearbeitungsModus);
    });

    // ----- the time fields -----
    TTimeFieldHooks tf;
    tf.Control = control;
    // Without a media manager the time text comes from the model services, so the fields can still
    // show a position.
    tf.PositionToTimeStr = [](int64_t P) {
        TGlobalMediaManager* m = GlobalMediaManager();
        return m ? m->PositionToTimeStr(P, false) : ShowModelServices().PositionToTimeStr(P);
    };
    // This conversion cannot report a failure: without a manager it gives 0, which looks like a
    // real position. Typed input that may have to be refused goes through TryTimeStrToPosition.
    tf.TimeStrToPosition = [](const QString& T) {
        TGlobalMediaManager* m = GlobalMediaManager();
        return m ? m->TimeStrToPosition(T) : int64_t(0);
    };
    // Typed text is read in the time format in force at this moment and with the manager's sample
    // rate. Without a manager it returns false and leaves P untouched.
    tf.TryTimeStrToPosition = [](const QString& T, int64_t& P) {
        const TGlobalMediaManager* m = GlobalMediaManager();
        return m && TypedTimeToPosition(T, TimeFormat.load(), m->SampleRate(), P);
    };
    tf.SayRefused = [this](const QString& Text) { SayToOperator(Text); };
    tf.TimeStrToPositionD = [](const QString& T) {
        TGlobalMediaManager* m = GlobalMediaManager();
        return m ? m->TimeStrToPositionD(T) : 0.0;
    };
    tf.PlayPosition = [] {
        TGlobalMediaManager* m = GlobalMediaManager();
        return m ? m->GetPlayPosition() : int64_t(0);
    };
    tf.SetPlayPosition = [](int64_t P) {
        if (TGlobalMediaManager* m = GlobalMediaManager())
            m->SetPlayPosition(P);
    };
    tf.Playing = [] {
        TGlobalMediaManager* m = GlobalMediaManager();
        return m && m->Status() == msPlaying;
    };
    // False pauses and does not stop, so the fields never set msStopped through this hook.
    tf.SetPlaying = [](bool Play) {
        if (TGlobalMediaManager* m = GlobalMediaManager())
            m->SetStatus(Play ? msPlaying : msPaused);
    };
    tf.SetGrid_Length = [](double V) {
        if (TGlobalMediaManager* m = GlobalMediaManager())
            m->SetGrid_Length(V);
    };
    // The field works in 64 bits, the manager takes 32. Clamping first keeps a large value from
    // wrapping: 3000000000 becomes 2147483647 instead of a negative offset.
    tf.SetGrid_Offset = [](int64_t V) {
        if (TGlobalMediaManager* m = GlobalMediaManager())
            m->SetGrid_Offset(int32_t(std::clamp<int64_t>(V, INT32_MIN, INT32_MAX)));
    };
    tf.SetXFine_Length = [](double V) {
        if (TGlobalMediaManager* m = GlobalMediaManager())
            m->SetXFine_Length(V);
    };
    tf.YFine = [] {
        TGlobalMediaManager* m = GlobalMediaManager();
        return m ? m->GetYFine_Multiplikator() : 0.0;
    };
    // The tag is made invalid after each set, as in the stepping actions, and also when there was
    // no manager to take the value.
    tf.SetYFine = [this](double V) {
        if (TGlobalMediaManager* m = GlobalMediaManager())
            m->SetYFine_Multiplikator(V);
        MouseUpDownEdit_YFine_Tag = YFineTagInvalid();
    };
    tf.RepaintTracks = [control] {
        if (TMehrSpurControlView* c = control())
            c->Invalidate_Tracks(false, false, nullptr, false);
    };
    // queryKeyboardModifiers asks the system for the keys held right now, while keyboardModifiers
    // would give the state as of the last event received.
    tf.ShiftDown = [] { return bool(QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier); };
    tf.LeftButtonDown = [] { return bool(QGuiApplication::mouseButtons() & Qt::LeftButton); };
    // The hooks are handed over here, so each one has to be set above this line. Later changes to
    // tf are not meant to reach the fields.
    FTimeFields = std::make_unique<TMainTimeFields>(Panel_LocatorAndAreaInfo, Panel_Unten_Grid, Panel_XFine,
                                                    Panel_YFine, tf);
    InstallFieldGestures();

    // ----- the tracks configurator -----
    TConfigurateTracksHooks th;
    th.Control = [] {
        TGlobalMediaManager* m = GlobalMediaManager();
        (void)m;
        return ShowModelServices().MediaManagerMehrSpurControl();
    };
    // Only the kinds the timeline adds are offered (it adds no D-VEX or DMX
    // tracks).
    th.ClassByName = [](const QString& Name) -> TSpurControlClass {
        const TSpurControlClass c = SpurControlClassByName(Name);
        return SpurControlClassAddable(c) ? c : nullptr;
    };
    // The configurator asks for the exclusive lock, unlike the zoom and scroll hooks above. The
    // leave hook has to pass true as well.
    th.EnterLock = [](TMehrSpurControlView* C) { return EnterTimelineLock(C, true); };
    th.LeaveLock = [](TMehrSpurControlView* C) { LeaveTimelineLock(C, true); };
    th.Transparency = [] {
        TGlobalMediaManager* m = GlobalMediaManager();
        return m ? int(m->GlobalSettings.Transparency_Dialogs) : 255;
    };
    th.Log = [](const QString& Line) { LogEditorMessage(Line); };
    FConfigurateTracks = std::make_unique<TConfigurateTracksDLG>(th);
    bind("Action_Tracks_Configure", [this] { FConfigurateTracks->Execute(); });

    // ----- the output menu -----
    BindOutputMenuActions(
        *FActions, [this] { return OutputMenuTarget ? OutputMenuTarget() : nullptr; },
        [] { return !ProgramNotReady(); });

    // ----- keys from every window -----
    FKeyRouter = std::make_unique<TMainKeyRouter>(
        this, [this] { return QList<QAction*>(FActions->Actions().begin(), FActions->Actions().end()); },
        [this] { return menuBar() ? menuBar()->actions() : QList<QAction*>(); });
    // Keys the layout decides are read as the action table resolved them.
    FKeyRouter->KeyboardLayout = [this] { return &FActions->Layout(); };
    // Again a reference to the live hooks, so the assignments below take effect in the router just
    // created.
    TKeyRouterHooks& k = FKeyRouter->Hooks;
    k.ProgramReady = [] { return !ProgramNotReady(); };
    k.ParameterString = [] {
        TZRL_RemoteCommands_Manager* m = RemoteCommands_Manager();
        return m ? m->ParameterString() : QString();
    };
    k.ClearParameterString = [] {
        if (TZRL_RemoteCommands_Manager* m = RemoteCommands_Manager())
            m->SetParameterString(QString());
    };
    k.PresenterMode = [this] { return Settings.PresenterMode; };
    k.PresenterAlwaysToggle = [this] { return Settings.PresenterModeAlwaysToggleESCF5; };
    k.PresenterCommandText = [this](int Index) {
        // The settings keep left, right, dot, page up, page down.
        static const int order[] = {2, 0, 1, 3, 4};
        // Translates the router's index into the order of the settings: index 0 reads
        // PresenterKeys[2], the dot key, and index 1 reads PresenterKeys[0], the left key. The
        // range test keeps other indexes out of the array and answers them with an empty text.
        return Index >= 0 && Index < 5 ? Settings.PresenterKeys[order[Index]] : QString();
    };
    k.ExecuteRemoteCommand = [](const QString& Text) {
        if (TZRL_RemoteCommands_Manager* m = RemoteCommands_Manager())
            m->ExecuteCommand(Text, TRemoteCommandOrigin::LocalUI, nullptr, false, true);
    };
    // Shared by the start, pause, stop and toggle hooks, so that each of them does nothing when
    // there is no media manager.
    auto setStatus = [](TMediaStatus S) {
        if (TGlobalMediaManager* m = GlobalMediaManager())
            m->SetStatus(S);
    };
    k.Global_StartPlaying = [setStatus] { setStatus(msPlaying); };
    k.Global_PausePlaying = [setStatus] { setStatus(msPaused); };
    k.Global_StopPlaying = [setStatus] { setStatus(msStopped); };
    // Only msPlaying leads to a pause. Any other status, stopped included, starts playing.
    k.StartPause = [setStatus] {
        TGlobalMediaManager* m = GlobalMediaManager();
        setStatus(m && m->Status() == msPlaying ? msPaused : msPlaying);
    };
    k.GotoNextControlCommand = [action] {
        if (QAction* a = action("Action_Goto_NextControlCommand"))
            a->trigger();
    };
    k.GotoPrevControlCommand = [action] {
        if (QAction* a = action("Action_Goto_PrevControlCommand"))
            a->trigger();
    };
    k.ScreenOnlyChecked = [action] {
        QAction* a = action("Action_ScreenOnly");
        return a && a->isChecked();
    };
    // The window has to be visible before it can be raised and activated, so show comes first.
    k.Activate_MainForm = [this] {
        show();
        raise();
        activateWindow();
    };
    k.HasProject = [control] { return control() && control()->MehrSpurProjekt(); };
    // A missing control answers true, as there is no special mode to leave. SetNormalMode then has
    // nothing to do either.
    k.ModeIsLockedOrNormal = [control] {
        TMehrSpurControlView* c = control();
        return !c || c->SpurBearbeitungsModus() == SBM_Locked || c->SpurBearbeitungsModus() == SBM_Normal;
    };
    k.SetNormalMode = [control] {
        if (TMehrSpurControlView* c = control())
            c->SetSpurBearbeitungsModus(SBM_Normal);
    };

    // ----- display changes -----
    auto watchScreen = [this](QScreen* S) {
        connect(S, &QScreen::geometryChanged, this, [this] { DisplayChangeEvent(); });
    };
    for (QScreen* s : QGuiApplication::screens())
        watchScreen(s);
    // A screen plugged in later is not in the list walked above. It is first put under watch and
    // then handled as a display change itself.
    connect(qApp, &QGuiApplication::screenAdded, this, [this, watchScreen](QScreen* S) {
        watchScreen(S);
        DisplayChangeEvent();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, [this] { DisplayChangeEvent(); });
}

bool TFormMehrspurEditor::ExecutingbyShortCut() const {
    return FKeyRouter && FKeyRouter->ExecutingbyShortCut;
}

// Answers 0 as long as no key router exists.
int TFormMehrspurEditor::LastKeyCode() const {
    return FKeyRouter ? FKeyRouter->FLastKeyCode : 0;
}

TMainTimelineCommands& TFormMehrspurEditor::TimelineCommands() const {
    return *FTimelineCommands;
}

TConfigurateTracksDLG& TFormMehrspurEditor::ConfigurateTracksDLG() const {
    return *FConfigurateTracks;
}

bool TFormMehrspurEditor::MenuLoopActive() const {
    return QApplication::activePopupWidget() != nullptr;
}

// Sets all six marks each time, not just the new one. That clears the previous choice, and it
// restores the mark when the current mode is chosen again, since triggering a checkable action
// flips its mark. For mode 1 only the Linear entry ends up checked.
void TFormMehrspurEditor::SetInsertValuesInterpolationMode(TInsertValuesInterpolationMode Mode) {
    FInsertValuesInterpolationMode = Mode;
    static const char* names[] = {"Action_Modes_InsertValuesInterpolationMode_PrevCommand",
                                  "Action_Modes_InsertValuesInterpolationMode_Linear",
                                  "Action_Modes_InsertValuesInterpolationMode_Hermite_PrevNext",
                                  "Action_Modes_InsertValuesInterpolationMode_Hermite_Prev",
                                  "Action_Modes_InsertValuesInterpolationMode_Hermite_Next",
                                  "Action_Modes_InsertValuesInterpolationMode_Hermite_Manual"};
    for (int i = 0; i < 6; ++i)
        if (QAction* a = FActions->Action(QLatin1String(names[i])))
            a->setChecked(i == int(Mode));
}

// Not a plain read: the Alt rule gets a callback that can trigger the action, which flips the mark
// and runs its handler. Use SingleModeChecked to look at the state without that effect.
bool TFormMehrspurEditor::Action_Modes_SingleMode_Active() {
    QAction* single = FActions ? FActions->Action(QStringLiteral("Action_Modes_SingleMode")) : nullptr;
    if (!single)
        return false;
    // An installed AltKeyDown hook replaces the real keyboard state.
    const bool alt = AltKeyDown ? AltKeyDown() : bool(QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier);
    // The callback reads the mark again after the trigger, so the rule works with the state that
    // really resulted.
    return FSingleModeAltRule.Query(alt, single->isChecked(), [single] {
        single->trigger();
        return single->isChecked();
    });
}

bool TFormMehrspurEditor::SingleModeChecked() const {
    QAction* single = FActions ? FActions->Action(QStringLiteral("Action_Modes_SingleMode")) : nullptr;
    return single && single->isChecked();
}

void TFormMehrspurEditor::SetSingleModeChecked(bool Value) {
    // The check mark alone: the action's own handler (which refreshes the
    // commands being edited) is for the operator's switch.
    if (QAction* single = FActions ? FActions->Action(QStringLiteral("Action_Modes_SingleMode")) : nullptr)
        single->setChecked(Value);
}

void TFormMehrspurEditor::ZoomToSelectedCommands() {
    if (FViewActions)
        FViewActions->Zoom_Selected(false);
}

// Overrides the text, hints and image of the group action for the time being. The flag set at the
// end tells ResetGroupActionDisplay that there is something to undo.
void TFormMehrspurEditor::SetGroupActionDisplay(const QString& Caption, const QString& Hint, int ImageIndex) {
    QAction* group = FActions ? FActions->Action(QStringLiteral("Action_Edit_Group")) : nullptr;
    if (!group)
        return;
    group->setText(Caption);
    group->setStatusTip(Hint);
    group->setToolTip(Hint);
    FActions->SetImageIndex(QStringLiteral("Action_Edit_Group"), ImageIndex);
    FGroupActionDisplayShown = true;
}

void TFormMehrspurEditor::ResetGroupActionDisplay() {
    // Without an override there is nothing to restore, so repeated calls cost no table search.
    if (!FGroupActionDisplayShown || !FActions)
        return;
    FGroupActionDisplayShown = false;
    QAction* group = FActions->Action(QStringLiteral("Action_Edit_Group"));
    // The original values are not saved when they are overridden. They are read again from the
    // action table, which stays the one source for the normal display.
    for (const TMainActionDef& def : MainActionTable())
        if (group && QLatin1String(def.Name) == QLatin1String("Action_Edit_Group")) {
            const QString hint = QString::fromUtf8(def.Hint);
            group->setText(QString::fromUtf8(def.Caption));
            group->setStatusTip(hint);
            group->setToolTip(hint);
            FActions->SetImageIndex(QStringLiteral("Action_Edit_Group"), def.ImageIndex);
            break;
        }
}

// Leaves a special editing mode and returns true only if the mode was really changed. A caller can
// tell from false that nothing was left, whether because there is no control, the timeline is
// locked or the mode is already normal.
bool TFormMehrspurEditor::Reset_SpurBearbeitungsmodus() {
    TMehrSpurControlView* c = nullptr;
    if (!AssignedMehrSpurControl(c))
        return false;
    const TSBMModus m = c->SpurBearbeitungsModus();
    if (m == SBM_Locked || m == SBM_Normal)
        return false;
    c->SetSpurBearbeitungsModus(SBM_Normal);
    return true;
}

void TFormMehrspurEditor::TrackModusAnzeige() {
    TMehrSpurControlView* c = nullptr;
    if (ApplicationClosing() || !AssignedMehrSpurControl(c))
        return;
    // The action is used unchecked from here on, so the table has to contain this name.
    QAction* a = FActions->Action(QStringLiteral("Action_Modes_ActualEditMode"));
    const bool client = NETClientWindowEnabled();
    const TEditModeDisplay d = BuildEditModeDisplay(c->SpurBearbeitungsModus(), Last_SpurBearbeitungsModus,
                                                    a->shortcut().toString(QKeySequence::NativeText), client,
                                                    ProcessPrivilegeLevel);
    a->setText(d.Caption);
    a->setToolTip(d.Hint);
    a->setStatusTip(d.Hint);
    // A negative ImageIndex means that the display names an action whose image is to be borrowed.
    const int image = d.ImageIndex >= 0 ? d.ImageIndex : FActions->ImageIndex(d.ImageAction);
    // The image is set only when it differs, which spares needless updates when this is called
    // often.
    if (FActions->ImageIndex(QStringLiteral("Action_Modes_ActualEditMode")) != image)
        FActions->SetImageIndex(QStringLiteral("Action_Modes_ActualEditMode"), image);
}

void TFormMehrspurEditor::AreaAnzeige() {
    FTimeFields->AreaAnzeige();
}

void TFormMehrspurEditor::LocatorAnzeige() {
    if (isVisible())
        FTimeFields->LocatorAnzeige();
}

// FullUpdate first makes the four tags invalid, so that no field is taken as already up to date. A
// hidden window is skipped altogether.
void TFormMehrspurEditor::Aktualisiere_ZeitAnzeigen(bool FullUpdate) {
    if (!isVisible())
        return;
    if (FullUpdate) {
        MouseUpDownEdit_Grid_Offset_Tag = GridOffsetTagInvalid;
        MouseUpDownEdit_Grid_Length_Tag = GridLengthTagInvalid;
        MouseUpDownEdit_XFine_Tag = XFineTagInvalid;
        MouseUpDownEdit_YFine_Tag = YFineTagInvalid();
    }
    FTimeFields->Aktualisiere_ZeitAnzeigen(FullUpdate, QString::fromLatin1(ZeitFormatNames(TimeFormat.load()).Long));
    LocatorAnzeige();
}

void TFormMehrspurEditor::InvalidateEditor() {
    TMehrSpurControlView* c = nullptr;
    if (!AssignedMehrSpurControl(c))
        return;
    // The view type is not used as a QWidget directly, so the cast finds out whether the object is
    // one. If it is not, the tracks and bars are still invalidated below.
    if (auto* w = dynamic_cast<QWidget*>(c))
        w->update();
    c->Invalidate_Tracks(false, false, nullptr, false);
    c->InvalidateBarsAndLocatorWindow();
}

void TFormMehrspurEditor::DisplayChangeEvent() {
    // The count is raised here and lowered at the end. There must be no return in between, or it
    // would stay raised.
    ChangeEventHandlingCount(true);
    LogEditorMessage(QStringLiteral("DisplayChangeEvent..."));
    const bool fullscreen = OutputInRealFullscreen && OutputInRealFullscreen();
    // The request is made only when none is waiting, so one already set is not overwritten. A
    // minimized window or an output in real fullscreen is left alone.
    if (WindowManagerRequest.load() == 0 && !isMinimized() && !fullscreen) {
        LogEditorMessage(QStringLiteral("DisplayChangeEvent: Force restoring window configuration"));
        WindowManagerRequest.store(2);
    }
    ChangeEventHandlingCount(false);
}

// Agrees to the end of the session and only sets flags, without closing anything here. The
// exchange lets just the first of the two session handlers act, so a repeated message changes
// nothing.
bool TFormMehrspurEditor::WMQueryEndSession() {
    LogEditorMessage(QStringLiteral("WM_QUERYENDSESSION received -> Initiating shutdown sequence..."));
    if (!SessionEnding.exchange(true)) {
        CloseRequested.store(true);
        if (NETClientWindowEnabled())
            CloseWithoutConfirmation.store(true);
    }
    return true;
}

void TFormMehrspurEditor::WMEndSession() {
    LogEditorMessage(QStringLiteral("WM_ENDSESSION received -> Shutting down..."));
    // After a query this finds SessionEnding already true and does nothing. It calls close only
    // when the end message arrives without an earlier query.
    if (!SessionEnding.exchange(true)) {
        // Has to be set before close, so that the closing already sees it.
        if (NETClientWindowEnabled())
            CloseWithoutConfirmation.store(true);
        close();
    }
}

void TFormMehrspurEditor::SetEditParametersModeCursor(TEditParametersMode Mode) {
    // Widgets are the main thread's; the mode set elsewhere shows at the
    // track's next mouse move.
    if (!IsMainThread())
        return;
    // During a drag the pointer may be over another widget, so the one that has grabbed the mouse
    // goes first. The widget under the pointer counts only when there is no grab.
    QWidget* w = QWidget::mouseGrabber();
    if (!w)
        w = QApplication::widgetAt(QCursor::pos());
    // The widget found may be a child inside a track, so the walk goes up to the nearest track
    // control. If there is none, no cursor changes.
    for (; w; w = w->parentWidget())
        if (auto* track = dynamic_cast<TCustomSpurControl*>(w)) {
            track->SetDefaultCursor(EditParametersModeCursor(Mode));
            return;
        }
}

} // namespace marlith
