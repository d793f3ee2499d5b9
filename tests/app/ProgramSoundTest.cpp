// The real program playing a show of wave tracks to the sound card, as an
// operator works it: it is started on a project of generated clips (fades, a
// volume point, a muted address) with its sound device set to the ALSA device
// "pipewire" of the test services, play is pressed on its main window, and
// what the PipeWire null sink played is recorded from its monitor and
// compared with the offline mix of the same project. A second run solos and
// unmutes tracks with the mouse on their mute buttons first. A peer on the
// program's TCP/IP server plays the show and changes its volume.

#include "audio/DirectSoundManager.h"
#include "audio/WaveCommands.h"
#include "audio/WaveMixer.h"
#include "core/Datei_SectionItem.h"
#include "core/HighPerformanceTimer.h"
#include "core/ZRLIniFile.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/MediaManagerFakes.h"
#include "model/ModelFakes.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/ProjektSettings.h"
#include "support/OfflineMix.h"
#include "support/ProgramProcess.h"
#include "support/RealSoundFactory.h"
#include "support/SinkRecording.h"
#include "support/StartedProgram.h"
#include "support/TestEnv.h"
#include "support/WavFile.h"
#include "support/XTestInput.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

namespace marlith {
namespace programsound {

using test::ReadUtf16File;
using test::TestHome;
using test::WaitFor;

constexpr int64_t Second = 10000000; // 100-ns units
constexpr int32_t Rate = test::SinkRate;
constexpr int32_t BlockMS = 100;
// The compared stretch of the show: 0.3 s to 9.6 s.
constexpr int32_t MixBlocks = 100;
constexpr size_t From = Rate * 3 / 10, To = size_t(Rate) * 96 / 10;

// X key symbols.
constexpr uint32_t XK_space = 0x0020, XK_BackSpace = 0xff08, XK_Alt_L = 0xffe9;

// The mute button's speaker glyph: green when the track plays, a red cross
// when it is muted.
constexpr uint32_t PlayingGlyph = 0x20C040, MutedGlyph = 0xE00000;

QString LogFile() { return TestHome() + QStringLiteral("/Documents/KTR/Logs/marlith2_log.txt"); }
QString LogText() { return ReadUtf16File(LogFile()); }

// The mute buttons of the wave tracks as the screen shows them, top to
// bottom: their centres and whether each shows "muted".
struct TMuteButton {
    QPoint Centre;
    bool Muted = false;
};

std::vector<TMuteButton> MuteButtonsOnScreen(test::TXDisplayInput& X, const QRect& Window) {
    const test::TScreenPixels s = X.Grab(Window);
    struct TCluster {
        QRect Box;
        bool Muted;
    };
    std::vector<TCluster> clusters;
    for (int32_t y = 0; y < s.Height; ++y)
        for (int32_t x = 0; x < s.Width; ++x) {
            const uint32_t p = s.At(x, y);
            if (p != PlayingGlyph && p != MutedGlyph)
                continue;
            const bool muted = p == MutedGlyph;
            auto c = std::find_if(clusters.begin(), clusters.end(), [&](const TCluster& k) {
                return k.Muted == muted && k.Box.adjusted(-3, -3, 3, 3).contains(x, y);
            });
            if (c == clusters.end())
                clusters.push_back({QRect(x, y, 1, 1), muted});
            else
                c->Box = c->Box.united(QRect(x, y, 1, 1));
        }
    // Parts of one glyph (the two strokes of the cross) become one.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < clusters.size() && !merged; ++i)
            for (size_t j = i + 1; j < clusters.size() && !merged; ++j)
                if (clusters[i].Muted == clusters[j].Muted &&
                    clusters[i].Box.adjusted(-3, -3, 3, 3).intersects(clusters[j].Box)) {
                    clusters[i].Box = clusters[i].Box.united(clusters[j].Box);
                    clusters.erase(clusters.begin() + std::ptrdiff_t(j));
                    merged = true;
                }
    }
    // The glyphs of one column: the buttons stand above one another (the
    // cross of "muted" lies a few pixels right of the speaker's body).
    std::erase_if(clusters, [](const TCluster& c) { return c.Box.width() > 14 || c.Box.height() > 12; });
    auto near = [&](int32_t X) {
        return std::count_if(clusters.begin(), clusters.end(),
                             [&](const TCluster& c) { return std::abs(c.Box.center().x() - X) <= 8; });
    };
    auto column = std::max_element(clusters.begin(), clusters.end(), [&](const TCluster& a, const TCluster& b) {
        return near(a.Box.center().x()) < near(b.Box.center().x());
    });
    if (column == clusters.end())
        return {};
    const int32_t x = column->Box.center().x();
    std::vector<TMuteButton> buttons;
    for (const TCluster& c : clusters)
        if (std::abs(c.Box.center().x() - x) <= 8)
            buttons.push_back({Window.topLeft() + c.Box.center(), c.Muted});
    std::sort(buttons.begin(), buttons.end(), [](auto& a, auto& b) { return a.Centre.y() < b.Centre.y(); });
    return buttons;
}

std::vector<bool> MutedStates(const std::vector<TMuteButton>& Buttons) {
    std::vector<bool> r;
    for (const TMuteButton& b : Buttons)
        r.push_back(b.Muted);
    return r;
}

class TProgramSoundTest : public test::TRealSoundShowTest {
protected:
    void SetUp() override {
        if (!std::getenv("MARLITH_PIPEWIRE_SINK"))
            GTEST_SKIP() << "no PipeWire sink (started by the test services)";
        if (!X.Usable())
            GTEST_SKIP() << "no X display with input emulation";
        if (test::TSinkRecorder::Program().isEmpty())
            GTEST_SKIP() << "pw-record is not installed";
        Folder = TestHome() + QStringLiteral("/shows/sound");
        ASSERT_TRUE(QDir().mkpath(Folder));
        const int32_t device = StartShowModel();
        ASSERT_NE(Mixer, nullptr);
        if (device >= 0)
            Device = Factory.Sound->GetDirectSoundDeviceDescr(device).Description;
        if (Device.isEmpty())
            FAIL() << "ALSA device \"pipewire\" is not usable although the test services started its sink";
        Mixer->SetSampleRate(Rate);
        Mixer->SetMainVolume(1024);
        for (int32_t a = 0; a < WaveMixerTrackCount; ++a)
            Mixer->SetMutedForAddress(a, a >= 2);
        Mixer->SetDevNAMEForWavePlayerNr(0, Device);
    }
    void TearDown() override {
        ReleaseOfflineMixer();
        Program.CheckEnd();
    }
    void ReleaseOfflineMixer() {
        if (Manager)
            Manager->SetStatus(msStopped);
        StopShowModel();
    }

    void WriteClip(const QString& Name, double Seconds, const std::function<double(int64_t)>& Sample) {
        const auto frames = int64_t(Seconds * Rate);
        QByteArray data(qsizetype(frames * 4), Qt::Uninitialized);
        auto* s = reinterpret_cast<int16_t*>(data.data());
        for (int64_t f = 0; f < frames; ++f)
            s[2 * f] = s[2 * f + 1] = int16_t(std::lround(32767 * Sample(f)));
        ASSERT_TRUE(test::WriteWavFile(Folder + QLatin1Char('/') + Name, data, 2, Rate, 16));
    }
    TWaveReferenceCommand* AddClip(const QString& Name, int32_t Address, int64_t Start, int64_t Length) {
        auto* c = NewCommand<TWaveReferenceCommand>(Commands.get());
        c->SetAddress(Address);
        c->SetWaveDateiName(Folder + QLatin1Char('/') + Name);
        c->StreamingMediaDataObject()->SetAudioSourceIndex(0);
        c->StreamingMediaDataObject()->CheckForUpdate();
        c->SetStartZeit(Start);
        c->SetDauer(Length);
        return c;
    }

    // The show: a tone on address 0 (halved by a volume point at 4 s), a
    // sweep with fades on address 1, and a louder tone on address 2, which
    // the project mutes. The tones' pitches wander, each its own way: no
    // mix of them repeats itself, so after the sound server dropped a
    // stretch the recording matches the mix at one lag only. Low
    // frequencies keep the sink's resampling out of the comparison.
    void BuildShow() {
        const std::vector<double> tone = test::WanderingTone(12.0, 441.0, 60.0, 0.25, 1);
        const std::vector<double> loud = test::WanderingTone(12.0, 300.0, 45.0, 0.3, 2);
        WriteClip(QStringLiteral("tone.wav"), 12.0, [&](int64_t f) { return tone[size_t(f)]; });
        WriteClip(QStringLiteral("sweep.wav"), 8.0, [](int64_t f) {
            const double t = double(f) / Rate;
            return 0.2 * std::sin(2 * M_PI * (100 * t + 60 * t * t));
        });
        WriteClip(QStringLiteral("loud.wav"), 12.0, [&](int64_t f) { return loud[size_t(f)]; });
        AddClip(QStringLiteral("tone.wav"), 0, 0, 12 * Second)->SetFadeIn(Second / 2);
        auto* sweep = AddClip(QStringLiteral("sweep.wav"), 1, Second, 8 * Second);
        sweep->SetFadeIn(Second / 2);
        sweep->SetFadeOut(Second);
        AddClip(QStringLiteral("loud.wav"), 2, 0, 12 * Second)->SetFadeOut(2 * Second);
        auto* point = NewCommand<TWaveVolumeCommand>(Commands.get());
        point->SetAddress(0);
        point->SetStartZeit(4 * Second);
        point->SetVolumeL(WaveCommandVolume_MAX / 2);
        point->SetVolumeR(WaveCommandVolume_MAX / 2);
    }

    // The project file as the program reads it: the mixer's section from
    // the mixer, a wave track for each address and the commands from the
    // commands themselves.
    QString WriteProject() {
        const QString file = Folder + QStringLiteral("/Sound Show.KTR_Project_Quovanta_Veldt");
        TSectionItemDatei f;
        f.SetWideStringMode(true);
        f.SetDateiName(file);
        EXPECT_TRUE(f.PrepareWriting());
        f.WriteString(QLatin1String(ProjektDateiHeaderSection), QStringLiteral("Version"), QStringLiteral("5.30"));
        Mixer->SaveValues(f);
        f.WriteInteger(QLatin1String(ProjektSettingsSection), QStringLiteral("Syncmode"), SyncTo_SoundCard);
        const QString globals = QStringLiteral("Global_Settings");
        f.WriteInteger(globals, QStringLiteral("Length"), 60 * Second);
        f.WriteInteger(globals, QStringLiteral("TrackCount"), 3);
        f.WriteInteger(globals, QStringLiteral("TrackHeaderPanelWidth"), 180);
        for (int32_t i = 0; i < 3; ++i) {
            const QString section = QStringLiteral("TrackInfos_%1").arg(i);
            f.WriteString(section, QStringLiteral("Type"), QStringLiteral("TWaveSpurControl"));
            f.WriteInteger(section, QStringLiteral("Address"), i);
            f.WriteInteger(section, QStringLiteral("Height"), 60);
        }
        TCommandsSearchStruct walk;
        EXPECT_TRUE(Commands->InitCommandsAccess(walk, false));
        const int32_t count = Commands->CommandsCount();
        f.WriteInteger(QStringLiteral("Project_Globals"), QStringLiteral("CommandCount"), count);
        for (int32_t k = 0; k < count; ++k)
            Commands->Commands(k, walk)->WriteData(f, QStringLiteral("Command_%1").arg(k));
        Commands->ReleaseCommandsAccess(walk, false);
        f.SetMode(pdmIdle);
        EXPECT_TRUE(f.LastSaveSucceeded());
        return file;
    }

    // One pass of the program's idle loop.
    void Idle() {
        Manager->IdleAction(nullptr, ProgramClockMS());
        Manager->UpdatePlayPosition(true);
    }

    // The show mixed from 0 s as the players would, with the given muted
    // addresses.
    test::TStereoFrames MixOffline(const std::vector<int32_t>& Muted) {
        for (int32_t a = 0; a < 3; ++a)
            Mixer->SetMutedForAddress(a, std::find(Muted.begin(), Muted.end(), a) != Muted.end());
        return test::MixShowOffline(*Mixer, *Manager, MixBlocks, BlockMS, [&] { Idle(); });
    }

    // The program's sound device: player A on the ALSA device "pipewire".
    void WriteProgramSettings() {
        const QString folder = TestHome() + QStringLiteral("/Documents/KTR/Marlith2/Configuration");
        ASSERT_TRUE(QDir().mkpath(folder));
        TZRLIniFile ini(folder + QStringLiteral("/marlith2.INI"));
        ini.WriteString(QStringLiteral("Global Settings"), QStringLiteral("WaveplayerA_DevName"), Device);
        ASSERT_TRUE(ini.UpdateFile());
    }

    // The program's own executable started on Project: its log says it
    // is ready with the project active, and its main window is on the
    // display.
    void StartProgram(const QString& Project) {
        QFile::remove(LogFile());
        Program.setProgram(QStringLiteral(MARLITH2_EXE));
        Program.setArguments({Project});
        Program.start();
        ASSERT_TRUE(Program.waitForStarted(10000));
        const QString ready = QStringLiteral("Initialize_AfterStartup...OK");
        const QString activated = QStringLiteral("Activating project [") + Project + QStringLiteral("]...OK");
        // WaitFor stretches this under the sanitizers, which start the whole
        // program several times slower.
        constexpr int StartupMS = 90000;
        ASSERT_TRUE(WaitFor([&] { return LogText().contains(ready) && LogText().contains(activated); }, StartupMS))
            << LogText().toStdString();
        ASSERT_TRUE(WaitFor([&] { return (MainWindow = X.FindWindow(QStringLiteral("KTR Marlith 2"), &MainWindowRect)); },
                            30000));
    }

    // The locator where the last status change of Status left it (ms);
    // -1 when the log has none.
    static int64_t LoggedPosition(const QString& Status, qsizetype After) {
        const QString text = LogText().mid(After);
        const QRegularExpression line(QStringLiteral("Set playback status\\[") + Status +
                                      QStringLiteral("\\]\\.\\.\\.done at (-?\\d+) ms"));
        int64_t ms = -1;
        for (auto it = line.globalMatch(text); it.hasNext();)
            ms = it.next().captured(1).toLongLong();
        return ms;
    }

    // Presses play, records the sink for ten seconds of the show and
    // pauses: the recording and where the program logged the locator at the
    // pause.
    struct TRun {
        test::TStereoFrames Recording;
        test::TServerGaps ServerGaps; // where the sound server reported gaps in it
        test::TStereoFrames Witness;  // the same time recorded a second time
        int64_t PausedAtMS = -1;
    };
    TRun PlayAndRecord(const QString& Name) {
        TRun run;
        test::TSinkRecorder recorder;
        QString error;
        const QString file = Folder + QLatin1Char('/') + Name;
        EXPECT_TRUE(recorder.Start(file, error)) << error.toStdString();
        const qsizetype logFrom = LogText().size();
        X.Focus(MainWindow);
        EXPECT_TRUE(X.Keys({XK_space}));
        EXPECT_TRUE(WaitFor([&] { return LoggedPosition(QStringLiteral("Playing"), logFrom) >= 0; }, 10000))
            << "play was not pressed";
        // Ten and a half seconds of the sink after play began (counted from
        // there, not from the key: on a busy machine the program may take a
        // while to start, and the show must still be recorded whole).
        const qint64 enough = QFile(file).size() + qint64(Rate) * 4 * 105 / 10;
        EXPECT_TRUE(WaitFor([&] { return QFile(file).size() >= enough; }, 30000)) << "the recording stalled";
        EXPECT_TRUE(X.Keys({XK_space}));
        EXPECT_TRUE(WaitFor([&] { return LoggedPosition(QStringLiteral("Paused"), logFrom) >= 0; }, 10000))
            << "pause was not pressed";
        run.PausedAtMS = LoggedPosition(QStringLiteral("Paused"), logFrom);
        // The last block played out.
        const qint64 stopAt = QFile(file).size() + qint64(Rate) * 4 / 2;
        WaitFor([&] { return QFile(file).size() >= stopAt; }, 5000);
        run.Recording = recorder.Stop(error);
        run.ServerGaps = recorder.ServerGaps();
        run.Witness = recorder.Witness();
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return run;
    }

    // The recording holds the mix, and the locator went with the sink.
    void ExpectPlayed(const TRun& Run, const test::TStereoFrames& Mix) {
        ASSERT_GT(Run.Recording.size(), To) << "too short a recording";
        const test::TSinkAlignment at =
            test::AlignRecording(Run.Recording, Mix, From, To, Run.ServerGaps, Run.Witness);
        EXPECT_GE(at.Lag, -test::LostAtStartFrames) << "the show started before the recording, or not at its start";
        ASSERT_TRUE(at.Covered) << "the recording ends before the show's ten seconds";
        EXPECT_LT(at.Rms, 0.01) << "lag " << at.Lag << " frames";
        EXPECT_EQ(at.Mismatches, 0) << "the recording differs from the mix from frame " << at.FirstMismatch << " to "
                                     << at.FirstMismatchEnd << " (lag " << at.LagBeforeMismatch << " before, "
                                     << at.LagAfterMismatch << " after)";
        RecordProperty("slips", at.Slips);
        // The sound ends where the locator stopped: what the sink played is
        // what the program counted.
        size_t last = Run.Recording.size();
        while (last > 0 && test::Loudness(Run.Recording, last - 441, last) < 0.01)
            last -= std::min<size_t>(last, 441);
        const double playedMS = (double(last) - at.EndLag) * 1000.0 / Rate;
        EXPECT_NEAR(double(Run.PausedAtMS), playedMS, 300.0);
    }

    test::TXDisplayInput X;
    QString Folder;
    QString Device;
    test::TStartedProgram Program;
    uint32_t MainWindow = 0;
    QRect MainWindowRect;
};

TEST_F(TProgramSoundTest, PlayPressedOnTheMainWindowSoundsTheShowAndTheTrackButtonsChangeIt) {
    BuildShow();
    const QString project = WriteProject();
    const test::TStereoFrames projectMix = MixOffline({2});
    const test::TStereoFrames soloMix = MixOffline({1});
    // The show without the mute of address 2 and with it differ clearly.
    ASSERT_GT(test::RmsDifference(projectMix, soloMix, 0.0, From, To), 0.05);
    // The sink is the program's alone from here on.
    ReleaseOfflineMixer();
    WriteProgramSettings();

    // The program started on the project, its main window and the three
    // wave tracks' buttons on screen (the project mutes the third).
    std::vector<TMuteButton> buttons;
    auto startProgram = [&] {
        StartProgram(project);
        if (HasFatalFailure())
            return;
        // The three wave tracks' buttons: the project mutes the third.
        const std::vector<bool> asLoaded = {false, false, true};
        ASSERT_TRUE(WaitFor([&] { return MutedStates(buttons = MuteButtonsOnScreen(X, MainWindowRect)) == asLoaded; },
                            20000))
            << buttons.size() << " mute buttons seen";
    };
    // No underrun on the way.
    auto expectNoUnderrun = [&] {
        const QString log = LogText();
        EXPECT_FALSE(log.contains(QStringLiteral("Soundbuffer Lost"), Qt::CaseInsensitive));
        EXPECT_FALSE(log.contains(QStringLiteral("underrun"), Qt::CaseInsensitive));
    };
    startProgram();
    if (HasFatalFailure())
        return;

    {
        SCOPED_TRACE("the project as loaded");
        ExpectPlayed(PlayAndRecord(QStringLiteral("loaded.wav")), projectMix);
    }

    expectNoUnderrun();

    // Started again on the project: the third track soloed with a double
    // click on its button (a double click on a muted track mutes all
    // others), then the first unmuted with a click.
    EXPECT_TRUE(Program.CheckEnd(30000)) << "the program did not end by itself";
    startProgram();
    if (HasFatalFailure())
        return;
    auto seen = [&] {
        std::string text;
        for (const TMuteButton& b : MuteButtonsOnScreen(X, MainWindowRect))
            text += (b.Muted ? "muted@" : "playing@") + std::to_string(b.Centre.x()) + "," +
                    std::to_string(b.Centre.y()) + " ";
        return text;
    };
    X.Click(buttons[2].Centre.x(), buttons[2].Centre.y(), 2);
    const std::vector<bool> soloed = {true, true, false};
    EXPECT_TRUE(WaitFor([&] { return MutedStates(MuteButtonsOnScreen(X, MainWindowRect)) == soloed; }, 10000))
        << seen();
    X.Click(buttons[0].Centre.x(), buttons[0].Centre.y());
    const std::vector<bool> changed = {false, true, false};
    ASSERT_TRUE(WaitFor([&] { return MutedStates(MuteButtonsOnScreen(X, MainWindowRect)) == changed; }, 10000))
        << seen();
    {
        SCOPED_TRACE("third track soloed, first unmuted");
        ExpectPlayed(PlayAndRecord(QStringLiteral("changed.wav")), soloMix);
    }

    expectNoUnderrun();
}

// A peer on the program's TCP/IP server starts the show and halves its volume
// while it plays: before the command the sink plays the project's mix, after
// it the same mix at volume 50 (-6 dB: half the amplitude).
TEST_F(TProgramSoundTest, APeersVolumeCommandOverTcpChangesWhatTheSinkPlays) {
    BuildShow();
    const QString project = WriteProject();
    const test::TStereoFrames full = MixOffline({2});
    test::TStereoFrames half = full;
    for (auto& frame : half)
        for (float& sample : frame)
            sample *= 0.5f;
    ReleaseOfflineMixer();
    WriteProgramSettings();
    const uint16_t port = test::FreeTcpPorts(QHostAddress::LocalHost);
    ASSERT_NE(port, 0);
    {
        TZRLIniFile ini(TestHome() + QStringLiteral("/Documents/KTR/Marlith2/Configuration/marlith2.INI"));
        ini.WriteInteger(QStringLiteral("KTR_TCPIP_Server"), QStringLiteral("Port"), port);
        ini.WriteBool(QStringLiteral("KTR_TCPIP_Server"), QStringLiteral("Enabled"), true);
        ASSERT_TRUE(ini.UpdateFile());
    }
    StartProgram(project);
    if (HasFatalFailure())
        return;

    QTcpSocket peer;
    ASSERT_TRUE(test::ConnectToProgramServer(peer, port))
        << "the program's TCP/IP server does not listen on port " << port;
    auto send = [&](const char* Line) {
        peer.write(Line);
        EXPECT_TRUE(peer.waitForBytesWritten(5000)) << Line;
    };

    test::TSinkRecorder recorder;
    QString error;
    const QString file = Folder + QStringLiteral("/volume.wav");
    ASSERT_TRUE(recorder.Start(file, error)) << error.toStdString();
    const qsizetype logFrom = LogText().size();
    const qint64 sent = QFile(file).size();
    send(".START\n");
    ASSERT_TRUE(WaitFor([&] { return LoggedPosition(QStringLiteral("Playing"), logFrom) >= 0; }, 10000))
        << "the peer's start was not taken";
    // The show's sound in the recording begins with the tone fading in: its
    // first sample above the recorder's quiet. The command waits for four
    // seconds of the show in the recording, however late the sound reached
    // the sink after the program began playing.
    constexpr qint64 BytesPerSecond = qint64(Rate) * 4;
    qint64 onset = -1;
    auto soundBegan = [&] {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly) || !f.seek(sent))
            return false;
        const QByteArray data = f.readAll();
        const auto* samples = reinterpret_cast<const int16_t*>(data.constData());
        for (qsizetype i = 0; i + 1 < data.size() / 2; i += 2)
            if (std::abs(int32_t(samples[i])) > 327) {
                onset = sent + i * 2;
                return true;
            }
        return false;
    };
    ASSERT_TRUE(WaitFor(soundBegan, 30000)) << "the show's sound did not reach the sink";
    EXPECT_TRUE(WaitFor([&] { return QFile(file).size() >= onset + BytesPerSecond * 4; }, 30000))
        << "the recording stalled";
    send(".VOLUME_SET=50\n");
    EXPECT_TRUE(WaitFor([&] { return QFile(file).size() >= onset + BytesPerSecond * 105 / 10; }, 30000))
        << "the recording stalled";
    send(".STOP\n");
    const test::TStereoFrames recording = recorder.Stop(error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();

    // Before the command (up to 3 s of the show) the project's mix, from
    // 6 s on the mix at half its amplitude; the two differ clearly there.
    // Each stretch holds a fade (the tone's fade-in, the sweep's fade-out)
    // that tells where it lies in the recording: a steady stretch matches
    // the recording's loudness almost anywhere.
    const size_t commandAt = size_t(Rate) * 3, settledAt = size_t(Rate) * 6;
    ASSERT_GT(test::RmsDifference(full, half, 0.0, settledAt, To), 0.03);
    struct TStretch {
        const char* Name;
        const test::TStereoFrames& Mix;
        size_t From, To;
    } stretches[] = {{"before the command", full, From, commandAt}, {"after the command", half, settledAt, To}};
    for (const TStretch& s : stretches) {
        SCOPED_TRACE(s.Name);
        ASSERT_GT(recording.size(), s.To) << "too short a recording";
        const test::TSinkAlignment at =
            test::AlignRecording(recording, s.Mix, s.From, s.To, recorder.ServerGaps(), recorder.Witness());
        ASSERT_TRUE(at.Covered) << "the recording does not hold this stretch of the show: lag " << at.Lag
                                << " to " << at.EndLag << " frames, RMS " << at.Rms << ", " << recording.size()
                                << " frames recorded, " << recorder.ServerGaps().size() << " server gaps";
        EXPECT_LT(at.Rms, 0.01) << "lag " << at.Lag << " frames";
        EXPECT_EQ(at.Mismatches, 0) << "the recording differs from the mix from frame " << at.FirstMismatch;
    }
}

} // namespace programsound
} // namespace marlith
