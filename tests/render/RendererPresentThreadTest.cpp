// The extra presenter against a counting swap chain, and the clear list
// against a recording clear.

#include "core/ZRL_Sync.h"
#include "core/Global_Log.h"
#include "render/frame/ZRL_D3D_RendererPresentThread.h"
#include "support/TestEnv.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace marlith;

namespace {

struct TCountingSwapChain : TZRL_PresentSwapChain {
    std::atomic<int> Presents{0};
    HRESULT Result = S_OK;
    HRESULT Present() override {
        ++Presents;
        return Result;
    }
};

TEST(RendererPresentThread, WaitWithoutScheduleFailsAtOnceAndAFinishedPresentGivesItsResult) {
    TZRL_D3D_RendererPresentThread thread(nullptr);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(thread.WaitForPresentDone(5000), E_FAIL);
    EXPECT_LT(t.elapsed(), 1000);

    // A schedule without swap chain wakes nothing and leaves nothing to wait for.
    thread.ShedulePresent(nullptr, nullptr);
    EXPECT_EQ(thread.WaitForPresentDone(5000), E_FAIL);

    auto chain = std::make_shared<TCountingSwapChain>();
    chain->Result = static_cast<HRESULT>(0x0876086CL); // a non-zero success-class answer passes through
    TZRLEvent finished(true, false);
    thread.ShedulePresent(chain, &finished);
    ASSERT_TRUE(finished.WaitFor(5000));
    // The present finished before the wait: its result, not a failure.
    EXPECT_EQ(thread.WaitForPresentDone(5000), chain->Result);
    EXPECT_EQ(chain->Presents, 1);
    // The thread released its reference exactly once; the request is over.
    EXPECT_EQ(chain.use_count(), 1);
    EXPECT_EQ(thread.WaitForPresentDone(0), E_FAIL);

    // Waiting while the present is still due.
    chain->Result = S_OK;
    thread.ShedulePresent(chain, nullptr);
    EXPECT_EQ(thread.WaitForPresentDone(5000), S_OK);
    EXPECT_EQ(chain->Presents, 2);
    EXPECT_EQ(chain.use_count(), 1);
}

TEST(RendererPresentThread, DestroyingAWaitingThreadEndsIt) {
    QElapsedTimer t;
    t.start();
    {
        TZRL_D3D_RendererPresentThread thread(nullptr);
        EXPECT_FALSE(thread.Finished);
    }
    EXPECT_LT(t.elapsed(), 3000);
}

// A present the driver holds longer than the destructor's wait: the
// destructor gives up waiting politely but still does not free the presenter
// under its thread. The held present ends in an error, which the thread logs
// after it let go of its lock; the log hook holds the thread there a while
// and notes whether the presenter was freed meanwhile.
std::atomic<bool> PresenterLateLogged{false};
std::atomic<bool> PresenterDestroyed{false};
std::atomic<bool> PresenterFreedUnderThread{false};
std::atomic<bool> PresenterErrorLogged{false};
void WatchPresenterLog(const QString& Text, bool, const QString&, bool) {
    if (Text.contains(QStringLiteral("thread did not end in time")))
        PresenterLateLogged.store(true);
    if (Text.contains(QStringLiteral("Execute() error"))) {
        for (int i = 0; i < 200 && !PresenterDestroyed.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        PresenterFreedUnderThread.store(PresenterDestroyed.load());
        PresenterErrorLogged.store(true);
    }
}

struct THeldSwapChain : TZRL_PresentSwapChain {
    TZRLEvent Entered{true, false};
    TZRLEvent Release{true, false};
    HRESULT Present() override {
        Entered.SetEvent();
        Release.WaitFor(120000);
        throw std::runtime_error("the present failed after it was held");
    }
};

TEST(RendererPresentThread, APresentHeldPastTheDestructorsWaitIsWaitedFor) {
    const TLogHookProc previous = GetLogHook();
    PresenterLateLogged.store(false);
    PresenterDestroyed.store(false);
    PresenterFreedUnderThread.store(false);
    PresenterErrorLogged.store(false);
    SetLogHook(WatchPresenterLog);
    auto chain = std::make_shared<THeldSwapChain>();
    auto presenter = std::make_unique<TZRL_D3D_RendererPresentThread>(nullptr);
    presenter->ShedulePresent(chain, nullptr);
    ASSERT_TRUE(chain->Entered.WaitFor(10000));
    std::thread destroyer([&] {
        presenter.reset();
        PresenterDestroyed.store(true);
    });
    EXPECT_TRUE(marlith::test::WaitFor([] { return PresenterLateLogged.load(); }, 60000));
    chain->Release.SetEvent();
    destroyer.join();
    // (A thread left running after the destructor logs on its own time.)
    EXPECT_TRUE(marlith::test::WaitFor([] { return PresenterErrorLogged.load(); }, 10000));
    SetLogHook(previous);
    EXPECT_FALSE(PresenterFreedUnderThread.load()) << "the presenter was freed while its thread still ran";
}

TEST(RendertargetsToClearList, ClearsInOrderColourOnlyWithoutDepthAndReleasesEverything) {
    std::vector<std::string> log;
    int released = 0;
    auto tex = [](uint32_t Id) {
        TZRL_Renderer_Surface s;
        s.Surface9.Texture.Id = Id;
        return s;
    };
    TRendertargetsToClearList list(
        [&](const TZRL_Renderer_Surface& S, D3DCOLOR C, const TZRL_Renderer_DepthStencilSurface* D, float Z) {
            log.push_back(std::to_string(S.Surface9.Texture.Id) + ":" + std::to_string(C) + ":" +
                          (D ? std::to_string(D->Surface9.Texture.Id) + "@" + std::to_string(Z) : "colour"));
            return S_OK;
        },
        [&](TRendertargetsToClearList::TEntry&) { ++released; });
    EXPECT_TRUE(list.DoClearing()); // empty: nothing
    EXPECT_TRUE(log.empty());

    TZRL_Renderer_DepthStencilSurface depth;
    depth.Surface9.Texture.Id = 9;
    list.Add(tex(1), 0xFF000000, nullptr, 1.0f);
    list.Add(tex(2), 0x11223344, &depth, 0.5f);
    list.Add(tex(3), 0, nullptr, 1.0f);
    EXPECT_TRUE(list.DoClearing());
    EXPECT_EQ(log, (std::vector<std::string>{"1:4278190080:colour", "2:287454020:9@0.500000", "3:0:colour"}));
    EXPECT_EQ(released, 3);
    EXPECT_EQ(list.Count(), 0u);

    // Clear releases without clearing.
    list.Add(tex(4), 0, nullptr, 1.0f);
    list.Clear();
    EXPECT_EQ(log.size(), 3u);
    EXPECT_EQ(released, 4);

    // Without a renderer there is nothing to clear with.
    TRendertargetsToClearList none(nullptr);
    EXPECT_FALSE(none.DoClearing());
}

} // namespace
