// Play from and split at the locator for media commands.

#include "editor/forms/mainwindow/MainActions_StreamingMedia.h"

#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/project/CommandList_Manager_Projekt.h"

#include <cmath>

namespace marlith {

namespace streamingmedia {
int64_t RoundMediaPosition(double V) {
    return int64_t(std::nearbyint(V));
}
// The command lies from Start to End.
bool Spans(const TCustomCommand* C, int64_t Start, int64_t End) {
    return C->StartZeit() == Start && C->StartZeit() + C->Dauer() == End;
}
} // namespace streamingmedia

using namespace streamingmedia;

QString StreamingMediaModeText(TStreamingMediaMode Mode) {
    switch (Mode) {
    case smmNoCut:
        return QStringLiteral("streamingMEDIA: Play from locator - no cut");
    case smmCutFront:
        return QStringLiteral("streamingMEDIA: Play from locator - cut@front");
    case smmCutEnd:
        return QStringLiteral("streamingMEDIA: Play from locator - cut@end");
    case smmSplit:
        return QStringLiteral("streamingMEDIA: Split at locator - cut");
    case smmSplitBlend:
        return QStringLiteral("streamingMEDIA: Split at locator - blend");
    }
    return QString();
}

void TMainStreamingMedia::Log(TStreamingMediaMode Mode, const char* Text) {
    if (Hooks.Log)
        Hooks.Log(StreamingMediaModeText(Mode) + QLatin1String(Text));
}

TCustomCommand* TMainStreamingMedia::FadeAt(TCommandListmanager* M, int32_t Address, int64_t Position) {
    TCommandClass fade = Hooks.FadeColorClass ? Hooks.FadeColorClass() : nullptr;
    return fade ? M->LastCommandOfClassAndAddressAtPosition(fade, Address, Position) : nullptr;
}

// The command's companions for an edge drag: the command itself, and the
// commands of its address that start within the edge's extent move along.
void TMainStreamingMedia::Companions(TCommandListmanager* M, TCustomCommand* C, TMehrSpurmodus Mode) {
    M->ClearCommandsInProgress(C);
    const bool start = Mode == msmMoveStartZeit;
    M->AddCommandInProgress(C, start ? cipaMoveStartZeit : cipaMoveDauer, false);
    TCommandClass fade = Hooks.FadeColorClass ? Hooks.FadeColorClass() : nullptr;
    const int64_t extent = Hooks.Extent ? Hooks.Extent(C, start) : 0;
    if (!fade || extent <= 0)
        return;
    const int64_t from = start ? C->StartZeit() : C->MaxPosition() - extent;
    const int64_t to = start ? C->StartZeit() + extent : C->MaxPosition();
    TCustomCommand* last = nullptr;
    for (int32_t i = 0; TCustomCommand* o = M->Commands(i, last); ++i)
        if (o != C && o->CommandClass()->InheritsFrom(fade) && o->Address() == C->Address() &&
            o->StartZeit() >= from && o->StartZeit() <= to)
            M->AddCommandInProgress(o, cipaMoveCommand, false);
}

// The commands an undo step records are the selected ones: the command and
// its companions (and Extra) are selected alone before each record.
void TMainStreamingMedia::SelectForRecord(TCommandListmanager* M, std::initializer_list<TCustomCommand*> Extra) {
    M->UnSelectAll();
    M->MultiSelect = true;
    for (int32_t i = 0; i < M->CommandsInProgressCount(); ++i)
        if (TCustomCommand* c = M->CommandsInProgress(i))
            c->SetSelected(true);
    for (TCustomCommand* c : Extra)
        if (c)
            c->SetSelected(true);
    M->MultiSelect = false;
    M->UpdateLists(false, true);
}

bool TMainStreamingMedia::StreamingMedia_PlayFromOrSplitAtLocator(TStreamingMediaMode Mode) {
    TMehrSpurControlView* c = Hooks.Timeline ? Hooks.Timeline() : nullptr;
    TMehrSpurProjekt* p = c ? c->MehrSpurProjekt() : nullptr;
    TCommandListmanager* m = p ? p->CommandListManager() : nullptr;
    if (!m || !m->Enter_CS_CommandListManager(true, nullptr, CommandListAccess_Infinite))
        return false;
    bool undoStep1 = false;
    bool changed = false;
    try {
        changed = Run(Mode, m, undoStep1);
    } catch (...) {
        m->ClearCommandsInProgress(nullptr);
        m->Leave_CS_CommandListManager(true, nullptr);
        throw;
    }
    m->ClearCommandsInProgress(nullptr);
    m->Leave_CS_CommandListManager(true, nullptr);
    // An edit that could not be finished (a split whose new half could not
    // be made, an edge held back) takes its first step back.
    if (undoStep1 && Hooks.UndoStep)
        Hooks.UndoStep();
    return changed && !undoStep1;
}

bool TMainStreamingMedia::Run(TStreamingMediaMode Mode, TCommandListmanager* m, bool& UndoStep1) {
    TMehrSpurControlView* tl = Hooks.Timeline();
    TCustomCommand* cmd = m->ActualCommand();
    if (!cmd || !Hooks.IsLoadObjectCommand || !Hooks.IsLoadObjectCommand(cmd) || !Hooks.Media)
        return false;
    TZRL_StreamingMediaDataObject* media = Hooks.Media(cmd);
    if (!media)
        return false;
    const bool streams = Hooks.HasStreams ? Hooks.HasStreams(cmd) : (media->StreamAudio() || media->StreamVideo());
    if (!streams) {
        Log(Mode, ": No streams found -> nothing done...");
        return false;
    }
    const QString text = StreamingMediaModeText(Mode);
    TCommandListProject* project = m->MehrSpurProjekt();
    auto merken = [project](const QString& Text, bool Before, bool AsDeleted) {
        if (project)
            project->UndoManager_Merken(Text, Before, true, AsDeleted);
    };

    const int64_t locator = tl->Locator();
    const int64_t start = cmd->StartZeit();
    const int64_t oldEnd = start + cmd->Dauer();
    const int64_t offset = locator - start;
    const double rate = media->PlaybackRate();
    const int64_t newFrom = RoundMediaPosition(double(media->PlayFromPos()) + double(offset) * rate);
    const int64_t duration = Hooks.SourceDuration ? Hooks.SourceDuration(cmd) : 0;
    const bool inRange = newFrom >= 1 && (duration <= 0 || newFrom < duration) &&
                         (media->PlayToPos() <= 0 || newFrom < media->PlayToPos());
    if (!inRange) {
        Log(Mode, ": Parameters out of range -> nothing done...");
        return false;
    }

    if (Mode == smmNoCut) {
        m->ClearCommandsInProgress(cmd);
        m->AddCommandInProgress(cmd, cipaMoveCommand, false);
        SelectForRecord(m, {});
        merken(text, true, false);
        media->SetPlayFromPos(newFrom);
        merken(text, false, false);
        return true;
    }
    if (Mode == smmCutFront || Mode == smmCutEnd) {
        const TMehrSpurmodus edge = Mode == smmCutFront ? msmMoveStartZeit : msmMoveDauer;
        Companions(m, cmd, edge);
        SelectForRecord(m, {});
        merken(text, true, false);
        media->SetPlayFromPos(newFrom);
        int64_t dx = Mode == smmCutFront ? offset : -offset;
        int32_t dy = 0;
        m->ProcessCommandsInProgress(cmd, edge, dx, dy);
        merken(text, false, false);
        // An edge the command's own limits held back would play the wrong
        // frames: the step is taken back.
        if (Mode == smmCutFront ? !Spans(cmd, locator, oldEnd) : !Spans(cmd, start, oldEnd - offset)) {
            Log(Mode, ": Parameters out of range -> nothing done...");
            UndoStep1 = true;
            return false;
        }
        return true;
    }

    // ----- split -----
    TSpurControlView* target = tl->ActualSpurControl() ? tl->ActualSpurControl() : tl->ContextMenuTrack();
    TSpurControlView* track = target && Hooks.OtherObjectTrack ? Hooks.OtherObjectTrack(target) : nullptr;
    if (!track || !Hooks.CreateCommand) {
        Log(Mode, ": No track for new command found -> nothing done...");
        return false;
    }
    int64_t blend = 0;
    if (Mode == smmSplitBlend) {
        const int32_t ms = Hooks.ImageFadeTimeMS ? Hooks.ImageFadeTimeMS() : 0;
        blend = Hooks.MSToPosition ? Hooks.MSToPosition(ms) : int64_t(ms) * 10000;
        if (TCustomCommand* fade = FadeAt(m, cmd->Address(), cmd->MaxPosition()))
            blend = fade->Dauer();
    }
    const int64_t rightFrom = newFrom - RoundMediaPosition(double(blend) * rate);
    // The new half must start inside the media, before anything changes.
    if (rightFrom < 0) {
        Log(Mode, ": Parameters out of range -> nothing done...");
        return false;
    }

    // Step 1: the command ends at the locator; its fade-out moves along.
    const QString step1 = text + QStringLiteral(" [1/3 Adjusting existing command]");
    // The fade-out joins the companions before the step is recorded, so
    // that undoing the step puts it back too: the stretch that moves with
    // the command's end is widened to reach it. The step records the
    // command with the stretch it had, so that undoing it narrows the
    // stretch again.
    const bool extents = Hooks.Extent && Hooks.SetExtent;
    const int64_t endStretch = extents ? Hooks.Extent(cmd, false) : 0;
    int64_t widened = endStretch;
    if (TCustomCommand* fade = FadeAt(m, cmd->Address(), cmd->MaxPosition()))
        if (extents && cmd->MaxPosition() - endStretch > fade->StartZeit())
            widened = cmd->MaxPosition() - fade->StartZeit();
    if (widened != endStretch)
        Hooks.SetExtent(cmd, false, widened);
    Companions(m, cmd, msmMoveDauer);
    SelectForRecord(m, {});
    if (widened != endStretch)
        Hooks.SetExtent(cmd, false, endStretch);
    merken(step1, true, false);
    if (widened != endStretch)
        Hooks.SetExtent(cmd, false, widened);
    int64_t dx = locator - oldEnd;
    int32_t dy = 0;
    m->ProcessCommandsInProgress(cmd, msmMoveDauer, dx, dy);
    merken(step1, false, false);
    m->UnSelectAll();
    // The command's own limits held its end back: the halves would overlap.
    if (!Spans(cmd, start, locator)) {
        Log(Mode, ": Parameters out of range -> nothing done...");
        UndoStep1 = true;
        return false;
    }

    // Step 2: the new command on the other track.
    const QString step2 = text + QStringLiteral(" [2/3 Inserting new command]");
    std::vector<TCustomCommand*> along;
    TCustomCommand* added = Hooks.CreateCommand(track, locator - blend, along);
    if (!added) {
        Log(Mode, ": Insert new command FAILED -> break...");
        UndoStep1 = true;
        return false;
    }
    // The step takes back the new command with the commands made with it.
    m->UnSelectAll();
    m->MultiSelect = true;
    added->SetSelected(true);
    for (TCustomCommand* c : along)
        if (c)
            c->SetSelected(true);
    m->MultiSelect = false;
    merken(step2, true, true);
    merken(step2, false, false);

    // Step 3: the new command ends where the old one ended and shows the
    // same frames during the blend.
    const QString step3 = text + QStringLiteral(" [3/3 Adjusting new command]");
    Companions(m, added, msmMoveDauer);
    SelectForRecord(m, {FadeAt(m, added->Address(), locator), FadeAt(m, added->Address(), oldEnd)});
    merken(step3, true, false);
    int64_t dx3 = oldEnd - added->StartZeit() - added->Dauer();
    int32_t dy3 = 0;
    m->ProcessCommandsInProgress(added, msmMoveDauer, dx3, dy3);
    if (Hooks.LoadReferenceData)
        Hooks.LoadReferenceData(cmd, added);
    if (TZRL_StreamingMediaDataObject* addedMedia = Hooks.Media(added))
        addedMedia->SetPlayFromPos(rightFrom);
    const int64_t newStart = added->StartZeit();
    if (TCustomCommand* fadeIn = FadeAt(m, added->Address(), locator)) {
        fadeIn->SetDauer(blend);
        if (Hooks.Extent && Hooks.SetExtent && newStart + Hooks.Extent(added, true) < fadeIn->MaxPosition())
            Hooks.SetExtent(added, true, fadeIn->MaxPosition() - newStart);
    }
    if (TCustomCommand* fadeOut = FadeAt(m, added->Address(), oldEnd)) {
        fadeOut->SetStartZeit(oldEnd - blend);
        fadeOut->SetDauer(blend);
        if (Hooks.Extent && Hooks.SetExtent && added->MaxPosition() - Hooks.Extent(added, false) > fadeOut->StartZeit())
            Hooks.SetExtent(added, false, added->MaxPosition() - fadeOut->StartZeit());
    }
    m->UpdateLists(false, true);
    merken(step3, false, false);
    m->UnSelectAll();
    cmd->SetSelected(true);
    return true;
}

} // namespace marlith
