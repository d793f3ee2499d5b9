#pragma once

// The transparency all dialogs share (0..255, 255 opaque): a dialog switches
// alpha blending on when it is below 255 and uses it as its alpha value. The
// value belongs to the media manager's global settings; while no media
// manager exists (tests, tools) it is kept here, opaque at start. Main
// thread.

#include <cstdint>

namespace marlith {

uint8_t Transparency_Dialogs();
void SetTransparency_Dialogs(uint8_t Value);

} // namespace marlith
