// The wave editor's player on the ALSA device "pipewire" (the null sink of
// the test services, recorded from its monitor) and the recorder on the
// capture side of the same sound server.

#include "core/MessageBox.h"
#include "support/SinkRecording.h"
#include "support/TestEnv.h"
#include "wave/WaveDatei_Manager.h"
#include "wave/WavePlayer.h"
#include "wave/WaveRecorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

using namespace marlith;

namespace {

// Plays a generated tone through TWaveplayer into a PipeWire sink and compares the sink's
// recording with it; a second test records through TWaveRecorder into a wave file and checks its
// length and header. The fixture installs the ALSA sound system that both tests use, and IndexOf
// finds their device by name. Each test sets block count and size before the status that starts
// the stream, then waits in WaitFor while callbacks supply or store the frames. WaitFor tests its
// condition before the clock, so one that already holds succeeds even with a timeout of 0.
template <class F> bool WaitFor(F Condition, int MS) {
    MS = marlith::test::ScaledTimeOutMS(MS);
    QElapsedTimer t;
    t.start();
    while (!Condition()) {
        if (t.elapsed() > MS)
            return false;
        // Keeps the Qt event loop of this thread turning during the wait; events queued for it
        // would otherwise stay undelivered until the timeout.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

int IndexOf(const QVector<TSoundDeviceDescr>& Devices, const QString& Name) {
    for (int i = 0; i < Devices.size(); ++i)
        if (Devices[i].Name == Name)
            return i;
    // Callers must test for -1 before they cast the index to uint32_t, where it would become a
    // huge device number.
    return -1;
}

class WaveSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("MARLITH_PIPEWIRE_SINK"))
            GTEST_SKIP() << "no PipeWire sink (started by the test services)";
        Alsa = CreateAlsaSoundSystem();
        SetWaveDeviceSoundSystem(Alsa.get());
    }
    // GoogleTest calls this after a skipped SetUp too. The global pointer is cleared here because
    // Alsa is destroyed with the fixture right afterwards.
    void TearDown() override { SetWaveDeviceSoundSystem(nullptr); }

    std::unique_ptr<TSoundSystem> Alsa;
};

} // namespace

TEST_F(WaveSinkTest, ThePlayerPlaysEveryFrameOfTheOwnerIntoTheSink) {
    const int device = IndexOf(WaveOutDevices(), QStringLiteral("pipewire"));
    if (device < 0)
        FAIL() << "ALSA device \"pipewire\" is not listed although the test services started its sink";
    // A tone that matches itself at one lag only, as 16-bit stereo frames.
    const std::vector<double> tone = test::WanderingTone(1.5, 441.0, 60.0, 0.25, 3);
    std::vector<int16_t> frames(tone.size() * 2);
    test::TStereoFrames mix(tone.size());
    for (size_t i = 0; i < tone.size(); ++i) {
        const int16_t v = int16_t(std::lround(tone[i] * 32767.0));
        frames[2 * i] = frames[2 * i + 1] = v;
        // The reference is built from the rounded sample, so rounding to 16 bits does not count as
        // a playback error: 0.25 gives v = 8192, and 8192 / 32768 is 0.25 again.
        mix[i] = {float(v / 32768.0), float(v / 32768.0)};
    }

    test::TSinkRecorder recorder;
    QString error;
    const QString recorded = QDir(test::TestHome()).filePath(QStringLiteral("wave_sink_player.wav"));
    // Recording starts before the player does, so the beginning of the tone is not missed.
    ASSERT_TRUE(recorder.Start(recorded, error)) << error.toStdString();

    TWaveplayer player;
    ASSERT_TRUE(player.Initialize(uint32_t(device), 2, test::SinkRate)) << player.DevStatus().toStdString();
    player.SetStatus(msClosed);
    player.SetBlockAnzahl(4);
    player.SetBlockSizeMS(100);
    std::atomic<size_t> pos{0};
    player.FillWaveDataBlockProc = [&](TWaveplayer*, void* Data, int Size, int& Samples, int& Bytes,
                                       bool& Loopen) {
        // A frame is 4 bytes, two channels of 16 bits. With Size 19200 and 1000 frames left, n is
        // min(4800, 1000) = 1000 and Bytes 4000; once all are delivered, n is 0. pos never passes
        // tone.size(), so the unsigned subtraction cannot wrap.
        const size_t n = std::min(size_t(Size / 4), tone.size() - pos.load());
        std::memcpy(Data, frames.data() + pos.load() * 2, n * 4);
        pos += n;
        Samples = int(n);
        Bytes = int(n * 4);
        Loopen = false;
    };
    int stops = 0, positionAtEnd = 0;
    player.OnStopPlaying = [&](TWaveplayer* P) {
        ++stops;
        // Read before the status changes, so the check does not depend on what stopping does to
        // the position.
        positionAtEnd = P->PlayPosition();
        P->SetStatus(msStopped);
    };
    player.SetStatus(msPlaying);
    ASSERT_EQ(player.Status(), msPlaying) << player.DevStatus().toStdString();
    ASSERT_TRUE(WaitFor([&] { return stops > 0; }, 10000));
    EXPECT_EQ(positionAtEnd, int(tone.size()));
    EXPECT_EQ(player.NumFehler(), 0);
    marlith::test::RunEventsFor(300); // the sound server's latency
    const test::TStereoFrames rec = recorder.Stop(error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    const test::TSinkAlignment at =
        test::AlignRecording(rec, mix, test::SinkRate / 10, tone.size() - test::SinkRate / 10,
                             recorder.ServerGaps(), recorder.Witness());
    ASSERT_TRUE(at.Covered) << "the recording ends before the tone";
    EXPECT_LT(at.Rms, 0.01) << "lag " << at.Lag;
}

TEST_F(WaveSinkTest, TheRecorderWritesCapturedBlocksIntoAWaveFileWithAValidHeader) {
    const int device = IndexOf(WaveInDevices(), QStringLiteral("pipewire"));
    if (device < 0)
        FAIL() << "ALSA capture device \"pipewire\" is not listed although the test services started its sink";
    TGlobalWaveDateiManager manager;
    auto* wave = new TWaveDatei(&manager);
    const QString target = QDir(test::TestHome()).filePath(QStringLiteral("wave_sink_recorded.wav"));
    // A file left by an earlier run must not supply the frames or the header checked below.
    QFile::remove(target);
    ASSERT_TRUE(wave->CreateWaveDatei(target, 2, 44100, true));

    TWaveRecorder recorder;
    ASSERT_TRUE(recorder.Initialize(uint32_t(device), 2, 44100)) << recorder.DevStatus().toStdString();
    recorder.SetBlockAnzahl(6);
    recorder.SetBlockSizeMS(50);
    std::atomic<int> filePos{0};
    recorder.FlushWaveDataBlockProc = [&](TWaveRecorder*, void* Data, int& Size) {
        // filePos counts frames, not bytes, and advances by what was written, so the next block
        // follows without a gap. A 50 ms block at 44100 Hz is 2205 frames, or 8820 bytes.
        const int written = wave->WriteSamples(filePos, Size / 4, Data, Size);
        filePos += written;
        Size = written;
    };
    recorder.SetStatus(msRecording);
    ASSERT_EQ(recorder.Status(), msRecording) << recorder.DevStatus().toStdString();
    // Half a second is 22050 frames, ten blocks of 2205.
    ASSERT_TRUE(WaitFor([&] { return filePos.load() >= 44100 / 2; }, 10000));
    recorder.SetStatus(msStopped);
    // Taken after the stop, when the last block is counted, and before the device is closed.
    const int64_t captured = recorder.RecordPosition();
    recorder.SetStatus(msClosed);
    EXPECT_EQ(recorder.NumFehler(), 0);
    const int64_t frames = wave->WaveDateiSamples();
    EXPECT_GE(frames, 44100 / 2);
    // Whole blocks of 50 ms, and at the stop the block begun: every frame
    // captured.
    EXPECT_EQ(frames, captured);
    wave->CloseFiles();
    // Another reader sees the same length in the header.
    const test::TStereoFrames back = test::ReadWav16(target);
    EXPECT_EQ(int64_t(back.size()), frames);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray head = f.read(12);
    uint32_t riff = 0;
    std::memcpy(&riff, head.constData() + 4, 4);
    // The RIFF size field at offset 4 leaves out the first 8 bytes of the file. With a 44-byte
    // header and 22050 frames the file has 88244 bytes and the field holds 88236.
    EXPECT_EQ(int64_t(riff) + 8, f.size());
}
