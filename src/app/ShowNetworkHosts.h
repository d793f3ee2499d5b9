#pragma once

// The program's side of the show network: what the client and the server
// ask of the main window, the media manager, the renderer, the scene manager
// and the mixer.

#include <QString>
#include <cstdint>

namespace marlith {
class TKTRLANClientHost;
class TKTRLANServerHost;
class TKTRLANServerEngine;
class TUndo_Manager;
} // namespace marlith

namespace marlith::app {

TKTRLANClientHost& ProgramShowNetClientHost();
TKTRLANServerHost& ProgramShowNetServerHost();

// Tells the server's clients what changed in the program since the last
// pass: the black screen at once, the colour management, the multi-head
// preset and the device states at the server's next passes. The first pass
// only takes the state. Main thread, from the server's idle action.
void FollowProgramForShowNetServer(TKTRLANServerEngine& Server, int64_t IdleTime);

// The device states both ends exchange, numbered as on the wire: 0 the
// scene's global device enabled, 1 the control track's device enabled,
// 2..301 object device 0..299 enabled, 302..309 wave mixer address 0..7
// muted. A state without its owner (no scene manager, no mixer) reads false
// and is not set.
bool ProgramDeviceStatusField(int Field);
void SetProgramDeviceStatusField(int Field, bool Value);

// The ring slot of the undo manager's newest step (the step files a client
// replays up to).
int32_t NewestStepSlot(const TUndo_Manager& Undo);

// What the client host logs for a server order this program cannot carry
// out yet (Topic + " not available yet").
QString NotAvailableYetText(const QString& Topic);

} // namespace marlith::app
