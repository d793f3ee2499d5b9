// The proportion an output window asks the window manager to keep, read back
// from a real window on the X display.

#include "platform/os/WindowAspectHints.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <optional>

using namespace marlith;
using os::TWindowSizing;

namespace {

// The property holds 32-bit values, so its length is counted in them both when it is written and
// when it is read back; taking the count from the struct keeps the two in step.
constexpr uint32_t SizingValues = sizeof(TWindowSizing) / sizeof(uint32_t);

std::optional<TWindowSizing> ReadSizing(xcb_connection_t* C, xcb_window_t W) {
    std::optional<TWindowSizing> s;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        C, xcb_get_property(C, 0, W, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, SizingValues), nullptr);
    if (!reply)
        return s;
    // A property that is not set comes back with format 0 and no value, and one of another length
    // would not match the struct, so both give an empty result.
    if (reply->format == 32 && xcb_get_property_value_length(reply) == int(sizeof(TWindowSizing))) {
        s.emplace();
        std::memcpy(&*s, xcb_get_property_value(reply), sizeof(TWindowSizing));
    }
    std::free(reply);
    return s;
}

} // namespace

TEST(WindowAspectHint, TheWindowKeepsItsProportionAndItsOtherSizingFields) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0) << "no X display";
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 320, 180, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    // A minimum size set beforehand.
    TWindowSizing before;
    before.Set = TWindowSizing::HasMinimumSize;
    before.MinWidth = 100;
    before.MinHeight = 60;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                        SizingValues, &before);
    // xcb only queues requests. SetWindowAspectHint gets the window's id but not this connection,
    // so the window and its minimum size have to be sent to the server first.
    xcb_flush(c);

    EXPECT_FALSE(os::SetWindowAspectHint(0, 2.0)) << "no window";
    ASSERT_TRUE(os::SetWindowAspectHint(w, 1920.0 / 1080.0));
    std::optional<TWindowSizing> s = ReadSizing(c, w);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Set, TWindowSizing::HasMinimumSize | TWindowSizing::HasProportion);
    EXPECT_EQ(s->MinWidth, 100);
    EXPECT_EQ(s->MinHeight, 60);
    // 1920 / 1080 = 1.7778 is given as a width over a height of 1000: 1777.8, rounded to 1778.
    // Equal narrowest and widest limits leave a single proportion.
    EXPECT_EQ(s->NarrowestWidth, 1778);
    EXPECT_EQ(s->NarrowestHeight, 1000);
    EXPECT_EQ(s->WidestWidth, 1778);
    EXPECT_EQ(s->WidestHeight, 1000);

    // Any shape again: the proportion goes, the minimum size stays.
    ASSERT_TRUE(os::SetWindowAspectHint(w, 0));
    s = ReadSizing(c, w);
    ASSERT_TRUE(s);
    // The whole word is compared, so a proportion bit left set would fail here.
    EXPECT_EQ(s->Set, TWindowSizing::HasMinimumSize);
    EXPECT_EQ(s->MinWidth, 100);

    xcb_destroy_window(c, w);
    xcb_disconnect(c);
}
