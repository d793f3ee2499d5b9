#pragma once

// The capture-input commands manager of the program: made by the media
// manager's factory, its texts run through the remote-command interpreter
// with the origin motion capture and its triggers go to the loop players of
// the running renderer's video engine.

#include <memory>

namespace marlith {
class TZRL_CaptureInputCommandsManager;
} // namespace marlith

namespace marlith::app {

std::unique_ptr<TZRL_CaptureInputCommandsManager> CreateProgramCaptureInputCommandsManager();

} // namespace marlith::app
