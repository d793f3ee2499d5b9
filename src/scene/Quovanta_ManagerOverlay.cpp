// The selection the overlay of object status draws, copied on the main
// thread where the command lists and devices are edited, so that the frame
// thread reads a consistent copy instead of the command lists.

#include "scene/Quovanta_Manager.h"

#include "core/Globale_Definitionen_Texts.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_Class.h"
#include "render/objects/ZRL_D3D_Image_Draw.h"
#include "scene/Quovanta_Devices.h"

namespace marlith {

void TQuovantaManager::PublishOverlaySelection() {
    TZRL_OverlaySelection selection;
    TGlobalMediaManager* gmm = GlobalMediaManager();
    // The timeline shows status information while it is not locked (the
    // media manager is then not in presentation mode).
    selection.ShowObjectStatusInformations = gmm && !gmm->PresentationMode();
    for (size_t i = 0; i < FQuovanta_ObjectDevice.size(); ++i)
        if (FQuovanta_ObjectDevice[i] && FQuovanta_ObjectDevice[i]->Selected())
            selection.SelectedObjects.set(i);
    selection.ActuallySelectedObject = SelectedObjectDevice();
    // The key state (a query of the display server) only where it can
    // change what the overlay draws.
    if (selection.ShowObjectStatusInformations && selection.ActuallySelectedObject >= 0)
        selection.AltHeld = (GetAsyncKeyStateIfActive(0x12) & 0x8000) != 0; // VK_MENU
    TCommandListmanager* clm = gmm ? gmm->CommandListManager() : nullptr;
    if (clm && selection.ShowObjectStatusInformations) {
        TCommandListAccessGuard access(clm, false, 20);
        TCustomCommand* command = access.Granted() ? clm->SelectedCommand() : nullptr;
        const TDeviceControlClassInfo* kind =
            command && command->CommandClass() ? command->CommandClass()->DeviceControlClass() : nullptr;
        if (command && command->Selected() && kind && kind->InheritsFrom(&TQuovanta_LightDevice::ClassInfoData)) {
            selection.LightCommandSelected = true;
            selection.LightCommandAddress = command->Address();
            selection.LightCommandStart = command->StartZeit();
            TCustomCommand* next = command->CommandAtRelativePos(1, false);
            selection.LightCommandEnd = next ? next->StartZeit() : -1;
        }
    }
    ZRL_PublishOverlaySelection(selection);
}

} // namespace marlith
