#pragma once

// A show's sound mixed offline by its own mixer, as the export mixes it:
// player A's mix from position 0, block by block, on the calling thread.
// What the PipeWire null sink recorded of a show is compared with it.

#include "audio/WaveMixer.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "support/SinkRecording.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace marlith::test {

// The first Blocks blocks of BlockMS of the show Media plays through
// Mixer, mixed from position 0. Idle runs the show's idle pass while the
// mixer thread makes the readers of the clips (a program whose event loop
// runs its passes needs none). The mixer's output must be the sink's
// format: 16-bit stereo at SinkRate. No player of the mixer may be
// preparing blocks meanwhile (the mix is player A's): the show stands and
// its sound devices are released, or were never opened. BeforeBlock, when
// given, runs before each block is mixed, with the block's number.
inline TStereoFrames MixShowOffline(TWaveMixer& Mixer, TGlobalMediaManager& Media, int32_t Blocks, int32_t BlockMS,
                                    const std::function<void()>& Idle = {},
                                    const std::function<void(int32_t)>& BeforeBlock = {}) {
    const TWaveFormat format = Mixer.WaveFormatEx();
    EXPECT_EQ(format.Channels, 2);
    EXPECT_EQ(format.BitsPerSample, 16);
    EXPECT_EQ(format.SampleRate, SinkRate);
    if (format.Channels != 2 || format.BitsPerSample != 16 || format.SampleRate != SinkRate)
        return {};
    const int32_t blockBytes = SinkRate * BlockMS / 1000 * 4;
    std::vector<char> out(size_t(Blocks) * size_t(blockBytes));
    Media.SetPlayPosition(0);
    // The readers of the clips are made by the mixer thread's next pass.
    const int64_t passes = Mixer.StreamsUpdateCount();
    Mixer.SetPlayPosition(0);
    EXPECT_TRUE(WaitFor([&] {
        if (Idle)
            Idle();
        return Mixer.StreamsUpdateCount() > passes;
    }, 20000));
    for (int32_t b = 0; b < Blocks; ++b) {
        int32_t samples = 0, bytes = 0;
        bool loop = false;
        if (BeforeBlock)
            BeforeBlock(b);
        EXPECT_TRUE(Mixer.FillWaveDataBlock(nullptr, out.data() + size_t(b) * size_t(blockBytes), blockBytes, 0.0f,
                                            1.0f, samples, bytes, loop, b == 0, true, false))
            << "block " << b;
    }
    return FramesFrom16Bit(out.data(), qsizetype(out.size()));
}

} // namespace marlith::test
