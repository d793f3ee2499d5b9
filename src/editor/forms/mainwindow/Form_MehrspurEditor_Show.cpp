// The main window's actions on the open show: transport, view, editing
// states, command edits, dropped files and the D-VEX switches, bound by
// name into the window's action registry and connected to the media
// manager, the open project and its timeline.

#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "devices/DVex_Manager.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/mainwindow/MainActions_DVEX.h"
#include "editor/forms/mainwindow/MainActions_Drops.h"
#include "editor/forms/mainwindow/MainActions_DropDowns.h"
#include "editor/forms/mainwindow/MainActions_Edit.h"
#include "editor/forms/mainwindow/MainActions_Fields.h"
#include "editor/forms/mainwindow/MainActions_Modes.h"
#include "editor/forms/mainwindow/MainActions_Popups.h"
#include "editor/forms/mainwindow/MainActions_StreamingMedia.h"
#include "editor/forms/mainwindow/MainActions_Transport.h"
#include "editor/forms/mainwindow/MainActions_View.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/CommandList_Manager_ProjektDateiManager.h"
#include "model/commands/Curve_Manager.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/project/ProjektSettings.h"
#include "model/project/Undo_Manager.h"
#include "timeline/forms/CustomSpurControl.h"
#include "timeline/forms/MehrSpurControl.h"
#include "editor/forms/mainwindow/MainTimeFields.h"
#include "editor/forms/mainwindow/MainTimelineView.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"
#include "wave/WaveDatei_Manager.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QWheelEvent>

namespace marlith {

namespace showactions {

// Builds the window's action helpers and fills their Hooks with small functions, through which
// they reach the timeline, media manager, command list and D-VEX manager. These functions look up
// the current timeline and the global managers when called, so they follow a change of project;
// where nothing is open, most do nothing or answer with a neutral value. Order matters in
// InstallShowActions: later helpers copy hooks from the transport, and the context menu handlers
// keep plain pointers to the edit, D-VEX and media helpers built before them. Field gestures are
// installed separately and work on FTimeFields, while dropped files enter through
// ProcessDroppedFiles.
TCommandListmanager* ManagerOf(TMehrSpurControlView* C) {
    TMehrSpurProjekt* p = C ? C->MehrSpurProjekt() : nullptr;
    return p ? p->CommandListManager() : nullptr;
}

// Gives null both for a null view and for a view that is not a TMehrSpurControl. Hooks that need
// panels, tracks or the range go through here and fall back when they get null.
TMehrSpurControl* RealTimeline(TMehrSpurControlView* C) {
    return dynamic_cast<TMehrSpurControl*>(C);
}

// Hands the main window's wheel events over the timeline to the view
// actions before the control under the mouse sees them.
class TMainWheelFilter final : public QObject {
public:
    // The window is the filter's parent and deletes it; Qt then removes it from the application's
    // filters by itself.
    TMainWheelFilter(TFormMehrspurEditor* Main) : QObject(Main), FMain(Main) {}

protected:
    // Installed on the application, so it is called for events of other windows and controls too.
    // The cheap type test comes first, and returning false lets the event go on as usual.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() != QEvent::Wheel)
            return false;
        // Wheel events also reach objects that are not widgets, such as the native window object;
        // these pass through here.
        auto* w = qobject_cast<QWidget*>(Watched);
        // Dialogs and other top-level windows keep their wheel, and so does a focused control that
        // uses the wheel itself.
        if (!w || w->window() != FMain || ActiveControlTakesMouseWheel(QApplication::focusWidget()))
            return false;
        TMehrSpurControlView* c = nullptr;
        if (!FMain->AssignedMehrSpurControl(c))
            return false;
        // The view interface is cast across to the widget behind it, so it can be compared with
        // the parents of the widget under the mouse. If the cast fails, no parent matches and the
        // event passes on.
        auto* timeline = dynamic_cast<QWidget*>(c);
        bool over = false;
        // The event arrives at the innermost widget, often a track or panel inside the timeline,
        // so the parents are searched upwards until the timeline or the top is reached.
        for (QWidget* p = w; p && !over; p = p->parentWidget())
            over = p == timeline;
        if (!over)
            return false;
        auto* wheel = static_cast<QWheelEvent*>(Event);
        const QPoint d = wheel->angleDelta();
        TWheelKeys keys;
        keys.Shift = wheel->modifiers() & Qt::ShiftModifier;
        keys.Ctrl = wheel->modifiers() & Qt::ControlModifier;
        keys.Alt = wheel->modifiers() & Qt::AltModifier;
        // Only a purely sideways turn counts as horizontal. A delta of (120, 0) passes on 120 with
        // Horizontal set, while (30, 120) is taken as vertical and passes on 120 from y.
        keys.Horizontal = d.y() == 0 && d.x() != 0;
        // When the view actions report the turn as handled, true stops the event and the control
        // under the mouse does not scroll as well.
        return FMain->ViewActions().MouseWheel(keys.Horizontal ? d.x() : d.y(), keys, true);
    }

private:
    TFormMehrspurEditor* FMain;
};

} // namespace showactions

using namespace showactions;

// Needs FActions, and takes its starting state from FPlaymode, FScrollMode and Settings.GridMode,
// so the stored settings have to be read before. Meant to run once per window: a second run would
// install a second wheel filter on the application.
void TFormMehrspurEditor::InstallShowActions() {
    // Asks for the active timeline at each call instead of keeping a pointer, so hooks that hold
    // this function stay valid when a project is opened, closed or changed.
    auto control = [this]() -> TMehrSpurControlView* {
        TMehrSpurControlView* c = nullptr;
        return AssignedMehrSpurControl(c) ? c : nullptr;
    };
    // Fetched anew at each call as well, so the hooks follow the manager's coming and going.
    auto gmm = [] { return GlobalMediaManager(); };
    auto repeat = [this](const char* Repeat, const char* Source) {
        QAction* r = FActions->Action(QLatin1String(Repeat));
        QAction* s = FActions->Action(QLatin1String(Source));
        if (!r || !s)
            return;
        FActions->SetImageIndex(QLatin1String(Repeat), FActions->ImageIndex(QLatin1String(Source)));
        SetActionHintFrom(r, s, false, true);
        FActions->Bind(QLatin1String(Repeat), [s] { s->trigger(); });
    };
    auto scrollFaktor = [](TMehrSpurControlView* C) {
        TMehrSpurControl* t = RealTimeline(C);
        return t ? t->Range().ScrollFaktor() : 0.1f;
    };

    // ----- transport -----
    FTransport = std::make_unique<TMainTransport>();
    TTransportHooks& t = FTransport->Hooks;
    FTransport->StartPlaying = &StartPlaying;
    t.Timeline = control;
    t.Status = [gmm] { return gmm() ? gmm()->Status() : msClosed; };
    // The start time reset and the sync offset flag are set before the status, so that the change
    // of status already finds them in place.
    t.RequestStatus = [gmm](TMediaStatus Value, bool FromOperator) {
        if (TGlobalMediaManager* m = gmm()) {
            m->NextStartPlaybackTime_Reset();
            m->UseStartSyncOffsetTime.store(FromOperator);
            m->SetStatus(Value);
        }
    };
    t.PlayPosition = [gmm] { return gmm() ? gmm()->GetPlayPosition() : int64_t(0); };
    t.SetPlayPosition = [gmm](int64_t P) {
        if (TGlobalMediaManager* m = gmm())
            m->SetPlayPosition(P);
    };
    // Without a manager both conversions use 10000 positions per millisecond: 5 ms gives 50000.
    // The way back is an integer division that drops the rest, so 59999 gives 5.
    t.MSToPosition = [gmm](int64_t MS) { return gmm() ? gmm()->MSToPosition(MS) : MS * 10000; };
    t.PositionToMS = [gmm](int64_t P) { return gmm() ? gmm()->PositionToMS(P) : P / 10000; };
    t.MainWindowVisible = [this] { return isVisible(); };
    t.ScrollMode = [this] { return TScrollMode(FScrollMode); };
    t.ScrollFaktor = scrollFaktor;
    t.LocatorAnzeige = [this] { LocatorAnzeige(); };
    t.SetPlaybackRate = [gmm](double Rate) {
        if (TGlobalMediaManager* m = gmm())
            m->SetPlaybackRate(Rate);
    };
    BindTransportActions(*FActions, *FTransport, FPlaymode, FScrollMode);
    // Applies the mode that is already set, so the actions start out matching the stored play
    // mode.
    SetPlayModeAction(*FActions, FPlaymode, FPlaymode);
    // The stored scroll mode is not checked when it is read, so a number outside 0 to 2 skips this
    // call.
    if (FScrollMode >= 0 && FScrollMode <= 2)
        SetScrollModeAction(*FActions, FScrollMode, TScrollMode(FScrollMode));

    // ----- view, area, selection and track sizes -----
    FViewActions = std::make_unique<TMainViewActions>();
    TViewHooks& v = FViewActions->Hooks;
    v.Timeline = control;
    v.MainWindowVisible = [this] { return isVisible(); };
    v.Loading = [gmm] { return ShowModelServices().IsProjectLoading() || (gmm() && gmm()->IsMacroLoading()); };
    v.ScrollFaktor = scrollFaktor;
    // These are copies of the transport's functions, so t has to be filled before this point;
    // copied earlier, they would be empty.
    v.MSToPosition = t.MSToPosition;
    v.PlayPosition = t.PlayPosition;
    // False means nothing is selected, and Start and End are then left untouched.
    v.SelectedExtent = [](TMehrSpurControlView* C, int64_t& Start, int64_t& End) {
        TCommandListmanager* m = ManagerOf(C);
        if (!m || m->SelectedCommandsCount() == 0)
            return false;
        // The end is fetched first because the query for the earliest start takes it as its
        // argument.
        End = m->SelectedCommands_MaxPosition(0);
        Start = m->SelectedCommands_MinStartZeit(End);
        return true;
    };
    v.CurrentCommand = [](TMehrSpurControlView* C, int64_t& Start, int64_t& End) {
        TCommandListmanager* m = ManagerOf(C);
        TCustomCommand* cmd = m ? m->ActualCommand() : nullptr;
        if (!cmd)
            return false;
        Start = cmd->StartZeit();
        End = cmd->MaxPosition();
        return true;
    };
    v.ScrollInViewCommandTrack = [](TMehrSpurControlView* C) {
        TCommandListmanager* m = ManagerOf(C);
        if (!m)
            return;
        // A selected command goes before the current one; with neither, the view stays where it
        // is.
        TCustomCommand* cmd = m->SelectedCommandsCount() > 0 ? m->SelectedCommand() : m->ActualCommand();
        if (cmd)
            C->ScrollInViewTrackOfClassAndAddress(cmd->CommandClass()->SpurControlClass(), cmd->Address());
    };
    v.UnSelectAll = [](TMehrSpurControlView* C) {
        if (TCommandListmanager* m = ManagerOf(C))
            m->UnSelectAll();
    };
    v.SelectAll = [](TMehrSpurControlView* C) {
        if (TCommandListmanager* m = ManagerOf(C))
            m->SelectAll(nullptr);
    };
    v.SelectAllInArea = [](TMehrSpurControlView* C, int64_t From, int64_t To) {
        if (TCommandListmanager* m = ManagerOf(C))
            m->SelectAllInArea(From, To);
    };
    // Gives one entry per track, even where a panel or track is missing, so that a position in the
    // list is also the track index SetTrackSize expects. ClientHeight is set only when there is a
    // real timeline.
    v.TrackPlaces = [](TMehrSpurControlView* C, int32_t& ClientHeight) {
        std::vector<TTrackPlace> places;
        TMehrSpurControl* tl = RealTimeline(C);
        if (!tl)
            return places;
        ClientHeight = tl->height();
        const int32_t areaTop = tl->MehrSpurPanel() ? tl->MehrSpurPanel()->y() : 0;
        for (int32_t i = 0; i < tl->GetTrackCount(); ++i) {
            TSpurPanel* p = tl->TrackPanels(i);
            TCustomSpurControl* s = tl->Tracks(i);
            // The place is the vertical middle of the track in timeline coordinates. With the area
            // at 30, the panel at 100 and a height of 40, it is 100 + 30 + 20 = 150.
            places.push_back({s && s->TrackSelected(), p ? p->y() + areaTop + p->height() / 2 : 0});
        }
        return places;
    };
    // The size is converted by number, so TTrackSize and TPredefinedTrackHeight have to keep the
    // same order of values.
    v.SetTrackSize = [](TMehrSpurControlView* C, int32_t Index, TTrackSize Size) {
        if (TMehrSpurControl* tl = RealTimeline(C))
            if (TSpurPanel* p = tl->TrackPanels(Index))
                p->SetPredefinedTrackHeight(TPredefinedTrackHeight(Size), false);
    };
    v.RelayoutTracks = [](TMehrSpurControlView* C, int32_t Anchor) {
        TMehrSpurControl* tl = RealTimeline(C);
        if (!tl || !tl->MehrSpurPanel())
            return;
        // The panel follows the tracks' new heights: fitting the tracks into
        // the panel's old height would squeeze them back to what they were
        // (Big after Normal gave 18-pixel tracks).
        tl->EvResize();
        // Scrolls after the resize, because the anchor track gets its final position only with the
        // new layout.
        tl->ScrollInViewTrackNr(Anchor);
        tl->NeedsUpdateBothScrollbars(false);
    };
    // 0.0 stands for no timeline, so a caller must not divide by the result unchecked.
    v.SamplesPerPixel = [](TMehrSpurControlView* C) {
        TMehrSpurControl* tl = RealTimeline(C);
        return tl ? double(tl->Range().GetSamplesPerPixel()) : 0.0;
    };
    v.Zoom = [this](bool In) {
        if (In)
            FTimelineCommands->Zoom_In(true);
        else
            FTimelineCommands->Zoom_Out(true);
    };
    v.ZoomTrackHeights = [](TMehrSpurControlView* C, double Factor) {
        if (TMehrSpurControl* tl = RealTimeline(C))
            if (tl->MehrSpurPanel())
                tl->MehrSpurPanel()->Zoom(Factor);
    };
    v.Repeat = repeat;
    BindViewActions(*FActions, *FViewActions);
    // Created after FViewActions, which the filter uses as soon as a wheel event over the timeline
    // arrives.
    FWheelFilter = new TMainWheelFilter(this);
    // A filter on the window alone would not see events sent to its child widgets, so it goes on
    // the application.
    qApp->installEventFilter(FWheelFilter);

    // ----- editing states and the grid -----
    FModeActions = std::make_unique<TMainModeActions>();
    TModeHooks& md = FModeActions->Hooks;
    md.Timeline = control;
    md.MenuLoopActive = [this] { return MenuLoopActive(); };
    md.Repeat = repeat;
    // Triggers the action instead of setting the mode directly, so locking from here runs the same
    // handler as the operator's click.
    md.LockEditing = [this] {
        if (QAction* a = FActions->Action(QStringLiteral("Action_EditMode_Lock")))
            a->trigger();
    };
    md.ResetInsertValuesTag = [this] { FActions->SetTag(QStringLiteral("Action_Modes_InsertValuesMode"), 0); };
    BindModeActions(*FActions, *FModeActions, Settings.GridMode, Last_SpurBearbeitungsModus);

    // ----- command edits -----
    FEditActions = std::make_unique<TMainEditActions>();
    TEditHooks& e = FEditActions->Hooks;
    e.Timeline = control;
    // This hook reads the project straight from C, so C must not be null here, unlike in the hooks
    // that go through ManagerOf.
    e.CutToClipboard = [](TMehrSpurControlView* C) {
        if (TGlobalMehrspurProjektDateiManager* f = GlobalMehrspurProjektDateiManager())
            f->CutSelectedCommandsToClipboard(C->MehrSpurProjekt());
    };
    e.CopyToClipboard = [](TMehrSpurControlView* C) {
        if (TGlobalMehrspurProjektDateiManager* f = GlobalMehrspurProjektDateiManager())
            f->CopySelectedCommandsToClipboard(C->MehrSpurProjekt());
    };
    e.ClearClipboard = [] {
        if (TGlobalMehrspurProjektDateiManager* f = GlobalMehrspurProjektDateiManager())
            f->ClearClipboard();
    };
    e.ResetUndo = [](TMehrSpurControlView* C) {
        if (TMehrSpurProjekt* p = C->MehrSpurProjekt())
            if (p->UndoManager())
                p->UndoManager()->Reset();
    };
    e.OpenEditor = [](const QString&, TCustomCommand* C) { MehrSpurControlHost().OpenCommandEditor(C); };
    e.Log = [](const QString& Line) { LogEditorMessage(Line); };
    // SaveDialogHook, when set, replaces the file dialog. The two want different filter forms:
    // with the description Macro and the ending .xyz, the hook gets Macro|*.xyz and Qt gets Macro
    // (*.xyz). A cancelled Qt dialog returns an empty name.
    e.ChooseMacroFile = [this] {
        const QString ending = MacroFileType().Ending;
        const QString filter = MacroFileType().Descr + QStringLiteral("|*") + ending;
        int index = 1;
        if (SaveDialogHook)
            return SaveDialogHook(filter, Settings.Macro_FileName, index);
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save selected commands as macro"),
                                            Settings.Macro_FileName,
                                            MacroFileType().Descr + QStringLiteral(" (*") + ending + QLatin1Char(')'));
    };
    // The copy puts back the operator's check mark of single mode.
    e.SingleModeActive = [this] { return SingleModeChecked(); };
    e.SetSingleModeChecked = [this](bool Value) { SetSingleModeChecked(Value); };
    e.EditLockedRefused = [this] { SayEditingLocked(QStringLiteral("Editing")); };
    BindEditActions(*FActions, *FEditActions);

    // ----- dropped files -----
    FDrops = std::make_unique<TMainDrops>();
    TDropHooks& d = FDrops->Hooks;
    // A dropped project opens as from the menu: through the project list,
    // which asks the open's questions once its locks are given back.
    d.OpenProject = [](const QString& Name) {
        if (TGlobalMehrspurProjektDateiManager* list = GlobalMehrspurProjektDateiManager())
            list->Get_MehrSpurProjektDatei(Name, false, true, false);
    };
    d.OpenWave = [](const QString& Name) {
        // The global pointer is loaded once, so the test and the call use the same manager.
        if (TGlobalWaveDateiManager* w = GlobalWaveDateiManager.load()) {
            QString name = Name;
            w->Get_WaveDatei(name, 0, 0, true);
        }
    };
    d.OpenCurve = [](const QString& Name) {
        if (TGlobalCurveManager* c = GlobalCurveManager())
            c->Get_Curve(Name);
    };
    // A locked timeline refuses the drop and tells the operator; with no timeline open the answer
    // is false without a message.
    d.CanInsert = [this, control] {
        TMehrSpurControlView* c = control();
        if (c && c->SpurBearbeitungsModus() == SBM_Locked) {
            SayEditingLocked(QStringLiteral("Dropping files on a track"));
            return false;
        }
        return c != nullptr;
    };
    // Holds the command list's lock while the track handles the drop. If the lock is refused,
    // nothing is inserted; without a command list the drop goes on with no lock.
    d.DropOnTrack = [this, control](const QStringList& Names, QPoint Point) {
        TMehrSpurControlView* c = control();
        TCommandListmanager* m = ManagerOf(c);
        if (m && !m->Enter_CS_CommandListManager(true, nullptr, CommandListAccess_Infinite))
            return;
        // Releases the lock on each way out of the function, also when the track's handler throws.
        // It is created only after the lock was obtained, so a refused Enter is not followed by a
        // Leave.
        struct TLeave {
            TCommandListmanager* M;
            ~TLeave() {
                if (M)
                    M->Leave_CS_CommandListManager(true, nullptr);
            }
        } leave{m};
        // The point is in window coordinates, and the widget found there may be a child of the
        // track, so the parents are searched for the nearest track. With the window at (100, 50),
        // the point (200, 300) is (300, 350) on screen; a track whose corner is at (120, 330) gets
        // (180, 20).
        const QPoint global = mapToGlobal(Point);
        for (QWidget* w = QApplication::widgetAt(global); w; w = w->parentWidget())
            if (auto* track = dynamic_cast<TCustomSpurControl*>(w)) {
                const QPoint local = track->mapFromGlobal(global);
                track->DragDropEvent(this, Names, local.x(), local.y());
                break;
            }
    };
    d.Log = [](const QString& Line) { LogEditorMessage(Line); };

    // ----- D-VEX switches -----
    FDVEX = std::make_unique<TMainDVEX>();
    TDVEXHooks& dv = FDVEX->Hooks;
    dv.ProjectOpen = [control] { return control() != nullptr; };
    dv.Status = t.Status;
    // Sets the status alone, without the start time reset and sync flag that the transport's
    // RequestStatus adds.
    dv.SetStatus = [gmm](TMediaStatus S) {
        if (TGlobalMediaManager* m = gmm())
            m->SetStatus(S);
    };
    // With no D-VEX manager the switches read as off and the numbers as 0, and the setters do
    // nothing.
    dv.GlobalStandbyMode = [] { return GlobalDVexManager() && GlobalDVexManager()->GlobalStandbyMode(); };
    dv.SetGlobalStandbyMode = [](bool On) {
        if (TDVexManager* m = GlobalDVexManager())
            m->SetGlobalStandbyMode(On);
    };
    dv.SetStandbySlideNr = [](int32_t Nr) {
        if (TDVexManager* m = GlobalDVexManager())
            m->SetStandbySlideNr(Nr);
    };
    dv.AutoStandbyEnabled = [] { return GlobalDVexManager() && GlobalDVexManager()->AutoStandbyEnabled(); };
    dv.SetAutoStandbyEnabled = [](bool On) {
        if (TDVexManager* m = GlobalDVexManager())
            m->SetAutoStandbyEnabled(On);
    };
    dv.ActualizeDevices = [] {
        if (TDVexManager* m = GlobalDVexManager())
            m->ActualizeDevices(true);
    };
    dv.SendeRaster = [] { return GlobalDVexManager() ? GlobalDVexManager()->SendeRaster() : int64_t(0); };
    dv.NumBuffers = [] { return GlobalDVexManager() ? GlobalDVexManager()->NumBuffers() : 0; };
    dv.SetNumBuffers = [](int32_t N) {
        if (TDVexManager* m = GlobalDVexManager())
            m->SetNumBuffers(N);
    };
    // Finds the track through the menu entry that was triggered. FPopupMenus is created further
    // down, so it is read at call time and tested; -1 means the call did not come from a track's
    // menu.
    dv.HeaderTrackAddress = [this]() -> int32_t {
        QAction* entry = FPopupMenus ? FPopupMenus->TriggeredEntry() : nullptr;
        TCustomSpurControl* track = entry ? FPopupMenus->GetSpurControlForPopupMenuList(entry) : nullptr;
        return track ? track->Address() : -1;
    };
    BindDVEXActions(*FActions, *FDVEX);

    // ----- play from and split at the locator -----
    // The program fills in what the edit needs of the scene object tracks
    // and their commands (without it no command is a load-object command
    // and it does nothing).
    FStreamingMedia = std::make_unique<TMainStreamingMedia>();
    TStreamingMediaHooks& sm = FStreamingMedia->Hooks;
    sm.Timeline = control;
    sm.MSToPosition = t.MSToPosition;
    // Without a timeline or project settings the fade time is 0.
    sm.ImageFadeTimeMS = [control] {
        TMehrSpurControlView* c = control();
        TProjektSettingsClass* s = c ? c->ProjektSettings() : nullptr;
        return s ? s->ProjectSettings.ACC_ImageFadeTime : 0;
    };
    // Takes back a single step of the active project's undo list; without a project or undo
    // manager it does nothing.
    sm.UndoStep = [this] {
        if (TMehrSpurProjekt* p = ActiveProjekt())
            if (p->UndoManager())
                p->UndoManager()->Undo(1, true);
    };
    sm.Log = [](const QString& Line) { LogEditorMessage(Line); };

    // ----- the tool buttons' drop-downs and the context menus -----
    InstallToolButtonDropDowns(this, *FActions);
    FPopupMenus = std::make_unique<TMainPopupMenus>(*FActions, nullptr);
    TPopupHooks& pm = FPopupMenus->Hooks;
    // The current command or null; the menu hooks below share it and test the result.
    auto current = [control]() -> TCustomCommand* {
        TCommandListmanager* m = ManagerOf(control());
        return m ? m->ActualCommand() : nullptr;
    };
    pm.ProjectOpen = [control] { return control() != nullptr; };
    // Without a command list the default state is returned. Title and selection come from the
    // current command, but CanCopy depends on the selected commands, so copying can be offered
    // with no current command.
    pm.CommandState = [control] {
        TCommandMenuState s;
        TMehrSpurControlView* c = control();
        TCommandListmanager* m = ManagerOf(c);
        if (!m)
            return s;
        if (TCustomCommand* cmd = m->ActualCommand()) {
            s.ForCommand = s.HasCurrent = true;
            s.Title = cmd->CommandDescription(true);
            s.CurrentSelected = cmd->Selected();
        }
        s.CanGroup = m->CanGroup();
        s.CanUnGroup = m->CanUnGroup();
        s.CanCopy = m->SelectedCommandsCount() > 0;
        // c is not checked again: m came from it, so it is not null here.
        if (TGlobalMehrspurProjektDateiManager* f = GlobalMehrspurProjektDateiManager())
            s.CanPaste = f->CanPaste(c->MehrSpurProjekt());
        return s;
    };
    pm.EditMode = [control] {
        TMehrSpurControlView* c = control();
        return c ? c->SpurBearbeitungsModus() : SBM_Normal;
    };
    pm.CanSplitActualCommand = [this] { return FEditActions->CanSplitActual_Command(); };
    // The menu name sorts out other commands first. With no current command the name is empty and
    // the result is lokNone, so cmd can be used below without a test.
    pm.CurrentLoadObjectKind = [current] {
        TCustomCommand* cmd = current();
        const QString menu = cmd ? CommandPopupMenuFor(cmd->CommandClass()) : QString();
        if (menu != QLatin1String("PopupMenu_Quovanta_LoadImageCommand"))
            return lokNone;
        // Climbs from the command's class through its parents, so a class derived from the
        // modifier command also counts as lokModifier; when no parent matches, it is lokObject.
        for (TCommandClass k = cmd->CommandClass(); k; k = k->ClassParent())
            if (qstrcmp(k->ClassNameChars(), "TQuovantaModifierLoadObjectCommand") == 0)
                return lokModifier;
        return lokObject;
    };
    // Both ends count as inside: for a command from 1000 to 5000, a locator at 5000 gives true and
    // one at 5001 gives false.
    pm.LocatorWithinCurrent = [control, current] {
        TCustomCommand* cmd = current();
        const int64_t locator = control() ? control()->Locator() : 0;
        return cmd && cmd->MinPosition() <= locator && locator <= cmd->MaxPosition();
    };
    pm.Status = t.Status;
    pm.CommandMenuName = [current] {
        TCustomCommand* cmd = current();
        return cmd ? CommandPopupMenuFor(cmd->CommandClass()) : QString();
    };
    pm.ActiveControl = [] { return QApplication::focusWidget(); };
    // The handlers keep this plain pointer, so FEditActions must not be replaced while the menus
    // can still call them.
    TMainEditActions* ed = FEditActions.get();
    // A locked timeline stays locked; this entry leaves the other editing states but does not lift
    // the lock.
    FPopupMenus->BindHandler(QStringLiteral("NormalEditing"), [control] {
        if (TMehrSpurControlView* c = control())
            if (c->SpurBearbeitungsModus() != SBM_Locked)
                c->SetSpurBearbeitungsModus(SBM_Normal);
    });
    FPopupMenus->BindHandler(QStringLiteral("EditActualCommand"), [ed] { ed->EditActualCommand(); });
    FPopupMenus->BindHandler(QStringLiteral("MenuItem_UnmarkCommand"), [ed] { ed->MenuItem_UnmarkCommand(); });
    // Reload and rebuild share one method; true selects the rebuild.
    FPopupMenus->BindHandler(QStringLiteral("Reload_SelectedCommands"), [ed] { ed->Reload_SelectedCommands(false); });
    FPopupMenus->BindHandler(QStringLiteral("Rebuild_SelectedCommands"), [ed] { ed->Reload_SelectedCommands(true); });
    FPopupMenus->BindHandler(QStringLiteral("MI_WRCommand_SplitatlocatorClick"),
                             [ed] { ed->SplitWaveReferenceAtLocator(); });
    FPopupMenus->BindHandler(QStringLiteral("MI_WRCommand_AutoFadeDownClick"), [ed] { ed->AutoFadeDown(); });
    FPopupMenus->BindHandler(QStringLiteral("MenuItem_ZoomCommandToWindow"), [ed] { ed->ZoomCommandToWindow(); });
    FPopupMenus->BindHandler(QStringLiteral("MenuItem_ScrollToCommandStart"), [ed] { ed->ScrollToCommand(false); });
    FPopupMenus->BindHandler(QStringLiteral("MenuItem_ScrollToCommandEnd"), [ed] { ed->ScrollToCommand(true); });
    TMainDVEX* dvex = FDVEX.get();
    FPopupMenus->BindHandler(QStringLiteral("MI_PFLCommand_SelectedRemoveCurveClick"),
                             [dvex] { dvex->RemoveCurvesFromSelected(); });
    // Both entries run the same conversion: true is for slide steps, false for slide positions.
    FPopupMenus->BindHandler(QStringLiteral("MI_PSTCommand_SelectedToSlideStepsClick"),
                             [dvex] { dvex->SelectedTransportsRelative(true); });
    FPopupMenus->BindHandler(QStringLiteral("MI_PSTCommand_SelectedToSlidePosClick"),
                             [dvex] { dvex->SelectedTransportsRelative(false); });
    TMainStreamingMedia* media = FStreamingMedia.get();
    const auto& captions = StreamingMediaEntryCaptions();
    // The index of a caption becomes the mode, so the captions have to stand in the order of
    // TStreamingMediaMode. The handler copies i, because the loop variable is gone when the entry
    // is clicked.
    for (size_t i = 0; i < captions.size(); ++i)
        FPopupMenus->BindHandler(QLatin1String(captions[i]), [media, i] {
            media->StreamingMedia_PlayFromOrSplitAtLocator(TStreamingMediaMode(i));
        });
}

// FTimeFields must exist before this runs, since its edits are handed to the gesture object. That
// object takes the window as its last argument, and its hooks refer to the window, so they must
// not be called after it is gone.
void TFormMehrspurEditor::InstallFieldGestures() {
    TMainTimeFields& f = *FTimeFields;
    auto* g = new TMainFieldGestures(f.MouseUpDownEdit_ZeitAnzeige,
                                     {f.MouseUpDownEdit_Grid_Offset, f.MouseUpDownEdit_Grid_Length}, this);
    // Focus is cleared only when it lies in this window; a field being edited in a dialog keeps
    // it.
    g->Hooks.ClearActiveControl = [this] {
        if (QWidget* w = QApplication::focusWidget(); w && w->window() == this)
            w->clearFocus();
    };
    g->Hooks.RewriteTimeDisplays = [this] { Aktualisiere_ZeitAnzeigen(true); };
    // The project settings action opens the dialog.
    g->Hooks.OpenProjectSettings = [this](const QString&) {
        if (QAction* a = FActions->Action(QStringLiteral("Action_Project_ProjectSettings")))
            a->trigger();
    };
    // Without an active timeline there is nothing to repaint and the call is skipped.
    g->Hooks.RepaintTracks = [this] {
        TMehrSpurControlView* c = nullptr;
        if (AssignedMehrSpurControl(c))
            c->Invalidate_Tracks(false, false, nullptr, false);
    };
}

// FDrops is created in InstallShowActions, so drops can be taken only after that. The point is
// expected in this window's coordinates, because DropOnTrack converts it with the window's
// mapToGlobal.
void TFormMehrspurEditor::ProcessDroppedFiles(const QStringList& FileNames, const QPoint& DropPoint) {
    FDrops->ProcessDroppedFiles(FileNames, DropPoint);
}

} // namespace marlith
