/*
 * Drives sound outputs and inputs through configure, write or read, start, error and recovery,
 * mostly without sound hardware. A manual clock shared with the null devices stands in for real
 * time: a test advances it by microseconds and then asks the device how many frames have passed.
 * Failures come back as negative errno values from the calls that count frames, and Recover has to
 * follow before the stream is usable again. The wave file tests also need their order kept, since
 * a file is played and its output destroyed before the file is read. The ALSA test uses the
 * library's own null device and is skipped where that cannot be opened.
 */
#include "platform/sound/SoundDevice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cerrno>
#include <gtest/gtest.h>
#include <vector>

namespace marlith {
namespace {

// One frame is 2 x 16 bits = 4 bytes, and 1,000 microseconds of the clock are 48 frames; the
// numbers in the tests below follow from these two.
const TSoundFormat Stereo16{2, 48000, 16, false};

TEST(ClockedNullOutput, PlaysAtTheClocksPaceAndRunsIntoAnUnderrunWhenEmpty)
{
    TManualSoundDeviceClock clock;
    TClockedNullOutput out(&clock);
    QString error;
    ASSERT_TRUE(out.Configure(Stereo16, 4800, 3, error)) << error.toStdString();
    // Room is the whole buffer, 3 periods of 4,800 frames. Counts are in frames, while the vectors
    // hold samples, hence the factor 2 in their sizes.
    EXPECT_EQ(out.Avail(), 14400);
    std::vector<int16_t> frames(2 * 9600, 1);
    EXPECT_EQ(out.Write(frames.data(), 9600), 9600);
    EXPECT_EQ(out.Delay(), 9600);
    clock.Advance(50000); // nothing plays before the start
    EXPECT_EQ(out.Delay(), 9600);
    ASSERT_TRUE(out.Start());
    clock.Advance(100000); // 4,800 frames
    EXPECT_EQ(out.Delay(), 4800);
    EXPECT_EQ(out.Avail(), 14400 - 4800);
    ASSERT_TRUE(out.Pause(true));
    clock.Advance(500000);
    EXPECT_EQ(out.Delay(), 4800) << "a paused stream holds its position";
    ASSERT_TRUE(out.Pause(false));
    clock.Advance(100000);
    EXPECT_EQ(out.Delay(), 0);
    // Playing the very last frame is not yet an underrun; it takes the next 1,000 microseconds, 48
    // frames that nobody wrote, to cause one.
    EXPECT_EQ(out.State(), TSoundOutputState::Running);
    clock.Advance(1000);
    EXPECT_EQ(out.Avail(), -EPIPE);
    EXPECT_EQ(out.Write(frames.data(), 10), -EPIPE);
    // Two calls reported the same underrun, yet it counts once, and the 48 missing frames are not
    // added to the frames played.
    EXPECT_EQ(out.XRunCount(), 1);
    EXPECT_EQ(out.FramesPlayedTotal(), 9600);
    ASSERT_TRUE(out.Recover());
    EXPECT_EQ(out.State(), TSoundOutputState::Prepared);
    EXPECT_EQ(out.Avail(), 14400);
}

TEST(ClockedNullOutput, DropDiscardsTheQueueAndASuspendNeedsARecover)
{
    TManualSoundDeviceClock clock;
    TClockedNullOutput out(&clock);
    QString error;
    ASSERT_TRUE(out.Configure(Stereo16, 480, 4, error));
    std::vector<int16_t> frames(2 * 1920);
    // The buffer takes 480 x 4 = 1,920 frames, which is also what the vector holds; a caller has
    // to go by the returned count, not by what it asked for.
    EXPECT_EQ(out.Write(frames.data(), 3000), 1920) << "never more than the buffer";
    ASSERT_TRUE(out.Start());
    out.Drop();
    EXPECT_EQ(out.State(), TSoundOutputState::Prepared);
    EXPECT_EQ(out.Delay(), 0);
    out.Suspend();
    EXPECT_EQ(out.Avail(), -ESTRPIPE);
    // True here means that waiting is over, not that there is room: Avail still has to be asked,
    // and would give the error.
    EXPECT_TRUE(out.WaitForRoom(10, 0)) << "an error ends the wait at once";
    ASSERT_TRUE(out.Recover());
    EXPECT_EQ(out.Avail(), 1920);
}

TEST(ClockedNullOutput, InterruptEndsAWaitForRoom)
{
    TManualSoundDeviceClock clock;
    TClockedNullOutput out(&clock);
    QString error;
    ASSERT_TRUE(out.Configure(Stereo16, 480, 2, error));
    std::vector<int16_t> frames(2 * 960);
    out.Write(frames.data(), 960);
    out.Interrupt();
    // All 960 frames are filled and the output was never started, so no room can appear and the
    // wait has to report false.
    EXPECT_FALSE(out.WaitForRoom(480, 5000));
}

TEST(WaveFileDevice, WritesWhatWasPlayedIntoAWaveFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.wav"));
    TManualSoundDeviceClock clock;
    TNullSoundSystem system(&clock);
    system.AddDevice(TNullSoundSystem::WaveFileDevice(QStringLiteral("file"), path));
    QString error;
    {
        auto out = system.Open(system.Enumerate().at(0), error);
        ASSERT_TRUE(out) << error.toStdString();
        ASSERT_TRUE(out->Configure(Stereo16, 4800, 2, error));
        std::vector<int16_t> frames(2 * 4800);
        // Samples count up across both channels, so frame n holds 2n and 2n + 1 and a value read
        // back tells its position.
        for (size_t i = 0; i < frames.size(); ++i)
            frames[i] = int16_t(i);
        out->Write(frames.data(), 4800);
        out->Start();
        clock.Advance(50000); // 2,400 frames played; the rest is discarded
        // The result is not used; the position is asked for after the clock step and before Drop
        // empties the queue.
        out->Delay();
        out->Drop();
    }
    // Read only after the scope above has destroyed the output.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // A 44-byte header, then 4 bytes for each frame played, not for each frame written. In the
    // header, the data size is at byte 40 and the sample rate at byte 24.
    ASSERT_EQ(bytes.size(), 44 + 2400 * 4);
    EXPECT_EQ(bytes.left(4), QByteArray("RIFF"));
    EXPECT_EQ(qFromLittleEndian<uint32_t>(bytes.constData() + 40), 2400u * 4);
    EXPECT_EQ(qFromLittleEndian<uint32_t>(bytes.constData() + 24), 48000u);
    // The last sample in the file is the second channel of frame 2,399: 2 x 2399 + 1 = 4799.
    EXPECT_EQ(qFromLittleEndian<int16_t>(bytes.constData() + 44 + 2 * 4799), int16_t(4799));
}

TEST(NullSoundSystem, ListsItsDevicesAndRefusesOneThatFails)
{
    TNullSoundSystem system;
    system.AddDevice(TNullSoundSystem::NullDevice(QStringLiteral("a")));
    auto broken = TNullSoundSystem::NullDevice(QStringLiteral("b"));
    broken.FailsCheck = true;
    system.AddDevice(broken);
    const auto list = system.Enumerate();
    // A device that fails its check is still listed; the failure shows in Check and Open.
    ASSERT_EQ(list.size(), 2);
    TSoundDeviceCaps caps;
    QString error;
    EXPECT_TRUE(system.Check(list[0], caps, error));
    EXPECT_TRUE(caps.Plays16Bit && caps.ContinuousRate);
    EXPECT_FALSE(system.Check(list[1], caps, error));
    EXPECT_FALSE(system.Open(list[1], error));
    EXPECT_FALSE(system.Open({QStringLiteral("none"), {}, {}}, error));
}

TEST(SpeakerConfigText, NamesTheKnownLayouts)
{
    EXPECT_EQ(SpeakerConfigText(sscStereo), QStringLiteral("[STEREO]"));
    // The bits added above the low 16 do not change the name that is found.
    EXPECT_EQ(SpeakerConfigText(ssc5Point1Surround | 0x50000), QStringLiteral("[5POINT1_SURROUND]"));
    // A value without a known layout gives an empty text.
    EXPECT_EQ(SpeakerConfigText(10), QString());
}

// ALSA's own "null" device is not clocked; it serves to open and format.
TEST(AlsaSoundSystem, OpensAndFormatsTheNullDevice)
{
    auto alsa = CreateAlsaSoundSystem();
    TSoundDeviceDescr null{QStringLiteral("null"), QStringLiteral("null"), QStringLiteral("ALSA")};
    TSoundDeviceCaps caps;
    QString error;
    if (!alsa->Check(null, caps, error))
        GTEST_SKIP() << "no ALSA null device: " << error.toStdString();
    EXPECT_TRUE(caps.Plays16Bit);
    auto out = alsa->Open(null, error);
    ASSERT_TRUE(out) << error.toStdString();
    ASSERT_TRUE(out->Configure(Stereo16, 1024, 3, error)) << error.toStdString();
    // The device may settle on another buffer size than the 3 x 1,024 frames asked for, so only a
    // lower bound is checked.
    EXPECT_GE(out->BufferFrames(), 1024);
    std::vector<int16_t> frames(2 * 1024);
    EXPECT_GT(out->Write(frames.data(), 1024), 0);
    EXPECT_TRUE(out->Start());
    out->Drop();
    EXPECT_EQ(out->State(), TSoundOutputState::Prepared);

    // The capture side takes the same hardware set-up.
    auto in = alsa->OpenCapture(null, error);
    ASSERT_TRUE(in) << error.toStdString();
    ASSERT_TRUE(in->Configure(Stereo16, 1024, 3, error)) << error.toStdString();
    EXPECT_EQ(in->Format().Channels, Stereo16.Channels);
    EXPECT_TRUE(in->Start());
}

TEST(WaveFileInput, DeliversTheFileAtTheClocksPaceAndOverrunsWhenNotRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.wav"));
    TManualSoundDeviceClock clock;
    TNullSoundSystem system(&clock);
    system.AddDevice(TNullSoundSystem::WaveFileDevice(QStringLiteral("file"), path));
    QString error;
    {
        // The input file: 2,400 stereo frames counting up.
        auto out = system.Open(system.Enumerate().at(0), error);
        ASSERT_TRUE(out && out->Configure(Stereo16, 4800, 2, error));
        std::vector<int16_t> frames(2 * 2400);
        for (size_t i = 0; i < frames.size(); ++i)
            frames[i] = int16_t(i);
        out->Write(frames.data(), 2400);
        out->Start();
        clock.Advance(50000);
        // 50,000 microseconds are exactly the 2,400 frames written, so the whole input file is
        // played before the output goes.
        out->Delay();
    }
    system.AddDevice(TNullSoundSystem::WaveFileInputDevice(QStringLiteral("in"), path));
    // Capture devices are listed apart from the playback devices.
    ASSERT_EQ(system.Enumerate().size(), 1);
    ASSERT_EQ(system.EnumerateCapture().size(), 1);
    TSoundDeviceCaps caps;
    ASSERT_TRUE(system.CheckCapture(system.EnumerateCapture().at(0), caps, error));
    // The capabilities come from the file: its rate and its two channels.
    EXPECT_EQ(caps.MinSecondarySampleRate, 48000);
    EXPECT_EQ(caps.MaxChannels, 2);
    EXPECT_FALSE(system.Check(system.EnumerateCapture().at(0), caps, error));

    auto in = system.OpenCapture(system.EnumerateCapture().at(0), error);
    ASSERT_TRUE(in) << error.toStdString();
    TSoundFormat mono = Stereo16;
    mono.Channels = 1;
    // The file's two channels are not mixed down, so a mono set-up is refused; the same input can
    // be configured again afterwards.
    EXPECT_FALSE(in->Configure(mono, 480, 4, error));
    ASSERT_TRUE(in->Configure(Stereo16, 480, 4, error)); // 1,920 frames of buffer
    std::vector<int16_t> got(2 * 2000);
    EXPECT_EQ(in->Read(got.data(), 2000), 0); // not started
    in->Start();
    clock.Advance(10000);
    EXPECT_TRUE(in->WaitForData(480, 0));
    ASSERT_EQ(in->Read(got.data(), 2000), 480);
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(got[2 * 479 + 1], int16_t(2 * 479 + 1));
    // Not read for longer than the buffer: an overrun, then capture goes on.
    clock.Advance(100000);
    // 100,000 microseconds bring 4,800 frames, more than the 1,920 the buffer holds.
    EXPECT_EQ(in->Read(got.data(), 2000), -EPIPE);
    ASSERT_TRUE(in->Recover());
    clock.Advance(10000);
    ASSERT_EQ(in->Read(got.data(), 2000), 480);
    // Capture resumes at file frame 480, right after the last frame read: the overrun does not
    // skip any of the file. No second Start was needed after Recover.
    EXPECT_EQ(got[0], int16_t(2 * 480));
    // After the file's end: silence.
    clock.Advance(40000);
    // 1,920 frames just fill the buffer without an overrun. 960 of the file's 2,400 frames were
    // read before, so 1,440 are left: index 1,439 is the file's last frame and 1,440 the first
    // silent one.
    ASSERT_EQ(in->Read(got.data(), 2000), 1920);
    EXPECT_EQ(got[2 * (2400 - 960 - 1)], int16_t(2 * 2399));
    EXPECT_EQ(got[2 * (2400 - 960)], 0);
}

} // namespace
} // namespace marlith
