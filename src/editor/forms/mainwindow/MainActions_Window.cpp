// The main window's parts between its actions, its widgets and the
// timeline.

#include "editor/forms/mainwindow/MainActions_Window.h"

#include "editor/forms/mainwindow/MainActions_Edit.h"
#include "editors/forms/CustomCommandEditor_DLG.h"
#include "model/commands/CommandList_Manager_Command.h"

#include "audio/WaveCommands.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/ProcessMemory.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/mainwindow/MainActions_CodecScan.h"
#include "editor/forms/mainwindow/MainActions_Edit.h"
#include "editor/forms/mainwindow/MainActions_Menus.h"
#include "editor/forms/mainwindow/MainActions_Popups.h"
#include "editor/forms/mainwindow/MainActions_StreamingMedia.h"
#include "editor/forms/mainwindow/MainActions_Transport.h"
#include "editor/forms/mainwindow/MainActions_Volume.h"
#include "editor/forms/mainwindow/MainTimelineView.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/ShowModel_Interfaces.h"
#include "platform/sound/SystemMasterVolume.h"
#include "timeline/forms/CustomSpurControl.h"
#include "timeline/forms/MehrSpurControl.h"
#include "ui/forms/Form_Editor.h"
#include "ui/forms/controls/SchiebeRegler_Component.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <tuple>

namespace marlith {

namespace windowparts {

// Looks the timeline up again on each call, so a caller sees the one assigned at that moment. The
// pointer counts only when AssignedMehrSpurControl answers true; otherwise the result is null,
// which the callers below have to expect.
TMehrSpurControlView* OpenTimeline(const TFormMehrspurEditor& Main) {
    TMehrSpurControlView* c = nullptr;
    return Main.AssignedMehrSpurControl(c) ? c : nullptr;
}

// Null at any step (no timeline, no project) comes out as null, so the result of OpenTimeline can
// be passed straight in.
TCommandListmanager* ManagerOfTimeline(TMehrSpurControlView* C) {
    TMehrSpurProjekt* p = C ? C->MehrSpurProjekt() : nullptr;
    return p ? p->CommandListManager() : nullptr;
}

// Compares the full class name, case included. A derived class that reports a name of its own does
// not match, and a null command matches nothing. Some callers cast or pick curves on the strength
// of this test.
bool ClassNamed(TCustomCommand* C, const char* Name) {
    return C && qstrcmp(C->CommandClass()->ClassNameChars(), Name) == 0;
}

// The window whose object name is Name, among the top-level file editors.
TForm_Editor* FileEditorWindow(const char* Name) {
    // topLevelWidgets also lists hidden windows, so an editor that was closed but still exists is
    // found; BringForward then shows it again.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<TForm_Editor*>(w); e && w->objectName() == QLatin1String(Name))
            return e;
    return nullptr;
}

// The window must be visible before it can be raised and take the keyboard, so show comes first.
void BringForward(QWidget* W) {
    W->show();
    W->raise();
    W->activateWindow();
}

// The row of a track in the real timeline; -1 when it has none.
int32_t RowOf(TMehrSpurControl* Timeline, TSpurControlView* Track) {
    // A null timeline fails the loop condition at once and gives -1, so callers can pass the
    // result of a failed dynamic_cast without testing it first. A result of 0 or more therefore
    // also proves that Timeline is not null.
    for (int32_t i = 0; Timeline && i < Timeline->GetTrackCount(); ++i)
        if (static_cast<TSpurControlView*>(Timeline->Tracks(i)) == Track)
            return i;
    return -1;
}

// Returns F itself, so a fader can be created and set up in one expression. The starting value is
// set before OnValueChanged is assigned, so it cannot reach the transport.
TSchiebeRegler* NewFader(TSchiebeRegler* F, const char* Name, int Min, int Max, int Standard) {
    F->setObjectName(QLatin1String(Name));
    F->SetMinValue(Min);
    F->SetMaxValue(Max);
    F->SetStandardValue(Standard);
    F->UpdateValue(Standard);
    F->setFixedSize(90, 16);
    return F;
}

QLabel* NewLabel(QWidget* Parent, const char* Name, const char* Text) {
    auto* l = new QLabel(QLatin1String(Text), Parent);
    l->setObjectName(QLatin1String(Name));
    return l;
}

// Copies one fader's state onto its widget, touching only what differs because it may run often.
void ShowFader(TSchiebeRegler* F, const TBarFader& State) {
    // A state that was never filled has Min and Max both 0. Copying that would collapse the range
    // the widget got at construction, so a range counts only when Max lies above Min: 0 and 0
    // leave the speed fader at 0 to 2000.
    if (State.Max > State.Min && (F->MinValue() != State.Min || F->MaxValue() != State.Max)) {
        F->SetMinValue(State.Min);
        F->SetMaxValue(State.Max);
    }
    // While the user drags, the widget is ahead of the state. Writing the state back then would
    // pull the handle away from the mouse.
    if (F->Value() != State.Value && !F->MouseChangingValue())
        F->UpdateValue(State.Value);
    // An empty hint leaves the tool tip given at construction in place.
    if (!State.Hint.isEmpty())
        F->setToolTip(State.Hint);
}

// Runs a tool button's handler while it is held.
class TRepeatFilter final : public QObject {
public:
    // The filter is a child of its button and goes with it. Set receives the handler to repeat at
    // a press and an empty one at a release.
    TRepeatFilter(QToolButton* Button, std::function<void(std::function<void(QObject*)>)> Set)
        : QObject(Button), FButton(Button), FSet(std::move(Set)) {}

protected:
    // Neither triggers the action itself nor swallows the press: it only hands over a handler, and
    // the code behind Set decides when that runs.
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
            // The action is looked up at the press, so a default action or menu entry that changed
            // since the filter was installed is respected.
            QAction* a = FButton->defaultAction();
            // A button without an action of its own repeats its menu's entry.
            if (!a && FButton->menu())
                for (QAction* e : FButton->menu()->actions())
                    if (!e->isSeparator() && e->isEnabled()) {
                        // The first enabled entry that is not a separator wins.
                        a = e;
                        break;
                    }
            if (a) {
                // The handler outlives this event and may run after the action was deleted; the
                // QPointer then reads null and the run does nothing.
                QPointer<QAction> target = a;
                FSet([target](QObject*) {
                    // Tested again at each run, because an action can become disabled while the
                    // button is still held, for instance when the end of a range is reached.
                    if (target && target->isEnabled())
                        target->trigger();
                });
            }
        } else if (Event->type() == QEvent::MouseButtonRelease) {
            // The release of any mouse button ends the repeating, not just that of the left one.
            FSet(nullptr);
        }
        // The event goes on to the button, which still does its own press, click and menu
        // handling.
        return false;
    }

private:
    // A plain pointer is enough here, since the button owns this filter.
    QToolButton* FButton;
    std::function<void(std::function<void(QObject*)>)> FSet;
};

} // namespace windowparts

using namespace windowparts;

// ----- the timeline's host -----

bool TMainTimelineHost::GridChecked() const {
    // An action missing from the registry counts as an unchecked grid.
    QAction* a = FMain.Actions().Action(QStringLiteral("Action_Modes_Grid"));
    return a && a->isChecked();
}

// FScrollMode is a plain number and is checked before the cast. 0, 1 and 2 pass through; -1 or 3
// would be no valid mode and give smPages.
TScrollMode TMainTimelineHost::ScrollMode() const {
    return FMain.FScrollMode >= 0 && FMain.FScrollMode <= 2 ? TScrollMode(FMain.FScrollMode) : smPages;
}

void TMainTimelineHost::ShowPopupMenu(const QString& Name, QWidget* Component, QPoint ScreenPos) {
    FMain.PopupMenus().Popup(Name, Component, ScreenPos);
}

// Without a media manager nothing plays, so the answer is false.
bool TMainTimelineHost::IsPlaying() const {
    TGlobalMediaManager* m = GlobalMediaManager();
    return m && m->Status() == msPlaying;
}

void TMainTimelineHost::StartPlayback() {
    FMain.Transport().Global_StartPlaying(false);
}

void TMainTimelineHost::PausePlayback() {
    FMain.Transport().Global_PausePlaying(false);
}

void TMainTimelineHost::StatusHint(const QString& Text) {
    FMain.SetTempHint(Text);
}

void TMainTimelineHost::EditLockedRefused(const QString& What) {
    FMain.SayEditingLocked(What);
}

void TMainTimelineHost::SayToOperator(const QString& Text) {
    FMain.SayToOperator(Text);
}

// Drops the focus only when it lies in the main window itself. A field being edited in a dialog or
// another top-level window keeps it.
void TMainTimelineHost::ClearActiveControl() {
    if (QWidget* w = QApplication::focusWidget(); w && w->window() == &FMain)
        w->clearFocus();
}

TInsertValuesMode TMainTimelineHost::InsertValuesMode() const {
    return FMain.FInsertValuesMode;
}

TInsertValuesInterpolationMode TMainTimelineHost::InsertValuesInterpolationMode() const {
    return FMain.FInsertValuesInterpolationMode;
}

// Action_Modes_SingleMode_Active is not callable on a const window, hence the cast in this const
// query.
bool TMainTimelineHost::SingleModeActive() const {
    return const_cast<TFormMehrspurEditor&>(FMain).Action_Modes_SingleMode_Active();
}

bool TMainTimelineHost::CommandEditor_IsOpen() const {
    // The qualified name reaches the free function. Without it the call would find this member
    // again and recurse without end.
    return marlith::CommandEditor_IsOpen();
}

void TMainTimelineHost::OpenCommandEditor(TCustomCommand* Command) {
    if (!Command)
        return;
    // Goes from the command's class to an editor name and from there to the editor. A class
    // without a registered editor ends here and nothing opens.
    if (TCustomCommandEditor* editor = CommandEditor_ByName(CommandEditorFor(Command->CommandClass())))
        editor->Execute(Command);
}

// Value is both the text offered and the result. Cancel returns false and leaves it as it was; OK
// with an empty field returns true and an empty Value, so callers must look at the result and not
// at the text.
bool TMainTimelineHost::InputQuery(const QString& Caption, const QString& Prompt, QString& Value, bool Password) {
    bool ok = false;
    const QString text = QInputDialog::getText(&FMain, Caption, Prompt,
                                               Password ? QLineEdit::Password : QLineEdit::Normal, Value, &ok);
    if (ok)
        Value = text;
    return ok;
}

// ----- the track-header entries -----

TSpurControlView* TMainHeaderMenuActions::Track(QAction* Entry) const {
    // A Busy hook replaces the program's own busy state. All track-header entries below pass
    // through here, so this one test keeps them from acting during a busy spell. A non-null result
    // also proves that Hooks.Timeline is set and returned a timeline just now.
    const bool busy = Hooks.Busy ? Hooks.Busy() : IsBusy();
    if (busy || !Hooks.Timeline || !Hooks.Timeline() || !Hooks.TrackOfEntry)
        return nullptr;
    return Hooks.TrackOfEntry(Entry);
}

// True means that the request was handed to the hook, not that the height really changed. False
// means no track or no hook.
bool TMainHeaderMenuActions::SetSize(QAction* Entry, TTrackSize Size) {
    TSpurControlView* t = Track(Entry);
    if (!t || !Hooks.SetTrackHeight)
        return false;
    Hooks.SetTrackHeight(t, Size);
    return true;
}

bool TMainHeaderMenuActions::Fit(QAction* Entry) {
    TSpurControlView* t = Track(Entry);
    if (!t || !Hooks.FitToWindow)
        return false;
    Hooks.FitToWindow(t);
    return true;
}

bool TMainHeaderMenuActions::SelectTrack(QAction* Entry) {
    TSpurControlView* t = Track(Entry);
    if (!t)
        return false;
    // Toggles this one track; the selection of the others stays as it is.
    t->SetTrackSelected(!t->TrackSelected());
    if (Hooks.RepaintTracks)
        Hooks.RepaintTracks();
    return true;
}

bool TMainHeaderMenuActions::SelectAllTracks(QAction* Entry, bool SameClass) {
    TSpurControlView* t = Track(Entry);
    if (!t)
        return false;
    // The new value is fixed before the loop, since the loop also reaches the clicked track and
    // would flip the basis of the decision. With one of three tracks selected, a click on an
    // unselected one selects all three; a second click on it clears all three.
    const bool value = !t->TrackSelected();
    // Needs no null test: Track has returned a track, which it does only after this same hook gave
    // a timeline.
    TMehrSpurControlView* c = Hooks.Timeline();
    for (int32_t i = 0; i < c->GetTrackCount(); ++i)
        if (TSpurControlView* s = c->GetTrack(i); s && (!SameClass || s->SpurControlClass() == t->SpurControlClass()))
            s->SetTrackSelected(value);
    if (Hooks.RepaintTracks)
        Hooks.RepaintTracks();
    return true;
}

// ----- the file-editor entries -----

bool TMainFileEditorEntries::ShowWaveReference() {
    TCustomCommand* c = Hooks.CurrentCommand ? Hooks.CurrentCommand() : nullptr;
    // The class test must precede the cast below, which is unchecked. A missing ShowWave hook also
    // ends here, before any position is worked out.
    if (!ClassNamed(c, "TWaveReferenceCommand") || !Hooks.ShowWave)
        return false;
    auto* w = static_cast<TWaveReferenceCommand*>(c);
    const int64_t from = w->PlayFromPosition();
    // The start is taken as the command gives it, while the duration is converted first. With a
    // start of 48000 and a duration worth 96000 samples the hook gets 48000 to 144000. Without the
    // conversion hook the length is 0 and the range is empty.
    const int64_t length = Hooks.PositionToSample ? Hooks.PositionToSample(w->Dauer()) : 0;
    Hooks.ShowWave(w->WaveDateiName(), from, from + length);
    return true;
}

bool TMainFileEditorEntries::ShowCurve(TLampCurve Curve) {
    TCustomCommand* c = Hooks.CurrentCommand ? Hooks.CurrentCommand() : nullptr;
    // The fade curve belongs to the lamp command, both flash curves to the flash command. Asking
    // for a flash curve while a lamp command is current therefore fails the class test below.
    const char* cls = Curve == lcFade ? "TDVEXLampCommand" : "TDVEXFlashCommand";
    QString fade, up, down;
    if (!ClassNamed(c, cls) || !Hooks.LampCurves || !Hooks.LampCurves(c, fade, up, down) || !Hooks.ShowCurve)
        return false;
    // Anything that is neither lcFade nor lcFlashUp takes the down curve, so a new TLampCurve
    // value would need a branch of its own here.
    const QString& name = Curve == lcFade ? fade : Curve == lcFlashUp ? up : down;
    // A command without a curve of this kind returns false, and no editor window is brought
    // forward for it.
    if (name.isEmpty())
        return false;
    Hooks.ShowCurve(name);
    return true;
}

// ----- the faders of the top bar -----

TMainTopBarFaders::TMainTopBarFaders(QWidget* Parent, TMainTransport& Transport, TMainVolumeSpeed& VolumeSpeed)
    : QObject(Parent), FTransport(Transport), FVolumeSpeed(VolumeSpeed) {
    // Built as a child of the bar, so Qt deletes the panel together with its faders and labels.
    // InstallFaders puts it into the bar's layout.
    FPanel = new QFrame(Parent);
    FPanel->setObjectName(QStringLiteral("Panel_PlaybackFaders"));
    // One column per fader, its label above it: no taller than the tool
    // panels beside it.
    auto* columns = new QHBoxLayout(FPanel);
    columns->setContentsMargins(2, 2, 2, 2);
    columns->setSpacing(6);
    // Also watches the label, because a QLabel has no double-click signal; eventFilter below picks
    // the event up.
    auto row = [this, columns](QLabel* Label, TSchiebeRegler* Fader) {
        auto* column = new QVBoxLayout();
        column->setSpacing(1);
        column->addWidget(Label);
        column->addWidget(Fader);
        columns->addLayout(column);
        Label->installEventFilter(this);
    };
    FSpeed = NewFader(new TSchiebeRegler(FPanel), "SchiebeRegler_Speed", 0, 2000, 1000);
    FSpeedLabel = NewLabel(FPanel, "Label_Speed", "Speed (1)");
    // The maximum is at least 100: the state's Max is 0 until the volume is first read, and max(0,
    // 100) still gives a usable fader. ShowFader brings in the real range later.
    FPlaybackVolume = NewFader(new TVolumeRegler(FPanel), "SchiebeRegler_PlaybackVolume", 0,
                               std::max(VolumeSpeed.PlaybackVolume.Max, 100), 100);
    FPlaybackVolume->setToolTip(QStringLiteral("Playback volume (+ =up, - =down)"));
    FPlaybackVolumeLabel = NewLabel(FPanel, "Label_PlaybackVolume", "Volume");
    // While the state knows no range yet, 65535 stands in as the maximum, and the fader starts at
    // its top end.
    const int masterMax = VolumeSpeed.ApplicationVolume.Max > 0 ? VolumeSpeed.ApplicationVolume.Max : 65535;
    FApplicationVolume = NewFader(new TSchiebeRegler(FPanel), "SchiebeRegler_ApplicationVolume", 0, masterMax,
                                  masterMax);
    FMasterVolLabel = NewLabel(FPanel, "Label_MasterVolInfo", "App-Vol: ");
    // The order of these calls is the order on screen, left to right.
    row(FSpeedLabel, FSpeed);
    row(FPlaybackVolumeLabel, FPlaybackVolume);
    row(FMasterVolLabel, FApplicationVolume);

    // Only the user's mouse moves the show: a value set in code stays a
    // display.
    FSpeed->OnValueChanged = [this](QObject*, bool ByMouse) {
        if (ByMouse)
            FTransport.SpeedSliderChanged(FSpeed->Value());
    };
    FPlaybackVolume->OnValueChanged = [this](QObject*, bool ByMouse) {
        if (ByMouse)
            FTransport.PlaybackVolumeSliderChanged(FPlaybackVolume->Value());
    };
    FApplicationVolume->OnValueChanged = [this](QObject*, bool ByMouse) {
        if (ByMouse)
            FTransport.ApplicationVolumeSliderChanged(FApplicationVolume->Value());
    };
}

// Runs one way, from the state to the widgets. It is the Changed hook of the volume and speed
// state and also runs once at the end of InstallFaders. User input travels the other way, through
// OnValueChanged and the transport.
void TMainTopBarFaders::Show() {
    ShowFader(FSpeed, FVolumeSpeed.Speed);
    ShowFader(FPlaybackVolume, FVolumeSpeed.PlaybackVolume);
    ShowFader(FApplicationVolume, FVolumeSpeed.ApplicationVolume);
    FSpeedLabel->setText(FVolumeSpeed.SpeedLabel);
    FSpeedLabel->setToolTip(FVolumeSpeed.SpeedLabelHint);
    FPlaybackVolumeLabel->setText(FVolumeSpeed.PlaybackVolumeLabel);
    FPlaybackVolumeLabel->setToolTip(FVolumeSpeed.PlaybackVolume.Hint);
    // Until the state has a text for the master volume, the label keeps the one it was created
    // with.
    if (!FVolumeSpeed.MasterVolLabel.isEmpty())
        FMasterVolLabel->setText(FVolumeSpeed.MasterVolLabel);
    FMasterVolLabel->setToolTip(FVolumeSpeed.MasterPanelHint);
}

// Handles the double clicks of two labels and consumes them. The master label is watched too, but
// its events pass through untouched, as do all other event types.
bool TMainTopBarFaders::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonDblClick) {
        if (Watched == FPlaybackVolumeLabel) {
            FVolumeSpeed.PlaybackVolumeLabelDoubleClick();
            return true;
        }
        if (Watched == FSpeedLabel) {
            FVolumeSpeed.SpeedLabelDoubleClick();
            return true;
        }
    }
    return false;
}

// ----- the mirrored menus and the held buttons -----

const std::vector<TMirroredMenuDef>& MirroredMenus() {
    // Per entry: the action whose button gets the menu, the menu's object name, and what fills it.
    // InstallToolPanelMenus reads the last part in three ways: "MI_" names a submenu to copy, "-"
    // is a separator, and the rest are action names, taken as a prefix when they end in an
    // underscore.
    static const std::vector<TMirroredMenuDef> defs = {
        {"Action_Tracks_Zoom_DoLastZoom", "PopupMenu_Tracks_ZoomFunctions", {"MI_Tracks_Zoom"}},
        {"Action_Tracks_Scroll_DoLastScroll", "PopupMenu_Tracks_ScrollFunctions", {"MI_Tracks_Scroll"}},
        {"Action_Tracks_Select_DoLastSelect", "PopupMenu_Tracks_SelectFunctions", {"MI_Tracks_Select"}},
        {"Action_Tracks_Size_DoLastSize", "PopupMenu_Tracks_SizeFunctions", {"MI_Tracks_Size"}},
        {"Action_Tracks_Area_DoLastArea", "PopupMenu_Tracks_AreaFunctions", {"MI_Tracks_Area"}},
        {"Action_Edit_Commands_Select_DoLastSelect", "PopupMenu_Edit_SelectCommandsFunctions",
         {"Action_Commands_Select_"}},
        {"Action_Edit_Group", "PopupMenu_Edit_GroupCommandsFunctions",
         {"Action_Edit_Group", "Action_Edit_TotalUngroup"}},
        {"Action_Project_SaveProjectAs", "PopupMenu_Project_SaveAs",
         {"Action_Project_Saveproject", "Action_Project_SaveprojectUndoReset", "Action_Project_SaveProjectAs", "-",
          "Action_Project_Export"}},
    };
    return defs;
}

// A null button is ignored. The filter belongs to the button, so nobody has to remove it.
void InstallRepeatWhileHeld(QToolButton* Button, std::function<void(std::function<void(QObject*)>)> Set) {
    if (Button)
        Button->installEventFilter(new TRepeatFilter(Button, std::move(Set)));
}

// ----- the parts -----

TMainWindowParts::TMainWindowParts(TFormMehrspurEditor& Main) : QObject(&Main), FMain(Main) {
    // Of finds the parts by this name among the window's direct children. Without it
    // InstallMainWindowParts would build a second set at the next call.
    setObjectName(QStringLiteral("MainWindowParts"));
    FHost = std::make_unique<TMainTimelineHost>(Main);
    // The timeline reaches the host through this global pointer while FHost keeps ownership, so
    // the destructor has to withdraw it.
    SetMehrSpurControlHost(FHost.get());
    BindPopupEntries();
    // This step and InstallScreen add widgets to the top bar. The bar's fixed height is taken from
    // its size hint after them; worked out earlier it would miss what they add.
    InstallFaders();
    InstallCodecScan();
    InstallToolPanelMenus();
    InstallScreen();
    InstallStatusBarAndSmallHandlers();
    // The top bar stays as high as its panels.
    if (QScrollArea* box = FMain.ScrollBox_Oben; box && FMain.Panel_ToolPanels_Oben)
        box->setFixedHeight(FMain.Panel_ToolPanels_Oben->sizeHint().height() +
                            box->horizontalScrollBar()->sizeHint().height());
}

TMainWindowParts::~TMainWindowParts() {
    // Withdraws the host only while it is still this one: parts built later for another window may
    // have put in their own. It happens before FHost is destroyed, so the global pointer never
    // dangles.
    if (&MehrSpurControlHost() == FHost.get())
        SetMehrSpurControlHost(nullptr);
    // The mirrored menus have no parent, so they are deleted here. A menu that is already gone
    // reads as null, and deleting null does nothing.
    for (const QPointer<QMenu>& m : FMirrored)
        delete m.data();
}

// Null when the window has no parts yet.
TMainWindowParts* TMainWindowParts::Of(const TFormMehrspurEditor& Main) {
    return Main.findChild<TMainWindowParts*>(QStringLiteral("MainWindowParts"), Qt::FindDirectChildrenOnly);
}

QMenu* TMainWindowParts::MirroredMenu(const QString& Name) const {
    // Menus deleted in the meantime are skipped.
    for (const QPointer<QMenu>& m : FMirrored)
        if (m && m->objectName() == Name)
            return m.data();
    return nullptr;
}

void TMainWindowParts::BindPopupEntries() {
    TFormMehrspurEditor& main = FMain;
    TMainPopupMenus& menus = main.PopupMenus();
    // Asks for the timeline at each use instead of keeping the pointer, because these handlers
    // stay bound while projects open and close.
    auto timeline = [&main] { return OpenTimeline(main); };
    // Captures the lookup by value, since the local one ends with this method while the handlers
    // live on. Null without a timeline, a manager or a current command.
    auto current = [timeline]() -> TCustomCommand* {
        TCommandListmanager* m = ManagerOfTimeline(timeline());
        return m ? m->ActualCommand() : nullptr;
    };
    auto repaint = [timeline] {
        if (TMehrSpurControlView* c = timeline())
            c->Invalidate_Tracks(false, false, nullptr, false);
    };

    THeaderMenuHooks& h = HeaderMenus.Hooks;
    h.Timeline = timeline;
    h.TrackOfEntry = [&menus](QAction* Entry) -> TSpurControlView* {
        return menus.GetSpurControlForPopupMenuList(Entry);
    };
    // Only the real timeline has track panels; another view fails the cast, the row becomes -1 and
    // nothing happens. The size passes by its number from TTrackSize to TPredefinedTrackHeight, so
    // the two enumerations must keep matching values.
    h.SetTrackHeight = [timeline](TSpurControlView* Track, TTrackSize Size) {
        auto* tl = dynamic_cast<TMehrSpurControl*>(timeline());
        const int32_t row = RowOf(tl, Track);
        if (row >= 0)
            if (TSpurPanel* p = tl->TrackPanels(row))
                p->SetPredefinedTrackHeight(TPredefinedTrackHeight(Size), false);
    };
    h.FitToWindow = [timeline](TSpurControlView* Track) {
        auto* tl = dynamic_cast<TMehrSpurControl*>(timeline());
        const int32_t row = RowOf(tl, Track);
        // A row of 0 or more implies that the timeline is not null, see RowOf.
        TSpurPanel* panel = row >= 0 ? tl->TrackPanels(row) : nullptr;
        TMehrSpurPanel* area = tl ? tl->MehrSpurPanel() : nullptr;
        if (!panel || !area)
            return;
        // The visible height is that of the widget that clips the track area; without a parent the
        // timeline's own height has to do.
        const int32_t client = area->parentWidget() ? area->parentWidget()->height() : tl->height();
        int32_t count = 1;
        // A selected track shares the window with the other selected ones, an unselected one takes
        // it alone. With 600 pixels and three selected tracks each gets 200; a click on an
        // unselected track passes 600.
        if (Track->TrackSelected()) {
            count = 0;
            for (int32_t i = 0; i < tl->GetTrackCount(); ++i)
                count += tl->Tracks(i)->TrackSelected() ? 1 : 0;
        }
        // Hidden until the heights and the scroll position are both set, so the steps between do
        // not show. The early return above lies before this line, so the timeline cannot stay
        // hidden.
        tl->hide();
        // The lower bound of 1 keeps the division defined even if the count came out as 0.
        panel->SetHeightOfSelectedTracks(client / std::max(count, 1));
        // Read after the heights changed, because taller tracks above push this panel down.
        int32_t top = -panel->y();
        // Keeps the area from scrolling past either end. With 600 visible, an area 1500 high and
        // the panel at 1200, -1200 is raised to -900, the lowest position that still fills the
        // window. An area of 400 gives a bound of 200, which the outer min turns into 0.
        top = std::min(std::max(top, client - area->height()), 0);
        area->Setze_Top(top, false);
        tl->show();
    };
    h.RepaintTracks = repaint;
    TMainHeaderMenuActions* header = &HeaderMenus;
    // Bound handlers get no argument, so the entry that was clicked is asked for when they run.
    auto entry = [&menus] { return menus.TriggeredEntry(); };
    const std::pair<const char*, TTrackSize> sizes[] = {
        {"Header_Size_Small", tsMinimum}, {"Header_Size_Normal", tsStandard}, {"Header_Size_Big", tsBig}};
    // Copies size into a capture of its own, because a structured binding cannot be captured
    // directly before C++20.
    for (auto [name, size] : sizes)
        menus.BindHandler(QLatin1String(name), [header, entry, size = size] { header->SetSize(entry(), size); });
    menus.BindHandler(QStringLiteral("Header_Size_Fit"), [header, entry] { header->Fit(entry()); });
    menus.BindHandler(QStringLiteral("Header_SelectTrack"), [header, entry] { header->SelectTrack(entry()); });
    menus.BindHandler(QStringLiteral("Header_SelectAllTracks"),
                      [header, entry] { header->SelectAllTracks(entry(), false); });
    menus.BindHandler(QStringLiteral("Header_SelectClassTracks"),
                      [header, entry] { header->SelectAllTracks(entry(), true); });

    // Zoom to a command's start or end: ten seconds around it.
    TMainEditActions& edit = main.EditActions();
    for (bool end : {false, true})
        menus.BindHandler(end ? QStringLiteral("MenuItem_ZoomCommandToLastSecond")
                              : QStringLiteral("MenuItem_ZoomCommandToFirstSecond"),
                          [&main, &edit, current, end] {
                              if (!current())
                                  return;
                              // Zoom comes before the scroll, which has to work with the new scale
                              // to bring the chosen end into view.
                              main.TimelineCommands().Zoom_ToMS(10000, true);
                              edit.ScrollToCommand(end);
                          });

    TFileEditorEntryHooks& f = FileEditors.Hooks;
    f.CurrentCommand = current;
    // Opens a sheet only when SelectDatei answers false, so a curve that is already open is
    // brought up instead of being opened twice. Without a curve editor window nothing happens.
    f.ShowCurve = [](const QString& Name) {
        if (TForm_Editor* e = FileEditorWindow("FormCurveEditor")) {
            BringForward(e);
            if (!e->SelectDatei(Name))
                e->Sheet_Open(Name);
        }
    };
    // The wave editor window takes the file; its marked range follows when
    // it offers one.
    f.ShowWave = [](const QString& File, int64_t, int64_t) {
        if (TForm_Editor* e = FileEditorWindow("FormWaveEditor")) {
            BringForward(e);
            if (!e->SelectDatei(File))
                e->Sheet_Open(File);
        }
    };
    // Without a media manager there is no sample rate, and the position comes back unconverted.
    f.PositionToSample = [](int64_t Position) {
        TGlobalMediaManager* m = GlobalMediaManager();
        return m ? TGlobalMediaManager::PositionToSample(Position, m->SampleRate()) : Position;
    };
    TMainFileEditorEntries* files = &FileEditors;
    menus.BindHandler(QStringLiteral("ShowWaveRefCommandInWaveEditor"), [files] { files->ShowWaveReference(); });
    menus.BindHandler(QStringLiteral("ShowCurveInCurveEditor"), [files] { files->ShowCurve(lcFade); });
    menus.BindHandler(QStringLiteral("ShowFlashUpCurveInCurveEditor"), [files] { files->ShowCurve(lcFlashUp); });
    menus.BindHandler(QStringLiteral("ShowFlashDownCurveInCurveEditor"), [files] { files->ShowCurve(lcFlashDown); });
    // The popup state reads the same curves.
    menus.Hooks.CurrentLampCurves = [files, current](bool& Flash, QString& Fade, QString& Up, QString& Down) {
        // LampCurves is read when the popup asks, not here, so it can be assigned after this
        // binding. While it is empty the answer is false, and Flash keeps the caller's value.
        TCustomCommand* c = current();
        if (!c || !files->Hooks.LampCurves || !files->Hooks.LampCurves(c, Fade, Up, Down))
            return false;
        Flash = ClassNamed(c, "TDVEXFlashCommand");
        return true;
    };
}

void TMainWindowParts::InstallFaders() {
    TMainVolumeSpeed& vs = FMain.VolumeSpeed();
    TMainTransport& t = FMain.Transport();
    QWidget* bar = FMain.Panel_ToolPanels_Oben;
    // Without the top bar none of the hooks below are set, and there are no faders to feed.
    if (!bar)
        return;
    FFaders = new TMainTopBarFaders(bar, t, vs);
    // Goes in before the layout's last item, which therefore stays last: five items give index 4.
    // In an empty layout the lower bound turns -1 into 0.
    if (auto* row = qobject_cast<QBoxLayout*>(bar->layout()))
        row->insertWidget(std::max(0, row->count() - 1), FFaders->Panel());
    TMainTopBarFaders* faders = FFaders;
    vs.Hooks.Changed = [faders] { faders->Show(); };
    // Lets the volume upkeep know that the user holds the master fader, so it can tell a drag from
    // a change made elsewhere.
    vs.Hooks.MasterFaderDragging = [faders] { return faders->ApplicationVolume()->MouseChangingValue(); };
    // A handler that is already in place is kept, unlike the other hooks here, which are
    // overwritten.
    if (!vs.Hooks.ClearActiveControl)
        vs.Hooks.ClearActiveControl = [] {
            if (QWidget* w = QApplication::activeWindow())
                if (QWidget* f = w->focusWidget())
                    f->clearFocus();
        };
    // These four hooks close the circle: a drag goes from the fader to the transport, from there
    // to the volume and speed state, and back to the widgets through Changed.
    t.Hooks.SpeedChanged = [&vs] { vs.UpdateSpeedDisplay(); };
    t.Hooks.ChangePlaybackVolume = [&vs](int32_t V) { vs.ChangePlaybackVolume(V); };
    // A mixer given in the hooks takes precedence over the platform routine. Negative values
    // become 0 before the cast; otherwise -1 would turn into 4294967295, a huge volume.
    t.Hooks.SetMasterVolume = [&vs](int32_t V) {
        if (vs.Hooks.SetMasterVolume)
            vs.Hooks.SetMasterVolume(uint32_t(std::max(V, 0)));
        else
            SetMasterVolume(uint32_t(std::max(V, 0)));
    };
    t.Hooks.MixerChanged = [&vs] { vs.AudioMixer_SystemControlChange(); };
    // The displays follow the media manager on every pass.
    FMain.AddIdleAction([&vs](int64_t) {
        vs.UpdatePlaybackVolumeDisplay();
        vs.UpdateSpeedDisplay();
    });
    // Fills the state once before the first showing, so the faders do not have to wait for an idle
    // pass.
    vs.UpdatePlaybackVolumeDisplay();
    vs.UpdateSpeedDisplay();
    // Called directly, so the widgets are filled whether or not the two updates reported a change.
    FFaders->Show();
}

void TMainWindowParts::InstallCodecScan() {
    FCodecScan = std::make_unique<TMainCodecScan>();
    TCodecScanHooks& c = FCodecScan->Hooks;
    TFormMehrspurEditor& main = FMain;
    auto manager = [&main] { return ManagerOfTimeline(OpenTimeline(main)); };
    c.Busy = [] { return IsBusy(); };
    // Either the project or a macro being loaded counts; a missing media manager simply cannot be
    // loading one.
    c.Loading = [] {
        TGlobalMediaManager* m = GlobalMediaManager();
        return ShowModelServices().IsProjectLoading() || (m && m->IsMacroLoading());
    };
    c.ProjectOpen = [manager] { return manager() != nullptr; };
    // Waits without limit for shared access. This hook and UnlockShared each look the manager up
    // anew, so the pair matches only while the same timeline stays open between them. Without a
    // manager both do nothing.
    c.LockShared = [manager] {
        if (TCommandListmanager* m = manager())
            m->Enter_CS_CommandListManager(false, nullptr, CommandListAccess_Infinite);
    };
    c.UnlockShared = [manager] {
        if (TCommandListmanager* m = manager())
            m->Leave_CS_CommandListManager(false, nullptr);
    };
    // Increments and decrements must balance, or the program stays busy and the header entries
    // above stay refused.
    c.BusyInc = [] { ChangeBusyCount(true); };
    c.BusyDec = [] { ChangeBusyCount(false); };
    // Qt keeps override cursors on a stack, so each push needs exactly one pop, also when a scan
    // ends early.
    c.PushCursor = [] { QApplication::setOverrideCursor(Qt::WaitCursor); };
    c.PopCursor = [] { QApplication::restoreOverrideCursor(); };
    // The load-object commands answer through the same seam as the
    // play-from and split entries.
    TStreamingMediaHooks& media = main.StreamingMedia().Hooks;
    // With a selection only the selected commands are listed, otherwise all: 3 selected out of 200
    // give a Total of 3. Without a manager the list is empty and Total stays untouched, so the
    // caller should give it a starting value.
    c.Commands = [manager, &media](int32_t& Total) {
        std::vector<TCodecScanCommand> list;
        TCommandListmanager* m = manager();
        if (!m)
            return list;
        const bool selected = m->SelectedCommandsCount() > 0;
        Total = selected ? m->SelectedCommandsCount() : m->CommandsCount();
        TCustomCommand* cmd = nullptr;
        // The loop ends when Commands answers false for an index past the end, not at a count read
        // beforehand.
        for (int32_t i = 0; m->Commands(i, cmd); ++i) {
            if (selected && !cmd->Selected())
                continue;
            // Commands without media are listed too, with HasMedia false, so that the list keeps
            // pace with Total.
            TCodecScanCommand item;
            item.Identity = cmd;
            TZRL_StreamingMediaDataObject* data =
                media.IsLoadObjectCommand && media.IsLoadObjectCommand(cmd) && media.Media ? media.Media(cmd) : nullptr;
            // Needs an audio or video stream and a source name; an entry with nothing to open gets
            // no Recheck.
            item.HasMedia = data && (data->StreamAudio() || data->StreamVideo()) && !data->SourceName().isEmpty();
            // The file is read on a copy of the command's media: a clip that
            // plays meanwhile reads the command's media on and is not held
            // up while the file opens.
            if (item.HasMedia)
                item.Recheck = [data] {
                    // The scratch object holds the data as it was before the detection; comparing
                    // afterwards tells whether something changed, and true means that it did. The
                    // closure keeps a plain pointer to the command's data, so it may run only
                    // while that command exists.
                    TZRL_StreamingMediaDataObject scratch;
                    scratch.CopyDataFrom(data, true, true, false);
                    data->RedetectStreamsOnCopy();
                    return !scratch.SameDataAs(data, false, true, true, false);
                };
            list.push_back(std::move(item));
        }
        return list;
    };
    c.SetFileDirty = [&main] {
        if (TMehrSpurProjekt* p = main.ActiveProjekt())
            p->SetFileDirty(true);
    };
    c.Log = [](const QString& Line) { LogEditorMessage(Line); };
    c.RefreshWindowsIfDue = [] { RefreshWindowsIfDueFromCore(); };
    // The sign bit of the key state means that the key is down, hence the comparison with 0.
    c.EscapeDown = [] { return GetAsyncKeyStateIfActive(0x1B) < 0; };
    // Bound last, when the scan has all the hooks set above.
    BindCodecScanAction(main.Actions(), *FCodecScan);
}

void TMainWindowParts::InstallToolPanelMenus() {
    TMainActionRegistry& actions = FMain.Actions();
    QWidget* bar = FMain.Panel_ToolPanels_Oben;
    if (!bar)
        return;
    const QList<QToolButton*> buttons = bar->findChildren<QToolButton*>();
    for (const TMirroredMenuDef& d : MirroredMenus()) {
        // Created without a parent: QToolButton::setMenu does not take ownership, so FMirrored
        // keeps the menu for the destructor. It is listed even when no button matches, so
        // MirroredMenu still finds it.
        auto* menu = new QMenu();
        menu->setObjectName(QLatin1String(d.Name));
        FMirrored.emplace_back(menu);
        std::vector<QString> prefixes;
        for (const char* p : d.Prefixes)
            prefixes.push_back(QLatin1String(p));
        // Filled at each opening, so entries and actions that changed since then appear. The
        // prefixes are copied because the local list ends with this pass of the loop.
        connect(menu, &QMenu::aboutToShow, menu, [menu, prefixes, &actions] {
            // Removes the borrowed actions without deleting them, as they belong to the registry
            // or other menus; the separators belong to this menu and are deleted.
            menu->clear();
            for (const QString& p : prefixes) {
                if (p == QLatin1String("-")) {
                    menu->addSeparator();
                    continue;
                }
                // A submenu of the main menu: its entries as they are now.
                if (p.startsWith(QLatin1String("MI_"))) {
                    if (QMenu* source = actions.Menu(p))
                        for (QAction* a : source->actions())
                            menu->addAction(a);
                    continue;
                }
                // A name ending in "_" stands for every action it begins.
                const bool prefix = p.endsWith(QLatin1Char('_'));
                for (QAction* a : actions.Actions()) {
                    const QString name = a->objectName();
                    // "Action_Edit_Group" without a final underscore takes that one action, while
                    // "Action_Commands_Select_" also takes Action_Commands_Select_AllInProgress.
                    // The _DoLast actions are left out because they repeat the last choice and are
                    // no choice themselves.
                    if ((prefix ? name.startsWith(p) : name == p) && !name.contains(QLatin1String("_DoLast")) &&
                        !actions.Category(name).startsWith(QLatin1String("Shortcuts")))
                        menu->addAction(a);
                }
            }
        });
        // The null test below matters: a button without a default action also returns null and
        // would otherwise match a missing action. Buttons that already have a menu keep it.
        QAction* source = actions.Action(QLatin1String(d.ButtonAction));
        for (QToolButton* b : buttons)
            if (source && b->defaultAction() == source && !b->menu()) {
                b->setMenu(menu);
                // The arrow opens the menu while the rest of the button still triggers its action.
                b->setPopupMode(QToolButton::MenuButtonPopup);
            }
    }
    // The repeat buttons of the view panel run again while held.
    TFormMehrspurEditor* main = &FMain;
    for (QToolButton* b : buttons)
        if (b->defaultAction() && b->defaultAction()->objectName().contains(QLatin1String("_DoLast")))
            InstallRepeatWhileHeld(b, [main](std::function<void(QObject*)> Handler) {
                // The window has a single slot for the repeated handler, so a new press replaces
                // the previous one and a release empties it.
                main->Periodically_Timed_Event = std::move(Handler);
            });
}

void TMainWindowParts::InstallScreen() {
    TFormMehrspurEditor& main = FMain;
    TMainActionRegistry& actions = main.Actions();
    TMainPopupMenus& menus = main.PopupMenus();
    TMainScreen* screen = &Screen;
    screen->Hooks.RepaintTracks = [&main] {
        if (TMehrSpurControlView* c = OpenTimeline(main))
            c->Invalidate_Tracks(false, false, nullptr, false);
    };
    screen->Hooks.SetUseFitClientRectToDesktopRect = [&main](bool V) { main.SetUseFitClientRectToDesktopRect(V); };
    BindScreenActions(actions, *screen);
    AttachSoftedgeMenu(actions.Action(QStringLiteral("Action_quovanta_SoftedgeSettings")), *screen);

    // The camera entries of the scene track's header menu act on its track.
    QMenu* header = menus.Menu(QStringLiteral("PopupMenu_HeaderPanel_QuovantaSpur"));
    // Returns the address of the track the header menu belongs to, or -1 without one.
    // SceneHeaderTrack, when set, takes the place of the menu's own lookup.
    auto scene = [this, &menus, header]() -> int32_t {
        TSpurControlView* t = SceneHeaderTrack ? SceneHeaderTrack() : menus.GetSpurControlForPopupMenu(header);
        return t ? t->Address() : -1;
    };
    menus.Hooks.PrepareSceneHeader = [screen, scene, &actions](QMenu* Menu) {
        const int32_t a = scene();
        if (a >= 0)
            screen->PrepareHeaderMenu(Menu, a, actions.ShortCutDisplay(QStringLiteral("Action_quovanta_FreeCameraMode_Toggle")),
                                      actions.ShortCutDisplay(
                                          QStringLiteral("Action_quovanta_ActualCamera_EnabledSyncronizedToProject")));
    };
    // Entry target, hint text and the method it runs. The target must equal the Target property of
    // the menu entry, or the entry gets no hint.
    const std::tuple<const char*, const char*, void (TMainScreen::*)(int32_t)> entries[] = {
        {"HeaderCamera_Actual", "Make this camera the actual one", &TMainScreen::HeaderActualCamera},
        {"HeaderCamera_User", "Activate User-Camera-Control for this camera", &TMainScreen::HeaderUserControlled},
        {"HeaderCamera_Synced", "Camera is controled by project (default)", &TMainScreen::HeaderSynced},
        {"HeaderCamera_Free", "Camera is controlled by user inputs", &TMainScreen::HeaderFree},
        {"HeaderCamera_Initial",
         "If checked, the actual camera is at initial-position.     If clicked: Camera is set to free mode and "
         "initial position",
         &TMainScreen::HeaderInitial},
    };
    for (const auto& [target, hint, fn] : entries) {
        menus.BindHandler(QLatin1String(target), [screen, scene, fn = fn] {
            // Asked at the click, because the same menu serves several tracks.
            const int32_t a = scene();
            if (a >= 0)
                (screen->*fn)(a);
        });
        if (header)
            for (QAction* e : header->actions())
                if (e->property("Target").toString() == QLatin1String(target)) {
                    e->setToolTip(QLatin1String(hint));
                    e->setStatusTip(QLatin1String(hint));
                }
    }

    // The warp presets: a submenu of the global warp's entry.
    if (QAction* name = actions.Action(QStringLiteral("Action_Screen_GlobalWarp_Name"))) {
        auto* warps = new QMenu(&main);
        warps->setObjectName(QStringLiteral("MI_Screen_WarpPresets"));
        // Filled when it opens; the window owns the menu.
        connect(warps, &QMenu::aboutToShow, warps, [screen, warps] { screen->AddWarpPresetSubMenuItems(warps); });
        name->setMenu(warps);
    }

    // The screen panel: the active camera and the two fade times.
    QWidget* bar = main.Panel_ToolPanels_Oben;
    QWidget* panel = bar ? bar->findChild<QWidget*>(QStringLiteral("scExPanel_Screen")) : nullptr;
    // The panel's buttons lie in its content row (the header is a button too).
    QWidget* content = nullptr;
    // Takes the first button with an action, and its parent is the row that the fields below go
    // into.
    for (QToolButton* b : panel ? panel->findChildren<QToolButton*>() : QList<QToolButton*>())
        if (b->defaultAction()) {
            content = b->parentWidget();
            break;
        }
    for (QToolButton* b : panel ? panel->findChildren<QToolButton*>() : QList<QToolButton*>())
        if (b->defaultAction() == actions.Action(QStringLiteral("Action_quovanta_FreeCameraMode_Toggle"))) {
            // The camera button: a right click puts every camera back in sync.
            b->setText(QStringLiteral("Cam"));
            // eventFilter recognises the button by this name, so both places must change together.
            b->setObjectName(QStringLiteral("scButton_Screen_UserControlledCamera"));
            b->installEventFilter(this);
            // Its drop-down lists the cameras, rebuilt at every opening.
            auto* cameras = new QMenu(b);
            cameras->setObjectName(QStringLiteral("PopupMenu_Screen_Cameras"));
            QList<QAction*> cameraActions;
            for (const char* n : {"Action_quovanta_AllCamerasDefault",
                                  "Action_quovanta_ActualCamera_EnabledSyncronizedToProject",
                                  "Action_quovanta_ActualCamera_FreeCameraMode",
                                  "Action_quovanta_ActualCamera_ToInitialPosition"})
                cameraActions << actions.Action(QLatin1String(n));
            connect(cameras, &QMenu::aboutToShow, cameras, [screen, cameras, cameraActions] {
                // Without a target the list of cameras is empty, and the fixed camera actions are
                // still passed on.
                const std::vector<TCameraDevice> devices =
                    screen->Target ? screen->Target->UsedObjectDevices() : std::vector<TCameraDevice>();
                BuildCameraMenu(cameras, cameraActions, devices, [screen](int32_t Device) {
                    // Tested again, since the target may have gone between the opening and the
                    // click.
                    if (screen->Target) {
                        screen->Target->SetActiveSceneDevice(Device);
                        if (screen->Hooks.RepaintTracks)
                            screen->Hooks.RepaintTracks();
                    }
                });
            });
            b->setMenu(cameras);
            b->setPopupMode(QToolButton::MenuButtonPopup);
        }
    // Without a content row there are no fields and no idle upkeep; everything bound above stays
    // in force.
    if (!content || !content->layout())
        return;
    auto field = [content](const char* Name, const QString& Text, const QString& Hint) {
        auto* e = new QLineEdit(Text, content);
        e->setObjectName(QLatin1String(Name));
        // As high as the panel's buttons.
        for (QToolButton* b : content->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
            if (b->defaultAction()) {
                e->setFixedHeight(b->sizeHint().height());
                break;
            }
        e->setToolTip(Hint);
        e->setMaximumWidth(56);
        // Room for five digits however narrow the window: a fade time in
        // milliseconds shows whole.
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
        content->layout()->addWidget(e);
        return e;
    };
    FActualCamera = field("MouseUpDownEdit_Screen_ActualCamera", QStringLiteral("0"), QStringLiteral("Actual camera"));
    // The starting texts are shown only. They are set before the handlers are connected, so the
    // screen is not told about them.
    FBlackScreenFade = field("MouseUpDownEdit_BlackScreen_FadeTime", QStringLiteral("2000"),
                             QStringLiteral("Black screen fade time (ms)"));
    FFreezeScreenFade = field("MouseUpDownEdit_FreezeScreen_FadeTime", QStringLiteral("2000"),
                              QStringLiteral("Freeze screen fade time (ms)"));
    QLineEdit* camera = FActualCamera;
    // Captures the field by value so that the idle action can use it later. The width fits the
    // text plus one blank, the margins and 8 pixels, and has to be renewed after each change of
    // the text.
    auto fit = [camera] {
        const QMargins m = camera->textMargins() + camera->contentsMargins();
        camera->setFixedWidth(camera->fontMetrics().horizontalAdvance(camera->text() + QLatin1Char(' ')) + m.left() +
                              m.right() + 8);
    };
    // textEdited: only what the user types counts, never a value shown.
    connect(camera, &QLineEdit::textEdited, this, [screen, camera, fit](const QString& Text) {
        // The screen answers with the text to show, which may differ from what was typed. It is
        // written back only on a difference, because setText moves the cursor to the end. setText
        // does not emit textEdited, so this does not call itself.
        const QString shown = screen->ActiveCameraFieldChanged(Text);
        if (shown != Text)
            camera->setText(shown);
        fit();
    });
    fit();
    connect(FBlackScreenFade, &QLineEdit::textEdited, this,
            [screen](const QString& Text) { screen->BlackScreenFadeChanged(Text); });
    connect(FFreezeScreenFade, &QLineEdit::textEdited, this,
            [screen](const QString& Text) { screen->FreezeScreenFadeChanged(Text); });
    // The field follows the active camera while the user is not typing.
    main.AddIdleAction([screen, camera, fit](int64_t) {
        // Following the camera during typing would overwrite a half-finished number.
        if (!screen->Target || camera->hasFocus())
            return;
        const QString text = QString::number(screen->Target->ActiveSceneDevice());
        // Runs on each idle pass, so an unchanged text is neither set nor measured again.
        if (camera->text() != text) {
            camera->setText(text);
            fit();
        }
    });
}

bool TMainWindowParts::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(Event)->button() == Qt::RightButton &&
        Watched->objectName() == QLatin1String("scButton_Screen_UserControlledCamera")) {
        // Consumes the release, so the button does not see it. Other mouse buttons pass through
        // and keep their usual effect.
        Screen.CamerasEnableAll();
        return true;
    }
    return false;
}

// ----- the information box -----

namespace windowparts {
// Shared by all information boxes and outliving them, so a new box takes up the earlier choice.
int InformationsChosenIndex = 0;
}

// The box is a sibling of the panel, not its child. The panel holds the place in the layout, while
// the box lies over it and can grow beyond it when it drops down.
TInformationsComboBox::TInformationsComboBox(QWidget* Panel, QWidget* Window)
    : QComboBox(Panel->parentWidget()), FPanel(Panel), FWindow(Window) {
    setObjectName(QStringLiteral("ComboBox_Informations"));
    FPanel->installEventFilter(this);
    PlaceOverPanel();
}

int TInformationsComboBox::ChosenIndex() {
    return InformationsChosenIndex;
}

void TInformationsComboBox::UpdateInfoSections(const QString& MixerInformations) {
    // Skips the work while nothing can be seen, and leaves an open list alone unless the mouse is
    // over the box.
    if (!FWindow->isVisible() || !isVisible() || (FDropped && !underMouse()))
        return;
    // The mixer line is added at the first update, and again if the list has become too short to
    // hold it.
    if (FMixerLine < 0 || FMixerLine >= count()) {
        addItem(QString());
        FMixerLine = count() - 1;
    }
    const QString line = QStringLiteral("Wavemixer: ") + MixerInformations;
    // Called on idle passes, so the text is set only when it differs.
    if (itemText(FMixerLine) != line)
        setItemText(FMixerLine, line);
    const int chosen = InformationsChosenIndex;
    // Puts the shared choice back. An index beyond the present lines is ignored until enough lines
    // exist.
    if (chosen >= 0 && chosen < count() && currentIndex() != chosen)
        setCurrentIndex(chosen);
}

void TInformationsComboBox::PlaceOverPanel() {
    const int h = sizeHint().height();
    // Changing the minimum can resize the panel, which leads back here through eventFilter. The
    // comparison lets that round end.
    if (FPanel->minimumHeight() != h - 2)
        FPanel->setMinimumHeight(h - 2);
    const QRect r = FPanel->geometry();
    // The box starts 2 pixels above the panel and is 2 wider. With a height of 24 the panel is at
    // least 22; at top 3 it ends at 25, and so does the box, which runs from 1 over 24 pixels.
    setGeometry(r.left(), r.top() - 2, r.width() + 2, h);
    // As siblings the two overlap, so the box has to be on top.
    raise();
}

void TInformationsComboBox::changeEvent(QEvent* Event) {
    QComboBox::changeEvent(Event);
    // A new style or font changes the size hint. While the list is open the placing waits, as it
    // would undo the widened geometry; hidePopup catches up on it.
    if ((Event->type() == QEvent::StyleChange || Event->type() == QEvent::FontChange) && !FDropped)
        PlaceOverPanel();
}

void TInformationsComboBox::showPopup() {
    // The right edge stays; the left one goes to the window's client edge.
    const int right = geometry().right();
    // mapFrom requires the window to be an ancestor of the box's parent.
    const int left = parentWidget()->mapFrom(FWindow, QPoint(0, 0)).x();
    // Set first, so that a move or resize of the panel no longer pulls the box back to its narrow
    // place.
    FDropped = true;
    setGeometry(left, y(), right - left + 1, height());
    raise();
    // Comes after the widening, so the list opens with the box at its new width.
    QComboBox::showPopup();
}

void TInformationsComboBox::hidePopup() {
    QComboBox::hidePopup();
    FDropped = false;
    // Returns to the narrow place over the panel, also catching up on panel changes that were
    // ignored while the list was open.
    PlaceOverPanel();
    InformationsChosenIndex = currentIndex();
    // Takes the keyboard focus away from whichever widget of the window has it, so that later keys
    // do not change the box's line.
    if (QWidget* w = FWindow->focusWidget())
        w->clearFocus();
}

// Keeps the box on the panel when the layout moves or resizes it. Returning false lets the panel
// handle its own events.
bool TInformationsComboBox::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FPanel && (Event->type() == QEvent::Resize || Event->type() == QEvent::Move) && !FDropped &&
        isVisible())
        PlaceOverPanel();
    return false;
}

bool SelectAllCommandsInProgress(TFormMehrspurEditor& Main) {
    TCommandListmanager* m = ManagerOfTimeline(OpenTimeline(Main));
    // The busy test comes first, so a refused call never takes the lock. False means that nothing
    // is held and nothing was changed.
    if (IsBusy() || !m || !m->Enter_CS_CommandListManager(true, nullptr, CommandListAccess_Infinite))
        return false;
    QAction* single = Main.Actions().Action(QStringLiteral("Action_Modes_SingleMode"));
    // Put back whatever happens while selecting.
    struct TRestore {
        TCommandListmanager* M;
        QAction* Single;
        bool MultiSelect;
        bool Checkable;
        bool Checked;
        ~TRestore() {
            // All states go back while the lock is still held; it is released last.
            M->MultiSelect = MultiSelect;
            if (Single) {
                // The check goes back before the checkable flag, since only a checkable action
                // counts as checked.
                Single->setChecked(Checked);
                Single->setCheckable(Checkable);
            }
            M->Leave_CS_CommandListManager(true, nullptr);
        }
    } restore{m, single, m->MultiSelect, single && single->isCheckable(), single && single->isChecked()};
    // Changed only after restore has stored the old values; the other way round the new ones would
    // be put back.
    m->MultiSelect = true;
    if (single) {
        // The action must be checkable before a check can show on it.
        single->setCheckable(true);
        single->setChecked(true);
    }
    // Empty slots are skipped. With nothing in progress the result is still true.
    for (int32_t i = 0; i < m->CommandsInProgressCount(); ++i)
        if (TCustomCommand* c = m->CommandsInProgress(i))
            c->SetSelected(true);
    return true;
}

void TMainWindowParts::InstallStatusBarAndSmallHandlers() {
    TFormMehrspurEditor& main = FMain;
    main.Actions().Bind(QStringLiteral("Action_Commands_Select_AllInProgress"), [&main] {
        // The lock has been released by the time this call returns, so the repaint runs without
        // it.
        if (SelectAllCommandsInProgress(main))
            if (TMehrSpurControlView* c = OpenTimeline(main))
                c->Invalidate_Tracks(false, false, nullptr, false);
    });
    // These only keep their submenus enabled.
    main.Actions().Bind(QStringLiteral("Action_AAA_Execute_Nil"), [] {});

    // The information box over its panel in the status bar.
    QStatusBar* bar = main.statusBar();
    // An empty placeholder: it reserves the room in the status bar that the box then covers.
    auto* panel = new QWidget(bar);
    panel->setObjectName(QStringLiteral("Panel_Infos"));
    panel->setMinimumWidth(220);
    bar->addPermanentWidget(panel);
    FInformations = new TInformationsComboBox(panel, &main);
    // The manager and its mixer are asked for on each pass, and while either is missing the box
    // keeps its last text.
    main.AddIdleAction([box = FInformations](int64_t) {
        TGlobalMediaManager* gmm = GlobalMediaManager();
        if (TMediaWaveMixer* mixer = gmm ? gmm->WaveMixer() : nullptr)
            box->UpdateInfoSections(mixer->GetInformations());
    });
}

// Can be called repeatedly for the same window: the first call builds the parts, later ones return
// them. The window owns them as their QObject parent, so the reference is valid as long as the
// window lives.
TMainWindowParts& InstallMainWindowParts(TFormMehrspurEditor& Main) {
    if (TMainWindowParts* p = TMainWindowParts::Of(Main))
        return *p;
    return *new TMainWindowParts(Main);
}

} // namespace marlith
