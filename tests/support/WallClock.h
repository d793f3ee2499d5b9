#pragma once

// The program's time, but not the program clock itself: a renderer made with
// it starts no threads of its own, so a test starts only what it needs.

#include "core/ZRL_Sync.h"

namespace marlith::test {

class TWallClock final : public TZRLClock {
public:
    int64_t NowMS() override { return ZRLProgramClock().NowMS(); }
    int64_t NowMicroseconds() override { return ZRLProgramClock().NowMicroseconds(); }
    bool WaitUntil(std::condition_variable& Cond, std::unique_lock<std::mutex>& Lock, int64_t TimeOutMS,
                   const std::function<bool()>& Ready) override {
        return ZRLProgramClock().WaitUntil(Cond, Lock, TimeOutMS, Ready);
    }
    void Sleep(int64_t MS) override { ZRLProgramClock().Sleep(MS); }
    void Yield() override { ZRLProgramClock().Yield(); }
};

} // namespace marlith::test
