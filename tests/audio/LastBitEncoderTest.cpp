/*
 * Queues bytes with LBE_AddData, mixes silent blocks for player A and reads the serial stream back
 * from the lowest bits of the 16-bit samples. Make builds a mixer for one format, Mix runs a pass
 * through FillWaveDataBlock, and Samples and LowestBits turn the block into bits to compare.
 * InitializeToolsStructures empties the queue, so data meant to be sent has to be queued after it.
 * One test also queues from a second thread while passes run.
 */
#include "audio/WaveMixer.h"

#include "core/CoreLogCapture.h"
#include "model/ModelFakes.h"
#include "model/commands/CommandList_Manager.h"
#include "support/SilentSoundManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace marlith;

namespace lastbitencoding {

namespace {

TWavePlayerStub* Stub(TWaveMixer& m, int n) { return static_cast<TWavePlayerStub*>(m.GetWavePlayer(n)); }

// Frames is interleaved stereo, so frame i of a channel sits at i * 2 + Channel: frame 3 on the
// right is element 7. The index is unchecked, so From + Count must not pass the number of frames.
std::vector<int> LowestBits(const std::vector<int16_t>& Frames, int Channel, int From, int Count) {
    std::vector<int> bits;
    for (int i = From; i < From + Count; ++i)
        bits.push_back(Frames[size_t(i) * 2 + size_t(Channel)] & 1);
    return bits;
}

// Start 1, port bit 0, code 5 as 101, then 0xA5 highest bit first as 10100101, parity 0 and stop
// 1: fifteen bits for one byte. The test for port 1 changes index 1 alone, so the parity does not
// depend on the port bit.
const std::vector<int> A5Port0Code5 = {1, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1};

// The mixer on silent stub players with an empty show: its offline mix for
// player A gives the encoder silent blocks to write into.
class LastBitEncodingTest : public ::testing::Test {
protected:
    test::TSilentSoundManager Manager{2};
    test::TFakeServices Services;
    test::TFakeTimeline Timeline;
    test::TFakeProject Project;
    std::unique_ptr<TCommandListmanager> Commands;
    std::unique_ptr<TWaveMixer> Mixer;

    void SetUp() override {
        SetCommandListAccessManagerForTesting(&test::TestAccessManager());
        SetShowModelServices(&Services);
        Project.Timeline = &Timeline;
        Commands = std::make_unique<TCommandListmanager>(&Project);
    }
    void TearDown() override {
        // The mixer goes first because its hook reads Commands whenever it is called; the command
        // list manager goes before the services are taken away.
        Mixer.reset();
        Commands.reset();
        SetShowModelServices(nullptr);
    }
    TWaveMixer& Make(int32_t Channels, int32_t Rate, TZRL_AudioBitsPerSampleFormat Bits) {
        Mixer = std::make_unique<TWaveMixer>(&Manager);
        TWaveMixer& m = *Mixer;
        m.MixingHooks.CommandListManager = [this] { return Commands.get(); };
        m.Hooks.MediaStatus = [] { return msStopped; };
        m.SetChannels(Channels);
        m.SetSampleRate(Rate);
        m.SetBitsPerSampleFormat(Bits);
        Stub(m, 0)->Initialize(Channels, Rate);
        m.SetEncodeToLastBitEnabled(true);
        m.SetPlayPosition(0);
        m.InitializeToolsStructures(-1);
        return m;
    }
    // Mixes Frames frames for player A into a block first filled with Fill.
    std::vector<uint8_t> Mix(int32_t Frames, uint8_t Fill = 0) {
        const TWaveFormat f = Mixer->WaveFormatEx();
        std::vector<uint8_t> block(size_t(Frames) * size_t(f.BlockAlign()), Fill);
        int32_t samples = 0, bytes = 0;
        bool loop = false;
        Mixer->FillWaveDataBlock(Mixer->GetWavePlayer(0), block.data(), int32_t(block.size()), 0.0f, 1.0f,
                                 samples, bytes, loop, true, true, false);
        // The count is in frames, not in single channel values. An ASSERT would not compile here,
        // as it returns without a value.
        EXPECT_EQ(samples, Frames);
        return block;
    }
    static std::vector<int16_t> Samples(const std::vector<uint8_t>& Block) {
        std::vector<int16_t> s(Block.size() / 2);
        std::memcpy(s.data(), Block.data(), s.size() * 2);
        return s;
    }
};

} // namespace

TEST_F(LastBitEncodingTest, AByteGoesOutAsStartPortCodeDataParityAndStop) {
    TWaveMixer& m = Make(2, 48000, abps16bitInt);
    const uint8_t byte = 0xA5;
    ASSERT_TRUE(m.LBE_AddData(0, 0, 5, &byte, 1));
    const std::vector<int16_t> s = Samples(Mix(480));
    EXPECT_EQ(LowestBits(s, 0, 0, 15), A5Port0Code5);
    // After the entry every bit is 0; the right channel has no serial port.
    for (int f = 15; f < 480; ++f)
        ASSERT_EQ(s[size_t(f) * 2] & 1, 0) << f;
    for (int f = 0; f < 480; ++f)
        ASSERT_EQ(s[size_t(f) * 2 + 1], 0) << f;
}

TEST_F(LastBitEncodingTest, ARightChannelPortSendsOnlyWithASerialDevice) {
    const uint8_t byte = 0xA5;
    for (bool assigned : {false, true}) {
        SCOPED_TRACE(assigned);
        Mixer.reset();
        TWaveMixer& m = Make(2, 48000, abps16bitInt);
        // Port index 2 is asked for as number 3, so the hook counts from one. Ports 0 and 1 go out
        // on the left channel, port 2 on the right, again with port bit 0.
        m.MixingHooks.SerialPortAssigned = [assigned](int32_t Port) { return assigned && Port == 3; };
        // Make initialised the structures before this hook was set, so it is done again, and ahead
        // of LBE_AddData, whose entry it would drop.
        m.InitializeToolsStructures(-1);
        ASSERT_TRUE(m.LBE_AddData(0, 2, 5, &byte, 1));
        const std::vector<int16_t> s = Samples(Mix(48));
        EXPECT_EQ(LowestBits(s, 1, 0, 15), assigned ? A5Port0Code5 : std::vector<int>(15, 0));
        EXPECT_EQ(LowestBits(s, 0, 0, 15), std::vector<int>(15, 0));
    }
}

TEST_F(LastBitEncodingTest, AnEntryWaitsForItsPosition) {
    TWaveMixer& m = Make(2, 48000, abps16bitInt);
    const uint8_t byte = 0xA5;
    // 100 frames at 48 kHz after the start.
    const int64_t position = 100 * 10000000LL / 48000 + 1;
    ASSERT_TRUE(m.LBE_AddData(position, 1, 5, &byte, 1));
    const std::vector<int16_t> s = Samples(Mix(480));
    // The division cuts 20833.33 to 20833 and the added 1 gives 20834, just after frame 100
    // begins. The entry therefore starts at frame 101, and frames 0 to 100 stay 0.
    EXPECT_EQ(LowestBits(s, 0, 0, 101), std::vector<int>(101, 0));
    std::vector<int> expected = A5Port0Code5;
    expected[1] = 1; // port 1
    EXPECT_EQ(LowestBits(s, 0, 101, 15), expected);
}

// Formats the encoder does not address stay as mixed: the bytes queued are
// not sent and no lowest bit is touched.
TEST_F(LastBitEncodingTest, OtherFormatsAreLeftAlone) {
    const struct {
        int32_t Channels;
        int32_t Rate;
        TZRL_AudioBitsPerSampleFormat Bits;
    } cases[] = {{2, 44100, abps16bitInt}, {6, 48000, abps16bitInt}, {2, 48000, abps24bitInt},
                 {2, 48000, abps32bitInt}, {2, 48000, abps32bitFloat}};
    const uint8_t byte = 0xFF;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Channels << " " << c.Rate << " " << int(c.Bits));
        TWaveMixer& m = Make(c.Channels, c.Rate, c.Bits);
        ASSERT_TRUE(m.LBE_AddData(0, 0, 7, &byte, 1));
        const std::vector<uint8_t> block = Mix(64);
        EXPECT_EQ(std::count(block.begin(), block.end(), uint8_t(0)), std::ptrdiff_t(block.size()));
        // The byte is accepted in each of these formats, yet its entry is still queued after the
        // mix. Sent bits of 0xFF would have left ones in the block.
        EXPECT_EQ(m.EncodeSerialDataToLastBitStructure.QueForChannel[1].Count(), 1);
    }
}

TEST_F(LastBitEncodingTest, AddingDataIsRefusedWhenOffTooLongOrFull) {
    TWaveMixer& m = Make(2, 48000, abps16bitInt);
    std::vector<uint8_t> data(57, 0x11);
    test::TLogCapture log;
    EXPECT_FALSE(m.LBE_AddData(0, 0, 0, data.data(), 57));
    EXPECT_TRUE(log.Contains(QStringLiteral("57 bytes refused")));
    EXPECT_TRUE(m.LBE_AddData(0, 0, 0, data.data(), 56));
    EXPECT_FALSE(m.LBE_AddData(0, 0, 0, data.data(), 0));
    // The ring keeps one entry free: 800 fit, the 801st is refused and the
    // entries queued stay intact.
    for (int i = 1; i < 800; ++i)
        ASSERT_TRUE(m.LBE_AddData(i, 1, 0, data.data(), 1)) << i;
    EXPECT_FALSE(m.LBE_AddData(900, 1, 0, data.data(), 1));
    // The refused calls took no slot: one entry of 56 bytes and 799 of one byte make 800. Ports 0
    // and 1 share this queue.
    EXPECT_EQ(m.EncodeSerialDataToLastBitStructure.QueForChannel[1].Count(), 800);
    EXPECT_EQ(m.EncodeSerialDataToLastBitStructure.QueForChannel[1].Front()->BitsToSend, 56 * 15);
    m.InitializeToolsStructures(-1);
    EXPECT_EQ(m.EncodeSerialDataToLastBitStructure.QueForChannel[1].Count(), 0);
    // The queue is empty by now, so the refusal that follows comes from the switch alone.
    m.SetEncodeToLastBitEnabled(false);
    EXPECT_FALSE(m.LBE_AddData(0, 0, 0, data.data(), 1));
}

// A producer queues while player A's passes encode; every byte arrives
// complete and in order (and the thread sanitizer sees no race).
TEST_F(LastBitEncodingTest, AProducerThreadQueuesWhileTheMixEncodes) {
    TWaveMixer& m = Make(2, 48000, abps16bitInt);
    // The ring takes 800 entries, so 400 fit even if nothing is mixed: the producer can finish,
    // and join returns, also when the loop below gives up.
    constexpr int Bytes = 400;
    std::thread producer([&] {
        for (int i = 0; i < Bytes; ++i) {
            const uint8_t b = uint8_t(i);
            while (!m.LBE_AddData(0, 0, 3, &b, 1))
                std::this_thread::yield();
        }
    });
    std::vector<int> bits;
    for (int pass = 0; pass < 20000 && int(bits.size()) < Bytes * 15; ++pass) {
        // 48 frames hold three whole bytes and three bits of a fourth, so bytes run across block
        // ends and bits has to be carried from pass to pass.
        const std::vector<int16_t> s = Samples(Mix(48));
        for (int f = 0; f < 48; ++f) {
            const int bit = s[size_t(f) * 2] & 1;
            // While the queue is empty the bits are 0; a byte starts with 1.
            if (bits.size() % 15 == 0 && bit == 0)
                continue;
            bits.push_back(bit);
        }
    }
    producer.join();
    // Checked after join: an ASSERT that returned with the thread still joinable would end the
    // program in its destructor.
    ASSERT_GE(int(bits.size()), Bytes * 15);
    for (int i = 0; i < Bytes; ++i) {
        int value = 0;
        for (int k = 5; k < 13; ++k)
            value = value * 2 + bits[size_t(i) * 15 + size_t(k)];
        ASSERT_EQ(value, i & 0xFF) << i;
        ASSERT_EQ(bits[size_t(i) * 15], 1) << i;
        ASSERT_EQ(bits[size_t(i) * 15 + 14], 1) << i;
    }
}

} // namespace lastbitencoding
