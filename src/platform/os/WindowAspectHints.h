#pragma once

// Keeps an output window's proportions while the operator drags its border:
// the window manager holds its width at a fixed multiple of its height.
// Without a display connection nothing happens and the answer is false.

#include <cstdint>

namespace marlith::os {

// Holds Window's width at Ratio times its height; a Ratio that is not
// positive lets the window take any shape again. True when the window
// manager was told.
bool SetWindowAspectHint(uint64_t Window, double Ratio);

} // namespace marlith::os
