/*
 * Finds windows on an X display, reads their places and pixels, and sends faked keyboard and mouse
 * input through the XTEST extension. One xcb connection, opened by the constructor and closed by
 * the destructor, serves every method; without it the searches return empty results. Queries wait
 * for their reply, while input requests are only queued by Fake, so each public input method ends
 * by flushing or by waiting for a reply. Window rectangles, grabs and pointer positions all use
 * root window coordinates, so a result of one can be passed to another.
 */
#include "support/XTestInput.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <memory>

namespace marlith::test {

namespace {

// xcb hands over each reply as malloc'ed memory that the caller must free, so the default delete
// would be wrong.
struct TFreeXReply {
    void operator()(void* P) const { std::free(P); }
};
template <typename T>
using TXReply = std::unique_ptr<T, TFreeXReply>;

// The 0 (only_if_exists) lets the server create a name it does not know yet; a failed request
// gives XCB_ATOM_NONE.
xcb_atom_t InternAtom(xcb_connection_t* C, const char* Name) {
    TXReply<xcb_intern_atom_reply_t> a(
        xcb_intern_atom_reply(C, xcb_intern_atom(C, 0, uint16_t(qstrlen(Name)), Name), nullptr));
    return a ? a->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Takes the UTF-8 title first and falls back to the older WM_NAME when that is missing, empty or
// of another type. The length 256 counts 32-bit units, so at most 1024 bytes of a title are read.
QString TitleOf(xcb_connection_t* C, xcb_window_t W, xcb_atom_t Utf8Name, xcb_atom_t Utf8) {
    TXReply<xcb_get_property_reply_t> p(
        xcb_get_property_reply(C, xcb_get_property(C, 0, W, Utf8Name, Utf8, 0, 256), nullptr));
    if (!p || xcb_get_property_value_length(p.get()) <= 0)
        p.reset(xcb_get_property_reply(C, xcb_get_property(C, 0, W, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 256),
                                       nullptr));
    if (!p)
        return {};
    // The property's value has no terminating zero, so its length must be passed along.
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(p.get())),
                             xcb_get_property_value_length(p.get()));
}

} // namespace

TXDisplayInput::TXDisplayInput() {
    if (!std::getenv("DISPLAY"))
        return;
    FConnection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when it fails, and that object still has to be released.
    // The null left behind is what the other methods test for.
    if (xcb_connection_has_error(FConnection)) {
        xcb_disconnect(FConnection);
        FConnection = nullptr;
        return;
    }
    FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
    // This reply belongs to the connection's own cache and must not be freed, hence no TXReply.
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(FConnection, &xcb_test_id);
    FXTest = ext && ext->present;
}

TXDisplayInput::~TXDisplayInput() {
    if (FConnection)
        xcb_disconnect(FConnection);
}

// Returns the first match that still has a visible area, or 0; Rect is written only on success. A
// window can vanish between the search and WindowRect, which then gives an empty rectangle.
uint32_t TXDisplayInput::FindWindow(const QString& TitleStart, QRect* Rect) {
    for (const uint32_t w : FindWindows(TitleStart)) {
        const QRect r = WindowRect(w);
        if (r.isEmpty())
            continue;
        if (Rect)
            *Rect = r;
        return w;
    }
    return 0;
}

// Looks only at direct children of the root, in the server's stacking order from bottom to top. An
// empty TitleStart matches every visible window that passes the filter.
std::vector<uint32_t> TXDisplayInput::FindWindows(const QString& TitleStart) {
    std::vector<uint32_t> found;
    if (!FConnection)
        return found;
    xcb_connection_t* c = FConnection;
    const xcb_atom_t utf8Name = InternAtom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = InternAtom(c, "UTF8_STRING");
    TXReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, FRoot), nullptr));
    if (!tree)
        return found;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t w = children[i];
        TXReply<xcb_get_window_attributes_reply_t> attr(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
        // A window destroyed since the tree was read has no attributes reply. Override-redirect
        // windows, such as menus and tooltips, are left out.
        if (!attr || attr->map_state != XCB_MAP_STATE_VIEWABLE || attr->override_redirect)
            continue;
        if (TitleOf(c, w, utf8Name, utf8).startsWith(TitleStart))
            found.push_back(w);
    }
    return found;
}

QRect TXDisplayInput::WindowRect(uint32_t Window) {
    if (!FConnection || !Window)
        return {};
    xcb_connection_t* c = FConnection;
    TXReply<xcb_get_window_attributes_reply_t> attr(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, Window), nullptr));
    if (!attr || attr->map_state != XCB_MAP_STATE_VIEWABLE)
        return {};
    TXReply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, Window), nullptr));
    // The geometry's own x and y are relative to the parent window, so the window's origin is
    // translated to the root instead.
    TXReply<xcb_translate_coordinates_reply_t> at(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, Window, FRoot, 0, 0), nullptr));
    if (!g || !at)
        return {};
    return QRect(at->dst_x, at->dst_y, g->width, g->height);
}

// Lists the visible direct children only, not their children, with places on the root like
// WindowRect. Unlike FindWindows it keeps override-redirect windows.
std::vector<QRect> TXDisplayInput::ChildWindows(uint32_t Window) {
    std::vector<QRect> rects;
    if (!FConnection || !Window)
        return rects;
    xcb_connection_t* c = FConnection;
    TXReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, Window), nullptr));
    if (!tree)
        return rects;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t w = children[i];
        TXReply<xcb_get_window_attributes_reply_t> attr(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
        if (!attr || attr->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        TXReply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
        TXReply<xcb_translate_coordinates_reply_t> at(
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, FRoot, 0, 0), nullptr));
        if (g && at)
            rects.emplace_back(at->dst_x, at->dst_y, g->width, g->height);
    }
    return rects;
}

void TXDisplayInput::Focus(uint32_t Window) {
    if (!FConnection)
        return;
    xcb_set_input_focus(FConnection, XCB_INPUT_FOCUS_POINTER_ROOT, Window, XCB_CURRENT_TIME);
    // No reply is awaited here, so without the flush the request could stay in the client's
    // buffer.
    xcb_flush(FConnection);
}

// Reads from the root, so whatever covers a window is in the picture too. A rectangle reaching
// beyond the screen makes the server refuse the request, and the result stays empty.
TScreenPixels TXDisplayInput::Grab(const QRect& Rect) {
    TScreenPixels result;
    if (!FConnection || Rect.isEmpty())
        return result;
    TXReply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        FConnection,
        xcb_get_image(FConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, FRoot, int16_t(Rect.x()), int16_t(Rect.y()),
                      uint16_t(Rect.width()), uint16_t(Rect.height()), ~0u),
        nullptr));
    // The test services' screen has depth 24 in 32-bit pixels.
    if (!image || image->depth != 24 ||
        xcb_get_image_data_length(image.get()) < Rect.width() * Rect.height() * 4)
        return result;
    // With 32-bit pixels the rows have no padding, so the image is copied in one go: 100 by 50
    // pixels are 5000 values from 20000 bytes.
    const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image.get()));
    result.Width = Rect.width();
    result.Height = Rect.height();
    result.Pixels.assign(data, data + size_t(Rect.width()) * size_t(Rect.height()));
    // The top byte carries no colour at depth 24 and is cleared so that pixels can be compared
    // directly.
    for (uint32_t& p : result.Pixels)
        p &= 0xFFFFFFu;
    return result;
}

// Searches the keyboard table, which holds perCode symbols for each key in turn. With first 8 and
// perCode 7, a match at index 211 is k 30, s 1, so key code 38. The column is not reported: a
// symbol that needs Shift yields the plain key, and the caller must hold Shift itself. 0 means not
// found, as X key codes start at 8. Needs an open connection, so callers ask Usable() first.
uint8_t TXDisplayInput::KeyCode(uint32_t KeySym) {
    const xcb_setup_t* setup = xcb_get_setup(FConnection);
    const uint8_t first = setup->min_keycode;
    const int count = setup->max_keycode - first + 1;
    TXReply<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
        FConnection, xcb_get_keyboard_mapping(FConnection, first, uint8_t(count)), nullptr));
    if (!map)
        return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int perCode = map->keysyms_per_keycode;
    for (int k = 0; k < count; ++k)
        for (int s = 0; s < perCode; ++s)
            if (syms[k * perCode + s] == KeySym)
                return uint8_t(first + k);
    return 0;
}

// Only queues the event; the caller flushes. For a motion, Detail 0 means absolute coordinates,
// and naming the root fixes what they are relative to.
void TXDisplayInput::Fake(uint8_t Type, uint8_t Detail, int16_t X, int16_t Y) {
    xcb_test_fake_input(FConnection, Type, Detail, XCB_CURRENT_TIME, Type == XCB_MOTION_NOTIFY ? FRoot : XCB_NONE, X,
                        Y, 0);
}

// Translates all symbols before anything is pressed, so an unknown one cannot leave earlier keys
// held down.
bool TXDisplayInput::KeyCodes(const std::vector<uint32_t>& KeySyms, std::vector<uint8_t>& Codes) {
    Codes.clear();
    for (uint32_t s : KeySyms) {
        Codes.push_back(KeyCode(s));
        if (!Codes.back())
            return false;
    }
    return true;
}

// Presses the keys in the given order and releases them in reverse, as a hand does with a
// shortcut: Control, S goes down as Control, S and comes up as S, Control.
bool TXDisplayInput::Keys(const std::vector<uint32_t>& KeySyms) {
    std::vector<uint8_t> codes;
    if (!Usable() || !KeyCodes(KeySyms, codes))
        return false;
    for (uint8_t c : codes)
        Fake(XCB_KEY_PRESS, c);
    for (auto c = codes.rbegin(); c != codes.rend(); ++c)
        Fake(XCB_KEY_RELEASE, *c);
    xcb_flush(FConnection);
    return true;
}

// A key pressed with Down true stays down on the display until a second call releases it.
bool TXDisplayInput::Key(uint32_t KeySym, bool Down) {
    const uint8_t code = Usable() ? KeyCode(KeySym) : 0;
    if (!code)
        return false;
    Fake(Down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code);
    // A reply comes after the server handled the requests before it.
    free(xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), nullptr));
    return true;
}

void TXDisplayInput::MoveTo(int32_t X, int32_t Y) {
    if (!Usable())
        return;
    Fake(XCB_MOTION_NOTIFY, 0, int16_t(X), int16_t(Y));
    xcb_flush(FConnection);
}

// Moves first, then clicks Count times with the held keys down throughout. The clicks follow each
// other without a pause, so a Count of 2 can act as a double click.
bool TXDisplayInput::Click(int32_t X, int32_t Y, int Count, const std::vector<uint32_t>& HeldKeySyms) {
    std::vector<uint8_t> held;
    if (!Usable() || !KeyCodes(HeldKeySyms, held))
        return false;
    Fake(XCB_MOTION_NOTIFY, 0, int16_t(X), int16_t(Y));
    for (uint8_t c : held)
        Fake(XCB_KEY_PRESS, c);
    for (int i = 0; i < Count; ++i) {
        Fake(XCB_BUTTON_PRESS, 1);
        Fake(XCB_BUTTON_RELEASE, 1);
    }
    for (auto c = held.rbegin(); c != held.rend(); ++c)
        Fake(XCB_KEY_RELEASE, *c);
    xcb_flush(FConnection);
    return true;
}

// Acts where the pointer is. For a drag, call it with true, then MoveTo, then with false; the
// button stays down in between.
void TXDisplayInput::LeftButton(bool Down) {
    if (!Usable())
        return;
    Fake(Down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1);
    xcb_flush(FConnection);
}

} // namespace marlith::test
