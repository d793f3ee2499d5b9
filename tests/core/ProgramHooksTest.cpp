// Named hooks are listed while they live, empty or installed, and behave as
// the std::function they stand for.

#include "core/ProgramHooks.h"

#include <atomic>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

namespace marlith {
namespace {

struct TTestHooks {
    static constexpr const char* HookOwner = "TTestHooks";
    THook<int(int)> Twice{HookOwner, "Twice"};
    THook<void()> Done{HookOwner, "Done"};
};

bool Listed(const char* Name) {
    return RegisteredHooks().contains(QString::fromLatin1(Name));
}
bool Empty(const char* Name) {
    return EmptyHooks().contains(QString::fromLatin1(Name));
}

TEST(TProgramHooksTest, ListsEveryLiveHookAndWhichAreEmpty) {
    EXPECT_FALSE(Listed("TTestHooks.Twice"));
    {
        auto hooks = std::make_unique<TTestHooks>();
        EXPECT_TRUE(Empty("TTestHooks.Twice"));
        EXPECT_TRUE(Empty("TTestHooks.Done"));

        hooks->Twice = [](int V) { return 2 * V; };
        EXPECT_FALSE(Empty("TTestHooks.Twice"));
        EXPECT_TRUE(Listed("TTestHooks.Twice"));
        EXPECT_TRUE(Empty("TTestHooks.Done"));
        EXPECT_EQ(hooks->Twice(21), 42);

        // A second struct of the same kind: the name counts as installed
        // while a hook of that name is, and as empty once none is.
        std::optional<TTestHooks> other(std::in_place);
        EXPECT_FALSE(Empty("TTestHooks.Twice"));
        hooks->Twice = nullptr;
        EXPECT_TRUE(Empty("TTestHooks.Twice"));
        // Assigning a struct takes over the functions; the names stay.
        other->Twice = [](int V) { return 2 * V; };
        *hooks = *other;
        EXPECT_EQ(hooks->Twice(2), 4);
        other.reset();
        EXPECT_FALSE(Empty("TTestHooks.Twice"));

        // A copy is listed under the same names while it lives.
        {
            TTestHooks copy = *hooks;
            hooks->Twice = nullptr;
            EXPECT_FALSE(Empty("TTestHooks.Twice"));
            copy.Twice = nullptr;
            EXPECT_TRUE(Empty("TTestHooks.Twice"));
            EXPECT_TRUE(copy.Twice == nullptr);
        }
        EXPECT_TRUE(Listed("TTestHooks.Twice"));
        EXPECT_TRUE(Empty("TTestHooks.Twice"));
        EXPECT_FALSE(hooks->Twice);
        EXPECT_THROW(hooks->Twice(1), std::bad_function_call);
    }
    EXPECT_FALSE(Listed("TTestHooks.Twice"));
    EXPECT_FALSE(Listed("TTestHooks.Done"));
}

// A std::function taken from a hook is the hook's function: an empty hook
// gives an empty function, never one that wraps the hook and throws when
// called.
void TakesFunction(const std::function<void()>& F, bool& Set) {
    Set = static_cast<bool>(F);
}

TEST(TProgramHooksTest, AFunctionTakenFromAHookIsItsFunction) {
    TTestHooks hooks;
    std::function<void()> copied = hooks.Done;
    EXPECT_FALSE(copied);
    bool set = true;
    TakesFunction(hooks.Done, set);
    EXPECT_FALSE(set);

    int calls = 0;
    hooks.Done = [&calls] { ++calls; };
    std::function<void()> again = hooks.Done;
    TakesFunction(hooks.Done, set);
    EXPECT_TRUE(set);
    again();
    EXPECT_EQ(calls, 1);
    std::function<void()> moved = std::move(hooks.Done);
    EXPECT_TRUE(moved);
    EXPECT_FALSE(hooks.Done);
    EXPECT_TRUE(Empty("TTestHooks.Done"));
}

std::atomic<bool> ProbeAnswer{false};

TEST(TProgramHooksTest, AProbeAnswersForAHookKeptElsewhere) {
    THookProbe probe("TTestHost", "Answer", [] { return ProbeAnswer.load(); });
    EXPECT_TRUE(Empty("TTestHost.Answer"));
    ProbeAnswer = true;
    EXPECT_FALSE(Empty("TTestHost.Answer"));
    EXPECT_TRUE(Listed("TTestHost.Answer"));
}

} // namespace
} // namespace marlith
