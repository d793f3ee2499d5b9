#pragma once

// The media manager's factory that gives it the real sound manager and
// mixer, as the program has them: for tests that play a show through the
// mixer into the sound card or mix it offline.

#include "audio/DirectSoundManager.h"
#include "audio/WaveMixer.h"
#include "model/GlobalMedia_Manager_Interfaces.h"

#include <QObject>

#include <memory>

namespace marlith::test {

class TRealSoundFactory final : public TMediaManagerFactory {
public:
    std::unique_ptr<TMediaDirectSoundManager> CreateDirectSoundManager() override {
        auto m = std::make_unique<TDirectSoundManager>();
        m->SetOutputForm(&Form);
        m->CheckInitialization(-1, false);
        Sound = m.get();
        return m;
    }
    std::unique_ptr<TMediaWaveMixer> CreateWaveMixer(TMediaDirectSoundManager* Manager) override {
        auto m = std::make_unique<TWaveMixer>(Manager);
        Mixer = m.get();
        return m;
    }
    QObject Form;
    TDirectSoundManager* Sound = nullptr;
    TWaveMixer* Mixer = nullptr;
};

} // namespace marlith::test
