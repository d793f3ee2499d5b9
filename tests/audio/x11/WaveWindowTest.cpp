// A project of two wave tracks opened from its file into a multitrack control
// in a real window on an X display: its generated clips are drawn as
// waveforms in their envelopes (fades, volumes), the volume points shade the
// track and scale the waveform, and the window as the screen shows it
// matches a reference picture.

#include "audio/forms/WaveSpurControl.h"

#include "TimelineFixture.h"
#include "audio/WaveCommands.h"
#include "audio/WaveMixer.h"
#include "core/CoreLogCapture.h"
#include "core/Global_StartupManager.h"
#include "core/Global_SyncThreadAccessManager.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "support/PictureCompare.h"
#include "support/TestEnv.h"
#include "timeline/MehrSpurControlHost.h"
#include "timeline/forms/MehrSpurControl.h"
#include "wave/WaveDatei_Manager.h"
#include "support/SilentSoundManager.h"
#include "support/WavFile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScreen>
#include <QWindow>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace marlith::test {

namespace wavewindowtest {

constexpr int64_t Second = 10000000;

// A sine tone as a 16-bit stereo WAV file, the right channel at half the
// left one's level (the same peaks on every run).
void WriteToneWav(const QString& Path, int Seconds, double Hz, double Amplitude) {
    const uint32_t rate = 44100;
    const uint32_t frames = uint32_t(Seconds) * rate;
    QByteArray pcm(int(frames * 4), '\0');
    auto* s = reinterpret_cast<int16_t*>(pcm.data());
    for (uint32_t i = 0; i < frames; ++i) {
        const auto v = int16_t(std::lround(32767.0 * Amplitude * std::sin(2 * M_PI * Hz * i / rate)));
        s[2 * i] = v;
        s[2 * i + 1] = int16_t(v / 2);
    }
    ASSERT_TRUE(marlith::test::WriteWavFile(Path, pcm, 2, int(rate), 16));
}

// The project file as the program writes it (UTF-16LE, CR LF): two wave
// tracks, a clip on each with fades and unequal volumes, and two volume
// points on the first.
QString WriteWaveShow(const QString& Folder) {
    WriteToneWav(Folder + QStringLiteral("/tone1.wav"), 20, 440, 0.9);
    WriteToneWav(Folder + QStringLiteral("/tone2.wav"), 20, 220, 0.5);
    QStringList lines = {QStringLiteral("[KTR-FileSettings]"),
                         QStringLiteral("Is-WideStringFile=1"),
                         QStringLiteral("[KTR Marlith 2 Multitrack Project]"),
                         QStringLiteral("Version=5.30"),
                         QStringLiteral("[Global_Settings]"),
                         QStringLiteral("Length=300000000"),
                         QStringLiteral("TrackCount=2"),
                         QStringLiteral("TrackHeaderPanelWidth=180"),
                         QStringLiteral("[TrackInfos_0]"),
                         QStringLiteral("Type=TWaveSpurControl"),
                         QStringLiteral("Address=0"),
                         QStringLiteral("Height=120"),
                         QStringLiteral("[TrackInfos_1]"),
                         QStringLiteral("Type=TWaveSpurControl"),
                         QStringLiteral("Address=1"),
                         QStringLiteral("Height=120"),
                         QStringLiteral("[Project_Globals]"),
                         QStringLiteral("CommandCount=4")};
    struct TCommand {
        int Type, Guid, Address;
        int64_t Start, Length;
        const char* File;
        int64_t FadeIn, FadeOut;
        int L, R;
    } const commands[] = {
        {2, 31, 0, 2 * Second, 18 * Second, "tone1.wav", 4 * Second, 3 * Second, 1024, 768},
        {2, 32, 1, 6 * Second, 15 * Second, "tone2.wav", 1 * Second, 5 * Second, 900, 900},
        {3, 41, 0, 9 * Second, 0, nullptr, 0, 0, 1024, 1024},
        {3, 42, 0, 14 * Second, 0, nullptr, 0, 0, 400, 700},
    };
    int n = 0;
    for (const TCommand& c : commands) {
        lines << QStringLiteral("[Command_%1]").arg(n++) << QStringLiteral("Type=%1").arg(c.Type)
              << QStringLiteral("CommandGUID=%1").arg(c.Guid) << QStringLiteral("Address=%1").arg(c.Address)
              << QStringLiteral("StartTime=%1").arg(c.Start) << QStringLiteral("Duration=%1").arg(c.Length);
        if (c.File)
            lines << QStringLiteral("WaveFile=") + Folder + QLatin1Char('/') + QLatin1String(c.File)
                  << QStringLiteral("FadeIn=%1").arg(c.FadeIn) << QStringLiteral("FadeOut=%1").arg(c.FadeOut);
        lines << QStringLiteral("VolumeL=%1").arg(c.L) << QStringLiteral("VolumeR=%1").arg(c.R);
    }
    const QString project = Folder + QStringLiteral("/Wave Show.KTR_Project_Quovanta_Veldt");
    QFile f(project);
    if (f.open(QIODevice::WriteOnly)) {
        const QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
        f.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }
    return project;
}

QString ReferencePath() { return QStringLiteral(MARLITH_FIXTURES_DIR "/audio/wave_tracks_window.png"); }

} // namespace wavewindowtest
using namespace wavewindowtest;

class TWaveWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("MARLITH_NO_X_DISPLAY"))
            GTEST_SKIP() << "no X display";
        FixTimelineLook();
        // A loading project stops when the program is no longer active.
        WasInactive = ApplicationInactive.exchange(false);
        SetCommandListAccessManagerForTesting(&AccessManager);
        SetPlaybackAccessManagerForTesting(&AccessManager);
        SetMehrSpurControlHost(&Host);
        TWaveSpurControl::RegisterClass();
        TGlobalMediaManagerOptions options;
        options.StartWorkerThread = false;
        options.Factory = &NoManagers;
        Media = std::make_unique<TGlobalMediaManager>(false, options);
        SetGlobalMediaManager(Media.get());
        Mixer = std::make_unique<TWaveMixer>(&Sound);
        // The clips' wave files open for their waveforms.
        WaveFiles = new TGlobalWaveDateiManager();
        GlobalWaveDateiManager.store(WaveFiles);
        TWaveDateiLookupHooks hooks;
        hooks.OpenInWaveEditor = [this](const QString& Name) -> TWaveDatei* {
            auto* w = new TWaveDatei(WaveFiles);
            w->SetWaveDateiName(Name);
            return w;
        };
        SetWaveDateiLookupHooks(hooks);

        Sheet = std::make_unique<QWidget>();
        Sheet->setFixedSize(900, 300);
        Timeline = new TMehrSpurControl(Sheet.get());
        Timeline->Clock = [this] { return Now; };
        const QString folder = TestHome() + QStringLiteral("/shows/wave");
        QDir().mkpath(folder);
        const QString file = WriteWaveShow(folder);
        Projekt = std::make_unique<TMehrSpurProjekt>(nullptr);
        Projekt->SetProjektDateiName(file);
        Timeline->SetMehrSpurProjekt(Projekt.get());
        Projekt->ConnectToMehrSpurControl(Timeline);
        TLogCapture log;
        ASSERT_TRUE(Projekt->OpenProjekt(Timeline)) << log.Lines().join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(Timeline->GetTrackCount(), 2);
        // A new mixer mutes every address; the show plays both of its own.
        for (int32_t i = 0; i < 2; ++i) {
            Mixer->SetMutedForAddress(i, false);
            static_cast<TWaveSpurControl*>(Timeline->Tracks(i))->SetWaveMixer(Mixer.get());
        }
        Sheet->show();
        QElapsedTimer t;
        t.start();
        while (!(Sheet->windowHandle() && Sheet->windowHandle()->isExposed()) && t.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_TRUE(Sheet->windowHandle()->isExposed());
        Timeline->SetHeaderPanelWidth(180);
        // 30 s over the track width.
        Timeline->SetPositionBereich(0, 30 * Second);
        Timeline->SetLocator(0);
        Idle();
    }
    void TearDown() override {
        // The project lets go of its timeline as it closes: it goes first,
        // while the timeline (a child of the sheet) is still there.
        Projekt.reset();
        Sheet.reset();
        SetWaveDateiLookupHooks({});
        delete GlobalWaveDateiManager.exchange(nullptr);
        Mixer.reset();
        SetGlobalMediaManager(nullptr);
        Media.reset();
        SetMehrSpurControlHost(nullptr);
        SetPlaybackAccessManagerForTesting(nullptr);
        SetCommandListAccessManagerForTesting(nullptr);
        ApplicationInactive.store(WasInactive);
    }
    void Idle() {
        for (int i = 0; i < 3; ++i) {
            Now += 100;
            Timeline->IdleAction(Now);
            QApplication::processEvents();
        }
    }
    QImage Screen() {
        Idle();
        QApplication::sync();
        return QGuiApplication::primaryScreen()->grabWindow(Sheet->winId()).toImage();
    }

    TSyncThreadAccessManager AccessManager;
    TMehrSpurControlHost Host;
    TMediaManagerFactory NoManagers;
    std::unique_ptr<TGlobalMediaManager> Media;
    test::TSilentSoundManager Sound;
    std::unique_ptr<TWaveMixer> Mixer;
    TGlobalWaveDateiManager* WaveFiles = nullptr;
    std::unique_ptr<QWidget> Sheet;
    TMehrSpurControl* Timeline = nullptr;
    std::unique_ptr<TMehrSpurProjekt> Projekt;
    int64_t Now = 1000;
    bool WasInactive = true;
};

TEST_F(TWaveWindowTest, TheWaveShowMatchesTheReference) {
    // Both clips read their wave files.
    TCommandListmanager* m = Projekt->CommandListManager();
    for (int32_t a = 0; a < 2; ++a) {
        TCommandList* clips = m->GetCommandList(TWaveReferenceCommand::Class(), a, false);
        ASSERT_TRUE(clips && clips->GetCommandCount() == 1) << a;
        EXPECT_NE(static_cast<TWaveReferenceCommand*>(clips->GetCommand(0))->WaveDateiReference(), nullptr) << a;
    }
    QString report;
    EXPECT_TRUE(PicturesMatch(Screen(), QImage(ReferencePath()), QStringLiteral("wave_tracks_window"), &report))
        << report.toStdString();
}

TEST_F(TWaveWindowTest, DISABLED_WriteWindowReference) {
    ASSERT_TRUE(Screen().save(ReferencePath()));
}

} // namespace marlith::test
