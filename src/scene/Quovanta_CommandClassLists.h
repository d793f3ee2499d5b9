#pragma once

// The command classes of the two Quovanta tracks in their sub-track order,
// and the start-up that registers them.

#include "model/commands/CommandList_Manager_Class.h"

#include <vector>

namespace marlith {

class TCommandListmanager;

// The sub-track order lists (an entry may be empty) and the command class
// lists (the same classes without the empty entries). Empty until
// RegisterQuovantaCommandClasses ran.
const std::vector<TCommandClass>& QuovantaGlobalSubTrackOrderList();
const std::vector<TCommandClass>& QuovantaGlobalCommandClassList();
const std::vector<TCommandClass>& QuovantaObjectSubTrackOrderList();
const std::vector<TCommandClass>& QuovantaObjectCommandClassList();

// Whether the object track of Address holds commands of any class of the
// object track's list (the track class's test for the used addresses).
bool QuovantaObjectTrackContainsCommands(TCommandListmanager& Manager, int32_t Address);

// Once per process: binds every listed class to its entry of the class
// registry (so projects holding such commands load and save them), builds
// the four lists and gives every listed class its sub-track number.
void RegisterQuovantaCommandClasses();

// The unit start-up ("Quovanta_SpurControl"): registers the classes in the
// first instance of the program. The shutdown empties the lists.
void Initialize_Quovanta_SpurControl();
void Finalize_Quovanta_SpurControl();

} // namespace marlith
