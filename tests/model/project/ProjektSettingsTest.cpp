// Project settings: reading the stored values, comparing, activating into the
// media manager and its managers, and the values shared by every project.

#include "model/ProjektFakes.h"
#include "core/Datei_SectionItem.h"
#include "core/Global_Settings.h"
#include "support/TestEnv.h"

#include <QFile>
#include <atomic>
#include <optional>
#include <thread>

using namespace marlith;
using namespace marlith::test;

// A mixer that keeps the settings it is given and stores one key of its own.
class TSettingsFakeMixer final : public TMediaWaveMixer, public TWaveMixerSettingsExchange {
public:
    // Fixed answers describe an enabled, stopped mixer at position 0, and the setters drop what
    // they are given. The settings below are therefore the only state a test can change or observe
    // here.
    bool Enabled() const override { return true; }
    TMediaStatus RequestedStatus() const override { return msStopped; }
    TMediaStatus ActualStatus() const override { return msStopped; }
    void SetStatus(TMediaStatus) override {}
    int64_t GetPlayPosition() override { return 0; }
    void SetPlayPosition(int64_t) override {}
    int64_t UpdatePlayposition() override { return 0; }
    double PlaybackRate() const override { return 1.0; }
    void SetPlaybackRate(double) override {}
    int32_t Volume() const override { return 100; }
    void SetVolume(int32_t) override {}
    int32_t SampleRate() const override { return 48000; }
    void ForceStreamsUpdate() override {}
    void ReleaseSoundDevices() override {}
    QString GetInformations() override { return QStringLiteral("Errors: 0"); }

    TWaveMixerSettings GetSettings() const override { return FSettings; }
    // Counts each call besides keeping the value, even when the new settings equal the old ones. A
    // test can so tell a second push of the same settings from no push at all.
    void SetSettings(const TWaveMixerSettings& Value) override {
        FSettings = Value;
        ++FSets;
    }
    // Writes its key into a section of its own, apart from "GlobalMediaManager". The test of the
    // shared values looks for this section name to check the order in the project file.
    void SaveValues(TSectionItemDatei& F) override {
        F.WriteInteger(QStringLiteral("WaveMixer"), QStringLiteral("MainVolume"), FSettings.MainVolume);
    }
    // A missing key sets the volume to 0; the volume held before is not kept.
    void LoadValues(TSectionItemDatei& F) override {
        FSettings.MainVolume =
            static_cast<int32_t>(F.ReadInteger(QStringLiteral("WaveMixer"), QStringLiteral("MainVolume"), 0));
    }

    TWaveMixerSettings FSettings;
    int FSets = 0;
};

// Hands a fake mixer to whoever calls CreateWaveMixer and remembers its address, so that a test
// can look into the mixer the media manager really uses. Ownership goes to the caller with the
// unique_ptr. Mixer is a plain observer: null until the first creation, then valid only as long as
// the owner keeps that mixer, and overwritten by a further creation.
class TSettingsFakeFactory final : public TMediaManagerFactory {
public:
    std::unique_ptr<TMediaWaveMixer> CreateWaveMixer(TMediaDirectSoundManager*) override {
        auto mixer = std::make_unique<TSettingsFakeMixer>();
        Mixer = mixer.get();
        return mixer;
    }
    TSettingsFakeMixer* Mixer = nullptr;
};

class ProjektSettingsTest : public TProjektTest {
protected:
    // Replaces the media manager with one that gets its mixer from Factory. The order matters: the
    // global pointer is cleared before the old manager is destroyed and set again only once the
    // new one is complete, so it never points at a dead object. Without the worker thread, nothing
    // the manager would do there can run between a test's steps.
    void SetUp() override {
        TProjektTest::SetUp();
        SetGlobalMediaManager(nullptr);
        Media.reset();
        TGlobalMediaManagerOptions options;
        options.StartWorkerThread = false;
        options.Factory = &Factory;
        Media = std::make_unique<TGlobalMediaManager>(false, options);
        SetGlobalMediaManager(Media.get());
    }

    // A project file holding Keys in "GlobalMediaManager", read back with
    // the layout version Version.
    void LoadFrom(TProjektSettingsClass& Settings, const QList<QPair<QString, QString>>& Keys,
                  double Version) {
        // The header entry gives the file content even when Keys is empty. Its version text "x" is
        // no number; the layout version under test is set through Version_Merker after
        // PrepareReading and before LoadValues, which depends on it. Writing ends with pdmIdle
        // before a second object opens the same path. A failing ASSERT_TRUE leaves only this
        // helper, so the calling test goes on with Settings not loaded.
        const QString file = Folder(QStringLiteral("settings")) + QStringLiteral("/Keys.mp");
        TSectionItemDatei out;
        out.SetDateiName(file);
        out.SetMode(pdmWriting);
        out.WriteString(QStringLiteral("Header"), QStringLiteral("Version"), QStringLiteral("x"));
        for (const auto& k : Keys)
            out.WriteString(QStringLiteral("GlobalMediaManager"), k.first, k.second);
        out.SetMode(pdmIdle);
        TSectionItemDatei in;
        in.SetDateiName(file);
        ASSERT_TRUE(in.PrepareReading());
        in.Version_Merker = Version;
        Settings.LoadValues(in);
    }

    TSettingsFakeFactory Factory;
};

// The playback range has to include 0 to 1: a stored minimum of 0.5 is lowered to 0 and a stored
// maximum of 0.8 raised to 1, while -2 and 4 pass unchanged. Grid lengths count 10,000,000 units
// to the second, so the stored 50,000,000 is 5 s; it is honoured from layout 4.91 on and replaced
// by 1 s in a 4.90 file. Sync mode 7 falls back to the sound card, like a missing key.
TEST_F(ProjektSettingsTest, StoredValuesAreReadWithTheirDefaultsAndLimits) {
    struct TCase {
        const char* What;
        QList<QPair<QString, QString>> Keys;
        double Version;
        double Min, Max, Grid;
        TSyncMode Sync;
    };
    const TCase cases[] = {
        {"nothing stored", {}, 5.30, 0.0, 2.0, 10000000.0, SyncTo_SoundCard},
        {"minimum above 0 and maximum below 1",
         {{QStringLiteral("Playbackrate_Min"), QStringLiteral("0.5")},
          {QStringLiteral("Playbackrate_Max"), QStringLiteral("0.8")}},
         5.30,
         0.0,
         1.0,
         10000000.0,
         SyncTo_SoundCard},
        {"values in range",
         {{QStringLiteral("Playbackrate_Min"), QStringLiteral("-2")},
          {QStringLiteral("Playbackrate_Max"), QStringLiteral("4")},
          {QStringLiteral("Syncmode"), QStringLiteral("1")},
          {QStringLiteral("Grid_Length"), QStringLiteral("50000000")}},
         5.30,
         -2.0,
         4.0,
         50000000.0,
         SyncTo_PCClock},
        {"grid of a 4.90 file is 1 s",
         {{QStringLiteral("Grid_Length"), QStringLiteral("50000000")}},
         4.90,
         0.0,
         2.0,
         10000000.0,
         SyncTo_SoundCard},
        {"grid of a 4.91 file is kept",
         {{QStringLiteral("Grid_Length"), QStringLiteral("50000000")}},
         4.91,
         0.0,
         2.0,
         50000000.0,
         SyncTo_SoundCard},
        {"unknown sync mode",
         {{QStringLiteral("Syncmode"), QStringLiteral("7")}},
         5.30,
         0.0,
         2.0,
         10000000.0,
         SyncTo_SoundCard},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // A new object for each case: some missing keys leave the current value alone, so a reused
        // object could carry a value over from the case before.
        TProjektSettingsClass settings;
        LoadFrom(settings, c.Keys, c.Version);
        EXPECT_DOUBLE_EQ(settings.ProjectSettings.Playbackrate_Min, c.Min);
        EXPECT_DOUBLE_EQ(settings.ProjectSettings.Playbackrate_Max, c.Max);
        EXPECT_DOUBLE_EQ(settings.ProjectSettings.Grid_Length, c.Grid);
        EXPECT_EQ(settings.ProjectSettings.SyncMode, c.Sync);
        EXPECT_DOUBLE_EQ(settings.ProjectSettings.YFine_Multiplikator, 0.1)
            << "missing keys keep the current value";
    }
}

TEST_F(ProjektSettingsTest, AShowsTextsRunSystemCommandsOnlyWhenItsFileSaysSo) {
    for (const bool stored : {false, true}) {
        TProjektSettingsClass settings;
        // Switched on beforehand so that the case without the key proves something: loading has to
        // turn the permission off actively. This key must not follow the rule of
        // YFine_Multiplikator, where a missing key keeps the current value; otherwise a file that
        // says nothing would inherit the permission.
        settings.ProjectSettings.AllowSystemCommands_ControlTrack = true;
        if (stored)
            LoadFrom(settings, {{QStringLiteral("AllowSystemCommands_ControlTrack"), QStringLiteral("1")}},
                     5.30);
        else
            LoadFrom(settings, {}, 5.30);
        EXPECT_EQ(settings.ProjectSettings.AllowSystemCommands_ControlTrack, stored);
    }
}

// Each case copies base, makes one change and compares. Names differing only in letter case and
// the sample format do not count as a difference; a volume, the grid, the control manager's switch
// or a single object device setting does.
TEST_F(ProjektSettingsTest, SameDataAsComparesWhatTheSettingsMeanForPlayback) {
    struct TCase {
        const char* What;
        std::function<void(TProjektSettingsClass&)> Change;
        bool Same;
    };
    const TCase cases[] = {
        {"a copy", [](TProjektSettingsClass&) {}, true},
        {"track name in other letter case",
         [](TProjektSettingsClass& S) {
             // Differs from base's "Drums" at the same index in letter case only, so a
             // case-sensitive comparison would fail here.
             S.WaveMixerSettings.TrackData[3].TrackName = QStringLiteral("DRUMS");
         },
         true},
        {"sample format", [](TProjektSettingsClass& S) { S.WaveMixerSettings.BitsPerSampleFormat = 3; },
         true},
        {"track volume", [](TProjektSettingsClass& S) { S.WaveMixerSettings.TrackData[3].Volume = 11; },
         false},
        {"grid", [](TProjektSettingsClass& S) { S.ProjectSettings.Grid_Length = 1.0; }, false},
        {"control manager", [](TProjektSettingsClass& S) { S.ControlManagerSettings.Enabled = true; }, false},
        {"object device name in other letter case",
         [](TProjektSettingsClass& S) {
             // The manager settings are changed in a local copy and handed back through the
             // setter; changing q alone would leave S as it was and the case would test nothing.
             TQuovantaManagerSettings q = S.QuovantaManagerSettings();
             q.ObjectDeviceCustomSettings[299].DevName = QStringLiteral("BEAMER");
             S.SetQuovantaManagerSettings(q);
         },
         true},
        {"object device setting",
         [](TProjektSettingsClass& S) {
             TQuovantaManagerSettings q = S.QuovantaManagerSettings();
             q.ObjectDeviceSettings[42] = 1;
             S.SetQuovantaManagerSettings(q);
         },
         false},
    };
    TProjektSettingsClass base;
    // The names have to be set before the copies are made, since the letter-case entries above
    // rely on "Drums" at index 3 and "Beamer" at index 299.
    base.WaveMixerSettings.TrackData[3].TrackName = QStringLiteral("Drums");
    TQuovantaManagerSettings q = base.QuovantaManagerSettings();
    q.ObjectDeviceCustomSettings[299].DevName = QStringLiteral("Beamer");
    base.SetQuovantaManagerSettings(q);
    // A null pointer is accepted and counts as different data.
    EXPECT_FALSE(base.SameDataAs(nullptr));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TProjektSettingsClass other;
        other.CopyDataFrom(base);
        c.Change(other);
        EXPECT_EQ(other.SameDataAs(&base), c.Same);
    }
}

TEST_F(ProjektSettingsTest, AnActivationWithoutThePlaybackLockFailsAndIsTriedAgain) {
    // A short patience lets Activate give up while the other thread still holds the lock. That
    // thread waits for release, which is set only after Activate has returned.
    SetPlaybackLockPatienceForTesting(5);
    auto p = NewProjekt(QStringLiteral("/shows/Locked.mp"), Timeline);
    TProjektSettingsClass& s = *Timeline.FSettings;
    s.WaveMixerSettings.MainVolume = 55;
    // Another thread has suspended device updates and so holds the lock.
    std::atomic<bool> holding{false};
    // Together with holding this fixes the order: the lock is taken, the activation fails, the
    // lock is given back. No step relies on timing.
    std::atomic<bool> release{false};
    std::thread other([&] {
        // Suspending and resuming happen in the same thread. The holding flag is raised only after
        // the suspension, so the main thread cannot reach Activate while the lock is still free.
        Media->SetUpdateDevices(false);
        holding.store(true);
        while (!release.load())
            std::this_thread::yield();
        Media->SetUpdateDevices(true);
    });
    while (!holding.load())
        std::this_thread::yield();
    TLogMark mark;
    // Even a forced activation needs the lock. It reports failure, and the mixer must not have
    // received the volume of 55.
    EXPECT_FALSE(s.Activate(true));
    EXPECT_TRUE(mark.Since().contains(
        QStringLiteral("Activating settings of project [/shows/Locked.mp] failed: playback lock not granted")));
    EXPECT_NE(Factory.Mixer->FSettings.MainVolume, 55);
    // The join makes sure that updates have been resumed and the thread is gone before the next
    // attempt.
    release.store(true);
    other.join();
    SetPlaybackLockPatienceForTesting(0);
    // Unforced on purpose: had the failed attempt recorded the settings as taken over, this call
    // would find nothing changed and return false.
    EXPECT_TRUE(s.Activate(false)) << "the settings are still to be taken over";
    EXPECT_EQ(Factory.Mixer->FSettings.MainVolume, 55);
    // Timeline and the media manager are used beyond this test's body while p is local to it, so
    // the links between them are cut before p goes out of scope.
    Timeline.FProjekt = nullptr;
    Media->AssignMehrSpurControl(nullptr);
}

TEST_F(ProjektSettingsTest, ActivatingPushesTheSettingsOnceAndCopyingBackMarksTheProjectDirty) {
    auto p = NewProjekt(QStringLiteral("/shows/Settings.mp"), Timeline);
    TProjektSettingsClass& s = *Timeline.FSettings;
    s.ProjectSettings.Grid_Length = 20000000.0;
    s.WaveMixerSettings.MainVolume = 77;
    // 600,000,000 units are 60 s at the grid's 10,000,000 units to the second, so the length is 3
    // minutes.
    s.ProjectLength = 3 * 600000000LL;

    TLogMark mark;
    EXPECT_TRUE(s.Activate(false));
    EXPECT_EQ(Media->MehrSpurControl(), static_cast<TMediaMehrSpurControl*>(&Timeline));
    EXPECT_DOUBLE_EQ(Media->ProjectSettingsCopy().Grid_Length, 20000000.0);
    EXPECT_EQ(Factory.Mixer->FSettings.MainVolume, 77);
    EXPECT_EQ(p->ProjektLength(), 3 * 600000000LL);
    EXPECT_TRUE(Media->GetUpdateDevices()) << "device updates resume";
    // Nothing changed since the activation above, so the unforced call returns false. Here false
    // means "nothing to do"; in the lock test it means failure, and only the log text tells the
    // two apart.
    EXPECT_FALSE(s.Activate(false));
    EXPECT_TRUE(
        mark.Since().contains(QStringLiteral("Activating settings of project [/shows/Settings.mp] unchanged: "
                                             "nothing done ;)")));
    // Has to stand before the forced activation, which is not bound to leave the count at 1. One
    // push in total shows that the second call did not reach the mixer.
    EXPECT_EQ(Factory.Mixer->FSets, 1);
    EXPECT_TRUE(s.Activate(true)) << "a forced activation always runs";

    // The values in force change elsewhere: copying them back marks the
    // project dirty only when they differ.
    p->SetFileDirty(false);
    // The mixer still holds the 77 pushed by the activation, so copying back finds no difference
    // and the project stays clean.
    s.CopyFromGMM(true);
    EXPECT_FALSE(p->FileDirty());
    // Changed directly in the fake, past the project settings, so CopyFromGMM can learn of the 12
    // only by asking the mixer.
    Factory.Mixer->FSettings.MainVolume = 12;
    s.CopyFromGMM(true);
    EXPECT_TRUE(p->FileDirty());
    EXPECT_EQ(s.WaveMixerSettings.MainVolume, 12);
    Timeline.FProjekt = nullptr;
    Media->AssignMehrSpurControl(nullptr);
}

TEST_F(ProjektSettingsTest, TheAutomaticFadeAndCommandValuesAreSharedByEveryProject) {
    const QString file = Folder(QStringLiteral("shared")) + QStringLiteral("/A.mp");
    TProjektSettingsClass first;
    first.ProjectSettings.ACC_ImageFadeTime = 4321;
    first.ProjectSettings.AFD_Volume = 100;
    {
        // The inner block ends the writer's life before the file is read back.
        TSectionItemDatei out;
        out.SetDateiName(file);
        out.SetMode(pdmWriting);
        first.SaveValues(out);
        out.SetMode(pdmIdle);
    }
    // The project file keeps the project values only; the mixer its own key.
    const QList<TFileSection> sections = ReadFileSections(file);
    // The fade time was set to 4321 before saving, yet nothing may appear under its key in the
    // project file.
    EXPECT_EQ(
        SectionValue(sections, QStringLiteral("GlobalMediaManager"), QStringLiteral("ACC_ImageFadeTime")),
        QString());
    EXPECT_EQ(
        SectionValue(sections, QStringLiteral("GlobalMediaManager"), QStringLiteral("Playbackrate_Max")),
        QStringLiteral("2"));
    // Index 1 is the second section. QList::value returns a default pair when the list is shorter,
    // so a missing section fails the comparison instead of reading out of range.
    EXPECT_EQ(sections.value(1).first, QStringLiteral("WaveMixer")) << "the managers' sections come first";

    TProjektSettingsClass second;
    // This object is given no file name and no keys, so the 4321 and the 100 can reach second only
    // through the values shared outside the project file.
    TSectionItemDatei empty;
    second.LoadValues(empty);
    EXPECT_EQ(second.ProjectSettings.ACC_ImageFadeTime, 4321);
    EXPECT_EQ(second.ProjectSettings.AFD_Volume, 100);
    // Reads the shared store directly. With 0 as the fallback, 4321 shows that the key is really
    // stored there.
    EXPECT_EQ(GlobalSettings_ReadInteger(QStringLiteral("GlobalMediaManager"),
                                         QStringLiteral("ACC_ImageFadeTime"), 0),
              4321);
}
