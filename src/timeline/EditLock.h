#pragma once

// "Lock: Playback only" of the main window: the timeline is locked without
// a question; a password stored with the project stays, so unlocking asks
// for it.

#include <QString>

namespace marlith {

class TMehrSpurControlView;
class TMehrSpurProjekt;

// False when the timeline was locked already or did not lock.
bool LockPlaybackOnly(TMehrSpurControlView& Timeline);

// True while the editing of Projekt's timeline is locked; the operator is
// then told that What was refused and how to unlock (the status bar and the
// hint window, as every refused edit says it).
bool EditingLockedRefuses(const TMehrSpurProjekt* Projekt, const QString& What);

} // namespace marlith
