#pragma once

// What the web server's channels show of the running program: the output's
// frame rate, the main window's idle frequency, master volume and mute, the
// open project's length and the lines of the adapter boxes.

namespace marlith::app {

struct TProgramForms;

void InstallWebChannelsWiring(TProgramForms& Forms);
void RemoveWebChannelsWiring(TProgramForms& Forms);

} // namespace marlith::app
