#include "core/ProgressDialog_Hook.h"

#include <atomic>

namespace marlith {

namespace {
TProgressDialogHook ProgressDialogHookDefault;
std::atomic<TProgressDialogHook*> ProgressDialogHookInstalled{nullptr};
} // namespace

void SetProgressDialogHook(TProgressDialogHook* Hook) {
    ProgressDialogHookInstalled.store(Hook);
}

TProgressDialogHook& ProgressDialog() {
    TProgressDialogHook* hook = ProgressDialogHookInstalled.load();
    return hook ? *hook : ProgressDialogHookDefault;
}

} // namespace marlith
