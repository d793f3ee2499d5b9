#pragma once

// Keeps a window's shape while the operator drags its border: the window
// manager is asked to hold the window's width over height. Without an X
// display nothing happens and the answer is false.

#include <cstdint>

namespace marlith::os {

// Asks the window manager to keep the X window Window at Ratio (width /
// height); a Ratio of 0 or less lets the window take any shape again. True
// when the request was sent.
bool SetWindowAspectHint(uint64_t Window, double Ratio);
// The ratio the window manager is asked to keep now (0: none).
double WindowAspectHint(uint64_t Window);

} // namespace marlith::os
