#pragma once

// The program's side of the show network: what the client and the server
// ask of the main window, the media manager, the renderer, the scene manager
// and the mixer.

#include <QString>
#include <cstdint>

namespace marlith {
struct TKTRNETLiveStreamBaseTime;
}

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
// It also hands the clients the loop-player states offered since, and the
// fade states of the value inputs made here once they applied.
void FollowProgramForShowNetServer(TKTRLANServerEngine& Server, int64_t IdleTime);

// A loop player's state for the server's clients (any thread): the newest
// state of each address goes out with the server's next pass.
void OfferLiveStreamStateToShowNetClients(const TKTRNETLiveStreamBaseTime& State);

// Value inputs made here (remote commands, motion capture) go to the
// server's clients; Install while the server window exists, Remove before
// it goes.
void InstallShowNetInteractivityRelay();
void RemoveShowNetInteractivityRelay();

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
