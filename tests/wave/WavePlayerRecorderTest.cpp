#include "WaveTestSupport.h"
#include "core/MessageBox.h"
#include "wave/WaveDatei_Manager.h"
#include "wave/WavePlayer.h"
#include "wave/WaveRecorder.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

using namespace marlith;
using namespace marlith::test;

namespace {

QString GLastBoxCaption;
int RecordingBox(const QString& /*Text*/, const QString& Caption, uint32_t /*Flags*/, int /*TimeOutMS*/) {
    GLastBoxCaption = Caption;
    return IDOK;
}

// Runs the event loop until the condition holds or the time is over.
template <class F> bool WaitFor(F Condition, int MS) {
    MS = marlith::test::ScaledTimeOutMS(MS);
    QElapsedTimer t;
    t.start();
    while (!Condition()) {
        if (t.elapsed() > MS)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

class WaveDevicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        System = std::make_unique<TNullSoundSystem>();
        SetWaveDeviceSoundSystem(System.get());
        SetMessageBoxHook(&RecordingBox);
        GLastBoxCaption.clear();
    }
    void TearDown() override {
        SetMessageBoxHook(nullptr);
        SetWaveDeviceSoundSystem(nullptr);
    }
    static QString Path(const QString& Name) { return WaveTestDir() + QLatin1Char('/') + Name; }

    std::unique_ptr<TNullSoundSystem> System;
};

} // namespace

TEST_F(WaveDevicesTest, BlockSizesFollowTheirLimits) {
    struct Case {
        const char* What;
        int Anzahl, MS, Bytes;
        int WantAnzahl, WantMS, WantBytes;
    };
    // Player: stereo 44,100 Hz.
    const Case player[] = {
        {"500 ms at stereo 44.1 kHz", 3, 500, 0, 3, 500, 88200},
        {"20 ms becomes 50 ms", 3, 20, 0, 3, 50, 8820},
        {"-1 takes the bytes unchanged", 3, -1, 100000, 3, 0, 100000},
        {"bytes have a floor", 3, -1, 10, 3, 0, 4800},
        {"the ring stays below 1 MiB", 20, -1, 100000, 20, 0, 52428},
        {"count is at most 20", 40, -1, 4800, 20, 0, 4800},
    };
    for (const Case& c : player) {
        TWaveplayer p;
        p.SetBlockAnzahl(c.Anzahl);
        p.SetBlockSizeMS(c.MS);
        if (c.Bytes)
            p.SetBlockSize(c.Bytes);
        EXPECT_EQ(p.BlockAnzahl(), c.WantAnzahl) << c.What;
        EXPECT_EQ(p.BlockSizeMS(), c.WantMS) << c.What;
        EXPECT_EQ(p.BlockSize(), c.WantBytes) << c.What;
    }
    // Recorder.
    const Case recorder[] = {
        {"never configured", 0, 0, 0, 20, 100, 44100},
        {"100 ms at stereo 44.1 kHz", 20, 100, 0, 20, 100, 17640},
        {"500 ms", 3, 500, 0, 3, 500, 88200},
        {"above 500 ms", 3, 900, 0, 3, 500, 88200},
        {"0 takes the bytes unchanged, at most 192,000", 3, 0, 500000, 3, 0, 192000},
        {"count is at most 30", 40, 0, 4800, 30, 0, 4800},
    };
    for (const Case& c : recorder) {
        TWaveRecorder r;
        if (c.Anzahl) {
            r.SetBlockAnzahl(c.Anzahl);
            r.SetBlockSizeMS(c.MS);
            if (c.Bytes)
                r.SetBlockSize(c.Bytes);
        }
        EXPECT_EQ(r.BlockAnzahl(), c.WantAnzahl) << c.What;
        EXPECT_EQ(r.BlockSizeMS(), c.WantMS) << c.What;
        EXPECT_EQ(r.BlockSize(), c.WantBytes) << c.What;
    }
}

TEST_F(WaveDevicesTest, DeviceDescriptionsNameTheDeviceOrTheFault) {
    System->AddDevice(TNullSoundSystem::NullDevice(QStringLiteral("a")));
    System->AddDevice(TNullSoundSystem::NullDevice(QStringLiteral("b")));
    TWaveplayer p;
    EXPECT_TRUE(p.Initialize(1, 2, 44100)); // the last device of the list
    EXPECT_EQ(p.Actual_DevDescr(), QStringLiteral("device 1: Clocked null output b"));
    EXPECT_TRUE(p.Actual_ID_OK());
    EXPECT_FALSE(p.Initialize(2, 2, 44100));
    EXPECT_EQ(p.Actual_DevDescr(), QStringLiteral("no device 2: illegal ID"));
    EXPECT_FALSE(p.Actual_ID_OK());
    EXPECT_TRUE(p.Initialize(WaveMapperDevice, 1, 22050));
    EXPECT_EQ(p.Actual_DevDescr(), QStringLiteral("device -1: Clocked null output a"));
    EXPECT_FALSE(p.Initialize(0, 3, 44100));
    EXPECT_FALSE(p.Initialize(0, 2, 100001));

    // No device: the status is only kept.
    EXPECT_TRUE(p.Initialize(WavePlayerNoDevice, 2, 44100));
    EXPECT_EQ(p.Actual_DevDescr(), QStringLiteral("no device assigned."));
    bool asked = false;
    p.FillWaveDataBlockProc = [&](TWaveplayer*, void*, int, int&, int&, bool&) { asked = true; };
    p.SetStatus(msPlaying);
    EXPECT_EQ(p.Status(), msPlaying);
    EXPECT_FALSE(asked);
    p.SetStatus(msClosed);
}

TEST_F(WaveDevicesTest, PlayerPlaysEveryFrameOfTheOwnerAndReportsTheEnd) {
    const QString out = Path(QStringLiteral("player_out.wav"));
    QFile::remove(out);
    System->AddDevice(TNullSoundSystem::WaveFileDevice(QStringLiteral("file"), out));
    const int rate = 11025, frames = 6000;
    const std::vector<int16_t> samples = PatternSamples(frames, 2);

    auto p = std::make_unique<TWaveplayer>();
    ASSERT_TRUE(p->Initialize(0, 2, rate));
    p->SetBlockSizeMS(100); // 4,410 bytes: the floor of 4,800 bytes = 1,200 frames
    std::atomic<int> pos{0};
    std::atomic<int> fills{0};
    p->FillWaveDataBlockProc = [&](TWaveplayer*, void* Data, int Size, int& Samples, int& Bytes,
                                   bool& Loopen) {
        ++fills;
        const int n = std::min(Size / 4, frames - pos.load());
        std::memcpy(Data, samples.data() + size_t(pos.load()) * 2, size_t(n) * 4);
        pos += n;
        Samples = n;
        Bytes = n * 4;
        Loopen = false;
    };
    int stops = 0;
    p->OnStopPlaying = [&](TWaveplayer* Sender) {
        ++stops;
        Sender->SetStatus(msStopped);
    };
    p->SetStatus(msPlaying);
    ASSERT_EQ(p->Status(), msPlaying);
    EXPECT_EQ(p->BlocksInQueue(), 3); // every block queued before the device runs
    EXPECT_LT(p->PlayPosition(), 1200);
    ASSERT_TRUE(WaitFor([&] { return stops > 0; }, 5000));
    EXPECT_EQ(p->Status(), msStopped);
    // The device closes 500 ms after the stop.
    ASSERT_TRUE(WaitFor([&] { return p->Status() == msClosed; }, 2000));
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(p->NumFehler(), 0);
    p.reset();

    const std::vector<int16_t> played = SoxSamples(out);
    ASSERT_GE(played.size(), samples.size());
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), played.begin()));
}

TEST_F(WaveDevicesTest, StopAndDestructionEndTheDataThreadsPromptly) {
    System->AddDevice(TNullSoundSystem::NullDevice(QStringLiteral("n")));
    auto p = std::make_unique<TWaveplayer>();
    ASSERT_TRUE(p->Initialize(0, 2, 44100));
    std::atomic<int> fills{0};
    // An endless source that loops one block.
    p->FillWaveDataBlockProc = [&](TWaveplayer*, void* Data, int Size, int& Samples, int& Bytes,
                                   bool& Loopen) {
        ++fills;
        std::memset(Data, 0, size_t(Size));
        Samples = Size / 4;
        Bytes = Samples * 4;
        Loopen = true;
    };
    p->SetStatus(msPlaying);
    EXPECT_TRUE(WaitFor([&] { return p->PlayPosition() > 0; }, 2000));
    EXPECT_TRUE(p->BlockLooping());
    EXPECT_EQ(fills.load(), 1); // the looped block is repeated, not asked again
    QElapsedTimer t;
    t.start();
    p->SetStatus(msStopped);
    EXPECT_EQ(p->Status(), msStopped);
    // Started again within 500 ms the open device is reused.
    p->SetStatus(msPlaying);
    EXPECT_EQ(p->Status(), msPlaying);
    p.reset();
    EXPECT_LT(t.elapsed(), TWaveplayer::ThreadEndTimeOutMS);

    // The recorder's thread the same, while it hands blocks over.
    const QString source = Path(QStringLiteral("rec_endless.wav"));
    SoxWaveFromSamples(source, 44100, 2, PatternSamples(44100, 2, 5));
    System->AddDevice(TNullSoundSystem::WaveFileInputDevice(QStringLiteral("in"), source));
    SetWaveDeviceSoundSystem(System.get());
    auto r = std::make_unique<TWaveRecorder>();
    ASSERT_TRUE(r->Initialize(0, 2, 44100));
    r->SetBlockSizeMS(50);
    std::atomic<int> blocks{0};
    r->FlushWaveDataBlockProc = [&](TWaveRecorder*, void*, int&) { ++blocks; };
    r->SetStatus(msRecording);
    EXPECT_TRUE(WaitFor([&] { return blocks.load() > 0; }, 2000));
    t.restart();
    r.reset();
    EXPECT_LT(t.elapsed(), TWaveRecorder::ThreadEndTimeOutMS);
}

TEST_F(WaveDevicesTest, DevicesThatDoNotOpenGiveTheirMessageAndStayClosed) {
    TNullSoundSystem::TDevice d = TNullSoundSystem::NullDevice(QStringLiteral("broken"));
    d.FailsToOpen = true;
    System->AddDevice(d);
    TNullSoundSystem::TDevice in =
        TNullSoundSystem::WaveFileInputDevice(QStringLiteral("in"), Path("missing.wav"));
    in.FailsToOpen = true;
    System->AddDevice(in);

    TWaveplayer p;
    ASSERT_TRUE(p.Initialize(0, 2, 44100));
    p.SetStatus(msPlaying);
    EXPECT_EQ(p.Status(), msClosed);
    EXPECT_EQ(GLastBoxCaption, QStringLiteral("Error opening the WAVE-OUT-Device ID 0"));
    EXPECT_FALSE(p.DevStatus().isEmpty());

    GLastBoxCaption.clear();
    TWaveRecorder r;
    r.Initialize(0, 2, 44100);
    r.SetStatus(msRecording);
    EXPECT_EQ(r.Status(), msClosed);
    EXPECT_EQ(GLastBoxCaption, QStringLiteral("Error opening the WAVE-IN-Device"));
}

TEST_F(WaveDevicesTest, RecorderWritesTheInputIntoAWaveFileAndKeepsItWhenTheWritesFail) {
    const int rate = 11025, frames = 8000;
    const QString source = Path(QStringLiteral("rec_source.wav"));
    const std::vector<int16_t> samples = PatternSamples(frames, 2, 777);
    SoxWaveFromSamples(source, rate, 2, samples);
    System->AddDevice(TNullSoundSystem::WaveFileInputDevice(QStringLiteral("in"), source));

    TGlobalWaveDateiManager manager;
    auto* wave = new TWaveDatei(&manager);
    const QString target = Path(QStringLiteral("rec_target.wav"));
    QFile::remove(target);
    ASSERT_TRUE(wave->CreateWaveDatei(target, 2, rate, true));

    TWaveRecorder r;
    ASSERT_TRUE(r.Initialize(0, 2, rate));
    r.SetBlockAnzahl(4);
    r.SetBlockSizeMS(0);
    r.SetBlockSize(4800); // 1,200 frames a block
    std::atomic<int> filePos{0}, monitored{0};
    std::atomic<int> writesLeft{4}; // then the disk is "full"
    r.PausedWaveDataBlockProc = [&](TWaveRecorder*, void*, int& Size) { monitored += Size; };
    r.FlushWaveDataBlockProc = [&](TWaveRecorder*, void* Data, int& Size) {
        const int n = Size / 4;
        const int written = writesLeft.fetch_sub(1) > 0 ? wave->WriteSamples(filePos, n, Data, Size) : 0;
        filePos += written;
        Size = written;
    };
    int stops = 0;
    r.OnStopRecording = [&](TWaveRecorder* Sender) {
        ++stops;
        Sender->SetStatus(msStopped);
    };
    // Armed: the blocks go to the meter only.
    r.SetStatus(msPaused);
    ASSERT_TRUE(WaitFor([&] { return monitored.load() > 0; }, 3000));
    EXPECT_EQ(filePos.load(), 0);
    r.SetStatus(msRecording);
    ASSERT_TRUE(WaitFor([&] { return stops > 0; }, 5000));
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(r.Status(), msStopped);
    EXPECT_EQ(filePos.load(), 4 * 1200);
    r.SetStatus(msClosed);

    // What was written before the writes failed stays, with a valid header.
    wave->CloseFiles();
    const std::vector<int16_t> got = SoxSamples(target);
    ASSERT_EQ(got.size(), size_t(4 * 1200 * 2));
    // The recording continues the input where the monitoring stopped.
    const auto at = std::search(samples.begin(), samples.end(), got.begin(), got.begin() + 64);
    ASSERT_NE(at, samples.end());
    const size_t offset = size_t(at - samples.begin());
    ASSERT_LE(offset + got.size(), samples.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), samples.begin() + long(offset)));
}

// A stop while recording hands over the frames of the block begun and those
// the device still holds: every frame captured up to the stop is in the
// file, in order, and the header tells their number.
TEST_F(WaveDevicesTest, StoppingARecordingKeepsEveryFrameCapturedUpToTheStop) {
    const int rate = 11025, frames = 20000;
    const QString source = Path(QStringLiteral("tail_source.wav"));
    const std::vector<int16_t> samples = PatternSamples(frames, 2, 4242);
    SoxWaveFromSamples(source, rate, 2, samples);
    System->AddDevice(TNullSoundSystem::WaveFileInputDevice(QStringLiteral("in"), source));

    TGlobalWaveDateiManager manager;
    auto* wave = new TWaveDatei(&manager);
    const QString target = Path(QStringLiteral("tail_target.wav"));
    QFile::remove(target);
    ASSERT_TRUE(wave->CreateWaveDatei(target, 2, rate, true));

    TWaveRecorder r;
    ASSERT_TRUE(r.Initialize(0, 2, rate));
    r.SetBlockAnzahl(4);
    r.SetBlockSizeMS(0);
    r.SetBlockSize(4000); // 1,000 frames a block
    std::atomic<int> filePos{0};
    r.FlushWaveDataBlockProc = [&](TWaveRecorder*, void* Data, int& Size) {
        const int written = wave->WriteSamples(filePos, Size / 4, Data, Size);
        filePos += written;
        Size = written;
    };
    r.SetStatus(msRecording);
    ASSERT_EQ(r.Status(), msRecording);
    ASSERT_TRUE(WaitFor([&] { return filePos.load() >= 2500; }, 5000));
    // Stopped while a block is begun.
    ASSERT_TRUE(WaitFor([&] { return r.RecordPosition() - filePos.load() >= 100; }, 5000));
    r.SetStatus(msStopped);
    EXPECT_EQ(r.Status(), msStopped);
    const int captured = r.RecordPosition();
    EXPECT_EQ(filePos.load(), captured);
    r.SetStatus(msClosed);

    wave->CloseFiles();
    const std::vector<int16_t> got = SoxSamples(target);
    ASSERT_EQ(got.size(), size_t(captured) * 2);
    const auto at = std::search(samples.begin(), samples.end(), got.begin(), got.begin() + 64);
    ASSERT_NE(at, samples.end());
    ASSERT_LE(size_t(at - samples.begin()) + got.size(), samples.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), at));
}
