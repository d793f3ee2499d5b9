// The proportion an output window asks the window manager to keep, read back
// from a real window on the X display.

#include "platform/os/WindowAspectHints.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>

using namespace marlith;

namespace {

struct TSizing {
    bool Read = false;
    std::array<uint32_t, 18> Words{};
};

TSizing ReadSizing(xcb_connection_t* C, xcb_window_t W) {
    TSizing s;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        C, xcb_get_property(C, 0, W, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, 18), nullptr);
    if (!reply)
        return s;
    if (reply->format == 32 && xcb_get_property_value_length(reply) == int(sizeof(s.Words))) {
        std::memcpy(s.Words.data(), xcb_get_property_value(reply), sizeof(s.Words));
        s.Read = true;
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
    // A minimum size set beforehand (fields mask bit 4, words 5 and 6).
    std::array<uint32_t, 18> before{};
    before[0] = 1u << 4;
    before[5] = 100;
    before[6] = 60;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        before.data());
    xcb_flush(c);

    EXPECT_FALSE(os::SetWindowAspectHint(0, 1.5)) << "no window";
    ASSERT_TRUE(os::SetWindowAspectHint(w, 16.0 / 9.0));
    TSizing s = ReadSizing(c, w);
    ASSERT_TRUE(s.Read);
    EXPECT_EQ(s.Words[0], (1u << 4) | (1u << 7));
    EXPECT_EQ(s.Words[5], 100u);
    EXPECT_EQ(s.Words[6], 60u);
    for (size_t at : {11u, 13u}) {
        EXPECT_EQ(s.Words[at], 1778u) << at;
        EXPECT_EQ(s.Words[at + 1], 1000u) << at;
    }

    // Any shape again: the proportion goes, the minimum size stays.
    ASSERT_TRUE(os::SetWindowAspectHint(w, 0));
    s = ReadSizing(c, w);
    ASSERT_TRUE(s.Read);
    EXPECT_EQ(s.Words[0], 1u << 4);
    EXPECT_EQ(s.Words[5], 100u);

    xcb_destroy_window(c, w);
    xcb_disconnect(c);
}
