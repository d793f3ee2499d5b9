#pragma once

// The remote commands of the running program's output: the screen (scene
// manager, renderer, output window), the multi-head presets and live players
// of the renderer, and the interactivity values of the scene devices. Also
// the interpreter's hooks for the ID string on screen, the about window and
// the global freeze screen, and the live clock the value objects run on.

#include "control/ZRL_RemoteCommands_Targets.h"
#include "interactivity/ZRL_InteractivityManagementClasses.h"

#include <array>
#include <memory>

namespace marlith::app {

class TProgramScreenTarget;

// The interactivity target: live-clock stream 0 of the media manager (the
// program clock while there is none), the value objects the installed value
// lookup finds, and the values the show's fade commands give.
class TProgramInteractivity final : public TRemoteCommandsInteractivity, public TInteractivityClock {
public:
    TProgramInteractivity();
    ~TProgramInteractivity() override;
    int64_t LiveClockPosition() const override;
    // nullptr, logged, while no value lookup is installed.
    TRemoteCommandsInteractivityValue* Value(TRemoteCommandsValueKind Kind, int32_t Address) override;
    std::vector<double> ShowValuesAt(TRemoteCommandsValueKind Kind, int32_t Address, int32_t Count) override;

private:
    class TValue;
    std::array<std::unique_ptr<TValue>, InteractivityValueClassTypeCount> FValues;
};

// Binds the commands and hooks (main thread, after the forms exist).
void InstallRemoteCommandsWiring();
// Unbinds them again; before the media manager and the forms go.
void RemoveRemoteCommandsWiring();

// The installed targets (nullptr outside Install/Remove).
TProgramScreenTarget* RemoteCommandsScreenTarget();
TProgramInteractivity* RemoteCommandsInteractivity();

} // namespace marlith::app
