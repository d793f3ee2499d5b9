#pragma once

// Another process's windows on the X display of the test services, seen and
// worked as a user does: found by their titles, grabbed from the screen, and
// given keys and mouse clicks through the XTEST extension (the server makes
// them real input events, with the modifier state they imply).

#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

struct xcb_connection_t;

namespace marlith::test {

// A part of the screen as 0xRRGGBB pixels, row by row.
struct TScreenPixels {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint32_t> Pixels;
    uint32_t At(int32_t X, int32_t Y) const { return Pixels[size_t(Y) * size_t(Width) + size_t(X)]; }
};

class TXDisplayInput {
public:
    // Connects to $DISPLAY.
    TXDisplayInput();
    ~TXDisplayInput();
    TXDisplayInput(const TXDisplayInput&) = delete;
    TXDisplayInput& operator=(const TXDisplayInput&) = delete;

    // Connected, with the XTEST extension.
    bool Usable() const { return FConnection && FXTest; }

    // The id and screen rectangle of the mapped top-level window whose title
    // starts with TitleStart; 0 and empty when there is none.
    uint32_t FindWindow(const QString& TitleStart, QRect* Rect);
    // The ids of all mapped top-level windows whose titles start with
    // TitleStart, in the X server's stacking order (two programs' windows
    // of the same title).
    std::vector<uint32_t> FindWindows(const QString& TitleStart);
    // Window's rectangle on the screen as the X server has it; empty when
    // the window is not mapped.
    QRect WindowRect(uint32_t Window);
    // The screen rectangles of Window's mapped child windows (a program's
    // native child windows: the windows a renderer draws into).
    std::vector<QRect> ChildWindows(uint32_t Window);
    // Gives Window the keyboard focus, as a window manager does on a click.
    void Focus(uint32_t Window);
    TScreenPixels Grab(const QRect& Rect);

    // Presses and releases the keys of KeySyms in order, then releases them
    // in reverse (so {Alt_L, BackSpace} is Alt+Backspace); false when a key
    // is not on the keyboard.
    bool Keys(const std::vector<uint32_t>& KeySyms);
    // Presses (Down) or releases one key and waits until the server has
    // taken it, so a program asking the server sees the key so at once;
    // false when the key is not on the keyboard.
    bool Key(uint32_t KeySym, bool Down);
    void MoveTo(int32_t X, int32_t Y);
    // Clicks the left button at the screen point; Count clicks in a row,
    // with the keys of HeldKeySyms held down meanwhile (so {Control_L} is a
    // Ctrl click); false when a key is not on the keyboard.
    bool Click(int32_t X, int32_t Y, int Count = 1, const std::vector<uint32_t>& HeldKeySyms = {});
    // Presses or releases the left button where the pointer is (a drag
    // holds it between the two).
    void LeftButton(bool Down);

private:
    uint8_t KeyCode(uint32_t KeySym);
    // The key codes of KeySyms in order; false when a key is not on the
    // keyboard.
    bool KeyCodes(const std::vector<uint32_t>& KeySyms, std::vector<uint8_t>& Codes);
    void Fake(uint8_t Type, uint8_t Detail, int16_t X = 0, int16_t Y = 0);

    xcb_connection_t* FConnection = nullptr;
    uint32_t FRoot = 0;
    bool FXTest = false;
};

} // namespace marlith::test
