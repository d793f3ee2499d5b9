// The program-wide playback settings, the system check, the waveform-cache
// drives, the grid and fine steps and the address statistics.

#include "core/CoreLogCapture.h"
#include "core/Datei_SectionItem.h"
#include "core/Global_Settings.h"
#include "core/ZRLIniFile.h"
#include "model/MediaManagerFakes.h"
#include "model/ModelFakes.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace marlith;
using namespace marlith::test;

namespace {

// Writes the global settings file as an earlier run left it and opens it.
void MediaWriteSettingsFile(int SoftwareVersion, const QString& MediaKeys) {
    // The settings are closed before their file is replaced and opened again at the end, so the
    // values come from the new text and not from what was loaded earlier.
    GlobalSettings_Close();
    const QString name = GlobalSettings_FileName();
    QDir().mkpath(QFileInfo(name).absolutePath());
    QFile file(name);
    // A failed assertion leaves just this helper; the calling test runs on with the settings
    // closed.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QString text = QStringLiteral("[Global Settings]\r\nSoftware-Version=%1\r\n").arg(SoftwareVersion);
    text += QStringLiteral("[GlobalMediamanager_Settings]\r\n") + MediaKeys;
    file.write(text.toLatin1());
    file.close();
    GlobalSettings_Open(true);
}

// Adds the cleanup of the global settings file to the media manager fixture, since the tests here
// write to it.
class MediaSettings : public MediaManagerTest {
protected:
    void TearDown() override {
        // The manager goes first, while the settings are still open. After that the file is
        // removed, so that keys stored by one test do not reach the next.
        MediaManagerTest::TearDown();
        GlobalSettings_Close();
        QFile::remove(GlobalSettings_FileName());
        GlobalSettings_Close();
    }
};

// Out-of-range numbers are pulled to the nearest limit instead of being refused: 300 becomes 255
// for a transparency byte, and the two intervals of 1000 and 2000 ms end at 500 and 1000. The
// negative fade start is a valid value and passes unchanged.
TEST_F(MediaSettings, LoadReadsStoredValuesThroughTheClamps) {
    MediaWriteSettingsFile(530, QStringLiteral("Undo_MaxUndo=500\r\n"
                                               "TransparencyByte_Dialogs=300\r\n"
                                               "TransparencyByte_HintWindow=200\r\n"
                                               "AutoFadeDown_FadeDownStart=-250\r\n"
                                               "ACC_FitCommandLengthToVideo=0\r\n"
                                               "ACC_FitCommandLengthToVideo_MaxLength=600000\r\n"
                                               "UpdatePlayback_FreqMS=1000\r\n"
                                               "QueueIdleAction_FreqeqncyMS=2000\r\n"
                                               "AGD_AutoCreateFor_Drive_3=1\r\n"));
    Manager->LoadSettings();
    const TGlobalMediaManagerSettings& g = Manager->GlobalSettings;
    EXPECT_EQ(g.MaxUndo, 500);
    // This value and AFD_Volume have no key in the text, so 2 and 257 are what remains without a
    // stored value.
    EXPECT_EQ(g.MaxVersions, 2);
    EXPECT_EQ(g.Transparency_Dialogs, 255);
    EXPECT_EQ(g.Transparency_HintWindow, 200);
    EXPECT_EQ(g.AFD_Volume, 257);
    EXPECT_EQ(g.AFD_FDStart, -250);
    EXPECT_FALSE(g.ACC_FitCommandLengthToVideo);
    EXPECT_EQ(g.ACC_FitCommandLengthToVideo_MaxLength, 600'000);
    EXPECT_EQ(Manager->UpdatePlayback_FreqeqncyMS(), 500);
    EXPECT_EQ(Manager->QueueIdleAction_FreqeqncyMS(), 1000);
    Manager->DrivesList_Update();
    // Drive flags count from A: as 0, so the stored flag 3 is the one for D:.
    EXPECT_TRUE(Manager->AudioGraphicData_AllowedDrive(QStringLiteral("D:")));
}

// The media section is present but empty. A new manager is built after the file is written, so the
// values checked are those of a start without any stored key.
TEST_F(MediaSettings, AMissingPlaybackUpdateIntervalGivesTheClampedInitialValue) {
    MediaWriteSettingsFile(530, QString());
    CreateManager();
    EXPECT_EQ(Manager->UpdatePlayback_FreqeqncyMS(), 10);
    EXPECT_EQ(Manager->QueueIdleAction_FreqeqncyMS(), 1);
    EXPECT_EQ(Manager->GlobalSettings.MaxUndo, 2000);
}

// With version 470 in the file the stored numbers are not used at all: 500 and 5 give way to fixed
// replacements. The same undo key under version 530 is kept, as the load test shows, so the choice
// depends on the version and not on the value.
TEST_F(MediaSettings, SettingsOfOlderVersionsAreReplaced) {
    MediaWriteSettingsFile(470,
                           QStringLiteral("Undo_MaxUndo=500\r\nACC_FitCommandLengthToVideo_MaxLength=5\r\n"));
    CreateManager();
    EXPECT_EQ(Manager->GlobalSettings.MaxUndo, 100'000);
    EXPECT_EQ(Manager->GlobalSettings.ACC_FitCommandLengthToVideo_MaxLength, 36'000'000);
}

// The media section starts out empty, so the order in which its keys are read back is the order in
// which they were written. A key added to the settings must be added to the expected list at the
// same place.
TEST_F(MediaSettings, SaveWritesEveryKeyInItsOrder) {
    MediaWriteSettingsFile(530, QString());
    Manager->GlobalSettings.MaxUndo = 123;
    // 2 to the power of 40 does not fit in 32 bits, and its low 32 bits are all zero. Plain
    // cutting would store 0, whereas the save is expected to stop at 2147483647.
    Manager->GlobalSettings.ACC_FitCommandLengthToVideo_MaxLength = int64_t{1} << 40;
    Manager->SetQueueIdleAction_FreqeqncyMS(40);
    Manager->AudioGraphicData_AllowedDriveSet(23, true);
    Manager->SaveSettings();
    // Closed before the file is read, because the check goes through an ini object of its own that
    // sees only what has reached the disk.
    GlobalSettings_Close();
    TZRLIniFile ini(GlobalSettings_FileName());
    const QString s = QStringLiteral("GlobalMediamanager_Settings");
    const QStringList keys = ini.ReadSection(s);
    QStringList expected = {QStringLiteral("Undo_MaxUndo"),
                            QStringLiteral("Version_MaxVersion"),
                            QStringLiteral("AutoFadeDown_VolumeLevel"),
                            QStringLiteral("AutoFadeDown_FadeDownStart"),
                            QStringLiteral("AutoFadeDown_FadeDownEnd"),
                            QStringLiteral("AutoFadeDown_FadeUpStart"),
                            QStringLiteral("AutoFadeDown_FadeUpEnd"),
                            QStringLiteral("TransparencyByte_Dialogs"),
                            QStringLiteral("TransparencyByte_HintWindow"),
                            QStringLiteral("ACC_ImageFadeTime"),
                            QStringLiteral("ACC_ImageShowTime"),
                            QStringLiteral("ACC_FitCommandLengthToVideo"),
                            QStringLiteral("ACC_FitCommandLengthToVideo_MaxLength"),
                            QStringLiteral("UpdatePlayback_FreqMS"),
                            QStringLiteral("QueueIdleAction_FreqeqncyMS")};
    // 24 flags, numbered 0 to 23, cover A: to X:. The flag 23 set above is the last of them.
    for (int i = 0; i < 24; ++i)
        expected.append(QStringLiteral("AGD_AutoCreateFor_Drive_") + QString::number(i));
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("Undo_MaxUndo"), 0), 123);
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("ACC_FitCommandLengthToVideo_MaxLength"), 0), 2147483647)
        << "a length beyond 32 bits is stored as the largest it can hold";
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("QueueIdleAction_FreqeqncyMS"), 0), 40);
    EXPECT_TRUE(ini.ReadBool(s, QStringLiteral("AGD_AutoCreateFor_Drive_23"), false));
}

// ---------------------------------------------------------------------------
// System check

TEST(MediaSystemCheck, AnUnusableSystemShowsItsMessageAndEnds) {
    // The log capture must exist before the check runs, since the messages are looked up in it
    // afterwards.
    TLogCapture log;
    int halts = 0;
    TSystemCheckProbes probes;
    probes.ProbeOpenGL = [](QString& Error) {
        Error = QStringLiteral("no EGL display");
        return false;
    };
    probes.ProbeAudioDevices = [] { return QStringList{QStringLiteral("HDA Intel PCH")}; };
    // Counts the halts in place of ending the process, which would take the test run with it.
    probes.Halt = [&] { ++halts; };
    SetSystemCheckProbesForTesting(&probes);
    // With false the check reports the failure and returns. With true it also halts, which is why
    // the count moves from 0 to 1 between the two calls.
    EXPECT_FALSE(TGlobalMediaManager::CheckSystemSettings(false));
    EXPECT_EQ(halts, 0);
    EXPECT_FALSE(TGlobalMediaManager::CheckSystemSettings(true));
    EXPECT_EQ(halts, 1);
    EXPECT_TRUE(log.Contains(QStringLiteral("OpenGL 4.5 not available: no EGL display")));
    EXPECT_TRUE(log.Contains(QStringLiteral("sound devices: HDA Intel PCH")));
    EXPECT_TRUE(log.Contains(QStringLiteral("OpenGL 4.5 must be available to run this software!")));

    // The new functions are put into the probe object that is already installed, so it needs no
    // second installation.
    probes.ProbeOpenGL = [](QString&) { return true; };
    probes.ProbeAudioDevices = [] { return QStringList(); };
    // A missing sound device is logged but does not fail the check. The halt count stays at 1 even
    // though halting is allowed in this call.
    EXPECT_TRUE(TGlobalMediaManager::CheckSystemSettings(true));
    EXPECT_EQ(halts, 1);
    EXPECT_TRUE(log.Contains(QStringLiteral("no sound devices found")));
    // The probes are a local variable, so the installed pointer has to be withdrawn before the
    // test returns.
    SetSystemCheckProbesForTesting(nullptr);
}

// The audio probe is left unset, so the check uses its own search for sound devices. That search
// is led to a temporary directory through the environment.
TEST(MediaSystemCheck, ASessionSoundServerIsASoundDevice) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QByteArray oldRuntime = qgetenv("PIPEWIRE_RUNTIME_DIR");
    const QByteArray oldRemote = qgetenv("PIPEWIRE_REMOTE");
    qputenv("PIPEWIRE_RUNTIME_DIR", runtime.path().toLocal8Bit());
    // Without a remote name PipeWire falls back to its default socket name, pipewire-0, which is
    // the name created below.
    qunsetenv("PIPEWIRE_REMOTE");
    TSystemCheckProbes probes;
    probes.ProbeOpenGL = [](QString&) { return true; };
    SetSystemCheckProbesForTesting(&probes);
    {
        TLogCapture log;
        // An ordinary empty file is enough here: the check looks for the socket's name and does
        // not need a server answering behind it.
        QFile socket(runtime.path() + QStringLiteral("/pipewire-0"));
        ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
        socket.close();
        EXPECT_TRUE(TGlobalMediaManager::CheckSystemSettings(false));
        EXPECT_TRUE(log.Contains(QStringLiteral("System check: sound devices: PipeWire sound server")));
        EXPECT_FALSE(log.Contains(QStringLiteral("no sound devices found")));
    }
    SetSystemCheckProbesForTesting(nullptr);
    // A null value means that the variable was not set before, so it is removed again and not set
    // to an empty text.
    oldRuntime.isNull() ? qunsetenv("PIPEWIRE_RUNTIME_DIR") : qputenv("PIPEWIRE_RUNTIME_DIR", oldRuntime);
    // The variable was unset above, so there is something to restore only if it had a value.
    if (!oldRemote.isNull())
        qputenv("PIPEWIRE_REMOTE", oldRemote);
}

// ---------------------------------------------------------------------------
// Drives

class TMediaFakeCheckList final : public TMediaCheckList {
public:
    // New lines arrive unchecked. Whoever fills the list must set the lines first and the checks
    // after them, or the checks are lost.
    void SetLines(const QStringList& Lines) override {
        FLines = Lines;
        FChecked = QList<bool>(Lines.size(), false);
    }
    int Count() const override { return FLines.size(); }
    // An index outside the list reads as unchecked; SetChecked, in contrast, needs a valid index.
    bool Checked(int Index) const override { return FChecked.value(Index); }
    void SetChecked(int Index, bool Value) override { FChecked[Index] = Value; }
    QStringList FLines;
    QList<bool> FChecked;
};

TEST_F(MediaSettings, DriveTextsNameTheirDrivesFlag) {
    // A fixed set of drives replaces those of the machine, so the results do not depend on where
    // the test runs.
    Manager->SetDriveSource([] {
        return std::vector<TMediaDriveInfo>{
            {QStringLiteral("C:\\"), QStringLiteral("C:\\ [System]"), dtFixed, QString()},
            {QStringLiteral("D:\\"), QStringLiteral("D:\\ [DVD]"), dtCDROM, QString()},
            {QStringLiteral("Z:\\"), QStringLiteral("Z:\\ [Share]"), dtRemote, QString()}};
    });
    // The defaults follow the drive type: C: is switched on and the CD-ROM D: stays off. Z: is off
    // for another reason, as its letter lies beyond the last flag.
    Manager->AudioGraphicData_AllowedDrive_SetToDefault();
    struct Case {
        const char* Drive;
        bool Allowed;
        bool NotCD;
    } cases[] = {
        {"C", true, true},    {"c:", true, true},  {"C:\\data\\x.wav", true, true}, {"D:", false, false},
        {"E:", false, false}, {"Z:", false, true}, {"/home/show", false, true},
    };
    // A drive may be given as a letter in either case, with a colon, or as the start of a path. E:
    // is not in the list and gets false for both questions, while a local path without a matching
    // mount point is merely not allowed.
    for (const Case& c : cases) {
        EXPECT_EQ(Manager->AudioGraphicData_AllowedDrive(QString::fromLatin1(c.Drive)), c.Allowed) << c.Drive;
        EXPECT_EQ(Manager->DriveType_Not_CD(QString::fromLatin1(c.Drive)), c.NotCD) << c.Drive;
    }
    EXPECT_FALSE(Manager->AudioGraphicData_AllowedDriveSet(QStringLiteral("Z:"), true))
        << "Y: and Z: have no flag";
    // Flags end at 23, so 24 is the first number refused.
    EXPECT_FALSE(Manager->AudioGraphicData_AllowedDriveSet(24, true));
    EXPECT_TRUE(Manager->AudioGraphicData_AllowedDriveSet(QStringLiteral("d"), true));
    // Set as "d" and read as "D:\\": both spellings lead to the same flag.
    EXPECT_TRUE(Manager->AudioGraphicData_AllowedDrive(QStringLiteral("D:\\")));

    TMediaFakeCheckList list;
    Manager->AudioGraphicData_DrivesListToCheckListBox(&list);
    ASSERT_EQ(list.Count(), 26);
    EXPECT_EQ(list.FLines.at(2), QStringLiteral("C:\\ [System]"));
    EXPECT_TRUE(list.Checked(2));
    // D: is checked because its flag was set by hand above, not by the defaults.
    EXPECT_TRUE(list.Checked(3));
    EXPECT_FALSE(list.Checked(4));
    list.SetChecked(2, false);
    list.SetChecked(25, true); // Z: has no flag
    Manager->AudioGraphicData_CheckListBoxToDrivesList(&list);
    EXPECT_FALSE(Manager->AudioGraphicData_AllowedDrive(QStringLiteral("C")));
    // Both directions accept a missing list and do nothing.
    Manager->AudioGraphicData_DrivesListToCheckListBox(nullptr);
    Manager->AudioGraphicData_CheckListBoxToDrivesList(nullptr);
}

// Mount points get drive letters, so paths and letters share the same flags. The mount points here
// overlap: "/" contains the others, and the deepest one that fits decides.
TEST_F(MediaSettings, LocalPathsNameTheDriveOfTheirMountPoint) {
    Manager->SetDriveSource([] {
        return std::vector<TMediaDriveInfo>{{QStringLiteral("/media/dvd"), QString(), dtCDROM, QString()},
                                            {QStringLiteral("/"), QStringLiteral("/ [root]"), dtFixed, QString()},
                                            {QStringLiteral("/mnt/share"), QString(), dtRemote, QString()},
                                            {QStringLiteral("D:\\"), QStringLiteral("D:\\ [Old]"), dtFixed, QString()}};
    });
    // Set after the source was replaced, because the defaults are worked out from the types of the
    // listed drives. The remote mount is allowed this time, since F: has a flag and it is no
    // CD-ROM.
    Manager->AudioGraphicData_AllowedDrive_SetToDefault();
    // "/" takes C:, D: is lettered, so "/media/dvd" is E: and "/mnt/share" F:.
    struct Case {
        const char* Path;
        bool Allowed;
        bool NotCD;
    } cases[] = {
        {"/home/show/x.wav", true, true},       {"/media/dvd/x.wav", false, false},
        {"/media/dvdx/x.wav", true, true},      {"file:///media/dvd/x.wav", false, false},
        {"/mnt/share", true, true},             {"E:", false, false},
        {"//server/share/x.wav", false, true},  {"http://host/x.wav", false, true},
    };
    // "/media/dvdx" does not belong to "/media/dvd": a match has to end at a path separator, so
    // that path falls to "/". A file URL is treated like its local path, while server and http
    // addresses have no drive and are not allowed.
    for (const Case& c : cases) {
        EXPECT_EQ(Manager->AudioGraphicData_AllowedDrive(QString::fromLatin1(c.Path)), c.Allowed) << c.Path;
        EXPECT_EQ(Manager->DriveType_Not_CD(QString::fromLatin1(c.Path)), c.NotCD) << c.Path;
    }
    // A path sets the flag of its drive as a whole; the next line reads the same flag by its
    // letter.
    EXPECT_TRUE(Manager->AudioGraphicData_AllowedDriveSet(QStringLiteral("/media/dvd/y.wav"), true));
    EXPECT_TRUE(Manager->AudioGraphicData_AllowedDrive(QStringLiteral("E")));
    // Index 2 is C:, which shows that "/" is entered in the list under the letter it was given.
    EXPECT_EQ(Manager->DrivesList().at(2).Root, QStringLiteral("C:\\"));

    // The machine's own mounted volumes: this test's home is on one of them.
    Manager->SetDriveSource(nullptr);
    // The flags still belong to the letters of the invented drives and must be worked out again
    // for the real ones.
    Manager->AudioGraphicData_AllowedDrive_SetToDefault();
    EXPECT_TRUE(Manager->AudioGraphicData_AllowedDrive(marlith::test::TestHome() + QStringLiteral("/x.wav")));
}

// ---------------------------------------------------------------------------
// Grid and fine steps

TEST_F(MediaSettings, GridAndFineStepsAreLimitedAndMarkTheProjectChanged) {
    // The rows run in order on one manager and rely on what the earlier rows left. 0.2 after 0.5
    // is limited to the same 1 and so counts as no change, and the offset -20 becomes the 0 that
    // is already there.
    struct Case {
        const char* Name;
        std::function<void()> Set;
        std::function<double()> Get;
        double Expected;
        int Changes;
    } cases[] = {
        {"grid 0.5 stores 1", [&] { Manager->SetGrid_Length(0.5); },
         [&] { return Manager->GetGrid_Length(); }, 1.0, 1},
        {"the same grid again", [&] { Manager->SetGrid_Length(0.2); },
         [&] { return Manager->GetGrid_Length(); }, 1.0, 0},
        {"grid 5 s", [&] { Manager->SetGrid_Length(5e7); }, [&] { return Manager->GetGrid_Length(); }, 5e7,
         1},
        {"negative offset stores 0", [&] { Manager->SetGrid_Offset(-20); },
         [&] { return double(Manager->GetGrid_Offset()); }, 0.0, 0},
        {"offset", [&] { Manager->SetGrid_Offset(300); }, [&] { return double(Manager->GetGrid_Offset()); },
         300.0, 1},
        {"fine 0.3 stores 1", [&] { Manager->SetXFine_Length(0.3); },
         [&] { return Manager->GetXFine_Length(); }, 1.0, 1},
        {"fine 0.4 is 1 again", [&] { Manager->SetXFine_Length(0.4); },
         [&] { return Manager->GetXFine_Length(); }, 1.0, 0},
        {"Y without limit", [&] { Manager->SetYFine_Multiplikator(-3.5); },
         [&] { return Manager->GetYFine_Multiplikator(); }, -3.5, 1},
    };
    for (const Case& c : cases) {
        // The counter is read anew for each row, so a row checks just the changes its own setter
        // reports.
        const int before = Timeline.FProjekt.FChanged;
        c.Set();
        EXPECT_DOUBLE_EQ(c.Get(), c.Expected) << c.Name;
        EXPECT_EQ(Timeline.FProjekt.FChanged - before, c.Changes) << c.Name;
    }
}

// ---------------------------------------------------------------------------
// Address statistics per track type

TSpurControlClass MediaTestForbiddenTrackClass() {
    // Static, so that repeated calls return the same pointer, by which track classes are told
    // apart. The compatibility check reports commands counted for this class as not allowed.
    static const TSpurControlClassFacts Info("TDMXSpurControl", CustomSpurControlClass(), 0, 0, "DMX-track");
    return &Info;
}

// Joins the model's command lists with a media manager and a set of registered track classes. The
// statistics are kept per registered class and reached through global functions, so both fixture
// steps have to set up and clear the registration.
class MediaAddressStatistics : public TModelTest {
protected:
    void SetUp() override {
        TModelTest::SetUp();
        Flags = std::make_unique<TMediaFlagsScope>();
        ApplicationInactive.store(false);
        // The table of classes has to exist before anything can be registered in it.
        CreateRegisteredSpurControlClasses();
        ASSERT_TRUE(RegisterSpurControlClass(CustomSpurControlClass()));
        ASSERT_TRUE(RegisterSpurControlClass(FakeControlTrackClass()));
        ASSERT_TRUE(RegisterSpurControlClass(FakeWaveTrackClass()));
        ASSERT_TRUE(RegisterSpurControlClass(MediaTestForbiddenTrackClass()));
        // The extra function tells whether an address of this track type is in use, here by asking
        // for a load-object list at that address. Collecting the used addresses relies on it.
        ASSERT_TRUE(RegisterSpurControlClass(
            FakeObjectTrackClass(), [](TSpurControlClass Class, TCommandListmanager& CLM, int32_t Address) {
                return Class == FakeObjectTrackClass() &&
                       CLM.GetCommandList(TFakeLoadObjectCommand::Class(), Address, false) != nullptr;
            }));
        TGlobalMediaManagerOptions options;
        options.Clock = &MediaTestClock;
        // Without the worker thread nothing runs beside the test.
        options.StartWorkerThread = false;
        Media = std::make_unique<TGlobalMediaManager>(false, options);
        // The manager works on the command lists of the model fixture, so commands added by a test
        // are the ones it counts.
        Media->SetCommandListManagerForTesting(Manager.get());
    }
    void TearDown() override {
        // Released before the base fixture takes down the command lists that the media manager
        // points to.
        Media.reset();
        FreeRegisteredSpurControlClasses();
        Flags.reset();
        TModelTest::TearDown();
    }
    std::unique_ptr<TMediaFlagsScope> Flags;
    std::unique_ptr<TGlobalMediaManager> Media;
};

// A class gets a fixed place chosen by what it is, not by the order of registration. An unknown
// class is refused, and a place without a registered class gives null.
TEST_F(MediaAddressStatistics, OnlyKnownTrackClassesHaveAPlace) {
    static const TSpurControlClassFacts unknown("TVideoSpurControl", CustomSpurControlClass(), 0, 9, "Video");
    EXPECT_FALSE(RegisterSpurControlClass(&unknown));
    EXPECT_EQ(GetCustomSpurControlClass(0), CustomSpurControlClass());
    EXPECT_EQ(GetCustomSpurControlClass(6), FakeObjectTrackClass());
    EXPECT_EQ(GetCustomSpurControlClass(5), nullptr);
    EXPECT_EQ(GetCustomSpurControlClass(7), nullptr);
}

// The smallest and largest address are tracked separately from the order of the calls: 5, 320 and
// 40 leave 5 and 320. One address above 299 makes the whole track type incompatible, even though
// the other two fit.
TEST_F(MediaAddressStatistics, AddressesBeyondATracksRangeAreNotCompatible) {
    Media->CollectedAddressesInfosForTrackType_Add(FakeObjectTrackClass(), 5);
    Media->CollectedAddressesInfosForTrackType_Add(FakeObjectTrackClass(), 320);
    Media->CollectedAddressesInfosForTrackType_Add(FakeObjectTrackClass(), 40);
    const TCollectedAddressesInfos* infos = CollectedAddressesInfosPTR(FakeObjectTrackClass());
    ASSERT_NE(infos, nullptr);
    EXPECT_EQ(infos->NumCmds, 3);
    EXPECT_EQ(infos->AddressMin, 5);
    EXPECT_EQ(infos->AddressMax, 320);
    QString info;
    EXPECT_FALSE(Media->CollectedAddressesInfosForAllTrackTypes_AreCompatible(&info));
    EXPECT_EQ(info, QStringLiteral("Quovanta-track track addresses used: 320, Max allowed: 299\r\n"));

    Media->CollectedAddressesInfosForAllTrackTypes_Reset();
    EXPECT_TRUE(Media->CollectedAddressesInfosForAllTrackTypes_AreCompatible(nullptr));
    Media->CollectedAddressesInfosForTrackType_Add(MediaTestForbiddenTrackClass(), 3);
    // Emptied so that the comparison below sees nothing of the first message.
    info.clear();
    EXPECT_FALSE(Media->CollectedAddressesInfosForAllTrackTypes_AreCompatible(&info));
    EXPECT_EQ(info, QStringLiteral("DMX-track tracks not allowed!\r\n"));

    // With no classes registered the answer is false, not an empty success. TearDown frees the
    // classes once more, so freeing twice must be possible.
    FreeRegisteredSpurControlClasses();
    EXPECT_FALSE(Media->CollectedAddressesInfosForAllTrackTypes_AreCompatible(nullptr));
}

// Statistics of the selection make a round trip through a file: written, reset in memory, and read
// back into the same records. The object at address 250 is not selected and must not show up until
// the last step.
TEST_F(MediaAddressStatistics, SelectedCommandsAreWrittenAndReadBack) {
    TFakeControlCommand* control = Add<TFakeControlCommand>(0, 1000, 2);
    TFakeLoadObjectCommand* object = Add<TFakeLoadObjectCommand>(0, 1000, 17);
    Add<TFakeLoadObjectCommand>(0, 1000, 250); // not selected
    // Set before the selection, so that the second Select adds to the first one.
    Manager->MultiSelect = true;
    Manager->Select(control);
    Manager->Select(object);

    const QString file = TestHome() + QStringLiteral("/stats.mp");
    {
        TSectionItemDatei out;
        out.SetDateiName(file);
        ASSERT_TRUE(out.PrepareWriting());
        Media->CollectedAddressesInfosForAllTrackTypes_Selectedommands_Write(out,
                                                                             QStringLiteral("Clipboard"));
        // Ends the writing before the file is opened again for reading in the next block.
        out.ResetMode();
    }
    EXPECT_EQ(CollectedAddressesInfosPTR(FakeObjectTrackClass())->NumCmds, 0) << "reset after writing";
    {
        TSectionItemDatei in;
        in.SetDateiName(file);
        ASSERT_TRUE(in.PrepareReading());
        // Besides the numbers, the readable name of the track type is stored under its class name
        // with "_Descr" added.
        EXPECT_EQ(in.ReadString(QStringLiteral("Clipboard"),
                                QStringLiteral("TQuovantaObjectSpurControl_Descr"), QString()),
                  QStringLiteral("Quovanta-track"));
        in.ResetMode();
    }
    {
        TSectionItemDatei in;
        in.SetDateiName(file);
        ASSERT_TRUE(in.PrepareReading());
        Media->CollectedAddressesInfosForAllTrackTypes_Read(in, QStringLiteral("Clipboard"));
        in.ResetMode();
    }
    // The pointer leads to the live record, so the values checked at the end are new although it
    // is fetched just once.
    const TCollectedAddressesInfos* objects = CollectedAddressesInfosPTR(FakeObjectTrackClass());
    EXPECT_EQ(objects->NumCmds, 1);
    EXPECT_EQ(objects->AddressMin, 17);
    EXPECT_EQ(objects->AddressMax, 17);
    const TCollectedAddressesInfos* controls = CollectedAddressesInfosPTR(FakeControlTrackClass());
    EXPECT_EQ(controls->NumCmds, 1);
    EXPECT_EQ(controls->AddressMax, 2);
    EXPECT_TRUE(Media->CollectedAddressesInfosForAllTrackTypes_AreCompatible(nullptr));

    // Collecting what a track type holds walks its whole address range.
    Media->CollectedAddressesInfosForTrackType_CollectUsedFor(FakeObjectTrackClass());
    // 2 and not 3: the collected commands at 17 and 250 replace the one read from the file and are
    // not added to it.
    EXPECT_EQ(objects->NumCmds, 2);
    EXPECT_EQ(objects->AddressMin, 17);
    EXPECT_EQ(objects->AddressMax, 250);
}

} // namespace
