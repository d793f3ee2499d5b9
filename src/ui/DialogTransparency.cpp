#include "ui/DialogTransparency.h"

#include "model/clock/GlobalMedia_Manager.h"

namespace marlith {

namespace {
uint8_t DialogTransparencyWithoutManager = 255;
} // namespace

uint8_t Transparency_Dialogs() {
    if (TGlobalMediaManager* manager = GlobalMediaManager())
        return manager->GlobalSettings.Transparency_Dialogs;
    return DialogTransparencyWithoutManager;
}

void SetTransparency_Dialogs(uint8_t Value) {
    if (TGlobalMediaManager* manager = GlobalMediaManager())
        manager->GlobalSettings.Transparency_Dialogs = Value;
    else
        DialogTransparencyWithoutManager = Value;
}

} // namespace marlith
