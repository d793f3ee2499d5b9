#pragma once

// The transparency all dialogs share (0..255, 255 opaque): a dialog switches
// alpha blending on when it is below 255 and uses it as its alpha value. The
// value belongs to the media manager's global settings; until that installs
// its accessors the value is kept here (opaque at start).

#include <cstdint>

namespace marlith {

uint8_t Transparency_Dialogs();
void SetTransparency_Dialogs(uint8_t Value);

struct TDialogTransparencyHooks {
    uint8_t (*Read)() = nullptr;
    void (*Write)(uint8_t Value) = nullptr;
};
// Routes the value to its owner; empty hooks keep it here.
void SetDialogTransparencyHooks(const TDialogTransparencyHooks& Hooks);

} // namespace marlith
