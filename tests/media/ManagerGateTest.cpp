/*
 * Checks how the streaming media manager spaces out graph builds, lends capture devices, keeps
 * track of media descriptions and reads its lists and default codecs at startup. The ManagerGate
 * tests each get a new manager that shares the fake environment Env with the test: the test sets
 * its values there and reads back the clock and the recorded sleeps, so waiting is measured in the
 * fake's time. The ManagerStartup tests build their managers themselves, because files and
 * settings must be in place before the constructor runs.
 */
#include "MediaTestSupport.h"

#include "core/Global_Settings.h"
#include "core/Globale_Definitionen.h"
#include "media/Global_streamingMEDIAObjectsManager.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>
#include <new>

using namespace marlith;
using namespace marlith::test;

// The fixture lives outside the anonymous namespace (unity build, test
// classes derive from it).
struct ManagerGate : ::testing::Test {
    std::shared_ptr<TFakeMediaEnvironment> Env = std::make_shared<TFakeMediaEnvironment>();
    std::unique_ptr<TGlobal_streamingMEDIAObjectsManager> Manager;

    void SetUp() override {
        Manager = std::make_unique<TGlobal_streamingMEDIAObjectsManager>(std::make_unique<TFakeFilterCatalogue>(), Env);
    }
};

namespace {

// Replaces the whole file and writes the bytes unchanged, so the \r\n and single-byte characters
// of the callers arrive as given. The file is closed on return, before a manager reads it. A
// failed open ends only this helper, not the calling test.
void GateWriteFile(const QString& Name, const QByteArray& Data) {
    QDir().mkpath(QFileInfo(Name).absolutePath());
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Data);
}

} // namespace

// Entering costs no time, even while another entry is open. The wait comes on leaving, once per
// leave, and its length is the environment's sleep setting.
TEST_F(ManagerGate, EntrantsPassAtOnceAndEachLeaveSpacesTheNextBuild) {
    const int64_t start = Env->FNow;
    Manager->EnterSerialBuildRenderGraph_CS();
    Manager->EnterSerialBuildRenderGraph_CS();
    EXPECT_EQ(Env->FNow, start);
    Manager->LeaveSerialBuildRenderGraph_CS();
    Manager->LeaveSerialBuildRenderGraph_CS();
    EXPECT_EQ(Env->FSleeps, (std::vector<int32_t>{100, 100}));

    // The gate is open again for the next first entrant.
    const int64_t again = Env->FNow;
    // This entry stays open during the loop below, whose own pairs nest inside it, and is closed
    // by the last leave of the test.
    Manager->EnterSerialBuildRenderGraph_CS();
    EXPECT_EQ(Env->FNow, again);

    struct TCase {
        int32_t Setting;
        bool Loading;
        bool Sleeps;
    };
    // A setting of -1 turns the wait off, and so does loading, even with 250 set. A setting of 0
    // still makes a sleep call, with 0.
    for (const TCase& c : {TCase{-1, false, false}, TCase{250, true, false}, TCase{0, false, true}, TCase{1000, false, true}}) {
        Env->FSleeps.clear();
        Env->FSleepSetting = c.Setting;
        Env->FLoading = c.Loading;
        Manager->EnterSerialBuildRenderGraph_CS();
        Manager->LeaveSerialBuildRenderGraph_CS();
        EXPECT_EQ(Env->FSleeps, c.Sleeps ? std::vector<int32_t>{c.Setting} : std::vector<int32_t>{})
            << c.Setting << (c.Loading ? " loading" : "");
    }
    Manager->LeaveSerialBuildRenderGraph_CS();
}

TEST_F(ManagerGate, ClaimedCaptureDeviceIsRefusedOrGrantedAfterRelease) {
    const QString cam = QStringLiteral("USB Camera");
    EXPECT_TRUE(Manager->CurrentlyUsedCaptureDevList_WaitForAndAdd(cam, 1000));

    // Still claimed after 1000 ms: refused (names compare ignoring case).
    const int64_t start = Env->FNow;
    EXPECT_FALSE(Manager->CurrentlyUsedCaptureDevList_WaitForAndAdd(QStringLiteral("usb camera"), 1000));
    // The refusal comes only after the full timeout, and at most 500 ms late.
    EXPECT_GE(Env->FNow - start, 1000);
    EXPECT_LE(Env->FNow - start, 1500);

    // Released 700 ms into the wait: granted within 500 ms of the release.
    const int64_t waitStart = Env->FNow;
    int64_t releasedAt = 0;
    // Runs after the fake's waits and plays the part of another user giving the camera back.
    // releasedAt doubles as the flag that lets this happen only once.
    Env->FAfterWait = [&] {
        if (!releasedAt && Env->FNow - waitStart >= 700) {
            releasedAt = Env->FNow;
            Manager->CurrentlyUsedCaptureDevList_Remove(cam);
        }
    };
    EXPECT_TRUE(Manager->CurrentlyUsedCaptureDevList_WaitForAndAdd(cam, 5000));
    // Still 0 would mean that the claim was granted without any release.
    ASSERT_GT(releasedAt, 0);
    EXPECT_LE(Env->FNow - releasedAt, 500);
    // The hook refers to locals of this test, so it must be gone before they are.
    Env->FAfterWait = nullptr;
}

// Adding reports S_FALSE and leaves the id at 0. Removing sets the caller's id to 0, whatever it
// held, here 77.
TEST_F(ManagerGate, RunningObjectTableRegistersNothing) {
    int32_t id = 0;
    EXPECT_EQ(Manager->AddToROT(nullptr, id, QStringLiteral("graph")), S_FALSE);
    EXPECT_EQ(id, 0);
    id = 77;
    Manager->RemoveFromROT(id);
    EXPECT_EQ(id, 0);
}

// An address alone cannot identify a description, since a new one may be created where an old one
// was. The registration serial tells them apart: the same pointer counts as freed with the first
// serial and as alive with the second.
TEST_F(ManagerGate, FreedDescriptionStaysFreedWhenItsAddressIsReused) {
    // A null pointer counts as already freed.
    EXPECT_TRUE(Manager->IsAlreadyFreedStreamingMediaObject(nullptr, 0));
    // Building both descriptions in this buffer forces the same address, which the heap would not
    // guarantee. It also means that the destructors have to be called by hand.
    alignas(TFakeDescription) unsigned char storage[sizeof(TFakeDescription)];
    auto* first = new (storage) TFakeDescription();
    const uint64_t firstSerial = first->RegistrationSerial();
    EXPECT_FALSE(Manager->IsAlreadyFreedStreamingMediaObject(first, firstSerial));
    first->~TFakeDescription();
    auto* second = new (storage) TFakeDescription();
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    EXPECT_TRUE(Manager->IsAlreadyFreedStreamingMediaObject(first, firstSerial));
    EXPECT_FALSE(Manager->IsAlreadyFreedStreamingMediaObject(second, second->RegistrationSerial()));
    second->~TFakeDescription();
    EXPECT_TRUE(Manager->IsAlreadyFreedStreamingMediaObject(second, second->RegistrationSerial()));
}

TEST_F(ManagerGate, ReleasedDescriptionsAreFreedWhenAsked) {
    // The counter is static and may hold counts from other tests.
    TFakeDescription::Destroyed = 0;
    auto* kept = new TFakeDescription();
    auto* released = new TFakeDescription();
    auto* another = new TFakeDescription();
    released->FReleased = true;
    another->FReleased = true;
    // The serials are read while the objects exist, because afterwards the pointers serve only as
    // keys for the lookup.
    const uint64_t keptSerial = kept->RegistrationSerial();
    const uint64_t releasedSerial = released->RegistrationSerial();

    // Nothing is looked at until a release was announced.
    Manager->FreeReleasedStreamingMediaObjects(false);
    EXPECT_EQ(TFakeDescription::Destroyed, 0);
    // The announcement makes the next call look through the descriptions. It then frees the two
    // marked as released and leaves kept alone.
    Manager->SetNeedsCheckReleasedMediaObjects();
    Manager->FreeReleasedStreamingMediaObjects(false);
    EXPECT_EQ(TFakeDescription::Destroyed, 2);
    EXPECT_TRUE(Manager->IsAlreadyFreedStreamingMediaObject(released, releasedSerial));
    EXPECT_FALSE(Manager->IsAlreadyFreedStreamingMediaObject(kept, keptSerial));

    // The manager's end frees every description still registered.
    Manager.reset();
    EXPECT_EQ(TFakeDescription::Destroyed, 3);
}

TEST(ManagerStartup, ConfigurationFolderListOfUnusedFiltersWins) {
    const QString programFolder = TestHome() + QStringLiteral("/program");
    // Moves the program folder into the test's home. The paths below are worked out after this, or
    // they would point at the real folder.
    SetProgramFileForTesting(programFolder + QStringLiteral("/marlith2"));
    const QString old = Path_Program() + QStringLiteral("/Unused_Codecs.txt");
    const QString configured = Path_Configuration() + QStringLiteral("/Unused_Codecs.txt");
    ASSERT_EQ(Path_Program(), programFolder);

    struct TCase {
        const char* Name;
        bool InConfig;
        QStringList Expected;
        bool OldStays;
    };
    // The first list shows what reading does to the names: they come out sorted, "config filter"
    // is dropped as a repeat of "Config Filter", and the byte C4 is read as one character, the A
    // umlaut. In the second case the list beside the program is used, and that file is gone
    // afterwards.
    const TCase cases[] = {
        {"both", true, {QStringLiteral("Config Filter"), QStringLiteral("\u00c4 Filter")}, true},
        {"only beside the program", false, {QStringLiteral("Old Filter")}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Clears what an earlier case left, since a configured list would win over the old one
        // again.
        QFile::remove(configured);
        GateWriteFile(old, "Old Filter\r\n");
        if (c.InConfig)
            GateWriteFile(configured, "\xc4 Filter\r\nConfig Filter\r\nconfig filter\r\n");
        // A valid filter cache: the start does not probe the catalogue, whose
        // elements cannot be made and would join the list.
        GateWriteFile(Path_Configuration() + QStringLiteral("/CurrentFilters.txt"), "alpha\r\nbeta\r\ngamma\r\n");
        GateWriteFile(Path_Configuration() + QStringLiteral("/CurrentSources.txt"), "");
        GateWriteFile(Path_Configuration() + QStringLiteral("/CurrentSplitters.txt"), "");
        // The lists are read during construction, so all files are written before this.
        TGlobal_streamingMEDIAObjectsManager m(std::make_unique<TFakeFilterCatalogue>(),
                                               std::make_shared<TFakeMediaEnvironment>());
        EXPECT_EQ(m.UnusedFilters(), c.Expected);
        EXPECT_EQ(QFile::exists(old), c.OldStays);
        EXPECT_FALSE(m.IsNotForbiddenFilter(c.Expected.first(), false));
        EXPECT_TRUE(m.IsNotForbiddenFilter(QStringLiteral("alpha"), false));
    }
    // The program path is global to the process, so the override is taken back for the tests that
    // follow.
    SetProgramFileForTesting(QString());
}

// Both names are in the catalogue, but their elements cannot be made, so the defaults end up
// empty, and the save at shutdown replaces the stored names with empty ones.
TEST(ManagerStartup, UnknownDefaultCodecIsSavedEmpty) {
    GlobalSettings_WriteString(QLatin1String(GlobalSettingsSection), QStringLiteral("Default_VideoCodec"),
                               QStringLiteral("beta"));
    GlobalSettings_WriteString(QLatin1String(GlobalSettingsSection), QStringLiteral("Default_AudioCodec"),
                               QStringLiteral("gamma"));
    TGlobal_streamingMEDIAObjectsManager m(std::make_unique<TFakeFilterCatalogue>(),
                                           std::make_shared<TFakeMediaEnvironment>());
    // The fake catalogue makes no elements: a name is found but not created.
    EXPECT_EQ(m.Default_VideoCodecName(), QString());
    // An unknown name is refused and leaves the default empty, with no category.
    EXPECT_FALSE(m.SetDefault_VideoCodec(QStringLiteral("no such codec")));
    EXPECT_EQ(m.Default_VideoCodec()->FilterName(), QString());
    EXPECT_EQ(m.Default_VideoCodec()->CategoryIndex(), -1);
    m.BeforeShutDown();
    // The fallback "<missing>" separates a key saved as empty from one that is not there.
    EXPECT_EQ(GlobalSettings_ReadString(QLatin1String(GlobalSettingsSection), QStringLiteral("Default_VideoCodec"),
                                        QStringLiteral("<missing>")),
              QString());
    EXPECT_EQ(GlobalSettings_ReadString(QLatin1String(GlobalSettingsSection), QStringLiteral("Default_AudioCodec"),
                                        QStringLiteral("<missing>")),
              QString());
}
