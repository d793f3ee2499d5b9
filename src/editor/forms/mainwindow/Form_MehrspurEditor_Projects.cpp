// The main window's project tabs: opening a project in a tab with its
// multitrack control, connecting the media manager to the active tab,
// closing tabs, the title suffix and the project commands.
#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/MainThread.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/MessageBox.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editors/forms/CustomCommandEditor_DLG.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/ShowModel_Interfaces.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/CommandList_Manager_ProjektDateiManager.h"
#include "model/project/Undo_Manager.h"
#include "ui/WindowFramework.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <optional>

namespace marlith {

namespace {

// Longest wait in Verbinde for the playback lock, in milliseconds: 10000 is ten seconds. When it
// runs out, Verbinde skips the assignment to the media manager and logs the activation as failed.
constexpr uint32_t VerbindePlaybackWaitMS = 10000;

// Stands in for the multitrack control while the timeline cannot be
// created: the project opens, plays and shows its name, but it is read-only
// because the tracks it could not show would be lost by saving.
class TProjektPlaceholderControl final : public QWidget,
                                         public TMehrSpurControlView,
                                         public TMediaMehrSpurControl {
public:
    // Parent is the tab's sheet, so Qt deletes this widget together with the sheet. The project it
    // points to is not owned here: Close_ActiveSheet deletes it after clearing the pointer through
    // SetMehrSpurProjekt.
    explicit TProjektPlaceholderControl(QWidget* Parent) : QWidget(Parent) {
        setObjectName(QStringLiteral("MehrSpurControl_ReadOnly"));
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(QStringLiteral("The timeline is not available: the project is open read-only."),
                                 this);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    // With no track panels to repaint or scroll, the view calls that would update them do nothing.
    void InvalidateArea_TracksOfClassAndAddress(int64_t, int64_t, TSpurControlClass, int32_t,
                                                TCommandClass) override {}
    void Invalidate_TracksOfClassAndAddress(TSpurControlClass, int32_t) override {}
    void Invalidate_HeaderPanelsOfClassAndAddress(TSpurControlClass, int32_t) override {}
    void ForceInvalidateInIdleAction_TracksOfClassAndAddress(TSpurControlClass, int32_t) override {}
    void NeedsUpdateBothScrollbars(bool) override {}
    void ContainsSelectedCommandsUpdate() override {}
    // There are no tracks to find or add, so both calls return null even when the caller asks for
    // a track to be created. Code that works through TMehrSpurControlView has to accept that
    // answer.
    TSpurControlView* TrackOfClassAndAddress(TSpurControlClass, int32_t, bool) override { return nullptr; }
    TSpurControlView* AddTrack(int32_t, TSpurControlClass, bool, bool) override { return nullptr; }
    void SetActualSpurControl(TSpurControlView*) override {}
    bool Visible() const override { return isVisible(); }
    void SetVisible(bool Value) override { setVisible(Value); }
    void RelayoutTrackPanels() override {}
    TMehrSpurProjekt* MehrSpurProjekt() const override { return FProjekt; }
    void SetMehrSpurProjekt(TMehrSpurProjekt* Value) override { FProjekt = Value; }
    // The scroll range is the project's length, and 0 while no project is set, which is the case
    // before Sheet_Open sets one and again during the close.
    int64_t ScrollBarMax() const override { return FProjekt ? FProjekt->ProjektLength() : 0; }
    int64_t Locator() const override { return FLocator; }
    // The position is only stored, without a range check or a repaint. Verbinde reads it back
    // through Locator and hands it to the media manager as the play position.
    void SetLocator(int64_t Position) override { FLocator = Position; }
    TMediaProjekt* Projekt() const override { return FProjekt; }
    // Null is a valid answer here: Verbinde tests for it and then skips activating the project's
    // screen settings.
    TProjektSettingsClass* ProjektSettings() const override { return nullptr; }

private:
    TMehrSpurProjekt* FProjekt = nullptr;
    int64_t FLocator = 0;
};

// What one project tab consists of. Sheet_Open fills a local copy and stores it in the map once
// control and project are connected, so a later change to that local copy would not reach the map.
struct TSheetProjekt {
    TMehrSpurControlView* Control = nullptr;
    // Created in Sheet_Open and deleted in Close_ActiveSheet. The control and the sheet's close
    // question hold plain pointers to it, so both must be cleared before the delete.
    TMehrSpurProjekt* Projekt = nullptr;
    // True when the placeholder stands in for the timeline. It makes Project_Save refuse, lets the
    // tab close without asking the project, and adds the read-only mark to the title.
    bool ReadOnly = false;
};

// Links each sheet to its control and project. The key is the bare sheet address, so an entry has
// to be erased before its sheet is destroyed; otherwise a new sheet at the same address would find
// the old project.
std::map<const TDateiSheet*, TSheetProjekt>& SheetProjekte() {
    static std::map<const TDateiSheet*, TSheetProjekt> map;
    return map;
}

// Reports two buttons at once: the return value is the left button, Secondary the right one.
// LocatorDragged uses it only when no PrimaryMouseButtonDown hook is set.
bool LocatorDragMouseState(bool& Secondary) {
    const Qt::MouseButtons b = QGuiApplication::mouseButtons();
    Secondary = b & Qt::RightButton;
    return b & Qt::LeftButton;
}

} // namespace

// ---------------------------------------------------------------------------
// Active tab

bool TFormMehrspurEditor::AssignedMehrSpurControl(TMehrSpurControlView*& Control) const {
    // Cleared first, so that a caller may use Control without looking at the result;
    // MediaManagerMehrSpurControl depends on this.
    Control = nullptr;
    auto* sheet = qobject_cast<TDateiSheet*>(PageControl_Dateien->currentWidget());
    // A current tab that is not a project sheet, such as the one shown while no project is loaded,
    // counts as no control.
    if (!sheet)
        return false;
    auto it = SheetProjekte().find(sheet);
    if (it == SheetProjekte().end())
        return false;
    Control = it->second.Control;
    return Control != nullptr;
}

TMehrSpurProjekt* TFormMehrspurEditor::ProjektOfSheet(TDateiSheet* Sheet) const {
    // Uses find and not the map's index operator, which would add an empty entry for an unknown
    // sheet. A null Sheet, as ActiveProjekt passes when the current tab is no project sheet, is
    // simply not found.
    auto it = SheetProjekte().find(Sheet);
    return it == SheetProjekte().end() ? nullptr : it->second.Projekt;
}

// Takes a sheet out of the map and unhooks what points to its project: the media manager, the
// control and the close question. The project object is not deleted here. An unknown sheet is left
// untouched, so a second call does nothing.
void TFormMehrspurEditor::ForgetSheetProjekt(TDateiSheet* Sheet) {
    auto it = SheetProjekte().find(Sheet);
    if (it == SheetProjekte().end())
        return;
    // The manager is cleared only if it holds this sheet's control; the control of another tab
    // stays connected. The cast is needed because the manager knows the control by its other
    // interface, TMediaMehrSpurControl.
    if (TGlobalMediaManager* gmm = GlobalMediaManager())
        if (gmm->MehrSpurControl() == dynamic_cast<TMediaMehrSpurControl*>(it->second.Control))
            gmm->AssignMehrSpurControl(nullptr);
    it->second.Control->SetMehrSpurProjekt(nullptr);
    Sheet->OnCloseQuery = nullptr;
    SheetProjekte().erase(it);
}

TMehrSpurProjekt* TFormMehrspurEditor::ActiveProjekt() const {
    return ProjektOfSheet(qobject_cast<TDateiSheet*>(PageControl_Dateien->currentWidget()));
}

// ---------------------------------------------------------------------------
// Opening a tab

TDateiSheet* TFormMehrspurEditor::Sheet_Open(const QString& DName, bool LoadData) {
    // Stays set through the whole open, including the call to Verbinde, which reports files found
    // elsewhere and a lengthened project only while this flag is set. Later activations of the
    // same tab therefore do not repeat those messages.
    FSheetOpening = true;
    // A new project's tracks are asked before device updates are suspended
    // (which holds the playback lock), unless the project list asked them
    // before its own lock; its screen settings are asked by the project list
    // once its lock is given back.
    const bool isNew = LoadData && !FileExistsFollowLink(DName);
    std::optional<TNewMPSettings> newTracks;
    // Short-circuit order matters: the operator is asked only for a new project, and only if no
    // answers were handed over for this name. An existing file leaves newTracks empty.
    if (isNew && !TakeHandedOverNewProjektAnswers(DName, newTracks))
        newTracks = AskNewMPSettings();
    TGlobalMediaManager* gmm = GlobalMediaManager();
    TMehrSpurControlView* previous = nullptr;
    // The tab in front gets this call before the base class opens the new sheet. Afterwards
    // AssignedMehrSpurControl looks at whichever tab is current then, and the previous control
    // could no longer be reached this way.
    if (AssignedMehrSpurControl(previous))
        previous->CopyFromGMM();
    TDateiSheet* sheet = TForm_Editor::Sheet_Open(DName);
    // Nothing has been suspended or registered yet, so the flag is all that has to be put back.
    if (!sheet) {
        FSheetOpening = false;
        return nullptr;
    }
    if (TabSheet_NoProjectLoaded)
        PageControl_Dateien->setTabVisible(PageControl_Dateien->indexOf(TabSheet_NoProjectLoaded), false);
    // Paired with the SetUpdateDevices(true) near the end, which both the successful and the
    // failed open reach.
    if (gmm)
        gmm->SetUpdateDevices(false);

    TSheetProjekt entry;
    // A null result is not an error for the open: the placeholder takes its place and the project
    // becomes read-only, while the rest of the method runs the same way for both kinds of control.
    entry.Control = CreateMehrSpurControl(sheet);
    if (!entry.Control) {
        entry.Control = new TProjektPlaceholderControl(sheet);
        entry.ReadOnly = true;
    }
    // The multitrack control lays itself out in its sheet (with its bars);
    // another layout would take it out of there.
    if (auto* widget = dynamic_cast<QWidget*>(entry.Control); widget && !sheet->layout()) {
        auto* layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(widget);
    }
    entry.Projekt = new TMehrSpurProjekt(GlobalMehrspurProjektDateiManager());
    // The project is given its control, its name and any answers for a new project before
    // OpenProjekt runs. That call takes only the control as an argument, so the file name has to
    // be in the project by then.
    entry.Control->SetMehrSpurProjekt(entry.Projekt);
    entry.Projekt->SetProjektDateiName(DName);
    if (isNew)
        entry.Projekt->SetNewProjektAnswers(newTracks);
    // The title is built again whenever the modified state changes; ModifyTitel then adds or
    // leaves out the "[Modified]" mark. The handler ignores its argument because the title
    // describes the active tab.
    entry.Projekt->OnFileDirtyChanged = [this](TMehrSpurProjekt*) { DisplayTitel(this); };
    entry.Projekt->ConnectToMehrSpurControl(entry.Control);
    // From here on the tab is known to AssignedMehrSpurControl and ActiveProjekt. Verbinde and
    // Close_ActiveSheet, called further down, find the project only through this entry.
    SheetProjekte()[sheet] = entry;
    if (gmm) {
        // Held above zero while the tab is being opened and set back to 0 at the end, after
        // success as well as after failure.
        gmm->IgnoreAspectRatioNextIdleAction.store(10000);
        entry.Control->CopyFromGMM();
        gmm->AssignMehrSpurControl(dynamic_cast<TMediaMehrSpurControl*>(entry.Control));
    }

    TDateiSheet* result = nullptr;
    if (LoadData && entry.Projekt->OpenProjekt(entry.Control)) {
        TMehrSpurProjekt* projekt = entry.Projekt;
        // The tab asks its project before it closes; a read-only project has
        // nothing it may save.
        const bool readOnly = entry.ReadOnly;
        // The lambda keeps a plain pointer to the project, so it must be removed before the
        // project is deleted; Close_ActiveSheet does that. For a read-only project CanClose is
        // left as it came in, which is true when Close_ActiveSheet asks.
        sheet->OnCloseQuery = [projekt, readOnly](QObject*, bool& CanClose) {
            if (!readOnly)
                projekt->CloseQuery(CanClose);
        };
        if (readOnly)
            LogEditorMessage(QStringLiteral("Project [") + DName +
                             QStringLiteral("] is open read-only: the timeline is not available"));
        // Works on the current tab, so the new sheet has to be in front and in the map by now. It
        // must also come before FSheetOpening is cleared, or the messages meant for the opening
        // would be lost.
        Verbinde();
        // The start position is set after Verbinde, because Verbinde sets the play position from
        // the control's locator. Control and manager then both stand at 0.
        if (auto* media = dynamic_cast<TMediaMehrSpurControl*>(entry.Control))
            media->SetLocator(0);
        if (gmm)
            gmm->SetPlayPosition(0);
        DisplayTitel(this);
        Settings.Project_FileName = DName;
        AddToProjectHistory(DName);
        result = sheet;
        if (!projekt->DamagedFileName().isEmpty())
            SayProjectFileDamaged(DName, projekt->LoadReport(), !projekt->KTR_NET_Client_Mode());
    } else {
        // A failed open is undone by the ordinary close: the entry leaves the map, the project is
        // deleted and the tab goes. The close question of this project has not been installed yet,
        // so the operator is not asked about saving it.
        Close_ActiveSheet();
    }
    if (gmm) {
        gmm->SetUpdateDevices(true);
        gmm->IgnoreAspectRatioNextIdleAction.store(0);
    }
    FSheetOpening = false;
    return result;
}

// Tells the operator about a damaged file in two steps: the log, status bar and hint window at
// once, and a message box later if ShowBox is set. Sheet_Open passes false for a project in
// network client mode, so no box waits for an answer there.
void TFormMehrspurEditor::SayProjectFileDamaged(const QString& DName, const TProjektLoadReport& Report,
                                                bool ShowBox) {
    SayToOperator(QStringLiteral("The project file [") + DName +
                  QStringLiteral("] is damaged: what could not be read is not in the project, and saving asks "
                                 "before the file is written over."));
    if (!ShowBox)
        return;
    // The texts are put together now, because Report belongs to the project, which may be closed
    // before the box appears.
    const QString notLoaded = Report.NotLoadedText();
    // Shown once the tab stands and every lock of the open is given back.
    const QString text =
        QStringLiteral("The project file\r\n") + DName +
        QStringLiteral("\r\nis damaged. What could not be read is not in the opened project:\r\n\r\n") +
        Report.LostText() +
        (notLoaded.isEmpty() ? QString()
                             : QStringLiteral("\r\n\r\nNot loaded by this program: ") + notLoaded + QLatin1Char('.')) +
        QStringLiteral("\r\n\r\nThe file stays as it is. Saving the project asks first, and by default saves it "
                       "under a new name.");
    // A zero timer runs from the event loop, after the calling methods have returned. The text is
    // captured by value for that reason, and this as the context object drops the pending call if
    // the window is destroyed first.
    QTimer::singleShot(0, this, [text] {
        KTRMessageBox(text, QStringLiteral("Damaged project file"), MB_OK | MB_ICONWARNING,
                      DefaultMessageBoxTimeOutMS);
    });
}

// ---------------------------------------------------------------------------
// Connecting the media manager

void TFormMehrspurEditor::Verbinde() {
    // Connects the media manager to the tab in front, or disconnects it when that tab has no
    // control. It is run after opening a project and after closing one. Playback is stopped for
    // the switch, and the former status is put back even when the playback lock is not granted.
    TGlobalMediaManager* gmm = GlobalMediaManager();
    if (!gmm || ProgramNotReady())
        return;
    ChangeBusyCount(true);
    const TMediaStatus status = gmm->Status();
    gmm->SetStatus(msStopped);
    TMehrSpurControlView* control = nullptr;
    if (AssignedMehrSpurControl(control)) {
        TMehrSpurProjekt* projekt = ActiveProjekt();
        const QString name = projekt ? projekt->ProjektDateiName() : QString();
        LogEditorMessage(QStringLiteral("Activating project [") + name + QStringLiteral("]..."));
        // A command editor belongs to the project it edits: it closes as
        // another project comes to the front.
        if (projekt && CommandEditor_CloseUnlessOf(projekt->CommandListManager()))
            LogEditorMessage(QStringLiteral("Command editor of another project closed"));
        // Read before the control is assigned and refreshed from the manager, so the play position
        // set below is the one this tab had on entry.
        const int64_t locator = control->Locator();
        // LeaveCriticalSection_Playback may be called only if this returned true, so everything
        // that needs the lock stays inside the granted branch.
        const bool granted = TGlobalMediaManager::EnterCriticalSection_Playback(true, VerbindePlaybackWaitMS);
        if (granted) {
            gmm->SetUpdateDevices(false);
            gmm->AssignMehrSpurControl(dynamic_cast<TMediaMehrSpurControl*>(control));
            // Asked again because the wait for the lock can take seconds, in which the program may
            // have begun to shut down. The manager still gets its control, but settings and
            // position are left alone.
            if (!ProgramNotReady()) {
                if (TProjektSettingsClass* settings = control->ProjektSettings())
                    settings->Activate(true);
                control->CopyFromGMM();
                gmm->SetPlayPosition(locator);
                oldPlayposition = -1;
                FNeedsRefreshLocatorWindow = true;
            }
            // Device updates come back on before the lock is released, the reverse of the order in
            // which they were suspended.
            gmm->SetUpdateDevices(true);
            TGlobalMediaManager::LeaveCriticalSection_Playback(true);
        }
        gmm->SetStatus(status);
        if (granted)
            LogEditorMessage(QStringLiteral("Activating project [") + name + QStringLiteral("]...OK"));
        else
            LogEditorMessage(QStringLiteral("Activating project [") + name +
                             QStringLiteral("]...FAILED (the playback lock was not granted)"));
        // What the loading did not load is said where the operator looks,
        // and, once as the project opens, the media files it took from
        // elsewhere than the project names.
        QStringList told;
        // The detailed report takes precedence. The general sentence about unknown commands is
        // used only when that report is empty and the file is not damaged, since a damaged file
        // gets its own message from Sheet_Open.
        const QString notLoaded = projekt ? projekt->LoadReport().NotLoadedText() : QString();
        if (!notLoaded.isEmpty())
            told << QStringLiteral("The project [") + name + QStringLiteral("] holds ") + notLoaded +
                        QStringLiteral(": they are not loaded, and saving the project removes them.");
        else if (projekt && projekt->ContainsUnknownCommands() && projekt->DamagedFileName().isEmpty())
            told << QStringLiteral("The project [") + name +
                        QStringLiteral("] holds commands of kinds this program does not know: they are not "
                                       "shown, and saving the project removes them.");
        const QString foundElsewhere = projekt && FSheetOpening ? projekt->LoadReport().FoundElsewhereText() : QString();
        if (!foundElsewhere.isEmpty())
            told << QStringLiteral("In the project [") + name + QStringLiteral("] ") + foundElsewhere +
                        QLatin1Char('.');
        // A LengthenedTo of 0 means the length was not changed. Otherwise both lengths are shown,
        // the stored one first.
        if (projekt && FSheetOpening && projekt->LoadReport().LengthenedTo > 0)
            told << QStringLiteral("The project [") + name + QStringLiteral("] has commands past its end (") +
                        gmm->PositionToTimeStr(projekt->LoadReport().LengthAsStored) +
                        QStringLiteral("): it was lengthened to ") +
                        gmm->PositionToTimeStr(projekt->LoadReport().LengthenedTo) +
                        QStringLiteral(" and is marked modified.");
        // The status bar shows each carriage return and line feed as a space, so the messages
        // stand in one line there; its tooltip keeps the breaks.
        if (!told.isEmpty())
            SayToOperator(told.join(QStringLiteral("\r\n")));
    } else {
        gmm->AssignMehrSpurControl(nullptr);
        // Without a control there is nothing to play, so a playing status becomes stopped; other
        // states are restored as they were.
        gmm->SetStatus(status == msPlaying ? msStopped : status);
    }
    ChangeBusyCount(false);
}

// Decides whether the operator may leave the current tab: not while playing. On a yes the outgoing
// control is first updated from the manager, which has to happen while its tab is still in front.
bool TFormMehrspurEditor::PageControl_DateienChanging() {
    TGlobalMediaManager* gmm = GlobalMediaManager();
    if (gmm && gmm->Status() == msPlaying)
        return false;
    TMehrSpurControlView* control = nullptr;
    if (!ProgramNotReady() && AssignedMehrSpurControl(control)) {
        control->CopyFromGMM();
        if (PassHooks.CheckForFreezeScreen)
            PassHooks.CheckForFreezeScreen();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Closing

bool TFormMehrspurEditor::Close_ActiveSheet() {
    TMehrSpurControlView* control = nullptr;
    auto* sheet = qobject_cast<TDateiSheet*>(PageControl_Dateien->currentWidget());
    // A tab without a registered control has no project to ask or free, so the base class closes
    // it directly.
    if (!AssignedMehrSpurControl(control) || !sheet)
        return TForm_Editor::Close_ActiveSheet();
    // The close asks the operator whether to save, which runs the event
    // loop: a close that comes meanwhile (a remote command, the show
    // network) would free the project the running close holds. It is
    // refused; the running close goes on as the operator answers.
    if (FSheetClosing) {
        LogEditorMessage(QStringLiteral("Closing project refused: the close of a project asks the operator"));
        return false;
    }
    FSheetClosing = true;
    // Clears FSheetClosing on every way out, including the rethrow below. Without it one failed
    // close would make the program refuse all later ones.
    struct TClosing {
        bool& F;
        ~TClosing() { F = false; }
    } closing{FSheetClosing};
    TGlobalMediaManager* gmm = GlobalMediaManager();
    const TMediaStatus status = gmm ? gmm->Status() : msStopped;
    if (gmm)
        gmm->SetStatus(msStopped);
    ChangeBusyCount(true);
    // A copy, not a reference: the map entry is erased before the control and the project are used
    // for the last time.
    TSheetProjekt entry = SheetProjekte()[sheet];
    // The name is copied now because the project is gone when the final log line is written and
    // OnProjectClosed is called. During shutdown it stays empty, which also suppresses
    // OnProjectClosed.
    const QString name = ProgramNotReady() || !entry.Projekt ? QString() : entry.Projekt->ProjektDateiName();
    LogEditorMessage(QStringLiteral("Closing project [") + name + QStringLiteral("]..."));
    bool closed = false;
    try {
        // Comes before the close question, so no command editor is left open on a project that is
        // about to be deleted.
        ShowModelServices().CommandEditor_CloseOpen();
        bool canClose = true;
        // Runs the sheet's OnCloseQuery, which for a writable project asks the project itself. If
        // canClose comes back false nothing is removed, and closed stays false.
        sheet->CloseQuery(this, canClose);
        if (canClose) {
            // The project goes first, while its control still exists; the tab
            // then has nothing left to ask.
            if (gmm)
                gmm->AssignMehrSpurControl(nullptr);
            // The order is deliberate: first the map entry, the close question and the control's
            // pointer, then the delete. After that none of these three still leads to the freed
            // project while the base class closes the tab.
            SheetProjekte().erase(sheet);
            sheet->OnCloseQuery = nullptr;
            entry.Control->SetMehrSpurProjekt(nullptr);
            delete entry.Projekt;
            closed = TForm_Editor::Close_ActiveSheet();
            // Another tab may have come to the front, and Verbinde connects its project; if none
            // is left it leaves the manager without a control.
            if (closed)
                Verbinde();
        }
    } catch (const std::exception& e) {
        LogEditorMessage(QStringLiteral("Closing project FAILED [") + name + QStringLiteral("] ") +
                         QString::fromUtf8(e.what()));
        // Status and busy count are put back before the exception goes on, since the lines after
        // the catch block are then not reached.
        if (gmm && !ProgramNotReady())
            gmm->SetStatus(status);
        ChangeBusyCount(false);
        throw;
    }
    LogEditorMessage((closed ? QStringLiteral("Closing project OK [") : QStringLiteral("Closing project FAILED [")) +
                     name + QLatin1Char(']'));
    // The former status returns unless a playing project was really closed. Example: playing and
    // the operator declines the close, so playing is set again; playing and closed, so it stays
    // stopped and the next project does not start by itself.
    if (gmm && !ProgramNotReady() && (status != msPlaying || !closed))
        gmm->SetStatus(status);
    // The tab that Sheet_Open hid is shown again once the last project tab has gone.
    if (ProjektSheetCount() == 0 && TabSheet_NoProjectLoaded) {
        const int index = PageControl_Dateien->indexOf(TabSheet_NoProjectLoaded);
        PageControl_Dateien->setTabVisible(index, true);
        PageControl_Dateien->setCurrentIndex(index);
    }
    ChangeBusyCount(false);
    if (closed && !name.isEmpty() && OnProjectClosed)
        OnProjectClosed(name);
    return closed;
}

// Counts only tabs for which DateiSheet returns a sheet. The plain tab count will not do, as the
// page control also holds the tab for no loaded project, even while it is hidden.
int TFormMehrspurEditor::ProjektSheetCount() const {
    int n = 0;
    for (int i = 0; i < PageControl_Dateien->count(); ++i)
        if (DateiSheet(i))
            ++n;
    return n;
}

// Closes the tabs one after another and stops at the first refusal. Projects closed up to then
// stay closed, and the result is false. With no project open it returns true at once.
bool TFormMehrspurEditor::Close_AllSheets() {
    while (ProjektSheetCount() > 0) {
        // Close_ActiveSheet works on the current tab, so a project sheet has to be brought to the
        // front first if another kind of tab is there.
        if (!qobject_cast<TDateiSheet*>(PageControl_Dateien->currentWidget()))
            for (int i = 0; i < PageControl_Dateien->count(); ++i)
                if (DateiSheet(i)) {
                    // The switch serves only the close that follows, so the page control's change
                    // signals are held back for it; the blocker ends with this block.
                    const QSignalBlocker block(PageControl_Dateien);
                    PageControl_Dateien->setCurrentIndex(i);
                    break;
                }
        if (!Close_ActiveSheet())
            return false;
    }
    return true;
}

// Brings the named tab to the front, because the close works on the active one. If the close is
// refused, that tab stays in front. False is also returned when no tab has this name.
bool TFormMehrspurEditor::Sheet_Close(const QString& DName) {
    TDateiSheet* sheet = FindDateiSheet(DName);
    if (!sheet)
        return false;
    PageControl_Dateien->setCurrentWidget(sheet);
    return Close_ActiveSheet();
}

// Returning true swallows the event, so a press, wheel turn or key on the tab bar cannot change
// the tab during playback. Only input is filtered: switches made in code, as in Sheet_Close, do
// not pass through here.
bool TFormMehrspurEditor::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == PageControl_Dateien->tabBar()) {
        const QEvent::Type t = Event->type();
        if ((t == QEvent::MouseButtonPress || t == QEvent::Wheel || t == QEvent::KeyPress) &&
            !PageControl_DateienChanging())
            return true;
    }
    return TForm_Editor::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------------------
// The show model's questions

bool TMainWindowShowModelServices::CommandEditor_CloseOpen() {
    return marlith::CommandEditor_CloseOpen();
}

bool TMainWindowShowModelServices::MainWindowClosing() const {
    // Without a main window the answer is true, so a caller treats a missing window like one that
    // is closing. The other yes-or-no questions here answer false in that case.
    TFormMehrspurEditor* w = TFormMehrspurEditor::Instance();
    return !w || w->MainWindowClosing();
}

bool TMainWindowShowModelServices::MainWindowHasMehrSpurControl() const {
    TMehrSpurControlView* control = nullptr;
    TFormMehrspurEditor* w = TFormMehrspurEditor::Instance();
    return w && w->AssignedMehrSpurControl(control);
}

bool TMainWindowShowModelServices::SnapModeChecked() const {
    TFormMehrspurEditor* w = TFormMehrspurEditor::Instance();
    return w && w->Settings.SnapMode;
}

// Alt held switches the single mode's check mark, on the main thread only:
// other threads read the mark as it stands.
bool TMainWindowShowModelServices::SingleModeActive() const {
    TFormMehrspurEditor* w = TFormMehrspurEditor::Instance();
    if (!w)
        return false;
    // The two calls on the window are made on the main thread only; another thread gets the stored
    // setting instead.
    return IsMainThread() ? w->Action_Modes_SingleMode_Active() : w->Settings.SingleMode;
}

bool TMainWindowShowModelServices::SingleModeChecked() const {
    TFormMehrspurEditor* w = TFormMehrspurEditor::Instance();
    if (!w)
        return false;
    return IsMainThread() ? w->SingleModeChecked() : w->Settings.SingleMode;
}

void TMainWindowShowModelServices::SetSingleModeChecked(bool Value) {
    // A call from another thread is dropped without a message, as it is for zooming and for the
    // group action's display.
    if (TFormMehrspurEditor* w = TFormMehrspurEditor::Instance(); w && IsMainThread())
        w->SetSingleModeChecked(Value);
}

bool TMainWindowShowModelServices::XFineModeChecked() const {
    TFormMehrspurEditor* w = TFormMehrspurEditor::Instance();
    return w && w->Settings.XFineMode;
}

bool TMainWindowShowModelServices::SwapYFineModeChecked() const {
    TFormMehrspurEditor* w = TFormMehrspurEditor::Instance();
    return w && w->Settings.YFineMode;
}

bool TMainWindowShowModelServices::AbsoluteConnectionChecked() const {
    TFormMehrspurEditor* w = TFormMehrspurEditor::Instance();
    return w && w->Settings.AbsoluteConnection;
}

void TMainWindowShowModelServices::Zoom_Selected() {
    if (TFormMehrspurEditor* w = TFormMehrspurEditor::Instance(); w && IsMainThread())
        w->ZoomToSelectedCommands();
}

void TMainWindowShowModelServices::SetGroupActionDisplay(const QString& Caption, const QString& Hint,
                                                         int ImageIndex) {
    if (TFormMehrspurEditor* w = TFormMehrspurEditor::Instance(); w && IsMainThread())
        w->SetGroupActionDisplay(Caption, Hint, ImageIndex);
}

bool TMainWindowShowModelServices::MainWindowVisible() const {
    TFormMehrspurEditor* w = TFormMehrspurEditor::Instance();
    return w && w->isVisible();
}

bool TMainWindowShowModelServices::Rename_Sheet(const QString& OldName, const QString& NewName) {
    TFormMehrspurEditor* w = TFormMehrspurEditor::Instance();
    return w && w->Rename_Sheet(OldName, NewName);
}

void TMainWindowShowModelServices::Sheet_Close(const QString& FileName) {
    if (TFormMehrspurEditor* w = TFormMehrspurEditor::Instance())
        w->Sheet_Close(FileName);
}

bool TMainWindowShowModelServices::SelectDatei(const QString& DateiName) {
    TFormMehrspurEditor* w = TFormMehrspurEditor::Instance();
    if (!w || !w->SelectDatei(DateiName))
        return false;
    // Logged only after the tab was found and selected; a failed selection returns false without a
    // log line.
    LogEditorMessage(QStringLiteral("Activating project [") + DateiName + QStringLiteral("]...OK"));
    return true;
}

void TMainWindowShowModelServices::Sheet_Open(const QString& DateiName, bool LoadIt) {
    if (TFormMehrspurEditor* w = TFormMehrspurEditor::Instance())
        w->Sheet_Open(DateiName, LoadIt);
}

TMehrSpurControlView* TMainWindowShowModelServices::MediaManagerMehrSpurControl() const {
    // Asks the window for the control of the tab in front and not the manager for the one it
    // holds. Null comes back if there is no window or no project tab is active.
    TMehrSpurControlView* control = nullptr;
    if (TFormMehrspurEditor* w = TFormMehrspurEditor::Instance())
        w->AssignedMehrSpurControl(control);
    return control;
}

void TMainWindowShowModelServices::ProjektChanged_Action(TMehrSpurProjekt*) {
    // The changed project is not looked at: the title is always built from the active tab, so a
    // change in a background project leaves its text as it was.
    if (TFormMehrspurEditor* w = TFormMehrspurEditor::Instance())
        w->DisplayTitel(w);
}

// ---------------------------------------------------------------------------
// Title and locator drag

void TFormMehrspurEditor::ModifyTitel(QString& Text) const {
    // Adds the state marks to the window title. A read-only project with changes gets
    // "[ReadOnly][Modified]"; without an active project the text stays as it is.
    TMehrSpurProjekt* projekt = ActiveProjekt();
    if (!projekt)
        return;
    const QFileInfo info(projekt->ProjektDateiName());
    auto it = SheetProjekte().find(qobject_cast<TDateiSheet*>(PageControl_Dateien->currentWidget()));
    // Two cases count as read-only: an existing file that cannot be written, and a project behind
    // the placeholder. A file that does not exist yet is not marked, because isWritable is also
    // false for a missing file.
    if ((info.exists() && !info.isWritable()) || (it != SheetProjekte().end() && it->second.ReadOnly))
        Text += QStringLiteral("[ReadOnly]");
    if (projekt->FileDirty())
        Text += QStringLiteral("[Modified]");
}

// Lets the play position follow the locator while it is dragged with the primary button alone.
// Calls that come too close together are dropped, so the manager is not given a new position for
// every small movement.
void TFormMehrspurEditor::LocatorDragged(int64_t Now) {
    TMehrSpurControlView* control = nullptr;
    if (!AssignedMehrSpurControl(control))
        return;
    bool secondary = false;
    // With the hook set, LocatorDragMouseState is not called and secondary keeps its false.
    const bool primary = PrimaryMouseButtonDown ? PrimaryMouseButtonDown() : LocatorDragMouseState(secondary);
    // With a last update at 1000, a call at 1049 is ignored and one at 1050 goes through.
    if (!primary || secondary || Now - FLastLocatorDragTime < 50)
        return;
    if (TGlobalMediaManager* gmm = GlobalMediaManager())
        gmm->SetPlayPosition(control->Locator());
    FLastLocatorDragTime = Now;
}

// ---------------------------------------------------------------------------
// Project commands

QString TFormMehrspurEditor::ProjectFilesFilter(bool ForSaving) {
    // A first entry with every ending, then one entry per file type.
    QStringList all;
    // Descriptions and patterns alternate, separated by a bar, and the combined entry is number 1.
    // The first single file type is therefore number 2, the numbering FilterEntryEnding expects.
    QStringList entries;
    for (const TFileTypeDescr& row : KnownFileTypes()) {
        if (row.Ending.isEmpty() || !row.Attributes.Contains(ftaIsProject))
            continue;
        // Types the program can only read are left out of the filter for saving, but stay in the
        // one for opening.
        if (ForSaving && row.Attributes.Contains(ftaReadOnly))
            continue;
        all << QStringLiteral("*") + row.Ending;
        entries << row.Descr + QStringLiteral("|*") + row.Ending;
    }
    return QStringLiteral("Compatible Project (*.KTR_Project...)|") + all.join(QLatin1Char(';')) +
           QLatin1Char('|') + entries.join(QLatin1Char('|'));
}

// Example: in "All|*.a;*.b|A|*.a|B|*.b" index 2 finds the second "|*.", and the text from its dot
// to the next bar is ".a". Index 1 would give ".a;*.b", the joined endings, so Project_SaveAs asks
// only for indexes above 1. An index past the last entry gives an empty string.
QString TFormMehrspurEditor::FilterEntryEnding(const QString& Filter, int Index) {
    // Entry k's ending follows the k-th "|*." of the filter text.
    int from = 0;
    int at = -1;
    for (int k = 0; k < Index; ++k) {
        at = Filter.indexOf(QStringLiteral("|*."), from);
        if (at < 0)
            return QString();
        from = at + 3;
    }
    const int end = Filter.indexOf(QLatin1Char('|'), at + 2);
    // The last entry has no bar after it; a length of -1 then takes the rest of the text.
    const QString ending = Filter.mid(at + 2, end < 0 ? -1 : end - at - 2);
    // With an index of 0 the loop does not run and the cut begins inside the first caption. That
    // text does not start with a dot, so the result is empty.
    return ending.startsWith(QLatin1Char('.')) ? ending : QString();
}

// Resolves a relative name against Dir and tidies the path: "sub/../x.p" in "/data" becomes
// "/data/x.p". An empty name is returned as it is, since resolving it would yield the directory
// itself.
QString TFormMehrspurEditor::AbsoluteHandedOverName(const QString& Name, const QString& Dir) {
    if (Name.isEmpty() || QFileInfo(Name).isAbsolute())
        return Name;
    return QDir::cleanPath(QDir(Dir).absoluteFilePath(Name));
}

bool TFormMehrspurEditor::Project_New() {
    TGlobalMediaManager* gmm = GlobalMediaManager();
    // Refused while the program is busy, loading or saving, or while the window is hidden. The
    // dialog below runs its own event loop, so these states have to be ruled out before it opens.
    if (IsBusy() || (gmm && gmm->GetIsBusyLoadingOrSaving()) || !isVisible())
        return false;
    const QString filter = ProjectFilesFilter(true);
    const QString ending = ProjectFileType().Ending;
    int filterIndex = 1;
    QString name;
    // Raised only while the dialog or its hook runs, and lowered before the chosen name is used.
    ++ModalDialogCount;
    if (SaveDialogHook) {
        name = SaveDialogHook(filter, QString(), filterIndex);
    } else {
        QFileDialog dialog(this, QStringLiteral("New project"), QString(),
                           QString(filter).replace(QLatin1Char('|'), QStringLiteral(";;")));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // An existing project is opened, not overwritten.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        // The dialog wants the suffix without its leading dot.
        dialog.setDefaultSuffix(ending.mid(1));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            name = dialog.selectedFiles().constFirst();
    }
    --ModalDialogCount;
    if (name.isEmpty())
        return false;
    // Covers names from the hook and names typed with a foreign ending: the project ending is
    // appended, not exchanged, so "show.txt" keeps its "txt" in the middle.
    if (!IsProjectFile(name, false))
        name += ending;
    if (QFileInfo::exists(name))
        LogEditorMessage(QStringLiteral("New project [") + name + QStringLiteral("]: the file exists and is opened"));
    TGlobalMehrspurProjektDateiManager* list = GlobalMehrspurProjektDateiManager();
    return list && list->Get_MehrSpurProjektDatei(name, false, true, false);
}

bool TFormMehrspurEditor::Project_Open() {
    TGlobalMediaManager* gmm = GlobalMediaManager();
    if (IsBusy() || (gmm && gmm->GetIsBusyLoadingOrSaving()) || !isVisible())
        return false;
    const QString filter = ProjectFilesFilter(false);
    QString name;
    ++ModalDialogCount;
    if (OpenDialogHook)
        name = OpenDialogHook(filter, QString());
    else {
        // A typed name that does not exist is accepted: it is searched and
        // then offered to be created.
        QFileDialog dialog(this, QStringLiteral("Open project"), QString(),
                           QString(filter).replace(QLatin1Char('|'), QStringLiteral(";;")));
        dialog.setFileMode(QFileDialog::AnyFile);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            name = dialog.selectedFiles().constFirst();
    }
    --ModalDialogCount;
    if (name.isEmpty())
        return false;
    TGlobalMehrspurProjektDateiManager* list = GlobalMehrspurProjektDateiManager();
    return list && list->Get_MehrSpurProjektDatei(name, !QFileInfo::exists(name), true, false);
}

bool TFormMehrspurEditor::OpenFromProjectHistory(const QString& FileName) {
    TGlobalMediaManager* gmm = GlobalMediaManager();
    if (IsBusy() || (gmm && gmm->GetIsBusyLoadingOrSaving()) || FileName.isEmpty())
        return false;
    TGlobalMehrspurProjektDateiManager* list = GlobalMehrspurProjektDateiManager();
    // A project that is gone is searched and offered to be created, as a
    // name typed into the open dialog is.
    return list && list->Get_MehrSpurProjektDatei(FileName, !QFileInfo::exists(FileName), true, false);
}

bool TFormMehrspurEditor::Project_Save() {
    TGlobalMediaManager* gmm = GlobalMediaManager();
    if (IsBusy())
        return false;
    TMehrSpurProjekt* projekt = ActiveProjekt();
    // Saving is normally refused while a load or save is running. The renaming flag lifts this,
    // because Project_SaveAs sets it and then calls this method to write the file.
    if (!projekt || (gmm && gmm->GetIsBusyLoadingOrSaving() && !gmm->GetIsProjectRenaming()))
        return false;
    auto it = SheetProjekte().find(qobject_cast<TDateiSheet*>(PageControl_Dateien->currentWidget()));
    if (it != SheetProjekte().end() && it->second.ReadOnly) {
        LogEditorMessage(QStringLiteral("Saving project [") + projekt->ProjektDateiName() +
                         QStringLiteral("] refused: the project is open read-only"));
        SayToOperator(QStringLiteral("Not saved: ") + QFileInfo(projekt->ProjektDateiName()).fileName() +
                      QStringLiteral(" is open read-only. Save it under another name with \"Save project as...\"."));
        return false;
    }
    const bool ok = projekt->SaveProjekt(it->second.Control);
    // Rebuilds the title after the attempt, as the project's modified mark and the file's state
    // may have changed.
    DisplayTitel(this);
    const QString shortName = QFileInfo(projekt->ProjektDateiName()).fileName();
    // A save without a backup still counts as a success and returns true, but the operator is
    // told, because the previous state of the file cannot be recovered from a backup.
    if (ok && projekt->LastSaveKeptNoBackup())
        SayToOperator(QStringLiteral("Saved ") + shortName +
                      QStringLiteral(", but no backup of the previous file could be made. The \"Log\" window "
                                     "tells why."));
    else if (ok)
        SayToOperator(QStringLiteral("Saved ") + shortName + QLatin1Char('.'));
    else
        SayToOperator(QStringLiteral("Not saved: ") + shortName +
                      QStringLiteral(". The \"Log\" window tells why; \"Save project as...\" saves it under "
                                     "another name."));
    return ok;
}

bool TFormMehrspurEditor::Project_SaveAs() {
    TGlobalMediaManager* gmm = GlobalMediaManager();
    TMehrSpurProjekt* projekt = ActiveProjekt();
    if (IsBusy() || !projekt || (gmm && gmm->GetIsBusyLoadingOrSaving()))
        return false;
    // Must be set before Project_Save is called below. There is no early return between here and
    // the line that clears it.
    if (gmm)
        gmm->SetIsProjectRenaming(true);
    bool ok = false;
    const QString filter = ProjectFilesFilter(true);
    int filterIndex = 1;
    ++ModalDialogCount;
    QString name;
    if (SaveDialogHook) {
        name = SaveDialogHook(filter, projekt->ProjektDateiName(), filterIndex);
    } else {
        QString selected;
        const QString qtFilter = QString(filter).replace(QLatin1Char('|'), QStringLiteral(";;"));
        name = QFileDialog::getSaveFileName(this, QStringLiteral("Save project as"), projekt->ProjektDateiName(),
                                            qtFilter, &selected);
        // The replaced text holds caption and pattern as separate entries, so two list positions
        // belong to one filter: positions 2 and 3 both give 2 / 2 + 1 = 2. If nothing matches, -1
        // / 2 is 0 in integer division, and the result is 1, the combined entry.
        filterIndex = qtFilter.split(QStringLiteral(";;")).indexOf(selected) / 2 + 1;
    }
    --ModalDialogCount;
    if (!name.isEmpty()) {
        // Entry 1 stands for all project types and says nothing about the ending, so the name is
        // taken as typed.
        if (filterIndex > 1) {
            const QString ending = FilterEntryEnding(filter, filterIndex);
            if (!ending.isEmpty()) {
                const QFileInfo info(name);
                // Only the last ending is exchanged: with ".p" chosen, "/data/a.b.c" becomes
                // "/data/a.b.p".
                name = info.path() + QLatin1Char('/') + info.completeBaseName() + ending;
            }
        }
        // Kept for the message below, as RenameProjekt changes the project's own name.
        const QString old = projekt->ProjektDateiName();
        if (projekt->RenameProjekt(name)) {
            ok = Project_Save();
            // Not written under the new name: the project keeps the name of
            // its own file (and stays modified), so that neither the next
            // save nor the close question goes to a file that does not hold it.
            if (!ok && projekt->ProjektDateiName() == name && projekt->RenameProjektBack()) {
                DisplayTitel(this);
                SayToOperator(QStringLiteral("Not saved as ") + name +
                              QStringLiteral(": the project keeps its name ") + QFileInfo(old).fileName() +
                              QStringLiteral(". The \"Log\" window tells why."));
            }
        }
    }
    if (gmm)
        gmm->SetIsProjectRenaming(false);
    return ok;
}

bool TFormMehrspurEditor::Project_SaveWithUndoReset() {
    TGlobalMediaManager* gmm = GlobalMediaManager();
    if (IsBusy() || (gmm && (gmm->GetIsProjectLoading() || gmm->IsMacroLoading())))
        return false;
    // The undo steps are discarded before the save starts. A project without an undo manager is
    // simply saved.
    if (TMehrSpurProjekt* projekt = ActiveProjekt())
        if (projekt->UndoManager())
            projekt->UndoManager()->Reset();
    return Project_Save();
}

bool TFormMehrspurEditor::Project_Close() {
    TGlobalMediaManager* gmm = GlobalMediaManager();
    if (IsBusy() || (gmm && (gmm->GetIsProjectLoading() || gmm->IsMacroLoading())))
        return false;
    // Whether unsaved changes are kept is asked inside Close_ActiveSheet, so a false result can
    // also mean that the operator declined.
    return Close_ActiveSheet();
}

bool TFormMehrspurEditor::Project_CloseAll() {
    TGlobalMediaManager* gmm = GlobalMediaManager();
    if (IsBusy() || (gmm && (gmm->GetIsProjectLoading() || gmm->IsMacroLoading())))
        return false;
    return Close_AllSheets();
}

// ---------------------------------------------------------------------------
// Files handed over by another process

void TFormMehrspurEditor::OpenQueuedFile(const QString& FileName) {
    // A relative name is resolved against this process's current directory. The log lines and the
    // project list then work with the same full name.
    const QString name = AbsoluteHandedOverName(FileName, QDir::currentPath());
    LogEditorMessage(QStringLiteral("Open file: ") + name);
    TGlobalMehrspurProjektDateiManager* list = GlobalMehrspurProjektDateiManager();
    // A missing project list and an unsupported file type end the same way, with the log line at
    // the bottom and no message box.
    if (list && list->IsSupportedFile(name)) {
        // A name that is not found is offered to be created ("Create it").
        list->Get_MehrSpurProjektDatei(name, true, true, false);
        return;
    }
    LogEditorMessage(QStringLiteral("Opening file [") + name + QStringLiteral("] not available"));
}

} // namespace marlith
