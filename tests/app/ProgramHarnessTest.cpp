// The whole program started in this process, worked as an operator and a
// remote peer work it: a project opened through the main window's own
// "Open project..." menu entry, a second of its tone played into the
// PipeWire null sink of the test services and recorded from the sink's
// monitor, a jump and a stop sent through the program's remote-command
// manager, and the program stopped with no thread of its own left behind.

#include "audio/WaveMixer.h"
#include "control/ZRL_RemoteCommands_Manager.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "support/ProgramHarness.h"
#include "support/SinkRecording.h"
#include "support/TestEnv.h"
#include "support/WavFile.h"

#include <QAction>
#include <QApplication>
#include <QSet>
#include <QDir>
#include <QFile>

#include <cmath>
#include <gst/gst.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace marlith {
namespace programharness {

using test::TestHome;
using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units
constexpr int32_t Rate = test::SinkRate;
constexpr double ClipSeconds = 6.0;

// The tone of the clip: its pitch wanders, so the recording matches it at
// one lag only.
std::vector<double> Tone() { return test::WanderingTone(ClipSeconds, 441.0, 60.0, 0.25, 7); }

void WriteToneWav(const QString& File, const std::vector<double>& Samples) {
    ASSERT_TRUE(test::WriteStereoToneWav(File, Samples, Rate));
}

// A project of one wave track with the clip from 0 s.
QString WriteProject(const QString& Folder, const QString& Clip) {
    const QString project = Folder + QStringLiteral("/Harness Show.KTR_Project_Quovanta_Veldt");
    EXPECT_TRUE(TProgramHarness::WriteProjectFile(
        project, 60 * Second, {{QStringLiteral("TWaveSpurControl"), 80}},
        {TProgramHarness::WaveClipCommand(Clip, 0, int64_t(ClipSeconds * Second))}));
    return project;
}

// Threads that libraries start once and keep for the life of the process by
// design; none of them is the program's.
bool KeptByLibraries(const QString& Name) {
    static const QStringList kept = {
        // Qt's global thread pool keeps idle workers for 30 s.
        QStringLiteral("Thread (pooled)"),
        // Qt D-Bus's connection thread lives until the application ends.
        QStringLiteral("QDBusConnection"),
        // GLib's worker and D-Bus contexts (GStreamer, GIO) and its pool.
        QStringLiteral("gmain"),
        QStringLiteral("gdbus"),
        QStringLiteral("pool-spawner"),
    };
    return kept.contains(Name);
}

// The depth-camera source of GStreamer starts its drivers' threads (USB
// events, device polling) when its first element is made and never ends
// them (the plugin is never unloaded); the program's start makes one even
// on a machine without a depth camera. Those threads carry the
// making thread's name, so the element is made here once, before the
// threads are counted, rather than allowed by name.
void StartThreadsThatGStreamerKeeps() {
    gst_init(nullptr, nullptr);
    if (GstElement* element = gst_element_factory_make("openni2src", nullptr))
        gst_object_unref(element);
}

// The threads of After that Before did not have, by name and id; without
// those that libraries keep.
QStringList AddedThreads(const std::map<int64_t, QString>& Before, const std::map<int64_t, QString>& After) {
    QStringList added;
    for (const auto& [id, name] : After)
        if (!Before.contains(id) && !KeptByLibraries(name))
            added << QStringLiteral("%1 (%2)").arg(name).arg(id);
    return added;
}

// The threads added since Before that are still at work after at most
// TimeOutMS: the threads GLib's pool keeps idle are ended first, so a
// thread named after a streaming task is left only while that task runs.
QStringList ThreadsLeftSince(const std::map<int64_t, QString>& Before, int TimeOutMS) {
    QStringList added;
    TProgramHarness::RunUntil(
        [&] {
            TProgramHarness::EndIdlePoolThreads();
            added = AddedThreads(Before, TProgramHarness::ProcessThreads());
            return added.isEmpty();
        },
        TimeOutMS);
    return added;
}

// The threads added since Before that are still there after MS of ending
// idle pool threads (for threads that are expected to stay).
QStringList ThreadsStillThereAfter(const std::map<int64_t, QString>& Before, int MS) {
    TProgramHarness::RunFor(MS, [] { TProgramHarness::EndIdlePoolThreads(); });
    return AddedThreads(Before, TProgramHarness::ProcessThreads());
}

// The thread check tells a pipeline that still streams from one that was
// brought to NULL and released, whose streaming thread went back to GLib's
// pool under the name of its last task.
TEST(TProgramThreadCheckTest, SeesPipelinesLeftStreamingButNotThoseReleased) {
    const QString folder = TestHome() + QStringLiteral("/shows/threadcheck");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString clip = folder + QStringLiteral("/tone.wav");
    WriteToneWav(clip, test::WanderingTone(1.0, 441.0, 60.0, 0.25, 7));
    gst_init(nullptr, nullptr);
    // Under the thread sanitizer the process's first new thread also starts
    // the sanitizer's own background thread, which stays for good: one is
    // started and ended before any baseline is taken.
    std::thread([] {}).join();
    const struct {
        const char* Name;
        bool Release;
    } cases[] = {{"released", true}, {"left paused", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A pool thread that waits for its pool's next task (half a second)
        // would take the new task under an id counted before: let it go idle
        // and end first.
        TProgramHarness::RunFor(600, [] { TProgramHarness::EndIdlePoolThreads(); });
        const std::map<int64_t, QString> before = TProgramHarness::ProcessThreads();
        // wavparse pulls from the file on a task of its own.
        const QString launch =
            QStringLiteral("filesrc location=\"") + clip + QStringLiteral("\" ! wavparse ! fakesink");
        GstElement* pipeline = gst_parse_launch(launch.toUtf8().constData(), nullptr);
        ASSERT_NE(pipeline, nullptr);
        gst_element_set_state(pipeline, GST_STATE_PAUSED);
        GstState state = GST_STATE_VOID_PENDING;
        EXPECT_EQ(gst_element_get_state(pipeline, &state, nullptr, 10 * GST_SECOND), GST_STATE_CHANGE_SUCCESS);
        if (c.Release) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
        // Left streaming, the check runs out its time (2 s), long enough for
        // every thread that only waits in the pool to be ended.
        const QStringList left = c.Release ? ThreadsLeftSince(before, 10000) : ThreadsStillThereAfter(before, 2000);
        QStringList streaming;
        for (const auto& [id, name] : TProgramHarness::ProcessThreads())
            if (name.startsWith(QLatin1String("wavparse")))
                streaming << name;
        if (c.Release) {
            EXPECT_TRUE(left.isEmpty()) << left.join(QStringLiteral(", ")).toStdString();
            EXPECT_TRUE(streaming.isEmpty()) << streaming.join(QStringLiteral(", ")).toStdString();
        } else {
            EXPECT_FALSE(left.isEmpty());
            EXPECT_FALSE(streaming.isEmpty()) << "no thread of the paused pipeline";
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
    }
}

class TProgramHarnessTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("MARLITH_PIPEWIRE_SINK"))
            GTEST_SKIP() << "no PipeWire sink (started by the test services)";
        if (test::TSinkRecorder::Program().isEmpty())
            GTEST_SKIP() << "pw-record is not installed";
        Folder = TestHome() + QStringLiteral("/shows/harness");
        ASSERT_TRUE(QDir().mkpath(Folder));
    }

    QString Folder;
};

TEST_F(TProgramHarnessTest, OpensPlaysObeysRemoteCommandsAndStopsWithoutLeakingThreads) {
    const std::vector<double> tone = Tone();
    const QString clip = Folder + QStringLiteral("/tone.wav");
    WriteToneWav(clip, tone);
    const QString project = WriteProject(Folder, clip);
    StartThreadsThatGStreamerKeeps();
    const std::map<int64_t, QString> threadsBefore = TProgramHarness::ProcessThreads();

    {
        TProgramHarness harness;
        QString error;
        ASSERT_TRUE(harness.Start(error)) << error.toStdString();
        app::TProgram& program = harness.Program();
        TFormMehrspurEditor* main = program.MainWindow();
        TGlobalMediaManager* gmm = program.MediaManager();
        TWaveMixer* mixer = program.WaveMixer();
        TZRL_RemoteCommands_Manager* remote = program.RemoteCommands();
        ASSERT_NE(main, nullptr);
        ASSERT_NE(gmm, nullptr);
        ASSERT_NE(mixer, nullptr);
        ASSERT_NE(remote, nullptr);
        // The servers and clients exist from the start.
        EXPECT_NE(program.WebServer(), nullptr);
        EXPECT_NE(program.ShowNetServer(), nullptr);
        EXPECT_NE(program.ShowNetClient(), nullptr);
        EXPECT_NE(program.TCPIPServer(), nullptr);
        EXPECT_NE(program.QuovantaManager(), nullptr);

        // Player A on the ALSA device "pipewire", as the sound settings set it.
        ASSERT_TRUE(harness.PlayOnPipeWireSink(error)) << error.toStdString();

        // "Open project..." from the menu bar; the file dialog answers the project.
        ASSERT_TRUE(harness.OpenProjectFromMenu(project, error)) << error.toStdString();
        EXPECT_EQ(main->ProjektSheetCount(), 1);

        // Play from 0 s for a second with the sink recorded.
        test::TSinkRecorder recorder;
        const QString recording = Folder + QStringLiteral("/played.wav");
        ASSERT_TRUE(recorder.Start(recording, error)) << error.toStdString();
        const qint64 recordedBefore = QFile(recording).size();
        gmm->SetPlayPosition(0);
        main->Actions().Action(QStringLiteral("Action_Playback_Start"))->trigger();
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msPlaying; }, 10000))
            << "play did not start";
        const qint64 oneSecond = recordedBefore + qint64(Rate) * 4 * 14 / 10;
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return QFile(recording).size() >= oneSecond; }, 20000))
            << "the recording stalled";

        // A jump while playing, then a stop, each through the remote-command
        // manager as a peer on the TCP/IP server sends it.
        const int64_t beforeJump = gmm->GetPlayPosition();
        EXPECT_LT(beforeJump, 3 * Second);
        EXPECT_TRUE(remote->ExecuteCommand(QStringLiteral(".GOTO_TIME=0:0:4.000"), TRemoteCommandOrigin::TCPIPServer));
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return gmm->GetPlayPosition() >= 4 * Second; }, 5000))
            << "the jump did not move the locator: " << gmm->GetPlayPosition();
        EXPECT_TRUE(remote->ExecuteCommand(QStringLiteral(".STOP"), TRemoteCommandOrigin::TCPIPServer));
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msStopped; }, 5000))
            << "status " << MediaStatusNames(gmm->Status()).toStdString();

        const test::TStereoFrames played = recorder.Stop(error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        // The first second of the show is the clip's tone.
        test::TStereoFrames mix(size_t(Rate) * 2);
        for (size_t f = 0; f < mix.size(); ++f)
            mix[f] = {float(tone[f]), float(tone[f])};
        const size_t from = Rate * 3 / 10, to = Rate;
        ASSERT_GT(played.size(), to) << "too short a recording";
        const test::TSinkAlignment at =
            test::AlignRecording(played, mix, from, to, recorder.ServerGaps(), recorder.Witness());
        EXPECT_TRUE(at.Covered) << "the recording does not hold the show's first second";
        EXPECT_LT(at.Rms, 0.01) << "lag " << at.Lag << " frames";
        EXPECT_EQ(at.Mismatches, 0) << "the recording differs from the clip from frame " << at.FirstMismatch << " to "
                                    << at.FirstMismatchEnd << " (lag " << at.LagBeforeMismatch << " before, "
                                    << at.LagAfterMismatch << " after, " << at.Slips << " slips)";
        // The mixer itself never ran short: no clip block came too late and
        // no refill failed.
        EXPECT_EQ(mixer->StarvedClipBlocks(), 0);
        EXPECT_EQ(mixer->DropOuts(), 0);

        const QSet<QWidget*> windowsBefore = [] {
            const QWidgetList l = QApplication::topLevelWidgets();
            return QSet<QWidget*>(l.begin(), l.end());
        }();
        ASSERT_TRUE(harness.Stop(error)) << error.toStdString();
        // No window of the program outlives it.
        QStringList left;
        for (QWidget* w : QApplication::topLevelWidgets())
            left << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
        EXPECT_TRUE(left.isEmpty()) << "windows left after Stop: " << left.join(QStringLiteral(", ")).toStdString()
                                    << " of " << windowsBefore.size();
        EXPECT_FALSE(program.Started());
        EXPECT_EQ(program.MainWindow(), nullptr);
        EXPECT_EQ(program.MediaManager(), nullptr);
        EXPECT_EQ(GlobalMediaManager(), nullptr);
    }

    // Whatever the program started has ended with it; threads that libraries
    // keep by design are named above, and GLib's idle pool threads (which
    // ran the program's streaming tasks) are ended before they are counted.
    const QStringList added = ThreadsLeftSince(threadsBefore, 10000);
    EXPECT_TRUE(added.isEmpty()) << "threads left after Stop: " << added.join(QStringLiteral(", ")).toStdString();
}

} // namespace programharness
} // namespace marlith
