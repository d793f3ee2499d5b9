/*
 * Gives the image side access by number to the scene manager's devices, their status and enabled
 * state. The devices come from the manager on each call, while drawers and modifier images are
 * registered here in tables of atomic slots and returned together with the device. It also answers
 * questions about the active scene and the network client, and runs work while frame updates are
 * held.
 */
#include "scene/Quovanta_ImageDeviceDirectory.h"

#include "render/devices/ZRL_D3D_Renderer.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_Manager.h"

namespace marlith {

namespace {
// Valid numbers are 0 to 299; 300 is already outside. The setters below ignore other numbers.
bool Inside(int32_t Nr) {
    return Nr >= 0 && Nr < 300;
}
} // namespace

TQuovanta_ImageDeviceDirectory::TQuovanta_ImageDeviceDirectory(TQuovantaManager& Manager) : FManager(Manager) {}

// A number reaches FDrawers only after the manager has returned a device for it. On false, Device
// is left as it was; on true, Drawer may still be null if none is registered.
bool TQuovanta_ImageDeviceDirectory::ObjectDevice(int32_t Nr, TZRL_ImageObjectDeviceRef& Device) {
    TQuovanta_ObjectDevice* device = FManager.GetQuovanta_ObjectDevice(Nr);
    if (!device)
        return false;
    // Resets every field first, so nothing from a reference the caller reuses survives.
    Device = {};
    Device.Status = &device->Status;
    Device.Drawer = FDrawers[size_t(Nr)].load();
    return true;
}

void TQuovanta_ImageDeviceDirectory::InteractivityValue_Reset(int32_t Nr) {
    if (TQuovanta_ObjectDevice* device = FManager.GetQuovanta_ObjectDevice(Nr))
        device->InteractivityValue_Reset();
}

// True means the device exists. Image can still be null, so callers check it separately.
bool TQuovanta_ImageDeviceDirectory::ModifierDevice(int32_t Nr, TQuovanta_CompleteModifierDeviceStatus*& Status,
                                                    TZRL_D3D_ImageServer_ModifierImage*& Image) {
    TQuovanta_ModifierDevice* device = FManager.GetQuovanta_ModifierDevice(Nr);
    if (!device)
        return false;
    Status = &device->CompleteStatus;
    Image = FModifierImages[size_t(Nr)].load();
    return true;
}

TQuovanta_CompleteLightDeviceStatus* TQuovanta_ImageDeviceDirectory::LightDevice(int32_t Nr) {
    TQuovanta_LightDevice* device = FManager.GetQuovanta_LightDevice(Nr);
    return device ? &device->CompleteStatus : nullptr;
}

bool TQuovanta_ImageDeviceDirectory::LightDeviceEnabled(int32_t Nr) {
    TQuovanta_LightDevice* device = FManager.GetQuovanta_LightDevice(Nr);
    return device && device->Enabled();
}

const TQuovanta_FogDeviceStatus* TQuovanta_ImageDeviceDirectory::FogDevice(int32_t Nr) {
    TQuovanta_FogDevice* device = FManager.GetQuovanta_FogDevice(Nr);
    return device ? &device->Status : nullptr;
}

bool TQuovanta_ImageDeviceDirectory::FogDeviceEnabled(int32_t Nr) {
    TQuovanta_FogDevice* device = FManager.GetQuovanta_FogDevice(Nr);
    return device && device->Enabled();
}

bool TQuovanta_ImageDeviceDirectory::NetworkClientConnectedSlave() {
    TZRL_D3D_Renderer* renderer = FManager.Renderer();
    // The hook is tested before it is called, because calling an empty std::function throws. No
    // renderer or no hook counts as not connected.
    return renderer && renderer->ScenePassHooks.NetworkClientEnabled && renderer->ScenePassHooks.NetworkClientEnabled();
}

bool TQuovanta_ImageDeviceDirectory::ActiveScene(int32_t Nr) {
    const TQuovanta_SceneDevice* active = FManager.Quovanta_ActiveSceneDevice();
    // Compares device addresses. With no active scene the answer is false for every number, rather
    // than null matching a null device.
    return active && Inside(Nr) && active == FManager.GetQuovanta_SceneDevice(Nr);
}

bool TQuovanta_ImageDeviceDirectory::WithFrameUpdatesHeld(std::chrono::milliseconds Timeout,
                                                          const std::function<void()>& Work) {
    // The hold lasts until the function returns, also when Work throws. If it is not obtained,
    // Work does not run and the result is false.
    const TFrameUpdatesHold hold(FManager, Timeout);
    if (!hold.Held())
        return false;
    Work();
    return true;
}

// Stores the bare pointer without taking ownership; passing nullptr empties the slot.
void TQuovanta_ImageDeviceDirectory::SetObjectDrawer(int32_t Nr, TZRL_Object_Drawer* Drawer) {
    if (Inside(Nr))
        FDrawers[size_t(Nr)].store(Drawer);
}

TZRL_Object_Drawer* TQuovanta_ImageDeviceDirectory::ObjectDrawer(int32_t Nr) const {
    return Inside(Nr) ? FDrawers[size_t(Nr)].load() : nullptr;
}

void TQuovanta_ImageDeviceDirectory::SetModifierImage(int32_t Nr, TZRL_D3D_ImageServer_ModifierImage* Image) {
    if (Inside(Nr))
        FModifierImages[size_t(Nr)].store(Image);
}

} // namespace marlith
