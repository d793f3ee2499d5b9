/*
 * Exercises the sample pool of the base allocator through a subclass that keeps its buffers in
 * plain memory. The life cycle under test is SetProperties, Commit, GetBuffer, Release and
 * Decommit. Commit fills the free list through Alloc, GetBuffer takes a sample out with one
 * reference, and the last Release puts it back. Decommit leads to Free, at once or when the last
 * outstanding sample returns. The tests go from a single sample to blocked waiters and end with
 * four threads sharing two samples.
 */
#include "media/ZRL_DSBaseRenderer.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>
#include <vector>

using namespace marlith;

namespace dsbaserenderer_test {

// Samples over plain memory.
class TMemoryAllocator final : public TBCBaseAllocator {
public:
    std::vector<std::unique_ptr<TBCMediaSample>> FSamples;
    // Samples keep raw pointers into these buffers. Growth of the outer vector moves the inner
    // ones, which keep their heap blocks, so earlier addresses stay valid.
    std::vector<std::vector<uint8_t>> FBuffers;
    int FFreed = 0;
    ~TMemoryAllocator() override {
        // Must run in this destructor: once the base destructor runs, a virtual call no longer
        // reaches this Free and the vectors are gone.
        Decommit();
    }
    HRESULT Alloc() override {
        const HRESULT hr = TBCBaseAllocator::Alloc();
        // Other success codes also end here, so samples are built only when the base answers S_OK.
        if (hr != S_OK)
            return hr;
        std::lock_guard lock(FAllocatorLock);
        for (int32_t i = 0; i < FCount; ++i) {
            FBuffers.emplace_back(size_t(FSize));
            FSamples.push_back(std::make_unique<TBCMediaSample>(this, FBuffers.back().data(), FSize));
            FFree.Add(FSamples.back().get());
        }
        FAllocated = FCount;
        return S_OK;
    }
    void Free() override {
        // The free list holds raw pointers, so samples leave it before they are destroyed.
        for (auto& s : FSamples)
            FFree.Remove(s.get());
        FSamples.clear();
        FBuffers.clear();
        FAllocated = 0;
        ++FFreed;
    }
};

std::unique_ptr<TMemoryAllocator> Committed(int32_t Count) {
    auto a = std::make_unique<TMemoryAllocator>();
    TAllocatorProperties request{Count, 64, 1, 16}, actual;
    EXPECT_EQ(a->SetProperties(&request, &actual), S_OK);
    // The requested prefix of 16 is answered with 0.
    EXPECT_EQ(actual.cbPrefix, 0);
    EXPECT_EQ(a->Commit(), S_OK);
    return a;
}

} // namespace dsbaserenderer_test

using namespace dsbaserenderer_test;

TEST(DSBaseRenderer, SampleReferencesAndTimes) {
    auto a = Committed(2);
    TBCMediaSample* s = nullptr;
    ASSERT_EQ(a->GetBuffer(&s, 0), S_OK);
    EXPECT_EQ(s->RefCount(), 1);
    EXPECT_EQ(s->AddRef(), 2);
    EXPECT_EQ(s->Release(), 1);
    EXPECT_EQ(s->Release(), 0);
    EXPECT_TRUE(s->InFreeList());
    EXPECT_EQ(s->Release(), 0); // a late release does not return it twice
    EXPECT_EQ(s->AddRef(), 0);  // nor revive it
    EXPECT_EQ(a->GetFreeCount(), 2);
    TBCSampleList list;
    list.Add(s);
    list.Add(s);
    // A duplicate Add is ignored; otherwise one sample could be handed to two callers.
    EXPECT_EQ(list.GetCount(), 1);
    list.Remove(s);

    struct TTimes {
        bool HasStart, HasEnd;
        int64_t Start, End;
        HRESULT Get;
        int64_t GotStart, GotEnd;
    };
    // Has no memory and a capacity of 0, so even a data length of 1 is refused below.
    TBCMediaSample sample(a.get(), nullptr, 0);
    // An end before its start drops both times. A start alone reads back with end = start + 1, so
    // 300 gives 301. The last row shows that two nulls clear what the row before has set.
    for (const TTimes& c : {TTimes{true, true, 100, 200, S_OK, 100, 200},
                            TTimes{true, true, 200, 100, VFW_E_SAMPLE_TIME_NOT_SET, 0, 0},
                            TTimes{true, false, 300, 0, VFW_S_NO_STOP_TIME, 300, 301},
                            TTimes{false, false, 0, 0, VFW_E_SAMPLE_TIME_NOT_SET, 0, 0}}) {
        SCOPED_TRACE(c.Start);
        sample.SetTime(c.HasStart ? &c.Start : nullptr, c.HasEnd ? &c.End : nullptr);
        int64_t start = 0, end = 0;
        EXPECT_EQ(sample.GetTime(&start, &end), c.Get);
        // VFW_S_NO_STOP_TIME is a success code too, so its times are checked as well.
        if (c.Get >= 0) {
            EXPECT_EQ(start, c.GotStart);
            EXPECT_EQ(end, c.GotEnd);
        }
    }
    const int64_t start = 50, end = 20;
    EXPECT_EQ(sample.SetTime(nullptr, &end), E_INVALIDARG);
    sample.SetMediaTime(&start, &end);
    int64_t ms = 0, me = 0;
    EXPECT_EQ(sample.GetMediaTime(&ms, &me), VFW_E_MEDIA_TIME_NOT_SET);
    EXPECT_EQ(sample.SetActualDataLength(1), E_INVALIDARG);
}

TEST(DSBaseRenderer, AllocatorStates) {
    TMemoryAllocator a;
    TAllocatorProperties none, actual;
    EXPECT_EQ(a.SetProperties(nullptr, &actual), E_POINTER);
    EXPECT_EQ(a.SetProperties(&none, &actual), S_OK);
    // The default request passes SetProperties; the missing size is reported only here.
    EXPECT_EQ(a.Commit(), VFW_E_SIZENOTSET);
    TBCMediaSample* s = nullptr;
    EXPECT_EQ(a.GetBuffer(&s, 0), VFW_E_NOT_COMMITTED);

    auto b = Committed(1);
    TAllocatorProperties again{2, 64, 1, 0};
    EXPECT_EQ(b->SetProperties(&again, &actual), VFW_E_ALREADY_COMMITTED);
    ASSERT_EQ(b->GetBuffer(&s, 0), S_OK);
    // A live source may ask without waiting.
    b->FAllow_GetBuffer_NOWAIT = true;
    TBCMediaSample* other = nullptr;
    EXPECT_EQ(b->GetBuffer(&other, AM_GBF_NOWAIT), VFW_E_TIMEOUT);
    // A decommit with a sample out frees when it comes back.
    b->Decommit();
    EXPECT_EQ(b->FFreed, 0);
    // Already decommitted, but the sample still out blocks new properties with a different error
    // than before.
    EXPECT_EQ(b->SetProperties(&again, &actual), VFW_E_BUFFERS_OUTSTANDING);
    s->Release();
    EXPECT_EQ(b->FFreed, 1);
    EXPECT_EQ(b->Allocated(), 0);
}

TEST(DSBaseRenderer, WaitersAreWokenByReleaseAndDecommit) {
    auto a = Committed(1);
    TBCMediaSample* held = nullptr;
    ASSERT_EQ(a->GetBuffer(&held, 0), S_OK);
    // Without the allowance the no-wait flag waits like a normal call.
    auto waiter = std::async(std::launch::async, [&] {
        TBCMediaSample* s = nullptr;
        const HRESULT hr = a->GetBuffer(&s, AM_GBF_NOWAIT);
        if (s)
            s->Release();
        return hr;
    });
    // A timeout means the waiter is still blocked in GetBuffer.
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    held->Release();
    EXPECT_EQ(waiter.get(), S_OK);

    // The waiter has returned its sample before get() delivers, so this call finds one free.
    ASSERT_EQ(a->GetBuffer(&held, 0), S_OK);
    auto stopped = std::async(std::launch::async, [&] {
        TBCMediaSample* s = nullptr;
        return a->GetBuffer(&s, 0);
    });
    EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // The only sample is still held, so the waiter can end only through the decommit.
    a->Decommit();
    EXPECT_EQ(stopped.get(), VFW_E_NOT_COMMITTED);
    held->Release();
}

TEST(DSBaseRenderer, FourThreadsShareTwoSamples) {
    auto a = Committed(2);
    std::vector<std::thread> threads;
    std::atomic<int> taken{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                TBCMediaSample* s = nullptr;
                if (a->GetBuffer(&s, 0) != S_OK)
                    return;
                // This unguarded write would be a data race if two threads ever got the same
                // sample.
                s->GetPointer()[0] = uint8_t(i);
                // The count runs 1, 2, 1, 0, so only the second Release may return the sample.
                s->AddRef();
                s->Release();
                s->Release();
                ++taken;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(taken.load(), 2000);
    EXPECT_EQ(a->GetFreeCount(), 2);
}
