#pragma once

namespace marlith::app {

// The units of the program, initialised in dependency order and finalised in
// reverse. Each passes the start-up gate itself.
void InitializeUnits();
void FinalizeUnits();

} // namespace marlith::app
