#pragma once

// Lets a window keep its shape while the operator drags its border: the
// window manager is asked to hold its width in proportion to its height.
// Without a display connection nothing happens and the answer is false.

#include <cstdint>

namespace marlith::os {

// Asks the window manager to keep Window's width at Ratio times its height;
// a Ratio that is not positive lets the window take any shape again. True
// when the request was sent.
bool SetWindowAspectHint(uint64_t Window, double Ratio);
// The ratio the window manager is asked to keep now; nothing asked gives
// no ratio (zero).
double WindowAspectHint(uint64_t Window);

} // namespace marlith::os
