// The program started in this process with its sound device changing under
// the show: the device stored in the settings is not there at the start, and
// the operator picks another device on the sound page of the global settings
// while the show plays. The show plays on the PipeWire null sink of the test
// services.

#include "audio/DirectSoundManager.h"
#include "audio/DirectSoundWavePlayer.h"
#include "audio/WaveMixer.h"
#include "core/Globale_Definitionen.h"
#include "core/ZRLIniFile.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "ProgramSettingsDialogs.h"
#include "support/ProgramHarness.h"
#include "support/SanitizerBuild.h"
#include "support/TestEnv.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVector>
#include <QProcess>
#include <QRegularExpression>

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

namespace marlith {
namespace programsounddevice {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units
const QString Unplugged = QStringLiteral("Marlith test interface (unplugged)");

QString SettingsFile() { return Path_Configuration() + QLatin1Char('/') + ProgramFileTitle() + QStringLiteral(".INI"); }
QString StoredDeviceOfPlayerA() {
    return TZRLIniFile(SettingsFile()).ReadString(QStringLiteral("Global Settings"), QStringLiteral("WaveplayerA_DevName"),
                                                  QString());
}
QString LogText() { return test::ReadUtf16File(TProgramHarness::LogFile()); }

// Plays on for Milliseconds of the clock; whether the position ever went
// back.
bool PlayOn(TGlobalMediaManager& Gmm, int Milliseconds) {
    bool wentBack = false;
    int64_t last = Gmm.GetPlayPosition();
    QElapsedTimer played;
    played.start();
    TProgramHarness::RunUntil(
        [&] {
            const int64_t p = Gmm.GetPlayPosition();
            wentBack = wentBack || p < last;
            last = p;
            return played.elapsed() >= Milliseconds;
        },
        Milliseconds + 10000);
    return wentBack;
}

// Runs a PipeWire tool on this test slot's sound server: what it wrote, or
// "Error: ..." with what went wrong.
QString PwTool(const QString& Tool, const QStringList& Args, QByteArray* Output = nullptr) {
    QProcess p;
    p.start(Tool, Args);
    if (!p.waitForStarted(10000))
        return QStringLiteral("Error: %1 did not start: ").arg(Tool) + p.errorString();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(1000);
        return QStringLiteral("Error: %1 did not end within 10 s").arg(Tool);
    }
    const QByteArray out = p.readAllStandardOutput();
    if (Output)
        *Output = out;
    const QString said = QString::fromUtf8(out + p.readAllStandardError());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("Error: %1 ended with status %2: ").arg(Tool).arg(p.exitCode()) + said;
    return said;
}

// Removes this process's playback streams from the sound server, as the
// server removes the streams of a sink that went away or of a restart: the
// program's output plays nowhere from then on. The number removed, or -1
// with Error.
// The properties of this process's playback streams on the sound server;
// Error says what went wrong.
QVector<QJsonObject> OwnStreams(QString& Error) {
    QByteArray dumped;
    if (const QString said = PwTool(QStringLiteral("pw-dump"), {}, &dumped); said.startsWith(QStringLiteral("Error:"))) {
        Error = said;
        return {};
    }
    // PipeWire's ALSA device names its streams after the process.
    const QString own = QStringLiteral("PipeWire ALSA [") +
                        QFileInfo(QCoreApplication::applicationFilePath()).fileName() + QLatin1Char(']');
    QVector<QJsonObject> streams;
    for (const QJsonValue& o : QJsonDocument::fromJson(dumped).array()) {
        QJsonObject props = o[QStringLiteral("info")][QStringLiteral("props")].toObject();
        if (props[QStringLiteral("media.class")].toString() == QLatin1String("Stream/Output/Audio") &&
            props[QStringLiteral("application.name")].toString() == own) {
            props[QStringLiteral("id")] = o[QStringLiteral("id")];
            streams.append(props);
        }
    }
    return streams;
}

int RemoveOwnStreams(QString& Error) {
    const QVector<QJsonObject> streams = OwnStreams(Error);
    if (!Error.isEmpty())
        return -1;
    int removed = 0;
    for (const QJsonObject& o : streams) {
        const QString said = PwTool(QStringLiteral("pw-cli"), {QStringLiteral("destroy"),
                                                                QString::number(o[QStringLiteral("id")].toInt())});
        if (said.contains(QStringLiteral("rror"))) {
            Error = said;
            return -1;
        }
        ++removed;
    }
    return removed;
}

class TProgramSoundDeviceTest : public ::testing::Test {
protected:
    // Stores Device as player A's device and starts the program on a show.
    void StartWithStoredDevice(const QString& Device) {
        if (!std::getenv("MARLITH_PIPEWIRE_SINK"))
            FAIL() << "no PipeWire null sink: the test services did not start it";
        ASSERT_TRUE(QDir().mkpath(Path_Configuration()));
        {
            TZRLIniFile ini(SettingsFile());
            ini.WriteString(QStringLiteral("Global Settings"), QStringLiteral("WaveplayerA_DevName"), Device);
            ASSERT_TRUE(ini.UpdateFile());
        }
        const QString project = TProgramHarness::WriteToneProject(QStringLiteral("Devices"), 20);
        ASSERT_FALSE(project.isEmpty());
        QString error;
        ASSERT_TRUE(Harness.Start(error)) << error.toStdString();
        Gmm = Harness.Program().MediaManager();
        Mixer = Harness.Program().WaveMixer();
        ASSERT_NE(Gmm, nullptr);
        ASSERT_NE(Mixer, nullptr);
        Sound = dynamic_cast<TDirectSoundManager*>(Gmm->DirectSoundManager());
        ASSERT_NE(Sound, nullptr);
        PlayerA = dynamic_cast<TDirectSoundWavePlayer*>(Mixer->GetWavePlayer(0));
        ASSERT_NE(PlayerA, nullptr);
        ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    }
    void TearDown() override {
        if (Gmm)
            Gmm->SetStatus(msStopped);
        QString error;
        EXPECT_TRUE(Harness.Stop(error)) << error.toStdString();
    }
    // The ALSA name of the device player A plays on.
    QString DeviceOfPlayerA() const { return Sound->GetDirectSoundDeviceDescr(PlayerA->DevID()).Name; }
    QString DeviceListedAs(const QString& Name) const {
        for (int32_t i = 0; i < Sound->DirectSoundDevicesCount(); ++i)
            if (Sound->GetDirectSoundDeviceDescr(i).Name == Name)
                return Sound->GetDirectSoundDeviceDescr(i).Description;
        return {};
    }
    bool PlayOn(int Milliseconds) { return programsounddevice::PlayOn(*Gmm, Milliseconds); }

    TProgramHarness Harness;
    TGlobalMediaManager* Gmm = nullptr;
    TWaveMixer* Mixer = nullptr;
    TDirectSoundManager* Sound = nullptr;
    TDirectSoundWavePlayer* PlayerA = nullptr;
};

// The stored device is not there at the start (unplugged since the last run):
// the main output plays on the system's default output (the sound server),
// not into the discard device listed first, and the log says so. The stored
// choice is the operator's and stays in the settings.
TEST_F(TProgramSoundDeviceTest, AStoredDeviceThatIsGoneAtTheStartGivesTheDefaultOutputAndIsTold) {
    ASSERT_NO_FATAL_FAILURE(StartWithStoredDevice(Unplugged));
    EXPECT_EQ(PlayerA->DevName(), Unplugged);
    EXPECT_EQ(DeviceOfPlayerA(), QStringLiteral("pipewire")) << PlayerA->Actual_DevDescr().toStdString();
    EXPECT_TRUE(LogText().contains(QStringLiteral("[") + Unplugged + QStringLiteral("] not found")));

    Gmm->SetPlayPosition(0);
    Gmm->SetStatus(msPlaying);
    EXPECT_FALSE(PlayOn(2000));
    EXPECT_EQ(Gmm->Status(), msPlaying);
    EXPECT_GT(Gmm->GetPlayPosition(), Second);
    EXPECT_FALSE(PlayerA->DeviceLost());
    EXPECT_GT(PlayerA->DeviceFramesPlayed(), 44100) << "the sink took the show";
    Gmm->SetStatus(msStopped);
    TProgramHarness::RunFor(300);
    EXPECT_EQ(DeviceOfPlayerA(), QStringLiteral("pipewire"));

    QString error;
    ASSERT_TRUE(Harness.Stop(error)) << error.toStdString();
    Gmm = nullptr;
    EXPECT_EQ(StoredDeviceOfPlayerA(), Unplugged);
}

// The status bar's information box shows the mixer's status line ("Wavemixer:
// " and its errors, bytes in the ring, mixing times) and follows it while the
// show plays; the line the operator chose stays chosen.
TEST_F(TProgramSoundDeviceTest, TheStatusBarsInformationBoxShowsTheMixersLineAndFollowsIt) {
    ASSERT_NO_FATAL_FAILURE(StartWithStoredDevice(QStringLiteral("PipeWire Sound Server")));
    auto* box = Harness.Program().MainWindow()->findChild<QComboBox*>(QStringLiteral("ComboBox_Informations"));
    ASSERT_NE(box, nullptr);
    static const QRegularExpression form(
        QStringLiteral("^Wavemixer: Errors: (\\d+), Bytes: [\\d.]+/[\\d.]+, Mix-time: [\\d.]+/[\\d.]+/[\\d.]+ ms$"));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return box->count() == 1 && form.match(box->itemText(0)).hasMatch(); },
                                          5000))
        << "the box holds " << box->count() << " line(s): " << box->itemText(0).toStdString();
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(box->currentText(), box->itemText(0));
    const QString stopped = box->itemText(0);
    Gmm->SetPlayPosition(0);
    Gmm->SetStatus(msPlaying);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return box->itemText(0) != stopped; }, 5000))
        << "the line stayed " << stopped.toStdString();
    EXPECT_TRUE(form.match(box->itemText(0)).hasMatch()) << box->itemText(0).toStdString();
    EXPECT_EQ(box->count(), 1) << "one line for the mixer, however often it changes";
    Gmm->SetStatus(msStopped);
}

// The operator picks another device for the main output on the sound page
// while the show plays, then the same one once more: the show stops for the
// switch and plays on where the clock is, on the new device; the same device
// again changes nothing. The choice is stored for the next start.
TEST_F(TProgramSoundDeviceTest, ADeviceChosenOnTheSoundPageWhileTheShowPlaysTakesOverInStepWithTheClock) {
    ASSERT_NO_FATAL_FAILURE(StartWithStoredDevice(QStringLiteral("PipeWire Sound Server")));
    ASSERT_EQ(DeviceOfPlayerA(), QStringLiteral("pipewire")) << PlayerA->Actual_DevDescr().toStdString();
    // The ALSA default routes to the same sound server.
    const QString other = DeviceListedAs(QStringLiteral("default"));
    ASSERT_FALSE(other.isEmpty()) << "no ALSA device \"default\" listed";
    Gmm->SetPlayPosition(0);
    Gmm->SetStatus(msPlaying);
    EXPECT_FALSE(PlayOn(1500));
    TForm_GlobalSettingsDLG* dialog = test::OpenGlobalSettings(Harness);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->SelectMainPage(QStringLiteral("TabSheet_Sound")));
    QComboBox* box = dialog->ComboBox_WaveDevices[0];
    const int entry = box->findText(other);
    ASSERT_GE(entry, 0) << "the sound page does not list " << other.toStdString();

    const struct {
        const char* What;
        QString Device;
    } choices[] = {{"another device", QStringLiteral("default")}, {"the same device again", QStringLiteral("default")}};
    for (const auto& c : choices) {
        SCOPED_TRACE(c.What);
        const int32_t losses = PlayerA->DeviceLosses();
        const int64_t from = Gmm->GetPlayPosition();
        QElapsedTimer clock;
        clock.start();
        box->setCurrentIndex(entry);
        Q_EMIT box->activated(entry);
        // The show stands while the device opens (as long as the sound
        // server takes on a loaded machine), then plays on with the clock.
        const int64_t switched = clock.elapsed() * (Second / 1000);
        EXPECT_EQ(Gmm->Status(), msPlaying);
        EXPECT_EQ(DeviceOfPlayerA(), c.Device);
        EXPECT_FALSE(PlayOn(2000)) << "the position went back";
        const int64_t moved = Gmm->GetPlayPosition() - from;
        const int64_t elapsed = clock.elapsed() * (Second / 1000);
        EXPECT_GE(moved, elapsed - switched - int64_t(test::SanitizerScaledMS(500)) * (Second / 1000))
            << "the switch took " << switched / (Second / 1000) << " ms";
        EXPECT_LE(moved, elapsed + Second / 2);
        EXPECT_EQ(PlayerA->DeviceLosses(), losses);
        EXPECT_FALSE(PlayerA->DeviceLost());
    }
    EXPECT_TRUE(test::ClickAndAnswer(dialog->Button_OK).isEmpty());
    Gmm->SetStatus(msStopped);
    TProgramHarness::RunFor(300);

    QString error;
    ASSERT_TRUE(Harness.Stop(error)) << error.toStdString();
    Gmm = nullptr;
    EXPECT_EQ(StoredDeviceOfPlayerA(), other);
}

// The show playing on the sink meets Fault (empty, or what went wrong) at
// 1.5 s: it plays on with the clock, never going back; a loss of the output
// (Losses of them) is logged once and the output opened again; the player
// waits for a dead stream without mixing its ring again and again; and the
// output plays into a sink again.
void ExpectThePlayPlaysOnThrough(TGlobalMediaManager& Gmm, TDirectSoundWavePlayer& PlayerA,
                                 const std::function<QString()>& Fault, int32_t Losses) {
    Gmm.SetPlayPosition(0);
    Gmm.SetStatus(msPlaying);
    EXPECT_FALSE(PlayOn(Gmm, 1500));
    ASSERT_GT(PlayerA.DeviceFramesPlayed(), 0) << "the sink took nothing";
    const qsizetype logFrom = LogText().size();
    const int32_t losses = PlayerA.DeviceLosses();
    const int64_t from = Gmm.GetPlayPosition();
    const int32_t mixes = PlayerA.RingPreparations();
    QElapsedTimer clock;
    clock.start();
    const QString error = Fault();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    // Given up and opened again within a few seconds; the show plays on meanwhile.
    if (Losses > 0) {
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return PlayerA.DeviceLosses() > losses; }, 10000));
    }
    EXPECT_FALSE(PlayOn(Gmm, 1500)) << "the position went back";
    // The ring is mixed afresh at most once a refill period of the time that
    // passed (a loaded machine only makes that time longer), and a few times
    // more: when the stream first runs dry, when it is opened again.
    const int32_t mixed = PlayerA.RingPreparations() - mixes;
    const int64_t passedMS = clock.elapsed();
    EXPECT_LE(mixed, passedMS / PlayerA.RefillPeriodMS() + 4) << passedMS << " ms";
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return !PlayerA.DeviceLost(); }, 10000));
    const int64_t framesBack = PlayerA.DeviceFramesPlayed();
    EXPECT_FALSE(PlayOn(Gmm, 1500)) << "the position went back";
    EXPECT_EQ(Gmm.Status(), msPlaying);
    EXPECT_GT(PlayerA.DeviceFramesPlayed(), std::max<int64_t>(0, framesBack) + 44100 / 2) << "the output plays no more";
    const int64_t moved = Gmm.GetPlayPosition() - from;
    const int64_t elapsed = clock.elapsed() * (Second / 1000);
    const QString logged = LogText().mid(logFrom);
    EXPECT_GE(moved, elapsed - int64_t(test::SanitizerScaledMS(700)) * (Second / 1000)) << logged.toStdString();
    EXPECT_LE(moved, elapsed + Second / 2);
    EXPECT_EQ(PlayerA.DeviceLosses(), losses + Losses);
    EXPECT_EQ(logged.count(QStringLiteral("device disconnected -> position runs on")), Losses) << logged.toStdString();
    EXPECT_EQ(logged.count(QStringLiteral("Device back: resuming at")), Losses) << logged.toStdString();
    // The player told of the dead stream once, not at every pass (its lines
    // would fill the log queue of the audio threads).
    EXPECT_FALSE(logged.contains(QStringLiteral("of the audio threads dropped"))) << logged.toStdString();
}

// The sound server removes the program's stream while the show plays (what
// it does to the streams of a sink that went away): one loss, and the
// output is opened again.
TEST_F(TProgramSoundDeviceTest, AStreamTheSoundServerRemovedWhilePlayingIsToldOnceAndPlaysAgain) {
    ASSERT_NO_FATAL_FAILURE(StartWithStoredDevice(QStringLiteral("PipeWire Sound Server")));
    ASSERT_EQ(DeviceOfPlayerA(), QStringLiteral("pipewire")) << PlayerA->Actual_DevDescr().toStdString();
    ExpectThePlayPlaysOnThrough(*Gmm, *PlayerA, [] {
        QString error;
        const int removed = RemoveOwnStreams(error);
        return removed > 0 ? QString() : QStringLiteral("no stream of this process removed: ") + error;
    }, 1);
}

// The sink the program plays into is destroyed while the show plays, with
// the test services' sink beside it: the sound server moves the stream there
// and the show plays on into it without a loss.
TEST_F(TProgramSoundDeviceTest, TheSinkDestroyedWhilePlayingLeavesTheShowPlayingIntoTheOtherSink) {
    const QString sink = QStringLiteral("marlith-device-test-sink-%1").arg(QCoreApplication::applicationPid());
    const QString made = PwTool(QStringLiteral("pw-cli"),
                                {QStringLiteral("create-node"), QStringLiteral("adapter"),
                                 QStringLiteral("{ factory.name=support.null-audio-sink node.name=%1 "
                                                "media.class=Audio/Sink object.linger=true audio.position=[FL FR] }")
                                     .arg(sink)});
    ASSERT_FALSE(made.contains(QStringLiteral("rror"))) << made.toStdString();
    struct TSinkGone {
        QString Sink;
        ~TSinkGone() {
            PwTool(QStringLiteral("pw-cli"), {QStringLiteral("destroy"), Sink});
            qunsetenv("PIPEWIRE_NODE");
        }
    } gone{sink};
    // PipeWire's ALSA device plays into the sink this names.
    qputenv("PIPEWIRE_NODE", sink.toUtf8());
    ASSERT_NO_FATAL_FAILURE(StartWithStoredDevice(QStringLiteral("PipeWire Sound Server")));
    ASSERT_EQ(DeviceOfPlayerA(), QStringLiteral("pipewire")) << PlayerA->Actual_DevDescr().toStdString();
    ExpectThePlayPlaysOnThrough(*Gmm, *PlayerA, [&] {
        QString error;
        const QVector<QJsonObject> streams = OwnStreams(error);
        if (streams.size() != 1 || streams[0][QStringLiteral("target.object")].toString() != sink)
            return QStringLiteral("the program does not play into its own sink: ") + error;
        const QString said = PwTool(QStringLiteral("pw-cli"), {QStringLiteral("destroy"), sink});
        return said.contains(QStringLiteral("rror")) ? said : QString();
    }, 0);
}

} // namespace programsounddevice
} // namespace marlith
