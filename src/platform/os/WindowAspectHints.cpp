#include "platform/os/WindowAspectHints.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <mutex>

namespace marlith::os {

namespace {

// A display connection of our own: the toolkit's connection is not ours to
// use, and any client may write another window's size hints.
Display* HintsDisplay() {
    static std::once_flag once;
    static Display* display = nullptr;
    std::call_once(once, [] { display = XOpenDisplay(nullptr); });
    return display;
}

std::mutex& HintsLock() {
    static std::mutex lock;
    return lock;
}

} // namespace

bool SetWindowAspectHint(uint64_t Window, double Ratio) {
    Display* d = Window ? HintsDisplay() : nullptr;
    if (!d)
        return false;
    std::lock_guard guard(HintsLock());
    XSizeHints hints{};
    long supplied = 0;
    XGetWMNormalHints(d, ::Window(Window), &hints, &supplied);
    if (Ratio > 0 && std::isfinite(Ratio)) {
        // The window manager takes the ratio as a pair of whole numbers:
        // the width is given against a height of Scale.
        constexpr int Scale = 1000;
        hints.flags |= PAspect;
        hints.min_aspect.x = hints.max_aspect.x = int(std::lround(Ratio * Scale));
        hints.min_aspect.y = hints.max_aspect.y = Scale;
    } else {
        hints.flags &= ~PAspect;
    }
    XSetWMNormalHints(d, ::Window(Window), &hints);
    XFlush(d);
    return true;
}

double WindowAspectHint(uint64_t Window) {
    Display* d = Window ? HintsDisplay() : nullptr;
    if (!d)
        return 0;
    std::lock_guard guard(HintsLock());
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(d, ::Window(Window), &hints, &supplied) || !(hints.flags & PAspect) ||
        hints.min_aspect.y <= 0)
        return 0;
    return double(hints.min_aspect.x) / double(hints.min_aspect.y);
}

} // namespace marlith::os
