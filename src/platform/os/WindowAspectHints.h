#pragma once

// Keeps an output window's proportions while the operator drags its border:
// the window manager holds its width at a fixed multiple of its height.
// Without a display connection nothing happens and the answer is false.

#include <cstdint>

namespace marlith::os {

// The sizing request a window carries for the window manager, as the X
// server stores it: which requests are set, then the sizes and proportions.
struct TWindowSizing {
    // Flags of Set.
    static constexpr uint32_t HasMinimumSize = 0x10;
    static constexpr uint32_t HasProportion = 0x80;

    uint32_t Set = 0;
    int32_t X = 0, Y = 0, Width = 0, Height = 0;
    int32_t MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
    int32_t WidthStep = 0, HeightStep = 0;
    // The narrowest and widest proportion allowed, each a width against a
    // height.
    int32_t NarrowestWidth = 0, NarrowestHeight = 0, WidestWidth = 0, WidestHeight = 0;
    int32_t BaseWidth = 0, BaseHeight = 0, Gravity = 0;
};

// Holds Window's width at Ratio times its height; a Ratio that is not
// positive lets the window take any shape again. True when the window
// manager was told.
bool SetWindowAspectHint(uint64_t Window, double Ratio);

} // namespace marlith::os
