#pragma once

// What the track headers and the tracks show: the header mode (0 off,
// 1 data, 2 comments) and the track mode (0 off, 1 data), kept as the Tags
// of the two main information actions that the track controls read when
// painting.

#include <functional>

namespace marlith {

class TMainActionRegistry;

// The next header mode: off -> data -> comments -> off.
int NextHeaderInformationMode(int Mode);
// The next track mode: off <-> data (comments are skipped).
int NextTrackInformationMode(int Mode);

// Binds the information-mode actions ("I" cycles the headers when the
// toggler has no key of its own). Repaint runs after every change.
void BindInformationModeActions(TMainActionRegistry& Actions, std::function<void()> Repaint);

} // namespace marlith
