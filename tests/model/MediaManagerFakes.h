#pragma once

// Fakes of the device managers, the timeline and the host of the global
// media manager, a test clock, and the fixture that gives each test a manager
// without worker thread on that clock.

#include "core/Global_StartupManager.h"
#include "model/clock/GlobalMedia_Manager.h"

#include <QStringList>
#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace marlith::test {

// The test clock (ms) every media manager of the tests runs on.
int64_t MediaTestClock();
void SetMediaTestClock(int64_t MS);
void AdvanceMediaTestClock(int64_t MS);

// A mixer that records what it was told. A start can be made to fail.
class TMediaFakeMixer final : public TMediaWaveMixer {
public:
    bool Enabled() const override { return FEnabled; }
    TMediaStatus RequestedStatus() const override { return FRequested; }
    TMediaStatus ActualStatus() const override { return FActual; }
    void SetStatus(TMediaStatus Value) override;
    int64_t GetPlayPosition() override { return FPosition; }
    void SetPlayPosition(int64_t Position) override;
    int64_t UpdatePlayposition() override { return FPosition; }
    double PlaybackRate() const override { return FRate; }
    void SetPlaybackRate(double Rate) override { FRate = Rate; }
    int32_t Volume() const override { return FVolume; }
    void SetVolume(int32_t Volume) override { FVolume = Volume; }
    int32_t SampleRate() const override { return FSampleRate; }
    void ForceStreamsUpdate() override { ++FStreamsUpdates; }
    void ReleaseSoundDevices() override { ++FReleases; }
    QString GetInformations() override { return QStringLiteral("Errors: 0"); }
    void IdleAction(int64_t IdleTime) override;
    void EndThreads() override {
        if (FShutdownOrder)
            FShutdownOrder->append(QStringLiteral("mixer threads end"));
    }

    bool FEnabled = true;
    bool FFailStart = false;
    TMediaStatus FRequested = msStopped;
    TMediaStatus FActual = msStopped;
    int64_t FPosition = 0;
    double FRate = 1.0;
    int32_t FVolume = 100;
    int32_t FSampleRate = 48000;
    int FStreamsUpdates = 0;
    int FReleases = 0;
    QStringList* FCalls = nullptr; // shared call log, may be null
    QStringList* FShutdownOrder = nullptr; // what went in which order, may be null
};

class TMediaFakeDevice : public TMediaQuovantaObjectDevice, public TMediaQuovantaModifierDevice {
public:
    // Which kind this device stands for in the call log.
    explicit TMediaFakeDevice(QString Kind, QStringList* Calls) : FKind(std::move(Kind)), FCalls(Calls) {}
    void ClearFrameStatusMark() override { Note(QStringLiteral("mark")); }
    void SetNeedsUpdate_Object(bool) override { Note(QStringLiteral("nObj")); }
    void SetNeedsUpdate_Device(bool) override { Note(QStringLiteral("nDev")); }
    void SetNeedsUpdate_SetParameters(bool) override { Note(QStringLiteral("nPar")); }
    void SetNeedsUpdate_CompleteStatus(bool) override { Note(QStringLiteral("nAll")); }
    void Update_Device(int64_t P) override { Note(QStringLiteral("dev@%1").arg(P)); }
    void Reset_Status(bool) override { Note(QStringLiteral("resetStatus")); }
    void Reset_Actuals() override { Note(QStringLiteral("resetActuals")); }
    void Update_Object(int64_t P) override { Note(QStringLiteral("obj@%1").arg(P)); }
    void Update_DeviceBasics(int64_t P) override { Note(QStringLiteral("basics@%1").arg(P)); }
    void Update_Image(int64_t P, bool) override { Note(QStringLiteral("image@%1").arg(P)); }
    TCustomCommand* ActualLoadObjectCommand() const override { return FCommand; }
    void Update_ModifierImageFile(int64_t P, bool) override { Note(QStringLiteral("modimage@%1").arg(P)); }
    TCustomCommand* ActualModifierLoadImageCommand() const override { return FCommand; }

    TCustomCommand* FCommand = nullptr;

private:
    void Note(const QString& What) {
        if (FCalls)
            FCalls->append(FKind + QLatin1Char(':') + What);
    }
    QString FKind;
    QStringList* FCalls;
};

class TMediaFakeQuovanta final : public TMediaQuovantaManager {
public:
    ~TMediaFakeQuovanta() override {
        if (FShutdownOrder)
            FShutdownOrder->append(QStringLiteral("scene manager freed"));
    }
    bool Enabled() const override { return FEnabled; }
    void Finished_Initialization() override { ++FFinished; }
    void Before_ShutDown() override { ++FShutDowns; }
    void IdleAction(QObject*, int64_t IdleTime) override;
    void SetStatus(TMediaStatus Value) override;
    void SetPlayPosition(int64_t Position) override { FPosition = Position; }
    bool RendererAnyObjectLoadingOrBusy() override { return FBusy; }
    TMediaQuovantaObjectDevice* ObjectDevice(int32_t Address) override;
    TMediaQuovantaModifierDevice* ModifierDevice(int32_t Address) override;
    TMediaQuovantaDevice* SceneDevice(int32_t Address) override;

    bool FEnabled = true;
    bool FBusy = false;
    int FFinished = 0;
    int FShutDowns = 0;
    TMediaStatus FStatus = msStopped;
    int64_t FPosition = 0;
    QStringList* FCalls = nullptr;
    QStringList* FShutdownOrder = nullptr;
    // Devices exist only at the addresses given here.
    std::map<int32_t, std::unique_ptr<TMediaFakeDevice>> FObjects;
    std::map<int32_t, std::unique_ptr<TMediaFakeDevice>> FModifiers;
    std::map<int32_t, std::unique_ptr<TMediaFakeDevice>> FScenes;
};

class TMediaFakeDirectSound final : public TMediaDirectSoundManager {
public:
    void IdleAction(QObject*, int64_t IdleTime) override;
    void DeInitializeDirectSound() override { ++FDeinits; }
    int32_t DirectSoundDevicesCount() const override { return static_cast<int32_t>(FDevIDs.size()); }
    int32_t WavePlayerDevID(int32_t Index) const override { return FDevIDs.at(Index); }
    std::vector<int32_t> FDevIDs;
    int FDeinits = 0;
    QStringList* FCalls = nullptr;
};

class TMediaFakeDVex final : public TMediaDVexManager {
public:
    void SetOnEmergencyStop(std::function<void()> Handler) override { FOnEmergencyStop = std::move(Handler); }
    void IdleAction(QObject*, int64_t) override;
    void SetPlayPosition(int64_t Position) override { FPosition = Position; }
    std::function<void()> FOnEmergencyStop;
    int64_t FPosition = 0;
    QStringList* FCalls = nullptr;
};

class TMediaFakeDMX final : public TMediaOwnedManager {
public:
    void IdleAction(QObject*, int64_t) override;
    void SetPlayPosition(int64_t Position) override { FPosition = Position; }
    int64_t FPosition = 0;
    QStringList* FCalls = nullptr;
};

// Creates the fakes above and keeps pointers to them (the manager owns them).
class TMediaFakeFactory final : public TMediaManagerFactory {
public:
    std::unique_ptr<TMediaDirectSoundManager> CreateDirectSoundManager() override;
    std::unique_ptr<TMediaWaveMixer> CreateWaveMixer(TMediaDirectSoundManager*) override;
    std::unique_ptr<TMediaDVexManager> CreateDVexManager() override;
    std::unique_ptr<TMediaOwnedManager> CreateDMXManager() override;
    std::unique_ptr<TMediaQuovantaManager> CreateQuovantaManager() override;

    bool WithMixer = true;
    bool WithQuovanta = true;
    TMediaFakeMixer* Mixer = nullptr;
    TMediaFakeQuovanta* Quovanta = nullptr;
    TMediaFakeDirectSound* DirectSound = nullptr;
    TMediaFakeDVex* DVex = nullptr;
    TMediaFakeDMX* DMX = nullptr;
    QStringList Calls;
};

class TMediaFakeProjekt final : public TMediaProjekt {
public:
    QString ProjektDateiName() const override { return FName; }
    TCommandListmanager* CommandListManager() const override { return FManager; }
    QString FName = QStringLiteral("Show.mp");
    bool IsLoadingCommands() const override { return FLoading; }
    void SetProjektChanged() override { ++FChanged; }
    TCommandListmanager* FManager = nullptr;
    bool FLoading = false;
    int FChanged = 0;
};

class TMediaFakeTimeline final : public TMediaMehrSpurControl {
public:
    int64_t Locator() const override { return FLocator; }
    void SetLocator(int64_t Position) override { FLocator = Position; }
    TMediaProjekt* Projekt() const override { return const_cast<TMediaFakeProjekt*>(&FProjekt); }
    int64_t FLocator = 0;
    TMediaFakeProjekt FProjekt;
};

// A host that records what the manager asked of it.
class TMediaFakeHost : public TMediaManagerHost {
public:
    void DoIdleActionSynchronized() override;
    bool NETClientIdentified() const override { return FNetIdentified; }
    bool NETClientWindowEnabled() const override { return FNetWindowEnabled; }
    int64_t CalcTimeUntilNextLoopVideoEndsMS(int32_t PlayerAddress) override;
    void VideoIdleAction(QObject*, int64_t) override;
    TProcessPriorityClass GetProcessPriorityClass() override { return FPriority; }
    bool SetProcessPriorityClass(TProcessPriorityClass Value) override;
    void SetMainThreadPriority(TMainThreadPriority Value) override { FThreadPriority = Value; }
    void UpdateInternalPlaybackPositionsFromGlobalMediaManager(int64_t Position) override {
        FRememberedPosition = Position;
    }

    bool FNetIdentified = false;
    bool FNetWindowEnabled = false;
    int64_t FLoopVideoEnd = 0;
    int32_t FLoopVideoAskedAddress = 0;
    // What the system does with a priority request.
    TProcessPriorityClass FPriority = TProcessPriorityClass::Normal;
    bool FRefusePriority = false;
    // A refused-in-silence request (no rights): the class stays as it was.
    bool FIgnorePriority = false;
    QList<TProcessPriorityClass> FPriorityRequests;
    TMainThreadPriority FThreadPriority = TMainThreadPriority::Normal;
    int64_t FRememberedPosition = -1;
    QStringList* FCalls = nullptr;
    std::function<void()> FOnIdleActionSynchronized;
};

// Saves and restores the program-wide flags the manager reads.
class TMediaFlagsScope {
public:
    TMediaFlagsScope();
    ~TMediaFlagsScope();

private:
    bool FTerminating;
    bool FInactive;
    bool FStartupFinished;
};

// A manager on the test clock, without worker thread, with the fake
// managers, the fake host and an assigned fake timeline; the program is
// active and its start finished.
class MediaManagerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Builds the manager (SetUp does it with the defaults).
    void CreateManager();
    // Assigns the fake timeline (SetUp does it).
    void AssignTimeline() { Manager->AssignMehrSpurControl(&Timeline); }
    // Runs the idle pass at the clock's time.
    void IdlePass() { Manager->IdleAction(nullptr, MediaTestClock()); }

    std::unique_ptr<TMediaFlagsScope> Flags;
    TMediaFakeFactory Factory;
    TMediaFakeHost Host;
    TMediaFakeTimeline Timeline;
    std::unique_ptr<TGlobalMediaManager> Manager;
    TMediaFakeMixer* Mixer = nullptr;
    TMediaFakeQuovanta* Quovanta = nullptr;
};

} // namespace marlith::test
