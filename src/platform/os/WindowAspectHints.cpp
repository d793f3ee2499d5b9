#include "platform/os/WindowAspectHints.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace marlith::os {

namespace {

// The window's sizing request travels as a list of 32-bit values.
constexpr uint32_t SizingValues = sizeof(TWindowSizing) / sizeof(uint32_t);
static_assert(sizeof(TWindowSizing) == SizingValues * sizeof(uint32_t));

// A display connection of our own: the toolkit's connection is not ours to
// use, and any client may write another window's sizing property.
xcb_connection_t* HintsConnection() {
    static std::once_flag once;
    static xcb_connection_t* connection = nullptr;
    std::call_once(once, [] {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (c && xcb_connection_has_error(c) == 0)
            connection = c;
        else if (c)
            xcb_disconnect(c);
    });
    return connection;
}

std::mutex& HintsLock() {
    static std::mutex lock;
    return lock;
}

} // namespace

bool SetWindowAspectHint(uint64_t Window, double Ratio) {
    xcb_connection_t* c = Window ? HintsConnection() : nullptr;
    if (!c)
        return false;
    std::lock_guard guard(HintsLock());
    const auto window = xcb_window_t(Window);
    // The fields the window has already (its minimum size, its gravity) stay.
    TWindowSizing sizing;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, SizingValues),
        nullptr);
    if (reply) {
        if (reply->format == 32) {
            const int length = xcb_get_property_value_length(reply);
            std::memcpy(&sizing, xcb_get_property_value(reply),
                        std::min(size_t(std::max(length, 0)), sizeof(sizing)));
        }
        std::free(reply);
    }
    if (Ratio > 0 && std::isfinite(Ratio)) {
        // The window manager takes the proportion as a pair of whole
        // numbers: the width is given against a height of Scale.
        constexpr int32_t Scale = 1000;
        const auto width = int32_t(std::lround(Ratio * Scale));
        sizing.Set |= TWindowSizing::HasProportion;
        sizing.NarrowestWidth = sizing.WidestWidth = width;
        sizing.NarrowestHeight = sizing.WidestHeight = Scale;
    } else {
        sizing.Set &= ~TWindowSizing::HasProportion;
    }
    const xcb_void_cookie_t written =
        xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                                    XCB_ATOM_WM_SIZE_HINTS, 32, SizingValues, &sizing);
    xcb_generic_error_t* error = xcb_request_check(c, written);
    const bool ok = error == nullptr;
    std::free(error);
    return ok;
}

} // namespace marlith::os
