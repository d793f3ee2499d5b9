#pragma once

#include "core/Global_StartupManager.h"
#include "ui/WindowFramework.h"

#include <cstdint>

namespace marlith::editortest {

// Tool windows act only in a started, active program with no window-manager
// request pending; the guard sets that up and puts the flags back after.
struct TProgramStateGuard {
    bool Finished = StartupFinished.load();
    bool Inactive = ApplicationInactive.load();
    uint8_t Request = WindowManagerRequest.load();
    TProgramStateGuard() {
        StartupFinished.store(true);
        ApplicationInactive.store(false);
        WindowManagerRequest.store(0);
        ToolWindowDragLockedUntil.store(0);
    }
    ~TProgramStateGuard() {
        StartupFinished.store(Finished);
        ApplicationInactive.store(Inactive);
        WindowManagerRequest.store(Request);
        ToolWindowDragLockedUntil.store(0);
    }
};

} // namespace marlith::editortest
