#pragma once

namespace marlith::app {

// Connects the lower layers' service hooks to the engines that now exist:
// the show model and the remote-command interpreter ask the global media
// manager for the play status, position and loading state.
void InstallShowModelWiring();
void RemoveShowModelWiring();

} // namespace marlith::app
