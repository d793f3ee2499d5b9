// The global settings dialog: its window and pages, the page an opener
// names, the size and pages it keeps, and the owners' values it shows and
// hands back (on OK or "Set", or at once for the sound page and the drives).

#include "audio/WaveMixer.h"
#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/GlobalRegistry_Manager.h"
#include "core/Global_Settings.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/HighPerformanceTimer.h"
#include "core/MessageBox.h"
#include "core/Monitors.h"
#include "core/SearchPath_Manager.h"
#include "core/ZRLIniFile.h"
#include "editor/forms/settings/GlobalSettings_DLG.h"
#include "media/Global_streamingMEDIAObjectsManager.h"
#include "media/ZRL_ElementSettings.h"
#include "media/ZRL_FilterRegistry.h"
#include "media/forms/ZRL_ElementSettings_DLG.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "platform/gl/GLFormatNames.h"
#include "platform/gst/GstPlatform.h"
#include "platform/os/XdgFileLinks.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Adapters.h"
#include "render/devices/ZRL_Renderer_Types_Formats.h"
#include "render/devices/ZRL_Renderer_Types_Texts.h"
#include "support/BoxRecorder.h"
#include "support/SilentSoundManager.h"
#include "support/TestEnv.h"
#include "ui/ApplicationStyles.h"
#include "ui/ShadowSettings.h"
#include "ui/forms/KTR_ThemeManager.h"
#include "ui/forms/WindowFramework_Install.h"
#include "ui/forms/controls/Frame_KTR_ColorBox.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QTimer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

using namespace marlith;

namespace {

// The order matters: tests name a card by its place in this list, and the SoundDevices hook hands
// out the same list.
const QStringList Devices{QStringLiteral("Card one"), QStringLiteral("Card two"),
                          QStringLiteral("Card three")};

// A full-HD monitor with a 30-pixel panel at its top.
class TFullHDMonitor final : public TMonitorProvider {
public:
    // The second rectangle is the area left free by the panel: it starts at y 30 and is 1050 high,
    // so it ends at 1080 together with the monitor.
    TMonitorList Monitors() const override { return {TMonitorInfo(QRect(0, 0, 1920, 1080), QRect(0, 30, 1920, 1050))}; }
};

// Builds the owners whose values the dialog shows and reaches them through Hooks, whose lambdas
// look at the members when they are called. A test changes Hooks before its first Open, because
// that call builds the dialog from them. Owners that a test does not supply stay null or unset,
// and the dialog has to open without them.
class GlobalSettingsDialog : public ::testing::Test {
protected:
    // Stored settings can outlive a single test, so the dialog's section is erased first;
    // otherwise a page or size kept by one test would decide how the next one opens.
    void SetUp() override {
        // The dialog sizes itself for the monitor it opens on.
        SetMonitorProvider(std::make_shared<TFullHDMonitor>());
        InstallWindowFramework();
        {
            // The access object lives in this block only, so it is gone before the managers below
            // are built.
            TGlobalSettingsAccess ini = GlobalSettings_GetIniFile();
            ini->EraseSection(QLatin1String(GlobalSettingsDialogSection));
        }
        TGlobalMediaManagerOptions options;
        // The manager is asked to start no worker thread, so that it is driven by the calls of the
        // test.
        options.StartWorkerThread = false;
        Media = std::make_unique<TGlobalMediaManager>(false, options);
        Media->SetDriveSource([] {
            return std::vector<TMediaDriveInfo>{
                {QStringLiteral("C:\\"), QStringLiteral("C:\\ (System)"), dtFixed, {}},
                {QStringLiteral("D:\\"), QStringLiteral("D:\\ (Data)"), dtFixed, {}}};
        });
        // Has to follow SetDriveSource: the list is then filled from the two invented drives
        // instead of those of the machine.
        Media->DrivesList_Update();
        Mixer = std::make_unique<TWaveMixer>(&Sound);
        Paths = std::make_unique<TSearchPathManager>([] { return int64_t(0); });
        Hooks.ShuttingDown = [] { return false; };
        Hooks.MediaManager = [this] { return Media.get(); };
        Hooks.Mixer = [this] { return Mixer.get(); };
        Hooks.SearchPath = [this] { return Paths.get(); };
        Hooks.Registry = [] { return nullptr; };
        Hooks.CacheManager = [](int) { return nullptr; };
        Hooks.SoundDevices = [] { return Devices; };
        Hooks.ReleaseSoundDevices = [this] { ++Releases; };
        // Answers from the mixer, so the info label follows the device a player really has and not
        // the choice shown in its list.
        Hooks.PlayerDeviceInfo = [this](int32_t n) { return Mixer->GetDevNAMEForWavePlayerNr(n); };
        Hooks.PlayerSpeakerInfo = [](int32_t) { return QStringLiteral("Stereo"); };
        Hooks.Presenter = [this] { return Presenter; };
        Hooks.SetPresenter = [this](const TGlobalSettingsPresenter& P) { Presenter = P; };
        Hooks.RefreshTimeDisplays = [this] { ++TimeRefreshes; };
    }
    // The dialog goes first, while the managers owned by the fixture still exist and the test
    // monitor is still in place.
    void TearDown() override {
        Dialog.reset();
        SetMonitorProvider(nullptr);
    }

    // The scene manager's display settings, held by name in Scene.
    void BindScene(std::map<QString, int32_t>& Scene) {
        // A name missing from the map yields nullopt, which says that the scene manager does not
        // own the setting; that is not the same as a stored 0. The map is held by reference and
        // must outlive the dialog calls that use it.
        Hooks.SceneValue = [&Scene](const QString& P) -> std::optional<int32_t> {
            auto it = Scene.find(P);
            return it == Scene.end() ? std::nullopt : std::optional<int32_t>(it->second);
        };
        Hooks.SetSceneValue = [&Scene](const QString& P, int32_t V) { Scene[P] = V; };
    }

    // Builds the dialog on the first call and reuses it after that, so a second Open tests
    // reopening, and a test that wants a new window resets Dialog first. The form stays the same
    // object until then, which is why tests go on using an earlier reference after "Cancel".
    TForm_GlobalSettingsDLG& Open(const QString& Page = QString(), const QString& Sub = QString()) {
        if (!Dialog)
            Dialog = std::make_unique<TGlobalSettingsDLG>(Hooks);
        Dialog->Execute(Page, Sub);
        return *Dialog->Form();
    }

    // Members are destroyed in reverse order: the mixer is given the address of Sound, so Sound
    // has to be declared before it, and Dialog after the owners it works with.
    test::TSilentSoundManager Sound{3};
    std::unique_ptr<TGlobalMediaManager> Media;
    std::unique_ptr<TWaveMixer> Mixer;
    std::unique_ptr<TSearchPathManager> Paths;
    TGlobalSettingsDialogHooks Hooks;
    std::unique_ptr<TGlobalSettingsDLG> Dialog;
    TGlobalSettingsPresenter Presenter;
    int Releases = 0;
    int TimeRefreshes = 0;
};

} // namespace

// The size checks rest on the full-HD monitor set in SetUp; on a smaller screen the same pages
// could need scroll bars.
TEST_F(GlobalSettingsDialog, IsANonModalStayOnTopWindowWithItsPagesInOrder) {
    TForm_GlobalSettingsDLG& f = Open();
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.isModal());
    EXPECT_TRUE(f.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Global settings"));
    EXPECT_TRUE(f.Button_CANCEL->isVisibleTo(&f));
    EXPECT_EQ(f.Button_CANCEL->text(), QStringLiteral("Cancel"));
    // Every tab of both page rows has room, and no page needs the scroll bars.
    f.SelectMainPage(QStringLiteral("TabSheet_QuovantaSettings"));
    // Layout and tab positions settle while events are processed; measuring earlier could read old
    // geometry.
    QCoreApplication::processEvents();
    for (QTabWidget* pages : {f.PageControl_GlobalSettings, f.PageControl_Quovanta_Settings}) {
        for (int i = 0; i < pages->count(); ++i)
            if (pages->isTabVisible(i)) {
                // A row that is too narrow shows itself as a tab whose right edge lies beyond the
                // width of the bar.
                EXPECT_LE(pages->tabBar()->tabRect(i).right(), pages->tabBar()->width())
                    << pages->tabText(i).toStdString();
            }
    }
    for (int i = 0; i < f.PageControl_GlobalSettings->count(); ++i) {
        // Hidden tabs keep their index in a QTabWidget, so the count includes them and they have
        // to be skipped.
        if (!f.PageControl_GlobalSettings->isTabVisible(i))
            continue;
        f.PageControl_GlobalSettings->setCurrentIndex(i);
        QCoreApplication::processEvents();
        const QWidget* page = f.PageControl_GlobalSettings->widget(i);
        EXPECT_GE(page->width(), page->minimumSizeHint().width()) << page->objectName().toStdString();
        EXPECT_GE(page->height(), page->minimumSizeHint().height()) << page->objectName().toStdString();
        EXPECT_FALSE(f.ScrollBox_Content->verticalScrollBar()->isVisible()) << page->objectName().toStdString();
        EXPECT_FALSE(f.ScrollBox_Content->horizontalScrollBar()->isVisible()) << page->objectName().toStdString();
    }
    // Collected from the visible tabs, so the list also proves that the projector page
    // TabSheet_DVEXSettings is hidden.
    QStringList names;
    for (int i = 0; i < f.PageControl_GlobalSettings->count(); ++i)
        if (f.PageControl_GlobalSettings->isTabVisible(i))
            names << f.PageControl_GlobalSettings->widget(i)->objectName();
    EXPECT_EQ(names,
              (QStringList{"TabSheet_FileAssociations", "TabSheet_SearchPath", "TabSheet_FileCaching",
                           "TabSheet_EditorSettings_UndoBackup", "TabSheet_QuovantaSettings",
                           "TabSheet_Sound", "TabSheet_DirectShow_Settings", "TabSheet_System",
                           "TabSheet_EditorSettings_Appearance", "TabSheet_EditorSettings_Presenter"}));
    // The close box hides; nothing is freed.
    f.close();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(Dialog->Form(), &f);
}

TEST_F(GlobalSettingsDialog, OpensOnTheNamedPage) {
    struct TCase {
        const char* Page;
        const char* Sub;
        const char* ExpectedPage;
        const char* ExpectedSub;
    };
    // Page names match without regard to case, as the second and the last row show. The sub page
    // is TabSheet_Quovanta_Devices when none is named.
    const TCase cases[] = {
        {"TabSheet_SearchPath", "", "TabSheet_SearchPath", "TabSheet_Quovanta_Devices"},
        {"tabsheet_sound", "", "TabSheet_Sound", "TabSheet_Quovanta_Devices"},
        // A page this dialog does not have: the page remembered (the first).
        {"TabSheet_HelpFile", "", "TabSheet_FileAssociations", "TabSheet_Quovanta_Devices"},
        // The hidden projector page is never brought to the front.
        {"TabSheet_DVEXSettings", "", "TabSheet_FileAssociations", "TabSheet_Quovanta_Devices"},
        {"TabSheet_QuovantaSettings", "TabSheet_quovanta_GlobalColorManagement", "TabSheet_QuovantaSettings",
         "TabSheet_Quovanta_GlobalColorManagement"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Page);
        // A new window for each row. No row clicks "Set" or "OK", so no page is stored, and an
        // unknown name falls back to the first page even though the row before it showed the sound
        // page.
        Dialog.reset();
        TForm_GlobalSettingsDLG& f = Open(QLatin1String(c.Page), QLatin1String(c.Sub));
        EXPECT_EQ(f.ActiveMainPage()->objectName(), QLatin1String(c.ExpectedPage));
        EXPECT_EQ(f.PageControl_Quovanta_Settings->currentWidget()->objectName(),
                  QLatin1String(c.ExpectedSub));
    }
}

// Runs through two lives of the dialog. The first is resized, moved to other pages and stored with
// "Set"; the second opens without a page name and has to find all of that in the stored settings.
TEST_F(GlobalSettingsDialog, KeepsItsSizeAndPagesAndKeepsThePageWhileShowing) {
    QSize stored;
    {
        TForm_GlobalSettingsDLG& f = Open(QStringLiteral("TabSheet_System"));
        // 200 wider than the pages need, so the stored width can be told from the width of the
        // content.
        f.resize(f.ContentSize() + QSize(200, 0));
        stored = f.size();
        f.PageControl_Caching->setCurrentIndex(3);
        f.PageControl_Quovanta_Settings->setCurrentIndex(2);
        // Opening again while showing keeps the operator's page.
        f.SelectMainPage(QStringLiteral("TabSheet_Sound"));
        Open(QStringLiteral("TabSheet_SearchPath"));
        EXPECT_EQ(f.ActiveMainPage()->objectName(), QStringLiteral("TabSheet_Sound"));
        // "Set" stores the size and the pages while the window stays open, so the checks that
        // follow do not depend on closing it.
        f.Button_Set->click();
        EXPECT_TRUE(f.isVisible());
    }
    // TabSheet_Sound is the sixth visible page, which is index 5. The -1 is what a missing entry
    // would give.
    EXPECT_EQ(GlobalSettings_ReadInteger(QLatin1String(GlobalSettingsDialogSection),
                                         QStringLiteral("ActivePage"), -1),
              5);
    // The first form dies here. Its reference was confined to the block above, and the new f
    // refers to another object.
    Dialog.reset();
    TForm_GlobalSettingsDLG& f = Open();
    // The stored size, grown where the pages need more than it.
    EXPECT_EQ(f.size(), stored.expandedTo(f.ContentSize()));
    // expandedTo takes the larger width and the larger height separately, so the width must not
    // fall below the stored one even if the height had to grow.
    EXPECT_GE(f.width(), stored.width());
    EXPECT_EQ(f.ActiveMainPage()->objectName(), QStringLiteral("TabSheet_Sound"));
    EXPECT_EQ(f.PageControl_Caching->currentIndex(), 3);
    EXPECT_EQ(f.PageControl_Quovanta_Settings->currentIndex(), 2);

    // A stored index of the hidden projector page is not taken.
    GlobalSettings_WriteInteger(QLatin1String(GlobalSettingsDialogSection), QStringLiteral("ActivePage"),
                                f.PageControl_GlobalSettings->indexOf(f.TabSheet_DVEXSettings));
    // The index was written straight into the settings and is read when the next window opens. It
    // has replaced the 5 of the sound page, so with the hidden page refused the first page is what
    // remains.
    Dialog.reset();
    EXPECT_EQ(Open().ActiveMainPage()->objectName(), QStringLiteral("TabSheet_FileAssociations"));
}

// Follows one set of values through the dialog: from owners to controls on opening, from controls
// to owners on "Set", dropped on "Cancel", and refused as a whole when one entry does not read.
TEST_F(GlobalSettingsDialog, EditorAndSystemValuesReachTheirOwnersOnOKAndSet) {
    Media->GlobalSettings.MaxUndo = 2000;
    Media->GlobalSettings.MaxVersions = 2;
    Media->SetUpdatePlayback_FreqeqncyMS(20);
    Media->SetQueueIdleAction_FreqeqncyMS(7);
    LockToolWindowsAtStartup.store(false);
    TimeFormat.store(ZeitFormatHMSHS);
    SetMasterClockSpeedRate(1.0);
    TForm_GlobalSettingsDLG& f = Open();
    // Shown.
    EXPECT_EQ(f.SpinEdit_UndoSteps->value(), 2000);
    EXPECT_EQ(f.SpinEdit_BackupVersions->value(), 2);
    EXPECT_EQ(f.SpinEdit_UpdatePlayback_FreqeqncyMS->value(), 20);
    EXPECT_EQ(f.SpinEdit_QueueIdleAction_FreqeqncyMS->value(), 7);
    EXPECT_FALSE(f.CheckBox_Tools_LockedAtStartup->isChecked());
    // The radio buttons stand in the order of the time format values, so an index and a format can
    // be used for each other.
    EXPECT_EQ(f.TimeFormatIndex(), int(ZeitFormatHMSHS));
    EXPECT_EQ(f.MouseUpDownEdit_PCClockSpeedRate->text(), QStringLiteral("1"));
    // Changed, nothing reaches the owners before "Set".
    f.SpinEdit_UndoSteps->setValue(0);
    f.SpinEdit_BackupVersions->setValue(9);
    f.SpinEdit_UpdatePlayback_FreqeqncyMS->setValue(3);
    f.SpinEdit_QueueIdleAction_FreqeqncyMS->setValue(1000);
    f.CheckBox_Tools_LockedAtStartup->setChecked(true);
    f.RadioGroup_Timeformat_Items[ZeitFormatMS]->setChecked(true);
    f.MouseUpDownEdit_PCClockSpeedRate->setText(QStringLiteral("1.0005"));
    // The box already shows 0 while the owner still has its 2000, so the edit is pending.
    EXPECT_EQ(Media->GlobalSettings.MaxUndo, 2000);
    f.Button_Set->click();
    EXPECT_EQ(Media->GlobalSettings.MaxUndo, 0);
    EXPECT_EQ(Media->GlobalSettings.MaxVersions, 9);
    EXPECT_EQ(Media->UpdatePlayback_FreqeqncyMS(), 10); // the manager's lower bound
    EXPECT_EQ(Media->QueueIdleAction_FreqeqncyMS(), 1000);
    EXPECT_TRUE(LockToolWindowsAtStartup.load());
    EXPECT_EQ(TimeFormat.load(), uint8_t(ZeitFormatMS));
    EXPECT_DOUBLE_EQ(GetMasterClockSpeedRate(), 1.0005);
    // One "Set" asks for one refresh, although several values changed.
    EXPECT_EQ(TimeRefreshes, 1);
    // "Cancel" closes without applying; the next opening shows the owner's value.
    f.SpinEdit_UndoSteps->setValue(77);
    f.Button_CANCEL->click();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(Media->GlobalSettings.MaxUndo, 0);
    // The same form shows again, filled anew from the owners: the 77 typed before "Cancel" is
    // gone.
    Open();
    EXPECT_EQ(f.SpinEdit_UndoSteps->value(), 0);
    // A factor with "," does not read, nor does a rate that is no number,
    // endless, or stops or reverses the clock: the operator is told, nothing
    // else on the pages is applied either, and OK leaves the window open
    // on the refused entry.
    test::TBoxRecorder boxes;
    for (const char* text : {"1,5", "fast", "", "nan", "inf", "-inf", "0", "-1"}) {
        SCOPED_TRACE(text);
        boxes.Clear();
        Open();
        // This entry is a witness: 55 is valid, so if it reached MaxUndo, the refused clock rate
        // would not have stopped the rest. The rate therefore has to be checked before the first
        // value is handed over.
        f.SpinEdit_UndoSteps->setValue(55);
        f.MouseUpDownEdit_PCClockSpeedRate->setText(QLatin1String(text));
        // "OK" and "Set" go through the same check and tell the operator once each, which is why
        // two boxes are counted after "Set".
        f.Button_OK->click();
        EXPECT_DOUBLE_EQ(GetMasterClockSpeedRate(), 1.0005);
        EXPECT_EQ(Media->GlobalSettings.MaxUndo, 0);
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.ActiveMainPage(), f.TabSheet_System);
        EXPECT_EQ(boxes.Captions, QStringList{QStringLiteral("Invalid setting")});
        f.Button_Set->click();
        EXPECT_EQ(Media->GlobalSettings.MaxUndo, 0);
        EXPECT_EQ(boxes.Captions.size(), 2);
        // Drops the refused text, so the Open of the next round fills the controls from the owners
        // again.
        f.Button_CANCEL->click();
    }
    // A rate that reads is taken once more.
    Open();
    f.MouseUpDownEdit_PCClockSpeedRate->setText(QStringLiteral("0.999"));
    f.Button_OK->click();
    EXPECT_DOUBLE_EQ(GetMasterClockSpeedRate(), 0.999);
    EXPECT_FALSE(f.isVisible());
    // These are still the two boxes of the last refused text: the valid rate added none.
    EXPECT_EQ(boxes.Captions.size(), 2);
    // A double-click sets an interval to its default.
    QTest::mouseDClick(f.SpinEdit_UpdatePlayback_FreqeqncyMS->findChild<QLineEdit*>(), Qt::LeftButton);
    // The double-click was sent to the line edit inside the spin box, because that child covers
    // the text and is the one to get the mouse event.
    EXPECT_EQ(f.SpinEdit_UpdatePlayback_FreqeqncyMS->value(), 5);
    // Clock rate, time format and tool-window lock belong to the whole process; left changed, they
    // would reach the tests that run later.
    SetMasterClockSpeedRate(1.0);
    TimeFormat.store(ZeitFormatHMSHS);
    LockToolWindowsAtStartup.store(false);
}

TEST_F(GlobalSettingsDialog, PresenterValuesAndChosenCommands) {
    Presenter.PresenterMode = true;
    Presenter.Keys = {QStringLiteral(".PLAY"), QString(), QString(), QString(), QStringLiteral(".STOP")};
    QStringList chosen{QStringLiteral(".GOTO"), QStringLiteral(".PAUSE")};
    // Hands out one command per call and an empty string once the list is used up.
    Hooks.SelectRemoteCommand = [&chosen] { return chosen.isEmpty() ? QString() : chosen.takeFirst(); };
    TForm_GlobalSettingsDLG& f = Open();
    EXPECT_TRUE(f.CheckBox_Modes_PresenterMode->isChecked());
    EXPECT_FALSE(f.CheckBox_PresenterModeAlwaysToggleESCF5->isChecked());
    EXPECT_EQ(f.LabeledEdit_PresenterMode[0]->text(), QStringLiteral(".PLAY"));
    EXPECT_EQ(f.LabeledEdit_PresenterMode[4]->text(), QStringLiteral(".STOP"));
    // Each double-click appends a blank and the chosen command to what the box holds, so two of
    // them on an empty box give " .GOTO .PAUSE" with the blank in front.
    QTest::mouseDClick(f.LabeledEdit_PresenterMode[1], Qt::LeftButton);
    QTest::mouseDClick(f.LabeledEdit_PresenterMode[1], Qt::LeftButton);
    EXPECT_EQ(f.LabeledEdit_PresenterMode[1]->text(), QStringLiteral(" .GOTO .PAUSE"));
    f.CheckBox_PresenterModeAlwaysToggleESCF5->setChecked(true);
    // The check mark is set but the presenter record is not, because these values are handed over
    // on "Set".
    EXPECT_FALSE(Presenter.AlwaysToggleESCF5);
    f.Button_Set->click();
    EXPECT_TRUE(Presenter.AlwaysToggleESCF5);
    EXPECT_EQ(Presenter.Keys[1], QStringLiteral(" .GOTO .PAUSE"));
    EXPECT_EQ(Presenter.Keys[4], QStringLiteral(".STOP"));
}

// A sound device serves one player at a time, and the choices made here go to the mixer without
// "Set". Two names are given to the mixer before the dialog opens, so the lists of players A and C
// have something to show, while B stays empty.
TEST_F(GlobalSettingsDialog, SoundDevicesActAtOnce) {
    Mixer->SetDevNAMEForWavePlayerNr(0, Devices[0]);
    Mixer->SetDevNAMEForWavePlayerNr(2, Devices[2]);
    TForm_GlobalSettingsDLG& f = Open(QStringLiteral("TabSheet_Sound"));
    // Only players B to D can be left without a device.
    EXPECT_EQ(f.ComboBox_WaveDevices[0]->count(), 3);
    // The three cards and one empty entry, which is also what player B shows as long as the mixer
    // has no device for it.
    EXPECT_EQ(f.ComboBox_WaveDevices[1]->count(), 4);
    EXPECT_EQ(f.ComboBox_WaveDevices[0]->currentText(), Devices[0]);
    EXPECT_EQ(f.ComboBox_WaveDevices[1]->currentText(), QString());
    EXPECT_EQ(f.ComboBox_WaveDevices[2]->currentText(), Devices[2]);
    EXPECT_EQ(f.Label_SoundDeviceInfo[0]->text(), QStringLiteral("= Card one"));
    EXPECT_EQ(f.Label_SoundDeviceInfo_OutputMode[0]->text(), QStringLiteral("Stereo"));
    // Re-choosing the names in use changes nothing.
    f.Button_RefreshAudioDevicesClick(f.ComboBox_WaveDevices[0]);
    // The lists share their handler with the refresh button and are told apart by the sender
    // passed in. With a list as sender no device is released, as the count of 1 at the end shows.
    EXPECT_FALSE(f.FNeedsUpdate_UpdateAudioDevicesList);
    // Player A takes player C's device: C is left without one after the refill.
    f.ComboBox_WaveDevices[0]->setCurrentText(Devices[2]);
    f.Button_RefreshAudioDevicesClick(f.ComboBox_WaveDevices[0]);
    EXPECT_EQ(Mixer->GetDevNAMEForWavePlayerNr(0), Devices[2]);
    EXPECT_EQ(Mixer->GetDevNAMEForWavePlayerNr(2), QString());
    EXPECT_TRUE(f.FNeedsUpdate_UpdateAudioDevicesList);
    // The refill is put off to the idle action. Until that runs, the flag is the sign that the
    // lists may still show a card its player has lost.
    f.IdleAction(0);
    EXPECT_FALSE(f.FNeedsUpdate_UpdateAudioDevicesList);
    EXPECT_EQ(f.ComboBox_WaveDevices[2]->currentText(), QString());
    // The refresh button releases the devices and lists them anew.
    f.Button_RefreshAudioDevices->click();
    EXPECT_EQ(Releases, 1);
}

TEST_F(GlobalSettingsDialog, ChannelModesAndMatrixActAtOnce) {
    TForm_GlobalSettingsDLG& f = Open(QStringLiteral("TabSheet_Sound"));
    QTabWidget& sub = *f.PageControl_Sound;
    // The matrix pages are members of the form even while they are hidden, so the test asks
    // whether the tab is visible and not whether the page exists.
    auto matrixShown = [&](int n) { return sub.isTabVisible(sub.indexOf(f.TabSheet_Matrix[size_t(n)])); };
    EXPECT_EQ(f.ComboBox_WaveDevices_Mode[1]->itemText(1), QStringLiteral("User matrix"));
    EXPECT_FALSE(matrixShown(1));
    f.ComboBox_WaveDevices_Mode[1]->setCurrentIndex(acmmUserMatrix);
    // setCurrentIndex does not emit activated, the signal of a choice by hand, so the handler is
    // called directly. The mode value doubles as the index in the list.
    f.ComboBox_WaveDevices_Mode_Select();
    EXPECT_EQ(Mixer->GetAudioChannelModeForWavePlayerNr(1), acmmUserMatrix);
    EXPECT_TRUE(matrixShown(1));

    sub.setCurrentWidget(f.TabSheet_Matrix[1]);
    // One grid serves the matrix pages, and this index says whose factors it shows and changes.
    // Bringing a page to the front has to move it, or typed factors would go to another player.
    EXPECT_EQ(Dialog->CurrentWaveplayerMatrixIndex, 1);
    QTableWidget& grid = *f.StringGrid_AudioChannelMixer;
    EXPECT_EQ(grid.item(0, 0)->text(), QStringLiteral("In \\ Out"));
    EXPECT_EQ(grid.item(0, 3)->text(), QStringLiteral("3 Center"));
    // A reference to the mixer's own factors and not a copy, so the checks below see a change in
    // the grid as the mixer does.
    TZRL_AudioChannelMixerFactors& m = *Mixer->GetAudioChannelMixerFactors_UserForWavePlayerNr(1);
    f.SpeedButton_AudioChannelMixer_DownMix_Stereo_Default->click();
    // Row 0 and column 0 of the grid are labels, so the cell (row, column) belongs to Factor[row -
    // 1][column - 1]: input 3 into output 2 is Factor[2][1] and stands in cell (3, 2).
    EXPECT_FLOAT_EQ(m.Factor[2][1], 0.8f);
    EXPECT_EQ(grid.item(3, 2)->text(), QStringLiteral("0.8"));
    EXPECT_EQ(grid.item(1, 1)->text(), QStringLiteral("1.0"));
    f.SpeedButton_AudioChannelMixer_OneToOne->click();
    EXPECT_FLOAT_EQ(m.Factor[2][1], 0.0f);
    EXPECT_FLOAT_EQ(m.Factor[10][10], 1.0f);
    // Typed factors act at once; the label row and column and bad text change
    // nothing. Bad text is told, and the cell shows the factor in force again.
    grid.item(2, 3)->setText(QStringLiteral("0.25"));
    EXPECT_FLOAT_EQ(m.Factor[1][2], 0.25f);
    // "1e39" is a proper number but lies beyond the largest float, about 3.4e38, so it could not
    // be held as a finite factor. It is refused like a text that does not read.
    for (const char* text : {"0,5", "loud", "nan", "inf", "-inf", "1e39"}) {
        test::TBoxRecorder boxes;
        grid.item(2, 3)->setText(QLatin1String(text));
        EXPECT_FLOAT_EQ(m.Factor[1][2], 0.25f) << text;
        EXPECT_EQ(grid.item(2, 3)->text(), QStringLiteral("0.25")) << text;
        EXPECT_EQ(boxes.Captions, QStringList{QStringLiteral("Invalid setting")}) << text;
    }
    const TZRL_AudioChannelMixerFactors before = m;
    f.StringGrid_AudioChannelMixerSetEditText(0, 2, QStringLiteral("3"));
    f.StringGrid_AudioChannelMixerSetEditText(2, 0, QStringLiteral("3"));
    // Comparing the whole record catches a factor written to a wrong place, which a look at a
    // single cell would miss. The two calls swap 0 and 2, so both the label row and the label
    // column are tried.
    EXPECT_EQ(memcmp(&before, &m, sizeof m), 0);

    f.ComboBox_WaveDevices_Mode[1]->setCurrentIndex(acmmOneToOne);
    f.ComboBox_WaveDevices_Mode_Select();
    EXPECT_FALSE(matrixShown(1));
}

// The captions of the message boxes shown, in order.
// The search-path list set in the dialog: saved, or, when its file cannot
// be written, the operator is told; its folders are searched either way.
TEST_F(GlobalSettingsDialog, ASearchPathThatCannotBeSavedIsToldAndStillSearched) {
    const QString file = SearchPathFileName();
    const struct {
        const char* Case;
        bool Writable;
    } cases[] = {{"the file can be written", true}, {"a folder is in the file's place", false}};
    test::TBoxRecorder boxes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        boxes.Clear();
        QFile::remove(file);
        if (!c.Writable) {
            // A folder with the file's name makes the write fail whatever access rights the user
            // running the test has.
            ASSERT_TRUE(QDir().mkpath(file));
        }
        const QString folder =
            test::TestHome() + QStringLiteral("/") + QLatin1String(c.Case) + QLatin1Char('/');
        // The folder has to exist, because a newly added one that is missing would be refused and
        // the save would not be reached.
        ASSERT_TRUE(QDir().mkpath(folder));
        TForm_GlobalSettingsDLG& f = Open(QStringLiteral("TabSheet_SearchPath"));
        f.Memo_SearchPath->setPlainText(folder);
        f.Button_Set->click();
        EXPECT_EQ(Paths->SearchPath().trimmed(), folder);
        if (c.Writable) {
            EXPECT_TRUE(boxes.Captions.isEmpty())
                << boxes.Captions.join(QLatin1Char('|')).toStdString();
            // Read from the disk again, since the path held by the manager says nothing about the
            // file.
            QFile saved(file);
            ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
            EXPECT_EQ(QString::fromUtf8(saved.readAll()).trimmed(), folder);
        } else {
            EXPECT_EQ(boxes.Captions, QStringList{QStringLiteral("Saving the search-path failed")});
            // QFile::remove does not delete a folder, so this one is cleared here; left in place,
            // it would block the file for later tests.
            EXPECT_TRUE(QDir(file).removeRecursively());
        }
        Dialog.reset();
    }
}

// A folder added to the search path must exist: a missing one, or a file,
// is told and nothing is applied; a folder kept from before stays even
// while it cannot be reached (a drive not plugged in).
TEST_F(GlobalSettingsDialog, AnAddedSearchPathFolderThatDoesNotExistIsRefused) {
    const QString kept = test::TestHome() + QStringLiteral("/unplugged drive/");
    const QString there = test::TestHome() + QStringLiteral("/search there/");
    const QString file = test::TestHome() + QStringLiteral("/search file.txt");
    QDir(kept).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(there));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const struct {
        const char* Case;
        QString Line;
        bool Refused;
    } cases[] = {
        {"a missing folder", test::TestHome() + QStringLiteral("/no such folder/"), true},
        {"a file", file, true},
        {"an existing folder", there, false},
    };
    test::TBoxRecorder boxes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // One recorder serves the whole loop, so it has to be emptied before the boxes of a round
        // can be counted.
        boxes.Clear();
        // Put into the manager before the window opens, which makes it a folder kept from before
        // and exempts it from the check. It is missing on disk, so as a new line in the memo it
        // would be refused.
        Paths->SetSearchPath(kept);
        TForm_GlobalSettingsDLG& f = Open(QStringLiteral("TabSheet_FileAssociations"));
        f.Memo_SearchPath->setPlainText(kept + QLatin1Char('\n') + c.Line);
        // A second, valid change on another page: it shows whether a refusal holds back everything
        // or just the search path.
        f.SpinEdit_UndoSteps->setValue(f.SpinEdit_UndoSteps->value() + 1);
        const int undo = Media->GlobalSettings.MaxUndo;
        f.Button_OK->click();
        if (c.Refused) {
            EXPECT_EQ(boxes.Captions, QStringList{QStringLiteral("Invalid setting")});
            ASSERT_EQ(boxes.Texts.size(), 1);
            EXPECT_TRUE(boxes.Texts[0].contains(c.Line)) << boxes.Texts[0].toStdString();
            // The message names what was refused and leaves out the kept folder, although that one
            // is missing too.
            EXPECT_FALSE(boxes.Texts[0].contains(kept)) << boxes.Texts[0].toStdString();
            EXPECT_EQ(Paths->SearchPath().trimmed(), kept);
            EXPECT_EQ(Media->GlobalSettings.MaxUndo, undo);
            EXPECT_TRUE(f.isVisible());
            // The window was opened on another page, so standing on the search path now proves
            // that the refusal brought that page forward.
            EXPECT_EQ(f.ActiveMainPage(), f.TabSheet_SearchPath);
            f.Button_CANCEL->click();
        } else {
            EXPECT_TRUE(boxes.Captions.isEmpty()) << boxes.Captions.join(QLatin1Char('|')).toStdString();
            // The manager keeps one folder per line, in the order typed.
            EXPECT_EQ(Paths->SearchPath().split(QLatin1Char('\n')), (QStringList{kept, c.Line}));
            EXPECT_EQ(Media->GlobalSettings.MaxUndo, undo + 1);
            EXPECT_FALSE(f.isVisible());
        }
    }
}

TEST_F(GlobalSettingsDialog, SearchPathAndDrives) {
    const QString folder = test::TestHome() + QStringLiteral("/media/");
    Paths->SetSearchPath(folder);
    TForm_GlobalSettingsDLG& f = Open(QStringLiteral("TabSheet_SearchPath"));
    EXPECT_EQ(f.Memo_SearchPath->toPlainText().trimmed(), Paths->SearchPath().trimmed());
    // The folder of the chosen file is added, not the file.
    ASSERT_TRUE(QDir().mkpath(test::TestHome() + QStringLiteral("/clips")));
    // The wave file itself is not created; its name is enough to find the folder. The folder does
    // exist, since "Set" would refuse it otherwise.
    f.AddSearchPathOfFile(test::TestHome() + QStringLiteral("/clips/a.wav"));
    EXPECT_TRUE(f.Memo_SearchPath->toPlainText().endsWith(test::TestHome() + QStringLiteral("/clips/")));
    EXPECT_FALSE(Paths->SearchPath().contains(QStringLiteral("clips")));
    f.Button_Set->click();
    EXPECT_TRUE(Paths->SearchPath().contains(test::TestHome() + QStringLiteral("/clips/")));

    // The drives' check marks reach the media manager at once: a refill
    // from the manager shows the changed mark.
    QListWidget& drives = *f.CheckListBox_AudioGraphicDataSources;
    ASSERT_GE(drives.count(), 1);
    const bool was = drives.item(0)->checkState() == Qt::Checked;
    drives.item(0)->setCheckState(was ? Qt::Unchecked : Qt::Checked);
    // Filling the list again from the manager is what proves the point: a mark held in the list
    // alone would be lost here.
    f.ShowDrivesList();
    EXPECT_EQ(drives.item(0)->checkState() == Qt::Checked, !was);
    f.Button_AudioGraphicDataSources_Default->click();
    // The default marks are the ones shown at the start, since the single change above was the
    // first.
    EXPECT_EQ(drives.item(0)->checkState() == Qt::Checked, was);
}

namespace {

// A tree item carries, in a data role of its first column, the index of its row in KnownFileTypes.
// The iterator is needed because children are nested below their groups, where a loop over the top
// level would not find them. Null means that no item has the row.
QTreeWidgetItem* ItemOfRow(QTreeWidget& Tree, int Row) {
    for (QTreeWidgetItemIterator it(&Tree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole + 1).toInt() == Row)
            return *it;
    return nullptr;
}

// Groups can be linkable too, so the container flag has to be ruled out to get a row that stands
// for a file type of its own.
bool LinkableFile(const TFileTypeDescr& Row) {
    return Row.Attributes.Contains(ftaIsLinkable) && !Row.Attributes.Contains(ftaIsContainer);
}

} // namespace

TEST_F(GlobalSettingsDialog, FileTypeLinksActAtOnceAndGroupsShowTheirChildren) {
    // The registry is given paths in this temporary folder. The folder is deleted with its object,
    // so it is declared first and outlives the registry.
    QTemporaryDir store;
    TGlobalRegistryManager registry(store.path(), store.path() + QStringLiteral("/data"));
    registry.FileLinks().SetRefreshDatabases(false);
    Hooks.Registry = [&registry] { return &registry; };
    const TFileTypeDescrArray& rows = KnownFileTypes();
    // A group with at least two linkable file rows right below it.
    int group = -1;
    // The bound i + 2 keeps both children inside the table, and the search ends at the first
    // match. A level one deeper than the group's makes sure that the two rows are its direct
    // children.
    for (int i = 0; i + 2 < rows.size() && group < 0; ++i)
        if (rows[i].Attributes.Contains(ftaIsContainer) && rows[i].Attributes.Contains(ftaIsLinkable) &&
            rows[i + 1].Treelevel == rows[i].Treelevel + 1 &&
            rows[i + 2].Treelevel == rows[i].Treelevel + 1 && LinkableFile(rows[i + 1]) &&
            LinkableFile(rows[i + 2]))
            group = i;
    ASSERT_GE(group, 0);
    const int first = group + 1;
    // The mark in the table and the link in the registry are two separate facts; both are set, so
    // that the first child starts out fully linked.
    SetKnownFileTypeLinked(first, true);
    registry.LinkToApplication(KnownFileTypes()[first]);

    TForm_GlobalSettingsDLG& f = Open(QStringLiteral("TabSheet_FileAssociations"));
    QTreeWidget& tree = *f.VirtualStringTree_LinkedFileTypes;
    ASSERT_NE(ItemOfRow(tree, first), nullptr);
    EXPECT_EQ(ItemOfRow(tree, first)->checkState(0), Qt::Checked);
    EXPECT_EQ(ItemOfRow(tree, first)->text(1), rows[first].Ending);
    EXPECT_EQ(ItemOfRow(tree, group + 2)->checkState(0), Qt::Unchecked);
    // One child linked and another not gives the group the partial mark.
    EXPECT_EQ(ItemOfRow(tree, group)->checkState(0), Qt::PartiallyChecked);

    // Unchecking unlinks at once; the next apply links the marked types again.
    ItemOfRow(tree, first)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(registry.IsLinkedToApplication(KnownFileTypes()[first]));
    // The mark is kept apart from the link in the registry, so unchecking has to clear both. The
    // table is fetched anew for this check.
    EXPECT_FALSE(KnownFileTypes()[first].LinkedToApplication);
    // Unlinking acts at once but leaves an update of the associations pending; "Set" carries it
    // out and clears the flag.
    EXPECT_TRUE(f.FNeeds_Update_Associations);
    ItemOfRow(tree, group + 2)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(registry.IsLinkedToApplication(KnownFileTypes()[group + 2]));
    f.Button_Set->click();
    EXPECT_FALSE(f.FNeeds_Update_Associations);
    EXPECT_TRUE(registry.IsLinkedToApplication(KnownFileTypes()[group + 2]));
    // The apply links according to the marks, so the type unchecked before must not come back.
    EXPECT_FALSE(registry.IsLinkedToApplication(KnownFileTypes()[first]));
    // The table belongs to the whole process, so the mark set by this test is taken away again.
    ItemOfRow(tree, group + 2)->setCheckState(0, Qt::Unchecked);
}

namespace {

// What the theme manager reaches of the program: a main window, a hint
// window and the two transparency values.
class TAppearanceHost final : public TThemeManagerHost {
public:
    bool MainWindowExists() const override { return true; }
    // Notes the request and changes no style, so the test can read which name was asked for.
    void ForceNeedsUpdateApplicationStyleName(const QString& Name) override { StyleRequested = Name; }
    void InvalidateEditor() override { ++Repaints; }
    TFormKTRBaseClass* HintWindow() const override { return Hint.get(); }
    bool MediaManagerExists() const override { return true; }
    uint8_t Transparency_Dialogs() const override { return Dialogs; }
    void SetTransparency_Dialogs(uint8_t V) override { Dialogs = V; }
    uint8_t Transparency_HintWindow() const override { return HintAlpha; }
    void SetTransparency_HintWindow(uint8_t V) override { HintAlpha = V; }

    // A real form, because the rounding is later read from its own shadow settings.
    std::unique_ptr<TFormKTRBaseClass> Hint =
        std::make_unique<TFormKTRBaseClass>(QStringLiteral("FormHintText"));
    QString StyleRequested;
    int Repaints = 0;
    uint8_t Dialogs = 255;
    uint8_t HintAlpha = 200;
};

} // namespace

TEST_F(GlobalSettingsDialog, AppearanceActsAtOnceAndLeavesTheTheme) {
    QTemporaryDir folder;
    TAppearanceHost host;
    TKTR_ThemeManager themes(&host, folder.path() + QLatin1Char('/'));
    Hooks.Themes = [&themes] { return &themes; };
    Hooks.StyleNames = [] { return QStringList{QStringLiteral("Carbon"), QStringLiteral("Windows")}; };
    const QString theme = TKTR_ThemeManager::BuiltInThemeNames().value(1);
    ASSERT_TRUE(themes.ActivateTheme(theme));
    SetApplicationStyleName(QStringLiteral("Carbon"));
    // Written after the theme was activated, so the 200 expected on the bar rests on this line and
    // not on the values of the theme.
    host.HintAlpha = 200;

    TForm_GlobalSettingsDLG& f = Open(QStringLiteral("TabSheet_EditorSettings_Appearance"));
    // Loading moves every bar and keeps the theme.
    EXPECT_EQ(themes.ActiveThemeName(), theme);
    EXPECT_EQ(f.ComboBox_Themes->currentText(), theme);
    EXPECT_EQ(f.TrackBar_Transparency_HintWindow->value(), 200);
    EXPECT_EQ(f.TrackBar_Shadow[1]->value(), GetGlobalShadowAlpha());
    EXPECT_EQ(f.scComboBox_ApplicationStyle->currentText(), QStringLiteral("Carbon"));

    // One bar moved by hand: applied to the shadows, the theme is left.
    f.TrackBar_Shadow[1]->setValue(40);
    EXPECT_EQ(GetGlobalShadowAlpha(), 40);
    // Index -1 means that no theme is chosen: the values shown are no longer those of the theme
    // that was active.
    EXPECT_EQ(f.ComboBox_Themes->currentIndex(), -1);
    EXPECT_TRUE(themes.ActiveThemeName().isEmpty());
    // The label's double-click sets the default.
    QTest::mouseDClick(f.Label_Shadow[1], Qt::LeftButton);
    EXPECT_EQ(GetGlobalShadowAlpha(), 100);
    f.TrackBar_Shadow[5]->setValue(30); // hint-window rounding
    // Bar 5 acts on the hint window's own settings, reached through the window that the host hands
    // out.
    EXPECT_EQ(host.Hint->Local_Shadow_Settings().Rounding, 30);

    // Transparency: the hint-window bar stops at 32.
    f.TrackBar_Transparency_HintWindow->setValue(5);
    EXPECT_EQ(host.HintAlpha, 32);
    f.TrackBar_Transparency_Dialogs->setValue(180);
    EXPECT_EQ(host.Dialogs, 180);

    // A colour box change shows on the timeline at once; the label resets it.
    const uint32_t locatorDefault = clLocator;
    TFrame_KTR_ColorBox& box = *f.Frame_KTR_ColorBox[13];
    const int repaints = host.Repaints;
    box.ColorBox_Color->setCurrentIndex(box.ColorBox_Color->count() - 1);
    // setCurrentIndex alone does not count as the operator's choice; the activated signal does,
    // and it is sent by hand. The last entry is used, and the check against locatorDefault makes
    // sure that its colour really differs.
    Q_EMIT box.ColorBox_Color->activated(box.ColorBox_Color->count() - 1);
    EXPECT_EQ(clLocator, box.GetSelectedColor());
    EXPECT_NE(clLocator, locatorDefault);
    // Compared with the count taken just before, since the changes above may have asked for
    // repaints too.
    EXPECT_GT(host.Repaints, repaints);
    QTest::mouseDClick(f.Label_Color[13], Qt::LeftButton);
    EXPECT_EQ(clLocator, locatorDefault);

    // A style is requested from the main window.
    f.scComboBox_ApplicationStyle->setCurrentIndex(1);
    // Entry 1 is "Windows", by the order in which the StyleNames hook lists the names.
    f.scComboBox_ApplicationStyleClick();
    EXPECT_EQ(host.StyleRequested, QStringLiteral("Windows"));

    // Choosing a theme shows its values and selects it again.
    f.ComboBox_Themes->setCurrentIndex(f.ComboBox_Themes->findText(theme));
    f.ComboBox_ThemesSelect();
    EXPECT_EQ(themes.ActiveThemeName(), theme);
    EXPECT_EQ(f.ComboBox_Themes->currentText(), theme);
    // Style, shadows and display colours are global, so they are set back for the tests that
    // follow.
    SetApplicationStyleName(QStringLiteral("Carbon"));
    SetGlobalShadowSettings(TKTRFormShadowSettings{});
    ResetDisplayColors();
}

// "Save..." of a theme: a theme written is listed and chosen; one whose
// file cannot be written is told to the operator and not listed.
TEST_F(GlobalSettingsDialog, ASavedThemeIsListedAndOneThatCannotBeWrittenIsTold) {
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("themes")));
    // A plain file whose name is later used as the theme folder: nothing can be created below it,
    // so the save fails without any change of access rights.
    QFile blocker(folder.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const struct {
        const char* Folder;
        bool Saved;
    } cases[] = {{"themes", true}, {"file", false}};
    TAppearanceHost host;
    test::TBoxRecorder boxes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Folder);
        boxes.Clear();
        // A folder that is a file takes no theme file.
        TKTR_ThemeManager themes(&host, folder.filePath(QLatin1String(c.Folder)) + QLatin1Char('/'));
        Hooks.Themes = [&themes] { return &themes; };
        // Open would reuse an existing dialog, so it is dropped to get one built with the theme
        // manager of this round.
        Dialog.reset();
        TForm_GlobalSettingsDLG& f = Open(QStringLiteral("TabSheet_EditorSettings_Appearance"));
        f.Button_Theme_SaveClick(QStringLiteral("Night rehearsal"));
        EXPECT_EQ(boxes.Captions.isEmpty(), c.Saved)
            << boxes.Captions.join(QLatin1Char('|')).toStdString();
        if (!c.Saved) {
            EXPECT_EQ(boxes.Captions, QStringList{QStringLiteral("Saving the theme failed")});
        }
        EXPECT_EQ(f.ComboBox_Themes->findText(QStringLiteral("Night rehearsal")) >= 0, c.Saved);
        QStringList listed;
        // The manager is asked as well as the box, so a theme that was not written has to be
        // missing from both.
        themes.ApplyThemesToStrings(listed);
        EXPECT_EQ(listed.contains(QStringLiteral("Night rehearsal")), c.Saved)
            << listed.join(QLatin1Char('|')).toStdString();
        // The theme manager lives for one round of the loop; the dialog has to go before it,
        // because its hook points there.
        Dialog.reset();
    }
    SetApplicationStyleName(QStringLiteral("Carbon"));
    SetGlobalShadowSettings(TKTRFormShadowSettings{});
    ResetDisplayColors();
}

namespace {

// Five plain elements, one of them reading files.
class TNamedFilters final : public TZRL_FilterCatalogue {
public:
    // Answers for one category and returns an empty list for the others, so that a name is not
    // listed once per category. The names stand in alphabetical order, which is also the order the
    // memo shows.
    std::vector<TZRL_FilterEntry> Entries(const TGUID& Category) override {
        std::vector<TZRL_FilterEntry> out;
        if (Category == CLSID_LegacyAmFilterCategory)
            for (const char* name : {"alpha", "beta", "delta", "filesrc", "gamma"}) {
                TZRL_FilterEntry e;
                e.Name = e.FactoryName = QLatin1String(name);
                e.Klass = QStringLiteral("Codec/Decoder/Video");
                e.UriSource = e.Name == QLatin1String("filesrc");
                e.CLSID = FactoryClassID(e.Name);
                out.push_back(e);
            }
        return out;
    }
    // Any entry gives an "identity" element, so the invented names can be created without a plugin
    // of that name.
    gst::TElementPtr Create(const TGUID&, const TZRL_FilterEntry&) override {
        return gst::CreateElement(QStringLiteral("identity"));
    }
};

// Selects from the start of the first line to one character into the last. The last line is
// touched and not covered, which tests that the button takes whole lines.
void SelectLines(QPlainTextEdit& Memo, int First, int Last) {
    QTextCursor c(Memo.document()->findBlockByNumber(First));
    c.setPosition(Memo.document()->findBlockByNumber(Last).position() + 1, QTextCursor::KeepAnchor);
    Memo.setTextCursor(c);
}

} // namespace

// Element names travel in two ways: the memo of unused ones is edited freely and reaches the
// registry with "Set" or "OK", while a default name is handed over as soon as it is chosen.
TEST_F(GlobalSettingsDialog, UnusedFiltersGoToTheRegistryOnApplyAndDefaultsAtOnce) {
    ASSERT_TRUE(gst::InitializeGStreamer());
    TGlobal_streamingMEDIAObjectsManager registry(std::make_unique<TNamedFilters>());
    // The unused names are emptied before the update, so the invented names start out as
    // available.
    registry.SetUnusedFilters({});
    registry.UpdateFromDirectShow(true);
    Hooks.FilterRegistry = [&registry] { return &registry; };
    TForm_GlobalSettingsDLG& f = Open(QStringLiteral("TabSheet_DirectShow_Settings"));
    EXPECT_TRUE(f.Memo_AvailableFilters->toPlainText().startsWith(QStringLiteral("alpha\nbeta\ndelta")));
    EXPECT_TRUE(f.Memo_UnusedFilters->toPlainText().isEmpty());
    // Filling the memo changes its text as well. That must not count as a change by the operator,
    // or the list would be handed over without one.
    EXPECT_FALSE(Dialog->UnusedFiltersChanged);

    // The lines the selection touches, each time the button is pressed.
    SelectLines(*f.Memo_AvailableFilters, 1, 2);
    f.Button_AddSelectedAvailableFiltersToUnusedFilters->click();
    EXPECT_EQ(f.Memo_UnusedFilters->toPlainText(), QStringLiteral("beta\ndelta"));
    f.Button_AddSelectedAvailableFiltersToUnusedFilters->click();
    EXPECT_EQ(f.Memo_UnusedFilters->toPlainText(), QStringLiteral("beta\ndelta\nbeta\ndelta"));
    // Changed in the dialog and still empty in the registry: this is the pending state that "Set"
    // ends.
    EXPECT_TRUE(Dialog->UnusedFiltersChanged);
    EXPECT_TRUE(registry.UnusedFilters().isEmpty());
    f.Button_Set->click();
    EXPECT_TRUE(registry.UnusedFilters().contains(QStringLiteral("beta")));
    EXPECT_TRUE(registry.UnusedFilters().contains(QStringLiteral("delta")));
    EXPECT_FALSE(Dialog->UnusedFiltersChanged);
    // "Set" fills the memo from the registry again, so it shows what the registry made of a list
    // in which both names stood twice.
    EXPECT_EQ(f.Memo_UnusedFilters->toPlainText(), registry.UnusedFilters().join(QLatin1Char('\n')));

    // OK hands the list over without filling the page again.
    f.Memo_UnusedFilters->setPlainText(QStringLiteral("gamma\n\nalpha"));
    f.Button_OK->click();
    EXPECT_TRUE(registry.UnusedFilters().contains(QStringLiteral("gamma")));
    EXPECT_FALSE(registry.UnusedFilters().contains(QStringLiteral("beta")));
    // The text stands as typed, with the blank line and in its order, although the registry has
    // taken the names.
    EXPECT_EQ(f.Memo_UnusedFilters->toPlainText(), QStringLiteral("gamma\n\nalpha"));

    // A default name reaches the registry when chosen.
    Open(QStringLiteral("TabSheet_DirectShow_Settings"));
    f.ComboBox_Default_VideoCodec->setCurrentText(QStringLiteral("delta"));
    // The choice is signalled by hand, since setCurrentText does not emit activated. The name
    // expected is the current text of the box.
    Q_EMIT f.ComboBox_Default_VideoCodec->activated(0);
    EXPECT_EQ(registry.Default_VideoCodecName(), QStringLiteral("delta"));
    registry.SetUnusedFilters({});
}

namespace {

// A tone source the registry can make, and a name it cannot.
class TToneFilters final : public TZRL_FilterCatalogue {
public:
    std::vector<TZRL_FilterEntry> Entries(const TGUID& Category) override {
        std::vector<TZRL_FilterEntry> out;
        if (Category == CLSID_LegacyAmFilterCategory)
            for (const char* name : {"audiotestsrc", "nosuchelement"}) {
                TZRL_FilterEntry e;
                e.Name = e.FactoryName = QLatin1String(name);
                e.Klass = QStringLiteral("Source/Audio");
                e.CLSID = FactoryClassID(e.Name);
                out.push_back(e);
            }
        return out;
    }
    // Makes the real element named by the entry. For "nosuchelement" there is none, which gives
    // the test a name that is listed but cannot be opened.
    gst::TElementPtr Create(const TGUID&, const TZRL_FilterEntry& Entry) override {
        return gst::CreateElement(Entry.FactoryName);
    }
};

// Puts the caret two characters into the line, so a name has to be found from its middle and not
// just from its start.
void PlaceCaretOnLine(QPlainTextEdit& Memo, int Line) {
    QTextCursor c(Memo.document()->findBlockByNumber(Line));
    c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 2);
    Memo.setTextCursor(c);
}

} // namespace

TEST_F(GlobalSettingsDialog, ADoubleClickOnAnElementNameOpensItsSettings) {
    ASSERT_TRUE(gst::InitializeGStreamer());
    TGlobal_streamingMEDIAObjectsManager registry(std::make_unique<TToneFilters>());
    registry.SetUnusedFilters({});
    registry.UpdateFromDirectShow(true);
    // Stored element settings are shared by the process. They are cleared here, so that the
    // frequency checked later can come from this test alone.
    GlobalElementSettings().StoreFactorySettings(QStringLiteral("audiotestsrc"), {});
    Hooks.FilterRegistry = [&registry] { return &registry; };
    TForm_GlobalSettingsDLG& f = Open(QStringLiteral("TabSheet_DirectShow_Settings"));
    ASSERT_EQ(f.Memo_AvailableFilters->toPlainText(), QStringLiteral("audiotestsrc\nnosuchelement"));

    // The operator double-clicks "audiotestsrc", raises the frequency and
    // presses OK in the settings that open.
    QString title;
    // The settings open in a modal loop that would keep the test waiting, so this function is
    // queued beforehand and runs inside that loop. While the window is not up yet it queues itself
    // again; once it has pressed OK it returns without doing so, and the loop can end.
    std::function<void()> whenShown = [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TForm_ZRL_ElementSettingsDLG*>(w); d && d->InModalLoop()) {
                title = d->windowTitle();
                qobject_cast<QDoubleSpinBox*>(d->PropertyEdit(QStringLiteral("freq")))->setValue(660);
                d->Button_OK->click();
                return;
            }
        QTimer::singleShot(0, whenShown);
    };
    QTimer::singleShot(0, whenShown);
    PlaceCaretOnLine(*f.Memo_AvailableFilters, 0);
    QWidget* viewport = f.Memo_AvailableFilters->viewport();
    // The caret's rectangle is in viewport coordinates, so its centre is a spot on the wanted line
    // whatever the font.
    const QPoint at = f.Memo_AvailableFilters->cursorRect().center();
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    // Waits with events running, because the window may open only after the double-click has
    // returned.
    QTRY_COMPARE(title, QStringLiteral("audiotestsrc"));
    EXPECT_EQ(GlobalElementSettings().FactorySettings(QStringLiteral("audiotestsrc")).value(QStringLiteral("freq")),
              QStringLiteral("660"));

    // Only the line at the caret is tried; a name the registry cannot make
    // and a name it does not know open nothing.
    PlaceCaretOnLine(*f.Memo_AvailableFilters, 1);
    EXPECT_FALSE(f.TryOpenFilterConfigDLG(f.Memo_AvailableFilters));
    f.Memo_UnusedFilters->setPlainText(QStringLiteral("unknown"));
    PlaceCaretOnLine(*f.Memo_UnusedFilters, 0);
    // This name was typed by the test and is not in the registry at all, unlike the one before,
    // which is listed but cannot be created.
    EXPECT_FALSE(f.TryOpenFilterConfigDLG(f.Memo_UnusedFilters));
    GlobalElementSettings().StoreFactorySettings(QStringLiteral("audiotestsrc"), {});
}

namespace {

TZRL_DirectX_AdapterDescription Adapter(const char* Name, uint32_t RefreshRate) {
    TZRL_DirectX_AdapterDescription a;
    a.DeviceName = QLatin1String(Name);
    a.Description = QStringLiteral("GL device");
    a.DisplayMode_Normal.RefreshRate = RefreshRate;
    return a;
}

} // namespace

TEST_F(GlobalSettingsDialog, DeviceValuesWaitForApplyAndAdaptersActAtOnce) {
    TZRL_D3D_Renderer r(nullptr);
    // The supported lists are filled by hand, so the entries of the boxes and their order are
    // known in advance.
    r.FSupportedAdapters = {Adapter("DP-1", 60), Adapter("HDMI-1", 50)};
    r.FSupportedFullscreenFormats = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8};
    r.FSupportedZBufferFormats = {D3DFMT_D24S8, D3DFMT_D16};
    // The second number is the highest quality level of the type, counted from 0: level 3 for two
    // samples gives the four entries 0 to 3.
    r.FSupportedMultiSamplingTypes = {
        {D3DMULTISAMPLE_NONE, 0}, {D3DMULTISAMPLE_2_SAMPLES, 3}, {D3DMULTISAMPLE_4_SAMPLES, 1}};
    r.FUsed_FullscreenMode_Format.store(D3DFMT_X8R8G8B8);
    r.FUsed_ZBufferFormat.store(D3DFMT_D24S8);
    r.SetRenderAPI(2);
    Hooks.Renderer = [&r] { return &r; };
    TForm_GlobalSettingsDLG& f =
        Open(QStringLiteral("TabSheet_QuovantaSettings"), QStringLiteral("TabSheet_Quovanta_Devices"));

    // A stored API that is not offered shows the first item.
    EXPECT_EQ(f.ComboBox_Quovanta_RenderAPI->currentText(), QStringLiteral("OpenGL 4.5 (default)"));
    EXPECT_EQ(f.ComboBox_Quovanta_BaseAdapter->count(), 2);
    EXPECT_EQ(f.ComboBox_Quovanta_Fullscreen_BackbufferFormat->currentIndex(), 0);
    // The quality list runs up to the highest level of the chosen type.
    f.ComboBox_Quovanta_Fullscreen_Multisampling->setCurrentIndex(1);
    Q_EMIT f.ComboBox_Quovanta_Fullscreen_Multisampling->activated(1);
    // The choice is held in the dialog itself until the apply; the renderer's own field is checked
    // further down and must still differ.
    EXPECT_EQ(Dialog->NewMultisamplingType, uint32_t(D3DMULTISAMPLE_2_SAMPLES));
    EXPECT_EQ(f.ComboBox_Quovanta_Fullscreen_MultisamplingQuality->count(), 4);
    // Chosen after the type, because the choice of a type decides how many quality levels the list
    // offers.
    f.ComboBox_Quovanta_Fullscreen_MultisamplingQuality->setCurrentIndex(3);
    Q_EMIT f.ComboBox_Quovanta_Fullscreen_MultisamplingQuality->activated(3);
    f.ComboBox_Quovanta_Fullscreen_BackbufferFormat->setCurrentIndex(1);
    Q_EMIT f.ComboBox_Quovanta_Fullscreen_BackbufferFormat->activated(1);
    // Pending until applied.
    EXPECT_EQ(r.FUsed_FullscreenMode_Format.load(), D3DFORMAT(D3DFMT_X8R8G8B8));
    EXPECT_NE(r.FUsed_MultisamplingType.load(), uint32_t(D3DMULTISAMPLE_2_SAMPLES));
    f.Button_Set->click();
    EXPECT_EQ(r.FUsed_FullscreenMode_Format.load(), D3DFORMAT(D3DFMT_A8R8G8B8));
    EXPECT_EQ(r.FUsed_MultisamplingType.load(), uint32_t(D3DMULTISAMPLE_2_SAMPLES));
    EXPECT_EQ(r.FUsed_MultisamplingQuality.load(), 3u);
    // "Def." of multisampling: 4 samples at quality 0.
    f.Button_Default_Multisampling->click();
    // Index 2 is the place of four samples in the list given above, so "Def." goes to a fixed type
    // and not to the first entry.
    EXPECT_EQ(f.ComboBox_Quovanta_Fullscreen_Multisampling->currentIndex(), 2);
    EXPECT_EQ(f.ComboBox_Quovanta_Fullscreen_MultisamplingQuality->currentIndex(), 0);

    // With automatic selection the list snaps back to the renderer's adapter;
    // without it the choice acts at once.
    f.CheckBox_Quovanta_Autoselect_Adapter_in_WindowedMode->setChecked(true);
    f.ComboBox_Quovanta_BaseAdapter->setCurrentIndex(1);
    f.ComboBox_Quovanta_BaseAdapterClick();
    EXPECT_EQ(r.Used_AdapterIndex(), 0);
    EXPECT_EQ(f.ComboBox_Quovanta_BaseAdapter->currentIndex(), 0);
    f.CheckBox_Quovanta_Autoselect_Adapter_in_WindowedMode->setChecked(false);
    f.ComboBox_Quovanta_BaseAdapter->setCurrentIndex(1);
    f.ComboBox_Quovanta_BaseAdapterClick();
    EXPECT_EQ(r.Used_AdapterIndex(), 1);

    // Every switch reaches the renderer on "Set".
    struct TSwitch {
        QCheckBox* Box;
        std::atomic<bool>* Value;
    };
    const TSwitch switches[] = {
        {f.CheckBox_DeviceSwitch[0], &r.FClipOutputToDevice},
        {f.CheckBox_DeviceSwitch[1], &r.FUseFullDesktopSizedBackbuffer},
        {f.CheckBox_DeviceSwitch[2], &r.FUseDisableDriverManagementEx},
        {f.CheckBox_DeviceSwitch[3], &r.FDirect3DEx_UseOverlay},
        {f.CheckBox_DeviceSwitch[4], &r.FForceSoftwareVertexProcessing},
        {f.CheckBox_OutputSwitch[0], &r.FVSync},
        {f.CheckBox_OutputSwitch[1], &r.FTriplebuffering},
        {f.CheckBox_OutputSwitch[2], &r.FChangeFullscreenRefreshRate},
        {f.CheckBox_MultiheadMode, &r.FUseMultiheadMode},
    };
    // Each box is flipped from what the renderer holds and applied by itself, so a box joined to
    // the wrong field fails in its own round, and the trace names it. No scene values are bound in
    // this test, so vertical sync goes to the renderer.
    for (const TSwitch& s : switches) {
        SCOPED_TRACE(s.Box->objectName().toStdString());
        EXPECT_EQ(s.Box->isChecked(), s.Value->load());
        const bool wanted = !s.Value->load();
        s.Box->setChecked(wanted);
        f.Button_Set->click();
        EXPECT_EQ(s.Value->load(), wanted);
    }
    // "Def." of the output settings takes the adapter's refresh rate.
    f.Button_Default_AdapterOutputSettings->click();
    // 50 is the rate of HDMI-1, chosen by hand above; DP-1 would give 60. The button fills the box
    // without "Set".
    EXPECT_EQ(f.SpinEdit_Quovanta_Fullscreen_RefreshRate->value(), 50);
}

// A file-type link, the render API and the adapter act at once; "Cancel"
// takes them back to what they were when the window opened, "Set" keeps
// them.
TEST_F(GlobalSettingsDialog, CancelTakesBackFileTypeLinksAndTheAdapterChoices) {
    QTemporaryDir store;
    TGlobalRegistryManager registry(store.path(), store.path() + QStringLiteral("/data"));
    registry.FileLinks().SetRefreshDatabases(false);
    Hooks.Registry = [&registry] { return &registry; };
    TZRL_D3D_Renderer r(nullptr);
    r.FSupportedAdapters = {Adapter("DP-1", 60), Adapter("HDMI-1", 50)};
    Hooks.Renderer = [&r] { return &r; };
    int file = -1;
    for (int i = 0; i < KnownFileTypes().size() && file < 0; ++i)
        if (LinkableFile(KnownFileTypes()[i]))
            file = i;
    ASSERT_GE(file, 0);
    // Read before the first round, so that the shared table can be put back at the end.
    const bool linkedAtStart = KnownFileTypes()[file].LinkedToApplication;
    // Acts like a choice by hand: the index is set first, so the list already shows the new entry
    // when activated is sent, which setCurrentIndex leaves out.
    auto choose = [](QComboBox* List, int Index) {
        List->setCurrentIndex(Index);
        Q_EMIT List->activated(Index);
    };
    struct TCase {
        const char* Case;
        std::function<void(TForm_GlobalSettingsDLG&)> Change;
        // Puts what a case changes into one text that can be compared. For a link this is the
        // table's mark and the registry's answer, so a change that was only half taken back still
        // differs.
        std::function<QString()> State;
    };
    const TCase cases[] = {
        {"a file-type link",
         [&](TForm_GlobalSettingsDLG& F) {
             QTreeWidgetItem* item = ItemOfRow(*F.VirtualStringTree_LinkedFileTypes, file);
             // An ASSERT in here leaves the lambda and not the test; the check after Change that
             // the state has moved is what stops the test then.
             ASSERT_NE(item, nullptr);
             item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
         },
         [&] {
             return QString::number(KnownFileTypes()[file].LinkedToApplication) +
                    QString::number(registry.IsLinkedToApplication(KnownFileTypes()[file]));
         }},
        {"the render API",
         [&](TForm_GlobalSettingsDLG& F) {
             QComboBox* list = F.ComboBox_Quovanta_RenderAPI;
             ASSERT_GE(list->count(), 2);
             choose(list, list->currentIndex() == 0 ? 1 : 0);
         },
         [&] { return QString::number(int(r.RenderAPI())); }},
        {"the adapter, chosen by hand",
         [&](TForm_GlobalSettingsDLG& F) {
             // Automatic selection has to be off, or the choice would snap back to the renderer's
             // adapter. "Cancel" must then bring back both the switch and the index, which is why
             // State holds the two.
             if (F.CheckBox_Quovanta_Autoselect_Adapter_in_WindowedMode->isChecked())
                 F.CheckBox_Quovanta_Autoselect_Adapter_in_WindowedMode->click();
             // There are two adapters, so 1 - index is the other one: 0 gives 1 and 1 gives 0.
             choose(F.ComboBox_Quovanta_BaseAdapter, 1 - r.Used_AdapterIndex());
         },
         [&] { return QString::number(r.FAutoSelect_Adapter.load()) + QString::number(r.Used_AdapterIndex()); }},
    };
    // The rounds without "Set" run first and have to leave the state as they found it, so the
    // second pass starts from the same point.
    for (const bool set : {false, true}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Case) + (set ? " / Set" : ""));
            const QString before = c.State();
            TForm_GlobalSettingsDLG& f = Open(QStringLiteral("TabSheet_FileAssociations"));
            c.Change(f);
            ASSERT_NE(c.State(), before);
            // What "Set" applies (all links as their rows say) is kept.
            QString kept = before;
            if (set) {
                f.Button_Set->click();
                kept = c.State();
                EXPECT_NE(kept, before);
            }
            // After "Set" this same click must take nothing back: the apply makes the new state
            // the one to return to.
            f.Button_CANCEL->click();
            EXPECT_FALSE(f.isVisible());
            EXPECT_EQ(c.State(), kept);
        }
    }
    SetKnownFileTypeLinked(file, linkedAtStart);
}

TEST_F(GlobalSettingsDialog, Direct3D11ListsShowTheMonitorMappingAndAChoiceAppliesEverything) {
    TZRL_D3D_Renderer r(nullptr);
    // Two monitors that differ in size and name, so an entry in the lists can be traced to its
    // monitor.
    TMonitorInfo left({0, 0, 1920, 1080}, {0, 0, 1920, 1040});
    left.Name = QStringLiteral("DP-1");
    TMonitorInfo right({1920, 0, 1280, 1024}, {1920, 0, 1280, 1024});
    right.Name = QStringLiteral("HDMI-1");
    right.RefreshRate = 75;
    gl::TRenderDeviceInfo device;
    device.Renderer = QStringLiteral("llvmpipe");
    // The mapping makes one adapter of the OpenGL device and one output of each monitor, which
    // gives the counts 1 and 2 checked below.
    r.FDXGI_AdapterInfos = DXGIAdaptersFromMonitors({left, right}, device, r.FDXGI_FormatList);
    r.FSupportedFullscreenFormats = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8};
    r.FUsed_FullscreenMode_Format.store(D3DFMT_X8R8G8B8);
    Hooks.Renderer = [&r] { return &r; };
    TForm_GlobalSettingsDLG& f =
        Open(QStringLiteral("TabSheet_QuovantaSettings"), QStringLiteral("TabSheet_Quovanta_Devices"));

    EXPECT_TRUE(f.ComboBox_Quovanta_DXGI_Adapter->isEnabled());
    ASSERT_EQ(f.ComboBox_Quovanta_DXGI_Adapter->count(), 1);
    EXPECT_EQ(f.ComboBox_Quovanta_DXGI_Adapter->currentText(), QStringLiteral("llvmpipe"));
    ASSERT_EQ(f.ComboBox_Quovanta_DXGI_AdapterOutput->count(), 2);
    EXPECT_TRUE(f.ComboBox_Quovanta_DXGI_AdapterOutput->itemText(1).startsWith(QStringLiteral("HDMI-1")));
    ASSERT_EQ(f.ComboBox_Quovanta_DXGI_Format->count(), int(r.FDXGI_FormatList.size()));
    // The outputs' formats read as the OpenGL device presents them.
    EXPECT_EQ(f.ComboBox_Quovanta_DXGI_Format->itemText(0),
              QStringLiteral("GL_RGBA8 (") + DXGIFormatToStr(r.FDXGI_FormatList[0]) + QLatin1Char(')'));
    // One mode per output: its current one.
    ASSERT_EQ(f.ComboBox_Quovanta_DXGI_FullscreenResolution->count(), 1);
    // The mode is that of the first output, DP-1, which is in use until another one is chosen.
    EXPECT_TRUE(f.ComboBox_Quovanta_DXGI_FullscreenResolution->itemText(0).contains(QStringLiteral("1920x1080")));

    // A pending backbuffer format goes along when the output is chosen.
    f.ComboBox_Quovanta_Fullscreen_BackbufferFormat->setCurrentIndex(1);
    Q_EMIT f.ComboBox_Quovanta_Fullscreen_BackbufferFormat->activated(1);
    f.ComboBox_Quovanta_DXGI_AdapterOutput->setCurrentIndex(1);
    // Choosing an output applies the pending values along with it, so the backbuffer format picked
    // just before reaches the renderer without "Set".
    Q_EMIT f.ComboBox_Quovanta_DXGI_AdapterOutput->activated(1);
    EXPECT_EQ(r.FDXGI_AdapterOuputToUse.load(), 1);
    EXPECT_EQ(r.FUsed_FullscreenMode_Format.load(), D3DFORMAT(D3DFMT_A8R8G8B8));
    // The resolution list depends on the output: it has to be filled again and now shows the size
    // of the second monitor.
    ASSERT_EQ(f.ComboBox_Quovanta_DXGI_FullscreenResolution->count(), 1);
    EXPECT_TRUE(f.ComboBox_Quovanta_DXGI_FullscreenResolution->itemText(0).contains(QStringLiteral("1280x1024")));
    f.ComboBox_Quovanta_DXGI_Format->setCurrentIndex(2);
    Q_EMIT f.ComboBox_Quovanta_DXGI_Format->activated(2);
    EXPECT_EQ(r.FDXGI_FormatToUse.load(), 2);
}

TEST_F(GlobalSettingsDialog, TextureFormatListsComeFromTheRenderersChoiceAndWaitForApply) {
    TZRL_D3D_Renderer r(nullptr);
    // Each list: the renderer's supported formats and the one it wants.
    struct TList {
        TZRL_D3DFORMAT_ARRAY* Supported;
        std::atomic<D3DFORMAT>* Wanted;
    };
    const TList lists[] = {
        {&r.FFormats.RenderTargets, &r.FTextureFormat_Wanted_RenderTargets},
        {&r.FFormats.ARGB, &r.FTextureFormat_Wanted_ARGB},
        {&r.FFormats.RGB, &r.FTextureFormat_Wanted_RGB},
        {&r.FFormats.ARGB_Compressed, &r.FTextureFormat_Wanted_ARGB_Compressed},
        {&r.FFormats.RGB_Compressed, &r.FTextureFormat_Wanted_RGB_Compressed},
        {&r.FFormats.BumpMapping, &r.FTextureFormat_Wanted_BumpMapping},
        {&r.FFormats.BumpMappingLuminance, &r.FTextureFormat_Wanted_BumpMappingLuminance},
    };
    // The lists differ in length or content, so a box joined to the wrong list shows up in its
    // count or its texts. RGB_Compressed has a single entry, so its first and last are the same,
    // and a pick by "Def." cannot be seen there.
    r.FFormats.RenderTargets = {D3DFMT_A8R8G8B8, D3DFMT_A16B16G16R16F};
    r.FFormats.ARGB = {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4};
    r.FFormats.RGB = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5};
    r.FFormats.ARGB_Compressed = {D3DFMT_DXT5, D3DFMT_DXT3};
    r.FFormats.RGB_Compressed = {D3DFMT_DXT1};
    r.FFormats.BumpMapping = {D3DFMT_V8U8, D3DFMT_Q8W8V8U8};
    r.FFormats.BumpMappingLuminance = {D3DFMT_X8L8V8U8, D3DFMT_L6V5U5};
    for (const TList& l : lists)
        l.Wanted->store(l.Supported->back());
    Hooks.Renderer = [&r] { return &r; };
    TForm_GlobalSettingsDLG& f =
        Open(QStringLiteral("TabSheet_QuovantaSettings"), QStringLiteral("TabSheet_Quovanta_Devices"));
    // The table and ComboBox_TextureFormats have to be in the same order, because one index is
    // used for both.
    for (size_t i = 0; i < std::size(lists); ++i) {
        SCOPED_TRACE(f.ComboBox_TextureFormats[i]->objectName().toStdString());
        QComboBox* list = f.ComboBox_TextureFormats[i];
        ASSERT_EQ(list->count(), int(lists[i].Supported->size()));
        // Each format as the OpenGL device holds it, with the program's code;
        // one the device does not hold by its code alone.
        for (int k = 0; k < list->count(); ++k) {
            const D3DFORMAT format = (*lists[i].Supported)[size_t(k)];
            const QString gl = gl::GLInternalFormatName(format);
            EXPECT_EQ(list->itemText(k), gl.isEmpty() ? D3DFormatToStr(format)
                                                      : gl + QStringLiteral(" (") + D3DFormatToStr(format) + QLatin1Char(')'));
        }
        if (i == 0) {
            EXPECT_EQ(list->itemText(0), QStringLiteral("GL_RGBA8 (") + D3DFormatToStr(D3DFMT_A8R8G8B8) + QLatin1Char(')'));
        }
        // The wanted format was stored as the last of each list, so a box that simply stood on its
        // first entry would fail here wherever the list has more than one.
        EXPECT_EQ(list->currentIndex(), list->count() - 1);
    }
    // "Def." picks each list's first format; the renderer keeps its wishes
    // until the apply.
    f.Button_Default_TextureFormats->click();
    for (size_t i = 0; i < std::size(lists); ++i) {
        EXPECT_EQ(f.ComboBox_TextureFormats[i]->currentIndex(), 0);
        EXPECT_EQ(lists[i].Wanted->load(), lists[i].Supported->back());
    }
    f.Button_Set->click();
    for (const TList& l : lists)
        EXPECT_EQ(l.Wanted->load(), l.Supported->front());
    // A choice by hand in one list.
    f.ComboBox_TextureFormats[2]->setCurrentIndex(1);
    Q_EMIT f.ComboBox_TextureFormats[2]->activated(1);
    f.Button_Set->click();
    // List 2 is RGB, whose entry 1 is R5G6B5. That is neither its first nor its last format, so it
    // can come from nothing but this choice.
    EXPECT_EQ(r.FTextureFormat_Wanted_RGB.load(), D3DFORMAT(D3DFMT_R5G6B5));
}

TEST_F(GlobalSettingsDialog, PerformanceAndViewValuesReachTheRendererOnApply) {
    TZRL_D3D_Renderer r(nullptr);
    TZRL_RemoteCommands_Manager commands;
    // The scene manager here owns only the freeze fade time.
    std::map<QString, int32_t> scene{{QStringLiteral("GlobalFreezeScreenFadeDurationMS"), 1500}};
    Hooks.Renderer = [&r] { return &r; };
    Hooks.RemoteCommands = [&commands] { return &commands; };
    // With one name in the map, the other scene settings count as not owned by the manager.
    // Stretching then goes to the renderer, which has a field for it, while hiding the mouse finds
    // no owner and leaves its box disabled.
    BindScene(scene);
    // The frame-rate limit is given a known state here, to be compared at the end with what an
    // apply has left of it.
    r.SetRenderFPS_LimitEnabled(true);
    r.SetRenderFPS_Limit(60);
    commands.SetHideIDString(true);
    TForm_GlobalSettingsDLG& f =
        Open(QStringLiteral("TabSheet_QuovantaSettings"), QStringLiteral("TabSheet_Quovanta_Performance"));
    // Finds a control by name and casts it. A name that belongs to another kind of control gives
    // null, so box and spin have to be used to match.
    auto box = [&f](const char* Name) { return qobject_cast<QCheckBox*>(f.ScreenValueControl(Name)); };
    auto spin = [&f](const char* Name) { return qobject_cast<QSpinBox*>(f.ScreenValueControl(Name)); };

    // Shown, with the line offset off while the retrace sync is off.
    EXPECT_EQ(spin("SpinEdit_StoppedMode_FPS")->value(), r.FStoppedModeFPS.load());
    EXPECT_EQ(spin("SpinEdit_TransferTexture_BlockSize")->value(), 1024);
    EXPECT_FALSE(box("CheckBox_WaitForNextFrame")->isChecked());
    EXPECT_FALSE(spin("SpinEdit_WaitForNextFrameOffset")->isEnabled());
    // The box says show and the owner says hide: HideIDString true gives an unchecked box, and
    // checking it makes the owner's value false.
    EXPECT_FALSE(f.CheckBox_ShowIDString->isChecked());
    EXPECT_EQ(f.SpinEdit_GlobalFreezeScreen_FadeTime->value(), 1500);
    // A setting whose owner the program lacks stays disabled.
    EXPECT_FALSE(box("CheckBox_HideMouseInFullscreen")->isEnabled());
    EXPECT_TRUE(
        box("CheckBox_Quovanta_Multithreading")->text().startsWith(QStringLiteral("Multithreading  (")));

    box("CheckBox_WaitForNextFrame")->setChecked(true);
    // The offset box follows the check mark of the sync at once, before any apply.
    EXPECT_TRUE(spin("SpinEdit_WaitForNextFrameOffset")->isEnabled());
    spin("SpinEdit_WaitForNextFrameOffset")->setValue(-12);
    box("CheckBox_WFG_WaitForGPU")->setChecked(!r.FWFG_WaitForGPU.load());
    // Remembered from the box, because the value to expect depends on what the renderer had at the
    // start.
    const bool wfg = box("CheckBox_WFG_WaitForGPU")->isChecked();
    spin("SpinEdit_StoppedMode_FPS")->setValue(5);
    spin("SpinEdit_TransferTexture_BlockSize")->setValue(4096);
    box("CheckBox_Screen_StretchOutputToScreen")->setChecked(true);
    spin("SpinEdit_BlendOutDurationDefault")->setValue(2500);
    f.SpinEdit_VideoLoader[1]->setValue(40);
    f.SpinEdit_GlobalFreezeScreen_FadeTime->setValue(500);
    f.CheckBox_ShowIDString->setChecked(true);
    // Sets the priorities on the page; after "Set" the renderer has to hold tpHighest for itself
    // and tpHigher for the object loader. The button is found by its object name, so renaming it
    // in the form breaks this line.
    f.findChild<QPushButton*>(QStringLiteral("Button_QuovantaPerformanceDefault_Prioritys"))->click();
    // The sync's box has been checked for a while, yet the renderer still holds false: the edits
    // made so far are pending.
    EXPECT_EQ(r.FSyncToRasterStatus.load(), false);
    f.Button_Set->click();
    EXPECT_TRUE(r.FSyncToRasterStatus.load());
    EXPECT_EQ(r.FSyncToRasterStatusOffset.load(), -12);
    EXPECT_EQ(r.FWFG_WaitForGPU.load(), wfg);
    EXPECT_EQ(r.FStoppedModeFPS.load(), 5);
    EXPECT_EQ(r.FTransferTexture_BlockSize.load(), 4096);
    EXPECT_TRUE(r.FStretchOutput.load());
    EXPECT_EQ(r.FBlendOutDurationDefault.load(), 2500);
    EXPECT_EQ(r.FRendererPriority.load(), TThreadPriority::tpHighest);
    EXPECT_EQ(r.FObjectLoaderPriority.load(), TThreadPriority::tpHigher);
    EXPECT_FALSE(commands.HideIDString());
    EXPECT_EQ(scene[QStringLiteral("GlobalFreezeScreenFadeDurationMS")], 500);
    // Looked up in the stored settings; the fallback 0 would show that the entry was not written.
    EXPECT_EQ(GlobalSettings_ReadInteger(QLatin1String(GlobalSettingsSection),
                                         QStringLiteral("SleepTime_VideoLoaderSerializer"), 0),
              40);
    // No control shows the frame-rate limit: an apply leaves it as it was.
    EXPECT_TRUE(r.FRenderFPSLimitEnabled.load());
    EXPECT_EQ(r.FRenderFPS_Limit.load(), 60);
    // "Def." of the renderer group switches the retrace sync off again.
    f.findChild<QPushButton*>(QStringLiteral("Button_QuovantaPerformanceDefault_SleepTimesClick"))->click();
    EXPECT_FALSE(box("CheckBox_WaitForNextFrame")->isChecked());
    EXPECT_FALSE(spin("SpinEdit_WaitForNextFrameOffset")->isEnabled());
    EXPECT_TRUE(box("CheckBox_Quovanta_UseTextureCaching")->isChecked());
}

TEST_F(GlobalSettingsDialog, SceneManagerValuesReachItsPropertiesAndARefocusKeepsEdits) {
    TZRL_D3D_Renderer r(nullptr);
    std::map<QString, int32_t> scene;
    Hooks.Renderer = [&r] { return &r; };
    BindScene(scene);
    // Control, the manager's property, the value it holds, the value set.
    struct TRow {
        const char* Control;
        const char* Property;
        int32_t Before;
        int32_t After;
    };
    // Before and After differ in every row, so a control that shows a fixed value or hands nothing
    // over fails. Check marks go both ways, from 1 to 0 and from 0 to 1, and the render sleep time
    // is negative in both columns, so a sign lost on the way is noticed.
    const TRow rows[] = {
        {"CheckBox_RenderSleepTime_Always_ON", "RenderSleepTime_Always_ON", 1, 0},
        {"SpinEdit_Quovanta_RenderSleepTime_Always", "RenderSleepTime_Always", -1, -2500},
        {"CheckBox_Quovanta_Multithreading", "UseMultithreading", 1, 0},
        {"SpinEdit_Quovanta_Multithreading_nCoresNOTtoUse", "UseMultithreading_nCoresNOTtoUse", 1, 3},
        {"CheckBox_HideMouseInFullscreen", "HideMouseInFullscreen", 1, 0},
        {"CheckBox_Quovanta_Display_PlayStatus", "Display_PlayStatus", 1, 0},
        {"CheckBox_DoDrawBackBufferRect_UntilTime", "DoDrawBackBufferRect_UntilTime", 1, 0},
        {"CheckBox_Screen_StretchOutputToScreen", "StretchOutputToScreen", 0, 1},
        {"CheckBox_KeepAspectRatioInWindowMode", "KeepAspectRatioInWindowMode", 1, 0},
        {"CheckBox_GlobalFreezeScreen_Enabled", "GlobalFreezeScreenEnabled", 1, 0},
        {"CheckBox_GlobalFreezeScreen_EnabledForMouseMoving", "GlobalFreezeScreenEnabledForMouseMove", 0, 1},
        {"SpinEdit_GlobalFreezeScreen_StandTime", "GlobalFreezeScreenTimeOutMS", 1000, 3500},
        {"SpinEdit_GlobalFreezeScreen_FadeTime", "GlobalFreezeScreenFadeDurationMS", 1000, 2000},
    };
    for (const TRow& row : rows)
        scene[QLatin1String(row.Property)] = row.Before;
    scene[QStringLiteral("GlobalFreezeScreenMode")] = 1;
    scene[QStringLiteral("VSync")] = 0;
    // The renderer's true contradicts the 0 in the scene map, so the box reveals which of the two
    // it reads.
    r.SetVSync(true);
    // Off in the renderer; the stretch row later switches the manager's value on, and this one has
    // to stay off through the apply.
    r.SetStretchOutput(false);
    TForm_GlobalSettingsDLG& f =
        Open(QStringLiteral("TabSheet_QuovantaSettings"), QStringLiteral("TabSheet_Quovanta_Viewing"));
    auto set = [&f](const char* Name, int32_t V) {
        QWidget* w = f.ScreenValueControl(Name);
        if (auto* box = qobject_cast<QCheckBox*>(w))
            box->setChecked(V != 0);
        else
            qobject_cast<QSpinBox*>(w)->setValue(V);
    };
    // Both branches convert to int32_t, because a lambda without a stated return type needs the
    // same type from each return. A check box reads as 0 or 1, which fits the columns of the
    // table.
    auto shown = [&f](const char* Name) {
        QWidget* w = f.ScreenValueControl(Name);
        if (auto* box = qobject_cast<QCheckBox*>(w))
            return int32_t(box->isChecked());
        return int32_t(qobject_cast<QSpinBox*>(w)->value());
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Control);
        // Having its property in the scene map is enough to enable a control, in contrast to a
        // setting without an owner.
        EXPECT_TRUE(f.ScreenValueControl(row.Control)->isEnabled());
        EXPECT_EQ(shown(row.Control), row.Before);
        set(row.Control, row.After);
    }
    EXPECT_EQ(f.ComboBox_GlobalFreezeScreen_Mode->currentText(), QStringLiteral("Immediate"));
    EXPECT_TRUE(f.ComboBox_GlobalFreezeScreen_Mode->isEnabled());
    // Vertical sync shows the manager's value, not the renderer's.
    EXPECT_FALSE(f.CheckBox_OutputSwitch[0]->isChecked());
    // The output window owns "Full desktop"; without it the box stays off.
    EXPECT_FALSE(f.ScreenValueControl("CheckBox_Screen_FullDesktop")->isEnabled());

    // A refocus before the apply keeps what the operator typed.
    f.ComboBox_GlobalFreezeScreen_Mode->setCurrentIndex(2);
    f.CheckBox_OutputSwitch[0]->setChecked(true);
    // Calling an empty std::function would throw, so the handler is checked first.
    ASSERT_TRUE(f.OnDialogRefocused);
    f.OnDialogRefocused();
    for (const TRow& row : rows)
        EXPECT_EQ(shown(row.Control), row.After) << row.Control;
    EXPECT_EQ(f.ComboBox_GlobalFreezeScreen_Mode->currentIndex(), 2);

    f.Button_Set->click();
    for (const TRow& row : rows)
        EXPECT_EQ(scene[QLatin1String(row.Property)], row.After) << row.Property;
    EXPECT_EQ(scene[QStringLiteral("GlobalFreezeScreenMode")], 2);
    EXPECT_EQ(scene[QStringLiteral("VSync")], 1);
    // The manager took stretch and vertical sync; the renderer was left to it.
    EXPECT_FALSE(r.FStretchOutput.load());

    // Nothing pending: a refocus shows what the owners hold now.
    scene[QStringLiteral("GlobalFreezeScreenTimeOutMS")] = 500;
    // The same call kept the page as it was before the apply and refills it now, so pending edits
    // decide and not the refocus itself.
    f.OnDialogRefocused();
    EXPECT_EQ(shown("SpinEdit_GlobalFreezeScreen_StandTime"), 500);
}

TEST_F(GlobalSettingsDialog, ColorManagementActsAtOnceOnTheLiveRecord) {
    TZRL_ColormanagementShaderStatus live = DefaultColormanagementShaderStatus();
    // The hook gives out a pointer to this record, so the dialog's changes land in it without
    // "Set" and can be read straight away.
    Hooks.ColorManagement = [&live] { return &live; };
    TForm_GlobalSettingsDLG& f = Open(QStringLiteral("TabSheet_QuovantaSettings"),
                                      QStringLiteral("TabSheet_Quovanta_GlobalColorManagement"));
    ASSERT_EQ(f.ColorManagementFields.size(), 23u);
    // Looks a field up by object name; a name the form does not have gives null, and the access
    // that follows fails.
    auto field = [&f](const char* Name) { return f.findChild<TMouseUpDownEdit*>(QLatin1String(Name)); };
    // A fresh record: "ON", 1.0 and the knee 0.5, all else 0.
    EXPECT_EQ(f.ComboBox_ColorManagement_Mode->currentText(), QStringLiteral("ON"));
    EXPECT_EQ(field("MouseUpDownEdit_ColorManagement_Brightness_Global")->GetText(),
              QStringLiteral("1.0000000"));
    EXPECT_EQ(field("MouseUpDownEdit_ColorManagement_ContrastKnee_Global")->GetText(),
              QStringLiteral("0.5000000"));
    EXPECT_EQ(field("MouseUpDownEdit_ColorManagement_CorrectionFactor_GR")->GetText(),
              QStringLiteral("0.0000000"));

    // Texts written without the focus change nothing; the operator's do, and
    // a text that does not read keeps the value.
    field("MouseUpDownEdit_ColorManagement_Gamma_R")->SetText(QStringLiteral("2.2"));
    // The argument says whether the operator is the one typing. With false the new text 2.2 is
    // ignored, which keeps a refill by the program from being written back into the record.
    f.ColorManagementFieldChanged(false);
    EXPECT_FLOAT_EQ(live.GammaCorrectionFactor_R, 1.0f);
    field("MouseUpDownEdit_ColorManagement_Contrast_B")->SetText(QStringLiteral("abc"));
    // One call reads the fields together: the 2.2 of Gamma_R, ignored before, is taken now, while
    // the unreadable Contrast_B keeps its 1.0 and does not hold the other back.
    f.ColorManagementFieldChanged(true);
    EXPECT_FLOAT_EQ(live.GammaCorrectionFactor_R, 2.2f);
    EXPECT_FLOAT_EQ(live.Contrast_B, 1.0f);
    // The bad text is left as typed, although the record keeps its old value, so the operator can
    // go on correcting it.
    EXPECT_EQ(field("MouseUpDownEdit_ColorManagement_Contrast_B")->GetText(), QStringLiteral("abc"));
    // Nor does a text that reads as no number or an endless one.
    for (const char* text : {"nan", "inf", "-inf", "1e39"}) {
        field("MouseUpDownEdit_ColorManagement_Contrast_B")->SetText(QLatin1String(text));
        f.ColorManagementFieldChanged(true);
        // The value stays at 1.0 for "1e39" too, which reads as a double but does not fit into the
        // float of the record.
        EXPECT_FLOAT_EQ(live.Contrast_B, 1.0f) << text;
    }
    field("MouseUpDownEdit_ColorManagement_Contrast_B")->SetText(QStringLiteral("abc"));
    // A double-click resets that one value.
    field("MouseUpDownEdit_ColorManagement_CorrectionFactor_RB")->SetText(QStringLiteral("0.3"));
    f.ColorManagementFieldChanged(true);
    EXPECT_FLOAT_EQ(live.SoftedgeColorCorrection_RB_EffectFactor, 0.3f);
    // The reset goes by the field's index, so the loop first finds the entry whose control is
    // Gamma_R. The correction factor RB was changed just before and has to keep its 0.3, which
    // shows that one value was reset and not the record.
    for (size_t i = 0; i < f.ColorManagementFields.size(); ++i)
        if (f.ColorManagementFields[i].first == field("MouseUpDownEdit_ColorManagement_Gamma_R"))
            f.ColorManagementFieldReset(int(i));
    EXPECT_FLOAT_EQ(live.GammaCorrectionFactor_R, 1.0f);
    EXPECT_FLOAT_EQ(live.SoftedgeColorCorrection_RB_EffectFactor, 0.3f);

    // "ON" is the global-only mode, "OFF" off; "Def." gives mixed again.
    f.ComboBox_ColorManagement_Mode->setCurrentIndex(1);
    f.ComboBox_ColorManagement_ModeChange();
    // The global-only and the mixed mode both show as "ON", so the box does not tell them apart,
    // and the mode in the record is checked instead.
    EXPECT_EQ(live.CalculationMode, cmssGlobalOnly);
    f.ComboBox_ColorManagement_Mode->setCurrentIndex(0);
    f.ComboBox_ColorManagement_ModeChange();
    EXPECT_EQ(live.CalculationMode, cmssOFF);
    f.Button_Default_Quovanta_Colormanagement->click();
    EXPECT_EQ(live.CalculationMode, cmssMixed);
    // The 0.3 that survived the reset of a single field is gone now, so this button goes beyond
    // the mode.
    EXPECT_FLOAT_EQ(live.SoftedgeColorCorrection_RB_EffectFactor, 0.0f);
    EXPECT_EQ(f.ComboBox_ColorManagement_Mode->currentText(), QStringLiteral("ON"));
}
