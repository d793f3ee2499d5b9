#include "audio/ZRL_AudioStreamReader_PreparedBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace marlith;

namespace {

// Mono 16-bit at 10 kHz: one frame is 1,000 units of 100 ns and 2 bytes.
constexpr int64_t Frame = 1000;

// Frames numbered from First, each frame holding its number.
std::vector<uint8_t> Frames(int First, int Count) {
    std::vector<uint8_t> bytes(size_t(Count) * 2);
    for (int i = 0; i < Count; ++i) {
        const auto v = uint16_t(First + i);
        bytes[size_t(i) * 2] = uint8_t(v & 0xFF);
        bytes[size_t(i) * 2 + 1] = uint8_t(v >> 8);
    }
    return bytes;
}

// The frame numbers the buffer holds, 0 for zeroed frames.
std::vector<int> Content(const TZRL_PreparedSampleBuffer& b) {
    std::vector<int> out;
    for (int64_t i = 0; i + 1 < b.NumBytesInside(); i += 2)
        out.push_back(b.Bytes()[size_t(i)] | (b.Bytes()[size_t(i) + 1] << 8));
    return out;
}

std::vector<int> Range(int First, int Count) {
    std::vector<int> v;
    for (int i = 0; i < Count; ++i)
        v.push_back(First + i);
    return v;
}

struct TPiece {
    int64_t Start;
    int FirstFrame;
    int Count;
    bool Discontinuity;
};

struct TCase {
    std::string Name;
    std::vector<TPiece> Pieces;
    int64_t ExpectStart;
    int64_t ExpectEnd;
    std::vector<int> ExpectContent;
    int64_t ExpectSize;
};

std::vector<int> Concat(std::vector<int> A, const std::vector<int>& B) {
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

} // namespace

TEST(PreparedSampleBuffer, SamplesLandWhereTheirSpanSays) {
    const std::vector<TCase> cases = {
        {"jitter is joined", {{0, 0, 100, false}, {100 * Frame + 3, 100, 100, false}}, 0, 200 * Frame,
         Range(0, 200), 400},
        {"early jitter is joined", {{0, 0, 100, false}, {100 * Frame - 400, 100, 100, false}}, 0, 200 * Frame,
         Range(0, 200), 400},
        {"discontinuity keeps its place", {{0, 0, 100, false}, {150 * Frame, 150, 100, true}}, 0, 250 * Frame,
         Concat(Concat(Range(0, 100), std::vector<int>(50, 0)), Range(150, 100)), 500},
        {"before the buffer shifts up", {{100 * Frame, 100, 100, false}, {50 * Frame, 50, 50, false}}, 50 * Frame,
         150 * Frame, Range(50, 100), 200},
        {"far behind restarts", {{300 * Frame, 300, 100, false}, {0, 0, 10, false}}, 0, 10 * Frame, Range(0, 10),
         200},
        {"far ahead grows with silence", {{0, 0, 10, false}, {30 * Frame, 30, 10, true}}, 0, 40 * Frame,
         Concat(Concat(Range(0, 10), std::vector<int>(20, 0)), Range(30, 10)), 80},
    };
    for (const TCase& c : cases) {
        TZRL_PreparedSampleBuffer b;
        b.SetFormat({1, 10000, 16});
        for (const TPiece& p : c.Pieces) {
            const std::vector<uint8_t> data = Frames(p.FirstFrame, p.Count);
            ASSERT_TRUE(b.DoRenderSample(p.Start, data.data(), int64_t(data.size()), p.Discontinuity)) << c.Name;
        }
        EXPECT_EQ(b.StartPos(), c.ExpectStart) << c.Name;
        EXPECT_EQ(b.EndPos(), c.ExpectEnd) << c.Name;
        EXPECT_EQ(Content(b), c.ExpectContent) << c.Name;
        EXPECT_EQ(b.SizeBytes(), c.ExpectSize) << c.Name;
        EXPECT_EQ(b.NumSamplesInside(), int64_t(c.ExpectContent.size())) << c.Name;
    }
}

TEST(PreparedSampleBuffer, HeldDataFarBehindTheRequestIsTrimmed) {
    for (const bool farRequest : {true, false}) {
        TZRL_PreparedSampleBuffer b;
        b.SetFormat({1, 10000, 16});
        b.RequestedSourceStartPos = farRequest ? 40 * 10000000LL : 0;
        for (int s = 0; s <= 25; ++s) {
            const std::vector<uint8_t> data = Frames(s * 10000 % 65000, 10000);
            ASSERT_TRUE(b.DoRenderSample(s * 10000000LL, data.data(), int64_t(data.size()), false));
        }
        EXPECT_EQ(b.EndPos(), 26 * 10000000LL) << farRequest;
        if (farRequest) {
            // From 21 s held on, every block that does not fit drops the oldest 2 s.
            EXPECT_EQ(b.StartPos(), 6 * 10000000LL);
            EXPECT_EQ(b.NumBytesInside(), 20 * 20000);
            EXPECT_EQ(Content(b).front(), 60000);
            EXPECT_EQ(b.SizeBytes(), 21 * 20000);
        } else {
            EXPECT_EQ(b.StartPos(), 0);
            EXPECT_EQ(b.SizeBytes(), 26 * 20000);
        }
    }
}

TEST(PreparedSampleBuffer, ARequestMovingOnForMinutesKeepsTheFramesOfTheHeldSpan) {
    // Trims every 2 s from 21 s held on: the front moves on through the
    // store again and again, and each frame stays where its time says.
    TZRL_PreparedSampleBuffer b;
    b.SetFormat({1, 10000, 16});
    for (int s = 0; s < 150; ++s) {
        b.RequestedSourceStartPos = std::max(0, s - 1) * 10000000LL;
        const std::vector<uint8_t> data = Frames(s * 10000 % 65536, 10000);
        ASSERT_TRUE(b.DoRenderSample(s * 10000000LL, data.data(), int64_t(data.size()), false));
        const int first = int(b.StartPos() / Frame);
        ASSERT_EQ(b.EndPos(), (s + 1) * 10000000LL);
        std::vector<int> expected;
        for (int f = first; f < (s + 1) * 10000; ++f)
            expected.push_back(f % 10000 + (f / 10000) * 10000 % 65536);
        for (int& v : expected)
            v &= 0xFFFF;
        ASSERT_EQ(Content(b), expected) << s << " s";
    }
    EXPECT_LE(b.EndPos() - b.StartPos(), 21 * 10000000LL);
}

TEST(PreparedSampleBuffer, AStoreMadeBeforeTheAppendTakesEveryGrowthAndEveryMove) {
    // The decoder makes the new store, with the content copied into it,
    // before it takes the reader's lock, as the renderer does: the append
    // itself then never grows the store nor moves the content to its front,
    // through growth and trims, and holds the frames of a buffer that did
    // both by itself. A store made with the content in it is taken without
    // copying again; a plain one, or one whose content changed since, gets
    // the content copied.
    for (const bool withContent : {true, false}) {
        SCOPED_TRACE(withContent ? "content copied before the lock" : "content copied under the lock");
        TZRL_PreparedSampleBuffer grown, handed;
        grown.SetFormat({1, 10000, 16});
        handed.SetFormat({1, 10000, 16});
        int adopted = 0;
        for (int s = 0; s < 60; ++s) {
            grown.RequestedSourceStartPos = handed.RequestedSourceStartPos = std::max(0, s - 1) * 10000000LL;
            const std::vector<uint8_t> data = Frames(s * 10000 % 65536, 10000);
            const int64_t wanted = handed.StoreWanted(int64_t(data.size()));
            if (wanted > 0) {
                uint64_t copied = 0;
                std::unique_ptr<uint8_t[]> store = withContent ? handed.NewStoreWithContent(wanted, copied)
                                                               : TZRL_PreparedSampleBuffer::NewStore(wanted);
                if (withContent)
                    handed.AdoptStore(store, wanted, copied);
                else
                    handed.AdoptStore(store, wanted);
                ++adopted;
            }
            const int64_t capacity = handed.Capacity();
            const uint8_t* front = handed.Bytes().data();
            ASSERT_TRUE(handed.DoRenderSample(s * 10000000LL, data.data(), int64_t(data.size()), false));
            ASSERT_TRUE(grown.DoRenderSample(s * 10000000LL, data.data(), int64_t(data.size()), false));
            ASSERT_EQ(handed.Capacity(), capacity) << "grew under the lock at " << s << " s";
            ASSERT_GE(handed.Bytes().data(), front) << "moved to the front under the lock at " << s << " s";
            ASSERT_EQ(handed.StartPos(), grown.StartPos()) << s << " s";
            ASSERT_EQ(handed.EndPos(), grown.EndPos()) << s << " s";
            ASSERT_EQ(Content(handed), Content(grown)) << s << " s";
        }
        EXPECT_GT(adopted, 2);
    }
}

TEST(PreparedSampleBuffer, AStoreCopiedBeforeAChangeGetsTheContentAgain) {
    TZRL_PreparedSampleBuffer b;
    b.SetFormat({1, 10000, 16});
    ASSERT_TRUE(b.DoRenderSample(0, Frames(1, 100).data(), 200, false));
    const int64_t capacity = 4 * b.Capacity();
    uint64_t copied = 0;
    std::unique_ptr<uint8_t[]> store = b.NewStoreWithContent(capacity, copied);
    // A sample lands between the copy and the exchange.
    ASSERT_TRUE(b.DoRenderSample(100 * Frame, Frames(101, 100).data(), 200, false));
    b.AdoptStore(store, capacity, copied);
    EXPECT_EQ(b.Capacity(), capacity);
    EXPECT_EQ(Content(b), Range(1, 200));
}

TEST(PreparedSampleBuffer, OddBlockLengthsJoinWithoutLosingFrames) {
    // 1,000 frames at 44.1 kHz are not a whole number of 100-ns units.
    TZRL_PreparedSampleBuffer b;
    b.SetFormat({2, 44100, 16});
    std::vector<int> expected;
    int64_t start = 0;
    for (int block = 0; block < 50; ++block) {
        std::vector<uint8_t> data(1000 * 4);
        for (int i = 0; i < 1000; ++i) {
            const auto v = uint16_t(block * 1000 + i);
            data[size_t(i) * 4] = data[size_t(i) * 4 + 2] = uint8_t(v & 0xFF);
            data[size_t(i) * 4 + 1] = data[size_t(i) * 4 + 3] = uint8_t(v >> 8);
        }
        ASSERT_TRUE(b.DoRenderSample(start, data.data(), int64_t(data.size()), false));
        start = b.CurrentEnd();
    }
    ASSERT_EQ(b.NumSamplesInside(), 50000);
    for (int i = 0; i < 50000; ++i) {
        const int v = b.Bytes()[size_t(i) * 4] | (b.Bytes()[size_t(i) * 4 + 1] << 8);
        ASSERT_EQ(v, i & 0xFFFF) << i;
    }
}

TEST(PreparedSampleBuffer, RefusesWhatCarriesNothing) {
    TZRL_PreparedSampleBuffer b;
    const std::vector<uint8_t> data = Frames(0, 4);
    EXPECT_FALSE(b.DoRenderSample(0, data.data(), 8, false)); // no format yet
    b.SetFormat({1, 10000, 16});
    EXPECT_FALSE(b.DoRenderSample(0, nullptr, 8, false));
    EXPECT_FALSE(b.DoRenderSample(0, data.data(), 1, false)); // less than a frame
    EXPECT_TRUE(b.DoRenderSample(0, data.data(), 8, false));
    b.ResetAfterSeek();
    EXPECT_EQ(b.LastAbsolutePositionRendered(), -1);
    EXPECT_EQ(b.NumBytesPreparedWithoutSeek(), 0);
}

TEST(PreparedSampleBuffer, LongJoinedRunsKeepEveryFrameInPlace) {
    // A decoder's time stamps, rounded to 100 ns, of 1,024-frame blocks at
    // 44.1 kHz: each block is joined to the previous one for a minute.
    TZRL_PreparedSampleBuffer b;
    b.SetFormat({1, 44100, 16});
    constexpr int Blocks = 2600;
    for (int block = 0; block < Blocks; ++block) {
        std::vector<uint8_t> data(1024 * 2);
        for (int i = 0; i < 1024; ++i) {
            const auto v = uint16_t((block * 1024 + i) & 0xFFFF);
            data[size_t(i) * 2] = uint8_t(v & 0xFF);
            data[size_t(i) * 2 + 1] = uint8_t(v >> 8);
        }
        const int64_t stamp = (int64_t(block) * 1024 * 10000000 + 22050) / 44100;
        ASSERT_TRUE(b.DoRenderSample(stamp, data.data(), int64_t(data.size()), false));
    }
    ASSERT_EQ(b.NumSamplesInside(), int64_t(Blocks) * 1024);
    EXPECT_EQ(b.EndPos(), b.DurationOfFrames(int64_t(Blocks) * 1024));
    for (int64_t i = 0; i < b.NumSamplesInside(); ++i) {
        const int v = b.Bytes()[size_t(i) * 2] | (b.Bytes()[size_t(i) * 2 + 1] << 8);
        ASSERT_EQ(v, int(i & 0xFFFF)) << i;
    }
}
