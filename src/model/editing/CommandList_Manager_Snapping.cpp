// Snapping and moving the selection: where a dragged position snaps to (the
// locator, the scale area's edges, the edges of nearby commands), moves of
// the selected commands in time and between tracks, and the area searches
// the track controls ask before they place commands.

#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace marlith {

// The state of one SnapPos search.
struct TCommandListmanager::TSnapSearch {
    TCustomCommand* ACommand = nullptr;
    int64_t NewPosition = 0;
    int64_t WindowStart = 0;
    int64_t WindowEnd = 0;
    // Starts at the largest value, so the first target found within the window is nearer than no
    // target at all.
    int64_t BestDistance = INT64_MAX;
    int64_t Result = 0;
    bool ExcludeSelected = false;
    bool ExcludeCommandsInProgress = false;
};

namespace {

// Both ends count as hits: with a window of 975 to 1025, targets at exactly 975 and 1025 are still
// taken.
bool SnappingInWindow(int64_t Position, int64_t WindowStart, int64_t WindowEnd) {
    return WindowStart <= Position && Position <= WindowEnd;
}

int64_t SnappingDistance(int64_t A, int64_t B) {
    return A >= B ? A - B : B - A;
}

} // namespace

// ---------------------------------------------------------------------------
// Snapping

int64_t TCommandListmanager::SnapPos(TCustomCommand* ACommand, int64_t NewPosition, int64_t /*OldPosition*/,
                                     float SamplesPerPixel, bool ExcludeSelected,
                                     bool ExcludeCommandsInProgress, int32_t SnapRangePixels) {
    TShowModelServices& services = ShowModelServices();
    // Written as a negated comparison so that a NaN scale is turned away together with zero and
    // negative ones.
    if (!services.SnapModeChecked() || !(SamplesPerPixel > 0.0f))
        return NewPosition;
    TSnapSearch search;
    search.ACommand = ACommand;
    search.NewPosition = NewPosition;
    search.Result = NewPosition;
    // The reach is given in pixels and so covers more time the further the view is zoomed out: 2.5
    // samples per pixel and 10 pixels give 25 samples to each side. A range of 0 or less counts as
    // one pixel.
    const int64_t range = std::llround(static_cast<double>(SamplesPerPixel) *
                                       static_cast<double>(std::max(SnapRangePixels, 1)));
    search.WindowStart = NewPosition - range;
    search.WindowEnd = NewPosition + range;
    // In single mode the selected commands do not move along: they are
    // targets like any other.
    search.ExcludeSelected = ExcludeSelected && !services.SingleModeActive();
    search.ExcludeCommandsInProgress = ExcludeCommandsInProgress;

    TMehrSpurControlView* view = MehrSpurControl();
    if (!view || !view->IsMehrSpurControl())
        return NewPosition;
    const int64_t locator = view->Locator();
    // The locator wins even if a command edge lies nearer. It is a target only while a command is
    // being placed, not when ACommand is null.
    if (ACommand && SnappingInWindow(locator, search.WindowStart, search.WindowEnd))
        return locator;
    if (FScalerActive && !FScaler_DontShowScaleAreas) {
        const int64_t start = FScalerData->Scaler_AreaStart_Init;
        const int64_t end = FScalerData->Scaler_AreaEnd_Init;
        if (SnappingInWindow(start, search.WindowStart, search.WindowEnd)) {
            search.Result = start;
            search.BestDistance = SnappingDistance(start, NewPosition);
        }
        // The end must be strictly nearer than the start. With NewPosition 1000, a start at 990
        // and an end at 1010 both lie 10 away, and the start stays.
        if (SnappingInWindow(end, search.WindowStart, search.WindowEnd) &&
            SnappingDistance(end, NewPosition) < search.BestDistance) {
            search.Result = end;
            search.BestDistance = SnappingDistance(end, NewPosition);
        }
    }
    TSpurControlView* track = view->ActualSpurControl();
    if (!track)
        return search.Result;
    // Taken only now because the checks above read no command lists. If it is refused, a scale
    // area edge found so far is still returned.
    TCommandListAccessGuard access(this, false);
    if (!access.Granted())
        return search.Result;
    SnapToTrack(search, track);
    // An unchanged position is what counts as "nothing found", so a target lying exactly at
    // NewPosition also leads on to the neighbouring tracks.
    if (search.Result == NewPosition) {
        const int32_t index = track->TrackIndex();
        if (index >= 0) {
            if (index > 0)
                SnapToTrack(search, view->GetTrack(index - 1));
            if (index + 1 < view->GetTrackCount())
                SnapToTrack(search, view->GetTrack(index + 1));
        }
    }
    return search.Result;
}

void TCommandListmanager::SnapToTrack(TSnapSearch& Search, TSpurControlView* Track) {
    if (!Track)
        return;
    // The dragged command is decided by its own CanSnapToItself alone; the two exclusions below
    // are not asked for it, even though it is usually selected or in progress.
    auto isCandidate = [this, &Search](TCustomCommand* c) {
        if (c == Search.ACommand)
            return c->CanSnapToItself();
        if (Search.ExcludeSelected && c->Selected())
            return false;
        return !(Search.ExcludeCommandsInProgress && IsCommandInProgress(c));
    };
    // The result is overwritten with whatever GetSnapPosition returns. A command that has nothing
    // better to offer must therefore hand back the result it was given, or an earlier hit is lost.
    auto offer = [&](TCustomCommand* c) {
        if (c && isCandidate(c))
            Search.Result = c->GetSnapPosition(Search.NewPosition, Search.Result, Search.WindowStart,
                                               Search.WindowEnd, Search.BestDistance);
    };
    // An exception ends the search of this track only; SnapPos carries on with what Search holds
    // by then.
    try {
        for (int32_t i = 0; i < Track->UsedCommandListCount(); ++i) {
            TCommandList* list = Track->UsedCommandList(i, Track->Address());
            if (!list)
                continue;
            if (list->CommandClass()->UsesChannels()) {
                for (int32_t channel = 0; channel < list->CommandsByChannelChannelCount(); ++channel) {
                    // The range is widened by one command on each side of the window. An index of
                    // 5 starts the loop at 4, and an index of -1 is raised from -2 to 0.
                    const int32_t lo =
                        std::max(0, list->IndexOfLastCommandInPosition(Search.WindowStart, channel) - 1);
                    const int32_t hi =
                        list->IndexOfFirstCommandBehindPosition(Search.WindowEnd, -1, channel) + 1;
                    for (int32_t k = lo; k <= hi; ++k)
                        offer(list->GetCommandsByChannel(channel, k));
                }
            } else {
                const int32_t lo =
                    std::max(0, list->IndexOfLastCommandInPosition(Search.WindowStart, -1) - 1);
                // Held to the last valid index. In an empty list this gives -1, below lo, so the
                // loop does not run.
                const int32_t hi =
                    std::min(list->IndexOfFirstCommandBehindPosition(Search.WindowEnd, -1, -1) + 1,
                             list->GetCommandCount() - 1);
                for (int32_t k = lo; k <= hi; ++k)
                    offer(list->GetCommand(k));
            }
        }
    } catch (const std::exception&) {
        // The positions found so far stand.
    }
}

// ---------------------------------------------------------------------------
// Moving the selection

void TCommandListmanager::Selected_MoveAddress(int32_t& AddressDiff, TSpurControlView* BaseTrack,
                                               bool DoCheckConnections) {
    // AddressDiff goes in as the wish and comes out as the distance possible for all; with nothing
    // to move it is set to 0.
    TCustomCommand* actual = ActualCommand();
    if (AddressDiff == 0 || SelectedCommandsCount() == 0 || !BaseTrack || !actual) {
        AddressDiff = 0;
        return;
    }
    {
        // The block ends this hold before AutoCreateAndEnableTracks is called at the bottom.
        TCommandListAccessGuard access(this, true);
        if (!access.Granted())
            return;
        UpdateLists(false, true);
        // Only selected commands of the actual command's track class move along; an address
        // difference is applied to one kind of track at a time.
        const TSpurControlClass trackClass = actual->SpurControlClass();
        std::vector<TCustomCommand*> matching;
        for (int32_t i = 0; i < FSelectedCommandsList->Count(); ++i)
            if (TCustomCommand* c = FSelectedCommandsList->GetCommand(i);
                c && c->SpurControlClass() == trackClass)
                matching.push_back(c);
        const bool loading = ParentMehrSpurProjekt && ParentMehrSpurProjekt->IsLoadingCommands();
        // The diff only shrinks: every command moves by the same amount.
        for (TCustomCommand* c : matching) {
            if (!loading && DoCheckConnections)
                c->UpdateConnections();
            // Added in 64 bits so that a large difference cannot overflow. Example with a minimum
            // of 0 and a difference of -5: a command at 3 cuts it to -3, a later one at 1 cuts it
            // to -1, and both then move by -1.
            const int64_t target = static_cast<int64_t>(c->Address()) + AddressDiff;
            if (target < c->MINAddress())
                AddressDiff = c->MINAddress() - c->Address();
            else if (target > c->MAXAddress())
                AddressDiff = c->MAXAddress() - c->Address();
        }
        if (AddressDiff != 0) {
            TCommandListUpdateSuspension suspension(this, FSelectedCommandsList->Count() >
                                                              MultiCommandUpdateThreshold.load());
            for (TCustomCommand* c : matching)
                c->Setze_Address(c->Address() + AddressDiff);
            // Connections are checked in a loop of their own, after every command has its new
            // address and the lists are updated; checked during the moves, they would meet a
            // half-moved selection.
            if (DoCheckConnections) {
                UpdateLists(false, true);
                if (ParentMehrSpurProjekt && ParentMehrSpurProjekt->IsLoadingCommands())
                    AddressDiff = 0;
                for (TCustomCommand* c : matching)
                    c->CheckConnections(AddressDiff);
            }
        }
    }
    AutoCreateAndEnableTracks(true, false);
}

void TCommandListmanager::Selected_MoveStartZeit(int64_t& StartZeitDiff) {
    TShowModelServices& services = ShowModelServices();
    const TModifierKeys keys = services.ModifierKeys();
    // Ctrl alone: the drag only changes tracks.
    if (!services.IsMacroLoading() && keys.Ctrl && !keys.Alt) {
        StartZeitDiff = 0;
        return;
    }
    const int32_t n = SelectedCommandsCount();
    {
        // A first pass that only reads and limits the difference. Its hold ends with the block,
        // before the second one is requested below.
        TCommandListAccessGuard access(this, false);
        if (!access.Granted())
            return;
        // The earliest command sets the limit: with a difference of -500, a start at 300 cuts it
        // to -300 and one at 100 to -100, so that one lands on 0 and the spacing is kept. With Alt
        // held, no limit is applied here.
        if (!keys.Alt)
            for (int32_t i = 0; i < n; ++i)
                if (const TCustomCommand* c = FSelectedCommandsList->GetCommand(i);
                    c && c->FPossibleStartZeit + StartZeitDiff < 0)
                    StartZeitDiff = -c->FPossibleStartZeit;
    }
    if (StartZeitDiff == 0)
        return;
    TCommandListAccessGuard access(this, true);
    if (!access.Granted())
        return;
    // The pointers are copied first, so the moves do not depend on the list keeping its order
    // meanwhile.
    std::vector<TCustomCommand*> selected;
    for (int32_t i = 0; i < FSelectedCommandsList->Count(); ++i)
        if (TCustomCommand* c = FSelectedCommandsList->GetCommand(i))
            selected.push_back(c);
    // Declared after the access guard and so destroyed before it: updates resume while the lists
    // are still held.
    TCommandListUpdateSuspension suspension(this, n > MultiCommandUpdateThreshold.load());
    for (TCustomCommand* c : selected)
        c->MoveStartZeit(StartZeitDiff);
}

int32_t TCommandListmanager::FitPositionsToPossiblePositions_All() {
    TCommandListAccessGuard access(this, true);
    if (!access.Granted())
        return 0;
    // The next pointer is read after the fit, so fitting a command must not take it out of this
    // chain.
    for (TCustomCommand* c = BaseUniqueCommand(); c; c = c->FNextUniqueCommandPtr)
        c->FitPositionsToPossiblePositions();
    return 0;
}

bool TCommandListmanager::FitPositionsToPossiblePositions_Selected() {
    UpdateLists(false, true);
    TCommandListAccessGuard access(this, true);
    if (!access.Granted())
        return false;
    bool changed = false;
    for (int32_t i = 0; i < FSelectedCommandsList->Count(); ++i)
        if (TCustomCommand* c = FSelectedCommandsList->GetCommand(i)) {
            // The call stands left of the "or" so that it runs for every command; the other way
            // round, the first change would skip all later fits. A selected predecessor is left
            // out below because the loop reaches it by itself.
            changed = c->FitPositionsToPossiblePositions() || changed;
            // The command before it may have been shortened by it.
            if (TCustomCommand* prev = c->CommandAtRelativePos(-1, false); prev && !prev->Selected())
                changed = prev->FitPositionsToPossiblePositions() || changed;
        }
    return changed;
}

// ---------------------------------------------------------------------------
// Area searches

bool TCommandListmanager::NoCommandsInAreaFor(TCommandClass aCommandClass, int32_t aAddess, int64_t MinPos,
                                              int64_t MaxPos, bool IncludingDauer,
                                              TCustomCommand* CommandToIgnore) {
    TCommandListAccessGuard access(this, false);
    if (!access.Granted())
        return true;
    TCommandList* list = GetCommandList(aCommandClass, aAddess, false);
    if (!list)
        return true;
    // Two commands decide the answer: the one found from MinPos gives p, the one found from MaxPos
    // gives q.
    int32_t i = list->IndexOfFirstCommandBehindPosition(MinPos, -1, -1);
    int32_t j = list->IndexOfLastCommandInPosition(MaxPos, -1);
    if (CommandToIgnore && CommandToIgnore->CommandClass() == aCommandClass &&
        CommandToIgnore->Address() == aAddess) {
        // The ignored command is replaced by its outer neighbour. As index 4 of 5 commands it
        // turns i into 3 and j into -1, which stands for no command.
        const int32_t own = CommandToIgnore->CommandList_Index();
        if (i == own)
            i = i - 1;
        if (j == own)
            j = j + 1 < list->GetCommandCount() ? j + 1 : -1;
    }
    // The values for "no command" lie outside the area: 0 is not above a MinPos of 0 or more, and
    // INT64_MAX is below no MaxPos.
    int64_t p = 0;
    if (const TCustomCommand* c = i >= 0 ? list->GetCommand(i) : nullptr) {
        p = c->FPossibleStartZeit;
        if (IncludingDauer)
            p += c->FPossibleDauer;
    }
    int64_t q = INT64_MAX;
    if (const TCustomCommand* c = j >= 0 ? list->GetCommand(j) : nullptr)
        q = c->FPossibleStartZeit;
    // The bounds are strict, so commands may touch: for 100 to 200, an end at 100 or a start at
    // 200 leaves the area free. If both lookups give one command starting at 150 with length 100,
    // p is 250 and outside, but q is 150 and the area is taken.
    auto inside = [MinPos, MaxPos](int64_t v) { return MinPos < v && v < MaxPos; };
    return !inside(p) && !inside(q);
}

bool TCommandListmanager::GetLastCommandBeforeAreaFor(TCommandClass aCommandClass, int32_t aAddess,
                                                      int64_t SearchPosition,
                                                      TCustomCommand*& ResultCommand) {
    TCommandListAccessGuard access(this, false);
    if (!access.Granted())
        return false;
    TCommandList* list = GetCommandList(aCommandClass, aAddess, false);
    if (!list)
        return false;
    // A negative index means there is no such command. ResultCommand is then left as the caller
    // passed it, so it may be read only after a true result.
    const int32_t i = list->IndexOfLastCommandInPosition(SearchPosition, -1);
    if (i < 0)
        return false;
    ResultCommand = list->GetCommand(i);
    return ResultCommand != nullptr;
}

} // namespace marlith
