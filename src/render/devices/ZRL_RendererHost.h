#pragma once

// What the renderer asks of the program around it: whether the program is
// shutting down or not yet ready, and program-wide exclusive access for the
// renderer's complete lock. The defaults read the program core's flags and
// take the access from the program's thread access manager (granted at once
// when there is none); the main window installs its own flags at start-up.

#include <atomic>
#include <cstdint>
#include <functional>

namespace marlith {

struct TZRL_RendererHostHooks {
    // The program is closing (the shutdown sequence has begun).
    std::function<bool()> ShutdownInProgress;
    // Start-up has not finished or closing has begun.
    std::function<bool()> ProgramNotReady;
    // Enters (or leaves) shared or exclusive program-wide access for the
    // calling thread; ThreadIndex is the caller's cached slot. True when
    // access was granted (or left).
    std::function<bool(bool TrueEnter_FalseLeave, std::atomic<int32_t>& Thread_Index,
                       bool ExclusiveAccessMode, uint32_t TimeOut)>
        SyncAccess;
};

// Installs hooks; members left empty keep their defaults.
void SetRendererHostHooks(TZRL_RendererHostHooks Hooks);

bool Renderer_ShutdownInProgress();
bool Renderer_ProgramNotReady();
bool Renderer_SyncAccess(bool TrueEnter_FalseLeave, std::atomic<int32_t>& Thread_Index,
                         bool ExclusiveAccessMode, uint32_t TimeOut);

} // namespace marlith
