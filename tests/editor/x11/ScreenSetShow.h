#pragma once

namespace marlith {
class TCommandListmanager;
}

namespace marlith::test {

// Four markers on the control track (two per channel) and a load command
// on object address 0.
void AddScreenSetCommands(TCommandListmanager* Manager);

} // namespace marlith::test
