#pragma once

// The aspect ratio an X11 window manager keeps while the operator sizes a
// window (the window's normal hints, PAspect). Without an X display, or for
// a window of another platform, nothing happens and the answer is false.

#include <cstdint>

namespace marlith::os {

// Sets min and max aspect of the X window Window to Ratio (width / height);
// a Ratio of 0 or less removes the hint. True when the hint was written.
bool SetWindowAspectHint(uint64_t Window, double Ratio);
// The aspect the window's hints hold now (0: none); for checks.
double WindowAspectHint(uint64_t Window);

} // namespace marlith::os
