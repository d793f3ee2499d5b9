// What the hooks the program installs at start do in the running program:
// the loop and exclude jumps of the main window's pass with the "continue"
// flag and the global freeze, the system volume as the sound server has it,
// the key router's presenter full stop, volume keys and the pop-up menu
// shortcuts of a file editor window, fast forward in the wave editor, the
// volume and speed texts of the output, and the keys left to the free
// camera while the operator steers it.

#include "app/ProgramForms.h"
#include "control/Control_Commands.h"
#include "control/Control_Manager.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/HighPerformanceTimer.h"
#include "core/MessageBox.h"
#include "editor/forms/mainwindow/MainActions_Transport.h"
#include "editor/forms/mainwindow/MainActions_Window.h"
#include "editor/forms/mainwindow/MainActions_Volume.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_Manager.h"
#include "ui/forms/controls/SchiebeRegler_Component.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"
#include "support/ProgramFixture.h"
#include "support/ProgramOutputFixture.h"
#include "wave/forms/Form_WaveEditor.h"
#include "wave/forms/WaveEditControl.h"

#include <QCursor>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string_view>

namespace marlith {
namespace programinstalledhooks {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units

// The area the loop and exclude tests mark: 2 s to 4 s.
constexpr int64_t AreaStart = 2 * Second;
constexpr int64_t AreaStop = 4 * Second;

// The brightest channel inside the middle half of a picture (0..255).
int Brightest(const QImage& Picture) {
    int brightest = -1;
    for (int y = Picture.height() / 4; y < Picture.height() * 3 / 4; ++y)
        for (int x = Picture.width() / 4; x < Picture.width() * 3 / 4; ++x) {
            const QRgb c = Picture.pixel(x, y);
            brightest = std::max({brightest, qRed(c), qGreen(c), qBlue(c)});
        }
    return brightest;
}

// A 16-bit 44.1 kHz stereo wave file of Frames frames of silence.
bool WriteSilentWave(const QString& Path, int32_t Frames) {
    QFile f(Path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const uint32_t data = uint32_t(Frames) * 4;
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF");
    u32(36 + data);
    f.write("WAVEfmt ");
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    f.write("data");
    u32(data);
    f.write(QByteArray(int(data), '\0'));
    return f.flush();
}

// The questions the program asked, each answered with Cancel.
int& CancelledQuestions() {
    static int count = 0;
    return count;
}
int CancelEveryQuestion(const QString&, const QString&, uint32_t, int) {
    ++CancelledQuestions();
    return IDCANCEL;
}

// The fixture of the area and screen tests: a show with a control track and
// a grey background from its global track, the area marked, opened as the
// operator opens it.
class TProgramInstalledHooksTest : public test::TProgramOutputTest {
protected:
    void OpenAreaShow(const QString& Name) {
        TCommandListmanager* commands = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenShow(ShowFolder(QStringLiteral("installedhooks")) + QLatin1Char('/') +
                                             Name + QStringLiteral(".KTR_Project_Quovanta_Veldt"),
                                         {{QStringLiteral("TControlSpurControl"), 40}}, {}, commands));
        {
            TCommandListAccessGuard access(commands, true);
            AddCommand<TQuovantaGlobalFadeBackgroundColorCommand>(commands, 0, 0, 0, {0.6f, 0.6f, 0.6f});
        }
        CommandsEdited(commands);
        Commands = commands;
        TMehrSpurControl* timeline = Timeline();
        ASSERT_NE(timeline, nullptr);
        timeline->SetAreaStart(AreaStart);
        timeline->SetAreaStop(AreaStop);
    }
    // A control marker at 1 s added to the open show, the one selected
    // command.
    void AddSelectedMarker() {
        {
            TCommandListAccessGuard access(Commands, true);
            auto* marker = NewCommand<TControlCommand>(Commands);
            marker->SetAddress(0);
            marker->SetStartZeit(Second);
            marker->SetSelected(true);
        }
        CommandsEdited(Commands);
        ASSERT_EQ(Commands->SelectedCommandsCount(), 1);
    }
    // The program's wave editor with a silent wave file Name of Frames
    // frames opened in it; nullptr (with a failure) when it did not open.
    TFormWaveEditor* WaveEditorWithSilence(const QString& Name, int Frames) {
        TFormWaveEditor* editor = Harness.Program().Forms()->FormWaveEditor;
        EXPECT_NE(editor, nullptr);
        const QString wave = ShowFolder(QStringLiteral("installedhooks")) + QLatin1Char('/') + Name;
        EXPECT_TRUE(WriteSilentWave(wave, Frames));
        if (!editor)
            return nullptr;
        editor->Sheet_Open(wave);
        EXPECT_EQ(editor->DateiSheetCount(), 1) << Name.toStdString();
        return editor->DateiSheetCount() == 1 ? editor : nullptr;
    }
    // Chooses the area mode and the "continue" flag from the menus and
    // plays from From.
    void PlayFrom(const char* Mode, bool Continue, int64_t From) {
        QAction* mode = Entry(Mode);
        ASSERT_NE(mode, nullptr);
        mode->trigger();
        QAction* flag = Entry(Continue ? "Action_Playback_Continue_ON" : "Action_Playback_Continue_OFF");
        ASSERT_NE(flag, nullptr);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return flag->isEnabled(); }, 5000));
        flag->trigger();
        ASSERT_EQ(GlobalControlManager()->IgnoreActionNextRun(), Continue);
        TGlobalMediaManager* gmm = Harness.Program().MediaManager();
        gmm->SetPlayPosition(From);
        gmm->SetStatus(msPlaying);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msPlaying; }, 10000));
    }
    // The output ready and showing the show's grey background, without the
    // logo or the play status over it.
    void ShowGreyOutput(const QString& Name) {
        ASSERT_NO_FATAL_FAILURE(ShowOutput());
        test::EndStartLogo(*Renderer);
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] { return Renderer->TimeForInfosToFadeOut.load() == ZRL_LogoFadeIdle; }, 30000));
        Scene->SetDisplay_PlayStatus(false);
        ASSERT_NO_FATAL_FAILURE(OpenAreaShow(Name));
        int shown = -1;
        ASSERT_TRUE(
            TProgramHarness::RunUntil([&] { return (shown = Brightest(GrabOutput())) >= 120; }, 15000))
            << "the output shows no grey background (brightest " << shown << ")";
    }
    bool OutputTurnsDark(int TimeOutMS) {
        return TProgramHarness::RunUntil([&] { return Brightest(GrabOutput()) <= 2; }, TimeOutMS);
    }
    bool OutputTurnsGrey(int TimeOutMS) {
        return TProgramHarness::RunUntil([&] { return Brightest(GrabOutput()) >= 120; }, TimeOutMS);
    }
    // Makes Window the active window and waits until it is.
    static bool Activate(QWidget* Window) {
        Window->raise();
        Window->activateWindow();
        QApplication::setActiveWindow(Window);
        return TProgramHarness::RunUntil([&] { return QApplication::activeWindow() == Window; }, 5000);
    }
    TCommandListmanager* Commands = nullptr;
};

// Playing into the marked area: the loop mode goes back to the area's start
// at its end, the exclude mode skips from its start to its end, unless the
// "continue" flag is set, which lets the locator play through once and is
// cleared by it.
TEST_F(TProgramInstalledHooksTest, LoopAndExcludeJumpsHonourTheContinueFlag) {
    ASSERT_NO_FATAL_FAILURE(OpenAreaShow(QStringLiteral("Area")));
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    struct TCase {
        const char* Name;
        const char* Mode;
        bool Continue;
        int64_t From;
    };
    for (const TCase& c :
         {TCase{"loop", "Action_Playback_Playmode_Looparea", false, 3 * Second},
          TCase{"loop, continue", "Action_Playback_Playmode_Looparea", true, 3 * Second},
          TCase{"exclude", "Action_Playback_Playmode_Excludearea", false, Second},
          TCase{"exclude, continue", "Action_Playback_Playmode_Excludearea", true, Second}}) {
        SCOPED_TRACE(c.Name);
        const bool loop = std::string_view(c.Mode) == "Action_Playback_Playmode_Looparea";
        ASSERT_NO_FATAL_FAILURE(PlayFrom(c.Mode, c.Continue, c.From));
        // Where the locator was seen: inside the area's middle, past its
        // end, back inside the area after that.
        bool inMiddle = false, pastStop = false, backInside = false;
        auto watch = [&] {
            const int64_t p = gmm->GetPlayPosition();
            if (p > AreaStart + Second / 4 && p < AreaStop - Second / 4)
                inMiddle = true;
            if (p > AreaStop - Second / 4)
                pastStop = true;
            else if (pastStop && p >= AreaStart)
                backInside = true;
        };
        if (loop && !c.Continue) {
            // The locator reaches the area's end and comes back to its start.
            EXPECT_TRUE(TProgramHarness::RunUntil(
                [&] {
                    watch();
                    return backInside && gmm->GetPlayPosition() < AreaStart + Second;
                },
                15000))
                << "the loop did not go back, at " << gmm->GetPlayPosition();
            // and plays on from there.
            EXPECT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msPlaying; }, 5000))
                << "status " << int(gmm->Status());
        } else {
            // Over once the locator plays 0.5 s past the area's end.
            EXPECT_TRUE(TProgramHarness::RunUntil(
                [&] {
                    watch();
                    return gmm->GetPlayPosition() > AreaStop + Second / 2;
                },
                15000))
                << "the locator stayed at " << gmm->GetPlayPosition();
            if (loop)
                EXPECT_FALSE(backInside) << "the continued loop still jumped back";
            else
                EXPECT_EQ(inMiddle, c.Continue)
                    << (c.Continue ? "the continued show skipped the excluded area"
                                   : "the show played through the excluded area");
        }
        // The flag is used up by the one crossing it let through.
        EXPECT_FALSE(GlobalControlManager()->IgnoreActionNextRun());
        gmm->SetStatus(msStopped);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msStopped; }, 5000));
    }
}

// The loop's jump freezes the output when the global freeze is on: the
// show turns black in the area's second half and is grey again from its
// start, so after the jump the frozen black picture fades to the live grey
// one; with the freeze off the grey one shows at once.
TEST_F(TProgramInstalledHooksTest, AnAreaJumpFreezesTheOutputWhenTheFreezeIsOn) {
    ASSERT_NO_FATAL_FAILURE(ShowGreyOutput(QStringLiteral("Freeze")));
    constexpr int64_t BlackFrom = 3 * Second + Second / 2;
    {
        TCommandListAccessGuard access(Commands, true);
        AddCommand<TQuovantaGlobalFadeBackgroundColorCommand>(Commands, 0, BlackFrom, 0, {0.0f, 0.0f, 0.0f});
    }
    CommandsEdited(Commands);
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    Scene->SetGlobalFreezeScreenMode(rfmImmediate);
    Scene->SetGlobalFreezeScreenFadeDurationMS(5000);
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "freeze on" : "freeze off");
        Scene->SetGlobalFreezeScreenEnabled(on);
        // Opening the show froze the output until it was loaded.
        ASSERT_TRUE(
            TProgramHarness::RunUntil([&] { return !Renderer->FFreezeScreenInProgress.load(); }, 30000));
        ASSERT_NO_FATAL_FAILURE(PlayFrom("Action_Playback_Playmode_Looparea", false, 3 * Second));
        // From the start of play to the jump and back into the grey part:
        // whether the output was frozen, and the darkest picture it showed
        // there once the scene had had 0.3 s to turn grey.
        bool black = false, jumped = false, froze = false;
        int darkest = 255;
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] {
                const int64_t p = gmm->GetPlayPosition();
                froze = froze || Renderer->FFreezeScreenInProgress.load();
                if (!jumped) {
                    if (p > BlackFrom + Second / 4 && Brightest(GrabOutput()) <= 2)
                        black = true;
                    jumped = black && p < BlackFrom;
                    return false;
                }
                if (p > AreaStart + 3 * Second / 10 && p < BlackFrom - Second / 5)
                    darkest = std::min(darkest, Brightest(GrabOutput()));
                return p >= BlackFrom - Second / 5;
            },
            20000))
            << "at " << gmm->GetPlayPosition() << ", black seen " << black << ", jumped " << jumped;
        EXPECT_EQ(froze, on);
        if (on)
            EXPECT_LE(darkest, 60) << "the output did not hold the black picture after the jump";
        else
            EXPECT_GE(darkest, 120) << "the output was not grey after the jump";
        gmm->SetStatus(msStopped);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msStopped; }, 5000));
        ASSERT_TRUE(
            TProgramHarness::RunUntil([&] { return !Renderer->FFreezeScreenInProgress.load(); }, 30000));
    }
}

// In presenter mode the full stop without a command of its own blacks the
// output out, and a second one brings it back.
TEST_F(TProgramInstalledHooksTest, ThePresenterFullStopBlacksTheOutputAndBringsItBack) {
    ASSERT_NO_FATAL_FAILURE(ShowGreyOutput(QStringLiteral("Presenter")));
    struct TRestore {
        TFormMehrspurEditor* Main;
        QString Key = Main->Settings.PresenterKeys[2];
        bool Mode = Main->Settings.PresenterMode;
        ~TRestore() {
            Main->Settings.PresenterKeys[2] = Key;
            Main->Settings.PresenterMode = Mode;
        }
    } restore{Main};
    Main->Settings.PresenterMode = true;
    Main->Settings.PresenterKeys[2].clear(); // the full stop's command
    ASSERT_TRUE(Activate(Main));
    QTest::keyClick(Main->windowHandle(), Qt::Key_Period);
    EXPECT_TRUE(OutputTurnsDark(15000))
        << "the full stop left the output at brightest " << Brightest(GrabOutput());
    EXPECT_TRUE(Renderer->FBlendOutScreen.load());
    QTest::keyClick(Main->windowHandle(), Qt::Key_Period);
    EXPECT_TRUE(OutputTurnsGrey(15000)) << "a second full stop did not bring the output back";
    EXPECT_FALSE(Renderer->FBlendOutScreen.load());
}

// The system volume as the sound server has it: the null sink's volume and
// mute set with the session manager's tool.
class TProgramSystemVolumeTest : public test::TProgramTest {
protected:
    void SetUp() override {
        if (!std::getenv("MARLITH_PIPEWIRE_SINK"))
            GTEST_SKIP() << "no PipeWire sink (started by the test services)";
        test::TProgramTest::SetUp();
    }
    void TearDown() override {
        if (std::getenv("MARLITH_PIPEWIRE_SINK")) {
            Sink({QStringLiteral("set-mute"), QStringLiteral("@DEFAULT_AUDIO_SINK@"), QStringLiteral("0")});
            Sink({QStringLiteral("set-volume"), QStringLiteral("@DEFAULT_AUDIO_SINK@"),
                  QStringLiteral("1.0")});
        }
        test::TProgramTest::TearDown();
    }
    // Runs wpctl with Arguments to its end (the program's event loop does
    // not run meanwhile); true when it succeeded.
    static bool Sink(const QStringList& Arguments) {
        QProcess p;
        p.start(QStringLiteral("wpctl"), Arguments);
        if (!p.waitForFinished(10000)) {
            ADD_FAILURE() << "wpctl " << Arguments.join(QLatin1Char(' ')).toStdString() << " did not end";
            p.kill();
            p.waitForFinished(5000);
            return false;
        }
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    static bool SetVolume(int Percent) {
        return Sink({QStringLiteral("set-volume"), QStringLiteral("@DEFAULT_AUDIO_SINK@"),
                     QString::number(Percent / 100.0, 'f', 2)});
    }
    static bool SetMute(bool Mute) {
        return Sink(
            {QStringLiteral("set-mute"), QStringLiteral("@DEFAULT_AUDIO_SINK@"), QString::number(int(Mute))});
    }
    QString Readout() const { return Main->VolumeSpeed().MasterVolLabel; }
};

// The main window polls the system volume: a change made outside the
// program shows in its volume readout and fader.
TEST_F(TProgramSystemVolumeTest, AChangeOfTheSinksVolumeShowsInTheReadout) {
    TMainVolumeSpeed& volume = Main->VolumeSpeed();
    for (const int percent : {30, 75, 100}) {
        SCOPED_TRACE(percent);
        ASSERT_TRUE(SetVolume(percent));
        const QString wanted = QStringLiteral("App-Vol: %1%").arg(percent);
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return Readout() == wanted; }, 5000))
            << "the readout says " << Readout().toStdString();
        EXPECT_NEAR(double(volume.ApplicationVolume.Value) / double(volume.ApplicationVolume.Max),
                    percent / 100.0, 0.01);
    }
    ASSERT_TRUE(SetMute(true));
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return Readout() == QStringLiteral("App-Vol: Mute"); }, 5000))
        << "the readout says " << Readout().toStdString();
    EXPECT_TRUE(volume.MuteChecked);
    ASSERT_TRUE(SetMute(false));
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return Readout() == QStringLiteral("App-Vol: 100%"); }, 5000))
        << "the readout says " << Readout().toStdString();
    EXPECT_FALSE(volume.MuteChecked);
}

// The system changes its volume for the keyboard's volume keys; the key
// press brings the new volume into the readout at once, before the next
// poll.
TEST_F(TProgramSystemVolumeTest, AVolumeKeyShowsTheSystemsNewVolumeAtOnce) {
    ASSERT_TRUE(SetVolume(50));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Readout() == QStringLiteral("App-Vol: 50%"); }, 5000))
        << "the readout says " << Readout().toStdString();
    ASSERT_TRUE(ActivateMain());
    struct TCase {
        const char* Name;
        Qt::Key Key;
        int Percent;
        bool Mute;
        const char* Shown;
    };
    for (const TCase& c : {TCase{"volume up", Qt::Key_VolumeUp, 60, false, "App-Vol: 60%"},
                           TCase{"volume down", Qt::Key_VolumeDown, 40, false, "App-Vol: 40%"},
                           TCase{"volume mute", Qt::Key_VolumeMute, 40, true, "App-Vol: Mute"}}) {
        SCOPED_TRACE(c.Name);
        const QString before = Readout();
        // As the system does for the key: the volume changes first. The
        // program's event loop has not run since, so no poll has seen it.
        ASSERT_TRUE(SetVolume(c.Percent));
        ASSERT_TRUE(SetMute(c.Mute));
        ASSERT_EQ(Readout(), before);
        QTest::keyClick(Main->windowHandle(), c.Key);
        EXPECT_EQ(Readout(), QString::fromLatin1(c.Shown));
    }
}

// A key that is a shortcut of the wave editor's pop-up menu and of a main
// window entry too: pressed in the wave editor it runs the editor's entry,
// pressed in the main window the main window's.
TEST_F(TProgramInstalledHooksTest, AWaveEditorMenuShortcutComesBeforeTheMainWindowsOwn) {
    ASSERT_NO_FATAL_FAILURE(OpenAreaShow(QStringLiteral("Shortcuts")));
    QAction* normal = Entry("Action_Playback_Playmode_Normal");
    ASSERT_NE(normal, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return normal->isEnabled(); }, 5000));
    normal->trigger();
    ASSERT_EQ(Main->FPlaymode, pmNormal);
    // The operator gave "Loop area" the editor's "Close" key.
    const QKeySequence close(Qt::SHIFT | Qt::Key_F3);
    ASSERT_TRUE(Main->Actions().SetShortCutText(QStringLiteral("Action_Playback_Playmode_Looparea"),
                                                close.toString()));
    ASSERT_EQ(Main->Actions().Action(QStringLiteral("Action_Playback_Playmode_Looparea"))->shortcut(), close);

    TFormWaveEditor* editor = WaveEditorWithSilence(QStringLiteral("close.wav"), 4410);
    ASSERT_NE(editor, nullptr);
    // F7 brings the wave editor up in the tools window; the operator works
    // in it, a control of the editor has the focus.
    ASSERT_TRUE(Activate(Main));
    QTest::keyClick(Main->windowHandle(), Qt::Key_F7);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return editor->isVisible(); }, 10000))
        << "F7 did not show the wave editor";
    QWidget* window = editor->window();
    ASSERT_TRUE(Activate(window));
    editor->PageControl_Dateien->setFocus();
    ASSERT_TRUE(
        TProgramHarness::RunUntil([&] { return editor->isAncestorOf(QApplication::focusWidget()); }, 5000));
    QTest::keyClick(window->windowHandle(), Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return editor->DateiSheetCount() == 0; }, 5000))
        << "the key did not close the editor's file";
    EXPECT_EQ(Main->FPlaymode, pmNormal) << "the main window's entry ran in the wave editor";

    ASSERT_TRUE(Activate(Main));
    QTest::keyClick(Main->windowHandle(), Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return Main->FPlaymode == pmLoopBereich; }, 5000))
        << "the key did not run the main window's entry in the main window";
}

// Fast forward and backward (Right and Left) move the wave editor's locator
// while the operator works in the wave editor, and the show's play position
// while they work in the main window.
TEST_F(TProgramInstalledHooksTest, FastForwardMovesTheWaveEditorsLocatorWhileItIsActive) {
    ASSERT_NO_FATAL_FAILURE(OpenAreaShow(QStringLiteral("WaveLocator")));
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    TFormWaveEditor* editor = WaveEditorWithSilence(QStringLiteral("locator.wav"), 5 * 44100);
    ASSERT_NE(editor, nullptr);
    TWaveEditControl* control = nullptr;
    ASSERT_TRUE(editor->AssignedWaveEditControl(control));
    ASSERT_TRUE(Activate(Main));
    QTest::keyClick(Main->windowHandle(), Qt::Key_F7);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return editor->isVisible(); }, 10000))
        << "F7 did not show the wave editor";
    control->SetLocator(0);
    gmm->SetPlayPosition(10 * Second);

    struct TCase {
        const char* Name;
        bool InWaveEditor;
        Qt::Key Key;
        int32_t Locator;  // samples
        int64_t Position; // 100-ns units
    };
    for (const TCase& c : {TCase{"right in the wave editor", true, Qt::Key_Right, 44100, 10 * Second},
                           TCase{"again", true, Qt::Key_Right, 2 * 44100, 10 * Second},
                           TCase{"left in the wave editor", true, Qt::Key_Left, 44100, 10 * Second},
                           TCase{"right in the main window", false, Qt::Key_Right, 44100, 11 * Second},
                           TCase{"left in the main window", false, Qt::Key_Left, 44100, 10 * Second}}) {
        SCOPED_TRACE(c.Name);
        QWidget* window = c.InWaveEditor ? editor->window() : static_cast<QWidget*>(Main);
        ASSERT_TRUE(Activate(window));
        if (c.InWaveEditor) {
            editor->PageControl_Dateien->setFocus();
            ASSERT_TRUE(
                TProgramHarness::RunUntil([&] { return editor->isAncestorOf(QApplication::focusWidget()); }, 5000));
        }
        // Each press a step of its own (presses in quick succession are
        // taken as one).
        Main->Transport().NextGlobalPositionPrevNext = 0;
        QTest::keyClick(window->windowHandle(), c.Key);
        EXPECT_EQ(control->Locator(), c.Locator);
        EXPECT_EQ(gmm->GetPlayPosition(), c.Position);
    }
}

// The wave editor's locator and area fields show their times in the time
// format of the global settings, as the main window shows its own: sample
// count, hours to milliseconds, or milliseconds.
TEST_F(TProgramInstalledHooksTest, TheWaveEditorsFieldsShowTheGlobalTimeFormat) {
    TFormWaveEditor* editor = WaveEditorWithSilence(QStringLiteral("format.wav"), 5 * 44100);
    ASSERT_NE(editor, nullptr);
    TWaveEditControl* control = nullptr;
    ASSERT_TRUE(editor->AssignedWaveEditControl(control));
    const uint8_t before = TimeFormat.load();
    struct TRestore {
        uint8_t Format;
        ~TRestore() { TimeFormat.store(Format); }
    } restore{before};

    struct TCase {
        TZeitFormat Format;
        const char* Locator; // 2.5 s (nullptr: as the program writes it)
        const char* AreaEnd; // 4 s
    };
    for (const TCase& c : {TCase{ZeitFormatSamples, "00.110.250", "00.176.400"},
                           TCase{ZeitFormatMS, "00.002.500ms", "00.004.000ms"},
                           TCase{ZeitFormatHMSHS, nullptr, nullptr}}) {
        SCOPED_TRACE(int(c.Format));
        TimeFormat.store(c.Format);
        const QString locator = c.Locator ? QLatin1String(c.Locator) : SamplesToZeitFormatStr(110250, 44100, c.Format, false);
        const QString areaEnd = c.AreaEnd ? QLatin1String(c.AreaEnd) : SamplesToZeitFormatStr(176400, 44100, c.Format, false);
        control->SetLocator(0);
        control->SetMarkedSampleStart(0);
        control->SetMarkedSampleStop(0);
        control->SetLocator(110250);
        control->SetMarkedSampleStop(176400);
        EXPECT_TRUE(TProgramHarness::RunUntil(
            [&] { return editor->Edit_Locator->text() == locator && editor->Edit_AreaEnd->text() == areaEnd; }, 5000))
            << "locator " << editor->Edit_Locator->text().toStdString() << ", area end "
            << editor->Edit_AreaEnd->text().toStdString();
    }
}

// A change of the playback volume or speed shows its text on the output for
// a while, when the output shows the play status.
TEST_F(TProgramInstalledHooksTest, AVolumeOrSpeedChangeShowsItsTextOnTheOutput) {
    ASSERT_NO_FATAL_FAILURE(OpenAreaShow(QStringLiteral("VolumeText")));
    TQuovantaManager* scene = Harness.Program().QuovantaManager();
    ASSERT_NE(scene, nullptr);
    TZRL_D3D_Renderer* renderer = scene->Renderer();
    ASSERT_NE(renderer, nullptr);
    auto& pass = renderer->ScenePassHooks;
    ASSERT_TRUE(pass.TimeUntilShowVolumeInfo && pass.TimeUntilShowSpeedInfo && pass.VolumeInfoStr);
    struct TCase {
        const char* Entry;
        const THook<int64_t()>* Until;
    };
    const TCase cases[] = {{"Action_PlaybackVolumeUP", &pass.TimeUntilShowVolumeInfo},
                           {"Action_PlaybackVolumeDOWN", &pass.TimeUntilShowVolumeInfo},
                           {"Action_Speed_Faster", &pass.TimeUntilShowSpeedInfo},
                           {"Action_Speed_Slower", &pass.TimeUntilShowSpeedInfo}};
    for (const bool display : {false, true}) {
        scene->SetDisplay_PlayStatus(display);
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Entry) + (display ? " with the play status" : " without"));
            QAction* entry = Entry(c.Entry);
            ASSERT_NE(entry, nullptr);
            ASSERT_TRUE(TProgramHarness::RunUntil([&] { return entry->isEnabled(); }, 5000));
            const int64_t was = (*c.Until)();
            const int64_t before = ProgramClockMS();
            entry->trigger();
            if (display)
                EXPECT_GT((*c.Until)(), before) << "the text does not show after the change";
            else
                EXPECT_EQ((*c.Until)(), was) << "the text shows without the play status";
        }
    }
    EXPECT_TRUE(pass.VolumeInfoStr().startsWith(QStringLiteral("Volume: "))) << pass.VolumeInfoStr().toStdString();
    Harness.Program().MediaManager()->SetPlaybackRate(1.0);
}

// Dragging the speed fader of the top bar changes the speed and shows it on
// the output, when the output shows the play status.
TEST_F(TProgramInstalledHooksTest, DraggingTheSpeedFaderShowsTheSpeedOnTheOutput) {
    ASSERT_NO_FATAL_FAILURE(OpenAreaShow(QStringLiteral("SpeedFader")));
    Scene = Harness.Program().QuovantaManager();
    ASSERT_NE(Scene, nullptr);
    Renderer = Scene->Renderer();
    ASSERT_NE(Renderer, nullptr);
    TMainWindowParts* parts = TMainWindowParts::Of(*Main);
    ASSERT_TRUE(parts && parts->Faders());
    TSchiebeRegler* fader = parts->Faders()->Speed();
    ASSERT_TRUE(fader && fader->isVisible());
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    const auto& until = Renderer->ScenePassHooks.TimeUntilShowSpeedInfo;
    ASSERT_TRUE(until);
    for (const bool display : {false, true}) {
        SCOPED_TRACE(display ? "with the play status" : "without");
        Scene->SetDisplay_PlayStatus(display);
        gmm->SetPlaybackRate(1.0);
        ASSERT_TRUE(Activate(Main));
        const int64_t was = until();
        const int64_t before = ProgramClockMS();
        const QPoint from = fader->rect().center();
        QTest::mousePress(fader, Qt::LeftButton, {}, from);
        ASSERT_TRUE(fader->MouseChangingValue()) << "the fader does not take the press";
        for (int dx = 3; dx <= 30; dx += 3)
            QTest::mouseMove(fader, from + QPoint(dx, 0));
        const double rate = gmm->GetPlaybackRate();
        const int64_t shown = until();
        QTest::mouseRelease(fader, Qt::LeftButton, {}, from + QPoint(30, 0));
        EXPECT_FALSE(fader->MouseChangingValue());
        EXPECT_GT(rate, 1.0) << "the drag did not change the speed";
        if (display)
            EXPECT_GT(shown, before) << "the speed does not show after the drag";
        else
            EXPECT_EQ(shown, was) << "the speed shows without the play status";
    }
    gmm->SetPlaybackRate(1.0);
}

// Delete refuses in the locked show mode exactly as its menu entry does: no
// question, nothing deleted; unlocked, the key and the entry both ask
// (answered Cancel here).
TEST_F(TProgramInstalledHooksTest, DeleteIsRefusedInTheLockedModeByKeyAsByItsMenuEntry) {
    ASSERT_NO_FATAL_FAILURE(OpenAreaShow(QStringLiteral("LockedDelete")));
    ASSERT_NO_FATAL_FAILURE(AddSelectedMarker());
    TMehrSpurControl* timeline = Timeline();
    ASSERT_NE(timeline, nullptr);
    QAction* remove = Entry("Action_Edit_Delete");
    ASSERT_NE(remove, nullptr);
    const TMessageBoxHookProc program = GetMessageBoxHook();
    SetMessageBoxHook(&CancelEveryQuestion);
    struct TCase {
        const char* Name;
        bool Locked;
        bool ByKey;
    };
    for (const TCase& c : {TCase{"locked, the key", true, true}, TCase{"locked, the menu entry", true, false},
                           TCase{"unlocked, the key", false, true}, TCase{"unlocked, the menu entry", false, false}}) {
        SCOPED_TRACE(c.Name);
        // The show opens locked; each mode is set from its menu entry.
        if ((timeline->SpurBearbeitungsModus() == SBM_Locked) != c.Locked) {
            QAction* mode = Entry(c.Locked ? "Action_EditMode_Lock" : "Action_EditMode_UnLock");
            ASSERT_NE(mode, nullptr);
            ASSERT_TRUE(TProgramHarness::RunUntil([&] { return mode->isEnabled(); }, 5000));
            mode->trigger();
        }
        ASSERT_EQ(timeline->SpurBearbeitungsModus() == SBM_Locked, c.Locked);
        // The entries follow the mode on the next update.
        if (!c.Locked) {
            ASSERT_TRUE(TProgramHarness::RunUntil([&] { return remove->isEnabled(); }, 5000));
        }
        ASSERT_TRUE(Activate(Main));
        const int questions = CancelledQuestions();
        if (c.ByKey)
            QTest::keyClick(Main->windowHandle(), Qt::Key_Delete);
        else if (remove->isEnabled())
            remove->trigger();
        EXPECT_EQ(CancelledQuestions() != questions, !c.Locked);
        EXPECT_EQ(Commands->SelectedCommandsCount(), 1);
    }
    SetMessageBoxHook(program);
}

// While the operator steers the free camera with the left button held,
// Delete and the keys that move the show are the camera's: no command is
// deleted, the show keeps its position and speed. Without either the keys
// act on the show again.
TEST_F(TProgramInstalledHooksTest, SteeringTheFreeCameraLeavesTheShowAlone) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());
    ASSERT_NO_FATAL_FAILURE(OpenAreaShow(QStringLiteral("FreeCamera")));
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    ASSERT_NO_FATAL_FAILURE(AddSelectedMarker());
    TMehrSpurControl* timeline = Timeline();
    ASSERT_NE(timeline, nullptr);
    if (timeline->SpurBearbeitungsModus() == SBM_Locked) {
        QAction* unlock = Entry("Action_EditMode_UnLock");
        ASSERT_NE(unlock, nullptr);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return unlock->isEnabled(); }, 5000));
        unlock->trigger();
    }
    ASSERT_NE(timeline->SpurBearbeitungsModus(), SBM_Locked);
    QAction* remove = Entry("Action_Edit_Delete");
    ASSERT_NE(remove, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return remove->isEnabled(); }, 5000));
    TQuovanta_SceneDevice* camera = Scene->GetQuovanta_SceneDevice(0);
    ASSERT_NE(camera, nullptr);
    Scene->SetQuovanta_ActiveSceneDevice(camera);
    const TMessageBoxHookProc program = GetMessageBoxHook();
    SetMessageBoxHook(&CancelEveryQuestion);
    const QPoint centre(Output->width() / 2, Output->height() / 2);

    struct TKey {
        const char* Name;
        Qt::Key Key;
    };
    const TKey keys[] = {{"Delete", Qt::Key_Delete},
                         {"fast forward", Qt::Key_Right},
                         {"faster", Qt::Key_Up},
                         {"next control command", Qt::Key_PageDown}};
    struct TCase {
        const char* Name;
        bool CameraControl;
        bool ButtonHeld;
        bool KeysAct;
    };
    for (const TCase& c : {TCase{"steering the camera", true, true, false},
                           TCase{"camera control without the button", true, false, true},
                           TCase{"the button without camera control", false, true, true}}) {
        SCOPED_TRACE(c.Name);
        Scene->SetUserCameraControlActive(c.CameraControl);
        camera->SetFreeCameraMode(c.CameraControl);
        ASSERT_TRUE(Activate(Main));
        if (c.ButtonHeld)
            QTest::mousePress(Output, Qt::LeftButton, {}, centre);
        ASSERT_EQ(bool(QGuiApplication::mouseButtons() & Qt::LeftButton), c.ButtonHeld);
        for (const TKey& k : keys) {
            SCOPED_TRACE(k.Name);
            gmm->SetPlayPosition(0);
            gmm->SetPlaybackRate(1.0);
            Main->Transport().NextGlobalPositionPrevNext = 0;
            const int questions = CancelledQuestions();
            QTest::keyClick(Main->windowHandle(), k.Key);
            const bool acted = CancelledQuestions() != questions || gmm->GetPlayPosition() != 0 ||
                               gmm->GetPlaybackRate() != 1.0;
            EXPECT_EQ(acted, c.KeysAct) << "position " << gmm->GetPlayPosition() << ", rate "
                                        << gmm->GetPlaybackRate() << ", questions "
                                        << CancelledQuestions() - questions;
        }
        if (c.ButtonHeld)
            QTest::mouseRelease(Output, Qt::LeftButton, {}, centre);
    }
    SetMessageBoxHook(program);
    Scene->SetUserCameraControlActive(false);
    camera->SetFreeCameraMode(false);
    gmm->SetPlaybackRate(1.0);
    EXPECT_EQ(Commands->SelectedCommandsCount(), 1) << "a command was deleted";
}

} // namespace programinstalledhooks
} // namespace marlith
