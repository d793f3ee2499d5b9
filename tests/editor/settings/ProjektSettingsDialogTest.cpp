// The project settings dialog on a settings object of its own: what each page
// shows and what "Set" and "OK" write back, the ranges of the entry fields,
// "Cancel" writing nothing, the front page and the remembered pages.

#include "core/Global_Settings.h"
#include "devices/DMX_Manager.h"
#include "devices/RS232_Manager.h"
#include "editor/forms/settings/ProjektSettings_DLG.h"
#include "model/clock/GlobalMedia_Manager_Interfaces.h"
#include "model/project/ProjektSettings.h"
#include "model/project/ProjektSettings_GlobalDevice.h"
#include "editor/forms/settings/Frame_ReservedResourcesManager.h"
#include "render/devices/ZRL_ReservedTextureOrSurfaceList.h"
#include "support/BoxRecorder.h"
#include <QSize>
#include <QTest>
#include <QTreeWidget>
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <pty.h>
#include <unistd.h>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace marlith;

namespace {

using TForm = TForm_ProjektSettingsDialog;
// The group of the global settings that holds the page indices; taken from the dialog's own
// constant, so the tests seed and read back the same keys the dialog uses.
const QString Section = QLatin1String(TProjektSettingsDialog::SettingsSection);

// Drives the dialog against members of the fixture instead of the running program. Settings is the
// object under edit, the hooks built in NewDialog read from or report into the other members, and
// a test checks those members after pressing a button. Where a test does not change them, the
// values written in SetUp are the ones its expectations refer to.
class ProjektSettingsDialogTest : public ::testing::Test {
protected:
    // The order matters at the end: the page indices and the settings have to be in place before
    // NewDialog, since a new dialog takes its remembered pages from the global settings.
    void SetUp() override {
        // Every fill probes the serial ports COM1 .. COM10: none of them
        // leads to a device of this machine.
        for (int n = 1; n <= 10; ++n)
            SetRS232DevicePathForComNr(n, NoPort(n));
        // The indices outlive a single dialog, and FrontPageAndRememberedPages leaves others
        // behind. Without this reset the first page shown would depend on which test ran before.
        for (const char* key :
             {"Index_SettingsPage", "Index_DefaultsPage", "Index_InformationPage", "Index_ScreenPage"})
            GlobalSettings_WriteInteger(Section, QLatin1String(key), 0);
        TProjektSettingsClass& s = Settings;
        TProjectSettings& ps = s.ProjectSettings;
        ps.SyncMode = SyncTo_SoundCard;
        ps.Playbackrate_Min = -1.0;
        ps.Playbackrate_Max = 2.0;
        ps.Playbackrate_Backwards_Default = -0.5;
        ps.Playbackrate_Vorwards_Slowmotion_Default = 0.25;
        // Full level is 1024, so 257 is shown as 20 * log10(257 / 1024) = -12.01 dB.
        ps.AFD_Volume = 257;
        ps.AFD_FDStart = -1000;
        ps.AFD_FDEnd = 0;
        ps.AFD_FUStart = 0;
        ps.AFD_FUEnd = 1000;
        ps.ACC_ImageFadeTime = 2000;
        ps.ACC_ImageShowTime = 3000;
        ps.ACC_FitCommandLengthToVideo = true;
        // Kept in milliseconds but shown in minutes: 36'000'000 / 60'000 gives the 600 expected in
        // the entry field.
        ps.ACC_FitCommandLengthToVideo_MaxLength = 36'000'000;
        TWaveMixerSettings& ms = s.WaveMixerSettings;
        ms.SampleRate = 48000;
        ms.Channels = 2;
        ms.BitsPerSampleFormat = 0;
        ms.BlockAnzahl = 4;
        // Matches the 100 ms below: 48000 samples per second * 0.1 s * 4 bytes = 19200 bytes.
        ms.BlockSize = 19200;
        ms.BlockSizeMS = 100;
        ms.VolumeFactorForWavePlayerNr = {1.0, 0.0, 0.0, 0.0};
        for (TWaveTrackRec& t : ms.TrackData)
            t.WavePlayerNr = 1;
        // Ten million units make one second, so this is a length of 60 s.
        s.ProjectLength = 60LL * 10'000'000;
        // The display settings as the renderer below shows them.
        TQuovanta_GlobalDeviceDisplaySettings& g = Display();
        // The record keeps single precision. Renderer starts from the same float values widened to
        // double, so a fill from either source shows the same ratio.
        g.AspectRatio_Screen = float(16.0 / 9.0);
        g.AspectRatio_Project = float(4.0 / 3.0);
        g.AutoCalcAspectRatio = false;
        g.ExpandView = true;
        NewDialog();
    }
    // The hooks capture this, and several members they use are declared after Dialog and would be
    // destroyed before it. Releasing the dialog here ends it while everything its hooks reach
    // still exists.
    void TearDown() override { Dialog.reset(); }

    // Builds the dialog with a fresh set of hooks. WithRenderer is looked at only here, so it has
    // to be changed before the call, as do the remembered page indices. Files, Commands, Renderer,
    // Now and the project pointers are read through this at the time of the hook call and can be
    // changed at any later point.
    void NewDialog() {
        TProjektSettingsDialogHooks h;
        h.StopWaveMixer = [this] { ++Stops; };
        // One entry is added per activation, so the size of Activated tells how often settings
        // were applied and its entries tell which object was applied.
        h.Activate = [this](TProjektSettingsClass* S) {
            Activated.push_back(S);
            return true;
        };
        h.Activated = [](TProjektSettingsClass*, bool) {};
        // Reports that no running factors are available, which leaves the factors in Settings as
        // the source for the player grid.
        h.RunningVolumeFactors = [](std::array<double, 4>&) { return false; };
        h.WavePlayerDescription = [](int Player) { return QStringLiteral("device %1").arg(Player); };
        h.CurrentProject = [this] { return CurrentProject; };
        h.ActiveProjektSettings = [this] { return ActiveSettings; };
        h.UsedFileNames = [this](TProjektSettingsClass*) { return Files; };
        h.CommandSummary = [this] { return Commands; };
        // The clock stands still unless a test advances Now, which makes the 100 ms limit of the
        // idle comparison testable to the millisecond.
        h.ProgramClock = [this] { return Now; };
        // 1500 and 4500 differ from the 2000 and 3000 in Settings, so a test can tell whether a
        // field was filled from the project or by its default button.
        h.GlobalImageTimes = [](int32_t& Fade, int32_t& Show) {
            Fade = 1500;
            Show = 4500;
        };
        // 180'000 ms appear as 3 minutes after the default button; the fixture's project has 600
        // minutes and the check box set.
        h.CurrentVideoLength = [](bool& Fit, int64_t& MaxLength) {
            Fit = false;
            MaxLength = 180'000;
        };
        // These hooks are left unset as a group when there is no renderer. Setting only some of
        // them would describe a state that neither kind of test is meant to cover.
        if (WithRenderer) {
            // ScreenValues hands out the same Renderer that the four setters below change, so a
            // previewed value is visible both to the test and to the next fill of the window.
            h.ScreenValues = [this](TProjektScreenValues& V) {
                V = Renderer;
                return true;
            };
            h.SetAspectRatio_Screen = [this](double V) { Renderer.AspectRatio_Screen = V; };
            h.SetAspectRatio_World = [this](double V) { Renderer.AspectRatio_Project = V; };
            h.SetAutoCalcAspectRatio = [this](bool V) { Renderer.AutoCalcAspectRatio = V; };
            h.SetExpandView = [this](bool V) { Renderer.ExpandView = V; };
            h.InitializeRendererIfNeeded = [this] { ++RendererInitializations; };
            h.ForceReInitializeRenderer = [this](const QString& Reason) { ReInitReasons << Reason; };
            // This size turns up in the caption of the render-target check box as "Same as screen
            // (1280x720)".
            h.UsedViewportSize = [] { return QSize(1280, 720); };
        }
        // Assigning the new pointer alone would construct the second dialog while the first one
        // and its window still exist; the reset makes sure there is one at a time.
        Dialog.reset();
        Dialog = std::make_unique<TProjektSettingsDialog>(h);
    }
    // Gives each port number a path of its own that does not exist, so opening it fails whatever
    // hardware the machine has.
    static QString NoPort(int ComNr) { return QStringLiteral("/nonexistent/tty%1").arg(ComNr); }
    // Opens the window on Settings, or refills it when it already exists; the same form comes back
    // each time, so pointers to its controls stay usable across calls. An empty FrontPage asks for
    // no particular page.
    TForm* Open(const QString& FrontPage = QString()) {
        Dialog->Execute(&Settings, FrontPage);
        return Dialog->Form_ProjektSettingsDialog();
    }
    // Enters a text and then leaves the field. setText alone does not run the leave handler, and
    // that handler is where a value is limited to its range or passed on as a preview. Since
    // setText also emits no textEdited, a value entered this way does not count as typed by the
    // user; PendingEditsSurviveAnotherProjectInForce uses real key events for that.
    static void Type(TMouseUpDownEdit* Field, const QString& Text) {
        Field->setText(Text);
        if (Field->OnExit)
            Field->OnExit(Field);
    }

    // Another project comes into force with Other as its settings, while
    // another window has the focus.
    void PutAnotherProjectInForce(TProjektSettingsClass& Other) {
        // Other is kept by address, so the caller's object has to stay alive while the window can
        // still follow it.
        CurrentProject = &OtherProject;
        ActiveSettings = &Other;
        OtherWindow = std::make_unique<QWidget>();
        OtherWindow->show();
        OtherWindow->activateWindow();
        // The change of the active window arrives through the event loop; the tests that follow
        // check that the dialog has really lost the focus.
        QApplication::processEvents();
    }
    // The smallest project that can be in force: it has no file name and no command lists, and the
    // tests use it only as a project different from the null one they start with.
    struct TOtherProject final : TMediaProjekt {
        QString ProjektDateiName() const override { return QString(); }
        TCommandListmanager* CommandListManager() const override { return nullptr; }
    } OtherProject;
    // Held as a member because the other window has to keep the focus after
    // PutAnotherProjectInForce returns; a local one would be gone by then.
    std::unique_ptr<QWidget> OtherWindow;

    // Gives a reference into the record owned by Settings. Tests keep it across "Set" and read the
    // new values through it, so they rely on the dialog writing into this record in place.
    TQuovanta_GlobalDeviceDisplaySettings& Display() {
        return *DisplaySettingsOf(Settings.GlobalDeviceSettings());
    }

    // Declared before Dialog and therefore destroyed after it, since the window keeps the address
    // of the settings it edits.
    TProjektSettingsClass Settings;
    std::unique_ptr<TProjektSettingsDialog> Dialog;
    // One entry for each request to initialise the renderer again, with the reason given; an empty
    // list means that nothing asked for it.
    QStringList ReInitReasons;
    std::vector<TProjektSettingsClass*> Activated;
    // Counts the requests to stop the wave mixer. "Cancel" must leave it at 0.
    int Stops = 0;
    // The renderer's display values as its setters leave them.
    bool WithRenderer = true;
    // The ratios as the project keeps them (single precision).
    TProjektScreenValues Renderer{double(float(16.0 / 9.0)), double(float(4.0 / 3.0)), false, true};
    // Counts the calls that follow a restored preview, so it tells whether "Cancel" or closing
    // went through the renderer.
    int RendererInitializations = 0;
    // The project in force and its settings, its files and commands.
    TMediaProjekt* CurrentProject = nullptr;
    // Null until PutAnotherProjectInForce sets it together with CurrentProject. Both have to
    // change together to describe a project that has come into force.
    TProjektSettingsClass* ActiveSettings = nullptr;
    QStringList Files;
    // The values of a row are the number of commands, the command name, the kind of track and the
    // address, in the order of the grid's columns.
    std::vector<TProjektSettingsDialogHooks::TCommandRow> Commands;
    int64_t Now = 1000;
};

// Every edited value: what the page shows from the object, and what "Set"
// writes back after the control was changed.
TEST_F(ProjektSettingsDialogTest, PagesShowTheObjectAndSetWritesItBack) {
    // One edited value on its way through the window: Shown reads the control and is compared with
    // Expected, Edit changes the control, and Written looks at the settings after a single "Set"
    // for the whole table.
    struct Row {
        const char* Name;
        std::function<QString(TForm*)> Shown;
        const char* Expected;
        std::function<void(TForm*)> Edit;
        // The doubles are compared with ==, which works because the typed rates, such as -2.5 or
        // 0.25, have an exact binary form. A new row with a rate like 0.1 would depend on how the
        // text is converted.
        std::function<bool(const TProjektSettingsClass&)> Written;
    };
    // Shown is checked just before the row's own edit but after the edits of the rows above it, so
    // an edit that spills into a later control is noticed there. In the row for the sample format,
    // a stored 0 is shown as float32, while a combo box without a selection is written as 3.
    const Row rows[] = {
        {"sync", [](TForm* f) { return QString::number(f->RadioButton_SyncToSoundcard->isChecked()); }, "1",
         [](TForm* f) { f->RadioButton_SyncToPCClock->setChecked(true); },
         [](const TProjektSettingsClass& s) { return s.ProjectSettings.SyncMode == SyncTo_PCClock; }},
        {"rate min", [](TForm* f) { return f->Edit_PlaybackrateMin->text(); }, "-1",
         [](TForm* f) { f->Edit_PlaybackrateMin->setText("-2.5"); },
         [](const TProjektSettingsClass& s) { return s.ProjectSettings.Playbackrate_Min == -2.5; }},
        {"rate max", [](TForm* f) { return f->Edit_PlaybackrateMax->text(); }, "2",
         [](TForm* f) { f->Edit_PlaybackrateMax->setText("4"); },
         [](const TProjektSettingsClass& s) { return s.ProjectSettings.Playbackrate_Max == 4.0; }},
        {"backwards", [](TForm* f) { return f->Edit_BackwardsSpeed->text(); }, "-0.5",
         [](TForm* f) { f->Edit_BackwardsSpeed->setText("-1.25"); },
         [](const TProjektSettingsClass& s) {
             return s.ProjectSettings.Playbackrate_Backwards_Default == -1.25;
         }},
        {"slowmotion", [](TForm* f) { return f->Edit_SlowmotionSpeed->text(); }, "0.25",
         [](TForm* f) { f->Edit_SlowmotionSpeed->setText("0.5"); },
         [](const TProjektSettingsClass& s) {
             return s.ProjectSettings.Playbackrate_Vorwards_Slowmotion_Default == 0.5;
         }},
        {"channels", [](TForm* f) { return f->ComboBox_Channels->currentText(); }, "2 (Stereo)",
         [](TForm* f) { Type(f->Edit_Channels, "6"); },
         [](const TProjektSettingsClass& s) { return s.WaveMixerSettings.Channels == 6; }},
        {"sample rate", [](TForm* f) { return f->ComboBox_SampleRate->currentText(); }, "48000",
         [](TForm* f) {
             f->Edit_SampleRate->setText("44100");
             // setText does not emit editingFinished, and this field is taken over on that signal,
             // so the test emits it by hand.
             Q_EMIT f->Edit_SampleRate->editingFinished();
         },
         [](const TProjektSettingsClass& s) { return s.WaveMixerSettings.SampleRate == 44100; }},
        {"samples", [](TForm* f) { return f->ComboBox_Samples->currentText(); }, "float32",
         [](TForm* f) { f->ComboBox_Samples->setCurrentIndex(-1); },
         [](const TProjektSettingsClass& s) { return s.WaveMixerSettings.BitsPerSampleFormat == 3; }},
        {"buffers", [](TForm* f) { return f->Edit_BufferNumber->text(); }, "4",
         [](TForm* f) { Type(f->Edit_BufferNumber, "7"); },
         [](const TProjektSettingsClass& s) { return s.WaveMixerSettings.BlockAnzahl == 7; }},
        {"buffer ms", [](TForm* f) { return f->Edit_BufferSizeMS->text(); }, "100",
         [](TForm* f) { Type(f->Edit_BufferSizeMS, "200"); },
         [](const TProjektSettingsClass& s) { return s.WaveMixerSettings.BlockSizeMS == 200; }},
        {"image fade", [](TForm* f) { return f->Edit_ImageFadeTime->text(); }, "2000",
         [](TForm* f) { Type(f->Edit_ImageFadeTime, "500"); },
         [](const TProjektSettingsClass& s) { return s.ProjectSettings.ACC_ImageFadeTime == 500; }},
        {"image stand", [](TForm* f) { return f->Edit_ImageShowTime->text(); }, "3000",
         [](TForm* f) { Type(f->Edit_ImageShowTime, "700"); },
         [](const TProjektSettingsClass& s) { return s.ProjectSettings.ACC_ImageShowTime == 700; }},
        {"fit video",
         [](TForm* f) { return QString::number(f->CheckBox_FitCommandLengthToVideo->isChecked()); }, "1",
         [](TForm* f) { f->CheckBox_FitCommandLengthToVideo->setChecked(false); },
         [](const TProjektSettingsClass& s) { return !s.ProjectSettings.ACC_FitCommandLengthToVideo; }},
        {"video length", [](TForm* f) { return f->Edit_VideoMaxLength->text(); }, "600",
         [](TForm* f) { Type(f->Edit_VideoMaxLength, "2"); },
         [](const TProjektSettingsClass& s) {
             // 2 minutes typed: 2 * 60'000 = 120'000 ms.
             return s.ProjectSettings.ACC_FitCommandLengthToVideo_MaxLength == 120'000;
         }},
        {"fade level", [](TForm* f) { return f->Edit_AFDLevel->text(); }, "-12.01 dB",
         [](TForm* f) { f->SetAutoFadeVolume(1024); },
         [](const TProjektSettingsClass& s) { return s.ProjectSettings.AFD_Volume == 1024; }},
        {"down start", [](TForm* f) { return f->Edit_AFD_FDStart->text(); }, "-1000",
         [](TForm* f) { Type(f->Edit_AFD_FDStart, "-3000"); },
         [](const TProjektSettingsClass& s) { return s.ProjectSettings.AFD_FDStart == -3000; }},
        {"down end", [](TForm* f) { return f->Edit_AFD_FDEnd->text(); }, "0",
         [](TForm* f) { Type(f->Edit_AFD_FDEnd, "-200"); },
         [](const TProjektSettingsClass& s) { return s.ProjectSettings.AFD_FDEnd == -200; }},
        {"up start", [](TForm* f) { return f->Edit_AFD_FUStart->text(); }, "0",
         [](TForm* f) { Type(f->Edit_AFD_FUStart, "300"); },
         [](const TProjektSettingsClass& s) { return s.ProjectSettings.AFD_FUStart == 300; }},
        {"up end", [](TForm* f) { return f->Edit_AFD_FUEnd->text(); }, "1000",
         [](TForm* f) { Type(f->Edit_AFD_FUEnd, "4000"); },
         [](const TProjektSettingsClass& s) { return s.ProjectSettings.AFD_FUEnd == 4000; }},
    };
    TForm* form = Open();
    ASSERT_NE(form, nullptr);
    // No project is in force in this test, which leaves the brackets empty.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Project settings []"));
    // The edits are collected without applying anything in between, so one "Set" has to write all
    // of them. The rates must also be acceptable together, since one refused rate would stop the
    // whole apply.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        EXPECT_EQ(r.Shown(form), QLatin1String(r.Expected));
        r.Edit(form);
    }
    form->Button_Set->click();
    EXPECT_TRUE(form->isVisible()) << "Set keeps the window open";
    // However many values changed, one "Set" stops the mixer once and activates the settings once.
    EXPECT_EQ(Stops, 1);
    ASSERT_EQ(Activated.size(), 1u);
    EXPECT_EQ(Activated[0], &Settings);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        EXPECT_TRUE(r.Written(Settings));
    }
    // The length field was not touched, so 600'000'000 units have to survive being turned into
    // text and read back.
    EXPECT_EQ(Settings.ProjectLength, 60LL * 10'000'000) << "the length shown is the length kept";
    // An unchanged window writes the same values again.
    const TProjectSettings before = Settings.ProjectSettings;
    // The copy above was taken after "Set". "OK" reads the same controls a second time, so a value
    // that drifts between display and reading would differ from it.
    form->Button_OK->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Settings.ProjectSettings, before);
}

// The entry fields keep their ranges; a text that is no number keeps the
// last value. The rates, the project length and the buffer totals follow
// their own rules.
TEST_F(ProjektSettingsDialogTest, EntryFieldsKeepTheirRanges) {
    TForm* form = Open();
    // Typed is what goes into the field, Kept what has to stand there after it is left. A value
    // outside the range is moved to the nearer limit, for example 21 buffers to 20 and 2 to 3.
    struct Case {
        const char* Name;
        TMouseUpDownEdit* Field;
        const char* Typed;
        const char* Kept;
    } cases[] = {
        {"buffers low", form->Edit_BufferNumber, "2", "3"},
        {"buffers high", form->Edit_BufferNumber, "21", "20"},
        {"buffers text", form->Edit_BufferNumber, "many", "20"},
        {"buffer ms low", form->Edit_BufferSizeMS, "10", "50"},
        {"buffer ms high", form->Edit_BufferSizeMS, "6000", "5000"},
        // 0 ms: the size in bytes counts.
        {"buffer ms off", form->Edit_BufferSizeMS, "0", "0"},
        {"channels low", form->Edit_Channels, "0", "1"},
        {"channels high", form->Edit_Channels, "11", "10"},
        {"fade", form->Edit_ImageFadeTime, "40000", "30000"},
        {"fade negative", form->Edit_ImageFadeTime, "-5", "0"},
        {"stand", form->Edit_ImageShowTime, "0", "50"},
        {"video length low", form->Edit_VideoMaxLength, "0", "1"},
        {"video length high", form->Edit_VideoMaxLength, "2000", "1000"},
        {"down start", form->Edit_AFD_FDStart, "-40000", "-30000"},
        {"up end", form->Edit_AFD_FUEnd, "40000", "30000"},
        // The end of a fade never lies before its start.
        {"down end before start", form->Edit_AFD_FDEnd, "-31000", "-30000"},
        {"up start after end", form->Edit_AFD_FUStart, "31000", "30000"},
    };
    // The cases share one window and build on each other, so their order counts. The text "many"
    // falls back to the 20 left by the case before it. The last two compare with the limits just
    // reached: -31000 against a start of -30000, and 31000 against an end of 30000.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Type(c.Field, QLatin1String(c.Typed));
        EXPECT_EQ(c.Field->text(), QLatin1String(c.Kept));
    }

    // Buffer totals: without a size in ms the bytes count.
    Type(form->Edit_BufferNumber, "3");
    Type(form->Edit_BufferSizeMS, "100");
    // Setting the rate display also brings the size in bytes up to date: 48000 * 0.1 s * 4 bytes =
    // 19200.
    form->SetSampleRateDisplay(48000);
    EXPECT_EQ(form->Edit_BufferSize->text(), QStringLiteral("19200"));
    // With a size in ms the bytes are a result and cannot be entered; with 0 ms, further down, the
    // field becomes the input and is enabled.
    EXPECT_FALSE(form->Edit_BufferSize->isEnabled());
    // Three buffers of 100 ms each.
    EXPECT_EQ(form->Label_BufferTotal->text(), QStringLiteral("300"));
    Type(form->Edit_BufferSizeMS, "0");
    form->SetSampleRateDisplay(44100);
    Type(form->Edit_BufferSize, "4800");
    // Works the total out again from the fields as they stand now, with the size in bytes as the
    // source.
    form->AdjustAllTotalBufferDisplays();
    EXPECT_TRUE(form->Edit_BufferSize->isEnabled());
    // 4800 bytes at 44100 * 4 bytes per second last 27.2 ms; three buffers come to 81.6 ms, and
    // the fraction is dropped.
    EXPECT_EQ(form->Label_BufferTotal->text(), QStringLiteral("81"));
    // A sample rate that is no integer keeps the rate shown before.
    form->Edit_SampleRate->setText(QStringLiteral("fast"));
    Q_EMIT form->Edit_SampleRate->editingFinished();
    // The 44100 comes from the SetSampleRateDisplay call above; the text "fast" must not replace
    // it.
    EXPECT_EQ(form->Edit_SampleRate->text(), QStringLiteral("44100"));

    // Rates: the minimum is at most 0, the maximum at least 1, and each
    // must be a number. Any other entry is told, nothing is applied, and OK
    // leaves the window open on the clock page.
    {
        // Nothing has been applied yet in this test, so these are the fixture's values. They are
        // compared after each refused entry to show that none of them was written.
        const double min = Settings.ProjectSettings.Playbackrate_Min;
        const double max = Settings.ProjectSettings.Playbackrate_Max;
        const double backwards = Settings.ProjectSettings.Playbackrate_Backwards_Default;
        const double slow = Settings.ProjectSettings.Playbackrate_Vorwards_Slowmotion_Default;
        const int64_t length = Settings.ProjectLength;
        // Covers values beyond the bounds as well as texts that are no usable number. A comma is
        // not taken as a decimal sign, an empty field does not count as 0, and "nan" is refused
        // although number parsers commonly accept it.
        const struct {
            TMouseUpDownEdit* Field;
            const char* Text;
        } refused[] = {
            {form->Edit_PlaybackrateMin, "0.5"},   {form->Edit_PlaybackrateMin, "slow"},
            {form->Edit_PlaybackrateMax, "0.8"},   {form->Edit_PlaybackrateMax, "fast"},
            {form->Edit_PlaybackrateMax, "2,5"},   {form->Edit_BackwardsSpeed, ""},
            {form->Edit_SlowmotionSpeed, "half"},  {form->Edit_SlowmotionSpeed, "nan"},
        };
        // Collects the captions and texts of the message boxes. It is cleared for each entry, so
        // that exactly one box can be demanded per refusal.
        test::TBoxRecorder boxes;
        for (const auto& r : refused) {
            SCOPED_TRACE(r.Text);
            boxes.Clear();
            // Remembered so that the field can be put back at the end of the round. A refused text
            // left standing would make the next entry fail for the wrong reason.
            const QString shown = r.Field->text();
            r.Field->setText(QLatin1String(r.Text));
            // A second change that is valid by itself. If the apply wrote values before checking
            // the rates, the project length would change here although the entry was refused.
            Type(form->Edit_ProjectLength, QStringLiteral("5"));
            // Starts from another page, so that the jump to the clock page can be seen.
            form->PageControl_Settings->setCurrentIndex(TForm::PageDefaults);
            EXPECT_FALSE(form->ApplySettings());
            EXPECT_EQ(boxes.Captions, QStringList{QStringLiteral("Invalid setting")});
            // Stops the test if there is no text, since the next check reads the first one.
            ASSERT_EQ(boxes.Texts.size(), 1);
            EXPECT_TRUE(boxes.Texts[0].contains(QLatin1String(r.Text))) << boxes.Texts[0].toStdString();
            EXPECT_EQ(form->PageControl_Settings->currentIndex(), int(TForm::PageClock));
            EXPECT_EQ(Settings.ProjectSettings.Playbackrate_Min, min);
            EXPECT_EQ(Settings.ProjectSettings.Playbackrate_Max, max);
            EXPECT_EQ(Settings.ProjectSettings.Playbackrate_Backwards_Default, backwards);
            EXPECT_EQ(Settings.ProjectSettings.Playbackrate_Vorwards_Slowmotion_Default, slow);
            EXPECT_EQ(Settings.ProjectLength, length);
            // Only the rate field is put back; the project length typed in the loop stays in its
            // field for the apply below.
            r.Field->setText(shown);
        }
        // The bounds themselves are taken. Project length: at least 10 s.
        form->Edit_PlaybackrateMin->setText(QStringLiteral("0"));
        form->Edit_PlaybackrateMax->setText(QStringLiteral("1"));
        boxes.Clear();
        // 0 and 1 are the limits for the minimum and the maximum and count as valid, so no box may
        // appear.
        EXPECT_TRUE(form->ApplySettings());
        EXPECT_TRUE(boxes.Captions.isEmpty());
        EXPECT_EQ(Settings.ProjectSettings.Playbackrate_Min, 0.0);
        EXPECT_EQ(Settings.ProjectSettings.Playbackrate_Max, 1.0);
        // The loop left 5 s in the field, which is raised to the least length of 10 s, or
        // 100'000'000 units.
        EXPECT_EQ(Settings.ProjectLength, 10LL * 10'000'000);
    }

    // Speed presets write both rate fields.
    form->SpeedPresetChosen(4);
    // A preset writes three decimals, unlike the fill, which shows -1.0 as "-1".
    EXPECT_EQ(form->Edit_PlaybackrateMin->text(), QStringLiteral("-5.000"));
    EXPECT_EQ(form->Edit_PlaybackrateMax->text(), QStringLiteral("5.000"));

    // The fade level: full level and silence.
    form->SetAutoFadeVolume(0);
    // Volume 0 has no finite value in decibels, so a fixed text stands in its place.
    EXPECT_EQ(form->Edit_AFDLevel->text(), QStringLiteral("-inf. dB"));
    // Volume 0 puts the slider at 1024, so the slider's own value must not be taken for the
    // volume.
    EXPECT_EQ(form->TrackBar_AFDVolume->value(), 1024);
}

// The wave players: the all-tracks list and the volume factors of the grid.
TEST_F(ProjektSettingsDialogTest, WavePlayerAssignment) {
    // The first player gets 0.0 on purpose: the grid is expected to show it as 1, and applying
    // writes that 1.0 back.
    Settings.WaveMixerSettings.VolumeFactorForWavePlayerNr = {0.0, 0.5, 0.0, 0.0};
    TForm* form = Open();
    QTableWidget* grid = form->StringGrid_WaveplayerAssignment;
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("[A]-Main"));
    // Column 0 holds the player's name, column 1 the text from the description hook and column 2
    // the volume factor. The hook receives a number counted from 0, so the third row asks for
    // device 2.
    EXPECT_EQ(grid->item(2, 1)->text(), QStringLiteral("device 2"));
    EXPECT_EQ(grid->item(0, 2)->text(), QStringLiteral("1"));
    grid->item(2, 2)->setText(QStringLiteral("0.25"));
    // No number, so the fourth player has to keep its 0.0.
    grid->item(3, 2)->setText(QStringLiteral("loud"));
    // Item 0 leaves the assignment of the tracks as it is; the others set one value for all
    // tracks, here item 1 the value -1 and item 4 the value 2. The first case therefore finds the
    // 1 from SetUp, and the last one the 2 written just before it. Changing the order changes the
    // expected values.
    struct Case {
        int Item;
        int32_t Expected;
    } cases[] = {{0, 1}, {1, -1}, {4, 2}, {0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Item);
        form->ComboBox_AssignWaveplayer->setCurrentIndex(c.Item);
        form->ApplySettings();
        for (const TWaveTrackRec& t : Settings.WaveMixerSettings.TrackData)
            EXPECT_EQ(t.WavePlayerNr, c.Expected);
    }
    // In order: 0.0 raised to 1.0, 0.5 untouched, 0.25 typed into the grid, and 0.0 kept in spite
    // of the unusable text.
    const std::array<double, 4> expected{1.0, 0.5, 0.25, 0.0};
    EXPECT_EQ(Settings.WaveMixerSettings.VolumeFactorForWavePlayerNr, expected);

    // The Enter key in the grid applies like "Set".
    const size_t applied = Activated.size();
    // sendEvent delivers the key directly and takes no ownership, so the event can live on the
    // stack and the grid needs no focus.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(grid, &enter);
    EXPECT_EQ(Activated.size(), applied + 1);
}

// The "Def." buttons set only their group's controls.
TEST_F(ProjektSettingsDialogTest, DefaultButtonsSetTheirGroups) {
    // These three start away from their defaults, so the button has something visible to change.
    Settings.ProjectSettings.AFD_Volume = 1024;
    Settings.ProjectSettings.AFD_FDStart = -5000;
    Settings.ProjectSettings.AFD_FUEnd = 8000;
    TForm* form = Open();
    EXPECT_EQ(form->Edit_AFDLevel->text(), QStringLiteral("0.00 dB"));
    form->Button_DefAFD->click();
    // Level and times return to 257, -1000, 0, 0 and 1000, the same values SetUp uses.
    EXPECT_EQ(form->GetAutoFadeVolume(), 257);
    EXPECT_EQ(form->Edit_AFD_FDStart->text(), QStringLiteral("-1000"));
    EXPECT_EQ(form->Edit_AFD_FDEnd->text(), QStringLiteral("0"));
    EXPECT_EQ(form->Edit_AFD_FUStart->text(), QStringLiteral("0"));
    EXPECT_EQ(form->Edit_AFD_FUEnd->text(), QStringLiteral("1000"));
    // Still the project's value. The 1500 of the global image times may appear only after the
    // button of that group.
    EXPECT_EQ(form->Edit_ImageFadeTime->text(), QStringLiteral("2000")) << "another group";
    form->Button_DefImageTimes->click();
    EXPECT_EQ(form->Edit_ImageFadeTime->text(), QStringLiteral("1500"));
    EXPECT_EQ(form->Edit_ImageShowTime->text(), QStringLiteral("4500"));
    form->Button_DefVideoLength->click();
    EXPECT_FALSE(form->CheckBox_FitCommandLengthToVideo->isChecked());
    // The hook's 180'000 ms, shown in minutes.
    EXPECT_EQ(form->Edit_VideoMaxLength->text(), QStringLiteral("3"));
    // The default buttons change controls only; the settings receive the values with this apply.
    form->Button_Set->click();
    EXPECT_EQ(Settings.ProjectSettings.AFD_Volume, 257);
    EXPECT_EQ(Settings.ProjectSettings.ACC_ImageShowTime, 4500);
    EXPECT_EQ(Settings.ProjectSettings.ACC_FitCommandLengthToVideo_MaxLength, 180'000);
}

// "Cancel" closes the window and writes nothing.
TEST_F(ProjektSettingsDialogTest, CancelWritesNothing) {
    TForm* form = Open();
    // Copies, not references: they have to hold the state before the edits, because Settings
    // itself is what must not change.
    const TProjectSettings ps = Settings.ProjectSettings;
    const TWaveMixerSettings ms = Settings.WaveMixerSettings;
    const int64_t length = Settings.ProjectLength;
    // The edits touch several kinds of control: a radio button, plain and range-limited fields, a
    // combo box and a grid cell. The limited fields run their leave handler as well, so that path
    // is shown to write nothing either.
    form->RadioButton_SyncToPCClock->setChecked(true);
    form->Edit_PlaybackrateMin->setText(QStringLiteral("-4"));
    Type(form->Edit_BufferNumber, "9");
    Type(form->Edit_ProjectLength, QStringLiteral("20:00"));
    // Applied, this item would set the tracks to -1; the check below still expects 1.
    form->ComboBox_AssignWaveplayer->setCurrentIndex(1);
    form->StringGrid_WaveplayerAssignment->item(1, 2)->setText(QStringLiteral("0.7"));
    Type(form->Edit_AFD_FUEnd, "5000");
    form->Button_Cancel->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Settings.ProjectSettings, ps);
    EXPECT_EQ(Settings.WaveMixerSettings.BlockAnzahl, ms.BlockAnzahl);
    EXPECT_EQ(Settings.WaveMixerSettings.VolumeFactorForWavePlayerNr, ms.VolumeFactorForWavePlayerNr);
    EXPECT_EQ(Settings.WaveMixerSettings.TrackData[0].WavePlayerNr, 1);
    EXPECT_EQ(Settings.ProjectLength, length);
    // Neither an activation nor a mixer stop may happen, which shows that "Cancel" does not go
    // through the apply at all.
    EXPECT_TRUE(Activated.empty());
    EXPECT_EQ(Stops, 0);
}

// The remembered pages come from the global settings for a new window and
// go back there with every apply; a front page wins over them, and without
// one an existing window keeps its pages.
TEST_F(ProjektSettingsDialogTest, FrontPageAndRememberedPages) {
    // Four different places are written before the new dialog is made; the one built in SetUp had
    // already been made with zeros.
    GlobalSettings_WriteInteger(Section, QStringLiteral("Index_SettingsPage"), TForm::PageSound);
    GlobalSettings_WriteInteger(Section, QStringLiteral("Index_DefaultsPage"), 1);
    GlobalSettings_WriteInteger(Section, QStringLiteral("Index_InformationPage"), 1);
    GlobalSettings_WriteInteger(Section, QStringLiteral("Index_ScreenPage"), 2);
    NewDialog();
    TForm* form = Open();
    EXPECT_EQ(form->PageControl_Settings->currentIndex(), TForm::PageSound);
    EXPECT_EQ(form->PageControl_Defaults->currentIndex(), 1);
    EXPECT_EQ(form->PageControl_Information->currentIndex(), 1);
    EXPECT_EQ(form->PageControl_Screen->currentIndex(), 2);
    // The two tabs are hidden, but their pages still exist in the window; the DMX page is filled
    // and written in a test of its own.
    EXPECT_FALSE(form->PageControl_Settings->isTabVisible(TForm::PageDVEX));
    EXPECT_FALSE(form->PageControl_Settings->isTabVisible(TForm::PageDMX));

    // Changed without applying. The second Open must keep this page and not go back to the sound
    // page stored in the global settings.
    form->PageControl_Settings->setCurrentIndex(TForm::PageDefaults);
    EXPECT_EQ(Open(), form) << "one window for all calls";
    EXPECT_EQ(form->PageControl_Settings->currentIndex(), TForm::PageDefaults);
    // A front page given by name changes the page of a window that already exists, too.
    Open(QStringLiteral("Screen"));
    EXPECT_EQ(form->PageControl_Settings->currentIndex(), TForm::PageScreen);
    Open(QStringLiteral("Clock"));
    EXPECT_EQ(form->PageControl_Settings->currentIndex(), TForm::PageClock);

    // Every one of these indices differs from the one stored at the start of the test, so the
    // values read below can only come from this apply.
    form->PageControl_Settings->setCurrentIndex(TForm::PageInformation);
    form->PageControl_Defaults->setCurrentIndex(0);
    form->PageControl_Information->setCurrentIndex(0);
    form->PageControl_Screen->setCurrentIndex(3);
    form->Button_Set->click();
    // The fallback of -1 is no page index, so a key that was not written would show up as a
    // failure.
    EXPECT_EQ(GlobalSettings_ReadInteger(Section, QStringLiteral("Index_SettingsPage"), -1),
              TForm::PageInformation);
    EXPECT_EQ(GlobalSettings_ReadInteger(Section, QStringLiteral("Index_DefaultsPage"), -1), 0);
    EXPECT_EQ(GlobalSettings_ReadInteger(Section, QStringLiteral("Index_InformationPage"), -1), 0);
    EXPECT_EQ(GlobalSettings_ReadInteger(Section, QStringLiteral("Index_ScreenPage"), -1), 3);
    NewDialog();
    // Read from the dialog before a window is opened, which shows that the indices are taken over
    // when the dialog is made.
    EXPECT_EQ(Dialog->Index_SettingsPage, TForm::PageInformation);
    EXPECT_EQ(Dialog->Index_ScreenPage, 3);
}

// The aspect-ratio page previews on the renderer while it is open; "Cancel"
// puts the renderer back to the values it had when the window was filled,
// "Set" keeps what it shows.
TEST_F(ProjektSettingsDialogTest, AspectRatioPreviewAndCancel) {
    // The state that "Cancel" and closing have to restore, copied because the previews change
    // Renderer itself.
    const TProjektScreenValues filled = Renderer;
    TForm* form = Open(QStringLiteral("Screen"));
    EXPECT_EQ(form->PageControl_Settings->currentIndex(), TForm::PageScreen);
    // The ratio passes through single precision and a text, so it is compared with a tolerance
    // instead of exactly.
    EXPECT_NEAR(form->Edit_AspectRatioScreen->text().toDouble(), 16.0 / 9.0, 1e-6);
    EXPECT_NEAR(form->Edit_AspectRatioProject->text().toDouble(), 4.0 / 3.0, 1e-6);
    // The two check boxes show one value from both sides: ExpandView true means touching from
    // inside, false from outside. Clicking one therefore clears the other.
    EXPECT_TRUE(form->CheckBox_TouchFromInside->isChecked());
    EXPECT_FALSE(form->CheckBox_TouchFromOutside->isChecked());
    EXPECT_TRUE(form->GroupBox_ScreenAspectRatio->isEnabled());

    // Leaving the field already sends the ratio to the renderer; no button is needed for the
    // preview.
    Type(form->Edit_AspectRatioScreen, QStringLiteral("1.5"));
    EXPECT_DOUBLE_EQ(Renderer.AspectRatio_Screen, 1.5);
    // A text that is no number leaves the renderer's value.
    Type(form->Edit_AspectRatioScreen, QStringLiteral("wide"));
    EXPECT_DOUBLE_EQ(Renderer.AspectRatio_Screen, 1.5);
    // Preset 7 is 21:9, so the ratio is 7 / 3 = 2.333. Choosing it updates the renderer, the tool
    // tip and the entry field together.
    form->AspectRatioPresetChosen(form->ComboBox_AspectRatioProjectPresets, 7);
    EXPECT_NEAR(Renderer.AspectRatio_Project, 7.0 / 3.0, 1e-6);
    EXPECT_EQ(form->ComboBox_AspectRatioProjectPresets->toolTip(), QStringLiteral("2.333 (21:9)"));
    EXPECT_NEAR(form->Edit_AspectRatioProject->text().toDouble(), 7.0 / 3.0, 1e-6);
    form->CheckBox_TouchFromOutside->click();
    EXPECT_FALSE(Renderer.ExpandView);
    EXPECT_FALSE(form->CheckBox_TouchFromInside->isChecked());
    form->CheckBox_AutoCalcAspectRatio->click();
    EXPECT_TRUE(Renderer.AutoCalcAspectRatio);
    // With the automatic ratio on, the fixed ratios cannot be entered.
    EXPECT_FALSE(form->Panel_FixedAspectRatio->isEnabled());

    // Taken after the previews and compared after "Cancel", so this check covers the closing of
    // the window.
    const TProjectSettings ps = Settings.ProjectSettings;
    form->Button_Cancel->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_DOUBLE_EQ(Renderer.AspectRatio_Screen, filled.AspectRatio_Screen);
    EXPECT_DOUBLE_EQ(Renderer.AspectRatio_Project, filled.AspectRatio_Project);
    EXPECT_EQ(Renderer.ExpandView, filled.ExpandView);
    EXPECT_EQ(Renderer.AutoCalcAspectRatio, filled.AutoCalcAspectRatio);
    // Opening, all previews and "Cancel" together lead to one initialisation; the second way of
    // closing below raises the count to 2.
    EXPECT_EQ(RendererInitializations, 1);
    EXPECT_EQ(Settings.ProjectSettings, ps);
    EXPECT_TRUE(Activated.empty());

    // Closing the window by its close button takes the previews back too.
    Open();
    // Preset 0 gives a ratio of 1.0, clearly different from the 16:9 to be restored.
    form->AspectRatioPresetChosen(form->ComboBox_AspectRatioScreenPresets, 0);
    form->CheckBox_TouchFromOutside->click();
    // Makes sure that the preview took effect; otherwise the comparison after closing would prove
    // nothing.
    ASSERT_DOUBLE_EQ(Renderer.AspectRatio_Screen, 1.0);
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_DOUBLE_EQ(Renderer.AspectRatio_Screen, filled.AspectRatio_Screen);
    EXPECT_EQ(Renderer.ExpandView, filled.ExpandView);
    EXPECT_EQ(RendererInitializations, 2);
    EXPECT_EQ(Settings.ProjectSettings, ps);
    EXPECT_TRUE(Activated.empty());

    // "Set" keeps the shown values in the renderer, so a later "Cancel"
    // has nothing to take back.
    Open();
    form->AspectRatioPresetChosen(form->ComboBox_AspectRatioScreenPresets, 0);
    form->CheckBox_TouchFromOutside->click();
    // Applying makes the shown values the new state to return to, so the "Cancel" that follows
    // must leave 1.0 and not bring back 16:9.
    form->Button_Set->click();
    form->Button_Cancel->click();
    EXPECT_DOUBLE_EQ(Renderer.AspectRatio_Screen, 1.0);
    EXPECT_FALSE(Renderer.ExpandView);
}

// Without a renderer the project's display values are still shown and
// edited; nothing is previewed.
TEST_F(ProjektSettingsDialogTest, WithoutRendererTheScreenValuesAreEditedWithoutPreview) {
    // Has to be set before NewDialog, because SetUp has already built a dialog with the renderer
    // hooks.
    WithRenderer = false;
    NewDialog();
    // 2.0 differs from the ratio held in Renderer, so the field shows which of the two sources was
    // used.
    Display().AspectRatio_Screen = 2.0f;
    TForm* form = Open();
    EXPECT_TRUE(form->GroupBox_ScreenAspectRatio->isEnabled());
    EXPECT_TRUE(form->GroupBox_EnhancedRendering->isEnabled());
    EXPECT_NEAR(form->Edit_AspectRatioScreen->text().toDouble(), 2.0, 1e-6);
    // Renderer is not connected to this dialog; its value must not move when the field is left.
    const TProjektScreenValues before = Renderer;
    Type(form->Edit_AspectRatioScreen, QStringLiteral("1.5"));
    EXPECT_DOUBLE_EQ(Renderer.AspectRatio_Screen, before.AspectRatio_Screen);
    form->Button_Set->click();
    // The record holds a float, hence the comparison in single precision.
    EXPECT_FLOAT_EQ(Display().AspectRatio_Screen, 1.5f);
    form->Button_Cancel->click();
    // "Cancel" has to work without a preview to take back.
    EXPECT_EQ(RendererInitializations, 0);
}

// The information pages list the files and one row per command list;
// a refill drops the rows of the earlier one.
TEST_F(ProjektSettingsDialogTest, InformationPagesFollowEveryFill) {
    // The dialog already exists here. Its hooks read the two lists when the window is filled, so
    // it is enough to set them before Open.
    Files = {QStringLiteral("/shows/a.mp"), QStringLiteral("/media/clip.avi")};
    Commands = {{3, QStringLiteral("Volume"), QStringLiteral("Wave-track"), 2},
                {1, QStringLiteral("Load object"), QStringLiteral("Quovanta-track"), 7}};
    TForm* form = Open();
    EXPECT_EQ(form->Memo_Files->toPlainText(), QStringLiteral("/shows/a.mp\n/media/clip.avi"));
    QTableWidget* grid = form->StringGrid_Commands;
    ASSERT_EQ(grid->columnCount(), 4);
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), QStringLiteral("Number of commands"));
    EXPECT_EQ(grid->horizontalHeaderItem(3)->text(), QStringLiteral("Address"));
    ASSERT_EQ(grid->rowCount(), 2);
    // The third column puts "on " before the kind of track; the numbers appear as plain text.
    const char* const expected[2][4] = {{"3", "Volume", "on Wave-track", "2"},
                                        {"1", "Load object", "on Quovanta-track", "7"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(grid->item(r, c)->text(), QLatin1String(expected[r][c])) << r << "," << c;

    // A project without commands: the header and one empty row.
    Commands.clear();
    Files.clear();
    // Refills the same window, so the grid pointer from above stays valid.
    Open();
    EXPECT_EQ(form->Memo_Files->toPlainText(), QString());
    ASSERT_EQ(grid->rowCount(), 1);
    // A cell of a table widget may have no item at all, so a null pointer counts as empty just
    // like an item without text.
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(!grid->item(0, c) || grid->item(0, c)->text().isEmpty());
}

// While the window is not focused, another project in force refills it
// from that project's settings; values only set (not typed) count as no edit.
TEST_F(ProjektSettingsDialogTest, AnotherProjectInForceRefillsTheWindow) {
    TForm* form = Open();
    // Entered with setText, so it is no pending edit. It marks whether a refill happened: it stays
    // as long as the window is not filled again.
    form->Edit_BackwardsSpeed->setText(QStringLiteral("-3"));
    form->IdleAction(0);
    EXPECT_EQ(form->AssignedProjektSettings(), &Settings) << "the same project: nothing refilled";
    EXPECT_EQ(form->Edit_BackwardsSpeed->text(), QStringLiteral("-3"));

    // The other project's speed of -2 differs from both the -0.5 in Settings and the -3 in the
    // field, so each possible source can be told apart.
    TProjektSettingsClass other;
    other.ProjectSettings.Playbackrate_Backwards_Default = -2.0;
    PutAnotherProjectInForce(other);
    // A refill is expected only while the window is not active, so the test makes no sense if the
    // dialog still has the focus.
    ASSERT_NE(QApplication::activeWindow(), form);
    // The comparison runs at most every 100 ms.
    Now += 99;
    // The clock stood at 1000 so far. At 1099 the comparison is still skipped; at 1100 it runs, so
    // exactly 100 ms are enough.
    form->IdleAction(0);
    EXPECT_EQ(form->AssignedProjektSettings(), &Settings);
    Now += 1;
    form->IdleAction(0);
    EXPECT_EQ(form->AssignedProjektSettings(), &other);
    EXPECT_EQ(form->Edit_BackwardsSpeed->text(), QStringLiteral("-2"));
    // After the refill "OK" belongs to the other project. The earlier -3 must reach neither
    // object: Settings keeps -0.5 and the other keeps -2.
    form->Button_OK->click();
    EXPECT_EQ(Settings.ProjectSettings.Playbackrate_Backwards_Default, -0.5);
    EXPECT_EQ(other.ProjectSettings.Playbackrate_Backwards_Default, -2.0);
}

} // namespace

namespace {

// The DMX page (its tab hidden) lists the port numbers, marks those that
// open, shows the stored number and writes the chosen one into the DMX
// settings record; the output state of the record stays as it was.
TEST_F(ProjektSettingsDialogTest, TheDMXPageChoosesThePortOfTheDMXOutput) {
    // A pseudo terminal serves as a serial device that can really be opened, so one port can be
    // marked without hardware.
    int master = -1, slave = -1;
    // openpty writes the device name without being told the size of the buffer, so the array has
    // to be large enough for the path.
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    SetRS232DevicePathForComNr(2, QString::fromLocal8Bit(name));
    auto dmx = std::make_shared<TDMXManagerSettings>();
    // Port 3 leads to no device here, yet it has to be selected in the list: the stored number is
    // shown whether or not the port opens.
    dmx->ComNr = 3;
    // A marker in a part of the record that the page does not show, to prove that applying carries
    // the rest along.
    dmx->vDMXAddressForDevNr[0] = 7;
    Settings.DMXManagerSettings = dmx;
    NewDialog();
    TForm* form = Open();
    EXPECT_FALSE(form->PageControl_Settings->isTabVisible(TForm::PageDMX));
    // "COM-OFF" and ten ports. The position in the list equals the port number, with 0 for off,
    // which is why the index can be compared with ComNr directly.
    ASSERT_EQ(form->ComboBox_DMXComPort->count(), 11);
    EXPECT_EQ(form->ComboBox_DMXComPort->itemText(0), QStringLiteral("COM-OFF"));
    EXPECT_EQ(form->ComboBox_DMXComPort->itemText(1), QStringLiteral("COM1"));
    EXPECT_EQ(form->ComboBox_DMXComPort->itemText(2), QStringLiteral("COM2  --> OK"));
    EXPECT_EQ(form->ComboBox_DMXComPort->itemText(10), QStringLiteral("COM10"));
    EXPECT_EQ(form->ComboBox_DMXComPort->currentIndex(), 3);
    struct Case {
        bool OutputEnabled;
        int Port;
    };
    // Covers a port with the output off, the output on with no port, and both on. In each case the
    // output state must come out as it went in, whatever port is chosen.
    for (const Case k : {Case{false, 2}, Case{true, 0}, Case{true, 2}}) {
        // Each round starts from its own copy with port 3, so a result cannot be left over from
        // the round before.
        auto given = std::make_shared<TDMXManagerSettings>(*dmx);
        given->OutputDevicesEnabled = k.OutputEnabled;
        Settings.DMXManagerSettings = given;
        // Fills the existing window from the new record; without it the apply would work with what
        // was shown for the previous one.
        Open();
        form->ComboBox_DMXComPort->setCurrentIndex(k.Port);
        Activated.clear();
        form->ApplySettings();
        ASSERT_TRUE(Settings.DMXManagerSettings);
        EXPECT_EQ(Settings.DMXManagerSettings->ComNr, k.Port);
        EXPECT_EQ(Settings.DMXManagerSettings->OutputDevicesEnabled, k.OutputEnabled) << k.Port;
        EXPECT_EQ(Settings.DMXManagerSettings->vDMXAddressForDevNr[0], 7);
        EXPECT_EQ(Activated.size(), 1u);
    }
    EXPECT_EQ(dmx->ComNr, 3) << "the record given stays as it was";
    // COM2 is pointed away from the terminal before its two ends are closed, so that the port no
    // longer leads to a device name that is about to vanish.
    SetRS232DevicePathForComNr(2, NoPort(2));
    ::close(master);
    ::close(slave);
}

} // namespace

namespace {

// The video, rendering, image and render-target defaults and the show-network
// option are the edited object's display settings: shown at the fill, written
// by "Set" (the multibuffer length shown in ms, kept in 100-ns units).
TEST_F(ProjektSettingsDialogTest, DisplaySettingsAreFilledFromAndWrittenToTheProject) {
    // The same reference is read again after "Set" and "OK", which works because the record is
    // written in place.
    TQuovanta_GlobalDeviceDisplaySettings& g = Display();
    // Most of these values differ from the group defaults checked at the end, so both the fill and
    // the default buttons show an effect.
    g.Video_SyncToDisplayHz = false;
    g.Video_FPSLimiter_Enabled = true;
    g.Video_FPSLimiter_FPS = 24;
    g.Video_AutoSyncToVideo_RenderTime = 12;
    g.Video_AutoSyncToVideo_CPUUsagePercent = 70;
    g.Video_AutoSyncToVideo_NumVideos = 3;
    g.Video_Multibuffer_EnabledByDefault = false;
    // 40'000'000 units of 100 ns are 4000 ms.
    g.Video_Multibuffer_TotalLength = 40'000'000;
    g.Video_Multibuffer_KeepRAMFreeMB = 700;
    g.Video_Multibuffer_FrameBlendingTechnique = 4;
    g.UseShaders = true;
    g.NewImageTouchFromOutside = true;
    g.DEF_RendertargetSize_OfBackbuffer = false;
    g.DEF_RendertargetSize_Width = 800;
    g.DEF_RendertargetSize_Height = 600;
    g.DownloadOnlyFilesUsedInLocalHeads = true;
    TForm* form = Open();
    EXPECT_FALSE(form->CheckBox_Video_SyncToDisplayHz->isChecked());
    EXPECT_TRUE(form->CheckBox_Video_FPSLimiter_Enabled->isChecked());
    EXPECT_EQ(form->Edit_Video_FPSLimiter_FPS->text(), QStringLiteral("24"));
    EXPECT_EQ(form->Edit_Video_AutoSyncToVideo_NumVideos->text(), QStringLiteral("3"));
    EXPECT_EQ(form->Edit_Video_Multibuffer_TotalLength->text(), QStringLiteral("4000"));
    EXPECT_EQ(form->ComboBox_FrameBlendingTechnique->count(), 7);
    // The stored 4 is the position in the list, counted from 0.
    EXPECT_EQ(form->ComboBox_FrameBlendingTechnique->currentText(), QStringLiteral("Sinus, synced to Screen-FPS"));
    EXPECT_EQ(form->ComboBox_MultibufferPresets->count(), 9);
    EXPECT_TRUE(form->CheckBox_UseShaders->isChecked());
    EXPECT_TRUE(form->CheckBox_NewObjectsTouchFromOutside->isChecked());
    EXPECT_FALSE(form->CheckBox_NewObjectsTouchFromInside->isChecked());
    // The size in the caption comes from the viewport hook, not from the 800 x 600 stored in the
    // project.
    EXPECT_EQ(form->CheckBox_RendertargetSize_OfBackbuffer->text(), QStringLiteral("Same as screen (1280x720)"));
    EXPECT_FALSE(form->CheckBox_RendertargetSize_OfBackbuffer->isChecked());
    EXPECT_TRUE(form->Edit_RendertargetSize_Width->isEnabled());
    EXPECT_TRUE(form->CheckBox_DownloadOnlyFilesUsedInLocalHeads->isChecked());
    EXPECT_TRUE(form->CheckBox_DownloadOnlyFilesUsedInLocalHeads->isEnabled());

    // A preset writes its length; typed values are limited to their ranges.
    form->MultibufferPresetChosen(5);
    EXPECT_EQ(form->Edit_Video_Multibuffer_TotalLength->text(), QStringLiteral("9000"));
    // 5000 is cut to 1000 MB, and the 0 videos below are raised to 1.
    Type(form->Edit_Video_Multibuffer_KeepRAMFreeMB, QStringLiteral("5000"));
    Type(form->Edit_Video_AutoSyncToVideo_NumVideos, QStringLiteral("0"));
    form->ComboBox_FrameBlendingTechnique->setCurrentIndex(6);
    form->CheckBox_CurvilinearProjection->setChecked(true);
    // Ticking the inside box has to clear the outside one; what is stored afterwards is
    // NewImageTouchFromOutside as false.
    form->CheckBox_NewObjectsTouchFromInside->setChecked(true);
    // Switches the width and height off but does not clear them: the stored width is still 800
    // after "Set".
    form->CheckBox_RendertargetSize_OfBackbuffer->setChecked(true);
    EXPECT_FALSE(form->Edit_RendertargetSize_Width->isEnabled());
    form->Button_DefKTRNET->click();
    form->Button_Set->click();
    EXPECT_EQ(g.Video_Multibuffer_TotalLength, 90'000'000);
    EXPECT_EQ(g.Video_Multibuffer_KeepRAMFreeMB, 1000);
    EXPECT_EQ(g.Video_AutoSyncToVideo_NumVideos, 1);
    EXPECT_EQ(g.Video_Multibuffer_FrameBlendingTechnique, 6);
    EXPECT_TRUE(g.CurvilinearProjection);
    EXPECT_FALSE(g.NewImageTouchFromOutside);
    EXPECT_TRUE(g.DEF_RendertargetSize_OfBackbuffer);
    EXPECT_EQ(g.DEF_RendertargetSize_Width, 800);
    EXPECT_FALSE(g.DownloadOnlyFilesUsedInLocalHeads);
    EXPECT_EQ(g.Video_FPSLimiter_FPS, 24);
    // None of the settings changed here may ask for a new initialisation of the renderer.
    EXPECT_TRUE(ReInitReasons.isEmpty());

    // The group defaults.
    form->Button_DefVideoDirectMode->click();
    form->Button_DefVideoMultibuffer->click();
    form->Button_DefRendertargetSize->click();
    form->Button_OK->click();
    EXPECT_TRUE(g.Video_SyncToDisplayHz);
    EXPECT_FALSE(g.Video_FPSLimiter_Enabled);
    EXPECT_EQ(g.Video_FPSLimiter_FPS, 30);
    EXPECT_EQ(g.Video_AutoSyncToVideo_CPUUsagePercent, 66);
    EXPECT_TRUE(g.Video_Multibuffer_EnabledByDefault);
    // The default length of 100 ms in 100-ns units.
    EXPECT_EQ(g.Video_Multibuffer_TotalLength, 1'000'000);
    EXPECT_EQ(g.Video_Multibuffer_KeepRAMFreeMB, 500);
    EXPECT_EQ(g.Video_Multibuffer_FrameBlendingTechnique, 1);
    EXPECT_EQ(g.DEF_RendertargetSize_Width, 1920);
    EXPECT_EQ(g.DEF_RendertargetSize_Height, 1080);
}

// The size presets follow the texture field: " 512 x 512" gives multiples
// of 510 below 4096 and makes 510 the smallest size; a preset writes both
// fields, "Def." goes back to 8160 and the field 512.
TEST_F(ProjektSettingsDialogTest, MaximumImageSizePresetsFollowTheTextureField) {
    // The stored size appears as the second entry of the preset list, after the prompt.
    Display().NewImageMAX_Width = 3000;
    Display().NewImageMAX_Height = 2000;
    // The index is the power of two: 9 gives 512 and 4 gives 16. The steps of the presets are two
    // less than the field, so 510 and 14.
    Display().DEF_ImageTextureSize_Index = 9;
    TForm* form = Open();
    QStringList items;
    for (int i = 0; i < form->ComboBox_MaxImagesizePresets->count(); ++i)
        items << form->ComboBox_MaxImagesizePresets->itemText(i);
    EXPECT_EQ(items, (QStringList{"Select...", "3000x2000", "65535x65535", "4096x4096", "510x510", "1020x1020",
                                  "1530x1530", "2040x2040", "2550x2550", "3060x3060", "3570x3570"}));
    EXPECT_EQ(form->ComboBox_TextureFieldSize->count(), 16);
    EXPECT_EQ(form->ComboBox_TextureFieldSize->currentText(), QStringLiteral(" 512 x 512"));
    // Below one step of 510, so the width is raised to it.
    Type(form->Edit_NewImageMAX_Width, QStringLiteral("100"));
    EXPECT_EQ(form->Edit_NewImageMAX_Width->text(), QStringLiteral("510"));

    // Looked up by its text, so the test does not depend on the position of the preset.
    form->MaxImageSizePresetChosen(items.indexOf(QStringLiteral("1020x1020")));
    EXPECT_EQ(form->Edit_NewImageMAX_Width->text(), QStringLiteral("1020"));
    EXPECT_EQ(form->Edit_NewImageMAX_Height->text(), QStringLiteral("1020"));
    // Item 0 is the prompt "Select..." and must leave both fields alone.
    form->MaxImageSizePresetChosen(0);
    EXPECT_EQ(form->Edit_NewImageMAX_Width->text(), QStringLiteral("1020"));

    // A field below 16 x 16 is raised to it.
    form->ComboBox_TextureFieldSize->setCurrentIndex(2);
    // Called directly after the index was set; it corrects a field that is too small and builds
    // the list again.
    form->FillMaxImageSizePresets();
    EXPECT_EQ(form->ComboBox_TextureFieldSize->currentIndex(), 4);
    EXPECT_EQ(form->ComboBox_MaxImagesizePresets->itemText(4), QStringLiteral("14x14"));
    form->CheckBox_NewImageCOMPRESSED->setChecked(true);
    form->Button_Set->click();
    EXPECT_EQ(Display().DEF_ImageTextureSize_Index, 4);
    // The smaller texture field changes the steps offered but not the 1020 already entered.
    EXPECT_EQ(Display().NewImageMAX_Width, 1020);
    EXPECT_TRUE(Display().NewImageCOMPRESSED);

    form->Button_DefMaxImageSize->click();
    form->Button_Set->click();
    // 8160 is 16 * 510, so the default size fits the default field of 512.
    EXPECT_EQ(Display().NewImageMAX_Width, 8160);
    EXPECT_EQ(Display().NewImageMAX_Height, 8160);
    EXPECT_EQ(Display().DEF_ImageTextureSize_Index, 9);
    EXPECT_FALSE(Display().NewImageCOMPRESSED);
}

// The reserved-resources page edits a copy of the project's entries: "Set"
// writes them back, asks the renderer to initialise again and keeps showing
// the list; an unchanged list asks nothing.
TEST_F(ProjektSettingsDialogTest, ReservedResourcesAreWrittenBackOnApply) {
    // One entry to begin with, so an added one can be told from it.
    Display().ReservedResources = {{1, 256, false, 1}};
    TForm* form = Open();
    auto* frame = form->Frame_ReservedResources;
    ASSERT_EQ(frame->VST_List->topLevelItemCount(), 1);
    form->Button_Set->click();
    EXPECT_TRUE(ReInitReasons.isEmpty());

    frame->AddClick();
    // The new entry exists only in the frame's copy so far.
    EXPECT_EQ(Display().ReservedResources.size(), 1u);
    form->Button_Set->click();
    // The existing entry comes back unchanged, and the added one carries the values a new entry
    // starts with.
    EXPECT_EQ(Display().ReservedResources,
              (std::vector<TReservedResourceEntry>{{1, 256, false, 1}, {2, 1024, false, 0}}));
    // One request in total, although "Set" was pressed twice: the first press had no change to
    // report.
    EXPECT_EQ(ReInitReasons, QStringList{QStringLiteral("Update reserved resources")});
    EXPECT_EQ(frame->VST_List->topLevelItemCount(), 2);
    // Applying clears the mark; left set, it would make the next "Set" ask for another
    // initialisation without a change.
    EXPECT_FALSE(frame->FShouldReInitRenderer);

    // Cancel after an edit leaves the project's list.
    frame->AddClick();
    form->Button_Cancel->click();
    // Two entries, not three: the one added after the apply went away with the frame's copy.
    EXPECT_EQ(Display().ReservedResources.size(), 2u);
}

// A window with typed edits that were not applied is not refilled when
// another project comes into force; once applied, it follows again.
TEST_F(ProjektSettingsDialogTest, PendingEditsSurviveAnotherProjectInForce) {
    TForm* form = Open();
    form->Edit_BackwardsSpeed->setFocus();
    // The selection makes the key replace the whole -0.5 instead of adding to it.
    form->Edit_BackwardsSpeed->selectAll();
    // Real key events are needed here, because only typed input marks the window as having pending
    // edits.
    QTest::keyClicks(form->Edit_BackwardsSpeed, QStringLiteral("3"));
    ASSERT_TRUE(form->EditsPending());

    TProjektSettingsClass other;
    other.ProjectSettings.Playbackrate_Backwards_Default = -2.0;
    PutAnotherProjectInForce(other);
    ASSERT_NE(QApplication::activeWindow(), form);
    // The full 100 ms pass, so it is the pending edit and not the time limit that holds back the
    // refill.
    Now += 100;
    form->IdleAction(0);
    EXPECT_EQ(form->AssignedProjektSettings(), &Settings);
    EXPECT_EQ(form->Edit_BackwardsSpeed->text(), QStringLiteral("3"));
    // Getting the focus back is a second way to a refill, and it has to respect pending edits too.
    form->DialogRefocused();
    EXPECT_EQ(form->AssignedProjektSettings(), &Settings);

    // Writes to the project the window was filled from, even though the other one is now in force.
    form->Button_Set->click();
    EXPECT_EQ(Settings.ProjectSettings.Playbackrate_Backwards_Default, 3.0);
    EXPECT_FALSE(form->EditsPending());
    Now += 100;
    // With nothing pending any more, the next comparison moves the window to the other project and
    // replaces the typed 3 by its -2.
    form->IdleAction(0);
    EXPECT_EQ(form->AssignedProjektSettings(), &other);
    EXPECT_EQ(form->Edit_BackwardsSpeed->text(), QStringLiteral("-2"));
    // Closes the window while the local settings object it now shows still exists.
    form->Button_Cancel->click();
}

} // namespace
