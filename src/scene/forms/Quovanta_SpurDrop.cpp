// Media files dropped onto an object track: a picture, a clip, a 3D model or
// a text over empty track space becomes a load command; one file over a
// load command changes it (over its mask area through the command's drop
// menu); a picture in the modifier rows becomes or changes a modifier
// image. Several files are laid out one after the other, cross-faded over
// as many object tracks as their fades need.
//
// The drop only decides what to do while Qt delivers it; the work runs
// right after, once the drop has let go of the program's locks, and takes
// the command lists exclusively only while it changes one command. Menus,
// the progress window and the question after Escape therefore never hold
// up the output.

#include "scene/forms/Quovanta_SpurControl.h"

#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/MessageBox.h"
#include "core/ProgressDialog_Hook.h"
#include "ui/forms/Form_KTRBaseClass.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_MediaStreamInfos.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/ProjektSettings.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/Quovanta_ModifierLoadObjectCommand.h"
#include "timeline/forms/MehrSpurControl.h"
#include "ui/forms/Form_KTRBaseClass.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <exception>

namespace marlith {

namespace {

constexpr int VK_ESCAPE_Key = 0x1B;

// Only the top bit of the 16-bit key state is tested, the one that stands for a key held down at
// the moment of the call; the other bits are masked off.
bool EscapeHeld() {
    return (uint16_t(AsyncKeyState(VK_ESCAPE_Key)) & 0x8000u) != 0;
}

bool IsDroppableMedia(const QString& File) {
    return IsImageFile(File) || IsStreamingMediaFile(File) || Is3DModelFile(File) || IsTextOrShaderFile(File);
}

// Keeps the order of the files and any duplicates, since that order becomes the order in time.
// Filtering a list twice changes nothing, so InsertDroppedFiles can filter again what
// DragDropEvent already passed through here.
QStringList DroppableMedia(const QStringList& Files) {
    QStringList r;
    for (const QString& f : Files)
        if (IsDroppableMedia(f))
            r << f;
    return r;
}

// The automatic fade (F) and show (S) times in ms and the clip-length
// settings of the project.
struct TDropTimes {
    // These are only starting values: DropTimes overwrites them from the project settings, or from
    // a default-constructed TProjectSettings when there is no media manager. Times in ms and times
    // as positions sit side by side here and must not be mixed.
    int64_t FadeMS = 1000, ShowMS = 3000;
    bool FitToClip = false;
    int64_t FitMaxMS = 0;
    // The same two times converted to timeline units, ready to be added to StartZeit and Dauer.
    int64_t Fade = 0, Show = 0; // as positions
};

// Works on a copy of the settings, read anew for each use. Without a media manager one ms counts
// as 10000 positions, so a fade of 1000 ms becomes 10,000,000.
TDropTimes DropTimes() {
    TDropTimes t;
    TGlobalMediaManager* media = GlobalMediaManager();
    const TProjectSettings s = media ? media->ProjectSettingsCopy() : TProjectSettings();
    t.FadeMS = s.ACC_ImageFadeTime;
    t.ShowMS = s.ACC_ImageShowTime;
    t.FitToClip = s.ACC_FitCommandLengthToVideo;
    t.FitMaxMS = s.ACC_FitCommandLengthToVideo_MaxLength;
    t.Fade = media ? media->MSToPosition(t.FadeMS) : t.FadeMS * 10000;
    t.Show = media ? media->MSToPosition(t.ShowMS) : t.ShowMS * 10000;
    return t;
}

int64_t MSToPos(int64_t MS) {
    TGlobalMediaManager* media = GlobalMediaManager();
    return media ? media->MSToPosition(MS) : MS * 10000;
}

// The least time a load command loads ahead of its start: one second.
int64_t MinPreloadTime() {
    return MSToPos(1000);
}

// Gives the first row that holds the class, or -1 when the track has none; callers must test for
// that before asking for the row's place.
int32_t RowOfClass(const TSubTrackSettings& S, TCommandClass Class) {
    for (int32_t i = 0; i < S.GetSubTracks_Total(); ++i)
        if (S.GetSubTrackCommandClass(i) == Class)
            return i;
    return -1;
}

// The command of Class on Track's row under x (tolerance 1 pixel).
TCustomCommand* CommandInRowAt(TQuovantaObjectSpurControl* Track, TCommandClass Class, int32_t X) {
    // The height of the mouse plays no part: the search point lies one pixel below the top of the
    // class's row, so X alone decides which command is found. A caller that cares about the height
    // checks it first with InModifierRows.
    TSubTrackSettings* s = Track->SubTrackSettings();
    TCommandListmanager* m = Track->CommandListManager();
    if (!s || !m)
        return nullptr;
    const int32_t row = RowOfClass(*s, Class);
    if (row < 0)
        return nullptr;
    return Track->FindCommandAtPos(m->GetCommandList(Class, Track->Address(), false),
                                   QPoint(X, s->GetSubTrackY(row) + 1), 1);
}

// True only strictly inside a visible modifier row. With a row starting at 40 and 20 high, 41 to
// 59 count, while 40 and 60 do not. A track without such a row gives false.
bool InModifierRows(TQuovantaObjectSpurControl* Track, int32_t Y) {
    TSubTrackSettings* s = Track->SubTrackSettings();
    const int32_t row = s ? RowOfClass(*s, TQuovantaModifierLoadObjectCommand::Class()) : -1;
    return row >= 0 && s->GetSubTrackVisible(row) && s->GetSubTrackY(row) < Y &&
           Y < s->GetSubTrackY(row) + s->GetSubTrackHeight(row);
}

// Replaces the selection with the given commands, leaving out null and deleted ones, and then
// calls the undo manager twice with the same text. The user's earlier selection is not restored.
// Without a project nothing is recorded and the selection stays as it was.
void RecordUndoStep(TCommandListmanager* M, const QString& Text, const std::vector<TCustomCommand*>& Commands,
                    bool New) {
    TCommandListProject* p = M ? M->MehrSpurProjekt() : nullptr;
    if (!p)
        return;
    M->UnSelectAll();
    for (TCustomCommand* c : Commands)
        if (c && !c->CommandDeleted())
            c->SetSelected(true);
    p->UndoManager_Merken(Text, true, true, New);
    p->UndoManager_Merken(Text, false, true, false);
}

} // namespace

// Fade and Show must be in ms here, not positions, because 3000 is added to them. Each file starts
// Fade + Show after the one before, so a track is used again after n * (Fade + Show). By then its
// last command, 2 * Fade + Show long, must have ended at least 3000 ms ago. Fade 1000 and Show
// 3000 give 8000 against 8000, so 2 tracks do; Fade 2000 and Show 1000 give 6000 against 8000, so
// 3 are needed.
int32_t TQuovantaObjectSpurControl::TracksForDroppedFiles(int32_t Count, int64_t Fade, int64_t Show) {
    if (Count <= 1)
        return 1;
    int32_t n = 2;
    // The bound on Count also ends the loop when Fade and Show are both 0 and the product never
    // grows.
    while (n < Count && n * (Fade + Show) < 2 * Fade + Show + 3000)
        ++n;
    return std::min(n, Count);
}

// Finds the load command that a single file would change, or null when the drop should create
// something instead. Several files, a locked timeline or a command of another class under the
// point all give null.
TCustomCommand* TQuovantaObjectSpurControl::DropTargetCommand(const QStringList& Source, int32_t X, int32_t Y) {
    if (Source.size() != 1 || !IsDroppableMedia(Source.front()))
        return nullptr;
    if (!FBaseMSControl || FBaseMSControl->SpurBearbeitungsModus() == SBM_Locked)
        return nullptr;
    auto* c = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(FindAnyCommandAtPos(QPoint(X, Y)));
    auto* tl = qobject_cast<TMehrSpurControl*>(FBaseMSControl);
    // The drag's own preview usually lies right under the mouse. Taken as a target, it would make
    // the drop change the provisional command instead of creating a new one.
    if (c && tl && c == tl->DragDrop_Insert_Command())
        return nullptr;
    return c;
}

// Turns the mouse's X into a start time that is never negative. With the grid on, the grid
// position is the answer and no snapping to commands takes place; with the grid off, SnapPos
// decides.
int64_t TQuovantaObjectSpurControl::DropFilePosition(int32_t X) {
    const int64_t mouse = std::max<int64_t>(0, PixelToPosition(X, true));
    auto* tl = qobject_cast<TMehrSpurControl*>(FBaseMSControl);
    TCommandListmanager* m = CommandListManager();
    if (!tl || !m)
        return mouse;
    if (!tl->GridOff())
        return tl->GridPosition(mouse);
    // Snapping looks at the commands of the track the files go to.
    tl->SetActualSpurControl(this);
    return std::max<int64_t>(0, m->SnapPos(tl->DragDrop_Insert_Command(), mouse, mouse, SamplesPerPixel(), false,
                                           true, 20));
}

// Moves the command to the free place nearest to what the drop asked for, judged by its neighbours
// on its own address. The address must therefore be set and the lists brought up to date before
// the call, and the command's present length is what counts. Callers hold the exclusive access to
// the command lists.
void TQuovantaObjectSpurControl::PlaceDropCommand(TCustomCommand* I, int64_t Position) {
    TCommandListmanager* m = CommandListManager();
    if (!I || !m || I->CommandDeleted())
        return;
    if (FBaseMSControl)
        FBaseMSControl->SetActualSpurControl(this);
    // The neighbours at the address the command is on, itself left out.
    TCustomCommand* before = nullptr;
    TCustomCommand* after = nullptr;
    // One pass finds both neighbours without relying on the list being sorted: the latest command
    // starting before Position and the earliest one starting at or after it.
    if (TCommandList* list = m->GetCommandList(I->CommandClass(), I->Address(), false))
        for (int32_t i = 0; i < list->GetCommandCount(); ++i) {
            TCustomCommand* c = list->GetCommand(i);
            if (!c || c == I || c->CommandDeleted())
                continue;
            if (c->StartZeit() < Position) {
                if (!before || c->StartZeit() >= before->StartZeit())
                    before = c;
            } else if (!after || c->StartZeit() < after->StartZeit()) {
                after = c;
            }
        }
    const auto* load = dynamic_cast<const TQuovantaObjectLoadObjectCommand*>(I);
    // Load commands need a gap of one second after their predecessor so that they can load ahead;
    // commands of other classes may follow directly.
    const int64_t ahead = load ? MinPreloadTime() : 0;
    int64_t start = Position;
    // Too close behind the earlier command, the start moves to its end plus the gap: with a
    // command from 0 to 5 s, a load command dropped at 3 s starts at 6 s. Otherwise, if its end
    // would reach the later command, it moves back to end where that one starts: 5 s long, dropped
    // at 7 s before a command at 10 s, it starts at 5 s.
    if (before && Position < before->StartZeit() + before->Dauer() + ahead)
        start = before->StartZeit() + before->Dauer() + ahead;
    else if (after && Position + I->Dauer() >= after->StartZeit())
        start = std::max<int64_t>(0, after->StartZeit() - I->Dauer());
    // An unchanged start touches nothing, so repeated drag events over the same spot do not
    // invalidate the command again.
    if (I->StartZeit() != start) {
        I->SetStartZeit(start);
        I->InvalidateCommand();
    }
}

// Shows where the drop would land by means of a real command in the lists. The timeline holds one
// such command, which is reused from event to event and from track to track. Returns null when
// exclusive access is refused or no command can be made, so callers need a fallback position.
TCustomCommand* TQuovantaObjectSpurControl::ShowDropPreview(TCommandClass Class, int64_t Position) {
    auto* tl = qobject_cast<TMehrSpurControl*>(FBaseMSControl);
    TCommandListmanager* m = CommandListManager();
    if (!tl || !m || !Class)
        return nullptr;
    TCommandListAccessGuard access(m, true);
    if (!access.Granted())
        return nullptr;
    TCustomCommand* insert = tl->DragDrop_Insert_Command();
    // The preview cannot change its class, so when the mouse goes from free space into the
    // modifier rows the old one is deleted and a new one made. A preview deleted elsewhere is only
    // forgotten.
    if (insert && (insert->CommandDeleted() || insert->CommandClass() != Class)) {
        if (!insert->CommandDeleted())
            insert->DeleteCommand();
        tl->SetDragDrop_Insert_Command(nullptr);
        insert = nullptr;
    }
    if (!insert) {
        m->UnSelectAll();
        insert = CreateSubtrackCommand(Class, FAddress, Position, false, false, false, ivEditor, true, nullptr,
                                       nullptr);
        if (!insert)
            return nullptr;
        const TDropTimes times = DropTimes();
        // Fade in, show and fade out: 1000, 3000 and 1000 ms make 5 s. The length must be set
        // before PlaceDropCommand, which uses it to test against the following command.
        insert->SetDauer(2 * times.Fade + times.Show);
        m->ClearCommandsInProgress(insert);
        m->AddCommandInProgress(insert, cipaMoveCommand, false);
        tl->SetDragDrop_Insert_Command(insert);
    } else if (insert->Address() != FAddress) {
        // The drag moved on to this track.
        insert->InvalidateCommand();
        insert->Setze_Address(FAddress);
    }
    // PlaceDropCommand looks for neighbours in the list of the command's address, so a new or
    // moved preview has to be filed there first. The second update follows the change of the start
    // time.
    m->UpdateLists(false, true);
    PlaceDropCommand(insert, Position);
    m->UpdateLists(false, true);
    tl->Invalidate_Tracks(false, false, nullptr, false);
    return insert;
}

void TQuovantaObjectSpurControl::DeleteDropPreview() {
    if (auto* tl = qobject_cast<TMehrSpurControl*>(FBaseMSControl))
        tl->DeleteDragDrop_Insert_CommandUnlessOn(nullptr);
}

// Decides from the point what a drop would do, and shows it through the preview and TheHint. The
// base class goes first, and what it accepts is left to it. The cases are tested in the same order
// as in DragDropEvent, so that the hint and the later action agree.
void TQuovantaObjectSpurControl::DragOverEvent(QObject* Sender, const QStringList& Source, int32_t X, int32_t Y,
                                               TKTRDragState State, bool& Accept) {
    try {
        TQuovantaCustomSpurControl::DragOverEvent(Sender, Source, X, Y, State, Accept);
        if (Accept || !FBaseMSControl || FBaseMSControl->SpurBearbeitungsModus() == SBM_Locked)
            return;
        // Leaving the track ends the drag here: both drag flags are cleared and the preview goes,
        // and Accept stays false.
        if (State == TKTRDragState::dsDragLeave) {
            if (TCommandListmanager* m = CommandListManager()) {
                m->SetDragDropDropping(false);
                m->SetDragDropProcessing(false);
            }
            DeleteDropPreview();
            return;
        }
        const QStringList media = DroppableMedia(Source);
        if (media.isEmpty())
            return;
        const QString first = media.front();
        // The modifier rows are asked first, so a single picture there never counts as a change to
        // a load command.
        if (media.size() == 1 && IsImageFile(first) && InModifierRows(this, Y)) {
            TCustomCommand* c = CommandInRowAt(this, TQuovantaModifierLoadObjectCommand::Class(), X);
            auto* tl = qobject_cast<TMehrSpurControl*>(FBaseMSControl);
            // A real modifier command under the mouse will be changed, so no preview is wanted.
            // The preview itself does not count as one and is simply moved along.
            if (c && (!tl || c != tl->DragDrop_Insert_Command())) {
                DeleteDropPreview();
                TheHint = QStringLiteral("Change image of Modifier: Load-modifier-image[%1]").arg(c->CommandList_Index());
            } else {
                const int64_t at = DropFilePosition(X);
                ShowDropPreview(TQuovantaModifierLoadObjectCommand::Class(), at);
                TheHint = QStringLiteral("Create Modifier: Load-modifier-image at ") +
                          ShowModelServices().PositionToTimeStr(at);
            }
        } else if (TCustomCommand* c = DropTargetCommand(media, X, Y)) {
            DeleteDropPreview();
            const QRect mask = c->Rect_DropTarget(this);
            TheHint = mask.contains(X, Y)
                          ? QStringLiteral("Change mask of Object: Load-object %1").arg(c->CommandList_Index())
                          : QStringLiteral("Change image of Object: Load-object[%1]").arg(c->CommandList_Index());
        } else {
            const int64_t at = DropFilePosition(X);
            TCustomCommand* preview = ShowDropPreview(TQuovantaObjectLoadObjectCommand::Class(), at);
            // The time shown is where PlaceDropCommand has put the preview, which can differ from
            // the mouse position; the mouse position is used only if there is no preview.
            TheHint = QStringLiteral("Create Object: Load-object with image: ") + QFileInfo(first).fileName() +
                      QStringLiteral("\r\n at ") +
                      ShowModelServices().PositionToTimeStr(preview ? preview->StartZeit() : at);
        }
        Accept = true;
    } catch (const std::exception& e) {
        Accept = false;
        QuovantaTrack_Log(QStringLiteral("TQuovantaObjectSpurControl(Address[") + QString::number(FAddress) +
                          QStringLiteral("]).DragOverEvent exception: ") + QString::fromUtf8(e.what()));
    }
}

// Only checks the drop and queues the work. With nothing droppable, or on a locked timeline, the
// preview is removed and the base class gets the original list of files.
void TQuovantaObjectSpurControl::DragDropEvent(QObject* Sender, const QStringList& Source, int32_t X, int32_t Y) {
    try {
        const QStringList media = DroppableMedia(Source);
        if (media.isEmpty() || !FBaseMSControl || FBaseMSControl->SpurBearbeitungsModus() == SBM_Locked) {
            DeleteDropPreview();
            TQuovantaCustomSpurControl::DragDropEvent(Sender, Source, X, Y);
            return;
        }
        // The work runs once the drop has let the program's locks go; what
        // lies under the point is looked for again then.
        QPointer<TQuovantaObjectSpurControl> self(this);
        // The files and the point are captured by value because the event's own arguments are gone
        // when this runs. With this track as the context object, Qt drops the call if the track is
        // destroyed first.
        QTimer::singleShot(0, this, [self, media, X, Y] {
            if (!self)
                return;
            const QString file = media.front();
            TQuovantaObjectSpurControl* track = self.data();
            if (media.size() == 1 && IsImageFile(file) && InModifierRows(track, Y)) {
                track->InsertDroppedFiles(media, X, Y);
                return;
            }
            if (auto* c = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(track->DropTargetCommand(media, X, Y))) {
                // An existing command is going to change, so the provisional one is not needed.
                track->DeleteDropPreview();
                const QRect mask = c->Rect_DropTarget(track);
                // A command that does not draw its own drop area takes the
                // file where its menu says.
                if (mask.isEmpty() || mask.contains(X, Y)) {
                    c->PopupMenu_FileDropping_Execute(file);
                    return;
                }
                const QString text = QStringLiteral("quovanta-track: Dropping(over) 1 file(s): ") + QFileInfo(file).fileName();
                TCommandListmanager* m = track->CommandListManager();
                // The command exists already, so New is false, and the step is recorded once
                // before and once after the change under the same text. Passing false for Fitted
                // keeps the length the user gave the command.
                RecordUndoStep(m, text, {c}, false);
                track->ApplyDroppedFile(c, file, false);
                RecordUndoStep(m, text, {c}, false);
                return;
            }
            track->InsertDroppedFiles(media, X, Y);
        });
    } catch (const std::exception& e) {
        QuovantaTrack_Log(QStringLiteral("TQuovantaObjectSpurControl(Address[") + QString::number(FAddress) +
                          QStringLiteral("]).DragDropEvent exception: ") + QString::fromUtf8(e.what()));
    }
}

// Puts the file into the command according to its type and reloads it. Takes the exclusive access
// itself, after a media file's streams have been read, so callers must have released theirs to
// keep that reading outside the lock. With Fitted the command also gets the automatic length;
// without it, duration stays -1 and the length is left alone.
void TQuovantaObjectSpurControl::ApplyDroppedFile(TQuovantaObjectLoadObjectCommand* C, const QString& File,
                                                  bool Fitted) {
    TCommandListmanager* m = CommandListManager();
    if (!C || !m)
        return;
    const TDropTimes times = DropTimes();
    int64_t duration = Fitted ? 2 * times.Fade + times.Show : -1;
    try {
        // Must be read before the layout or the source changes: CheckAndUpdateCommandParameters
        // further down is given the count from before the change.
        const int64_t vertexes = C->CalcNumVertexes();
        const bool streaming = IsStreamingMediaFile(File);
        TZRL_StreamingMediaDataObject* media = C->StreamingMediaDataObject();
        if (streaming && media) {
            // The description reads the file's streams before the lock.
            media->SetSourceType(smstFileNameURL);
            media->SetSourceName(File);
            media->CheckForUpdate();
        }
        TCommandListAccessGuard access(m, true);
        // The command may have been deleted while no lock was held. Returning here also skips the
        // reload at the end.
        if (!access.Granted() || C->CommandDeleted())
            return;
        if (streaming && media) {
            TZRL_MediaInformator* info = media->MediaInformator();
            const bool audio = info && info->AudioStreamCount() > 0;
            const bool video = info && info->VideoStreamCount() > 0;
            C->SetStreamAudio(audio);
            C->SetStreamVideo(video);
            const auto& slots = C->Settings().ImageData;
            // Slot 0 is switched only if no slot fits the file yet. For a clip with video, a slot
            // that already plays video is enough; for a file with sound only, one slot that does
            // not play video is enough.
            if (std::none_of(slots.begin(), slots.end(), [&](const auto& S) { return S.VideoPlayback == video; }))
                C->SetVideoPlayback(0, video);
            C->RecalcCalulatedPositions(true, true);
            // The clip's length can only lengthen the command, and a maximum of 0 means no limit.
            // With an automatic length of 5 s and a maximum of 10 s, a clip of 12 s gives 10 s,
            // and one of 2 s leaves 5 s. The video stream decides if there is one, otherwise the
            // audio stream.
            if (times.FitToClip && duration > 0 && info) {
                TZRL_MediaStreamInfos* stream = video ? info->GetVideoStreamInfos(0) : info->GetAudioStreamInfos(0);
                int64_t ms = stream ? int64_t(stream->DurationMS()) : 0;
                if (times.FitMaxMS > 0)
                    ms = std::min(ms, times.FitMaxMS);
                duration = std::max(duration, MSToPos(ms));
            }
        } else if (Is3DModelFile(File)) {
            C->SetLayoutType(qvlt3DModel);
            C->SetThreeDeeModelFile(File);
        } else if (IsTextOrShaderFile(File)) {
            C->SetLayoutType(qvltText);
            C->SetSurfaceFont_TextSourceFileNameURL(File);
        } else {
            C->SetVideoPlayback(0, false);
            C->SetImageFile(0, File);
            const auto& slots = C->Settings().ImageData;
            // The picture replaces slot 0 only. Another slot may still play the video, so the
            // video stream is turned off only when none does, and the media source is reset only
            // when its sound is not in use either.
            if (std::none_of(slots.begin(), slots.end(), [](const auto& S) { return S.VideoPlayback; })) {
                C->SetStreamVideo(false);
                if (!C->StreamAudio()) {
                    C->SetStreamAudio(false);
                    if (media)
                        media->ResetData(true);
                }
            }
        }
        if (duration > 0)
            C->SetDauer(duration);
        // Runs after the new source and length are set, since it works from the resulting state of
        // the command.
        C->CheckAndUpdateCommandParameters(C->StreamVideo(), vertexes);
        C->RecalcCalulatedPositions(true, true);
    } catch (const std::exception& e) {
        QuovantaTrack_Log(QStringLiteral("TQuovantaObjectSpurControl(Address[") + QString::number(FAddress) +
                          QStringLiteral("]).DragDropHandler exception: ") + QString::fromUtf8(e.what()));
    }
    // Also after a failure: the device shows what the command holds now.
    C->Reload(false, false);
    C->ForceUpdateToDevice(false);
}

// Creates the commands for a drop into free space or the modifier rows. Each file gets its command
// under a short exclusive access, then its content without that lock, and the whole drop becomes
// one undo step. The cleanup after the catch block runs after success, an abort or an exception
// alike; only the early return for a closed project bypasses it.
void TQuovantaObjectSpurControl::InsertDroppedFiles(const QStringList& Files, int32_t X, int32_t Y) {
    auto* tl = qobject_cast<TMehrSpurControl*>(FBaseMSControl);
    TCommandListmanager* m = CommandListManager();
    const QStringList media = DroppableMedia(Files);
    if (!tl || !m || media.isEmpty() || tl->SpurBearbeitungsModus() == SBM_Locked)
        return;
    TBusyScope busy;
    (void)EscapeHeld(); // a press from before the drop does not count
    const TDropTimes times = DropTimes();
    const int32_t count = int32_t(media.size());
    const QString first = QFileInfo(media.front()).fileName();
    // Collects what this drop made or changed, including additional commands. It feeds the undo
    // step and tells the cleanup whether the preview was put to use.
    std::vector<TCustomCommand*> created;
    // Only tracks that were not selected before are noted here, so the cleanup leaves the user's
    // own selection on the other target tracks alone.
    std::vector<TCustomSpurControl*> selectedHere;
    TProgressDialogHook& progress = ProgressDialog();
    bool progressShown = false;
    m->SetDragDropDropping(true);
    m->SetDragDropProcessing(true);
    // The provisional command of the drag, where it shows the drop landing,
    // becomes the first file's command.
    TCustomCommand* preview = tl->DragDrop_Insert_Command();
    if (preview && preview->CommandDeleted())
        preview = nullptr;
    try {
        // The preview has already been snapped and fitted between its neighbours, so its start is
        // taken over and the files land where the drag showed them.
        int64_t position = preview ? preview->StartZeit() : DropFilePosition(X);

        // A picture in the modifier rows: a modifier image.
        if (count == 1 && IsImageFile(media.front()) && InModifierRows(this, Y)) {
            auto* c = dynamic_cast<TQuovantaModifierLoadObjectCommand*>(
                CommandInRowAt(this, TQuovantaModifierLoadObjectCommand::Class(), X));
            // An existing modifier image under the mouse comes first, then the preview, and
            // failing both a new command is made below. Preview and new command both count as new
            // for the undo step.
            if (!c || c == preview)
                c = dynamic_cast<TQuovantaModifierLoadObjectCommand*>(preview);
            const bool isNew = !c || c == preview;
            {
                // The braces end the access before the reload and the undo step.
                TCommandListAccessGuard access(m, true);
                if (!access.Granted())
                    throw std::runtime_error("no access to the command lists");
                if (!c) {
                    c = dynamic_cast<TQuovantaModifierLoadObjectCommand*>(
                        CreateSubtrackCommand(TQuovantaModifierLoadObjectCommand::Class(), FAddress, position, false,
                                              false, false, ivEditor, true, nullptr, nullptr));
                    if (c)
                        c->SetDauer(2 * times.Fade + times.Show);
                }
                if (c)
                    c->SetModifierImageFile(media.front());
            }
            if (c) {
                created.push_back(c);
                c->Reload(true);
                RecordUndoStep(m, QStringLiteral("quovanta-track: Dropping 1 file(s): ") + first, {c}, isNew);
            }
        } else {
            // The tracks the files are spread over: this one, then the
            // object tracks below it, then new ones.
            const int32_t n = TracksForDroppedFiles(count, times.FadeMS, times.ShowMS);
            std::vector<TQuovantaObjectSpurControl*> tracks{this};
            if (n > 1) {
                // If this track is not part of the current selection, that selection is cleared
                // first; otherwise the other selected tracks stay selected.
                if (!TrackSelected())
                    for (int32_t i = 0; i < tl->GetTrackCount(); ++i)
                        if (TCustomSpurControl* t = tl->Tracks(i))
                            t->SetTrackSelected(false);
                int32_t own = -1;
                for (int32_t i = 0; i < tl->GetTrackCount(); ++i)
                    if (tl->Tracks(i) == this)
                        own = i;
                // Tracks of other kinds in between are skipped, so the chosen ones need not be
                // neighbours.
                for (int32_t i = own + 1; i < tl->GetTrackCount() && int32_t(tracks.size()) < n; ++i)
                    if (auto* t = dynamic_cast<TQuovantaObjectSpurControl*>(tl->Tracks(i)))
                        tracks.push_back(t);
                while (int32_t(tracks.size()) < n) {
                    auto* t = dynamic_cast<TQuovantaObjectSpurControl*>(
                        tl->AddTrack(-1, QuovantaObjectSpurControlClass(), false, false));
                    // With fewer tracks than wanted the insertion still works, because the loop
                    // below goes round by the number of tracks it really has.
                    if (!t)
                        break;
                    tracks.push_back(t);
                }
                for (TQuovantaObjectSpurControl* t : tracks) {
                    if (!t->TrackSelected()) {
                        t->SetTrackSelected(true);
                        selectedHere.push_back(t);
                    }
                    t->Enable_Track(true);
                }
            }
            if (count > 1) {
                progress.SetTitel(QStringLiteral("Inserting dropped images..."));
                progress.SetText1(QString());
                progress.SetText2(QStringLiteral("Press ESC to stop"));
                progress.SetMaxProgress(count);
                progress.SetProgress(0);
                progress.Show();
                progressShown = true;
            }
            size_t current = 0;
            for (int32_t i = 0; i < count; ++i) {
                const QString& file = media[i];
                if (progressShown) {
                    progress.SetText1(QStringLiteral("Processing image %1 of %2: ").arg(i + 1).arg(count) +
                                      QFileInfo(file).fileName());
                    progress.SetProgress(i);
                }
                TQuovantaObjectSpurControl* track = tracks[current];
                TQuovantaObjectLoadObjectCommand* c = nullptr;
                // Only the first file can take over the preview. If the preview is of another
                // class the cast gives null, a new command is made, and the cleanup removes the
                // preview.
                if (i == 0)
                    c = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(preview);
                if (c) {
                    TCommandListAccessGuard access(m, true);
                    // Leaves the loop rather than throwing, so the files inserted so far still get
                    // their undo step.
                    if (!access.Granted())
                        break;
                    m->MultiSelect = true;
                    // The address comes first, then the lists, then the placing, because
                    // PlaceDropCommand searches the list of the command's address.
                    if (c->Address() != track->Address())
                        c->Setze_Address(track->Address());
                    m->UpdateLists(false, true);
                    track->PlaceDropCommand(c, position);
                } else {
                    // One command at a time under the exclusive lock.
                    TCommandListAccessGuard access(m, true);
                    if (!access.Granted())
                        break;
                    m->MultiSelect = true;
                    c = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(track->CreateSubtrackCommand(
                        TQuovantaObjectLoadObjectCommand::Class(), track->Address(), position, false, false, false,
                        ivEditor, true, nullptr, nullptr));
                    if (c) {
                        m->UpdateLists(false, true);
                        track->PlaceDropCommand(c, position);
                    }
                }
                if (!c) {
                    QuovantaTrack_Log(QStringLiteral("TQuovantaObjectSpurControl(Address[") +
                                      QString::number(track->Address()) +
                                      QStringLiteral("]).DragDropHandler: no command could be made for ") + file);
                    // Position and track stay as they are, so the next file takes the place of the
                    // one that failed.
                    continue;
                }
                m->SetActualCommand(c);
                track->ApplyDroppedFile(c, file, true);
                created.push_back(c);
                // Given the same list so that commands added for this file can join the undo step.
                track->AutoCreateAdditionalCommands(c, false, false, &created);
                m->UpdateLists(false, true);
                // The next file cross-fades on the next track, or follows
                // after the load-ahead time on the same one.
                const size_t next = (current + 1) % tracks.size();
                // Counted from where the command really is, as it may have been moved or
                // lengthened for a clip. With 5 s commands, 1 s fades and two tracks, the files
                // start at 0, 4 and 8 s, the third again on the first track. With one track the
                // second file starts at 6 s, after the end at 5 s and one second for loading.
                position = next != current ? c->StartZeit() + c->Dauer() - times.Fade
                                           : c->StartZeit() + c->Dauer() + MinPreloadTime();
                current = next;
                if (TCommandListProject* p = m->MehrSpurProjekt())
                    p->CheckProjectLength(false);
                // Scrolls once the next position lies beyond the right edge, keeping the width of
                // the view and putting that position in its middle: a view from 0 to 60 s and a
                // position of 64 s give 34 to 94 s.
                if (count > 1 && tl->Range().AreaStop() < position)
                    tl->SetPositionBereich(position - tl->Range().Bereich() / 2, tl->Range().Bereich());
                tl->Invalidate_Tracks(false, false, nullptr, false);
                // Asked with no lock held: the output keeps running. The
                // question runs the event loop: a remote command may close
                // the project (its manager, timeline and tracks with it)
                // before it is answered; then nothing here is touched again.
                if (i < count - 1 && EscapeHeld()) {
                    const std::weak_ptr<const void> alive = m->AliveToken();
                    const QPointer<TQuovantaObjectSpurControl> self(this);
                    const int answer = KTRMessageBox(QStringLiteral("Abort insertion of images?"),
                                                     QStringLiteral("You pressed ESC..."), MB_YESNO | MB_ICONQUESTION,
                                                     20000);
                    // Tested before m, tl or a member is used again. The usual cleanup is skipped
                    // because it works on exactly those objects; the progress window does not
                    // belong to them and can still be hidden.
                    if (alive.expired() || !self) {
                        if (progressShown)
                            progress.Hide();
                        return;
                    }
                    // Stopping keeps the files already inserted, and they are recorded as one undo
                    // step below. An answer other than yes goes on with the next file.
                    if (answer == IDYES)
                        break;
                }
            }
            if (!created.empty())
                RecordUndoStep(m, QStringLiteral("quovanta-track: Dropping %1 file(s): ").arg(count) + first, created,
                               true);
        }
    } catch (const std::exception& e) {
        QuovantaTrack_Log(QStringLiteral("TQuovantaObjectSpurControl(Address[") + QString::number(FAddress) +
                          QStringLiteral("]).DragDropHandler exception: ") + QString::fromUtf8(e.what()));
    }
    // A provisional command that no file took goes again.
    if (preview && !preview->CommandDeleted() &&
        std::find(created.begin(), created.end(), preview) == created.end()) {
        TCommandListAccessGuard access(m, true);
        if (access.Granted())
            preview->DeleteCommand();
    }
    // From here the commands are ordinary ones: the marks for commands in progress and both drag
    // flags are cleared, and the timeline forgets the preview, so that the next drag makes its own
    // instead of moving a finished command.
    m->ClearCommandsInProgress(nullptr);
    m->SetDragDropProcessing(false);
    m->SetDragDropDropping(false);
    tl->SetDragDrop_Insert_Command(nullptr);
    if (progressShown)
        progress.Hide();
    for (TCustomSpurControl* t : selectedHere)
        t->SetTrackSelected(false);
    m->UpdateLists(false, true);
    tl->Invalidate_Tracks(false, false, nullptr, false);
}

} // namespace marlith
