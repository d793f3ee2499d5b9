/*
 * Holds timeline logic that works on plain values: mode captions, the step calculation for smooth
 * scrolling, a filter for the scroll direction and the fitting of track heights. Apart from the
 * tables, the functions keep no state of their own; scroll state and the track cursor belong to
 * the caller, who must pass the same ones again for fractions and leftovers to carry over. The
 * last part gives access to the one host object through which the timeline reaches the main
 * window.
 */
#include "timeline/MehrSpur_Modes.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace marlith {

namespace {

// Indexed by the numeric value of TSBMModus, so the rows must stay in the order of that enum. The
// array size is fixed: a surplus row does not compile, but a missing one leaves an empty entry at
// the end without any error.
constexpr std::array<TSBMDescription, SBMModusCount> SBMTable{{
    {" Mode: Playback only (Locked) ", 107, 0, false},
    {" Mode: Editing (Unlocked) ", 0, 0, false},
    {" Mode: Mark area ", 111, 0, false},
    {" Commands: Select commands within rectangle ", 110, 0, false},
    {" Edit: Paste clipboard data ", 105, 0, true},
    {" Commands: Scale / stretch selected commands ", 0, 0, false},
    {" Wave: Insert sample ", 125, 1, true},
    {" Wave: Insert volume-points ", 131, 1, true},
    {" Wave: Automatic volume reduction ", 133, 1, false},
    {" D-VEX: Insert fade commands ", 144, 2, false},
    {" D-VEX: Insert fades with slide-transport ", 143, 2, false},
    {" D-VEX: Insert flash commands ", 149, 2, false},
    {" D-VEX: Insert transport commands ", 142, 2, false},
    {" D-VEX: Insert shutter commands ", 147, 2, false},
    {" D-VEX: Insert standby commands ", 155, 2, false},
    {" D-VEX: Insert relay commands ", 153, 2, false},
    {" D-VEX: Insert RS232 commands ", 157, 2, false},
    {" D-VEX: Insert IR commands ", 158, 2, false},
    {" quovanta: Insert single command ", 167, 4, true},
    {" quovanta: Insert a group of commands ", 168, 4, true},
    {" quovanta: Insert complete status ", 169, 4, true},
    {" DMX512: Insert fade commands ", 156, 5, true},
}};

// Indexed by TMehrSpurmodus in the same way. The texts are read as Latin-1, and the first entry
// also serves values outside the table.
constexpr std::array<const char*, MehrSpurmodusCount> MehrSpurmodusCaptions{
    "Idle",
    "Mouse click action",
    "Move locator",
    "Move area start",
    "Move area end",
    "Rectangle select",
    "Command: Move startposition",
    "Command: Move duration",
    "Move command(s)",
    "Scale command(s)",
    "Wave-command: playfrom position",
    "Wave-command: fade in",
    "Wave-command: fade out",
    "Wave-command: volume L",
    "Wave-command: volume R",
    "Volume-command: Move Left-channel",
    "Volume-command: Move Right-channel",
    "D-VEX command: ChangedEndHelligkeitAndDauer",
    "D-VEX command: Change brightness",
    "D-VEX transport-command: Change slide-no",
    "D-VEX flash-command: Change period",
    "D-VEX flash-command: Change fade-in",
    "D-VEX flash-command: Change fade-out",
    "Mouse-editing Quovanta-command: Changed value(s)",
    "Subtrack: Show used but hidden subtracks",
    "LoadObject command: Change preload-time",
    "LoadObject command: Adjust fade-in area",
    "LoadObject command: Adjust fade-out area",
    "LoadObject command: Scale fade-in-area startpos",
    "LoadObject command: Scale fade-in-area endpos",
    "LoadObject command: Scale fade-out-area startpos",
    "LoadObject command: Scale fade-out-area endpos",
    "LoadObject command: Move fade-in-area",
    "LoadObject command: Move fade-out-area",
    "LoadObject command: Adjust streamingMEDIA Play-from position",
    "LoadObject command: Adjust streamingMEDIA Play-to position",
    "LoadObject command: Adjust streamingMEDIA Playback rate",
    "LoadObject command: Adjust streamingMEDIA Volume",
};

// Starts scrolling afresh from the given window. The carried pixel fraction is dropped, since it
// belongs to the picture that is no longer the base.
void ResetScroll(TSmoothScrollState& S, int64_t Position, int64_t Bereich) {
    S.ScrollPixelsExact = 0;
    S.ScrollPixelsExactError = 0;
    S.Scroll_PositionExactError = 0;
    S.Scroll_LastCall_Bereich = Bereich;
    S.Scroll_LastCall_Position = Position;
    S.LastScroll_Position = Position;
}

} // namespace

const TSBMDescription& SBMDescription(TSBMModus Mode) {
    const size_t i = size_t(Mode) < SBMTable.size() ? size_t(Mode) : size_t(SBM_Normal);
    return SBMTable[i];
}

QString MehrSpurmodusCaption(TMehrSpurmodus Mode) {
    const size_t i = size_t(Mode) < MehrSpurmodusCaptions.size() ? size_t(Mode) : 0;
    return QString::fromLatin1(MehrSpurmodusCaptions[i]);
}

TScrollStepResult SmoothScrollStep(TSmoothScrollState& S, bool Visible, int64_t Position, int64_t Bereich,
                                   int32_t BarWidth, int32_t& ShiftPixels) {
    // Turns a move of the window into whole pixels by which the painted tracks can be shifted.
    // With 1000 units on 500 pixels, a move of 5 is 2.5 pixels: the shift is 2 and 0.5 is carried.
    // A further move of 2 gives 0.5 + 1 = 1.5, so the shift is 1 and 0.5 is carried again.
    ShiftPixels = 0;
    if (!Visible) {
        // A hidden view keeps its state current, so it does not make up for the missed distance
        // when it is shown again.
        ResetScroll(S, Position, Bereich);
        return TScrollStepResult::Nothing;
    }
    if (S.Scroll_LastCall_Bereich != Bereich || Bereich <= 0 || BarWidth <= 0) {
        ResetScroll(S, Position, Bereich);
        return TScrollStepResult::Reset;
    }
    if (Position == S.Scroll_LastCall_Position)
        return TScrollStepResult::Nothing;
    S.ScrollPixelsExact = S.ScrollPixelsExactError +
                          double(Position - S.LastScroll_Position) / double(Bereich) * double(BarWidth);
    const double truncated = std::trunc(S.ScrollPixelsExact);
    // The state is left untouched here, so the next call measures from the last real shift.
    if (truncated == 0)
        return TScrollStepResult::Nothing; // small moves add up
    // After a move of a full width nothing painted could be reused. The test also keeps the
    // conversion to int32_t in range.
    if (std::fabs(truncated) >= double(BarWidth)) {
        ResetScroll(S, Position, Bereich);
        return TScrollStepResult::Reset;
    }
    const int32_t c = int32_t(truncated);
    S.LastScroll_Position = Position;
    S.ScrollPixelsExactError = S.ScrollPixelsExact - c;
    S.Scroll_PositionExactError = double(Position) + S.ScrollPixelsExactError * double(Bereich) / BarWidth;
    S.Scroll_LastCall_Position = Position;
    ShiftPixels = c;
    return TScrollStepResult::Shift;
}

// Suppresses the weaker axis when one clearly dominates: (25, 5) becomes (25, 0), while (25, 10)
// and (15, 3) stay as they are.
void FilterSpeedScrollDirection(int32_t& X, int32_t& Y) {
    if (std::abs(X) > 20 && std::abs(Y) < 10)
        Y = 0;
    else if (std::abs(Y) > 20 && std::abs(X) < 10)
        X = 0;
}

// Spreads the difference between the panel and the sum of heights over the tracks in turn. Three
// tracks of 100 in a panel of 310 get 3 each, and the last pixel goes to the next in turn.
// NextTrackNr remembers where the round ended, so leftovers do not always land on the same track.
bool FitHeights(std::vector<int32_t>& Heights, int32_t PanelHeight, int32_t& NextTrackNr) {
    const int32_t count = int32_t(Heights.size());
    if (count == 0 || PanelHeight <= 0)
        return false;
    int64_t sum = 0;
    for (int32_t h : Heights)
        sum += h;
    if (sum == PanelHeight)
        return false;
    const int64_t d = PanelHeight - sum;
    int64_t step = d / count;
    if (step == 0)
        step = d > 0 ? 1 : -1;
    int64_t remaining = std::llabs(d);
    int64_t rounds = count;
    int32_t unchanged = count;
    bool changed = false;
    while (remaining > 0) {
        // After one full round with the even share, the remainder is handed out pixel by pixel.
        if (--rounds < 0) {
            step = step > 0 ? 1 : -1;
            rounds = INT32_MAX;
        }
        // Any negative cursor starts at the first track, and the modulo keeps it valid after
        // tracks were removed.
        NextTrackNr = int32_t((int64_t(std::max(NextTrackNr, -1)) + 1) % count);
        const int32_t old = Heights[size_t(NextTrackNr)];
        const int32_t now = int32_t(std::clamp<int64_t>(int64_t(old) + step, MinTrackPanelHeight, 32767));
        if (now == old)
            --unchanged;
        else
            unchanged = count;
        // Ends the loop when more than a full round changed nothing, as when each track is at its
        // height limit; the sum then does not reach the panel height.
        if (unchanged < 0)
            break;
        remaining -= std::llabs(int64_t(now) - old);
        Heights[size_t(NextTrackNr)] = now;
        changed = changed || now != old;
    }
    return changed;
}

} // namespace marlith

#include "timeline/MehrSpurControlHost.h"

namespace marlith {

namespace {
TMehrSpurControlHost* InstalledMehrSpurControlHost = nullptr;
}

TMehrSpurControlHost& MehrSpurControlHost() {
    // Created on first use and kept for the rest of the program, so the returned reference is
    // valid even before a host is installed.
    static TMehrSpurControlHost defaults;
    return InstalledMehrSpurControlHost ? *InstalledMehrSpurControlHost : defaults;
}

void SetMehrSpurControlHost(TMehrSpurControlHost* Host) {
    // Only the pointer is stored; ownership stays with the caller.
    InstalledMehrSpurControlHost = Host;
}

} // namespace marlith
