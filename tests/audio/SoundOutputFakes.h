#pragma once

// A mixer stand-in for the wave players and a sound manager on clocked null
// devices driven by a test clock.

#include "audio/DirectSoundManager.h"
#include "audio/DirectSoundWavePlayer.h"

#include <QObject>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace marlith {

// Answers block requests with a constant 16-bit sample (or, with
// DistinctBlocks, one that grows with every request) and records what was
// asked. It can fail: the next FailRequests requests return false without
// writing a byte, as a mixer may that cannot get at its readers.
class TFakePlayerHost : public TWavePlayerHost {
public:
    struct TRequest {
        int32_t Bytes;
        bool ResetMixPosition;
        bool Backwards;
    };
    bool FillWaveDataBlock(TWavePlayer*, void* WaveData, int32_t WaveDataSize, float, float, int32_t& neueSamples,
                           int32_t& neueBytes, bool& Loopen, bool ResetMixPosition, bool,
                           bool MixInBackwards) override {
        if (FailRequests > 0) {
            --FailRequests;
            Requests.push_back({WaveDataSize, ResetMixPosition, MixInBackwards});
            neueBytes = neueSamples = 0;
            Loopen = false;
            Successful = false;
            return false;
        }
        auto* p = static_cast<int16_t*>(WaveData);
        const int16_t value = DistinctBlocks ? int16_t(Sample + int16_t(Requests.size())) : Sample;
        for (int32_t i = 0; i < WaveDataSize / 2; ++i)
            p[i] = value;
        neueBytes = WaveDataSize;
        neueSamples = WaveDataSize / 4;
        Loopen = false;
        Requests.push_back({WaveDataSize, ResetMixPosition, MixInBackwards});
        RequestCount.fetch_add(1);
        if (!Complete)
            Successful = false;
        return Complete;
    }
    bool NewRequestWaiting(int32_t) const override { return NewRequest.load(); }
    bool GetFillWaveDataSuccessfull(int32_t) const override { return Successful; }
    void ResetFillWaveDataSuccessfull(int32_t) override { Successful = true; }
    void ForceStatus_msStopped() override { ++ForcedStops; }
    // As the mixer does: its tools set up afresh for a player (which the
    // player asks for in each full preparation) want that player's ring
    // prepared afresh, which signals the player's thread.
    void InitializeToolsStructures(int32_t) override {
        if (Prepares)
            Prepares->SetNeedsFullPreparation(true);
    }
    TMediaStatus WantedStatus() const override { return Wanted; }
    bool AnySecondaryPlayerActive() const override { return SecondaryActive; }
    int32_t PositionUpdateIntervalMS() const override { return 0; }
    // As the mixer does: the position of the player it follows, taken when
    // the player asks for it.
    int64_t UpdatePlayposition() override {
        const int64_t p = Followed ? Followed->PlayPosition() : 0;
        TakenPositions.push_back(p);
        return p;
    }

    int16_t Sample = 1000;
    bool DistinctBlocks = false;
    int32_t FailRequests = 0;
    bool Complete = true;
    bool Successful = true;
    std::atomic<bool> NewRequest{false};
    TMediaStatus Wanted = msPlaying;
    bool SecondaryActive = false;
    int32_t ForcedStops = 0;
    std::vector<TRequest> Requests;
    // The requests answered, for a test that reads them while the player's
    // thread makes them.
    std::atomic<int32_t> RequestCount{0};
    TWavePlayer* Followed = nullptr;
    TWavePlayer* Prepares = nullptr;
    std::vector<int64_t> TakenPositions;
};

// A sound manager on null devices "out0".."outN-1" paced by a test clock.
struct TNullSoundRig {
    explicit TNullSoundRig(int Devices = 2) {
        auto system = std::make_unique<TNullSoundSystem>(&Clock);
        for (int i = 0; i < Devices; ++i)
            system->AddDevice(TNullSoundSystem::NullDevice(QStringLiteral("out%1").arg(i)));
        System = system.get();
        Manager = std::make_unique<TDirectSoundManager>(std::move(system), &Clock);
        Manager->SetOutputForm(&Form);
    }
    ~TNullSoundRig() { Manager->SetOutputForm(nullptr); }

    TManualSoundDeviceClock Clock;
    TNullSoundSystem* System = nullptr;
    QObject Form;
    std::unique_ptr<TDirectSoundManager> Manager;
};

} // namespace marlith
