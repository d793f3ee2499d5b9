#pragma once

#include <functional>

namespace marlith {

// Records the calling thread as the program's main thread (the thread that
// runs the Qt event loop and owns every widget). Done by the start-up
// manager's first call; tests call it from their main.
void RegisterMainThread();
bool IsMainThread();

// Hands Proc to the main thread's event loop; it runs there later, in the
// order of the calls. Safe from any thread, also from the main thread itself.
// Without a Qt application object the call runs Proc at once when made on
// the main thread and drops it otherwise (there is no loop to run it).
void RunOnMainThread(std::function<void()> Proc);

} // namespace marlith
