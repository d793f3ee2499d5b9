#pragma once

// Keeps a window's shape while the operator drags its border by asking the
// window manager to hold the proportion of its width to its height. Without
// an X display nothing happens and the answer is false.

#include <cstdint>

namespace marlith::os {

// Asks the window manager to keep the X window Window at Ratio, its width
// divided by its height; a Ratio that is not above zero lets the window take
// any shape again. True when the request was sent.
bool SetWindowAspectHint(uint64_t Window, double Ratio);
// The ratio the window manager is asked to keep now, or zero when it is
// asked to keep none.
double WindowAspectHint(uint64_t Window);

} // namespace marlith::os
