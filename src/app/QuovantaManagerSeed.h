#pragma once

// The media manager's factory of the program, which makes the scene manager
// with the program's output window, and the program's scene manager.

#include "model/clock/GlobalMedia_Manager_Interfaces.h"
#include "scene/Quovanta_Manager.h"

#include <memory>

namespace marlith::app {

// The program's scene manager while the media manager has one.
TQuovantaManager* ProgramSceneManager();

// The media manager's factory of the program: it makes the sound manager on
// ALSA, the wave mixer, the scene manager and the D-VEX and DMX managers.
class TProgramMediaManagerFactory final : public TMediaManagerFactory {
public:
    std::unique_ptr<TMediaDirectSoundManager> CreateDirectSoundManager() override;
    std::unique_ptr<TMediaWaveMixer> CreateWaveMixer(TMediaDirectSoundManager* DirectSoundManager) override;
    std::unique_ptr<TMediaQuovantaManager> CreateQuovantaManager() override;
    std::unique_ptr<TMediaOwnedManager> CreateControlManager() override;
    std::unique_ptr<TMediaDVexManager> CreateDVexManager() override;
    std::unique_ptr<TMediaOwnedManager> CreateDMXManager() override;
    std::unique_ptr<TMediaOwnedManager> CreateCaptureInputCommandsManager() override;
};

} // namespace marlith::app
