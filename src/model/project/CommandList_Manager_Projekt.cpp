/*
 * Keeps a multi-track project together from creation to release: its file name, length, dirty
 * state, timeline view, undo manager and command list. The constructor builds the owned parts and
 * wires the undo manager's callbacks to the project, so a later save or restore of an undo step
 * comes back into the methods at the end. A new file takes a side path: the project file reports
 * itself as new, the track answers are fetched or taken from an earlier hand-over, and the tracks
 * are added to the connected timeline. Questions that arise while opening can be passed to a
 * caller through a file-wide slot matched by project name. Playback, project-file, repaint and
 * command-list locks guard the steps that other threads can run into.
 */
#include "model/project/CommandList_Manager_Projekt.h"

#include "core/Datei_SectionItem.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/MainThread.h"
#include "core/MessageBox.h"
#include "core/PasswordHash.h"
#include "core/Versions_Manager.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/project/CommandList_Manager_ProjektDateiManager.h"
#include "model/project/ProjektSettings.h"
#include "model/project/Undo_Manager.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <utility>

namespace marlith {

namespace {

// The length setter's re-entry flag, shared by all projects.
std::atomic<bool> ProjektLengthRekursion{false};
// The dialog procedure that supplies the track counts of a new project. While it is null,
// AskNewMPSettings returns no answers.
std::atomic<TNewMPSettingsProc> ProjektNewMPSettingsProc{nullptr};

// Both limits are in command positions, not milliseconds. One minute is the room kept behind the
// last command, ten minutes the length up to which a project is not shortened.
constexpr int64_t ProjektOneMinute = ProjektMSToPosition(60000);
constexpr int64_t ProjektTenMinutes = ProjektMSToPosition(600000);
constexpr uint32_t ProjektPlaybackLockWaitMS = 10000;

// The playback lock for the scope; Granted() tells whether it was given.
class TProjektPlaybackLock {
public:
    TProjektPlaybackLock()
        : fGranted(TGlobalMediaManager::EnterCriticalSection_Playback(true, ProjektPlaybackLockWaitMS)) {}
    // Leaves the critical section only if the constructor got it, so a timed-out wait is not
    // followed by an unbalanced leave.
    ~TProjektPlaybackLock() {
        if (fGranted)
            TGlobalMediaManager::LeaveCriticalSection_Playback(true);
    }
    // Copying is barred because two objects holding one grant would each leave the critical
    // section.
    TProjektPlaybackLock(const TProjektPlaybackLock&) = delete;
    TProjektPlaybackLock& operator=(const TProjektPlaybackLock&) = delete;
    bool Granted() const { return fGranted; }

private:
    bool fGranted;
};

// The bare file name of a path.
QString ProjektBareName(const QString& FileName) {
    return QFileInfo(FileName).fileName();
}

// Walks from the last index down because UnSelect takes entries out of the list being walked.
// Going upwards, removing index 0 of three would move the second command to 0 and the loop would
// pass over it. The lists are updated once, after the loop.
void ProjektUnSelectAll(TCommandListmanager& Manager) {
    for (int32_t i = Manager.SelectedCommandsCount() - 1; i >= 0; --i)
        Manager.UnSelect(Manager.SelectedCommands(i));
    Manager.UpdateLists(false, true);
}

// The bound track class of that name in the media manager's registry of
// track-control classes; nullptr while the timeline has not bound it.
TSpurControlClass ProjektSpurControlClassNamed(const char* Name) {
    // A name's index in the registry is also the index of its class, so the order of the
    // registered names must match the numbering GetCustomSpurControlClass uses.
    for (size_t i = 0; i < RegisteredSpurControlClassNames.size(); ++i)
        if (qstrcmp(RegisteredSpurControlClassNames[i], Name) == 0)
            return GetCustomSpurControlClass(static_cast<int>(i));
    return nullptr;
}

} // namespace

void SetNewMPSettingsProc(TNewMPSettingsProc Proc) {
    ProjektNewMPSettingsProc.store(Proc);
}

// Falls back to plain milliseconds when there is no media manager: 1500 gives "1500 ms".
QString ProjektElapsedText(int64_t MS) {
    if (TGlobalMediaManager* media = GlobalMediaManager())
        return media->MSToTimeStr(MS, true);
    return QString::number(MS) + QStringLiteral(" ms");
}

// ---------------------------------------------------------------------------
// Creation and destruction

TMehrSpurProjekt::TMehrSpurProjekt(TDataFileList* AOwner) : TDataFile(AOwner) {
    // Held until the constructor ends. A refusal is logged and construction goes on, since a
    // constructor has no result to report it with.
    TProjektPlaybackLock playback;
    if (!playback.Granted())
        CommandListManager_Log(QStringLiteral("Creating project: playback lock not granted within 10 s"));
    FProjectID = MehrSpurProjekt_TakeNextProjectID(AOwner);
    FProjektLength.store(ProjektTenMinutes);
    FProjectLastSaveDateTime = 0;
    FContainsUnknownCommands = false;
    FContainsTracksNotLoaded = false;
    FIsLoadingCommands.store(false);
    // The project file object is created and given its callback under the same lock that the
    // destructor takes before freeing it.
    std::unique_lock projektDatei(CS_ProjektDateiAccess);
    FProjektDatei = std::make_unique<TSectionItemDatei>();
    // The callbacks below capture this project's address, so the project must stay in place for as
    // long as these owned objects can call back.
    FProjektDatei->OnIsNewFile = [this](TSectionItemDatei&) { ProjektDateiIsNew(); };
    FCommandListManager = std::make_unique<TCommandListmanager>(this);
    FUndoManager = std::make_unique<TUndo_Manager>();
    FUndoManager->OnSaveIt = [this](TUndo_Manager*, TZRLFileStream& Datei, bool SetDirty, bool SaveAsDeleted,
                                    const QString& InfoStr) {
        UndoMerken(Datei, SetDirty, SaveAsDeleted, InfoStr);
    };
    FUndoManager->OnRestoreItBegin = [this](TUndo_Manager*) { Undo_RestoreItBegin(); };
    FUndoManager->OnRestoreItEnd = [this](TUndo_Manager*) { Undo_RestoreItEnd(); };
    FUndoManager->OnRestoreIt = [this](TUndo_Manager*, TZRLFileStream& Datei, const QString& InfoStr) {
        return Undo_RestoreIt(Datei, InfoStr);
    };
    FUndoManager->OnAction = [this](TUndo_Manager*) { UndoAction(); };
    FUndoManager->OnStepRestoresAll = [this](TUndo_Manager*, TZRLFileStream& Datei) {
        return BinaryBlockRestoresAll(Datei);
    };
    FUndoManager->OnSelectStepCommands = [this](TUndo_Manager*, TZRLFileStream& Datei, bool First) {
        return SelectCommandsOfBinaryFile(Datei, First);
    };
    FUndoManager->OnTakeBackEdits = [this](TUndo_Manager*, const std::vector<TUndoEditSteps>& Edits,
                                           const QString& Scratch,
                                           bool Apply) { return TakeBackEdits(Edits, Scratch, Apply); };
    FKeptUndoPlace = UndoPlace();
    FVersionsManager = std::make_unique<TVersions_Manager>(true);
}

TMehrSpurProjekt::~TMehrSpurProjekt() {
    // Never frees under a reader: waits for the playback lock however long.
    const bool playbackHeld =
        TGlobalMediaManager::EnterCriticalSection_Playback_Waiting(QStringLiteral("Releasing project"));
    // Declared before the cursor scope and the file lock, so it is destroyed after them: the
    // playback lock is the last thing given back when the body ends, on every way out.
    struct TLeavePlayback {
        bool Held;
        ~TLeavePlayback() {
            if (Held)
                TGlobalMediaManager::LeaveCriticalSection_Playback(true);
        }
    } leavePlayback{playbackHeld};
    TCursorScope cursor(crHourGlass);
    // Other threads (the waveform overview builder) stop asking the timeline
    // for repaints before anything of the project goes; a request in
    // progress is waited for.
    if (FCommandListManager)
        FCommandListManager->EndRepaintRequestsFromThreads();
    // The pointer is copied because the next statement clears the member, while the media manager
    // check further down still has to compare against the old timeline.
    TMehrSpurControlView* control = FMehrSpurControl;
    SetMehrSpurControlPointer(nullptr);
    EvProjectSaved = nullptr;
    if (TGlobalMediaManager* media = GlobalMediaManager()) {
        media->Reset_Actuals(false);
        // The media manager never keeps a project that is gone.
        if (media->MehrSpurProjekt() == static_cast<TMediaProjekt*>(this) ||
            (control && media->MehrSpurControl() == dynamic_cast<TMediaMehrSpurControl*>(control)))
            media->AssignMehrSpurControl(nullptr);
    }
    if (TDataFileList* owner = ParentFileList())
        owner->RemoveDataFile(this);
    FCommandListManager.reset();
    FVersionsManager.reset();
    FUndoManager.reset();
    // Each timeout of try_lock_for only logs the total time waited and tries again, so the file
    // object is not freed while another thread holds it. With a wait of 500 ms, the third message
    // would report 1.5 s.
    std::unique_lock projektDatei(CS_ProjektDateiAccess, std::defer_lock);
    for (int waited = 1; !projektDatei.try_lock_for(ProjektDateiAccessWait); ++waited)
        CommandListManager_Log(QStringLiteral("Releasing project: still waiting for the project file (%1 s)")
                                   .arg(waited * ProjektDateiAccessWait.count() / 1000.0));
    FProjektDatei.reset();
}

// ---------------------------------------------------------------------------
// Names

void TMehrSpurProjekt::SetDataFileName(const QString& Value) {
    SetProjektDateiName(Value);
}

// Carries a new name to the base class, the undo manager and the project file, in that order. The
// comparison is case-sensitive, so a name that differs only in case still goes through all three.
void TMehrSpurProjekt::SetProjektDateiName(const QString& Value) {
    if (Value == DataFileName())
        return;
    // The base version is named explicitly. A plain SetDataFileName call would land in this
    // class's override, which calls this method again without end.
    TDataFile::SetDataFileName(Value);
    if (FUndoManager) {
        FUndoManager->SetFileNameFirst(TUndo_Manager::ChangeToUndoPath(Value));
        // The base level values are read after the undo manager has its new first file name, so
        // they describe the undo files of the new name and not those of the old one.
        FNETEdit_BaseLevelEndungsIndex = FUndoManager->EndungsIndex();
        FNETEdit_BaseLevelUndoCount = FUndoManager->UndoCount();
    }
    if (FProjektDatei)
        FProjektDatei->SetDateiName(Value);
}

// ---------------------------------------------------------------------------
// Edit lock

void TMehrSpurProjekt::SetEnableEditPassword(const QString& Password) {
    // Only the hash is stored, so the password itself cannot be read back from the project.
    FEnableEditPassword = MakePasswordHash(Password);
}

bool TMehrSpurProjekt::VerifyEnableEditPassword(const QString& Password) const {
    // The sentinel stands in the hash field without being the hash of a password. It is turned
    // down before the hash check, so no entered password matches it.
    if (FEnableEditPassword == QLatin1String(EditLockSentinel))
        return false;
    return VerifyPasswordHash(Password, FEnableEditPassword);
}

// ---------------------------------------------------------------------------
// Length and dirty state

void TMehrSpurProjekt::StoreProjektLength(int64_t Value) {
    // An unchanged value returns early, which keeps the settings untouched and the change handler
    // silent. There is no clamping here: callers must pass a length that is already in range.
    if (FProjektLength.load() == Value)
        return;
    FProjektLength.store(Value);
    // The project settings hold their own copy of the length, which is brought in line before the
    // handler runs, so a handler reading either one sees the new value.
    if (FMehrSpurControl && FMehrSpurControl->IsMehrSpurControl())
        if (TProjektSettingsClass* settings = FMehrSpurControl->ProjektSettings())
            settings->ProjectLength = Value;
    if (OnProjektLengthChanged)
        OnProjektLengthChanged(this);
}

// Clamps the length to 1..MaxCommandPosition, stores it and lets CheckProjectLength correct it
// against the commands. That check calls back into this method, where the flag makes the nested
// call store its value and stop. With the last command at 5 minutes, setting 3 minutes stores 3,
// then the nested call stores 6.
void TMehrSpurProjekt::SetProjektLength(int64_t Value) {
    if (ProjektLengthRekursion.load()) {
        StoreProjektLength(Value);
        return;
    }
    ProjektLengthRekursion.store(true);
    Value = std::clamp<int64_t>(Value, 1, MaxCommandPosition);
    if (Value != FProjektLength.load()) {
        StoreProjektLength(Value);
        CheckProjectLength(false);
    }
    ProjektLengthRekursion.store(false);
}

// Takes a length as the file gives it, without the one-minute margin or the upper limit, as long
// as it reaches the last command. Returns true if the length had to grow. Commands ending at 5
// minutes with a length of 5 keep 5; with a length of 3 the setter raises it to 6 and the result
// is true.
bool TMehrSpurProjekt::SetProjektLengthAsRead(int64_t Value) {
    Value = std::clamp<int64_t>(Value, 1, MaxCommandPosition);
    const int64_t end = FCommandListManager ? FCommandListManager->MaxPositionInProjekt(true) : 0;
    if (Value < end) {
        SetProjektLength(Value);
        return FProjektLength.load() > Value;
    }
    StoreProjektLength(Value);
    return false;
}

// Keeps the length between the last command plus one minute (e) and twice that, with the upper
// limit never under ten minutes. With the last command at 20 minutes, e is 21 and the limit 42: a
// length of 15 becomes 21, 30 stays, 60 becomes 42. With no commands, any length from one to ten
// minutes stays.
void TMehrSpurProjekt::CheckProjectLength(bool UpdateAnyway) {
    if (!FCommandListManager)
        return;
    // Capping the position one minute below the maximum keeps e within MaxCommandPosition. This
    // matters because a nested SetProjektLength stores its value unclamped.
    const int64_t maxPos = std::clamp<int64_t>(FCommandListManager->MaxPositionInProjekt(UpdateAnyway), 0,
                                               MaxCommandPosition - ProjektOneMinute);
    const int64_t e = maxPos + ProjektOneMinute;
    const int64_t length = FProjektLength.load();
    if (length < e) {
        SetProjektLength(e);
        return;
    }
    const int64_t m = std::max(ProjektTenMinutes, std::min<int64_t>(2 * e, MaxCommandPosition));
    if (length > m)
        SetProjektLength(m);
}

void TMehrSpurProjekt::SetFileDirty(bool Value) {
    // The exchange sets the flag and detects a change in one atomic step, so two threads setting
    // the same value cannot both go on to report it.
    if (FFileDirty.exchange(Value) == Value)
        return;
    // The flag itself has changed by now; only the notification is dropped while the program is
    // closing or inactive.
    if (ShowModelServices().MainWindowClosing() || ApplicationInactive.load())
        return;
    if (IsMainThread()) {
        if (OnFileDirtyChanged)
            OnFileDirtyChanged(this);
    } else if (FCommandListManager) {
        // The handler runs on the main thread only. Other threads leave a request to refresh the
        // title in the command list manager instead.
        FCommandListManager->NeedsDisplayTitel.store(true);
    }
}

// ---------------------------------------------------------------------------
// The timeline, closing and renaming

void TMehrSpurProjekt::SetMehrSpurControlPointer(TMehrSpurControlView* Control) {
    if (FMehrSpurControl == Control)
        return;
    if (!FCommandListManager) {
        FMehrSpurControl = Control;
        return;
    }
    // Held for the change so that a thread in the middle of a repaint request does not have the
    // timeline pointer replaced under it. Without a command list manager there are no such
    // requests to guard against.
    std::lock_guard guard(FCommandListManager->RepaintRequestsLock());
    FMehrSpurControl = Control;
}

bool TMehrSpurProjekt::ConnectToMehrSpurControl(TMehrSpurControlView* Control) {
    if (!Control || !Control->IsMehrSpurControl())
        return false;
    SetMehrSpurControlPointer(Control);
    // Both handlers capture the bare timeline pointer, so the timeline must stay alive for as long
    // as the project can call them.
    OnProjektLengthChanged = [Control](TMehrSpurProjekt*) { Control->AdjustScrollBar(); };
    FCommandListManager->OnRePaintAreaInTracks = [Control](int64_t Pos1, int64_t Pos2,
                                                           TSpurControlClass TrackClass, int32_t Address,
                                                           TCommandClass CommandClass) {
        Control->InvalidateArea_TracksOfClassAndAddress(Pos1, Pos2, TrackClass, Address, CommandClass);
    };
    return true;
}

// CanClose goes in as the decision so far and can only be turned from true to false here. A close
// that was already refused, a clean project and an inactive application return at once without a
// question.
void TMehrSpurProjekt::CloseQuery(bool& CanClose) {
    if (!CanClose || !FileDirty() || ApplicationInactive.load())
        return;
    TShowModelServices& services = ShowModelServices();
    // Asked once, before any branch, because on a show-network client it decides between leaving
    // the project as it is and writing a recovery copy.
    const bool editedHere = HoldsEditsNotKept();
    if (FKTR_NET_Client_Mode && services.NETClientEnabled()) {
        // A show-network client's changes are mostly the server's editing
        // replayed here, and the server keeps them in its own project file.
        // The local copy stays the server's saved version, so nothing is
        // saved over it, asked or not.
        CommandListManager_Log(QStringLiteral("Closing on a show-network client: ") + DataFileName() +
                               QStringLiteral(" is left as the server saved it"));
        // Edits the operator made here are no server's: they are kept
        // below, as when nobody can be asked.
        if (!editedHere)
            return;
    }
    // A project opened before the program became a show-network client
    // holds the operator's own edits (as does a client's project edited
    // here); the server that closes or replaces it asks nobody, so they are
    // kept as when nobody can be asked.
    const bool unattended = services.UnattendedShutdown();
    if (unattended || services.NETClientEnabled() || !services.MainWindowVisible()) {
        // Nobody can be asked and the project file is not overwritten
        // without the operator: the edits go into a recovery copy beside it.
        const QString recovery = SaveRecoveryCopy();
        if (!recovery.isEmpty()) {
            CommandListManager_Log(QStringLiteral("Closing without a question: the changes of ") +
                                   DataFileName() + QStringLiteral(" are kept in ") + recovery);
            return;
        }
        // Without the copy the close would lose the edits: only an end of
        // the session, which cannot wait, closes anyway.
        CanClose = unattended;
        CommandListManager_Log(QStringLiteral("Closing without a question: the changes of ") +
                               DataFileName() +
                               (unattended ? QStringLiteral(" could not be kept in a recovery copy")
                                           : QStringLiteral(" could not be kept in a recovery copy; the "
                                                            "project stays open")));
        return;
    }
    const int answer =
        KTRMessageBox(QStringLiteral("Do you want to save changes before closing?"),
                      QStringLiteral("[") + ProjektBareName(DataFileName()) + QStringLiteral("] modified"),
                      MB_YESNOCANCEL | MB_ICONQUESTION, DefaultMessageBoxTimeOutMS);
    // Yes needs both a usable timeline and a successful save before the close may go on. The error
    // box appears only when there is a timeline; without one the project stays open silently.
    if (answer == IDYES) {
        if (FMehrSpurControl && FMehrSpurControl->IsMehrSpurControl() && SaveProjekt(FMehrSpurControl))
            return;
        // A failed save keeps the project open: closing would lose the edits.
        CanClose = false;
        if (FMehrSpurControl && FMehrSpurControl->IsMehrSpurControl())
            KTRMessageBox(QStringLiteral("Saving failed for: ") + QStringLiteral("\r\n") + DataFileName() +
                              QStringLiteral("\r\n\r\nThe project stays open so that no changes are lost."),
                          QStringLiteral("Program error"), MB_OK | MB_ICONERROR, DefaultMessageBoxTimeOutMS);
        return;
    }
    // No closes and drops the changes, while Cancel keeps the project open.
    CanClose = answer != IDCANCEL;
}

// Gives the project another name in memory and on its tab; this method writes no file. The name
// and flags from before are kept so that RenameProjektBack can return to them. False means that
// nothing was changed: loading or saving is under way, the operator declined to overwrite, or the
// tab refused the name.
bool TMehrSpurProjekt::RenameProjekt(const QString& NewProjektDateiName) {
    TGlobalMediaManager* media = GlobalMediaManager();
    if (media && (media->GetIsProjectLoading() || media->IsMacroLoading() || media->IsProjectSaving()))
        return false;
    TShowModelServices& services = ShowModelServices();
    // With the network client enabled the project keeps its name. The two flags are cleared and
    // the call still reports success.
    if (services.NETClientEnabled()) {
        FContainsUnknownCommands = false;
    FContainsTracksNotLoaded = false;
        return true;
    }
    if (FileExistsFollowLink(NewProjektDateiName) &&
        KTRMessageBox(QStringLiteral("Overwrite file: ") + NewProjektDateiName + QStringLiteral(" ?"),
                      QStringLiteral("Project already exists!"), MB_YESNO | MB_DEFBUTTON2,
                      DefaultMessageBoxTimeOutMS) != IDYES)
        return false;
    const QString old = DataFileName();
    // The tab is left alone when the names differ only in case, as from "Show" to "show".
    // Otherwise it is renamed first, because it can refuse, and at this point the project has
    // nothing to take back.
    if (old.compare(NewProjektDateiName, Qt::CaseInsensitive) != 0 &&
        !services.Rename_Sheet(old, NewProjektDateiName)) {
        KTRMessageBox(QStringLiteral("Could not rename [") + old + QStringLiteral("] to [") +
                          NewProjektDateiName + QStringLiteral("]"),
                      QStringLiteral("Error renaming the project"), MB_OK, DefaultMessageBoxTimeOutMS);
        return false;
    }
    ProjektUnSelectAll(*FCommandListManager);
    FUndoResetOnSave = true;
    // The old name and both flags must be saved before the lines below overwrite them.
    FNameBeforeRename = old;
    FContainedUnknownCommandsBeforeRename = FContainsUnknownCommands;
    FContainedTracksNotLoadedBeforeRename = FContainsTracksNotLoaded;
    SetProjektDateiName(NewProjektDateiName);
    FContainsUnknownCommands = false;
    FContainsTracksNotLoaded = false;
    return true;
}

// Takes back the last rename. The saved name is emptied on reading, so there is one attempt per
// rename: a second call returns false, even if the first failed on the tab.
bool TMehrSpurProjekt::RenameProjektBack() {
    const QString old = std::exchange(FNameBeforeRename, QString());
    const QString current = DataFileName();
    if (old.isEmpty() || old == current)
        return false;
    if (old.compare(current, Qt::CaseInsensitive) != 0 && !ShowModelServices().Rename_Sheet(current, old)) {
        CommandListManager_Log(QStringLiteral("Rename project back: the tab of ") + current +
                               QStringLiteral(" could not take the name ") + old);
        return false;
    }
    CommandListManager_Log(QStringLiteral("Rename project back: ") + current + QStringLiteral(" -> ") + old);
    // RenameProjekt asked for an undo reset at the next save; with the old name back, that request
    // is withdrawn.
    FUndoResetOnSave = false;
    SetProjektDateiName(old);
    FContainsUnknownCommands = FContainedUnknownCommandsBeforeRename;
    FContainsTracksNotLoaded = FContainedTracksNotLoadedBeforeRename;
    return true;
}

bool TMehrSpurProjekt::ImportML1DiaSchau(const QString& SourceFileName) {
    if (TGlobalMediaManager* media = GlobalMediaManager(); media && media->GetIsBusyLoadingOrSaving())
        return false;
    return ShowModelServices().ImportML1DiaSchau(this, SourceFileName);
}

// Writes into a subfolder beside the given file and keeps the full file name before the new
// ending: "Shows/Demo.abc" gives "Shows/KTR thumbnails/Demo.abc.jpg". Two files that differ only
// in their ending therefore get separate pictures.
void TMehrSpurProjekt::SaveThumbnail(const QString& FileName) {
    const QFileInfo info(FileName);
    const QString folder = info.absolutePath() + QStringLiteral("/KTR thumbnails");
    QDir().mkpath(folder);
    ShowModelServices().MakeAScreenShot(folder + QLatin1Char('/') + info.fileName() + QStringLiteral(".jpg"));
}

// ---------------------------------------------------------------------------
// A new project

void TMehrSpurProjekt::ProjektDateiIsNew() {
    TMehrSpurControlView* control = FMehrSpurControl;
    if (!control || !control->IsMehrSpurControl())
        return;
    // FNewProjektAsked tells "asked and declined" apart from "not asked yet", as the answers are
    // empty in both cases. The dialog comes up here only in the second case.
    if (!FNewProjektAsked)
        AskNewProjektTracks();
    FNewProjektAsked = false;
    // The answers are taken out of the member, so a later new file on the same project does not
    // reuse them.
    const std::optional<TNewMPSettings> chosen = std::exchange(FNewProjektAnswers, std::nullopt);
    if (!chosen) {
        CommandListManager_Log(QStringLiteral("New project ") + DataFileName() +
                               QStringLiteral(": no tracks chosen"));
        return;
    }
    const TNewMPSettings& answers = *chosen;
    TShowModelServices& services = ShowModelServices();
    control->SetVisible(false);
    // Adds up to Count tracks of one class with addresses from 0. An unbound class adds none, and
    // a track that could not be created leaves its address unused: if the second of three fails,
    // addresses 0 and 2 exist. After runs only for tracks that were created.
    auto addTracks = [control](TSpurControlClass Class, int32_t Count,
                               const std::function<void(int32_t)>& After) {
        if (!Class)
            return;
        for (int32_t i = 0; i < Count; ++i)
            if (TSpurControlView* track = control->AddTrack(-1, Class, false, true)) {
                track->SetAddress(i);
                if (After)
                    After(i);
            }
    };
    addTracks(ProjektSpurControlClassNamed("TControlSpurControl"), answers.AnzNewControlTracks, {});
    addTracks(ProjektSpurControlClassNamed("TWaveSpurControl"), answers.AnzNewWaveTracks,
              [&services](int32_t Address) { services.WaveMixer_SetMutedForAddress(Address, false); });
    // The object tracks share a single global track, which is added before them and left out when
    // no object tracks were chosen.
    if (answers.AnzNewQuovantaObjectTracks > 0)
        addTracks(ProjektSpurControlClassNamed("TQuovantaGlobalSpurControl"), 1, {});
    addTracks(ProjektSpurControlClassNamed("TQuovantaObjectSpurControl"), answers.AnzNewQuovantaObjectTracks,
              {});

    TGlobalMediaManager* media = GlobalMediaManager();
    // Error boxes are held back just for loading the settings and must be allowed again right
    // after, since the switch belongs to the shared media manager.
    if (media)
        media->NoErrorMessageBoxes.store(true);
    if (TProjektSettingsClass* settings = control->ProjektSettings())
        settings->LoadValues(*FProjektDatei);
    if (media)
        media->NoErrorMessageBoxes.store(false);
    // With no commands yet, the length check finds exactly its minimum of one minute and leaves
    // this value as it is.
    SetProjektLength(ProjektOneMinute);
    // The screen settings are asked once the project's locks are given back.
    FNewProjektSettingsDue = true;
    control->SetScrollBarPosition(0);
    control->SetScrollBarBereich(control->ScrollBarMax());
    control->SetScrollBarLocator(0);
    control->SetVisible(true);
    control->SetHeight(control->Height() - 1);
    control->Update();
    // A new project counts as changed from the start, so closing it raises the save question.
    SetFileDirty(true);
}

// An empty result means that no procedure is set or that the procedure returned false; callers
// cannot tell the two apart.
std::optional<TNewMPSettings> AskNewMPSettings() {
    TNewMPSettings answers;
    TNewMPSettingsProc ask = ProjektNewMPSettingsProc.load();
    if (ask && ask(answers))
        return answers;
    return std::nullopt;
}

namespace {
struct THandedOverAnswers {
    QString Name;
    std::optional<TNewMPSettings> Answers;
};
// There is one slot for the whole program. A second hand-over replaces the first, whether or not
// it was taken.
std::optional<THandedOverAnswers> HandedOverNewProjektAnswers;
} // namespace

void HandOverNewProjektAnswers(const QString& Name, const std::optional<TNewMPSettings>& Answers) {
    HandedOverNewProjektAnswers = THandedOverAnswers{Name, Answers};
}

// True means that something was handed over for this name, even if the answers inside are empty
// because the operator declined. On a different name the slot and the output both stay as they
// are.
bool TakeHandedOverNewProjektAnswers(const QString& Name, std::optional<TNewMPSettings>& Answers) {
    if (!HandedOverNewProjektAnswers || HandedOverNewProjektAnswers->Name != Name)
        return false;
    Answers = HandedOverNewProjektAnswers->Answers;
    HandedOverNewProjektAnswers.reset();
    return true;
}

namespace {
// Carries answers to the loading project and open questions back from it. The first answers are
// filled in before the load; ReadWithoutVersionDue, Notice and Load are written by the project
// through HandOpenQuestionsToCaller.
struct TOpenQuestionsByCaller {
    QString Name;
    std::optional<bool> ReadWithoutVersion;
    int64_t GoOnPastErrorsUpTo = -1;
    bool ReadWithoutVersionDue = false;
    QString Notice;
    TOpenLoadQuestion Load;
};
std::optional<TOpenQuestionsByCaller> OpenQuestionsByCaller;
} // namespace

void BeginOpenQuestionsByCaller(const QString& Name, std::optional<bool> ReadWithoutVersion,
                                int64_t GoOnPastErrorsUpTo) {
    // A fresh object replaces whatever was there, so results of an earlier open cannot show up in
    // this one.
    OpenQuestionsByCaller.emplace();
    OpenQuestionsByCaller->Name = Name;
    OpenQuestionsByCaller->ReadWithoutVersion = ReadWithoutVersion;
    OpenQuestionsByCaller->GoOnPastErrorsUpTo = GoOnPastErrorsUpTo;
}

// Closes the exchange and returns whether the question about reading without a version is still to
// be asked. Load is reset first, so the caller gets a defined value even when the name does not
// match and false is returned.
bool EndOpenQuestionsByCaller(const QString& Name, TOpenLoadQuestion* Load) {
    if (Load)
        *Load = TOpenLoadQuestion();
    if (!OpenQuestionsByCaller || OpenQuestionsByCaller->Name != Name)
        return false;
    const bool due = OpenQuestionsByCaller->ReadWithoutVersionDue;
    const QString notice = OpenQuestionsByCaller->Notice;
    if (Load)
        *Load = OpenQuestionsByCaller->Load;
    // Everything needed is copied out beforehand. The slot is already empty when the notice box
    // opens, so the exchange is over while the box waits.
    OpenQuestionsByCaller.reset();
    if (!notice.isEmpty())
        ShowOpenRefusedNotice(notice);
    return due;
}

// True means that loading goes on. The two questions are worded in opposite ways: Yes to "Continue
// loading?" gives true, while Yes to "Abort loading ?" gives false. With no question pending,
// loading goes on without a box.
bool AskOpenLoadQuestion(const TOpenLoadQuestion& Question) {
    switch (Question.Kind) {
    case TOpenLoadQuestionKind::LoadError:
        return KTRMessageBox(Question.Error + QStringLiteral("\r\n\r\nContinue loading?"),
                             QStringLiteral("Exception while loading command %1").arg(Question.Index), MB_YESNO,
                             DefaultMessageBoxTimeOutMS) == IDYES;
    case TOpenLoadQuestionKind::Escape:
        return KTRMessageBox(QStringLiteral("Abort loading ?"), QStringLiteral("You pressed ESC"),
                             MB_YESNO | MB_ICONQUESTION, DefaultMessageBoxTimeOutMS) != IDYES;
    case TOpenLoadQuestionKind::None:
        break;
    }
    return true;
}

void ShowOpenRefusedNotice(const QString& Text) {
    KTRMessageBox(Text, QStringLiteral("Project not loadable..."), MB_OK, DefaultMessageBoxTimeOutMS);
}

bool AskReadWithoutVersion() {
    return KTRMessageBox(QStringLiteral("May be the selected file is not a KTR-Marlith 2 project. Try reading anyway?"),
                         QStringLiteral("Confirm action"), MB_YESNO | MB_ICONQUESTION | MessageBoxSafeAnswer(IDNO),
                         DefaultMessageBoxTimeOutMS) == IDYES;
}

// False means that no caller has opened an exchange for this project's current name; the output
// values are then left untouched.
bool TMehrSpurProjekt::CallerAsksOpenQuestions(std::optional<bool>& ReadWithoutVersion,
                                               int64_t& GoOnPastErrorsUpTo) const {
    if (!OpenQuestionsByCaller || OpenQuestionsByCaller->Name != DataFileName())
        return false;
    ReadWithoutVersion = OpenQuestionsByCaller->ReadWithoutVersion;
    GoOnPastErrorsUpTo = OpenQuestionsByCaller->GoOnPastErrorsUpTo;
    return true;
}

void TMehrSpurProjekt::HandOpenQuestionsToCaller(bool ReadWithoutVersionDue, const QString& Notice,
                                                 const TOpenLoadQuestion& Load) {
    if (!OpenQuestionsByCaller || OpenQuestionsByCaller->Name != DataFileName())
        return;
    OpenQuestionsByCaller->ReadWithoutVersionDue = ReadWithoutVersionDue;
    OpenQuestionsByCaller->Notice = Notice;
    OpenQuestionsByCaller->Load = Load;
}

void TMehrSpurProjekt::AskNewProjektTracks() {
    SetNewProjektAnswers(AskNewMPSettings());
}

// Marks the question as asked even when the answers are empty, which keeps ProjektDateiIsNew from
// asking a second time.
void TMehrSpurProjekt::SetNewProjektAnswers(const std::optional<TNewMPSettings>& Answers) {
    FNewProjektAsked = true;
    FNewProjektAnswers = Answers;
}

void TMehrSpurProjekt::AskNewProjektSettings() {
    // Reading the mark also clears it, so the dialog comes at most once per new project, even if
    // it is cancelled or there is no timeline.
    if (!std::exchange(FNewProjektSettingsDue, false))
        return;
    TMehrSpurControlView* control = FMehrSpurControl;
    TProjektSettingsClass* settings = control ? control->ProjektSettings() : nullptr;
    if (settings && ShowModelServices().ProjektSettingsDialog_Execute(settings, QStringLiteral("Screen"))) {
        settings->Activate(false);
        control->CopyFromGMM();
    }
}

// ---------------------------------------------------------------------------
// Undo hooks

void TMehrSpurProjekt::UndoManager_Merken(const QString& Infos, bool IsBeforeAction, bool SetDirty,
                                          bool SaveAsDeleted) {
    if (FUndoManager)
        FUndoManager->Merken(Infos, IsBeforeAction, SetDirty, SaveAsDeleted);
}

// Called by the undo manager to write one undo step. The block is saved first; only for a step
// that marks the project dirty are the collected commands then dropped, so the next step starts
// with an empty list.
void TMehrSpurProjekt::UndoMerken(TZRLFileStream& Datei, bool SetDirty, bool SaveAsDeleted,
                                  const QString& InfoStr) {
    SaveProjectToBinaryFile(Datei, SetDirty, SaveAsDeleted ? bcsmDeleteCommands : bcsmEditedCommands,
                            InfoStr);
    if (!SetDirty)
        return;
    TMehrSpurControlView* control = FMehrSpurControl;
    const bool idleNormal =
        control && control->MehrSpurModusIdle() && control->SpurBearbeitungsModus() == SBM_Normal;
    const bool pasting = control && control->SpurBearbeitungsModus() == SBM_PasteClipboard;
    // The list is cleared only when the timeline is idle in normal mode, during a drop, or while
    // pasting. In other modes the collected commands stay for the edit in progress. A step saved
    // as deleted keeps the list too, but still resets the timeline's marker.
    if (idleNormal || FCommandListManager->FDragDropDropping.load() || pasting) {
        if (!SaveAsDeleted)
            if (TSingleCommandList* list = FCommandListManager->CurrentUndoCommandsList();
                list && list->RawCount() > 0)
                list->Clear();
        if (control)
            control->ResetUndoMerkerSelectedCommand();
    }
}

// Opens a restore that Undo_RestoreItEnd must close. A second call inside an open restore does
// nothing, so the lock, busy count and cursor are taken once.
void TMehrSpurProjekt::Undo_RestoreItBegin() {
    if (FWithinUndoRestore)
        return;
    FWithinUndoRestore = true;
    // The result is kept because the end needs it: it reverses the busy count, cursor and update
    // mode only if they were changed here, which requires the lock.
    FUndoRestoreCSAccessGranted = FCommandListManager->Enter_CS_CommandListManager(true);
    if (!FUndoRestoreCSAccessGranted)
        return;
    TShowModelServices& services = ShowModelServices();
    FCommandListManager->SetUpdateCommands_Mode(false);
    if (TGlobalMediaManager* media = GlobalMediaManager())
        media->Reset_Actuals(true);
    services.FileNotFound_ClearCancelledForAll();
    ChangeBusyCount(true);
    PushCursor(crHourGlass);
    services.SearchPaths_SetDisabled(!services.NETClientIdentified());
    SetFileDirty(true);
}

bool TMehrSpurProjekt::Undo_RestoreIt(TZRLFileStream& Datei, const QString& InfoStr) {
    // Restore data is accepted only between begin and end.
    if (!FWithinUndoRestore)
        return false;
    return LoadProjectFromBinaryFile(Datei, false, InfoStr);
}

void TMehrSpurProjekt::Undo_RestoreItEnd() {
    if (!FWithinUndoRestore)
        return;
    // A block checked ahead belongs to this restore alone and is dropped before the next one can
    // find it.
    FCheckedAhead = TCheckedAheadBlock{};
    TShowModelServices& services = ShowModelServices();
    FCommandListManager->SetCommandsAddressesChanged(true);
    if (FUndoRestoreCSAccessGranted) {
        services.SearchPaths_SetDisabled(false);
        PopCursor();
        services.FileNotFound_ClearCancelledForAll();
        ChangeBusyCount(false);
        if (TGlobalMediaManager* media = GlobalMediaManager())
            media->Reset_Actuals(true);
        // The lists are brought up to date while the command list is still locked, then normal
        // updating is switched on again, and the lock is given back last.
        FCommandListManager->UpdateLists(false, true);
        FCommandListManager->SetUpdateCommands_Mode(true);
        FUndoRestoreCSAccessGranted = false;
        FCommandListManager->Leave_CS_CommandListManager(true);
    }
    FCommandListManager->AutoCreateAndEnableTracks(true, false);
    services.Zoom_Selected();
    if (FMehrSpurControl)
        FMehrSpurControl->Invalidate_Tracks();
    // Cleared at the very end, so a restore begun from within the track creation, zoom or repaint
    // above is still treated as nested and ignored.
    FWithinUndoRestore = false;
}

// Without a timeline there is neither a view to refresh nor a change to announce, so the call does
// nothing.
void TMehrSpurProjekt::UndoAction() {
    if (!FMehrSpurControl)
        return;
    ShowModelServices().ProjektChanged_Action(this);
    FMehrSpurControl->NeedsUpdateBothScrollbars(false);
}

} // namespace marlith
