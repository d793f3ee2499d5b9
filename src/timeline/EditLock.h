#pragma once

// "Lock: Playback only" of the main window: the timeline is locked without
// a question; a password stored with the project stays, so unlocking asks
// for it.

namespace marlith {

class TMehrSpurControlView;

// False when the timeline was locked already or did not lock.
bool LockPlaybackOnly(TMehrSpurControlView& Timeline);

} // namespace marlith
