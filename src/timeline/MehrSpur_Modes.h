#pragma once

// The timeline's mode tables and the arithmetic of its idle pass that needs
// no widget: the description of each edit mode (caption, cursor, track kind),
// the undo caption of each mouse mode, the smooth horizontal scroll step with
// its carried pixel fraction, the direction filter of speed scrolling and the
// spreading of a height difference over the tracks.

#include "model/commands/ShowModel_Interfaces.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace marlith {

inline constexpr int SBMModusCount = 22;

// One edit mode as the main window shows it and the tracks use it.
struct TSBMDescription {
    const char* Descr; // caption (begins and ends with a blank)
    int32_t Cursor;    // cursor number (0 default arrow)
    int32_t SpurTyp;   // 0 any, 1 wave, 2 projector, 3 control, 4 scene, 5 DMX
    bool ClearActualCommandOnActivate;
};
const TSBMDescription& SBMDescription(TSBMModus Mode);

// The caption under which a finished mouse edit is recorded.
QString MehrSpurmodusCaption(TMehrSpurmodus Mode);

// The smooth-scroll state of the timeline: the position and width of the
// last step and the pixel fraction carried into the next one.
struct TSmoothScrollState {
    int64_t LastScroll_Position = 0;
    int64_t Scroll_LastCall_Position = 0;
    int64_t Scroll_LastCall_Bereich = 0;
    double ScrollPixelsExact = 0;
    double ScrollPixelsExactError = 0;
    double Scroll_PositionExactError = 0;
};

enum class TScrollStepResult : uint8_t { Nothing, Shift, Reset };

// One step for the visible window Position/Bereich on a bar BarWidth pixels
// wide: Shift gives the whole pixels to move the contents left (ShiftPixels,
// negative: right); Reset means repaint everything. Visible false resets the
// carried values without asking for a repaint.
TScrollStepResult SmoothScrollStep(TSmoothScrollState& S, bool Visible, int64_t Position, int64_t Bereich,
                                   int32_t BarWidth, int32_t& ShiftPixels);

// A clearly horizontal or vertical middle-button gesture scrolls in one
// direction only.
void FilterSpeedScrollDirection(int32_t& X, int32_t& Y);

// Spreads the difference between PanelHeight and the sum of Heights over
// the tracks round-robin from NextTrackNr + 1 (kept between calls), never
// below 18 pixels. Returns whether a height changed.
bool FitHeights(std::vector<int32_t>& Heights, int32_t PanelHeight, int32_t& NextTrackNr);

inline constexpr int32_t MinTrackPanelHeight = 18;

} // namespace marlith
