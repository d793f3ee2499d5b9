#pragma once

// The media manager's factory that gives it the real sound manager and
// mixer, as the program has them: for tests that play a show through the
// mixer into the sound card or mix it offline.

#include "audio/DirectSoundManager.h"
#include "audio/WaveCommands.h"
#include "audio/WaveMixer.h"
#include "core/Global_StartupManager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/MediaManagerFakes.h"
#include "model/ModelFakes.h"

#include <QObject>

#include <gtest/gtest.h>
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

// Tests of a show's model with the media manager over it, the real mixer and
// sound manager under it.
class TRealSoundShowTest : public ::testing::Test {
protected:
    // Sets the model and the manager up; the index of the ALSA device
    // "pipewire" among the sound manager's devices, or -1.
    int32_t StartShowModel() {
        Flags = std::make_unique<TMediaFlagsScope>();
        ApplicationTerminating.store(false);
        ApplicationInactive.store(false);
        StartupFinished.store(true);
        SetMediaManagerHost(&Host);
        SetCommandListAccessManagerForTesting(&TestAccessManager());
        SetShowModelServices(&Services);
        RegisterCommandClasses();
        RegisterWaveCommandClasses();
        Project.Timeline = &Timeline;
        Commands = std::make_unique<TCommandListmanager>(&Project);
        MediaTimeline.FProjekt.FManager = Commands.get();
        TGlobalMediaManagerOptions options;
        options.Factory = &Factory;
        options.StartWorkerThread = false;
        Manager = std::make_unique<TGlobalMediaManager>(true, options);
        Manager->AssignMehrSpurControl(&MediaTimeline);
        Mixer = Factory.Mixer;
        if (!Mixer)
            return -1;
        Mixer->MixingHooks.CommandListManager = [this] { return Commands.get(); };
        for (int32_t i = 0; i < Factory.Sound->DirectSoundDevicesCount(); ++i)
            if (Factory.Sound->GetDirectSoundDeviceDescr(i).Name == QLatin1String("pipewire") &&
                Factory.Sound->GetDevIDisOK(i))
                return i;
        return -1;
    }
    void StopShowModel() {
        Manager.reset();
        Commands.reset();
        SetShowModelServices(nullptr);
        SetMediaManagerHost(nullptr);
        Flags.reset();
        Mixer = nullptr;
    }

    std::unique_ptr<TMediaFlagsScope> Flags;
    TMediaFakeHost Host;
    TMediaFakeTimeline MediaTimeline;
    TFakeTimeline Timeline;
    TFakeProject Project;
    TFakeServices Services;
    std::unique_ptr<TCommandListmanager> Commands;
    TRealSoundFactory Factory;
    std::unique_ptr<TGlobalMediaManager> Manager;
    TWaveMixer* Mixer = nullptr;
};

} // namespace marlith::test
