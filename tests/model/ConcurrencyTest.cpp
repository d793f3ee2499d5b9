// Readers walk the lists under shared access while an editor adds, moves and
// deletes commands under exclusive access. Run under the thread sanitizer:
//   MARLITH_PRESET=tsan ./test.sh -R Concurrency
#include "ModelFakes.h"

#include <random>
#include <thread>

using namespace marlith;
using namespace marlith::test;

namespace {

// Checks one list as a reader sees it; returns the number of commands or -1
// with a message when the list is torn.
int32_t CheckList(TCommandList* List, std::string& Problem) {
    const int32_t n = List->CommandCount();
    if (List->ListNeedsSorting()) {
        Problem = "list left waiting for a sort";
        return -1;
    }
    for (int32_t i = 0; i < n; ++i) {
        const TCustomCommand* c = List->Commands(i);
        if (!c || c->CommandDeleted() || c->CommandList_Index() != i || c->CurrentCommandList() != List ||
            c->Address() != List->CommandAddress() || c->CommandClass() != List->CommandClass()) {
            Problem = "command out of place at " + std::to_string(i);
            return -1;
        }
        // Ordered by start (and channel): what the searches rely on. Equal
        // commands may differ in their effective duration, which follows the
        // next command after the sort.
        const TCustomCommand* before = i > 0 ? List->Commands(i - 1) : nullptr;
        if (before && (before->StartZeit() > c->StartZeit() ||
                       (before->StartZeit() == c->StartZeit() && before->ChannelNr() > c->ChannelNr()))) {
            const TCustomCommand* b = before;
            Problem = "list out of order at " + std::to_string(i) + ": " + std::to_string(b->StartZeit()) +
                      "/" + std::to_string(b->ChannelNr()) + "/" + std::to_string(b->Dauer()) + " before " +
                      std::to_string(c->StartZeit()) + "/" + std::to_string(c->ChannelNr()) + "/" +
                      std::to_string(c->Dauer());
            return -1;
        }
        if (c->MaxPosition() != c->StartZeit() + c->Dauer()) {
            Problem = "end not recalculated at " + std::to_string(i);
            return -1;
        }
    }
    // The command in effect at each command's start is that command or a
    // later one with the same start.
    for (int32_t i = 0; i < n; ++i) {
        const TCustomCommand* found = List->LastCommandInPosition(List->Commands(i)->StartZeit());
        if (!found || found->StartZeit() != List->Commands(i)->StartZeit()) {
            Problem = "position search missed at " + std::to_string(i);
            return -1;
        }
    }
    return n;
}

} // namespace

class ConcurrencyTest : public TModelTest {};

TEST_F(ConcurrencyTest, ReadersNeverSeeATornList) {
    constexpr int Rounds = 300;
    std::atomic<bool> editing{true};
    std::atomic<int> walks{0};
    std::atomic<int> torn{0};
    std::string problem;
    std::mutex problemLock;

    auto reader = [&] {
        while (editing.load()) {
            TCommandsSearchStruct s;
            if (!Manager->InitCommandsAccess(s, false))
                continue;
            int32_t total = 0;
            std::string p;
            TCommandListSearchStruct ls;
            for (TCommandList* l = Manager->FindFirstCommandList(ls); l;
                 l = Manager->FindNextCommandList(ls)) {
                const int32_t n = CheckList(l, p);
                if (n < 0)
                    break;
                total += n;
            }
            int32_t walked = 0;
            for (TCustomCommand* c = Manager->FindFirstCommand(s); c; c = Manager->FindNextCommand(s))
                ++walked;
            if (p.empty() && walked != total)
                p = "walk count differs from the lists";
            Manager->ReleaseCommandsAccess(s, false);
            if (!p.empty()) {
                torn.fetch_add(1);
                std::lock_guard l(problemLock);
                problem = p;
            }
            walks.fetch_add(1);
        }
    };

    auto editor = [&] {
        std::mt19937 random(12345);
        std::vector<TCustomCommand*> live;
        for (int round = 0; round < Rounds; ++round) {
            TCommandListAccessGuard access(Manager.get(), true);
            ASSERT_TRUE(access.Granted());
            for (int k = 0; k < 3; ++k) {
                TCustomCommand* c =
                    (random() % 2) ? static_cast<TCustomCommand*>(NewCommand<TPlainCommand>(Manager.get()))
                                   : NewCommand<TFakeVolumeCommand>(Manager.get());
                c->SetAddress(static_cast<int32_t>(random() % 4));
                c->SetStartZeit(static_cast<int64_t>(random() % 100000));
                c->SetDauer(static_cast<int64_t>(random() % 5000));
                if (c->UsesChannels())
                    c->SetChannelNr(static_cast<int32_t>(random() % 3));
                live.push_back(c);
            }
            for (int k = 0; k < 3 && !live.empty(); ++k) {
                TCustomCommand* c = live[random() % live.size()];
                switch (random() % 3) {
                case 0:
                    c->Setze_StartZeit(static_cast<int64_t>(random() % 100000));
                    break;
                case 1:
                    c->Setze_Address(static_cast<int32_t>(random() % 4));
                    break;
                default:
                    c->Setze_Dauer(static_cast<int64_t>(random() % 5000));
                    break;
                }
            }
            if (live.size() > 20) {
                const size_t i = random() % live.size();
                live[i]->DeleteCommand();
                live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        editing.store(false);
    };

    std::thread r1(reader);
    std::thread r2(reader);
    std::thread e(editor);
    e.join();
    r1.join();
    r2.join();
    EXPECT_EQ(torn.load(), 0) << problem;
    EXPECT_GT(walks.load(), 0);
    // Everything the editor left is in its lists.
    TCommandsSearchStruct s;
    ASSERT_TRUE(Manager->InitCommandsAccess(s, false));
    int32_t walked = 0;
    for (TCustomCommand* c = Manager->FindFirstCommand(s); c; c = Manager->FindNextCommand(s))
        ++walked;
    Manager->ReleaseCommandsAccess(s, false);
    EXPECT_EQ(walked, Manager->CommandsCount());
}
