#include "ui/DialogTransparency.h"

#include <atomic>

namespace marlith {

namespace {
std::atomic<uint8_t> DialogTransparencyValue{255};
std::atomic<uint8_t (*)()> DialogTransparencyRead{nullptr};
std::atomic<void (*)(uint8_t)> DialogTransparencyWrite{nullptr};
} // namespace

uint8_t Transparency_Dialogs() {
    if (auto read = DialogTransparencyRead.load())
        return read();
    return DialogTransparencyValue.load();
}

void SetTransparency_Dialogs(uint8_t Value) {
    if (auto write = DialogTransparencyWrite.load())
        write(Value);
    else
        DialogTransparencyValue.store(Value);
}

void SetDialogTransparencyHooks(const TDialogTransparencyHooks& Hooks) {
    DialogTransparencyRead.store(Hooks.Read && Hooks.Write ? Hooks.Read : nullptr);
    DialogTransparencyWrite.store(Hooks.Read && Hooks.Write ? Hooks.Write : nullptr);
}

} // namespace marlith
