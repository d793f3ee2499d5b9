// Files dragged onto a track: project files are opened on drop; a macro is
// loaded once at the first contact as commands that follow the mouse, kept
// with one undo step on drop, and deleted again when the drag leaves the
// tracks. Drags arrive as Qt drag events carrying "text/uri-list".

#include "core/Global_Log.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/CommandList_Manager_ProjektDateiManager.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "timeline/MehrSpurControlHost.h"
#include "timeline/forms/MehrSpurControl.h"
#include "ui/WindowFramework.h"
#include "ui/forms/Form_KTRBaseClass.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <exception>

namespace marlith {

namespace spurdrag {

// Longest wait for the playback lock, in milliseconds: a handler can block its thread for up to
// ten seconds, then goes on as not granted and must leave the commands alone.
constexpr uint32_t PlaybackWaitMS = 10000;

// Goes by the name's ending alone and ignores case, so "Intro.ktr_macro" counts as a macro. The
// file itself is not opened here.
bool IsMacroFile(const QString& Name) {
    return Name.endsWith(QStringLiteral(".KTR_Macro"), Qt::CaseInsensitive);
}

// Shared or exclusive hold of the playback lock for one handler.
class TPlaybackHold {
public:
    // The constructor may return without the lock, so each user has to ask Granted() before
    // touching what it guards. The mode is kept because the lock must be left in the same mode it
    // was entered.
    explicit TPlaybackHold(bool Exclusive) : FExclusive(Exclusive) {
        FGranted = TGlobalMediaManager::EnterCriticalSection_Playback(Exclusive, PlaybackWaitMS);
    }
    ~TPlaybackHold() {
        if (FGranted)
            TGlobalMediaManager::LeaveCriticalSection_Playback(FExclusive);
    }
    // Not copyable: a second object with FGranted set would leave the lock twice for one entry.
    TPlaybackHold(const TPlaybackHold&) = delete;
    TPlaybackHold& operator=(const TPlaybackHold&) = delete;
    bool Granted() const { return FGranted; }

private:
    bool FExclusive;
    bool FGranted = false;
};

// Packs modifiers and buttons into one number that is only compared for equality. With Shift
// (0x02000000) and the left button (1, shifted to 2) it gives 0x02000002; with nothing held it
// gives 0, which differs from the -1 that DragOverMerker_grfKeyState starts with.
int32_t KeyStateOf(Qt::KeyboardModifiers Mods, Qt::MouseButtons Buttons) {
    return int32_t(Mods.toInt()) ^ (int32_t(Buttons.toInt()) << 1);
}

} // namespace spurdrag

// ---------------------------------------------------------------------------
// Qt's drag events

void TCustomSpurControl::UpdateDragDropRegistration(bool TrueINIT_FalseUNREGISTER) {
    setAcceptDrops(TrueINIT_FalseUNREGISTER);
    // Remembers the basic mode as it was at registration. The event handlers also read
    // ForceWMDropFiles themselves, so switching it on later works at once, while a track
    // registered as a plain target stays one until this is called again.
    FPlainDropTarget = TrueINIT_FalseUNREGISTER && ForceWMDropFiles.load();
}

void TCustomSpurControl::dragEnterEvent(QDragEnterEvent* Event) {
    // Emptied before any refusal: an empty list is how the move and leave handlers recognise a
    // drag this track did not take.
    FDropFiles.clear();
    if (MehrSpurControlHost().CommandEditor_IsOpen() || !Event->mimeData()->hasUrls()) {
        Event->ignore();
        return;
    }
    FDropFiles = TFormKTRBaseClass::ResolveDroppedFiles(Event->mimeData()->urls());
    if (FDropFiles.isEmpty()) {
        TBaseCustomMehrSpurControl::LogMultitrackMessage(QStringLiteral("TCustomSpurControl.DragEnterOLE: (ShellIDList.PIDLCount = 0)"));
        Event->ignore();
        return;
    }
    // The basic mode takes the drop as it comes, without previews.
    if (FPlainDropTarget || ForceWMDropFiles.load()) {
        Event->acceptProposedAction();
        return;
    }
    // The auto-scroll state is reset only while no macro is being dragged. A macro that crosses
    // from one track to the next keeps its scrolling active.
    auto* tl = qobject_cast<TMehrSpurControl*>(FBaseMSControl);
    if (tl && tl->Actual_DragDropFileName().isEmpty())
        tl->FDragOverMouseAutoScrollActivated = false;
    const QPoint p = Event->position().toPoint();
    bool accept = false;
    DragOverHandler(this, FDropFiles, p.x(), p.y(), TKTRDragState::dsDragEnter, accept);
    // Stores this evaluation as the last answered request, so a first move event with the same
    // keys and point is answered from it.
    DragOverMerker_grfKeyState = spurdrag::KeyStateOf(Event->modifiers(), Event->buttons());
    DragOverMerker_Pt = p;
    DragOverMerker_Result = accept;
    if (accept)
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TCustomSpurControl::dragMoveEvent(QDragMoveEvent* Event) {
    if (FDropFiles.isEmpty() || FPlainDropTarget || ForceWMDropFiles.load()) {
        Event->setAccepted(!FDropFiles.isEmpty());
        return;
    }
    const QPoint p = Event->position().toPoint();
    const int32_t keys = spurdrag::KeyStateOf(Event->modifiers(), Event->buttons());
    // Qt can send move events while the mouse stands still. An unchanged request gets the stored
    // answer without waiting for the lock or moving the commands again.
    if (keys == DragOverMerker_grfKeyState && p == DragOverMerker_Pt) {
        Event->setAccepted(DragOverMerker_Result);
        return;
    }
    spurdrag::TPlaybackHold hold(false);
    // Refused before the request is remembered, so the next event is evaluated even when its keys
    // and point are the same.
    if (!hold.Granted()) {
        Event->ignore();
        return;
    }
    DragOverMerker_grfKeyState = keys;
    DragOverMerker_Pt = p;
    bool accept = false;
    try {
        DragOverHandler(this, FDropFiles, p.x(), p.y(), TKTRDragState::dsDragMove, accept);
    } catch (const std::exception& e) {
        TBaseCustomMehrSpurControl::LogMultitrackMessage(QStringLiteral("TCustomSpurControl.DragOverOLE exception: ") +
                             QString::fromUtf8(e.what()));
        // The refusal is stored as the answer below, so a repeat at the same point is turned down
        // without running into the same exception again.
        accept = false;
    }
    DragOverMerker_Result = accept;
    Event->setAccepted(accept);
}

void TCustomSpurControl::dragLeaveEvent(QDragLeaveEvent* Event) {
    Event->accept();
    if (FDropFiles.isEmpty())
        return;
    spurdrag::TPlaybackHold hold(false);
    if (hold.Granted()) {
        bool accept = false;
        // The point 0, 0 is only a filler: the base handling of a leave does not read X and Y.
        DragOverHandler(this, FDropFiles, 0, 0, TKTRDragState::dsDragLeave, accept);
    }
    FDropFiles.clear();
}

void TCustomSpurControl::dropEvent(QDropEvent* Event) {
    // Works on a copy, and resolves the names from the event itself when no enter event has filled
    // the list.
    QStringList files = FDropFiles;
    if (files.isEmpty() && Event->mimeData()->hasUrls())
        files = TFormKTRBaseClass::ResolveDroppedFiles(Event->mimeData()->urls());
    const QPoint p = Event->position().toPoint();
    auto* tl = qobject_cast<TMehrSpurControl*>(FBaseMSControl);
    bool accepted = false;
    {
        spurdrag::TPlaybackHold hold(false);
        if (hold.Granted() && !files.isEmpty()) {
            if (FPlainDropTarget || ForceWMDropFiles.load()) {
                // A plain drop: asked once, then dropped or left.
                bool accept = false;
                // The enter step is needed even without previews, since it loads the macro that
                // the drop then keeps. When it is refused, the leave step takes back the drag
                // state it set up.
                DragOverHandler(this, files, p.x(), p.y(), TKTRDragState::dsDragEnter, accept);
                if (accept)
                    DragDropHandler(this, files, p.x(), p.y());
                else
                    DragOverHandler(this, files, p.x(), p.y(), TKTRDragState::dsDragLeave, accept);
                accepted = accept;
            } else {
                DragDropHandler(this, files, p.x(), p.y());
                accepted = true;
            }
            if (tl)
                tl->FDragOverMouseAutoScrollActivated = false;
        }
    }
    FDropFiles.clear();
    if (accepted)
        Event->acceptProposedAction();
    else
        Event->ignore();
}

// ---------------------------------------------------------------------------
// Handlers

void TCustomSpurControl::DragOverHandler(QObject* Sender, const QStringList& Source, int32_t X, int32_t Y,
                                         TKTRDragState State, bool& Accept) {
    if (MehrSpurControlHost().CommandEditor_IsOpen())
        return;
    TCommandListmanager* m = CommandListManager();
    auto* tl = qobject_cast<TMehrSpurControl*>(FBaseMSControl);
    if (!m || !tl)
        return;
    const bool processing = m->DragDropProcessing();
    if (State != TKTRDragState::dsDragLeave && !processing) {
        // Any other editing mode is ended before the drag starts, but a lock stays in place so
        // that DragOverEvent can still refuse the files.
        const TSBMModus sbm = tl->SpurBearbeitungsModus();
        if (sbm != SBM_Locked && sbm != SBM_Normal)
            tl->SetSpurBearbeitungsModus(SBM_Normal);
        m->ClearCommandsInProgress(nullptr);
        DragOverEvent(Sender, Source, X, Y, State, Accept);
        // Set only after the event: DragOverEvent must still see the flag off on first contact,
        // because that is when it clears the old selection. Later enters and moves of the same
        // drag take the path below.
        m->SetDragDropProcessing(true);
        return;
    }
    if (State != TKTRDragState::dsDragLeave || !processing) {
        DragOverEvent(Sender, Source, X, Y, State, Accept);
        return;
    }
    // Left this track: another track may take the drag before the queued
    // check runs.
    if (tl->Actual_DragDropSpur == this)
        tl->Actual_DragDropSpur = nullptr;
    // Nothing is deleted yet. The cleanup is queued, so a macro moved from one track to its
    // neighbour is not removed and loaded again.
    tl->DragLeftTrack();
}

void TCustomSpurControl::DragDropHandler(QObject* Sender, const QStringList& Source, int32_t X, int32_t Y) {
    if (MehrSpurControlHost().CommandEditor_IsOpen())
        return;
    // The handlers run holding the playback lock shared; the lock lets this
    // thread take it exclusively.
    spurdrag::TPlaybackHold hold(true);
    if (!hold.Granted())
        return;
    // A preview another kind of track made on the drag's way here does not
    // become part of this drop.
    if (auto* tl = qobject_cast<TMehrSpurControl*>(FBaseMSControl))
        tl->DeleteDragDrop_Insert_CommandUnlessOn(this);
    DragDropEvent(Sender, Source, X, Y);
    if (TCommandListmanager* m = CommandListManager()) {
        // With the flag off, a leave check still in the queue returns before its cleanup, and the
        // next drag counts as a first contact again.
        m->SetDragDropProcessing(false);
        m->SetDragDropDropping(false);
    }
}

void TCustomSpurControl::DragOverEvent(QObject* /*Sender*/, const QStringList& Source, int32_t X, int32_t Y,
                                       TKTRDragState State, bool& Accept) {
    TCommandListmanager* m = CommandListManager();
    auto* tl = qobject_cast<TMehrSpurControl*>(FBaseMSControl);
    if (!m || !tl)
        return;
    const bool locked = tl->SpurBearbeitungsModus() == SBM_Locked;
    if (State == TKTRDragState::dsDragLeave) {
        if (tl->Actual_DragDropSpur == this)
            tl->Actual_DragDropSpur = nullptr;
        if (!tl->Actual_DragDropFileName().isEmpty() && !(AsyncKeyState(1) & 0x8000) &&
            m->DragDropProcessing()) {
            m->SetDragDropProcessing(false);
            m->ClearCommandsInProgress(nullptr);
        }
    } else {
        if (State == TKTRDragState::dsDragEnter) {
            tl->Actual_DragDropSpur = this;
            // The selection must be empty before a macro is loaded, because the loaded commands
            // are later collected by searching for selected ones. A drag arriving from another
            // track skips this and keeps its moving commands selected.
            if (!m->DragDropProcessing()) {
                m->UnSelectAll();
                m->UpdateLists(false, false);
            }
        }
        ++FDragOverEvaluations;
        for (const QString& name : Source) {
            // Tested before the lock, so a project file is accepted even while editing is locked.
            // The first one found decides for the whole drag.
            if (IsProjectFile(name, true)) {
                Accept = true;
                return;
            }
            if (locked) {
                // Said once per drag, when it enters the track.
                if (State == TKTRDragState::dsDragEnter)
                    MehrSpurControlHost().EditLockedRefused(QStringLiteral("Dropping files on a track"));
                return;
            }
            if (!spurdrag::IsMacroFile(name))
                continue;
            // Only one macro follows the mouse. With A.KTR_Macro and B.KTR_Macro dragged together,
            // A is loaded first and B is then skipped because its name differs from the stored
            // one.
            const QString dragged = tl->Actual_DragDropFileName();
            if (!dragged.isEmpty() && name != dragged)
                continue;
            TCustomCommand* actual = m->ActualCommand();
            if (dragged.isEmpty() || !actual) {
                // First contact: the macro is loaded at the mouse.
                TCommandListAccessGuard access(m, true);
                if (!access.Granted())
                    continue;
                TMehrSpurProjekt* project = tl->MehrSpurProjekt();
                if (!project)
                    continue;
                // Stored only once access and project are there. If either is absent the name
                // stays empty, and a later move tries the first contact again.
                tl->FActual_DragDropFileName = name;
                const bool loaded = project->LoadMacro(name, PixelToPosition(X, true), FAddress, this, false, false);
                if (TGlobalMediaManager* gmm = GlobalMediaManager())
                    gmm->SetIsMacroLoading(false);
                m->UpdateLists(false, false);
                // Only what this load created may be deleted again.
                tl->DragInsertedCommands.clear();
                TSelCommandSearchStruct s;
                if (loaded)
                    for (TCustomCommand* c = m->FindFirstSelectedCommand(nullptr, s); c;
                         c = m->FindNextSelectedCommand(s))
                        tl->DragInsertedCommands.push_back(c);
                // The first loaded command leads: its start time is the base for every following
                // move, and the others go along as commands in progress. A failed or empty load
                // leaves no actual command and the drag is not accepted.
                actual = tl->DragInsertedCommands.empty() ? nullptr : tl->DragInsertedCommands.front();
                m->SetActualCommand(actual);
                Accept = actual != nullptr;
                if (actual) {
                    m->ClearCommandsInProgress(actual);
                    for (TCustomCommand* c : tl->DragInsertedCommands)
                        m->AddCommandInProgress(c, cipaMoveCommand, false);
                    for (int32_t i = 0; i < m->CommandsInProgressCount(); ++i)
                        m->SetCommandsInProgressMoveAddressAllowed(i, true);
                    // The mouse is the anchor of the following moves.
                    MausPosOld = MausPos = QPoint(X, Y);
                    CalcDeltaX_MausToAnkerOffset = INT64_MAX;
                    int64_t dx = 0;
                    // The distance is not applied here. The call is made so that CalcDeltaX starts
                    // from this mouse point and a reset anchor offset, not from an earlier
                    // operation.
                    CalcDeltaX(actual, actual->StartZeit(), dx, -1, true, true);
                }
            } else {
                TCommandListAccessGuard access(m, true);
                if (access.Granted() && actual) {
                    MausPosOld = MausPos;
                    MausPos = QPoint(X, Y);
                    int64_t dx = 0;
                    CalcDeltaX(actual, actual->StartZeit(), dx, -1, true, true);
                    int32_t dy = 0;
                    // The address follows only on a track of the command's own class: a command at
                    // address 10 over a track showing 12 gets dy = 2. Over another class dy stays
                    // 0 and the commands move in time only.
                    if (actual->CommandClass()->SpurControlClass() == SpurControlClass())
                        dy = FAddress - actual->Address();
                    m->ProcessCommandsInProgress(actual, msmMoveCommand, dx, dy);
                    Accept = true;
                }
            }
        }
    }
    if (!Accept && locked)
        TheHint = QStringLiteral("Project locked!");
    // Auto-scroll starts once the mouse has been inside the scroll margins.
    if (State != TKTRDragState::dsDragLeave) {
        if (!tl->FDragOverMouseAutoScrollActivated) {
            const int64_t margin = std::llround(double(tl->Range().Bereich()) * tl->Range().ScrollFaktor());
            // The margin is a share of the visible range, turned into pixels. If it ends at pixel
            // 100, mm is 101, and on a track 1000 pixels wide X must lie between 102 and 898. A
            // drag coming in over the edge therefore does not scroll at once; scrolling begins
            // with a later evaluation.
            const int32_t mm = PositionToPixel(tl->Range().Position() + margin, true) + 1;
            if (mm < X && X < width() - mm)
                tl->FDragOverMouseAutoScrollActivated = true;
        } else if (TMehrSpurProjekt* project = tl->MehrSpurProjekt()) {
            project->CheckProjectLength(false);
            tl->BehalteMausImFenster(false, this);
        }
    }
}

void TCustomSpurControl::DragDropEvent(QObject* /*Sender*/, const QStringList& Source, int32_t /*X*/,
                                       int32_t /*Y*/) {
    TCommandListmanager* m = CommandListManager();
    auto* tl = qobject_cast<TMehrSpurControl*>(FBaseMSControl);
    if (!m || !tl)
        return;
    for (const QString& name : Source) {
        if (IsProjectFile(name, true)) {
            // The drop holds the playback lock (the main window's drop the
            // command lists): the project opens once they are given back, as
            // its questions and the open itself must not hold up the output.
            QTimer::singleShot(0, QCoreApplication::instance(), [name] {
                // Runs later from the event loop, so it holds its own copy of the name and fetches
                // the manager only now. The timer belongs to the application, so it still fires if
                // this track has been destroyed.
                if (TGlobalMehrspurProjektDateiManager* files = GlobalMehrspurProjektDateiManager())
                    files->Get_MehrSpurProjektDatei(name, true, true, false);
            });
            break;
        }
        // The commands have been in the lists since the preview, so the drop inserts nothing: it
        // records the undo step and ends the move. Only the macro that was previewed matches.
        if (name == tl->Actual_DragDropFileName()) {
            const QString text = QStringLiteral("Dropped macro: ") + QFileInfo(name).fileName();
            if (TCommandListProject* project = m->MehrSpurProjekt()) {
                project->UndoManager_Merken(text, true, true, true);
                project->UndoManager_Merken(text, false, true, false);
            }
            m->ClearCommandsInProgress(nullptr);
            m->Scaler_Reset();
            m->UnSelectAll();
            break;
        }
    }
    // Forgetting the name and the command list makes the commands permanent, since the leave check
    // deletes inserted commands only while a name is stored.
    tl->FActual_DragDropFileName.clear();
    tl->DragInsertedCommands.clear();
}

// ---------------------------------------------------------------------------
// The timeline's side

void TMehrSpurControl::SetDragDrop_Insert_Command(TCustomCommand* Value) {
    if (Value == FDragDrop_Insert_Command)
        return;
    if (!Value && FDragDrop_Insert_Command)
        if (TCommandListmanager* m = CommandListManager())
            m->UpdateLists(false, true);
    FDragDrop_Insert_Command = Value;
}

void TMehrSpurControl::DragLeftTrack() {
    // Several leaves before the event loop runs again share one check.
    if (FDragLeaveCheckPending)
        return;
    FDragLeaveCheckPending = true;
    QTimer::singleShot(0, this, [this] {
        FDragLeaveCheckPending = false;
        // The track that took the drag keeps a preview only when it is of
        // the kind that made it.
        DeleteDragDrop_Insert_CommandUnlessOn(Actual_DragDropSpur.data());
        // Tested after the call above, so an inserted command of the wrong kind goes even when
        // another track has taken the drag, while a macro's commands stay.
        if (Actual_DragDropSpur)
            return; // another track took the drag
        TCommandListmanager* m = CommandListManager();
        if (!m || !m->DragDropProcessing())
            return;
        if (!FActual_DragDropFileName.isEmpty()) {
            FActual_DragDropFileName.clear();
            DeleteDragInsertedCommands();
        }
        m->ClearCommandsInProgress(nullptr);
        m->SetDragDropDropping(false);
        m->SetDragDropProcessing(false);
        Invalidate_Tracks(false, false, nullptr, false);
    });
}

void TMehrSpurControl::DeleteDragDrop_Insert_CommandUnlessOn(const TCustomSpurControl* Track) {
    // Kept in a local because the setter clears the field before the command is deleted. Without a
    // track the command is always due for deletion; with one it stays if the track's class is, or
    // derives from, the command's track class.
    TCustomCommand* c = FDragDrop_Insert_Command;
    if (!c)
        return;
    if (Track && !c->CommandDeleted() && c->SpurControlClass() &&
        Track->SpurControlClass()->InheritsFrom(c->SpurControlClass()))
        return;
    TCommandListmanager* m = CommandListManager();
    if (!m)
        return;
    TCommandListAccessGuard access(m, true);
    if (!access.Granted())
        return;
    SetDragDrop_Insert_Command(nullptr);
    if (!c->CommandDeleted()) {
        // Comes before the deletion, while the command still stands at the place to be repainted.
        c->InvalidateCommand();
        c->DeleteCommand();
    }
    m->ClearCommandsInProgress(nullptr);
    // Needed although the setter has already updated the lists: that happened before the command
    // was deleted.
    m->UpdateLists(false, true);
    Invalidate_Tracks(false, false, nullptr, false);
}

} // namespace marlith
