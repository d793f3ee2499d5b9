/*
 * Holds the recording side of the fakes: each one stores what it is told and, when it has a log,
 * appends a line such as "mixer:idle". TMediaFakeFactory builds the device fakes, hands ownership
 * to the caller, keeps raw pointers and points them all at its own Calls list.
 * MediaManagerTest::SetUp gives the host that same list, so one log shows the order of calls
 * across devices and host. Time comes from a settable clock.
 */
#include "model/MediaManagerFakes.h"

namespace marlith::test {

namespace {

std::atomic<int64_t> MediaTestClockMS{100'000};

QString MediaFakeStatusName(TMediaStatus Status) {
    return MediaStatusNames(Status);
}

} // namespace

// Passed to the manager as its clock function; time stands still until a test sets or advances it.
int64_t MediaTestClock() {
    return MediaTestClockMS.load();
}
void SetMediaTestClock(int64_t MS) {
    MediaTestClockMS.store(MS);
}
void AdvanceMediaTestClock(int64_t MS) {
    MediaTestClockMS.fetch_add(MS);
}

// ---------------------------------------------------------------------------

void TMediaFakeMixer::SetStatus(TMediaStatus Value) {
    FRequested = Value;
    // A failed start shows as a gap between the two states: with FFailStart set, a request for
    // msPlaying leaves FRequested at msPlaying and FActual at msStopped. Other requests take
    // effect as usual.
    FActual = (Value == msPlaying && FFailStart) ? msStopped : Value;
    if (FCalls)
        FCalls->append(QStringLiteral("mixer:") + MediaFakeStatusName(Value));
}

// Logs the position, unlike the other fakes, which store it silently.
void TMediaFakeMixer::SetPlayPosition(int64_t Position) {
    FPosition = Position;
    if (FCalls)
        FCalls->append(QStringLiteral("mixer:at %1").arg(Position));
}

void TMediaFakeMixer::IdleAction(int64_t) {
    if (FCalls)
        FCalls->append(QStringLiteral("mixer:idle"));
}

void TMediaFakeQuovanta::IdleAction(QObject*, int64_t) {
    if (FCalls)
        FCalls->append(QStringLiteral("quovanta:idle"));
}

void TMediaFakeDVex::IdleAction(QObject*, int64_t) {
    if (FCalls)
        FCalls->append(QStringLiteral("dvex:idle"));
}

void TMediaFakeDMX::IdleAction(QObject*, int64_t) {
    if (FCalls)
        FCalls->append(QStringLiteral("dmx:idle"));
}

void TMediaFakeQuovanta::SetStatus(TMediaStatus Value) {
    FStatus = Value;
    if (FCalls)
        FCalls->append(QStringLiteral("quovanta:") + MediaFakeStatusName(Value));
}

TMediaQuovantaObjectDevice* TMediaFakeQuovanta::ObjectDevice(int32_t Address) {
    // Uses find, as operator[] would add an empty entry for an address that was merely asked
    // about.
    auto it = FObjects.find(Address);
    return it == FObjects.end() ? nullptr : it->second.get();
}

TMediaQuovantaModifierDevice* TMediaFakeQuovanta::ModifierDevice(int32_t Address) {
    auto it = FModifiers.find(Address);
    return it == FModifiers.end() ? nullptr : it->second.get();
}

TMediaQuovantaDevice* TMediaFakeQuovanta::SceneDevice(int32_t Address) {
    auto it = FScenes.find(Address);
    // The fake device has both an object and a modifier base; the cast picks the object side for
    // the conversion to TMediaQuovantaDevice.
    return it == FScenes.end() ? nullptr : static_cast<TMediaQuovantaObjectDevice*>(it->second.get());
}

void TMediaFakeDirectSound::IdleAction(QObject*, int64_t) {
    if (FCalls)
        FCalls->append(QStringLiteral("directsound:idle"));
}

std::unique_ptr<TMediaDirectSoundManager> TMediaFakeFactory::CreateDirectSoundManager() {
    auto ds = std::make_unique<TMediaFakeDirectSound>();
    ds->FCalls = &Calls;
    // The raw pointer is taken before ownership leaves, and is valid as long as the new owner
    // keeps the fake.
    DirectSound = ds.get();
    return ds;
}

std::unique_ptr<TMediaWaveMixer> TMediaFakeFactory::CreateWaveMixer(TMediaDirectSoundManager*) {
    if (!WithMixer)
        return nullptr;
    auto mixer = std::make_unique<TMediaFakeMixer>();
    mixer->FCalls = &Calls;
    Mixer = mixer.get();
    return mixer;
}

std::unique_ptr<TMediaDVexManager> TMediaFakeFactory::CreateDVexManager() {
    auto dvex = std::make_unique<TMediaFakeDVex>();
    dvex->FCalls = &Calls;
    DVex = dvex.get();
    return dvex;
}

std::unique_ptr<TMediaOwnedManager> TMediaFakeFactory::CreateDMXManager() {
    auto dmx = std::make_unique<TMediaFakeDMX>();
    dmx->FCalls = &Calls;
    DMX = dmx.get();
    return dmx;
}

std::unique_ptr<TMediaQuovantaManager> TMediaFakeFactory::CreateQuovantaManager() {
    if (!WithQuovanta)
        return nullptr;
    auto q = std::make_unique<TMediaFakeQuovanta>();
    q->FCalls = &Calls;
    Quovanta = q.get();
    return q;
}

// ---------------------------------------------------------------------------

void TMediaFakeHost::DoIdleActionSynchronized() {
    // Logged before the callback runs, so "host:pass" precedes whatever the callback logs.
    if (FCalls)
        FCalls->append(QStringLiteral("host:pass"));
    if (FOnIdleActionSynchronized)
        FOnIdleActionSynchronized();
}

int64_t TMediaFakeHost::CalcTimeUntilNextLoopVideoEndsMS(int32_t PlayerAddress) {
    FLoopVideoAskedAddress = PlayerAddress;
    return FLoopVideoEnd;
}

void TMediaFakeHost::VideoIdleAction(QObject*, int64_t) {
    if (FCalls)
        FCalls->append(QStringLiteral("video:idle"));
}

// Notes every request, then has three outcomes: refused (false, class unchanged), ignored (true,
// class unchanged) or applied (true, class changed). Refusing wins if both flags are set.
bool TMediaFakeHost::SetProcessPriorityClass(TProcessPriorityClass Value) {
    FPriorityRequests.append(Value);
    if (FRefusePriority)
        return false;
    if (!FIgnorePriority)
        FPriority = Value;
    return true;
}

// ---------------------------------------------------------------------------

TMediaFlagsScope::TMediaFlagsScope()
    : FTerminating(ApplicationTerminating.load()), FInactive(ApplicationInactive.load()),
      FStartupFinished(StartupFinished.load()) {}

TMediaFlagsScope::~TMediaFlagsScope() {
    ApplicationTerminating.store(FTerminating);
    ApplicationInactive.store(FInactive);
    StartupFinished.store(FStartupFinished);
}

void MediaManagerTest::SetUp() {
    // Must come before the stores below, or TearDown would restore the test's values instead of
    // the earlier ones.
    Flags = std::make_unique<TMediaFlagsScope>();
    ApplicationTerminating.store(false);
    ApplicationInactive.store(false);
    StartupFinished.store(true);
    SetMediaTestClock(100'000);
    Host.FCalls = &Factory.Calls;
    SetMediaManagerHost(&Host);
    CreateManager();
    AssignTimeline();
    // Drops what creation and timeline assignment logged, so a test starts with an empty log.
    Factory.Calls.clear();
}

// A test can change the factory's switches and call this again; the new manager then needs
// AssignTimeline once more.
void MediaManagerTest::CreateManager() {
    TGlobalMediaManagerOptions options;
    options.Factory = &Factory;
    options.Clock = &MediaTestClock;
    options.StartWorkerThread = false;
    Manager = std::make_unique<TGlobalMediaManager>(true, options);
    Mixer = Factory.Mixer;
    Quovanta = Factory.Quovanta;
}

// The manager goes first, while its host is still set and the flags still hold the test's values.
void MediaManagerTest::TearDown() {
    Manager.reset();
    SetMediaManagerHost(nullptr);
    Flags.reset();
}

} // namespace marlith::test
