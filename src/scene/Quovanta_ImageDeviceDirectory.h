#pragma once

// The scene manager's devices as the image objects read them while they
// prepare a frame: the object device of an address with the drawer that
// shows it, the modifier and light devices' complete records. The manager
// installs one directory for the renderer's image objects while it lives.

#include "render/objects/ZRL_D3D_Image_Prepare.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace marlith {

class TQuovantaManager;
class TZRL_Object_Drawer;

class TQuovanta_ImageDeviceDirectory final : public IZRL_ImageDeviceDirectory {
public:
    explicit TQuovanta_ImageDeviceDirectory(TQuovantaManager& Manager);

    bool ObjectDevice(int32_t Nr, TZRL_ImageObjectDeviceRef& Device) override;
    // Ends the live interactivity input of the object device of Nr.
    void InteractivityValue_Reset(int32_t Nr) override;
    bool ModifierDevice(int32_t Nr, TQuovanta_CompleteModifierDeviceStatus*& Status,
                        TZRL_D3D_ImageServer_ModifierImage*& Image) override;
    TQuovanta_CompleteLightDeviceStatus* LightDevice(int32_t Nr) override;
    bool LightDeviceEnabled(int32_t Nr) override;
    const TQuovanta_FogDeviceStatus* FogDevice(int32_t Nr) override;
    bool FogDeviceEnabled(int32_t Nr) override;
    bool NetworkClientConnectedSlave() override;
    bool ActiveScene(int32_t Nr) override;
    // Holds the frame's device-list lock, which the frame keeps from its
    // first status update to the end of its status reset.
    bool WithFrameUpdatesHeld(std::chrono::milliseconds Timeout, const std::function<void()>& Work) override;

    // The drawer that shows the object of an address (nil: none); the
    // object device sets it when it makes or drops its drawer.
    void SetObjectDrawer(int32_t Nr, TZRL_Object_Drawer* Drawer);
    TZRL_Object_Drawer* ObjectDrawer(int32_t Nr) const;
    // The modifier image of a modifier device (nil: none loaded).
    void SetModifierImage(int32_t Nr, TZRL_D3D_ImageServer_ModifierImage* Image);

private:
    static constexpr int32_t Count = 300;
    TQuovantaManager& FManager;
    std::array<std::atomic<TZRL_Object_Drawer*>, Count> FDrawers{};
    std::array<std::atomic<TZRL_D3D_ImageServer_ModifierImage*>, Count> FModifierImages{};
};

} // namespace marlith
